#include "tools/qorview/sm_bios_parser.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys.h"
#include "tools/common/display.h"
#include "tools/common/fw_status_registers.h"
#include "tools/common/safe_func_wrapper.h"
#include "tools/common/string_list.h"
#include "tools/common/wire.h"
#include "tools/qorview/command_line_syntax.h"
#include "tools/qorview/run_scope.h"

namespace {

constexpr const char* kEfiSystemTables[] = {"/sys/firmware/efi/systab", "/proc/efi/systab"};
constexpr const char kEntryAnchor[4] = {'_', 'S', 'M', '_'};
// The EFI system table is a handful of short lines; more is not read.
constexpr size_t kEfiFileLimit = 64 * 1024;
// Lines are read in pieces of at most this many characters.
constexpr size_t kEfiLinePiece = 62;

// Entry-point fields, offsets from the anchor.
constexpr size_t kMajorVersion = 6, kMinorVersion = 7, kTableLength = 0x16, kTableAddress = 0x18, kStructureCount = 0x1C;

// Type-0 string-number bytes by field selector, and the least lengths a
// type-0 structure needs.
constexpr size_t kType0StringBytes[3] = {4, 5, 8};
constexpr uint32_t kType0MinimumLength = 22;
// Type 131: the version words and the signature's NUL-terminated text.
constexpr size_t kExtensionVersion = 8, kExtensionSignature = 56;
constexpr uint32_t kExtensionMinimumLength = kExtensionSignature + 5;
constexpr size_t kExtensionTextSize = 50;
// Type 14: the group-name string number and the first member's type.
constexpr size_t kGroupName = 4, kGroupMemberType = 5;
constexpr uint32_t kGroupMinimumLength = 6;
// The firmware status record: a marker byte, the entry count, 25-byte entries.
constexpr size_t kRecordMarker = 4, kRecordCount = 5, kRecordEntries = 6, kRecordEntrySize = 25;
constexpr uint8_t kRecordMarkerValue = 1;
constexpr uint8_t kRecordMaxEntries = 3;
constexpr uint32_t kNoMemberType = 0xFF;

struct FreeBlock {
  void operator()(uint8_t* block) const { std::free(block); }
};
using Copy = std::unique_ptr<uint8_t, FreeBlock>;

// The walker's state: the table being walked and the next structure.
const uint8_t* s_walkTable = nullptr;
const uint8_t* BegSmBiosStructTables = nullptr;

// String number n of a structure's string set; null for 0, for a set that
// is not there, or for a number beyond the strings present.
const char* StructureString(const uint8_t* structure, uint32_t totalLength, uint32_t formattedLength, uint8_t n) {
  if (n == 0 || formattedLength >= totalLength) return nullptr;
  const char* text = reinterpret_cast<const char*>(structure) + formattedLength;
  const char* end = reinterpret_cast<const char*>(structure) + totalLength;
  for (uint8_t i = 1;; ++i) {
    size_t length = strnlen(text, static_cast<size_t>(end - text));
    if (length == 0 || text + length >= end) return nullptr;  // the set's end
    if (i == n) return text;
    text += length + 1;
  }
}

// One walk over a table copy, printing the format line when a step fails.
struct Walk {
  const uint8_t* table;
  uint16_t length;
  uint8_t type = 0;
  const uint8_t* structure = nullptr;
  uint32_t total = 0;
  uint32_t formatted = 0;

