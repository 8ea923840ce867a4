// The firmware-kernel client: rule reads (group 3, command 2) and file reads
// (group 0x0A, command 2) from the firmware's own file system, which holds
// the fuse files under "/fpf/", the firmware variables and whatever else a
// scenario puts there, the variable messages of group 0x0A (attributes,
// command 1; writes, command 3; commit, command 4), and the
// partition-version query (group 5, command 5), and the platform queries:
// FIT version (group 0xFF, command 2), internal build (0xF0, 0x13), system
// integrator id of a slot (0xFF, 0x15), the automatic self-test setting
// (7, 1) and the C-link state (0, 0x11).
//
// Variables: a hashed file holds its 32-byte hash and must be read with the
// hash flag; the rules file holds 12-byte records (an 8-byte header {id,
// three zeros, length} and four value bytes) at id * 12, and its writes
// carry a record header that names the record at the offset written.
// Every request starts with the 4-byte header {group, command, 0, 0} and is
// checked against its command's layout; a malformed one is a violation that
// gets no reply. Messages of other groups and commands go to
// onOtherMessage, where later models (firmware variables) add theirs.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/models/host_interface.h"
#include "sim/models/update_client.h"

namespace sim {

inline constexpr const char* kFirmwareKernelClientGuid = "8E6A6715-9ABC-4043-88EF-9E39C6F63E0F";
// The firmware's result for a file or rule it does not have.
inline constexpr uint8_t kKernelResultNotFound = 3;

struct KernelFile {
  std::vector<uint8_t> data;
  uint8_t result = 0;  // a non-zero result answers every read with it and no data
  bool hashed = false;   // data is the hash the firmware keeps
  bool records = false;  // the rules file: writes carry record headers
  std::optional<uint32_t> attributeSize = std::nullopt;  // the size the attribute query gives; default the data's
  uint8_t attributeResult = 0;
  uint8_t writeResult = 0;  // a non-zero result answers every write with it, nothing written
};

// The rules file: each record's value (at most four bytes) at id * 12.
KernelFile rulesFile(const std::map<uint32_t, std::vector<uint8_t>>& records);
// The 32-byte stand-in for the firmware's hash of a value.
std::vector<uint8_t> kernelHash(std::span<const uint8_t> value);

struct KernelRule {
  std::vector<uint8_t> data;  // at most 255 bytes
  uint8_t result = 0;
  std::optional<uint8_t> claimedLength;  // the length byte the reply gives; default the data's size
};

struct KernelPartition {
  uint32_t tag = 0;  // four characters, the first in the low byte
  FirmwareVersion version;
};

// The system integrator id of one slot; result 0xE6 marks the slot unused.
struct KernelSlot {
  uint8_t result = 0;
  uint32_t id = 0;
};
inline constexpr uint8_t kKernelSlotUnused = 0xE6;

struct FirmwareKernelState {
  uint32_t maxMessageLength = 4108;
  std::map<std::string, KernelFile> files;
  std::map<uint32_t, KernelRule> rules;
  std::vector<KernelPartition> partitions;
  uint8_t partitionResult = 0;  // the result byte of the partition-version reply
  // The commit's result; default 1 (committed) after a write, else 8 (nothing to commit).
  std::optional<uint8_t> commitResult;

  // The FIT version in the order it is written (a.b.c.d).
  std::array<uint16_t, 4> fitVersion{};
  uint32_t internalBuild = 0;
  std::array<KernelSlot, 3> slots{};  // slots 1 to 3
  uint32_t autotestKind = 1;  // the self-test setting's kind; only 1 carries the enable bit
  bool autotestEnabled = false;
  uint32_t clinkState = 0;  // 0 disabled, 1 enabled
};

// One file read as the client received it.
struct KernelFileRead {
  std::string path;
  uint32_t offset = 0;
  uint32_t length = 0;
  uint8_t flag = 0;
};

// One file write as the client received it.
struct KernelFileWrite {
  std::string path;
  uint32_t offset = 0;
  uint8_t flag = 0;
  std::vector<uint8_t> data;
};

class FirmwareKernelClient : public StatefulClient<FirmwareKernelState> {
 public:
  static constexpr uint8_t kGroupRules = 0x03;
  static constexpr uint8_t kGroupPartitions = 0x05;
  static constexpr uint8_t kCommandPartitionVersions = 0x05;
  static constexpr uint8_t kGroupFiles = 0x0A;
  static constexpr uint8_t kCommandRead = 0x02;
  static constexpr uint8_t kCommandAttributes = 0x01;
  static constexpr uint8_t kCommandWrite = 0x03;
  static constexpr uint8_t kCommandCommit = 0x04;
  static constexpr uint8_t kReplyBit = 0x80;
  static constexpr uint8_t kGroupPlatform = 0xFF;
  static constexpr uint8_t kCommandFitVersion = 0x02;
  static constexpr uint8_t kCommandSlotId = 0x15;
  static constexpr uint8_t kGroupBuild = 0xF0;
  static constexpr uint8_t kCommandInternalBuild = 0x13;
  static constexpr uint8_t kGroupSelfTest = 0x07;
  static constexpr uint8_t kCommandSelfTest = 0x01;
  static constexpr uint8_t kGroupClink = 0x00;
  static constexpr uint8_t kCommandClink = 0x11;

  using StatefulClient::StatefulClient;
  void onMessage(ClientSession& session, std::span<const uint8_t> request) override;

  std::vector<KernelFileRead> fileReads;
  std::vector<uint32_t> ruleReads;
  std::vector<std::string> attributeQueries;
  std::vector<uint8_t> slotQueries;  // the slot of every integrator-id query
  std::vector<KernelFileWrite> fileWrites;
  unsigned commits = 0;
  unsigned uncommitted = 0;  // writes since the last commit

 protected:
  // A request of a group and command this model does not serve; a violation
  // unless a derived model serves it.
  virtual void onOtherMessage(ClientSession& session, std::span<const uint8_t> request);
  // The reply header for a request's group and command.
  static std::vector<uint8_t> replyHeader(uint8_t group, uint8_t command, uint8_t result);

 private:
  void readRule(ClientSession& session, std::span<const uint8_t> request);
  void readFile(ClientSession& session, std::span<const uint8_t> request);
  void partitionVersions(ClientSession& session, std::span<const uint8_t> request);
  void fileAttributes(ClientSession& session, std::span<const uint8_t> request);
  void writeFile(ClientSession& session, std::span<const uint8_t> request);
  void commit(ClientSession& session, std::span<const uint8_t> request);
  // The platform queries; false when the request is none of them.
  bool platformQuery(ClientSession& session, std::span<const uint8_t> request);
  // The path field at offset 4; false (a violation) when it is not terminated and zero-padded.
  bool path(ClientSession& session, std::span<const uint8_t> request, std::string* out);
};

}  // namespace sim
