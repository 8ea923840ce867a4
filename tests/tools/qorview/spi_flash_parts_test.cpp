// Flash part identification against the simulated controller (descriptor
// components, JEDEC ids, VSCC registers and table, SAF mode), the
// controller initialisation's listing, and both parts-file loaders with
// their error paths. Parts files are built from readable declarations.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/parts_files.h"
#include "tests/tools/qorview/spi_fixture.h"
#include "tools/common/display.h"

namespace {

using sim::kSimFlashParts;
using sim::simFlashPart;

// Runs part identification, controller initialisation and the parts-file loaders, and checks the
// global part lists they fill. Identification tests build a simulated controller from options,
// call scan() and then read the g_ variables; loader tests write a file and load it; the
// initialisation tests join the two, loading a list before SpiControllerInit looks parts up in it.
// The options must be complete before platform() takes them. kMarked is the set of top bits put on
// a three-byte id: 0x5A4018 is stored as 0xE05A4018.
constexpr uint32_t kMarked = 0xE0000000;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

uint32_t Jedec(sim::SimFlashPart part) { return kSimFlashParts[part].jedecId; }

class Identify : public qvtest::SpiPlatformTest {};

// The two VSCC registers hold different values, so each field shows which register it came from.
TEST_F(Identify, OnePartTakesItsSizeFromTheDescriptorAndItsVsccFromTheUpperRegister) {
  sim::SpiControllerOptions o;
  o.upperVscc = 0x00002015;
  o.lowerVscc = 0x00002001;
  platform(o);
  EXPECT_EQ(scan(), 1);
  EXPECT_EQ(g_DescriptorValid, 1);
  EXPECT_EQ(g_HwSequencingAvail, 1);
  EXPECT_EQ(g_TotalFlashMemorySize, 16u << 20);
  EXPECT_EQ(firstSize, 16u << 20);
  // With a single part there is no boundary; the fixture's 0xDEAD must be overwritten with 0.
  EXPECT_EQ(boundary, 0u);
  const SPI_FLASH_DEVICE& part = g_InstalledDevices[0];
  // No parts list is loaded, so the name, erase opcode and erase block are placeholders. Only the
  // size, id, VSCC value and granularity come from the hardware.
  EXPECT_STREQ(part.Name, "<unknown>");
  EXPECT_EQ(part.Id, kMarked | Jedec(sim::QS25L128));
  EXPECT_EQ(part.Vscc, 0x00002015u);
  // The lower register is 0x2001, whose bit 2 is clear, which gives 1. The upper one, 0x2015, has
  // the bit set and would have given 64.
  EXPECT_EQ(part.WriteGranularity, 1);  // bit 2 of the lower register
  EXPECT_EQ(part.EraseOpcode, 0xFF);
  EXPECT_EQ(part.EraseBlock, 0u);
  EXPECT_EQ(g_TotalQorVsccEntries, std::size(kSimFlashParts));
  // Id and value are checked on the same entry, so a table read with its words out of step would
  // fail.
  EXPECT_EQ(g_QorFlashDescVsccTable[3].Id, Jedec(sim::KT25F128));
  EXPECT_EQ(g_QorFlashDescVsccTable[3].Vscc, kSimFlashParts[sim::KT25F128].vscc);
}

TEST_F(Identify, TwoPartsOfTheDescriptorsComponentWord) {
  sim::SpiControllerOptions o;
  o.flash.parts = {simFlashPart(sim::QS25L064), simFlashPart(sim::KT25F128)};
  // The registers differ in bit 4 alone, which is enough to tell below which part took which.
  o.upperVscc = 0x00002005;
  o.lowerVscc = 0x00002015;
  sim::SpiController& spi = platform(o);
  EXPECT_EQ(scan(), 2);
  // Component word 0x54: 8 MiB (code 4) and 16 MiB (code 5).
  EXPECT_EQ(g_InstalledDevices[0].Size, 8u << 20);
  EXPECT_EQ(g_InstalledDevices[1].Size, 16u << 20);
  EXPECT_EQ(g_TotalFlashMemorySize, 24u << 20);
  std::vector<uint32_t> idAddresses;
  // Type 6 is the identification cycle. The second one must go to 0x800000, the first address
  // after the 8 MiB part.
  for (const sim::SpiCycle& c : spi.cycles)
    if (c.type == 6) idAddresses.push_back(c.address);
  EXPECT_EQ(idAddresses, (std::vector<uint32_t>{0, 0x800000}));
  EXPECT_EQ(g_InstalledDevices[1].Id, kMarked | Jedec(sim::KT25F128));
  // Another id: the lower VSCC register, and the boundary after the first.
  EXPECT_EQ(g_InstalledDevices[0].Vscc, 0x00002005u);
  EXPECT_EQ(g_InstalledDevices[1].Vscc, 0x00002015u);
  // The boundary counts 4 KiB units: 0x800000 / 0x1000 = 0x800.
  EXPECT_EQ(boundary, 0x800u);
  EXPECT_EQ(firstSize, 8u << 20);
  EXPECT_EQ(g_InstalledDevices[0].WriteGranularity, 64);  // lower register bit 2
  EXPECT_EQ(g_InstalledDevices[1].WriteGranularity, 64);  // upper register bit 2
}

// With equal ids the second part does not use the lower register, and the boundary stays 0
// although there are two parts.
TEST_F(Identify, TwoPartsWithOneIdBothTakeTheUpperRegister) {
  sim::SpiControllerOptions o;
  o.flash.parts = {simFlashPart(sim::QS25L064), simFlashPart(sim::QS25L064)};
  o.upperVscc = 0x00002005;
  o.lowerVscc = 0x00002001;
  platform(o);
  EXPECT_EQ(scan(), 2);
  EXPECT_EQ(g_InstalledDevices[1].Vscc, 0x00002005u);
  EXPECT_EQ(boundary, 0u);
}

TEST_F(Identify, ADescriptorDeclaringMoreThanTwoPartsKeepsTwo) {
  sim::SpiControllerOptions o;
  o.flash.parts = {simFlashPart(sim::QS25L064), simFlashPart(sim::QS25L064)};
  // The field holds the number of components less one.
  o.flash.componentCountField = 3;  // four components
  platform(o);
  EXPECT_EQ(scan(), 2);
  EXPECT_EQ(g_NumInstalledDevices, 2);
  uint32_t id = 0, vscc = 0, descriptorVscc = 0;
  // Parts are numbered from 1 here, so 3 lies past the two that were kept, and 0 means no such
  // part.
  EXPECT_EQ(GetInstalledDeviceVsccValById(3, &id, &vscc, &descriptorVscc), 0);
}

TEST_F(Identify, ADensityWithoutASizeCountsAsUnknown) {
  sim::SpiControllerOptions o;
  o.flash.parts = {simFlashPart(sim::QS25L128), simFlashPart(sim::QS25L064)};
  // Code 9 stands for no size, so the second part is kept with size 0 and adds nothing to the
  // total.
  o.flash.densityCodes[1] = 9;
  sim::SpiController& spi = platform(o);
  EXPECT_EQ(scan(), 2);
  EXPECT_EQ(g_InstalledDevices[1].Size, 0u);
  EXPECT_EQ(g_TotalFlashMemorySize, 16u << 20);
  // Nothing past the known part is read.
  uint8_t byte = 0;
  EXPECT_EQ(SpiRead(16u << 20, &byte, 1, 0, 0, 0), kStatusReadPastEnd);
  // The last recorded cycle is still the scan's identification, so the refused read started no
  // cycle of its own.
  EXPECT_EQ(spi.cycles.back().type, 6u);  // identified at 16 MiB all the same
}

// In this mode the scan takes the sizes from the descriptor but sends no identification cycle; the
// first part gets a fixed id instead of a JEDEC one.
TEST_F(Identify, InSafModeTheDefaultPartStandsForTheFirst) {
  sim::SpiControllerOptions o;
  o.saf = true;
  o.flash.parts = {simFlashPart(sim::QS25L064), simFlashPart(sim::KT25F128)};
  sim::SpiController& spi = platform(o);
  EXPECT_EQ(scan(), 2);
  for (const sim::SpiCycle& c : spi.cycles) EXPECT_NE(c.type, 6u);  // no identification cycle
  SPI_FLASH_DEVICE record{};
  EXPECT_EQ(SpiGetDeviceInfo(0, &record), 0);
  EXPECT_STREQ(record.Name, "<unknown>");
  EXPECT_EQ(record.Id, 0x80000000u);
  EXPECT_EQ(record.Size, 8u << 20);
  EXPECT_EQ(g_InstalledDevices[1].Id, 0u);  // the second gets no id
  EXPECT_EQ(SpiGetDeviceInfo(1, &record), 0);
  // Indexes start at 0 here, so 2 is the first one past the two parts.
  EXPECT_EQ(SpiGetDeviceInfo(2, &record), kStatusPartIndexOutOfRange);
  EXPECT_EQ(GetInstalledDevice(0, 0, &record), 0);
  // The lookup by address returns the default part's own name, while the scan's record above says
  // "<unknown>".
  EXPECT_STREQ(record.Name, "Default SAF mode SPI device");
  // This is where the second part starts, and the default part does not stand in for it.
  EXPECT_EQ(GetInstalledDevice(0x800000, 0, &record), kStatusNoSupportedPart);
}

TEST_F(Identify, AFirstPartThatCannotBeIdentifiedEndsTheScan) {
  sim::SpiController& spi = platform();
  // One failure, of cycle type 6: the first part's identification. The descriptor can still be
  // read, but the scan must clear the count and the total all the same.
  spi.failNextCycles(1, 6);
  EXPECT_EQ(scan(), 0);
  EXPECT_EQ(g_NumInstalledDevices, 0);
  EXPECT_EQ(g_TotalFlashMemorySize, 0u);
  EXPECT_TRUE(Has(printed(), "\nError 341: "));
  SPI_FLASH_DEVICE record{};
  // With no parts at all the status differs from that of an index past the end of a filled list.
  EXPECT_EQ(SpiGetDeviceInfo(0, &record), kStatusNoInstalledPart);
}

TEST_F(Identify, ASecondPartThatCannotBeIdentifiedStaysWithoutId) {
  sim::SpiControllerOptions o;
  o.flash.parts = {simFlashPart(sim::QS25L064), simFlashPart(sim::KT25F128)};
  sim::SpiController& spi = platform(o);
  // The third argument lets one matching cycle pass before the failure.
  spi.failNextCycles(1, 6, 1);  // the second identification cycle
  EXPECT_EQ(scan(), 2);
  EXPECT_EQ(g_InstalledDevices[0].Id, kMarked | Jedec(sim::QS25L064));
  EXPECT_EQ(g_InstalledDevices[1].Id, 0u);
  // The size comes from the descriptor and not from the id, so the part still counts towards the
  // 24 MiB total.
  EXPECT_EQ(g_InstalledDevices[1].Size, 16u << 20);
  EXPECT_EQ(g_TotalFlashMemorySize, 24u << 20);
  // Nothing is printed here, unlike when the first part fails.
  EXPECT_EQ(printed(), "");
}

TEST_F(Identify, AScanWithoutAValidDescriptorFindsNothing) {
  sim::SpiControllerOptions o;
  o.flash.signature = false;
  platform(o);
  EXPECT_EQ(scan(), 0);
  EXPECT_EQ(g_DescriptorValid, 0);
  EXPECT_EQ(GetFlashSpecsFromDescriptor(kDescriptorOffset), 0);
}

// scanned() has already run the scan and cleared its cycles and output. The id arrives lowest byte
// first, so 0x5A4018 reads 18, 40, 5A.
TEST_F(Identify, TheReadIdentificationWordGivesTheIdBytes) {
  scanned();
  uint8_t id[4] = {0, 0, 0, 0x01};
  EXPECT_EQ(ReadDeviceId(0, id), 0);
  EXPECT_EQ(id[0], 0x18);
  EXPECT_EQ(id[1], 0x40);
  EXPECT_EQ(id[2], 0x5A);
  // 0x01 | 0xE0 = 0xE1, so a caller has to clear the fourth byte beforehand to get the plain
  // marker.
  EXPECT_EQ(id[3], 0xE1);  // the marker OR-ed into what was there
  SPI_FLASH_DEVICE record{};
  // Identify only still returns the no-supported-part status, so the caller must look at the
  // record's id and not at the return value.
  EXPECT_EQ(GetInstalledDevice(0, 1, &record), kStatusNoSupportedPart);  // identify only
  EXPECT_EQ(record.Id, kMarked | Jedec(sim::QS25L128));
  EXPECT_EQ(GetInstalledDevice(0, 0, &record), kStatusNoSupportedPart);  // no list loaded
  // The matching part is on the second line, so the search has to go beyond the first entry.
  dir.write("parts.txt", "OTHER,0x3C6018,0x8000000,4096,0x20,1,0\nOURS,0x5A4018,0x8000000,65536,0xD8,1,0\n");
  ASSERT_EQ(SpiLoadDevicesFile(dir.file("parts.txt").c_str()), 0);
  EXPECT_EQ(GetInstalledDevice(0, 0, &record), 0);
  EXPECT_STREQ(record.Name, "OURS");
  EXPECT_EQ(record.EraseBlock, 65536u);
  EXPECT_EQ(GetInstalledDevice(0, 0, nullptr), 3);
  // Changes the loaded entry in place, so the part still answers with its id but no longer matches
  // the list.
  g_pSupportedDevices[1].Id = 0xE0000001;
  EXPECT_EQ(GetInstalledDevice(0, 0, &record), kStatusNoSupportedPart);  // not in the list
}

TEST_F(Identify, TheInstalledPartsAreWalkedAndMatchedWithTheVsccTable) {
  sim::SpiControllerOptions o;
  o.flash.parts = {simFlashPart(sim::QS25L064), simFlashPart(sim::KT25F128)};
  o.upperVscc = 0x11112005;
  o.lowerVscc = 0x22222015;
  platform(o);
  ASSERT_EQ(scan(), 2);
  uint32_t id = 0, vscc = 0, descriptorVscc = 0xDEAD;
  // A part number from 1 picks that part directly and is also the return value.
  EXPECT_EQ(GetInstalledDeviceVsccValById(2, &id, &vscc, &descriptorVscc), 2);
  // The id is handed out without its marker bits, the form in which the descriptor's VSCC table
  // holds it.
  EXPECT_EQ(id, Jedec(sim::KT25F128));
  EXPECT_EQ(vscc, 0x22222015u);
  EXPECT_EQ(descriptorVscc, kSimFlashParts[sim::KT25F128].vscc);
  // Number 0 walks the parts, one for each call. After the last it returns 0 once and then starts
  // again at 1. The direct call above did not move the walk.
  const int walk[] = {1, 2, 0, 1};
  for (int expected : walk) EXPECT_EQ(GetInstalledDeviceVsccValById(0, &id, &vscc, &descriptorVscc), expected);
  // A null output pointer gives 0, the same value as no part.
  EXPECT_EQ(GetInstalledDeviceVsccValById(1, nullptr, &vscc, &descriptorVscc), 0);
}

TEST_F(Identify, APartMissingFromTheVsccTableLeavesItsValueAlone) {
  sim::SpiControllerOptions o;
  o.flash.vsccTable.clear();
  platform(o);
  ASSERT_EQ(scan(), 1);
  EXPECT_EQ(g_TotalQorVsccEntries, 0u);
  uint32_t id = 0, vscc = 0, descriptorVscc = 0xDEAD;
  EXPECT_EQ(GetInstalledDeviceVsccValById(1, &id, &vscc, &descriptorVscc), 1);
  // The call still returns the part's number, so only a value set beforehand tells the caller that
  // the table had no entry.
  EXPECT_EQ(descriptorVscc, 0xDEADu);
  EXPECT_EQ(GetInstalledDeviceVsccValById(2, &id, &vscc, &descriptorVscc), 0);
}

// Parts files, built from declarations.
using qortest::BinaryPartsFile;
using qortest::BinaryRecordDecl;

// Writes a file into the test's directory and loads it. These tests use parts.txt for text and
// names ending in vsccommn.bin for binary tables.
class PartsFiles : public qvtest::PlatformTest {
 protected:
  int load(const std::string& name, const std::string& contents) {
    dir.write(name, contents);
    return SpiLoadDevicesFile(dir.file(name).c_str());
  }
};

TEST_F(PartsFiles, ATextLineLoadsOneRecord) {
  // The lines also cover what the loader has to tolerate: blanks around commas, CRLF, extra
  // fields, an empty line and a last line without a newline.
  EXPECT_EQ(load("parts.txt", "; name, id, bits, erase, opcode, granularity, flag\n"
                              "QS25L256 , 0x5A4019, 0x10000000, 4096, 0x20, 64, 1\r\n"
                              "KT25F032,0x3C6016,0x2000000,4096,0x20,1,0,extra,fields\n"
                              "\n"
                              "TWO,0x1234,010,65536,0xD8,1,0"),
            0);
  ASSERT_EQ(g_NumSupportedDevices, 3u);
  const SPI_FLASH_DEVICE& a = g_pSupportedDevices[0];
  EXPECT_STREQ(a.Name, "QS25L256");
  EXPECT_EQ(a.Id, 0xE05A4019u);
  // The file gives the size in bits: 0x10000000 / 8 is 32 MiB.
  EXPECT_EQ(a.Size, 32u << 20);
  EXPECT_EQ(a.EraseBlock, 4096u);
  EXPECT_EQ(a.EraseOpcode, 0x20);
  EXPECT_EQ(a.WriteGranularity, 64);
  EXPECT_EQ(a.StatusWriteEnable, 1);
  const SPI_FLASH_DEVICE& b = g_pSupportedDevices[1];
  EXPECT_EQ(b.Id, 0xE03C6016u);
  EXPECT_EQ(b.Size, 4u << 20);
  EXPECT_EQ(b.WriteGranularity, 1);
  const SPI_FLASH_DEVICE& c = g_pSupportedDevices[2];
  EXPECT_EQ(c.Id, 0xC0001234u);  // two id bytes
  EXPECT_EQ(c.Size, 1u);         // octal 010 bits
  EXPECT_EQ(c.EraseOpcode, 0xD8);
}

TEST_F(PartsFiles, AnIndentedSemicolonIsNoComment) {
  // Only a semicolon in the first column starts a comment. This line becomes a record named ";x"
  // whose other fields are 0, and the 0 erase block is what the status reports.
  EXPECT_EQ(load("parts.txt", "  ;x\nQS25L128,0x5A4018,0x8000000,4096,0x20,1,0\n"), kStatusBadEraseBlock);
  ASSERT_EQ(g_NumSupportedDevices, 2u);
  EXPECT_STREQ(g_pSupportedDevices[0].Name, ";x");
  EXPECT_EQ(g_pSupportedDevices[0].EraseBlock, 0u);
}

// The faulty record follows a good one, so the check has to cover more than the first. The last
// case shows that an erase block of 256 and a granularity of 64 are accepted.
TEST_F(PartsFiles, EachBadFieldIsReportedAfterTheLoad) {
  struct Case {
    const char* line;
    int status;
  } cases[] = {
      {"A,0x5A4018,0x8000000,512,0x20,1,0\n", kStatusBadEraseBlock},
      {"A,0x5A4018,0x8000000,256,0x20,16,0\n", kStatusBadGranularity},
      {"A,0x5A4018,0x8000000,65536,0x20,64,2\n", kStatusBadStatusWriteEnable},
      {"A,0x5A4018,0x8000000,256,0x20,64,0\n", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load("parts.txt", std::string("OK,0x5A4018,0x8000000,4096,0x20,1,0\n") + c.line), c.status) << c.line;
    EXPECT_EQ(g_NumSupportedDevices, 2u) << c.line;  // the list stays loaded
  }
}

TEST_F(PartsFiles, ANameIsCutToItsField) {
  EXPECT_EQ(load("parts.txt", std::string(40, 'N') + ",0x5A4018,0x8000000,4096,0x20,1,0\n"), 0);
  // The comparison through std::string also needs a NUL right after the 32 characters.
  EXPECT_EQ(std::string(g_pSupportedDevices[0].Name), std::string(32, 'N'));
}

TEST_F(PartsFiles, ManyLinesWithoutCommasGrowWhenNormalisedAndAllLoad) {
  // Every line gains a ',' (the normalised text is longer than the file).
  std::string text;
  for (int i = 0; i < 500; ++i) text += "P" + std::to_string(i) + ",0x5A4018,0x8000000,4096,0x20,1,0\n";
  EXPECT_EQ(load("parts.txt", text), 0);
  EXPECT_EQ(g_NumSupportedDevices, 500u);
  // The text grows by 500 characters in all, and the last name shows that none of it was cut off
  // at the file's size.
  EXPECT_STREQ(g_pSupportedDevices[499].Name, "P499");
}

TEST_F(PartsFiles, ATextWithoutContentLoadsNoRecord) {
  // A file with nothing but comments and blanks loads successfully; its list is a null pointer
  // with a count of 0.
  EXPECT_EQ(load("parts.txt", "; only a comment\n \t\r\n"), 0);
  EXPECT_EQ(g_NumSupportedDevices, 0u);
  EXPECT_EQ(g_pSupportedDevices, nullptr);
}

TEST_F(PartsFiles, TheNormalisationKeepsWithinTheCallersBuffer) {
  char text[32] = "a b\n;c\n\xC3\xA9x,\ny";
  size_t length = std::strlen(text);
  EXPECT_EQ(PreProcessFileBuffer(text, length, sizeof text), 1);
  // The blank, the comment line and the two bytes above 0x7F are gone. A line that already ends in
  // a comma gets no second one, and the last line gains its newline.
  EXPECT_STREQ(text, "ab,\nx,\ny,\n");
  // A result that does not fit is refused and the text left as it was.
  char small[8] = "a\nb\nc";
  EXPECT_EQ(PreProcessFileBuffer(small, std::strlen(small), sizeof small), 0);
  EXPECT_STREQ(small, "a\nb\nc");
  EXPECT_EQ(PreProcessFileBuffer(nullptr, 0, 0), 0);
}

TEST_F(PartsFiles, FilesThatCannotBeReadAreNamedByTheirFault) {
  EXPECT_EQ(SpiLoadDevicesFile(dir.file("missing.txt").c_str()), kStatusPartsFileNotFound);
  // An empty file counts as one that could not be opened, unlike a file that holds only comments.
  EXPECT_EQ(load("empty.txt", ""), kStatusPartsFileOpenFailed);
  EXPECT_EQ(SpiLoadDevicesFile(nullptr), 3);
  // Root reads a file whatever its mode, so the denied case can be tested only as another user.
  if (geteuid() != 0) {
    dir.write("locked.txt", "A,1,8,4096,32,1,0\n");
    chmod(dir.file("locked.txt").c_str(), 0);
    EXPECT_EQ(SpiLoadDevicesFile(dir.file("locked.txt").c_str()), kStatusPartsFileDenied);
  }
}

TEST_F(PartsFiles, ABinaryTableFillsBothLists) {
  std::string file = BinaryPartsFile("2026-06-01 12:00", 0x0102, 4,
                                     {{0x5A, 0x40, 0x18, 0x00002005},
                                      {0x5A, 0x00, 0x00, 0x0000FF05},
                                      {0x3C, 0x60, 0x18, 0x00002015},
                                      {0x5A, 0x40, 0x18, 0x00003005}});
  EXPECT_EQ(load("vsccommn.bin", file), 0);
  EXPECT_EQ(g_VsccTableCreated, 1);
  EXPECT_EQ(g_NumSupportedDevices, 3u);
  // The record whose memory type and capacity are both 0 goes to this second list, which leaves
  // three of the four in the first.
  EXPECT_EQ(g_NumHistoricalDevices, 1u);
  // Ids from a binary table carry no marker bits, unlike those from a text file.
  EXPECT_EQ(g_pSupportedDevices[0].Id, 0x5A4018u);
  EXPECT_EQ(g_pHistoricalDevices[0].Id, 0x5A0000u);
  char created[64] = {};
  EXPECT_EQ(GetKnownVsccTableCreateTime(created, sizeof created), 1);
  EXPECT_STREQ(created, "2026-06-01 12:00");
  // The creation time has 16 characters and needs 17 bytes with its NUL.
  EXPECT_EQ(GetKnownVsccTableCreateTime(created, 16), 0);  // does not fit
  EXPECT_EQ(GetKnownVsccTableCreateTime(nullptr, 64), 0);

  uint32_t out = 0;
  // The second value of the id matches in its low half.
  EXPECT_EQ(CheckDeviceVsccValById(0xE05A4018, 0xABCD3005, &out), 1);
  EXPECT_EQ(out, 0x3005u);
  // The id is known but the value is not: the result is 0, yet the output still offers a value the
  // caller can show.
  EXPECT_EQ(CheckDeviceVsccValById(0x5A4018, 0x1111, &out), 0);
  EXPECT_EQ(out, 0x00002005u);  // the first known value
  // Memory type and capacity 0: the manufacturer-only list alone.
  EXPECT_EQ(CheckDeviceVsccValById(0x5A0000, 0xFF05, &out), 1);
  EXPECT_EQ(out, 0xFF05u);
  // Here the output is reset to 0, which sets an unknown part apart from a known part with another
  // value.
  EXPECT_EQ(CheckDeviceVsccValById(0x004018, 0x2005, &out), 0);  // no manufacturer
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(CheckDeviceVsccValById(0x775500, 0x2005, &out), 0);
  EXPECT_EQ(out, 0u);

  uint32_t values[4] = {}, found = 0;
  // The capacity comes before the memory type in this call: 0x5A, 0x18, 0x40 asks for id 0x5A4018.
  EXPECT_EQ(LookupVsccValTableById(0x5A, 0x18, 0x40, values, 4, &found), 1);
  EXPECT_EQ(found, 2u);
  EXPECT_EQ(values[1], 0x00003005u);
  EXPECT_EQ(LookupVsccValTableById(0x5A, 0x18, 0x40, values, 1, &found), 1);
  // The count is limited to the caller's room, so it does not tell that a second value exists.
  EXPECT_EQ(found, 1u);
  EXPECT_EQ(LookupVsccValTableById(0, 0x18, 0x40, values, 4, &found), 0);
  EXPECT_EQ(LookupVsccValTableById(0x3C, 0x17, 0x60, values, 4, &found), 0);

  // Empties both lists and clears the flag, after which the check finds nothing.
  UninitializeVsccCheck();
  EXPECT_EQ(g_pSupportedDevices, nullptr);
  EXPECT_EQ(g_NumHistoricalDevices, 0u);
  EXPECT_EQ(g_VsccTableCreated, 0);
  EXPECT_EQ(CheckDeviceVsccValById(0x5A4018, 0x2005, &out), 0);
}

TEST_F(PartsFiles, ABinaryTableReadsOnlyItsWholeDeclaredRecords) {
  std::string file = BinaryPartsFile("t", 2, 5, {{0x5A, 0x40, 0x18, 1}, {0x5A, 0x40, 0x19, 2}});
  file += "\x01\x02\x03";  // part of a third record
  // Five records are declared, but only two are whole; the three trailing bytes are ignored and
  // the load succeeds.
  EXPECT_EQ(load("my-vsccommn.bin", file), 0);
  EXPECT_EQ(g_NumSupportedDevices, 2u);
  file = BinaryPartsFile("t", 2, 1, {{0x5A, 0x40, 0x18, 1}, {0x5A, 0x40, 0x19, 2}});
  EXPECT_EQ(load("vsccommn.bin", file), 0);
  // The declared count limits the other way too: one of the two records present is read.
  EXPECT_EQ(g_NumSupportedDevices, 1u);
}

TEST_F(PartsFiles, BrokenBinaryTablesAreUnreadable) {
  const std::vector<BinaryRecordDecl> one = {{0x5A, 0x40, 0x18, 1}};
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"header only", BinaryPartsFile("t", 2, 1, {})},
      {"no magic", BinaryPartsFile("t", 2, 1, one, false)},
      {"version 3", BinaryPartsFile("t", 3, 1, one)},
      {"no records declared", BinaryPartsFile("t", 2, 0, one)},
      {"creation time without its end", BinaryPartsFile(std::string(64, 'T'), 2, 1, one)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load("vsccommn.bin", c.bytes), kStatusPartsFileUnreadable) << c.what;
    // A refused table must leave the flag and the list as if nothing had been loaded.
    EXPECT_EQ(g_VsccTableCreated, 0) << c.what;
    EXPECT_EQ(g_NumSupportedDevices, 0u) << c.what;
  }
}

