/*
 * Talks to the firmware's update client: it connects, sends fixed-layout requests, checks each
 * reply's id and status, and streams an update or reads a restore point back. Most calls share the
 * one connection in fwuclt, which FwuConnectIfNeeded opens on demand and Fail closes, leaving the
 * reason in g_fwuError. A successful UpdateSegments keeps that connection open, because
 * FWUpdate_QueryStatus_Get_Response later reads the end status from it. GetOemID and
 * GetPartVersionVia_DRAVO use records of their own and report through the shared error catalogue
 * instead. The globals and the static receive buffer are unguarded, so calls must not run at the
 * same time.
 */
#include "tools/qorflash/fwupdatelib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/common/display.h"
#include "tools/common/dravo_messages.h"
#include "tools/common/errorlist.h"
#include "tools/common/fw_status_registers.h"
#include "tools/common/string_list.h"
#include "tools/common/timer.h"
#include "tools/common/wire.h"
#include "tools/qorflash/fwu_errors.h"
#include "tools/qorflash/heap_buffer.h"
#include "tools/qorflash/platform_check.h"

uint32_t g_fwuError = 0;
// The shared connection. Many queries close it when they finish, while GetLastStatus,
// GetInterfaces, _GetFwVersion and a successful update leave it open for the next call.
KELTO_CLIENT fwuclt;
// This and the version, interface, data format and reset type values below come from the last
// GET_INFO that succeeded; a failed one leaves the older values in place.
uint32_t g_lastStatus = 0;
FWU_VERSION g_ver{};
uint16_t g_interfaces = 0;
uint32_t g_DataFormatVersion = 0;
uint32_t g_lastResetType = 0;
// The maximum message length seen by the latest _sendKeltoCmd, kept so that
// _CheckFwuEndErrorStatus can size its buffer.
uint32_t g_KeltoMaxBuffersize = 0;
// Copied into the start message of every update, so it has to be set before UpdateSegments is
// called.
uint32_t g_ignore = 0;

namespace {

// Records of their own for the OEM-id read and the kernel-client query,
// indexed like GuidList.
KELTO_CLIENT KeltoClients[KELTO_CLIENT_COUNT];

// Tool statuses of the shared catalogue.
constexpr int kStatusIllegalLength = 168;
constexpr int kStatusNoMemory = 25;
constexpr int kStatusShortMessages = 43;
constexpr int kStatusKernelClient = 558;
constexpr int kStatusOemIdClient = 563;
constexpr int kStatusNullArgument = 3;

constexpr uint32_t kLastStatusNoConnection = 146;
// The reply lengths are exact: _sendKeltoCmd copies a reply only when precisely this many bytes
// arrive. The two minimum lengths further down are lower bounds on what the client can carry.
constexpr unsigned kGetInfoReplyLength = sizeof(FWU_GET_INFO_REPLY);
constexpr unsigned kStartReplyLength = 24;
constexpr unsigned kWordReplyLength = sizeof(FWU_WORD_REPLY);
constexpr unsigned kStatusReplyLength = sizeof(FWU_STATUS_REPLY);
constexpr unsigned kRestoreStartReplyLength = 12;
// A restore point data reply begins with four words: id, status, offset of the chunk and length of
// the chunk. The data follows at byte 16.
constexpr unsigned kRestoreChunkHead = 16;
constexpr unsigned kUpdateInfoRequestLength = 24;
constexpr unsigned kUpdateInfoReplyLength = 28;
constexpr unsigned kOemIdMinimumLength = 24;
constexpr unsigned kKernelMinimumLength = 200;
// 32 hex digits, 4 hyphens and the terminating zero: 32 + 4 + 1 = 37.
constexpr size_t kOemIdTextSize = 37;
constexpr unsigned kKernelRowsAt = 8;
constexpr unsigned kPartitionRowSize = sizeof(FWU_PARTITION_ROW);
constexpr unsigned kEndSettleMs = 100;

// Records a failure: the code into g_fwuError, the connection closed.
uint32_t Fail(uint32_t code) {
  g_fwuError = code;
  // Closing here makes the next operation start on a new connection instead of in the middle of a
  // broken exchange.
  FwuDisconnect();
  return code;
}

// The client's maximum message length must be at least `minimum`.
bool RoomFor(unsigned minimum) { return GetBufferSize(&fwuclt) >= minimum; }

uint32_t ReplyWord(const void* reply, size_t size, size_t offset) { return WireGet(reply, size, offset, 4); }

FWU_VERSION ReadVersion(const uint8_t* data, size_t size, size_t offset) {
  // Four consecutive 16-bit fields, 8 bytes in all, in the order major, minor, hotfix, build.
  return {static_cast<uint16_t>(WireGet(data, size, offset, 2)),
          static_cast<uint16_t>(WireGet(data, size, offset + 2, 2)),
          static_cast<uint16_t>(WireGet(data, size, offset + 4, 2)),
          static_cast<uint16_t>(WireGet(data, size, offset + 6, 2))};
}

void PutVersion(const FWU_VERSION& v, uint16_t* major, uint16_t* minor, uint16_t* hotfix, uint16_t* build) {
  // Each output is optional: a null pointer just skips that part of the version.
  if (major) *major = v.Major;
  if (minor) *minor = v.Minor;
  if (hotfix) *hotfix = v.Hotfix;
  if (build) *build = v.Build;
}

// The standard error lines of the shared catalogue.
void ReportToolError(int code) {
  TextOutput(MSG_ERROR, GetCommonString(CS_ERROR_HEAD), code);
  TextOutput(MSG_ERROR, "%s\n", GetErrorString(static_cast<unsigned>(code)));
}

// One request that expects an id-and-status reply of `length` bytes, over
// the update client's connection.
uint32_t Exchange(const void* request, unsigned requestLength, uint8_t* reply, unsigned length, uint32_t failureCode) {
  int status = _sendKeltoCmd(&fwuclt, request, requestLength, reply, length, kFwuSendTimeout, failureCode);
  // Callers get an update status code, not the transport's own status, which is why the nonzero
  // result is swapped for g_fwuError. Zero means the exchange ran; the caller still has to check
  // the id and status in the reply.
  return status == 0 ? 0 : g_fwuError;
}

// A partition-attribute request with the selector into a 232-byte reply.
uint32_t ExchangeAttributes(uint32_t selector, uint8_t (&reply)[FWU_PARTITION_ATTRIBUTES_REPLY_LENGTH],
                            uint32_t failureCode) {
  uint32_t request[2] = {FWU_GET_PARTITION_ATTRIBUTES, selector};
  return Exchange(request, sizeof request, reply, sizeof reply, failureCode);
}

// Rows of a partition-attribute reply that are read: at most four.
uint32_t RowsToRead(const uint8_t* reply, size_t size) {
  // The count comes from the firmware while the reply has a fixed size, so a count of 9 is read as
  // 4 and the row loop stays within the rows the structure has.
  return std::min<uint32_t>(ReplyWord(reply, size, offsetof(FWU_PARTITION_ATTRIBUTES, RowCount)),
                            FWU_PARTITION_ROWS_MAX);
}

// Writes all of data to a new file at path; 0, 8770, 8714 or 8754.
uint32_t WriteNewFile(const char* path, const uint8_t* data, size_t size) {
  // Created here and now: an existing file or a planted link is never used.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EEXIST ? FWU_FILE_EXISTS : FWU_FILE_OPEN_FAILED;
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    // A write interrupted by a signal is tried again. A short write is no failure either: the loop
    // goes on from the bytes already written.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The close result counts as well, since some file systems report a failed write only then. It
  // is taken before the test below so that the descriptor is released on both paths.
  bool closed = ::close(fd) == 0;
  if (done == size && closed) return 0;
  // A cut-off restore point must not be mistaken for a whole one later.
  ::unlink(path);
  return FWU_FILE_WRITE_FAILED;
}

}  // namespace

