// The host-interface device model on its own: GUID layout, connect, message
// boundaries, replies in virtual time, and the oracle's complaints.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sys.h"
#include "sim/models/host_interface.h"
#include "tests/support/sim_test.h"

namespace {

using qortest::SimTest;

// Checks GUID parsing, then drives the host-interface model through file-style calls on a
// simulated device node. The fixture registers one Reverser client, and tests open the node,
// connect by GUID, and exchange messages through write, poll and read. Replies come due on the
// machine's virtual clock, so delays cost no real waiting. A descriptor must be connected before
// it can carry messages.
TEST(Guid, ParsesIntoTheDriverByteLayout) {
  sim::Guid g = sim::Guid::parse("12F80028-B4B7-4B2D-ACA8-46E0FF65814C");
  // The first three groups are stored low byte first, so 12F80028 becomes 28 00 F8 12 and B4B7
  // becomes B7 B4. The last eight bytes keep the order of the text.
  const uint8_t expected[16] = {0x28, 0x00, 0xF8, 0x12, 0xB7, 0xB4, 0x2D, 0x4B,
                                0xAC, 0xA8, 0x46, 0xE0, 0xFF, 0x65, 0x81, 0x4C};
  EXPECT_EQ(std::memcmp(g.bytes.data(), expected, 16), 0);
  EXPECT_EQ(g.text(), "12F80028-B4B7-4B2D-ACA8-46E0FF65814C");
  EXPECT_THROW(sim::Guid::parse("12F80028-B4B7"), std::invalid_argument);
  EXPECT_THROW(sim::Guid::parse("12F80028-B4B7-4B2D-ACA8-46E0FF65814X"), std::invalid_argument);
}

// Answers each request with its bytes reversed, the second one late.
class Reverser : public sim::FirmwareClient {
 public:
  uint32_t maxMessageLength() const override { return 64; }
  uint8_t protocolVersion() const override { return 3; }
  void onMessage(sim::ClientSession& session, std::span<const uint8_t> request) override {
    std::vector<uint8_t> reply(request.rbegin(), request.rend());
    // The count belongs to the client, not the session, so it runs on across connects within a
    // test. Only the second request is delayed; a third would be answered at once.
    if (++count == 2) session.replyAfter(2 * sim::kSecond, reply);
    else session.reply(reply);
  }
  int count = 0;
};

class HostInterfaceModel : public SimTest {
 protected:
  void SetUp() override {
    machine.addHostInterfaceNode("/dev/qzr");
    machine.hostInterface().recordRequests = true;
    machine.hostInterface().addClient(kGuid, client);
  }
  // Opens and connects a new descriptor, which the caller must close. The record works both ways:
  // it carries the GUID in, and the call overwrites it with the maximum message length in bytes 0
  // to 3 and the protocol version in byte 4.
  int connect() {
    int fd = sys::open("/dev/qzr", O_RDWR);
    uint8_t record[16];
    std::memcpy(record, sim::Guid::parse(kGuid).bytes.data(), 16);
    EXPECT_EQ(sys::ioctl(fd, sim::kConnectClientIoctl, record), 0);
    uint32_t max;
    std::memcpy(&max, record, 4);
    EXPECT_EQ(max, 64u);
    EXPECT_EQ(record[4], 3);
    return fd;
  }
  static constexpr const char* kGuid = "309DCDE8-CCB1-4062-8F78-600115A34327";
  std::shared_ptr<Reverser> client = std::make_shared<Reverser>();
};

TEST_F(HostInterfaceModel, KeepsMessageBoundariesAndDelaysReplies) {
  int fd = connect();
  ASSERT_EQ(sys::write(fd, "abc", 3), 3);
  ASSERT_EQ(sys::write(fd, "de", 2), 2);  // its reply comes 2 s later
  char buffer[64];
  EXPECT_EQ(sys::read(fd, buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "cba");
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(sys::poll(&p, 1, 1000), 0);  // not yet at 1 s
  // The timeout would allow waiting until 6 s, but poll returns when the reply arrives, which the
  // clock check below pins at 2 s.
  EXPECT_EQ(sys::poll(&p, 1, 5000), 1);  // at 2 s
  EXPECT_EQ(machine.clock().now(), 2 * sim::kSecond);
  EXPECT_EQ(sys::read(fd, buffer, sizeof buffer), 2);
  EXPECT_EQ(std::string(buffer, 2), "ed");
  sys::close(fd);
  ASSERT_EQ(machine.hostInterface().requests.size(), 2u);
  EXPECT_EQ(machine.hostInterface().requests[0].bytes, (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(machine.counter("kelto.requests"), 2u);
}

TEST_F(HostInterfaceModel, RefusesUnknownClientsAndASecondConnect) {
  int fd = sys::open("/dev/qzr", O_RDWR);
  uint8_t record[16] = {1, 2, 3};
  EXPECT_EQ(sys::ioctl(fd, sim::kConnectClientIoctl, record), -1);
  sys::close(fd);
  fd = connect();
  // Needs a fresh copy of the GUID, since connect() had its own record overwritten by the answer.
  uint8_t again[16];
  std::memcpy(again, sim::Guid::parse(kGuid).bytes.data(), 16);
  EXPECT_EQ(sys::ioctl(fd, sim::kConnectClientIoctl, again), -1);
  EXPECT_EQ(errno, EBUSY);
  sys::close(fd);
}

TEST_F(HostInterfaceModel, ReportsProtocolMisuse) {
  expectNoViolations = false;
  int fd = sys::open("/dev/qzr", O_RDWR);
  EXPECT_EQ(sys::write(fd, "x", 1), -1);  // not connected
  sys::close(fd);
  fd = connect();
  std::vector<uint8_t> big(65, 0);
  EXPECT_EQ(sys::write(fd, big.data(), big.size()), -1);  // over the maximum length
  ASSERT_EQ(sys::write(fd, "abcd", 4), 4);
  char small[2];
  // The two bytes that did not fit are lost, not kept for later, which is why the next read finds
  // nothing.
  EXPECT_EQ(sys::read(fd, small, sizeof small), 2);  // reply cut: the product's buffer was too small
  char buffer[8];
  EXPECT_EQ(sys::read(fd, buffer, sizeof buffer), -1);  // would block forever
  sys::close(fd);
  EXPECT_EQ(machine.violations().size(), 4u);
}

TEST_F(HostInterfaceModel, RepliesToAClosedDescriptorAreDropped) {
  int fd = connect();
  // Uses up the prompt first reply, so that the next request is the delayed one still pending at
  // close.
  sys::write(fd, "a", 1);
  sys::write(fd, "b", 1);  // late reply
  sys::close(fd);
  machine.clock().advanceBy(10 * sim::kSecond);  // the late reply finds no session
  EXPECT_EQ(machine.hostInterface().openDescriptors, 0u);
}

}  // namespace
