// The shadow RAM through the device API: words, buffers and the checksum
// through the firmware, read-only words, the write limits of one command,
// whole-image writes that keep the device's pointers and MAC blocks, a
// blank NVM written straight through SRCTL, and the family's self-tests.
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "oxl/adapters/module5/qfe_diag.h"
#include "oxl/adapters/module5/qfe_eeprom.h"
#include "oxl/adapters/module5/qfe_nvm.h"
#include "oxl/device/oxl_forwarders.h"
#include "tests/oxl/adapters/module5/qfe_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kReadFailed = OxlCodeValue(OXL_CODE_EEPROM_READ_FAILED);
constexpr OXL_STATUS kWriteFailure = OxlCodeValue(OXL_CODE_EEPROM_WRITE_FAILURE);
constexpr OXL_STATUS kReadOnly = OxlCodeValue(OXL_CODE_RO_WORD_WRITE_FAILED);
constexpr OXL_STATUS kUnavailable = OxlCodeValue(OXL_CODE_RESOURCE_UNAVAILABLE);
constexpr OXL_STATUS kBadImage = OxlCodeValue(OXL_CODE_EEPROM_BAD_IMAGE);

sim::QfeShadowRamDeclaration withArea(UINT16 area) {
  sim::QfeShadowRamDeclaration d;
  d.area = area;
  return d;
}

sim::QfeShadowRamDeclaration withWords(std::map<UINT32, UINT16> set) {
  sim::QfeShadowRamDeclaration d;
  d.set = std::move(set);
  return d;
}

class QfeShadowRam : public QfeTest {
 protected:
  // A function of its own whose shadow RAM of 512 << sizeCode words is
  // built from `image`, opened with bit 29 in `mode`.
  OXL_ADAPTER_HANDLE openWith(unsigned sizeCode, sim::QfeShadowRamDeclaration image = {}, bool programmed = true,
                              Mode mode = Mode::Driver) {
    sim::QfeOptions o = sim::qfeFunctionOptions(sim::kQfeCardDeviceId, 0x14, 0);
    o.nvm.sizeCode = sizeCode;
    o.nvm.programmed = programmed;
    image.words = 512u << sizeCode;
    o.shadowRam = image;
    f = sim::addQfeFunction(machine, o);
    EXPECT_EQ(startLogged(mode), 0u);
    OXL_ADAPTER_HANDLE h = open(f.adapter, QFE_INIT_SHADOW_RAM);
    f.firmware->received.clear();
    return h;
  }
  std::vector<uint16_t>& words() { return f.nvm->words(); }
  // The NVM updates the firmware took, as (byte offset, length, last).
  std::vector<std::array<UINT32, 3>> updates() const {
    std::vector<std::array<UINT32, 3>> out;
    for (const sim::AqCommand& c : f.firmware->received)
      if (c.desc.opcode == 0x0703) out.push_back({c.desc.params[1], c.desc.params[0] >> 16, c.desc.params[0] & 1});
    return out;
  }

  sim::QfeFunction f;
};

class QfeShadowRamModes : public QfeShadowRam, public testing::WithParamInterface<Mode> {};

// The firmware's rings need DMA memory, which the driver gives.
TEST_P(QfeShadowRamModes, WordsBuffersAndTheChecksumGoThroughTheFirmware) {
  OXL_ADAPTER_HANDLE h = openWith(2, {}, true, GetParam());
  ASSERT_NE(h, nullptr);
  UINT32 size = 0;
  ASSERT_EQ(OxlGetEepromSize(h, &size), 0u);
  EXPECT_EQ(size, 2048u);
  EXPECT_EQ(h->EepromInfo.SizeInWords, 2048u);
  EXPECT_EQ(h->EepromInfo.Type, OXL_EEPROM_EMULATED);
  EXPECT_TRUE(h->EepromInfo.Present && h->EepromInfo.Detected);

  UINT16 word = 0;
  ASSERT_EQ(OxlReadEeprom16(h, 5, &word), 0u);
  EXPECT_EQ(word, words()[5]);
  UINT16 buffer[16] = {};
  ASSERT_EQ(OxlReadEepromBuffer16(h, 2032, 16, buffer), 0u);
  EXPECT_TRUE(std::equal(buffer, buffer + 16, words().begin() + 2032));
  UINT16 checksum = 0;
  ASSERT_EQ(OxlCalculateEepromChecksum(h, &checksum), 0u);
  EXPECT_EQ(checksum, words()[0x3F]);
  EXPECT_FALSE(_OxlQfeVerifyShadowRamSwChecksum(h));

  ASSERT_EQ(OxlWriteEeprom16(h, 0x623, 0xA5A5), 0u);
  EXPECT_EQ(words()[0x623], 0xA5A5u);
  EXPECT_EQ(updates(), (std::vector<std::array<UINT32, 3>>{{0xC46, 2, 0}}));
  EXPECT_FALSE(f.firmware->resourceHeld);
  EXPECT_TRUE(_OxlQfeVerifyShadowRamSwChecksum(h));  // the checksum is stale now

  f.firmware->received.clear();
  ASSERT_EQ(OxlUpdateEepromChecksum(h), 0u);
  EXPECT_EQ(words()[0x3F], sim::qfeShadowRamChecksum(words()));
  EXPECT_EQ(updates(), (std::vector<std::array<UINT32, 3>>{{126, 2, 1}}));  // the last command of its sequence
  EXPECT_FALSE(_OxlQfeVerifyShadowRamSwChecksum(h));
  EXPECT_FALSE(f.firmware->resourceHeld);
}

