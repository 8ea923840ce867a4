// PCI configuration and physical-memory register access for the information
// tool, over the adapter library's OS layer. Nothing here keeps state; the
// library must have been started (ToolInit) first.
//
// Statuses are the library's, passed through unchanged (0 success), unless a
// function says otherwise.
#pragma once

#include <cstdint>

#include "oxl/os/oxl_types.h"

// A configuration address in the legacy port-0xCF8 form: bit 31 enable
// (ignored when decoding), bits 16-23 bus, 11-15 device, 8-10 function, 2-7
// dword index.
constexpr uint32_t PciConfigAddress(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset = 0) {
  return 0x80000000u | (bus & 0xFF) << 16 | (device & 0x1F) << 11 | (function & 0x7) << 8 | (offset & 0xFC);
}

inline constexpr unsigned kPciConfigDwords = 64;

// The dword at offset & 0xFC of bus:device.function (only the low 8, 5 and 3
// bits count).
OXL_STATUS ReadPciDword(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, uint32_t* value);
OXL_STATUS WritePciDword(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, uint32_t value);
// The dword a configuration address names.
OXL_STATUS ReadPCI(uint32_t address, uint32_t* value);
OXL_STATUS WritePCI(uint32_t address, uint32_t value);
// Dwords 0 to 63 in order, stopping at the first failing read, whose status
// is returned; the dwords from the failing one on keep what they held.
OXL_STATUS ReadPciSpace(uint32_t bus, uint32_t device, uint32_t function, uint32_t buffer[kPciConfigDwords]);

// The configuration address of device 0 function 0 of the first bus whose
// identity dword is deviceId:vendorId, over the bus range the host bridge's
// PCI Express window register gives; 0 when none matches, when the window
// register cannot be read or when its length field is 3.
uint32_t FindPciDevice(uint16_t vendorId, uint16_t deviceId);
// The identity dword (offset 0) of one device and function on buses 0 to
// buses - 1, each bus read at most once, in order, and only when a look-up
// gets that far: a table of ids looked up one after another costs one scan.
class PciBusScan {
 public:
  PciBusScan() = default;
  PciBusScan(uint32_t device, uint32_t function, uint32_t buses);
  // The configuration address of the first bus whose identity is
  // deviceId:vendorId (a bus whose read fails matches nothing); 0 for none.
  uint32_t Find(uint16_t vendorId, uint16_t deviceId);

 private:
  uint32_t device_ = 0, function_ = 0, buses_ = 0;
  uint32_t read_ = 0;  // buses read so far
  uint32_t identities_[256] = {};
  bool readable_[256] = {};
  // Once every bus is read: identity << 32 | bus of each readable bus, in
  // ascending order, so a search is a binary search that finds the lowest bus.
  uint64_t sorted_[256] = {};
  uint32_t sortedCount_ = 0;
  bool indexed_ = false;
};

// The bus range of FindPciDevice: false when the window register cannot be
// read or its length field is 3.
bool PciExpressBusCount(uint32_t* buses);

// The number of buses the chipset scan visits: 64 when bit 0 or bit 2 of the
// window register is set, else 256; 0 when the host bridge cannot be read.
uint32_t GetPciLength();

enum MemIoDirection : uint32_t { MEM_IO_READ = 0, MEM_IO_WRITE = 1 };

// Maps [physical, physical + length), copies between the mapping and the
// buffer one 32-bit register access per whole dword (a 1-3 byte tail in one
// copy), and unmaps.
//   1 a direction other than read or write (nothing mapped); the map's
//   status when mapping fails (nothing copied); else the unmap's status.
OXL_STATUS CommonMemIo(uint32_t direction, uint64_t physical, uint32_t length, void* buffer);
// CommonMemIo of count bytes, 16-bit words or 32-bit dwords.
OXL_STATUS CommonMemIoRead8(uint64_t physical, uint32_t count, void* buffer);
OXL_STATUS CommonMemIoWrite8(uint64_t physical, uint32_t count, const void* buffer);
OXL_STATUS CommonMemIoRead16(uint64_t physical, uint32_t count, void* buffer);
OXL_STATUS CommonMemIoWrite16(uint64_t physical, uint32_t count, const void* buffer);
OXL_STATUS CommonMemIoRead32(uint64_t physical, uint32_t count, void* buffer);
OXL_STATUS CommonMemIoWrite32(uint64_t physical, uint32_t count, const void* buffer);

// The library's text for a status (null for a code it never made).
const char* PciMmioGetErrMsg(OXL_STATUS code);
