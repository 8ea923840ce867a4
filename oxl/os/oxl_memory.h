// Physical-memory mapping, copies to and from mapped memory, registers,
// ports, process, kernel and DMA memory, and atomics.
//
// In direct mode (/dev/mem open and wanted) mappings are made in the process
// and every copy and register access goes through the seam's MMIO
// accessors. Otherwise the driver does the work: a mapped address is then an
// opaque value that only the driver interprets.
#pragma once

#include "oxl/os/oxl_types.h"

inline constexpr UINT32 OXL_MAX_MAPPINGS = 50000;
inline constexpr UINT32 OXL_MAX_CONTIGUOUS_ALLOCATION = 0x20000;

// 1 for NULL pointers. Direct: 0 with *mapped at the requested byte (the
// mapping starts at its page), "Memory Map Address Not Mapped" (and NULL)
// when the table is full or mmap fails. Else the driver's status. *length
// is not changed.
OXL_STATUS OxlMmapAddress(void** mapped, OXL_PHYSICAL_ADDRESS physical, UINT32* length);
// Direct: 0; 1 for an address no row holds; "Memory Mapping Failed" when
// munmap fails (the row stays). Else the driver's status.
OXL_STATUS OxlUnmapAddress(void* mapped, OXL_PHYSICAL_ADDRESS physical, UINT32 length);
// The physical address behind a mapped address; 0 when unknown.
OXL_PHYSICAL_ADDRESS OxlGetPhysicalMemoryAddress(void* mapped);

// Copies between process memory and mapped memory; each returns the destination.
void* OxlUtoKMemcpy(void* destination, const void* source, UINT32 length);
void* OxlKtoUMemcpy(void* destination, const void* source, UINT32 length);
void* OxlKtoKMemcpy(void* destination, const void* source, UINT32 length);
void* OxlKMemset(void* destination, UINT8 value, UINT32 length);

// Zero-filled process memory; NULL when none. File and line are not used.
void* _OxlAllocateMemory(UINT32 size, const char* file, int line);
void _OxlFreeMemory(void* memory, const char* file, int line);
UINT32 OxlGetMaximumContiguousAllocationSize();
// Kernel memory usable by the process; NULL above 0x20000 bytes or when none.
void* _OxlAllocateMemoryNonPaged(UINT32 size, UINT32 alignment, OXL_PHYSICAL_ADDRESS* physical, const char* file,
                                 int line);
void _OxlFreeMemoryNonPaged(void* memory, const char* file, int line);
// DMA memory for the PCI device behind the kernel device pointer (one driver
// request), mapped into the process in direct mode; NULL above 0x20000
// bytes, when the driver gives none, the mapping fails or the table is full.
void* _OxlAllocateMemoryNonPagedPci(UINT64 kernelDevice, UINT32 size, UINT32 alignment,
                                    OXL_PHYSICAL_ADDRESS* physical, const char* file, int line);
void _OxlFreeMemoryNonPagedPci(UINT64 kernelDevice, void* memory);

// Registers at mapped addresses. Writes return 0 in direct mode, else the
// driver's result.
OXL_STATUS OxlWriteRegister32(void* address, UINT32 value);
OXL_STATUS OxlWriteRegister16(void* address, UINT16 value);
OXL_STATUS OxlWriteRegister8(void* address, UINT8 value);
UINT32 OxlReadRegister32(void* address);
UINT16 OxlReadRegister16(void* address);
UINT8 OxlReadRegister8(void* address);

// I/O ports, always through the driver. Without a connection a read gives 0
// and a write "IO Failure", and I/O mode is not offered.
OXL_STATUS OxlWritePort32(PORT_ADDR port, UINT32 value);
OXL_STATUS OxlWritePort16(PORT_ADDR port, UINT16 value);
OXL_STATUS OxlWritePort8(PORT_ADDR port, UINT8 value);
UINT32 OxlReadPort32(PORT_ADDR port);
UINT16 OxlReadPort16(PORT_ADDR port);
UINT8 OxlReadPort8(PORT_ADDR port);
BOOLEAN OxlOsSupportsIoMode();

// Atomics on a 32-bit word at a mapped address, done by the driver.
UINT32 OxlAtomicTestSet32(void* address, UINT32 firstOperand, UINT32 secondOperand);
UINT32 OxlAtomicIncrement32(void* address);
UINT32 OxlAtomicDecrement32(void* address);

// Empties the mapping, non-paged and DMA tables (start-up; nothing is unmapped).
void _OxlResetMemoryTables();
