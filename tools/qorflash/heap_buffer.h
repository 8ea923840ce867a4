// A zero-filled heap block that frees itself; allocation failure leaves it
// empty (no exception), so callers answer with their out-of-memory code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

class HeapBuffer {
 public:
  HeapBuffer() = default;
  explicit HeapBuffer(size_t size) { allocate(size); }
  ~HeapBuffer() { release(); }
  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;

  // Replaces the block with a new zero-filled one; false when none could be had.
  bool allocate(size_t size) {
    release();
    data_ = static_cast<uint8_t*>(std::calloc(size > 0 ? size : 1, 1));
    size_ = data_ != nullptr ? size : 0;
    return data_ != nullptr;
  }
  void release() {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
  }
  void clear() {
    if (data_ != nullptr) std::memset(data_, 0, size_);
  }

  explicit operator bool() const { return data_ != nullptr; }
  uint8_t* get() { return data_; }
  const uint8_t* get() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};
