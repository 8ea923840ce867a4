// Module 0's own-flash helpers, on a server adapter with a serial chip on
// FLA and on the types each helper serves: the register maps per type,
// identification with the pins handed over and FLOP loaded, the
// register-set erase, FLOP and the on-board part from the register set, the
// write control and checksum fix-up, the type 30-31 erases, writer and
// trial identification on a chip that holds their on-board NVM, and flash
// through the I/O BAR.
#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "oxl/adapters/module0/gxm_card_flash.h"
#include "oxl/adapters/module0/gxm_flash.h"
#include "oxl/adapters/module0/gxm_flash_access.h"
#include "oxl/device/oxl_flash_chips.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_serial_flash.h"
#include "oxl/os/oxl_ids.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

constexpr UINT32 kMapFlash = GXM_INIT_FLASH;
constexpr uint32_t kEecd = 0x00010;
constexpr uint32_t kFla = 0x0001C;
constexpr uint32_t kFlop = 0x0103C;
constexpr OXL_STATUS kUnknownId = OxlCodeValue(OXL_CODE_FLASH_ID_UNKNOWN);
constexpr OXL_STATUS kBadImage = OxlCodeValue(OXL_CODE_FLASH_BAD_IMAGE);
constexpr OXL_STATUS kWriteFailed = OxlCodeValue(OXL_CODE_FLASH_WRITE_FAILED);
constexpr OXL_STATUS kNoFlash = OxlCodeValue(OXL_CODE_FLASH_DOES_NOT_EXIST);

sim::GxnOptions withChip(sim::SpiFlashPart part) {
  sim::GxnOptions o = gxnOf(25);
  o.msixVectors = 4;  // the third memory BAR the type's flash detection asks for
  o.cardFlash.part = std::move(part);
  o.cardFlash.eraseNs = 500 * sim::kMillisecond;
  return o;
}

class CardFlash : public GxnOneTest {
 protected:
  sim::SpiFlashChip& chip() { return *d.cardFlash->chip(); }
};

class CardFlashByType : public GxnSideBySideTest {};

TEST_F(CardFlashByType, TheRegisterMapsFollowTheType) {
  struct Case {
    unsigned type;  // the layer's
    OXL_REGISTER clock;
    UINT32 sck, cs;
    OXL_REGISTER data;
    UINT32 si, so;
    UINT8 soPosition;
    OXL_REGISTER flswControl;
  };
  const Case cases[] = {
      {gxn_qapa, 0x18, 0x40, 0x80, 0x00, 0x80000, 0x40000, 18, 0},
      {gxn_qomf, 0x1C, 0x1, 0x2, 0x1C, 0x4, 0x8, 3, 0},
      {gxn_qeba, 0x1C, 0x1, 0x2, 0x1C, 0x4, 0x8, 3, 0},
      {gxn_qebf, 0x1201C, 0x1, 0x2, 0x1201C, 0x4, 0x8, 3, 0x12048},
  };
  std::vector<sim::GxnOptions> options;
  for (const Case& c : cases) options.push_back(gxnOf(c.type));
  const std::vector<OXL_ADAPTER_HANDLE> handles = openEach(options, kMapFlash);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.type);
    OXL_ADAPTER_HANDLE h = handles[i];
    _OxlGxmSerialFlashDetectRegisters(h);
    _OxlGxmFlswFlashDetectRegisters(h);
    const OXL_SERIAL_FLASH_OFFSETS& pins = h->FlashInfo.SerialFlashOffsets;
    EXPECT_EQ(pins.FlashClockRegister.RegisterOffset, c.clock);
    EXPECT_EQ(pins.FlashClockRegister.Sck, c.sck);
    EXPECT_EQ(pins.FlashClockRegister.Cs, c.cs);
    EXPECT_EQ(pins.FlashDataRegister.RegisterOffset, c.data);
    EXPECT_EQ(pins.FlashDataRegister.Si, c.si);
    EXPECT_EQ(pins.FlashDataRegister.So, c.so);
    EXPECT_EQ(pins.FlashDataRegister.SoPosition, c.soPosition);
    EXPECT_EQ(pins._OxlEnableSerialFlashInterface, _OxlGxmSerialFlashEnableBitInterface);
    EXPECT_EQ(pins._OxlDisableSerialFlashInterface, _OxlGxmSerialFlashDisableBitInterface);
    const OXL_FLSW_FLASH_OFFSETS& flsw = h->FlashInfo.FlswFlashOffsets;
    EXPECT_EQ(flsw.FlashFlswCtlRegister.RegisterOffset, c.flswControl);
    EXPECT_EQ(flsw.FlashFlswDataRegister.RegisterOffset, c.flswControl == 0 ? 0u : 0x1204Cu);
    EXPECT_EQ(flsw.FlashFlswCntRegister.RegisterOffset, c.flswControl == 0 ? 0u : 0x12050u);
  }
}

