/*
 * Models a two-port controller whose EEPROM, flash, indexed registers and PHYs are reached through
 * each port's register window. attach() hooks a window to the handlers, which run serial exchanges
 * with the parts or pass address/data pairs on to the indexed registers, where MDIO commands
 * start. The windows share one indexed file, one flash engine with its data latches, one EEPROM
 * and one PHY bus, so work through one port shows on the other. Completion follows the virtual
 * clock: callbacks clear command bits, while flash status is worked out from a deadline at each
 * read.
 */
#include "sim/models/pvx_controller.h"

#include <array>

#include "sim/models/hex_text.h"

namespace sim {

namespace {

// The window's registers.
constexpr uint32_t kEepromCommand = 0x20;
constexpr uint32_t kEepromData = 0x24;
constexpr uint32_t kFlashCommand = 0x28;
constexpr uint32_t kFlashData = 0x2C;
constexpr uint32_t kPortControl = 0x30;
constexpr uint32_t kWqeDoorbell = 0x40;
constexpr uint32_t kCqDoorbell = 0x44;
// A pair is an address register with its data register 4 above: pair 0 at 0x50 and 0x54, pair 1 at
// 0x58 and 0x5C.
constexpr uint32_t kPairBase = 0x50;

constexpr uint32_t kPvxEepromRead = 1u << 16;
constexpr uint32_t kPvxEepromWrite = 1u << 17;
constexpr uint32_t kFlashBusy = 0x1;
constexpr uint32_t kFlashFifoReady = 0x2;
constexpr uint64_t kFlashCommandNs = 2 * kMicrosecond;
// Must stay a power of two, since flashCommand() aligns the line with a mask.
constexpr uint32_t kReadAhead = 256;

// The indexed registers.
constexpr uint32_t kMdioCommand = 0x2084;
constexpr uint32_t kMdioStatus = 0x21F0;
constexpr uint32_t kLinkStatus[2] = {0x2800, 0x2A00};
constexpr uint32_t kLaneStatus[2] = {0x280C, 0x2A0C};
constexpr uint32_t kLinkUp = 0x0F0F0000;
constexpr uint32_t kLanesInSync = 0xF;

// The controller's own lines: the EEPROM on register 0, the flash on 4.
constexpr uint32_t kSck = 0x1;
constexpr uint32_t kCs = 0x2;
constexpr uint32_t kSi = 0x4;
constexpr uint32_t kSo = 0x8;
constexpr SerialPins kEepromPins{0x0, kSck, kCs, 0x0, kSi, kSo, 0};
constexpr SerialPins kFlashPins{0x4, kSck, kCs, 0x4, kSi, kSo, 0};

// The result is a byte, so a field wider than eight bits would lose its top.
constexpr uint8_t field(uint32_t word, unsigned shift, unsigned bits) {
  return static_cast<uint8_t>(word >> shift & ((1u << bits) - 1));
}

// Sends the address high byte first and drops bits above 23: 0x012345 follows the opcode as 01 23
// 45.
std::vector<uint8_t> withAddress(uint8_t opcode, uint32_t address) {
  return {opcode, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
          static_cast<uint8_t>(address)};
}

}  // namespace

SpiFlashPart pvxFlashPart() {
  SpiFlashPart part;
  // The same constant sizes the contents in the constructor, so the part and its bytes agree in
  // length.
  part.size = kPvxFlashSize;
  part.jedecId = std::array<uint8_t, 3>{0x20, 0x20, 0x14};
  part.eraseOpcodes = {{0xD8, kPvxFlashSector}, {0xC7, 0}};
  part.pageProgramNs = 20 * kMicrosecond;
  part.statusWriteNs = 50 * kMicrosecond;
  part.sectorEraseNs = 2 * kMillisecond;
  part.chipEraseNs = 20 * kMillisecond;
  return part;
}

// Clause-45 and clause-22 frames from the MDIO command word: bits 31:30
// start (00 clause 45, 01 clause 22), 29:28 operation, 27:23 PHY address,
// 22:18 MMD or register, 17:16 10b, 15:0 address or data. A clause-45
// frame sets the completion bit when it ends.
class PvxController::MdioFrontEnd : public BusCommand {
 public:
  MdioFrontEnd(Machine& machine, NicRegisters& indexed, MdioBus& bus)
      : BusCommand(machine, indexed, kMdioCommand, "pvx MDIO"), bus_(bus) {
    // The hook needs kMdioCommand defined beforehand, which is why the constructor calls
    // defineIndexed() before it creates this object.
    indexed.onWrite(kMdioCommand, [this](uint32_t value) {
      if (idle(value)) run(kMdioFrameNs);
    });
  }

