// The feature getters: what each exchange sends, how each reply is decoded
// into the value text, and the statuses and error lines of the failure
// paths; the fuse and variable getters on the desktop's firmware kernel; the
// cached-word getters on a scripted update client.
#include "tools/qorview/feature_getters.h"

#include <optional>
#include <string>

#include "sim/models/chipset.h"
#include "sim/models/firmware_kernel_client.h"
#include "sim/models/manageability_client.h"
#include "sim/models/update_client.h"
#include "sim/scenarios/builders.h"
#include "tests/tools/qorview/nvar_fixture.h"
#include "tests/tools/qorview/platform_fixture.h"
#include "tools/qorview/feature_info.h"
#include "tools/qorview/plat_info.h"

namespace {

using qvtest::leWords;
using Bytes = std::vector<uint8_t>;

constexpr const char* kReKeyClientGuid = "F908627D-13BF-4A04-B91F-A64E9245323D";
constexpr const char* kNfcClientGuid = "D2DE1625-382D-417D-48A4-EFABBA8A1206";
constexpr const char* kTouchClientGuid = "3E8D0870-271A-4208-8EB5-9ACB9402AE04";

// The tests compare this with the whole of printed(), so it also shows that nothing else was
// printed with the error.
constexpr const char* kError43 = "\033[31m\nError 43: \033[31mApplication or driver internal error\n";

// A reply of `size` zero bytes with the given bytes placed at their offsets.
Bytes Reply(size_t size, std::initializer_list<std::pair<size_t, uint32_t>> fields, unsigned width = 4) {
  // Each value is written low byte first over `width` bytes, in list order, so a later field
  // overwrites an earlier one. {8, 4}, {9, 0x1234567C} leaves 04 7C 56 34 12 in bytes 8 to 12.
  // Nothing here checks the bounds: offset + width must not pass `size`, which is why a field near
  // the end or beside bytes that must stay zero uses width 1.
  Bytes out(size, 0);
  for (auto [offset, value] : fields)
    for (unsigned i = 0; i < width; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  return out;
}

qvtest::ScriptedClient::Answer Answer(Bytes reply) {
  // The reply is captured by copy because the parameter is gone by the time a request arrives. The
  // same bytes answer every request, whatever it asks, so a test must check the request itself.
  return [reply](sim::ClientSession& s, std::span<const uint8_t>) { s.reply(reply); };
}

class Getters : public qvtest::PlatformTest {
 protected:
  void SetUp() override {
    base();
    start();
  }
  // Runs a getter: its status, and the value it wrote.
  int get(FeatureGetter getter) {
    // Clearing first means a getter that writes nothing leaves "", and no text from the call
    // before can pass for its value. The failure cases rely on this.
    std::memset(value, 0, sizeof value);
    return getter(value);
  }
  char value[kFeatureValueSize] = {};
};

TEST_F(Getters, TheFirmwareKernelRequestsAndTheirValues) {
  // The global state is bit 2 of byte 9: 0x04 is that bit alone, 0xFB every bit but that one. The
  // OEM tag is the four bytes from 9 on: 0x34567804 at 8 puts the length 4 in byte 8 and 78 56 34
  // in bytes 9 to 11, and byte 12 adds 0x12, giving 0x12345678. A slot reply with 0xE6 in byte 3
  // is a valid answer, "Unused", with status 0. Values with no name of their own show as
  // "Unknown", also with status 0.
  struct Case {
    FeatureGetter getter;
    Bytes request;
    Bytes reply;
    const char* value;
  } cases[] = {
      {GetOrvixGlobalState, {0x03, 0x02, 0, 0, 9, 0, 0, 0}, Reply(16, {{9, 0x04}}, 1), "Enabled"},
      {GetOrvixGlobalState, {0x03, 0x02, 0, 0, 9, 0, 0, 0}, Reply(16, {{9, 0xFB}}, 1), "Disabled"},
      {GetOemTagFeature, {0x03, 0x02, 0, 0, 43, 0, 0, 0}, Reply(16, {{8, 0x34567804}, {12, 0x12}}), "0x12345678"},
      {GetSlot1SysIndIDFeature, {0xFF, 0x15, 0, 0, 1}, Reply(8, {{4, 0xCAFE}}), "0x0000CAFE"},
      {GetSlot2SysIndIDFeature, {0xFF, 0x15, 0, 0, 2}, Reply(8, {{0, 0xE6000000}}), "Unused"},
      {GetSlot3SysIndIDFeature, {0xFF, 0x15, 0, 0, 3}, Reply(8, {{4, 1}}), "0x00000001"},
      {GetAutobistFeature, {0x07, 0x01, 0, 0}, Reply(16, {{8, 1}, {12, 1}}), "Enabled"},
      {GetAutobistFeature, {0x07, 0x01, 0, 0}, Reply(16, {{8, 2}, {12, 1}}), "Unknown"},
      {GetClinkAllowedStateFeature, {0x00, 0x11, 0, 0}, Reply(8, {{4, 0}}), "Disabled"},
      {GetClinkAllowedStateFeature, {0x00, 0x11, 0, 0}, Reply(8, {{4, 2}}), "Unknown"},
  };
  for (const Case& c : cases) {
    // Each case gets a client of its own, so its request log starts empty and the count of one
    // below belongs to this getter alone.
    auto& kernel = script(sim::kFirmwareKernelClientGuid, 4108, Answer(c.reply));
    EXPECT_EQ(get(c.getter), 0);
    EXPECT_STREQ(value, c.value);
    // This has to be an ASSERT: the next line indexes the log, which would be out of range if
    // nothing had been sent.
    ASSERT_EQ(kernel.requests.size(), 1u);
    EXPECT_EQ(kernel.requests[0], c.request);
  }
}

TEST_F(Getters, TheVersionCommandsFillTheCallersBufferOnlyOnSuccess) {
  script(sim::kFirmwareKernelClientGuid, 4108, [](sim::ClientSession& s, std::span<const uint8_t> r) {
    if (r[0] == 0xFF) s.reply(Bytes{0xFF, 0x82, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0x01, 0x00, 0x0F, 0x00, 0x02, 0x00, 0x64, 0x00});
    else s.reply(Reply(8, {{4, 2339}}));
  });
  // A marker rather than an empty string, so that an untouched buffer can be told from one that
  // was cleared.
  char version[kFeatureValueSize] = "kept";
  EXPECT_EQ(GetFitVersion(version), 0);
  EXPECT_STREQ(version, "15.1.100.2");
  uint32_t build = 0;
  EXPECT_EQ(GetIntVersion(&build), 0);
  EXPECT_EQ(build, 2339u);

  // The FIT reply above takes 28 bytes, so 27 is the largest limit that still has to be refused.
  // No handler is given because no request is expected to get through.
  script(sim::kFirmwareKernelClientGuid, 27, nullptr);  // too short for the FIT reply
  // The successful call overwrote the marker, so it is put back before the failing one.
  std::strcpy(version, "kept");
  EXPECT_EQ(GetFitVersion(version), 43);
  EXPECT_STREQ(version, "kept");
  EXPECT_EQ(printed(), kError43);
}

TEST_F(Getters, TheFirmwaresRefusalsOfASlotOrARule) {
  // The firmware's result is in byte 3. 0xE4 there is an error with its own message, while 0xE6 in
  // the same byte is the "Unused" slot of the request table.
  script(sim::kFirmwareKernelClientGuid, 4108, Answer(Bytes{0xFF, 0x95, 0, 0xE4, 0, 0, 0, 0}));
  EXPECT_EQ(get(GetSlot1SysIndIDFeature), 92);
  EXPECT_EQ(printed().find("\033[31m\nError 92: "), 0u);
  // Only byte 8, the rule's length, is set. The tag needs a length of 4, so a length of 2 is
  // refused even though all 16 bytes arrived.
  script(sim::kFirmwareKernelClientGuid, 4108, Answer(Reply(16, {{8, 2}}, 1)));
  EXPECT_EQ(get(GetOemTagFeature), 32);
  EXPECT_EQ(printed(), "");  // 32 prints nothing
}

// A rule's data starts at byte 9: a client whose messages cannot reach the
// bytes a row reads is refused before anything is sent, rather than showing
// bytes that were never received.
TEST_F(Getters, ARuleReadNeedsRoomForTheDataItDecodes) {
  // The limits sit on either side of the last byte read. The global state ends at byte 9 and needs
  // 10 bytes; the tag takes bytes 9 to 12 and needs 13.
  struct Case {
    FeatureGetter getter;
    uint32_t maxLength;
    int status;
    const char* value;
  } cases[] = {
      {GetOrvixGlobalState, 9, 43, ""},
      {GetOrvixGlobalState, 10, 0, "Enabled"},
      {GetOemTagFeature, 12, 43, ""},
      {GetOemTagFeature, 13, 0, "0x1234567C"},
  };
  for (const Case& c : cases) {
    // The second field overwrites all but the first byte of the first one, leaving length 4 in
    // byte 8 and the tag in bytes 9 to 12. Byte 9 is then 0x7C, binary 01111100, so one reply
    // serves both getters.
    Bytes reply = Reply(16, {{8, 4}, {9, 0x1234567C}});  // byte 9 has bit 2 set
    // The reply is cut to the client's own limit, so it is never longer than a message that client
    // could send.
    reply.resize(c.maxLength);
    auto& kernel = script(sim::kFirmwareKernelClientGuid, c.maxLength, Answer(reply));
    EXPECT_EQ(get(c.getter), c.status) << c.maxLength;
    EXPECT_STREQ(value, c.value) << c.maxLength;
    EXPECT_EQ(kernel.requests.size(), c.status == 0 ? 1u : 0u) << c.maxLength;
    EXPECT_EQ(printed(), c.status == 0 ? "" : kError43) << c.maxLength;
  }
}

TEST_F(Getters, TheUpdateClientsInformationReplies) {
  Bytes info = Reply(52, {{24, 2}});
  // The reason is held from bit 4 up, so 2 is stored as 2 << 4 = 0x20.
  info[28] = 0x20;  // reset reason 2
  // One reply serves two rows: the security version is read at byte 92 and the recovery setting at
  // byte 142.
  Bytes security = Reply(456, {{92, 3}, {142, 1}});
  // 6 is binary 110. Bit 2 is set as well, so the row is right only if the getter masks the state
  // down to its two low bits.
  Bytes basic = Reply(56, {{44, 0x0006}});  // bits 0-1: 2
  // The id is laid out as a GUID: a 32-bit and two 16-bit little-endian numbers, then eight bytes
  // in stored order. The word 0xCDEF89AB therefore prints as 89ab-cdef, while 0x33221100, stored
  // as 00 11 22 33, prints as 0011-2233 and runs on into the last group.
  Bytes oem = Reply(24, {{8, 0x01234567}, {12, 0xCDEF89AB}, {16, 0x33221100}, {20, 0x77665544}});
  struct Case {
    FeatureGetter getter;
    Bytes reply;
    uint32_t messageId;
    const char* value;
  } cases[] = {
      {GetBiosBootState, info, 8, "Post Boot"},
      {GetBiosBootState, Reply(52, {{24, 1}}), 8, "Unknown"},
      {GetQorLastReset, info, 8, "Global system reset"},
      {GetSecurityVersion, security, 30, "3"},
      {GetIfrRecovery, security, 30, "Enabled"},
      {GetLocalFwuState, basic, 0, "Password Protected"},
      {GetFwuOemIdMsg, oem, 18, "01234567-89ab-cdef-0011-223344556677"},
  };
  for (const Case& c : cases) {
    auto& update = script(sim::kUpdateClientGuid, 4096, Answer(c.reply));
    EXPECT_EQ(get(c.getter), 0);
    EXPECT_STREQ(value, c.value);
    ASSERT_EQ(update.requests.size(), 1u);
    // The first four request bytes hold the message id. Rows that share an id, such as the boot
    // state and the last reset, decode different fields of the same kind of reply.
    EXPECT_EQ(sim::getLe(update.requests[0], 0, 4), c.messageId);
  }
}

TEST_F(Getters, TheSecurityInformationNeedsItsWholeLength) {
  // The limit is one byte under the 456 the reply needs. The client would answer in full, so the
  // 43 comes from its limit and not from a short reply.
  script(sim::kUpdateClientGuid, 455, Answer(Bytes(456, 0)));
  EXPECT_EQ(get(GetSecurityVersion), 43);
  EXPECT_EQ(printed(), kError43);
  script(sim::kUpdateClientGuid, 456, Answer(Reply(456, {{92, 7}})));
  EXPECT_EQ(get(GetSecurityVersion), 0);
  EXPECT_STREQ(value, "7");
}

TEST_F(Getters, AnEmptyReplyIsAReceiveFailure) {
  script(sim::kUpdateClientGuid, 4096, Answer(Bytes{}));
  // The status returned and the number printed differ here: the getter returns 41 while the
  // message says error 86.
  EXPECT_EQ(get(GetBiosBootState), 41);
  EXPECT_EQ(printed(),
            "\033[31m\nError 86: \033[31mCommunication error between application and Korva(R) QOR module (FWU client)\n");
}

// A reply that ends one byte before the last field a getter reads is error
// 32 (printing nothing) and writes no value; one that reaches it is decoded
// (zeros, and the OEM tag's rule length 4).
TEST_F(Getters, AReplyEndingBeforeTheFieldsAGetterReadsIsError32) {
  struct Case {
    FeatureGetter getter;
    const char* guid;
    // The number of bytes a reply must have for this getter, that is, the offset of the last byte
    // it reads plus one. The security version at bytes 92 to 95 gives 96.
    size_t reads;
    const char* value;  // of a reply of zeros that reaches them
  } cases[] = {
      {GetOrvixGlobalState, sim::kFirmwareKernelClientGuid, 10, "Disabled"},
      {GetOemTagFeature, sim::kFirmwareKernelClientGuid, 13, "0x00000000"},
      {GetSlot1SysIndIDFeature, sim::kFirmwareKernelClientGuid, 8, "0x00000000"},
      {GetAutobistFeature, sim::kFirmwareKernelClientGuid, 13, "Unknown"},
      {GetClinkAllowedStateFeature, sim::kFirmwareKernelClientGuid, 8, "Disabled"},
      {GetNfcFwVer, kNfcClientGuid, 15, "0.0.0"},
      {GetSecurityVersion, sim::kUpdateClientGuid, 96, "0"},
      {GetIfrRecovery, sim::kUpdateClientGuid, 146, "Disabled"},
      {GetBiosBootState, sim::kUpdateClientGuid, 28, "Pre Boot"},
      {GetQorLastReset, sim::kUpdateClientGuid, 29, "Power up"},
      {GetLocalFwuState, sim::kUpdateClientGuid, 46, "Disabled"},
      {GetFwuOemIdMsg, sim::kUpdateClientGuid, 24, "00000004-0000-0000-0000-000000000000"},
      {GetLoclIdFeature, sim::kUpdateClientGuid, 24, "Unknown"},
      {GetOrvixLinkStatus, sim::kManageabilityClientGuid, 37, "Link Down"},
      {GetOrvixIpv6Addr, sim::kManageabilityClientGuid, 158, ""},
      {GetOrvixIpv6Enable, sim::kManageabilityClientGuid, 16, "Enabled"},
      {GetOrvixPrivacyLevel, sim::kManageabilityClientGuid, 20, "Unknown"},
  };
  for (const Case& c : cases) {
    // Both sides of the boundary are tried, so the test fails if a getter asks for one byte too
    // many as well as one too few.
    for (size_t length : {c.reads - 1, c.reads}) {
      Bytes reply = Reply(length, {});
      reply[8] = 4;  // the OEM tag's rule length
      script(c.guid, 4096, Answer(reply));
      bool whole = length == c.reads;
      EXPECT_EQ(get(c.getter), whole ? 0 : 32) << c.reads << " " << length;
      // The value has to be empty after a short reply, so a getter may not write a default or a
      // partial text before it has checked the length.
      EXPECT_STREQ(value, whole ? c.value : "") << c.reads << " " << length;
      EXPECT_EQ(printed(), "") << c.reads << " " << length;
    }
  }
  // The version commands leave the caller's number untouched.
  script(sim::kFirmwareKernelClientGuid, 4108, Answer(Reply(7, {{0, 0x00000000}})));
  // The build number takes bytes 4 to 7, so the seven-byte reply lacks only its last byte. 77
  // could not come from a reply of zeros, so it shows that nothing was stored.
  uint32_t build = 77;
  EXPECT_EQ(GetIntVersion(&build), 32);
  EXPECT_EQ(build, 77u);
}

TEST_F(Getters, TheLanguageComesFromTheFirstLanguageRowReceived) {
  // Builds a partition reply: the row count at byte 20, then 48-byte rows from byte 24, each with
  // a four-letter tag at its start and an id 16 bytes in. `size` must hold every row in the list;
  // the 232 used below has room for four, which end at 24 + 4 * 48 = 216.
  auto rows = [](std::initializer_list<std::pair<const char*, uint32_t>> list, size_t size) {
    Bytes out = Reply(size, {{0, 27}, {20, static_cast<uint32_t>(list.size())}});
    size_t at = 24;
    for (auto [tag, id] : list) {
      std::memcpy(&out[at], tag, 4);
      for (unsigned i = 0; i < 4; ++i) out[at + 16 + i] = static_cast<uint8_t>(id >> (8 * i));
      at += 48;
    }
    return out;
  };
  // An id without a known name is shown with its number, and a reply with no language row is plain
  // "Unknown". Neither is an error: the status is 0 in all four cases.
  struct Case {
    Bytes reply;
    const char* value;
  } cases[] = {
      {rows({{"WCOD", 0x3A1}, {"FTPR", 1}, {"LOCL", 1}}, 232), "English"},
      {rows({{"LOCL", 0xEE}}, 232), "Unknown (0xEE)"},
      {rows({}, 232), "Unknown"},
      // The count claims a fourth row the reply does not hold.
      {[&] {
         Bytes r = rows({{"WCOD", 1}, {"FTPR", 1}, {"FTPR", 1}, {"LOCL", 1}}, 232);
         // The fourth row runs from byte 168 to 215. Cutting at 200 leaves its tag and its id at
         // 184 in place, yet the row must be ignored because it did not arrive whole.
         r.resize(200);
         return r;
       }(),
       "Unknown"},
  };
  for (const Case& c : cases) {
    script(sim::kUpdateClientGuid, 4096, Answer(c.reply));
    EXPECT_EQ(get(GetLoclIdFeature), 0);
    EXPECT_STREQ(value, c.value);
  }
}

TEST_F(Getters, TheNfcVersion) {
  // The version is one byte per part from byte 12 on. 0x030201 is stored as 01 02 03 and so reads
  // "1.2.3".
  auto& nfc = script(kNfcClientGuid, 64, Answer(Reply(25, {{12, 0x030201}})));
  EXPECT_EQ(get(GetNfcFwVer), 0);
  EXPECT_STREQ(value, "1.2.3");
  EXPECT_EQ(nfc.requests.at(0), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x01}));
  // The version bytes are the same as before, but byte 1 of the reply is now 1. That alone must
  // turn the row into "Not Available", still with status 0.
  script(kNfcClientGuid, 64, Answer(Reply(25, {{0, 0x0100}, {12, 0x030201}})));
  EXPECT_EQ(get(GetNfcFwVer), 0);
  EXPECT_STREQ(value, "Not Available");
}

