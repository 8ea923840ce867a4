#include "sim/models/firmware_kernel_client.h"

#include <algorithm>

namespace sim {

namespace {

constexpr size_t kRuleRequestSize = 8;
constexpr size_t kFileRequestSize = 77;
constexpr size_t kPathOffset = 4, kPathSize = 64;

}  // namespace

std::vector<uint8_t> FirmwareKernelClient::replyHeader(uint8_t group, uint8_t command, uint8_t result) {
  return {group, static_cast<uint8_t>(command | kReplyBit), 0, result};
}

void FirmwareKernelClient::onMessage(ClientSession& session, std::span<const uint8_t> request) {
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
  if (request[0] == kGroupRules && request[1] == kCommandRead) return readRule(session, request);
  if (request[0] == kGroupFiles && request[1] == kCommandRead) return readFile(session, request);
  if (request[0] == kGroupPartitions && request[1] == kCommandPartitionVersions)
    return partitionVersions(session, request);
  onOtherMessage(session, request);
}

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
  ruleReads.push_back(id);
  auto it = state.rules.find(id);
  uint8_t result = it == state.rules.end() ? kKernelResultNotFound : it->second.result;
  std::vector<uint8_t> r = replyHeader(kGroupRules, kCommandRead, result);
  putLe(r, id, 4);
  if (result != 0) {
    r.push_back(0);
  } else {
    const KernelRule& rule = it->second;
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
  auto path = request.subspan(kPathOffset, kPathSize);
  auto end = std::find(path.begin(), path.end(), 0);
  if (end == path.end()) {
    session.violation("firmware kernel client: file path without its terminator");
    return;
  }
  if (std::any_of(end, path.end(), [](uint8_t b) { return b != 0; })) {
    session.violation("firmware kernel client: file path field not zero after the path");
    return;
  }
  KernelFileRead read;
  read.path.assign(path.begin(), end);
  read.offset = static_cast<uint32_t>(getLe(request, 68, 4));
  read.length = static_cast<uint32_t>(getLe(request, 72, 4));
  read.flag = request[76];
  fileReads.push_back(read);

  auto it = state.files.find(read.path);
  uint8_t result = it == state.files.end() ? kKernelResultNotFound : it->second.result;
  std::vector<uint8_t> r = replyHeader(kGroupFiles, kCommandRead, result);
  if (result != 0) {
    putLe(r, 0, 4);
    session.reply(r);
    return;
  }
  const std::vector<uint8_t>& data = it->second.data;
  size_t from = std::min<size_t>(read.offset, data.size());
  size_t room = state.maxMessageLength > r.size() + 4 ? state.maxMessageLength - r.size() - 4 : 0;
  size_t count = std::min({static_cast<size_t>(read.length), data.size() - from, room});
  putLe(r, count, 4);
  r.insert(r.end(), data.begin() + static_cast<ptrdiff_t>(from), data.begin() + static_cast<ptrdiff_t>(from + count));
  session.reply(r);
}

}  // namespace sim
