/*
 * Serves the manageability queries: onMessage checks a request's size, header, stated length and
 * payload size in that order, then picks the command's case. That case takes its answer from the
 * state, builds the reply with replyHead and finish, records the command and sends the reply.
 * Reply offsets count from the start of the message, header included. A failed check reports a
 * violation and returns before anything is recorded or sent.
 */
#include "sim/models/manageability_client.h"

#include <algorithm>

namespace sim {

namespace {

constexpr size_t kHeaderSize = 12;
// 46 bytes of text, then 8 bytes that the replies leave zero.
constexpr size_t kIpv6EntrySize = 54;
constexpr size_t kIpv6TextSize = 46;

std::vector<uint8_t> replyHead(uint32_t command, uint32_t status) {
  std::vector<uint8_t> r = {1, 1, 0, 0};
  putLe(r, command, 4);
  putLe(r, 0, 4);  // the length, filled in by finish()
  putLe(r, status, 4);
  return r;
}

// The size is the least length of the whole reply, header included; a longer reply keeps its
// length. Padding has to come first, as the length field counts it: a 20-byte reply states 8.
std::vector<uint8_t> finish(std::vector<uint8_t> r, size_t size) {
  if (r.size() < size) r.resize(size, 0);
  putLeAt(r, 8, r.size() - kHeaderSize, 4);
  return r;
}

// The link-status query's body: fifteen zeros, then 1.
constexpr size_t kLinkBodySize = 16;

// An unknown command counts as having no payload. Sent with one, it fails the size check in
// onMessage; sent without, it reaches the default case there.
size_t payloadSize(uint32_t command) {
  switch (command) {
    case ManageabilityClient::kLanSettings:
    case ManageabilityClient::kIpv6Settings:
      return 4;
    case ManageabilityClient::kLinkStatus:
      return kLinkBodySize;
    default:
      return 0;
  }
}

}  // namespace

// Reads the first payload dword, so the caller must already have checked that there are four bytes
// of payload. On nullptr the violation is already reported, and the caller just returns.
const ManageabilityInterface* ManageabilityClient::interfaceOf(ClientSession& session,
                                                              std::span<const uint8_t> request) {
  uint32_t interface = static_cast<uint32_t>(getLe(request, kHeaderSize, 4));
  if (interface > 1) {
    session.violation("manageability client: interface " + std::to_string(interface) + " is neither 0 nor 1");
    return nullptr;
  }
  return interface == 0 ? &state.wired : &state.wireless;
}

void ManageabilityClient::onMessage(ClientSession& session, std::span<const uint8_t> request) {
  if (request.size() < kHeaderSize) {
    session.violation("manageability client: request shorter than its 12-byte header");
    return;
  }
  if (request[0] != 1 || request[1] != 1 || getLe(request, 2, 2) != 0) {
    session.violation("manageability client: header is not version 1.1 with reserved 0");
    return;
  }
  uint32_t command = static_cast<uint32_t>(getLe(request, 4, 4));
  uint32_t length = static_cast<uint32_t>(getLe(request, 8, 4));
  // The size is at least 12 here, so the subtraction can't wrap.
  if (length != request.size() - kHeaderSize) {
    session.violation("manageability client: payload length " + std::to_string(length) + " in a request of " +
                      std::to_string(request.size()) + " bytes");
    return;
  }
  if (length != payloadSize(command)) {
    session.violation("manageability client: command " + std::to_string(command) + " with a payload of " +
                      std::to_string(length) + " bytes");
    return;
  }
  switch (command) {
    case kLanSettings: {
      const ManageabilityInterface* i = interfaceOf(session, request);
      if (i == nullptr) return;
      std::vector<uint8_t> r = replyHead(command, i->lanStatus);
      putLeAt(r, 20, i->ipv4, 4);
      // Pads up to byte 30 so that the six MAC bytes land at 30 to 35 and end the 36-byte reply.
      r.resize(30, 0);
      r.insert(r.end(), i->mac.begin(), i->mac.end());
      commands.push_back(command);
      session.reply(finish(std::move(r), 36));
      return;
    }
    case kIpv6Settings: {
      const ManageabilityInterface* i = interfaceOf(session, request);
      if (i == nullptr) return;
      std::vector<uint8_t> r = replyHead(command, i->ipv6Status);
      // The count sits at byte 154, ahead of the entries, which are appended from byte 158.
      putLeAt(r, 154, i->ipv6Addresses.size(), 4);
      for (const std::string& address : i->ipv6Addresses) {
        std::vector<uint8_t> entry(kIpv6EntrySize, 0);
        // Copies at most 45 characters, so the 46-byte text field keeps a terminating zero.
        std::copy_n(address.begin(), std::min(address.size(), kIpv6TextSize - 1), entry.begin());
        r.insert(r.end(), entry.begin(), entry.end());
      }
      commands.push_back(command);
      // The reply has room for at least one entry: with no addresses it is still 212 bytes and
      // states a length of 200.
      session.reply(finish(std::move(r), 158 + kIpv6EntrySize));
      return;
    }
    case kProvisioningState:
    case kProvisioningMode: {
      // Both queries share one layout, the status at byte 12 and the value at 16; only the state
      // fields differ.
      bool isState = command == kProvisioningState;
      std::vector<uint8_t> r = replyHead(command, isState ? state.provisioningStatus : state.modeStatus);
      putLeAt(r, 16, isState ? state.provisioningState : state.provisioningMode, 4);
      commands.push_back(command);
      session.reply(finish(std::move(r), 20));
      return;
    }
    case kLinkStatus: {
      // The payload is known to be 16 bytes here, so this covers bytes 12 to 26 and the last byte
      // is 27.
      if (std::any_of(request.begin() + kHeaderSize, request.end() - 1, [](uint8_t b) { return b != 0; }) ||
          request.back() != 1) {
        session.violation("manageability client: link-status body is not fifteen zeros and 1");
        return;
      }
      std::vector<uint8_t> r = replyHead(command, state.linkStatus);
      putLeAt(r, 36, state.linkUp ? 1 : 0, 1);
      commands.push_back(command);
      session.reply(finish(std::move(r), 41));
      return;
    }
    case kPrivacyLevel: {
      std::vector<uint8_t> r = replyHead(command, state.privacyStatus);
      putLeAt(r, 16, state.privacyLevel, 4);
      commands.push_back(command);
      session.reply(finish(std::move(r), 20));
      return;
    }
    case kSystemUuid: {
      std::vector<uint8_t> r = replyHead(command, state.uuidStatus);
      // The head is 16 bytes, so the UUID fills bytes 16 to 31.
      r.insert(r.end(), state.uuid.begin(), state.uuid.end());
      commands.push_back(command);
      session.reply(finish(std::move(r), 32));
      return;
    }
    default:
      session.violation("manageability client: unknown command " + std::to_string(command));
  }
}

}  // namespace sim
