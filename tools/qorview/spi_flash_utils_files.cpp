// Parts files (the binary VSCC table "vsccommn.bin" and the text parts
// list), the comparisons with the loaded lists and their release.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tools/common/fileio.h"
#include "tools/common/safe_func_wrapper.h"
#include "tools/common/wire.h"
#include "tools/qorview/spi_flash_utils.h"

// Loads flash part lists from a file into two heap arrays and answers VSCC questions from them.
// SpiLoadDevicesFile reads the file whole and picks the format by its path:
// CreateKnownVsccCheckTable fills both arrays from binary data, while text is normalised by
// PreProcessFileBuffer and parsed into the supported list alone. CheckDeviceVsccValById and
// LookupVsccValTableById then choose an array by key, so a load must come first. The rows hold
// copies, which is why the file buffer can be freed once loading ends.
SPI_FLASH_DEVICE* g_pSupportedDevices = nullptr;
uint32_t g_NumSupportedDevices = 0;
SPI_FLASH_DEVICE* g_pHistoricalDevices = nullptr;
uint32_t g_NumHistoricalDevices = 0;
// Set by a binary table only. A text list leaves it unchanged, so SpiRelease is the call that
// frees such a list.
uint8_t g_VsccTableCreated = 0;
char g_KnownVsccCreationTimeStr[kCreationTimeSize] = {};

