// Module 3's link slots: settings, capabilities, state, change and reset;
// pause time; PHY address, identity, registers, firmware version, reset and
// veto; I2C and analog access; media, module and physical-layer types; line
// loopback.
#include "oxl/adapters/module3/zorbe_link.h"

#include "oxl/adapters/module3/oxl_zorbe_adapter.h"
#include "oxl/adapters/module3/zorbe_link_regs.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_time.h"

using namespace zorbe_link;

namespace {

constexpr UINT32 kLinkSettingsSize = sizeof(OXL_LINK_SETTINGS);
// Written as it stands into the Size field of OXL_LINK_STATE; unlike kLinkSettingsSize it does not
// follow the struct if that changes.
constexpr UINT32 kLinkStateSize = 28;
// The filter on what _OxlZorbeGetLinkCapabilities reports. A speed bit outside these three is
// dropped there, so a request for it does not get past the check in requestedSpeed.
constexpr UINT32 kFamilySpeeds = OXL_SPEED_DUPLEX_100_FULL | OXL_SPEED_DUPLEX_1000_FULL | OXL_SPEED_DUPLEX_10G_FULL;
// Highest address that five bits can hold, the width of the address field in an MDIO frame.
constexpr UINT32 kMaxPhyAddress = 31;
constexpr UINT32 kMaxMdioDevice = 31;
constexpr OXL_REGISTER kMaxMdioRegister = 0xFFFF;
// A count, not a last index: onAnalogPage accepts pages 0 to 14 and refuses 15.
constexpr UINT32 kAnalogPages = 15;
constexpr UINT32 kPhyDebugMask = 0x00000040;
constexpr UINT32 kQxaResetLinkMs = 150;

OXL_STATUS hardwareFailure() { return OxlCode(OXL_CODE_HARDWARE_FAILURE); }

// The speed the settings ask for: false (logged) when the adapter lacks it.
bool requestedSpeed(OXL_ADAPTER_HANDLE handle, const OXL_LINK_SETTINGS& s, zorbe_link_speed* speed) {
  // Preset, so that a query that writes nothing leaves no speed to match. The query also
  // identifies the PHY on its way, which the setup that follows in _OxlZorbeResetLink relies on.
  OXL_SPEED_DUPLEX capabilities = OXL_SPEED_DUPLEX_NONE;
  OxlGetLinkCapabilities(handle, &capabilities);
  // Autonegotiation is all or nothing: each advertised speed has to be among the capabilities.
  // With capabilities of 100 and 1000 and an advertisement of 1000 and 10G, the intersection is
  // 1000 alone, which differs from the advertisement, so the request is refused. By then *speed
  // already holds the reduced set, so a caller may use it only after true.
  if (s.AutoNegEnabled) {
    OxlMaskedDebugPrint(kDebugLink, "Autoneg link reset\n");
    *speed = capabilities & s.AutoNegAdvertisedSpeedDuplex;
    if (*speed == s.AutoNegAdvertisedSpeedDuplex) return true;
    OxlMaskedDebugPrint(kDebugLink, "Unsupported autoneg speed settings 0x%X, adapter capabilities 0x%X\n",
                        static_cast<unsigned>(s.AutoNegAdvertisedSpeedDuplex), static_cast<unsigned>(capabilities));
    return false;
  }
  // Any forced bit outside the capabilities refuses the request. Forcing 10G on an adapter with
  // 100 and 1000 leaves the 10G bit standing after the mask. Here *speed is not written on
  // refusal.
  if ((s.ForcedSpeedDuplex & ~capabilities) != 0) {
    OxlMaskedDebugPrint(kDebugLink, "Forcing an unsupported speed\n");
    return false;
  }
  OxlMaskedDebugPrint(kDebugLink, "Forced link reset\n");
  *speed = s.ForcedSpeedDuplex;
  return true;
}

// Paged analog access: the page selected under the semaphore, then `access`.
template <typename Access>
OXL_STATUS onAnalogPage(OXL_ADAPTER_HANDLE handle, UINT32 page, Access access) {
  // The page register is shared state: the selected page holds for whichever access comes next.
  // Selecting and accessing therefore happen under one hold of the semaphore, or another holder
  // could switch the page in between.
  zorbe_hw* hw = _OxlZorbeHw(handle);
  if (page >= kAnalogPages) return OXL_BAD_PARAMETER;
  if (int32_t status = zorbe_acquire_swfw_semaphore(hw, kAnalogSemaphore); status != ZORBE_SUCCESS)
    return asStatus(status);
  zorbe_write_analog_reg8(hw, kAnalogPage, static_cast<UINT8>(page));
  // The result is kept until after the release, so the semaphore is given back whether or not the
  // access succeeded, and the caller still gets the code of the access. `access` must not take the
  // same semaphore or leave by an exception, as the release stands on the normal path only.
  const int32_t status = access(hw);
  zorbe_release_swfw_semaphore(hw, kAnalogSemaphore);
  return asStatus(status);
}

// The handle is checked first, and the short circuit keeps _OxlZorbeHw from being called with one
// that fails.
bool validAdapter(OXL_ADAPTER_HANDLE handle) { return OXL_IS_HANDLE_VALID(handle) && _OxlZorbeHw(handle) != nullptr; }

// A layer routine on the adapter's hw object, its code passed on as it comes.
template <auto Routine, typename... Args>
OXL_STATUS passOn(OXL_ADAPTER_HANDLE handle, Args... args) {
  // Only the adapter is checked here. Arguments go through by value, so an output pointer reaches
  // the layer unchanged and has to be checked by the caller beforehand, as the read functions
  // below do.
  if (!validAdapter(handle)) return OXL_BAD_PARAMETER;
  return asStatus(Routine(_OxlZorbeHw(handle), args...));
}

}  // namespace

