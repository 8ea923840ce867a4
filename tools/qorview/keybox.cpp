#include "tools/qorview/keybox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/common/fileio.h"
#include "tools/common/kelto_linux.h"
#include "tools/common/safe_func_wrapper.h"

namespace {

constexpr unsigned kTimeoutMs = 10000;
constexpr int kStatusNullPath = 2;
constexpr int kStatusFileOpen = 435;
constexpr int kStatusFileSize = 436;
constexpr int kStatusNoMemory = 5;
constexpr int kStatusTooShort = 43;
// The file is read in two pieces: its first 16 bytes, then the rest.
constexpr size_t kFirstPiece = 16;

// Reply checks of one command: the statuses for a wrong version, command
// and payload length.
struct ReplyChecks {
  uint32_t command;
  int badVersion;
  int badCommand;
  int badLength;
};
constexpr ReplyChecks kProvisionChecks{KEYBOX_COMMAND_PROVISION | KEYBOX_REPLY_BIT, 437, 438, 439};
constexpr ReplyChecks kQueryChecks{KEYBOX_COMMAND_QUERY | KEYBOX_REPLY_BIT, 447, 448, 449};

#pragma pack(push, 1)
struct ProvisionRequest {
  KEYBOX_MSG_HEADER Header;
  uint8_t Keybox[KEYBOX_SIZE];
};
#pragma pack(pop)
static_assert(sizeof(ProvisionRequest) == 160);

// The one record of this client (the variable code may share it).
KELTO_CLIENT s_keyboxClient;

struct FreeBlock {
  void operator()(uint8_t* block) const { std::free(block); }
};

// Wipes the request when it goes, so no keybox byte outlives the exchange.
struct Wiped {
  ProvisionRequest request{};
  ~Wiped() {
    volatile uint8_t* bytes = reinterpret_cast<volatile uint8_t*>(&request);
    for (size_t i = 0; i < sizeof request; ++i) bytes[i] = 0;
  }
};

int ReadKeybox(const char* path, uint8_t keybox[KEYBOX_SIZE]) {
  FILE* file = FileOpen(path, "rb");
  if (file == nullptr) return kStatusFileOpen;
  size_t size = 0;
  int status = FileGetSize(file, &size) == 0 && size == KEYBOX_SIZE ? 0 : kStatusFileSize;
  size_t first = 0, rest = 0;
  if (status == 0) {
    FileRead(file, keybox, kFirstPiece, &first);
    FileRead(file, keybox + kFirstPiece, KEYBOX_SIZE - kFirstPiece, &rest);
    if (first + rest != KEYBOX_SIZE) status = kStatusFileSize;
  }
  FileClose(file);
  return status;
}

// One request and its reply header: 0 with *reply, or a failure status.
// With wholeReply the reply must fit the header; else its first bytes are taken.
int Exchange(const void* request, unsigned length, bool wholeReply, KEYBOX_MSG_HEADER* reply) {
  int status = KeltoConnectClient(GuidList[KELTO_KEYBOX_CLIENT], &s_keyboxClient);
  if (status != 0) {
    KeltoUninitialize(&s_keyboxClient);
    return status;
  }
  // A client that cannot take the request is not sent it.
  unsigned size = GetBufferSize(&s_keyboxClient);
  if (size == 0 || size < length) status = kStatusTooShort;
  if (status == 0) status = KeltoSendMessage(&s_keyboxClient, request, length, kTimeoutMs);
  std::unique_ptr<uint8_t, FreeBlock> buffer;
  if (status == 0) {
    buffer.reset(static_cast<uint8_t*>(std::malloc(size)));
    if (!buffer) status = kStatusNoMemory;
  }
  if (status == 0) {
    std::memset(buffer.get(), 0, size);
    unsigned received = size;
    status = KeltoReceiveMessage(&s_keyboxClient, buffer.get(), &received, kTimeoutMs);
    // A reply that ends inside the header would leave its status, read from
    // the cleared buffer, saying success.
    if (status == 0 && received < sizeof *reply) status = kStatusKeyboxShortReply;
    size_t taken = wholeReply ? received : std::min<size_t>(sizeof *reply, size);
    if (status == 0) status = ByteCopy(reply, sizeof *reply, buffer.get(), taken);
  }
  KeltoUninitialize(&s_keyboxClient);
  return status;
}

int CheckReply(const KEYBOX_MSG_HEADER& reply, const ReplyChecks& checks) {
  if (reply.ApiVersion != KEYBOX_API_VERSION) return checks.badVersion;
  if (reply.Command != checks.command) return checks.badCommand;
  if (reply.Length != 0) return checks.badLength;
  return 0;
}

int ProvisionResult(uint32_t status) {
  switch (status) {
    case 0:
      return 0;
    case 0x000F0004:
      return 444;
    case 0x000F000B:
      return 445;
    case 0x000F0034:
      return 440;
    case 0x000F0035:
      return 441;
    case 0x000F0036:
      return 442;
    case 0x000F0037:
      return 443;
    default:
      return 446;
  }
}

}  // namespace

int ProvisionKeybox(const char* path) {
  if (path == nullptr) return kStatusNullPath;
  Wiped message;
  int status = ReadKeybox(path, message.request.Keybox);
  if (status != 0) return status;
  message.request.Header = {KEYBOX_API_VERSION, KEYBOX_COMMAND_PROVISION, 0, KEYBOX_SIZE};
  KEYBOX_MSG_HEADER reply{};
  status = Exchange(&message.request, sizeof message.request, true, &reply);
  if (status != 0) return status;
  status = CheckReply(reply, kProvisionChecks);
  return status != 0 ? status : ProvisionResult(reply.Status);
}

int IsKeyboxProvisioned() {
  KEYBOX_MSG_HEADER request{KEYBOX_API_VERSION, KEYBOX_COMMAND_QUERY, 0, 0};
  KEYBOX_MSG_HEADER reply{};
  int status = Exchange(&request, sizeof request, false, &reply);
  if (status != 0) return status;
  status = CheckReply(reply, kQueryChecks);
  if (status != 0) return status;
  return reply.Status == 0 ? 0 : kStatusKeyboxNotProvisioned;
}
