// The image, region and shared-image writers on a serial flash: the byte
// writer with read-back, the bit-banged fallbacks, region alignment and the
// split of a shared image between flash and EEPROM.
#include <cstring>

#include "oxl/device/oxl_flash_writers.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_serial_flash.h"
#include "oxl/os/oxl_debug.h"
#include "tests/oxl/device/nic_fixture.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kIdUnknown = OxlCodeValue(OXL_CODE_FLASH_ID_UNKNOWN);
constexpr OXL_STATUS kBadIndex = OxlCodeValue(OXL_CODE_FLASH_BAD_INDEX);
constexpr OXL_STATUS kBadImage = OxlCodeValue(OXL_CODE_FLASH_BAD_IMAGE);

// A part whose programs finish quickly: the byte writer waits for each byte.
sim::SpiFlashPart atmelPart() {
  sim::SpiFlashPart part = atmelSerialPart();
  // At 20 µs a program, the 600 single-byte writes below spend 12 ms of simulated time
  // programming.
  part.pageProgramNs = 20 * sim::kMicrosecond;
  return part;
}

// Byte i is i * 17 + seed, cut to eight bits: seed 1 gives 1, 18, 35. As 17 is odd, two positions
// hold the same value just when they are a multiple of 256 apart, so bytes swapped or shifted
// within a page show up.
std::vector<UINT8> imageOf(size_t size, UINT8 seed) {
  std::vector<UINT8> image(size);
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<UINT8>(i * 17 + seed);
  return image;
}

// The writers run against a simulated SPI chip that records its frames. A test picks the path with
// the usable size: a large one sends the image through the byte writer, zero sends it to the
// strategy of the identified chip. The results are read from the chip's contents and from the
// recorded frames.
class Writers : public StartedNicTest {
 protected:
  // A serial chip identified, the serial slots installed; `usable` bytes go
  // through the byte writer.
  sim::SpiFlashChip& openWithChip(sim::SpiFlashPart part, UINT32 usable) {
    sim::SpiFlashChip& chip = attachSpiFlash(std::move(part));
    openNic([](OXL_ADAPTER_STRUCTURE& r) {
      useSerialPins(r);
      OXL_NDI_FUNCTION_TABLE& t = r.NdiFunctions;
      t.OxlFuncReadFlash8 = OxlSerialReadFlash8;
      t.OxlFuncWriteFlash8 = OxlSerialWriteFlash8;
      t.OxlFuncEraseFlashImage = _OxlSerialEraseFlashImage;
      t.OxlFuncEraseFlashRegion = _OxlSerialEraseFlashRegion;
    });
    _OxlSerialGetFlashInformation(handle);
    // The usable size is set after identification, so the test's value is the one that stands.
    handle->FlashInfo.UsableFlashSize = usable;
    // Identification has already exchanged frames with the chip. Dropping them lets the tests
    // count their own traffic, or require that there is none.
    chip.frames.clear();
    return chip;
  }
  // A page program frame is the opcode 0x02, three address bytes and the data, so frameBytes is
  // the data length plus 4. Comparing the size first also keeps bytes[0] from being read in an
  // empty frame.
  static unsigned programsOf(const sim::SpiFlashChip& chip, size_t frameBytes) {
    unsigned n = 0;
    for (const sim::SpiFrame& frame : chip.frames) n += frame.bytes.size() == frameBytes && frame.bytes[0] == 0x02;
    return n;
  }
};

TEST_F(Writers, AnImageInTheUsableSizeIsWrittenByteByByteWithReadBack) {
  sim::SpiFlashChip& chip = openWithChip(atmelPart(), 0x100000);
  // Two sectors are zeroed beforehand, because erased bytes read 0xFF and would otherwise look the
  // same as untouched ones.
  std::fill(chip.contents.begin(), chip.contents.begin() + 0x2000, 0x00);
  std::vector<UINT8> image = imageOf(600, 1);
  EXPECT_EQ(OxlGenericWriteFlashImage(handle, image.data(), 600, recordProgress), 0u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.contents.begin()));
  EXPECT_EQ(chip.contents[600], 0xFF);     // erased with its sector
  EXPECT_EQ(chip.contents[0x1000], 0x00);  // the next sector was not touched
  EXPECT_EQ(programsOf(chip, 5), 600u);    // one byte a frame
  EXPECT_EQ(chip.erases, 1u);
  EXPECT_EQ(progressSeen(), (std::vector<UINT32>{0}));
}

TEST_F(Writers, PastTheUsableSizeTheChipsStrategyWrites) {
  sim::SpiFlashChip& chip = openWithChip(atmelPart(), 0);
  std::vector<UINT8> image = imageOf(600, 2);
  // With no usable bytes the image goes out in pages: 600 = 256 + 256 + 88, which makes three
  // program frames.
  EXPECT_EQ(OxlGenericWriteFlashImage(handle, image.data(), 600, nullptr), 0u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.contents.begin()));
  EXPECT_EQ(programsOf(chip, 4 + 256), 2u);  // two full pages and the rest
  EXPECT_EQ(programsOf(chip, 4 + 88), 1u);
}

