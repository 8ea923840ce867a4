// The chipset LAN's ownership and PHY work (software flag, firmware checks,
// PHY reachability, post-reset workarounds, EMI, the software LCD
// configuration, OEM bits and SMBus address) and the family's filler,
// parameters, reset, initialisation, link and LEDs.
#include "oxl/adapters/module0/gxn/gxn_qoxa.h"

#include <algorithm>
#include <iterator>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_phy.h"
#include "oxl/adapters/module0/gxn/gxn_phy_generic.h"
#include "oxl/adapters/module0/gxn/gxn_qoxa_internal.h"
#include "oxl/os/oxl_debug.h"

namespace {

// Ownership bit in EXTCNF_CTRL. Setting it asks for the hardware resource, and reading it back as
// set means the request was granted.
constexpr UINT32 kSwFlag = 1u << 5;
// Both try counts are paced by a 1 ms delay, so an acquire waits up to about 100 ms for the flag
// to come free and then up to about 1000 ms for the grant.
constexpr UINT32 kSwFlagFreeTries = 100;
constexpr UINT32 kSwFlagGrantTries = 1000;
constexpr UINT32 kGatePhyConfig = 1u << 7;
constexpr UINT32 kExtcnfLcdWriteDisable = 1u << 0;
constexpr UINT32 kExtcnfOemWriteEnable = 1u << 3;
// Read from FWSM. Several paths below take over work when this bit is clear, such as opening the
// PHY configuration gate on gxn_qoxe.
constexpr UINT32 kFwsmFirmwareValid = 1u << 15;
constexpr UINT32 kFwsmResetAllowed = 1u << 6;
// The override bit makes the driver's value bit take effect. gxn_toggle_lanphypc_qoxf sets the
// override with the value low, then drops the override again.
constexpr UINT32 kCtrlLanphypcOverride = 1u << 16;
constexpr UINT32 kCtrlLanphypcValue = 1u << 17;
constexpr UINT32 kCtrlExtLpcd = 1u << 2;
constexpr UINT32 kCtrlExtForceSmbus = 1u << 11;
constexpr UINT32 kCtrlPhyReset = 1u << 31;
constexpr UINT32 kCtrlDeviceReset = 1u << 26;
constexpr UINT32 kSwConfigBit0 = 1u << 0;
constexpr UINT32 kSwConfigBit27 = 1u << 27;

constexpr UINT32 kPhyId1 = 2;
constexpr UINT32 kPhyId2 = 3;
// Indirect access pair: the target address goes to register 16, then the data moves through
// register 17. Nothing may come between the two accesses.
constexpr UINT32 kEmiAddress = 16;
constexpr UINT32 kEmiData = 17;
constexpr UINT32 kQygcPhyId = 0x01410CB0;

constexpr UINT32 kPortGeneralConfig = gxn_phy_reg(769, 17);
constexpr UINT32 kKumeranControl = gxn_phy_reg(769, 16);
constexpr UINT32 kCtrlPage769Reg23 = gxn_phy_reg(769, 23);
constexpr UINT32 kOemBits = gxn_phy_reg(768, 25);
constexpr UINT32 kSmbusAddress = gxn_phy_reg(768, 26);
constexpr UINT32 kLedConfig = gxn_phy_reg(768, 30);
constexpr UINT32 kPhyPage770Reg16 = gxn_phy_reg(770, 16);
constexpr UINT32 kPhyPage770Reg19 = gxn_phy_reg(770, 19);

// The ten address/data pairs of the Qypc revision 2-3 tuning.
struct EmiPair {
  UINT16 address;
  UINT16 data;
};
// Written through the register 16/17 pair by gxn_qygd_phy_workarounds_qoxa, and there only for hub
// revision 2.
constexpr EmiPair kQypcTuning[10] = {{0x8823, 0x18}, {0x8824, 0x16}, {0x8825, 0x1A}, {0x888C, 7}, {0x888D, 7},
                                     {0x888E, 7},    {0x8827, 1},    {0x8835, 1},    {0x8834, 1},  {0x8833, 2}};

UINT32 macType(const gxn_hw* hw) { return hw->mac.type; }
bool isType(const gxn_hw* hw, gxn_mac_type type) { return hw->mac.type == type; }
bool newerHub(const gxn_hw* hw) { return hw->mac.type >= gxn_qoxd; }

// Bits outside the mask pass through unchanged in both directions, so it suits read-modify-write
// of shared registers.
UINT32 setOrClear(UINT32 value, UINT32 bits, bool set) { return set ? value | bits : value & ~bits; }

bool firmwareValid(gxn_hw* hw) { return (gxn_read_reg(hw, GXN_FWSM) & kFwsmFirmwareValid) != 0; }

int32_t writeEmi(gxn_hw* hw, UINT16 address, UINT16 data) { return gxn_write_emi_reg_locked(hw, address, data); }

bool qypPhy(const gxn_hw* hw) {
  const gxn_phy_type t = hw->phy.type;
  return t == gxn_phy_qypd || t == gxn_phy_qypc || t == gxn_phy_qype || t == gxn_phy_qypa;
}

template <size_t N>
bool among(UINT32 value, const UINT32 (&values)[N]) {
  return std::find(std::begin(values), std::end(values), value) != std::end(values);
}
template <size_t N>
bool among(UINT16 value, const UINT16 (&values)[N]) {
  return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

// The LED control value with every field in mode 2 inverted (device status
// bit 1 clear: the LEDs are wired active low then).
UINT16 ledValue(gxn_hw* hw, UINT32 mode) {
  // Three 5-bit fields fit whole in the 16-bit PHY register: three mode bits, then the invert bit
  // 0x8. With status bit 1 clear, 0x0002 becomes 0x000A, and 0x000A goes back to 0x0002, since
  // both have mode 2 in their low three bits.
  UINT16 value = static_cast<UINT16>(mode);
  if ((gxn_read_reg(hw, GXN_STATUS) & 0x2) == 0)
    for (UINT32 i = 0; i < 3; ++i)
      if (((value >> (5 * i)) & 0x7) == 2) value ^= static_cast<UINT16>(0x8u << (5 * i));
  return value;
}

// The mode must fit in five bits, because it is shifted in without masking and a larger one would
// spill into the next field.
UINT32 setLedField(UINT32 value, UINT32 shift, UINT32 mode) { return (value & ~(0x1Fu << shift)) | mode << shift; }

// Bit 7 is cleared first so that a forced setting wins: mdix 1 clears bit 6 and mdix 2 sets it.
// Other values set bit 7 again and leave bit 6 as it was read.
int32_t qygbMdixSetup(gxn_hw* hw) {
  UINT16 data = 0;
  int32_t ret = hw->phy.ops.read_reg(hw, 28, &data);
  if (ret) return ret;
  data &= ~0x0080;
  if (hw->phy.mdix == 1)
    data &= ~0x0040;
  else if (hw->phy.mdix == 2)
    data |= 0x0040;
  else
    data |= 0x0080;
  return hw->phy.ops.write_reg(hw, 28, data);
}

}  // namespace

// ---- Shared helpers of the family's files

bool gxn_qoxa_reset_blocked(gxn_hw* hw) {
  // A missing check counts as "not blocked", so callers can ask before the PHY slots are filled.
  return hw->phy.ops.check_reset_block != nullptr && hw->phy.ops.check_reset_block(hw) != GXN_SUCCESS;
}

// Best-effort read-modify-write: a missing accessor or failed read leaves the register alone, and
// a failed write is not reported. The caller picks the accessors to match its state, the locked
// pair while it holds the software flag and the plain pair otherwise. A bit in both masks ends up
// set, because clearing comes first.
void gxn_qoxa_modify_phy(gxn_hw* hw, int32_t (*read)(gxn_hw*, UINT32, UINT16*),
                         int32_t (*write)(gxn_hw*, UINT32, UINT16), UINT32 reg, UINT16 clear, UINT16 set) {
  if (read == nullptr || write == nullptr) return;
  UINT16 value = 0;
  if (read(hw, reg, &value) != GXN_SUCCESS) return;
  write(hw, reg, static_cast<UINT16>((value & ~clear) | set));
}

// ---- Software flag

int32_t gxn_acquire_swflag_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_mutex_lock(&hw->dev_spec.qoxa.swflag_mutex);
  UINT32 control = 0;
  UINT32 i = 0;
  for (; i < kSwFlagFreeTries; ++i) {
    control = gxn_read_reg(hw, GXN_EXTCNF_CTRL);
    if ((control & kSwFlag) == 0) break;
    gxn_msec_delay(1);
  }
  // The loop ran out without a break, so the flag was still set after the last try.
  if (i == kSwFlagFreeTries) {
    GXN_QOXA_LOG("%s: SW has already locked the resource.\n", __func__);
    gxn_mutex_unlock(&hw->dev_spec.qoxa.swflag_mutex);
    return GXN_ERR_CONFIG;
  }
  // The write reuses the value just read, so the other control bits in this shared register keep
  // their state.
  gxn_write_reg(hw, GXN_EXTCNF_CTRL, control | kSwFlag);
  // Writing the bit is just a request. Ownership begins when it reads back as set, hence the
  // second, longer poll.
  for (i = 0; i < kSwFlagGrantTries; ++i) {
    control = gxn_read_reg(hw, GXN_EXTCNF_CTRL);
    if (control & kSwFlag) return GXN_SUCCESS;
    gxn_msec_delay(1);
  }
  GXN_QOXA_LOG("%s: Failed to acquire the semaphore, FW or HW has it: FWSM=0x%8.8x EXTCNF_CTRL=0x%8.8x)\n", __func__,
               gxn_read_reg(hw, GXN_FWSM), control);
  // Withdraws the request, so that the flag is not granted later with no owner left to clear it.
  gxn_write_reg(hw, GXN_EXTCNF_CTRL, control & ~kSwFlag);
  gxn_mutex_unlock(&hw->dev_spec.qoxa.swflag_mutex);
  return GXN_ERR_CONFIG;
}

