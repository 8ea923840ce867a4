// The image code on images built from declarations: kinds of image,
// directories, manifests and extensions, the partition walks, payload
// assembly, versions, and what damaged images give.
#include "tools/qorflash/fwu_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim/images/image_builder.h"
#include "tests/support/io.h"
#include "tools/qorflash/fwu_errors.h"

namespace {

using sim::buildImage;
using sim::buildPartition;
using sim::ImageDecl;
using sim::ImageLayout;
using sim::PartitionDecl;
using sim::PartitionInfo;
using sim::tagValue;

// Builds images and single partitions in memory from declarations, damages some of them, and
// checks what the image code makes of the bytes. The helpers at the top make declarations, which a
// test alters before the builder turns them into bytes, or alters as bytes afterwards. The tests
// follow the path of an update: kind of image, manifest, partition walk, payload, then versions
// and file reading. The image code keeps a copy of the first partition table it parses for the
// whole process, so tests that depend on the table call FreeFptCopy first.
PartitionDecl Partition(const std::string& tag, uint32_t instanceId = 1, uint32_t versionWord = 0x10001,
                        uint8_t pattern = 0x10) {
  PartitionDecl p;
  p.tag = tag;
  p.manifest.version = {16, 1, 30, 2000};
  p.manifest.info = PartitionInfo{versionWord, 0, instanceId, {}, {}};
  p.pattern = pattern;
  return p;
}

// The order matters to the tests, which change partitions by index: 0 is FTPR, 1 is NFTP and 2 is
// WCOD.
ImageDecl Full() {
  ImageDecl image;
  image.partitions = {Partition("FTPR"), Partition("NFTP"), Partition("WCOD", 0x3A2, 0x50001)};
  return image;
}

uint32_t TypeOf(const std::vector<uint8_t>& bytes) {
  // An empty vector may return a null pointer, and null is an error of its own. One spare byte
  // with length 0 tests the empty image instead.
  static const uint8_t kNothing[1] = {};
  // 99 is no expected type, so a call that forgets to set the type is noticed.
  uint32_t type = 99;
  const uint8_t* data = bytes.empty() ? kNothing : bytes.data();
  EXPECT_EQ(DetermineImageType(data, static_cast<uint32_t>(bytes.size()), &type), 0u);
  return type;
}

// Reads the partition at the given offset and checks the status on the way, so callers that expect
// a failure can ignore the returned record.
FWU_PARTITION_INFO InfoAt(const std::vector<uint8_t>& bytes, uint32_t at, uint32_t expected = 0) {
  FWU_PARTITION_INFO info{};
  EXPECT_EQ(GetUpvAndInstanceID(bytes.data(), static_cast<uint32_t>(bytes.size()), at, &info), expected);
  return info;
}

TEST(ImageType, IsTakenFromTheTableOrThePartitionsName) {
  ImageDecl noLength = Full();
  // The override applies to the first row, FTPR: its offset stays as built and its length becomes
  // 0.
  noLength.entryOverrides = {{{}, 0}};
  ImageDecl onlyOne = Full();
  // Removes NFTP, which leaves FTPR as the one code partition beside WCOD.
  onlyOne.partitions.erase(onlyOne.partitions.begin() + 1);
  ImageDecl empty = Full();
  empty.entryCount = 0;
  ImageDecl twoFtpr = Full();
  twoFtpr.partitions[1].tag = "FTPR";
  // With a table, two usable code partitions make a full image, and two FTPR rows do as well.
  // Without one, the partition's own name decides, and fewer than 16 bytes are no image of a known
  // kind.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t type;
  } cases[] = {
      {"full image", buildImage(Full()), FWU_IMAGE_FULL},
      {"two FTPR entries", buildImage(twoFtpr), FWU_IMAGE_FULL},
      {"FTPR of length 0", buildImage(noLength), FWU_IMAGE_OTHER},
      {"one code partition", buildImage(onlyOne), FWU_IMAGE_OTHER},
      {"no entries", buildImage(empty), FWU_IMAGE_OTHER},
      {"WCOD partition", buildPartition(Partition("WCOD")), FWU_IMAGE_PARTITION},
      {"LOCL partition", buildPartition(Partition("LOCL")), FWU_IMAGE_PARTITION},
      {"FTPR partition", buildPartition(Partition("FTPR")), FWU_IMAGE_RESTORE_POINT},
      {"NFTP partition", buildPartition(Partition("NFTP")), FWU_IMAGE_RESTORE_POINT},
      {"MDMV partition", buildPartition(Partition("MDMV")), FWU_IMAGE_OTHER},
      {"nothing", {}, FWU_IMAGE_OTHER},
      {"fifteen bytes", std::vector<uint8_t>(15, 'W'), FWU_IMAGE_OTHER},
  };
  for (const Case& c : cases) EXPECT_EQ(TypeOf(c.bytes), c.type) << c.name;
  uint32_t type = 0;
  EXPECT_EQ(DetermineImageType(nullptr, 0, &type), FWU_NULL_POINTER);
}

