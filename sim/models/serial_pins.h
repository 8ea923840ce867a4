// Serial devices on the bits of an adapter's registers, driven bit by bit
// by the product: the lines it writes are followed on every write of their
// registers, the lines a device drives back show on reads.
//
// Devices here: SPI and Microwire EEPROMs over a word store shared with the
// EEPROM registers, a two-wire slave that hands whole transfers to the
// devices of an I2C bus, and a decoder of management frames onto an MDIO
// bus. Each reports what the product does wrong (an instruction while the
// part is busy, a frame that is not whole, lines driven without the grant)
// as a violation; what the part itself would quietly drop (a write without
// write enable) is counted and noted.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/models/eeprom_words.h"
#include "sim/models/i2c_bus.h"
#include "sim/models/mdio_bus.h"
#include "sim/models/nic_registers.h"

namespace sim {

// One line: a bit of a register (no bit: the line is not wired).
struct PinLine {
  uint32_t reg = 0;
  uint32_t bit = 0;
};

// Follows product-driven lines: `changed` runs after every write of one of
// their registers, when level() already shows the new levels.
class PinWatch {
 public:
  PinWatch(NicRegisters& registers, const std::vector<PinLine>& lines, std::function<void()> changed);
  PinWatch(const PinWatch&) = delete;
  PinWatch& operator=(const PinWatch&) = delete;

  bool level(PinLine line) const;
  // Reads of the line's register show `level()` in its bit.
  void answer(PinLine line, std::function<bool()> level);

 private:
  NicRegisters& registers_;
  std::function<void()> changed_;
};

// The four lines of a clocked serial part: clock, chip select, data to the
// part and data from it. Chip select is active low on SPI parts and active
// high on Microwire ones. With a grant bit (in the clock register) the pins
// reach the part only while it is set.
struct SerialPins {
  uint32_t clockRegister = 0;
  uint32_t sck = 0;
  uint32_t cs = 0;
  uint32_t dataRegister = 0;
  uint32_t si = 0;
  uint32_t so = 0;
  uint32_t grant = 0;
};
using SpiPins = SerialPins;

// The four lines as the part sees them: a new start when chip select takes
// it, the end when it lets go, clock edges in between. Changes made without
// the grant do not reach the part and are reported once until it is back.
class ClockedLines {
 public:
  struct Events {
    std::function<void()> restart;  // selected, or lines lost without the grant
    std::function<void()> ended;
    std::function<void()> rising;
    std::function<void()> falling;
  };
  ClockedLines(Machine& machine, NicRegisters& registers, SerialPins pins, bool selectHigh, std::string name,
               Events events);

  bool selected() const { return selected_; }
  bool granted() const;
  bool dataIn() const { return watch_.level({pins_.dataRegister, pins_.si}); }
  // Reads of the data-out bit show `level()`.
  void answer(std::function<bool()> level) { watch_.answer({pins_.dataRegister, pins_.so}, std::move(level)); }

 private:
  void changed();
  bool selectLevel() const { return watch_.level({pins_.clockRegister, pins_.cs}) == selectHigh_; }

  Machine& machine_;
  SerialPins pins_;
  bool selectHigh_;
  std::string name_;
  Events events_;
  PinWatch watch_;
  bool selected_ = false;
  bool sck_ = false;
  bool ungranted_ = false;
};

// One frame a SPI part saw: the bytes clocked in while it was selected.
struct SpiFrame {
  std::vector<uint8_t> bytes;
  std::string text() const;  // "06", "02 00 01 00 5a"
};
// The frames as text, from index `from` on.
std::vector<std::string> frameTexts(const std::vector<SpiFrame>& frames, size_t from);

// What a SPI part answers; the framing is SpiSlave's.
class SpiTarget {
 public:
  virtual ~SpiTarget() = default;
  // Bits clocked in before the answer to the frame begun with `in` starts
  // (0: the frame has no answer, or not yet).
  virtual unsigned answerAfter(const std::vector<uint8_t>& in) const = 0;
  // The first answer bit goes out.
  virtual void answerStarts(const std::vector<uint8_t>& /*in*/) {}
  virtual uint8_t answerByte(const std::vector<uint8_t>& in, size_t index) const = 0;
  // Chip select rose: the whole bytes clocked in and the count of bits.
  virtual void frameEnded(const std::vector<uint8_t>& in, unsigned bits) = 0;
};

// SPI mode 0 on four pins: data in is sampled on the rising clock edge, data
// out shifts on the falling edge, a frame ends when chip select rises.
class SpiSlave {
 public:
  SpiSlave(Machine& machine, NicRegisters& registers, SerialPins pins, SpiTarget& target, std::string name);

