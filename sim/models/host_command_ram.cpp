/*
 * Plays the firmware side of a command mailbox held in device registers. Host writes to the
 * control register drive it: the load handshake opens a load, and the command bit either runs a
 * handler on the RAM or, during a load, starts the loaded firmware. command sets running_ and
 * finish clears it together with the command bit, at once or from a clock event. RAM accesses also
 * feed the image during a load and restart the busy count that manageability reads use up.
 */
#include "sim/models/host_command_ram.h"

#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint32_t kFirmwareOwned = kHicrEnable | kHicrStatusValid | kHicrMemoryBaseEnable;
constexpr uint32_t kHandshake = kHicrFirmwareResetEnable | kHicrFirmwareReset;
constexpr uint32_t kResetDone = 1u << 18;
constexpr uint32_t kFwsmValid = 1u << 15;
constexpr uint32_t kFwsmModeMask = 0x0000000E;
constexpr uint32_t kFwsmReadyForLoad = 0x4u << 1;
constexpr uint32_t kFlexBusy = 1u << 30;
constexpr uint32_t kPageBase = 0x10000;
constexpr uint32_t kPageStep = 1024;
constexpr uint32_t kPageDwords = 256;

}  // namespace

HostCommandRam::HostCommandRam(Machine& machine, NicRegisters& registers, HostCommandRamLayout layout,
                               HostCommandRamOptions options)
    : machine_(machine), registers_(registers), layout_(layout), options_(options) {
  RegisterTraits ram;
  ram.narrow = true;
  for (uint32_t dword = 0; dword < layout_.ramBytes / 4; ++dword) {
    const uint32_t offset = layout_.ram + 4 * dword;
    // The control and page registers sit inside the RAM's span.
    if (offset == layout_.control || offset == layout_.pageSelect) continue;
    registers_.define(offset, ram);
    registers_.onRead(offset, [this](uint32_t stored) {
      touched();
      return stored;
    });
    registers_.onWrite(offset, [this, dword](uint32_t value) {
      touched();
      // Each page is 256 dwords, so dword 3 of page 1 lands at image index 259.
      if (loading_) image[page_ * kPageDwords + dword] = value;
    });
  }
  registers_.define(layout_.control, {options_.control, kFirmwareOwned});
  registers_.onWrite(layout_.control, [this](uint32_t value) {
    // The handshake needs both bits in the same write, and a repeat during a load is ignored. It
    // comes before the command test, so a write carrying all three bits is treated as a firmware
    // start.
    if ((value & kHandshake) == kHandshake && !loading_) handshake();
    if (!(value & kHicrCommand)) {
      if (running_) machine_.violation("host interface: command bit cleared by the host");
      return;
    }
    if (!running_) command(value);
  });
  if (layout_.pageSelect != 0) {
    registers_.define(layout_.pageSelect);
    registers_.onWrite(layout_.pageSelect, [this](uint32_t value) {
      pageSelects.push_back(value);
      if (!loading_) machine_.violation("host interface: page select " + hexText(value) + " outside a load");
      // Page selects are byte addresses from 0x10000 in steps of 1024: 0x10400 is page 1.
      page_ = (value - kPageBase) / kPageStep;
    });
  }
  if (layout_.resetStatus != 0) registers_.define(layout_.resetStatus, {0, 0xFFFFFFFF});
  if (layout_.manageability != 0) {
    registers_.defineIfNew(layout_.manageability);
    registers_.onRead(layout_.manageability, [this](uint32_t stored) {
      if (options_.flexBusyForever) return stored | kFlexBusy;
      if (busyReads_ == 0) return stored & ~kFlexBusy;
      --busyReads_;
      return stored | kFlexBusy;
    });
  }
  // The image, the recorded commands, the page selects and started_ are kept across a reset.
  registers_.onReset([this] {
    running_ = false;
    loading_ = false;
    page_ = 0;
    busyReads_ = 0;
  });
}

// Restarts the count instead of adding to it, so several accesses in a row cost no more busy reads
// than the last one.
void HostCommandRam::touched() { busyReads_ = options_.flexBusyReads; }