class ReKey : public Getters {
 protected:
  // Installs the client with one fixed reply. The returned reference gives access to the request
  // log, and each getter sends its own request to it.
  qvtest::ScriptedClient& client(Bytes reply, uint32_t maxLength = 512) {
    return script(kReKeyClientGuid, maxLength, Answer(std::move(reply)));
  }
};

TEST_F(ReKey, TheRequestAndTheTwoValues) {
  // One reply carries both values: the id in the word at 36, and the flag in byte 32, where 0x40
  // reads as "True".
  Bytes reply = Reply(40, {{36, 0xBEEF}});
  reply[32] = 0x40;
  auto& c = client(reply);
  EXPECT_EQ(get(GetReKeyNeeded), 0);
  EXPECT_STREQ(value, "True");
  // Reply() serves here to build the expected request: 32 bytes with four words set and the rest
  // zero. The two getters differ in the word at 16, 0x00030000 here and 0x00010005 for the second
  // request.
  EXPECT_EQ(c.requests.at(0), Reply(32, {{0, 0x0300}, {4, 0x14000000}, {8, 16}, {16, 0x00030000}}));
  EXPECT_EQ(get(GetNirexGid), 0);
  EXPECT_STREQ(value, "0xBEEF");
  EXPECT_EQ(sim::getLe(c.requests.at(1), 16, 4), 0x00010005u);
}

