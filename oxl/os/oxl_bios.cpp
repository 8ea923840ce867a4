/*
 * Finds firmware tables by stepping through physical memory 16 bytes at a time for a signature,
 * then copies the fields it needs into ordinary buffers. Physical ranges are mapped through
 * Mapping, so they are released when a scope ends, on early returns too. The ACPI lookups share
 * walkRsdt, which goes from root pointer to RSDT to each entry and lets a callback read the wanted
 * table and decide whether to stop. The iSCSI lookup first probes for a chunk size that can be
 * mapped, then scans chunk by chunk. Only a found MCFG base outlives a call, in the two globals.
 */
#include "oxl/os/oxl_bios.h"

#include <cstring>

#include "oxl/os/oxl_bytes.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"

// While this is nonzero, _OxlGetPciExpressBaseAddress uses the stored base without a search, and a
// stored base of 0 then counts as table not found.
UINT8 Global_AcpiMcfgBaseAddrValid = 0;
UINT32 Global_AcpiMcfgBaseAddress = 0;

namespace {

// The RSDT's 4-byte entries start right after these 36 bytes.
constexpr UINT32 kAcpiHeaderSize = 36;
// The longest RSDT copied: 16,374 entries, far beyond the few dozen tables
// a platform has. The length comes from the table itself, and the whole
// table is copied, so a broken one could otherwise claim gigabytes.
constexpr UINT32 kMaxRsdtLength = 64 * 1024;
constexpr UINT32 kIrqHeaderSize = 32;
// The copy ends just behind the 64-bit base: 44 + 8 = 52.
constexpr UINT32 kMcfgCopySize = 52;
constexpr UINT32 kMcfgBaseOffset = 44;
// Enough for the vendor id at offset 10 and the 8-byte table id at offset 16.
constexpr UINT32 kIbftHeaderCopySize = 48;
// Offsets, within the copied iBFT, of the 16-bit bus/device/function words of the two NICs.
constexpr UINT32 kIbftNic1 = 248;
constexpr UINT32 kIbftNic2 = 408;
constexpr OXL_PHYSICAL_ADDRESS kIbftArea = 0xA0000;
// Bounds where a chunk may start: 0xFFE29 + 470 = 0xFFFFF, so a whole table could still fit below
// 1 MiB.
constexpr OXL_PHYSICAL_ADDRESS kIbftLastStart = 0xFFE29;

// A physical range mapped for the length of one search step.
class Mapping {
 public:
  Mapping(OXL_PHYSICAL_ADDRESS physical, UINT32 length) : physical_(physical), length_(length) {
    // The map call gets the length by pointer, so it works on a local copy and length_ keeps the
    // value the destructor unmaps with.
    UINT32 requested = length;
    status_ = OxlMmapAddress(&mapped_, physical, &requested);
    // A null mapped_ is what tells the destructor that there is nothing to unmap.
    if (status_ != OXL_SUCCESS) mapped_ = nullptr;
  }
  ~Mapping() {
    if (mapped_ != nullptr) OxlUnmapAddress(mapped_, physical_, length_);
  }
  // A copy would unmap the same range a second time.
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  bool ok() const { return status_ == OXL_SUCCESS; }
  OXL_STATUS status() const { return status_; }
  // Does no bounds check; valid only while ok() holds and for offsets below the mapped length.
  UINT8* at(UINT32 offset) const { return static_cast<UINT8*>(mapped_) + offset; }
  void copyOut(void* destination, UINT32 offset, UINT32 count) const { OxlKtoUMemcpy(destination, at(offset), count); }

