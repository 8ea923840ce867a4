// The first generation's routines: media and physical layer, link
// capabilities, set-up and check (also through an nl PHY's fiber path),
// the device reset and its first-silicon form, the analog window, module
// bytes through the PHY, receive-address pools and VLANs, packet buffers,
// relaxed ordering, the completion time-out, flow control and the LAN id.
#include "oxl/adapters/module3/zorbe/zorbe_api.h"
#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/adapters/module3/zorbe/zorbe_device_ids.h"
#include "oxl/adapters/module3/zorbe/zorbe_generations.h"
#include "oxl/adapters/module3/zorbe/zorbe_osdep.h"
#include "oxl/adapters/module3/zorbe/zorbe_phy.h"

namespace {

constexpr UINT32 kCtrlDeviceReset = 1u << 26;
constexpr UINT32 kLinksUp = 1u << 30;
constexpr UINT32 kLinks10G = 1u << 29;
constexpr UINT32 kLinksAnComplete = 1u << 31;
// The register number goes in bits 15:8 of an analog window, so this bit just above it marks the
// access as a read; without it the low byte is taken as a value to write.
constexpr UINT32 kAnalogRead = 0x10000;
constexpr UINT32 kGheccrClear = (1u << 6) | (1u << 9) | (1u << 18) | (1u << 21);
constexpr UINT32 kGcrTimeoutMask = 0xF000;
constexpr UINT32 kGcrTimeout10ms = 0x1000;
constexpr UINT32 kGcrResend = 1u << 16;
constexpr UINT32 kGcrCapabilityV2 = 1u << 18;
constexpr UINT32 kPcieDeviceControl2 = 0xC8;
constexpr UINT16 kCompletionTimeout16To55ms = 0x5;
// Transmit and receive queues keep their ordering bits in different positions, so relaxedOrdering
// has a loop for each direction.
constexpr UINT32 kTxRelaxedOrder = 1u << 11;
constexpr UINT32 kRxRelaxedOrder = (1u << 13) | (1u << 15);
constexpr UINT32 kRelaxedQueues = 16;
constexpr UINT32 kRahPoolShift = 18;
// The pool number is a four-bit field in bits 21:18 of a receive address's high register, next to
// other bits that must survive a change of pool.
constexpr UINT32 kRahPoolMask = 0xFu << kRahPoolShift;
constexpr UINT32 kFctrlPauseMask = 0xC000;
constexpr UINT32 kFctrlRxPause = 0x8000;
constexpr UINT32 kFctrlDiscardPause = 0x2000;
constexpr UINT32 kRmcs = 0x03D00;
constexpr UINT32 kRmcsPauseMask = 0x18;
constexpr UINT32 kRmcsTxPause = 0x08;
constexpr UINT32 kWaterMarkEnable = 0x80000000;
// The nl PHY's fiber registers (PMA/PMD).
constexpr UINT32 kNlLinkStatus = 0xC79F;
constexpr UINT32 kNlFault = 0xC00C;
constexpr UINT32 kNlModuleRequest = 0xC30A;
constexpr UINT32 kNlModuleAnswer = 0xC30B;
constexpr UINT32 kNlModuleStatus = 0xC30C;
// The low two bits of the status register hold the state of a module read: 3 means keep polling, 1
// means the byte is ready, and other values are treated as a failure.
constexpr UINT16 kNlModuleInProgress = 0x3;
constexpr UINT16 kNlModulePassed = 0x1;
constexpr UINT16 kGssrPhy0 = 0x0002;
constexpr UINT16 kGssrPhy1 = 0x0004;
// This NVM word holds a pointer, not data; the control word lies five words past the address it
// gives.
constexpr UINT16 kNvmPcieGeneralPointer = 6;
constexpr UINT16 kNvmPcieControlAt = 5;

// The water-mark registers of neighbouring classes are 8 bytes apart, so class 3 has its low mark
// at 0x03238 and its high mark at 0x03278.
constexpr UINT32 fcrtl(UINT32 i) { return 0x03220 + 8 * i; }
constexpr UINT32 fcrth(UINT32 i) { return 0x03260 + 8 * i; }

bool nlPhy(zorbe_hw* hw) { return hw->phy.type == zorbe_phy_nl; }

// The nl PHY's fiber link: up with 0xC79F bit 0 set (read twice, the first
// read clears the latch) and no fault in 0xC00C.
bool nlLinkUp(zorbe_hw* hw) {
  // The read results are not checked, so status starts at zero and a read that stores nothing
  // counts as link down.
  UINT16 status = 0;
  UINT16 fault = 0;
  zorbe_read_phy_reg(hw, kNlLinkStatus, ZORBE_MDIO_PMA_PMD_DEV_TYPE, &status);
  zorbe_read_phy_reg(hw, kNlLinkStatus, ZORBE_MDIO_PMA_PMD_DEV_TYPE, &status);
  zorbe_read_phy_reg(hw, kNlFault, ZORBE_MDIO_PMA_PMD_DEV_TYPE, &fault);
  return (status & 0x1) != 0 && (fault & 0x1) == 0;
}

// The bit that requests the reset is also the one polled, since the device clears it when the
// reset is done. False means it was still set after the last poll.
bool deviceReset(zorbe_hw* hw) {
  return zorbe_ctrl_reset(hw, kCtrlDeviceReset, kCtrlDeviceReset, "zorbe_reset_hw_qxa");
}

// What both resets do after the device resets: GHECCR, AUTOC kept or
// restored, and the permanent address.
void afterReset(zorbe_hw* hw) {
  zorbe_write_reg(hw, ZORBE_GHECCR, zorbe_read_reg(hw, ZORBE_GHECCR) & ~kGheccrClear);
  const UINT32 autoc = zorbe_read_reg(hw, ZORBE_AUTOC);
  // The first reset records AUTOC as the original setting; later resets put that value back if the
  // register differs. A link set-up that narrowed the advertised speeds therefore does not outlast
  // the next reset.
  if (hw->mac.orig_link_settings_stored) {
    if (autoc != hw->mac.orig_autoc) zorbe_write_reg(hw, ZORBE_AUTOC, hw->mac.orig_autoc);
  } else {
    hw->mac.orig_autoc = autoc;
    hw->mac.orig_link_settings_stored = TRUE;
  }
  zorbe_get_mac_addr(hw, hw->mac.perm_addr);
}

// Tests and clears the flag in one step, so a caller that loops on it makes at most one extra
// reset for each time the flag was set.
bool takeDoubleReset(zorbe_hw* hw) {
  if ((hw->mac.flags & ZORBE_FLAGS_DOUBLE_RESET_REQUIRED) == 0) return false;
  hw->mac.flags &= static_cast<UINT8>(~ZORBE_FLAGS_DOUBLE_RESET_REQUIRED);
  return true;
}

void relaxedOrdering(zorbe_hw* hw, bool on) {
  // The queue counts are capped at 16 even if the MAC reports more; queues above that keep their
  // ordering bits as they are.
  const UINT32 queues = hw->mac.max_tx_queues < kRelaxedQueues ? hw->mac.max_tx_queues : kRelaxedQueues;
  for (UINT32 i = 0; i < queues; ++i) {
    UINT32 tx = zorbe_read_reg(hw, ZORBE_DCA_TXCTRL_QXA(i));
    zorbe_write_reg(hw, ZORBE_DCA_TXCTRL_QXA(i), on ? tx | kTxRelaxedOrder : tx & ~kTxRelaxedOrder);
  }
  const UINT32 rxQueues = hw->mac.max_rx_queues < kRelaxedQueues ? hw->mac.max_rx_queues : kRelaxedQueues;
  for (UINT32 i = 0; i < rxQueues; ++i) {
    UINT32 rx = zorbe_read_reg(hw, ZORBE_DCA_RXCTRL(i));
    zorbe_write_reg(hw, ZORBE_DCA_RXCTRL(i), on ? rx | kRxRelaxedOrder : rx & ~kRxRelaxedOrder);
  }
}

// Valid indexes run from 0 to num_rar_entries - 1. Callers check this before touching RAH, because
// the index goes straight into the register address.
bool rarInRange(zorbe_hw* hw, UINT32 rar, const char* caller) {
  if (rar < hw->mac.num_rar_entries) return true;
  zorbe_dbg("%s: RAR index %d is out of range.\n", caller, rar);
  return false;
}

}  // namespace