// ---- Link settings, state and reset

OXL_STATUS _OxlZorbeSetupDefaultLinkSettings(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings) {
  zorbe_hw* hw = _OxlZorbeHw(handle);
  if (hw == nullptr || settings == nullptr) return OXL_BAD_PARAMETER;
  settings->Size = kLinkSettingsSize;
  settings->AutoNegAdvertisedFlowControl = OXL_FLOW_CONTROL_NONE;
  settings->LoopbackMode = OXL_LOOPBACK_MODE_NONE;
  // Both outputs are preset because the query's status is not consulted: if it writes nothing, the
  // settings come out as not autonegotiating, with the unknown speed as the forced one.
  zorbe_link_speed speed = ZORBE_LINK_SPEED_UNKNOWN;
  BOOLEAN autoneg = FALSE;
  zorbe_get_link_capabilities(hw, &speed, &autoneg);
  settings->AutoNegEnabled = autoneg;
  // The layer's speed bits are taken over by a plain cast, so the two sets of constants must keep
  // the same values. Unlike _OxlZorbeGetLinkCapabilities, nothing is masked with kFamilySpeeds.
  const OXL_SPEED_DUPLEX speeds = static_cast<OXL_SPEED_DUPLEX>(speed);
  // Exactly one of the two speed fields gets the speeds; the other is marked invalid, matching the
  // one AutoNegEnabled selects in requestedSpeed.
  settings->AutoNegAdvertisedSpeedDuplex = autoneg ? speeds : OXL_SPEED_DUPLEX_INVALID;
  settings->ForcedSpeedDuplex = autoneg ? OXL_SPEED_DUPLEX_INVALID : speeds;
  return OXL_SUCCESS;
}

// Gives the copy stored in the handle, which _OxlZorbeResetLink updates; the hardware is not
// asked, so this is what was requested and not what the link negotiated.
OXL_STATUS _OxlZorbeGetLinkSettings(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings) {
  if (settings == nullptr) return OXL_BAD_PARAMETER;
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  *settings = handle->LinkSettings;
  return OXL_SUCCESS;
}

