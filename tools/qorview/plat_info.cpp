/*
 * Asks the firmware's clients for platform facts, keeps the update client's answers in global
 * buffers and derives simple tests from them. InitializePlatInfo has to fill those buffers first:
 * until then the cached tests return kStatusCacheNotFilled and the network support checks do not
 * ask at all. Every message goes through Query, which connects, exchanges, disconnects and hands
 * the reply to a small function that picks out what its caller wants. The rest finds the wireless
 * card on the PCI buses and looks up rows in id tables.
 */
#include "tools/qorview/plat_info.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "tools/common/display.h"
#include "tools/common/dravo_messages.h"
#include "tools/common/kelto_linux.h"
#include "tools/common/platform_ids.h"
#include "tools/common/safe_func_wrapper.h"
#include "tools/common/string_list.h"
#include "tools/common/wire.h"
#include "tools/qorview/error_report.h"
#include "tools/qorview/pci_mmio_utils.h"
#include "tools/qorview/run_scope.h"

// These buffers start as zeros. The message buffers hold whole replies; gSkuBits and
// gFeatEnableBits hold only the word at offset 8 of the capability and state replies, so readers
// need not know the message layout.
uint8_t gFwuVersionMsg[sizeof(FWU_GET_INFO_REPLY)] = {};
uint8_t gFwuFeatureCapMsg[sizeof(FWU_WORD_REPLY)] = {};
uint8_t gSkuBits[kSkuBitsSize] = {};
uint8_t gFwuFeatureStateMsg[sizeof(FWU_WORD_REPLY)] = {};
uint8_t gFeatEnableBits[kSkuBitsSize] = {};
uint8_t gFwuPlatformTypeMsg[sizeof(FWU_WORD_REPLY)] = {};
int gPlatInfoInit = 0;