  bool step(const uint8_t* start) {
    return GetNextTableType(start, &type, &structure, &total, &formatted, length) != kSmBiosWalkEnd;
  }
  bool first() { return step(table); }
  bool next() {
    if (step(nullptr)) return true;
    TextOutput(MSG_VERBOSE, "%s", GetCommonString(CS_SMBIOS_FORMAT_ERROR));
    return false;
  }
  bool atEnd() const { return structure == nullptr || total == 0 || type == SMBIOS_TYPE_END; }
};

// The SMBIOS address the EFI system table gives, whole; 0 when there is none.
uint64_t EfiSmBiosAddress() {
  int fd = -1;
  for (const char* path : kEfiSystemTables) {
    fd = sys::open(path, O_RDONLY);
    if (fd >= 0) break;
  }
  if (fd < 0) return 0;
  std::string contents;
  char chunk[512];
  for (ssize_t n; contents.size() < kEfiFileLimit && (n = sys::read(fd, chunk, sizeof chunk)) > 0;)
    contents.append(chunk, static_cast<size_t>(n));
  sys::close(fd);

  for (size_t at = 0; at < contents.size();) {
    size_t newline = contents.find('\n', at);
    size_t length = newline == std::string::npos ? contents.size() - at : newline + 1 - at;
    if (length > kEfiLinePiece) length = kEfiLinePiece;
    std::string line = contents.substr(at, length);
    at += length;
    size_t equals = line.find('=');
    if (equals == std::string::npos || line.compare(0, equals, "SMBIOS") != 0) continue;
    // A text beyond 64 bits reads as the largest address, which maps nowhere.
    return std::strtoull(line.c_str() + equals + 1, nullptr, 0);
  }
  return 0;
}

// The entry point's fields a listing shows and the table it names.
struct EntryPoint {
  uint8_t major = 0, minor = 0;
  uint32_t address = 0;
  uint16_t length = 0, count = 0;
};

// A copy of physical memory [start, end); null when any of it cannot be mapped.
uint8_t* CopyPhysical(uint64_t start, uint64_t end) {
  if (start >= end) return nullptr;
  long page = sys::sysconf(_SC_PAGESIZE);
  if (page <= 0) page = 4096;
  uint64_t base = start & ~static_cast<uint64_t>(page - 1);
  // A file offset of /dev/mem is signed.
  if (base > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return nullptr;
  int fd = sys::open("/dev/mem", O_RDONLY);
  if (fd < 0) return nullptr;
  size_t offset = static_cast<size_t>(start - base);
  size_t count = static_cast<size_t>(end - start);
  size_t length = count + offset;
  Copy copy(static_cast<uint8_t*>(std::malloc(count)));
  void* mapped = copy ? sys::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(base)) : MAP_FAILED;
  if (mapped == MAP_FAILED) {
    sys::close(fd);
    return nullptr;
  }
  sys::mmioCopyFrom(copy.get(), static_cast<const uint8_t*>(mapped) + offset, count);
  int unmapped = sys::munmap(mapped, length);
  sys::close(fd);
  return unmapped == 0 ? copy.release() : nullptr;
}

// Finds "_SM_" in [start, end), the whole 31-byte entry point inside the range.
bool LocateEntryPoint(uint64_t start, uint64_t end, EntryPoint* found) {
  Copy area(CopyPhysical(start, end));
  if (!area) return false;
  size_t size = static_cast<size_t>(end - start);
  const uint8_t* entry = nullptr;
  for (size_t at = 0; at + sizeof kEntryAnchor <= size && entry == nullptr; ++at)
    if (std::memcmp(area.get() + at, kEntryAnchor, sizeof kEntryAnchor) == 0) entry = area.get() + at;
  // The fields lie up to the end of the 31-byte entry point.
  if (entry == nullptr || static_cast<size_t>(entry - area.get()) + kSmBiosEntryPointLength > size) return false;
  found->major = entry[kMajorVersion];
  found->minor = entry[kMinorVersion];
  found->length = static_cast<uint16_t>(WireGet(entry, kSmBiosEntryPointLength, kTableLength, 2));
  found->address = WireGet(entry, kSmBiosEntryPointLength, kTableAddress, 4);
  found->count = static_cast<uint16_t>(WireGet(entry, kSmBiosEntryPointLength, kStructureCount, 2));
  return true;
}

void PrintEntryPoint(const EntryPoint& e) {
  TextOutput(MSG_NORMAL, "%s", GetCommonString(CS_SMBIOS_HEAD));
  TextOutput(MSG_NORMAL, GetCommonString(CS_SMBIOS_VERSION), e.major, e.minor);
  TextOutput(MSG_NORMAL, GetCommonString(CS_SMBIOS_ADDRESS), e.address);
  TextOutput(MSG_NORMAL, GetCommonString(CS_SMBIOS_SIZE), static_cast<int>(e.length), static_cast<unsigned>(e.length));
  TextOutput(MSG_NORMAL, GetCommonString(CS_SMBIOS_ENTRIES), static_cast<int>(e.count), static_cast<unsigned>(e.count));
}

// Where the entry point is searched: from the address the EFI system table
// gives (above 4 GiB too), else the BIOS area.
void SearchRange(uint64_t* start, uint64_t* end) {
  uint64_t address = EfiSmBiosAddress();
  if (address == 0) {
    *start = kBiosAreaStart;
    *end = kBiosAreaEnd;
    return;
  }
  *start = address;
  *end = address > UINT64_MAX - kEfiScanLength ? UINT64_MAX : address + kEfiScanLength;
}

// The structure table behind the entry point in [start, end); null when
// there is none. With print, the entry point is listed.
uint8_t* CopyTableFrom(uint64_t start, uint64_t end, uint16_t* tableLength, int print) {
  if (tableLength == nullptr) return nullptr;
  EntryPoint e;
  if (!LocateEntryPoint(start, end, &e)) return nullptr;
  if (print) PrintEntryPoint(e);
  *tableLength = e.length;
  if (static_cast<uint64_t>(e.address) + e.length > 0xFFFFFFFFull) return nullptr;
  return CopyPhysical(e.address, static_cast<uint64_t>(e.address) + e.length);
}

// What one search found: the entry point, and the copy of the table it names.
struct FoundTable {
  bool entryFound = false;
  EntryPoint entry;
  std::shared_ptr<const std::vector<uint8_t>> table;
};

FoundTable SearchTable() {
  FoundTable found;
  uint64_t start = 0, end = 0;
  SearchRange(&start, &end);
  found.entryFound = LocateEntryPoint(start, end, &found.entry);
  const EntryPoint& e = found.entry;
  if (!found.entryFound || static_cast<uint64_t>(e.address) + e.length > 0xFFFFFFFFull) return found;
  Copy copy(CopyPhysical(e.address, static_cast<uint64_t>(e.address) + e.length));
  if (copy) found.table = std::make_shared<const std::vector<uint8_t>>(copy.get(), copy.get() + e.length);
  return found;
}

// The run's table, copied from physical memory at its first use; the
// listing is shown at every use, as each search would show it.
std::shared_ptr<const std::vector<uint8_t>> FindTable(uint16_t* length) {
  static PerRun<FoundTable> run;
  const FoundTable& found = run.Get(SearchTable);
  if (found.entryFound && gVerbose != 0) PrintEntryPoint(found.entry);
  *length = found.entry.length;
  return found.table;
}

}  // namespace

