// Descriptor rings of 16-byte descriptors in DMA memory, as a family's
// register layout places them: per queue the base (low and high), length in
// bytes, head and tail registers, and for transmit an optional head
// write-back address (low dword bit 0 turns it on). The layout, unit
// switches, receive filter registers and counters are configured, so each
// family that runs such rings reuses the engine.
//
// Transmit: a tail write has the engine, `completionNs` of virtual time
// later, walk the descriptors from head to tail by physical address in the
// three formats:
// - legacy (dword 2 bit 29 clear): buffer in bytes 0-7, length dword 2
//   bits 0-15, command byte 11 (bit 24 end of packet, 27 report status,
//   30 insert the VLAN tag of dword 3 bits 16-31);
// - extended and advanced (bit 29 set; kind in bits 20-23: 0 and 2 context,
//   1 and 3 data): data descriptors like legacy ones, contexts only kept.
// A frame is sent at end of packet; report status sets the done bit (byte 12
// bit 0); the head register and head write-back word follow. Every
// descriptor fetched is captured with the frame it belongs to.
//
// Receive: the engine owns the descriptors from head up to the tail. A
// frame (looped back when `loopback` says so, or given to receive()) passes
// the filter (unit on; broadcast, multicast and unicast by the promiscuous
// bits and the valid address entries; VLAN table when filtering; bad frames
// only when stored), then fills buffers of the queue's buffer size from the
// head, written back in the queue's format:
// - legacy: length bytes 8-9, status byte 12 (done, end of packet, bit 3
//   VLAN), errors byte 13, VLAN bytes 14-15;
// - extended (extended and advanced write-back alike): dword 0 RSS type and
//   packet information, dword 1 RSS hash, dword 2 done, end of packet,
//   status bits and errors in bits 24-31, dword 3 length (and VLAN above).
// A frame that finds too few descriptors, or is filtered, is dropped.
//
// Families with per-queue enables, a filter register apart from the receive
// control, or rings kept bit-inverted say so in the options.
//
// Violations: a ring outside DMA memory, a tail past the ring, a transmit
// buffer, head write-back word or receive frame that does not lie in a DMA
// block (a frame beyond its buffer).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"

