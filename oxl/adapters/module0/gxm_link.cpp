// Module 0's link operations: the link records to and from the hardware
// layer, link reset and state, media, capabilities, pause time, PHY reset,
// the MAC address, the server families' link modes, K1 and EEE; and the
// small pieces the start and reset use: bus information, the reported
// loopback mode, the PHY script of one type, the transmit and receive
// units, the transmit-buffer reset and the EECD width.
#include "oxl/adapters/module0/gxm_link.h"

#include <cstring>

#include "oxl/adapters/module0/gxm_hwlog.h"
#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxm_link.h"
#include "oxl/adapters/module0/gxm_loopback.h"
#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_qeba_i2c.h"
#include "oxl/adapters/module0/gxn/gxn_qebf.h"
#include "oxl/adapters/module0/gxn/gxn_qoxa.h"
#include "oxl/device/oxl_block.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_link_mode.h"
#include "oxl/device/oxl_tx_buffers.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_ids.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kLinkSettingsSize = sizeof(OXL_LINK_SETTINGS);
constexpr UINT32 kDebugLink = 0x00001000;
constexpr UINT32 kDebugLinkState = 0x00002000;
constexpr UINT32 kDebugK1 = 0x00100000;
constexpr UINT32 kDebugEntry = 0x00010000;

constexpr OXL_REGISTER kCtrl = 0x00000;
constexpr OXL_REGISTER kStatus = 0x00008;
constexpr OXL_REGISTER kEecd = 0x00010;
constexpr OXL_REGISTER kCtrlExt = 0x00018;
constexpr OXL_REGISTER kInterconnect = 0x00034;
constexpr OXL_REGISTER kIcr = 0x000C0;
constexpr OXL_REGISTER kRctl = 0x00100;
constexpr OXL_REGISTER kFcttv = 0x00170;
constexpr OXL_REGISTER kTctl = 0x00400;
constexpr OXL_REGISTER kPcsLctl = 0x04208;
constexpr OXL_REGISTER kRal0 = 0x05400;

// The high dword of receive-address entry n. The oldest MAC moves the table
// by its base only, so its high dwords follow the translated base.
OXL_REGISTER receiveAddressHigh(OXL_ADAPTER_HANDLE handle, UINT32 n) {
  // An entry takes eight bytes with the low dword first, so on the untranslated base 0x05400 the
  // high dword of entry 0 is at 0x05404 and that of entry 14 at 0x05474.
  const OXL_REGISTER base = handle->OxlMacType == GXM_QAPC ? gxn_qapc_register(kRal0) : kRal0;
  return base + 8 * n + 4;
}

constexpr OXL_REGISTER kWakeUpControl = 0x05800;
constexpr OXL_REGISTER kMrqc = 0x05818;
constexpr OXL_REGISTER kQueue0Control = 0x02814;
// The mode field is bits 22 and 23, which makes the mask 0x00C00000. The getter reads it as a
// number from 0 to 3, while the setter clears it and then sets single bits in it.
constexpr UINT32 kLinkModeShift = 22;
constexpr UINT32 kLinkModeMask = 0x3u << kLinkModeShift;
// Bits 1 to 4 and bit 15. Enabling sets all five at once and may take three of them out again;
// disabling clears all five, so the two directions must share this one mask.
constexpr UINT32 kReceiveEnable = 0x0000801E;

// The code compares these numbers by order as well as by equality: "at least kServerFirst" opens
// the link-mode functions and "at least kQebc" picks the newer register layout. A new type must
// get a number that falls on the right side of both limits.
constexpr OXL_MAC_TYPE kServerFirst = 60;
constexpr OXL_MAC_TYPE kQebb = 62;
constexpr OXL_MAC_TYPE kQebc = 64;
constexpr OXL_MAC_TYPE kQebe = 67;

UINT32 readMac(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg) { return _OxlReadMacReg(handle, reg); }
OXL_STATUS writeMac(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) {
  return OxlWriteMacRegister32(handle, reg, value);
}

// The index goes straight into the table without a bounds check, so it must be 0 to 5. Entry 1 has
// no name and yields a null string.
OXL_LINK_MODE linkModeOf(UINT32 index) {
  static constexpr const CHAR* kNames[] = {"Unknown", nullptr, "Copper", "SGMII", "SerDes", "1000BASE-KX"};
  return _OxlMakeLinkMode(index, kNames[index]);
}
// These values are positions in kNames and are also what _OxlGxmSetLinkMode compares a requested
// mode with, so table and constants have to change together.
constexpr UINT32 kModeUnknown = 0;
constexpr UINT32 kModeCopper = 2;
constexpr UINT32 kModeSgmii = 3;
constexpr UINT32 kModeSerdes = 4;
constexpr UINT32 kModeKx = 5;

// The library's speed/duplex value of a speed and duplex.
OXL_SPEED_DUPLEX speedDuplexOf(UINT16 speed, UINT16 duplex) {
  // Duplex is coded 2 for full and 1 for half: speed 100 with duplex 1 gives
  // OXL_SPEED_DUPLEX_100_HALF. Other pairs give the invalid value, including the 0 and 0 that
  // OxlGxmGetLinkState starts from.
  if (duplex == 2) {
    if (speed == 1000) return OXL_SPEED_DUPLEX_1000_FULL;
    if (speed == 100) return OXL_SPEED_DUPLEX_100_FULL;
    if (speed == 10) return OXL_SPEED_DUPLEX_10_FULL;
  } else if (duplex == 1) {
    if (speed == 1000) return OXL_SPEED_DUPLEX_1000_HALF;
    if (speed == 100) return OXL_SPEED_DUPLEX_100_HALF;
    if (speed == 10) return OXL_SPEED_DUPLEX_10_HALF;
  }
  return OXL_SPEED_DUPLEX_INVALID;
}

}  // namespace