// The PHY is identified before the query, as the answer can depend on it. When the layer fails,
// its translated code is returned and *capabilities stays as the caller left it.
OXL_STATUS _OxlZorbeGetLinkCapabilities(OXL_ADAPTER_HANDLE handle, OXL_SPEED_DUPLEX* capabilities) {
  if (capabilities == nullptr || !validAdapter(handle)) return OXL_BAD_PARAMETER;
  _OxlZorbeDetectPhy(handle);
  zorbe_link_speed speed = ZORBE_LINK_SPEED_UNKNOWN;
  BOOLEAN autoneg = FALSE;
  // A query that fails has no speeds to give.
  const int32_t status = zorbe_get_link_capabilities(_OxlZorbeHw(handle), &speed, &autoneg);
  if (status != ZORBE_SUCCESS) return _OxlZorbeLayerStatus(status);
  *capabilities = static_cast<OXL_SPEED_DUPLEX>(speed & kFamilySpeeds);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeGetLinkState(OXL_ADAPTER_HANDLE handle, OXL_LINK_STATE* state) {
  if (state == nullptr) return OXL_BAD_PARAMETER;
  if (!validAdapter(handle)) return OxlInvalidHandleStatus();
  zorbe_hw* hw = _OxlZorbeHw(handle);
  OxlMaskedDebugPrint(kDebugLinkState, "Checking for loopback mode\n");
  _OxlZorbeGetLoopbackMode(handle, &state->LoopbackMode);
  OxlMaskedDebugPrint(kDebugLinkState, "No loopback mode. reading the LINKS register 0x42A4.\n");

  // Detection runs on each call, ahead of the link check, so that the check and the media type
  // further down work with a freshly identified PHY. This makes a state query more than a register
  // read.
  _OxlZorbeDetectPhy(handle);
  zorbe_link_speed speed = ZORBE_LINK_SPEED_UNKNOWN;
  BOOLEAN up = FALSE;
  zorbe_check_link(hw, &speed, &up, FALSE);
  // A multispeed fiber link that is down gets one reset with the stored settings and one more
  // check. The null state argument matters: with a state to fill, the reset would ask for the link
  // state again and the two functions would call each other without end while the link stays down.
  if (!up && hw->phy.multispeed_fiber) {
    OxlResetLink(handle, nullptr, nullptr);
    zorbe_check_link(hw, &speed, &up, FALSE);
  }

  state->Size = kLinkStateSize;
  if (up) {
    OxlMaskedDebugPrint(kDebugLinkState, "Links up bit Bit 30 indicates adapter has link.\n");
    state->LinkEstablished = TRUE;
    state->MediaPresent = TRUE;
    if (speed == ZORBE_LINK_SPEED_10GB_FULL) {
      state->LinkSpeedDuplex = OXL_SPEED_DUPLEX_10G_FULL;
      OxlMaskedDebugPrint(kDebugLinkState, "10gb full link found.\n");
    } else if (speed == ZORBE_LINK_SPEED_1GB_FULL) {
      state->LinkSpeedDuplex = OXL_SPEED_DUPLEX_1000_FULL;
      OxlMaskedDebugPrint(kDebugLinkState, "1gb full link found.\n");
    } else if (speed == ZORBE_LINK_SPEED_100_FULL) {
      state->LinkSpeedDuplex = OXL_SPEED_DUPLEX_100_FULL;
      OxlMaskedDebugPrint(kDebugLinkState, "100mb full link found.\n");
    }
  } else {
    OxlMaskedDebugPrint(kDebugLinkState, "No Link according to bit 30 of LINKS register.\n");
    state->LinkSpeedDuplex = OXL_SPEED_DUPLEX_NONE;
    state->LinkEstablished = FALSE;
    state->MediaPresent = FALSE;
  }
  // Taken from the stored settings, so it is the flow control that was advertised and not a
  // negotiated result.
  state->LinkFlowControl = handle->LinkSettings.AutoNegAdvertisedFlowControl;
  state->MediaType = _OxlZorbeGetMediaType(handle);
  OxlMaskedDebugPrint(kDebugLinkState, "OxlZorbeGetLinkState: returning(%08X)\n", 0u);
  OxlMaskedDebugPrint(kDebugLinkState, " LinkEstablished = %d\n", static_cast<int>(state->LinkEstablished));
  OxlMaskedDebugPrint(kDebugLinkState, " LinkSpeedDuplex = 0x%x\n", static_cast<unsigned>(state->LinkSpeedDuplex));
  OxlMaskedDebugPrint(kDebugLinkState, " MediaType       = %d\n", static_cast<int>(state->MediaType));
  OxlMaskedDebugPrint(kDebugLinkState, " LoopbackMode    = 0x%x\n", static_cast<unsigned>(state->LoopbackMode));
  return OXL_SUCCESS;
}

// Answers from the interrupt cause first. Multispeed fiber has a second test, on levels instead of
// an event: pin bit 0 low while the link is down. That answer stays TRUE on every call for as long
// as both hold, so a caller that polls can see it repeatedly.
BOOLEAN _OxlZorbeHasLinkChanged(OXL_ADAPTER_HANDLE handle) {
  if (!validAdapter(handle)) return FALSE;
  if (readMac(handle, kEicr) & kEicrLinkChange) return TRUE;
  if (!_OxlZorbeHw(handle)->phy.multispeed_fiber) return FALSE;
  const UINT32 pins = readMac(handle, kPins);
  const UINT32 links = readMac(handle, kLinks);
  return (pins & 0x1) == 0 && (links & kLinksUp) == 0 ? TRUE : FALSE;
}

// Takes new settings, or the stored ones when `settings` is null, then checks the speed, sets the
// loopback mode and sets up the link, in that order. The status returned is the verdict on the
// requested speed; OXL_BAD_PARAMETER means neither loopback nor link was touched by this call.
OXL_STATUS _OxlZorbeResetLink(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings, OXL_LINK_STATE* state) {
  OxlMaskedDebugPrint(kDebugEntry | kDebugLink, "Entering OxlZorbeResetLink ....\n");
  if (!validAdapter(handle)) return OxlInvalidHandleStatus();
  zorbe_hw* hw = _OxlZorbeHw(handle);
  OXL_LINK_SETTINGS local{};
  if (settings != nullptr) {
    handle->LinkSettings = *settings;
    _OxlPrintLinkSettings(kDebugLink, "OxlZorbeResetLink", *settings);
    local = *settings;
  } else {
    OxlGetLinkSettings(handle, &local);
  }

  OXL_STATUS status = OXL_SUCCESS;
  zorbe_link_speed speed = ZORBE_LINK_SPEED_UNKNOWN;
  // Only a request without loopback has its speed checked. With a loopback mode, `speed` stays
  // unknown and is not used, since zorbe_setup_link is skipped below.
  if (local.LoopbackMode == OXL_LOOPBACK_MODE_NONE) {
    OxlMaskedDebugPrint(kDebugLink, "OXL_LOOPBACK_MODE_NONE is set\n");
    if (!requestedSpeed(handle, local, &speed)) status = OXL_BAD_PARAMETER;
  }
  if (status == OXL_SUCCESS) {
    handle->LinkSettings = local;
    // The copper loopbacks need the PHY known; without a loopback the
    // capabilities above have identified it.
    if (local.LoopbackMode != OXL_LOOPBACK_MODE_NONE && hw->phy.type == zorbe_phy_unknown) _OxlZorbeDetectPhy(handle);
    // Runs for OXL_LOOPBACK_MODE_NONE as well, and before the link setup, so the mode is settled
    // by the time zorbe_setup_link starts.
    _OxlZorbeSetLoopbackMode(handle, &local);
    if (local.LoopbackMode == OXL_LOOPBACK_MODE_NONE) {
      OxlMaskedDebugPrint(kDebugLink, "Calling zorbe_setup_link\n");
      zorbe_setup_link(hw, speed, FALSE);
    } else if (isQxb(handle) && local.LoopbackMode == OXL_LOOPBACK_MODE_TRANSCEIVER) {
      zorbe_reset_pipeline_qxb(hw);
    }
  }
  // The state is read for refused settings too, so the caller still learns how the link stands. On
  // Qxa the wait comes after this read and applies to every outcome.
  if (state != nullptr) OxlGetLinkState(handle, state);
  if (isQxa(handle)) OxlDelayMilliseconds(kQxaResetLinkMs);
  return status;
}

// ---- Flow control

namespace {

// The register and the half of the current transmit queue.
struct PauseSlot {
  OXL_REGISTER reg;
  UINT32 shift;
};
PauseSlot pauseSlot(OXL_ADAPTER_HANDLE handle) {
  const UINT32 queue = _OxlZorbeInterface(handle)->CurrentTxQueue;
  // Each 32-bit register holds two queues, the even one in the low half. Queue 5 gives register
  // kFcttv + 4 * 2 = kFcttv + 8 and shift 16; queue 4 gives the same register and shift 0.
  return {kFcttv + 4 * (queue / 2), (queue & 1) * 16};
}

}  // namespace

OXL_STATUS _OxlZorbeGetFlowControlPauseTime(OXL_ADAPTER_HANDLE handle, UINT32* pauseTime) {
  if (pauseTime == nullptr) return OXL_BAD_PARAMETER;
  if (!validAdapter(handle)) return OxlInvalidHandleStatus();
  const PauseSlot slot = pauseSlot(handle);
  *pauseTime = (readMac(handle, slot.reg) >> slot.shift) & 0xFFFF;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeSetFlowControlPauseTime(OXL_ADAPTER_HANDLE handle, UINT32 pauseTime) {
  if (!validAdapter(handle)) return OxlInvalidHandleStatus();
  const PauseSlot slot = pauseSlot(handle);
  // Read, change, write, because the other half belongs to the neighbouring queue. For queue 5, a
  // register of 0xAAAABBBB and a pause time of 0x1234, 0x0000BBBB is kept and 0x1234BBBB written.
  // Bits of pauseTime above the low 16 are cut off: 0x12345 is stored as 0x2345. Nothing locks the
  // register between the read and the write.
  const UINT32 kept = readMac(handle, slot.reg) & ~(0xFFFFu << slot.shift);
  writeMac(handle, slot.reg, kept | (pauseTime & 0xFFFF) << slot.shift);
  return OXL_SUCCESS;
}

// ---- PHY

UINT32 _OxlZorbeGetPhyAddress(OXL_ADAPTER_HANDLE handle) {
  // 0xFFFFFFFF lies outside the 0 to 31 that _OxlZorbeSetPhyAddress accepts, so it cannot be
  // mistaken for an address set there.
  if (!validAdapter(handle)) return 0xFFFFFFFF;
  return _OxlZorbeHw(handle)->phy.addr;
}

OXL_STATUS _OxlZorbeSetPhyAddress(OXL_ADAPTER_HANDLE handle, UINT32 address) {
  if (!validAdapter(handle) || address > kMaxPhyAddress) return OXL_BAD_PARAMETER;
  // Changes only the address in the hw object; no register is written and no identification is
  // started.
  _OxlZorbeHw(handle)->phy.addr = address;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeGetPhyId(OXL_ADAPTER_HANDLE handle, UINT32* id) {
  if (id == nullptr || !validAdapter(handle)) return OXL_BAD_PARAMETER;
  zorbe_hw* hw = _OxlZorbeHw(handle);
  // An id of 0 stands for not yet identified. Once an id is known it is returned without going to
  // the hardware; if identification leaves it at 0, the caller gets 0 with OXL_SUCCESS.
  if (hw->phy.id == 0) zorbe_identify_phy(hw);
  *id = hw->phy.id;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeDetectPhy(OXL_ADAPTER_HANDLE handle) {
  zorbe_hw* hw = _OxlZorbeHw(handle);
  if (hw == nullptr) return OxlInvalidHandleStatus();
  const int32_t status = zorbe_identify_phy(hw);
  // The init hook is optional and runs even after a failed identification; its own result does not
  // enter the status, which reflects the identification alone.
  if (hw->phy.ops.init != nullptr) hw->phy.ops.init(hw);
  return status == ZORBE_SUCCESS ? OXL_SUCCESS : hardwareFailure();
}

// The short forms address the PMA device; the checks and the error codes are those of the Ex
// forms.
OXL_STATUS _OxlZorbeReadPhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value) {
  return _OxlZorbeReadPhyRegister16Ex(handle, kPmaDevice, reg, value);
}

OXL_STATUS _OxlZorbeWritePhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value) {
  return _OxlZorbeWritePhyRegister16Ex(handle, kPmaDevice, reg, value);
}

// Any failure of the layer becomes the one hardware failure code, so callers cannot tell its
// causes apart. The range check keeps an oversized device or register from reaching the layer.
OXL_STATUS _OxlZorbeReadPhyRegister16Ex(OXL_ADAPTER_HANDLE handle, UINT32 device, OXL_REGISTER reg, UINT16* value) {
  if (!validAdapter(handle)) return OxlInvalidHandleStatus();
  if (value == nullptr) return OXL_BAD_PARAMETER;
  // The frame has five bits of device and sixteen of register.
  if (device > kMaxMdioDevice || reg > kMaxMdioRegister) return OXL_BAD_PARAMETER;
  return zorbe_read_phy_reg(_OxlZorbeHw(handle), reg, device, value) == ZORBE_SUCCESS ? OXL_SUCCESS
                                                                                       : hardwareFailure();
}

OXL_STATUS _OxlZorbeWritePhyRegister16Ex(OXL_ADAPTER_HANDLE handle, UINT32 device, OXL_REGISTER reg, UINT16 value) {
  if (!validAdapter(handle)) return OxlInvalidHandleStatus();
  if (device > kMaxMdioDevice || reg > kMaxMdioRegister) return OXL_BAD_PARAMETER;
  return zorbe_write_phy_reg(_OxlZorbeHw(handle), reg, device, value) == ZORBE_SUCCESS ? OXL_SUCCESS
                                                                                        : hardwareFailure();
}

OXL_STATUS _OxlZorbeGetPhyFwVersion(OXL_ADAPTER_HANDLE handle, UINT16* version) {
  if (!validAdapter(handle)) return OxlInvalidHandleStatus();
  if (version == nullptr) return OXL_BAD_PARAMETER;
  zorbe_hw* hw = _OxlZorbeHw(handle);
  // Other PHYs are turned away before the layer is asked, and *version is then left unwritten.
  if (!copperPhy(hw)) return OxlCode(OXL_CODE_FEATURE_NOT_ENABLED);
  return _OxlZorbeLayerStatus(zorbe_get_phy_firmware_version(hw, version));
}

OXL_STATUS _OxlZorbeResetPhy(OXL_ADAPTER_HANDLE handle) {
  if (!validAdapter(handle)) return OxlInvalidHandleStatus();
  zorbe_hw* hw = _OxlZorbeHw(handle);
  OxlMaskedDebugPrint(kDebugPhy, "Calling into shared code to reset the PHY\n");
  UINT32 index = 0;
  // `index` carries what the push reports to the matching pop below, so the two must stay paired,
  // with no return between them.
  OxlDebugPrintCheckAndPushMask(kDebugPhy, kPhyDebugMask, &index, TRUE);
  // The flag is meant for this one reset. It is cleared straight after the call, whatever the
  // status, so that resets started elsewhere do not run with it set.
  hw->phy.reset_if_overtemp = TRUE;
  const int32_t status = zorbe_reset_phy(hw);
  hw->phy.reset_if_overtemp = FALSE;
  OxlDebugPrintCheckAndPopMask(kDebugPhy, index);
  if (status == ZORBE_SUCCESS) return OXL_SUCCESS;
  // Kept apart from a real failure, so a caller can tell a PHY without a reset routine from one
  // whose reset went wrong.
  if (status == ZORBE_NOT_IMPLEMENTED) return notImplemented();
  return OxlCode(OXL_CODE_ADAPTER_RESET_FAILED);
}

BOOLEAN _OxlZorbeCheckIfPhyResetIsBlocked(OXL_ADAPTER_HANDLE handle) {
  // Without the veto flag in InitFlags the register is not read at all and the reset counts as not
  // blocked; the same answer is given for an invalid adapter.
  if (!validAdapter(handle) || (handle->InitFlags & ZORBE_INIT_PHY_RESET_VETO) == 0) return FALSE;
  return (readMac(handle, kMmngc) & kPhyResetVeto) != 0 ? TRUE : FALSE;
}

// ---- I2C and analog registers

OXL_STATUS _OxlZorbeReadI2CEeprom8(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8* value) {
  // Checked here because passOn looks only at the adapter.
  if (value == nullptr) return OXL_BAD_PARAMETER;
  return passOn<zorbe_read_i2c_eeprom>(handle, offset, value);
}

OXL_STATUS _OxlZorbeWriteI2CEeprom8(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8 value) {
  return passOn<zorbe_write_i2c_eeprom>(handle, offset, value);
}

OXL_STATUS _OxlZorbeReadI2CByte(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8 deviceAddress, UINT8* value) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  return passOn<zorbe_read_i2c_byte>(handle, offset, deviceAddress, value);
}

OXL_STATUS _OxlZorbeWriteI2CByte(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8 deviceAddress, UINT8 value) {
  return passOn<zorbe_write_i2c_byte>(handle, offset, deviceAddress, value);
}

OXL_STATUS _OxlZorbeReadAnalogReg8(OXL_ADAPTER_HANDLE handle, UINT32 reg, UINT8* value) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  return passOn<zorbe_read_analog_reg8>(handle, reg, value);
}

