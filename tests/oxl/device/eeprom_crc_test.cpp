// The manageability CRCs and checksum of EEPROM images, checked against a
// CRC computed here bit by bit, EEPROM size detection on the simulated
// EEPROM that aliases, and the copy of an image into a buffer.
#include "oxl/device/oxl_eeprom_crc.h"
#include "oxl/device/oxl_forward.h"
#include "tests/oxl/device/nic_fixture.h"

namespace oxltest {
namespace {

// The tests tell three failures apart: words that lie outside the image, a pointer or CRC address
// of 0xFFFF, and a stored CRC that differs from the computed one.
constexpr OXL_STATUS kCalculateFailed = OxlCodeValue(OXL_CODE_MANAGEABILITY_CRC_FAILED);
constexpr OXL_STATUS kReadFailed = OxlCodeValue(OXL_CODE_EEPROM_READ_FAILED);
constexpr OXL_STATUS kMismatch = OxlCodeValue(OXL_CODE_FIRMWARE_CRC_FAILED);

// CRC-8, polynomial 0x07, over bytes, bit by bit: the oracle.
UINT8 crcOf(const std::vector<UINT8>& bytes) {
  // The CRC starts at 0 and is not inverted at the end. The byte 0x01 is shifted up to 0x80 in
  // seven steps, and the eighth pushes the bit out and leaves 0x07.
  UINT8 crc = 0;
  for (UINT8 b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = static_cast<UINT8>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

// The bytes of words [first, first + count), low byte first.
std::vector<UINT8> bytesOf(const std::vector<UINT16>& image, UINT32 first, UINT32 count) {
  // A word 0x3412 gives the bytes 0x12, 0x34.
  std::vector<UINT8> bytes;
  for (UINT32 w = first; w < first + count; ++w) {
    bytes.push_back(static_cast<UINT8>(image[w]));
    bytes.push_back(static_cast<UINT8>(image[w] >> 8));
  }
  return bytes;
}

// The image begins 0x003A, 0x013B, 0x023C. The factor is odd, so no value repeats within 65536
// words, and a CRC taken over the wrong words is likely to differ.
std::vector<UINT16> imageOf(UINT32 words) {
  std::vector<UINT16> image(words);
  for (UINT32 w = 0; w < words; ++w) image[w] = static_cast<UINT16>(w * 0x0101 + 0x3A);
  return image;
}

TEST(EepromCrc, TheTableIsTheCrcOfEachByte) {
  for (int n = 0; n < 256; ++n) EXPECT_EQ(Global_CrcTable[n], crcOf({static_cast<UINT8>(n)})) << n;
  // Bytes are chained by XORing the next one into the CRC so far: table[0x01] is 0x07, and 0x07 ^
  // 0x02 looks up entry 0x05.
  EXPECT_EQ(crcOf({0x01, 0x02}), Global_CrcTable[Global_CrcTable[0x01] ^ 0x02]);
}

TEST(EepromCrc, TheFirmwareModuleCrcSitsInTheHighByteAfterIt) {
  std::vector<UINT16> image = imageOf(0x100);
  // The first word is the module's length and counts itself. Length 3 covers words 0x40 to 0x42,
  // so the CRC belongs in word 0x43.
  image[0x40] = 3;
  UINT8 crc = 0;
  UINT16 crcWord = 0;
  // With an image given, no adapter is needed.
  ASSERT_EQ(_OxlCalculateEepromFwCrc(nullptr, image.data(), 0x100, 0x40, &crc, &crcWord), 0u);
  EXPECT_EQ(crcWord, 0x43);
  EXPECT_EQ(crc, crcOf(bytesOf(image, 0x40, 3)));
  // FALSE only compares, TRUE writes the CRC into the image. Word 0x43 still holds the pattern
  // 0x437D, whose low byte is not 0, so the comparison must fail until the update has run.
  EXPECT_EQ(_OxlEvaluateEepromFwCrc(nullptr, image.data(), 0x100, 0x40, FALSE), kMismatch);
  EXPECT_EQ(_OxlEvaluateEepromFwCrc(nullptr, image.data(), 0x100, 0x40, TRUE), 0u);
  EXPECT_EQ(image[0x43], crc << 8);
  EXPECT_EQ(_OxlEvaluateEepromFwCrc(nullptr, image.data(), 0x100, 0x40, FALSE), 0u);
  image[0x43] |= 0x01;  // the low byte must be 0
  EXPECT_EQ(_OxlEvaluateEepromFwCrc(nullptr, image.data(), 0x100, 0x40, FALSE), kMismatch);

  // 0x100 is the first word past the image.
  EXPECT_EQ(_OxlEvaluateEepromFwCrc(nullptr, image.data(), 0x100, 0x100, FALSE), kCalculateFailed);
  image[0x40] = 0xF0;  // runs past the image
  EXPECT_EQ(_OxlEvaluateEepromFwCrc(nullptr, image.data(), 0x100, 0x40, FALSE), kCalculateFailed);
  // 0x40 + 0xFFBF is 0xFFFF. The image is enlarged to 0x10000 words so that this word lies inside
  // it, and the failure comes from the address and not from the image's size.
  image[0x40] = static_cast<UINT16>(0xFFFF - 0x40);  // its CRC word would be 0xFFFF
  image.resize(0x10000);
  EXPECT_EQ(_OxlEvaluateEepromFwCrc(nullptr, image.data(), 0x10000, 0x40, FALSE), kReadFailed);
}

// The word at 0x30 points to the module. Word 0x200 is its length, 0x201 its CRC, and the five
// words 0x202 to 0x206 are covered. Neither the length nor the CRC word is part of the sum.
TEST(EepromCrc, TheSidebandCrcIsTheWordAfterTheLength) {
  std::vector<UINT16> image = imageOf(0x300);
  image[0x30] = 0x200;  // the pointer
  image[0x200] = 5;     // the length
  EXPECT_EQ(_OxlEvaluateEepromSidebandCrc(nullptr, image.data(), 0x300, 0x30, TRUE), 0u);
  // The CRC fills the whole word, so its high byte is 0.
  EXPECT_EQ(image[0x201], crcOf(bytesOf(image, 0x202, 5)));
  EXPECT_EQ(_OxlEvaluateEepromSidebandCrc(nullptr, image.data(), 0x300, 0x30, FALSE), 0u);
  image[0x204] ^= 0x100;
  EXPECT_EQ(_OxlEvaluateEepromSidebandCrc(nullptr, image.data(), 0x300, 0x30, FALSE), kMismatch);
  // A pointer of 0 means there is no such module, and nothing to check is a success.
  image[0x30] = 0;
  EXPECT_EQ(_OxlEvaluateEepromSidebandCrc(nullptr, image.data(), 0x300, 0x30, FALSE), 0u);
  image[0x30] = 0xFFFF;
  EXPECT_EQ(_OxlEvaluateEepromSidebandCrc(nullptr, image.data(), 0x300, 0x30, FALSE), kReadFailed);
  // The pointer is still 0xFFFF, yet the status is not the read failure: the image's size is
  // tested before the pointer is used.
  EXPECT_EQ(_OxlEvaluateEepromSidebandCrc(nullptr, image.data(), 510, 0x30, FALSE), kCalculateFailed);
}

// The checksum adds up two ranges, words 256 to 400 and the 92 words from the module's start, each
// with its bytes swapped. The word after them, 0x1234 + 92 = 0x1290, is chosen so that the 16-bit
// total wraps to 0.
TEST(EepromCrc, TheAsf2ChecksumCompletesItsWordsToZero) {
  std::vector<UINT16> image = imageOf(0x1300);
  image[248] = 0x3412;  // module word 0x1234, bytes swapped
  EXPECT_EQ(_OxlEvaluateEepromAsf2Checksum(nullptr, image.data(), 0x1300, 0, 0, TRUE), 0u);
  UINT16 sum = 0;
  auto swapped = [](UINT16 w) { return static_cast<UINT16>(w << 8 | w >> 8); };
  for (UINT32 w = 256; w <= 400; ++w) sum = static_cast<UINT16>(sum + swapped(image[w]));
  for (UINT32 w = 0x1234; w < 0x1234 + 92; ++w) sum = static_cast<UINT16>(sum + swapped(image[w]));
  EXPECT_EQ(static_cast<UINT16>(sum + swapped(image[0x1234 + 92])), 0);
  EXPECT_EQ(_OxlEvaluateEepromAsf2Checksum(nullptr, image.data(), 0x1300, 0, 0, FALSE), 0u);
  // Word 300 lies in the first of the two ranges.
  image[300] ^= 0x0001;
  EXPECT_EQ(_OxlEvaluateEepromAsf2Checksum(nullptr, image.data(), 0x1300, 0, 0, FALSE),
            OxlCodeValue(OXL_CODE_ASF2_CHECKSUM_FAILED));
  // An image that ends before the module's last word is refused.
  EXPECT_EQ(_OxlEvaluateEepromAsf2Checksum(nullptr, image.data(), 0x1234 + 91, 0, 0, FALSE),
            OxlCodeValue(OXL_CODE_EEPROM_BAD_INDEX));
  // Without a module there is nothing to check, so the word damaged above no longer matters.
  image[248] = 0;
  EXPECT_EQ(_OxlEvaluateEepromAsf2Checksum(nullptr, image.data(), 0x1300, 0, 0, FALSE), 0u);
  image[248] = 0xFFFF;
  EXPECT_EQ(_OxlEvaluateEepromAsf2Checksum(nullptr, image.data(), 0x1300, 0, 0, FALSE), kReadFailed);
  UINT16 checksum = 0;
  EXPECT_EQ(_OxlCalculateEepromAsf2Checksum(nullptr, image.data(), 495, 0x100, &checksum), kCalculateFailed);
}

// 367 bytes are 183 whole words and the low byte of one more. Byte offset 0x21 becomes word 0x10,
// so the range ends in the low byte of word 0xC7, well before the CRC word at 0x1F0.
TEST(EepromCrc, TheAsf1CrcCovers367BytesFromItsStartWord) {
  std::vector<UINT16> image = imageOf(0x200);
  const UINT32 start = 0x21;  // an odd byte offset still starts at the low byte of word 0x10
  // The CRC shares its word with another byte, which an update must not change.
  const UINT16 low = image[0x1F0] & 0xFF;
  EXPECT_EQ(_OxlEvaluateEepromAsf1Crc(nullptr, image.data(), 0x200, 0x1F0, start, TRUE), 0u);
  std::vector<UINT8> bytes = bytesOf(image, 0x10, 184);
  bytes.pop_back();  // the last word's high byte is left out
  EXPECT_EQ(image[0x1F0] >> 8, crcOf(bytes));
  EXPECT_EQ(image[0x1F0] & 0xFF, low);  // the low byte is kept
  EXPECT_EQ(_OxlEvaluateEepromAsf1Crc(nullptr, image.data(), 0x200, 0x1F0, start, FALSE), 0u);
  image[0x10 + 183] ^= 0xFF00;  // outside the 367 bytes
  EXPECT_EQ(_OxlEvaluateEepromAsf1Crc(nullptr, image.data(), 0x200, 0x1F0, start, FALSE), 0u);
  // The low byte of the same word is the 367th byte, so now the CRC fails.
  image[0x10 + 183] ^= 0x00FF;
  EXPECT_EQ(_OxlEvaluateEepromAsf1Crc(nullptr, image.data(), 0x200, 0x1F0, start, FALSE),
            OxlCodeValue(OXL_CODE_ASF1_CRC_FAILED));
  UINT8 crc = 9;
  EXPECT_EQ(_OxlCalculateEepromAsf1Crc(nullptr, image.data(), 0x200, 0xFFFFFE91, &crc), 0u);
  EXPECT_EQ(crc, 0);
  EXPECT_EQ(_OxlCalculateEepromAsf1Crc(nullptr, image.data(), 255, 0, &crc), 1u);
  // The CRC's own word, 0x200, is the first one past the image.
  EXPECT_EQ(_OxlEvaluateEepromAsf1Crc(nullptr, image.data(), 0x200, 0x200, 0, FALSE),
            OxlCodeValue(OXL_CODE_EEPROM_BAD_INDEX));
}

// The adapter's EEPROM size, and a flash word for pointers beyond it.
OXL_STATUS eepromSize(OXL_ADAPTER_HANDLE, UINT32* words) {
  *words = 0x400;
  return OXL_SUCCESS;
}
// The offset counts bytes, so word 0x500 is asked for as 0xA00.
OXL_STATUS flashWord(OXL_ADAPTER_HANDLE, UINT32 offset, UINT16* value) {
  *value = offset == 2 * 0x500 ? 0x300 : 0;
  return OXL_SUCCESS;
}

// Tests that need an open adapter, because the library asks its function table for sizes and words
// or writes results into its record.
class EepromAdapter : public StartedNicTest {};

TEST_F(EepromAdapter, TheAsf2PointerMayLiveInTheFlash) {
  ASSERT_NE(openNic([](OXL_ADAPTER_STRUCTURE& r) {
              // The EEPROM ends at word 0x400, so 0x20 lies in it and 0x500 does not. The usable
              // flash of 0x10000 is large enough to hold byte offset 0xA00.
              r.NdiFunctions.OxlFuncGetEepromSize = eepromSize;
              r.NdiFunctions.OxlFuncReadFlash16 = flashWord;
              r.FlashInfo.FlashId = 0x1F45;
              r.FlashInfo.UsableFlashSize = 0x10000;
            }),
            nullptr);
  std::vector<UINT16> image = imageOf(0x400);
  image[0x20] = 0x300;
  // One word holds both the length, in its low byte, and the CRC, in its high byte.
  image[0x300] = 0x5504;  // length 4, CRC byte 0x55 to be replaced
  EXPECT_EQ(_OxlEvaluateEepromAsf2Crc(handle, image.data(), 0x400, 0x20, TRUE), 0u);
  std::vector<UINT8> bytes = bytesOf(image, 0x300, 4);
  // The CRC cannot cover itself. With its byte taken as 0, an update and a later check compute the
  // same value.
  bytes[1] = 0;  // the CRC's own byte counts as 0
  EXPECT_EQ(image[0x300], static_cast<UINT16>(crcOf(bytes) << 8 | 0x04));
  EXPECT_EQ(_OxlEvaluateEepromAsf2Crc(handle, image.data(), 0x400, 0x20, FALSE), 0u);
  // Pointer word 0x500 lies past the EEPROM: it is read from the flash.
  UINT8 crc = 0;
  UINT16 start = 0;
  EXPECT_EQ(_OxlCalculateEepromAsf2Crc(handle, image.data(), 0x400, 0x500, &crc, &start), 0u);
  EXPECT_EQ(start, 0x300);
  // Word 0x301 is one of the four words covered, so the mismatch also shows that the start read
  // from the flash was used.
  image[0x301] ^= 1;
  EXPECT_EQ(_OxlEvaluateEepromAsf2Crc(handle, image.data(), 0x400, 0x500, FALSE), kMismatch);
  // Unlike a module that runs past its image, a pointer past the image counts as no module and
  // succeeds.
  image[0x20] = 0x400;  // past the image: no module
  EXPECT_EQ(_OxlEvaluateEepromAsf2Crc(handle, image.data(), 0x400, 0x20, FALSE), 0u);
  EXPECT_EQ(_OxlEvaluateEepromAsf2Crc(handle, image.data(), 510, 0x20, FALSE), kCalculateFailed);
}

// The real size of the simulated part and the size the detection must report.
struct SizeCase {
  UINT32 words;
  UINT32 detected;
};

class EepromSize : public EepromAdapter, public testing::WithParamInterface<SizeCase> {};

// A part smaller than the address asked for answers with one of its lower words. The detection
// writes a pattern and looks for the address where it shows up again, so it changes a word and has
// to put it back.
TEST_P(EepromSize, TheSizeShowsWhereTheEepromRepeatsItself) {
  const SizeCase& c = GetParam();
  sim::EepromWords& eeprom = attachEeprom(c.words);
  // Every word differs, so a word that is not restored, or restored in the wrong place, shows in
  // the comparison at the end.
  for (UINT32 w = 0; w < c.words; ++w) eeprom.words[w] = static_cast<UINT16>(0x1000 + w);
  const std::vector<UINT16> before = eeprom.words;
  ASSERT_NE(openNic([](OXL_ADAPTER_STRUCTURE& r) { useEepromSlots(r.NdiFunctions, 0); }), nullptr);
  UINT32 size = 0;
  // The size is returned, written through the pointer and kept in the record, and all three must
  // agree.
  EXPECT_EQ(_OxlGenericDetectEepromSize(handle, &size), c.detected);
  EXPECT_EQ(size, c.detected);
  EXPECT_EQ(handle->EepromInfo.SizeInWords, c.detected);
  EXPECT_EQ(eeprom.words, before);  // the word it used is back
  EXPECT_EQ(_OxlGenericDetectEepromSize(nullptr, nullptr), 0u);
}

// A part of 32 words or fewer shows the pattern everywhere: the largest size.
INSTANTIATE_TEST_SUITE_P(Parts, EepromSize,
                         testing::Values(SizeCase{64, 64}, SizeCase{256, 256}, SizeCase{32, 32768},
                                         SizeCase{16, 32768}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                           // Test names must be unique and may hold only letters, digits and
                           // underscores. The word count differs in each case and serves as the
                           // name.
                           return "Words" + std::to_string(info.param.words);
                         });

// The image has 16 words and the buffer 10, so the copy ends at the buffer's size. Words 0 to 2
// hold the six bytes of the MAC address and keep their old content unless the caller asks for
// them.
TEST_F(EepromAdapter, AnImageFillsTheBufferButForTheMacAddressUnlessAsked) {
  ASSERT_NE(openNic([](OXL_ADAPTER_STRUCTURE& r) { fillSlot(r.NdiFunctions, 79); }), nullptr);
  std::vector<UINT16> image = imageOf(16);
  // The image never holds 0xEEEE in these words, so a word left out can be told from a copied one.
  std::vector<UINT16> buffer(10, 0xEEEE);
  EXPECT_EQ(_OxlGenericWriteEepromImageToBuffer(handle, image.data(), 16, FALSE, buffer.data(), 10), 0u);
  EXPECT_EQ(buffer[0], 0xEEEE);
  EXPECT_EQ(buffer[2], 0xEEEE);
  EXPECT_EQ(buffer[3], image[3]);
  EXPECT_EQ(buffer[9], image[9]);
  // Slot 79 is given the buffer's 10 words as the count, not the image's 16.
  EXPECT_EQ(lastCallOf(79)->arguments, (std::vector<UINT64>{word(handle), word(image.data()), 10, 0}));
  EXPECT_EQ(_OxlGenericWriteEepromImageToBuffer(handle, image.data(), 16, TRUE, buffer.data(), 10), 0u);
  EXPECT_EQ(buffer[0], image[0]);
  EXPECT_EQ(_OxlGenericWriteEepromImageToBuffer(handle, nullptr, 16, TRUE, buffer.data(), 10),
            OxlCodeValue(OXL_CODE_EEPROM_BAD_IMAGE));
  EXPECT_EQ(_OxlGenericWriteEepromImageToBuffer(nullptr, image.data(), 16, TRUE, buffer.data(), 10), 1u);
}

}  // namespace
}  // namespace oxltest
