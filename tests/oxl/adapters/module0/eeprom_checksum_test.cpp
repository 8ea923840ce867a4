// The NVM checksum, the manageability CRCs of every family (over images
// whose CRCs the test computes itself, and over the server family's
// EEPROM), the manageability generation, the version text, the size word's
// lock and the ETrack id, with the checksum update (and the chipset LAN's
// marker word it sets) and the ETrack calls reporting failures.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "oxl/adapters/module0/gxm_eeprom.h"
#include "oxl/adapters/module0/gxn/gxn_qeba.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/chipset_test.h"
#include "tests/oxl/adapters/module0/server_nvm.h"

namespace oxltest {
namespace {

// Checks the library's NVM integrity functions against values the test works out itself. For the
// manageability CRCs, build() turns a list of Crc descriptions into an image and records where
// each CRC landed; the tests then damage those words, compare the library's verdict with
// mismatchOf(), and let the library rewrite them. The other tests open adapters on prepared images
// and read the simulated store or flash bank back after the call. The lists of Crc and the
// recorded positions are matched by index, so their order matters.
constexpr uint32_t kWords = 0x600;
// The 0x18 step leaves room for the larger layout: a sideband module takes a length word, a CRC
// word and 0x10 data words, 0x12 in all.
constexpr uint16_t kModules = 0x200;  // module k at kModules + 0x18 k
constexpr uint16_t kModuleWords = 0x10;
// Lies between the other areas: the fixed range of the checksum ends at word 400 (0x190), and the
// last word used here is 0x1A0 + 92 = 0x1FC, just below kModules.
constexpr uint16_t kChecksumModule = 0x1A0;
constexpr uint16_t kChecksumPointer = 248;

// Polynomial 0x07, highest bit first, with the running value passed in so calls can be chained
// over a block. The cast drops the bit shifted out: crc8(0, 0x01) shifts up to 0x80, then gives
// 0x107 cut to 0x07.
uint8_t crc8(uint8_t crc, uint8_t byte) {
  crc ^= byte;
  for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  return crc;
}
uint16_t swapped(uint16_t w) { return static_cast<uint16_t>(w << 8 | w >> 8); }

// Decides the module layout build() writes, the byte that gets spoiled and the status expected for
// a mismatch.
enum class Kind { Asf1, Asf2, Sideband, Checksum };
enum class Eval { Reported, Ignored, Skipped };  // evaluated and its failure returned; evaluated only; not evaluated

struct Crc {
  Kind kind;
  uint16_t at = 0;  // ASF1: the CRC word; ASF2 and sideband: the pointer word
  uint32_t startByte = 0;
  Eval eval = Eval::Reported;
};
Crc asf1(uint16_t at, uint32_t startByte, Eval e = Eval::Reported) { return {Kind::Asf1, at, startByte, e}; }
Crc asf2(uint16_t at, Eval e = Eval::Reported) { return {Kind::Asf2, at, 0, e}; }
Crc sideband(uint16_t at, Eval e = Eval::Reported) { return {Kind::Sideband, at, 0, e}; }
Crc checksum() { return {Kind::Checksum}; }

using Words = std::vector<std::pair<uint16_t, uint16_t>>;

// An image with the given words and modules, every CRC computed here; the
// index of the word holding each CRC.
struct Built {
  std::vector<uint16_t> w;
  // One entry per Crc, in the order of the list given to build().
  std::vector<uint16_t> crcWord;
};

// The steps depend on their order: filler, the caller's words, pointers and length words, the late
// words, then the CRCs over the finished contents. A CRC computed earlier would be made stale by a
// later change inside its block.
Built build(const Words& words, const std::vector<Crc>& crcs, const Words& after) {
  Built b;
  b.w.resize(kWords);
  // The multiplier is odd, so no two words of the image are equal (0x0003, 0x0708, 0x0E0D and so
  // on), and a CRC taken over a shifted range is likely to differ.
  for (uint32_t i = 0; i < kWords; ++i) b.w[i] = static_cast<uint16_t>(i * 0x0705 + 3);
  for (auto [at, v] : words) b.w[at] = v;
  uint16_t next = kModules;
  for (const Crc& c : crcs) {
    if (c.kind == Kind::Asf2 || c.kind == Kind::Sideband) {
      b.w[c.at] = next;
      // An ASF2 module keeps its length in the low byte and its CRC in the high byte of the same
      // word; a sideband module uses the whole word for the length.
      b.w[next] = c.kind == Kind::Asf2 ? static_cast<uint16_t>((b.w[next] & 0xFF00) | kModuleWords) : kModuleWords;
      next = static_cast<uint16_t>(next + 0x18);
    } else if (c.kind == Kind::Checksum) {
      b.w[kChecksumPointer] = swapped(kChecksumModule);
    }
  }
  // Applied before any CRC is computed, so a mode word placed at kModules + 1 is covered by the
  // first module's CRC.
  for (auto [at, v] : after) b.w[at] = v;
  std::vector<uint16_t>& w = b.w;
  for (const Crc& c : crcs) {
    uint8_t crc = 0;
    if (c.kind == Kind::Asf2) {
      const uint16_t s = w[c.at];
      // The header word goes in first with its CRC byte counted as 0. The length includes the
      // header, so 0x10 means this word and the 15 after it, low byte before high byte.
      crc = crc8(crc8(0, static_cast<uint8_t>(w[s])), 0);
      for (uint16_t i = 1; i < (w[s] & 0xFF); ++i) crc = crc8(crc8(crc, w[s + i] & 0xFF), w[s + i] >> 8);
      w[s] = static_cast<uint16_t>(crc << 8 | (w[s] & 0xFF));
      b.crcWord.push_back(s);
    } else if (c.kind == Kind::Sideband) {
      // Here the length counts data words only: they start at s + 2, after the length and CRC
      // words, and neither of those is covered. The CRC word's high byte is 0.
      const uint16_t s = w[c.at];
      for (uint16_t i = 0; i < w[s]; ++i) crc = crc8(crc8(crc, w[s + 2 + i] & 0xFF), w[s + 2 + i] >> 8);
      w[s + 1] = crc;
      b.crcWord.push_back(static_cast<uint16_t>(s + 1));
    } else if (c.kind == Kind::Checksum) {
      // A sum over byte-swapped words, closed by its two's complement so that the total including
      // the stored word is 0 modulo 0x10000. A sum of 0x1234 gives 0xEDCC, stored swapped as
      // 0xCCED; a sum of 0 gives 0x10000, which the cast turns into 0.
      uint16_t sum = 0;
      for (uint16_t i = 256; i <= 400; ++i) sum = static_cast<uint16_t>(sum + swapped(w[i]));
      for (uint16_t i = 0; i < 92; ++i) sum = static_cast<uint16_t>(sum + swapped(w[kChecksumModule + i]));
      w[kChecksumModule + 92] = swapped(static_cast<uint16_t>(0x10000 - sum));
      b.crcWord.push_back(kChecksumModule + 92);
    } else {
      // Only the position is noted here, to keep crcWord in step with crcs; the value is computed
      // in the last loop.
      b.crcWord.push_back(c.at);
    }
  }
  // The ASF1 blocks last: none of them covers another CRC.
  for (size_t k = 0; k < crcs.size(); ++k) {
    const Crc& c = crcs[k];
    if (c.kind != Kind::Asf1) continue;
    uint8_t crc = 0;
    // The 367 bytes end in the low byte of the CRC's own word. From byte 0x80 the last one is 0x80
    // + 366 = 0x1EE, the low half of word 0xF7, whose high half holds the CRC.
    for (uint32_t byte = c.startByte; byte < c.startByte + 367; ++byte) {
      const uint16_t word = w[byte / 2];
      crc = crc8(crc, byte % 2 == 0 ? word & 0xFF : word >> 8);
    }
    // The low byte must be kept, because the CRC just computed covers it.
    w[c.at] = static_cast<uint16_t>(crc << 8 | (w[c.at] & 0xFF));
  }
  return b;
}

// A stored CRC made wrong.
void spoil(std::vector<uint16_t>& w, const Crc& c, uint16_t at) { w[at] ^= c.kind == Kind::Sideband ? 0x005A : 0x5A00; }

// ASF2 and sideband modules share one status, so the code alone does not tell which of the two
// kinds failed.
OXL_STATUS mismatchOf(Kind kind) {
  switch (kind) {
    case Kind::Asf1: return OxlCode(OXL_CODE_ASF1_CRC_FAILED);
    case Kind::Checksum: return OxlCode(OXL_CODE_ASF2_CHECKSUM_FAILED);
    default: return OxlCode(OXL_CODE_FIRMWARE_CRC_FAILED);
  }
}

using NvmChecksums = ServerNvmTest;

// Each type gets the same treatment: the intact image validates, each CRC is spoiled alone to see
// whether it is reported, then all are spoiled together and rewritten in one call.
TEST_F(NvmChecksums, EveryFamilysCrcsAreCheckedAndRewrittenOnAnImage) {
  struct Case {
    const char* what;
    unsigned type;
    OXL_ASF_SUPPORT asf;
    Words words;
    std::vector<Crc> crcs;
    Words after;  // words set once the modules are placed
  };
  const Eval S = Eval::Skipped, I = Eval::Ignored;
  // Where a block is found through a pointer word, the numbers go together: word 0x44 = 0x500
  // starts the ASF1 block at byte 0xA00, and its CRC is in word 0x500 + 0xB7 = 0x5B7. For types 65
  // and 67, the entry for 0x103 must stay first in its list, as it then gets the module at
  // kModules and the mode word at kModules + 1 belongs to it.
  const Case cases[] = {
      {"type 1: nothing", gxn_qapc, OXL_ASF_SUPPORT_NOT_SUPPORTED, {}, {asf1(0xF7, 0x80, S)}, {}},
      {"type 7: ASF1", gxn_qapa, OXL_ASF_SUPPORT_ASF1, {}, {asf1(0xF7, 0x80)}, {}},
      {"type 8: ASF1", gxn_qapf, OXL_ASF_SUPPORT_ASF1, {}, {asf1(0xF7, 0x80)}, {}},
      {"type 11: ASF1, then the ASF2 checksum", gxn_qapb, OXL_ASF_SUPPORT_ASF2, {}, {asf1(0xF7, 0x80), checksum()}, {}},
      {"type 13 likewise", gxn_qaph, OXL_ASF_SUPPORT_ASF2, {}, {asf1(0xF7, 0x80), checksum()}, {}},
      {"type 20 outside pass-through: ASF1, 0xFA and 0xFB only", gxn_qoma, OXL_ASF_SUPPORT_ASF2, {{0x13, 0x0100}},
       {asf1(0xF7, 0x80), asf2(0xFA), asf2(0xFB), asf2(0xFC, S), asf2(0xFD, S)}, {}},
      {"type 20 in pass-through: 0xFC and 0xFD too", gxn_qoma, OXL_ASF_SUPPORT_ASF2, {{0x13, 0x0200}},
       {asf1(0xF7, 0x80), asf2(0xFA), asf2(0xFB), asf2(0xFC), asf2(0xFD)}, {}},
      {"type 30, word 0x10 bit 0 clear", gxn_qomc, OXL_ASF_SUPPORT_ASF1, {{0x10, 0x0000}}, {asf1(0xF7, 0x80)}, {}},
      {"type 30, bit 0 set: word 0x137 over the block from byte 0x100", gxn_qomc, OXL_ASF_SUPPORT_ASF1,
       {{0x10, 0x0001}}, {asf1(0x137, 0x100)}, {}},
      {"type 31: nothing", gxn_qomd, OXL_ASF_SUPPORT_ASF1, {}, {asf1(0xF7, 0x80, S)}, {}},
      {"type 40 outside pass-through: ASF1 at word 0x44's block, then 0x45", gxn_qomf, OXL_ASF_SUPPORT_ASF2,
       {{0x13, 0x0100}, {0x44, 0x500}}, {asf1(0x5B7, 0xA00), asf2(0x45), asf2(0x48, S)}, {}},
      {"type 40 in pass-through", gxn_qomf, OXL_ASF_SUPPORT_ASF2, {{0x13, 0x0200}},
       {asf2(0x45), asf2(0x48), asf2(0x44), asf2(0x40), asf2(0x46), asf2(0x47)}, {}},
      {"type 50: nothing", gxn_qoxa, OXL_ASF_SUPPORT_NOT_SUPPORTED, {}, {asf1(0xF7, 0x80, S)}, {}},
      {"type 60 outside pass-through: ASF1 at word 0x56's block, 0x50, 0x57", gxn_qeba, OXL_ASF_SUPPORT_ASF2,
       {{0x54, 0x0100}, {0x56, 0x500}}, {asf1(0x5B7, 0xA00), asf2(0x50), asf2(0x57), asf2(0x58, S)}, {}},
      {"type 60 without an ASF1 block", gxn_qeba, OXL_ASF_SUPPORT_ASF2, {{0x54, 0x0100}, {0x56, 0}},
       {asf2(0x50), asf2(0x57)}, {}},
      {"type 62 in pass-through", gxn_qebb, OXL_ASF_SUPPORT_ASF2, {{0x54, 0x0200}},
       {asf2(0x50), asf2(0x57), asf2(0x56), asf2(0x58), asf2(0x59), asf2(0x5B)}, {}},
      {"type 64 outside pass-through: nothing", gxn_qebc, OXL_ASF_SUPPORT_NOT_SUPPORTED, {{0x54, 0x0100}},
       {sideband(0x57, S)}, {}},
      {"type 64 in pass-through: 0x57, then each function's word 0x11", gxn_qebc, OXL_ASF_SUPPORT_NOT_SUPPORTED,
       {{0x54, 0x0200}}, {sideband(0x57), sideband(0x11), sideband(0x91), sideband(0xD1), sideband(0x111)}, {}},
      {"type 65 in pass-through: all evaluated, the last reported", gxn_qebd, OXL_ASF_SUPPORT_NOT_SUPPORTED,
       {{0x51, 0x100}},
       {asf2(0x103, I), asf2(0x107, I), asf2(0x10B, I), sideband(0x10F, I), asf2(0x106, I), asf2(0x105, I),
        asf2(0x108, I), asf2(0x10D, I), asf2(0x10E)},
       {{kModules + 1, 0x0200}}},  // the mode in the word after the module word 0x103 points at
      {"type 67 outside pass-through: the first four, none reported", gxn_qebe, OXL_ASF_SUPPORT_NOT_SUPPORTED,
       {{0x51, 0x100}}, {asf2(0x103, I), asf2(0x107, I), asf2(0x10B, I), sideband(0x10F, I), asf2(0x10E, S)},
       {{kModules + 1, 0x0100}}},
      {"type 68: a section pointer of 0xFFFF evaluates nothing", gxn_qebf, OXL_ASF_SUPPORT_NOT_SUPPORTED,
       {{0x51, 0xFFFF}}, {asf2(0x02, S)}, {}},
  };
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.what);
    // Each family's own NVM; the 2048 words of the newer ones keep every
    // pointer word in the EEPROM rather than in the flash.
    sim::GxnOptions o = gxnAt(n, c.type);
    o.server.eepromWords = 2048;
    o.chipset.nvm = chipsetImage();
    d = addGxn(o);
    // The library is started once, when the first function exists; later functions are added while
    // it runs.
    if (n == 0) {
      ASSERT_EQ(startIn(Mode::Driverless), 0u);
    }
    OXL_ADAPTER_HANDLE handle = openGxn(d, GXM_INIT_NVM | GXM_INIT_FLASH);
    ASSERT_NE(handle, nullptr);
    UINT32 eepromWords = 0;
    ASSERT_EQ(OxlGetEepromSize(handle, &eepromWords), 0u);
    EXPECT_EQ(eepromWords, sim::gxnLegacyType(c.type) ? 64u : 2048u);
    EXPECT_EQ(OxlGetAsfEepromSupport(handle, nullptr, 0), c.asf);