INSTANTIATE_TEST_SUITE_P(Modes, QfeShadowRamModes, QFE_DRIVER_MODES);

// Words inside the area word 0x2F names do not count; words outside do.
TEST_F(QfeShadowRam, TheChecksumLeavesOutTheAreaWord0x2FNames) {
  OXL_ADAPTER_HANDLE h = openWith(2, withArea(0x200));
  ASSERT_NE(h, nullptr);
  UINT16 before = 0;
  ASSERT_EQ(OxlCalculateEepromChecksum(h, &before), 0u);
  EXPECT_EQ(before, sim::qfeShadowRamChecksum(words()));
  words()[0x200] ^= 0x1111;
  words()[0x5FF] ^= 0x2222;
  words()[0x3F] ^= 0x4444;
  UINT16 after = 0;
  ASSERT_EQ(OxlCalculateEepromChecksum(h, &after), 0u);
  EXPECT_EQ(after, before);
  words()[0x600] += 3;
  ASSERT_EQ(OxlCalculateEepromChecksum(h, &after), 0u);
  EXPECT_EQ(after, static_cast<UINT16>(before - 3));
}

// 65536 words do not fit the size: nothing is readable and the checksum of
// nothing is 0xBABA.
TEST_F(QfeShadowRam, AnEmptyShadowRamRefusesEveryReadAndSumsToBaba) {
  OXL_ADAPTER_HANDLE h = openWith(7);
  ASSERT_NE(h, nullptr);
  UINT16 word = 0;
  EXPECT_EQ(OxlReadEeprom16(h, 0, &word), 1u);
  EXPECT_EQ(OxlReadEepromBuffer16(h, 0, 1, &word), 1u);
  UINT16 checksum = 0;
  ASSERT_EQ(OxlCalculateEepromChecksum(h, &checksum), 0u);
  EXPECT_EQ(checksum, 0xBABAu);
}

TEST_F(QfeShadowRam, ReadsOutsideTheShadowRamAreRefused) {
  OXL_ADAPTER_HANDLE h = openWith(1);
  ASSERT_NE(h, nullptr);
  UINT16 buffer[4] = {};
  EXPECT_EQ(OxlReadEeprom16(h, 1024, buffer), 1u);
  EXPECT_TRUE(logged("_OxlQfeReadShadowRam16: Offset is beyond Shadow RAM limit."));
  EXPECT_EQ(OxlReadEepromBuffer16(h, 1021, 4, buffer), 1u);
  EXPECT_EQ(_OxlQfeReadShadowRamBuffer16(h, 0, 0, buffer), 1u);
  EXPECT_EQ(_OxlQfeReadShadowRamBuffer16(h, 0, 4, nullptr), 1u);
  EXPECT_EQ(OxlWriteEeprom16(h, 1024, 0), 1u);
  EXPECT_TRUE(f.firmware->received.empty());
  EXPECT_EQ(OxlReadEepromBuffer16(h, 1020, 4, buffer), 0u);
  // A read the firmware cannot grant fails the word.
  f.firmware->busyUntil = ~UINT64{0};
  f.firmware->busyTimeoutMs = 20;
  EXPECT_EQ(OxlReadEeprom16(h, 3, buffer), kReadFailed);
  EXPECT_TRUE(logged("_OxlQfeReadShadowRam16: Failed to read the Shadow RAM word 0x3"));
}

