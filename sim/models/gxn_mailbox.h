// The PF/VF mailboxes of the gigabit virtual functions: one 16-dword
// buffer per virtual function, seen by the physical function's register
// file at 0x00800 + 64v and by VF v's own register file at 0x00800. The
// offsets are a layout (the gigabit one below by default), so families
// with the same pair at other places reuse the model.
//
// PF side, per VF v: control 0x00C00 + 4v (bit 0 send, bit 1 acknowledge,
// bit 3 PF owns: written 1 it reads back set only while the VF does not
// own the buffer; a write without it gives the buffer back), the events
// 0x00C80 (bit v the VF has sent, bit 16 + v it has acknowledged; written
// 1 clears) and the reset events 0x00C88 (bit v; written 1 clears).
// VF side: control 0x00C40 (bit 0 request, bit 1 acknowledge, bit 2 VF owns
// as the PF's bit 3, bit 4 the PF has sent, bit 5 it has acknowledged, bit
// 6 reset in progress, bit 7 reset done; a read clears bits 4, 5 and 7).
// A send of one side raises the other side's flag. The VF's function reset
// (bit 26 of its device control register 0x00000) raises the PF's reset
// event, drops the VF's ownership and shows bit 6 for a few reads and bit 7
// until read.
//
// A scripted PF may answer for the PF driver: a set number of reads of the
// VF's control register after a request it takes the buffer, reads and
// acknowledges the message, and answers the layer's requests (reset with
// the permanent address, set address with acknowledge or refusal, the
// other requests with acknowledge or refusal); other messages it only
// acknowledges. Buffer words written by a side that does not own the
// buffer are violations (and dropped).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"

namespace sim {

inline constexpr uint32_t kGxnMailboxWords = 16;
inline constexpr unsigned kGxnMailboxMaxVfs = 16;  // the gigabit event register's bits
inline constexpr unsigned kMailboxLayoutMaxVfs = 64;
inline constexpr uint32_t kGxnVfFunctionReset = 1u << 26;

// Where the pair's registers are. PF side on the PF's file, per VF v; VF
// side on the file attachVf is given (the VF's own, or the PF's where the
// VF is reached through the PF's window), per VF v as well.
struct GxnMailboxLayout {
  unsigned maxVfs;
  uint32_t pfControl, pfControlStride;
  uint32_t pfMemory, pfMemoryStride;
  // + 4 (v / 16): bit v % 16 the VF has sent, 16 + v % 16 it has
  // acknowledged; written 1 clears.
  uint32_t events;
  // VFs 0-31 and 32-63, bit v % 32; a 1 written to resetClear clears it.
  std::array<uint32_t, 2> resetEvents;
  std::array<uint32_t, 2> resetClear;
  uint32_t vfControl, vfControlStride;
  uint32_t vfMemory, vfMemoryStride;
  uint32_t vfDeviceControl, vfDeviceControlStride;  // bit 26 function reset
  uint32_t lastRequest;   // the scripted PF answers requests 3 up to this one
  bool filterTypeWord;    // the reset reply's word 3 carries the multicast filter type
};

inline constexpr GxnMailboxLayout kGxnMailboxLayout = {
    .maxVfs = kGxnMailboxMaxVfs,
    .pfControl = 0x00C00, .pfControlStride = 4,
    .pfMemory = 0x00800, .pfMemoryStride = 64,
    .events = 0x00C80,
    .resetEvents = {0x00C88, 0x00C88},
    .resetClear = {0x00C88, 0x00C88},
    .vfControl = 0x00C40, .vfControlStride = 0,
    .vfMemory = 0x00800, .vfMemoryStride = 0,
    .vfDeviceControl = 0x00000, .vfDeviceControlStride = 0,
    .lastRequest = 6,
    .filterTypeWord = false,
};

// Reads of the VF's control register that see the reset in progress.
inline constexpr unsigned kGxnVfResetReads = 3;

// The scripted PF's answers.
struct GxnMailboxResponder {
  // Reads of the VF's control register after a request before the PF takes
  // it (the PF acts as the last of them is read); at least 1.
  unsigned polls = 1;
  std::array<uint8_t, 6> permanentAddress = {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x60};
  bool refuseAddress = false;   // set MAC address answered with the refusal
  bool refuseRequests = false;  // multicast, VLAN, frame size and promiscuous mode refused
  bool refuseReset = false;     // the reset answered with the refusal and no address
  uint32_t resetReplyType = 1;  // the type the acknowledged reset reply carries
  uint32_t filterType = 0;      // word 3 of the reset reply, where the layout has it
};

class GxnMailbox : public Model {
 public:
  // The PF side of `vfs` mailboxes (at most the layout's) on the PF's register file.
  GxnMailbox(Machine& machine, NicRegisters& pf, unsigned vfs, const GxnMailboxLayout& layout = kGxnMailboxLayout);

