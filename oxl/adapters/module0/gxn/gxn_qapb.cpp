/*
 * Runs copper MACs with a qyga PHY and keeps their tuning state in dev_spec._Qapb. The init_params
 * hooks fill the operation tables; reset, the PHY script and copper setup then bring the device
 * up. gxn_check_for_link_qapb drives the DSP tuning: a new gigabit link moves dsp_config and
 * ffe_config forward according to the measured cable, and link loss moves them back. Separate
 * helpers follow the transmit FIFO position on gxn_qaph and step a recovery sequence on
 * first-revision parts. gxn_init_hw_qapb has to run before the FIFO helpers, since it records the
 * FIFO size and start.
 */
#include "oxl/adapters/module0/gxn/gxn_qapb.h"

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/adapters/module0/gxn/gxn_legacy.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_phy.h"
#include "oxl/adapters/module0/gxn/gxn_phy_generic.h"
#include "oxl/os/oxl_debug.h"

namespace {

#define GXN_LOG(...) OxlMaskedDebugPrint(GXN_DEBUG, __VA_ARGS__)

struct Run {
  UINT16 count;
  UINT16 metres;
};
// The counts have to add up to 128, the table size: more would write past the array, fewer would
// leave zeros at the end. The first five runs fill indexes 0 to 39, so indexes 40 to 48 hold 40
// metres.
constexpr Run kCableRuns[] = {{17, 5},  {7, 10}, {5, 20},  {7, 25},  {4, 30},   {9, 40},   {7, 50},
                              {9, 60},  {6, 70}, {6, 80},  {9, 90},  {14, 100}, {18, 110}, {10, 120}};

constexpr std::array<UINT16, 128> cableTable() {
  std::array<UINT16, 128> table{};
  size_t i = 0;
  for (const Run& run : kCableRuns)
    for (UINT16 n = 0; n < run.count; ++n) table[i++] = run.metres;
  return table;
}

constexpr UINT32 kCtrlSetLinkUp = 1u << 6;
constexpr UINT32 kCtrlForceSpeedDuplex = 0x00001800;
constexpr UINT32 kCtrlDeviceReset = 1u << 26;
constexpr UINT32 kCtrlPhyReset = 1u << 31;
constexpr UINT32 kEecdAddressBits = 1u << 10;
constexpr UINT32 kEecdSpi = 1u << 13;
constexpr UINT32 kManageArpEnable = 1u << 13;
constexpr UINT32 kManageSmbusEnable = 1u << 0;
constexpr UINT32 kLedctlMode0Bits = 0x00000F00;
constexpr UINT32 kLedctlScriptMode = 0x07000300;
constexpr UINT32 kPacketBufferAllocation = 0x01000;
constexpr UINT32 kTdft = 0x03410;
constexpr UINT32 kTdfh = 0x03418;
constexpr UINT32 kTdfts = 0x03420;
constexpr UINT32 kTdfhs = 0x03428;
constexpr UINT32 kTdt = 0x03818;
constexpr UINT32 kTdh = 0x03810;
constexpr UINT32 kTctlEnable = 1u << 1;
constexpr UINT16 kNvmSizeWord = 0x12;

constexpr UINT32 kPhyControl = 0;
constexpr UINT32 kPhyPartnerAbility = 5;
constexpr UINT32 kPhyAutonegExpansion = 6;
constexpr UINT32 k1000Status = 10;
constexpr UINT32 kPortConfig = 16;
constexpr UINT32 kPortControl = 20;
constexpr UINT32 kTtlRegister = 0x1F33;
constexpr UINT32 kFfeRegister = 0x1F35;
constexpr UINT32 kAnalogGuard = 0x2F5B;
constexpr UINT32 kFuseStatus = 0x20D1;
constexpr UINT32 kFuseValue = 0x20D0;
constexpr UINT32 kFuseOverride = 0x20DC;
constexpr UINT32 kFuseCommit = 0x20DE;
constexpr UINT32 kDspRegisters[4] = {0x1171, 0x1271, 0x1471, 0x1871};
constexpr UINT32 kChannelRegisters[4] = {0x1172, 0x1272, 0x1472, 0x1872};
constexpr UINT16 kDspForceBits = 0xC000;
constexpr UINT16 kDspForce = 0x8000;
constexpr UINT16 kControlScriptStart = 0x0140;
constexpr UINT16 kControlScriptEnd = 0x3300;
constexpr UINT16 kPortControlLplu = 1u << 4;
constexpr UINT16 kPortControlLedBit = 1u << 5;
constexpr UINT16 kPortConfigSmartSpeed = 1u << 7;

struct PhyWrite {
  UINT32 reg;
  UINT16 value;
};
constexpr PhyWrite kScriptFirstRevision[] = {
    {0x1F95, 0x0001}, {0x1F71, 0xBD21}, {0x1F79, 0x0018}, {0x1F30, 0x1600}, {0x1F31, 0x0014},
    {0x1F32, 0x161C}, {0x1F94, 0x0003}, {0x1F96, 0x003F}, {0x2010, 0x0008},
};
constexpr PhyWrite kScriptSecondRevision[] = {{0x1F73, 0x0099}};

bool firstRevision(const gxn_hw* hw) { return hw->mac.type == gxn_qapb || hw->mac.type == gxn_qaph; }
gxn_dev_spec_qapb& familyState(gxn_hw* hw) { return hw->dev_spec._Qapb; }

int32_t rd(gxn_hw* hw, UINT32 reg, UINT16* value) { return gxn_read_phy_reg(hw, reg, value); }
int32_t wr(gxn_hw* hw, UINT32 reg, UINT16 value) { return gxn_write_phy_reg(hw, reg, value); }

void setScriptLeds(gxn_hw* hw) {
  const UINT32 ledctl = gxn_read_reg(hw, GXN_LEDCTL) & ~kLedctlMode0Bits;
  gxn_write_reg(hw, GXN_LEDCTL, ledctl | kLedctlScriptMode);
}

// Analog changes run with 0x2F5B at 3 and the PHY held (0x0140) between
// the guard writes; `change` runs inside.
template <typename Change>
int32_t guardedAnalogChange(gxn_hw* hw, Change change) {
  UINT16 saved = 0;
  int32_t ret = rd(hw, kAnalogGuard, &saved);
  if (ret) return ret;
  if ((ret = wr(hw, kAnalogGuard, 0x0003))) return ret;
  gxn_msec_delay(20);
  if ((ret = wr(hw, kPhyControl, kControlScriptStart))) return ret;
  if ((ret = change())) return ret;
  if ((ret = wr(hw, kPhyControl, kControlScriptEnd))) return ret;
  gxn_msec_delay(20);
  return wr(hw, kAnalogGuard, saved);
}

// The refusal text is a format string that has to hold one %s, for the caller's name.
bool onQyga(gxn_hw* hw, const char* caller, const char* refusal) {
  if (hw->phy.type == gxn_phy_qyga) return true;
  GXN_LOG(refusal, caller);
  return false;
}
constexpr const char* kQygaOnly = "%s: Supported only on Qyga (Rev 1) PHY.\n";

}  // namespace

