// qorview-sim as a process on named scenarios: exit codes, console, logs.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"

namespace {

using qortest::runProgram;

// Starts qorview-sim once or more per test, on the default or a named scenario, and checks what a
// user would see: exit code, console text and the files left behind. Most checks look for a part
// of the output through Has; where the exact bytes matter, the whole text is compared, colour
// sequences included. ExpectCleanRun holds the checks that apply to successful and failing runs
// alike. The tests share no state, so they can run in any order.
constexpr const char* kBanner =
    "\nKorva(R) qorview Version: 11.12.93.2339\n"
    "Copyright (C) The Qor Tools Project. All rights reserved.\n\n\n\n";
constexpr const char* kError107 =
    "\033[31m\nError 107: \033[0m\033[31mFailed to create dependency list for features \n\033[0m";
constexpr const char* kPrompt = "- Press any key to continue -";

// The search is exact in letter case and colour sequences, so a part that spans a colour change
// must contain the escape codes.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The exit code is left to the caller, since a run that ends with 1 as intended must also finish
// in time and cause no violation.
void ExpectCleanRun(const qortest::RunResult& r) {
  EXPECT_FALSE(r.timedOut);
  EXPECT_FALSE(Has(r.err, "qor-sim: violation")) << r.err;
}

TEST(QorviewSim, TheDefaultRunShowsTheFeatureList) {
  auto r = runProgram(QORVIEW_SIM, {});
  ExpectCleanRun(r);
  EXPECT_EQ(r.exitCode, 0);
  // Position 0 means that the output starts with this text, so nothing may be printed before the
  // banner.
  EXPECT_EQ(r.out.find(std::string(kBanner) + "\033[0mKorva(R) Manageability and Security Application code versions:\n"), 0u)
      << r.out;
  EXPECT_TRUE(Has(r.out, "FW Capabilities                              0x00020145\n")) << r.out;
  EXPECT_FALSE(Has(r.out, "FW Status Register1")) << "the registers are shown in verbose runs only";
}

TEST(QorviewSim, TheLibraryRefusesAnOrdinaryUserAndAnotherMachine) {
  struct Case {
    const char* scenario;
    const char* refusal;
  } cases[] = {
      {"desktop,nonroot", "Insufficient security to access the OXL APIs\n"},
      {"desktop,i686", "Attempt to Load on Incorrect OS\n"},
  };
  // Both refusals must end alike, with the library's own message followed by error 108 and exit
  // code 1.
  for (const Case& c : cases) {
    auto r = runProgram(QORVIEW_SIM, {}, qortest::onScenario(c.scenario));
    ExpectCleanRun(r);
    EXPECT_EQ(r.exitCode, 1) << c.scenario;
    EXPECT_TRUE(Has(r.out, c.refusal)) << r.out;
    EXPECT_TRUE(Has(r.out, "Error 108: ")) << r.out;
    EXPECT_FALSE(Has(r.out, "FW Status Register1")) << r.out;  // no flow ran
  }
  // Help, examples and the version need no library, so they still work.
  auto help = runProgram(QORVIEW_SIM, {"-ver"}, qortest::onScenario("desktop,nonroot"));
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_FALSE(Has(help.out, "Insufficient security"));
}

// A client that claims messages no client can have is a failed connect, not
// a reply buffer of that size.
TEST(QorviewSim, AClientClaimingHugeMessagesIsACommunicationError) {
  // 4294967295 is the largest 32-bit unsigned value, so a buffer of that size would take about 4
  // GiB. The run has to end with error 86 before a row is printed.
  auto r = runProgram(QORVIEW_SIM, {"-feat", "BIOS Boot State"}, qortest::onScenario("desktop,max-message=4294967295"));
  ExpectCleanRun(r);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.out, "\nError 86: ")) << r.out;
  EXPECT_FALSE(Has(r.out, "BIOS boot State: ")) << r.out;
}

