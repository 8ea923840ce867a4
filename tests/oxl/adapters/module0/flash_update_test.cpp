// The flash-less family's flash writers: the protected image write with the
// hardware's authenticated firmware update, its failures and where the
// free area ends up, the unprotected whole-image write and erase, and the
// protected-mode verifier.
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxm_flash_modules.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/allocation_faults.h"
#include "tests/oxl/adapters/module0/qebf_flash.h"

namespace oxltest {
namespace {

std::vector<UINT32> gProgress;
void recordProgress(UINT32 percent) { gProgress.push_back(percent); }

class FlashUpdate : public QebfFlashTest {
 protected:
  void SetUp() override {
    QebfFlashTest::SetUp();
    gProgress.clear();
  }
  static sim::QebfFlashOptions secured() {
    sim::QebfFlashOptions f;
    f.secured = true;
    return f;
  }
  std::vector<uint16_t> words(uint16_t first, uint16_t count) {
    return std::vector<uint16_t>(nvm().begin() + first, nvm().begin() + first + count);
  }
  std::vector<uint8_t> macWords() {
    std::vector<uint8_t> mac;
    for (uint16_t w = 0; w < 3; ++w) {
      mac.push_back(static_cast<uint8_t>(nvm()[w]));
      mac.push_back(static_cast<uint8_t>(nvm()[w] >> 8));
    }
    return mac;
  }
};

TEST_F(FlashUpdate, AProtectedWriteUpdatesOptionRomAndAuthenticatedFirmware) {
  const QebfLayout layout;  // firmware at 0x4000, free area at 0x5000
  OXL_ADAPTER_HANDLE h = openQebf(secured(), layout);
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> image = qebfImage(layout, qebfNvm(layout), 9);
  const std::vector<uint8_t> newFirmware(image.begin() + 0x4000, image.begin() + 0x5000);
  const std::vector<uint8_t> newRom(image.begin() + 0x2000, image.begin() + 0x4000);
  const std::vector<uint8_t> running = flashAt(0x4000, 0x1000);

  ASSERT_EQ(OxlWriteFlashImage(h, image.data(), static_cast<UINT32>(image.size()), recordProgress), 0u);
  EXPECT_EQ(gProgress, (std::vector<UINT32>{0, 30, 70}));
  EXPECT_EQ(flashAt(0x2000, 0x2000), newRom);
  // Written above the running firmware, which stays as it was.
  EXPECT_EQ(flashAt(0x5000, 0x1000), newFirmware);
  EXPECT_EQ(flashAt(0x4000, 0x1000), running);
  EXPECT_EQ(d.qebfFlash->updatesStarted, 1u);
  // The hardware runs the new firmware; the free area is the old one's place.
  EXPECT_EQ(words(0x40, 2), (std::vector<uint16_t>{0x8004, 0x0001}));
  EXPECT_EQ(nvm()[0x10], 0x8005);
  EXPECT_EQ(macWords(), kQebfMac);
}

TEST_F(FlashUpdate, ALargerOptionRomInTheImageGoesAfterTheFirmware) {
  const QebfLayout adapter;  // option ROM 0x2000 bytes
  QebfLayout larger;
  larger.firmware = 0x6000;
  larger.freeArea = 0x7000;
  OXL_ADAPTER_HANDLE h = openQebf(secured(), adapter);
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> image = qebfImage(larger, qebfNvm(larger), 3);
  ASSERT_EQ(OxlWriteFlashImage(h, image.data(), static_cast<UINT32>(image.size()), recordProgress), 0u);
  EXPECT_EQ(gProgress, (std::vector<UINT32>{0, 40, 70}));
  // The new firmware runs at 0x6000, so the option ROM may take the old one's place.
  EXPECT_EQ(nvm()[0x10], 0x8006);
  EXPECT_EQ(words(0x40, 2), (std::vector<uint16_t>{0x8007, 0x0001}));
  EXPECT_EQ(flashAt(0x2000, 0x5000), std::vector<uint8_t>(image.begin() + 0x2000, image.begin() + 0x7000));
}

TEST_F(FlashUpdate, FirmwareThatFitsBelowTheRunningOneGoesThereAndTheFreeAreaFollowsIt) {
  QebfLayout adapter;
  adapter.firmware = 0x6000;
  adapter.freeArea = 0x7000;
  const QebfLayout image;  // firmware 0x4000, free area 0x5000
  OXL_ADAPTER_HANDLE h = openQebf(secured(), adapter);
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> bytes = qebfImage(image, qebfNvm(image), 5);
  ASSERT_EQ(OxlUpdateFlashModule(h, OXL_FLASH_MODULE_EMP_IMAGE, bytes.data(), static_cast<UINT32>(bytes.size())),
            0u);
  EXPECT_EQ(flashAt(0x4000, 0x1000), std::vector<uint8_t>(bytes.begin() + 0x4000, bytes.begin() + 0x5000));
  EXPECT_EQ(nvm()[0x10], 0x8004);
  EXPECT_EQ(words(0x40, 2), (std::vector<uint16_t>{0x8005, 0x0001}));
}

// An image whose firmware area starts inside the running firmware: the
// unsigned distance below the running one wraps, yet the new firmware goes
// above it, and the running one stays whole until the update took.
TEST_F(FlashUpdate, FirmwareWhoseAreaStartsInsideTheRunningOneGoesAboveIt) {
  QebfLayout adapter;  // running firmware 0x4000-0x5FFF, free area from 0x6000
  adapter.firmware = 0x4000;
  adapter.freeArea = 0x6000;
  adapter.units = 2;
  QebfLayout inside;  // firmware at 0x5000
  inside.firmware = 0x5000;
  inside.freeArea = 0x7000;
  size_t n = 0;
  for (const bool secured : {false, true}) {
    SCOPED_TRACE(secured ? "protected" : "unprotected");
    sim::QebfFlashOptions f;
    f.secured = secured;
    OXL_ADAPTER_HANDLE h = openQebf(f, adapter, {}, 0, n++);
    ASSERT_NE(h, nullptr);
    const std::vector<uint8_t> running = flashAt(0x4000, 0x2000);
    std::vector<uint8_t> bytes = qebfImage(inside, qebfNvm(inside), 5);
    ASSERT_EQ(OxlUpdateFlashModule(h, OXL_FLASH_MODULE_EMP_IMAGE, bytes.data(), static_cast<UINT32>(bytes.size())),
              0u);
    EXPECT_EQ(flashAt(0x4000, 0x2000), running);
    EXPECT_EQ(flashAt(0x6000, 0x1000), std::vector<uint8_t>(bytes.begin() + 0x5000, bytes.begin() + 0x6000));
    EXPECT_EQ(nvm()[0x10], 0x8006);
    EXPECT_EQ(words(0x40, 2), (std::vector<uint16_t>{0x8005, 0x0001}));
  }
}

TEST_F(FlashUpdate, FailedUpdatesLeaveThePointerWordsAsTheyWere) {
  struct Case {
    const char* what;
    void (*set)(sim::QebfFlashOptions&);
    OXL_STATUS status;
    unsigned started;
  };
  const Case cases[] = {
      {"bad image", [](sim::QebfFlashOptions& f) { f.badImage = true; },
       OxlCodeValue(OXL_CODE_FLASH_AUTHENTICATION_FAILED), 1},
      {"slow authentication", [](sim::QebfFlashOptions& f) { f.authenticationNs = 6 * sim::kSecond; },
       OxlCodeValue(OXL_CODE_FW_AUTHENTICATION_TIMEOUT), 1},
      {"an earlier update never finished", [](sim::QebfFlashOptions& f) { f.earlierUpdateStuck = true; },
       OxlCodeValue(OXL_CODE_CURRENT_FW_AUTHENTICATION_FAILED), 0},
      {"the last EEPROM dump failed", [](sim::QebfFlashOptions& f) { f.dumpDone = false; },
       OxlCodeValue(OXL_CODE_FLASH_WRITE_FAILED), 0},
  };
  const QebfLayout layout;
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::QebfFlashOptions f = secured();
    c.set(f);
    OXL_ADAPTER_HANDLE h = openQebf(f, layout, {}, 0, n++);
    ASSERT_NE(h, nullptr);
    const std::vector<uint16_t> before = qebfNvm(layout);
    std::vector<uint8_t> image = qebfImage(layout, before, 7);
    EXPECT_EQ(OxlUpdateFlashModule(h, OXL_FLASH_MODULE_EMP_IMAGE, image.data(), static_cast<UINT32>(image.size())),
              c.status);
    EXPECT_EQ(d.qebfFlash->updatesStarted, c.started);
    EXPECT_EQ(words(0x10, 1), (std::vector<uint16_t>{before[0x10]}));
    EXPECT_EQ(words(0x40, 2), (std::vector<uint16_t>{before[0x40], before[0x41]}));
    // The check, the trigger's read and 25 polls 200 ms apart.
    if (c.status == OxlCodeValue(OXL_CODE_FW_AUTHENTICATION_TIMEOUT)) {
      EXPECT_EQ(d.adapter.registers->reads(sim::QebfFlash::kUpdateControl), 27u);
    }
  }
}

TEST_F(FlashUpdate, ModuleUpdatesRefuseWhatDoesNotFitAndSkipEmptyModules) {
  const QebfLayout layout;
  sim::QebfFlashOptions small = secured();
  small.size = 0x10000;
  OXL_ADAPTER_HANDLE h = openQebf(small, layout);
  ASSERT_NE(h, nullptr);
  // The mDNS area after the new firmware at 0x5000 would end past 64 KiB.
  QebfLayout mdns = layout;
  mdns.mdns = 0xB001;
  std::vector<uint8_t> image = qebfImage(mdns, qebfNvm(mdns), 4);
  EXPECT_EQ(OxlUpdateFlashModule(h, OXL_FLASH_MODULE_EMP_IMAGE, image.data(), static_cast<UINT32>(image.size())),
            OxlCodeValue(OXL_CODE_FLASH_TOO_SMALL));
  EXPECT_EQ(nvm()[0x40], 0x8005);
  EXPECT_TRUE(d.qebfFlash->engine().log.empty());

  // An image whose firmware starts at 0x2000 has no option ROM: nothing written.
  OXL_ADAPTER_HANDLE big = openQebf(secured(), layout, {}, 0, 1);
  ASSERT_NE(big, nullptr);
  std::vector<uint8_t> noRom = qebfImage(layout, qebfNvm(layout, {{0x10, 0x8002}}), 4);
  EXPECT_EQ(OxlUpdateFlashModule(big, OXL_FLASH_MODULE_OPTION_ROM, noRom.data(), static_cast<UINT32>(noRom.size())),
            0u);
  EXPECT_TRUE(d.qebfFlash->engine().log.empty());
}

// The writers take their module and word buffers from the library's
// allocator; a refused buffer fails the write with "Resource allocation
// failed" before the bytes it would have held are written.
TEST_F(FlashUpdate, ARefusedBufferFailsTheWriteBeforeItsBytesAreWritten) {
  QebfLayout layout;  // a 0x6000-byte option ROM and 0x3000-byte firmware
  layout.firmware = 0x8000;
  layout.freeArea = 0xB000;
  layout.units = 3;
  struct Case {
    const char* what;
    bool secured;
    UINT32 bytes;  // the buffer refused
    OXL_STATUS (*write)(OXL_ADAPTER_HANDLE h, std::vector<uint8_t>& image);
    bool flashWritten;  // before the refused buffer was asked for
  };
  const Case cases[] = {
      {"the module cut from the image", true, 0x3000,
       [](OXL_ADAPTER_HANDLE h, std::vector<uint8_t>& image) {
         return OxlUpdateFlashModule(h, OXL_FLASH_MODULE_EMP_IMAGE, image.data(), static_cast<UINT32>(image.size()));
       },
       false},
      {"the adapter's module with the image's laid over it", true, 0x3100,
       [](OXL_ADAPTER_HANDLE h, std::vector<uint8_t>& image) {
         return h->NdiFunctions.OxlFuncUpdateFlashModule(h, OXL_FLASH_MODULE_EMP_IMAGE, 0x100, image.data(),
                                                         static_cast<UINT32>(image.size()));
       },
       false},
      {"the words of an unprotected shared image", false, 0xE000,
       [](OXL_ADAPTER_HANDLE h, std::vector<uint8_t>& image) {
         return OxlWriteSharedFlashImage(h, image.data(), static_cast<UINT32>(image.size()), nullptr);
       },
       false},
      {"the shadow-RAM words of a protected shared image", true, 0x1000,
       [](OXL_ADAPTER_HANDLE h, std::vector<uint8_t>& image) {
         return OxlWriteSharedFlashImage(h, image.data(), static_cast<UINT32>(image.size()), nullptr);
       },
       true},
  };
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::QebfFlashOptions f;
    f.secured = c.secured;
    OXL_ADAPTER_HANDLE h = openQebf(f, layout, {}, 0, n++);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> image = qebfImage(layout, qebfNvm(layout, {{0x20, 0x1234}}), 6);
    ASSERT_EQ(image.size(), 0xE000u);
    const std::vector<uint16_t> nvmBefore = nvm();
    {
      FailingAllocations refused(c.bytes);
      EXPECT_EQ(c.write(h, image), OxlCodeValue(OXL_CODE_NO_MEMORY));
      EXPECT_EQ(refused.attempts(), 1u);
    }
    EXPECT_EQ(d.qebfFlash->engine().log.empty(), !c.flashWritten);
    EXPECT_EQ(nvm()[0x20], nvmBefore[0x20]);  // the shadow-RAM words never went in
    if (!c.flashWritten) {
      EXPECT_EQ(nvm(), nvmBefore);
    }
  }
}

