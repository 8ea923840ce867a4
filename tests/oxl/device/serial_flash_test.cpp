// The bit-banged SPI flash against the simulated chip on the adapter's pins:
// identification, protection, reads, byte and page programming and erases,
// checked frame by frame and byte by byte.
#include <algorithm>
#include <numeric>

#include "oxl/device/oxl_flash_chips.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_serial_flash.h"
#include "tests/oxl/device/nic_fixture.h"

namespace oxltest {
namespace {

// The status of the identification when no known chip answers. The id and name queries return it
// afterwards too.
constexpr OXL_STATUS kNoFlash = OxlCodeValue(OXL_CODE_FLASH_DOES_NOT_EXIST);
constexpr OXL_STATUS kTimeout = OxlCodeValue(OXL_CODE_TIMEOUT_ERROR);
constexpr OXL_STATUS kWriteFailed = OxlCodeValue(OXL_CODE_FLASH_WRITE_FAILED);

// Parts of our own modelled on the table's rows.
sim::SpiFlashPart atmel26df081() { return atmelSerialPart(); }

// This part differs from the one above in three ways that the tests rely on: it programs with an
// auto-increment command, it enables status writes with a command of its own, and it starts out
// protected.
sim::SpiFlashPart sst25vf016b() {
  sim::SpiFlashPart part;
  part.size = 0x200000;
  part.jedecId = {{0xBF, 0x41, 0x15}};
  // Pairs of an erase opcode and the bytes it clears, where size 0 stands for the whole chip.
  part.eraseOpcodes = {{0x20, 0x1000}, {0x52, 0x8000}, {0xD8, 0x10000}, {0xC7, 0}, {0x60, 0}};
  part.autoIncrement = true;
  part.statusWriteEnable = true;
  part.powersUpProtected = true;
  return part;
}

// A part like the PMC rows, which have no chip erase.
sim::SpiFlashPart withoutChipErase() {
  sim::SpiFlashPart part;
  part.size = 0x20000;
  part.id90 = {0x9D, 0x7C};
  // No entry has size 0, so the simulated chip offers sector erases only. Its 0x20000 bytes are 4
  // large sectors of 0x8000 or 32 small ones of 0x1000.
  part.eraseOpcodes = {{0xD7, 0x1000}, {0xD8, 0x8000}};
  return part;
}

// The chip records the frames it receives as hex text. Tests usually clear that list after
// identification, so the frames they compare belong to the operation under test alone.
class SerialFlash : public StartedNicTest {
 protected:
  // The adapter with the pins and the serial slots, its chip identified.
  OXL_STATUS openAndIdentify() {
    // A failed open gives 1, which differs from the statuses the tests expect, so it cannot pass
    // for an identification result.
    if (openNic([](OXL_ADAPTER_STRUCTURE& r) { useSerialPins(r); }) == nullptr) return 1;
    return _OxlSerialGetFlashInformation(handle);
  }
  std::vector<std::string> framesSince(const sim::SpiFlashChip& chip, size_t from) const {
    return chip.frameTexts(from);
  }
};

// A row holds what the adapter's flash record must say afterwards. Rows that fail still state an
// id, size and name, because the record is filled in for them as well.
struct IdCase {
  const char* what;
  sim::SpiFlashPart (*part)();
  OXL_STATUS status;
  UINT16 id;
  UINT32 size;
  const char* name;
};

// The ids are template arguments because the table stores plain functions without parameters,
// which are called when the test runs.
template <uint8_t M, uint8_t T, uint8_t C>
sim::SpiFlashPart jedec() {
  sim::SpiFlashPart part;
  part.jedecId = {{M, T, C}};
  return part;
}

// Sets no JEDEC id, so the chip can be recognised only through an older id command.
sim::SpiFlashPart legacy90() {
  sim::SpiFlashPart part;
  part.id90 = {0x9D, 0x7C};
  return part;
}

sim::SpiFlashPart legacyAB() {
  sim::SpiFlashPart part;
  // This chip does answer the 0x90 command, but with an id that matches no row. Identification
  // must go on to the 0xAB answer instead of stopping at the first reply.
  part.id90 = {0x12, 0x34};
  part.idAB = {0xBF, 0x49};
  return part;
}

sim::SpiFlashPart legacy15() {
  sim::SpiFlashPart part;
  part.id15 = {0xEF, 0x11};
  return part;
}

sim::SpiFlashPart absent() {
  sim::SpiFlashPart part;
  part.present = false;
  return part;
}

// For the family rows the third id byte is a power of two: 0x11 gives 1 << 17 = 0x20000 bytes and
// 0x15 gives 1 << 21 = 0x200000. The recorded id may differ from the bytes on the chip: 20 20 11
// is recorded as 0x20FD.
const IdCase kIdCases[] = {
    {"TableRow", atmel26df081, 0, 0x1F45, 0x100000, "Atmel 26DF081"},
    {"FamilyByCapacity", jedec<0x20, 0x20, 0x11>, 0, 0x20FD, 0x20000, "Numonyx M25P10"},
    {"FamilySizedByCapacity", jedec<0x20, 0x20, 0x14>, 0, 0x20FE, 1u << 0x14, "Numonyx M25P"},
    {"FamilyOfThePeParts", jedec<0x20, 0x80, 0x15>, 0, 0x20FB, 0x200000, "Numonyx M25PE16"},
    {"SizedByCapacity", jedec<0xC2, 0x20, 0x16>, 0, 0xC220, 1u << 0x16, "MX 25L Family"},
    {"Legacy90", legacy90, 0, 0x9D7C, 0x20000, "PMC 25LV010"},
    {"LegacyAB", legacyAB, 0, 0xBF49, 0x20000, "SST 25VF010"},
    {"Legacy15", legacy15, 0, 0xEF11, 0x40000, "Winbond W25P20"},
    // Unknown or absent: the record says no flash, not a generic part.
    {"Unknown", jedec<0x1F, 0x99, 0x03>, kNoFlash, 0xFFFF, 0, "No FLASH"},
    {"Absent", absent, kNoFlash, 0xFFFF, 0, "No FLASH"},
};

class SerialFlashId : public SerialFlash, public testing::WithParamInterface<IdCase> {};

TEST_P(SerialFlashId, ChipsAreKnownByTheirJedecOrLegacyIds) {
  const IdCase& c = GetParam();
  attachSpiFlash(c.part());
  EXPECT_EQ(openAndIdentify(), c.status);
  EXPECT_EQ(handle->FlashInfo.FlashId, c.id);
  EXPECT_EQ(handle->FlashInfo.ActualFlashSize, c.size);
  // The record is marked as serial flash only after a successful identification.
  EXPECT_EQ(handle->FlashInfo.SerialFlash, c.status == 0 ? TRUE : FALSE);
  CHAR name[40] = {};
  UINT32 length = sizeof name;
  // The string is filled in even when the status is an error, which is how "No FLASH" can be
  // compared below.
  EXPECT_EQ(OxlGetFlashChipIdString(handle, name, &length), c.status);
  EXPECT_STREQ(name, c.name);
  UINT16 id = 0;
  EXPECT_EQ(OxlGetFlashChipId(handle, &id), c.status);
}

// The row's label becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Chips, SerialFlashId, testing::ValuesIn(kIdCases),
                         [](const testing::TestParamInfo<IdCase>& info) { return std::string(info.param.what); });

TEST_F(SerialFlash, AnAtmelPartNotInTheTableIsSizedFromItsCapacityByte) {
  sim::SpiFlashPart part;
  part.jedecId = {{0x1F, 0x77, 0x03}};
  attachSpiFlash(part);
  // Opens the adapter without running the full identification, since the test calls the JEDEC step
  // directly.
  ASSERT_NE(openNic([](OXL_ADAPTER_STRUCTURE& r) { useSerialPins(r); }), nullptr);
  UINT16 id = 0;
  UINT32 size = 0;
  const OXL_FLASH_CHIP_INFORMATION* row = nullptr;
  // The step returns FALSE for want of a matching row, yet it still fills in its outputs. The size
  // is 3 << 17 = 0x60000, and the row pointer falls back to the first entry of the table.
  EXPECT_FALSE(_OxlSerialGetFlashIdAndSizeJedec(handle, &id, &size, &row));
  EXPECT_EQ(size, 3u << 17);
  EXPECT_EQ(id, 0xFDFD);
  EXPECT_EQ(row, &Global_FlashChipTable[0]);
}

TEST_F(SerialFlash, ProtectionIsClearedAfterIdentificationWhereTheRowAsks) {
  sim::SpiFlashChip& chip = attachSpiFlash(atmel26df081());
  ASSERT_EQ(openAndIdentify(), 0u);
  // 9f reads the id, 06 enables writing and 01 writes the status byte. In 0x02 the protection
  // bits, mask 0x3C, are clear.
  EXPECT_EQ(chip.frameTexts(), (std::vector<std::string>{"9f", "06", "01 02"}));
  EXPECT_EQ(chip.status() & 0x3C, 0);
  EXPECT_GT(serialHookCalls(), 0u);
  EXPECT_EQ(serialHookCalls() % 2, 0u);  // every enable has its disable

  chip.frames.clear();
  EXPECT_EQ(_OxlSerialFlashWriteStatusRegister(handle, FALSE), 0u);
  // FALSE turns the protection back on: 0xBE & 0x3C = 0x3C, so the four protection bits are set.
  EXPECT_EQ(chip.frameTexts(), (std::vector<std::string>{"06", "01 be"}));
  EXPECT_EQ(chip.status() & 0x3C, 0x3C);
  EXPECT_EQ(_OxlSerialFlashWriteStatusRegister(nullptr, TRUE), OxlCodeValue(OXL_CODE_INVALID_ADAPTER_HANDLE));
}

TEST_F(SerialFlash, SstPartsEnableTheStatusWriteTheirOwnWay) {
  sim::SpiFlashChip& chip = attachSpiFlash(sst25vf016b());
  ASSERT_EQ(openAndIdentify(), 0u);
  EXPECT_EQ(handle->FlashInfo.FlashId, 0xBF41);
  // Here 50 takes the place of 06 in front of the status write. Both directions, clearing with 02
  // and protecting with be, must use it.
  EXPECT_EQ(chip.frameTexts(), (std::vector<std::string>{"9f", "50", "01 02"}));
  chip.frames.clear();
  EXPECT_EQ(_OxlSerialFlashWriteStatusRegister(handle, FALSE), 0u);
  EXPECT_EQ(chip.frameTexts(), (std::vector<std::string>{"50", "01 be"}));
}

TEST_F(SerialFlash, BytesAreReadAndWrittenThroughFrames) {
  sim::SpiFlashChip& chip = attachSpiFlash(atmel26df081());
  // In the first 256 bytes the value equals the address, so a byte read from the wrong place gives
  // its position away.
  std::iota(chip.contents.begin(), chip.contents.begin() + 256, 0);
  ASSERT_EQ(openAndIdentify(), 0u);
  chip.frames.clear();
  UINT8 byte = 0;
  EXPECT_EQ(OxlSerialReadFlash8(handle, 0x41, &byte), 0u);
  EXPECT_EQ(byte, 0x41);
  // The opcode is followed by three address bytes, highest first. Only this prefix is compared
  // because the frame goes on with the data clocked out.
  EXPECT_EQ(chip.frameTexts().at(0).substr(0, 11), "03 00 00 41");
  UINT16 word = 0;
  EXPECT_EQ(OxlSerialReadFlash16(handle, 0x10, &word), 0u);
  // The lower address supplies the low byte: 0x10 and 0x11 make 0x1110. The 32-bit read and write
  // below follow the same order.
  EXPECT_EQ(word, 0x1110);
  UINT32 dword = 0;
  EXPECT_EQ(OxlSerialReadFlash32(handle, 0x20, &dword), 0u);
  EXPECT_EQ(dword, 0x23222120u);
  // 300 bytes reach beyond the 256 patterned ones, so the image read must also carry on into the
  // blank area.
  std::vector<UINT8> image(300);
  EXPECT_EQ(OxlSerialReadFlashImage(handle, 300, image.data()), 0u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.contents.begin()));
  EXPECT_EQ(OxlSerialReadFlash8(handle, 0, nullptr), 1u);

