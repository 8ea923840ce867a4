/*
 * Matches argv against tables that the caller registers, stores the results through chains of
 * value targets, and prints the help and example screens from the same tables. ParseCommandLine
 * finds the one option row for an argument, consumes its values and marks both in the tables.
 * VerifyRuleSequences then uses those marks to pick the single sequence that fits, and
 * UpdateGlobalContext runs the chains of its marked rows. InitCommandLine has to come first,
 * because the parse and the screens read the table pointers it sets. Nothing here clears the
 * marks, so a second parse over the same tables would start with those of the first.
 */
#include "tools/common/command_line_parser.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "tools/common/display.h"
#include "tools/common/errorlist.h"
#include "tools/common/safe_func_wrapper.h"
#include "tools/common/string_list.h"

namespace {

constexpr int kErrorNotAnOption = 47;
constexpr size_t kArgumentBufferSize = 80;  // an option argument is shorter than this
// Longer name lists are cut here before they are split, so a token beyond the 79th character
// cannot match.
constexpr size_t kMaxNamesLength = 79;
constexpr size_t kMaxRangeText = 79;
constexpr size_t kHelpLineSize = 255;
constexpr unsigned kScreenWidth = 79;
// Words after the example switch beyond this number are not looked at.
constexpr unsigned kMaxExampleWords = 32;
// Width of the " %2d. " number in front of a sequence, and of the blanks that start its
// continuation lines; the two must stay equal for the lines to align.
constexpr unsigned kSequenceIndent = 5;

PARAM_ENTRY* gParamList = nullptr;
SUB_PARAM_ENTRY* gSubParamList = nullptr;
const char* gpExecutableName = "";
TEXT_LINES gpHelpStart{};
TEXT_LINES gpHelpEnd{};
TEXT_LINES gpDefaultExample{};

// The count stays 0 for a null list, because FindParamRange returns before writing it. Loops from
// row 1 up to the count then do nothing.
unsigned RealParamRows(const PARAM_ENTRY* list) {
  unsigned count = 0;
  FindParamRange(list, &count);
  return count;
}

unsigned RealSubParamRows(const SUB_PARAM_ENTRY* list) {
  unsigned count = 0;
  FindSubParamRange(list, &count);
  return count;
}

bool IsPrefix(char c) { return c == '/' || c == '-'; }

bool IsVisible(const PARAM_ENTRY& row) { return row.Visible == nullptr || row.Visible() != 0; }

bool HasHelp(const PARAM_ENTRY& row) { return row.Help != nullptr && row.Help[0] != '\0'; }

size_t Length(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

// The option's first value row, or null without one.
const SUB_PARAM_ENTRY* ValueRow(const PARAM_ENTRY& row) {
  // Index 0 means that the option takes no value, which is why row 0 of the value table can never
  // serve as a value.
  if (row.SubParamIndex == 0 || gSubParamList == nullptr) return nullptr;
  if (row.SubParamIndex > RealSubParamRows(gSubParamList)) return nullptr;
  return &gSubParamList[row.SubParamIndex];
}

// The display name of the option's first value row, or "" without one.
const char* ValueDisplayName(const PARAM_ENTRY& row) {
  const SUB_PARAM_ENTRY* value = ValueRow(row);
  return value == nullptr || value->DisplayName == nullptr ? "" : value->DisplayName;
}

// The option row an item names; an index past the table reads as the empty
// sentinel row 0.
const PARAM_ENTRY& ItemRow(const RULE_SEQ_ITEM& item) {
  return gParamList[item.ParamIndex <= RealParamRows(gParamList) ? item.ParamIndex : 0];
}

// Tokens of names (at most `length` characters) split at "|" and blanks.
int CompareTokens(const char* names, size_t length, const char* text, bool caseSensitive) {
  // The length is bounded by strnlen because a fixed-list slot may use all its 32 bytes and then
  // has no terminator of its own.
  std::string_view all(names, strnlen(names, std::min(length, kMaxNamesLength)));
  std::string_view wanted(text);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find_first_of("| ", start);
    if (end == std::string_view::npos) end = all.size();
    std::string_view token = all.substr(start, end - start);
    start = end + 1;
    // Neighbouring separators, as in "a | b", give empty tokens. Skipping them also means that an
    // empty text never matches.
    if (token.empty()) continue;
    // Lengths must agree first, so an abbreviation is no match: for names "h|help", the text "hel"
    // fits neither the token of 1 nor that of 4 characters.
    if (token.size() != wanted.size()) continue;
    bool equal = caseSensitive ? token == wanted
                               : strncasecmp(token.data(), wanted.data(), token.size()) == 0;
    if (equal) return 0;
  }
  return 1;
}

// Keeps the low bytes of the value: 300 stored with size 1 becomes 44. Any size other than 1, 2, 4
// or 8 leaves the target untouched. The copy by memcpy puts no alignment demand on the target.
void StoreNumber(void* target, uint32_t size, uint64_t value) {
  switch (size) {
    case 1: {
      uint8_t v = static_cast<uint8_t>(value);
      std::memcpy(target, &v, 1);
      break;
    }
    case 2: {
      uint16_t v = static_cast<uint16_t>(value);
      std::memcpy(target, &v, 2);
      break;
    }
    case 4: {
      uint32_t v = static_cast<uint32_t>(value);
      std::memcpy(target, &v, 4);
      break;
    }
    case 8:
      std::memcpy(target, &value, 8);
      break;
  }
}

bool IsNumberSize(uint32_t size) { return size == 1 || size == 2 || size == 4 || size == 8; }

// Performs the first action of one row. Returns 0, a failure mark (1 or 3)
// that lets the chain go on, or through *stop a status that ends it.
int RunAction(GLOBAL_ENTRY& row, const char* value, unsigned index, unsigned position, char** argv, bool* stop,
              int* stopStatus) {
  uint8_t action = row.Action;
  if (action & GE_SET_BIT) {
    if (!IsNumberSize(row.Size)) return 1;
    // The bound keeps the shift below 64 and within the target. A bit number outside it stores
    // nothing and still counts as success.
    if (row.BitNumber < 8 * row.Size) StoreNumber(row.Variable, row.Size, uint64_t{1} << row.BitNumber);
    return 0;
  }
  if (action & GE_PARSE_NUMBER) {
    // A missing value ends the chain at once with status 1, whereas the marks returned further
    // down let the following rows run.
    if (value == nullptr) {
      *stop = true;
      *stopStatus = 1;
      return 0;
    }
    // Only a leading 0x selects base 16. Other text is read as decimal, so "010" gives 10 and not
    // the octal 8, while "0x10" gives 16.
    int base = value[0] == '0' && (value[1] == 'x' || value[1] == 'X') ? 16 : 10;
    long long number = std::strtoll(value, nullptr, base);
    if (!IsNumberSize(row.Size)) return 1;
    StoreNumber(row.Variable, row.Size, static_cast<uint64_t>(number));
    return 0;
  }
  if (action & GE_COPY_VALUE) {
    if (value == nullptr) {
      *stop = true;
      *stopStatus = 1;
      return 0;
    }
    auto* target = static_cast<char*>(row.Variable);
    size_t length = std::strlen(value);
    // Size is unsigned, so the test for at least 2 must come first; with a size of 0 or 1 the
    // subtraction would wrap to a huge limit.
    if (row.Size >= 2 && length <= row.Size - 2) {
      std::memcpy(target, value, length + 1);
      return 0;
    }
    // Too long: the target keeps what fits, terminated.
    if (row.Size > 0) {
      // With a size of 8 and a text of 20 characters, 7 are kept and the terminator goes to index
      // 7.
      size_t kept = std::min<size_t>(length, row.Size - 1);
      std::memcpy(target, value, kept);
      target[kept] = '\0';
    }
    return 3;
  }
  if (action & GE_STORE_CONSTANT) {
    StoreNumber(row.Variable, row.Size, row.Constant);
    return 0;
  }
  if (action & GE_COPY_CONSTANT_TEXT) {
    // The constant text may fill its whole array without a terminator. The extra zeroed byte ends
    // it before it is handed on as a C string.
    char text[sizeof row.ConstantText + 1] = {};
    std::memcpy(text, row.ConstantText, sizeof row.ConstantText);
    CopyStr(static_cast<char*>(row.Variable), row.Size, text);
    return 0;
  }
  if (action & GE_STORE_INDEX) {
    StoreNumber(row.Variable, row.Size, index);
    return 0;
  }
  if (action & GE_CALL_CALLBACK) {
    // A row without a callback counts as success. A nonzero status from the callback ends the
    // chain and is passed up unchanged.
    int status = row.Callback != nullptr ? row.Callback(position, argv) : 0;
    if (status != 0) {
      *stop = true;
      *stopStatus = status;
    }
  }
  return 0;
}

bool HasTarget(const GLOBAL_ENTRY& row) { return row.Variable != nullptr || row.Callback != nullptr; }

// The value rows of an option: its first row and, while a row carries
// SUB_MORE_VALUES, the rows after it.
template <typename Visit>
bool ForEachValueRow(unsigned subIndex, Visit visit) {
  // The table's own end bounds the walk, so a SUB_MORE_VALUES flag on the last real row does not
  // lead into the sentinel. A visitor returns false to stop early, and the function then returns
  // false too.
  unsigned last = RealSubParamRows(gSubParamList);
  for (unsigned r = subIndex; r <= last; ++r) {
    if (!visit(gSubParamList[r])) return false;
    if (!(gSubParamList[r].Flags & SUB_MORE_VALUES)) break;
  }
  return true;
}

// Whether a sequence holds an option that asks to be hidden and is.
bool IsSuppressedSequence(const RULE_SEQ_LIST& sequence) {
  for (unsigned i = 0; i < kMaxSequenceItems && !(sequence.Items[i].Flags & ITEM_END); ++i) {
    const PARAM_ENTRY& row = ItemRow(sequence.Items[i]);
    if ((row.Flags & PARAM_ASK_VISIBILITY) && row.Visible != nullptr && row.Visible() == 0) return true;
  }
  return false;
}

bool IsTableEnd(const RULE_SEQ_LIST& sequence) { return (sequence.Items[0].Flags & ITEM_END) != 0; }

void PrintLines(const TEXT_LINES& lines) {
  if (lines.Slots == nullptr) return;
  for (size_t i = 0; i < lines.SlotCount; ++i) {
    // Slots lie back to back, so line i starts at i times the slot width. The print is limited to
    // that width, so a line that fills its slot needs no terminator. An empty slot ends the list
    // early; a blank line on the screen therefore needs a slot that holds a newline.
    const char* line = lines.Slots + i * lines.SlotWidth;
    if (line[0] == '\0') break;
    TextOutput(MSG_NORMAL, "%.*s", static_cast<int>(strnlen(line, lines.SlotWidth)), line);
  }
}

void PrintNormal(const char* text) { TextOutput(MSG_NORMAL, "%s", text); }

bool IsHelpSwitch(const char* argument) {
  for (const char* name : {"/h", "-h", "/?", "-?"})
    if (strcasecmp(argument, name) == 0) return true;
  return false;
}

}  // namespace