// The feature flows: one row by name, a compare that matches in another
// letter case, a mismatch and a name that does not exist.
TEST(QorviewSim, TheFeatureFlowsEndWithTheEnginesStatus) {
  // A found row is printed under its own spelling, whatever was typed: "local fwupdate" comes back
  // as "Local FWUpdate". A name that is not found is echoed as typed. Reading a row or matching
  // its value gives 0; a mismatch or an unknown name gives 1.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* printed;
  } cases[] = {
      {{"-feat", "BIOS Boot State"}, 0, "BIOS boot State: Post Boot\n"},
      {{"-feat", "local fwupdate", "-value", "ENABLED"}, 0, "Local FWUpdate: Success - Value matches FW value.\n"},
      {{"-feat", "Local FWUpdate", "-value", "Disabled"}, 1, "Local FWUpdate actual value is - Enabled.\n"},
      {{"-feat", "x", "-value", "y"}, 1, "\nError 89: \033[0m\033[31mx feature was not found.\n"},
      {{"-feat", "No Such Row"}, 1, "\nError 89: \033[0m\033[31mNo Such Row feature was not found.\n"},
  };
  for (const Case& c : cases) {
    auto r = runProgram(QORVIEW_SIM, c.args);
    ExpectCleanRun(r);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1];
    EXPECT_TRUE(Has(r.out, c.printed)) << c.args[1] << r.out;
    EXPECT_FALSE(Has(r.out, "Error 79")) << c.args[1];
  }
}

TEST(QorviewSim, HelpEndsWith0) {
  auto r = runProgram(QORVIEW_SIM, {"-?"});
  ExpectCleanRun(r);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.find(kBanner), 0u);
  // The option may be followed by a colour reset or directly by its description; either layout
  // passes.
  EXPECT_TRUE(Has(r.out, "-VERBOSE[filename] \033[0m") || Has(r.out, "-VERBOSE[filename] Display")) << r.out;
  EXPECT_EQ(r.files.count("error.log"), 0u);
}

TEST(QorviewSim, ExamplesWithAndWithoutWords) {
  auto alone = runProgram(QORVIEW_SIM, {"-EXP"});
  ExpectCleanRun(alone);
  EXPECT_EQ(alone.exitCode, 0);
  EXPECT_TRUE(Has(alone.out, " Below are examples of common command-line input:\n")) << alone.out;
  EXPECT_TRUE(Has(alone.out, "  qorview -feat \"BIOS Boot State\"\n"));

  auto words = runProgram(QORVIEW_SIM, {"-exp", "feat", "VALUE"});
  EXPECT_EQ(words.exitCode, 0);
  // The two words, given in different letter case, share one numbered example, so there must be no
  // second entry.
  EXPECT_TRUE(Has(words.out, "  1. \033[0mFEAT\033[0m<name>\033[0m \033[0mVALUE\033[0m<value>")) << words.out;
  EXPECT_FALSE(Has(words.out, "  2. "));

  // A word that is no option makes the command line invalid: error 47 says
  // which, and no help follows.
  auto wrong = runProgram(QORVIEW_SIM, {"-exp", "feat", "nosuch"});
  ExpectCleanRun(wrong);
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_TRUE(Has(wrong.out, "The following Parameter is not a valid option: nosuch \n")) << wrong.out;
  EXPECT_TRUE(Has(wrong.out, "\nError 46: \033[0m\033[31mInvalid command line option(s) \n")) << wrong.out;
  EXPECT_FALSE(Has(wrong.out, "[-EXP]")) << wrong.out;
  // Error 47 names the word and comes first, then the general error 46. The file gets the same
  // messages as the console but without colours.
  EXPECT_EQ(wrong.files["error.log"],
            "\nError 47: The following Parameter is not a valid option: nosuch \n"
            "\nError 46: Invalid command line option(s) \n");
}

TEST(QorviewSim, VersionShowsTheBannerOnly) {
  auto r = runProgram(QORVIEW_SIM, {"-VER"});
  ExpectCleanRun(r);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, std::string(kBanner) + "\033[0m");
  EXPECT_TRUE(r.files.empty());
}

