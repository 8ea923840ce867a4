// NVM checksums of each generation against images built from declarations:
// the generic walk and the later generations' rule, validation and update,
// the flash update that commits the words, and a sum cut short by a failed
// read, which is never written.
#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "sim/models/zorbe_nvm_image.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

constexpr UINT32 kWords = 0x800;

// Words 0-0x3E, and blocks at pointers 3 (summed by both rules), 4 (only by
// the generic one), 7 (reaching the last word: summed only to the end by the
// generic rule), 9, 14 (the last pointer either rule follows) and 15 (which
// neither follows); the other pointers absent.
sim::ZorbeNvmImage declared(sim::ZorbeChecksumRule rule) {
  sim::ZorbeNvmImage image;
  image.size = kWords;
  image.rule = rule;
  for (UINT16 i = 0; i < 0x3F; ++i) image.words.push_back({i, static_cast<UINT16>(0x0101 * i + 7)});
  for (UINT16 p = 3; p <= 14; ++p) image.words.push_back({p, 0xFFFF});
  image.blocks = {
      {3, 0x100, {4, 0x1111, 0x2222, 0x3333, 0x4444}},
      {4, 0x200, {2, 0x5555, 0x6666}},
      {7, kWords - 3, {8, 0x7777, 0x8888}},
      {9, 0x300, {1, 0x9999}},
      {14, 0x400, {2, 0xAAAA, 0xBBBB}},
      {15, 0x500, {1, 0xCCCC}},
  };
  return image;
}

class ZorbeChecksum : public ZorbeTest {
 protected:
  sim::ZorbeAdapter addImage(UINT16 id, const std::vector<UINT16>& words, std::function<void(sim::ZorbeSetup&)> tweak = {}) {
    sim::ZorbeSetup s = setup(id);
    s.model.nvmWords = kWords;
    s.model.nvm = words;
    if (tweak) tweak(s);
    return addZorbe(s);
  }
  // EERD stops finishing after `reads` more commands.
  void failEerdAfter(const sim::ZorbeAdapter& a, unsigned reads) {
    auto left = std::make_shared<unsigned>(reads);
    a.model->registers.onCommand(sim::kZorbeEerd, [left](uint32_t) {
      if (*left > 0) --*left;
    });
    a.model->registers.onRead(sim::kZorbeEerd, [left](uint32_t value) { return *left == 0 ? value & ~2u : value; });
  }
};

TEST_F(ZorbeChecksum, EachGenerationSumsByItsRuleAndValidatesAndUpdatesWordThreeF) {
  struct Case {
    UINT16 id;
    sim::ZorbeChecksumRule rule;
  };
  const Case cases[] = {{kQxa, sim::ZorbeChecksumRule::Generic},
                        {kQxb, sim::ZorbeChecksumRule::Generic},
                        {kQxc, sim::ZorbeChecksumRule::Qxc},
                        {kQxd, sim::ZorbeChecksumRule::Qxc}};
  std::vector<sim::ZorbeAdapter> adapters;
  std::vector<std::vector<UINT16>> images;
  for (const Case& c : cases) {
    images.push_back(sim::buildZorbeNvm(declared(c.rule)));
    adapters.push_back(addImage(c.id, images.back()));
  }
  // The rules differ on this image.
  ASSERT_NE(sim::zorbeNvmChecksum(images[0], sim::ZorbeChecksumRule::Generic),
            sim::zorbeNvmChecksum(images[0], sim::ZorbeChecksumRule::Qxc));
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  for (size_t i = 0; i < adapters.size(); ++i) {
    sim::ZorbeModel& m = *adapters[i].model;
    const UINT16 good = images[i][0x3F];
    OXL_ADAPTER_HANDLE handle = open(adapters[i]);
    ASSERT_NE(handle, nullptr);
    zorbe_hw* h = hw(handle);
    UINT16 checksum = 0;
    EXPECT_EQ(zorbe_validate_eeprom_checksum(h, &checksum), 0) << i;
    EXPECT_EQ(checksum, good);
    // A changed block word: the stored word no longer matches; the out
    // value is the calculated one.
    m.nvm->words[0x101] ^= 0x00F0;
    const UINT16 expected = sim::zorbeNvmChecksum(m.nvm->words, cases[i].rule);
    EXPECT_EQ(zorbe_validate_eeprom_checksum(h, &checksum), ZORBE_ERR_NVM_CHECKSUM);
    EXPECT_EQ(checksum, expected);
    EXPECT_EQ(zorbe_validate_eeprom_checksum(h, nullptr), ZORBE_ERR_NVM_CHECKSUM);
    EXPECT_EQ(zorbe_update_eeprom_checksum(h), 0);
    EXPECT_EQ(m.nvm->words[0x3F], expected);
    EXPECT_EQ(zorbe_validate_eeprom_checksum(h, nullptr), 0);
    // The later generations commit the words with a flash update.
    EXPECT_EQ(m.flashUpdates, i >= 2 ? 1u : 0u);
    if (i >= 2) {
      EXPECT_EQ(m.flash[0x3F], expected);
    }
    release(handle);
  }
  EXPECT_FALSE(adapters[3].model->flsw->log.empty());
}