// ---- Link records

void _OxlGxmMapLinkSettingsToShared(OXL_LINK_SETTINGS* settings, gxn_hw* hw) {
  // Only the shared record changes here; no register is touched until a later library call such as
  // gxn_setup_link works from it. LoopbackMode is not carried over, because OxlGxmResetLink
  // handles it separately.
  hw->mac.autoneg = settings->AutoNegEnabled != FALSE;
  hw->fc.current_mode = static_cast<gxn_fc_mode>(settings->AutoNegAdvertisedFlowControl);
  hw->phy.autoneg_advertised = static_cast<UINT16>(settings->AutoNegAdvertisedSpeedDuplex);
  _OxlGxmSetForcedSpeedDuplexSettings(settings, hw);
  hw->phy.autoneg_wait_to_complete = settings->WaitForAutoNegToComplete != FALSE;
}

void _OxlGxmMapSharedToLinkSettings(gxn_hw* hw, OXL_LINK_SETTINGS* settings) {
  settings->Size = kLinkSettingsSize;
  settings->AutoNegEnabled = hw->mac.autoneg ? TRUE : FALSE;
  settings->AutoNegAdvertisedFlowControl = static_cast<OXL_FLOW_CONTROL>(hw->fc.current_mode);
  settings->AutoNegAdvertisedSpeedDuplex = static_cast<OXL_SPEED_DUPLEX>(hw->phy.autoneg_advertised);
  _OxlGxmGetForcedSpeedDuplexSettings(hw, settings);
  // The shared record is not asked about loopback, so the field is set to the value that
  // OxlGxmResetLink takes as "no loopback request, just set up the link".
  settings->LoopbackMode = OXL_LOOPBACK_MODE_INVALID;
  settings->WaitForAutoNegToComplete = hw->phy.autoneg_wait_to_complete ? TRUE : FALSE;
}

void _OxlGxmSetForcedSpeedDuplexSettings(OXL_LINK_SETTINGS* settings, gxn_hw* hw) {
  // The cast keeps the low eight bits, so the getter below gives back the same setting only when
  // it fits in a byte.
  hw->mac.forced_speed_duplex = static_cast<UINT8>(settings->ForcedSpeedDuplex);
}

void _OxlGxmGetForcedSpeedDuplexSettings(gxn_hw* hw, OXL_LINK_SETTINGS* settings) {
  settings->ForcedSpeedDuplex = static_cast<OXL_SPEED_DUPLEX>(hw->mac.forced_speed_duplex);
}

void _OxlGxmSetDefaultLinkSettings(OXL_ADAPTER_STRUCTURE* adapter, OXL_LINK_SETTINGS* settings) {
  settings->Size = kLinkSettingsSize;
  settings->AutoNegEnabled = TRUE;
  settings->AutoNegAdvertisedFlowControl = OXL_FLOW_CONTROL_NONE;
  settings->LoopbackMode = OXL_LOOPBACK_MODE_INVALID;
  settings->WaitForAutoNegToComplete = FALSE;
  // Copper advertises the whole 0x2F set and forces nothing. The other media name a single speed,
  // and put it in both the advertised and the forced field.
  if (OxlGetMediaType(adapter) == OXL_MEDIA_TYPE_COPPER) {
    settings->AutoNegAdvertisedSpeedDuplex = static_cast<OXL_SPEED_DUPLEX>(0x2F);
    settings->ForcedSpeedDuplex = OXL_SPEED_DUPLEX_INVALID;
    return;
  }
  // The query's status is not looked at. If it leaves the variable at NONE, the 1000 full bit is
  // missing and the choice falls to 100 full.
  OXL_SPEED_DUPLEX capabilities = OXL_SPEED_DUPLEX_NONE;
  OxlGetLinkCapabilities(adapter, &capabilities);
  const OXL_SPEED_DUPLEX chosen =
      (capabilities & OXL_SPEED_DUPLEX_1000_FULL) ? OXL_SPEED_DUPLEX_1000_FULL : OXL_SPEED_DUPLEX_100_FULL;
  settings->AutoNegAdvertisedSpeedDuplex = chosen;
  settings->ForcedSpeedDuplex = chosen;
}

// Gives back the copy held in the handle, which OxlGxmResetLink replaces when a caller passes
// settings. The hardware is not read.
OXL_STATUS OxlGxmGetLinkSettings(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings) {
  if (settings == nullptr) return OXL_BAD_PARAMETER;
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  *settings = handle->LinkSettings;
  return OXL_SUCCESS;
}

// ---- Reset and state