// Ownership granted for no time runs out at the first word: that word is
// not counted and the read fails.
TEST_F(QfeShadowRam, ABufferReadStopsWhenTheOwnershipRunsOut) {
  OXL_ADAPTER_HANDLE h = openWith(1);
  ASSERT_NE(h, nullptr);
  f.firmware->grantTimeoutMs = 0;
  UINT16 buffer[8] = {};
  EXPECT_EQ(OxlReadEepromBuffer16(h, 0, 8, buffer), kReadFailed);
  UINT16 count = 8;
  EXPECT_EQ(qfe_read_nvm_buffer(&hw(h), 0, &count, buffer), QFE_ERR_TIMEOUT);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(logged("qfe_read_nvm_buffer: NVM read error: timeout."));
  EXPECT_FALSE(f.firmware->resourceHeld);
  f.firmware->grantTimeoutMs = 3000;
  count = 8;
  ASSERT_EQ(qfe_read_nvm_buffer(&hw(h), 100, &count, buffer), QFE_SUCCESS);
  EXPECT_EQ(count, 8u);
  EXPECT_TRUE(std::equal(buffer, buffer + 8, words().begin() + 100));
}

struct WriteLimitCase {
  const char* name;
  UINT32 offset;
  UINT16 words;
  qfe_status_code status;
  const char* message;
};

std::string writeLimitName(const testing::TestParamInfo<WriteLimitCase>& info) { return info.param.name; }

class QfeWriteLimits : public QfeShadowRam, public testing::WithParamInterface<WriteLimitCase> {};

