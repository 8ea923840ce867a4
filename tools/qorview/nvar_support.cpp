// The variable messages of the firmware-kernel client (read, attribute,
// write, commit), their result map and reply checks, and the variable
// operations by name.
#include "tools/qorview/nvar_support.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/common/display.h"
#include "tools/common/dravo_messages.h"
#include "tools/common/errorlist.h"
#include "tools/common/kelto_linux.h"
#include "tools/common/safe_func_wrapper.h"
#include "tools/common/string_list.h"
#include "tools/common/wire.h"
#include "tools/qorview/error_report.h"
#include "tools/qorview/qorfwstatus.h"

namespace {

// Text numbers looked up through GetCommonString. Several of these texts are passed to TextOutput
// as the format itself, so their conversions must match the arguments given here: CS_SIZE_LINE
// receives two ints, while CS_RETRIEVING and CS_NOT_FOUND receive one name.
constexpr unsigned CS_SUPPORTED_VARIABLES = 35;
constexpr unsigned CS_SIZE_LINE = 36;
constexpr unsigned CS_INVALID_NAME = 49;      // "Invalid variable name %s!\n"
constexpr unsigned CS_RETRIEVING = 50;        // "\nRetrieving Variable \"%s\" \n"
constexpr unsigned CS_NOT_FOUND = 51;         // "\nVariable: \"%s\" not found\n"
constexpr unsigned CS_NOT_NORMAL_READ = 59;
constexpr unsigned CS_NOT_NORMAL_WRITE = 61;
constexpr unsigned CS_CHECK_PASSED = 92;      // "Checking variable \"%s\" passed\n"
constexpr unsigned CS_ANY = 96, CS_HEX = 97, CS_STRING = 98, CS_ZERO = 99;
constexpr unsigned CS_HEX_PAIRS = 103, CS_HEX_PAIRS_EXAMPLE = 104, CS_UUID_EXAMPLE = 107;

// A whole-file value starts right after the reply head. A rules record puts its own 8-byte header
// there first, so its value starts at kRecordValueOffset. Mixing the two offsets would decode the
// record id as data.
constexpr size_t kReplyDataOffset = sizeof(DRAVO_FILE_READ_REPLY_HEAD);
constexpr size_t kRecordValueOffset = kReplyDataOffset + sizeof(DRAVO_RULE_RECORD_HEAD);
constexpr unsigned kReplyBufferSize = 2048;
// Value lists hold table indexes from 0 to 94, so a list without repeats needs at most 95 slots.
// The number has to follow kStringListEnd if the name table grows.
constexpr unsigned kNameSlots = 95;
constexpr unsigned kListEntrySize = 170;
constexpr unsigned kListEntryText = 84;
// Result bytes of a commit. CommitNvarValues interprets them itself because they are not in
// kResults, where MapResult would turn them into the general failure.
constexpr uint8_t kCommitDone = 1, kCommitNothing = 8, kCommitRefused = 10;

// Shared by every Exchange call, which connects it and uninitializes it again, so no connection
// stays open between messages. Nothing here locks it; overlapping calls from two threads would
// work on the same client.
KELTO_CLIENT s_nvarClient;

bool IsRecord(const NVAR_SUPPORT_ENTRY* row) { return (row->FlagsA & NVAR_A_RECORD) != 0; }
bool IsHashed(const NVAR_SUPPORT_ENTRY* row) { return (row->FlagsB & NVAR_B_HASHED) != 0; }
const char* RowName(const NVAR_SUPPORT_ENTRY* row) { return row->Name[0] != '\0' ? row->Name : row->Alias; }

struct ResultMap {
  uint8_t result;
  int read, write, attribute;
};
// Searched from the top with the first match winning, so a result byte should appear once. The
// order of rows is otherwise free. Bytes not listed fall through to the default in MapResult.
constexpr ResultMap kResults[] = {
    {0, 0, 0, 0},
    {2, kStatusNvarNoAccess, kStatusNvarNoAccess, kStatusNvarNoAccess},
    {3, kStatusNvarNoFile, kStatusNvarNoFile, kStatusNvarNoFile},
    {5, kStatusNvarCannotRead, kStatusNvarCannotRead, kStatusNvarUnknownAttribute},
    {7, kStatusNvarNoAttributes, kStatusNvarNoAttributes, kStatusNvarNoAttributes},
    {11, kStatusNvarBadParameter, kStatusNvarBadParameter, kStatusNvarUnknownAttribute},
    {22, kStatusNvarNoPermission, kStatusNvarGeneral, kStatusNvarUnknownAttribute},
};
enum class Column { Read, Write, Attribute };

// The same firmware byte can mean different statuses depending on the request. Result 22 gives 528
// for a read, 529 for a write and 41 for an attribute query. An unlisted byte such as 99 gives 529
// for reads and writes, and 41 for attributes.
int MapResult(uint8_t result, Column column) {
  for (const ResultMap& row : kResults) {
    if (row.result != result) continue;
    return column == Column::Read ? row.read : column == Column::Write ? row.write : row.attribute;
  }
  return column == Column::Attribute ? kStatusNvarUnknownAttribute : kStatusNvarGeneral;
}

// A reply that answers the request: reply bit, same group and command.
bool AnswersRequest(const uint8_t* reply, size_t received, uint8_t command) {
  // The length is tested before any byte is looked at, because a short or empty reply leaves the
  // header fields meaningless.
  if (received < sizeof(DRAVO_MSG_HEADER)) return false;
  return (reply[1] & DRAVO_REPLY_BIT) != 0 && reply[0] == DRAVO_GROUP_FILES &&
         (reply[1] & static_cast<uint8_t>(~DRAVO_REPLY_BIT)) == command;
}

// "\nError N: " (or "\nWarning N: ") and a catalogue text formatted with a name.
void ReportNamed(unsigned type, unsigned code, unsigned textCode, const char* name) {
  // The number printed and the text chosen are separate on purpose of the callers: ModifyNvarValue
  // prints error 10 with the text of 57 for an unknown name. The catalogue text serves as the
  // format, so it may consume no argument other than the one name.
  TextOutput(type, GetCommonString(type == MSG_WARNING ? CS_WARNING_HEAD : CS_ERROR_HEAD), static_cast<int>(code));
  TextOutput(type, GetErrorString(textCode), name);
}

// Blocks come from calloc, so they must go back through free; the default deleter of unique_ptr
// would use delete[] on them.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Block = std::unique_ptr<uint8_t[], FreeDeleter>;

// Zero-filled, which WriteVariable relies on for padding. A failed allocation gives an empty
// Block, which callers have to test.
Block Allocate(size_t size) { return Block(static_cast<uint8_t*>(std::calloc(size, 1))); }

// One exchange on this part's client: connect, send, receive, disconnect.
// The request must fit the connection's maximum message length; the reply
// is received whole (into a block of that length when the caller's is
// smaller) and its first `capacity` bytes are kept.
// 0 and *received (at most capacity); 43 the request does not fit (nothing
// sent); 5 no memory; or the failing Kelto status.
int Exchange(const void* request, unsigned length, uint8_t* reply, unsigned capacity, unsigned* received) {
  int status = KeltoConnectClient(GuidList[KELTO_DRAVO_CLIENT], &s_nvarClient);
  // Asked even after a failed connect, but the value is used only while status is 0. From here on
  // each step is guarded by status, so the first failure skips the rest and still reaches the
  // uninitialize call.
  unsigned maxLength = GetBufferSize(&s_nvarClient);
  if (status == 0 && length > maxLength) status = kStatusNvarMessageTooLong;
  Block whole;
  // The receive call is offered room for the longest message of the connection. With a maximum of
  // 4096 and a capacity of 2048, a temporary block of 4096 takes the message; with a maximum of
  // 2048 or less it goes straight into the caller's buffer.
  if (status == 0 && maxLength > capacity) {
    whole = Allocate(maxLength);
    if (!whole) status = kStatusNvarOutOfMemory;
  }
  uint8_t* into = whole ? whole.get() : reply;
  if (status == 0) status = KeltoSendMessage(&s_nvarClient, request, length, 0);
  if (status == 0) {
    *received = whole ? maxLength : capacity;
    status = KeltoReceiveMessage(&s_nvarClient, into, received, 0);
  }
  KeltoUninitialize(&s_nvarClient);
  // A 3000-byte message for a 2048-byte caller ends with 2048 bytes copied and *received at 2048,
  // so the caller cannot tell that the rest was dropped. On failure the reply must not be used,
  // whatever *received holds.
  if (status == 0 && whole) {
    *received = *received < capacity ? *received : capacity;
    std::memcpy(reply, into, *received);
  }
  return status;
}

// The client's maximum message length, learnt over a connection of its own.
int MaxMessageLength(unsigned* length) {
  // A local client keeps this query apart from s_nvarClient. It is closed before the caller starts
  // its Exchange, so the two connections do not overlap. *length is written even when the connect
  // failed and means something only with status 0.
  KELTO_CLIENT probe;
  int status = KeltoConnectClient(GuidList[KELTO_DRAVO_CLIENT], &probe);
  *length = GetBufferSize(&probe);
  KeltoUninitialize(&probe);
  return status;
}

// Steps of a write after the argument and firmware-state checks.
int WriteVariable(NVAR_SUPPORT_ENTRY* row, uint8_t flagByte, const uint8_t* data, uint32_t length, int* status) {
  DRAVO_FILE_ATTRIBUTE_REPLY attribute{};
  // Queried for records and text rows too, although only plain rows use the size. A file the
  // firmware will not describe therefore stops the write before any data is sent.
  int result = GetNvarAttribute(row, reinterpret_cast<uint8_t*>(&attribute), sizeof attribute);
  if (result != 0) return result;
  unsigned maxLength = 0;
  result = MaxMessageLength(&maxLength);
  if (result != 0) return result;

  // Held in 64 bits because attribute.Size comes from the firmware: adding the message head to a
  // huge size must not wrap round and slip past the length check below.
  uint64_t n = length;
  if (IsRecord(row)) {
    n = length + sizeof(DRAVO_RULE_RECORD_HEAD);
  } else if ((row->FlagsA & (NVAR_A_TEXT | NVAR_A_ENCRYPTED)) == 0 && attribute.Size != 0) {
    // Plain rows are written at the file's full size. With a size of 4 and 1 byte of data, n
    // becomes 4 and the three bytes after the data stay zero. Text and encrypted rows keep the
    // caller's length, as does a file reported with size 0.
    n = attribute.Size;
  }
  // Must come before the allocation and the narrowing casts below; once it has passed, the total
  // fits in the unsigned length that Exchange takes.
  if (sizeof(DRAVO_FILE_WRITE_HEAD) + n > maxLength) return kStatusNvarMessageTooLong;
  size_t size = sizeof(DRAVO_FILE_WRITE_HEAD) + static_cast<size_t>(n);
  Block message = Allocate(size);
  if (!message) return kStatusNvarOutOfMemory;

  DRAVO_FILE_WRITE_HEAD head{};
  head.Header = {DRAVO_GROUP_FILES, DRAVO_COMMAND_WRITE_FILE, 0, 0};
  CopyStrN(head.Path, sizeof head.Path, row->Path, sizeof head.Path - 1);
  head.Offset = row->FileOffset;
  head.Length = static_cast<uint32_t>(n);
  // Bit 0 is set for whole files and left to flagByte for records, so a caller's other flag bits
  // pass through unchanged.
  head.Flag = static_cast<uint8_t>(flagByte | (IsRecord(row) ? 0 : 1));
  std::memcpy(message.get(), &head, sizeof head);
  uint8_t* field = message.get() + sizeof head;
  if (IsRecord(row)) {
    // The header's length byte counts the value alone, while head.Length includes the header: 2
    // bytes of data give a record length of 2 and a message length of 10. The cast loses nothing
    // because both callers refuse record data above 255 bytes.
    DRAVO_RULE_RECORD_HEAD record{row->RecordId, {0, 0, 0}, static_cast<uint8_t>(length)};
    std::memcpy(field, &record, sizeof record);
    std::memcpy(field + sizeof record, data, length);
  } else {
    // Copies the smaller of the two lengths, so data longer than the file size cannot run past the
    // block.
    std::memcpy(field, data, length < n ? length : static_cast<size_t>(n));
  }

  uint8_t reply[kReplyBufferSize] = {};
  unsigned received = 0;
  result = Exchange(message.get(), static_cast<unsigned>(size), reply, sizeof reply, &received);
  if (result != 0) return result;
  if (received == 0) return 0;
  int mapped = AnswersRequest(reply, received, DRAVO_COMMAND_WRITE_FILE)
                   ? MapResult(reply[offsetof(DRAVO_MSG_HEADER, Result)], Column::Write)
                   : kStatusNvarGeneral;
  *status = mapped;
  return mapped;
}

// The report of a failed RetrieveNvarValueSize or CompareNvarValue: the
// status with its text at verbose level, then error 57 with the name.
void ReportNotRead(int status, const char* name, unsigned type) {
  TextOutput(MSG_VERBOSE, GetCommonString(CS_ERROR_HEAD), status);
  TextOutput(MSG_VERBOSE, "%s", GetErrorString(static_cast<unsigned>(status)));
  TextOutput(MSG_VERBOSE, "\n");
  ReportNamed(type, kStatusNvarUnreadable, kStatusNvarUnreadable, name);
}

// Whether a row counts for the listing.
bool Listed(const NVAR_SUPPORT_ENTRY& row, int writableOnly) {
  if ((row.FlagsB & NVAR_B_HIDDEN) != 0) return false;
  if (writableOnly != 0 && (row.FlagsA & NVAR_A_WRITABLE) == 0) return false;
  return true;
}

bool IsTerminator(const NVAR_SUPPORT_ENTRY& row) {
  // The comparison takes in the closing zero, 17 bytes in all, so a name that merely begins with
  // the end marker does not stop a table walk.
  return std::memcmp(row.Name, kNvarEndName, std::strlen(kNvarEndName) + 1) == 0;
}

}  // namespace

