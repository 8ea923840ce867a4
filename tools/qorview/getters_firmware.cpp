// Getters with a firmware exchange of their own: the firmware-kernel,
// update, NFC and re-key/group-id clients; and the FIT version and internal
// build number of the version flows.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/common/dravo_messages.h"
#include "tools/common/fwu_messages.h"
#include "tools/common/wire.h"
#include "tools/qorview/client_exchange.h"
#include "tools/qorview/error_report.h"
#include "tools/qorview/feature_getters.h"
#include "tools/qorview/feature_info.h"
#include "tools/qorview/getter_support.h"
#include "tools/qorview/plat_info.h"

namespace {

// Communication errors of the clients.
constexpr unsigned kUpdateClientError = 86;
constexpr unsigned kKernelClientError = 83;
constexpr unsigned kNfcClientError = 85;

constexpr int kStatusUnexpectedResult = 32;
constexpr int kStatusSlotInvalidIndex = 92;
constexpr int kStatusSlotInUse = 93;
constexpr int kStatusSendFailed = 28;

// One record per client, indexed by the same KELTO_ constants that are passed on as the exchange's
// row.
KELTO_CLIENT KeltoClients[KELTO_CLIENT_COUNT];

using Decode = std::function<int(const ClientReply&)>;

// `read`: the reply bytes the decode reads; a shorter reply is error 32.
int Exchange(unsigned row, unsigned error, const void* request, unsigned length, unsigned minimum, unsigned read,
             const Decode& decode) {
  // The initializer is positional and its order differs from this function's parameters: error
  // comes after minimum here. Both are unsigned, so swapping them would still compile.
  return RunClientExchange({row, &KeltoClients[row], request, length, minimum, error, read}, decode);
}

// ---- Firmware kernel

constexpr uint8_t kGroupVersions = 0xFF, kCommandFitVersion = 0x02, kCommandSlotId = 0x15;
constexpr uint8_t kGroupBuild = 0xF0, kCommandInternalBuild = 0x13;
constexpr uint8_t kGroupSelfTest = 0x07, kCommandAutoBist = 0x01;
constexpr uint8_t kGroupClink = 0x00, kCommandClinkState = 0x11;
constexpr uint32_t kGlobalStateRule = 9, kOemTagRule = 43;

// In a rule reply the byte at offset 8 gives the data length and the data itself starts at offset
// 9, unaligned.
constexpr size_t kRuleDataLength = 8, kRuleData = 9;
constexpr unsigned kOemTagLength = 4;
constexpr size_t kHeaderResult = 3;

// Values of the reply header's result byte that GetSlot handles separately from a returned id.
constexpr uint8_t kSlotInvalidIndex = 0xE4, kSlotInUse = 0xE5, kSlotUnused = 0xE6;
constexpr unsigned kSlotReplyRead = 8;  // the header's result byte and the id after it

int KernelExchange(const void* request, unsigned length, unsigned minimum, unsigned read, unsigned error,
                   const Decode& decode) {
  return Exchange(KELTO_DRAVO_CLIENT, error, request, length, minimum, read, decode);
}

// For commands whose request is nothing but the four-byte header; those with a payload build their
// own struct and call KernelExchange.
int KernelCommand(uint8_t group, uint8_t command, unsigned minimum, unsigned read, unsigned error,
                  const Decode& decode) {
  const DRAVO_MSG_HEADER request{group, command, 0, 0};
  return KernelExchange(&request, sizeof request, minimum, read, error, decode);
}

// A rule's data follows its length byte; dataRead is how many data bytes the
// decode reads, so a client whose messages cannot hold them is refused.
int ReadRule(uint32_t rule, unsigned dataRead, const Decode& decode) {
  DRAVO_RULE_REQUEST request{{DRAVO_GROUP_RULES, DRAVO_COMMAND_READ_RULE, 0, 0}, rule};
  // The same figure serves as the minimum and as the bytes read: the OEM tag needs 9 + 4 = 13, the
  // global state 9 + 1 = 10.
  unsigned read = static_cast<unsigned>(kRuleData) + dataRead;
  return KernelExchange(&request, sizeof request, read, read, kUpdateClientError, decode);
}

#pragma pack(push, 1)
struct SlotRequest {
  DRAVO_MSG_HEADER Header;
  uint8_t Slot;
};
#pragma pack(pop)
// The request length is taken from sizeof, so any padding would change the message sent: four
// header bytes plus the slot number.
static_assert(sizeof(SlotRequest) == 5);

int GetSlot(char* value, uint8_t slot) {
  const SlotRequest request{{kGroupVersions, kCommandSlotId, 0, 0}, slot};
  return KernelExchange(&request, sizeof request, 8, kSlotReplyRead, kKernelClientError, [&](const ClientReply& r) {
    // An unused slot is a normal answer with its own text and status 0, whereas an invalid index
    // or a slot in use is reported and leaves the value unwritten. Otherwise the id is the word at
    // bytes 4 to 7.
    switch (r.u8(kHeaderResult)) {
      case kSlotInvalidIndex:
        return Fail(kStatusSlotInvalidIndex);
      case kSlotInUse:
        return Fail(kStatusSlotInUse);
      case kSlotUnused:
        return SetText(value, QvText(QS_UNUSED));
      default:
        return SetValue(value, QvText(QS_HEX_WORD), r.u32(4));
    }
  });
}

// ---- Update client

int UpdateExchange(const void* request, unsigned length, unsigned minimum, unsigned read, const Decode& decode) {
  return Exchange(KELTO_FWU_CLIENT, kUpdateClientError, request, length, minimum, read, decode);
}

// The request is just the four-byte message number, sent straight from the parameter.
int UpdateMessage(uint32_t id, unsigned minimum, unsigned read, const Decode& decode) {
  return UpdateExchange(&id, sizeof id, minimum, read, decode);
}

// Message 30, the security information.
int SecurityInfo(unsigned read, const Decode& decode) {
  // Three words, 12 bytes in all. The minimum of 456 is fixed for this message, while each caller
  // passes only the end of the field it decodes.
  const uint32_t request[3] = {30, 0, 0};
  return UpdateExchange(request, sizeof request, 456, read, decode);
}

constexpr size_t kBootState = 24, kResetByte = 28, kLocalUpdate = 44, kOemId = 8, kOemIdEnd = 24;
constexpr size_t kSecurityVersion = 92, kIfrRecovery = 142;

// The end of a field at `offset`, `width` bytes wide: what a reply must hold.
constexpr unsigned End(size_t offset, size_t width) { return static_cast<unsigned>(offset + width); }

// ---- Re-key/group-id client

constexpr unsigned kReKeyRequestSize = 32;
// The reply is read up to byte 39.
constexpr unsigned kReKeyReplyRead = 40;
constexpr uint32_t kReKeyNeededCommand = 0x00030000, kGroupIdCommand = 0x00010005;
constexpr size_t kReKeyStatus = 12, kReKeyCommandStatus = 24, kReKeyFlags = 32, kGroupId = 36;
constexpr unsigned kReKeyNeededBit = 6;

KELTO_CLIENT s_reKeyClient;

// The re-key/group-id exchange; on success decode reads the reply up to
// `read` bytes.
int ReKeyExchange(uint32_t command, unsigned read, const Decode& decode) {
  // Exits after a successful connection must release this record, which is why each early return
  // below calls KeltoUninitialize. The later checks need no such call because the record is
  // released right after the receive.
  KELTO_CLIENT* record = &s_reKeyClient;
  int status = KeltoConnectClient(GuidList[KELTO_REKEY_CLIENT], record);
  if (status != 0) {
    ReportStandardError(kKernelClientError);
    return status;
  }
  // The reply is read up to byte 39, so a shorter buffer is refused.
  unsigned size = GetBufferSize(record);
  // The buffer allocated below has this same size, so the check also guarantees that the offsets
  // up to byte 39 lie inside it.
  if (size < kReKeyReplyRead) {
    ReportStandardError(kStatusTooShort);
    KeltoUninitialize(record);
    return kStatusTooShort;
  }
  static uint8_t request[kFeatureValueSize];
  // The buffer is static and keeps its contents between calls, so it is cleared before each
  // request is built. Sharing it also means two exchanges must not run at once.
  std::memset(request, 0, sizeof request);
  request[1] = 0x03;
  WirePut(request, sizeof request, 4, 4, 0x14000000);
  WirePut(request, sizeof request, 8, 4, 16);
  WirePut(request, sizeof request, 16, 4, command);
  // Only the first 32 bytes of the 4096-byte buffer are sent.
  if (KeltoSendMessage(record, request, kReKeyRequestSize, 0) != 0) {
    ReportStandardError(kStatusSendFailed);
    KeltoUninitialize(record);
    return kStatusSendFailed;
  }
  // The deleter is free, matching malloc, so each return from here on releases the buffer.
  std::unique_ptr<uint8_t, decltype(&std::free)> buffer(static_cast<uint8_t*>(std::malloc(size)), &std::free);
  if (!buffer) {
    ReportStandardError(kStatusNoMemory);
    KeltoUninitialize(record);
    return kStatusNoMemory;
  }
  std::memset(buffer.get(), 0, size);
  // Passes the capacity in and holds the reply length afterwards.
  unsigned received = size;
  status = KeltoReceiveMessage(record, buffer.get(), &received, 0);
  // The decode needs only the buffer, so the client can be released before the reply is judged.
  KeltoUninitialize(record);
  // An empty reply is no failure: the cleared buffer is decoded. A reply that
  // ends before the statuses and the field read is one the firmware failed
  // to give.
  if (status != 0 && received != 0) {
    ReportStandardError(kStatusSendFailed);
    return kStatusUnexpectedResult;
  }
  ClientReply reply{buffer.get(), size, status == 0 ? received : 0};
  // An empty reply skips this check. Both status words then read as 0 from the cleared buffer, and
  // the decoders show "False" for the re-key flag and "0x0" for the group id.
  if (reply.received != 0 && reply.received < read) {
    ReportStandardError(kStatusUnexpectedResult);
    return kStatusUnexpectedResult;
  }
  // The reply carries two separate status words, and both must be 0 before the payload means
  // anything.
  if (reply.u32(kReKeyStatus) != 0 || reply.u32(kReKeyCommandStatus) != 0) {
    ReportStandardError(kStatusUnexpectedResult);
    return kStatusUnexpectedResult;
  }
  return decode(reply);
}

// The partition-attribute reply's rows.
constexpr size_t kRowCount = offsetof(FWU_PARTITION_ATTRIBUTES, RowCount);
// Taken from the struct so that the row arithmetic in GetLoclIdFeature follows any change to its
// layout.
constexpr size_t kRows = offsetof(FWU_PARTITION_ATTRIBUTES, Rows);
constexpr size_t kRowSize = sizeof(FWU_PARTITION_ROW);
constexpr size_t kRowLanguage = offsetof(FWU_PARTITION_ROW, FirstInstanceId);

}  // namespace

