/*
 * Plays the firmware side of an update conversation, answering queries out of a configurable state
 * and recording the updates it receives. onMessage() reads the id from the first four bytes and
 * builds the query replies in place; START, DATA and END go to methods of their own. These three
 * share the last entry of the updates list: an accepted START appends it, DATA fills it and END
 * closes it. END then schedules progress steps on the machine's clock, which write status register
 * 2 and lead to finish(). Restore-point reads have an order too: message 24 must come before
 * message 36.
 */
#include "sim/models/update_client.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "sim/images/firmware_images.h"
#include "sim/machine.h"

namespace sim {

namespace {

constexpr uint32_t kStatusOemIdRefused = 534;
constexpr uint32_t kStatusPasswordMismatch = 560;
constexpr uint32_t kStatusIntegrityFailure = 514;
constexpr uint32_t kPhaseUpdate = 7;
constexpr uint32_t kPercentEnd = 127;
// A head of 24 bytes (id, status, 12 zeros, row count) and four rows of 48 make 216; the other 16
// bytes hold the start of a fifth row.
constexpr size_t kPartitionAttributesReply = 232;

void putVersion(std::vector<uint8_t>& out, const FirmwareVersion& v) {
  putLe(out, v.major, 2);
  putLe(out, v.minor, 2);
  putLe(out, v.hotfix, 2);
  putLe(out, v.build, 2);
}

void zeros(std::vector<uint8_t>& out, size_t n) { out.insert(out.end(), n, 0); }

// The phase starts at bit 28 and the percentage fills bits 16 to 22, so 50 gives 0x70320000 and
// the end marker 127 gives 0x707F0000. The mask keeps a larger percentage out of the higher bits.
uint32_t progressRegister(uint32_t percent) { return kPhaseUpdate << 28 | (percent & 0x7F) << 16; }

std::string tagText(uint32_t tag) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    char c = static_cast<char>(tag >> (8 * i));
    text.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  }
  return text;
}

std::string hexBytes(std::span<const uint8_t> bytes) {
  std::string text;
  char two[3];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    text += two;
  }
  return text;
}

// From now on the function's configuration file fails every read of the
// status registers (the header still reads).
void failStatusRegisterReads(Machine& m, PciFunction& f) {
  std::string path = "/sys/bus/pci/devices/" + f.address.name() + "/config";
  auto* config = dynamic_cast<AttributeFile*>(m.files().find(path));
  if (config == nullptr) return;
  // Copied out because the new file takes over the old one's path: writes, and reads below the
  // limit, still go through the old callbacks.
  AttributeFile::Reader reader = config->reader;
  AttributeFile::Writer writer = config->writer;
  off_t size = config->size();
  m.files().add(path, std::make_shared<AttributeFile>(
                          [reader](void* buffer, size_t count, off_t offset) -> ssize_t {
                            // Tests where the read ends, not where it starts: 64 bytes from offset
                            // 0 pass, while 4 bytes from 0x40 or 8 from 0x3C fail. Everything from
                            // 0x40 up fails this way, not just the six registers.
                            if (offset + static_cast<off_t>(count) > static_cast<off_t>(kFwStatusOffsets[0])) {
                              errno = EIO;
                              return -1;
                            }
                            return reader(buffer, count, offset);
                          },
                          writer, size, 0644));
}

}  // namespace

PciFunction& addHostInterfaceFunction(Machine& machine, uint16_t vendorId, uint16_t deviceId,
                                      const std::array<uint32_t, 6>& registers) {
  PciFunction& f = machine.addPci({0, 0, 0x16, 0}, vendorId, deviceId);
  f.set32(0x08, 0x07800000);  // communication controller, other
  for (int i = 0; i < 6; ++i) f.set32(kFwStatusOffsets[i], registers[i]);
  return f;
}

void setFwStatus(PciFunction& function, int number, uint32_t value) {
  function.set32(kFwStatusOffsets[number - 1], value);
}

uint32_t fwStatus(PciFunction& function, int number) { return function.get32(kFwStatusOffsets[number - 1]); }

void UpdateClient::onConnect(ClientSession& session) {
  // The raw pointer and its liveness token are replaced together; finish() tests the token before
  // it touches the pointer, since the session may be gone by the time an update ends.
  latest_ = &session;
  latestAlive_ = session.liveness();
}

