/*
 * Loads a firmware image, classifies it, locates the partitions inside it and hands them to the
 * updater. Operations on a path read the file through WithFile and then work on its bytes in
 * memory. DetermineImageType decides the route: a full image is read through its flash partition
 * table, the other accepted kinds through the directory at offset 0. The table is copied once into
 * g_fptt and reused by later calls, so FreeFptCopy has to run before another image's table can be
 * read. Fail records a status in g_fwuError as it returns it.
 */
#include "tools/qorflash/fwu_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "tools/common/wire.h"
#include "tools/qorflash/fwu_errors.h"
#include "tools/qorflash/heap_buffer.h"

namespace {

// Flash partition table: header at file offset 16, then 32-byte entries.
constexpr uint32_t kTableAt = 16;
// The header takes the first row, so entry i starts at file offset 16 + 32 * (i + 1): entry 0 at
// 48, entry 2 at 112.
constexpr uint32_t kTableRow = 32;
constexpr uint32_t kEntryCountAt = 4;
constexpr uint32_t kEntryOffsetAt = 8;
constexpr uint32_t kEntryLengthAt = 12;

// Code partition directory.
constexpr uint32_t kDirectoryCountAt = 4;
constexpr uint32_t kDirectoryNameAt = 12;
constexpr uint32_t kDirectoryEntriesAt = 16;
constexpr uint32_t kDirectoryEntry = 24;
constexpr uint32_t kDirectoryEntryOffsetAt = 12;
// Keeps the low 25 bits of an entry's offset word; 0x02000400, for example, gives the offset
// 0x400.
constexpr uint32_t kDirectoryOffsetMask = 0x1FFFFFF;
constexpr size_t kManifestNameCompared = 9;  // the eight characters and the terminator

// Manifest.
constexpr uint32_t kManifestHeaderAt = 4;
constexpr uint32_t kManifestSizeAt = 24;
constexpr uint32_t kManifestMarkerAt = 28;
constexpr uint32_t kManifestVersionAt = 36;
// Sizes in a manifest count 4-byte words, so the accepted range is 648 to 8192 bytes.
constexpr uint32_t kManifestMinDwords = 162;
constexpr uint32_t kManifestMaxDwords = 2048;

// Extensions: u32 type, u32 length, then the fields.
constexpr uint32_t kExtensionHead = 8;
constexpr uint32_t kPartitionInfoType = 3;
constexpr uint32_t kInfoTagAt = 8;
constexpr uint32_t kInfoLengthAt = 12;
constexpr uint32_t kInfoVersionWordAt = 52;
constexpr uint32_t kInfoDataFormatAt = 56;
constexpr uint32_t kInfoInstanceAt = 60;
constexpr uint32_t kInfoSize = 64;
constexpr uint32_t kPlatformClassType = 12;
constexpr uint32_t kPlatformClassByteAt = 41;
constexpr uint8_t kPlatformClassFlag = 0x04;
// One more than the flag byte's offset: an extension that passes this minimum size has the byte at
// 41 inside it.
constexpr uint32_t kPlatformClassSize = 42;
constexpr uint32_t kPlatformClassCorporate = 1;  // bits 20-23 of the platform type word

constexpr uint32_t kMaxRows = FWU_PARTITION_ROWS_MAX;
constexpr uint32_t kOrderFtpr = 1;
constexpr uint32_t kOrderNftp = 2;
// Partitions from the firmware's row s get the order 3 + s, which places them behind FTPR and NFTP
// in the payload.
constexpr uint32_t kOrderFirstRow = 3;

constexpr uint32_t FTPR = FwuTag("FTPR");
constexpr uint32_t NFTP = FwuTag("NFTP");
constexpr uint32_t WCOD = FwuTag("WCOD");
constexpr uint32_t LOCL = FwuTag("LOCL");
constexpr uint32_t MDMV = FwuTag("MDMV");
constexpr uint32_t VYQC = FwuTag("VYQC");
constexpr uint32_t UPDT = FwuTag("UPDT");

constexpr const char* kManifestNames[] = {"FTPR.man", "NFTP.man", "WCOD.man", "LOCL.man",
                                          "MDMV.man", "VYQC.man", "UPDT.man"};

// The table copied from the first image parsed: header and entries.
HeapBuffer g_fptt;

// Stores the status globally and returns it, so a failure can be recorded and returned in one
// expression. The FWU_IMAGE_NO_TABLE and FWU_IMAGE_NO_PARTITION results bypass it, because callers
// may treat them as an answer and not as an error.
uint32_t Fail(uint32_t code) {
  g_fwuError = code;
  return code;
}

// An image in memory; every read is bounded by its length.
struct Image {
  const uint8_t* data;
  uint32_t length;

  // Compares by subtraction after checking the offset, so that no sum of offset and size can wrap
  // around.
  bool fits(uint64_t offset, uint64_t size) const { return offset <= length && size <= length - offset; }
  // Reads outside the image give 0. Callers rely on this: a count, size or marker word beyond the
  // end then fails their own checks without a separate bounds test.
  uint32_t word(uint64_t offset) const { return fits(offset, 4) ? WireGet(data, length, offset, 4) : 0; }
  bool marker(uint64_t offset, const char (&text)[5]) const {
    return fits(offset, 4) && std::memcmp(data + offset, text, 4) == 0;
  }
};

struct TableEntry {
  uint32_t tag;
  uint32_t offset;
  uint32_t length;
};

uint32_t EntryCount(const HeapBuffer& table) { return WireGet(table.get(), table.size(), kEntryCountAt, 4); }

// Entry i lies one row further than its index because row 0 of the copy is the header. The offsets
// here are relative to the copy, which starts at the table and not at the start of the file.
TableEntry Entry(const HeapBuffer& table, uint32_t i) {
  size_t at = kTableRow * (static_cast<size_t>(i) + 1);
  return {WireGet(table.get(), table.size(), at, 4), WireGet(table.get(), table.size(), at + kEntryOffsetAt, 4),
          WireGet(table.get(), table.size(), at + kEntryLengthAt, 4)};
}

// The offset of the first FTPR entry of the copied table, 0 when none.
uint32_t FirstFtprOffset() {
  uint32_t count = EntryCount(g_fptt);
  for (uint32_t i = 0; i < count; ++i)
    if (TableEntry e = Entry(g_fptt, i); e.tag == FTPR) return e.offset;
  // An offset of 0 sends the caller to the directory at the start of the image, the same place
  // used when there is no table.
  return 0;
}

// Comparing nine bytes includes the terminator, so a longer name that merely begins with
// "FTPR.man" does not match. The caller has already checked that the whole 24-byte entry lies in
// the image.
bool IsManifestName(const uint8_t* name) {
  for (const char* candidate : kManifestNames)
    if (std::memcmp(name, candidate, kManifestNameCompared) == 0) return true;
  return false;
}

// The manifest named by the directory at `at`: its offset in the image.
bool ManifestAt(const Image& image, uint32_t at, uint64_t* manifest) {
  if (!image.marker(at, "$CPD")) return false;
  uint32_t count = image.word(static_cast<uint64_t>(at) + kDirectoryCountAt);
  // The count comes from the image and can be any 32-bit value; the fits test below ends the loop
  // at the first entry that leaves the image.
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t entry = static_cast<uint64_t>(at) + kDirectoryEntriesAt + static_cast<uint64_t>(i) * kDirectoryEntry;
    if (!image.fits(entry, kDirectoryEntry)) return false;
    // The first entry with a known manifest name decides. Its offset is relative to the directory:
    // a directory at 0x1000 with an entry offset of 0x400 puts the manifest at 0x1400. The result
    // is not checked here; that is left to the caller.
    if (!IsManifestName(image.data + entry)) continue;
    *manifest = static_cast<uint64_t>(at) + (image.word(entry + kDirectoryEntryOffsetAt) & kDirectoryOffsetMask);
    return true;
  }
  return false;
}