    const Built built = build(c.words, c.crcs, c.after);
    std::vector<uint16_t> image = built.w;
    EXPECT_EQ(OxlValidateManageabilityCrcs(handle, image.data(), kWords), 0u);
    // Validation must only read: the caller's image has to come back unchanged.
    EXPECT_EQ(image, built.w);
    std::vector<uint16_t> spoilt = built.w;
    std::vector<uint16_t> fixed = built.w;
    for (size_t k = 0; k < c.crcs.size(); ++k) {
      const Crc& crc = c.crcs[k];
      SCOPED_TRACE("CRC " + std::to_string(k));
      image = built.w;
      // The flipped byte is the one holding the CRC: the high byte for ASF1 and ASF2, whose low
      // byte is covered data or the length, and the low byte for sideband.
      spoil(image, crc, built.crcWord[k]);
      EXPECT_EQ(OxlValidateManageabilityCrcs(handle, image.data(), kWords),
                crc.eval == Eval::Reported ? mismatchOf(crc.kind) : 0u);
      spoil(spoilt, crc, built.crcWord[k]);
      // A skipped CRC is expected to stay wrong after the update. An ignored one is expected to be
      // rewritten, although validation does not report it.
      if (crc.eval == Eval::Skipped) spoil(fixed, crc, built.crcWord[k]);
    }
    EXPECT_EQ(OxlUpdateManageabilityCrcs(handle, spoilt.data(), kWords), 0u);
    EXPECT_EQ(spoilt, fixed);
  }
}