OXL_STATUS OxlGxmResetLink(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings, OXL_LINK_STATE* state) {
  // Runs in four stages: take over the settings, deal with the loopback request, set up the link
  // if that request allows it, and read the link state back. The last stage can replace the status
  // that the earlier ones produced.
  OxlMaskedDebugPrint(kDebugEntry | kDebugLink, "Entering OxlGxmResetLink ....\n");
  if (!OXL_IS_HANDLE_VALID(handle)) {
    OxlMaskedDebugPrint(kDebugLink, "OxlGxm failed because parameters were invalid\n");
    return OxlInvalidHandleStatus();
  }
  // Both work records are obtained before anything is changed, so a failed allocation returns with
  // the handle and the shared record as they were. They are used only where the caller passed a
  // null pointer.
  OxlBlock<OXL_LINK_STATE> workState(1);
  OxlBlock<OXL_LINK_SETTINGS> workSettings(1);
  if (workState.data() == nullptr || workSettings.data() == nullptr) {
    OxlMaskedDebugPrint(kDebugLink, "OxlGxm failed because parameters were invalid\n");
    return OxlInvalidHandleStatus();
  }
  gxn_hw* hw = _OxlGxmHw(handle);
  const OXL_MAC_TYPE type = handle->OxlMacType;
  OXL_LINK_SETTINGS* used = settings;
  if (settings != nullptr) {
    _OxlGxmMapLinkSettingsToShared(settings, hw);
    // The copy is taken before LoopbackMode is rewritten below, so the handle remembers the mode
    // as it was requested.
    handle->LinkSettings = *settings;
    _OxlPrintLinkSettings(kDebugLink, "OxlGxmResetLink", *settings);
  } else {
    // Without settings from the caller the stored ones are used again. They are not mapped into
    // the shared record on this path, so gxn_setup_link works with what that record already holds.
    OxlGetLinkSettings(handle, workSettings.data());
    used = workSettings.data();
  }
  // A starting value only: each of the three loopback cases below leads to an assignment that
  // replaces it.
  OXL_STATUS status = OxlInvalidHandleStatus();
  bool setUpLink = false;
  // NONE asks for a running loopback to be ended and is followed by a normal link setup. INVALID
  // asks for nothing and goes to the setup directly. A real loopback mode skips the setup, which
  // would otherwise run over the loopback just configured.
  if (used->LoopbackMode == OXL_LOOPBACK_MODE_NONE) {
    _OxlGxmSetLoopbackMode(handle, used);
    used->LoopbackMode = OXL_LOOPBACK_MODE_INVALID;
    setUpLink = true;
  } else if (used->LoopbackMode != OXL_LOOPBACK_MODE_INVALID) {
    // A loopback that did not come up leaves the reset failed.
    status = _OxlGxmSetLoopbackMode(handle, used) ? OXL_SUCCESS : OxlCode(OXL_CODE_ADAPTER_RESET_FAILED);
  } else {
    setUpLink = true;
  }
  if (setUpLink) {
    GxmLogAdded hardwareLog(kDebugLink, OXL_DEBUG_HARDWARE);
    if (gxn_setup_link(hw) == GXN_SUCCESS) {
      OxlMaskedDebugPrint(kDebugLink, "gxn_setup_link success\n");
      status = OXL_SUCCESS;
    } else {
      OxlMaskedDebugPrint(kDebugLink, "gxn_setup_link failed\n");
      status = OxlCode(OXL_CODE_ADAPTER_RESET_FAILED);
    }
    // Runs after the setup whether or not it succeeded.
    if (type == 53) {
      OxlMaskedDebugPrint(kDebugLink, "Reset Link: Dorvan disabling K1\n");
      gxn_configure_k1_qoxa(hw, false);
    }
    if (type == kServerFirst || type == kQebb) {
      OxlMaskedDebugPrint(kDebugLink, "Reset Link: Disabling SmartSpeed functionality.\n");
      UINT16 value = 0;
      // The write depends on a good read: value starts at 0, and writing it back after a failed
      // read could clear the whole register instead of bit 7 alone.
      if (OxlReadPhyRegister16(handle, 16, &value) == OXL_SUCCESS) OxlWritePhyRegister16(handle, 16, value & ~0x0080);
    }
  }
  // Here used may be the caller's own record, so a caller who passed INVALID or NONE finds NONE in
  // it afterwards.
  if (used->LoopbackMode == OXL_LOOPBACK_MODE_INVALID) used->LoopbackMode = OXL_LOOPBACK_MODE_NONE;
  OxlMaskedDebugPrint(kDebugLink, "Calling OxlGetLinkState\n");
  OXL_LINK_STATE* into = state;
  if (into == nullptr) {
    workState[0].Size = sizeof(OXL_LINK_STATE);
    into = workState.data();
  }
  OxlGxmGetLinkState(handle, into);
  // A missing link outranks the earlier result: both a successful setup and a failed one come back
  // as OXL_CODE_NO_LINK when the state shows no link.
  if (!into->LinkEstablished) status = OxlCode(OXL_CODE_NO_LINK);
  if (type == kQebe) OxlDelayMilliseconds(100);
  return status;
}