TEST_F(Writers, ChipsWithoutBitBangedProgrammingAreRefused) {
  sim::SpiFlashPart eon;
  eon.jedecId = {{0x1C, 0x30, 0x15}};
  eon.eraseOpcodes = {{0x20, 0x1000}};
  openWithChip(eon, 0);
  // The chip is identified, so the refusal below comes from how this row is programmed and not
  // from a failed lookup.
  EXPECT_STREQ(handle->FlashInfo.FlashChipInfo.StringName, "EON EN25Q  Family");
  std::vector<UINT8> image = imageOf(16, 3);
  EXPECT_EQ(_OxlWriteFlashVerifiedImage(handle, image.data(), 16, 0, nullptr), kIdUnknown);
  handle->FlashInfo.SerialFlash = FALSE;
  // Without a serial flash the same status comes back, even though a chip row is still stored.
  EXPECT_EQ(_OxlWriteFlashVerifiedImage(handle, image.data(), 16, 0, nullptr), kIdUnknown);
}

TEST_F(Writers, ARegionMustStartOnASector) {
  sim::SpiFlashChip& chip = openWithChip(atmelPart(), 0);
  std::fill(chip.contents.begin(), chip.contents.begin() + 0x6000, 0x00);
  std::vector<UINT8> image = imageOf(0x1100, 4);
  OxlEnableDebugPrint(OXL_DEBUG_FLASH);
  // 0x1800 lies in the middle of a 0x1000-byte sector. Erasing that sector would also take the
  // 0x800 bytes in front of the region.
  EXPECT_EQ(OxlGenericWriteFlashRegion(handle, image.data(), 0x1100, 0x1800, nullptr), kBadIndex);
  EXPECT_NE(driverLog().find("Flash region offset does not align to Flash sector size.  Sector size = 0x1000 and "
                             "requested Region Offset = 0x1800"),
            std::string::npos);
  EXPECT_EQ(OxlGenericWriteFlashRegion(handle, image.data(), 16, 0x100001, nullptr), kBadIndex);
  // The offset is aligned here, but 0xFF000 + 0x1001 = 0x100001 runs one byte past 1 MiB, so the
  // length is at fault and the status is the image's.
  EXPECT_EQ(OxlGenericWriteFlashRegion(handle, image.data(), 0x1001, 0xFF000, nullptr), kBadImage);
  EXPECT_EQ(OxlGenericWriteFlashRegion(handle, nullptr, 16, 0, nullptr), kBadImage);
  // The four refusals sent no frame at all, so the arguments are checked before the chip is
  // addressed.
  EXPECT_TRUE(chip.frames.empty());

  // The data ends at 0x2000 + 0x1100 = 0x3100. The sectors at 0x2000 and 0x3000 are erased, which
  // leaves 0xFF from 0x3100 to 0x3FFF and the zeros on both sides as they were.
  EXPECT_EQ(OxlGenericWriteFlashRegion(handle, image.data(), 0x1100, 0x2000, nullptr), 0u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.contents.begin() + 0x2000));
  for (UINT32 i = 0x3100; i < 0x4000; ++i) ASSERT_EQ(chip.contents[i], 0xFF) << i;
  EXPECT_EQ(chip.contents[0x1FFF], 0x00);
  EXPECT_EQ(chip.contents[0x4000], 0x00);

  handle->FlashInfo.SerialFlash = FALSE;
  EXPECT_EQ(OxlGenericWriteFlashRegion(handle, image.data(), 16, 0, nullptr),
            OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED));
}

// The shared image's pieces as the module's slots received them.
struct SharedWrite {
  // The flash part is kept as a pointer, so a test can check that it points into the caller's
  // image. The EEPROM words are copied.
  const UINT8* image = nullptr;
  UINT32 length = 0;
  UINT32 offset = 0;
  std::vector<UINT16> eeprom;
  unsigned crcUpdates = 0;
};
// The slots below are plain functions and share their findings through this global. SetUp resets
// it, so no test sees the calls of an earlier one.
SharedWrite g_shared;

OXL_STATUS fixCrcs(OXL_ADAPTER_HANDLE, UINT16* image, UINT32 words, BOOLEAN update) {
  // The module's checksum fix: a mark in word 0x800 (the second 4 KiB) and
  // in a word of the flash part.
  if (update) {
    // The index counts 16-bit words: word 0x800 is byte 0x1000, and the mark lands in word 0x3F of
    // the second half.
    image[0x800 + 0x3F] = 0xC0DE;
    image[words - 1] = 0xF1A5;
    ++g_shared.crcUpdates;
  }
  return OXL_SUCCESS;
}
OXL_STATUS writeRegion(OXL_ADAPTER_HANDLE, UINT8* image, UINT32 length, UINT32 offset, OXL_WRITE_FLASH_CALLBACK) {
  g_shared.image = image;
  g_shared.length = length;
  g_shared.offset = offset;
  return OXL_SUCCESS;
}
OXL_STATUS writeEeprom(OXL_ADAPTER_HANDLE, UINT16* image, UINT32 words, BOOLEAN, BOOLEAN, UINT16*) {
  g_shared.eeprom.assign(image, image + words);
  return OXL_SUCCESS;
}

