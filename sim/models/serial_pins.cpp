/*
 * Decodes the pin levels that software sets through register bits into SPI, Microwire, two-wire
 * and management-frame transfers, and supplies the answer bits when the registers are read back.
 * Each decoder hangs on a PinWatch: a write to a watched register makes it compare the new levels
 * with the remembered ones and act on the edges. The two EEPROMs go through ClockedLines, which
 * adds select and grant handling, and they carry out writes and enables once select drops. The
 * two-wire and MDIO decoders follow the transfer bit by bit and hand bytes or register values to a
 * bus object.
 */
#include "sim/models/serial_pins.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint8_t kSpiWriteEnable = 0x06;
constexpr uint8_t kSpiWriteDisable = 0x04;
constexpr uint8_t kSpiReadStatus = 0x05;
constexpr uint8_t kSpiRead = 0x03;
constexpr uint8_t kSpiWrite = 0x02;
constexpr uint8_t kSpiNinthAddressBit = 0x08;

constexpr unsigned kMicrowireOpcodeBits = 2;
constexpr unsigned kMicrowireDataBits = 16;
constexpr uint32_t kMicrowireRead = 0b10;
constexpr uint32_t kMicrowireWrite = 0b01;
constexpr uint32_t kMicrowireExtended = 0b00;
constexpr uint32_t kMicrowireEnable = 0b11;
constexpr uint32_t kMicrowireDisable = 0b00;

constexpr unsigned kMdioPreambleBits = 32;
constexpr unsigned kMdioHeaderBits = 14;  // start, opcode, PHY and register address
constexpr uint32_t kMdioStart = 0b01;
constexpr uint32_t kMdioWrite = 0b01;
constexpr uint32_t kMdioRead = 0b10;
constexpr uint32_t kMdioWriteTurnaround = 0b10;
constexpr unsigned kMdioWriteTail = 18;  // turnaround and data
constexpr unsigned kMdioAnswerEdges = 18;

}  // namespace

// ---- Lines

PinWatch::PinWatch(NicRegisters& registers, const std::vector<PinLine>& lines, std::function<void()> changed)
    : registers_(registers), changed_(std::move(changed)) {
  // The set folds lines that share a register into one handler, so a single register write calls
  // changed_ once however many of its pins moved. A line with bit 0 does not exist and is not
  // watched.
  std::set<uint32_t> watched;
  for (const PinLine& line : lines)
    if (line.bit != 0) watched.insert(line.reg);
  for (uint32_t reg : watched) registers_.onWrite(reg, [this](uint32_t) { changed_(); });
}

bool PinWatch::level(PinLine line) const { return line.bit != 0 && (registers_.value(line.reg) & line.bit) != 0; }

// Replaces just this line's bit in the value read; the other bits come back as stored. The level
// is asked for at each read, so it follows the decoder's state at that moment.
void PinWatch::answer(PinLine line, std::function<bool()> level) {
  if (line.bit == 0) return;
  registers_.onRead(line.reg, [bit = line.bit, level = std::move(level)](uint32_t stored) {
    return (stored & ~bit) | (level() ? bit : 0);
  });
}

// ---- SPI framing

std::string SpiFrame::text() const {
  std::string out;
  for (uint8_t b : bytes) {
    char text[4];
    std::snprintf(text, sizeof text, "%02x", b);
    if (!out.empty()) out += ' ';
    out += text;
  }
  return out;
}

std::vector<std::string> frameTexts(const std::vector<SpiFrame>& frames, size_t from) {
  std::vector<std::string> out;
  for (size_t i = from; i < frames.size(); ++i) out.push_back(frames[i].text());
  return out;
}

ClockedLines::ClockedLines(Machine& machine, NicRegisters& registers, SerialPins pins, bool selectHigh,
                           std::string name, Events events)
    : machine_(machine),
      pins_(pins),
      selectHigh_(selectHigh),
      name_(std::move(name)),
      events_(std::move(events)),
      watch_(registers,
             {{pins.clockRegister, pins.sck}, {pins.clockRegister, pins.cs}, {pins.dataRegister, pins.si},
              {pins.clockRegister, pins.grant}},
             [this] { changed(); }) {
  // Starting from the present levels keeps the first register write from being taken for an edge
  // that never happened.
  selected_ = selectLevel();
  sck_ = watch_.level({pins_.clockRegister, pins_.sck});
}

