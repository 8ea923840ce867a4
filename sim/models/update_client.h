// The firmware's update client: the information queries both programs make,
// and an update's START, DATA and END with the progress that follows it in
// status register 2 and the end-status message. Every request is checked
// against its layout; a malformed one is a violation and gets no reply.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/models/bytes.h"
#include "sim/models/host_interface.h"
#include "sim/pci.h"

namespace sim {

inline constexpr const char* kUpdateClientGuid = "309DCDE8-CCB1-4062-8F78-600115A34327";

// The six firmware status registers of the host-interface function 0:22.0.
inline constexpr uint32_t kFwStatusOffsets[6] = {0x40, 0x48, 0x60, 0x64, 0x68, 0x6C};
PciFunction& addHostInterfaceFunction(Machine& machine, uint16_t vendorId, uint16_t deviceId,
                                      const std::array<uint32_t, 6>& registers);
void setFwStatus(PciFunction& function, int number, uint32_t value);  // number 1 to 6
uint32_t fwStatus(PciFunction& function, int number);

struct FirmwareVersion {
  uint16_t major = 0, minor = 0, hotfix = 0, build = 0;
};

struct UpdatePartition {
  uint32_t tag = 0;  // four characters, the first in the low byte
  FirmwareVersion version;
  uint32_t firstInstanceId = 0;
  uint32_t firstVersionWord = 0;
  uint32_t secondInstanceId = 0;
  uint32_t secondVersionWord = 0;
};

// What an update's payload must be, kept as its length and running hash so
// that a scenario expecting a large image does not hold a copy of it.
struct PayloadDigest {
  PayloadDigest(std::span<const uint8_t> bytes) : length(bytes.size()), hash(hashBytes(bytes)) {}
  PayloadDigest(const std::vector<uint8_t>& bytes) : PayloadDigest(std::span<const uint8_t>(bytes)) {}
  uint64_t length;
  uint64_t hash;
};

// One update the client received: the START fields, the payload's length
// and running hash, and the reassembled payload when the state keeps it.
struct ReceivedUpdate {
  uint32_t firstLength = 0;
  uint32_t secondLength = 0;
  uint8_t partialFlag = 0;
  std::string password;
  uint32_t partitionTag = 0;
  uint32_t callerValue = 0;
  uint32_t updateFlags = 0;
  std::array<uint8_t, 16> oemId{};
  uint32_t ignore = 0;
  uint64_t received = 0;
  uint64_t hash = kHashStart;  // of the bytes received, while a payload is expected
  std::vector<uint8_t> payload;  // only with keepPayload
  bool ended = false;
};

struct UpdateClientState {
  uint32_t maxMessageLength = 4096;
  uint8_t protocolVersion = 1;

  // GET_INFO (message 0)
  uint32_t getInfoStatus = 0;
  uint32_t sku = 0;
  uint32_t hardwareSku = 0;
  uint32_t vendor = 0;
  uint32_t lastUpdateStatus = 0;
  FirmwareVersion running;
  uint16_t localUpdateInterfaces = 1;  // 0 disabled, 1 enabled, 2 password protected
  uint32_t dataFormatVersion = 0;
  uint32_t lastResetType = 0;

  // Message 8: the 44 bytes after id and status of the 52-byte reply.
  std::array<uint8_t, 44> information{};
  uint32_t informationStatus = 0;

  // Messages 10, 12 and 14: one value word each.
  uint32_t featureState = 0;
  uint32_t featureCapability = 0;
  uint32_t platformType = 0;
  uint32_t wordStatus = 0;  // the status of all three replies

  // OEM id (messages 16 and 18)
  std::array<uint8_t, 16> oemId{};
  bool oemIdMessageSupported = true;
  // Whether updates must carry that OEM id; otherwise an update without one
  // (all zero) is accepted too.
  bool oemIdEnforced = false;

  // Partition attributes (message 26), the same list for both selectors. The
  // reply holds four rows; the head of a fifth fills its last 16 bytes.
  std::vector<UpdatePartition> partitions;
  uint32_t partitionAttributesStatus = 0;
  std::optional<uint32_t> partitionRowCount;  // the count the reply claims; default the list's size

  // Security information (message 30): the 456-byte reply's words at 92 and 142.
  uint32_t securityInfoStatus = 0;
  uint32_t securityVersion = 0;
  uint32_t ifrRecovery = 0;

  // Update info (message 28)
  uint32_t updateInfoValue = 0;
  uint32_t updateInfoStatus = 0;

  // Restore point (messages 24 and 36): these bytes, or when there are none
  // the running firmware's own image (restorePointOf), as message 24 finds it.
  std::vector<uint8_t> restorePoint;
  uint32_t restorePointStatus = 0;
  uint32_t restorePointChunk = 1024;
  std::optional<uint32_t> restorePointClaimedSize;  // the size message 25 claims; default the blob's

  // Updates
  std::string password;          // expected when localUpdateInterfaces is 2
  uint32_t startStatus = 0;      // a firmware status for every START (0: check the password)
  std::optional<PayloadDigest> expectedPayload;  // what the END must have received
  bool keepPayload = false;                     // reassemble each update's payload for a test
  uint64_t updateDuration = 5 * 1000 * 1000 * 1000ull;  // START of progress to 100 %
  unsigned progressSteps = 10;
  unsigned finalPercent = 100;             // what the last step shows before the end marker
  std::optional<unsigned> stallAtPercent;  // progress stops here for good
  // Status-register reads through sysfs fail from this long after END on.
  std::optional<uint64_t> statusRegistersFailAfterEnd;
  bool sendEndStatus = true;
  uint32_t endStatus = 0;
  uint32_t endResetType = 0;
};

class UpdateClient : public FirmwareClient {
 public:
  // `function` carries the status registers the update drives (may be null).
  UpdateClient(UpdateClientState state, PciFunction* function) : state(std::move(state)), function_(function) {}

  uint32_t maxMessageLength() const override { return state.maxMessageLength; }
  uint8_t protocolVersion() const override { return state.protocolVersion; }
  void onConnect(ClientSession& session) override;
  void onMessage(ClientSession& session, std::span<const uint8_t> request) override;

  UpdateClientState state;
  std::vector<ReceivedUpdate> updates;
  std::vector<uint32_t> messageIds;  // every request's id, in order
  std::vector<uint32_t> attributeSelectors;  // of every partition-attribute request, in order

 private:
  void start(ClientSession& session, std::span<const uint8_t> request);
  void data(ClientSession& session, std::span<const uint8_t> request);
  void end(ClientSession& session);
  void finish(Machine& machine, const ReceivedUpdate& update);

  PciFunction* function_;
  std::vector<uint8_t> restoreImage_;  // what message 24 started handing out
  uint32_t restoreOffset_ = 0;
  bool restoreStarted_ = false;
  // The session connected last: the end-status message goes to it.
  ClientSession* latest_ = nullptr;
  std::weak_ptr<bool> latestAlive_;
};

}  // namespace sim