// Returns 1 for success and 0 for failure, the reverse of the status functions here. The row is
// checked before it indexes GuidList.
int _initializeKELTO(unsigned row, KELTO_CLIENT* record) {
  if (row < KELTO_CLIENT_COUNT && KeltoConnectClient(GuidList[row], record) == 0) return 1;
  g_fwuError = FWU_CONNECT_FAILED;
  return 0;
}

// Sends one request and waits for its reply. Every failure closes the record and sets g_fwuError,
// to failureCode for a transport error, while the return value is the transport's or the
// catalogue's status. Exchange turns that into an update status code.
int _sendKeltoCmd(KELTO_CLIENT* record, const void* request, unsigned requestLength, void* reply,
                  unsigned expectedLength, unsigned timeout, uint32_t failureCode) {
  unsigned max = GetBufferSize(record);
  // A client that cannot carry even one 4-byte message id is of no use to any request here.
  if (max <= 3) {
    g_fwuError = FWU_BUFFER_TOO_SMALL;
    KeltoUninitialize(record);
    return kStatusIllegalLength;
  }
  g_KeltoMaxBuffersize = max;
  int status = KeltoSendMessage(record, request, requestLength, timeout);
  if (status != 0) {
    g_fwuError = failureCode;
    KeltoUninitialize(record);
    return status;
  }
  // One block for every reply, grown when a client's messages are longer:
  // only the bytes received are ever looked at.
  static HeapBuffer received;
  if (received.size() < max && !received.allocate(max)) {
    g_fwuError = FWU_NO_MEMORY;
    KeltoUninitialize(record);
    return FWU_NO_MEMORY;
  }
  // Holds the buffer's capacity going in and the number of bytes received coming out.
  unsigned length = max;
  status = KeltoReceiveMessage(record, received.get(), &length, 0);
  if (status != 0) {
    g_fwuError = failureCode;
    KeltoUninitialize(record);
    return status;
  }
  // The length must match exactly, so a caller never works on a partly filled reply.
  if (length == expectedLength && reply != nullptr) {
    std::memcpy(reply, received.get(), expectedLength);
    return 0;
  }
  // A reply of another length, or a null reply pointer, still returns 0, but the connection is
  // closed and the caller's buffer stays as it was. The caller must therefore judge the reply by
  // its id, in a buffer cleared before the call.
  KeltoUninitialize(record);
  return 0;
}

