// Module 4's queues as the controller's firmware sees them: creation and
// teardown order, each creation failing, a refused NIC QP id and a blank
// NVM that gets no queues.
#include <functional>
#include <string>
#include <vector>

#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "tests/oxl/adapters/module4/pvx_test.h"

namespace oxltest {
namespace {

using Log = std::vector<std::string>;

class PvxQueues : public PvxTest {};
INSTANTIATE_TEST_SUITE_P(DriverModes, PvxQueues, kDriverModes, modeName);

// The firmware's own record for port 0, whose control objects use id 0 and NIC objects id 16. The
// order matters: the failure cases below compare against the first few entries of this list.
const Log kCreated = {"cqp 0", "create cq 0", "create ceq 0", "create cq 16", "create qp 16"};
// Not a strict mirror of the creation: the control CQ goes before the event queue, although it was
// also made before it. The control QP leaves no line of its own on teardown.
const Log kTornDown = {"destroy qp 16", "destroy cq 16", "destroy cq 0", "destroy ceq 0"};

// Takes the first log by value, so appending leaves the shared constants unchanged.
Log joined(Log a, const Log& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_P(PvxQueues, MakesTheQueuesInOrderAndTearsThemDownInReverse) {
  OXL_ADAPTER_HANDLE h = up({}, kQueues);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OxlStartAdapter(h), 0u);
  EXPECT_EQ(board.firmware->log, kCreated);
  EXPECT_EQ(h->AdapterInitialized, TRUE);
  // A second start makes nothing.
  EXPECT_EQ(OxlStartAdapter(h), 0u);
  EXPECT_EQ(board.firmware->log, kCreated);
  // A reset tears down and makes again.
  EXPECT_EQ(OxlResetAdapter(h), 0u);
  // The log is never cleared, so each check spells out the whole history: 5 lines made, 4 torn
  // down, 5 made again. The release below adds 4 more, giving 18.
  EXPECT_EQ(board.firmware->log, joined(joined(kCreated, kTornDown), Log{kCreated}));
  EXPECT_EQ(release(h), 0u);
  EXPECT_EQ(board.firmware->log, joined(joined(joined(kCreated, kTornDown), kCreated), kTornDown));
}

// Only port 1 is opened, so port 0's ids must not appear. The control ids move up by one but the
// NIC ids by two, from 16 to 18.
TEST_P(PvxQueues, UsesThePortsIdsOnPortOne) {
  OXL_ADAPTER_HANDLE h = up({}, kQueues, 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OxlStartAdapter(h), 0u);
  EXPECT_EQ(board.firmware->log, (Log{"cqp 1", "create cq 1", "create ceq 1", "create cq 18", "create qp 18"}));
}

TEST_P(PvxQueues, StopsAtTheFirstCreationThatFailsAndLeavesNothingOnRelease) {
  struct Case {
    const char* name;
    std::function<void(sim::PvxQueueFirmware&)> fault;
    OXL_STATUS status;
    // Counts the failing step too, since the firmware logs a command before its outcome is known:
    // a refused event queue is the third line, so 3.
    size_t made;  // firmware log lines
  };
  using F = sim::PvxQueueFirmware;
  // Control queues that never become ready end in a time-out; a creation command that is refused,
  // unanswered or answered for another CQ ends in an initialization failure.
  const Case cases[] = {
      {"control QP never ready", [](F& f) { f.cqpReady = false; }, kTimeout, 1},
      {"control CQ never ready", [](F& f) { f.controlCqReady = false; }, kTimeout, 2},
      {"event queue refused", [](F& f) { f.fail(22, sim::PvxWqeFault::kError); }, kInitFailed, 3},
      {"NIC CQ refused", [](F& f) { f.fail(3, sim::PvxWqeFault::kError); }, kInitFailed, 4},
      {"NIC CQ silent", [](F& f) { f.fail(3, sim::PvxWqeFault::kSilent); }, kInitFailed, 4},
      {"NIC CQ event for another CQ", [](F& f) { f.fail(3, sim::PvxWqeFault::kForeignCookie); }, kInitFailed, 4},
      {"NIC QP refused", [](F& f) { f.fail(0, sim::PvxWqeFault::kError); }, kInitFailed, 5},
      {"NIC QP event for another CQ", [](F& f) { f.fail(0, sim::PvxWqeFault::kForeignCookie); }, kInitFailed, 5},
  };
  std::vector<sim::PvxBoard> boards;
  sim::PvxScenario s;
  for (const Case& c : cases) {
    boards.push_back(sim::addPvxBoard(machine, s));
    c.fault(*boards.back().firmware);
    // Gives every board a bus of its own, so all of them can sit in one machine before the library
    // starts.
    ++s.bus;
  }
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    OXL_ADAPTER_HANDLE h = open(boards[i].ports[0], kQueues);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(OxlStartAdapter(h), cases[i].status);
    EXPECT_EQ(h->AdapterInitialized, FALSE);
    // Compared before the release, which may append teardown lines.
    EXPECT_EQ(boards[i].firmware->log, Log(kCreated.begin(), kCreated.begin() + cases[i].made));
    release(h);
    // Checked inside the loop so that a leak is reported under the case that caused it.
    EXPECT_TRUE(leftBehind().empty());
  }
}

TEST_P(PvxQueues, StartsAgainAfterAFailedStart) {
  OXL_ADAPTER_HANDLE h = up({}, kQueues);
  ASSERT_NE(h, nullptr);
  // The fault is used up by one creation: the second start succeeds without it being cleared.
  board.firmware->fail(0, sim::PvxWqeFault::kError);
  EXPECT_EQ(OxlStartAdapter(h), kInitFailed);
  EXPECT_EQ(OxlStartAdapter(h), 0u);
  EXPECT_EQ(h->AdapterInitialized, TRUE);
  const Log& log = board.firmware->log;
  // Only the tail is compared, because the failed start has already logged its own five creation
  // lines.
  EXPECT_EQ(Log(log.end() - 5, log.end()), kCreated);
}

TEST_P(PvxQueues, RefusesANicQueuePairBelowThePortsNicQueue) {
  OXL_ADAPTER_HANDLE h = up({}, kQueues);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OxlStartAdapter(h), 0u);
  EXPECT_EQ(_OxlPvxCreateQueuePair(h, 15), kInitFailed);
  // Destroying an id that was never made succeeds and, as the unchanged log below shows, sends the
  // firmware nothing.
  EXPECT_EQ(_OxlPvxDestroyQueuePair(h, 15), 0u);
  // Above it there is no queue-pair context to take the id either.
  EXPECT_EQ(_OxlPvxCreateQueuePair(h, 17), kInitFailed);
  EXPECT_EQ(board.firmware->log, kCreated);
}