// A pin set without a grant bit needs no arbitration and counts as granted throughout.
bool ClockedLines::granted() const {
  return pins_.grant == 0 || watch_.level({pins_.clockRegister, pins_.grant});
}

void ClockedLines::changed() {
  const bool selected = selectLevel();
  const bool sck = watch_.level({pins_.clockRegister, pins_.sck});
  // Without the grant nothing is decoded and any partial frame is thrown away, not ended. The
  // levels are still tracked, so regaining the grant does not produce a false edge. The violation
  // is raised once per ungranted spell; ungranted_ rearms when the grant is seen again.
  if (!granted()) {
    if ((selected != selected_ || sck != sck_) && !ungranted_) {
      machine_.violation(name_ + ": pins driven without the grant");
      ungranted_ = true;
    }
    selected_ = selected;
    sck_ = sck;
    events_.restart();
    return;
  }
  ungranted_ = false;
  if (selected && !selected_) events_.restart();
  const bool wasSelected = selected_;
  selected_ = selected;
  // Deselecting ends the frame before clock edges are looked at, so a clock change in the same
  // write does not add a bit. Selecting and raising the clock in one write does count as a first
  // rising edge.
  if (wasSelected && !selected) {
    sck_ = sck;
    events_.ended();
    return;
  }
  if (selected && sck && !sck_ && events_.rising) events_.rising();
  if (selected && !sck && sck_ && events_.falling) events_.falling();
  sck_ = sck;
}

// Logs the frame and returns true only if the caller still has to carry it out: whole bytes, at
// least one, and no answering command. A read with 16 address bits is logged as 24 / 8 = 3 bytes,
// without the filler clocked in during the answer.
bool keepFrame(Machine& machine, const std::string& name, std::vector<SpiFrame>& frames,
               const std::vector<uint8_t>& in, unsigned bits, unsigned answerAfter) {
  // A command that answers may end anywhere in its answer; what was clocked
  // in meanwhile means nothing.
  if (answerAfter != 0) {
    frames.push_back({{in.begin(), in.begin() + std::min<size_t>(in.size(), answerAfter / 8)}});
    return false;
  }
  frames.push_back({in});
  // The byte vector holds complete bytes only, so the bit count is what reveals a ragged end: 12
  // bits arrive as one byte plus 4 bits left over.
  if (bits % 8 != 0) {
    machine.violation(name + ": frame of " + std::to_string(bits) + " bits");
    return false;
  }
  return !in.empty();
}

SpiSlave::SpiSlave(Machine& machine, NicRegisters& registers, SerialPins pins, SpiTarget& target, std::string name)
    : target_(target),
      lines_(machine, registers, pins, false, std::move(name),
             {[this] { restart(); }, [this] { ended(); }, [this] { risingEdge(lines_.dataIn()); },
              [this] { fallingEdge(); }}) {
  lines_.answer([this] { return soLevel_; });
}

void SpiSlave::restart() {
  in_.clear();
  shift_ = 0;
  bits_ = 0;
  fallingEdges_ = 0;
}

// The output goes back high between frames. The target sees the bytes before the next restart()
// clears them.
void SpiSlave::ended() {
  soLevel_ = true;
  target_.frameEnded(in_, bits_);
}

// Runs a transfer through the same edge handlers the pins use, without touching the registers or
// the select and grant checks.
std::vector<uint8_t> SpiSlave::exchange(const std::vector<uint8_t>& out, size_t in) {
  restart();
  for (uint8_t byte : out) {
    for (int bit = 7; bit >= 0; --bit) {
      risingEdge((byte >> bit & 1) != 0);
      fallingEdge();
    }
  }
  std::vector<uint8_t> answer(in, 0);
  for (uint8_t& byte : answer) {
    for (int bit = 0; bit < 8; ++bit) {
      // Sampled before the clock pulse because the slave sets each bit on a falling edge: the last
      // falling edge of the command has already put out the first answer bit.
      byte = static_cast<uint8_t>(byte << 1 | (soLevel_ ? 1 : 0));
      risingEdge(false);
      fallingEdge();
    }
  }
  ended();
  return answer;
}