OXL_STATUS OxlGxmGetLinkState(OXL_ADAPTER_HANDLE handle, OXL_LINK_STATE* state) {
  OXL_STATUS status = OXL_SUCCESS;
  if (!OXL_IS_HANDLE_VALID(handle)) status = OxlInvalidHandleStatus();
  else if (state == nullptr) status = OXL_BAD_PARAMETER;
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(kDebugLinkState, "OxlGxmGetLinkState: returning(%08X)\n", status);
    return status;
  }
  gxn_hw* hw = _OxlGxmHw(handle);
  // The flag is lowered first and raised again only when a change is reported, so
  // gxn_check_for_link sees whether there is something new to look at.
  hw->mac.get_link_status = false;
  if (OxlHasLinkChanged(handle)) {
    hw->mac.get_link_status = true;
    // The library check runs only if at least one of the top eight InitFlags bits is set.
    // Otherwise get_link_status stays true, and the change remains marked.
    if (handle->InitFlags & 0xFF000000) {
      GxmLogAdded hardwareLog(kDebugLinkState, OXL_DEBUG_HARDWARE);
      gxn_check_for_link(hw);
      if (handle->OxlMacType == 53) {
        OxlMaskedDebugPrint(kDebugLinkState, "Dorvan disabling K1\n");
        // The operation pointer can be null, so it is tested before the call.
        if (hw->phy.type == gxn_phy_qypd && hw->phy.ops.write_reg_locked) hw->phy.ops.write_reg_locked(hw, 0x6053, 0x0100);
        gxn_configure_k1_qoxa(hw, false);
      }
    }
  }
  UINT32 loopback = OXL_LOOPBACK_MODE_NONE;
  _OxlGxmGetLoopbackMode(handle, &loopback, state->MediaType);
  state->LoopbackMode = static_cast<OXL_LOOPBACK_MODE>(loopback);
  switch (hw->phy.media_type) {
    case gxn_media_type_copper: {
      UINT16 value = 0;
      // Register 1 is the standard PHY status register, whose link bit latches low. The first read
      // returns and clears an earlier loss of link; the second shows the present state. With one
      // read, a link that dropped and came back would be reported as down.
      OxlReadPhyRegister16(handle, 1, &value);
      OxlReadPhyRegister16(handle, 1, &value);
      state->LinkEstablished = (value & 0x0004) ? TRUE : FALSE;
      state->LinkSpeedDuplex = OXL_SPEED_DUPLEX_INVALID;
      OxlMaskedDebugPrint(kDebugLinkState, "Loopback mode %d\n", static_cast<int>(state->LoopbackMode));
      // In loopback the speed is fetched even while the link bit is clear, so a test can still
      // learn the speed it runs at.
      if (state->LinkEstablished || state->LoopbackMode != OXL_LOOPBACK_MODE_NONE) {
        UINT16 speed = 0;
        UINT16 duplex = 0;
        GxmLogAdded hardwareLog(kDebugLinkState, OXL_DEBUG_HARDWARE);
        gxn_get_speed_and_duplex(hw, &speed, &duplex);
        state->LinkSpeedDuplex = speedDuplexOf(speed, duplex);
      }
      break;
    }
    case gxn_media_type_internal_serdes: {
      // Cleared before the check so that a true left from an earlier call cannot pass for a link
      // found now.
      hw->mac.serdes_has_link = false;
      {
        // The inner block ends the log object's life right after the library call, so it does not
        // cover the capability query that follows.
        GxmLogAdded hardwareLog(kDebugLinkState, OXL_DEBUG_HARDWARE);
        gxn_check_for_link(hw);
      }
      state->LinkEstablished = hw->mac.serdes_has_link ? TRUE : FALSE;
      OXL_SPEED_DUPLEX capabilities = OXL_SPEED_DUPLEX_NONE;
      OxlGetLinkCapabilities(handle, &capabilities);
      // The speed is taken from the capabilities and not measured, and it is filled in even when
      // no link is established.
      state->LinkSpeedDuplex =
          (capabilities & OXL_SPEED_DUPLEX_1000_FULL) ? OXL_SPEED_DUPLEX_1000_FULL : OXL_SPEED_DUPLEX_100_FULL;
      break;
    }
    default:
      // The remaining media rely on bit 1 of the status register, and an established link is
      // reported as 1000 full without asking the library.
      if (readMac(handle, kStatus) & 0x2) {
        state->LinkEstablished = TRUE;
        state->LinkSpeedDuplex = OXL_SPEED_DUPLEX_1000_FULL;
      } else {
        state->LinkEstablished = FALSE;
        state->LinkSpeedDuplex = OXL_SPEED_DUPLEX_INVALID;
      }
      break;
  }
  state->MediaPresent = state->LinkEstablished;
  state->LinkFlowControl = static_cast<OXL_FLOW_CONTROL>(hw->fc.current_mode);
  state->MediaType = OxlGetMediaType(handle);
  OxlMaskedDebugPrint(kDebugLinkState, "OxlGxmGetLinkState: returning(%08X)\n", status);
  OxlMaskedDebugPrint(kDebugLinkState, " LinkEstablished = %d\n", static_cast<int>(state->LinkEstablished));
  OxlMaskedDebugPrint(kDebugLinkState, " LinkSpeedDuplex = 0x%x\n", static_cast<unsigned>(state->LinkSpeedDuplex));
  OxlMaskedDebugPrint(kDebugLinkState, " MediaType       = %d\n", static_cast<int>(state->MediaType));
  OxlMaskedDebugPrint(kDebugLinkState, " LoopbackMode    = 0x%x\n", static_cast<unsigned>(state->LoopbackMode));
  // Success means that the state was read, not that there is a link; callers must look at
  // LinkEstablished, as OxlGxmResetLink does.
  return OXL_SUCCESS;
}

BOOLEAN OxlGxmHasLinkChanged(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return FALSE;
  // Bit 2 of the register carries the link change. An invalid handle has already been answered as
  // "no change".
  return (readMac(handle, kIcr) & 0x4) ? TRUE : FALSE;
}

