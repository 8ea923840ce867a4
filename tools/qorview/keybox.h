// The firmware's keybox client: provisioning the 144-byte keybox from a
// file, and asking whether one is provisioned. The keybox is the caller's
// file; nothing of it is kept, printed or logged.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct KEYBOX_MSG_HEADER {
  uint32_t ApiVersion;
  uint32_t Command;  // the reply sets bit 31
  uint32_t Status;   // 0 in requests
  uint32_t Length;   // of the payload that follows
};
#pragma pack(pop)
static_assert(sizeof(KEYBOX_MSG_HEADER) == 16);

inline constexpr uint32_t KEYBOX_API_VERSION = 0x00010000;
inline constexpr uint32_t KEYBOX_COMMAND_PROVISION = 0x000A000E;
inline constexpr uint32_t KEYBOX_COMMAND_QUERY = 0x000A000F;
inline constexpr uint32_t KEYBOX_REPLY_BIT = 0x80000000;
inline constexpr unsigned KEYBOX_SIZE = 144;

inline constexpr int kStatusKeyboxNotProvisioned = 450;
// A reply that ends before its 16-byte header does.
inline constexpr int kStatusKeyboxShortReply = 32;

// Sends the keybox file to the firmware.
//   0 accepted; 2 null path; 435 the file cannot be opened; 436 it is not
//   exactly 144 bytes; a Kelto status when connecting, sending or
//   receiving fails; 5 no reply buffer; 43 a maximum message length of 0
//   or too short for the request (nothing is sent);
//   32 a reply shorter than its 16-byte header;
//   the bounded copy's status for a reply longer than 16 bytes; 437 wrong
//   API version, 438 wrong reply command, 439 a reply payload; else the
//   firmware's answer: 444 bad CRC, 445 bad magic, 440-443 key and
//   end-of-manufacturing conditions, 446 any other.
int ProvisionKeybox(const char* path);
// 0 a keybox is provisioned; 450 none is; 447, 448, 449 as 437-439 above;
// a Kelto status, 5, 43 or 32 as above.
int IsKeyboxProvisioned();
