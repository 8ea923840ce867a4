// The update tool's side of the firmware's update client: one connection
// (fwuclt) carries the messages of one operation; GET_INFO fills a small
// cache the flows read; an update is START, DATA chunks and END, after which
// the tool polls status register 2 and the firmware sends one end-status
// message on the same connection. Also the partition-version query of the
// firmware-kernel client and the power source from status register 1.
//
// Unless stated otherwise a function returns 0 or an update status code
// (fwu_errors.h) and leaves its failure in g_fwuError.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/common/fwu_messages.h"
#include "tools/common/kelto_linux.h"

// The run's update status; 0 while nothing failed.
extern uint32_t g_fwuError;

// The update client's connection.
extern KELTO_CLIENT fwuclt;

// From the last GET_INFO reply.
extern uint32_t g_lastStatus;
extern FWU_VERSION g_ver;
extern uint16_t g_interfaces;  // 0 disabled, 1 enabled, 2 password protected
extern uint32_t g_DataFormatVersion;
extern uint32_t g_lastResetType;
// The maximum message length of the last exchange; sizes the end-status read.
extern uint32_t g_KeltoMaxBuffersize;
// Copied into every START: 1 once an instance-id update asked for a reset.
extern uint32_t g_ignore;

// The time-out value the callers hand to an exchange (the send ignores it).
inline constexpr unsigned kFwuSendTimeout = 15000;
// The smallest maximum message length an update needs.
inline constexpr unsigned kFwuMinimumMessageLength = 456;
// The largest restore-point image the firmware may hand out.
inline constexpr uint32_t kRestorePointMaxSize = 8u * 1024 * 1024;

// Progress of an update's DATA messages: bytes sent so far, bytes to send.
using FwuProgressCallback = void (*)(float sent, float total);

// Connects record to the client of GuidList row `row`.
//   1 connected; 0 failed, with g_fwuError 8193.
int _initializeKELTO(unsigned row, KELTO_CLIENT* record);

// One request and its reply over record. The reply is copied to reply only
// when exactly expectedLength bytes came; otherwise the connection is closed
// and reply is left as it was (the caller's id check then fails).
//   0 exchanged (see above);
//   168 the client's maximum message length is 3 or less (g_fwuError 8728);
//   the send or receive status of the host-interface client, with g_fwuError
//   set to failureCode; 8710 no memory for the reply.
// Every failure closes the connection.
int _sendKeltoCmd(KELTO_CLIENT* record, const void* request, unsigned requestLength, void* reply,
                  unsigned expectedLength, unsigned timeout, uint32_t failureCode);

// GET_INFO into the cache; the connection stays open.
//   1 filled (g_fwuError 0); 0 failed with g_fwuError 8728, 8727 or 8722 and
//   the connection closed.
int _getParamsFromKELTO();

// Closes the update client's connection.
void FwuDisconnect();
// Connects and runs GET_INFO unless the connection is open already.
//   0, or g_fwuError (8193 or a GET_INFO failure).
uint32_t FwuConnectIfNeeded();

// Sends an update: START with the lengths and the rest of its fields, then
// the payload in DATA messages of (maximum length - 12) bytes, then END.
// The connection stays open for the status polling.
//   0 sent; 8193 connect or GET_INFO failed; 8728 maximum length below 456;
//   8710 no memory; 8724 an exchange or the END failed; 8722 an unexpected
//   reply id; a START status mapped through ErrorMap.
uint32_t Update(const uint8_t* payload, uint32_t firstLength, uint32_t secondLength, const char* password,
                uint8_t partialFlag, uint32_t partitionTag, uint32_t callerValue, const uint8_t oemId[16],
                uint32_t updateFlags, FwuProgressCallback progress);

// A stretch of an update's payload where it lies (in an image, say).
struct FWU_PAYLOAD_SEGMENT {
  const uint8_t* Data;
  uint32_t Length;
};
// Update with the payload gathered from the segments, in order, straight
// into each DATA message; their lengths add up to firstLength +
// secondLength. The same results, and 8707 when they do not.
uint32_t UpdateSegments(const FWU_PAYLOAD_SEGMENT* segments, uint32_t count, uint32_t firstLength,
                        uint32_t secondLength, const char* password, uint8_t partialFlag, uint32_t partitionTag,
                        uint32_t callerValue, const uint8_t oemId[16], uint32_t updateFlags,
                        FwuProgressCallback progress);