 private:
  void end(uint32_t command, std::optional<CommandFault>) override {
    const uint8_t start = field(command, 30, 2);
    const uint8_t op = field(command, 28, 2);
    const uint8_t address = field(command, 23, 5);
    const uint8_t device = field(command, 18, 5);
    const uint16_t data = static_cast<uint16_t>(command);
    // Reported only; the frame still goes to the bus.
    if (field(command, 16, 2) != 2) violation("command " + hexText(command) + " without 10b in bits 17:16");
    uint16_t value = 0xFFFF;
    if (start == 0) {
      switch (op) {
        case 0:
          bus_.address45(address, device, data);
          break;
        case 1:
          bus_.write45(address, device, data);
          break;
        case 3:
          bus_.read45(address, device, value);
          // Read data replaces the low half of the command word, so the product fetches it from
          // the register it wrote.
          registers_.set(kMdioCommand, (command & 0xFFFF0000) | value);
          break;
        default:
          violation("clause-45 operation " + std::to_string(op));
          break;
      }
      // Reached after an unknown operation too, so a poller sees completion although nothing went
      // to the bus.
      registers_.raise(kMdioStatus, 0x1);
      return;
    }
    // Clause 22 has operations 1 (write) and 2 (read); other words are dropped without reaching
    // the bus.
    if (start != 1 || op == 0 || op == 3) {
      violation("command " + hexText(command) + " is no frame");
      return;
    }
    if (op == 1) {
      bus_.write22(address, device, data);
    } else {
      // value starts as 0xFFFF and goes into the low half of the command word. kMdioStatus is not
      // raised on this path.
      bus_.read22(address, device, value);
      registers_.set(kMdioCommand, (command & 0xFFFF0000) | value);
    }
  }

