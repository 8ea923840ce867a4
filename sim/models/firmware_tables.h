// A small builder of the tables platform firmware leaves in low physical
// memory: the PCI interrupt routing table, the SMBIOS entry point with its
// structure table, the ACPI root pointer with its RSDT and the tables it
// lists, and the iSCSI boot firmware table. Each table is written into RAM
// with its checksum; a test can give a length field of its own to build a
// malformed one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/memory.h"

namespace sim {

class FirmwareTables {
 public:
  explicit FirmwareTables(PhysicalMemory& memory) : memory_(memory) {}

  // "$PIR" with `slots` 16-byte routing entries after its 32-byte header;
  // the size field is the real size unless one is given.
  void irqRoutingTable(uint64_t at, unsigned slots, std::optional<uint16_t> sizeField = {});
  // A 31-byte "_SM_" entry point naming the structure table at tableAt,
  // which holds `count` structures.
  void smbios(uint64_t entryAt, uint64_t tableAt, const std::vector<uint8_t>& structures, uint16_t count = 1);
  // "RSD PTR " naming the RSDT.
  void rsdp(uint64_t at, uint64_t rsdtAt);
  // The RSDT listing the tables at the given addresses; its length field is
  // the real length unless one is given.
  void rsdt(uint64_t at, const std::vector<uint64_t>& tables, std::optional<uint32_t> lengthField = {});
  // An ACPI table: the 36-byte header and the body.
  void acpiTable(uint64_t at, const char* signature, const std::vector<uint8_t>& body,
                 std::optional<uint32_t> lengthField = {});
  // MCFG with one allocation of memory-mapped configuration space.
  void mcfg(uint64_t at, uint64_t base);
  // The iBFT (470 bytes) naming two NICs by bus, device and function.
  void ibft(uint64_t at, const std::string& oemId, const std::string& oemTableId, uint16_t nic1Bdf, uint16_t nic2Bdf);

  static uint16_t bdf(unsigned bus, unsigned device, unsigned function) {
    return static_cast<uint16_t>(bus << 8 | device << 3 | function);
  }

 private:
  void put(uint64_t at, std::vector<uint8_t> bytes, size_t checksumAt, size_t checksummed);

  PhysicalMemory& memory_;
};

}  // namespace sim
