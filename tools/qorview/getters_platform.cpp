// Getters on what the platform layer holds or reads locally: the cached
// capability, enablement and version words, PCI configuration of the
// platform controller, the host-interface module, SMBIOS and the SPI
// controller with its flash descriptor.
#include <cstring>

#include "tools/common/display.h"
#include "tools/common/kelto_linux.h"
#include "tools/common/os_interface.h"
#include "tools/common/wire.h"
#include "tools/qorview/feature_getters.h"
#include "tools/qorview/feature_info.h"
#include "tools/qorview/getter_support.h"
#include "tools/qorview/keybox.h"
#include "tools/qorview/lpc_dev_id.h"
#include "tools/qorview/pci_mmio_utils.h"
#include "tools/qorview/plat_info.h"
#include "tools/qorview/sm_bios_parser.h"
#include "tools/qorview/spi_flash_utils.h"

namespace {

// Turns locally held or locally read platform data into display text in the caller's value buffer.
// Presence, state and SKU rows start from ReadCachedWords, which takes the first 32 bits of the
// capability and enablement maps; small helpers then test bits and choose the text. Other getters
// read PCI configuration, SMBIOS, the driver or the flash controller directly. Failures take one
// of two routes: some are passed through Fail and returned as a status, others become a text such
// as unknown or not available.
constexpr unsigned kToolVersion[4] = {11, 12, 93, 2339};
constexpr uint32_t kDescriptorOffset = 16;
constexpr uint32_t kLpcRevisionOffset = 0x08;
constexpr uint32_t kLpcReKeyOffset = 0xF8;
constexpr size_t kInfoTlsByte = 28;
constexpr size_t kHwVersionTextSize = 256;
constexpr size_t kDriverVersionTextSize = 4096;

bool Bit(uint32_t word, unsigned bit) { return Bits(word, bit, bit) != 0; }

// The first words of the cached capability and enablement bits.
struct CachedWords {
  uint32_t capability = 0;
  uint32_t enablement = 0;
};

// The enablement map is read only after the capability map succeeded, and the words are filled
// only when both reads did. Fail has been applied by then, so callers return the status unchanged.
int ReadCachedWords(CachedWords* words) {
  uint8_t capability[kSkuBitsSize] = {}, enablement[kSkuBitsSize] = {};
  int status = RetrieveSkuMngMap(capability);
  if (status == 0) status = RetrieveFeatEnablement(enablement);
  if (status != 0) return Fail(status);
  // Only the first 4 bytes of each map are kept, so the bit numbers used with these words run from
  // 0 to 31.
  words->capability = WireGet(capability, sizeof capability, 0, 4);
  words->enablement = WireGet(enablement, sizeof enablement, 0, 4);
  return 0;
}

int ShowPresence(char* value, bool present, bool enabled) {
  // Presence is decided first: an enablement bit set for an absent feature has no effect on the
  // text.
  if (!present) return SetText(value, QvText(QS_NOT_PRESENT));
  return SetText(value, QvText(enabled ? QS_PRESENT_ENABLED : QS_PRESENT_DISABLED));
}

// A row present by one SKU test of the cache and enabled by enablement bit 2.
int ShowSkuPresence(char* value, int (*test)(bool*)) {
  CachedWords w;
  if (int status = ReadCachedWords(&w); status != 0) return status;
  bool present = false;
  if (int status = test(&present); status != 0) return Fail(status);
  // The rows that use this helper share enablement bit 2, so they differ only in the result of
  // their SKU test.
  return ShowPresence(value, present, Bit(w.enablement, 2));
}

// A row present and enabled by the same bit of the two words.
int ShowBitPresence(char* value, unsigned bit) {
  CachedWords w;
  if (int status = ReadCachedWords(&w); status != 0) return status;
  // For bit 6, a capability word of 0x40 with an enablement word of 0 shows as present but
  // disabled.
  return ShowPresence(value, Bit(w.capability, bit), Bit(w.enablement, bit));
}

// The predicate receives the whole enablement word, so a row can require several bits at once, as
// GetOrvixState does.
int ShowEnablement(char* value, bool (*enabled)(uint32_t)) {
  CachedWords w;
  if (int status = ReadCachedWords(&w); status != 0) return status;
  return SetText(value, EnabledText(enabled(w.enablement)));
}

// -1 never read, other nonzero locked.
int ShowLockDown(char* value, int state) {
  // This test has to come first, since -1 is nonzero and would otherwise show as enabled.
  if (state == -1) return SetText(value, UnknownText());
  return SetText(value, EnabledText(state != 0));
}

using AccessQuery = int (*)(uint8_t* read, uint8_t* write, uint32_t descriptorOffset);

// One access flag of a master record, with the verbose lines of the read rows.
int ShowAccess(char* value, AccessQuery query, bool writeFlag, unsigned progressRow) {
  // The read row and the write row of a master run the same query; printing only for the read row
  // keeps the progress lines from appearing twice when both are shown.
  if (!writeFlag) TextOutput(MSG_VERBOSE, "%s", QvText(progressRow));
  uint8_t read = 0, write = 0;
  int status = query(&read, &write, kDescriptorOffset);
  // Printed before the status is looked at, so the progress line is completed for a failed query
  // too.
  if (!writeFlag) TextOutput(MSG_VERBOSE, "%s", QvText(QS_DONE));
  // A failed query becomes the unknown text and is not passed to Fail.
  if (status != 0) return SetText(value, UnknownText());
  return SetText(value, EnabledText((writeFlag ? write : read) != 0));
}

int ShowFlashId(char* value, uint32_t part) {
  uint32_t id = 0, vscc = 0, descriptorVscc = 0;
  // Zero means failure for this call, the reverse of the status convention in most of the getters
  // here.
  if (GetInstalledDeviceVsccValById(part, &id, &vscc, &descriptorVscc) == 0) return SetText(value, UnknownText());
  // Only the low 24 bits are shown: 0x12EF4018 is displayed from 0xEF4018.
  return SetValue(value, QvText(QS_HEX), id & 0xFFFFFF);
}

// Keeps the low 15 bits of a range's base and limit: 0x8FFF is listed from 0x0FFF.
constexpr uint32_t kRangeFieldMask = 0x7FFF;

}  // namespace

