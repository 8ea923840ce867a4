// The firmware-table searches in low memory, in each access mode, with
// malformed tables and failed mappings.
#include <cstdlib>
#include <cstring>

#include "oxl/os/oxl_bios.h"
#include "oxl/os/oxl_driver.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_status.h"
#include "sim/models/firmware_tables.h"
#include "tests/oxl/os/oxl_modes.h"

namespace {

using oxltest::OxlModeTest;
using oxltest::OxlTest;

// The calls checked here answer a status, with 0 for success. A bare 1 is what they give for a
// call refused over its arguments, such as a buffer without a length.
constexpr OXL_STATUS kNotEnoughSpace = OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE);
constexpr OXL_STATUS kNotImplemented = OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED);
constexpr OXL_STATUS kAcpiNotFound = OxlCodeValue(OXL_CODE_ACPI_TABLE_NOT_FOUND);
// Where the desktop scenario puts its tables.
constexpr uint64_t kRsdt = 0xF2000;
// These addresses must stay in step with the scenario, because tests below overwrite or clear its
// tables in place. Were one to drift, the old table would still be found and the test would check
// the wrong one.
constexpr uint64_t kMcfg = 0xF2100;
constexpr uint64_t kAsf = 0xF2200;
constexpr uint64_t kPir = 0xFDF00;

// Every test of this suite runs once in each mode of OXL_ALL_MODES, so its expected values have to
// hold whichever way memory is reached.
class Tables : public OxlModeTest {};
INSTANTIATE_TEST_SUITE_P(Modes, Tables, OXL_ALL_MODES);

TEST_P(Tables, TheRoutingTableIsCopiedWhole) {
  ASSERT_EQ(startInMode(), 0u);
  UINT32 length = 0;
  // A null buffer with a length of 0 asks for the size. The answer is the error for lack of space,
  // with the needed length written back: a 32-byte header and four 16-byte slot entries make 96.
  EXPECT_EQ(OxlGetPciIrqRoutingTable(nullptr, &length), kNotEnoughSpace);
  EXPECT_EQ(length, 96u);
  UINT8 table[96] = {};
  EXPECT_EQ(OxlGetPciIrqRoutingTable(table, &length), 0u);
  EXPECT_EQ(std::memcmp(table, "$PIR", 4), 0);
  // Byte 33 is the second byte of the first slot entry, just after the 32-byte header. It holds
  // the device number in its upper five bits, so 1 << 3 is device 1.
  EXPECT_EQ(table[33], 1 << 3);
  // The length is still 96 here, so a null buffer is no longer a size query but a bad argument.
  EXPECT_EQ(OxlGetPciIrqRoutingTable(nullptr, &length), 1u);
  EXPECT_EQ(OxlGetPciIrqRoutingTable(table, nullptr), 1u);
}

TEST_P(Tables, TheSmbiosEntryPointAndItsTable) {
  ASSERT_EQ(startInMode(), 0u);
  EXPECT_EQ(_OxlFindSmbiosStructureTable(), 0xF0000u);
  UINT8 entry[31] = {};
  UINT32 length = 0;
  // With neither a table buffer nor a length, only the 31-byte entry point is copied.
  EXPECT_EQ(OxlGetSmbiosTables(entry, nullptr, nullptr), 0u);
  EXPECT_EQ(std::memcmp(entry, "_SM_", 4), 0);
  EXPECT_EQ(OxlGetSmbiosTables(entry, nullptr, &length), kNotEnoughSpace);
  EXPECT_EQ(length, 6u);
  UINT8 table[6] = {};
  // One byte short is refused, and the length is corrected from 5 to 6, so the next call can pass
  // the same variable and succeed.
  length = 5;
  EXPECT_EQ(OxlGetSmbiosTables(entry, table, &length), kNotEnoughSpace);
  EXPECT_EQ(length, 6u);
  EXPECT_EQ(OxlGetSmbiosTables(entry, table, &length), 0u);
  // Type 127 is the end-of-table structure: a 4-byte header and two zero bytes, hence the 6 bytes
  // above.
  EXPECT_EQ(table[0], 127);
  EXPECT_EQ(OxlGetSmbiosTables(entry, table, nullptr), 1u);
  EXPECT_EQ(OxlGetSmbiosTables(nullptr, nullptr, nullptr), 1u);
}