TEST_F(FlashUpdate, AnUnprotectedWriteErasesTheDeviceAndKeepsTheAdaptersAddress) {
  const QebfLayout layout;
  sim::QebfFlashOptions f;
  f.size = 0x10000;
  OXL_ADAPTER_HANDLE h = openQebf(f, layout);
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> image(0x8000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i ^ 0x3C);
  ASSERT_EQ(OxlWriteFlashImage(h, image.data(), static_cast<UINT32>(image.size()), nullptr), 0u);
  EXPECT_EQ(d.qebfFlash->engine().log.front(), "erase device");
  std::vector<uint8_t> expected = image;
  std::copy(kQebfMac.begin(), kQebfMac.end(), expected.begin());
  EXPECT_EQ(flashAt(0, 0x8000), expected);
  EXPECT_EQ(flashAt(0x8000, 0x8000), std::vector<uint8_t>(0x8000, 0xFF));

  std::vector<uint8_t> tooLarge(0x10001, 0);
  EXPECT_EQ(OxlWriteFlashImage(h, tooLarge.data(), 0x10001, nullptr), OxlCodeValue(OXL_CODE_FLASH_BAD_IMAGE));
}

TEST_F(FlashUpdate, AnUnprotectedSharedImageTakesTheAddressAndANewChecksum) {
  sim::QebfFlashOptions f;
  f.size = 0x10000;
  OXL_ADAPTER_HANDLE h = openQebf(f, {});
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> image(0x2000, 0x42);
  ASSERT_EQ(OxlWriteSharedFlashImage(h, image.data(), 0x2000, nullptr), 0u);
  EXPECT_EQ(flashAt(0, 6), kQebfMac);
  uint16_t sum = 0;
  for (uint32_t w = 0; w < 64; ++w) sum = static_cast<uint16_t>(sum + (flash()[2 * w] | flash()[2 * w + 1] << 8));
  EXPECT_EQ(sum, 0xBABA);
  EXPECT_EQ(flashAt(0x80, 0x1F80), std::vector<uint8_t>(0x1F80, 0x42));
  // Too short for the checksum area it rewrites.
  EXPECT_EQ(OxlWriteSharedFlashImage(h, image.data(), 127, nullptr), OxlCodeValue(OXL_CODE_FLASH_BAD_IMAGE));
}

