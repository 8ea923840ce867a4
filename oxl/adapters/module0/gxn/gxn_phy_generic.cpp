/*
 * Drives copper Ethernet PHYs through their management registers: it identifies the chip, resets
 * and powers it, negotiates or forces the link, and reads back link, cable and polarity state.
 * Nearly everything meets in hw->phy: identification fills in id, revision and address, later
 * routines choose registers and bit masks from type and id, and the read-outs store their results
 * there. The family-specific setup routines prepare crossover and related bits;
 * gxn_setup_copper_link_generic does not call them, but starts negotiation or forcing, polls for
 * link and finishes the MAC side. Register errors generally end a routine at once and are returned
 * to the caller.
 */
#include "oxl/adapters/module0/gxn/gxn_phy_generic.h"

#include <algorithm>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/os/oxl_debug.h"

namespace {

#define GXN_LOG(...) OxlMaskedDebugPrint(GXN_DEBUG, __VA_ARGS__)

// Clause-22 registers and bits.
constexpr UINT32 kControl = 0;
constexpr UINT32 kStatus = 1;
constexpr UINT32 kId1 = 2;
constexpr UINT32 kId2 = 3;
constexpr UINT32 kAdvertisement = 4;
constexpr UINT32 k1000Control = 9;
constexpr UINT32 k1000Status = 10;
constexpr UINT16 kControlReset = 0x8000;
constexpr UINT16 kControlSpeedLow = 0x2000;
constexpr UINT16 kControlAutoneg = 0x1000;
constexpr UINT16 kControlPowerDown = 0x0800;
constexpr UINT16 kControlRestart = 0x0200;
constexpr UINT16 kControlFullDuplex = 0x0100;
constexpr UINT16 kControlSpeedHigh = 0x0040;
constexpr UINT16 kStatusAutonegDone = 0x0020;
constexpr UINT16 kStatusLink = 0x0004;
constexpr UINT16 kMsManual = 0x1000;
constexpr UINT16 kMsMaster = 0x0800;

// PHY-specific registers by number.
constexpr UINT32 kReg16 = 16;
constexpr UINT32 kReg17 = 17;
constexpr UINT32 kReg18 = 18;
constexpr UINT32 kReg19 = 19;
constexpr UINT32 kReg20 = 20;
constexpr UINT32 kReg21 = 21;
constexpr UINT32 kReg22 = 22;
constexpr UINT32 kReg24 = 24;
constexpr UINT32 kReg25 = 25;
constexpr UINT32 kReg26 = 26;
constexpr UINT32 kReg28 = 28;
constexpr UINT32 kReg29 = 29;
constexpr UINT32 kReg30 = 30;
constexpr UINT32 kReg31 = 31;

// MAC control register bits, as opposed to the PHY's register 0 bits above. Forcing a link has to
// set both sides alike, which gxn_phy_force_speed_duplex_setup does.
constexpr UINT32 kCtrlForceSpeed = 1u << 11;
constexpr UINT32 kCtrlForceDuplex = 1u << 12;
constexpr UINT32 kCtrlSpeed100 = 1u << 8;
constexpr UINT32 kCtrlSpeedBits = 0x00000300;
constexpr UINT32 kCtrlAsdeBit = 1u << 5;
constexpr UINT32 kCtrlPhyReset = 0x80000000;

// Identifiers are stored with the low four bits zero, because gxn_get_phy_id moves those bits into
// the revision. An entry with a non-zero low nibble would never match.
constexpr UINT32 kM88Ids[] = {0x01410C20, 0x01410C30, 0x01410C50, 0x01410C90, 0x01410CC0,
                              0x01410CD0, 0x01410DC0, 0x01410DF0, 0x01410EA0};
// The newer m88 PHYs that page their cable-length registers.
constexpr UINT32 kM88Gen2Paged[] = {0x01410DC0, 0x01410DF0, 0x01410EA0};
// This id is also in kM88Ids, so its type is m88. Code that needs its different crossover value,
// cable page or forcing path has to test the id, not the type.
constexpr UINT32 kM88DualMedia = 0x01410C90;

// N is deduced from the array, so a list can grow without a separate count. The argument must be a
// real array; a pointer does not compile.
template <size_t N>
bool among(UINT32 id, const UINT32 (&ids)[N]) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

int32_t rd(gxn_hw* hw, UINT32 reg, UINT16* value) { return gxn_read_phy_reg(hw, reg, value); }
int32_t wr(gxn_hw* hw, UINT32 reg, UINT16 value) { return gxn_write_phy_reg(hw, reg, value); }

int32_t commitLogged(gxn_hw* hw) {
  const int32_t ret = gxn_phy_commit(hw);
  if (ret) GXN_LOG("%s: Error committing the PHY changes\n", "gxn_copper_link_setup");
  return ret;
}

// Crossover field bits 5-6 of m88 register 16.
UINT16 m88Crossover(UINT8 mdix, UINT16 autoValue3) {
  // Setting 1 forces one wiring, 2 the other, and 3 takes the value the caller passes because the
  // PHYs differ there. Every other setting, 0 included, yields 0x0060. Callers clear bits 5-6
  // before merging the result.
  switch (mdix) {
    case 1: return 0x0000;
    case 2: return 0x0020;
    case 3: return autoValue3;
    default: return 0x0060;
  }
}

// The forced-link wait of the Qyga, Qygb and Qypc paths.
int32_t forcedWait(gxn_hw* hw, const char* waiting) {
  // When the caller did not ask to wait, the register writes already made are the whole job and
  // nothing is polled.
  if (!hw->phy.autoneg_wait_to_complete) return GXN_SUCCESS;
  GXN_LOG(waiting, "gxn_phy_force_speed_duplex");
  bool link = false;
  // Twenty polls 100 ms apart give about two seconds. If no link appears, a second round of the
  // same length follows, so the worst case is about four seconds; with link already up, the second
  // round ends at its first poll. A missing link is only logged, and just register errors are
  // returned.
  int32_t ret = gxn_phy_has_link_generic(hw, 20, 100000, &link);
  if (ret) return ret;
  if (!link) GXN_LOG("%s: Link taking longer than expected.\n", "gxn_phy_force_speed_duplex");
  return gxn_phy_has_link_generic(hw, 20, 100000, &link);
}

// Register 0 through the shared forcing step.
int32_t forceControl(gxn_hw* hw) {
  UINT16 control = 0;
  int32_t ret = rd(hw, kControl, &control);
  if (ret) return ret;
  // This also programs the MAC control register and turns flow control off, so the MAC is already
  // forced before the PHY receives its own value in the write below.
  gxn_phy_force_speed_duplex_setup(hw, &control);
  return wr(hw, kControl, control);
}

// Length and unit word of the m88 gen-2 PHYs: metres when bit 10 is set.
void storeLength(gxn_hw* hw, UINT16 length, UINT16 unit) {
  // Without bit 10 the length is in hundredths of a metre, so 2550 becomes 25. The PHY gives one
  // figure rather than a range, so minimum, maximum and length are all set to it.
  const UINT16 metres = (unit & 0x0400) ? length : static_cast<UINT16>(length / 100);
  hw->phy.min_cable_length = metres;
  hw->phy.max_cable_length = metres;
  hw->phy.cable_length = metres;
}

// Range limits in metres: entry n is the lower bound of range n and entry n + 1 its upper bound,
// so six ranges need seven entries.
constexpr UINT16 kM88CableTable[7] = {0, 50, 80, 110, 140, 140, 255};

int32_t m88LengthFrom(gxn_hw* hw, UINT16 value) {
  // Bits 7-9 select the range. For example 0x0100 gives index 2, hence 80 to 110 metres and a
  // length of 95.
  const UINT16 index = (value >> 7) & 0x7;
  // Index 5 is the last one whose upper bound, entry 6, still lies in the table. Indexes 6 and 7
  // are refused before any length field is changed.
  if (index > 5) return GXN_ERR_PHY;
  hw->phy.min_cable_length = kM88CableTable[index];
  hw->phy.max_cable_length = kM88CableTable[index + 1];
  hw->phy.cable_length = static_cast<UINT16>((hw->phy.min_cable_length + hw->phy.max_cable_length) / 2);
  return GXN_SUCCESS;
}

// Length in metres for each gain index 0 to 112. Values do not rise steadily with the index (15
// gives 21, 16 gives 0), so readings must be compared by table value and not by index.
constexpr UINT16 kQyga2CableTable[113] = {
    0,   0,   0,   0,   0,   0,   0,   0,   3,   5,   8,   11,  13,  16,  18,  21,  0,   0,   0,   3,
    6,   10,  13,  16,  19,  23,  26,  29,  32,  35,  38,  41,  6,   10,  14,  18,  22,  26,  30,  33,
    37,  41,  44,  48,  51,  54,  58,  61,  21,  26,  31,  35,  40,  44,  49,  53,  57,  61,  65,  68,
    72,  75,  79,  82,  40,  45,  51,  56,  61,  66,  70,  75,  79,  83,  87,  91,  94,  98,  101, 104,
    60,  66,  72,  77,  82,  87,  92,  96,  100, 104, 108, 111, 114, 117, 119, 121, 83,  89,  95,  100,
    105, 109, 113, 116, 119, 122, 124, 104, 109, 114, 118, 121, 124,
};
// One gain register for each of the four wire pairs; gxn_get_cable_length_qyga_2 relies on there
// being exactly four when it halves the remaining sum.
constexpr UINT32 kQygaAgcRegisters[4] = {0x11B1, 0x12B1, 0x14B1, 0x18B1};

struct ScriptWrite {
  UINT16 reg;
  UINT16 value;
};
// The entries are written from first to last. Register 0x0000 appears twice, in the middle and at
// the very end, so sorting the table or merging duplicates would change the outcome.
constexpr ScriptWrite kQyga3Script[32] = {
    {0x2F5B, 0x9018}, {0x2F52, 0x0000}, {0x2FB1, 0x8B24}, {0x2FB2, 0xF8F0}, {0x2010, 0x10B0}, {0x2011, 0x0000},
    {0x20DD, 0x249A}, {0x20DE, 0x00D3}, {0x28B4, 0x04CE}, {0x2F70, 0x29E4}, {0x0000, 0x0140}, {0x1F30, 0x1606},
    {0x1F31, 0xB814}, {0x1F35, 0x002A}, {0x1F3E, 0x0067}, {0x1F54, 0x0065}, {0x1F55, 0x002A}, {0x1F56, 0x002A},
    {0x1F72, 0x3FB0}, {0x1F76, 0xC0FF}, {0x1F77, 0x1DEC}, {0x1F78, 0xF9EF}, {0x1F79, 0x0210}, {0x1895, 0x0003},
    {0x1796, 0x0008}, {0x1798, 0xD008}, {0x1898, 0xD918}, {0x187A, 0x0800}, {0x0019, 0x008D}, {0x001B, 0x2080},
    {0x0014, 0x0045}, {0x0000, 0x1340},
};

// The PHY information's common tail: receive states and cable length at 1000.
int32_t infoTail(gxn_hw* hw, bool gigabit) {
  // Below 1000 Mb/s no length is read: 255 is stored in its place and both receiver states become
  // undefined, so values from an earlier gigabit link do not linger. The minimum and maximum
  // lengths are left as they were.
  if (!gigabit) {
    hw->phy.cable_length = 255;
    hw->phy.local_rx = gxn_1000t_rx_status_undefined;
    hw->phy.remote_rx = gxn_1000t_rx_status_undefined;
    return GXN_SUCCESS;
  }
  int32_t ret = gxn_get_cable_length(hw);
  if (ret) return ret;
  UINT16 value = 0;
  ret = rd(hw, k1000Status, &value);
  if (ret) return ret;
  // Register 10 reports the link partner's receiver in bit 12 and the local receiver in bit 13.
  hw->phy.remote_rx = (value & 0x1000) ? gxn_1000t_rx_status_ok : gxn_1000t_rx_status_not_ok;
  hw->phy.local_rx = (value & 0x2000) ? gxn_1000t_rx_status_ok : gxn_1000t_rx_status_not_ok;
  return GXN_SUCCESS;
}

int32_t linkForInfo(gxn_hw* hw) {
  bool link = false;
  // One poll with no delay: this asks whether link is up now and does not wait for it. The PHY
  // information routines call it first, so without link they return a configuration error and
  // leave the stored information untouched.
  const int32_t ret = gxn_phy_has_link_generic(hw, 1, 0, &link);
  if (ret) return ret;
  if (!link) {
    GXN_LOG("%s: Phy info is only valid if link is up\n", "gxn_get_phy_info");
    return GXN_ERR_CONFIG;
  }
  return GXN_SUCCESS;
}

}  // namespace