const std::array<UINT16, 128> gxn_qyga_cable_length_table = cableTable();

void gxn_init_function_pointers_qapb(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  hw->mac.ops.init_params = gxn_init_mac_params_qapb;
  hw->nvm.ops.init_params = gxn_init_nvm_params_qapb;
  hw->phy.ops.init_params = gxn_init_phy_params_qapb;
}

int32_t gxn_init_mac_params_qapb(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  hw->phy.media_type = gxn_media_type_copper;
  gxn_mac_info& mac = hw->mac;
  mac.mta_reg_count = 128;
  mac.rar_entry_count = 15;
  mac.asf_firmware_present = true;
  gxn_mac_operations& ops = mac.ops;
  ops.get_bus_info = gxn_get_bus_info_pci_generic;
  ops.set_lan_id = gxn_set_lan_id_single_port;
  ops.reset_hw = gxn_reset_hw_qapb;
  ops.init_hw = gxn_init_hw_qapb;
  ops.setup_physical_interface = gxn_setup_copper_link_qapb;
  ops.check_for_link = gxn_check_for_link_qapb;
  ops.get_link_up_info = gxn_get_link_up_info_qapb;
  ops.setup_led = gxn_setup_led_qapb;
  ops.cleanup_led = gxn_cleanup_led_qapb;
  ops.clear_hw_cntrs = gxn_clear_hw_cntrs_qapb;
  ops.update_mc_addr_list = gxn_update_mc_addr_list_generic;
  ops.write_vfta = gxn_write_vfta_generic;
  ops.clear_vfta = gxn_clear_vfta_generic;
  ops.setup_link = gxn_setup_link_generic;
  ops.id_led_init = gxn_id_led_init_generic;
  ops.led_on = gxn_led_on_generic;
  ops.led_off = gxn_led_off_generic;
  return GXN_SUCCESS;
}

