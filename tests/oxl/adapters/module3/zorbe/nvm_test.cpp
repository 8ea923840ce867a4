// The NVM paths of each generation through the layer's dispatchers on an
// opened adapter: qxc's EERD and EEWR under the register semaphore, qxb's
// SPI part before its parameters are read and EERD after, qxa's SPI writes,
// qxd's FLSW writes; the bounds of every transfer, the semaphores against
// the firmware and other drivers, and time-outs.
#include <array>
#include <numeric>

#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

constexpr UINT32 kWords = 0x800;

std::vector<UINT16> counting(UINT32 words) {
  std::vector<UINT16> image(words);
  std::iota(image.begin(), image.end(), UINT16{0x1000});
  return image;
}

class ZorbeNvm : public ZorbeModeTest {
 protected:
  sim::ZorbeAdapter addWithImage(UINT16 id, std::function<void(sim::ZorbeSetup&)> tweak = {}) {
    sim::ZorbeSetup s = setup(id);
    s.model.nvmWords = kWords;
    s.model.nvm = counting(kWords);
    if (tweak) tweak(s);
    return addZorbe(s);
  }
  std::array<sim::ZorbeAdapter, 4> addEachGeneration() {
    return {addWithImage(kQxa), addWithImage(kQxb), addWithImage(kQxc), addWithImage(kQxd)};
  }
  // Nothing of the semaphores is left taken.
  static void expectReleased(const sim::ZorbeModel& m) {
    EXPECT_EQ(m.swFwSync->software(), 0u);
    EXPECT_EQ(m.registers.value(sim::kZorbeSwsm) & 3, 0u);
    EXPECT_EQ(m.registers.value(sim::kZorbeSwFwSyncRegister) & 0x80000000, 0u);
    EXPECT_EQ(m.registers.value(sim::kZorbeEec) & sim::kZorbeEecReq, 0u);
  }
};

TEST_P(ZorbeNvm, EachGenerationReadsAndWritesOnItsPathAndLetsTheSemaphoresGo) {
  const auto [qxa, qxb, qxc, qxd] = addEachGeneration();
  ASSERT_EQ(startInMode(), 0u);
  for (const sim::ZorbeAdapter* a : {&qxa, &qxb, &qxc, &qxd}) {
    const sim::ZorbeModel& m = *a->model;
    OXL_ADAPTER_HANDLE handle = open(*a);
    ASSERT_NE(handle, nullptr);
    zorbe_hw* h = hw(handle);
    UINT16 word = 0;
    ASSERT_EQ(zorbe_read_eeprom(h, 0x123, &word), 0);
    EXPECT_EQ(word, 0x1123);
    UINT16 words[3] = {};
    ASSERT_EQ(zorbe_read_eeprom_buffer(h, kWords - 3, 3, words), 0);
    EXPECT_EQ(words[2], 0x1000 + kWords - 1);
    ASSERT_EQ(zorbe_write_eeprom(h, 0x40, 0xBEEF), 0);
    UINT16 block[3] = {0xA1, 0xA2, 0xA3};
    ASSERT_EQ(zorbe_write_eeprom_buffer(h, 0x7FD, 3, block), 0);
    EXPECT_EQ(m.nvm->words[0x40], 0xBEEF);
    EXPECT_EQ(m.nvm->words[0x7FF], 0xA3);
    ASSERT_EQ(zorbe_read_eeprom(h, 0x40, &word), 0);
    EXPECT_EQ(word, 0xBEEF);
    expectReleased(m);
    release(handle);
  }
  // The first generation reads through EERD and writes on the SPI pins.
  EXPECT_EQ(qxa.model->eerd->readsDone, 5u);
  EXPECT_EQ(qxa.model->spi->frameTexts(0).front(), "05");
  EXPECT_EQ(qxa.model->eewr->writesDone, 0u);
  // The second's first read takes the SPI path, which reads the parameters.
  EXPECT_EQ(qxb.model->eerd->readsDone, 4u);
  EXPECT_EQ(qxb.model->spi->frameTexts(0)[1], "03 02 46");
  // The third writes through EEWR, the fourth through FLSW.
  EXPECT_EQ(qxc.model->eewr->writesDone, 4u);
  EXPECT_EQ(qxd.model->eewr->writesDone, 0u);
  EXPECT_EQ(qxd.model->flsw->log.front(), "write 0x80 2");
}