// One command stays inside one 2048-word sector and the shadow RAM, and
// moves less than 4 KB; a refused one is never sent.
TEST_P(QfeWriteLimits, OneCommandKeepsToASectorAndTheShadowRam) {
  const WriteLimitCase& c = GetParam();
  OXL_ADAPTER_HANDLE h = openWith(3);  // 4096 words, two sectors
  ASSERT_NE(h, nullptr);
  std::vector<UINT16> data(c.words, 0x5A5A);
  qfe_hw& q = hw(h);
  ASSERT_EQ(qfe_acquire_nvm(&q, QFE_RESOURCE_WRITE), QFE_SUCCESS);
  EXPECT_EQ(qfe_write_nvm_aq(&q, 0, c.offset, c.words, data.data(), false), c.status);
  qfe_release_nvm(&q);
  EXPECT_EQ(f.firmware->count(0x0703), c.status == QFE_SUCCESS ? 1u : 0u);
  if (c.message[0] != '\0') {
    EXPECT_TRUE(logged(c.message));
  }
  if (c.status == QFE_SUCCESS) {
    EXPECT_EQ(words()[c.offset + c.words - 1], 0x5A5Au);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, QfeWriteLimits,
    testing::Values(
        WriteLimitCase{"LastWordOfASector", 0x7FF, 1, QFE_SUCCESS, ""},
        WriteLimitCase{"AcrossTwoSectors", 0x7FF, 2, QFE_ERR_NVM,
                       "NVM write error: cannot spread over two sectors in a single write."},
        WriteLimitCase{"EndingAtTheLastWord", 4094, 2, QFE_SUCCESS, ""},
        WriteLimitCase{"OneWordBeyond", 4095, 2, QFE_ERR_NVM, "NVM write error: offset beyond Shadow RAM limit."},
        WriteLimitCase{"A4KbWrite", 0, 2048, QFE_ERR_NVM,
                       "NVM write fail error: cannot write more than 4KB in a single write."}),
    writeLimitName);

TEST_F(QfeShadowRam, AReadOnlyWordIsRefusedAndKept) {
  OXL_ADAPTER_HANDLE h = openWith(1);
  ASSERT_NE(h, nullptr);
  f.nvm->readOnlyWords = {0x20};
  const UINT16 kept = words()[0x20];
  EXPECT_EQ(OxlWriteEeprom16(h, 0x20, 0x1234), kReadOnly);
  EXPECT_EQ(words()[0x20], kept);
  EXPECT_TRUE(logged("_OxlQfeWriteShadowRam16: Failed to write the Shadow RAM RO word 0x20"));
  EXPECT_FALSE(f.firmware->resourceHeld);
  // Any other refusal is a write failure.
  f.firmware->behave(0x0703, answering(5));
  EXPECT_EQ(OxlWriteEeprom16(h, 0x21, 0x1234), kWriteFailure);
  EXPECT_TRUE(logged("_OxlQfeWriteShadowRam16: Failed to write the Shadow RAM word 0x21"));
  f.firmware->busyUntil = ~UINT64{0};
  f.firmware->busyTimeoutMs = 20;
  EXPECT_EQ(OxlWriteEeprom16(h, 0x22, 0x1234), kWriteFailure);
  EXPECT_TRUE(logged("_OxlQfeWriteShadowRam16: Failed to aquire NVM ownership"));
  EXPECT_EQ(OxlUpdateEepromChecksum(h), kWriteFailure);
  EXPECT_TRUE(logged("_OxlQfeUpdateShadowRamSwChecksum: Failed to aquire NVM ownership"));
}

// The write waits for the firmware's event of its own offset and length.
TEST_F(QfeShadowRam, AWriteWhoseEventNeverComesFailsAfterTwoHundredSeconds) {
  OXL_ADAPTER_HANDLE h = openWith(1);
  ASSERT_NE(h, nullptr);
  f.nvm->updateEvents = false;
  // Another event, and an update event of another word, do not end the wait.
  f.firmware->postEvent(sim::kAqToolsRegisters, 0x0607, std::span<const UINT8>{});
  f.firmware->postEvent(sim::kAqToolsRegisters, 0x0703, std::array<UINT32, 2>{0x00020000, 0x44});
  const UINT64 start = machine.clock().now();
  EXPECT_EQ(OxlWriteEeprom16(h, 0x21, 0x1234), kAqFailed);
  EXPECT_GE(machine.clock().now() - start, 200 * sim::kSecond);
  EXPECT_LT(machine.clock().now() - start, 201 * sim::kSecond);
  EXPECT_EQ(words()[0x21], 0x1234u);
  EXPECT_FALSE(f.firmware->resourceHeld);
}

// The completion of the word's own update carries the write's result: a
// failure there fails the write, as an erase's does.
TEST_F(QfeShadowRam, AnUpdateWhoseCompletionReportsAFailureFailsTheWrite) {
  OXL_ADAPTER_HANDLE h = openWith(1);
  ASSERT_NE(h, nullptr);
  f.nvm->updateEvents = false;
  // Word 0x21: bytes 0x42 and 0x43 of module 0.
  f.firmware->postEvent(sim::kAqToolsRegisters, 0x0703, std::array<UINT32, 2>{0x00020000, 0x42}, {}, 5);
  EXPECT_EQ(OxlWriteEeprom16(h, 0x21, 0x1234), kAqFailed);
  EXPECT_TRUE(logged("_OxlQfeWaitForNvmUpdateCompletion - NVM update failed with 5"));
  EXPECT_FALSE(f.firmware->resourceHeld);
  f.firmware->postEvent(sim::kAqToolsRegisters, 0x0703, std::array<UINT32, 2>{0x00020000, 0x42});
  EXPECT_EQ(OxlWriteEeprom16(h, 0x21, 0x1234), 0u);
}

// A firmware that answers every buffer given back with another event keeps
// events pending all along: each one counts against the wait, so it ends
// long before the stream does.
TEST_F(QfeShadowRam, AStreamOfOtherEventsCountsAgainstTheUpdateWait) {
  OXL_ADAPTER_HANDLE h = openWith(1);
  ASSERT_NE(h, nullptr);
  f.nvm->updateEvents = false;
  constexpr UINT32 kStream = 10000;
  auto posted = std::make_shared<UINT32>(0);
  sim::AdminQueueFirmware* firmware = f.firmware;
  f.adapter.registers->onWrite(sim::kAqToolsRegisters.arqTail, [posted, firmware](UINT32) {
    if (*posted >= kStream) return;
    ++*posted;
    firmware->postEvent(sim::kAqToolsRegisters, 0x0607, std::span<const UINT8>{});
  });
  firmware->postEvent(sim::kAqToolsRegisters, 0x0607, std::span<const UINT8>{});
  EXPECT_EQ(OxlWriteEeprom16(h, 0x21, 0x1234), kAqFailed);
  EXPECT_LT(*posted, kStream);
  EXPECT_FALSE(f.firmware->resourceHeld);
}

// A receive queue whose head the firmware moved off the ring answers every
// take with an error: those count against the wait as well, so it ends.
TEST_F(QfeShadowRam, QueueErrorsCountAgainstTheUpdateWait) {
  OXL_ADAPTER_HANDLE h = openWith(1);
  ASSERT_NE(h, nullptr);
  f.nvm->updateEvents = false;
  f.firmware->setReceiveHead(sim::kAqToolsRegisters, 77);
  const UINT64 start = machine.clock().now();
  EXPECT_EQ(OxlWriteEeprom16(h, 0x21, 0x1234), kAqFailed);
  EXPECT_GE(machine.clock().now() - start, 200 * sim::kSecond);
  EXPECT_TRUE(logged("_OxlQfeWaitForNvmUpdateCompletion - error on AQ ffffffcb"));
}

// Slots that need bit 29 answer as unavailable without it.
TEST_F(QfeShadowRam, WithoutBit29TheChecksumSlotsAreUnavailable) {
  f = platform.pf0;
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(QFE_INIT_FULL);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->NdiFunctions.OxlFuncReadEeprom16, nullptr);
  UINT32 size = 7;
  UINT16 checksum = 0;
  EXPECT_EQ(_OxlQfeGetShadowRamSize(h, &size), 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(h->EepromInfo.SizeInWords, 0u);
  EXPECT_EQ(_OxlQfeCalculateShadowRamSwChecksum(h, &checksum), kUnavailable);
  EXPECT_EQ(_OxlQfeUpdateShadowRamSwChecksum(h), kUnavailable);
  UINT16 image[4] = {};
  EXPECT_EQ(_OxlQfeWriteShadowRamImage(h, image, 4, FALSE, nullptr), kUnavailable);
  EXPECT_FALSE(_OxlQfeVerifyShadowRamSwChecksum(h));
  EXPECT_TRUE(logged("_OxlQfeGetShadowRamSize: Access to the Shadow RAM (aka EEPROM) was not initialized. Use the "
                     "proper init level."));
}

TEST_F(QfeShadowRam, AnImageWriteKeepsTheDevicePointersAndSkipsUnchangedWords) {
  OXL_ADAPTER_HANDLE h = openWith(1, withWords({{3, 0x8010}, {55, 0x0300}}));
  ASSERT_NE(h, nullptr);
  const std::vector<UINT16> device = words();
  std::vector<UINT16> image = device;
  image[3] = 0x0BAD;   // a pointer: the device's is kept
  image[55] = 0x0BAD;  // so is this one
  image[0x80] = 0x1111;
  image[0x81] = 0x2222;
  std::vector<UINT16> current = device;
  ASSERT_EQ(OxlWriteEepromImage(h, image.data(), 1024, FALSE, current.data()), 0u);
  EXPECT_EQ(image[3], 0x8010u);
  EXPECT_EQ(image[55], 0x0300u);
  std::vector<UINT16> expected = device;
  expected[0x80] = 0x1111;
  expected[0x81] = 0x2222;
  expected[0x3F] = sim::qfeShadowRamChecksum(expected);
  EXPECT_EQ(words(), expected);
  EXPECT_EQ(updates(), (std::vector<std::array<UINT32, 3>>{{0x100, 2, 0}, {0x102, 2, 0}, {126, 2, 1}}));

  // Nothing differs: no word goes out, and the checksum is still updated.
  f.firmware->received.clear();
  current = words();
  image = words();
  ASSERT_EQ(OxlWriteEepromImage(h, image.data(), 1024, FALSE, current.data()), 0u);
  EXPECT_EQ(updates(), (std::vector<std::array<UINT32, 3>>{{126, 2, 1}}));
  EXPECT_EQ(OxlWriteEepromImage(h, nullptr, 1024, FALSE, nullptr), 1u);
  EXPECT_EQ(_OxlQfeWriteShadowRamImage(h, nullptr, 1024, FALSE, nullptr), kBadImage);
}

// A read-only word is passed over; the image goes on, and the result names
// it only when it was the last word written.
TEST_F(QfeShadowRam, ASharedImageWriteGoesOnPastAReadOnlyWord) {
  OXL_ADAPTER_HANDLE h = openWith(1);
  ASSERT_NE(h, nullptr);
  f.nvm->readOnlyWords = {0x91, 0x95};
  const std::vector<UINT16> device = words();
  std::vector<UINT16> image = device;
  for (UINT32 w : {0x90u, 0x91u, 0x92u}) image[w] = static_cast<UINT16>(w);
  std::vector<UINT16> current = device;
  ASSERT_EQ(OxlWriteSharedEepromImage(h, image.data(), 1024, FALSE, TRUE, current.data()), 0u);
  EXPECT_EQ(words()[0x90], 0x90u);
  EXPECT_EQ(words()[0x91], device[0x91]);
  EXPECT_EQ(words()[0x92], 0x92u);
  EXPECT_EQ(words()[0x3F], sim::qfeShadowRamChecksum(words()));

  image = words();
  image[0x91] = 0x91;
  image[0x95] = 0x95;
  current = words();
  f.firmware->received.clear();
  EXPECT_EQ(OxlWriteSharedEepromImage(h, image.data(), 1024, FALSE, TRUE, current.data()), kReadOnly);
  // Both differing words were tried; no checksum follows a refused last word.
  EXPECT_EQ(updates(), (std::vector<std::array<UINT32, 3>>{{0x122, 2, 0}, {0x12A, 2, 0}}));
}

// The image's MAC-address blocks take the device's where both point to one.
// A block the caller's image does not hold whole is left out rather than
// written past the image's end.
TEST_F(QfeShadowRam, TheImageTakesTheDeviceMacBlocksItHoldsWhole) {
  OXL_ADAPTER_HANDLE h = openWith(1, withWords({{55, 0x300}, {0x300, 0x1100}, {0x301, 0x3322}, {0x302, 0x5544},
                                               {39, 0x310}, {0x310, 0xAAAA}, {0x311, 0xBBBB}, {0x312, 0xCCCC},
                                               {40, 0xFFFF}}));
  ASSERT_NE(h, nullptr);
  std::vector<UINT16> image(0x80, 0);
  image[55] = 0x70;  // held whole: 0x70-0x72
  image[39] = 0x7E;  // would run past the image's 0x80 words
  image[40] = 0x60;  // the device has no block there
  std::vector<UINT16> buffer(0x100, 0xEEEE);
  ASSERT_EQ(OxlWriteEepromImageToBuffer(h, image.data(), 0x80, FALSE, buffer.data(), 0x100), 0u);
  EXPECT_EQ(image[0x70], 0x1100u);
  EXPECT_EQ(image[0x71], 0x3322u);
  EXPECT_EQ(image[0x72], 0x5544u);
  EXPECT_EQ(image[0x7E], 0u);
  EXPECT_EQ(image[0x7F], 0u);
  EXPECT_EQ(image[0x60], 0u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), buffer.begin()));
  EXPECT_EQ(buffer[0x80], 0xEEEEu);  // the smaller size is copied
  // With writeMac the image goes as it is.
  image[0x70] = 0;
  ASSERT_EQ(OxlWriteEepromImageToBuffer(h, image.data(), 0x80, TRUE, buffer.data(), 0x10), 0u);
  EXPECT_EQ(image[0x70], 0u);
  EXPECT_EQ(_OxlQfeWriteShadowRamImageToBuffer(h, image.data(), 0x80, TRUE, nullptr, 0x10), kBadImage);
}