// Keeps the pointers and copies neither tables nor texts, so they must stay alive and writable for
// as long as the parser or its screens are used.
void InitCommandLine(PARAM_ENTRY* paramList, SUB_PARAM_ENTRY* subParamList, const char* executableName,
                     TEXT_LINES helpStart, TEXT_LINES helpEnd, TEXT_LINES example) {
  gParamList = paramList;
  gSubParamList = subParamList;
  gpExecutableName = executableName != nullptr ? executableName : "";
  gpHelpStart = helpStart;
  gpHelpEnd = helpEnd;
  gpDefaultExample = example;
}

int FindParamRange(const PARAM_ENTRY* paramList, unsigned* count) {
  if (paramList == nullptr || count == nullptr) return 1;
  // Counting starts at row 1 and row 0 is never examined. For a sentinel, three options and a
  // sentinel, n stops at 3 because row 4 carries the flag. Without a closing sentinel the loop
  // would run past the table.
  unsigned n = 0;
  while (!(paramList[n + 1].Flags & PARAM_SENTINEL)) ++n;
  *count = n;
  return 0;
}

int FindSubParamRange(const SUB_PARAM_ENTRY* subParamList, unsigned* count) {
  if (subParamList == nullptr || count == nullptr) return 1;
  unsigned n = 0;
  while (!(subParamList[n + 1].Flags & SUB_SENTINEL)) ++n;
  *count = n;
  return 0;
}