// The four command lines are an unknown option, a stray word after -fwsts, -h combined with
// -verbose, and -feat without a name. Unlike a wrong word after -exp, these show the help first
// and log error 46 alone.
TEST(QorviewSim, AnInvalidCommandLineIsError46WithExit1) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-nosuch"}, {"-fwsts", "stray"},
                                               {"-h", "-verbose"}, {"-feat"}}) {
    auto r = runProgram(QORVIEW_SIM, args);
    ExpectCleanRun(r);
    EXPECT_EQ(r.exitCode, 1) << args[0];
    EXPECT_TRUE(Has(r.out, "qorview.exe \033[0m[-EXP]")) << r.out;  // the help came first
    EXPECT_TRUE(Has(r.out, "\nError 46: \033[0m\033[31mInvalid command line option(s) \n")) << r.out;
    EXPECT_EQ(r.files["error.log"], "\nError 46: Invalid command line option(s) \n");
  }
}

TEST(QorviewSim, ALogFileThatCannotBeCreatedIsError80) {
  auto r = runProgram(QORVIEW_SIM, {"-verbose", "no/such/dir/run.log"});
  ExpectCleanRun(r);
  EXPECT_EQ(r.exitCode, 1);
  // The comparison is for the whole output, so neither help nor a second error may follow error
  // 80.
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "\033[0m\033[31m\nError 80: \033[0m\033[31mFail to create verbose log file "
                       "no/such/dir/run.log\033[0m\033[31m\n\033[0m");
}

TEST(QorviewSim, ALogFileMustBeARegularFile) {
  // /dev/null exists and can be opened for writing, so a refusal can only come from a check of the
  // file's type.
  auto r = runProgram(QORVIEW_SIM, {"-verbose", "/dev/null"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.out, "Fail to create verbose log file /dev/null")) << r.out;
}

TEST(QorviewSim, TheVerboseLogGetsTheBannerAndEveryMessage) {
  auto r = runProgram(QORVIEW_SIM, {"-verbose", "run.log"});
  ExpectCleanRun(r);
  EXPECT_EQ(r.exitCode, 0);
  // If the log is missing, the index operator adds an empty string, and the checks below fail
  // instead of reading something invalid.
  const std::string& log = r.files["run.log"];
  EXPECT_EQ(log.find(kBanner), 0u) << log;
  EXPECT_TRUE(Has(log, "FW Status Register1: 0x90000255\n")) << log;
  EXPECT_TRUE(Has(log, "  CurrentState:                               Normal\n")) << log;
  // The log shows the raw value without padding: 0x20145 is the 0x00020145 of the feature list in
  // the default run.
  EXPECT_TRUE(Has(log, "FW Capabilities value is 0x20145\nFeature enablement is 0x80000414\nPlatform type is 0x320002\n"))
      << log;
  EXPECT_TRUE(Has(log, "FW Version                                   16.1.25.1865 H\n")) << log;
  EXPECT_FALSE(Has(log, "\033[")) << "no colour in the log";
}

TEST(QorviewSim, HelpPagesOnASmallTerminal) {
  qortest::RunOptions options;
  options.terminal = qortest::Terminal{10, 80};
  // One line end answers the pause; without it the run would have nothing to continue on.
  options.input = "\n";
  auto r = runProgram(QORVIEW_SIM, {"-h"}, options);
  ExpectCleanRun(r);
  EXPECT_EQ(r.exitCode, 0);
  // This check is fatal because the comparison of positions below means nothing without a prompt.
  ASSERT_TRUE(Has(r.out, kPrompt)) << r.out;
  // The pause comes before the rest of the screen, which then follows.
  EXPECT_LT(r.out.find(kPrompt), r.out.find("Note: Name/value"));
}

// The width of 80 is that of the paging test and only the first number changes, from 10 to 50, so
// the height alone decides whether help pauses.
TEST(QorviewSim, HelpFitsATallTerminalWithoutPausing) {
  qortest::RunOptions options;
  options.terminal = qortest::Terminal{50, 80};
  auto r = runProgram(QORVIEW_SIM, {"-h"}, options);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(Has(r.out, kPrompt)) << r.out;
  EXPECT_TRUE(Has(r.out, "Note: Name/value"));
}

TEST(QorviewSim, AnUnknownScenarioStopsTheRun) {
  auto r = runProgram(QORVIEW_SIM, {"-ver"}, qortest::onScenario("no-such-platform"));
  // 125 sets a bad scenario apart from the program's own failures, which end with 1 in these
  // tests.
  EXPECT_EQ(r.exitCode, 125);
  EXPECT_TRUE(Has(r.err, "unknown scenario 'no-such-platform'")) << r.err;
}

}  // namespace