// A manifest with its marker, away from offset 0, a size in range, a header
// shorter than the size, and all of it inside the image.
bool ValidManifest(const Image& image, uint64_t manifest) {
  // Both values are in 4-byte words and read as 0 outside the image, which fails the minimum size.
  // Offset 0 is refused because ValidManifestAt uses 0 to mean that there is no manifest.
  uint32_t size = image.word(manifest + kManifestSizeAt);
  uint32_t header = image.word(manifest + kManifestHeaderAt);
  return manifest != 0 && image.marker(manifest + kManifestMarkerAt, "$MN2") && size >= kManifestMinDwords &&
         size <= kManifestMaxDwords && header < size && image.fits(manifest, static_cast<uint64_t>(size) * 4);
}

// The extension of `type` in a valid manifest, at least `size` bytes long:
// its offset in the image, or 0 when there is none.
uint64_t ExtensionOf(const Image& image, uint64_t manifest, uint32_t type, uint32_t size) {
  // Extensions fill the space between the header and the end of the manifest. With a header of 161
  // words and a size of 200, they run from byte 644 to byte 800. ValidManifest has to pass first:
  // it guarantees that the header is shorter than the size, so the subtraction below cannot wrap.
  uint64_t first = manifest + static_cast<uint64_t>(image.word(manifest + kManifestHeaderAt)) * 4;
  uint64_t end = manifest + static_cast<uint64_t>(image.word(manifest + kManifestSizeAt)) * 4;
  long found = FindExtension(image.data + first, static_cast<uint32_t>(end - first), type);
  if (found < 0) return 0;
  uint64_t at = first + static_cast<uint64_t>(found);
  // An extension shorter than the fields the caller will read counts as absent, and no second one
  // of the type is looked for. A real result is above 0, since a valid manifest does not start at
  // 0.
  return image.word(at + 4) >= size ? at : 0;
}

// The valid manifest of the partition whose directory is at `at`, or 0.
uint64_t ValidManifestAt(const Image& image, uint32_t at) {
  uint64_t manifest = 0;
  return ManifestAt(image, at, &manifest) && ValidManifest(image, manifest) ? manifest : 0;
}

// Reads four 16-bit fields at bytes 36, 38, 40 and 42 of the manifest, in the order major, minor,
// hotfix, build. The caller must have checked that these eight bytes lie in the image.
FWU_VERSION ManifestVersion(const Image& image, uint64_t manifest) {
  uint64_t at = manifest + kManifestVersionAt;
  auto half = [&](uint64_t offset) { return static_cast<uint16_t>(WireGet(image.data, image.length, at + offset, 2)); };
  return {half(0), half(2), half(4), half(6)};
}

// Room for the firmware's rows and the two code partitions.
using ItemList = std::array<FWU_PARTITION_ITEM, kMaxRows + 2>;

// Refuses to write past capacity and leaves the count unchanged then, so callers can report the
// image as invalid.
bool Append(FWU_PARTITION_ITEM* items, uint32_t* count, uint32_t capacity, const FWU_PARTITION_ITEM& item) {
  if (*count >= capacity) return false;
  items[(*count)++] = item;
  return true;
}

// Returns a pointer into the array itself, which lets callers replace the item in place and keep
// its position.
FWU_PARTITION_ITEM* FirstWithTag(FWU_PARTITION_ITEM* items, uint32_t count, uint32_t tag) {
  for (uint32_t i = 0; i < count; ++i)
    if (items[i].Tag == tag) return &items[i];
  return nullptr;
}

// Only the high 16 bits take part: 0x00050001 and 0x00050009 agree, 0x00060001 differs from both.
bool SameUpperVersion(uint32_t a, uint32_t b) { return (a >> 16) == (b >> 16); }

// The next partition after one at `at` of `length` bytes; false when it ends
// nowhere further, which would walk in place for ever.
bool Advance(uint32_t* at, uint32_t length) {
  // The sum is made in 64 bits because a wrapped offset would send the walk back to an earlier
  // partition.
  if (length == 0 || static_cast<uint64_t>(*at) + length > std::numeric_limits<uint32_t>::max()) return false;
  *at += length;
  return true;
}

// Orders without gaps (1, 2, ...), keeping their sequence: a firmware list
// that names one partition twice leaves a gap after its first row.
void CloseOrderGaps(FWU_PARTITION_ITEM* items, uint32_t count) {
  // Orders 1, 2, 3, 5 become 1, 2, 3, 4. Since next is never above order, an item that has been
  // renumbered is not met again in a later round. Items that share an order keep sharing one, so
  // the highest orders stay unused and PayloadSegments then returns FWU_UPDATE_FAILED.
  uint32_t next = 1;
  for (uint32_t order = 1; next <= count && order <= kOrderFirstRow + kMaxRows; ++order) {
    bool used = false;
    for (uint32_t i = 0; i < count; ++i) {
      if (items[i].Order != order) continue;
      items[i].Order = next;
      used = true;
    }
    if (used) ++next;
  }
}