  MdioBus& bus_;
};

PvxController::PvxController(Machine& machine, PvxControllerOptions options)
    : machine_(machine), options_(std::move(options)), indexed_(machine), pins_(machine), phyBus_(machine) {
  defineIndexed();
  pins_.define(kEepromPins.clockRegister, {kCs, kSo});
  pins_.define(kFlashPins.clockRegister, {kCs, kSo});
  eepromStore_ = std::make_shared<EepromStore>(machine, kPvxEepromWords, kPvxEepromWriteNs);
  // An image counts only at exactly the full length. A shorter or longer one is ignored, not
  // padded or cut, and the words read as erased, 0xFFFF.
  if (options_.eeprom.size() == kPvxEepromWords)
    eepromStore_->words = options_.eeprom;
  else
    std::fill(eepromStore_->words.begin(), eepromStore_->words.end(), 0xFFFF);
  eepromPart_ = std::make_unique<SpiEeprom>(machine, pins_, kEepromPins, SpiEepromPart{16, 32, true}, eepromStore_);
  flash_ = std::make_unique<SpiFlashChip>(machine, pins_, kFlashPins, pvxFlashPart());
  // Same rule as for the EEPROM: a full-size image or erased bytes.
  if (options_.flash.size() == kPvxFlashSize)
    flash_->contents = options_.flash;
  else
    flash_->contents.assign(kPvxFlashSize, 0xFF);
  mdio_ = std::make_unique<MdioFrontEnd>(machine, indexed_, phyBus_);
}

// Defined here because destroying mdio_ needs the complete MdioFrontEnd class.
PvxController::~PvxController() = default;

BusCommand& PvxController::mdio() { return *mdio_; }

void PvxController::defineIndexed() {
  const RegisterTraits readOnly{0, 0xFFFFFFFF};
  for (uint32_t port = 0; port < 2; ++port) {
    indexed_.define(0x0000 + 8 * port);
    indexed_.define(0x0004 + 8 * port);
    indexed_.define(0x0040 + 8 * port, readOnly);
    // Port 1's block lies 0x200 above port 0's: 0x2000 becomes 0x2200, and the 35 statistics
    // registers from 0x2100 to 0x2188 become 0x2300 to 0x2388.
    const uint32_t block = port * 0x200;
    for (uint32_t reg : {0x2000u, 0x2004u, 0x2008u, 0x200Cu, 0x2010u, 0x2808u}) indexed_.define(block + reg);
    // Statistics, clear on read.
    indexed_.defineArray(block + 0x2100, (0x2188 - 0x2100) / 4 + 1, {0, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0xFFFFFFFF});
    indexed_.define(kLinkStatus[port], readOnly);
    indexed_.define(kLaneStatus[port], readOnly);
    indexed_.onRead(kLinkStatus[port], [this, port](uint32_t stored) {
      // A loss shows once, however the link stands now.
      if (!linkLost_[port]) return stored;
      // Cleared by the read itself. After the link drops and returns, the first read gives 0 and
      // the second gives kLinkUp.
      linkLost_[port] = false;
      return 0u;
    });
  }
  indexed_.define(0x00A0, {options_.resetStatus, 0xFFFFFFFF});
  for (uint32_t reg : {0x08E8u, 0x10C8u, 0x2834u, 0x2A34u, 0x2838u, 0x2A38u, 0x5004u, 0x5008u, 0x5010u, 0x5018u,
                       0x5020u, 0x5800u, 0x6000u, 0x6010u, 0x6018u, 0x6020u, 0x6028u, 0x6030u, 0x6070u, 0x6078u,
                       0x60B8u, 0x60C0u, 0x60C8u, 0x6200u, 0x6204u})
    indexed_.define(reg);
  indexed_.define(kMdioCommand);
  indexed_.define(kMdioStatus, {0, 0, 0x1});
}

bool PvxController::pairAllowed(uint8_t port, unsigned pair, uint32_t reg) {
  // A port uses the pair of its own number, except that the MDIO command goes through pair 0 from
  // both. Port 1 thus reaches 0x2A00 through pair 1 but 0x2084 through pair 0; kMdioStatus has no
  // such exception.
  const unsigned wanted = reg == kMdioCommand ? 0 : port;
  if (pair == wanted) return true;
  machine_.violation("pvx: indexed register " + hexText(reg) + " through pair " + std::to_string(pair) +
                     " on port " + std::to_string(port));
  return false;
}

uint32_t PvxController::pairRead(uint8_t port, unsigned pair) {
  for (const Window& w : windows_) {
    if (w.port != port) continue;
    const uint32_t reg = w.registers->value(kPairBase + 8 * pair);
    // A refused read gives 0 and leaves the indexed register untouched, so nothing latched there
    // is lost.
    if (!pairAllowed(port, pair, reg)) return 0;
    // Goes through read32() and not value(), so that read hooks such as the latched link loss take
    // effect.
    return indexed_.read32(reg);
  }
  return 0;
}

void PvxController::pairWrite(uint8_t port, unsigned pair, uint32_t value) {
  for (const Window& w : windows_) {
    if (w.port != port) continue;
    const uint32_t reg = w.registers->value(kPairBase + 8 * pair);
    // The write hooks of the indexed file run from here, so writing kMdioCommand through a pair
    // starts an MDIO frame.
    if (pairAllowed(port, pair, reg)) indexed_.write32(reg, value);
    return;
  }
}

void PvxController::attach(NicRegisters& window, uint8_t port) {
  // The pointer here and the references in the hooks below do not own the window; it must outlive
  // their use, including pending EEPROM callbacks.
  windows_.push_back({&window, port});
  window.define(kEepromCommand);
  window.define(kEepromData);
  window.define(kFlashCommand);
  window.define(kFlashData);
  window.define(kPortControl);
  window.define(kWqeDoorbell);
  window.define(kCqDoorbell);
  for (unsigned pair = 0; pair < 2; ++pair) {
    window.define(kPairBase + 8 * pair);
    window.define(kPairBase + 8 * pair + 4);
    // port and pair are captured by value, as the loop variable is gone when the hook runs. The
    // indexed address is looked up at access time, so the product sets the address register first.
    window.onRead(kPairBase + 8 * pair + 4, [this, port, pair](uint32_t) { return pairRead(port, pair); });
    window.onWrite(kPairBase + 8 * pair + 4, [this, port, pair](uint32_t value) { pairWrite(port, pair, value); });
  }
  window.onWrite(kEepromCommand, [this, &window](uint32_t value) { eepromCommand(window, value); });
  window.onWrite(kFlashCommand, [this, &window](uint32_t value) { flashCommand(window, value); });
  window.onRead(kFlashCommand, [this](uint32_t stored) { return flashStatus(stored); });
  // Reads and writes of this register use separate latches: a read gives the last flash result,
  // and a written value waits in flashProgram_ for a program command.
  window.onRead(kFlashData, [this](uint32_t) { return flashData_; });
  window.onWrite(kFlashData, [this](uint32_t value) { flashProgram_ = value; });
}

// ---- EEPROM controller

void PvxController::eepromCommand(NicRegisters& window, uint32_t value) {
  const uint32_t bits = value & (kPvxEepromRead | kPvxEepromWrite);
  // Without a command bit the word is merely stored.
  if (bits == 0) return;
  if (bits == (kPvxEepromRead | kPvxEepromWrite)) {
    machine_.violation("pvx EEPROM: read and write at once");
    return;
  }
  const uint32_t index = value & 0xFFFF;
  if (index >= kPvxEepromWords) {
    machine_.violation("pvx EEPROM: word " + hexText(index) + " beyond the part");
    // Drops the command bits so that a poller does not wait for a transfer that was never started.
    window.set(kEepromCommand, value & ~bits);
    return;
  }
  // The part is addressed in bytes, two to a word: word 5 starts at byte 10.
  const uint32_t address = index * 2;
  if (bits == kPvxEepromRead) {
    const std::vector<uint8_t> word =
        eepromPart_->exchange({0x03, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)}, 2);
    // Low byte first, so bytes 0x34, 0x12 make 0x1234. The data is in place at once, while the
    // read bit stays set until eepromReadNs has passed.
    window.set(kEepromData, static_cast<uint32_t>(word[0] | word[1] << 8));
    // A stuck word has its data loaded but keeps its read bit set.
    if (options_.eepromStuck || stuckWord == index) return;
    // The register is read again when the callback fires, so other bits changed in the meantime
    // are kept.
    machine_.clock().after(options_.eepromReadNs, [&window] { window.set(kEepromCommand, window.value(kEepromCommand) & ~kPvxEepromRead); });
    return;
  }
  const uint16_t data = static_cast<uint16_t>(window.value(kEepromData));
  // Write enable has to precede the write opcode 0x02, or the part ignores the write.
  eepromPart_->exchange({0x06});
  eepromPart_->exchange({0x02, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                          static_cast<uint8_t>(data), static_cast<uint8_t>(data >> 8)});
  // The part has already received the write here; only the command bit stays set.
  if (options_.eepromStuck || stuckWord == index || stuckWrite == index) return;
  machine_.clock().after(eepromStore_->writeNs, [this, &window] { eepromWritePoll(window); });
}

