// The size word through the public API on a Qoma, whose EECD bit 8 locks
// word 0x12: computed from the probed size, checked, rewritten by the
// firmware from a patch placed in the EEPROM (and everything the patch
// borrowed put back), or into a caller's image; and the image erase.
#include <vector>

#include "oxl/adapters/module0/gxm_eeprom.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kBadIndex = OxlCodeValue(OXL_CODE_EEPROM_BAD_INDEX);
constexpr OXL_STATUS kSizeIncorrect = OxlCodeValue(OXL_CODE_EEPROM_SIZE_INCORRECT);
constexpr OXL_STATUS kSizeWriteFailed = OxlCodeValue(OXL_CODE_EEPROM_SIZE_WRITE_FAILED);
constexpr UINT16 kStaleSizeWord = 0x4000;  // valid, no size: the size is probed
constexpr UINT16 kPointer = 0x0BAD;        // word 0xF8 before the patch borrows it

// Words 0x00-0x3F summing to 0xBABA with a stale size word, and words the
// patch borrows holding values of their own.
std::vector<uint16_t> imageOf(uint32_t words) {
  std::vector<uint16_t> w(words, 0xFFFF);
  // Gives each word a recognisable value, such as 0x2121 at 0x20, which the image write test
  // expects to survive a failure.
  for (uint16_t i = 0; i < 0x3F; ++i) w[i] = static_cast<uint16_t>(0x0101 * (i + 1));
  w[0x12] = kStaleSizeWord;
  uint16_t sum = 0;
  for (uint16_t i = 0; i < 0x3F; ++i) sum = static_cast<uint16_t>(sum + w[i]);
  // The sum wraps at 16 bits, so the subtraction gives the one value that brings words 0x00-0x3F
  // to 0xBABA.
  w[0x3F] = static_cast<uint16_t>(0xBABA - sum);
  if (words > 0xF8) w[0xF8] = kPointer;
  // The area holds 0x2200 to 0x2443, all different, so a restore that misplaces a word is noticed.
  // The second bound keeps parts of 512 words or fewer from being overrun.
  for (uint32_t i = 0x200; i < 0x244 && i < words; ++i) w[i] = static_cast<uint16_t>(0x2000 + i);
  return w;
}

// Includes the checksum word itself, so an intact block gives 0xBABA.
uint16_t sumOfFirstBlock(const std::vector<uint16_t>& w) {
  uint16_t sum = 0;
  for (uint16_t i = 0; i < 0x40; ++i) sum = static_cast<uint16_t>(sum + w[i]);
  return sum;
}

class QomaSizeWord : public GxnOneTest {
 protected:
  OXL_ADAPTER_HANDLE openQoma(uint32_t words = 1024, sim::GxnSizeWordFirmwareOptions firmware = {}) {
    sim::GxnOptions o = gxnOf(gxn_qoma);
    o.server.eepromWords = words;
    o.server.nvm = imageOf(words);
    o.pcie.sizeWordFirmware = firmware;
    return openWith(o, GXM_INIT_NVM);
  }
  // A reference to the live contents: a test that needs the earlier state must copy it before
  // acting.
  std::vector<uint16_t>& nvm() { return d.server->nvm(); }
};