// Sends the items followed by `extra` bytes of the image at extraOffset.
// Where the items lie in the image, in their payload order (1, 2, ...): the
// checks and results of ExtractPartitionsToBuffer, with nothing copied.
uint32_t PayloadSegments(const Image& view, uint32_t payloadSize, const FWU_PARTITION_ITEM* items, uint32_t count,
                         std::vector<FWU_PAYLOAD_SEGMENT>* segments) {
  // Bytes placed so far. Each length is checked against what is left before it is added, so
  // payloadSize - at cannot go below zero.
  uint64_t at = 0;
  for (uint32_t order = 1; order <= count; ++order) {
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
      const FWU_PARTITION_ITEM& item = items[i];
      if (item.Order != order) continue;
      if (!view.fits(item.Offset, item.Length) || item.Length > payloadSize - at) return Fail(FWU_INVALID_FILE);
      // The segment only points into the image, so the image must stay in memory until the
      // segments have been used.
      segments->push_back({view.data + item.Offset, item.Length});
      at += item.Length;
      any = true;
    }
    // Orders must cover 1 to count; a missing number means that some item would be left out of the
    // payload.
    if (!any) return Fail(FWU_UPDATE_FAILED);
  }
  return 0;
}

// Sends the items (and the extra partition after them) straight from the
// image.
uint32_t SendItems(const Image& image, const FWU_PARTITION_ITEM* items, uint32_t count, uint32_t extraOffset,
                   uint32_t extraLength, const char* password, uint8_t partialFlag, uint32_t tag, uint32_t callerValue,
                   const uint8_t oemId[16], uint32_t flags, FwuProgressCallback progress) {
  // Lengths come from the image: each must fit in it before they are added up.
  uint64_t first = 0;
  // The sum is kept in 64 bits and compared with the 32-bit limit only after the loop, which makes
  // the later casts lossless.
  for (uint32_t i = 0; i < count; ++i) {
    if (!image.fits(items[i].Offset, items[i].Length)) return Fail(FWU_INVALID_FILE);
    first += items[i].Length;
  }
  if (first + extraLength > std::numeric_limits<uint32_t>::max() || !image.fits(extraOffset, extraLength))
    return Fail(FWU_INVALID_FILE);
  std::vector<FWU_PAYLOAD_SEGMENT> segments;
  if (uint32_t status = PayloadSegments(image, static_cast<uint32_t>(first), items, count, &segments)) return status;
  // The extra partition goes last and is not counted in `first`; its length is passed to
  // UpdateSegments as a separate argument.
  if (extraLength > 0) segments.push_back({image.data + extraOffset, extraLength});
  return UpdateSegments(segments.data(), static_cast<uint32_t>(segments.size()), static_cast<uint32_t>(first),
                        extraLength, password, partialFlag, tag, callerValue, oemId, flags, progress);
}

// The firmware's partition list with the selector; *rows the rows to read.
uint32_t FirmwarePartitions(uint32_t selector, FWU_PARTITION_ATTRIBUTES* attributes, uint32_t* rows) {
  *attributes = FWU_PARTITION_ATTRIBUTES{};
  // The row count is reported by the firmware, so it is cut to the size of the table before anyone
  // indexes Rows with it.
  if (uint32_t status = GetExtendedIpuPartitionAttributes(attributes, selector); status != 0) return status;
  uint32_t claimed = attributes->RowCount;
  *rows = std::min(claimed, kMaxRows);
  return 0;
}

// The last of the rows with the tag, or null.
const FWU_PARTITION_ROW* LastRowWithTag(const FWU_PARTITION_ATTRIBUTES& attributes, uint32_t rows, uint32_t tag) {
  const FWU_PARTITION_ROW* last = nullptr;
  for (uint32_t i = 0; i < rows; ++i)
    if (attributes.Rows[i].Tag == tag) last = &attributes.Rows[i];
  return last;
}

// The partition information of the partition a table entry names: an entry
// where no valid partition lies is a broken image, not a status of its own.
uint32_t EntryPartitionInfo(const uint8_t* image, uint32_t length, uint32_t at, FWU_PARTITION_INFO* info) {
  uint32_t status = GetUpvAndInstanceID(image, length, at, info);
  if (status == 0) return 0;
  return Fail(status == FWU_IMAGE_NO_PARTITION ? static_cast<uint32_t>(FWU_INVALID_FILE) : status);
}

// Reads a file once and runs `operation` on its bytes.
template <typename Operation>
uint32_t WithFile(const char* path, Operation operation) {
  // The bytes belong to this local object and are freed on return, so an operation must not keep
  // pointers into them. It runs only if the file was read completely.
  ImageFile image;
  uint32_t status = image.Open(path);
  if (status == 0) status = operation(image.data(), image.length());
  return status;
}

// The table's highest partition end for a full image.
uint32_t TableEnd(const Image& image, uint32_t* end) {
  *end = 0;
  // The end is set to 0 first because ParsingImageForFPT only raises the value it is given. A
  // missing table is an error here, since the callers need the entries.
  uint32_t status = ParsingImageForFPT(image.data, image.length, end);
  return status == FWU_IMAGE_NO_TABLE ? Fail(FWU_INVALID_FILE) : status;
}

// Looks in the table entries of the given tags, then after the table's
// highest end, for the partition with tag and instance id; `anyVersion`
// takes a table entry whatever its version word.
uint32_t FindPartition(const Image& image, uint32_t type, std::initializer_list<uint32_t> tags, uint32_t tag,
                       uint32_t instanceId, uint32_t versionWord, bool anyVersion, FWU_PARTITION_ITEM* item,
                       int* found) {
  *found = 0;
  uint32_t count = 0;
  // An image that is a single partition or a chain of them has no table, so the walk starts at
  // offset 0.
  if (type == FWU_IMAGE_PARTITION)
    return LoadUpvAndInstanceID(image.data, image.length, 0, tag, instanceId, versionWord, item, &count, 1, found,
                                FWU_WALK_SELECT);
  uint32_t end = 0;
  if (uint32_t status = TableEnd(image, &end); status != 0) return status;
  uint32_t entries = EntryCount(g_fptt);
  for (uint32_t i = 0; i < entries; ++i) {
    TableEntry e = Entry(g_fptt, i);
    // The tag in the table only preselects entries. The match itself uses the tag and instance id
    // from the partition's own information extension, which may differ from the table's tag.
    if (std::find(tags.begin(), tags.end(), e.tag) == tags.end()) continue;
    FWU_PARTITION_INFO info{};
    if (uint32_t status = EntryPartitionInfo(image.data, image.length, e.offset, &info); status != 0) return status;
    if (info.Tag != tag || info.InstanceId != instanceId) continue;
    if (!anyVersion && !SameUpperVersion(info.VersionWord, versionWord)) continue;
    *item = {e.tag, info.VersionWord, info.InstanceId, e.offset, e.length, 1};
    *found = 1;
    return 0;
  }
  // The walk compares the upper version half even when anyVersion is set. It also leaves Order at
  // 0, which the callers then set to 1.
  return LoadUpvAndInstanceID(image.data, image.length, end, tag, instanceId, versionWord, item, &count, 1, found,
                              FWU_WALK_SELECT);
}

}  // namespace

