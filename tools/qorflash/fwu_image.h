// Update images: a full flash image ("$VAZ" partition table at offset 16),
// a single partition, or a restore point; each partition starts with a code
// partition directory ("$CPD") that names its manifest ("$MN2") with typed
// extensions. This module finds partitions, checks an image against the
// running firmware (the update policy), shows an image's version and builds
// the payload the update client is sent.
//
// Every offset and length read from an image is checked against the image
// before it is used. Results are 0 or an update status code (fwu_errors.h),
// which is also left in g_fwuError, unless stated otherwise.
#pragma once

#include <cstdint>

#include "tools/common/fwu_messages.h"
#include "tools/qorflash/fwupdatelib.h"

enum FwuImageType : uint32_t {
  FWU_IMAGE_FULL = 0,
  FWU_IMAGE_PARTITION = 1,      // a WCOD or LOCL partition
  FWU_IMAGE_RESTORE_POINT = 2,  // an FTPR or NFTP partition
  FWU_IMAGE_OTHER = 3,
};

enum UPDATE_TYPE : uint32_t {
  FWU_DOWNGRADE = 0,
  FWU_DOWNGRADE_REFUSED = 1,  // the data format differs
  FWU_SAME_VERSION_ALLOWED = 2,
  FWU_SAME_VERSION_REFUSED = 3,
  FWU_UPGRADE = 4,
  FWU_UPGRADE_NEW_FORMAT = 5,
};

// Internal results of the partition code (not update status codes).
enum FwuImageResult : uint32_t {
  FWU_IMAGE_NO_PARTITION = 1,  // no valid directory, manifest or partition information there
  FWU_IMAGE_NO_TABLE = 2,      // no "$VAZ"
};

// One partition of a payload.
struct FWU_PARTITION_ITEM {
  uint32_t Tag;
  uint32_t VersionWord;
  uint32_t InstanceId;
  uint32_t Offset;  // in the image
  uint32_t Length;
  uint32_t Order;  // 1-based position in the payload
};
static_assert(sizeof(FWU_PARTITION_ITEM) == 24);

// What a partition's information extension (type 3) says.
struct FWU_PARTITION_INFO {
  uint32_t Tag;
  uint32_t VersionWord;
  uint32_t InstanceId;
  uint32_t Length;
};

enum FwuWalkMode : int {
  FWU_WALK_SELECT = 0,      // append the partition that matches
  FWU_WALK_SUBSTITUTE = 1,  // replace the listed item of the same tag
};

// The largest image file read: no flash holds more than two parts of the
// largest density a descriptor can name (64 MiB each).
inline constexpr uint64_t kImageMaxSize = 128ull * 1024 * 1024;

// The one place an image file is opened: its descriptor and size. It is
// opened without blocking (a FIFO or a device named as the image cannot
// hold the run in its open) and checked before anything is read.
//   0; 8714 cannot be opened or sized; 8771 not a regular file, or longer
//   than kImageMaxSize.
uint32_t OpenImageFile(const char* path, int* fd, uint64_t* size);

// An image file read once for a whole flow: the whole file in one block of
// length + 1 bytes ending in 0, which every check and the update read, so
// nothing done to the file afterwards changes what is checked or sent.
class ImageFile {
 public:
  ImageFile() = default;
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  // The results of CopyFileToBuffer.
  uint32_t Open(const char* path);
  const uint8_t* data() const { return buffer_; }
  uint32_t length() const { return length_; }

 private:
  uint8_t* buffer_ = nullptr;
  uint32_t length_ = 0;
};

// Reads the whole file into a block of length + 1 bytes ending in 0, which
// the caller frees with FreeMemory (also after 8762).
//   0; OpenImageFile's failures; 8710 no memory; 8762 a short read.
uint32_t CopyFileToBuffer(const char* path, uint8_t** buffer, uint32_t* length);
void FreeMemory(void* pointer);

// The partition table, copied once per run and reused: raises *end to the
// highest partition end (offset + length) of its entries.
//   0; 2 no "$VAZ"; 8806 no image; 8710; 8771 the table does not fit in the image.
uint32_t ParsingImageForFPT(const uint8_t* image, uint32_t length, uint32_t* end);
// Frees the copied table, so that another image can be parsed.
void FreeFptCopy();

// The image type (FwuImageType). 0, or 8806 for no image.
uint32_t DetermineImageType(const uint8_t* image, uint32_t length, uint32_t* type);

// The first extension of `type` in the region: its offset from region's
// start, or -1 when there is none. An extension shorter than 8 bytes or
// running past the region ends the search.
long FindExtension(const uint8_t* region, uint32_t length, uint32_t type);

// The partition information of the partition at `at`: its directory, the
// manifest entry, a valid manifest and its type-3 extension.
//   0; 1 any of them missing; 8714 no image.
uint32_t GetUpvAndInstanceID(const uint8_t* image, uint32_t length, uint32_t at, FWU_PARTITION_INFO* info);