int GetFitVersion(char* value) {
  return KernelCommand(kGroupVersions, kCommandFitVersion, 28, End(26, 2), kUpdateClientError,
                       [&](const ClientReply& r) {
                         // Within each pair the later word is printed first: words 1, 2, 3, 4 at
                         // offsets 20, 22, 24, 26 are passed as 2, 1, 4, 3. The last byte used is
                         // 27, hence the 28 bytes required.
                         return SetValue(value, QvText(QS_DOTTED_QUAD), r.u16(22), r.u16(20), r.u16(26), r.u16(24));
                       });
}

int GetIntVersion(uint32_t* number) {
  // Unlike the getters that fill a value text, this one returns a number; a null target gives 3
  // before anything is sent.
  if (number == nullptr) return 3;
  return KernelCommand(kGroupBuild, kCommandInternalBuild, 8, End(4, 4), kKernelClientError, [&](const ClientReply& r) {
    *number = r.u32(4);
    return 0;
  });
}

int GetOrvixGlobalState(char* value) {
  return ReadRule(kGlobalStateRule, 1, [&](const ClientReply& r) {
    // Only bit 2 of the first data byte decides: 0x04 reads as enabled, 0x03 as disabled.
    return SetText(value, EnabledText(Bits(r.u8(kRuleData), 2, 2) != 0));
  });
}

