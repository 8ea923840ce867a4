/*
 * Simulates a chipset network controller whose NVM lives in a region of a shared flash.
 * GbeFlashWindow turns register writes into timed cycles: start() or ssStart() checks and
 * schedules one, and complete() or ssComplete() later applies it to the flash bytes, logs it and
 * calls `changed`. GxnChipsetLan owns those bytes, fills them with an image, and uses that
 * callback to track which bytes of each bank have been rewritten since an erase. The same bytes
 * feed its register hooks, since EECD reads and device resets look up the valid bank afresh.
 */
#include "sim/models/gxn_chipset_lan.h"

#include <algorithm>

#include "sim/models/gxn_server.h"
#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint16_t kFlcdone = 0x0001;
constexpr uint16_t kFlcerr = 0x0002;
constexpr uint16_t kDael = 0x0004;
constexpr uint16_t kFlcinprog = 0x0020;
constexpr uint16_t kFldesvalid = 0x4000;
constexpr uint16_t kFlcgo = 0x0001;
constexpr uint32_t kSector = 4096;
constexpr uint32_t kImageBytes = 2 * 2048;  // the NVM image at the start of a bank
// Indexed by the window's two-bit `granule`.
constexpr uint32_t kGranuleBytes[4] = {256, 4 * 1024, 8 * 1024, 64 * 1024};

constexpr uint32_t kCtrlMasterDisable = 1u << 2;
constexpr uint32_t kCtrlLanphypcOverride = 1u << 16;
constexpr uint32_t kCtrlLanphypcValue = 1u << 17;
constexpr uint32_t kCtrlDeviceReset = 1u << 26;
constexpr uint32_t kCtrlPhyReset = 1u << 31;
constexpr uint32_t kStatusLanInitDone = 1u << 9;
constexpr uint32_t kStatusPhyResetAsserted = 1u << 10;
constexpr uint32_t kStatusMasterEnabled = 1u << 19;
constexpr uint32_t kCtrlExtLpcd = 1u << 2;
constexpr uint32_t kEecdBankValid = 0x3u << 8;
constexpr uint32_t kEecdBank1 = 1u << 22;
constexpr uint32_t kReceiveAddresses = 0x05400;

}  // namespace

// ---- The GbE flash window

// Software sequencing: status bits, control bits and the opcodes it knows.
constexpr uint8_t kSsInProgress = 0x01;
constexpr uint8_t kSsDone = 0x04;
constexpr uint8_t kSsError = 0x08;
constexpr uint32_t kSsGo = 1u << 1;
constexpr uint32_t kSsPrefix = 1u << 2;
constexpr uint32_t kSsData = 1u << 14;

SpiFlashPart gbeFlashPart() {
  SpiFlashPart part;
  part.size = 0x100000;
  part.jedecId = std::array<uint8_t, 3>{0xEF, 0x40, 0x14};
  // A size of 0 stands for the whole flash, as ssComplete() reads it.
  part.eraseOpcodes = {{0x20, 0x1000}, {0xD8, 0x10000}, {0xC7, 0}};
  return part;
}

GbeFlashWindow::GbeFlashWindow(Machine& machine, std::vector<uint8_t>& flash, uint32_t regionRegister,
                               unsigned eraseGranule, bool valid, GbeFlashTimings timings)
    : region(regionRegister),
      granule(eraseGranule & 0x3),
      descriptorValid(valid),
      machine_(machine),
      flash_(flash),
      timings_(timings) {}

void GbeFlashWindow::busyElsewhereFor(uint64_t ns) {
  // kForever is stored as it is, since adding the current time to it would wrap round to a moment
  // already past.
  busyUntil_ = ns == kForever ? kForever : machine_.clock().now() + ns;
}

