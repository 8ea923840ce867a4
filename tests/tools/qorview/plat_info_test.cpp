// The platform cache, its bit tests, and the update-client, manageability
// and rule queries, against the simulated clients and against scripted
// ones for the replies a healthy firmware does not give.
#include "tools/qorview/plat_info.h"

#include <cstring>

#include "sim/models/chipset.h"
#include "sim/scenarios/builders.h"
#include "sim/scenarios/platform_parts.h"
#include "tests/tools/qorview/platform_fixture.h"
#include "tools/common/display.h"
#include "tools/common/platform_ids.h"
#include "tools/qorview/pci_mmio_utils.h"
#include "tools/qorview/run_scope.h"

namespace {

using qvtest::leWords;

// Checks what the tool knows about the platform, from the cached firmware words to the live client
// queries. InitializePlatInfo asks the update client four messages, stores the answers in
// gSkuBits, gFeatEnableBits and gFwuPlatformTypeMsg and sets gPlatInfoInit; the bit and field
// tests then read those globals, which some tests here write directly. The other queries go to the
// update, manageability or kernel client, or to the PCI buses, when called. Clients and cards are
// attached before start(), and most outputs begin with a marker value to show whether a call wrote
// them.
constexpr const char* kError86 = "\033[31m\nError 86: \033[31mCommunication error between application and Korva(R) QOR module (FWU client)\n";
constexpr const char* kError76 = "\033[31m\nError 76: \033[31mCommunication error between application and Korva(R) QOR module (ORVIX client)\n";
constexpr const char* kError43 = "\033[31m\nError 43: \033[31mApplication or driver internal error\n";

// An update client answering messages 10, 12 and 14 with given words (and
// leaving unanswered the ids in `silent`).
struct WordsFirmware {
  // state answers message 10, capability message 12 and platformType message 14; tests fill them
  // by position in this order.
  uint32_t state = 0, capability = 0, platformType = 0;
  // An id listed here gets no reply at all, which the caller sees as a receive timeout, status 31.
  std::vector<uint32_t> silent;
};

class PlatInfo : public qvtest::PlatformTest {
 protected:
  void SetUp() override { base(); }
  // An update client that answers from the words, and GET_INFO with a
  // version and vendor; its request ids are kept.
  qvtest::ScriptedClient& updateClient(WordsFirmware f, uint32_t maxLength = 4096) {
    // The words are captured by value because the answer function runs after this call has
    // returned.
    return script(sim::kUpdateClientGuid, maxLength, [f](sim::ClientSession& s, std::span<const uint8_t> r) {
      uint32_t id = static_cast<uint32_t>(sim::getLe(r, 0, 4));
      if (std::find(f.silent.begin(), f.silent.end(), id) != f.silent.end()) return;
      switch (id) {
        case 0: {
          // Seven words take 28 bytes, with the vendor id in the fifth. The four 16-bit version
          // numbers follow at byte 28, and padding brings the reply to 56 bytes.
          std::vector<uint8_t> reply = leWords({1, 0, 0, 0, 0x1AB4, 0, 0});
          for (uint16_t v : {16, 1, 25, 1865}) sim::putLe(reply, v, 2);
          reply.resize(56, 0);
          s.reply(reply);
          return;
        }
        // Replies carry the request id plus one, then a zero status, then the value at byte 8.
        case 10:
          s.reply(leWords({11, 0, f.state}));
          return;
        case 12:
          s.reply(leWords({13, 0, f.capability}));
          return;
        case 14:
          s.reply(leWords({15, 0, f.platformType}));
          return;
      }
    });
  }
  // The message id is the first little-endian dword of a request.
  static std::vector<uint32_t> ids(const qvtest::ScriptedClient& c) {
    std::vector<uint32_t> out;
    for (const auto& r : c.requests) out.push_back(static_cast<uint32_t>(sim::getLe(r, 0, 4)));
    return out;
  }
};

TEST_F(PlatInfo, TheCacheIsFilledOnceFromFourMessages) {
  auto& client = updateClient({0x80000414, 0x00020145, 0x00320002, {}});
  start();
  SetVerbose(1);
  EXPECT_EQ(InitializePlatInfo(), 0);
  EXPECT_EQ(gPlatInfoInit, 1);
  // The feature state is asked first and the platform type last; the failure tests below depend on
  // this order.
  EXPECT_EQ(ids(client), (std::vector<uint32_t>{10, 12, 0, 14}));
  // The lines are printed in another order than the messages are sent: capability comes before
  // enablement.
  EXPECT_EQ(printed(), "FW Capabilities value is 0x20145\nFeature enablement is 0x80000414\nPlatform type is 0x320002\n");
  EXPECT_EQ(InitializePlatInfo(), 0);
  EXPECT_EQ(client.requests.size(), 4u);  // nothing is asked again

  FWU_VERSION version{};
  EXPECT_EQ(RetrieveFwVersion(&version), 0);
  EXPECT_EQ(version.Major, 16);
  EXPECT_EQ(version.Build, 1865);
  uint32_t vendor = 0;
  EXPECT_EQ(RetrieveVendorId(&vendor), 0);
  EXPECT_EQ(vendor, 0x1AB4u);
  uint8_t bits[kSkuBitsSize];
  // Starting from all ones shows that the whole map is written, including the bytes past the
  // 32-bit word.
  std::memset(bits, 0xFF, sizeof bits);
  EXPECT_EQ(RetrieveSkuMngMap(bits), 0);
  // The map is the word in little-endian order: 0x00020145 gives bytes 0x45, 0x01, 0x02, 0x00.
  EXPECT_EQ(bits[0], 0x45);
  EXPECT_EQ(bits[2], 0x02);
  EXPECT_EQ(bits[31], 0);  // beyond the word
  EXPECT_EQ(RetrieveFeatEnablement(bits), 0);
  EXPECT_EQ(bits[3], 0x80);
  EXPECT_EQ(RetrieveFwVersion(nullptr), 3);
  EXPECT_EQ(RetrieveSkuMngMap(nullptr), 3);
  EXPECT_EQ(RetrieveFeatEnablement(nullptr), 3);
  EXPECT_EQ(RetrieveVendorId(nullptr), 3);
}

TEST_F(PlatInfo, AFailedCapabilityQueryLeavesTheCacheEmpty) {
  // Message 10 is answered and message 12 is not, so the sequence breaks off before messages 0 and
  // 14.
  auto& client = updateClient({0, 5, 2, {12}});
  start();
  EXPECT_EQ(InitializePlatInfo(), 31);  // no reply: the receive timed out
  EXPECT_EQ(printed(), kError86);
  // One good answer is not enough: the flag stays clear and the tests below refuse to answer.
  EXPECT_EQ(gPlatInfoInit, 0);
  bool out = false;
  EXPECT_EQ(IsOrvixSku(&out), kStatusCacheNotFilled);
  EXPECT_EQ(IsDesktop(&out), kStatusCacheNotFilled);
  // The next call starts again from message 10.
  EXPECT_EQ(InitializePlatInfo(), 31);
  EXPECT_EQ(ids(client), (std::vector<uint32_t>{10, 12, 10, 12}));
}

TEST_F(PlatInfo, AFailedPlatformTypeQueryStillFillsTheCache) {
  // The type word 0xF would make all four platform tests true, but message 14 stays unanswered, so
  // they must read zero instead.
  updateClient({0x4, 0x5, 0xF, {14}});
  start();
  EXPECT_EQ(InitializePlatInfo(), 31);
  EXPECT_EQ(printed(), kError86);
  // The status is an error although the cache counts as filled, so a nonzero return does not mean
  // that the cached words are unusable.
  EXPECT_EQ(gPlatInfoInit, 1);
  for (int (*test)(bool*) : {IsMobile, IsDesktop, IsServer, IsWorkStation}) {
    bool out = true;
    EXPECT_EQ(test(&out), 0);
    EXPECT_FALSE(out);
  }
  bool orvix = false;
  EXPECT_EQ(IsOrvixSku(&orvix), 0);
  EXPECT_TRUE(orvix);
}

TEST_F(PlatInfo, AClientWithShortMessagesIsError43) {
  // 55 is one byte less than the 56-byte version reply, so the query fails on the client's message
  // limit.
  updateClient({}, 55);
  start();
  EXPECT_EQ(GetFwuVersionMsg(), 43);
  EXPECT_EQ(printed(), kError43);
  EXPECT_EQ(GetFwuFeatureCapMsg(), 0);  // its 12 bytes fit
}

TEST_F(PlatInfo, AnAbsentClientIsItsCommunicationError) {
  start();
  // A client that is not there gives 21, unlike the 31 of one that is there but does not answer.
  EXPECT_EQ(GetFwuFeatureStateMsg(), 21);
  EXPECT_EQ(printed(), kError86);
  uint32_t value = 0;
  EXPECT_EQ(RetrieveProvisioningState(&value), 21);
  EXPECT_EQ(printed(), kError76);
  uint8_t rule[kRuleDataMax];
  EXPECT_EQ(GetGlobalLockFromRule(rule), 21);
  EXPECT_EQ(printed(), "\033[31m\nError 83: \033[31mCommunication error between application and Korva(R) QOR module (VYX client)\n");
}

TEST_F(PlatInfo, TheBitTestsReadTheirWordsAnd61UntilTheCacheIsFilled) {
  // Each case sets one bit in one of the three words. IsOrvix and IsOrvixFeatureStateEnable both
  // use bit 2, the first in the capability word and the second in the enablement word, so a test
  // reading the wrong word fails.
  struct Case {
    int (*test)(bool*);
    uint32_t state, capability, platformType;
  } cases[] = {
      {IsOrvix, 0, 1u << 2, 0},       {IsLumic, 0, 1u << 6, 0},     {IsPlatH, 0, 1u << 8, 0},
      {IsPlatLp, 0, 1u << 9, 0},      {IsIpv6En, 0, 1u << 17, 0},   {IsCastine, 0, 1u << 28, 0},
      {IsBravik, 0, 1u << 29, 0},     {IsOrvixFeatureStateEnable, 1u << 2, 0, 0},
      {IsIntTouch, 1u << 4, 0, 0},    {IsVyq, 1u << 10, 0, 0},      {IsNfc, 1u << 31, 0, 0},
      {IsMobile, 0, 0, 1u << 0},      {IsDesktop, 0, 0, 1u << 1},   {IsServer, 0, 0, 1u << 2},
      {IsWorkStation, 0, 0, 1u << 3},
  };
  updateClient({});
  start();
  for (const Case& c : cases) {
    bool out = true;
    EXPECT_EQ(c.test(&out), kStatusCacheNotFilled);
    EXPECT_FALSE(out);  // written all the same
    // The null check comes before the cache check: the result is 3 even while the cache is empty.
    EXPECT_EQ(c.test(nullptr), 3);
  }
  ASSERT_EQ(InitializePlatInfo(), 0);
  for (const Case& c : cases) {
    std::memset(gSkuBits, 0, 4);
    std::memset(gFeatEnableBits, 0, 4);
    // The stored reply keeps its id and status in front, so the type word starts at byte 8.
    std::memset(gFwuPlatformTypeMsg + 8, 0, 4);
    bool out = true;
    EXPECT_EQ(c.test(&out), 0);
    EXPECT_FALSE(out);
    // All three words are replaced, with zeros in the two the case does not use, so the true
    // answer can come only from the bit under test.
    std::memcpy(gSkuBits, &c.capability, 4);
    std::memcpy(gFeatEnableBits, &c.state, 4);
    std::memcpy(gFwuPlatformTypeMsg + 8, &c.platformType, 4);
    EXPECT_EQ(c.test(&out), 0);
    EXPECT_TRUE(out);
  }
}

TEST_F(PlatInfo, TheSkuTestsCompareMaskedWords) {
  // The kinds exclude each other, with bit 0 deciding first: 0x6 is standard and 0xC is small
  // business, but 0x7 and 0xD, which add bit 0, are Orvix alone. A plain test of the set bits
  // would report two kinds for them.
  struct Case {
    uint32_t sku;
    bool orvix, standard, smb;
  } cases[] = {{0x5, true, false, false}, {0x6, false, true, false}, {0xC, false, false, true},
               {0xD, true, false, false}, {0x7, true, false, false}, {0x0, false, false, false}};
  for (const Case& c : cases) {
    // Setting the flag by hand stands for a filled cache, so this test needs no client and no
    // start().
    gPlatInfoInit = 1;
    std::memcpy(gSkuBits, &c.sku, 4);
    bool orvix = false, standard = false, smb = false;
    EXPECT_EQ(IsOrvixSku(&orvix), 0);
    EXPECT_EQ(IsStdMngSku(&standard), 0);
    EXPECT_EQ(IsSmbSku(&smb), 0);
    EXPECT_EQ(orvix, c.orvix) << c.sku;
    EXPECT_EQ(standard, c.standard) << c.sku;
    EXPECT_EQ(smb, c.smb) << c.sku;
  }
}

TEST_F(PlatInfo, TheFieldTestsAndTheFixedAnswers) {
  uint32_t type = 7;
  EXPECT_EQ(GetCpuType(&type), kStatusCacheNotFilled);
  // On an empty cache this getter writes 0, while IsLiveHwSupportedPlatform below leaves its
  // output alone.
  EXPECT_EQ(type, 0u);
  bool out = true;
  EXPECT_EQ(IsLiveHwSupportedPlatform(&out), kStatusCacheNotFilled);
  EXPECT_TRUE(out);  // untouched
  // This test does not look at the cache flag: it succeeds on an empty cache and answers the
  // inverse of SKU bit 2.
  EXPECT_EQ(IsRunning4mSku(&out), 0);
  EXPECT_TRUE(out);  // SKU bit 2 clear
  gPlatInfoInit = 1;
  // In 0x00A70002 bits 16 to 19 hold the CPU type, 7, and bits 20 to 23 the chipset type, 0xA.
  uint32_t platformType = 0x00A70002, sku = 0x4;
  std::memcpy(gFwuPlatformTypeMsg + 8, &platformType, 4);
  std::memcpy(gSkuBits, &sku, 4);
  EXPECT_EQ(GetCpuType(&type), 0);
  EXPECT_EQ(type, 7u);
  EXPECT_EQ(GetChipsetType(&type), 0);
  EXPECT_EQ(type, 0xAu);
  EXPECT_EQ(IsLiveHwSupportedPlatform(&out), 0);
  EXPECT_TRUE(out);
  EXPECT_EQ(IsRunning4mSku(&out), 0);
  EXPECT_FALSE(out);
  // Reset to false so that the fixed answer true has to be written.
  out = false;
  EXPECT_EQ(IsKorvaLanEnable(&out), 0);
  EXPECT_TRUE(out);
  EXPECT_EQ(IsRunningCorrectFwVersion(), 1);
  EXPECT_EQ(GetCpuType(nullptr), 3);
  EXPECT_EQ(IsRunning4mSku(nullptr), 3);
  EXPECT_EQ(IsKorvaLanEnable(nullptr), 3);
}

TEST_F(PlatInfo, TheOemIdMessageIsSupportedOnlyWhenAnsweredWithoutError) {
  // Support needs both the reply id 19 and a zero status: an error status fails it, and so does id
  // 20 with a zero status.
  struct Case {
    std::vector<uint8_t> reply;
    bool supported;
  } cases[] = {
      {leWords({19, 0, 1, 2, 3, 4}), true},
      {leWords({19, 0x81}), false},
      {leWords({20, 0}), false},
      {leWords({19, 1}), false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> reply = c.reply;
    script(sim::kUpdateClientGuid, 4096, [reply](sim::ClientSession& s, std::span<const uint8_t>) { s.reply(reply); });
    // The first client has to be in place before the platform starts; later passes just script the
    // next answer.
    if (&c == &cases[0]) start();
    bool supported = !c.supported;
    // A refused or mismatched reply is an answer of "not supported", not a failure of the call.
    EXPECT_EQ(IsOemIdMsg(&supported), 0);
    EXPECT_EQ(supported, c.supported);
  }
  EXPECT_EQ(IsOemIdMsg(nullptr), 3);
}

// A partition-attribute reply: its rows (tag, first and second instance id)
// and the count it claims; the reply ends after the rows given.
std::vector<uint8_t> attributes(uint32_t count, std::vector<std::array<uint32_t, 3>> rows) {
  // The header is six words, 24 bytes, with the claimed row count in the last of them.
  std::vector<uint8_t> r = leWords({27, 0, 0, 0, 0, count});
  for (auto [tag, first, second] : rows) {
    // A row is 48 bytes: the tag at byte 0, the first instance id at 16 and the second at 24.
    std::vector<uint8_t> row = leWords({tag, 0, 0, 0, first, 0, second});
    row.resize(48, 0);
    r.insert(r.end(), row.begin(), row.end());
  }
  return r;
}

TEST_F(PlatInfo, TheWirelessMicrocodeRowIsFoundAmongTheRowsReceived) {
  // The search is bounded both by the claimed count and by the bytes received. In the last case
  // the wanted row did arrive, but it is the second of a claimed single row and so is ignored.
  struct Case {
    std::vector<uint8_t> reply;
    uint32_t first, second;
  } cases[] = {
      {attributes(2, {{FwuTag("LOCL"), 5, 6}, {FwuTag("WCOD"), 0x5A40, 0x5A41}}), 0x5A40, 0x5A41},
      {attributes(2, {{FwuTag("LOCL"), 5, 6}, {FwuTag("UPDT"), 1, 2}}), 0xAAAA, 0xBBBB},
      // A count beyond the rows that arrived: only those are looked at.
      {attributes(4, {{FwuTag("LOCL"), 5, 6}}), 0xAAAA, 0xBBBB},
      {attributes(1, {{FwuTag("LOCL"), 5, 6}, {FwuTag("WCOD"), 7, 8}}), 0xAAAA, 0xBBBB},
  };
  bool started = false;
  for (const Case& c : cases) {
    std::vector<uint8_t> reply = c.reply;
    auto& client = script(sim::kUpdateClientGuid, 232,
                          [reply](sim::ClientSession& s, std::span<const uint8_t>) { s.reply(reply); });
    if (!started) start();
    started = true;
    uint32_t first = 0xAAAA, second = 0xBBBB;
    // A missing row is not an error: the status is 0 and both outputs keep their values, so a
    // caller has to preset them to notice.
    EXPECT_EQ(GetFwuIpuAttrbMsgWlanUcodeInfo(&first, &second), 0);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(client.requests.front(), leWords({26, 0}));
  }
}

// InitializePlatInfo is not called here: these queries do not depend on the cache.
TEST_F(PlatInfo, TheInformationReplyGivesTheBootState) {
  build(sim::buildDesktop);
  start();
  uint32_t state = 0;
  EXPECT_EQ(RetrieveBiosBootState(&state), 0);
  EXPECT_EQ(state, 2u);
  uint8_t info[kFwuInfoSize] = {};
  EXPECT_EQ(GetFwuInfoMsg(info), 0);
  EXPECT_EQ(info[0], 9);  // the reply's id
  EXPECT_EQ(info[28], 1);
  EXPECT_EQ(GetFwuInfoMsg(nullptr), 3);
  EXPECT_EQ(RetrieveBiosBootState(nullptr), 3);
}

class Manageability : public PlatInfo {
 protected:
  // Interface 1 is the wired one and 0 the wireless one. The wired side works with two IPv6
  // addresses; the wireless side fails its LAN query with status 7 and reports IPv6 as not
  // supported, so the two kinds of refusal can be told apart.
  void SetUp() override {
    PlatInfo::SetUp();
    sim::ManageabilityState s;
    s.wired.ipv4 = 0xC0A80001;
    s.wired.mac = {1, 2, 3, 4, 5, 6};
    s.wired.ipv6Addresses = {"fe80::1", "2001:db8::5"};
    s.wireless.lanStatus = 7;
    s.wireless.ipv6Status = sim::kManageabilityNotSupported;
    s.provisioningState = 2;
    s.provisioningMode = 1;
    s.uuid = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    client = &sim::addManageabilityClient(machine, s);
    start();
  }
  // Fills just the flag and the SKU word, which lets the support tests run without an update
  // client.
  void cache(uint32_t sku) {
    gPlatInfoInit = 1;
    std::memcpy(gSkuBits, &sku, 4);
  }
  // Kept so that tests can change the firmware's state after start() and see which commands it
  // received.
  sim::ManageabilityClient* client = nullptr;
};

TEST_F(Manageability, TheLanSettingsOfEachInterface) {
  uint8_t mac[6] = {};
  EXPECT_EQ(RetrieveMacAddress(mac, 1), 0);
  EXPECT_EQ(mac[0], 1);
  EXPECT_EQ(mac[5], 6);
  uint32_t address = 0;
  EXPECT_EQ(RetrieveIpv4Address(&address, 1), 0);
  EXPECT_EQ(address, 0xC0A80001u);
  // The wireless interface answers with status 7: nothing is given, and
  // the MAC query no longer claims success.
  uint8_t untouched[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(RetrieveMacAddress(untouched, 0), 7);
  EXPECT_EQ(untouched[0], 9);
  address = 5;
  EXPECT_EQ(RetrieveIpv4Address(&address, 0), 7);
  EXPECT_EQ(address, 5u);
  EXPECT_EQ(RetrieveMacAddress(nullptr, 1), 3);
  EXPECT_EQ(RetrieveIpv4Address(nullptr, 1), 3);
}

TEST_F(Manageability, ProvisioningAndTheSystemUuid) {
  uint32_t state = 0, mode = 0;
  EXPECT_EQ(RetrieveProvisioningState(&state), 0);
  EXPECT_EQ(state, 2u);
  EXPECT_EQ(RetrieveProvisioningMode(&mode), 0);
  EXPECT_EQ(mode, 1u);
  uint8_t uuid[16] = {};
  EXPECT_EQ(RetrieveSystemUuid(uuid), 0);
  EXPECT_EQ(uuid[15], 15);
  // From here the client refuses both queries, and its status has to come back unchanged with the
  // outputs untouched.
  client->state.provisioningStatus = 4;
  client->state.uuidStatus = 4;
  state = 9;
  EXPECT_EQ(RetrieveProvisioningState(&state), 4);
  EXPECT_EQ(state, 9u);
  uint8_t untouched[16] = {0xEE};
  EXPECT_EQ(RetrieveSystemUuid(untouched), 4);  // a refused query gives no UUID
  EXPECT_EQ(untouched[0], 0xEE);
  // The state and the UUID are asked for again on the second call, so their answers are not cached
  // between calls.
  EXPECT_EQ(client->commands, (std::vector<uint32_t>{OSTRA_GET_PROVISIONING_STATE, OSTRA_GET_PROVISIONING_MODE,
                                                     OSTRA_GET_SYSTEM_UUID, OSTRA_GET_PROVISIONING_STATE,
                                                     OSTRA_GET_SYSTEM_UUID}));
}

TEST_F(Manageability, TheSupportTestsAskOnlyAManageabilityFirmware) {
  bool supported = true;
  uint32_t count = 9;
  EXPECT_EQ(IsIpv4LanHwSupport(&supported), kStatusCacheNotFilled);
  // Unlike the retrieve calls, the support tests write their outputs on failure too: false, and a
  // count of 0.
  EXPECT_FALSE(supported);
  EXPECT_EQ(IsIpv6WlanHwSupport(&supported, &count), kStatusCacheNotFilled);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(IsWlanMacAddrAvailable(&supported), kStatusCacheNotFilled);

  // A SKU other than Orvix is answered "no" with status 0 before any command is sent, as the empty
  // command list below confirms.
  cache(0x6);  // standard manageability: not the Orvix SKU
  supported = true;
  EXPECT_EQ(IsIpv4WlanHwSupport(&supported), 0);
  EXPECT_FALSE(supported);
  EXPECT_EQ(IsIpv6LanHwSupport(&supported, &count), 0);
  EXPECT_EQ(IsWlanMacAddrAvailable(&supported), 0);
  EXPECT_FALSE(supported);
  EXPECT_TRUE(client->commands.empty());

  cache(0x5);
  EXPECT_EQ(IsIpv4LanHwSupport(&supported), 0);
  EXPECT_TRUE(supported);
  EXPECT_EQ(IsIpv4WlanHwSupport(&supported), 0);
  EXPECT_TRUE(supported);  // status 7 is not "not supported"
  EXPECT_EQ(IsIpv6LanHwSupport(&supported, &count), 0);
  EXPECT_TRUE(supported);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(IsIpv6WlanHwSupport(&supported, &count), 0);
  EXPECT_FALSE(supported);
  EXPECT_EQ(count, 0u);
  // The next call sees the change because the support tests query the client afresh.
  client->state.wired.lanStatus = kOstraNotSupported;
  EXPECT_EQ(IsIpv4LanHwSupport(&supported), 0);
  EXPECT_FALSE(supported);
  EXPECT_EQ(IsIpv4LanHwSupport(nullptr), 3);
  EXPECT_EQ(IsIpv6LanHwSupport(&supported, nullptr), 3);
}

TEST_F(Manageability, TheWirelessMacIsAvailableOnceProvisioned) {
  cache(0x5);
  // The address counts as available in provisioning state 2 with mode 1 or 2. Mode 0 or 3 fails in
  // that state, and so does mode 1 in state 1.
  struct Case {
    uint32_t mode, state;
    bool available;
  } cases[] = {{1, 2, true}, {2, 2, true}, {0, 2, false}, {3, 2, false}, {1, 1, false}};
  for (const Case& c : cases) {
    client->state.provisioningMode = c.mode;
    client->state.provisioningState = c.state;
    bool available = !c.available;
    EXPECT_EQ(IsWlanMacAddrAvailable(&available), 0);
    EXPECT_EQ(available, c.available) << c.mode << " " << c.state;
  }
  client->state.modeStatus = 6;
  // The null check wins over the failing mode query: 3, not 6.
  EXPECT_EQ(IsWlanMacAddrAvailable(nullptr), 3);
  bool available = true;
  // A failed mode query passes its status on and still clears the output.
  EXPECT_EQ(IsWlanMacAddrAvailable(&available), 6);
  EXPECT_FALSE(available);
}

TEST_F(Manageability, AClientWithShortMessagesIsError43ForTheAddressList) {
  // 211 bytes are too few for the address-list exchange, but enough for the smaller LAN settings
  // one, so the limit is applied to each message and not to the client as a whole.
  client->state.maxMessageLength = 211;
  cache(0x5);
  bool supported = true;
  uint32_t count = 0;
  EXPECT_EQ(IsIpv6LanHwSupport(&supported, &count), 43);
  EXPECT_EQ(printed(), kError43);
  uint32_t address = 0;
  EXPECT_EQ(RetrieveIpv4Address(&address, 1), 0);  // 36 bytes still fit
}

class Rules : public PlatInfo {
 protected:
  sim::FirmwareKernelClient& kernel(sim::KernelRule rule) {
    sim::FirmwareKernelState s;
    // 31 is the number GetGlobalLockFromRule asks for, as the recorded rule reads show.
    s.rules[31] = std::move(rule);
    sim::FirmwareKernelClient& k = sim::addFirmwareKernelClient(machine, s);
    start();
    return k;
  }
};

TEST_F(Rules, TheGlobalLockRuleIsCopiedAsLongAsItSays) {
  sim::KernelRule rule;
  rule.data = {0x01, 0x02, 0x03};
  sim::FirmwareKernelClient& k = kernel(rule);
  uint8_t out[kRuleDataMax];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(GetGlobalLockFromRule(out), 0);
  EXPECT_EQ(out[2], 0x03);
  // The copy ends at the rule's three bytes; the rest of the caller's buffer is not cleared.
  EXPECT_EQ(out[3], 0xEE);
  EXPECT_EQ(k.ruleReads, (std::vector<uint32_t>{31}));
  EXPECT_EQ(GetGlobalLockFromRule(nullptr), 3);
}

TEST_F(Rules, ALengthBeyondTheBytesReceivedCopiesOnlyThoseReceived) {
  sim::KernelRule rule;
  rule.data = {0x0A, 0x0B};
  // The reply claims 200 bytes but carries 2. The copy takes the smaller number, so no byte past
  // the received data reaches the caller.
  rule.claimedLength = 200;
  kernel(rule);
  uint8_t out[kRuleDataMax];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(GetGlobalLockFromRule(out), 0);
  EXPECT_EQ(out[1], 0x0B);
  EXPECT_EQ(out[2], 0xEE);
}

TEST_F(Rules, AnEmptyRuleIsTheCopysZeroSizeStatus) {
  // A rule without data reads as length 0, and the copy's status 49 is passed on, so callers see
  // an empty rule as a failure.
  kernel({});
  uint8_t out[kRuleDataMax];
  EXPECT_EQ(GetGlobalLockFromRule(out), 49);
}

class Wireless : public PlatInfo {
 protected:
  void SetUp() override {
    PlatInfo::SetUp();
    // Length field 0 opens all 256 buses, so the cards placed at buses 2 and 40 are within range.
    machine.pci({0, 0, 0, 0})->set32(0x60, 0xE0000000);  // 256 buses
  }
  // Has to be called before start(). The chipset options repeat the window value from SetUp, so
  // the scan range stays at 256 buses.
  void card(const WCOD_INSTANCE_ENTRY& row, uint8_t bus, bool business) {
    sim::ChipsetOptions o;
    o.lpcDeviceId = 0x2F10;
    o.windowLow = 0xE0000000;
    o.wireless = sim::WirelessCard{row.DeviceId, bus, business};
    sim::addChipset(machine, o);
  }
};

TEST_F(Wireless, NoCardIsNoCard) {
  start();
  SetVerbose(1);
  WCOD_INSTANCE_ENTRY row{};
  uint32_t address = 7;
  // Here 0 means that no card was found and 1 that one was; the address output is cleared when
  // there is none.
  EXPECT_EQ(LookupKorvaWlanHw(&row, &address), 0);
  EXPECT_EQ(address, 0u);
  EXPECT_EQ(LookupKorvaWlanHw(nullptr, nullptr), 0);
  bool found = true;
  EXPECT_EQ(IsKorvaSolvWlanFound(&found), 0);
  EXPECT_FALSE(found);
  // The line appears once although three calls found nothing: the look-up is silent and
  // IsKorvaSolvWlanFound does the reporting.
  EXPECT_EQ(printed(), "No Korva Wireless device was found\n");
}

// However many cards the table lists before the one present, a look-up
// reads each bus once; within a run a second look-up reads nothing more.
TEST_F(Wireless, TheCardsAreFoundInOneScanARun) {
  card(WcodInstanceIds[20], 40, true);
  start();
  auto reads = [&] { return machine.counter("oxl.requests"); };
  WCOD_INSTANCE_ENTRY row{};
  uint64_t before = reads();
  EXPECT_EQ(LookupKorvaWlanHw(&row, nullptr), 1);
  // The card sits at bus 40, but the table rows before it match nothing, which takes the scan
  // through all 256 buses.
  EXPECT_EQ(reads() - before, 1u + 256u);  // the window register, then each bus once
  {
    // While this object lives the look-up result is kept, so the two calls together cost the 257
    // reads of one.
    RunScope run;
    before = reads();
    EXPECT_EQ(LookupKorvaWlanHw(&row, nullptr), 1);
    EXPECT_EQ(LookupKorvaWlanHw(&row, nullptr), 1);
    EXPECT_EQ(row.DeviceId, WcodInstanceIds[20].DeviceId);
    EXPECT_EQ(reads() - before, 257u);
  }
  before = reads();
  EXPECT_EQ(LookupKorvaWlanHw(&row, nullptr), 1);
  EXPECT_EQ(reads() - before, 257u);  // outside the run, afresh
}

TEST_F(Wireless, ABusinessClassCardIsFoundAndNamed) {
  const WCOD_INSTANCE_ENTRY& expected = WcodInstanceIds[20];
  card(expected, 40, true);
  start();
  SetVerbose(1);
  WCOD_INSTANCE_ENTRY row{};
  uint32_t address = 0;
  EXPECT_EQ(LookupKorvaWlanHw(&row, &address), 1);
  EXPECT_EQ(row.DeviceId, expected.DeviceId);
  EXPECT_STREQ(row.Name, expected.Name);
  // The enable bit 0x80000000 plus bus 40, 0x28 << 16, with device, function and offset 0.
  EXPECT_EQ(address, 0x80280000u);
  bool found = false;
  EXPECT_EQ(IsKorvaSolvWlanFound(&found), 0);
  EXPECT_TRUE(found);
  EXPECT_EQ(printed(), "Found an Korva Solv Wireless device\n");
  bool business = false;
  EXPECT_EQ(IsSolvWlan(address, &business), 0);
  EXPECT_TRUE(business);
  EXPECT_EQ(IsSolvWlan(address, nullptr), 3);
}

TEST_F(Wireless, AConsumerCardIsFoundButNotBusinessClass) {
  card(WcodInstanceIds[3], 2, false);
  start();
  SetVerbose(1);
  bool found = true;
  EXPECT_EQ(IsKorvaSolvWlanFound(&found), 0);
  EXPECT_FALSE(found);
  EXPECT_EQ(printed(), "Found an Korva non-Solv Wireless device\n");
  bool business = true;
  // The address carries register offset 0x10; the test still examines the same function and is not
  // misled by it.
  EXPECT_EQ(IsSolvWlan(PciConfigAddress(2, 0, 0, 0x10), &business), 0);
  EXPECT_FALSE(business);
  // With no function at bus 9 the status is nonzero, which separates "could not tell" from a
  // consumer card's plain false.
  EXPECT_NE(IsSolvWlan(PciConfigAddress(9, 0, 0), &business), 0);  // nothing there
}

// These look-ups use built-in tables, so the platform is not started.
TEST_F(Wireless, TheTablesAreLookedUpById) {
  WCOD_INSTANCE_ENTRY row{};
  // 1 means found and 0 not found, the reverse of the zero-is-success rule that RetrieveLoclName
  // follows below.
  EXPECT_EQ(GetKorvaWlanInfo(WcodInstanceIds[30].DeviceId, &row), 1);
  EXPECT_STREQ(row.Name, WcodInstanceIds[30].Name);
  EXPECT_EQ(GetKorvaWlanInfo(0x1111, &row), 0);
  // Id 0 matches the row that ends the table, so it counts as found; a caller that must reject it
  // has to check the id itself.
  EXPECT_EQ(GetKorvaWlanInfo(0, &row), 1);  // the closing row
  EXPECT_STREQ(row.Name, "Unknown");
  EXPECT_EQ(GetKorvaWlanInfo(1, nullptr), 3);

  LOCL_INSTANCE_ENTRY language{};
  EXPECT_EQ(RetrieveLoclName(9, &language), 0);
  EXPECT_STREQ(language.Name, "Brazilian Portuguese");
  EXPECT_EQ(RetrieveLoclName(27, &language), 0);
  EXPECT_STREQ(language.Name, "Turkish");
  // 27 is accepted and 28 refused with its own status, which marks the upper end of the language
  // ids.
  EXPECT_EQ(RetrieveLoclName(28, &language), kStatusLanguageNotFound);
  EXPECT_EQ(RetrieveLoclName(1, nullptr), 3);
}

}  // namespace