int CompareLinkedStrings(const char* names, const char* text, int caseSensitive) {
  if (names == nullptr || text == nullptr) return 1;
  return CompareTokens(names, kMaxNamesLength, text, caseSensitive != 0);
}

// Has two modes. With a row, text must carry a prefix and the row's own flag decides on case, so
// the caseSensitive argument is ignored. Without a row, text is compared as it stands with the
// fixed list, and caseSensitive counts.
int CompareSyntaxString(const PARAM_ENTRY* row, const char* fixedList, const char* text, int caseSensitive) {
  if (text == nullptr) return 1;
  if (row != nullptr) {
    if (!IsPrefix(text[0]) || text[1] == '\0') return 1;
    if (std::strlen(text) >= kArgumentBufferSize) return 1;
    if (row->Name == nullptr) return 1;
    return CompareTokens(row->Name, kMaxNamesLength, text + 1, (row->Flags & PARAM_CASE_SENSITIVE) != 0);
  }
  if (fixedList == nullptr) return 1;
  // Moves on by whole 32-byte slots until one starts with a terminator, so the list must end with
  // an empty slot. A slot may itself hold alternatives, since it is split like a name list.
  for (const char* slot = fixedList; slot[0] != '\0'; slot += kFixedValueSize)
    if (CompareTokens(slot, kFixedValueSize, text, caseSensitive != 0) == 0) return 0;
  return 1;
}

int CompareFixedEntry(const char* text, const SUB_PARAM_ENTRY* row) {
  if (row == nullptr) return 1;
  return CompareSyntaxString(nullptr, row->FixedList, text, (row->Flags & SUB_CASE_SENSITIVE) != 0);
}