// Matches the full id exactly, so the revision nibble must already be stripped, as gxn_get_phy_id
// does. An id found in no list gives gxn_phy_unknown, which gxn_determine_phy_address uses as its
// sign to keep probing.
gxn_phy_type gxn_get_phy_type_from_id(UINT32 phy_id) {
  gxn_trace_entry(__func__);
  if (among(phy_id, kM88Ids)) return gxn_phy_m88;
  if (among(phy_id, GXN_PHY_IDS_QYGB)) return gxn_phy_qygb;
  if (among(phy_id, GXN_PHY_IDS_QYPD)) return gxn_phy_qypd;
  if (phy_id == GXN_PHY_ID_QEBF_INTERNAL) return gxn_phy_qebf;
  if (phy_id == GXN_PHY_ID_QYGF) return gxn_phy_qygf;
  if (phy_id == GXN_PHY_ID_QYGC || phy_id == GXN_PHY_ID_QYGC_2) return gxn_phy_qygc;
  if (among(phy_id, GXN_PHY_IDS_QYPC)) return gxn_phy_qypc;
  if (phy_id == GXN_PHY_ID_QYPE) return gxn_phy_qype;
  if (phy_id == GXN_PHY_ID_QYPA) return gxn_phy_qypa;
  if (among(phy_id, GXN_PHY_IDS_QEBC)) return gxn_phy_qebc;
  if (phy_id == GXN_PHY_ID_QYGA_2) return gxn_phy_qyga_2;
  if (among(phy_id, GXN_PHY_IDS_QYGA_3)) return gxn_phy_qyga_3;
  if (phy_id == GXN_PHY_ID_QYGA) return gxn_phy_qyga;
  return gxn_phy_unknown;
}

