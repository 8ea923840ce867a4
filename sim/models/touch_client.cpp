/*
 * Answers the touch data query with a fixed-layout, little-endian reply built from the client's
 * state, and reports any other request as a violation.
 */
#include "sim/models/touch_client.h"

#include "sim/models/hex_text.h"

namespace sim {

void TouchClient::onMessage(ClientSession& session, std::span<const uint8_t> request) {
  if (request.size() != 4) {
    session.violation("touch client: request of " + std::to_string(request.size()) + " bytes, expected 4");
    return;
  }
  uint32_t command = static_cast<uint32_t>(getLe(request, 0, 4));
  if (command != kTouchDataQuery) {
    session.violation("touch client: unknown command " + hexText(command));
    return;
  }
  ++queries;
  const TouchData& d = state.data;
  std::vector<uint8_t> r;
  // The reply repeats the command with the reply bit added.
  putLe(r, command | kReplyBit, 4);
  putLe(r, d.sensorStatus, 4);
  putLe(r, d.vendorId, 2);
  putLe(r, d.deviceId, 2);
  for (uint32_t v : {d.hardwareRevision, d.firmwareRevision, d.frameSize, d.feedbackSize, d.sensorMode}) putLe(r, v, 4);
  r.push_back(d.maxTouchPoints);
  r.push_back(d.spiFrequency);
  r.push_back(d.spiIoMode);
  // The fields above fill 35 bytes; zeros pad the rest up to the reply size.
  r.resize(kReplySize, 0);
  replyCut(session, std::move(r), state.maxMessageLength, state.replyLength);
}

}  // namespace sim
