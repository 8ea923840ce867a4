// Module 3's whole-image writes through the public API: what each
// generation keeps of the device (byte for byte in the NVM afterwards), the
// copy into a buffer, the merge of configuration blocks, the word-by-word
// fallback, and the manageability CRCs of images and of the device.
#include <algorithm>
#include <cstring>

#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/os/oxl_memory.h"
#include "tests/oxl/adapters/module3/zorbe_nvm_fixture.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kCrcMismatch = OxlCodeValue(OXL_CODE_FIRMWARE_CRC_FAILED);
constexpr OXL_STATUS kFlashBadImage = OxlCodeValue(OXL_CODE_FLASH_BAD_IMAGE);

const sim::ZorbeMacAddress kPort[2] = {{0x02, 0x11, 0x22, 0x33, 0x44, 0x50}, {0x02, 0x11, 0x22, 0x33, 0x44, 0x51}};
const sim::ZorbeMacAddress kSan[2] = {{0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x00}, {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01}};
const sim::ZorbeMacAddress kOther[2] = {{0x0A, 0, 0, 0, 0, 1}, {0x0A, 0, 0, 0, 0, 2}};

// The words the device and an image hold, with the addresses and pointers
// of one of them: the same block places, other contents.
struct Layout {
  const sim::ZorbeMacAddress* ports;
  const sim::ZorbeMacAddress* san;
  uint16_t control;   // word 0
  uint16_t firmware;  // words 4, 5, 15 and 62 from this on, 0x10 apart
};

sim::ZorbeNvmImage layoutImage(UINT16 id, const Layout& l) {
  sim::ZorbeNvmImage image;
  image.rule = ruleOf(id);
  image.words = {{0, l.control},
                 {4, l.firmware},
                 {5, static_cast<uint16_t>(l.firmware + 0x10)},
                 {15, static_cast<uint16_t>(l.firmware + 0x20)},
                 {62, static_cast<uint16_t>(l.firmware + 0x30)}};
  // Where word 15 points: no manageability module.
  for (uint16_t w = 0x300; w < 0x360; ++w) image.words.push_back({w, 0});
  image.blocks = {sim::zorbeLanMacBlock(0, 0x100, l.ports[0]),
                  sim::zorbeLanMacBlock(1, 0x110, l.ports[1]),
                  sim::zorbePcieBlock(0x120, 0, id == kQxb ? &l.ports[0] : nullptr),
                  sim::zorbeAddressBlock(sim::kZorbeSanWord, 0x140, 0, {l.san[0], l.san[1]}),
                  sim::zorbeAddressBlock(sim::kZorbeAltSanWord, 0x150, 1, {l.san[0], l.san[1]}),
                  sim::zorbeAddressBlock(sim::kZorbeAltMacWord, 0x160, 0, {l.ports[0], l.ports[1]})};
  return image;
}

const Layout kDevice = {kPort, kSan, 0x0300, 0x0300};
const Layout kImage = {kOther, kOther, 0x0255, 0x0308};

void put(std::vector<uint16_t>& words, uint32_t at, const sim::ZorbeMacAddress& mac) {
  const auto w = sim::zorbeMacWords(mac);
  std::copy(w.begin(), w.end(), words.begin() + at);
}

// What the NVM holds after the image is written with the device's data kept.
std::vector<uint16_t> expectedAfterWrite(UINT16 id, std::vector<uint16_t> words, const std::vector<uint16_t>& device) {
  put(words, 0x101, kPort[0]);
  put(words, 0x111, kPort[1]);
  if (id != kQxa) {
    std::fill(words.begin() + 0x160, words.begin() + 0x166, 0xFFFF);
    std::copy(device.begin() + 0x140, device.begin() + 0x146, words.begin() + 0x140);
  }
  if (id == kQxb) put(words, 0x131, kPort[0]);
  if (shadowRam(id)) {
    for (uint32_t w : {62u, id == kQxd ? 4u : 15u, 4u, 5u}) words[w] = device[w];
    words[0] = static_cast<uint16_t>((words[0] & ~0x0700) | (device[0] & 0x0700));
  } else {
    words[0] = static_cast<uint16_t>((words[0] & ~0x0F00) | 0x0500);  // 0x800 words
  }
  words[sim::kZorbeChecksumWord] = sim::zorbeNvmChecksum(words, ruleOf(id));
  return words;
}