int CompareRangeEntry(const char* text, const RANGE_ENTRY* ranges) {
  if (ranges == nullptr || text == nullptr) return 1;
  size_t length = std::strlen(text);
  if (length > kMaxRangeText) return 2;
  bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* digits = hex ? text + 2 : text;
  // Signs, blanks and stray letters are refused here, so the conversion below meets nothing but
  // digits of the chosen base.
  for (const char* c = digits; *c; ++c) {
    unsigned char u = static_cast<unsigned char>(*c);
    if (hex ? !std::isxdigit(u) : !std::isdigit(u)) return 1;
  }
  // Text without digits, which is an empty text or a bare "0x", counts as 0 and is then tested
  // against the ranges like any other zero.
  uint64_t value = digits[0] == '\0' ? 0 : std::strtoull(digits, nullptr, hex ? 16 : 10);
  // This one value is accepted only as 4294967295 or as 0xFFFFFFFF in either case. With extra
  // zeros, as in "04294967295", the result is 2. The exact forms still have to lie within a range.
  if (value == 0xFFFFFFFFull) {
    bool exact = length <= 10 && (hex ? strcasecmp(text, "0xFFFFFFFF") == 0 : std::strcmp(text, "4294967295") == 0);
    if (!exact) return 2;
  }
  // The entry after the current one is read to see whether the list goes on, so a list needs a
  // further entry without RANGE_IN_LIST behind its last one. With 1 to 5 followed by a flagged 10
  // to 20, the value 12 misses the first and is found in the second. An entry whose minimum
  // exceeds its maximum ends the search.
  for (const RANGE_ENTRY* entry = ranges;; ++entry) {
    if (entry->Minimum > entry->Maximum) return 1;
    if (value >= entry->Minimum && value <= entry->Maximum) return 0;
    if (!(entry[1].Flags & RANGE_IN_LIST)) return 1;
  }
}

int CompareSubParam(const char* text, SUB_PARAM_ENTRY* row) {
  if (row == nullptr || text == nullptr) return 1;
  // A value row takes one argument per parse. If its option is repeated, the row is already taken
  // and the new value is refused.
  if (row->Flags & SUB_MATCHED) return 1;
  // The kinds are tried in this order and the first flag present decides alone: a row with both a
  // fixed list and SUB_ANY_TEXT accepts nothing but the listed texts.
  if (row->Flags & SUB_FIXED_LIST) return CompareFixedEntry(text, row);
  if (row->Flags & SUB_RANGE_LIST) return CompareRangeEntry(text, row->Ranges) == 0 ? 0 : 1;
  if (row->Flags & SUB_ANY_TEXT) return 0;
  return 1;
}

int IsEntryFoundInParamlist(const PARAM_ENTRY* paramList, const char* argument) {
  if (paramList == nullptr || argument == nullptr) return 1;
  unsigned last = RealParamRows(paramList);
  for (unsigned r = 1; r <= last; ++r)
    if (CompareSyntaxString(&paramList[r], nullptr, argument, 0) == 0) return 0;
  return 1;
}

int CheckParamValid(const char* argument, const PARAM_ENTRY* row, const char* fixedList, int caseSensitive) {
  if (argument == nullptr || !IsPrefix(argument[0]) || argument[1] == '\0') return 1;
  char text[kArgumentBufferSize] = {};
  CopyStrN(text, sizeof text, argument + 1, sizeof text - 1);
  return CompareSyntaxString(row, fixedList, text, caseSensitive);
}

// The null case answers 0, which means not hidden. The index is used unchecked, so the caller has
// to keep it within the table.
int IsHiddenSequence(unsigned index, const RULE_SEQ_LIST* sequences) {
  if (sequences == nullptr || gParamList == nullptr) return 0;
  const RULE_SEQ_LIST& sequence = sequences[index];
  for (unsigned i = 0; i < kMaxSequenceItems && !(sequence.Items[i].Flags & ITEM_END); ++i) {
    const RULE_SEQ_ITEM& item = sequence.Items[i];
    if ((item.Flags & ITEM_REQUIRED) && !HasHelp(ItemRow(item))) return 1;
  }
  return 0;
}

void PrintSubParamType() {}

void ParserDisplayHelp() {}