// Joins registers 2 and 3 into one id and splits off the revision. Reading 0x0141 and 0x0CC2 gives
// id 0x01410CC0 and revision 2. Success means only that the reads worked: after two tries an id of
// 0 or 0xFFFFFFF0 is still stored and returned without error, so callers must judge the id
// themselves.
int32_t gxn_get_phy_id(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!hw->phy.ops.read_reg) return GXN_SUCCESS;
  for (int attempt = 0; attempt < 2; ++attempt) {
    UINT16 value = 0;
    int32_t ret = rd(hw, kId1, &value);
    if (ret) return ret;
    hw->phy.id = static_cast<UINT32>(value) << 16;
    gxn_usec_delay(20);
    ret = rd(hw, kId2, &value);
    if (ret) return ret;
    hw->phy.id |= value & 0xFFF0u;
    hw->phy.revision = value & 0xFu;
    // All zeros or all ones is what a PHY that is not answering yields, once the revision nibble
    // is masked off. Such an id earns one more attempt.
    if (hw->phy.id != 0 && hw->phy.id != 0xFFFFFFF0) break;
  }
  return GXN_SUCCESS;
}

// Probes addresses 0 to 7, up to ten times each with a 1 ms pause, until the id maps to a known
// type. On success hw->phy.addr is left at the address that answered, and later accesses depend on
// it. The type itself is not stored here.
int32_t gxn_determine_phy_address(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  hw->phy.id = 0;
  for (UINT32 address = 0; address < 8; ++address) {
    hw->phy.addr = address;
    for (int i = 0; i < 10; ++i) {
      // The return code is not needed, as a failed read simply leaves an id that the type check
      // below does not recognise, and the probe goes on.
      gxn_get_phy_id(hw);
      if (gxn_get_phy_type_from_id(hw->phy.id) != gxn_phy_unknown) return GXN_SUCCESS;
      gxn_msec_delay(1);
    }
  }
  return GXN_ERR_PHY_TYPE;
}

int32_t gxn_check_reset_block_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return (gxn_read_reg(hw, GXN_FWSM_RESET_BLOCK) & 0x00040000) ? GXN_BLK_PHY_RESET : GXN_SUCCESS;
}

int32_t gxn_phy_hw_reset_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // A blocked reset counts as success: the PHY keeps its present state and callers carry on as if
  // the reset had been done.
  if (hw->phy.ops.check_reset_block && hw->phy.ops.check_reset_block(hw)) return GXN_SUCCESS;
  int32_t ret = gxn_acquire_phy(hw);
  if (ret) return ret;
  // The control value is read once and written back after the pulse, so only the reset bit
  // changes. The flushes push each write out to the device before its delay starts; without them
  // the pulse could be shorter than reset_delay_us.
  const UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  gxn_write_reg(hw, GXN_CTRL, ctrl | kCtrlPhyReset);
  gxn_write_flush(hw);
  gxn_usec_delay(hw->phy.reset_delay_us);
  gxn_write_reg(hw, GXN_CTRL, ctrl);
  gxn_write_flush(hw);
  gxn_usec_delay(150);
  // The PHY is released before waiting for its configuration, so it is not held during that wait.
  gxn_release_phy(hw);
  ret = hw->phy.ops.get_cfg_done ? hw->phy.ops.get_cfg_done(hw) : gxn_get_cfg_done_generic(hw);
  if (hw->mac.is_fpga && hw->phy.id == 0x01410CD0) wr(hw, kReg24, 0x4104);
  return ret;
}

int32_t gxn_phy_sw_reset_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!hw->phy.ops.read_reg) return GXN_SUCCESS;
  UINT16 control = 0;
  int32_t ret = rd(hw, kControl, &control);
  if (ret) return ret;
  // The other control bits are written back along with the reset bit. By the standard the PHY
  // clears the reset bit itself, so nothing clears it here.
  ret = wr(hw, kControl, control | kControlReset);
  if (ret) return ret;
  gxn_usec_delay(1);
  return GXN_SUCCESS;
}

int32_t gxn_get_cfg_done_generic(gxn_hw*) {
  gxn_trace_entry(__func__);
  gxn_msec_delay(10);
  return GXN_SUCCESS;
}

int32_t gxn_phy_reset_dsp_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!hw->phy.ops.write_reg) return GXN_SUCCESS;
  // Register 30 is pulsed: 0xC1, then 0. The m88 forcing path writes 0x1D to register 29
  // immediately before calling this, and the two steps must stay together.
  const int32_t ret = wr(hw, kReg30, 0xC1);
  if (ret) return ret;
  return wr(hw, kReg30, 0);
}

void gxn_power_up_phy_copper(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT16 control = 0;
  rd(hw, kControl, &control);
  // Only the power-down bit is cleared; the speed, duplex and negotiation bits read above go back
  // unchanged. On qebf PHYs bit 1 of register 16 is changed as well, before register 0 is written.
  control &= ~kControlPowerDown;
  if (hw->phy.type == gxn_phy_qebf) {
    UINT16 value = 0;
    rd(hw, kReg16, &value);
    wr(hw, kReg16, value & ~0x0002);
  }
  wr(hw, kControl, control);
}

void gxn_power_down_phy_copper(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT16 control = 0;
  rd(hw, kControl, &control);
  control |= kControlPowerDown;
  if (hw->phy.type == gxn_phy_qebf) {
    UINT16 value = 0;
    rd(hw, kReg16, &value);
    wr(hw, kReg16, value | 0x0002);
  }
  wr(hw, kControl, control);
  gxn_msec_delay(1);
}

