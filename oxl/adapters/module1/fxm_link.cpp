// The fast-Ethernet PHY behind the MAC's MDI control register, and the link
// set-up made in the PHY's registers and mirrored in the configure map.
#include <cstring>

#include "oxl/adapters/module1/fxm_i.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

// The MDI word's register field is five bits: a larger number (or a page of
// the Ex forms, which sits above them) would land on another register.
constexpr OXL_REGISTER kLastPhyRegister = 31;
// One MDI transaction gets 100 polls spaced 20 microseconds apart, so a PHY that does not answer
// costs about 2 ms before the timeout is reported.
constexpr UINT32 kMdiPolls = 100;
constexpr UINT32 kMdiPollUs = 20;
constexpr UINT32 kMdiTimeoutMask = 0x180;
constexpr UINT32 kLinkStateMask = 0x2000;
constexpr UINT32 kPushedMask = 0x100;

// Both subsystem ids have to match before _OxlFxmGetMediaType calls a board fiber.
constexpr UINT16 kFiberSubVendor = 0x0E11;
constexpr UINT16 kFiberSubDevice = 0xB0E1;

// PHY registers and bits.
constexpr OXL_REGISTER kControl = 0;
constexpr OXL_REGISTER kStatus = 1;
constexpr OXL_REGISTER kAdvertisement = 4;
constexpr OXL_REGISTER kPartner = 5;
// IEEE 802.3 leaves registers 16 and up to the PHY maker. That is why link state and LED code ask
// _OxlFxmIsIntegratedPhy before choosing one.
constexpr OXL_REGISTER kResolved = 16;
constexpr OXL_REGISTER kIntegratedStatus = 17;
constexpr OXL_REGISTER kFiberMode = 19;
constexpr OXL_REGISTER kIntegratedLed = 25;
constexpr OXL_REGISTER kLed = 27;
constexpr OXL_REGISTER kMdiX = 28;

constexpr UINT16 kReset = 0x8000;
constexpr UINT16 kLoopback = 0x4000;
constexpr UINT16 kSpeed100 = 0x2000;
constexpr UINT16 kAutonegEnable = 0x1000;
constexpr UINT16 kPowerDown = 0x0800;
constexpr UINT16 kIsolate = 0x0400;
constexpr UINT16 kRestartAutoneg = 0x0200;
constexpr UINT16 kFullDuplex = 0x0100;
constexpr UINT16 kStatusLink = 0x0004;
constexpr UINT16 kStatusAutonegDone = 0x0020;
constexpr UINT16 kAdvertisePause = 0x0400;
// The four speed bits of register 4 together: 0x0020 + 0x0040 + 0x0080 + 0x0100 = 0x01E0. It has
// to cover each bit in the kSpeeds table, or an old advertisement would survive a new setting.
constexpr UINT16 kAdvertiseSpeeds = 0x01E0;
constexpr UINT16 kPartnerAck = 0x4000;
constexpr UINT16 kIntegratedLink = 0x0400;
constexpr UINT16 kMdiXBit = 0x0080;
constexpr UINT16 kEepromMdiXWord = 3;

// 55 polls at 100 ms give a wait of about 5.5 seconds before a link or autonegotiation counts as
// missing.
constexpr UINT32 kLinkPolls = 55;
constexpr UINT32 kLinkPollMs = 100;

// Drops the read's status, and value starts at 0 so that a call which stores nothing yields 0.
// Code that must tell a failed read from data calls OxlReadPhyRegister16 itself, as OxlFxmGetPhyId
// does.
UINT16 readPhy(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg) {
  UINT16 value = 0;
  OxlReadPhyRegister16(handle, reg, &value);
  return value;
}

void writePhy(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value) { OxlWritePhyRegister16(handle, reg, value); }

// Register 1's bits latch, so the second read is the one that counts.
UINT16 readStatus(OXL_ADAPTER_HANDLE handle) {
  readPhy(handle, kStatus);
  return readPhy(handle, kStatus);
}

// Polls first and sleeps afterwards, so a bit that is already set costs no delay. When the bit
// never shows, the caller is blocked for the full 5.5 seconds and gets the no-link code, whichever
// bit it was waiting for.
OXL_STATUS waitForStatus(OXL_ADAPTER_HANDLE handle, UINT16 bit) {
  for (UINT32 poll = 0; poll < kLinkPolls; ++poll) {
    if ((readStatus(handle) & bit) != 0) return OXL_SUCCESS;
    OxlDelayMilliseconds(kLinkPollMs);
  }
  return OxlCode(OXL_CODE_NO_LINK);
}

OXL_STATUS _OxlFxmWaitForAutoNegToComplete(OXL_ADAPTER_HANDLE handle) {
  return waitForStatus(handle, kStatusAutonegDone);
}
OXL_STATUS _OxlFxmWaitForLink(OXL_ADAPTER_HANDLE handle) { return waitForStatus(handle, kStatusLink); }

