// The Microwire EEPROM as the part sees the module drive it: the size probe,
// word reads and writes, the checksum, image writes and the ASF1 CRC.
#include <algorithm>

#include "oxl/device/oxl_eeprom_crc.h"
#include "tests/oxl/adapters/module1/fxn_fixture.h"

namespace oxltest {
namespace {

// Base of the EEPROM tests, which check the part through its instruction log as well as its
// contents. A test notes the log's length before it acts and passes that to since(), so whatever
// the opening sent is left out.
class FxnEeprom : public FxnTest {
 protected:
  // The instructions the part took from index `from` on.
  static std::vector<std::string> since(const sim::FxnAdapter& a, size_t from) {
    // An index equal to the log's length gives an empty list; a larger one would put the first
    // iterator past the end.
    return std::vector<std::string>(a.microwire->instructions.begin() + static_cast<long>(from),
                                    a.microwire->instructions.end());
  }
};

// The part fitted and what the module is to report for it. The two sizes are separate because
// words is 0 for an absent part while size still holds what the probe concludes.
struct ProbeCase {
  const char* name;
  unsigned words;
  UINT32 size;
  UINT16 word0;
};

class FxnEepromProbe : public FxnCaseTest<ProbeCase> {};

TEST_P(FxnEepromProbe, TheProbeFindsTheSizeAndTheLastWordAnswers) {
  const ProbeCase& c = GetParam();
  sim::FxnOptions o = sim::fxnDiscrete(8);
  o.eepromWords = c.words;
  const sim::FxnAdapter a = build(o);
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, kEeprom);
  ASSERT_NE(h, nullptr);
  UINT32 size = 0;
  EXPECT_EQ(OxlGetEepromSize(h, &size), 0u);
  EXPECT_EQ(size, c.size);
  UINT16 word = 0;
  EXPECT_EQ(OxlReadEeprom16(h, 0, &word), 0u);
  EXPECT_EQ(word, c.word0);
  // With no part fitted this is index 255, and the write still succeeds: the status alone does not
  // show that a word was stored, only the read back does.
  EXPECT_EQ(OxlWriteEeprom16(h, size - 1, 0x5AA5), 0u);
  EXPECT_EQ(OxlReadEeprom16(h, size - 1, &word), 0u);
  EXPECT_EQ(word, c.words != 0 ? 0x5AA5 : 0xFFFF);  // nothing drives an absent part's data line
  // Valid indexes end at size - 1, so the size itself is the first one refused.
  EXPECT_EQ(OxlReadEeprom16(h, size, &word), code(OXL_CODE_EEPROM_BAD_INDEX));
  EXPECT_EQ(OxlWriteEeprom16(h, size, 0), code(OXL_CODE_EEPROM_BAD_INDEX));
}

// An absent part is reported as 256 words and reads as all ones, so a known size does not prove
// that a part is there.
INSTANTIATE_TEST_SUITE_P(Parts, FxnEepromProbe,
                         testing::Values(ProbeCase{"SixtyFourWords", 64, 64, 0x1B00},
                                         ProbeCase{"TwoHundredFiftySixWords", 256, 256, 0x1B00},
                                         ProbeCase{"Absent", 0, 256, 0xFFFF}),
                         caseName<ProbeCase>);

// Opened without the EEPROM flag the size is not known: the first access
// probes it (it used to accept any word and sum 2^32 - 1 words).
TEST_P(FxnEeprom, AccessesBeforeTheSizeIsKnownProbeItFirst) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(fxn(h)->EepromSize, 0u);
  UINT16 word = 0;
  // Index 100 is beyond this 64-word part, so its refusal shows that the probe ran before the
  // bounds check.
  EXPECT_EQ(OxlReadEeprom16(h, 100, &word), code(OXL_CODE_EEPROM_BAD_INDEX));
  EXPECT_EQ(fxn(h)->EepromSize, 64u);
  UINT16 checksum = 0;
  EXPECT_EQ(OxlCalculateEepromChecksum(h, &checksum), 0u);
  // Word 63 holds the checksum of the words before it, so the calculated value must equal the
  // stored one.
  EXPECT_EQ(checksum, a.eeprom->words[63]);
}

