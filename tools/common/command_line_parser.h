// The table-driven command-line parser both tools share, with the help,
// usage and example screens built from the same tables.
//
// A tool declares its options (ParamList), the values that may follow them
// (SubParamList), value-target chains (GLOBAL_ENTRY) that say what to store
// when an option or value is present, and its rule sequences. The tables are
// writable: a parse marks rows as seen or matched and records argument
// positions in them, so one table set serves one parse per run.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Value targets

// Option callback: the argument position of the option or value, and argv.
using OptionCallback = int (*)(unsigned position, char** argv);

enum GlobalEntryAction : uint8_t {
  GE_SET_BIT = 0x01,
  GE_PARSE_NUMBER = 0x02,
  GE_COPY_VALUE = 0x04,
  GE_STORE_CONSTANT = 0x08,
  GE_COPY_CONSTANT_TEXT = 0x10,
  GE_STORE_INDEX = 0x20,
  GE_CONTINUES_CHAIN = 0x40,  // this row continues the chain of the row before
  GE_CALL_CALLBACK = 0x80,
};

// One value-target row. The target is a variable, or for GE_CALL_CALLBACK a
// callback; a row with neither ends a chain. Only the first action bit
// present, in the order above, is performed.
struct GLOBAL_ENTRY {
  void* Variable;
  OptionCallback Callback;
  uint8_t Action;
  uint32_t BitNumber;
  uint32_t Size;  // 1, 2, 4 or 8 for numbers, the buffer size for texts
  uint32_t Constant;
  char ConstantText[20];
};

// ---- Options and values

enum ParamFlag : uint8_t {
  PARAM_SEEN = 0x01,             // set by the parser
  PARAM_CASE_SENSITIVE = 0x02,
  PARAM_ASK_VISIBILITY = 0x04,   // sequence display asks the callback
  PARAM_SENTINEL = 0x40,
  PARAM_NO_PLAIN_WORD_AFTER = 0x80,  // no value; the next argument must not be a plain word
};

using VisibilityCallback = int (*)();

// One row of ParamList. The first and the last row are sentinels (empty
// name, PARAM_SENTINEL); options are rows 1 to n.
struct PARAM_ENTRY {
  const char* Name;        // up to 55 characters; alternatives separated by "|" or blanks
  GLOBAL_ENTRY* Chain;     // the option's own value targets, or null
  uint32_t SubParamIndex;  // first SubParamList row; 0: the option takes no value
  uint8_t Flags;
  uint16_t Position;       // argument index where the option stood (set by the parser)
  VisibilityCallback Visible;  // null: visible
  const char* Help;        // empty: hidden from help and examples
};

enum SubParamFlag : uint8_t {
  SUB_MATCHED = 0x01,  // set by the parser
  SUB_CASE_SENSITIVE = 0x02,
  SUB_REQUIRED = 0x04,
  SUB_FIXED_LIST = 0x08,
  SUB_RANGE_LIST = 0x10,
  SUB_ANY_TEXT = 0x20,
  SUB_SENTINEL = 0x40,
  SUB_MORE_VALUES = 0x80,  // the next row is a further value of the option
};

inline constexpr size_t kFixedValueSize = 32;

// Numeric range list entry; the first entry always belongs to the list, a
// later one when it carries RANGE_IN_LIST.
inline constexpr uint8_t RANGE_IN_LIST = 0x80;
struct RANGE_ENTRY {
  uint8_t Flags;
  uint8_t Reserved[7];
  uint64_t Minimum;
  uint64_t Maximum;
};
static_assert(sizeof(RANGE_ENTRY) == 24);

// One row of SubParamList. Row 0 and the last row are sentinels.
struct SUB_PARAM_ENTRY {
  GLOBAL_ENTRY* Chain;        // run when this value was matched
  const char* FixedList;      // consecutive 32-byte texts ended by an empty one (SUB_FIXED_LIST)
  const RANGE_ENTRY* Ranges;  // SUB_RANGE_LIST
  uint8_t Flags;
  uint16_t Position;          // argument index of the value (set by the parser)
  const char* DisplayName;    // up to 39 characters: "<name>", "[filename]"
};

// ---- Rule sequences

inline constexpr unsigned kMaxSequenceItems = 128;
inline constexpr unsigned kMaxSequences = 81;

enum RuleItemFlag : uint8_t {
  ITEM_MATCHED = 0x01,  // set by the parser
  ITEM_REQUIRED = 0x04,
  ITEM_END = 0x40,
};

struct RULE_SEQ_ITEM {
  uint32_t ParamIndex;
  uint32_t Reserved;
  uint8_t Flags;
  uint8_t Reserved2[7];
};
static_assert(sizeof(RULE_SEQ_ITEM) == 16);

// A sequence ends with an ITEM_END item; the table ends with a row whose
// first item carries ITEM_END.
struct RULE_SEQ_LIST {
  uint32_t SequenceId;
  uint32_t Reserved;
  RULE_SEQ_ITEM Items[kMaxSequenceItems];
};