  // A whole frame from a controller inside the adapter, whose lines no
  // register shows: the same edges the pins give, most significant bit
  // first, then `in` bytes of the part's answer.
  std::vector<uint8_t> exchange(const std::vector<uint8_t>& out, size_t in);

 private:
  void restart();
  void ended();
  void risingEdge(bool si);
  void fallingEdge();

  SpiTarget& target_;
  std::vector<uint8_t> in_;
  uint8_t shift_ = 0;
  unsigned bits_ = 0;
  unsigned fallingEdges_ = 0;
  bool soLevel_ = true;
  ClockedLines lines_;
};

// Keeps a frame as the part saw it: a command that answers keeps only what
// came before its answer. True when the frame is a command to carry out
// (whole bytes, no answer); a frame that is not whole bytes is reported.
bool keepFrame(Machine& machine, const std::string& name, std::vector<SpiFrame>& frames,
               const std::vector<uint8_t>& in, unsigned bits, unsigned answerAfter);

// ---- EEPROMs on pins, over a word store that the EEPROM registers may share

// A SPI EEPROM: read 0x03, write 0x02 (a page at most; more wraps within the
// page, as the part does), write enable 0x06 and disable 0x04, status 0x05
// (bit 0 busy, bit 1 write enable). Bytes are the words' little-endian
// halves (byte 2n is the low byte of word n). With 8 address bits the ninth
// travels in opcode bit 3 (0x0B, 0x0A).
struct SpiEepromPart {
  unsigned addressBits = 8;  // 8 or 16
  uint32_t pageSize = 8;     // bytes
  bool present = true;
};

class SpiEeprom : public Model, private SpiTarget {
 public:
  SpiEeprom(Machine& machine, NicRegisters& registers, SerialPins pins, SpiEepromPart part,
            std::shared_ptr<EepromStore> store);

  // A frame from the adapter's own EEPROM controller (SpiSlave::exchange).
  std::vector<uint8_t> exchange(const std::vector<uint8_t>& out, size_t in = 0) { return slave_.exchange(out, in); }

  EepromStore& store() { return *store_; }
  uint8_t status() const;
  std::vector<SpiFrame> frames;
  std::vector<std::string> frameTexts(size_t from = 0) const;
  unsigned ignoredWrites = 0;  // writes without the write-enable latch

 private:
  unsigned answerAfter(const std::vector<uint8_t>& in) const override;
  void answerStarts(const std::vector<uint8_t>& in) override;
  uint8_t answerByte(const std::vector<uint8_t>& in, size_t index) const override;
  void frameEnded(const std::vector<uint8_t>& in, unsigned bits) override;
  // The opcode without the ninth address bit, and the byte address.
  uint8_t command(uint8_t opcode) const;
  uint32_t byteAddress(const std::vector<uint8_t>& in) const;
  uint8_t byteAt(uint32_t address) const;
  void setByte(uint32_t address, uint8_t value);
  void write(const std::vector<uint8_t>& in);

  Machine& machine_;
  SpiEepromPart part_;
  std::shared_ptr<EepromStore> store_;
  bool writeEnabled_ = false;
  SpiSlave slave_;
};

// A Microwire EEPROM of 16-bit words: a start bit, a two-bit opcode and the
// address, sampled on rising clock edges while chip select is high. Read
// (10) answers a dummy 0 after the last address bit, then the words from the
// address on, a bit after each rising edge; write (01) takes 16 data bits and
// programs when chip select falls; 00 with the address's top bits 11 enables
// writes, with 00 disables them. While chip select is high between
// instructions, data out shows ready (1) or busy (0).
struct MicrowirePart {
  unsigned addressBits = 6;
  bool present = true;
  // A write or enable of another width is dropped and noted, as a detection
  // that tries each width sends them; otherwise it is a violation.
  bool dropsOtherWidths = false;
};

class MicrowireEeprom : public Model {
 public:
  MicrowireEeprom(Machine& machine, NicRegisters& registers, SerialPins pins, MicrowirePart part,
                  std::shared_ptr<EepromStore> store);

  EepromStore& store() { return *store_; }
  // The instructions taken: "read 0x3", "write 0x3 0x1234", "enable", "disable".
  std::vector<std::string> instructions;
  unsigned ignoredWrites = 0;
  unsigned droppedInstructions = 0;  // of another width (dropsOtherWidths)

 private:
  void restart();
  void risingEdge();
  void instructionEnded();
  void misframed(const std::string& what);
  bool dataOut() const;
  uint32_t field(unsigned from, unsigned count) const;