TEST_F(NvmChecksums, TheServerFamilysCrcsAreCheckedAndRewrittenInItsEeprom) {
  const std::vector<Crc> crcs = {asf1(0x5B7, 0xA00), asf2(0x50), asf2(0x57)};
  const Built built = build({{0x54, 0x0100}, {0x56, 0x500}}, crcs, {});
  OXL_ADAPTER_HANDLE handle = openOn(0, gxn_qeba, built.w, GXM_INIT_NVM, partOf(2048));
  ASSERT_NE(handle, nullptr);
  // With no image passed, the call works on the adapter's EEPROM, so the damage below is done in
  // the simulated store.
  EXPECT_EQ(OxlValidateManageabilityCrcs(handle, nullptr, 0), 0u);
  spoil(store(), crcs[2], built.crcWord[2]);
  EXPECT_EQ(OxlValidateManageabilityCrcs(handle, nullptr, 0), mismatchOf(Kind::Asf2));
  EXPECT_EQ(OxlUpdateManageabilityCrcs(handle, nullptr, 0), 0u);
  // The part holds 2048 words and the built image only kWords, so the comparison stops there.
  EXPECT_EQ(std::vector<uint16_t>(store().begin(), store().begin() + kWords), built.w);
}

TEST_F(NvmChecksums, TheChecksumIsCalculatedValidatedAndUpdated) {
  struct Case {
    const char* what;
    uint16_t sum;
    uint16_t stored;
    uint16_t checksum;
  };
  // The checksum is 0xBABA minus the sum of the other words, modulo 0x10000; for the last case
  // 0xBABA - 0x1234 = 0xA886.
  const Case cases[] = {
      {"words summing to 0x0000 need 0xBABA", 0x0000, 0xBABA, 0xBABA},
      {"words summing to 0xBABA need 0x0000", 0xBABA, 0x0000, 0x0000},
      {"a wrong checksum", 0x1234, 0x0000, 0xBABA - 0x1234},
  };
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE handle = openOn(n, gxn_qeba, nvmSummingTo(c.sum, c.stored));
    ASSERT_NE(handle, nullptr);
    UINT16 checksum = 0;
    EXPECT_EQ(OxlCalculateEepromChecksum(handle, &checksum), 0u);
    EXPECT_EQ(checksum, c.checksum);
    const bool right = c.stored == c.checksum;
    // A wrong checksum comes back under the read-failure code.
    EXPECT_EQ(OxlValidateEepromChecksum(handle), right ? 0u : OxlCode(OXL_CODE_EEPROM_READ_FAILED));
    EXPECT_EQ(OxlUpdateEepromChecksum(handle), 0u);
    EXPECT_EQ(store()[0x3F], c.checksum);
    EXPECT_EQ(OxlValidateEepromChecksum(handle), 0u);
  }
}