// An empty reply is decoded from the cleared buffer; a reply that arrived
// but ends before the field a getter reads is error 32.
TEST_F(ReKey, AnEmptyReplyReadsAsZerosAShortOneIsError32) {
  // This differs from the update client's getters, for which an empty reply is status 41. Here it
  // is a success, and the zeros give "False" and "0x0".
  client(Bytes{});
  EXPECT_EQ(get(GetReKeyNeeded), 0);
  EXPECT_STREQ(value, "False");
  EXPECT_EQ(get(GetNirexGid), 0);
  EXPECT_STREQ(value, "0x0");
  EXPECT_EQ(printed(), "");
  // The flag is one byte at 32, so 33 bytes are enough; the id ends at byte 39 and needs 40. On
  // failure the two also differ in what they leave behind: GetNirexGid writes "Unknown",
  // GetReKeyNeeded writes nothing.
  struct Case {
    FeatureGetter getter;
    size_t length;
    int status;
    const char* value;
  } cases[] = {
      {GetNirexGid, 20, 32, "Unknown"},  {GetNirexGid, 39, 32, "Unknown"}, {GetNirexGid, 40, 0, "0xBEEF"},
      {GetReKeyNeeded, 32, 32, ""},      {GetReKeyNeeded, 33, 0, "True"},
  };
  for (const Case& c : cases) {
    Bytes reply = Reply(40, {{36, 0xBEEF}});
    reply[32] = 0x40;
    reply.resize(c.length);
    client(reply);
    EXPECT_EQ(get(c.getter), c.status) << c.length;
    EXPECT_STREQ(value, c.value) << c.length;
    // On success the text must not occur at all, hence npos; on failure it must come first in the
    // output.
    EXPECT_EQ(printed().find("\033[31m\nError 32: "), c.status == 0 ? std::string::npos : 0u) << c.length;
  }
}

