// The gigabit family's mPHY window and interconnect register driven as the
// hardware layer drives them, and the window's rules broken.
#include "sim/models/gxn_windows.h"
#include "tests/sim/register_file_test.h"

namespace {

using sim::GxnMphyWindow;

// Drives two indirect register windows through the fixture's read and write, then checks both what
// the registers return and what the models stored. Each test gives the machine its own model,
// attached to the shared register file. Control writes choose the target or the lock state, so
// they must come before the access that depends on them.
class GxnWindows : public simtest::RegisterFileTest {};

TEST_F(GxnWindows, TheMphyWindowIsUnlockedForOneAccessAndLockedAgain) {
  auto& window = machine.own(std::make_shared<GxnMphyWindow>(machine, registers));
  window.values[0x15] = 0x11112222;
  EXPECT_EQ(read(GxnMphyWindow::kControl), GxnMphyWindow::kLocked);
  write(GxnMphyWindow::kControl, GxnMphyWindow::kLocked | GxnMphyWindow::kUnlock);
  write(GxnMphyWindow::kControl, GxnMphyWindow::kLocked | GxnMphyWindow::kUnlock | 0x40000015);
  EXPECT_EQ(read(GxnMphyWindow::kData), 0x11112222u);
  write(GxnMphyWindow::kData, 0x13061A20);
  write(GxnMphyWindow::kControl, GxnMphyWindow::kLocked);
  EXPECT_TRUE(window.locked());
  EXPECT_EQ(window.values[0x15], 0x13061A20u);
  // Both control writes above carry the unlock bit, hence two unlock entries. The second also
  // names register 0x15, which the data read and the data write then both use.
  const std::vector<std::string> expected = {"unlock", "unlock", "r 0x15 = 0x11112222", "w 0x15 = 0x13061a20",
                                             "lock"};
  EXPECT_EQ(window.log, expected);
}

TEST_F(GxnWindows, TheMphyDataRegisterNeedsAnUnlockedIdleWindow) {
  auto& window = machine.own(std::make_shared<GxnMphyWindow>(machine, registers));
  expectEachReported({
      {"locked", [&] { read(GxnMphyWindow::kData); }, "while the window is locked"},
      {"busy",
       [&] {
         // Unlocks first, so that the complaint raised is the busy one and not the locked one.
         write(GxnMphyWindow::kControl, GxnMphyWindow::kUnlock);
         window.busyFor(1);
         write(GxnMphyWindow::kData, 1);
       },
       "while the window is busy"},
  });
}

TEST_F(GxnWindows, TheInterconnectReadsBackTheRegisterARequestNamed) {
  auto& interconnect = machine.own(std::make_shared<sim::GxnInterconnect>(machine, registers));
  write(sim::GxnInterconnect::kControl, (3u << 16) | 0x1234);
  write(sim::GxnInterconnect::kControl, (7u << 16) | 0xBEEF);
  // Asks for register 3 after 7 was written last, so 0x1234 rather than 0xBEEF shows that the
  // request picks the register.
  write(sim::GxnInterconnect::kControl, (3u << 16) | sim::GxnInterconnect::kReadEnable);
  EXPECT_EQ(read(sim::GxnInterconnect::kControl) & 0xFFFF, 0x1234u);
  EXPECT_EQ(interconnect.values[7], 0xBEEF);
}

}  // namespace
