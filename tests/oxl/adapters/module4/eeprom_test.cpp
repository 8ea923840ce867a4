// Module 4's sectioned EEPROM through the device API: the section walk, the
// word range, the SW checksum, the address and image writes.
#include <algorithm>
#include <functional>
#include <vector>

#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "tests/oxl/adapters/module4/pvx_test.h"

namespace oxltest {
namespace {

// Checks the EEPROM calls against the simulated part's own word array, which the tests read and
// change directly, without going through the driver. A test plants a word, a bad header or a stuck
// address there, makes a call, and then looks at both the status and the words left behind. Most
// positions are taken relative to the start of the SW section, which the driver finds by walking
// the section headers. A change planted in that section leaves its stored checksum stale until an
// update or an image write renews it.
class PvxEeprom : public PvxTest {
 protected:
  std::vector<uint16_t>& words() { return board.controller->eeprom().words; }
  // The driver's own walk gives the start, so the tests follow whatever layout the image has.
  // Relative to it, word 2 is the signature, words 5 to 7 the LAN address and word 63 the
  // checksum.
  UINT16 sw(OXL_ADAPTER_HANDLE h) { return _OxlPvxGetEepromSectionStartOffset(h, PVX_SECTION_SW); }
};
INSTANTIATE_TEST_SUITE_P(AllModes, PvxEeprom, OXL_ALL_MODES);

TEST_P(PvxEeprom, WalksTheSectionsFromWordZeroAndTheirHeaders) {
  struct Case {
    const char* name;
    UINT16 word0;
    sim::PvxSection fw;
    UINT16 starts[5];  // FW, SW, MA, RO, FN
  };
  // A unit is 4 words. FW as {4, 0} takes 16 words, so SW starts at 13 + 16 = 29; as {16, 1} it
  // takes 16 * 4 * 2 = 128, so SW starts at 141. MA follows 64 words after SW and RO 16 after MA.
  // FN lies 96 words and one FW copy after RO: 109 + 96 + 16 = 221, and 221 + 96 + 64 = 381.
  const Case cases[] = {
      {"n doubled by bit 7", 0x0083, {4, 0}, {25, 41, 105, 121, 233}},
      {"n as it is", 0x0003, {4, 0}, {13, 29, 93, 109, 221}},
      // 16 units and one further copy: SW 128 words on; FN counts FW once.
      {"a second copy", 0x0003, {16, 1}, {13, 141, 205, 221, 381}},
  };
  // Each board gets a bus number of its own, so that all three layouts can sit in one machine and
  // be opened in turn.
  UINT8 bus = 0x14;
  std::vector<sim::PvxBoard> boards;
  for (const Case& c : cases) {
    sim::PvxScenario s;
    s.bus = bus++;
    s.eeprom.word0 = c.word0;
    s.eeprom.fw = c.fw;
    boards.push_back(sim::addPvxBoard(machine, s));
  }
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    OXL_ADAPTER_HANDLE h = open(boards[i].ports[0]);
    ASSERT_NE(h, nullptr);
    for (UINT32 section = 1; section <= 5; ++section) {
      EXPECT_EQ(_OxlPvxGetEepromSectionStartOffset(h, section), cases[i].starts[section - 1]) << section;
      EXPECT_EQ(_OxlPvxVerifyEepromSignature(h, section), 0u) << section;
    }
    // Sections run from 1 to 5. An unknown one has the start 0 and fails the signature check.
    EXPECT_EQ(_OxlPvxGetEepromSectionStartOffset(h, 6), 0u);
    EXPECT_EQ(_OxlPvxVerifyEepromSignature(h, 6), kBadImage);
    release(h);
  }
}

// The walk wrapped to 16 bits: FW's header 0xFF40 (64 units, 256 copies)
// put SW back at FW's own start, and signing SW overwrote FW's signature.
TEST_P(PvxEeprom, ASectionWalkedPastTheEndIsRefusedNotWrappedOntoAnother) {
  build();
  // The start comes from the simulator's layout, not from the driver's walk, which is the thing
  // under test.
  const UINT16 fw = sim::pvxSectionStarts(sim::PvxScenario{}.eeprom).fw;
  // 64 units of 4 words, 256 times over, are 65536 words, which is exactly 0 in 16 bits. The
  // header is planted before the library starts, so no call sees the good one.
  words()[fw + 1] = 0xFF40;
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = open(board.ports[0]);
  ASSERT_NE(h, nullptr);
  const std::vector<uint16_t> before = words();
  EXPECT_EQ(_OxlPvxGetEepromSectionStartOffset(h, PVX_SECTION_FW), fw);
  // 1024 is the first index past the last word. A start that ran off the end stays there, so any
  // access based on it is refused as a bad index and does not land in another section.
  for (UINT32 section = PVX_SECTION_SW; section <= PVX_SECTION_FN; ++section)
    EXPECT_EQ(_OxlPvxGetEepromSectionStartOffset(h, section), 1024u) << section;
  const OXL_STATUS outOfRange = OxlCodeValue(OXL_CODE_EEPROM_BAD_INDEX);
  UINT8 address[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(OxlUpdateEepromChecksum(h), outOfRange);
  EXPECT_EQ(_OxlPvxWriteMacAddressToEeprom(h, OXL_MAC_ADDRESS_TYPE_LAN, address), outOfRange);
  EXPECT_EQ(OxlReadAdapterMacAddress(h, address), kBadImage);
  // The whole array is compared, so a stray write to any section would show.
  EXPECT_EQ(words(), before);
}

TEST_P(PvxEeprom, ReadsAndWritesTheLastWordAndRefusesTheNext) {
  OXL_ADAPTER_HANDLE h = up();
  ASSERT_NE(h, nullptr);
  words()[1023] = 0x1234;
  UINT32 size = 0;
  EXPECT_EQ(OxlGetEepromSize(h, &size), 0u);
  EXPECT_EQ(size, 1024u);
  UINT16 value = 0;
  EXPECT_EQ(OxlReadEeprom16(h, 1023, &value), 0u);
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(OxlWriteEeprom16(h, 1023, 0xBEEF), 0u);
  EXPECT_EQ(words()[1023], 0xBEEF);
  const OXL_STATUS outOfRange = OxlCodeValue(OXL_CODE_EEPROM_BAD_INDEX);
  EXPECT_EQ(OxlReadEeprom16(h, 1024, &value), outOfRange);
  EXPECT_EQ(OxlWriteEeprom16(h, 1024, 0), outOfRange);
}

TEST_P(PvxEeprom, GivesUpOnAControllerThatNeverEndsItsCommand) {
  OXL_ADAPTER_HANDLE h = up();
  ASSERT_NE(h, nullptr);
  board.controller->stuckWord = 7;
  UINT16 value = 0xAAAA;
  EXPECT_EQ(OxlReadEeprom16(h, 7, &value), kTimeout);
  EXPECT_EQ(OxlWriteEeprom16(h, 7, 1), kTimeout);
  // The timeout belongs to the one stuck word; the next command still goes through.
  EXPECT_EQ(OxlReadEeprom16(h, 8, &value), 0u);
}

TEST_P(PvxEeprom, TakesThePlainSumOfTheSwSectionAsItsChecksum) {
  OXL_ADAPTER_HANDLE h = up();
  ASSERT_NE(h, nullptr);
  const UINT16 s = sw(h);
  words()[s + 30] = 0xF00D;
  UINT16 sum = 0;
  // The sum covers words 0 to 62 and wraps at 16 bits. Word 63 is left out because it holds the
  // checksum itself.
  for (UINT32 i = 0; i < 63; ++i) sum = static_cast<UINT16>(sum + words()[s + i]);
  UINT16 checksum = 0;
  EXPECT_EQ(OxlCalculateEepromChecksum(h, &checksum), 0u);
  EXPECT_EQ(checksum, sum);
  // Word 30 was changed without an update, so the stored checksum no longer fits.
  EXPECT_EQ(_OxlPvxVerifyEepromSwChecksum(h), OxlCodeValue(OXL_CODE_MANAGEABILITY_CRC_FAILED));
  words()[s + 2] = 0;  // the update signs the section again
  EXPECT_EQ(OxlUpdateEepromChecksum(h), 0u);
  EXPECT_EQ(words()[s + 2], 0x5753);
  // The expected sum was taken while the signature was in place, so it matches only if the update
  // signs the section before summing it.
  EXPECT_EQ(words()[s + 63], sum);
  EXPECT_EQ(_OxlPvxVerifyEepromSwChecksum(h), 0u);
}

TEST_P(PvxEeprom, WritesTheLanAddressIntoTheSwSectionOnly) {
  OXL_ADAPTER_HANDLE h = up();
  ASSERT_NE(h, nullptr);
  UINT8 address[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(_OxlPvxWriteMacAddressToEeprom(h, OXL_MAC_ADDRESS_TYPE_SAN, address),
            OxlCodeValue(OXL_CODE_FEATURE_NOT_SUPPORTED));
  EXPECT_EQ(_OxlPvxWriteMacAddressToEeprom(h, OXL_MAC_ADDRESS_TYPE_LAN, address), 0u);
  const UINT16 s = sw(h);
  // Bytes go in pairs, the first one high: 0x00 and 0x11 make 0x0011.
  EXPECT_EQ(words()[s + 5], 0x0011);
  EXPECT_EQ(words()[s + 6], 0x2233);
  EXPECT_EQ(words()[s + 7], 0x4455);
}

TEST_P(PvxEeprom, KeepsTheAdaptersAddressInAnImageUnlessTheAddressIsToBeWritten) {
  OXL_ADAPTER_HANDLE h = up();
  ASSERT_NE(h, nullptr);
  const UINT16 s = sw(h);
  const std::vector<uint16_t> own(words().begin() + s + 5, words().begin() + s + 8);
  sim::PvxEepromImage other;
  other.mac = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
  other.phyAddress = {3, 4, 0, 0};
  // FALSE must come first: the pass with TRUE overwrites the adapter's address, and there would be
  // nothing left of it to keep.
  for (BOOLEAN writeMac : {FALSE, TRUE}) {
    SCOPED_TRACE(int(writeMac));
    // The image is built again for each pass because the call changes it in place.
    std::vector<uint16_t> image = sim::pvxEepromWords(other);
    EXPECT_EQ(OxlWriteEepromImage(h, image.data(), static_cast<UINT32>(image.size()), writeMac, nullptr), 0u);
    const std::vector<uint16_t> kept(image.begin() + s + 5, image.begin() + s + 8);
    EXPECT_EQ(kept == own, writeMac == FALSE);  // the caller's image changed with it
    EXPECT_EQ(std::vector<uint16_t>(words().begin() + s + 5, words().begin() + s + 8), kept);
    // PHY addresses 3 and 4 share this word, the first in the high byte. It shows that the rest of
    // the image arrived even when the address was kept.
    EXPECT_EQ(words()[s + 56], 0x0304);
    EXPECT_EQ(_OxlPvxVerifyEepromSwChecksum(h), 0u);
  }
}

TEST_P(PvxEeprom, AnswersTheFirstFailedWordOfAnImageWrite) {
  OXL_ADAPTER_HANDLE h = up();
  ASSERT_NE(h, nullptr);
  std::vector<uint16_t> image(words());
  image[600] = 0x6000;
  image[700] = 0x7000;
  // Word 700 comes after the stuck word, so finding 0x7000 there shows that the write did not stop
  // at the failure.
  board.controller->stuckWord = 600;
  EXPECT_EQ(OxlWriteEepromImage(h, image.data(), static_cast<UINT32>(image.size()), FALSE, nullptr), kTimeout);
  // The rest went on, and the checksum with it.
  EXPECT_EQ(words()[700], 0x7000);
  EXPECT_EQ(words()[600], 0x6000);  // the part took it; the controller never said so
  board.controller->stuckWord.reset();
  EXPECT_EQ(_OxlPvxVerifyEepromSwChecksum(h), 0u);
}

// Each used to answer only its last step: a stuck first address word, a
// signature never written, a middle address word never read, all answered 0.
TEST_P(PvxEeprom, AnswersTheFirstFailedWordOfTheAddressAndChecksumOperations) {
  OXL_ADAPTER_HANDLE h = up();
  ASSERT_NE(h, nullptr);
  const UINT16 s = sw(h);
  UINT8 address[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  struct Case {
    const char* name;
    UINT32 stuck;  // from the SW section's start
    // The checksum also reads word 2, so with reads stuck as well the timeout could come from the
    // summing. Sticking only the write pins it on the signature.
    bool writesOnly;
    std::function<OXL_STATUS()> run;
  };
  const Case cases[] = {
      {"address write, first word", 5, false,
       [&] { return _OxlPvxWriteMacAddressToEeprom(h, OXL_MAC_ADDRESS_TYPE_LAN, address); }},
      {"checksum update, signature", 2, true, [&] { return OxlUpdateEepromChecksum(h); }},
      {"address read, middle word", 6, false, [&] { return OxlReadAdapterMacAddress(h, address); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UINT16 checksum = words()[s + 63];
    // A known value, so that 0x4455 found here later can only come from this pass's address write.
    words()[s + 7] = 0x0707;
    (c.writesOnly ? board.controller->stuckWrite : board.controller->stuckWord) = s + c.stuck;
    EXPECT_EQ(c.run(), kTimeout);
    board.controller->stuckWord.reset();
    board.controller->stuckWrite.reset();
    // The address write goes on past the stuck word; the update writes no
    // checksum for a section it could not sign.
    if (c.stuck == 5) {
      EXPECT_EQ(words()[s + 7], 0x4455);
    }
    EXPECT_EQ(words()[s + 63], checksum);
  }
}

TEST_P(PvxEeprom, KeepsTheAddressOnlyInAnImageThatHoldsIt) {
  OXL_ADAPTER_HANDLE h = up();
  ASSERT_NE(h, nullptr);
  const UINT16 s = sw(h);
  // The image's last index is s + 6, one short of the address's third word at s + 7.
  std::vector<uint16_t> shortImage(s + 7u, 0x1111);  // ends before the address's last word
  EXPECT_EQ(_OxlPvxWriteMacAddressToImage(h, shortImage.data(), static_cast<UINT32>(shortImage.size())), kBadImage);
  EXPECT_EQ(_OxlPvxWriteMacAddressToImage(h, nullptr, 1024), kBadImage);
  std::vector<uint16_t> buffer(s + 7u, 0);
  // The buffer form takes such an image as it is and succeeds, where the helper alone answers a
  // bad image.
  EXPECT_EQ(OxlWriteEepromImageToBuffer(h, shortImage.data(), static_cast<UINT32>(shortImage.size()), FALSE,
                                        buffer.data(), static_cast<UINT32>(buffer.size())),
            0u);
  EXPECT_EQ(buffer, shortImage);
  std::vector<uint16_t> image(1024, 0x2222);
  std::vector<uint16_t> copy(1024, 0);
  EXPECT_EQ(OxlWriteEepromImageToBuffer(h, image.data(), 1024, FALSE, copy.data(), 1024), 0u);
  // The adapter's own address replaces the fill in the copy, and word s + 8, just behind it, shows
  // that no more than the address was replaced.
  EXPECT_EQ(copy[s + 5], words()[s + 5]);
  EXPECT_EQ(copy[s + 8], 0x2222);
  EXPECT_EQ(_OxlPvxWriteEepromImageToBuffer(h, image.data(), 1024, FALSE, nullptr, 1024), kBadImage);
}

}  // namespace
}  // namespace oxltest
