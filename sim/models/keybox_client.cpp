/*
 * Checks each request's header, then its command and exact size, and answers from the scenario's
 * state. Provisioning and queries share that state, so a successful provisioning changes what
 * later queries report. Requests that fail a check end in a violation and get no reply.
 */
#include "sim/models/keybox_client.h"

namespace sim {

namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kKeyboxSize = 144;

}  // namespace

void KeyboxClient::onMessage(ClientSession& session, std::span<const uint8_t> request) {
  if (request.size() < kHeaderSize) {
    session.violation("keybox client: request shorter than its 16-byte header");
    return;
  }
  uint32_t version = static_cast<uint32_t>(getLe(request, 0, 4));
  uint32_t command = static_cast<uint32_t>(getLe(request, 4, 4));
  uint32_t status = static_cast<uint32_t>(getLe(request, 8, 4));
  uint32_t length = static_cast<uint32_t>(getLe(request, 12, 4));
  if (version != kApiVersion || status != 0) {
    session.violation("keybox client: request header with API version " + std::to_string(version) + " and status " +
                      std::to_string(status));
    return;
  }
  uint32_t answer = 0;
  if (command == kProvision) {
    if (length != kKeyboxSize || request.size() != kHeaderSize + kKeyboxSize) {
      session.violation("keybox client: provisioning request of " + std::to_string(request.size()) +
                        " bytes with payload length " + std::to_string(length));
      return;
    }
    // The payload is kept before the status is chosen, so a provisioning the scenario makes fail
    // is recorded too; it leaves `provisioned` as it was.
    keyboxes.emplace_back(request.begin() + kHeaderSize, request.end());
    answer = state.provisionStatus;
    if (answer == 0) state.provisioned = true;
  } else if (command == kQuery) {
    if (length != 0 || request.size() != kHeaderSize) {
      session.violation("keybox client: query of " + std::to_string(request.size()) + " bytes with payload length " +
                        std::to_string(length));
      return;
    }
    ++queries;
    // In a query's reply the status field carries the answer: 0 when provisioned, 1 when not.
    answer = state.provisioned ? 0 : 1;
  } else {
    session.violation("keybox client: unknown command " + std::to_string(command));
    return;
  }
  std::vector<uint8_t> r;
  putLe(r, state.replyApiVersion.value_or(kApiVersion), 4);
  putLe(r, state.replyCommand.value_or(command | kReplyBit), 4);
  putLe(r, answer, 4);
  // The length field stays 0 unless overridden, even when padding follows.
  putLe(r, state.replyLength.value_or(0), 4);
  r.resize(r.size() + state.replyPadding, 0);
  // The cut applies after padding and only shortens: 16 bytes plus 4 of padding cut to 18 sends
  // 18, while a cut of 30 changes nothing.
  if (state.replyCut && *state.replyCut < r.size()) r.resize(*state.replyCut);
  session.reply(r);
}

}  // namespace sim
