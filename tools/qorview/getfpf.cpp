/*
 * Reads fuse values by asking the firmware for small files and unpacking the bytes that follow the
 * reply head. The Retrieve functions choose a path and a byte count; those for a plain byte, a
 * single bit or a hash go through three small helpers, and the rest unpack the record themselves.
 * All of them end in GetFpfKeltoCommand, which runs one complete connection per file. That
 * connection uses one client record shared by the whole file without a lock, so reads must run one
 * after another.
 */
#include "tools/qorview/getfpf.h"

#include <array>
#include <cstring>

#include "tools/common/display.h"
#include "tools/common/kelto_linux.h"
#include "tools/common/safe_func_wrapper.h"
#include "tools/common/string_list.h"
#include "tools/qorview/error_report.h"

namespace {

// Reported for a connect, length, send or receive failure alike; the caller still gets the
// specific status as the return value.
constexpr unsigned kFpfCommunicationError = 84;
constexpr int kStatusRequestTooLong = 43;
constexpr uint8_t kResultBusy = 5;
// File bytes start right behind the reply head, so values are taken from this offset and not from
// the start of the record.
constexpr size_t kDataOffset = sizeof(DRAVO_FILE_READ_REPLY_HEAD);

using FileRecord = std::array<uint8_t, DRAVO_FILE_READ_RECORD_SIZE>;

// Connected and released again within each GetFpfKeltoCommand call, so no connection is carried
// from one read to the next.
KELTO_CLIENT s_fpfClient;

// Reads a fuse file of `bytes` bytes into record; 0 or the read's failure.
int ReadFuse(const char* path, uint32_t bytes, FileRecord* record) {
  return GetFpfKeltoCommand(path, bytes, record->data());
}

// A one-byte fuse taken as it is.
int ReadByteFuse(const char* path, uint8_t* out) {
  if (out == nullptr) return 3;
  FileRecord record{};
  int status = ReadFuse(path, 1, &record);
  // A nonzero firmware result ends here just like a transport failure, so out is written only
  // after a result of 0.
  if (status != 0) return status;
  *out = record[kDataOffset];
  return 0;
}

// A one-byte fuse of which only bit 0 counts, copied out bounded.
int ReadBitFuse(const char* path, uint8_t* out) {
  if (out == nullptr) return 3;
  FileRecord record{};
  int status = ReadFuse(path, 1, &record);
  if (status != 0) return status;
  // The upper seven bits are dropped: a byte of 0x03 gives 1 and 0x02 gives 0.
  uint8_t bit = record[kDataOffset] & 1;
  return ByteCopy(out, 1, &bit, 1);
}

// Copies a fixed 32 bytes, so the caller's buffer must hold at least kFpfHashSize; the pointer
// carries no size to check against.
int ReadHashFuse(const char* path, uint8_t* hash) {
  if (hash == nullptr) return 3;
  FileRecord record{};
  int status = ReadFuse(path, kFpfHashSize, &record);
  if (status != 0) return status;
  std::memcpy(hash, record.data() + kDataOffset, kFpfHashSize);
  return 0;
}

}  // namespace

// Each transport step runs only while status is still 0, so the first failure falls through to a
// single disconnect and a single report. The reply buffer must hold a full
// DRAVO_FILE_READ_RECORD_SIZE whatever `bytes` says, because the whole record is cleared and
// offered to the receive.
int GetFpfKeltoCommand(const char* path, uint32_t bytes, uint8_t* reply) {
  if (path == nullptr || reply == nullptr) return 3;
  DRAVO_FILE_READ_REQUEST request{};
  request.Header = {DRAVO_GROUP_FILES, DRAVO_COMMAND_READ_FILE, 0, 0};
  // A path that does not fit ends the call before any connection is made, so there is nothing to
  // release on this exit.
  if (CopyStr(request.Path, sizeof request.Path, path) != 0) {
    ReportStandardError(kStatusPathTooLong);
    return kStatusPathTooLong;
  }
  request.Offset = 0;
  request.Length = bytes;
  request.Flag = 0;

  int status = KeltoConnectClient(GuidList[KELTO_DRAVO_CLIENT], &s_fpfClient);
  // A client whose messages are shorter than the request is not sent it.
  if (status == 0 && GetBufferSize(&s_fpfClient) < sizeof request) status = kStatusRequestTooLong;
  if (status == 0) status = KeltoSendMessage(&s_fpfClient, &request, sizeof request, 0);
  if (status == 0) {
    // RetrieveFpfEnf passes the same record twice; clearing it here keeps the first file's bytes
    // out of the second reply.
    std::memset(reply, 0, DRAVO_FILE_READ_RECORD_SIZE);
    unsigned length = DRAVO_FILE_READ_RECORD_SIZE;
    status = KeltoReceiveMessage(&s_fpfClient, reply, &length, 0);
  }
  // Disconnecting before the status is examined means a failed send or receive does not leave the
  // client connected.
  KeltoUninitialize(&s_fpfClient);
  if (status != 0) {
    ReportStandardError(kFpfCommunicationError);
    return status;
  }
  uint8_t result = reply[offsetof(DRAVO_MSG_HEADER, Result)];
  // The listed results are returned without a message; others are also printed in verbose runs.
  // Only 5 is translated: it comes back as 299, while an unlisted 7 comes back as 7.
  switch (result) {
    case 0:
    case 11:
    case 15:
    case 16:
    case 23:
      return result;
    case kResultBusy:
      TextOutput(MSG_VERBOSE, GetCommonString(CS_FW_RETURNED_STATUS), static_cast<unsigned>(result));
      return kStatusFpfFirmwareFailure;
    default:
      TextOutput(MSG_VERBOSE, GetCommonString(CS_FW_RETURNED_STATUS), static_cast<unsigned>(result));
      return result;
  }
}