// One MDI transaction: TRUE with the data, FALSE with the last word's data
// when the MAC never showed ready.
bool _OxlFxmMdioCtrl(OXL_ADAPTER_HANDLE handle, UINT32 opcode, OXL_REGISTER reg, UINT16 data, UINT16* out) {
  // This single write starts the transaction. The PHY address in it follows the media type, so a
  // board taken for the wrong medium would talk to an address where its PHY is not expected.
  _OxlFxmCsrWrite32(handle, FXM_MDI_CONTROL, FXN_MDI_CTRL::make(opcode, _OxlFxmGetPhyAddress(handle), reg, data));
  FXN_MDI_CTRL word{0};
  for (UINT32 poll = 0; poll < kMdiPolls; ++poll) {
    // The delay comes before each look at the ready bit, so even a quick transaction takes at
    // least 20 microseconds. Loops over PHY registers add up accordingly.
    OxlDelayMicroseconds(kMdiPollUs);
    word.raw = _OxlFxmCsrRead32(handle, FXM_MDI_CONTROL);
    if (word.ready()) {
      *out = word.data();
      return true;
    }
  }
  OxlMaskedDebugPrint(kMdiTimeoutMask, "_OxlFxmMdioCtrl: PHY operation timed out!!!\n");
  *out = word.data();
  return false;
}

// Does not check the interface pointer, so callers must hold a handle that has one. Edits to the
// map change memory only; OxlFxmResetLink issues the configure command after them.
UINT8* configMap(OXL_ADAPTER_HANDLE handle) { return _OxlFxmInterface(handle)->ConfigByteMap; }

// Merges the forced mode into register 0 and mirrors its duplex in the configure map. Asking for
// 100 full with 0x3000 in the register first gives 0x2000, then 0x2100. A missing interface or
// null settings is a quiet success that touches nothing.
OXL_STATUS _OxlFxmForceSpeedDuplex(OXL_ADAPTER_HANDLE handle, const OXL_LINK_SETTINGS* settings) {
  if (_OxlFxmInterface(handle) == nullptr || settings == nullptr) return OXL_SUCCESS;
  // Autonegotiation has to go off here, because a PHY ignores the speed and duplex bits of
  // register 0 while it is enabled.
  UINT16 control = static_cast<UINT16>(readPhy(handle, kControl) & ~(kAutonegEnable | kLoopback));
  UINT8* map = configMap(handle);
  OXL_STATUS status = OXL_SUCCESS;
  switch (settings->ForcedSpeedDuplex) {
    case OXL_SPEED_DUPLEX_10_HALF:
      control &= static_cast<UINT16>(~(kSpeed100 | kFullDuplex));
      FxmConfigSet(map, FXN_CFG_FULL_DUPLEX_FORCE, 0);
      break;
    case OXL_SPEED_DUPLEX_10_FULL:
      control = static_cast<UINT16>((control & ~kSpeed100) | kFullDuplex);
      FxmConfigSet(map, FXN_CFG_FULL_DUPLEX_FORCE, 1);
      break;
    case OXL_SPEED_DUPLEX_100_HALF:
      control = static_cast<UINT16>((control | kSpeed100) & ~kFullDuplex);
      FxmConfigSet(map, FXN_CFG_FULL_DUPLEX_FORCE, 0);
      break;
    case OXL_SPEED_DUPLEX_100_FULL:
      control |= kSpeed100 | kFullDuplex;
      FxmConfigSet(map, FXN_CFG_FULL_DUPLEX_FORCE, 1);
      break;
    // With no forced mode the speed and duplex bits and the map stay as they were, yet the write
    // below still turns autonegotiation and loopback off.
    case OXL_SPEED_DUPLEX_NONE:
    case OXL_SPEED_DUPLEX_INVALID:
      break;
    default:
      status = OXL_BAD_PARAMETER;
  }
  writePhy(handle, kControl, control);
  OxlDelayMilliseconds(100);
  return status;
}

