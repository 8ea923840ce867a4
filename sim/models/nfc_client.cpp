/*
 * Answers the version query: a request must match in size, zero head and command bytes, checked in
 * that order, before it is counted and a 16-byte reply is built from the state.
 */
#include "sim/models/nfc_client.h"

#include <algorithm>

namespace sim {

namespace {

// The version query's command bytes after its eight-byte zero head.
constexpr std::array<uint8_t, 3> kVersionQuery = {0x01, 0x00, 0x01};
constexpr size_t kHeadSize = 8;

}  // namespace

void NfcClient::onMessage(ClientSession& session, std::span<const uint8_t> request) {
  if (request.size() != kRequestSize) {
    session.violation("NFC client: request of " + std::to_string(request.size()) + " bytes, expected 11");
    return;
  }
  // The size check above makes these fixed ranges valid.
  if (std::any_of(request.begin(), request.begin() + kHeadSize, [](uint8_t b) { return b != 0; })) {
    session.violation("NFC client: request whose first eight bytes are not zero");
    return;
  }
  if (!std::equal(kVersionQuery.begin(), kVersionQuery.end(), request.begin() + kHeadSize)) {
    session.violation("NFC client: request bytes 8 to 10 are not the version query 01 00 01");
    return;
  }
  ++queries;
  // The head echoes the query; byte 1 is the status.
  std::vector<uint8_t> r(kReplySize, 0);
  r[1] = state.status;
  std::copy(kVersionQuery.begin(), kVersionQuery.end(), r.begin() + kHeadSize);
  // Bytes 11 and 15, on either side of the version, stay zero.
  std::copy(state.version.begin(), state.version.end(), r.begin() + 12);
  // Passes on the state's message limit and the optional cut length with the full reply.
  replyCut(session, std::move(r), state.maxMessageLength, state.replyLength);
}

}  // namespace sim