int VerifySubParameters(unsigned subIndex, unsigned argc, char** argv, unsigned* position) {
  if (argv == nullptr || position == nullptr || *position == 0 || *position > argc || gSubParamList == nullptr)
    return 1;
  if (subIndex == 0 || subIndex > RealSubParamRows(gSubParamList)) return 1;
  unsigned optionIndex = *position - 1;
  // The option was the last argument. The position steps back to the option itself, so the caller
  // goes on right behind it, and the call succeeds only if the first value row is optional.
  if (*position == argc) {
    *position = optionIndex;
    return (gSubParamList[subIndex].Flags & SUB_REQUIRED) ? 1 : 0;
  }
  unsigned last = optionIndex;
  unsigned argument = *position;
  unsigned lastRow = RealSubParamRows(gSubParamList);
  // Rows and arguments advance together, one argument for each row. The first argument that does
  // not suit its row ends the walk; a later row is not tried in its place.
  for (unsigned r = subIndex; r <= lastRow && argument < argc; ++r, ++argument) {
    SUB_PARAM_ENTRY& row = gSubParamList[r];
    const char* text = argv[argument];
    // An optional free text that names an option is that option, not a value.
    bool optionalText = (row.Flags & SUB_ANY_TEXT) && !(row.Flags & SUB_REQUIRED);
    if (optionalText && IsPrefix(text[0]) && IsEntryFoundInParamlist(gParamList, text) == 0) break;
    // A mismatch is not yet a failure. The argument is left for the caller to read as the next
    // option, and the check for missing values below decides the result.
    if (CompareSubParam(text, &row) != 0) break;
    row.Flags |= SUB_MATCHED;
    row.Position = static_cast<uint16_t>(argument);
    last = argument;
    if (!(row.Flags & SUB_MORE_VALUES)) break;
  }
  *position = last;
  bool missing = false;
  // Looks at all value rows again, because the walk may have stopped early. With two required
  // values and one argument given, the second row is still unmarked and the result is 1.
  ForEachValueRow(subIndex, [&](const SUB_PARAM_ENTRY& row) {
    if ((row.Flags & SUB_REQUIRED) && !(row.Flags & SUB_MATCHED)) missing = true;
    return true;
  });
  return missing ? 1 : 0;
}

int VerifyRuleSequences(uint32_t* id, unsigned optionCount, PARAM_ENTRY* paramList, RULE_SEQ_LIST* sequences) {
  if (id == nullptr || paramList == nullptr || sequences == nullptr) return 1;
  unsigned lastRow = RealParamRows(paramList);
  unsigned fits = 0;
  uint32_t fitting = 0;
  for (unsigned s = 0; s < kMaxSequences && !IsTableEnd(sequences[s]); ++s) {
    RULE_SEQ_LIST& sequence = sequences[s];
    unsigned present = 0, required = 0, presentRequired = 0;
    for (unsigned i = 0; i < kMaxSequenceItems && !(sequence.Items[i].Flags & ITEM_END); ++i) {
      RULE_SEQ_ITEM& item = sequence.Items[i];
      // A bad index fails the whole check, even if an earlier sequence has already fitted.
      if (item.ParamIndex > lastRow) return 1;
      bool isRequired = (item.Flags & ITEM_REQUIRED) != 0;
      if (isRequired) ++required;
      if (paramList[item.ParamIndex].Flags & PARAM_SEEN) {
        // Items are marked in sequences that turn out not to fit as well. That does no harm, as
        // UpdateGlobalContext reads the marks of the chosen sequence alone.
        item.Flags |= ITEM_MATCHED;
        ++present;
        if (isRequired) ++presentRequired;
      }
    }
    // The first test says that the sequence covers all options given, the second that none of its
    // required ones is absent. With options 1 and 3 given, a sequence of required 1, optional 2
    // and optional 3 fits (2 of 2, and 1 of 1). If 2 were required it would not (1 of 2). An
    // option given twice raises optionCount to 2 but marks a single row, so no sequence that lists
    // it once can fit.
    if (present == optionCount && presentRequired == required) {
      ++fits;
      fitting = sequence.SequenceId;
    }
  }
  // Two fitting sequences are refused just like none, so the tables must keep sequences
  // distinguishable by their options. The id is left unwritten then.
  if (fits != 1) return 1;
  *id = fitting;
  return 0;
}

int UpdateGlobalEntry(GLOBAL_ENTRY* chain, const char* value, unsigned index, unsigned position, char** argv) {
  // An option without a value target sets nothing; that is no failure.
  if (chain == nullptr || !HasTarget(chain[0])) return 0;
  int failed = 0;
  for (GLOBAL_ENTRY* row = chain;; ++row) {
    bool stop = false;
    int stopStatus = 0;
    int mark = RunAction(*row, value, index, position, argv, &stop, &stopStatus);
    if (stop) return stopStatus;
    // The first mark is kept while later rows still run: marks 3 and then 1 give 3.
    if (mark != 0 && failed == 0) failed = mark;
    // The next row is read before it is known to belong to the chain, so a chain needs a row
    // behind its last one. That row ends it by lacking either the flag or a target.
    if (!(row[1].Action & GE_CONTINUES_CHAIN) || !HasTarget(row[1])) break;
  }
  return failed;
}