  // A byte is written after a write enable and waited for.
  chip.frames.clear();
  EXPECT_EQ(OxlSerialWriteFlash8(handle, 0x1000, 0x5A), 0u);
  EXPECT_EQ(chip.contents[0x1000], 0x5A);
  std::vector<std::string> frames = chip.frameTexts();
  // Guards the iterators below: three frames to enable and program, and at least one to read the
  // status.
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + 3),
            (std::vector<std::string>{"06", "06", "02 00 10 00 5a"}));
  EXPECT_EQ(frames.back().substr(0, 2), "05");
  // The chip counts writes it dropped, so 0 shows that none arrived while it was busy or not
  // enabled.
  EXPECT_EQ(chip.ignoredWrites, 0u);
  EXPECT_EQ(OxlSerialWriteFlash32(handle, 0x2000, 0x44332211), 0u);
  EXPECT_EQ(std::vector<UINT8>(chip.contents.begin() + 0x2000, chip.contents.begin() + 0x2004),
            (std::vector<UINT8>{0x11, 0x22, 0x33, 0x44}));
}

TEST_F(SerialFlash, AChipThatStaysBusyFailsTheWrite) {
  sim::SpiFlashPart part = atmel26df081();
  part.stuckBusy = true;
  // The part starts unprotected, so the failures below come from the busy state and not from
  // protection.
  part.powersUpProtected = false;
  sim::SpiFlashChip& chip = attachSpiFlash(part);
  ASSERT_EQ(openAndIdentify(), 0u);
  chip.frames.clear();
  EXPECT_EQ(OxlSerialWriteFlash16(handle, 0x10, 0x1234), kWriteFailed);
  const std::vector<std::string> frames = chip.frameTexts();
  // 0x1234 is stored low byte first, 34 at 0x10 and then 12 at 0x11. The wait after the first byte
  // fails, which ends the write before the second.
  EXPECT_EQ(std::count(frames.begin(), frames.end(), "02 00 00 10 34"), 1);
  EXPECT_EQ(std::count(frames.begin(), frames.end(), "02 00 00 11 12"), 0);  // the second byte was not tried
  EXPECT_EQ(chip.programs, 0u);
  UINT8 data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(_OxlAtmelSerialFlashWriteImage(handle, data, 8, 0x100, nullptr), kWriteFailed);
  expectNoViolations = false;  // the writer issues commands to a chip it cannot wait out
}

