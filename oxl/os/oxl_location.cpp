/*
 * Turns bus scans and configuration headers into device records, and lets a location appear under
 * another device id. The look-ups by slot or by header share one path: count the functions, list
 * them, then test the entries until one settles the answer. The look-up by header also builds a
 * record per entry through OxlGetDeviceInformation, which reads configuration space or asks the
 * installed hook and then applies the substitution table. That table and the hook are process-wide
 * state, so both must be set before the look-ups that depend on them.
 */
#include "oxl/os/oxl_location.h"

#include <cstring>

#include "oxl/os/oxl_ids.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_status.h"

namespace {

#pragma pack(push, 1)
// Packed to 18 bytes: 2 for the id and 16 for the location. An id of 0 can mark a free row because
// OxlSubstituteDeviceId refuses 0.
struct OXL_SUBSTITUTION_ROW {
  UINT16 DeviceId;  // 0: the row is free
  OXL_DEVICE_LOCATION Location;
};
#pragma pack(pop)
static_assert(sizeof(OXL_SUBSTITUTION_ROW) == 18);

OXL_SUBSTITUTION_ROW Global_SubstDeviceTable[OXL_MAX_SUBSTITUTIONS];

// While this is null, a virtual function of module 0 or 3 gets OXL_CODE_UNSUPPORTED_DEVICE.
OXL_MODULE_DEVICE_INFORMATION s_moduleDeviceInformation = nullptr;

constexpr UINT32 kSegmentBusDeviceFunction = 0xFF00FFFF;  // slot id without Dword and _Byte
constexpr UINT32 kBarIo = 1u << 0;
// The type values are already shifted into place, so a masked BAR compares with them directly: a
// BAR ending in 0xC gives 0xC & 6 = 4, which is kBarType64.
constexpr UINT32 kBarType64 = 2u << 1;
constexpr UINT32 kBarTypeMask = 3u << 1;

// Covers the slot id and bytes 4-7, so a plain location and a signed one for the same function
// differ. Bytes 8-15 play no part.
bool firstEightBytesEqual(const OXL_DEVICE_LOCATION& a, const OXL_DEVICE_LOCATION& b) {
  return std::memcmp(a.Bytes, b.Bytes, 8) == 0;
}

// Looser than firstEightBytesEqual: Dword, _Byte and everything after the slot id are ignored. It
// picks the row to overwrite, while look-ups use the stricter test.
bool sameFunction(const OXL_DEVICE_LOCATION& a, const OXL_DEVICE_LOCATION& b) {
  return (OxlSlotIdOf(a) & kSegmentBusDeviceFunction) == (OxlSlotIdOf(b) & kSegmentBusDeviceFunction);
}

// The index must be below 6; nothing here checks it.
UINT32 bar(const PCI_DEVICE& header, UINT32 index) {
  const UINT32 bars[6] = {header.Bar0, header.Bar1, header.Bar2, header.Bar3, header.Bar4, header.Bar5};
  return bars[index];
}

// Lists the physical functions and hands the list to search, which answers
// whether it settled the result; the list is freed on every path.
template <typename Search>
OXL_STATUS searchScannedLocations(Search search) {
  // The first scan only sizes the list. The second takes count as the capacity and leaves in it
  // the number of entries to walk.
  UINT32 count = OxlGetDeviceCount();
  if (count == 0) return OxlCode(OXL_CODE_NOT_A_VALID_PCI_SLOT);
  auto* list = static_cast<OXL_DEVICE_LOCATION*>(
      _OxlAllocateMemory(static_cast<UINT32>(sizeof(OXL_DEVICE_LOCATION)) * count, __FILE__, __LINE__));
  if (list == nullptr) return OxlCode(OXL_CODE_NOT_A_VALID_PCI_SLOT);
  OXL_STATUS status = OxlScanForPhysicalDevices(list, &count);
  if (status == OXL_SUCCESS) {
    // Set before the walk, so a list that runs out without a match already holds the right answer.
    // A search that returns true must have stored its own status first.
    status = OxlCode(OXL_CODE_NOT_A_VALID_PCI_SLOT);
    for (UINT32 i = 0; i < count; ++i) {
      if (search(list[i], &status)) break;
    }
  } else {
    status = OxlCode(OXL_CODE_NOT_A_VALID_PCI_SLOT);
  }
  _OxlFreeMemory(list, __FILE__, __LINE__);
  return status;
}

// A record with OXL_PVX_VENDOR_ID keeps its vendor; another vendor id is replaced along with the
// device id.
void substituteInRecord(OXL_DEVICE* device, UINT16 deviceId) {
  device->DeviceId = deviceId;
  if (device->VendorId != OXL_PVX_VENDOR_ID) device->VendorId = OXL_PLATFORM_VENDOR_ID;
}

}  // namespace

