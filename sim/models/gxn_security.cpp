/*
 * Defines the MACsec registers as storage without hooks, and models two IPsec tables behind index
 * and data registers. Transmit entries are edited in place through the selected index, while
 * receive entries are staged in registers and then added or removed by a control write. The tables
 * live outside the register file, so a reset hook empties them as well.
 */
#include "sim/models/gxn_security.h"

namespace sim {

namespace {

constexpr uint32_t kRxIndex = 0x0B400;
constexpr uint32_t kRxSalt = 0x0B404;
constexpr uint32_t kRxControl = 0x0B408;
constexpr uint32_t kRxSpi = 0x0B40C;
constexpr uint32_t kRxKey = 0x0B410;
constexpr uint32_t kRxAddress = 0x0B420;
constexpr uint32_t kIpSecControl = 0x0B430;
constexpr uint32_t kTxIndex = 0x0B450;
constexpr uint32_t kTxSalt = 0x0B454;
constexpr uint32_t kTxKey = 0x0B460;
constexpr uint32_t kStrobe = 1u << 31;
constexpr uint32_t kBusy = 1u << 31;
constexpr uint32_t kValid = 1u << 30;
constexpr uint32_t kCount = 0x1FFu << 8;
constexpr uint32_t kFlags = 0x1Cu;

}  // namespace

void defineGxnMacSecRegisters(NicRegisters& r) {
  for (uint32_t offset : {0x0B004u, 0x0B008u, 0x0B00Cu, 0x0B010u, 0x0B018u, 0x0B01Cu, 0x0B304u, 0x0B310u, 0x0B314u,
                          0x0B330u, 0x0B3D0u, 0x0B3E0u})
    r.defineIfNew(offset);
  for (uint32_t k = 0; k < 4; ++k) {
    r.defineIfNew(0x0B020 + 4 * k);
    r.defineIfNew(0x0B350 + 4 * k);
  }
}

GxnIpSecTables::GxnIpSecTables(Machine& machine, NicRegisters& registers, GxnIpSecOptions options)
    : machine_(machine), registers_(registers), options_(options) {
  NicRegisters& r = registers_;
  for (uint32_t offset : {kRxIndex, kRxSalt, kRxControl, kRxSpi, kIpSecControl, kTxIndex, kTxSalt}) r.defineIfNew(offset);
  for (uint32_t k = 0; k < 4; ++k) {
    r.defineIfNew(kRxKey + 4 * k);
    r.defineIfNew(kRxAddress + 4 * k);
    r.defineIfNew(kTxKey + 4 * k);
    // Goes straight into the selected entry, so the index has to be written before the key and
    // salt.
    r.onWrite(kTxKey + 4 * k, [this, k](uint32_t value) { tx[txIndex_].key[k] = value; });
  }
  r.onWrite(kTxIndex, [this](uint32_t value) {
    txIndex_ = value & 0xFF;
    // Without this reload the salt and key registers would still show the previously selected
    // entry.
    loadTx();
  });
  r.onWrite(kTxSalt, [this](uint32_t value) { tx[txIndex_].salt = value; });
  r.onWrite(kRxIndex, [this](uint32_t value) {
    if (!(value & kStrobe)) return;
    const size_t n = value & 0xFF;
    // An index past the end selects nothing and stages zeros: with 3 entries, 0x80000003 leaves a
    // later removal without effect.
    selected_ = n < rx.size() ? std::optional<size_t>(n) : std::nullopt;
    loadStaging(n < rx.size() ? rx[n] : GxnRxSa{});
    registers_.set(kRxIndex, value & ~kStrobe);
  });
  // Each read uses up one busy count, so with busyReads = 1 the first read after an add shows busy
  // and the second does not.
  r.onRead(kRxControl, [this](uint32_t stored) {
    if (options_.busyForever) return stored | kBusy;
    if (busyReads_ == 0) return stored & ~kBusy;
    --busyReads_;
    return stored | kBusy;
  });
  r.onWrite(kRxControl, [this](uint32_t value) { control(value); });
  r.onReset([this] {
    rx.clear();
    tx = {};
    txIndex_ = 0;
    selected_.reset();
    busyReads_ = 0;
  });
}

void GxnIpSecTables::loadTx() {
  registers_.set(kTxSalt, tx[txIndex_].salt);
  for (uint32_t k = 0; k < 4; ++k) registers_.set(kTxKey + 4 * k, tx[txIndex_].key[k]);
}

void GxnIpSecTables::loadStaging(const GxnRxSa& sa) {
  registers_.set(kRxSalt, sa.salt);
  registers_.set(kRxSpi, sa.spi);
  for (uint32_t k = 0; k < 4; ++k) {
    registers_.set(kRxKey + 4 * k, sa.key[k]);
    registers_.set(kRxAddress + 4 * k, sa.address[k]);
  }
}

void GxnIpSecTables::control(uint32_t value) {
  if (value & kValid) {
    if (options_.busyForever || busyReads_ != 0) machine_.violation("IPsec: receive SA added while the table is busy");
    GxnRxSa sa;
    sa.salt = registers_.value(kRxSalt);
    sa.spi = registers_.value(kRxSpi);
    for (uint32_t k = 0; k < 4; ++k) {
      sa.key[k] = registers_.value(kRxKey + 4 * k);
      sa.address[k] = registers_.value(kRxAddress + 4 * k);
    }
    sa.flags = value & kFlags;
    // Stops at 256 entries, as many as the index's low byte can address.
    if (rx.size() < 256) rx.push_back(sa);
    busyReads_ = options_.busyReads;
  } else if (selected_) {
    // The index is still valid here: it was checked when selected, and until a removal or reset,
    // which both drop the selection, the table only grows. Dropping it means a repeated write
    // removes nothing more.
    rx.erase(rx.begin() + static_cast<std::ptrdiff_t>(*selected_));
    selected_.reset();
  }
  // The written count and busy bits are replaced: two entries put 0x200 in the register, and busy
  // is added only on read.
  registers_.set(kRxControl, (value & ~(kCount | kBusy)) | static_cast<uint32_t>(rx.size()) << 8);
}

}  // namespace sim