namespace {

// Looked for anywhere in the path, with case respected, so a directory of this name also selects
// the binary reader.
constexpr const char* kBinaryPartsFileName = "vsccommn.bin";

// The binary parts file: a 74-byte header, then 7-byte records.
constexpr size_t kHeaderSize = 74;
constexpr size_t kMagicOffset = 64;
constexpr uint8_t kMagic[4] = {0xEF, 0xBE, 0xAD, 0xDE};
constexpr size_t kVersionOffset = 68;
// Two bytes wide, so it ends where the records begin and allows at most 65535 of them.
constexpr size_t kCountOffset = 72;
constexpr uint8_t kBinaryVersion = 2;
constexpr size_t kRecordSize = 7;
constexpr unsigned kMaxCollected = 50;
constexpr unsigned kTextFields = 7;

struct BinaryRecord {
  const uint8_t* bytes;
  uint8_t manufacturer() const { return bytes[0]; }
  uint8_t memoryType() const { return bytes[1]; }
  uint8_t capacity() const { return bytes[2]; }
  uint32_t vscc() const { return WireGet(bytes, kRecordSize, 3, 4); }
  bool manufacturerOnly() const { return memoryType() == 0 && capacity() == 0; }
};

uint32_t Key(uint32_t manufacturer, uint32_t memoryType, uint32_t capacity) {
  return (manufacturer & 0xFF) << 16 | (memoryType & 0xFF) << 8 | (capacity & 0xFF);
}

void FreeList(SPI_FLASH_DEVICE** list, uint32_t* count) {
  std::free(*list);
  *list = nullptr;
  *count = 0;
}

// The list a comparison reads for a key: supported parts, or the
// manufacturer-only list when memory type and capacity are 0; null when
// that list is not loaded.
const SPI_FLASH_DEVICE* ListFor(uint32_t key, uint32_t* count) {
  if ((key & 0xFFFF) != 0) {
    *count = g_NumSupportedDevices;
    return g_pSupportedDevices;
  }
  *count = g_NumHistoricalDevices;
  return g_pHistoricalDevices;
}

// Depends on errno being cleared just before the open; an open that fails without setting it gives
// the general status.
int OpenFailure(int error) {
  if (error == ENOENT) return kStatusPartsFileNotFound;
  if (error == EACCES || error == EPERM) return kStatusPartsFileDenied;
  return kStatusPartsFileOpenFailed;
}

// Base 0 lets the text choose: 0x20 is 32, 20 is 20 and 020 is 16. A field without digits gives 0.
unsigned long Number(const char* field) { return std::strtoul(field, nullptr, 0); }

// Converts field number `index` (0-based) of a text record.
int StoreField(SPI_FLASH_DEVICE* record, unsigned index, const char* field) {
  switch (index) {
    case 0:
      return CopyStrN(record->Name, sizeof record->Name, field, sizeof record->Name - 1);
    case 1: {
      // The marker records the width: 0xEF4018 exceeds 0xFFFF and gets kJedecMarker3, 0x4018 gets
      // kJedecMarker2. It takes part in the comparison in GetInstalledDevice.
      auto id = static_cast<uint32_t>(Number(field)) & 0xFFFFFF;
      record->Id = id | (id > 0xFFFF ? kJedecMarker3 : kJedecMarker2);
      return 0;
    }
    case 2:
      // The file gives bits and the record bytes: 134217728 becomes 16777216, or 16 MiB.
      record->Size = static_cast<uint32_t>(Number(field) / 8);
      return 0;
    case 3:
      record->EraseBlock = static_cast<uint32_t>(Number(field));
      return 0;
    case 4:
      record->EraseOpcode = static_cast<uint8_t>(std::strtol(field, nullptr, 0));
      return 0;
    case 5:
      record->WriteGranularity = static_cast<uint8_t>(Number(field));
      return 0;
    case 6:
      record->StatusWriteEnable = static_cast<uint8_t>(Number(field));
      return 0;
    default:
      return 0;
  }
}

// One normalised line ("field,field,...,") into a record.
int ParseLine(char* line, SPI_FLASH_DEVICE* record) {
  // Cuts the line in place. An empty field still advances the index, and absent fields keep the 0
  // from calloc.
  unsigned index = 0;
  for (char* field = line;; ++index) {
    char* comma = std::strchr(field, ',');
    if (comma == nullptr) return 0;  // the rest after the last comma is ignored
    *comma = '\0';
    if (index < kTextFields) {
      int status = StoreField(record, index, field);
      if (status != 0) return status;
    }
    field = comma + 1;
  }
}

// Also catches short lines, whose missing erase block or granularity is still 0.
int CheckRecord(const SPI_FLASH_DEVICE& record) {
  if (record.EraseBlock != 256 && record.EraseBlock != 4096 && record.EraseBlock != 65536) return kStatusBadEraseBlock;
  if (record.WriteGranularity != 1 && record.WriteGranularity != 64) return kStatusBadGranularity;
  if (record.StatusWriteEnable > 1) return kStatusBadStatusWriteEnable;
  return 0;
}

// The text path of SpiLoadDevicesFile; text holds length bytes in a buffer
// of capacity bytes.
int LoadTextList(char* text, size_t length, size_t capacity) {
  text[length++] = '\n';
  text[length] = '\0';
  // Normalising comes before the release, so text that fails here leaves the loaded list in place.
  if (PreProcessFileBuffer(text, length, capacity) == 0) return kStatusPartsFileUnparsable;
  SpiRelease();
  uint32_t lines = 0;
  for (const char* p = text; *p != '\0'; ++p)
    if (*p == '\n') ++lines;
  if (lines == 0) return 0;
  g_pSupportedDevices = static_cast<SPI_FLASH_DEVICE*>(std::calloc(lines, sizeof(SPI_FLASH_DEVICE)));
  if (g_pSupportedDevices == nullptr) return kStatusOutOfMemory;
  char* line = text;
  for (uint32_t i = 0; i < lines; ++i) {
    // Finds a line end on each pass, because the loop runs once per counted line feed.
    char* end = std::strchr(line, '\n');
    *end = '\0';
    // Counted before parsing, so after an error the list still holds the rows read so far, this
    // one included.
    ++g_NumSupportedDevices;
    int status = ParseLine(line, &g_pSupportedDevices[i]);
    if (status != 0) return status;
    line = end + 1;
  }
  for (uint32_t i = 0; i < g_NumSupportedDevices; ++i) {
    int status = CheckRecord(g_pSupportedDevices[i]);
    if (status != 0) return status;
  }
  return 0;
}

}  // namespace

