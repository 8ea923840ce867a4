// Module 3's NVM slots through the public API: detection of the SPI part,
// word and buffer access with its refusals, checksum and size word, the LAN
// port, MAC addresses, the version text and the e-track id.
#include <cstring>
#include <string>

#include "tests/oxl/adapters/module3/zorbe_nvm_fixture.h"

namespace oxltest {
namespace {

class ZorbeEeprom : public ZorbeNvmSlots {};

// The first size query sizes the part: the stored settings when the
// checksum holds (at EEC's width or the other one), else by hand, 16 bits
// first; the size by aliasing. Every probe gives its words back; nothing
// that answers, or a part that takes no write, is no part (0x200B).
TEST_P(ZorbeEeprom, DetectionFindsThePartsWidthAndSizeAndGivesTheProbedWordBack) {
  struct Case {
    const char* what;
    UINT16 id;
    uint32_t partWords;
    unsigned partBits;
    uint32_t eecWords;  // 0: as the part
    unsigned eecBits;   // 0: as the part
    bool eecShowsPart;
    bool present;
    bool checksum;
    bool writeProtected;
    uint16_t stuckBits;
    OXL_STATUS detected;  // what detection by hand answers afterwards
    uint32_t size;
    UINT16 bits;
    BOOLEAN manual;
  };
  const Case cases[] = {
      {"stored settings", kQxb, 0x800, 16, 0, 0, true, true, true, false, 0, 0, 0x800, 16, FALSE},
      {"by hand, 16 bits", kQxa, 0x800, 16, 0x100, 8, true, true, false, false, 0, 0, 0x800, 16, TRUE},
      {"by hand, 8 bits", kQxa, 0x100, 8, 0, 0, true, true, false, false, 0, 0, 0x100, 8, TRUE},
      {"the flipped width", kQxb, 0x800, 16, 0, 8, false, true, true, false, 0, 0, 0x800, 16, TRUE},
      {"nothing answers", kQxb, 0x800, 16, 0, 0, true, false, false, false, 0, kBadImage, 0, 0, FALSE},
      {"write protected", kQxa, 0x800, 16, 0, 0, true, true, false, true, 0, kBadImage, 0, 0, FALSE},
      {"probe misread", kQxa, 0x800, 16, 0, 0, true, true, false, false, 0x0002, kBadImage, 0, 0, FALSE},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) {
    sim::ZorbeNvmImage image = declaration(c.id, c.partWords);
    image.checksum = c.checksum;
    image.words = {{0x10, 0x1234}, {static_cast<uint16_t>(c.partWords - 1), 0x5A53}};
    adapters.push_back(addNvm(c.id, image, [&](sim::ZorbeSetup& s) {
      s.model.spiAddressBits = c.partBits;
      s.model.eecWords = c.eecWords;
      s.model.eecAddressBits = c.eecBits;
      s.model.eecShowsPart = c.eecShowsPart;
      s.model.nvmPresent = c.present;
      s.model.nvmWriteProtected = c.writeProtected;
    }));
    adapters.back().model->nvm->stuckBits = c.stuckBits;
  }
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter& a, OXL_ADAPTER_HANDLE handle) {
    SCOPED_TRACE(c.what);
    const std::vector<uint16_t> before = a.model->nvm->words;
    UINT32 size = 0;
    ASSERT_EQ(OxlGetEepromSize(handle, &size), 0u);
    if (c.detected == 0) {
      EXPECT_EQ(size, c.size);
      EXPECT_EQ(handle->EepromInfo.AddressBits, c.bits);
      EXPECT_EQ(handle->EepromInfo.Type, OXL_EEPROM_SPI);
      EXPECT_EQ(handle->EepromInfo.ManuallyDetected, c.manual);
      EXPECT_EQ(hw(handle)->eeprom.semaphore_delay, c.manual ? 0u : 10u);
      UINT16 value = 0;
      EXPECT_EQ(OxlReadEeprom16(handle, 0x10, &value), 0u);
      EXPECT_EQ(value, 0x1234);
    } else {
      EXPECT_EQ(OxlManuallyDetectEeprom(handle), c.detected);
      EXPECT_FALSE(handle->EepromInfo.ManuallyDetected);
    }
    EXPECT_EQ(a.model->nvm->words, before);
  });
}