TEST_F(PartsFiles, ATextLoadReplacesTheSupportedList) {
  EXPECT_EQ(load("a.txt", "A,0x5A4018,8,4096,32,1,0\nB,0x5A4019,8,4096,32,1,0\n"), 0);
  EXPECT_EQ(load("b.txt", "C,0x3C6018,8,4096,32,1,0\n"), 0);
  // The second load replaces the first list and does not add to it; otherwise the count would be
  // 3.
  ASSERT_EQ(g_NumSupportedDevices, 1u);
  EXPECT_STREQ(g_pSupportedDevices[0].Name, "C");
  SpiRelease();
  EXPECT_EQ(g_NumSupportedDevices, 0u);
  EXPECT_EQ(g_pSupportedDevices, nullptr);
}

class ControllerInit : public qvtest::SpiPlatformTest {
 protected:
  // ASSERT_EQ needs a void function, and its failure ends only this helper, not the test that
  // called it.
  void parts(const std::string& text) {
    dir.write("parts.txt", text);
    ASSERT_EQ(SpiLoadDevicesFile(dir.file("parts.txt").c_str()), 0);
  }
};

TEST_F(ControllerInit, ListsTheRegionsAndTheIdentifiedParts) {
  sim::SpiControllerOptions o;
  o.flash.parts = {simFlashPart(sim::QS25L064), simFlashPart(sim::KT25F128)};
  platform(o);
  // The sizes are in bits: 0x4000000 is 65536 Kb, or 8192 KB, as the listing below prints it.
  parts("QS25L064,0x5A4017,0x4000000,4096,0x20,64,0\nKT25F128,0x3C6018,0x8000000,4096,0x20,64,0\n");
  SetVerbose(1);
  EXPECT_EQ(SpiControllerInit(kBar, kDescriptorOffset), 0);
  std::string text = printed();
  EXPECT_TRUE(Has(text, "Reading HSFSTS register... Flash Descriptor: Valid \n")) << text;
  EXPECT_TRUE(Has(text, "    FREG3 -  GbE        Region:Base Address: 0x001000   Limit :  0x002FFF \n")) << text;
  // This region's base lies above its limit, and it is listed all the same.
  EXPECT_TRUE(Has(text, "    FREG8 -  EC         Region:Base Address: 0x7FFF000   Limit :  0x000FFF \n")) << text;
  EXPECT_TRUE(Has(text, "Address Limit 0x1000000    Maximum Memory 16384kB \n\n")) << text;
  EXPECT_TRUE(Has(text, "\n    --- Flash Devices Found ---\n")) << text;
  EXPECT_TRUE(Has(text, "    QS25L064    ID:0x5A4017    Size: 8192KB (65536Kb)\n\n")) << text;
  EXPECT_TRUE(Has(text, "    KT25F128    ID:0x3C6018    Size: 16384KB (131072Kb)\n\n")) << text;
  EXPECT_TRUE(Has(text, "Using hardware sequencing.\n"));
  EXPECT_EQ(g_NumInstalledDevices, 2);
  EXPECT_EQ(g_TotalFlashMemorySize, 24u << 20);
  // The erase block comes from the loaded list; with the descriptor alone it would be 0.
  EXPECT_EQ(g_InstalledDevices[1].EraseBlock, 4096u);
  EXPECT_EQ(g_HwSequencingAvail, 1);
}

