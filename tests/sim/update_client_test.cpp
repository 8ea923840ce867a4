// The update-client model seen from raw messages: reply layouts, an update's
// payload and progress, and what it refuses.
#include "sim/models/update_client.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sys.h"
#include "tests/support/sim_test.h"
#include "tools/common/platform_ids.h"

namespace {

// Each test opens the node, connects by GUID, then writes requests and reads replies as plain
// bytes. The fixture shares client with the machine, so a test can change client->state between
// messages and look at client->updates afterwards.
class UpdateClientModel : public qortest::SimTest {
 protected:
  // The node and the client are registered before the open and the connect ioctl, which name them
  // by path and by GUID. The state set here is what the tests expect back, so changing a value
  // means changing their numbers too.
  void SetUp() override {
    function = &sim::addHostInterfaceFunction(machine, kPlatformPciVendorId, kHostInterfaceDeviceIds[0], {0x90000255, 0, 0, 0, 0, 0});
    sim::UpdateClientState s;
    s.running = {11, 12, 93, 2339};
    s.localUpdateInterfaces = 2;
    s.password = "secret";
    s.restorePoint.assign(2500, 0xA5);
    s.partitions = {{0x444F4357, {1, 2, 3, 4}, 1, 0x10000, 2, 0x20000}};
    client = std::make_shared<sim::UpdateClient>(s, function);
    machine.addHostInterfaceNode("/dev/qzr");
    machine.hostInterface().addClient(sim::kUpdateClientGuid, client);
    fd = sys::open("/dev/qzr", O_RDWR);
    uint8_t record[16];
    std::memcpy(record, sim::Guid::parse(sim::kUpdateClientGuid).bytes.data(), 16);
    ASSERT_EQ(sys::ioctl(fd, sim::kConnectClientIoctl, record), 0);
  }
  void TearDown() override {
    sys::close(fd);
    SimTest::TearDown();
  }
  // An empty result means that no reply came within the poll's timeout of 100 or that the read
  // failed; the tests take it as a refusal. Each call does a single read, so a message left queued
  // would pass for the answer to the next request.
  std::vector<uint8_t> exchange(const std::vector<uint8_t>& request) {
    EXPECT_EQ(sys::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    pollfd p{fd, POLLIN, 0};
    if (sys::poll(&p, 1, 100) != 1) return {};
    std::vector<uint8_t> reply(4096);
    ssize_t n = sys::read(fd, reply.data(), reply.size());
    reply.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return reply;
  }
  // The password length sits at byte 13 and the text starts at byte 14, after three 4-byte words
  // and a zero byte. "secret" thus fills bytes 14 to 19. Zeros pad the message to 90 bytes, which
  // leaves room for 76 password bytes.
  std::vector<uint8_t> startMessage(uint32_t length, const std::string& password) {
    std::vector<uint8_t> m = sim::leWords({2, length, 0});
    m.push_back(0);
    m.push_back(static_cast<uint8_t>(password.size()));
    m.insert(m.end(), password.begin(), password.end());
    m.resize(90, 0);
    return m;
  }
  // The frame costs 12 bytes: two words, three zero bytes up to offset 11, and one closing pad
  // byte. With maxMessageLength at 100, a full chunk therefore holds 100 - 12 = 88 payload bytes.
  std::vector<uint8_t> dataMessage(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> m = sim::leWords({4, static_cast<uint32_t>(bytes.size())});
    m.resize(11, 0);
    m.insert(m.end(), bytes.begin(), bytes.end());
    m.push_back(0);
    return m;
  }

  sim::PciFunction* function = nullptr;
  std::shared_ptr<sim::UpdateClient> client;
  int fd = -1;
};

TEST_F(UpdateClientModel, AnswersGetInfoAndPartitionAttributesInTheirLayouts) {
  auto info = exchange(sim::leWords({0}));
  ASSERT_EQ(info.size(), 56u);
  EXPECT_EQ(sim::getLe(info, 0, 4), 1u);
  EXPECT_EQ(sim::getLe(info, 28, 2), 11u);
  // The running version takes 16-bit fields from offset 28, so its fourth number lies at 28 + 3 *
  // 2 = 34.
  EXPECT_EQ(sim::getLe(info, 34, 2), 2339u);
  EXPECT_EQ(sim::getLe(info, 44, 2), 2u);
  auto attributes = exchange(sim::leWords({26, 1}));
  ASSERT_EQ(attributes.size(), 232u);
  EXPECT_EQ(sim::getLe(attributes, 20, 4), 1u);
  // The partition record starts at offset 24, and offsets within it are added to that base.
  EXPECT_EQ(sim::getLe(attributes, 24, 4), 0x444F4357u);
  EXPECT_EQ(sim::getLe(attributes, 24 + 24, 4), 2u);  // second-pair instance id
  EXPECT_EQ(client->attributeSelectors, std::vector<uint32_t>{1});
}

TEST_F(UpdateClientModel, ReassemblesTheUpdateAndReportsProgressThroughRegisterTwo) {
  std::vector<uint8_t> payload(100);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i);
  client->state.maxMessageLength = 100;  // chunks of 88 bytes
  client->state.expectedPayload = payload;
  client->state.endResetType = 1;
  auto started = exchange(startMessage(100, "secret"));
  ASSERT_EQ(started.size(), 24u);
  EXPECT_EQ(sim::getLe(started, 4, 4), 0u);
  EXPECT_EQ(exchange(dataMessage({payload.begin(), payload.begin() + 88})), sim::leWords({5, 0}));
  EXPECT_EQ(exchange(dataMessage({payload.begin() + 88, payload.end()})), sim::leWords({5, 0}));
  // END is written without exchange() because its answer comes only when the simulated update is
  // over, and the progress is looked at first.
  sys::write(fd, sim::leWords({6}).data(), 4);
  EXPECT_EQ(fwStatus(*function, 2) >> 28, 7u);
  machine.clock().advanceBy(2500 * sim::kMillisecond);
  // Bits 16 to 22 hold the progress, hence the shift and the seven-bit mask. They read 50 at 2500
  // ms after END.
  EXPECT_EQ((fwStatus(*function, 2) >> 16) & 0x7F, 50u);
  // The end-status message arrives with 100 %.
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(sys::poll(&p, 1, 10000), 1);
  EXPECT_EQ((fwStatus(*function, 2) >> 16) & 0x7F, 100u);
  uint8_t end[64];
  ASSERT_EQ(sys::read(fd, end, sizeof end), 28);
  // The word at offset 8 carries the endResetType set above.
  EXPECT_EQ(sim::getLe({end, 28}, 8, 4), 1u);
  machine.clock().advanceBy(2 * sim::kSecond);
  // Two seconds after the end the field no longer holds a percentage: 127 is all seven bits set.
  EXPECT_EQ((fwStatus(*function, 2) >> 16) & 0x7F, 127u);
  ASSERT_EQ(client->updates.size(), 1u);
  EXPECT_EQ(client->updates[0].password, "secret");
}

// The payload is checked by its length and running hash, so a changed byte,
// chunks in another order or a short payload fail the update; the payload
// itself is kept only when a test asks for it.
TEST_F(UpdateClientModel, ChecksThePayloadWithoutKeepingIt) {
  // Exactly two chunks of 88, so that they can be swapped whole. Since 13 is odd and 176 is below
  // 256, i * 13 gives 176 different byte values, and a swap is sure to change the content.
  std::vector<uint8_t> payload(176);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 13);
  auto changed = payload;
  changed[150] ^= 1;
  auto swapped = payload;
  std::swap_ranges(swapped.begin(), swapped.begin() + 88, swapped.begin() + 88);
  struct Case {
    const char* name;
    std::vector<uint8_t> sent;
    bool keep;
    bool accepted;
  } cases[] = {
      {"the same bytes", payload, false, true},
      {"the same bytes, kept", payload, true, true},
      {"one bit changed", changed, false, false},
      {"the chunks swapped", swapped, false, false},
      {"one chunk short", {payload.begin(), payload.begin() + 88}, false, false},
  };
  expectNoViolations = false;
  client->state.maxMessageLength = 100;  // chunks of 88 bytes
  client->state.expectedPayload = payload;
  for (const Case& c : cases) {
    client->state.keepPayload = c.keep;
    // The cases share one client, and a refused one leaves 514 here, which would spoil the check
    // of the next.
    client->state.endStatus = 0;
    // Violations pile up over the cases, so each case is judged by whether the count grew.
    size_t violations = machine.violations().size();
    exchange(startMessage(static_cast<uint32_t>(payload.size()), "secret"));
    for (size_t at = 0; at < c.sent.size(); at += 88)
      exchange(dataMessage({c.sent.begin() + at, c.sent.begin() + std::min(at + 88, c.sent.size())}));
    sys::write(fd, sim::leWords({6}).data(), 4);
    machine.clock().advanceBy(10 * sim::kSecond);
    uint8_t drained[64];
    // Takes the end-status message off the queue; otherwise the next case's START exchange would
    // read it as its own reply.
    for (pollfd p{fd, POLLIN, 0}; sys::poll(&p, 1, 0) == 1;) sys::read(fd, drained, sizeof drained);
    EXPECT_EQ(machine.violations().size() == violations, c.accepted) << c.name;
    EXPECT_EQ(client->state.endStatus, c.accepted ? 0u : 514u) << c.name;
    // The count covers what was sent even when the update fails or the bytes are dropped: 176, or
    // 88 for the short case.
    EXPECT_EQ(client->updates.back().received, c.sent.size()) << c.name;
    EXPECT_EQ(client->updates.back().payload, c.keep ? c.sent : std::vector<uint8_t>{}) << c.name;
  }
}