// Rebuilds the advertised speeds in register 4 from the flags in settings. With 0x01E1 in the
// register and only 100 full requested, clearing gives 0x0001 and the loop ends with 0x0101.
OXL_STATUS _OxlFxmSetAutoNegSpeedDuplex(OXL_ADAPTER_HANDLE handle, const OXL_LINK_SETTINGS* settings) {
  if (settings == nullptr) return OXL_BAD_PARAMETER;
  // The old speed bits go first, since the loop below only adds bits. The pause bit and the others
  // outside the mask are kept.
  UINT16 advertisement = static_cast<UINT16>(readPhy(handle, kAdvertisement) & ~kAdvertiseSpeeds);
  struct Speed {
    OXL_SPEED_DUPLEX setting;
    UINT16 bit;
    const char* text;
  };
  // Pairs each settings flag with its bit in register 4; the two numberings are separate, so a
  // flag cannot be written to the PHY directly.
  static constexpr Speed kSpeeds[] = {
      {OXL_SPEED_DUPLEX_10_HALF, 0x0020, "_OxlFxmSetAutoNegSpeedDuplex Setting 10 half\n"},
      {OXL_SPEED_DUPLEX_10_FULL, 0x0040, "_OxlFxmSetAutoNegSpeedDuplex Setting 10 full\n"},
      {OXL_SPEED_DUPLEX_100_HALF, 0x0080, "_OxlFxmSetAutoNegSpeedDuplex Setting 100 half\n"},
      {OXL_SPEED_DUPLEX_100_FULL, 0x0100, "_OxlFxmSetAutoNegSpeedDuplex Setting 100 full\n"},
  };
  for (const Speed& s : kSpeeds) {
    if ((settings->AutoNegAdvertisedSpeedDuplex & s.setting) == 0) continue;
    OxlMaskedDebugPrint(OXL_DEBUG_LINK, "%s", s.text);
    advertisement |= s.bit;
  }
  writePhy(handle, kAdvertisement, advertisement);
  writePhy(handle, kControl, static_cast<UINT16>(readPhy(handle, kControl) | kReset | kAutonegEnable));
  return OXL_SUCCESS;
}

// 0 only for flow control none; every pause mode answers 1, so the caller
// does not restart autonegotiation for it.
OXL_STATUS _OxlFxmSetAutoNegFlowControl(OXL_ADAPTER_HANDLE handle) {
  if (handle == nullptr) return OXL_BAD_PARAMETER;
  UINT16 advertisement = readPhy(handle, kAdvertisement);
  UINT8* map = configMap(handle);
  // The mode comes from the handle, not from the settings given to OxlFxmSetupCopperLink.
  // OxlFxmResetLink copies new settings into the handle first, which keeps the two in step.
  const OXL_FLOW_CONTROL mode = handle->LinkSettings.AutoNegAdvertisedFlowControl;
  if (mode == OXL_FLOW_CONTROL_NONE) {
    OxlMaskedDebugPrint(OXL_DEBUG_LINK, "Setting flow control to none\n");
    writePhy(handle, kAdvertisement, static_cast<UINT16>(advertisement & ~kAdvertisePause));
    FxmConfigSet(map, FXN_CFG_FC_DISABLE, 1);
    FxmConfigSet(map, FXN_CFG_FC_RESTOP, 0);
    FxmConfigSet(map, FXN_CFG_FC_RESTART, 0);
    return OXL_SUCCESS;
  }
  // Register 4 has one pause bit in use here, so receive, transmit and full pause are all
  // advertised alike; only the configure map tells them apart.
  writePhy(handle, kAdvertisement, static_cast<UINT16>(advertisement | kAdvertisePause));
  switch (mode) {
    case OXL_FLOW_CONTROL_RX_PAUSE:
      FxmConfigSet(map, FXN_CFG_FC_DISABLE, 1);
      FxmConfigSet(map, FXN_CFG_FC_RESTOP, 1);
      break;
    case OXL_FLOW_CONTROL_TX_PAUSE:
      FxmConfigSet(map, FXN_CFG_FC_DISABLE, 0);
      break;
    case OXL_FLOW_CONTROL_FULL:
      FxmConfigSet(map, FXN_CFG_FC_DISABLE, 0);
      FxmConfigSet(map, FXN_CFG_FC_RESTART, 1);
      FxmConfigSet(map, FXN_CFG_FC_RESTOP, 1);
      break;
    default:
      break;
  }
  return OXL_BAD_PARAMETER;
}

// Answers success whatever its steps report; whether a link came up is found out later by
// OxlFxmGetLinkState. Null settings mean the ones stored in the handle.
OXL_STATUS OxlFxmSetupCopperLink(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings) {
  if (settings == nullptr) settings = &handle->LinkSettings;
  // The test is against TRUE itself, so any other nonzero value takes the forced path.
  if (settings->AutoNegEnabled != TRUE) {
    _OxlFxmForceSpeedDuplex(handle, settings);
    OxlDelayMilliseconds(100);
    return OXL_SUCCESS;
  }
  const OXL_STATUS speeds = _OxlFxmSetAutoNegSpeedDuplex(handle, settings);
  const OXL_STATUS pause = _OxlFxmSetAutoNegFlowControl(handle);
  // A pause mode fails this test. Register 0 then stays as _OxlFxmSetAutoNegSpeedDuplex wrote it,
  // and WaitForAutoNegToComplete is not looked at.
  if (speeds == OXL_SUCCESS && pause == OXL_SUCCESS) {
    const UINT16 control = readPhy(handle, kControl);
    writePhy(handle, kControl, static_cast<UINT16>((control & ~kLoopback) | kAutonegEnable | kRestartAutoneg));
    // Can block for about 5.5 seconds. The outcome is dropped, so a timeout does not fail the
    // set-up.
    if (settings->WaitForAutoNegToComplete) _OxlFxmWaitForAutoNegToComplete(handle);
  }
  return OXL_SUCCESS;
}