int GetOemTagFeature(char* value) {
  return ReadRule(kOemTagRule, kOemTagLength, [&](const ClientReply& r) {
    // The length byte is checked first, because the next four bytes form a whole tag only if the
    // rule holds exactly four.
    if (r.u8(kRuleDataLength) != kOemTagLength) return Fail(kStatusUnexpectedResult);
    return SetValue(value, QvText(QS_HEX_WORD), r.u32(kRuleData));
  });
}

int GetSlot1SysIndIDFeature(char* value) { return GetSlot(value, 1); }
int GetSlot2SysIndIDFeature(char* value) { return GetSlot(value, 2); }
int GetSlot3SysIndIDFeature(char* value) { return GetSlot(value, 3); }

int GetAutobistFeature(char* value) {
  return KernelCommand(kGroupSelfTest, kCommandAutoBist, 16, End(12, 1), kKernelClientError, [&](const ClientReply& r) {
    // The word at offset 8 must be 1 for the state byte to be used; any other value shows the
    // unknown text and still succeeds. After that, bit 0 of byte 12 decides.
    if (r.u32(8) != 1) return SetText(value, UnknownText());
    return SetText(value, EnabledText(Bits(r.u8(12), 0, 0) != 0));
  });
}

int GetClinkAllowedStateFeature(char* value) {
  return KernelCommand(kGroupClink, kCommandClinkState, 8, End(4, 4), kKernelClientError, [&](const ClientReply& r) {
    uint32_t state = r.u32(4);
    // 0 is disabled, 1 is enabled, and 2 or more is unknown. EnabledText takes a bool, so the
    // larger values have to be sorted out first.
    return SetText(value, state > 1 ? UnknownText() : EnabledText(state == 1));
  });
}