// Copying the bytes avoids reading through a particular union member. Bus 3, device 2, function 1
// in segment 0 gives 0x2203: the bus in bits 0-7, the device in bits 8-12, the function in bits
// 13-15.
UINT32 OxlSlotIdOf(const OXL_DEVICE_LOCATION& location) {
  UINT32 slot = 0;
  std::memcpy(&slot, location.Bytes, 4);
  return slot;
}

OXL_DEVICE_LOCATION OxlLocationFromSlotId(UINT32 slotId) {
  OXL_DEVICE_LOCATION location{};
  std::memcpy(location.Bytes, &slotId, 4);
  return location;
}

OXL_DEVICE_LOCATION OxlPciLocation(UINT8 segment, UINT8 bus, UINT8 device, UINT8 function) {
  // Zeroing all 16 bytes matters: stray data in byte 14 could make OxlGetDeviceInformation take
  // the location for a virtual function.
  OXL_DEVICE_LOCATION location{};
  location.Pci.Bus = bus;
  // Values too large for their field are cut to its width: device 0x22 becomes 2.
  location.Pci.Device = device & 0x1F;
  location.Pci.Function = function & 0x7;
  location.Pci.Segment = segment;
  return location;
}

BOOLEAN OxlIsDeviceAOxlDevice(const OXL_DEVICE* device) {
  return device != nullptr && device->Signature == OXL_DEVICE_SIGNATURE ? TRUE : FALSE;
}

BOOLEAN OxlIsDeviceLocationAOxlDeviceLocation(const OXL_DEVICE_LOCATION* location) {
  return location != nullptr && location->OsDeviceLocation.Signature == OXL_DEVICE_SIGNATURE ? TRUE : FALSE;
}

BOOLEAN OxlDoDeviceLocationsMatch(const OXL_DEVICE_LOCATION* first, const OXL_DEVICE_LOCATION* second) {
  return first != nullptr && second != nullptr && firstEightBytesEqual(*first, *second) ? TRUE : FALSE;
}

UINT64 OxlGetMemoryResource(const OXL_DEVICE* device, UINT32 index, UINT32 type) {
  if (!OxlIsDeviceAOxlDevice(device)) return 0;
  // Counts only entries of the wanted type. With I/O, memory, memory in the table, index 1 of the
  // memory type is the third entry. All six entries are visited rather than ResourceCount of them,
  // so a record with gaps works too.
  UINT32 seen = 0;
  for (UINT32 i = 0; i < OXL_MAX_IO_RESOURCES; ++i) {
    if (device->IoResource[i].Type != type) continue;
    if (seen++ == index) return device->IoResource[i].MemoryAddress;
  }
  return 0;
}