TEST_F(SerialFlash, ARangeEraseCoversEverySectorItTouches) {
  sim::SpiFlashChip& chip = attachSpiFlash(atmel26df081());
  std::fill(chip.contents.begin(), chip.contents.end(), 0x00);
  ASSERT_EQ(openAndIdentify(), 0u);
  chip.frames.clear();
  // 0x800 to 0x17FF lies in sectors 0 and 1.
  EXPECT_EQ(OxlEraseFlashSectorRange(handle, 0x800, 0x1000), 0u);
  // The check goes one sector further than the erase, to 0x2FFF, to show that sector 2 kept its
  // contents. Bytes 0 to 0x7FF are erased as well although the range starts at 0x800.
  for (UINT32 i = 0; i < 0x3000; ++i) ASSERT_EQ(chip.contents[i], i < 0x2000 ? 0xFF : 0x00) << i;
  std::vector<std::string> erases;
  for (const std::string& frame : chip.frameTexts())
    if (frame.substr(0, 2) == "20") erases.push_back(frame);
  EXPECT_EQ(erases, (std::vector<std::string>{"20 00 00 00", "20 00 10 00"}));
  // An empty range and a null handle both give the timeout status. The count of 2 below shows that
  // neither of them started an erase.
  EXPECT_EQ(_OxlSerialEraseFlashRegion(handle, 0x800, 0), kTimeout);  // nothing to erase
  EXPECT_EQ(OxlEraseFlashSectorRange(nullptr, 0, 0x1000), kTimeout);
  EXPECT_EQ(chip.erases, 2u);
}