int UpdateGlobalContext(uint32_t id, char** argv, PARAM_ENTRY* paramList, RULE_SEQ_LIST* sequences) {
  if (paramList == nullptr || sequences == nullptr || argv == nullptr) return 1;
  RULE_SEQ_LIST* sequence = nullptr;
  for (unsigned s = 0; s < kMaxSequences && !IsTableEnd(sequences[s]); ++s) {
    if (sequences[s].SequenceId == id) {
      sequence = &sequences[s];
      break;
    }
  }
  if (sequence == nullptr || gSubParamList == nullptr) return 1;
  unsigned lastRow = RealParamRows(paramList);
  unsigned lastSubRow = RealSubParamRows(gSubParamList);
  // Targets are filled in the order of the sequence's items, not of the command line. If two
  // options write the same variable, the later item wins. What was stored before a failure stays
  // stored.
  for (unsigned i = 0; i < kMaxSequenceItems && !(sequence->Items[i].Flags & ITEM_END); ++i) {
    const RULE_SEQ_ITEM& item = sequence->Items[i];
    if (item.ParamIndex > lastRow) return 1;
    // Relies on the marks from VerifyRuleSequences, which must have run on the same tables before.
    if (!(item.Flags & ITEM_MATCHED)) continue;
    PARAM_ENTRY& row = paramList[item.ParamIndex];
    // The option's own chain receives the option word itself as its value, prefix included. The
    // arguments that follow the option reach the chains of the value rows below.
    int status = UpdateGlobalEntry(row.Chain, argv[row.Position], item.ParamIndex, row.Position, argv);
    if (status != 0) return status;
    if (row.SubParamIndex == 0) continue;
    if (row.SubParamIndex > lastSubRow) return 1;
    ForEachValueRow(row.SubParamIndex, [&](SUB_PARAM_ENTRY& value) {
      if (value.Flags & SUB_MATCHED)
        status = UpdateGlobalEntry(value.Chain, argv[value.Position], row.SubParamIndex, value.Position, argv);
      return status == 0;
    });
    if (status != 0) return status;
  }
  return 0;
}

PARSE_RESULT ParseCommandLine(int argc, char** argv, RULE_SEQ_LIST* sequences, int noArgumentsMeansFirst) {
  constexpr PARSE_RESULT kInvalid{PARSE_INVALID, 0};
  // Returns before any table is touched, so no value targets run and the caller's variables keep
  // their initial values.
  if (argc <= 1 && noArgumentsMeansFirst == 1) return {PARSE_ACCEPTED, 0};
  if (argc == 2 && IsHelpSwitch(argv[1])) {
    DisplayHelpMenu();
    return {PARSE_ACCEPTED | PARSE_HELP_SHOWN, 0};
  }
  // When an argument with a prefix follows, as in "-EXP -x", the line is not treated as an example
  // request and goes through the normal parse. The argc test comes first so that argv[2] is read
  // only if it exists.
  if (argc >= 2 && (strcasecmp(argv[1], "-EXP") == 0 || strcasecmp(argv[1], "/EXP") == 0) &&
      (argc == 2 || !IsPrefix(argv[2][0]))) {
    // A word that names no option makes the line as invalid as any other;
    // error 47 has said why, so no help follows.
    if (DisplayExample(static_cast<unsigned>(argc), argv, sequences) != 0) return kInvalid;
    return {PARSE_ACCEPTED | PARSE_EXAMPLES_SHOWN, 0};
  }
  if (gParamList == nullptr) {
    DisplayHelpMenu();
    return kInvalid;
  }

  unsigned count = static_cast<unsigned>(argc > 0 ? argc : 0);
  unsigned lastRow = RealParamRows(gParamList);
  unsigned options = 0;
  for (unsigned i = 1; i < count;) {
    unsigned matches = 0;
    unsigned next = i + 1;
    // All rows are tried, even after a match, because several may share a name and differ in what
    // may follow it. A row whose values do not suit is passed over, so "-o" with a required value
    // and a plain "-o" can stand side by side.
    for (unsigned r = 0; r <= lastRow; ++r) {
      PARAM_ENTRY& row = gParamList[r];
      if (CompareSyntaxString(&row, nullptr, argv[i], 0) != 0) continue;
      if (row.SubParamIndex != 0) {
        unsigned position = i + 1;
        if (VerifySubParameters(row.SubParamIndex, count, argv, &position) != 0) continue;
        // The position now holds the last argument consumed. For "-n 5 -v" with the option at 1,
        // it is 2 and the parse goes on at 3. For an optional value left out it stays at 1 and the
        // parse goes on at 2.
        next = position + 1;
      } else if (row.Flags & PARAM_NO_PLAIN_WORD_AFTER) {
        if (i + 1 < count && !IsPrefix(argv[i + 1][0])) continue;
      }
      row.Flags |= PARAM_SEEN;
      row.Position = static_cast<uint16_t>(i);
      ++matches;
    }
    // No match means an unknown option or unsuitable values; more than one means that the tables
    // cannot tell which row was intended. Both make the line invalid.
    if (matches != 1) {
      DisplayHelpMenu();
      return kInvalid;
    }
    ++options;
    i = next;
  }

  uint32_t id = 0;
  if (VerifyRuleSequences(&id, options, gParamList, sequences) != 0) {
    DisplayHelpMenu();
    return kInvalid;
  }
  int status = UpdateGlobalContext(id, argv, gParamList, sequences);
  if (status == 0) return {PARSE_ACCEPTED, id};
  // A callback that returns 3 is reported in this way too, so callbacks need another number for
  // their own failures.
  if (status == 3) return {PARSE_VALUE_TOO_LONG, 0};
  DisplayHelpMenu();
  return kInvalid;
}

