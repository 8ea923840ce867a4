// The value handlers: bit fields, certificate records, GPIO selections,
// addresses, UUIDs, the opt-in policy and the boot profile. Each decodes
// the raw value into a buffer of its own and hands it to its presentation
// mode through VarDisplayCompare.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "tools/common/display.h"
#include "tools/common/errorlist.h"
#include "tools/common/safe_func_wrapper.h"
#include "tools/common/string_list.h"
#include "tools/qorview/nvar_support.h"

// Turns the raw bytes of firmware variables into values that can be shown, compared or retrieved.
// A handler checks the pointers and the size, decodes into a local buffer, adjusts the row copy
// where the decoded form differs from the table's description, and passes both to
// VarDisplayCompare. The UUID handler is the exception, as it prints and compares by itself. The
// buffers live on the handler's stack, so what receives them must finish with them before it
// returns. The pin table gGpioStr is shared state that a GPIO selection rebuilds before checking a
// pin name against it.
GPIO_PIN gGpioStr[kGpioPinRows] = {};

namespace {

// These numbers index the common string table, and some of them are also defined in the display
// code; a renumbering has to reach both places.
constexpr unsigned CS_SIZE_LINE = 36;  // "Unexpected variable data size %d expected size at least %d\n"
constexpr unsigned CS_ACTIVE = 37;
constexpr unsigned CS_FRIENDLY_NAME = 38;
constexpr unsigned CS_STREAM = 39;
constexpr unsigned CS_VARIABLE = 40;
constexpr unsigned CS_DATA_MISMATCH = 41;
constexpr unsigned CS_EXPECTING = 42;
constexpr unsigned CS_FW_RETURNED = 43;
constexpr unsigned CS_VALUE = 46;
constexpr unsigned CS_INVALID_FORMAT = 47;
constexpr unsigned CS_EXPECTED_FORMAT = 48;
constexpr unsigned CS_COMPLETE_NAME = 52;
constexpr unsigned CS_ACTIVE_NAME = 53;  // 53-55: the three part names
constexpr unsigned CS_NO_DATA = 57;

// The record is a flag byte, the name in bytes 1 to 32, its length in byte 33, the algorithm in
// byte 34 and the hash from byte 35. The longest hash, 64 bytes, ends exactly at 35 + 64 = 99.
constexpr uint32_t kCertRecordSize = 99;
constexpr uint32_t kCertNameLength = 33;   // byte 33
constexpr uint32_t kCertNameField = 32;
constexpr uint32_t kCertAlgorithm = 34;
constexpr uint32_t kCertHash = 35;
constexpr uint32_t kCertPartBuffer = 256;
// Indexed by the record's algorithm byte. No entry may exceed 64 without a larger kCertRecordSize,
// since that size is the only check made before the hash is copied.
constexpr uint32_t kHashSizes[5] = {48, 20, 32, 48, 64};
constexpr uint32_t kGpioValueMax = 80;
constexpr uint32_t kOptInBuffer = 16;
// Two bytes of address family and sixteen of address; an IPv4 record must have the full size too,
// though it uses four address bytes.
constexpr uint32_t kAddressRecordSize = 18;
constexpr uint32_t kUuidSize = 16;
constexpr uint32_t kUuidTextLength = 36;
constexpr uint16_t kFamilyIpv4 = 2, kFamilyIpv6 = 28;

// Returns the code for nothing done, so a handler can report a short value and leave in one
// statement.
int SizeLine(uint32_t length, uint32_t minimum) {
  TextOutput(MSG_VERBOSE, GetCommonString(CS_SIZE_LINE), static_cast<int>(length), static_cast<int>(minimum));
  return NVAR_NOTHING;
}

// One field of a bit-field handler: value byte `index`, bits low..high.
int Field(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, uint32_t mode, void* text, uint32_t extra,
          uint32_t index, unsigned low, unsigned high) {
  if (row == nullptr) return NVAR_NOTHING;
  if (mode > NVAR_MODE_RETRIEVE) return NVAR_BAD_INPUT;
  if (value == nullptr) return NVAR_NOTHING;
  // Byte index needs a value of at least index + 1 bytes, which is also the minimum named in the
  // message.
  if (length <= index) return SizeLine(length, index + 1);
  uint8_t field = 0;
  // Shifts the field down to bit 0 and masks its width. For bits 2 to 5, 0x2C >> 2 is 0x0B, the
  // mask is (1 << 4) - 1 = 0x0F, and the field is 11. A row's value list must therefore hold the
  // shifted values.
  field = static_cast<uint8_t>((value[index] >> low) & ((1u << (high - low + 1)) - 1));
  return VarDisplayCompare(row, &field, 1, mode, text, extra);
}

// The cast is needed because isxdigit is undefined for negative values, which a plain char may
// hold.
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The UUID byte a digit pair of the text form stands for.
uint32_t UuidByteOfPair(uint32_t position) {
  switch (position) {
    case 0: return 3;
    case 2: return 2;
    case 4: return 1;
    case 6: return 0;
    case 9: return 5;
    case 11: return 4;
    case 14: return 7;
    case 16: return 6;
    case 19: return 8;
    case 21: return 9;
    // The last group is in plain order: position 24 gives byte 10 and position 34 gives byte 15.
    default: return position / 2 - 2;
  }
}

// The UUID of its text form; false for a text not of that form.
bool ParseUuid(const char* text, uint8_t uuid[kUuidSize]) {
  // The exact length lets the loops below index all 36 characters without looking for the end.
  if (std::strlen(text) != kUuidTextLength) return false;
  // The whole text is checked before a byte is written, so a refused text leaves uuid untouched.
  for (uint32_t i = 0; i < kUuidTextLength; ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !IsHexDigit(text[i])) return false;
  }
  for (uint32_t i = 0; i < kUuidTextLength;) {
    if (text[i] == '-') {
      ++i;
      continue;
    }
    char pair[3] = {text[i], text[i + 1], '\0'};
    // Pairs are placed by their position in the text: a text starting "33221100" stores 33 in byte
    // 3 and 00 in byte 0.
    uuid[UuidByteOfPair(i)] = static_cast<uint8_t>(std::strtoul(pair, nullptr, 16));
    i += 2;
  }
  return true;
}