// Register 0 is overwritten with the isolate bit alone, not merged, so earlier speed and
// autonegotiation bits are lost. The isolate bit must be cleared afterwards, because it cuts the
// PHY off from the MAC's data interface.
void _OxlFxm100mbitFiberSetup(OXL_ADAPTER_HANDLE handle) {
  // 31 rounds of 100 microseconds hold the PHY isolated for at least 3.1 ms.
  for (int i = 0; i < 31; ++i) {
    writePhy(handle, kControl, kIsolate);
    OxlDelayMicroseconds(100);
  }
  writePhy(handle, kControl, static_cast<UINT16>(readPhy(handle, kControl) & ~(kLoopback | kPowerDown | kIsolate)));
  OxlDelayMicroseconds(100);
  writePhy(handle, kFiberMode, static_cast<UINT16>((readPhy(handle, kFiberMode) | 0x0080) & ~0x0040));
}

// Does nothing when the link is up and the partner has acknowledged; if either is missing, it
// toggles the speed bit, resets the PHY and waits up to about 1.5 seconds (15 polls of 100 ms). It
// returns nothing, so the caller must read the link state to learn the result.
void _OxlFxmCheckForMissingLink(OXL_ADAPTER_HANDLE handle) {
  const UINT16 status = readStatus(handle);
  const UINT16 partner = readPhy(handle, kPartner);
  if ((status & kStatusLink) != 0 && (partner & kPartnerAck) != 0) return;
  // Two writes a round make 400 MDI transactions. At 20 microseconds or more each, the loop takes
  // at least 8 ms.
  for (int i = 0; i < 200; ++i) {
    writePhy(handle, kControl, 0);
    writePhy(handle, kControl, kSpeed100);
  }
  // Replaces the whole register with 0x8000 + 0x2000 + 0x1000 = 0xB000, ending the toggling with a
  // reset.
  writePhy(handle, kControl, kReset | kSpeed100 | kAutonegEnable);
  for (int poll = 0; poll < 15; ++poll) {
    if ((readStatus(handle) & kStatusLink) != 0) return;
    OxlDelayMilliseconds(100);
  }
}

// The settings are written as well as read: the caller's struct comes back with autonegotiation
// off and 100 full forced, whatever it asked for. A null pointer skips only that step.
OXL_STATUS OxlFxmSetupFiberLink(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings) {
  if (_OxlFxmInterface(handle) == nullptr) return OXL_BAD_PARAMETER;
  OxlMaskedDebugPrint(OXL_DEBUG_LINK, "Setting up link for fiber adapter\n");
  if (settings != nullptr) {
    settings->AutoNegEnabled = FALSE;
    settings->ForcedSpeedDuplex = OXL_SPEED_DUPLEX_100_FULL;
  }
  _OxlFxm100mbitFiberSetup(handle);
  _OxlFxmCheckForMissingLink(handle);
  return OXL_SUCCESS;
}