// Returns 1 when the globals were refreshed from GET_INFO, or 0 with the reason in g_fwuError and
// the connection closed.
int _getParamsFromKELTO() {
  if (!RoomFor(kFwuMinimumMessageLength)) {
    Fail(FWU_BUFFER_TOO_SMALL);
    return 0;
  }
  uint32_t request = FWU_GET_INFO;
  uint8_t reply[kGetInfoReplyLength] = {};
  if (_sendKeltoCmd(&fwuclt, &request, sizeof request, reply, sizeof reply, kFwuSendTimeout,
                    FWU_GET_PARAMETERS_FAILED) != 0)
    return 0;
  if (ReplyWord(reply, sizeof reply, offsetof(FWU_GET_INFO_REPLY, MessageId)) != FWU_GET_INFO_REPLY_ID) {
    Fail(FWU_UNEXPECTED_REPLY);
    return 0;
  }
  if (ReplyWord(reply, sizeof reply, offsetof(FWU_GET_INFO_REPLY, Status)) != 0) {
    Fail(FWU_GET_PARAMETERS_FAILED);
    return 0;
  }
  // The globals are written only after both id and status have passed, so they never mix values
  // from a refused reply with older ones.
  g_lastStatus = ReplyWord(reply, sizeof reply, offsetof(FWU_GET_INFO_REPLY, LastUpdateStatus));
  g_ver = ReadVersion(reply, sizeof reply, offsetof(FWU_GET_INFO_REPLY, RunningVersion));
  g_interfaces =
      static_cast<uint16_t>(WireGet(reply, sizeof reply, offsetof(FWU_GET_INFO_REPLY, LocalUpdateInterfaces), 2));
  g_DataFormatVersion = ReplyWord(reply, sizeof reply, offsetof(FWU_GET_INFO_REPLY, DataFormatVersion));
  g_lastResetType = ReplyWord(reply, sizeof reply, offsetof(FWU_GET_INFO_REPLY, LastResetType));
  g_fwuError = 0;
  return 1;
}

void FwuDisconnect() { KeltoUninitialize(&fwuclt); }

uint32_t FwuConnectIfNeeded() {
  // An open connection is taken as it is, without another GET_INFO, so the globals may date from
  // when it was opened.
  if (fwuclt.Connected) return 0;
  if (_initializeKELTO(KELTO_FWU_CLIENT, &fwuclt) == 0) return g_fwuError;
  if (_getParamsFromKELTO() == 0) return g_fwuError;
  return 0;
}

uint32_t Update(const uint8_t* payload, uint32_t firstLength, uint32_t secondLength, const char* password,
                uint8_t partialFlag, uint32_t partitionTag, uint32_t callerValue, const uint8_t oemId[16],
                uint32_t updateFlags, FwuProgressCallback progress) {
  // The payload is one block here: the second segment starts right where the first ends, so it
  // must hold firstLength + secondLength bytes.
  const FWU_PAYLOAD_SEGMENT segments[2] = {{payload, firstLength}, {payload + firstLength, secondLength}};
  return UpdateSegments(segments, 2, firstLength, secondLength, password, partialFlag, partitionTag, callerValue,
                        oemId, updateFlags, progress);
}

