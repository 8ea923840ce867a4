// The variable table's lookup and the five presentation modes every value
// handler hands its decoded value to.
#include <cstdio>
#include <cstring>

#include "tools/common/display.h"
#include "tools/common/safe_func_wrapper.h"
#include "tools/common/string_list.h"
#include "tools/qorview/nvar_support.h"

namespace {

// Finds a variable's row in gNvars by name or by path, copies it for the caller, and then shows,
// compares or retrieves the variable's bytes as that row directs. VarDisplayCompare checks the
// arguments and picks the presentation function. Those functions read flags, mask, size and value
// list from the row they are passed, not from the table, so a handler can adjust its copy before
// handing a value on. Both comparisons report through the same match and mismatch helpers, and the
// outcome goes back to the caller as an NVAR_ code.
constexpr unsigned CS_VARIABLE = 40;          // "\nVariable: \"%s\"\n"
constexpr unsigned CS_DATA_MISMATCH = 41;     // "Data Mismatch!\n"
constexpr unsigned CS_EXPECTING = 42;         // "\nExpecting:"
constexpr unsigned CS_FW_RETURNED = 43;       // "\nFW Returned:"
constexpr unsigned CS_DATA_MATCH = 44;        // "Data match!\n"
constexpr unsigned CS_SIZE_MISMATCH = 45;     // "Data Size Mismatch!\n"
constexpr unsigned CS_VALUE = 46;             // "Value: "
constexpr unsigned kListedBytes = 16;         // longer values are dumped
constexpr unsigned kMaxResultText = 511;
constexpr unsigned kNamesSize = 512;

// The + 1 takes the closing NUL into the comparison, so a row whose name merely begins with the
// end name does not stop a lookup.
bool IsTerminator(const NVAR_SUPPORT_ENTRY& row) {
  return std::memcmp(row.Name, kNvarEndName, std::strlen(kNvarEndName) + 1) == 0;
}

// Compare decides; first letters that differ ignoring case pass a row over
// without the call, as a lookup walks a hundred rows. The tools never leave
// the C locale, in which case is that of the ASCII letters.
char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first-letter test can only reject: 'S' and 's' both fold to 's' and go on to Compare, while
// 'S' and 'T' are passed over at once.
bool SameName(const char* a, const char* b) { return Folded(a[0]) == Folded(b[0]) && Compare(a, b) == 0; }

// An empty alias is left out, so a row without one can match by its name alone.
bool NameMatches(const NVAR_SUPPORT_ENTRY& row, const char* name) {
  return SameName(name, row.Name) || (row.Alias[0] != '\0' && SameName(name, row.Alias));
}

// Filled is set after the assignment, which would otherwise overwrite it with the table's value.
// Both lookups read it to tell a copy that already holds a row.
void Copy(const NVAR_SUPPORT_ENTRY& row, NVAR_SUPPORT_ENTRY* copy) {
  *copy = row;
  copy->Filled = 1;
}

// A row may carry just an alias, and reports then print that instead of an empty name.
const char* RowName(const NVAR_SUPPORT_ENTRY* row) { return row->Name[0] != '\0' ? row->Name : row->Alias; }

bool IsHashed(const NVAR_SUPPORT_ENTRY* row) { return (row->FlagsB & NVAR_B_HASHED) != 0; }
bool IsText(const NVAR_SUPPORT_ENTRY* row) { return (row->FlagsA & NVAR_A_TEXT) != 0; }
bool HasList(const NVAR_SUPPORT_ENTRY* row) { return row->ValueList != nullptr; }

// The names of the row's list whose value is the masked byte, joined by
// " / "; their count.
unsigned MatchingNames(const NVAR_SUPPORT_ENTRY* row, uint8_t byte, char* out, size_t size) {
  // Cleared before the early return, so out is a valid empty string for a row without a list, and
  // ConcatStr has a terminated string to append to.
  out[0] = '\0';
  if (!HasList(row)) return 0;
  // The mask is applied to the value but not to the table's entry. With mask 0x03 a byte of 0x07
  // becomes 3 and matches the entries whose Value is 3.
  uint8_t masked = byte & row->ValueMask;
  unsigned count = 0;
  // The list holds indices into gStringSupportTable and has no count: the first index at or above
  // kStringListEnd closes it, so every list needs such an entry.
  for (const uint32_t* i = row->ValueList; *i < kStringListEnd; ++i) {
    const NVAR_STRING_SUPPORT& s = gStringSupportTable[*i];
    if (s.Value != masked) continue;
    // Several entries may share a value; the separator goes in before the second and later names.
    if (count++ != 0) ConcatStr(out, size, " / ");
    ConcatStr(out, size, s.Name);
  }
  return count;
}

// The names matching the byte and "\n", else the byte as "%02X\n".
void PrintNamesOrByte(const NVAR_SUPPORT_ENTRY* row, uint8_t byte, unsigned type) {
  char names[kNamesSize];
  if (MatchingNames(row, byte, names, sizeof names) != 0)
    TextOutput(type, "%s\n", names);
  else
    TextOutput(type, "%02X\n", byte);
}

// A value as text: up to its length or its first NUL.
size_t TextLength(const uint8_t* value, uint32_t length) {
  // The search is bounded by length because the value need not hold a NUL; without one the whole
  // length is text.
  const void* nul = std::memchr(value, '\0', length);
  return nul == nullptr ? length : static_cast<size_t>(static_cast<const uint8_t*>(nul) - value);
}

// Up to 16 bytes as "%02X " and "\n", longer ones as a dump.
void PrintBytes(const uint8_t* bytes, uint32_t count, unsigned type) {
  if (count > kListedBytes) {
    NvarDisplayBuffer(bytes, count, 0);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) TextOutput(type, "%02X ", bytes[i]);
  TextOutput(type, "\n");
}

uint32_t LittleEndian(const uint8_t* value, uint32_t length, uint32_t width) {
  uint32_t v = 0;
  // Stops at the shorter of width and length, so missing high bytes count as zero: 01 02 03 with
  // width 4 gives 0x00030201. The cast comes before the shift so that a fourth byte does not shift
  // into the sign bit of an int.
  for (uint32_t i = 0; i < width && i < length; ++i) v |= static_cast<uint32_t>(value[i]) << (8 * i);
  return v;
}

void PrintVariableHead(const NVAR_SUPPORT_ENTRY* row, unsigned type) {
  // The common string is itself the format, so it must keep exactly one %s for the name.
  TextOutput(type, GetCommonString(CS_VARIABLE), RowName(row));
}

// A match is sent as verbose output, whereas a mismatch goes out as normal output.
int ReportMatch(const NVAR_SUPPORT_ENTRY* row) {
  PrintVariableHead(row, MSG_VERBOSE);
  TextOutput(MSG_VERBOSE, "%s", GetCommonString(CS_DATA_MATCH));
  return NVAR_EQUAL;
}

// The head of a mismatch report: the variable and the verdict.
void ReportMismatchHead(const NVAR_SUPPORT_ENTRY* row, unsigned verdict) {
  PrintVariableHead(row, MSG_NORMAL);
  TextOutput(MSG_NORMAL, "%s", GetCommonString(verdict));
}

// The password's comparisons say only whether it matched.
int CompareSecret(const NVAR_SUPPORT_ENTRY* row, bool sizeMatches, bool equal) {
  // Neither the expected nor the stored bytes are printed on any path here; callers must branch to
  // this before they print either.
  if (sizeMatches && equal) return ReportMatch(row);
  ReportMismatchHead(row, sizeMatches ? CS_DATA_MISMATCH : CS_SIZE_MISMATCH);
  return NVAR_DIFFERENT;
}

}  // namespace