TEST_P(PvxQueues, GivesABlankNvmNoQueues) {
  sim::PvxScenario s;
  s.blank = true;
  OXL_ADAPTER_HANDLE h = up(s, kQueues);
  ASSERT_NE(h, nullptr);
  // The open itself drops the requested queue flag, so start, reset and release then succeed
  // without queues.
  EXPECT_EQ(h->InitFlags & kQueues, 0u);
  EXPECT_EQ(OxlStartAdapter(h), 0u);
  EXPECT_EQ(OxlResetAdapter(h), 0u);
  EXPECT_EQ(release(h), 0u);
  EXPECT_TRUE(board.firmware->log.empty());
}

TEST_P(PvxQueues, RunsThePreQueueScriptWhenTheMacAsksForIt) {
  OXL_ADAPTER_HANDLE h = up({}, kQueues);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OxlStartAdapter(h), 0u);
  sim::NicRegisters& indexed = board.controller->indexed();
  // No write so far shows that the first start skipped the script, so the values below come from
  // the reset.
  EXPECT_EQ(indexed.writes(0x5004), 0u);
  pvx(h).Hw.phy.reset_disable = TRUE;
  EXPECT_EQ(OxlResetAdapter(h), 0u);
  EXPECT_EQ(indexed.value(0x5004), 0x00010001u);
  EXPECT_EQ(indexed.value(0x08E8), 0x81800000u);
  // The request is spent once the reset has served it.
  EXPECT_EQ(pvx(h).Hw.phy.reset_disable, FALSE);
  // The post-queue script's station address filter.
  EXPECT_EQ(indexed.value(0x6200), 0xB6400010u);
  EXPECT_EQ(indexed.value(0x6204), 0x0010021Au);
}

}  // namespace
}  // namespace oxltest