uint32_t OpenImageFile(const char* path, int* fd, uint64_t* size) {
  *fd = -1;
  *size = 0;
  // Opened without blocking, so that a FIFO or a device named as the image
  // cannot hold the run in its open (a regular file reads the same); only a
  // regular file of a size an image can have is read at all.
  int file = path != nullptr ? ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  if (file < 0) return Fail(FWU_FILE_OPEN_FAILED);
  struct stat status {};
  off_t end = 0;
  // The checks run in this order so that only a regular file is measured. The size is found by
  // seeking to the end, and the seek back to 0 matters because CopyFileToBuffer reads from the
  // current position.
  uint32_t refused = 0;
  if (::fstat(file, &status) != 0)
    refused = FWU_FILE_OPEN_FAILED;
  else if (!S_ISREG(status.st_mode))
    refused = FWU_INVALID_FILE;
  else if ((end = ::lseek(file, 0, SEEK_END)) < 0 || ::lseek(file, 0, SEEK_SET) != 0)
    refused = FWU_FILE_OPEN_FAILED;
  else if (static_cast<uint64_t>(end) > kImageMaxSize)
    refused = FWU_INVALID_FILE;
  // One exit for all refusals, so the descriptor is closed in each case. On success the caller
  // owns it and must close it.
  if (refused != 0) {
    ::close(file);
    return Fail(refused);
  }
  *fd = file;
  *size = static_cast<uint64_t>(end);
  return 0;
}

uint32_t CopyFileToBuffer(const char* path, uint8_t** buffer, uint32_t* length) {
  *buffer = nullptr;
  *length = 0;
  int fd = -1;
  uint64_t size = 0;
  if (uint32_t status = OpenImageFile(path, &fd, &size); status != 0) return status;
  // One byte more than the file, for the terminator written below; an empty file therefore still
  // gets a real block.
  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + 1));
  if (block == nullptr) {
    ::close(fd);
    return Fail(FWU_NO_MEMORY);
  }
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, block + done, static_cast<size_t>(size) - done);
    // A read broken off by a signal is tried again. End of file or another error leaves the loop
    // with fewer bytes than expected, which the last line reports.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  // After a short read the partial block is still handed over along with the error, so the caller
  // has to free it in that case too.
  block[done] = 0;
  *buffer = block;
  *length = static_cast<uint32_t>(done);
  return done == size ? 0 : Fail(FWU_SHORT_FILE_READ);
}

ImageFile::~ImageFile() { FreeMemory(buffer_); }

uint32_t ImageFile::Open(const char* path) {
  // Frees the previous file's bytes, so one object can be opened repeatedly. CopyFileToBuffer sets
  // the pointer to null before anything can fail, so a failed open does not leave a freed block
  // behind for the destructor.
  FreeMemory(buffer_);
  return CopyFileToBuffer(path, &buffer_, &length_);
}

void FreeMemory(void* pointer) {
  if (pointer != nullptr) std::free(pointer);
}

// Makes sure the table copy exists and raises *end to the highest end of any entry. It does not
// reset *end, so the caller must start it at 0. Once g_fptt is filled, the image is only checked
// for null and the entries come from the copy.
uint32_t ParsingImageForFPT(const uint8_t* image, uint32_t length, uint32_t* end) {
  if (image == nullptr || end == nullptr) return Fail(FWU_NULL_POINTER);
  if (!g_fptt) {
    Image view{image, length};
    if (!view.marker(kTableAt, "$VAZ")) return FWU_IMAGE_NO_TABLE;
    // Header plus entries, computed in 64 bits so that a huge count cannot wrap to a small size: 3
    // entries give 4 * 32 = 128 bytes.
    uint64_t size = (static_cast<uint64_t>(view.word(kTableAt + kEntryCountAt)) + 1) * kTableRow;
    if (!view.fits(kTableAt, size)) return Fail(FWU_INVALID_FILE);
    if (!g_fptt.allocate(static_cast<size_t>(size))) return Fail(FWU_NO_MEMORY);
    std::memcpy(g_fptt.get(), image + kTableAt, static_cast<size_t>(size));
  }
  uint32_t count = EntryCount(g_fptt);
  for (uint32_t i = 0; i < count; ++i) {
    TableEntry e = Entry(g_fptt, i);
    // An end beyond 32 bits is held at UINT32_MAX. An offset of 0xFFFFF000 with length 0x2000
    // would otherwise wrap to 0x1000 and start the later walks inside the table's own partitions.
    uint64_t entryEnd = static_cast<uint64_t>(e.offset) + e.length;
    *end = static_cast<uint32_t>(std::max<uint64_t>(*end, std::min<uint64_t>(entryEnd, UINT32_MAX)));
  }
  return 0;
}

void FreeFptCopy() { g_fptt.release(); }

// Tells the image kinds apart by the table marker at 16 and, without one, by the name at offset
// 12. It reads the image directly and leaves g_fptt alone, so it can run on any image in any
// order.
uint32_t DetermineImageType(const uint8_t* image, uint32_t length, uint32_t* type) {
  if (image == nullptr || type == nullptr) return Fail(FWU_NULL_POINTER);
  Image view{image, length};
  if (view.marker(kTableAt, "$VAZ")) {
    uint32_t entries = view.word(kTableAt + kEntryCountAt);
    uint32_t codePartitions = 0;
    for (uint32_t i = 0; i < entries; ++i) {
      uint64_t at = kTableAt + kTableRow * (static_cast<uint64_t>(i) + 1);
      if (!view.fits(at, kTableRow)) break;
      uint32_t tag = view.word(at);
      uint64_t offset = view.word(at + kEntryOffsetAt);
      uint64_t size = view.word(at + kEntryLengthAt);
      // Only code entries that are not empty and end inside the file count. A table whose NFTP
      // entry reaches past the end gives one code partition, hence FWU_IMAGE_OTHER.
      if ((tag == FTPR || tag == NFTP) && size != 0 && offset + size <= length) ++codePartitions;
    }
    *type = codePartitions >= 2 ? FWU_IMAGE_FULL : FWU_IMAGE_OTHER;
    return 0;
  }
  uint32_t name = view.word(kDirectoryNameAt);
  // Tested before the name is used, because a read beyond the end yields 0 and not an error.
  if (!view.fits(kDirectoryNameAt, 4))
    *type = FWU_IMAGE_OTHER;
  else if (name == WCOD || name == LOCL)
    *type = FWU_IMAGE_PARTITION;
  else if (name == NFTP || name == FTPR)
    *type = FWU_IMAGE_RESTORE_POINT;
  else
    *type = FWU_IMAGE_OTHER;
  return 0;
}