zorbe_media_type zorbe_get_media_type_qxa(zorbe_hw* hw) {
  ZORBE_ENTER();
  // The PHY type outranks the device id, so the answer can change once the PHY has been
  // identified.
  if (hw->phy.type == zorbe_phy_tn || hw->phy.type == zorbe_phy_cu_unknown) return zorbe_media_type_copper;
  const UINT16 id = hw->device_id;
  if (ZorbeIdIn(ZORBE_QXA_BACKPLANE_DEVICE_IDS, id)) return zorbe_media_type_backplane;
  if (ZorbeIdIn(ZORBE_QXA_FIBER_DEVICE_IDS, id)) return zorbe_media_type_fiber;
  if (ZorbeIdIn(ZORBE_QXA_COPPER_DEVICE_IDS, id)) return zorbe_media_type_copper;
  if (ZorbeIdIn(ZORBE_QXA_CX4_DEVICE_IDS, id)) return zorbe_media_type_cx4;
  return zorbe_media_type_unknown;
}

UINT32 zorbe_get_supported_physical_layer_qxa(zorbe_hw* hw) {
  ZORBE_ENTER();
  const ZorbeAutoc autoc{zorbe_read_reg(hw, ZORBE_AUTOC)};
  // Identification has to come first, as both the copper branch and the nl check below depend on
  // phy.type.
  if (hw->phy.ops.identify != nullptr) hw->phy.ops.identify(hw);
  UINT32 layer = 0;
  if (hw->phy.type == zorbe_phy_tn || hw->phy.type == zorbe_phy_cu_unknown) {
    layer = zorbe_get_supported_physical_layer_qxc(hw);
  } else {
    switch (autoc.lms()) {
      case 0:
      case 2:
        layer = (autoc.raw & ZorbeAutoc::PMA_1G_KX) ? 0x200 : 0x400;
        break;
      case 1:
        layer = autoc.pma10g() == 2 ? 0x100 : autoc.pma10g() == 1 ? 0x80 : 0;
        break;
      // Both abilities can be advertised at once, so the bits are combined: KX with KX4 gives
      // 0x280.
      case 4:
      case 6:
        if (autoc.raw & ZorbeAutoc::KX_SUPP) layer |= 0x200;
        if (autoc.raw & ZorbeAutoc::KX4_SUPP) layer |= 0x80;
        break;
      default:
        break;
    }
    // With an nl PHY the plugged module decides, and the layer derived from AUTOC is replaced. A
    // module type not listed here gives 0.
    if (nlPhy(hw)) {
      if (hw->phy.ops.identify_sfp != nullptr) hw->phy.ops.identify_sfp(hw);
      switch (hw->phy.sfp_type) {
        case zorbe_sfp_type_da_cu:
          layer = 0x8;
          break;
        case zorbe_sfp_type_sr:
          layer = 0x40;
          break;
        case zorbe_sfp_type_lr:
          layer = 0x10;
          break;
        default:
          layer = 0;
          break;
      }
    }
  }
  // These device ids have a fixed layer, so they are tested last and override whatever AUTOC or
  // the module suggested.
  if (ZorbeIdIn(ZORBE_QXA_SR_LAYER_DEVICE_IDS, hw->device_id)) layer = 0x40;
  if (hw->device_id == ZORBE_QXA_DA_LAYER_DEVICE_ID) layer = 0x8;
  if (hw->device_id == ZORBE_QXA_LR_LAYER_DEVICE_ID) layer = 0x10;
  return layer;
}