// expected may be null when there is no whole UUID to show; the heading is then printed without a
// value.
int UuidMismatch(const NVAR_SUPPORT_ENTRY* row, const uint8_t* expected, const uint8_t* value) {
  TextOutput(MSG_NORMAL, GetCommonString(CS_VARIABLE), row->Name);
  TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_DATA_MISMATCH));
  TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_EXPECTING));
  if (expected != nullptr) DisplayOemId(expected);
  TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_FW_RETURNED));
  DisplayOemId(value);
  return NVAR_DIFFERENT;
}

// The GPIO function a selection row stands for; -1 for another row.
int GpioFunctionOf(const NVAR_SUPPORT_ENTRY& row) {
  // The row is told apart by its name, so renaming one of these rows in the table makes its
  // selection come out empty.
  if (Compare(row.Name, "NFC Reset GPIO Select") == 0) return 0;
  if (Compare(row.Name, "NFC IRQ GPIO Select") == 0) return 1;
  if (Compare(row.Name, "NFC DFU GPIO Select") == 0) return 8;
  return -1;
}

// Valid only after CreateGpioList has filled the table. Unused rows have empty names and are
// skipped, so an empty name is not taken for a pin.
bool IsPinName(const char* name) {
  for (const GPIO_PIN& pin : gGpioStr)
    if (pin.Name[0] != '\0' && std::strcmp(pin.Name, name) == 0) return true;
  return false;
}

// "%s_%d" of a group name and a pin number, cut to the buffer as composing
// would cut it. Written out by hand: the whole pin table is rebuilt at every
// GPIO selection, and parsing the format for each of its names cost more
// than the rest of the selection.
void PinName(char* out, size_t size, const char* group, int pin) {
  // Twelve characters hold any 32-bit int, as the longest has eleven with its sign. to_chars
  // writes no NUL, so the length comes from the returned end.
  char number[12];
  const char* numberEnd = std::to_chars(number, number + sizeof number, pin).ptr;
  size_t at = 0;
  auto put = [&](const char* from, size_t n) {
    // One byte is kept for the NUL, so at stays at or below size - 1 and the subtraction cannot
    // wrap; size must be at least 1. With size 8, "ABCDE", "_" and 12 give "ABCDE_1".
    n = std::min(n, size - 1 - at);
    std::memcpy(out + at, from, n);
    at += n;
  };
  put(group, strnlen(group, size));
  put("_", 1);
  put(number, static_cast<size_t>(numberEnd - number));
  out[at] = '\0';
}

