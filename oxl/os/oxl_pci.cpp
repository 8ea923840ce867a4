/*
 * Reads and writes PCI and PCI Express configuration space, searches capability lists and scans
 * the buses for functions. Most public calls check pointers and ranges, then pass to helpers that
 * assume valid input. Dword reads meet in _OxlOSReadPciConfig32, where Global_DriverlessMode picks
 * the function's sysfs file or the driver, so start-up must have settled that flag first. The
 * request-based configuration writes do not consult the flag and go to the driver's ioctl helpers.
 * The _OxlGeneric calls take a separate route: they map the function's configuration page, copy,
 * and unmap it again. Both bus scans share one retry loop and, apart from the sysfs directory
 * listing, one brute-force walk.
 */
#include "oxl/os/oxl_pci.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "oxl/os/oxl_bios.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_driver.h"
#include "oxl/os/oxl_ids.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_os.h"
#include "oxl/os/oxl_status.h"
#include "platform/sys.h"

namespace {

constexpr const char* kSysfsDevices = "/sys/bus/pci/devices";
// Limits on a dword index, not on a byte offset: 64 dwords are the 256 bytes of conventional
// space, 1024 dwords the 4096 bytes of extended space.
constexpr UINT32 kConventionalDwords = 64;
constexpr UINT32 kExtendedDwords = 1024;
constexpr UINT32 kExtendedBytes = 4096;
// A capability list has room for at most this many entries; a longer walk
// has looped.
constexpr int kMaxCapabilities = 48;
// Bit 4 of the 16-bit status register; while it is clear the capabilities pointer has no meaning
// and must not be followed.
constexpr UINT32 kStatusCapabilityList = 1u << 4;
// Tested against dword 3 (bytes 0x0C to 0x0F): the header type is byte 0x0E, bits 16 to 23 of that
// dword, and its top bit marks a device with several functions.
constexpr UINT32 kHeaderTypeMultiFunction = 1u << 23;

std::string sysfsPath(const OXL_DEVICE_LOCATION* location, const char* file) {
  char path[96];
  // All location parts are printed in hexadecimal, as sysfs names its entries: segment 0, bus 3,
  // device 31, function 2 with "config" gives /sys/bus/pci/devices/0000:03:1f.2/config.
  std::snprintf(path, sizeof path, "%s/%04x:%02x:%02x.%x/%s", kSysfsDevices, location->Pci.Segment,
                location->Pci.Bus, location->Pci.Device, location->Pci.Function, file);
  return path;
}

// Reads count bytes at offset of the function's sysfs config file; false
// unless the file holds all of them.
bool readSysfsConfig(const OXL_DEVICE_LOCATION* location, void* buffer, UINT32 count, off_t offset) {
  std::string path = sysfsPath(location, "config");
  int fd = sys::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat status {};
  // The size test turns away extended reads on a function whose file holds only conventional
  // space: with a 256-byte file, dword 64 would need 256 + 4 = 260 bytes and fails here, while
  // dword 63 ends exactly at 256 and passes.
  bool fits = sys::stat(path.c_str(), &status) == 0 && offset + static_cast<off_t>(count) <= status.st_size;
  // The file may answer fewer bytes than its size (sysfs gives users other
  // than root only the header).
  bool read = fits && sys::pread(fd, buffer, count, offset) == static_cast<ssize_t>(count);
  sys::close(fd);
  return read;
}

// One configuration byte. Without the driver the byte request answers 0 for
// any byte: it comes from the function's sysfs file, as its dwords do.
OXL_STATUS readPciExByte(const OXL_DEVICE_LOCATION* location, UINT32 offset, UINT8* value) {
  if (!Global_DriverlessMode) return _OxlOsReadPciExByteIoctl(location, offset, value);
  return readSysfsConfig(location, value, 1, offset) ? OXL_SUCCESS : OxlCode(OXL_CODE_INVALID_PCI_SLOT);
}

// Best effort: OXL_SUCCESS comes back even when the file cannot be opened, so the status does not
// tell whether the function changed state.
OXL_STATUS writeSysfsEnable(const OXL_DEVICE_LOCATION* location, const char* line) {
  std::string path = sysfsPath(location, "enable");
  int fd = sys::open(path.c_str(), O_WRONLY);
  if (fd >= 0) {
    sys::write(fd, line, std::strlen(line));
    sys::close(fd);
  }
  return OXL_SUCCESS;
}

// Each of the low four mask bits stands for one byte of the dword, and bytes not selected become
// zero. For value 0x12345678 and mask 0x5, bytes 0 and 2 stay, giving 0x00340078.
UINT32 maskBytes(UINT32 value, UINT32 mask) {
  UINT32 kept = 0;
  for (int n = 0; n < 4; ++n)
    if (mask & (1u << n)) kept |= value & (0xFFu << (8 * n));
  return kept;
}

// A dword with only the bytes the mask enables kept.
OXL_STATUS readVariable(OXL_DEVICE_LOCATION location, UINT32 index, UINT32 dwords, UINT32 mask, UINT32* value) {
  // The dwords argument is the exclusive index limit, which lets the conventional and extended
  // variants share this code. On any failure *value is left as the caller had it, because the
  // dword is read into a local first.
  if (value == nullptr || index >= dwords) return OXL_BAD_PARAMETER;
  UINT32 dword = 0;
  OXL_STATUS status = _OxlOSReadPciConfig32(&location, index, &dword);
  if (status != OXL_SUCCESS) return status;
  *value = maskBytes(dword, mask);
  return OXL_SUCCESS;
}

// Overwrites the vendor and device ids in a header already read, when a substitute is registered
// for the location. It needs at least the first dword of the buffer. Only the calls that fill a
// whole header come through here; the single-dword reads above and below do not, so the two can
// report different ids for one function.
void applySubstitution(const OXL_DEVICE_LOCATION* location, void* buffer) {
  UINT16 substitute = 0;
  if (OxlGetSubstitutedDeviceId(location, &substitute) != OXL_SUCCESS) return;
  auto* header = static_cast<PCI_DEVICE*>(buffer);
  header->VendorId = OXL_PLATFORM_VENDOR_ID;
  header->DeviceId = substitute;
}

// The location a capability walk uses: an OS-described location counts by
// its slot id alone.
OXL_DEVICE_LOCATION walkLocation(const OXL_DEVICE_LOCATION* location) {
  if (OxlIsDeviceLocationAOxlDeviceLocation(location)) return OxlLocationFromSlotId(OxlSlotIdOf(*location));
  return *location;
}

// Picks one byte out of the dword that contains it: offset 0x51 lies in dword 0x14, and 0x51 % 4 =
// 1 selects bits 8 to 15.
UINT8 byteOf(UINT32 dword, UINT32 offset) { return static_cast<UINT8>(dword >> (8 * (offset % 4))); }

// The extended range transfer, one direction at a time.
template <typename DwordStep, typename ByteStep>
OXL_STATUS rangeTransfer(UINT32 offset, UINT32 count, DwordStep dwordStep, ByteStep byteStep) {
  // Comparing count with the space left, not offset + count with the limit, keeps a huge count
  // from wrapping round and passing. An offset of exactly 4096 is accepted only with a count of 0,
  // and then nothing is transferred.
  if (offset > kExtendedBytes || count > kExtendedBytes - offset) return OXL_BAD_PARAMETER;
  UINT32 dwords = count / 4;
  // Whole dwords go first, then the remaining 0 to 3 bytes one at a time. For offset 0x40 and
  // count 7, dword 16 pairs with buffer position 0, then bytes 0x44, 0x45 and 0x46 pair with
  // positions 4, 5 and 6. The first failing step ends the transfer, and what was moved before it
  // stays moved.
  for (UINT32 i = 0; i < dwords; ++i) {
    if (OXL_STATUS status = dwordStep(offset / 4 + i, 4 * i); status != OXL_SUCCESS) return status;
  }
  for (UINT32 j = 0; j < count % 4; ++j) {
    UINT32 at = 4 * dwords + j;
    if (OXL_STATUS status = byteStep(offset + at, at); status != OXL_SUCCESS) return status;
  }
  return OXL_SUCCESS;
}

using ScanRead = OXL_STATUS (*)(const OXL_DEVICE_LOCATION*, UINT32, UINT32*);

OXL_STATUS readExtendedForScan(const OXL_DEVICE_LOCATION* location, UINT32 index, UINT32* value) {
  return OxlReadPciExConfig32(*location, index, value);
}

// The brute-force scan over segments, buses, devices and functions.
UINT16 bruteForceScan(UINT32 segments, ScanRead read, OXL_DEVICE_LOCATION* list, UINT16 capacity) {
  // Without a list, or with a capacity of 0, the walk only counts and runs over the whole range;
  // otherwise it stops as soon as the list is full.
  bool listing = list != nullptr && capacity > 0;
  UINT16 found = 0;
  auto present = [&](const OXL_DEVICE_LOCATION& at) {
    // The read's status is not looked at. A failed read counts as absent if it leaves the all-ones
    // start value or, as the sysfs read does, stores 0. All ones is also what the bus answers for
    // an empty slot.
    UINT32 id = 0xFFFFFFFF;
    read(&at, 0, &id);
    return id != 0 && id != 0xFFFFFFFF;
  };
  // Records a present function; false once the list is full.
  auto record = [&](const OXL_DEVICE_LOCATION& at) {
    // The entry is stored at the old count before the count goes up, and the walk ends when the
    // two numbers meet, so no store can pass the end of the list.
    if (listing) list[found] = at;
    ++found;
    return !(listing && found == capacity);
  };
  for (UINT32 segment = 0; segment < segments; ++segment) {
    for (UINT32 bus = 0; bus < 256; ++bus) {
      for (UINT32 device = 0; device < 32; ++device) {
        OXL_DEVICE_LOCATION at = OxlPciLocation(static_cast<UINT8>(segment), static_cast<UINT8>(bus),
                                                static_cast<UINT8>(device), 0);
        // A device must implement function 0, so when it is absent the other seven are not probed.
        if (!present(at)) continue;
        if (!record(at)) return found;
        UINT32 headerType = 0;
        read(&at, 3, &headerType);
        // Functions 1 to 7 are probed only behind the multi-function bit, since a single-function
        // device may answer for every function number and would be listed eight times.
        if ((headerType & kHeaderTypeMultiFunction) == 0) continue;
        for (UINT32 function = 1; function < 8; ++function) {
          at.Pci.Function = function;
          if (present(at) && !record(at)) return found;
        }
      }
    }
  }
  return found;
}

using ListScan = OXL_STATUS (*)(OXL_DEVICE_LOCATION*, UINT16*);
using CountScan = UINT16 (*)();

// With no list this is a sizing call: *count receives the number of functions and the status is
// the "not enough space" code even though the count succeeded, so callers must not treat that
// status as a failed scan. With a list, *count is its capacity on entry.
OXL_STATUS scanWithRetries(OXL_DEVICE_LOCATION* list, UINT32* count, ListScan listScan, CountScan countScan) {
  if (count == nullptr) return OXL_BAD_PARAMETER;
  OXL_STATUS status = OXL_SUCCESS;
  // Only an empty result is tried again, up to five times in all. A scan that found something
  // returns at once with its status, and after the last empty attempt that attempt's status is
  // returned.
  for (int attempt = 0; attempt < 5; ++attempt) {
    UINT32 found = 0;
    if (list != nullptr) {
      // A scan lists at most 65535 functions; a larger list is not cut to a
      // smaller one, or to none.
      auto listed = static_cast<UINT16>(*count > 0xFFFF ? 0xFFFF : *count);
      status = listScan(list, &listed);
      found = listed;
    } else {
      *count = countScan();
      status = OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
      found = *count;
    }
    if (found != 0) return status;
    OxlMaskedDebugPrint(OXL_DEBUG_PCI, "Reattempting scan of PCI bus - no devices were located.\n");
  }
  return status;
}

// The function's memory-mapped configuration page, mapped for one copy.
template <typename Copy>
OXL_STATUS withMappedConfig(const OXL_DEVICE_LOCATION& location, Copy copy) {
  // The copy step runs only once a nonzero physical address was found and its 4096 bytes were
  // mapped, and the mapping is released right after, so the step must not keep the pointer. The
  // step reports nothing back: the status covers the address lookup and the mapping alone.
  UINT32 address = 0;
  OXL_STATUS status = _OxlGetPciExpressBaseAddress(location, &address);
  if (status != OXL_SUCCESS || address == 0) return status;
  void* mapped = nullptr;
  UINT32 length = kExtendedBytes;
  status = OxlMmapAddress(&mapped, address, &length);
  if (status != OXL_SUCCESS) return status;
  copy(static_cast<UINT8*>(mapped), address);
  OxlUnmapAddress(mapped, address, kExtendedBytes);
  return status;
}

}  // namespace