 private:
  OXL_PHYSICAL_ADDRESS physical_;
  UINT32 length_;
  void* mapped_ = nullptr;
  OXL_STATUS status_;
};

// Copies count bytes of physical memory; false when they cannot be mapped.
bool readPhysical(OXL_PHYSICAL_ADDRESS physical, void* destination, UINT32 count) {
  // The mapping covers exactly count bytes and is gone again before the caller looks at the data.
  Mapping mapping(physical, count);
  if (!mapping.ok()) return false;
  mapping.copyOut(destination, 0, count);
  return true;
}

// The offset of the first 16-byte step in the window whose dword is the
// signature and that accepts, or -1.
template <typename Accept>
long findSignature(const Mapping& window, UINT32 size, const char (&signature)[5], Accept accept) {
  // The bound keeps the 4-byte read inside the window; with 0x20000 bytes the last offset tried is
  // 0x1FFF0.
  for (UINT32 offset = 0; offset + 4 <= size; offset += 16) {
    char dword[4];
    window.copyOut(dword, offset, 4);
    // A matching dword that accept turns down does not end the search.
    if (std::memcmp(dword, signature, 4) == 0 && accept(offset)) return offset;
  }
  return -1;
}

// The texts and the wanted table of one walk over the RSDT's entries.
struct RsdtWalk {
  const char* notFound;  // may be NULL
  const char* found;
  const char* badSignature;
  const char* entryCount;
  const char* entry;
  const char* mismatch;
  char wanted[5];
};

constexpr RsdtWalk kMcfgWalk = {nullptr,
                                "Rsdp entry found in SMBIOS table!!\n",
                                "RSDT signature does not match\n",
                                "max entries in hex %x\n",
                                "The physical address of Entry no. %d is 0x%08x\n",
                                "ASF signature does not match\n",
                                "MCFG"};

constexpr RsdtWalk kAsfWalk = {"Rsdp entry not found in SMBIOS table\n",
                               "Rsdp entry found in SMBIOS table\n",
                               "Rsdp signature doesnt match.\n",
                               "max entries 0x%x\n",
                               "The physical address of Entry no. %d is %08x\n",
                               "ASF signature doesnt match.\n",
                               "ASF!"};

// Walks the RSDT found from start; onMatch gets each table with the wanted
// signature and answers whether it ends the walk. Returns whether it did.
template <typename OnMatch>
bool walkRsdt(const RsdtWalk& walk, OXL_PHYSICAL_ADDRESS start, OnMatch onMatch) {
  OXL_PHYSICAL_ADDRESS rsdp = _OxlFindRsdPtrStructureTable(start);
  if (rsdp == 0) {
    if (walk.notFound != nullptr) OxlMaskedDebugPrint(OXL_DEBUG_PCI, "%s", walk.notFound);
    return false;
  }
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, "%s", walk.found);
  UINT32 rsdt = 0;
  // The RSDT's 32-bit physical address sits 16 bytes into the root pointer structure.
  if (!readPhysical(rsdp + 16, &rsdt, 4)) return false;
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, "the physical addres for RSD table is 0x%x\n", rsdt);
  UINT8 header[kAcpiHeaderSize];
  if (!readPhysical(rsdt, header, kAcpiHeaderSize)) return false;
  if (std::memcmp(header, "RSDT", 4) != 0) {
    OxlMaskedDebugPrint(OXL_DEBUG_PCI, "%s", walk.badSignature);
    return false;
  }
  UINT32 length = OxlLe32(header + 4);
  // A length below the header's own size holds no entries.
  UINT32 entries = length >= kAcpiHeaderSize ? (length - kAcpiHeaderSize) / 4 : 0;
  // entryCount and entry are used as format strings themselves, so each new walk must supply one
  // unsigned conversion in the first, and an int followed by an unsigned in the second.
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, walk.entryCount, entries);
  // For example, a length of 76 gives (76 - 36) / 4 = 10 entries, while a length of 36 gives none
  // and stops here.
  if (entries == 0 || length > kMaxRsdtLength) return false;
  auto* table = static_cast<UINT8*>(_OxlAllocateMemory(length, __FILE__, __LINE__));
  if (table == nullptr) return false;
  bool ended = false;
  // From here on there is no early return, so the table is freed whether the copy, an entry or the
  // callback fails.
  if (readPhysical(rsdt, table, length)) {
    for (UINT32 i = 0; i < entries && !ended; ++i) {
      UINT32 address = OxlLe32(table + kAcpiHeaderSize + 4 * i);
      OxlMaskedDebugPrint(OXL_DEBUG_PCI, walk.entry, static_cast<int>(i), address);
      char signature[4];
      // One entry that cannot be mapped ends the whole walk; later entries are not tried.
      if (!readPhysical(address, signature, 4)) break;
      if (signature[0] != 0) OxlMaskedDebugPrint(OXL_DEBUG_PCI, "Some signature found\n");
      if (std::memcmp(signature, walk.wanted, 4) == 0) {
        // A callback that answers false lets the walk go on to a further table with the same
        // signature.
        ended = onMatch(address);
      } else {
        OxlMaskedDebugPrint(OXL_DEBUG_PCI, "%s", walk.mismatch);
      }
    }
  }
  _OxlFreeMemory(table, __FILE__, __LINE__);
  return ended;
}