void UpdateClient::onMessage(ClientSession& session, std::span<const uint8_t> request) {
  if (request.size() < 4) {
    session.violation("update client: request shorter than its message id");
    return;
  }
  uint32_t id = static_cast<uint32_t>(getLe(request, 0, 4));
  // Logged before the length checks, so malformed requests with a readable id and unknown ids are
  // in the list too.
  messageIds.push_back(id);
  auto expectLength = [&](size_t length) {
    if (request.size() == length) return true;
    session.violation("update client: message " + std::to_string(id) + " of " + std::to_string(request.size()) +
                      " bytes, expected " + std::to_string(length));
    return false;
  };
  const UpdateClientState& s = state;
  switch (id) {
    case 0: {
      if (!expectLength(4)) return;
      std::vector<uint8_t> r = leWords({1, s.getInfoStatus, s.sku, s.hardwareSku, s.vendor, s.lastUpdateStatus});
      zeros(r, 4);
      putVersion(r, s.running);
      zeros(r, 8);
      putLe(r, s.localUpdateInterfaces, 2);
      zeros(r, 2);
      putLe(r, s.dataFormatVersion, 4);
      putLe(r, s.lastResetType, 4);
      session.reply(r);
      return;
    }
    case 2:
      if (expectLength(90)) start(session, request);
      return;
    case 4:
      data(session, request);
      return;
    case 6:
      if (expectLength(4)) end(session);
      return;
    case 8: {
      if (!expectLength(4)) return;
      std::vector<uint8_t> r = leWords({9, s.informationStatus});
      r.insert(r.end(), s.information.begin(), s.information.end());
      session.reply(r);
      return;
    }
    case 10:
    case 12:
    case 14: {
      if (!expectLength(4)) return;
      uint32_t value = id == 10 ? s.featureState : id == 12 ? s.featureCapability : s.platformType;
      session.reply(leWords({id + 1, s.wordStatus, value}));
      return;
    }
    case 16: {
      if (!expectLength(20)) return;
      bool match = std::equal(s.oemId.begin(), s.oemId.end(), request.begin() + 4);
      bool none = std::all_of(request.begin() + 4, request.begin() + 20, [](uint8_t b) { return b == 0; });
      bool accepted = match || (none && !s.oemIdEnforced);
      session.reply(leWords({17, accepted ? 0 : kStatusOemIdRefused}));
      return;
    }
    case 18: {
      if (!expectLength(4)) return;
      if (!s.oemIdMessageSupported) {
        session.reply(leWords({19, 0x81}));
        return;
      }
      std::vector<uint8_t> r = leWords({19, 0});
      r.insert(r.end(), s.oemId.begin(), s.oemId.end());
      session.reply(r);
      return;
    }
    case 24: {
      if (!expectLength(4)) return;
      // A copy, so that the chunks come from one fixed image even if the state changes in between.
      // Each message 24 takes a fresh one and starts again at offset 0.
      restoreImage_ = s.restorePoint.empty() ? restorePointOf(s) : s.restorePoint;
      restoreOffset_ = 0;
      restoreStarted_ = true;
      uint32_t size = s.restorePointClaimedSize.value_or(static_cast<uint32_t>(restoreImage_.size()));
      session.reply(leWords({25, s.restorePointStatus, size}));
      return;
    }
    case 36: {
      if (!expectLength(4)) return;
      if (!restoreStarted_) {
        session.violation("update client: restore-point data asked for before its start (message 24)");
        return;
      }
      size_t left = restoreImage_.size() - std::min<size_t>(restoreOffset_, restoreImage_.size());
      // The 16 bytes are the chunk reply's own head of four words. With the default limits a
      // 2500-byte image goes out as 1024, 1024 and 452 bytes; later requests get a chunk length of
      // 0 and no data.
      size_t room = s.maxMessageLength > 16 ? s.maxMessageLength - 16 : 0;
      uint32_t chunk = static_cast<uint32_t>(std::min<size_t>({left, room, s.restorePointChunk}));
      std::vector<uint8_t> r = leWords({37, 0, restoreOffset_, chunk});
      r.insert(r.end(), restoreImage_.begin() + restoreOffset_, restoreImage_.begin() + restoreOffset_ + chunk);
      restoreOffset_ += chunk;
      session.reply(r);
      return;
    }
    case 26: {
      if (!expectLength(8)) return;
      uint32_t selector = static_cast<uint32_t>(getLe(request, 4, 4));
      attributeSelectors.push_back(selector);
      session.machine().note("update client: partition attributes selector=" + std::to_string(selector));
      uint32_t count = s.partitionRowCount.value_or(static_cast<uint32_t>(s.partitions.size()));
      std::vector<uint8_t> r = leWords({27, s.partitionAttributesStatus});
      zeros(r, 12);
      putLe(r, count, 4);
      // The rows one after another, cut where the reply ends: a fifth row's
      // tag and version fill the last 16 bytes, where a reader that goes
      // past four rows would find them.
      for (size_t i = 0; i < s.partitions.size() && r.size() < kPartitionAttributesReply; ++i) {
        const UpdatePartition& p = s.partitions[i];
        putLe(r, p.tag, 4);
        zeros(r, 4);
        putVersion(r, p.version);
        for (uint32_t v : {p.firstInstanceId, p.firstVersionWord, p.secondInstanceId, p.secondVersionWord})
          putLe(r, v, 4);
        zeros(r, 16);
      }
      // Pads a short list with zeros or cuts the fifth row: five rows build up 264 bytes, of which
      // 232 remain.
      r.resize(kPartitionAttributesReply, 0);
      session.reply(r);
      return;
    }
    case 28: {
      if (!expectLength(24)) return;
      if (std::any_of(request.begin() + 4, request.end(), [](uint8_t b) { return b != 0; })) {
        session.violation("update client: message 28 with bytes 4 to 23 not zero");
        return;
      }
      std::vector<uint8_t> r = leWords({29, s.updateInfoStatus, s.updateInfoValue});
      zeros(r, 16);
      session.reply(r);
      return;
    }
    case 30: {
      if (!expectLength(12)) return;
      if (getLe(request, 4, 4) != 0 || getLe(request, 8, 4) != 0) {
        session.violation("update client: message 30 with arguments other than 0, 0");
        return;
      }
      std::vector<uint8_t> r = leWords({31, s.securityInfoStatus});
      // Each padding is worked out from the current size, so that the two words land at offsets 92
      // and 142. They must be added in rising order, as a size already past its target would wrap
      // the subtraction.
      zeros(r, 92 - r.size());
      putLe(r, s.securityVersion, 4);
      zeros(r, 142 - r.size());
      putLe(r, s.ifrRecovery, 4);
      zeros(r, 456 - r.size());
      session.reply(r);
      return;
    }
    default:
      session.violation("update client: unknown message id " + std::to_string(id));
  }
}