class ZorbeImageWrite : public ZorbeNvmSlots {};

// (The fourth generation's flash is unprotected here; protected, the image
// goes word by word as it is.)
TEST_P(ZorbeImageWrite, EachGenerationKeepsTheDevicesAddressesAndPointers) {
  std::vector<sim::ZorbeAdapter> adapters;
  for (UINT16 id : kGenerations)
    adapters.push_back(addNvm(id, layoutImage(id, kDevice), [](sim::ZorbeSetup& s) { s.model.flswNvm = false; }));
  forEachOpened<UINT16>(adapters, kGenerations, [&](UINT16 id, const sim::ZorbeAdapter& a, OXL_ADAPTER_HANDLE handle) {
    std::vector<uint16_t> image = sim::buildZorbeNvm(layoutImage(id, kImage));
    const std::vector<uint16_t> expected = expectedAfterWrite(id, image, a.model->nvm->words);
    ASSERT_EQ(OxlWriteEepromImage(handle, image.data(), static_cast<UINT32>(image.size()), FALSE, nullptr), 0u);
    EXPECT_EQ(a.model->nvm->words, expected);
    // Asked to, the image's own addresses and pointers go in as they are.
    std::vector<uint16_t> own = sim::buildZorbeNvm(layoutImage(id, kImage));
    ASSERT_EQ(OxlWriteSharedEepromImage(handle, own.data(), static_cast<UINT32>(own.size()), TRUE, TRUE, nullptr), 0u);
    for (uint32_t w : {4u, 5u, 15u, 62u, 0x101u, 0x141u, 0x160u}) EXPECT_EQ(word(a, w), own[w]) << w;
  });
}

// Only words below the image's size change, and only between valid
// pointers.
TEST_P(ZorbeImageWrite, AShortOrPointerlessImageTakesNoAddress) {
  struct Case {
    uint32_t words;
    int word9;  // -1: as laid out
    BOOLEAN writeMac;
    bool port0;
    bool port1;
  };
  const Case cases[] = {{9, -1, FALSE, false, false},        {11, -1, FALSE, false, false},
                        {0x800, 0xFFFF, FALSE, false, true}, {0x800, 0x0000, FALSE, false, true},
                        {0x800, -1, FALSE, true, true},      {0x800, -1, TRUE, false, false}};
  const sim::ZorbeAdapter a = addNvm(kQxb, layoutImage(kQxb, kDevice));
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = openNvm(a);
  ASSERT_NE(handle, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    std::vector<uint16_t> image = sim::buildZorbeNvm(layoutImage(kQxb, kImage));
    image[0] = 0x0555;  // its size word already right
    if (c.word9 >= 0) image[9] = static_cast<uint16_t>(c.word9);
    image.resize(c.words);
    const std::vector<uint16_t> original = image;
    std::vector<uint16_t> buffer(c.words + 4, 0x7777);
    ASSERT_EQ(OxlWriteEepromImageToBuffer(handle, image.data(), c.words, c.writeMac, buffer.data(), c.words), 0u);
    EXPECT_EQ(buffer[c.words], 0x7777);
    if (c.words < 0x800) {
      EXPECT_TRUE(std::equal(original.begin(), original.end(), buffer.begin()));
      continue;
    }
    for (uint32_t port = 0; port < 2; ++port) {
      const uint32_t at = 0x101 + 0x10 * port;
      std::vector<uint16_t> expected(original.begin() + at, original.begin() + at + 3);
      if (port == 0 ? c.port0 : c.port1) {
        const auto words = sim::zorbeMacWords(kPort[port]);
        expected.assign(words.begin(), words.end());
      }
      EXPECT_EQ(std::vector<uint16_t>(buffer.begin() + at, buffer.begin() + at + 3), expected) << port;
    }
  }
  std::vector<uint16_t> image(16, 0);
  EXPECT_EQ(OxlWriteEepromImageToBuffer(handle, image.data(), 16, TRUE, nullptr, 16), kBadImage);
}

