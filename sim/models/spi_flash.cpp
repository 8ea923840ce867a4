/*
 * Turns frames clocked in on the pins into flash commands and applies them to the contents. For a
 * command that answers, answerAfter gives the bits before data out, answerStarts checks for a busy
 * chip and answerByte computes each byte; frameEnded hands kept frames to execute. A new program
 * or erase needs the write-enable latch set and block protection clear; it then changes the
 * contents and starts a busy time on the machine's clock, which later commands are checked
 * against.
 */
#include "sim/models/spi_flash.h"

#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kWriteDisable = 0x04;
constexpr uint8_t kEnableStatusWrite = 0x50;
constexpr uint8_t kWriteStatus = 0x01;
constexpr uint8_t kReadStatus = 0x05;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kFastRead = 0x0B;  // a dummy byte after the address
constexpr uint8_t kPageProgram = 0x02;
constexpr uint8_t kAutoIncrement = 0xAF;
constexpr uint8_t kJedecId = 0x9F;
constexpr uint8_t kId90 = 0x90;
constexpr uint8_t kIdAB = 0xAB;
constexpr uint8_t kId15 = 0x15;
constexpr uint8_t kProtectionBits = 0x3C;
// Bits 2 to 5 and 7. Bits 0 and 1 must stay out of the stored status, since status() makes them
// from the busy time and the latch.
constexpr uint8_t kStatusWritable = 0xBC;

// The bits clocked before data out starts, for the commands that answer.
unsigned headerBits(uint8_t opcode) {
  switch (opcode) {
    case kJedecId:
    case kReadStatus:
    case kId15:
      return 8;
    case kRead:
    case kId90:
    case kIdAB:
      return 32;
    case kFastRead:
      return 40;
    default:
      return 0;
  }
}

// A short id repeats for as long as the host clocks: of two bytes, index 2 gives the first again.
// A part without the id reads 0xFF.
uint8_t cycled(const std::vector<uint8_t>& bytes, size_t index) {
  return bytes.empty() ? 0xFF : bytes[index % bytes.size()];
}

}  // namespace

SpiFlashChip::SpiFlashChip(Machine& machine, NicRegisters& registers, SpiPins pins, SpiFlashPart part)
    : contents(part.size, 0xFF),
      machine_(machine),
      part_(std::move(part)),
      slave_(machine, registers, pins, *this, "spi flash") {
  if (part_.powersUpProtected) statusBits_ = kProtectionBits;
}

bool SpiFlashChip::busy() const {
  // busyUntil_ never returns to 0, so a stuck part is idle until its first program, erase or
  // status write and busy for good after it.
  if (part_.stuckBusy && busyUntil_ != 0) return true;
  return machine_.clock().now() < busyUntil_;
}

uint8_t SpiFlashChip::status() const {
  return static_cast<uint8_t>((busy() ? 0x01 : 0) | (writeEnabled_ ? 0x02 : 0) | statusBits_);
}

std::vector<std::string> SpiFlashChip::frameTexts(size_t from) const { return sim::frameTexts(frames, from); }

// 0 stands for no answer: an absent chip, an empty frame or a command that sends nothing back.
unsigned SpiFlashChip::answerAfter(const std::vector<uint8_t>& in) const {
  return !part_.present || in.empty() ? 0 : headerBits(in[0]);
}

void SpiFlashChip::answerStarts(const std::vector<uint8_t>& in) {
  // Read status is exempt because polling it is how the host learns that the busy time is over.
  if (in[0] != kReadStatus && busy()) machine_.violation("spi flash: command " + hexText(in[0]) + " while busy");
}

uint8_t SpiFlashChip::answerByte(const std::vector<uint8_t>& in, size_t index) const {
  switch (in[0]) {
    case kJedecId:
      return part_.jedecId && index < 3 ? (*part_.jedecId)[index] : 0xFF;
    case kReadStatus:
      return status();
    case kRead:
    case kFastRead:
      // A read running past the last byte goes on from address 0.
      return contents[(address(in) + index) % contents.size()];
    case kId90:
      return cycled(part_.id90, index);
    case kIdAB:
      return cycled(part_.idAB, index);
    case kId15:
      return cycled(part_.id15, index);
    default:
      return 0xFF;
  }
}