// Runs a whole update: start message, data messages that each wait for their acknowledgement, then
// the end message. A return of 0 means that everything was handed over, not that the firmware has
// applied it; that outcome comes from FWUpdate_QueryStatus_Get_Response.
uint32_t UpdateSegments(const FWU_PAYLOAD_SEGMENT* segments, uint32_t count, uint32_t firstLength,
                        uint32_t secondLength, const char* password, uint8_t partialFlag, uint32_t partitionTag,
                        uint32_t callerValue, const uint8_t oemId[16], uint32_t updateFlags,
                        FwuProgressCallback progress) {
  // Summed in 64 bits, because two 32-bit lengths can wrap: 0xC0000000 + 0x80000000 would become
  // 0x40000000.
  uint64_t total = static_cast<uint64_t>(firstLength) + secondLength;
  uint64_t gathered = 0;
  for (uint32_t i = 0; i < count; ++i) gathered += segments[i].Length;
  // The segments must hold exactly the announced number of bytes. The copy loop relies on this: it
  // moves to the next segment without comparing the index with count.
  if (gathered != total) return Fail(FWU_INTERNAL_ERROR);
  // The more specific code of the failed connection is replaced, so callers see FWU_CONNECT_FAILED
  // whatever went wrong while connecting.
  if (FwuConnectIfNeeded() != 0) return Fail(FWU_CONNECT_FAILED);
  unsigned max = GetBufferSize(&fwuclt);
  if (max < kFwuMinimumMessageLength) return Fail(FWU_BUFFER_TOO_SMALL);
  HeapBuffer reply(max);
  HeapBuffer data(max);
  if (!reply || !data) return Fail(FWU_NO_MEMORY);

  FWU_START_MSG start{};
  start.MessageId = FWU_START;
  start.FirstLength = firstLength;
  start.SecondLength = secondLength;
  start.PartialFlag = partialFlag;
  if (password != nullptr) {
    // A password longer than FWU_PASSWORD_MAX is cut to that length. The length travels in its own
    // field, so the text needs no terminator.
    size_t length = strnlen(password, FWU_PASSWORD_MAX);
    std::memcpy(start.Password, password, length);
    start.PasswordLength = static_cast<uint8_t>(length);
  }
  start.PartitionTag = partitionTag;
  start.CallerValue = callerValue;
  start.UpdateFlags = updateFlags;
  if (oemId != nullptr) std::memcpy(start.OemId, oemId, sizeof start.OemId);
  start.Ignore = g_ignore;
  uint32_t status = Exchange(&start, sizeof start, reply.get(), kStartReplyLength, FWU_NO_RESPONSE);
  // Wipes the password from the stack before any of the returns below. A plain memset could be
  // dropped by the compiler, because start is not read again.
  explicit_bzero(&start, sizeof start);
  if (status != 0) return status;
  if (ReplyWord(reply.get(), max, 0) != FWU_START_REPLY_ID) return Fail(FWU_UNEXPECTED_REPLY);
  // The firmware's refusal arrives in its own numbering and is translated before it is recorded.
  if (uint32_t firmware = ReplyWord(reply.get(), max, 4); firmware != 0)
    return Fail(FromVantrelToFwuErrorCode(firmware));

  uint64_t chunk = max - FWU_DATA_MSG_OVERHEAD;
  uint32_t segment = 0;
  uint32_t within = 0;  // bytes of the segment already sent
  // With room for 1000 data bytes in a message and segments of 1500 and 700, three messages go
  // out: 1000 from the first segment, then 500 from the first and 500 from the second, then the
  // last 200.
  for (uint64_t done = 0; done < total;) {
    auto n = static_cast<uint32_t>(std::min(chunk, total - done));
    WirePut(data.get(), max, offsetof(FWU_DATA_MSG_HEAD, MessageId), 4, FWU_DATA);
    WirePut(data.get(), max, offsetof(FWU_DATA_MSG_HEAD, DataLength), 4, n);
    // The chunk's bytes, from as many segments as it spans.
    uint8_t* out = data.get() + sizeof(FWU_DATA_MSG_HEAD);
    for (uint32_t left = n; left > 0;) {
      // Tested only while bytes are still due, so the index never moves past the last segment. It
      // also steps over empty segments, such as the second one when secondLength is 0.
      if (within == segments[segment].Length) {
        ++segment;
        within = 0;
        continue;
      }
      uint32_t piece = std::min(left, segments[segment].Length - within);
      std::memcpy(out, segments[segment].Data + within, piece);
      out += piece;
      within += piece;
      left -= piece;
    }
    data.get()[sizeof(FWU_DATA_MSG_HEAD) + n] = 0;  // the pad byte
    // Only the reply's id is looked at, and a reply of another length leaves it alone.
    std::memset(reply.get(), 0, kStatusReplyLength);
    status = Exchange(data.get(), n + FWU_DATA_MSG_OVERHEAD, reply.get(), kStatusReplyLength, FWU_NO_RESPONSE);
    if (status != 0) return status;
    if (ReplyWord(reply.get(), max, 0) != FWU_DATA_REPLY_ID) return Fail(FWU_UNEXPECTED_REPLY);
    done += n;
    // Called after the firmware has acknowledged the chunk, so the last call has done equal to
    // total. An empty payload never calls it.
    if (progress != nullptr) progress(static_cast<float>(done), static_cast<float>(total));
  }

  uint32_t end = FWU_END;
  // Sent without waiting for an answer, unlike the messages before it. The firmware's closing
  // message is picked up later by _CheckFwuEndErrorStatus, for which the connection has to stay
  // open.
  if (KeltoSendMessage(&fwuclt, &end, sizeof end, kFwuSendTimeout) != 0) return Fail(FWU_NO_RESPONSE);
  SleepInMilliseconds(kEndSettleMs);
  return 0;
}

uint32_t GetLastStatus(uint32_t* lastStatus) {
  // Connects and asks again even when fwuclt is already connected, so the status is current and
  // not left from an earlier query. The connection stays open on success, and SaveRestorePoint
  // goes on using it.
  if (_initializeKELTO(KELTO_FWU_CLIENT, &fwuclt) == 0 || _getParamsFromKELTO() == 0) return g_fwuError;
  if (lastStatus != nullptr) *lastStatus = g_lastStatus;
  return 0;
}

uint32_t GetLastUpdateResetType(uint32_t* resetType) {
  // Cleared first, so the caller reads 0 and no leftover value when the query fails.
  if (resetType != nullptr) *resetType = 0;
  if (_initializeKELTO(KELTO_FWU_CLIENT, &fwuclt) == 0 || _getParamsFromKELTO() == 0) return g_fwuError;
  FwuDisconnect();
  if (resetType != nullptr) *resetType = g_lastResetType;
  return 0;
}

uint32_t GetInterfaces(uint16_t* interfaces) {
  if (uint32_t status = FwuConnectIfNeeded(); status != 0) return status;
  // Taken from the GET_INFO made when the connection was opened; no new request is sent for it.
  if (interfaces != nullptr) *interfaces = g_interfaces;
  return 0;
}

// Sends its own GET_INFO even right after connecting, so the version is current on a connection
// that was already open. The result goes only to the caller: g_ver and the other globals are not
// touched.
uint32_t _GetFwVersion(uint16_t* major, uint16_t* minor, uint16_t* hotfix, uint16_t* build) {
  if (uint32_t status = FwuConnectIfNeeded(); status != 0) return status;
  if (!RoomFor(kGetInfoReplyLength)) return Fail(FWU_BUFFER_TOO_SMALL);
  uint32_t request = FWU_GET_INFO;
  uint8_t reply[kGetInfoReplyLength] = {};
  if (uint32_t status = Exchange(&request, sizeof request, reply, sizeof reply, FWU_VERSION_QUERY_FAILED))
    return status;
  if (ReplyWord(reply, sizeof reply, 0) != FWU_GET_INFO_REPLY_ID) return Fail(FWU_UNEXPECTED_REPLY);
  if (ReplyWord(reply, sizeof reply, 4) != 0) return Fail(FWU_VERSION_QUERY_FAILED);
  PutVersion(ReadVersion(reply, sizeof reply, offsetof(FWU_GET_INFO_REPLY, RunningVersion)), major, minor, hotfix,
             build);
  return 0;
}