OXL_STATUS OxlReadPciConfig32(OXL_DEVICE_LOCATION location, UINT32 index, UINT32* value) {
  if (value == nullptr || index >= kConventionalDwords) return OXL_BAD_PARAMETER;
  return _OxlOSReadPciConfig32(&location, index, value);
}

// Does no range check, since the conventional and extended callers have different limits; a caller
// must have checked the index and value itself.
OXL_STATUS _OxlOSReadPciConfig32(const OXL_DEVICE_LOCATION* location, UINT32 index, UINT32* value) {
  if (Global_DriverlessMode) return _OxlOSReadPciConfig32Sysfs(location, index, value);
  return _OxlOSReadPciConfig32Ioctl(location, index, value);
}

OXL_STATUS OxlReadPciConfigVariable(OXL_DEVICE_LOCATION location, UINT32 index, UINT32 mask, UINT32* value) {
  return readVariable(location, index, kConventionalDwords, mask, value);
}

// Unlike the reads, this does not branch on Global_DriverlessMode: the write is a driver request
// in either mode.
OXL_STATUS OxlWritePciConfig32(OXL_DEVICE_LOCATION location, UINT32 index, UINT32 value) {
  if (index >= kConventionalDwords) return OXL_BAD_PARAMETER;
  return _OxlOSWritePciConfig32Ioctl(&location, index, value);
}

