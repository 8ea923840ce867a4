// The information tool's entry, flows and error reporter, run in-process in
// a temporary working directory with standard output captured.
#include "tools/qorview/qorview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oxl/device/oxl_dispatch.h"
#include "sim/machine.h"
#include "tests/support/io.h"
#include "tools/common/display.h"
#include "tools/qorview/tool_init.h"

namespace {

// Written without colour resets, because the captured text is compared after withoutResets has
// taken them out.
constexpr const char* kBanner =
    "\nKorva(R) qorview Version: 11.12.93.2339\n"
    "Copyright (C) The Qor Tools Project. All rights reserved.\n\n\n\n";

// Calls the tool's entry and flows directly, in the test's own process. That lets a test look at
// globals such as OxlInit and at files in the temporary directory after the run.
class Qorview : public ::testing::Test {
 protected:
  Qorview() { qortest::feedStdin(""); }

  // Gives QorviewMain an argument list with the program name in front, and keeps what was printed
  // in screen. Reading the capture also empties it, so a second run in the same test would replace
  // the first one's text.
  int run(std::vector<std::string> words) {
    qortest::Arguments arguments("qorview", std::move(words));
    int code = QorviewMain(arguments.argc(), arguments.argv());
    screen = qortest::withoutResets(out.text());
    return code;
  }