OXL_STATUS _OxlZorbeWriteAnalogReg8(OXL_ADAPTER_HANDLE handle, UINT32 reg, UINT8 value) {
  return passOn<zorbe_write_analog_reg8>(handle, reg, value);
}

OXL_STATUS _OxlZorbeReadAnalogReg8Ex(OXL_ADAPTER_HANDLE handle, UINT32 page, UINT32 reg, UINT8* value) {
  if (value == nullptr || !validAdapter(handle)) return OXL_BAD_PARAMETER;
  // Qxa has no paging here: `page` is ignored, so even a value of 15 or more is accepted, and the
  // plain access is used without the semaphore taken by onAnalogPage.
  if (isQxa(handle)) return _OxlZorbeReadAnalogReg8(handle, reg, value);
  return onAnalogPage(handle, page, [&](zorbe_hw* hw) { return zorbe_read_analog_reg8(hw, reg, value); });
}

OXL_STATUS _OxlZorbeWriteAnalogReg8Ex(OXL_ADAPTER_HANDLE handle, UINT32 page, UINT32 reg, UINT8 value) {
  if (!validAdapter(handle)) return OXL_BAD_PARAMETER;
  // As in the read, Qxa ignores the page. On the others the write happens while the selected page
  // is still protected by the semaphore.
  if (isQxa(handle)) return _OxlZorbeWriteAnalogReg8(handle, reg, value);
  return onAnalogPage(handle, page, [&](zorbe_hw* hw) { return zorbe_write_analog_reg8(hw, reg, value); });
}