// onMessage() has already required 90 bytes, so the fixed offsets read here, up to 77, are in
// range. A START refused with a status is still answered, but leaves the updates list as it was.
void UpdateClient::start(ClientSession& session, std::span<const uint8_t> request) {
  ReceivedUpdate u;
  u.firstLength = static_cast<uint32_t>(getLe(request, 4, 4));
  u.secondLength = static_cast<uint32_t>(getLe(request, 8, 4));
  u.partialFlag = request[12];
  uint8_t passwordLength = request[13];
  if (passwordLength > 32) {
    session.violation("update client: START password length above 32");
    return;
  }
  u.password.assign(request.begin() + 14, request.begin() + 14 + passwordLength);
  for (size_t i = 14 + passwordLength; i < 46; ++i) {
    if (request[i] != 0) {
      session.violation("update client: START password field not zero after the password");
      break;
    }
  }
  u.partitionTag = static_cast<uint32_t>(getLe(request, 46, 4));
  u.callerValue = static_cast<uint32_t>(getLe(request, 50, 4));
  u.updateFlags = static_cast<uint32_t>(getLe(request, 54, 4));
  std::copy(request.begin() + 58, request.begin() + 74, u.oemId.begin());
  u.ignore = static_cast<uint32_t>(getLe(request, 74, 4));

  uint32_t status = state.startStatus;
  // A configured status takes precedence; the password is compared only when that is 0 and updates
  // are password protected.
  if (status == 0 && state.localUpdateInterfaces == 2 && u.password != state.password) status = kStatusPasswordMismatch;
  // Everything but the password, which no trace may hold.
  char text[256];
  std::snprintf(text, sizeof text,
                "update client: START first=%u second=%u partial=%u password-length=%zu tag=%s caller=%u flags=0x%x "
                "ignore=%u oem-id=%s status=%u",
                u.firstLength, u.secondLength, u.partialFlag, u.password.size(),
                u.partitionTag == 0 ? "0" : tagText(u.partitionTag).c_str(), u.callerValue, u.updateFlags, u.ignore,
                hexBytes(u.oemId).c_str(), status);
  session.machine().note(text);
  // Must follow the trace, since the move takes away the password whose length is printed there.
  // An earlier update that never got its END stays in the list, but DATA and END now go to this
  // one.
  if (status == 0) updates.push_back(std::move(u));
  std::vector<uint8_t> r = leWords({3, status});
  zeros(r, 16);
  session.reply(r);
}