namespace {

constexpr int kStatusTooShort = 43;
constexpr int kStatusNoMemory = 25;

// One client of these queries: its GuidList row, the error reported when
// talking to it fails, and its records.
struct Client {
  // The same row number picks the GUID in GuidList and the connection record in KeltoClients.
  unsigned row;
  unsigned communicationError;
};
constexpr Client kUpdateClient{KELTO_FWU_CLIENT, 86};
constexpr Client kOstraClient{KELTO_OSTRA_CLIENT, 76};
constexpr Client kKernelClient{KELTO_DRAVO_CLIENT, 83};

KELTO_CLIENT KeltoClients[KELTO_CLIENT_COUNT];

struct FreeBlock {
  void operator()(uint8_t* block) const { std::free(block); }
};

// The reply as received: the whole buffer (the client's maximum message
// length, cleared before the receive) and the bytes that arrived.
struct Reply {
  // Borrowed from Query's buffer, which is freed when Query returns: whatever is to be kept must
  // be copied out inside take.
  const uint8_t* data;
  unsigned size;
  unsigned received;
  // Bounded by the buffer, not by what arrived. Bytes that did not arrive read as zero, because
  // the buffer is cleared before the receive.
  uint32_t u32(size_t offset) const { return WireGet(data, size, offset, 4); }
};

// One exchange; `take` reads what it needs from the reply and gives the
// query's result.
template <typename Take>
int Query(const Client& c, const void* request, unsigned length, unsigned replyLength, Take take) {
  // The record is shared by all queries to one client, so each exit below has to close it before
  // the next query opens it again.
  KELTO_CLIENT* record = &KeltoClients[c.row];
  int status = KeltoConnectClient(GuidList[c.row], record);
  if (status != 0) {
    // The record is released even after a failed connect.
    KeltoUninitialize(record);
    ReportStandardError(c.communicationError);
    return status;
  }
  unsigned size = GetBufferSize(record);
  // Checks what the client can send at most, not what arrived: it makes sure that the fixed
  // offsets take reads lie inside the buffer.
  if (size < replyLength) {
    ReportStandardError(kStatusTooShort);
    KeltoUninitialize(record);
    return kStatusTooShort;
  }
  std::unique_ptr<uint8_t, FreeBlock> buffer(static_cast<uint8_t*>(std::malloc(size)));
  if (!buffer) {
    ReportStandardError(kStatusNoMemory);
    KeltoUninitialize(record);
    return kStatusNoMemory;
  }
  status = KeltoSendMessage(record, request, length, 0);
  // Goes in as the room available and comes back as the number of bytes received.
  unsigned received = size;
  if (status == 0) {
    std::memset(buffer.get(), 0, size);
    status = KeltoReceiveMessage(record, buffer.get(), &received, 0);
  }
  // Closed before the status is looked at, so success and failure both release the connection.
  KeltoUninitialize(record);
  if (status != 0) {
    ReportStandardError(c.communicationError);
    return status;
  }
  // A status that take finds in the reply goes back to the caller without an error report; only
  // failures of the exchange itself are reported here.
  return take(Reply{buffer.get(), size, received});
}

// An update-client message that is its id alone.
template <typename Take>
int UpdateQuery(uint32_t id, unsigned replyLength, Take take) {
  return Query(kUpdateClient, &id, sizeof id, replyLength, take);
}

// Copies the first n reply bytes out, bounded.
int CopyReply(const Reply& r, void* out, size_t n) { return ByteCopy(out, n, r.data, n); }

#pragma pack(push, 1)
struct OstraInterfaceRequest {
  OSTRA_MSG_HEADER Header;
  uint32_t Interface;  // 0 wired, 1 wireless
};
#pragma pack(pop)
static_assert(sizeof(OstraInterfaceRequest) == 16);

// Offsets count from the start of the reply. The required lengths follow from them: a value at 16
// needs 20 bytes, a 16-byte UUID there needs 32, and the 6-byte MAC at 30 ends at 36.
constexpr size_t kOstraStatus = 12;
constexpr size_t kOstraValue = 16;
constexpr size_t kLanIpv4 = 20, kLanMac = 30;
constexpr size_t kIpv6Count = 154;
constexpr unsigned kLanReplyLength = 36, kIpv6ReplyLength = 212, kValueReplyLength = 20, kUuidReplyLength = 32;

// The length counts what follows the header: 4 when an interface number is sent, 0 for a bare
// command.
constexpr OSTRA_MSG_HEADER OstraHeader(uint32_t command, uint32_t length) { return {1, 1, 0, command, length}; }

template <typename Take>
int OstraInterfaceQuery(uint32_t command, uint32_t interface, unsigned replyLength, Take take) {
  OstraInterfaceRequest request{OstraHeader(command, sizeof(uint32_t)), interface};
  return Query(kOstraClient, &request, sizeof request, replyLength, take);
}

template <typename Take>
int OstraQuery(uint32_t command, unsigned replyLength, Take take) {
  OSTRA_MSG_HEADER request = OstraHeader(command, 0);
  return Query(kOstraClient, &request, sizeof request, replyLength, take);
}

// Any nonzero value means wired, which is interface 0 in the message.
uint32_t InterfaceOf(int wired) { return wired != 0 ? 0 : 1; }

// A u32 value after the status of a manageability reply.
int OstraValue(uint32_t command, uint32_t* out) {
  return OstraQuery(command, kValueReplyLength, [&](const Reply& r) {
    uint32_t status = r.u32(kOstraStatus);
    if (status == 0) *out = r.u32(kOstraValue);
    return static_cast<int>(status);
  });
}

uint32_t CachedWord(const uint8_t* bits) { return WireGet(bits, kSkuBitsSize, 0, 4); }
uint32_t SkuWord() { return CachedWord(gSkuBits); }
uint32_t EnablementWord() { return CachedWord(gFeatEnableBits); }
uint32_t PlatformTypeWord() { return WireGet(gFwuPlatformTypeMsg, sizeof gFwuPlatformTypeMsg, 8, 4); }

// Writes the value even when the cache is not filled, so a caller that ignores the status still
// gets an answer, which is false while the words are zero.
int CachedTest(bool* out, bool value) {
  if (out == nullptr) return 3;
  *out = value;
  return gPlatInfoInit == 1 ? 0 : kStatusCacheNotFilled;
}

int CachedField(uint32_t* out, uint32_t value) {
  if (out == nullptr) return 3;
  *out = value;
  return gPlatInfoInit == 1 ? 0 : kStatusCacheNotFilled;
}

bool Bit(uint32_t word, unsigned bit) { return Bits(word, bit, bit) != 0; }
bool HasOrvixSku() { return (SkuWord() & 5) == 5; }

// The manageability gates: true to go on and ask; else *result is the answer.
bool ManageabilityAsks(int* result) {
  *result = gPlatInfoInit == 1 ? 0 : kStatusCacheNotFilled;
  // With a filled cache but another SKU the answer is 0 and no message is sent: callers return
  // success with their outs already cleared.
  return gPlatInfoInit == 1 && HasOrvixSku();
}

int Ipv4Support(bool* supported, uint32_t interface) {
  if (supported == nullptr) return 3;
  *supported = false;
  int gate = 0;
  if (!ManageabilityAsks(&gate)) return gate;
  // Any reply status other than kOstraNotSupported counts as support, even an error. Only a failed
  // exchange comes back as a failure.
  return OstraInterfaceQuery(OSTRA_GET_LAN_SETTINGS, interface, kLanReplyLength, [&](const Reply& r) {
    *supported = r.u32(kOstraStatus) != kOstraNotSupported;
    return 0;
  });
}

int Ipv6Support(bool* supported, uint32_t* count, uint32_t interface) {
  if (supported == nullptr || count == nullptr) return 3;
  *supported = false;
  *count = 0;
  int gate = 0;
  if (!ManageabilityAsks(&gate)) return gate;
  // Same rule as for IPv4. The count is copied whatever the status says, so read it together with
  // *supported.
  return OstraInterfaceQuery(OSTRA_GET_IPV6_SETTINGS, interface, kIpv6ReplyLength, [&](const Reply& r) {
    *supported = r.u32(kOstraStatus) != kOstraNotSupported;
    *count = r.u32(kIpv6Count);
    return 0;
  });
}

// The wireless card's subsystem id dword (offset 0x2C): business-class cards
// keep bit 12 of the subsystem id clear.
constexpr uint32_t kSubsystemOffset = 0x2C;
// The subsystem id is the upper half of the dword, so its bit 12 is bit 28 here.
constexpr unsigned kConsumerCardBit = 28;

int ReadBusinessClass(uint32_t address, bool* business) {
  uint32_t subsystem = 0;
  // Swaps the dword index in the address for 0x2C and keeps bus, device and function: 0x80030000
  // becomes 0x8003002C.
  OXL_STATUS status = ReadPCI((address & ~0xFCu) | kSubsystemOffset, &subsystem);
  if (status != 0) return static_cast<int>(status);
  *business = !Bit(subsystem, kConsumerCardBit);
  return 0;
}

constexpr uint32_t kGlobalLockRule = 31;
// One length byte at 8, then the data from 9 on.
constexpr size_t kRuleDataLength = 8, kRuleData = 9;

}  // namespace