// Works out the EEPROM's bus type and width. An override edits the local copy of EECD, and the
// register itself is not written; without an override both answers come from the hardware bits.
int32_t gxn_init_nvm_params_qapb(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_nvm_info& nvm = hw->nvm;
  UINT32 eecd = gxn_read_reg(hw, GXN_EECD);
  bool useSpi = (eecd & kEecdSpi) != 0;
  switch (nvm.override) {
    case gxn_nvm_override_spi_small:
      useSpi = true;
      eecd &= ~kEecdAddressBits;
      break;
    case gxn_nvm_override_spi_large:
      useSpi = true;
      eecd |= kEecdAddressBits;
      break;
    case gxn_nvm_override_microwire_small:
      useSpi = false;
      eecd &= ~kEecdAddressBits;
      break;
    case gxn_nvm_override_microwire_large:
      useSpi = false;
      eecd |= kEecdAddressBits;
      break;
    default:
      break;
  }
  const bool wide = (eecd & kEecdAddressBits) != 0;
  nvm.ops.acquire = gxn_acquire_nvm_generic;
  nvm.ops.release = gxn_release_nvm_generic;
  nvm.ops.update = gxn_update_nvm_checksum_generic;
  nvm.ops.validate = gxn_validate_nvm_checksum_generic;
  nvm.ops.valid_led_default = gxn_valid_led_default_generic;
  if (!useSpi) {
    nvm.type = gxn_nvm_eeprom_microwire;
    nvm.address_bits = wide ? 8 : 6;
    nvm.word_size = wide ? 256 : 64;
    nvm.delay_usec = 50;
    nvm.opcode_bits = 3;
    nvm.ops.read = gxn_read_nvm_microwire;
    nvm.ops.write = gxn_write_nvm_microwire;
    return GXN_SUCCESS;
  }
  nvm.type = gxn_nvm_eeprom_spi;
  nvm.address_bits = wide ? 16 : 8;
  nvm.page_size = wide ? 32 : 8;
  nvm.delay_usec = 1;
  nvm.opcode_bits = 8;
  nvm.ops.read = gxn_read_nvm_spi;
  nvm.ops.write = gxn_write_nvm_spi;
  // Until the size word says otherwise.
  nvm.word_size = 64;
  // Word 0x12 is word 18, so it lies inside the provisional 64 words. A failed read returns with
  // that size still in place.
  UINT16 word = 0;
  const int32_t ret = gxn_read_nvm_spi(hw, kNvmSizeWord, 1, &word);
  if (ret) return ret;
  const UINT16 size = (word >> 10) & 0x7;
  // Zero keeps 64 words. Otherwise the size is 2^(field + 7): word 0x0800 gives field 2 and 512
  // words, and the largest field, 7, gives 16384, which still fits UINT16.
  if (size != 0) nvm.word_size = static_cast<UINT16>(1u << (size + 7));
  return GXN_SUCCESS;
}

int32_t gxn_init_phy_params_qapb(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_phy_info& phy = hw->phy;
  phy.addr = 1;
  phy.autoneg_mask = 0x2F;
  phy.reset_delay_us = 10000;
  phy.type = gxn_phy_qyga;
  gxn_phy_operations& ops = phy.ops;
  ops.check_polarity = gxn_check_polarity_qyga;
  ops.force_speed_duplex = gxn_phy_force_speed_duplex_qyga;
  ops.get_info = gxn_get_phy_info_qyga;
  ops.read_reg = gxn_read_phy_reg_qyga;
  ops.write_reg = gxn_write_phy_reg_qyga;
  ops.get_cfg_done = gxn_get_cfg_done_generic;
  ops.get_cable_length = gxn_get_cable_length_qyga_qapb;
  ops.reset = gxn_phy_hw_reset_qapb;
  ops.set_d3_lplu_state = gxn_set_d3_lplu_state_qapb;
  ops.power_up = gxn_power_up_phy_copper;
  ops.power_down = gxn_power_down_phy_copper_qapb;
  const int32_t ret = gxn_get_phy_id(hw);
  if (ret) return ret;
  return phy.id == GXN_PHY_ID_QYGA ? GXN_SUCCESS : GXN_ERR_PHY;
}

