// A type-68 function with a flash, opened with its NVM and flash flags, and
// the flash layouts its tests write: an NVM image with its pointer words,
// the flash holding it in a bank, and combo image files.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_qeba.h"
#include "oxl/device/oxl_device_types.h"
#include "tests/oxl/adapters/module0/gxn_test.h"
#include "tests/oxl/adapters/module0/server_nvm.h"

namespace oxltest {

inline constexpr UINT32 kQebfNvmWords = 2048;
inline constexpr uint16_t kBankSignature = 0x4000;  // word 0x12, bits 15:14 = 01b
inline const std::vector<uint8_t> kQebfMac = {0x00, 0x1B, 0x21, 0x0A, 0x0B, 0x0C};

// Where a layout puts its modules (byte offsets; 4 KiB multiples).
struct QebfLayout {
  uint32_t firmware = 0x4000;
  uint32_t freeArea = 0x5000;
  uint16_t units = 1;  // firmware and free-area size, 4 KiB each
  uint16_t mdns = 0;   // word 41 of the firmware module
};

inline uint16_t pointerWord(uint32_t offset) { return static_cast<uint16_t>(offset >> 12 | 0x8000); }

// An NVM image with valid bank signature, MAC words and the layout's pointers.
inline std::vector<uint16_t> qebfNvm(const QebfLayout& l, const std::vector<std::pair<uint16_t, uint16_t>>& set = {}) {
  std::vector<std::pair<uint16_t, uint16_t>> words = {
      {0x00, static_cast<uint16_t>(kQebfMac[0] | kQebfMac[1] << 8)},
      {0x01, static_cast<uint16_t>(kQebfMac[2] | kQebfMac[3] << 8)},
      {0x02, static_cast<uint16_t>(kQebfMac[4] | kQebfMac[5] << 8)},
      {0x10, pointerWord(l.firmware)},
      {0x12, kBankSignature},
      {0x2F, 0xFFFF},
      {0x37, 0xFFFF},
      {0x40, pointerWord(l.freeArea)},
      {0x41, l.units}};
  words.insert(words.end(), set.begin(), set.end());
  return nvmImageOf(kQebfNvmWords, words);
}

inline void putWords(std::vector<uint8_t>& bytes, uint32_t at, const std::vector<uint16_t>& words) {
  for (size_t i = 0; i < words.size() && at + 2 * i + 1 < bytes.size(); ++i) {
    bytes[at + 2 * i] = static_cast<uint8_t>(words[i]);
    bytes[at + 2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
}

// A module's bytes: `seed` + index, word 41 the mDNS size.
inline std::vector<uint8_t> moduleBytes(uint32_t size, uint8_t seed, uint16_t mdns = 0) {
  std::vector<uint8_t> m(size);
  for (uint32_t i = 0; i < size; ++i) m[i] = static_cast<uint8_t>(seed + i * 7);
  if (size >= 84) {
    m[82] = static_cast<uint8_t>(mdns);
    m[83] = static_cast<uint8_t>(mdns >> 8);
  }
  return m;
}

// A combo image: bank 0 from `nvm`, bank 1 blank, the option ROM bytes from
// 0x2000 up to the lower pointer, the firmware module at its pointer.
inline std::vector<uint8_t> qebfImage(const QebfLayout& l, const std::vector<uint16_t>& nvm, uint8_t seed) {
  const uint32_t top = std::max(l.firmware, l.freeArea) + l.units * 0x1000u;
  std::vector<uint8_t> image(top, 0xFF);
  putWords(image, 0, std::vector<uint16_t>(nvm.begin(), nvm.begin() + 2048));
  const uint32_t romEnd = std::min(l.firmware, l.freeArea);
  for (uint32_t i = 0x2000; i < romEnd; ++i) image[i] = static_cast<uint8_t>(seed ^ i);
  const std::vector<uint8_t> firmware = moduleBytes(l.units * 0x1000u, seed, l.mdns);
  std::copy(firmware.begin(), firmware.end(), image.begin() + l.firmware);
  return image;
}

// The flash-less family's shadow-RAM write through 0x12018 (one word a
// command, bit 1 when done).
inline int32_t shadowRamWrite(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  for (UINT16 n = 0; n < words; ++n) {
    gxn_write_reg(hw, 0x12018, static_cast<UINT32>(offset + n) << 2 | 1 | static_cast<UINT32>(data[n]) << 16);
    for (int poll = 0; poll < 100000 && (gxn_read_reg(hw, 0x12018) & 0x2) == 0; ++poll) gxn_usec_delay(5);
  }
  return GXN_SUCCESS;
}

class QebfFlashTest : public GxnTest {
 protected:
  // The function with `flash` and `nvm`; the flash's bank 0 holds the NVM,
  // its firmware module the seed-1 bytes.
  // The test's n-th function (the first starts the library).
  OXL_ADAPTER_HANDLE openQebf(sim::QebfFlashOptions flash, const QebfLayout& layout,
                              std::vector<uint16_t> nvm = {}, uint16_t deviceId = 0, size_t n = 0) {
    if (nvm.empty()) nvm = qebfNvm(layout);
    sim::GxnOptions o = gxnAt(n, gxn_qebf);
    if (deviceId != 0) o.deviceId = deviceId;
    o.server.nvm = nvm;
    o.server.eepromWords = kQebfNvmWords;
    o.qebfFlash = flash;
    d = addGxn(o);
    std::vector<uint8_t>& bytes = d.qebfFlash->contents();
    const std::vector<uint8_t> image = qebfImage(layout, nvm, 1);
    std::copy(image.begin(), image.end(), bytes.begin());
    if (n == 0) {
      EXPECT_EQ(startIn(Mode::Driverless), 0u);
    }
    OXL_ADAPTER_HANDLE h = openGxn(d, GXM_INIT_NVM | GXM_INIT_FLASH);
    if (h != nullptr) setUp(h, flash.size);
    return h;
  }
  // What the flash-less family's layer and the flash identification set up.
  static void setUp(OXL_ADAPTER_HANDLE h, UINT32 flashSize) {
    OXL_FLASH_INFORMATION& flash = h->FlashInfo;
    flash.FlswFlashOffsets.FlashFlswCtlRegister.RegisterOffset = 0x12048;
    flash.FlswFlashOffsets.FlashFlswDataRegister.RegisterOffset = 0x1204C;
    flash.FlswFlashOffsets.FlashFlswCntRegister.RegisterOffset = 0x12050;
    flash.UsableFlashSize = flash.ActualFlashSize = flashSize;
    OXL_EEPROM_INFORMATION& eeprom = h->EepromInfo;
    eeprom.SizeInWords = kQebfNvmWords;
    eeprom.Type = OXL_EEPROM_EMULATED;
    eeprom.Present = eeprom.Detected = TRUE;
    gxn_nvm_info& nvm = _OxlGxmHw(h)->nvm;
    nvm.word_size = kQebfNvmWords;
    nvm.ops.read = gxn_read_nvm_eerd;
    nvm.ops.write = shadowRamWrite;
    nvm.ops.acquire = [](gxn_hw* hw) { return gxn_acquire_swfw_sync_qeba(hw, 0x1); };
    nvm.ops.release = [](gxn_hw* hw) { gxn_release_swfw_sync_qeba(hw, 0x1); };
    nvm.ops.validate = gxn_validate_nvm_checksum_generic;
    nvm.ops.update = gxn_update_nvm_checksum_generic;
  }
  std::vector<uint16_t>& nvm() { return d.server->nvm(); }
  std::vector<uint8_t>& flash() { return d.qebfFlash->contents(); }
  std::vector<uint8_t> flashAt(uint32_t at, uint32_t size) {
    return std::vector<uint8_t>(flash().begin() + at, flash().begin() + at + size);
  }
  uint64_t now() { return machine.clock().now(); }
  uint32_t regsValue(uint32_t offset) { return d.adapter.registers->value(offset); }
  sim::GxnDevice d;
};

}  // namespace oxltest