int GetNfcFwVer(char* value) {
  static constexpr uint8_t kRequest[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x01};
  return Exchange(KELTO_NFC_CLIENT, kNfcClientError, kRequest, sizeof kRequest, 25, End(14, 1),
                  [&](const ClientReply& r) {
                    // A nonzero byte here is a normal outcome: the row shows the not-available
                    // text and the getter returns 0. Otherwise bytes 12 to 14 supply the three
                    // parts of the version.
                    if (r.u8(1) != 0) return SetText(value, QvText(QS_NOT_AVAILABLE));
                    return SetValue(value, QvText(QS_HEX_TRIPLE), r.u8(12), r.u8(13), r.u8(14));
                  });
}

int GetSecurityVersion(char* value) {
  return SecurityInfo(End(kSecurityVersion, 4), [&](const ClientReply& r) {
    // Printed as a signed number, so 0xFFFFFFFF appears as -1.
    return SetValue(value, "%d", static_cast<int>(r.u32(kSecurityVersion)));
  });
}

int GetIfrRecovery(char* value) {
  // The field covers bytes 142 to 145 and is not aligned to four bytes, so it is read by offset; a
  // nonzero value in any of them means enabled.
  return SecurityInfo(End(kIfrRecovery, 4),
                      [&](const ClientReply& r) { return SetText(value, EnabledText(r.u32(kIfrRecovery) != 0)); });
}

int GetBiosBootState(char* value) {
  return UpdateMessage(FWU_GET_INFO_EXTENDED, 52, End(kBootState, 4), [&](const ClientReply& r) {
    uint32_t state = r.u32(kBootState);
    // Only 0 and 2 have texts of their own; 1 falls to unknown along with everything above 2.
    return SetText(value, state == 0 ? QvText(QS_PRE_BOOT) : state == 2 ? QvText(QS_POST_BOOT) : UnknownText());
  });
}