// Opened with the map-flash flag, the flash is identified over FLA's pins
// (requested, granted, given back), its opcodes go to FLOP, its bytes read
// through the flash BAR, and the register set erases it whole.
TEST_F(CardFlash, IdentificationOverThePinsLoadsFlopAndTheRegisterSetErases) {
  OXL_ADAPTER_HANDLE h = openWith(withChip(w25q()), kMapFlash);
  chip().contents[5] = 0x5A;
  UINT16 id = 0;
  EXPECT_EQ(OxlGetFlashChipId(h, &id), 0u);
  EXPECT_EQ(id, 0xEF40);
  EXPECT_FALSE(chip().frames.empty());
  EXPECT_EQ(regs().value(kFla) & 0x30, 0u);  // the request given back
  EXPECT_EQ(regs().value(kFlop), 0x20C7u);   // chip erase 0xC7, sector erase 0x20
  EXPECT_EQ(h->FlashInfo.ActualFlashSize, 0x10000u);
  UINT8 byte = 0;
  EXPECT_EQ(OxlReadFlash8(h, 5, &byte), 0u);
  EXPECT_EQ(byte, 0x5A);

  regs().set(kEecd, regs().value(kEecd) | 0x20);
  const uint32_t eecd = regs().value(kEecd) & ~0xFu;  // the EEPROM's lines aside
  const uint64_t before = now();
  EXPECT_EQ(OxlEraseFlashImage(h), 0u);
  EXPECT_EQ(d.cardFlash->erases, 1u);
  EXPECT_EQ(chip().contents[5], 0xFF);
  EXPECT_GE(now() - before, 500 * sim::kMillisecond);
  EXPECT_EQ(regs().value(kEecd) & ~0xFu, eecd);  // write control put back
}

TEST_F(CardFlash, ARegisterSetEraseThatNeverEndsFailsAfterOneHundredSeconds) {
  sim::GxnOptions o = withChip(w25q());
  o.cardFlash.eraseStuck = true;
  OXL_ADAPTER_HANDLE h = openWith(o, kMapFlash);
  const uint32_t eecd = regs().value(kEecd) & ~0xFu;
  const uint64_t before = now();
  EXPECT_EQ(_OxlGxmRegisterSetEraseFlashImage(h), kWriteFailed);
  EXPECT_GE(now() - before, 100 * sim::kSecond);
  EXPECT_EQ(regs().value(kEecd) & ~0xFu, eecd);
}

TEST_F(CardFlashByType, FlopIsProgrammedFromTheChipRowByType) {
  struct Case {
    const char* what;
    size_t adapter;  // of the four below
    UINT16 row;
    UINT32 flop;
  };
  const Case cases[] = {
      {"type 60: the two opcodes", 0, 0xEF40, 0x20C7},
      {"type 30, a 4 KiB SST part: bit 16, no burst", 1, 0xBF86, 0x12060},
      {"type 31, a 4 KiB PMC part: bits 16 and 18", 2, 0x9D86, 0x5D7C7},
      {"type 31, a 256-byte part: burst only", 2, 0x2086, 0x4DB00},
      {"type 40: nothing written", 3, 0xEF40, 0x1234},
  };
  const std::vector<OXL_ADAPTER_HANDLE> handles =
      openEach({gxnOf(gxn_qeba), gxnOf(gxn_qomc), gxnOf(gxn_qomd), gxnOf(gxn_qomf)}, kMapFlash);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE h = handles[c.adapter];
    sim::NicRegisters& r = *devices[c.adapter].adapter.registers;
    r.set(kFlop, 0x1234);
    UINT16 id = c.row;
    const OXL_FLASH_CHIP_INFORMATION* row = nullptr;
    ASSERT_TRUE(_OxlGetFlashChipInformationById(&id, &row));
    h->FlashInfo.FlashChipInfo = *row;
    EXPECT_EQ(_OxlGxmSetFlashOpcodesInRegisterSet(h), 0u);
    EXPECT_EQ(r.value(kFlop), c.flop);
  }
}

