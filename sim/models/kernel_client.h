// The firmware-kernel client: the messages of the Dravo framing (a 4-byte
// header of group, command, reserved and result; the reply sets bit 0x80 of
// the command). Modelled so far: the partition-version query (group 5,
// command 5). A request it does not model is a violation.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/models/host_interface.h"
#include "sim/models/update_client.h"

namespace sim {

inline constexpr const char* kKernelClientGuid = "8E6A6715-9ABC-4043-88EF-9E39C6F63E0F";

struct KernelPartition {
  uint32_t tag = 0;  // four characters, the first in the low byte
  FirmwareVersion version;
};

struct KernelClientState {
  uint32_t maxMessageLength = 4096;
  std::vector<KernelPartition> partitions;
  uint8_t partitionResult = 0;  // the result byte of the partition-version reply
};

class KernelClient : public FirmwareClient {
 public:
  explicit KernelClient(KernelClientState state) : state(std::move(state)) {}

  uint32_t maxMessageLength() const override { return state.maxMessageLength; }
  void onMessage(ClientSession& session, std::span<const uint8_t> request) override;

  KernelClientState state;
};

}  // namespace sim