// A transfer must lie inside the NVM, every word of it: one past the end
// reads and writes nothing.
TEST_P(ZorbeNvm, TransfersStayInsideTheNvm) {
  const auto [qxa, qxb, qxc, qxd] = addEachGeneration();
  ASSERT_EQ(startInMode(), 0u);
  for (const sim::ZorbeAdapter* a : {&qxa, &qxb, &qxc, &qxd}) {
    const std::vector<UINT16> before = a->model->nvm->words;
    OXL_ADAPTER_HANDLE handle = open(*a);
    ASSERT_NE(handle, nullptr);
    zorbe_hw* h = hw(handle);
    UINT16 words[4] = {1, 2, 3, 4};
    UINT16 word = 0;
    EXPECT_EQ(zorbe_read_eeprom(h, 0, &word), 0);  // the parameters are read
    EXPECT_EQ(zorbe_read_eeprom_buffer(h, 0, 0, words), ZORBE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(zorbe_write_eeprom_buffer(h, 0, 0, words), ZORBE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(zorbe_read_eeprom(h, kWords, &word), ZORBE_ERR_NVM);
    EXPECT_EQ(zorbe_write_eeprom(h, kWords, 0), ZORBE_ERR_NVM);
    EXPECT_EQ(zorbe_read_eeprom_buffer(h, kWords - 3, 4, words), ZORBE_ERR_NVM);
    EXPECT_EQ(zorbe_write_eeprom_buffer(h, kWords - 3, 4, words), ZORBE_ERR_NVM);
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(a->model->nvm->words, before);
    release(handle);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbeNvm, OXL_ALL_MODES);

class ZorbeSemaphores : public ZorbeNvm {};

// The firmware holds the NVM a while: the read waits for it and never
// claims over it; held for good, the resource is refused (-16) without
// being taken, from the firmware as from the hardware. Let go during the
// last round's wait, it is taken by the look that follows the rounds.
// Either way nothing of the semaphores stays taken.
TEST_P(ZorbeSemaphores, TheRegisterSemaphoreWaitsForTheFirmwareAndNeverTakesWhatItHolds) {
  struct Case {
    uint64_t holdNs;  // kForever: for good
    bool hardware;
    int32_t result;
  };
  const Case cases[] = {{20 * sim::kMillisecond, false, 0},
                        {199 * 5 * sim::kMillisecond + 2500 * sim::kMicrosecond, false, 0},
                        {sim::FirmwareHold::kForever, false, ZORBE_ERR_SWFW_SYNC},
                        {sim::FirmwareHold::kForever, true, ZORBE_ERR_SWFW_SYNC}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (size_t i = 0; i < std::size(cases); ++i) adapters.push_back(addWithImage(kQxc));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < adapters.size(); ++i) {
    const Case& c = cases[i];
    sim::ZorbeModel& m = *adapters[i].model;
    OXL_ADAPTER_HANDLE handle = open(adapters[i]);
    ASSERT_NE(handle, nullptr);
    if (c.hardware)
      m.swFwSync->setHardwareClaims(0x10);
    else
      m.swFwSync->firmwareHolds({machine.clock().now(), c.holdNs, 1});
    machine.clock().advanceBy(sim::kMicrosecond);
    UINT16 word = 0;
    const uint64_t before = machine.clock().now();
    EXPECT_EQ(zorbe_read_eeprom(hw(handle), 5, &word), c.result) << i;
    EXPECT_EQ(m.swFwSync->claimsOverFirmware, 0u);
    EXPECT_EQ(m.swFwSync->software(), 0u);
    if (c.result == 0) {
      EXPECT_EQ(word, 0x1005);
      EXPECT_GE(machine.clock().now() - before, 19 * sim::kMillisecond);
    } else {
      EXPECT_GE(machine.clock().now() - before, 200 * 5 * sim::kMillisecond);
    }
    expectReleased(m);
    release(handle);
  }
}

// A refusal after the rounds leaves REGSMP free: once the firmware lets go
// the next read gets the NVM at once.
TEST_P(ZorbeSemaphores, AfterARefusalTheNextReadGetsTheNvmOnceTheFirmwareLetsGo) {
  const sim::ZorbeAdapter a = addWithImage(kQxc);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = open(a);
  ASSERT_NE(handle, nullptr);
  a.model->swFwSync->firmwareHolds({machine.clock().now(), 1100 * sim::kMillisecond, 1});
  machine.clock().advanceBy(sim::kMicrosecond);
  UINT16 word = 0;
  ASSERT_EQ(zorbe_read_eeprom(hw(handle), 5, &word), ZORBE_ERR_SWFW_SYNC);
  EXPECT_EQ(a.model->registers.value(sim::kZorbeSwFwSyncRegister) & 0x80000000, 0u);
  machine.clock().advanceBy(200 * sim::kMillisecond);
  const uint64_t before = machine.clock().now();
  EXPECT_EQ(zorbe_read_eeprom(hw(handle), 5, &word), 0);
  EXPECT_EQ(word, 0x1005);
  EXPECT_LT(machine.clock().now() - before, sim::kMillisecond);
  expectReleased(*a.model);
}

// A release whose semaphore cannot be had leaves SW_FW_SYNC alone and the
// other holder's semaphore with it; the claim goes with the next release.
TEST_P(ZorbeSemaphores, AReleaseWithoutTheSemaphoreChangesNothing) {
  struct Case {
    UINT16 id;
    bool firmware;  // the firmware holds SWESMBI, else another driver SMBI
  };
  const Case cases[] = {{kQxb, true}, {kQxc, false}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) adapters.push_back(addWithImage(c.id));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < adapters.size(); ++i) {
    sim::ZorbeModel& m = *adapters[i].model;
    OXL_ADAPTER_HANDLE handle = open(adapters[i]);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(zorbe_acquire_swfw_semaphore(hw(handle), 1), 0) << i;
    if (cases[i].firmware)
      m.swsm->firmwareHolds({machine.clock().now(), 500 * sim::kMillisecond, 1});
    else
      m.swsm->holdSmbiElsewhere();
    machine.clock().advanceBy(sim::kMicrosecond);
    zorbe_release_swfw_semaphore(hw(handle), 1);
    EXPECT_EQ(m.swFwSync->software(), 1u) << i;
    if (!cases[i].firmware) {
      EXPECT_EQ(m.registers.value(sim::kZorbeSwsm) & 1, 1u) << i;
      m.registers.write32(sim::kZorbeSwsm, 0);  // the other driver lets go
    }
    machine.clock().advanceBy(500 * sim::kMillisecond);
    zorbe_release_swfw_semaphore(hw(handle), 1);
    expectReleased(m);
    release(handle);
  }
}

// A software claim nobody gives back is dropped, and the request refused.
TEST_P(ZorbeSemaphores, AStaleSoftwareClaimIsDroppedAndTheRequestRefused) {
  const sim::ZorbeAdapter a = addWithImage(kQxc);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = open(a);
  ASSERT_NE(handle, nullptr);
  sim::NicRegisters& r = a.model->registers;
  // Another agent takes REGSMP, claims the NVM and gives REGSMP back.
  const uint32_t sync = r.read32(sim::kZorbeSwFwSyncRegister);
  r.write32(sim::kZorbeSwFwSyncRegister, sync | 0x80000001);
  r.write32(sim::kZorbeSwFwSyncRegister, (sync | 1) & ~0x80000000u);
  EXPECT_EQ(zorbe_acquire_swfw_semaphore(hw(handle), 1), ZORBE_ERR_SWFW_SYNC);
  EXPECT_EQ(a.model->swFwSync->software(), 0u);
  EXPECT_EQ(zorbe_acquire_swfw_semaphore(hw(handle), 1), 0);
  zorbe_release_swfw_semaphore(hw(handle), 1);
}

// The first generations' SWSM: SMBI another driver never gives back is
// taken back after the wait; SWESMBI the firmware holds refuses the NVM.
TEST_P(ZorbeSemaphores, TheSoftwareSemaphoreOutwaitsADriverButNotTheFirmware) {
  const sim::ZorbeAdapter driver = addWithImage(kQxb);
  const sim::ZorbeAdapter firmware = addWithImage(kQxb);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE first = open(driver);
  OXL_ADAPTER_HANDLE second = open(firmware);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  driver.model->swsm->holdSmbiElsewhere();
  UINT16 word = 0;
  const uint64_t before = machine.clock().now();
  EXPECT_EQ(zorbe_read_eeprom(hw(first), 7, &word), 0);
  EXPECT_EQ(word, 0x1007);
  EXPECT_GE(machine.clock().now() - before, 2000 * 50 * sim::kMicrosecond);
  firmware.model->swsm->firmwareHolds({machine.clock().now(), sim::FirmwareHold::kForever, 1});
  machine.clock().advanceBy(sim::kMicrosecond);
  EXPECT_EQ(zorbe_read_eeprom(hw(second), 7, &word), ZORBE_ERR_SWFW_SYNC);
  expectReleased(*firmware.model);
}

// The EEPROM grant withheld (the firmware is on the pins): no SPI access,
// and the NVM resource goes back.
TEST_P(ZorbeSemaphores, AWithheldGrantFailsTheSpiAccessAndReleasesTheResource) {
  const sim::ZorbeAdapter a = addWithImage(kQxb);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = open(a);
  ASSERT_NE(handle, nullptr);
  a.model->registers.withholdGrant(sim::kZorbeEec, true);
  EXPECT_EQ(zorbe_write_eeprom(hw(handle), 3, 0x55), ZORBE_ERR_NVM);
  EXPECT_TRUE(a.model->spi->frames.empty());
  expectReleased(*a.model);
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbeSemaphores, OXL_ALL_MODES);

class ZorbeNvmPaths : public ZorbeNvm {};

// EERD that never finishes times out with -1 and gives the resource back.
TEST_P(ZorbeNvmPaths, AStuckRegisterPathTimesOut) {
  const sim::ZorbeAdapter a = addWithImage(kQxc, [](sim::ZorbeSetup& s) { s.model.nvmStuck = true; });
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = open(a);
  ASSERT_NE(handle, nullptr);
  UINT16 word = 0xAAAA;
  EXPECT_EQ(zorbe_read_eeprom(hw(handle), 1, &word), ZORBE_ERR_NVM);
  EXPECT_EQ(word, 0xAAAA);
  expectReleased(*a.model);
}

// The SPI part's page is found out on the first write of more than 128
// words; a read-back that cannot be a page leaves one word per cycle (and
// the part that took nothing refuses the write).
TEST_P(ZorbeNvmPaths, TheSpiPageSizeIsDetectedAndAnImpossibleOneRefused) {
  const sim::ZorbeAdapter part = addWithImage(kQxa, [](sim::ZorbeSetup& s) { s.model.spiPageBytes = 32; });
  const sim::ZorbeAdapter guarded = addWithImage(kQxa);
  guarded.model->nvm->words[0x100] = 0xFFFF;
  guarded.model->nvm->writeProtected = true;
  ASSERT_EQ(startInMode(), 0u);
  std::vector<UINT16> data(200);
  std::iota(data.begin(), data.end(), UINT16{0x7000});
  OXL_ADAPTER_HANDLE handle = open(part);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(zorbe_write_eeprom_buffer(hw(handle), 0x100, 200, data.data()), 0);
  EXPECT_EQ(hw(handle)->eeprom.word_page_size, 16);
  EXPECT_EQ(std::vector<UINT16>(part.model->nvm->words.begin() + 0x100, part.model->nvm->words.begin() + 0x100 + 200),
            data);
  OXL_ADAPTER_HANDLE other = open(guarded);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(zorbe_write_eeprom_buffer(hw(other), 0x100, 200, data.data()), ZORBE_ERR_FLSW_PROTECTED);
  EXPECT_EQ(hw(other)->eeprom.word_page_size, 0);
}

// A part whose write cycle outlasts the layer's 10 ms wait is still busy
// when the write is read back: the read waits on the status register's
// busy bit (the part's model reports a command while busy).
TEST_P(ZorbeNvmPaths, TheReadBackOfASlowWriteWaitsForThePart) {
  const sim::ZorbeAdapter a =
      addWithImage(kQxa, [](sim::ZorbeSetup& s) { s.model.spiWriteNs = 25 * sim::kMillisecond; });
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = open(a);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(zorbe_write_eeprom(hw(handle), 0x40, 0x1234), 0);
  EXPECT_EQ(a.model->nvm->words[0x40], 0x1234);
}

// An 8-bit-address part takes address bit 8 in the opcode.
TEST_P(ZorbeNvmPaths, AnEightBitPartGetsTheNinthAddressBitInTheOpcode) {
  const sim::ZorbeAdapter a = addWithImage(kQxa, [](sim::ZorbeSetup& s) {
    s.model.spiAddressBits = 8;
    s.model.nvmWords = 256;
    s.model.nvm.resize(256);
  });
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = open(a);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(zorbe_write_eeprom(hw(handle), 0x90, 0x1234), 0);
  ASSERT_EQ(zorbe_write_eeprom(hw(handle), 0x10, 0x5678), 0);
  EXPECT_EQ(a.model->nvm->words[0x90], 0x1234);
  EXPECT_EQ(a.model->nvm->words[0x10], 0x5678);
  const std::vector<std::string> frames = a.model->spi->frameTexts(0);
  EXPECT_NE(std::find(frames.begin(), frames.end(), "0a 20 34 12"), frames.end());
  EXPECT_NE(std::find(frames.begin(), frames.end(), "02 20 78 56"), frames.end());
}

// FLSW: a write into the protected range is refused with -37 and changes
// nothing; without FLA bit 6 the fourth generation writes through EEWR.
TEST_P(ZorbeNvmPaths, TheFlswWriterStopsAtTheProtectedRange) {
  const sim::ZorbeAdapter flsw = addWithImage(kQxd, [](sim::ZorbeSetup& s) {
    s.model.flswProtectedStart = 0x200;
    s.model.flswProtectedEnd = 0x400;
  });
  const sim::ZorbeAdapter eewr = addWithImage(kQxd, [](sim::ZorbeSetup& s) { s.model.flswNvm = false; });
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = open(flsw);
  ASSERT_NE(handle, nullptr);
  // The parameters, read by the first access, bring in the FLSW writers.
  UINT16 word = 0;
  ASSERT_EQ(zorbe_read_eeprom(hw(handle), 0, &word), 0);
  UINT16 words[2] = {0x1111, 0x2222};
  EXPECT_EQ(zorbe_write_eeprom_buffer(hw(handle), 0xFF, 2, words), ZORBE_ERR_FLSW_PROTECTED);
  EXPECT_EQ(flsw.model->nvm->words[0xFF], 0x1111);  // the word before the range is written
  EXPECT_EQ(flsw.model->nvm->words[0x100], 0x1100);
  expectReleased(*flsw.model);
  OXL_ADAPTER_HANDLE other = open(eewr);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(zorbe_read_eeprom(hw(other), 0, &word), 0);
  EXPECT_EQ(zorbe_write_eeprom(hw(other), 0x100, 0x3333), 0);
  EXPECT_EQ(eewr.model->nvm->words[0x100], 0x3333);
  EXPECT_EQ(eewr.model->eewr->writesDone, 1u);
  EXPECT_TRUE(eewr.model->flsw->log.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbeNvmPaths, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