uint32_t Get32(const uint8_t* bytes) {
  // The top byte is cast before its shift, since as an int it could run into the sign bit.
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// A certificate part's row copy: its value list, mask and text flag.
void PreparePart(NVAR_SUPPORT_ENTRY* row, const uint32_t* list, uint8_t mask, bool text) {
  // List, mask and text flag are all set each time, because the three parts run in turn on the
  // same row and would otherwise inherit the settings of the one before.
  row->ValueList = list;
  row->ValueMask = mask;
  if (text)
    row->FlagsA |= NVAR_A_TEXT;
  else
    row->FlagsA &= static_cast<uint8_t>(~NVAR_A_TEXT);
}

// The three certificate parts: each sets up the row copy, prints its lead
// in mode 0 and hands its part on.
int CertPart(NVAR_SUPPORT_ENTRY* row, const uint8_t* part, uint32_t length, uint32_t mode, void* text, uint32_t extra,
             unsigned lead) {
  if (mode == NVAR_MODE_SHOW) TextOutput(MSG_NORMAL, "%s", GetCommonString(lead));
  return VarDisplayCompare(row, part, length, mode, text, extra);
}

}  // namespace

// Generates handlers with the common handler signature that differ just in byte index and bit
// range, so they can be used wherever a handler is expected.
#define NVAR_FIELD(name, index, low, high)                                                                      \
  int name(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, uint32_t mode, void* text, uint32_t extra) { \
    return Field(row, value, length, mode, text, extra, index, low, high);                                      \
  }

// The arguments are value byte, lowest bit and highest bit, both bits included and within 0 to 7.
// Field_Tls, for example, takes bit 5 of byte 2 and so needs a value of three bytes.
NVAR_FIELD(Field_SecureBootCommit, 0, 0, 0)
NVAR_FIELD(Field_KmId, 0, 2, 5)
NVAR_FIELD(Field_Enf, 0, 0, 1)
NVAR_FIELD(Field_PerformVerifiedBootEnabled, 0, 1, 1)
NVAR_FIELD(Field_PerformMeasuredBootEnabled, 0, 0, 0)
NVAR_FIELD(Field_ProtectBiosEnvEnabled, 0, 3, 3)
NVAR_FIELD(Field_DisableBspInit, 0, 2, 2)
NVAR_FIELD(Field_DisableCpuDebug, 0, 1, 1)
NVAR_FIELD(Field_ForceBootPolicyEnabled, 0, 0, 0)
NVAR_FIELD(Field_QorAutoBistEnable, 0, 0, 0)
NVAR_FIELD(Field_BiosSecure, 2, 0, 0)
NVAR_FIELD(Field_BiosPause, 0, 4, 4)
NVAR_FIELD(Field_BiosSetup, 0, 3, 3)
NVAR_FIELD(Field_BiosReflash, 0, 2, 2)
NVAR_FIELD(Field_Bravik, 3, 5, 5)
NVAR_FIELD(Field_MngApps, 0, 2, 2)
NVAR_FIELD(Field_Touch, 0, 4, 4)
NVAR_FIELD(Field_Nfc, 3, 7, 7)
NVAR_FIELD(Field_mDNSProxy, 3, 6, 6)
NVAR_FIELD(Field_Tls, 2, 5, 5)
NVAR_FIELD(Field_Kvm, 2, 2, 2)
NVAR_FIELD(Field_Ipv6, 2, 1, 1)
NVAR_FIELD(Field_Sarnel, 1, 4, 4)
NVAR_FIELD(Field_Orvix, 0, 2, 2)
NVAR_FIELD(Field_MngFull, 0, 0, 0)
NVAR_FIELD(Field_Hap, 2, 0, 0)
NVAR_FIELD(Field_Pembry, 2, 4, 4)

#undef NVAR_FIELD

int ProcessOptInPolicy(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, uint32_t mode, void* text,
                       uint32_t extra) {
  if (row == nullptr || value == nullptr) return NVAR_NOTHING;
  uint8_t policy[kOptInBuffer] = {};
  // A value shorter than the buffer is accepted, and its missing bytes read as zero.
  std::memcpy(policy, value, length < sizeof policy ? length : sizeof policy);
  // Packs two fields into one byte, bit 0 of byte 4 above the low four bits of byte 0: 0x03 and 1
  // give 16 + 3 = 19. The row's list has to use these combined values.
  uint8_t decoded = static_cast<uint8_t>((policy[4] & 1) * 16 + (policy[0] & 0xF));
  // The row must describe the decoded byte and not the stored policy, as VarRetrieveData chooses
  // its branch by ValueSize.
  row->ValueSize = 1;
  return VarDisplayCompare(row, &decoded, 1, mode, text, extra);
}