// Detection by hand probes the last word of each width and gives it back;
// the 16-bit probe that an 8-bit part misreads lands inside that part's
// last page, and those words go back too. Every word of every kind of part
// is as it was, whichever width it turns out to have.
TEST_P(ZorbeEeprom, DetectionByHandLeavesEveryWordOfThePartAsItWas) {
  struct Case {
    UINT16 id;
    unsigned bits;
    uint32_t words;
    uint32_t pageBytes;
    bool eecShowsPart = true;  // else even reads go over the pins
  };
  const Case cases[] = {
      {kQxa, 8, 0x100, 32}, {kQxa, 8, 0x100, 8},  {kQxa, 8, 0x80, 32},   {kQxa, 8, 0x40, 32},
      {kQxb, 8, 0x100, 32}, {kQxa, 16, 0x800, 32}, {kQxb, 16, 0x800, 8}, {kQxb, 16, 0x8000, 32},
      {kQxa, 8, 0x100, 32, false}, {kQxa, 16, 0x800, 32, false},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) {
    // Every word its own, none the probe's marker 0xA5A5; no blocks behind
    // the pointer words, and a checksum that fails at both widths.
    std::vector<uint16_t> words(c.words);
    for (uint32_t i = 0; i < c.words; ++i) words[i] = static_cast<uint16_t>(i ^ 0x5A00);
    for (uint32_t i = 3; i <= 14; ++i) words[i] = 0xFFFF;
    words[sim::kZorbeChecksumWord] = static_cast<uint16_t>(sim::zorbeNvmChecksum(words, ruleOf(c.id)) + 1);
    sim::ZorbeSetup s = setup(c.id);
    s.model.nvmWords = c.words;
    s.model.nvm = words;
    s.model.spiAddressBits = c.bits;
    s.model.spiPageBytes = c.pageBytes;
    s.model.eecShowsPart = c.eecShowsPart;
    adapters.push_back(addZorbe(s));
  }
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter& a, OXL_ADAPTER_HANDLE handle) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.words << " words, page " << c.pageBytes
                                    << (c.eecShowsPart ? "" : ", EEC shows no part"));
    const std::vector<uint16_t> before = a.model->nvm->words;
    UINT32 size = 0;
    ASSERT_EQ(OxlGetEepromSize(handle, &size), 0u);
    EXPECT_TRUE(handle->EepromInfo.ManuallyDetected);
    EXPECT_EQ(handle->EepromInfo.AddressBits, c.bits);
    EXPECT_EQ(size, c.words);
    const std::vector<uint16_t>& after = a.model->nvm->words;
    ASSERT_EQ(after.size(), before.size());
    for (size_t w = 0; w < after.size(); ++w) EXPECT_EQ(after[w], before[w]) << "word " << w;
  });
}

// The flash-backed generations keep their parameters when the checksum
// fails; the width the test flipped stays.
TEST_P(ZorbeEeprom, AShadowRamWhoseChecksumFailsKeepsItsParameters) {
  sim::ZorbeNvmImage image = declaration(kQxc);
  image.checksum = false;
  const sim::ZorbeAdapter a = addNvm(kQxc, image);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = openNvm(a);
  ASSERT_NE(handle, nullptr);
  const UINT16 bits = hw(handle)->eeprom.address_bits;
  UINT32 size = 0;
  ASSERT_EQ(OxlGetEepromSize(handle, &size), 0u);
  EXPECT_EQ(size, 0x800u);
  EXPECT_EQ(handle->EepromInfo.Type, OXL_EEPROM_EMULATED);
  EXPECT_FALSE(handle->EepromInfo.ManuallyDetected);
  EXPECT_EQ(hw(handle)->eeprom.address_bits, bits == 8 ? 16 : 8);
  UINT16 checksum = 0;
  EXPECT_EQ(OxlCalculateEepromChecksum(handle, &checksum), kBadImage);
}

