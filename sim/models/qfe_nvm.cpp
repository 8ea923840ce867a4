/*
 * Models the NVM side of the controller for the simulated host. The constructor defines the
 * registers and hooks the timer and SRCTL, and serve registers one handler for the firmware's
 * read, erase and update commands. SRCTL and the commands with module pointer 0 share one word
 * array, the one in srctl_. serve must run before an NVM command arrives, because the ownership
 * check and the completion events go through the firmware pointer it stores. Completion events are
 * scheduled on the machine's virtual clock.
 */
#include "sim/models/qfe_nvm.h"

#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint32_t kAutoloadDone = 1u << 0 | 1u << 25;
constexpr uint64_t kTimerTick = 2 * kMicrosecond;
constexpr uint32_t kSrctlStart = 1u << 30;
constexpr uint32_t kSrctlWrite = 1u << 29;
constexpr unsigned kSrctlAddressShift = 14;
constexpr uint32_t kSrctlAddressMask = 0x7FFFu << kSrctlAddressShift;
constexpr uint16_t kResourceRead = 1;
constexpr uint16_t kResourceWrite = 2;

// Each step of the code doubles the size: code 1 gives 1024 words, code 7 gives 65536. The mask
// keeps the shift within the three bits the register shows.
uint32_t wordsOf(unsigned sizeCode) { return 512u << (sizeCode & 0x7); }

EepromLayout layoutOf(const NvmOptions& options) {
  EepromLayout layout = srctlLayout(kNvmSrctl, kNvmSrdata);
  if (options.srctlStuck) layout.doneAfterReads = RegisterTraits::kNever;
  return layout;
}

// The NVM command's parameter block.
struct NvmBlock {
  uint8_t flags;
  uint8_t pointer;
  uint16_t length;
  uint32_t offset;
};
// Parameter word 0 packs three fields: 0x00100203 gives flags 0x03, pointer 0x02 and length
// 0x0010. The offset keeps the low 24 bits of word 1.
NvmBlock blockOf(const AqDescriptor& desc) {
  return {static_cast<uint8_t>(desc.params[0]), static_cast<uint8_t>(desc.params[0] >> 8),
          static_cast<uint16_t>(desc.params[0] >> 16), desc.params[1] & 0xFFFFFF};
}

}  // namespace

NvmShadowRam::NvmShadowRam(Machine& machine, NicRegisters& registers, NvmOptions options)
    : machine_(machine),
      srctl_(machine, registers, layoutOf(options), wordsOf(options.sizeCode)),
      timerStart_(options.timerStart),
      timerStuck_(options.timerStuck),
      programmed_(options.programmed) {
  // Size code 1 with autoload done reads as 0x02000021.
  registers.define(kNvmGens, {(options.sizeCode & 0x7) << 5 | (options.autoloaded ? kAutoloadDone : 0), 0xFFFFFFFF});
  registers.define(kNvmFlashAccess, {options.programmed ? kNvmProgrammed : 0, kNvmProgrammed});
  registers.define(kGlobalTimer, {0, 0xFFFFFFFF});
  registers.onRead(kGlobalTimer, [this](uint32_t) { return timer(); });
  registers.onCommand(kNvmSrctl, [this](uint32_t value) { checkCommand(value); });
}

// The sum is cut to 32 bits, so the count wraps as the register does: a start of 0xFFFFFFFF reads
// 0 after 2 us.
uint32_t NvmShadowRam::timer() const {
  if (timerStuck_) return timerStart_;
  return static_cast<uint32_t>(timerStart_ + machine_.clock().now() / kTimerTick);
}

// The count must be stored before the flag goes up, since timer() returns timerStart_ as it is
// once the flag is set.
void NvmShadowRam::stopTimer() {
  timerStart_ = timer();
  timerStuck_ = true;
}

void NvmShadowRam::checkCommand(uint32_t value) {
  const uint32_t stray = value & ~(kSrctlStart | kSrctlWrite | kSrctlAddressMask);
  if (stray != 0)
    machine_.violation("shadow RAM: SRCTL command " + hexText(value) + " carries bits " + hexText(stray) +
                       " beyond start, write and the word address");
  // Command 0x40008000 has start set and names word 2. The 15-bit field ends at word 32767, so the
  // upper half of a size-7 shadow RAM is out of its range.
  const uint32_t word = (value & kSrctlAddressMask) >> kSrctlAddressShift;
  if (word >= srctl_.words.size())
    machine_.violation("shadow RAM: SRCTL command " + hexText(value) + " names word " + hexText(word) +
                       " beyond the shadow RAM");
  // A read is done here; what follows concerns writes alone.
  if ((value & kSrctlWrite) == 0) return;
  if (programmed_) machine_.violation("shadow RAM: SRCTL write " + hexText(value) + " while the firmware owns the NVM");
  ++directWrites;
}

