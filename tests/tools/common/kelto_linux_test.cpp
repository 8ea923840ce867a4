// The Kelto client against the simulated host-interface device: each row of
// its failure table, the ENODEV retries and time-outs on virtual time, and
// the driver version through the module-information program.
#include "tools/common/kelto_linux.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sim/models/host_interface.h"
#include "sim/models/programs.h"
#include "tests/support/sim_test.h"

namespace {

using qortest::SimTest;

// A firmware client that answers each request with a scripted reply.
class ScriptedClient : public sim::FirmwareClient {
 public:
  uint32_t maxMessageLength() const override { return maxLength; }
  uint8_t protocolVersion() const override { return 2; }
  // Keeps a copy of the request before answering, so a test can inspect what arrived; a nonzero
  // replyDelay queues the answer for later on virtual time.
  void onMessage(sim::ClientSession& session, std::span<const uint8_t> request) override {
    received.emplace_back(request.begin(), request.end());
    if (replyDelay == 0) session.reply(reply);
    else session.replyAfter(replyDelay, reply);
  }
  // Read by the device when a connection is made, so a test sets it before connecting.
  uint32_t maxLength = 4096;
  std::vector<uint8_t> reply{0x81, 0, 0, 0};
  uint64_t replyDelay = 0;
  std::vector<std::vector<uint8_t>> received;
};

// Gives each test one device node and one scripted client, registered under the GUID of
// KELTO_FWU_CLIENT. The other GUIDs in GuidList are unknown to this device, which is how a refused
// client is produced.
class Kelto : public SimTest {
 protected:
  void SetUp() override {
    machine.addHostInterfaceNode("/dev/qzr");
    device().addClient(guidText, client);
  }
  sim::HostInterface& device() { return machine.hostInterface(); }
  // A failed ASSERT in a helper leaves only the helper, so the calling test goes on after it.
  void connect() { ASSERT_EQ(KeltoConnectClient(GuidList[KELTO_FWU_CLIENT], &record), 0); }

