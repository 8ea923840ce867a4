// The MAC registers through which the product reaches its PHYs and its
// two-wire bus. A command register runs one whole transaction and shows
// ready when it is done: MDIC and the fast-Ethernet MDI control on the
// management bus, I2CCMD on the two-wire bus. The clause-45 pair MSCA/MSRWD
// runs a frame while its command bit is set and clears the bit when done.
//
// Each transaction takes virtual time (its bits at the bus's clock) and
// reaches the bus when it ends. A command written while one runs is a
// violation and is dropped; so is a command word the register cannot run. A
// scenario can ask a fault of the next commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/clock.h"
#include "sim/machine.h"
#include "sim/models/i2c_bus.h"
#include "sim/models/mdio_bus.h"
#include "sim/models/nic_registers.h"

namespace sim {

enum class CommandFault {
  kError,          // the error bit shows with ready (where the register has one)
  kNoReady,        // the command never ends
  kWrongRegister,  // the ended word names another register (bit 16 flipped)
};

// The fault asked of the next commands. A faulted command does not reach the
// bus.
class CommandFaults {
 public:
  static constexpr unsigned kEvery = ~0u;
  void add(CommandFault fault, unsigned commands) {
    fault_ = fault;
    left_ = commands;
  }
  std::optional<CommandFault> take();

 private:
  CommandFault fault_ = CommandFault::kError;
  unsigned left_ = 0;
};

// A 64-bit frame (preamble and frame) at a 2.5 MHz management clock.
inline constexpr uint64_t kMdioFrameNs = 64 * 400;
// The two-wire bus at 100 kHz.
inline constexpr uint64_t kI2cBitNs = 10 * kMicrosecond;

// The command handshake the registers below share.
class BusCommand : public Model {
 public:
  void fail(CommandFault fault, unsigned commands = 1) { faults_.add(fault, commands); }
  unsigned commands = 0;  // commands started

 protected:
  BusCommand(Machine& machine, NicRegisters& registers, uint32_t offset, std::string name);
  // At a write of `command`: false while one runs (a violation; the write
  // is undone).
  bool idle(uint32_t command);
  // Runs the command the register now holds for `ns` of virtual time, then
  // ends it with the fault asked of it (kNoReady never ends).
  void run(uint64_t ns);
  virtual void end(uint32_t command, std::optional<CommandFault> fault) = 0;
  void violation(const std::string& what) { machine_.violation(name_ + ": " + what); }

  Machine& machine_;
  NicRegisters& registers_;
  uint32_t offset_;

 private:
  void complete();

  std::string name_;
  CommandFaults faults_;
  bool running_ = false;
  uint32_t command_ = 0;
};

// MDI control: bits 0-15 data, 16-20 register, 21-25 PHY address, 26 write
// opcode, 27 read opcode, 28 ready, and an error bit where there is one. A
// read from an address where no PHY answers gives 0xFFFF and the error bit.
struct MdiLayout {
  const char* name = "MDIC";
  uint32_t offset = 0x00020;
  uint32_t error = 0x40000000;  // 0 where the register has none
  uint32_t fixed = 0x80000000;  // bits the scenario sets and commands keep (the gigabit MDIC's destination)
};
inline constexpr MdiLayout kMdicLayout{};
inline constexpr MdiLayout kFastEthernetMdiLayout{"MDI control", 0x10, 0, 0};

class MdiCommand : public BusCommand {
 public:
  MdiCommand(Machine& machine, NicRegisters& registers, MdioBus& bus, MdiLayout layout = kMdicLayout);
  uint64_t frameNs = kMdioFrameNs;

 private:
  void written(uint32_t value);
  void end(uint32_t command, std::optional<CommandFault> fault) override;

  MdioBus& bus_;
  MdiLayout layout_;
};

// I2CCMD: bits 0-15 data, 16-23 register (byte offset), 24-26 PHY I2C
// address, 27 opcode (1 read, 0 write), 29 ready, 31 error. Every command
// moves two bytes at the offset: bits 0-7 the first, bits 8-15 the second (a
// module's byte at the offset and the one after it; a PHY register, high
// byte first). Bits 24-26 pick the device at bus address 0xA0 + 2 x the
// field, so 0 and 1 are a module's two pages (byte offsets from 256 set bit
// 24) and 1 to 7 the PHY addresses: the scenario decides who answers at
// 0xA2. No answer, or a refused byte, gives the error bit.
class I2cCommand : public BusCommand {
 public:
  I2cCommand(Machine& machine, NicRegisters& registers, I2cBus& bus, uint32_t offset = 0x01028);
  static uint8_t busAddress(uint32_t command);
  uint64_t bitNs = kI2cBitNs;

 private:
  void written(uint32_t value);
  void end(uint32_t command, std::optional<CommandFault> fault) override;

  I2cBus& bus_;
};

// MSCA: bits 0-15 register address, 16-20 MMD, 21-25 port, 26-27 opcode (00
// address, 01 write, 11 read; the first 10-gigabit family reads with 10),
// 28-29 zero for a clause-45 frame, 30 command (set to start, cleared when
// the frame is done). MSRWD: bits 0-15 the data to write, 16-31 the data
// read (0xFFFF where no PHY answers). Neither register has an error bit or
// names the register back, so only kNoReady shows here. Where the layout
// allows it, bit 28 makes the frame a clause-22 one: bits 16-20 the
// register, 21-25 the PHY, opcode 01 write or 10 read.
struct Clause45Layout {
  uint32_t command = 0x0425C;
  uint32_t data = 0x04260;
  uint32_t readOpcode = 0b11;
  bool clause22 = false;  // bit 28 frames
};

class Clause45Command : public BusCommand {
 public:
  Clause45Command(Machine& machine, NicRegisters& registers, MdioBus& bus, Clause45Layout layout = {});
  uint64_t frameNs = kMdioFrameNs;

 private:
  void written(uint32_t value);
  void end(uint32_t command, std::optional<CommandFault> fault) override;

  MdioBus& bus_;
  Clause45Layout layout_;
};

}  // namespace sim