int SpiLoadDevicesFile(const char* path) {
  if (path == nullptr) return 3;
  errno = 0;
  FILE* file = FileOpen(path, "rb");
  if (file == nullptr) return OpenFailure(errno);
  size_t size = 0;
  if (FileGetSize(file, &size) != 0 || size == 0) {
    FileClose(file);
    return kStatusPartsFileOpenFailed;
  }
  // Room for the line end the text path appends and for its normalised
  // form, which may be longer than the file (a ',' added per line).
  size_t capacity = size * 2 + 3;
  auto* buffer = static_cast<char*>(std::calloc(capacity, 1));
  if (buffer == nullptr) {
    FileClose(file);
    return kStatusPartsFileNoMemory;
  }
  size_t count = 0;
  FileRead(file, buffer, size, &count);
  FileClose(file);
  int status = 0;
  if (count != size) {
    status = kStatusPartsFileUnreadable;
  } else if (std::strstr(path, kBinaryPartsFileName) != nullptr) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
    // The magic is tested here and not in CreateKnownVsccCheckTable, so a wrong file is refused
    // before that method releases the loaded lists.
    if (size <= kHeaderSize || std::memcmp(bytes + kMagicOffset, kMagic, sizeof kMagic) != 0 ||
        CreateKnownVsccCheckTable(bytes, size) == 0)
      status = kStatusPartsFileUnreadable;
  } else {
    status = LoadTextList(buffer, size, capacity);
  }
  std::free(buffer);
  return status;
}

// Returns 1, or 0 with the text unchanged. Spaces, control characters and non-ASCII bytes are
// dropped even inside names: "A 1, 0x20" becomes "A1,0x20," plus a line feed.
int PreProcessFileBuffer(char* text, size_t length, size_t capacity) {
  if (text == nullptr) return 0;
  // The worst growth is a single character without a line end, which becomes three; 4 bytes are
  // reserved for it.
  auto* out = static_cast<char*>(std::malloc(length * 2 + 2));
  if (out == nullptr) return 0;
  size_t n = 0;
  bool lineStart = true, comment = false, kept = false;
  auto endLine = [&] {
    if (kept) {
      // ParseLine ignores what follows the last comma, so without this one it would lose the final
      // field.
      if (out[n - 1] != ',') out[n++] = ',';
      out[n++] = '\n';
    }
    lineStart = true;
    comment = false;
    kept = false;
  };
  for (size_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      endLine();
      continue;
    }
    // Only a ';' in the first column starts a comment. After a leading space it is kept as data.
    bool first = lineStart;
    lineStart = false;
    if (first && c == ';') comment = true;
    if (comment || c <= 0x20 || c >= 0x80) continue;
    out[n++] = static_cast<char>(c);
    kept = true;
  }
  endLine();
  int done = 0;
  if (n + 1 <= capacity) {
    std::memcpy(text, out, n);
    text[n] = '\0';
    done = 1;
  }
  std::free(out);
  return done;
}

// Null or too short data leaves the loaded lists alone. Once they are released, a failure leaves
// both empty, so the old table does not survive a rejected one.
int CreateKnownVsccCheckTable(const uint8_t* data, size_t length) {
  if (data == nullptr || length < kHeaderSize) return 0;
  uint8_t header[kHeaderSize];
  if (ByteCopy(header, sizeof header, data, kHeaderSize) != 0) return 0;
  FreeList(&g_pSupportedDevices, &g_NumSupportedDevices);
  FreeList(&g_pHistoricalDevices, &g_NumHistoricalDevices);
  uint32_t declared = WireGet(header, sizeof header, kCountOffset, 2);
  uint8_t version = header[kVersionOffset];
  if (version != kBinaryVersion || declared == 0) return 0;
  // The creation time must end within its own bytes, or the string copy below would run on into
  // the following header fields.
  if (std::memchr(header, '\0', kCreationTimeSize) == nullptr) return 0;
  // Each list gets room for all declared records, because the split between them is known only
  // after reading.
  g_pSupportedDevices = static_cast<SPI_FLASH_DEVICE*>(std::calloc(declared, sizeof(SPI_FLASH_DEVICE)));
  g_pHistoricalDevices = static_cast<SPI_FLASH_DEVICE*>(std::calloc(declared, sizeof(SPI_FLASH_DEVICE)));
  if (g_pSupportedDevices == nullptr || g_pHistoricalDevices == nullptr ||
      CopyStr(g_KnownVsccCreationTimeStr, sizeof g_KnownVsccCreationTimeStr, reinterpret_cast<const char*>(header)) != 0) {
    FreeList(&g_pSupportedDevices, &g_NumSupportedDevices);
    FreeList(&g_pHistoricalDevices, &g_NumHistoricalDevices);
    return 0;
  }
  // Only whole records, and no more than the header declares.
  size_t available = (length - kHeaderSize) / kRecordSize;
  // With 5 declared and 20 bytes after the header, 20 / 7 gives 2 records, and the last 6 bytes
  // are ignored.
  size_t records = declared < available ? declared : available;
  for (size_t i = 0; i < records; ++i) {
    BinaryRecord record{data + kHeaderSize + i * kRecordSize};
    SPI_FLASH_DEVICE& row = record.manufacturerOnly() ? g_pHistoricalDevices[g_NumHistoricalDevices++]
                                                      : g_pSupportedDevices[g_NumSupportedDevices++];
    row.Id = Key(record.manufacturer(), record.memoryType(), record.capacity());
    row.Vscc = record.vscc();
  }
  g_VsccTableCreated = 1;
  return 1;
}