int32_t gxn_reset_hw_qapb(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_legacy_quiesce(hw, __func__);
  // Software's FIFO position goes back to zero with the hardware reset, because
  // gxn_fifo_workaround_qaph judges the remaining space by it.
  familyState(hw).tx_fifo_head = 0;
  gxn_msec_delay(10);
  const UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  // The PHY reset is flushed and given 5 ms before the device reset follows. Both writes start
  // from the same ctrl value, so the first one's reset bit is not carried into the second.
  if (firstRevision(hw)) {
    gxn_write_reg(hw, GXN_CTRL, ctrl | kCtrlPhyReset);
    gxn_write_flush(hw);
    gxn_msec_delay(5);
  }
  GXN_LOG("%s: Issuing a global reset to Qapb/Qaph MAC\n", __func__);
  if (hw->mac.type == gxn_qapb || hw->mac.type == gxn_qapb_rev_2)
    _OxlGxnWriteMacRegPortIo(hw->back, GXN_CTRL, ctrl | kCtrlDeviceReset);
  else
    gxn_write_reg(hw, GXN_CTRL, ctrl | kCtrlDeviceReset);
  gxn_msec_delay(20);
  gxn_write_reg(hw, GXN_MANC, gxn_read_reg(hw, GXN_MANC) & ~kManageArpEnable);
  if (firstRevision(hw)) {
    gxn_phy_init_script_qapb(hw);
    setScriptLeds(hw);
  }
  OxlMaskedDebugPrint(GXN_DEBUG, "%s: Masking off all interrupts\n", __func__);
  gxn_legacy_mask_interrupts(hw);
  return GXN_SUCCESS;
}

// A failed LED initialisation is only logged, but a failed PHY read returns before the FIFO values
// are recorded. The link result is held back until the thresholds and counters have been handled.
int32_t gxn_init_hw_qapb(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_dev_spec_qapb& s = familyState(hw);
  if (gxn_id_led_init(hw)) GXN_LOG("%s: Error initializing identification LED\n", __func__);
  int32_t ret = rd(hw, kPortControl, &s.spd_default);
  if (ret) return ret;
  const UINT32 allocation = gxn_read_reg(hw, kPacketBufferAllocation);
  // The size is in bytes, like tx_fifo_head, while the start is in the units of the FIFO pointer
  // registers, so the two must not be mixed. An allocation of 0x00100030 gives a size of 16 * 1024
  // = 16384 and a start of 48 * 128 = 6144.
  s.tx_fifo_size = (allocation >> 16) * 1024;
  s.tx_fifo_start = (allocation & 0xFFFF) * 128;
  GXN_LOG("%s: Initializing the IEEE VLAN\n", __func__);
  gxn_clear_vfta(hw);
  gxn_init_rx_addrs_generic(hw, hw->mac.rar_entry_count);
  gxn_legacy_zero_mta(hw, __func__, true);
  ret = gxn_setup_link(hw);
  gxn_legacy_set_tx_descriptor_thresholds(hw);
  gxn_clear_hw_cntrs(hw);
  return ret;
}

void gxn_clear_hw_cntrs_qapb(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_legacy_clear_counters(hw, 21);
}

// Loads the tuning values for the MAC revision and, on gxn_qaph, corrects a fuse value afterwards.
// Nothing happens while phy_init_script is false. The result is GXN_SUCCESS on every path, so it
// tells callers nothing.
int32_t gxn_phy_init_script_qapb(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!familyState(hw).phy_init_script) return GXN_SUCCESS;
  // The script's accesses are not checked: a PHY that misses one still comes up.
  gxn_msec_delay(20);
  UINT16 saved = 0;
  rd(hw, kAnalogGuard, &saved);
  wr(hw, kAnalogGuard, 0x0003);
  gxn_msec_delay(20);
  wr(hw, kPhyControl, kControlScriptStart);
  gxn_msec_delay(5);
  if (firstRevision(hw))
    for (const PhyWrite& w : kScriptFirstRevision) wr(hw, w.reg, w.value);
  else
    for (const PhyWrite& w : kScriptSecondRevision) wr(hw, w.reg, w.value);
  wr(hw, kPhyControl, kControlScriptEnd);
  gxn_msec_delay(20);
  wr(hw, kAnalogGuard, saved);
  if (hw->mac.type != gxn_qaph) return GXN_SUCCESS;
  UINT16 fuse = 0;
  rd(hw, kFuseStatus, &fuse);
  if (fuse & (1u << 8)) return GXN_SUCCESS;
  UINT16 f = 0;
  rd(hw, kFuseValue, &f);
  UINT16 a = f & 0x0F80;
  UINT16 b = f & 0x0070;
  // b sits in bits 4 to 6 and a in bits 7 to 11. Above 0x40 both drop by one step: 0x0550 ends as
  // 0x04C0. At exactly 0x40 a alone drops, by ten steps: 0x0740 ends as 0x0240. Below that neither
  // changes.
  if (b > 0x40) {
    b = static_cast<UINT16>(b - 0x10);
    a = static_cast<UINT16>(a - 0x80);
  } else if (b == 0x40) {
    a = static_cast<UINT16>(a - 0x500);
  }
  // Masking again keeps a borrow from a small a out of the top four bits, which pass through from
  // f. Bits 0 to 3 are written as zero. The commit write has to follow this one.
  wr(hw, kFuseOverride, static_cast<UINT16>((f & 0xF000) | (a & 0x0F80) | (b & 0x0070)));
  wr(hw, kFuseCommit, 0x0002);
  return GXN_SUCCESS;
}