TEST(ImageType, CountsOnlyCodePartitionsThatLieInTheFile) {
  ImageLayout layout;
  std::vector<uint8_t> bytes = buildImage(Full(), &layout);
  // The file now ends one byte before NFTP does, so a single code partition remains.
  bytes.resize(layout.partitions[1].offset + layout.partitions[1].length - 1);
  EXPECT_EQ(TypeOf(bytes), FWU_IMAGE_OTHER);
  ImageDecl wrapping = Full();
  // In 32 bits the sum is 0x100, which would look like an end inside the file.
  wrapping.entryOverrides = {{}, {0xFFFFFF00u, 0x200u}};  // offset + length wraps past 4 GiB
  EXPECT_EQ(TypeOf(buildImage(wrapping)), FWU_IMAGE_OTHER);
}

TEST(Manifest, SizeMustLieBetween162And2048Dwords) {
  struct Case {
    // Both limits are included. The size counts dwords, so the range is 648 to 8192 bytes.
    uint32_t dwords;
    uint32_t result;
  } cases[] = {{161, FWU_IMAGE_NO_PARTITION}, {162, 0}, {2048, 0}, {2049, FWU_IMAGE_NO_PARTITION}};
  for (const Case& c : cases) {
    PartitionDecl p = Partition("WCOD");
    p.manifest.sizeDwords = c.dwords;
    InfoAt(buildPartition(p), 0, c.result);
  }
}

TEST(Manifest, ItsPartitionInformationIsRead) {
  PartitionDecl p = Partition("LOCL", 0x1234, 0xABCD0001);
  std::vector<uint8_t> bytes = buildPartition(p);
  FWU_PARTITION_INFO info = InfoAt(bytes, 0);
  EXPECT_EQ(info.Tag, tagValue("LOCL"));
  EXPECT_EQ(info.InstanceId, 0x1234u);
  EXPECT_EQ(info.VersionWord, 0xABCD0001u);
  // The length recorded in the manifest covers the whole partition, which here is the whole
  // buffer.
  EXPECT_EQ(info.Length, bytes.size());
}

TEST(Manifest, EveryMissingPieceMeansNoPartition) {
  // Six copies get one defect each and the seventh stays usable. Without that control, the
  // refusals could come from a fault common to all seven.
  std::vector<PartitionDecl> broken(7, Partition("WCOD"));
  broken[0].directory = false;
  // The entry's name must match exactly: neither a longer ending nor a longer partition name is
  // taken.
  broken[1].manifestName = "WCOD.mani";
  broken[2].manifestName = "WCODX.man";
  broken[3].manifest.marker = false;
  broken[4].manifest.info.reset();
  broken[5].manifest.headerDwords = 162;
  broken[6].manifest.info->tag = "WCOD";  // still fine: the control
  for (size_t i = 0; i + 1 < broken.size(); ++i) InfoAt(buildPartition(broken[i]), 0, FWU_IMAGE_NO_PARTITION);
  InfoAt(buildPartition(broken.back()), 0, 0);
  FWU_PARTITION_INFO info{};
  // Null data is reported as a file that did not open, where DetermineImageType gives
  // FWU_NULL_POINTER.
  EXPECT_EQ(GetUpvAndInstanceID(nullptr, 0, 0, &info), FWU_FILE_OPEN_FAILED);
}