// Out of range is refused before anything reaches the part; an adapter
// opened without NVM access has none. A write into the fourth generation's
// protected area counts as done.
TEST_P(ZorbeEeprom, WordsAndBuffersStayInsideTheNvm) {
  std::vector<sim::ZorbeAdapter> adapters;
  for (UINT16 id : kGenerations) adapters.push_back(addNvm(id));
  const sim::ZorbeAdapter closed = addNvm(kQxb);
  const sim::ZorbeAdapter guarded = addNvm(kQxd, declaration(kQxd), [](sim::ZorbeSetup& s) {
    s.model.flswProtectedStart = 2 * 0x101;
    s.model.flswProtectedEnd = 2 * 0x102;
  });
  ASSERT_EQ(startInMode(), 0u);
  for (const sim::ZorbeAdapter& a : adapters) {
    OXL_ADAPTER_HANDLE handle = openNvm(a);
    ASSERT_NE(handle, nullptr);
    const std::vector<uint16_t> before = a.model->nvm->words;
    UINT16 value = 0x1111;
    UINT16 words[4] = {1, 2, 3, 4};
    EXPECT_EQ(OxlReadEeprom16(handle, 0x800, &value), kBadIndex);
    EXPECT_EQ(OxlWriteEeprom16(handle, 0x800, 0), kBadIndex);
    EXPECT_EQ(OxlReadEepromBuffer16(handle, 0x7FD, 4, words), 1u);
    EXPECT_EQ(OxlWriteEepromBuffer16(handle, 0x7FD, 4, words), 1u);
    EXPECT_EQ(OxlWriteEepromBuffer16(handle, 0, 0, words), 1u);
    EXPECT_EQ(value, 0x1111);
    EXPECT_EQ(a.model->nvm->words, before);
    EXPECT_EQ(OxlWriteEepromBuffer16(handle, 0x7FC, 4, words), 0u);
    EXPECT_EQ(OxlWriteEeprom16(handle, 0x100, 0xBEEF), 0u);
    UINT16 back[4] = {};
    EXPECT_EQ(OxlReadEepromBuffer16(handle, 0x7FC, 4, back), 0u);
    EXPECT_EQ(back[3], 4);
    EXPECT_EQ(OxlReadEeprom16(handle, 0x100, &value), 0u);
    EXPECT_EQ(value, 0xBEEF);
    release(handle);
  }
  OXL_ADAPTER_HANDLE handle = open(closed);
  ASSERT_NE(handle, nullptr);
  UINT32 size = 1;
  UINT16 value = 0;
  EXPECT_EQ(OxlGetEepromSize(handle, &size), 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(OxlReadEeprom16(handle, 0, &value), kBadIndex);
  EXPECT_EQ(OxlWriteEeprom16(handle, 0, 0), kBadIndex);
  release(handle);

  handle = openNvm(guarded);
  ASSERT_NE(handle, nullptr);
  UINT16 words[3] = {0xA1, 0xA2, 0xA3};
  EXPECT_EQ(OxlWriteEepromBuffer16(handle, 0x100, 3, words), 0u);
  EXPECT_EQ(word(guarded, 0x101), 0xFFFF);
  EXPECT_EQ(OxlWriteEeprom16(handle, 0x101, 0), kWriteFailure);
}

// The first two generations' SPI part says nothing when it drops a write
// (write-protected): what was written is read back, and a word or a buffer
// the part did not take is a write failure.
TEST_P(ZorbeEeprom, AWriteTheSpiPartDidNotTakeIsRefused) {
  struct Case {
    const char* what;
    UINT16 id;
    bool writeProtected;
    OXL_STATUS status;
  };
  const Case cases[] = {
      {"qxa, protected", kQxa, true, kWriteFailure},
      {"qxb, protected", kQxb, true, kWriteFailure},
      {"qxa", kQxa, false, 0},
      {"qxb", kQxb, false, 0},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases)
    adapters.push_back(
        addNvm(c.id, declaration(c.id), [&](sim::ZorbeSetup& s) { s.model.nvmWriteProtected = c.writeProtected; }));
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter& a, OXL_ADAPTER_HANDLE handle) {
    SCOPED_TRACE(c.what);
    const std::vector<uint16_t> before = a.model->nvm->words;
    UINT16 words[3] = {0xA1, 0xA2, 0xA3};
    EXPECT_EQ(OxlWriteEeprom16(handle, 0x20, 0xBEEF), c.status);
    EXPECT_EQ(OxlWriteEepromBuffer16(handle, 0x30, 3, words), c.status);
    if (c.writeProtected) {
      EXPECT_EQ(a.model->nvm->words, before);
      return;
    }
    EXPECT_EQ(word(a, 0x20), 0xBEEF);
    EXPECT_EQ(word(a, 0x32), 0xA3);
  });
}

