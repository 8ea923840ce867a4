// The NVM branches only the older families reach, on their own adapters:
// the Microwire width trials below type 20, the version text forms of
// types 11-49, and type 31's checksum update fixing the words that load
// FLOP from an NVM in on-board flash.
#include <cstring>
#include <utility>
#include <vector>

#include "oxl/adapters/module0/gxm_eeprom.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/legacy_test.h"
#include "tests/oxl/adapters/module0/server_nvm.h"

namespace oxltest {
namespace {

using Words = std::vector<std::pair<uint16_t, uint16_t>>;

class OlderNvm : public GxnSideBySideTest {};

// A checksum that holds in neither width sends a manual detection of types
// 11 and 13 to the trials: Microwire with 6 address bits, then 8; the part
// keeps its words.
TEST_F(OlderNvm, BelowTypeTwentyTheMicrowireWidthsAreTriedFirst) {
  struct Case {
    const char* what;
    unsigned type;
    unsigned partBits;
    UINT16 bits;
    UINT32 words;
  };
  const Case cases[] = {
      {"type 11, a 64-word part: the first trial holds", gxn_qapb, 6, 6, 64},
      {"type 13, a 256-word part: the 6-bit trial fails, 8 holds", gxn_qaph, 8, 8, 256},
  };
  std::vector<sim::GxnOptions> options;
  for (const Case& c : cases) {
    sim::GxnOptions o = legacyOf(c.type);
    o.legacy.nvm = legacyImageOf({}, false);
    o.legacy.microwireAddressBits = c.partBits;
    o.legacy.widthTrials = true;
    options.push_back(o);
  }
  const std::vector<OXL_ADAPTER_HANDLE> handles = openEach(options, GXM_INIT_NVM);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::vector<uint16_t> before = devices[i].legacy->nvm();
    UINT32 words = 0;
    // A size request leaves the layer's settings; only a manual detection tries.
    EXPECT_EQ(OxlGetEepromSize(handles[i], &words), 0u);
    EXPECT_FALSE(handles[i]->EepromInfo.ManuallyDetected);
    EXPECT_EQ(devices[i].legacy->nvm(), before);
    EXPECT_EQ(OxlManuallyDetectEeprom(handles[i]), 0u);
    EXPECT_EQ(OxlGetEepromSize(handles[i], &words), 0u);
    EXPECT_EQ(words, c.words);
    const OXL_EEPROM_INFORMATION& info = handles[i]->EepromInfo;
    EXPECT_EQ(info.Type, OXL_EEPROM_MICROWIRE);
    EXPECT_EQ(info.AddressBits, c.bits);
    EXPECT_TRUE(info.ManuallyDetected);
    EXPECT_TRUE(info.Detected);
    EXPECT_EQ(hwOf(handles[i])->nvm.type, gxn_nvm_eeprom_microwire);
    EXPECT_EQ(devices[i].legacy->nvm(), before);  // the test word put back
    EXPECT_EQ(devices[i].legacy->microwire()->droppedInstructions > 0, c.partBits != 6);
  }
}

TEST_F(OlderNvm, TypesElevenToFortyNineWriteTheirVersionInThreeForms) {
  struct Case {
    const char* what;
    unsigned type;
    Words words;
    OXL_STATUS status;
    const char* text;
  };
  const OXL_STATUS notImplemented = OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  const Words blank89 = {{3, 0x0800}, {8, 0xFFFF}, {9, 0xFFFF}};
  Words blankAll = blank89;
  blankAll.push_back({5, 0xFFFF});
  Words fromWord5 = blank89;
  fromWord5.push_back({5, 0x1234});
  const Case cases[] = {
      {"type 11, word 3 bit 11 clear: words 8 and 9", gxn_qapb, {{3, 0}, {8, 0x1234}, {9, 0xABCD}}, 0, "1234abcd"},
      {"type 13, bit 11 set: word 8 dotted", gxn_qaph, {{3, 0x0800}, {8, 0x2153}, {9, 0}}, 0, "2.21.3"},
      {"type 20, the widest dotted form", gxn_qoma, {{3, 0x0800}, {8, 0xFFFF}, {9, 0}}, 0, "15.255.15"},
      {"type 30, words 8 and 9 blank: word 5", gxn_qomc, fromWord5, 0, "1.35"},
      {"type 31, word 3 bit 11 clear", gxn_qomd, {{3, 0x0400}, {8, 0x0001}, {9, 0x0002}}, 0, "00010002"},
      {"type 40, every word blank", gxn_qomf, blankAll, notImplemented, ""},
      {"type 8 and below: none", gxn_qapf, {{5, 0x1234}}, notImplemented, ""},
  };
  std::vector<sim::GxnOptions> options;
  for (const Case& c : cases) {
    sim::GxnOptions o = sim::gxnLegacyType(c.type) ? legacyOf(c.type) : gxnOf(c.type);
    if (sim::gxnLegacyType(c.type))
      o.legacy.nvm = legacyImageOf(c.words);
    else
      o.server.nvm = nvmImageOf(1024, c.words);
    options.push_back(o);
  }
  const std::vector<OXL_ADAPTER_HANDLE> handles = openEach(options, GXM_INIT_NVM);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    char text[16];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(OxlGetEepromVersion(handles[i], text), c.status);
    if (c.status == 0) {
      EXPECT_STREQ(text, c.text);
    }
    for (size_t at = GXM_EEPROM_VERSION_TEXT_SIZE; at < sizeof text; ++at) EXPECT_EQ(text[at], '#');
  }
}