// Bits arrive most significant first. bits_ keeps counting past whole bytes so that keepFrame can
// tell a frame cut in the middle of one.
void SpiSlave::risingEdge(bool si) {
  shift_ = static_cast<uint8_t>(shift_ << 1 | (si ? 1 : 0));
  if (++bits_ % 8 == 0) {
    in_.push_back(shift_);
    shift_ = 0;
  }
}

// With a header of 8 bits, falling edge 8 puts out bit 7 of answer byte 0, edge 15 its bit 0, and
// edge 16 bit 7 of byte 1. answerStarts runs once, on the edge that equals the header.
void SpiSlave::fallingEdge() {
  ++fallingEdges_;
  const unsigned header = target_.answerAfter(in_);
  if (header == 0 || fallingEdges_ < header) return;
  if (fallingEdges_ == header) target_.answerStarts(in_);
  const unsigned bit = fallingEdges_ - header;
  soLevel_ = (target_.answerByte(in_, bit / 8) >> (7 - bit % 8) & 1) != 0;
}

// ---- SPI EEPROM

SpiEeprom::SpiEeprom(Machine& machine, NicRegisters& registers, SerialPins pins, SpiEepromPart part,
                     std::shared_ptr<EepromStore> store)
    : machine_(machine), part_(part), store_(std::move(store)), slave_(machine, registers, pins, *this, "spi eeprom") {}

uint8_t SpiEeprom::status() const {
  return static_cast<uint8_t>((store_->busy() ? 0x01 : 0) | (writeEnabled_ ? 0x02 : 0));
}

std::vector<std::string> SpiEeprom::frameTexts(size_t from) const { return sim::frameTexts(frames, from); }

// Parts with 8 address bits carry a ninth one in bit 3 of the read and write opcodes, so 0x0B is
// read as 0x03 there. Other opcodes keep the bit and stay distinct.
uint8_t SpiEeprom::command(uint8_t opcode) const {
  const uint8_t plain = opcode & ~kSpiNinthAddressBit;
  if (part_.addressBits == 8 && (plain == kSpiRead || plain == kSpiWrite)) return plain;
  return opcode;
}

uint32_t SpiEeprom::byteAddress(const std::vector<uint8_t>& in) const {
  // On such a part the bytes 0x0B 0x10 address byte 0x110.
  if (part_.addressBits == 8) return ((in[0] & kSpiNinthAddressBit) != 0 ? 0x100u : 0u) | in[1];
  return static_cast<uint32_t>(in[1]) << 8 | in[2];
}

uint8_t SpiEeprom::byteAt(uint32_t address) const {
  // Addresses wrap at the end of the store. The minimum of 2 keeps the modulo from dividing by
  // zero when the store has no words.
  const uint32_t bytes = std::max<uint32_t>(2, static_cast<uint32_t>(store_->words.size()) * 2);
  address %= bytes;
  const uint16_t word = store_->read(address / 2);
  // Even addresses are the low half: a word of 0x1234 gives 0x34 at its even byte address and 0x12
  // at the odd one.
  return static_cast<uint8_t>(address % 2 != 0 ? word >> 8 : word);
}

void SpiEeprom::setByte(uint32_t address, uint8_t value) {
  const uint32_t bytes = std::max<uint32_t>(2, static_cast<uint32_t>(store_->words.size()) * 2);
  address %= bytes;
  const uint16_t word = store_->read(address / 2);
  store_->set(address / 2, static_cast<uint16_t>(address % 2 != 0 ? (word & 0x00FF) | value << 8
                                                                   : (word & 0xFF00) | value));
}

// Gives the number of bits clocked in before the answer begins, or 0 for no answer. The opcode
// alone decides, so this is already nonzero before the address bytes have arrived; callers must
// wait for that many edges before they use the address.
unsigned SpiEeprom::answerAfter(const std::vector<uint8_t>& in) const {
  if (!part_.present || in.empty()) return 0;
  const uint8_t opcode = command(in[0]);
  if (opcode == kSpiReadStatus) return 8;
  if (opcode == kSpiRead) return 8 + part_.addressBits;
  return 0;
}