int32_t gxn_phy_hw_reset_qapb(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const int32_t ret = gxn_phy_hw_reset_generic(hw);
  if (ret) return ret;
  // Runs after the reset because a PHY reset discards the values the script wrote earlier.
  gxn_phy_init_script_qapb(hw);
  if (firstRevision(hw)) setScriptLeds(hw);
  return GXN_SUCCESS;
}

int32_t gxn_setup_copper_link_qapb(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_dev_spec_qapb& s = familyState(hw);
  UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  ctrl = (ctrl | kCtrlSetLinkUp) & ~kCtrlForceSpeedDuplex;
  gxn_write_reg(hw, GXN_CTRL, ctrl);
  hw->phy.reset_disable = false;
  if (firstRevision(hw)) {
    // The disabled state keeps first-revision parts out of the DSP register changes, which start
    // from enabled or activated.
    s.dsp_config = gxn_dsp_config_disabled;
    hw->phy.mdix = 1;
  } else {
    s.dsp_config = gxn_dsp_config_enabled;
  }
  const int32_t ret = gxn_copper_link_setup_qyga(hw);
  if (ret) return ret;
  // Setup starts a new negotiation, so active steps back to enabled and the idle errors can be
  // measured afresh on the next link.
  if (hw->mac.autoneg && s.ffe_config == gxn_ffe_config_active) s.ffe_config = gxn_ffe_config_enabled;
  setScriptLeds(hw);
  return gxn_setup_copper_link_generic(hw);
}

// Polls only while get_link_status is set. Without link the flag stays set and the next call polls
// again; with link it is cleared, and later calls return at once until it is set anew.
int32_t gxn_check_for_link_qapb(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_mac_info& mac = hw->mac;
  if (!mac.get_link_status) return GXN_SUCCESS;
  bool link = false;
  int32_t ret = gxn_phy_has_link_generic(hw, 1, 0, &link);
  if (ret) return ret;
  if (!link) return gxn_config_dsp_after_link_change_qapb(hw, false);
  mac.get_link_status = false;
  gxn_check_downshift_generic(hw);
  // The link is up at this point, yet with autonegotiation off GXN_ERR_CONFIG is returned and the
  // steps below are skipped. Callers have to tell this apart from a lost link.
  if (!mac.autoneg) return GXN_ERR_CONFIG;
  gxn_config_dsp_after_link_change_qapb(hw, true);
  gxn_config_collision_dist(hw);
  ret = gxn_config_fc_after_link_up_generic(hw);
  if (ret) GXN_LOG("%s: Error configuring flow control\n", __func__);
  return ret;
}