// The flag may already be gone, for instance after a reset. That is logged, but the mutex is
// unlocked either way, or the next acquire would wait on it forever.
void gxn_release_swflag_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const UINT32 control = gxn_read_reg(hw, GXN_EXTCNF_CTRL);
  if (control & kSwFlag)
    gxn_write_reg(hw, GXN_EXTCNF_CTRL, control & ~kSwFlag);
  else
    GXN_QOXA_LOG("%s: Semaphore unexpectedly released by sw/fw/hw\n", __func__);
  gxn_mutex_unlock(&hw->dev_spec.qoxa.swflag_mutex);
}

// ---- Firmware checks

int32_t gxn_check_reset_block_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The driver's own setting comes first and blocks the reset without reading the register.
  // Otherwise FWSM bit 6 must be set for a reset to be allowed.
  if (hw->phy.reset_disable) return GXN_BLK_PHY_RESET;
  return (gxn_read_reg(hw, GXN_FWSM) & kFwsmResetAllowed) ? GXN_SUCCESS : GXN_BLK_PHY_RESET;
}

bool gxn_check_mng_mode_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Needs the firmware-valid bit and exactly the value 2 in bits 1-3. FWSM 0x8006 fails here
  // because bit 1 is also set, while the gxn_qoxd test below accepts it.
  return (gxn_read_reg(hw, GXN_FWSM) & 0x800E) == 0x8004;
}

bool gxn_check_mng_mode_qoxd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Tests bit 15 and bit 2 alone, so the neighbouring mode bits may have other values.
  return (gxn_read_reg(hw, GXN_FWSM) & 0x8004) == 0x8004;
}

// While the gate is closed the hardware is kept from configuring the PHY by itself. The call does
// nothing up to gxn_qoxd, which lets callers use it without a type test; the comparison relies on
// the order of the type enumeration.
void gxn_gate_hw_phy_config_qoxa(gxn_hw* hw, bool gate) {
  gxn_trace_entry(__func__);
  if (hw->mac.type <= gxn_qoxd) return;
  gxn_write_reg(hw, GXN_EXTCNF_CTRL, setOrClear(gxn_read_reg(hw, GXN_EXTCNF_CTRL), kGatePhyConfig, gate));
}

// ---- PHY reachability

bool gxn_phy_is_accessible_qoxd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 id = 0;
  UINT16 low = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    UINT16 high = 0;
    // All ones is what a bus without an answer reads as, so it is treated like a failed read and
    // uses up one of the two attempts.
    if (hw->phy.ops.read_reg_locked(hw, kPhyId1, &high) != GXN_SUCCESS || high == 0xFFFF) continue;
    if (hw->phy.ops.read_reg_locked(hw, kPhyId2, &low) != GXN_SUCCESS || low == 0xFFFF) continue;
    // The low four bits are the revision and stay out of the ID. Reads of 0x1234 and 0x5678 give
    // ID 0x12345670 and, when adopted below, revision 8.
    id = static_cast<UINT32>(high) << 16 | (low & 0xFFF0u);
    break;
  }
  bool accessible = false;
  // A known ID has to match exactly. A different or missing answer leads to the slow-mode retry
  // instead of replacing the stored ID.
  if (hw->phy.id != 0) {
    accessible = hw->phy.id == id;
  } else if (id != 0) {
    hw->phy.id = id;
    hw->phy.revision = low & 0xFu;
    accessible = true;
  }
  if (!accessible) {
    // The slow-mode routine goes through the plain accessors, which this code uses without the
    // semaphore held, so it is dropped around the retry and then taken again for the caller.
    hw->phy.ops.release(hw);
    int32_t ret = gxn_set_mdio_slow_mode_qygd(hw);
    if (ret == GXN_SUCCESS) ret = gxn_get_phy_id(hw);
    hw->phy.ops.acquire(hw);
    if (ret != GXN_SUCCESS) return false;
  }
  // With the PHY answering, the forced SMBus mode is ended on both sides: bit 0 of the PHY
  // register first, then the force bit in CTRL_EXT.
  if (isType(hw, gxn_qoxf)) {
    gxn_qoxa_modify_phy(hw, hw->phy.ops.read_reg_locked, hw->phy.ops.write_reg_locked, kCtrlPage769Reg23, 0x0001, 0);
    gxn_write_reg(hw, GXN_CTRL_EXT, gxn_read_reg(hw, GXN_CTRL_EXT) & ~kCtrlExtForceSmbus);
  }
  return true;
}

// Drives the LANPHYPC line low for 10 microseconds and then hands it back to the hardware. The
// waits at the end give the PHY time to come back before it is accessed.
void gxn_toggle_lanphypc_qoxf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 features = gxn_read_reg(hw, GXN_LANPHYPC_FEATURES);
  gxn_write_reg(hw, GXN_LANPHYPC_FEATURES, (features & ~(0x3u << 26)) | (0x2u << 26));
  UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  // Override on and value low go out in a single write, so the line is not driven with a stale
  // value.
  ctrl = (ctrl | kCtrlLanphypcOverride) & ~kCtrlLanphypcValue;
  gxn_write_reg(hw, GXN_CTRL, ctrl);
  // Pushes the posted write to the device before the delay starts, otherwise the low pulse could
  // be shorter than 10 microseconds.
  gxn_write_flush(hw);
  gxn_usec_delay(10);
  ctrl &= ~kCtrlLanphypcOverride;
  gxn_write_reg(hw, GXN_CTRL, ctrl);
  gxn_write_flush(hw);
  if (isType(hw, gxn_qoxf)) {
    // Polls the CTRL_EXT completion bit every 5 ms for up to 105 ms, then waits another 30 ms. A
    // time-out is not reported; the caller finds out through its own access check.
    for (int i = 0; i < 21; ++i) {
      gxn_msec_delay(5);
      if (gxn_read_reg(hw, GXN_CTRL_EXT) & kCtrlExtLpcd) break;
    }
    gxn_msec_delay(30);
  } else {
    gxn_msec_delay(50);
  }
}

// Gets the PHY reachable and then resets it. The order is: gate the hardware configuration, take
// the semaphore, probe, toggle LANPHYPC if the probe says so, release, reset. The result is
// GXN_ERR_PHY if a needed toggle is blocked or the PHY stays silent after it.
int32_t gxn_init_phy_workarounds_qoxd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Sampled once, so the toggle decision and the ungating at the end work from the same firmware
  // state.
  const UINT32 fwsm = gxn_read_reg(hw, GXN_FWSM);
  gxn_gate_hw_phy_config_qoxa(hw, true);
  int32_t ret = hw->phy.ops.acquire(hw);
  if (ret != GXN_SUCCESS) {
    GXN_QOXA_LOG("%s: Failed to initialize PHY flow\n", __func__);
  } else {
    // Whether the PHY needs the LANPHYPC toggle before its reset.
    bool toggle = false;
    const UINT32 type = macType(hw);
    // A first failed probe on gxn_qoxf may mean that the PHY is in SMBus mode. The MAC is forced
    // to the same mode and the probe repeated; the toggle is needed if that fails too.
    if (type == gxn_qoxf && !gxn_phy_is_accessible_qoxd(hw)) {
      gxn_write_reg(hw, GXN_CTRL_EXT, gxn_read_reg(hw, GXN_CTRL_EXT) | kCtrlExtForceSmbus);
      gxn_msec_delay(50);
      toggle = !gxn_phy_is_accessible_qoxd(hw);
    } else if (type == gxn_qoxe) {
      toggle = !gxn_phy_is_accessible_qoxd(hw);
    } else if (type == gxn_qoxd) {
      // This type is not probed: the toggle depends on whether valid firmware is present.
      toggle = (fwsm & kFwsmFirmwareValid) == 0;
    }
    bool resetPhy = true;
    if (toggle) {
      if (gxn_qoxa_reset_blocked(hw)) {
        GXN_QOXA_LOG("%s: Required LANPHYPC toggle blocked by Qor\n", __func__);
        // Without the toggle the PHY is not expected to answer, so the reset is skipped and the
        // error returned.
        resetPhy = false;
      } else {
        gxn_toggle_lanphypc_qoxf(hw);
        // After the toggle the PHY may have left SMBus mode while the MAC is still forced to it.
        // The MAC is switched back and one last probe decides whether a reset makes sense.
        if (type == gxn_qoxf && !gxn_phy_is_accessible_qoxd(hw)) {
          gxn_write_reg(hw, GXN_CTRL_EXT, gxn_read_reg(hw, GXN_CTRL_EXT) & ~kCtrlExtForceSmbus);
          resetPhy = gxn_phy_is_accessible_qoxd(hw);
        }
      }
    }
    // Released before the reset, which is called without the semaphore here just as in
    // gxn_phy_hw_reset_qoxa.
    hw->phy.ops.release(hw);
    ret = resetPhy ? gxn_phy_hw_reset_generic(hw) : GXN_ERR_PHY;
  }
  // Runs after a failed acquire as well, so the gate closed at the top is opened again on gxn_qoxe
  // without firmware.
  if (isType(hw, gxn_qoxe) && (fwsm & kFwsmFirmwareValid) == 0) {
    gxn_msec_delay(10);
    gxn_gate_hw_phy_config_qoxa(hw, false);
  }
  return ret;
}