// Status may be read during a write cycle, since that is how its end is polled. A data read then
// is reported but still answered.
void SpiEeprom::answerStarts(const std::vector<uint8_t>& in) {
  if (command(in[0]) != kSpiReadStatus && store_->busy())
    machine_.violation("spi eeprom: command " + hexText(in[0]) + " while busy");
}

uint8_t SpiEeprom::answerByte(const std::vector<uint8_t>& in, size_t index) const {
  if (command(in[0]) == kSpiReadStatus) return status();
  return byteAt(byteAddress(in) + static_cast<uint32_t>(index));
}

void SpiEeprom::frameEnded(const std::vector<uint8_t>& in, unsigned bits) {
  // Answering commands stop here as well, because keepFrame returns false for them; their busy
  // check was made in answerStarts.
  if (!part_.present || !keepFrame(machine_, "spi eeprom", frames, in, bits, answerAfter(in))) return;
  if (store_->busy()) {
    machine_.violation("spi eeprom: command " + hexText(in[0]) + " while busy");
    return;
  }
  const uint8_t opcode = command(in[0]);
  if (opcode == kSpiWriteEnable || opcode == kSpiWriteDisable) {
    if (in.size() != 1) {
      machine_.violation("spi eeprom: command " + hexText(opcode) + " of " + std::to_string(in.size()) + " bytes");
      return;
    }
    writeEnabled_ = opcode == kSpiWriteEnable;
  } else if (opcode == kSpiWrite) {
    write(in);
  }
  // Any other opcode means nothing to this part.
}

void SpiEeprom::write(const std::vector<uint8_t>& in) {
  // One opcode byte plus the address bytes: 2 with 8 address bits, 3 with 16.
  const size_t header = 1 + part_.addressBits / 8;
  if (in.size() <= header) {
    machine_.violation("spi eeprom: write without data");
    return;
  }
  if (!writeEnabled_) {
    ++ignoredWrites;
    machine_.note("spi eeprom: write without write enable ignored");
    return;
  }
  // As the part does: a write past its page wraps to the page's start, so
  // the last bytes sent win.
  const uint32_t page = part_.pageSize != 0 ? part_.pageSize : 1;
  const uint32_t at = byteAddress(in);
  const uint32_t pageStart = at - at % page;
  // With a 32-byte page, four data bytes sent to 0x1E land at 0x1E, 0x1F, 0x00 and 0x01.
  for (size_t i = header; i < in.size(); ++i)
    setByte(pageStart + (at - pageStart + static_cast<uint32_t>(i - header)) % page, in[i]);
  // Each accepted write uses up the write enable, so the next one needs a new enable command.
  // Refused writes leave the latch as it was.
  writeEnabled_ = false;
  store_->startWriteCycle();
}

// ---- Microwire EEPROM

MicrowireEeprom::MicrowireEeprom(Machine& machine, NicRegisters& registers, SerialPins pins, MicrowirePart part,
                                 std::shared_ptr<EepromStore> store)
    : machine_(machine),
      part_(part),
      store_(std::move(store)),
      lines_(machine, registers, pins, true, "microwire eeprom",
             {[this] { restart(); },
              [this] {
                // Must run before started_ is cleared, since it ignores a frame without a start
                // bit. Clearing the flags afterwards returns the output to its
                // between-instructions meaning.
                instructionEnded();
                started_ = false;
                driving_ = false;
              },
              [this] { risingEdge(); }, {}}) {
  lines_.answer([this] { return dataOut(); });
}

// Reads count bits from position from, first received as most significant. Bits that never arrived
// are not padded with zeros, so callers check the length first where it matters.
uint32_t MicrowireEeprom::field(unsigned from, unsigned count) const {
  uint32_t value = 0;
  for (unsigned i = from; i < from + count && i < bits_.size(); ++i) value = value << 1 | (bits_[i] ? 1 : 0);
  return value;
}