int GetBiosVer(char* value) {
  // The text is written straight into the value, limited by the value's full size; a nonzero
  // result replaces it with the not available text.
  if (GetSmBiosData(SMBIOS_TYPE_BIOS, SMBIOS_BIOS_VERSION, value, kFeatureValueSize) != 0)
    return SetText(value, QvText(QS_NOT_AVAILABLE));
  return 0;
}

int GetQorBxVer(char* value) {
  if (GetSmBiosData(SMBIOS_TYPE_EXTENSION, SMBIOS_EXTENSION_VERSION, value, kFeatureValueSize) != 0)
    return SetText(value, QvText(QS_NOT_AVAILABLE));
  return 0;
}

int GetGbeVersion(char* value) {
  uint16_t word = 0;
  if (int status = RetrieveGbeVersion(&word); status != 0) return Fail(status);
  // Only a word that is zero as a whole is unknown. 0x0123 has a zero top digit and shows the
  // number 0.0, while 0x5000 gives 5 / 10 = 0.5.
  if (word == 0) return SetText(value, UnknownText());
  // Only the top four bits are shown, as tenths.
  return SetValue(value, GetCommonString(83), static_cast<double>(Bits(word, 12, 15)) / 10.0);
}

int GetVendorInfo(char* value) {
  uint32_t vendor = 0;
  if (int status = RetrieveVendorId(&vendor); status != 0) return Fail(status);
  return SetValue(value, QvText(QS_HEX), vendor);
}

int GetDorvanVer(char* value) {
  uint32_t dword = 0;
  if (OXL_STATUS status = ReadPciDword(0, 31, 0, kLpcRevisionOffset, &dword); status != 0)
    return Fail(static_cast<int>(status));
  // The dword at offset 0x08 of the PCI header holds the revision id in its lowest byte and the
  // class code above it, so the upper 24 bits are dropped.
  return SetValue(value, QvText(QS_HEX), Bits(dword, 0, 7));
}