// Returns 1 when a listed value agrees with vscc. On 0, *out tells more: it holds the first listed
// value in full when the part is known but differs, and 0 when no row was found.
int CheckDeviceVsccValById(uint32_t id, uint32_t vscc, uint32_t* out) {
  if (out == nullptr) return 0;
  *out = 0;
  uint32_t key = id & 0xFFFFFF;
  if ((key >> 16) == 0) return 0;
  uint32_t count = 0;
  const SPI_FLASH_DEVICE* list = ListFor(key, &count);
  if (list == nullptr) return 0;
  uint32_t collected[kMaxCollected];
  unsigned n = 0;
  for (uint32_t i = 0; i < count && n < kMaxCollected; ++i)
    if (list[i].Id == key) collected[n++] = list[i].Vscc;
  if (n == 0) return 0;
  for (unsigned i = 0; i < n; ++i) {
    // Only the low 16 bits count, so a listed 0x20252025 agrees with 0x2025 and *out becomes
    // 0x2025.
    if ((collected[i] & 0xFFFF) == (vscc & 0xFFFF)) {
      *out = collected[i] & 0xFFFF;
      return 1;
    }
  }
  *out = collected[0];
  return 0;
}

// Takes capacity before memoryType, the other way round from Key, so equal types would hide a
// swapped call.
int LookupVsccValTableById(uint8_t manufacturer, uint8_t capacity, uint8_t memoryType, uint32_t values[],
                           uint32_t capacityOfValues, uint32_t* found) {
  if (values == nullptr || found == nullptr || capacityOfValues == 0 || manufacturer == 0) return 0;
  uint32_t key = Key(manufacturer, memoryType, capacity);
  uint32_t count = 0;
  const SPI_FLASH_DEVICE* list = ListFor(key, &count);
  *found = 0;
  if (list == nullptr) return 0;
  // Stops quietly when values is full, so *found equal to capacityOfValues may mean that more rows
  // match.
  for (uint32_t i = 0; i < count && *found < capacityOfValues; ++i)
    if (list[i].Id == key) values[(*found)++] = list[i].Vscc;
  return *found != 0 ? 1 : 0;
}

int GetKnownVsccTableCreateTime(char* buffer, size_t size) {
  if (buffer == nullptr) return 0;
  // The terminator needs a byte too: a time of 16 characters requires a size of at least 17.
  if (std::strlen(g_KnownVsccCreationTimeStr) >= size) return 0;
  return CopyStr(buffer, size, g_KnownVsccCreationTimeStr) == 0 ? 1 : 0;
}

void SpiRelease() { FreeList(&g_pSupportedDevices, &g_NumSupportedDevices); }

// Also resets the controller state, so the parts have to be scanned again before the lookups by
// index or number work. Without a binary table it does nothing.
void UninitializeVsccCheck() {
  if (g_VsccTableCreated == 0) return;
  FreeList(&g_pSupportedDevices, &g_NumSupportedDevices);
  FreeList(&g_pHistoricalDevices, &g_NumHistoricalDevices);
  g_NumInstalledDevices = 0;
  g_UseHwSequencing = 0;
  g_HwSequencingAvail = 0;
  g_DescriptorValid = 0;
  g_RegisterBase = 0;
  g_VsccTableCreated = 0;
}