// Needs an interface and non-null settings, which OxlFxmResetLink makes sure of. The returned
// status reflects only the register write for NONE or the link wait for EXTERNAL; the other modes
// answer success.
OXL_STATUS _OxlFxmSetLoopbackMode(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings) {
  UINT32 index = 0;
  // The mask pushed here is popped at the end, so each case has to leave by break; a return inside
  // the switch would leave the debug mask changed.
  OxlDebugPrintCheckAndPushMask(OXL_DEBUG_LINK, kPushedMask, &index, TRUE);
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  UINT8* map = fxn->ConfigByteMap;
  // Recorded in the interface because OxlFxmGetLinkState reads the mode from there, and
  // OxlFxmResetLink may overwrite the one in settings afterwards.
  fxn->LoopbackMode = settings->LoopbackMode;
  OXL_STATUS status = OXL_SUCCESS;
  switch (settings->LoopbackMode) {
    // Only the map changes; the PHY is not touched, so this mode starts with the next configure
    // command.
    case OXL_LOOPBACK_MODE_MAC:
      OxlMaskedDebugPrint(OXL_DEBUG_LINK, "_OxlFxmSetLoopbackMode: MAC in config byte map\n");
      FxmConfigSet(map, FXN_CFG_LOOPBACK, FXN_CFG_LOOPBACK_MAC);
      break;
    case OXL_LOOPBACK_MODE_NONE:
      OxlMaskedDebugPrint(OXL_DEBUG_LINK, "_OxlFxmSetLoopbackMode: NONE\n");
      status = OxlWritePhyRegister16(handle, kControl, static_cast<UINT16>(readPhy(handle, kControl) & ~kLoopback));
      FxmConfigSet(map, FXN_CFG_LOOPBACK, FXN_CFG_LOOPBACK_NONE);
      // Undoes the duplex force that the PHY mode sets, which would otherwise outlive the
      // loopback.
      FxmConfigSet(map, FXN_CFG_FULL_DUPLEX_FORCE, 0);
      break;
    case OXL_LOOPBACK_MODE_PHY:
      OxlMaskedDebugPrint(OXL_DEBUG_LINK, "_OxlFxmSetLoopbackMode: PHY\n");
      // Writes the loopback bit alone, which also clears autonegotiation, speed and duplex in
      // register 0. OXL_LOOPBACK_MODE_NONE later removes just this bit and does not bring the
      // others back, so link set-up has to follow it.
      writePhy(handle, kControl, kLoopback);
      FxmConfigSet(map, FXN_CFG_LOOPBACK, FXN_CFG_LOOPBACK_PHY);
      FxmConfigSet(map, FXN_CFG_FULL_DUPLEX_FORCE, 1);
      break;
    case OXL_LOOPBACK_MODE_EXTERNAL: {
      OxlMaskedDebugPrint(OXL_DEBUG_LINK, "_OxlFxmSetLoopbackMode: LOOPBACK_MODE_EXTERNAL_10_100\n");
      const bool integrated = _OxlFxmIsIntegratedPhy(handle);
      // Read before the branch because _OxlFxmForceSpeedDuplex rewrites register 0, and the
      // integrated path puts this value back. The duplex entry it made in the map stays.
      const UINT16 control = readPhy(handle, kControl);
      if (integrated) {
        _OxlFxmForceSpeedDuplex(handle, settings);
        writePhy(handle, kControl, control);
      } else {
        writePhy(handle, kControl, static_cast<UINT16>((control & ~kLoopback) | kReset | kAutonegEnable | kRestartAutoneg));
      }
      // The longest path here: 500 ms, then up to 5.5 seconds for autonegotiation on a PHY that is
      // not integrated, then up to 5.5 seconds for the link, about 11.5 seconds in all.
      OxlDelayMilliseconds(500);
      if (!integrated) _OxlFxmWaitForAutoNegToComplete(handle);
      status = _OxlFxmWaitForLink(handle);
      break;
    }
    default:
      break;
  }
  OxlDebugPrintCheckAndPopMask(OXL_DEBUG_LINK, index);
  return status;
}

}  // namespace

// Goes into every MDI word that _OxlFxmMdioCtrl builds: address 0 on fiber boards, 1 on copper
// ones.
UINT32 _OxlFxmGetPhyAddress(OXL_ADAPTER_HANDLE handle) {
  return _OxlFxmGetMediaType(handle) == OXL_MEDIA_TYPE_FIBER ? 0 : 1;
}

// An invalid handle is answered with copper, so callers that care must check the handle
// themselves.
OXL_MEDIA_TYPE _OxlFxmGetMediaType(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OXL_MEDIA_TYPE_COPPER;
  const OXL_ADAPTER_VENDOR_INFO& ids = handle->VendorInfo;
  return ids.SubVendor == kFiberSubVendor && ids.SubDevice == kFiberSubDevice ? OXL_MEDIA_TYPE_FIBER
                                                                               : OXL_MEDIA_TYPE_COPPER;
}

// Fiber offers 100 full and nothing else. Copper gets the mask 0x0F, the same one
// _OxlFxmSetDefaultLinkSettings advertises.
OXL_STATUS _OxlFxmGetLinkCapabilities(OXL_ADAPTER_HANDLE handle, OXL_SPEED_DUPLEX* capabilities) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (capabilities == nullptr) return OXL_BAD_PARAMETER;
  *capabilities = _OxlFxmGetMediaType(handle) == OXL_MEDIA_TYPE_FIBER
                      ? OXL_SPEED_DUPLEX_100_FULL
                      : static_cast<OXL_SPEED_DUPLEX>(0x0F);
  return OXL_SUCCESS;
}

// Joins registers 2 and 3 into one id: 0x1234 and 0x5678 become 0x12345678. The caller's id is
// written only after both reads succeed, so it keeps its old value on failure.
OXL_STATUS OxlFxmGetPhyId(OXL_ADAPTER_HANDLE handle, UINT32* id) {
  if (!OXL_IS_HANDLE_VALID(handle) || id == nullptr) return OXL_BAD_PARAMETER;
  UINT16 high = 0;
  UINT16 low = 0;
  // A timed-out read holds the MDI word's stale data, no half of an id.
  if (OXL_STATUS status = OxlReadPhyRegister16(handle, 2, &high); status != OXL_SUCCESS) return status;
  if (OXL_STATUS status = OxlReadPhyRegister16(handle, 3, &low); status != OXL_SUCCESS) return status;
  *id = static_cast<UINT32>(high) << 16 | low;
  return OXL_SUCCESS;
}