// Older types return at once. The later types repeat the bring-up after a resume, and a
// gxn_phy_qypa PHY then gets further register changes under one hold of the semaphore.
void gxn_resume_workarounds_qoxd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (hw->mac.type < gxn_qoxe) return;
  int32_t ret = gxn_init_phy_workarounds_qoxd(hw);
  if (ret != GXN_SUCCESS) {
    GXN_QOXA_LOG("%s: Failed to init PHY flow ret_val=%d\n", __func__, static_cast<int>(ret));
    return;
  }
  if (hw->phy.type != gxn_phy_qypa) return;
  if (hw->phy.ops.acquire(hw) != GXN_SUCCESS) {
    GXN_QOXA_LOG("%s: Failed to setup iRST\n", __func__);
    return;
  }
  auto read = hw->phy.ops.read_reg_locked;
  auto write = hw->phy.ops.write_reg_locked;
  gxn_qoxa_modify_phy(hw, read, write, gxn_phy_reg(772, 18), 0x0800, 0);
  UINT16 value = 0;
  // Without firmware the driver does this part itself: bit 4 is set in 772/26 and 800/70 is
  // cleared. If the read fails, the 772/29 step below is skipped too, and the error is logged
  // before the release.
  if (!firmwareValid(hw)) {
    ret = read(hw, gxn_phy_reg(772, 26), &value);
    if (ret == GXN_SUCCESS) {
      write(hw, gxn_phy_reg(772, 26), value | 0x0010);
      write(hw, gxn_phy_reg(800, 70), 0);
    }
  }
  if (ret == GXN_SUCCESS) {
    ret = read(hw, gxn_phy_reg(772, 29), &value);
    if (ret == GXN_SUCCESS) write(hw, gxn_phy_reg(772, 29), value & ~0x0002);
  }
  if (ret != GXN_SUCCESS) GXN_QOXA_LOG("%s: Error %d in resume workarounds\n", __func__, static_cast<int>(ret));
  hw->phy.ops.release(hw);
}

// ---- PHY reset and the work after it

int32_t gxn_phy_hw_reset_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Closed before the reset so that hardware configuration does not run alongside the software
  // steps. gxn_post_phy_reset_qoxa opens it again once those are done.
  if (isType(hw, gxn_qoxe) && !firmwareValid(hw)) gxn_gate_hw_phy_config_qoxa(hw, true);
  const int32_t ret = gxn_phy_hw_reset_generic(hw);
  if (ret != GXN_SUCCESS) return ret;
  return gxn_post_phy_reset_qoxa(hw);
}

// Reapplies what a PHY reset wipes out: the type's workarounds first, then the NVM register list,
// then the OEM bits. Called after both the PHY reset and the global reset. If resets are blocked
// it reports success and touches nothing.
int32_t gxn_post_phy_reset_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (gxn_qoxa_reset_blocked(hw)) return GXN_SUCCESS;
  gxn_msec_delay(10);
  int32_t ret = GXN_SUCCESS;
  if (isType(hw, gxn_qoxd)) ret = gxn_qygd_phy_workarounds_qoxa(hw);
  if (isType(hw, gxn_qoxe)) ret = gxn_qyge_phy_workarounds_qoxa(hw);
  if (ret != GXN_SUCCESS) return ret;
  // Chosen by device ID and independent of the type tests above, so it can run on top of them.
  if (hw->device_id == GXN_DEV_ID_QYGD_TUNING) {
    ret = gxn_qygd_phy_tuning_workaround_qoxa(hw);
    if (ret != GXN_SUCCESS) return ret;
  }
  if (newerHub(hw)) gxn_qoxa_modify_phy(hw, hw->phy.ops.read_reg, hw->phy.ops.write_reg, kPortGeneralConfig, 0x0010, 0);
  ret = gxn_sw_lcd_config_qoxa(hw);
  if (ret != GXN_SUCCESS) return ret;
  ret = gxn_oem_bits_config_qoxa(hw, true);
  if (!isType(hw, gxn_qoxe)) return ret;
  // The counterpart of the gating before the reset, with the same condition. It comes after the
  // software configuration has been written.
  if (!firmwareValid(hw)) {
    gxn_msec_delay(10);
    gxn_gate_hw_phy_config_qoxa(hw, false);
  }
  ret = hw->phy.ops.acquire(hw);
  if (ret != GXN_SUCCESS) return ret;
  ret = writeEmi(hw, 0x4805, 0x1387);
  hw->phy.ops.release(hw);
  return ret;
}

// Brings a gxn_qoxd PHY into shape after a reset. The early steps depend on PHY type, PHY revision
// and hub revision; the page reset, K1 step and final register changes apply to the whole type.
// Most failures end it at once, with the semaphore released on the way out.
int32_t gxn_qygd_phy_workarounds_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!isType(hw, gxn_qoxd)) return GXN_SUCCESS;
  gxn_phy_info& phy = hw->phy;
  auto write = phy.ops.write_reg;
  int32_t ret = GXN_SUCCESS;
  if (phy.type == gxn_phy_qypc) {
    // Slow MDIO mode comes first for this PHY, so that the register writes that follow already use
    // it.
    ret = gxn_set_mdio_slow_mode_qygd(hw);
    if (ret != GXN_SUCCESS) return ret;
  }
  const bool qypcRev23 = phy.type == gxn_phy_qypc && (phy.revision == 2 || phy.revision == 3);
  // Needs both hub revision 2 and PHY revision 2 or 3. The results of these twenty writes are not
  // checked.
  if (hw->revision_id == 2 && qypcRev23) {
    for (const EmiPair& pair : kQypcTuning) {
      write(hw, kEmiAddress, pair.address);
      write(hw, kEmiData, pair.data);
    }
  }
  // Two overlapping sets: PHY revision 2 of gxn_phy_qypc gets the table above (on hub revision 2)
  // as well as these writes, while revision 3 gets the table alone.
  if ((phy.type == gxn_phy_qypc && (phy.revision == 1 || phy.revision == 2)) ||
      (phy.type == gxn_phy_qypd && phy.revision == 1)) {
    ret = write(hw, gxn_phy_reg(769, 25), 0x4431);
    if (ret != GXN_SUCCESS) return ret;
    ret = write(hw, kPhyPage770Reg16, 0xA204);
    if (ret != GXN_SUCCESS) return ret;
  }
  if (phy.type == gxn_phy_qypd) {
    if (hw->revision_id <= 2) {
      ret = write(hw, gxn_phy_reg(3, 9), 0x66C0);
      if (ret != GXN_SUCCESS) return ret;
      ret = write(hw, gxn_phy_reg(2, 30), 0xFFFF);
      if (ret != GXN_SUCCESS) return ret;
    }
    if (phy.revision <= 1) {
      ret = gxn_phy_sw_reset_generic(hw);
      if (ret != GXN_SUCCESS) return ret;
      write(hw, 0, 0x3140);
    }
  }
  if (hw->revision_id == 2 && qypcRev23) {
    // 0x400 is the bit that gxn_oem_bits_config_qoxa adds to the same register when a reset is
    // allowed.
    ret = write(hw, kOemBits, 0x400);
    if (ret != GXN_SUCCESS) return ret;
    ret = write(hw, kOemBits, 0x400);
    if (ret != GXN_SUCCESS) return ret;
  }
  ret = phy.ops.acquire(hw);
  if (ret != GXN_SUCCESS) return ret;
  // Register 31 selects the page. Writing 0 through the raw MDIC routine at address 1 puts the PHY
  // on page 0, without the paging logic of the normal accessors.
  phy.addr = 1;
  ret = gxn_write_phy_reg_mdic(hw, 31, 0);
  phy.ops.release(hw);
  if (ret != GXN_SUCCESS) return ret;
  // Passes the link as up although it has not been checked; gxn_check_for_copper_link_qoxa later
  // repeats the call with the real state.
  ret = gxn_k1_gig_workaround_qygd(hw, true);
  if (ret != GXN_SUCCESS) return ret;
  ret = phy.ops.acquire(hw);
  if (ret != GXN_SUCCESS) return ret;
  UINT16 value = 0;
  ret = phy.ops.read_reg_locked(hw, kPortGeneralConfig, &value);
  // Keeps the low byte and clears the high one: 0x1234 becomes 0x0034. The steps are chained on
  // ret so that a failure still reaches the release.
  if (ret == GXN_SUCCESS) ret = phy.ops.write_reg_locked(hw, kPortGeneralConfig, value & 0x00FF);
  if (ret == GXN_SUCCESS) ret = writeEmi(hw, 0x887, 0x34);
  phy.ops.release(hw);
  return ret;
}