  qortest::TempWorkingDirectory dir;
  qortest::CapturedStdout out;
  std::string screen;
};

// The banner is both kept in gBannerStr and printed, and the two must agree.
TEST_F(Qorview, TheBannerFitsItsBuffer) {
  EXPECT_EQ(PrintBanner(), 0);
  EXPECT_STREQ(gBannerStr, kBanner);
  EXPECT_EQ(qortest::withoutResets(out.text()), kBanner);
}

// The code alone selects the form. Errors are red (31) and warnings such as 9 are yellow (33). The
// text is appended for 100 and 80, opens the message for 89 and is dropped for 13. Code 91 prints
// only its heading, and 47, 0, 564 and 2000 print nothing.
TEST_F(Qorview, ErrorsArePrintedInTheFormTheirCodeCallsFor) {
  struct Case {
    unsigned code;
    const char* text;
    const char* printed;
  } cases[] = {
      {46, "", "\033[31m\nError 46: \033[31mInvalid command line option(s) \n"},
      {79, "", "\033[31m\nError 79: \033[31mFail to read FW Status Register value \n"},
      {100, "x", "\033[31m\nError 100: \033[31mThis PID cannot be used since the PID matches the known PID for "
                 "Pre-Production DORVANs x\n"},
      {559, "", "\033[31m\nError 559: \033[31mFailed to retrieve Korva (R) Internal Build Version \n"},
      {9, "", "\033[33m\nWarning 9: \033[33mError log is not created because tool is likely running on a read-only "
              "media \n"},
      {80, "out/x.log", "\033[31m\nError 80: \033[31mFail to create verbose log file out/x.log\033[31m\n"},
      {89, "Name", "\033[31m\nError 89: \033[31mName feature was not found.\n\033[31m\n"},
      {13, "ignored", "\033[31m\nError 13: \033[31mAn unknown error occurred while opening the file\033[31m\n"},
      {91, "Name", "\033[31m\nError 91: "},
      {47, "x", ""},
      {0, "", ""},
      {564, "", ""},
      {2000, "", ""},
  };
  for (const Case& c : cases) {
    SetQorviewError(c.code, c.text);
    EXPECT_EQ(qortest::withoutResets(out.text()), c.printed) << c.code;
  }
  // A null text must give the same output as the empty one in the first row.
  SetQorviewError(46, nullptr);
  EXPECT_EQ(qortest::withoutResets(out.text()), "\033[31m\nError 46: \033[31mInvalid command line option(s) \n");
}

TEST_F(Qorview, StatusRegistersPrintAllTheirDigitsThenTheirDecoding) {
  // Values with the top bit set and a value as small as 1 show that each register is printed as
  // unsigned, with all eight digits.
  const uint32_t registers[6] = {0x80000000, 0xFFFFFFFF, 0, 0x12345678, 1, 0xA5A5A5A5};
  ShowFwStatus(registers);
  const std::string lines =
      "FW Status Register1: 0x80000000\n"
      "FW Status Register2: 0xFFFFFFFF\n"
      "FW Status Register3: 0x00000000\n"
      "FW Status Register4: 0x12345678\n"
      "FW Status Register5: 0x00000001\n"
      "FW Status Register6: 0xA5A5A5A5\n\n"
      "  CurrentState:                               Reset\n";
  // Only the beginning is compared, up to the first decoded line: the low four bits of 0x80000000
  // are 0, which reads as Reset.
  EXPECT_EQ(qortest::withoutResets(out.text()).substr(0, lines.size()), lines);
}

// Without the host-interface function and without an SMBIOS status record,
// every flow that needs the registers ends with error 79 and nothing made up.
TEST_F(Qorview, FlowsEndWhereTheStatusRegistersCannotBeRead) {
  sim::machine().removePci({0, 0, 0x16, 0});
  // The library itself starts without the function, so the error 79 below comes from the flows and
  // not from start-up.
  ASSERT_EQ(ToolInit(), 0);
  // Reading the capture empties it, so that the first flow's output can be compared exactly.
  out.text();
  int (*flows[])() = {ExecuteRunCmd, ExecuteGetFeatCmd, ExecuteCompareFeatCmd, ExecuteFitVerCmd, ExecuteIntVerCmd};
  for (auto flow : flows) {
    EXPECT_EQ(flow(), 79);
    EXPECT_EQ(qortest::withoutResets(out.text()), "\033[31m\nError 79: \033[31mFail to read FW Status Register value \n");
  }
  // These two take arguments and so cannot join the table above; only their codes are checked.
  EXPECT_EQ(ExecuteFwstsCmd(1), 79);
  EXPECT_EQ(CommonInfoFlow(1, 1), 79);
}

TEST_F(Qorview, VersionHelpAndExamplesEndBeforeTheLibraryStarts) {
  EXPECT_EQ(run({"-ver"}), 0);
  EXPECT_EQ(screen, kBanner);
  // A value of 0 shows that the command was answered before ToolInit was reached.
  EXPECT_EQ(OxlInit, 0);
  EXPECT_FALSE(dir.exists("error.log"));
}

TEST_F(Qorview, HelpEndsWith0) {
  EXPECT_EQ(run({"-h"}), 0);
  EXPECT_EQ(screen.find(kBanner), 0u);
  EXPECT_NE(screen.find("qorview.exe [-EXP]"), std::string::npos);
  EXPECT_EQ(OxlInit, 0);
}

TEST_F(Qorview, AnInvalidLineShowsHelpThenError46) {
  EXPECT_EQ(run({"-nosuch"}), 1);
  EXPECT_NE(screen.find("qorview.exe [-EXP]"), std::string::npos);
  const std::string error46 = "\033[31m\nError 46: \033[31mInvalid command line option(s) \n";
  // Guards the subtraction in the next line, which would wrap around if the screen were shorter
  // than the message.
  ASSERT_GT(screen.size(), error46.size());
  EXPECT_EQ(screen.substr(screen.size() - error46.size()), error46);
  EXPECT_EQ(OxlInit, 0);
  // The log gets the same message as the screen, but without the colour codes.
  EXPECT_EQ(dir.read("error.log"), "\nError 46: Invalid command line option(s) \n");
}

// Unlike an unknown option, this prints no help: the screen is compared whole, so anything between
// the banner and the error would fail.
TEST_F(Qorview, AValueTooLongIsError46WithoutHelp) {
  EXPECT_EQ(run({"-feat", std::string(199, 'f')}), 1);
  EXPECT_EQ(screen, std::string(kBanner) + "\033[31m\nError 46: \033[31mInvalid command line option(s) \n");
}

TEST_F(Qorview, TheDefaultRunStartsTheLibraryAndShowsTheFeatureList) {
  EXPECT_EQ(run({}), 0);
  EXPECT_EQ(OxlInit, 1);
  // A position of 0 means that the heading follows the banner directly, with nothing printed
  // during start-up.
  EXPECT_EQ(screen.find(std::string(kBanner) + "Korva(R) Manageability and Security Application code versions:\n"), 0u)
      << screen;
  EXPECT_NE(screen.find("\nFW Capabilities                              0x"), std::string::npos) << screen;
}

TEST_F(Qorview, TheStatusCommandShowsTheRegistersAndTheirDecoding) {
  EXPECT_EQ(run({"-fwsts"}), 0);
  // The low four bits of 0x90000255 are state 5, and bit 4 marks manufacturing mode.
  EXPECT_EQ(screen.find(std::string(kBanner) + "FW Status Register1: 0x90000255\n"), 0u) << screen;
  EXPECT_NE(screen.find("  FPF and QOR Config Status:                  Match\n"), std::string::npos) << screen;
  EXPECT_FALSE(dir.exists("error.log"));
}

TEST_F(Qorview, ALogFileThatCannotBeCreatedIsError80AndNothingElseRuns) {
  // The directory "missing" does not exist. As the screen is compared whole, it also shows that
  // -fwsts, although given first, printed no registers.
  EXPECT_EQ(run({"-fwsts", "-verbose", "missing/run.log"}), 1);
  EXPECT_EQ(screen,
            std::string(kBanner) + "\033[31m\nError 80: \033[31mFail to create verbose log file missing/run.log\033[31m\n");
}

// With -verbose the registers come straight after the banner, where the plain default run goes on
// with the code versions.
TEST_F(Qorview, TheLogFileStartsWithTheBanner) {
  EXPECT_EQ(run({"-verbose", "run.log"}), 0);
  ExitHandler();
  std::string log = dir.read("run.log");
  EXPECT_EQ(log.find(std::string(kBanner) + "FW Status Register1: "), 0u) << log;
  EXPECT_NE(log.find("\nFW Capabilities                              0x"), std::string::npos) << log;
}

TEST_F(Qorview, ToolInitMarksTheStartAndCleanUpIsQuiet) {
  // Checked before ToolInit, so that the active modules below are its doing.
  EXPECT_FALSE(OxlModuleIsActive(0));
  EXPECT_EQ(ToolInit(), 0);
  EXPECT_EQ(OxlInit, 1);
  // The whole library is started: module dispatch reaches the adapter modules.
  for (UINT32 module = 0; module < 6; ++module) {
    EXPECT_TRUE(OxlModuleIsActive(module)) << module;
    EXPECT_EQ(OxlModuleGetValidityCode(module), Global_DeviceValidityTable[module]) << module;
  }
  ToolCleanUp();
  // Covers both calls, since the capture has not been read since the test began.
  EXPECT_EQ(out.text(), "");
}

}  // namespace