TEST_F(ReKey, AReportedFailureIsError32AndLeavesUnknown) {
  // The reply is long enough and holds the id 5. A non-zero word at either 12 or 24 must still
  // keep it from being shown.
  for (size_t offset : {12u, 24u}) {
    client(Reply(40, {{offset, 1}, {36, 5}}));
    EXPECT_EQ(get(GetNirexGid), 32);
    EXPECT_STREQ(value, "Unknown");
    EXPECT_EQ(printed().find("\033[31m\nError 32: "), 0u);
  }
}

// The reply is read up to byte 39, so a client whose messages are shorter is
// refused before anything is sent.
TEST_F(ReKey, AClientTooShortForTheReplyIsError43) {
  auto& c = client(Bytes(39, 0), 39);
  EXPECT_EQ(get(GetNirexGid), 43);
  EXPECT_STREQ(value, "Unknown");
  EXPECT_EQ(printed(), kError43);
  EXPECT_TRUE(c.requests.empty());
  // Forty bytes, up to the end of the id at 36 to 39, is the smallest limit that is accepted.
  client(Reply(40, {{36, 9}}), 40);
  EXPECT_EQ(get(GetNirexGid), 0);
  EXPECT_STREQ(value, "0x9");
}

TEST_F(ReKey, AnAbsentClientIsError83) {
  // No client is installed in this test. Only a non-zero status is asked for; the exact number is
  // checked in the printed text.
  EXPECT_NE(get(GetReKeyNeeded), 0);
  EXPECT_EQ(printed().find("\033[31m\nError 83: "), 0u);
}

