/*
 * Reads and writes PCI configuration dwords through the adapter library, finds a device by its
 * identity dword, and copies blocks of physical memory through a short-lived mapping.
 * Configuration accesses funnel through ReadPciDword and WritePciDword, and packed addresses are
 * taken apart by Decode on the way there. A device search takes its bus range from the host
 * bridge's window register, so that register is read before a scan is built. Only a PciBusScan
 * object remembers results between calls; the memory helpers map, copy and unmap within one call.
 */
#include "tools/qorview/pci_mmio_utils.h"

#include <algorithm>
#include <cstring>

#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_status.h"
#include "tools/common/wire.h"

namespace {

// The host bridge's PCI Express window register (0:0.0, offset 0x60).
constexpr uint32_t kHostBridgeWindowOffset = 0x60;

// The two readings are independent and can differ: raw 0x3 has length field 1, which
// PciExpressBusCount turns into 128 buses, yet bit 0 also makes it a short range, for which
// GetPciLength says 64.
struct HostBridgeWindow {
  uint32_t raw;
  constexpr uint32_t lengthField() const { return Bits(raw, 1, 2); }
  constexpr bool shortRange() const { return Bits(raw, 0, 0) != 0 || Bits(raw, 2, 2) != 0; }
};

OXL_DEVICE_LOCATION Location(uint32_t bus, uint32_t device, uint32_t function) {
  return OxlPciLocation(0, static_cast<UINT8>(bus), static_cast<UINT8>(device), static_cast<UINT8>(function));
}

// The library takes a dword index, not a byte offset: 0x2E is masked to 0x2C and becomes 11.
// Offsets past 0xFF wrap, so 0x100 lands on dword 0.
uint32_t DwordIndex(uint32_t offset) { return (offset & 0xFC) >> 2; }

struct DecodedAddress {
  uint32_t bus, device, function, offset;
};

// Undoes PciConfigAddress: 0x8000FA10 gives bus 0, device 31, function 2, offset 0x10. The offset
// is shifted back to bytes because ReadPciDword expects bytes.
DecodedAddress Decode(uint32_t address) {
  return {Bits(address, 16, 23), Bits(address, 11, 15), Bits(address, 8, 10), Bits(address, 2, 7) << 2};
}

bool ReadHostBridgeWindow(HostBridgeWindow* window) {
  return ReadPciDword(0, 0, 0, kHostBridgeWindowOffset, &window->raw) == OXL_SUCCESS;
}

}  // namespace

OXL_STATUS ReadPciDword(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, uint32_t* value) {
  return OxlReadPciConfig32(Location(bus, device, function), DwordIndex(offset), value);
}

OXL_STATUS WritePciDword(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, uint32_t value) {
  return OxlWritePciConfig32(Location(bus, device, function), DwordIndex(offset), value);
}

OXL_STATUS ReadPCI(uint32_t address, uint32_t* value) {
  DecodedAddress a = Decode(address);
  return ReadPciDword(a.bus, a.device, a.function, a.offset, value);
}

OXL_STATUS WritePCI(uint32_t address, uint32_t value) {
  DecodedAddress a = Decode(address);
  return WritePciDword(a.bus, a.device, a.function, a.offset, value);
}

OXL_STATUS ReadPciSpace(uint32_t bus, uint32_t device, uint32_t function, uint32_t buffer[kPciConfigDwords]) {
  OXL_STATUS status = OXL_SUCCESS;
  for (uint32_t i = 0; i < kPciConfigDwords; ++i) {
    // Read into a value of our own: a failing read may still write its out.
    uint32_t value = 0;
    status = ReadPciDword(bus, device, function, i * 4, &value);
    if (status != OXL_SUCCESS) break;
    buffer[i] = value;
  }
  return status;
}

// The cap matches the 256-entry member arrays, which are indexed by bus number.
PciBusScan::PciBusScan(uint32_t device, uint32_t function, uint32_t buses)
    : device_(device), function_(function), buses_(buses > 256 ? 256 : buses) {}

// Tries three sources in turn: the sorted index once every bus is read, then the buses already
// read, then new reads that stop at the first match. All three give the lowest matching bus.
uint32_t PciBusScan::Find(uint16_t vendorId, uint16_t deviceId) {
  const uint32_t wanted = static_cast<uint32_t>(deviceId) << 16 | vendorId;
  // A lookup searches once for each row of its table, up to 256 buses each:
  // once all are read, the index answers.
  if (read_ == buses_) {
    if (!indexed_) {
      // The bus sits in the low half so that equal identities sort by bus: 0x22221111 on buses 7
      // and 3 gives keys ending in 3, then 7. Unreadable buses are left out.
      for (uint32_t bus = 0; bus < buses_; ++bus)
        if (readable_[bus]) sorted_[sortedCount_++] = static_cast<uint64_t>(identities_[bus]) << 32 | bus;
      std::sort(sorted_, sorted_ + sortedCount_);
      indexed_ = true;
    }
    const uint64_t* begin = sorted_;
    const uint64_t* end = sorted_ + sortedCount_;
    // Searching with bus 0 in the low half lands on the lowest bus of that identity, or on a
    // larger identity when there is none, which the next line rejects.
    const uint64_t* first = std::lower_bound(begin, end, static_cast<uint64_t>(wanted) << 32);
    if (first == end || *first >> 32 != wanted) return 0;
    return PciConfigAddress(static_cast<uint32_t>(*first & 0xFF), device_, function_);
  }
  for (uint32_t bus = 0; bus < read_; ++bus)
    if (identities_[bus] == wanted && readable_[bus]) return PciConfigAddress(bus, device_, function_);
  while (read_ < buses_) {
    // Counted before the read, so a bus that fails or matches is not read again by a later
    // look-up.
    uint32_t bus = read_++;
    uint32_t identity = 0;
    // Kept apart from the identity because a failing read may leave any value there, even the
    // wanted one.
    readable_[bus] = ReadPciDword(bus, device_, function_, 0, &identity) == OXL_SUCCESS;
    identities_[bus] = identity;
    if (readable_[bus] && identity == wanted) return PciConfigAddress(bus, device_, function_);
  }
  return 0;
}

