// qorview-sim's whole output on the named scenarios, held against reviewed
// text files under tests/golden/qorview/ (colour sequences removed). With
// QOR_UPDATE_GOLDEN=1 in the environment the files are written instead of
// compared; review every changed file before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

struct Golden {
  const char* file;
  const char* scenario;
  std::vector<std::string> args;
  int exitCode;
  const char* logFile = nullptr;  // compare this file the run wrote instead of its console
};

std::string WithoutColours(const std::string& text) {
  static const std::regex kColour("\033\\[[0-9;]*m");
  return std::regex_replace(text, kColour, "");
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Updating() {
  const char* update = std::getenv("QOR_UPDATE_GOLDEN");
  return update != nullptr && std::string(update) == "1";
}

class QorviewGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(QorviewGolden, TheOutputIsTheReviewedOne) {
  const Golden& g = GetParam();
  auto r = qortest::runProgram(QORVIEW_SIM, g.args, qortest::onScenario(g.scenario));
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.err.find("qor-sim: violation"), std::string::npos) << r.err;
  EXPECT_EQ(r.exitCode, g.exitCode);
  std::string actual = WithoutColours(g.logFile ? r.files[g.logFile] : r.out);
  std::string path = std::string(QOR_GOLDEN_DIR) + "/" + g.file;
  if (Updating()) {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  EXPECT_EQ(actual, Read(path)) << "regenerate with QOR_UPDATE_GOLDEN=1 and review " << g.file;
}

const Golden kOneFeature[] = {
    {"feat-fw-capabilities.txt", "desktop", {"-feat", "fw capabilities"}, 0},
    {"feat-hdcp-ports.txt", "desktop", {"-feat", "HDCPPorts"}, 0},
    {"compare-match.txt", "desktop", {"-feat", "local fwupdate", "-value", "ENABLED"}, 0},
    {"compare-mismatch.txt", "desktop", {"-feat", "Local FWUpdate", "-value", "Disabled"}, 1},
    {"feat-no-such-name.txt", "desktop", {"-feat", "No Such Feature"}, 1},
    {"compare-no-such-name.txt", "desktop", {"-feat", "No Such Feature", "-value", "x"}, 1},
    {"feat-not-readable.txt", "desktop", {"-feat", "Korva(R) Orvix - "}, 1},
    {"feat-getter-failure.txt", "desktop,no-kernel-client", {"-feat", "OEM Tag"}, 1},
};

// The default request on each named platform (the workstation's wireless
// micro-code names a known card); a platform without the
// firmware-kernel client, whose rows show "Unknown"; the verbose run's log;
// the two version commands.
const Golden kWholeRuns[] = {
    {"default-desktop.txt", "desktop", {}, 0},
    {"default-mobile.txt", "mobile", {}, 0},
    {"default-hidden-host-interface.txt", "hidden-host-interface", {}, 0},
    {"default-workstation.txt", "workstation", {}, 0},
    {"default-no-kernel-client.txt", "desktop,no-kernel-client", {}, 0},
    {"verbose-log-desktop.txt", "desktop", {"-verbose", "run.log"}, 0, "run.log"},
    // The hidden option shows the codename row; its "NOT PRESENT" only in verbose runs.
    {"fenwold-verbose-log-desktop.txt", "desktop", {"-fenwold", "-verbose", "run.log"}, 0, "run.log"},
    {"fitver-desktop.txt", "desktop", {"-fitver"}, 0},
    {"intver-desktop.txt", "desktop", {"-intver"}, 0},
};

std::string CaseName(const ::testing::TestParamInfo<Golden>& info) {
  std::string name = info.param.file;
  name = name.substr(0, name.find('.'));
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(OneFeature, QorviewGolden, ::testing::ValuesIn(kOneFeature), CaseName);
INSTANTIATE_TEST_SUITE_P(WholeRuns, QorviewGolden, ::testing::ValuesIn(kWholeRuns), CaseName);

}  // namespace