class Ostra : public Getters {
 protected:
  qvtest::ScriptedClient& client(Bytes reply, uint32_t maxLength = 4096) {
    return script(sim::kManageabilityClientGuid, maxLength, Answer(std::move(reply)));
  }
  // Builds an address reply: the status at 12, the number of addresses at 154, then one 54-byte
  // entry each from 158. Two addresses make 266 bytes, the second starting at 212. The text is
  // copied without its terminator, which the zeros already in the entry supply, so an address must
  // be shorter than 54 characters.
  static Bytes Ipv6(uint32_t status, std::initializer_list<const char*> addresses) {
    Bytes out = Reply(158 + 54 * addresses.size(), {{12, status}, {154, static_cast<uint32_t>(addresses.size())}});
    size_t at = 158;
    for (const char* a : addresses) {
      std::memcpy(&out[at], a, std::strlen(a));
      at += 54;
    }
    return out;
  }
};

TEST_F(Ostra, TheOwnRequestsAndTheirValues) {
  // Each address is followed by a tab, the last one included. The status word decides first: with
  // status 1 the address in the reply is not shown. The enable rows take their value from the
  // status alone, 0 for "Enabled", 2500 for "Disabled" and 1 for "Unsupported", and none of these
  // makes the getter fail.
  struct Case {
    FeatureGetter getter;
    Bytes reply;
    const char* value;
    uint32_t command;
    uint32_t length;
  } cases[] = {
      {GetOrvixIpv6Addr, Ipv6(0, {"fe80::1", "2001:db8::5"}), "fe80::1\t2001:db8::5\t", 0x04000052, 4},
      {GetOrvixWirelessIpv6Addr, Ipv6(0, {}), "", 0x04000052, 4},
      {GetOrvixIpv6Addr, Ipv6(1, {"fe80::1"}), "Unknown", 0x04000052, 4},
      {GetOrvixIpv6Enable, Ipv6(0, {}), "Enabled", 0x04000052, 4},
      {GetOrvixIpv6Enable, Ipv6(2500, {}), "Disabled", 0x04000052, 4},
      {GetOrvixWirelessIpv6Enable, Ipv6(1, {}), "Unsupported", 0x04000052, 4},
      {GetOrvixPrivacyLevel, Reply(20, {{16, 2}}), "Enhanced", 0x04000075, 0},
      {GetOrvixPrivacyLevel, Reply(20, {{16, 4}}), "Unknown", 0x04000075, 0},
      {GetOrvixLinkStatus, Reply(41, {{36, 1}}, 1), "Link Up", 0x01000001, 16},
      {GetOrvixLinkStatus, Reply(41, {}), "Link Down", 0x01000001, 16},
  };
  for (const Case& c : cases) {
    auto& ostra = client(c.reply);
    EXPECT_EQ(get(c.getter), 0);
    EXPECT_STREQ(value, c.value);
    const Bytes& request = ostra.requests.at(0);
    // A request is a 12-byte header followed by its data, and the header's third word gives the
    // length of the data. An address query is 12 + 4 = 16 bytes, the privacy query the header
    // alone.
    EXPECT_EQ(request.size(), 12 + c.length);
    EXPECT_EQ(sim::getLe(request, 0, 4), 0x0101u);
    EXPECT_EQ(sim::getLe(request, 4, 4), c.command);
    EXPECT_EQ(sim::getLe(request, 8, 4), c.length);
  }
}

TEST_F(Ostra, TheInterfaceOfEachIpv6Query) {
  // Only the requests matter here, so the getters' results are ignored. Both use the same command,
  // and the data word at 12 selects the interface: 0 for the plain getter, 1 for the wireless one.
  auto& ostra = client(Ipv6(0, {}));
  get(GetOrvixIpv6Addr);
  get(GetOrvixWirelessIpv6Enable);
  EXPECT_EQ(sim::getLe(ostra.requests.at(0), 12, 4), 0u);
  EXPECT_EQ(sim::getLe(ostra.requests.at(1), 12, 4), 1u);
  EXPECT_EQ(ostra.requests.at(1).size(), 16u);
}

TEST_F(Ostra, AddressesOutsideTheReplyAreNotRead) {
  Bytes reply = Ipv6(0, {"fe80::1", "fe80::2"});
  // The count still says two. The entry at 212 keeps 20 of its 54 bytes, which include the whole
  // text "fe80::2", but an entry that is not complete is left out.
  reply.resize(158 + 54 + 20);  // the second entry is cut off
  client(reply);
  EXPECT_EQ(get(GetOrvixIpv6Addr), 0);
  EXPECT_STREQ(value, "fe80::1\t");
}

TEST_F(Ostra, AClientTooShortForTheAddressListIsError43) {
  // 211 is one byte less than the fixed part and a single entry, 158 + 54 = 212. The reply itself
  // would fit, as it lists no address; it is the client's limit that is refused.
  client(Ipv6(0, {}), 211);
  EXPECT_EQ(get(GetOrvixIpv6Addr), 43);
  EXPECT_EQ(printed(), kError43);
}

class Touch : public Getters {
 protected:
  qvtest::ScriptedClient& client(uint32_t status, uint32_t maxLength = 88) {
    // The record is 52 bytes with the sensor status at 4. The word at 8 holds two ids, the vendor
    // in its low half and the device in its high half, so 0x1234 << 16 | 0xFF gives "0xFF" and
    // "0x1234".
    Bytes reply = Reply(52, {{4, status}, {8, 0x1234 << 16 | 0xFF}, {12, 0xA}, {16, 0xB}, {20, 0x1000},
                             {24, 0x40}, {28, 2}});
    reply[32] = 10;  // touch points
    reply[33] = 0;   // SPI frequency code
    reply[34] = 3;   // SPI I/O mode code
    return script(kTouchClientGuid, maxLength, Answer(reply));
  }
};