TEST_F(CardFlash, TheRegisterSetNamesThePart) {
  OXL_ADAPTER_HANDLE h = openWith(gxnOf(25), kMapFlash);
  // The sector-erase opcode names a part of 512 KiB.
  struct SectorCase {
    UINT32 flop;
    OXL_STATUS status;
    UINT16 id;
  };
  const SectorCase bySector[] = {
      {0x2000, 0, 0xBF00}, {0xD700, 0, 0x9D00}, {0xDB00, 0, 0x2000}, {0x5200, kUnknownId, 0},
  };
  for (const SectorCase& c : bySector) {
    SCOPED_TRACE(c.flop);
    h->FlashInfo.FlashId = 0;
    regs().set(kFlop, c.flop);
    EXPECT_EQ(_OxlGxmSetSerialCommandsFromRegisterSet(h), c.status);
    EXPECT_EQ(h->FlashInfo.FlashId, c.id);
    if (c.status == 0) {
      EXPECT_EQ(h->FlashInfo.ActualFlashSize, 0x80000u);
    }
  }
  // The device-erase opcode names the on-board part, EECD bits 14:11 its size.
  struct DeviceCase {
    UINT32 flop;
    UINT32 sizeCode;
    UINT16 id;
    UINT32 size;
  };
  const DeviceCase byDevice[] = {
      {0x62, 0, 0x1F86, 128},       {0x60, 15, 0xBF86, 0x400000}, {0xC7, 3, 0x9D86, 1024},
      {0x00, 13, 0x2086, 0x100000}, {0x55, 4, 0, 2048},
  };
  for (const DeviceCase& c : byDevice) {
    SCOPED_TRACE(c.flop);
    regs().set(kFlop, c.flop);
    regs().set(kEecd, (regs().value(kEecd) & ~0x7800u) | c.sizeCode << 11);
    UINT32 size = 0;
    UINT16 id = 1;
    EXPECT_EQ(_OxlGxmGetConfiguredQuarroFlashIdAndSize(h, &size, &id), 0u);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(size, c.size);
    // An id the table does not hold takes its fallback row.
    EXPECT_EQ(h->FlashInfo.FlashId, c.id == 0 ? OXL_GENERIC_FLASH_ID : c.id);
  }
}

TEST_F(CardFlash, WriteControlAndTheChecksumFixUp) {
  OXL_ADAPTER_HANDLE h = openWith(gxnOf(25), kMapFlash);
  EXPECT_EQ(OxlFlashWriteEnable(h), 0u);
  EXPECT_EQ(regs().value(kEecd) & 0x30, 0x20u);
  EXPECT_EQ(OxlFlashWriteDisable(h), 0u);
  EXPECT_EQ(regs().value(kEecd) & 0x30, 0x10u);

  std::vector<UINT8> image(128, 0);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<UINT8>(i * 7);
  EXPECT_EQ(_OxlGxmUpdateChecksumInImage(nullptr, 128), kBadImage);
  EXPECT_EQ(_OxlGxmUpdateChecksumInImage(image.data(), 127), kBadImage);
  ASSERT_EQ(_OxlGxmUpdateChecksumInImage(image.data(), 128), 0u);
  UINT16 sum = 0;
  for (size_t w = 0; w < 64; ++w) sum = static_cast<UINT16>(sum + (image[2 * w] | image[2 * w + 1] << 8));
  EXPECT_EQ(sum, 0xBABA);
}

// ---- Types 30 and 31: the on-board NVM flash a chip on FLA, identified