// ---- Update-client queries

int GetFwuVersionMsg() {
  return UpdateQuery(FWU_GET_INFO, sizeof gFwuVersionMsg,
                     [](const Reply& r) { return CopyReply(r, gFwuVersionMsg, sizeof gFwuVersionMsg); });
}

int GetFwuInfoMsg(uint8_t info[kFwuInfoSize]) {
  if (info == nullptr) return 3;
  return UpdateQuery(FWU_GET_INFO_EXTENDED, kFwuInfoSize, [&](const Reply& r) { return CopyReply(r, info, kFwuInfoSize); });
}

// Sends the same request as GetFwuInfoMsg but keeps only the dword at offset 24.
int RetrieveBiosBootState(uint32_t* state) {
  if (state == nullptr) return 3;
  return UpdateQuery(FWU_GET_INFO_EXTENDED, kFwuInfoSize, [&](const Reply& r) {
    *state = r.u32(24);
    return 0;
  });
}

// Keeps the whole reply and also its word at offset 8, which the enablement tests read.
int GetFwuFeatureStateMsg() {
  return UpdateQuery(FWU_GET_FEATURE_STATE, sizeof gFwuFeatureStateMsg, [](const Reply& r) {
    int status = CopyReply(r, gFwuFeatureStateMsg, sizeof gFwuFeatureStateMsg);
    WirePut(gFeatEnableBits, sizeof gFeatEnableBits, 0, 4, r.u32(8));
    return status;
  });
}