// The controller asks the part's status until its write cycle is over.
void PvxController::eepromWritePoll(NicRegisters& window) {
  // Bit 0 of the part's status is its write-in-progress bit. While it is set the poll repeats
  // every 10 microseconds, so the command bit drops only once the part is ready.
  if ((eepromPart_->exchange({0x05}, 1)[0] & 0x01) != 0) {
    machine_.clock().after(10 * kMicrosecond, [this, &window] { eepromWritePoll(window); });
    return;
  }
  window.set(kEepromCommand, window.value(kEepromCommand) & ~kPvxEepromWrite);
}

// ---- Flash engine

uint32_t PvxController::flashStatus(uint32_t stored) const {
  const bool busy = machine_.clock().now() < flashBusyUntil_;
  // These bits are rebuilt at each read, so whatever a command word left in them never shows.
  uint32_t value = stored & ~(kFlashBusy | 0x6u);
  if (busy) value |= kFlashBusy;
  // Busy hides ready. After a command at time t, reads before t + 2 microseconds show busy, and
  // from then on ready unless fifoNotReady is set.
  if (!busy && !fifoNotReady) value |= kFlashFifoReady;
  return value;
}

void PvxController::flashCommand(NicRegisters&, uint32_t value) {
  // The command is dropped whole: nothing reaches the part and the deadline stays as it was.
  if (machine_.clock().now() < flashBusyUntil_) {
    machine_.violation("pvx flash: command " + hexText(value) + " while the engine is busy");
    return;
  }
  // The top byte is the opcode and the rest the address or data: 0x0B001204 reads at 0x001204.
  const uint8_t opcode = static_cast<uint8_t>(value >> 24);
  const uint32_t data = value & 0xFFFFFF;
  // Reads and programs work on whole dwords, so the low two bits are dropped; sector erase uses
  // the address unmasked.
  const uint32_t address = data & 0xFFFFFC;
  // The longest text, a program entry, has 20 characters and a terminator.
  char text[40];
  switch (opcode) {
    case 0x06:
    case 0xC7:
      flash_->exchange({opcode});
      std::snprintf(text, sizeof text, "%02x", opcode);
      break;
    case 0x01:
      flash_->exchange({opcode, static_cast<uint8_t>(data)});
      // Any status write makes the FIFO report ready again.
      fifoNotReady = false;
      std::snprintf(text, sizeof text, "01 %02x", static_cast<unsigned>(data & 0xFF));
      break;
    case 0x05:
      flashData_ = flash_->exchange({opcode}, 1)[0];
      std::snprintf(text, sizeof text, "05");
      break;
    case 0x0B: {
      // The engine reads ahead a line of the part and answers from it.
      if (!readAheadValid_ || address < readAheadBase_ || address >= readAheadBase_ + kReadAhead) {
        // Aligning down to 256 keeps a whole dword inside the line: address 0x001234 loads from
        // 0x001200 and is answered from offset 0x34.
        readAheadBase_ = address & ~(kReadAhead - 1);
        std::vector<uint8_t> frame = withAddress(opcode, readAheadBase_);
        frame.push_back(0);  // the dummy byte
        readAhead_ = flash_->exchange(frame, kReadAhead);
        readAheadValid_ = true;
      }
      const uint8_t* bytes = readAhead_.data() + (address - readAheadBase_);
      flashData_ = static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24);
      std::snprintf(text, sizeof text, "0b %06x", address);
      break;
    }
    case 0x02: {
      // Reported, but the program still goes out at the address rounded down.
      if ((data & 3) != 0) machine_.violation("pvx flash: program at " + hexText(data) + ", not a dword");
      std::vector<uint8_t> frame = withAddress(opcode, address);
      // Low byte to the lowest address, the order the read path uses, so a programmed dword reads
      // back with its bytes in place.
      for (int i = 0; i < 4; ++i) frame.push_back(static_cast<uint8_t>(flashProgram_ >> (8 * i)));
      flash_->exchange(frame);
      std::snprintf(text, sizeof text, "02 %06x = %08x", address, flashProgram_);
      break;
    }
    case 0xD8:
      flash_->exchange(withAddress(opcode, data));
      std::snprintf(text, sizeof text, "d8 %06x", data);
      break;
    default:
      machine_.violation("pvx flash: opcode " + hexText(opcode) + " the engine does not take");
      // Leaves before the deadline and the command list are touched, so the engine stays free.
      return;
  }
  // The line may no longer match the part after these opcodes; keeping it would answer later reads
  // with old bytes.
  if (opcode != 0x0B && opcode != 0x05 && opcode != 0x06) readAheadValid_ = false;
  // Reads are many; only commands that change the part are kept.
  if (opcode != 0x0B && opcode != 0x05) flashCommands.push_back(text);
  // With stuckBusy the deadline is never reached. Clearing the flag later does not free the
  // engine, since the deadline is already stored.
  flashBusyUntil_ = stuckBusy ? UINT64_MAX : machine_.clock().now() + kFlashCommandNs;
}