TEST_F(Touch, ValidDataIsFormattedFieldByFieldFromOneQuery) {
  auto& touch = client(10);
  struct Case {
    FeatureGetter getter;
    const char* value;
  } cases[] = {
      {GetTouchVendorId, "0xFF"},       {GetTouchDevId, "0x1234"},      {GetTouchHwRev, "0xA"},
      {GetTouchFwRev, "0xB"},           {GetTouchFrameSize, "0x1000"},  {GetTouchFeedbackSize, "0x40"},
      {GetTouchSensorMode, "0x2"},      {GetTouchMaxNumPoint, "10"},    {GetTouchSpiFreq, "0x0"},
      {GetTouchSpiIoMode, "0x3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(get(c.getter), 0);
    EXPECT_STREQ(value, c.value);
  }
  // The first getter fetches the record and the other nine take their fields from the stored copy,
  // so the rows describe one moment and cost one exchange.
  EXPECT_EQ(touch.requests.size(), 1u);
  EXPECT_EQ(touch.requests.at(0), leWords({1}));
}

TEST_F(Touch, TheSensorStatusDecidesBeforeTheFields) {
  client(6);
  EXPECT_EQ(get(GetTouchVendorId), 0);
  EXPECT_STREQ(value, "Sensor Not Found");
  // Clearing the flag makes the next getter ask the new client, so no record kept from the first
  // one can answer for it.
  gTouchDataValid = 0;
  client(3);
  EXPECT_EQ(get(GetTouchSpiIoMode), 0);
  EXPECT_STREQ(value, "Not Available");
}

// The record must arrive whole: a reply cut inside it is no record (the row
// is Not Available, nothing is cached) rather than zeros read as valid.
TEST_F(Touch, AReplyShorterThanTheRecordIsNotAvailable) {
  Bytes reply = Reply(52, {{4, 0}, {8, 0xFF}});
  // The cuts fall before the status at 4, after the vendor id and one byte before the end. With 20
  // bytes the vendor id has arrived, yet it must not be shown.
  for (size_t length : {size_t{4}, size_t{20}, size_t{51}}) {
    auto& touch = script(kTouchClientGuid, 88, Answer(Bytes(reply.begin(), reply.begin() + length)));
    EXPECT_EQ(get(GetTouchVendorId), 0);
    EXPECT_STREQ(value, "Not Available") << length;
    EXPECT_EQ(gTouchDataValid, 0) << length;
    EXPECT_EQ(touch.requests.size(), 1u);
  }
  // The flag is still 0 after the cut replies, so the whole one is fetched without any reset. Its
  // status of 0 counts as valid data.
  script(kTouchClientGuid, 88, Answer(reply));
  EXPECT_EQ(get(GetTouchVendorId), 0);
  EXPECT_STREQ(value, "0xFF");
}

TEST_F(Touch, AnUnreachableClientIsAskedAgainByEveryRow) {
  // No client is installed yet. The error is printed both times, which shows that a failed query
  // is not remembered; the row itself still succeeds, with "Not Available" as its text.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(get(GetTouchDevId), 0);
    EXPECT_STREQ(value, "Not Available");
    EXPECT_EQ(printed().find("\033[31m\nError 483: "), 0u);
  }
  // 87 is one byte under the limit the other tests use. The refusal is printed as error 43, and
  // the getter still returns 0.
  client(0, 87);
  EXPECT_EQ(get(GetTouchDevId), 0);
  EXPECT_STREQ(value, "Not Available");
  EXPECT_EQ(printed(), kError43);
}

// The desktop's firmware kernel with the fuse and variable files a test sets.
class FusesAndVariables : public qvtest::NvarTest {
 protected:
  // Replaces the whole content of a file in the simulated firmware, creating the file if it is not
  // there.
  void file(const std::string& path, Bytes data) { kernel().state.files[path].data = std::move(data); }
  std::string get(FeatureGetter getter) {
    char value[kFeatureValueSize] = {};
    // The status is checked here, so each comparison of get() in these tests also demands that the
    // getter succeeded.
    EXPECT_EQ(getter(value), 0);
    return value;
  }
};

TEST_F(FusesAndVariables, TheBootPolicyFuseBitsAndFields) {
  file("/fpf/SbPolicies", {0x03, 0x00});
  EXPECT_EQ(get(GetFpfForceBoot), "Enabled");
  EXPECT_EQ(get(GetFpfCpuDebug), "Disabled");
  EXPECT_EQ(get(GetFpfBspInit), "Enabled");
  EXPECT_EQ(get(GetFpfMeasuredBoot), "Disabled");
  // Read as a little-endian word this is 0x03C0, bits 6 to 9. The key manifest field spans both
  // bytes: 0x03C0 >> 6 = 0xF. The single-bit rows checked next must not react to any of these
  // bits.
  file("/fpf/SbPolicies", {0xC0, 0x03});
  EXPECT_EQ(get(GetFpfKeyManifest), "0xF");
  EXPECT_EQ(get(GetFpfVerifiedBoot), "Disabled");
  EXPECT_EQ(get(GetFpfProtectBios), "Disabled");
  file("/fpf/SbPolicies", {0x08, 0x00});
  EXPECT_EQ(get(GetFpfProtectBios), "Enabled");
  EXPECT_EQ(get(GetFpfMeasuredBoot), "Disabled");
}

