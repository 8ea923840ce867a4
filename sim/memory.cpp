/*
 * Sends each physical access to the device model or RAM bytes that own the address, and hands out
 * host pointers for mapped ranges. Devices are looked up before RAM, so a window laid over RAM
 * hides it. map() records what it gives out in mappings_, which unmap() and translate() then
 * search, so an address means something here only between those two calls. Ranges that touch a
 * device get reserved address space, which unmap() moves to a spare list instead of releasing at
 * once. The DMA pool is ordinary RAM with a table of the blocks handed out.
 */
#include "sim/memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sim/machine.h"

namespace sim {

namespace {

// The mask works only because the page size is a power of two. pageUp leaves 4096 as it is and
// takes 4097 to 8192.
uint64_t pageDown(uint64_t v) { return v & ~(PhysicalMemory::kPageSize - 1); }
uint64_t pageUp(uint64_t v) { return pageDown(v + PhysicalMemory::kPageSize - 1); }

constexpr size_t kSpareReservations = 16;

}  // namespace

// unmap() moves a reservation from mappings_ to the spares, so an address is in one list or the
// other and is released once. Mappings into RAM are not reserved; their bytes go with ram_.
PhysicalMemory::~PhysicalMemory() {
  for (const Mapping& m : mappings_)
    if (m.reserved) ::munmap(reinterpret_cast<void*>(m.host), m.length);
  for (auto [host, length] : spareReservations_) ::munmap(reinterpret_cast<void*>(host), length);
  for (Ram& r : ram_) std::free(r.bytes);
}

// Base 0x1800 with size 0x1000 gives start 0x1000 and length 0x2000, and the result points 0x800
// into the bytes. Page alignment of the host block keeps page offsets equal on both sides.
uint8_t* PhysicalMemory::addRam(uint64_t base, uint64_t size) {
  uint64_t start = pageDown(base);
  uint64_t length = pageUp(base + size) - start;
  auto* bytes = static_cast<uint8_t*>(std::aligned_alloc(kPageSize, length));
  std::memset(bytes, 0, length);
  ram_.push_back({start, length, bytes});
  return bytes + (base - start);
}

// Compares differences instead of end addresses, so a range near the top of the address space
// cannot wrap round and seem to fit.
PhysicalMemory::Ram* PhysicalMemory::ramAt(uint64_t physical, uint64_t length) {
  for (Ram& r : ram_)
    if (physical >= r.base && physical - r.base <= r.size && length <= r.size - (physical - r.base)) return &r;
  return nullptr;
}

uint8_t* PhysicalMemory::ram(uint64_t physical, uint64_t length) {
  Ram* r = ramAt(physical, length);
  return r ? r->bytes + (physical - r->base) : nullptr;
}

void PhysicalMemory::addDevice(uint64_t base, uint64_t size, std::shared_ptr<MmioDevice> device) {
  devices_.push_back({base, size, std::move(device)});
}

bool PhysicalMemory::touchesDevice(uint64_t physical, uint64_t length) const {
  for (const Device& d : devices_)
    if (d.base < physical + length && physical < d.base + d.size) return true;
  return false;
}

// The device test is needed because ram() alone would return the bytes hidden beneath a device
// window.
uint8_t* PhysicalMemory::plainRam(uint64_t physical, uint64_t length) {
  return touchesDevice(physical, length) ? nullptr : ram(physical, length);
}

void PhysicalMemory::removeDevice(uint64_t base) {
  for (auto it = devices_.begin(); it != devices_.end(); ++it) {
    if (it->base == base) {
      devices_.erase(it);
      return;
    }
  }
}

PhysicalMemory::Device* PhysicalMemory::deviceAt(uint64_t physical) {
  // The latest device answers where two overlap: a window a BAR lends to
  // another model (a flash window inside a register BAR).
  for (auto d = devices_.rbegin(); d != devices_.rend(); ++d)
    if (physical >= d->base && physical - d->base < d->size) return &*d;
  return nullptr;
}

// The slot is looked up on the first access and its address kept, so the counter must stay in
// place as long as this object lives.
void PhysicalMemory::countAccess() {
  if (accesses_ == nullptr) accesses_ = &machine_.counterSlot("mmio.accesses");
  ++*accesses_;
}

uint64_t PhysicalMemory::read(uint64_t physical, unsigned size) {
  countAccess();
  if (Device* d = deviceAt(physical)) return d->model->read(physical - d->base, size);
  if (uint8_t* bytes = ram(physical, size)) {
    uint64_t v = 0;
    std::memcpy(&v, bytes, size);
    return v;
  }
  // Two bytes give 0xFFFF. Eight is handled apart because shifting a 64-bit value by 64 is
  // undefined.
  return size == 8 ? ~0ull : ((1ull << (8 * size)) - 1);
}

void PhysicalMemory::write(uint64_t physical, unsigned size, uint64_t value) {
  countAccess();
  if (Device* d = deviceAt(physical)) {
    d->model->write(physical - d->base, size, value);
    return;
  }
  if (uint8_t* bytes = ram(physical, size)) std::memcpy(bytes, &value, size);
}

void PhysicalMemory::readBytes(uint64_t physical, void* destination, size_t count) {
  if (count == 0) return;
  auto* out = static_cast<uint8_t*>(destination);
  if (uint8_t* bytes = plainRam(physical, count)) {
    std::memcpy(out, bytes, count);
    return;
  }
  // Going byte by byte lets a range cross between device, RAM and open bus. Each byte counts as an
  // access, while the bulk copy above counts none.
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(read(physical + i, 1));
}

void PhysicalMemory::writeBytes(uint64_t physical, const void* source, size_t count) {
  if (count == 0) return;
  auto* in = static_cast<const uint8_t*>(source);
  if (uint8_t* bytes = plainRam(physical, count)) {
    std::memcpy(bytes, in, count);
    return;
  }
  for (size_t i = 0; i < count; ++i) write(physical + i, 1, in[i]);
}

void PhysicalMemory::addDmaPool(uint64_t base, uint64_t size) {
  // addRam may round outwards, but the pool keeps the exact range asked for, so blocks stay inside
  // it.
  addRam(base, size);
  dmaBase_ = base;
  dmaSize_ = size;
}

// With a block of 0x100 bytes at the pool base 0x10000, a request for 0x80 aligned to 0x40 moves
// past it and gets 0x10100. Dividing instead of masking allows alignments that are not powers of
// two.
uint64_t PhysicalMemory::allocateDma(uint64_t size, uint64_t alignment) {
  if (size == 0 || dmaSize_ == 0) return 0;
  if (alignment == 0) alignment = 1;
  auto align = [&](uint64_t v) { return (v + alignment - 1) / alignment * alignment; };
  // First fit between the blocks handed out, which are kept in address order.
  uint64_t candidate = align(dmaBase_);
  for (const auto& [start, length] : dmaBlocks_) {
    if (candidate + size <= start) break;
    if (start + length > candidate) candidate = align(start + length);
  }
  if (candidate + size > dmaBase_ + dmaSize_) return 0;
  dmaBlocks_[candidate] = size;
  std::memset(ram(candidate, size), 0, size);
  return candidate;
}

bool PhysicalMemory::freeDma(uint64_t physical) { return dmaBlocks_.erase(physical) == 1; }

// Finds the last block starting at or below the address. A range running from one block into an
// adjacent one fails, even though the memory is contiguous.
bool PhysicalMemory::inDmaBlock(uint64_t physical, uint64_t length) const {
  auto it = dmaBlocks_.upper_bound(physical);
  if (it == dmaBlocks_.begin()) return false;
  --it;
  return physical + length <= it->first + it->second;
}

uint64_t PhysicalMemory::dmaAddressWithLowHalf(uint32_t low) const {
  for (const auto& [start, size] : dmaBlocks_) {
    const uint64_t end = start + size;
    // A block may cross a 4 GiB line, so each upper half it spans is tried. For 0x1FFFFF000 with
    // size 0x2000 and low 0x800, 0x100000800 lies before the block and 0x200000800 is the answer.
    for (uint64_t high = start >> 32; high <= (end - 1) >> 32; ++high) {
      const uint64_t candidate = high << 32 | low;
      if (high != 0 && candidate >= start && candidate < end) return candidate;
    }
  }
  return 0;
}

void* PhysicalMemory::map(uint64_t physical, size_t length, int protection, int* error) {
  if (maps_ == nullptr) maps_ = &machine_.counterSlot("memory.maps");
  ++*maps_;
  (void)protection;
  if (length == 0 || physical % kPageSize != 0) {
    *error = EINVAL;
    return nullptr;
  }
  if (refuseMap && refuseMap(physical, length)) {
    *error = EINVAL;
    return nullptr;
  }
  // Keeps the length as requested, not rounded to pages, because unmap() must be given the same
  // length.
  Mapping m{0, length, physical, false};
  uint8_t* bytes = plainRam(physical, length);
  if (bytes != nullptr) {
    m.host = reinterpret_cast<uintptr_t>(bytes);
  } else {
    // The oldest spare of the length, and only once several are kept: an
    // address just unmapped stays unmapped for a while, so a stale access
    // through it is still seen.
    size_t pages = pageUp(length);
    auto spare = std::find_if(spareReservations_.begin(), spareReservations_.end(),
                              [pages](const auto& r) { return r.second == pages; });
    void* reservation = nullptr;
    if (spareReservations_.size() == kSpareReservations && spare != spareReservations_.end()) {
      reservation = reinterpret_cast<void*>(spare->first);
      spareReservations_.erase(spare);
    } else {
      reservation = ::mmap(nullptr, pages, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    if (reservation == MAP_FAILED) {
      *error = ENOMEM;
      return nullptr;
    }
    m.host = reinterpret_cast<uintptr_t>(reservation);
    m.reserved = true;
  }
  mappings_.push_back(m);
  return reinterpret_cast<void*>(m.host);
}

// Address and length must both match; part of a mapping cannot be unmapped. Where RAM was mapped
// twice alike, each call removes one entry.
int PhysicalMemory::unmap(void* address, size_t length) {
  if (unmaps_ == nullptr) unmaps_ = &machine_.counterSlot("memory.unmaps");
  ++*unmaps_;
  auto host = reinterpret_cast<uintptr_t>(address);
  auto it = std::find_if(mappings_.begin(), mappings_.end(),
                         [&](const Mapping& m) { return m.host == host && m.length == length; });
  if (it == mappings_.end()) {
    machine_.violation("munmap of an address and length that no mmap of /dev/mem returned");
    errno = EINVAL;
    return -1;
  }
  if (it->reserved) {
    // The given-back range stays inaccessible while it is a spare. The oldest is released first to
    // hold the list at its limit.
    if (spareReservations_.size() == kSpareReservations) {
      ::munmap(reinterpret_cast<void*>(spareReservations_.front().first), spareReservations_.front().second);
      spareReservations_.erase(spareReservations_.begin());
    }
    spareReservations_.emplace_back(host, pageUp(length));
  }
  mappings_.erase(it);
  return 0;
}

bool PhysicalMemory::translate(const volatile void* address, size_t size, uint64_t* physical) const {
  auto host = reinterpret_cast<uintptr_t>(address);
  // RAM mappings may overlap; any that holds the whole range gives the same
  // physical address.
  for (const Mapping& m : mappings_) {
    // An address below the mapping wraps to a huge unsigned difference and fails the first test.
    // In a 0x1000-byte mapping, offset 0xFFC passes with size 4 and fails with size 8.
    if (host - m.host < m.length && size <= m.length - (host - m.host)) {
      *physical = m.physical + (host - m.host);
      return true;
    }
  }
  return false;
}

}  // namespace sim