// Where the directory and the manifest put their pieces: a partition of the
// builder's layout (one directory entry at 16, the manifest at 40 with its
// partition information at 168), changed in one place.
TEST(Manifest, PiecesAreFoundWhereTheLayoutPutsThem) {
  const std::vector<uint8_t> plain = buildPartition(Partition("WCOD", 0x3A2));
  // Overwrites one 32-bit field. memcpy is used because the offset need not be aligned for a
  // uint32_t.
  auto put = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); };
  // Another entry before the manifest's, 24 bytes on; the manifest moves with it.
  std::vector<uint8_t> second(plain.begin(), plain.begin() + 16);
  // The 16-byte header and one 24-byte entry end at 40, where the original entry is then appended.
  second.resize(40, 0);
  // The eight characters fill the name's start without a terminator, and the zeros from the resize
  // follow them.
  std::memcpy(second.data() + 16, "WCOD.met", 8);
  second.insert(second.end(), plain.begin() + 16, plain.end());
  // The entry count at offset 4 must become 2, or the walk would end before the manifest's entry.
  put(second, 4, 2);
  // The manifest moved from 40 to 64, and the offset field lies 12 bytes into its entry.
  put(second, 40 + 12, 64);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t result;
  } cases[] = {
      {"as built", plain, 0},
      {"the manifest's entry second", second, 0},
      {"bits above the offset's 25 ignored", plain, 0},
      {"bit 24 of the offset is the offset's", plain, FWU_IMAGE_NO_PARTITION},
      {"partition information of 63 bytes", plain, FWU_IMAGE_NO_PARTITION},
  };
  // Bits 25 to 31 are set and must be masked off, which leaves 40.
  put(cases[2].bytes, 16 + 12, 0xFE000000u | 40);
  // Bit 24 is part of the offset, so this one points 16 MiB past the manifest and out of the
  // partition.
  put(cases[3].bytes, 16 + 12, 0x01000000u | 40);
  put(cases[4].bytes, 168 + 4, 63);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FWU_PARTITION_INFO info = InfoAt(c.bytes, 0, c.result);
    if (c.result == 0) {
      // The instance id proves that the right manifest was read, not just that some manifest was
      // accepted.
      EXPECT_EQ(info.InstanceId, 0x3A2u);
    }
  }
}

TEST(Manifest, NoReadLeavesATruncatedPartition) {
  std::vector<uint8_t> whole = buildPartition(Partition("WCOD"));
  // The statuses are ignored, since a prefix may be accepted or refused. What counts is that no
  // call reads beyond the bytes it was given, which a memory checker reports.
  for (size_t length = 0; length < 800; ++length) {
    // Each prefix in a block of its own size, so a read past it is caught.
    std::vector<uint8_t> prefix(whole.begin(), whole.begin() + static_cast<long>(length));
    FWU_PARTITION_INFO info{};
    GetUpvAndInstanceID(prefix.data(), static_cast<uint32_t>(prefix.size()), 0, &info);
    FWU_VERSION version{};
    GetImageVersion(prefix.data(), static_cast<uint32_t>(prefix.size()), &version);
    uint32_t type = 0;
    DetermineImageType(prefix.data(), static_cast<uint32_t>(prefix.size()), &type);
  }
}

// Lays extensions end to end, each with its type and length in the first 8 bytes and zeros after.
// At least those 8 bytes are written even for a smaller length, so a false length can be declared
// without losing the head.
std::vector<uint8_t> Extensions(std::initializer_list<std::pair<uint32_t, uint32_t>> list) {
  std::vector<uint8_t> region;
  for (auto [type, length] : list) {
    size_t at = region.size();
    region.resize(at + std::max<uint32_t>(length, 8), 0);
    std::memcpy(region.data() + at, &type, 4);
    std::memcpy(region.data() + at + 4, &length, 4);
  }
  return region;
}

TEST(Extensions, AreWalkedByTheirLengthsUntilOneIsBroken) {
  auto found = [](const std::vector<uint8_t>& region, uint32_t type) {
    return FindExtension(region.data(), static_cast<uint32_t>(region.size()), type);
  };
  // The result is the offset from the region's start: 0, then 16, then 16 + 64 = 80. A type that
  // is not there gives -1.
  std::vector<uint8_t> good = Extensions({{5, 16}, {3, 64}, {12, 48}});
  EXPECT_EQ(found(good, 5), 0);
  EXPECT_EQ(found(good, 3), 16);
  EXPECT_EQ(found(good, 12), 80);
  EXPECT_EQ(found(good, 7), -1);
  EXPECT_EQ(found(Extensions({{5, 7}, {3, 64}}), 3), -1);  // shorter than its head
  std::vector<uint8_t> past = Extensions({{5, 16}, {3, 64}});
  // The second extension runs from 16 to 80, so cutting the region at 70 leaves its head whole and
  // its body short.
  past.resize(70);
  EXPECT_EQ(found(past, 3), -1);  // runs past the region
  // Seven bytes cannot hold a head. Type 0 is asked for because the zeros would match it if they
  // were read.
  EXPECT_EQ(found(std::vector<uint8_t>(7, 0), 0), -1);
  EXPECT_EQ(FindExtension(nullptr, 100, 3), -1);
}

