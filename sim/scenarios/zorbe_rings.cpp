// The 10-gigabit family's descriptor rings on the DMA ring engine: receive
// rings at 0x1000 (queues 0-63) and 0xC000 (64 on), transmit rings at
// 0x6000, 64 bytes apart, each run by bit 25 of its queue control; the
// receive unit in RXCTRL, the transmit unit in DMATXCTL from the second
// generation on; filters in FCTRL and VLNCTRL; buffer size and format from
// each queue's SRRCTL; frames looped back while HLREG0 bit 15 is set. First
// silicon keeps its rings bit-inverted.
#include <memory>

#include "sim/scenarios/zorbe.h"

namespace sim {

namespace {

constexpr uint32_t kRxCtrl = 0x03000;
constexpr uint32_t kDmaTxCtl = 0x04A80;
constexpr uint32_t kHlreg0 = 0x04240;
constexpr uint32_t kMacLoopback = 1u << 15;
constexpr uint32_t kFctrl = 0x05080;
constexpr uint32_t kVlnctrl = 0x05088;

uint32_t rxRing(unsigned q) { return q < 64 ? 0x01000 + 0x40 * q : 0x0C000 + 0x40 * (q - 64); }
uint32_t txRing(unsigned q) { return 0x06000 + 0x40 * q; }
uint32_t srrctl(unsigned q) { return q <= 15 ? 0x02100 + 4 * q : rxRing(q) + 0x14; }

}  // namespace

DmaRings& addZorbeRings(Machine& m, NicRegisters& r, ZorbeMac mac, bool inverted) {
  const bool qxa = mac == ZorbeMac::Qxa;
  const unsigned txQueues = qxa ? 32 : 128;
  const unsigned rxQueues = qxa ? 64 : 128;
  DmaRingsOptions o;
  for (unsigned q = 0; q < txQueues; ++q) {
    const uint32_t t = txRing(q);
    o.transmit.push_back({t, t + 4, t + 8, t + 0x10, t + 0x18, t + 0x38, t + 0x3C, t + 0x28});
  }
  for (unsigned q = 0; q < rxQueues; ++q) {
    const uint32_t x = rxRing(q);
    o.receive.push_back({x, x + 4, x + 8, x + 0x10, x + 0x18, 0, 0, x + 0x28});
    r.defineIfNew(srrctl(q));
    r.defineIfNew(0x0F000 + 4 * q);  // VMOLR
  }
  o.queueEnable = 1u << 25;
  o.transmitControl = qxa ? 0 : kDmaTxCtl;
  o.transmitEnable = qxa ? 0 : 1u;
  o.receiveControl = kRxCtrl;
  o.receiveEnable = 1u;
  o.filterControl = kFctrl;
  o.vlanControl = kVlnctrl;
  o.invertedDescriptors = inverted;
  o.filter.storeBad = 1u << 1;
  o.filter.multicastPromiscuous = 1u << 8;
  o.filter.unicastPromiscuous = 1u << 9;
  o.filter.broadcast = 1u << 10;
  o.filter.vlanFilter = 1u << 30;
  o.filter.addresses = 0x05400;
  o.filter.addressCount = 16;
  o.filter.moreAddresses = 0x0A280;
  o.filter.moreAddressCount = 112;
  o.filter.vlanTable = 0x0A000;
  o.packetsSent = 0x040D4;
  o.packetsReceived = 0x040D0;
  o.receiveFormat = [&r](unsigned q) {
    return (r.value(srrctl(q)) >> 25 & 0x7) != 0 ? DmaReceiveFormat::kExtended : DmaReceiveFormat::kLegacy;
  };
  o.receiveBufferBytes = [&r](unsigned q) {
    const uint32_t kb = r.value(srrctl(q)) & 0x3F;
    return kb != 0 ? kb * 1024 : 2048u;
  };
  // Registers the queue set-up, filters, pools and offload switch reach.
  for (uint32_t offset : {kDmaTxCtl, kVlnctrl, 0x04268u, 0x02F00u, 0x0581Cu, 0x05818u, 0x051E0u, 0x051E4u, 0x0CD00u,
                          0x04900u, 0x07F40u, 0x00900u, 0x0102Cu, 0x12000u})
    r.defineIfNew(offset);
  for (unsigned i = 0; i < 16; ++i) r.defineIfNew(0x05480 + 4 * i);
  for (unsigned i = 16; i < 64; ++i) r.defineIfNew(0x0EA00 + 4 * i);
  DmaRings& rings = m.own(std::make_shared<DmaRings>(m, r, std::move(o)));
  rings.loopback = [&r] { return (r.value(kHlreg0) & kMacLoopback) != 0; };
  return rings;
}

}  // namespace sim