OXL_STATUS _OxlFillDeviceStructureFromPci(const OXL_DEVICE_LOCATION* location, OXL_DEVICE* device) {
  if (location == nullptr || device == nullptr) return OXL_BAD_PARAMETER;
  // Sixteen dwords are 64 bytes, which reach just past InterruptLine at 0x3C, so every field used
  // below is covered by the read.
  PCI_DEVICE header{};
  OXL_STATUS status = _OxlFillPciConfigSpec(location, &header, 16);
  if (status != OXL_SUCCESS) return status;
  // Cleared only after the read succeeded, so a failure leaves the caller's record as it was. The
  // location must not lie inside this record, since it is copied after the clearing.
  std::memset(device, 0, sizeof *device);
  device->Signature = OXL_DEVICE_SIGNATURE;
  device->VendorId = header.VendorId;
  device->DeviceId = header.DeviceId;
  device->RevisionId = header.RevisionId;
  device->Class = static_cast<OXL_DEVICE_CLASS>(header.ClassCode);
  device->SubClass = header.SubclassCode;
  device->SubVendorId = header.SubsystemVendorId;
  device->SubSystemId = header.SubsystemId;
  device->InterruptInfo.Valid = 1;
  device->InterruptInfo.Irq = header.InterruptLine;
  device->DeviceLocation = *location;
  UINT32 count = 0;
  for (UINT32 i = 0; i < 6; ++i) {
    UINT32 value = bar(header, i);
    // Empty BARs are skipped and the rest stored without gaps, so an entry's index is not its BAR
    // number.
    if (value == 0) continue;
    OXL_IO_RESOURCE resource{};
    if (value & kBarIo) {
      // The even-index test keeps i + 1 at 5 or below. For example, BAR0 0xE000000C with BAR1 1
      // gives the single address 0x1E0000000.
      resource = {OXL_IO_TYPE_IO, value & ~0xFull};
    } else if (i % 2 == 0 && (value & kBarTypeMask) == kBarType64) {
      // A 64-bit BAR takes the next one as its upper half.
      resource = {OXL_IO_TYPE_MEM, static_cast<UINT64>(bar(header, i + 1)) << 32 | (value & ~0xFull)};
      // Steps over the upper half, which would otherwise be decoded as a resource of its own.
      ++i;
    } else {
      resource = {OXL_IO_TYPE_MEM, value & ~0xFull};
    }
    device->IoResource[count].Type = resource.Type;
    device->IoResource[count].MemoryAddress = resource.MemoryAddress;
    ++count;
  }
  device->ResourceCount = count;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlFillDeviceStructure(const OXL_DEVICE_LOCATION* location, OXL_DEVICE* device) {
  return _OxlFillDeviceStructureFromPci(location, device);
}

OXL_STATUS OxlGetPciDeviceFromOxlDevice(const OXL_DEVICE* device, PCI_DEVICE* header) {
  if (header == nullptr || !OxlIsDeviceAOxlDevice(device)) return OXL_BAD_PARAMETER;
  // The record is packed and its location starts at offset 123, so a local copy is passed on.
  OXL_DEVICE_LOCATION location = device->DeviceLocation;
  return _OxlFillPciConfigSpec(&location, header, 16);
}

OXL_STATUS OxlGetDeviceLocationFromOxlDevice(const OXL_DEVICE* device, OXL_DEVICE_LOCATION* location) {
  if (device == nullptr || location == nullptr) return OXL_BAD_PARAMETER;
  if (!OxlIsDeviceAOxlDevice(device)) return OxlCode(OXL_CODE_NOT_A_VALID_PCI_SLOT);
  *location = device->DeviceLocation;
  return OXL_SUCCESS;
}

// The output is written only on a match, so a caller can preset it.
OXL_STATUS OxlGetSubstitutedDeviceId(const OXL_DEVICE_LOCATION* location, UINT16* deviceId) {
  if (location == nullptr || deviceId == nullptr) return OXL_BAD_PARAMETER;
  for (const OXL_SUBSTITUTION_ROW& row : Global_SubstDeviceTable) {
    OXL_DEVICE_LOCATION stored = row.Location;
    if (row.DeviceId != 0 && firstEightBytesEqual(stored, *location)) {
      *deviceId = row.DeviceId;
      return OXL_SUCCESS;
    }
  }
  return OxlCode(OXL_CODE_NOT_A_VALID_PCI_SLOT);
}

OXL_STATUS OxlSubstituteDeviceId(const OXL_DEVICE_LOCATION* location, UINT16 deviceId, void* target) {
  if (location == nullptr || deviceId == 0) return OXL_BAD_PARAMETER;
  OXL_SUBSTITUTION_ROW* row = nullptr;
  // Rows fill in order and are never freed, so a stored location is met
  // before any free row.
  for (OXL_SUBSTITUTION_ROW& candidate : Global_SubstDeviceTable) {
    OXL_DEVICE_LOCATION stored = candidate.Location;
    // Substituting again for the same function reuses its row, so repeated calls do not use up the
    // table.
    if (candidate.DeviceId == 0 || sameFunction(stored, *location)) {
      row = &candidate;
      break;
    }
  }
  if (row == nullptr) return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  row->DeviceId = deviceId;
  // The location is stored anew even in a reused row, because look-ups compare eight bytes and
  // must match the form given last.
  row->Location = *location;
  if (target != nullptr) {
    auto* device = static_cast<OXL_DEVICE*>(target);
    // The first four bytes decide what the target is, so they must be readable. A header image
    // would pass for a record only with vendor 0x5AA5 and device 0xA55A.
    if (OxlIsDeviceAOxlDevice(device)) {
      substituteInRecord(device, deviceId);
    } else {
      auto* header = static_cast<PCI_DEVICE*>(target);
      header->DeviceId = deviceId;
      header->VendorId = OXL_PLATFORM_VENDOR_ID;
    }
  }
  return OXL_SUCCESS;
}

OXL_STATUS OxlGetDeviceInformation(OXL_DEVICE_LOCATION location, OXL_DEVICE* device) {
  if (device == nullptr) return OXL_BAD_PARAMETER;
  OXL_STATUS status;
  // This flag lies in byte 14, which is zero in a location built by OxlPciLocation or
  // OxlLocationFromSlotId.
  if (location.Vf.IsVirtualDevice == 1) {
    UINT16 module = location.Vf.SupportedModule;
    if (module != 0 && module != 3)
      status = OXL_BAD_PARAMETER;
    else if (s_moduleDeviceInformation == nullptr)
      status = OxlCode(OXL_CODE_UNSUPPORTED_DEVICE);
    else
      status = s_moduleDeviceInformation(module, location, device);
  } else {
    status = _OxlFillDeviceStructureFromPci(&location, device);
  }
  UINT16 substitute = 0;
  // Must follow the fill, which writes the ids the device itself reports.
  if (OxlGetSubstitutedDeviceId(&location, &substitute) == OXL_SUCCESS) substituteInRecord(device, substitute);
  return status;
}

void _OxlSetModuleDeviceInformation(OXL_MODULE_DEVICE_INFORMATION hook) { s_moduleDeviceInformation = hook; }

OXL_STATUS _OxlScanForDevices(OXL_DEVICE_LOCATION* list, UINT32* count) { return OxlScanPciBus(list, count); }

UINT32 OxlGetDeviceCount() {
  UINT32 count = 0;
  // With no list to fill, "Not enough space" is the one answer that carries a usable count; any
  // other result counts as no devices.
  if (_OxlScanForDevices(nullptr, &count) != OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE)) return 0;
  return count;
}