// Busy covers the window's own cycle and another master's span. With a cycle done, granule 1 and a
// valid descriptor the result is 0x4009.
uint16_t GbeFlashWindow::status() const {
  const bool busy = running_ || machine_.clock().now() < busyUntil_;
  return static_cast<uint16_t>((done_ ? kFlcdone : 0) | (error_ ? kFlcerr : 0) | (accessError_ ? kDael : 0) |
                               granule << 3 | (busy ? kFlcinprog : 0) | (descriptorValid ? kFldesvalid : 0));
}

uint8_t GbeFlashWindow::ssStatus() const {
  const bool busy = running_ || machine_.clock().now() < busyUntil_;
  return static_cast<uint8_t>((busy ? kSsInProgress : 0) | (ssDone_ ? kSsDone : 0) | (ssError_ ? kSsError : 0));
}

uint64_t GbeFlashWindow::read(uint64_t offset, unsigned size) {
  if (offset == 0x90 && size == 1) return ssStatus();
  // The control word is kept without the status byte, so it moves up by 8 here. The go bit reads
  // back as 0.
  if (offset == 0x90 && size == 4) return ssStatus() | (ssControl_ & ~kSsGo) << 8;
  if (offset == 0x94 && size == 2) return prefix_;
  if (offset == 0x96 && size == 2) return types_;
  if (offset == 0x98 && size == 4) return menuLow_;
  if (offset == 0x9C && size == 4) return menuHigh_;
  if (offset == 0x00 && size == 4) return region;
  if (offset == 0x04 && size == 2) return status();
  if (offset == 0x06 && size == 2) return control_ & ~kFlcgo;
  if (offset == 0x08 && size == 4) return address_;
  if (offset == 0x10 && size == 4) return data_;
  machine_.violation("GbE flash window: read of " + std::to_string(size) + " bytes at " + hexText(offset));
  return 0;
}

void GbeFlashWindow::write(uint64_t offset, unsigned size, uint64_t value) {
  // A byte write only acknowledges status; a dword write also replaces the control word. Status is
  // cleared before the start, so 0x20C drops done and error and launches a cycle in one write.
  if (offset == 0x90 && (size == 1 || size == 4)) {
    if (value & kSsDone) ssDone_ = false;
    if (value & kSsError) ssError_ = false;
    if (size == 4) {
      ssControl_ = static_cast<uint32_t>(value >> 8);
      if (ssControl_ & kSsGo) ssStart();
    }
    return;
  }
  if (offset == 0x94 && size == 2) {
    prefix_ = static_cast<uint16_t>(value);
    return;
  }
  if (offset == 0x96 && size == 2) {
    types_ = static_cast<uint16_t>(value);
    return;
  }
  if (offset == 0x98 && size == 4) {
    menuLow_ = static_cast<uint32_t>(value);
    return;
  }
  if (offset == 0x9C && size == 4) {
    menuHigh_ = static_cast<uint32_t>(value);
    return;
  }
  if (offset == 0x04 && size == 2) {
    // Each status bit is cleared by writing 1 to it; bits written as 0 keep their state.
    if (value & kFlcdone) done_ = false;
    if (value & kFlcerr) error_ = false;
    if (value & kDael) accessError_ = false;
    return;
  }
  if (offset == 0x06 && size == 2) {
    control_ = static_cast<uint16_t>(value);
    if (control_ & kFlcgo) start();
    return;
  }
  if (offset == 0x08 && size == 4) {
    address_ = static_cast<uint32_t>(value) & 0x00FFFFFF;
    return;
  }
  if (offset == 0x10 && size == 4) {
    data_ = static_cast<uint32_t>(value);
    return;
  }
  machine_.violation("GbE flash window: write of " + std::to_string(size) + " bytes at " + hexText(offset));
}

bool GbeFlashWindow::inRegion(uint32_t first, uint32_t bytes) const {
  // Both sector numbers are 13 bits wide and the last one is inclusive, hence the + 1. Region
  // 0x00110010 spans 0x10000 up to, but not including, 0x12000. The sums are 64-bit so that a high
  // address cannot wrap into range.
  const uint64_t base = static_cast<uint64_t>(region & 0x1FFF) * kSector;
  const uint64_t end = (static_cast<uint64_t>((region >> 16) & 0x1FFF) + 1) * kSector;
  return first >= base && first + static_cast<uint64_t>(bytes) <= end && first + static_cast<uint64_t>(bytes) <= flash_.size();
}