TEST(Table, GivesTheHighestPartitionEndAndIsCopiedOnce) {
  FreeFptCopy();  // a table copied by an earlier test in this process
  ImageLayout layout;
  std::vector<uint8_t> first = buildImage(Full(), &layout);
  uint32_t end = 0;
  EXPECT_EQ(ParsingImageForFPT(first.data(), static_cast<uint32_t>(first.size()), &end), 0u);
  // WCOD is the last partition of the image, so its end is the highest.
  EXPECT_EQ(end, layout.partitions[2].offset + layout.partitions[2].length);
  // Another image in the same run is seen through the first one's table.
  ImageDecl shorter = Full();
  // Without WCOD this image ends lower, which tells the two tables apart.
  shorter.partitions.pop_back();
  std::vector<uint8_t> second = buildImage(shorter);
  uint32_t again = 0;
  EXPECT_EQ(ParsingImageForFPT(second.data(), static_cast<uint32_t>(second.size()), &again), 0u);
  EXPECT_EQ(again, end);
  // The second image's own table is read from here on, but the end is both input and output and
  // already holds the higher value.
  FreeFptCopy();
  EXPECT_EQ(ParsingImageForFPT(second.data(), static_cast<uint32_t>(second.size()), &again), 0u);
  EXPECT_EQ(again, end);  // only ever raised
  // Starting from 0 gives the second image's own end, so a caller has to clear the variable
  // between images.
  uint32_t fresh = 0;
  FreeFptCopy();
  EXPECT_EQ(ParsingImageForFPT(second.data(), static_cast<uint32_t>(second.size()), &fresh), 0u);
  EXPECT_LT(fresh, end);
}

TEST(Table, MustBeThereAndFitTheImage) {
  FreeFptCopy();  // a table copied by an earlier test in this process
  std::vector<uint8_t> partition = buildPartition(Partition("WCOD"));
  uint32_t end = 0;
  EXPECT_EQ(ParsingImageForFPT(partition.data(), static_cast<uint32_t>(partition.size()), &end),
            FWU_IMAGE_NO_TABLE);
  ImageDecl claimsMore = Full();
  claimsMore.entryCount = 200;  // 201 rows of 32 bytes do not fit in the image
  std::vector<uint8_t> bytes = buildImage(claimsMore);
  // The 201 rows need 6432 bytes, more than the 4096 kept here.
  bytes.resize(4096);
  EXPECT_EQ(ParsingImageForFPT(bytes.data(), static_cast<uint32_t>(bytes.size()), &end), FWU_INVALID_FILE);
  ImageDecl huge = Full();
  // One more row than this is 2^32, so a 32-bit table size would wrap to 0 and seem to fit.
  huge.entryCount = 0xFFFFFFFFu;
  bytes = buildImage(huge);
  EXPECT_EQ(ParsingImageForFPT(bytes.data(), static_cast<uint32_t>(bytes.size()), &end), FWU_INVALID_FILE);
  EXPECT_EQ(ParsingImageForFPT(nullptr, 0, &end), FWU_NULL_POINTER);
}