bool MicrowireEeprom::dataOut() const {
  if (!part_.present || !lines_.selected() || !lines_.granted()) return true;
  if (driving_) return outLevel_;
  // Between instructions the part shows whether a write still programs.
  return started_ || !store_->busy();
}

void MicrowireEeprom::restart() {
  started_ = false;
  refused_ = false;
  bits_.clear();
  driving_ = false;
}

void MicrowireEeprom::risingEdge() {
  if (!part_.present) return;
  const bool di = lines_.dataIn();
  if (!started_) {
    if (!di) return;  // nothing before the start bit counts
    // The start bit is not stored: bits_ begins with the opcode, which is why instructionEnded
    // adds 1 to the length it reports.
    started_ = true;
    if (store_->busy()) {
      machine_.violation("microwire eeprom: instruction while busy");
      // The rest of this instruction is then ignored, so a busy part raises one violation per
      // instruction and not one per bit.
      refused_ = true;
    }
    return;
  }
  if (refused_) return;
  if (driving_) {
    const unsigned bit = outIndex_++;
    // Reading runs on into the following words for as long as the clock does: output bits 0 to 15
    // are the addressed word from bit 15 down, and bit 16 is bit 15 of the next word.
    const uint32_t address = field(kMicrowireOpcodeBits, part_.addressBits);
    outLevel_ = (store_->read(address + bit / kMicrowireDataBits) >> (15 - bit % kMicrowireDataBits) & 1) != 0;
    return;
  }
  bits_.push_back(di);
  // From here on rising edges shift data out and bits_ stops growing, so a read keeps exactly its
  // opcode and address however long it lasts.
  if (bits_.size() == kMicrowireOpcodeBits + part_.addressBits && field(0, kMicrowireOpcodeBits) == kMicrowireRead) {
    driving_ = true;
    outIndex_ = 0;
    outLevel_ = false;  // the dummy bit before the data
  }
}

// A wrong instruction length is a violation, unless the part is set to drop such instructions;
// then it is counted and noted. The instruction has no effect either way.
void MicrowireEeprom::misframed(const std::string& what) {
  if (!part_.dropsOtherWidths) {
    machine_.violation(what);
    return;
  }
  ++droppedInstructions;
  machine_.note(what + " dropped");
}

// Acts on the collected bits once select drops. With 6 address bits the header is 8 bits and a
// write must hold 24, reported as 25 with the start bit.
void MicrowireEeprom::instructionEnded() {
  if (!part_.present || !started_ || refused_) return;
  const unsigned header = kMicrowireOpcodeBits + part_.addressBits;
  const std::string length = std::to_string(bits_.size() + 1);
  if (bits_.size() < header) {
    misframed("microwire eeprom: instruction of " + length + " bits");
    return;
  }
  const uint32_t opcode = field(0, kMicrowireOpcodeBits);
  const uint32_t address = field(kMicrowireOpcodeBits, part_.addressBits);
  if (opcode == kMicrowireRead) {
    instructions.push_back("read " + hexText(address));
  } else if (opcode == kMicrowireWrite) {
    if (bits_.size() != header + kMicrowireDataBits) {
      misframed("microwire eeprom: write of " + length + " bits");
      return;
    }
    const uint16_t data = static_cast<uint16_t>(field(header, kMicrowireDataBits));
    instructions.push_back("write " + hexText(address) + " " + hexText(data));
    if (!writeEnabled_) {
      ++ignoredWrites;
      machine_.note("microwire eeprom: write without write enable ignored");
      return;
    }
    // Write enable stays set after a write here, unlike on the SPI part; it changes only through
    // the enable and disable instructions.
    store_->set(address, data);
    store_->startWriteCycle();
  } else if (opcode == kMicrowireExtended) {
    // The top two address bits choose the extended instruction and the rest are ignored: with 6
    // address bits, 0b110000 >> 4 is 0b11, enable.
    const uint32_t which = address >> (part_.addressBits - 2);
    if (which != kMicrowireEnable && which != kMicrowireDisable) {
      machine_.violation("microwire eeprom: erase-all and write-all are not modelled");
      return;
    }
    if (bits_.size() != header) {
      misframed("microwire eeprom: instruction of " + length + " bits");
      return;
    }
    writeEnabled_ = which == kMicrowireEnable;
    instructions.push_back(writeEnabled_ ? "enable" : "disable");
  } else {
    machine_.violation("microwire eeprom: erase is not modelled");
  }
}