void GbeFlashWindow::start() {
  // Go is dropped before the checks, so a refused start does not leave it set.
  control_ &= ~kFlcgo;
  if (running_) {
    machine_.violation("GbE flash window: a cycle started while one runs");
    return;
  }
  if (!descriptorValid) {
    machine_.violation("GbE flash window: a cycle started without a valid descriptor");
    return;
  }
  // This is reported, yet the cycle still runs.
  if (done_ || error_) machine_.violation("GbE flash window: a cycle started over the last one's status");
  running_ = true;
  // `running_` stays set with nothing scheduled to clear it, so status reads busy and later starts
  // are violations.
  if (stuck) return;
  // Bits 2:1 select the cycle: 0 reads, 2 writes, 3 erases. Value 1 is let through here and ends
  // as an error in complete().
  const uint32_t cycle = (control_ >> 1) & 0x3;
  const uint64_t ns = cycle == 3 ? timings_.erase : cycle == 2 ? timings_.write : timings_.read;
  // Copies are taken so that register writes during the cycle cannot change what it does.
  const uint16_t control = control_;
  const uint32_t address = address_;
  const uint32_t data = data_;
  machine_.clock().after(ns, [this, control, address, data] { complete(control, address, data); });
}

// Lowest address goes into the lowest byte. There is no bounds check here, so callers must have
// tested the range.
uint32_t GbeFlashWindow::readBytes(uint32_t first, uint32_t bytes) const {
  uint32_t value = 0;
  for (uint32_t i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(flash_[first + i]) << (8 * i);
  return value;
}

// Programming only clears bits: one that would set a bit is a violation.
void GbeFlashWindow::program(uint32_t first, uint32_t bytes, uint32_t data) {
  for (uint32_t i = 0; i < bytes; ++i) {
    const uint8_t byte = static_cast<uint8_t>(data >> (8 * i));
    uint8_t& cell = flash_[first + i];
    // The byte may only keep or clear bits of the cell. 0x0F over 0xF0 is reported, and the AND
    // below then leaves 0x00.
    if ((cell & byte) != byte)
      machine_.violation("GbE flash window: " + hexText(byte) + " programmed over " + hexText(cell) + " at " +
                         hexText(first + i) + " without an erase");
    cell &= byte;
  }
}

// Called once per completed cycle of either kind, so both draw on the same counts. After
// failNextCycles(2, 1) the first cycle passes, the next two fail and later ones pass again.
bool GbeFlashWindow::failsNow() {
  if (failures_ == 0) return false;
  if (failSkip_ > 0) {
    --failSkip_;
    return false;
  }
  --failures_;
  return true;
}

void GbeFlashWindow::complete(uint16_t control, uint32_t address, uint32_t data) {
  running_ = false;
  // Done is raised for failed cycles too; the error bit tells them apart.
  done_ = true;
  const uint32_t cycle = (control >> 1) & 0x3;
  const uint32_t bytes = cycle == 3 ? kGranuleBytes[granule] : ((control >> 8) & 0x3) + 1u;
  // An erase address is rounded down to its granule, which works because the sizes are powers of
  // two: 0x10FFF with 4 KiB gives 0x10000.
  const uint32_t first = cycle == 3 ? address & ~(bytes - 1) : address;
  GbeFlashCycle record{cycle == 3 ? 'e' : cycle == 2 ? 'w' : 'r', first, bytes, cycle == 2 ? data : 0, false};
  // Evaluated ahead of the other tests, so a cycle that fails for its own reasons still uses up
  // one count.
  const bool fail = failsNow();
  // A rejected cycle leaves the flash and the data register untouched and does not call `changed`.
  if (cycle == 1 || (bytes > 2 && cycle != 3) || !inRegion(first, bytes) || fail) {
    error_ = true;
    record.error = true;
    cycles.push_back(record);
    return;
  }
  if (cycle == 0) {
    data_ = readBytes(first, bytes);
  } else if (cycle == 2) {
    program(first, bytes, data);
  } else {
    for (uint32_t i = 0; i < bytes; ++i) flash_[first + i] = 0xFF;
  }
  // Logged before the callback runs, so `changed` already finds this cycle at the end of `cycles`.
  cycles.push_back(record);
  if (cycle != 0 && changed) changed(first, bytes, cycle == 3);
}

void GbeFlashWindow::ssStart() {
  ssControl_ &= ~kSsGo;
  if (running_) {
    machine_.violation("GbE flash window: a software-sequenced cycle started while one runs");
    return;
  }
  // The request is dropped with neither done nor error raised, and it is a note rather than a
  // violation.
  if (machine_.clock().now() < busyUntil_) {
    machine_.note("GbE flash window: a software-sequenced cycle not taken while another master runs one");
    return;
  }
  if (ssDone_ || ssError_)
    machine_.violation("GbE flash window: a software-sequenced cycle started over the last one's status");
  const uint32_t control = ssControl_;
  // The field holds the byte count less one, so 4 already means five bytes. The data register has
  // four, and a fifth would need a 32-bit shift of a 32-bit value, which C++ leaves undefined.
  if ((control & kSsData) && ((control >> 8) & 0x3F) >= 4) {
    machine_.violation("GbE flash window: a software-sequenced cycle of more than four data bytes");
    return;
  }
  running_ = true;
  if (stuck) return;
  // Control bits 6:4 pick one byte of the eight-byte menu, lowest first. With 0x03200205 in the
  // low half, index 2 gives 0x20.
  const uint8_t opcode = static_cast<uint8_t>(menu() >> (8 * ((control >> 4) & 0x7)));
  const bool erase = part.eraseOpcodes.count(opcode) != 0;
  const uint64_t ns = erase ? timings_.erase : opcode == 0x02 ? timings_.write : timings_.read;
  const uint32_t address = address_;
  const uint32_t data = data_;
  machine_.clock().after(ns, [this, control, address, data] { ssComplete(control, address, data); });
}

void GbeFlashWindow::ssComplete(uint32_t control, uint32_t address, uint32_t data) {
  running_ = false;
  ssDone_ = true;
  const uint8_t opcode = static_cast<uint8_t>(menu() >> (8 * ((control >> 4) & 0x7)));
  // Without the data bit the cycle moves no bytes, whatever the count field says.
  const uint32_t bytes = control & kSsData ? ((control >> 8) & 0x3F) + 1 : 0;
  const bool prefixed = (control & kSsPrefix) != 0;
  const auto erase = part.eraseOpcodes.find(opcode);
  GbeFlashCycle record{'o', address, bytes, 0, false, opcode};
  // The end of the flash limits every access; the region limits it only under a valid descriptor.
  auto reachable = [&](uint32_t first, uint32_t count) {
    if (static_cast<uint64_t>(first) + count > flash_.size()) return false;
    return !descriptorValid || inRegion(first, count);
  };
  // Short answers repeat to fill the count: the id EF 40 14 read as four bytes gives 0xEF1440EF.
  // An empty list reads as 0xFF bytes.
  auto answer = [&](const std::vector<uint8_t>& from) {
    data_ = 0;
    for (uint32_t i = 0; i < bytes; ++i)
      data_ |= static_cast<uint32_t>(from.empty() ? 0xFF : from[i % from.size()]) << (8 * i);
  };
  bool error = failsNow();
  // An injected failure skips the opcode altogether, so the record keeps kind 'o'.
  if (error) {
  } else if (opcode == 0x9F || opcode == 0x90 || opcode == 0xAB || opcode == 0x15) {
    record.kind = 'i';
    if (opcode == 0x9F)
      answer(part.jedecId ? std::vector<uint8_t>(part.jedecId->begin(), part.jedecId->end()) : std::vector<uint8_t>{});
    else
      answer(opcode == 0x90 ? part.id90 : opcode == 0xAB ? part.idAB : part.id15);
    record.data = data_;
  } else if (opcode == 0x03) {
    record.kind = 'r';
    if (!reachable(address, bytes))
      error = true;
    else
      data_ = readBytes(address, bytes);
  } else if (opcode == 0x05) {
    answer({statusRegister});
  } else if ((opcode == 0x02 || opcode == 0x01 || erase != part.eraseOpcodes.end()) && !prefixed) {
    ++ignoredCycles;
    machine_.note("GbE flash window: opcode " + hexText(opcode) + " without the prefix ignored");
  } else if (opcode == 0x01) {
    record.kind = 's';
    record.data = data & 0xFF;
    statusRegister = static_cast<uint8_t>(data);
  } else if (opcode == 0x02) {
    record.kind = 'w';
    record.data = data;
    if (!reachable(address, bytes)) {
      error = true;
    } else {
      program(address, bytes, data);
      if (changed) changed(address, bytes, false);
    }
  } else if (erase != part.eraseOpcodes.end()) {
    record.kind = 'e';
    const uint32_t size = erase->second == 0 ? static_cast<uint32_t>(flash_.size()) : erase->second;
    // Rounded down to the opcode's own sector size; a whole-flash erase starts at 0 whatever the
    // address. Under a valid descriptor it therefore fails unless the region covers the entire
    // flash.
    const uint32_t first = erase->second == 0 ? 0 : address / size * size;
    record.address = first;
    record.bytes = size;
    // A sector reaching past the end is cut short. In a flash of 0x12000 bytes, a 64 KiB erase at
    // 0x11000 clears 0x10000 to 0x11FFF, while the record keeps the full 0x10000 bytes.
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(first) + size, flash_.size()));
    if (first >= end || !reachable(first, end - first)) {
      error = true;
    } else {
      for (uint32_t i = first; i < end; ++i) flash_[i] = 0xFF;
      if (changed) changed(first, end - first, true);
    }
  }
  // Any other opcode (write disable among them) changes nothing here.
  record.error = error;
  ssError_ = error;
  cycles.push_back(record);
}