TEST_F(UpdateClientModel, RefusesAWrongPassword) {
  auto started = exchange(startMessage(10, "guess"));
  // The second word of the START reply is the status, 0 when the update is accepted. A refused
  // START also leaves no entry in updates.
  EXPECT_EQ(sim::getLe(started, 4, 4), 560u);
  EXPECT_TRUE(client->updates.empty());
}

TEST_F(UpdateClientModel, HandsOutTheRestorePointInChunks) {
  auto head = exchange(sim::leWords({24}));
  EXPECT_EQ(head, sim::leWords({25, 0, 2500}));
  std::vector<uint8_t> image;
  for (int i = 0; i < 3; ++i) {
    auto chunk = exchange(sim::leWords({36}));
    ASSERT_GE(chunk.size(), 16u);
    // Each chunk has a 16-byte header whose word at offset 8 says where its data belongs, which
    // must be just where the previous chunk ended.
    EXPECT_EQ(sim::getLe(chunk, 8, 4), image.size());
    image.insert(image.end(), chunk.begin() + 16, chunk.end());
  }
  EXPECT_EQ(image, client->state.restorePoint);
}

TEST_F(UpdateClientModel, ComplainsAboutMalformedUpdates) {
  expectNoViolations = false;
  exchange(dataMessage({1, 2, 3}));          // no START
  exchange(sim::leWords({0, 0}));                      // GET_INFO of the wrong length
  // Announces two bytes, so that the three sent next are too many. This START is valid and adds no
  // violation; the five counted below come from the other messages.
  exchange(startMessage(2, "secret"));
  exchange(dataMessage({1, 2, 3}));          // more than announced
  auto bad = dataMessage({1});
  // The length word still says 1, but the message is now 11 bytes instead of 12.
  bad.pop_back();                            // the pad byte missing
  exchange(bad);
  exchange(sim::leWords({99}));
  EXPECT_EQ(machine.violations().size(), 5u);
}