int32_t gxn_set_d3_lplu_state_generic(gxn_hw* hw, bool active) {
  gxn_trace_entry(__func__);
  if (!hw->phy.ops.read_reg) return GXN_SUCCESS;
  UINT16 lplu = 0;
  int32_t ret = rd(hw, kReg25, &lplu);
  if (ret) return ret;
  UINT16 smart = 0;
  // Leaving the low-power state clears bit 2 of register 25, then puts bit 7 of register 16 back
  // to the configured smart speed. For settings other than on or off, register 16 is left alone.
  if (!active) {
    ret = wr(hw, kReg25, lplu & ~0x0004);
    if (ret) return ret;
    if (hw->phy.smart_speed == gxn_smart_speed_on || hw->phy.smart_speed == gxn_smart_speed_off) {
      ret = rd(hw, kReg16, &smart);
      if (ret) return ret;
      smart = hw->phy.smart_speed == gxn_smart_speed_on ? (smart | 0x0080) : (smart & ~0x0080);
      return wr(hw, kReg16, smart);
    }
    return GXN_SUCCESS;
  }
  const UINT16 adv = hw->phy.autoneg_advertised;
  // The low-power state is entered only for three advertisement sets: 0x2F (10, 100 and 1000
  // full), 0x0F (10 and 100) and 0x03 (10 only). Each contains both 10 Mb/s modes. Anything else,
  // such as 0x20 for gigabit alone, returns success with nothing changed.
  if (adv != 0x2F && adv != 0x0F && adv != 0x03) return GXN_SUCCESS;
  ret = wr(hw, kReg25, lplu | 0x0004);
  if (ret) return ret;
  ret = rd(hw, kReg16, &smart);
  if (ret) return ret;
  // Smart speed is switched off whenever the low-power state is switched on, so the two are not
  // enabled together.
  return wr(hw, kReg16, smart & ~0x0080);
}

int32_t gxn_set_master_slave_mode(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT16 value = 0;
  const int32_t ret = rd(hw, k1000Control, &value);
  if (ret) return ret;
  // The setting found in the PHY is recorded before it is changed. Bit 12 enables manual selection
  // and bit 11 picks master, so bit 11 counts only while bit 12 is set; that is why automatic mode
  // below clears just bit 12.
  if (value & kMsManual)
    hw->phy.original_ms_type = (value & kMsMaster) ? gxn_ms_force_master : gxn_ms_force_slave;
  else
    hw->phy.original_ms_type = gxn_ms_auto;
  switch (hw->phy.ms_type) {
    case gxn_ms_force_master: value |= kMsManual | kMsMaster; break;
    case gxn_ms_force_slave: value = static_cast<UINT16>((value | kMsManual) & ~kMsMaster); break;
    case gxn_ms_auto: value &= ~kMsManual; break;
    default: break;
  }
  return wr(hw, k1000Control, value);
}

// Translates autoneg_advertised and the flow control mode into registers 4 and 9. It only stores
// the advertisement; gxn_copper_link_autoneg restarts negotiation afterwards so that the partner
// sees it. For example 0x2F with full flow control sets 0x0DE0 in register 4 and 0x0200 in
// register 9.
int32_t gxn_phy_setup_autoneg(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_phy_info& phy = hw->phy;
  phy.autoneg_advertised &= phy.autoneg_mask;
  UINT16 adv = 0;
  UINT16 gig = 0;
  int32_t ret = rd(hw, kAdvertisement, &adv);
  if (ret) return ret;
  // Register 9 is read and written only when the mask allows 1000 full duplex, so PHYs limited to
  // 10/100 are never asked for it.
  const bool gigabit = (phy.autoneg_mask & 0x20) != 0;
  if (gigabit) {
    ret = rd(hw, k1000Control, &gig);
    if (ret) return ret;
  }
  // The old speed bits are dropped first, so a mode removed from the advertisement really
  // disappears. Clearing both gigabit bits is also what enforces the refusal of 1000 half duplex
  // below.
  adv &= ~0x01E0;
  gig &= ~0x0300;
  GXN_LOG("%s: autoneg_advertised %x\n", __func__, phy.autoneg_advertised);
  const UINT16 a = phy.autoneg_advertised;
  if (a & 0x01) {
    adv |= 0x0020;
    GXN_LOG("%s: Advertise 10mb Half duplex\n", __func__);
  }
  if (a & 0x02) {
    adv |= 0x0040;
    GXN_LOG("%s: Advertise 10mb Full duplex\n", __func__);
  }
  if (a & 0x04) {
    adv |= 0x0080;
    GXN_LOG("%s: Advertise 100mb Half duplex\n", __func__);
  }
  if (a & 0x08) {
    adv |= 0x0100;
    GXN_LOG("%s: Advertise 100mb Full duplex\n", __func__);
  }
  if (a & 0x10) GXN_LOG("%s: Advertise 1000mb Half duplex request denied!\n", __func__);
  if (a & 0x20) {
    gig |= 0x0200;
    GXN_LOG("%s: Advertise 1000mb Full duplex\n", __func__);
  }
  // Bit 10 announces symmetric pause and bit 11 asymmetric pause. Receive-only pause is announced
  // exactly like full, because the two bits have no separate code for it. An unknown mode returns
  // an error before either register has been written.
  switch (hw->fc.current_mode) {
    case gxn_fc_none: adv &= ~0x0C00; break;
    case gxn_fc_rx_pause:
    case gxn_fc_full: adv |= 0x0C00; break;
    case gxn_fc_tx_pause: adv = static_cast<UINT16>((adv | 0x0800) & ~0x0400); break;
    default:
      GXN_LOG("%s: Flow control param set incorrectly\n", __func__);
      return GXN_ERR_CONFIG;
  }
  ret = wr(hw, kAdvertisement, adv);
  if (ret) return ret;
  GXN_LOG("%s: Auto-Neg Advertising %x\n", __func__, adv);
  if (gigabit) return wr(hw, k1000Control, gig);
  return GXN_SUCCESS;
}

int32_t gxn_copper_link_autoneg(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_phy_info& phy = hw->phy;
  phy.autoneg_advertised &= phy.autoneg_mask;
  // An empty advertisement would leave nothing to negotiate, so it is widened to everything the
  // mask permits.
  if (phy.autoneg_advertised == 0) phy.autoneg_advertised = phy.autoneg_mask;
  GXN_LOG("%s: Reconfiguring auto-neg advertisement params\n", __func__);
  int32_t ret = gxn_phy_setup_autoneg(hw);
  if (ret) {
    GXN_LOG("%s: Error Setting up Auto-Negotiation\n", __func__);
    return ret;
  }
  GXN_LOG("%s: Restarting Auto-Neg\n", __func__);
  UINT16 control = 0;
  ret = rd(hw, kControl, &control);
  if (ret) return ret;
  ret = wr(hw, kControl, control | kControlAutoneg | kControlRestart);
  if (ret) return ret;
  if (phy.autoneg_wait_to_complete && phy.ops.read_reg) {
    // Waits up to 45 times 100 ms, about 4.5 seconds. Running out of time is not an error: the
    // function still succeeds, and the later link poll shows whether a link came up.
    for (int i = 0; i < 45; ++i) {
      UINT16 status = 0;
      ret = rd(hw, kStatus, &status);
      // The status register is read twice because some of its bits are latched; the second read
      // gives the current state.
      if (!ret) ret = rd(hw, kStatus, &status);
      if (ret) {
        GXN_LOG("%s: Error while waiting for autoneg to complete\n", __func__);
        return ret;
      }
      if (status & kStatusAutonegDone) break;
      gxn_msec_delay(100);
    }
  }
  // Marks the link state as needing a fresh check now that negotiation has been restarted.
  hw->mac.get_link_status = true;
  return GXN_SUCCESS;
}