int GetQorLastReset(char* value) {
  static constexpr unsigned kReasons[3] = {QS_POWER_UP, QS_FIRMWARE_RESET, QS_GLOBAL_RESET};
  return UpdateMessage(FWU_GET_INFO_EXTENDED, 52, End(kResetByte, 1), [&](const ClientReply& r) {
    // Bits 4 and 5 give a value from 0 to 3: 0x20 yields 2, the global reset text, while 0x30
    // yields 3, which lies past the table and shows unknown.
    uint32_t reason = Bits(r.u8(kResetByte), 4, 5);
    return SetText(value, reason < 3 ? QvText(kReasons[reason]) : UnknownText());
  });
}

int GetLocalFwuState(char* value) {
  static constexpr unsigned kStates[3] = {QS_DISABLED, QS_ENABLED, QS_PASSWORD_PROTECTED};
  return UpdateMessage(FWU_GET_INFO, 56, End(kLocalUpdate, 2), [&](const ClientReply& r) {
    // Only the two lowest bits count: 0x0006 yields 2, password protected, and 3 has no entry and
    // shows unknown.
    uint32_t state = Bits(r.u16(kLocalUpdate), 0, 1);
    return SetText(value, state < 3 ? QvText(kStates[state]) : UnknownText());
  });
}

int GetFwuOemIdMsg(char* value) {
  return UpdateMessage(FWU_GET_OEM_ID, 24, kOemIdEnd, [&](const ClientReply& r) {
    // The 16 bytes from offset 8 are split as one 32-bit word, two 16-bit words and eight single
    // bytes, ending at 24, which is the length demanded above.
    return SetValue(value, QvText(QS_OEM_ID), static_cast<unsigned long>(r.u32(kOemId)), r.u16(kOemId + 4),
                    r.u16(kOemId + 6), r.u8(16), r.u8(17), r.u8(18), r.u8(19), r.u8(20), r.u8(21), r.u8(22),
                    r.u8(23));
  });
}

int GetLoclIdFeature(char* value) {
  const uint32_t request[2] = {FWU_GET_PARTITION_ATTRIBUTES, 0};
  // The count must arrive; rows are read only as far as the reply holds them.
  constexpr unsigned kRead = End(kRowCount, 4);
  return UpdateExchange(request, sizeof request, FWU_PARTITION_ATTRIBUTES_REPLY_LENGTH, kRead, [&](const ClientReply& r) {
    uint32_t count = r.u32(kRowCount);
    // The reported count alone is not enough: row i is read only if its end, kRows + kRowSize * (i
    // + 1), lies within the bytes received. A count larger than the reply therefore stops at the
    // last complete row, and a count of 0 goes straight to the unknown text.
    for (uint32_t i = 0; i < count && kRows + kRowSize * (i + 1) <= r.received; ++i) {
      size_t row = kRows + kRowSize * i;
      if (r.u32(row) != FwuTag("LOCL")) continue;
      uint32_t language = r.u32(row + kRowLanguage);
      LOCL_INSTANCE_ENTRY entry{};
      // The first LOCL row settles the answer. A language that has no name is shown by its number
      // and is not treated as a failure.
      if (RetrieveLoclName(language, &entry) != 0) return SetValue(value, QvText(QS_UNKNOWN_ID), language);
      return SetText(value, entry.Name);
    }
    // No LOCL row was found, which is a normal outcome. FormatValue is used here, so a formatting
    // failure would be returned without being reported.
    return FormatValue(value, "%s", UnknownText());
  });
}

int GetReKeyNeeded(char* value) {
  return ReKeyExchange(kReKeyNeededCommand, End(kReKeyFlags, 1), [&](const ClientReply& r) {
    // Bit 6 is mask 0x40, so a flag byte of 0x40 gives "True" and 0x3F gives "False".
    return SetText(value, Bits(r.u8(kReKeyFlags), kReKeyNeededBit, kReKeyNeededBit) != 0 ? "True" : "False");
  });
}

int GetNirexGid(char* value) {
  // Written before the exchange, so if the exchange fails the value already holds the unknown text
  // although a nonzero status is returned. A successful decode overwrites it.
  if (int status = SetText(value, UnknownText()); status != 0) return status;
  return ReKeyExchange(kGroupIdCommand, End(kGroupId, 4),
                       [&](const ClientReply& r) { return SetValue(value, "0x%X", r.u32(kGroupId)); });
}