int RetrieveFpfOemPublicKeyHash(uint8_t hash[kFpfHashSize]) { return ReadHashFuse("/fpf/OemCred", hash); }

int RetrieveFpfSecureBootPolicy(uint16_t* policy) {
  if (policy == nullptr) return 3;
  FileRecord record{};
  int status = ReadFuse("/fpf/SbPolicies", 2, &record);
  if (status != 0) return status;
  // The two bytes keep their file order, so on a little-endian host 0x34 0x12 becomes 0x1234.
  return ByteCopy(policy, sizeof *policy, record.data() + kDataOffset, 2);
}

int RetrieveFpfBravik(uint8_t* enabled) { return ReadBitFuse("/fpf/BravikEnabled", enabled); }

int RetrieveFpfBravikOvrEnforcement(uint8_t* enforced) { return ReadBitFuse("/fpf/BravikOwr", enforced); }

int RetrieveFpfAcmSvn(uint8_t* svn) { return ReadByteFuse("/fpf/SbAcmSvn", svn); }

int RetrieveFpfKmSvn(uint8_t* svn) { return ReadByteFuse("/fpf/SbKmSvn", svn); }

int RetrieveFpfBsmmSvn(uint8_t* svn) { return ReadByteFuse("/fpf/SbBsmmSvn", svn); }

int RetrieveFpfAntiHammering(uint8_t* counter) { return ReadByteFuse("/fpf/FtpmAH", counter); }

int RetrieveFpfEkRevokeState(uint16_t* revoked) {
  if (revoked == nullptr) return 3;
  FileRecord record{};
  int status = ReadFuse("/fpf/FtpmEkRev", 2, &record);
  if (status != 0) return status;
  // Two bytes are requested but only the first one counts; bytes 0x03 0xFF give 1.
  uint16_t value = record[kDataOffset] & 1;
  return ByteCopy(revoked, sizeof *revoked, &value, sizeof value);
}

int RetrieveFpfVorlKeyHash(uint8_t hash[kFpfHashSize]) { return ReadHashFuse("/fpf/VorlHash", hash); }

int RetrieveFpfEnf(uint8_t* enforcement) {
  if (enforcement == nullptr) return 3;
  FileRecord record{};
  int first = ReadFuse("/fpf/Enf0", 1, &record);
  // Saved now because the second read overwrites the record.
  uint8_t enf0 = first == 0 ? record[kDataOffset] : 0;
  // Read even when the first file failed, so both failures get their own report or verbose line.
  int second = ReadFuse("/fpf/Enf1", 1, &record);
  // The OR is nonzero if either read failed, but it may equal neither result: 11 and 16 combine to
  // 27.
  if (first != 0 || second != 0) return first | second;
  // The shift binds tighter than the OR: Enf0 = 1 and Enf1 = 1 give 1 | 2 = 3, and Enf0 = 0 with
  // Enf1 = 1 gives 2.
  uint8_t value = static_cast<uint8_t>(enf0 | record[kDataOffset] << 1);
  return ByteCopy(enforcement, 1, &value, 1);
}

int RetrieveFpfClearDetection(uint8_t* detection) {
  if (detection == nullptr) return 3;
  FileRecord record{};
  int status = ReadFuse("/fpf/DRTCC", 1, &record);
  if (status != 0) return status;
  // The whole byte is passed on, without the bit 0 mask that ReadBitFuse applies.
  return ByteCopy(detection, 1, record.data() + kDataOffset, 1);
}