// Tests the row's name and not what the caller asked for, so a password row found by its alias or
// its path is recognised as well.
bool IsSecretNvar(const NVAR_SUPPORT_ENTRY& row) { return Compare(row.Name, kNvarPasswordName) == 0; }

int GetNvarInfoByName(const char* name, NVAR_SUPPORT_ENTRY* copy) {
  if (name == nullptr || name[0] == '\0' || copy == nullptr) return 1;
  // A filled copy is taken as already answered and the name is not looked at, so Filled must be
  // zero before the same copy is used for another variable.
  if (copy->Filled != 0) return 0;
  for (const NVAR_SUPPORT_ENTRY& row : gNvars) {
    if (IsTerminator(row)) break;
    // Rows without NVAR_B_BY_NAME are passed over here; GetNvarFileInfo does not test that flag
    // and can still find them by path.
    if ((row.FlagsB & NVAR_B_BY_NAME) == 0 || !NameMatches(row, name)) continue;
    Copy(row, copy);
    return 0;
  }
  return 1;
}

int GetNvarFileInfo(const char* name, const char* path, NVAR_SUPPORT_ENTRY* copy) {
  if (copy == nullptr) return 1;
  // Without a path this falls back to the lookup by name, which also brings in its flag test and
  // its refusal of an empty name.
  if (path == nullptr || path[0] == '\0') return GetNvarInfoByName(name, copy);
  if (copy->Filled != 0) return 0;
  bool named = name != nullptr && name[0] != '\0';
  for (const NVAR_SUPPORT_ENTRY& row : gNvars) {
    if (IsTerminator(row)) break;
    if (Compare(path, row.Path) != 0) continue;
    bool hasName = row.Name[0] != '\0' || row.Alias[0] != '\0';
    // The name narrows the search only when both sides have one. A row with neither name nor alias
    // is accepted on its path alone, so among rows sharing a path the first acceptable one wins.
    if (named && hasName && !NameMatches(row, name)) continue;
    Copy(row, copy);
    return 0;
  }
  return 1;
}

