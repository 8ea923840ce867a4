// The EEPROM of the server family through the library: which part it is and
// how large (the stored settings, the width switch, word 0x12 and the probe,
// no detection without the EEPROM flag), the trial by pattern on a manual
// detection with the tested word written back, and the index bound of the
// word readers and the writer.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "oxl/adapters/module0/gxm_eeprom.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/server_nvm.h"

namespace oxltest {
namespace {

constexpr UINT32 kPartWords = 1024;

class ServerEeprom : public ServerNvmTest {
 protected:
  // The write frames the SPI part saw ("02 7f fe a5 a5"), from frame `from` on.
  std::vector<std::string> writesFrom(size_t from) const {
    std::vector<std::string> writes;
    const std::vector<sim::SpiFrame>& frames = d.server->spi()->frames;
    for (size_t i = from; i < frames.size(); ++i)
      if (!frames[i].bytes.empty() && (frames[i].bytes[0] & ~0x08) == 0x02) writes.push_back(frames[i].text());
    return writes;
  }
};

// The byte-swapped data of a SPI write frame.
std::string dataOf(uint16_t word) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x %02x", word & 0xFF, word >> 8);
  return text;
}

TEST_F(ServerEeprom, SizeComesFromTheStoredSettingsWordTwelveOrTheProbe) {
  struct Case {
    const char* what;
    unsigned type;
    UINT32 flags;
    bool manual;
    bool checksumOk;
    uint16_t word12;
    UINT32 size;
    UINT32 semaphoreDelay;
  };
  const Case cases[] = {
      {"no EEPROM flag: nothing detected", gxn_qeba, 0, false, true, 0x5C15, 0, 10},
      {"trusted settings: the part's size, word 0x12 not asked", gxn_qeba, GXM_INIT_NVM, false, true, 0x5C15,
       kPartWords, 10},
      {"untrusted settings: the layer's, nothing written", gxn_qeba, GXM_INIT_NVM, false, false, 0x5C15, kPartWords,
       0},
      {"word 0x12 with bit 4 on type 60", gxn_qeba, GXM_INIT_NVM, true, true, 0x5C15, 8192, 0},
      {"word 0x12 without bit 4 on type 60: probed", gxn_qeba, GXM_INIT_NVM, true, true, 0x5C05, kPartWords, 0},
      {"word 0x12 without bit 4 on type 65: probed", gxn_qebd, GXM_INIT_NVM, true, true, 0x5C05, kPartWords, 0},
      {"word 0x12 not marked valid: probed", gxn_qeba, GXM_INIT_NVM, true, true, 0x9C15, kPartWords, 0},
      {"word 0x12 with bits 3:0 clear: probed", gxn_qeba, GXM_INIT_NVM, true, true, 0x5C10, kPartWords, 0},
      {"a size above 0x8000 words is capped", gxn_qeba, GXM_INIT_NVM, true, true, 0x6815, 0x8000, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::vector<uint16_t> image = nvmImageOf(kPartWords, {{0x12, c.word12}}, c.checksumOk);
    OXL_ADAPTER_HANDLE handle = openOn(i, c.type, image, c.flags);
    ASSERT_NE(handle, nullptr);
    if (c.manual) {
      EXPECT_EQ(OxlManuallyDetectEeprom(handle), 0u);
    }
    UINT32 words = 1;
    EXPECT_EQ(OxlGetEepromSize(handle, &words), 0u);
    EXPECT_EQ(words, c.size);
    const OXL_EEPROM_INFORMATION& info = handle->EepromInfo;
    EXPECT_EQ(info.Detected, c.flags != 0 ? TRUE : FALSE);
    EXPECT_EQ(info.ManuallyDetected, c.manual ? TRUE : FALSE);
    if (c.flags != 0) {
      EXPECT_EQ(info.Type, OXL_EEPROM_SPI);
      EXPECT_EQ(hwOf(handle)->nvm.semaphore_delay, c.semaphoreDelay);
    } else {
      EXPECT_EQ(d.server->eerd().readsDone, 0u);
    }
    // A probe writes its pattern and puts the word back.
    EXPECT_EQ(store(), image);
    if (!c.manual) {
      EXPECT_EQ(d.server->store().writeCycles, 0u);
    }
  }
}

TEST_F(ServerEeprom, AWrongWidthIsSwitchedWhenTheChecksumThenHolds) {
  struct Case {
    const char* what;
    unsigned partBits;
    unsigned eecdBits;
    UINT16 bits;
    UINT16 pageSize;
  };
  const Case cases[] = {
      {"EECD claims 8 bits of a 16-bit part", 16, 8, 16, 32},
      {"EECD claims 16 bits of an 8-bit part", 8, 16, 8, 8},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // The largest size: the layer reads through the pins, in the width it was given.
    sim::GxnServerOptions server;
    server.eepromWords = 0x8000;
    server.spiAddressBits = c.partBits;
    server.spiPageBytes = c.pageSize;
    server.eecdAddressBits = c.eecdBits;
    OXL_ADAPTER_HANDLE handle = openOn(i, gxn_qeba, nvmImageOf(0x8000), GXM_INIT_NVM, server);
    ASSERT_NE(handle, nullptr);
    UINT32 words = 0;
    EXPECT_EQ(OxlGetEepromSize(handle, &words), 0u);
    EXPECT_EQ(words, 0x8000u);
    EXPECT_EQ(handle->EepromInfo.AddressBits, c.bits);
    EXPECT_EQ(hwOf(handle)->nvm.address_bits, c.bits);
    EXPECT_EQ(hwOf(handle)->nvm.page_size, c.pageSize);
    EXPECT_EQ(hwOf(handle)->nvm.semaphore_delay, 10u);
    // Words now land where they belong.
    EXPECT_EQ(OxlWriteEeprom16(handle, 0x70, 0xBEEF), 0u);
    EXPECT_EQ(store()[0x70], 0xBEEF);
    UINT16 value = 0;
    EXPECT_EQ(OxlReadEeprom16(handle, 0x71, &value), 0u);
    EXPECT_EQ(value, store()[0x71]);
  }
}

TEST_F(ServerEeprom, AManualTrialWritesThePatternAndAlwaysPutsTheWordBack) {
  struct Case {
    const char* what;
    uint16_t lastWord;
    bool writeProtected;
    UINT16 bitsLeft;
  };
  const Case cases[] = {
      {"the last word already holds the pattern: the other one", 0xA5A5, false, 16},
      {"any other last word: the pattern", 0x1234, false, 16},
      {"a part that keeps no write: both widths tried", 0x1234, true, 8},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // A checksum that holds in neither width: the type is found by trial.
    const std::vector<uint16_t> image = nvmImageOf(kPartWords, {{kPartWords - 1, c.lastWord}}, false);
    OXL_ADAPTER_HANDLE handle = openOn(i, gxn_qeba, image);
    ASSERT_NE(handle, nullptr);
    UINT32 words = 0;
    ASSERT_EQ(OxlGetEepromSize(handle, &words), 0u);
    EXPECT_EQ(d.server->store().writeCycles, 0u);  // the automatic request tries nothing
    d.server->store().writeProtected = c.writeProtected;
    const size_t from = d.server->spi()->frames.size();

    EXPECT_EQ(OxlManuallyDetectEeprom(handle), 0u);
    // 16 bits: word 0x3FFF, the part's last; 8 bits: word 0xFF (byte 0x1FE, the ninth bit in the opcode).
    const uint16_t pattern = c.lastWord == 0xA5A5 ? 0xA5A4 : 0xA5A5;
    std::vector<std::string> expected = {"02 7f fe " + dataOf(pattern), "02 7f fe " + dataOf(c.lastWord)};
    if (c.writeProtected) {
      expected.push_back("0a fe " + dataOf(0xA5A5));
      expected.push_back("0a fe " + dataOf(image[0xFF]));
    }
    std::vector<std::string> writes = writesFrom(from);
    writes.resize(std::min(writes.size(), expected.size()));
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(store(), image);
    const OXL_EEPROM_INFORMATION& info = handle->EepromInfo;
    EXPECT_EQ(info.ManuallyDetected, TRUE);
    EXPECT_EQ(info.Type, OXL_EEPROM_SPI);
    EXPECT_EQ(info.AddressBits, c.bitsLeft);
    if (!c.writeProtected) {
      EXPECT_EQ(info.SizeInWords, kPartWords);  // probed after the trial
    }
  }
}

TEST_F(ServerEeprom, TheReadersAndTheWriterStopAtTheSize) {
  const std::vector<uint16_t> image = nvmImageOf(kPartWords);
  OXL_ADAPTER_HANDLE handle = openOn(0, gxn_qeba, image);
  ASSERT_NE(handle, nullptr);
  const OXL_STATUS badIndex = OxlCode(OXL_CODE_EEPROM_BAD_INDEX);
  struct Reader {
    const char* what;
    OXL_STATUS (*read)(OXL_ADAPTER_HANDLE, UINT32, UINT16*);
  };
  const Reader readers[] = {{"word read", OxlReadEeprom16}, {"read register", _OxlGxmEerdReadEeprom16}};
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.what);
    UINT16 value = 0;
    EXPECT_EQ(r.read(handle, kPartWords, &value), badIndex);
    EXPECT_EQ(r.read(handle, kPartWords - 1, &value), 0u);
    EXPECT_EQ(value, image[kPartWords - 1]);
    EXPECT_EQ(r.read(handle, 0, nullptr), 1u);
  }
  const unsigned cycles = d.server->store().writeCycles;
  EXPECT_EQ(OxlWriteEeprom16(handle, kPartWords, 0x5A5A), badIndex);
  EXPECT_EQ(d.server->store().writeCycles, cycles);
  EXPECT_EQ(OxlWriteEeprom16(handle, kPartWords - 1, 0x5A5A), 0u);
  EXPECT_EQ(store()[kPartWords - 1], 0x5A5A);
}