// The checksum the model's rule gives is the one the module finds and
// writes; the size field is log2(words) - 6 with the rest of word 0 kept.
TEST_P(ZorbeEeprom, ChecksumAndSizeWordFollowTheLayout) {
  struct Case {
    UINT16 id;
    uint32_t words;
    unsigned bits;
    UINT16 sizeWord;  // word 0 is 0xF0A5
  };
  const Case cases[] = {
      {kQxa, 0x100, 8, 0xF2A5}, {kQxb, 0x8000, 16, 0xF9A5}, {kQxc, 0x800, 16, 0xF5A5}, {kQxd, 0x800, 16, 0xF5A5}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) {
    sim::ZorbeNvmImage image = declaration(c.id, c.words);
    image.words = {{0, 0xF0A5}, {0x20, 0x4444}};
    adapters.push_back(addNvm(c.id, image, [&](sim::ZorbeSetup& s) { s.model.spiAddressBits = c.bits; }));
  }
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter& a, OXL_ADAPTER_HANDLE handle) {
    UINT16 checksum = 0;
    ASSERT_EQ(OxlCalculateEepromChecksum(handle, &checksum), 0u);
    EXPECT_EQ(checksum, word(a, sim::kZorbeChecksumWord));
    ASSERT_EQ(OxlWriteEeprom16(handle, 0x20, 0x4445), 0u);
    EXPECT_EQ(OxlCalculateEepromChecksum(handle, &checksum), kBadImage);
    ASSERT_EQ(OxlUpdateEepromChecksum(handle), 0u);
    EXPECT_EQ(word(a, sim::kZorbeChecksumWord), sim::zorbeNvmChecksum(a.model->nvm->words, ruleOf(c.id)));
    UINT16 sizeWord = 0;
    ASSERT_EQ(OxlCalculateEepromSizeWord(handle, &sizeWord), 0u);
    EXPECT_EQ(sizeWord, c.sizeWord);
    if (shadowRam(c.id)) {
      // No size word on a flash-backed NVM.
      EXPECT_EQ(OxlVerifyEepromSizeWord(handle), kNotImplemented);
      return;
    }
    EXPECT_EQ(OxlVerifyEepromSizeWord(handle), OxlCodeValue(OXL_CODE_EEPROM_SIZE_INCORRECT));
    UINT16 image[2] = {0x0011, 0};
    BOOLEAN updated = FALSE;
    ASSERT_EQ(OxlUpdateEepromSizeWord(handle, image, 2, &updated), 0u);
    EXPECT_TRUE(updated);
    EXPECT_EQ(image[0], (c.sizeWord & 0x0F00) | 0x0011);
    EXPECT_EQ(word(a, 0), 0xF0A5);
    ASSERT_EQ(OxlUpdateEepromSizeWord(handle, nullptr, 0, &updated), 0u);
    EXPECT_TRUE(updated);
    EXPECT_EQ(word(a, 0), c.sizeWord);
    EXPECT_EQ(OxlVerifyEepromSizeWord(handle), 0u);
    ASSERT_EQ(OxlUpdateEepromSizeWord(handle, nullptr, 0, &updated), 0u);
    EXPECT_FALSE(updated);
  });
}

// The PCI function is the port unless the PCIe control word swaps the
// functions: bit 10 on the first generation (but for two of its devices),
// bit 3 later.
TEST_P(ZorbeEeprom, TheLanPortIsTheFunctionUnlessTheControlWordSwapsThem) {
  struct Case {
    UINT16 id;
    UINT8 function;
    UINT16 control;
    UINT32 port;
  };
  const Case cases[] = {
      {kQxa, 0, 0x0000, 0},
      {kQxa, 0, 0x0400, 1},
      {kQxa, 1, 0x0400, 0},
      {kQxa, 1, 0x0008, 1},
      {ZORBE_QXA_NO_LAN_SWAP_DEVICE_IDS[0], 1, 0x0400, 1},
      {ZORBE_QXA_NO_LAN_SWAP_DEVICE_IDS[1], 0, 0x0400, 0},
      {kQxb, 0, 0x0008, 1},
      {kQxb, 1, 0x0400, 1},
      {kQxd, 1, 0x0008, 0},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) {
    sim::ZorbeNvmImage image = declaration(c.id);
    image.blocks.push_back(sim::zorbePcieBlock(0x100, c.control));
    adapters.push_back(addNvm(c.id, image, {}, c.function));
  }
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter&, OXL_ADAPTER_HANDLE handle) {
    EXPECT_EQ(OxlGetLanPort(handle), c.port);
  });
}