// The meaning of text depends on the mode: expected bytes with extra as their count, an expected C
// string, or the NVAR_RESULT to fill. The other modes ignore it, and extra is used by the byte
// comparison alone.
int VarDisplayCompare(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, uint32_t mode, void* text,
                      uint32_t extra) {
  if (row == nullptr || value == nullptr) return NVAR_NOTHING;
  if (mode > NVAR_MODE_RETRIEVE) return NVAR_BAD_INPUT;
  // The password is only ever compared.
  if (IsSecretNvar(*row) && mode != NVAR_MODE_COMPARE_BYTES && mode != NVAR_MODE_COMPARE_TEXT) return NVAR_BAD_INPUT;
  switch (mode) {
    case NVAR_MODE_SHOW:
      return VarDisplayToScreen(row, value, length);
    case NVAR_MODE_FILE:
      return VarWriteToFile(row, value, length);
    case NVAR_MODE_COMPARE_BYTES:
      if (text == nullptr) return NVAR_BAD_INPUT;
      return VarCompareData(row, value, length, static_cast<const uint8_t*>(text), extra);
    case NVAR_MODE_COMPARE_TEXT:
      if (text == nullptr) return NVAR_BAD_INPUT;
      return VarCompareString(row, value, length, static_cast<const char*>(text));
    // Larger modes were refused above, so what arrives here is the retrieve mode; its null check
    // on the result is made in VarRetrieveData.
    default:
      return VarRetrieveData(row, value, length, static_cast<NVAR_RESULT*>(text));
  }
}

int VarDisplayToScreen(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length) {
  if (row == nullptr || value == nullptr) return NVAR_NOTHING;
  if (IsSecretNvar(*row)) return NVAR_BAD_INPUT;
  TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_VALUE));
  // Tested before the text flag, so a single byte is shown as list names or hex even in a text
  // row: 0x41 without a list prints "41", not "A".
  if (length == 1) {
    PrintNamesOrByte(row, value[0], MSG_NORMAL);
  } else if (IsText(row)) {
    size_t n = TextLength(value, length);
    if (n == 0)
      TextOutput(MSG_NORMAL, "\"\"\n");
    else
      TextOutput(MSG_NORMAL, "%.*s\n", static_cast<int>(n), reinterpret_cast<const char*>(value));
  } else if (HasList(row)) {
    // A listed value of another length is judged by its first byte, and an empty one counts as 0.
    PrintNamesOrByte(row, length > 0 ? value[0] : 0, MSG_NORMAL);
  } else if (length <= kListedBytes) {
    for (uint32_t i = 0; i < length; ++i) TextOutput(MSG_NORMAL, "%02X ", value[i]);
    // Two bytes 34 12 print as "34 12 (0x1234)": first in stored order, then as the little-endian
    // number.
    if (length == 2) TextOutput(MSG_NORMAL, "(0x%04X)", LittleEndian(value, length, 2));
    if (length == 3 || length == 4) TextOutput(MSG_NORMAL, "(0x%08X)", LittleEndian(value, length, 4));
    TextOutput(MSG_NORMAL, "\n");
  } else {
    NvarDisplayBuffer(value, length, 0);
  }
  TextOutput(MSG_NORMAL, "\n");
  if (IsHashed(row) || (row->FlagsA & NVAR_A_ENCRYPTED) != 0)
    TextOutput(MSG_NORMAL, "%s", "Displayed NVAR value is encrypted.\n\n");
  return NVAR_SHOWN;
}