OXL_STATUS OxlWritePciConfigVariable(OXL_DEVICE_LOCATION location, UINT32 index, UINT8 mask, UINT32 value) {
  if (index >= kConventionalDwords) return OXL_BAD_PARAMETER;
  return _OxlOSWritePciConfigVariableIoctl(&location, index, mask, value);
}

OXL_STATUS _OxlWritePciConfig16(OXL_DEVICE_LOCATION location, UINT32 offset, UINT16 value) {
  // The request addresses a dword plus a byte mask, so the offset is split: offset 0x06 becomes
  // dword 1 with mask 0xC and the value shifted up 16 bits, while offset 0x04 becomes dword 1 with
  // mask 0x3 and the value unshifted.
  if (offset > 255) return OXL_BAD_PARAMETER;
  bool lowHalf = offset % 4 == 0;
  // The value goes in the byte lanes the mask enables.
  UINT32 lanes = lowHalf ? value : static_cast<UINT32>(value) << 16;
  return _OxlOSWritePciConfigVariableIoctl(&location, offset / 4, lowHalf ? 0x3 : 0xC, lanes);
}

OXL_STATUS _OxlOSReadPciConfigSpace(const OXL_DEVICE_LOCATION* location, UINT32 count, UINT32* buffer) {
  if (Global_DriverlessMode) return _OxlOSReadPciConfigSpaceSysfs(location, count, buffer);
  // This start value is what a count of 0 returns, as the loop then never sets a status. A failure
  // partway leaves the earlier dwords in the buffer.
  OXL_STATUS status = OxlCode(OXL_CODE_INVALID_PCI_SLOT);
  for (UINT32 i = 0; i < count; ++i) {
    status = _OxlOSReadPciConfig32Ioctl(location, i, &buffer[i]);
    if (status != OXL_SUCCESS) break;
  }
  return status;
}