void DisplayHelpMenu() {
  // Switched on for the length of the screen; each return below has to switch it off again.
  SetPauseScreen(1);
  PrintLines(gpHelpStart);
  TextOutput(MSG_NORMAL, "%s ", gpExecutableName);
  if (gParamList == nullptr) {
    SetPauseScreen(0);
    return;
  }
  unsigned lastRow = RealParamRows(gParamList);
  size_t width = 0;
  for (unsigned r = 1; r <= lastRow; ++r) {
    const PARAM_ENTRY& row = gParamList[r];
    if (!IsVisible(row)) continue;
    // The 3 covers the dash, the blank after the value name and one spare. With name "file" and
    // value "<name>" this gives 4 + 3 + 6 = 13.
    width = std::max(width, Length(row.Name) + 3 + Length(ValueDisplayName(row)));
  }
  size_t exeLength = Length(gpExecutableName);
  char indentation[kHelpLineSize] = {};
  std::memset(indentation, ' ', std::min({exeLength + 1, width, sizeof indentation - 1}));

  size_t column = exeLength + 1;
  for (unsigned r = 1; r <= lastRow; ++r) {
    const PARAM_ENTRY& row = gParamList[r];
    if (!IsVisible(row) || !HasHelp(row)) continue;
    size_t nameLength = Length(row.Name);
    // An entry "[-name] " takes the name plus 4 columns. The break comes early enough to leave
    // another exeLength + 1 columns free at the right edge.
    if (column + nameLength + exeLength + 5 > kScreenWidth) {
      TextOutput(MSG_NORMAL, "\n%s", indentation);
      column = exeLength + 1 + nameLength + 4;
    } else {
      column += nameLength + 4;
    }
    TextOutput(MSG_NORMAL, "[-%s] ", row.Name);
  }
  PrintNormal("\n\n");

  for (unsigned r = 1; r <= lastRow; ++r) {
    const PARAM_ENTRY& row = gParamList[r];
    if (!IsVisible(row) || !HasHelp(row)) continue;
    char line[kHelpLineSize] = {};
    const char* display = ValueDisplayName(row);
    size_t used = Length(row.Name);
    int status = CopyStr(line, sizeof line, "-");
    if (status == 0) status = ConcatStr(line, sizeof line, row.Name);
    if (status == 0 && display[0] != '\0') {
      status = ConcatStr(line, sizeof line, display);
      if (status == 0) status = ConcatStr(line, sizeof line, " ");
      used += Length(display) + 1;
    }
    // Fills up to the common help column. At width 13, "-file<name> " has used 11 and gets no
    // blanks, while "-v" has used 1 and gets 10; both help texts then start after 12 characters.
    // The comparison keeps the unsigned subtraction from wrapping.
    size_t blanks = width >= 2 + used ? width - 2 - used : 0;
    char padding[kHelpLineSize] = {};
    std::memset(padding, ' ', std::min(blanks, sizeof padding - 1));
    if (status == 0) status = ConcatStr(line, sizeof line, padding);
    if (status == 0) status = ConcatStr(line, sizeof line, row.Help);
    if (status == 0) status = ConcatStr(line, sizeof line, " \n");
    if (status != 0) {
      // A line that cannot be built ends the help screen there.
      SetPauseScreen(0);
      return;
    }
    PrintNormal(line);
  }
  PrintLines(gpHelpEnd);
  SetPauseScreen(0);
}

