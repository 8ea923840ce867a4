// The update-client protocol against the simulated firmware: what each
// operation sends, what it makes of the replies, and the connection it
// leaves behind.
#include "tools/qorflash/fwupdatelib.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "sim/models/firmware_kernel_client.h"
#include "sim/models/update_client.h"
#include "tests/support/io.h"
#include "tests/support/sim_test.h"
#include "tools/common/platform_ids.h"
#include "sim/images/image_builder.h"
#include "tools/qorflash/fwu_errors.h"
#include "tools/qorflash/fwu_image.h"
#include "tools/qorflash/platform_check.h"

namespace {

// Partition tags. In the partition tests below, rows tagged kLocl stand ahead of or beside the
// kWcod row, so a lookup has to match the tag and not the position.
constexpr uint32_t kWcod = FwuTag("WCOD");
constexpr uint32_t kLocl = FwuTag("LOCL");

// Answers each message id with a reply of its own; what it was sent is kept.
class ReplyById : public sim::FirmwareClient {
 public:
  // With 4096 bytes a message, a DATA request carries at most 4084 bytes of payload, the figure
  // the scripted tests count by.
  uint32_t maxMessageLength() const override { return 4096; }
  // The request is noted before the lookup, so a message that gets no answer still counts in
  // received.
  void onMessage(sim::ClientSession& session, std::span<const uint8_t> request) override {
    uint32_t id = static_cast<uint32_t>(sim::getLe(request, 0, 4));
    received.push_back(id);
    auto it = replies.find(id);
    // An id missing from the map stays unanswered, while an id mapped to an empty vector is
    // answered with an empty message. Tests use erase() for the first and {} for the second.
    if (it != replies.end()) session.reply(it->second);
  }
  std::map<uint32_t, std::vector<uint8_t>> replies;
  std::vector<uint32_t> received;
};

// Builds a message from little-endian words and pads it with zeros up to length. It never cuts:
// Words({5, 0}, 12) is 12 bytes, Words({5, 0}) stays 8.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> values, size_t length = 0) {
  std::vector<uint8_t> out = sim::leWords(values);
  if (length > out.size()) out.resize(length, 0);
  return out;
}

// Fixture with one simulated host interface. Tests fill in state before install(), and change a
// client that is already installed through client->state.
class Protocol : public qortest::SimTest {
 protected:
  // The reported values differ from one another where it matters (last status 7, reset type 2,
  // interfaces 1, format version 4), so a field read from the wrong place shows up. The first
  // status word, 0x90000255, is what register 1 reads as.
  void SetUp() override {
    function = &sim::addHostInterfaceFunction(machine, kPlatformPciVendorId, kHostInterfaceDeviceIds[0],
                                              {0x90000255, 0, 0, 0, 0, 0});
    machine.addHostInterfaceNode("/dev/qzr");
    // sent() and the checks on an empty request list work from this record.
    machine.hostInterface().recordRequests = true;
    state.keepPayload = true;
    state.running = {16, 1, 25, 1865};
    state.lastUpdateStatus = 7;
    state.lastResetType = 2;
    state.localUpdateInterfaces = 1;
    state.dataFormatVersion = 4;
  }
  sim::UpdateClient& install() {
    client = std::make_shared<sim::UpdateClient>(state, function);
    machine.hostInterface().addClient(sim::kUpdateClientGuid, client);
    return *client;
  }
  // Puts in a client whose replies the test writes itself. Only GET_INFO is answered from the
  // start: id 1, status 0 and zeros up to the full reply length, enough for the library to connect
  // and go on to the operation under test.
  std::shared_ptr<ReplyById> installScripted() {
    auto scripted = std::make_shared<ReplyById>();
    scripted->replies[0] = Words({1, 0}, sizeof(FWU_GET_INFO_REPLY));
    machine.hostInterface().addClient(sim::kUpdateClientGuid, scripted);
    return scripted;
  }
  // The requests the update client got with this message id.
  std::vector<std::vector<uint8_t>> sent(uint32_t id) const {
    std::vector<std::vector<uint8_t>> out;
    // Requests to the firmware kernel client are recorded in the same list, so the GUID has to
    // match as well as the id.
    for (const auto& r : machine.hostInterface().requests)
      if (r.guid == sim::Guid::parse(sim::kUpdateClientGuid) && sim::getLe(r.bytes, 0, 4) == id) out.push_back(r.bytes);
    return out;
  }
  // Sends the payload as one piece: its whole size is the first length and the second length is 0.
  // The outcome is Update's return code.
  uint32_t update(const std::vector<uint8_t>& payload, const char* password = nullptr) {
    const uint8_t oem[16] = {1, 2, 3};
    return Update(payload.data(), static_cast<uint32_t>(payload.size()), 0, password, 0, 0, 0, oem, 0, nullptr);
  }

  sim::PciFunction* function = nullptr;
  sim::UpdateClientState state;
  std::shared_ptr<sim::UpdateClient> client;
};

// The first getter connects, sends GET_INFO and fills the cache, the second is served from that
// cache, and GetLastUpdateResetType closes the connection. The order of the calls is therefore
// part of the test.
TEST_F(Protocol, GetInfoFillsTheCacheAndLeavesTheConnectionOpen) {
  install();
  uint32_t last = 0;
  EXPECT_EQ(GetLastStatus(&last), 0u);
  EXPECT_EQ(last, 7u);
  EXPECT_EQ(fwuclt.Connected, 1);
  EXPECT_EQ(g_ver.Major, 16);
  EXPECT_EQ(g_ver.Build, 1865);
  EXPECT_EQ(g_DataFormatVersion, 4u);
  uint16_t interfaces = 0;
  EXPECT_EQ(GetInterfaces(&interfaces), 0u);  // from the cache
  EXPECT_EQ(interfaces, 1);
  // Two getters have run by now, but just one request went out.
  EXPECT_EQ(sent(FWU_GET_INFO).size(), 1u);
  uint32_t reset = 9;
  EXPECT_EQ(GetLastUpdateResetType(&reset), 0u);
  EXPECT_EQ(reset, 2u);
  EXPECT_EQ(fwuclt.Connected, 0);
}

