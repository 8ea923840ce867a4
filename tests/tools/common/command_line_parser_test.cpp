// The rule-sequence parser over a table set that uses every kind of row:
// fixed lists, ranges, several values, callbacks, every value action.
#include "tools/common/command_line_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/io.h"
#include "tools/common/display.h"

namespace {

// The values are row numbers in Tables::params, where row 0 is the opening sentinel, so this order
// and the order of the rows there must change together.
enum Row : uint32_t { HELP = 1, MODE, COUNT, FLAG, NOWORD, PAIR, NAME, IDX, HIDDEN };

// The callback is a plain function without a context argument, so what it saw and what it should
// return live in globals. Tables clears the positions at each construction but leaves the status
// alone.
std::vector<unsigned> g_callbackPositions;
int g_callbackStatus = 0;

// Records where in argv the value stood. A null argument at that position counts as a failure
// whatever status the test has set.
int RecordPosition(unsigned position, char** argv) {
  g_callbackPositions.push_back(position);
  return argv[position] != nullptr ? g_callbackStatus : 1;
}

// Each row is a fixed-size text, an empty row ends the list, and a bar separates spellings of the
// same value: "fast" and "quick" are both row 0.
constexpr char kModes[][kFixedValueSize] = {"fast|quick", "slow", ""};
// Accepts 1 to 10, the top sixteen 32-bit values, and 0x100000000 to 0x1FFFFFFFF. The all-zero row
// only ends the list and is not a range from 0 to 0, so "0" is refused.
constexpr RANGE_ENTRY kCounts[] = {
    {0, {}, 1, 10},
    {RANGE_IN_LIST, {}, 0xFFFFFFF0ull, 0xFFFFFFFFull},
    {RANGE_IN_LIST, {}, 0x100000000ull, 0x1FFFFFFFFull},
    {0, {}, 0, 0},
};

// The first field is the row number in the option table. An item without ITEM_REQUIRED may be left
// out of the command line.
constexpr RULE_SEQ_ITEM Optional(uint32_t row) { return {row, 0, 0, {}}; }
constexpr RULE_SEQ_ITEM Required(uint32_t row) { return {row, 0, ITEM_REQUIRED, {}}; }
constexpr RULE_SEQ_ITEM End() { return {0, 0, ITEM_END, {}}; }

// One parse's worth of tables and the variables they fill.
struct Tables {
  // The chains below hold the addresses of these variables, so a Tables must stay where it was
  // built: a copy would still write into the original.
  uint32_t count = 0;
  uint8_t flagBits = 0;
  uint16_t noWord = 0;
  uint32_t index = 0;
  char name[16] = {};
  char label[8] = {};

  // A row reads: target, callback, action, bit number, target size in bytes, constant, constant
  // text. The empty row after it ends the chain.
  GLOBAL_ENTRY G_Count[2] = {{&count, nullptr, GE_PARSE_NUMBER, 0, 4, 0, ""}, {}};
  // Bit 3 of a one-byte target, so the option leaves 0x08 in flagBits.
  GLOBAL_ENTRY G_Flag[2] = {{&flagBits, nullptr, GE_SET_BIT, 3, 1, 0, ""}, {}};
  GLOBAL_ENTRY G_NoWord[2] = {{&noWord, nullptr, GE_STORE_CONSTANT, 0, 2, 7, ""}, {}};
  GLOBAL_ENTRY G_Pair[2] = {{nullptr, RecordPosition, GE_CALL_CALLBACK, 0, 0, 0, ""}, {}};
  GLOBAL_ENTRY G_Name[2] = {{name, nullptr, GE_COPY_VALUE, 0, sizeof name, 0, ""}, {}};
  // Two rows: the index, then a constant label.
  GLOBAL_ENTRY G_Idx[3] = {{&index, nullptr, GE_STORE_INDEX, 0, 4, 0, ""},
                           {label, nullptr, GE_COPY_CONSTANT_TEXT | GE_CONTINUES_CHAIN, 0, sizeof label, 0, "idx"},
                           {}};

