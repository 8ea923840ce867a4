// The on-board NVM flash of library types 30 and 31 on their own adapters,
// through the public flash calls: shared and protected, configured from
// FLOP and EECD, identified by trial only when allowed (and then the NVM and
// the touched sectors come back as they were), a chip on FLA with the
// register-set opcodes loaded, and type 31's erase and writer that keep the
// first 8 KiB.
#include <algorithm>
#include <map>
#include <vector>

#include "oxl/adapters/module0/gxm_card_flash.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_ids.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

constexpr uint32_t kEecd = 0x00010;
constexpr uint32_t kFlop = 0x0103C;
constexpr uint32_t kFlashBytes = 0x100000;
constexpr uint32_t kTouched = 0x2000;  // the two sectors a commit reaches
constexpr OXL_STATUS kNoFlash = OxlCodeValue(OXL_CODE_FLASH_DOES_NOT_EXIST);
const std::map<uint8_t, uint32_t> kSst = {{0x20, 4096}};

// 2048 NVM words (0x50 in use) as the layer writes them (word 0x1B bits
// 6-9 clear, 0x19 bit 12 set, 0x4A bit 5 clear); word 0x23 keeps probe
// byte 0x46 written.
std::vector<uint16_t> nvm() {
  std::vector<uint16_t> words(2048, 0xFFFF);
  for (size_t w = 0; w < 0x50; ++w) words[w] = static_cast<uint16_t>(0x1100 + w * 3);
  words[0x1B] = 0x1011;
  return words;
}

struct Flash {
  unsigned type;
  bool unprotected;  // EECD bit 25
  bool nvmValid;     // EECD bit 8
  uint8_t deviceOpcode = 0;
  uint8_t sectorOpcode = 0;
  std::map<uint8_t, uint32_t> partOpcodes = kSst;
};

sim::GxnOptions onBoard(const Flash& f) {
  sim::GxnOptions o = gxnOf(f.type);
  o.msixVectors = 4;  // the third memory BAR type 31's flash detection asks for
  o.server.eepromWords = 2048;
  o.server.nvm = nvm();
  o.server.eepromPresent = f.nvmValid;
  o.pcie.onBoardFlash = true;
  o.pcie.flash.flashBytes = kFlashBytes;
  o.pcie.flash.unprotected = f.unprotected;
  o.pcie.flash.deviceOpcode = f.deviceOpcode;
  o.pcie.flash.flopOpcode = f.sectorOpcode;
  o.pcie.flash.sectorOpcodes = f.partOpcodes;
  return o;
}

class OnBoardFlashIdentity : public GxnSideBySideTest {
 protected:
  // The flash holds the NVM at its start and other data in the next sector.
  std::vector<OXL_ADAPTER_HANDLE> openFlashes(const std::vector<Flash>& flashes) {
    std::vector<sim::GxnOptions> options;
    for (const Flash& f : flashes) options.push_back(onBoard(f));
    std::vector<OXL_ADAPTER_HANDLE> handles = openEach(options, GXM_INIT_FLASH | GXM_INIT_NVM);
    for (sim::GxnDevice& dev : devices) {
      std::vector<uint8_t>& bytes = *dev.onBoardFlash->flash();
      const std::vector<uint16_t> words = nvm();
      for (size_t w = 0; w < words.size(); ++w) {
        bytes[2 * w] = static_cast<uint8_t>(words[w]);
        bytes[2 * w + 1] = static_cast<uint8_t>(words[w] >> 8);
      }
      for (uint32_t b = 0x1000; b < kTouched; ++b) bytes[b] = static_cast<uint8_t>(b * 5 + 1);
    }
    return handles;
  }
  static std::vector<uint8_t> touched(sim::GxnDevice& dev) {
    const std::vector<uint8_t>& bytes = *dev.onBoardFlash->flash();
    return {bytes.begin(), bytes.begin() + kTouched};
  }
};

TEST_F(OnBoardFlashIdentity, ProtectionAndTheNvmSayHowThePartIsFound) {
  struct Case {
    const char* what;
    Flash flash;
    OXL_STATUS status;
    UINT16 id;
    UINT32 actual;
    UINT16 chipRow;  // the row the record was filled from
  };
  const Case cases[] = {
      {"30, shared and protected: the vendor's id, the part from FLOP's sector opcode",
       {gxn_qomc, false, true, 0x60, 0x20}, 0, OXL_PLATFORM_VENDOR_ID, 0x80000, 0xBF00},
      {"31, shared and protected, a PMC sector opcode", {gxn_qomd, false, true, 0x60, 0xD7}, 0,
       OXL_PLATFORM_VENDOR_ID, 0x80000, 0x9D00},
      // 2048 words: EECD size code 5, 4 KiB.
      {"30, its own flash, a valid NVM: FLOP's device opcode names the part", {gxn_qomc, true, true, 0x60, 0x20}, 0,
       0xBF86, 0x1000, 0xBF86},
      {"31, its own flash, the 0x00 device opcode", {gxn_qomd, true, true, 0x00, 0xDB}, 0, 0x2086, 0x1000, 0x2086},
      {"30, its own flash, an invalid NVM, no trial allowed: unidentified", {gxn_qomc, true, false, 0x00, 0x20},
       kNoFlash, 0xFFFF, 0, 0},
      {"31 likewise", {gxn_qomd, true, false, 0x00, 0x20}, kNoFlash, 0xFFFF, 0, 0},
  };
  std::vector<Flash> flashes;
  for (const Case& c : cases) flashes.push_back(c.flash);
  const std::vector<OXL_ADAPTER_HANDLE> handles = openFlashes(flashes);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE h = handles[i];
    sim::GxnDevice& dev = devices[i];
    const std::vector<uint8_t> before = touched(dev);
    const unsigned nvmWrites = dev.server->store().writeCycles;
    UINT16 id = 0;
    EXPECT_EQ(OxlGetFlashChipId(h, &id), c.status);
    EXPECT_EQ(id, c.id);
    const OXL_FLASH_INFORMATION& flash = h->FlashInfo;
    EXPECT_EQ(flash.ActualFlashSize, c.actual);
    if (c.chipRow != 0) {
      EXPECT_EQ(flash.FlashChipInfo.FlashId, c.chipRow);
    }
    // Identifying wrote neither the NVM nor the flash.
    EXPECT_EQ(dev.server->store().writeCycles, nvmWrites);
    EXPECT_EQ(dev.onBoardFlash->updates, 0u);
    EXPECT_EQ(touched(dev), before);
    EXPECT_EQ(dev.server->store().words, nvm());
  }
}