// 456 bytes is the least the library accepts, so 455 is the nearest refusal. The same cause comes
// out differently by caller: GetLastStatus names the short buffer, Update reports a failed
// connect, and VerifyOemId answers 0.
TEST_F(Protocol, AClientWithMessagesShorterThan456IsRefusedBeforeAnythingIsSent) {
  state.maxMessageLength = 455;
  install();
  uint32_t last = 0;
  EXPECT_EQ(GetLastStatus(&last), FWU_BUFFER_TOO_SMALL);
  EXPECT_EQ(update({1, 2, 3}), FWU_CONNECT_FAILED);
  EXPECT_EQ(VerifyOemId(std::array<uint8_t, 16>{}.data()), 0);
  EXPECT_TRUE(machine.hostInterface().requests.empty());
  EXPECT_EQ(fwuclt.Connected, 0);
}

// A reply must have id 1, status 0 and 56 bytes. A bad status and a missing reply give the
// "parameters failed" code, a wrong id or length gives "unexpected reply". The null output pointer
// does not hide these codes.
TEST_F(Protocol, GetInfoRefusalsCloseTheConnection) {
  auto scripted = installScripted();
  scripted->replies[0] = Words({1, 5}, 56);
  EXPECT_EQ(GetLastStatus(nullptr), FWU_GET_PARAMETERS_FAILED);
  EXPECT_EQ(fwuclt.Connected, 0);
  scripted->replies[0] = Words({3, 0}, 56);
  EXPECT_EQ(GetLastStatus(nullptr), FWU_UNEXPECTED_REPLY);
  scripted->replies[0] = Words({1, 0}, 52);  // dropped for its length
  EXPECT_EQ(GetLastStatus(nullptr), FWU_UNEXPECTED_REPLY);
  scripted->replies.clear();  // no reply at all
  EXPECT_EQ(GetLastStatus(nullptr), FWU_GET_PARAMETERS_FAILED);
  EXPECT_EQ(fwuclt.Connected, 0);
}

TEST_F(Protocol, StartStatusesAreMappedAndNothingFollowsThem) {
  const std::pair<uint32_t, uint32_t> cases[] = {{534, FWU_OEM_ID_INCORRECT}, {572, 8758}, {560, 8766}, {999, 8834}};
  for (auto [status, code] : cases) {
    state.startStatus = status;
    // A fresh client is put in for each round, so that it starts with the status just set.
    install();
    EXPECT_EQ(update({1, 2, 3}), code) << status;
    EXPECT_EQ(g_fwuError, code);
    EXPECT_EQ(fwuclt.Connected, 0);
  }
  // The record is not cleared between rounds, so this one check covers all four statuses.
  EXPECT_TRUE(sent(FWU_DATA).empty());
}