  // The third column is the option's first row in subs, and 0 means it takes no value. PAIR starts
  // at row 3 and NAME at row 5, because row 4 is PAIR's second value. Options without a value
  // carry their chain here; those with one carry it in subs. HIDDEN is hidden by its empty help
  // text.
  PARAM_ENTRY params[11] = {
      {"", nullptr, 0, PARAM_SENTINEL, 0, nullptr, ""},
      {"H|?", nullptr, 0, 0, 0, nullptr, "Help"},
      {"MODE", nullptr, 1, 0, 0, nullptr, "Mode"},
      {"COUNT", nullptr, 2, 0, 0, nullptr, "Count"},
      {"Flag", G_Flag, 0, PARAM_CASE_SENSITIVE, 0, nullptr, "Flag"},
      {"NOWORD", G_NoWord, 0, PARAM_NO_PLAIN_WORD_AFTER, 0, nullptr, "No word after"},
      {"PAIR", nullptr, 3, 0, 0, nullptr, "Two values"},
      {"NAME", nullptr, 5, 0, 0, nullptr, "Name"},
      {"IDX", G_Idx, 0, 0, 0, nullptr, "Index"},
      {"HIDDEN", nullptr, 0, 0, 0, nullptr, ""},
      {"", nullptr, 0, PARAM_SENTINEL, 0, nullptr, ""},
  };
  // SUB_MORE_VALUES makes the next row a further value of the same option, so PAIR takes a
  // required first and an optional second. Both use G_Pair, so the callback runs once for each
  // value given.
  SUB_PARAM_ENTRY subs[7] = {
      {nullptr, nullptr, nullptr, SUB_SENTINEL, 0, ""},
      {nullptr, &kModes[0][0], nullptr, SUB_REQUIRED | SUB_FIXED_LIST, 0, "<mode>"},
      {G_Count, nullptr, kCounts, SUB_RANGE_LIST, 0, "[count]"},
      {G_Pair, nullptr, nullptr, SUB_REQUIRED | SUB_ANY_TEXT | SUB_MORE_VALUES, 0, "<first>"},
      {G_Pair, nullptr, nullptr, SUB_ANY_TEXT, 0, "[second]"},
      {G_Name, nullptr, nullptr, SUB_ANY_TEXT, 0, "[name]"},
      {nullptr, nullptr, nullptr, SUB_SENTINEL, 0, ""},
  };
  // The first number is the id a successful parse reports; a row with id 0 ends the list. There is
  // one slot more than the rows need, so a test can overwrite slot 6 and still have a zero-filled
  // row behind it.
  RULE_SEQ_LIST sequences[8] = {
      {10, 0, {Required(HELP), End()}},
      {20, 0, {Required(MODE), Optional(COUNT), End()}},
      {30, 0, {Required(FLAG), Optional(NOWORD), Optional(NAME), End()}},
      {40, 0, {Required(PAIR), Optional(IDX), End()}},
      {50, 0, {Optional(NAME), End()}},
      {60, 0, {Required(HIDDEN), Optional(NAME), End()}},
      {0, 0, {End()}},
  };

  // Hands these tables to the parser, which the help functions without table arguments then work
  // from. The object must therefore outlive every such call.
  Tables() {
    InitCommandLine(params, subs, "tool", {}, {}, {});
    g_callbackPositions.clear();
  }
};

class Parser : public ::testing::Test {
 protected:
  Parser() { qortest::feedStdin(""); }

  // Runs one command line on newly built tables, because a parse records into them and a second
  // one would see the marks of the first. The tables stay in the fixture afterwards, so a test can
  // look at the variables they filled.
  PARSE_RESULT parse(std::vector<std::string> words, int noArgumentsMeansFirst = 0) {
    // Each help screen here stands for a run of its own: a fresh page.
    SetCursorPosition(0);
    tables = std::make_unique<Tables>();
    arguments = std::make_unique<qortest::Arguments>("tool", std::move(words));
    PARSE_RESULT r = ParseCommandLine(arguments->argc(), arguments->argv(), tables->sequences, noArgumentsMeansFirst);
    // Reading the captured text also uses it up, so each parse sees only its own output.
    lastOutput = out.text();
    // The help screen is recognised by the tool's name at the very start of the output; the
    // examples and error 47 do not begin that way.
    helpShown = lastOutput.find("tool ") == 0;
    return r;
  }