int GetFwuFeatureCapMsg() {
  return UpdateQuery(FWU_GET_FEATURE_CAPABILITY, sizeof gFwuFeatureCapMsg, [](const Reply& r) {
    int status = CopyReply(r, gFwuFeatureCapMsg, sizeof gFwuFeatureCapMsg);
    WirePut(gSkuBits, sizeof gSkuBits, 0, 4, r.u32(8));
    return status;
  });
}

int GetFwuPlatformTypeMsg(uint8_t reply[sizeof(FWU_WORD_REPLY)]) {
  if (reply == nullptr) return 3;
  return UpdateQuery(FWU_GET_PLATFORM_TYPE, sizeof(FWU_WORD_REPLY),
                     [&](const Reply& r) { return CopyReply(r, reply, sizeof(FWU_WORD_REPLY)); });
}

// A refusal is an answer, not a failure: the result is 0 with *supported false. True needs both
// the expected reply id at 0 and a zero dword at 4.
int IsOemIdMsg(bool* supported) {
  if (supported == nullptr) return 3;
  return UpdateQuery(FWU_GET_OEM_ID, 24, [&](const Reply& r) {
    *supported = r.u32(0) == FWU_GET_OEM_ID_REPLY_ID && r.u32(4) == 0;
    return 0;
  });
}

int GetFwuIpuAttrbMsgWlanUcodeInfo(uint32_t* firmwareId, uint32_t* secondId) {
  if (firmwareId == nullptr || secondId == nullptr) return 3;
  const uint32_t request[2] = {FWU_GET_PARTITION_ATTRIBUTES, 0};
  return Query(kUpdateClient, request, sizeof request, FWU_PARTITION_ATTRIBUTES_REPLY_LENGTH, [&](const Reply& r) {
    constexpr size_t kRowCount = offsetof(FWU_PARTITION_ATTRIBUTES, RowCount);
    constexpr size_t kRows = offsetof(FWU_PARTITION_ATTRIBUTES, Rows);
    constexpr size_t kRowSize = sizeof(FWU_PARTITION_ROW);
    uint32_t count = r.u32(kRowCount);
    // The row count comes from the reply, so a row is read only if it ends within the bytes that
    // arrived; a row cut short is ignored.
    for (uint32_t i = 0; i < count && kRows + kRowSize * (i + 1) <= r.received; ++i) {
      size_t row = kRows + kRowSize * i;
      if (r.u32(row) != FwuTag("WCOD")) continue;
      *firmwareId = r.u32(row + offsetof(FWU_PARTITION_ROW, FirstInstanceId));
      *secondId = r.u32(row + offsetof(FWU_PARTITION_ROW, SecondInstanceId));
      return 0;
    }
    // No WCOD row is still a success and leaves both outs as they were, so a caller that must tell
    // the difference has to preset them.
    return 0;
  });
}

// ---- The cache