// Pins the byte layout of the 90-byte START request. The payload of 10 bytes is announced as two
// lengths, 6 at offset 4 and 4 at offset 8.
TEST_F(Protocol, StartCarriesItsFieldsInPlace) {
  state.localUpdateInterfaces = 2;
  state.password = "secret";
  install();
  g_ignore = 1;
  const uint8_t oem[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
  std::vector<uint8_t> payload(10, 7);
  ASSERT_EQ(Update(payload.data(), 6, 4, "secret", 1, kWcod, 0x55, oem, 1, nullptr), 0u);
  ASSERT_EQ(sent(FWU_START).size(), 1u);
  const std::vector<uint8_t> start = sent(FWU_START)[0];
  ASSERT_EQ(start.size(), 90u);
  EXPECT_EQ(sim::getLe(start, 4, 4), 6u);
  EXPECT_EQ(sim::getLe(start, 8, 4), 4u);
  EXPECT_EQ(start[12], 1);
  // The password is a length byte at 13 followed by a 32-byte field at 14 to 45: "secret" takes 14
  // to 19 and the rest must be zero.
  EXPECT_EQ(start[13], 6);
  EXPECT_EQ(std::string(start.begin() + 14, start.begin() + 20), "secret");
  EXPECT_TRUE(std::all_of(start.begin() + 20, start.begin() + 46, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(sim::getLe(start, 46, 4), kWcod);
  EXPECT_EQ(sim::getLe(start, 50, 4), 0x55u);
  EXPECT_EQ(sim::getLe(start, 54, 4), 1u);
  EXPECT_TRUE(std::equal(start.begin() + 58, start.begin() + 74, oem));
  EXPECT_EQ(sim::getLe(start, 74, 4), 1u);
  // The last 12 bytes, 78 to 89, must go out as zeros and not as leftover memory.
  EXPECT_TRUE(std::all_of(start.begin() + 78, start.end(), [](uint8_t b) { return b == 0; }));
  // Both lengths, 6 + 4, arrive as one run of 10 bytes.
  EXPECT_EQ(client->updates[0].payload, payload);
  EXPECT_EQ(fwuclt.Connected, 1);  // kept for the polling
}

// The upper edge of a single message: 4084 bytes of payload and 12 more make exactly the 4096 the
// client takes. One byte more is the next test.
TEST_F(Protocol, APayloadOfOneChunkIsOneDataMessage) {
  state.maxMessageLength = 4096;
  install();
  std::vector<uint8_t> payload(4096 - 12);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
  // Set on the installed client, since state was already handed over by install().
  client->state.expectedPayload = payload;
  ASSERT_EQ(update(payload), 0u);
  ASSERT_EQ(sent(FWU_DATA).size(), 1u);
  EXPECT_EQ(sent(FWU_DATA)[0].size(), 4096u);
  EXPECT_EQ(sent(FWU_END).size(), 1u);
}

// 4085 bytes split into 4084 and 1. The second message is 12 + 1 = 13 bytes long.
TEST_F(Protocol, OneByteMoreNeedsASecondDataMessageOf13Bytes) {
  install();
  std::vector<uint8_t> payload(4096 - 12 + 1, 0x3C);
  float lastSent = 0, lastTotal = 0;
  // The progress callback takes no context, so the lambda may not capture anything. It reaches
  // this test's locals through static pointers, which are set again on each run before Update is
  // called.
  static float* sentOut;
  static float* totalOut;
  sentOut = &lastSent;
  totalOut = &lastTotal;
  const uint8_t oem[16] = {};
  ASSERT_EQ(Update(payload.data(), static_cast<uint32_t>(payload.size()), 0, nullptr, 0, 0, 0, oem, 0,
                   [](float s, float t) {
                     *sentOut = s;
                     *totalOut = t;
                   }),
            0u);
  auto data = sent(FWU_DATA);
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[1].size(), 13u);
  EXPECT_EQ(sim::getLe(data[1], 4, 4), 1u);
  // The chunk's length stands at offset 4 and its data begins at offset 11, not 12, although the
  // message is 12 bytes longer than the data.
  EXPECT_EQ(data[1][11], 0x3C);
  // The final progress call must report everything as sent.
  EXPECT_EQ(lastSent, lastTotal);
  EXPECT_EQ(client->updates[0].payload, payload);
}

// 5000 bytes need two DATA messages (4084 + 916). A reply with id 9 in place of 5 to the first
// must keep the second from being sent, hence the count of 1.
TEST_F(Protocol, AnUnexpectedDataReplyEndsTheUpdate) {
  auto scripted = installScripted();
  scripted->replies[FWU_START] = Words({3, 0}, 24);
  scripted->replies[FWU_DATA] = Words({9, 0});
  std::vector<uint8_t> payload(5000, 1);
  EXPECT_EQ(update(payload), FWU_UNEXPECTED_REPLY);
  EXPECT_EQ(std::count(scripted->received.begin(), scripted->received.end(), FWU_DATA), 1);
  EXPECT_EQ(fwuclt.Connected, 0);
  scripted->replies.erase(FWU_DATA);  // no reply: an exchange failure
  EXPECT_EQ(update(payload), FWU_NO_RESPONSE);
}

// A DATA reply of the wrong length is not taken for the reply before it.
TEST_F(Protocol, AShortDataReplyAfterAGoodOneEndsTheUpdate) {
  // Answers the first DATA from the script and the second with 12 bytes instead of 8. Both replies
  // begin with the same id and status, so the length alone tells them apart, and code that looked
  // at an old buffer would carry on.
  struct SecondDataShort : ReplyById {
    void onMessage(sim::ClientSession& session, std::span<const uint8_t> request) override {
      // The id is tested first, so data counts DATA requests and nothing else.
      if (sim::getLe(request, 0, 4) == FWU_DATA && ++data == 2) {
        // This path skips the base class, which would otherwise have noted the request.
        received.push_back(FWU_DATA);
        session.reply(Words({5, 0}, 12));
        return;
      }
      ReplyById::onMessage(session, request);
    }
    int data = 0;
  };
  auto scripted = std::make_shared<SecondDataShort>();
  scripted->replies[0] = Words({1, 0}, sizeof(FWU_GET_INFO_REPLY));
  scripted->replies[FWU_START] = Words({3, 0}, 24);
  scripted->replies[FWU_DATA] = Words({5, 0});
  machine.hostInterface().addClient(sim::kUpdateClientGuid, scripted);
  // Enough for three DATA messages. A count of 2 shows that the update stopped at the short reply.
  std::vector<uint8_t> payload(3 * 4084, 1);
  EXPECT_EQ(update(payload), FWU_UNEXPECTED_REPLY);
  EXPECT_EQ(std::count(scripted->received.begin(), scripted->received.end(), FWU_DATA), 2);
}

// However the payload is cut into segments, the same DATA messages go out.
TEST_F(Protocol, SegmentsAreGatheredIntoTheSameDataMessages) {
  install();
  std::vector<uint8_t> payload(3 * 4084 + 100);
  // The i / 251 term keeps the pattern from repeating every 256 bytes, so a chunk taken from the
  // wrong place differs.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 11 + i / 251);
  ASSERT_EQ(update(payload), 0u);
  const std::vector<std::vector<uint8_t>> expected = sent(FWU_DATA);
  ASSERT_EQ(expected.size(), 4u);
  const size_t n = payload.size();
  // The cuts cover one segment for the whole, a boundary after the first byte, segments that end
  // where messages end, empty segments at the start, middle and end, and several segments in one
  // message: with 1000 four times, the first message still needs 84 bytes of the fifth segment.
  const std::vector<std::vector<size_t>> cuts = {
      {n}, {1, n - 1}, {4084, 4084, 4084, 100}, {0, 5000, 0, n - 5000, 0}, {1000, 1000, 1000, 1000, n - 4000},
  };
  for (const std::vector<size_t>& cut : cuts) {
    // Drops the requests of the round before, so that sent() returns this cut's messages alone.
    machine.hostInterface().requests.clear();
    std::vector<FWU_PAYLOAD_SEGMENT> segments;
    size_t at = 0;
    for (size_t length : cut) {
      segments.push_back({payload.data() + at, static_cast<uint32_t>(length)});
      at += length;
    }
    const uint8_t oem[16] = {1, 2, 3};
    ASSERT_EQ(UpdateSegments(segments.data(), static_cast<uint32_t>(segments.size()), static_cast<uint32_t>(n), 0,
                             nullptr, 0, 0, 0, oem, 0, nullptr),
              0u)
        << cut.size();
    EXPECT_EQ(sent(FWU_DATA), expected) << cut.size();
    EXPECT_EQ(client->updates.back().payload, payload) << cut.size();
  }
  // Segments that do not add up to the lengths send nothing.
  machine.hostInterface().requests.clear();
  // The segment holds 10 bytes but the length given is 11. The mismatch is found before the
  // library connects, so not even GET_INFO is recorded.
  const FWU_PAYLOAD_SEGMENT shortOne = {payload.data(), 10};
  const uint8_t oem[16] = {};
  EXPECT_EQ(UpdateSegments(&shortOne, 1, 11, 0, nullptr, 0, 0, 0, oem, 0, nullptr), FWU_INTERNAL_ERROR);
  EXPECT_TRUE(machine.hostInterface().requests.empty());
}

// The platform class flag is byte 41 of its extension: an extension too
// short to hold it is no platform class.
TEST_F(Protocol, ThePlatformClassExtensionMustHoldItsFlag) {
  // The built image is patched in one place, the length of its platform class extension. Length 41
  // covers bytes 0 to 40 and misses the flag, 42 is the least that holds it.
  install();
  sim::PartitionDecl p;
  p.tag = "FTPR";
  p.manifest.version = {16, 1, 30, 2000};
  const std::vector<uint8_t> built = sim::buildPartition(p);
  // Comes to 40 + 128 + 64 + 4 = 236.
  constexpr size_t kClassLengthAt = 40 + 32 * 4 + 64 + 4;  // manifest, its header, the partition information
  // Checks that the offset still points at the right extension: the word before its length must be
  // 12. If the image builder's layout moves, the test stops here instead of patching some other
  // bytes.
  ASSERT_EQ(sim::getLe(built, kClassLengthAt - 4, 4), 12u);
  for (uint32_t length : {41u, 42u}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> image = built;
    std::memcpy(image.data() + kClassLengthAt, &length, 4);
    uint32_t type = 99;
    FWU_VERSION version{};
    EXPECT_EQ(CheckPolicyBuffer(image.data(), static_cast<uint32_t>(image.size()), 0, &type, &version),
              length == 42 ? 0u : static_cast<uint32_t>(FWU_SKU_MISMATCH));
  }
}

// The firmware claims 9 rows and supplies five. The fourth must be found and the fifth must not,
// whatever the claimed count says.
TEST_F(Protocol, OnlyFourPartitionRowsAreEverRead) {
  // A fifth row's tag and version stand in the reply's last 16 bytes.
  state.partitions = {{kLocl, {1, 0, 0, 0}}, {kLocl, {2, 0, 0, 0}}, {kLocl, {3, 0, 0, 0}}, {kWcod, {4, 0, 0, 4}},
                      {FwuTag("VYQC"), {5, 0, 0, 5}}};
  state.partitionRowCount = 9;
  install();
  uint16_t major = 0, minor = 0, hotfix = 0, build = 0;
  // GetPartVersion asks the firmware kernel client first. Without one it falls back to the update
  // client's rows, which are what this test is about.
  machine.hostInterface().addClient(sim::kFirmwareKernelClientGuid, nullptr);
  qortest::CapturedStdout out;
  EXPECT_EQ(GetPartVersion(kWcod, &major, &minor, &hotfix, &build), 0u);
  EXPECT_EQ(major, 4);
  EXPECT_EQ(build, 4);
  EXPECT_EQ(GetPartVersion(FwuTag("VYQC"), &major, &minor, &hotfix, &build), FWU_PARTITION_NOT_PRESENT);
  FWU_PARTITION_ATTRIBUTES attributes{};
  EXPECT_EQ(GetExtendedIpuPartitionAttributes(&attributes, 1), 0u);
  // The claimed 9 is handed on to the caller unchanged, so a caller may not use it as the number
  // of rows it can read.
  uint32_t claimed = attributes.RowCount;
  EXPECT_EQ(claimed, 9u);
  // The extended call has 1 in the word at offset 4, where the plain call in the next test has 0.
  EXPECT_EQ(sim::getLe(sent(FWU_GET_PARTITION_ATTRIBUTES).back(), 4, 4), 1u);
}

TEST_F(Protocol, PartitionAttributeRefusalsAre8787) {
  state.partitionAttributesStatus = 3;
  install();
  FWU_PARTITION_ATTRIBUTES attributes{};
  EXPECT_EQ(GetIpuPartitionAttributes(&attributes), FWU_PARTITION_ATTRIBUTES_FAILED);
  EXPECT_EQ(sim::getLe(sent(FWU_GET_PARTITION_ATTRIBUTES).back(), 4, 4), 0u);
}

// With both clients present, the version comes from the kernel client and the update client is
// never asked for partition attributes. GetPartVersionVia_DRAVO has no such fallback: a tag the
// kernel client lacks is a failure.
TEST_F(Protocol, TheKernelClientAnswersPartitionVersionsFirst) {
  install();
  sim::FirmwareKernelState kernel;
  kernel.partitions = {{kLocl, {2, 0, 0, 4}}, {kWcod, {5, 6, 7, 8}}};
  machine.hostInterface().addClient(sim::kFirmwareKernelClientGuid, std::make_shared<sim::FirmwareKernelClient>(kernel));
  uint16_t v[4] = {};
  EXPECT_EQ(GetPartVersion(kWcod, &v[0], &v[1], &v[2], &v[3]), 0u);
  EXPECT_EQ(v[3], 8);
  EXPECT_TRUE(sent(FWU_GET_PARTITION_ATTRIBUTES).empty());
  EXPECT_EQ(GetPartVersionVia_DRAVO(FwuTag("VYQC"), &v[0], &v[1], &v[2], &v[3]), FWU_UPDATE_FAILED);

  // Messages of 200 bytes are enough; 199 are not.
  kernel.maxMessageLength = 200;
  machine.hostInterface().addClient(sim::kFirmwareKernelClientGuid, std::make_shared<sim::FirmwareKernelClient>(kernel));
  EXPECT_EQ(GetPartVersionVia_DRAVO(kLocl, &v[0], &v[1], &v[2], &v[3]), 0u);
  EXPECT_EQ(v[3], 4);
  kernel.maxMessageLength = 199;
  machine.hostInterface().addClient(sim::kFirmwareKernelClientGuid, std::make_shared<sim::FirmwareKernelClient>(kernel));
  // Capturing starts just before the failing call, so the text must begin with that call's error.
  qortest::CapturedStdout out;
  EXPECT_EQ(GetPartVersionVia_DRAVO(kWcod, &v[0], &v[1], &v[2], &v[3]), 43u);
  EXPECT_TRUE(qortest::withoutResets(out.text()).starts_with("\033[31m\nError 43: ")) ;
}

// The first three groups of the text are little-endian numbers and the rest is in byte order: 3d
// 2c 1b 0a becomes 0a1b2c3d, 5f 4e becomes 4e5f, 71 60 becomes 6071, and 82 93 follows as 8293.
TEST_F(Protocol, TheOemIdIsVerifiedAndReadInItsTextForm) {
  state.oemId = {0x3d, 0x2c, 0x1b, 0x0a, 0x5f, 0x4e, 0x71, 0x60, 0x82, 0x93, 0xa4, 0xb5, 0xc6, 0xd7, 0xe8, 0xf9};
  state.oemIdEnforced = true;
  install();
  EXPECT_EQ(VerifyOemId(state.oemId.data()), 1);
  EXPECT_EQ(fwuclt.Connected, 0);
  // An enforced id makes the all-zero id a mismatch. The return value is just 0, the reason is
  // left in g_fwuError.
  EXPECT_EQ(VerifyOemId(std::array<uint8_t, 16>{}.data()), 0);
  EXPECT_EQ(g_fwuError, FWU_OEM_ID_INCORRECT);
  char text[37] = {};
  ASSERT_EQ(GetOemID(text, sizeof text), 0);
  EXPECT_STREQ(text, "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
  // The text needs 37 bytes, 36 characters and the terminating zero. A buffer of 36 is refused
  // with 3, as is a null one.
  EXPECT_EQ(GetOemID(text, 36), 3);
  EXPECT_EQ(GetOemID(nullptr, 37), 3);
}

// An OEM-id client that cannot be reached, or gives nothing back, is shown
// as its failure, 563.
TEST_F(Protocol, AnOemIdClientThatFailsIsShownAs563) {
  auto scripted = installScripted();
  // An empty message, not silence: the client answers but gives nothing back. The loop's second
  // round refuses the connection instead.
  scripted->replies[FWU_GET_OEM_ID] = {};
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    machine.hostInterface().faults.refuseConnect = refused;
    qortest::CapturedStdout out;
    char text[37] = {};
    EXPECT_NE(GetOemID(text, sizeof text), 0);
    EXPECT_TRUE(qortest::withoutResets(out.text()).starts_with("\033[31m\nError 563: ")) << out.text();
  }
  // A reply that ends before the id's last byte gives no id, not zeros.
  machine.hostInterface().faults.refuseConnect = false;
  // A full reply is 24 bytes, two words and the 16-byte id. 8 ends before the id, 16 holds half of
  // it, and 23 lacks the last byte.
  for (size_t length : {8, 16, 23}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> reply = Words({19, 0, 0x0a1b2c3d, 0x60714e5f}, 24);
    reply.resize(length);
    scripted->replies[FWU_GET_OEM_ID] = reply;
    qortest::CapturedStdout out;
    // The caller's buffer must keep its old text when no id is given.
    char text[37] = "untouched";
    EXPECT_EQ(GetOemID(text, sizeof text), 563);
    EXPECT_STREQ(text, "untouched");
    EXPECT_TRUE(qortest::withoutResets(out.text()).starts_with("\033[31m\nError 563: ")) << out.text();
  }
  // The same words at their full 24 bytes are accepted. The zeros at the end are now part of the
  // id that was received.
  scripted->replies[FWU_GET_OEM_ID] = Words({19, 0, 0x0a1b2c3d, 0x60714e5f}, 24);
  char text[37] = {};
  EXPECT_EQ(GetOemID(text, sizeof text), 0);
  EXPECT_STREQ(text, "0a1b2c3d-4e5f-6071-0000-000000000000");
}

// Covers a reply with status 9 and no reply at all. In both, VerifyOemId returns 0 and g_fwuError
// holds the internal error, not the code for a wrong id.
TEST_F(Protocol, AnOemIdRefusalOtherThan534IsAnInternalError) {
  auto scripted = installScripted();
  scripted->replies[FWU_VERIFY_OEM_ID] = Words({17, 9});
  EXPECT_EQ(VerifyOemId(std::array<uint8_t, 16>{}.data()), 0);
  EXPECT_EQ(g_fwuError, FWU_INTERNAL_ERROR);
  scripted->replies.erase(FWU_VERIFY_OEM_ID);
  EXPECT_EQ(VerifyOemId(std::array<uint8_t, 16>{}.data()), 0);
  EXPECT_EQ(g_fwuError, FWU_INTERNAL_ERROR);
}

// In these cases bits 8 to 11 decide the firmware type (2 and F give 2, 3 gives 0, 4 gives 1, 0
// and 5 give 3) and bits 20 to 23 the SKU (1 gives 1, 2 and 4 give 0, 0 and 5 give 2). 0x500000
// shows that the digit is compared whole: it contains the bit of 0x400000 yet gives 2, not 0.
TEST_F(Protocol, ThePlatformTypeWordIsClassified) {
  struct Case {
    uint32_t word;
    int fwType;
    int sku;
  } cases[] = {{0x200, 2, 2}, {0xF00, 2, 2}, {0x300, 0, 2}, {0x400, 1, 2}, {0x500, 3, 2},
               {0x100000, 3, 1}, {0x200000, 3, 0}, {0x400000, 3, 0}, {0x500000, 3, 2}};
  for (const Case& c : cases) {
    state.platformType = c.word;
    install();
    int type = -1, sku = -1;
    EXPECT_EQ(GetFwType(&type), 0u);
    EXPECT_EQ(GetDorvanSKU(&sku), 0u);
    EXPECT_EQ(type, c.fwType) << std::hex << c.word;
    EXPECT_EQ(sku, c.sku) << std::hex << c.word;
  }
  EXPECT_EQ(GetFwType(nullptr), 3u);
  EXPECT_EQ(GetDorvanSKU(nullptr), 3u);
  // A nonzero status fails the query itself, before there is a word to classify.
  state.wordStatus = 1;
  install();
  uint32_t word = 0;
  EXPECT_EQ(GetPlatformType(&word), FWU_PLATFORM_TYPE_FAILED);
}

// The request is 24 bytes long even though a single word comes back. A null output is refused with
// its own code.
TEST_F(Protocol, UpdateInfoIsOneWord) {
  state.updateInfoValue = 0xBEEF;
  install();
  uint32_t value = 0;
  EXPECT_EQ(GetFwUpdateInfoStatus(&value), 0u);
  EXPECT_EQ(value, 0xBEEFu);
  EXPECT_EQ(sent(FWU_GET_UPDATE_INFO)[0].size(), 24u);
  EXPECT_EQ(GetFwUpdateInfoStatus(nullptr), FWU_NULL_POINTER);
  client->state.updateInfoStatus = 2;
  EXPECT_EQ(GetFwUpdateInfoStatus(&value), FWU_UPDATE_INFO_FAILED);
}

// Runs in a temporary directory, so the relative file names given to SaveRestorePoint end up in
// dir.
class RestorePoint : public Protocol {
 protected:
  qortest::TempWorkingDirectory dir;
};

TEST_F(RestorePoint, OfEightMebibytesIsAcceptedAndOneByteMoreIsNot) {
  state.restorePoint.assign(kRestorePointMaxSize, 0);
  // Marks one byte in 4093. As that is 93 more than the chunk size, the marks move along from
  // chunk to chunk, and a chunk that is lost or out of place changes the file.
  for (size_t i = 0; i < state.restorePoint.size(); i += 4093) state.restorePoint[i] = static_cast<uint8_t>(i);
  // At 4000 bytes a chunk, the 8388608 bytes take 2097 full chunks and a last one of 608.
  state.restorePointChunk = 4000;
  install();
  ASSERT_EQ(SaveRestorePoint("rp.bin"), 0u);
  std::string saved = dir.read("rp.bin");
  EXPECT_EQ(saved.size(), kRestorePointMaxSize);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 8 MiB strings on a failure.
  EXPECT_TRUE(saved == std::string(client->state.restorePoint.begin(), client->state.restorePoint.end()));

  // Only the announced size grows. The refusal must come from that figure alone, before any data
  // is requested or a file is created.
  client->state.restorePointClaimedSize = kRestorePointMaxSize + 1;
  // The successful save above left its own requests in the record, so the count is compared with
  // this one and not with 0.
  size_t before = sent(FWU_RESTORE_POINT_DATA).size();
  EXPECT_EQ(SaveRestorePoint("rp2.bin"), FWU_RESTORE_POINT_IMAGE);
  EXPECT_EQ(sent(FWU_RESTORE_POINT_DATA).size(), before);
  EXPECT_FALSE(dir.exists("rp2.bin"));
}

// An existing name is refused, and a symbolic link counts as existing even when its target does
// not. Following the dangling link would create elsewhere.bin.
TEST_F(RestorePoint, NeverWritesOverAFileOrThroughALink) {
  state.restorePoint.assign(100, 0x42);
  install();
  dir.write("taken.bin", "mine");
  EXPECT_EQ(SaveRestorePoint("taken.bin"), FWU_FILE_EXISTS);
  EXPECT_EQ(dir.read("taken.bin"), "mine");
  ASSERT_EQ(symlink("elsewhere.bin", dir.file("link.bin").c_str()), 0);
  EXPECT_EQ(SaveRestorePoint("link.bin"), FWU_FILE_EXISTS);
  EXPECT_FALSE(dir.exists("elsewhere.bin"));
  // Both names were turned down before the firmware was asked to start a restore point.
  EXPECT_TRUE(sent(FWU_RESTORE_POINT_START).empty());
  EXPECT_EQ(SaveRestorePoint(nullptr), FWU_RESTORE_POINT_IMAGE);
  EXPECT_EQ(SaveRestorePoint("no/such/dir/rp.bin"), FWU_FILE_OPEN_FAILED);
}

TEST_F(RestorePoint, AMalformedChunkIsRefused) {
  // A chunk is id 37, status, offset, length and then the data. Words({37, 0, 0, 4, 0}) would be a
  // good first chunk, and each case spoils one part of it. In the last, the length says 8 but only
  // 4 bytes of data follow.
  struct Case {
    const char* name;
    std::vector<uint8_t> chunk;
  } cases[] = {
      {"wrong id", Words({38, 0, 0, 4, 0})},
      {"a status", Words({37, 1, 0, 4, 0})},
      {"wrong offset", Words({37, 0, 4, 4, 0})},
      {"empty chunk", Words({37, 0, 0, 0})},
      {"longer than the image", Words({37, 0, 0, 12, 0, 0, 0})},
      {"longer than the message", Words({37, 0, 0, 8, 0})},
  };
  for (const Case& c : cases) {
    auto scripted = installScripted();
    // Announces an image of 8 bytes, which is what makes the chunk of 12 too long.
    scripted->replies[FWU_RESTORE_POINT_START] = Words({25, 0, 8});
    scripted->replies[FWU_RESTORE_POINT_DATA] = c.chunk;
    EXPECT_EQ(SaveRestorePoint("rp.bin"), FWU_RESTORE_POINT_IMAGE) << c.name;
    // A failed save may not leave a partial file behind, and a leftover would also make the next
    // round fail as an existing file.
    EXPECT_FALSE(dir.exists("rp.bin")) << c.name;
    EXPECT_EQ(fwuclt.Connected, 0);
  }
}

// Starts each test after a successful update, with the connection still open for the end status.
class Polling : public Protocol {
 protected:
  void SetUp() override {
    Protocol::SetUp();
    install();
    ASSERT_EQ(update({1, 2, 3}), 0u);
  }
  uint32_t query() { return FWUpdate_QueryStatus_Get_Response(&phase, &percent, &lastStatus, &resetType, &ended); }
  // The starting values are ones the firmware does not report in the progress test, so a field
  // that query() leaves unwritten is noticed there.
  uint32_t phase = 0, percent = 0, lastStatus = 9, resetType = 9;
  bool ended = true;
};

TEST_F(Polling, ReportsProgressAndKeepsTheConnectionThroughTheHundredPercent) {
  // The phase is the top four bits of status register 2 and the percentage is bits 16 to 23: 0x28
  // is 40, and 0x64 further down is 100.
  sim::setFwStatus(*function, 2, 0x70280000);  // phase 7, 40 %
  EXPECT_EQ(query(), 0u);
  EXPECT_EQ(phase, 7u);
  EXPECT_EQ(percent, 40u);
  EXPECT_EQ(lastStatus, 0u);
  EXPECT_EQ(resetType, 0u);
  EXPECT_FALSE(ended);
  sim::setFwStatus(*function, 2, 0x70640000);  // 100 %
  EXPECT_EQ(query(), 0u);
  EXPECT_EQ(percent, 100u);
  EXPECT_EQ(fwuclt.Connected, 1);  // the end status is still to come on it
}

// A percentage field of 0x7F, 127, is the end marker and not progress. It makes the query read the
// end status, report the reset type and close the connection.
TEST_F(Polling, TheEndMarkerReadsTheEndStatus) {
  client->state.endResetType = 3;
  client->state.endStatus = 0;
  machine.clock().advanceBy(6 * sim::kSecond);  // the update has finished, the end status is queued
  sim::setFwStatus(*function, 2, 0x707F0000);
  // Stands for the progress of an earlier poll, which the marker must not overwrite.
  percent = 60;
  EXPECT_EQ(query(), 0u);
  EXPECT_TRUE(ended);
  EXPECT_EQ(resetType, 3u);
  EXPECT_EQ(percent, 60u);  // kept
  EXPECT_EQ(fwuclt.Connected, 0);
}

// The wait is exactly 10 seconds of simulated time. When it runs out the update does not count as
// ended: ended stays false, the connection stays open, and percent shows the raw 127.
TEST_F(Polling, NoEndStatusWithinTenSecondsIs531) {
  client->state.sendEndStatus = false;
  machine.clock().advanceBy(6 * sim::kSecond);
  sim::setFwStatus(*function, 2, 0x707F0000);
  uint64_t before = machine.clock().now();
  EXPECT_EQ(query(), FWU_NO_RESPONSE);
  EXPECT_EQ(lastStatus, FWU_END_NOTHING_YET);
  EXPECT_EQ(percent, 127u);
  EXPECT_FALSE(ended);
  EXPECT_EQ(fwuclt.Connected, 1);
  EXPECT_EQ(machine.clock().now() - before, 10 * sim::kSecond);
}

// The same 531 in a message is the firmware's word on how the update ended.
TEST_F(Polling, A531ThatArrivesEndsTheUpdate) {
  client->state.endStatus = FWU_END_NOTHING_YET;
  machine.clock().advanceBy(6 * sim::kSecond);
  sim::setFwStatus(*function, 2, 0x707F0000);
  percent = 60;
  EXPECT_EQ(query(), FWU_NO_RESPONSE);
  EXPECT_EQ(lastStatus, FWU_END_NOTHING_YET);
  EXPECT_TRUE(ended);
  EXPECT_EQ(percent, 60u);
  EXPECT_EQ(fwuclt.Connected, 0);
}

// The register shows phase 3 and a percentage of 0, with no end marker. Having left phase 7 is
// enough to go and read the end status.
TEST_F(Polling, AnotherPhaseReadsTheEndStatusToo) {
  machine.clock().advanceBy(6 * sim::kSecond);
  client->state.endStatus = 0;
  sim::setFwStatus(*function, 2, 0x30000000);
  EXPECT_EQ(query(), 0u);
  EXPECT_EQ(phase, 3u);
  EXPECT_TRUE(ended);
}

// Polling that cannot reach the client again says so in its last status.
TEST_F(Polling, NoConnectionIsLastStatus146) {
  // Drops the connection kept from the update, so the query has to connect again and runs into the
  // refusal.
  FwuDisconnect();
  machine.hostInterface().faults.refuseConnect = true;
  EXPECT_EQ(query(), FWU_CONNECT_FAILED);
  EXPECT_EQ(lastStatus, 146u);
}

// The lengths lie on both sides of 28, with 29 as the nearest longer one and 4096 as the largest
// message the client allows.
TEST_F(Polling, TheEndStatusMustBe28Bytes) {
  // A client that answers with a message of another length; a longer one is
  // read whole, not cut to 28 bytes that would pass.
  auto scripted = installScripted();
  for (size_t length : {20, 29, 100, 4096}) {
    SCOPED_TRACE(length);
    // Connects at the lowest level, so no GET_INFO exchange uses up the reply under test.
    ASSERT_EQ(_initializeKELTO(KELTO_FWU_CLIENT, &fwuclt), 1);
    scripted->replies[FWU_GET_INFO] = Words({0, 0, 0}, length);
    uint32_t id = FWU_GET_INFO;
    // Sending a bare id makes the scripted client queue its reply, which _CheckFwuEndErrorStatus
    // then reads as if it were the end status.
    ASSERT_EQ(KeltoSendMessage(&fwuclt, &id, 4, 0), 0);
    uint32_t reset = 0;
    EXPECT_EQ(_CheckFwuEndErrorStatus(&reset), FWU_END_WRONG_LENGTH);
    FwuDisconnect();
  }
  EXPECT_EQ(_CheckFwuEndErrorStatus(nullptr), FWU_END_NO_BUFFER);
}

// A file whose first opens fail with EINTR.
class InterruptedOpens : public sim::Node {
 public:
  // Wraps a real file. The counter belongs to the test, which sets how many opens are to fail
  // next.
  InterruptedOpens(std::shared_ptr<sim::Node> file, int* opens) : file_(std::move(file)), opens_(opens) {}
  std::unique_ptr<sim::OpenFile> open(int flags, int* error) override {
    // Each failure uses up one count. At zero, opens go through to the wrapped file.
    if (*opens_ > 0) {
      --*opens_;
      *error = EINTR;
      return nullptr;
    }
    return file_->open(flags, error);
  }

 private:
  std::shared_ptr<sim::Node> file_;
  int* opens_;
};

// Replaces the device's configuration file with one that fails a set number of opens and reads
// with EINTR, then checks that two separate readers of it still get the right values.
TEST_F(Protocol, AnInterruptedOpenOrReadOfTheConfigurationIsTriedAgain) {
  std::string path = "/sys/bus/pci/devices/" + function->address.name() + "/config";
  auto* config = dynamic_cast<sim::AttributeFile*>(machine.files().find(path));
  // The cast gives null if the path is missing or is another kind of node, and the lines below
  // need its reader.
  ASSERT_NE(config, nullptr);
  int opens = 0, reads = 0;
  // The original reader is copied into the lambda, so it still works once the node at this path is
  // replaced. The read counter is captured by reference, so the loop can set it again.
  auto reading = std::make_shared<sim::AttributeFile>(
      [reader = config->reader, &reads](void* buffer, size_t count, off_t offset) -> ssize_t {
        if (reads > 0) {
          --reads;
          errno = EINTR;
          return -1;
        }
        return reader(buffer, count, offset);
      },
      nullptr, config->size(), 0444);
  machine.files().add(path, std::make_shared<InterruptedOpens>(reading, &opens));
  // One failed open alone, one failed read alone, then several of both, which a single retry would
  // not survive.
  const std::pair<int, int> cases[] = {{1, 0}, {0, 1}, {2, 3}};
  for (auto [interruptedOpens, interruptedReads] : cases) {
    SCOPED_TRACE(std::to_string(interruptedOpens) + " opens, " + std::to_string(interruptedReads) + " reads");
    opens = interruptedOpens;
    reads = interruptedReads;
    uint32_t value = 0;
    EXPECT_EQ(ReadFwStatusRegValue(1, &value), 0);
    EXPECT_EQ(value, 0x90000255u);
    // The first call has used up both counters, so they are set again for the second reader.
    opens = interruptedOpens;
    reads = interruptedReads;
    uint16_t deviceId = 0;
    EXPECT_EQ(CheckKeltoBasedPlatformId(&deviceId), 0);
    EXPECT_EQ(deviceId, kHostInterfaceDeviceIds[0]);
  }
}

// Bits 28 and 29 decide: 1 gives source 1, 2 gives 2, and both 0 and 3 give 3. 0xD0000255 shows
// that the bits above are ignored, since D is 1101 and its low two bits are 01.
TEST_F(Protocol, ThePowerSourceComesFromRegisterOne) {
  struct Case {
    uint32_t register1;
    int source;
  } cases[] = {{0x10000000, 1}, {0x20000000, 2}, {0x00000000, 3}, {0x30000000, 3}, {0xD0000255, 1}};
  for (const Case& c : cases) {
    sim::setFwStatus(*function, 1, c.register1);
    int source = 0;
    EXPECT_EQ(FwUpdateCheckPowerSource(&source), 0u);
    EXPECT_EQ(source, c.source) << std::hex << c.register1;
  }
}

}  // namespace