// Reads the platform word from byte 8 of the reply and closes the connection. GetFwType and
// GetDorvanSKU each take a 4-bit field from this word.
uint32_t GetPlatformType(uint32_t* platformType) {
  if (uint32_t status = FwuConnectIfNeeded(); status != 0) return status;
  if (!RoomFor(kWordReplyLength)) return Fail(FWU_BUFFER_TOO_SMALL);
  uint32_t request = FWU_GET_PLATFORM_TYPE;
  uint8_t reply[kWordReplyLength] = {};
  if (uint32_t status = Exchange(&request, sizeof request, reply, sizeof reply, FWU_PLATFORM_TYPE_FAILED))
    return status;
  if (ReplyWord(reply, sizeof reply, 0) != FWU_GET_PLATFORM_TYPE_REPLY_ID) return Fail(FWU_UNEXPECTED_REPLY);
  if (ReplyWord(reply, sizeof reply, 4) != 0) return Fail(FWU_PLATFORM_TYPE_FAILED);
  if (platformType != nullptr) *platformType = ReplyWord(reply, sizeof reply, 8);
  FwuDisconnect();
  return 0;
}

uint32_t GetFwType(int* type) {
  // This status belongs to the tool catalogue and g_fwuError is not set, unlike the failures
  // passed on from GetPlatformType.
  if (type == nullptr) return kStatusNullArgument;
  uint32_t word = 0;
  if (uint32_t status = GetPlatformType(&word); status != 0) return status;
  // For example, 0x00000300 has 3 in bits 8 to 11 and gives type 0, while 0x00000F00 has 15 there
  // and gives type 2. A value without a case gives 3, so *type is set whenever 0 is returned.
  switch (Bits(word, 8, 11)) {
    case 2:
    case 15:
      *type = 2;
      break;
    case 3:
      *type = 0;
      break;
    case 4:
      *type = 1;
      break;
    default:
      *type = 3;
  }
  return 0;
}

uint32_t GetDorvanSKU(int* sku) {
  if (sku == nullptr) return kStatusNullArgument;
  uint32_t word = 0;
  if (uint32_t status = GetPlatformType(&word); status != 0) return status;
  // For example, 0x00100000 gives field 1 and sku 1, and 0x00300000 gives field 3 and sku 0. Field
  // 0 and fields from 5 up give 2.
  uint32_t field = Bits(word, 20, 23);
  *sku = field == 1 ? 1 : (field >= 2 && field <= 4) ? 0 : 2;
  return 0;
}

// Returns 1 only when the firmware accepts the id, otherwise 0 with the reason in g_fwuError. The
// argument must point to 16 readable bytes, as it is copied without a null check.
int VerifyOemId(const uint8_t oemId[16]) {
  if (FwuConnectIfNeeded() != 0) return 0;
  if (!RoomFor(kFwuMinimumMessageLength)) {
    Fail(FWU_BUFFER_TOO_SMALL);
    return 0;
  }
  uint8_t request[4 + 16] = {};
  WirePut(request, sizeof request, 0, 4, FWU_VERIFY_OEM_ID);
  std::memcpy(request + 4, oemId, 16);
  uint8_t reply[kStatusReplyLength] = {};
  if (_sendKeltoCmd(&fwuclt, request, sizeof request, reply, sizeof reply, kFwuSendTimeout,
                    FWU_OEM_ID_EXCHANGE_FAILED) != 0) {
    // Replaces the exchange code that _sendKeltoCmd has just recorded, so a transport failure is
    // reported as an internal error.
    Fail(FWU_INTERNAL_ERROR);
    return 0;
  }
  uint32_t status = ReplyWord(reply, sizeof reply, 4);
  if (ReplyWord(reply, sizeof reply, 0) != FWU_VERIFY_OEM_ID_REPLY_ID) {
    Fail(FWU_UNEXPECTED_REPLY);
    return 0;
  }
  constexpr uint32_t kOemIdRefused = 534;
  // One status alone means that the id itself was refused. Any other nonzero status says nothing
  // about the id and is kept apart as an internal error.
  if (status != 0) {
    Fail(status == kOemIdRefused ? FWU_OEM_ID_INCORRECT : FWU_INTERNAL_ERROR);
    return 0;
  }
  FwuDisconnect();
  return 1;
}