int ProcessGpio(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, uint32_t mode, void* text,
                uint32_t extra) {
  if (row == nullptr || value == nullptr) return NVAR_NOTHING;
  // One byte more than is ever copied from the value, so the text stays terminated at the full 80
  // bytes.
  uint8_t pins[kGpioValueMax + 1] = {};
  uint32_t n = length < kGpioValueMax ? length : kGpioValueMax;
  std::memcpy(pins, value, n);
  if (n == 0) {
    // For an empty value a retrieval gets a single zero byte, so that the message meant for people
    // does not end up in the result; the other modes get the message as text.
    if (mode == NVAR_MODE_RETRIEVE) {
      n = 1;
    } else {
      const char* empty = GetCommonString(CS_NO_DATA);
      n = static_cast<uint32_t>(std::strlen(empty));
      std::memcpy(pins, empty, n);
      // Without the flag the message would be printed as hex bytes. The change stays in the
      // caller's row copy.
      row->FlagsA |= NVAR_A_TEXT;
    }
  }
  row->ValueSize = n;
  return VarDisplayCompare(row, pins, n, mode, text, extra);
}

int ProcessIpaddress(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, uint32_t mode, void* text,
                     uint32_t extra) {
  if (row == nullptr || value == nullptr) return NVAR_NOTHING;
  if (length < kAddressRecordSize) return SizeLine(length, kAddressRecordSize);
  char address[64] = {};
  // The family is stored little-endian, and the address follows it directly.
  uint16_t family = static_cast<uint16_t>(value[0] | value[1] << 8);
  const uint8_t* a = value + 2;
  if (family == kFamilyIpv4) {
    ComposeStr(address, sizeof address, sizeof address - 1, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
  } else if (family == kFamilyIpv6) {
    // All eight groups are written in full with no shortening, 8 * 4 + 7 = 39 characters, which
    // fits the buffer. An expected text has to be in this form to match.
    ComposeStr(address, sizeof address, sizeof address - 1,
               "%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X", a[0], a[1], a[2], a[3], a[4],
               a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15]);
  }
  // Replaces the record size with the length of the text. A family other than the two above leaves
  // the text empty, and it is passed on with size 0.
  row->ValueSize = static_cast<uint32_t>(std::strlen(address));
  return VarDisplayCompare(row, reinterpret_cast<const uint8_t*>(address), row->ValueSize, mode, text, extra);
}

void CreateGpioList() {
  // Clearing first removes names from an earlier call and leaves empty the rows that the groups do
  // not reach.
  std::memset(gGpioStr, 0, sizeof gGpioStr);
  unsigned next = 0;
  for (const GPIO_GROUP& group : gGpioGppStr) {
    // next runs on across the groups, so Index is the position in the whole table: after a first
    // group of 24 pins, pin 0 of the second gets 24. The second condition stops at the end of the
    // table.
    for (int32_t pin = 0; pin < group.Pins && next < kGpioPinRows; ++pin, ++next) {
      PinName(gGpioStr[next].Name, sizeof gGpioStr[next].Name, group.Name, static_cast<int>(pin));
      gGpioStr[next].Index = static_cast<uint8_t>(next);
    }
  }
}

uint32_t GpioNvarStructureSize() { return kGpioRecordSize; }

int ProcessGpioSelect(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, uint32_t mode, void* text,
                      uint32_t extra) {
  if (row == nullptr || value == nullptr) return NVAR_NOTHING;
  if (length < kGpioRecordSize) return SizeLine(length, kGpioRecordSize);
  // Must run before the loop, because IsPinName searches the table built here.
  CreateGpioList();
  char pin[kGpioValueMax] = {};
  int function = GpioFunctionOf(*row);
  // Steps through whole records only; leftover bytes at the end that do not make up a record are
  // not read.
  for (uint32_t at = 0; at + kGpioRecordSize <= length; at += kGpioRecordSize) {
    const uint8_t* record = value + at;
    // A record holds the function at byte 0, the group at 4 and the pin number at 8. A row that
    // stands for no function matches no record, and its pin name stays empty.
    if (function < 0 || Get32(record) != static_cast<uint32_t>(function)) continue;
    uint32_t group = Get32(record + 4), number = Get32(record + 8);
    // The group comes from the variable's data, so it is checked before it indexes gGpioGppStr.
    if (group < kGpioGroupRows) {
      char name[kGpioValueMax] = {};
      PinName(name, sizeof name, gGpioGppStr[group].Name, static_cast<int>(number));
      // The composed name is accepted only if the pin table has it, so a number beyond the group's
      // pins leaves the selection empty.
      if (IsPinName(name)) CopyStr(pin, sizeof pin, name);
    }
    // The first record of the function decides, even when its group or pin was not accepted.
    break;
  }
  // The row's own size says how much of the zero-filled buffer is handed on, held to the buffer's
  // 80 bytes.
  uint32_t handed = row->ValueSize < sizeof pin ? row->ValueSize : static_cast<uint32_t>(sizeof pin);
  return VarDisplayCompare(row, reinterpret_cast<const uint8_t*>(pin), handed, mode, text, extra);
}