  qortest::CapturedStdout out;
  std::unique_ptr<Tables> tables;
  std::unique_ptr<qortest::Arguments> arguments;
  bool helpShown = false;
  std::string lastOutput;
};

struct Case {
  std::vector<std::string> args;
  uint32_t status;
  uint32_t id;
};

// Options may come in any order; the required item decides. An empty line fits only 50, the one
// sequence without a required item, and "-noword" before "-Flag" still gives 30.
TEST_F(Parser, ChoosesTheOneSequenceThatFits) {
  const Case cases[] = {
      {{}, PARSE_ACCEPTED, 50},
      {{"-mode", "fast"}, PARSE_ACCEPTED, 20},
      {{"/MODE", "Quick"}, PARSE_ACCEPTED, 20},  // names and fixed values ignore case
      {{"-count", "3", "-mode", "slow"}, PARSE_ACCEPTED, 20},
      {{"-Flag", "-noword", "-name", "x"}, PARSE_ACCEPTED, 30},
      {{"-noword", "-Flag"}, PARSE_ACCEPTED, 30},
      {{"-pair", "a", "b", "-idx"}, PARSE_ACCEPTED, 40},
      {{"-pair", "a"}, PARSE_ACCEPTED, 40},
      {{"-hidden"}, PARSE_ACCEPTED, 60},  // hidden options still parse
  };
  for (const Case& c : cases) {
    PARSE_RESULT r = parse(c.args);
    EXPECT_EQ(r.Status, c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.SequenceId, c.id) << ::testing::PrintToString(c.args);
    EXPECT_FALSE(helpShown) << ::testing::PrintToString(c.args);
  }
}

// Every line here ends the same way: PARSE_INVALID, id 0 and the help screen. The other failures,
// a value that is too long and an unknown word after the example switch, show no help.
TEST_F(Parser, RejectsWhatNoSequenceOrRowAccepts) {
  const std::vector<std::string> cases[] = {
      {"-mode"},                       // required value missing
      {"-mode", "medium"},             // not in the fixed list
      {"-mode", "fast", "-count", "11"},  // outside every range
      {"-mode", "fast", "-count", "12a"},
      {"-mode", "fast", "-count", "0x0FFFFFFFF"},  // an inexact form of 0xFFFFFFFF
      {"-flag"},                       // this name compares case-sensitively
      {"-Flag", "-Flag"},              // twice
      {"-Flag", "stray"},              // a word that belongs to no option
      {"-Flag", "-noword", "word"},    // a plain word after an option that forbids it
      {"-pair"},
      {"-h", "-Flag"},                 // help is only alone
      {"-unknown"},
      {"Flag"},                        // no prefix
      {"-"},
  };
  for (const auto& args : cases) {
    PARSE_RESULT r = parse(args);
    EXPECT_EQ(r.Status, PARSE_INVALID) << ::testing::PrintToString(args);
    EXPECT_EQ(r.SequenceId, 0u);
    EXPECT_TRUE(helpShown) << ::testing::PrintToString(args) << lastOutput;
  }
}

// The parser answers the switch itself, so the id stays 0 although sequence 10 requires HELP.
// PARSE_HELP_SHOWN is added to the accepted status, so a caller can tell that there is nothing
// left to run.
TEST_F(Parser, AnswersALoneHelpSwitch) {
  for (const char* help : {"-h", "/H", "-?", "/?"}) {
    PARSE_RESULT r = parse({help});
    EXPECT_EQ(r.Status, PARSE_ACCEPTED | PARSE_HELP_SHOWN) << help;
    EXPECT_EQ(r.SequenceId, 0u);
    EXPECT_TRUE(helpShown);
  }
}

// The example switch answers a line of option words; a word that is no
// option makes the line invalid, with error 47 in place of the help.
TEST_F(Parser, ExamplesNeedEveryWordToNameAnOption) {
  // The example switch is not in the option table; the parser knows it by itself. The words after
  // it are option names without a prefix, and one unknown word spoils the line whether it comes
  // first or last.
  const Case cases[] = {
      {{"-exp"}, PARSE_ACCEPTED | PARSE_EXAMPLES_SHOWN, 0},
      {{"/EXP", "mode", "count"}, PARSE_ACCEPTED | PARSE_EXAMPLES_SHOWN, 0},
      {{"-exp", "mode", "bogus"}, PARSE_INVALID, 0},
      {{"-exp", "bogus", "mode"}, PARSE_INVALID, 0},
  };
  for (const Case& c : cases) {
    PARSE_RESULT r = parse(c.args);
    EXPECT_EQ(r.Status, c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.SequenceId, c.id);
    EXPECT_FALSE(helpShown) << ::testing::PrintToString(c.args) << lastOutput;
    // The message must appear exactly when the line is invalid, so both sides are compared as
    // booleans.
    EXPECT_EQ(lastOutput.find("The following Parameter is not a valid option: bogus") != std::string::npos,
              c.status == PARSE_INVALID)
        << lastOutput;
  }
}

// With the last argument set to 1, an empty line is accepted with id 0. With 0, the same line goes
// through the sequences and gives 50.
TEST_F(Parser, NoArgumentsCanMeanTheFirstSequence) {
  PARSE_RESULT r = parse({}, 1);
  EXPECT_EQ(r.Status, PARSE_ACCEPTED);
  EXPECT_EQ(r.SequenceId, 0u);
}

// Each parse builds new tables, so no value below is left over from the line before. The
// hexadecimal and decimal forms of 0xFFFFFFFF must both be accepted and store the same number.
TEST_F(Parser, FillsTheValueTargetsOfTheChosenSequence) {
  ASSERT_EQ(parse({"-count", "0x0A", "-mode", "slow"}).Status, PARSE_ACCEPTED);
  EXPECT_EQ(tables->count, 10u);
  ASSERT_EQ(parse({"-mode", "slow", "-count", "0xFFFFFFFF"}).Status, PARSE_ACCEPTED);
  EXPECT_EQ(tables->count, 0xFFFFFFFFu);
  ASSERT_EQ(parse({"-mode", "slow", "-count", "4294967295"}).Status, PARSE_ACCEPTED);
  EXPECT_EQ(tables->count, 0xFFFFFFFFu);
  ASSERT_EQ(parse({"-Flag", "-noword"}).Status, PARSE_ACCEPTED);
  EXPECT_EQ(tables->flagBits, 0x08);
  EXPECT_EQ(tables->noWord, 7);
  ASSERT_EQ(parse({"-pair", "a", "b", "-idx"}).Status, PARSE_ACCEPTED);
  // argv[0] is the tool and argv[1] the option, so the two values stand at positions 2 and 3.
  EXPECT_EQ(g_callbackPositions, (std::vector<unsigned>{2, 3}));
  // GE_STORE_INDEX stores the option's row number in params, here 8. The label comes from the
  // second row of the same chain.
  EXPECT_EQ(tables->index, static_cast<uint32_t>(IDX));
  EXPECT_STREQ(tables->label, "idx");
}

// NAME's value and PAIR's second value are optional, so a word that names an option is not
// swallowed as their value. In the first line name stays empty and -Flag takes effect, which leads
// to sequence 30; in the second the callback runs for "one" only.
TEST_F(Parser, AnOptionalValueThatNamesAnOptionIsThatOption) {
  ASSERT_EQ(parse({"-name", "-Flag"}).SequenceId, 30u);
  EXPECT_STREQ(tables->name, "");
  EXPECT_EQ(tables->flagBits, 0x08);
  PARSE_RESULT r = parse({"-pair", "one", "-idx"});
  EXPECT_EQ(r.SequenceId, 40u);
  EXPECT_EQ(g_callbackPositions, (std::vector<unsigned>{2}));
}

// The counterpart to the optional case: PAIR's first value is required, so "-Flag" is passed to
// the callback as text and its own chain never runs, leaving flagBits at 0.
TEST_F(Parser, ARequiredValueIsTakenWhateverItLooksLike) {
  PARSE_RESULT r = parse({"-pair", "-Flag"});
  EXPECT_EQ(r.Status, PARSE_ACCEPTED);
  EXPECT_EQ(r.SequenceId, 40u);
  EXPECT_EQ(g_callbackPositions, (std::vector<unsigned>{2}));
  EXPECT_EQ(tables->flagBits, 0);
}

// Length is judged more strictly than the copy itself: 15 characters and the terminator fill the
// 16 bytes and arrive whole, yet the status says too long. 14 is the longest value that is
// accepted.
TEST_F(Parser, AValueTooLongForItsTargetIs0x08WithoutHelp) {
  PARSE_RESULT r = parse({"-name", std::string(15, 'n')});  // a 16-byte target keeps 14
  EXPECT_EQ(r.Status, PARSE_VALUE_TOO_LONG);
  EXPECT_FALSE(helpShown);
  EXPECT_EQ(std::string(tables->name), std::string(15, 'n'));
  r = parse({"-name", std::string(14, 'n')});
  EXPECT_EQ(r.Status, PARSE_ACCEPTED);
  EXPECT_EQ(std::string(tables->name), std::string(14, 'n'));
}

// Any status other than 0 from the callback, here 5, turns an otherwise correct line into
// PARSE_INVALID with help.
TEST_F(Parser, ACallbackFailureMakesTheLineInvalid) {
  g_callbackStatus = 5;
  PARSE_RESULT r = parse({"-pair", "a"});
  // Put back at once, since nothing else resets it and later tests count on a callback that
  // succeeds.
  g_callbackStatus = 0;
  EXPECT_EQ(r.Status, PARSE_INVALID);
  EXPECT_TRUE(helpShown);
}

TEST(UpdateGlobalEntry, PerformsTheFirstActionOfEachRow) {
  uint64_t wide = 0xFFFF;
  uint8_t narrow = 0xFF;
  // Two actions in one row: only the bit is set and the constant 9 is never stored. The target is
  // overwritten, not merged, so the old 0xFFFF is gone.
  GLOBAL_ENTRY setBit[] = {{&wide, nullptr, GE_SET_BIT | GE_STORE_CONSTANT, 40, 8, 9, ""}, {}};
  EXPECT_EQ(UpdateGlobalEntry(setBit, nullptr, 0, 0, nullptr), 0);
  EXPECT_EQ(wide, uint64_t{1} << 40);  // the other bits are cleared
  // Bit 8 does not exist in a one-byte target. The row changes nothing and still counts as
  // success.
  GLOBAL_ENTRY outOfRange[] = {{&narrow, nullptr, GE_SET_BIT, 8, 1, 0, ""}, {}};
  EXPECT_EQ(UpdateGlobalEntry(outOfRange, nullptr, 0, 0, nullptr), 0);
  EXPECT_EQ(narrow, 0xFF);
  // Three bytes is no integer size, so this row fails with 1.
  GLOBAL_ENTRY oddSize[] = {{&narrow, nullptr, GE_SET_BIT, 1, 3, 0, ""}, {}};
  EXPECT_EQ(UpdateGlobalEntry(oddSize, nullptr, 0, 0, nullptr), 1);

  int32_t number = 0;
  // Reads the leading number and ignores the rest, so "-42xyz" gives -42. A text without a number
  // stores 0 and succeeds, which means the range check has to come first for bad input to be
  // refused; only a missing value fails.
  GLOBAL_ENTRY parse[] = {{&number, nullptr, GE_PARSE_NUMBER, 0, 4, 0, ""}, {}};
  EXPECT_EQ(UpdateGlobalEntry(parse, "-42xyz", 0, 0, nullptr), 0);
  EXPECT_EQ(number, -42);
  EXPECT_EQ(UpdateGlobalEntry(parse, "0x1f", 0, 0, nullptr), 0);
  EXPECT_EQ(number, 0x1F);
  EXPECT_EQ(UpdateGlobalEntry(parse, "none", 0, 0, nullptr), 0);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(UpdateGlobalEntry(parse, nullptr, 0, 0, nullptr), 1);

  char text[8] = {};
  // With 8 bytes, 6 characters succeed. Seven are stored whole but return 3, and nine are cut to
  // seven and return 3 as well, so the text is terminated in each case.
  GLOBAL_ENTRY copy[] = {{text, nullptr, GE_COPY_VALUE, 0, sizeof text, 0, ""}, {}};
  EXPECT_EQ(UpdateGlobalEntry(copy, "123456", 0, 0, nullptr), 0);
  EXPECT_STREQ(text, "123456");
  EXPECT_EQ(UpdateGlobalEntry(copy, "1234567", 0, 0, nullptr), 3);
  EXPECT_STREQ(text, "1234567");
  EXPECT_EQ(UpdateGlobalEntry(copy, "123456789", 0, 0, nullptr), 3);
  EXPECT_STREQ(text, "1234567");
  EXPECT_EQ(UpdateGlobalEntry(copy, nullptr, 0, 0, nullptr), 1);
}

// An option without an action is normal, as MODE shows, so neither a null chain nor one that
// starts with the empty row is an error.
TEST(UpdateGlobalEntry, AChainWithoutTargetSetsNothingAndSucceeds) {
  EXPECT_EQ(UpdateGlobalEntry(nullptr, "value", 1, 1, nullptr), 0);
  GLOBAL_ENTRY empty[] = {{}};
  EXPECT_EQ(UpdateGlobalEntry(empty, "value", 1, 1, nullptr), 0);
}

TEST(UpdateGlobalEntry, AChainGoesOnOnlyThroughContinuationRows) {
  uint32_t first = 0, second = 0, third = 0;
  // Row 2 fails because of its size of 3, row 3 still runs, and the failure is remembered in the
  // result. Row 4 lacks GE_CONTINUES_CHAIN and so belongs to another chain: first keeps 1 instead
  // of becoming 99.
  GLOBAL_ENTRY chain[] = {
      {&first, nullptr, GE_STORE_CONSTANT, 0, 4, 1, ""},
      {&second, nullptr, GE_SET_BIT | GE_CONTINUES_CHAIN, 1, 3, 0, ""},  // fails, the chain goes on
      {&third, nullptr, GE_STORE_CONSTANT | GE_CONTINUES_CHAIN, 0, 4, 3, ""},
      {&first, nullptr, GE_STORE_CONSTANT, 0, 4, 99, ""},  // not a continuation: never run
      {},
  };
  EXPECT_EQ(UpdateGlobalEntry(chain, nullptr, 0, 0, nullptr), 1);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(third, 3u);
}

TEST(CompareRangeEntry, ChecksTheFormThenTheRanges) {
  // A result of 0 means the number lies in a range, and 1 that it lies in none or is malformed, as
  // "1x" is. The two texts with result 2, a large number with a leading zero and a run of 80
  // digits, are refused for their form.
  struct RangeCase {
    std::string text;
    int result;
  } cases[] = {
      {"1", 0},           {"10", 0},          {"0", 1},           {"", 1},  // empty reads as 0
      {"0xa", 0},         {"0XA", 0},         {"0x", 1},          {"1x", 1},
      {"0xFFFFFFF0", 0},  {"0xffffffff", 0},  {"4294967295", 0},  {"04294967295", 2},
      {"0x1FFFFFFFF", 0},  // a value above 32 bits is compared like any other
      {"0x200000000", 1}, {std::string(80, '1'), 2},
  };
  for (const RangeCase& c : cases) EXPECT_EQ(CompareRangeEntry(c.text.c_str(), kCounts), c.result) << c.text;
  // Without a range list nothing is accepted.
  EXPECT_EQ(CompareRangeEntry("1", nullptr), 1);
  // A range whose lower end lies above its upper end holds no number, not even 3, which lies
  // between the two.
  const RANGE_ENTRY reversed[] = {{0, {}, 5, 1}, {0, {}, 0, 0}};
  EXPECT_EQ(CompareRangeEntry("3", reversed), 1);
}

TEST(CompareSyntaxString, RecognisesOptionsByTheirNames) {
  // The limit counts the prefix: 78 letters and the dash make 79 characters and match, while one
  // letter more makes 80 and does not, although the name is the same.
  std::string longName(78, 'A');
  PARAM_ENTRY row{longName.c_str(), nullptr, 0, 0, 0, nullptr, "x"};
  EXPECT_EQ(CompareSyntaxString(&row, nullptr, ("-" + longName).c_str(), 0), 0);  // 79 characters
  std::string name79(79, 'A');
  PARAM_ENTRY row79{name79.c_str(), nullptr, 0, 0, 0, nullptr, "x"};
  EXPECT_EQ(CompareSyntaxString(&row79, nullptr, ("-" + name79).c_str(), 0), 1);  // 80: never an option
  PARAM_ENTRY help{"H|?", nullptr, 0, 0, 0, nullptr, "x"};
  for (const char* text : {"-h", "/H", "-?"}) EXPECT_EQ(CompareSyntaxString(&help, nullptr, text, 0), 0) << text;
  // A name needs exactly one prefix character, and the bar separates names, so the whole text
  // "H|?" is not a name itself.
  for (const char* text : {"h", "-", "-H|?", "--h"}) EXPECT_EQ(CompareSyntaxString(&help, nullptr, text, 0), 1) << text;
  // With a fixed list in place of an option row, the word is compared without a prefix. The last
  // argument switches to case-sensitive comparison.
  EXPECT_EQ(CompareSyntaxString(nullptr, &kModes[0][0], "QUICK", 0), 0);
  EXPECT_EQ(CompareSyntaxString(nullptr, &kModes[0][0], "QUICK", 1), 1);
  EXPECT_EQ(CompareSyntaxString(nullptr, nullptr, "x", 0), 1);
}

// 0 means a match with one whole piece. The unsplit text "one|two" matches nothing, and the empty
// pieces in "| |" do not match an empty word.
TEST(CompareLinkedStrings, SplitsAtBarsAndBlanks) {
  EXPECT_EQ(CompareLinkedStrings("one|two three", "three", 0), 0);
  EXPECT_EQ(CompareLinkedStrings("one|two three", "TWO", 0), 0);
  EXPECT_EQ(CompareLinkedStrings("one|two three", "TWO", 1), 1);
  EXPECT_EQ(CompareLinkedStrings("one|two", "one|two", 0), 1);
  EXPECT_EQ(CompareLinkedStrings("| |", "", 0), 1);
  EXPECT_EQ(CompareLinkedStrings(nullptr, "x", 0), 1);
}

TEST(ParserHelpers, RangesHiddenSequencesAndLookups) {
  qortest::CapturedStdout out;
  Tables t;
  unsigned count = 0;
  EXPECT_EQ(FindParamRange(t.params, &count), 0);
  // The sentinels at both ends are not counted: 11 rows give 9 options, and the 7 value rows below
  // give 5.
  EXPECT_EQ(count, 9u);
  EXPECT_EQ(FindSubParamRange(t.subs, &count), 0);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(FindParamRange(nullptr, &count), 1);
  // Takes the position in the list, not the id: 5 is sequence 60, which requires HIDDEN, and 2 is
  // sequence 30.
  EXPECT_EQ(IsHiddenSequence(5, t.sequences), 1);
  EXPECT_EQ(IsHiddenSequence(2, t.sequences), 0);
  EXPECT_EQ(IsEntryFoundInParamlist(t.params, "/count"), 0);
  EXPECT_EQ(IsEntryFoundInParamlist(t.params, "count"), 1);
  EXPECT_EQ(CheckParamValid("-x", nullptr, &kModes[0][0], 0), 1);
  // CheckParamValid wants the prefix even on a fixed value, so "-slow" passes and "slow" does not;
  // CompareFixedEntry below takes the bare word.
  EXPECT_EQ(CheckParamValid("-slow", nullptr, &kModes[0][0], 0), 0);
  EXPECT_EQ(CheckParamValid("slow", nullptr, &kModes[0][0], 0), 1);
  EXPECT_EQ(CompareFixedEntry("fast", &t.subs[1]), 0);
  EXPECT_EQ(CompareFixedEntry("medium", &t.subs[1]), 1);
  // These two calls must print nothing, which the empty capture confirms.
  PrintSubParamType();
  ParserDisplayHelp();
  EXPECT_EQ(out.text(), "");
}

// A visibility callback for an option row; 0 means the option is not to be shown.
int Hidden() { return 0; }

TEST(SequenceDisplay, WrapsPastColumn79WithFiveBlanks) {
  qortest::CapturedStdout out;
  Tables t;
  // Replaces the closing row, and the zero-filled slot 7 ends the list from here on.
  t.sequences[6] = {70, 0, {Required(MODE), Optional(COUNT), Optional(FLAG), Optional(NOWORD), Optional(PAIR),
                            Optional(NAME), Optional(IDX), End()}};
  // The last argument is the number printed before the sequence. Optional items appear in
  // brackets, and an optional value gets a further pair round its own text, hence COUNT[[count]].
  // Only PAIR's first value is shown. The five blanks line up with the first item after "  1. ".
  DisplaySequenceFormat(6, t.sequences, 1);
  EXPECT_EQ(qortest::withoutResets(out.text()),
            "  1. MODE<mode> [COUNT[[count]]] [Flag] [NOWORD] [PAIR<first>] \n"
            "     [NAME[[name]]] [IDX] \n");
}

TEST(SequenceDisplay, AnOptionCanHideItselfAndItsSequences) {
  qortest::CapturedStdout out;
  Tables t;
  // The callback alone does not hide the sequences that use the option; PARAM_ASK_VISIBILITY, set
  // further down, makes the display ask it.
  t.params[FLAG].Visible = Hidden;
  DisplaySequenceFormat(2, t.sequences, 1);  // shown: the row does not ask to hide sequences
  EXPECT_EQ(qortest::withoutResets(out.text()), "  1. Flag [NOWORD] [NAME[[name]]] \n");
  t.params[FLAG].Flags |= PARAM_ASK_VISIBILITY;
  DisplaySequenceFormat(2, t.sequences, 1);
  EXPECT_EQ(out.text(), "");
  DisplayHelpMenu();
  std::string help = qortest::withoutResets(out.text());
  EXPECT_EQ(help.find("Flag"), std::string::npos) << help;
  // Only the hidden option disappears; NOWORD, which shares sequence 30 with it, is still listed.
  EXPECT_NE(help.find("[-NOWORD]"), std::string::npos) << help;
}

TEST(HelpScreen, StopsAtALineThatCannotBeBuilt) {
  qortest::CapturedStdout out;
  Tables t;
  // COUNT's row comes after MODE and before Flag, so the checks show that the screen ends at the
  // bad line and not merely leaves it out: even the closing text is missing.
  const std::string tooLong(300, 'x');  // no help line holds it
  t.params[COUNT].Help = tooLong.c_str();
  static const char end[][32] = {"closing words\n", ""};
  // Replaces the texts given by the Tables constructor, which had no closing lines.
  InitCommandLine(t.params, t.subs, "tool", {}, TextLines(end), {});
  DisplayHelpMenu();
  std::string help = qortest::withoutResets(out.text());
  EXPECT_NE(help.find("\n-MODE<mode>"), std::string::npos) << help;  // the rows before it
  EXPECT_EQ(help.find("\n-Flag"), std::string::npos) << help;        // none after it
  EXPECT_EQ(help.find("closing words"), std::string::npos) << help;
}

TEST(ParserTables, AnItemPastTheTableFailsEverySequence) {
  qortest::CapturedStdout out;
  Tables t;
  // Row 42 does not exist in a table of 11 rows. The bad item sits in sequence 20 only, but the
  // check fails as a whole and leaves id untouched.
  t.sequences[1].Items[1] = Optional(42);
  uint32_t id = 99;
  EXPECT_EQ(VerifyRuleSequences(&id, 0, t.params, t.sequences), 1);
  EXPECT_EQ(id, 99u);
  // A null argv fails as well, before or apart from the search for the id.
  EXPECT_EQ(UpdateGlobalContext(77, nullptr, t.params, t.sequences), 1);
  char tool[] = "tool";
  char* argv[] = {tool, nullptr};
  EXPECT_EQ(UpdateGlobalContext(77, argv, t.params, t.sequences), 1);  // no such id
}

}  // namespace
