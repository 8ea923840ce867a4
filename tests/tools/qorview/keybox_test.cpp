// The keybox client: provisioning from a file and the provisioned query,
// with the checks on each reply.
#include "tools/qorview/keybox.h"

#include <fstream>

#include "sim/scenarios/platform_parts.h"
#include "tests/tools/qorview/platform_fixture.h"

namespace {

class Keybox : public qvtest::PlatformTest {
 protected:
  void SetUp() override {
    base();
    client = &sim::addKeyboxClient(machine, sim::KeyboxState{});
    start();
  }
  // A keybox file of n bytes 0, 1, 2, ...; its path.
  std::string file(size_t n) {
    // Every call writes to the same name, so only the file made last exists. The sizes used stay
    // below 256, so each byte equals its index.
    std::string bytes;
    for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(i));
    dir.write("keybox.bin", bytes);
    return dir.file("keybox.bin");
  }
  // Set in SetUp, once the client has been added to the machine. The tests change its state
  // through this pointer between calls, and nothing here deletes it.
  sim::KeyboxClient* client = nullptr;
};

TEST_F(Keybox, TheQueryAnswersWhetherOneIsProvisioned) {
  EXPECT_EQ(IsKeyboxProvisioned(), kStatusKeyboxNotProvisioned);
  client->state.provisioned = true;
  EXPECT_EQ(IsKeyboxProvisioned(), 0);
  EXPECT_EQ(client->queries, 2u);
  // The reply's first 16 bytes are what counts.
  client->state.replyPadding = 8;
  EXPECT_EQ(IsKeyboxProvisioned(), 0);
}

TEST_F(Keybox, TheQueryChecksItsReply) {
  // With a keybox in place the answer would be status 0, so a check that was skipped would show up
  // as success.
  client->state.provisioned = true;
  // An empty optional leaves that field as the client would send it. Each case alters one field,
  // so the status tells which check refused the reply.
  struct Case {
    std::optional<uint32_t> version, command, length;
    int status;
  } cases[] = {
      {0x00020000, {}, {}, 447},
      {{}, 0x000A000F, {}, 448},
      {{}, 0x800A000E, {}, 448},
      {{}, {}, 1, 449},
  };
  for (const Case& c : cases) {
    client->state.replyApiVersion = c.version;
    client->state.replyCommand = c.command;
    client->state.replyLength = c.length;
    EXPECT_EQ(IsKeyboxProvisioned(), c.status);
  }
}

// A reply that ends inside its header is no answer: the fields that did not
// arrive are not read as zeros (status 0 would say provisioned, or accepted).
TEST_F(Keybox, AReplyShorterThanItsHeaderIsError32) {
  client->state.provisioned = true;
  std::string path = file(144);
  // The header is 16 bytes. No bytes at all is a receive failure, 41; anything from 1 to 15 is a
  // reply that cannot be read, 32.
  for (size_t cut : {0u, 8u, 12u, 15u}) {
    client->state.replyCut = cut;
    EXPECT_EQ(IsKeyboxProvisioned(), cut == 0 ? 41 : 32) << cut;
    EXPECT_EQ(ProvisionKeybox(path.c_str()), cut == 0 ? 41 : 32) << cut;
  }
  client->state.replyCut = 16;
  EXPECT_EQ(IsKeyboxProvisioned(), 0);
}

TEST_F(Keybox, AKeyboxFileIsSentAsItIs) {
  std::string path = file(144);
  EXPECT_EQ(ProvisionKeybox(path.c_str()), 0);
  ASSERT_EQ(client->keyboxes.size(), 1u);
  for (size_t i = 0; i < 144; ++i) EXPECT_EQ(client->keyboxes[0][i], i) << i;
  EXPECT_TRUE(client->state.provisioned);
  EXPECT_EQ(IsKeyboxProvisioned(), 0);
  EXPECT_EQ(printed(), "");  // nothing of it is shown
}

TEST_F(Keybox, OnlyAFileOfExactly144BytesIsSent) {
  // A null path, a file that cannot be found and a wrong size each have their own status, and all
  // are settled before anything reaches the client.
  EXPECT_EQ(ProvisionKeybox(nullptr), 2);
  EXPECT_EQ(ProvisionKeybox(dir.file("absent.bin").c_str()), 435);
  for (size_t n : {0, 143, 145}) EXPECT_EQ(ProvisionKeybox(file(n).c_str()), 436) << n;
  EXPECT_TRUE(client->keyboxes.empty());
}

TEST_F(Keybox, TheFirmwaresAnswerIsMapped) {
  // Six answers have a status of their own; the others tried, 0x000F0001 and 1, share 446.
  struct Case {
    uint32_t answer;
    int status;
  } cases[] = {{0x000F0004, 444}, {0x000F000B, 445}, {0x000F0034, 440}, {0x000F0035, 441},
               {0x000F0036, 442}, {0x000F0037, 443}, {0x000F0001, 446}, {1, 446}};
  std::string path = file(144);
  for (const Case& c : cases) {
    client->state.provisionStatus = c.answer;
    EXPECT_EQ(ProvisionKeybox(path.c_str()), c.status) << std::hex << c.answer;
  }
  EXPECT_FALSE(client->state.provisioned);
}

TEST_F(Keybox, TheProvisioningReplyIsCheckedFirst) {
  std::string path = file(144);
  // The query accepts extra bytes after the header, but provisioning refuses even one.
  client->state.replyPadding = 1;  // longer than its header
  EXPECT_EQ(ProvisionKeybox(path.c_str()), 52);
  client->state.replyPadding = 0;
  client->state.replyApiVersion = 0x00020000;
  // This answer alone would give 444. It stays set for the rest of the test, so 437 to 439 show
  // that the header is checked before the answer is mapped.
  client->state.provisionStatus = 0x000F0004;
  EXPECT_EQ(ProvisionKeybox(path.c_str()), 437);
  // Each wrong field is put right before the next is set, as the earlier check would otherwise
  // decide the status.
  client->state.replyApiVersion.reset();
  client->state.replyCommand = 0x800A000F;
  EXPECT_EQ(ProvisionKeybox(path.c_str()), 438);
  client->state.replyCommand.reset();
  client->state.replyLength = 16;
  EXPECT_EQ(ProvisionKeybox(path.c_str()), 439);
}

TEST_F(Keybox, TalkingToTheClientCanFail) {
  // A client whose messages are too short is not sent the request.
  client->state.maxMessageLength = 0;
  EXPECT_EQ(IsKeyboxProvisioned(), 43);
  // The provisioning request is a 16-byte header and the 144 keybox bytes, 160 in all, so 159 is
  // just too short. The query still fits.
  client->state.maxMessageLength = 159;
  EXPECT_EQ(ProvisionKeybox(file(144).c_str()), 43);
  EXPECT_EQ(IsKeyboxProvisioned(), kStatusKeyboxNotProvisioned);
  EXPECT_TRUE(client->keyboxes.empty());
  client->state.maxMessageLength = 512;
  machine.hostInterface().faults.refuseConnect = true;
  EXPECT_EQ(IsKeyboxProvisioned(), 21);
  EXPECT_EQ(ProvisionKeybox(file(144).c_str()), 21);
  // Connecting has to work again, or the call would stop at 21 and never reach the dropped
  // request.
  machine.hostInterface().faults.refuseConnect = false;
  machine.hostInterface().faults.dropRequests = true;
  EXPECT_EQ(IsKeyboxProvisioned(), 31);
  // Failed calls must close their connection too, so no descriptor may be left open after all of
  // the above.
  EXPECT_EQ(machine.hostInterface().openDescriptors, 0u);
}

}  // namespace