// A shared image is split by the writer under test, while the three module slots are replaced by
// functions that fix up or record what they are handed. No flash or EEPROM is simulated; g_shared
// holds the outcome.
class SharedImage : public NicTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(startDriverless(), 0u);
    g_shared = SharedWrite{};
    ASSERT_NE(openNic([](OXL_ADAPTER_STRUCTURE& r) {
                r.FlashInfo.FlashId = 0x1F47;
                r.FlashInfo.UsableFlashSize = 0x200000;
                // 2048 words are 4096 bytes, the size of one EEPROM half. The two halves fill the
                // first 0x2000 bytes of the image, and the flash part follows.
                r.EepromInfo.SizeInWords = 2048;
                r.EepromInfo.Type = OXL_EEPROM_EMULATED;
                r.NdiFunctions.OxlFuncEvaluateManageabilityCrcs = fixCrcs;
                r.NdiFunctions.OxlFuncWriteFlashRegion = writeRegion;
                r.NdiFunctions.OxlFuncWriteSharedEepromImage = writeEeprom;
              }),
              nullptr);
  }
  void TearDown() override {
    closeNic();
    NicTest::TearDown();
  }
};

TEST_F(SharedImage, TheValidHalfGoesToTheEepromAndTheRestToTheFlash) {
  std::vector<UINT8> image = imageOf(OXL_SHARED_IMAGE_MINIMUM, 5);
  image[0] = 0x80;       // the first 4 KiB are not marked valid
  image[0x1000] = 0x45;  // the second are
  image[0x1001] = 0x12;
  // The checksums have to be fixed before the image is split, since the marks must turn up in both
  // parts.
  EXPECT_EQ(OxlGenericWriteSharedFlashImage(handle, image.data(), OXL_SHARED_IMAGE_MINIMUM, nullptr), 0u);
  EXPECT_EQ(g_shared.crcUpdates, 1u);
  EXPECT_EQ(g_shared.offset, 0x2000u);
  EXPECT_EQ(g_shared.length, OXL_SHARED_IMAGE_MINIMUM - 0x2000);
  EXPECT_EQ(g_shared.image, image.data() + 0x2000);
  // The fixed checksums are in the caller's image, the flash part and the EEPROM part.
  EXPECT_EQ(image[OXL_SHARED_IMAGE_MINIMUM - 2], 0xA5);
  EXPECT_EQ(image[OXL_SHARED_IMAGE_MINIMUM - 1], 0xF1);
  ASSERT_EQ(g_shared.eeprom.size(), 2048u);
  // The bytes 0x45 and 0x12 form the little-endian word 0x1245, which shows that the second half
  // was chosen.
  EXPECT_EQ(g_shared.eeprom[0], 0x1245);
  EXPECT_EQ(g_shared.eeprom[0x3F], 0xC0DE);
}

TEST_F(SharedImage, ImagesThatDoNotFitOrHaveNoValidHalfAreRefused) {
  std::vector<UINT8> image(OXL_SHARED_IMAGE_MINIMUM, 0x00);
  EXPECT_EQ(OxlGenericWriteSharedFlashImage(handle, image.data(), OXL_SHARED_IMAGE_MINIMUM - 1, nullptr), kBadImage);
  // The vector is shorter than the length claimed, so this call relies on the size being refused
  // before the image is read.
  EXPECT_EQ(OxlGenericWriteSharedFlashImage(handle, image.data(), 0x200001, nullptr), kBadImage);
  EXPECT_EQ(OxlGenericWriteSharedFlashImage(handle, image.data(), OXL_SHARED_IMAGE_MINIMUM, nullptr),
            OxlCodeValue(OXL_CODE_EEPROM_BAD_IMAGE));
  image[0] = 0x40;
  // A first byte of 0x40 makes the first half valid, so the same image that was refused above is
  // now written, with its EEPROM part taken from word 0.
  EXPECT_EQ(OxlGenericWriteSharedFlashImage(handle, image.data(), OXL_SHARED_IMAGE_MINIMUM, nullptr), 0u);
  EXPECT_EQ(g_shared.eeprom[0], 0x0040);
  EXPECT_EQ(OxlGenericWriteSharedFlashImage(handle, nullptr, OXL_SHARED_IMAGE_MINIMUM, nullptr), 1u);
  handle->EepromInfo.Type = OXL_EEPROM_SPI;
  // The image is still acceptable; the EEPROM type alone turns the call down.
  EXPECT_EQ(OxlGenericWriteSharedFlashImage(handle, image.data(), OXL_SHARED_IMAGE_MINIMUM, nullptr),
            OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED));
}

}  // namespace
}  // namespace oxltest
