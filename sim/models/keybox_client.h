// The firmware's keybox client: provisioning a 144-byte keybox and asking
// whether one is provisioned. Requests are the 16-byte header {API version
// 0x00010000, command, status 0, payload length} and the payload; each is
// checked, and a malformed one is a violation that gets no reply.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/models/host_interface.h"

namespace sim {

inline constexpr const char* kKeyboxClientGuid = "FBF6FCF1-96CF-4E2E-A6A6-1BAB8CBE36B1";

struct KeyboxState {
  uint32_t maxMessageLength = 512;
  bool provisioned = false;
  // The firmware's answer to a provisioning request (0: accepted, the
  // keybox is then provisioned).
  uint32_t provisionStatus = 0;
  // Changes to every reply, for the tool's reply checks.
  std::optional<uint32_t> replyApiVersion;
  std::optional<uint32_t> replyCommand;
  std::optional<uint32_t> replyLength;
  size_t replyPadding = 0;  // bytes after the header
  std::optional<size_t> replyCut;  // every reply ends after this many bytes
};

class KeyboxClient : public StatefulClient<KeyboxState> {
 public:
  static constexpr uint32_t kApiVersion = 0x00010000;
  static constexpr uint32_t kProvision = 0x000A000E;
  static constexpr uint32_t kQuery = 0x000A000F;
  static constexpr uint32_t kReplyBit = 0x80000000;

  using StatefulClient::StatefulClient;
  void onMessage(ClientSession& session, std::span<const uint8_t> request) override;

  std::vector<std::vector<uint8_t>> keyboxes;  // every keybox received
  unsigned queries = 0;
};

}  // namespace sim