TEST_F(FlashUpdate, AnAllOnesAddressLeavesTheImagesBytes) {
  sim::QebfFlashOptions f;
  f.size = 0x10000;
  OXL_ADAPTER_HANDLE h = openQebf(f, {}, qebfNvm({}, {{0, 0xFFFF}, {1, 0xFFFF}, {2, 0xFFFF}}));
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> image(0x100, 0x11);
  ASSERT_EQ(_OxlQebfProtectMacAddress(h, image.data(), 0x100), 0u);
  EXPECT_EQ(image, std::vector<uint8_t>(0x100, 0x11));
}

TEST_F(FlashUpdate, AnEraseWithoutValidFirmwareClearsTheArbitrationBitFirst) {
  sim::QebfFlashOptions f;
  f.size = 0x10000;
  f.firmwareValid = false;
  OXL_ADAPTER_HANDLE h = openQebf(f, {});
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(regsValue(0x12044) & (1u << 19), 1u << 19);
  EXPECT_EQ(OxlEraseFlashImage(h), 0u);
  EXPECT_EQ(regsValue(0x12044) & (1u << 19), 0u);
  EXPECT_EQ(d.qebfFlash->engine().log, (std::vector<std::string>{"erase device"}));
  EXPECT_EQ(flashAt(0, 0x10000), std::vector<uint8_t>(0x10000, 0xFF));
}