const sim::ZorbeMacAddress kPort0 = {0x02, 0x11, 0x22, 0x33, 0x44, 0x50};
const sim::ZorbeMacAddress kPort1 = {0x02, 0x11, 0x22, 0x33, 0x44, 0x51};
const sim::ZorbeMacAddress kSan0 = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x00};
const sim::ZorbeMacAddress kSan1 = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01};
const sim::ZorbeMacAddress kNew = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};

// Where each address lives, as the generations keep them.
sim::ZorbeNvmImage addressImage(UINT16 id, UINT16 control = 0) {
  sim::ZorbeNvmImage image;
  image.rule = ruleOf(id);
  image.blocks = {sim::zorbeLanMacBlock(0, 0x100, kPort0),
                  sim::zorbeLanMacBlock(1, 0x110, kPort1),
                  sim::zorbePcieBlock(0x120, control, id == kQxb ? &kPort0 : nullptr),
                  sim::zorbeAddressBlock(sim::kZorbeSanWord, 0x140, 0, {kSan0, kSan1}),
                  sim::zorbeAddressBlock(sim::kZorbeAltSanWord, 0x150, 1, {kSan0, kSan1}),
                  sim::zorbeAddressBlock(sim::kZorbeAltMacWord, 0x160, 0, {kPort0, kPort1})};
  return image;
}

std::vector<uint16_t> wordsOf(const sim::ZorbeMacAddress& mac) {
  const auto words = sim::zorbeMacWords(mac);
  return {words.begin(), words.end()};
}

TEST_P(ZorbeEeprom, MacAddressesAreReadFromTheirBlocks) {
  struct Case {
    UINT16 id;
    UINT8 function;
    OXL_MAC_ADDRESS_TYPE type;
    OXL_STATUS status;
    sim::ZorbeMacAddress address;
  };
  const Case cases[] = {
      {kQxa, 0, OXL_MAC_ADDRESS_TYPE_LAN, 0, kPort0},         {kQxb, 1, OXL_MAC_ADDRESS_TYPE_LAN, 0, kPort1},
      {kQxc, 0, OXL_MAC_ADDRESS_TYPE_SAN, 0, kSan0},          {kQxd, 1, OXL_MAC_ADDRESS_TYPE_SAN, 0, kSan1},
      {kQxa, 0, OXL_MAC_ADDRESS_TYPE_SAN, kNotSupported, {}}, {kQxb, 0, OXL_MAC_ADDRESS_TYPE_BMC, kNotSupported, {}},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) adapters.push_back(addNvm(c.id, addressImage(c.id), {}, c.function));
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter&, OXL_ADAPTER_HANDLE handle) {
    sim::ZorbeMacAddress address{};
    EXPECT_EQ(handle->NdiFunctions.OxlFuncReadMacAddressFromEeprom(handle, c.type, address.data()), c.status);
    if (c.status == 0) {
      EXPECT_EQ(address, c.address);
    }
  });
}