enum ParseStatus : uint32_t {
  PARSE_INVALID = 0x00,   // help (or error 47, see ParseCommandLine) has been shown
  PARSE_ACCEPTED = 0x01,
  PARSE_HELP_SHOWN = 0x02,
  PARSE_EXAMPLES_SHOWN = 0x04,
  PARSE_VALUE_TOO_LONG = 0x08,
};

struct PARSE_RESULT {
  uint32_t Status;
  uint32_t SequenceId;  // 0 unless PARSE_ACCEPTED is set (alone or with help or examples)
};

// ---- Texts of the screens

// A list of lines in fixed-width slots, ended by an empty line.
struct TEXT_LINES {
  const char* Slots;
  size_t SlotWidth;
  size_t SlotCount;
};

template <size_t Count, size_t Width>
constexpr TEXT_LINES TextLines(const char (&lines)[Count][Width]) {
  return {&lines[0][0], Width, Count};
}

// ---- The parse

// Registers the tables and texts; must come before ParseCommandLine.
void InitCommandLine(PARAM_ENTRY* paramList, SUB_PARAM_ENTRY* subParamList, const char* executableName,
                     TEXT_LINES helpStart, TEXT_LINES helpEnd, TEXT_LINES example);

// Parses argv into the one rule sequence that fits it and fills the value
// targets of that sequence. A lone help switch and the example switch are
// answered here.
//   {0x01, id} accepted; {0x03, 0} help shown; {0x05, 0} examples shown;
//   {0x08, 0} a value did not fit its target; {0, 0} invalid, help shown
//   (error 47 instead when a word after the example switch is no option).
// With noArgumentsMeansFirst 1 and no arguments the result is {0x01, 0}.
PARSE_RESULT ParseCommandLine(int argc, char** argv, RULE_SEQ_LIST* sequences, int noArgumentsMeansFirst);

// 0 when exactly one sequence fits the seen options (its id in *id);
// 1 when none or several fit, or an item names a row past the table.
int VerifyRuleSequences(uint32_t* id, unsigned optionCount, PARAM_ENTRY* paramList, RULE_SEQ_LIST* sequences);
// Consumes an option's values from *position (the option's index + 1) and
// leaves there the index of the last argument that belongs to the option.
// 0, or 1 when a required value is missing or the arguments are unusable.
int VerifySubParameters(unsigned subIndex, unsigned argc, char** argv, unsigned* position);
// Runs the value targets of the chosen sequence's options and values.
// 0; 1 a table error or a failed action; 3 a value longer than its target;
// or a callback's own nonzero status.
int UpdateGlobalContext(uint32_t id, char** argv, PARAM_ENTRY* paramList, RULE_SEQ_LIST* sequences);
// Runs one chain. 0 (also for no chain: nothing to store); 1 a failed action
// or no value to parse or copy; 3 a value longer than its target; or a
// callback's nonzero status.
int UpdateGlobalEntry(GLOBAL_ENTRY* chain, const char* value, unsigned index, unsigned position, char** argv);

// 0 when text matches (an option argument "-name" or "/name" against the
// row's names, or else a value against the fixed list), 1 otherwise.
int CompareSyntaxString(const PARAM_ENTRY* row, const char* fixedList, const char* text, int caseSensitive);
// 0 when text is an acceptable value for the row, else 1.
int CompareSubParam(const char* text, SUB_PARAM_ENTRY* row);
// 0 within a range; 1 no list, a malformed number or outside every range;
// 2 longer than 79 characters or an inexact form of 0xFFFFFFFF.
int CompareRangeEntry(const char* text, const RANGE_ENTRY* ranges);
// 0 when text is one of the row's fixed values, else 1.
int CompareFixedEntry(const char* text, const SUB_PARAM_ENTRY* row);
// 0 when argument ("-name" or "/name") names an option of the list, else 1.
int IsEntryFoundInParamlist(const PARAM_ENTRY* paramList, const char* argument);
// 0 when a token of names (split at "|" and blanks) equals text, else 1.
int CompareLinkedStrings(const char* names, const char* text, int caseSensitive);
// 0 when the argument less its prefix character matches, else 1.
int CheckParamValid(const char* argument, const PARAM_ENTRY* row, const char* fixedList, int caseSensitive);
// 1 when a required item of the sequence names an option without help text.
int IsHiddenSequence(unsigned index, const RULE_SEQ_LIST* sequences);
// The rows between the first sentinel and the next. 0, or 1 for null.
int FindParamRange(const PARAM_ENTRY* paramList, unsigned* count);
int FindSubParamRange(const SUB_PARAM_ENTRY* subParamList, unsigned* count);
void PrintSubParamType();
void ParserDisplayHelp();

// ---- Screens

void DisplayHelpMenu();
// argc 2: the example screen; else the sequences that hold every option
// named in argv[2] onwards.
//   0 shown; 47 a word named no option (error 47 printed, nothing else).
int DisplayExample(unsigned argc, char** argv, RULE_SEQ_LIST* sequences);
// One numbered usage line for the sequence at row index.
void DisplaySequenceFormat(unsigned index, RULE_SEQ_LIST* sequences, unsigned number);