TEST_P(Tables, AcpiTablesAreFoundThroughTheRootTable) {
  ASSERT_EQ(startInMode(), 0u);
  // The argument is where the search starts. The root pointer it finds leads to the root table,
  // whose entries lead to the tables asked for below.
  EXPECT_EQ(_OxlFindRsdPtrStructureTable(0xE0000), 0xF0100u);
  EXPECT_EQ(_OxlGetAcpiMcfgBaseAddress(0xE0000), 0xE0000000u);
  UINT32 length = 0;
  EXPECT_EQ(_OxlGetAcpiAsfBaseAddress(&length, 0xE0000), kAsf);
  EXPECT_EQ(length, 52u);
  EXPECT_EQ(OxlTestBiosPciE(), 0u);
  EXPECT_EQ(OxlTestBiosAcpi(), 0u);
  UINT32 address = 0;
  EXPECT_EQ(_OxlGetPciExpressBaseAddress(OxlPciLocation(0, 3, 0, 1), &address), 0u);
  // Each bus takes 1 MiB of the window, each device 32 KiB and each function 4 KiB: 0xE0000000 + 3
  // * 0x100000 + 1 * 0x1000 is 0xE0301000.
  EXPECT_EQ(address, 0xE0301000u);
  // The searches must release what they map, whether it was mapped directly or through the driver,
  // so both counts are checked.
  EXPECT_EQ(machine.memory().liveMappings(), 0u);
  EXPECT_EQ(driver.liveMappings(), 0u);
}

// Unlike the suite above, these tests pick their own access mode, and change the tables or the
// machine's behaviour to reach one failure at a time.
class Bios : public OxlTest {
 protected:
  // The variable is set in the constructor so that it is in place before a test starts the layer.
  // The tests that look for messages in the log depend on it.
  Bios() : tables(machine.memory()) { setenv("WJ_DEBUG_LOG", "0x00400200", 1); }
  // Zeroing a table removes its signature, so a search passes over it.
  void clear(uint64_t at, size_t length) {
    std::vector<uint8_t> zeros(length, 0);
    machine.memory().writeBytes(at, zeros.data(), zeros.size());
  }
  sim::FirmwareTables tables;
};

TEST_F(Bios, ARoutingTableOfABadSizeIsSkipped) {
  tables.irqRoutingTable(0xE0000, 0, 32);  // a size field of only the header
  tables.irqRoutingTable(0xE1000, 6);      // 128 bytes
  ASSERT_EQ(startDriverless(), 0u);
  UINT32 length = 0;
  EXPECT_EQ(OxlGetPciIrqRoutingTable(nullptr, &length), kNotEnoughSpace);
  // 32 + 6 * 16 is 128. The scenario's own 96-byte table is still at 0xFDF00, so this also shows
  // that the search ends at the first valid table in address order.
  EXPECT_EQ(length, 128u);
  EXPECT_NE(driverLog().find("IRQ table size of 32 bytes not valid.\n"), std::string::npos);
}

TEST_F(Bios, ARoutingTableRunningPastTheWindowIsSkipped) {
  // The scenario's table lies below 0xFFFC0 and would be found first, so it has to go.
  clear(kPir, 96);
  tables.irqRoutingTable(0xFFFC0, 0, 256);  // would run 192 bytes past 1 MiB
  ASSERT_EQ(startDriverless(), 0u);
  // The buffer is larger than the 256 bytes claimed, so the refusal cannot come from a lack of
  // space.
  UINT32 length = 1024;
  UINT8 table[1024];
  EXPECT_EQ(OxlGetPciIrqRoutingTable(table, &length), kNotImplemented);
  EXPECT_NE(driverLog().find("IRQ table size of 256 bytes not valid.\n"), std::string::npos);
}