TEST_P(FxnEeprom, WordsAreReadAndWrittenAsMicrowireInstructions) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, kEeprom);
  ASSERT_NE(h, nullptr);
  const size_t from = a.microwire->instructions.size();
  EXPECT_EQ(OxlWriteEeprom16(h, 0x2A, 0x1234), 0u);
  UINT16 word = 0;
  EXPECT_EQ(OxlReadEeprom16(h, 0x2A, &word), 0u);
  EXPECT_EQ(word, 0x1234);
  EXPECT_EQ(a.eeprom->words[0x2A], 0x1234);
  // A write is bracketed by enable and disable, which leaves the part write-protected afterwards;
  // a read needs neither.
  EXPECT_EQ(since(a, from), (std::vector<std::string>{"enable", "write 0x2a 0x1234", "disable", "read 0x2a"}));
  UINT8 address[6] = {};
  EXPECT_EQ(OxlReadAdapterMacAddress(h, address), 0u);
  // Each word holds two address bytes, the low one first: word 0 is 0x1B00 and gives 00, then 1B.
  EXPECT_EQ(std::vector<UINT8>(address, address + 6), (std::vector<UINT8>{0x00, 0x1B, 0x21, 0x0A, 0x0B, 0x0C}));
}

INSTANTIATE_TEST_SUITE_P(Modes, FxnEeprom, OXL_ALL_MODES);

// Whole-part operations: thousands of bit clocks, so through the seam's
// clock only.
class FxnEepromImage : public FxnEeprom {};

TEST_P(FxnEepromImage, TheChecksumMakesTheWordsSumTo0xBABA) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, kEeprom);
  ASSERT_NE(h, nullptr);
  std::vector<uint16_t>& words = a.eeprom->words;
  std::fill(words.begin(), words.end(), 0);
  words[0] = 0xBA00;
  words[7] = 0x00BA;  // words 0 to 62 sum to 0xBABA
  // Starts at 1 so that the 0 expected below can only come from the call.
  UINT16 checksum = 1;
  EXPECT_EQ(OxlCalculateEepromChecksum(h, &checksum), 0u);
  EXPECT_EQ(checksum, 0u);
  // Words 0 to 62 now sum to 0xBA01, so the update has to store 0xBABA - 0xBA01 = 0x00B9 in word
  // 63.
  words[7] = 0x0001;
  EXPECT_EQ(OxlUpdateEepromChecksum(h), 0u);
  UINT16 sum = 0;
  // The sum is kept to 16 bits, with carries dropped.
  for (uint16_t w : words) sum = static_cast<UINT16>(sum + w);
  EXPECT_EQ(sum, 0xBABA);
  EXPECT_EQ(OxlCalculateEepromChecksum(h, nullptr), 1u);
}

TEST_P(FxnEepromImage, AnImageIsWrittenWhereItDiffersAndKeepsTheAddressUnlessAsked) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, kEeprom);
  ASSERT_NE(h, nullptr);
  std::vector<UINT16> image(64, 0x1111);
  struct Case {
    const char* name;
    BOOLEAN writeMac;
    bool withCurrent;
    unsigned writes;  // words written, the checksum word included
  } cases[] = {
      {"every word but the address", FALSE, false, 61 + 1},
      {"the address too", TRUE, false, 64 + 1},
      {"only what differs", TRUE, true, 3 + 1},  // words 0, 10 and the old checksum's
  };
  // The order of the cases matters. The second writes the whole image, so in the third the part
  // differs from it only in the two words changed here and in word 63, where the checksum replaced
  // the image's 0x1111.
  for (const Case& c : cases) {
    // Taken before the write, as it stands for the part's present contents; when null is passed
    // instead, nothing is compared and equal words are written too.
    std::vector<UINT16> current(a.eeprom->words.begin(), a.eeprom->words.end());
    image[10] = static_cast<UINT16>(image[10] + 1);  // a change every round
    image[0] = static_cast<UINT16>(image[0] + 1);
    const size_t from = a.microwire->instructions.size();
    EXPECT_EQ(OxlWriteEepromImage(h, image.data(), 64, c.writeMac, c.withCurrent ? current.data() : nullptr), 0u)
        << c.name;
    const std::vector<std::string> done = since(a, from);
    // Matches only at the start of the string, so the enable and disable around each write are not
    // counted.
    EXPECT_EQ(static_cast<unsigned>(std::count_if(done.begin(), done.end(),
                                                  [](const std::string& i) { return i.rfind("write", 0) == 0; })),
              c.writes)
        << c.name;
    EXPECT_EQ(a.eeprom->words[10], image[10]) << c.name;
    EXPECT_EQ(a.eeprom->words[0], c.writeMac ? image[0] : kAddressWords[0]) << c.name;
  }
  EXPECT_EQ(OxlWriteEepromImage(h, nullptr, 64, FALSE, nullptr), 1u);  // the device layer's check
  // Called directly, the module's function refuses a null image with its own status.
  EXPECT_EQ(OxlFxmWriteEepromImage(h, nullptr, 64, FALSE, nullptr), code(OXL_CODE_EEPROM_BAD_IMAGE));
  UINT16 sum = 0;
  for (uint16_t w : a.eeprom->words) sum = static_cast<UINT16>(sum + w);
  EXPECT_EQ(sum, 0xBABA);
}