// Type 55 keeps its marker in word 3 bit 0, the rest of the chipset LAN in
// word 0x19 bit 6; the update sets the family's own in the NVM it commits.
// (Type 31's fix-up of its on-board flash is an older family's branch.)
TEST_F(NvmChecksums, TheUpdateSetsTheChipsetLansMarkerWord) {
  struct Case {
    const char* what;
    unsigned type;
    Words after;
  };
  // Both words are listed in each case, so a marker set in the other family's word would show as
  // well.
  const Case cases[] = {
      {"type 55: word 3 bit 0", gxn_qoxf, {{0x03, 0x1001}, {0x19, 0x0001}}},
      {"type 54: word 0x19 bit 6", gxn_qoxe, {{0x03, 0x1000}, {0x19, 0x0041}}},
      {"type 50 likewise", gxn_qoxa, {{0x03, 0x1000}, {0x19, 0x0041}}},
  };
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.what);
    sim::GxnOptions o = chipsetOf(kindOf(c.type), n);
    // chipsetImage() has both markers set. These values clear them and leave one other bit in each
    // word, which the update must preserve: 0x1000 becomes 0x1001, or 0x0001 becomes 0x0041.
    o.chipset.nvm[0x03] = 0x1000;
    o.chipset.nvm[0x19] = 0x0001;
    d = addGxn(o);
    if (n == 0) {
      ASSERT_EQ(startIn(Mode::Driverless), 0u);
    }
    OXL_ADAPTER_HANDLE handle = openGxn(d, GXM_INIT_NVM | GXM_INIT_FLASH);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(OxlUpdateEepromChecksum(handle), 0u);
    // Asked for after the update, so the words are read from the bank that is valid once the
    // commit is done.
    const int bank = d.chipset->validBank();
    ASSERT_GE(bank, 0);
    for (auto [at, v] : c.after) EXPECT_EQ(d.chipset->bankWord(bank, at), v) << "word " << at;
    EXPECT_EQ(OxlValidateEepromChecksum(handle), 0u);
  }
}