int InitializePlatInfo() {
  if (gPlatInfoInit != 0) return 0;
  // These three are required. If one fails the flag stays 0, and the next call asks for all of
  // them again.
  int status = GetFwuFeatureStateMsg();
  if (status == 0) status = GetFwuFeatureCapMsg();
  if (status == 0) status = GetFwuVersionMsg();
  if (status != 0) return status;
  // The platform type is not required: the cache counts as filled even when this query fails. The
  // failure is returned by this call only; later calls return 0.
  status = GetFwuPlatformTypeMsg(gFwuPlatformTypeMsg);
  gPlatInfoInit = 1;
  TextOutput(MSG_VERBOSE, GetCommonString(CS_FW_CAPABILITIES), SkuWord());
  TextOutput(MSG_VERBOSE, GetCommonString(CS_FEATURE_ENABLEMENT), EnablementWord());
  TextOutput(MSG_VERBOSE, GetCommonString(CS_PLATFORM_TYPE), PlatformTypeWord());
  return status;
}

// This and the three retrievers below do not test gPlatInfoInit: from buffers that are still empty
// they hand out zeros.
int RetrieveFwVersion(FWU_VERSION* version) {
  if (version == nullptr) return 3;
  std::memcpy(version, gFwuVersionMsg + offsetof(FWU_GET_INFO_REPLY, RunningVersion), sizeof *version);
  return 0;
}

int RetrieveSkuMngMap(uint8_t bits[kSkuBitsSize]) {
  if (bits == nullptr) return 3;
  return ByteCopy(bits, kSkuBitsSize, gSkuBits, kSkuBitsSize);
}

int RetrieveFeatEnablement(uint8_t bits[kSkuBitsSize]) {
  if (bits == nullptr) return 3;
  return ByteCopy(bits, kSkuBitsSize, gFeatEnableBits, kSkuBitsSize);
}

int RetrieveVendorId(uint32_t* vendor) {
  if (vendor == nullptr) return 3;
  return ByteCopy(vendor, sizeof *vendor, gFwuVersionMsg + offsetof(FWU_GET_INFO_REPLY, Vendor), sizeof *vendor);
}

int IsOrvixSku(bool* out) { return CachedTest(out, (SkuWord() & 5) == 5); }
int IsStdMngSku(bool* out) { return CachedTest(out, (SkuWord() & 7) == 6); }
int IsSmbSku(bool* out) { return CachedTest(out, (SkuWord() & 0xD) == 0xC); }
int IsOrvix(bool* out) { return CachedTest(out, Bit(SkuWord(), 2)); }
int IsLumic(bool* out) { return CachedTest(out, Bit(SkuWord(), 6)); }
int IsPlatH(bool* out) { return CachedTest(out, Bit(SkuWord(), 8)); }
int IsPlatLp(bool* out) { return CachedTest(out, Bit(SkuWord(), 9)); }
int IsIpv6En(bool* out) { return CachedTest(out, Bit(SkuWord(), 17)); }
int IsCastine(bool* out) { return CachedTest(out, Bit(SkuWord(), 28)); }
int IsBravik(bool* out) { return CachedTest(out, Bit(SkuWord(), 29)); }
int IsOrvixFeatureStateEnable(bool* out) { return CachedTest(out, Bit(EnablementWord(), 2)); }
int IsIntTouch(bool* out) { return CachedTest(out, Bit(EnablementWord(), 4)); }
int IsVyq(bool* out) { return CachedTest(out, Bit(EnablementWord(), 10)); }
int IsNfc(bool* out) { return CachedTest(out, Bit(EnablementWord(), 31)); }
int IsMobile(bool* out) { return CachedTest(out, Bit(PlatformTypeWord(), 0)); }
int IsDesktop(bool* out) { return CachedTest(out, Bit(PlatformTypeWord(), 1)); }
int IsServer(bool* out) { return CachedTest(out, Bit(PlatformTypeWord(), 2)); }
int IsWorkStation(bool* out) { return CachedTest(out, Bit(PlatformTypeWord(), 3)); }
// Two neighbouring 4-bit fields: a platform type word of 0x00320001 gives CPU type 2, chipset type
// 3 and the mobile bit.
int GetCpuType(uint32_t* type) { return CachedField(type, Bits(PlatformTypeWord(), 16, 19)); }
int GetChipsetType(uint32_t* type) { return CachedField(type, Bits(PlatformTypeWord(), 20, 23)); }