void DisplaySequenceFormat(unsigned index, RULE_SEQ_LIST* sequences, unsigned number) {
  if (sequences == nullptr || gParamList == nullptr) return;
  const RULE_SEQ_LIST& sequence = sequences[index];
  if (IsSuppressedSequence(sequence)) return;
  TextOutput(MSG_NORMAL, " %2d. ", number);
  size_t column = kSequenceIndent;
  for (unsigned i = 0; i < kMaxSequenceItems && !(sequence.Items[i].Flags & ITEM_END); ++i) {
    const RULE_SEQ_ITEM& item = sequence.Items[i];
    const PARAM_ENTRY& row = ItemRow(item);
    // Options without help text are left out of the usage line without a trace, even when they are
    // required.
    if (!HasHelp(row)) continue;
    bool optional = !(item.Flags & ITEM_REQUIRED);
    const SUB_PARAM_ENTRY* value = ValueRow(row);
    const char* display = ValueDisplayName(row);
    bool valueOptional = value != nullptr && !(value->Flags & SUB_REQUIRED);
    size_t w = column + Length(row.Name) + (optional ? 4 : 2);
    if (value != nullptr) w += Length(display) + (valueOptional ? 2 : 0);
    if (w > kScreenWidth) {
      PrintNormal("\n     ");
      // The difference is the width of the item alone, so it must be taken before column changes:
      // an item that would run from 70 to 88 starts again at 5 and ends at 23.
      column = kSequenceIndent + (w - column);
    } else {
      column = w;
    }
    if (Length(row.Name) > 0) {
      if (optional) PrintNormal("[");
      TextOutput(MSG_NORMAL, "%s", row.Name);
      if (value != nullptr) {
        if (valueOptional) PrintNormal("[");
        PrintNormal(display);
        if (valueOptional) PrintNormal("]");
      }
      if (optional) PrintNormal("]");
    }
    PrintNormal(" ");
  }
  PrintNormal("\n");
}

int DisplayExample(unsigned argc, char** argv, RULE_SEQ_LIST* sequences) {
  SetPauseScreen(1);
  if (argc == 2) {
    PrintNormal(GetCommonString(CS_EXAMPLES_HEAD));
    PrintLines(gpDefaultExample);
    PrintNormal(GetCommonString(CS_EXAMPLES_WITH_PARAMETERS_1));
    PrintNormal(GetCommonString(CS_EXAMPLES_WITH_PARAMETERS_2));
    SetPauseScreen(0);
    return 0;
  }
  PrintNormal("\n");
  if (gParamList == nullptr || sequences == nullptr || argv == nullptr) {
    SetPauseScreen(0);
    return 0;
  }
  unsigned lastRow = RealParamRows(gParamList);
  unsigned named[kMaxExampleWords] = {};
  unsigned words = 0;
  for (unsigned a = 2; a < argc && words < kMaxExampleWords; ++a) {
    unsigned found = 0;
    // Words are given without a prefix here, and case is ignored even for options marked
    // case-sensitive. The first row with the name wins. Since real rows start at 1, a found of 0
    // can stand for no match.
    for (unsigned r = 1; r <= lastRow && found == 0; ++r)
      if (CompareLinkedStrings(gParamList[r].Name, argv[a], 0) == 0) found = r;
    if (found == 0) {
      // The catalogue texts serve as format strings here: the first has to suit the number, the
      // second the word.
      TextOutput(MSG_ERROR, GetCommonString(CS_ERROR_HEAD), kErrorNotAnOption);
      TextOutput(MSG_ERROR, GetErrorString(kErrorNotAnOption), argv[a]);
      SetPauseScreen(0);
      return kErrorNotAnOption;
    }
    named[words++] = found;
  }

  unsigned shown = 0;
  for (unsigned s = 0; s < kMaxSequences && !IsTableEnd(sequences[s]); ++s) {
    const RULE_SEQ_LIST& sequence = sequences[s];
    // Suppression is tested here although DisplaySequenceFormat tests it as well; otherwise a
    // sequence that prints nothing would still use up a number and bring out the heading.
    bool qualifies = IsHiddenSequence(s, sequences) == 0 && !IsSuppressedSequence(sequence);
    for (unsigned w = 0; w < words && qualifies; ++w) {
      bool held = false;
      for (unsigned i = 0; i < kMaxSequenceItems && !(sequence.Items[i].Flags & ITEM_END); ++i)
        if (sequence.Items[i].ParamIndex == named[w]) held = true;
      // A named option without help text disqualifies every sequence, so the user is told that
      // there is none and does not get error 47.
      qualifies = held && HasHelp(gParamList[named[w]]);
    }
    if (!qualifies) continue;
    if (shown == 0) PrintNormal(GetCommonString(CS_SEQUENCES_HEAD));
    // Numbers count the sequences shown, not table rows: if rows 0, 2 and 5 qualify, they appear
    // as 1, 2 and 3.
    DisplaySequenceFormat(s, sequences, ++shown);
  }
  PrintNormal(GetCommonString(shown == 0 ? CS_NO_SEQUENCE : CS_EXAMPLES_WITHOUT_PARAMETERS));
  SetPauseScreen(0);
  return 0;
}