int VarWriteToFile(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t) { return NVAR_NOTHING; }

int VarCompareData(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, const uint8_t* expected,
                   uint32_t expectedLength) {
  if (row == nullptr || value == nullptr || expected == nullptr) return NVAR_BAD_INPUT;
  if (IsHashed(row)) {
    // A stored value of the wrong size ends the comparison without a report, and ensures that the
    // reads of kNvarHashSize bytes below stay inside the value.
    if (length != kNvarHashSize) return NVAR_DIFFERENT;
    bool sizeMatches = expectedLength == kNvarHashSize;
    // The size test must come first, as it keeps memcmp from reading past a shorter expected
    // buffer.
    bool equal = sizeMatches && std::memcmp(value, expected, kNvarHashSize) == 0;
    // Leaves before the code that prints both hashes.
    if (IsSecretNvar(*row)) return CompareSecret(row, sizeMatches, equal);
    if (equal) return ReportMatch(row);
    ReportMismatchHead(row, sizeMatches ? CS_DATA_MISMATCH : CS_SIZE_MISMATCH);
    TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_EXPECTING));
    if (sizeMatches)
      NvarDisplayBuffer(expected, expectedLength, 0);
    else
      PrintBytes(expected, expectedLength, MSG_NORMAL);
    TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_FW_RETURNED));
    NvarDisplayBuffer(value, kNvarHashSize, 0);
    return NVAR_DIFFERENT;
  }
  bool sizeMatches = length == expectedLength;
  // Here too equal lengths are required before memcmp; two empty values count as a match.
  if (sizeMatches && std::memcmp(value, expected, length) == 0) return ReportMatch(row);
  ReportMismatchHead(row, sizeMatches ? CS_DATA_MISMATCH : CS_SIZE_MISMATCH);
  TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_EXPECTING));
  PrintBytes(expected, expectedLength, MSG_NORMAL);
  TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_FW_RETURNED));
  PrintBytes(value, length, MSG_NORMAL);
  return NVAR_DIFFERENT;
}

int VarCompareString(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, const char* text) {
  if (row == nullptr || value == nullptr || text == nullptr) return NVAR_BAD_INPUT;
  if (IsHashed(row)) {
    static constexpr uint8_t kZeros[kNvarHashSize] = {};
    bool zeros = length == kNvarHashSize && std::memcmp(value, kZeros, kNvarHashSize) == 0;
    // The size flag is passed as true, so a value of another length is reported as a data
    // mismatch, not as a size mismatch.
    if (IsSecretNvar(*row)) return CompareSecret(row, true, zeros);
    if (zeros) return ReportMatch(row);
    ReportMismatchHead(row, CS_DATA_MISMATCH);
    TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_EXPECTING));
    NvarDisplayBuffer(kZeros, kNvarHashSize, 0);
    TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_FW_RETURNED));
    // Prints no more bytes than the value has and no more than a hash takes.
    NvarDisplayBuffer(value, length < kNvarHashSize ? length : kNvarHashSize, 0);
    return NVAR_DIFFERENT;
  }
  if (HasList(row)) {
    uint8_t masked = (length > 0 ? value[0] : 0) & row->ValueMask;
    for (const uint32_t* i = row->ValueList; *i < kStringListEnd; ++i) {
      const NVAR_STRING_SUPPORT& s = gStringSupportTable[*i];
      // The first entry with this name decides: if its value differs from the masked byte the
      // search ends, and later entries of the same name are not tried.
      if (Compare(s.Name, text) != 0) continue;
      if (s.Value == masked) return ReportMatch(row);
      break;
    }
    ReportMismatchHead(row, CS_DATA_MISMATCH);
    TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_EXPECTING));
    TextOutput(MSG_NORMAL, " \"%s\"\n", text);
    TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_FW_RETURNED));
    PrintNamesOrByte(row, length > 0 ? value[0] : 0, MSG_NORMAL);
    return NVAR_DIFFERENT;
  }
  if (IsText(row)) {
    // Zero-filled and filled to at most one byte less than its size, so the copy is terminated for
    // Compare and %s. A longer value is compared in its cut form.
    char actual[kNvarReplySize] = {};
    size_t n = TextLength(value, length);
    if (n >= sizeof actual) n = sizeof actual - 1;
    std::memcpy(actual, value, n);
    if (Compare(actual, text) == 0) return ReportMatch(row);
    ReportMismatchHead(row, CS_DATA_MISMATCH);
    TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_EXPECTING));
    TextOutput(MSG_NORMAL, " \"%s\"\n", text);
    TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_FW_RETURNED));
    TextOutput(MSG_NORMAL, " \"%s\"\n", actual);
    return NVAR_DIFFERENT;
  }
  ReportMismatchHead(row, CS_DATA_MISMATCH);
  TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_EXPECTING));
  TextOutput(MSG_NORMAL, " %s\n", text);
  TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_FW_RETURNED));
  PrintBytes(value, length, MSG_NORMAL);
  return NVAR_DIFFERENT;
}