TEST_F(OnBoardFlashIdentity, AnAllowedTrialPutsBackTheNvmAndTheSectorsWhateverItFinds) {
  struct Case {
    const char* what;
    unsigned type;
    std::map<uint8_t, uint32_t> partOpcodes;
    OXL_STATUS status;
    UINT16 id;
    UINT32 actual;
    unsigned refused;  // the sets tried before one worked
  };
  const Case cases[] = {
      {"30, the first opcode set commits", gxn_qomc, kSst, 0, 0xBF86, kFlashBytes, 0},
      {"31, the first opcode set commits", gxn_qomd, kSst, 0, 0xBF86, kFlashBytes, 0},
      {"30, the PMC set commits", gxn_qomc, {{0xD7, 4096}}, 0, 0x9D86, kFlashBytes, 1},
      {"31, the 256-byte set commits", gxn_qomd, {{0xDB, 256}}, 0, 0x2086, kFlashBytes, 2},
      // Every commit leaves bytes 0x46 and 0x1046 as they were.
      {"30, no set commits", gxn_qomc, {{0x52, 0x8000}}, kNoFlash, 0xFFFF, 0, 3},
      {"31, no set commits", gxn_qomd, {{0xD8, 0x10000}}, kNoFlash, 0xFFFF, 0, 3},
  };
  std::vector<Flash> flashes;
  for (const Case& c : cases) flashes.push_back({c.type, true, false, 0x00, 0x20, c.partOpcodes});
  const std::vector<OXL_ADAPTER_HANDLE> handles = openFlashes(flashes);
  OxlGxmAllowFlashTrialIdentification(TRUE);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    sim::GxnDevice& dev = devices[i];
    const std::vector<uint8_t> before = touched(dev);
    UINT16 id = 0;
    EXPECT_EQ(OxlGetFlashChipId(handles[i], &id), c.status);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(handles[i]->FlashInfo.ActualFlashSize, c.actual);
    // The trial committed its image, and once more to put the NVM back.
    EXPECT_EQ(dev.onBoardFlash->commits, c.status == 0 ? 2u : 0u);
    EXPECT_EQ(dev.onBoardFlash->refusedCommits, c.refused);
    EXPECT_EQ(dev.server->store().words, nvm());
    EXPECT_EQ(touched(dev), before);
    EXPECT_EQ(dev.adapter.registers->value(kEecd) & 0x30, 0x10u);  // flash writes off again
  }
}

// Type 31 with a chip on FLA: the serial identification finds it, an
// invalid NVM has FLOP loaded from its row, and the erase and the writer
// keep the first 8 KiB.
TEST_F(OnBoardFlashIdentity, TypeThirtyOneKeepsTheFirstEightKiBOfItsChip) {
  sim::GxnOptions o = onBoard({gxn_qomd, true, false});
  o.cardFlash.part = w25q();
  const std::vector<OXL_ADAPTER_HANDLE> handles = openEach({o}, GXM_INIT_FLASH | GXM_INIT_NVM);
  OXL_ADAPTER_HANDLE h = handles[0];
  std::vector<uint8_t>& chip = devices[0].cardFlash->chip()->contents;
  ASSERT_EQ(devices[0].onBoardFlash->flash(), &chip);
  std::fill(chip.begin(), chip.end(), 0x00);
  for (uint32_t i = 0; i < 0x2000; ++i) chip[i] = static_cast<uint8_t>(i * 3);
  const std::vector<uint8_t> head(chip.begin(), chip.begin() + 0x2000);

  UINT16 id = 0;
  EXPECT_EQ(OxlGetFlashChipId(h, &id), 0u);
  EXPECT_EQ(id, 0xEF40);
  EXPECT_EQ(h->FlashInfo.ActualFlashSize, 0x10000u);
  EXPECT_EQ(devices[0].adapter.registers->value(kFlop), 0x520C7u);  // 4 KiB sectors, burst

  EXPECT_EQ(OxlEraseFlashImage(h), 0u);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), chip.begin()));
  EXPECT_TRUE(std::all_of(chip.begin() + 0x2000, chip.end(), [](uint8_t b) { return b == 0xFF; }));

  std::vector<UINT8> image(0x10000 - 0x2000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<UINT8>(0xA0 ^ i);
  EXPECT_EQ(OxlWriteFlashImage(h, image.data(), static_cast<UINT32>(image.size() + 1), nullptr),
            OxlCode(OXL_CODE_FLASH_BAD_IMAGE));
  EXPECT_EQ(OxlWriteFlashImage(h, image.data(), static_cast<UINT32>(image.size()), nullptr), 0u);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), chip.begin()));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.begin() + 0x2000));
}

}  // namespace
}  // namespace oxltest