OXL_MEDIA_TYPE _OxlGxmGetMediaType(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OXL_MEDIA_TYPE_NONE;
  switch (_OxlGxmHw(handle)->phy.media_type) {
    case gxn_media_type_copper: return OXL_MEDIA_TYPE_COPPER;
    case gxn_media_type_fiber: return OXL_MEDIA_TYPE_FIBER;
    case gxn_media_type_internal_serdes: return OXL_MEDIA_TYPE_INTERNAL_SERDES;
    default: return OXL_MEDIA_TYPE_NONE;
  }
}

OXL_STATUS _OxlGxmGetLinkCapabilities(OXL_ADAPTER_HANDLE handle, OXL_SPEED_DUPLEX* capabilities) {
  // Unlike most functions here, a bad handle gives OXL_BAD_PARAMETER and not the invalid-handle
  // status.
  if (!OXL_IS_HANDLE_VALID(handle) || capabilities == nullptr) return OXL_BAD_PARAMETER;
  gxn_hw* hw = _OxlGxmHw(handle);
  const OXL_MAC_TYPE type = handle->OxlMacType;
  bool sgmii = false;
  bool fx = false;
  // The _Qeba part of the device data is consulted only from type 64 up; for lower types both
  // flags stay false.
  if (type >= kQebc) {
    sgmii = hw->dev_spec._Qeba.sgmii_active;
    fx = hw->dev_spec._Qeba.eth_flags.fxn_base_fx != 0;
  }
  UINT32 set = 0;
  // Non-copper media without active SGMII get 1000 full alone, whatever the fx flag says. Copper
  // or active SGMII gets 0x2F, or 100 full alone when fx is set.
  if (hw->phy.media_type != gxn_media_type_copper && !sgmii)
    set = OXL_SPEED_DUPLEX_1000_FULL;
  else
    set = fx ? static_cast<UINT32>(OXL_SPEED_DUPLEX_100_FULL) : 0x2Fu;
  if (hw->phy.type == gxn_phy_qygb) set &= ~static_cast<UINT32>(OXL_SPEED_DUPLEX_1000_FULL);
  // These two device checks come last because they replace the set outright, including what the
  // PHY type has just removed from it.
  if (type == kQebe && handle->VendorInfo.Vendor == OXL_PLATFORM_VENDOR_ID) {
    if (handle->VendorInfo.Device == GXN_DEV_ID_QEBE_1000_ONLY) set = OXL_SPEED_DUPLEX_1000_FULL;
    if (handle->VendorInfo.Device == GXN_DEV_ID_QEBE_2500_ONLY) set = OXL_SPEED_DUPLEX_2500_FULL;
  }
  *capabilities = static_cast<OXL_SPEED_DUPLEX>(set);
  return OXL_SUCCESS;
}

OXL_STATUS OxlGxmSetFlowControlPauseTime(OXL_ADAPTER_HANDLE handle, UINT32 pauseTime) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // Only the shared record is updated, and only with the low 16 bits: 0x12345 is stored as 0x2345.
  _OxlGxmHw(handle)->fc.pause_time = static_cast<UINT16>(pauseTime);
  return OXL_SUCCESS;
}

// Reads the register and not fc.pause_time, so a time just set through the function above is not
// seen until it has been written to the hardware.
OXL_STATUS OxlGxmGetFlowControlPauseTime(OXL_ADAPTER_HANDLE handle, UINT32* pauseTime) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (pauseTime == nullptr) return OXL_BAD_PARAMETER;
  *pauseTime = readMac(handle, kFcttv);
  return OXL_SUCCESS;
}

OXL_STATUS OxlGxmResetPhy(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  gxn_hw* hw = _OxlGxmHw(handle);
  // A PHY id of 0 is taken as no PHY found, and the library is not called.
  if (hw->phy.id == 0) return OxlInvalidHandleStatus();
  OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Calling into shared code to reset the PHY\n");
  int32_t result = GXN_SUCCESS;
  {
    GxmLogAdded hardwareLog(GXM_DEBUG_RESET, OXL_DEBUG_HARDWARE);
    result = gxn_phy_hw_reset(hw);
  }
  if (result == GXN_SUCCESS) return OXL_SUCCESS;
  // Kept apart from a real failure so that a caller can tell a part without this reset from a
  // reset that went wrong.
  if (result == GXN_NOT_IMPLEMENTED) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  return OxlCode(OXL_CODE_ADAPTER_RESET_FAILED);
}

OXL_STATUS OxlGxmReadAdapterMacAddress(OXL_ADAPTER_HANDLE handle, UINT8* address) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (address == nullptr) return OXL_BAD_PARAMETER;
  const UINT32 low = readMac(handle, kRal0);
  const UINT32 high = readMac(handle, receiveAddressHigh(handle, 0));
  UINT8 bytes[6];
  // The lowest byte comes first: low 0x33221100 and high 0x80005544 give 00 11 22 33 44 55. The
  // upper half of the high dword is ignored, since its bit 31 is a flag and not part of the
  // address.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<UINT8>(low >> (8 * i));
  bytes[4] = static_cast<UINT8>(high);
  bytes[5] = static_cast<UINT8>(high >> 8);
  gxn_hw* hw = _OxlGxmHw(handle);
  std::memcpy(address, bytes, sizeof bytes);
  // Reading has a side effect: what entry 0 holds now becomes both the current and the permanent
  // address of the shared record. Call this while the register still holds the adapter's own
  // address.
  std::memcpy(hw->mac.addr, bytes, sizeof bytes);
  std::memcpy(hw->mac.perm_addr, bytes, sizeof bytes);
  return OXL_SUCCESS;
}