// Holds a chain of partitions and the list a walk fills. The list, its count and the found flag
// persist between calls in one test, so a later walk starts from what an earlier one left.
class Walk : public ::testing::Test {
 protected:
  // Three partitions one after another.
  Walk() {
    for (const PartitionDecl& p : {Partition("LOCL", 1, 0x20001, 0x10), Partition("WCOD", 7, 0x50002, 0x20),
                                   Partition("WCOD", 8, 0x50003, 0x30)}) {
      // The size before the append is the offset at which this partition starts.
      offsets.push_back(static_cast<uint32_t>(bytes.size()));
      std::vector<uint8_t> one = buildPartition(p);
      bytes.insert(bytes.end(), one.begin(), one.end());
    }
  }
  // Walks the whole chain with the list's capacity of 2. The status says whether the walk was
  // sound, and found says whether a match was met.
  uint32_t walk(uint32_t tag, uint32_t instance, uint32_t word, int mode, uint32_t start = 0) {
    return LoadUpvAndInstanceID(bytes.data(), static_cast<uint32_t>(bytes.size()), start, tag, instance, word,
                                items, &count, 2, &found, mode);
  }

  std::vector<uint8_t> bytes;
  std::vector<uint32_t> offsets;
  FWU_PARTITION_ITEM items[2] = {};
  uint32_t count = 0;
  int found = -1;
};

TEST_F(Walk, SelectTakesTheInstanceWhoseVersionMatchesInItsUpperHalf) {
  // 0x5FFFF and 0x50003 share the upper half 5, so they match, and the item keeps the partition's
  // own word. Instance 7 has the same upper half but the wrong instance.
  EXPECT_EQ(walk(tagValue("WCOD"), 8, 0x5FFFF, FWU_WALK_SELECT), 0u);
  EXPECT_EQ(found, 1);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(items[0].Offset, offsets[2]);
  EXPECT_EQ(items[0].VersionWord, 0x50003u);
  EXPECT_EQ(items[0].InstanceId, 8u);
  EXPECT_EQ(items[0].Order, 0u);
  // Finding nothing is no error: the status is still 0, and the caller must look at found.
  EXPECT_EQ(walk(tagValue("WCOD"), 8, 0x60003, FWU_WALK_SELECT), 0u);  // another upper half
  EXPECT_EQ(found, 0);
  EXPECT_EQ(walk(tagValue("WCOD"), 7, 0x50000, FWU_WALK_SELECT, static_cast<uint32_t>(bytes.size())), 0u);
  EXPECT_EQ(found, 0);  // nothing after the start
}

TEST_F(Walk, SubstituteReplacesTheListedItemOfTheSameVersion) {
  // The list holds instance 7 at version 0x50003. The walk brings instance 8 of that version, so
  // offset and instance change while Order stays 4 and keeps the item's place in the payload.
  items[0] = {tagValue("WCOD"), 0x50003, 7, 0, 10, 4};
  count = 1;
  EXPECT_EQ(walk(tagValue("WCOD"), 8, 0, FWU_WALK_SUBSTITUTE), 0u);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(items[0].Offset, offsets[2]);
  EXPECT_EQ(items[0].InstanceId, 8u);
  EXPECT_EQ(items[0].Order, 4u);
  // The whole word is compared here: 0x50009 has the same upper half and would pass in select
  // mode.
  items[0].VersionWord = 0x50009;  // no longer the partition's
  EXPECT_EQ(walk(tagValue("WCOD"), 8, 0, FWU_WALK_SUBSTITUTE), 0u);
  EXPECT_EQ(found, 0);
}

TEST_F(Walk, StopsOnWhatIsNotAPartitionAndOnALengthThatGoesNowhere) {
  std::vector<uint8_t> garbage = bytes;
  // The garbage sits between the first two partitions, so the walk fails there although the
  // instance asked for lies further on.
  garbage.insert(garbage.begin() + offsets[1], 32, 0xEE);
  int any = 0;
  EXPECT_EQ(LoadUpvAndInstanceID(garbage.data(), static_cast<uint32_t>(garbage.size()), 0, tagValue("WCOD"), 8, 0x50000,
                                 items, &count, 2, &any, FWU_WALK_SELECT),
            FWU_INTERNAL_ERROR);
  // A length of 0 would walk in place; one that wraps would walk back.
  for (uint32_t length : {0u, 0xFFFFFFF0u}) {
    // The odd partition goes last and instance 99 does not exist, so the walk has to reach it.
    // Adding 0xFFFFFFF0 in 32 bits is the same as going back 16 bytes.
    PartitionDecl stuck = Partition("LOCL");
    stuck.manifest.info->length = length;
    std::vector<uint8_t> image = bytes;
    std::vector<uint8_t> last = buildPartition(stuck);
    image.insert(image.end(), last.begin(), last.end());
    EXPECT_EQ(LoadUpvAndInstanceID(image.data(), static_cast<uint32_t>(image.size()), 0, tagValue("WCOD"), 99, 0x50000,
                                   items, &count, 2, &any, FWU_WALK_SELECT),
              FWU_INVALID_FILE)
        << length;
  }
  // A length past the end just ends the walk.
  PartitionDecl far = Partition("LOCL");
  // This length is large but does not wrap from offset 0, so the next position is simply beyond
  // the image.
  far.manifest.info->length = 0x7FFFFFF0u;
  std::vector<uint8_t> image = buildPartition(far);
  EXPECT_EQ(LoadUpvAndInstanceID(image.data(), static_cast<uint32_t>(image.size()), 0, tagValue("WCOD"), 8, 0x50000,
                                 items, &count, 2, &any, FWU_WALK_SELECT),
            0u);
  EXPECT_EQ(any, 0);
}