// On a timeout the value is still overwritten, with the data of the last MDI word, so it may be
// used only when the status is success.
OXL_STATUS OxlFxmReadPhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value) {
  if (!OXL_IS_HANDLE_VALID(handle) || value == nullptr || reg > kLastPhyRegister) return OXL_BAD_PARAMETER;
  return _OxlFxmMdioCtrl(handle, FXN_MDI_READ, reg, 0, value) ? OXL_SUCCESS : OxlCode(OXL_CODE_TIMEOUT_ERROR);
}

OXL_STATUS OxlFxmWritePhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value) {
  if (!OXL_IS_HANDLE_VALID(handle) || reg > kLastPhyRegister) return OXL_BAD_PARAMETER;
  // _OxlFxmMdioCtrl stores through its out pointer on success and timeout alike, so a write needs
  // a place for data it has no use for.
  UINT16 ignored = 0;
  return _OxlFxmMdioCtrl(handle, FXN_MDI_WRITE, reg, value, &ignored) ? OXL_SUCCESS : OxlCode(OXL_CODE_TIMEOUT_ERROR);
}

// The initializers are positional and must follow the member order of OXL_LINK_SETTINGS. An
// invalid loopback mode sends OxlFxmResetLink straight to link set-up, and flow control none lets
// the copper path restart autonegotiation.
void _OxlFxmSetDefaultLinkSettings(OXL_ADAPTER_HANDLE handle) {
  handle->LinkSettings = {sizeof(OXL_LINK_SETTINGS),  FALSE,
                          static_cast<OXL_SPEED_DUPLEX>(0x0F), OXL_FLOW_CONTROL_NONE,
                          OXL_SPEED_DUPLEX_INVALID,    OXL_LOOPBACK_MODE_INVALID,
                          FALSE};
}

void _OxlFxmInitializeLinkSettings(OXL_ADAPTER_HANDLE handle) {
  _OxlFxmSetDefaultLinkSettings(handle);
  // Has to come after the defaults, which store FALSE here.
  handle->LinkSettings.AutoNegEnabled = TRUE;
}

// Gives the state defined "nothing known" values, so a caller that gets an early error does not
// read leftovers. Size is left alone, as it belongs to the caller.
void _OxlFxmInitializeLinkState(OXL_LINK_STATE* state) {
  state->LinkEstablished = FALSE;
  state->LinkSpeedDuplex = OXL_SPEED_DUPLEX_INVALID;
  state->LinkFlowControl = OXL_FLOW_CONTROL_INVALID;
  state->LoopbackMode = OXL_LOOPBACK_MODE_INVALID;
  state->MediaType = OXL_MEDIA_TYPE_NONE;
  state->MediaPresent = FALSE;
}

// Copies the stored settings, which are the ones last requested and not what the link negotiated;
// OxlFxmGetLinkState reports the latter.
OXL_STATUS OxlFxmGetLinkSettings(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings) {
  if (settings == nullptr) return OXL_BAD_PARAMETER;
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  std::memcpy(settings, &handle->LinkSettings, sizeof *settings);
  return OXL_SUCCESS;
}

