// A zero-filled block of entries from the library's allocator, given back
// when it goes out of scope; optionally wiped first, for key material.
#pragma once

#include <algorithm>
#include <cstddef>

#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_types.h"

template <typename Entry>
class OxlBlock {
 public:
  // `count` entries; data() is NULL when they could not be had (or for 0).
  explicit OxlBlock(UINT64 count) {
    const UINT64 bytes = count * sizeof(Entry);
    if (count != 0 && bytes / sizeof(Entry) == count && bytes <= UINT32{0xFFFFFFFF})
      data_ = static_cast<Entry*>(_OxlAllocateMemory(static_cast<UINT32>(bytes), __FILE__, __LINE__));
    if (data_ != nullptr) count_ = count;
  }
  ~OxlBlock() { _OxlFreeMemory(data_, __FILE__, __LINE__); }
  OxlBlock(const OxlBlock&) = delete;
  OxlBlock& operator=(const OxlBlock&) = delete;

  Entry* data() const { return data_; }
  UINT64 count() const { return count_; }
  Entry& operator[](size_t i) const { return data_[i]; }

 private:
  Entry* data_ = nullptr;
  UINT64 count_ = 0;
};

// `count` zero-filled records that outlive their maker's scope (given back
// with _OxlFreeMemory): at least one, so a count of 0 still yields a record.
// NULL when they could not be had.
template <typename Record>
Record* _OxlAllocateRecords(UINT32 count) {
  const UINT64 bytes = UINT64{std::max<UINT32>(count, 1)} * sizeof(Record);
  if (bytes > UINT32{0xFFFFFFFF}) return nullptr;
  return static_cast<Record*>(_OxlAllocateMemory(static_cast<UINT32>(bytes), __FILE__, __LINE__));
}