// Steps from extension to extension by their stored lengths and returns the offset within the
// region, or -1. Offsets are relative to the region, so the caller adds its start.
long FindExtension(const uint8_t* region, uint32_t length, uint32_t type) {
  if (region == nullptr) return -1;
  uint32_t at = 0;
  while (length - at >= kExtensionHead) {
    uint32_t extensionType = WireGet(region, length, at, 4);
    uint32_t extensionLength = WireGet(region, length, at + 4, 4);
    // A length below 8 could keep the loop in place, and one beyond the region would make length -
    // at wrap in the next test. Either ends the search, even if the wanted type might follow.
    if (extensionLength < kExtensionHead || extensionLength > length - at) return -1;
    if (extensionType == type) return static_cast<long>(at);
    at += extensionLength;
  }
  return -1;
}

// Follows directory, manifest and partition information extension, and fills info only when all
// three are in order. Otherwise it returns FWU_IMAGE_NO_PARTITION without recording an error, and
// each caller decides what that means: the end of a walk, or a broken image.
uint32_t GetUpvAndInstanceID(const uint8_t* image, uint32_t length, uint32_t at, FWU_PARTITION_INFO* info) {
  if (image == nullptr || info == nullptr) return Fail(FWU_FILE_OPEN_FAILED);
  Image view{image, length};
  if (view.word(static_cast<uint64_t>(at) + kDirectoryCountAt) == 0) return FWU_IMAGE_NO_PARTITION;
  uint64_t manifest = ValidManifestAt(view, at);
  if (manifest == 0) return FWU_IMAGE_NO_PARTITION;
  // Asking for the full 64 bytes covers the highest field read below, the instance id at 60.
  uint64_t extension = ExtensionOf(view, manifest, kPartitionInfoType, kInfoSize);
  if (extension == 0) return FWU_IMAGE_NO_PARTITION;
  info->Tag = view.word(extension + kInfoTagAt);
  info->Length = view.word(extension + kInfoLengthAt);
  info->VersionWord = view.word(extension + kInfoVersionWordAt);
  info->InstanceId = view.word(extension + kInfoInstanceAt);
  return 0;
}

// Walks partitions that lie one behind another from `start`, each giving its own length as the
// step to the next. Select mode appends the first match with the same upper version half;
// substitute mode overwrites an item already in the list. Reaching the end without a match returns
// 0, so callers must look at *found to tell.
uint32_t LoadUpvAndInstanceID(const uint8_t* image, uint32_t length, uint32_t start, uint32_t tag, uint32_t instanceId,
                              uint32_t versionWord, FWU_PARTITION_ITEM* items, uint32_t* count, uint32_t capacity,
                              int* found, int mode) {
  *found = 0;
  if (image == nullptr) return Fail(FWU_FILE_OPEN_FAILED);
  for (uint32_t at = start; at < length;) {
    FWU_PARTITION_INFO info{};
    uint32_t status = GetUpvAndInstanceID(image, length, at, &info);
    // All bytes from start to the end of the image must be partitions; anything else in between,
    // padding included, stops the walk with an error.
    if (status == FWU_IMAGE_NO_PARTITION) return Fail(FWU_INTERNAL_ERROR);
    if (status != 0) return status;
    bool wanted = info.Tag == tag && info.InstanceId == instanceId;
    if (wanted && mode == FWU_WALK_SELECT && SameUpperVersion(info.VersionWord, versionWord)) {
      if (!Append(items, count, capacity, {tag, info.VersionWord, instanceId, at, info.Length, 0}))
        return Fail(FWU_INVALID_FILE);
      *found = 1;
      return 0;
    }
    if (wanted && mode == FWU_WALK_SUBSTITUTE) {
      // Here the whole version word must agree, not just its upper half. If the list holds LOCL
      // instance 1 and the firmware wants instance 2, a LOCL instance 2 of the same version takes
      // its place and inherits its order.
      FWU_PARTITION_ITEM* item = FirstWithTag(items, *count, tag);
      if (item != nullptr && item->VersionWord == info.VersionWord) {
        *item = {tag, info.VersionWord, info.InstanceId, at, info.Length, item->Order};
        *found = 1;
        return 0;
      }
    }
    if (!Advance(&at, info.Length)) return Fail(FWU_INVALID_FILE);
  }
  return 0;
}

// All segments are worked out before the first byte is copied, so a failing item leaves the
// payload untouched. payloadSize is the room in the caller's buffer and is enforced by
// PayloadSegments.
uint32_t ExtractPartitionsToBuffer(const uint8_t* image, uint32_t length, uint8_t* payload, uint32_t payloadSize,
                                   const FWU_PARTITION_ITEM* items, uint32_t count) {
  if (image == nullptr || payload == nullptr) return Fail(FWU_FILE_OPEN_FAILED);
  std::vector<FWU_PAYLOAD_SEGMENT> segments;
  if (uint32_t status = PayloadSegments(Image{image, length}, payloadSize, items, count, &segments)) return status;
  for (const FWU_PAYLOAD_SEGMENT& segment : segments) {
    std::memcpy(payload, segment.Data, segment.Length);
    payload += segment.Length;
  }
  return 0;
}

// Counts distinct pairs of tag and instance id by comparing each item with those before it.
// LOCL/1, LOCL/1, WCOD/2 gives 2, while LOCL/1 and LOCL/2 count separately.
uint32_t _countNonDuplicates(const FWU_PARTITION_ITEM* items, uint32_t count) {
  uint32_t distinct = 0;
  for (uint32_t i = 0; i < count; ++i) {
    bool seen = false;
    for (uint32_t j = 0; j < i && !seen; ++j)
      seen = items[j].Tag == items[i].Tag && items[j].InstanceId == items[i].InstanceId;
    if (!seen) ++distinct;
  }
  return distinct;
}