int GetNvarValue(NVAR_SUPPORT_ENTRY* row, uint8_t extraFlag, uint8_t* reply, uint32_t replySize, uint32_t* length,
                 int* status, int report) {
  if (row == nullptr || reply == nullptr || length == nullptr || status == nullptr || replySize < kNvarReplySize) {
    if (report != 0) ReportStandardError(kStatusNvarBadReadArgument);
    return 3;
  }
  int state = IsOpCodeNormal();
  if (state != 0) {
    TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_NOT_NORMAL_READ));
    return state;
  }
  DRAVO_FILE_READ_REQUEST request{};
  request.Header = {DRAVO_GROUP_FILES, DRAVO_COMMAND_READ_FILE, 0, 0};
  CopyStrN(request.Path, sizeof request.Path, row->Path, sizeof request.Path - 1);
  request.Offset = row->FileOffset;
  // A hashed row is asked for 32 bytes whatever its ValueSize says. A record also needs room for
  // its header: a ValueSize of 4 leads to a request for 12 bytes.
  request.Length = IsHashed(row) ? kNvarHashSize : row->ValueSize;
  if (IsRecord(row)) request.Length += sizeof(DRAVO_RULE_RECORD_HEAD);
  request.Flag = static_cast<uint8_t>((IsHashed(row) ? 1 : 0) | extraFlag);

  unsigned maxLength = 0;
  if (MaxMessageLength(&maxLength) != 0) return kStatusNvarCommunication;
  // At least 512 bytes even on a connection with shorter messages, so the copy below can always
  // fill the minimum reply. Since the size is also no smaller than the maximum just learnt,
  // Exchange normally receives into this buffer without a second one.
  size_t size = maxLength > kNvarReplySize ? maxLength : kNvarReplySize;
  Block buffer = Allocate(size);
  if (!buffer) return kStatusNvarOutOfMemory;
  unsigned received = 0;
  int result = Exchange(&request, sizeof request, buffer.get(), static_cast<unsigned>(size), &received);
  if (result != 0) {
    ReportStandardError(kStatusNvarCommunication);
    return result;
  }
  size_t kept = replySize < size ? replySize : size;
  // Clears the whole reply first, so a caller's buffer larger than the received block has no stale
  // bytes after the copied part.
  std::memset(reply, 0, replySize);
  result = ByteCopy(reply, replySize, buffer.get(), kept);
  if (result != 0) return result;

  int mapped = AnswersRequest(reply, received, DRAVO_COMMAND_READ_FILE)
                   ? MapResult(reply[offsetof(DRAVO_MSG_HEADER, Result)], Column::Read)
                   : kStatusNvarGeneral;
  // The firmware's length, bounded by what arrived and what the reply holds.
  size_t available = (received < kept ? received : kept);
  // Example with an 8-byte reply head: 20 bytes received leave 12 available. If the firmware
  // claims 40, data becomes 12, and for a record the 8 header bytes come off, leaving a length of
  // 4. The test before each subtraction keeps a short reply at 0 instead of wrapping.
  available = available > kReplyDataOffset ? available - kReplyDataOffset : 0;
  uint32_t claimed = WireGet(reply, kept, offsetof(DRAVO_FILE_READ_REPLY_HEAD, DataLength), 4);
  uint32_t data = claimed < available ? claimed : static_cast<uint32_t>(available);
  if (IsRecord(row)) data = data > sizeof(DRAVO_RULE_RECORD_HEAD) ? data - sizeof(DRAVO_RULE_RECORD_HEAD) : 0;
  *status = mapped;
  *length = data;
  // Both outputs are set just before this return, even for a mapped failure. Earlier returns leave
  // them untouched, so callers start length at 0.
  return mapped;
}

