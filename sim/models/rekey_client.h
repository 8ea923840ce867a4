// The firmware's re-key and group-id client. A request is 32 bytes: a
// 16-byte head {0x00, 0x03, 0, 0, u32 0x14000000, u32 16 (the command
// block's length), u32 0} and a 16-byte command block whose first u32 is the
// command and whose rest is zero. The reply repeats the head with a status
// at 12, the command at 16 and its status at 24, then the re-key flags
// (bit 6 of byte 32: a re-key is needed) and the group id at 36.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/models/host_interface.h"

namespace sim {

inline constexpr const char* kReKeyClientGuid = "F908627D-13BF-4A04-B91F-A64E9245323D";

struct ReKeyState {
  uint32_t maxMessageLength = 512;
  bool reKeyNeeded = false;
  uint32_t groupId = 0;
  uint32_t headStatus = 0;     // the u32 at 12 of every reply
  uint32_t commandStatus = 0;  // the u32 at 24 of every reply
  std::optional<size_t> replyLength;  // cut every reply to this many bytes (0: an empty reply)
};

class ReKeyClient : public StatefulClient<ReKeyState> {
 public:
  static constexpr uint32_t kReKeyNeeded = 0x00030000;
  static constexpr uint32_t kGroupId = 0x00010005;
  static constexpr uint32_t kMessageClass = 0x14000000;
  static constexpr size_t kRequestSize = 32;
  static constexpr size_t kReplySize = 40;
  static constexpr uint8_t kReKeyNeededBit = 0x40;

  using StatefulClient::StatefulClient;
  void onMessage(ClientSession& session, std::span<const uint8_t> request) override;

  std::vector<uint32_t> commands;  // every well-formed request's command, in order
};

}  // namespace sim