int ProcessCertActive(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, uint32_t mode, void* text,
                      uint32_t extra) {
  if (row == nullptr || value == nullptr) return NVAR_NOTHING;
  if (length < kCertRecordSize) return SizeLine(length, kCertRecordSize);
  row->ValueSize = 1;
  // Mask 1 and the list gTfAn let the single bit be shown and compared by name.
  PreparePart(row, gTfAn, 1, false);
  // The state is bit 1 of the first byte: 0x02 gives 1, while 0x01 gives 0.
  uint8_t active = (value[0] >> 1) & 1;
  return CertPart(row, &active, 1, mode, text, extra, CS_ACTIVE);
}

int ProcessCertFriendlyName(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, uint32_t mode, void* text,
                            uint32_t extra) {
  if (row == nullptr || value == nullptr) return NVAR_NOTHING;
  if (length < kCertRecordSize) return SizeLine(length, kCertRecordSize);
  PreparePart(row, nullptr, 0, true);
  // The name has 32 bytes; a length byte above that is held to the field.
  uint32_t n = value[kCertNameLength];
  // A length of 0 also takes the whole field; the text functions then stop at the first NUL, so a
  // zero-padded name still comes out at its real length.
  if (n == 0 || n > kCertNameField) n = kCertNameField;
  uint8_t name[kCertPartBuffer] = {};
  std::memcpy(name, value + 1, n);
  return CertPart(row, name, n, mode, text, extra, CS_FRIENDLY_NAME);
}

int ProcessCertStream(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, uint32_t mode, void* text,
                      uint32_t extra) {
  if (row == nullptr || value == nullptr) return NVAR_NOTHING;
  if (length < kCertRecordSize) return SizeLine(length, kCertRecordSize);
  PreparePart(row, nullptr, 0, false);
  // An algorithm without a known hash size is refused.
  uint8_t algorithm = value[kCertAlgorithm];
  // Must precede the lookups below, since the byte comes from the record and indexes kHashSizes.
  if (algorithm >= std::size(kHashSizes)) return NVAR_BAD_INPUT;
  uint8_t hash[kCertPartBuffer] = {};
  std::memcpy(hash, value + kCertHash, kHashSizes[algorithm]);
  return CertPart(row, hash, kHashSizes[algorithm], mode, text, extra, CS_STREAM);
}

int RetrieveCertData(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, uint32_t mode, void* text,
                     uint32_t extra) {
  if (row == nullptr || value == nullptr) return NVAR_NOTHING;
  if (length < kCertRecordSize) return SizeLine(length, kCertRecordSize);
  // The record as a whole has no single value to compare, so the caller gets an error and, as
  // verbose output, the names under which the parts can be asked for.
  if (mode == NVAR_MODE_COMPARE_BYTES || mode == NVAR_MODE_COMPARE_TEXT) {
    TextOutput(MSG_ERROR, GetCommonString(CS_ERROR_HEAD), kStatusNvarComplex);
    TextOutput(MSG_ERROR, GetErrorString(kStatusNvarComplex), row->Name);
    TextOutput(MSG_VERBOSE, "%s", GetCommonString(CS_COMPLETE_NAME));
    // The three strings are consecutive in the table and are used as formats for the row's name,
    // so they must stay adjacent.
    for (unsigned i = 0; i < 3; ++i) TextOutput(MSG_VERBOSE, GetCommonString(CS_ACTIVE_NAME + i), row->Name);
    return NVAR_DIFFERENT;
  }
  NVAR_VALUE_HANDLER parts[] = {ProcessCertActive, ProcessCertFriendlyName, ProcessCertStream};
  int result = NVAR_NOTHING;
  for (NVAR_VALUE_HANDLER part : parts) {
    result = part(row, value, length, mode, text, extra);
    // The first part to return less than NVAR_SHOWN ends the run and its result is returned; what
    // earlier parts printed stays on the screen.
    if (result < NVAR_SHOWN) return result;
  }
  return result;
}

