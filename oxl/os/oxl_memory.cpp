/*
 * Gives callers mapped memory, copies, registers, ports and kernel or DMA buffers through one
 * interface. Most calls ask _OxlIsDirectMode and then either act in the process through the sys
 * functions or hand the request to the matching Ioctl function; ports and atomics use the driver
 * in both modes. Three static tables remember what must be undone later, keyed by the address the
 * caller received. Memory therefore has to be released with that same address, and in the mode in
 * which it was obtained. Kernel and DMA buffers build on OxlMmapAddress in direct mode, so each of
 * them also occupies a row of the mapping table.
 */
#include "oxl/os/oxl_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_driver.h"
#include "oxl/os/oxl_os.h"
#include "oxl/os/oxl_status.h"
#include "platform/sys.h"

namespace {

// UserAddress is the look-up key, while MappedBase and MappedLength are what munmap needs; the two
// addresses differ when the physical address is not page-aligned.
struct OXL_MEMORY_MAP_ENTRY {
  UINT32 Used;
  void* UserAddress;  // handed to the caller: the base plus the offset within the page
  void* MappedBase;   // page-aligned, as mmap returned it
  OXL_PHYSICAL_ADDRESS PhysicalAddress;
  UINT32 PageSize;
  UINT32 MappedLength;  // offset within the page + requested length
};

// Filled in direct mode only, where the caller holds the process mapping but the driver frees by
// its own address.
struct OXL_NON_PAGED_MEMORY_ENTRY {
  UINT32 Used;
  void* KernelAddress;
  void* UserAddress;
};

// Filled in both modes, because the driver's free request also needs the physical address and
// size, which the caller does not pass.
struct OXL_DMA_MEMORY_ENTRY {
  UINT32 Used;
  void* Address;      // the driver's
  void* UserAddress;  // handed to the caller: in direct mode a process mapping of it
  OXL_PHYSICAL_ADDRESS PhysicalAddress;
  UINT32 Size;
};

// A table of rows of which only the first `reached` were ever handed out: a
// look-up goes no further and a reset clears no more, so a run that maps a
// few blocks never touches (or clears) the rest of the table.
template <typename Row>
struct RowTable {
  Row rows[OXL_MAX_MAPPINGS];
  // Rows from this index on are still zero. It grows when no earlier row is free and falls only in
  // reset.
  size_t reached = 0;

  template <typename Match>
  Row* find(Match match) {
    for (size_t i = 0; i < reached; ++i)
      if (match(rows[i])) return &rows[i];
    return nullptr;
  }
  // Prefers a released row: with three rows reached and row 1 free, it returns row 1, and next
  // time row 3. The row is not marked here; the caller sets Used once its work has succeeded. A
  // caller that gives up can simply return, and the row stays free.
  Row* firstFree() {
    if (Row* row = find([](const Row& r) { return r.Used == 0; })) return row;
    return reached < OXL_MAX_MAPPINGS ? &rows[reached++] : nullptr;
  }
  // Clearing by bytes requires Row to remain a plain struct of integers and pointers.
  void reset() {
    std::memset(rows, 0, reached * sizeof(Row));
    reached = 0;
  }
};

RowTable<OXL_MEMORY_MAP_ENTRY> Global_LinuxMemoryMapTable;
RowTable<OXL_NON_PAGED_MEMORY_ENTRY> Global_LinuxNonPagedMemoryTable;
RowTable<OXL_DMA_MEMORY_ENTRY> Global_LinuxDmaPciMemoryTable;

// Matches the exact address handed out; an address further inside a mapping is not found.
OXL_MEMORY_MAP_ENTRY* mappingOf(const void* userAddress) {
  return Global_LinuxMemoryMapTable.find(
      [&](const OXL_MEMORY_MAP_ENTRY& row) { return row.Used && row.UserAddress == userAddress; });
}

OXL_STATUS mapDirect(void** mapped, OXL_PHYSICAL_ADDRESS physical, UINT32 length) {
  OXL_STATUS notMapped = OxlCode(OXL_CODE_ADDRESS_NOT_MAPPED);
  auto pageSize = static_cast<UINT32>(sys::sysconf(_SC_PAGESIZE));
  OxlMaskedDebugPrint(OXL_DEBUG_MEMORY_MAP, "MMAP The page size is %d\n", static_cast<int>(pageSize));
  // Taken before mmap, so a full table fails while there is no mapping to undo.
  OXL_MEMORY_MAP_ENTRY* row = Global_LinuxMemoryMapTable.firstFree();
  if (row == nullptr) return notMapped;
  // mmap needs a page-aligned file offset. With 4096-byte pages, physical 0xFE001010 and length
  // 0x20 give offset 0x10: 0x30 bytes are mapped from 0xFE001000 and the caller gets base + 0x10.
  auto offset = static_cast<UINT32>(physical % pageSize);
  size_t mappedLength = static_cast<size_t>(offset) + length;
  void* base = sys::mmap(nullptr, mappedLength, PROT_READ | PROT_WRITE, MAP_SHARED, Global_DevMemFilePtr,
                         static_cast<off_t>(physical - offset));
  if (base == MAP_FAILED) {
    OxlMaskedDebugPrint(OXL_DEBUG_ERROR, "MMAP failure, errno=%d\n", errno);
    *mapped = nullptr;
    return notMapped;
  }
  void* user = static_cast<UINT8*>(base) + offset;
  *row = {1, user, base, physical, pageSize, static_cast<UINT32>(mappedLength)};
  *mapped = user;
  return OXL_SUCCESS;
}

}  // namespace