int32_t gxn_copper_link_setup_m88(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_phy_info& phy = hw->phy;
  // With resets disabled the PHY is left entirely as it is, and the caller still gets success. The
  // other family setup routines begin with the same rule.
  if (phy.reset_disable) return GXN_SUCCESS;
  UINT16 value = 0;
  int32_t ret = rd(hw, kReg16, &value);
  if (ret) return ret;
  if (phy.type != gxn_phy_qygc) value |= 0x0800;
  value = static_cast<UINT16>((value & ~0x0060) | m88Crossover(phy.mdix, 0x0040));
  value = static_cast<UINT16>((value & ~0x0002) | (phy.disable_polarity_correction ? 0x0002 : 0));
  if (phy.type == gxn_phy_qygc) {
    if (phy.id == GXN_PHY_ID_QYGC_2) {
      // This PHY is first written and committed with bit 11 clear, then written again with it set
      // and committed a second time below. The intermediate commit makes this a two-step sequence,
      // so the writes cannot be merged.
      ret = wr(hw, kReg16, value & ~0x0800);
      if (ret) return ret;
      ret = commitLogged(hw);
      if (ret) return ret;
    }
    value |= 0x0800;
  }
  ret = wr(hw, kReg16, value);
  if (ret) return ret;
  // Only m88 revisions 0 to 3 get this register 20 change. Revision 2 of 0x01410CC0 clears bits
  // 9-11 and sets bit 11; the others clear bits 8-11 and set bit 8.
  if (phy.type == gxn_phy_m88 && phy.revision <= 3) {
    ret = rd(hw, kReg20, &value);
    if (ret) return ret;
    value |= 0x0070;
    if (phy.revision == 2 && phy.id == 0x01410CC0)
      value = static_cast<UINT16>((value & ~0x0E00) | 0x0800);
    else
      value = static_cast<UINT16>((value & ~0x0F00) | 0x0100);
    ret = wr(hw, kReg20, value);
    if (ret) return ret;
  }
  if (phy.type == gxn_phy_qygc && phy.id == GXN_PHY_ID_QYGC_2) {
    ret = wr(hw, kReg29, 3);
    if (ret) return ret;
    ret = wr(hw, kReg30, 0);
    if (ret) return ret;
  }
  ret = commitLogged(hw);
  if (ret) return ret;
  if (phy.type == gxn_phy_qypd) {
    ret = rd(hw, kReg20, &value);
    if (ret) return ret;
    // For qypd PHYs register 20 is changed only after the commit: bit 5 is set and bits 2-4 are
    // cleared.
    ret = wr(hw, kReg20, static_cast<UINT16>((value | 0x0020) & ~0x001C));
    if (ret) return ret;
  }
  return GXN_SUCCESS;
}

int32_t gxn_copper_link_setup_m88_gen2(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_phy_info& phy = hw->phy;
  if (phy.reset_disable) return GXN_SUCCESS;
  UINT16 value = 0;
  int32_t ret = rd(hw, kReg16, &value);
  if (ret) return ret;
  // The dual-media PHY gets 0x0060 for crossover setting 3, the same as the default, where the
  // other PHYs get 0x0040.
  value = static_cast<UINT16>((value & ~0x0060) | m88Crossover(phy.mdix, phy.id == kM88DualMedia ? 0x0060 : 0x0040));
  value = static_cast<UINT16>((value & ~0x0002) | (phy.disable_polarity_correction ? 0x0002 : 0));
  // Bits 12-14 form one field, cleared and then set to 5 (0x1000 plus 0x4000). Bit 11 is set in
  // the same write.
  value = static_cast<UINT16>((value & ~0x7000) | 0x0800 | 0x1000 | 0x4000);
  ret = wr(hw, kReg16, value);
  if (ret) return ret;
  ret = commitLogged(hw);
  if (ret) return ret;
  if (phy.type == gxn_phy_qebf) return gxn_set_master_slave_mode(hw);
  return GXN_SUCCESS;
}

int32_t gxn_copper_link_setup_qyga(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_phy_info& phy = hw->phy;
  if (phy.reset_disable) return GXN_SUCCESS;
  int32_t ret = gxn_phy_hw_reset(hw);
  if (ret) {
    GXN_LOG("%s: Error resetting the PHY.\n", __func__);
    return ret;
  }
  // The PHY is given 100 ms after its reset before its registers are programmed. Everything below
  // must follow the reset.
  gxn_msec_delay(100);
  if (phy.type == gxn_phy_qyga) {
    ret = gxn_set_d3_lplu_state(hw, false);
    if (ret) {
      GXN_LOG("%s: Error Disabling LPLU D3\n", __func__);
      return ret;
    }
    if (phy.ops.set_d0_lplu_state) {
      ret = phy.ops.set_d0_lplu_state(hw, false);
      if (ret) {
        GXN_LOG("%s: Error Disabling LPLU D0\n", __func__);
        return ret;
      }
    }
  }
  UINT16 value = 0;
  ret = rd(hw, kReg18, &value);
  if (ret) return ret;
  // Bit 12 selects automatic crossover, and bit 13 picks the forced wiring while bit 12 is clear.
  // Setting 1 clears both, 2 sets only bit 13, and any other setting turns automatic mode on and
  // leaves bit 13 as found.
  value &= ~0x1000;
  if (phy.mdix == 1)
    value &= ~0x2000;
  else if (phy.mdix == 2)
    value |= 0x2000;
  else
    value |= 0x1000;
  ret = wr(hw, kReg18, value);
  if (ret) return ret;
  if (hw->mac.autoneg) {
    // When gigabit full duplex is the only mode offered, smart speed and manual master/slave
    // selection are both switched off. gxn_set_master_slave_mode then reads register 9 again, so
    // it records the original type as automatic and applies ms_type on top.
    if (phy.autoneg_advertised == 0x20) {
      ret = rd(hw, kReg16, &value);
      if (ret) return ret;
      ret = wr(hw, kReg16, value & ~0x0080);
      if (ret) return ret;
      ret = rd(hw, k1000Control, &value);
      if (ret) return ret;
      ret = wr(hw, k1000Control, value & ~kMsManual);
      if (ret) return ret;
    }
    return gxn_set_master_slave_mode(hw);
  }
  return GXN_SUCCESS;
}

int32_t gxn_copper_link_setup_qypc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_phy_info& phy = hw->phy;
  if (phy.reset_disable) return GXN_SUCCESS;
  int32_t ret = GXN_SUCCESS;
  // Only the qebc type is reset here; the other types sharing this routine are programmed in their
  // present state.
  if (phy.type == gxn_phy_qebc) {
    ret = gxn_phy_hw_reset(hw);
    if (ret) {
      GXN_LOG("%s: Error resetting the PHY.\n", __func__);
      return ret;
    }
  }
  UINT16 value = 0;
  ret = rd(hw, kReg22, &value);
  if (ret) return ret;
  if (phy.type != gxn_phy_qype && phy.type != gxn_phy_qypa) value |= 0x8000;
  value |= 0x0C00;
  ret = wr(hw, kReg22, value);
  if (ret) return ret;
  ret = rd(hw, kReg18, &value);
  if (ret) return ret;
  // Bits 9-10 hold the crossover mode: 0 for setting 1, 0x0200 for setting 2 and 0x0400,
  // automatic, for anything else.
  value &= ~0x0600;
  if (phy.mdix == 2)
    value |= 0x0200;
  else if (phy.mdix != 1)
    value |= 0x0400;
  ret = wr(hw, kReg18, value);
  if (ret) return ret;
  return gxn_set_master_slave_mode(hw);
}