int32_t zorbe_get_link_capabilities_qxa(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* autoneg) {
  ZORBE_ENTER();
  // The stored original is preferred because zorbe_setup_mac_link_qxa may have removed speeds from
  // the live register. After a set-up for 1 Gb/s only, KX4_SUPP is gone from AUTOC, yet 10 Gb/s is
  // still reported here and can be requested again.
  const ZorbeAutoc autoc{hw->mac.orig_link_settings_stored ? hw->mac.orig_autoc : zorbe_read_reg(hw, ZORBE_AUTOC)};
  switch (autoc.lms()) {
    case 0:
      *speed = ZORBE_LINK_SPEED_1GB_FULL;
      *autoneg = FALSE;
      return ZORBE_SUCCESS;
    case 1:
      *speed = ZORBE_LINK_SPEED_10GB_FULL;
      *autoneg = FALSE;
      return ZORBE_SUCCESS;
    case 2:
      *speed = ZORBE_LINK_SPEED_1GB_FULL;
      *autoneg = TRUE;
      return ZORBE_SUCCESS;
    case 4:
    case 6:
      *speed = 0;
      if (autoc.raw & ZorbeAutoc::KX4_SUPP) *speed |= ZORBE_LINK_SPEED_10GB_FULL;
      if (autoc.raw & ZorbeAutoc::KX_SUPP) *speed |= ZORBE_LINK_SPEED_1GB_FULL;
      *autoneg = TRUE;
      return ZORBE_SUCCESS;
    // An unknown link mode leaves speed and autoneg unwritten, so callers must preset them or
    // check the status.
    default:
      return ZORBE_ERR_LINK_SETUP;
  }
}

int32_t zorbe_start_mac_link_qxa(zorbe_hw* hw, BOOLEAN autoneg_wait_to_complete) {
  ZORBE_ENTER();
  // The restart bit is added to the current AUTOC, so any change to the advertised speeds must be
  // written before this call.
  const ZorbeAutoc autoc{zorbe_read_reg(hw, ZORBE_AUTOC) | ZorbeAutoc::AN_RESTART};
  zorbe_write_reg(hw, ZORBE_AUTOC, autoc.raw);
  // Only link modes 4 and 6 are waited for; in other modes the wait flag has no effect.
  if (autoneg_wait_to_complete && (autoc.lms() == 4 || autoc.lms() == 6)) {
    bool done = false;
    // Up to 45 polls 100 ms apart, about 4.5 s in all. Both outcomes then add a 50 ms pause before
    // returning.
    for (UINT32 i = 0; i < 45 && !done; ++i) {
      done = (zorbe_read_reg(hw, ZORBE_LINKS) & kLinksAnComplete) != 0;
      if (!done) zorbe_msec_delay(100);
    }
    if (!done) {
      zorbe_dbg("%s: Autonegotiation did not complete.\n", __func__);
      zorbe_msec_delay(50);
      return ZORBE_ERR_AUTONEG;
    }
  }
  zorbe_msec_delay(50);
  return ZORBE_SUCCESS;
}