// After this, mappings made earlier in direct mode are unknown here, and OxlUnmapAddress answers
// OXL_BAD_PARAMETER for them.
void _OxlResetMemoryTables() {
  Global_LinuxMemoryMapTable.reset();
  Global_LinuxNonPagedMemoryTable.reset();
  Global_LinuxDmaPciMemoryTable.reset();
}

OXL_STATUS OxlMmapAddress(void** mapped, OXL_PHYSICAL_ADDRESS physical, UINT32* length) {
  if (mapped == nullptr || length == nullptr) return OXL_BAD_PARAMETER;
  // Direct mode only reads the length; the driver call receives the pointer itself.
  if (_OxlIsDirectMode()) return mapDirect(mapped, physical, *length);
  return OxlMmapAddressIoctl(mapped, physical, length);
}

OXL_STATUS OxlUnmapAddress(void* mapped, OXL_PHYSICAL_ADDRESS physical, UINT32 length) {
  if (!_OxlIsDirectMode()) return OxlUnmapAddressIoctl(mapped, physical, length);
  // In direct mode the row supplies the base and length, so the physical and length arguments are
  // ignored.
  OXL_MEMORY_MAP_ENTRY* row = mappingOf(mapped);
  if (row == nullptr) return OXL_BAD_PARAMETER;
  // The row is cleared only after munmap succeeds, so a failed call can be repeated with the same
  // address.
  if (sys::munmap(row->MappedBase, row->MappedLength) != 0) return OxlCode(OXL_CODE_MEMORY_MAPPING_FAILED);
  *row = {};
  return OXL_SUCCESS;
}

OXL_PHYSICAL_ADDRESS OxlGetPhysicalMemoryAddress(void* mapped) {
  if (!_OxlIsDirectMode()) return OxlGetPhysicalMemoryAddressIoctl(mapped);
  const OXL_MEMORY_MAP_ENTRY* row = mappingOf(mapped);
  // Returns the physical address first asked for, including its offset within the page.
  return row != nullptr ? row->PhysicalAddress : 0;
}

// The destination is the mapped side and the source is process memory; OxlKtoUMemcpy is the
// reverse. The accessors differ by direction, so the two must not be swapped.
void* OxlUtoKMemcpy(void* destination, const void* source, UINT32 length) {
  if (!_OxlIsDirectMode()) return OxlUtoKMemcpyIoctl(destination, source, length);
  sys::mmioCopyTo(destination, source, length);
  return destination;
}

void* OxlKtoUMemcpy(void* destination, const void* source, UINT32 length) {
  if (!_OxlIsDirectMode()) return OxlKtoUMemcpyIoctl(destination, source, length);
  sys::mmioCopyFrom(destination, source, length);
  return destination;
}

void* OxlKtoKMemcpy(void* destination, const void* source, UINT32 length) {
  if (!_OxlIsDirectMode()) return OxlKtoKMemcpyIoctl(destination, source, length);
  // Mapped memory is only touched through the accessors, so go by way of
  // process memory.
  UINT8 bounce[256];
  // A length of 600 goes in chunks of 256, 256 and 88, and a length of 0 copies nothing. done
  // never passes length, so the unsigned subtraction cannot wrap. Chunks run upwards, so the two
  // ranges must not overlap.
  for (UINT32 done = 0; done < length;) {
    UINT32 chunk = length - done < sizeof bounce ? length - done : static_cast<UINT32>(sizeof bounce);
    sys::mmioCopyFrom(bounce, static_cast<const UINT8*>(source) + done, chunk);
    sys::mmioCopyTo(static_cast<UINT8*>(destination) + done, bounce, chunk);
    done += chunk;
  }
  return destination;
}

