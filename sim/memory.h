// The physical address space: plain RAM regions (firmware tables, DMA memory)
// and memory-mapped device models. mmap of /dev/mem hands out either a direct
// pointer into RAM or, when the range touches a device, an inaccessible
// reservation: then only the seam's MMIO accessors reach it, so a stray
// plain load or store of a register faults at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace sim {

class Machine;

class MmioDevice {
 public:
  virtual ~MmioDevice() = default;
  // offset is from the start of the device's window; size is 1, 2, 4 or 8.
  virtual uint64_t read(uint64_t offset, unsigned size) = 0;
  virtual void write(uint64_t offset, unsigned size, uint64_t value) = 0;
};

class PhysicalMemory {
 public:
  static constexpr uint64_t kPageSize = 4096;

  explicit PhysicalMemory(Machine& machine) : machine_(machine) {}
  ~PhysicalMemory();
  PhysicalMemory(const PhysicalMemory&) = delete;
  PhysicalMemory& operator=(const PhysicalMemory&) = delete;

  // Zero-filled RAM; base and size are rounded out to whole pages. Returns
  // the host bytes of `base`.
  uint8_t* addRam(uint64_t base, uint64_t size);
  // Host bytes of [physical, physical + length) when all of it is one RAM
  // region, else nullptr.
  uint8_t* ram(uint64_t physical, uint64_t length);
  // A device added over part of an earlier one (or over RAM) answers for
  // that part, to accesses and copies alike.
  void addDevice(uint64_t base, uint64_t size, std::shared_ptr<MmioDevice> device);
  // As ram(), but nullptr where a device answers for any of the range: what
  // copies and mappings may move at once.
  uint8_t* plainRam(uint64_t physical, uint64_t length);
  void removeDevice(uint64_t base);

  // Accesses by physical address. Memory that is neither RAM nor a device
  // reads as all ones and drops writes, as an open bus does.
  uint64_t read(uint64_t physical, unsigned size);
  void write(uint64_t physical, unsigned size, uint64_t value);
  void readBytes(uint64_t physical, void* destination, size_t count);
  void writeBytes(uint64_t physical, const void* source, size_t count);

  // DMA memory: RAM set aside for the drivers to hand out, so device models
  // reach it by physical address. allocateDma gives the physical address of
  // a zeroed block (0 when the pool has no room); freeDma answers whether the
  // address was a block's start.
  void addDmaPool(uint64_t base, uint64_t size);
  uint64_t allocateDma(uint64_t size, uint64_t alignment);
  bool freeDma(uint64_t physical);
  size_t dmaBlocks() const { return dmaBlocks_.size(); }
  // Whether [physical, physical + length) lies inside one DMA block.
  bool inDmaBlock(uint64_t physical, uint64_t length) const;
  // The address above 4 GiB inside a DMA block whose low 32 bits are `low`
  // (0 when there is none): where a pointer cut to 32 bits was meant to go.
  uint64_t dmaAddressWithLowHalf(uint32_t low) const;

  // Mappings made by mmap of /dev/mem. A refusal returns nullptr and sets *error.
  void* map(uint64_t physical, size_t length, int protection, int* error);
  int unmap(void* address, size_t length);

  // Where a host address handed out by map() lies: its physical address and
  // whether the bytes are plain RAM that may be touched directly. False for
  // an address outside every mapping (or a range running off its end).
  bool translate(const volatile void* address, size_t size, uint64_t* physical) const;

  // A test can refuse chosen mappings (EINVAL).
  std::function<bool(uint64_t physical, size_t length)> refuseMap;

  size_t liveMappings() const { return mappings_.size(); }

 private:
  bool touchesDevice(uint64_t physical, uint64_t length) const;
  struct Ram {
    uint64_t base;
    uint64_t size;
    uint8_t* bytes;
  };
  struct Device {
    uint64_t base;
    uint64_t size;
    std::shared_ptr<MmioDevice> model;
  };
  struct Mapping {
    uintptr_t host;
    size_t length;
    uint64_t physical;
    bool reserved;  // an inaccessible reservation of our own
  };

  Ram* ramAt(uint64_t physical, uint64_t length);
  Device* deviceAt(uint64_t physical);
  void countAccess();

  Machine& machine_;
  // The machine's counters of accesses, maps and unmaps, found once.
  uint64_t* accesses_ = nullptr;
  uint64_t* maps_ = nullptr;
  uint64_t* unmaps_ = nullptr;
  std::vector<Ram> ram_;
  std::vector<Device> devices_;
  // Live mappings, few at a time (a search maps and unmaps every step, so
  // no node is allocated per mapping); RAM may be mapped twice.
  std::vector<Mapping> mappings_;
  // Reservations given back (address and page-rounded size), oldest first,
  // kept for later mappings of that size: register helpers map and unmap for
  // every access.
  std::deque<std::pair<uintptr_t, size_t>> spareReservations_;
  uint64_t dmaBase_ = 0;
  uint64_t dmaSize_ = 0;
  std::map<uint64_t, uint64_t> dmaBlocks_;  // physical start -> size
};

}  // namespace sim