TEST_F(ControllerInit, TwoPartsWithIncompatibleCommandSetsAreRefused) {
  sim::SpiControllerOptions o;
  o.flash.parts = {simFlashPart(sim::QS25L064), simFlashPart(sim::KT25F128)};
  platform(o);
  // The same two parts as in the test above, but the second now has a granularity of 1 against 64,
  // and that difference alone has the pair refused.
  parts("QS25L064,0x5A4017,0x4000000,4096,0x20,64,0\nKT25F128,0x3C6018,0x8000000,4096,0x20,1,0\n");
  EXPECT_EQ(SpiControllerInit(kBar, kDescriptorOffset), kStatusIncompatibleParts);
}

TEST_F(ControllerInit, WithoutAListTheDescriptorMapStandsIn) {
  sim::SpiController& spi = platform();
  EXPECT_EQ(SpiControllerInit(kBar, kDescriptorOffset), 0);
  EXPECT_EQ(g_NumInstalledDevices, 1);
  EXPECT_STREQ(g_InstalledDevices[0].Name, "<unknown>");
  // And with the descriptor unreadable too, nothing is identified.
  spi.failNextCycles(100);
  EXPECT_EQ(SpiControllerInit(kBar, kDescriptorOffset), kStatusNoPartIdentified);
}

