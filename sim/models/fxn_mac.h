// The fast-Ethernet MAC behind its 32-byte control/status window (on a
// register file, so memory BAR 0 and the I/O BAR reach the same bytes):
//
//   0x00 SCB status (command-unit bits 7:6, receive-unit bits 5:2), 0x01 the
//   interrupt causes (write 1 to clear), 0x02 the command byte (cleared when
//   the MAC takes the command, after commandAcceptNs), 0x03 interrupt mask;
//   0x04 the general pointer; 0x08 PORT (0 software reset, 2 selective
//   reset); 0x0C flash control (bits 1:0, 01 write enable) and 0x0E the
//   EEPROM lines; 0x10 MDI control (the kit's MDI front-end); 0x18 bit 31
//   link changed (write 1 to clear); 0x1C general control (bit 3 pulses the
//   integrated PHY's reset) and 0x1D general status (bit 6 idle).
//
// The command unit walks command blocks in DMA memory from the start
// pointer: NOP, individual-address set-up, configure and simplified
// transmit; it sets C in each block's status, follows links, suspends on S
// (a resume goes on from the suspended block's link once its S bit is
// cleared) and stops on EL. The
// receive unit stores frames in receive frame descriptors from its start
// pointer and reports no resources after the one marked EL. Transmitted
// frames come back to the receive unit while the configure map asks for
// loopback. Dump and reset writes the counters and 0xA007 to the dump area.
//
// Every pointer the MAC follows is 32 bits and must lie in a DMA block; one
// that names an address whose upper half was cut off is reported as such.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/clock.h"
#include "sim/machine.h"
#include "sim/models/nic_registers.h"
#include "sim/models/phy.h"
#include "sim/models/serial_pins.h"

namespace sim {

struct FxnMacOptions {
  unsigned maxConfigureBytes = 24;  // 22 on the MACs before revision 8
  uint64_t commandAcceptNs = kMicrosecond;
  uint64_t blockNs = 2 * kMicrosecond;  // one command block, a frame's wire time on top
  uint64_t dumpNs = 100 * kMicrosecond;
  uint64_t portResetNs = 10 * kMicrosecond;
};

class FxnMac : public Model {
 public:
  static constexpr uint32_t kScb = 0x00;
  static constexpr uint32_t kPointer = 0x04;
  static constexpr uint32_t kPort = 0x08;
  static constexpr uint32_t kFlashEeprom = 0x0C;
  static constexpr uint32_t kMdi = 0x10;
  static constexpr uint32_t kLinkChange = 0x18;
  static constexpr uint32_t kGeneral = 0x1C;
  // The EEPROM control byte (0x0E) as lines of the dword at 0x0C.
  static SerialPins eepromPins();

  enum class Unit { Idle, Suspended, Active, Ready, NoResources };

  FxnMac(Machine& machine, NicRegisters& registers, FxnMacOptions options = {});

  // What the command unit ran, a block each: "nop S", "ia 00-1b-21-0a-0b-0c
  // S", "configure 22 S", "transmit 100", "nop EL" (S: it suspended there,
  // EL: it stopped there).
  std::vector<std::string> commandLog;
  std::vector<std::vector<uint8_t>> transmitted;
  std::vector<std::vector<uint8_t>> received;  // frames stored in descriptors
  std::array<uint8_t, 32> configuration{};     // the last configure's bytes
  unsigned configures = 0;
  std::array<uint8_t, 6> address{};
  // The counters the next dump writes (and then zeroes), in dump order; a
  // scenario adds to them as the wire would.
  std::array<uint32_t, 21> counters{};
  unsigned dumps = 0;
  unsigned portResets = 0;
  // The MAC stops taking SCB commands: the command byte stays as written.
  bool stallCommands = false;
  // Runs when the integrated-PHY reset pulse ends.
  std::function<void()> phyReset;

  Unit commandUnit() const { return cu_; }
  Unit receiveUnit() const { return ru_; }
  bool flashWritesEnabled() const;
  bool loopback() const { return (configuration[10] >> 6) != 0; }
  // The PHY saw its link change.
  void linkChanged();
  // A frame from the wire, taken as the receive unit stands.
  void receive(const std::vector<uint8_t>& frame);

 private:
  void commandWritten(uint32_t dword);
  void accept(uint8_t command, uint32_t pointer);
  void commandUnit(uint8_t command, uint32_t pointer);
  void receiveUnitCommand(uint8_t command, uint32_t pointer);
  void runBlock(uint32_t pointer);
  void finishBlock(uint32_t pointer, const std::string& what);
  void dump();
  void portWritten(uint32_t value);
  void softwareReset();
  void setStatus();
  void raiseCause(uint8_t cause);
  // The address of `pointer` (the unit's base added), or 0 after reporting
  // a pointer the MAC cannot follow.
  uint64_t reach(uint32_t base, uint32_t pointer, uint64_t length, const char* what);
  uint8_t read8(uint64_t address);
  uint16_t read16(uint64_t address);
  uint32_t read32(uint64_t address);
  void write16(uint64_t address, uint16_t value);

  Machine& machine_;
  NicRegisters& registers_;
  FxnMacOptions options_;
  Unit cu_ = Unit::Idle;
  Unit ru_ = Unit::Idle;
  uint32_t cuBase_ = 0;
  uint32_t ruBase_ = 0;
  uint32_t cuBlock_ = 0;  // the block the unit runs or is suspended on
  uint32_t ruNext_ = 0;   // the descriptor the next frame goes to
  uint32_t dumpPointer_ = 0;
  bool dumpLoaded_ = false;
  bool accepting_ = false;  // a command waits to be taken
  uint64_t resetUntil_ = 0;
  uint64_t generation_ = 0;  // a reset voids the units' pending events
  bool phyInReset_ = false;
};

// The fast-Ethernet PHY's own registers on a plain PHY: register 16 (bit 0
// full duplex, bit 1 100 Mbit) or, on an integrated PHY, register 17 (bit 10
// link, bit 13 full duplex, bit 14 100 Mbit) give the resolved link; bit 15
// of register 27 marks a Virrel MAC.
void addFxnPhyRegisters(Phy& phy, bool integrated, bool virrel);

}  // namespace sim