// ---- The chipset LAN

GxnChipsetLan::GxnChipsetLan(Machine& machine, NicRegisters& registers, GxnChipsetLanOptions options, Phy* phy,
                             SoftwareFlag* flag)
    : machine_(machine), registers_(registers), options_(std::move(options)), phy_(phy), flag_(flag) {
  NicRegisters& r = registers_;
  const uint32_t first = options_.firstSector & 0x1FFF;
  const uint32_t last = options_.lastSector & 0x1FFF;
  // The flash reaches just to the end of the higher sector. The default sectors 0x10 and 0x11 give
  // 0x12000 bytes, all erased.
  flash_.assign((std::max(first, last) + 1) * kSector, 0xFF);
  const uint32_t regionRegister = options_.regionRegister.value_or(first | last << 16);
  // The window refers to `flash_` itself, so both always see the same bytes.
  window_ = std::make_shared<GbeFlashWindow>(machine, flash_, regionRegister, options_.eraseGranule,
                                             options_.descriptorValid, options_.flashTimings);
  // The image in its bank; the other bank erased. With no valid bank the
  // image is in bank 0 under an erased signature.
  if (last >= first) {
    const unsigned bank = options_.validBank == 1 ? 1 : 0;
    const uint32_t base = bankBase(bank);
    for (size_t i = 0; i < options_.nvm.size() && i < 2048; ++i) {
      uint16_t word = options_.nvm[i];
      // Bits 15:14 are forced to 10b for a valid bank and to 11b for none, so the caller's image
      // cannot contradict `validBank`. A word of 0xFFFF becomes 0xBFFF in a valid bank.
      if (i == 0x13) word = static_cast<uint16_t>((word & 0x3FFF) | (options_.validBank < 0 ? 0xC000 : 0x8000));
      if (base + 2 * i + 1 < flash_.size()) {
        flash_[base + 2 * i] = static_cast<uint8_t>(word);
        flash_[base + 2 * i + 1] = static_cast<uint8_t>(word >> 8);
      }
    }
    // An image of 0x13 words or fewer never reaches the signature word. Byte 0x27 is its high
    // half, and 0xBF there makes it 0xBFFF.
    if (options_.nvm.size() <= 0x13 && options_.validBank >= 0 && base + 0x27 < flash_.size())
      flash_[base + 0x27] = 0xBF;  // a signature even without an image
    // The image bank is whole; the other holds no image yet.
    const uint32_t imageBytes = std::min(bankBase(1) - bankBase(0), kImageBytes);
    for (unsigned b = 0; b < 2; ++b) {
      // A set flag means erased and not written since. The other bank starts with all its flags
      // set, so marking it valid before filling it is caught.
      unwritten_[b].assign(imageBytes, b != bank);
      unwrittenCount_[b] = b != bank ? imageBytes : 0;
    }
  }
  hadValidBank_ = validBank() >= 0;
  window_->changed = [this](uint32_t first, uint32_t bytes, bool erased) { flashChanged(first, bytes, erased); };

  // The family's registers.
  r.defineIfNew(0x0000C, {options_.strap, 0xFFFFFFFF});
  r.defineIfNew(kEecd);
  // The bank bits are worked out from the flash at each read, so they follow a signature change at
  // once and stored values for them are ignored.
  r.onRead(kEecd, [this](uint32_t stored) {
    uint32_t value = stored & ~(kEecdBankValid | kEecdBank1);
    if (options_.eecdBankValid) value |= kEecdBankValid | (validBank() == 1 ? kEecdBank1 : 0);
    return value;
  });
  r.defineIfNew(0x00028, {options_.swConfig});
  r.defineIfNew(0x0003C);
  RegisterTraits counter;
  counter.clearOnRead = 0xFFFFFFFF;
  r.defineIfNew(0x000C0, counter);
  // Eighty registers, 0x04000 through 0x0413C.
  r.defineArray(0x04000, 0x13C / 4 + 1, counter);
  for (uint32_t offset : {0x000F0u, 0x000F4u, 0x000F8u, 0x00170u, 0x00410u, 0x00E00u, 0x01008u, 0x0100Cu, 0x02160u,
                          0x02168u, 0x03004u, 0x03828u, 0x03928u, 0x03840u, 0x03940u, 0x05008u, 0x05B00u, 0x05F04u,
                          0x05F40u, 0x00404u})
    r.defineIfNew(offset);
  r.defineIfNew(0x00F08, {options_.extcnfSize});
  r.resetTo(0x00F00, options_.extcnfCtrl);
  r.set(0x00F00, options_.extcnfCtrl);
  r.defineArray(0x05200, 32);  // multicast table
  r.defineArray(0x05F50, 16);  // receive-address CRCs
  RegisterTraits sticky;
  sticky.sticky = true;
  sticky.reset = options_.fwsm;
  r.defineIfNew(kFwsm, sticky);
  r.set(kFwsm, options_.fwsm);

  // Receive addresses 1-15: writes the firmware's lock keeps are dropped.
  for (unsigned entry = 1; entry < 16; ++entry) {
    for (unsigned half = 0; half < 2; ++half) {
      const uint32_t offset = kReceiveAddresses + 8 * entry + 4 * half;
      // Two slots per entry, low half first: entry 3's high half is slot 7, at 0x0541C. `rar_`
      // remembers the last accepted value of each.
      const unsigned slot = 2 * entry + half;
      r.onWrite(offset, [this, offset, entry, slot](uint32_t value) {
        // The hook undoes a locked write by putting the remembered value back.
        if (rarLocked(entry))
          registers_.set(offset, rar_[slot]);
        else
          rar_[slot] = value;
      });
    }
  }

  // Resets, the PHY reset line, bus mastering and the LANPHYPC toggle.
  r.resetBy(kCtrl, kCtrlDeviceReset, 1 * kMicrosecond);
  r.onReset([this] { deviceReset(); });
  r.onWrite(kCtrl, [this](uint32_t value) {
    if (value & kCtrlPhyReset) {
      ++phyResets;
      phyResetAsserted_ = true;
      if (phy_) phy_->reset();
    }
    // The toggle takes two writes: the first, with the override set and the value clear, arms it,
    // and a later one with the override clear completes it. A write with both bits set leaves an
    // armed toggle armed. The PHY wakes at once, while CTRL_EXT's bit follows after `lpcdNs`.
    if ((value & kCtrlLanphypcOverride) && !(value & kCtrlLanphypcValue)) {
      toggling_ = true;
    } else if (toggling_ && !(value & kCtrlLanphypcOverride)) {
      toggling_ = false;
      ++lanphypcToggles;
      if (phy_) phy_->asleep = false;
      machine_.clock().after(options_.lpcdNs, [this] { registers_.raise(kCtrlExt, kCtrlExtLpcd); });
    }
  });
  r.onRead(kStatus, [this](uint32_t stored) { return status(stored); });
  r.onWrite(kStatus, [this](uint32_t value) {
    // Writing 0 clears these latches; writing 1 leaves them as they were.
    if (!(value & kStatusLanInitDone)) lanInitDone_ = false;
    if (!(value & kStatusPhyResetAsserted)) phyResetAsserted_ = false;
  });
  if (phy_ && options_.phyAsleep) phy_->asleep = true;
  // Run once by hand to load receive address 0 from the image, which also counts in
  // `deviceResets`. It drops LAN init done, so that is set again straight after.
  deviceReset();
  lanInitDone_ = true;  // powered on long ago
}