int32_t gxn_setup_copper_link_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  int32_t ret = GXN_SUCCESS;
  if (hw->mac.autoneg) {
    ret = gxn_copper_link_autoneg(hw);
    if (ret) return ret;
  } else {
    GXN_LOG("%s: Forcing Speed and Duplex\n", __func__);
    // Forcing differs between PHY families, so it goes through the operation table. A PHY without
    // that operation gives a configuration error instead of silently negotiating.
    ret = hw->phy.ops.force_speed_duplex ? hw->phy.ops.force_speed_duplex(hw) : GXN_ERR_CONFIG;
    if (ret) {
      GXN_LOG("%s: Error Forcing Speed and Duplex\n", __func__);
      return ret;
    }
  }
  bool link = false;
  // This is a brief check of ten polls 10 microseconds apart. No link yet is a normal result and
  // returns success, but collision distance and flow control are then not configured by this call.
  ret = gxn_phy_has_link_generic(hw, 10, 10, &link);
  if (ret) return ret;
  if (!link) {
    GXN_LOG("%s: Unable to establish link!!!\n", __func__);
    return GXN_SUCCESS;
  }
  GXN_LOG("%s: Valid link established!!!\n", __func__);
  gxn_config_collision_dist(hw);
  return gxn_config_fc_after_link_up_generic(hw);
}

// Builds matching forced settings for both ends: the MAC control register is written here, while
// the PHY value is only changed in *phy_ctrl and must be written by the caller. Forcing 0x08 on a
// PHY value of 0x1140 gives 0x2100: negotiation off, full duplex, 100 Mb/s.
void gxn_phy_force_speed_duplex_setup(gxn_hw* hw, UINT16* phy_ctrl) {
  gxn_trace_entry(__func__);
  // Pause is agreed during negotiation, which is being switched off, so flow control is set to
  // none.
  hw->fc.current_mode = gxn_fc_none;
  UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  ctrl |= kCtrlForceSpeed | kCtrlForceDuplex;
  ctrl &= ~(kCtrlSpeedBits | kCtrlAsdeBit);
  *phy_ctrl &= ~kControlAutoneg;
  // The forced modes are 0x01 for 10 half, 0x02 for 10 full, 0x04 for 100 half and 0x08 for 100
  // full. The first test therefore picks the half-duplex pair and the second the 100 Mb/s pair.
  // There is no gigabit case: anything else ends up at 10 Mb/s.
  const UINT8 forced = hw->mac.forced_speed_duplex;
  if (forced & (0x01 | 0x04)) {
    *phy_ctrl &= ~kControlFullDuplex;
    ctrl &= ~1u;
    GXN_LOG("%s: Half Duplex\n", __func__);
  } else {
    *phy_ctrl |= kControlFullDuplex;
    ctrl |= 1u;
    GXN_LOG("%s: Full Duplex\n", __func__);
  }
  if (forced & (0x04 | 0x08)) {
    *phy_ctrl = static_cast<UINT16>((*phy_ctrl | kControlSpeedLow) & ~kControlSpeedHigh);
    ctrl |= kCtrlSpeed100;
    GXN_LOG("%s: Forcing 100mb\n", __func__);
  } else {
    *phy_ctrl &= ~(kControlSpeedLow | kControlSpeedHigh);
    GXN_LOG("%s: Forcing 10mb\n", __func__);
  }
  gxn_config_collision_dist(hw);
  gxn_write_reg(hw, GXN_CTRL, ctrl);
}

namespace {

// Register 0 forced, then the family's crossover or power bits cleared in
// `reg` and the forced-link wait.
int32_t forceAndClear(gxn_hw* hw, const char* name, UINT32 reg, UINT16 clear, const char* shown, const char* waiting) {
  // Register 0 is forced first, then the family's bits are cleared. Both format strings start with
  // a name, and `shown` also takes the register value, so new callers must keep those conversions.
  int32_t ret = forceControl(hw);
  if (ret) return ret;
  UINT16 value = 0;
  ret = rd(hw, reg, &value);
  if (ret) return ret;
  value &= ~clear;
  ret = wr(hw, reg, value);
  if (ret) return ret;
  GXN_LOG(shown, name, value);
  gxn_usec_delay(1);
  return forcedWait(hw, waiting);
}

}  // namespace

int32_t gxn_phy_force_speed_duplex_qyga(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Clearing bits 12 and 13 gives the same forced wiring as crossover setting 1 in
  // gxn_copper_link_setup_qyga, in place of automatic crossover.
  return forceAndClear(hw, __func__, kReg18, 0x3000, "%s: Qyga PSCR: %X\n",
                       "%s: Waiting for forced speed/duplex link on Qyga phy.\n");
}

int32_t gxn_phy_force_speed_duplex_qygb(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return forceAndClear(hw, __func__, kReg28, 0x00C0, "%s: Qygb PMC: %X\n",
                       "%s: Waiting for forced speed/duplex link on Qygb phy.\n");
}

int32_t gxn_phy_force_speed_duplex_qypc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const int32_t ret = forceControl(hw);
  if (ret) return ret;
  gxn_usec_delay(1);
  return forcedWait(hw, "%s: Waiting for forced speed/duplex link on Qypc phy\n");
}