int32_t zorbe_setup_mac_link_qxa(zorbe_hw* hw, zorbe_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
  ZORBE_ENTER();
  const ZorbeAutoc autoc{zorbe_read_reg(hw, ZORBE_AUTOC)};
  zorbe_link_speed capabilities = 0;
  BOOLEAN autoneg = FALSE;
  // The status is ignored because capabilities starts at 0: an unsupported link mode leaves it
  // there, the mask below empties speed, and the set-up ends with ZORBE_ERR_LINK_SETUP.
  zorbe_get_link_capabilities_qxa(hw, &capabilities, &autoneg);
  speed &= capabilities;
  if (speed == ZORBE_LINK_SPEED_UNKNOWN) return ZORBE_ERR_LINK_SETUP;
  if (autoc.lms() == 4 || autoc.lms() == 6) {
    // Both support bits are dropped and only the requested ones set again. With both advertised
    // and 1 Gb/s requested, KX4_SUPP goes and KX_SUPP stays. The other link modes have a fixed
    // speed, so AUTOC is not changed for them here.
    UINT32 value = autoc.raw & ~(ZorbeAutoc::KX4_SUPP | ZorbeAutoc::KX_SUPP);
    if (speed & ZORBE_LINK_SPEED_10GB_FULL) value |= ZorbeAutoc::KX4_SUPP;
    if (speed & ZORBE_LINK_SPEED_1GB_FULL) value |= ZorbeAutoc::KX_SUPP;
    if (value != autoc.raw) zorbe_write_reg(hw, ZORBE_AUTOC, value);
  }
  return zorbe_start_mac_link_qxa(hw, autoneg_wait_to_complete);
}

int32_t zorbe_setup_copper_link_qxa(zorbe_hw* hw, zorbe_link_speed speed, BOOLEAN autoneg_wait_to_complete) {
  ZORBE_ENTER();
  int32_t status = zorbe_setup_phy_link_speed(hw, speed, autoneg_wait_to_complete);
  // The MAC link is restarted whatever the PHY set-up answered, and the caller gets the PHY's
  // status.
  zorbe_start_mac_link_qxa(hw, autoneg_wait_to_complete);
  return status;
}

int32_t zorbe_validate_link_ready(zorbe_hw* hw) {
  ZORBE_ENTER();
  // Waits up to 50 times 100 ms, about 5 s, and returns as soon as the PHY is ready.
  for (UINT32 i = 0; i < 50; ++i) {
    UINT16 status = 0;
    zorbe_read_phy_reg(hw, 1, ZORBE_MDIO_AUTO_NEG_DEV_TYPE, &status);
    // Bit 5 of the clause-45 autonegotiation status register is autonegotiation complete and bit 2
    // is link up; both must be set in the same read.
    if ((status & 0x24) == 0x24) return ZORBE_SUCCESS;
    zorbe_msec_delay(100);
  }
  zorbe_dbg("%s: Link was indicated but link is down\n", __func__);
  return ZORBE_ERR_LINK_SETUP;
}

int32_t zorbe_check_mac_link_qxa(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* link_up,
                                 BOOLEAN link_up_wait_to_complete) {
  ZORBE_ENTER();
  // With an nl PHY the fiber side must be up before LINKS is consulted. If it stays down, the call
  // still succeeds with link_up false, and speed is not written.
  if (nlPhy(hw)) {
    bool up = nlLinkUp(hw);
    for (UINT32 i = 0; i < 90 && !up && link_up_wait_to_complete; ++i) {
      zorbe_msec_delay(100);
      up = nlLinkUp(hw);
    }
    if (!up) {
      *link_up = FALSE;
      return ZORBE_SUCCESS;
    }
  }
  UINT32 links = zorbe_read_reg(hw, ZORBE_LINKS);
  // This wait of up to 9 s is separate from the one for the nl PHY, so a waiting caller can be
  // held for about 18 s when both run.
  if (link_up_wait_to_complete) {
    for (UINT32 i = 0; i < 90 && (links & kLinksUp) == 0; ++i) {
      zorbe_msec_delay(100);
      links = zorbe_read_reg(hw, ZORBE_LINKS);
    }
  }
  *link_up = (links & kLinksUp) != 0 ? TRUE : FALSE;
  *speed = (links & kLinks10G) ? ZORBE_LINK_SPEED_10GB_FULL : ZORBE_LINK_SPEED_1GB_FULL;
  // On this one device id, LINKS alone does not settle the matter and the PHY must confirm. The
  // confirmation can take about 5 s even when the caller asked not to wait.
  if (*link_up && hw->device_id == ZORBE_QXA_VALIDATE_LINK_DEVICE_ID &&
      zorbe_validate_link_ready(hw) != ZORBE_SUCCESS)
    *link_up = FALSE;
  return ZORBE_SUCCESS;
}