OXL_STATUS OxlScanForDevices(OXL_DEVICE_LOCATION* list, UINT32* count) {
  if (count == nullptr) return OXL_BAD_PARAMETER;
  OXL_STATUS status = _OxlScanForDevices(list, count);
  // Counting answers "Not enough space" with the count, which is its success;
  // a list that failed holds nothing to walk, whatever the count says.
  return list == nullptr && status != OXL_SUCCESS && *count != 0 ? OXL_SUCCESS : status;
}

OXL_STATUS OxlScanForPhysicalDevices(OXL_DEVICE_LOCATION* list, UINT32* count) { return OxlScanForDevices(list, count); }

OXL_STATUS OxlGetDeviceLocationFromPciExpressSlot(UINT32 slot, OXL_DEVICE_LOCATION* location) {
  if (location == nullptr) return OXL_BAD_PARAMETER;
  return searchScannedLocations([&](const OXL_DEVICE_LOCATION& scanned, OXL_STATUS* status) {
    // Only bus, device and function are compared. The segment is ignored, so the first scanned
    // function with the same low 16 bits wins.
    if ((OxlSlotIdOf(scanned) & 0xFFFF) != (slot & 0xFFFF)) return false;
    *location = scanned;
    *status = OXL_SUCCESS;
    return true;
  });
}

OXL_STATUS OxlGetDeviceLocationFromPciDevice(const PCI_DEVICE* header, OXL_DEVICE_LOCATION* location) {
  if (header == nullptr || location == nullptr) return OXL_BAD_PARAMETER;
  return searchScannedLocations([&](const OXL_DEVICE_LOCATION& scanned, OXL_STATUS* status) {
    OXL_DEVICE device{};
    // The record already carries a substituted id, so the header must hold that id to match. A
    // failed read ends the search with its status instead of moving on to the next function.
    OXL_STATUS read = OxlGetDeviceInformation(scanned, &device);
    if (read != OXL_SUCCESS) {
      *status = read;
      return true;
    }
    if (device.DeviceId != header->DeviceId || device.VendorId != header->VendorId ||
        device.SubVendorId != header->SubsystemVendorId || device.SubSystemId != header->SubsystemId ||
        device.RevisionId != header->RevisionId)
      return false;
    *location = scanned;
    *status = OXL_SUCCESS;
    return true;
  });
}

OXL_STATUS OxlGetDeviceLocationFromPciSlot(const OXL_DEVICE_LOCATION* slot, OXL_DEVICE_LOCATION* location) {
  if (slot == nullptr || location == nullptr) return OXL_BAD_PARAMETER;
  UINT32 slotId = OxlSlotIdOf(*slot);
  // A buffer that begins with the signature is passed through without a scan, so success here does
  // not show that the function exists.
  if (slotId == OXL_DEVICE_SIGNATURE) {
    *location = *slot;
    return OXL_SUCCESS;
  }
  return searchScannedLocations([&](const OXL_DEVICE_LOCATION& scanned, OXL_STATUS* status) {
    if ((OxlSlotIdOf(scanned) & kSegmentBusDeviceFunction) != (slotId & kSegmentBusDeviceFunction)) return false;
    *location = scanned;
    *status = OXL_SUCCESS;
    return true;
  });
}

// Zero ids make every row free again, and the next substitution starts at row 0.
void _OxlResetSubstitutionTable() { std::memset(Global_SubstDeviceTable, 0, sizeof Global_SubstDeviceTable); }
