// The 64-word Microwire EEPROM through the library: words as the part sees
// them, the cached image and when it is read again, the signature and
// checksum that make an image valid, the checksum slots, image writes, and
// a write the part never finishes.
#include <algorithm>

#include "oxl/adapters/module2/zorb/zorb_device_ids.h"
#include "oxl/adapters/module2/zorb/zorb_ee.h"
#include "oxl/device/oxl_forwarders.h"
#include "tests/oxl/adapters/module2/zorb_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kBadImage = OxlCodeValue(OXL_CODE_EEPROM_BAD_IMAGE);

class ZorbEeprom : public ZorbTest {
 protected:
  const std::vector<std::string>& instructions() { return model().microwire().instructions; }
  size_t count(const std::string& prefix) {
    return static_cast<size_t>(std::count_if(instructions().begin(), instructions().end(), [&](const std::string& i) {
      return i.rfind(prefix, 0) == 0;
    }));
  }
};

TEST_P(ZorbEeprom, WordsAreReadAndWrittenAsTheMicrowirePartSeesThem) {
  declare();
  ASSERT_NE(startAndOpen(), nullptr);
  UINT32 words = 0;
  EXPECT_EQ(OxlGetEepromSize(handle, &words), 0u);
  EXPECT_EQ(words, 64u);
  UINT16 value = 0;
  EXPECT_EQ(OxlReadEeprom16(handle, 13, &value), 0u);
  EXPECT_EQ(value, ZORB_DEVICE_IDS[0]);
  EXPECT_EQ(OxlWriteEeprom16(handle, 20, 0x1234), 0u);
  EXPECT_EQ(instructions(), (std::vector<std::string>{"read 0xd", "enable", "write 0x14 0x1234", "disable"}));
  EXPECT_EQ(model().eeprom().words[20], 0x1234u);
  EXPECT_EQ(OxlReadEeprom16(handle, 20, &value), 0u);
  EXPECT_EQ(value, 0x1234u);

  EXPECT_EQ(OxlReadEeprom16(handle, 64, &value), OxlCodeValue(OXL_CODE_EEPROM_BAD_INDEX));
  EXPECT_EQ(OxlWriteEeprom16(handle, 64, 0), OxlCodeValue(OXL_CODE_EEPROM_BAD_INDEX));
  EXPECT_EQ(instructions().size(), 5u);  // nothing more reached the part
}

TEST_P(ZorbEeprom, TheCachedImageIsReadAgainAfterAWrite) {
  declare();
  ASSERT_NE(startAndOpen(), nullptr);
  UINT8 mac[6] = {};
  EXPECT_EQ(OxlReadAdapterMacAddress(handle, mac), 0u);
  EXPECT_EQ(mac[5], 0x01);
  EXPECT_EQ(count("read"), 64u);
  EXPECT_EQ(OxlReadAdapterMacAddress(handle, mac), 0u);
  EXPECT_EQ(count("read"), 64u);  // the cache answered

  EXPECT_EQ(OxlWriteEeprom16(handle, 2, 0x0902), 0u);  // bytes 4 and 5
  EXPECT_EQ(OxlUpdateEepromChecksum(handle), 0u);
  const size_t before = count("read");
  EXPECT_EQ(OxlReadAdapterMacAddress(handle, mac), 0u);
  EXPECT_EQ(count("read"), before + 64);
  EXPECT_EQ(mac[4], 0x02);
  EXPECT_EQ(mac[5], 0x09);
}

// Valid: the 64 words sum to 0xBABA and word 10 bits 15:14 are 01b.
TEST_P(ZorbEeprom, SignatureAndChecksumMakeTheImageValid) {
  struct Case {
    const char* name;
    UINT16 word10;
    bool goodChecksum;
    bool valid;
  } cases[] = {
      {"signed", 0x4000, true, true},
      {"signature 10b", 0x8000, true, false},
      {"bad checksum", 0x4000, false, false},
  };
  const std::vector<sim::ZorbParts> adapters = declareEach(cases, [](const Case& c, sim::ZorbAdapterDeclaration& d) {
    d.eeprom.initControl1 = c.word10;
    d.eeprom.goodChecksum = c.goodChecksum;
  });
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    OXL_ADAPTER_HANDLE h = open(adapters[i].function);
    ASSERT_NE(h, nullptr);
    UINT8 mac[6] = {};
    EXPECT_EQ(OxlReadAdapterMacAddress(h, mac), cases[i].valid ? 0u : kBadImage);
    EXPECT_EQ(zorb_check_and_get_eeprom_data(_OxlZxmShared(h)), cases[i].valid ? TRUE : FALSE);
    EXPECT_EQ(zorb_get_ee_device_id(_OxlZxmShared(h)), cases[i].valid ? ZORB_DEVICE_IDS[0] : 0);
    EXPECT_EQ(release(h), 0u);
  }
}

