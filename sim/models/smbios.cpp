/*
 * Builds SMBIOS structures in memory and turns them into the byte table that firmware would
 * publish. The builders get a zero-filled structure from make and set fields by their offset from
 * the structure's start, so untouched fields stay zero. smbiosTable then lays the structures out
 * in the order given, and publishSmbios hands the bytes to FirmwareTables once per entry point.
 */
#include "sim/models/smbios.h"

#include <cstring>

#include "sim/models/firmware_tables.h"
#include "sim/models/bytes.h"

namespace sim {

namespace {

// formattedLength includes the 4-byte header, so it must be at least 4; 0x18 leaves 20 bytes of
// formatted area.
SmbiosStructure make(uint8_t type, uint16_t handle, size_t formattedLength, std::vector<std::string> strings) {
  SmbiosStructure s;
  s.type = type;
  s.handle = handle;
  s.formatted.assign(formattedLength - 4, 0);
  s.strings = std::move(strings);
  return s;
}

// Offsets below count from the structure's start; the formatted area starts at 4.
void putAt(SmbiosStructure& s, size_t at, uint64_t value, unsigned width) { putLeAt(s.formatted, at - 4, value, width); }

}  // namespace

SmbiosStructure biosInformation(uint16_t handle, const std::string& vendor, const std::string& version,
                                const std::string& date) {
  SmbiosStructure s = make(0, handle, 0x18, {vendor, version, date});
  // Bytes 4, 5 and 8 hold string numbers, not text, so they must follow the order of the list
  // passed to make.
  putAt(s, 4, 1, 1);
  putAt(s, 5, 2, 1);
  putAt(s, 6, 0xE800, 2);  // starting segment
  putAt(s, 8, 3, 1);
  putAt(s, 9, 0xFF, 1);    // ROM size: 16 MiB
  putAt(s, 10, 0x0B, 8);   // characteristics
  return s;
}

SmbiosStructure firmwareExtension(uint16_t handle, const FirmwareVersion& version, bool signedSolv) {
  SmbiosStructure s = make(131, handle, 64, {});
  putAt(s, 8, version.major, 2);
  putAt(s, 10, version.minor, 2);
  putAt(s, 12, version.hotfix, 2);
  putAt(s, 14, version.build, 2);
  // Copies five bytes, the terminating zero included, to offsets 56-60 of the 64-byte structure.
  if (signedSolv) std::memcpy(s.formatted.data() + 56 - 4, "Solv", 5);
  return s;
}

SmbiosStructure groupAssociation(uint16_t handle, const std::string& name, uint8_t memberType, uint16_t memberHandle) {
  SmbiosStructure s = make(14, handle, 8, {name});
  putAt(s, 4, 1, 1);
  putAt(s, 5, memberType, 1);
  putAt(s, 6, memberHandle, 2);
  return s;
}

SmbiosStructure firmwareStatusRecord(uint8_t type, uint16_t handle, const std::vector<StatusRecordEntry>& entries) {
  // The header's length is one byte, so nine entries (6 + 225 = 231) are the most it can express.
  SmbiosStructure s = make(type, handle, 6 + 25 * entries.size(), {});
  putAt(s, 4, 1, 1);
  putAt(s, 5, entries.size(), 1);
  for (size_t i = 0; i < entries.size(); ++i) {
    s.strings.push_back(entries[i].name);
    // An entry is a string number and six 32-bit registers, 1 + 24 bytes; the second starts at 31
    // and its registers at 32.
    size_t at = 6 + 25 * i;
    putAt(s, at, i + 1, 1);
    for (size_t r = 0; r < 6; ++r) putAt(s, at + 1 + 4 * r, entries[i].registers[r], 4);
  }
  return s;
}

SmbiosStructure endOfTable(uint16_t handle) { return make(127, handle, 4, {}); }

std::vector<uint8_t> smbiosTable(const std::vector<SmbiosStructure>& structures) {
  std::vector<uint8_t> table;
  for (const SmbiosStructure& s : structures) {
    table.push_back(s.type);
    // An override changes only the declared length; the formatted bytes written below stay the
    // same.
    table.push_back(s.lengthField.value_or(static_cast<uint8_t>(4 + s.formatted.size())));
    putLe(table, s.handle, 2);
    table.insert(table.end(), s.formatted.begin(), s.formatted.end());
    for (const std::string& text : s.strings) {
      table.insert(table.end(), text.begin(), text.end());
      table.push_back(0);
    }
    // A string set ends with an extra zero after its last string; without strings it is two zeros.
    if (s.strings.empty()) table.push_back(0);
    table.push_back(0);
  }
  return table;
}

// No end-of-table structure is added here, so the caller's list has to include it.
void publishSmbios(Machine& m, const std::vector<uint64_t>& entryPoints, uint64_t tableAt,
                   const std::vector<SmbiosStructure>& structures) {
  FirmwareTables tables(m.memory());
  std::vector<uint8_t> table = smbiosTable(structures);
  for (uint64_t entry : entryPoints) tables.smbios(entry, tableAt, table, static_cast<uint16_t>(structures.size()));
}

void addEfiSystemTable(Machine& m, const std::string& contents) {
  m.files().add("/sys/firmware/efi/systab", regularFile(contents, 0400));
}

}  // namespace sim