// Keeps two states in step with the link. dsp_config goes from enabled to activated on a long
// gigabit cable, ffe_config from enabled to active on a short one with idle errors. Link loss
// returns both to enabled, after which further link-down calls write nothing.
int32_t gxn_config_dsp_after_link_change_qapb(gxn_hw* hw, bool link_up) {
  gxn_trace_entry(__func__);
  gxn_dev_spec_qapb& s = familyState(hw);
  int32_t ret = GXN_SUCCESS;
  if (!link_up) {
    if (s.dsp_config == gxn_dsp_config_activated) {
      ret = guardedAnalogChange(hw, [hw] {
        for (UINT32 reg : kDspRegisters) {
          UINT16 value = 0;
          int32_t r = rd(hw, reg, &value);
          if (r) return r;
          if ((r = wr(hw, reg, static_cast<UINT16>((value & ~kDspForceBits) | kDspForce)))) return r;
        }
        return GXN_SUCCESS;
      });
      if (ret) return ret;
      // Changed only after the guarded writes succeeded, so a failure is tried again on the next
      // link-down call.
      s.dsp_config = gxn_dsp_config_enabled;
    }
    if (s.ffe_config == gxn_ffe_config_active) {
      ret = guardedAnalogChange(hw, [hw] { return wr(hw, kFfeRegister, 0x002A); });
      if (ret) return ret;
      s.ffe_config = gxn_ffe_config_enabled;
    }
    return GXN_SUCCESS;
  }
  UINT16 speed = 0;
  UINT16 duplex = 0;
  ret = gxn_get_speed_and_duplex(hw, &speed, &duplex);
  if (ret) {
    GXN_LOG("%s: Error getting link speed and duplex\n", __func__);
    return ret;
  }
  if (speed != 1000) return GXN_SUCCESS;
  if ((ret = gxn_get_cable_length(hw))) return ret;
  // The minimum is 10 below the table value, so the long range begins at a table length of 60
  // metres, index 56. Index 55 reads 50 metres, gives a minimum of 40 and counts as short.
  const bool longCable = hw->phy.min_cable_length >= 50;
  if (s.dsp_config == gxn_dsp_config_enabled && longCable) {
    for (UINT32 reg : kDspRegisters) {
      UINT16 value = 0;
      if ((ret = rd(hw, reg, &value))) return ret;
      if ((ret = wr(hw, reg, static_cast<UINT16>(value & ~kDspForceBits)))) return ret;
    }
    s.dsp_config = gxn_dsp_config_activated;
  }
  if (s.ffe_config != gxn_ffe_config_enabled || longCable) return GXN_SUCCESS;
  UINT16 idle = 0;
  // This reading is thrown away. The low byte of the 1000BASE-T status register counts idle errors
  // and clears when read, so errors from before the measurement drop out.
  if ((ret = rd(hw, k1000Status, &idle))) return ret;
  UINT32 sum = 0;
  // Twenty readings a millisecond apart are enough while no error shows; the first error stretches
  // the limit to 100, so the call can block for about 100 ms. Counts of 0, 2, 0 and 4 reach 6 at
  // the fourth reading and end the loop.
  UINT32 limit = 20;
  for (UINT32 reading = 0; reading < limit; ++reading) {
    gxn_usec_delay(1000);
    if ((ret = rd(hw, k1000Status, &idle))) return ret;
    sum += idle & 0x00FF;
    if (sum > 5) {
      // Set before the write, so that link loss rewrites the register even if this write fails.
      s.ffe_config = gxn_ffe_config_active;
      return wr(hw, kFfeRegister, 0x0069);
    }
    if (sum != 0) limit = 100;
  }
  return GXN_SUCCESS;
}

int32_t gxn_get_cable_length_qyga_qapb(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 sum = 0;
  UINT32 smallest = 0xFFFF;
  for (UINT32 reg : kChannelRegisters) {
    UINT16 value = 0;
    const int32_t ret = rd(hw, reg, &value);
    if (ret) return ret;
    const UINT32 channel = value >> 7;
    // With channels held to 1 to 126, neither average below can leave the 128-entry table.
    if (channel == 0 || channel > 126) return GXN_ERR_PHY;
    sum += channel;
    if (channel < smallest) smallest = channel;
  }
  // From a sum of 200 the four channels are averaged; below it the smallest is left out. Readings
  // of 40, 42, 44 and 10 sum to 136, so the index is (136 - 10) / 3 = 42, which means 40 metres
  // and a range of 30 to 50.
  const UINT32 index = sum >= 200 ? sum / 4 : (sum - smallest) / 3;
  const UINT16 length = gxn_qyga_cable_length_table[index];
  gxn_phy_info& phy = hw->phy;
  // Held at zero because the 5-metre entries would wrap in UINT16; they report 0 to 15 with 7 as
  // the middle.
  phy.min_cable_length = length > 10 ? static_cast<UINT16>(length - 10) : 0;
  phy.max_cable_length = static_cast<UINT16>(length + 10);
  phy.cable_length = static_cast<UINT16>((phy.min_cable_length + phy.max_cable_length) / 2);
  return GXN_SUCCESS;
}

int32_t gxn_get_link_up_info_qapb(gxn_hw* hw, UINT16* speed, UINT16* duplex) {
  gxn_trace_entry(__func__);
  int32_t ret = gxn_get_speed_and_duplex_copper_generic(hw, speed, duplex);
  if (ret || !hw->phy.speed_downgraded) return ret;
  UINT16 expansion = 0;
  if ((ret = rd(hw, kPhyAutonegExpansion, &expansion))) return ret;
  // Bit 0 tells whether the partner can autonegotiate. One that cannot has advertised no full
  // duplex, so the result is set to half.
  if (!(expansion & 0x0001)) {
    *duplex = 1;
    return GXN_SUCCESS;
  }
  UINT16 partner = 0;
  if ((ret = rd(hw, kPhyPartnerAbility, &partner))) return ret;
  // Bits 8 and 6 of the partner's ability stand for full duplex at 100 and 10 Mb/s. At speed 100 a
  // value of 0x0081 lacks bit 8, so half duplex is reported.
  if ((*speed == 100 && !(partner & 0x0100)) || (*speed == 10 && !(partner & 0x0040))) *duplex = 1;
  return GXN_SUCCESS;
}