TEST_P(ZorbEeprom, TheChecksumIsCalculatedAndWritten) {
  declare();
  ASSERT_NE(startAndOpen(), nullptr);
  UINT16 checksum = 0;
  EXPECT_EQ(OxlCalculateEepromChecksum(handle, &checksum), 0u);
  EXPECT_EQ(checksum, model().eeprom().words[63]);
  model().eeprom().words[40] = 0x0101;
  EXPECT_EQ(OxlCalculateEepromChecksum(handle, &checksum), 0u);
  EXPECT_EQ(checksum, static_cast<UINT16>(model().eeprom().words[63] - 0x0101));
  EXPECT_FALSE(zorb_validate_eeprom_checksum(shared()));
  EXPECT_EQ(OxlUpdateEepromChecksum(handle), 0u);
  EXPECT_EQ(model().eeprom().words[63], checksum);
  EXPECT_TRUE(zorb_validate_eeprom_checksum(shared()));
}

// The image's words from 3 on (from 0 when the address is to be written),
// only those that differ from the contents given, then the checksum.
TEST_P(ZorbEeprom, AnImageWriteTakesTheWordsItMust) {
  declare();
  ASSERT_NE(startAndOpen(), nullptr);
  std::vector<UINT16> image(model().eeprom().words.begin(), model().eeprom().words.end());
  std::vector<UINT16> current = image;
  image[0] = 0x1102;
  image[30] = 0x3030;
  image[31] = 0x3131;
  EXPECT_EQ(OxlWriteEepromImage(handle, image.data(), 64, FALSE, current.data()), 0u);
  EXPECT_EQ(count("write"), 3u);  // words 30, 31 and the checksum
  EXPECT_EQ(model().eeprom().words[0], current[0]);
  EXPECT_EQ(model().eeprom().words[31], 0x3131u);
  EXPECT_TRUE(zorb_validate_eeprom_checksum(shared()));

  EXPECT_EQ(OxlWriteEepromImage(handle, image.data(), 8, TRUE, current.data()), 0u);
  EXPECT_EQ(model().eeprom().words[0], 0x1102u);
  EXPECT_EQ(count("write"), 5u);  // word 0 and the checksum
  EXPECT_EQ(OxlWriteEepromImage(handle, nullptr, 64, TRUE, nullptr), 1u);  // the device layer's check
  EXPECT_EQ(OxlZxmWriteEepromImage(handle, nullptr, 64, TRUE, nullptr), kBadImage);
}

// A part still busy after the 200 polls has not written the word: the
// write is reported failed (and the disable that follows runs into the
// busy part).
TEST_P(ZorbEeprom, AWriteThePartDoesNotFinishIsReportedFailed) {
  expectNoViolations = false;
  sim::ZorbAdapterDeclaration d;
  d.eepromWriteNs = 50 * sim::kMillisecond;
  declare(d);
  ASSERT_NE(startAndOpen(), nullptr);
  EXPECT_EQ(OxlWriteEeprom16(handle, 20, 0x1234), OxlCodeValue(OXL_CODE_EEPROM_WRITE_FAILURE));
  machine.clock().advanceBy(50 * sim::kMillisecond);
  EXPECT_EQ(OxlUpdateEepromChecksum(handle), OxlCodeValue(OXL_CODE_EEPROM_WRITE_FAILURE));
  // An image write stops at the word that failed, before the checksum.
  machine.clock().advanceBy(50 * sim::kMillisecond);
  std::vector<UINT16> image(model().eeprom().words.begin(), model().eeprom().words.end());
  image[30] = 0x3030;
  image[31] = 0x3131;
  EXPECT_EQ(OxlWriteEepromImage(handle, image.data(), 64, FALSE, nullptr),
            OxlCodeValue(OXL_CODE_EEPROM_WRITE_FAILURE));
  EXPECT_EQ(std::count(instructions().begin(), instructions().end(), "write 0x3 0x0"), 1);
  EXPECT_EQ(count("write 0x4"), 0u);
  ASSERT_EQ(machine.violations().size(), 3u);
  EXPECT_NE(machine.violations()[0].find("instruction while busy"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbEeprom, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
