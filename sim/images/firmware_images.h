// Update images that fit the firmware an update client runs: the restore
// point it hands out, and the sample images the sim image writer puts out
// for a scenario, each declared with the image builder.
#pragma once

#include <string>
#include <vector>

#include "sim/images/image_builder.h"
#include "sim/models/update_client.h"

namespace sim {

// Whether the firmware's platform class is the corporate one (bits 20-23 of
// the platform type word are 1): an image's platform-class flag must say so.
bool corporateClass(const UpdateClientState& firmware);

// The version right after `version` (build first, carried upwards).
ImageVersion nextVersion(ImageVersion version);

// A code partition (FTPR or NFTP) of `version` in the firmware's data format
// and platform class.
PartitionDecl codePartition(const UpdateClientState& firmware, const std::string& tag, ImageVersion version);

// A partition of the firmware's list (WCOD, LOCL, ...) for one instance.
PartitionDecl instancePartition(const std::string& tag, ImageVersion version, uint32_t instanceId,
                                uint32_t versionWord, uint8_t pattern, size_t payloadBytes = 2000);

// The restore point of the running firmware: its FTPR partition.
std::vector<uint8_t> restorePointOf(const UpdateClientState& firmware);

struct SampleImage {
  std::string name;     // file name
  std::string what;     // what it holds, or why it is refused
  std::string options;  // qorflash's options after "-f FILE", if any
  std::vector<uint8_t> bytes;
};

// A full image of the next version, an image of each partition the firmware
// lists, one with every instance of the first listed partition, and images
// the firmware's checks refuse (cut short, the other platform class).
std::vector<SampleImage> sampleImages(const UpdateClientState& firmware);

}  // namespace sim