uint32_t GxnChipsetLan::bankBase(unsigned bank) const {
  const uint32_t first = options_.firstSector & 0x1FFF;
  const uint32_t last = options_.lastSector & 0x1FFF;
  // Each bank is half the region, so the defaults put them at 0x10000 and 0x11000. A region whose
  // last sector precedes its first has banks of no size.
  const uint32_t bankBytes = last >= first ? (last + 1 - first) * kSector / 2 : 0;
  return first * kSector + bank * bankBytes;
}

uint16_t GxnChipsetLan::bankWord(unsigned bank, uint32_t word) const {
  const uint32_t at = bankBase(bank) + 2 * word;
  // A word beyond the flash reads as erased, and its signature bits 11b do not count as valid.
  if (at + 1 >= flash_.size()) return 0xFFFF;
  return static_cast<uint16_t>(flash_[at] | flash_[at + 1] << 8);
}

int GxnChipsetLan::validBank() const {
  for (unsigned bank = 0; bank < 2; ++bank)
    if ((bankWord(bank, 0x13) & 0xC000) == 0x8000) return static_cast<int>(bank);
  return -1;
}

void GxnChipsetLan::flashChanged(uint32_t first, uint32_t bytes, bool erased) {
  // One erase can cover both banks, so each is checked for overlap with the changed range.
  for (unsigned b = 0; b < 2; ++b) {
    std::vector<bool>& unwritten = unwritten_[b];
    const uint64_t base = bankBase(b);
    for (uint64_t at = std::max<uint64_t>(first, base); at < first + static_cast<uint64_t>(bytes); ++at) {
      const uint64_t i = at - base;
      if (i >= unwritten.size()) break;
      // Only a change of state moves the counter, so writing a byte twice counts once and the
      // counter always equals the number of set flags.
      if (unwritten[i] == erased) continue;
      unwritten[i] = erased;
      if (erased)
        ++unwrittenCount_[b];
      else
        --unwrittenCount_[b];
    }
  }
  // Runs after both banks are updated, so the check does not see one of them half accounted for.
  checkBanks(!erased);
}

