// qorflash's option tables through the parser, the option callbacks, and
// the small helpers of the flows: prompts, progress, names and the exit code.
#include "tools/qorflash/command_line_syntax.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/command_line_test.h"
#include "tests/support/io.h"
#include "tests/tools/qorflash/option_state.h"
#include "tools/common/display.h"
#include "tools/qorflash/fw_update_lcl.h"
#include "tools/qorflash/fwu_errors.h"
#include "tools/qorflash/fwupdatelib.h"

namespace {

// Parses whole command lines with the tool's own option tables, then calls the small helpers of
// the update flows directly. The fixture hands the tables to the shared command-line harness,
// whose parse() returns a status and the id of the matching sequence. The option callbacks store
// their values in globals, so parser tests check both the result and those globals. The helper
// tests use no fixture and set or clear gNoPrompt and g_fwuError themselves, since a value left
// behind would reach later tests.
class QorflashCommandLine : public qortest::ToolCommandLine {
 protected:
  // The tables and help texts come from the tool itself, so a changed option or sequence is tested
  // without a copy here to update.
  QorflashCommandLine()
      : ToolCommandLine({"qorflash", ParamList, SubParamList, RuleSequences, kExecutableName, HelpStartLines(),
                         HelpEndLines(), DefaultExampleLines()}) {}