// Each firmware setting is one bit of byte 0 of its variable, the variables
// of two settings sharing a file.
TEST_F(FusesAndVariables, TheFirmwareSettingBits) {
  // Each getter is tried with its bit alone and with every other bit set, which shows that no
  // other bit of the byte matters. CPU debug and BSP init are inverted: a set bit means
  // "Disabled". 0x02 therefore disables CPU debug and 0xFD enables it.
  struct Case {
    FeatureGetter getter;
    const char* path;
    uint8_t byte;
    const char* value;
  } cases[] = {
      {GetFpfForceBootNvar, "/home/secureboot/bootpolres", 0x01, "Enabled"},
      {GetFpfForceBootNvar, "/home/secureboot/bootpolres", 0xFE, "Disabled"},
      {GetFpfProtectBiosNvar, "/home/secureboot/bootpolres", 0x08, "Enabled"},
      {GetFpfProtectBiosNvar, "/home/secureboot/bootpolres", 0xF7, "Disabled"},
      {GetFpfCpuDebugNvar, "/home/secureboot/bootpolres", 0x02, "Disabled"},
      {GetFpfCpuDebugNvar, "/home/secureboot/bootpolres", 0xFD, "Enabled"},
      {GetFpfBspInitNvar, "/home/secureboot/bootpolres", 0x04, "Disabled"},
      {GetFpfBspInitNvar, "/home/secureboot/bootpolres", 0xFB, "Enabled"},
      {GetFpfMeasuredBootNvar, "/home/secureboot/bootpoltype", 0x01, "Enabled"},
      {GetFpfMeasuredBootNvar, "/home/secureboot/bootpoltype", 0xFE, "Disabled"},
      {GetFpfVerifiedBootNvar, "/home/secureboot/bootpoltype", 0x02, "Enabled"},
      {GetFpfVerifiedBootNvar, "/home/secureboot/bootpoltype", 0xFD, "Disabled"},
  };
  for (const Case& c : cases) {
    file(c.path, {c.byte, 0x00});
    EXPECT_EQ(get(c.getter), c.value) << c.path << " " << int(c.byte);
  }
}

TEST_F(FusesAndVariables, TheOtherFuses) {
  // 0x02 and 0x01 show that bit 0 alone means revoked; a non-zero value is not enough.
  file("/fpf/FtpmEkRev", {0x02, 0x00});
  EXPECT_EQ(get(GetFpfEvokedState), "Not Revoked");
  file("/fpf/FtpmEkRev", {0x01, 0x00});
  EXPECT_EQ(get(GetFpfEvokedState), "Revoked");
  Bytes hash(32);
  // All 32 bytes differ, so the expected text also fixes the order: as stored in the file, two
  // capital hex digits each.
  for (unsigned i = 0; i < 32; ++i) hash[i] = static_cast<uint8_t>(i);
  file("/fpf/OemCred", hash);
  EXPECT_EQ(get(GetFpfOemPubKeyHash), "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
  file("/fpf/SbAcmSvn", {0x1C});
  EXPECT_EQ(get(GetFpfAcmSvn), "0x1C");
}

TEST_F(FusesAndVariables, AMissingFuseOrVariableIsNotSet) {
  // With every file gone the getters still return 0, as get() checks, and the missing item is
  // reported in the text.
  kernel().state.files.clear();
  for (FeatureGetter getter : {GetFpfForceBoot, GetFpfAcmSvn, GetFpfOemPubKeyHash, GetFpfBravik, GetFpfEvokedState,
                               GetFpfEnf, GetFpfKeyManifestNvar, GetFpfOemPubKeyHashNvar, GetFpfBravikOvrEnforcementNvar,
                               GetLspconPort, GetNfcGpioRst})
    EXPECT_EQ(get(getter), "Not set");
}

// The port variables are 32 bytes long, which the variable layer hands over
// in the record's text field: their first byte is read from there.
TEST_F(FusesAndVariables, TheSettingVariablesAndThePorts) {
  // The value is stored above two lower bits: 0x14 >> 2 = 0x5.
  file("/home/secureboot/kmid", {0x14, 0x00});
  EXPECT_EQ(get(GetFpfKeyManifestNvar), "0x5");
  file("/home/secureboot/enfpolicy", {0x07, 0x00});
  EXPECT_EQ(get(GetFpfEnfNvar), "0x3");
  // Bit 0 gives A and bit 4 gives E. 0x06 has bits 1 and 2 set and gives the single letter B, so
  // the lower bit wins. 0x20 lies beyond the last port and reads as "None", just like 0.
  struct Case {
    uint8_t byte;
    const char* port;
  } cases[] = {{0x06, "B"}, {0x01, "A"}, {0x10, "E"}, {0x20, "None"}, {0x00, "None"}};
  for (const Case& c : cases) {
    file("/home/sarnel/lspcon_port", Bytes(32, 0));
    kernel().state.files["/home/sarnel/lspcon_port"].data[0] = c.byte;
    EXPECT_EQ(get(GetLspconPort), c.port) << int(c.byte);
  }
  // This test writes no file for this port. The row is then a bare newline, neither a port letter
  // nor "Not set".
  EXPECT_EQ(get(GetHdcpPort), "\n");
}

// The wireless rows on a platform with the card a case names (or none) and
// an update client whose partition-attribute reply holds the WCOD row a
// case gives (or none).
struct WirelessCase {
  const char* test;
  std::optional<uint16_t> card;
  // The first number goes to offset 16 of the row and is the one the firmware rows show; the
  // second goes to offset 24. In the case where the two differ, the mismatch row is "Yes".
  std::optional<std::pair<uint32_t, uint32_t>> wcod;
  const char *name, *id, *mismatch, *firmwareId, *firmwareName;
};

class WirelessRows : public qvtest::PlatformTest, public ::testing::WithParamInterface<WirelessCase> {
 protected:
  void SetUp() override {
    const WirelessCase& c = GetParam();
    base();
    // The card belongs to the simulated platform, so the chipset is added to the machine between
    // base() and start().
    sim::ChipsetOptions chipset;
    chipset.lpcDeviceId = 0xA140;
    if (c.card) chipset.wireless = sim::WirelessCard{*c.card, 3, true};
    sim::addChipset(machine, chipset);
    // The same layout as the partition reply of the language test: the count at byte 20 and the
    // first row at 24. Without a row the count is 0, which must read as id "0x0000" and no
    // mismatch.
    Bytes reply = Reply(232, {{0, 27}, {20, c.wcod ? 1u : 0u}});
    if (c.wcod) {
      std::memcpy(&reply[24], "WCOD", 4);
      for (unsigned i = 0; i < 4; ++i) {
        reply[24 + 16 + i] = static_cast<uint8_t>(c.wcod->first >> (8 * i));
        reply[24 + 24 + i] = static_cast<uint8_t>(c.wcod->second >> (8 * i));
      }
    }
    script(sim::kUpdateClientGuid, 4096, Answer(reply));
    start();
  }
  std::string get(FeatureGetter getter) {
    char value[kFeatureValueSize] = {};
    EXPECT_EQ(getter(value), 0);
    return value;
  }
};

TEST_P(WirelessRows, TheCardAndTheMicroCodeRows) {
  const WirelessCase& c = GetParam();
  EXPECT_EQ(get(GetWlanHwName), c.name);
  EXPECT_EQ(get(GetWlanHwId), c.id);
  EXPECT_EQ(get(GetWlanUcodeMismatch), c.mismatch);
  // The id is shown whole, so 0x15A41 keeps its upper part here, while the name is looked up for
  // 0x5A41.
  EXPECT_EQ(get(GetWlanUcodeFw), c.firmwareId);
  EXPECT_EQ(get(GetWlanUcodeFwName), c.firmwareName);  // by the low 16 bits
}

constexpr const char* kNoCard = "No Korva WLAN card installed";
constexpr const char* kUnsupportedCard = "No supported Korva WLAN card installed";

// The cases take their test names from the `test` field, so each must be unique and made of
// letters and digits, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Platforms, WirelessRows,
    ::testing::Values(WirelessCase{"ASupportedCardAndItsMicroCode", 0x5A80, std::pair{0x5A80u, 0x5A80u},
                                   "Korva(R) Airlink BE Q500", "0x5A80", "No", "0x5A80", "Korva(R) Airlink BE Q500"},
                      // A card marked unsupported, and no micro-code row.
                      WirelessCase{"AnUnsupportedCardAndNoMicroCode", 0x5A10, std::nullopt, kUnsupportedCard,
                                   kUnsupportedCard, "No", "0x0000", "Unknown"},
                      WirelessCase{"NoCardAndMismatchedMicroCode", std::nullopt, std::pair{0x10000u | 0x5A41u, 0x5A42u},
                                   kNoCard, kNoCard, "Yes", "0x15A41", "Korva(R) Airlink AX Q301"}),
    [](const ::testing::TestParamInfo<WirelessCase>& info) { return std::string(info.param.test); });

