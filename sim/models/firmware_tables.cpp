/*
 * Lays out each table as a zeroed byte vector with fields set at fixed offsets, then passes it to
 * put, which fills in the checksum and copies the bytes into physical memory. rsdt and mcfg build
 * only a body and let acpiTable add the header. Links between tables are plain addresses nobody
 * checks, so the caller must place each table where another one names it.
 */
#include "sim/models/firmware_tables.h"

#include <cstring>

#include "sim/models/bytes.h"

namespace sim {

namespace {

// Short text is padded with spaces and long text cut at width, with no terminating zero: "AB" in a
// field of 6 becomes AB and four spaces.
void putText(std::vector<uint8_t>& bytes, size_t at, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i) bytes[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
}

}  // namespace

// The checksum byte counts as zero during the sum and then takes its negation, so the covered
// bytes add up to 0 modulo 256: a sum of 0xF0 stores 0x10.
void FirmwareTables::put(uint64_t at, std::vector<uint8_t> bytes, size_t checksumAt, size_t checksummed) {
  bytes[checksumAt] = 0;
  uint8_t sum = 0;
  for (size_t i = 0; i < checksummed && i < bytes.size(); ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  bytes[checksumAt] = static_cast<uint8_t>(-sum);
  memory_.writeBytes(at, bytes.data(), bytes.size());
}

void FirmwareTables::irqRoutingTable(uint64_t at, unsigned slots, std::optional<uint16_t> sizeField) {
  size_t size = 32 + 16 * static_cast<size_t>(slots);
  std::vector<uint8_t> t(size, 0);
  std::memcpy(t.data(), "$PIR", 4);
  putLeAt(t, 4, 0x0100, 2);  // version 1.0
  putLeAt(t, 6, sizeField.value_or(static_cast<uint16_t>(size)), 2);
  for (unsigned s = 0; s < slots; ++s) {
    t[32 + 16 * s] = 0;                               // bus
    t[33 + 16 * s] = static_cast<uint8_t>((s + 1) << 3);  // device/function
    t[46 + 16 * s] = static_cast<uint8_t>(s + 1);     // slot number
  }
  // The checksum covers the real size even when the caller gave another size field.
  put(at, std::move(t), 31, size);
}

void FirmwareTables::smbios(uint64_t entryAt, uint64_t tableAt, const std::vector<uint8_t>& structures,
                            uint16_t count) {
  std::vector<uint8_t> e(31, 0);
  std::memcpy(e.data(), "_SM_", 4);
  e[5] = 31;  // entry point length
  e[6] = 2;   // version 2.8
  e[7] = 8;
  std::memcpy(e.data() + 0x10, "_DMI_", 5);
  putLeAt(e, 0x16, structures.size(), 2);
  putLeAt(e, 0x18, tableAt, 4);
  putLeAt(e, 0x1C, count, 2);
  e[0x1E] = 0x28;
  // The intermediate checksum covers bytes 0x10-0x1E.
  uint8_t sum = 0;
  for (size_t i = 0x10; i < 31; ++i) sum = static_cast<uint8_t>(sum + e[i]);
  e[0x15] = static_cast<uint8_t>(-sum);
  // The inner checksum must already be in place, because this one covers all 31 bytes, byte 0x15
  // included.
  put(entryAt, std::move(e), 4, 31);
  memory_.writeBytes(tableAt, structures.data(), structures.size());
}

void FirmwareTables::rsdp(uint64_t at, uint64_t rsdtAt) {
  std::vector<uint8_t> p(20, 0);
  std::memcpy(p.data(), "RSD PTR ", 8);
  putText(p, 9, "QORSIM", 6);
  putLeAt(p, 16, rsdtAt, 4);
  put(at, std::move(p), 8, 20);
}

void FirmwareTables::acpiTable(uint64_t at, const char* signature, const std::vector<uint8_t>& body,
                               std::optional<uint32_t> lengthField) {
  std::vector<uint8_t> t(36 + body.size(), 0);
  std::memcpy(t.data(), signature, 4);
  putLeAt(t, 4, lengthField.value_or(static_cast<uint32_t>(t.size())), 4);
  t[8] = 1;  // revision
  putText(t, 10, "QORSIM", 6);
  putText(t, 16, "QORTABLE", 8);
  putLeAt(t, 24, 1, 4);
  std::memcpy(t.data() + 36, body.data(), body.size());
  put(at, std::move(t), 9, 36 + body.size());
}

void FirmwareTables::rsdt(uint64_t at, const std::vector<uint64_t>& tables, std::optional<uint32_t> lengthField) {
  std::vector<uint8_t> body;
  // Entries are 32 bits wide, so the listed tables must lie below 4 GiB.
  for (uint64_t table : tables) putLe(body, table, 4);
  acpiTable(at, "RSDT", body, lengthField);
}

void FirmwareTables::mcfg(uint64_t at, uint64_t base) {
  std::vector<uint8_t> body(8 + 16, 0);  // reserved, then one allocation
  putLeAt(body, 8, base, 8);
  putLeAt(body, 16, 0, 2);   // segment group
  body[18] = 0;               // start bus
  body[19] = 255;             // end bus
  acpiTable(at, "MCFG", body);
}

void FirmwareTables::ibft(uint64_t at, const std::string& oemId, const std::string& oemTableId, uint16_t nic1Bdf,
                          uint16_t nic2Bdf) {
  std::vector<uint8_t> t(470, 0);
  std::memcpy(t.data(), "iBFT", 4);
  putLeAt(t, 4, t.size(), 4);
  t[8] = 1;
  putText(t, 10, oemId, 6);
  putText(t, 16, oemTableId, 8);
  putLeAt(t, 248, nic1Bdf, 2);
  putLeAt(t, 408, nic2Bdf, 2);
  // Taken before the move: the arguments may be evaluated in either order, and a moved-from vector
  // could report 0.
  size_t size = t.size();
  put(at, std::move(t), 9, size);
}

}  // namespace sim
