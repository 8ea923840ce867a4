// Messages of the firmware-kernel client, shared by both programs: the
// 4-byte header of every request and reply, the file-read message that
// serves fuse files and firmware variables, and the variable messages
// (attributes, write, commit).
#pragma once

#include <cstdint>

#pragma pack(push, 1)

struct DRAVO_MSG_HEADER {
  uint8_t GroupId;
  uint8_t Command;   // the firmware sets DRAVO_REPLY_BIT in the reply
  uint8_t Reserved;
  uint8_t Result;    // 0 success; 0 in requests
};
static_assert(sizeof(DRAVO_MSG_HEADER) == 4);

constexpr uint8_t DRAVO_REPLY_BIT = 0x80;

constexpr uint8_t DRAVO_GROUP_RULES = 0x03;
constexpr uint8_t DRAVO_COMMAND_READ_RULE = 0x02;
constexpr uint8_t DRAVO_GROUP_PARTITIONS = 0x05;
constexpr uint8_t DRAVO_COMMAND_PARTITION_VERSIONS = 0x05;
constexpr uint8_t DRAVO_GROUP_FILES = 0x0A;
constexpr uint8_t DRAVO_COMMAND_READ_FILE = 0x02;
constexpr uint8_t DRAVO_COMMAND_FILE_ATTRIBUTES = 0x01;
constexpr uint8_t DRAVO_COMMAND_WRITE_FILE = 0x03;
constexpr uint8_t DRAVO_COMMAND_COMMIT = 0x04;

constexpr unsigned DRAVO_FILE_PATH_SIZE = 64;

struct DRAVO_FILE_READ_REQUEST {
  DRAVO_MSG_HEADER Header;  // DRAVO_GROUP_FILES, DRAVO_COMMAND_READ_FILE
  char Path[DRAVO_FILE_PATH_SIZE];  // NUL-terminated
  uint32_t Offset;
  uint32_t Length;
  uint8_t Flag;
};
static_assert(sizeof(DRAVO_FILE_READ_REQUEST) == 77);

// Head of the file-read reply; the data follows at offset 8.
struct DRAVO_FILE_READ_REPLY_HEAD {
  DRAVO_MSG_HEADER Header;
  uint32_t DataLength;
};
static_assert(sizeof(DRAVO_FILE_READ_REPLY_HEAD) == 8);

// The attribute query of a file: the header, the path and the byte 1.
struct DRAVO_FILE_ATTRIBUTE_REQUEST {
  DRAVO_MSG_HEADER Header;  // DRAVO_GROUP_FILES, DRAVO_COMMAND_FILE_ATTRIBUTES
  char Path[DRAVO_FILE_PATH_SIZE];
  uint8_t One;
};
static_assert(sizeof(DRAVO_FILE_ATTRIBUTE_REQUEST) == 69);

struct DRAVO_FILE_ATTRIBUTE_REPLY {
  DRAVO_MSG_HEADER Header;
  uint32_t Size;  // the size the firmware holds for the file
  uint8_t Unused;
};
static_assert(sizeof(DRAVO_FILE_ATTRIBUTE_REPLY) == 9);

// Head of a file write; the data (Length bytes) follows at offset 77.
struct DRAVO_FILE_WRITE_HEAD {
  DRAVO_MSG_HEADER Header;  // DRAVO_GROUP_FILES, DRAVO_COMMAND_WRITE_FILE
  char Path[DRAVO_FILE_PATH_SIZE];
  uint32_t Offset;
  uint32_t Length;
  uint8_t Flag;  // bit 0: a whole file rather than a rules record
};
static_assert(sizeof(DRAVO_FILE_WRITE_HEAD) == 77);

// The 8-byte header of a record of the rules file.
struct DRAVO_RULE_RECORD_HEAD {
  uint32_t RecordId;
  uint8_t Unused[3];
  uint8_t Length;  // of the record's data
};
static_assert(sizeof(DRAVO_RULE_RECORD_HEAD) == 8);

// The caller-owned record a fuse read receives into.
constexpr unsigned DRAVO_FILE_READ_RECORD_SIZE = 4108;

#pragma pack(pop)
