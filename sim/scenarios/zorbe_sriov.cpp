// The 10-gigabit family's virtual functions on an adapter's SR-IOV capability.
#include <memory>

#include "oxl/adapters/module3/zorbe/zorbe_device_ids.h"
#include "sim/models/zorbe_mailbox.h"
#include "sim/scenarios/zorbe.h"

namespace sim {

// Builds the virtual functions and then their mailboxes on an adapter that addZorbeAdapter has
// already filled in, since its function, registers and rings are dereferenced here. A missing
// SR-IOV capability is reported as a violation before that pointer is used. Both objects are
// handed to the machine, and the returned one carries a pointer to its mailbox.
ZorbeSriov& addZorbeSriov(Machine& machine, const ZorbeSetup& setup, const ZorbeAdapter& adapter) {
  if (adapter.function.sriov == nullptr) machine.violation("zorbe SR-IOV: the adapter has no SR-IOV capability");
  const uint16_t vfId = setup.model.mac == ZorbeMac::Qxb ? ZORBE_DEV_ID_QXB_VF : ZORBE_DEV_ID_QXC_VF;
  ZorbeSriov& vfs = machine.own(std::make_shared<ZorbeSriov>(machine, *adapter.function.function,
                                                              *adapter.function.registers, *adapter.function.sriov,
                                                              *adapter.rings, vfId));
  vfs.mailbox = &machine.own(std::make_shared<GxnMailbox>(machine, *adapter.function.registers, kZorbeMailboxVfs,
                                                          zorbeMailboxLayout(setup.model.mac)));
  return vfs;
}

}  // namespace sim
