// The chipset LAN's NVM in the simulated flash: the region's banks, reads
// through the shadow RAM and its bounds, commits from either bank byte for
// byte, a cycle error mid-commit, the checksum marker, the LED default, the
// flash data operations' bounds, the bank erase per granule and the region
// and window checks.
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "tests/oxl/adapters/module0/chipset_test.h"

namespace oxltest {
namespace {

constexpr UINT32 kBankWords = 2048;

class ChipsetNvm : public ChipsetLayer {
 protected:
  std::vector<uint16_t> bank(unsigned b) const {
    std::vector<uint16_t> words(kBankWords);
    for (UINT32 i = 0; i < kBankWords; ++i) words[i] = d.chipset->bankWord(b, i);
    return words;
  }
  unsigned cycles(char kind) const {
    unsigned n = 0;
    for (const sim::GbeFlashCycle& c : d.chipset->window().cycles) n += c.kind == kind ? 1 : 0;
    return n;
  }
};

TEST_F(ChipsetNvm, TheParametersDescribeTheRegionsTwoBanks) {
  gxn_hw* hw = openOne(gxn_qoxd, [](sim::GxnOptions& o) {
    o.chipset.firstSector = 0x20;
    o.chipset.lastSector = 0x23;  // 16 KiB: two banks of 4096 words
  });
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(hw->nvm.type, gxn_nvm_flash_sw);
  EXPECT_EQ(hw->nvm.word_size, 2048u);
  EXPECT_EQ(hw->nvm.flash_base_addr, 0x20000u);
  EXPECT_EQ(hw->nvm.flash_bank_size, 4096u);
  EXPECT_EQ(hw->dev_spec.qoxa.shadow_ram[2047].value, 0xFFFF);
  EXPECT_FALSE(hw->dev_spec.qoxa.shadow_ram[0].modified);
}

// A limit below the base used to wrap into a bank of some 8 million words,
// and a one-sector region gave banks of 1024 words: both let reads and
// commits run into the other bank or past the region.
TEST_F(ChipsetNvm, ARegionTooSmallForTwoImagesIsRefused) {
  struct Case {
    const char* what;
    UINT32 region;
  };
  const Case cases[] = {
      {"limit below base", 0x0010 | 0x000F << 16},
      {"one sector", 0x0010 | 0x0010 << 16},
  };
  gxn_hw* hw = openOne(gxn_qoxe);
  ASSERT_NE(hw, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.chipset->window().region = c.region;
    hw->nvm.type = gxn_nvm_unknown;
    EXPECT_EQ(gxn_init_nvm_params_qoxa(hw), GXN_ERR_CONFIG);
    EXPECT_EQ(hw->nvm.type, gxn_nvm_unknown);
  }
}

TEST_F(ChipsetNvm, ReadsComeFromTheValidBankAndStayInBounds) {
  struct Bounds {
    UINT16 offset, words;
    int32_t result;
  };
  const Bounds bounds[] = {{2047, 1, GXN_SUCCESS}, {2048, 1, GXN_ERR_NVM}, {0, 0, GXN_ERR_NVM},
                           {2040, 9, GXN_ERR_NVM}, {0, 2048, GXN_SUCCESS}};
  for (int valid : {0, 1}) {
    sim::GxnOptions o = chipsetOf(kindOf(gxn_qoxc), static_cast<size_t>(valid));
    o.chipset.validBank = valid;
    devices_.push_back(addGxn(o));
  }
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  for (int valid : {0, 1}) {
    SCOPED_TRACE(valid);
    OXL_ADAPTER_HANDLE h = openCase(static_cast<size_t>(valid));
    ASSERT_NE(h, nullptr);
    gxn_hw* hw = hwOf(h);
    UINT16 words[3] = {};
    EXPECT_EQ(gxn_read_nvm_qoxa(hw, 0, 3, words), GXN_SUCCESS);
    EXPECT_EQ(words[0], 0x1B00);
    EXPECT_EQ(words[2], 0x5E4D);
    std::vector<UINT16> buffer(2048);
    for (const Bounds& b : bounds) {
      SCOPED_TRACE(b.offset);
      EXPECT_EQ(gxn_read_nvm_qoxa(hw, b.offset, b.words, buffer.data()), b.result);
      EXPECT_EQ(gxn_write_nvm_qoxa(hw, b.offset, b.words, buffer.data()), b.result);
    }
    EXPECT_EQ(release(h), 0u);
  }
}

TEST_F(ChipsetNvm, AnOutOfBoundsReadLogsTwoLinesAndAWriteOne) {
  gxn_hw* hw = openOne(gxn_qoxd);
  ASSERT_NE(hw, nullptr);
  UINT16 word = 0;
  const std::string read = layerLog([&] { gxn_read_nvm_qoxa(hw, 2048, 1, &word); });
  EXPECT_NE(read.find("gxn_read_nvm_qoxa: nvm parameter(s) out of bounds\n"), std::string::npos);
  EXPECT_NE(read.find("gxn_read_nvm_qoxa: NVM read error: -1\n"), std::string::npos);
  const std::string write = layerLog([&] { gxn_write_nvm_qoxa(hw, 0, 0, &word); });
  EXPECT_NE(write.find("gxn_write_nvm_qoxa: nvm parameter(s) out of bounds\n"), std::string::npos);
  EXPECT_EQ(write.find("NVM read error"), std::string::npos);
}

// The image a commit writes from `before` with word 0x10 changed: the
// checksum follows it, the signature reads 10b.
std::vector<uint16_t> committed(std::vector<uint16_t> before, uint16_t word10) {
  before[0x10] = word10;
  uint16_t sum = 0;
  for (size_t i = 0; i < 0x3F; ++i) sum = static_cast<uint16_t>(sum + before[i]);
  before[0x3F] = static_cast<uint16_t>(0xBABA - sum);
  before[0x13] = static_cast<uint16_t>((before[0x13] & 0x3FFF) | 0x8000);
  return before;
}

TEST_F(ChipsetNvm, ACommitWritesTheOtherBankWholeAndSwitchesToIt) {
  for (unsigned from : {0u, 1u}) {
    SCOPED_TRACE(from);
    sim::GxnOptions o = chipsetOf(kindOf(gxn_qoxd), from);
    o.chipset.validBank = static_cast<int>(from);
    devices_.push_back(addGxn(o));
  }
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  for (unsigned from : {0u, 1u}) {
    SCOPED_TRACE(from);
    OXL_ADAPTER_HANDLE h = openCase(from);
    ASSERT_NE(h, nullptr);
    gxn_hw* hw = hwOf(h);
    const std::vector<uint16_t> before = bank(from);
    UINT16 value = 0x1234;
    ASSERT_EQ(gxn_write_nvm_qoxa(hw, 0x10, 1, &value), GXN_SUCCESS);
    UINT16 read = 0;
    EXPECT_EQ(gxn_read_nvm_qoxa(hw, 0x10, 1, &read), GXN_SUCCESS);
    EXPECT_EQ(read, 0x1234);  // from the shadow
    EXPECT_EQ(bank(from), before);  // nothing reached the flash
    ASSERT_EQ(gxn_update_nvm_checksum_qoxa(hw), GXN_SUCCESS);
    const unsigned to = 1 - from;
    EXPECT_EQ(bank(to), committed(before, 0x1234));
    EXPECT_EQ(d.chipset->flash()[d.chipset->bankBase(from) + 0x27], 0x00);  // the old signature cleared
    EXPECT_EQ(d.chipset->validBank(), static_cast<int>(to));
    EXPECT_FALSE(hw->dev_spec.qoxa.shadow_ram[0x10].modified);
    EXPECT_EQ(gxn_read_nvm_qoxa(hw, 0x10, 1, &read), GXN_SUCCESS);
    EXPECT_EQ(read, 0x1234);  // now from the new bank
    EXPECT_EQ(gxn_validate_nvm_checksum_generic(hw), GXN_SUCCESS);
    EXPECT_EQ(release(h), 0u);
  }
}

TEST_F(ChipsetNvm, ACycleErrorMidCommitKeepsTheOldBankAndTheShadow) {
  gxn_hw* hw = openOne(gxn_qoxe);
  ASSERT_NE(hw, nullptr);
  const std::vector<uint16_t> before = bank(0);
  UINT16 value = 0x4321;
  ASSERT_EQ(gxn_write_nvm_qoxa(hw, 0x20, 1, &value), GXN_SUCCESS);
  // After the erase and 300 good cycles every byte write fails, all retries.
  d.chipset->window().failNextCycles(100000, 301);
  int32_t result = 0;
  const std::string log = layerLog([&] { result = gxn_update_nvm_checksum_qoxa(hw); });
  EXPECT_EQ(result, GXN_ERR_NVM);
  EXPECT_NE(log.find("gxn_update_nvm_checksum_qoxa: Flash commit failed.\n"), std::string::npos);
  EXPECT_NE(log.find("gxn_update_nvm_checksum_qoxa: NVM update error: -1\n"), std::string::npos);
  d.chipset->window().failNextCycles(0);
  EXPECT_EQ(bank(0), before);
  EXPECT_EQ(d.chipset->validBank(), 0);
  EXPECT_TRUE(hw->dev_spec.qoxa.shadow_ram[0x20].modified);
  UINT16 read = 0;
  EXPECT_EQ(gxn_read_nvm_qoxa(hw, 0x20, 1, &read), GXN_SUCCESS);
  EXPECT_EQ(read, 0x4321);
}

// A commit cut short after any of its steps (power lost: every later flash
// cycle fails) must leave a valid bank holding the old image or the new one
// whole, which the NVM opens on again. The cuts: after the erase, after each
// write to a bank's signature bytes (the new one's as it is copied, its
// validation, the old one's invalidation), and after the copy's first and
// last byte; from either bank, as the chipset takes the first valid one.
// The model also reports, as it happens, a bank marked valid over a part of
// its image not yet written and a write that leaves no valid bank.
TEST_F(ChipsetNvm, ACommitCutAfterAnyStepLeavesAWholeImageToOpenOn) {
  constexpr UINT16 kWord = 0x10;
  constexpr UINT16 kValue = 0x1234;
  size_t functions = 0;
  auto add = [&](unsigned from) {
    sim::GxnOptions o = chipsetOf(kindOf(gxn_qoxd), functions++);
    o.chipset.validBank = static_cast<int>(from);
    sim::GxnDevice dev = addGxn(o);
    if (functions == 1) {
      EXPECT_EQ(startIn(Mode::Driverless), 0u);
    }
    d = dev;
    return openChipset(dev);
  };
  // Opens `d` again and reads the whole NVM through the layer.
  auto reopened = [&](OXL_ADAPTER_HANDLE h) {
    EXPECT_EQ(release(h), 0u);
    h = openChipset(d);
    std::vector<UINT16> words(kBankWords, 0xDEAD);
    EXPECT_NE(h, nullptr);
    if (h == nullptr) return words;
    EXPECT_EQ(gxn_read_nvm_qoxa(hwOf(h), 0, kBankWords, words.data()), GXN_SUCCESS);
    EXPECT_EQ(release(h), 0u);
    return words;
  };
  for (unsigned from : {0u, 1u}) {
    SCOPED_TRACE(from);
    // A whole commit, to find its steps among its flash cycles.
    OXL_ADAPTER_HANDLE h = add(from);
    ASSERT_NE(h, nullptr);
    const std::vector<uint16_t> before = bank(from);
    const std::vector<uint16_t> after = committed(before, kValue);
    UINT16 value = kValue;
    ASSERT_EQ(gxn_write_nvm_qoxa(hwOf(h), kWord, 1, &value), GXN_SUCCESS);
    const size_t first = d.chipset->window().cycles.size();
    ASSERT_EQ(gxn_update_nvm_checksum_qoxa(hwOf(h)), GXN_SUCCESS);
    const std::vector<sim::GbeFlashCycle> run(d.chipset->window().cycles.begin() + first,
                                              d.chipset->window().cycles.end());
    const UINT32 newBase = d.chipset->bankBase(1 - from);
    std::vector<size_t> cuts;
    for (size_t i = 0; i < run.size(); ++i) {
      const sim::GbeFlashCycle& c = run[i];
      bool signature = false;
      for (unsigned b : {0u, 1u})
        signature |= c.address == d.chipset->bankBase(b) + 0x26 || c.address == d.chipset->bankBase(b) + 0x27;
      if (c.kind == 'e' || (c.kind == 'w' && (signature || c.address == newBase || c.address == newBase + 0xFFF)))
        cuts.push_back(i);
    }
    EXPECT_GE(cuts.size(), 7u);
    EXPECT_EQ(reopened(h), after);

    for (size_t cut : cuts) {
      SCOPED_TRACE("cut after cycle " + std::to_string(cut) + ", " + run[cut].kind + " at " +
                   std::to_string(run[cut].address));
      h = add(from);
      ASSERT_NE(h, nullptr);
      ASSERT_EQ(gxn_write_nvm_qoxa(hwOf(h), kWord, 1, &value), GXN_SUCCESS);
      d.chipset->window().failNextCycles(1u << 30, static_cast<unsigned>(cut + 1));
      gxn_update_nvm_checksum_qoxa(hwOf(h));
      d.chipset->window().failNextCycles(0);
      const int valid = d.chipset->validBank();
      ASSERT_GE(valid, 0);
      const std::vector<uint16_t> loaded = bank(static_cast<unsigned>(valid));
      EXPECT_TRUE(loaded == before || loaded == after);
      EXPECT_EQ(reopened(h), loaded);
    }
  }
}

TEST_F(ChipsetNvm, ValidationCommitsOnlyWhenTheMarkerIsMissing) {
  struct Case {
    const char* what;
    unsigned type;
    UINT16 word, mask;
    bool markerSet;
  };
  const Case cases[] = {
      {"qoxd, marker set", gxn_qoxd, 0x19, 0x40, true},
      {"qoxd, marker clear", gxn_qoxd, 0x19, 0x40, false},
      {"qoxf, marker clear", gxn_qoxf, 0x03, 0x01, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    sim::GxnOptions o = chipsetOf(kindOf(cases[i].type), i);
    std::vector<uint16_t> image = chipsetImage();
    if (!cases[i].markerSet) {
      image[cases[i].word] &= static_cast<uint16_t>(~cases[i].mask);
      image[0x3F] = static_cast<uint16_t>(image[0x3F] + cases[i].mask);  // the sum still holds
    }
    o.chipset.nvm = image;
    devices_.push_back(addGxn(o));
  }
  forEachCase(cases, [&](const Case& c, OXL_ADAPTER_HANDLE h) {
    EXPECT_EQ(gxn_validate_nvm_checksum_qoxa(hwOf(h)), GXN_SUCCESS);
    EXPECT_EQ(cycles('w') > 0, !c.markerSet);
    EXPECT_EQ(d.chipset->validBank(), c.markerSet ? 0 : 1);
    EXPECT_NE(d.chipset->bankWord(c.markerSet ? 0 : 1, c.word) & c.mask, 0);
  });
}

TEST_F(ChipsetNvm, TheLedDefaultReplacesAnErasedOrZeroWord) {
  gxn_hw* hw = openOne(gxn_qoxd);
  ASSERT_NE(hw, nullptr);
  for (UINT16 stored : {UINT16{0xFFFF}, UINT16{0x0000}, UINT16{0x8418}}) {
    UINT16 value = stored;
    gxn_write_nvm_qoxa(hw, 0x04, 1, &value);
    UINT16 led = 0;
    EXPECT_EQ(gxn_valid_led_default_qoxa(hw, &led), GXN_SUCCESS);
    EXPECT_EQ(led, stored == 0x8418 ? 0x8418 : 0x1981) << stored;
  }
}

TEST_F(ChipsetNvm, FlashDataOperationsKeepToTheirSizes) {
  gxn_hw* hw = openOne(gxn_qoxd);
  ASSERT_NE(hw, nullptr);
  UINT16 word = 0;
  EXPECT_EQ(gxn_read_flash_data_qoxa(hw, 0, 3, &word), GXN_ERR_NVM);
  EXPECT_EQ(gxn_read_flash_data_qoxa(hw, 0x1000000, 1, &word), GXN_ERR_NVM);
  EXPECT_EQ(gxn_read_flash_word_qoxa(hw, 0, nullptr), GXN_ERR_NVM);
  const UINT32 spare = 2 * (kBankWords - 1);  // erased in bank 0
  EXPECT_EQ(gxn_write_flash_data_qoxa(hw, spare, 2, 0xFFFF), GXN_SUCCESS);
  EXPECT_EQ(gxn_write_flash_data_qoxa(hw, spare, 1, 0x100), GXN_ERR_NVM);
  EXPECT_EQ(gxn_write_flash_byte_qoxa(hw, spare, 0x5A), GXN_SUCCESS);
  UINT8 byte = 0;
  EXPECT_EQ(gxn_read_flash_byte_qoxa(hw, spare, &byte), GXN_SUCCESS);
  EXPECT_EQ(byte, 0x5A);
  // Outside the GbE region the master has no rights: error, retried, -1.
  EXPECT_EQ(gxn_read_flash_data_qoxa(hw, 0x2000, 1, &word), GXN_ERR_NVM);
  d.chipset->window().descriptorValid = false;
  const std::string log = layerLog([&] { EXPECT_EQ(gxn_read_flash_byte_qoxa(hw, 0, &byte), GXN_ERR_NVM); });
  EXPECT_NE(log.find("gxn_flash_cycle_init_qoxa: Flash descriptor invalid.  SW Sequencing must be used.\n"),
            std::string::npos);
}

TEST_F(ChipsetNvm, AnotherMasterBusyForAWhileIsWaitedFor) {
  gxn_hw* hw = openOne(gxn_qoxd);
  ASSERT_NE(hw, nullptr);
  d.chipset->window().busyElsewhereFor(2 * sim::kMillisecond);
  const uint64_t start = now();
  UINT8 byte = 0;
  EXPECT_EQ(gxn_read_flash_byte_qoxa(hw, 0, &byte), GXN_SUCCESS);
  EXPECT_EQ(byte, 0x00);
  EXPECT_GE(now() - start, 2 * sim::kMillisecond);
}

// The bank erase ran one cycle for any granule above 256 bytes, which left
// a bank larger than the granule partly unerased under the commit, and one
// granule larger than the bank erased the other bank with it.
TEST_F(ChipsetNvm, TheBankEraseCoversTheBankInGranulesAndNeverTheOtherBank) {
  struct Case {
    const char* what;
    unsigned granule;
    UINT32 lastSector;  // the region starts at sector 0x10
    int32_t result;
    unsigned erases;
    UINT32 step;
  };
  const Case cases[] = {
      {"256 B, 4 KiB bank", 0, 0x11, GXN_SUCCESS, 16, 256},
      {"4 KiB, 4 KiB bank", 1, 0x11, GXN_SUCCESS, 1, 4096},
      {"4 KiB, 16 KiB bank", 1, 0x17, GXN_SUCCESS, 4, 4096},
      {"8 KiB, 4 KiB bank", 2, 0x11, GXN_ERR_NVM, 0, 0},
      {"64 KiB, 32 KiB bank", 3, 0x1F, GXN_ERR_NVM, 0, 0},
      {"8 KiB, 12 KiB bank", 2, 0x15, GXN_ERR_NVM, 0, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    sim::GxnOptions o = chipsetOf(kindOf(gxn_qoxd), i);
    o.chipset.eraseGranule = cases[i].granule;
    o.chipset.lastSector = cases[i].lastSector;
    devices_.push_back(addGxn(o));
  }
  forEachCase(cases, [&](const Case& c, OXL_ADAPTER_HANDLE h) {
    const std::vector<uint16_t> valid = bank(0);
    d.chipset->window().cycles.clear();
    EXPECT_EQ(gxn_erase_flash_bank_qoxa(hwOf(h), 1), c.result);
    std::vector<UINT32> addresses;
    for (const sim::GbeFlashCycle& cycle : d.chipset->window().cycles) addresses.push_back(cycle.address);
    ASSERT_EQ(addresses.size(), c.erases);
    const UINT32 bank1 = d.chipset->bankBase(1);
    for (size_t j = 0; j < addresses.size(); ++j) EXPECT_EQ(addresses[j], bank1 + j * c.step) << j;
    EXPECT_EQ(bank(0), valid);
  });
}

// Failed erase cycles are counted over the whole bank: nine are tried again
// (the same granule each time), the tenth ends the erase.
TEST_F(ChipsetNvm, TheBankEraseGivesUpAtItsTenthFailedCycle) {
  struct Case {
    const char* what;
    unsigned failures;
    int32_t result;
    unsigned erases;  // cycles run, failed ones with them
  };
  const Case cases[] = {
      {"nine failures", 9, GXN_SUCCESS, 16 + 9},
      {"ten failures", 10, GXN_ERR_NVM, 10},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    sim::GxnOptions o = chipsetOf(kindOf(gxn_qoxd), i);
    o.chipset.eraseGranule = 0;  // sixteen 256-byte steps a bank
    devices_.push_back(addGxn(o));
  }
  forEachCase(cases, [&](const Case& c, OXL_ADAPTER_HANDLE h) {
    d.chipset->window().cycles.clear();
    d.chipset->window().failNextCycles(c.failures);
    EXPECT_EQ(gxn_erase_flash_bank_qoxa(hwOf(h), 1), c.result);
    EXPECT_EQ(cycles('e'), c.erases);
    d.chipset->window().failNextCycles(0);
  });
}

// Without the window (the adapter opened without its flash) the layer read
// its flash registers at address 0; a reset's configuration wait reached it.
TEST_F(ChipsetNvm, WithoutTheWindowFlashCyclesFailInsteadOfReachingAddressZero) {
  gxn_hw* hw = openOne(gxn_qoxe);
  ASSERT_NE(hw, nullptr);
  UINT8* window = hw->flash_address;
  hw->flash_address = nullptr;
  UINT8 byte = 0;
  EXPECT_EQ(gxn_read_flash_byte_qoxa(hw, 0x27, &byte), GXN_ERR_NVM);
  EXPECT_EQ(gxn_erase_flash_bank_qoxa(hw, 1), GXN_ERR_NVM);
  const std::string log = layerLog([&] { EXPECT_EQ(gxn_get_cfg_done_qoxa(hw), GXN_ERR_CONFIG); });
  EXPECT_NE(log.find("gxn_get_cfg_done_qoxa: EEPROM not present\n"), std::string::npos);
  EXPECT_EQ(gxn_init_nvm_params_qoxa(hw), GXN_ERR_CONFIG);
  hw->flash_address = window;
}

}  // namespace
}  // namespace oxltest