TEST_F(Bios, ARoutingTableIsCopiedOnlyAsFarAsTheWindowReaches) {
  clear(kPir, 96);
  tables.irqRoutingTable(0xFFFC0, 1);  // 48 bytes, 64 before the window ends
  // The observer is set only after the start, so requests made while starting cannot trigger the
  // change.
  ASSERT_EQ(startWithDriver(), 0u);
  // Once the search has checked it, the size field says 256 bytes: the
  // header's copy (the one 32-byte copy) reads the new value.
  machine.observer = [&](const sim::PlatformCall& call) {
    if (call.kind != sim::PlatformCall::DriverRequest || call.address != OXL_IOCTL_OS_SERVICES) return;
    UINT64 function = 0, length = 0;
    std::memcpy(&function, call.bytes.data(), 8);
    std::memcpy(&length, call.bytes.data() + 16 + 16, 8);
    // 0xFFFC6 is the 2-byte size field, 6 bytes into the table. The search has by then accepted 48
    // bytes, so only a second check of the copied header can catch the 256, which would end at
    // 0x1000C0.
    if (function == OXL_FN_KTOU_MEMCPY && length == 32) machine.memory().write(0xFFFC6, 2, 256);
  };
  UINT32 length = 1024;
  UINT8 table[1024];
  EXPECT_EQ(OxlGetPciIrqRoutingTable(table, &length), kNotImplemented);
  // A failed call leaves the caller's length alone.
  EXPECT_EQ(length, 1024u);
}

TEST_F(Bios, TheMcfgTableCanBeTheSecondEntry) {
  // The scenario's two entries change places, so a search that looked only at the first would miss
  // the MCFG table. Entries are numbered from 0 in the log.
  tables.rsdt(kRsdt, {kAsf, kMcfg});
  ASSERT_EQ(startDriverless(), 0u);
  EXPECT_EQ(_OxlGetAcpiMcfgBaseAddress(0xE0000), 0xE0000000u);
  std::string log = driverLog();
  EXPECT_NE(log.find("max entries in hex 2\n"), std::string::npos) << log;
  EXPECT_NE(log.find("The physical address of Entry no. 1 is 0x000f2100\n"), std::string::npos) << log;
}

TEST_F(Bios, ARootTableShorterThanItsHeaderHasNoEntries) {
  // The last argument overrides the length field. Taking the 36-byte header from 8 in unsigned
  // arithmetic would wrap to a huge entry count, so the count has to come out as 0.
  tables.rsdt(kRsdt, {kMcfg, kAsf}, 8);
  ASSERT_EQ(startDriverless(), 0u);
  EXPECT_EQ(_OxlGetAcpiMcfgBaseAddress(0xE0000), 0u);
  EXPECT_EQ(_OxlGetAcpiAsfBaseAddress(nullptr, 0xE0000), 0u);
  EXPECT_EQ(OxlTestBiosPciE(), kAcpiNotFound);
  EXPECT_NE(driverLog().find("max entries in hex 0\n"), std::string::npos);
  UINT32 address = 0;
  EXPECT_EQ(_OxlGetPciExpressBaseAddress(OxlPciLocation(0, 1, 0, 0), &address), kAcpiNotFound);
}