// The chip wraps an address past its end to its start, so a range that runs
// past the chip would erase its first sectors.
TEST_F(SerialFlash, ARangePastTheChipErasesNothing) {
  sim::SpiFlashChip& chip = attachSpiFlash(atmel26df081());
  std::fill(chip.contents.begin(), chip.contents.end(), 0x00);
  ASSERT_EQ(openAndIdentify(), 0u);
  ASSERT_EQ(handle->FlashInfo.ActualFlashSize, 0x100000u);
  chip.frames.clear();
  // The first range ends at 0x101000, past the 0x100000 bytes of the chip, and the second starts
  // right at its end. In the third, 0xFFFFF000 + 0x2000 wraps to 0x1000 in 32 bits, so comparing
  // the plain sum with the size would accept it.
  const struct {
    UINT32 offset;
    UINT32 length;
  } ranges[] = {{0xFF000, 0x2000}, {0x100000, 0x1000}, {0xFFFFF000, 0x2000}};
  for (const auto& range : ranges) {
    EXPECT_EQ(OxlEraseFlashSectorRange(handle, range.offset, range.length), 1u) << std::hex << range.offset;
    EXPECT_EQ(_OxlSerialEraseFlashRegion(handle, range.offset, range.length), 1u) << std::hex << range.offset;
  }
  // One byte more than the chip holds; the image form must refuse this as the range form does.
  EXPECT_EQ(OxlEraseSectorsForImage(handle, 0x100001), 1u);
  EXPECT_EQ(chip.erases, 0u);
  EXPECT_TRUE(std::all_of(chip.contents.begin(), chip.contents.end(), [](UINT8 b) { return b == 0; }));
  // The last sector itself is in range.
  EXPECT_EQ(OxlEraseFlashSectorRange(handle, 0xFF000, 0x1000), 0u);
  EXPECT_EQ(chip.contents[0xFF000], 0xFF);
  EXPECT_EQ(chip.contents[0], 0x00);
}