void DisplayBufferContent(const uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr) return;
  for (uint32_t at = 0; at < length;) {
    FWU_PARTITION_INFO info{};
    if (GetUpvAndInstanceID(buffer, length, at, &info) != 0 || !Advance(&at, info.Length)) return;
  }
}

uint32_t IsRestorePointImage(const char* path, int* isRestorePoint) {
  return WithFile(path, [isRestorePoint](const uint8_t* image, uint32_t length) {
    return IsRestorePointImageBuffer(image, length, isRestorePoint);
  });
}

// The output is written only when the image could be classified, and may be null if just the
// status is wanted.
uint32_t IsRestorePointImageBuffer(const uint8_t* image, uint32_t length, int* isRestorePoint) {
  uint32_t type = FWU_IMAGE_OTHER;
  uint32_t status = DetermineImageType(image, length, &type);
  if (status == 0 && isRestorePoint != nullptr) *isRestorePoint = type == FWU_IMAGE_RESTORE_POINT ? 1 : 0;
  return status;
}

// Reads the version from the FTPR manifest of a full image, or from the directory at offset 0 when
// there is no table. It asks for less than ValidManifest: the marker and the eight version bytes
// are enough, and the manifest's size fields are not checked.
uint32_t GetImageVersion(const uint8_t* image, uint32_t length, FWU_VERSION* version) {
  uint32_t end = 0;
  uint32_t status = ParsingImageForFPT(image, length, &end);
  uint32_t directory = 0;
  if (status == 0)
    directory = FirstFtprOffset();
  else if (status != FWU_IMAGE_NO_TABLE)
    return status;
  Image view{image, length};
  uint64_t manifest = 0;
  if (!ManifestAt(view, directory, &manifest) || manifest == 0 || !view.marker(manifest + kManifestMarkerAt, "$MN2") ||
      !view.fits(manifest + kManifestVersionAt, 8))
    return Fail(FWU_INVALID_FILE);
  *version = ManifestVersion(view, manifest);
  return 0;
}

uint32_t GetFwVersion(const char* path, uint16_t* major, uint16_t* minor, uint16_t* hotfix, uint16_t* build) {
  if (path == nullptr) {
    // Without a path the version comes from the firmware, and an earlier failure reported by
    // GetLastStatus is returned before it is asked.
    if (uint32_t status = GetLastStatus(nullptr); status != 0) return status;
    return _GetFwVersion(major, minor, hotfix, build);
  }
  FWU_VERSION version{};
  uint32_t status = WithFile(
      path, [&version](const uint8_t* image, uint32_t length) { return GetImageVersion(image, length, &version); });
  if (status != 0) return status;
  *major = version.Major;
  *minor = version.Minor;
  *hotfix = version.Hotfix;
  *build = version.Build;
  return 0;
}

uint32_t CheckPolicy(const char* path, int sameVersionAllowed, uint32_t* type, FWU_VERSION* version) {
  return WithFile(path, [&](const uint8_t* image, uint32_t length) {
    return CheckPolicyBuffer(image, length, sameVersionAllowed, type, version);
  });
}

// Decides whether the image suits this platform and how it relates to the running firmware. *type
// is set even for a refused downgrade or a refused same version, so the caller can tell the cases
// apart. Failures before the version comparison leave it unwritten.
uint32_t CheckPolicyBuffer(const uint8_t* image, uint32_t length, int sameVersionAllowed, uint32_t* type,
                           FWU_VERSION* version) {
  uint32_t imageType = FWU_IMAGE_OTHER;
  if (uint32_t status = DetermineImageType(image, length, &imageType); status != 0) return status;
  if (imageType == FWU_IMAGE_OTHER) return Fail(FWU_INVALID_FILE);
  uint32_t platformType = 0;
  if (uint32_t status = GetPlatformType(&platformType); status != 0) return status;
  if (uint32_t status = FwuConnectIfNeeded(); status != 0) return status;

  Image view{image, length};
  uint32_t directory = 0;
  // Only a full image has its FTPR directory somewhere else; the other accepted kinds keep theirs
  // at offset 0.
  if (imageType == FWU_IMAGE_FULL) {
    uint32_t end = 0;
    if (uint32_t status = TableEnd(view, &end); status != 0) return status;
    directory = FirstFtprOffset();
  }
  uint64_t manifest = ValidManifestAt(view, directory);
  uint64_t platformClass = manifest != 0 ? ExtensionOf(view, manifest, kPlatformClassType, kPlatformClassSize) : 0;
  if (platformClass == 0) return Fail(FWU_SKU_MISMATCH);
  bool flagged = (view.data[platformClass + kPlatformClassByteAt] & kPlatformClassFlag) != 0;
  // The image's flag and the platform's class must agree both ways. Class 1 needs the flag set and
  // any other class needs it clear; a platform word of 0x00200000 with the flag set is refused.
  if (flagged != (Bits(platformType, 20, 23) == kPlatformClassCorporate)) return Fail(FWU_SKU_MISMATCH);

  FWU_VERSION imageVersion = ManifestVersion(view, manifest);
  uint64_t info = ExtensionOf(view, manifest, kPartitionInfoType, kInfoSize);
  uint32_t dataFormat = info != 0 ? view.word(info + kInfoDataFormatAt) : 0;
  // Filled before the comparison, so the caller has the image version for its message even when
  // the image is then refused.
  if (version != nullptr) *version = imageVersion;

  int order = VersionCompare(&imageVersion, &g_ver);
  uint32_t result = 0;
  if (order < 0) {
    *type = dataFormat == g_DataFormatVersion ? FWU_DOWNGRADE : FWU_DOWNGRADE_REFUSED;
    if (*type == FWU_DOWNGRADE_REFUSED) result = FWU_DOWNGRADE_FORMAT_MISMATCH;
  } else if (dataFormat > g_DataFormatVersion) {
    *type = FWU_UPGRADE_NEW_FORMAT;
  } else if (order > 0) {
    *type = FWU_UPGRADE;
  } else if (sameVersionAllowed != 0) {
    *type = FWU_SAME_VERSION_ALLOWED;
  } else {
    *type = FWU_SAME_VERSION_REFUSED;
    result = FWU_SAME_VERSION;
  }
  return result == 0 ? 0 : Fail(result);
}

int VersionCompare(const FWU_VERSION* a, const FWU_VERSION* b) {
  if (a == nullptr || b == nullptr) return FWU_NO_MEMORY;
  const uint16_t left[4] = {a->Major, a->Minor, a->Hotfix, a->Build};
  const uint16_t right[4] = {b->Major, b->Minor, b->Hotfix, b->Build};
  for (int i = 0; i < 4; ++i)
    if (left[i] != right[i]) return static_cast<int>(left[i]) - static_cast<int>(right[i]);
  return 0;
}

