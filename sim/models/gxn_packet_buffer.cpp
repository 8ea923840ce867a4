/*
 * Keeps three dword arrays behind a register file and reaches them two ways, through a mapped
 * window and through 16-byte line commands. Both ways turn a register access into a buffer number
 * and a byte, check it against the size the allocation registers give at that moment, and then
 * touch the same storage. Reprogramming the allocation therefore moves the limits but not the
 * contents. The descriptor caches are separate arrays, which the register hooks only read.
 */
#include "sim/models/gxn_packet_buffer.h"

#include <cstdio>
#include <string>

namespace sim {

namespace {

constexpr uint32_t kAllocation = 0x01000;
constexpr uint32_t kRxSize = 0x02404;
constexpr uint32_t kTxSize = 0x03404;
constexpr uint32_t kSwitchSize = 0x03004;
constexpr uint32_t kPage = 0x03400;
constexpr uint32_t kLineData = 0x03110;
constexpr uint32_t kCachePages[] = {0x025FC, 0x035FC};
constexpr uint32_t kCacheWindows[] = {0x06000, 0x07000};
constexpr uint32_t kLineSpan = 1u << 18;  // the line register's 18 address bits
constexpr uint32_t kKb = 1024;
constexpr unsigned kPorts = 4;

uint32_t field(uint32_t value, unsigned low, unsigned width) { return (value >> low) & ((1u << width) - 1); }
// The whole register value is the code, so a code of 11 or more gives an empty buffer and each
// access to it is then a violation.
uint32_t encoded(uint32_t code, const uint32_t (&kb)[11]) { return code < 11 ? kb[code] * kKb : 0; }

GxnPacketBuffer::Sizing sizingOf(unsigned type) {
  if (type == 26) return GxnPacketBuffer::Sizing::kSplit;
  if (type >= 27 && type <= 29) return GxnPacketBuffer::Sizing::kEncoded;
  if (type >= 30) return GxnPacketBuffer::Sizing::kFields;
  return GxnPacketBuffer::Sizing::kAllocation;
}

}  // namespace

GxnPacketBuffer::GxnPacketBuffer(Machine& machine, NicRegisters& registers, unsigned type)
    : paged(type == 25), sizing(sizingOf(type)), machine_(machine), registers_(registers) {
  // Storage covers the full reach of a line address whatever the configured size, so a later
  // change of the allocation needs no resizing.
  for (auto& b : buffers_) b.assign(kLineSpan / 4, 0);
  for (auto& c : caches) c.assign(kCacheDwords, 0);
  for (uint32_t offset : {kAllocation, kRxSize, kTxSize, kSwitchSize, kPage, kCachePages[0], kCachePages[1]})
    registers.defineIfNew(offset);
  registers.define(kLineAccess);
  registers.defineArray(kLineData, 4);
  registers.onWrite(kLineAccess, [this](uint32_t value) { line(value); });

  // The window covers the BAR above it (64 KiB) or one page, on the families
  // sized by 0x01000 only: the later ones reach their buffers by lines alone
  // and keep registers of their own there (the flash-less family's FLSW
  // interface). A register the family model already keeps there stays the
  // family's.
  const uint32_t windowDwords = sizing != Sizing::kAllocation ? 0 : (paged ? 4096 : 0x10000) / 4;
  for (uint32_t i = 0; i < windowDwords; ++i) {
    const uint32_t offset = kWindow + 4 * i;
    if (registers.defined(offset)) continue;
    registers.define(offset);
    // Receive and transmit lie end to end in the window, and the border is worked out on each
    // access. With 34 KB of receive, window byte 0x8804 is transmit byte 4. A read past the end
    // gives 0.
    registers.onRead(offset, [this, offset](uint32_t) {
      const uint32_t byte = windowByte(offset);
      const unsigned select = byte < bufferBytes(0) ? 0 : 1;
      const uint32_t at = select == 0 ? byte : byte - bufferBytes(0);
      return inBuffer(select, at, "window read") ? dword(select, at) : 0u;
    });
    registers.onWrite(offset, [this, offset](uint32_t value) {
      const uint32_t byte = windowByte(offset);
      const unsigned select = byte < bufferBytes(0) ? 0 : 1;
      const uint32_t at = select == 0 ? byte : byte - bufferBytes(0);
      if (inBuffer(select, at, "window write")) setDword(select, at, value);
    });
  }

  for (unsigned k = 0; k < 2; ++k) {
    registers.defineArray(kCacheWindows[k], 1024);
    for (uint32_t i = 0; i < 1024; ++i)
      registers.onRead(kCacheWindows[k] + 4 * i, [this, k, i](uint32_t) {
        // The page is taken at read time: page 2 with i = 5 reads dword 2053.
        return caches[k][(registers_.value(kCachePages[k]) & 0x3) * 1024 + i];
      });
  }
}

// Decoded from the registers on each call. Under kAllocation, 0x000E0022 gives 34 KB of receive
// and 14 KB of transmit; under kEncoded, a receive code of 0 gives 4 * 36 = 144 KB.
uint32_t GxnPacketBuffer::bufferBytes(unsigned select) const {
  static constexpr uint32_t kRxKb[11] = {36, 72, 144, 1, 2, 4, 8, 16, 35, 70, 140};
  static constexpr uint32_t kTxKb[11] = {20, 40, 80, 1, 2, 4, 8, 16, 19, 38, 76};
  const uint32_t rx = registers_.value(kRxSize), tx = registers_.value(kTxSize);
  switch (sizing) {
    case Sizing::kAllocation: {
      const uint32_t pba = registers_.value(kAllocation);
      return select == 0 ? field(pba, 0, 10) * kKb : select == 1 ? field(pba, 16, 16) * kKb : 0;
    }
    case Sizing::kSplit: {
      const uint32_t sw = registers_.value(kSwitchSize);
      if (select == 0) return (field(rx, 0, 7) + field(rx, 16, 7)) * kKb;
      if (select == 1) return (field(tx, 0, 6) + field(tx, 16, 6)) * kKb;
      return (field(sw, 0, 5) + field(sw, 16, 5)) * kKb;
    }
    case Sizing::kEncoded:  // one buffer of each kind for the card's ports
      return select == 0 ? kPorts * encoded(rx, kRxKb) : select == 1 ? kPorts * encoded(tx, kTxKb) : 0;
    case Sizing::kFields:  // one space: receive, management receive, transmit, management transmit
      if (select != 0) return 0;
      return (field(rx, 0, 6) + field(rx, 6, 6) + field(tx, 0, 6) + field(tx, 6, 6) + field(tx, 12, 6) +
              field(tx, 18, 6) + field(tx, 24, 6)) *
             kKb;
  }
  return 0;
}

// No bounds check here: the hooks call inBuffer first. The byte address is rounded down to its
// dword.
uint32_t GxnPacketBuffer::dword(unsigned select, uint32_t byte) const { return buffers_[select][byte / 4]; }
void GxnPacketBuffer::setDword(unsigned select, uint32_t byte, uint32_t value) { buffers_[select][byte / 4] = value; }

// The select test must come first, since a line command's two bits can also say 3. The kLineSpan
// test keeps the index inside the storage when the registers claim more, as seven 6-bit fields of
// KB can.
bool GxnPacketBuffer::inBuffer(unsigned select, uint32_t byte, const char* what) const {
  if (select < 3 && byte < bufferBytes(select) && byte < kLineSpan) return true;
  char text[96];
  std::snprintf(text, sizeof text, "packet buffer: %s of byte 0x%x beyond buffer %u", what, byte, select);
  machine_.violation(text);
  return false;
}

// With page 3, offset 0x10010 is byte 0x3010.
uint32_t GxnPacketBuffer::windowByte(uint32_t offset) const {
  const uint32_t within = offset - kWindow;
  return paged ? (registers_.value(kPage) * 4096 + within) : within;
}

// Runs one line command; 0x40080010 reads transmit bytes 0x10-0x1F into the data registers. For a
// write the four data registers must be filled beforehand, because the command copies them at
// once. The command is logged before the checks, so rejected ones appear in lineAccesses too.
void GxnPacketBuffer::line(uint32_t value) {
  lineAccesses.push_back(value);
  const unsigned select = field(value, 19, 2);
  const uint32_t address = field(value, 0, 18) & ~0xFu;  // the hardware takes whole lines
  const bool read = (value & (1u << 30)) != 0, write = (value & (1u << 31)) != 0;
  if (read == write) {
    machine_.violation("packet buffer: line access neither a read nor a write");
    return;
  }
  // Checking the first byte is enough: sizes are whole KB and the address is a multiple of 16, so
  // a line that starts inside also ends inside.
  if (!inBuffer(select, address, read ? "line read" : "line write")) return;
  for (uint32_t i = 0; i < 4; ++i) {
    if (read)
      registers_.set(kLineData + 4 * i, dword(select, address + 4 * i));
    else
      setDword(select, address + 4 * i, registers_.value(kLineData + 4 * i));
  }
}

}  // namespace sim