int IsLiveHwSupportedPlatform(bool* out) {
  if (out == nullptr) return 3;
  // Unlike CachedTest, this leaves *out alone while the cache is not filled.
  if (gPlatInfoInit != 1) return kStatusCacheNotFilled;
  *out = Bit(SkuWord(), 2);
  return 0;
}

// Fill the cache first: the status does not tell whether it was, and a SKU word of 0 answers true.
int IsRunning4mSku(bool* out) {
  if (out == nullptr) return 3;
  *out = !Bit(SkuWord(), 2);
  return 0;
}

int IsKorvaLanEnable(bool* out) {
  if (out == nullptr) return 3;
  *out = true;
  return 0;
}

int IsRunningCorrectFwVersion() { return 1; }

// ---- Manageability queries

int RetrieveMacAddress(uint8_t mac[6], int wired) {
  if (mac == nullptr) return 3;
  return OstraInterfaceQuery(OSTRA_GET_LAN_SETTINGS, InterfaceOf(wired), kLanReplyLength, [&](const Reply& r) {
    uint32_t status = r.u32(kOstraStatus);
    // A refused query has no address to give: say so instead of success.
    if (status != 0) return static_cast<int>(status);
    return ByteCopy(mac, 6, r.data + kLanMac, 6);
  });
}

int RetrieveIpv4Address(uint32_t* address, int wired) {
  if (address == nullptr) return 3;
  return OstraInterfaceQuery(OSTRA_GET_LAN_SETTINGS, InterfaceOf(wired), kLanReplyLength, [&](const Reply& r) {
    uint32_t status = r.u32(kOstraStatus);
    if (status == 0) *address = r.u32(kLanIpv4);
    return static_cast<int>(status);
  });
}

int RetrieveProvisioningState(uint32_t* state) {
  if (state == nullptr) return 3;
  return OstraValue(OSTRA_GET_PROVISIONING_STATE, state);
}

int RetrieveProvisioningMode(uint32_t* mode) {
  if (mode == nullptr) return 3;
  return OstraValue(OSTRA_GET_PROVISIONING_MODE, mode);
}

int RetrieveSystemUuid(uint8_t uuid[16]) {
  if (uuid == nullptr) return 3;
  return OstraQuery(OSTRA_GET_SYSTEM_UUID, kUuidReplyLength, [&](const Reply& r) {
    uint32_t status = r.u32(kOstraStatus);
    if (status != 0) return static_cast<int>(status);
    return ByteCopy(uuid, 16, r.data + kOstraValue, 16);
  });
}

int IsIpv4LanHwSupport(bool* supported) { return Ipv4Support(supported, 0); }
int IsIpv4WlanHwSupport(bool* supported) { return Ipv4Support(supported, 1); }
int IsIpv6LanHwSupport(bool* supported, uint32_t* count) { return Ipv6Support(supported, count, 0); }
int IsIpv6WlanHwSupport(bool* supported, uint32_t* count) { return Ipv6Support(supported, count, 1); }

// Stops at the first query that fails and returns its status with *available false. A platform
// outside the gate gets false without being asked.
int IsWlanMacAddrAvailable(bool* available) {
  if (available == nullptr) return 3;
  *available = false;
  int gate = 0;
  if (!ManageabilityAsks(&gate)) return gate;
  uint32_t mode = 0, state = 0;
  int status = RetrieveProvisioningMode(&mode);
  if (status != 0) return status;
  status = RetrieveProvisioningState(&state);
  if (status != 0) return status;
  *available = (mode == 1 || mode == 2) && state == 2;
  return 0;
}

// ---- Other