int32_t gxn_setup_led_qapb(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_dev_spec_qapb& s = familyState(hw);
  // Saved afresh for gxn_cleanup_led_qapb. A second setup without a cleanup between them would
  // save the register with bit 5 already cleared.
  int32_t ret = rd(hw, kPortControl, &s.spd_default);
  if (ret) return ret;
  if ((ret = wr(hw, kPortControl, s.spd_default & ~kPortControlLedBit))) return ret;
  gxn_write_reg(hw, GXN_LEDCTL, hw->mac.ledctl_mode1);
  return GXN_SUCCESS;
}

int32_t gxn_cleanup_led_qapb(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const int32_t ret = wr(hw, kPortControl, familyState(hw).spd_default);
  if (ret) return ret;
  gxn_write_reg(hw, GXN_LEDCTL, hw->mac.ledctl_default);
  return GXN_SUCCESS;
}

int32_t gxn_set_d3_lplu_state_qapb(gxn_hw* hw, bool active) {
  gxn_trace_entry(__func__);
  if (firstRevision(hw)) return gxn_set_d3_lplu_state_generic(hw, active);
  UINT16 port = 0;
  int32_t ret = rd(hw, kPortControl, &port);
  if (ret) return ret;
  UINT16 config = 0;
  if (active) {
    const UINT16 advertised = hw->phy.autoneg_advertised;
    // With other advertised sets the call succeeds and leaves LPLU as it was.
    if (advertised != 0x03 && advertised != 0x0F && advertised != 0x2F) return GXN_SUCCESS;
    if ((ret = wr(hw, kPortControl, port | kPortControlLplu))) return ret;
    if ((ret = rd(hw, kPortConfig, &config))) return ret;
    // Smart speed goes off whenever LPLU goes on. Leaving LPLU sets it again from phy.smart_speed,
    // or leaves it alone when that is neither on nor off.
    return wr(hw, kPortConfig, config & ~kPortConfigSmartSpeed);
  }
  if ((ret = wr(hw, kPortControl, port & ~kPortControlLplu))) return ret;
  if (hw->phy.smart_speed != gxn_smart_speed_on && hw->phy.smart_speed != gxn_smart_speed_off) return GXN_SUCCESS;
  if ((ret = rd(hw, kPortConfig, &config))) return ret;
  config = hw->phy.smart_speed == gxn_smart_speed_on ? (config | kPortConfigSmartSpeed)
                                                     : (config & ~kPortConfigSmartSpeed);
  return wr(hw, kPortConfig, config);
}

void gxn_power_down_phy_copper_qapb(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!(gxn_read_reg(hw, GXN_MANC) & kManageSmbusEnable)) gxn_power_down_phy_copper(hw);
}

// ---- State services

void gxn_set_dsp_config_qapb(gxn_hw* hw, gxn_dsp_config config) {
  gxn_trace_entry(__func__);
  if (onQyga(hw, __func__, kQygaOnly)) familyState(hw).dsp_config = config;
}

// On another PHY type *config is not written, so the caller has to give it a value beforehand.
void gxn_get_dsp_config_qapb(gxn_hw* hw, gxn_dsp_config* config) {
  gxn_trace_entry(__func__);
  if (onQyga(hw, __func__, kQygaOnly)) *config = familyState(hw).dsp_config;
}

void gxn_set_ffe_config_qapb(gxn_hw* hw, gxn_ffe_config config) {
  gxn_trace_entry(__func__);
  if (onQyga(hw, __func__, kQygaOnly)) familyState(hw).ffe_config = config;
}

void gxn_get_ffe_config_qapb(gxn_hw* hw, gxn_ffe_config* config) {
  gxn_trace_entry(__func__);
  if (onQyga(hw, __func__, kQygaOnly)) *config = familyState(hw).ffe_config;
}

// Takes effect at the next reset that runs the script; setting the flag sends nothing to the PHY.
void gxn_init_script_state_qapb(gxn_hw* hw, bool state) {
  gxn_trace_entry(__func__);
  if (onQyga(hw, __func__, "%s: Initialization script not necessary.\n")) familyState(hw).phy_init_script = state;
}

