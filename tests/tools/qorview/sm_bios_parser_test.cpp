// The SMBIOS reader over tables in simulated physical memory: where the
// entry point is looked for, the BIOS and firmware-extension texts, the
// firmware status record, and tables that lie about their lengths.
#include "tools/qorview/sm_bios_parser.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "sim/models/firmware_tables.h"
#include "sim/models/smbios.h"
#include "tests/tools/qorview/platform_fixture.h"
#include "tools/qorview/command_line_syntax.h"
#include "tools/qorview/run_scope.h"

namespace {

using sim::SmbiosStructure;

// Publishes SMBIOS tables into simulated physical memory and checks what the reader makes of them.
// A test lays structures or raw bytes behind an entry point, in the BIOS area or in the EFI
// region, then reads them through GetSmBiosData, GetFwStsFromSmBios or the lower-level scan, walk
// and copy functions, and compares text, status and printed output. The table has to be published
// before the read that should see it. Outside a RunScope a test may publish again and read again,
// since nothing is kept between reads.
constexpr uint64_t kEfiRam = 0x7F000000;
constexpr uint32_t kTable = 0xF1000;

// Holds the simulated memory and the helpers that turn a read into something one EXPECT can
// compare. The publishing helpers overwrite the same addresses, so a later call in a test replaces
// the earlier table.
class SmBios : public qvtest::PlatformTest {
 protected:
  void SetUp() override {
    machine.addDevMem();
    // The first MiB takes in the entry point at 0xF0000 and the table at 0xF1000. The second block
    // has room for the EFI entry point, its table at +0x100 and a further table at +0x10000.
    machine.memory().addRam(0, 0x100000);
    machine.memory().addRam(kEfiRam, 0x20000);
  }
  // A table of the structures in the BIOS area, and one more in the EFI region.
  void bios(const std::vector<SmbiosStructure>& s) { sim::publishSmbios(machine, {0xF0000}, kTable, s); }
  void efi(const std::vector<SmbiosStructure>& s) { sim::publishSmbios(machine, {kEfiRam}, kEfiRam + 0x100, s); }
  // Raw table bytes behind an entry point in the BIOS area.
  void raw(const std::vector<uint8_t>& table) {
    // Takes bytes instead of structures, so a test can state lengths and string sets that do not
    // add up.
    sim::FirmwareTables(machine.memory()).smbios(0xF0000, kTable, table);
  }
  static std::vector<SmbiosStructure> withVersion(const std::string& version) {
    return {sim::biosInformation(0, "Vendor", version, "01/02/2025"), sim::endOfTable(1)};
  }
  // The buffer starts full of 'x', so a result of "" proves that the reader wrote a NUL at the
  // front; an untouched buffer would come back as 64 x's.
  static std::string text(uint32_t type, uint32_t field, int* status, size_t size = 64) {
    std::vector<char> buffer(size, 'x');
    *status = GetSmBiosData(type, field, buffer.data(), buffer.size());
    // strnlen keeps the read inside the buffer even when no NUL was written.
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
  }
  // Folds the status into the text so that one comparison covers both: a failed read gives "status
  // 7" where a good one gives the version.
  static std::string version() {
    int status = -1;
    std::string v = text(0, SMBIOS_BIOS_VERSION, &status);
    return status == 0 ? v : "status " + std::to_string(status);
  }
};

// Two tables with different versions are in place, so the version read tells which entry point was
// used. The value may be hexadecimal or decimal (2130706432 is 0x7F000000), but the key has to be
// SMBIOS exactly, at the start of its line; an address of 0 falls back to the BIOS area.
TEST_F(SmBios, TheEfiSystemTableNamesTheEntryPointOnlyByItsExactKey) {
  bios(withVersion("from the BIOS area"));
  efi(withVersion("from EFI"));
  struct Case {
    const char* file;
    const char* contents;
    const char* found;
  } cases[] = {
      {nullptr, nullptr, "from the BIOS area"},
      {"/sys/firmware/efi/systab", "ACPI20=0x7e000014\nSMBIOS=0x7f000000\n", "from EFI"},
      {"/sys/firmware/efi/systab", "SMBIOS=2130706432", "from EFI"},
      {"/sys/firmware/efi/systab", "SMBIOS3=0x7f000000\n", "from the BIOS area"},
      {"/sys/firmware/efi/systab", "SMBIOSX=0x7f000000\n SMBIOS=0x7f000000\n", "from the BIOS area"},
      {"/sys/firmware/efi/systab", "SMBIOS=0\n", "from the BIOS area"},
      {"/sys/firmware/efi/systab", "MPS=0xfc000\n", "from the BIOS area"},
      {"/proc/efi/systab", "SMBIOS=0x7f000000\n", "from EFI"},
  };
  for (const Case& c : cases) {
    // Both paths are cleared because the case before may have left either one, and a leftover file
    // would decide this case's result.
    machine.files().remove("/sys/firmware/efi/systab");
    machine.files().remove("/proc/efi/systab");
    if (c.file != nullptr) machine.files().add(c.file, sim::regularFile(c.contents, 0400));
    EXPECT_EQ(version(), c.found) << (c.contents ? c.contents : "no file");
  }
}

TEST_F(SmBios, AnEfiAddressAbove4GiBIsReadWholeOrNotAtAll) {
  // The cut addresses would all land on this table.
  efi(withVersion("at the low 32 bits"));
  // 4 GiB above kEfiRam, so its low 32 bits are kEfiRam itself.
  constexpr uint64_t kHigh = 0x17F000000;
  machine.memory().addRam(kHigh, 0x20000);
  // Only the entry point lies above 4 GiB. The table address in it has 32 bits, so the table goes
  // to 0x7F010000, clear of the one at kEfiRam + 0x100.
  sim::publishSmbios(machine, {kHigh}, 0x7F010000, withVersion("above 4 GiB"));
  struct Case {
    const char* contents;
    const char* found;
  } cases[] = {
      {"SMBIOS=0x17f000000\n", "above 4 GiB"},
      {"SMBIOS=0x27f000000\n", "status 7"},           // nothing there
      {"SMBIOS=0x800000007f000000\n", "status 7"},    // beyond what /dev/mem can offset
      {"SMBIOS=0x1ffffffff7f000000\n", "status 7"},   // beyond 64 bits
  };
  for (const Case& c : cases) {
    machine.files().remove("/sys/firmware/efi/systab");
    machine.files().add("/sys/firmware/efi/systab", sim::regularFile(c.contents, 0400));
    EXPECT_EQ(version(), c.found) << c.contents;
  }
  // The addresses that failed must leave no mapping behind either.
  EXPECT_EQ(machine.memory().liveMappings(), 0u);
}

// The end address is exclusive: 0xF0000 to 0xF001F is 0x1F, or 31, bytes. One byte less, a range
// that stops before the anchor, and an empty range all give null.
TEST_F(SmBios, TheEntryPointMustLieWhollyInTheRange) {
  bios(withVersion("v"));
  uint16_t length = 0;
  // The scan returns a heap copy that the caller owns and releases with free, hence the deleter.
  // The calls below expect null, so they have nothing to release.
  std::unique_ptr<uint8_t, decltype(&std::free)> found(ScanSmBiosTableEntryPoint(0xF0000, 0xF001F, &length, 0), &std::free);
  EXPECT_NE(found, nullptr);  // exactly its 31 bytes
  EXPECT_EQ(ScanSmBiosTableEntryPoint(0xF0000, 0xF001E, &length, 0), nullptr);
  EXPECT_EQ(ScanSmBiosTableEntryPoint(0xEFFFD, 0xF0003, &length, 0), nullptr);  // the anchor's last byte is out
  EXPECT_EQ(ScanSmBiosTableEntryPoint(0xE0000, 0xF0000, &length, 0), nullptr);
  EXPECT_EQ(ScanSmBiosTableEntryPoint(0xF0000, 0xF0000, &length, 0), nullptr);
  // Without a place for the length the scan gives null, although the range is the one that
  // succeeded above.
  EXPECT_EQ(ScanSmBiosTableEntryPoint(0xF0000, 0xF001F, nullptr, 0), nullptr);
  EXPECT_EQ(machine.memory().liveMappings(), 0u);
}

TEST_F(SmBios, TheEntryPointIsListedWhenAsked) {
  bios(withVersion("v"));
  uint16_t length = 0;
  // The last argument asks for the listing; the other scans pass 0.
  std::unique_ptr<uint8_t, decltype(&std::free)> table(ScanSmBiosTableEntryPoint(kBiosAreaStart, kBiosAreaEnd, &length, 1), &std::free);
  ASSERT_NE(table, nullptr);
  // The copy starts with the table's first structure, type 0, and not with the entry point's
  // anchor.
  EXPECT_EQ(table.get()[0], 0);
  std::vector<uint8_t> expected = sim::smbiosTable(withVersion("v"));
  EXPECT_EQ(length, expected.size());
  EXPECT_EQ(std::memcmp(table.get(), expected.data(), length), 0);
  char listing[512];
  // The address is kTable and the count is the two structures of withVersion. The size is
  // formatted from the returned length, so the listing and the out parameter have to agree.
  std::snprintf(listing, sizeof listing,
                "\nSMBIOS Table Data \n    SM BIOS Spec Version :    2.8 \n    Starting address:         0x F1000 \n"
                "    Table Size in Bytes:      %6d   ( 0x%X ) \n    Number of Table Entries:   the     2   ( 0x2 ) \n\n",
                length, length);
  EXPECT_EQ(printed(), listing);
}

TEST_F(SmBios, TheBiosInformationByField) {
  bios({sim::biosInformation(0, "Qor Vendor", "QV.1.2", "12/31/2024"), sim::endOfTable(1)});
  int status = -1;
  EXPECT_EQ(text(0, SMBIOS_BIOS_VENDOR, &status), "Qor Vendor");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(text(0, SMBIOS_BIOS_VERSION, &status), "QV.1.2");
  EXPECT_EQ(text(0, SMBIOS_BIOS_RELEASE_DATE, &status), "12/31/2024");
  // Field 3 is none of the three texts: the buffer is emptied and the status says not found.
  EXPECT_EQ(text(0, 3, &status), "");
  EXPECT_EQ(status, kStatusSmBiosNotFound);
  char buffer[8];
  // A null buffer or a size of 0 is a bad argument, status 3, which is kept apart from a text that
  // was not found.
  EXPECT_EQ(GetSmBiosData(0, 1, nullptr, 8), 3);
  EXPECT_EQ(GetSmBiosData(0, 1, buffer, 0), 3);
}

TEST_F(SmBios, AShortBiosStructureIsPassedOver) {
  SmbiosStructure shortOne = sim::biosInformation(0, "v", "short", "d");
  // The 4-byte header is not part of `formatted`, so 16 bytes here make a structure of 20, shorter
  // than the full 0x18.
  shortOne.formatted.resize(20 - 4);
  bios({shortOne, sim::endOfTable(1)});
  EXPECT_EQ(version(), "status 7");
  // Finding the second structure shows that the short one is skipped and does not end the search.
  bios({shortOne, sim::biosInformation(1, "v", "second", "d"), sim::endOfTable(2)});
  EXPECT_EQ(version(), "second");
}

TEST_F(SmBios, AStringThatDoesNotFitIsNotCopiedNorReportedFound) {
  bios(withVersion("0123456789"));
  int status = -1;
  // Ten characters into ten bytes: the buffer comes back empty, not holding a cut version.
  EXPECT_EQ(text(0, SMBIOS_BIOS_VERSION, &status, 10), "");
  EXPECT_EQ(status, kStatusSmBiosNotFound);
  // It is copied only into more room than it takes with its NUL.
  EXPECT_EQ(text(0, SMBIOS_BIOS_VERSION, &status, 11), "");
  EXPECT_EQ(status, kStatusSmBiosNotFound);
  EXPECT_EQ(text(0, SMBIOS_BIOS_VERSION, &status, 12), "0123456789");
  EXPECT_EQ(status, 0);
}

TEST_F(SmBios, TheExtensionVersionNeedsItsSignature) {
  bios({sim::firmwareExtension(0, {1, 2, 3, 45}, false), sim::endOfTable(1)});
  int status = -1;
  text(SMBIOS_TYPE_EXTENSION, 0, &status);
  EXPECT_EQ(status, kStatusSmBiosNotFound);
  // The unsigned structure comes first and differs only in its last number, so a result ending in
  // 0045 can only be from the signed one. That last number is padded to four digits.
  bios({sim::firmwareExtension(0, {1, 2, 3, 4}, false), sim::firmwareExtension(1, {1, 2, 3, 45}), sim::endOfTable(2)});
  EXPECT_EQ(text(SMBIOS_TYPE_EXTENSION, 0, &status), "1.2.3.0045");
  EXPECT_EQ(status, 0);
  // Unlike the BIOS texts, this one is cut to the buffer: six bytes hold "1.2.3" and the NUL.
  EXPECT_EQ(text(SMBIOS_TYPE_EXTENSION, 0, &status, 6), "1.2.3");
  // A structure too short to hold the signature is not read past its end,
  // whatever follows it.
  SmbiosStructure cut = sim::firmwareExtension(0, {9, 9, 9, 9});
  // Only the stated length changes; `formatted` keeps its bytes.
  cut.lengthField = 56;
  bios({cut, sim::endOfTable(1)});
  text(SMBIOS_TYPE_EXTENSION, 0, &status);
  EXPECT_EQ(status, kStatusSmBiosNotFound);
}

TEST_F(SmBios, OtherRequestedTypesAreNamedAndNotFound) {
  // Type 14 is the group association, so the requested type is in the table and the read still
  // ends as not found, after printing its name.
  bios({sim::groupAssociation(0, "g", 1, 1), sim::endOfTable(1)});
  int status = -1;
  text(14, 0, &status);
  EXPECT_EQ(status, kStatusSmBiosNotFound);
  EXPECT_EQ(printed(), "Found SM BIOS table type 14\n");
}

// A status record's entries: names and the registers of each.
std::vector<SmbiosStructure> Status(std::vector<sim::StatusRecordEntry> entries, uint8_t memberType = 0xDB) {
  // Tests change these by position: [1] is the group, which points to a member type and handle 2,
  // and [2] is the status record with that handle.
  return {sim::biosInformation(0, "v", "b", "d"), sim::groupAssociation(1, "$QZR", memberType, 2),
          sim::firmwareStatusRecord(0xDB, 2, entries), sim::endOfTable(3)};
}

std::array<uint32_t, 6> Registers(int* status, size_t size = 24) {
  std::array<uint32_t, 6> r;
  // The fill tells an untouched buffer from a written one. The default size of 24 is six registers
  // of 4 bytes.
  r.fill(0xEEEEEEEE);
  *status = GetFwStsFromSmBios(reinterpret_cast<uint8_t*>(r.data()), size);
  return r;
}

TEST_F(SmBios, TheStatusRecordsQzr1EntryIsTaken) {
  const std::array<uint32_t, 6> wanted = {1, 2, 3, 4, 5, 6};
  // QZR0 comes first with other values, so the entry must be chosen by name and not by position.
  bios(Status({{"QZR0", {9, 9, 9, 9, 9, 9}}, {"QZR1", wanted}}));
  int status = -1;
  EXPECT_EQ(Registers(&status), wanted);
  EXPECT_EQ(status, 0);
  // The group's name compares ignoring case.
  auto s = Status({{"QZR1", wanted}});
  s[1] = sim::groupAssociation(1, "$qzr", 0xDB, 2);
  bios(s);
  EXPECT_EQ(Registers(&status), wanted);
  EXPECT_EQ(GetFwStsFromSmBios(nullptr, 24), 3);
  // A size of 0 is refused as a bad argument before anything is written.
  EXPECT_EQ(Registers(&status, 0)[0], 0xEEEEEEEEu);
  EXPECT_EQ(status, 3);
}

TEST_F(SmBios, RecordsThatAreNotTheOneAreSkipped) {
  const std::array<uint32_t, 6> wanted = {1, 2, 3, 4, 5, 6};
  std::vector<std::vector<SmbiosStructure>> tables;
  tables.push_back(Status({{"QZR0", wanted}}));                 // no entry named QZR1
  tables.push_back(Status({{"QZR1", wanted}}, 0xFF));           // the group names no member type
  tables.push_back(Status({{"QZR1", wanted}}, 0xDC));           // the group names another type
  auto marker = Status({{"QZR1", wanted}});
  // Changes the record's first byte after the header; the entries and the group stay as in a good
  // table.
  marker[2].formatted[0] = 2;
  tables.push_back(marker);
  auto many = Status({{"Q", wanted}, {"Q", wanted}, {"Q", wanted}, {"QZR1", wanted}});
  tables.push_back(many);                                        // four entries
  // The count claims two entries where the structure holds one.
  auto lying = Status({{"QZR0", {}}, {"QZR1", wanted}});
  // 4 bytes of header, the marker and the count make 6; an entry is one string number and 24
  // register bytes, 25. Two entries would need 56 bytes, and the structure states 31.
  lying[2].lengthField = 6 + 25;
  tables.push_back(lying);
  auto noGroup = Status({{"QZR1", wanted}});
  noGroup.erase(noGroup.begin() + 1);
  tables.push_back(noGroup);
  // A count of two over a structure that holds one: the second entry would
  // be read from the string set, whose first byte names string 2, "QZR1".
  auto forged = Status({{"\x02 these bytes would pass for registers", {}}});
  forged[2].strings.push_back("QZR1");
  forged[2].formatted[1] = 2;
  tables.push_back(forged);
  for (size_t i = 0; i < tables.size(); ++i) {
    // Each table replaces the one before at the same address, and the read that follows searches
    // afresh.
    bios(tables[i]);
    int status = -1;
    EXPECT_EQ(Registers(&status)[0], 0xEEEEEEEEu) << i;
    EXPECT_EQ(status, kStatusSmBiosNotFound) << i;
  }
  bios(Status({{"QZR1", wanted}}));
  int status = -1;
  // One byte short of 24: nothing is copied, and the status is not found, not the 3 of a size of
  // 0.
  EXPECT_EQ(Registers(&status, 23)[0], 0xEEEEEEEEu);  // too small for the record
  EXPECT_EQ(status, kStatusSmBiosNotFound);
}

// Within a run the table is searched for and copied once, whatever reads
// it, and the listing still comes at every read; outside one each read
// searches afresh and finds a table that changed.
TEST_F(SmBios, ARunCopiesTheTableOnce) {
  bios(withVersion("first"));
  gVerbose = 1;  // the listing with every read
  auto maps = [&] { return machine.counter("memory.maps"); };
  auto listings = [&] {  // since the last count
    std::string text = printed();
    size_t n = 0;
    // Stepping one past each match makes the next search find the following heading.
    for (size_t at = 0; (at = text.find("SMBIOS Table Data", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  uint64_t before = maps();
  EXPECT_EQ(version(), "first");
  EXPECT_EQ(version(), "first");
  EXPECT_EQ(maps() - before, 4u);  // the area and the table, twice
  {
    RunScope run;
    before = maps();
    // Drops the listings printed before the run, so that the count below covers only the reads
    // inside it.
    listings();
    EXPECT_EQ(version(), "first");
    int status = -1;
    Registers(&status);
    EXPECT_EQ(status, kStatusSmBiosNotFound);
    bios(withVersion("second"));
    EXPECT_EQ(version(), "first");
    // Three reads share the two maps of the first, and the table published in between goes unseen.
    EXPECT_EQ(maps() - before, 2u);
    // One for each read: version, Registers, version.
    EXPECT_EQ(listings(), 3u);
  }
  // The end of the run drops its copy, so this read finds the new table.
  EXPECT_EQ(version(), "second");
  RunScope next;
  // A new run makes its own copy and does not bring back the one of the run before.
  EXPECT_EQ(version(), "second");
}

TEST_F(SmBios, NoTableIsNotFound) {
  int status = -1;
  Registers(&status);
  EXPECT_EQ(status, kStatusSmBiosNotFound);
  EXPECT_EQ(version(), "status 7");
}

// In each case the first structure is type 0 but cannot be trusted to end inside the table, so it
// must not be used even where its leading bytes look right. A length of 0xF0, for instance, claims
// 240 bytes of a table of 8.
TEST_F(SmBios, TheWalkStopsAtEveryStructureThatLeavesTheTable) {
  std::vector<uint8_t> good = sim::smbiosTable(withVersion("v"));
  struct Case {
    const char* what;
    std::vector<uint8_t> table;
  } cases[] = {
      {"strings without their double NUL", {0, 0x18, 0, 0, 1, 2, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'a', 0, 'b'}},
      {"a formatted length past the end", {0, 0xF0, 0, 0, 1, 2, 0, 0}},
      {"a formatted length of 0", {0, 0, 0, 0, 0, 0}},
      {"a lone type byte", {0}},
  };
  for (const Case& c : cases) {
    raw(c.table);
    EXPECT_EQ(version(), "status 7") << c.what;
  }
  // Table of the right structures but without type 127: the walk ends at its end.
  good.resize(good.size() - 6);
  raw(good);
  EXPECT_EQ(version(), "v");
  int status = -1;
  // No structure has this type, so the search has to run on to the table's last byte and stop
  // there.
  text(SMBIOS_TYPE_EXTENSION, 0, &status);
  EXPECT_EQ(status, kStatusSmBiosNotFound);
}

// The walker keeps its place between calls: a table pointer starts a walk and nullptr continues
// it, so the order of these calls matters.
TEST_F(SmBios, TheWalkerHandsOutOneStructureAtATime) {
  std::vector<uint8_t> table = sim::smbiosTable({sim::biosInformation(0, "a", "b", "c"), sim::endOfTable(1)});
  uint8_t type = 0;
  const uint8_t* structure = nullptr;
  uint32_t total = 0, formatted = 0;
  const uint16_t length = static_cast<uint16_t>(table.size());
  EXPECT_EQ(GetNextTableType(nullptr, &type, &structure, &total, &formatted, length), kSmBiosWalkEnd);  // no walk yet
  ASSERT_EQ(GetNextTableType(table.data(), &type, &structure, &total, &formatted, length), 0u);
  EXPECT_EQ(structure, table.data());
  EXPECT_EQ(formatted, 0x18u);
  // The strings "a", "b" and "c" take 6 bytes with their NULs, and the NUL that closes the set
  // makes 7.
  EXPECT_EQ(total, 0x18u + 7);
  ASSERT_EQ(GetNextTableType(nullptr, &type, &structure, &total, &formatted, length), 0u);
  EXPECT_EQ(type, 127);
  // With no strings the set is still two NULs, after a header of 4.
  EXPECT_EQ(total, 6u);
  EXPECT_EQ(GetNextTableType(nullptr, &type, &structure, &total, &formatted, length), kSmBiosWalkEnd);
  // A null output pointer gives the end value even when a table is passed to start a walk.
  EXPECT_EQ(GetNextTableType(table.data(), nullptr, &structure, &total, &formatted, length), kSmBiosWalkEnd);
}

TEST_F(SmBios, TheCopyIsExactAndNeedsReadAccessToPhysicalMemory) {
  uint8_t* ram = machine.memory().ram(0xF0FF0, 0x20);
  for (uint8_t i = 0; i < 0x20; ++i) ram[i] = i;
  // The 16 bytes cross the page boundary at 0xF1000 and start inside a page, while a mapping has
  // to start on one. The copy must begin at the requested address, so its first byte is 4.
  std::unique_ptr<uint8_t, decltype(&std::free)> copy(SmBiosMemMap(0xF0FF4, 0xF1004), &std::free);
  ASSERT_NE(copy, nullptr);
  for (uint8_t i = 0; i < 0x10; ++i) EXPECT_EQ(copy.get()[i], i + 4);
  EXPECT_EQ(machine.memory().liveMappings(), 0u);
  EXPECT_EQ(machine.openDescriptors(), 0u);
  // Empty and reversed ranges both give null.
  EXPECT_EQ(SmBiosMemMap(0xF1000, 0xF1000), nullptr);
  EXPECT_EQ(SmBiosMemMap(0xF1001, 0xF1000), nullptr);
  // The same kind of range fails once the caller is no longer root.
  machine.identity.uid = 1000;
  EXPECT_EQ(SmBiosMemMap(0xF0000, 0xF1000), nullptr);
}

}  // namespace