int GetGlobalLockFromRule(uint8_t* out) {
  if (out == nullptr) return 3;
  DRAVO_RULE_REQUEST request{{DRAVO_GROUP_RULES, DRAVO_COMMAND_READ_RULE, 0, 0}, kGlobalLockRule};
  // Only the 9 bytes before the data are demanded, because the data's length varies.
  return Query(kKernelClient, &request, sizeof request, kRuleData, [&](const Reply& r) {
    size_t length = r.data[kRuleDataLength];
    // Only what arrived is copied, whatever length the reply claims.
    size_t arrived = r.received > kRuleData ? r.received - kRuleData : 0;
    // A reply of 12 bytes that claims 200 gives arrived 3, so 3 bytes are copied.
    if (length > arrived) length = arrived;
    return ByteCopy(out, kRuleDataMax, r.data + kRuleData, length);
  });
}

// Returns 1 for found and 0 for not found, not a status; a null row also gives 0.
int LookupKorvaWlanHw(WCOD_INSTANCE_ENTRY* row, uint32_t* address) {
  if (row == nullptr) return 0;
  // Device 0 of every bus, read once a run for all the cards; none when the
  // window register gives no bus range.
  static PerRun<std::optional<PciBusScan>> buses;
  // Held by reference so that the buses one card's search has read stay known for the next card
  // and the next call.
  std::optional<PciBusScan>& scan = buses.Get([] {
    uint32_t count = 0;
    return PciExpressBusCount(&count) ? std::optional<PciBusScan>(PciBusScan(0, 0, count)) : std::nullopt;
  });
  // Table order decides: with two known cards fitted, the one listed first wins, whatever its bus.
  for (const WCOD_INSTANCE_ENTRY& card : WcodInstanceIds) {
    // A row with device id 0 ends the table.
    if (card.DeviceId == 0) break;
    uint32_t found = scan ? scan->Find(kPlatformPciVendorId, card.DeviceId) : 0;
    // Written for each card tried, so it ends as 0 when none is found.
    if (address != nullptr) *address = found;
    if (found != 0) {
      *row = card;
      return 1;
    }
  }
  return 0;
}

// Returns 1 when found, 0 when not and 3 for a null row, so callers have to compare with 1 rather
// than test for nonzero.
int GetKorvaWlanInfo(uint16_t deviceId, WCOD_INSTANCE_ENTRY* row) {
  if (row == nullptr) return 3;
  for (unsigned i = 0; i < NumKnownWcodId; ++i) {
    if (WcodInstanceIds[i].DeviceId == deviceId) {
      *row = WcodInstanceIds[i];
      return 1;
    }
  }
  return 0;
}

int IsKorvaSolvWlanFound(bool* found) {
  if (found == nullptr) return 3;
  *found = false;
  WCOD_INSTANCE_ENTRY card{};
  uint32_t address = 0;
  // Having no known card is a normal answer: status 0 with *found false.
  if (LookupKorvaWlanHw(&card, &address) != 1) {
    TextOutput(MSG_VERBOSE, "%s", GetCommonString(CS_NO_WIRELESS_FOUND));
    return 0;
  }
  bool business = false;
  int status = ReadBusinessClass(address, &business);
  // The card is there but its class could not be read: the read's status is returned and *found
  // stays false.
  if (status != 0) return status;
  TextOutput(MSG_VERBOSE, "%s", GetCommonString(business ? CS_SOLV_WIRELESS_FOUND : CS_NON_SOLV_WIRELESS_FOUND));
  *found = business;
  return 0;
}

// address may carry any dword offset, since it is replaced. When the read fails, *business is not
// written.
int IsSolvWlan(uint32_t address, bool* business) {
  if (business == nullptr) return 3;
  return ReadBusinessClass(address, business);
}

// The first row with the language id wins; row is written only on a match.
int RetrieveLoclName(uint32_t languageId, LOCL_INSTANCE_ENTRY* row) {
  if (row == nullptr) return 3;
  if (NumLoclId == 0) return kStatusLanguageNotFound;
  for (const LOCL_INSTANCE_ENTRY& language : LoclInstanceIdMap) {
    if (language.LanguageId == languageId) {
      *row = language;
      return 0;
    }
  }
  return kStatusLanguageNotFound;
}