int32_t gxn_qyge_phy_workarounds_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!isType(hw, gxn_qoxe)) return GXN_SUCCESS;
  // Done before the acquire because it uses the plain accessors. The two writes after it share one
  // hold of the semaphore.
  int32_t ret = gxn_set_mdio_slow_mode_qygd(hw);
  if (ret != GXN_SUCCESS) return ret;
  ret = hw->phy.ops.acquire(hw);
  if (ret != GXN_SUCCESS) return ret;
  ret = writeEmi(hw, 0x84F, 0x34);
  if (ret == GXN_SUCCESS) ret = writeEmi(hw, 0x2411, 5);
  hw->phy.ops.release(hw);
  return ret;
}

// The same four register values that gxn_qygd_phy_workarounds_qoxa writes for early revisions, but
// without revision tests. It stops at the first failed write, leaving the earlier ones in place.
int32_t gxn_qygd_phy_tuning_workaround_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  static constexpr struct {
    UINT32 reg;
    UINT16 value;
  } kWrites[] = {{gxn_phy_reg(769, 25), 0x4431},
                 {kPhyPage770Reg16, 0xA204},
                 {gxn_phy_reg(3, 9), 0x66C0},
                 {gxn_phy_reg(2, 30), 0xFFFF}};
  for (const auto& w : kWrites) {
    const int32_t ret = hw->phy.ops.write_reg(hw, w.reg, w.value);
    if (ret != GXN_SUCCESS) return ret;
  }
  return GXN_SUCCESS;
}

// Sets bit 10 and keeps the other bits. Call it without the semaphore held, as it goes through the
// plain accessors.
int32_t gxn_set_mdio_slow_mode_qygd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT16 value = 0;
  const int32_t ret = hw->phy.ops.read_reg(hw, kKumeranControl, &value);
  if (ret != GXN_SUCCESS) return ret;
  return hw->phy.ops.write_reg(hw, kKumeranControl, value | 0x0400);
}

int32_t gxn_qygd_phy_powerdown_workaround_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // 0x444 combines the three OEM bits used in gxn_oem_bits_config_qoxa: 0x0040 for gigabit
  // disable, 0x0004 for low power and 0x0400 for the restart. Other PHYs and later hub revisions
  // need nothing and report success.
  if (hw->phy.type == gxn_phy_qypc && hw->revision_id <= 2) return hw->phy.ops.write_reg(hw, kOemBits, 0x444);
  return GXN_SUCCESS;
}

// ---- EMI

int32_t __gxn_access_emi_reg_locked(gxn_hw* hw, UINT16 address, UINT16* data, bool read) {
  gxn_trace_entry(__func__);
  const int32_t ret = hw->phy.ops.write_reg_locked(hw, kEmiAddress, address);
  if (ret != GXN_SUCCESS) return ret;
  return read ? hw->phy.ops.read_reg_locked(hw, kEmiData, data) : hw->phy.ops.write_reg_locked(hw, kEmiData, *data);
}

int32_t gxn_read_emi_reg_locked(gxn_hw* hw, UINT16 addr, UINT16* data) {
  gxn_trace_entry(__func__);
  return __gxn_access_emi_reg_locked(hw, addr, data, true);
}

int32_t gxn_write_emi_reg_locked(gxn_hw* hw, UINT16 addr, UINT16 data) {
  gxn_trace_entry(__func__);
  // Passes the address of its own by-value copy, so the caller's variable is not involved.
  return __gxn_access_emi_reg_locked(hw, addr, &data, false);
}

// ---- Software LCD configuration, OEM bits, SMBus address, power-down

int32_t gxn_sw_lcd_config_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const UINT32 type = macType(hw);
  UINT32 enable = kSwConfigBit27;
  if (type == gxn_qoxa) {
    if (hw->phy.type != gxn_phy_qyga_3) return GXN_SUCCESS;
    if (among(hw->device_id, GXN_QOXA_SW_CONFIG_BIT0_DEVICE_IDS)) enable = kSwConfigBit0;
  } else if (type == gxn_qoxb || type == gxn_qoxc) {
    return GXN_SUCCESS;
  }
  int32_t ret = hw->phy.ops.acquire(hw);
  if (ret != GXN_SUCCESS) return ret;
  // Runs once. The single-pass loop lets each early exit break to the release below, with ret
  // still 0 when there was simply nothing to do.
  do {
    if ((gxn_read_reg(hw, GXN_SW_CONFIG) & enable) == 0) break;
    const UINT32 extcnf = gxn_read_reg(hw, GXN_EXTCNF_CTRL);
    // On these two types a set bit 0 means the software copy is not wanted.
    if ((type == gxn_qoxa || type == gxn_qoxd) && (extcnf & kExtcnfLcdWriteDisable)) break;
    const UINT32 entries = (gxn_read_reg(hw, GXN_EXTCNF_SIZE) >> 16) & 0xFF;
    if (entries == 0) break;
    // gxn_qoxd does this only while the OEM write enable bit is clear; from gxn_qoxe on it is
    // unconditional. The SMBus address and the low half of LEDCTL are put into the PHY before the
    // list is applied.
    if ((type == gxn_qoxd && (extcnf & kExtcnfOemWriteEnable) == 0) || type >= gxn_qoxe) {
      ret = gxn_write_smbus_addr(hw);
      if (ret != GXN_SUCCESS) break;
      ret = gxn_write_phy_reg_qygd_locked(hw, kLedConfig, static_cast<UINT16>(gxn_read_reg(hw, GXN_LEDCTL)));
      if (ret != GXN_SUCCESS) break;
    }
    // The pointer counts pairs of words, so it is doubled to get a word address. With EXTCNF_CTRL
    // 0x00400000 the field is 0x040 and the list starts at word 0x80: entry 0 has its data at 0x80
    // and its register number at 0x81, entry 1 starts at 0x82. The largest address, 0x1FFE plus
    // 509, still fits in 16 bits.
    UINT32 address = ((extcnf >> 16) & 0xFFF) * 2;
    UINT16 page = 0;
    for (UINT32 i = 0; i < entries; ++i, address += 2) {
      UINT16 data = 0;
      UINT16 reg = 0;
      ret = hw->nvm.ops.read(hw, static_cast<UINT16>(address), 1, &data);
      if (ret == GXN_SUCCESS) ret = hw->nvm.ops.read(hw, static_cast<UINT16>(address + 1), 1, &reg);
      if (ret != GXN_SUCCESS) break;
      // Entry for register 31 is a page change: its data is remembered for the following entries
      // and not written to the PHY by itself.
      if (reg == 0x1F) {
        page = data;
        continue;
      }
      // The page is combined with the low five register bits, so page 0x0300 and register 0x10
      // address 0x0310. Page values need their low five bits clear, or they would change the
      // register number.
      ret = hw->phy.ops.write_reg_locked(hw, (reg & 0x1Fu) | page, data);
      if (ret != GXN_SUCCESS) break;
    }
  } while (false);
  hw->phy.ops.release(hw);
  return ret;
}

// Carries the gigabit-disable and low-power settings from the MAC's LPLU register over to the PHY.
// d0_state selects which MAC bits count. Types before gxn_qoxd have nothing to do and report
// success.
int32_t gxn_oem_bits_config_qoxa(gxn_hw* hw, bool d0_state) {
  gxn_trace_entry(__func__);
  if (hw->mac.type < gxn_qoxd) return GXN_SUCCESS;
  int32_t ret = hw->phy.ops.acquire(hw);
  if (ret != GXN_SUCCESS) return ret;
  do {
    // On gxn_qoxd this bit set means the software leaves the OEM bits alone.
    if (isType(hw, gxn_qoxd) && (gxn_read_reg(hw, GXN_EXTCNF_CTRL) & kExtcnfOemWriteEnable)) break;
    if ((gxn_read_reg(hw, GXN_SW_CONFIG) & kSwConfigBit27) == 0) break;
    const UINT32 lplu = gxn_read_reg(hw, GXN_LPLU);
    UINT16 oem = 0;
    ret = hw->phy.ops.read_reg_locked(hw, kOemBits, &oem);
    if (ret != GXN_SUCCESS) break;
    // Both bits are cleared first, so a setting dropped in the MAC is dropped in the PHY too.
    oem &= ~(0x0004 | 0x0040);
    // Outside D0 the masks are wider. LPLU 0x08 changes nothing in D0 but sets the gigabit-disable
    // bit otherwise; likewise 0x04 sets low power only outside D0.
    const UINT32 gbeDisable = d0_state ? 0x40u : 0x48u;
    const UINT32 lowPower = d0_state ? 0x02u : 0x06u;
    if (lplu & gbeDisable) oem |= 0x0040;
    if (lplu & lowPower) oem |= 0x0004;
    // The restart bit makes the new settings take effect. It is left out when resets are blocked,
    // and on gxn_qoxd outside D0.
    if ((d0_state || !isType(hw, gxn_qoxd)) && !gxn_qoxa_reset_blocked(hw)) oem |= 0x0400;
    ret = hw->phy.ops.write_reg_locked(hw, kOemBits, oem);
  } while (false);
  hw->phy.ops.release(hw);
  return ret;
}

