// Messages of the firmware's update client, shared by both programs. A
// request is a bare sequence of little-endian fields starting with a u32
// message id; the reply to id N starts with id N + 1 and, where examined, a
// u32 status (0 success).
#pragma once

#include <cstdint>

#include "tools/common/wire.h"

enum FwuMessageId : uint32_t {
  FWU_GET_INFO = 0,
  FWU_GET_INFO_REPLY_ID = 1,
  FWU_START = 2,
  FWU_START_REPLY_ID = 3,
  FWU_DATA = 4,
  FWU_DATA_REPLY_ID = 5,
  FWU_END = 6,
  FWU_GET_INFO_EXTENDED = 8,      // 52-byte information reply
  FWU_GET_FEATURE_STATE = 10,     // feature enablement word
  FWU_GET_FEATURE_CAPABILITY = 12,  // SKU capability word
  FWU_GET_PLATFORM_TYPE = 14,
  FWU_GET_PLATFORM_TYPE_REPLY_ID = 15,
  FWU_VERIFY_OEM_ID = 16,
  FWU_VERIFY_OEM_ID_REPLY_ID = 17,
  FWU_GET_OEM_ID = 18,
  FWU_GET_OEM_ID_REPLY_ID = 19,
  FWU_RESTORE_POINT_START = 24,
  FWU_RESTORE_POINT_START_REPLY_ID = 25,
  FWU_GET_PARTITION_ATTRIBUTES = 26,
  FWU_GET_PARTITION_ATTRIBUTES_REPLY_ID = 27,
  FWU_GET_UPDATE_INFO = 28,
  FWU_GET_UPDATE_INFO_REPLY_ID = 29,
  FWU_RESTORE_POINT_DATA = 36,
  FWU_RESTORE_POINT_DATA_REPLY_ID = 37,
};

#pragma pack(push, 1)

struct FWU_VERSION {
  uint16_t Major;
  uint16_t Minor;
  uint16_t Hotfix;
  uint16_t Build;
};
static_assert(sizeof(FWU_VERSION) == 8);

// Reply to GET_INFO (message 0).
struct FWU_GET_INFO_REPLY {
  uint32_t MessageId;
  uint32_t Status;
  uint32_t Sku;
  uint32_t HardwareSku;
  uint32_t Vendor;
  uint32_t LastUpdateStatus;
  uint8_t Unused24[4];
  FWU_VERSION RunningVersion;
  uint8_t Unused36[8];
  uint16_t LocalUpdateInterfaces;  // 0 disabled, 1 enabled, 2 password protected
  uint8_t Unused46[2];
  uint32_t DataFormatVersion;
  uint32_t LastResetType;
};
static_assert(sizeof(FWU_GET_INFO_REPLY) == 56);

// Replies to messages 10, 12 and 14: id + 1, status, one value word.
struct FWU_WORD_REPLY {
  uint32_t MessageId;
  uint32_t Status;
  uint32_t Value;
};
static_assert(sizeof(FWU_WORD_REPLY) == 12);

constexpr unsigned FWU_PASSWORD_MAX = 32;

struct FWU_START_MSG {
  uint32_t MessageId;          // FWU_START
  uint32_t FirstLength;        // the payload's first part
  uint32_t SecondLength;       // the UPDT partition of a full update; 0 otherwise
  uint8_t PartialFlag;         // 1 partial or instance-id update
  uint8_t PasswordLength;      // at most FWU_PASSWORD_MAX
  uint8_t Password[FWU_PASSWORD_MAX];  // not terminated; zero after the password
  uint32_t PartitionTag;       // partial and instance-id updates
  uint32_t CallerValue;
  uint32_t UpdateFlags;        // bit 0: a restore-point image
  uint8_t OemId[16];
  uint32_t Ignore;
  uint8_t Reserved[12];
};
static_assert(sizeof(FWU_START_MSG) == 90);

constexpr uint32_t FWU_UPDATE_FLAG_RESTORE_POINT = 0x1;

// Head of a DATA message; the data follows at offset 11 and one pad byte
// ends the message, which is sent with data length + 12 bytes.
struct FWU_DATA_MSG_HEAD {
  uint32_t MessageId;  // FWU_DATA
  uint32_t DataLength;
  uint8_t Reserved[3];
};
static_assert(sizeof(FWU_DATA_MSG_HEAD) == 11);
constexpr unsigned FWU_DATA_MSG_OVERHEAD = 12;

// Reply head of the id-and-status replies (START 24 bytes, DATA 8, ...).
struct FWU_STATUS_REPLY {
  uint32_t MessageId;
  uint32_t Status;
};
static_assert(sizeof(FWU_STATUS_REPLY) == 8);

struct FWU_PARTITION_ROW {
  uint32_t Tag;                 // four characters, the first in the low byte
  uint8_t Unused4[4];
  FWU_VERSION Version;
  uint32_t FirstInstanceId;
  uint32_t FirstVersionWord;
  uint32_t SecondInstanceId;    // the instance an update must send
  uint32_t SecondVersionWord;
  uint8_t Unused32[16];
};
static_assert(sizeof(FWU_PARTITION_ROW) == 48);

constexpr unsigned FWU_PARTITION_ROWS_MAX = 4;

// Reply to message 26: 232 bytes received, the first 216 kept.
struct FWU_PARTITION_ATTRIBUTES {
  uint32_t MessageId;
  uint32_t Status;
  uint8_t Kept8[8];
  uint32_t Kept16;
  uint32_t RowCount;            // at most FWU_PARTITION_ROWS_MAX rows are read
  FWU_PARTITION_ROW Rows[FWU_PARTITION_ROWS_MAX];
};
static_assert(sizeof(FWU_PARTITION_ATTRIBUTES) == 216);
constexpr unsigned FWU_PARTITION_ATTRIBUTES_REPLY_LENGTH = 232;

// Sent by the firmware on its own at the end of an update.
struct FWU_END_STATUS_MSG {
  uint32_t Unused0;
  uint32_t Status;
  uint32_t ResetType;
  uint8_t Unused12[16];
};
static_assert(sizeof(FWU_END_STATUS_MSG) == 28);

#pragma pack(pop)

// A partition tag from its four characters ("WCOD", "UPDT", ...).
constexpr uint32_t FwuTag(const char (&text)[5]) {
  return static_cast<uint8_t>(text[0]) | static_cast<uint8_t>(text[1]) << 8 | static_cast<uint8_t>(text[2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}