int GetNvarAttribute(NVAR_SUPPORT_ENTRY* row, uint8_t* reply, uint32_t replySize) {
  if (row == nullptr || reply == nullptr || replySize < sizeof(DRAVO_MSG_HEADER)) return 3;
  DRAVO_FILE_ATTRIBUTE_REQUEST request{};
  request.Header = {DRAVO_GROUP_FILES, DRAVO_COMMAND_FILE_ATTRIBUTES, 0, 0};
  CopyStrN(request.Path, sizeof request.Path, row->Path, sizeof request.Path - 1);
  request.One = 1;
  unsigned received = 0;
  int status = Exchange(&request, sizeof request, reply, replySize, &received);
  // The result byte lies in the header, so a reply shorter than that is turned into a failure
  // before MapResult reads it.
  if (status == 0 && received < sizeof(DRAVO_MSG_HEADER)) status = kStatusNvarAttributeCommunication;
  if (status != 0) {
    ReportStandardError(kStatusNvarAttributeCommunication);
    return status;
  }
  return MapResult(reply[offsetof(DRAVO_MSG_HEADER, Result)], Column::Attribute);
}

int SetNvarValue(NVAR_SUPPORT_ENTRY* row, uint8_t flagByte, const uint8_t* data, uint32_t length, int* status) {
  if (row == nullptr || data == nullptr || status == nullptr || length == 0 || length > kNvarMaxWrite) return 3;
  // A record's length byte holds no more.
  if (IsRecord(row) && length > 0xFF) return 3;
  int state = IsOpCodeNormal();
  if (state != 0) {
    TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_NOT_NORMAL_WRITE));
    return state;
  }
  return WriteVariable(row, flagByte, data, length, status);
}

