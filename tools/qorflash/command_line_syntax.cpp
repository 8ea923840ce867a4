/*
 * Describes the tool's command line as data tables and holds the globals that its options fill. An
 * option row in ParamList points to a row of SubParamList for its argument, and both can point to
 * GLOBAL_ENTRY tables saying where a value goes: a constant stored, text copied into a buffer, or
 * an Update_ callback called. RuleSequences then lists which options may appear together. The
 * callbacks leave pointers or parsed bytes in the globals, and ForgetPassword wipes the password
 * once it is no longer needed.
 */
#include "tools/qorflash/command_line_syntax.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "tools/qorflash/fwu_errors.h"
#include "tools/qorflash/fwupdatelib.h"

// Points into argv, as _partId does, so the argument array must outlive its use.
const char* _imageFile = nullptr;
const char* _partId = nullptr;
char _instId[kInstanceIdSize] = {};
const char* _password = nullptr;
uint8_t gOemId[kOemIdSize] = {};
int _forceReset = 0;
int _allowsv = 0;
int gNoPrompt = 0;
int gVerbose = 0;
int gVersion = 0;
char gLogFileName[kLogFileNameSize] = {};

namespace {

// Each help line takes a slot of this width including its terminator, so a longer literal does not
// compile.
constexpr size_t kLineSlot = 80;
constexpr size_t kOemIdTextLength = 36;
constexpr size_t kOemIdDashes[] = {8, 13, 18, 23};

// The tool's own copy, so the command line does not keep the secret.
char s_password[kPasswordSize + 1] = {};

// The flag tables name an int, its size and the constant 1 to store; each table closes with an
// empty entry.
GLOBAL_ENTRY G_NoPrompt[] = {{&gNoPrompt, nullptr, GE_STORE_CONSTANT, 0, sizeof gNoPrompt, 1, ""}, {}};
GLOBAL_ENTRY G_verbose[] = {{&gVerbose, nullptr, GE_STORE_CONSTANT, 0, sizeof gVerbose, 1, ""}, {}};
GLOBAL_ENTRY G_version[] = {{&gVersion, nullptr, GE_STORE_CONSTANT, 0, sizeof gVersion, 1, ""}, {}};
GLOBAL_ENTRY G_forceReset[] = {{&_forceReset, nullptr, GE_STORE_CONSTANT, 0, sizeof _forceReset, 1, ""}, {}};
GLOBAL_ENTRY G_allowsv[] = {{&_allowsv, nullptr, GE_STORE_CONSTANT, 0, sizeof _allowsv, 1, ""}, {}};
// Copied text goes into a fixed array, so the entry carries the array's full size.
GLOBAL_ENTRY G_LogFileName[] = {{gLogFileName, nullptr, GE_COPY_VALUE, 0, sizeof gLogFileName, 0, ""}, {}};
GLOBAL_ENTRY G_instId[] = {{_instId, nullptr, GE_COPY_VALUE, 0, sizeof _instId, 0, ""}, {}};
// With a callback in the entry there is no target address or size; the function stores the value
// itself.
GLOBAL_ENTRY G_UpdateFileName[] = {{nullptr, Update_imageFile, GE_CALL_CALLBACK, 0, 0, 0, ""}, {}};
GLOBAL_ENTRY G_partId[] = {{nullptr, Update_partitionId, GE_CALL_CALLBACK, 0, 0, 0, ""}, {}};
GLOBAL_ENTRY G_password[] = {{nullptr, Update_password, GE_CALL_CALLBACK, 0, 0, 0, ""}, {}};
GLOBAL_ENTRY G_oemId[] = {{nullptr, Update_oemId, GE_CALL_CALLBACK, 0, 0, 0, ""}, {}};

constexpr RULE_SEQ_ITEM Optional(uint32_t row) { return {row, 0, 0, {}}; }
constexpr RULE_SEQ_ITEM Required(uint32_t row) { return {row, 0, ITEM_REQUIRED, {}}; }
constexpr RULE_SEQ_ITEM End() { return {0, 0, ITEM_END, {}}; }

const char HelpStart[][kLineSlot] = {""};
const char HelpEnd[][kLineSlot] = {""};
const char DefaultExample[][kLineSlot] = {
    "\n  qorflash.exe -f upd.bin \n",
    "  This usage will update the FW via QZR with the bin file provided.\n\n",
    "  qorflash.exe -f upd.bin -partid <wcod or locl>\n",
    "  This usage will perform a partial update  of the FW via QZR.\n\n",
    "  qorflash.exe -fwver\n",
    "  This usage will display the FW Version of current FW.\n\n",
    "",
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The hex digits text[from, from + count) as a number; false when one is not a digit.
bool HexField(const char* text, size_t from, size_t count, uint32_t* value) {
  *value = 0;
  // Fields here have at most eight digits, which exactly fill the 32-bit value. After a failure
  // *value holds the digits read so far.
  for (size_t i = from; i < from + count; ++i) {
    int digit = HexDigit(text[i]);
    if (digit < 0) return false;
    *value = *value << 4 | static_cast<uint32_t>(digit);
  }
  return true;
}

bool IsDashPosition(size_t i) {
  for (size_t dash : kOemIdDashes)
    if (i == dash) return true;
  return false;
}

bool ParseOemId(const char* text, uint8_t out[kOemIdSize]) {
  // The exact length check comes first because all the offsets below are fixed.
  if (text == nullptr || std::strlen(text) != kOemIdTextLength) return false;
  // Comparing the two conditions rejects a missing dash as well as one in the wrong place.
  for (size_t i = 0; i < kOemIdTextLength; ++i)
    if ((text[i] == '-') != IsDashPosition(i)) return false;
  uint32_t first = 0, second = 0, third = 0;
  if (!HexField(text, 0, 8, &first) || !HexField(text, 9, 4, &second) || !HexField(text, 14, 4, &third)) return false;
  uint8_t bytes[kOemIdSize] = {};
  // The first three fields are stored low byte first, the rest in text order:
  // "00112233-4455-6677-8899-aabbccddeeff" becomes 33 22 11 00 55 44 77 66 88 99 aa bb cc dd ee
  // ff.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(first >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[4 + i] = static_cast<uint8_t>(second >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[6 + i] = static_cast<uint8_t>(third >> (8 * i));
  // The last 16 digits, the dash at 23 left out, one byte per pair.
  const char* tail[8] = {text + 19, text + 21, text + 24, text + 26, text + 28, text + 30, text + 32, text + 34};
  for (int i = 0; i < 8; ++i) {
    uint32_t pair = 0;
    if (!HexField(tail[i], 0, 2, &pair)) return false;
    bytes[8 + i] = static_cast<uint8_t>(pair);
  }
  // Copied only after every field has parsed, so a rejected text leaves the caller's earlier ID
  // intact.
  std::memcpy(out, bytes, kOemIdSize);
  return true;
}

}  // namespace

// The number in the third column is the row of SubParamList that describes the option's argument,
// with 0 for none: F has 2, the required file, and VERBOSE has 3, an optional log file. Moving a
// row in either table means correcting the numbers that refer to it.
PARAM_ENTRY ParamList[kParamRows] = {
    {"", nullptr, 0, PARAM_SENTINEL, 0, nullptr, ""},
    {"H|?", nullptr, 0, 0, 0, nullptr, "Displays help screen."},
    {"VER", G_version, 0, 0, 0, nullptr, "Displays version information."},
    {"EXP", nullptr, 0, 0, 0, nullptr, "Displays example usage of this tool."},
    {"VERBOSE", G_verbose, 3, 0, 0, nullptr, "Display the debug information of the tool."},
    {"F", nullptr, 2, 0, 0, nullptr, "File used for updating the FW."},
    {"Y", G_NoPrompt, 0, 0, 0, nullptr, "Automatically answer Yes to prompts."},
    {"SAVE", nullptr, 8, 0, 0, nullptr, "Save the current FW to an update image."},
    {"FWVER", nullptr, 4, 0, 0, nullptr, "Display the FW Version of current FW or update image."},
    {"PARTID", nullptr, 5, 0, 0, nullptr, "Provide specific Partition ID to perform partial update."},
    {"INSTID", nullptr, 6, 0, 0, nullptr, ""},
    {"ALLOWSV", G_allowsv, 0, 0, 0, nullptr, "Allows same version firmware updates."},
    {"FORCERESET", G_forceReset, 0, 0, 0, nullptr, "Automatically Reboots system after update (if needed)."},
    {"OEMID", nullptr, 7, 0, 0, nullptr, "OEM ID needed to perform firmware update."},
    {"PASS", nullptr, 1, 0, 0, nullptr, "QorBX password. Optional with the '-f' option. "},
    {"PARTVER", nullptr, 9, 0, 0, nullptr, "Display the Version of specific partition."},
    {"", nullptr, 0, PARAM_SENTINEL, 0, nullptr, ""},
};

// Rows 2, 4 and 8 all end in _imageFile, so F, FWVER and SAVE share one global; rows 5 and 9 share
// _partId in the same way. This works because no rule sequence lists two options that compete for
// the same global.
SUB_PARAM_ENTRY SubParamList[kSubParamRows] = {
    {nullptr, nullptr, nullptr, SUB_SENTINEL, 0, ""},
    {G_password, nullptr, nullptr, SUB_ANY_TEXT | SUB_REQUIRED, 0, " <pass>"},
    {G_UpdateFileName, nullptr, nullptr, SUB_ANY_TEXT | SUB_REQUIRED, 0, " <file>"},
    {G_LogFileName, nullptr, nullptr, SUB_ANY_TEXT, 0, "<file>"},
    {G_UpdateFileName, nullptr, nullptr, SUB_ANY_TEXT, 0, "<file>"},
    {G_partId, nullptr, nullptr, SUB_ANY_TEXT, 0, "<Partition ID>"},
    {G_instId, nullptr, nullptr, SUB_ANY_TEXT, 0, "<Instance ID>"},
    {G_oemId, nullptr, nullptr, SUB_ANY_TEXT | SUB_REQUIRED, 0, " <UUID>"},
    {G_UpdateFileName, nullptr, nullptr, SUB_ANY_TEXT | SUB_REQUIRED, 0, " <file>"},
    {G_partId, nullptr, nullptr, SUB_ANY_TEXT | SUB_REQUIRED, 0, " <Partition ID>"},
    {nullptr, nullptr, nullptr, SUB_SENTINEL, 0, ""},
};

// Each sequence ends with an End item and the table with SEQ_TABLE_END. The three update sequences
// differ in more than their required options: OEMID is listed only for the full update, and
// ALLOWSV is left out of the instance update.
RULE_SEQ_LIST RuleSequences[kSequenceRows] = {
    {SEQ_VERSION, 0, {Required(OPT_VER), End()}},
    {SEQ_PARTITION_VERSION, 0, {Required(OPT_PARTVER), Optional(OPT_VERBOSE), End()}},
    {SEQ_FULL_UPDATE,
     0,
     {Required(OPT_F), Optional(OPT_OEMID), Optional(OPT_ALLOWSV), Optional(OPT_FORCERESET), Optional(OPT_VERBOSE),
      Optional(OPT_Y), Optional(OPT_PASS), End()}},
    {SEQ_PARTIAL_UPDATE,
     0,
     {Required(OPT_F), Required(OPT_PARTID), Optional(OPT_FORCERESET), Optional(OPT_VERBOSE), Optional(OPT_Y),
      Optional(OPT_PASS), Optional(OPT_ALLOWSV), End()}},
    {SEQ_INSTANCE_UPDATE,
     0,
     {Required(OPT_F), Required(OPT_PARTID), Required(OPT_INSTID), Optional(OPT_FORCERESET), Optional(OPT_VERBOSE),
      Optional(OPT_Y), Optional(OPT_PASS), End()}},
    {SEQ_SAVE_RESTORE_POINT, 0, {Required(OPT_SAVE), Optional(OPT_VERBOSE), End()}},
    {SEQ_FW_VERSION, 0, {Required(OPT_FWVER), Optional(OPT_VERBOSE), End()}},
    {SEQ_TABLE_END, 0, {End()}},
};

const char* const kExecutableName = "qorflash.exe";

TEXT_LINES HelpStartLines() { return TextLines(HelpStart); }
TEXT_LINES HelpEndLines() { return TextLines(HelpEnd); }
TEXT_LINES DefaultExampleLines() { return TextLines(DefaultExample); }

int Update_imageFile(unsigned position, char** argv) {
  _imageFile = argv[position];
  return 0;
}

int Update_File(unsigned position, char** argv) { return Update_imageFile(position, argv); }

int Update_partitionId(unsigned position, char** argv) {
  _partId = argv[position];
  return 0;
}

int Update_password(unsigned position, char** argv) {
  char* text = argv[position];
  size_t length = std::strlen(text);
  bool fits = length <= kPasswordSize;
  // The extra byte is the terminator, for which s_password has one place beyond kPasswordSize.
  if (fits) std::memcpy(s_password, text, length + 1);
  // Must follow the copy, and also runs for a password that is too long. The argument reads as an
  // empty text afterwards, so a second call on the same position would replace the stored password
  // with an empty one.
  explicit_bzero(text, length);
  _password = fits ? s_password : nullptr;
  return fits ? 0 : 1;
}

int Update_oemId(unsigned position, char** argv) {
  if (ParseOemId(argv[position], gOemId)) return 0;
  // The return value only says that the argument was refused; the specific reason travels in this
  // global.
  g_fwuError = FWU_OEM_ID_INCORRECT;
  return 1;
}

void ForgetPassword() {
  // A plain memset on a buffer that is not read again may be optimised away; explicit_bzero is
  // not. Anyone still holding the old _password pointer then sees an empty text.
  explicit_bzero(s_password, sizeof s_password);
  _password = nullptr;
}