uint8_t* SmBiosMemMap(uint32_t start, uint32_t end) { return CopyPhysical(start, end); }

uint8_t* ScanSmBiosTableEntryPoint(uint32_t start, uint32_t end, uint16_t* tableLength, int print) {
  return CopyTableFrom(start, end, tableLength, print);
}

uint8_t* smBiosGetSmTableFromEFI(uint16_t* tableLength, int print) {
  uint64_t start = 0, end = 0;
  SearchRange(&start, &end);
  return CopyTableFrom(start, end, tableLength, print);
}

uint32_t GetNextTableType(const uint8_t* tableStart, uint8_t* type, const uint8_t** structure, uint32_t* totalLength,
                          uint32_t* formattedLength, uint16_t tableLength) {
  if (type == nullptr || structure == nullptr || totalLength == nullptr || formattedLength == nullptr)
    return kSmBiosWalkEnd;
  if (tableStart != nullptr) {
    s_walkTable = tableStart;
    BegSmBiosStructTables = tableStart;
  }
  if (BegSmBiosStructTables == nullptr) return kSmBiosWalkEnd;
  const uint8_t* at = BegSmBiosStructTables;
  const uint8_t* end = s_walkTable + tableLength;
  // The header's type and length, and then the whole formatted area, lie in the table.
  if (at >= end || end - at < 2) return kSmBiosWalkEnd;
  uint8_t formatted = at[1];
  if (formatted == 0 || formatted > end - at) return kSmBiosWalkEnd;
  if (at[0] != *type || formatted != *formattedLength)
    TextOutput(MSG_VERBOSE, GetCommonString(CS_SMBIOS_TABLE_TYPE), *type, *type, *totalLength, *totalLength);
  *structure = at;
  *type = at[0];
  *formattedLength = formatted;
  for (const uint8_t* p = at + formatted; p + 1 < end; ++p) {
    if (p[0] == 0 && p[1] == 0) {
      *totalLength = static_cast<uint32_t>(p + 2 - at);
      BegSmBiosStructTables = p + 2;
      return 0;
    }
  }
  return kSmBiosWalkEnd;
}

uint32_t GetSmBiosTableType0Data(const uint8_t* structure, uint32_t totalLength, uint32_t formattedLength,
                                 uint32_t selector, char* text, size_t size) {
  if (structure == nullptr || text == nullptr || size == 0) return 0;
  if (totalLength < kType0MinimumLength || formattedLength < kType0MinimumLength) return 0;
  std::memset(text, 0, size);
  if (selector >= std::size(kType0StringBytes)) return 0;
  const char* value = StructureString(structure, totalLength, formattedLength, structure[kType0StringBytes[selector]]);
  if (value == nullptr) return 0;
  size_t length = std::strlen(value);
  // A text that does not fit is not copied, and then not reported as found.
  if (length + 1 >= size || CopyStr(text, size, value) != 0) return 0;
  return static_cast<uint32_t>(length + 1);
}

uint32_t GetSmBiosTableType131Data(const uint8_t* structure, uint32_t totalLength, uint32_t formattedLength,
                                   uint32_t /*selector*/, char* text, size_t size) {
  if (structure == nullptr || totalLength == 0 || text == nullptr || size == 0) return 0;
  // The signature's text and its NUL lie inside the formatted area.
  if (formattedLength < kExtensionMinimumLength || formattedLength > totalLength) return 0;
  const char* signature = reinterpret_cast<const char*>(structure) + kExtensionSignature;
  if (signature[4] != '\0' || Compare(signature, "Solv") != 0) return 0;
  char version[kExtensionTextSize] = {};
  auto word = [&](size_t at) { return static_cast<int>(WireGet(structure, formattedLength, at, 2)); };
  ComposeStr(version, sizeof version, sizeof version - 1, "%d.%d.%d.%04d", word(kExtensionVersion),
             word(kExtensionVersion + 2), word(kExtensionVersion + 4), word(kExtensionVersion + 6));
  std::memset(text, 0, size);
  if (size > 1) CopyStrN(text, size, version, size - 1);
  return static_cast<uint32_t>(std::strlen(text));
}