int32_t gxn_phy_force_speed_duplex_m88(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_phy_info& phy = hw->phy;
  UINT16 value = 0;
  int32_t ret = GXN_SUCCESS;
  // Automatic crossover is turned off for a forced link by clearing bits 5-6. For qebf PHYs
  // register 16 is not touched.
  if (phy.type != gxn_phy_qebf) {
    ret = rd(hw, kReg16, &value);
    if (ret) return ret;
    value &= ~0x0060;
    ret = wr(hw, kReg16, value);
    if (ret) return ret;
    GXN_LOG("%s: m88 PSCR: %X\n", __func__, value);
  }
  ret = forceControl(hw);
  if (ret) return ret;
  ret = gxn_phy_commit(hw);
  if (ret) return ret;
  // The five PHYs that need neither the DSP kick nor the late register fix-ups.
  const bool newer = phy.id == kM88DualMedia || among(phy.id, kM88Gen2Paged) || phy.id == GXN_PHY_ID_QEBF_INTERNAL;
  if (phy.autoneg_wait_to_complete) {
    GXN_LOG("%s: Waiting for forced speed/duplex link on M88 phy.\n", __func__);
    bool link = false;
    ret = gxn_phy_has_link_generic(hw, 20, 100000, &link);
    if (ret) return ret;
    if (!link) {
      if (newer || phy.type != gxn_phy_m88) {
        GXN_LOG("%s: Link taking longer than expected.\n", __func__);
      } else {
        // An older m88 PHY that found no link in two seconds has its DSP reset, and the poll below
        // gives it a second chance. A link still missing after that is not reported as an error.
        ret = wr(hw, kReg29, 0x1D);
        if (ret) return ret;
        ret = gxn_phy_reset_dsp_generic(hw);
        if (ret) return ret;
      }
    }
    ret = gxn_phy_has_link_generic(hw, 20, 100000, &link);
    if (ret) return ret;
  }
  // These are the same register 20 and register 16 bits that gxn_copper_link_setup_m88 sets. They
  // are applied after the commit, and even when the caller did not ask to wait for link.
  if (phy.type == gxn_phy_m88 && !newer) {
    ret = rd(hw, kReg20, &value);
    if (ret) return ret;
    ret = wr(hw, kReg20, value | 0x0070);
    if (ret) return ret;
    ret = rd(hw, kReg16, &value);
    if (ret) return ret;
    ret = wr(hw, kReg16, value | 0x0800);
  }
  return ret;
}

// Polls the link bit until it is set or the iterations run out. Running out is not an error: the
// return value is success and *success is false. *success means something only when the return
// value is success, so test that first.
int32_t gxn_phy_has_link_generic(gxn_hw* hw, UINT32 iterations, UINT32 usec_interval, bool* success) {
  gxn_trace_entry(__func__);
  // Without a read operation there is nothing to poll: no link, not a stale answer.
  if (!hw->phy.ops.read_reg) {
    *success = false;
    return GXN_SUCCESS;
  }
  int32_t ret = GXN_SUCCESS;
  UINT16 i = 0;
  for (; i < iterations; ++i) {
    UINT16 status = 0;
    // The link bit latches low, so the first read may report an old link loss and the second shows
    // the present state. If the first read fails, the function pauses and lets the second read
    // decide.
    if (rd(hw, kStatus, &status)) gxn_usec_delay(usec_interval);
    ret = rd(hw, kStatus, &status);
    if (ret) break;
    if (status & kStatusLink) break;
    // Intervals of a millisecond or more use the millisecond delay, dropping any remainder: 1500
    // microseconds waits 1 ms.
    if (usec_interval >= 1000)
      gxn_msec_delay(usec_interval / 1000);
    else
      gxn_usec_delay(usec_interval);
  }
  *success = i < iterations;
  return ret;
}

int32_t gxn_phy_init_script_qyga3(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  GXN_LOG("%s: Running Qyga 3 PHY init script\n", __func__);
  for (const ScriptWrite& w : kQyga3Script) wr(hw, w.reg, w.value);
  return GXN_SUCCESS;
}

int32_t gxn_link_stall_workaround_qygd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (hw->phy.type != gxn_phy_qypd) return GXN_SUCCESS;
  UINT16 value = 0;
  // A failed read of register 0 counts as no loopback, as a read of 0 would.
  if (rd(hw, kControl, &value) == GXN_SUCCESS && (value & 0x4000)) return GXN_SUCCESS;
  int32_t ret = rd(hw, kReg17, &value);
  if (ret) return ret;
  // Bits 14-15 must hold the pattern gxn_get_phy_info_m88 takes as 1000 Mb/s, and bits 10 and 11
  // must both be set. Otherwise the PHY is left alone.
  if ((value & 0xCC00) != 0x8C00) return GXN_SUCCESS;
  gxn_msec_delay(200);
  // After 200 ms, bit 2 of register 0x6110 is set and then cleared, with the rest of the value
  // held at 0x0400.
  ret = wr(hw, 0x6110, 0x0404);
  if (ret) return ret;
  return wr(hw, 0x6110, 0x0400);
}

// ---- Read-outs

int32_t gxn_get_cable_length_m88(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT16 value = 0;
  const int32_t ret = rd(hw, kReg17, &value);
  if (ret) return ret;
  return m88LengthFrom(hw, value);
}

int32_t gxn_get_cable_length_m88_gen2(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_phy_info& phy = hw->phy;
  UINT16 length = 0;
  UINT16 unit = 0;
  UINT16 page = 0;
  int32_t ret = GXN_SUCCESS;
  // Here the length register depends on the PHY address and is reached directly, so no page is
  // switched.
  if (phy.id == GXN_PHY_ID_QEBF_INTERNAL) {
    ret = rd(hw, 0x70010 + phy.addr, &length);
    if (ret) return ret;
    ret = rd(hw, 0x70015, &unit);
    if (ret) return ret;
    storeLength(hw, length, unit);
    return GXN_SUCCESS;
  }
  if (phy.id == kM88DualMedia) {
    // Register 22 selects the page. It is saved, set to 5 for the read and written back last, so
    // later accesses find the page they expect. The value then uses the same range table as the
    // older m88 PHYs.
    ret = rd(hw, kReg22, &page);
    if (ret) return ret;
    ret = wr(hw, kReg22, 5);
    if (ret) return ret;
    UINT16 value = 0;
    ret = rd(hw, kReg26, &value);
    if (ret) return ret;
    ret = m88LengthFrom(hw, value);
    if (ret) return ret;
    return wr(hw, kReg22, page);
  }
  if (among(phy.id, kM88Gen2Paged)) {
    ret = rd(hw, kReg22, &page);
    if (ret) return ret;
    // Both the length and its unit word are on page 7, so they must be read before the old page is
    // restored.
    ret = wr(hw, kReg22, 7);
    if (ret) return ret;
    ret = rd(hw, kReg16 + phy.addr, &length);
    if (ret) return ret;
    ret = rd(hw, kReg21, &unit);
    if (ret) return ret;
    storeLength(hw, length, unit);
    return wr(hw, kReg22, page);
  }
  return GXN_ERR_PHY;
}