// ---- Media and modules

OXL_MEDIA_TYPE _OxlZorbeGetMediaType(OXL_ADAPTER_HANDLE handle) {
  if (!validAdapter(handle)) return OXL_MEDIA_TYPE_NONE;
  switch (zorbe_get_media_type(_OxlZorbeHw(handle))) {
    case zorbe_media_type_fiber:
    case zorbe_media_type_fiber_fixed:
    case zorbe_media_type_fiber_lco:
    // CX4 is reported as fiber, so a caller cannot tell the two apart from this result.
    case zorbe_media_type_cx4:
      OxlMaskedDebugPrint(kDebugLinkState, "Media type is fiber.\n");
      return OXL_MEDIA_TYPE_FIBER;
    case zorbe_media_type_fiber_qsfp:
      OxlMaskedDebugPrint(kDebugLinkState, "Media type is QSFP.\n");
      return OXL_MEDIA_TYPE_QSFP;
    case zorbe_media_type_copper:
      OxlMaskedDebugPrint(kDebugLinkState, "Media type is copper.\n");
      return OXL_MEDIA_TYPE_COPPER;
    case zorbe_media_type_backplane:
      OxlMaskedDebugPrint(kDebugLinkState, "Media type is SerDes.\n");
      return OXL_MEDIA_TYPE_INTERNAL_SERDES;
    default:
      return OXL_MEDIA_TYPE_NONE;
  }
}