uint32_t SpiFlashChip::address(const std::vector<uint8_t>& bytes) const {
  if (bytes.size() < 4) return 0;
  return static_cast<uint32_t>(bytes[1]) << 16 | static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

void SpiFlashChip::frameEnded(const std::vector<uint8_t>& in, unsigned bits) {
  if (part_.present && keepFrame(machine_, "spi flash", frames, in, bits, answerAfter(in))) execute(in);
}

// Gate for a new program or erase. A refusal for protection also drops the latch, so the host must
// send write enable again after lifting the protection.
bool SpiFlashChip::acceptsWrite(const char* what) {
  if (!writeEnabled_) {
    ++ignoredWrites;
    machine_.note(std::string("spi flash: ") + what + " without write enable ignored");
    return false;
  }
  if ((statusBits_ & kProtectionBits) != 0) {
    ++ignoredWrites;
    writeEnabled_ = false;
    machine_.note(std::string("spi flash: ") + what + " on a protected chip ignored");
    return false;
  }
  return true;
}

void SpiFlashChip::startBusy(uint64_t ns) {
  busyUntil_ = machine_.clock().now() + ns;
  busyNs += ns;
}

void SpiFlashChip::program(uint32_t address, const uint8_t* data, size_t count) {
  // The AND lets a program turn ones into zeros but not back: 0xF0 programmed with 0x3C leaves
  // 0x30. Getting ones again takes an erase.
  for (size_t i = 0; i < count; ++i) contents[(address + i) % contents.size()] &= data[i];
  ++programs;
}

void SpiFlashChip::execute(const std::vector<uint8_t>& bytes) {
  const uint8_t opcode = bytes[0];
  if (busy()) {
    machine_.violation("spi flash: command " + hexText(opcode) + " while busy");
    return;
  }
  auto expectLength = [&](size_t length) {
    if (bytes.size() == length) return true;
    machine_.violation("spi flash: command " + hexText(opcode) + " of " + std::to_string(bytes.size()) + " bytes");
    return false;
  };
  if (opcode == kWriteEnable) {
    if (expectLength(1)) writeEnabled_ = true;
  } else if (opcode == kWriteDisable) {
    if (!expectLength(1)) return;
    // Nothing else ends an auto-increment run; until this command, each further 0xAF frame
    // continues at the next address.
    writeEnabled_ = false;
    autoIncrementActive_ = false;
  } else if (opcode == kEnableStatusWrite && part_.statusWriteEnable) {
    if (expectLength(1)) statusWriteEnabled_ = true;
  } else if (opcode == kWriteStatus) {
    if (!expectLength(2)) return;
    // Either enable is enough, and both are used up below. Protection is not checked here, since
    // this write is what lifts it: a data byte of 0 clears all the protection bits.
    if (!writeEnabled_ && !statusWriteEnabled_) {
      ++ignoredWrites;
      return;
    }
    statusBits_ = bytes[1] & kStatusWritable;
    writeEnabled_ = false;
    statusWriteEnabled_ = false;
    startBusy(part_.statusWriteNs);
  } else if (opcode == kPageProgram) {
    if (bytes.size() < 5) {
      machine_.violation("spi flash: page program without data");
      return;
    }
    if (!acceptsWrite("page program")) return;
    const uint32_t at = address(bytes);
    const size_t count = bytes.size() - 4;
    const uint32_t pageStart = at - at % part_.pageSize;
    // With 256-byte pages, 32 bytes at 0x1F0 give 0xF0 + 32 = 272, past 256: the first 16 land at
    // 0x1F0-0x1FF and the rest wrap to 0x100-0x10F.
    if (at % part_.pageSize + count > part_.pageSize)
      machine_.violation("spi flash: page program at " + hexText(at) + " of " + std::to_string(count) +
                         " bytes crosses a page");
    // As the part does: the address wraps within the page.
    for (size_t i = 0; i < count; ++i)
      contents[(pageStart + (at - pageStart + i) % part_.pageSize) % contents.size()] &= bytes[4 + i];
    ++programs;
    writeEnabled_ = false;
    startBusy(part_.pageProgramNs);
  } else if (opcode == kAutoIncrement && part_.autoIncrement) {
    if (!autoIncrementActive_) {
      // The first frame carries opcode, address and one data byte; later ones only opcode and
      // data. The length is tested first, so a malformed frame is not counted as an ignored write.
      // The latch stays set during the run.
      if (!expectLength(5) || !acceptsWrite("auto-increment program")) return;
      autoIncrementActive_ = true;
      autoIncrementAddress_ = address(bytes);
      program(autoIncrementAddress_++, &bytes[4], 1);
    } else {
      if (!expectLength(2)) return;
      program(autoIncrementAddress_++, &bytes[1], 1);
    }
    startBusy(part_.byteProgramNs);
  } else if (auto erase = part_.eraseOpcodes.find(opcode); erase != part_.eraseOpcodes.end()) {
    // A size of 0 is a chip erase, sent without an address. Otherwise any address inside a block
    // selects it: 0x12345 with 4 KiB blocks erases from 0x12000.
    const uint32_t size = erase->second;
    if (!expectLength(size == 0 ? 1 : 4) || !acceptsWrite("erase")) return;
    // As the part does: an address past the chip wraps to its start.
    const uint32_t start = size == 0 ? 0 : address(bytes) % contents.size() / size * size;
    const uint32_t length = size == 0 ? static_cast<uint32_t>(contents.size()) : size;
    for (uint32_t i = start; i < start + length && i < contents.size(); ++i) contents[i] = 0xFF;
    ++erases;
    writeEnabled_ = false;
    startBusy(size == 0 ? part_.chipEraseNs : part_.sectorEraseNs);
  }
  // Any other opcode means nothing to this part.
}

}  // namespace sim