TEST_F(ControllerInit, InSafModeTheDefaultPartIsTaken) {
  sim::SpiControllerOptions o;
  o.saf = true;
  // Without its signature the descriptor can supply neither a count nor a size, so the one part
  // has to come from the mode itself.
  o.flash.signature = false;
  platform(o);
  SetVerbose(0);
  EXPECT_EQ(SpiControllerInit(kBar, kDescriptorOffset), 0);
  std::string text = printed();
  EXPECT_TRUE(Has(text, "Flash Descriptor: Invalid \n"));
  EXPECT_TRUE(Has(text, "--- Slave attached flash (SAF) mode."));
  EXPECT_EQ(g_NumInstalledDevices, 1);
  EXPECT_EQ(g_InstalledDevices[0].Id, 0x80000000u);
  EXPECT_EQ(g_HwSequencingAvail, 0);  // no valid descriptor
}

TEST_F(ControllerInit, TheWorkstationGenerationListsSixteenRegions) {
  // For generation 16 the fixture picks a server chipset instead of a desktop one.
  platform({}, 16);
  SetVerbose(1);
  EXPECT_EQ(SpiControllerInit(kBar, kDescriptorOffset), 0);
  std::string text = printed();
  EXPECT_TRUE(Has(text, "    FREG11 -  10GBE      Region:")) << text;
  // The last region has no name, yet its line still appears.
  EXPECT_TRUE(Has(text, "    FREG15 -             Region:")) << text;
}

}  // namespace