// Converts the gain of each wire pair to metres, drops the longest and shortest result and
// averages the other two. Indexes 40 to 43 give 37, 41, 44 and 48, so the average is 42 and the
// range 27 to 57. One failed or invalid reading abandons the whole measurement without changing
// the stored lengths.
int32_t gxn_get_cable_length_qyga_2(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The minimum starts at the table's largest value and the maximum at its smallest. Even if no
  // reading replaces one of them, it already equals every reading, so the subtraction below still
  // removes the right amount.
  UINT16 minIndex = 112;
  UINT16 maxIndex = 0;
  UINT16 sum = 0;
  for (UINT32 reg : kQygaAgcRegisters) {
    UINT16 value = 0;
    const int32_t ret = rd(hw, reg, &value);
    if (ret) return ret;
    // The index is the top seven bits, so up to 127 is possible while the table ends at 112. Zero
    // and anything past the end are refused.
    const UINT16 agc = value >> 9;
    if (agc == 0 || agc > 112) return GXN_ERR_PHY;
    sum = static_cast<UINT16>(sum + kQyga2CableTable[agc]);
    if (kQyga2CableTable[agc] < kQyga2CableTable[minIndex]) minIndex = agc;
    if (kQyga2CableTable[agc] > kQyga2CableTable[maxIndex]) maxIndex = agc;
  }
  const UINT16 average =
      static_cast<UINT16>(static_cast<UINT16>(sum - kQyga2CableTable[maxIndex] - kQyga2CableTable[minIndex]) / 2);
  // The range is 15 metres either side of the average, with the lower end held at 0 to avoid
  // unsigned wrap-around. An average of 10 gives 0 to 25, and so a length of 12.
  hw->phy.min_cable_length = average > 15 ? static_cast<UINT16>(average - 15) : 0;
  hw->phy.max_cable_length = static_cast<UINT16>(average + 15);
  hw->phy.cable_length = static_cast<UINT16>((hw->phy.min_cable_length + hw->phy.max_cable_length) / 2);
  return GXN_SUCCESS;
}

int32_t gxn_get_cable_length_qypc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT16 value = 0;
  const int32_t ret = rd(hw, kReg31, &value);
  if (ret) return ret;
  // The length in metres sits in bits 2-9, so 0x0140 means 80. The value 255 is refused as no
  // valid measurement. Only cable_length is stored, not the minimum or maximum.
  const UINT16 length = (value >> 2) & 0xFF;
  if (length == 255) return GXN_ERR_PHY;
  hw->phy.cable_length = length;
  return GXN_SUCCESS;
}

namespace {

int32_t polarityFrom(gxn_hw* hw, UINT32 reg, UINT16 mask) {
  UINT16 value = 0;
  const int32_t ret = rd(hw, reg, &value);
  // A failed read leaves the previous polarity in place. With a mask of several bits, any one of
  // them set counts as reversed.
  if (!ret) hw->phy.cable_polarity = (value & mask) ? gxn_rev_polarity_reversed : gxn_rev_polarity_normal;
  return ret;
}

}  // namespace

int32_t gxn_check_polarity_m88(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return polarityFrom(hw, kReg17, 0x0002);
}

int32_t gxn_check_polarity_qyga(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT16 value = 0;
  const int32_t ret = rd(hw, kReg17, &value);
  if (ret) return ret;
  // At 1000 Mb/s the polarity comes from register 0xB4, where four bits are tested together; at
  // other speeds a single bit of register 17 is enough.
  if ((value & 0xC000) == 0xC000) return polarityFrom(hw, 0xB4, 0x0078);
  return polarityFrom(hw, kReg17, 0x0002);
}

int32_t gxn_check_polarity_qygb(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // hw->phy.polarity_correction chooses the register, so it must be current before this is called;
  // gxn_get_phy_info_qygb sets it first.
  if (hw->phy.polarity_correction) return polarityFrom(hw, kReg16, 0x0100);
  return polarityFrom(hw, kReg17, 0x0020);
}

int32_t gxn_check_polarity_qypc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return polarityFrom(hw, kReg26, 0x0400);
}

int32_t gxn_check_downshift_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 reg = 0;
  UINT16 mask = 0;
  switch (hw->phy.type) {
    case gxn_phy_m88:
    case gxn_phy_qygf:
    case gxn_phy_qygc:
    case gxn_phy_qypd:
    case gxn_phy_qebf:
      reg = kReg17;
      mask = 0x0020;
      break;
    case gxn_phy_qyga:
    case gxn_phy_qyga_2:
    case gxn_phy_qyga_3:
      reg = kReg19;
      mask = 0x8000;
      break;
    default:
      // Types without a known downshift bit report no downgrade without reading a register, which
      // also clears an older result.
      hw->phy.speed_downgraded = false;
      return GXN_SUCCESS;
  }
  UINT16 value = 0;
  const int32_t ret = rd(hw, reg, &value);
  if (!ret) hw->phy.speed_downgraded = (value & mask) != 0;
  return ret;
}

int32_t gxn_get_phy_info_m88(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The media type is checked before any register access, as these registers are read here for
  // copper only.
  if (hw->phy.media_type != gxn_media_type_copper) {
    GXN_LOG("%s: Phy info is only valid for copper media\n", __func__);
    return GXN_ERR_CONFIG;
  }
  int32_t ret = linkForInfo(hw);
  if (ret) return ret;
  UINT16 value = 0;
  ret = rd(hw, kReg16, &value);
  if (ret) return ret;
  hw->phy.polarity_correction = (value & 0x0002) != 0;
  ret = gxn_check_polarity_m88(hw);
  if (ret) return ret;
  ret = rd(hw, kReg17, &value);
  if (ret) return ret;
  hw->phy.is_mdix = (value & 0x0040) != 0;
  return infoTail(hw, (value & 0xC000) == 0x8000);
}

int32_t gxn_get_phy_info_qyga(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  int32_t ret = linkForInfo(hw);
  if (ret) return ret;
  hw->phy.polarity_correction = true;
  ret = gxn_check_polarity_qyga(hw);
  if (ret) return ret;
  UINT16 value = 0;
  ret = rd(hw, kReg17, &value);
  if (ret) return ret;
  hw->phy.is_mdix = (value & 0x0800) != 0;
  return infoTail(hw, (value & 0xC000) == 0xC000);
}

int32_t gxn_get_phy_info_qygb(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  int32_t ret = linkForInfo(hw);
  if (ret) return ret;
  UINT16 value = 0;
  ret = rd(hw, kReg17, &value);
  if (ret) return ret;
  hw->phy.polarity_correction = (value & 0x0010) == 0;
  if (hw->phy.polarity_correction) {
    ret = gxn_check_polarity_qygb(hw);
    if (ret) return ret;
  } else {
    // The value already read from register 17 holds the polarity when correction is off, so this
    // spares the second read that gxn_check_polarity_qygb would make.
    hw->phy.cable_polarity = (value & 0x0020) ? gxn_rev_polarity_reversed : gxn_rev_polarity_normal;
  }
  ret = rd(hw, kReg28, &value);
  if (ret) return ret;
  hw->phy.is_mdix = (value & 0x0020) != 0;
  // This family always takes the tail's non-gigabit branch, so it stores no measured cable length
  // and no receiver states.
  return infoTail(hw, false);
}

int32_t gxn_get_phy_info_qypc(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  int32_t ret = linkForInfo(hw);
  if (ret) return ret;
  hw->phy.polarity_correction = true;
  ret = gxn_check_polarity_qypc(hw);
  if (ret) return ret;
  UINT16 value = 0;
  ret = rd(hw, kReg26, &value);
  if (ret) return ret;
  hw->phy.is_mdix = (value & 0x0800) != 0;
  // Bits 8-9 equal to 0x0200 mean a gigabit link here, and only then are cable length and receiver
  // states read.
  return infoTail(hw, (value & 0x0300) == 0x0200);
}