// A routing-table size that is whole slots and lies inside the window from
// the table's offset on.
bool irqTableFits(UINT32 size, UINT32 offset) {
  // The size must exceed the 32-byte header, so 48 is the smallest accepted. At offset 0x1FF00
  // only 0x100 bytes remain, and a size of 0x110 is refused. The offset must not exceed the area
  // size, or the unsigned subtraction would wrap.
  return size > kIrqHeaderSize && size % 16 == 0 && size <= OXL_BIOS_AREA_SIZE - offset;
}

}  // namespace

UINT32 _OxlReadMemoryAddress32(const void* mapped) {
  if (mapped == nullptr) return 0;
  UINT32 value = 0;
  // Mapped memory is read through the copy routine and not by dereferencing the pointer.
  OxlKtoUMemcpy(&value, mapped, 4);
  return value;
}

// The window must cover OXL_BIOS_AREA_SIZE bytes. The result points into it and is therefore good
// only as long as the caller's mapping.
const void* _OxlFindIrqRoutingTable(const void* window) {
  if (window == nullptr) return nullptr;
  const auto* bytes = static_cast<const UINT8*>(window);
  for (UINT32 offset = 0; offset + kIrqHeaderSize <= OXL_BIOS_AREA_SIZE; offset += 16) {
    if (_OxlReadMemoryAddress32(bytes + offset) != 0x52495024) continue;  // "$PIR"
    // The size is the 16-bit field at offset 6, which is the upper half of the little-endian dword
    // at offset 4.
    UINT32 size = _OxlReadMemoryAddress32(bytes + offset + 4) >> 16;
    // The table must also lie wholly inside the window it is copied from.
    if (irqTableFits(size, offset)) return bytes + offset;
    // A signature with an unusable size is only logged, and the search continues with the next
    // step.
    OxlMaskedDebugPrint(OXL_DEBUG_PCI, "IRQ table size of %d bytes not valid.\n", static_cast<int>(size));
  }
  return nullptr;
}