OXL_STATUS _OxlFillPciConfigSpec(const OXL_DEVICE_LOCATION* location, void* buffer, UINT32 count) {
  if (count == 0 || count > kConventionalDwords || buffer == nullptr || location == nullptr) return OXL_BAD_PARAMETER;
  // Clearing first means that dwords the read never reached are zero, not stale. The substitution
  // below is applied whatever the read's status, so ids in the buffer are no proof that the read
  // worked.
  std::memset(buffer, 0, 4 * static_cast<size_t>(count));
  OXL_STATUS status = _OxlOSReadPciConfigSpace(location, count, static_cast<UINT32*>(buffer));
  applySubstitution(location, buffer);
  return status;
}

OXL_STATUS OxlGetPciDeviceInformation(OXL_DEVICE_LOCATION location, PCI_DEVICE* header, UINT32 count) {
  if (header == nullptr) return OXL_BAD_PARAMETER;
  return _OxlFillPciConfigSpec(&location, header, count);
}

// Walks the list inside a header already in memory. The caller must have filled all 256 bytes,
// because a list pointer can lead anywhere in them. The result points into the caller's header and
// lives no longer than it; *offset is written only on a match.
const UINT8* OxlFindPciCapability(const PCI_DEVICE* header, UINT8 id, UINT32* offset) {
  if (header == nullptr || id == 0 || (header->StatusRegister & kStatusCapabilityList) == 0) return nullptr;
  const auto* bytes = reinterpret_cast<const UINT8*>(header);
  UINT8 pointer = header->CapabilitiesPointer;
  // A pointer of 0 ends the list. 0xFF is what an unanswered read yields, and stopping there also
  // keeps the next-pointer access at pointer + 1 within the 256 bytes.
  for (int step = 0; step < kMaxCapabilities && pointer != 0 && pointer != 0xFF; ++step) {
    if (bytes[pointer] == id) {
      if (offset != nullptr) *offset = pointer;
      return &bytes[pointer];
    }
    pointer = bytes[pointer + 1];
  }
  return nullptr;
}

