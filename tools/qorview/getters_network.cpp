// Getters of the manageability function's network settings (own requests to
// the manageability client, or its queries in the platform layer) and of the
// wireless card and the wireless micro-code the firmware holds.
#include <cstring>

#include "tools/common/kelto_linux.h"
#include "tools/common/safe_func_wrapper.h"
#include "tools/common/wire.h"
#include "tools/qorview/client_exchange.h"
#include "tools/qorview/feature_getters.h"
#include "tools/qorview/feature_info.h"
#include "tools/qorview/getter_support.h"
#include "tools/qorview/plat_info.h"

namespace {

// Turns network and wireless card data into display text in the caller's value buffer. For link
// state, IPv6 and privacy level, a getter builds a packed request, OstraExchange runs it with the
// one shared client record, and a decode callback picks fields out of the reply by offset. IPv4,
// MAC, UUID and provisioning data come from platform queries instead, whose nonzero status is
// passed through Fail. The wireless getters share two helpers, one reading the micro-code ids and
// one finding the card, so that those cases are handled in one place.
constexpr unsigned kOstraClientError = 76;

constexpr uint32_t kCommandLinkStatus = 0x01000001;
constexpr uint32_t kCommandPrivacyLevel = 0x04000075;
constexpr uint32_t kIpv6StatusDisabled = 2500;

// Reply offsets.
constexpr size_t kReplyStatus = 12;
constexpr size_t kLinkUp = 36;
constexpr size_t kPrivacyLevel = 16;
constexpr size_t kIpv6Count = 154;
// The entries start right behind the 4-byte count: 154 + 4 = 158.
constexpr size_t kIpv6Entries = 158;
constexpr size_t kIpv6EntrySize = 54;
// The address text takes the first 46 of an entry's 54 bytes; the other 8 are not read.
constexpr size_t kIpv6TextSize = 46;

// The IPv6 query names the wired interface 0 and the wireless one 1.
constexpr uint32_t kIpv6Wired = 0, kIpv6Wireless = 1;

// Handed by address to each exchange made through OstraExchange, so the getters built on it share
// this one record.
KELTO_CLIENT s_ostraClient;

#pragma pack(push, 1)
struct LinkStatusRequest {
  OSTRA_MSG_HEADER Header;
  uint8_t Body[16];
};
struct Ipv6Request {
  OSTRA_MSG_HEADER Header;
  uint32_t Interface;
};
#pragma pack(pop)
// The two sizes pin the header at 12 bytes (28 - 16 and 16 - 4). A change in packing or header
// layout stops the build here instead of shifting the request fields.
static_assert(sizeof(LinkStatusRequest) == 28);
static_assert(sizeof(Ipv6Request) == 16);

// The length counts only the bytes behind the header: 16 for the link request, 4 for the IPv6
// request and 0 for the privacy request, which is a bare header.
constexpr OSTRA_MSG_HEADER Header(uint32_t command, uint32_t length) { return {1, 1, 0, command, length}; }

using Decode = std::function<int(const ClientReply&)>;

// `read`: the reply bytes the decode reads; a shorter reply is error 32.
int OstraExchange(const void* request, unsigned length, unsigned minimum, unsigned read, const Decode& decode) {
  return RunClientExchange({KELTO_OSTRA_CLIENT, &s_ostraClient, request, length, minimum, kOstraClientError, read},
                           decode);
}

int Ipv6Exchange(uint32_t interface, unsigned read, const Decode& decode) {
  const Ipv6Request request{Header(OSTRA_GET_IPV6_SETTINGS, sizeof(uint32_t)), interface};
  // The minimum of 212 equals 158 + 54, the end of a first address entry. It applies to the
  // enablement rows as well, although their decode reads only 16 bytes.
  return OstraExchange(&request, sizeof request, 212, read, decode);
}

// Each address text followed by a tab; only entries inside the reply.
int ShowIpv6Addresses(char* value, uint32_t interface) {
  // The addresses are appended, so the value has to start empty. A reply with status 0 and a count
  // of 0 leaves it empty and still succeeds.
  value[0] = '\0';
  // The read length of 158 covers the status and the count but none of the entries, which is why
  // the loop checks each entry against the received size.
  return Ipv6Exchange(interface, kIpv6Entries, [&](const ClientReply& r) {
    if (r.u32(kReplyStatus) != 0) return FormatValue(value, "%s", UnknownText());
    uint32_t count = r.u32(kIpv6Count);
    for (uint32_t i = 0; i < count; ++i) {
      size_t entry = kIpv6Entries + kIpv6EntrySize * i;
      // The count is the reply's own claim, so the received size also bounds the walk. With 300
      // bytes received, the entries at 158 and 212 end at 212 and 266 and are shown; the one at
      // 266 would end at 320 and stops the loop.
      if (entry + kIpv6EntrySize > r.received) break;
      const char* text = reinterpret_cast<const char*>(r.data + entry);
      // The length is capped at 46, so a text that fills its field without a terminator does not
      // run on into the rest of the entry.
      if (int status = ConcatStrN(value, kFeatureValueSize, text, strnlen(text, kIpv6TextSize)); status != 0)
        return Fail(status);
      if (int status = ConcatStr(value, kFeatureValueSize, "\t"); status != 0) return Fail(status);
    }
    return 0;
  });
}

int ShowIpv6Enablement(char* value, uint32_t interface) {
  return Ipv6Exchange(interface, kReplyStatus + 4, [&](const ClientReply& r) {
    uint32_t status = r.u32(kReplyStatus);
    if (status == 0) return SetText(value, QvText(QS_ENABLED));
    // A nonzero status is an answer here, not an error: 2500 shows as disabled, and any other code
    // shows as unsupported.
    if (status == kIpv6StatusDisabled) return SetText(value, QvText(QS_DISABLED));
    return SetText(value, QvText(QS_UNSUPPORTED));
  });
}

// The flag is 1 for wired and 0 for wireless, the reverse of the interface numbers in the IPv6
// request, so the two must not be interchanged. ShowMac takes the same flag.
int ShowIpv4(char* value, int wired) {
  uint32_t address = 0;
  if (int status = RetrieveIpv4Address(&address, wired); status != 0) return Fail(status);
  // The highest byte is printed first: 0xC0A80105 becomes the numbers 192, 168, 1, 5.
  return SetValue(value, QvText(QS_DOTTED_QUAD), static_cast<int>(Bits(address, 24, 31)),
                  static_cast<int>(Bits(address, 16, 23)), static_cast<int>(Bits(address, 8, 15)),
                  static_cast<int>(Bits(address, 0, 7)));
}

int ShowMac(char* value, int wired) {
  uint8_t mac[6] = {};
  if (int status = RetrieveMacAddress(mac, wired); status != 0) return Fail(status);
  return SetValue(value, QvText(QS_MAC_ADDRESS), mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

struct UcodeInfo {
  uint32_t firmwareId = 0;
  uint32_t secondId = 0;
};

// Failures pass through Fail here, so callers hand the returned status on as it is and do not call
// Fail again.
int ReadUcodeInfo(UcodeInfo* info) {
  if (int status = GetFwuIpuAttrbMsgWlanUcodeInfo(&info->firmwareId, &info->secondId); status != 0)
    return Fail(status);
  return 0;
}

// The first known card on the bus; the two texts for none and unsupported.
int ShowWlanCard(char* value, int (*show)(char*, const WCOD_INSTANCE_ENTRY&)) {
  WCOD_INSTANCE_ENTRY row{};
  // The callback runs only for a card that was found and is supported; the other two cases end
  // with their own text.
  if (LookupKorvaWlanHw(&row, nullptr) == 0) return SetText(value, QvText(QS_NO_WLAN));
  if (row.Supported == 0) return SetText(value, QvText(QS_NO_SUPPORTED_WLAN));
  return show(value, row);
}

}  // namespace

int GetOrvixLinkStatus(char* value) {
  LinkStatusRequest request{Header(kCommandLinkStatus, 16), {}};
  // The other 15 body bytes stay zero from the initialiser; this sets the last byte of the 28-byte
  // request.
  request.Body[15] = 0x01;
  return OstraExchange(&request, sizeof request, 41, kLinkUp + 1, [&](const ClientReply& r) {
    return SetText(value, QvText(r.u8(kLinkUp) != 0 ? QS_LINK_UP : QS_LINK_DOWN));
  });
}

int GetOrvixIpv6Addr(char* value) { return ShowIpv6Addresses(value, kIpv6Wired); }
int GetOrvixWirelessIpv6Addr(char* value) { return ShowIpv6Addresses(value, kIpv6Wireless); }
int GetOrvixIpv6Enable(char* value) { return ShowIpv6Enablement(value, kIpv6Wired); }
int GetOrvixWirelessIpv6Enable(char* value) { return ShowIpv6Enablement(value, kIpv6Wireless); }

int GetOrvixPrivacyLevel(char* value) {
  static constexpr unsigned kLevels[] = {QS_DEFAULT, QS_ENHANCED, QS_EXTREME};
  const OSTRA_MSG_HEADER request = Header(kCommandPrivacyLevel, 0);
  return OstraExchange(&request, sizeof request, 20, kPrivacyLevel + 4, [&](const ClientReply& r) {
    uint32_t level = r.u32(kPrivacyLevel);
    // Levels count from 1 while the table counts from 0, so level 2 takes entry 1, the enhanced
    // text. The range check keeps 0 and anything above 3 from indexing outside the table.
    return SetText(value, level >= 1 && level <= 3 ? QvText(kLevels[level - 1]) : UnknownText());
  });
}

int GetOrvixConfigState(char* value) {
  static constexpr unsigned kStates[] = {QS_NOT_STARTED, QS_IN_PROCESS, QS_COMPLETED};
  uint32_t state = 0;
  if (int status = RetrieveProvisioningState(&state); status != 0) return Fail(status);
  // States count from 0, so they index the table directly, unlike the privacy levels.
  return SetText(value, state < 3 ? QvText(kStates[state]) : UnknownText());
}

int GetOrvixProvisioningMode(char* value) {
  uint32_t mode = 0;
  if (int status = RetrieveProvisioningMode(&mode); status != 0) return Fail(status);
  // Mode 0 shows the unknown text, while any mode above 2 shows the text for none.
  const char* text = mode == 0 ? UnknownText() : mode == 1 ? QvText(QS_PSK) : mode == 2 ? QvText(QS_PKI) : QvText(QS_NONE);
  return SetText(value, text);
}

int GetOrvixIpv4Addr(char* value) { return ShowIpv4(value, 1); }
int GetOrvixWirelessIpv4Addr(char* value) { return ShowIpv4(value, 0); }
int GetOrvixMacAddress(char* value) { return ShowMac(value, 1); }
int GetOrvixWirelessMacAddr(char* value) { return ShowMac(value, 0); }

int GetOrvixSystemUuid(char* value) {
  uint8_t u[16] = {};
  if (int status = RetrieveSystemUuid(u); status != 0) return Fail(status);
  // The first 8 bytes are read as numbers of 4, 2 and 2 bytes; the last 8 are passed one by one in
  // stored order.
  return SetValue(value, QvText(QS_UUID), WireGet(u, sizeof u, 0, 4), WireGet(u, sizeof u, 4, 2),
                  WireGet(u, sizeof u, 6, 2), u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
}

int GetWlanUcodeMismatch(char* value) {
  UcodeInfo info;
  if (int status = ReadUcodeInfo(&info); status != 0) return status;
  // The question is whether the ids differ, so equal ids answer no.
  return SetText(value, QvText(info.firmwareId == info.secondId ? QS_NO : QS_YES));
}

int GetWlanUcodeFw(char* value) {
  UcodeInfo info;
  if (int status = ReadUcodeInfo(&info); status != 0) return status;
  return SetValue(value, QvText(QS_HEX_SHORT), info.firmwareId);
}

int GetWlanUcodeFwName(char* value) {
  UcodeInfo info;
  if (int status = ReadUcodeInfo(&info); status != 0) return status;
  WCOD_INSTANCE_ENTRY row{};
  // The lookup takes a 16-bit id, so only the low half is used: 0x1234ABCD is looked up as 0xABCD.
  // Any result other than 1 shows the unknown text.
  if (GetKorvaWlanInfo(static_cast<uint16_t>(Bits(info.firmwareId, 0, 15)), &row) != 1)
    return SetText(value, UnknownText());
  return SetText(value, row.Name);
}

int GetWlanHwName(char* value) {
  return ShowWlanCard(value, [](char* v, const WCOD_INSTANCE_ENTRY& row) { return SetText(v, row.Name); });
}

int GetWlanHwId(char* value) {
  return ShowWlanCard(value,
                      [](char* v, const WCOD_INSTANCE_ENTRY& row) { return SetValue(v, QvText(QS_HEX_SHORT), row.DeviceId); });
}
