// Getters of the platform's fuses (read as firmware files) and of the
// firmware variables that hold the matching settings, the NFC pin variables
// and the display-port variables.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/common/safe_func_wrapper.h"
#include "tools/common/wire.h"
#include "tools/qorview/feature_getters.h"
#include "tools/qorview/feature_info.h"
#include "tools/qorview/getfpf.h"
#include "tools/qorview/getter_support.h"
#include "tools/qorview/nvar_support.h"

namespace {

constexpr int kStatusNullArgument = 3;
constexpr int kStatusNoBuffer = 5;
constexpr uint32_t kSettingBytes = 2;

// Boot policy bits of the fuse word.
struct FuseBootPolicy {
  uint16_t raw;
  constexpr bool forceCastine() const { return Bits(raw, 0, 0) != 0; }
  constexpr bool cpuDebugDisabled() const { return Bits(raw, 1, 1) != 0; }
  constexpr bool bspInitDisabled() const { return Bits(raw, 2, 2) != 0; }
  constexpr bool protectBios() const { return Bits(raw, 3, 3) != 0; }
  constexpr bool measuredBoot() const { return Bits(raw, 4, 4) != 0; }
  constexpr bool verifiedBoot() const { return Bits(raw, 5, 5) != 0; }
  constexpr uint32_t keyManifestId() const { return Bits(raw, 6, 9); }
};

// Byte 0 of the firmware's setting variables.
struct SettingByte {
  uint8_t raw;
  constexpr bool bit(unsigned n) const { return Bits(raw, n, n) != 0; }
  constexpr uint32_t keyManifestId() const { return Bits(raw, 2, 5); }
  constexpr uint32_t enforcementPolicy() const { return Bits(raw, 0, 1); }
};

int NotSet(char* value) { return SetText(value, QvText(QS_NOT_SET)); }

int ShowHex(char* value, uint32_t number) { return SetValue(value, QvText(QS_HEX_PREFIXED), number); }

// 64 upper-case hex digits, byte by byte.
int ShowHash(char* value, const uint8_t* hash) {
  value[0] = '\0';
  for (unsigned i = 0; i < kFpfHashSize; ++i) {
    // Each pair is composed right after the digits before it (two digits and
    // the terminator): appending would rescan the value and clear the rest of
    // its 4096 bytes, 32 times over.
    if (int status = ComposeStr(value + 2 * i, 3, 2, QvText(QS_HEX_BYTE), hash[i]); status != 0) return Fail(status);
  }
  return 0;
}

// A one-byte fuse value as "0x%X"; an unreadable fuse is "Not set".
int ShowFuseByte(char* value, int (*read)(uint8_t*)) {
  uint8_t byte = 0;
  if (read(&byte) != 0) return NotSet(value);
  return ShowHex(value, byte);
}

int ShowFuseFlag(char* value, int (*read)(uint8_t*)) {
  uint8_t flag = 0;
  if (read(&flag) != 0) return NotSet(value);
  return SetText(value, EnabledText(Bits(flag, 0, 0) != 0));
}

int ShowFuseHash(char* value, int (*read)(uint8_t*)) {
  uint8_t hash[kFpfHashSize] = {};
  if (read(hash) != 0) return NotSet(value);
  return ShowHash(value, hash);
}

// One decoding of the boot policy word.
int ShowBootPolicy(char* value, int (*show)(char*, FuseBootPolicy)) {
  uint16_t word = 0;
  if (RetrieveFpfSecureBootPolicy(&word) != 0) return NotSet(value);
  return show(value, FuseBootPolicy{word});
}

// "Disabled" when the bit that turns a feature off is set.
const char* OffWhenSet(bool set) { return EnabledText(!set); }

using Buffer = std::unique_ptr<uint8_t, decltype(&std::free)>;

// The first bytes of a variable's value into a buffer of their own.
//   0 and *read true; 0 and *read false when the variable is unreadable;
//   5 no buffer (reported).
int ReadVariable(const char* name, uint32_t bytes, Buffer* buffer, bool* read) {
  buffer->reset(static_cast<uint8_t*>(std::calloc(bytes, 1)));
  if (!*buffer) return Fail(kStatusNoBuffer);
  *read = RetrieveNvarValueSize(name, buffer->get(), bytes) == 0;
  return 0;
}

int ShowSetting(char* value, const char* name, int (*show)(char*, SettingByte)) {
  Buffer buffer(nullptr, &std::free);
  bool read = false;
  if (int status = ReadVariable(name, kSettingBytes, &buffer, &read); status != 0) return status;
  if (!read) return NotSet(value);
  return show(value, SettingByte{buffer.get()[0]});
}

int ShowVariableHash(char* value, const char* name) {
  Buffer buffer(nullptr, &std::free);
  bool read = false;
  if (int status = ReadVariable(name, kFpfHashSize, &buffer, &read); status != 0) return status;
  if (!read) return NotSet(value);
  return ShowHash(value, buffer.get());
}

// A variable read through its decoder into a result record. The read
// succeeds for an empty value too, and for one its decoder made nothing of;
// both leave the record without a length, and neither is a value.
bool ReadRecord(const char* name, NVAR_RESULT* record, int report) {
  *record = NVAR_RESULT{};
  return RetrieveNvarValue(name, record, NVAR_MODE_RETRIEVE, report) == 0 && record->Length != 0;
}

int ShowRecordFlag(char* value, const char* name, int report) {
  NVAR_RESULT record;
  if (!ReadRecord(name, &record, report)) return NotSet(value);
  return SetText(value, EnabledText(WireGet(record.Value, sizeof record.Value, 0, 4) != 0));
}

int ShowRecordText(char* value, const char* name) {
  NVAR_RESULT record;
  if (!ReadRecord(name, &record, 0)) return NotSet(value);
  record.Text[sizeof record.Text - 1] = '\0';
  return SetValue(value, "%s", record.Text);
}

// The variable layer keeps a value longer than this in the record's text
// field, not in its value bytes.
constexpr uint8_t kRecordValueBytesMax = 16;

// The lowest port among A to E set in the first value byte.
int ShowPort(char* value, const char* name) {
  if (value == nullptr) return Fail(kStatusNullArgument);
  NVAR_RESULT record;
  if (!ReadRecord(name, &record, 0)) return NotSet(value);
  uint8_t first = record.Length > kRecordValueBytesMax ? static_cast<uint8_t>(record.Text[0]) : record.Value[0];
  for (unsigned port = 0; port < 5; ++port)
    if (Bits(first, port, port) != 0) return SetText(value, QvText(QS_PORT_NONE + 1 + port));
  return SetText(value, QvText(QS_PORT_NONE));
}

}  // namespace

