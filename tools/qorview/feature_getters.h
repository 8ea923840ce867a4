// The feature getters: each writes one feature row's value into the
// caller's 4096-byte value text (at most 4095 characters) and returns 0, or
// the failure status it reported through SetQorviewError (the engine then
// shows "Unknown"). Values that stand for a missing answer ("Not Available",
// "Not set", "Unknown") are successes.
#pragma once

#include <cstdint>

// ---- Cached platform data, PCI, SMBIOS and the SPI controller.
// Success whatever the source answers: SMBIOS fields, the module version and
// the Omvar version ("Not Available"), lock-down, access and flash-part facts
// ("Unknown"). The others fail with the failing service's status or a
// formatting status; the Orvix, Pelmar and Quenta rows with 61 while the
// platform cache is empty.
int GetBiosVer(char* value);
int GetQorBxVer(char* value);
int GetGbeVersion(char* value);
int GetVendorInfo(char* value);
int GetDorvanVer(char* value);
int GetFwVersion(char* value);
int GetOmvarVer(char* value);
int GetKeltoDriverVer(char* value);
int GetWirelessHwVer(char* value);
int GetWirelessDriverVer(char* value);
int GetFwCap(char* value);
int GetOrvixPresentEnablement(char* value);
int GetStdPresentEnablement(char* value);
int GetSmbPresentEnablement(char* value);
int GetLumicPresentEnablement(char* value);
int GetSarnelPresentEnablement(char* value);
int GetTevraPresentEnablement(char* value);
int GetMdnsPresentEnablement(char* value);
int GetNfcPresentEnablement(char* value);
int GetBravikPresentEnablement(char* value);
int GetIntTouchPresentEnablement(char* value);
int GetFenwoldPresentEnablement(char* value);
int GetReKeyCapabale(char* value);
int GetOrvixState(char* value);
int GetStdState(char* value);
int GetCapLicensing(char* value);
int GetCryptographyFuseFeature(char* value);
int GetBiosConfigLock(char* value);
int GetGbeConfigLock(char* value);
int GetHostReadAccessToQor(char* value);
int GetHostWriteAccessToQor(char* value);
int GetHostReadAccessToEc(char* value);
int GetHostWriteAccessToEc(char* value);
int GetSpiFlashId1(char* value);
int GetSpiFlashId2(char* value);
// No row shows these two.
int GetInfoVer(char* value);
int GetKeyboxProv(char* value);

// ---- Exchanges of their own with the firmware-kernel, update, NFC and
// re-key/group-id clients. A failed exchange fails the getter with the
// Kelto status (the client's communication error printed), 43 when the
// client's maximum message length is too short for the reply, or 25 when
// the reply buffer cannot be allocated.
int GetOrvixGlobalState(char* value);
int GetOemTagFeature(char* value);          // also 32: the rule's data is not 4 bytes
int GetSlot1SysIndIDFeature(char* value);   // also 92, 93: the firmware refused the slot
int GetSlot2SysIndIDFeature(char* value);
int GetSlot3SysIndIDFeature(char* value);
int GetAutobistFeature(char* value);
int GetClinkAllowedStateFeature(char* value);
int GetNfcFwVer(char* value);
int GetSecurityVersion(char* value);
int GetIfrRecovery(char* value);
int GetBiosBootState(char* value);
int GetQorLastReset(char* value);
int GetLocalFwuState(char* value);
int GetFwuOemIdMsg(char* value);
int GetLoclIdFeature(char* value);
// The re-key/group-id client: 43 a maximum message length below the 40
// reply bytes read; 28 the request could not be sent; 32 the reply could
// not be received or reports a failure; else a Kelto or formatting status.
int GetReKeyNeeded(char* value);
int GetNirexGid(char* value);  // "Unknown" stays in value on every failure

// The FIT version text into the 4096-byte buffer (untouched on failure).
// 0, or an exchange failure as above.
int GetFitVersion(char* value);
// The internal build number (untouched on failure). 0, or an exchange failure.
int GetIntVersion(uint32_t* number);