TEST_F(FlashUpdate, TheVerifierSkipsIdentityWordsAndNamesTheFirstDifference) {
  const QebfLayout layout;
  OXL_ADAPTER_HANDLE h = openQebf(secured(), layout);
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> image = qebfImage(layout, qebfNvm(layout), 1);
  // Another MAC address and checksum in the file: not compared.
  image[0] ^= 0xFF;
  image[0x7E] ^= 0xFF;
  UINT32 fail = 0xDEAD;
  EXPECT_EQ(OxlVerifyFlash(h, 0, image.data(), static_cast<UINT32>(image.size()), &fail, recordProgress), 0u);
  EXPECT_EQ(fail, 0xDEADu);
  EXPECT_FALSE(gProgress.empty());
  image[0x4123] ^= 0x01;
  EXPECT_EQ(OxlVerifyFlash(h, 0, image.data(), static_cast<UINT32>(image.size()), &fail, nullptr), OXL_BAD_PARAMETER);
  EXPECT_EQ(fail, 0x4123u);
  // An image too short for the firmware it names.
  EXPECT_EQ(OxlVerifyFlash(h, 0, image.data(), 0x4800, &fail, nullptr), OxlCodeValue(OXL_CODE_FLASH_BAD_IMAGE));
  image[0x100] ^= 0x01;
  EXPECT_EQ(OxlVerifyFlash(h, 0, image.data(), static_cast<UINT32>(image.size()), &fail, nullptr),
            OxlCodeValue(OXL_CODE_FLASH_READ_FAILED));
  EXPECT_EQ(fail, 0x100u);
}