  static constexpr const char* guidText = "309DCDE8-CCB1-4062-8F78-600115A34327";
  // Shared with the device, so a test can change the reply or read the received requests while the
  // client is in use.
  std::shared_ptr<ScriptedClient> client = std::make_shared<ScriptedClient>();
  KELTO_CLIENT record;
};

TEST(KeltoGuids, MatchTheClientTableInTheDriverLayout) {
  struct Row {
    KeltoClientNumber number;
    const char* text;
  } rows[] = {
      {KELTO_OSTRA_CLIENT, "12F80028-B4B7-4B2D-ACA8-46E0FF65814C"},
      {KELTO_FWU_CLIENT, "309DCDE8-CCB1-4062-8F78-600115A34327"},
      {KeltoClientNumber(2), "23F27E9B-9D26-4FCE-9227-DE06446E5B06"},
      {KeltoClientNumber(3), "05B79A6F-4628-4D7F-899D-A91514CB32AB"},
      {KELTO_REKEY_CLIENT, "F908627D-13BF-4A04-B91F-A64E9245323D"},
      {KELTO_NFC_CLIENT, "D2DE1625-382D-417D-48A4-EFABBA8A1206"},
      {KELTO_DRAVO_CLIENT, "8E6A6715-9ABC-4043-88EF-9E39C6F63E0F"},
      {KELTO_KEYBOX_CLIENT, "FBF6FCF1-96CF-4E2E-A6A6-1BAB8CBE36B1"},
      {KELTO_TOUCH_CLIENT, "3E8D0870-271A-4208-8EB5-9ACB9402AE04"},
      {KeltoClientNumber(9), "B638AB7E-94E2-4EA2-A552-D1C54B627F04"},
      {KeltoClientNumber(10), "082EE5A7-7C25-470A-9643-0C06F0466EA1"},
  };
  for (const Row& row : rows) {
    uint8_t bytes[16];
    // Comparing the 16 raw bytes also catches a field stored in the wrong byte order.
    GuidToDriverBytes(GuidList[row.number], bytes);
    EXPECT_EQ(std::memcmp(bytes, sim::Guid::parse(row.text).bytes.data(), 16), 0) << row.text;
  }
}

TEST_F(Kelto, ConnectsAndReportsTheDriversAnswer) {
  connect();
  EXPECT_EQ(record.Connected, 1);
  EXPECT_GE(record.Handle, 0);
  EXPECT_EQ(record.MaxMessageLength, 4096u);
  EXPECT_EQ(GetBufferSize(&record), 4096u);
  EXPECT_EQ(record.ProtocolVersion, 2);
  EXPECT_EQ(std::memcmp(&record.ClientGuid, &GuidList[KELTO_FWU_CLIENT], sizeof(GUID)), 0);
  EXPECT_EQ(device().connects, 1u);

  EXPECT_EQ(KeltoUninitialize(&record), 0);
  EXPECT_EQ(record.Handle, -1);
  EXPECT_EQ(record.Connected, 0);
  EXPECT_EQ(record.MaxMessageLength, 0u);
  EXPECT_EQ(device().closes, 1u);
  EXPECT_EQ(device().openDescriptors, 0u);
}

TEST_F(Kelto, UsesTheSecondNodeWhenTheFirstIsAbsent) {
  // Leaves only the second name, so the connect succeeds only if the search moves on after a
  // missing node.
  machine.files().remove("/dev/qzr");
  machine.addHostInterfaceNode("/dev/qzr0");
  connect();
  KeltoUninitialize(&record);
}

TEST_F(Kelto, NoDeviceNodeIs39WithoutAnOpen) {
  machine.files().remove("/dev/qzr");
  EXPECT_EQ(KeltoConnectClient(GuidList[KELTO_FWU_CLIENT], &record), 39);
  EXPECT_EQ(device().opens, 0u);
  EXPECT_EQ(KeltoConnectClient(GuidList[KELTO_FWU_CLIENT], nullptr), 39);
}

TEST_F(Kelto, RetriesEnodevTwiceTwoMillisecondsApart) {
  // Each failed open is followed by a 2 ms wait. With one failure the second open succeeds: 2
  // opens, 2 ms. With two failures the third succeeds: 3 opens, 4 ms.
  struct Case {
    unsigned enodevOpens;
    int status;
    unsigned opens;
    uint64_t waitedMs;
  } cases[] = {
      {1, 0, 2, 2},
      {2, 0, 3, 4},
      {3, 39, 3, 6},  // the third failure also waits before giving up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.enodevOpens);
    device().faults.enodevOpens = c.enodevOpens;
    // The device counters and the clock run on from row to row, so each row measures differences
    // from its own start.
    unsigned opensBefore = device().opens;
    uint64_t start = machine.clock().now();
    EXPECT_EQ(KeltoConnectClient(GuidList[KELTO_FWU_CLIENT], &record), c.status);
    EXPECT_EQ(device().opens - opensBefore, c.opens);
    EXPECT_EQ(machine.clock().now() - start, c.waitedMs * sim::kMillisecond);
    KeltoUninitialize(&record);
  }
}

TEST_F(Kelto, AnOpenRefusedForAnotherReasonIs21AtOnce) {
  // Only ENODEV is worth a retry; any wait here would show on the clock, which must still read 0.
  device().faults.openError = EACCES;
  EXPECT_EQ(KeltoConnectClient(GuidList[KELTO_FWU_CLIENT], &record), 21);
  EXPECT_EQ(device().opens, 1u);
  EXPECT_EQ(machine.clock().now(), 0u);
}

TEST_F(Kelto, ARefusedClientLeavesTheRecordClosed) {
  // The open itself works and the refusal comes from the connect step, so the descriptor has to be
  // closed again on this path.
  EXPECT_EQ(KeltoConnectClient(GuidList[KELTO_KEYBOX_CLIENT], &record), 21);  // no such client here
  EXPECT_EQ(record.Handle, -1);
  EXPECT_EQ(record.Connected, 0);
  EXPECT_EQ(device().openDescriptors, 0u);
  // Taken after the failed connect, so the close done there is already counted and only a second
  // one would change the number.
  uint64_t closesBefore = machine.counter("sys.close");
  KeltoUninitialize(&record);
  EXPECT_EQ(machine.counter("sys.close"), closesBefore);  // nothing left to close
}

TEST_F(Kelto, AMaximumLengthNoClientCanHaveIsAFailedConnect) {
  // The limit is inclusive: kKeltoMaxMessageLength connects and one more is refused with 21. Zero
  // is accepted as well, so a connected record can report a buffer size of 0.
  struct Case {
    uint32_t maxLength;
    int status;
  } cases[] = {{0, 0}, {4108, 0}, {kKeltoMaxMessageLength, 0}, {kKeltoMaxMessageLength + 1, 21}, {0xFFFFFFFF, 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxLength);
    client->maxLength = c.maxLength;
    EXPECT_EQ(KeltoConnectClient(GuidList[KELTO_FWU_CLIENT], &record), c.status);
    EXPECT_EQ(record.Connected, c.status == 0 ? 1 : 0);
    EXPECT_EQ(GetBufferSize(&record), c.status == 0 ? c.maxLength : 0u);
    KeltoUninitialize(&record);
    EXPECT_EQ(device().openDescriptors, 0u);
  }
}

TEST_F(Kelto, ReconnectingAConnectedRecordClosesItFirst) {
  connect();
  // The second connect must release the first descriptor before it is overwritten in the record:
  // one close, and one descriptor still open.
  connect();
  EXPECT_EQ(device().closes, 1u);
  EXPECT_EQ(device().openDescriptors, 1u);
  KeltoUninitialize(&record);
}

TEST_F(Kelto, SendsAndReceivesOneMessage) {
  connect();
  const uint8_t request[4] = {0x80, 0, 0, 0};
  ASSERT_EQ(KeltoSendMessage(&record, request, sizeof request, 0), 0);
  ASSERT_EQ(client->received.size(), 1u);
  EXPECT_EQ(client->received[0], std::vector<uint8_t>(request, request + 4));
  uint8_t reply[4096];
  // In and out: the room in the buffer before the call, the bytes received after it.
  unsigned length = sizeof reply;
  ASSERT_EQ(KeltoReceiveMessage(&record, reply, &length, 0), 0);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(reply[0], 0x81);
  KeltoUninitialize(&record);
}

TEST_F(Kelto, AShortWriteIs28) {
  connect();
  // The device takes 7 of the 8 bytes; a partly sent message counts as failed, and the rest is not
  // sent in a second write.
  device().faults.shortWriteBy = 1;
  uint8_t request[8] = {};
  EXPECT_EQ(KeltoSendMessage(&record, request, sizeof request, 0), 28);
  KeltoUninitialize(&record);
}

TEST_F(Kelto, ReceiveWaitsTheTimeOutOnVirtualTime) {
  struct Case {
    // A time-out of 0 selects the default of 10 seconds, so the first and last rows wait equally
    // long.
    unsigned timeoutMs;
    uint64_t waited;
  } cases[] = {{0, 10 * sim::kSecond}, {1500, 1500 * sim::kMillisecond}, {10000, 10 * sim::kSecond}};
  // With requests dropped no reply ever comes, so each receive runs its full time-out. The clock
  // is virtual, so the test does not really wait.
  device().faults.dropRequests = true;
  connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeoutMs);
    uint64_t start = machine.clock().now();
    uint8_t request[4] = {};
    ASSERT_EQ(KeltoSendMessage(&record, request, sizeof request, 0), 0);
    uint8_t reply[64];
    unsigned length = sizeof reply;
    EXPECT_EQ(KeltoReceiveMessage(&record, reply, &length, c.timeoutMs), 31);
    EXPECT_EQ(machine.clock().now() - start, c.waited);
  }
  KeltoUninitialize(&record);
}