TEST_P(FxnEepromImage, AsfCapableChipsetsGetTheirAsf1CrcWithTheChecksum) {
  sim::FxnOptions chipset = sim::fxnChipset();  // a generation above 4
  // Both functions start from the same options, so one moves to another bus to keep their
  // locations apart.
  chipset.function.bus = 0x11;
  sim::FxnOptions older = sim::fxnChipset();
  older.function.deviceId = FxnDeviceId(4, 0);
  const sim::FxnAdapter asf = build(chipset);
  const sim::FxnAdapter plain = build(older);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(asf, kEeprom);
  OXL_ADAPTER_HANDLE p = openFxn(plain, kEeprom);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(OxlGetAsfEepromSupport(h, nullptr, 0), OXL_ASF_SUPPORT_ASF1);
  EXPECT_EQ(OxlGetAsfEepromSupport(p, nullptr, 0), OXL_ASF_SUPPORT_NOT_SUPPORTED);
  // Fills words 0x40 to 0xF6 with both bytes alike (0x40 becomes 0x4040). It stops short of word
  // 0xF7, whose high byte holds the CRC, so the stored CRC no longer fits the contents.
  for (UINT32 w = 0x40; w < 0xF7; ++w) asf.eeprom->words[w] = static_cast<uint16_t>(w * 0x0101);
  EXPECT_EQ(OxlValidateManageabilityCrcs(h, nullptr, 0), code(OXL_CODE_ASF1_CRC_FAILED));
  EXPECT_EQ(OxlUpdateEepromChecksumAndCrc(h), 0u);
  UINT8 crc = 0;
  // Copied after the update, so the CRC worked out from the copy can be compared with the one the
  // update stored.
  std::vector<UINT16> image(asf.eeprom->words.begin(), asf.eeprom->words.end());
  EXPECT_EQ(_OxlCalculateEepromAsf1Crc(nullptr, image.data(), 256, 0x80, &crc), 0u);
  EXPECT_EQ(image[0xF7] >> 8, crc);
  EXPECT_EQ(OxlValidateManageabilityCrcs(h, nullptr, 0), 0u);
  const UINT16 before = plain.eeprom->words[0xF7];
  // Without ASF support the call still succeeds, but leaves the CRC word alone.
  EXPECT_EQ(OxlUpdateEepromChecksumAndCrc(p), 0u);
  EXPECT_EQ(plain.eeprom->words[0xF7], before);
  CHAR version[32];
  EXPECT_EQ(OxlGetEepromVersion(h, version), code(OXL_CODE_NOT_IMPLEMENTED));
}

// A part that never shows ready used to be reported written.
TEST_P(FxnEepromImage, AWriteThePartNeverFinishesIsATimeOut) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, kEeprom);
  ASSERT_NE(h, nullptr);
  a.eeprom->writeNs = 10 * sim::kSecond;  // beyond the 200000 ready polls
  // This test provokes one violation itself, then counts it and checks its text below.
  expectNoViolations = false;
  EXPECT_EQ(OxlWriteEeprom16(h, 5, 0x4321), code(OXL_CODE_TIMEOUT_ERROR));
  // Having given up, the module's write disable meets the busy part.
  ASSERT_EQ(machine.violations().size(), 1u);
  EXPECT_NE(machine.violations()[0].find("instruction while busy"), std::string::npos);
  // Lets the part's write time run out. A time-out therefore does not mean that the old word
  // survived.
  settle(10 * sim::kSecond);
  EXPECT_EQ(a.eeprom->words[5], 0x4321);  // the part got there in the end
}

// Deriving from FxnEeprom brings its helper but not its modes, so this suite needs its own
// instantiation.
INSTANTIATE_TEST_SUITE_P(Modes, FxnEepromImage, testing::Values(Mode::Driverless), modeName);

}  // namespace
}  // namespace oxltest