void GxnChipsetLan::checkBanks(bool programmed) {
  bool anyValid = false;
  for (unsigned b = 0; b < 2; ++b) {
    const bool valid = (bankWord(b, 0x13) & 0xC000) == 0x8000;
    anyValid |= valid;
    // Reported as it arises, not on every cycle while it lasts.
    const bool mixed = valid && unwrittenCount_[b] != 0;
    if (mixed && !mixed_[b])
      machine_.violation("GbE region: bank " + std::to_string(b) + " marked valid with " +
                         std::to_string(unwrittenCount_[b]) + " bytes of its image not written since its erase");
    mixed_[b] = mixed;
  }
  // Erasing the region's banks is the caller's to ask for; a write that
  // takes away the last valid signature leaves the chipset no NVM to load.
  if (programmed && hadValidBank_ && !anyValid)
    machine_.violation("GbE region: a write left no valid NVM bank");
  // Updated after erases too, so a write that follows the erase of the last valid bank is not
  // blamed for the loss.
  hadValidBank_ = anyValid;
}

bool GxnChipsetLan::rarLocked(unsigned entry) const {
  // A lock of 0 keeps no entry, 1 keeps all, and a larger n keeps those above n. FWSM 0x180 gives
  // 3, so entries 4 to 15 are kept.
  const uint32_t lock = (registers_.value(kFwsm) >> 7) & 0x7;
  return lock == 1 || (lock > 1 && entry > lock);
}

