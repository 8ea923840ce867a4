/*
 * Models the association tables as arrays that are reached only through an index register and a
 * window of data registers. The constructor defines the registers and hooks both index registers;
 * a write there with a command bit copies between the window and the selected entry. Software
 * therefore fills the window before it writes a store command, and reads the window after a load.
 * The table arrays and the store counts are public, so a test can look at them directly.
 */
#include "sim/models/zorbe_ipsec.h"

#include <memory>
#include <string>

namespace sim {

namespace {

constexpr uint32_t kTxSalt = 0x08904;
constexpr uint32_t kTxKey = 0x08908;
constexpr uint32_t kRxAddress = 0x08E04;
constexpr uint32_t kRxSpi = 0x08E14;
constexpr uint32_t kRxIpIndex = 0x08E18;
constexpr uint32_t kRxKey = 0x08E1C;
constexpr uint32_t kRxSalt = 0x08E2C;
constexpr uint32_t kRxMode = 0x08E30;
constexpr uint32_t kRead = 1u << 30;
constexpr uint32_t kWrite = 1u << 31;
constexpr uint32_t kCommands = kRead | kWrite;

// clang-format off
// The MACsec registers and the engine's set-up registers.
constexpr uint32_t kPlain[] = {
    0x08800, 0x08808, 0x08D00,
    0x08A04, 0x08A08, 0x08A0C, 0x08A10, 0x08A14, 0x08A1C, 0x08A20, 0x08A24, 0x08A28,
    0x08F04, 0x08F08, 0x08F0C, 0x08F10, 0x08F14, 0x08F18, 0x08F20, 0x08F24, 0x08F28, 0x08F2C,
};
// clang-format on

uint32_t entryOf(uint32_t value) { return (value >> 3) & 0x3FF; }

}  // namespace

ZorbeIpSec::ZorbeIpSec(Machine& machine, NicRegisters& registers) : machine_(machine), registers_(registers) {
  NicRegisters& r = registers_;
  for (uint32_t offset : kPlain) r.defineIfNew(offset);
  for (uint32_t offset = kTxSalt; offset <= kTxKey + 12; offset += 4) r.defineIfNew(offset);
  // The receive window has no gaps: twelve registers from the first address word to the mode.
  for (uint32_t offset = kRxAddress; offset <= kRxMode; offset += 4) r.defineIfNew(offset);
  r.defineIfNew(kZorbeIpSecTxIndex);
  r.defineIfNew(kZorbeIpSecRxIndex);
  r.onWrite(kZorbeIpSecTxIndex, [this](uint32_t value) { txCommand(value); });
  r.onWrite(kZorbeIpSecRxIndex, [this](uint32_t value) { rxCommand(value); });
  // A reset empties the tables but keeps the store counts and txCommandsStall, which belong to the
  // test and not to the device.
  r.onReset([this] {
    tx = {};
    addresses = {};
    spis = {};
    keys = {};
  });
}

void ZorbeIpSec::txCommand(uint32_t value) {
  const uint32_t command = value & kCommands;
  // A write with neither command bit, such as one that only changes the enable, touches no entry.
  if (command == 0) return;
  if (command == kCommands) {
    machine_.violation("ipsec: transmit index written with both commands");
    return;
  }
  ZorbeTxSa& sa = tx[entryOf(value)];
  if (command == kWrite) {
    for (uint32_t k = 0; k < 4; ++k) sa.key[k] = registers_.value(kTxKey + 4 * k);
    sa.salt = registers_.value(kTxSalt);
    ++txStores;
  } else {
    for (uint32_t k = 0; k < 4; ++k) registers_.set(kTxKey + 4 * k, sa.key[k]);
    registers_.set(kTxSalt, sa.salt);
  }
  // Clearing the command bits is how software sees completion. A stalled command has already moved
  // its data by now; only the bits stay set.
  registers_.set(kZorbeIpSecTxIndex, txCommandsStall ? value : value & ~kCommands);
}

void ZorbeIpSec::rxCommand(uint32_t value) {
  const uint32_t command = value & kCommands;
  if (command == 0) return;
  // Done before the checks, so a rejected receive command also reads as finished, unlike a
  // transmit command with both bits, which returns before its bits are cleared.
  registers_.set(kZorbeIpSecRxIndex, value & ~kCommands);
  if (command == kCommands) {
    machine_.violation("ipsec: receive index written with both commands");
    return;
  }
  const bool store = command == kWrite;
  const uint32_t entry = entryOf(value);
  NicRegisters& r = registers_;
  // The mask leaves the table number in place, hence cases 2, 4 and 6. For example 0x8000002C
  // stores to table 4 (the SPIs), entry 5.
  switch (value & 0x6) {
    case 2: {
      // Only this table needs a range check: the 10-bit entry reaches 1023, which fits the 1024
      // entries of the others but not these 128.
      if (entry >= kZorbeIpSecAddresses) {
        machine_.violation("ipsec: IP entry " + std::to_string(entry) + " past the table");
        return;
      }
      std::array<uint32_t, 4>& address = addresses[entry];
      for (uint32_t k = 0; k < 4; ++k) {
        if (store)
          address[k] = r.value(kRxAddress + 4 * k);
        else
          r.set(kRxAddress + 4 * k, address[k]);
      }
      break;
    }
    case 4: {
      ZorbeRxSpi& spi = spis[entry];
      if (store) {
        spi = {r.value(kRxSpi), r.value(kRxIpIndex)};
      } else {
        r.set(kRxSpi, spi.spi);
        r.set(kRxIpIndex, spi.ipIndex);
      }
      break;
    }
    case 6: {
      ZorbeRxKey& key = keys[entry];
      for (uint32_t k = 0; k < 4; ++k) {
        if (store)
          key.key[k] = r.value(kRxKey + 4 * k);
        else
          r.set(kRxKey + 4 * k, key.key[k]);
      }
      if (store) {
        key.salt = r.value(kRxSalt);
        key.mode = r.value(kRxMode);
      } else {
        r.set(kRxSalt, key.salt);
        r.set(kRxMode, key.mode);
      }
      break;
    }
    default:
      machine_.violation("ipsec: receive index command without a table");
      return;
  }
  // Reached only by commands that took effect, since each violation returns earlier.
  if (store) ++rxStores;
}

ZorbeIpSec& addZorbeSecurity(Machine& machine, NicRegisters& registers) {
  return machine.own(std::make_shared<ZorbeIpSec>(machine, registers));
}

}  // namespace sim
