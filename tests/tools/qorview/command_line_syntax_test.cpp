// qorview's option tables through the parser: which command lines are
// accepted, what they set, and the help and example screens they give.
#include "tools/qorview/command_line_syntax.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/command_line_test.h"
#include "tests/support/io.h"
#include "tools/common/display.h"

namespace {

// Hands qorview's own tables and texts to the shared command-line harness, so the cases below run
// against the real option rules and not copies. A change to ParamList, SubParamList or
// RuleSequences therefore shows up here as a changed status, sequence or screen.
class QorviewCommandLine : public qortest::ToolCommandLine {
 protected:
  QorviewCommandLine()
      : ToolCommandLine({"qorview", ParamList, SubParamList, RuleSequences, kExecutableName, HelpStartLines(),
                         HelpEndLines(), DefaultExampleLines()}) {}

  // Clears each option target so that one parse leaves nothing behind for the next.
  // FillsTheOptionVariables parses twice in one test and expects gVerbose to be 0 the second time.
  // Emptying the first character is enough for the three text targets, since they are read as C
  // strings. A new option variable needs a line here too.
  void resetOptions() override {
    gVerbose = gPauseScreen = gFenwold = 0;
    gLogFileName[0] = gFeatureName[0] = gFeatureVal[0] = '\0';
    SetCursorPosition(0);
  }
};

// Compared whole, so column spacing, line wrapping and the trailing spaces all count. It is the
// expected screen both for a help request and for a refused line, so any change to a visible
// option's name or description must be made here too.
constexpr const char* kHelp =
    "qorview.exe [-EXP] [-H|?] [-VER] [-FITVER] [-FEAT] [-VALUE] \n"
    "            [-FWSTS] [-VERBOSE] [-PAGE] \n"
    "\n"
    "-EXP               Display example usage of this tool \n"
    "-H|?               Display help screen \n"
    "-VER               Display version information \n"
    "-FITVER            Display Korva (R) FIT version \n"
    "-FEAT<name>        Retrieve a related platform setting \n"
    "-VALUE<value>      An expected platform setting value \n"
    "-FWSTS             Retrieve/decode QOR Firmware status register \n"
    "-VERBOSE[filename] Display the debug information of the tool \n"
    "-PAGE              Pause after each screenful of information \n"
    "\nNote: Name/value more than one word has to be between quotations.\n";

struct Case {
  std::vector<std::string> args;
  // A set of bits, not a plain code: a help request gives PARSE_ACCEPTED together with
  // PARSE_HELP_SHOWN, so the comparison is made against the combined value.
  uint32_t status;
  // Stays 0 when the line only asked for help or examples, because no sequence is then chosen to
  // run.
  uint32_t id;
};

// Both prefixes and any letter case are taken: "-Verbose" and "/VERBOSE" choose the same sequence.
// Order does not matter either, as "-value" before "-feat" still gives SEQ_COMPARE_FEATURE.
// "-fenwold" never changes which sequence is chosen.
TEST_F(QorviewCommandLine, AcceptsEachFlowsCommandLine) {
  const Case cases[] = {
      {{}, PARSE_ACCEPTED, SEQ_SHOW_ALL},
      {{"-fenwold", "-verbose", "-page"}, PARSE_ACCEPTED, SEQ_SHOW_ALL},
      {{"-Verbose"}, PARSE_ACCEPTED, SEQ_SHOW_ALL},
      {{"/VERBOSE"}, PARSE_ACCEPTED, SEQ_SHOW_ALL},
      {{"-h"}, PARSE_ACCEPTED | PARSE_HELP_SHOWN, 0},
      {{"/?"}, PARSE_ACCEPTED | PARSE_HELP_SHOWN, 0},
      {{"-EXP"}, PARSE_ACCEPTED | PARSE_EXAMPLES_SHOWN, 0},
      {{"-exp", "feat", "value"}, PARSE_ACCEPTED | PARSE_EXAMPLES_SHOWN, 0},
      // Options without a value target set nothing and are still accepted.
      {{"-VER"}, PARSE_ACCEPTED, SEQ_VERSION},
      {{"-fwsts"}, PARSE_ACCEPTED, SEQ_FW_STATUS},
      {{"-fwsts", "-verbose"}, PARSE_ACCEPTED, SEQ_FW_STATUS},
      {{"-feat", "BIOS Boot State"}, PARSE_ACCEPTED, SEQ_GET_FEATURE},
      {{"-feat", "x", "-fenwold"}, PARSE_ACCEPTED, SEQ_GET_FEATURE},
      {{"-value", "Enabled", "-feat", "Local FWUpdate"}, PARSE_ACCEPTED, SEQ_COMPARE_FEATURE},
      {{"-fitver"}, PARSE_ACCEPTED, SEQ_FIT_VERSION},
      {{"-intver", "-page"}, PARSE_ACCEPTED, SEQ_INTERNAL_VERSION},
  };
  for (const Case& c : cases) {
    // The arguments are printed on failure because many rows share the same status and id, which
    // alone would not tell which row failed.
    PARSE_RESULT r = parse(c.args);
    EXPECT_EQ(r.Status, c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.SequenceId, c.id) << ::testing::PrintToString(c.args);
  }
}

// Each line breaks a different rule: help and examples stand alone, "-feat" lacks its value,
// "-verbose" and "-feat" may not repeat, "-ver" and "-fwsts" do not go with "-page", "-value"
// needs "-feat", and "feat" has no prefix. Known options are thus not enough; some sequence must
// hold exactly the set given.
TEST_F(QorviewCommandLine, RefusesLinesNoSequenceHolds) {
  const std::vector<std::string> cases[] = {
      {"-h", "-verbose"},  {"-EXP", "-feat"}, {"-feat"},           {"-verbose", "-verbose"},
      {"-ver", "-page"},   {"-fwsts", "-page"}, {"-value", "v"},  {"-fitver", "extra"},
      {"-bogus"},          {"feat"},          {"-feat", "a", "-feat", "b"},
      {"-" + std::string(79, 'v')},  // 80 characters: never an option
  };
  for (const auto& args : cases) {
    PARSE_RESULT r = parse(args);
    EXPECT_EQ(r.Status, PARSE_INVALID) << ::testing::PrintToString(args);
    // Equality, not a search: a refused line shows the help screen and no error text before or
    // after it.
    EXPECT_EQ(screen, kHelp) << ::testing::PrintToString(args);
  }
}

TEST_F(QorviewCommandLine, FillsTheOptionVariables) {
  // "-verbose" is followed by a plain word here, so the word becomes its optional file name, while
  // "-page" after it is still read as an option.
  ASSERT_EQ(parse({"-feat", "Local FWUpdate", "-value", "Enabled", "-verbose", "run.log", "-page"}).SequenceId,
            SEQ_COMPARE_FEATURE);
  EXPECT_STREQ(gFeatureName, "Local FWUpdate");
  EXPECT_STREQ(gFeatureVal, "Enabled");
  EXPECT_STREQ(gLogFileName, "run.log");
  EXPECT_EQ(gVerbose, 1);
  EXPECT_EQ(gPauseScreen, 1);
  EXPECT_EQ(gFenwold, 0);
  // The second parse shows both that the hidden option sets its flag and that nothing is carried
  // over from the first line.
  ASSERT_EQ(parse({"-fenwold"}).Status, PARSE_ACCEPTED);
  EXPECT_EQ(gFenwold, 1);
  EXPECT_EQ(gVerbose, 0);
}

// The file name after "-verbose" is optional, so the parser must decide whether the next argument
// is one. "-page" names an option and is therefore parsed as such, leaving gLogFileName empty.
// Compare the next test, where the value is required.
TEST_F(QorviewCommandLine, AnOptionalFileNameThatNamesAnOptionIsSkipped) {
  ASSERT_EQ(parse({"-verbose", "-page"}).Status, PARSE_ACCEPTED);
  EXPECT_EQ(gVerbose, 1);
  EXPECT_EQ(gPauseScreen, 1);
  EXPECT_STREQ(gLogFileName, "");
}

// A required value is taken without looking at what it says, so "-page" ends up in gFeatureName
// and gPauseScreen stays 0. Without this rule, a setting whose name begins with a prefix could not
// be asked for.
TEST_F(QorviewCommandLine, ARequiredFeatureNameIsTakenEvenIfItLooksLikeAnOption) {
  PARSE_RESULT r = parse({"-feat", "-page"});
  EXPECT_EQ(r.SequenceId, SEQ_GET_FEATURE);
  EXPECT_STREQ(gFeatureName, "-page");
  EXPECT_EQ(gPauseScreen, 0);
}

// Pins the limits from both sides: a feature name may have 198 characters but not 199, a log file
// name 126 but not 127. A value that is too long has its own status, separate from PARSE_INVALID,
// and does not bring up the help screen.
TEST_F(QorviewCommandLine, ValuesLongerThanTheirTargetAre0x08) {
  struct LengthCase {
    std::vector<std::string> args;
    uint32_t status;
  } cases[] = {
      {{"-feat", std::string(198, 'f')}, PARSE_ACCEPTED},
      {{"-feat", std::string(199, 'f')}, PARSE_VALUE_TOO_LONG},
      {{"-feat", "x", "-value", std::string(199, 'v')}, PARSE_VALUE_TOO_LONG},
      {{"-verbose", std::string(126, 'l')}, PARSE_ACCEPTED},
      {{"-verbose", std::string(127, 'l')}, PARSE_VALUE_TOO_LONG},
  };
  for (const LengthCase& c : cases) {
    PARSE_RESULT r = parse(c.args);
    // The last argument's length identifies the row on failure; printing the argument itself would
    // give a long run of one letter.
    EXPECT_EQ(r.Status, c.status) << c.args.back().size();
    EXPECT_EQ(screen, "") << c.args.back().size();  // no help either way
  }
}

TEST_F(QorviewCommandLine, HelpListsTheVisibleOptionsInColumns) {
  parse({"-?"});
  EXPECT_EQ(screen, kHelp);  // INTVER and FENWOLD stay hidden
}

// With no words after it, "-exp" prints the fixed examples, not the list of sequences that the
// next test covers.
TEST_F(QorviewCommandLine, ExamplesAlone) {
  parse({"-exp"});
  EXPECT_EQ(screen,
            " Below are examples of common command-line input:\n"
            "\n  qorview\n"
            "  This usage will display Korva(R) QOR related feature details.\n\n"
            "  qorview -feat \"BIOS Boot State\"\n"
            "  This usage will retrieve/display \"BIOS Boot State\" feature value.\n\n"
            "  qorview -feat \"Local FWUpdate\" -value \"Enabled\"\n"
            "  This usage will retrieve/compare \"Local FWUpdate\" feature value\n"
            "  against user supplied value \"Enabled\".\n\n"
            "\n Using -EXP followed by parameters (without - or / prefix) will display\n"
            " all supported command-line sequences with the parameters given. \n");
}

// A sequence is listed only if it holds every word given, whatever their order or case. "value
// FEAT" therefore leaves one of the five that hold VERBOSE. Numbers count the listed lines, not
// the rows of the table: the same FEAT and VALUE sequence is 3 in the first list and 1 in the
// second.
TEST_F(QorviewCommandLine, ExamplesListTheSequencesHoldingTheWords) {
  parse({"-EXP", "VERBOSE"});
  EXPECT_EQ(screen,
            "\n The parameters provided are supported in the following command-line sequences:\n\n"
            "  1. [VERBOSE[[filename]]] [PAGE] \n"
            "  2. FEAT<name> [VERBOSE[[filename]]] [PAGE] \n"
            "  3. FEAT<name> VALUE<value> [VERBOSE[[filename]]] [PAGE] \n"
            "  4. FWSTS [VERBOSE[[filename]]] \n"
            "  5. FITVER [VERBOSE[[filename]]] [PAGE] \n"
            "\n Using -EXP without any additional input will display examples of \n common command-line input.\n");
  parse({"-exp", "value", "FEAT"});
  EXPECT_EQ(screen,
            "\n The parameters provided are supported in the following command-line sequences:\n\n"
            "  1. FEAT<name> VALUE<value> [VERBOSE[[filename]]] [PAGE] \n"
            "\n Using -EXP without any additional input will display examples of \n common command-line input.\n");
  // Both words are real options and each appears in the first list above, but no sequence holds
  // the two together, so the answer is the "no valid sequences" text and not an error.
  parse({"-exp", "fwsts", "page"});
  EXPECT_EQ(screen, "\n There are no valid command-line sequences with the parameters provided.\n");
  parse({"-exp", "intver"});  // hidden: never shown
  EXPECT_EQ(screen, "\n There are no valid command-line sequences with the parameters provided.\n");
}

// The unknown word is found before anything is listed: "verbose" alone would give five sequences,
// yet with "nosuch" after it only the error appears.
TEST_F(QorviewCommandLine, ExamplesOfAWordThatIsNoOptionShowError47Only) {
  // The line is then as invalid as any other, without the help screen.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-exp", "verbose", "nosuch"}, {"-exp", "nosuch"}}) {
    PARSE_RESULT r = parse(args);
    EXPECT_EQ(r.Status, PARSE_INVALID) << ::testing::PrintToString(args);
    EXPECT_EQ(screen, "\n\033[31m\nError 47: \033[31mThe following Parameter is not a valid option: nosuch \n");
  }
}

}  // namespace