// A function of `type` whose on-board NVM flash is the chip on FLA.
sim::GxnOptions onBoardChip(unsigned type, sim::SpiFlashPart part = w25q()) {
  sim::GxnOptions o = withChip(std::move(part));
  o.type = type;
  o.server.eepromWords = 2048;
  o.pcie.onBoardFlash = true;
  o.pcie.flash.unprotected = true;
  return o;
}

class CardFlashOnBoard : public CardFlash {
 protected:
  OXL_ADAPTER_HANDLE openIdentified(unsigned type) {
    OXL_ADAPTER_HANDLE h = openWith(onBoardChip(type), kMapFlash | GXM_INIT_NVM);
    UINT16 id = 0;
    EXPECT_EQ(OxlGetFlashChipId(h, &id), 0u);
    EXPECT_EQ(id, 0xEF40);
    return h;
  }
};

TEST_F(CardFlashOnBoard, TheType31WriterKeepsTheFirstEightKiB) {
  OXL_ADAPTER_HANDLE h = openIdentified(gxn_qomd);
  for (uint32_t i = 0; i < 0x2000; ++i) chip().contents[i] = static_cast<uint8_t>(i * 3);
  const std::vector<uint8_t> head(chip().contents.begin(), chip().contents.begin() + 0x2000);
  h->FlashInfo.ActualFlashSize = 0x3000;
  std::vector<UINT8> image(0x1000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<UINT8>(0xA0 ^ i);
  EXPECT_EQ(_OxlGxmDunmarWriteFlashImage(h, nullptr, 16, nullptr), kBadImage);
  EXPECT_EQ(_OxlGxmDunmarWriteFlashImage(h, image.data(), 0x1001, nullptr), kBadImage);
  // An image that fills the flash to the byte is taken.
  EXPECT_EQ(_OxlGxmDunmarWriteFlashImage(h, image.data(), 0x1000, nullptr), 0u);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), chip().contents.begin()));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), chip().contents.begin() + 0x2000));
}

TEST_F(CardFlashOnBoard, TheType31EraseSparesTheFirstEightKiB) {
  struct Case {
    const char* what;
    UINT32 actual;
    OXL_STATUS status;
  };
  const Case cases[] = {
      {"8 KiB: nothing behind the kept part", 0x2000, kNoFlash},
      {"12 KiB: the sector behind it", 0x3000, 0},
  };
  OXL_ADAPTER_HANDLE h = openIdentified(gxn_qomd);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chip().contents.assign(chip().contents.size(), 0x00);
    h->FlashInfo.ActualFlashSize = c.actual;
    EXPECT_EQ(_OxlGxmDunmarEraseFlashImage(h), c.status);
    EXPECT_EQ(chip().contents[0x1FFF], 0x00);
    EXPECT_EQ(chip().contents[0x2000], c.status == 0 ? 0xFF : 0x00);
    EXPECT_EQ(chip().contents[0x3000], 0x00);
  }
}

TEST_F(CardFlashOnBoard, TheType30EraseByPartAndProtection) {
  struct Case {
    const char* what;
    UINT16 id;
    bool unprotected;  // EECD bit 25
    OXL_STATUS status;
    bool registerSetErase;
    bool erased;
  };
  const Case cases[] = {
      {"shared and protected: the vendor's id", OXL_PLATFORM_VENDOR_ID, true, kWriteFailed, false, false},
      {"protected: EECD bit 25 clear", 0xBF86, false, kWriteFailed, false, false},
      {"a protected part: the register set erases", 0xBF86, true, 0, true, true},
      {"any other part: the serial chip erase", 0xEF40, true, 0, false, true},
  };
  OXL_ADAPTER_HANDLE h = openIdentified(gxn_qomc);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chip().contents.assign(chip().contents.size(), 0x00);
    const unsigned erases = d.cardFlash->erases;
    h->FlashInfo.FlashId = c.id;
    regs().set(kEecd, (regs().value(kEecd) & ~(1u << 25)) | (c.unprotected ? 1u << 25 : 0) | 0x20);
    EXPECT_EQ(_OxlGxmQuarroEraseFlashImage(h), c.status);
    EXPECT_EQ(d.cardFlash->erases - erases, c.registerSetErase ? 1u : 0u);
    EXPECT_EQ(chip().contents[0x100] == 0xFF, c.erased);
    if (c.registerSetErase) {
      EXPECT_EQ(regs().value(kEecd) & 0x30, 0x10u);  // writes disabled after
    }
  }
}