// ---- Two-wire slave

I2cPinSlave::I2cPinSlave(Machine& machine, NicRegisters& registers, I2cPins pins, I2cBus& bus)
    : machine_(machine),
      pins_(pins),
      bus_(bus),
      watch_(registers, {{pins.reg, pins.clockOut}, {pins.reg, pins.dataOut}, {pins.reg, pins.dataRelease}},
             [this] { linesChanged(); }) {
  watch_.answer({pins_.reg, pins_.clockIn}, [this] { return scl(); });
  watch_.answer({pins_.reg, pins_.dataIn}, [this] { return sda(); });
  masterClock_ = watch_.level({pins_.reg, pins_.clockOut});
  scl_ = scl();
  sda_ = sda();
}

// The clock is high only if the master lets it go and no stretch is running, so a stretched clock
// reads back low although the master has raised it.
bool I2cPinSlave::scl() const {
  return watch_.level({pins_.reg, pins_.clockOut}) && machine_.clock().now() >= stretchUntil_;
}

// An open line: either master bit can release it, and it is high only if the slave is not pulling
// it down too.
bool I2cPinSlave::sda() const {
  const bool released = watch_.level({pins_.reg, pins_.dataRelease}) || watch_.level({pins_.reg, pins_.dataOut});
  return released && !pulling_;
}

void I2cPinSlave::linesChanged() {
  const bool master = watch_.level({pins_.reg, pins_.clockOut});
  // A stretch armed by an acknowledge begins when the master next raises the clock. scl() stays
  // low until it ends, so the timer calls this method again then and the rising edge is decoded at
  // that point.
  if (master && !masterClock_ && stretchPending_) {
    stretchPending_ = false;
    stretchUntil_ = machine_.clock().now() + clockStretchNs;
    machine_.clock().at(stretchUntil_, [this] { linesChanged(); });
  }
  masterClock_ = master;
  const bool clock = scl();
  const bool data = sda();
  // Data moving while the clock stays high is a start when it falls and a stop when it rises. If
  // clock and data change in one write, the clock edge wins and the data is just the new bit.
  if (scl_ && clock && sda_ != data) {
    if (!data) {
      start();
    } else {
      phase_ = Phase::Idle;  // stop
      pulling_ = false;
    }
  } else if (!scl_ && clock) {
    risingEdge(data);
  } else if (scl_ && !clock) {
    fallingEdge();
  }
  scl_ = clock;
  // Read again because the handlers may have changed pulling_; the next comparison has to begin
  // from the line as it now stands.
  sda_ = sda();
}

// Also takes a repeated start from any phase. The stored offsets are kept, so a master can write
// an offset, start again and read from it. A missing semaphore is reported, but the transfer goes
// on.
void I2cPinSlave::start() {
  if (pins_.owner.bit != 0 && !watch_.level(pins_.owner))
    machine_.violation("i2c: transfer started without the bus semaphore");
  phase_ = Phase::Address;
  bit_ = 0;
  shift_ = 0;
  pulling_ = false;
  stretchPending_ = false;
}

void I2cPinSlave::risingEdge(bool sda) {
  switch (phase_) {
    case Phase::Idle:
    case Phase::Ignore:
      return;
    case Phase::Read:
      if (bit_ == 8) masterAcked_ = !sda;  // the master's acknowledge
      ++bit_;
      return;
    default:
      // The ninth clock is the acknowledge; it is counted but must not be shifted into the byte.
      if (bit_ < 8) shift_ = static_cast<uint8_t>(shift_ << 1 | (sda ? 1 : 0));
      ++bit_;
      return;
  }
}