// Expects the semaphore to be held, since it uses the locked accessors. gxn_sw_lcd_config_qoxa
// calls it that way.
int32_t gxn_write_smbus_addr(gxn_hw* hw) {
  const UINT32 strap = gxn_read_reg(hw, GXN_STRAP);
  UINT16 value = 0;
  int32_t ret = gxn_read_phy_reg_qygd_locked(hw, kSmbusAddress, &value);
  if (ret != GXN_SUCCESS) return ret;
  // Moves strap bits 17-23 into the 7-bit address field and sets bits 7 and 9. A strap of
  // 0x00980000 gives address 0x4C, so the low bits of the register become 0x2CC.
  value = static_cast<UINT16>((value & ~0x7F) | ((strap >> 17) & 0x7F) | 0x0080 | 0x0200);
  if (hw->phy.type == gxn_phy_qypa) {
    const UINT32 frequency = (strap >> 12) & 0x3;
    if (frequency != 0) {
      // The strap's 1 to 3 is turned into 0 to 2 and split over two separate bits: 3 gives f = 2,
      // which clears 0x0100 and sets 0x1000. A strap of 0 is logged, and the address is still
      // written with those bits as read.
      const UINT32 f = frequency - 1;
      value = static_cast<UINT16>(setOrClear(value, 0x0100, f & 1));
      value = static_cast<UINT16>(setOrClear(value, 0x1000, f & 2));
    } else {
      GXN_QOXA_LOG("%s: Unsupported SMB frequency in PHY\n", __func__);
    }
  }
  return gxn_write_phy_reg_qygd_locked(hw, kSmbusAddress, value);
}

void gxn_power_down_phy_copper_qoxa(gxn_hw* hw) {
  // The PHY stays powered if management firmware is using it or resets are blocked. A missing
  // check_mng_mode slot counts as no management.
  const bool manageability = hw->mac.ops.check_mng_mode != nullptr && hw->mac.ops.check_mng_mode(hw);
  if (!manageability && !gxn_qoxa_reset_blocked(hw)) gxn_power_down_phy_copper(hw);
}

// ---- Filler and parameters

void gxn_init_function_pointers_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  hw->mac.ops.init_params = gxn_init_mac_params_qoxa;
  hw->nvm.ops.init_params = gxn_init_nvm_params_qoxa;
  const UINT32 type = macType(hw);
  if (type >= gxn_qoxa && type <= gxn_qoxc) hw->phy.ops.init_params = gxn_init_phy_params_qoxa;
  if (type >= gxn_qoxd && type <= gxn_qoxf) hw->phy.ops.init_params = gxn_init_phy_params_qoxd;
}

int32_t gxn_init_mac_params_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_mac_info& mac = hw->mac;
  gxn_mac_operations& ops = mac.ops;
  const UINT32 type = macType(hw);
  hw->phy.media_type = gxn_media_type_copper;
  mac.mta_reg_count = 32;
  // Starting value for the receive address count: 6 on gxn_qoxa and 7 otherwise. The branches
  // below replace it with 5 on gxn_qoxe and 12 on gxn_qoxf.
  mac.rar_entry_count = type == gxn_qoxa ? 6 : 7;
  mac.asf_firmware_present = true;
  mac.has_fwsm = true;
  mac.arc_subsystem_valid = false;
  mac.adaptive_ifs = true;
  ops.get_bus_info = gxn_get_bus_info_qoxa;
  ops.set_lan_id = gxn_set_lan_id_single_port;
  ops.reset_hw = gxn_reset_hw_qoxa;
  ops.init_hw = gxn_init_hw_qoxa;
  ops.setup_link = gxn_setup_link_qoxa;
  ops.setup_physical_interface = gxn_setup_copper_link_qoxa;
  ops.check_for_link = gxn_check_for_copper_link_qoxa;
  ops.get_link_up_info = gxn_get_link_up_info_qoxa;
  ops.update_mc_addr_list = gxn_update_mc_addr_list_generic;
  ops.clear_hw_cntrs = gxn_clear_hw_cntrs_qoxa;
  // The slots above are shared defaults, so the type-specific assignments have to come after them.
  // Moving them up would let the defaults overwrite them.
  if (type <= gxn_qoxc) {
    ops.check_mng_mode = gxn_check_mng_mode_qoxa;
    ops.id_led_init = gxn_id_led_init_generic;
    ops.blink_led = gxn_blink_led_generic;
    ops.setup_led = gxn_setup_led_generic;
    ops.cleanup_led = gxn_cleanup_led_qoxa;
    ops.led_on = gxn_led_on_qoxa;
    ops.led_off = gxn_led_off_qoxa;
  } else {
    if (type == gxn_qoxe) {
      mac.rar_entry_count = 5;
      ops.rar_set = gxn_rar_set_qoxe;
    }
    if (type >= gxn_qoxe) ops.update_mc_addr_list = gxn_update_mc_addr_list_qoxe;
    UINT16 revision = 0;
    // Offset 0x08 of PCI configuration space holds the revision; its low four bits are kept. The
    // gxn_qoxd PHY workarounds test this value, so these parameters must be set before the PHY
    // work starts.
    gxn_read_pci_cfg(hw, 0x08, &revision);
    hw->revision_id = static_cast<UINT8>(revision & 0xF);
    ops.check_mng_mode = gxn_check_mng_mode_qoxd;
    ops.id_led_init = gxn_id_led_init_qoxd;
    ops.setup_led = gxn_setup_led_qoxd;
    ops.cleanup_led = gxn_cleanup_led_qoxd;
    ops.led_on = gxn_led_on_qoxd;
    ops.led_off = gxn_led_off_qoxd;
  }
  if (type == gxn_qoxf) {
    mac.rar_entry_count = 12;
    ops.rar_set = gxn_rar_set_qoxf;
    ops.setup_physical_interface = gxn_setup_copper_link_qoxf;
    ops.set_obff_timer = gxn_set_obff_timer_qoxf;
  }
  if (type == gxn_qoxa) gxn_set_qygh_lock_loss_workaround_qoxa(hw, true);
  if (among(hw->device_id, GXN_QOXA_FPGA_DEVICE_IDS)) mac.is_fpga = true;
  return GXN_SUCCESS;
}

namespace {

// The PHY slots and values both generations' parameters set.
void commonPhyParams(gxn_hw* hw) {
  gxn_phy_info& phy = hw->phy;
  gxn_phy_operations& ops = phy.ops;
  // These assignments are the same for both generations. Acquire and release must stay a matched
  // pair, because the mutex taken by one is unlocked by the other.
  phy.addr = 1;
  phy.reset_delay_us = 100;
  ops.acquire = gxn_acquire_swflag_qoxa;
  ops.release = gxn_release_swflag_qoxa;
  ops.check_reset_block = gxn_check_reset_block_qoxa;
  ops.get_cfg_done = gxn_get_cfg_done_qoxa;
  ops.reset = gxn_phy_hw_reset_qoxa;
  ops.power_up = gxn_power_up_phy_copper;
  ops.power_down = gxn_power_down_phy_copper_qoxa;
}

}  // namespace

