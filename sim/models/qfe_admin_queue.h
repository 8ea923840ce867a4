// The 40-gigabit controller's admin-queue firmware: the send and receive
// rings of the physical-function, tools and virtual-function register sets,
// read from and written to DMA memory, with one handler per opcode over a
// default that echoes the command and records it.
//
// A command is taken when the host moves the send tail: the firmware reads
// the descriptor at its head and, when the descriptor says a buffer is
// attached, the datalen bytes at its address; the handler answers in place
// (descriptor, and for a buffer the firmware fills, at most datalen bytes of
// it), and the head moves past the command. A test can make an opcode
// answer another return code or length, answer late, never answer, or move
// the head off the ring. Events go to the host's receive buffers in the
// slots it handed over (head up to its tail).
//
// A doorbell on a disabled queue, a tail off the ring, or a ring or buffer
// outside DMA memory is a violation.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"

namespace sim {

struct AqRegisterSet {
  const char* name;
  uint32_t asqBal, asqBah, asqLen, asqHead, asqTail;
  uint32_t arqBal, arqBah, arqLen, arqHead, arqTail;
};
inline constexpr AqRegisterSet kAqPfRegisters{"PF",      0x80000, 0x80100, 0x80200, 0x80300, 0x80400,
                                              0x80080,   0x80180, 0x80280, 0x80380, 0x80480};
inline constexpr AqRegisterSet kAqToolsRegisters{"tools", 0x80040, 0x80140, 0x80240, 0x80340, 0x80440,
                                                 0x800C0, 0x801C0, 0x802C0, 0x803C0, 0x804C0};
inline constexpr AqRegisterSet kAqVfRegisters{"VF",   0x7C00, 0x7800, 0x6800, 0x6400, 0x8400,
                                              0x6C00, 0x6000, 0x8000, 0x7400, 0x7000};

inline constexpr uint32_t kAqEnable = 0x80000000;
inline constexpr uint32_t kAqCountMask = 0x3FF;
inline constexpr uint16_t kAqFlagDone = 0x0001;
inline constexpr uint16_t kAqFlagComplete = 0x0002;
inline constexpr uint16_t kAqFlagError = 0x0004;
inline constexpr uint16_t kAqFlagLarge = 0x0200;
inline constexpr uint16_t kAqFlagRead = 0x0400;
inline constexpr uint16_t kAqFlagBuffer = 0x1000;

// Firmware return codes the default handlers answer.
inline constexpr uint16_t kAqRcEnoent = 2;
inline constexpr uint16_t kAqRcEnomem = 9;
inline constexpr uint16_t kAqRcEbusy = 12;
inline constexpr uint16_t kAqRcEinval = 14;

// One 32-byte descriptor, little-endian on the ring.
struct AqDescriptor {
  uint16_t flags = 0;
  uint16_t opcode = 0;
  uint16_t datalen = 0;
  uint16_t retval = 0;
  uint32_t cookieHigh = 0;
  uint32_t cookieLow = 0;
  std::array<uint32_t, 4> params{};

  uint64_t bufferAddress() const { return uint64_t{params[2]} << 32 | params[3]; }
  std::array<uint8_t, 32> bytes() const;
  static AqDescriptor from(std::span<const uint8_t> bytes);
  // The 16-bit field at a byte offset of the parameter block.
  uint16_t param16(unsigned offset) const;
  void setParam16(unsigned offset, uint16_t value);
};

// A command as the firmware took it.
struct AqCommand {
  const AqRegisterSet* set = nullptr;
  AqDescriptor desc;            // as the host wrote it
  std::vector<uint8_t> buffer;  // the datalen bytes it carried, when the buffer flag was set
};

// The answer: the descriptor written back (the command's, to begin with)
// and, when writesBuffer, the bytes the firmware puts in the host's buffer.
struct AqReply {
  AqDescriptor desc;
  std::vector<uint8_t> buffer;
  bool writesBuffer = false;
};
using AqHandler = std::function<void(const AqCommand& command, AqReply& reply)>;

// What a test puts on every command of an opcode.
struct AqBehaviour {
  std::optional<uint16_t> retval;
  std::optional<uint16_t> datalen;
  uint64_t delay = 0;            // virtual time before the answer
  bool silent = false;           // the command is never answered (nor any after it)
  std::optional<uint32_t> head;  // the send head moves here instead
};

class AdminQueueFirmware : public Model {
 public:
  AdminQueueFirmware(Machine& machine, NicRegisters& registers);