const UINT8* OxlFindPciExCapability(const PCI_DEVICE* header, UINT8 id, UINT32* offset) {
  return OxlFindPciCapability(header, id, offset);
}

BOOLEAN OxlHasPciCapability(const OXL_DEVICE_LOCATION* location, UINT8 id, UINT32* offset) {
  if (location == nullptr) return FALSE;
  PCI_DEVICE header{};
  // All 64 dwords are needed because the search runs on the copy, so a partly readable
  // configuration space gives FALSE, the same answer as a missing capability.
  if (OxlGetPciDeviceInformation(walkLocation(location), &header, kConventionalDwords) != OXL_SUCCESS) return FALSE;
  return OxlFindPciCapability(&header, id, offset) != nullptr ? TRUE : FALSE;
}

BOOLEAN OxlIsPcixAdapter(const OXL_DEVICE_LOCATION* location) {
  return OxlHasPciCapability(location, OXL_PCI_CAPABILITY_PCIX, nullptr);
}

// Returns a status, not a truth value: OXL_SUCCESS, which is 0, means the capability is there.
// This is the reverse of OxlIsPcixAdapter, so a plain if on the result would be inverted.
OXL_STATUS OxlIsPciExAdapter(const OXL_DEVICE_LOCATION* location) {
  return OxlHasPciExCapability(location, OXL_PCI_CAPABILITY_PCI_EXPRESS, nullptr);
}

// Walks the list on the device itself, reading only the dwords it needs. That lets it tell a
// failed read from a capability that is absent, which OxlHasPciCapability cannot.
OXL_STATUS OxlHasPciExCapability(const OXL_DEVICE_LOCATION* location, UINT8 id, UINT32* offset) {
  if (location == nullptr) return OXL_BAD_PARAMETER;
  OXL_DEVICE_LOCATION at = walkLocation(location);
  // p is the offset of the byte holding the next pointer, at first the capabilities pointer at
  // 0x34. If that byte holds 0x50, dword 20 is read and its byte 0 compared with the id; on a
  // mismatch p becomes 0x51, the entry's own next pointer.
  UINT32 p = 0x34;
  for (int step = 0; step < kMaxCapabilities; ++step) {
    UINT32 dword = 0;
    OXL_STATUS status = _OxlOSReadPciConfig32(&at, p / 4, &dword);
    if (status != OXL_SUCCESS) return status;
    UINT32 pointer = byteOf(dword, p);
    if (pointer == 0 || pointer == 0xFF) break;
    status = _OxlOSReadPciConfig32(&at, pointer / 4, &dword);
    if (status != OXL_SUCCESS) return status;
    if (byteOf(dword, pointer) == id) {
      if (offset != nullptr) *offset = pointer;
      return OXL_SUCCESS;
    }
    p = pointer + 1;
  }
  return OxlCode(OXL_CODE_PCI_CAPABILITY_NOT_FOUND);
}

BOOLEAN _OxlIsMultiFunctionDevice(const OXL_DEVICE_LOCATION* location) {
  UINT32 dword = 0;
  if (location == nullptr || _OxlOSReadPciConfig32(location, 3, &dword) != OXL_SUCCESS) return FALSE;
  return (dword & kHeaderTypeMultiFunction) != 0 ? TRUE : FALSE;
}

