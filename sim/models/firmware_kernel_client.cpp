/*
 * Plays the firmware end of a request and reply protocol, answering from the contents of `state`.
 * onMessage() checks the 4-byte header and picks a handler by group and command; the handler
 * checks size and fields, and replies. A malformed request is reported as a violation and gets no
 * reply, while an unknown rule or file gets an ordinary reply with a result code. File writes
 * change state.files at once and raise `uncommitted`, which a successful commit clears. Several
 * handlers also log what was asked, so a test can inspect it.
 */
#include "sim/models/firmware_kernel_client.h"

#include <algorithm>

namespace sim {

namespace {

constexpr size_t kRuleRequestSize = 8;
// Header 4, path 64, offset 4, length 4 and flag 1 make 77 bytes; an attribute query has a single
// byte after the path, so 69.
constexpr size_t kFileRequestSize = 77;
constexpr size_t kAttributeRequestSize = 69;
constexpr size_t kPathOffset = 4, kPathSize = 64;
constexpr size_t kRecordSlot = 12, kRecordHead = 8, kRecordValue = 4;
constexpr size_t kHashSize = 32;
// Commit reports success as 1, unlike the other requests, where 0 is success.
constexpr uint8_t kCommitted = 1, kNothingToCommit = 8;

}  // namespace

// Lays the records out in fixed 12-byte slots indexed by id: id 2 starts at byte 24 and makes the
// file at least 36 bytes long, with slots of absent ids left zero. Each slot has the id in bytes
// 0-3, the value length in byte 7 and the value from byte 8. The length is 4 whatever the input:
// longer values are cut, shorter ones padded with zeros.
KernelFile rulesFile(const std::map<uint32_t, std::vector<uint8_t>>& records) {
  KernelFile file;
  file.records = true;
  for (const auto& [id, value] : records) {
    size_t at = id * kRecordSlot;
    if (file.data.size() < at + kRecordSlot) file.data.resize(at + kRecordSlot, 0);
    putLeAt(file.data, at, id, 4);
    file.data[at + 7] = static_cast<uint8_t>(kRecordValue);
    std::copy_n(value.begin(), std::min(value.size(), kRecordValue), file.data.begin() + static_cast<ptrdiff_t>(at + kRecordHead));
  }
  return file;
}

// Four 64-bit xor-and-multiply hashes of the whole value, each from a different seed, stored low
// byte first to fill 32 bytes. The result depends on the input alone, so equal contents give equal
// hashes; an empty value gives the seeds themselves.
std::vector<uint8_t> kernelHash(std::span<const uint8_t> value) {
  std::vector<uint8_t> hash(kHashSize);
  for (size_t lane = 0; lane < 4; ++lane) {
    uint64_t h = 0xCBF29CE484222325ull ^ (lane * 0x9E3779B97F4A7C15ull);
    for (uint8_t b : value) h = (h ^ b) * 0x100000001B3ull;
    for (unsigned i = 0; i < 8; ++i) hash[lane * 8 + i] = static_cast<uint8_t>(h >> (8 * i));
  }
  return hash;
}

std::vector<uint8_t> FirmwareKernelClient::replyHeader(uint8_t group, uint8_t command, uint8_t result) {
  return {group, static_cast<uint8_t>(command | kReplyBit), 0, result};
}

void FirmwareKernelClient::onMessage(ClientSession& session, std::span<const uint8_t> request) {
  // This check comes first because the tests and the dispatch below index bytes 0 to 3.
  if (request.size() < 4) {
    session.violation("firmware kernel client: request shorter than its 4-byte header");
    return;
  }
  if (request[1] & kReplyBit) {
    session.violation("firmware kernel client: request with the reply bit set in its command");
    return;
  }
  if (request[2] != 0 || request[3] != 0) {
    session.violation("firmware kernel client: request header with reserved or result byte set");
    return;
  }
  // Group and command must be matched together, since the rule and file groups share kCommandRead.
  if (request[0] == kGroupRules && request[1] == kCommandRead) return readRule(session, request);
  if (request[0] == kGroupFiles && request[1] == kCommandRead) return readFile(session, request);
  if (request[0] == kGroupFiles && request[1] == kCommandAttributes) return fileAttributes(session, request);
  if (request[0] == kGroupFiles && request[1] == kCommandWrite) return writeFile(session, request);
  if (request[0] == kGroupFiles && request[1] == kCommandCommit) return commit(session, request);
  if (request[0] == kGroupPartitions && request[1] == kCommandPartitionVersions)
    return partitionVersions(session, request);
  // True means the request was recognised, even if it ended in a violation, so it is not reported
  // a second time as unknown.
  if (platformQuery(session, request)) return;
  onOtherMessage(session, request);
}

bool FirmwareKernelClient::platformQuery(ClientSession& session, std::span<const uint8_t> request) {
  uint8_t group = request[0], command = request[1];
  auto is = [&](uint8_t g, uint8_t c) { return group == g && command == c; };
  bool slot = is(kGroupPlatform, kCommandSlotId);
  if (!slot && !is(kGroupPlatform, kCommandFitVersion) && !is(kGroupBuild, kCommandInternalBuild) &&
      !is(kGroupSelfTest, kCommandSelfTest) && !is(kGroupClink, kCommandClink))
    return false;
  // Only the slot query carries an argument, the slot number in byte 4.
  size_t expected = slot ? 5 : 4;
  if (request.size() != expected) {
    session.violation("firmware kernel client: group " + std::to_string(group) + " command " +
                      std::to_string(command) + " of " + std::to_string(request.size()) + " bytes, expected " +
                      std::to_string(expected));
    return true;
  }
  std::vector<uint8_t> r = replyHeader(group, command, 0);
  if (slot) {
    uint8_t number = request[4];
    // Slots are numbered from 1, so number 1 is slots[0]; refusing 0 keeps the index below from
    // wrapping.
    if (number < 1 || number > state.slots.size()) {
      session.violation("firmware kernel client: integrator id of slot " + std::to_string(number) + ", not 1 to 3");
      return true;
    }
    slotQueries.push_back(number);
    const KernelSlot& s = state.slots[number - 1];
    // The id is sent even when the slot's result is an error.
    r[3] = s.result;
    putLeAt(r, 4, s.id, 4);
  } else if (group == kGroupPlatform) {
    // Written a.b.c.d from the words at 22, 20, 26 and 24.
    const std::array<uint16_t, 4>& v = state.fitVersion;
    putLeAt(r, 20, v[1], 2);
    putLeAt(r, 22, v[0], 2);
    putLeAt(r, 24, v[3], 2);
    putLeAt(r, 26, v[2], 2);
  } else if (group == kGroupBuild) {
    putLeAt(r, 4, state.internalBuild, 4);
  } else if (group == kGroupSelfTest) {
    putLeAt(r, 8, state.autotestKind, 4);
    putLeAt(r, 12, state.autotestEnabled ? 1 : 0, 4);
  } else {
    putLeAt(r, 4, state.clinkState, 4);
  }
  session.reply(r);
  return true;
}

// Replies with the header, a 4-byte row count and one 48-byte row per partition: tag, four zero
// bytes, four 16-bit version words, then zeros. Three partitions make 4 + 4 + 3 * 48 = 152 bytes.
void FirmwareKernelClient::partitionVersions(ClientSession& session, std::span<const uint8_t> request) {
  constexpr size_t kRowSize = 48;
  if (request.size() != 4) {
    session.violation("firmware kernel client: partition-version query of " + std::to_string(request.size()) +
                      " bytes, expected 4");
    return;
  }
  std::vector<uint8_t> r = replyHeader(kGroupPartitions, kCommandPartitionVersions, state.partitionResult);
  putLe(r, state.partitions.size(), 4);
  for (const KernelPartition& p : state.partitions) {
    size_t row = r.size();
    putLe(r, p.tag, 4);
    putLe(r, 0, 4);
    for (uint16_t v : {p.version.major, p.version.minor, p.version.hotfix, p.version.build}) putLe(r, v, 2);
    r.resize(row + kRowSize, 0);
  }
  // The cut can fall inside a row, and the count sent before the rows still gives the full number
  // of partitions.
  if (r.size() > state.maxMessageLength) r.resize(state.maxMessageLength);
  session.reply(r);
}

void FirmwareKernelClient::onOtherMessage(ClientSession& session, std::span<const uint8_t> request) {
  session.violation("firmware kernel client: unknown group " + std::to_string(request[0]) + " command " +
                    std::to_string(request[1]));
}

void FirmwareKernelClient::readRule(ClientSession& session, std::span<const uint8_t> request) {
  if (request.size() != kRuleRequestSize) {
    session.violation("firmware kernel client: rule read of " + std::to_string(request.size()) + " bytes, expected 8");
    return;
  }
  uint32_t id = static_cast<uint32_t>(getLe(request, 4, 4));
  // Logged before the lookup, so reads of unknown rules are recorded too.
  ruleReads.push_back(id);
  auto it = state.rules.find(id);
  uint8_t result = it == state.rules.end() ? kKernelResultNotFound : it->second.result;
  std::vector<uint8_t> r = replyHeader(kGroupRules, kCommandRead, result);
  putLe(r, id, 4);
  // An error reply keeps the shape of a normal one, with the id and a zero length byte, 9 bytes in
  // all.
  if (result != 0) {
    r.push_back(0);
  } else {
    // Result 0 has to mean the rule was found, so this dereference depends on
    // kKernelResultNotFound being nonzero.
    const KernelRule& rule = it->second;
    // claimedLength lets the length byte disagree with the data that follows.
    r.push_back(rule.claimedLength.value_or(static_cast<uint8_t>(rule.data.size())));
    r.insert(r.end(), rule.data.begin(), rule.data.end());
  }
  session.reply(r);
}

void FirmwareKernelClient::readFile(ClientSession& session, std::span<const uint8_t> request) {
  if (request.size() != kFileRequestSize) {
    session.violation("firmware kernel client: file read of " + std::to_string(request.size()) +
                      " bytes, expected 77");
    return;
  }
  KernelFileRead read;
  if (!path(session, request, &read.path)) return;
  read.offset = static_cast<uint32_t>(getLe(request, 68, 4));
  read.length = static_cast<uint32_t>(getLe(request, 72, 4));
  read.flag = request[76];
  // Logged before the checks on the file's kind, so a read that breaks them still appears in
  // fileReads.
  fileReads.push_back(read);

  auto it = state.files.find(read.path);
  if (it != state.files.end() && it->second.hashed && (read.flag & 1) == 0) {
    session.violation("firmware kernel client: " + read.path + " is hashed and read without the hash flag");
    return;
  }
  if (it != state.files.end() && it->second.hashed && (read.offset != 0 || read.length != kHashSize)) {
    session.violation("firmware kernel client: hashed " + read.path + " read other than as its 32-byte hash");
    return;
  }
  // A record read starts on a slot boundary and takes 8 to 12 bytes: the header alone, or with
  // some or all of the value.
  if (it != state.files.end() && it->second.records &&
      (read.offset % kRecordSlot != 0 || read.length < kRecordHead || read.length > kRecordSlot)) {
    session.violation("firmware kernel client: read of " + read.path + " other than one record with its header");
    return;
  }
  uint8_t result = it == state.files.end() ? kKernelResultNotFound : it->second.result;
  std::vector<uint8_t> r = replyHeader(kGroupFiles, kCommandRead, result);
  if (result != 0) {
    putLe(r, 0, 4);
    session.reply(r);
    return;
  }
  const std::vector<uint8_t>& data = it->second.data;
  // An offset past the end is pulled back to the end, which gives a successful reply with count 0.
  size_t from = std::min<size_t>(read.offset, data.size());
  // Leaves space for the header and the count: a limit of 100 allows 92 data bytes. The comparison
  // keeps the unsigned subtraction from wrapping when the limit is smaller than those 8 bytes.
  size_t room = state.maxMessageLength > r.size() + 4 ? state.maxMessageLength - r.size() - 4 : 0;
  size_t count = std::min({static_cast<size_t>(read.length), data.size() - from, room});
  putLe(r, count, 4);
  r.insert(r.end(), data.begin() + static_cast<ptrdiff_t>(from), data.begin() + static_cast<ptrdiff_t>(from + count));
  session.reply(r);
}

}  // namespace sim

