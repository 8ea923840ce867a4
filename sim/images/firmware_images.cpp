/*
 * Builds sample update images that fit a given simulated firmware state, along with variants meant
 * to be refused. The firmware's partition rows decide which instances go in, and the version is
 * one step above the running one. Partition declarations are filled in first, then turned into
 * bytes by the image builder. The full image is built before the others because the truncated
 * sample is cut from its bytes using the layout recorded with it.
 */
#include "sim/images/firmware_images.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace sim {

namespace {

constexpr uint32_t kCorporateClass = 1;
constexpr size_t kCodePayload = 3000;

// Takes the lowest byte first, so 0x52505446 gives "FTPR".
std::string tagText(uint32_t tag) {
  std::string text;
  for (int i = 0; i < 4; ++i) text.push_back(static_cast<char>(tag >> (8 * i)));
  return text;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

std::string versionText(const ImageVersion& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.hotfix) + "." +
         std::to_string(v.build);
}

// Only these two come as images of one partition; the others travel in full images.
bool partitionImageTag(const std::string& tag) { return tag == "WCOD" || tag == "LOCL"; }

// The firmware's rows once per tag and instance it wants next, in its order.
std::vector<UpdatePartition> wantedRows(const UpdateClientState& firmware) {
  std::vector<UpdatePartition> rows;
  for (const UpdatePartition& row : firmware.partitions) {
    // Rows that differ only in other fields collapse into the first one, so an instance is not put
    // into the full image twice.
    bool seen = std::any_of(rows.begin(), rows.end(), [&](const UpdatePartition& r) {
      return r.tag == row.tag && r.secondInstanceId == row.secondInstanceId;
    });
    if (!seen) rows.push_back(row);
  }
  return rows;
}

ImageDecl fullImage(const UpdateClientState& firmware, ImageVersion version) {
  ImageDecl image;
  image.partitions = {codePartition(firmware, "FTPR", version), codePartition(firmware, "NFTP", version)};
  // Sets NFTP apart from FTPR, which keeps the 0x11 of codePartition(). The rows that follow count
  // up from 0x33.
  image.partitions[1].pattern = 0x22;
  uint8_t pattern = 0x33;
  for (const UpdatePartition& row : wantedRows(firmware))
    image.partitions.push_back(
        instancePartition(tagText(row.tag), version, row.secondInstanceId, row.secondVersionWord, pattern++));
  return image;
}

}  // namespace

// The shift binds tighter than the mask, so this compares bits 20 to 23: 0x00100000 is corporate,
// 0x00200000 is not.
bool corporateClass(const UpdateClientState& firmware) { return (firmware.platformType >> 20 & 0xF) == kCorporateClass; }

ImageVersion nextVersion(ImageVersion v) {
  // Counts up like an odometer, from build to major: 1.2.3.65535 becomes 1.2.4.0. If every part is
  // at its maximum, the result wraps to 0.0.0.0. The pointers refer to the by-value copy, so the
  // caller's version is untouched.
  for (uint16_t* part : {&v.build, &v.hotfix, &v.minor, &v.major}) {
    if (*part != 0xFFFF) {
      ++*part;
      return v;
    }
    *part = 0;
  }
  return v;
}

PartitionDecl codePartition(const UpdateClientState& firmware, const std::string& tag, ImageVersion version) {
  PartitionDecl p;
  p.tag = tag;
  p.manifest.version = version;
  p.manifest.info = PartitionInfo{1, firmware.dataFormatVersion, 1, {}, {}};
  // The class comes from the firmware, so the partition matches it by default; sampleImages()
  // flips this field for the mismatch sample.
  p.manifest.platformClass = corporateClass(firmware);
  p.pattern = 0x11;
  p.payloadBytes = kCodePayload;
  return p;
}

PartitionDecl instancePartition(const std::string& tag, ImageVersion version, uint32_t instanceId,
                                uint32_t versionWord, uint8_t pattern, size_t payloadBytes) {
  PartitionDecl p;
  p.tag = tag;
  p.manifest.version = version;
  p.manifest.info = PartitionInfo{versionWord, 0, instanceId, {}, {}};
  p.pattern = pattern;
  p.payloadBytes = payloadBytes;
  return p;
}

