/*
 * Turns accesses to two configuration-space dwords into register reads and writes: the address
 * dword both picks the register and opens the window, and the data dword acts on whatever address
 * was written last.
 */
#include "sim/models/register_window.h"

#include "sim/models/hex_text.h"

namespace sim {

RegisterWindow::RegisterWindow(Machine& machine, PciFunction& function, NicRegisters& registers,
                               uint32_t addressOffset, uint32_t dataOffset, uint32_t enableMask)
    : machine_(machine), registers_(registers), enableMask_(enableMask) {
  function.onWrite(addressOffset, [this](uint32_t value, uint32_t mask) {
    // A partial write is reported, yet its value still becomes the address.
    if (mask != 0xFFFFFFFF) machine_.violation("register window: partial write of the address dword");
    address_ = value;
    log.push_back(enabled() ? "a " + hexText(value & ~enableMask_) : "c");
  });
  function.onRead(addressOffset, [this](uint32_t) { return address_; });
  function.onRead(dataOffset, [this](uint32_t) -> uint32_t {
    if (!enabled()) {
      machine_.violation("register window: data read while the window is closed");
      return 0xFFFFFFFF;
    }
    // With an enable mask of 0x80000000, an address dword of 0x80005800 reads register 0x5800.
    uint32_t reg = address_ & ~enableMask_;
    uint32_t value = registers_.read32(reg);
    log.push_back("r " + hexText(reg) + " = " + hexText(value));
    return value;
  });
  function.onWrite(dataOffset, [this](uint32_t value, uint32_t mask) {
    // A write to the closed window stops here, before the register or the log is touched.
    if (!enabled()) {
      machine_.violation("register window: data write while the window is closed");
      return;
    }
    if (mask != 0xFFFFFFFF) machine_.violation("register window: partial write of the data dword");
    uint32_t reg = address_ & ~enableMask_;
    registers_.write32(reg, value);
    log.push_back("w " + hexText(reg) + " = " + hexText(value));
  });
}

}  // namespace sim