// The table is looked for before the arguments are checked, so a NULL length is reported only when
// a table exists. To ask for the size, pass a *length of 0: the call stores the needed size and
// answers "Not enough space".
OXL_STATUS OxlGetPciIrqRoutingTable(void* buffer, UINT32* length) {
  auto* header = static_cast<UINT8*>(_OxlAllocateMemory(kIrqHeaderSize, __FILE__, __LINE__));
  if (header == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  OXL_STATUS status;
  {
    // This block limits the mapping's life; table points into it and must not be used after the
    // block.
    Mapping window(OXL_BIOS_AREA, OXL_BIOS_AREA_SIZE);
    const void* table = window.ok() ? _OxlFindIrqRoutingTable(window.at(0)) : nullptr;
    if (!window.ok()) {
      status = window.status();
    } else if (table == nullptr) {
      status = OxlCode(OXL_CODE_NOT_IMPLEMENTED);
    } else {
      OxlKtoUMemcpy(header, table, kIrqHeaderSize);
      // The size is read again with the header; the memory may have changed
      // since the search, so it is held to the window once more.
      UINT32 size = OxlLe16(header + 6);
      auto offset = static_cast<UINT32>(static_cast<const UINT8*>(table) - window.at(0));
      if (!irqTableFits(size, offset)) {
        status = OxlCode(OXL_CODE_NOT_IMPLEMENTED);
      } else if (length == nullptr) {
        status = OXL_BAD_PARAMETER;
      } else if (*length < size) {
        *length = size;
        status = OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
      } else {
        *length = size;
        // A NULL buffer with a large enough *length still gets the size stored.
        status = buffer == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS;
        if (buffer != nullptr) OxlKtoUMemcpy(buffer, table, size);
      }
    }
  }
  _OxlFreeMemory(header, __FILE__, __LINE__);
  return status;
}

OXL_PHYSICAL_ADDRESS _OxlFindSmbiosStructureTable() {
  Mapping window(OXL_BIOS_AREA, OXL_BIOS_AREA_SIZE);
  if (!window.ok()) return 0;
  long offset = findSignature(window, OXL_BIOS_AREA_SIZE, "_SM_", [](UINT32) { return true; });
  // Offset 0 is a valid hit, hence the test for a negative offset; the physical address returned
  // for it is 0xE0000, so 0 stays free to mean "not found".
  return offset < 0 ? 0 : OXL_BIOS_AREA + static_cast<UINT32>(offset);
}

// The entry point is copied out first because it holds the structure table's length and address.
// The caller's entry buffer is therefore already filled when the call answers "Not enough space",
// and a second call with a larger table buffer completes the job.
OXL_STATUS OxlGetSmbiosTables(void* entry, void* table, UINT32* length) {
  OXL_PHYSICAL_ADDRESS entryPoint = _OxlFindSmbiosStructureTable();
  if (entryPoint == 0) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  if (entry == nullptr) return OXL_BAD_PARAMETER;
  {
    Mapping mapping(entryPoint, OXL_SMBIOS_ENTRY_SIZE);
    if (!mapping.ok()) return mapping.status();
    mapping.copyOut(entry, 0, OXL_SMBIOS_ENTRY_SIZE);
  }
  const auto* bytes = static_cast<const UINT8*>(entry);
  UINT32 tableLength = OxlLe16(bytes + 0x16);
  UINT32 tableAddress = OxlLe32(bytes + 0x18);
  // With neither a table buffer nor a length, the caller wanted just the entry point.
  if (table == nullptr && length == nullptr) return OXL_SUCCESS;
  if (table == nullptr) {
    *length = tableLength;
    return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  }
  if (length == nullptr) return OXL_BAD_PARAMETER;
  if (*length < tableLength) {
    *length = tableLength;
    return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  }
  Mapping mapping(tableAddress, tableLength);
  if (!mapping.ok()) return mapping.status();
  mapping.copyOut(table, 0, tableLength);
  *length = tableLength;
  return OXL_SUCCESS;
}

OXL_PHYSICAL_ADDRESS _OxlFindRsdPtrStructureTable(OXL_PHYSICAL_ADDRESS start) {
  // Refuses a start whose window end would wrap past 64 bits: from 0xFFFFFFFFFFFE0000 on, adding
  // 0x20000 gives 0 or a small number and the loop bound would be meaningless.
  if (start >= ~0ull - OXL_BIOS_AREA_SIZE + 1) return 0;
  for (OXL_PHYSICAL_ADDRESS at = start; at < start + OXL_BIOS_AREA_SIZE; at += 16) {
    char signature[8];
    // Each step maps its own 8 bytes, and the first step that cannot be mapped ends the search.
    if (!readPhysical(at, signature, 8)) return 0;
    if (std::memcmp(signature, "RSD PTR ", 8) == 0) return at;
  }
  return 0;
}

UINT32 _OxlGetAcpiMcfgBaseAddress(OXL_PHYSICAL_ADDRESS start) {
  UINT32 base = 0;
  // The callback answers true in each case, so the first MCFG table decides. base stays 0 when
  // that table cannot be read or its base does not fit 32 bits.
  walkRsdt(kMcfgWalk, start, [&](UINT32 address) {
    UINT8 mcfg[kMcfgCopySize];
    if (!readPhysical(address, mcfg, kMcfgCopySize)) return true;
    // The base is 64 bits wide; one above 4 GiB cannot be handed on, and
    // its low half is other memory.
    if (OxlLe32(mcfg + kMcfgBaseOffset + 4) != 0) {
      OxlMaskedDebugPrint(OXL_DEBUG_PCI, "Mcfg base address above 4 GiB not used\n");
      return true;
    }
    base = OxlLe32(mcfg + kMcfgBaseOffset);
    return true;
  });
  return base;
}

OXL_PHYSICAL_ADDRESS _OxlGetAcpiAsfBaseAddress(UINT32* length, OXL_PHYSICAL_ADDRESS start) {
  OXL_PHYSICAL_ADDRESS found = 0;
  walkRsdt(kAsfWalk, start, [&](UINT32 address) {
    UINT32 tableLength = 0;
    // The address is widened before 4 is added, so the sum cannot wrap at 4 GiB.
    if (!readPhysical(static_cast<OXL_PHYSICAL_ADDRESS>(address) + 4, &tableLength, 4)) return true;
    // A table shorter than its own header is no table; look on.
    if (tableLength < kAcpiHeaderSize) return false;
    // *length is left untouched when no table is found.
    if (address != 0 && length != nullptr) *length = tableLength;
    found = address;
    return true;
  });
  return found;
}

OXL_STATUS OxlTestBiosPciE() {
  // This separate search tells a missing root pointer from a missing MCFG, since the lookup below
  // returns 0 for both.
  if (_OxlFindRsdPtrStructureTable(OXL_BIOS_AREA) == 0) return OxlCode(OXL_CODE_RSDP_TABLE_NOT_FOUND);
  if (_OxlGetAcpiMcfgBaseAddress(OXL_BIOS_AREA) == 0) {
    OxlMaskedDebugPrint(OXL_DEBUG_PCI, "Mcfg table not found\n");
    return OxlCode(OXL_CODE_ACPI_TABLE_NOT_FOUND);
  }
  return OXL_SUCCESS;
}

OXL_STATUS OxlTestBiosAcpi() {
  OXL_PHYSICAL_ADDRESS rsdp = _OxlFindRsdPtrStructureTable(OXL_BIOS_AREA);
  if (rsdp == 0) return OxlCode(OXL_CODE_RSDP_TABLE_NOT_FOUND);
  // Starting at the address just found, the walk hits the root pointer on its first step.
  if (_OxlGetAcpiAsfBaseAddress(nullptr, rsdp) == 0) return OxlCode(OXL_CODE_ACPI_TABLE_NOT_FOUND);
  return OXL_SUCCESS;
}

// Bus, device and function go to bits 20, 15 and 12. With base 0xE0000000, bus 3, device 2 and
// function 1 give 0xE0311000. The OR equals a sum only while the base has those bits clear.
OXL_STATUS _OxlGetPciExpressBaseAddress(OXL_DEVICE_LOCATION location, UINT32* address) {
  if (address == nullptr) return OXL_BAD_PARAMETER;
  if (Global_AcpiMcfgBaseAddrValid) {
    OxlMaskedDebugPrint(OXL_DEBUG_PCI, "Mcfg ACPI table Base Address was already found = %X\n",
                        Global_AcpiMcfgBaseAddress);
    if (Global_AcpiMcfgBaseAddress == 0) return OxlCode(OXL_CODE_ACPI_TABLE_NOT_FOUND);
  } else {
    UINT32 base = _OxlGetAcpiMcfgBaseAddress(OXL_BIOS_AREA);
    // A failed search is not remembered, so the next call searches again.
    if (base == 0) {
      OxlMaskedDebugPrint(OXL_DEBUG_PCI, "Mcfg ACPI table not found\n");
      return OxlCode(OXL_CODE_ACPI_TABLE_NOT_FOUND);
    }
    OxlMaskedDebugPrint(OXL_DEBUG_PCI, "Mcfg ACPI table Base Address = %X\n", base);
    Global_AcpiMcfgBaseAddress = base;
    Global_AcpiMcfgBaseAddrValid = 1;
  }
  *address = Global_AcpiMcfgBaseAddress | location.Pci.Bus << 20 | location.Pci.Device << 15 |
             location.Pci.Function << 12;
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, "PCI-E Base Address for current adapter = %X\n", *address);
  return OXL_SUCCESS;
}