TEST_F(Walk, NeverAppendsBeyondTheList) {
  // The list is marked full and LOCL matches by tag, instance and upper half. The walk must report
  // an error instead of writing to a third item.
  count = 2;
  EXPECT_EQ(walk(tagValue("LOCL"), 1, 0x20000, FWU_WALK_SELECT), FWU_INVALID_FILE);
}

TEST(Payload, IsAssembledInTheItemsOrder) {
  std::vector<uint8_t> image = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  // Sorted by Order, the last field, the pieces are "abc" from 0, "gh" from 6 and "d" from 3.
  // Order counts from 1.
  FWU_PARTITION_ITEM items[] = {{1, 0, 0, 6, 2, 2}, {2, 0, 0, 0, 3, 1}, {3, 0, 0, 3, 1, 3}};
  uint8_t payload[6] = {};
  EXPECT_EQ(ExtractPartitionsToBuffer(image.data(), 8, payload, sizeof payload, items, 3), 0u);
  EXPECT_EQ(std::string(payload, payload + 6), "abcghd");
}

TEST(Payload, RefusesAGapAnItemOutsideTheImageAndTooLittleRoom) {
  std::vector<uint8_t> image(8, 'x');
  uint8_t payload[8] = {};
  // The orders are 1 and 3. With no item of order 2 the payload cannot be put together.
  FWU_PARTITION_ITEM gap[] = {{1, 0, 0, 0, 2, 1}, {2, 0, 0, 2, 2, 3}};
  EXPECT_EQ(ExtractPartitionsToBuffer(image.data(), 8, payload, 8, gap, 2), FWU_UPDATE_FAILED);
  // 6 + 3 is 9, one byte beyond the image.
  FWU_PARTITION_ITEM outside[] = {{1, 0, 0, 6, 3, 1}};
  EXPECT_EQ(ExtractPartitionsToBuffer(image.data(), 8, payload, 8, outside, 1), FWU_INVALID_FILE);
  // The sum wraps to 1 in 32 bits, which would seem to lie inside.
  FWU_PARTITION_ITEM wrapping[] = {{1, 0, 0, 0xFFFFFFFFu, 2, 1}};
  EXPECT_EQ(ExtractPartitionsToBuffer(image.data(), 8, payload, 8, wrapping, 1), FWU_INVALID_FILE);
  // The item fits the image, but needs 8 bytes where the payload has room for 7.
  FWU_PARTITION_ITEM big[] = {{1, 0, 0, 0, 8, 1}};
  EXPECT_EQ(ExtractPartitionsToBuffer(image.data(), 8, payload, 7, big, 1), FWU_INVALID_FILE);
}

TEST(Payload, DuplicatesAreCountedByTagAndInstance) {
  // The first two items differ in version alone, so they count once. Another instance or another
  // tag counts separately, which makes three.
  FWU_PARTITION_ITEM items[] = {{1, 0, 5, 0, 0, 0}, {1, 9, 5, 0, 0, 0}, {1, 0, 6, 0, 0, 0}, {2, 0, 5, 0, 0, 0}};
  EXPECT_EQ(_countNonDuplicates(items, 4), 3u);
  EXPECT_EQ(_countNonDuplicates(items, 0), 0u);
}

