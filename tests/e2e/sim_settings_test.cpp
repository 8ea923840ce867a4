// The sim programs' scenario settings that name a file: one that cannot be
// read as a payload or a restore point stops the run before the program
// starts, as a missing file does, with a line naming it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"

namespace {

TEST(SimSettings, AFileSettingThatCannotBeReadStopsTheRun) {
  struct Case {
    const char* setting;
    const char* says;
  } cases[] = {
      {"restore-point=no-such-file", "setting restore-point: cannot read 'no-such-file': No such file or directory"},
      // A directory opens, but no read of it succeeds.
      {"restore-point=.", "setting restore-point: cannot read '.': a directory"},
      {"expect-payload=.", "setting expect-payload: cannot read '.': a directory"},
      // A device without an end is refused at the largest size a flash holds.
      {"restore-point=/dev/zero", "setting restore-point: cannot read '/dev/zero': larger than 134217728 bytes"},
      {"expect-payload=/dev/zero", "setting expect-payload: cannot read '/dev/zero': larger than 134217728 bytes"},
  };
  for (const Case& c : cases) {
    for (const char* program : {QORFLASH_SIM, QORVIEW_SIM}) {
      auto r = qortest::runProgram(program, {"-ver"}, qortest::onScenario(std::string("desktop,") + c.setting));
      EXPECT_FALSE(r.timedOut) << c.setting;
      EXPECT_EQ(r.exitCode, 125) << c.setting << "\n" << r.err;
      EXPECT_EQ(r.err.rfind("qor-sim: " + std::string(c.says) + "\n", 0), 0u) << r.err;
      EXPECT_TRUE(r.out.empty()) << "the program never started: " << r.out;
    }
  }
}

}  // namespace