namespace sim {

// Takes the path from bytes 4 to 67, so callers check the request size first. At least one zero
// byte must end it, which limits a path to 63 characters, and the rest of the field must be zero
// as well. `out` is written only on success.
bool FirmwareKernelClient::path(ClientSession& session, std::span<const uint8_t> request, std::string* out) {
  auto field = request.subspan(kPathOffset, kPathSize);
  auto end = std::find(field.begin(), field.end(), 0);
  if (end == field.end()) {
    session.violation("firmware kernel client: file path without its terminator");
    return false;
  }
  if (std::any_of(end, field.end(), [](uint8_t b) { return b != 0; })) {
    session.violation("firmware kernel client: file path field not zero after the path");
    return false;
  }
  out->assign(field.begin(), end);
  return true;
}

void FirmwareKernelClient::fileAttributes(ClientSession& session, std::span<const uint8_t> request) {
  if (request.size() != kAttributeRequestSize) {
    session.violation("firmware kernel client: attribute query of " + std::to_string(request.size()) +
                      " bytes, expected 69");
    return;
  }
  std::string name;
  if (!path(session, request, &name)) return;
  if (request[68] != 1) {
    session.violation("firmware kernel client: attribute query whose last byte is not 1");
    return;
  }
  attributeQueries.push_back(name);
  auto it = state.files.find(name);
  uint8_t result = it == state.files.end() ? kKernelResultNotFound : it->second.attributeResult;
  std::vector<uint8_t> r = replyHeader(kGroupFiles, kCommandAttributes, result);
  uint32_t size = 0;
  // The size stays 0 for a missing file or an error; attributeSize can report a size other than
  // that of the stored data.
  if (it != state.files.end() && result == 0)
    size = it->second.attributeSize.value_or(static_cast<uint32_t>(it->second.data.size()));
  putLe(r, size, 4);
  r.push_back(0);
  session.reply(r);
}

void FirmwareKernelClient::writeFile(ClientSession& session, std::span<const uint8_t> request) {
  if (request.size() < kFileRequestSize) {
    session.violation("firmware kernel client: file write of " + std::to_string(request.size()) + " bytes");
    return;
  }
  KernelFileWrite write;
  if (!path(session, request, &write.path)) return;
  write.offset = static_cast<uint32_t>(getLe(request, 68, 4));
  uint32_t count = static_cast<uint32_t>(getLe(request, 72, 4));
  write.flag = request[76];
  // The announced count must cover exactly what follows the 77 fixed bytes, so 12 data bytes need
  // a request of 89.
  if (request.size() != kFileRequestSize + count) {
    session.violation("firmware kernel client: file write of " + std::to_string(request.size()) + " bytes announcing " +
                      std::to_string(count) + " data bytes");
    return;
  }
  write.data.assign(request.begin() + kFileRequestSize, request.end());
  auto it = state.files.find(write.path);
  // A file not in `state` has no known kind, so these checks are skipped; the write is logged and
  // answered as not found.
  if (it != state.files.end()) {
    const KernelFile& file = it->second;
    bool wholeFile = (write.flag & 1) != 0;
    // Equality is the error: a record file must be written with flag bit 0 clear, any other file
    // with it set.
    if (file.records == wholeFile) {
      session.violation("firmware kernel client: write to " + write.path +
                        (file.records ? " flagged as a whole file" : " not flagged as a whole file"));
      return;
    }
    if (file.records) {
      uint32_t id = static_cast<uint32_t>(getLe(request, kFileRequestSize, 4));
      // The record must sit in the slot of its own id and state its own length: id 3 with a 4-byte
      // value needs offset 36, count 12 and a length byte of 4.
      if (count < kRecordHead || id * kRecordSlot != write.offset || request[kFileRequestSize + 7] != count - kRecordHead) {
        session.violation("firmware kernel client: rules write whose record header does not match its offset and length");
        return;
      }
    }
  }
  fileWrites.push_back(write);
  uint8_t result = it == state.files.end() ? kKernelResultNotFound : it->second.writeResult;
  if (result == 0) {
    KernelFile& file = it->second;
    if (file.hashed) {
      // Only the hash of this write's data is kept, whatever its offset; later reads return those
      // 32 bytes.
      file.data = kernelHash(write.data);
    } else {
      // Writing grows the file but never shortens it: 4 bytes at offset 12 of a 10-byte file make
      // 16 bytes, with bytes 10 and 11 zero.
      if (file.data.size() < write.offset + write.data.size()) file.data.resize(write.offset + write.data.size(), 0);
      std::copy(write.data.begin(), write.data.end(), file.data.begin() + write.offset);
    }
    ++uncommitted;
  }
  session.reply(replyHeader(kGroupFiles, kCommandWrite, result));
}

void FirmwareKernelClient::commit(ClientSession& session, std::span<const uint8_t> request) {
  if (request.size() != 4) {
    session.violation("firmware kernel client: commit of " + std::to_string(request.size()) + " bytes, expected 4");
    return;
  }
  ++commits;
  // A configured commitResult overrides the computed answer, which is 1 with writes outstanding
  // and 8 with none.
  uint8_t result = state.commitResult.value_or(uncommitted != 0 ? kCommitted : kNothingToCommit);
  // Any other result leaves the count standing, so a later commit can still succeed. The file data
  // itself was already changed by writeFile().
  if (result == kCommitted) uncommitted = 0;
  session.reply(replyHeader(kGroupFiles, kCommandCommit, result));
}

}  // namespace sim