std::vector<uint8_t> HostCommandRam::bytes(uint32_t offset, uint32_t count) const {
  std::vector<uint8_t> out;
  // Bytes sit little-endian in the dwords: offset 5 is bits 8-15 of the dword at 4. A range past
  // the RAM's end gives a shorter result.
  for (uint32_t i = offset; i < offset + count && i < layout_.ramBytes; ++i)
    out.push_back(static_cast<uint8_t>(registers_.value(layout_.ram + (i & ~3u)) >> 8 * (i & 3)));
  return out;
}

void HostCommandRam::put(uint32_t offset, std::span<const uint8_t> data) {
  for (size_t k = 0; k < data.size() && offset + k < layout_.ramBytes; ++k) {
    const uint32_t i = static_cast<uint32_t>(offset + k);
    const uint32_t reg = layout_.ram + (i & ~3u);
    const unsigned shift = 8 * (i & 3);
    // Replaces one byte and keeps its neighbours: offset 6 changes bits 16-23 of the dword at 4.
    registers_.set(reg, (registers_.value(reg) & ~(0xFFu << shift)) | uint32_t{data[k]} << shift);
  }
}

void HostCommandRam::putCookie(uint32_t signature, uint8_t status, bool validChecksum) {
  uint8_t cookie[16] = {static_cast<uint8_t>(signature), static_cast<uint8_t>(signature >> 8),
                        static_cast<uint8_t>(signature >> 16), static_cast<uint8_t>(signature >> 24), status};
  uint8_t sum = 0;
  for (uint8_t b : cookie) sum = static_cast<uint8_t>(sum + b);
  // The checksum byte is still 0 while summing. Signature 0x01020304 with status 1 sums to 11, so
  // the byte is 0xF5, or 0xF6 when it is meant to be wrong.
  cookie[15] = static_cast<uint8_t>(0 - sum + (validChecksum ? 0 : 1));
  put(layout_.cookie, cookie);
}

void HostCommandRam::command(uint32_t control) {
  if (!(control & kHicrEnable)) {
    machine_.violation("host interface: command started with the host interface disabled");
    return;
  }
  running_ = true;
  // Cleared at the start so that an earlier command's status cannot pass for this one's.
  registers_.set(layout_.control, registers_.value(layout_.control) & ~kHicrStatusValid);
  if (loading_) {
    // The start of the loaded firmware.
    if (options_.firmwareStartNever) return;
    machine_.clock().after(options_.firmwareStartNs, [this] {
      started_ = true;
      finish({});
    });
    return;
  }
  std::vector<uint8_t> ram = bytes(0, layout_.ramBytes);
  commands.push_back(ram);
  HostCommandAnswer answer;
  auto handler = handlers_.find(ram[0]);
  if (handler != handlers_.end()) {
    answer = handler->second(ram);
    // The copy spans the whole RAM, control and page registers included when they lie inside it,
    // so a handler must leave those bytes as it found them.
    put(0, ram);
  }
  if (answer.silent) return;
  if (answer.delayNs == 0) {
    finish(answer);
    return;
  }
  machine_.clock().after(answer.delayNs, [this, answer] { finish(answer); });
}

void HostCommandRam::finish(const HostCommandAnswer& answer) {
  running_ = false;
  // Read again at completion, so changes made to other bits during the delay are kept.
  uint32_t control = registers_.value(layout_.control) & ~kHicrCommand;
  if (answer.statusValid) control |= kHicrStatusValid;
  registers_.set(layout_.control, control);
}

void HostCommandRam::handshake() {
  // Set before the reset delay runs, so page selects and image writes count from the handshake on.
  loading_ = true;
  if (options_.firmwareResetNever || layout_.resetStatus == 0) return;
  machine_.clock().after(options_.firmwareResetNs, [this] {
    registers_.raise(layout_.resetStatus, kResetDone);
    if (options_.firmwareNeverReady) return;
    registers_.defineIfNew(layout_.firmwareMode);
    const uint32_t fwsm = registers_.value(layout_.firmwareMode);
    // Only the mode field and the valid bit change: 0x0006 becomes 0x8008.
    registers_.set(layout_.firmwareMode, (fwsm & ~kFwsmModeMask) | kFwsmReadyForLoad | kFwsmValid);
  });
}

}  // namespace sim
