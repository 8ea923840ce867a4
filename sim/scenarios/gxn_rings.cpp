// The gigabit family's descriptor rings on the DMA ring engine: sixteen
// queues each way in the family's layout (the oldest MAC's own register
// places for its one queue), the unit switches and filters of the receive
// and transmit control registers, and the receive buffer size and format
// each generation takes from its registers.
#include <memory>

#include "sim/scenarios/gxn.h"

namespace sim {

namespace {

constexpr unsigned kQueues = 16;
constexpr uint32_t kRctl = 0x00100;
constexpr uint32_t kTctl = 0x00400;
constexpr uint32_t kRxFilterControl = 0x05008;
constexpr unsigned kQapc = 1;
constexpr unsigned kFirstExtended = 13;  // the first PCIe family
constexpr unsigned kFirstAdvanced = 25;  // the server family

uint32_t rxRing(unsigned q) { return q <= 3 ? 0x02800 + 0x100 * q : 0x0C000 + 0x40 * q; }
uint32_t txRing(unsigned q) { return q <= 3 ? 0x03800 + 0x100 * q : 0x0E000 + 0x40 * q; }

// The buffer size receive control names (size bits 16-17, extension bit 25).
uint32_t rctlBufferBytes(uint32_t rctl) {
  static constexpr uint32_t kPlain[] = {2048, 1024, 512, 256};
  static constexpr uint32_t kExtended[] = {2048, 16384, 8192, 4096};
  const uint32_t code = rctl >> 16 & 0x3;
  return (rctl & (1u << 25)) != 0 ? kExtended[code] : kPlain[code];
}

}  // namespace

DmaRings& addGxnRings(Machine& m, NicRegisters& r, unsigned type) {
  DmaRingsOptions o;
  if (type == kQapc) {
    o.transmit.push_back({0x00420, 0x00424, 0x00428, 0x00430, 0x00438});
    o.receive.push_back({0x00110, 0x00114, 0x00118, 0x00120, 0x00128});
    for (uint32_t offset : {0x00138u, 0x0013Cu, 0x00140u, 0x00148u, 0x00150u}) r.defineIfNew(offset);
  } else {
    for (unsigned q = 0; q < kQueues; ++q) {
      const uint32_t tx = txRing(q);
      const uint32_t rx = rxRing(q);
      o.transmit.push_back({tx, tx + 4, tx + 8, tx + 0x10, tx + 0x18, tx + 0x38, tx + 0x3C});
      o.receive.push_back({rx, rx + 4, rx + 8, rx + 0x10, rx + 0x18});
      r.defineIfNew(rx + 0x0C);  // buffer sizes and descriptor type
      r.defineIfNew(rx + 0x28);  // queue control
      r.defineIfNew(tx + 0x28);
      if (q <= 3) r.defineIfNew(0x03840 + 0x100 * q);
    }
  }
  o.transmitControl = kTctl;
  o.transmitEnable = 1u << 1;
  o.receiveControl = kRctl;
  o.receiveEnable = 1u << 1;
  o.filter.storeBad = 1u << 2;
  o.filter.unicastPromiscuous = 1u << 3;
  o.filter.multicastPromiscuous = 1u << 4;
  o.filter.broadcast = 1u << 15;
  o.filter.vlanFilter = 1u << 18;
  o.filter.addresses = type == kQapc ? 0x00040 : 0x05400;
  o.filter.addressCount = type == kQapc ? 15 : 16;
  o.filter.moreAddresses = 0x054E0;
  o.filter.moreAddressCount = type == kQapc ? 0 : 16;
  o.filter.vlanTable = type == kQapc ? 0x00600 : 0x05600;
  o.packetsSent = 0x040D4;
  o.packetsReceived = 0x040D0;
  const bool advanced = type >= kFirstAdvanced;
  const bool extended = type >= kFirstExtended && !advanced;
  o.receiveFormat = [&r, advanced, extended](unsigned q) {
    if (advanced) return (r.value(rxRing(q) + 0x0C) >> 25 & 0x7) != 0 ? DmaReceiveFormat::kExtended
                                                                      : DmaReceiveFormat::kLegacy;
    if (extended) return (r.value(kRxFilterControl) & (1u << 15)) != 0 ? DmaReceiveFormat::kExtended
                                                                       : DmaReceiveFormat::kLegacy;
    return DmaReceiveFormat::kLegacy;
  };
  o.receiveBufferBytes = [&r, advanced](unsigned q) {
    const uint32_t kb = advanced ? (r.value(rxRing(q) + 0x0C) & 0x7F) : 0;
    return kb != 0 ? kb * 1024 : rctlBufferBytes(r.value(kRctl));
  };
  for (uint32_t offset : {0x00410u, 0x02404u, 0x03404u, 0x05000u, 0x05008u, 0x0581Cu, 0x05818u, 0x04000u, 0x04004u})
    r.defineIfNew(offset);
  for (unsigned q = 0; q < kQueues; ++q) r.defineIfNew(0x05AD0 + 4 * q);  // the receive defaults reach one per queue
  return m.own(std::make_shared<DmaRings>(m, r, std::move(o)));
}

}  // namespace sim
