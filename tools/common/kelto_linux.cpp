/*
 * Exchanges messages with a firmware client through a device node. An ioctl binds the open
 * descriptor to a client GUID, after which a write sends a request and a read takes the reply.
 * KELTO_CLIENT carries the connection between calls, so the order is connect, send, receive,
 * uninitialize. The module version comes from modinfo instead and needs no connection.
 */
#include "tools/common/kelto_linux.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sys.h"
#include "tools/common/timer.h"

namespace {

constexpr int kStatusNoDevice = 39;
constexpr int kStatusOpenOrConnectFailed = 21;
constexpr int kStatusSendOrWaitFailed = 28;
constexpr int kStatusTimeout = 31;
constexpr int kStatusReadFailed = 41;

// In the Linux ioctl encoding this number holds its own argument size: 0xC0 marks both directions
// and the 0x10 after it means 16 bytes. ConnectRecord must keep that size.
constexpr unsigned long kConnectClientIoctl = 0xC0104801ul;
constexpr unsigned kDefaultReadSize = 2048;
constexpr unsigned kDefaultTimeoutMs = 10000;
constexpr int kOpenAttempts = 3;
constexpr unsigned kEnodevRetryMs = 2;

// The connect request's one record, used in both directions.
union ConnectRecord {
  uint8_t in[16];  // client GUID in the driver's byte layout
  // The driver's answer overwrites the GUID in the same bytes, so these fields mean something only
  // after the ioctl has succeeded.
  struct {
    uint32_t maxMessageLength;
    uint8_t protocolVersion;
    uint8_t reserved[3];
  } out;
};
static_assert(sizeof(ConnectRecord) == 16);

const char* DeviceNode() {
  if (sys::exists("/dev/qzr")) return "/dev/qzr";
  if (sys::exists("/dev/qzr0")) return "/dev/qzr0";
  return nullptr;
}

// A record filled with zero bytes instead of its defaults has Handle 0, and closing that would
// take standard input away from the program.
bool IsStandardDescriptor(int fd) { return fd == 0 || fd == 1 || fd == 2; }

}  // namespace

// KeltoClientNumber values index this table, so a row's position matters and new rows must not
// shift existing ones.
const GUID GuidList[KELTO_CLIENT_COUNT] = {
    {0x12F80028, 0xB4B7, 0x4B2D, {0xAC, 0xA8, 0x46, 0xE0, 0xFF, 0x65, 0x81, 0x4C}},
    {0x309DCDE8, 0xCCB1, 0x4062, {0x8F, 0x78, 0x60, 0x01, 0x15, 0xA3, 0x43, 0x27}},
    {0x23F27E9B, 0x9D26, 0x4FCE, {0x92, 0x27, 0xDE, 0x06, 0x44, 0x6E, 0x5B, 0x06}},
    {0x05B79A6F, 0x4628, 0x4D7F, {0x89, 0x9D, 0xA9, 0x15, 0x14, 0xCB, 0x32, 0xAB}},
    {0xF908627D, 0x13BF, 0x4A04, {0xB9, 0x1F, 0xA6, 0x4E, 0x92, 0x45, 0x32, 0x3D}},
    {0xD2DE1625, 0x382D, 0x417D, {0x48, 0xA4, 0xEF, 0xAB, 0xBA, 0x8A, 0x12, 0x06}},
    {0x8E6A6715, 0x9ABC, 0x4043, {0x88, 0xEF, 0x9E, 0x39, 0xC6, 0xF6, 0x3E, 0x0F}},
    {0xFBF6FCF1, 0x96CF, 0x4E2E, {0xA6, 0xA6, 0x1B, 0xAB, 0x8C, 0xBE, 0x36, 0xB1}},
    {0x3E8D0870, 0x271A, 0x4208, {0x8E, 0xB5, 0x9A, 0xCB, 0x94, 0x02, 0xAE, 0x04}},
    {0xB638AB7E, 0x94E2, 0x4EA2, {0xA5, 0x52, 0xD1, 0xC5, 0x4B, 0x62, 0x7F, 0x04}},
    {0x082EE5A7, 0x7C25, 0x470A, {0x96, 0x43, 0x0C, 0x06, 0xF0, 0x46, 0x6E, 0xA1}},
};

