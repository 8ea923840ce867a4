// The 40-gigabit controller's protocol-engine control queue: the control
// QP's registers (tail doorbell 0x8000, done count 0x8080 with its error
// bit 31, status 0x8100, host-context address 0x8180/0x8200, error codes
// 0x8880; or their VF forms), the host context and the send queue read from
// DMA memory, and the firmware that takes each WQE by its valid bit and
// completes it through one handler per opcode over a default that just
// completes. Completions count in the done-count register until the control
// completion queue exists and are entries on it after; the FPM query and
// commit buffers are answered from the FPM values given; the CEQs and the
// AEQ created are rings a test places entries on. The CQ arm, acknowledge
// and AEQ allocation registers, the QP doorbell (BAR 0 + 0x4E3000, VF
// 0x4E0000 + 16 x VF), the CQ doorbell (0x4C4200, VF 0x4C1000 + 16 x VF),
// the doorbell page (+ 0x3F0000) and the first push page (+ 0x3F1000) take
// what the engine writes; the doorbells take 32-bit writes only. The local
// MAC/IP allocation answers the index it hands out as its return value.
// The PE status (0xB81A0) shows the engine enabled; the per-VSI enables
// (0x20D800 + 4 x VSI) and switch control (0x209800 + 4 x VSI) of VSIs 0 to
// 383 take what the engine writes.
//
// A host context or queue outside DMA memory, a host context with bits
// the protocol leaves 0 set, a doorbell before the QP exists or beyond its
// ring, a WQE without the expected valid bit, and an FPM commit whose
// qword 5 is not 0 or that asks for more objects than the FPM reported are
// violations. SD programming goes to the host memory cache's registers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"
#include "sim/models/qfe_pe_rings.h"

namespace sim {

inline constexpr uint32_t kPeDoorbellArea = 0x3F0000;
inline constexpr uint32_t kPeQpDoorbell = 0x4E3000;
inline constexpr uint32_t kPeVfQpDoorbell = 0x4E0000;
inline constexpr uint32_t kPeCqDoorbell = 0x4C4200;
inline constexpr uint32_t kPeVfCqDoorbell = 0x4C1000;
inline constexpr uint32_t kPeVfDoorbellStride = 16;
inline constexpr uint32_t kPePushPage = 0x3F1000;
inline constexpr uint32_t kPeCqpErrorCodes = 0x8880;
inline constexpr uint32_t kPeStatus = 0xB81A0;
inline constexpr uint32_t kPeVsiEnables = 0x20D800;
inline constexpr uint32_t kPeVsiSwitchControl = 0x209800;
inline constexpr uint32_t kPeVsis = 384;

// One WQE as the firmware took it.
struct PeCommand {
  uint32_t index = 0;
  uint8_t opcode = 0;
  std::array<uint64_t, 8> qwords{};
};

// What the firmware answers a command with.
struct PeCompletion {
  uint32_t retval = 0;
  bool error = false;
  uint16_t major = 0;
  uint16_t minor = 0;
};
using PeHandler = std::function<void(const PeCommand& command, PeCompletion& completion)>;

// What a test puts on every command of an opcode.
struct PeBehaviour {
  std::optional<PeCompletion> completion;  // an error creates no queue
  uint64_t delay = 0;   // virtual time before the completion
  bool silent = false;  // never completed (nor anything after it)
};

struct PeFpmObject {
  uint32_t maxCount = 0;
  unsigned sizeLog2 = 0;
};

// What the FPM reports and how it lays out the objects committed.
struct PeFpmValues {
  uint32_t firstSd = 0;
  uint32_t sdCount = 8;
  uint8_t maxCeqs = 64;
  std::array<PeFpmObject, 15> objects = [] {
    std::array<PeFpmObject, 15> o{};
    for (auto& object : o) object = {4096, 6};
    o[7] = {65536, 6};  // the engine's transmit FIFO objects
    o[14] = {0x100000, 3};
    return o;
  }();
  // The bases (bytes, multiples of 512) the commit answers; when absent,
  // the objects follow each other in index order on 4 KB boundaries.
  std::optional<std::array<uint64_t, 15>> bases;
};

struct PeOptions {
  bool vfForm = false;  // the control QP's registers in their VF form
  uint32_t vf = 0;
  uint64_t createTime = 20 * kMicrosecond;
  uint64_t destroyTime = 20 * kMicrosecond;
  bool createSilent = false;   // the status never shows the QP
  bool destroySilent = false;  // the status never shows it gone
  uint32_t errorCodes = 0;     // what 0x8880 reads
  bool engineEnabled = true;   // bit 0 of the PE status 0xB81A0
  PeFpmValues fpm;
};

class PeControlQueue : public Model {
 public:
  PeControlQueue(Machine& machine, NicRegisters& registers, PeOptions options = {});

