/*
 * Validates a request step by step and answers a well-formed one from the configured state. The
 * first check that fails raises a violation and ends the call without a reply. Both commands get
 * the same reply, carrying the re-key flag as well as the group id.
 */
#include "sim/models/rekey_client.h"

#include <algorithm>

#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr size_t kHeadSize = 16;
constexpr uint32_t kBlockSize = 16;

}  // namespace

void ReKeyClient::onMessage(ClientSession& session, std::span<const uint8_t> request) {
  // Comes first because the checks below read offsets up to byte 31 without testing the size
  // again.
  if (request.size() != kRequestSize) {
    session.violation("re-key client: request of " + std::to_string(request.size()) + " bytes, expected 32");
    return;
  }
  if (request[0] != 0x00 || request[1] != 0x03 || request[2] != 0 || request[3] != 0 ||
      getLe(request, 4, 4) != kMessageClass || getLe(request, 12, 4) != 0) {
    session.violation("re-key client: request head is not {00 03 00 00, 0x14000000, length, 0}");
    return;
  }
  uint32_t length = static_cast<uint32_t>(getLe(request, 8, 4));
  if (length != kBlockSize) {
    session.violation("re-key client: command block length " + std::to_string(length) + ", expected 16");
    return;
  }
  uint32_t command = static_cast<uint32_t>(getLe(request, kHeadSize, 4));
  if (std::any_of(request.begin() + kHeadSize + 4, request.end(), [](uint8_t b) { return b != 0; })) {
    session.violation("re-key client: command block not zero after the command");
    return;
  }
  if (command != kReKeyNeeded && command != kGroupId) {
    session.violation("re-key client: unknown command " + hexText(command));
    return;
  }
  commands.push_back(command);
  // The reply starts from the request's head: bytes 0 to 7 go back unchanged, the length at 8
  // becomes 40 - 16 = 24, and the zero at 12 gives way to the head status.
  std::vector<uint8_t> r(request.begin(), request.begin() + kHeadSize);
  putLeAt(r, 8, kReplySize - kHeadSize, 4);
  putLeAt(r, 12, state.headStatus, 4);
  putLeAt(r, 16, command, 4);
  putLeAt(r, 24, state.commandStatus, 4);
  putLeAt(r, 32, state.reKeyNeeded ? kReKeyNeededBit : 0, 1);
  putLeAt(r, 36, state.groupId, 4);
  replyCut(session, std::move(r), state.maxMessageLength, state.replyLength);
}

}  // namespace sim