void UpdateClient::data(ClientSession& session, std::span<const uint8_t> request) {
  if (updates.empty() || updates.back().ended) {
    session.violation("update client: DATA without an accepted START");
    return;
  }
  if (request.size() < 12) {
    session.violation("update client: DATA message shorter than its head");
    return;
  }
  uint32_t n = static_cast<uint32_t>(getLe(request, 4, 4));
  if (request.size() != static_cast<size_t>(n) + 12) {
    session.violation("update client: DATA of " + std::to_string(n) + " bytes sent as a message of " +
                      std::to_string(request.size()));
    return;
  }
  if (request[8] != 0 || request[9] != 0 || request[10] != 0) {
    session.violation("update client: DATA bytes 8 to 10 not zero");
    return;
  }
  ReceivedUpdate& u = updates.back();
  size_t total = static_cast<size_t>(u.firstLength) + u.secondLength;
  if (u.received + n > total) {
    session.violation("update client: DATA beyond the lengths START announced");
    return;
  }
  // Every chunk but the last fills a message.
  size_t full = state.maxMessageLength > 12 ? state.maxMessageLength - 12 : 0;
  // With a limit of 4096 a full chunk is 4084 bytes, so a 10000-byte payload must arrive as 4084,
  // 4084 and 1832. The chunk that reaches the total is exempt.
  if (u.received + n < total && n != full) {
    session.violation("update client: DATA chunk of " + std::to_string(n) + " bytes before the last, expected " +
                      std::to_string(full));
    return;
  }
  std::span<const uint8_t> chunk = request.subspan(11, n);
  u.received += n;
  if (state.expectedPayload) u.hash = hashBytes(chunk, u.hash);
  if (state.keepPayload) u.payload.insert(u.payload.end(), chunk.begin(), chunk.end());
  session.reply(leWords({5, 0}));
}

void UpdateClient::end(ClientSession& session) {
  if (updates.empty() || updates.back().ended) {
    session.violation("update client: END without an accepted START");
    return;
  }
  ReceivedUpdate& u = updates.back();
  // Set before the checks below, so a second END or further DATA is refused even when this payload
  // turns out short or wrong.
  u.ended = true;
  if (u.received != static_cast<uint64_t>(u.firstLength) + u.secondLength) {
    session.violation("update client: END after " + std::to_string(u.received) + " of " +
                      std::to_string(u.firstLength + u.secondLength) + " payload bytes");
  }
  bool expected = !state.expectedPayload ||
                  (state.expectedPayload->length == u.received && state.expectedPayload->hash == u.hash);
  if (!expected) {
    session.violation("update client: the payload is not the image it should be");
    // Replaces the configured end status. finish() picks it up later, both for the last-update
    // status and for the end message; the progress steps are scheduled all the same.
    state.endStatus = kStatusIntegrityFailure;
  }
  Machine& m = session.machine();
  m.note("update client: END after " + std::to_string(u.received) + " payload bytes" +
         (state.expectedPayload ? expected ? ", as expected" : ", not as expected" : ""));
  if (function_) setFwStatus(*function_, 2, progressRegister(0));
  if (function_ && state.statusRegistersFailAfterEnd)
    m.clock().after(*state.statusRegistersFailAfterEnd, [this, &m] { failStatusRegisterReads(m, *function_); });
  // At least one step, or the divisions below would divide by zero.
  unsigned steps = std::max(1u, state.progressSteps);
  for (unsigned i = 1; i <= steps; ++i) {
    // All steps are scheduled at once, with delays counted from END. By default step 3 of 10 shows
    // 30 percent after 1.5 seconds.
    unsigned percent = i * state.finalPercent / steps;
    bool stalled = state.stallAtPercent && percent >= *state.stallAtPercent;
    // Stalling at 35 with the default steps: step 4 would show 40, so it shows 35 and the loop
    // stops. Its last flag is false, so finish() never runs and no end status is sent.
    if (stalled) percent = *state.stallAtPercent;
    // The percentage and the last flag are copied because the loop moves on before the callback
    // runs. The client and the machine are not copied, so both must outlive the pending steps.
    m.clock().after(state.updateDuration * i / steps, [this, percent, last = i == steps && !stalled, &m] {
      if (function_) setFwStatus(*function_, 2, progressRegister(percent));
      if (last) finish(m, updates.back());
    });
    if (stalled) break;
  }
}

void UpdateClient::finish(Machine& m, const ReceivedUpdate&) {
  state.lastUpdateStatus = state.endStatus;
  state.lastResetType = state.endResetType;
  // The message goes to the session connected last, which need not be the one that sent END. The
  // results above are stored even when that session is gone, and message 0 reports them.
  if (state.sendEndStatus && !latestAlive_.expired()) {
    std::vector<uint8_t> r = leWords({0, state.endStatus, state.endResetType});
    zeros(r, 16);
    latest_->reply(r);
  }
  // The end marker comes a second after the last step, so a poller has time to see the final
  // percentage.
  m.clock().after(kSecond, [this] {
    if (function_) setFwStatus(*function_, 2, progressRegister(kPercentEnd));
  });
}

}  // namespace sim
