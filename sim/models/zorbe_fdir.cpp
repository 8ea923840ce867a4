/*
 * Imitates the flow director through hooks on FDIRCTRL and FDIRCMD. A control write drops the done
 * bit and schedules its return; command() then works on the filter table with the tuple and hash
 * registers as they stand. Software therefore initialises first, waits for done, fills the
 * registers and writes the command last.
 */
#include "sim/models/zorbe_fdir.h"

#include <memory>

namespace sim {

namespace {

constexpr uint32_t kAll = 0xFFFFFFFF;
constexpr uint32_t kCommandBits = 0x3;
constexpr uint32_t kAdd = 1;
constexpr uint32_t kRemove = 2;
constexpr uint32_t kQuery = 3;
constexpr uint32_t kClearTable = 1u << 8;

}  // namespace

ZorbeFlowDirector::ZorbeFlowDirector(Machine& machine, NicRegisters& registers)
    : machine_(machine), registers_(registers) {
  for (uint32_t reg : {kZorbeFdirIpSa, kZorbeFdirIpDa, kZorbeFdirPort, kZorbeFdirVlan, kZorbeFdirHash, kZorbeFdirFree,
                       kZorbeFdirDip4m, kZorbeFdirSip4m, kZorbeFdirTcpm, kZorbeFdirUdpm, kZorbeFdirHkey,
                       kZorbeFdirSkey, kZorbeFdirM})
    registers.define(reg);
  RegisterTraits counter;
  counter.readOnly = kAll;
  counter.clearOnRead = kAll;
  for (uint32_t reg : {kZorbeFdirLen, kZorbeFdirUstat, kZorbeFdirFstat, kZorbeFdirMatch, kZorbeFdirMiss})
    registers.define(reg, counter);

  // Each write starts the initialisation over; its done bit follows.
  registers.define(kZorbeFdirCtrl, {0, kZorbeFdirInitDone});
  registers.onWrite(kZorbeFdirCtrl, [this](uint32_t value) {
    registers_.set(kZorbeFdirCtrl, value & ~kZorbeFdirInitDone);
    ++initialisations;
    // With two writes in a row, the first event finds a newer generation and does nothing, so done
    // comes initNs after the second. Counting before the neverInitialises test also voids an event
    // already pending.
    const uint64_t generation = ++generation_;
    if (neverInitialises) return;
    machine_.clock().after(initNs, [this, generation] {
      if (generation == generation_) registers_.raise(kZorbeFdirCtrl, kZorbeFdirInitDone);
    });
  });

  registers.define(kZorbeFdirCmd, {0, kZorbeFdirCmdValid});
  registers.onWrite(kZorbeFdirCmd, [this](uint32_t value) { command(value); });

  // A device reset drops the table and any initialisation under way.
  registers.onReset([this] {
    // Otherwise a pending event would raise done after the reset.
    ++generation_;
    filters.clear();
  });
}

void ZorbeFlowDirector::command(uint32_t value) {
  // Clearing comes before the command and does not wait for the initialisation: 0x101 empties the
  // table, then adds one filter.
  if ((value & kClearTable) != 0) {
    filters.clear();
    ++tableClears;
  }
  const uint32_t which = value & kCommandBits;
  if (which == 0) return;
  uint32_t valid = value & kZorbeFdirCmdValid;
  value &= ~kZorbeFdirCmdValid;  // the previous answer, not written
  commands.push_back(value);
  if ((registers_.value(kZorbeFdirCtrl) & kZorbeFdirInitDone) == 0) {
    ++commandsWithoutTable;
  } else {
    const uint32_t hash = registers_.value(kZorbeFdirHash);
    switch (which) {
      case kAdd:
        // A second add under the same hash replaces the first filter.
        filters[hash] = {registers_.value(kZorbeFdirIpSa), registers_.value(kZorbeFdirIpDa),
                         registers_.value(kZorbeFdirPort), registers_.value(kZorbeFdirVlan), value};
        break;
      case kRemove:
        filters.erase(hash);
        break;
      case kQuery:
        valid = filters.count(hash) != 0 ? kZorbeFdirCmdValid : 0;
        break;
    }
  }
  const uint32_t shown = value | valid;
  // Cleared command bits tell software that the command is done, even one that was ignored. A
  // query written as 3 reads back 4 when the hash is present and 0 when it is not.
  registers_.set(kZorbeFdirCmd, commandsStall ? shown : shown & ~kCommandBits);
}

ZorbeFlowDirector& addZorbeFlowDirector(Machine& machine, NicRegisters& registers) {
  return machine.own(std::make_shared<ZorbeFlowDirector>(machine, registers));
}

}  // namespace sim