TEST_F(SerialFlash, ARowWithoutSectorSizesRefusesToErase) {
  sim::SpiFlashPart part;
  // Identification succeeds with the family's name, but the row offers no sector size to step by.
  part.jedecId = {{0x20, 0x20, 0x20}};  // the family row, no part of it
  sim::SpiFlashChip& chip = attachSpiFlash(part);
  ASSERT_EQ(openAndIdentify(), 0u);
  EXPECT_STREQ(handle->FlashInfo.FlashChipInfo.StringName, "Numonyx M25P Family");
  chip.frames.clear();
  EXPECT_EQ(OxlEraseFlashSectorRange(handle, 0, 0x1000), OxlCodeValue(OXL_CODE_FLASH_ERASE_FAILED));
  EXPECT_EQ(OxlEraseSectorsForImage(handle, 0x1000), OxlCodeValue(OXL_CODE_FLASH_ERASE_FAILED));
  // Not even a write enable was sent: the refusal comes before anything goes out on the pins.
  EXPECT_TRUE(chip.frameTexts().empty());
}

TEST_F(SerialFlash, LargeSectorsOfTheSstRowsStepByTheirRealSize) {
  sim::SpiFlashChip& chip = attachSpiFlash(sst25vf016b());
  std::fill(chip.contents.begin(), chip.contents.end(), 0x00);
  ASSERT_EQ(openAndIdentify(), 0u);
  // The row's figure is 10 more than the real block of 0x10000. An image of 0x10005 bytes lies
  // between the two, so counting with 0x1000A would give one block and leave the last 5 bytes on
  // old data.
  EXPECT_EQ(handle->FlashInfo.FlashChipInfo.LargeSectorSize, 0x1000Au);
  chip.frames.clear();
  // An image just over one block needs two.
  EXPECT_EQ(OxlEraseSectorsForImage(handle, 0x10005), 0u);
  // Samples one byte in 0x100, which is enough to see where the two erased blocks end and that the
  // third is untouched.
  for (UINT32 i = 0; i < 0x30000; i += 0x100) ASSERT_EQ(chip.contents[i], i < 0x20000 ? 0xFF : 0x00) << i;
  EXPECT_EQ(chip.erases, 2u);
  // A small image uses small sectors.
  chip.erases = 0;
  // 0x800 bytes fit in a single sector of 0x1000, so one erase is expected. The counter was set
  // back so that the blocks above do not count.
  EXPECT_EQ(OxlEraseSectorsForImage(handle, 0x800), 0u);
  EXPECT_EQ(chip.erases, 1u);
}