  // The option values are globals that outlive one parse, so the harness needs a way to clear
  // them.
  void resetOptions() override { ResetQorflashOptions(); }
};

TEST_F(QorflashCommandLine, AcceptsEachFlowsCommandLine) {
  // Option names ignore case and may start with '-' or '/'. The values of -partid, -verbose and
  // -fwver may be left out: "-partid" at the end of the line still selects the partial update.
  struct Case {
    std::vector<std::string> args;
    uint32_t id;
  } cases[] = {
      {{"-ver"}, SEQ_VERSION},
      {{"-partver", "wcod", "-verbose"}, SEQ_PARTITION_VERSION},
      {{"-f", "a.bin"}, SEQ_FULL_UPDATE},
      {{"-F", "a.bin", "-oemid", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", "-allowsv", "-forcereset", "-verbose", "l.txt",
        "-y", "-pass", "p"},
       SEQ_FULL_UPDATE},
      {{"/f", "a.bin", "-partid", "locl", "-ALLOWSV"}, SEQ_PARTIAL_UPDATE},
      {{"-f", "a.bin", "-partid"}, SEQ_PARTIAL_UPDATE},
      {{"-f", "a.bin", "-partid", "wcod", "-instid", "3a2", "-forcereset"}, SEQ_INSTANCE_UPDATE},
      {{"-save", "rp.bin"}, SEQ_SAVE_RESTORE_POINT},
      {{"-fwver"}, SEQ_FW_VERSION},
      {{"-fwver", "img.bin", "-verbose"}, SEQ_FW_VERSION},
  };
  for (const Case& c : cases) {
    PARSE_RESULT r = parse(c.args);
    EXPECT_EQ(r.Status, PARSE_ACCEPTED) << c.args[0] << " " << c.args.size();
    EXPECT_EQ(r.SequenceId, c.id) << c.args[0];
  }
}

TEST_F(QorflashCommandLine, RefusesWhatNoSequenceHolds) {
  // The options themselves are known ones. What fails is the combination, a missing value, or an
  // option such as -pass without the -f it goes with.
  const std::vector<std::string> lines[] = {
      {},
      {"-f", "a.bin", "-instid", "1"},                  // an instance without a partition
      {"-f", "a.bin", "-partid", "wcod", "-oemid", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"},
      {"-f", "a.bin", "-partid", "wcod", "-instid", "1", "-allowsv"},
      {"-save", "x", "-y"},
      {"-fwver", "-y"},
      {"-ver", "-verbose"},
      {"-f"},
      {"-pass", "p"},
  };
  for (const auto& args : lines) {
    PARSE_RESULT r = parse(args);
    // The first line has no arguments, so args[0] must not be touched for it.
    EXPECT_EQ(r.Status, PARSE_INVALID) << (args.empty() ? "(none)" : args[0]);
  }
}

TEST_F(QorflashCommandLine, FillsTheOptionState) {
  ASSERT_EQ(parse({"-f", "a.bin", "-partid", "Wcod", "-instid", "0x3A2", "-forcereset", "-y", "-verbose", "run.log"})
                .Status,
            PARSE_ACCEPTED);
  EXPECT_STREQ(_imageFile, "a.bin");
  // Values are kept as typed: the case of the name and the 0x of the instance stay, and are left
  // for later code to interpret.
  EXPECT_STREQ(_partId, "Wcod");
  EXPECT_STREQ(_instId, "0x3A2");
  EXPECT_EQ(_forceReset, 1);
  EXPECT_EQ(gNoPrompt, 1);
  EXPECT_EQ(gVerbose, 1);
  EXPECT_STREQ(gLogFileName, "run.log");
  // An instance id longer than its 33-byte buffer takes does not fit.
  EXPECT_EQ(parse({"-f", "a", "-partid", "wcod", "-instid", std::string(32, '1')}).Status, PARSE_VALUE_TOO_LONG);
  // 31 characters are accepted where 32 were refused, which fixes the limit from both sides.
  EXPECT_EQ(parse({"-f", "a", "-partid", "wcod", "-instid", std::string(31, '1')}).Status, PARSE_ACCEPTED);
}

TEST_F(QorflashCommandLine, TheOemIdIsStoredAsTheFirmwareKeepsIt) {
  ASSERT_EQ(parse({"-f", "a.bin", "-oemid", "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"}).Status, PARSE_ACCEPTED);
  // The first three groups are stored low byte first, the last two as written: 0A1B2C3D becomes 3d
  // 2c 1b 0a, while 8293 stays 82 93.
  const uint8_t expected[16] = {0x3d, 0x2c, 0x1b, 0x0a, 0x5f, 0x4e, 0x71, 0x60,
                                0x82, 0x93, 0xa4, 0xb5, 0xc6, 0xd7, 0xe8, 0xf9};
  EXPECT_EQ(std::memcmp(gOemId, expected, 16), 0);
  EXPECT_EQ(g_fwuError, 0u);
}

TEST_F(QorflashCommandLine, AMalformedOemIdFailsTheParseWith8745) {
  // The ids are a digit short, a dash too long, or have a dash or blank in the wrong place. The
  // last two have the right length, but start with "0x" or '+', which a number parser such as
  // strtoul would accept.
  for (const char* id : {"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9-",
                         "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8-9", "0a1b2c3d-4e5f-6071-8293a-4b5c6d7e8f9",
                         "0a1b2c3d-4e5f-6071-829 -a4b5c6d7e8f9", "0x1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9",
                         "+a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"}) {
    EXPECT_EQ(parse({"-f", "a.bin", "-oemid", id}).Status, PARSE_INVALID) << id;
    EXPECT_EQ(g_fwuError, FWU_OEM_ID_INCORRECT) << id;
    const uint8_t zero[16] = {};
    // A refused id leaves no half-converted bytes behind.
    EXPECT_EQ(std::memcmp(gOemId, zero, 16), 0) << id;
  }
}

TEST_F(QorflashCommandLine, ThePasswordIsCopiedAndWipedFromTheCommandLine) {
  ASSERT_EQ(parse({"-f", "a.bin", "-pass", "hunter2"}).Status, PARSE_ACCEPTED);
  EXPECT_STREQ(_password, "hunter2");
  // argv[0] is the program, so the value after -pass is argv[4].
  char* typed = arguments->argv()[4];
  // The seven bytes are compared by length, because a C string comparison would stop at the first
  // zero and miss text left behind it.
  EXPECT_EQ(std::string(typed, 7), std::string(7, '\0'));
  ForgetPassword();
  EXPECT_EQ(_password, nullptr);

  std::string longest(32, 'x');
  ASSERT_EQ(parse({"-f", "a.bin", "-pass", longest}).Status, PARSE_ACCEPTED);
  EXPECT_EQ(std::strlen(_password), 32u);
  // 33 characters fail as PARSE_INVALID, unlike an instance id that is too long. Even then the
  // typed text is wiped and no copy is kept.
  EXPECT_EQ(parse({"-f", "a.bin", "-pass", longest + "y"}).Status, PARSE_INVALID);
  EXPECT_EQ(_password, nullptr);
  EXPECT_EQ(arguments->argv()[4][0], '\0');
  EXPECT_EQ(screen.find(longest), std::string::npos);
}

TEST(QorflashHelpers, CompareNamesWithoutCase) {
  EXPECT_EQ(_stringcompare("wcod", "WCOD"), 0);
  EXPECT_EQ(_stringcompare("", ""), 0);
  // The first difference decides once case is folded: 'A' sorts before 'L'. A longer name sorts
  // after its own beginning.
  EXPECT_LT(_stringcompare("LOCA", "locl"), 0);
  EXPECT_GT(_stringcompare("WCODX", "wcod"), 0);
  // A null name gives 1 on either side, so it is unequal but has no order.
  EXPECT_EQ(_stringcompare(nullptr, "a"), 1);
  EXPECT_EQ(_stringcompare("a", nullptr), 1);
  EXPECT_EQ(PartitionTagFromName("vyqc"), FwuTag("VYQC"));
  EXPECT_EQ(PartitionTagFromName("Locl"), FwuTag("LOCL"));
  // 0 stands for a name that is not accepted, and FTPR is one of those.
  EXPECT_EQ(PartitionTagFromName("FTPR"), 0u);
  EXPECT_EQ(PartitionTagFromName(nullptr), 0u);
}

TEST(QorflashHelpers, TheExtensionIsWhatFollowsTheLastDot) {
  // A dot is required, so "updbin" fails. In "dir.bin/upd" the last dot is in the directory, and
  // what follows it is "bin/upd".
  struct Case {
    const char* name;
    bool bin;
  } cases[] = {{"upd.bin", true}, {"UPD.BIN", true}, {"a.b.bin", true}, {"dir.v2/upd.bin", true},
               {"updbin", false}, {"xbin", false}, {"upd.bin.bak", false}, {"upd.", false},
               {".bin", true}, {"dir.bin/upd", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(HasBinExtension(c.name), c.bin) << c.name;
  EXPECT_FALSE(HasBinExtension(nullptr));
}

TEST(QorflashHelpers, SendProgressShowsAPercentageThenComplete) {
  qortest::TempWorkingDirectory dir;
  qortest::CapturedStdout out;
  // 1 of 3 is 33.3 %, shown as 33. The line ends in a carriage return so that the next one
  // overwrites it, and the newline comes with COMPLETE.
  DisplaySendStatus(1, 3);
  DisplaySendStatus(4084, 4084);
  EXPECT_EQ(qortest::withoutResets(out.text()),
            "Sending the update image to FW for verification:  [  33 % ]\r"
            "Sending the update image to FW for verification:  [ COMPLETE ] \n");
}

// Each message shows its own percentage, as printf rounds it (halves to
// even), whether the one before showed the same or not.
TEST(QorflashHelpers, SendProgressShowsEachMessagesPercentage) {
  qortest::TempWorkingDirectory dir;
  qortest::CapturedStdout out;
  const float total = 200;
  std::string expected;
  // Of 200, 1 is 0.5 % and prints 0, 3 is 1.5 % and prints 2, and 5 is 2.5 % and prints 2. 199.5
  // prints 100 but is not COMPLETE, as not everything was sent.
  for (float sent : {1.0f, 1.0f, 2.0f, 3.0f, 5.0f, 5.5f, 6.0f, 199.0f, 199.5f, 1.0f}) {
    DisplaySendStatus(sent, total);
    char line[96];
    std::snprintf(line, sizeof line, "Sending the update image to FW for verification:  [ %3.0f %% ]\r",
                  sent / total * 100.0f);
    expected += line;
  }
  EXPECT_EQ(qortest::withoutResets(out.text()), expected);
}

TEST(QorflashHelpers, APromptTakesTheFirstNonBlankCharacter) {
  qortest::TempWorkingDirectory dir;
  struct Case {
    // Blanks, tabs and newlines before the answer are skipped. Anything but a y, the end of input
    // included, counts as no.
    const char* input;
    int answer;
  } cases[] = {{"y\n", 1}, {"Y", 1}, {" \n\t y", 1}, {"yes\n", 1}, {"n\n", 0}, {"x\n", 0}, {"", 0}};
  for (const Case& c : cases) {
    qortest::feedStdin(c.input);
    gNoPrompt = 0;
    EXPECT_EQ(HandleYesNoPrompt(), c.answer) << c.input;
  }
  qortest::CapturedStdout out;
  gNoPrompt = 1;
  EXPECT_EQ(HandleYesNoPrompt(), 1);
  EXPECT_EQ(qortest::withoutResets(out.text()), "Y \n");
  // The flag is a global and would otherwise answer the prompts of later tests.
  gNoPrompt = 0;
}

// What follows an answer on its line is dropped: the next prompt reads the
// next line, whatever blank lines come before its answer.
TEST(QorflashHelpers, EachPromptReadsALineOfItsOwn) {
  qortest::TempWorkingDirectory dir;
  struct Case {
    // For "yn\ny\n" the 'n' is dropped with its line, so the second prompt gets the 'y' below it.
    const char* input;
    std::vector<int> answers;
  } cases[] = {
      {"yn\ny\n", {1, 1}},
      {"ny\nn\n", {0, 0}},
      {"yes\nno\nyes\n", {1, 0, 1}},
      {"y\n\n \n  n\ny", {1, 0, 1}},
      {"y n y\n", {1, 0}},  // the end of input then answers no
      {"n\ry\n", {0, 1}},    // a carriage return ends a line, as for the other prompts
      {"n\r\ny\r\n", {0, 1}},
  };
  gNoPrompt = 0;
  for (const Case& c : cases) {
    qortest::feedStdin(c.input);
    std::vector<int> answers;
    // There are as many prompts as expected answers, so a leftover character would show as a wrong
    // later answer.
    for (size_t i = 0; i < c.answers.size(); ++i) answers.push_back(HandleYesNoPrompt());
    EXPECT_EQ(answers, c.answers) << c.input;
  }
}

TEST(QorflashHelpers, OnlyUpgradesAndAllowedSameVersionsGoOnUnasked) {
  qortest::TempWorkingDirectory dir;
  qortest::CapturedStdout out;
  EXPECT_EQ(EvaluateUpdateType(2), 1);
  EXPECT_EQ(EvaluateUpdateType(4), 1);
  EXPECT_EQ(EvaluateUpdateType(1), 0);
  EXPECT_EQ(EvaluateUpdateType(3), 0);
  // A value that is none of the known types is not let through either.
  EXPECT_EQ(EvaluateUpdateType(9), 0);
  EXPECT_EQ(qortest::withoutResets(out.text()), "");
}

TEST(QorflashHelpers, TheFirstFailureOfTheRunSetsTheExitCode) {
  g_fwuError = 0;
  EXPECT_EQ(QorflashExitCode(0), 0);
  EXPECT_EQ(QorflashExitCode(8771), 1);
  EXPECT_EQ(g_fwuError, 8771u);
  // The exit code comes from g_fwuError, not just from the argument, so 0 after 8771 still gives
  // 1. A later 8829 does not replace the first failure.
  EXPECT_EQ(QorflashExitCode(0), 1);  // an earlier failure is not forgotten
  EXPECT_EQ(QorflashExitCode(8829), 1);
  EXPECT_EQ(g_fwuError, 8771u);
  g_fwuError = 0;
}

}  // namespace