OXL_PHYSICAL_ADDRESS _OxlScanMemoryForIscsiTable(OXL_PHYSICAL_ADDRESS physical, UINT32 size) {
  Mapping chunk(physical, size);
  if (!chunk.ok()) return 0;
  // A chunk no larger than one table holds none whole.
  if (size <= OXL_IBFT_SIZE) return 0;
  // A chunk of 768 bytes leaves 298 start positions, so the last offset tried is 288.
  for (UINT32 offset = 0; offset < size - OXL_IBFT_SIZE; offset += 16) {
    char signature[4];
    chunk.copyOut(signature, offset, 4);
    if (std::memcmp(signature, "iBFT", 4) != 0) continue;
    OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "Found a match for the table's signature. Checking for KORVA OEM ID\n");
    char header[kIbftHeaderCopySize];
    chunk.copyOut(header, offset, kIbftHeaderCopySize);
    // A table with another vendor id is logged and passed over; the search goes on behind it.
    if (std::memcmp(header + 10, "KORVA", 5) == 0) {
      OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "OEM ID Matched. Returning address of the table.\n");
      return physical + offset;
    }
    // The ninth byte stays zero and terminates the 8-byte id for printing.
    char oemTableId[9] = {};
    std::memcpy(oemTableId, header + 16, 8);
    OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "OEM ID did not match (%s)\n", oemTableId);
  }
  return 0;
}