// Works on a record of its own, so an open fwuclt connection is left alone. Failures are printed
// and returned as catalogue or transport statuses, and g_fwuError is not set.
int GetOemID(char* text, size_t size) {
  if (text == nullptr || size < kOemIdTextSize) return kStatusNullArgument;
  KELTO_CLIENT* record = &KeltoClients[KELTO_FWU_CLIENT];
  // Takes two codes because they can differ: the catalogue number that is printed, and the status
  // the caller gets, which for a transport error is the transport's own.
  auto failed = [record](int printed, int returned) {
    ReportToolError(printed);
    KeltoUninitialize(record);
    return returned;
  };
  if (int status = KeltoConnectClient(GuidList[KELTO_FWU_CLIENT], record); status != 0)
    return failed(kStatusOemIdClient, status);
  unsigned max = GetBufferSize(record);
  if (max < kOemIdMinimumLength) return failed(kStatusShortMessages, kStatusShortMessages);
  HeapBuffer reply(max);
  if (!reply) return failed(kStatusNoMemory, kStatusNoMemory);
  uint32_t request = FWU_GET_OEM_ID;
  if (int status = KeltoSendMessage(record, &request, sizeof request, kFwuSendTimeout); status != 0)
    return failed(kStatusOemIdClient, status);
  unsigned length = max;
  if (int status = KeltoReceiveMessage(record, reply.get(), &length, 0); status != 0)
    return failed(kStatusOemIdClient, status);
  // The id is read from bytes 8 to 23: a shorter reply has none to give.
  if (length < kOemIdMinimumLength) return failed(kStatusOemIdClient, kStatusOemIdClient);
  KeltoUninitialize(record);
  const uint8_t* r = reply.get();
  // The first three groups are read as one 4-byte and two 2-byte numbers, while the last eight
  // bytes are printed one by one in the order they arrived. This is the usual text form of a GUID
  // and fills the 37 bytes exactly.
  std::snprintf(text, kOemIdTextSize, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(ReplyWord(r, max, 8)), WireGet(r, max, 12, 2), WireGet(r, max, 14, 2), r[16],
                r[17], r[18], r[19], r[20], r[21], r[22], r[23]);
  return 0;
}

uint32_t GetExtendedIpuPartitionAttributes(FWU_PARTITION_ATTRIBUTES* attributes, uint32_t selector) {
  if (uint32_t status = FwuConnectIfNeeded(); status != 0) return status;
  if (!RoomFor(FWU_PARTITION_ATTRIBUTES_REPLY_LENGTH)) return Fail(FWU_BUFFER_TOO_SMALL);
  uint8_t reply[FWU_PARTITION_ATTRIBUTES_REPLY_LENGTH] = {};
  if (uint32_t status = ExchangeAttributes(selector, reply, FWU_OEM_ID_EXCHANGE_FAILED)) return status;
  if (ReplyWord(reply, sizeof reply, 0) != FWU_GET_PARTITION_ATTRIBUTES_REPLY_ID ||
      ReplyWord(reply, sizeof reply, 4) != 0)
    return Fail(FWU_PARTITION_ATTRIBUTES_FAILED);
  // With a null pointer the call only tells whether the firmware answers the request.
  if (attributes != nullptr) std::memcpy(attributes, reply, sizeof *attributes);
  FwuDisconnect();
  return 0;
}

uint32_t GetIpuPartitionAttributes(FWU_PARTITION_ATTRIBUTES* attributes) {
  return GetExtendedIpuPartitionAttributes(attributes, 0);
}

// Asks the kernel client, on its own record, for the list of partition versions and searches it
// for the tag. Failures before the search are printed, but g_fwuError is never set, so
// GetPartVersion can still turn to the update client.
uint32_t GetPartVersionVia_DRAVO(uint32_t tag, uint16_t* major, uint16_t* minor, uint16_t* hotfix, uint16_t* build) {
  KELTO_CLIENT* record = &KeltoClients[KELTO_DRAVO_CLIENT];
  auto failed = [record](int printed, int returned) {
    ReportToolError(printed);
    KeltoUninitialize(record);
    return static_cast<uint32_t>(returned);
  };
  if (int status = KeltoConnectClient(GuidList[KELTO_DRAVO_CLIENT], record); status != 0)
    return failed(kStatusKernelClient, status);
  unsigned max = GetBufferSize(record);
  if (max < kKernelMinimumLength) return failed(kStatusShortMessages, kStatusShortMessages);
  HeapBuffer reply(max);
  if (!reply) return failed(kStatusNoMemory, kStatusNoMemory);
  DRAVO_MSG_HEADER request{DRAVO_GROUP_PARTITIONS, DRAVO_COMMAND_PARTITION_VERSIONS, 0, 0};
  if (int status = KeltoSendMessage(record, &request, sizeof request, kFwuSendTimeout); status != 0)
    return failed(kStatusKernelClient, status);
  // The buffer is cleared so that nothing but this reply can be read from it.
  reply.clear();
  unsigned length = max;
  if (int status = KeltoReceiveMessage(record, reply.get(), &length, 0); status != 0)
    return failed(kStatusKernelClient, status);
  if (length == 0) return failed(kStatusKernelClient, kStatusKernelClient);
  KeltoUninitialize(record);
  const uint8_t* r = reply.get();
  uint32_t count = ReplyWord(r, length, 4);
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = kKernelRowsAt + static_cast<size_t>(i) * kPartitionRowSize;
    // The count is the firmware's claim, whereas length is what really arrived. The search ends at
    // the first row that is not wholly inside the reply, however many rows were announced.
    if (at + kPartitionRowSize > length) break;
    if (ReplyWord(r, length, at) != tag) continue;
    PutVersion(ReadVersion(r, length, at + offsetof(FWU_PARTITION_ROW, Version)), major, minor, hotfix, build);
    return 0;
  }
  // The reply was good but has no row for the tag. Nothing is printed, and the connection is
  // already closed.
  return FWU_UPDATE_FAILED;
}