void GxnChipsetLan::deviceReset() {
  ++deviceResets;
  if (flag_) flag_->deviceReset();
  lanInitDone_ = false;
  phyResetAsserted_ = true;
  // Each reset makes earlier timers stale. With a 1 ms delay and resets at 0 and 0.6 ms, the timer
  // at 1 ms finds an older generation and does nothing, and the bit returns at 1.6 ms.
  const uint64_t generation = ++generation_;
  machine_.clock().after(options_.lanInitNs, [this, generation] {
    if (generation == generation_) lanInitDone_ = true;
  });
  // The firmware's entries survive; the others are cleared with the rest.
  for (unsigned slot = 2; slot < 32; ++slot) {
    // The lock comes from FWSM, which is why that register has to keep its value across the reset.
    if (rarLocked(slot / 2))
      registers_.set(kReceiveAddresses + 4 * slot, rar_[slot]);
    else
      rar_[slot] = 0;
  }
  const int bank = validBank();
  if (bank < 0) return;
  const uint16_t w0 = bankWord(bank, 0), w1 = bankWord(bank, 1), w2 = bankWord(bank, 2);
  // NVM words 0x1100, 0x3322 and 0x5544 give 0x33221100 here and 0x80005544 in the high half,
  // where bit 31 marks the entry valid. Without a valid bank entry 0 is not loaded.
  registers_.set(kReceiveAddresses, w0 | static_cast<uint32_t>(w1) << 16);
  registers_.set(kReceiveAddresses + 4, w2 | 0x80000000u);
}

uint32_t GxnChipsetLan::status(uint32_t stored) const {
  // The stored copies of these two bits are discarded in favour of the latches. Master enabled is
  // only ever taken away here, while CTRL disables it.
  uint32_t value = stored & ~(kStatusLanInitDone | kStatusPhyResetAsserted);
  if (lanInitDone_) value |= kStatusLanInitDone;
  if (phyResetAsserted_) value |= kStatusPhyResetAsserted;
  if (registers_.value(kCtrl) & kCtrlMasterDisable) value &= ~kStatusMasterEnabled;
  return phy_ && options_.followLink ? gxnCopperLinkStatus(*phy_, value) : value;
}

}  // namespace sim