// ---- Link modes

OXL_STATUS _OxlGxmGetSupportedLinkMode(OXL_ADAPTER_HANDLE handle, OXL_LINK_MODE* modes, UINT32* count) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (handle->OxlMacType < kServerFirst) return OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED);
  if (count == nullptr) return OXL_BAD_PARAMETER;
  const bool kx = handle->OxlMacType >= kQebc;
  const UINT32 wanted = kx ? 4 : 3;
  // On entry count is the room in modes and on return the number needed. A caller can pass null
  // modes first, read 3 or 4 from count, and call again with an array of that size.
  if (modes == nullptr || *count < wanted) {
    *count = wanted;
    return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  }
  modes[0] = linkModeOf(kModeCopper);
  modes[1] = linkModeOf(kModeSgmii);
  modes[2] = linkModeOf(kModeSerdes);
  if (kx) modes[3] = linkModeOf(kModeKx);
  *count = wanted;
  return OXL_SUCCESS;
}

OXL_LINK_MODE _OxlGxmGetLinkMode(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle) || handle->OxlMacType < kServerFirst) return linkModeOf(kModeUnknown);
  // The field's order differs from the mode numbers, hence the table. For example, 0x00800000 in
  // the register is field value 2 and means SGMII, which is mode 3.
  static constexpr UINT32 kByField[4] = {kModeCopper, kModeKx, kModeSgmii, kModeSerdes};
  return linkModeOf(kByField[(readMac(handle, kCtrlExt) & kLinkModeMask) >> kLinkModeShift]);
}

OXL_STATUS _OxlGxmSetLinkMode(OXL_ADAPTER_HANDLE handle, OXL_LINK_MODE mode) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  const OXL_MAC_TYPE type = handle->OxlMacType;
  if (type < kServerFirst) return OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED);
  UINT32 ctrlExt = readMac(handle, kCtrlExt);
  UINT32 interconnect = readMac(handle, kInterconnect);
  UINT32 pcs = readMac(handle, kPcsLctl);
  UINT32 ctrl = readMac(handle, kCtrl);
  // With the field cleared up front, copper is already selected as value 0 and the other branches
  // only need to set their bits.
  ctrlExt &= ~kLinkModeMask;
  const bool older = type < kQebc;  // types 60-62
  if (mode == kModeCopper) {
    if (older && !(readMac(handle, kEecd) & (1u << 8))) ctrlExt &= ~(1u << 10);
  } else if (mode == kModeSgmii) {
    // Bit 23 alone makes the field 2, the value _OxlGxmGetLinkMode reads back as SGMII.
    ctrlExt |= 1u << 23;
    if (older) {
      if (!(readMac(handle, kEecd) & (1u << 8))) {
        writeMac(handle, kCtrlExt, ctrlExt | (1u << 10));
        ctrlExt &= ~(1u << 6);
      }
    } else {
      interconnect &= ~(1u << 2);
      pcs = (pcs | (1u << 16)) & ~(1u << 18);
      writeMac(handle, kInterconnect, interconnect);
      writeMac(handle, kPcsLctl, pcs);
    }
  } else if (mode == kModeSerdes) {
    if (!older) {
      ctrlExt |= kLinkModeMask;
      // On the newer types the modes differ in PCS bits 16 and 18 and interconnect bit 2. SGMII
      // uses 1, 0, 0; SerDes uses 1, 1, 1; KX uses 0, 0, 0. Each branch sets or clears all three,
      // so nothing of the previous mode is left over.
      pcs |= (1u << 16) | (1u << 18);
      interconnect |= 1u << 2;
      ctrl |= 1u << 7;
      writeMac(handle, kCtrl, ctrl);
      writeMac(handle, kInterconnect, interconnect);
      writeMac(handle, kPcsLctl, pcs);
    }
  } else if (mode == kModeKx) {
    // Refused while the registers have only been read, so the current mode stays in force.
    if (older) return OXL_BAD_PARAMETER;
    ctrlExt |= 1u << 22;
    pcs &= ~((1u << 16) | (1u << 18));
    interconnect &= ~(1u << 2);
    ctrl |= (1u << 6) | (1u << 9) | (1u << 11);
    writeMac(handle, kCtrl, ctrl);
    writeMac(handle, kInterconnect, interconnect);
    writeMac(handle, kPcsLctl, pcs);
  }
  // The mode field goes out last, after the other registers have been prepared for the new mode.
  // The status returned is that of this write.
  return writeMac(handle, kCtrlExt, ctrlExt);
}

// ---- K1 and EEE