TEST_F(SerialFlash, TheWholeChipIsErasedByItsChipErase) {
  sim::SpiFlashChip& chip = attachSpiFlash(atmel26df081());
  std::fill(chip.contents.begin(), chip.contents.end(), 0x12);
  ASSERT_EQ(openAndIdentify(), 0u);
  chip.frames.clear();
  EXPECT_EQ(_OxlSerialEraseFlashImage(handle), 0u);
  EXPECT_EQ(std::count(chip.contents.begin(), chip.contents.end(), 0xFF), 0x100000);
  std::vector<std::string> frames = chip.frameTexts();
  ASSERT_GE(frames.size(), 4u);
  // c7 is the chip-erase opcode. It needs the write enable in front of it, and the fourth frame
  // required above leaves room for a status read after it.
  EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + 3), (std::vector<std::string>{"06", "06", "c7"}));
  EXPECT_EQ(chip.erases, 1u);
}

TEST_F(SerialFlash, AChipWithoutChipEraseIsErasedSectorBySector) {
  sim::SpiFlashChip& chip = attachSpiFlash(withoutChipErase());
  std::fill(chip.contents.begin(), chip.contents.end(), 0x12);
  ASSERT_EQ(openAndIdentify(), 0u);
  EXPECT_EQ(_OxlSerialEraseFlashImage(handle), 0u);
  EXPECT_EQ(std::count(chip.contents.begin(), chip.contents.end(), 0xFF), 0x20000);
  // 0x20000 / 0x8000 = 4 erases, where sectors of 0x1000 would have taken 32.
  EXPECT_EQ(chip.erases, 4u);  // large sectors: the small ones are smaller than the chip
}

// The gigabit types whose image-erase slot holds this routine keep it on a
// flash not marked serial: the sector fallback must not come back to it.
TEST_F(SerialFlash, TheSectorFallbackOfAFlashNotMarkedSerialEnds) {
  sim::SpiFlashChip& chip = attachSpiFlash(withoutChipErase());
  std::fill(chip.contents.begin(), chip.contents.end(), 0x12);
  ASSERT_EQ(openAndIdentify(), 0u);
  handle->FlashInfo.SerialFlash = FALSE;
  // The slot now holds the very routine being called. If its sector fallback went through this
  // slot for a flash not marked serial, the two would call each other without end.
  handle->NdiFunctions.OxlFuncEraseFlashImage = _OxlSerialEraseFlashImage;
  EXPECT_EQ(OxlEraseFlashImage(handle), 0u);
  EXPECT_EQ(std::count(chip.contents.begin(), chip.contents.end(), 0xFF), 0x20000);
  EXPECT_EQ(chip.erases, 4u);
  // Without sector opcodes either, the erase is refused.
  handle->FlashInfo.FlashChipInfo.SmallSectorErase = 0;
  // With both opcodes zero and no chip erase, no way to erase is left, and the routine must say so
  // rather than report success.
  handle->FlashInfo.FlashChipInfo.LargeSectorErase = 0;
  EXPECT_EQ(OxlEraseFlashImage(handle), OxlCodeValue(OXL_CODE_FLASH_ERASE_FAILED));
}