// The configuration blocks of the mask come from the device into the new
// image; blocks that do not pair refuse the merge, and the NVM is written
// only once all are merged.
TEST_P(ZorbeImageWrite, KeepConfigCarriesTheDevicesBlocksIntoTheImage) {
  auto built = [](bool wakeOnLan) {
    sim::ZorbeNvmImage image = layoutImage(kQxb, kDevice);
    image.words.push_back({7, 0x180});
    image.words.push_back({8, 0x190});
    image.words.push_back({0x181, static_cast<uint16_t>(wakeOnLan ? 0x1234 | 0x0100 : 0x1234)});
    image.words.push_back({0x191, 0x00FF});
    return image;
  };
  struct Case {
    UINT16 mask;
    BOOLEAN writeToNvm;
    uint16_t portLength;  // the new image's port 1 block length word
    uint16_t wolPointer;  // the new image's word 8
    OXL_STATUS status;
  };
  constexpr UINT16 kWol = zorbe_type_wol_config;
  const Case cases[] = {
      {kWol | zorbe_type_mac_address, FALSE, 3, 0x190, 0},
      {kWol | zorbe_type_mac_address, TRUE, 3, 0x190, 0},
      {kWol | zorbe_type_lan_core_module, TRUE, 4, 0x190, kCannotMerge},
      {kWol, TRUE, 3, 0xFFFF, OxlCodeValue(OXL_CODE_EEPROM_READ_FAILED)},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (size_t i = 0; i < std::size(cases); ++i) adapters.push_back(addNvm(kQxb, built(true)));
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter& a, OXL_ADAPTER_HANDLE handle) {
    std::vector<uint16_t> device = a.model->nvm->words;
    sim::ZorbeNvmImage declared = built(false);
    declared.blocks[0] = sim::zorbeLanMacBlock(0, 0x100, kOther[0]);
    declared.blocks[1].words[0] = c.portLength;
    declared.words.push_back({8, c.wolPointer});
    std::vector<uint16_t> image = sim::buildZorbeNvm(declared);
    ASSERT_EQ(OxlWriteEepromImageKeepConfig(handle, image.data(), static_cast<UINT32>(image.size()), c.writeToNvm,
                                            device.data(), 0, nullptr, c.mask),
              c.status);
    if (c.status != 0) {
      EXPECT_EQ(a.model->nvm->words, device);
      return;
    }
    EXPECT_EQ(image[0x181], 0x1334);  // the wake-on-LAN bit of the device
    EXPECT_EQ(image[0x101], device[0x101]);
    if (c.writeToNvm) {
      EXPECT_EQ(a.model->nvm->words[0x181], 0x1334);
      EXPECT_EQ(a.model->nvm->words[0x101], device[0x101]);
    } else {
      EXPECT_EQ(a.model->nvm->words, device);
    }
  });
}

// With the caller's blocks, the buffers read into them are the caller's.
TEST_P(ZorbeImageWrite, KeepConfigWithTheCallersBlocksLeavesThemTheBuffers) {
  const sim::ZorbeAdapter a = addNvm(kQxc, layoutImage(kQxc, kDevice));
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = openNvm(a);
  ASSERT_NE(handle, nullptr);
  std::vector<uint16_t> device = a.model->nvm->words;
  std::vector<uint16_t> image = sim::buildZorbeNvm(layoutImage(kQxc, kImage));
  zorbe_eeprom_protected_block blocks[2] = {zorbe_qxc_protected_blocks[2], zorbe_qxc_protected_blocks[3]};
  ASSERT_EQ(OxlWriteEepromImageKeepConfig(handle, image.data(), static_cast<UINT32>(image.size()), FALSE, device.data(),
                                          2, blocks, 0),
            0u);
  for (uint32_t port = 0; port < 2; ++port) {
    ASSERT_NE(blocks[port].buffer, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(image.begin() + 0x101 + 0x10 * port, image.begin() + 0x104 + 0x10 * port),
              std::vector<uint16_t>(blocks[port].buffer, blocks[port].buffer + 3));
    EXPECT_EQ(blocks[port].buffer[0], device[0x101 + 0x10 * port]);
    _OxlFreeMemory(blocks[port].buffer, __FILE__, __LINE__);
  }
}

// The fallback writes word by word, skipping words the device already
// holds; the first word the part refuses ends it, and a half-written image
// gets no checksum. The fourth generation's flash is protected (FLA bit 6),
// so its image goes word by word from the start.