void I2cPinSlave::fallingEdge() {
  switch (phase_) {
    case Phase::Idle:
    case Phase::Ignore:
      return;
    case Phase::Read:
      if (bit_ >= 1 && bit_ <= 7) {
        // Bit 7 went out when the byte was loaded, so after rising edge 1 the falling edge puts
        // out bit 6, and after edge 7 bit 0. A zero is sent by pulling the line low.
        pulling_ = (byte_ >> (7 - bit_) & 1) == 0;
      } else if (bit_ == 8) {
        pulling_ = false;
      } else if (bit_ == 9) {
        if (masterAcked_) {
          loadReadByte();
        } else {
          phase_ = Phase::Ignore;
          pulling_ = false;
        }
      }
      return;
    default:
      if (bit_ == 8) {
        byteReceived();
      } else if (bit_ == 9) {
        // The acknowledge is released before the phase moves on, because loadReadByte may pull the
        // line again at once for the first data bit.
        pulling_ = false;
        bit_ = 0;
        shift_ = 0;
        if (!acking_) {
          phase_ = Phase::Ignore;
        } else if (phase_ == Phase::Address) {
          phase_ = reading_ ? Phase::Read : Phase::Offset;
          if (reading_) loadReadByte();
        } else {
          phase_ = Phase::Write;
        }
      }
      return;
  }
}

void I2cPinSlave::byteReceived() {
  // Dropping the read/write bit lets 0xA0 and 0xA1 share one offset, so a read continues where the
  // write left it.
  const uint8_t device = address_ & 0xFE;
  if (phase_ == Phase::Address) {
    address_ = shift_;
    reading_ = (shift_ & 1) != 0;
    acking_ = bus_.at(shift_) != nullptr;
  } else if (phase_ == Phase::Offset) {
    offsets_[device] = shift_;
    acking_ = true;
  } else {
    I2cTarget* target = bus_.at(address_);
    uint8_t& offset = offsets_[device];
    acking_ = target != nullptr && target->writeByte(offset, shift_);
    // The offset moves on even when the target refuses the byte, and it wraps from 0xFF to 0. A
    // refusal leaves the slave ignoring the bus until the next start or stop.
    ++offset;
    if (acking_) ++bytesWritten;
  }
  pulling_ = acking_;
  if (acking_ && clockStretchNs != 0) stretchPending_ = true;
}

void I2cPinSlave::loadReadByte() {
  I2cTarget* target = bus_.at(address_);
  uint8_t& offset = offsets_[address_ & 0xFE];
  // A failed read sends 0xFF, which looks the same as a line nobody pulls. The offset and
  // bytesRead advance on loading, before the master has clocked the byte out.
  if (target == nullptr || !target->readByte(offset, byte_)) byte_ = 0xFF;
  ++offset;
  ++bytesRead;
  bit_ = 0;
  pulling_ = (byte_ & 0x80) == 0;
}

// ---- Management frames

MdioPinFrames::MdioPinFrames(Machine& machine, NicRegisters& registers, MdioPins pins, MdioBus& bus)
    : machine_(machine),
      pins_(pins),
      bus_(bus),
      watch_(registers,
             {{pins.reg, pins.data}, {pins.reg, pins.clock}, {pins.reg, pins.dataOutput}, {pins.reg, pins.clockOutput}},
             [this] { pinsChanged(); }) {
  watch_.answer({pins_.reg, pins_.data}, [this] {
    // While the MAC drives the line it reads back its own data bit. Otherwise the line floats high
    // unless a PHY is answering.
    if (macDrives()) return watch_.level({pins_.reg, pins_.data});
    return !answering_ || phyLevel_;
  });
  mdc_ = clockLevel();
}

bool MdioPinFrames::macDrives() const { return watch_.level({pins_.reg, pins_.dataOutput}); }

// A clock pin that is not switched to output counts as low, so enabling the output with the clock
// bit already set makes a rising edge.
bool MdioPinFrames::clockLevel() const {
  const bool driven = pins_.clockOutput == 0 || watch_.level({pins_.reg, pins_.clockOutput});
  return driven && watch_.level({pins_.reg, pins_.clock});
}

void MdioPinFrames::pinsChanged() {
  const bool clock = clockLevel();
  if (clock && !mdc_) risingEdge();
  mdc_ = clock;
}