int GetFwVersion(char* value) {
  FWU_VERSION version{};
  if (int status = RetrieveFwVersion(&version); status != 0) return Fail(status);
  CachedWords w;
  if (int status = ReadCachedWords(&w); status != 0) return status;
  // Bit 8 is tested before bit 9, so a word with both set shows the H text; with neither set the
  // version is still shown, next to the unknown text.
  const char* sku = Bit(w.capability, 8) ? QvText(QS_SKU_H) : Bit(w.capability, 9) ? QvText(QS_SKU_LP) : UnknownText();
  return SetValue(value, QvText(QS_FW_VERSION_SKU), version.Major, version.Minor, version.Hotfix, version.Build, sku);
}

int GetOmvarVer(char* value) {
  // A zero answer would leave the value as the engine cleared it.
  if (RetrieveOmvarVersion() != 0) return SetText(value, QvText(QS_NOT_AVAILABLE));
  return 0;
}

int GetKeltoDriverVer(char* value) {
  KELTO_DRIVER_VERSION v{};
  if (GetKeltoVersion(&v) != 0) return SetText(value, QvText(QS_NOT_AVAILABLE));
  return SetValue(value, QvText(QS_DOTTED_QUAD), v.Major, v.Minor, v.Hotfix, v.Build);
}

int GetWirelessHwVer(char* value) {
  // One call delivers both texts, so a buffer is needed for the version as well, although only the
  // name is shown.
  char name[kHwVersionTextSize] = {}, version[kHwVersionTextSize] = {};
  if (int status = GetHollinInfo(name, sizeof name, version, sizeof version); status != 0) return Fail(status);
  return SetText(value, name);
}

int GetWirelessDriverVer(char* value) {
  // Static storage keeps these 8192 bytes off the stack. The buffers are shared between calls, so
  // calls must not overlap.
  static char name[kDriverVersionTextSize], version[kDriverVersionTextSize];
  // Static buffers still hold the text of the previous call, so both are cleared before each read.
  std::memset(name, 0, sizeof name);
  std::memset(version, 0, sizeof version);
  if (int status = GetHollinInfo(name, sizeof name, version, sizeof version); status != 0) return Fail(status);
  return SetText(value, version);
}

int GetFwCap(char* value) {
  CachedWords w;
  if (int status = ReadCachedWords(&w); status != 0) return status;
  return SetValue(value, QvText(QS_HEX_WORD), w.capability);
}

int GetOrvixPresentEnablement(char* value) { return ShowSkuPresence(value, IsOrvixSku); }
int GetStdPresentEnablement(char* value) { return ShowSkuPresence(value, IsStdMngSku); }
int GetSmbPresentEnablement(char* value) { return ShowSkuPresence(value, IsSmbSku); }
int GetLumicPresentEnablement(char* value) { return ShowBitPresence(value, 6); }
int GetSarnelPresentEnablement(char* value) { return ShowBitPresence(value, 12); }
int GetTevraPresentEnablement(char* value) { return ShowBitPresence(value, 20); }
int GetMdnsPresentEnablement(char* value) { return ShowBitPresence(value, 30); }
int GetNfcPresentEnablement(char* value) { return ShowBitPresence(value, 31); }
int GetBravikPresentEnablement(char* value) { return ShowBitPresence(value, 29); }
int GetIntTouchPresentEnablement(char* value) { return ShowBitPresence(value, 4); }
int GetFenwoldPresentEnablement(char* value) { return ShowBitPresence(value, 25); }

int GetReKeyCapabale(char* value) {
  CachedWords w;
  if (int status = ReadCachedWords(&w); status != 0) return status;
  // With capability bit 8 set the answer is already known, and the PCI register is not read.
  if (Bit(w.capability, 8)) return FormatValue(value, "%s", "True");
  uint32_t dword = 0;
  if (OXL_STATUS status = ReadPciDword(0, 31, 0, kLpcReKeyOffset, &dword); status != 0)
    return Fail(static_cast<int>(status));
  // Bits 16 to 23 decide: 0x003F0000 gives 0x3F and shows False, 0x00400000 gives 0x40 and shows
  // True.
  return SetText(value, Bits(dword, 16, 23) <= 0x3F ? "False" : "True");
}