// The verifier leaves out of its shadow-RAM comparison the identity,
// pointer and checksum words and the VPD and alternate-address areas the
// adapter's pointers name, and nothing else.
TEST_F(FlashUpdate, TheVerifierLeavesOutExactlyItsWordsAndAreas) {
  const QebfLayout layout;
  // VPD from byte 0x400 (1024 bytes), alternate addresses from byte 0xA00 (6 bytes).
  const std::vector<uint16_t> nvm = qebfNvm(layout, {{0x2F, 0x200}, {0x37, 0x500}});
  OXL_ADAPTER_HANDLE h = openQebf(secured(), layout, nvm);
  ASSERT_NE(h, nullptr);
  struct Case {
    const char* what;
    UINT32 byte;
    UINT16 value;  // a word's new value when `word`, else the byte's xor
    bool word;
    OXL_STATUS status;
  };
  constexpr OXL_STATUS kDiffers = OxlCodeValue(OXL_CODE_FLASH_READ_FAILED);
  const Case cases[] = {
      {"word 0x00", 0x00, 0x1234, true, 0},
      {"word 0x01", 0x02, 0x1234, true, 0},
      {"word 0x02", 0x04, 0x1234, true, 0},
      {"word 0x10, the same offset in bytes", 0x20, 0x4000, true, 0},
      {"word 0x11", 0x22, 0x1234, true, 0},
      {"word 0x12, the bank signature kept", 0x24, 0x4321, true, 0},
      {"word 0x30", 0x60, 0x1234, true, 0},
      {"word 0x31", 0x62, 0x1234, true, 0},
      {"word 0x3F", 0x7E, 0x1234, true, 0},
      {"word 0x40, the same offset in bytes", 0x80, 0x5000, true, 0},
      {"word 0x41", 0x82, 0x0002, true, 0},
      {"the VPD area's first byte", 0x400, 0x01, false, 0},
      {"the VPD area's last byte", 0x7FF, 0x01, false, 0},
      {"the alternate addresses' last byte", 0xA05, 0x01, false, 0},
      {"word 0x03", 0x06, 0x01, false, kDiffers},
      {"word 0x20", 0x40, 0x01, false, kDiffers},
      {"the byte before the VPD area", 0x3FF, 0x01, false, kDiffers},
      {"the byte after the VPD area", 0x800, 0x01, false, kDiffers},
      {"the byte after the alternate addresses", 0xA06, 0x01, false, kDiffers},
  };
  const std::vector<uint8_t> same = qebfImage(layout, nvm, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = same;
    if (c.word) {
      image[c.byte] = static_cast<uint8_t>(c.value);
      image[c.byte + 1] = static_cast<uint8_t>(c.value >> 8);
    } else {
      image[c.byte] ^= static_cast<uint8_t>(c.value);
    }
    UINT32 fail = 0xDEAD;
    EXPECT_EQ(OxlVerifyFlash(h, 0, image.data(), static_cast<UINT32>(image.size()), &fail, nullptr), c.status);
    EXPECT_EQ(fail, c.status == 0 ? 0xDEADu : c.byte);
  }
}

// In protected mode the shared image's shadow-RAM bank goes into the NVM
// word by word, with the pointer words the firmware update left: the
// image's firmware pointer would name the new free area as the running
// firmware.
TEST_F(FlashUpdate, AProtectedSharedImageWritesItsBankWithTheAdaptersPointerWords) {
  const QebfLayout layout;
  OXL_ADAPTER_HANDLE h = openQebf(secured(), layout);
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> image = qebfImage(layout, qebfNvm(layout, {{0x20, 0x1234}, {0x21, 0xABCD}}), 9);
  ASSERT_EQ(OxlWriteSharedFlashImage(h, image.data(), static_cast<UINT32>(image.size()), nullptr), 0u);
  EXPECT_EQ(d.qebfFlash->updatesStarted, 1u);
  EXPECT_EQ(words(0x20, 2), (std::vector<uint16_t>{0x1234, 0xABCD}));
  // The new firmware runs at 0x5000; the free area is the old one's place.
  EXPECT_EQ(nvm()[0x10], 0x8005);
  EXPECT_EQ(words(0x40, 2), (std::vector<uint16_t>{0x8004, 0x0001}));
  EXPECT_EQ(macWords(), kQebfMac);
}

}  // namespace
}  // namespace oxltest