TEST_F(QfeShadowRam, PointerWordsAreTheTwentyNineOfTheLayout) {
  OXL_ADAPTER_HANDLE h = openWith(1);
  ASSERT_NE(h, nullptr);
  UINT32 pointers = 0;
  for (UINT32 word = 0; word < 128; ++word) pointers += _OxlQfeIsShadowRamWordAPointer(h, word) ? 1 : 0;
  EXPECT_EQ(pointers, 29u);
  for (UINT32 word : {3u, 15u, 22u, 39u, 40u, 55u, 70u}) EXPECT_TRUE(_OxlQfeIsShadowRamWordAPointer(h, word));
  for (UINT32 word : {0u, 2u, 16u, 0x3Fu, 61u, 65u, 71u}) EXPECT_FALSE(_OxlQfeIsShadowRamWordAPointer(h, word));
  EXPECT_EQ(OxlValidateManageabilityCrcs(h, nullptr, 0), 0u);
}

class QfeBlankShadowRam : public QfeShadowRam, public testing::WithParamInterface<Mode> {};

// A blank NVM takes words straight through SRCTL, each command built from
// its own word alone: writing word 0x155 right after reading word 0x2AA
// (whose address bits are all the others) changes 0x155 and nothing else.
// No firmware is involved, so no DMA memory either.
TEST_P(QfeBlankShadowRam, TakesEachWordThroughSrctlAtItsOwnAddress) {
  OXL_ADAPTER_HANDLE h = openWith(1, {}, false, GetParam());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OxlGetFlashProgrammingMode(h), OXL_UNPROTECTED_FLASH_MODE);
  const std::vector<UINT16> before = words();
  UINT16 word = 0;
  ASSERT_EQ(OxlReadEeprom16(h, 0x2AA, &word), 0u);
  EXPECT_EQ(word, before[0x2AA]);
  ASSERT_EQ(OxlWriteEeprom16(h, 0x155, 0xC0DE), 0u);
  std::vector<UINT16> expected = before;
  expected[0x155] = 0xC0DE;
  EXPECT_EQ(words(), expected);
  EXPECT_TRUE(logged("_OxlQfeWriteShadowRam16: working in the blank NVM programming mode"));
  EXPECT_TRUE(f.firmware->received.empty());  // no ownership, no firmware

  // The checksum goes the same way, and a buffer read needs no deadline.
  ASSERT_EQ(OxlUpdateEepromChecksum(h), 0u);
  expected[0x3F] = sim::qfeShadowRamChecksum(expected);
  EXPECT_EQ(words(), expected);
  EXPECT_EQ(f.nvm->directWrites, 2u);
  UINT16 buffer[4] = {};
  ASSERT_EQ(OxlReadEepromBuffer16(h, 0x154, 4, buffer), 0u);
  EXPECT_EQ(buffer[1], 0xC0DEu);
  EXPECT_TRUE(f.firmware->received.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, QfeBlankShadowRam, OXL_ALL_MODES);

