// qorview-sim as a process on named scenarios.
#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace {

using qortest::runProgram;

TEST(QorviewSim, RunsOnTheDefaultScenario) {
  auto r = runProgram(QORVIEW_SIM, {});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Host-interface driver version: 5.2.0.1017"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("qor-sim: violation"), std::string::npos) << r.err;
  EXPECT_NE(r.trace.find("run: modinfo -F version qzr_qor"), std::string::npos) << r.trace;
}

TEST(QorviewSim, ReportsAMissingDeviceAndVersion) {
  auto r = runProgram(QORVIEW_SIM, {}, qortest::onScenario("desktop,no-host-interface,no-modinfo"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("driver version: not available"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("not connected (status 39)"), std::string::npos) << r.out;
}

TEST(QorviewSim, AnUnknownScenarioStopsTheRun) {
  auto r = runProgram(QORVIEW_SIM, {}, qortest::onScenario("no-such-platform"));
  EXPECT_EQ(r.exitCode, 125);
  EXPECT_NE(r.err.find("unknown scenario 'no-such-platform'"), std::string::npos) << r.err;
}

}  // namespace
