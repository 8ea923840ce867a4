// qorview-sim while the real-time clock is set back under it: the waits
// that time hardware go on as if nothing had happened.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"

namespace {

using qortest::onScenario;
using qortest::runProgram;

// The first SPI cycle is waited for while the clock goes back an hour: the
// wait must not take that for 1.8e19 ms and give up on the cycle.
TEST(QorviewClock, AClockSetBackDuringAnSpiCycleChangesNothing) {
  auto plain = runProgram(QORVIEW_SIM, {"-verbose", "run.log"});
  auto setBack = runProgram(QORVIEW_SIM, {"-verbose", "run.log"}, onScenario("desktop,clock-set-back"));
  EXPECT_EQ(setBack.exitCode, 0);
  EXPECT_EQ(setBack.out.find("Time out waiting for hardware"), std::string::npos) << setBack.out;
  EXPECT_EQ(setBack.out, plain.out);
  EXPECT_EQ(setBack.files["run.log"], plain.files["run.log"]);
  EXPECT_EQ(setBack.err.find("qor-sim: violation"), std::string::npos) << setBack.err;
}

}  // namespace