OXL_SFP_TYPE _OxlZorbeGetSfpType(OXL_ADAPTER_HANDLE handle) {
  if (!validAdapter(handle)) return OXL_SFP_TYPE_UNKNOWN;
  // Reads the type found by the last identification and starts none itself, so it is only as
  // recent as that. Copper and fiber 1G modules are folded into the same two answers as the 10G
  // ones; types not listed come out as unknown.
  switch (_OxlZorbeHw(handle)->phy.sfp_type) {
    case zorbe_sfp_type_da_cu:
    case zorbe_sfp_type_da_cu_core0:
    case zorbe_sfp_type_da_cu_core1:
    case zorbe_sfp_type_da_act_lmt_core0:
    case zorbe_sfp_type_da_act_lmt_core1:
    case zorbe_sfp_type_1g_cu_core0:
    case zorbe_sfp_type_1g_cu_core1:
      return OXL_SFP_TYPE_CU;
    case zorbe_sfp_type_sr:
    case zorbe_sfp_type_lr:
    case zorbe_sfp_type_srlr_core0:
    case zorbe_sfp_type_srlr_core1:
    case zorbe_sfp_type_1g_sx_core0:
    case zorbe_sfp_type_1g_sx_core1:
    case zorbe_sfp_type_1g_lx_core0:
    case zorbe_sfp_type_1g_lx_core1:
    case zorbe_sfp_type_er_core0:
    case zorbe_sfp_type_er_core1:
      return OXL_SFP_TYPE_FIBER;
    case zorbe_sfp_type_not_present:
      return OXL_SFP_TYPE_NOT_PRESENT;
    default:
      return OXL_SFP_TYPE_UNKNOWN;
  }
}

