// The Kelto client: one connection at a time from a record to one firmware
// client over the host-interface device. Connect, send one request, receive
// one reply, disconnect. Message contents belong to their callers.
#pragma once

#include <cstdint>

// A GUID in its usual field form; GuidToDriverBytes gives the byte layout the
// driver takes (first three fields little-endian, the last eight in order).
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

void GuidToDriverBytes(const GUID& guid, uint8_t bytes[16]);

// Rows of GuidList, by client number.
enum KeltoClientNumber : unsigned {
  KELTO_OSTRA_CLIENT = 0,     // manageability
  KELTO_FWU_CLIENT = 1,       // firmware update
  KELTO_REKEY_CLIENT = 4,     // re-key and group id
  KELTO_NFC_CLIENT = 5,
  KELTO_DRAVO_CLIENT = 6,     // firmware kernel
  KELTO_KEYBOX_CLIENT = 7,
  KELTO_TOUCH_CLIENT = 8,
  KELTO_CLIENT_COUNT = 11,
};

extern const GUID GuidList[KELTO_CLIENT_COUNT];

// One connection to one firmware client. Closed: Handle -1, Connected 0.
struct KELTO_CLIENT {
  GUID ClientGuid{};           // zero while not connected
  uint8_t ProtocolVersion = 0;
  uint8_t Reserved[3] = {};
  uint32_t MaxMessageLength = 0;
  int Handle = -1;
  int Connected = 0;
};

// The host-interface kernel module's version.
struct KELTO_DRIVER_VERSION {
  uint16_t Major;
  uint16_t Minor;
  uint16_t Hotfix;
  uint16_t Build;
};

// The largest maximum message length a client of this interface can have:
// no request or reply of any client comes near it.
inline constexpr uint32_t kKeltoMaxMessageLength = 64 * 1024;

// Opens the device ("/dev/qzr", else "/dev/qzr0") and connects the record to
// the client; a record still connected is closed first.
//   0  connected
//   39 no record, no device node, or the device kept answering ENODEV (3 tries, 2 ms apart)
//   21 the device failed to open for another reason, the driver refused the
//      client, or it reported a maximum message length above
//      kKeltoMaxMessageLength (the record is left closed)
int KeltoConnectClient(const GUID& guid, KELTO_CLIENT* client);
// One write of the whole message. 0 when every byte was written, else 28.
// The time-out is not used.
int KeltoSendMessage(KELTO_CLIENT* client, const void* data, unsigned length, unsigned timeout);
// Waits for one message and reads it. *length is the buffer size on entry
// (0 means 2048) and the bytes read on return. timeoutMs 0 means 10 s.
//   0  a message was read (an empty read too when *length was 0)
//   31 no message within the time-out
//   28 waiting failed
//   41 the read failed (*length becomes -1) or was empty when data was expected
int KeltoReceiveMessage(KELTO_CLIENT* client, void* buffer, unsigned* length, unsigned timeoutMs);
// Closes the descriptor (never -1 or the standard descriptors 0, 1, 2) and
// clears the record. Always 0.
int KeltoUninitialize(KELTO_CLIENT* client);
// The maximum message length the driver reported at connect.
unsigned GetBufferSize(const KELTO_CLIENT* client);
// The module's version from "modinfo -F version qzr_qor". 0, or 21 when it
// cannot be read or reads as 0.0.0.0 (the numbers are then 0).
int GetKeltoVersion(KELTO_DRIVER_VERSION* version);
// Selects a host-interface device; nothing to select on this platform.
void SetKeltoDevice(unsigned device);