// Until a complete preamble has been seen, resyncing_ keeps the remains of the rejected frame from
// being reported as further short preambles.
void MdioPinFrames::reject(const std::string& what) {
  machine_.violation("mdio: " + what);
  state_ = State::Preamble;
  ones_ = 0;
  resyncing_ = true;
}

void MdioPinFrames::risingEdge() {
  const bool mac = macDrives();
  const bool bit = mac ? watch_.level({pins_.reg, pins_.data}) : !answering_ || phyLevel_;
  switch (state_) {
    case State::Preamble:
      if (bit) {
        ++ones_;
        return;
      }
      // Zeros with no ones before them are idle clocks and pass silently. More than 32 ones are
      // accepted.
      if (ones_ < kMdioPreambleBits) {
        if (ones_ > 0 && !resyncing_) reject("frame after a preamble of " + std::to_string(ones_) + " bits");
        ones_ = 0;
        return;
      }
      resyncing_ = false;
      state_ = State::Header;
      count_ = 1;  // the start's first bit
      shift_ = 0;
      return;
    case State::Header:
      shift_ = shift_ << 1 | (bit ? 1 : 0);
      ++count_;
      // The start's first 0 was consumed in the preamble state, so at bit 2 the shift register is
      // 1 for start 01 and 0 for 00.
      if (count_ == 2 && shift_ != kMdioStart) {
        reject("start 00: clause-45 frames are not decoded here");
      } else if (count_ == 4 && (shift_ & 3) != kMdioWrite && (shift_ & 3) != kMdioRead) {
        reject("opcode " + std::to_string(shift_ & 3));
      } else if (count_ == kMdioHeaderBits) {
        // A read of register 2 at PHY 1 arrives as 01 10 00001 00010, or 0x1822: bits 10-11 hold
        // the opcode, 5-9 the PHY and 0-4 the register.
        phy_ = static_cast<uint8_t>(shift_ >> 5 & 0x1F);
        reg_ = static_cast<uint8_t>(shift_ & 0x1F);
        count_ = 0;
        if ((shift_ >> 10 & 3) == kMdioWrite) {
          state_ = State::WriteTail;
          shift_ = 0;
        } else {
          state_ = State::Answer;
          answer_ = 0xFFFF;
          answered_ = bus_.read22(phy_, reg_, answer_);
          // With no answer the line is left floating, so the MAC sees a 1 in the turnaround and
          // all ones as data.
          if (!answered_) answer_ = 0xFFFF;
          clashed_ = false;
        }
      }
      return;
    case State::WriteTail:
      shift_ = shift_ << 1 | (bit ? 1 : 0);
      ++count_;
      if (count_ == 2 && shift_ != kMdioWriteTurnaround) {
        reject("write turnaround " + std::to_string(shift_));
      } else if (count_ == kMdioWriteTail) {
        // The cast drops the two turnaround bits above the 16 data bits.
        bus_.write22(phy_, reg_, static_cast<uint16_t>(shift_));
        ++framesDone;
        state_ = State::Preamble;
        ones_ = 0;
      }
      return;
    case State::Answer:
      ++count_;
      // The MAC must turn its data pin to input before the first clock after the header. The clash
      // is reported once per frame, and the frame still runs to its end.
      if (mac && !clashed_) {
        clashed_ = true;
        machine_.violation("mdio: the MAC drives the data line while PHY " + std::to_string(phy_) +
                           " answers register " + std::to_string(reg_));
      }
      // The PHY drives each bit after a rising edge: the turnaround's 0,
      // then the data from bit 15 down, then lets the line go.
      if (count_ == 1) {
        answering_ = answered_;
        phyLevel_ = false;
      } else if (count_ < kMdioAnswerEdges) {
        // Edge 2 puts out bit 17 - 2 = 15 and edge 17 puts out bit 0; edge 18 releases the line
        // and completes the frame.
        phyLevel_ = (answer_ >> (kMdioAnswerEdges - 1 - count_) & 1) != 0;
      } else {
        answering_ = false;
        phyLevel_ = true;
        ++framesDone;
        state_ = State::Preamble;
        ones_ = 0;
      }
      return;
  }
}

}  // namespace sim