// Link, media and loopback fields are filled before the speed is worked out. When a later step
// returns an error those fields are already valid, while the speed still reads invalid.
OXL_STATUS OxlFxmGetLinkState(OXL_ADAPTER_HANDLE handle, OXL_LINK_STATE* state) {
  _OxlFxmTraceEntry(__func__);
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  if (state == nullptr) return OXL_BAD_PARAMETER;
  _OxlFxmInitializeLinkState(state);
  const bool integrated = _OxlFxmIsIntegratedPhy(handle);
  const bool link = integrated ? (readPhy(handle, kIntegratedStatus) & kIntegratedLink) != 0
                               : (readStatus(handle) & kStatusLink) != 0;
  state->LinkEstablished = link ? TRUE : FALSE;
  state->MediaPresent = state->LinkEstablished;
  state->MediaType = OxlGetMediaType(handle);
  state->LoopbackMode = static_cast<OXL_LOOPBACK_MODE>(fxn->LoopbackMode);
  // In loopback the answer is the no-link code even if LinkEstablished is TRUE. OxlFxmResetLink
  // therefore goes by the field and not by this status.
  if (fxn->LoopbackMode != OXL_LOOPBACK_MODE_NONE && fxn->LoopbackMode != OXL_LOOPBACK_MODE_INVALID) {
    OxlMaskedDebugPrint(kLinkStateMask, "OxlFxmGetLinkState: Unknown link status\n");
    return OxlCode(OXL_CODE_NO_LINK);
  }
  if (!handle->LinkSettings.AutoNegEnabled) {
    // A forced link is reported as requested; nothing is read back from the PHY for it.
    state->LinkSpeedDuplex = handle->LinkSettings.ForcedSpeedDuplex;
  } else {
    UINT32 resolved = 0;
    if (integrated) {
      // Bits 14 and 13 hold the result. For 0x6400 the shift gives 3, which is 100 full, and the
      // link bit 0x0400 is set as well.
      resolved = (readPhy(handle, kIntegratedStatus) >> 13) & 3;
    } else {
      UINT16 value = 0;
      // Called directly and not through readPhy, so that a failed read is passed up and not
      // decoded as a speed.
      if (OXL_STATUS status = OxlReadPhyRegister16(handle, kResolved, &value); status != OXL_SUCCESS) return status;
      resolved = value & 3;
    }
    // Bit 0 of the index is duplex and bit 1 is speed, so 2 means 100 half. The mask of 3 keeps
    // the index inside the four entries, and kTexts must keep the same order.
    static constexpr OXL_SPEED_DUPLEX kDecoded[] = {OXL_SPEED_DUPLEX_10_HALF, OXL_SPEED_DUPLEX_10_FULL,
                                                    OXL_SPEED_DUPLEX_100_HALF, OXL_SPEED_DUPLEX_100_FULL};
    static constexpr const char* kTexts[] = {"OxlFxmGetLinkState: 10_HALF\n", "OxlFxmGetLinkState: 10_FULL\n",
                                             "OxlFxmGetLinkState: 100_HALF\n", "OxlFxmGetLinkState: 100_FULL\n"};
    state->LinkSpeedDuplex = kDecoded[resolved];
    OxlMaskedDebugPrint(kLinkStateMask, "%s", kTexts[resolved]);
  }
  OxlMaskedDebugPrint(kLinkStateMask, " LinkEstablished = %d\n", state->LinkEstablished);
  OxlMaskedDebugPrint(kLinkStateMask, " LinkSpeedDuplex = 0x%x\n", state->LinkSpeedDuplex);
  OxlMaskedDebugPrint(kLinkStateMask, " LinkFlowControl = 0x%x\n", state->LinkFlowControl);
  OxlMaskedDebugPrint(kLinkStateMask, " MediaPresent    = %d\n", state->MediaPresent);
  OxlMaskedDebugPrint(kLinkStateMask, " MediaType       = %d\n", state->MediaType);
  OxlMaskedDebugPrint(kLinkStateMask, " LoopbackMode    = 0x%x\n", state->LoopbackMode);
  OxlMaskedDebugPrint(kLinkStateMask, "OxlFxmGetLinkState: returning(%08X)\n", 0);
  return OXL_SUCCESS;
}

// Only a word with FXM_LINK_CHANGED set is written back, with the bits just read; a poll that
// finds no change leaves the register unwritten. An invalid handle counts as no change.
BOOLEAN OxlFxmHasLinkChanged(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return FALSE;
  const UINT32 value = _OxlFxmCsrRead32(handle, FXM_LINK_CHANGE);
  if ((value & FXM_LINK_CHANGED) == 0) return FALSE;
  _OxlFxmCsrWrite32(handle, FXM_LINK_CHANGE, value);
  return TRUE;
}

// Chooses the set-up by medium. Both paths come back to one exit, so the pushed debug mask is
// popped on failure too.
OXL_STATUS OxlFxmSetupLink(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings) {
  if (_OxlFxmInterface(handle) == nullptr) return OxlInvalidHandleStatus();
  UINT32 index = 0;
  OxlDebugPrintCheckAndPushMask(OXL_DEBUG_LINK, kPushedMask, &index, TRUE);
  const OXL_STATUS status = _OxlFxmGetMediaType(handle) == OXL_MEDIA_TYPE_FIBER
                                ? OxlFxmSetupFiberLink(handle, settings)
                                : OxlFxmSetupCopperLink(handle, settings);
  OxlDebugPrintCheckAndPopMask(OXL_DEBUG_LINK, index);
  return status;
}

