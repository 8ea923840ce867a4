/*
 * Answers the partition-version query from the scenario's state with one reply, and reports other
 * or malformed requests as violations without replying.
 */
#include "sim/models/kernel_client.h"

#include <string>

namespace sim {

namespace {

constexpr uint8_t kGroupPartitions = 5;
constexpr uint8_t kCommandPartitionVersions = 5;
constexpr uint8_t kReplyBit = 0x80;
constexpr size_t kRowSize = 48;

}  // namespace

void KernelClient::onMessage(ClientSession& session, std::span<const uint8_t> request) {
  if (request.size() < 4) {
    session.violation("kernel client: request shorter than its header");
    return;
  }
  uint8_t group = request[0];
  uint8_t command = request[1];
  if (group == kGroupPartitions && command == kCommandPartitionVersions) {
    if (request.size() != 4 || request[2] != 0 || request[3] != 0) {
      session.violation("kernel client: partition-version query of " + std::to_string(request.size()) +
                        " bytes or with a nonzero header byte");
      return;
    }
    std::vector<uint8_t> r = {group, static_cast<uint8_t>(command | kReplyBit), 0, state.partitionResult};
    // The row count follows the 4-byte header, so rows start at byte 8.
    putLe(r, state.partitions.size(), 4);
    for (const KernelPartition& p : state.partitions) {
      size_t row = r.size();
      putLe(r, p.tag, 4);
      putLe(r, 0, 4);
      for (uint16_t v : {p.version.major, p.version.minor, p.version.hotfix, p.version.build}) putLe(r, v, 2);
      // The fields fill 16 bytes and zeros make up the other 32, so two partitions give a reply of
      // 8 + 96 = 104 bytes.
      r.resize(row + kRowSize, 0);
    }
    // The cut may fall inside a row, and the count still gives all partitions: a limit of 100
    // shortens that 104-byte reply by 4.
    if (r.size() > state.maxMessageLength) r.resize(state.maxMessageLength);
    session.reply(r);
    return;
  }
  session.violation("kernel client: group " + std::to_string(group) + " command " + std::to_string(command) +
                    " is not modelled");
}

}  // namespace sim
