// Module 3's NVM slots under test: adapters of each generation over an NVM
// built from a declaration, opened with NVM access, in each library mode.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "oxl/adapters/module3/zorbe_eeprom.h"
#include "oxl/device/oxl_forwarders.h"
#include "sim/models/zorbe_nvm_image.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {

inline constexpr OXL_STATUS kBadIndex = OxlCodeValue(OXL_CODE_EEPROM_BAD_INDEX);
inline constexpr OXL_STATUS kBadImage = OxlCodeValue(OXL_CODE_EEPROM_BAD_IMAGE);
inline constexpr OXL_STATUS kWriteFailure = OxlCodeValue(OXL_CODE_EEPROM_WRITE_FAILURE);
inline constexpr OXL_STATUS kNotSupported = OxlCodeValue(OXL_CODE_FEATURE_NOT_SUPPORTED);
inline constexpr OXL_STATUS kCannotMerge = OxlCodeValue(OXL_CODE_CANNOT_MERGE_EEPROM);

inline constexpr UINT16 kGenerations[4] = {kQxa, kQxb, kQxc, kQxd};

inline bool shadowRam(UINT16 id) { return id == kQxc || id == kQxd; }
inline sim::ZorbeChecksumRule ruleOf(UINT16 id) {
  return shadowRam(id) ? sim::ZorbeChecksumRule::Qxc : sim::ZorbeChecksumRule::Generic;
}

class ZorbeNvmSlots : public ZorbeModeTest {
 protected:
  // The declaration every test starts from: `words` words of the
  // generation, its checksum made.
  static sim::ZorbeNvmImage declaration(UINT16 id, uint32_t words = 0x800) {
    sim::ZorbeNvmImage image;
    image.size = words;
    image.rule = ruleOf(id);
    return image;
  }
  sim::ZorbeAdapter addNvm(UINT16 id, const sim::ZorbeNvmImage& image,
                           const std::function<void(sim::ZorbeSetup&)>& tweak = {}, UINT8 function = 0) {
    sim::ZorbeSetup s = setup(id, function);
    s.model.nvmWords = image.size;
    s.model.nvm = sim::buildZorbeNvm(image);
    if (tweak) tweak(s);
    return addZorbe(s);
  }
  sim::ZorbeAdapter addNvm(UINT16 id) { return addNvm(id, declaration(id)); }
  OXL_ADAPTER_HANDLE openNvm(const sim::ZorbeAdapter& a) { return open(a, ZORBE_INIT_NVM_ACCESS); }
  static UINT16 word(const sim::ZorbeAdapter& a, uint32_t index) { return a.model->nvm->words[index]; }
  // Starts the library, then opens each adapter with NVM access in turn,
  // runs `body` with its case and releases it.
  template <typename Case, typename Body>
  void forEachOpened(const std::vector<sim::ZorbeAdapter>& adapters, std::span<const Case> cases, Body body) {
    ASSERT_EQ(startInMode(), 0u);
    for (size_t i = 0; i < adapters.size(); ++i) {
      SCOPED_TRACE(i);
      OXL_ADAPTER_HANDLE handle = openNvm(adapters[i]);
      ASSERT_NE(handle, nullptr);
      body(cases[i], adapters[i], handle);
      release(handle);
    }
  }
};

}  // namespace oxltest