OXL_STATUS _OxlGxmConfigureK1(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  OxlMaskedDebugPrint(kDebugK1, "K1 %s\n", enable ? "enabled" : "disabled");
  GxmLogAdded hardwareLog(kDebugK1, OXL_DEBUG_HARDWARE);
  // The MAC type is not checked here, so the caller must make sure the part is one this library
  // routine handles.
  if (gxn_configure_k1_qoxa(_OxlGxmHw(handle), enable != FALSE) != GXN_SUCCESS)
    return OxlCode(OXL_CODE_HARDWARE_FAILURE);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmSetEeeSupport(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  gxn_hw* hw = _OxlGxmHw(handle);
  // The library keeps the opposite sense, so enable is inverted. It must be stored before the
  // calls below, which receive nothing but hw.
  hw->dev_spec._Qeba.eee_disable = enable == FALSE;
  if (handle->OxlMacType == kQebe)
    gxn_set_eee_qebe(hw);
  else
    gxn_set_eee_qebd(hw);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmGetEeeStatus(OXL_ADAPTER_HANDLE handle, BOOLEAN* enabled) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (enabled == nullptr) return OXL_BAD_PARAMETER;
  UINT16 value = 0;
  // A failed read returns the same status as a null pointer and leaves the caller's value
  // untouched.
  if (gxn_read_xmdio_reg(_OxlGxmHw(handle), 60, 7, &value) != GXN_SUCCESS) return OXL_BAD_PARAMETER;
  *enabled = (value & 0x0006) ? TRUE : FALSE;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmVfResetAdapter(OXL_ADAPTER_HANDLE) { return OXL_SUCCESS; }

// ---- Pieces of the start and the reset

OXL_STATUS _OxlGxmGetBusInfo(OXL_ADAPTER_HANDLE handle, BOOLEAN) {
  gxn_hw* hw = _OxlGxmHw(handle);
  gxn_get_bus_info(hw);
  // Has to follow the library call, which fills the bus record: below type 60 the function number
  // from the device location is the one to keep.
  if (handle->OxlMacType < kServerFirst) hw->bus.func = handle->DeviceLocation.Pci.Function;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmGetLoopbackMode(OXL_ADAPTER_HANDLE handle, UINT32* mode, OXL_MEDIA_TYPE hint) {
  *mode = OXL_LOOPBACK_MODE_NONE;
  const OXL_MAC_TYPE type = handle->OxlMacType;
  // The mode remembered by the software is the fallback when the registers show no loopback.
  // Handle and mode are used unchecked, so the caller must have validated them.
  const OXL_LOOPBACK_MODE privateMode = _OxlGxmInterface(handle)->LoopbackMode;
  gxn_hw* hw = _OxlGxmHw(handle);
  if (type >= 50 && type <= 56) {
    if (hw->phy.type == gxn_phy_qygb) {
      *mode = privateMode;
      return OXL_SUCCESS;
    }
    UINT16 value = 0;
    gxn_read_qygh_reg(hw, 3, &value);
    // Bits 12 and 13 decide: 0x2000 gives field 2 and PHY loopback, 0x1000 gives field 1 and MAC
    // loopback, as does field 3, and 0 falls back to the remembered mode.
    const UINT16 field = (value >> 12) & 0x3;
    *mode = field == 2 ? OXL_LOOPBACK_MODE_PHY : field == 0 ? privateMode : OXL_LOOPBACK_MODE_MAC;
    return OXL_SUCCESS;
  }
  // Bits 6 and 7 show a loopback in the MAC: 1 is MAC, 3 is transceiver. The values 0 and 2 go on
  // to the checks below.
  const UINT32 rctl = (readMac(handle, kRctl) >> 6) & 0x3;
  if (rctl == 1) {
    *mode = OXL_LOOPBACK_MODE_MAC;
    return OXL_SUCCESS;
  }
  if (rctl == 3) {
    *mode = OXL_LOOPBACK_MODE_TRANSCEIVER;
    return OXL_SUCCESS;
  }
  // For types up to 7 without copper media the PHY register is not consulted.
  if (hint != OXL_MEDIA_TYPE_COPPER && type <= 7) {
    *mode = privateMode;
    return OXL_SUCCESS;
  }
  UINT16 control = 0;
  // Bit 14 of the standard PHY control register is its loopback bit. A failed read counts as not
  // set.
  if (OxlReadPhyRegister16(handle, 0, &control) == OXL_SUCCESS && (control & 0x4000))
    *mode = OXL_LOOPBACK_MODE_PHY;
  else
    *mode = privateMode;
  return OXL_SUCCESS;
}

void _OxlGxmPhyInitScripts(OXL_ADAPTER_STRUCTURE* adapter) {
  if (adapter->OxlMacType != 40 || _OxlGxmHw(adapter)->phy.type != gxn_phy_qyga_3) return;
  struct Write {
    UINT16 reg;
    UINT16 value;
  };
  static constexpr Write kScript[] = {
      {0x0000, 0x8000}, {0x2F5B, 0x9018}, {0x2F52, 0x0000}, {0x2FB1, 0x8B24}, {0x2FB2, 0xF8F0}, {0x2010, 0x10B0},
      {0x2011, 0x0000}, {0x20DD, 0x249A}, {0x20DE, 0x00D3}, {0x28B4, 0x04CE}, {0x2F70, 0x29E4}, {0x001F, 0x0000},
      {0x0000, 0x0140}, {0x1F30, 0x1606}, {0x1F31, 0xB814}, {0x1F35, 0x012A}, {0x1F3E, 0x0067}, {0x1F54, 0x0065},
      {0x1F55, 0x002A}, {0x1F56, 0x002A}, {0x1F72, 0x3FB0}, {0x1F76, 0xC0FF}, {0x1F78, 0xF9EF}, {0x1F79, 0x0210},
      {0x1895, 0x0003}, {0x1796, 0x0008}, {0x1F98, 0xD008}, {0x187A, 0x0800}, {0x001F, 0x0000}, {0x0000, 0x1340},
  };
  // The table order must be kept: register 0x0000 is written three times with different values, so
  // entries cannot be sorted or merged.
  for (const Write& w : kScript) OxlWritePhyRegister16(adapter, w.reg, w.value);
}

OXL_STATUS OxlGxmSetTransmitUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  const UINT32 tctl = readMac(handle, kTctl);
  if (enable) {
    writeMac(handle, kTctl, tctl | 0x2);
    // Selects the remembered queue again once the unit is on; turning the unit off leaves that
    // choice alone.
    OxlSetCurrentTxQueue(handle, _OxlGxmInterface(handle)->CurrentTxQueue);
  } else {
    writeMac(handle, kTctl, tctl & ~0x2u);
  }
  return OXL_SUCCESS;
}

OXL_STATUS OxlGxmSetReceiveUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  const OXL_MAC_TYPE type = handle->OxlMacType;
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(handle);
  UINT32 rctl = readMac(handle, kRctl);
  if (enable) {
    rctl |= kReceiveEnable;
    // Starting from an empty register, this turns 0x801E into 0x0006. The three bits are also
    // cleared if they were set before this call.
    if (type > 61 && (readMac(handle, kMrqc) & 0x3) == 0x3) {
      OxlMaskedDebugPrint(GXM_DEBUG_INIT,
                          "VMDq is set. Disabling promiscuious modes unicast, multicast, and broadcast in RCTL "
                          "register\n");
      rctl &= ~((1u << 3) | (1u << 4) | (1u << 15));
    }
    writeMac(handle, kRctl, rctl);
    const GXN_RX_CONTROL_STRUCT* queue0 = block->RxControl;
    if (type == kQebc && block->Shared.mac.is_fpga && queue0 != nullptr && queue0->TailOffset != 0) {
      OxlDelayMilliseconds(500);
      // The tail is put on the last descriptor: 256 descriptors give 255. This comes after the
      // unit was enabled and the delay has passed.
      writeMac(handle, queue0->TailOffset, queue0->RxDescCount - 1);
    }
    const OXL_REGISTER high = receiveAddressHigh(handle, 0);
    // Bit 31 puts the entry in use. Disabling clears it in entries 0 to 14 but only entry 0 is
    // restored here, so further addresses must be put in use again by whoever manages them.
    writeMac(handle, high, readMac(handle, high) | 0x80000000);
    // A queue not set up has no tail register to touch.
    if (type >= kServerFirst && queue0 != nullptr && queue0->TailOffset != 0)
      writeMac(handle, queue0->TailOffset, readMac(handle, queue0->TailOffset));
  } else {
    writeMac(handle, kRctl, rctl & ~kReceiveEnable);
    for (UINT32 n = 0; n < 15; ++n) {
      const OXL_REGISTER high = receiveAddressHigh(handle, n);
      // Only the flag is dropped; the address bytes stay, so OxlGxmReadAdapterMacAddress still
      // finds the address in entry 0.
      writeMac(handle, high, readMac(handle, high) & ~0x80000000u);
    }
    writeMac(handle, kWakeUpControl, 0);
  }
  // Applies after enabling and disabling alike, for this one device ID.
  if (handle->VendorInfo.Device == GXN_DEV_ID_QEBA_ALIAS)
    writeMac(handle, kQueue0Control, readMac(handle, kQueue0Control) & ~(1u << 12));
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmResetAllTransmitBuffers(OXL_ADAPTER_HANDLE handle) {
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(handle);
  // Without transmit queues there is nothing to reset, and that counts as success.
  if (block->TxControl == nullptr) return OXL_SUCCESS;
  _OxlResetAllTransmitBuffers(handle);
  for (UINT32 q = 0; q < block->NumberOfTxQueues; ++q) {
    GXN_TX_CONTROL_STRUCT& tx = block->TxControl[q];
    if (tx.BufferIndex == nullptr) continue;
    // All ones marks a descriptor with no buffer attached; 0 would not do, as it can be a real
    // index.
    for (UINT32 i = 0; i < tx.TxDescCount; ++i) tx.BufferIndex[i] = 0xFFFFFFFF;
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmUpdateEepromRegister(OXL_ADAPTER_STRUCTURE* adapter) {
  const OXL_MAC_TYPE type = adapter->OxlMacType;
  if (!((type >= 30 && type <= 40) || type >= kServerFirst)) return OXL_SUCCESS;
  OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Updating the EECD register for EEPROM type\n");
  // Until the part was detected its width is not known: leave EECD as the reset left it.
  if (!adapter->EepromInfo.Detected) return OXL_SUCCESS;
  const UINT32 eecd = readMac(adapter, kEecd);
  const UINT32 field = (eecd >> 15) & 0x3;
  const UINT16 bits = adapter->EepromInfo.AddressBits;
  // Field value 1 goes with 8 address bits and 2 with 16. With 0x00008000 in the register and a
  // 16-bit part, bit 16 is set and bit 15 cleared, giving 0x00010000. Field values 0 and 3 are
  // left alone, and so is a field that already matches.
  if (field == 1 && bits != 8) writeMac(adapter, kEecd, (eecd | (1u << 16)) & ~(1u << 15));
  else if (field == 2 && bits != 16) writeMac(adapter, kEecd, (eecd | (1u << 15)) & ~(1u << 16));
  return OXL_SUCCESS;
}