uint32_t GetSmBiosTableType14QorFwstsData(const uint8_t* structure, uint32_t totalLength) {
  if (structure == nullptr || totalLength < 2 || structure[0] != SMBIOS_TYPE_GROUP) return kSmBiosWalkEnd;
  uint32_t formatted = structure[1];
  if (formatted < kGroupMinimumLength || formatted > totalLength) return kSmBiosWalkEnd;
  const char* name = StructureString(structure, totalLength, formatted, structure[kGroupName]);
  if (name == nullptr || Compare(name, "$QZR") != 0) return kSmBiosWalkEnd;
  return structure[kGroupMemberType];
}

int GetSmBiosData(uint32_t type, uint32_t field, char* text, size_t size) {
  if (text == nullptr || size == 0) return 3;
  uint16_t length = 0;
  std::shared_ptr<const std::vector<uint8_t>> table = FindTable(&length);
  if (!table) {
    TextOutput(MSG_VERBOSE, "%s", GetCommonString(CS_SMBIOS_NOT_FOUND));
    return kStatusSmBiosNotFound;
  }
  Walk walk{table->data(), length};
  if (!walk.first()) {
    TextOutput(MSG_VERBOSE_HIGHLIGHT, "%s", GetCommonString(CS_SMBIOS_FORMAT_ERROR));
    return kStatusSmBiosNotFound;
  }
  while (!walk.atEnd()) {
    if (walk.type == type) {
      uint32_t found = 0;
      if (type == SMBIOS_TYPE_BIOS)
        found = GetSmBiosTableType0Data(walk.structure, walk.total, walk.formatted, field, text, size);
      else if (type == SMBIOS_TYPE_EXTENSION)
        found = GetSmBiosTableType131Data(walk.structure, walk.total, walk.formatted, field, text, size);
      else
        TextOutput(MSG_NORMAL, GetCommonString(CS_SMBIOS_TYPE_FOUND), static_cast<int>(type));
      if (found != 0) return 0;
    }
    if (!walk.next()) break;
  }
  TextOutput(MSG_VERBOSE, "%s", GetCommonString(CS_SMBIOS_NOT_FOUND));
  return kStatusSmBiosNotFound;
}

int GetFwStsFromSmBios(uint8_t* out, size_t size) {
  if (out == nullptr || size == 0) return 3;
  uint16_t length = 0;
  std::shared_ptr<const std::vector<uint8_t>> table = FindTable(&length);
  if (!table) return kStatusSmBiosNotFound;

  uint32_t memberType = kNoMemberType;
  Walk groups{table->data(), length};
  if (!groups.first()) {
    TextOutput(MSG_VERBOSE, "%s", GetCommonString(CS_SMBIOS_FORMAT_ERROR));
  } else {
    while (!groups.atEnd()) {
      uint32_t member = GetSmBiosTableType14QorFwstsData(groups.structure, groups.total);
      if (member != kSmBiosWalkEnd && member != kNoMemberType) {
        memberType = member;
        break;
      }
      if (!groups.next()) break;
    }
  }

  Walk records{table->data(), length};
  if (records.first()) {
    while (!records.atEnd()) {
      const uint8_t* s = records.structure;
      uint32_t count = records.formatted > kRecordCount ? s[kRecordCount] : 0;
      // Every entry the count claims lies inside the formatted area.
      if (records.type == memberType && records.formatted > kRecordCount && s[kRecordMarker] == kRecordMarkerValue &&
          count >= 1 && count <= kRecordMaxEntries && kRecordEntries + kRecordEntrySize * count <= records.formatted &&
          size >= FW_STATUS_SMBIOS_RECORD_SIZE) {
        for (uint32_t i = 0; i < count; ++i) {
          const uint8_t* entry = s + kRecordEntries + kRecordEntrySize * i;
          const char* name = StructureString(s, records.total, records.formatted, entry[0]);
          if (name == nullptr || Compare(name, "QZR1") != 0) continue;
          if (ByteCopy(out, size, entry + 1, FW_STATUS_SMBIOS_RECORD_SIZE) == 0) return 0;
          break;
        }
      }
      if (!records.next()) break;
    }
  }
  TextOutput(MSG_VERBOSE, "%s", GetCommonString(CS_SMBIOS_NOT_FOUND));
  return kStatusSmBiosNotFound;
}
