// IPsec association tables and the MACsec secure channel.
#include "oxl/adapters/module3/zorbe_security.h"

#include <cstring>

#include "oxl/adapters/module3/zorbe_txrx_internal.h"
#include "oxl/device/oxl_feature_records.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

using namespace zorbe_txrx;

namespace {

// The index registers carry the commands. The salt, key, address, SPI and mode registers are data
// windows, which a write command stores into the selected entry and a read command fills from it.
constexpr OXL_REGISTER kSecTxControl = 0x08800;
constexpr OXL_REGISTER kSecTxBuffer = 0x08808;
constexpr OXL_REGISTER kSecRxControl = 0x08D00;
constexpr OXL_REGISTER kTxIndex = 0x08900;
constexpr OXL_REGISTER kTxSalt = 0x08904;
constexpr OXL_REGISTER kTxKey = 0x08908;
constexpr OXL_REGISTER kRxIndex = 0x08E00;
constexpr OXL_REGISTER kRxIpAddress = 0x08E04;
constexpr OXL_REGISTER kRxSpi = 0x08E14;
constexpr OXL_REGISTER kRxIpIndex = 0x08E18;
constexpr OXL_REGISTER kRxKey = 0x08E1C;
constexpr OXL_REGISTER kRxSalt = 0x08E2C;
constexpr OXL_REGISTER kRxMode = 0x08E30;

constexpr OXL_REGISTER kLsecTxControl = 0x08A04;
constexpr OXL_REGISTER kLsecTxSciLow = 0x08A08;
constexpr OXL_REGISTER kLsecTxSciHigh = 0x08A0C;
constexpr OXL_REGISTER kLsecTxSa = 0x08A10;
constexpr OXL_REGISTER kLsecTxPn0 = 0x08A14;
constexpr OXL_REGISTER kLsecTxKey0 = 0x08A1C;
constexpr OXL_REGISTER kLsecRxControl = 0x08F04;
constexpr OXL_REGISTER kLsecRxSciLow = 0x08F08;
constexpr OXL_REGISTER kLsecRxSciHigh = 0x08F0C;
constexpr OXL_REGISTER kLsecRxSa = 0x08F10;
constexpr OXL_REGISTER kLsecRxSa0 = 0x08F14;
constexpr OXL_REGISTER kLsecRxPn0 = 0x08F18;
constexpr OXL_REGISTER kLsecRxKey0 = 0x08F20;

// The index registers' fields.
constexpr UINT32 kEnable = 1u << 0;
// Bits 1 and 2 select the receive table; the transmit index register gets no table value.
constexpr UINT32 kTableBits = 0x6;
constexpr UINT32 kEntryShift = 3;
// Ten bits from bit 3, mask 0x1FF8. Entry 5 becomes 5 << 3 = 0x28, and a larger index is cut by
// the mask instead of reaching the command bits.
constexpr UINT32 kEntryBits = 0x3FFu << kEntryShift;
constexpr UINT32 kReadCommand = 1u << 30;
constexpr UINT32 kWriteCommand = 1u << 31;
// The receive mode's fields.
constexpr UINT32 kModeValid = 1u << 0;
constexpr UINT32 kModeProtocol = 1u << 2;
constexpr UINT32 kModeProtocol2 = 1u << 3;
constexpr UINT32 kModeIpv6 = 1u << 4;
// MACsec control fields.
constexpr UINT32 kTxModeBits = 0x3;
constexpr UINT32 kTxIncludeSci = 1u << 5;
constexpr UINT32 kTxThresholdShift = 8;
constexpr UINT32 kTxSaSet = 1u << 3;
constexpr UINT32 kTxSaSelect1 = 1u << 4;
constexpr UINT32 kRxModeShift = 2;
// Bits 4 and 5, cleared whenever the receive control is rewritten.
constexpr UINT32 kRxZeroBits = 0x30;
constexpr UINT32 kRxPostHeader = 1u << 6;
constexpr UINT32 kRxReplayProtect = 1u << 7;
constexpr UINT32 kRxSaSelect = 1u << 2;
// Already in register byte order: it equals swap32(1), the form in which the transmit packet
// number is written too.
constexpr UINT32 kRxPn0 = 0x1000000;

// 10000 polls 10 microseconds apart bound the wait for one table command at about 100 ms plus the
// register reads.
constexpr UINT32 kCommandPolls = 10000;
constexpr UINT32 kCommandPollMicroseconds = 10;

constexpr UINT32 kDebugTimeout = 0x20;
constexpr UINT32 kDebugSetup = 0x18;
constexpr UINT32 kDebugTable = 0x38;
constexpr UINT32 kDebugAddress = 0x100000;

OXL_STATUS invalidHandle() { return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE); }