void* OxlKMemset(void* destination, UINT8 value, UINT32 length) {
  if (!_OxlIsDirectMode()) return OxlKMemsetIoctl(destination, value, length);
  sys::mmioFill(destination, value, length);
  return destination;
}

// Comes from the C heap, so it must be released with _OxlFreeMemory and not with the non-paged
// functions.
void* _OxlAllocateMemory(UINT32 size, const char*, int) { return std::calloc(1, size); }

void _OxlFreeMemory(void* memory, const char*, int) { std::free(memory); }

UINT32 OxlGetMaximumContiguousAllocationSize() { return OXL_MAX_CONTIGUOUS_ALLOCATION; }

void* _OxlAllocateMemoryNonPaged(UINT32 size, UINT32 alignment, OXL_PHYSICAL_ADDRESS* physical, const char*, int) {
  // Checked before the mode, so the limit also holds for requests the driver would serve.
  if (size > OXL_MAX_CONTIGUOUS_ALLOCATION) return nullptr;
  if (!_OxlIsDirectMode()) return _OxlAllocateMemoryNonPagedIoctl(size, alignment, physical);
  OXL_NON_PAGED_MEMORY_ENTRY* row = Global_LinuxNonPagedMemoryTable.firstFree();
  if (row == nullptr) return nullptr;
  // A local address is needed because the mapping below uses it even when the caller passes no
  // physical pointer.
  OXL_PHYSICAL_ADDRESS address = 0;
  void* kernel = _OxlAllocateMemoryNonPagedIoctl(size, alignment, &address);
  if (kernel == nullptr) return nullptr;
  void* user = nullptr;
  UINT32 length = size;
  if (OxlMmapAddress(&user, address, &length) != OXL_SUCCESS) {
    // Without a mapping the caller has no address to free by, so the kernel memory is given back
    // here.
    _OxlFreeMemoryNonPagedIoctl(kernel);
    return nullptr;
  }
  *row = {1, kernel, user};
  // Written only on success; the failure paths of direct mode leave the caller's value alone.
  if (physical != nullptr) *physical = address;
  return user;
}

void _OxlFreeMemoryNonPaged(void* memory, const char*, int) {
  if (memory == nullptr) return;
  if (!_OxlIsDirectMode()) {
    _OxlFreeMemoryNonPagedIoctl(memory);
    return;
  }
  OXL_NON_PAGED_MEMORY_ENTRY* row = Global_LinuxNonPagedMemoryTable.find([&](const OXL_NON_PAGED_MEMORY_ENTRY& r) {
    return r.Used && r.UserAddress == memory;
  });
  // An address that was not handed out, or was already freed, is ignored in direct mode.
  if (row == nullptr) return;
  // Zeros suffice because direct mode finds the mapping by its address. Unmapping comes first, so
  // that the process does not keep a view of memory the driver has already taken back.
  OxlUnmapAddress(memory, 0, 0);
  _OxlFreeMemoryNonPagedIoctl(row->KernelAddress);
  *row = {};
}

void* _OxlAllocateMemoryNonPagedPci(UINT64 kernelDevice, UINT32 size, UINT32 alignment,
                                    OXL_PHYSICAL_ADDRESS* physical, const char*, int) {
  if (size > OXL_MAX_CONTIGUOUS_ALLOCATION) return nullptr;
  // Reserved in both modes, so OXL_MAX_MAPPINGS limits live DMA buffers even when the driver does
  // the copying.
  OXL_DMA_MEMORY_ENTRY* row = Global_LinuxDmaPciMemoryTable.firstFree();
  if (row == nullptr) return nullptr;
  // One request: a driver that refused once would refuse the same request again.
  OXL_PHYSICAL_ADDRESS address = 0;
  void* memory = _OxlAllocateMemoryNonPagedPciIoctl(kernelDevice, size, alignment, &address);
  if (memory == nullptr) return nullptr;
  // Direct mode copies with the process's own accesses: hand out a mapping.
  void* user = memory;
  if (_OxlIsDirectMode()) {
    UINT32 length = size;
    if (OxlMmapAddress(&user, address, &length) != OXL_SUCCESS) {
      // Undoes the driver's allocation with the same device, address and size. The row was not
      // marked yet and stays free.
      _OxlFreeMemoryNonPagedPciIoctl(kernelDevice, memory, address, size);
      return nullptr;
    }
  }
  *row = {1, memory, user, address, size};
  if (physical != nullptr) *physical = address;
  return user;
}