TEST_F(NvmChecksums, AChecksumUpdateTheFirmwareBlocksFailsAsAWriteFailure) {
  OXL_ADAPTER_HANDLE handle = openOn(0, gxn_qeba, nvmSummingTo(0x1234, 0));
  ASSERT_NE(handle, nullptr);
  // The hold begins only after the adapter is open and has no end, so waiting cannot get the
  // update through.
  d.server->swFwSync().firmwareHolds({machine.clock().now(), sim::FirmwareHold::kForever, GXN_SWFW_EEP_SM});
  EXPECT_EQ(OxlUpdateEepromChecksum(handle), OxlCode(OXL_CODE_EEPROM_WRITE_FAILURE));
  EXPECT_EQ(store()[0x3F], 0u);
}

TEST_F(NvmChecksums, TheETrackIdIsStoredInTwoWordsAndReadBack) {
  OXL_ADAPTER_HANDLE handle = openOn(0, gxn_qeba, nvmSummingTo(0, 0xBABA));
  ASSERT_NE(handle, nullptr);
  OXL_NDI_PRIVATE_FUNCTION_TABLE& slots = handle->Private->NdiFunctions;
  EXPECT_EQ(slots._OxlFuncWriteETrackId(handle, 0x8A1B2C3D), 0u);
  // The low half goes to the lower word: 0x8A1B2C3D is stored as 0x2C3D in word 0x42 and 0x8A1B in
  // word 0x43.
  EXPECT_EQ(store()[0x42], 0x2C3D);
  EXPECT_EQ(store()[0x43], 0x8A1B);
  UINT32 id = 0;
  EXPECT_EQ(slots._OxlFuncReadETrackId(handle, &id), 0u);
  EXPECT_EQ(id, 0x8A1B2C3Du);
  EXPECT_EQ(slots._OxlFuncReadETrackId(handle, nullptr), 1u);
}