class CachedWords : public Getters {
 protected:
  // Inside this class the name hides qvtest::leWords, so the replies below must call that one by
  // its qualified name. Both words are captured by copy, as the client keeps the handler after
  // this function has returned.
  void leWords(uint32_t capability, uint32_t enablement) {
    script(sim::kUpdateClientGuid, 4096, [=](sim::ClientSession& s, std::span<const uint8_t> r) {
      // Each reply carries the id of its request plus one. The enablement word answers request 10
      // and the capability word request 12, each as the third word of its reply.
      switch (sim::getLe(r, 0, 4)) {
        case 0: {
          Bytes reply = qvtest::leWords({1, 0, 0, 0, 0x1AB4, 0, 0});
          for (uint16_t v : {16, 1, 25, 1865}) sim::putLe(reply, v, 2);
          reply.resize(56, 0);
          return s.reply(reply);
        }
        case 10:
          return s.reply(qvtest::leWords({11, 0, enablement}));
        case 12:
          return s.reply(qvtest::leWords({13, 0, capability}));
        case 14:
          return s.reply(qvtest::leWords({15, 0, 0}));
      }
    });
    // A failed ASSERT only leaves this helper, not the test that called it, and it compiles only
    // because the helper returns void.
    ASSERT_EQ(InitializePlatInfo(), 0);
  }
};

TEST_F(CachedWords, PresenceComesFromTheCapabilityAndEnablementFromTheEnablementWord) {
  // 0x5 and 0xE both have bit 2 set but give opposite presence in the first three rows, so that
  // bit does not decide it. The suffix of the version also comes from the capability: 0x300 gives
  // H, 0x200 LP and 0 "Unknown". GetOrvixState looks at bit 0 of the enablement word, so 0x5 is
  // "Enabled" and 0x4 is not.
  struct Case {
    uint32_t capability, enablement;
    FeatureGetter getter;
    const char* value;
  } cases[] = {
      {0x5, 0x0, GetOrvixPresentEnablement, "PRESENT/DISABLED"},
      {0x5, 0x0, GetStdPresentEnablement, "NOT PRESENT"},
      {0x5, 0x0, GetSmbPresentEnablement, "NOT PRESENT"},
      {0xE, 0x4, GetOrvixPresentEnablement, "NOT PRESENT"},
      {0xE, 0x4, GetStdPresentEnablement, "PRESENT/ENABLED"},
      {0xE, 0x4, GetSmbPresentEnablement, "PRESENT/ENABLED"},
      {1u << 29, 0, GetBravikPresentEnablement, "PRESENT/DISABLED"},
      {1u << 25, 1u << 25, GetFenwoldPresentEnablement, "PRESENT/ENABLED"},
      {0x300, 0, GetFwVersion, "16.1.25.1865 H"},
      {0x200, 0, GetFwVersion, "16.1.25.1865 LP"},
      {0x0, 0, GetFwVersion, "16.1.25.1865 Unknown"},
      {0x145, 0, GetFwCap, "0x00000145"},
      {0, 0x5, GetOrvixState, "Enabled"},
      {0, 0x4, GetOrvixState, "Disabled"},
      {0, 0x40, GetCapLicensing, "Enabled"},
      {1u << 8, 0, GetReKeyCapabale, "True"},
  };
  for (const Case& c : cases) {
    // Marks the cache as empty so that the words of this case are fetched; otherwise those of the
    // case before could still be in use.
    gPlatInfoInit = 0;
    leWords(c.capability, c.enablement);
    EXPECT_EQ(get(c.getter), 0);
    EXPECT_STREQ(value, c.value) << std::hex << c.capability;
  }
}

TEST_F(Getters, TheSkuRowsFailWith61WhileTheCacheIsEmpty) {
  // Nothing has called InitializePlatInfo here. The status 61 is silent, and not every row depends
  // on the cache: the next one still answers with status 0.
  EXPECT_EQ(get(GetOrvixPresentEnablement), 61);
  EXPECT_EQ(printed(), "");
  EXPECT_EQ(get(GetLumicPresentEnablement), 0);
  EXPECT_STREQ(value, "NOT PRESENT");
  EXPECT_EQ(get(GetBiosConfigLock), 0);
  EXPECT_STREQ(value, "Unknown");  // the lock-down state was never read
}

}  // namespace