namespace sim {

struct DmaRingRegisters {
  uint32_t baseLow = 0;
  uint32_t baseHigh = 0;
  uint32_t length = 0;
  uint32_t head = 0;
  uint32_t tail = 0;
  uint32_t headWriteBackLow = 0;  // transmit only; 0: none
  uint32_t headWriteBackHigh = 0;
  uint32_t control = 0;  // the queue's enable register; 0: none
};

enum class DmaReceiveFormat { kLegacy, kExtended };
enum class FrameDirection { kTransmit, kReceive };

// What a receive write-back reports beside the length.
struct DmaReceiveResult {
  uint8_t errors = 0;            // legacy byte 13; extended dword 2 bits 24-31
  std::optional<uint16_t> vlan;  // legacy status bit 3 and bytes 14-15; extended dword 3 bits 16-31
  uint32_t dword0 = 0;           // extended: RSS type, packet information, security header bits
  uint32_t rssHash = 0;          // extended dword 1
  uint32_t status = 0;           // extended: further dword 2 bits (security processed, its result)
};

// Receive filtering: bits of the receive control register and the tables.
struct DmaReceiveFilter {
  uint32_t storeBad = 0;
  uint32_t unicastPromiscuous = 0;
  uint32_t multicastPromiscuous = 0;
  uint32_t broadcast = 0;
  uint32_t vlanFilter = 0;
  // Address entries: low dword, then high dword with bit 31 valid; two blocks.
  uint32_t addresses = 0;
  unsigned addressCount = 0;
  uint32_t moreAddresses = 0;
  unsigned moreAddressCount = 0;
  uint32_t vlanTable = 0;  // 128 dwords, a bit per VLAN id
};

struct DmaRingsOptions {
  std::vector<DmaRingRegisters> transmit;
  std::vector<DmaRingRegisters> receive;
  uint32_t transmitControl = 0;
  uint32_t transmitEnable = 0;  // 0: the transmit unit has no switch
  uint32_t receiveControl = 0;
  uint32_t receiveEnable = 0;
  uint32_t queueEnable = 0;  // the bit of a ring's control register that runs it; 0: rings always run
  // Where the filter bits and the VLAN filter bit live (0: the receive
  // control register, then the filter register).
  uint32_t filterControl = 0;
  uint32_t vlanControl = 0;
  // Descriptors lie in memory with every bit complemented.
  bool invertedDescriptors = false;
  DmaReceiveFilter filter;
  std::function<DmaReceiveFormat(unsigned queue)> receiveFormat;
  std::function<uint32_t(unsigned queue)> receiveBufferBytes;
  // The unit switches and the receive filter's registers and tables live in
  // another register file (a VF's in its PF's); NULL: the rings' own.
  NicRegisters* controlRegisters = nullptr;
  // A further condition for a unit to run (a VF's pool enables); unset: none.
  std::function<bool(FrameDirection)> unitGate;
  uint32_t packetsSent = 0;  // counters a frame adds one to; 0: none
  uint32_t packetsReceived = 0;
  uint64_t completionNs = kMicrosecond;
};

class DmaRings : public Model {
 public:
  using Descriptor = std::array<uint8_t, 16>;
  struct SentFrame {
    unsigned queue = 0;
    std::vector<uint8_t> bytes;
    std::vector<Descriptor> descriptors;  // as fetched, contexts first
    std::optional<uint16_t> vlan;         // the tag asked for
  };
  struct ReceivedFrame {
    unsigned queue = 0;
    std::vector<uint8_t> bytes;
    std::vector<Descriptor> writeBacks;
  };

  DmaRings(Machine& machine, NicRegisters& registers, DmaRingsOptions options);

  // Whether sent frames come back into receive queue 0 (else they go to
  // the wire), and what their write-back reports.
  std::function<bool()> loopback;
  // The receive queue a frame looped back from transmit queue `queue` goes
  // into (unset: 0).
  std::function<unsigned(unsigned queue)> loopbackQueue;
  std::function<DmaReceiveResult(const SentFrame&)> loopResult;
  // Called with each frame sent and each frame received, for models that
  // watch the traffic (a clock latching time stamps by the frame's type).
  std::function<void(FrameDirection, const std::vector<uint8_t>&)> observer;

  // A frame from the wire into receive queue `queue`: whether it was taken.
  bool receive(const std::vector<uint8_t>& frame, DmaReceiveResult result = {}, unsigned queue = 0);

  std::vector<SentFrame> sent;
  std::vector<std::vector<uint8_t>> wire;
  std::vector<ReceivedFrame> received;
  unsigned dropped = 0;
  unsigned filtered = 0;

 private:
  struct Ring {
    uint64_t base = 0;
    uint32_t count = 0;
  };
  bool placed(const DmaRingRegisters& r, Ring& ring, const char* what, unsigned queue);
  void transmit(unsigned queue);
  bool accepted(const std::vector<uint8_t>& frame, const DmaReceiveResult& result);
  bool addressKnown(const std::vector<uint8_t>& frame) const;
  void count(uint32_t counter);
  bool running(const DmaRingRegisters& r) const;
  NicRegisters& control() const { return options_.controlRegisters != nullptr ? *options_.controlRegisters : registers_; }
  Descriptor fetch(uint64_t at) const;
  void store(uint64_t at, Descriptor d);

  Machine& machine_;
  NicRegisters& registers_;
  DmaRingsOptions options_;
  std::vector<bool> pending_;
  std::vector<SentFrame> gathering_;  // per queue: descriptors of a frame not yet ended
};

}  // namespace sim