TEST_P(ZorbeImageWrite, TheWordByWordFallbackStopsAtARefusedWordWithoutAChecksum) {
  struct Case {
    bool sameAsDevice;
    OXL_STATUS status;
    bool checksumFixed;
  };
  const Case cases[] = {{true, 0, true}, {false, kWriteFailure, false}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (size_t i = 0; i < std::size(cases); ++i) {
    sim::ZorbeNvmImage image = declaration(kQxd);
    image.checksum = false;
    adapters.push_back(addNvm(kQxd, image, [](sim::ZorbeSetup& s) {
      s.model.flswProtectedStart = 2 * 0x45;
      s.model.flswProtectedEnd = 2 * 0x46;
    }));
  }
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter& a, OXL_ADAPTER_HANDLE handle) {
    ASSERT_EQ(OxlGetFlashProgrammingMode(handle), OXL_PROTECTED_FLASH_MODE);
    std::vector<uint16_t> device = a.model->nvm->words;
    std::vector<uint16_t> image = device;
    if (!c.sameAsDevice)
      for (uint32_t w = 0x40; w < 0x50; ++w) image[w] = static_cast<uint16_t>(w);
    EXPECT_EQ(OxlWriteEepromImage(handle, image.data(), static_cast<UINT32>(image.size()), TRUE, device.data()),
              c.status);
    std::vector<uint16_t> expected = device;
    for (uint32_t w = 0x40; w < 0x45; ++w) expected[w] = image[w];
    if (c.checksumFixed) expected[sim::kZorbeChecksumWord] = sim::zorbeNvmChecksum(expected, ruleOf(kQxd));
    EXPECT_EQ(a.model->nvm->words, expected);
  });
}

// ---- Manageability CRCs

// An ASF2 module at `at` behind pointer word `pointer`.
void module(sim::ZorbeNvmImage& image, uint16_t pointer, uint16_t at) {
  sim::zorbeAsf2Module(image, pointer, at, {static_cast<uint16_t>(at), 0x1111, 0x2222});
}

// The third generation's flash image: the first bank marked valid gives
// word 15 and the area's size, the area its modules behind section words
// 0, 5, 6, 7, 8 and 10.
TEST_P(ZorbeImageWrite, AFlashImagesCrcsComeFromItsValidBankAndItsFirmwareArea) {
  struct Case {
    const char* what;
    unsigned validBank;
    uint16_t areaField;
    uint32_t words;
    bool otherBankElsewhere;  // the other bank's word 15 points to nothing
    bool corrupt;             // one module's CRC is off
    OXL_STATUS status;
  };
  const Case cases[] = {
      {"first bank", 0, 4, 0x11000, false, false, 0},
      {"second bank", 1, 4, 0x11000, true, false, 0},
      {"a module off", 0, 4, 0x11000, false, true, kCrcMismatch},
      {"no valid bank", 2, 4, 0x11000, false, false, kBadImage},
      {"area too large", 0, 0, 0x11000, false, false, kFlashBadImage},
      {"between the banks", 0, 4, 3000, false, false, kBadImage},
  };
  const sim::ZorbeAdapter a = addNvm(kQxc);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = openNvm(a);
  ASSERT_NE(handle, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ZorbeFlashImage flash;
    flash.validBank = c.validBank;
    flash.areaField = c.areaField;
    flash.words = c.words;
    for (uint16_t section : {0, 5, 6, 7, 8, 10})
      module(flash.area, section, static_cast<uint16_t>(0x100 + 0x10 * section));
    std::vector<uint16_t> image = sim::buildZorbeFlashImage(flash);
    if (c.otherBankElsewhere) image[15] = 0x8007;
    if (c.corrupt) image[0x1000 + 0x170] ^= 0x0100;
    EXPECT_EQ(OxlValidateManageabilityCrcs(handle, image.data(), c.words), c.status);
    if (c.status != kCrcMismatch) continue;
    ASSERT_EQ(OxlUpdateManageabilityCrcs(handle, image.data(), c.words), 0u);
    EXPECT_EQ(OxlValidateManageabilityCrcs(handle, image.data(), c.words), 0u);
  }
  // A word 15 that does not count 4 KB units, and an image of one bank,
  // which is a plain NVM image.
  sim::ZorbeFlashImage flash;
  std::vector<uint16_t> image = sim::buildZorbeFlashImage(flash);
  image[15] = 0x0002;
  EXPECT_EQ(OxlValidateManageabilityCrcs(handle, image.data(), static_cast<UINT32>(image.size())), kBadImage);
  sim::ZorbeNvmImage plain = declaration(kQxc);
  plain.words.push_back({15, 0x0300});
  for (uint16_t w = 0x300; w <= 0x30A; ++w) plain.words.push_back({w, 0});
  module(plain, 0x305, 0x400);
  std::vector<uint16_t> words = sim::buildZorbeNvm(plain);
  words[0x400] ^= 0x0100;
  EXPECT_EQ(OxlValidateManageabilityCrcs(handle, words.data(), 0x800), kCrcMismatch);
}