int32_t zorbe_reset_hw_qxa(zorbe_hw* hw) {
  ZORBE_ENTER();
  // If the adapter cannot be stopped, nothing is reset and the error goes straight back.
  if (int32_t status = zorbe_stop_adapter(hw); status != ZORBE_SUCCESS) return status;
  UINT8 analog = 0;
  zorbe_read_analog_reg8(hw, 0x24, &analog);
  // Bit 4 of analog register 0x24 is cleared first, then the upper four bits of registers 0x0B to
  // 0x0D, keeping their lower halves. If the bit is already clear, all four registers are left
  // alone.
  if (analog & 0x10) {
    zorbe_write_analog_reg8(hw, 0x24, static_cast<UINT8>(analog & ~0x10));
    for (UINT32 reg : {0x0Bu, 0x0Cu, 0x0Du}) {
      zorbe_read_analog_reg8(hw, reg, &analog);
      zorbe_write_analog_reg8(hw, reg, static_cast<UINT8>(analog & 0x0F));
    }
  }
  if (!hw->phy.reset_disable) {
    // The reset pointer is tested only after init has run, so a routine that init installs is the
    // one used.
    if (hw->phy.ops.init != nullptr) hw->phy.ops.init(hw);
    if (hw->phy.ops.reset != nullptr) hw->phy.ops.reset(hw);
  }
  int32_t result = ZORBE_SUCCESS;
  // A reset that times out does not end the sequence: the error is kept in result, a later
  // successful pass does not erase it, and the steps after the loop still run.
  do {
    if (!deviceReset(hw)) result = ZORBE_ERR_RESET;
    zorbe_msec_delay(50);
  } while (takeDoubleReset(hw));
  afterReset(hw);
  zorbe_init_rx_addrs(hw);
  return result;
}

int32_t zorbe_reset_hw_rev_0_qxa(zorbe_hw* hw) {
  ZORBE_ENTER();
  if (int32_t status = zorbe_stop_adapter(hw); status != ZORBE_SUCCESS) return status;
  if (hw->phy.ops.reset != nullptr) hw->phy.ops.reset(hw);
  int32_t result = ZORBE_SUCCESS;
  // This form resets the device ten times in a row, disabling PCIe mastering before each one. One
  // failure among the ten is enough to return ZORBE_ERR_RESET.
  for (UINT32 i = 0; i < 10; ++i) {
    zorbe_disable_pcie_master(hw);
    if (!deviceReset(hw)) result = ZORBE_ERR_RESET;
  }
  zorbe_msec_delay(50);
  // The flag is taken once, after the ten resets, and adds a single further reset with its own 50
  // ms pause.
  if (takeDoubleReset(hw)) {
    if (!deviceReset(hw)) result = ZORBE_ERR_RESET;
    zorbe_msec_delay(50);
  }
  afterReset(hw);
  return result;
}

int32_t zorbe_start_hw_qxa(zorbe_hw* hw) {
  ZORBE_ENTER();
  int32_t status = zorbe_start_hw_generic(hw);
  // Relaxed ordering is switched off even when the generic start failed; the completion time-out
  // is set only after success. zorbe_enable_relaxed_ordering_qxa can turn the ordering back on
  // later.
  relaxedOrdering(hw, false);
  if (status != ZORBE_SUCCESS) return status;
  zorbe_set_pcie_completion_timeout(hw);
  return ZORBE_SUCCESS;
}

void zorbe_enable_relaxed_ordering_qxa(zorbe_hw* hw) {
  ZORBE_ENTER();
  relaxedOrdering(hw, true);
}

void zorbe_set_pcie_completion_timeout(zorbe_hw* hw) {
  ZORBE_ENTER();
  UINT32 gcr = zorbe_read_reg(hw, ZORBE_GCR);
  // A time-out already present in GCR is kept. Only an empty field gets a default, through PCIe
  // configuration space when the device has the version 2 capability and in GCR itself otherwise.
  if ((gcr & kGcrTimeoutMask) == 0) {
    if (gcr & kGcrCapabilityV2) {
      UINT16 control2 = zorbe_read_pci_cfg_word(hw, kPcieDeviceControl2);
      _OxlWritePciExWord(zorbe_back(hw), kPcieDeviceControl2, control2 | kCompletionTimeout16To55ms);
    } else {
      gcr |= kGcrTimeout10ms;
    }
  }
  // GCR is written on every path, because the resend bit has to be cleared even when the time-out
  // was left alone.
  zorbe_write_reg(hw, ZORBE_GCR, gcr & ~kGcrResend);
}