// A LAN address goes to the port's block, the second generation's copy in
// the PCIe block (port 0) and, from the second generation on, the
// alternate block's slot (swapped with the functions); a storage address
// the layer cannot place goes to the alternate storage block and is
// refused.
TEST_P(ZorbeEeprom, AMacAddressIsWrittenEverywhereItsGenerationKeepsIt) {
  struct Case {
    UINT16 id;
    UINT8 function;
    UINT16 control;
    OXL_MAC_ADDRESS_TYPE type;
    OXL_STATUS status;
    std::vector<uint32_t> written;  // where the three words now are
  };
  const Case cases[] = {
      {kQxa, 0, 0, OXL_MAC_ADDRESS_TYPE_LAN, 0, {0x101}},
      {kQxb, 0, 0, OXL_MAC_ADDRESS_TYPE_LAN, 0, {0x101, 0x131, 0x160}},
      {kQxb, 1, 0, OXL_MAC_ADDRESS_TYPE_LAN, 0, {0x111, 0x163}},
      {kQxc, 0, 0x0008, OXL_MAC_ADDRESS_TYPE_LAN, 0, {0x111, 0x160}},
      {kQxd, 0, 0, OXL_MAC_ADDRESS_TYPE_SAN, 0, {0x140}},
      {kQxa, 0, 0, OXL_MAC_ADDRESS_TYPE_SAN, kNotSupported, {0x151}},
      {kQxa, 1, 0, OXL_MAC_ADDRESS_TYPE_SAN, kNotSupported, {0x154}},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) adapters.push_back(addNvm(c.id, addressImage(c.id, c.control), {}, c.function));
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter& a, OXL_ADAPTER_HANDLE handle) {
    std::vector<uint16_t> expected = a.model->nvm->words;
    for (uint32_t at : c.written)
      for (uint32_t k = 0; k < 3; ++k) expected[at + k] = wordsOf(kNew)[k];
    sim::ZorbeMacAddress address = kNew;
    EXPECT_EQ(handle->NdiFunctions.OxlFuncWriteMacAddressToEeprom(handle, c.type, address.data()), c.status);
    EXPECT_EQ(a.model->nvm->words, expected);
  });
}

// A LAN address lives only where its port's pointer word points: a pointer
// of 0 names the control words and 0xFFFF nothing, and a second-generation
// PCIe pointer of 0 names words 17-19. A word the part refuses ends the
// write (the copies not written) and is the answer; a read that fails
// leaves the caller's address alone.
TEST_P(ZorbeEeprom, AMacAddressNeedsItsBlockAndAWordThePartRefusesIsAnswered) {
  struct Case {
    const char* what;
    UINT16 id;
    uint16_t lanPointer;      // word 9
    uint16_t pciePointer;     // word 6
    uint32_t protectedWord;   // flash-backed parts: 0 none
    OXL_STATUS read;
    OXL_STATUS write;
    std::vector<uint32_t> written;  // where the three words now are
  };
  const Case cases[] = {
      {"pointer 0", kQxa, 0, 0xFFFF, 0, kBadImage, kBadImage, {}},
      {"pointer 0, second generation", kQxb, 0, 0xFFFF, 0, kBadImage, kBadImage, {}},
      {"erased pointer", kQxc, 0xFFFF, 0xFFFF, 0, kBadImage, kBadImage, {}},
      {"no PCIe block for the copy", kQxb, 0x100, 0, 0, 0, 0, {0x101}},
      {"first word refused", kQxd, 0x100, 0xFFFF, 0x101, 0, kWriteFailure, {}},
      {"last word refused", kQxd, 0x100, 0xFFFF, 0x103, 0, kWriteFailure, {0x101}},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) {
    sim::ZorbeNvmImage image = declaration(c.id);
    // Word 5 stands for the PCIe control word when word 6 is 0: no swap.
    image.words = {{5, 0}, {6, c.pciePointer}, {9, c.lanPointer}};
    if (c.lanPointer == 0x100) image.blocks = {sim::zorbeLanMacBlock(0, 0x100, kPort0)};
    adapters.push_back(addNvm(c.id, image, [&](sim::ZorbeSetup& s) {
      s.model.flswProtectedStart = 2 * c.protectedWord;
      s.model.flswProtectedEnd = c.protectedWord != 0 ? 2 * c.protectedWord + 2 : 0;
    }));
  }
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter& a, OXL_ADAPTER_HANDLE handle) {
    SCOPED_TRACE(c.what);
    sim::ZorbeMacAddress address{};
    address.fill(0xEE);
    EXPECT_EQ(handle->NdiFunctions.OxlFuncReadMacAddressFromEeprom(handle, OXL_MAC_ADDRESS_TYPE_LAN, address.data()),
              c.read);
    sim::ZorbeMacAddress untouched{};
    untouched.fill(0xEE);
    EXPECT_EQ(address, c.read == 0 ? kPort0 : untouched);

    std::vector<uint16_t> expected = a.model->nvm->words;
    for (uint32_t at : c.written)
      for (uint32_t k = 0; k < 3; ++k)
        if (at + k != c.protectedWord) expected[at + k] = wordsOf(kNew)[k];
    address = kNew;
    EXPECT_EQ(handle->NdiFunctions.OxlFuncWriteMacAddressToEeprom(handle, OXL_MAC_ADDRESS_TYPE_LAN, address.data()),
              c.write);
    EXPECT_EQ(a.model->nvm->words, expected);
  });
}