TEST_F(ServerEeprom, AReadRegisterThatNeverFinishesTimesOutAfterTenThousandPolls) {
  sim::GxnServerOptions server;
  server.eerdNeverDone = true;
  // Opened without the EEPROM flag, so nothing reads through the register before the test.
  OXL_ADAPTER_HANDLE handle = openOn(0, gxn_qeba, nvmImageOf(kPartWords), 0, server);
  ASSERT_NE(handle, nullptr);
  handle->InitFlags |= GXM_INIT_NVM;
  handle->EepromInfo.Detected = TRUE;
  handle->EepromInfo.SizeInWords = kPartWords;
  const uint64_t before = machine.clock().now();
  UINT16 value = 0x1111;
  EXPECT_EQ(_OxlGxmEerdReadEeprom16(handle, 5, &value), OxlCode(OXL_CODE_TIMEOUT_ERROR));
  EXPECT_EQ(value, d.adapter.registers->value(0x00014) >> 16);  // what the register shows is stored all the same
  EXPECT_GE(machine.clock().now() - before, 10000 * 5 * sim::kMicrosecond);
}

TEST_F(ServerEeprom, AReloadAsksTheMacAndWaitsAHundredMilliseconds) {
  OXL_ADAPTER_HANDLE handle = openOn(0, gxn_qeba, nvmImageOf(kPartWords));
  ASSERT_NE(handle, nullptr);
  const unsigned reloads = d.server->nvmReloads;
  const uint64_t before = machine.clock().now();
  EXPECT_EQ(_OxlGxmReloadEeprom(handle), 0u);
  EXPECT_EQ(d.server->nvmReloads, reloads + 1);
  EXPECT_GE(machine.clock().now() - before, 100 * sim::kMillisecond);
}

}  // namespace
}  // namespace oxltest