  // VF v's side on its register file: the control register and the buffer
  // are defined there, the device control register (defined when it is
  // not) gets the function reset. A VF re-attached after a detach starts
  // with the buffer free and its flags clear.
  void attachVf(unsigned v, NicRegisters& vf);
  // The VF's register file goes away: nothing of it is touched again.
  void detachVf(unsigned v);
  bool attached(unsigned v) const;

  // The VF's function reset, as its device control's bit 26 starts it.
  void functionReset(unsigned v);

  // A scripted PF for VF v, or none (the PF driver answers, or nobody).
  void respond(unsigned v, const GxnMailboxResponder& responder);
  void stopResponding(unsigned v);

  // The PF's own send, as the PF driver would (take the buffer, write,
  // send): false, nothing written, while the VF owns the buffer.
  bool pfSend(unsigned v, const std::vector<uint32_t>& words);
  // The scripted PF's link message: one word, clear-to-send (with `flags`
  // ORed in, e.g. the refusal), as the PF driver posts it once it takes
  // requests; false while the VF owns the buffer.
  bool linkMessage(unsigned v, uint32_t flags = 0);

  // What is there, for tests.
  const std::array<uint32_t, kGxnMailboxWords>& buffer(unsigned v) const;
  bool pfOwns(unsigned v) const;
  bool vfOwns(unsigned v) const;
  // The VF's requests the scripted PF took, in order, each as sent (all 16 words).
  const std::vector<std::vector<uint32_t>>& requests(unsigned v) const;
  unsigned vfs() const { return vfs_; }

 private:
  struct Box {
    std::array<uint32_t, kGxnMailboxWords> words{};
    bool pfOwns = false;
    bool vfOwns = false;
    uint32_t vfStatus = 0;   // the VF control's bits 4-7 as the VF reads them
    unsigned resetReads = 0;  // reads left that show the reset in progress
    NicRegisters* vf = nullptr;
    bool sharedMemory = false;  // the VF reaches the PF's words of its buffer
    unsigned generation = 0;  // a detached register file's hooks do nothing
    bool responding = false;
    GxnMailboxResponder responder;
    bool ready = false;       // the scripted PF has answered a reset
    int pollsLeft = -1;       // reads until the scripted PF takes a request; -1: none waiting
    std::vector<std::vector<uint32_t>> requests;
  };
  Box& box(unsigned v);
  const Box& box(unsigned v) const;
  void pfControlWritten(unsigned v, uint32_t value);
  void vfControlWritten(unsigned v, uint32_t value);
  uint32_t vfControlRead(unsigned v);
  void answer(unsigned v);
  uint32_t eventsOf(unsigned v) const;

  Machine& machine_;
  NicRegisters& pf_;
  GxnMailboxLayout layout_;
  unsigned vfs_;
  std::array<Box, kMailboxLayoutMaxVfs> boxes_;
};

}  // namespace sim