// Shifting puts the low byte first whatever the host's byte order: Data1 0x309DCDE8 becomes E8 CD
// 9D 30. Data4 is already a byte sequence and is copied as it stands.
void GuidToDriverBytes(const GUID& guid, uint8_t bytes[16]) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(guid.Data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[4 + i] = static_cast<uint8_t>(guid.Data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[6 + i] = static_cast<uint8_t>(guid.Data3 >> (8 * i));
  std::memcpy(bytes + 8, guid.Data4, 8);
}

int KeltoConnectClient(const GUID& guid, KELTO_CLIENT* client) {
  const char* node = DeviceNode();
  if (client == nullptr) return kStatusNoDevice;
  // This comes before the node check, so the old connection is gone even when the call then fails
  // with 39.
  if (client->Connected) KeltoUninitialize(client);
  if (node == nullptr) return kStatusNoDevice;

  client->Handle = -1;
  for (int attempt = 0; attempt < kOpenAttempts && client->Handle < 0; ++attempt) {
    int fd = sys::open(node, O_RDWR);
    if (fd >= 0) {
      client->Handle = fd;
      break;
    }
    // Only ENODEV is worth another try; other errors end the call at once. errno has to be read
    // before the sleep, which could change it.
    if (errno != ENODEV) return kStatusOpenOrConnectFailed;
    SleepInMilliseconds(kEnodevRetryMs);
  }
  if (client->Handle < 0) return kStatusNoDevice;

  client->ClientGuid = guid;
  ConnectRecord record{};
  GuidToDriverBytes(guid, record.in);
  // Callers size their reply buffers by the length the driver reports, so a
  // length no client can have is refused before anyone allocates for it.
  if (sys::ioctl(client->Handle, kConnectClientIoctl, &record) != 0 ||
      record.out.maxMessageLength > kKeltoMaxMessageLength) {
    // Without this close a refused client would leak the descriptor, since Connected is still 0
    // and the next connect would not clean up.
    sys::close(client->Handle);
    client->Handle = -1;
    return kStatusOpenOrConnectFailed;
  }
  client->ClientGuid = guid;
  client->Connected = 1;
  client->MaxMessageLength = record.out.maxMessageLength;
  client->ProtocolVersion = record.out.protocolVersion;
  return 0;
}

int KeltoSendMessage(KELTO_CLIENT* client, const void* data, unsigned length, unsigned /*timeout*/) {
  if (client == nullptr || data == nullptr) return kStatusSendOrWaitFailed;
  // The message goes out in a single write. A short count is reported as 28 and the rest is not
  // sent.
  ssize_t written = sys::write(client->Handle, data, length);
  return written == static_cast<ssize_t>(length) ? 0 : kStatusSendOrWaitFailed;
}

int KeltoReceiveMessage(KELTO_CLIENT* client, void* buffer, unsigned* length, unsigned timeoutMs) {
  if (client == nullptr || buffer == nullptr || length == nullptr) return kStatusReadFailed;
  // The caller's value is kept because *length is overwritten below. A 0 selects a 2048-byte read,
  // so the buffer must hold that much, and it also lets an empty read pass.
  unsigned asked = *length;
  unsigned readSize = asked == 0 ? kDefaultReadSize : asked;
  unsigned waitMs = timeoutMs == 0 ? kDefaultTimeoutMs : timeoutMs;

  // Polling first puts a bound on the wait. poll also wakes for an error or hang-up on the device,
  // and the read then decides the result.
  pollfd wait{client->Handle, POLLIN, 0};
  int ready = sys::poll(&wait, 1, static_cast<int>(waitMs));
  if (ready == 0) return kStatusTimeout;
  if (ready < 0) return kStatusSendOrWaitFailed;

  ssize_t n = sys::read(client->Handle, buffer, readSize);
  *length = static_cast<unsigned>(n);
  // *length has already been set, and -1 stored in an unsigned reads as 4294967295, so callers
  // must check the status before using it.
  if (n < 0) return kStatusReadFailed;
  if (n == 0 && asked != 0) return kStatusReadFailed;
  return 0;
}

int KeltoUninitialize(KELTO_CLIENT* client) {
  if (client == nullptr) return 0;
  // Resetting the record afterwards puts Handle back to -1, so a second call closes nothing.
  if (client->Handle != -1 && !IsStandardDescriptor(client->Handle)) sys::close(client->Handle);
  *client = KELTO_CLIENT{};
  return 0;
}

unsigned GetBufferSize(const KELTO_CLIENT* client) { return client ? client->MaxMessageLength : 0; }

int GetKeltoVersion(KELTO_DRIVER_VERSION* version) {
  if (version == nullptr) return kStatusOpenOrConnectFailed;
  *version = KELTO_DRIVER_VERSION{};
  std::string out;
  // The program's own error text is discarded so the console stays clean.
  int status = kStatusOpenOrConnectFailed;
  if (sys::run({"modinfo", "-F", "version", "qzr_qor"}, &out) >= 0) {
    int fields = std::sscanf(out.c_str(), "%hu.%hu.%hu.%hu", &version->Major, &version->Minor, &version->Hotfix,
                             &version->Build);
    status = fields == 4 ? 0 : kStatusOpenOrConnectFailed;
  }
  // The record was zeroed at the start, so this also catches a modinfo that did not run or printed
  // no number.
  if (version->Major == 0 && version->Minor == 0 && version->Hotfix == 0 && version->Build == 0)
    return kStatusOpenOrConnectFailed;
  return status;
}

void SetKeltoDevice(unsigned /*device*/) {}
