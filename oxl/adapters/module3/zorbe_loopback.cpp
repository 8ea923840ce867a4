// Module 3's loopback modes: detect, set, apply and revert of the MAC, PHY,
// transceiver and external loopbacks, and qxa's transmitter helpers.
#include "oxl/adapters/module3/zorbe/zorbe_device_ids.h"
#include "oxl/adapters/module3/zorbe_link_regs.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_time.h"

using namespace zorbe_link;

namespace {

// Waited only on a PHY of type zorbe_phy_tn, after the PHY loopback bit is set; the PHY revert
// does not wait.
constexpr UINT32 kPhyLoopbackSettleMs = 4000;
constexpr UINT32 kExternalRevertSettleMs = 2000;
constexpr UINT32 kTransceiverPage = 4;
constexpr UINT32 kExternalPage = 7;
constexpr UINT32 kQxaTransceiver = 0x24;  // bit 0 loopback, bit 4 transmitter off
constexpr UINT8 kQxaTransmitterOff = 0x10;
constexpr UINT32 kQxbTransceiver = 0x86;  // page 4, bit 1
constexpr UINT32 kQxbExternal = 0x03;     // page 7, 0x40 while looped
// Compared as a whole byte, not as a bit: the apply column writes 0x40 to this register and the
// revert column 0xC0, so a test of bit 6 would report a loopback after the revert too.
constexpr UINT8 kQxbExternalOn = 0x40;
// The two layer types for which the external loopback writes the analog table.
constexpr OXL_PHYSICAL_LAYER_TYPE kLayerSfpSr = static_cast<OXL_PHYSICAL_LAYER_TYPE>(0x10);
constexpr OXL_PHYSICAL_LAYER_TYPE kLayerSfpLr = static_cast<OXL_PHYSICAL_LAYER_TYPE>(0x40);

// The qxb analog settings of the external loopback, in order; register 1
// selects the page.
struct AnalogStep {
  // The same number means another register on another page: 0x0B gets 0x20 on page 7 and 0x08 on
  // page 13. Rows can therefore move only within their page's group.
  UINT8 reg;
  // On pages 7 and 13 the two columns differ only in bit 7, clear here and set in the revert
  // column, as in 0x20 and 0xA0. The page 4 rows have unrelated values.
  UINT8 apply;
  // The page rows hold the same number in both columns, so both directions visit the same pages.
  UINT8 revert;
};

// clang-format off
constexpr AnalogStep kExternalAnalog[] = {
    {0x01, 4, 4},
    {0x79, 0x00, 0x34}, {0x82, 0xFC, 0x18},
    {0x01, 7, 7},
    {0x03, 0x40, 0xC0}, {0x07, 0x00, 0x80},
    {0x0B, 0x20, 0xA0}, {0x0F, 0x20, 0xA0}, {0x13, 0x20, 0xA0}, {0x17, 0x20, 0xA0},
    {0x1B, 0x00, 0x80},
    {0x1F, 0x20, 0xA0}, {0x23, 0x20, 0xA0},
    {0x27, 0x00, 0x80},
    {0x2B, 0x20, 0xA0}, {0x2F, 0x20, 0xA0}, {0x33, 0x20, 0xA0}, {0x37, 0x20, 0xA0}, {0x3B, 0x20, 0xA0},
    {0x01, 13, 13},
    {0x02, 0x08, 0x88}, {0x05, 0x08, 0x88}, {0x08, 0x08, 0x88}, {0x0B, 0x08, 0x88}, {0x0E, 0x08, 0x88},
    {0x11, 0x08, 0x88}, {0x14, 0x08, 0x88}, {0x17, 0x08, 0x88}, {0x1A, 0x08, 0x88}, {0x1D, 0x08, 0x88},
    {0x20, 0x10, 0x90},
    {0x23, 0x18, 0x98}, {0x26, 0x18, 0x98}, {0x29, 0x18, 0x98},
};
// clang-format on

void log(const char* text) { OxlMaskedDebugPrint(kDebugLoopback, "%s\n", text); }

// Software state only, no register is touched. Detection reads the hardware and does not look at
// this field.
void record(OXL_ADAPTER_HANDLE handle, OXL_LOOPBACK_MODE mode) { _OxlZorbeInterface(handle)->LoopbackMode = mode; }

// The read's status is dropped, and the value starts at 0 for a read that stores nothing. On qxb
// the page must have been selected before, within the same semaphore hold.
UINT8 readAnalog(zorbe_hw* hw, UINT32 reg) {
  UINT8 value = 0;
  zorbe_read_analog_reg8(hw, reg, &value);
  return value;
}

// Read, modify, write: bits outside `keep` are cleared, then `set` is ORed in. 0x25 with set 0 and
// keep 0xFE becomes 0x24; with the default keep, bits are only added. The status is that of the
// write alone.
int32_t updateAnalog(zorbe_hw* hw, UINT32 reg, UINT8 set, UINT8 keep = 0xFF) {
  return zorbe_write_analog_reg8(hw, reg, static_cast<UINT8>((readAnalog(hw, reg) & keep) | set));
}

// `body` under the analog semaphore: the semaphore's status.
template <typename Body>
int32_t underAnalogSemaphore(zorbe_hw* hw, Body body) {
  // Without the semaphore the body does not run at all. Page selection and the accesses that
  // depend on it belong in one body, or another holder could change the page in between.
  const int32_t status = zorbe_acquire_swfw_semaphore(hw, kAnalogSemaphore);
  if (status != ZORBE_SUCCESS) return status;
  // The body's register statuses do not come back, so success means that the semaphore was held
  // and the body ran, not that each write worked.
  body();
  zorbe_release_swfw_semaphore(hw, kAnalogSemaphore);
  return ZORBE_SUCCESS;
}

UINT16 readPhy(OXL_ADAPTER_HANDLE handle, UINT32 device, OXL_REGISTER reg) {
  UINT16 value = 0;
  OxlReadPhyRegister16Ex(handle, device, reg, &value);
  return value;
}

// Read, modify, write, so the register's other bits survive. Integer promotion widens the result,
// hence the cast back to 16 bits.
void updatePhy(OXL_ADAPTER_HANDLE handle, UINT32 device, OXL_REGISTER reg, UINT16 bits, bool set) {
  const UINT16 value = readPhy(handle, device, reg);
  OxlWritePhyRegister16Ex(handle, device, reg, static_cast<UINT16>(set ? value | bits : value & ~bits));
}

// The device ID is tested first, so AUTOC2 is read only on that one device.
bool sfiOnQxbSfp(OXL_ADAPTER_HANDLE handle) {
  return handle->VendorInfo.Device == ZORBE_QXB_SFP_DEVICE_ID &&
         ZorbeAutoc2{readMac(handle, kAutoc2)}.serial() == ZorbeAutoc2::SFI;
}

// AUTOC with the link-mode field and bit 12, cached for the pipeline reset.
void autocLinkMode(OXL_ADAPTER_HANDLE handle, zorbe_hw* hw, UINT32 lms) {
  // Both callers follow this with zorbe_reset_pipeline_qxb.
  writeAutoc(handle, hw, ZorbeAutoc::withLms(readMac(handle, kAutoc), lms) | ZorbeAutoc::AN_RESTART);
}

// Runs the table forwards for the revert as well, because each page row must come before the rows
// it covers. Call it only under the analog semaphore; the statuses of the writes are dropped.
void writeExternalAnalog(zorbe_hw* hw, bool apply) {
  for (const AnalogStep& step : kExternalAnalog) zorbe_write_analog_reg8(hw, step.reg, apply ? step.apply : step.revert);
}

}  // namespace