TEST_F(NvmChecksums, TheETrackCallsReportTheirFirstFailure) {
  // The firmware holds the EEPROM: the low half fails and the high half is not tried.
  OXL_ADAPTER_HANDLE handle = openOn(0, gxn_qeba, nvmSummingTo(0, 0xBABA));
  ASSERT_NE(handle, nullptr);
  // A copy, so it keeps the contents from before the call.
  const std::vector<uint16_t> before = store();
  d.server->swFwSync().firmwareHolds({machine.clock().now(), sim::FirmwareHold::kForever, GXN_SWFW_EEP_SM});
  EXPECT_EQ(handle->Private->NdiFunctions._OxlFuncWriteETrackId(handle, 0x8A1B2C3D),
            OxlCode(OXL_CODE_EEPROM_WRITE_FAILURE));
  EXPECT_EQ(store(), before);
  // Equal contents would not reveal a write of the same value, so the write cycles are checked
  // too.
  EXPECT_EQ(d.server->store().writeCycles, 0u);

  // A 64-word part holds no ETrack words.
  OXL_ADAPTER_HANDLE small = openOn(1, gxn_qeba, nvmSummingTo(0, 0xBABA), GXM_INIT_NVM, partOf(64));
  ASSERT_NE(small, nullptr);
  UINT32 id = 0;
  // Words 0x42 and 0x43 are 66 and 67, past the last word, 63. Reading and writing there fail with
  // different codes.
  EXPECT_EQ(small->Private->NdiFunctions._OxlFuncReadETrackId(small, &id), OxlCode(OXL_CODE_EEPROM_READ_FAILED));
  EXPECT_EQ(small->Private->NdiFunctions._OxlFuncWriteETrackId(small, 0x8A1B2C3D),
            OxlCode(OXL_CODE_EEPROM_BAD_INDEX));
}