uint32_t GetPartVersion(uint32_t tag, uint16_t* major, uint16_t* minor, uint16_t* hotfix, uint16_t* build) {
  // The kernel client is asked first and any failure there leads to the update client below. Its
  // error lines may already have been printed even when the second source then succeeds.
  if (GetPartVersionVia_DRAVO(tag, major, minor, hotfix, build) == 0) return 0;
  if (uint32_t status = FwuConnectIfNeeded(); status != 0) return status;
  if (!RoomFor(FWU_PARTITION_ATTRIBUTES_REPLY_LENGTH)) return Fail(FWU_BUFFER_TOO_SMALL);
  uint8_t reply[FWU_PARTITION_ATTRIBUTES_REPLY_LENGTH] = {};
  // Selector 1 here, where GetIpuPartitionAttributes uses 0. The reply has the same layout for
  // both.
  if (uint32_t status = ExchangeAttributes(1, reply, FWU_PARTITION_VERSION_FAILED)) return status;
  if (ReplyWord(reply, sizeof reply, 0) != FWU_GET_PARTITION_ATTRIBUTES_REPLY_ID) return Fail(FWU_UNEXPECTED_REPLY);
  if (ReplyWord(reply, sizeof reply, 4) != 0) return Fail(FWU_PARTITION_VERSION_FAILED);
  uint32_t rows = RowsToRead(reply, sizeof reply);
  for (uint32_t i = 0; i < rows; ++i) {
    size_t at = offsetof(FWU_PARTITION_ATTRIBUTES, Rows) + static_cast<size_t>(i) * kPartitionRowSize;
    if (ReplyWord(reply, sizeof reply, at) != tag) continue;
    PutVersion(ReadVersion(reply, sizeof reply, at + offsetof(FWU_PARTITION_ROW, Version)), major, minor, hotfix,
               build);
    FwuDisconnect();
    return 0;
  }
  // Reached only when none of the rows read has the tag; found rows return inside the loop.
  return Fail(FWU_PARTITION_NOT_PRESENT);
}

uint32_t GetFwUpdateInfoStatus(uint32_t* value) {
  if (value == nullptr) return FWU_NULL_POINTER;
  if (uint32_t status = FwuConnectIfNeeded(); status != 0) return status;
  if (!RoomFor(kUpdateInfoReplyLength)) return Fail(FWU_BUFFER_TOO_SMALL);
  // All 24 bytes are sent, zero except for the id in the first word.
  uint8_t request[kUpdateInfoRequestLength] = {};
  WirePut(request, sizeof request, 0, 4, FWU_GET_UPDATE_INFO);
  uint8_t reply[kUpdateInfoReplyLength] = {};
  if (uint32_t status = Exchange(request, sizeof request, reply, sizeof reply, FWU_UPDATE_INFO_FAILED)) return status;
  if (ReplyWord(reply, sizeof reply, 0) != FWU_GET_UPDATE_INFO_REPLY_ID || ReplyWord(reply, sizeof reply, 4) != 0)
    return Fail(FWU_UPDATE_INFO_FAILED);
  *value = ReplyWord(reply, sizeof reply, 8);
  FwuDisconnect();
  return 0;
}

// Reads the whole restore point into memory and creates the file only when every byte has arrived,
// so a transfer that breaks off leaves nothing at the path.
uint32_t SaveRestorePoint(const char* path) {
  if (uint32_t status = GetLastStatus(nullptr); status != 0) return status;
  if (path == nullptr) return Fail(FWU_RESTORE_POINT_IMAGE);
  // Anything at the path, a dangling link included, is left alone.
  struct stat existing {};
  // An early test that avoids a long transfer for nothing. A file that appears during the transfer
  // is still caught by the exclusive create in WriteNewFile.
  if (::lstat(path, &existing) == 0) return Fail(FWU_FILE_EXISTS);

  if (uint32_t status = FwuConnectIfNeeded(); status != 0) return status;
  uint32_t request = FWU_RESTORE_POINT_START;
  uint8_t head[kRestoreStartReplyLength] = {};
  if (uint32_t status = Exchange(&request, sizeof request, head, sizeof head, FWU_RESTORE_POINT_IMAGE)) return status;
  if (ReplyWord(head, sizeof head, 0) != FWU_RESTORE_POINT_START_REPLY_ID) return Fail(FWU_UNEXPECTED_REPLY);
  uint32_t size = ReplyWord(head, sizeof head, 8);
  // The size is the firmware's word and decides the allocation below, so zero and anything above
  // the limit are refused first.
  if (ReplyWord(head, sizeof head, 4) != 0 || size == 0 || size > kRestorePointMaxSize)
    return Fail(FWU_RESTORE_POINT_IMAGE);

  unsigned max = GetBufferSize(&fwuclt);
  HeapBuffer image(size);
  HeapBuffer reply(max);
  if (!image || !reply) return Fail(FWU_NO_MEMORY);
  // Each pass asks for one chunk, and the firmware chooses how long it is. The loop ends when the
  // announced size has been reached exactly.
  for (uint32_t received = 0; received < size;) {
    reply.clear();
    request = FWU_RESTORE_POINT_DATA;
    if (KeltoSendMessage(&fwuclt, &request, sizeof request, kFwuSendTimeout) != 0) return Fail(FWU_RESTORE_POINT_IMAGE);
    unsigned length = max;
    if (KeltoReceiveMessage(&fwuclt, reply.get(), &length, 0) != 0) return Fail(FWU_RESTORE_POINT_IMAGE);
    const uint8_t* r = reply.get();
    uint32_t chunk = ReplyWord(r, length, 12);
    // Chunks must arrive in order and without gaps, so the offset has to equal the bytes received
    // so far. An empty chunk is refused because the loop would never end. With size 10000 and 8000
    // received, a chunk of 2000 passes if the reply has at least 2016 bytes, while 2001 fails. The
    // head length is tested first, which keeps length - kRestoreChunkHead from wrapping.
    bool wellFormed = length >= kRestoreChunkHead && ReplyWord(r, length, 0) == FWU_RESTORE_POINT_DATA_REPLY_ID &&
                      ReplyWord(r, length, 4) == 0 && ReplyWord(r, length, 8) == received && chunk != 0 &&
                      chunk <= size - received && chunk <= length - kRestoreChunkHead;
    if (!wellFormed) return Fail(FWU_RESTORE_POINT_IMAGE);
    std::memcpy(image.get() + received, r + kRestoreChunkHead, chunk);
    received += chunk;
  }
  if (uint32_t status = WriteNewFile(path, image.get(), size); status != 0) return Fail(status);
  FwuDisconnect();
  return 0;
}

