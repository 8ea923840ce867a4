/*
 * Models two indirect register windows by hooking reads and writes of the adapter's registers. The
 * mPHY window takes an address through its control register and then moves data through a second
 * register, with lock and busy state checked at each data access. The interconnect window does
 * both in one register. Accepted accesses go to a log in order.
 */
#include "sim/models/gxn_windows.h"

#include "sim/models/hex_text.h"

namespace sim {

GxnMphyWindow::GxnMphyWindow(Machine& machine, NicRegisters& registers) : machine_(machine) {
  registers.define(kControl);
  registers.define(kData);
  registers.onRead(kControl, [this](uint32_t stored) { return readControl(stored); });
  registers.onWrite(kControl, [this](uint32_t value) { writeControl(value); });
  registers.onRead(kData, [this](uint32_t) -> uint32_t {
    if (!usable("data read")) return 0xFFFFFFFF;
    log.push_back("r " + hexText(address_) + " = " + hexText(values[address_]));
    return values[address_];
  });
  registers.onWrite(kData, [this](uint32_t value) {
    if (!usable("data write")) return;
    values[address_] = value;
    log.push_back("w " + hexText(address_) + " = " + hexText(value));
  });
}

uint32_t GxnMphyWindow::readControl(uint32_t) {
  uint32_t value = locked_ ? kLocked : 0;
  // Only control reads count the busy state down: after busyFor(2) two reads show bit 16 and the
  // third is clear. Data accesses in between are refused and do not shorten it.
  if (busyReads_ > 0) {
    --busyReads_;
    value |= kBusy;
  }
  return value;
}

void GxnMphyWindow::writeControl(uint32_t value) {
  // Unlock is tested first, so a value with bits 30 and 31 both set unlocks; with neither, the
  // lock stays as it was.
  if (value & kUnlock) {
    locked_ = false;
    log.push_back("unlock");
  } else if (value & kLocked) {
    locked_ = true;
    log.push_back("lock");
  }
  address_ = static_cast<uint16_t>(value);
}

bool GxnMphyWindow::usable(const char* what) {
  if (locked_) {
    machine_.violation(std::string("mPHY window: ") + what + " while the window is locked");
    return false;
  }
  if (busyReads_ > 0) {
    machine_.violation(std::string("mPHY window: ") + what + " while the window is busy");
    return false;
  }
  return true;
}

GxnInterconnect::GxnInterconnect(Machine&, NicRegisters& registers) : registers_(registers) {
  registers.define(kControl);
  registers.onWrite(kControl, [this](uint32_t value) { written(value); });
}

void GxnInterconnect::written(uint32_t value) {
  const unsigned reg = (value >> 16) & 0x1F;
  if (value & kReadEnable) {
    // The upper half is kept and the data replaces the lower: 0x00230000 asks for register 3 and
    // leaves 0x0023 above its value.
    registers_.set(kControl, (value & ~0xFFFFu) | values[reg]);
    log.push_back("r " + std::to_string(reg));
    return;
  }
  values[reg] = static_cast<uint16_t>(value);
  log.push_back("w " + std::to_string(reg) + " = " + hexText(values[reg]));
}

}  // namespace sim