int32_t zorbe_read_analog_window(zorbe_hw* hw, UINT32 window, UINT32 reg, UINT8* val) {
  // For register 0x24 this writes 0x12400: the read bit plus the register number in bits 15:8. The
  // value then appears in the low byte of the same window register.
  zorbe_write_reg(hw, window, reg << 8 | kAnalogRead);
  // The flush precedes the delay so that the 10 microseconds count from the moment the write
  // reaches the device.
  zorbe_write_flush(hw);
  zorbe_usec_delay(10);
  *val = static_cast<UINT8>(zorbe_read_reg(hw, window));
  return ZORBE_SUCCESS;
}

int32_t zorbe_write_analog_window(zorbe_hw* hw, UINT32 window, UINT32 reg, UINT8 val) {
  // Register and value share one write: 0x0F to register 0x24 goes out as 0x240F. A register
  // number above 0xFF would run into the read bit.
  zorbe_write_reg(hw, window, reg << 8 | val);
  zorbe_write_flush(hw);
  zorbe_usec_delay(10);
  return ZORBE_SUCCESS;
}

int32_t zorbe_read_analog_reg8_qxa(zorbe_hw* hw, UINT32 reg, UINT8* val) {
  ZORBE_ENTER();
  return zorbe_read_analog_window(hw, ZORBE_ATLASCTL, reg, val);
}

int32_t zorbe_write_analog_reg8_qxa(zorbe_hw* hw, UINT32 reg, UINT8 val) {
  ZORBE_ENTER();
  return zorbe_write_analog_window(hw, ZORBE_ATLASCTL, reg, val);
}

// The bits to set and the bits to poll are separate arguments, so a caller can request one kind of
// reset and watch other bits. Other CTRL bits are written back as read, and all polled bits must
// clear within ten reads, 1 microsecond apart.
bool zorbe_ctrl_reset(zorbe_hw* hw, UINT32 kind, UINT32 polled, const char* caller) {
  zorbe_write_reg(hw, ZORBE_CTRL, zorbe_read_reg(hw, ZORBE_CTRL) | kind);
  zorbe_write_flush(hw);
  UINT32 ctrl = 0;
  for (UINT32 i = 0; i < 10; ++i) {
    zorbe_usec_delay(1);
    ctrl = zorbe_read_reg(hw, ZORBE_CTRL);
    if ((ctrl & polled) == 0) return true;
  }
  zorbe_dbg("%s: Reset polling failed to complete.\n", caller);
  return false;
}

int32_t zorbe_read_i2c_phy_qxa(zorbe_hw* hw, UINT8 dev_addr, UINT8 byte_offset, UINT8* eeprom_data) {
  ZORBE_ENTER();
  // STATUS bit 2 tells which of the two ports this is, and each port has its own PHY semaphore
  // bit.
  const UINT16 mask = (zorbe_read_reg(hw, ZORBE_STATUS) & 0x4) ? kGssrPhy1 : kGssrPhy0;
  if (zorbe_acquire_swfw_semaphore(hw, mask) != ZORBE_SUCCESS) return ZORBE_ERR_SWFW_SYNC;
  // This is the answer when the PHY is not an nl or lacks the raw MDIO routines; the semaphore is
  // still released on the way out.
  int32_t status = ZORBE_ERR_PHY;
  // The raw MDIO routines are used because the semaphore is already held here, while the generic
  // ones take it themselves.
  if (nlPhy(hw) && hw->phy.ops.write_reg_mdi != nullptr && hw->phy.ops.read_reg_mdi != nullptr) {
    // The low bit of an I2C address byte means read, so device 0xA0 at offset 0x25 becomes the
    // request 0xA125.
    const UINT16 request = static_cast<UINT16>((dev_addr | 1u) << 8 | byte_offset);
    hw->phy.ops.write_reg_mdi(hw, kNlModuleRequest, ZORBE_MDIO_PMA_PMD_DEV_TYPE, request);
    // Starting as in progress means a status read that stores nothing counts as not finished. The
    // loop allows about 1 s, and running out of it is reported like a failed read, as no module
    // present.
    UINT16 state = kNlModuleInProgress;
    for (UINT32 i = 0; i < 100; ++i) {
      zorbe_msec_delay(10);
      hw->phy.ops.read_reg_mdi(hw, kNlModuleStatus, ZORBE_MDIO_PMA_PMD_DEV_TYPE, &state);
      if ((state & 0x3) != kNlModuleInProgress) break;
    }
    if ((state & 0x3) == kNlModulePassed) {
      UINT16 answer = 0;
      hw->phy.ops.read_reg_mdi(hw, kNlModuleAnswer, ZORBE_MDIO_PMA_PMD_DEV_TYPE, &answer);
      *eeprom_data = static_cast<UINT8>(answer >> 8);
      status = ZORBE_SUCCESS;
    } else {
      zorbe_dbg("%s: EEPROM read did not pass.\n", __func__);
      status = ZORBE_ERR_SFP_NOT_PRESENT;
    }
  }
  zorbe_release_swfw_semaphore(hw, mask);
  return status;
}