// The row does not keep the kernel device, so the caller must pass the one used for the
// allocation.
void _OxlFreeMemoryNonPagedPci(UINT64 kernelDevice, void* memory) {
  if (memory == nullptr) return;
  OXL_DMA_MEMORY_ENTRY* row = Global_LinuxDmaPciMemoryTable.find([&](const OXL_DMA_MEMORY_ENTRY& r) {
    return r.Used && r.UserAddress == memory;
  });
  if (row == nullptr) return;
  // Driver mode stored the same pointer twice; differing pointers mean direct mode made a mapping
  // that must go before the memory does.
  if (row->UserAddress != row->Address) OxlUnmapAddress(row->UserAddress, row->PhysicalAddress, row->Size);
  _OxlFreeMemoryNonPagedPciIoctl(kernelDevice, row->Address, row->PhysicalAddress, row->Size);
  *row = {};
}

// A direct write is a plain store with no result to check, so success here says only that it was
// issued.
OXL_STATUS OxlWriteRegister32(void* address, UINT32 value) {
  if (!_OxlIsDirectMode()) return OxlWriteRegister32Ioctl(address, value);
  sys::mmioWrite32(address, value);
  return OXL_SUCCESS;
}

OXL_STATUS OxlWriteRegister16(void* address, UINT16 value) {
  if (!_OxlIsDirectMode()) return OxlWriteRegister16Ioctl(address, value);
  sys::mmioWrite16(address, value);
  return OXL_SUCCESS;
}

OXL_STATUS OxlWriteRegister8(void* address, UINT8 value) {
  if (!_OxlIsDirectMode()) return OxlWriteRegister8Ioctl(address, value);
  sys::mmioWrite8(address, value);
  return OXL_SUCCESS;
}

// There is no status on either path; the caller gets just the value.
UINT32 OxlReadRegister32(void* address) {
  return _OxlIsDirectMode() ? sys::mmioRead32(address) : OxlReadRegister32Ioctl(address);
}

UINT16 OxlReadRegister16(void* address) {
  return _OxlIsDirectMode() ? sys::mmioRead16(address) : OxlReadRegister16Ioctl(address);
}

UINT8 OxlReadRegister8(void* address) {
  return _OxlIsDirectMode() ? sys::mmioRead8(address) : OxlReadRegister8Ioctl(address);
}

// Only the driver reaches the ports: without it a write would go nowhere
// and still answer 0, so it reports the failure instead.
OXL_STATUS OxlWritePort32(PORT_ADDR port, UINT32 value) {
  return OxlOsSupportsIoMode() ? OxlWritePort32Ioctl(port, value) : OxlCode(OXL_CODE_IO_FAILURE);
}
OXL_STATUS OxlWritePort16(PORT_ADDR port, UINT16 value) {
  return OxlOsSupportsIoMode() ? OxlWritePort16Ioctl(port, value) : OxlCode(OXL_CODE_IO_FAILURE);
}
OXL_STATUS OxlWritePort8(PORT_ADDR port, UINT8 value) {
  return OxlOsSupportsIoMode() ? OxlWritePort8Ioctl(port, value) : OxlCode(OXL_CODE_IO_FAILURE);
}
// Unlike the writes, reads skip the connection check, since their return value has no room for a
// status.
UINT32 OxlReadPort32(PORT_ADDR port) { return OxlReadPort32Ioctl(port); }
UINT16 OxlReadPort16(PORT_ADDR port) { return OxlReadPort16Ioctl(port); }
UINT8 OxlReadPort8(PORT_ADDR port) { return OxlReadPort8Ioctl(port); }
// Depends on the driver's descriptor alone, not on direct mode, so ports can work while memory is
// accessed directly.
BOOLEAN OxlOsSupportsIoMode() { return Global_OxlDeviceFileDescriptor != -1 ? TRUE : FALSE; }

// Has no direct-mode branch. A register read followed by a register write would be two separate
// accesses, and another processor could change the word in between.
UINT32 OxlAtomicTestSet32(void* address, UINT32 firstOperand, UINT32 secondOperand) {
  return OxlAtomicTestSet32Ioctl(address, firstOperand, secondOperand);
}
UINT32 OxlAtomicIncrement32(void* address) { return OxlAtomicIncrement32Ioctl(address); }
UINT32 OxlAtomicDecrement32(void* address) { return OxlAtomicDecrement32Ioctl(address); }
