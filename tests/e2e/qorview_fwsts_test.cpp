// qorview-sim -fwsts on each named platform: the six registers and their
// decoding, from the host-interface function or, where it is hidden, from
// SMBIOS, with and without the adapter library's helper driver.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/process.h"

namespace {

using qortest::runProgram;

// Runs qorview-sim -fwsts on four named platforms and holds the whole console output against text
// built here, colour sequences included. Each Case pairs a scenario with that text, joined from
// Registers and Decoded. Both tests of the suite take every Case: one compares the text as it
// stands, the other first swaps in what a run without the helper driver prints. Since they compare
// for equality, an extra or missing line fails them. The last test stands outside the suite and
// looks only for a few lines of the verbose output and their order.
constexpr const char* kBanner =
    "\nKorva(R) qorview Version: 11.12.93.2339\n"
    "Copyright (C) The Qor Tools Project. All rights reserved.\n\n\n\n";

// The values are passed as eight hex digits without the 0x, register 1 first, and are copied as
// they are. Every line starts with a colour reset, and the sixth is followed by an empty line and
// one more reset. The result therefore begins with the four bytes ESC [ 0 m, on which
// ShowsTheSameWithoutTheHelperDriver relies.
std::string Registers(const char* r1, const char* r2, const char* r3, const char* r4, const char* r5, const char* r6) {
  std::string text;
  const char* values[] = {r1, r2, r3, r4, r5, r6};
  for (int i = 0; i < 6; ++i)
    text += "\033[0mFW Status Register" + std::to_string(i + 1) + ": 0x" + values[i] + (i == 5 ? "\n\n" : "\n");
  return text + "\033[0m";
}

using Lines = std::vector<std::pair<const char*, const char*>>;

// The lines of register 1 of a firmware in normal operation (0x00000245).
const Lines kNormalRegister1 = {
    {"CurrentState:", "Normal"},     {"ManufacturingMode:", "Disabled"}, {"FlashPartition:", "Valid"},
    {"OperationalState:", "CM0 with UMA"}, {"InitComplete:", "Complete"}, {"BUPLoadState:", "Success"},
    {"ErrorCode:", "No Error"},      {"ModeOfOperation:", "Normal"},
};

// The decoded text after the register lines: register 1's lines, then the
// others (label, value).
std::string Decoded(const Lines& register1, const Lines& others) {
  std::string text;
  for (const Lines* lines : {&register1, &others}) {
    for (auto [label, value] : *lines) {
      std::string l = label;
      // The label is padded to 44 characters so that the values line up: "CurrentState:" has 13
      // and gets 31 spaces. A label must not be longer than 44, because the subtraction is
      // unsigned and would wrap to a huge count.
      text += "  " + l + std::string(44 - l.size(), ' ') + value + "\n";
    }
  }
  return text + "\033[0m";
}

// The expected text leaves out the banner, which the tests put in front. It has to begin with the
// result of Registers.
struct Case {
  const char* scenario;
  std::string expected;
};

class Fwsts : public testing::TestWithParam<Case> {};

TEST_P(Fwsts, ShowsTheRegistersAndTheirDecoding) {
  const Case& c = GetParam();
  auto r = runProgram(QORVIEW_SIM, {"-fwsts"}, qortest::onScenario(c.scenario));
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, std::string(kBanner) + c.expected);
  // Failing runs such as an invalid command line leave an error.log, so its absence shows that no
  // error was logged on the way to the right output.
  EXPECT_EQ(r.files.count("error.log"), 0u);
}

