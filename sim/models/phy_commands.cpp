/*
 * Turns words written to the MDI control, I2CCMD and MSCA registers into timed bus transactions. A
 * write hook checks the word and asks idle() whether another command is running; run() then
 * latches the word from the register and has complete() called once the virtual time is over.
 * complete() draws any requested fault, and end() reaches the bus and stores the final word. The
 * register itself carries the command into run(), so it must hold the word to execute by then.
 * Pending clock callbacks use the command object, which must still exist when they fire.
 */
#include "sim/models/phy_commands.h"

#include <array>

#include "sim/models/hex_text.h"

namespace sim {

namespace {

// Defines a register the front-end runs, keeping a value the scenario may
// have given it (configuration bits beside the command fields).
void defineKeeping(NicRegisters& registers, uint32_t offset, RegisterTraits traits) {
  // The current value becomes the reset value in the new traits, so it has to be read before
  // define() is called.
  if (registers.defined(offset)) traits.reset = registers.value(offset);
  registers.define(offset, traits);
}

// Shifts first, then masks, since >> binds tighter than &. For 0x08230000, field(word, 21, 5) is 1
// (the PHY) and field(word, 16, 5) is 3 (the register). The width must stay below 32.
constexpr uint32_t field(uint32_t word, unsigned shift, unsigned bits) { return word >> shift & ((1u << bits) - 1); }

// MDI control
constexpr uint32_t kMdiWrite = 0x04000000;
constexpr uint32_t kMdiRead = 0x08000000;
constexpr uint32_t kMdiReady = 0x10000000;
constexpr uint32_t kMdiData = 0x0000FFFF;
// Lowest bit of the register number in both the MDI and I2CCMD words; flipping it makes register 3
// read as 2.
constexpr uint32_t kRegisterLowBit = 1u << 16;

// I2CCMD
constexpr uint32_t kI2cRead = 0x08000000;
constexpr uint32_t kI2cReady = 0x20000000;
constexpr uint32_t kI2cError = 0x80000000;
// Start, address, offset, repeated start, address, two data bytes, stop;
// a write leaves out the repeated start and its address.
constexpr uint64_t kI2cReadBits = 1 + 9 + 9 + 1 + 9 + 18 + 1;
// Nine bit times a byte, the ninth being the acknowledge. A read takes 48 bit times and a write
// 38, so 480 and 380 microseconds at the default bit time.
constexpr uint64_t kI2cWriteBits = 1 + 9 + 9 + 18 + 1;

// MSCA
constexpr uint32_t kMscaCommand = 0x40000000;
constexpr unsigned kMscaOpcodeShift = 26;
constexpr unsigned kMscaAddressCycle = 0;
constexpr unsigned kMscaWriteCycle = 1;
constexpr uint32_t kMscaFrameStart = 0x30000000;
constexpr uint32_t kMscaClause22 = 0x10000000;
constexpr unsigned kMscaClause22Read = 2;

}  // namespace

// Uses up one count per completed command. After add(kError, 2) the next two commands get the
// fault and the third gets none; kEvery is not counted down, so it holds until add() replaces it.
std::optional<CommandFault> CommandFaults::take() {
  if (left_ == 0) return std::nullopt;
  if (left_ != kEvery) --left_;
  return fault_;
}

BusCommand::BusCommand(Machine& machine, NicRegisters& registers, uint32_t offset, std::string name)
    : machine_(machine), registers_(registers), offset_(offset), name_(std::move(name)) {}

bool BusCommand::idle(uint32_t command) {
  if (!running_) return true;
  violation("command " + hexText(command) + " written while " + hexText(command_) + " runs");
  // command_ is the word run() latched, so after a refused write the register shows the command
  // still in progress.
  registers_.set(offset_, command_);
  return false;
}

void BusCommand::run(uint64_t ns) {
  // Read from the register, not passed in, so a caller that masks the written value must store the
  // masked word first.
  command_ = registers_.value(offset_);
  running_ = true;
  ++commands;
  // A zero duration ends the command inside the register write itself, so the next read already
  // sees the result.
  if (ns == 0)
    complete();
  else
    machine_.clock().after(ns, [this] { complete(); });
}

void BusCommand::complete() {
  // Cleared before the fault is looked at, so a command that never shows ready still lets the next
  // one start.
  running_ = false;
  const std::optional<CommandFault> fault = faults_.take();
  // An empty optional compares unequal to kNoReady, so a command without a fault goes on to end().
  if (fault != CommandFault::kNoReady) end(command_, fault);
}

// ---- MDI control

MdiCommand::MdiCommand(Machine& machine, NicRegisters& registers, MdioBus& bus, MdiLayout layout)
    : BusCommand(machine, registers, layout.offset, layout.name), bus_(bus), layout_(layout) {
  RegisterTraits traits;
  // The product's writes cannot change these bits; end() sets ready and error through set().
  traits.readOnly = kMdiReady | layout_.error | layout_.fixed;
  defineKeeping(registers_, offset_, traits);
  registers_.onWrite(offset_, [this](uint32_t value) { written(value); });
}

void MdiCommand::written(uint32_t value) {
  // Ready and the error bit are the hardware's; a command clears them.
  value &= ~(kMdiReady | layout_.error);
  if (!idle(value)) return;
  registers_.set(offset_, value);
  const uint32_t opcode = value & (kMdiWrite | kMdiRead);
  // Neither opcode bit and both opcode bits fail the two comparisons alike. The word stays in the
  // register without ready, so a poller waits in vain.
  if (opcode != kMdiWrite && opcode != kMdiRead) {
    violation("command " + hexText(value) + " has not one opcode");
    return;
  }
  run(frameNs);
}

void MdiCommand::end(uint32_t command, std::optional<CommandFault> fault) {
  const auto phy = static_cast<uint8_t>(field(command, 21, 5));
  const auto reg = static_cast<uint8_t>(field(command, 16, 5));
  uint32_t word = command | kMdiReady;
  // The two faults handled here skip the bus, so a faulted write changes no PHY register.
  if (fault == CommandFault::kError) {
    word |= layout_.error;
  } else if (fault == CommandFault::kWrongRegister) {
    word ^= kRegisterLowBit;
  } else if ((command & kMdiRead) != 0) {
    uint16_t value = 0;
    // Whatever read22() leaves in value goes into the data bits, answered or not. Where
    // layout_.error is 0 the OR changes nothing, and only the data tells of a missing PHY.
    if (!bus_.read22(phy, reg, value)) word |= layout_.error;
    word = (word & ~kMdiData) | value;
  } else {
    bus_.write22(phy, reg, static_cast<uint16_t>(command & kMdiData));
  }
  registers_.set(offset_, word);
}

// ---- I2CCMD

I2cCommand::I2cCommand(Machine& machine, NicRegisters& registers, I2cBus& bus, uint32_t offset)
    : BusCommand(machine, registers, offset, "I2CCMD"), bus_(bus) {
  RegisterTraits traits;
  traits.readOnly = kI2cReady | kI2cError;
  defineKeeping(registers_, offset_, traits);
  registers_.onWrite(offset_, [this](uint32_t value) { written(value); });
}

// Field 0 gives 0xA0, 1 gives 0xA2 and 7 gives 0xAE.
uint8_t I2cCommand::busAddress(uint32_t command) { return static_cast<uint8_t>(0xA0 + 2 * field(command, 24, 3)); }

void I2cCommand::written(uint32_t value) {
  value &= ~(kI2cReady | kI2cError);
  if (!idle(value)) return;
  registers_.set(offset_, value);
  // One opcode bit decides, so there is no invalid opcode to refuse here, unlike MDI control.
  run(bitNs * ((value & kI2cRead) != 0 ? kI2cReadBits : kI2cWriteBits));
}

void I2cCommand::end(uint32_t command, std::optional<CommandFault> fault) {
  const auto offset = static_cast<uint8_t>(field(command, 16, 8));
  uint32_t word = command | kI2cReady;
  if (fault == CommandFault::kError) {
    word |= kI2cError;
  } else if (fault == CommandFault::kWrongRegister) {
    word ^= kRegisterLowBit;
  } else {
    I2cTarget* target = bus_.at(busAddress(command));
    // Low data byte first: data 0x3412 goes out as 0x12, 0x34, and a read packs its two bytes back
    // in the same order.
    std::array<uint8_t, 2> bytes{static_cast<uint8_t>(command), static_cast<uint8_t>(command >> 8)};
    bool answered;
    if ((command & kI2cRead) != 0) {
      answered = target != nullptr && target->read(offset, bytes);
      // Replaced only on an answer; a failed read keeps the data bits of the command beside the
      // error bit.
      if (answered) word = (word & ~0xFFFFu) | bytes[0] | static_cast<uint32_t>(bytes[1]) << 8;
    } else {
      answered = target != nullptr && target->write(offset, bytes);
    }
    if (!answered) word |= kI2cError;
  }
  registers_.set(offset_, word);
}

// ---- MSCA/MSRWD

Clause45Command::Clause45Command(Machine& machine, NicRegisters& registers, MdioBus& bus, Clause45Layout layout)
    : BusCommand(machine, registers, layout.command, "MSCA"), bus_(bus), layout_(layout) {
  defineKeeping(registers_, layout_.command, {});
  RegisterTraits data;
  // The upper half holds read data, which end() stores; the product can write the lower half only.
  data.readOnly = 0xFFFF0000;
  defineKeeping(registers_, layout_.data, data);
  registers_.onWrite(layout_.command, [this](uint32_t value) { written(value); });
}

void Clause45Command::written(uint32_t value) {
  // idle() comes first so that a write during a frame is reported even with its command bit clear.
  // With no frame running, such a word is simply left in the register.
  if (!idle(value) || (value & kMscaCommand) == 0) return;
  // Must precede the frame-start test below, which refuses any nonzero start field.
  if (layout_.clause22 && (value & kMscaFrameStart) == kMscaClause22) {
    const uint32_t opcode = field(value, kMscaOpcodeShift, 2);
    if (opcode != kMscaWriteCycle && opcode != kMscaClause22Read) {
      violation("clause-22 command " + hexText(value) + " has opcode " + std::to_string(opcode));
      return;
    }
    run(frameNs);
    return;
  }
  // Bad frames stay with their command bit set: the frame never ends.
  if ((value & kMscaFrameStart) != 0) {
    violation("command " + hexText(value) + " is not a clause-45 frame");
    return;
  }
  const uint32_t opcode = field(value, kMscaOpcodeShift, 2);
  // The layout accepts one read opcode: with the default 11, a command with 10 is refused.
  if (opcode != kMscaAddressCycle && opcode != kMscaWriteCycle && opcode != layout_.readOpcode) {
    violation("command " + hexText(value) + " has opcode " + std::to_string(opcode >> 1) + std::to_string(opcode & 1));
    return;
  }
  run(frameNs);
}

void Clause45Command::end(uint32_t command, std::optional<CommandFault>) {
  const auto port = static_cast<uint8_t>(field(command, 21, 5));
  const auto device = static_cast<uint8_t>(field(command, 16, 5));
  // Sampled when the frame ends, so a data register changed during the frame changes what is
  // written.
  const uint32_t data = registers_.value(layout_.data);
  if (layout_.clause22 && (command & kMscaFrameStart) == kMscaClause22) {
    if (field(command, kMscaOpcodeShift, 2) == kMscaWriteCycle) {
      bus_.write22(port, device, static_cast<uint16_t>(data));
    } else {
      uint16_t value = 0xFFFF;
      // Puts 0xFFFF back whatever a failed read left in value.
      if (!bus_.read22(port, device, value)) value = 0xFFFF;
      registers_.set(layout_.data, static_cast<uint32_t>(value) << 16 | (data & 0xFFFF));
    }
    registers_.set(offset_, command & ~kMscaCommand);
    return;
  }
  switch (field(command, kMscaOpcodeShift, 2)) {
    case kMscaAddressCycle:
      bus_.address45(port, device, static_cast<uint16_t>(command));
      break;
    case kMscaWriteCycle:
      bus_.write45(port, device, static_cast<uint16_t>(data));
      break;
    // Only the layout's read opcode can arrive here, as written() refused the rest.
    default: {
      uint16_t value = 0;
      bus_.read45(port, device, value);
      registers_.set(layout_.data, static_cast<uint32_t>(value) << 16 | (data & 0xFFFF));
      break;
    }
  }
  // Cleared last, after read data is stored, so a poller that sees the bit drop finds the data in
  // place.
  registers_.set(offset_, command & ~kMscaCommand);
}

}  // namespace sim