// ---- Flash through the I/O BAR (ports need the driver)

TEST_F(CardFlash, TheIoBarReachesTheFlashByLane) {
  sim::GxnOptions o = gxnOf(25);
  o.ioBar = true;
  d = addGxn(o);
  std::vector<uint8_t> flash(0x100);
  for (size_t i = 0; i < flash.size(); ++i) flash[i] = static_cast<uint8_t>(i);
  d.adapter.ports->flash = &flash;
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_ADAPTER_HANDLE h = openGxn(d);
  ASSERT_NE(h, nullptr);
  UINT8 byte = 0;
  UINT16 word = 0;
  UINT32 dword = 0;
  EXPECT_EQ(OxlGxmReadFlashIo8(h, 5, &byte), 0u);
  EXPECT_EQ(byte, 0x05);
  EXPECT_EQ(OxlGxmReadFlashIo16(h, 6, &word), 0u);  // lane 2
  EXPECT_EQ(word, 0x0706);
  EXPECT_EQ(OxlGxmReadFlashIo32(h, 8, &dword), 0u);
  EXPECT_EQ(dword, 0x0B0A0908u);
  EXPECT_EQ(OxlGxmWriteFlashIo8(h, 0x11, 0xAB), 0u);
  EXPECT_EQ(OxlGxmWriteFlashIo16(h, 0x22, 0xCDEF), 0u);
  EXPECT_EQ(OxlGxmWriteFlashIo32(h, 0x30, 0x12345678), 0u);
  EXPECT_EQ(flash[0x11], 0xAB);
  EXPECT_EQ(flash[0x22] | flash[0x23] << 8, 0xCDEF);
  EXPECT_EQ(flash[0x30] | flash[0x33] << 24, 0x12000078);
  EXPECT_EQ(OxlGxmReadFlashIo8(h, 0, nullptr), OXL_BAD_PARAMETER);
  const std::vector<std::string>& log = d.adapter.ports->log;
  EXPECT_NE(std::find(log.begin(), log.end(), "a 0x80006"), log.end());
  EXPECT_EQ(release(h), 0u);
}


// ---- Trial identification of the on-board NVM flash (type 30)

// A type-30 adapter whose on-board NVM flash is the chip on FLA: an NVM of
// 2048 words (the first 0x50 in use) that the flash holds at its start, more
// data in the second sector, and FLOP at 0x1234 unless a case says; the chip
// identified over the pins and mapped, so the trial reads and writes it
// through the flash BAR.
struct TrialCase {
  const char* what;
  bool allowed;
  std::map<uint8_t, uint32_t> eraseOpcodes;  // what the flash's commit can use
  uint32_t flop;
  bool probeErased;  // byte 0x1046 reads erased before the trial
  OXL_STATUS status;
  UINT16 id;
  unsigned commits;
  uint32_t commitBytes = 0x2000;  // what a commit erases from 0
};