void gxn_set_ttl_workaround_state_qapb(gxn_hw* hw, bool state) {
  gxn_trace_entry(__func__);
  if (firstRevision(hw)) familyState(hw).ttl_workaround = state;
}

bool gxn_ttl_workaround_enabled_qapb(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return firstRevision(hw) && familyState(hw).ttl_workaround;
}

// Each call takes one step, so the sequence advances only if the function is called repeatedly
// while the link is down. A returning link ends it and writes 0.
int32_t gxn_qyga_ttl_workaround_qaph(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!gxn_ttl_workaround_enabled_qapb(hw)) return GXN_SUCCESS;
  gxn_dev_spec_qapb& s = familyState(hw);
  bool link = false;
  int32_t ret = gxn_phy_has_link_generic(hw, 1, 0, &link);
  if (ret) return ret;
  if (link) {
    if (s.dsp_reset_counter == 0) return GXN_SUCCESS;
    s.dsp_reset_counter = 0;
    return wr(hw, kTtlRegister, 0);
  }
  if (s.dsp_reset_counter == 0) {
    UINT16 expansion = 0;
    if ((ret = rd(hw, kPhyAutonegExpansion, &expansion))) return ret;
    // Bit 4 of the expansion register reports a parallel detection fault. Without it the sequence
    // does not start.
    if (!(expansion & 0x0010)) return GXN_SUCCESS;
    s.dsp_reset_counter = 1;
  }
  UINT16 value = 0;
  // Counter 1 writes 2, counter 2 writes 0, and so on up to 10. At 11 a last 0 is written and the
  // counter returns to 0, so a new round needs the fault bit again.
  if (s.dsp_reset_counter > 10) {
    s.dsp_reset_counter = 0;
  } else {
    value = (s.dsp_reset_counter & 1) ? 2 : 0;
    ++s.dsp_reset_counter;
  }
  return wr(hw, kTtlRegister, value);
}

void gxn_update_tx_fifo_head_qaph(gxn_hw* hw, UINT32 length) {
  gxn_trace_entry(__func__);
  if (hw->mac.type != gxn_qaph) return;
  gxn_dev_spec_qapb& s = familyState(hw);
  // Adds 16 bytes and rounds up to a multiple of 16: 1514 becomes 1536. With a size of 16384, a
  // head of 15360 moves to 16896 and wraps to 512. gxn_fifo_workaround_qaph rounds the same way,
  // so change both together.
  s.tx_fifo_head += (length + 31) & ~15u;
  if (s.tx_fifo_head > s.tx_fifo_size) s.tx_fifo_head -= s.tx_fifo_size;
}

int32_t gxn_fifo_workaround_qaph(gxn_hw* hw, UINT16 length) {
  gxn_trace_entry(__func__);
  if (hw->mac.type != gxn_qaph) return GXN_SUCCESS;
  gxn_dev_spec_qapb& s = familyState(hw);
  const UINT32 rounded = static_cast<UINT16>((length + 31) & 0xFFF0);
  // Says whether the packet can go out as things stand. With a size of 16384 the limit is 17376: a
  // rounded length of 1536 passes at head 15808 (17344) but not at 15904 (17440).
  if (rounded < 1024 || rounded + s.tx_fifo_head < s.tx_fifo_size + 992) return GXN_SUCCESS;
  // The pointers may move only when ring, FIFO and saved FIFO pointers each have head equal to
  // tail. Otherwise nothing is changed, and the caller can try again later.
  const bool idle = gxn_read_reg(hw, kTdt) == gxn_read_reg(hw, kTdh) &&
                    gxn_read_reg(hw, kTdfh) == gxn_read_reg(hw, kTdft) &&
                    gxn_read_reg(hw, kTdfhs) == gxn_read_reg(hw, kTdfts);
  if (!idle) return GXN_ERR_TX_FIFO_BUSY;
  const UINT32 tctl = gxn_read_reg(hw, GXN_TCTL);
  // The transmitter is off while the four pointers move. Writing back the old value afterwards
  // does not enable it if it was off before.
  gxn_write_reg(hw, GXN_TCTL, tctl & ~kTctlEnable);
  for (UINT32 reg : {kTdfh, kTdft, kTdfhs, kTdfts}) gxn_write_reg(hw, reg, s.tx_fifo_start);
  gxn_write_reg(hw, GXN_TCTL, tctl);
  gxn_write_flush(hw);
  // The packet itself is not counted here; gxn_update_tx_fifo_head_qaph does that.
  s.tx_fifo_head = 0;
  return GXN_SUCCESS;
}
