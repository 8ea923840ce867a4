// The update tool's status codes (8193 to 8834, 0 for success), the map from
// a firmware status to an update status, and the message of each code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The codes the tool raises through its own checks; the others are reached
// through ErrorMap.
enum FwuStatus : uint32_t {
  FWU_SUCCESS = 0,
  FWU_CONNECT_FAILED = 8193,
  FWU_REBOOT_PENDING = 8703,
  FWU_SKU_MISMATCH = 8704,
  FWU_INTERNAL_ERROR = 8707,
  FWU_UPDATE_IN_PROGRESS = 8708,
  FWU_NO_MEMORY = 8710,
  FWU_FILE_OPEN_FAILED = 8714,
  FWU_INVALID_USAGE = 8716,
  FWU_TIMED_OUT = 8718,
  FWU_LOCAL_UPDATE_DISABLED = 8719,
  FWU_UNEXPECTED_REPLY = 8722,
  FWU_NO_RESPONSE = 8724,
  FWU_GET_PARAMETERS_FAILED = 8727,
  FWU_BUFFER_TOO_SMALL = 8728,
  FWU_UPDATE_FAILED = 8741,
  FWU_CONNECTION_LOST = 8742,
  FWU_UNSUPPORTED_PLATFORM = 8743,
  FWU_OEM_ID_EXCHANGE_FAILED = 8744,
  FWU_OEM_ID_INCORRECT = 8745,
  FWU_RESTORE_POINT_IMAGE = 8753,
  FWU_FILE_WRITE_FAILED = 8754,
  FWU_VERSION_QUERY_FAILED = 8757,
  FWU_SHORT_FILE_READ = 8762,
  FWU_DOWNGRADE_FORMAT_MISMATCH = 8765,
  FWU_PASSWORD_MISSING = 8768,
  FWU_POLLING_FAILED = 8769,
  FWU_FILE_EXISTS = 8770,
  FWU_INVALID_FILE = 8771,
  FWU_SAME_VERSION = 8772,
  FWU_HOST_RESET_REQUIRED = 8785,
  FWU_PARTITION_ATTRIBUTES_FAILED = 8787,
  FWU_UPDATE_INFO_FAILED = 8788,
  FWU_PARTITION_NOT_LISTED = 8789,
  FWU_INVALID_PARTITION_NAME = 8795,
  FWU_NULL_POINTER = 8806,
  FWU_RESTORE_POINT_FAILED = 8828,
  FWU_POWER_SOURCE_UNKNOWN = 8829,
  FWU_PARTITION_VERSION_FAILED = 8830,
  FWU_PARTITION_NOT_PRESENT = 8831,
  FWU_PLATFORM_TYPE_FAILED = 8833,
  FWU_UNKNOWN_ERROR = 8834,
};

// Results of the firmware's end-status read that share the firmware's status
// space and go through ErrorMap like firmware statuses.
enum FwuEndStatus : uint32_t {
  FWU_END_NO_BUFFER = 518,
  FWU_END_WRONG_LENGTH = 530,
  FWU_END_NOTHING_YET = 531,
};

struct FWU_ERROR_MAP_ENTRY {
  uint32_t FirmwareStatus;
  uint32_t UpdateStatus;
};

struct FWU_ERROR_MESSAGE_ENTRY {
  uint32_t Code;
  const char* Message;  // one "%d" for the code (none for 8742)
};

inline constexpr size_t kErrorMapRows = 61;
inline constexpr size_t kErrorMessageMapRows = 112;

// Searched in row order; the first match wins.
extern const std::array<FWU_ERROR_MAP_ENTRY, kErrorMapRows> ErrorMap;
extern const std::array<FWU_ERROR_MESSAGE_ENTRY, kErrorMessageMapRows> ErrorMessageMap;

// The update status of a firmware status; 8834 when no row has it.
uint32_t FromVantrelToFwuErrorCode(uint32_t firmwareStatus);
// The message format of an update status; the text of 8834 when no row has
// it. Never null.
const char* FromFwuErrorCodeToErrorMsg(uint32_t code);
// Prints the message of code as an error, with code as its argument.
void DisplayTextForReturnErrorCode(uint32_t code);