// ---- Detect and set

OXL_STATUS _OxlZorbeGetLoopbackMode(OXL_ADAPTER_HANDLE handle, OXL_LOOPBACK_MODE* mode) {
  // Works the mode out from the registers, so it also finds a loopback that was never recorded.
  // The answer starts as none and is replaced where a loopback bit is found.
  zorbe_hw* hw = _OxlZorbeHw(handle);
  if (hw == nullptr || mode == nullptr) return OXL_BAD_PARAMETER;
  *mode = OXL_LOOPBACK_MODE_NONE;
  // Tested first because this bit applies to every device type, the FPGA included, and a hit makes
  // the PHY and transceiver checks needless.
  if (readMac(handle, kHlreg0) & kMacLoopback) {
    *mode = OXL_LOOPBACK_MODE_MAC;
    return OXL_SUCCESS;
  }
  // On an FPGA only the MAC loopback can be detected; anything else reads as none, with success.
  if (hw->mac.is_fpga) return OXL_SUCCESS;
  if (_OxlZorbeGetMediaType(handle) != OXL_MEDIA_TYPE_COPPER) {
    if (isQxa(handle)) {
      // The same bit 0 that the transceiver apply sets on qxa; neither a page nor the semaphore is
      // involved here.
      if (readAnalog(hw, kQxaTransceiver) & 0x01) *mode = OXL_LOOPBACK_MODE_TRANSCEIVER;
      return OXL_SUCCESS;
    }
    // Other non-copper devices have no further loopback to detect, so none is the answer.
    if (!isQxb(handle)) return OXL_SUCCESS;
    // If the semaphore is not obtained, the lambda is skipped and the mode stays none.
    int32_t status = underAnalogSemaphore(hw, [&] {
      zorbe_write_analog_reg8(hw, kAnalogPage, kTransceiverPage);
      if (readAnalog(hw, kQxbTransceiver) & 0x02) *mode = OXL_LOOPBACK_MODE_TRANSCEIVER;
    });
    // Runs after the transceiver check, so an external match replaces a transceiver match.
    if (sfiOnQxbSfp(handle)) {
      status = underAnalogSemaphore(hw, [&] {
        zorbe_write_analog_reg8(hw, kAnalogPage, kExternalPage);
        if (readAnalog(hw, kQxbExternal) == kQxbExternalOn) *mode = OXL_LOOPBACK_MODE_EXTERNAL;
      });
    }
    return asStatus(status);
  }
  // A copper adapter without a supported PHY gets an error, though the mode has already been set
  // to none.
  if (!copperPhy(hw)) return notImplemented();
  // Tested before the PHY bit, so if both bits are set the PHY loopback is the one reported.
  if (isQxc(handle) && (readPhy(handle, kPmaDevice, kExternalLoopbackRegister) & kExternalLoopback))
    *mode = OXL_LOOPBACK_MODE_EXTERNAL;
  if (readPhy(handle, kPcsDevice, 0) & kMdioLoopback) *mode = OXL_LOOPBACK_MODE_PHY;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeSetLoopbackMode(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings) {
  // Changes mode in three steps: detect what the hardware does now, revert that, then apply the
  // requested mode. The order matters because apply and revert share registers: MAC and PHY
  // loopback both use the forced link-up bit on qxc, for instance.
  if (_OxlZorbeHw(handle) == nullptr || settings == nullptr) return OXL_BAD_PARAMETER;
  // MAC loopback on qxa turns the transmitter off, and its revert does not turn it on again; that
  // happens here. The call writes nothing if the transmitter is already on.
  if (isQxa(handle)) _OxlQxaEnableTxAtlas(handle);
  OXL_LOOPBACK_MODE current = OXL_LOOPBACK_MODE_NONE;
  if (OXL_STATUS status = _OxlZorbeGetLoopbackMode(handle, &current); status != OXL_SUCCESS) {
    log("_OxlZorbeGetLoopbackMode failed!");
    return status;
  }
  // No loopback change is needed, but the record may be out of step with the registers, so it is
  // brought in line.
  if (current == settings->LoopbackMode) {
    record(handle, current);
    return OXL_SUCCESS;
  }
  // Reverts the detected mode, not the recorded one. If this fails, the new mode is not attempted.
  if (OXL_STATUS status = _OxlZorbeRevertLoopbackMode(handle, current); status != OXL_SUCCESS) {
    log("_OxlZorbeRevertLoopbackMode failed!");
    return status;
  }
  // The old mode is already gone at this point and is not restored if the new one fails.
  if (OXL_STATUS status = _OxlZorbeApplyLoopbackMode(handle, settings->LoopbackMode); status != OXL_SUCCESS) {
    log("_OxlZorbeApplyLoopbackMode failed!");
    return status;
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeApplyLoopbackMode(OXL_ADAPTER_HANDLE handle, OXL_LOOPBACK_MODE mode) {
  switch (mode) {
    // Nothing to do: the preceding revert has already removed the old loopback and recorded none.
    case OXL_LOOPBACK_MODE_NONE:
      return OXL_SUCCESS;
    case OXL_LOOPBACK_MODE_MAC:
      // The result can be dropped because this routine only ever returns success.
      _OxlZorbeApplyMacLoopbackMode(handle);
      return OXL_SUCCESS;
    case OXL_LOOPBACK_MODE_PHY:
      return _OxlZorbeApplyPhyLoopbackMode(handle);
    case OXL_LOOPBACK_MODE_TRANSCEIVER:
      return _OxlZorbeApplyTranscieverLoopbackMode(handle);
    case OXL_LOOPBACK_MODE_EXTERNAL:
      return _OxlZorbeApplyExternalLoopbackMode(handle);
    default:
      return notImplemented();
  }
}

OXL_STATUS _OxlZorbeRevertLoopbackMode(OXL_ADAPTER_HANDLE handle, OXL_LOOPBACK_MODE mode) {
  OXL_STATUS status = OXL_SUCCESS;
  switch (mode) {
    case OXL_LOOPBACK_MODE_NONE:
      break;
    case OXL_LOOPBACK_MODE_MAC:
      _OxlZorbeRevertMacLoopbackMode(handle);
      break;
    case OXL_LOOPBACK_MODE_PHY:
      status = _OxlZorbeRevertPhyLoopbackMode(handle);
      break;
    case OXL_LOOPBACK_MODE_TRANSCEIVER:
      status = _OxlZorbeRevertTranscieverLoopbackMode(handle);
      break;
    case OXL_LOOPBACK_MODE_EXTERNAL:
      status = _OxlZorbeRevertExternalLoopbackMode(handle);
      break;
    default:
      status = notImplemented();
      break;
  }
  // Reached for each mode, an unknown one included, and whatever the revert returned. The status,
  // not the record, tells whether the revert worked.
  record(handle, OXL_LOOPBACK_MODE_NONE);
  return status;
}

// ---- MAC

OXL_STATUS _OxlZorbeApplyMacLoopbackMode(OXL_ADAPTER_HANDLE handle) {
  zorbe_hw* hw = _OxlZorbeHw(handle);
  OxlMaskedDebugPrint(kDebugLink, "Entering MAC loopback\n");
  // Both branches force the link up and set the loopback bit, but qxc and qxd force it through
  // MACC, while the older types do so through AUTOC.
  if (isQxcOrQxd(handle)) {
    setMacBits(handle, kMacc, kForceLinkUp);
    setMacBits(handle, kHlreg0, kMacLoopback);
  } else {
    // Link mode 0 is chosen only for a forced speed of 1 Gb full duplex; every other setting,
    // automatic included, gets 1.
    const UINT32 lms = handle->LinkSettings.ForcedSpeedDuplex != OXL_SPEED_DUPLEX_1000_FULL ? 1 : 0;
    // Link mode, restart and forced link-up go out in a single write, so no half-changed AUTOC
    // takes effect.
    writeAutoc(handle, hw,
               ZorbeAutoc::withLms(readMac(handle, kAutoc), lms) | ZorbeAutoc::AN_RESTART | kForceLinkUp);
    if (isQxb(handle)) {
      // qxb needs the pipeline reset after an AUTOC change, and here it comes before the loopback
      // bit is set.
      zorbe_reset_pipeline_qxb(hw);
      setMacBits(handle, kHlreg0, kMacLoopback);
    } else {
      setMacBits(handle, kHlreg0, kMacLoopback);
      // Comes last, once the MAC is looped. _OxlZorbeSetLoopbackMode turns the transmitter on
      // again at the next mode change.
      _OxlQxaDisableTxAtlas(handle);
    }
  }
  log("Applied MAC loopback mode.");
  record(handle, OXL_LOOPBACK_MODE_MAC);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeRevertMacLoopbackMode(OXL_ADAPTER_HANDLE handle) {
  zorbe_hw* hw = _OxlZorbeHw(handle);
  // The loopback goes first; only then is the link configuration put back.
  clearMacBits(handle, kHlreg0, kMacLoopback);
  if (isQxcOrQxd(handle)) {
    clearMacBits(handle, kMacc, kForceLinkUp);
  } else {
    // Only the link-mode field returns to its original value. The forced link-up bit is dropped,
    // and the remaining AUTOC bits stay as they are now rather than being taken from orig_autoc.
    const UINT32 autoc = readMac(handle, kAutoc) & ~(kForceLinkUp | ZorbeAutoc::LMS_MASK);
    writeAutoc(handle, hw, autoc | (hw->mac.orig_autoc & ZorbeAutoc::LMS_MASK) | ZorbeAutoc::AN_RESTART);
    if (isQxb(handle)) zorbe_reset_pipeline_qxb(hw);
  }
  log("Cleared MAC loopback mode.");
  record(handle, OXL_LOOPBACK_MODE_NONE);
  return OXL_SUCCESS;
}

// ---- PHY

OXL_STATUS _OxlZorbeApplyPhyLoopbackMode(OXL_ADAPTER_HANDLE handle) {
  zorbe_hw* hw = _OxlZorbeHw(handle);
  if (!copperPhy(hw)) return notImplemented();
  log("Setting up PHY 10G PCS DSQ System Loopback");
  // Sets the bit in register 0 of the PCS device, which is the one detection reads back.
  updatePhy(handle, kPcsDevice, 0, kMdioLoopback, true);
  // Only qxc forces the link here. The revert must clear the bit again, as a leftover would report
  // a link regardless of the cable.
  if (isQxc(handle)) setMacBits(handle, kMacc, kForceLinkUp);
  if (hw->phy.type == zorbe_phy_tn) OxlDelayMilliseconds(kPhyLoopbackSettleMs);
  log("Applied PHY loopback mode.");
  record(handle, OXL_LOOPBACK_MODE_PHY);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeRevertPhyLoopbackMode(OXL_ADAPTER_HANDLE handle) {
  if (!copperPhy(_OxlZorbeHw(handle))) return notImplemented();
  log("Undo PHY 10G PCS DSQ System Loopback");
  // Undoes the two steps of the apply in reverse order: first the forced link, then the PHY's
  // loopback bit.
  if (isQxc(handle)) clearMacBits(handle, kMacc, kForceLinkUp);
  updatePhy(handle, kPcsDevice, 0, kMdioLoopback, false);
  log("Cleared PHY loopback mode.");
  record(handle, OXL_LOOPBACK_MODE_NONE);
  return OXL_SUCCESS;
}

// ---- Transceiver

OXL_STATUS _OxlZorbeApplyTranscieverLoopbackMode(OXL_ADAPTER_HANDLE handle) {
  zorbe_hw* hw = _OxlZorbeHw(handle);
  if (isQxa(handle)) {
    log("Setting up Atlas loopback");
    // Bit 0 is what detection looks for; bit 4 of register 0x07 goes with it. The revert masks
    // 0xFE and 0xEF are the complements of these two values.
    updateAnalog(hw, kQxaTransceiver, 0x01);
    updateAnalog(hw, 0x07, 0x10);
    record(handle, OXL_LOOPBACK_MODE_TRANSCEIVER);
    return OXL_SUCCESS;
  }
  if (!isQxb(handle)) return notImplemented();
  log("Setting up Sorvel loopback");
  // The link mode changes and the pipeline is reset before the analog part is looped; the revert
  // runs the other way round.
  autocLinkMode(handle, hw, 3);
  zorbe_reset_pipeline_qxb(hw);
  const int32_t status = underAnalogSemaphore(hw, [&] {
    // Selects page 4 for both updates below, so register 0x00 is also meant on that page.
    zorbe_write_analog_reg8(hw, kAnalogPage, kTransceiverPage);
    updateAnalog(hw, kQxbTransceiver, 0x02);
    updateAnalog(hw, 0x00, 0x01);
  });
  log("Applied transceiver loopback mode.");
  record(handle, OXL_LOOPBACK_MODE_TRANSCEIVER);
  return asStatus(status);
}

OXL_STATUS _OxlZorbeRevertTranscieverLoopbackMode(OXL_ADAPTER_HANDLE handle) {
  zorbe_hw* hw = _OxlZorbeHw(handle);
  if (isQxa(handle)) {
    log("Clearing Atlas loopback");
    // Clears just the two bits the apply set, and leaves the transmitter-off bit in the same
    // register alone.
    updateAnalog(hw, kQxaTransceiver, 0, 0xFE);
    updateAnalog(hw, 0x07, 0, 0xEF);
    record(handle, OXL_LOOPBACK_MODE_NONE);
    return OXL_SUCCESS;
  }
  if (!isQxb(handle)) return notImplemented();
  log("Clearing Sorvel loopback");
  // The analog loopback is removed before the link mode is restored, the reverse of the apply.
  const int32_t status = underAnalogSemaphore(hw, [&] {
    zorbe_write_analog_reg8(hw, kAnalogPage, kTransceiverPage);
    updateAnalog(hw, kQxbTransceiver, 0, 0xFD);
    updateAnalog(hw, 0x00, 0, 0xFE);
  });
  // Takes the field out of the original AUTOC as a plain number, the form in which the apply
  // passes its 3.
  autocLinkMode(handle, hw, ZorbeAutoc{hw->mac.orig_autoc}.lms());
  zorbe_reset_pipeline_qxb(hw);
  log("Cleared transceiver loopback mode.");
  record(handle, OXL_LOOPBACK_MODE_NONE);
  return asStatus(status);
}

// ---- External

OXL_STATUS _OxlZorbeApplyExternalLoopbackMode(OXL_ADAPTER_HANDLE handle) {
  // Three cases: fiber, where only one kind of adapter needs register writes, the XAUI device,
  // where just the record changes, and qxc copper, where the PHY does the work.
  zorbe_hw* hw = _OxlZorbeHw(handle);
  if (_OxlZorbeGetMediaType(handle) == OXL_MEDIA_TYPE_FIBER) {
    log("Setting external loopback for fiber");
    OXL_STATUS status = OXL_SUCCESS;
    if (sfiOnQxbSfp(handle)) {
      // Starts at 0, which matches neither layer below. If the query fails without storing a
      // layer, no analog setting is written and the query's status is returned.
      OXL_PHYSICAL_LAYER_TYPE layer{};
      status = OxlGetSupportedPhysicalLayerType(handle, &layer);
      if (layer == kLayerSfpSr || layer == kLayerSfpLr) {
        const int32_t taken = underAnalogSemaphore(hw, [&] {
          log("Applying analog settings for external loopback");
          writeExternalAnalog(hw, true);
        });
        // The reset follows the settings and comes after the semaphore is released. It is left out
        // when the semaphore was not obtained, since nothing was written then.
        if (taken == ZORBE_SUCCESS) zorbe_reset_pipeline_qxb(hw);
        status = asStatus(taken);
      }
    }
    log("Applied external loopback mode.");
    record(handle, OXL_LOOPBACK_MODE_EXTERNAL);
    return status;
  }
  if (handle->VendorInfo.Device == ZORBE_QXB_XAUI_DEVICE_ID) {
    log("Setting external loopback for XAUI");
    log("Applied external loopback mode.");
    record(handle, OXL_LOOPBACK_MODE_EXTERNAL);
    return OXL_SUCCESS;
  }
  if (!isQxc(handle)) return notImplemented();
  log("Setting external loopback for copper");
  updatePhy(handle, kPmaDevice, kExternalLoopbackRegister, kExternalLoopback, true);
  log("Applied external loopback mode.");
  // Read for the debug log only: the function succeeds whether or not the PHY reports the external
  // loopback state.
  const UINT16 state = phyState(readPhy(handle, kAutonegDevice, kPhyStateRegister));
  OxlMaskedDebugPrint(kDebugLoopback, "External loopback mode %s established.\n",
                      state == kPhyStateExternalLoopback ? "" : "NOT");
  record(handle, OXL_LOOPBACK_MODE_EXTERNAL);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeRevertExternalLoopbackMode(OXL_ADAPTER_HANDLE handle) {
  zorbe_hw* hw = _OxlZorbeHw(handle);
  // Chosen by device type alone, unlike the apply, which asks for the media type first.
  if (isQxc(handle)) {
    updatePhy(handle, kPmaDevice, kExternalLoopbackRegister, kExternalLoopback, false);
    log("Cleared external loopback mode.");
    // Gives the PHY time to leave the loopback before its state is read. The caller is blocked for
    // these two seconds, and the state read afterwards only feeds the log.
    OxlDelayMilliseconds(kExternalRevertSettleMs);
    const UINT16 state = phyState(readPhy(handle, kAutonegDevice, kPhyStateRegister));
    OxlMaskedDebugPrint(kDebugLoopback, "PHY state %s moved to autonegotiation.\n",
                        state == kPhyStateAutoneg ? "" : "NOT");
    record(handle, OXL_LOOPBACK_MODE_NONE);
    return OXL_SUCCESS;
  }
  if (!isQxb(handle)) return notImplemented();
  // Through _OxlZorbeSetLoopbackMode this is reached on qxb only after detection has found the
  // apply value in place; a direct call writes the defaults on any qxb.
  const int32_t status = underAnalogSemaphore(hw, [&] {
    log("Applying default analog settings");
    writeExternalAnalog(hw, false);
  });
  if (status == ZORBE_SUCCESS) zorbe_reset_pipeline_qxb(hw);
  log("Cleared external loopback mode.");
  record(handle, OXL_LOOPBACK_MODE_NONE);
  return asStatus(status);
}

// ---- qxa's transmitter

OXL_STATUS _OxlQxaDisableTxAtlas(OXL_ADAPTER_HANDLE handle) {
  zorbe_hw* hw = _OxlZorbeHw(handle);
  if (hw == nullptr) return OXL_BAD_PARAMETER;
  // Sets bit 4 here and the upper four bits of registers 0x0B to 0x0D below; 0x05 becomes 0xF5.
  int32_t status = updateAnalog(hw, kQxaTransceiver, kQxaTransmitterOff);
  for (UINT32 reg : {0x0Bu, 0x0Cu, 0x0Du}) status = updateAnalog(hw, reg, 0xF0);
  return asStatus(status);
}

OXL_STATUS _OxlQxaEnableTxAtlas(OXL_ADAPTER_HANDLE handle) {
  zorbe_hw* hw = _OxlZorbeHw(handle);
  if (hw == nullptr) return OXL_BAD_PARAMETER;
  // Bit 4 stands for all four registers: if it is clear, the other three are not examined. This
  // makes the call cheap enough for every mode change.
  if ((readAnalog(hw, kQxaTransceiver) & kQxaTransmitterOff) == 0) return OXL_SUCCESS;
  // The complement is computed as an int; the cast cuts it to 0xEF, which keeps all but bit 4.
  int32_t status = updateAnalog(hw, kQxaTransceiver, 0, static_cast<UINT8>(~kQxaTransmitterOff));
  // Keeping 0x0F clears the upper four bits, so 0xF5 becomes 0x05.
  for (UINT32 reg : {0x0Bu, 0x0Cu, 0x0Du}) status = updateAnalog(hw, reg, 0, 0x0F);
  return asStatus(status);
}