// The cached values after a fresh GET_INFO. GetLastStatus leaves the
// connection open, GetLastUpdateResetType closes it; GetInterfaces answers
// from the cache while connected.
uint32_t GetLastStatus(uint32_t* lastStatus);
uint32_t GetLastUpdateResetType(uint32_t* resetType);
uint32_t GetInterfaces(uint16_t* interfaces);
// The running firmware's version from a GET_INFO of its own.
//   0; 8728; 8757 exchange failure or status; 8722.
uint32_t _GetFwVersion(uint16_t* major, uint16_t* minor, uint16_t* hotfix, uint16_t* build);

// Message 14. 0; 8728; 8833 exchange failure or status; 8722. Closes.
uint32_t GetPlatformType(uint32_t* platformType);
// Bits 8-11 of the platform type word: 2 or 15 give 2, 3 gives 0, 4 gives 1,
// else 3. Returns 3 for a null out.
uint32_t GetFwType(int* type);
// Bits 20-23: 1 gives 1, 2 to 4 give 0, else 2. Returns 3 for a null out.
uint32_t GetDorvanSKU(int* sku);

// Message 16 with the 16-byte OEM id. Closes.
//   1 accepted; 0 refused or failed: g_fwuError 8745 (status 534), 8707 (an
//   exchange failure or another status), 8722 or 8728.
int VerifyOemId(const uint8_t oemId[16]);
// Message 18 over a record of its own, formatted as
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" into text (more than 36 bytes).
//   0; 3 no buffer or too small; 43 maximum length 23 or less; 25 no memory;
//   563 connect, send or receive failed or the reply was shorter than the
//   24 bytes the id is read from. Failures are printed.
int GetOemID(char* text, size_t size);

// Message 26 with the selector; the first 216 bytes of the reply. Closes.
//   0; 8728; 8744 exchange failure; 8787 reply id or status.
uint32_t GetExtendedIpuPartitionAttributes(FWU_PARTITION_ATTRIBUTES* attributes, uint32_t selector);
uint32_t GetIpuPartitionAttributes(FWU_PARTITION_ATTRIBUTES* attributes);

// The firmware-kernel client's partition versions.
//   0 and the version; 8741 no row for the tag; 43, 25, 558 or the failing
//   connect, send or receive status, each printed.
uint32_t GetPartVersionVia_DRAVO(uint32_t tag, uint16_t* major, uint16_t* minor, uint16_t* hotfix, uint16_t* build);
// The kernel client first, then the update client's partition attributes.
//   0; 8728; 8830 exchange failure or status; 8722; 8831 no row for the tag.
uint32_t GetPartVersion(uint32_t tag, uint16_t* major, uint16_t* minor, uint16_t* hotfix, uint16_t* build);

// Message 28. 0; 8806 null out; 8728; 8788. Closes.
uint32_t GetFwUpdateInfoStatus(uint32_t* value);

// Fetches the firmware's restore-point image and writes it to a new file
// at path; an existing file (or link) is never written over.
//   0; the GET_INFO failure; 8753 no path, a refused or malformed transfer or
//   a size of 0 or above 8 MiB; 8770 the path exists; 8710; 8714 the file
//   cannot be created; 8754 a short write.
uint32_t SaveRestorePoint(const char* path);

// One look at an update in progress: status register 2, and once the phase
// has left the update (or shows the end marker) the end-status message.
// Reconnects without GET_INFO when the connection is closed. The connection
// stays open while the update runs, and also at 100 %, where the end-status
// message is still to come.
//   0 progressing (*percent valid, *lastStatus 0);
//   8193 no connection (*lastStatus 146);
//   8724 status register unreadable (connection closed);
//   the end status (or 531 when none arrived yet) mapped through ErrorMap.
// *endStatusArrived tells whether an end-status message was read, whatever
// status it carried (531 included).
uint32_t FWUpdate_QueryStatus_Get_Response(uint32_t* phase, uint32_t* percent, uint32_t* lastStatus,
                                           uint32_t* resetType, bool* endStatusArrived = nullptr);
// Receives the end-status message (up to 10 s) whole, into a buffer of the
// connection's maximum message length.
//   its status and *resetType; 531 nothing arrived; 530 a message of
//   another length than 28; 518 no out or no memory (connection closed).
// A firmware may send 531 itself: *nothingYet tells the 531 of a receive
// that got nothing from one that came in a message.
uint32_t _CheckFwuEndErrorStatus(uint32_t* resetType, bool* nothingYet = nullptr);

// The power source in status register 1: *source 1 AC, 2 DC, 3 unknown.
//   0; 8724 the register cannot be read.
uint32_t FwUpdateCheckPowerSource(int* source);