TEST_F(QfeShadowRam, ABlankWriteThatNeverFinishesFails) {
  sim::QfeOptions o = sim::qfeFunctionOptions(sim::kQfeCardDeviceId, 0x14, 0);
  o.nvm.programmed = false;
  o.nvm.srctlStuck = true;
  f = sim::addQfeFunction(machine, o);
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = open(f.adapter, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(_OxlQfeWriteShadowRam16(h, 0x10, 1), kWriteFailure);
  EXPECT_TRUE(logged("_OxlQfeWriteShadowRam16: Failed to write the Shadow RAM word (timeout) 0x10"));
}

TEST_F(QfeShadowRam, TheSelfTestsReadTheDiagnosticRegistersAndTheShadowRam) {
  OXL_ADAPTER_HANDLE h = openWith(1);
  ASSERT_NE(h, nullptr);
  qfe_hw& q = hw(h);
  f.adapter.registers->set(0x3A004, 0x1234);
  EXPECT_EQ(qfe_diag_reg_test(&q), QFE_SUCCESS);
  EXPECT_EQ(f.adapter.registers->value(0x3A004), 0x1234u);  // each register gets its value back
  EXPECT_EQ(f.adapter.registers->writes(0x3C000 + 4 * 1535), 5u);
  EXPECT_EQ(qfe_diag_eeprom_test(&q), QFE_SUCCESS);
  EXPECT_EQ(qfe_diag_fw_alive_test(&q), QFE_SUCCESS);
  EXPECT_EQ(qfe_diag_set_loopback(&q, 2), QFE_SUCCESS);
  EXPECT_EQ(f.firmware->last(0x0618)->desc.params[0], 4u);
  f.firmware->behave(0x0618, answering(14));
  EXPECT_EQ(qfe_diag_set_loopback(&q, 2), QFE_ERR_DIAG_TEST_FAILED);

  words()[0x3F] ^= 1;
  EXPECT_EQ(qfe_diag_eeprom_test(&q), QFE_ERR_NVM_CHECKSUM);
  words()[0] = 0x0080;  // bits 6-7 = 10
  EXPECT_EQ(qfe_diag_eeprom_test(&q), QFE_ERR_DIAG_TEST_FAILED);

  // A register bit that does not hold fails the test where it stands.
  f.adapter.registers->define(0x30804, {0, 0x4});
  const UINT64 next = f.adapter.registers->writes(0x30808);
  EXPECT_EQ(qfe_diag_reg_test(&q), QFE_ERR_DIAG_TEST_FAILED);
  EXPECT_EQ(f.adapter.registers->value(0x30804), 0x5A1u);  // the pattern that failed stays
  EXPECT_EQ(f.adapter.registers->writes(0x30808), next);
}

}  // namespace
}  // namespace oxltest