TEST_F(QomaSizeWord, TheFirmwareRewritesTheLockedWordAndThePatchAreaIsPutBack) {
  OXL_ADAPTER_HANDLE handle = openQoma();
  const std::vector<uint16_t> before = nvm();
  UINT16 wanted = 0;
  EXPECT_EQ(OxlCalculateEepromSizeWord(handle, &wanted), 0u);
  // 0x5000 is the stale 0x4000 plus 4 << 10, where 4 is the exponent before the fixed 6 is added.
  EXPECT_EQ(wanted, 0x5000u);  // 1024 words: 2^(4 + 6)
  EXPECT_EQ(OxlVerifyEepromSizeWord(handle), kSizeIncorrect);  // EECD bit 13 asks for the check

  BOOLEAN updated = FALSE;
  // With no image passed, the update goes to the EEPROM itself.
  EXPECT_EQ(OxlUpdateEepromSizeWord(handle, nullptr, 0, &updated), 0u);
  EXPECT_TRUE(updated);
  EXPECT_EQ(d.sizeWordFirmware->patchesApplied, 1u);
  EXPECT_EQ(nvm()[0x12], 0x5000u);
  // The size word grew by 0x1000, so the sum holds only if the checksum word was lowered by as
  // much.
  EXPECT_EQ(sumOfFirstBlock(nvm()), 0xBABAu);
  EXPECT_EQ(nvm()[0xF8], kPointer);
  EXPECT_EQ(std::vector<uint16_t>(nvm().begin() + 0x200, nvm().begin() + 0x244),
            std::vector<uint16_t>(before.begin() + 0x200, before.begin() + 0x244));
  EXPECT_EQ(OxlVerifyEepromSizeWord(handle), 0u);

  // Already right: nothing is written, nothing reported as updated.
  EXPECT_EQ(OxlUpdateEepromSizeWord(handle, nullptr, 0, &updated), 0u);
  // The flag was TRUE from the first call, so the second call must have cleared it.
  EXPECT_FALSE(updated);
  EXPECT_EQ(d.sizeWordFirmware->requests, 1u);
}

// 512 words end at 0x1FF, just before the area at 0x200 that the patch borrows. The update has to
// refuse before it changes word 0xF8 or asks the firmware.
TEST_F(QomaSizeWord, ALockedWordWithoutRoomForThePatchIsNotTouched) {
  OXL_ADAPTER_HANDLE handle = openQoma(512);
  // Starts as TRUE so that the FALSE expected below can only come from the call.
  BOOLEAN updated = TRUE;
  EXPECT_EQ(OxlUpdateEepromSizeWord(handle, nullptr, 0, &updated), kBadIndex);
  EXPECT_FALSE(updated);
  EXPECT_EQ(nvm()[0x12], kStaleSizeWord);
  EXPECT_EQ(nvm()[0xF8], kPointer);
  EXPECT_EQ(d.sizeWordFirmware->requests, 0u);
}

TEST_F(QomaSizeWord, AFirmwareThatNeverLetsGoFailsTheRewriteAndLeavesThePatch) {
  OXL_ADAPTER_HANDLE handle = openQoma(1024, {40 * sim::kMillisecond, true});
  BOOLEAN updated = TRUE;
  const uint64_t before = now();
  EXPECT_EQ(OxlUpdateEepromSizeWord(handle, nullptr, 0, &updated), kSizeWriteFailed);
  // The library must wait at least 100 times 20 ms, 2 s on the simulated clock, before it gives
  // up.
  EXPECT_GE(now() - before, 100 * 20 * sim::kMillisecond);
  EXPECT_FALSE(updated);
  EXPECT_EQ(nvm()[0x12], kStaleSizeWord);
  // Word 0xF8 still points at the patch area at 0x200. The value 0x0BAD comes back only when the
  // rewrite succeeds.
  EXPECT_EQ(nvm()[0xF8], 0x200u);
}

// A 64-word image reaches past index 0x12, so the new size word goes into the caller's array. The
// EEPROM and the firmware are left alone.
TEST_F(QomaSizeWord, AnImageHoldingTheWordIsUpdatedInstead) {
  OXL_ADAPTER_HANDLE handle = openQoma();
  std::vector<UINT16> image(64, 0);
  image[0x12] = kStaleSizeWord;
  BOOLEAN updated = FALSE;
  EXPECT_EQ(OxlUpdateEepromSizeWord(handle, image.data(), static_cast<UINT32>(image.size()), &updated), 0u);
  EXPECT_TRUE(updated);
  EXPECT_EQ(image[0x12], 0x5000u);
  EXPECT_EQ(nvm()[0x12], kStaleSizeWord);
  EXPECT_EQ(d.sizeWordFirmware->requests, 0u);
}