  void on(uint8_t opcode, PeHandler handler) { handlers_[opcode] = std::move(handler); }
  // The handler in place for an opcode (empty when none), for a model that
  // adds to it.
  PeHandler handler(uint8_t opcode) const;
  void behave(uint8_t opcode, PeBehaviour behaviour) { behaviours_[opcode] = behaviour; }

  // Every WQE taken, in order.
  std::vector<PeCommand> received;
  size_t count(uint8_t opcode) const;
  const PeCommand* last(uint8_t opcode) const;

  bool exists() const { return exists_; }
  // The host context as read at creation.
  std::array<uint64_t, 8> hostContext{};
  uint32_t sqSize() const { return sqSize_; }
  // The done count (bits 10:0) and its error bit, as the host reads them.
  uint32_t doneCount() const;
  void setDoneCountError(bool error);

  std::optional<PeEventRing> ccq;
  uint64_t ccqContext = 0;  // the record address the CCQ was created with
  uint64_t ccqShadowArea = 0;
  std::map<uint32_t, PeEventRing> ceqs;
  std::optional<PeEventRing> aeq;

  // Entries of any content on the queues that exist (violation otherwise).
  void placeCcqEntry(const std::vector<uint64_t>& qwords, std::optional<bool> valid = std::nullopt);
  void placeCeqEntry(uint32_t ceq, uint64_t context, std::optional<bool> valid = std::nullopt);
  void placeAeqEntry(uint64_t q0, uint64_t q1, std::optional<bool> valid = std::nullopt);

  // What the engine wrote: CQ arms, CQ acknowledgements, AEQ allocations
  // and CQ doorbells (each 32-bit write), and a register of the doorbell
  // page or push page.
  std::vector<uint32_t> arms;
  std::vector<uint32_t> acknowledgements;
  std::vector<uint32_t> aeqAllocations;
  std::vector<uint32_t> cqDoorbells;
  uint32_t doorbell(uint32_t offset) const { return registers_.value(kPeDoorbellArea + offset); }
  uint64_t doorbellWrites(uint32_t offset) const { return registers_.writes(kPeDoorbellArea + offset); }
  uint64_t pushPageQword(uint32_t q) const;

  PeOptions options;

 private:
  uint32_t reg(uint32_t pf, uint32_t vfBase) const { return options.vfForm ? vfBase + 4 * options.vf : pf; }
  uint32_t doorbell(uint32_t pf, uint32_t vfBase) const {
    return options.vfForm ? vfBase + kPeVfDoorbellStride * options.vf : pf;
  }
  void contextWritten();
  void ring();
  void takeNext();
  void complete(const PeCommand& command, PeCompletion completion);
  void defaultHandlers();
  bool inDma(uint64_t address, uint64_t length) const;
  uint64_t objectSize(uint32_t i) const;

  Machine& machine_;
  NicRegisters& registers_;
  std::map<uint8_t, PeHandler> handlers_;
  std::map<uint8_t, PeBehaviour> behaviours_;
  bool exists_ = false;
  uint64_t sqBase_ = 0;
  uint32_t sqSize_ = 0;
  uint32_t sqTail_ = 0;  // the next WQE the firmware takes
  bool sqPolarity_ = true;
  bool stuck_ = false;
  bool pending_ = false;  // a completion is scheduled
  uint64_t generation_ = 0;
  uint32_t doneCount_ = 0;
  bool doneError_ = false;
  std::array<uint32_t, 15> committed_{};
  uint32_t localMacIpEntries_ = 0;
};

}  // namespace sim