namespace {

// Builds the payload of a full update in stages: collect items from the table, replace wrong
// instances with partitions stored after the table's end, number the items without gaps, then look
// for UPDT. The item count has to equal what the firmware's list calls for, otherwise nothing is
// sent.
uint32_t _FwUpdateFullImage(const uint8_t* image, uint32_t length, const char* password, uint32_t callerValue,
                            const uint8_t oemId[16], uint32_t flags, FwuProgressCallback progress) {
  uint32_t type = FWU_IMAGE_OTHER;
  if (uint32_t status = DetermineImageType(image, length, &type); status != 0) return status;
  if (type != FWU_IMAGE_FULL) return Fail(FWU_INVALID_FILE);
  Image view{image, length};
  uint32_t end = 0;
  if (uint32_t status = TableEnd(view, &end); status != 0) return status;
  FWU_PARTITION_ATTRIBUTES firmware{};
  uint32_t rows = 0;
  if (uint32_t status = FirmwarePartitions(0, &firmware, &rows); status != 0) return status;

  // The payload holds one partition per instance the firmware names, and
  // the two code partitions; a tag listed twice for the same instance is
  // one partition.
  ItemList wanted{};
  for (uint32_t s = 0; s < rows; ++s) wanted[s] = {firmware.Rows[s].Tag, 0, firmware.Rows[s].SecondInstanceId, 0, 0, 0};
  // Rows LOCL/1, LOCL/1 and WCOD/2 hold two distinct partitions, so four items are needed with
  // FTPR and NFTP.
  uint32_t needed = _countNonDuplicates(wanted.data(), rows) + 2;

  ItemList items{};
  uint32_t count = 0;
  // Rows are capped at kMaxRows, so this capacity stays within ItemList.
  uint32_t capacity = rows + 2;
  uint32_t matched = 0;
  uint32_t entries = EntryCount(g_fptt);
  for (uint32_t i = 0; i < entries; ++i) {
    TableEntry e = Entry(g_fptt, i);
    if (e.tag == FTPR || e.tag == NFTP) {
      // Code partitions are taken from the table alone: version and instance are set to 1, not
      // read, and the order is fixed whatever the sequence of the entries.
      FWU_PARTITION_ITEM code{e.tag, 1, 1, e.offset, e.length, e.tag == FTPR ? kOrderFtpr : kOrderNftp};
      if (!Append(items.data(), &count, capacity, code)) return Fail(FWU_INVALID_FILE);
      continue;
    }
    // An empty VYQC entry is passed over here, because EntryPartitionInfo would report
    // FWU_INVALID_FILE if no partition lies at its offset.
    bool optional = e.tag == LOCL || e.tag == WCOD || e.tag == MDMV || (e.tag == VYQC && e.length != 0);
    if (!optional) continue;
    FWU_PARTITION_INFO info{};
    if (uint32_t status = EntryPartitionInfo(image, length, e.offset, &info); status != 0) return status;
    for (uint32_t s = 0; s < rows; ++s) {
      const FWU_PARTITION_ROW& row = firmware.Rows[s];
      if (row.Tag != info.Tag) continue;
      FWU_PARTITION_ITEM partition{e.tag, info.VersionWord, info.InstanceId, e.offset, e.length, kOrderFirstRow + s};
      if (FWU_PARTITION_ITEM* item = FirstWithTag(items.data(), count, info.Tag)) {
        // The item in the list stays if it already has the instance this row wants, or if the new
        // partition has another version. Otherwise the new partition replaces it and keeps its
        // order, so the count does not change.
        if (item->InstanceId == row.SecondInstanceId || item->VersionWord != info.VersionWord) continue;
        partition.Order = item->Order;
        *item = partition;
      } else {
        if (!Append(items.data(), &count, capacity, partition)) return Fail(FWU_INVALID_FILE);
        ++s;  // the next row is not looked at for this partition
      }
      // Counts rows whose wanted instance was met in the table. A total below the number of rows
      // leads to the search behind the table.
      if (row.SecondInstanceId == info.InstanceId) ++matched;
    }
  }
  if (count != needed) return Fail(FWU_INVALID_FILE);
  if (matched < rows) {
    for (uint32_t s = 0; s < rows; ++s) {
      int found = 0;
      const FWU_PARTITION_ROW& row = firmware.Rows[s];
      // Each row restarts the walk at the table's end. A row without a substitute is no error
      // here, which is why found is not tested; substitution does not alter the count either.
      if (uint32_t status = LoadUpvAndInstanceID(image, length, end, row.Tag, row.SecondInstanceId, 0, items.data(),
                                                 &count, capacity, &found, FWU_WALK_SUBSTITUTE))
        return status;
    }
    if (count != needed) return Fail(FWU_INVALID_FILE);
  }
  CloseOrderGaps(items.data(), count);

  // The UPDT partition, when one follows the table's partitions.
  uint32_t updtOffset = 0;
  uint32_t updtLength = 0;
  // Unlike LoadUpvAndInstanceID, this walk takes bytes that hold no partition as its normal end.
  // Without UPDT both values stay 0, and SendItems adds no extra segment.
  for (uint32_t at = end; at < length;) {
    FWU_PARTITION_INFO info{};
    uint32_t status = GetUpvAndInstanceID(image, length, at, &info);
    if (status == FWU_IMAGE_NO_PARTITION) break;
    if (status != 0) return status;
    if (info.Tag == UPDT) {
      updtOffset = at;
      updtLength = info.Length;
      break;
    }
    if (info.Length == 0) return Fail(FWU_INTERNAL_ERROR);
    if (!Advance(&at, info.Length)) return Fail(FWU_INVALID_FILE);
  }
  return SendItems(view, items.data(), count, updtOffset, updtLength, password, 0, 0, callerValue, oemId, flags,
                   progress);
}

// Sends one partition, chosen by the firmware's own row for the tag: the row supplies the instance
// id and the version whose upper half the image must match.
uint32_t _FwUpdatePartialBuffer(const uint8_t* image, uint32_t length, uint32_t tag, uint32_t* versionWord,
                                const char* password, uint32_t callerValue, const uint8_t oemId[16], uint32_t flags,
                                FwuProgressCallback progress) {
  uint32_t type = FWU_IMAGE_OTHER;
  if (uint32_t status = DetermineImageType(image, length, &type); status != 0) return status;
  if (type == FWU_IMAGE_RESTORE_POINT || type == FWU_IMAGE_OTHER) return Fail(FWU_INVALID_FILE);
  FWU_PARTITION_ATTRIBUTES firmware{};
  uint32_t rows = 0;
  if (uint32_t status = FirmwarePartitions(1, &firmware, &rows); status != 0) return status;
  if (tag == 0) return Fail(FWU_INVALID_PARTITION_NAME);
  const FWU_PARTITION_ROW* row = rows == 0 ? nullptr : LastRowWithTag(firmware, rows, tag);
  if (row == nullptr) return Fail(FWU_PARTITION_NOT_LISTED);
  // Reported before the image is searched, so the caller learns the expected version even if no
  // partition fits.
  if (versionWord != nullptr) *versionWord = row->SecondVersionWord;

  Image view{image, length};
  FWU_PARTITION_ITEM item{};
  int found = 0;
  if (uint32_t status = FindPartition(view, type, {LOCL, WCOD, MDMV, VYQC}, tag, row->SecondInstanceId,
                                      row->SecondVersionWord, false, &item, &found))
    return status;
  if (found == 0) return Fail(FWU_INVALID_FILE);
  // A match found by walking has the order 0, and PayloadSegments starts at 1; without this it
  // would return FWU_UPDATE_FAILED.
  item.Order = 1;
  return SendItems(view, &item, 1, 0, 0, password, 1, tag, callerValue, oemId, flags, progress);
}

}  // namespace