  Machine& machine_;
  MicrowirePart part_;
  std::shared_ptr<EepromStore> store_;
  bool started_ = false;    // the start bit came
  bool refused_ = false;    // started while busy: the rest means nothing
  std::vector<bool> bits_;  // after the start bit
  bool writeEnabled_ = false;
  bool driving_ = false;   // answering a read
  unsigned outIndex_ = 0;  // rising edges since the dummy bit
  bool outLevel_ = true;
  ClockedLines lines_;
};

// ---- The two-wire bus on pins

// The lines of a bit-banged two-wire master. The clock follows its output
// bit; the data line is low while the master drives it low or a device
// pulls it, and a release bit (where the register has one) lets it go
// whatever the data output bit says. With an owner bit, transfers are only
// allowed while it is set (a semaphore the master holds for the bus).
struct I2cPins {
  uint32_t reg = 0;
  uint32_t clockOut = 0;
  uint32_t clockIn = 0;
  uint32_t dataOut = 0;
  uint32_t dataRelease = 0;
  uint32_t dataIn = 0;
  PinLine owner;
};

// A slave on the pins that answers for every device of the bus: the address
// byte picks the device, the first byte written sets its offset, later bytes
// are written from there and reads go on from the last offset.
class I2cPinSlave : public Model {
 public:
  I2cPinSlave(Machine& machine, NicRegisters& registers, I2cPins pins, I2cBus& bus);

  // A device that holds the clock low this long after the master raises it
  // for an acknowledge the slave gives.
  uint64_t clockStretchNs = 0;
  // Bytes moved: writes acknowledged, reads sent.
  unsigned bytesWritten = 0;
  unsigned bytesRead = 0;

 private:
  enum class Phase { Idle, Address, Offset, Write, Read, Ignore };
  void linesChanged();
  void start();
  void risingEdge(bool sda);
  void fallingEdge();
  void byteReceived();
  void loadReadByte();
  bool scl() const;
  bool sda() const;

  Machine& machine_;
  I2cPins pins_;
  I2cBus& bus_;
  PinWatch watch_;
  bool scl_ = true;
  bool sda_ = true;
  bool masterClock_ = true;
  bool pulling_ = false;  // the slave holds the data line low
  bool stretchPending_ = false;
  uint64_t stretchUntil_ = 0;
  Phase phase_ = Phase::Idle;
  unsigned bit_ = 0;  // clock pulses of the current nine
  uint8_t shift_ = 0;
  bool acking_ = false;
  bool masterAcked_ = false;
  uint8_t address_ = 0;
  bool reading_ = false;
  uint8_t byte_ = 0xFF;  // the byte being sent
  std::map<uint8_t, uint8_t> offsets_;  // each device's next offset
};

// ---- Management frames on pins

// A MAC's bit-banged management pins: the data line with its direction bit
// (set: the MAC drives it) and the clock with its own (0: always driven).
struct MdioPins {
  uint32_t reg = 0;
  uint32_t data = 0;
  uint32_t clock = 0;
  uint32_t dataOutput = 0;
  uint32_t clockOutput = 0;
};

// Clause-22 frames sampled on rising clock edges: 32 ones of preamble, start
// 01, opcode (01 write, 10 read), PHY and register address; a write brings
// turnaround 10 and 16 data bits, a read lets the PHY drive a turnaround 0
// and 16 data bits, each after a rising edge. A short preamble, another
// start or opcode, a write turnaround other than 10, or the MAC driving the
// line while the PHY answers is a violation.
class MdioPinFrames : public Model {
 public:
  MdioPinFrames(Machine& machine, NicRegisters& registers, MdioPins pins, MdioBus& bus);

  unsigned framesDone = 0;

 private:
  enum class State { Preamble, Header, WriteTail, Answer };
  void pinsChanged();
  void risingEdge();
  bool macDrives() const;
  bool clockLevel() const;
  void reject(const std::string& what);

  Machine& machine_;
  MdioPins pins_;
  MdioBus& bus_;
  PinWatch watch_;
  bool mdc_ = false;
  State state_ = State::Preamble;
  unsigned ones_ = 0;
  bool resyncing_ = false;  // after a rejected frame, until the next preamble
  unsigned count_ = 0;  // bits of the current part of the frame
  uint32_t shift_ = 0;
  uint8_t phy_ = 0;
  uint8_t reg_ = 0;
  bool answering_ = false;  // the PHY drives the line
  bool phyLevel_ = true;
  uint16_t answer_ = 0xFFFF;
  bool answered_ = false;
  bool clashed_ = false;
};

}  // namespace sim