// The first three generations check ASF2 modules behind the block's words;
// the fourth checks firmware sections whose offsets it reads from the
// device, also for an image.
TEST_P(ZorbeImageWrite, TheDevicesCrcsFollowTheGenerationsSections) {
  constexpr uint16_t kBlock = 0x300;
  struct Case {
    UINT16 id;
    uint32_t nvmWords;
    uint16_t word15;
  };
  const Case cases[] = {{kQxb, 0x800, kBlock}, {kQxa, 0x2000, 0x8001}, {kQxc, 0x800, kBlock}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) {
    sim::ZorbeNvmImage image = declaration(c.id, c.nvmWords);
    const uint16_t location = c.word15 == kBlock ? kBlock : 0x800;
    image.words.push_back({15, c.word15});
    for (uint16_t section : {0, 5, 6, 7, 8, 10})
      module(image, static_cast<uint16_t>(location + section), static_cast<uint16_t>(0x400 + 0x10 * section));
    adapters.push_back(addNvm(c.id, image));
  }
  // The fourth: section i at the block + i + the device's word block + i.
  sim::ZorbeNvmImage device = declaration(kQxd);
  sim::ZorbeNvmImage image = declaration(kQxd);
  device.words.push_back({15, kBlock});
  image.words.push_back({15, kBlock});
  std::vector<uint16_t> imageOffsets;
  for (uint16_t i = 1; i < 8; ++i) {
    const uint16_t offset = static_cast<uint16_t>(0x20 * i - i);
    device.words.push_back({static_cast<uint16_t>(kBlock + i), offset});
    imageOffsets.push_back(static_cast<uint16_t>(offset + 0x10));  // wrong on purpose
    sim::zorbeFirmwareSection(image, static_cast<uint16_t>(kBlock + 0x20 * i), {i, 0xA5A5});
  }
  imageOffsets.push_back(0);
  sim::zorbeFirmwareSection(image, kBlock, imageOffsets);
  adapters.push_back(addNvm(kQxd, device));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const sim::ZorbeAdapter& a = adapters[i];
    SCOPED_TRACE(i);
    OXL_ADAPTER_HANDLE handle = openNvm(a);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(OxlValidateManageabilityCrcs(handle, nullptr, 0), 0u);
    ASSERT_EQ(OxlWriteEeprom16(handle, 0x452, 0x3333),
              0u);  // in the module behind section word 5
    EXPECT_EQ(OxlValidateManageabilityCrcs(handle, nullptr, 0), kCrcMismatch);
    ASSERT_EQ(OxlUpdateManageabilityCrcs(handle, nullptr, 0), 0u);
    EXPECT_EQ(OxlValidateManageabilityCrcs(handle, nullptr, 0), 0u);
    release(handle);
  }
  OXL_ADAPTER_HANDLE handle = openNvm(adapters.back());
  ASSERT_NE(handle, nullptr);
  std::vector<uint16_t> words = sim::buildZorbeNvm(image);
  EXPECT_EQ(OxlValidateManageabilityCrcs(handle, words.data(), 0x800), 0u);
  words[kBlock + 0x60 + 2] ^= 1;  // section 3's data
  EXPECT_EQ(OxlValidateManageabilityCrcs(handle, words.data(), 0x800), kCrcMismatch);
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbeImageWrite, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