// Gives a lone FTPR partition at the running version, not the next one, with a fill pattern of its
// own.
std::vector<uint8_t> restorePointOf(const UpdateClientState& firmware) {
  const FirmwareVersion& r = firmware.running;
  PartitionDecl ftpr = codePartition(firmware, "FTPR", {r.major, r.minor, r.hotfix, r.build});
  ftpr.pattern = 0x5A;
  return buildPartition(ftpr);
}

std::vector<SampleImage> sampleImages(const UpdateClientState& firmware) {
  const FirmwareVersion& r = firmware.running;
  ImageVersion next = nextVersion({r.major, r.minor, r.hotfix, r.build});
  std::vector<SampleImage> images;

  ImageLayout layout;
  std::vector<uint8_t> full = buildImage(fullImage(firmware, next), &layout);
  images.push_back({"full.bin", "full update to " + versionText(next), "", full});

  std::vector<UpdatePartition> rows = wantedRows(firmware);
  std::vector<std::string> done;
  for (const UpdatePartition& row : rows) {
    std::string tag = tagText(row.tag);
    // Each tag yields one image even when the firmware lists several instances of it.
    if (!partitionImageTag(tag) || std::find(done.begin(), done.end(), tag) != done.end()) continue;
    done.push_back(tag);
    // The last row of a tag names the instance a partial update sends.
    auto last = std::find_if(firmware.partitions.rbegin(), firmware.partitions.rend(),
                             [&](const UpdatePartition& p) { return p.tag == row.tag; });
    images.push_back({lower(tag) + ".bin", tag + " partition, instance " + hex(last->secondInstanceId),
                      "-partid " + lower(tag),
                      buildPartition(instancePartition(tag, next, last->secondInstanceId, last->secondVersionWord,
                                                       0x40))});
  }

  // Without a WCOD or LOCL row there is no partition to send alone, and this sample is left out.
  if (!done.empty()) {
    // Every instance the firmware names for the partition, one after another.
    std::string tag = done.front();
    uint32_t word = 0;
    std::vector<uint32_t> instances;
    for (const UpdatePartition& p : firmware.partitions) {
      if (tagText(p.tag) != tag) continue;
      // The last matching row wins, and its version word is used for all the instances.
      word = p.secondVersionWord;
      // Rows with instances (1, 2) and (1, 3) give 1, 2, 3: repeats are dropped and the first-seen
      // order is kept. At least one row matches, since the tag came from these rows, so
      // instances.front() below is valid.
      for (uint32_t id : {p.firstInstanceId, p.secondInstanceId})
        if (std::find(instances.begin(), instances.end(), id) == instances.end()) instances.push_back(id);
    }
    std::vector<uint8_t> bytes;
    std::string ids;
    uint8_t pattern = 0x60;
    for (uint32_t id : instances) {
      std::vector<uint8_t> one = buildPartition(instancePartition(tag, next, id, word, pattern++));
      bytes.insert(bytes.end(), one.begin(), one.end());
      ids += (ids.empty() ? "" : ", ") + hex(id);
    }
    images.push_back({"instance.bin", tag + " partition in instances " + ids,
                      "-partid " + lower(tag) + " -instid " + hex(instances.front()), bytes});
  }

  // Index 1 is NFTP because fullImage() declares it second. With an offset of 4096 and a length of
  // 3000, the copy would end after 5596 bytes, halfway through the partition.
  std::vector<uint8_t> truncated(full.begin(), full.begin() + layout.partitions[1].offset + layout.partitions[1].length / 2);
  images.push_back({"truncated.bin", "full.bin cut short in its NFTP partition, refused as an invalid file", "",
                    truncated});

  ImageDecl otherClass = fullImage(firmware, next);
  // Only the first partition, FTPR, changes class; the rest of the image is the same as in
  // full.bin.
  otherClass.partitions[0].manifest.platformClass = !corporateClass(firmware);
  images.push_back({"wrong-sku.bin", "full image for the other platform class, refused as a SKU mismatch", "",
                    buildImage(otherClass)});
  return images;
}

}  // namespace sim