int CommitNvarValues(int* committed) {
  if (committed == nullptr) return 3;
  const DRAVO_MSG_HEADER request{DRAVO_GROUP_FILES, DRAVO_COMMAND_COMMIT, 0, 0};
  uint8_t reply[kReplyBufferSize] = {};
  unsigned received = 0;
  int status = Exchange(&request, sizeof request, reply, sizeof reply, &received);
  if (status != 0) {
    ReportStandardError(kStatusNvarCommunication);
    return status;
  }
  // Needed before the switch, since the zero-filled buffer would otherwise make an empty reply
  // look like result 0, a success.
  if (received < sizeof(DRAVO_MSG_HEADER) || (reply[1] & DRAVO_REPLY_BIT) == 0) return kStatusNvarGeneral;
  switch (reply[offsetof(DRAVO_MSG_HEADER, Result)]) {
    case 0:
      return 0;
    // The sole case that touches *committed. The caller has to clear it beforehand to tell a real
    // commit from the other outcomes that also return 0.
    case kCommitDone:
      *committed = 1;
      return 0;
    case kCommitNothing:
      TextOutput(MSG_WARNING, GetCommonString(CS_WARNING_HEAD), kStatusNvarNothingToCommit);
      TextOutput(MSG_WARNING, "%s\n", GetErrorString(kStatusNvarNothingToCommit));
      return 0;
    case kCommitRefused:
      return kStatusNvarCommitRefused;
    default:
      return kStatusNvarGeneral;
  }
}