// The NVM in on-board flash (configured: FLOP's device erase names the part,
// 0x60 the 4 KiB SST one with sector erase 0x20, 0x00 the 256-byte Numonyx
// one with 0xDB) gets its sector opcode, sector size, FLOP load and NVM id
// words fixed; an NVM in an EEPROM is left alone.
TEST_F(OlderNvm, TypeThirtyOnesChecksumUpdateFitsTheNvmToItsOnBoardFlash) {
  struct Part {
    UINT8 deviceOpcode, sectorOpcode;
    uint32_t sectorBytes;
    UINT16 id;
  };
  const Part sst{0x60, 0x20, 4096, 0xBF86}, numonyx{0x00, 0xDB, 256, 0x2086};
  struct Case {
    const char* what;
    bool onBoard;
    Part part;
    Words before, after;
  };
  const Case cases[] = {
      {"on-board flash: all four fixed", true, sst, {{0x11, 0xD812}, {0x12, 0x0003}, {0x15, 0x0081}},
       {{0x11, 0x2012}, {0x12, 0x0087}, {0x15, 0x0001}}},
      {"on-board flash, the words already right", true, sst, {{0x11, 0x2012}, {0x12, 0x0087}, {0x15, 0x0001}},
       {{0x11, 0x2012}, {0x12, 0x0087}, {0x15, 0x0001}}},
      {"on-board flash of 256-byte sectors: the size code cleared", true, numonyx, {{0x11, 0xDB12}, {0x12, 0x0087}},
       {{0x11, 0xDB12}, {0x12, 0x0083}}},
      {"an EEPROM: left alone", false, sst, {{0x11, 0xD812}, {0x12, 0x0003}, {0x15, 0x0081}},
       {{0x11, 0xD812}, {0x12, 0x0003}, {0x15, 0x0081}}},
  };
  std::vector<sim::GxnOptions> options;
  for (const Case& c : cases) {
    sim::GxnOptions o = gxnOf(gxn_qomd);
    o.msixVectors = 4;  // the third memory BAR its flash detection asks for
    o.server.eepromWords = 2048;
    o.server.nvm = nvmImageOf(2048, c.before);
    o.pcie.onBoardFlash = c.onBoard;
    o.pcie.flash.flashBytes = 0x100000;
    o.pcie.flash.unprotected = true;
    o.pcie.flash.deviceOpcode = c.part.deviceOpcode;
    o.pcie.flash.flopOpcode = c.part.sectorOpcode;
    o.pcie.flash.sectorOpcodes = {{c.part.sectorOpcode, c.part.sectorBytes}};
    options.push_back(o);
  }
  const std::vector<OXL_ADAPTER_HANDLE> handles = openEach(options, GXM_INIT_NVM | GXM_INIT_FLASH);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE h = handles[i];
    EXPECT_EQ(OxlUpdateEepromChecksum(h), 0u);
    const std::vector<uint16_t>& nvm = devices[i].server->nvm();
    for (auto [at, v] : c.after) EXPECT_EQ(nvm[at], v) << "word " << at;
    EXPECT_EQ(OxlValidateEepromChecksum(h), 0u);
    if (c.onBoard) {
      EXPECT_EQ(h->FlashInfo.FlashId, c.part.id);
      EXPECT_EQ(h->FlashInfo.FlashChipInfo.SmallSectorSize, c.part.sectorBytes);
      EXPECT_GE(devices[i].onBoardFlash->updates, 1u);  // committed to the flash
    }
  }
}

}  // namespace
}  // namespace oxltest
