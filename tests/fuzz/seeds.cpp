// Writes the fuzz target's seed images, built from declarations like the
// tests' images: full images for the simulated desktop, partition and
// restore-point images, and a few damaged ones.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sim/images/image_builder.h"

namespace {

using sim::ImageDecl;
using sim::PartitionDecl;
using sim::PartitionInfo;

// Gives the declarations in this program one version and one payload size, so they differ just in
// tag, instance id, version word and pattern.
PartitionDecl Partition(const std::string& tag, uint32_t instanceId, uint32_t versionWord, uint8_t pattern) {
  PartitionDecl p;
  p.tag = tag;
  p.manifest.version = {16, 1, 30, 2000};
  p.manifest.info = PartitionInfo{versionWord, 0, instanceId, {}, {}};
  p.pattern = pattern;
  p.payloadBytes = 200;
  return p;
}

// FTPR, NFTP and the desktop's WCOD and LOCL instances.
ImageDecl Full() {
  ImageDecl image;
  // The order matters to callers: main replaces partitions[2], which has to stay the WCOD entry.
  image.partitions = {Partition("FTPR", 1, 1, 0x11), Partition("NFTP", 1, 1, 0x22),
                      Partition("WCOD", 0x3A2, 0x50001, 0x33), Partition("LOCL", 1, 0x20001, 0x44)};
  return image;
}

// The directory has to exist already, because an ofstream creates the file but not the folders
// above it.
void Write(const std::string& directory, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(directory + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  Write(dir, "full.bin", sim::buildImage(Full()));

  ImageDecl withUpdt = Full();
  // The trailing WCOD has instance id 0x3A3 while the one in the partition list keeps 0x3A2, so
  // the tag alone does not tell the two apart.
  withUpdt.trailing = {Partition("WCOD", 0x3A3, 0x50001, 0x55), Partition("UPDT", 1, 1, 0x66)};
  Write(dir, "full-trailing.bin", sim::buildImage(withUpdt));

  ImageDecl otherCard = Full();
  // Instance 0x3A1 takes the place of 0x3A2 in the list, which leaves 0x3A2 to be found just among
  // the trailing partitions.
  otherCard.partitions[2] = Partition("WCOD", 0x3A1, 0x50001, 0x33);
  otherCard.trailing = {Partition("WCOD", 0x3A2, 0x50001, 0x77)};
  Write(dir, "full-second-instance.bin", sim::buildImage(otherCard));

  Write(dir, "wcod.bin", sim::buildPartition(Partition("WCOD", 0x3A2, 0x50001, 0x33)));
  Write(dir, "locl.bin", sim::buildPartition(Partition("LOCL", 1, 0x20001, 0x44)));
  Write(dir, "restore-point.bin", sim::buildPartition(Partition("FTPR", 1, 1, 0x11)));

  ImageDecl zeroLength = Full();
  zeroLength.trailing = {Partition("LOCL", 9, 1, 0x88)};
  // The info can be dereferenced here because Partition() always fills it in.
  zeroLength.trailing[0].manifest.info->length = 0;
  Write(dir, "trailing-length-0.bin", sim::buildImage(zeroLength));

  ImageDecl longTable = Full();
  // The count claims 1000 entries where Full() declares four partitions.
  longTable.entryCount = 1000;
  Write(dir, "long-table.bin", sim::buildImage(longTable));

  ImageDecl cut = Full();
  cut.truncateTo = 0x3100;
  Write(dir, "cut.bin", sim::buildImage(cut));
  return 0;
}
