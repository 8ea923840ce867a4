/*
 * Gives software register windows into packet buffers, descriptor caches and receive DMA memories,
 * which are plain public containers here. The constructor sizes the memories and defines the
 * windows that suit the MAC; from then on the work happens in register hooks. Writing an access
 * word copies a line or row between a memory and the data registers. The cache windows express
 * their delay as a number of reads, while the DMA window uses the machine's clock.
 */
#include "sim/models/zorbe_diagnostics.h"

#include <memory>

#include "sim/clock.h"
#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint32_t kAll = 0xFFFFFFFF;
constexpr uint32_t kFifoAccess = 0x03600;
constexpr uint32_t kFifoData = 0x03610;
constexpr uint32_t kTxBank = 0x9000;
constexpr uint32_t kFifoLoad = 1u << 30;
constexpr uint32_t kFifoStore = 1u << 31;
constexpr uint32_t kFifoAddress = kFifoLoad - 1;
constexpr uint32_t kCacheGo = 1u << 23;
constexpr unsigned kCacheRowShift = 11;
constexpr uint32_t kTxCacheControl = 0x082CC;
constexpr uint32_t kTxCacheData = 0x082B0;
constexpr uint32_t kTxCacheReady = 1u << 31;
constexpr uint32_t kRxDmaAccess = 0x02F30;
constexpr uint32_t kRxDmaData = 0x02F34;
constexpr uint64_t kRxDmaLatency = 10 * kMicrosecond;
constexpr uint32_t kRowDwords = 4;

}  // namespace

ZorbeDiagnostics::ZorbeDiagnostics(Machine& machine, NicRegisters& registers, ZorbeMac mac)
    : machine_(machine), registers_(registers), mac_(mac) {
  const bool qxa = mac == ZorbeMac::Qxa;
  const bool large = mac == ZorbeMac::Qxa || mac == ZorbeMac::Qxb;
  // The receive buffer is 512 KiB on Qxa and Qxb and 384 KiB otherwise; the transmit buffer is 320
  // KiB on Qxa and 160 KiB otherwise.
  rxFifo.assign(large ? 0x80000 : 0x60000, 0);
  txFifo.assign(qxa ? 0x50000 : 0x28000, 0);
  defineFifo({kFifoAccess, kFifoData, qxa ? 16u : 32u, false});
  defineFifo({kFifoAccess + kTxBank, kFifoData + kTxBank, 16, true});
  if (qxa) {
    // 64 receive and 32 transmit queues of 1 KiB each.
    rxCache.assign(64 * 1024 / 4, 0);
    txCache.assign(32 * 1024 / 4, 0);
    defineQxaCache(0x02F08, 0x02F10, 0xFFFu << kCacheRowShift, false);
    defineQxaCache(0x07F08, 0x07F10, 0x7FFu << kCacheRowShift, true);
    registers_.defineArray(0x16004, 2, {0, kAll});
  } else {
    // This makes 5120 rows of four dwords.
    txCache.assign(0x14000 / 4, 0);
    defineTxCache();
    defineRxDma();
    registers_.defineArray(0x1603C, 2, {0, kAll});
  }
}

// The address must match the pair the constructor defined for this MAC. Software cannot write
// these registers, so the value enters through set().
void ZorbeDiagnostics::setUlt(uint64_t raw) {
  const uint32_t first = mac_ == ZorbeMac::Qxa ? 0x16004 : 0x1603C;
  registers_.set(first, static_cast<uint32_t>(raw));
  registers_.set(first + 4, static_cast<uint32_t>(raw >> 32));
}

// Puts the lowest byte in bits 7:0. Bytes past the end of the buffer count as 0, so a read two
// bytes before the end fills just the low half.
uint32_t ZorbeDiagnostics::fifoDword(bool transmit, uint32_t byte) const {
  const std::vector<uint8_t>& bytes = transmit ? txFifo : rxFifo;
  uint32_t value = 0;
  for (uint32_t i = 0; i < 4 && byte + i < bytes.size(); ++i) value |= uint32_t{bytes[byte + i]} << (8 * i);
  return value;
}