int GetFpfAcmSvn(char* value) { return ShowFuseByte(value, RetrieveFpfAcmSvn); }
int GetFpfKmSvn(char* value) { return ShowFuseByte(value, RetrieveFpfKmSvn); }
int GetFpfBsmmSvn(char* value) { return ShowFuseByte(value, RetrieveFpfBsmmSvn); }
int GetFpfEnf(char* value) { return ShowFuseByte(value, RetrieveFpfEnf); }
int GetFpfAntiHammering(char* value) { return ShowFuseByte(value, RetrieveFpfAntiHammering); }
int GetFpfRtcClearDection(char* value) { return ShowFuseByte(value, RetrieveFpfClearDetection); }
int GetFpfOemPubKeyHash(char* value) { return ShowFuseHash(value, RetrieveFpfOemPublicKeyHash); }
int GetFpfVorlHash(char* value) { return ShowFuseHash(value, RetrieveFpfVorlKeyHash); }
int GetFpfBravik(char* value) { return ShowFuseFlag(value, RetrieveFpfBravik); }
int GetFpfBravikOvrEnforcement(char* value) { return ShowFuseFlag(value, RetrieveFpfBravikOvrEnforcement); }

int GetFpfEvokedState(char* value) {
  uint16_t revoke = 0;
  if (RetrieveFpfEkRevokeState(&revoke) != 0) return NotSet(value);
  return SetText(value, QvText(Bits(revoke, 0, 0) != 0 ? QS_REVOKED : QS_NOT_REVOKED));
}