// Identifies the PHY in two steps. Its address is found with one accessor pair and, if that fails,
// with the other; then its ID selects the type and the remaining slots. The shared slots go in
// first, as the probing may depend on them.
int32_t gxn_init_phy_params_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_phy_info& phy = hw->phy;
  gxn_phy_operations& ops = phy.ops;
  commonPhyParams(hw);
  ops.get_cable_length = gxn_get_cable_length_qyga_2;
  ops.read_reg = gxn_read_phy_reg_qyga;
  ops.write_reg = gxn_write_phy_reg_qyga;
  ops.set_d0_lplu_state = gxn_set_d0_lplu_state_qoxa;
  ops.set_d3_lplu_state = gxn_set_d3_lplu_state_qoxa;
  int32_t ret = gxn_determine_phy_address(hw);
  if (ret != GXN_SUCCESS) {
    ops.read_reg = gxn_read_phy_reg_qygc;
    ops.write_reg = gxn_write_phy_reg_qygc;
    ret = gxn_determine_phy_address(hw);
    if (ret != GXN_SUCCESS) {
      GXN_QOXA_LOG("%s: Cannot determine PHY addr. Erroring out\n", __func__);
      return ret;
    }
  }
  phy.id = 0;
  // The ID may not be readable at once, so it is polled about once per millisecond, up to 100
  // times. If it stays unknown, the chain below ends in GXN_ERR_PHY.
  for (int i = 0; i < 100 && gxn_get_phy_type_from_id(phy.id) == gxn_phy_unknown; ++i) {
    gxn_msec_delay(1);
    ret = gxn_get_phy_id(hw);
    if (ret != GXN_SUCCESS) return ret;
  }
  if (among(phy.id, GXN_PHY_IDS_QYGB)) {
    phy.type = gxn_phy_qygb;
    phy.autoneg_mask = 0x0F;
    ops.get_info = gxn_get_phy_info_qygb;
    ops.check_polarity = gxn_check_polarity_qygb;
    ops.force_speed_duplex = gxn_phy_force_speed_duplex_qygb;
  } else if (phy.id == kQygcPhyId) {
    phy.type = gxn_phy_qygc;
    phy.autoneg_mask = 0x2F;
    ops.read_reg = gxn_read_phy_reg_qygc;
    ops.write_reg = gxn_write_phy_reg_qygc;
    ops.commit = gxn_phy_sw_reset_generic;
    ops.get_info = gxn_get_phy_info_m88;
    ops.check_polarity = gxn_check_polarity_m88;
    ops.force_speed_duplex = gxn_phy_force_speed_duplex_m88;
  } else if (among(phy.id, GXN_PHY_IDS_QYGA_3)) {
    phy.type = gxn_phy_qyga_3;
    phy.autoneg_mask = 0x2F;
    // gxn_sw_lcd_config_qoxa uses the locked writer on gxn_qoxa with this PHY, so it has to be in
    // place before a reset runs that routine.
    ops.read_reg_locked = gxn_read_phy_reg_qyga_locked;
    ops.write_reg_locked = gxn_write_phy_reg_qyga_locked;
    ops.get_info = gxn_get_phy_info_qyga;
    ops.check_polarity = gxn_check_polarity_qyga;
    ops.force_speed_duplex = gxn_phy_force_speed_duplex_qyga;
  } else {
    return GXN_ERR_PHY;
  }
  return GXN_SUCCESS;
}

// The register accessors are installed before the workarounds because those already read and write
// the PHY. The ID starts at 0 so that the reachability probe adopts what it finds instead of
// comparing with an old value.
int32_t gxn_init_phy_params_qoxd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_phy_info& phy = hw->phy;
  gxn_phy_operations& ops = phy.ops;
  commonPhyParams(hw);
  ops.set_page = gxn_set_page_qyga;
  ops.read_reg = gxn_read_phy_reg_qygd;
  ops.read_reg_locked = gxn_read_phy_reg_qygd_locked;
  ops.read_reg_page = gxn_read_phy_reg_page_qygd;
  ops.write_reg = gxn_write_phy_reg_qygd;
  ops.write_reg_locked = gxn_write_phy_reg_qygd_locked;
  ops.write_reg_page = gxn_write_phy_reg_page_qygd;
  ops.set_d0_lplu_state = gxn_set_lplu_state_qoxd;
  ops.set_d3_lplu_state = gxn_set_lplu_state_qoxd;
  phy.autoneg_mask = 0x2F;
  phy.id = 0;
  int32_t ret = gxn_init_phy_workarounds_qoxd(hw);
  if (ret != GXN_SUCCESS) return ret;
  // Still 0 when the probe was not run or did not set it. gxn_qoxd first tries a normal read; the
  // other types go straight to slow MDIO mode.
  if (phy.id == 0) {
    bool known = false;
    if (isType(hw, gxn_qoxd)) {
      ret = gxn_get_phy_id(hw);
      if (ret != GXN_SUCCESS) return ret;
      // 0xFFFFFFF0 is an all-ones answer with the four revision bits masked off, in other words no
      // PHY.
      known = phy.id != 0 && phy.id != 0xFFFFFFF0;
    }
    if (!known) {
      ret = gxn_set_mdio_slow_mode_qygd(hw);
      if (ret != GXN_SUCCESS) return ret;
      ret = gxn_get_phy_id(hw);
      if (ret != GXN_SUCCESS) return ret;
    }
  }
  phy.type = gxn_get_phy_type_from_id(phy.id);
  if (phy.type == gxn_phy_qypd) {
    ops.check_polarity = gxn_check_polarity_m88;
    ops.force_speed_duplex = gxn_phy_force_speed_duplex_m88;
    ops.get_cable_length = gxn_get_cable_length_m88;
    ops.get_info = gxn_get_phy_info_m88;
  } else if (phy.type == gxn_phy_qypc || phy.type == gxn_phy_qype || phy.type == gxn_phy_qypa) {
    ops.check_polarity = gxn_check_polarity_qypc;
    ops.force_speed_duplex = gxn_phy_force_speed_duplex_qypc;
    ops.get_cable_length = gxn_get_cable_length_qypc;
    ops.get_info = gxn_get_phy_info_qypc;
    ops.commit = gxn_phy_sw_reset_generic;
  } else {
    return GXN_ERR_PHY;
  }
  return GXN_SUCCESS;
}

// ---- Reset and initialisation

int32_t gxn_reset_hw_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const UINT32 type = macType(hw);
  // A time-out is logged and the reset goes ahead, as it is the way to recover a stuck device.
  if (gxn_disable_pcie_master_generic(hw) != GXN_SUCCESS)
    GXN_QOXA_LOG("%s: PCI-E Master disable polling has failed.\n", __func__);
  GXN_QOXA_LOG("%s: Masking off all interrupts\n", __func__);
  gxn_write_reg(hw, GXN_IMC, 0xFFFFFFFF);
  gxn_write_reg(hw, GXN_RCTL, 0);
  gxn_write_reg(hw, GXN_TCTL, 0x8);
  // Flushes the stop commands and gives transfers under way 10 ms to finish before the reset.
  gxn_write_flush(hw);
  gxn_msec_delay(10);
  if (type == gxn_qoxa) {
    gxn_write_reg(hw, 0x01000, 8);
    gxn_write_reg(hw, 0x01008, 16);
  }
  if (type == gxn_qoxd) {
    UINT16 word = 0;
    const int32_t ret = gxn_read_nvm(hw, 0x1B, 1, &word);
    if (ret != GXN_SUCCESS) return ret;
    // Kept in driver state so that later K1 decisions can use the NVM setting without another
    // read. A failed read ends the routine before anything is reset.
    hw->dev_spec.qoxa.nvm_k1_enabled = (word & 0x1) != 0;
  }
  UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  const bool resetPhy = !gxn_qoxa_reset_blocked(hw);
  if (resetPhy) {
    ctrl |= kCtrlPhyReset;
    if (type == gxn_qoxe && !firmwareValid(hw)) gxn_gate_hw_phy_config_qoxa(hw, true);
  }
  // The reset goes ahead even without the flag. The result is remembered because a failed acquire
  // has already unlocked the mutex, and it must not be unlocked a second time.
  const bool flag = gxn_acquire_swflag_qoxa(hw) == GXN_SUCCESS;
  GXN_QOXA_LOG("%s: Issuing a global reset to qoxa\n", __func__);
  gxn_write_reg(hw, GXN_CTRL, ctrl | kCtrlDeviceReset);
  gxn_msec_delay(20);
  if (type == gxn_qoxe) {
    const UINT32 features = gxn_read_reg(hw, GXN_LANPHYPC_FEATURES);
    gxn_write_reg(hw, GXN_LANPHYPC_FEATURES, (features & ~(0x3u << 26)) | (0x2u << 26));
  }
  // The device reset cleared the flag in hardware; only the host lock is left.
  if (flag) gxn_mutex_unlock(&hw->dev_spec.qoxa.swflag_mutex);
  if (resetPhy) {
    // Waits for the PHY's configuration to finish before gxn_post_phy_reset_qoxa writes to it.
    int32_t ret = hw->phy.ops.get_cfg_done != nullptr ? hw->phy.ops.get_cfg_done(hw) : GXN_SUCCESS;
    if (ret != GXN_SUCCESS) return ret;
    ret = gxn_post_phy_reset_qoxa(hw);
    if (ret != GXN_SUCCESS) return ret;
  }
  if (type == gxn_qoxd) gxn_write_reg(hw, GXN_RA_CRC, 0x65656565);
  gxn_write_reg(hw, GXN_IMC, 0xFFFFFFFF);
  // The value is dropped: the read itself clears causes that were left pending.
  gxn_read_reg(hw, GXN_ICR);
  if (!hw->mac.is_fpga) gxn_write_reg(hw, 0x03004, gxn_read_reg(hw, 0x03004) | (1u << 16) | (1u << 18));
  return GXN_SUCCESS;
}