TEST_F(Bios, ARootTableLongerThan64KiBIsNotCopied) {
  // Its length comes from the table: one claiming gigabytes must not be
  // allocated and copied, nor its entries walked.
  ASSERT_EQ(startDriverless(), 0u);
  // The first length is one byte over the limit. The second has 0x2C, or 44, in its low 16 bits,
  // the true length of a header and two entries, so cutting the length to 16 bits would let it
  // through.
  for (uint32_t length : {64u * 1024 + 1, 0x2300002Cu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(length);
    tables.rsdt(kRsdt, {kAsf, kMcfg}, length);
    EXPECT_EQ(_OxlGetAcpiMcfgBaseAddress(0xE0000), 0u);
    UINT32 asfLength = 7;
    EXPECT_EQ(_OxlGetAcpiAsfBaseAddress(&asfLength, 0xE0000), 0u);
    EXPECT_EQ(asfLength, 7u);
  }
  // This has to come before the next table, which is accepted and whose walk may log entry 0.
  EXPECT_EQ(driverLog().find("The physical address of Entry no. 0"), std::string::npos);
  // The longest taken: the two entries, then zeros.
  tables.rsdt(kRsdt, {kAsf, kMcfg}, 64 * 1024);
  EXPECT_EQ(_OxlGetAcpiMcfgBaseAddress(0xE0000), 0xE0000000u);
}

TEST_F(Bios, AnMcfgBaseAbove4GiBIsNotCutToItsLowHalf) {
  tables.mcfg(kMcfg, 0x1E0000000);  // the low half is where the scenario's window lies
  ASSERT_EQ(startDriverless(), 0u);
  // Keeping only the low 32 bits would give 0xE0000000, the right answer for the scenario's own
  // table, and so hide the error.
  EXPECT_EQ(_OxlGetAcpiMcfgBaseAddress(0xE0000), 0u);
  EXPECT_EQ(OxlTestBiosPciE(), kAcpiNotFound);
  UINT32 value = 5;
  EXPECT_EQ(_OxlGenericReadPciExConfig32(OxlPciLocation(0, 1, 0, 0), 0, &value), kAcpiNotFound);
  EXPECT_EQ(value, 5u);
}

TEST_F(Bios, AnAsfTableShorterThanItsHeaderIsNoTable) {
  // The length field says 20, less than the 36 bytes of an ACPI table header.
  tables.acpiTable(kAsf, "ASF!", std::vector<uint8_t>(16, 0), 20);
  ASSERT_EQ(startDriverless(), 0u);
  UINT32 length = 7;
  EXPECT_EQ(_OxlGetAcpiAsfBaseAddress(&length, 0xE0000), 0u);
  EXPECT_EQ(length, 7u);
  EXPECT_EQ(OxlTestBiosAcpi(), kAcpiNotFound);
  // The broken table does not stop the search for its neighbour.
  EXPECT_EQ(OxlTestBiosPciE(), 0u);
}

TEST_F(Bios, WithoutARootPointer) {
  clear(0xF0100, 20);
  ASSERT_EQ(startDriverless(), 0u);
  // A missing root pointer has its own code, distinct from a root table that lacks the wanted
  // entry.
  EXPECT_EQ(OxlTestBiosPciE(), OxlCodeValue(OXL_CODE_RSDP_TABLE_NOT_FOUND));
  EXPECT_EQ(OxlTestBiosAcpi(), OxlCodeValue(OXL_CODE_RSDP_TABLE_NOT_FOUND));
  EXPECT_EQ(_OxlGetAcpiAsfBaseAddress(nullptr, 0xE0000), 0u);
  EXPECT_NE(driverLog().find("Rsdp entry not found in SMBIOS table\n"), std::string::npos);
}

TEST_F(Bios, TheIscsiBootTableNamesItsNics) {
  // This table comes first in memory but carries another OEM ID, so the search must log it and go
  // on.
  tables.ibft(0xA0100, "OTHER", "ELSEWHER", sim::FirmwareTables::bdf(9, 0, 0), 0);
  tables.ibft(0xA0800, "KORVA", "QORTABLE", sim::FirmwareTables::bdf(2, 0, 0), sim::FirmwareTables::bdf(1, 0, 1));
  ASSERT_EQ(startDriverless(), 0u);
  EXPECT_EQ(_OxlFindIscsiIbftTable(), 0xA0800u);
  std::string log = driverLog();
  EXPECT_NE(log.find("OEM ID did not match (ELSEWHER)\n"), std::string::npos) << log;
  // 393216 is 0x60000, the whole range from 0xA0000 to 1 MiB in one mapping.
  EXPECT_NE(log.find("Scanning low mem for iBFT table in 393216 byte chunks\n"), std::string::npos) << log;
  OXL_DEVICE_LOCATION nic2 = OxlPciLocation(0, 1, 0, 1);
  OXL_DEVICE_LOCATION other = OxlPciLocation(0, 0, 0x1C, 0);
  // The location matches the table's second NIC, so both entries have to be compared, not just the
  // first.
  EXPECT_TRUE(OxlIsAdapterIscsiBoot(&nic2));
  EXPECT_NE(driverLog().find("Testing against nic 2 @ b/d/f = 1/0/1\n"), std::string::npos);
  EXPECT_FALSE(OxlIsAdapterIscsiBoot(&other));
  EXPECT_NE(driverLog().find("iSCSI table was Not Found\n"), std::string::npos);
}

TEST_F(Bios, ATableInTheLastBytesOfAChunkIsNotFound) {
  // Mappings of more than 0x30000 bytes fail, so the chunks are halved once.
  machine.memory().refuseMap = [](uint64_t, size_t length) { return length > 0x30000; };
  ASSERT_EQ(startDriverless(), 0u);
  struct Case {
    uint64_t offset;
    bool found;
  };
  // The first table starts 480 bytes before the chunk ends and is found; the second starts 464
  // bytes before it and is not. Clearing the range in each round removes the table of the round
  // before.
  for (const Case& c : {Case{0x2FE20, true}, Case{0x2FE30, false}}) {
    clear(0xA0000, 0x40000);
    tables.ibft(0xA0000 + c.offset, "KORVA", "QORTABLE", 0, 0);
    EXPECT_EQ(_OxlFindIscsiIbftTable(), c.found ? 0xA0000 + c.offset : 0u) << std::hex << c.offset;
  }
  EXPECT_NE(driverLog().find("in 196608 byte chunks\n"), std::string::npos);
  // A chunk no larger than one table holds none.
  tables.ibft(0xA0000, "KORVA", "QORTABLE", 0, 0);
  EXPECT_EQ(_OxlScanMemoryForIscsiTable(0xA0000, 470), 0u);
  // 100 is less than the 470 bytes that must follow a start, so an unsigned subtraction would wrap
  // and send the scan far past the chunk.
  EXPECT_EQ(_OxlScanMemoryForIscsiTable(0xA0000, 100), 0u);
  EXPECT_EQ(_OxlScanMemoryForIscsiTable(0xA0000, 480), 0xA0000u);
}

TEST_F(Bios, FailedMappingsEndEverySearch) {
  ASSERT_EQ(startDriverless(), 0u);
  // Mappings are refused only after the start, so the layer itself comes up normally.
  machine.memory().refuseMap = [](uint64_t, size_t) { return true; };
  EXPECT_EQ(_OxlFindIscsiIbftTable(), 0u);
  EXPECT_NE(driverLog().find("OxlMmapFailed, cannot look for iSCSI table\n"), std::string::npos);
  EXPECT_EQ(_OxlFindSmbiosStructureTable(), 0u);
  EXPECT_EQ(_OxlFindRsdPtrStructureTable(0xE0000), 0u);
  EXPECT_EQ(_OxlGetAcpiMcfgBaseAddress(0xE0000), 0u);
  UINT32 length = 0;
  // The routing table call reports the failed mapping itself, while the SMBIOS call below answers
  // as if there were no table.
  EXPECT_EQ(OxlGetPciIrqRoutingTable(nullptr, &length), OxlCodeValue(OXL_CODE_ADDRESS_NOT_MAPPED));
  UINT8 entry[31];
  EXPECT_EQ(OxlGetSmbiosTables(entry, nullptr, nullptr), kNotImplemented);
  OXL_DEVICE_LOCATION nic = OxlPciLocation(0, 1, 0, 0);
  EXPECT_FALSE(OxlIsAdapterIscsiBoot(&nic));
  // The start is 17 bytes short of the top of the 64-bit range, so adding a window's length to it
  // would wrap.
  EXPECT_EQ(_OxlFindRsdPtrStructureTable(~0ull - 0x10), 0u);
}

TEST_F(Bios, TheDriverRefusingMapsEndsTheSearchesToo) {
  ASSERT_EQ(startWithDriver(), 0u);
  // The same failure, now raised by the driver instead of by the machine's memory.
  driver.faults.refuseMaps = true;
  EXPECT_EQ(_OxlFindSmbiosStructureTable(), 0u);
  EXPECT_EQ(OxlTestBiosPciE(), OxlCodeValue(OXL_CODE_RSDP_TABLE_NOT_FOUND));
  EXPECT_EQ(_OxlReadMemoryAddress32(nullptr), 0u);
}

}  // namespace