int RetrieveCastineProfile(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, uint32_t mode, void* text,
                           uint32_t extra) {
  if (row == nullptr || value == nullptr) return NVAR_NOTHING;
  if (length < 2) return SizeLine(length, 2);
  uint8_t resources[2] = {}, enforcement[2] = {};
  // The profile depends on two further variables, which are read here by name; if either read
  // fails, no profile is worked out.
  if (RetrieveNvarValueSize("Protect BIOS Environment Enabled", resources, 2) != 0 ||
      RetrieveNvarValueSize("Error Enforcement Policy", enforcement, 2) != 0) {
    TextOutput(MSG_ERROR, GetCommonString(CS_ERROR_HEAD), kStatusNvarNotFound);
    TextOutput(MSG_ERROR, GetErrorString(kStatusNvarUnreadable), row->Name);
    return NVAR_BAD_INPUT;
  }
  // The inputs are cut to their bits first, so unrelated bits in the three bytes cannot keep a row
  // of the table from matching.
  unsigned m = value[0] & 1, v = (value[0] >> 1) & 1;
  unsigned f = resources[0] & 1, p = (resources[0] >> 3) & 1;
  unsigned e = enforcement[0] & 3;
  struct Profile {
    unsigned f, v, m, p, e;
    uint8_t profile;
  };
  // Columns follow the struct: f, v, m, p, e, then the profile. With value[0] = 3, the first byte
  // of resources 0x09 and that of enforcement 3, the inputs are 1, 1, 1, 1, 3 and the last row
  // gives profile 5.
  static constexpr Profile kProfiles[] = {
      {0, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 2}, {0, 1, 1, 1, 0, 3}, {1, 1, 0, 1, 3, 4}, {1, 1, 1, 1, 3, 5},
  };
  // Stays 0 when no row fits all five inputs, so gBootProfile is searched for 0 in that case.
  uint8_t profile = 0;
  for (const Profile& k : kProfiles)
    if (k.f == f && k.v == v && k.m == m && k.p == p && k.e == e) profile = k.profile;
  // The list turns the number into a name; the row's own ValueMask still applies and has to let
  // the values 0 to 5 through.
  row->ValueList = gBootProfile;
  return VarDisplayCompare(row, &profile, 1, mode, text, extra);
}

int ProcessUuId(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, uint32_t mode, void* text,
                uint32_t extra) {
  if (row == nullptr || value == nullptr) return NVAR_NOTHING;
  // The size must be exact here, where the record handlers also take longer values.
  if (length != kUuidSize) return SizeLine(length, kUuidSize);
  switch (mode) {
    case NVAR_MODE_SHOW:
      TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_VALUE));
      DisplayOemId(value);
      return NVAR_SHOWN;
    case NVAR_MODE_COMPARE_BYTES: {
      const auto* expected = static_cast<const uint8_t*>(text);
      // At least 16 expected bytes are needed before they can be printed, but exactly 16 for a
      // match: with 20 the first 16 are shown as expected and the result is a mismatch.
      bool whole = expected != nullptr && extra >= kUuidSize;
      if (whole && extra == kUuidSize && std::memcmp(expected, value, kUuidSize) == 0) return NVAR_EQUAL;
      return UuidMismatch(row, whole ? expected : nullptr, value);
    }
    case NVAR_MODE_COMPARE_TEXT: {
      const char* expectedText = static_cast<const char*>(text);
      uint8_t expected[kUuidSize] = {};
      // A text that is not a UUID returns NVAR_NOTHING and not NVAR_DIFFERENT, so callers can tell
      // a malformed request from a real mismatch.
      if (expectedText == nullptr || !ParseUuid(expectedText, expected)) {
        TextOutput(MSG_NORMAL, GetCommonString(CS_INVALID_FORMAT), expectedText != nullptr ? expectedText : "");
        TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_EXPECTED_FORMAT));
        return NVAR_NOTHING;
      }
      // The comparison is made on bytes after parsing, so upper and lower case hex digits are
      // equal.
      if (std::memcmp(expected, value, kUuidSize) == 0) return NVAR_EQUAL;
      return UuidMismatch(row, extra != 0 ? expected : nullptr, value);
    }
    case NVAR_MODE_FILE:
    case NVAR_MODE_RETRIEVE:
      return NVAR_NOTHING;
    default:
      return NVAR_BAD_INPUT;
  }
}