// Mostly read-modify-write, so that bits not named here keep their hardware defaults.
// gxn_init_hw_qoxa skips the whole routine when disable_hw_init_bits is set.
void gxn_initialize_hw_bits_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const UINT32 type = macType(hw);
  const bool qoxa = type == gxn_qoxa;
  gxn_write_reg(hw, GXN_CTRL_EXT,
                gxn_read_reg(hw, GXN_CTRL_EXT) | (1u << 22) | (type >= gxn_qoxd ? 1u << 20 : 0));
  for (UINT32 reg : {0x03828u, 0x03928u}) gxn_write_reg(hw, reg, gxn_read_reg(hw, reg) | (1u << 22));
  gxn_write_reg(hw, 0x03840, gxn_read_reg(hw, 0x03840) | (qoxa ? 0x3D800000u : 0x0D800000u));
  UINT32 value = gxn_read_reg(hw, 0x03940);
  // Bit 28 is made the inverse of TCTL bit 28, so it must be worked out again if that one changes.
  value = setOrClear(value, 1u << 28, (gxn_read_reg(hw, GXN_TCTL) & (1u << 28)) == 0);
  gxn_write_reg(hw, 0x03940, value | 0x45000000);
  if (qoxa) gxn_write_reg(hw, GXN_STATUS, gxn_read_reg(hw, GXN_STATUS) & ~(1u << 31));
  gxn_write_reg(hw, 0x05008, gxn_read_reg(hw, 0x05008) | (qoxa ? 0x000300C0u : 0xC0u));
  if (type == gxn_qoxf) {
    gxn_write_reg(hw, 0x0100C, gxn_read_reg(hw, 0x0100C) | (1u << 16));
    gxn_write_reg(hw, GXN_CTRL, gxn_read_reg(hw, GXN_CTRL) | (1u << 19));
  }
}

// Brings the MAC up after a reset: register bits, receive addresses and multicast table first,
// then the link, and last the settings and counters that follow it. A failed LED setup is logged
// and does not stop the rest.
int32_t gxn_init_hw_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_mac_info& mac = hw->mac;
  if (!mac.disable_hw_init_bits) gxn_initialize_hw_bits_qoxa(hw);
  if (!mac.is_fpga && mac.ops.id_led_init != nullptr && mac.ops.id_led_init(hw) != GXN_SUCCESS)
    GXN_QOXA_LOG("%s: Error initializing identification LED\n", __func__);
  gxn_init_rx_addrs_generic(hw, mac.rar_entry_count);
  GXN_QOXA_LOG("%s: Zeroing the MTA\n", __func__);
  for (UINT32 i = 0; i < mac.mta_reg_count; ++i) gxn_write_reg_array(hw, GXN_MTA, i, 0);
  // For this PHY bit 4 is cleared and the PHY is reset again before link setup.
  // gxn_phy_hw_reset_qoxa also reapplies the post-reset work.
  if (hw->phy.type == gxn_phy_qypd) {
    gxn_qoxa_modify_phy(hw, hw->phy.ops.read_reg, hw->phy.ops.write_reg, kPortGeneralConfig, 0x0010, 0);
    const int32_t ret = gxn_phy_hw_reset_qoxa(hw);
    if (ret != GXN_SUCCESS) return ret;
  }
  // The result is held back and returned at the end, so a link failure does not leave the
  // remaining registers unprogrammed.
  const int32_t result = mac.ops.setup_link(hw);
  // Replaces bits 0-5, 16-21 and 24 and keeps the others: the low field becomes 31, the one at bit
  // 16 becomes 1, and bit 24 is set.
  for (UINT32 reg : {0x03828u, 0x03928u}) gxn_write_reg(hw, reg, (gxn_read_reg(hw, reg) & 0xFEC0FFC0) | 0x0101001F);
  gxn_set_pcie_no_snoop_generic(hw, mac.type == gxn_qoxa ? 0x3F : 0xFFFFFFC0);
  gxn_write_reg(hw, GXN_CTRL_EXT, gxn_read_reg(hw, GXN_CTRL_EXT) | (1u << 17));
  // Last, so that events counted during link setup do not show up in the statistics.
  gxn_clear_hw_cntrs_qoxa(hw);
  return result;
}

// ---- Link

int32_t gxn_setup_link_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // If resets are blocked, the link is left as it stands and this counts as success.
  if (gxn_qoxa_reset_blocked(hw)) return GXN_SUCCESS;
  gxn_fc_info& fc = hw->fc;
  // The requested mode is kept apart from the current one, so a later result of negotiation does
  // not overwrite what was asked for.
  if (fc.requested_mode == gxn_fc_default) fc.requested_mode = gxn_fc_full;
  fc.current_mode = fc.requested_mode;
  GXN_QOXA_LOG("%s: After fix-ups FlowControl is now = %x\n", __func__, static_cast<unsigned>(fc.current_mode));
  int32_t ret = hw->mac.ops.setup_physical_interface(hw);
  if (ret != GXN_SUCCESS) return ret;
  gxn_write_reg(hw, GXN_FCTTV, fc.pause_time);
  // These PHYs hold their own copy of the pause time, so it goes into the PHY as well as into
  // FCTTV above. The refresh time goes into a MAC register.
  if (qypPhy(hw)) {
    gxn_write_reg(hw, 0x05F40, fc.refresh_time);
    ret = hw->phy.ops.write_reg(hw, gxn_phy_reg(769, 27), fc.pause_time);
    if (ret != GXN_SUCCESS) return ret;
  }
  return gxn_set_fc_watermarks_generic(hw);
}

namespace {

void copperLinkControl(gxn_hw* hw) {
  const UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  gxn_write_reg(hw, GXN_CTRL, (ctrl | (1u << 6)) & ~((1u << 11) | (1u << 12)));
}

}  // namespace

int32_t gxn_setup_copper_link_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  copperLinkControl(hw);
  // Registers 4 and 9 of the interconnect are set before the PHY-specific setup and before the
  // link is started. Register 9 is read first so that the bits above the low six survive.
  int32_t ret = gxn_write_qygh_reg_generic(hw, 4, 0xFFFF);
  if (ret != GXN_SUCCESS) return ret;
  UINT16 value = 0;
  ret = gxn_read_qygh_reg_generic(hw, 9, &value);
  if (ret != GXN_SUCCESS) return ret;
  ret = gxn_write_qygh_reg_generic(hw, 9, value | 0x3F);
  if (ret != GXN_SUCCESS) return ret;
  switch (hw->phy.type) {
    case gxn_phy_qyga_3:
      ret = gxn_copper_link_setup_qyga(hw);
      break;
    case gxn_phy_qygb:
      ret = qygbMdixSetup(hw);
      break;
    case gxn_phy_qygc:
    case gxn_phy_qypd:
      ret = gxn_copper_link_setup_m88(hw);
      break;
    case gxn_phy_qypc:
    case gxn_phy_qype:
      ret = gxn_copper_link_setup_qypc(hw);
      break;
    // PHY types without a case need no special step and go on to the generic setup.
    default:
      break;
  }
  if (ret != GXN_SUCCESS) return ret;
  return gxn_setup_copper_link_generic(hw);
}

int32_t gxn_setup_copper_link_qoxf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  copperLinkControl(hw);
  // Always takes the gxn_phy_qypc setup, without the type switch and without the interconnect
  // writes used for the other types.
  const int32_t ret = gxn_copper_link_setup_qypc(hw);
  if (ret != GXN_SUCCESS) return ret;
  return gxn_setup_copper_link_generic(hw);
}

int32_t gxn_check_for_copper_link_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_mac_info& mac = hw->mac;
  // get_link_status means a link change is still to be handled. It is cleared once the link is
  // found up, so later calls return here without touching the PHY.
  if (!mac.get_link_status) return GXN_SUCCESS;
  const UINT32 type = macType(hw);
  bool link = false;
  int32_t ret = gxn_phy_has_link_generic(hw, 1, 0, &link);
  if (ret != GXN_SUCCESS) return ret;
  if (type == gxn_qoxd) {
    // Called for link down as well as up, because the K1 setting depends on the state.
    ret = gxn_k1_gig_workaround_qygd(hw, link);
    if (ret != GXN_SUCCESS) return ret;
  }
  // STATUS bit 0 clear means half duplex, and bits 6-7 must be clear as well. The low ten bits of
  // 0x00410 are then replaced by 0xFF, so 0x00602008 becomes 0x006020FF.
  if (type == gxn_qoxe && link && (gxn_read_reg(hw, GXN_STATUS) & 0xC1) == 0) {
    gxn_write_reg(hw, 0x00410, (gxn_read_reg(hw, 0x00410) & ~0x3FFu) | 0xFF);
    ret = hw->phy.ops.acquire(hw);
    if (ret != GXN_SUCCESS) return ret;
    ret = writeEmi(hw, 0x3412, 0);
    hw->phy.ops.release(hw);
    if (ret != GXN_SUCCESS) return ret;
  }
  if (among(hw->device_id, GXN_QOXF_K1_CLOCK_DEVICE_IDS)) {
    ret = gxn_k1_workaround_qoxf_lp(hw, link);
    if (ret != GXN_SUCCESS) return ret;
  }
  if (type == gxn_qoxf) {
    ret = gxn_platform_pm_qoxf(hw, link);
    if (ret != GXN_SUCCESS) return ret;
  }
  // Forgets what the previous link partner announced. It happens before the early return, so the
  // old value is gone when the link is down too.
  hw->dev_spec.qoxa.eee_lp_ability = 0;
  if (!link) return GXN_SUCCESS;
  mac.get_link_status = false;
  if (type == gxn_qoxe) {
    ret = gxn_k1_workaround_qyge(hw);
    if (ret != GXN_SUCCESS) return ret;
  }
  if (type == gxn_qoxd || type == gxn_qoxe) {
    if (hw->phy.type == gxn_phy_qypd) {
      ret = gxn_link_stall_workaround_qygd(hw);
      if (ret != GXN_SUCCESS) return ret;
    }
    // Bits 12-14 are cleared, and bit 12 is set again for half duplex. From 0xA204 this gives
    // 0x9204 for half duplex and 0x8204 for full.
    const UINT16 halfDuplex = (gxn_read_reg(hw, GXN_STATUS) & 0x1) == 0 ? 0x1000 : 0;
    gxn_qoxa_modify_phy(hw, hw->phy.ops.read_reg, hw->phy.ops.write_reg, kPhyPage770Reg16, 0x7000, halfDuplex);
  }
  gxn_check_downshift_generic(hw);
  ret = gxn_set_eee_qoxd(hw);
  if (ret != GXN_SUCCESS) return ret;
  // With autonegotiation off there is no negotiated result to apply, so the collision distance and
  // flow control steps are skipped and GXN_ERR_CONFIG is returned after the work above is done.
  if (!mac.autoneg) return GXN_ERR_CONFIG;
  mac.ops.config_collision_dist(hw);
  ret = gxn_config_fc_after_link_up_generic(hw);
  if (ret != GXN_SUCCESS) GXN_QOXA_LOG("%s: Error configuring flow control\n", __func__);
  return ret;
}