void ZorbeDiagnostics::defineFifo(LineWindow window) {
  // The hooks keep the index and not a reference, because adding the next window may move the
  // vector's elements.
  const size_t at = windows_.size();
  windows_.push_back(window);
  registers_.define(window.access);
  registers_.defineArray(window.data, window.lineBytes / 4);
  // Data register i owns bit i of dirty, so a 32-byte line uses bits 0 to 7.
  for (uint32_t i = 0; i < window.lineBytes / 4; ++i)
    registers_.onWrite(window.data + 4 * i, [this, at, i](uint32_t) { windows_[at].dirty |= 1u << i; });
  registers_.onWrite(window.access, [this, at](uint32_t value) {
    LineWindow& w = windows_[at];
    uint32_t address = value & kFifoAddress;
    // Halves the address to get bytes: 0x40 means byte 0x20.
    if (w.transmit && mac_ == ZorbeMac::Qxb) address /= 2;
    // Rounds down to the start of the line, which needs lineBytes to be a power of two: 0x47
    // becomes 0x40 with 32-byte lines.
    const uint32_t line = address & ~(w.lineBytes - 1);
    std::vector<uint8_t>& bytes = fifo(w.transmit);
    // Load and store together, or a line past the buffer, is refused before anything is copied;
    // the dirty marks stay too.
    if ((value & (kFifoLoad | kFifoStore)) == (kFifoLoad | kFifoStore) || line + w.lineBytes > bytes.size()) {
      machine_.violation("zorbe packet buffer: access word " + hexText(value));
      return;
    }
    if (value & kFifoLoad) {
      for (uint32_t i = 0; i < w.lineBytes / 4; ++i) registers_.set(w.data + 4 * i, fifoDword(w.transmit, line + 4 * i));
    } else if (value & kFifoStore) {
      for (uint32_t i = 0; i < w.lineBytes / 4; ++i) {
        // A data register not written since the address was set may hold an older line's dword, so
        // its bytes in the buffer are left alone.
        if ((w.dirty & (1u << i)) == 0) continue;
        const uint32_t dword = registers_.value(w.data + 4 * i);
        for (uint32_t b = 0; b < 4; ++b) bytes[line + 4 * i + b] = static_cast<uint8_t>(dword >> (8 * b));
      }
    }
    // Runs for an accepted word with neither command bit too. Software can therefore set the
    // address, write some data registers and then store just those.
    w.dirty = 0;
  });
}

void ZorbeDiagnostics::defineQxaCache(uint32_t control, uint32_t data, uint32_t rowMask, bool transmit) {
  registers_.define(control);
  registers_.defineArray(data, kRowDwords, {0, kAll});
  // The write and read hooks share this count and outlive the call, so it lives on the heap;
  // receive and transmit get one each.
  auto readsLeft = std::make_shared<int>(0);
  registers_.onWrite(control, [this, data, rowMask, transmit, control, readsLeft](uint32_t value) {
    if ((value & kCacheGo) == 0) return;
    const std::vector<uint32_t>& cache = transmit ? txCache : rxCache;
    const uint32_t row = (value & rowMask) >> kCacheRowShift;
    // The row masks span exactly the 4096 receive and 2048 transmit rows fitted at construction,
    // so this catches a cache that was made smaller afterwards.
    if ((row + 1) * kRowDwords > cache.size()) {
      machine_.violation("zorbe descriptor cache: row " + hexText(row) + " past the cache at " + hexText(control));
      return;
    }
    // The row is in the data registers at once; just the go bit lags behind.
    for (uint32_t i = 0; i < kRowDwords; ++i) registers_.set(data + 4 * i, cache[row * kRowDwords + i]);
    *readsLeft = cacheBusyReads;
  });
  registers_.onRead(control, [this, control, readsLeft](uint32_t stored) {
    if ((stored & kCacheGo) == 0 || *readsLeft == RegisterTraits::kNever) return stored;
    // With a count of 2, two reads still show the go bit and the third clears it, in the register
    // as well as in the answer.
    if (*readsLeft > 0) {
      --*readsLeft;
      return stored;
    }
    registers_.set(control, stored & ~kCacheGo);
    return stored & ~kCacheGo;
  });
}

void ZorbeDiagnostics::defineTxCache() {
  registers_.define(kTxCacheControl, {0, kTxCacheReady});
  registers_.defineArray(kTxCacheData, kRowDwords, {0, kAll});
  registers_.onWrite(kTxCacheControl, [this](uint32_t row) {
    // The written word is itself the row number. With the fitted size, 0x13FF is the last row; a
    // refused row leaves the data registers and the count as they were.
    if ((row + 1) * kRowDwords > txCache.size()) {
      machine_.violation("zorbe transmit descriptor cache: row " + hexText(row) + " past the cache");
      return;
    }
    for (uint32_t i = 0; i < kRowDwords; ++i) registers_.set(kTxCacheData + 4 * i, txCache[row * kRowDwords + i]);
    txCacheReadsLeft_ = cacheBusyReads;
  });
  registers_.onRead(kTxCacheControl, [this](uint32_t stored) {
    if (txCacheReadsLeft_ == RegisterTraits::kNever) return stored;
    if (txCacheReadsLeft_ > 0) {
      --txCacheReadsLeft_;
      return stored;
    }
    // Ready is added to the answer and not stored, so a new row needs no clearing. Before the
    // first row is written the count is 0 and reads show ready.
    return stored | kTxCacheReady;
  });
}

void ZorbeDiagnostics::defineRxDma() {
  registers_.define(kRxDmaAccess);
  registers_.define(kRxDmaData, {0, kAll});
  registers_.onWrite(kRxDmaAccess, [this](uint32_t value) {
    // 0x4605 gives memory type 3, row 5, dword 2.
    const auto key = std::make_tuple((value >> 9) & 0xF, value & 0x1FF, (value >> 13) & 0xF);
    auto it = rxDma.find(key);
    const uint32_t dword = it != rxDma.end() ? it->second : 0;
    // The dword was looked up at the write, so a later change to rxDma does not alter it. Until
    // the delay is over the data register keeps its former value.
    machine_.clock().after(kRxDmaLatency, [this, dword] { registers_.set(kRxDmaData, dword); });
  });
}

}  // namespace sim
