// The firmware's NFC client: the version query of the NFC controller's
// firmware. The request is 11 bytes, eight zeros then {1, 0, 1}; the reply
// carries a status in byte 1 and the three version numbers in bytes 12 to
// 14. Any other request is a violation and gets no reply.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "sim/models/host_interface.h"

namespace sim {

inline constexpr const char* kNfcClientGuid = "D2DE1625-382D-417D-48A4-EFABBA8A1206";

struct NfcState {
  uint32_t maxMessageLength = 128;
  uint8_t status = 0;                 // non-zero: the controller's version is not available
  std::array<uint8_t, 3> version{};  // major, minor, build
  std::optional<size_t> replyLength;  // cut every reply to this many bytes (0: an empty reply)
};

class NfcClient : public StatefulClient<NfcState> {
 public:
  static constexpr size_t kRequestSize = 11;
  static constexpr size_t kReplySize = 16;

  using StatefulClient::StatefulClient;
  void onMessage(ClientSession& session, std::span<const uint8_t> request) override;

  unsigned queries = 0;  // well-formed requests answered
};

}  // namespace sim
