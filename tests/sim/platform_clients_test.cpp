// The manageability, firmware-kernel, keybox, NFC, re-key and touch client
// models seen from raw messages: the replies they give, the failures a test
// can set, and the requests they refuse.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sys.h"
#include "sim/models/firmware_kernel_client.h"
#include "sim/models/keybox_client.h"
#include "sim/models/manageability_client.h"
#include "sim/models/nfc_client.h"
#include "sim/models/rekey_client.h"
#include "sim/models/touch_client.h"
#include "sim/models/update_client.h"
#include "tests/support/sim_test.h"

namespace {

// Tests talk to a model through the device node with raw messages, as a driver would, and never
// call its request handling directly. A test that keeps its own shared_ptr to the client can also
// read what the model recorded and change its state between requests.
class ClientModels : public qortest::SimTest {
 protected:
  void SetUp() override { machine.addHostInterfaceNode("/dev/qzr"); }
  // Connects a descriptor to the client and returns it.
  int connect(const char* guid, std::shared_ptr<sim::FirmwareClient> client) {
    // The client is registered before the connect below, which looks it up by this GUID. The move
    // gives up this function's share; a caller that kept its own still reaches the model.
    machine.hostInterface().addClient(guid, std::move(client));
    int fd = sys::open("/dev/qzr", O_RDWR);
    uint8_t record[16];
    // The connect record starts as the GUID in its 16-byte binary form, not the text form that
    // addClient takes.
    std::memcpy(record, sim::Guid::parse(guid).bytes.data(), 16);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns the descriptor.
    EXPECT_EQ(sys::ioctl(fd, sim::kConnectClientIoctl, record), 0);
    return fd;
  }
  // One request and its reply (empty when none comes).
  std::vector<uint8_t> exchange(int fd, const std::vector<uint8_t>& request) {
    // A message has to go in with a single write, so a short count is reported as a failure here.
    EXPECT_EQ(sys::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    pollfd p{fd, POLLIN, 0};
    // Three outcomes end in an empty vector: poll not reporting the descriptor within its timeout,
    // a read of 0 bytes and a failed read. A caller that indexes the result therefore relies on a
    // reply having come.
    if (sys::poll(&p, 1, 100) != 1) return {};
    std::vector<uint8_t> reply(8192);
    ssize_t n = sys::read(fd, reply.data(), reply.size());
    reply.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return reply;
  }
  // A request that must be refused: no reply, one violation naming `what`.
  void refused(int fd, const std::vector<uint8_t>& request, const std::string& what) {
    // Violations pile up over a test, so the check is on growth by exactly one. This lets a test
    // refuse many requests in a row on one descriptor. Each test that calls this first sets
    // expectNoViolations to false.
    size_t before = machine.violations().size();
    EXPECT_TRUE(exchange(fd, request).empty()) << what;
    // The fatal check keeps back() from running on an empty list. It leaves only this helper, so
    // the test goes on with its next request.
    ASSERT_EQ(machine.violations().size(), before + 1) << what;
    EXPECT_NE(machine.violations().back().find(what), std::string::npos) << machine.violations().back();
  }
};

// Builds a 12-byte header and a payload: version bytes at 0 and 1, the command at 4 and the
// payload length at 8, both little-endian. With leWords({0}) as payload the message is 16 bytes
// and holds 4 at offset 8. The length is always the true one, so a test that wants a false one
// patches the bytes afterwards.
std::vector<uint8_t> ostra(uint32_t command, std::vector<uint8_t> payload, uint8_t minor = 1) {
  std::vector<uint8_t> r = {1, minor, 0, 0};
  sim::putLe(r, command, 4);
  sim::putLe(r, payload.size(), 4);
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

TEST_F(ClientModels, TheManageabilityClientAnswersInItsLayouts) {
  sim::ManageabilityState s;
  s.wired.ipv4 = 0xC0A80001;
  s.wired.mac = {1, 2, 3, 4, 5, 6};
  s.wireless.ipv6Addresses = {"fe80::1", "2001:db8::5"};
  auto client = std::make_shared<sim::ManageabilityClient>(s);
  int fd = connect(sim::kManageabilityClientGuid, client);
  auto lan = exchange(fd, ostra(0x04000048, sim::leWords({0})));
  ASSERT_EQ(lan.size(), 36u);
  EXPECT_EQ(sim::getLe(lan, 12, 4), 0u);
  EXPECT_EQ(sim::getLe(lan, 20, 4), 0xC0A80001u);
  // The six MAC bytes take offsets 30 to 35, the end of the 36-byte reply. Checking the first and
  // the last pins both their place and their order.
  EXPECT_EQ(lan[30], 1);
  EXPECT_EQ(lan[35], 6);
  // The payload word picks the interface: 0 gave the wired one above, 1 gives the wireless one,
  // where the two addresses were set.
  auto ipv6 = exchange(fd, ostra(0x04000052, sim::leWords({1})));
  // The reply has a fixed part of 158 bytes, with the address count in its last four, and then 54
  // bytes per address. Two addresses make 266 bytes, and the second starts at 158 + 54 = 212.
  ASSERT_EQ(ipv6.size(), 158u + 2 * 54);
  EXPECT_EQ(sim::getLe(ipv6, 154, 4), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(ipv6.data() + 158 + 54), "2001:db8::5");
  EXPECT_EQ(exchange(fd, ostra(0x0400005C, {})).size(), 32u);
  // The model logs the commands in the order they came, so this also shows that each exchange
  // reached it once.
  EXPECT_EQ(client->commands, (std::vector<uint32_t>{0x04000048, 0x04000052, 0x0400005C}));
  sys::close(fd);
}

TEST_F(ClientModels, TheManageabilityClientRefusesMalformedRequests) {
  expectNoViolations = false;
  int fd = connect(sim::kManageabilityClientGuid, std::make_shared<sim::ManageabilityClient>(sim::ManageabilityState{}));
  refused(fd, {1, 1, 0}, "shorter than its 12-byte header");
  refused(fd, ostra(0x04000011, {}, 2), "version 1.1");
  // Byte 8 is the low byte of the payload length. Setting it to 4 announces four bytes that do not
  // follow, while the message itself is still a full header.
  std::vector<uint8_t> lying = ostra(0x04000011, {});
  lying[8] = 4;
  refused(fd, lying, "payload length 4");
  // The payload size is fixed per command, so these two fail in opposite ways: the first command
  // lacks its interface word, the second carries a word it does not take.
  refused(fd, ostra(0x04000048, {}), "with a payload of 0 bytes");
  refused(fd, ostra(0x04000011, sim::leWords({0})), "with a payload of 4 bytes");
  refused(fd, ostra(0x04000048, sim::leWords({2})), "interface 2");
  // The link command takes fifteen zeros and then a 1. The all-zero body fails on its last byte;
  // the next has the right last byte but a stray one in front, so both halves of the rule are
  // tried.
  std::vector<uint8_t> linkBody(16, 0);
  refused(fd, ostra(0x01000001, linkBody), "not fifteen zeros and 1");
  linkBody[0] = 1;
  linkBody[15] = 1;
  refused(fd, ostra(0x01000001, linkBody), "not fifteen zeros and 1");
  refused(fd, ostra(0x01000001, {}), "with a payload of 0 bytes");
  refused(fd, ostra(0x04000075, sim::leWords({0})), "with a payload of 4 bytes");
  refused(fd, ostra(0x09000001, {}), "unknown command");
  sys::close(fd);
}

TEST_F(ClientModels, TheManageabilityClientReportsLinkAndPrivacyLevel) {
  sim::ManageabilityState s;
  s.linkUp = true;
  s.privacyLevel = 3;
  s.privacyStatus = 7;
  auto client = std::make_shared<sim::ManageabilityClient>(s);
  int fd = connect(sim::kManageabilityClientGuid, client);
  std::vector<uint8_t> linkBody(16, 0);
  linkBody[15] = 1;
  auto link = exchange(fd, ostra(0x01000001, linkBody));
  ASSERT_EQ(link.size(), 41u);
  EXPECT_EQ(sim::getLe(link, 4, 4), 0x01000001u);
  EXPECT_EQ(link[36], 1);
  // The model looks at its state when a request arrives, so a change after the connect shows in
  // the next reply without reconnecting.
  client->state.linkUp = false;
  EXPECT_EQ(exchange(fd, ostra(0x01000001, linkBody))[36], 0);
  auto privacy = exchange(fd, ostra(0x04000075, {}));
  ASSERT_EQ(privacy.size(), 20u);
  // Status and level are set to different numbers, 7 and 3, so that a reply with the two swapped
  // would fail.
  EXPECT_EQ(sim::getLe(privacy, 12, 4), 7u);
  EXPECT_EQ(sim::getLe(privacy, 16, 4), 3u);
  sys::close(fd);
}

// Lays out a 77-byte read request: a 4-byte header, the path in a zero-filled 64-byte field, the
// offset at 68, the length at 72 and the flag at 76. The path must not be longer than 64 bytes, as
// the copy is bounded by the path and not by the field. A path of exactly 64 leaves no room for a
// terminator, which the refusal test uses.
std::vector<uint8_t> fileRead(const std::string& path, uint32_t offset, uint32_t length, uint8_t flag = 0) {
  std::vector<uint8_t> r = {0x0A, 0x02, 0, 0};
  std::vector<uint8_t> field(64, 0);
  std::copy(path.begin(), path.end(), field.begin());
  r.insert(r.end(), field.begin(), field.end());
  sim::putLe(r, offset, 4);
  sim::putLe(r, length, 4);
  r.push_back(flag);
  return r;
}

TEST_F(ClientModels, TheFirmwareKernelReadsFilesAndRules) {
  sim::FirmwareKernelState s;
  s.files["/fpf/Enf0"] = {{1, 2, 3, 4, 5}};
  // The second member is the result a read of this file reports, here 5, in place of data.
  s.files["/fpf/Busy"] = {{}, 5};
  s.rules[31].data = {0xAA, 0xBB};
  auto client = std::make_shared<sim::FirmwareKernelClient>(s);
  int fd = connect(sim::kFirmwareKernelClientGuid, client);
  auto part = exchange(fd, fileRead("/fpf/Enf0", 1, 3, 1));
  // The reply repeats the request's command with bit 0x80 set, so 0x02 becomes 0x82, then gives
  // the byte count and the data. Offset 1 and length 3 cut {2, 3, 4} out of the five bytes.
  EXPECT_EQ(part, (std::vector<uint8_t>{0x0A, 0x82, 0, 0, 3, 0, 0, 0, 2, 3, 4}));
  auto busy = exchange(fd, fileRead("/fpf/Busy", 0, 1));
  // A failed read puts its result in byte 3 and still carries the four-byte count, now zero.
  EXPECT_EQ(busy, (std::vector<uint8_t>{0x0A, 0x82, 0, 5, 0, 0, 0, 0}));
  auto absent = exchange(fd, fileRead("/fpf/None", 0, 1));
  EXPECT_EQ(absent[3], sim::kKernelResultNotFound);
  auto rule = exchange(fd, {0x03, 0x02, 0, 0, 31, 0, 0, 0});
  // A rule reply differs from a file reply: it echoes the four-byte rule id, and its length is a
  // single byte before the data.
  EXPECT_EQ(rule, (std::vector<uint8_t>{0x03, 0x82, 0, 0, 31, 0, 0, 0, 2, 0xAA, 0xBB}));
  // The busy and the absent file count as well: a read is logged whatever its result.
  ASSERT_EQ(client->fileReads.size(), 3u);
  EXPECT_EQ(client->fileReads[0].flag, 1);
  EXPECT_EQ(client->ruleReads, (std::vector<uint32_t>{31}));
  sys::close(fd);
}

TEST_F(ClientModels, TheFirmwareKernelRefusesMalformedRequests) {
  expectNoViolations = false;
  int fd = connect(sim::kFirmwareKernelClientGuid, std::make_shared<sim::FirmwareKernelClient>(sim::FirmwareKernelState{}));
  refused(fd, {0x0A, 0x02}, "shorter than its 4-byte header");
  // This is a well-formed rule read except for bit 0x80 in the command, which belongs to replies.
  refused(fd, {0x03, 0x82, 0, 0, 31, 0, 0, 0}, "reply bit");
  refused(fd, {0x03, 0x02, 0, 1, 31, 0, 0, 0}, "reserved or result");
  refused(fd, {0x03, 0x02, 0, 0, 31, 0, 0}, "rule read of 7 bytes");
  // With 64 characters the path fills its field to the last byte, so no zero is left to end it.
  std::vector<uint8_t> unterminated = fileRead(std::string(64, 'a'), 0, 1);
  refused(fd, unterminated, "without its terminator");
  std::vector<uint8_t> dirty = fileRead("/fpf/x", 0, 1);
  // The path field starts at offset 4, so this dirties byte 40 of it, far behind the end of the
  // six-character path. The field has to be zero from the path's end on.
  dirty[4 + 40] = 'z';
  refused(fd, dirty, "not zero after the path");
  std::vector<uint8_t> shortRead = fileRead("/fpf/x", 0, 1);
  shortRead.pop_back();
  refused(fd, shortRead, "file read of 76 bytes");
  refused(fd, {0x09, 0x05, 0, 0}, "unknown group 9");
  sys::close(fd);
}

TEST_F(ClientModels, TheKeyboxClientProvisionsOnceAndAnswersTheQuery) {
  expectNoViolations = false;
  auto client = std::make_shared<sim::KeyboxClient>(sim::KeyboxState{});
  int fd = connect(sim::kKeyboxClientGuid, client);
  // Both directions use four words: API version, command, status and payload length. The reply
  // sets the command's top bit, so 0x000A000F comes back as 0x800A000F. Its status is 1 as long as
  // no keybox has been provisioned and 0 afterwards.
  EXPECT_EQ(exchange(fd, sim::leWords({0x00010000, 0x000A000F, 0, 0})), sim::leWords({0x00010000, 0x800A000F, 1, 0}));
  std::vector<uint8_t> provision = sim::leWords({0x00010000, 0x000A000E, 0, 144});
  // Growing from the 16 header bytes to 160 appends the 144 payload bytes that the length word
  // announces.
  provision.resize(160, 0x5A);
  EXPECT_EQ(exchange(fd, provision), sim::leWords({0x00010000, 0x800A000E, 0, 0}));
  EXPECT_EQ(exchange(fd, sim::leWords({0x00010000, 0x000A000F, 0, 0})), sim::leWords({0x00010000, 0x800A000F, 0, 0}));
  ASSERT_EQ(client->keyboxes.size(), 1u);
  // The model keeps the payload without its header.
  EXPECT_EQ(client->keyboxes[0], std::vector<uint8_t>(144, 0x5A));

  // The length word still says 144 while only 143 payload bytes remain, 159 in total.
  provision.pop_back();
  refused(fd, provision, "provisioning request of 159 bytes");
  refused(fd, sim::leWords({0x00020000, 0x000A000F, 0, 0}), "API version");
  // The status word is for replies; a request has to leave it at zero.
  refused(fd, sim::leWords({0x00010000, 0x000A000F, 7, 0}), "status 7");
  refused(fd, sim::leWords({0x00010000, 0x000A000F, 0, 1}), "query of 16 bytes with payload length 1");
  refused(fd, sim::leWords({0x00010000, 0x000A0010, 0, 0}), "unknown command");
  sys::close(fd);
}

TEST_F(ClientModels, TheUpdateClientAnswersTheSecurityInformation) {
  expectNoViolations = false;
  sim::UpdateClientState s;
  s.securityVersion = 3;
  s.ifrRecovery = 1;
  int fd = connect(sim::kUpdateClientGuid, std::make_shared<sim::UpdateClient>(s, nullptr));
  auto reply = exchange(fd, sim::leWords({30, 0, 0}));
  ASSERT_EQ(reply.size(), 456u);
  // The reply's number is the request's plus one, 30 to 31.
  EXPECT_EQ(sim::getLe(reply, 0, 4), 31u);
  EXPECT_EQ(sim::getLe(reply, 92, 4), 3u);
  // Offset 142 is not a multiple of four, so the reply is packed and has to be picked apart by
  // byte offset, not through aligned words.
  EXPECT_EQ(sim::getLe(reply, 142, 4), 1u);
  refused(fd, sim::leWords({30, 1, 0}), "arguments other than 0, 0");
  refused(fd, sim::leWords({30, 0}), "message 30 of 8 bytes");
  sys::close(fd);
}

// A request of group 0x0A with a path field: command, path, then the rest.
std::vector<uint8_t> fileMessage(uint8_t command, const std::string& path, std::vector<uint8_t> rest) {
  // The path field covers offsets 4 to 67, so `rest` starts at 68 for any path. As in fileRead,
  // the path has to fit the 64-byte field.
  std::vector<uint8_t> r = {0x0A, command, 0, 0};
  std::vector<uint8_t> field(64, 0);
  std::copy(path.begin(), path.end(), field.begin());
  r.insert(r.end(), field.begin(), field.end());
  r.insert(r.end(), rest.begin(), rest.end());
  return r;
}

// Behind the path come the offset at 68, the data size at 72, the flag at 76 and the data from 77.
// The size is taken from `data`, so a request with a false size is made by trimming the result.
std::vector<uint8_t> fileWrite(const std::string& path, uint32_t offset, uint8_t flag, std::vector<uint8_t> data) {
  std::vector<uint8_t> rest;
  sim::putLe(rest, offset, 4);
  sim::putLe(rest, data.size(), 4);
  rest.push_back(flag);
  rest.insert(rest.end(), data.begin(), data.end());
  return fileMessage(0x03, path, rest);
}

TEST_F(ClientModels, TheFirmwareKernelKeepsVariables) {
  sim::FirmwareKernelState s;
  s.files["/home/a"] = {{1, 2}};
  // The size reported for attributes is set apart from the data: the file holds two bytes, yet the
  // query below answers 8.
  s.files["/home/a"].attributeSize = 8;
  s.files["/home/rules"] = sim::rulesFile({{2, {0x11, 0x22}}});
  // The three members are the data, the read result and the mark that makes this a hashed file.
  s.files["/home/secret"] = {std::vector<uint8_t>(32, 0x5C), 0, true};
  auto client = std::make_shared<sim::FirmwareKernelClient>(s);
  int fd = connect(sim::kFirmwareKernelClientGuid, client);
  EXPECT_EQ(exchange(fd, fileMessage(0x01, "/home/a", {1})), (std::vector<uint8_t>{0x0A, 0x81, 0, 0, 8, 0, 0, 0, 0}));
  EXPECT_EQ(exchange(fd, fileMessage(0x01, "/home/none", {1}))[3], sim::kKernelResultNotFound);
  // A record sits at id * 12 behind its header.
  EXPECT_EQ(exchange(fd, fileRead("/home/rules", 24, 12)),
            (std::vector<uint8_t>{0x0A, 0x82, 0, 0, 12, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 4, 0x11, 0x22, 0, 0}));
  // A write replaces bytes from its offset on and lengthens the file where needed: {1, 2} with
  // three nines at offset 1 becomes {1, 9, 9, 9}.
  EXPECT_EQ(exchange(fd, fileWrite("/home/a", 1, 1, {9, 9, 9})), (std::vector<uint8_t>{0x0A, 0x83, 0, 0}));
  EXPECT_EQ(client->state.files["/home/a"].data, (std::vector<uint8_t>{1, 9, 9, 9}));
  // A rule record begins with eight bytes of header: the id in four, three zeros and the data
  // length. The record for id 2 sits at 24, so its first data byte lands at 24 + 8 = 32.
  EXPECT_EQ(exchange(fd, fileWrite("/home/rules", 24, 0, {2, 0, 0, 0, 0, 0, 0, 1, 0x33})), (std::vector<uint8_t>{0x0A, 0x83, 0, 0}));
  EXPECT_EQ(client->state.files["/home/rules"].data[32], 0x33);
  // A hashed file keeps the hash of what is written and hands it out with the flag.
  EXPECT_EQ(exchange(fd, fileWrite("/home/secret", 0, 1, {'p', 'w'})), (std::vector<uint8_t>{0x0A, 0x83, 0, 0}));
  const uint8_t pw[2] = {'p', 'w'};
  EXPECT_EQ(client->state.files["/home/secret"].data, sim::kernelHash(pw));
  auto hashed = exchange(fd, fileRead("/home/secret", 0, 32, 1));
  // Eight bytes of reply head and the 32-byte hash; the two bytes written cannot be read back.
  EXPECT_EQ(hashed.size(), 40u);
  // The three successful writes so far wait for a commit. Two commits in a row then answer
  // differently in byte 3: 1 with writes waiting, 8 with none left.
  EXPECT_EQ(client->uncommitted, 3u);
  EXPECT_EQ(exchange(fd, {0x0A, 0x04, 0, 0}), (std::vector<uint8_t>{0x0A, 0x84, 0, 1}));
  EXPECT_EQ(exchange(fd, {0x0A, 0x04, 0, 0}), (std::vector<uint8_t>{0x0A, 0x84, 0, 8}));
  // A set write result makes the model answer with that result and leave the data alone. The
  // failed write is still logged, which makes four in fileWrites.
  client->state.files["/home/a"].writeResult = 22;
  EXPECT_EQ(exchange(fd, fileWrite("/home/a", 0, 1, {7}))[3], 22);
  EXPECT_EQ(client->state.files["/home/a"].data[0], 1);
  EXPECT_EQ(client->fileWrites.size(), 4u);
  sys::close(fd);
}

TEST_F(ClientModels, TheFirmwareKernelRefusesMalformedVariableMessages) {
  expectNoViolations = false;
  sim::FirmwareKernelState s;
  s.files["/home/a"] = {{1, 2}};
  s.files["/home/rules"] = sim::rulesFile({{2, {0x11}}});
  s.files["/home/secret"] = {std::vector<uint8_t>(32), 0, true};
  int fd = connect(sim::kFirmwareKernelClientGuid, std::make_shared<sim::FirmwareKernelClient>(s));
  refused(fd, fileMessage(0x01, "/home/a", {}), "attribute query of 68 bytes");
  refused(fd, fileMessage(0x01, "/home/a", {0}), "last byte is not 1");
  // The size field was built for three bytes and one is then dropped, so the request announces 3
  // and carries 2.
  std::vector<uint8_t> lying = fileWrite("/home/a", 0, 1, {1, 2, 3});
  lying.pop_back();
  refused(fd, lying, "announcing 3 data bytes");
  // The flag has to match the kind of file: a plain file is written with 1, a rules file record by
  // record with 0. This line and the next get it wrong in each direction.
  refused(fd, fileWrite("/home/a", 0, 0, {1}), "not flagged as a whole file");
  refused(fd, fileWrite("/home/rules", 24, 1, {2, 0, 0, 0, 0, 0, 0, 1, 5}), "flagged as a whole file");
  // Offset 36 is the place of id 3, as 3 * 12 = 36, but the header in the data names id 2.
  refused(fd, fileWrite("/home/rules", 36, 0, {2, 0, 0, 0, 0, 0, 0, 1, 5}), "record header does not match");
  // Place and id agree here; the header announces four data bytes and one follows.
  refused(fd, fileWrite("/home/rules", 24, 0, {2, 0, 0, 0, 0, 0, 0, 4, 5}), "record header does not match");
  // A hashed file can be read in one way: with the flag set and for the full 32 bytes. Each of
  // these two requests breaks one of those conditions.
  refused(fd, fileRead("/home/secret", 0, 32, 0), "hashed and read without the hash flag");
  refused(fd, fileRead("/home/secret", 0, 16, 1), "other than as its 32-byte hash");
  // A rules read takes one record from its header on.
  refused(fd, fileRead("/home/rules", 32, 4), "other than one record with its header");
  // The start is right but four bytes do not cover the header; the next request asks for two
  // records at once.
  refused(fd, fileRead("/home/rules", 24, 4), "other than one record with its header");
  refused(fd, fileRead("/home/rules", 24, 24), "other than one record with its header");
  refused(fd, {0x0A, 0x04, 0, 0, 0}, "commit of 5 bytes");
  sys::close(fd);
}

}  // namespace

namespace {

TEST_F(ClientModels, TheFirmwareKernelAnswersThePlatformQueries) {
  sim::FirmwareKernelState s;
  s.fitVersion = {15, 1, 100, 2};
  s.internalBuild = 0x01020304;
  // Each slot holds a result and a value, and the reply puts the result in byte 3 and the value
  // behind it. Queries number the slots from 1, so query 1 reads the first element. The unused
  // mark comes back as 0xE6.
  s.slots = {sim::KernelSlot{0, 0xA1B2C3D4}, sim::KernelSlot{0xE4, 0}, sim::KernelSlot{sim::kKernelSlotUnused, 0}};
  s.autotestKind = 1;
  s.autotestEnabled = true;
  s.clinkState = 1;
  auto client = std::make_shared<sim::FirmwareKernelClient>(s);
  int fd = connect(sim::kFirmwareKernelClientGuid, client);
  std::vector<uint8_t> fit(28, 0);
  fit[0] = 0xFF;
  fit[1] = 0x82;
  // The two numbers of each pair are swapped on the wire: 15.1 goes out as 1, 15 and 100.2 as 2,
  // 100, each in two bytes, low byte first. They fill the last eight of the 28 reply bytes.
  const uint8_t words[8] = {0x01, 0x00, 0x0F, 0x00, 0x02, 0x00, 0x64, 0x00};  // read back as 15.1.100.2
  std::copy(std::begin(words), std::end(words), fit.begin() + 20);
  const struct {
    std::vector<uint8_t> request, reply;
  } cases[] = {
      {{0xFF, 0x02, 0, 0}, fit},
      {{0xF0, 0x13, 0, 0}, {0xF0, 0x93, 0, 0, 0x04, 0x03, 0x02, 0x01}},
      {{0xFF, 0x15, 0, 0, 1}, {0xFF, 0x95, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1}},
      {{0xFF, 0x15, 0, 0, 2}, {0xFF, 0x95, 0, 0xE4, 0, 0, 0, 0}},
      {{0xFF, 0x15, 0, 0, 3}, {0xFF, 0x95, 0, 0xE6, 0, 0, 0, 0}},
      {{0x07, 0x01, 0, 0}, {0x07, 0x81, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
      {{0x00, 0x11, 0, 0}, {0x00, 0x91, 0, 0, 1, 0, 0, 0}},
  };
  // The casts print the group and command as numbers; a uint8_t would be streamed as a character.
  for (const auto& c : cases) EXPECT_EQ(exchange(fd, c.request), c.reply) << int(c.request[0]) << " " << int(c.request[1]);
  EXPECT_EQ(client->slotQueries, (std::vector<uint8_t>{1, 2, 3}));
  sys::close(fd);
}

TEST_F(ClientModels, TheFirmwareKernelRefusesMalformedPlatformQueries) {
  expectNoViolations = false;
  int fd = connect(sim::kFirmwareKernelClientGuid, std::make_shared<sim::FirmwareKernelClient>(sim::FirmwareKernelState{}));
  refused(fd, {0xFF, 0x02, 0, 0, 0}, "of 5 bytes, expected 4");
  refused(fd, {0xF0, 0x13, 0, 0, 0, 0, 0, 0}, "of 8 bytes, expected 4");
  refused(fd, {0xFF, 0x15, 0, 0}, "of 4 bytes, expected 5");
  // Slots run from 1 to 3, so 0 and 4 are the nearest values on either side.
  refused(fd, {0xFF, 0x15, 0, 0, 0}, "slot 0, not 1 to 3");
  refused(fd, {0xFF, 0x15, 0, 0, 4}, "slot 4, not 1 to 3");
  refused(fd, {0x00, 0x11, 0, 0, 1}, "of 5 bytes, expected 4");
  sys::close(fd);
}

std::vector<uint8_t> nfcQuery() { return {0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x01}; }

TEST_F(ClientModels, TheNfcClientAnswersTheVersionQuery) {
  sim::NfcState s;
  s.version = {2, 4, 0x1A};
  auto client = std::make_shared<sim::NfcClient>(s);
  int fd = connect(sim::kNfcClientGuid, client);
  auto reply = exchange(fd, nfcQuery());
  ASSERT_EQ(reply.size(), 16u);
  EXPECT_EQ(reply[1], 0);
  // The version sits in bytes 12 to 14. Byte 15 is left unchecked.
  EXPECT_EQ((std::vector<uint8_t>(reply.begin() + 12, reply.begin() + 15)), (std::vector<uint8_t>{2, 4, 0x1A}));
  // A set failure shows in the status byte; a cut reply stops where asked.
  client->state.status = 5;
  EXPECT_EQ(exchange(fd, nfcQuery())[1], 5);
  client->state.replyLength = 12;
  EXPECT_EQ(exchange(fd, nfcQuery()).size(), 12u);
  // Without this reset the reply would stay at 12 bytes, and the limit of 14 set next would not be
  // what cuts it.
  client->state.replyLength.reset();
  client->state.maxMessageLength = 14;
  EXPECT_EQ(exchange(fd, nfcQuery()).size(), 14u) << "no reply is longer than the maximum message length";
  // Failed and shortened replies count too: one query for each of the four exchanges.
  EXPECT_EQ(client->queries, 4u);
  sys::close(fd);
}

TEST_F(ClientModels, TheNfcClientRefusesMalformedRequests) {
  expectNoViolations = false;
  int fd = connect(sim::kNfcClientGuid, std::make_shared<sim::NfcClient>(sim::NfcState{}));
  std::vector<uint8_t> shortQuery = nfcQuery();
  shortQuery.pop_back();
  refused(fd, shortQuery, "request of 10 bytes, expected 11");
  std::vector<uint8_t> dirty = nfcQuery();
  dirty[3] = 1;
  refused(fd, dirty, "first eight bytes are not zero");
  std::vector<uint8_t> other = nfcQuery();
  other[10] = 2;
  refused(fd, other, "not the version query");
  sys::close(fd);
}

// Builds a 16-byte head and a 16-byte block. The head holds 0x03 in byte 1, the fixed word at 4,
// the block length 16 at 8 and a zero status at 12. The block opens with the command at 16 and is
// zero up to byte 31.
std::vector<uint8_t> reKeyRequest(uint32_t command) {
  std::vector<uint8_t> r = {0x00, 0x03, 0, 0};
  sim::putLe(r, 0x14000000, 4);
  sim::putLe(r, 16, 4);
  sim::putLe(r, 0, 4);
  sim::putLe(r, command, 4);
  r.resize(32, 0);
  return r;
}

TEST_F(ClientModels, TheReKeyClientAnswersBothCommands) {
  sim::ReKeyState s;
  s.reKeyNeeded = true;
  s.groupId = 0xA5C3;
  auto client = std::make_shared<sim::ReKeyClient>(s);
  int fd = connect(sim::kReKeyClientGuid, client);
  for (uint32_t command : {0x00030000u, 0x00010005u}) {
    auto reply = exchange(fd, reKeyRequest(command));
    // The reply keeps the 16-byte head, but its block is 24 bytes long, as the word at offset 8
    // says: 16 + 24 = 40.
    ASSERT_EQ(reply.size(), 40u);
    EXPECT_EQ(reply[1], 0x03);
    EXPECT_EQ(sim::getLe(reply, 4, 4), 0x14000000u);
    EXPECT_EQ(sim::getLe(reply, 8, 4), 24u);
    EXPECT_EQ(sim::getLe(reply, 12, 4), 0u);
    EXPECT_EQ(sim::getLe(reply, 16, 4), command);
    EXPECT_EQ(sim::getLe(reply, 24, 4), 0u);
    EXPECT_EQ(reply[32], 0x40);
    EXPECT_EQ(sim::getLe(reply, 36, 4), 0xA5C3u);
  }
  // Set failures: the head status, the command status, a reply cut short.
  client->state.headStatus = 3;
  client->state.commandStatus = 9;
  client->state.reKeyNeeded = false;
  // A set status is an answer and not a refusal: the reply arrives with both statuses in place,
  // and no violation is expected.
  auto failed = exchange(fd, reKeyRequest(0x00030000));
  EXPECT_EQ(sim::getLe(failed, 12, 4), 3u);
  EXPECT_EQ(sim::getLe(failed, 24, 4), 9u);
  EXPECT_EQ(failed[32], 0);
  // At 24 bytes the reply ends right before the command status at offset 24, so a reader gets a
  // good head and no result.
  client->state.replyLength = 24;
  EXPECT_EQ(exchange(fd, reKeyRequest(0x00010005)).size(), 24u);
  EXPECT_EQ(client->commands, (std::vector<uint32_t>{0x00030000, 0x00010005, 0x00030000, 0x00010005}));
  sys::close(fd);
}

TEST_F(ClientModels, TheReKeyClientRefusesMalformedRequests) {
  expectNoViolations = false;
  int fd = connect(sim::kReKeyClientGuid, std::make_shared<sim::ReKeyClient>(sim::ReKeyState{}));
  std::vector<uint8_t> shortRequest = reKeyRequest(0x00030000);
  shortRequest.pop_back();
  refused(fd, shortRequest, "request of 31 bytes, expected 32");
  // Each row spoils one byte of an otherwise valid request. Offset 7 is the top byte of the fixed
  // word, 8 the low byte of the block length, and 20 and 31 are the first and last of the zeros
  // after the command.
  const struct {
    size_t at;
    uint8_t value;
    const char* what;
  } corrupt[] = {
      {1, 0x02, "request head"}, {2, 1, "request head"}, {7, 0x15, "request head"},
      {12, 1, "request head"},   {8, 8, "block length 8"}, {20, 1, "not zero after the command"},
      {31, 1, "not zero after the command"},
  };
  for (const auto& c : corrupt) {
    // A fresh request for each row, so that one spoiled byte does not carry over into the next.
    std::vector<uint8_t> r = reKeyRequest(0x00030000);
    r[c.at] = c.value;
    refused(fd, r, c.what);
  }
  refused(fd, reKeyRequest(0x00030001), "unknown command 0x30001");
  sys::close(fd);
}

TEST_F(ClientModels, TheTouchClientAnswersTheTouchDataQuery) {
  sim::TouchState s;
  s.data = {10, 0x00FF, 0x0C41, 0x02, 0x00010203, 0x1000, 0x200, 1, 10, 2, 3};
  auto client = std::make_shared<sim::TouchClient>(s);
  int fd = connect(sim::kTouchClientGuid, client);
  auto reply = exchange(fd, sim::leWords({1}));
  ASSERT_EQ(reply.size(), 52u);
  // The fields are packed: single bytes at 32 to 34 push the two eight-byte fields to 35 and 43,
  // and the byte at 51 ends the 52-byte reply. Offset 0 is the command 1 with its top bit set.
  const struct {
    size_t offset;
    unsigned width;
    uint64_t value;
  } fields[] = {{0, 4, 0x80000001}, {4, 4, 10},      {8, 2, 0xFF}, {10, 2, 0x0C41}, {12, 4, 2},  {16, 4, 0x00010203},
                {20, 4, 0x1000},    {24, 4, 0x200},  {28, 4, 1},   {32, 1, 10},     {33, 1, 2},  {34, 1, 3},
                {35, 8, 0},         {43, 8, 0},      {51, 1, 0}};
  for (const auto& f : fields) EXPECT_EQ(sim::getLe(reply, f.offset, f.width), f.value) << "at " << f.offset;
  client->state.data.sensorStatus = sim::kTouchSensorNotFound;
  // The word at offset 4 was 10 above and follows the sensor status set a line earlier.
  EXPECT_EQ(sim::getLe(exchange(fd, sim::leWords({1})), 4, 4), 6u);
  // A length of 0 means no reply at all. The query is still counted, and unlike a refusal it
  // leaves no violation.
  client->state.replyLength = 0;
  EXPECT_TRUE(exchange(fd, sim::leWords({1})).empty());
  EXPECT_EQ(client->queries, 3u);
  sys::close(fd);
}

TEST_F(ClientModels, TheTouchClientRefusesMalformedRequests) {
  expectNoViolations = false;
  int fd = connect(sim::kTouchClientGuid, std::make_shared<sim::TouchClient>(sim::TouchState{}));
  // The length is checked against exactly one word, so a valid command with a word too many is
  // refused like one cut short.
  refused(fd, sim::leWords({1, 0}), "request of 8 bytes, expected 4");
  refused(fd, {1, 0}, "request of 2 bytes, expected 4");
  refused(fd, sim::leWords({2}), "unknown command 0x2");
  sys::close(fd);
}

}  // namespace