TEST(Versions, CompareComponentByComponent) {
  struct Case {
    FWU_VERSION a, b;
    int sign;
  } cases[] = {
      {{1, 2, 3, 4}, {1, 2, 3, 4}, 0}, {{2, 0, 0, 0}, {1, 9, 9, 9}, 1}, {{1, 2, 3, 4}, {1, 2, 3, 5}, -1},
      {{1, 3, 0, 0}, {1, 2, 65535, 65535}, 1}, {{0, 0, 0, 65535}, {0, 0, 1, 0}, -1},
  };
  for (const Case& c : cases) {
    int r = VersionCompare(&c.a, &c.b);
    // Just the sign of the result is meaningful, so it is reduced to -1, 0 or 1 before comparing.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
  FWU_VERSION v{};
  EXPECT_EQ(VersionCompare(nullptr, &v), FWU_NO_MEMORY);
}

TEST(Versions, AnImageShowsItsFtprVersion) {
  FreeFptCopy();  // a table copied by an earlier test in this process
  ImageDecl image = Full();
  image.partitions[0].manifest.version = {20, 1, 2, 3};
  image.partitions[1].manifest.version = {30, 0, 0, 0};
  // With NFTP first, a lookup that took the first row would return 30 instead of 20.
  std::swap(image.partitions[0], image.partitions[1]);  // NFTP first in the table
  std::vector<uint8_t> bytes = buildImage(image);
  FWU_VERSION v{};
  EXPECT_EQ(GetImageVersion(bytes.data(), static_cast<uint32_t>(bytes.size()), &v), 0u);
  EXPECT_EQ(v.Major, 20);
  EXPECT_EQ(v.Build, 3);

  FreeFptCopy();
  std::vector<uint8_t> alone = buildPartition(Partition("WCOD"));
  EXPECT_EQ(GetImageVersion(alone.data(), static_cast<uint32_t>(alone.size()), &v), 0u);
  // A lone partition has no table, so the version comes from its own manifest, where Partition()
  // put build 2000.
  EXPECT_EQ(v.Build, 2000);

  // A table without FTPR looks at offset 0, where no directory is.
  FreeFptCopy();
  ImageDecl noFtpr = Full();
  noFtpr.partitions.erase(noFtpr.partitions.begin());
  bytes = buildImage(noFtpr);
  EXPECT_EQ(GetImageVersion(bytes.data(), static_cast<uint32_t>(bytes.size()), &v), FWU_INVALID_FILE);
}

TEST(Files, AreReadWholeWithATerminator) {
  qortest::TempWorkingDirectory dir;
  dir.write("img.bin", std::string("\x01\x02\x03", 3));
  dir.write("empty.bin", "");
  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(CopyFileToBuffer("img.bin", &buffer, &length), 0u);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(buffer[2], 3);
  // The extra zero byte lies beyond the reported length, so length stays the file's size.
  EXPECT_EQ(buffer[3], 0);
  FreeMemory(buffer);
  // An empty file is a success with length 0, and its buffer is released like any other.
  ASSERT_EQ(CopyFileToBuffer("empty.bin", &buffer, &length), 0u);
  EXPECT_EQ(length, 0u);
  FreeMemory(buffer);
  EXPECT_EQ(CopyFileToBuffer("none.bin", &buffer, &length), FWU_FILE_OPEN_FAILED);
  // The failed call clears the pointer, which still held the address freed above.
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(CopyFileToBuffer(nullptr, &buffer, &length), FWU_FILE_OPEN_FAILED);
  EXPECT_EQ(CopyFileToBuffer(".", &buffer, &length), FWU_INVALID_FILE);  // not a regular file
  FreeMemory(nullptr);
}

// The whole file read once into memory of its own, with CopyFileToBuffer's
// results: what becomes of the file afterwards is not seen.
TEST(Files, AnImageFileIsReadOnceIntoMemoryOfItsOwn) {
  qortest::TempWorkingDirectory dir;
  // The extra 123 bytes make the size uneven, so a read loop that handles whole blocks alone would
  // lose the tail.
  std::string bytes(3 * 1024 * 1024 + 123, '\0');
  // The first term repeats every 256 bytes. The second shifts it from one 4096-byte block to the
  // next, so neighbouring blocks that were swapped would differ.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  dir.write("img.bin", bytes);
  dir.write("empty.bin", "");
  ImageFile image;
  ASSERT_EQ(image.Open("img.bin"), 0u);
  ASSERT_EQ(image.length(), bytes.size());
  EXPECT_EQ(std::memcmp(image.data(), bytes.data(), bytes.size()), 0);
  EXPECT_EQ(image.data()[image.length()], 0);
  // Rewritten in place, then cut short and removed.
  std::string other(bytes.size(), '\x5A');
  dir.write("img.bin", other);
  EXPECT_EQ(std::memcmp(image.data(), bytes.data(), bytes.size()), 0);
  // Were the data a mapping of the file, touching pages beyond the new end would raise SIGBUS.
  ASSERT_EQ(truncate("img.bin", 100), 0);
  ASSERT_EQ(std::remove("img.bin"), 0);
  EXPECT_EQ(std::memcmp(image.data(), bytes.data(), bytes.size()), 0);

  ImageFile empty;
  ASSERT_EQ(empty.Open("empty.bin"), 0u);
  EXPECT_EQ(empty.length(), 0u);
  // The pointer tells an empty file from one that did not open, since both have length 0.
  EXPECT_NE(empty.data(), nullptr);
  // The null needs the cast so that both list elements have one type.
  for (const char* path : {"none.bin", static_cast<const char*>(nullptr)}) {
    ImageFile none;
    EXPECT_EQ(none.Open(path), FWU_FILE_OPEN_FAILED);
    EXPECT_EQ(none.data(), nullptr);
  }
  // A directory is never taken for an image (how its size reads depends on
  // the file system, so only the refusal is checked).
  ImageFile directory;
  EXPECT_NE(directory.Open("."), 0u);
}

// Both ways an image file is read refuse what no image can be, before
// anything is read.
TEST(Files, OnlyARegularFileOfAnImagesSizeIsRead) {
  qortest::TempWorkingDirectory dir;
  // Sparse: sizes no image can have cost no disk, and must cost no memory.
  struct Case {
    // The limit itself is accepted and one byte more is refused. 3 GiB still fits in 32 bits, so
    // its refusal comes from the limit and not from a length that overflowed.
    const char* name;
    uint64_t size;
    uint32_t status;
  } cases[] = {
      {"largest.bin", kImageMaxSize, 0},
      {"larger.bin", kImageMaxSize + 1, FWU_INVALID_FILE},
      {"huge.bin", 3ull << 30, FWU_INVALID_FILE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write(c.name, "");
    // truncate lengthens the file without writing data, which is what keeps it sparse.
    ASSERT_EQ(truncate(c.name, static_cast<off_t>(c.size)), 0);
    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(CopyFileToBuffer(c.name, &buffer, &length), c.status);
    EXPECT_EQ(length, c.status == 0 ? c.size : 0u);
    EXPECT_EQ(buffer != nullptr, c.status == 0);
    FreeMemory(buffer);
    ImageFile image;
    EXPECT_EQ(image.Open(c.name), c.status);
    EXPECT_EQ(image.length(), c.status == 0 ? c.size : 0u);
  }
  // A FIFO with no writer would hold a blocking open for ever.
  ASSERT_EQ(mkfifo("fifo.bin", 0600), 0);
  // If an open does block, SIGALRM ends the process after 10 seconds, so the fault shows as a
  // failure and not as a hang. alarm(0) below cancels it.
  alarm(10);
  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(CopyFileToBuffer("fifo.bin", &buffer, &length), FWU_INVALID_FILE);
  EXPECT_EQ(buffer, nullptr);
  ImageFile fifo;
  EXPECT_EQ(fifo.Open("fifo.bin"), FWU_INVALID_FILE);
  EXPECT_EQ(fifo.data(), nullptr);
  alarm(0);
}

TEST(Files, BufferWalkStopsAtTheFirstBadPartition) {
  std::vector<uint8_t> bytes = buildPartition(Partition("LOCL"));
  PartitionDecl stuck = Partition("WCOD");
  // With length 0 the walk would stay on this partition, so returning at all is what is tested.
  stuck.manifest.info->length = 0;
  std::vector<uint8_t> second = buildPartition(stuck);
  bytes.insert(bytes.end(), second.begin(), second.end());
  DisplayBufferContent(bytes.data(), static_cast<uint32_t>(bytes.size()));  // returns
  // A null buffer must be noticed before the length of 100 is believed.
  DisplayBufferContent(nullptr, 100);
}

}  // namespace