OXL_STATUS _OxlZorbeGetSupportedPhysicalLayerType(OXL_ADAPTER_HANDLE handle, OXL_PHYSICAL_LAYER_TYPE* types) {
  if (types == nullptr) return OXL_BAD_PARAMETER;
  if (!validAdapter(handle)) return OxlInvalidHandleStatus();
  // With the module known to be absent the layer is not asked, and the answer is an empty set with
  // OXL_SUCCESS, not an error.
  zorbe_hw* hw = _OxlZorbeHw(handle);
  *types = static_cast<OXL_PHYSICAL_LAYER_TYPE>(
      hw->phy.sfp_type == zorbe_sfp_type_not_present ? 0 : zorbe_get_supported_physical_layer(hw));
  return OXL_SUCCESS;
}

// ---- Line loopback

OXL_STATUS _OxlZorbeSetLineLoopback(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  if (!validAdapter(handle)) return OxlInvalidHandleStatus();
  OXL_LINK_STATE state{};
  // Needed for the loopback mode tested below. On multispeed fiber without link this call can
  // itself reset the link.
  OxlGetLinkState(handle, &state);
  // This PHY type loops back through its own control register over MDIO. The value is read first
  // so that the other control bits survive, and the MAC register used further down stays
  // untouched. The loopback mode in `state` plays no part on this path.
  if (_OxlZorbeHw(handle)->phy.type == zorbe_phy_tn) {
    UINT16 control = 0;
    OxlReadPhyRegister16Ex(handle, kPhyXsDevice, 0, &control);
    control = static_cast<UINT16>(enable ? control | kMdioLoopback : control & ~kMdioLoopback);
    OxlWritePhyRegister16Ex(handle, kPhyXsDevice, 0, control);
    return OXL_SUCCESS;
  }
  // Line loopback cannot be switched on over another loopback mode. Switching it off is not
  // subject to this test, so it can be undone in any mode.
  if (enable && state.LoopbackMode != OXL_LOOPBACK_MODE_NONE) return notImplemented();
  if (enable)
    setMacBits(handle, kLineLoopbackControl, kLineLoopback);
  else
    clearMacBits(handle, kLineLoopbackControl, kLineLoopback);
  return OXL_SUCCESS;
}