// Meant to be called repeatedly after an update: it reports progress from a status register until
// the end message can be read. All outputs but endStatusArrived must be non-null. *percent is
// written only while the phase is the update phase, so it keeps the caller's value otherwise,
// including when the end status arrives.
uint32_t FWUpdate_QueryStatus_Get_Response(uint32_t* phase, uint32_t* percent, uint32_t* lastStatus,
                                           uint32_t* resetType, bool* endStatusArrived) {
  *resetType = 0;
  if (endStatusArrived != nullptr) *endStatusArrived = false;
  // Connects without GET_INFO, since only the end message is wanted from this connection.
  if (!fwuclt.Connected && _initializeKELTO(KELTO_FWU_CLIENT, &fwuclt) == 0) {
    *lastStatus = kLastStatusNoConnection;
    return g_fwuError;
  }
  uint32_t raw = 0;
  if (ReadFwStatusRegValue(2, &raw) != 0) return Fail(FWU_NO_RESPONSE);
  FwStatus2 status2{raw};
  *phase = status2.phase();
  bool updating = *phase == FW_STATUS_PHASE_UPDATE;
  // While the register still shows a running percentage, that is the whole answer and no message
  // is read. The end value means that the outcome has to come from the message instead.
  if (updating && status2.updatePercent() != FW_STATUS_UPDATE_END) {
    *percent = status2.updatePercent();
    *lastStatus = 0;
    g_fwuError = 0;
    return 0;
  }
  bool nothingYet = false;
  uint32_t end = _CheckFwuEndErrorStatus(resetType, &nothingYet);
  *lastStatus = end;
  g_fwuError = FromVantrelToFwuErrorCode(end);
  // 531 stands for "nothing yet" only when nothing came: a firmware may send it.
  if (nothingYet) {
    // The register has reached its end value but the message is not there yet, so the caller sees
    // the end percentage and asks again. The connection stays open for that.
    if (updating) *percent = FW_STATUS_UPDATE_END;
    return g_fwuError;
  }
  // The message comes once, so the connection is of no more use. This also covers a message of the
  // wrong length and a missing buffer, which count as an end and not as a reason to wait.
  if (endStatusArrived != nullptr) *endStatusArrived = true;
  FwuDisconnect();
  return g_fwuError;
}

// Reads the firmware's closing message and returns its status, or one of the FWU_END codes when
// there is none to give. These are firmware-style numbers, which the caller passes through
// FromVantrelToFwuErrorCode.
uint32_t _CheckFwuEndErrorStatus(uint32_t* resetType, bool* nothingYet) {
  if (nothingYet != nullptr) *nothingYet = false;
  if (resetType == nullptr) {
    FwuDisconnect();
    return FWU_END_NO_BUFFER;
  }
  // Never smaller than the message, whatever the last exchange saw, nor than
  // what the connection may carry: the whole message is read, so a longer
  // one shows as the wrong length instead of being cut to look right.
  HeapBuffer message(std::max<size_t>({g_KeltoMaxBuffersize, GetBufferSize(&fwuclt), sizeof(FWU_END_STATUS_MSG)}));
  if (!message) {
    FwuDisconnect();
    return FWU_END_NO_BUFFER;
  }
  unsigned length = static_cast<unsigned>(message.size());
  // A failed receive is taken as "not yet" and not as an error, and nothingYet tells it apart from
  // a firmware status of the same value.
  if (KeltoReceiveMessage(&fwuclt, message.get(), &length, 0) != 0) {
    if (nothingYet != nullptr) *nothingYet = true;
    return FWU_END_NOTHING_YET;
  }
  if (length != sizeof(FWU_END_STATUS_MSG)) return FWU_END_WRONG_LENGTH;
  *resetType = ReplyWord(message.get(), length, offsetof(FWU_END_STATUS_MSG, ResetType));
  return ReplyWord(message.get(), length, offsetof(FWU_END_STATUS_MSG, Status));
}

// Reads a status register and needs no connection. Fields 1 and 2 are passed on as they are and
// any other value becomes 3, which is also what the caller finds after a failed read. Success
// leaves g_fwuError unchanged.
uint32_t FwUpdateCheckPowerSource(int* source) {
  constexpr int kUnknown = 3;
  if (source != nullptr) *source = kUnknown;
  uint32_t raw = 0;
  if (ReadFwStatusRegValue(1, &raw) != 0) {
    g_fwuError = FWU_NO_RESPONSE;
    return FWU_NO_RESPONSE;
  }
  uint32_t field = FwStatus1{raw}.powerSource();
  if (source != nullptr) *source = field == 1 || field == 2 ? static_cast<int>(field) : kUnknown;
  return 0;
}