int VarRetrieveData(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, NVAR_RESULT* result) {
  if (row == nullptr || value == nullptr || result == nullptr || IsSecretNvar(*row)) return NVAR_BAD_INPUT;
  // Length is held in one byte, so a value of 300 bytes is recorded as 255. The copies below go by
  // the real length and not by this field.
  result->Length = static_cast<uint8_t>(length > 255 ? 255 : length);
  char names[kNamesSize];
  if (row->ValueSize == 1 && !HasList(row)) {
    if (length > 0) result->Value[0] = value[0];
  } else if (row->ValueSize == 1) {
    result->Kind = NVAR_KIND_TEXT;
    std::memset(result->Text, 0, sizeof result->Text);
    uint8_t byte = length > 0 ? value[0] : 0;
    result->Value[0] = byte;
    if (MatchingNames(row, byte, names, sizeof names) == 0) result->Text[0] = static_cast<char>(byte);
  } else if (IsText(row)) {
    result->Kind = NVAR_KIND_TEXT;
    std::memset(result->Text, 0, sizeof result->Text);
    size_t n = TextLength(value, length);
    // A text that starts with NUL is empty whatever its stored size, so the recorded length is
    // corrected to 0.
    if (n == 0) result->Length = 0;
    std::memcpy(result->Text, value, n > kMaxResultText ? kMaxResultText : n);
  } else if (HasList(row)) {
    uint8_t byte = length > 0 ? value[0] : 0;
    if (MatchingNames(row, byte, names, sizeof names) == 0) result->Value[0] = byte;
  } else if (length > kListedBytes) {
    std::memcpy(result->Text, value, length > sizeof result->Text ? sizeof result->Text : length);
  } else {
    result->Kind = NVAR_KIND_BYTES;
    // Values of two to four bytes go to Value in their stored order; the remaining lengths up to
    // 16 go to Text.
    if (length == 2)
      std::memcpy(result->Value, value, 2);
    else if (length == 3 || length == 4)
      std::memcpy(result->Value, value, length);
    else
      std::memcpy(result->Text, value, length);
  }
  return NVAR_RETRIEVED;
}

// start is an offset into data and count is the number of bytes from there, so data must hold
// start + count bytes. The printed offsets begin at 0 whatever start is.
void NvarDisplayBuffer(const uint8_t* data, uint32_t count, uint32_t start) {
  if (data == nullptr) return;
  TextOutput(MSG_NORMAL, "\n");
  for (uint32_t line = 0; line < count; line += 16) {
    TextOutput(MSG_NORMAL, "\n  0x%04X : ", line);
    for (uint32_t i = line; i < line + 16; ++i) {
      if (i < count)
        TextOutput(MSG_NORMAL, "%02X ", data[start + i]);
      else
        TextOutput(MSG_NORMAL, "   ");
    }
  }
  TextOutput(MSG_NORMAL, "\n");
}

void DisplayOemId(const uint8_t uuid[16]) {
  if (uuid == nullptr) return;
  // The first three groups are stored little-endian and print with their bytes reversed, the last
  // two in stored order. UuidByteOfPair holds the same mapping for parsing, so the two must change
  // together.
  TextOutput(MSG_NORMAL, "%02X%02X%02X%02X-", uuid[3], uuid[2], uuid[1], uuid[0]);
  TextOutput(MSG_NORMAL, "%02X%02X-", uuid[5], uuid[4]);
  TextOutput(MSG_NORMAL, "%02X%02X-", uuid[7], uuid[6]);
  TextOutput(MSG_NORMAL, "%02X%02X-", uuid[8], uuid[9]);
  TextOutput(MSG_NORMAL, "%02X%02X%02X%02X%02X%02X\n\n", uuid[10], uuid[11], uuid[12], uuid[13], uuid[14], uuid[15]);
}