int GetFpfForceBoot(char* value) {
  return ShowBootPolicy(value, [](char* v, FuseBootPolicy p) { return SetText(v, EnabledText(p.forceCastine())); });
}
int GetFpfProtectBios(char* value) {
  return ShowBootPolicy(value, [](char* v, FuseBootPolicy p) { return SetText(v, EnabledText(p.protectBios())); });
}
int GetFpfMeasuredBoot(char* value) {
  return ShowBootPolicy(value, [](char* v, FuseBootPolicy p) { return SetText(v, EnabledText(p.measuredBoot())); });
}
int GetFpfVerifiedBoot(char* value) {
  return ShowBootPolicy(value, [](char* v, FuseBootPolicy p) { return SetText(v, EnabledText(p.verifiedBoot())); });
}
int GetFpfCpuDebug(char* value) {
  return ShowBootPolicy(value, [](char* v, FuseBootPolicy p) { return SetText(v, OffWhenSet(p.cpuDebugDisabled())); });
}
int GetFpfBspInit(char* value) {
  return ShowBootPolicy(value, [](char* v, FuseBootPolicy p) { return SetText(v, OffWhenSet(p.bspInitDisabled())); });
}
int GetFpfKeyManifest(char* value) {
  return ShowBootPolicy(value, [](char* v, FuseBootPolicy p) { return ShowHex(v, p.keyManifestId()); });
}

int GetFpfOemPubKeyHashNvar(char* value) { return ShowVariableHash(value, "OEM Public Key Hash"); }
int GetFpfVorlHashNvar(char* value) { return ShowVariableHash(value, "Vorl Encryption Key"); }

int GetFpfForceBootNvar(char* value) {
  return ShowSetting(value, "Force Castine ACM Enabled",
                     [](char* v, SettingByte b) { return SetText(v, EnabledText(b.bit(0))); });
}
int GetFpfProtectBiosNvar(char* value) {
  return ShowSetting(value, "Protect BIOS Environment Enabled",
                     [](char* v, SettingByte b) { return SetText(v, EnabledText(b.bit(3))); });
}
int GetFpfMeasuredBootNvar(char* value) {
  return ShowSetting(value, "Measured Boot Enabled",
                     [](char* v, SettingByte b) { return SetText(v, EnabledText(b.bit(0))); });
}
int GetFpfVerifiedBootNvar(char* value) {
  return ShowSetting(value, "Verified Boot Enabled",
                     [](char* v, SettingByte b) { return SetText(v, EnabledText(b.bit(1))); });
}
int GetFpfCpuDebugNvar(char* value) {
  return ShowSetting(value, "CPU Debugging", [](char* v, SettingByte b) { return SetText(v, OffWhenSet(b.bit(1))); });
}
int GetFpfBspInitNvar(char* value) {
  return ShowSetting(value, "BSP Initialization",
                     [](char* v, SettingByte b) { return SetText(v, OffWhenSet(b.bit(2))); });
}
int GetFpfKeyManifestNvar(char* value) {
  return ShowSetting(value, "Key Manifest ID", [](char* v, SettingByte b) { return ShowHex(v, b.keyManifestId()); });
}
int GetFpfEnfNvar(char* value) {
  return ShowSetting(value, "Error Enforcement Policy",
                     [](char* v, SettingByte b) { return ShowHex(v, b.enforcementPolicy()); });
}

// Only this read prints the variable layer's own errors.
int GetFpfBravikNvar(char* value) { return ShowRecordFlag(value, "Korva(R) BRAVIK Supported", 1); }
int GetFpfBravikOvrEnforcementNvar(char* value) { return ShowRecordFlag(value, "BRAVIK Override Enforcement", 0); }

int GetNfcGpioRst(char* value) { return ShowRecordText(value, "NFC Reset GPIO Select"); }
int GetNfcGpioIrq(char* value) { return ShowRecordText(value, "NFC IRQ GPIO Select"); }
int GetNfcGpioFwu(char* value) { return ShowRecordText(value, "NFC DFU GPIO Select"); }

int GetLspconPort(char* value) { return ShowPort(value, "LSPCON Port Configuration"); }
int Get5kPort(char* value) { return ShowPort(value, "eDP Port Configuration"); }

int GetHdcpPort(char* value) {
  if (value == nullptr) return Fail(kStatusNullArgument);
  return SetText(value, "\n");
}