TEST_F(ZorbeChecksum, WithoutBlocksTheSumIsThatOfTheFirstWords) {
  std::vector<UINT16> words(kWords, 0xFFFF);
  UINT16 sum = 0;
  for (UINT16 i = 0; i < 0x3F; ++i) sum = static_cast<UINT16>(sum + (words[i] = static_cast<UINT16>(i * 3)));
  for (UINT16 p = 3; p <= 14; ++p) sum = static_cast<UINT16>(sum - p * 3 + (words[p] = 0xFFFF));
  const sim::ZorbeAdapter a = addImage(kQxb, words);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_ADAPTER_HANDLE handle = open(a);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(hw(handle)->eeprom.ops.calc_checksum(hw(handle)), static_cast<UINT16>(0xBABA - sum));
}

// First qxc silicon updates the second sector as well when it is valid.
TEST_F(ZorbeChecksum, TheFlashUpdateRunsTwiceOnFirstSiliconWithASecondSector) {
  const std::vector<UINT16> image = sim::buildZorbeNvm(declared(sim::ZorbeChecksumRule::Qxc));
  struct Case {
    UINT8 revision;
    bool sector1;
    unsigned updates;
  };
  const Case cases[] = {{0, true, 2}, {0, false, 1}, {1, true, 1}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases)
    adapters.push_back(addImage(kQxc, image, [&](sim::ZorbeSetup& s) {
      s.function.revision = c.revision;
      s.model.sector1Valid = c.sector1;
    }));
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  for (size_t i = 0; i < adapters.size(); ++i) {
    OXL_ADAPTER_HANDLE handle = open(adapters[i]);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(zorbe_update_eeprom_checksum(hw(handle)), 0);
    EXPECT_EQ(adapters[i].model->flashUpdates, cases[i].updates) << i;
    release(handle);
  }
}

// A flash update that never finishes: the update fails with -1, after the
// longer wait of an FPGA build.
TEST_F(ZorbeChecksum, AFlashUpdateThatNeverEndsFails) {
  const std::vector<UINT16> image = sim::buildZorbeNvm(declared(sim::ZorbeChecksumRule::Qxc));
  const sim::ZorbeAdapter silicon = addImage(kQxc, image, [](sim::ZorbeSetup& s) { s.model.flashUpdateStuck = true; });
  sim::ZorbeSetup fpga = setup(ZORBE_FPGA_DEVICE_IDS[1]);
  fpga.model.nvmWords = kWords;
  fpga.model.nvm = image;
  fpga.model.flashUpdateStuck = true;
  const sim::ZorbeAdapter board = addZorbe(fpga);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  struct Case {
    const sim::ZorbeAdapter* adapter;
    uint64_t atLeast;
  };
  const Case cases[] = {{&silicon, 20000 * 5 * sim::kMicrosecond}, {&board, 20000 * 150 * sim::kMillisecond}};
  for (const Case& c : cases) {
    OXL_ADAPTER_HANDLE handle = open(*c.adapter);
    ASSERT_NE(handle, nullptr);
    const uint64_t before = machine.clock().now();
    EXPECT_EQ(zorbe_update_eeprom_checksum(hw(handle)), ZORBE_ERR_NVM);
    EXPECT_GE(machine.clock().now() - before, c.atLeast);
    EXPECT_EQ(c.adapter->model->swFwSync->software(), 0u);
    release(handle);
  }
}

// A read that fails inside the sum: nothing is written and the update and
// the validation say the NVM could not be read.
TEST_F(ZorbeChecksum, ASumCutShortByAFailedReadIsNeverWritten) {
  const std::vector<UINT16> generic = sim::buildZorbeNvm(declared(sim::ZorbeChecksumRule::Generic));
  const std::vector<UINT16> later = sim::buildZorbeNvm(declared(sim::ZorbeChecksumRule::Qxc));
  const sim::ZorbeAdapter qxa = addImage(kQxa, generic);
  const sim::ZorbeAdapter qxc = addImage(kQxc, later);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  for (const sim::ZorbeAdapter* a : {&qxa, &qxc}) {
    OXL_ADAPTER_HANDLE handle = open(*a);
    ASSERT_NE(handle, nullptr);
    a->model->nvm->words[0x3F] ^= 1;
    const std::vector<UINT16> before = a->model->nvm->words;
    // Word 0 and twenty words of the sum read, then EERD stops.
    failEerdAfter(*a, 21);
    EXPECT_EQ(zorbe_update_eeprom_checksum(hw(handle)), ZORBE_ERR_NVM);
    EXPECT_EQ(a->model->nvm->words, before);
    EXPECT_EQ(a->model->eewr->writesDone, 0u);
    EXPECT_TRUE(a->model->spi == nullptr || a->model->spi->frames.empty());
    EXPECT_EQ(a->model->flashUpdates, 0u);
    EXPECT_EQ(a->model->swFwSync->software(), 0u);
    release(handle);
  }
}

TEST_F(ZorbeChecksum, AValidationCutShortFailsAsAReadNotAsAMismatch) {
  const sim::ZorbeAdapter a = addImage(kQxc, sim::buildZorbeNvm(declared(sim::ZorbeChecksumRule::Qxc)));
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_ADAPTER_HANDLE handle = open(a);
  ASSERT_NE(handle, nullptr);
  failEerdAfter(a, 70);
  UINT16 checksum = 0x1234;
  EXPECT_EQ(zorbe_validate_eeprom_checksum(hw(handle), &checksum), ZORBE_ERR_NVM);
  EXPECT_EQ(checksum, 0x1234);
}

}  // namespace
}  // namespace oxltest
