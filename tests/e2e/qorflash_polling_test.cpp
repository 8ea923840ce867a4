// qorflash-sim after an update was sent: the progress it shows, the end
// status it reports, and an end to the wait whatever the firmware does.
#include "tests/e2e/qorflash_e2e.h"

namespace qorflash_e2e {
namespace {

const std::string kTimedOut =
    Error("\nError 8718: Update operation timed-out; cannot determine if the operation succeeded\n");

// The virtual time the run waited, from the simulator's trace.
double WaitedMinutes(const std::string& trace) {
  for (const std::string& counter : TraceLines(trace, "counter"))
    if (counter.rfind("time.waited-ns ", 0) == 0) return std::stod(counter.substr(15)) / 60e9;
  return -1;
}

// The spinner of every progress line, in order.
std::string Spinners(const std::string& out) {
  const std::string head = "FW Update:  [ ";
  std::string spinners;
  for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
    size_t open = out.find("% (", at);
    if (open != std::string::npos && out.compare(open + 4, 3, ")]\r") == 0 &&
        out.find_first_not_of("0123456789", at + head.size()) == open)
      spinners += out[open + 3];
  }
  return spinners;
}

// The spinner turns / - \ | one step a pass, the slash first.
std::string Turning(size_t passes) {
  std::string turns;
  for (size_t i = 0; i < passes; ++i) turns += "/-\\|"[i % 4];
  return turns;
}

qortest::RunResult Update(Flash flash) {
  return flash.file("upd.bin", sim::buildImage(FullImage())).run({"-f", "upd.bin", "-y", "-verbose"});
}

TEST(QorflashPolling, ProgressRunsToTheEndStatus) {
  auto r = Update(Flash());
  ExpectClean(r);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(Has(r.out, "\n\n\nFW Update:  [  0 % ]\r                       Do not Interrupt\r")) << r.out;
  // One progress line a pass, the spinner a step further each time.
  std::string spinners = Spinners(r.out);
  EXPECT_GT(spinners.size(), 5u) << r.out;
  EXPECT_EQ(spinners, Turning(spinners.size())) << r.out;
  EXPECT_TRUE(Has(r.out, "FW Update:  [ 100% (")) << r.out;
  EXPECT_FALSE(Has(r.out, "[  100 % ]"));
  EXPECT_LT(WaitedMinutes(r.trace), 1);
}

TEST(QorflashPolling, NinetyNinePercentThenTheEndShowsTheHundredPercentLine) {
  auto r = Update(Flash().set("final-percent", "99"));
  ExpectClean(r);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(Has(r.out, "FW Update:  [ 99% (")) << r.out;
  EXPECT_TRUE(Has(r.out, "\nFW Update:  [  100 % ]\r" + Success("\nFW Update is completed successfully.\n"))) << r.out;
}

TEST(QorflashPolling, AFailedUpdateReportsTheFirmwaresStatus) {
  struct Case {
    const char* status;
    std::string shown;
  } cases[] = {
      {"514", Error("\nError 8706: Firmware update not initiated due to integrity failure or invalid FW image")},
      {"572", Error("\nError 8758: The image provided is not supported by the platform.\n")},
      {"700", Error("\nError 8834: Unknown error code. \n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    auto r = Update(Flash().set("end-status", c.status));
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.ends_with(c.shown)) << r.out;
    EXPECT_FALSE(Has(r.out, "FW Update is complete"));
  }
  // Also when the firmware ends before the progress reached 100 %.
  auto early = Update(Flash().set("final-percent", "60").set("end-status", "514"));
  ExpectClean(early);
  EXPECT_EQ(early.exitCode, 1);
  EXPECT_TRUE(Has(early.out, "Error 8706")) << early.out;
}

// 531 is also what the tool calls "nothing has come yet"; a firmware that
// sends it has said how the update ended, whichever flow and wait reads it.
TEST(QorflashPolling, AnEndStatusOf531FailsTheUpdateLikeAnyOther) {
  std::vector<uint8_t> full = sim::buildImage(FullImage());
  std::vector<uint8_t> wcod = sim::buildPartition(Instance("WCOD", kWcodInstance, kWcodWord, 0x55));
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<std::string> args;  // after "-f upd.bin -y"
    const char* finalPercent;
  } cases[] = {
      {"full, read after 100 %", full, {}, "100"},
      {"full, read at the end marker", full, {}, "60"},
      {"partial", wcod, {"-partid", "wcod"}, "100"},
      {"by instance id", full, {"-partid", "locl", "-instid", "0x1"}, "100"},
      {"by instance id, read at the end marker", full, {"-partid", "locl", "-instid", "0x1"}, "60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-f", "upd.bin", "-y"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = Flash().set("end-status", "531").set("final-percent", c.finalPercent).file("upd.bin", c.file).run(args);
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_TRUE(r.out.ends_with(Error("\nError 8724: Platform did not respond to update request.\n")))
        << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
    EXPECT_FALSE(Has(r.out, "FW Update is complete"));
    // Taken at once, not waited on as if nothing had come.
    EXPECT_LT(WaitedMinutes(r.trace), 1);
  }
}

TEST(QorflashPolling, AnEndStatusThatComesBeforeTheHundredPercentEndsTheWait) {
  // The end marker follows 60 %: the tool reads the end status there.
  auto r = Update(Flash().set("final-percent", "60").set("end-reset", "1"));
  ExpectClean(r);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(Has(r.out, Success("\nFW Update is complete and a reboot will run the new FW.\n"))) << r.out;
  EXPECT_LT(WaitedMinutes(r.trace), 1);
}

TEST(QorflashPolling, AWaitThatNeverEndsIsCutShortAsATimeOut) {
  const char* scenarios[] = {
      "desktop,stalled-progress",                   // the percentage stops for good
      "desktop,no-end-status,final-percent=90",     // the end marker without an end status
      "desktop,unreadable-after=2000",              // the register fails in the middle
  };
  for (const char* scenario : scenarios) {
    SCOPED_TRACE(scenario);
    auto r = Update(Flash(scenario));
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.ends_with(kTimedOut)) << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
    double waited = WaitedMinutes(r.trace);
    EXPECT_GT(waited, 14);
    EXPECT_LT(waited, 17);
  }
}

TEST(QorflashPolling, AnUnreadableRegisterIsAskedThreeTimesEachPass) {
  auto r = Update(Flash("desktop,unreadable-after=2000"));
  ExpectClean(r);
  // Once the register fails, each pass shows three lines under one spinner.
  std::string spinners = Spinners(r.out);
  size_t reads = 0;
  while (reads + 1 < spinners.size() && spinners[reads] != spinners[reads + 1]) ++reads;
  ASSERT_GT(reads, 0u) << r.out.substr(0, 2000);
  std::string expected = Turning(reads);
  size_t failedPasses = (spinners.size() - reads) / 3;
  ASSERT_GT(failedPasses, 100u);
  for (char spinner : Turning(reads + failedPasses).substr(reads)) expected += std::string(3, spinner);
  EXPECT_EQ(spinners, expected) << spinners.substr(0, 200);
}

TEST(QorflashPolling, ARegisterThatCannotBeReadFromTheStartEndsThePolling) {
  auto r = Update(Flash("desktop,unreadable-status"));
  ExpectClean(r);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.ends_with(Error("\nError 8724: Platform did not respond to update request.\n"))) << r.out;
}

TEST(QorflashPolling, HundredPercentWithoutAnEndStatusIsTakenAsDone) {
  auto r = Update(Flash("desktop,no-end-status"));
  ExpectClean(r);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(Has(r.out, Success("\nFW Update is completed successfully.\n")));
  // The end status was waited for, within bounds.
  EXPECT_GT(WaitedMinutes(r.trace), 0.4);
  EXPECT_LT(WaitedMinutes(r.trace), 1);
}

}  // namespace
}  // namespace qorflash_e2e