bool PciExpressBusCount(uint32_t* buses) {
  HostBridgeWindow window{};
  if (!ReadHostBridgeWindow(&window)) return false;
  switch (window.lengthField()) {
    case 0:
      *buses = 256;
      return true;
    case 1:
      *buses = 128;
      return true;
    case 2:
      *buses = 64;
      return true;
    // Length field 3 has no bus count; *buses keeps what it held.
    default:
      return false;
  }
}

// Each call starts a new scan, so nothing is reused between calls. 0 cannot be a real result,
// since PciConfigAddress sets bit 31.
uint32_t FindPciDevice(uint16_t vendorId, uint16_t deviceId) {
  uint32_t buses = 0;
  if (!PciExpressBusCount(&buses)) return 0;
  return PciBusScan(0, 0, buses).Find(vendorId, deviceId);
}

uint32_t GetPciLength() {
  HostBridgeWindow window{};
  if (!ReadHostBridgeWindow(&window)) return 0;
  return window.shortRange() ? 64 : 256;
}

OXL_STATUS CommonMemIo(uint32_t direction, uint64_t physical, uint32_t length, void* buffer) {
  if (direction > MEM_IO_WRITE) return 1;
  void* mapped = nullptr;
  // Passed by pointer, so the library may change it; the unmap must get the value the map left.
  UINT32 mappedLength = length;
  OXL_STATUS status = OxlMmapAddress(&mapped, physical, &mappedLength);
  if (status != OXL_SUCCESS) return status;
  auto* device = static_cast<uint8_t*>(mapped);
  auto* local = static_cast<uint8_t*>(buffer);
  // Every whole dword is one 32-bit register access (the SPI controller's
  // registers take nothing narrower; the library's copies move bytes); a
  // 1-3 byte tail is one copy of that size.
  uint32_t done = 0;
  // For 10 bytes this makes two register accesses, at 0 and 4, and leaves a 2-byte tail at 8.
  for (; length - done >= 4; done += 4) {
    if (direction == MEM_IO_READ) {
      uint32_t value = OxlReadRegister32(device + done);
      // memcpy rather than a cast, because the caller's buffer need not be aligned to 4.
      std::memcpy(local + done, &value, 4);
    } else {
      uint32_t value = 0;
      std::memcpy(&value, local + done, 4);
      OxlWriteRegister32(device + done, value);
    }
  }
  if (done < length) {
    if (direction == MEM_IO_READ)
      OxlKtoUMemcpy(local + done, device + done, length - done);
    else
      OxlUtoKMemcpy(device + done, local + done, length - done);
  }
  return OxlUnmapAddress(mapped, physical, mappedLength);
}

OXL_STATUS CommonMemIoRead8(uint64_t physical, uint32_t count, void* buffer) {
  return CommonMemIo(MEM_IO_READ, physical, count, buffer);
}

OXL_STATUS CommonMemIoWrite8(uint64_t physical, uint32_t count, const void* buffer) {
  // Dropping const is sound here: in the write direction the buffer is only read.
  return CommonMemIo(MEM_IO_WRITE, physical, count, const_cast<void*>(buffer));
}

// The count becomes bytes and the word size is then forgotten: 3 words are 6 bytes, moved as one
// dword access and a 2-byte tail.
OXL_STATUS CommonMemIoRead16(uint64_t physical, uint32_t count, void* buffer) {
  return CommonMemIo(MEM_IO_READ, physical, count * 2, buffer);
}

OXL_STATUS CommonMemIoWrite16(uint64_t physical, uint32_t count, const void* buffer) {
  return CommonMemIo(MEM_IO_WRITE, physical, count * 2, const_cast<void*>(buffer));
}

OXL_STATUS CommonMemIoRead32(uint64_t physical, uint32_t count, void* buffer) {
  return CommonMemIo(MEM_IO_READ, physical, count * 4, buffer);
}

OXL_STATUS CommonMemIoWrite32(uint64_t physical, uint32_t count, const void* buffer) {
  return CommonMemIo(MEM_IO_WRITE, physical, count * 4, const_cast<void*>(buffer));
}

const char* PciMmioGetErrMsg(OXL_STATUS code) { return OxlGetStatusCodeDescription(code); }