OXL_PHYSICAL_ADDRESS _OxlFindIscsiIbftTable() {
  // Starts with the whole range from 0xA0000 to 1 MiB and halves it after each failure, down to
  // 768 bytes on the tenth try. The trial mapping is released at once; the scan below maps each
  // chunk again.
  UINT32 chunk = 0x60000;
  bool mapped = false;
  for (int attempt = 0; attempt < 10 && !mapped; ++attempt) {
    Mapping trial(kIbftArea, chunk);
    mapped = trial.ok();
    // No halving after the last try, so chunk still names a size that was really attempted.
    if (!mapped && attempt < 9) chunk /= 2;
  }
  OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "Scanning low mem for iBFT table in %d byte chunks\n",
                      static_cast<int>(chunk));
  if (!mapped) {
    OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "OxlMmapFailed, cannot look for iSCSI table\n");
    return 0;
  }
  for (OXL_PHYSICAL_ADDRESS start = kIbftArea; start <= kIbftLastStart; start += chunk) {
    OXL_PHYSICAL_ADDRESS found = _OxlScanMemoryForIscsiTable(start, chunk);
    if (found != 0) {
      OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "Found iSCSI table at address 0x%08x\n", static_cast<UINT32>(found));
      return found;
    }
  }
  return 0;
}

BOOLEAN OxlIsAdapterIscsiBoot(const OXL_DEVICE_LOCATION* location) {
  if (location == nullptr) return FALSE;
  auto* table = static_cast<UINT8*>(_OxlAllocateMemory(OXL_IBFT_SIZE, __FILE__, __LINE__));
  if (table == nullptr) return FALSE;
  OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "Testing adapter for iSCSI boot\n");
  BOOLEAN found = FALSE;
  OXL_PHYSICAL_ADDRESS address = _OxlFindIscsiIbftTable();
  if (address != 0) {
    OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "Table was found. Comparing bus/dev/funcs.\n");
    Mapping mapping(address, OXL_IBFT_SIZE);
    if (mapping.ok()) {
      mapping.copyOut(table, 0, OXL_IBFT_SIZE);
      const UINT32 nics[2] = {kIbftNic1, kIbftNic2};
      for (int n = 0; n < 2 && !found; ++n) {
        // The high byte is the bus, bits 3 to 7 the device and bits 0 to 2 the function: 0x0321
        // means bus 3, device 4, function 1.
        UINT16 word = OxlLe16(table + nics[n]);
        UINT32 bus = word >> 8, device = (word >> 3) & 0x1F, function = word & 0x7;
        OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "Testing against nic %d @ b/d/f = %d/%d/%d\n", n + 1,
                            static_cast<int>(bus), static_cast<int>(device), static_cast<int>(function));
        if (bus == location->Pci.Bus && device == location->Pci.Device && function == location->Pci.Function)
          found = TRUE;
      }
      OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "iSCSI table was %s\n", found ? "Found" : "Not Found");
    }
  }
  _OxlFreeMemory(table, __FILE__, __LINE__);
  return found;
}