TEST_P(ZorbeEeprom, TheVersionTextFollowsTheGeneration) {
  struct Case {
    UINT16 id;
    const char* text;
  };
  const Case cases[] = {{kQxa, "0102.a0b3"}, {kQxb, "0102.a0b3"}, {kQxc, "3.4c.5"}, {kQxd, "3.4c.5"}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) {
    sim::ZorbeNvmImage image = declaration(c.id);
    image.words = {{41, 0x0102}, {42, 0xA0B3}, {24, 0x34C5}};
    adapters.push_back(addNvm(c.id, image));
  }
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter&, OXL_ADAPTER_HANDLE handle) {
    CHAR text[10] = {};
    ASSERT_EQ(OxlGetEepromVersion(handle, text), 0u);
    EXPECT_STREQ(text, c.text);
    EXPECT_TRUE(OxlIsEepromWordPointer(handle, 43));
    EXPECT_TRUE(OxlIsEepromWordPointer(handle, 3));
    EXPECT_FALSE(OxlIsEepromWordPointer(handle, 16));
    EXPECT_EQ(OxlGetAsfEepromSupport(handle, nullptr, 0), OXL_ASF_SUPPORT_ASF2);
  });
}

// The e-track id is words 45 and 46; a write the part refuses is answered,
// and the high word waits for the low one. The first two generations' SPI
// part drops a write when it is write-protected: that is no success either.
TEST_P(ZorbeEeprom, TheETrackIdIsWrittenLowWordFirstAndARefusedWriteIsAnswered) {
  struct Case {
    const char* what;
    UINT16 id;
    uint32_t protectedWord;  // qxd: the one word the flash refuses (0: none)
    bool spiProtected;       // qxa, qxb: the part takes no write
    OXL_STATUS status;
    UINT16 low;
    UINT16 high;
  };
  const Case cases[] = {
      {"qxd", kQxd, 0, false, 0, 0x5678, 0x1234},
      {"qxd, low word refused", kQxd, 45, false, kWriteFailure, 0x1111, 0x2222},
      {"qxd, high word refused", kQxd, 46, false, kWriteFailure, 0x5678, 0x2222},
      {"qxa", kQxa, 0, false, 0, 0x5678, 0x1234},
      {"qxa, write-protected", kQxa, 0, true, kWriteFailure, 0x1111, 0x2222},
      {"qxb, write-protected", kQxb, 0, true, kWriteFailure, 0x1111, 0x2222},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) {
    sim::ZorbeNvmImage image = declaration(c.id);
    image.words = {{45, 0x1111}, {46, 0x2222}};
    adapters.push_back(addNvm(c.id, image, [&](sim::ZorbeSetup& s) {
      s.model.flswProtectedStart = 2 * c.protectedWord;
      s.model.flswProtectedEnd = c.protectedWord != 0 ? 2 * c.protectedWord + 2 : 0;
      s.model.nvmWriteProtected = c.spiProtected;
    }));
  }
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter& a, OXL_ADAPTER_HANDLE handle) {
    SCOPED_TRACE(c.what);
    OXL_NDI_PRIVATE_FUNCTION_TABLE& slots = handle->Private->NdiFunctions;
    UINT32 id = 0;
    ASSERT_EQ(slots._OxlFuncReadETrackId(handle, &id), 0u);
    EXPECT_EQ(id, 0x22221111u);
    EXPECT_EQ(slots._OxlFuncWriteETrackId(handle, 0x12345678), c.status);
    EXPECT_EQ(word(a, 45), c.low);
    EXPECT_EQ(word(a, 46), c.high);
  });
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbeEeprom, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