int NvarRetrievePreProcess(const char* name, NVAR_SUPPORT_ENTRY* row) {
  if (name == nullptr || row == nullptr) return 3;
  if (GetNvarInfoByName(name, row) == 0) return 0;
  TextOutput(MSG_VERBOSE, GetCommonString(CS_INVALID_NAME), name);
  return 2;
}

int NvarRetrievePostProcess(NVAR_SUPPORT_ENTRY* row, const uint8_t* reply, uint32_t length, uint32_t mode, void* text,
                            uint32_t extra) {
  if (row == nullptr || reply == nullptr || mode > NVAR_MODE_RETRIEVE || row->Handler == nullptr) return NVAR_BAD_INPUT;
  // The limit comes from the fixed 512-byte reply, not from a size passed in, so callers must hand
  // over a buffer of at least kNvarReplySize bytes.
  if (length > kNvarMaxRawBytes) length = kNvarMaxRawBytes;
  if (!IsRecord(row)) return row->Handler(row, reply + kReplyDataOffset, length, mode, text, extra);
  DRAVO_RULE_RECORD_HEAD record{};
  // Copied out instead of read through a cast pointer, because the bytes carry no alignment
  // guarantee for the 32-bit id.
  std::memcpy(&record, reply + kReplyDataOffset, sizeof record);
  if (record.RecordId != row->RecordId) return NVAR_NOTHING;
  // The record's own length, and no more than arrived.
  uint32_t recordLength = record.Length < length ? record.Length : length;
  // The record must supply every byte the handler will read: with a ValueSize of 4 and a record
  // length of 4 but only 2 bytes arrived, recordLength is 2 and the value is refused. The second
  // test keeps header plus value inside the 504 raw bytes.
  if (recordLength < row->ValueSize || row->ValueSize > kNvarMaxRawBytes - sizeof record) {
    TextOutput(MSG_VERBOSE, GetCommonString(CS_SIZE_LINE), static_cast<int>(recordLength),
               static_cast<int>(row->ValueSize));
    return NVAR_BAD_INPUT;
  }
  // The handler is given the row's size and not the record's, so extra bytes at the end of a
  // longer record are ignored.
  return row->Handler(row, reply + kRecordValueOffset, row->ValueSize, mode, text, extra);
}