UINT32 swap32(UINT32 v) { return __builtin_bswap32(v); }
// Sets or clears the mask and leaves the other bits alone, so read-modify-write callers keep the
// fields they do not own.
UINT32 withBit(UINT32 value, UINT32 mask, bool on) { return on ? value | mask : value & ~mask; }

// Keys and salts go to the slot itself, below the register log.
void writeSecret(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 value) {
  // With an empty slot the value is dropped silently; the caller gets no status either way.
  if (h->NdiFunctions.OxlFuncWriteMacRegister32 != nullptr) h->NdiFunctions.OxlFuncWriteMacRegister32(h, reg, value);
}
// The array reference fixes the length at four words, written in order to consecutive registers 4
// bytes apart. The words are not byte-swapped, unlike addresses and SPIs.
void writeKey(OXL_ADAPTER_HANDLE h, OXL_REGISTER first, const UINT32 (&key)[4]) {
  for (UINT32 k = 0; k < 4; ++k) writeSecret(h, first + 4 * k, key[k]);
}

// Waits for the command bit to clear; a command still running is logged.
void awaitCommand(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 bit, const char* message) {
  bool done = false;
  for (UINT32 i = 0; i < kCommandPolls && !done; ++i) {
    done = (readMac(h, reg) & bit) == 0;
    if (!done) OxlDelayMicroseconds(kCommandPollMicroseconds);
  }
  // One more delay follows even a command that finished at the first poll, so each table access
  // costs at least 10 microseconds.
  OxlDelayMicroseconds(kCommandPollMicroseconds);
  if (!done) OxlMaskedDebugPrint(kDebugTimeout, "%s\n", message);
}

// Keeps the register's other bits, the enable bit among them, and replaces the entry. Storing
// entry 5 with the engine enabled writes 0x80000000 | 0x28 | 1 = 0x80000029. The status is that of
// the register write; a command that does not finish is only logged.
OXL_STATUS txCommand(OXL_ADAPTER_HANDLE h, UINT32 index, UINT32 command, const char* message) {
  const UINT32 value = (readMac(h, kTxIndex) & ~kEntryBits) | command | (index << kEntryShift & kEntryBits);
  const OXL_STATUS status = OxlWriteMacRegister32(h, kTxIndex, value);
  awaitCommand(h, kTxIndex, command, message);
  return status;
}

OXL_STATUS rxCommand(OXL_ADAPTER_HANDLE h, UINT32 index, ZORBE_IPSEC_RX_TABLE table, UINT32 command,
                     const char* message) {
  const UINT32 kept = readMac(h, kRxIndex) & ~(kTableBits | kEntryBits);
  // The table value is masked, not shifted, so the ZORBE_IPSEC_RX_TABLE values must already sit in
  // bits 1 and 2.
  const UINT32 value = kept | command | (table & kTableBits) | (index << kEntryShift & kEntryBits);
  const OXL_STATUS status = OxlWriteMacRegister32(h, kRxIndex, value);
  awaitCommand(h, kRxIndex, command, message);
  return status;
}