TEST_F(Kelto, AReplyThatComesLaterIsWaitedFor) {
  client->replyDelay = 3 * sim::kSecond;
  connect();
  uint8_t request[4] = {};
  KeltoSendMessage(&record, request, sizeof request, 0);
  uint8_t reply[64];
  unsigned length = sizeof reply;
  EXPECT_EQ(KeltoReceiveMessage(&record, reply, &length, 0), 0);
  // Exactly 3 seconds: the receive wakes when the reply arrives, not at the 10-second default, and
  // connecting and sending take no virtual time.
  EXPECT_EQ(machine.clock().now(), 3 * sim::kSecond);
  KeltoUninitialize(&record);
}

TEST_F(Kelto, ReadFailuresAre41) {
  connect();
  uint8_t reply[64];
  unsigned length = sizeof reply;
  device().faults.readError = EIO;
  EXPECT_EQ(KeltoReceiveMessage(&record, reply, &length, 0), 41);
  // A read error stores -1 in the unsigned length, so the length means nothing as a size unless
  // the status is 0.
  EXPECT_EQ(length, static_cast<unsigned>(-1));
  device().faults.readError = 0;
  device().faults.emptyRead = true;
  // The failed read overwrote the length, so the room has to be set again before the next call.
  length = sizeof reply;
  EXPECT_EQ(KeltoReceiveMessage(&record, reply, &length, 0), 41);
  // With a nonzero length an empty read is a failure too, told from a read error by the length of
  // 0.
  EXPECT_EQ(length, 0u);
  KeltoUninitialize(&record);
}