TEST_F(UpdateClientModel, ComplainsAboutFixedFieldsThatAreNotZeroAndShortChunks) {
  expectNoViolations = false;
  client->state.maxMessageLength = 100;  // chunks of 88 bytes
  exchange(startMessage(100, "secret"));
  auto flagged = dataMessage(std::vector<uint8_t>(88, 1));
  // Byte 9 lies in the zero gap between the two words and the payload at byte 11.
  flagged[9] = 1;
  EXPECT_TRUE(exchange(flagged).empty());
  EXPECT_TRUE(exchange(dataMessage(std::vector<uint8_t>(87, 1))).empty());  // short, and not the last
  EXPECT_EQ(machine.violations().size(), 2u);
  // A full chunk and the short last one are taken.
  EXPECT_EQ(exchange(dataMessage(std::vector<uint8_t>(88, 1))), sim::leWords({5, 0}));
  // The two refused chunks did not count towards the total: 88 + 12 makes exactly the 100
  // announced.
  EXPECT_EQ(exchange(dataMessage(std::vector<uint8_t>(12, 1))), sim::leWords({5, 0}));
  auto info = sim::leWords({28, 0, 0, 0, 0, 0});
  EXPECT_EQ(exchange(info).size(), 28u);
  // Byte 23 is the last of the 24-byte request, so the check for zeros has to reach its very end.
  info[23] = 1;
  EXPECT_TRUE(exchange(info).empty());
  EXPECT_EQ(machine.violations().size(), 3u);
}

TEST_F(UpdateClientModel, NotesWhatStartCarriedButNeverThePassword) {
  exchange(startMessage(3, "secret"));
  exchange(dataMessage({1, 2, 3}));
  sys::write(fd, sim::leWords({6}).data(), 4);
  // One note each for START and END; the data message between them adds none.
  ASSERT_EQ(machine.notes().size(), 2u);
  EXPECT_NE(machine.notes()[0].find("START first=3 second=0 partial=0 password-length=6"), std::string::npos);
  EXPECT_EQ(machine.notes()[0].find("secret"), std::string::npos);
  EXPECT_EQ(machine.notes()[1], "update client: END after 3 payload bytes");
}

TEST_F(UpdateClientModel, HandsOutRestorePointDataOnlyAfterItsStart) {
  expectNoViolations = false;
  EXPECT_TRUE(exchange(sim::leWords({36})).empty());
  EXPECT_EQ(machine.violations().size(), 1u);
}

}  // namespace