class TrialIdentification : public GxnSideBySideTest {
 protected:
  // Word 0x1B as the layer's writes leave it (bits 6-9 clear), so a restore
  // can bring every word back.
  static std::vector<uint16_t> nvm() {
    std::vector<uint16_t> words(2048, 0xFFFF);
    for (size_t w = 0; w < 0x50; ++w) words[w] = static_cast<uint16_t>(0x1100 + w * 3);
    words[0x1B] = 0x1011;
    return words;
  }
  std::vector<OXL_ADAPTER_HANDLE> openCases(const std::vector<TrialCase>& cases) {
    std::vector<sim::GxnOptions> options;
    for (const TrialCase& c : cases) {
      sim::SpiFlashPart part = w25q(0x100000);
      part.eraseOpcodes = c.eraseOpcodes;
      sim::GxnOptions o = onBoardChip(gxn_qomc, part);
      o.pcie.flash.sectorOpcodes = c.eraseOpcodes;
      o.pcie.flash.commitBytes = c.commitBytes;
      o.server.nvm = nvm();
      options.push_back(o);
    }
    std::vector<OXL_ADAPTER_HANDLE> handles = openEach(options, kMapFlash | GXM_INIT_NVM);
    for (size_t i = 0; i < cases.size(); ++i) {
      std::vector<uint8_t>& bytes = devices[i].cardFlash->chip()->contents;
      const std::vector<uint16_t> words = nvm();
      for (size_t w = 0; w < words.size(); ++w) {
        bytes[2 * w] = static_cast<uint8_t>(words[w]);
        bytes[2 * w + 1] = static_cast<uint8_t>(words[w] >> 8);
      }
      for (uint32_t b = 0x1000; b < 0x2000; ++b) bytes[b] = static_cast<uint8_t>(b * 5 + 1);
      if (cases[i].probeErased) bytes[0x1046] = 0xFF;
      UINT16 id = 0;
      EXPECT_EQ(OxlGetFlashChipId(handles[i], &id), 0u);
      devices[i].adapter.registers->set(kFlop, cases[i].flop);  // the identification loaded its own
    }
    return handles;
  }
  void run(const std::vector<TrialCase>& cases) {
    std::vector<OXL_ADAPTER_HANDLE> handles = openCases(cases);
    for (size_t i = 0; i < cases.size(); ++i) {
      const TrialCase& c = cases[i];
      SCOPED_TRACE(c.what);
      OXL_ADAPTER_HANDLE h = handles[i];
      sim::GxnDevice& dev = devices[i];
      const std::vector<uint8_t> flashBefore(dev.cardFlash->chip()->contents.begin(),
                                             dev.cardFlash->chip()->contents.begin() + 0x2000);
      const unsigned nvmWrites = dev.server->store().writeCycles;
      const uint32_t eecd = dev.adapter.registers->value(kEecd);
      OxlGxmAllowFlashTrialIdentification(c.allowed ? TRUE : FALSE);
      UINT32 size = 1;
      UINT16 id = 1;
      ASSERT_EQ(h->OxlMacType, GXM_QOMC);
      EXPECT_EQ(_OxlGxmGetQuarroFlashIdAndSize(h, &size, &id), c.status);
      EXPECT_EQ(id, c.id);
      const UINT32 expectedSize = c.status != 0 ? 0 : c.allowed ? 0x100000u : 128u << ((eecd >> 11) & 0xF);
      EXPECT_EQ(size, expectedSize);
      EXPECT_EQ(dev.onBoardFlash->commits, c.commits);
      // Whatever the outcome, the NVM and the two sectors read as before.
      EXPECT_EQ(dev.server->store().words, nvm());
      EXPECT_TRUE(std::equal(flashBefore.begin(), flashBefore.end(), dev.cardFlash->chip()->contents.begin()));
      if (c.status != 0) {
        EXPECT_EQ(dev.adapter.registers->value(kFlop), c.flop);
      }
      if (!c.allowed || c.probeErased) {
        EXPECT_EQ(dev.server->store().writeCycles, nvmWrites);  // nothing written
      }
    }
  }
};

TEST_F(TrialIdentification, ByDefaultTheFlashIsIdentifiedReadOnly) {
  run({
      {"FLOP names no part: unidentified", false, {{0x20, 0x1000}}, 0x1234, false, kUnknownId, 0xFFFF, 0},
      {"FLOP's device erase names the SST part", false, {{0x20, 0x1000}}, 0x2060, false, 0, 0xBF86, 0},
  });
}

TEST_F(TrialIdentification, WhenAllowedTheTrialRestoresTheNvmAndTheSectors) {
  run({
      {"the first opcode set commits", true, {{0x20, 0x1000}}, 0x1234, false, 0, 0xBF86, 2},
      {"a commit of the first sector alone: probe 0x46 tells", true, {{0x20, 0x1000}}, 0x1234, false, 0, 0xBF86, 2,
       0x1000},
      {"the 256-byte set commits", true, {{0xDB, 0x100}}, 0x1234, false, 0, 0x2086, 2},
      {"no set commits", true, {{0x52, 0x8000}}, 0x1234, false, kUnknownId, 0xFFFF, 0},
      {"an erased probe byte: no trial", true, {{0x20, 0x1000}}, 0x1234, true, kUnknownId, 0xFFFF, 0},
  });
}

}  // namespace
}  // namespace oxltest