// Without the helper driver the registers come through sysfs; the library
// says it runs driverless and, stopping, that it could not clean up.
TEST_P(Fwsts, ShowsTheSameWithoutTheHelperDriver) {
  const Case& c = GetParam();
  // Words of a scenario are joined by commas, so the modifier goes behind the platform name and
  // the platform's registers are expected unchanged.
  auto r = runProgram(QORVIEW_SIM, {"-fwsts"}, qortest::onScenario(std::string(c.scenario) + ",no-oxl-driver"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
  std::string expected = c.expected;
  // The first four bytes are the colour reset before register 1. They give way to a reset, the
  // driverless line and its line end, so register 1 then follows without a reset of its own, while
  // registers 2 to 6 keep theirs.
  expected.replace(0, 4, "\033[0mDriverless mode\n");
  EXPECT_EQ(r.out, std::string(kBanner) + expected + "\033[33m\nUnable to clean up qorview before exiting.\033[0m");
}

// The desktop spells out its register 1 lines because ManufacturingMode is Enabled there; the
// other three share kNormalRegister1. The workstation has no PhaseStatus line, so the output must
// leave that row out and not print it empty. Register 6 differs along with the last row: 40000000
// goes with Match, 00000000 with Not committed and C0000000 with No match.
INSTANTIATE_TEST_SUITE_P(
    Platforms, Fwsts,
    testing::Values(
        Case{"desktop", Registers("90000255", "00000000", "00000030", "00600004", "00000000", "40000000") +
                            Decoded({{"CurrentState:", "Normal"},
                                     {"ManufacturingMode:", "Enabled"},
                                     {"FlashPartition:", "Valid"},
                                     {"OperationalState:", "CM0 with UMA"},
                                     {"InitComplete:", "Complete"},
                                     {"BUPLoadState:", "Success"},
                                     {"ErrorCode:", "No Error"},
                                     {"ModeOfOperation:", "Normal"}},
                                    {{"SPI Flash Log:", "Present"},
                                     {"FPF HW Source value:", "Original FPF HW Fuse Bank"},
                                     {"QOR FPF Fusing Patch Status:", "QOR FPF Fusing patch NOT required"},
                                     {"Phase:", "ROM/Preboot"},
                                     {"ICC:", "No valid OEM data, ICC not programmed"},
                                     {"QOR File System Corrupted:", "No"},
                                     {"PhaseStatus:", "BEGIN"},
                                     {"FPF and QOR Config Status:", "Match"}})},
        Case{"mobile", Registers("00000245", "30030002", "00000000", "00000000", "00000001", "00000000") +
                           Decoded(kNormalRegister1, {{"SPI Flash Log:", "Not Present"},
                                    {"FPF HW Source value:", "Not Applicable"},
                                    {"QOR FPF Fusing Patch Status:", "QOR FPF Fusing patch NOT applicable"},
                                    {"Phase:", "BringUp"},
                                    {"ICC:", "No valid OEM data, ICC programmed with default values"},
                                    {"QOR File System Corrupted:", "No"},
                                    {"PhaseStatus:", "PM_QOR_HANDSHAKING"},
                                    {"FPF and QOR Config Status:", "Not committed"}})},
        Case{"hidden-host-interface",
             Registers("00000245", "20090000", "00000030", "00C00004", "00000010", "40000000") +
                 Decoded(kNormalRegister1, {{"SPI Flash Log:", "Present"},
                          {"FPF HW Source value:", "Secondary FPF HW Fuse Bank used"},
                          {"QOR FPF Fusing Patch Status:",
                           "QOR FPF Fusing patch applied and FPF functionality successfully restored"},
                          {"Phase:", "Privilege Micro-Kernel"},
                          {"ICC:", "No valid OEM data, ICC not programmed"},
                          {"QOR File System Corrupted:", "No"},
                          {"PhaseStatus:", "PM_HOST_WAKE_RCVD"},
                          {"FPF and QOR Config Status:", "Match"}})},
        Case{"workstation", Registers("00000245", "707F0000", "00000000", "00000000", "00000000", "C0000000") +
                                Decoded(kNormalRegister1, {{"SPI Flash Log:", "Not Present"},
                                         {"FPF HW Source value:", "Not Applicable"},
                                         {"QOR FPF Fusing Patch Status:", "QOR FPF Fusing patch NOT applicable"},
                                         {"Phase:", "FWUpdate"},
                                         {"ICC:", "No valid OEM data, ICC not programmed"},
                                         {"QOR File System Corrupted:", "No"},
                                         {"FPF and QOR Config Status:", "No match"}})}),
    [](const testing::TestParamInfo<Case>& info) {
      // GoogleTest allows no dash in a test name, so dashes are dropped: hidden-host-interface
      // becomes hiddenhostinterface. Two scenarios that differ only in dashes would clash.
      std::string name;
      for (const char* p = info.param.scenario; *p; ++p)
        if (*p != '-') name += *p;
      return name;
    });

// The SMBIOS lines belong to verbose runs: the suite above compares the same platform's plain
// output in full, and they are not in it. The table must be printed before register 1, as the
// values are read from there.
TEST(FwstsVerbose, TheHiddenPlatformShowsWhereItsRegistersCameFrom) {
  auto r = runProgram(QORVIEW_SIM, {"-fwsts", "-verbose"}, qortest::onScenario("hidden-host-interface"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("\nSMBIOS Table Data \n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    Starting address:         0x6F000040 \n"), std::string::npos) << r.out;
  EXPECT_LT(r.out.find("SMBIOS Table Data"), r.out.find("FW Status Register1: 0x00000245"));
}

}  // namespace