int RetrieveNvarValue(const char* name, void* result, uint32_t mode, int report) {
  if (name == nullptr || result == nullptr) return 3;
  TextOutput(MSG_VERBOSE, GetCommonString(CS_RETRIEVING), name);
  NVAR_SUPPORT_ENTRY row{};
  const char* shown = name;
  int status = 0;
  if (GetNvarInfoByName(name, &row) != 0) {
    TextOutput(MSG_VERBOSE, GetCommonString(CS_INVALID_NAME), name);
    status = kStatusNvarUnreadable;
  } else if ((row.AccessMask >> 24) == 0 ||
             (IsSecretNvar(row) && mode != NVAR_MODE_COMPARE_BYTES && mode != NVAR_MODE_COMPARE_TEXT)) {
    // Decided from the table row alone, before any message is sent. An AccessMask of 0x00FFFFFF
    // shifts down to 0 and is refused, since only the top byte counts. The password row gets past
    // this point in the two compare modes.
    shown = RowName(&row);
    status = kStatusNvarNotDisplayable;
  } else {
    shown = RowName(&row);
    uint8_t reply[kNvarReplySize] = {};
    uint32_t length = 0;
    int firmware = 0;
    status = GetNvarValue(&row, 0, reply, sizeof reply, &length, &firmware, report);
    if (status == kStatusNvarNotFoundByFirmware) TextOutput(MSG_VERBOSE, GetCommonString(CS_NOT_FOUND), shown);
    if (status == 0) {
      int handled = NvarRetrievePostProcess(&row, reply, length, mode, result, 0);
      if (handled != NVAR_NOTHING && handled != NVAR_SHOWN && handled != NVAR_RETRIEVED) status = kStatusNvarUnreadable;
    }
  }
  if (status != 0 && report != 0) {
    // Printing is reduced to two codes, 551 and 57, while the returned status keeps the exact
    // cause, for example 508 or 83.
    unsigned code = status == kStatusNvarNotDisplayable ? kStatusNvarNotDisplayable : kStatusNvarUnreadable;
    ReportNamed(MSG_ERROR, code, code, shown);
  }
  return status;
}

int RetrieveNvarValueSize(const char* name, uint8_t* buffer, uint32_t n) {
  if (name == nullptr || buffer == nullptr || n > kNvarMaxRawBytes) return 3;
  TextOutput(MSG_VERBOSE, GetCommonString(CS_RETRIEVING), name);
  NVAR_SUPPORT_ENTRY row{};
  int status = kStatusNvarEmpty;
  if (GetNvarInfoByName(name, &row) != 0) {
    TextOutput(MSG_VERBOSE, GetCommonString(CS_INVALID_NAME), name);
    ReportNamed(MSG_ERROR, kStatusNvarNotFound, kStatusNvarUnreadable, name);
  } else if (IsSecretNvar(row)) {
    ReportNamed(MSG_ERROR, kStatusNvarNotDisplayable, kStatusNvarNotDisplayable, row.Name);
    return kStatusNvarNotDisplayable;
  } else {
    uint8_t reply[kNvarReplySize] = {};
    uint32_t length = 0;
    int firmware = 0;
    status = GetNvarValue(&row, 0, reply, sizeof reply, &length, &firmware, 1);
    // The bytes copied start at the record header for a record; a value that
    // ends before the n asked for is not read, or the rest would be zeros
    // that never arrived.
    uint32_t arrived = length + (IsRecord(&row) ? sizeof(DRAVO_RULE_RECORD_HEAD) : 0);
    if (status != kStatusNvarNotFoundByFirmware) {
      if (length == 0) {
        status = kStatusNvarEmpty;
      } else if (status != 0 || arrived < n) {
        ReportNamed(MSG_ERROR, kStatusNvarUnreadable, kStatusNvarUnreadable, name);
        return kStatusNvarNotFound;
      } else {
        // For a record, n counts the header too: a 4-byte value allows up to 12 bytes. An n of 0
        // copies nothing and succeeds if the variable was read and has a value.
        if (n != 0) std::memcpy(buffer, reply + kReplyDataOffset, n);
        return 0;
      }
    }
  }
  TextOutput(MSG_VERBOSE, GetCommonString(CS_NOT_FOUND), name);
  ReportNotRead(status, name, MSG_ERROR);
  return status;
}