OXL_STATUS _OxlOSReadPciConfig32Sysfs(const OXL_DEVICE_LOCATION* location, UINT32 index, UINT32* value) {
  *value = 0;
  if (!readSysfsConfig(location, value, 4, static_cast<off_t>(index) * 4)) {
    *value = 0;
    return OxlCode(OXL_CODE_INVALID_PCI_SLOT);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlOSReadPciConfigSpaceSysfs(const OXL_DEVICE_LOCATION* location, UINT32 count, UINT32* buffer) {
  buffer[0] = 0;
  // All or nothing, unlike the dword-by-dword driver path: if the file yields fewer than 4 * count
  // bytes the whole call fails, though bytes that did arrive may already be in the buffer.
  if (!readSysfsConfig(location, buffer, 4 * count, 0)) return OxlCode(OXL_CODE_INVALID_PCI_SLOT);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlReadPciDeviceSysfs(OXL_DEVICE_LOCATION* list, UINT16* count) {
  std::vector<std::string> names;
  if (sys::listDirectory(kSysfsDevices, &names) != 0) {
    *count = 0;
    return OxlCode(OXL_CODE_INITIALIZATION_FAILED);
  }
  // *count is read as the capacity before it is overwritten with the result. As in the brute-force
  // scan, a null list or a capacity of 0 means count only.
  UINT16 capacity = *count;
  bool listing = list != nullptr && capacity > 0;
  UINT16 counted = 0;
  for (const std::string& name : names) {
    if (name.starts_with(".")) continue;
    if (listing) {
      unsigned segment = 0, bus = 0, device = 0, function = 0;
      // The directory name itself is the location, in hexadecimal: "0000:03:1f.2" gives segment 0,
      // bus 3, device 31, function 2.
      std::sscanf(name.c_str(), "%x:%x:%x.%x", &segment, &bus, &device, &function);
      list[counted] = OxlPciLocation(static_cast<UINT8>(segment), static_cast<UINT8>(bus),
                                     static_cast<UINT8>(device), static_cast<UINT8>(function));
    }
    ++counted;
    if (listing && counted == capacity) break;
  }
  *count = counted;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlOsPciDeviceEnableSysfs(const OXL_DEVICE_LOCATION* location) {
  return writeSysfsEnable(location, "1\n");
}

OXL_STATUS _OxlOsPciDeviceDisableSysfs(const OXL_DEVICE_LOCATION* location) {
  return writeSysfsEnable(location, "0\n");
}

OXL_STATUS OxlReadPciExConfig32(OXL_DEVICE_LOCATION location, UINT32 index, UINT32* value) {
  if (value == nullptr || index >= kExtendedDwords) return OXL_BAD_PARAMETER;
  return _OxlOSReadPciExConfig32(&location, index, value);
}

OXL_STATUS _OxlOSReadPciExConfig32(const OXL_DEVICE_LOCATION* location, UINT32 index, UINT32* value) {
  return _OxlOSReadPciConfig32(location, index, value);
}

OXL_STATUS OxlWritePciExConfig32(OXL_DEVICE_LOCATION location, UINT32 index, UINT32 value) {
  if (index >= kExtendedDwords) return OXL_BAD_PARAMETER;
  return _OxlOSWritePciConfig32Ioctl(&location, index, value);
}

OXL_STATUS OxlReadPciExConfigVariable(OXL_DEVICE_LOCATION location, UINT32 index, UINT32 mask, UINT32* value) {
  return readVariable(location, index, kExtendedDwords, mask, value);
}

OXL_STATUS OxlWritePciExConfigVariable(OXL_DEVICE_LOCATION location, UINT32 index, UINT8 mask, UINT32 value) {
  if (index >= kExtendedDwords) return OXL_BAD_PARAMETER;
  UINT32 offset = index * 4;
  // Full, low-half and high-half masks have their own calls; other patterns go byte by byte. For
  // index 0x10, mask 0x6 and value 0xAABBCCDD, 0xCC goes to offset 0x41 and 0xBB to 0x42. A mask
  // of 0 writes nothing and succeeds, and a failure leaves the earlier bytes written.
  if (mask == 0xF) return OxlWritePciExConfig32(location, index, value);
  if (mask == 0x3) return OxlWritePciExConfig16(location, offset, static_cast<UINT16>(value));
  if (mask == 0xC) return OxlWritePciExConfig16(location, offset + 2, static_cast<UINT16>(value >> 16));
  for (UINT32 n = 0; n < 4; ++n) {
    if ((mask & (1u << n)) == 0) continue;
    OXL_STATUS status = OxlWritePciExConfig8(location, offset + n, static_cast<UINT8>(value >> (8 * n)));
    if (status != OXL_SUCCESS) return status;
  }
  return OXL_SUCCESS;
}

OXL_STATUS OxlReadPciExConfigspace(OXL_DEVICE_LOCATION location, UINT32 offset, UINT32 count, void* buffer) {
  if (buffer == nullptr) return OXL_BAD_PARAMETER;
  auto* bytes = static_cast<UINT8*>(buffer);
  return rangeTransfer(
      offset, count,
      [&](UINT32 index, UINT32 at) {
        UINT32 dword = 0;
        OXL_STATUS status = _OxlOSReadPciExConfig32(&location, index, &dword);
        // The copy happens before the status is examined, so the failing dword's place in the
        // buffer is overwritten too. Going through a local with memcpy lets the caller's buffer
        // have any alignment.
        std::memcpy(bytes + at, &dword, 4);
        return status;
      },
      [&](UINT32 byteOffset, UINT32 at) { return readPciExByte(&location, byteOffset, bytes + at); });
}

OXL_STATUS OxlWritePciExConfigSpace(OXL_DEVICE_LOCATION location, UINT32 offset, UINT32 count, const void* buffer) {
  if (buffer == nullptr) return OXL_BAD_PARAMETER;
  const auto* bytes = static_cast<const UINT8*>(buffer);
  return rangeTransfer(
      offset, count,
      [&](UINT32 index, UINT32 at) {
        UINT32 dword = 0;
        std::memcpy(&dword, bytes + at, 4);
        return _OxlOSWritePciConfig32Ioctl(&location, index, dword);
      },
      [&](UINT32 byteOffset, UINT32 at) { return _OxlOsWritePciExByteIoctl(&location, byteOffset, bytes[at]); });
}

OXL_STATUS OxlWritePciExConfig8(OXL_DEVICE_LOCATION location, UINT32 offset, UINT8 value) {
  if (offset > kExtendedBytes - 1) return OXL_BAD_PARAMETER;
  return OxlWritePciExConfigSpace(location, offset, 1, &value);
}

OXL_STATUS OxlWritePciExConfig16(OXL_DEVICE_LOCATION location, UINT32 offset, UINT16 value) {
  if (offset > kExtendedBytes - 2) return OXL_BAD_PARAMETER;
  // Lays the value out low byte first: 0x1234 puts 0x34 at offset and 0x12 at offset + 1. A count
  // of 2 holds no whole dword, so the transfer makes two separate byte requests, and the second is
  // not sent if the first fails.
  UINT8 bytes[2] = {static_cast<UINT8>(value), static_cast<UINT8>(value >> 8)};
  return OxlWritePciExConfigSpace(location, offset, 2, bytes);
}

OXL_STATUS OxlGetPciExDeviceInformation(OXL_DEVICE_LOCATION location, void* buffer, UINT32 count) {
  if (count == 0 || count > kExtendedDwords || buffer == nullptr) return OXL_BAD_PARAMETER;
  auto* dwords = static_cast<UINT32*>(buffer);
  // Cleared first so that everything past a failing dword reads as zero. Since dwords are fetched
  // singly, a function with only 256 readable bytes still delivers its first 64 dwords together
  // with the error status.
  std::memset(dwords, 0, 4 * static_cast<size_t>(count));
  OXL_STATUS status = OXL_SUCCESS;
  for (UINT32 i = 0; i < count; ++i) {
    status = _OxlOSReadPciExConfig32(&location, i, &dwords[i]);
    if (status != OXL_SUCCESS) break;
  }
  applySubstitution(&location, buffer);
  return status;
}

OXL_STATUS OxlGetPciExpressBaseAddress(UINT32* base) {
  if (base == nullptr) return OXL_BAD_PARAMETER;
  // The zeroed location stands for segment 0, bus 0, device 0, function 0, whose configuration
  // page sits at the very start of the memory-mapped window, so its address is the base.
  return _OxlGetPciExpressBaseAddress(OXL_DEVICE_LOCATION{}, base);
}

OXL_STATUS _OxlGenericReadPciExConfig32(OXL_DEVICE_LOCATION location, UINT32 index, UINT32* value) {
  if (value == nullptr || index >= kExtendedDwords) return OXL_BAD_PARAMETER;
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, "OxlReadPciExConfig32\n");
  return withMappedConfig(location, [&](UINT8* config, UINT32) { OxlKtoUMemcpy(value, config + index * 4, 4); });
}

OXL_STATUS _OxlGenericWritePciExConfig32(OXL_DEVICE_LOCATION location, UINT32 index, UINT32 value) {
  if (index >= kExtendedDwords) return OXL_BAD_PARAMETER;
  return withMappedConfig(location, [&](UINT8* config, UINT32 address) {
    OxlMaskedDebugPrint(OXL_DEBUG_PCI,
                        "PCI-E write 0x%08x to DWORD 0x%04x, Phys: 0x%08x - PCI-E Base: 0x%08x, PCI-E Byte Offset: "
                        "0x%08x\n",
                        value, index, address + index * 4, address, index * 4);
    OxlUtoKMemcpy(config + index * 4, &value, 4);
  });
}

OXL_STATUS _OxlGenericReadPciExConfigSpace(OXL_DEVICE_LOCATION location, UINT32 offset, UINT32 count, void* buffer) {
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, " FUNC: OxlReadPciExConfigspace\n");
  // Here the offset must lie inside the page even for a count of 0, so offset 4096 is refused,
  // whereas the driver-based range calls accept it.
  if (buffer == nullptr || offset > kExtendedBytes - 1 || count > kExtendedBytes - offset) return OXL_BAD_PARAMETER;
  auto* bytes = static_cast<UINT8*>(buffer);
  return withMappedConfig(location, [&](UINT8* config, UINT32) {
    // A range aligned at both ends is copied with one 4-byte call per dword; any other range goes
    // in a single call of count bytes.
    if (offset % 4 == 0 && count % 4 == 0) {
      for (UINT32 i = 0; i < count; i += 4) OxlKtoUMemcpy(bytes + i, config + offset + i, 4);
    } else {
      OxlKtoUMemcpy(bytes, config + offset, count);
    }
  });
}

OXL_STATUS _OxlGenericWritePciExConfigSpace(OXL_DEVICE_LOCATION location, UINT32 offset, UINT32 count,
                                            const void* buffer) {
  if (buffer == nullptr || offset > kExtendedBytes - 1 || count > kExtendedBytes - offset) return OXL_BAD_PARAMETER;
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, "OxlWritePCiExConfigSpace\n");
  return withMappedConfig(location, [&](UINT8* config, UINT32) { OxlUtoKMemcpy(config + offset, buffer, count); });
}

OXL_STATUS _OxlReadPciDevice(OXL_DEVICE_LOCATION* list, UINT16* count) {
  if (count == nullptr) return OXL_BAD_PARAMETER;
  if (Global_DriverlessMode) return _OxlReadPciDeviceSysfs(list, count);
  *count = bruteForceScan(15, _OxlOSReadPciConfig32, list, *count);
  return OXL_SUCCESS;
}

UINT16 _OxlReadPciDeviceCount() {
  UINT16 count = 0;
  _OxlReadPciDevice(nullptr, &count);
  return count;
}

OXL_STATUS OxlScanPciBus(OXL_DEVICE_LOCATION* list, UINT32* count) {
  return scanWithRetries(list, count, _OxlReadPciDevice, _OxlReadPciDeviceCount);
}

// Covers segment 0 only, 8192 device slots. This scan has no directory shortcut: in driverless
// mode each probe tries to open the slot's sysfs file.
UINT16 _OxlReadPciExDeviceCount() { return bruteForceScan(1, readExtendedForScan, nullptr, 0); }

OXL_STATUS _OxlReadPciExDevice(OXL_DEVICE_LOCATION* list, UINT16* count) {
  if (count == nullptr) return OXL_BAD_PARAMETER;
  *count = bruteForceScan(1, readExtendedForScan, list, *count);
  return OXL_SUCCESS;
}

OXL_STATUS OxlScanPciExBus(OXL_DEVICE_LOCATION* list, UINT32* count) {
  return scanWithRetries(list, count, _OxlReadPciExDevice, _OxlReadPciExDeviceCount);
}