int32_t gxn_get_bus_info_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const int32_t ret = gxn_get_bus_info_pcie_generic(hw);
  // Replaces an unknown width by x1, whatever the generic routine returned, so later code has a
  // usable value.
  if (hw->bus.width == gxn_bus_width_unknown) hw->bus.width = gxn_bus_width_pcie_x1;
  return ret;
}

int32_t gxn_get_link_up_info_qoxa(gxn_hw* hw, UINT16* speed, UINT16* duplex) {
  gxn_trace_entry(__func__);
  const int32_t ret = gxn_get_speed_and_duplex_copper_generic(hw, speed, duplex);
  if (ret != GXN_SUCCESS) return ret;
  // The lock-loss check applies to this one MAC and PHY pair at 1000 Mb/s. Speed and duplex are
  // already stored by then, but the caller can still get an error from the check.
  if (isType(hw, gxn_qoxa) && hw->phy.type == gxn_phy_qyga_3 && *speed == 1000)
    return gxn_qygh_lock_loss_workaround_qoxa(hw);
  return GXN_SUCCESS;
}

int32_t gxn_qygh_lock_loss_workaround_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!hw->dev_spec.qoxa.qygh_lock_loss_workaround_enabled) return GXN_SUCCESS;
  bool link = false;
  int32_t ret = gxn_phy_has_link_generic(hw, 1, 0, &link);
  // No link, or a failed link query, means there is nothing to check and counts as success.
  if (ret != GXN_SUCCESS || !link) return GXN_SUCCESS;
  for (int round = 0; round < 10; ++round) {
    UINT16 value = 0;
    // Read twice on purpose: the first value is discarded and the second decides. Merging the two
    // reads would change what is tested.
    ret = hw->phy.ops.read_reg(hw, kPhyPage770Reg19, &value);
    if (ret != GXN_SUCCESS) return ret;
    ret = hw->phy.ops.read_reg(hw, kPhyPage770Reg19, &value);
    if (ret != GXN_SUCCESS) return ret;
    if ((value & 0x0002) == 0) return GXN_SUCCESS;
    // Resets the PHY and looks again, up to ten times. The loop ends as soon as bit 1 reads clear.
    hw->phy.ops.reset(hw);
    gxn_msec_delay(5);
  }
  // Ten resets did not help, so gigabit is given up: bits 3 and 6 together are the 0x48 mask that
  // gxn_oem_bits_config_qoxa reads as gigabit disable.
  gxn_write_reg(hw, GXN_LPLU, gxn_read_reg(hw, GXN_LPLU) | (1u << 3) | (1u << 6));
  gxn_gig_downshift_workaround_qoxa(hw);
  return GXN_ERR_PHY;
}

// ---- LEDs

int32_t gxn_id_led_init_qoxd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_mac_info& mac = hw->mac;
  UINT16 data = 0;
  const int32_t ret = hw->nvm.ops.valid_led_default(hw, &data);
  if (ret != GXN_SUCCESS) return ret;
  mac.ledctl_default = mac.ledctl_mode1 = mac.ledctl_mode2 = gxn_read_reg(hw, GXN_LEDCTL);
  for (UINT32 i = 0; i < 4; ++i) {
    const UINT32 code = (data >> (4 * i)) & 0xF;
    const UINT32 shift = 5 * i;
    // Code 5 puts 0x2 in both images; code 6 puts 0x2 in mode 1 and 0xA in mode 2. With data
    // 0x0050 the second LED has code 5, so 0x2 lands at bit 5 and reads 0x40. Codes outside 2-9
    // leave the field at its default.
    if (code == 4 || code == 5 || code == 6) mac.ledctl_mode1 = setLedField(mac.ledctl_mode1, shift, 0x2);
    if (code == 7 || code == 8 || code == 9) mac.ledctl_mode1 = setLedField(mac.ledctl_mode1, shift, 0xA);
    if (code == 2 || code == 5 || code == 8) mac.ledctl_mode2 = setLedField(mac.ledctl_mode2, shift, 0x2);
    if (code == 3 || code == 6 || code == 9) mac.ledctl_mode2 = setLedField(mac.ledctl_mode2, shift, 0xA);
  }
  return GXN_SUCCESS;
}

int32_t gxn_setup_led_qoxd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The LEDs are driven from the PHY here, and its register takes the low 16 bits of the image.
  // The value goes out without the polarity correction that the on and off calls apply.
  return hw->phy.ops.write_reg(hw, kLedConfig, static_cast<UINT16>(hw->mac.ledctl_mode1));
}

int32_t gxn_cleanup_led_qoxd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return hw->phy.ops.write_reg(hw, kLedConfig, static_cast<UINT16>(hw->mac.ledctl_default));
}

int32_t gxn_led_on_qoxd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // ledValue reads the device status on each call, so the polarity follows the current state and
  // the stored images stay unchanged.
  return hw->phy.ops.write_reg(hw, kLedConfig, ledValue(hw, hw->mac.ledctl_mode2));
}

int32_t gxn_led_off_qoxd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return hw->phy.ops.write_reg(hw, kLedConfig, ledValue(hw, hw->mac.ledctl_mode1));
}

namespace {

// The hub generations' LEDs: PHY register 27 behind a Qygb PHY, else LEDCTL.
int32_t hubLed(gxn_hw* hw, UINT16 qygbValue, UINT32 ledctl) {
  // Just one of the two places is written: with this PHY LEDCTL is left alone and the ledctl
  // argument is ignored.
  if (hw->phy.type == gxn_phy_qygb) return hw->phy.ops.write_reg(hw, 27, qygbValue);
  gxn_write_reg(hw, GXN_LEDCTL, ledctl);
  return GXN_SUCCESS;
}

}  // namespace

int32_t gxn_cleanup_led_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return hubLed(hw, 0, hw->mac.ledctl_default);
}

int32_t gxn_led_on_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The PHY values for on and off, 0x27 and 0x26, differ in bit 0 alone.
  return hubLed(hw, 0x27, hw->mac.ledctl_mode2);
}

int32_t gxn_led_off_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return hubLed(hw, 0x26, hw->mac.ledctl_mode1);
}

// The generic routine updates the MAC's table and the mta_shadow copy, which is then mirrored into
// the PHY's wake-up registers. If the semaphore cannot be had, the MAC side is already updated and
// the PHY keeps its old table.
void gxn_update_mc_addr_list_qoxe(gxn_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count) {
  gxn_trace_entry(__func__);
  gxn_update_mc_addr_list_generic(hw, mc_addr_list, mc_addr_count);
  if (hw->phy.ops.acquire(hw) != GXN_SUCCESS) return;
  UINT16 saved = 0;
  // Wake-up register access must be switched on first; what was there before goes into saved and
  // is handed back by the disable call. If enabling fails, only the copy is skipped, and the
  // semaphore is still released.
  if (gxn_enable_phy_wakeup_reg_access_qygc(hw, &saved) == GXN_SUCCESS) {
    for (UINT32 i = 0; i < hw->mac.mta_reg_count; ++i) {
      // A 32-bit entry takes two 16-bit registers, low half first: entry 3 goes to registers 134
      // and 135 of page 800, and with 32 entries the last pair is 190 and 191.
      const UINT32 entry = hw->mac.mta_shadow[i];
      hw->phy.ops.write_reg_page(hw, gxn_phy_reg(800, 128 + 2 * i), static_cast<UINT16>(entry));
      hw->phy.ops.write_reg_page(hw, gxn_phy_reg(800, 129 + 2 * i), static_cast<UINT16>(entry >> 16));
    }
    gxn_disable_phy_wakeup_reg_access_qygc(hw, &saved);
  }
  hw->phy.ops.release(hw);
}