// The firmware and the modules are kept by pointer and must outlive the commands. Without modules,
// an owned command with a pointer other than 0 is refused with EINVAL.
void NvmShadowRam::serve(AdminQueueFirmware& firmware, NvmModules* modules) {
  firmware_ = &firmware;
  modules_ = modules;
  for (uint16_t opcode : {kAqNvmRead, kAqNvmErase, kAqNvmUpdate})
    firmware.on(opcode, [this, opcode](const AqCommand& c, AqReply& r) { nvmCommand(c, r, opcode); });
}

// Holding the resource in either mode is enough to read; an erase or update needs it held for
// writing.
bool NvmShadowRam::owned(const AqCommand& command, uint16_t access) {
  const bool held = firmware_->resourceHeld && (access == kResourceRead || firmware_->resourceAccess == kResourceWrite);
  if (!held)
    machine_.violation("shadow RAM: NVM command " + hexText(command.desc.opcode) + " without " +
                       (access == kResourceWrite ? "write" : "read") + " ownership");
  return held;
}

// The lambda copies the opcode and parameters, as it runs after the handler has returned. The
// register set is carried as a pointer and must still exist when the event is due.
void NvmShadowRam::completeLater(const AqCommand& command, uint64_t ns, uint16_t retval) {
  const AqRegisterSet* set = command.set;
  const std::array<uint32_t, 2> params{command.desc.params[0], command.desc.params[1]};
  const uint16_t opcode = command.desc.opcode;
  machine_.clock().after(ns, [this, set, params, opcode, retval] {
    firmware_->postEvent(*set, opcode, params, {}, retval);
  });
}

void NvmShadowRam::nvmCommand(const AqCommand& c, AqReply& r, uint16_t opcode) {
  const NvmBlock block = blockOf(c.desc);
  if (!owned(c, opcode == kAqNvmRead ? kResourceRead : kResourceWrite)) {
    r.desc.retval = kAqRcEacces;
    return;
  }
  if (opcode == kAqNvmErase) {
    // Pointer 0, the shadow RAM, cannot be erased by command.
    const bool done = block.pointer != 0 && modules_ != nullptr &&
                      modules_->eraseModule(block.pointer, block.offset, block.length);
    if (!done) {
      r.desc.retval = kAqRcEinval;
      return;
    }
    // The wait is the length field plus one, in units of erasePageNs: length 0 waits one, length 3
    // waits four.
    if (eraseEvents) completeLater(c, erasePageNs * (block.length + 1u), eraseEventRetval);
    return;
  }
  if (block.pointer != 0) {
    bool done = modules_ != nullptr;
    if (done && opcode == kAqNvmRead) {
      // The smaller of the command's length and the host's buffer decides: length 4096 with
      // datalen 1024 reads 1024 bytes. Bytes the module does not fill stay 0xFF.
      std::vector<uint8_t> out(std::min<size_t>(block.length, c.desc.datalen), 0xFF);
      done = modules_->readModule(block.pointer, block.offset, out);
      if (done) {
        r.buffer = std::move(out);
        r.writesBuffer = true;
      }
    } else if (done) {
      // The size test must come first, because taking more bytes from a span than it holds is
      // undefined.
      done = block.length <= c.buffer.size() &&
             modules_->writeModule(block.pointer, block.offset, std::span(c.buffer).first(block.length));
    }
    if (!done) {
      r.desc.retval = kAqRcEinval;
      return;
    }
    if (opcode == kAqNvmUpdate && updateEvents) completeLater(c, updateNs, 0);
    return;
  }
  // The shadow RAM, by bytes of its little-endian words.
  std::vector<uint16_t>& sr = srctl_.words;
  // Whole words only. The sum is taken in 64 bits so that it cannot wrap, and a range may end
  // exactly at the last byte: with 1024 words, offset 2046 with length 2 passes and offset 2048
  // does not.
  if (block.offset % 2 != 0 || block.length % 2 != 0 || uint64_t{block.offset} + block.length > 2 * sr.size()) {
    r.desc.retval = kAqRcEinval;
    return;
  }
  const uint32_t first = block.offset / 2;
  const uint32_t count = block.length / 2;
  if (opcode == kAqNvmRead) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < count; ++i) {
      out.push_back(static_cast<uint8_t>(sr[first + i]));
      out.push_back(static_cast<uint8_t>(sr[first + i] >> 8));
    }
    // A host buffer that is too short trims the answer instead of refusing it.
    if (out.size() > c.desc.datalen) out.resize(c.desc.datalen);
    r.buffer = std::move(out);
    r.writesBuffer = true;
    return;
  }
  if (c.buffer.size() < block.length) {
    r.desc.retval = kAqRcEinval;
    return;
  }
  // All words are checked before the first is stored, so a refused update changes nothing.
  for (uint32_t i = 0; i < count; ++i)
    if (readOnlyWords.count(first + i) != 0) {
      r.desc.retval = kAqRcEperm;
      return;
    }
  // Low byte first: bytes 0x34 0x12 store the word 0x1234.
  for (uint32_t i = 0; i < count; ++i)
    sr[first + i] = static_cast<uint16_t>(c.buffer[2 * i] | c.buffer[2 * i + 1] << 8);
  if (updateEvents) completeLater(c, updateNs, 0);
}

}  // namespace sim