int ModifyNvarValue(const char* name, const uint8_t* data, uint32_t length) {
  if (name == nullptr || data == nullptr || length == 0) return 3;
  TextOutput(MSG_VERBOSE, GetCommonString(CS_RETRIEVING), name);
  NVAR_SUPPORT_ENTRY row{};
  if (GetNvarInfoByName(name, &row) != 0) {
    TextOutput(MSG_VERBOSE, GetCommonString(CS_INVALID_NAME), name);
    ReportNamed(MSG_ERROR, kStatusNvarNotFound, kStatusNvarUnreadable, name);
    return kStatusNvarNotFound;
  }
  // Checked after the lookup because the limit depends on the row: 512 bytes for a whole file, 255
  // for a record. WriteVariable does not repeat these checks, nor the firmware-state check that
  // follows.
  if (length > kNvarMaxWrite || (IsRecord(&row) && length > 0xFF)) return 3;
  int state = IsOpCodeNormal();
  if (state != 0) {
    TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_NOT_NORMAL_WRITE));
    return state;
  }
  const char* shown = RowName(&row);
  int firmware = 0;
  int status = WriteVariable(&row, 0, data, length, &firmware);
  if (status == 0) {
    // These notices appear only after the firmware accepted the write. The write-once notice takes
    // precedence over the one about reserved bits, which is matched on the row's name, so it also
    // appears when the caller used an alias.
    if ((row.FlagsB & NVAR_B_WRITE_ONCE) != 0)
      TextOutput(MSG_NORMAL,
                 "\n\"%s\" NVAR's value can only be programmed into FW once, following write attempts will not be "
                 "effective.\n",
                 shown);
    else if (Compare(row.Name, "FeatureShipState") == 0 || Compare(row.Name, "OEMSkuRule") == 0)
      TextOutput(MSG_NORMAL, "\nSome of the bits in \"%s\" are reserved. VAZ will update configurable bits only.\n",
                 shown);
  }
  if (status == kStatusNvarNotFoundByFirmware) TextOutput(MSG_VERBOSE, GetCommonString(CS_NOT_FOUND), shown);
  return status;
}

int CompareNvarValue(const char* name, const void* second, const void* expected, uint32_t expectedLength, int asText,
                     int asWarning) {
  if (name == nullptr || second == nullptr) return 3;
  unsigned type = asWarning != 0 ? MSG_WARNING : MSG_ERROR;
  TextOutput(MSG_VERBOSE, GetCommonString(CS_RETRIEVING), name);
  NVAR_SUPPORT_ENTRY row{};
  int status = 0;
  uint32_t length = 0;
  uint8_t reply[kNvarReplySize] = {};
  if (GetNvarInfoByName(name, &row) != 0) {
    TextOutput(MSG_VERBOSE, GetCommonString(CS_INVALID_NAME), name);
    ReportNamed(type, kStatusNvarUnreadable, kStatusNvarUnreadable, name);
  } else {
    int firmware = 0;
    status = GetNvarValue(&row, 0, reply, sizeof reply, &length, &firmware, 1);
  }
  if (status == 0 && length > 0) {
    // The handler decides the comparison and receives expected through the same pointer that other
    // modes use for output, hence the const_cast. expectedLength matters to the byte comparison.
    int result = NvarRetrievePostProcess(&row, reply, length, asText != 0 ? NVAR_MODE_COMPARE_TEXT : NVAR_MODE_COMPARE_BYTES,
                                         const_cast<void*>(expected), expectedLength);
    if (result == NVAR_EQUAL) {
      TextOutput(MSG_VERBOSE, GetCommonString(CS_CHECK_PASSED), name);
      TextOutput(MSG_VERBOSE, "\n");
      return 0;
    }
    ReportNamed(type, kStatusNvarCompareFailed, kStatusNvarCompareFailed, name);
    TextOutput(type, "\n");
    return kStatusNvarCompareFailed;
  }
  if (status == 0) {
    TextOutput(MSG_VERBOSE, GetCommonString(CS_NOT_FOUND), name);
    status = kStatusNvarEmpty;
  } else if (status == kStatusNvarNotFoundByFirmware) {
    TextOutput(MSG_VERBOSE, GetCommonString(CS_NOT_FOUND), name);
  }
  ReportNotRead(status, name, type);
  return kStatusNvarUnreadable;
}

