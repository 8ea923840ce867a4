// Builds firmware update images from a readable declaration: a flash
// partition table ("$VAZ") with its partitions, each a code partition
// directory ("$CPD") with a manifest ("$MN2") and its extensions, then a
// payload pattern; or a single partition. The simulated firmware's restore
// point, the sim image writer, tests, fuzz seeds and benchmarks use these;
// no image is kept in the tree as a binary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct ImageVersion {
  uint16_t major = 0, minor = 0, hotfix = 0, build = 0;
};

// The partition-information extension (type 3).
struct PartitionInfo {
  uint32_t versionWord = 0;
  uint32_t dataFormatVersion = 0;
  uint32_t instanceId = 0;
  std::optional<uint32_t> length;  // default: the partition's real length
  std::optional<std::string> tag;  // default: the partition's tag
};

struct ManifestDecl {
  ImageVersion version;
  uint32_t headerDwords = 32;
  uint32_t sizeDwords = 162;  // accepted from 162 to 2048
  bool marker = true;         // "$MN2"
  std::optional<PartitionInfo> info = PartitionInfo{};
  // The platform-class extension (type 12) and its flag (byte 41, bit 2).
  std::optional<bool> platformClass = false;
};

struct PartitionDecl {
  std::string tag = "FTPR";
  ManifestDecl manifest;
  size_t payloadBytes = 256;
  uint8_t pattern = 0x11;     // payload byte i is pattern + i
  bool directory = true;      // "$CPD"
  std::optional<std::string> manifestName;  // default tag + ".man"
};

struct TableEntryOverride {
  std::optional<uint32_t> offset;
  std::optional<uint32_t> length;
};

struct ImageDecl {
  std::vector<PartitionDecl> partitions;   // listed in the partition table
  std::vector<TableEntryOverride> entryOverrides;  // by entry index
  std::vector<PartitionDecl> trailing;     // laid out after the table's highest end
  std::optional<uint32_t> entryCount;      // what the table header claims
  bool table = true;                       // false: no "$VAZ" header
  std::vector<uint8_t> tail;               // raw bytes after everything else
  std::optional<size_t> truncateTo;        // the file cut short here
};

// Where the builder put each partition: offset and length in the image.
struct Placed {
  uint32_t offset = 0;
  uint32_t length = 0;
};
struct ImageLayout {
  std::vector<Placed> partitions;  // as listed (whatever the table claims)
  std::vector<Placed> trailing;
};

// One partition: directory, manifest, payload.
std::vector<uint8_t> buildPartition(const PartitionDecl& partition);
// A full image: 16 bytes, the table at 16, the partitions from 0x1000 on,
// each at a 0x1000 boundary, then the trailing partitions back to back from
// the end of the last one.
std::vector<uint8_t> buildImage(const ImageDecl& image, ImageLayout* layout = nullptr);

// The bytes of the placed pieces one after another, as an update payload
// is assembled from them.
std::vector<uint8_t> concatenate(const std::vector<uint8_t>& image, const std::vector<Placed>& pieces);

// The tag's four characters as the firmware keeps them (first in the low byte).
uint32_t tagValue(const std::string& tag);

}  // namespace sim