TEST_F(SerialFlash, AChipEraseThatNeverEndsTimesOut) {
  sim::SpiFlashPart part = atmel26df081();
  part.stuckBusy = true;
  // Starts unprotected, so the missing end of the erase is the one obstacle the test adds.
  part.powersUpProtected = false;
  attachSpiFlash(part);
  ASSERT_EQ(openAndIdentify(), 0u);
  EXPECT_EQ(_OxlSerialEraseFlashImage(handle), kTimeout);
  EXPECT_EQ(OxlEraseFlashSectorRange(handle, 0, 0x1000), kTimeout);
  expectNoViolations = false;  // the range erase commands a chip that is still busy
}

TEST_F(SerialFlash, PagesAreProgrammedWithoutCrossingAChipPage) {
  sim::SpiFlashChip& chip = attachSpiFlash(atmel26df081());
  ASSERT_EQ(openAndIdentify(), 0u);
  std::vector<UINT8> image(3000);
  // 7 is odd, so the values repeat only after 256 bytes, and a page written at the wrong offset is
  // noticed unless it is off by a multiple of 256.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<UINT8>(i * 7 + 3);
  chip.frames.clear();
  EXPECT_EQ(_OxlAtmelSerialFlashWriteImage(handle, image.data(), 3000, 0x80, recordProgress), 0u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.contents.begin() + 0x80));
  // This byte and the next check are the neighbours just before and after the image, which must
  // stay blank.
  EXPECT_EQ(chip.contents[0x7F], 0xFF);
  EXPECT_EQ(chip.contents[0x80 + 3000], 0xFF);
  // The first page ends at the chip's page boundary.
  std::vector<std::string> programs;
  for (const std::string& frame : chip.frameTexts())
    if (frame.substr(0, 2) == "02") programs.push_back(frame.substr(0, 11));
  // From 0x80 the first page takes 128 bytes up to 0x100. The remaining 2872 bytes need 11 full
  // pages of 256 and one of 56, so 1 + 11 + 1 = 13. Without the short first page, data would wrap
  // round inside the chip's page.
  ASSERT_EQ(programs.size(), 13u);
  EXPECT_EQ(programs[0], "02 00 00 80");
  EXPECT_EQ(programs[1], "02 00 01 00");
  // Progress before the pages at image offsets 0, 1152 and 2176.
  EXPECT_EQ(progressSeen(), (std::vector<UINT32>{0, 38, 72}));
}

TEST_F(SerialFlash, SstPartsProgramByteAfterByteWithAutoIncrement) {
  sim::SpiFlashChip& chip = attachSpiFlash(sst25vf016b());
  ASSERT_EQ(openAndIdentify(), 0u);
  UINT8 data[5] = {0x10, 0x20, 0x30, 0x40, 0x50};
  chip.frames.clear();
  // The 5 bytes run from 0x3FE to 0x402 and so cross 0x400, to make the writer end one run and
  // begin another.
  EXPECT_EQ(_OxlSstSerialFlashWriteImage(handle, data, 5, 0x3FE, nullptr), 0u);
  EXPECT_EQ(std::vector<UINT8>(chip.contents.begin() + 0x3FE, chip.contents.begin() + 0x403),
            std::vector<UINT8>(data, data + 5));
  std::vector<std::string> frames;
  // Status reads are left out because their number depends on how long the chip stays busy.
  for (const std::string& frame : chip.frameTexts())
    if (frame.substr(0, 2) != "05") frames.push_back(frame);
  // The first af of a run carries the address, and the following ones carry just data while the
  // chip counts up. At 0x400 the run is closed with 04, then enabled and addressed again, so the 5
  // bytes split into 2 and 3.
  EXPECT_EQ(frames, (std::vector<std::string>{"06", "06", "af 00 03 fe 10", "af 20", "04", "06", "06",
                                              "af 00 04 00 30", "af 40", "af 50", "04"}));
}

}  // namespace
}  // namespace oxltest