// ---- PHYs and link

Phy& PvxController::addFirmwarePhy(uint8_t address, PvxPhyFirmware firmware, uint32_t id) {
  Phy& phy = phyBus_.add(address, phyOptions(PhyKind::kClause45, id));
  struct State {
    PvxPhyFirmware firmware;
    uint64_t startedAt = 0;
  };
  // Shared by the hooks below, which run long after this call has returned.
  auto state = std::make_shared<State>(State{firmware, 0});
  // A heartbeat in milliseconds: it moves while the firmware runs and holds the stored value
  // otherwise. Two reads within the same millisecond look alike even when it runs.
  phy.onReadMmd(3, 0xD7EE, [this, state](uint16_t stored) {
    return state->firmware.running ? static_cast<uint16_t>(machine_.clock().now() / kMillisecond) : stored;
  });
  phy.onWriteMmd(1, 0xC300, [this, state](uint16_t value) {
    // A second start is ignored while running, so it cannot push back the moment of readiness.
    if (value == 0x0002 && state->firmware.startable && !state->firmware.running) {
      state->firmware.running = true;
      state->startedAt = machine_.clock().now();
    }
  });
  // Without readyAfter the firmware never becomes ready. Started at 5 ms with readyAfter at 3 ms,
  // it is ready from 8 ms; firmware running from the outset counts from time 0.
  auto ready = [this, state] {
    return state->firmware.running && state->firmware.readyAfter &&
           machine_.clock().now() >= state->startedAt + *state->firmware.readyAfter;
  };
  phy.onReadMmd(3, 0xD7FD, [this, state, ready](uint16_t) {
    // Counts reads before readiness as well as after.
    ++readinessReads;
    if (!ready()) return state->firmware.notReady;
    return uint16_t(state->firmware.link ? 0x0070 : 0x0030);
  });
  // Only bit 15 is overlaid on the stored value, and it needs both the link and readiness.
  phy.onReadMmd(3, 0x0021, [state, ready](uint16_t stored) {
    return static_cast<uint16_t>(state->firmware.link && ready() ? stored | 0x8000 : stored & ~0x8000);
  });
  phy.onReadMmd(7, 0x0030, [state](uint16_t) { return state->firmware.speed; });
  return phy;
}

void PvxController::setLink(uint8_t port, bool up) {
  // The link arrays have two entries, so other ports are ignored.
  if (port > 1) return;
  // Compared before linkUp_ is overwritten, so only a change from up to down records a loss;
  // repeating down adds none.
  if (linkUp_[port] && !up) linkLost_[port] = true;
  linkUp_[port] = up;
  indexed_.set(kLinkStatus[port], up ? kLinkUp : 0);
  indexed_.set(kLaneStatus[port], up ? kLanesInSync : 0);
}

}  // namespace sim