int GetOrvixState(char* value) {
  // Bits 0 and 2 must both be set. An enablement word of 0x4 shows as disabled here but as enabled
  // in GetStdState, which tests bit 2 alone.
  return ShowEnablement(value, [](uint32_t enablement) { return (enablement & 0x5) == 0x5; });
}

int GetStdState(char* value) {
  return ShowEnablement(value, [](uint32_t enablement) { return Bit(enablement, 2); });
}

int GetCapLicensing(char* value) {
  return ShowEnablement(value, [](uint32_t enablement) { return Bit(enablement, 6); });
}

int GetCryptographyFuseFeature(char* value) {
  uint8_t info[kFwuInfoSize] = {};
  if (int status = GetFwuInfoMsg(info); status != 0) return Fail(status);
  // The flag is bit 0 of byte 28 of the information block; the other bits of that byte are
  // ignored.
  return SetText(value, EnabledText(Bit(info[kInfoTlsByte], 0)));
}

int GetBiosConfigLock(char* value) { return ShowLockDown(value, IsBiosFlashLockedDown(0)); }
int GetGbeConfigLock(char* value) { return ShowLockDown(value, IsGbeFlashLockedDown(0)); }

int GetHostReadAccessToQor(char* value) {
  return ShowAccess(value, CheckHost2QorAccessPermission, false, QS_FLASH_MASTER_ACCESS);
}
int GetHostWriteAccessToQor(char* value) {
  return ShowAccess(value, CheckHost2QorAccessPermission, true, QS_FLASH_MASTER_ACCESS);
}
int GetHostReadAccessToEc(char* value) { return ShowAccess(value, CheckHost2EcAccessPermission, false, QS_EC_ACCESS); }
int GetHostWriteAccessToEc(char* value) { return ShowAccess(value, CheckHost2EcAccessPermission, true, QS_EC_ACCESS); }

int GetSpiFlashId1(char* value) {
  // The id is stored in the value first. A part that is not found becomes the unknown text, so the
  // ranges are still listed as long as that text could be stored.
  if (int status = ShowFlashId(value, 1); status != 0) return status;
  // The walk is not restarted, so only the run's first call lists the ranges.
  uint32_t base = 0, limit = 0;
  // Each call delivers one range until a zero result ends the walk; the counter only numbers the
  // printed lines, from 0.
  for (int counter = 0; GetProtectedRangeRegisterVals(0, &base, &limit) != 0; ++counter) {
    TextOutput(MSG_VERBOSE, QvText(QS_PROTECTED_RANGE_BASE), counter, base & kRangeFieldMask);
    TextOutput(MSG_VERBOSE, QvText(QS_PROTECTED_RANGE_LIMIT), counter, limit & kRangeFieldMask);
    // Both are cleared so that the next call starts from zeros and not from the previous range.
    base = 0;
    limit = 0;
  }
  // The ranges go only to the verbose output; the value keeps the flash id.
  return 0;
}

int GetSpiFlashId2(char* value) { return ShowFlashId(value, 2); }

int GetInfoVer(char* value) {
  return SetValue(value, QvText(QS_DOTTED_QUAD), kToolVersion[0], kToolVersion[1], kToolVersion[2], kToolVersion[3]);
}

int GetKeyboxProv(char* value) {
  int status = IsKeyboxProvisioned();
  if (status == 0) return FormatValue(value, "%s", QvText(QS_PROVISIONED));
  // Only this one status means not provisioned. Any other nonzero status shows the unknown text,
  // so a failed check is not taken for a missing provisioning.
  if (status == kStatusKeyboxNotProvisioned) return FormatValue(value, "%s", QvText(QS_NOT_PROVISIONED));
  return SetText(value, UnknownText());
}