TEST_F(Kelto, ALengthOfZeroReadsUpTo2048BytesAndAcceptsAnEmptyRead) {
  client->reply.assign(2048, 0x5A);
  connect();
  uint8_t request[4] = {};
  KeltoSendMessage(&record, request, sizeof request, 0);
  // Larger than 2048, so the limit comes from the receive call and not from the size of this
  // buffer.
  std::vector<uint8_t> reply(4096);
  unsigned length = 0;
  EXPECT_EQ(KeltoReceiveMessage(&record, reply.data(), &length, 0), 0);
  EXPECT_EQ(length, 2048u);
  // The same empty read that gives 41 for a nonzero length gives 0 when the caller passes a length
  // of 0.
  device().faults.emptyRead = true;
  length = 0;
  EXPECT_EQ(KeltoReceiveMessage(&record, reply.data(), &length, 0), 0);
  EXPECT_EQ(length, 0u);
  KeltoUninitialize(&record);
}

TEST_F(Kelto, NeverClosesTheStandardDescriptors) {
  for (int fd : {0, 1, 2}) {
    KELTO_CLIENT r;
    r.Handle = fd;
    // Marked connected, so what prevents the close is the descriptor number alone. The record is
    // still reset to its closed state.
    r.Connected = 1;
    r.MaxMessageLength = 100;
    uint64_t closesBefore = machine.counter("sys.close");
    EXPECT_EQ(KeltoUninitialize(&r), 0);
    EXPECT_EQ(machine.counter("sys.close"), closesBefore) << fd;
    EXPECT_EQ(r.Handle, -1);
    EXPECT_EQ(r.Connected, 0);
    EXPECT_EQ(r.MaxMessageLength, 0u);
  }
}

class KeltoVersion : public SimTest {};

TEST_F(KeltoVersion, ReadsTheModuleVersionWithoutAShell) {
  machine.addProgram("modinfo", sim::modinfoProgram({{"qzr_qor", "5.2.0.1017"}}));
  KELTO_DRIVER_VERSION v{};
  EXPECT_EQ(GetKeltoVersion(&v), 0);
  EXPECT_EQ(v.Major, 5);
  EXPECT_EQ(v.Minor, 2);
  EXPECT_EQ(v.Hotfix, 0);
  EXPECT_EQ(v.Build, 1017);
  ASSERT_EQ(machine.runs.size(), 1u);
  // The arguments arrive as separate words in a single run; going through a shell would show up as
  // a different or additional program.
  EXPECT_EQ(machine.runs[0], (std::vector<std::string>{"modinfo", "-F", "version", "qzr_qor"}));
}

TEST_F(KeltoVersion, UnreadableVersionsAre21) {
  struct Case {
    const char* output;  // nullptr: the module is unknown (error text only)
    KELTO_DRIVER_VERSION expected;
  } cases[] = {
      {nullptr, {0, 0, 0, 0}},
      {"0.0.0.0", {0, 0, 0, 0}},
      {"1.2.3", {1, 2, 3, 0}},
      {"garbage", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output ? c.output : "(absent)");
    std::map<std::string, std::string> versions;
    if (c.output) versions["qzr_qor"] = c.output;
    machine.addProgram("modinfo", sim::modinfoProgram(versions));
    // Starts at 9 so that a field left untouched on failure would be noticed.
    KELTO_DRIVER_VERSION v{9, 9, 9, 9};
    EXPECT_EQ(GetKeltoVersion(&v), 21);
    EXPECT_EQ(v.Major, c.expected.Major);
    EXPECT_EQ(v.Minor, c.expected.Minor);
    EXPECT_EQ(v.Hotfix, c.expected.Hotfix);
    EXPECT_EQ(v.Build, c.expected.Build);
  }
}

TEST_F(KeltoVersion, AMissingProgramIs21) {
  // No program is registered in this test, so the run itself fails; the result is still cleared
  // from 9 to 0.
  KELTO_DRIVER_VERSION v{9, 9, 9, 9};
  EXPECT_EQ(GetKeltoVersion(&v), 21);
  EXPECT_EQ(v.Major, 0);
}

}  // namespace