// A size of 0 counts as all zero.
bool allZero(const void* memory, size_t size) {
  const auto* bytes = static_cast<const UINT8*>(memory);
  for (size_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

bool zeroKey(const OXL_IPSEC_SA_INFO& sa) { return allZero(sa.Key, sizeof sa.Key); }

// The address of IP entry `entry`, as the association holds it.
void loadAddress(OXL_ADAPTER_HANDLE h, UINT32 entry, UINT32 (&address)[4]) {
  // The read command overwrites the address registers, so an address waiting there to be stored is
  // lost; callers search first and write afterwards.
  _OxlZorbeIpSecLoadRxSaTableEntry(h, entry, ZORBE_IPSEC_RX_IP_TABLE);
  for (UINT32 k = 0; k < 4; ++k) address[k] = swap32(readMac(h, kRxIpAddress + 4 * k));
}

// Compares all 16 bytes. Both sides must be in the association's byte order, which loadAddress
// provides.
bool sameAddress(const UINT32 (&a)[4], const UINT32 (&b)[4]) { return std::memcmp(a, b, sizeof a) == 0; }

// Outside the range of both tables, so it cannot be mistaken for an entry.
constexpr UINT32 kNoEntry = 0xFFFFFFFF;

// The IP entry holding the association's address, or kNoEntry; *free the
// first entry with no address (kNoEntry when none has been seen).
UINT32 findAddress(OXL_ADAPTER_HANDLE h, const OXL_IPSEC_SA_INFO& sa, UINT32* free) {
  *free = kNoEntry;
  // Up to ZORBE_IPSEC_IP_ENTRIES table reads. A match returns at once, so *free then reflects just
  // the entries before it; without a match the whole table has been searched.
  for (UINT32 entry = 0; entry < ZORBE_IPSEC_IP_ENTRIES; ++entry) {
    UINT32 address[4];
    loadAddress(h, entry, address);
    if (sameAddress(address, sa.IpAddress)) return entry;
    if (*free == kNoEntry && allZero(address, sizeof address)) *free = entry;
  }
  return kNoEntry;
}

void writeAddress(OXL_ADAPTER_HANDLE h, const UINT32 (&address)[4]) {
  // The same swap as in loadAddress, so an address that is stored and loaded again compares equal.
  for (UINT32 k = 0; k < 4; ++k) writeMac(h, kRxIpAddress + 4 * k, swap32(address[k]));
}

// IP entry `entry` emptied for another address; one fewer in use.
void freeAddress(OXL_ADAPTER_HANDLE h, UINT32 entry, UINT32* used) {
  const UINT32 none[4] = {};
  writeAddress(h, none);
  _OxlZorbeIpSecStoreRxSaTableEntry(h, entry, ZORBE_IPSEC_RX_IP_TABLE);
  // The count can be lower than the number of addresses in the table, because a set-up starts it
  // at 0; the test keeps it from wrapping to 0xFFFFFFFF.
  if (*used > 0) --*used;
}

bool secondToFourth(OXL_ADAPTER_HANDLE h) {
  // Relies on the order of the MAC type values: those from QXB up to, but not including, VF
  // qualify.
  return h->OxlMacType >= OXL_MAC_TYPE_ZORBE_QXB && h->OxlMacType < OXL_MAC_TYPE_ZORBE_VF;
}

// Scope of the register trace a set-up adds to the log while its area is on.
class PushedTrace {
 public:
  PushedTrace() { OxlDebugPrintCheckAndPushMask(kDebugSetup, OXL_DEBUG_MAC_WRITE, &index_, TRUE); }
  ~PushedTrace() { pop(); }
  // Popping twice pops once.
  void pop() { OxlDebugPrintCheckAndPopMask(kDebugSetup, index_); }
  // A copy would hold the same index and pop it again from its own destructor.
  PushedTrace(const PushedTrace&) = delete;
  PushedTrace& operator=(const PushedTrace&) = delete;

 private:
  UINT32 index_ = UINT32_MAX;
};

// Packs the six bytes with the first one lowest: 00 11 22 33 44 55 gives low 0x33221100 and high
// 0x5544. The upper half of high stays 0, which leaves room for the port identifier. The buffer
// starts zeroed, so a read that fills nothing gives zero words.
void macAddressWords(OXL_ADAPTER_HANDLE h, UINT32* low, UINT32* high, bool log) {
  UINT8 mac[6] = {};
  OxlReadAdapterMacAddress(h, mac);
  if (log)
    OxlMaskedDebugPrint(kDebugAddress, "Permanent mac %x %x %x %x %x %x\n", mac[0], mac[1], mac[2], mac[3], mac[4],
                        mac[5]);
  *low = UINT32{mac[0]} | UINT32{mac[1]} << 8 | UINT32{mac[2]} << 16 | UINT32{mac[3]} << 24;
  *high = UINT32{mac[4]} | UINT32{mac[5]} << 8;
}

}  // namespace

// ---- Counts

UINT32 _OxlZorbeGetIpSecMaxSaCount(OXL_ADAPTER_HANDLE h) {
  if (_OxlZorbeInterface(h) == nullptr || qxa(h)) return 0;
  return ZORBE_IPSEC_SA_ENTRIES;
}

// Counts the leading records up to the first one that is entirely zero, so a record behind a gap
// is not counted: used, used, zero, used gives 2. The record array must hold the adapter's maximum
// count.
UINT32 _OxlZorbeGetUsedSaCount(OXL_ADAPTER_HANDLE h) {
  if (_OxlZorbeInterface(h) == nullptr || h->IpSecInfo.SaInfo == nullptr) return 0;
  const UINT32 max = OxlGetIpSecMaxSecurityAssociations(h);
  UINT32 n = 0;
  while (n < max && !allZero(&h->IpSecInfo.SaInfo[n], sizeof(OXL_IPSEC_SA_INFO))) ++n;
  return n;
}

// ---- IPsec table access

OXL_STATUS _OxlZorbeIpSecSetEnableBit(OXL_ADAPTER_HANDLE h, BOOLEAN transmit, BOOLEAN receive) {
  // Each enable bit is changed by read-modify-write, so the entry and table selection stay as they
  // were. The returned status is that of the receive write.
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  OxlWriteMacRegister32(h, kTxIndex, withBit(readMac(h, kTxIndex), kEnable, transmit != FALSE));
  return OxlWriteMacRegister32(h, kRxIndex, withBit(readMac(h, kRxIndex), kEnable, receive != FALSE));
}

OXL_STATUS _OxlZorbeIpSecLoadTxSaTableEntry(OXL_ADAPTER_HANDLE h, UINT32 index) {
  return txCommand(h, index, kReadCommand, "Read Incomplete in OxlIpSecLoadTxSaTableEntry function");
}

OXL_STATUS _OxlZorbeIpSecStoreTxSaTableEntry(OXL_ADAPTER_HANDLE h, UINT32 index) {
  return txCommand(h, index, kWriteCommand, "Write Incomplete in OxlIpSecStoreTxSaTableEntry function");
}

OXL_STATUS _OxlZorbeIpSecLoadRxSaTableEntry(OXL_ADAPTER_HANDLE h, UINT32 index, ZORBE_IPSEC_RX_TABLE table) {
  return rxCommand(h, index, table, kReadCommand, "Read Incomplete in OxlIpSecLoadRxSaTableEntry function");
}

OXL_STATUS _OxlZorbeIpSecStoreRxSaTableEntry(OXL_ADAPTER_HANDLE h, UINT32 index, ZORBE_IPSEC_RX_TABLE table) {
  return rxCommand(h, index, table, kWriteCommand, "Write Incomplete in OxlIpSecStoreRxSaTableEntry function");
}

OXL_STATUS _OxlZorbeIpSecUpdateTxSaTable(OXL_ADAPTER_HANDLE h, UINT32 index) {
  OXL_IPSEC_INFO& info = h->IpSecInfo;
  if (info.SaInfo == nullptr || index >= OxlGetIpSecMaxSecurityAssociations(h)) return OXL_BAD_PARAMETER;
  OXL_IPSEC_SA_INFO& sa = info.SaInfo[index];
  // The record itself is wiped, and the zeros then go through the normal store path below. Its
  // address and SPI stay, because the receive side still needs them to find the entry to delete.
  if (sa.Delete == 1) {
    _OxlWipeMemory(sa.Key, sizeof sa.Key);
    sa.Salt = 0;
  }
  // Key and salt must be in the data registers before the store command, which copies them into
  // the entry.
  writeKey(h, kTxKey, sa.Key);
  writeSecret(h, kTxSalt, sa.Salt);
  return _OxlZorbeIpSecStoreTxSaTableEntry(h, index);
}

// The store takes the IP index from kRxIpIndex as well, so that register must already hold the
// right value: either left by a load of the same entry or written by the caller.
OXL_STATUS _OxlZorbeIpSecUpdateHwRxSpiTable(OXL_ADAPTER_HANDLE h, const OXL_IPSEC_SA_INFO* sa, UINT32 index) {
  if (sa == nullptr) return OXL_BAD_PARAMETER;
  writeMac(h, kRxSpi, swap32(sa->SpiValue));
  return _OxlZorbeIpSecStoreRxSaTableEntry(h, index, ZORBE_IPSEC_RX_SPI_TABLE);
}

OXL_STATUS _OxlZorbeIpSecUpdateHwRxKeyTable(OXL_ADAPTER_HANDLE h, const OXL_IPSEC_SA_INFO* sa, UINT32 index,
                                            BOOLEAN remove) {
  if (sa == nullptr) return OXL_BAD_PARAMETER;
  // On removal the association's fields are not used. The zero mode also drops the valid bit.
  if (remove != FALSE) {
    const UINT32 none[4] = {};
    writeKey(h, kRxKey, none);
    writeSecret(h, kRxSalt, 0);
    writeMac(h, kRxMode, 0);
  } else {
    writeKey(h, kRxKey, sa->Key);
    writeSecret(h, kRxSalt, sa->Salt);
    // Starts from what the mode register holds, without loading the entry first, so bits not set
    // here carry over from the previous use.
    UINT32 mode = readMac(h, kRxMode);
    mode = withBit(mode, kModeIpv6, sa->IpType != FALSE);
    // Type 0 clears both protocol bits, type 2 sets both (0xC), and any other type sets just the
    // first (0x4).
    mode = withBit(mode, kModeProtocol, sa->ProtocolType != 0);
    mode = withBit(mode, kModeProtocol2, sa->ProtocolType == 2);
    writeMac(h, kRxMode, mode | kModeValid);
  }
  return _OxlZorbeIpSecStoreRxSaTableEntry(h, index, ZORBE_IPSEC_RX_KEY_TABLE);
}

// An SPI of 0 marks a free entry. A full table gives ZORBE_IPSEC_SA_ENTRIES, which callers must
// test before using the result as an index. The search leaves the last loaded entry's SPI and IP
// index in the registers.
UINT32 _OxlZorbeIpSecGetAvailableSpiTableEntry(OXL_ADAPTER_HANDLE h) {
  for (UINT32 i = 0; i < ZORBE_IPSEC_SA_ENTRIES; ++i) {
    _OxlZorbeIpSecLoadRxSaTableEntry(h, i, ZORBE_IPSEC_RX_SPI_TABLE);
    if (readMac(h, kRxSpi) == 0) return i;
  }
  return ZORBE_IPSEC_SA_ENTRIES;
}

// Works in three steps: find or create the IP entry, find or take an SPI entry that points to it,
// then write key, salt and mode at the SPI entry's index. SPI and key tables are thus parallel,
// and several associations can share one address. Adding the same address and SPI again reuses the
// entry and replaces its key.
OXL_STATUS _OxlZorbeIpSecAddRxSaTableEntry(OXL_ADAPTER_HANDLE h, UINT32* used, OXL_IPSEC_SA_INFO* sa) {
  if (used == nullptr || sa == nullptr) return OXL_BAD_PARAMETER;
  // A new address takes the first entry without one: the used count alone
  // would point at an entry still in use once an earlier one was freed.
  UINT32 free = kNoEntry;
  UINT32 ip = findAddress(h, *sa, &free);
  const bool newAddress = ip == kNoEntry;
  if (newAddress) {
    // Both limits count: *used covers the addresses counted by the caller, while the search also
    // sees those already in the hardware.
    if (*used >= ZORBE_IPSEC_IP_ENTRIES || free == kNoEntry) {
      // Nothing is written: another address's SA would be overwritten.
      OxlMaskedDebugPrint(kDebugTable, "Ipaddress table is full. No more IP addresses will be added.\n");
      return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
    }
    ip = free;
    writeAddress(h, sa->IpAddress);
    writeMac(h, kRxIpIndex, ip);
    _OxlZorbeIpSecStoreRxSaTableEntry(h, ip, ZORBE_IPSEC_RX_IP_TABLE);
    ++*used;
  }
  UINT32 spi = kNoEntry;
  // Looks for an entry that points to this address and has the same SPI. Each load refreshes the
  // SPI and IP index registers that the tests below read.
  for (UINT32 i = 0; i < ZORBE_IPSEC_SA_ENTRIES && spi == kNoEntry; ++i) {
    _OxlZorbeIpSecLoadRxSaTableEntry(h, i, ZORBE_IPSEC_RX_SPI_TABLE);
    if (readMac(h, kRxIpIndex) != ip) continue;
    if (swap32(readMac(h, kRxSpi)) == sa->SpiValue) {
      // Already present: the SPI entry is left as it is, and the key step below updates it.
      spi = i;
    } else if (newAddress) {
      // With a new address, an entry already carrying this IP index is a leftover from the index's
      // earlier use, so it can be taken. The load has left the index in kRxIpIndex, and the store
      // writes it back unchanged.
      spi = i;
      _OxlZorbeIpSecUpdateHwRxSpiTable(h, sa, i);
    }
  }
  if (spi == kNoEntry) {
    spi = _OxlZorbeIpSecGetAvailableSpiTableEntry(h);
    if (spi >= ZORBE_IPSEC_SA_ENTRIES) {
      // No association holds the address just written: its entry goes back.
      if (newAddress) freeAddress(h, ip, used);
      return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
    }
    // The search for a free entry loaded that entry's old IP index into the register, so the right
    // one is written before the store.
    writeMac(h, kRxIpIndex, ip);
    writeMac(h, kRxSpi, swap32(sa->SpiValue));
    _OxlZorbeIpSecUpdateHwRxSpiTable(h, sa, spi);
  }
  _OxlZorbeIpSecUpdateHwRxKeyTable(h, sa, spi, FALSE);
  return OXL_SUCCESS;
}

// Counts the associations on the address, frees the address if this is the last one, then clears
// the matching SPI and key entries. The caller's record is wiped when a match is found.
OXL_STATUS _OxlZorbeIpSecDeleteRxSaTableEntry(OXL_ADAPTER_HANDLE h, UINT32* used, OXL_IPSEC_SA_INFO* sa) {
  if (used == nullptr || sa == nullptr) return OXL_BAD_PARAMETER;
  UINT32 free = kNoEntry;
  const UINT32 ip = findAddress(h, *sa, &free);
  // An unknown address means there is nothing to delete, which counts as success; the record is
  // left untouched.
  if (ip == kNoEntry) return OXL_SUCCESS;
  // Free SPI entries keep the IP index they had (0 after reset): only
  // entries with an SPI refer to the address. The address goes only with
  // its last association, not when another one is asked for that is gone.
  UINT32 referring = 0;
  bool itsOwn = false;
  // Two references are enough to know that the address must stay, so the search stops there.
  for (UINT32 i = 0; i < ZORBE_IPSEC_SA_ENTRIES && referring < 2; ++i) {
    _OxlZorbeIpSecLoadRxSaTableEntry(h, i, ZORBE_IPSEC_RX_SPI_TABLE);
    const UINT32 spi = readMac(h, kRxSpi);
    if (readMac(h, kRxIpIndex) != ip || spi == 0) continue;
    ++referring;
    itsOwn = swap32(spi) == sa->SpiValue;
  }
  // itsOwn describes the last entry counted, so it is meaningful here only together with a count
  // of exactly one.
  if (referring == 1 && itsOwn) freeAddress(h, ip, used);
  // Kept aside because the wipe inside the loop zeroes the record, while later entries are still
  // compared with the original SPI.
  const UINT32 spiValue = sa->SpiValue;
  for (UINT32 i = 0; i < ZORBE_IPSEC_SA_ENTRIES; ++i) {
    _OxlZorbeIpSecLoadRxSaTableEntry(h, i, ZORBE_IPSEC_RX_SPI_TABLE);
    if (readMac(h, kRxIpIndex) != ip || swap32(readMac(h, kRxSpi)) != spiValue) continue;
    // Wiped before the updates on purpose: the SPI update then writes 0, which marks the entry
    // free. The IP index just loaded is stored back with it.
    _OxlWipeMemory(sa, sizeof *sa);
    _OxlZorbeIpSecUpdateHwRxSpiTable(h, sa, i);
    _OxlZorbeIpSecUpdateHwRxKeyTable(h, sa, i, TRUE);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeIpSecDeleteAllSaInHw(OXL_ADAPTER_HANDLE h) {
  const UINT32 none[4] = {};
  // The address registers are loaded with zeros once; the loop then stores that same content into
  // one IP entry after another.
  writeAddress(h, none);
  for (UINT32 entry = 0; entry < ZORBE_IPSEC_IP_ENTRIES; ++entry)
    _OxlZorbeIpSecStoreRxSaTableEntry(h, entry, ZORBE_IPSEC_RX_IP_TABLE);
  OXL_STATUS status = OXL_SUCCESS;
  const UINT32 max = OxlGetIpSecMaxSecurityAssociations(h);
  for (UINT32 i = 0; i < max; ++i) {
    writeMac(h, kRxSpi, 0);
    _OxlZorbeIpSecStoreRxSaTableEntry(h, i, ZORBE_IPSEC_RX_SPI_TABLE);
    // Drops the valid bit and keeps the other mode bits, unlike a single removal, which writes 0.
    writeMac(h, kRxMode, readMac(h, kRxMode) & ~kModeValid);
    writeKey(h, kRxKey, none);
    writeSecret(h, kRxSalt, 0);
    _OxlZorbeIpSecStoreRxSaTableEntry(h, i, ZORBE_IPSEC_RX_KEY_TABLE);
    writeKey(h, kTxKey, none);
    writeSecret(h, kTxSalt, 0);
    // The status returned is that of the last transmit store; with a count of 0 it stays success.
    status = _OxlZorbeIpSecStoreTxSaTableEntry(h, i);
  }
  return status;
}

// ---- Set-ups

OXL_STATUS _OxlZorbeSetupIpSecOffload(OXL_ADAPTER_HANDLE h, BOOLEAN useDefaults, BOOLEAN enable) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  // Disabling an unsupported adapter is a success, so callers can turn the feature off without
  // checking the generation.
  if (!secondToFourth(h)) return enable != FALSE ? OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED) : OXL_SUCCESS;
  // Runs before the enable test, so the record gets its defaults even when the offload is being
  // turned off.
  if (useDefaults != FALSE) _OxlSetupIpSecDefaults(h);
  if (enable == FALSE) {
    _OxlZorbeIpSecSetEnableBit(h, FALSE, FALSE);
    return OXL_SUCCESS;
  }
  if (enable != TRUE) return OXL_SUCCESS;
  writeMac(h, kSecTxControl, 0x4);
  writeMac(h, kSecTxBuffer, 0x15);
  writeMac(h, kSecRxControl, 0);
  OXL_IPSEC_INFO& info = h->IpSecInfo;
  // In descriptor-only mode the control registers above are written, but the index enable bits and
  // the tables stay untouched.
  if (info.DescriptorOnly != FALSE) return OXL_SUCCESS;
  OxlMaskedDebugPrint(kDebugSetup, "Initializing IpSec configuration settings:\n");
  PushedTrace trace;
  _OxlZorbeIpSecSetEnableBit(h, info.EnableTxIpSec, info.EnableRxIpSec);
  // Must come before the associations are added, or it would erase them.
  if (info.DeleteAll != FALSE) _OxlZorbeIpSecDeleteAllSaInHw(h);
  OXL_STATUS status = OXL_SUCCESS;
  if (info.SaInfo == nullptr) return status;
  // The record's array holds the adapter's count of associations; none past it.
  const UINT32 max = OxlGetIpSecMaxSecurityAssociations(h);
  // Addresses left in the hardware by an earlier set-up are not in this count; findAddress still
  // sees them and does not offer their entries as free.
  UINT32 used = 0;
  // The list ends at the first record without a key, so records behind it are not programmed.
  for (UINT32 i = 0; i < max && !zeroKey(info.SaInfo[i]); ++i) {
    OXL_IPSEC_SA_INFO& sa = info.SaInfo[i];
    // Transmit comes first and uses the same index as the record. For a deletion it clears key and
    // salt but not the address and SPI that the receive deletion matches on.
    _OxlZorbeIpSecUpdateTxSaTable(h, i);
    if (sa.Delete == 1) {
      status = _OxlZorbeIpSecDeleteRxSaTableEntry(h, &used, &sa);
    } else {
      status = _OxlZorbeIpSecAddRxSaTableEntry(h, &used, &sa);
      if (status == OXL_BAD_PARAMETER) OxlMaskedDebugPrint(kDebugTable, "Invalid parameter at index = %d\n", i);
    }
    trace.pop();
    OxlMaskedDebugPrint(kDebugSetup, "IpSec initialization complete.\n");
  }
  return status;
}

OXL_STATUS _OxlZorbeSetupMacSecDefaults(OXL_ADAPTER_HANDLE h) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  OXL_MACSEC_INFO& m = h->MacSecInfo;
  _OxlSetMacSecDefaults(&m);
  // Replaces the receive channel's address words with the adapter's own address, which the set-up
  // also uses for the transmit channel, so both default to the same address.
  macAddressWords(h, &m.RxSciLow, &m.RxSciHigh, true);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeSetupMacSecOffload(OXL_ADAPTER_HANDLE h, BOOLEAN useDefaults, BOOLEAN enable) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  if (qxa(h)) return enable != FALSE ? OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED) : OXL_SUCCESS;
  // Overwrites the caller's receive address words and default fields, and does so before the
  // enable value is looked at.
  if (useDefaults != FALSE) _OxlZorbeSetupMacSecDefaults(h);
  if (enable != TRUE) return OXL_SUCCESS;
  writeMac(h, kSecTxControl, 0);
  writeMac(h, kSecRxControl, 0);
  const OXL_MACSEC_INFO& m = h->MacSecInfo;
  if (m.DescriptorOnly != FALSE) return OXL_SUCCESS;
  OxlMaskedDebugPrint(kDebugSetup, "Initializing LinkSec configuration settings:\n");
  PushedTrace trace;

  // The threshold's low byte is not kept; the record keeps the caller's value.
  UINT32 control = (m.EnableTxMacSec & kTxModeBits) | (m.IncludeSci != FALSE ? kTxIncludeSci : 0);
  // The two shifts clear the low byte, where the mode and SCI bits live: a threshold of 0x12345678
  // contributes 0x12345600.
  control |= (m.TxPnThreshold >> kTxThresholdShift) << kTxThresholdShift;
  writeMac(h, kLsecTxControl, control);
  OxlMaskedDebugPrint(kDebugSetup, "LSecTxCtrl Regvalue %08x\n", control);
  UINT32 sciLow = 0;
  UINT32 sciHigh = 0;
  macAddressWords(h, &sciLow, &sciHigh, false);
  writeMac(h, kLsecTxSciLow, sciLow);
  OxlMaskedDebugPrint(kDebugSetup, "LSECTXSCL = %08X\n", sciLow);
  writeMac(h, kLsecTxSciHigh, sciHigh);
  OxlMaskedDebugPrint(kDebugSetup, "LSECTXSCH = %08X\n", sciHigh);
  // Bit 3 is set in either case; bit 4 is set for a TxSaSelect of 2 and cleared for other values.
  // The remaining bits are kept.
  const UINT32 txSa = withBit(readMac(h, kLsecTxSa) | kTxSaSet, kTxSaSelect1, m.TxSaSelect == 2);
  writeMac(h, kLsecTxSa, txSa);
  OxlMaskedDebugPrint(kDebugSetup, "LSECTXSA = %08X\n", txSa);
  // Written byte-swapped: packet number 1 goes out as 0x01000000.
  writeMac(h, kLsecTxPn0, swap32(m.TxSaPn0));
  OxlMaskedDebugPrint(kDebugSetup, "LSECTXPN0 = %08X\n", swap32(m.TxSaPn0));
  // Unlike the registers around it, the key gets no debug line; a print here would expose it in
  // the log.
  writeKey(h, kLsecTxKey0, m.TxKey0.Word);

  UINT32 rx = readMac(h, kLsecRxControl) & ~kRxZeroBits;
  if (m.PostLinkSecHdr != FALSE) rx |= kRxPostHeader;
  // The receive mode has the same two-bit width as the transmit mode, so the mask is reused, moved
  // to bits 2 and 3. Mode 2 becomes 0x8.
  rx = (rx & ~(kTxModeBits << kRxModeShift)) | (m.EnableRxMacSecMode & kTxModeBits) << kRxModeShift;
  rx = withBit(rx, kRxReplayProtect, m.RxReplayProtectEnable != FALSE);
  writeMac(h, kLsecRxControl, rx);
  OxlMaskedDebugPrint(kDebugSetup, "LSecRxCtrl Regvalue %x\n", rx);
  writeMac(h, kLsecRxSciLow, m.RxSciLow);
  OxlMaskedDebugPrint(kDebugSetup, "LSECRXSCL = %08X\n", m.RxSciLow);
  // Port identifier in the upper half, last two address bytes in the lower: port 1 with 0x5544
  // gives 0x00015544. RxSciHigh must fit in 16 bits, or it would mix into the port.
  const UINT32 rxSciHigh = m.RxPortIdentifier << 16 | m.RxSciHigh;
  writeMac(h, kLsecRxSciHigh, rxSciHigh);
  OxlMaskedDebugPrint(kDebugSetup, "LSECRXSCH = %08X\n", rxSciHigh);
  // Two bits of the association number, plus bit 2 when RxSaSelect is 1. The register is written
  // whole, so nothing older survives.
  const UINT32 rxSa = (m.RxAnValue[0] & 0x3) | (m.RxSaSelect == 1 ? kRxSaSelect : 0);
  writeMac(h, kLsecRxSa, rxSa);
  writeMac(h, kLsecRxSa0, 1);
  OxlMaskedDebugPrint(kDebugSetup, "LSECRXSA(0) = %08X\n", rxSa);
  writeMac(h, kLsecRxPn0, kRxPn0);
  OxlMaskedDebugPrint(kDebugSetup, "LSECRXPN(0) = %08X\n", kRxPn0);
  writeKey(h, kLsecRxKey0, m.RxKey0.Word);

  // Ends the register trace before the closing message instead of at the end of the scope.
  trace.pop();
  OxlMaskedDebugPrint(kDebugSetup, "LinkSec initialization complete.\n");
  return OXL_SUCCESS;
}
