// SMBIOS structures built from declarations, the structure table they make,
// and where a platform publishes it: the entry point in physical memory and
// the EFI system-table file that names it.
#pragma once

#include <array>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/models/update_client.h"

namespace sim {

struct SmbiosStructure {
  uint8_t type = 0;
  uint16_t handle = 0;
  std::vector<uint8_t> formatted;     // the formatted area after the 4-byte header
  std::vector<std::string> strings;   // string numbers count from 1
  std::optional<uint8_t> lengthField;  // the header's length byte; default the real one
};

// Type 0 with the vendor, version and release date as strings 1, 2 and 3.
SmbiosStructure biosInformation(uint16_t handle, const std::string& vendor, const std::string& version,
                                const std::string& date);
// Type 131, the firmware extension: the version words at 8-15 and, when
// signed, the text "Solv" at 56.
SmbiosStructure firmwareExtension(uint16_t handle, const FirmwareVersion& version, bool signedSolv = true);
// Type 14 naming a group whose first member is of memberType.
SmbiosStructure groupAssociation(uint16_t handle, const std::string& name, uint8_t memberType, uint16_t memberHandle);

struct StatusRecordEntry {
  std::string name;
  std::array<uint32_t, 6> registers{};
};
// The firmware status record: marker 1, the entry count, 25-byte entries.
SmbiosStructure firmwareStatusRecord(uint8_t type, uint16_t handle, const std::vector<StatusRecordEntry>& entries);
SmbiosStructure endOfTable(uint16_t handle);

// The structures one after another, each ended by its string set.
std::vector<uint8_t> smbiosTable(const std::vector<SmbiosStructure>& structures);

// Writes the table at tableAt and its entry point at each address given.
void publishSmbios(Machine& machine, const std::vector<uint64_t>& entryPoints, uint64_t tableAt,
                   const std::vector<SmbiosStructure>& structures);
// /sys/firmware/efi/systab with the given lines.
void addEfiSystemTable(Machine& machine, const std::string& contents);

}  // namespace sim