class QomaImageWrite : public GxnSideBySideTest {};

// Both devices get the same image and differ only in how their firmware behaves. The size word has
// to be settled first, since its failure must leave word 0x20 as it was.
TEST_F(QomaImageWrite, AnImageWriteChangesTheLockedWordThroughTheFirmware) {
  struct Case {
    const char* what;
    sim::GxnSizeWordFirmwareOptions firmware;
    OXL_STATUS status;
    UINT16 sizeWord;
    UINT16 word20;  // a word the image changes
  };
  const Case cases[] = {
      {"the firmware rewrites it, the other words follow", {}, 0, 0x5000, 0x7777},
      {"a firmware that never lets go: no word is written", {40 * sim::kMillisecond, true}, kSizeWriteFailed,
       kStaleSizeWord, 0x2121},
  };
  std::vector<sim::GxnOptions> options;
  for (const Case& c : cases) {
    sim::GxnOptions o = gxnOf(gxn_qoma);
    o.server.eepromWords = 1024;
    o.server.nvm = imageOf(1024);
    o.pcie.sizeWordFirmware = c.firmware;
    options.push_back(o);
  }
  const std::vector<OXL_ADAPTER_HANDLE> handles = openEach(options, GXM_INIT_NVM);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    std::vector<uint16_t>& nvm = devices[i].server->nvm();
    // A copy of the stored words, so it still carries the stale size word 0x4000. The 0x5000
    // expected on success is therefore the computed value, not the image's.
    std::vector<UINT16> image(nvm.begin(), nvm.end());
    image[0x20] = 0x7777;
    EXPECT_EQ(OxlWriteEepromImage(handles[i], image.data(), static_cast<UINT32>(image.size()), TRUE, nullptr),
              c.status);
    // One request in either case: a failed rewrite is not tried again.
    EXPECT_EQ(devices[i].sizeWordFirmware->requests, 1u);
    EXPECT_EQ(nvm[0x12], c.sizeWord);
    EXPECT_EQ(nvm[0x20], c.word20);
    // After a failure the patch stays in place, so the borrowed pointer is checked only on
    // success. The sum shows that the checksum was adjusted for both changed words.
    if (c.status == 0) {
      EXPECT_EQ(nvm[0xF8], kPointer);
      EXPECT_EQ(sumOfFirstBlock(nvm), 0xBABAu);
    }
  }
}

TEST_F(QomaSizeWord, TheEraseLeavesOnlyTheErasedSizeWordAndTheFixedUpWordAndReloads) {
  OXL_ADAPTER_HANDLE handle = openQoma();
  const unsigned reloads = d.server->nvmReloads;
  EXPECT_EQ(OxlEraseEepromImage(handle), 0u);
  for (size_t i = 0; i < nvm().size(); ++i) {
    if (i == 0x12 || i == 0x1B) continue;
    // An assertion, so the loop stops at the first wrong word instead of reporting up to a
    // thousand.
    ASSERT_EQ(nvm()[i], 0xFFFFu) << i;
  }
  // Erased except for bit 4, which is clear: 0xFFFF without 0x0010.
  EXPECT_EQ(nvm()[0x12], 0xFFEFu);
  EXPECT_EQ(nvm()[0x1B], 0xFC3Fu);  // the family's write keeps bits 6-9 clear
  EXPECT_EQ(d.server->nvmReloads, reloads + 1);
}

TEST_F(QomaSizeWord, AnEraseWhoseSizeWordFailedSaysSoThoughTheWordsAfterItWereWritten) {
  OXL_ADAPTER_HANDLE handle = openQoma(1024, {40 * sim::kMillisecond, true});
  // The size word comes early in the erase, so its error has to be remembered while the later
  // words are written and then returned at the end.
  EXPECT_EQ(OxlEraseEepromImage(handle), kSizeWriteFailed);
  EXPECT_EQ(nvm()[0x3FF], 0xFFFFu);  // the erase went on to the last word
}

}  // namespace
}  // namespace oxltest