int RetrieveStringListForNvar(const NVAR_SUPPORT_ENTRY* row, char** list, uint32_t* count, uint32_t slotSize,
                              char* first) {
  if (row == nullptr || list == nullptr || count == nullptr || first == nullptr || slotSize == 0) return 3;
  // From here the block belongs to the caller through *list, including when a later compose or
  // copy fails and a nonzero status is returned. It has to be freed in that case as well.
  auto* slots = static_cast<char*>(std::calloc(kNameSlots, slotSize));
  if (slots == nullptr) return kStatusNvarOutOfMemory;
  *list = slots;
  *count = 0;
  if (row->ValueList != nullptr) {
    // Stops at the first index of 95 or more, or when the slots are full. The list must carry such
    // an end value, since its length is not known here.
    for (const uint32_t* i = row->ValueList; *i < kStringListEnd && *count < kNameSlots; ++i) {
      int status = ComposeStr(slots + *count * slotSize, slotSize, slotSize - 1, "%s", gStringSupportTable[*i].Name);
      if (status != 0) return status;
      ++*count;
    }
    // The first slot doubles as the suggested value. An empty list leaves that slot zero-filled,
    // so first becomes an empty string and the count stays 0.
    return CopyStr(first, slotSize, slots);
  }
  const char* slot = nullptr;
  const char* hint = nullptr;
  // Rows without fixed names get one slot describing the expected form, and first gets an example.
  // Text is tested before hashed, so a row with both flags is described as text.
  if ((row->FlagsA & NVAR_A_TEXT) != 0) {
    slot = GetCommonString(CS_STRING);
    hint = GetCommonString(CS_ANY);
  } else if (IsHashed(row)) {
    slot = GetCommonString(CS_HEX_PAIRS);
    hint = GetCommonString(CS_HEX_PAIRS_EXAMPLE);
  } else {
    slot = GetCommonString(CS_HEX);
    if (Compare(row->Name, "GPIO") == 0)
      hint = GetCommonString(CS_HEX_PAIRS_EXAMPLE);
    else if (Compare(row->Name, "Firmware Update OEM ID") == 0)
      hint = GetCommonString(CS_UUID_EXAMPLE);
    else
      hint = GetCommonString(CS_ZERO);
  }
  int status = CopyStr(slots, slotSize, slot);
  if (status != 0) return status;
  status = CopyStr(first, slotSize, hint);
  // Counted only once both texts are in place; a failed copy leaves the count at 0 even though the
  // slot may have been written.
  if (status == 0) *count = 1;
  return status;
}

void DisplaySupportedNvars(int writableOnly) {
  unsigned count = 0;
  for (const NVAR_SUPPORT_ENTRY& row : gNvars) {
    if (IsTerminator(row)) break;
    if (Listed(row, writableOnly) && (row.FlagsB & (NVAR_B_BY_NAME | NVAR_B_COUNTED)) != 0) ++count;
  }
  // One slot more than counted, so the request is not for zero entries when nothing is listed.
  auto* entries = static_cast<char*>(std::calloc(count + 1, kListEntrySize));
  if (entries == nullptr) return;
  unsigned filled = 0;
  for (const NVAR_SUPPORT_ENTRY& row : gNvars) {
    // The filling pass selects rows by a different test than the counting pass, so the count alone
    // does not bound it. This check stops once filled reaches count + 1, which is exactly the
    // number of slots allocated.
    if (IsTerminator(row) || filled > count) break;
    if (!Listed(row, writableOnly) || row.Name[0] == '\0') continue;
    char* entry = entries + filled++ * kListEntrySize;
    if (row.Alias[0] != '\0')
      ComposeStr(entry, kListEntryText + 1, kListEntryText, "\"%s\" (same as \"%s\")", row.Name, row.Alias);
    else
      ComposeStr(entry, kListEntryText + 1, kListEntryText, "\"%s\"", row.Name);
  }
  // Exchange sort in place: whenever a later entry compares lower than entry i, the two swap, so
  // after each outer round entry i is final. The key is the composed text, with its opening quote
  // and any alias. The cost is quadratic, which is acceptable for about a hundred rows.
  for (unsigned i = 0; i < filled; ++i) {
    for (unsigned j = i + 1; j < filled; ++j) {
      char* a = entries + i * kListEntrySize;
      char* b = entries + j * kListEntrySize;
      if (b[0] == '\0' || Compare(b, a) >= 0) continue;
      char swap[kListEntrySize];
      std::memcpy(swap, a, kListEntrySize);
      std::memcpy(a, b, kListEntrySize);
      std::memcpy(b, swap, kListEntrySize);
    }
  }
  TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_SUPPORTED_VARIABLES));
  TextOutput(MSG_NORMAL, "====================\n\n");
  for (unsigned i = 0; i < filled; ++i) {
    const char* entry = entries + i * kListEntrySize;
    if (entry[0] == '\0') continue;
    TextOutput(MSG_NORMAL, " %s ", entry);
    TextOutput(MSG_NORMAL, "\n");
  }
  TextOutput(MSG_NORMAL, "\n Note: Some of these variables are not supported when running with \n");
  TextOutput(MSG_NORMAL, "       1.5MB QOR FW on the target system.\n");
  TextOutput(MSG_NORMAL,
             "\n Note: In the names of hash variables '#' stands for an entry index from 0 to 31.\n"
             "       \"OEM Default Certificate\", \"OEMCustomCert1\", \"OEMCustomCert2\" and \"OEMCustomCert3\" stand\n"
             "       for the three fields \"Active\", \"Friendly Name\" and \"Stream\" of hash entries 19-22.\n");
  std::free(entries);
}