  void on(uint16_t opcode, AqHandler handler);
  void behave(uint16_t opcode, AqBehaviour behaviour);
  void clearBehaviours() { behaviours_.clear(); }

  // Every command taken, in order.
  std::vector<AqCommand> received;
  size_t count(uint16_t opcode) const;
  const AqCommand* last(uint16_t opcode) const;

  // An event on the set's receive ring: false when the ring is down or the
  // host holds every slot. The descriptor reports `datalen` when given (a
  // length beyond the buffer, as a faulty firmware might), else the bytes
  // the buffer took.
  bool postEvent(const AqRegisterSet& set, uint16_t opcode, std::span<const uint8_t> data, uint16_t retval = 0,
                 std::optional<uint16_t> datalen = std::nullopt);
  // An event reporting an operation: the first two parameter dwords of its
  // descriptor given, and `result` in retval without the error flag (the
  // event itself is good; the operation it reports may have failed).
  bool postEvent(const AqRegisterSet& set, uint16_t opcode, std::array<uint32_t, 2> params,
                 std::span<const uint8_t> data = {}, uint16_t result = 0);
  // The receive head moved by the firmware (also off the ring).
  void setReceiveHead(const AqRegisterSet& set, uint32_t head);
  // Forgets both rings of every set, as a reset of the device does, or
  // those of one set, as a reset of its function does.
  void reset();
  void reset(const AqRegisterSet& set);

  // ---- What the default handlers answer from

  uint32_t romVersion = 0x01020003;
  uint32_t fwBuild = 41;
  uint16_t fwMajor = 4;
  uint16_t fwMinor = 33;
  uint16_t apiMajor = 1;
  uint16_t apiMinor = 0;

  struct Capability {
    uint16_t id = 0;
    uint32_t number = 0;
    uint32_t logicalId = 0;
    uint32_t physId = 0;
  };
  std::vector<Capability> functionCapabilities;
  std::vector<Capability> deviceCapabilities;
  // The element count the list commands report, when not the list's size.
  std::optional<uint32_t> reportedCapabilityCount;

  struct SwitchElement {
    uint8_t type = 0;
    uint16_t seid = 0;
    uint16_t uplink = 0;
    uint16_t downlink = 0;
    uint8_t connectionType = 0;
  };
  std::vector<SwitchElement> switchElements;
  // The count the header reports, when not the number of elements sent.
  std::optional<uint16_t> reportedSwitchElements;

  struct Vsi {
    uint16_t number = 0;
    uint16_t used = 1;
    uint16_t free = 383;
    std::array<uint8_t, 128> properties{};
  };
  std::map<uint16_t, Vsi> vsis;  // by SEID

  std::vector<uint32_t> altRam = std::vector<uint32_t>(2048);
  unsigned altRamWritesDone = 0;
  std::map<uint32_t, uint64_t> debugRegisters;

  // The NVM resource lock: a request is refused with EBUSY before
  // busyUntil (virtual time), answering busyTimeoutMs; a grant answers
  // grantTimeoutMs.
  uint64_t busyUntil = 0;
  uint32_t busyTimeoutMs = 1000;
  uint32_t grantTimeoutMs = 3000;
  bool resourceHeld = false;
  uint16_t resourceAccess = 0;  // 1 read, 2 write, while held
  unsigned resourceRequests = 0;

 private:
  struct Ring {
    uint32_t head = 0;
    bool stuck = false;
    bool pending = false;  // an answer is scheduled
    uint64_t generation = 0;
  };
  struct SetState {
    const AqRegisterSet* set;
    Ring send;
    Ring receive;
  };

  void defineSet(SetState& state);
  void doorbell(SetState& state);
  void takeNext(SetState& state);
  void answer(SetState& state, uint32_t slot, AqCommand command, uint64_t generation);
  uint64_t base(uint32_t low, uint32_t high) const;
  bool inDma(uint64_t address, uint64_t length) const;
  SetState& stateOf(const AqRegisterSet& set);
  void defaultHandlers();
  void resetState(SetState& state);
  bool post(const AqRegisterSet& set, uint16_t opcode, std::optional<std::array<uint32_t, 2>> params,
            std::span<const uint8_t> data, uint16_t retval, std::optional<uint16_t> datalen, bool errorFlag);

  Machine& machine_;
  NicRegisters& registers_;
  std::array<SetState, 3> sets_;
  std::map<uint16_t, AqHandler> handlers_;
  std::map<uint16_t, AqBehaviour> behaviours_;
};

}  // namespace sim