TEST_F(NvmChecksums, TheVersionTextFollowsTheTypeAndStaysWithinItsLongestForm) {
  struct Case {
    const char* what;
    unsigned type;
    OXL_MAC_TYPE lent;  // a range's end no adapter has, lent to the server adapter (0: its own)
    Words words;
    OXL_STATUS status;
    const char* text;
  };
  const OXL_STATUS notImplemented = OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  // The same word 5 reads differently by type. 0x1234 has 1 in its top digit; bits 11:4 are 0x23,
  // or 35 in decimal, giving "1.35", while bits 7:0 are 0x34 in hexadecimal, giving "1.34".
  const Case cases[] = {
      {"type 60: bits 14:12 and 11:4 in decimal", gxn_qeba, 0, {{5, 0x1234}}, 0, "1.35"},
      {"type 64 likewise", gxn_qebc, 0, {{5, 0x1234}}, 0, "1.35"},
      {"above 64: bits 15:12 and 7:0 in hexadecimal", gxn_qebd, 0, {{5, 0x1234}}, 0, "1.34"},
      {"above 64, the widest", gxn_qebd, 0, {{5, 0xF0FF}}, 0, "f.ff"},
      {"type 60, the widest", gxn_qeba, 0, {{5, 0x7FF0}}, 0, "7.255"},
      {"a blank word 5", gxn_qeba, 0, {{5, 0xFFFF}}, notImplemented, ""},
      {"type 20, word 3 bit 11 clear: words 8 and 9", gxn_qoma, 0, {{3, 0x0000}, {8, 0x1234}, {9, 0xABCD}}, 0,
       "1234abcd"},
      {"type 20, bit 11 set: word 8 dotted, the longest form", gxn_qoma, 0, {{3, 0x0800}, {8, 0xFFFF}, {9, 0}}, 0,
       "15.255.15"},
      {"type 49, words 8 and 9 blank: word 5", gxn_qeba, 49, {{3, 0x0800}, {8, 0xFFFF}, {9, 0xFFFF}, {5, 0x1234}}, 0,
       "1.35"},
      {"type 10 and below: none", gxn_qeba, 10, {{5, 0x1234}}, notImplemented, ""},
  };
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.what);
    std::vector<uint16_t> image = nvmSummingTo(0, 0xBABA);
    for (auto [at, v] : c.words) image[at] = v;
    OXL_ADAPTER_HANDLE handle = openOn(n, c.type, image);
    ASSERT_NE(handle, nullptr);
    UINT32 words = 0;
    // Asked for before a type is lent, so the EEPROM is sized under the adapter's own type.
    ASSERT_EQ(OxlGetEepromSize(handle, &words), 0u);
    if (c.lent != 0) handle->OxlMacType = c.lent;
    char text[16];
    // The filler makes an overrun visible: bytes from GXM_EEPROM_VERSION_TEXT_SIZE on must still
    // be '#' after the call, whether it succeeded or not.
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(OxlGetEepromVersion(handle, text), c.status);
    // After a failure the buffer may hold no terminated string, so the text is compared only on
    // success.
    if (c.status == 0) {
      EXPECT_STREQ(text, c.text);
    }
    for (size_t i = GXM_EEPROM_VERSION_TEXT_SIZE; i < sizeof text; ++i) EXPECT_EQ(text[i], '#');
  }
}

TEST_F(NvmChecksums, OnlyTypeTwentysSizeWordIsLockedByEecd) {
  struct Case {
    const char* what;
    unsigned type;
    bool eecdBit8;
    BOOLEAN readOnly;
  };
  const Case cases[] = {
      {"type 60, EECD bit 8 set", gxn_qeba, true, FALSE},
      {"type 20, EECD bit 8 set", gxn_qoma, true, TRUE},
      {"type 20, EECD bit 8 clear", gxn_qoma, false, FALSE},
  };
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.what);
    sim::GxnServerOptions server;
    // This option decides bit 8 of the register at 0x00010, which is confirmed below before the
    // result is judged. The type 60 case has the bit set too, showing that the bit alone does not
    // lock the word.
    server.eepromPresent = c.eecdBit8;
    OXL_ADAPTER_HANDLE handle = openOn(n, c.type, nvmSummingTo(0, 0xBABA), GXM_INIT_NVM, server);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ((d.adapter.registers->value(0x00010) & (1u << 8)) != 0, c.eecdBit8);
    EXPECT_EQ(OxlIsEepromSizeWordReadOnly(handle), c.readOnly);
  }
}

}  // namespace
}  // namespace oxltest