// ---- Fuses and firmware variables. An unreadable fuse or variable is "Not
// set" (success); failures are formatting statuses, 5 when a variable's
// buffer cannot be allocated, and 3 for the port rows without a value text.
int GetFpfOemPubKeyHash(char* value);
int GetFpfOemPubKeyHashNvar(char* value);
int GetFpfAcmSvn(char* value);
int GetFpfKmSvn(char* value);
int GetFpfBsmmSvn(char* value);
int GetFpfVorlHash(char* value);
int GetFpfVorlHashNvar(char* value);
int GetFpfForceBoot(char* value);
int GetFpfForceBootNvar(char* value);
int GetFpfProtectBios(char* value);
int GetFpfProtectBiosNvar(char* value);
int GetFpfCpuDebug(char* value);
int GetFpfCpuDebugNvar(char* value);
int GetFpfBspInit(char* value);
int GetFpfBspInitNvar(char* value);
int GetFpfMeasuredBoot(char* value);
int GetFpfMeasuredBootNvar(char* value);
int GetFpfVerifiedBoot(char* value);
int GetFpfVerifiedBootNvar(char* value);
int GetFpfKeyManifest(char* value);
int GetFpfKeyManifestNvar(char* value);
int GetFpfEnf(char* value);
int GetFpfEnfNvar(char* value);
int GetFpfBravik(char* value);
int GetFpfBravikNvar(char* value);
int GetFpfBravikOvrEnforcement(char* value);
int GetFpfBravikOvrEnforcementNvar(char* value);
int GetFpfAntiHammering(char* value);
int GetFpfEvokedState(char* value);
int GetFpfRtcClearDection(char* value);
int GetNfcGpioRst(char* value);
int GetNfcGpioIrq(char* value);
int GetNfcGpioFwu(char* value);
int GetLspconPort(char* value);
int Get5kPort(char* value);
int GetHdcpPort(char* value);

// ---- Manageability network settings and the wireless card. The own
// requests fail like the exchanges above (communication error 76); the
// service-backed rows with the service's status; the wireless rows never
// fail on a missing card or micro-code row.
int GetOrvixLinkStatus(char* value);
int GetOrvixIpv6Addr(char* value);
int GetOrvixWirelessIpv6Addr(char* value);
int GetOrvixIpv6Enable(char* value);
int GetOrvixWirelessIpv6Enable(char* value);
int GetOrvixPrivacyLevel(char* value);
int GetOrvixConfigState(char* value);
int GetOrvixProvisioningMode(char* value);
int GetOrvixIpv4Addr(char* value);
int GetOrvixWirelessIpv4Addr(char* value);
int GetOrvixMacAddress(char* value);
int GetOrvixWirelessMacAddr(char* value);
int GetOrvixSystemUuid(char* value);
int GetWlanUcodeMismatch(char* value);
int GetWlanUcodeFw(char* value);
int GetWlanUcodeFwName(char* value);
int GetWlanHwName(char* value);
int GetWlanHwId(char* value);

// ---- The touch controller. The getters fail only when formatting fails;
// an unreachable client shows "Not Available".
#pragma pack(push, 1)
// The touch client's answer, bytes 4-51 of its reply.
struct TOUCH_DATA {
  uint32_t SensorStatus;  // 0 and 10: the fields are valid; 6: no sensor
  uint16_t VendorId;
  uint16_t DeviceId;
  uint32_t HwRevision;
  uint32_t FwRevision;
  uint32_t FrameSize;
  uint32_t FeedbackSize;
  uint32_t SensorMode;
  uint8_t MaxTouchPoints;
  uint8_t SpiFrequency;
  uint8_t SpiIoMode;
  uint8_t Unread[17];
};
#pragma pack(pop)
static_assert(sizeof(TOUCH_DATA) == 48);

extern TOUCH_DATA gTouchData;
// 1 once gTouchData holds an answer.
extern int gTouchDataValid;

// The touch data, asked for once per run (a failed query is asked again).
//   0; 3 a null record; the touch client's communication failure (error
//   483 printed), 43 or 25 as for the exchanges above.
int RetrieveTouchInfo(TOUCH_DATA* record);
int GetTouchVendorId(char* value);
int GetTouchDevId(char* value);
int GetTouchHwRev(char* value);
int GetTouchFwRev(char* value);
int GetTouchFrameSize(char* value);
int GetTouchFeedbackSize(char* value);
int GetTouchSensorMode(char* value);
int GetTouchMaxNumPoint(char* value);
int GetTouchSpiFreq(char* value);
int GetTouchSpiIoMode(char* value);
