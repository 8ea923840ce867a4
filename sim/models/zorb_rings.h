// The first 10-gigabit family's descriptor rings: one transmit and one
// receive ring of 16-byte descriptors in DMA memory, each placed by base
// low/high and length registers and run by head and tail registers.
//
// Transmit: while the unit is on (control bit 1), a tail write has the MAC
// take the descriptors from head to tail. A data descriptor (bytes 8-11:
// length in bits 19:0, type in 23:20 not 0, end of packet bit 24, report
// status bit 27) adds its buffer (bytes 0-7) to the frame; end of packet
// sends it; report status sets the done bit (byte 12 bit 0). With MAC
// loopback on (control 0 bit 5 and FIFO control bit 10) a sent frame comes
// back into the receive ring, else it goes to the wire.
//
// Receive: the hardware owns the descriptors from head up to the tail; a
// frame fills buffers of kZorbReceiveBufferBytes from the head on, writing
// its length (bytes 8-9) and status (byte 12: done, end of packet on the
// last). A frame that finds the unit off or too few descriptors is dropped.
//
// A ring placed outside DMA memory, a tail outside the ring or a buffer
// outside memory is a violation.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"

namespace sim {

struct ZorbRingRegisters {
  uint32_t control;
  uint32_t baseLow;
  uint32_t baseHigh;
  uint32_t length;
  uint32_t head;
  uint32_t tail;
};
inline constexpr ZorbRingRegisters kZorbTransmitRing{0x0600, 0x0608, 0x060C, 0x0610, 0x0618, 0x0620};
inline constexpr ZorbRingRegisters kZorbReceiveRing{0x0100, 0x0118, 0x011C, 0x0120, 0x0128, 0x0130};
inline constexpr uint32_t kZorbUnitEnable = 1u << 1;
inline constexpr uint32_t kZorbReceiveBufferBytes = 16384;

class ZorbRings : public Model {
 public:
  ZorbRings(Machine& machine, NicRegisters& registers);

  // Whether sent frames come back (MAC loopback).
  std::function<bool()> loopback;
  // Each frame sent and each frame received, with its length.
  std::function<void(uint32_t bytes)> sent;
  std::function<void(uint32_t bytes)> received;

  // Frames that went out on the wire.
  std::vector<std::vector<uint8_t>> wire;
  // Looped frames the receive ring could not take.
  unsigned dropped = 0;

  // A device reset: a frame half gathered is lost.
  void reset() { frame_.clear(); }

 private:
  struct Ring {
    uint64_t base = 0;
    uint32_t count = 0;
  };
  // The ring as its registers place it; false (a violation) when they
  // place it nowhere.
  bool placed(const ZorbRingRegisters& r, Ring& ring, const char* name);
  void transmit();
  void deliver(const std::vector<uint8_t>& frame);
  bool readable(uint64_t physical, uint64_t length);

  Machine& machine_;
  NicRegisters& registers_;
  std::vector<uint8_t> frame_;  // gathered from descriptors without end of packet
};

}  // namespace sim