// Stores the new settings, sets up the link or loopback, sends the configure map and then reads
// the link state. Both settings and state may be null: the first means reuse the stored settings,
// the second that only the status is wanted.
OXL_STATUS OxlFxmResetLink(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings, OXL_LINK_STATE* state) {
  _OxlFxmTraceEntry(__func__);
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  if (!fxn->AdapterStarted) {
    OxlMaskedDebugPrint(OXL_DEBUG_LINK,
                        "OxlFxmResetLink - WARNING: Resetting link before calling OxlStartAdapter!!!\n"
                        "Starting adapter\n");
    OxlFxmStartAdapter(handle);
  }
  if (settings != nullptr) {
    // Must precede the set-up, because _OxlFxmSetAutoNegFlowControl and OxlFxmGetLinkState read
    // the handle's copy and not the argument.
    std::memcpy(&handle->LinkSettings, settings, sizeof *settings);
    OxlMaskedDebugPrint(OXL_DEBUG_LINK, "OxlFxmResetLink - New specified settings:\n");
    OxlMaskedDebugPrint(OXL_DEBUG_LINK, "  AutoNegEnabled               = %d\n", settings->AutoNegEnabled);
    OxlMaskedDebugPrint(OXL_DEBUG_LINK, "  AutoNegAdvertisedFlowControl = 0x%x\n",
                        settings->AutoNegAdvertisedFlowControl);
    OxlMaskedDebugPrint(OXL_DEBUG_LINK, "  AutoNegAdvertisedSpeedDuplex = 0x%x\n",
                        settings->AutoNegAdvertisedSpeedDuplex);
    OxlMaskedDebugPrint(OXL_DEBUG_LINK, "  ForcedSpeedDuplex            = 0x%x\n", settings->ForcedSpeedDuplex);
    OxlMaskedDebugPrint(OXL_DEBUG_LINK, "  LoopbackMode                 = 0x%x\n", settings->LoopbackMode);
  }
  // Points at the caller's struct when there is one, otherwise at the handle's own, so the changes
  // made through it below land in that struct.
  OXL_LINK_SETTINGS* working = settings != nullptr ? settings : &handle->LinkSettings;
  if (working->LoopbackMode == OXL_LOOPBACK_MODE_NONE) {
    OxlMaskedDebugPrint(OXL_DEBUG_LINK, "Removing loopback mode\n");
    _OxlFxmSetLoopbackMode(handle, working);
    // Marks the removal as done: the next reset with this same struct goes directly to link
    // set-up.
    working->LoopbackMode = OXL_LOOPBACK_MODE_INVALID;
    OxlFxmSetupLink(handle, working);
  } else if (working->LoopbackMode == OXL_LOOPBACK_MODE_INVALID) {
    OxlFxmSetupLink(handle, working);
  } else {
    // A real loopback mode skips link set-up, which would clear the PHY's loopback bit again on
    // the forced path.
    _OxlFxmSetLoopbackMode(handle, working);
  }
  OxlMaskedDebugPrint(OXL_DEBUG_LINK, "Issuing new configure command\n");
  _OxlFxmDebugPrintConfigByteMap(handle);
  // Has to follow the steps above, since they only edited the map in memory.
  OXL_STATUS status = _OxlFxmConfigure(handle);
  OXL_LINK_STATE local{};
  local.Size = sizeof local;
  OXL_LINK_STATE* out = state != nullptr ? state : &local;
  OxlFxmGetLinkState(handle, out);
  // A missing link replaces whatever _OxlFxmConfigure returned, so a caller seeing the no-link
  // code cannot tell whether the configure command worked.
  if (!out->LinkEstablished) status = OxlCode(OXL_CODE_NO_LINK);
  OxlMaskedDebugPrint(OXL_DEBUG_LINK, "Returning from OxlFxmResetLink w/ 0x%08X\n", status);
  return status;
}

// The off value depends on the MAC type: 7 below FXM_MAC_TYPE_LONG_CONFIGURE, 5 from that type
// upwards.
UINT16 _OxlFxmLedOffValue(OXL_ADAPTER_HANDLE handle) {
  return handle->OxlMacType < FXM_MAC_TYPE_LONG_CONFIGURE ? 7 : 5;
}

// The LED sits behind a different register on an integrated PHY. The write's outcome is not
// reported, so success means only that the handle was valid.
OXL_STATUS OxlFxmToggleAdapterLed(OXL_ADAPTER_HANDLE handle, BOOLEAN on) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (_OxlFxmIsIntegratedPhy(handle))
    writePhy(handle, kIntegratedLed, on != 0 ? 0x55 : 0);
  else
    writePhy(handle, kLed, (on & 1) != 0 ? 4 : _OxlFxmLedOffValue(handle));
  return OXL_SUCCESS;
}

// Copies bit 0x0080 of the EEPROM word into the same bit of the PHY register and keeps the rest:
// with the bit set, 0x0001 becomes 0x0081, and with it clear, 0x0081 becomes 0x0001. Revisions up
// to 14 are left untouched.
void _OxlIQfrbInitMdiX(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle) || handle->VendorInfo.Revision <= 14) return;
  // Starts at 0, so an EEPROM read that stores nothing ends with the bit cleared.
  UINT16 word = 0;
  OxlReadEeprom16(handle, kEepromMdiXWord, &word);
  UINT16 reg = readPhy(handle, kMdiX);
  reg = (word & kMdiXBit) != 0 ? static_cast<UINT16>(reg | kMdiXBit) : static_cast<UINT16>(reg & ~kMdiXBit);
  writePhy(handle, kMdiX, reg);
}