// Walks the partitions laid one after another from `start`, by each one's
// partition length, until one is taken or the image ends. `*count` items
// are in the list, which has room for `capacity`.
//   0 (*found tells whether one was taken); 8714 no image; 8707 a place with
//   no partition; 8771 a partition that ends nowhere further (length 0 or
//   past 4 GiB) or a full list.
uint32_t LoadUpvAndInstanceID(const uint8_t* image, uint32_t length, uint32_t start, uint32_t tag, uint32_t instanceId,
                              uint32_t versionWord, FWU_PARTITION_ITEM* items, uint32_t* count, uint32_t capacity,
                              int* found, int mode);

// Copies the items into the payload in their order (1, 2, ...).
//   0; 8714 no image; 8741 an order with no item; 8771 an item outside the
//   image or more than the payload holds.
uint32_t ExtractPartitionsToBuffer(const uint8_t* image, uint32_t length, uint8_t* payload, uint32_t payloadSize,
                                   const FWU_PARTITION_ITEM* items, uint32_t count);

// The number of distinct (tag, instance id) pairs.
uint32_t _countNonDuplicates(const FWU_PARTITION_ITEM* items, uint32_t count);

// Walks consecutive partitions from the buffer's start while each one is
// valid; shows and returns nothing.
void DisplayBufferContent(const uint8_t* buffer, uint32_t length);

// *isRestorePoint 1 when the file is a restore-point image.
uint32_t IsRestorePointImage(const char* path, int* isRestorePoint);
uint32_t IsRestorePointImageBuffer(const uint8_t* image, uint32_t length, int* isRestorePoint);

// The version of an image file, or of the running firmware without a path.
//   0; a file failure; 8771 no directory, manifest entry or manifest; the
//   firmware query's failure.
uint32_t GetFwVersion(const char* path, uint16_t* major, uint16_t* minor, uint16_t* hotfix, uint16_t* build);
// The same for an image in memory.
uint32_t GetImageVersion(const uint8_t* image, uint32_t length, FWU_VERSION* version);

// The update policy: whether the firmware may take the image, and what kind
// of update it is.
//   0 with *type and *version; 8771 not an update image; 8704 no platform
//   class extension or the wrong class; 8765 a downgrade across data
//   formats; 8772 the same version without sameVersionAllowed; the
//   firmware's failures (platform type, GET_INFO).
uint32_t CheckPolicy(const char* path, int sameVersionAllowed, uint32_t* type, FWU_VERSION* version);
uint32_t CheckPolicyBuffer(const uint8_t* image, uint32_t length, int sameVersionAllowed, uint32_t* type,
                           FWU_VERSION* version);

// Major, minor, hotfix, build in turn: the first difference (a - b), or 0.
// 8710 for a null argument.
int VersionCompare(const FWU_VERSION* a, const FWU_VERSION* b);

// The update operations. The file forms read the file and call the buffer
// forms. Their results are the image checks' (8771 the wrong kind of image
// or a partition the firmware needs missing from it, 8707, 8789 the
// partition is not in the firmware's list, 8795 no tag) or Update's.
uint32_t FwUpdateFull(const char* path, const char* password, int forceReset, uint32_t callerValue,
                      const uint8_t oemId[16], uint32_t flags, FwuProgressCallback progress);
uint32_t FwUpdateFullBuffer(const uint8_t* image, uint32_t length, const char* password, int forceReset,
                            uint32_t callerValue, const uint8_t oemId[16], uint32_t flags,
                            FwuProgressCallback progress);
uint32_t FwUpdateRestore(const char* path, const char* password, int forceReset, uint32_t callerValue,
                         const uint8_t oemId[16], uint32_t flags, FwuProgressCallback progress);
uint32_t FwUpdateRestoreBuffer(const uint8_t* image, uint32_t length, const char* password, int forceReset,
                               uint32_t callerValue, const uint8_t oemId[16], uint32_t flags,
                               FwuProgressCallback progress);
// *versionWord gets the version word the firmware asked for.
uint32_t FwUpdatePartial(const char* path, uint32_t tag, int forceReset, uint32_t* versionWord, const char* password,
                         uint32_t callerValue, const uint8_t oemId[16], uint32_t flags, FwuProgressCallback progress);
uint32_t FwUpdatePartialBuffer(const uint8_t* image, uint32_t length, uint32_t tag, int forceReset,
                               uint32_t* versionWord, const char* password, uint32_t callerValue,
                               const uint8_t oemId[16], uint32_t flags, FwuProgressCallback progress);
// A nonzero forceReset sets g_ignore. `unused` is not written.
uint32_t FwUpdatePartialWithInstanceId(const char* path, uint32_t tag, uint32_t instanceId, int forceReset,
                                       uint32_t* unused, uint32_t flags, FwuProgressCallback progress);
uint32_t FwUpdatePartialWithInstanceIdBuffer(const uint8_t* image, uint32_t length, uint32_t tag, uint32_t instanceId,
                                             int forceReset, uint32_t* unused, uint32_t flags,
                                             FwuProgressCallback progress);
