/*
 * Builds update images in memory by declaring partitions and handing them to the simulator's image
 * builder. One helper declares a partition and another a sound four-partition image; the damaged
 * seeds start from a fresh copy of that image and change a single aspect. Nothing is cached, so
 * each call builds its bytes anew.
 */
#include "tests/fuzz/qorflash_fuzz.h"

#include "sim/images/image_builder.h"

namespace qorfuzz {

namespace {

using sim::ImageDecl;
using sim::PartitionDecl;
using sim::PartitionInfo;

// Version and payload size are the same for every partition; tag, instance, version word and fill
// pattern tell them apart.
PartitionDecl Partition(const std::string& tag, uint32_t instanceId, uint32_t versionWord, uint8_t pattern) {
  PartitionDecl p;
  p.tag = tag;
  p.manifest.version = {16, 1, 30, 2000};
  p.manifest.info = PartitionInfo{versionWord, 0, instanceId, {}, {}};
  p.pattern = pattern;
  p.payloadBytes = 200;
  return p;
}

// The order is relied on below: WCOD is at index 2, where seeds replace it or override its table
// entry.
ImageDecl Full() {
  ImageDecl image;
  image.partitions = {Partition("FTPR", 1, 1, 0x11), Partition("NFTP", 1, 1, 0x22),
                      Partition("WCOD", 0x3A2, 0x50001, 0x33), Partition("LOCL", 1, 0x20001, 0x44)};
  return image;
}

}  // namespace

std::vector<uint8_t> DesktopFullImage() { return sim::buildImage(Full()); }
std::vector<uint8_t> DesktopWcodPartition() { return sim::buildPartition(Partition("WCOD", 0x3A2, 0x50001, 0x33)); }
std::vector<uint8_t> DesktopRestorePoint() { return sim::buildPartition(Partition("FTPR", 1, 1, 0x11)); }

std::vector<std::pair<std::string, std::vector<uint8_t>>> SeedImages() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> images;
  images.emplace_back("full.bin", DesktopFullImage());

  ImageDecl withUpdt = Full();
  withUpdt.trailing = {Partition("WCOD", 0x3A3, 0x50001, 0x55), Partition("UPDT", 1, 1, 0x66)};
  images.emplace_back("full-trailing.bin", sim::buildImage(withUpdt));

  // Instance 0x3A2 moves behind the image and 0x3A1 takes its place, so a search must go past the
  // first WCOD to find it.
  ImageDecl otherCard = Full();
  otherCard.partitions[2] = Partition("WCOD", 0x3A1, 0x50001, 0x33);
  otherCard.trailing = {Partition("WCOD", 0x3A2, 0x50001, 0x77)};
  images.emplace_back("full-second-instance.bin", sim::buildImage(otherCard));

  images.emplace_back("wcod.bin", DesktopWcodPartition());
  images.emplace_back("locl.bin", sim::buildPartition(Partition("LOCL", 1, 0x20001, 0x44)));
  images.emplace_back("restore-point.bin", DesktopRestorePoint());

  ImageDecl zeroLength = Full();
  zeroLength.trailing = {Partition("LOCL", 9, 1, 0x88)};
  // The dereference holds because Partition always sets info.
  zeroLength.trailing[0].manifest.info->length = 0;
  images.emplace_back("trailing-length-0.bin", sim::buildImage(zeroLength));

  ImageDecl longTable = Full();
  // The table claims 1000 entries although only four partitions are declared.
  longTable.entryCount = 1000;
  images.emplace_back("long-table.bin", sim::buildImage(longTable));

  ImageDecl cut = Full();
  cut.truncateTo = 0x3100;
  images.emplace_back("cut.bin", sim::buildImage(cut));

  // A table entry pointing outside the file: its partition information is missing.
  ImageDecl outside = Full();
  // Overrides go by position: two empty ones come before the one for WCOD.
  outside.entryOverrides = {{}, {}, {0x7FFFFFF0u, {}}};
  images.emplace_back("entry-outside.bin", sim::buildImage(outside));
  return images;
}

}  // namespace qorfuzz