int32_t zorbe_read_i2c_eeprom_qxa(zorbe_hw* hw, UINT8 byte_offset, UINT8* eeprom_data) {
  return zorbe_read_i2c_phy_qxa(hw, ZORBE_I2C_EEPROM_DEV_ADDR, byte_offset, eeprom_data);
}

int32_t zorbe_read_i2c_sff8472_qxa(zorbe_hw* hw, UINT8 byte_offset, UINT8* sff8472_data) {
  return zorbe_read_i2c_phy_qxa(hw, ZORBE_I2C_EEPROM_DEV_ADDR2, byte_offset, sff8472_data);
}

int32_t zorbe_set_vmdq_qxa(zorbe_hw* hw, UINT32 rar, UINT32 vmdq) {
  ZORBE_ENTER();
  if (!rarInRange(hw, rar, __func__)) return ZORBE_ERR_INVALID_ARGUMENT;
  // The pool field is emptied before the new number goes in, since OR alone would mix the two.
  // Only the low four bits of vmdq are used: pool 3 adds 0xC0000.
  UINT32 rah = zorbe_read_reg(hw, ZORBE_RAH(rar)) & ~kRahPoolMask;
  zorbe_write_reg(hw, ZORBE_RAH(rar), rah | (vmdq & 0xF) << kRahPoolShift);
  return ZORBE_SUCCESS;
}

// The pool argument is ignored because an entry holds one pool number, not a set; clearing returns
// it to pool 0.
int32_t zorbe_clear_vmdq_qxa(zorbe_hw* hw, UINT32 rar, UINT32) {
  ZORBE_ENTER();
  if (!rarInRange(hw, rar, __func__)) return ZORBE_ERR_INVALID_ARGUMENT;
  UINT32 rah = zorbe_read_reg(hw, ZORBE_RAH(rar));
  if (rah & kRahPoolMask) zorbe_write_reg(hw, ZORBE_RAH(rar), rah & ~kRahPoolMask);
  return ZORBE_SUCCESS;
}

int32_t zorbe_set_vfta_qxa(zorbe_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on) {
  ZORBE_ENTER();
  if (vlan > 4095) return ZORBE_ERR_PARAM;
  // Each VFTA register covers 32 VLANs with one bit each, while a VLAN's pool needs four bits, so
  // four banks of eight fields back each index. VLAN 109 uses index 3, bank 1, shift 20 and VFTA
  // bit 13.
  const UINT32 bank = (vlan >> 3) & 3;
  const UINT32 index = (vlan >> 5) & 0x7F;
  const UINT32 shift = (vlan & 7) * 4;
  UINT32 pools = zorbe_read_reg(hw, ZORBE_VFTAVIND(bank, index));
  // The pool field is replaced even when the VLAN is being turned off; vlan_on affects only the
  // filter bit below.
  pools = (pools & ~(0xFu << shift)) | (vind & 0xF) << shift;
  zorbe_write_reg(hw, ZORBE_VFTAVIND(bank, index), pools);
  UINT32 vfta = zorbe_read_reg(hw, ZORBE_VFTA(index));
  const UINT32 bit = 1u << (vlan & 0x1F);
  zorbe_write_reg(hw, ZORBE_VFTA(index), vlan_on ? vfta | bit : vfta & ~bit);
  return ZORBE_SUCCESS;
}

int32_t zorbe_clear_vfta_qxa(zorbe_hw* hw) {
  ZORBE_ENTER();
  for (UINT32 i = 0; i < hw->mac.vft_size; ++i) zorbe_write_reg(hw, ZORBE_VFTA(i), 0);
  // The pool numbers are cleared as well as the filter bits, so a VLAN enabled later does not
  // start from an old pool.
  for (UINT32 bank = 0; bank < 4; ++bank)
    for (UINT32 i = 0; i < hw->mac.vft_size; ++i) zorbe_write_reg(hw, ZORBE_VFTAVIND(bank, i), 0);
  return ZORBE_SUCCESS;
}

void zorbe_set_rxpba_qxa(zorbe_hw* hw, int num_pb, UINT32, int strategy) {
  ZORBE_ENTER();
  // num_pb serves only as a switch: zero leaves the buffers alone, and any other value programs
  // all eight.
  if (num_pb == 0) return;
  for (UINT32 i = 0; i < 8; ++i) {
    UINT32 size = 0x10000;
    // The weighted split gives 80 KB to each of the first four buffers and 48 KB to the rest. Both
    // strategies add up to the same 512 KB, which a change to either should preserve.
    if (strategy == 1) size = i < 4 ? 0x14000 : 0xC000;
    zorbe_write_reg(hw, ZORBE_RXPBSIZE(i), size);
  }
  for (UINT32 i = 0; i < 8; ++i) zorbe_write_reg(hw, ZORBE_TXPBSIZE(i), 0xA000);
}

