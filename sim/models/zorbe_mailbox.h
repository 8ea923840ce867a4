// The 10-gigabit family's PF/VF mailboxes: the gigabit pair on the PF's
// register file, 64 VFs. PF control 0x4B00 + 4v, message RAM 0x13000 +
// 64v, events 0x0710 + 4 (v / 16), reset events 0x600 / 0x1C0 on the
// second generation and 0x700 / 0x704 later (cleared at 0x700 / 0x704 on
// all). A VF reaches its side through the PF's window, at the PF offsets
// its register map gives: control 0x4C00 + 4v, the same message RAM, its
// control register (function reset) 0x300 + 4v; so attachVf is given the
// PF's own register file.
#pragma once

#include "sim/models/gxn_mailbox.h"
#include "sim/models/zorbe_adapter.h"

namespace sim {

inline constexpr unsigned kZorbeMailboxVfs = 64;

GxnMailboxLayout zorbeMailboxLayout(ZorbeMac mac);

}  // namespace sim