uint32_t FwUpdateFull(const char* path, const char* password, int forceReset, uint32_t callerValue,
                      const uint8_t oemId[16], uint32_t flags, FwuProgressCallback progress) {
  return WithFile(path, [&](const uint8_t* image, uint32_t length) {
    return FwUpdateFullBuffer(image, length, password, forceReset, callerValue, oemId, flags, progress);
  });
}

uint32_t FwUpdateFullBuffer(const uint8_t* image, uint32_t length, const char* password, int /*forceReset*/,
                            uint32_t callerValue, const uint8_t oemId[16], uint32_t flags,
                            FwuProgressCallback progress) {
  return _FwUpdateFullImage(image, length, password, callerValue, oemId, flags, progress);
}

uint32_t FwUpdateRestore(const char* path, const char* password, int forceReset, uint32_t callerValue,
                         const uint8_t oemId[16], uint32_t flags, FwuProgressCallback progress) {
  return WithFile(path, [&](const uint8_t* image, uint32_t length) {
    return FwUpdateRestoreBuffer(image, length, password, forceReset, callerValue, oemId, flags, progress);
  });
}

// A restore point is sent whole, as it lies in the file, without picking out partitions. The type
// check keeps full and single partition images off this route.
uint32_t FwUpdateRestoreBuffer(const uint8_t* image, uint32_t length, const char* password, int /*forceReset*/,
                               uint32_t callerValue, const uint8_t oemId[16], uint32_t flags,
                               FwuProgressCallback progress) {
  uint32_t type = FWU_IMAGE_OTHER;
  if (uint32_t status = DetermineImageType(image, length, &type); status != 0) return status;
  if (type != FWU_IMAGE_RESTORE_POINT) return Fail(FWU_INVALID_FILE);
  return Update(image, length, 0, password, 0, 0, callerValue, oemId, flags, progress);
}

uint32_t FwUpdatePartial(const char* path, uint32_t tag, int forceReset, uint32_t* versionWord, const char* password,
                         uint32_t callerValue, const uint8_t oemId[16], uint32_t flags, FwuProgressCallback progress) {
  return WithFile(path, [&](const uint8_t* image, uint32_t length) {
    return FwUpdatePartialBuffer(image, length, tag, forceReset, versionWord, password, callerValue, oemId, flags,
                                 progress);
  });
}

uint32_t FwUpdatePartialBuffer(const uint8_t* image, uint32_t length, uint32_t tag, int /*forceReset*/,
                               uint32_t* versionWord, const char* password, uint32_t callerValue,
                               const uint8_t oemId[16], uint32_t flags, FwuProgressCallback progress) {
  return _FwUpdatePartialBuffer(image, length, tag, versionWord, password, callerValue, oemId, flags, progress);
}

uint32_t FwUpdatePartialWithInstanceId(const char* path, uint32_t tag, uint32_t instanceId, int forceReset,
                                       uint32_t* unused, uint32_t flags, FwuProgressCallback progress) {
  return WithFile(path, [&](const uint8_t* image, uint32_t length) {
    return FwUpdatePartialWithInstanceIdBuffer(image, length, tag, instanceId, forceReset, unused, flags, progress);
  });
}

// Works like the partial update, but the caller names the instance, and a table entry is taken
// whatever its version. The firmware's row is still needed: the tag must be listed, and its
// version applies when the partition is found by walking.
uint32_t FwUpdatePartialWithInstanceIdBuffer(const uint8_t* image, uint32_t length, uint32_t tag, uint32_t instanceId,
                                             int forceReset, uint32_t* /*unused*/, uint32_t flags,
                                             FwuProgressCallback progress) {
  uint32_t type = FWU_IMAGE_OTHER;
  if (uint32_t status = DetermineImageType(image, length, &type); status != 0) return status;
  if (type == FWU_IMAGE_RESTORE_POINT || type == FWU_IMAGE_OTHER) return Fail(FWU_INVALID_FILE);
  // Set before the partition list is requested. Nothing in this function sets it back, so it stays
  // 1 after the call, also when a later step fails.
  if (forceReset != 0) g_ignore = 1;
  FWU_PARTITION_ATTRIBUTES firmware{};
  uint32_t rows = 0;
  if (uint32_t status = FirmwarePartitions(1, &firmware, &rows); status != 0) return status;
  const FWU_PARTITION_ROW* row = rows == 0 ? nullptr : LastRowWithTag(firmware, rows, tag);
  if (row == nullptr) return Fail(FWU_PARTITION_NOT_LISTED);

  Image view{image, length};
  FWU_PARTITION_ITEM item{};
  int found = 0;
  if (uint32_t status =
          FindPartition(view, type, {LOCL, WCOD, MDMV}, tag, instanceId, row->SecondVersionWord, true, &item, &found))
    return status;
  // FindPartition returns 0 when it merely finds nothing, so this test is what keeps an empty item
  // from being sent.
  if (found == 0) return Fail(FWU_INVALID_FILE);
  item.Order = 1;
  const uint8_t noOemId[16] = {};
  return SendItems(view, &item, 1, 0, 0, nullptr, 1, tag, 0, noOemId, flags, progress);
}