int32_t zorbe_fc_enable_qxa(zorbe_hw* hw) {
  ZORBE_ENTER();
  zorbe_fc_info& fc = hw->fc;
  // The settings are checked before any register is written, so a rejected configuration leaves
  // the hardware as it was.
  if (fc.pause_time == 0) return ZORBE_ERR_FC_SETTINGS;
  bool txPause = (fc.current_mode & zorbe_fc_tx_pause) != 0;
  for (UINT32 i = 0; i < ZORBE_TRAFFIC_CLASSES; ++i) {
    // A high mark of 0 means the class sends no pause frames, so its low mark is not checked.
    // Otherwise the low mark must be nonzero and strictly below the high one; equal marks are
    // rejected.
    if (txPause && fc.high_water[i] != 0 && (fc.low_water[i] == 0 || fc.low_water[i] >= fc.high_water[i])) {
      zorbe_dbg("%s: Invalid water mark configuration\n", __func__);
      return ZORBE_ERR_FC_SETTINGS;
    }
  }
  zorbe_link_speed speed = 0;
  BOOLEAN up = FALSE;
  zorbe_check_link(hw, &speed, &up, FALSE);
  // A 1 Gb/s link sends pause frames but does not obey them.
  if (up && speed == ZORBE_LINK_SPEED_1GB_FULL) {
    if (fc.requested_mode == zorbe_fc_full)
      fc.requested_mode = zorbe_fc_tx_pause;
    else if (fc.requested_mode == zorbe_fc_rx_pause)
      fc.requested_mode = zorbe_fc_none;
  }
  // Negotiation follows the adjustment of requested_mode and comes before current_mode is read
  // again below, so the registers follow the mode in force after it.
  zorbe_fc_autoneg(hw);
  UINT32 fctrl = zorbe_read_reg(hw, ZORBE_FCTRL) & ~kFctrlPauseMask;
  UINT32 rmcs = zorbe_read_reg(hw, kRmcs) & ~kRmcsPauseMask;
  switch (fc.current_mode) {
    case zorbe_fc_none:
      break;
    case zorbe_fc_rx_pause:
      fctrl |= kFctrlRxPause;
      break;
    case zorbe_fc_tx_pause:
      rmcs |= kRmcsTxPause;
      break;
    case zorbe_fc_full:
      fctrl |= kFctrlRxPause;
      rmcs |= kRmcsTxPause;
      break;
    default:
      zorbe_dbg("%s: Flow control param set incorrectly\n", __func__);
      // Returning here keeps FCTRL and RMCS unwritten, since the new values exist only in local
      // variables so far.
      return ZORBE_ERR_CONFIG;
  }
  zorbe_write_reg(hw, ZORBE_FCTRL, fctrl | kFctrlDiscardPause);
  zorbe_write_reg(hw, kRmcs, rmcs);
  // Computed again because negotiation may have changed current_mode since the water marks were
  // checked.
  txPause = (fc.current_mode & zorbe_fc_tx_pause) != 0;
  for (UINT32 i = 0; i < ZORBE_TRAFFIC_CLASSES; ++i) {
    const bool marks = txPause && fc.high_water[i] != 0;
    // Classes without pause get 0 in both registers, which also removes marks left from an earlier
    // call. A low mark of 0x40 is written as 0x80010000: the value shifted up by 10 plus the
    // enable bit.
    zorbe_write_reg(hw, fcrtl(i), marks ? fc.low_water[i] << 10 | kWaterMarkEnable : 0);
    zorbe_write_reg(hw, fcrth(i), marks ? fc.high_water[i] << 10 | kWaterMarkEnable : 0);
  }
  // The multiplication copies a 16-bit time into both halves of the register, so 0x0680 becomes
  // 0x06800680.
  const UINT32 pause = fc.pause_time * 0x00010001u;
  for (UINT32 i = 0; i < 4; ++i) zorbe_write_reg(hw, ZORBE_FCTTV(i), pause);
  // The refresh value is half the pause time, so a pause can be renewed before the previous one
  // runs out.
  zorbe_write_reg(hw, ZORBE_FCRTV, fc.pause_time / 2u);
  return ZORBE_SUCCESS;
}

void zorbe_set_lan_id_multi_port_pcie_qxa(zorbe_hw* hw) {
  ZORBE_ENTER();
  // The common routine runs first, as the code below only overrides the function number it works
  // with.
  zorbe_set_lan_id_multi_port_pcie(hw);
  UINT16 pointer = 0;
  zorbe_read_eeprom(hw, kNvmPcieGeneralPointer, &pointer);
  // 0 and 0xFFFF mean the NVM has no such section, so the function number stays as it is. A read
  // that stores nothing ends here too, because pointer starts at 0.
  if (pointer == 0 || pointer == 0xFFFF) return;
  UINT16 control = 0;
  // With a pointer of 0x20 the control word is read from NVM word 0x25.
  zorbe_read_eeprom(hw, static_cast<UINT16>(pointer + kNvmPcieControlAt), &control);
  // LAN 0 disabled without the function swap: this port is function 0.
  if ((control & 0x3) == 0x2 && (control & 0x8) == 0) hw->bus.func = 0;
}
