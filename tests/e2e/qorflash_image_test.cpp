// qorflash-sim given broken images: each kind of damage ends the run with
// its error, reads nothing outside the file and sends nothing.
#include <cstdlib>
#include <functional>

#include "tests/e2e/qorflash_e2e.h"

namespace qorflash_e2e {
namespace {

// Takes a good full image, damages one thing in it per case and runs the simulator on the result,
// then compares how the run ended. Most cases are declarations, which sim::buildImage turns into
// bytes just before the run. A run must exit with 1, leave no START note in the trace and end the
// console with the expected error text. That text carries the colour prefix from Error(), so a
// line in another colour would not match.
const std::string kInvalidFile = Error("\nError 8771: Invalid File. \n");
const std::string kSkuMismatch = Error("\nError 8704: Firmware update operation not initiated due to a SKU mismatch\n");
const std::string kInternal = Error("\nError 8707: Firmware update failed due to an internal error\n");

struct Broken {
  const char* name;
  ImageDecl image;
  std::vector<std::string> args;  // after "-f upd.bin -y"
  // Empty means no extra settings. The test skips with() in that case, since with("") would leave
  // a stray comma in the scenario: "desktop,".
  std::string scenario;           // settings on top of the desktop
  std::string shown;
};

// Starts from a fresh FullImage() on each call, so damage never carries over from one case to the
// next. The lambdas address partitions by index: 0 is FTPR, 1 NFTP, 2 WCOD and 3 LOCL.
ImageDecl With(std::function<void(ImageDecl&)> damage) {
  ImageDecl image = FullImage();
  damage(image);
  return image;
}

// Two firmware rows for WCOD: the image's partitions after the table are
// walked for the second instance.
const char* kTwoWcodRows = "partitions=WCOD:0x3B0:0x50000:0x3B2:0x50001+WCOD:0x3B1:0x50000:0x3B2:0x50001";

// Entry overrides go by position in the table, and empty braces leave an entry as built: {{}, {},
// {{}, 0x40000000u}} changes the third entry, WCOD, alone. The first value of a pair moves the
// entry and the second changes its length. The expected error differs with the kind of damage, so
// a new case has to state which one it ends in.
std::vector<Broken> Cases() {
  return {
      {"not an image", ImageDecl{{}, {}, {}, {}, false, std::vector<uint8_t>(5000, 0xA5), {}}, {}, "", kInvalidFile},
      {"an empty file", ImageDecl{{}, {}, {}, {}, false, {}, 0}, {}, "", kInvalidFile},
      {"a table without entries", With([](ImageDecl& i) { i.entryCount = 0; }), {}, "", kInvalidFile},
      {"a code partition of length 0", With([](ImageDecl& i) { i.entryOverrides = {{{}, 0}}; }), {}, "", kInvalidFile},
      {"a code partition past the end", With([](ImageDecl& i) { i.entryOverrides = {{{}, {}}, {0x7FFFFFF0u, {}}}; }),
       {}, "", kInvalidFile},
      {"a table longer than the file", With([](ImageDecl& i) { i.entryCount = 100000; }), {}, "", kInvalidFile},
      {"a file cut in the middle", With([](ImageDecl& i) { i.truncateTo = 0x2800; }), {}, "", kInvalidFile},
      {"no directory", With([](ImageDecl& i) { i.partitions[0].directory = false; }), {}, "", kSkuMismatch},
      {"no manifest entry", With([](ImageDecl& i) { i.partitions[0].manifestName = "FTPR.mani"; }), {}, "",
       kSkuMismatch},
      {"no manifest marker", With([](ImageDecl& i) { i.partitions[0].manifest.marker = false; }), {}, "",
       kSkuMismatch},
      {"a manifest too small", With([](ImageDecl& i) { i.partitions[0].manifest.sizeDwords = 161; }), {}, "",
       kSkuMismatch},
      {"a manifest too large", With([](ImageDecl& i) { i.partitions[0].manifest.sizeDwords = 2049; }), {}, "",
       kSkuMismatch},
      {"a header as long as the manifest",
       With([](ImageDecl& i) { i.partitions[0].manifest.headerDwords = 162; }), {}, "", kSkuMismatch},
      {"no platform class", With([](ImageDecl& i) { i.partitions[0].manifest.platformClass.reset(); }), {}, "",
       kSkuMismatch},
      {"a partition image for a full update", ImageDecl{{Instance("WCOD", kWcodInstance, kWcodWord)}, {}, {}, {}, false, {}, {}},
       {}, "", kInvalidFile},
      {"a WCOD entry running past the end", With([](ImageDecl& i) { i.entryOverrides = {{}, {}, {{}, 0x40000000u}}; }),
       {}, "", kInvalidFile},
      {"a WCOD entry outside the file", With([](ImageDecl& i) { i.entryOverrides = {{}, {}, {0x7FFFFFF0u, {}}}; }),
       {}, "", kInvalidFile},
      {"a WCOD without its partition information", With([](ImageDecl& i) { i.partitions[2].manifest.info.reset(); }),
       {}, "", kInvalidFile},
      {"a WCOD entry outside the file, partial update",
       With([](ImageDecl& i) { i.entryOverrides = {{}, {}, {0x7FFFFFF0u, {}}}; }), {"-partid", "wcod"}, "",
       kInvalidFile},
      {"something not a partition after the table",
       With([](ImageDecl& i) { i.tail = std::vector<uint8_t>(300, 0xEE); }), {}, kTwoWcodRows, kInternal},
      {"a partition of length 0 after the table", With([](ImageDecl& i) {
         i.trailing = {Instance("LOCL", 9, 1)};
         // A walk that steps forward by this length would stay where it is. A run that hangs on it
         // fails the timedOut check in ExpectClean.
         i.trailing[0].manifest.info->length = 0;
       }),
       {}, kTwoWcodRows, kInvalidFile},
      {"a partition of length 0 before the UPDT", With([](ImageDecl& i) {
         // LOCL stands in front of UPDT, so a walk has to get past the zero length to reach it.
         // The firmware's rows are the desktop's own here, and the run ends in the internal error,
         // not in Invalid File.
         i.trailing = {Instance("LOCL", 9, 1), Instance("UPDT", 1, 1)};
         i.trailing[0].manifest.info->length = 0;
       }),
       {}, "", kInternal},
      {"a partition whose length wraps", With([](ImageDecl& i) {
         i.trailing = {Instance("LOCL", 9, 1), Instance("UPDT", 1, 1)};
         // Added to an offset in 32 bits this wraps backwards: 0x1000 + 0xFFFFFF00 gives 0xF00,
         // which would look like a place inside the file.
         i.trailing[0].manifest.info->length = 0xFFFFFF00u;
       }),
       {}, "", kInvalidFile},
      {"an UPDT running past the end", With([](ImageDecl& i) {
         i.trailing = {Instance("UPDT", 1, 1)};
         // 0x100000 is 1 MiB against 2000 payload bytes. The end does not wrap in 32 bits, so this
         // is the plain case of a length that is too large.
         i.trailing[0].manifest.info->length = 0x100000;
       }),
       {}, "", kInvalidFile},
      {"a partial update from a restore point", ImageDecl{{Code("FTPR")}, {}, {}, {}, false, {}, {}},
       {"-partid", "wcod"}, "", kInvalidFile},
      {"a partial walk over a partition of length 0", With([](ImageDecl& i) {
         // The desktop wants instance 0x3A2. With 0x3A1 in the table the search has to go on to
         // the partitions behind it, where it meets the zero length.
         i.partitions[2] = Instance("WCOD", 0x3A1, kWcodWord);
         i.trailing = {Instance("WCOD", 0x3A3, kWcodWord)};
         i.trailing[0].manifest.info->length = 0;
       }),
       {"-partid", "wcod"}, "", kInvalidFile},
      {"an instance-id walk over a partition of length 0", With([](ImageDecl& i) {
         // Neither the table's 0x3A2 nor this 0x3A3 is the requested 3A9, so the search has to try
         // to step over this partition.
         i.trailing = {Instance("WCOD", 0x3A3, kWcodWord)};
         i.trailing[0].manifest.info->length = 0;
       }),
       {"-partid", "wcod", "-instid", "3A9"}, "", kInvalidFile},
  };
}

TEST(QorflashImage, EveryKindOfBrokenImageIsRefused) {
  for (const Broken& c : Cases()) {
    SCOPED_TRACE(c.name);
    Flash flash;
    if (!c.scenario.empty()) flash.with(c.scenario);
    std::vector<std::string> args = {"-f", "upd.bin", "-y"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = flash.file("upd.bin", sim::buildImage(c.image)).run(args);
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 1);
    // The failure message shows the last 300 characters. The size is checked first because size()
    // - 300 on a shorter output would wrap and make substr throw.
    EXPECT_TRUE(r.out.ends_with(c.shown)) << r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
    EXPECT_TRUE(Starts(r).empty()) << r.trace;
  }
}

// The sanitizer's allocator options with blocks above 1 GiB refused, as on a
// machine short of memory.
std::string WithAllocationCap() {
  // Options are joined with a colon, so an inherited a=1 becomes a=1:allocator_may_return_null=1
  // and so on, and the caller's settings are kept. In a build without the sanitizer the variable
  // has no effect.
  const char* inherited = std::getenv("ASAN_OPTIONS");
  std::string options = inherited != nullptr ? inherited : "";
  if (!options.empty()) options += ":";
  return options + "allocator_may_return_null=1:max_allocation_size_mb=1024";
}

TEST(QorflashImage, ALengthBeyondTheFileIsRefusedBeforeMemoryIsSetAsideForIt) {
  // 3840 MiB, above the cap of 1024 MB, so an attempt to reserve that much would be refused during
  // the run. The run must still end in Invalid File, as for any other bad length.
  static constexpr uint32_t kHuge = 0xF0000000u;
  ImageDecl hugeEntry = With([](ImageDecl& i) { i.entryOverrides = {{}, {}, {{}, kHuge}}; });
  struct Case {
    const char* name;
    ImageDecl image;
    std::vector<std::string> args;  // after "-f upd.bin -y"
  } cases[] = {
      {"a WCOD entry, full update", hugeEntry, {}},
      {"a WCOD entry, partial update", hugeEntry, {"-partid", "wcod"}},
      {"a WCOD entry, by instance id", hugeEntry, {"-partid", "wcod", "-instid", "3a2"}},
      {"a WCOD after the table, partial update", With([](ImageDecl& i) {
         // Takes the wanted instance out of the table, so the huge length is met in a trailing
         // partition's own information and not in a table entry.
         i.partitions[2] = Instance("WCOD", 0x3A1, kWcodWord);
         i.trailing = {Instance("WCOD", kWcodInstance, kWcodWord)};
         i.trailing[0].manifest.info->length = kHuge;
       }),
       {"-partid", "wcod"}},
      {"an UPDT after the table", With([](ImageDecl& i) {
         i.trailing = {Instance("UPDT", 1, 1)};
         i.trailing[0].manifest.info->length = kHuge;
       }),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-f", "upd.bin", "-y"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = Flash().env("ASAN_OPTIONS", WithAllocationCap()).file("upd.bin", sim::buildImage(c.image)).run(args);
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.ends_with(kInvalidFile)) << r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
    EXPECT_TRUE(Starts(r).empty()) << r.trace;
  }
}

TEST(QorflashImage, ABrokenPartitionImageForAPartialUpdateIsRefused) {
  // A lone WCOD partition whose directory names no manifest.
  PartitionDecl wcod = Instance("WCOD", kWcodInstance, kWcodWord);
  wcod.manifestName = "WCOD.bin";
  // buildPartition gives a bare partition with no table around it, a form of file that a partial
  // update accepts. The damage lies inside the partition, and the run ends in the internal error.
  auto r = Flash().file("wcod.bin", sim::buildPartition(wcod)).run({"-f", "wcod.bin", "-partid", "wcod"});
  ExpectClean(r);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.ends_with(kInternal)) << r.out;
  EXPECT_TRUE(Starts(r).empty());
}

TEST(QorflashImage, AMissingImageFileIsAReadFailure) {
  // There is no file() call, so none.bin does not exist in the working directory. The failed open
  // has an error of its own and must not be reported as Invalid File.
  auto r = Flash().run({"-f", "none.bin", "-y"});
  ExpectClean(r);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.ends_with(Error("\nError 8714: Firmware update not initiated due to file open or read failure\n")))
      << r.out;
}

}  // namespace
}  // namespace qorflash_e2e
