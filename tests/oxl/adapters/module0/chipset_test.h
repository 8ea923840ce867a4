// The chipset-LAN functions of module 0's tests: each generation with a PHY
// of its kind, its NVM image in the GbE region of the flash, and the GbE
// flash window handed to the hardware layer the way the flash detection
// maps it.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxm_flash.h"
#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_qoxa.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_phy_generic.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_time.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {

inline constexpr UINT32 kChipsetHardwareInit = 0x58000000;  // initialise at start, the PHY may be reset; map flash
inline constexpr UINT32 kChipsetWindowBytes = 160;          // what the release unmaps

// A generation with the PHY it comes with.
struct ChipsetKind {
  const char* what;
  unsigned type;
  sim::PhyKind phy;
  UINT32 phyId;
  uint8_t address;
};

inline const ChipsetKind kChipsetKinds[] = {
    {"qoxa, qyga_3", gxn_qoxa, sim::PhyKind::kQyga, GXN_PHY_IDS_QYGA_3[0], 1},
    {"qoxb, qygb", gxn_qoxb, sim::PhyKind::kQyga, GXN_PHY_IDS_QYGB[0], 1},
    {"qoxc, qyga_3", gxn_qoxc, sim::PhyKind::kQyga, GXN_PHY_IDS_QYGA_3[1], 1},
    {"qoxd, qypc", gxn_qoxd, sim::PhyKind::kChipsetLan, GXN_PHY_IDS_QYPC[0], 2},
    {"qoxd, qypd", gxn_qoxd, sim::PhyKind::kQypd, GXN_PHY_IDS_QYPD[0], 2},
    {"qoxe, qype", gxn_qoxe, sim::PhyKind::kChipsetLan, GXN_PHY_ID_QYPE, 2},
    {"qoxf, qypa", gxn_qoxf, sim::PhyKind::kChipsetLan, GXN_PHY_ID_QYPA, 2},
};

// Words 0x00-0x3F of an image with the station address 00-1B-21-3C-4D-5E,
// the bank signature, the checksum-valid markers and its checksum.
inline std::vector<uint16_t> chipsetImage() {
  std::vector<uint16_t> words(0x40, 0);
  words[0] = 0x1B00;
  words[1] = 0x3C21;
  words[2] = 0x5E4D;
  words[0x03] = 0x0001;
  words[0x13] = 0x8000;
  words[0x19] = 0x0040;
  uint16_t sum = 0;
  for (size_t i = 0; i < 0x3F; ++i) sum = static_cast<uint16_t>(sum + words[i]);
  words[0x3F] = static_cast<uint16_t>(0xBABA - sum);
  return words;
}

inline sim::GxnOptions chipsetOf(const ChipsetKind& kind, size_t n = 0) {
  sim::GxnOptions o = gxnAt(n, kind.type);
  o.phy = kind.phy;
  o.phyId = kind.phyId;
  o.phyAddress = kind.address;
  o.partner = sim::LinkPartner{};
  o.chipset.nvm = chipsetImage();
  return o;
}

template <typename Base>
class ChipsetFixture : public GxnFixture<Base> {
 protected:
  // The GbE window mapped by the module's flash identification (opened with
  // the map-flash flag) and the NVM set up over it; the release unmaps it
  // with the adapter's other mappings.
  void attachFlashWindow(OXL_ADAPTER_HANDLE handle, const sim::GxnDevice& d) {
    ASSERT_EQ(_OxlGxmMapAndIdFlash(handle), 0u);
    const OXL_FLASH_INFORMATION& flash = handle->FlashInfo;
    ASSERT_EQ(flash.FlashAddress, d.adapter.flashBase);
    ASSERT_NE(flash.MappedFlashAddress, nullptr);
    gxn_hw* hw = this->hwOf(handle);
    ASSERT_EQ(hw->flash_address, static_cast<UINT8*>(flash.MappedFlashAddress));
    ASSERT_EQ(gxn_init_nvm_params(hw), GXN_SUCCESS);
  }
  // Opened with hardware initialisation, the window attached and the PHY's
  // parameters set up.
  OXL_ADAPTER_HANDLE openChipset(const sim::GxnDevice& d, UINT32 flags = kChipsetHardwareInit) {
    OXL_ADAPTER_HANDLE handle = this->openGxn(d, flags);
    EXPECT_NE(handle, nullptr);
    if (handle == nullptr) return nullptr;
    if (handle->OxlMacType >= GXM_QOXA && handle->OxlMacType <= 56) attachFlashWindow(handle, d);
    UINT32 id = 0;
    EXPECT_EQ(OxlGetPhyId(handle, &id), 0u);
    return handle;
  }
};

using ChipsetTest = ChipsetFixture<AdapterTest>;
using ChipsetModeTest = ChipsetFixture<AdapterModeTest>;

inline const ChipsetKind& kindOf(unsigned type, gxn_phy_type phy = gxn_phy_unknown) {
  for (const ChipsetKind& kind : kChipsetKinds)
    if (kind.type == type && (phy == gxn_phy_unknown || gxn_get_phy_type_from_id(kind.phyId) == phy)) return kind;
  return kChipsetKinds[0];
}

class ChipsetLayer : public ChipsetTest {
 protected:
  // One function of `type` (with a PHY of `phy`), opened driverless.
  gxn_hw* openOne(unsigned type, const std::function<void(sim::GxnOptions&)>& change = {},
                  gxn_phy_type phy = gxn_phy_unknown) {
    sim::GxnOptions o = chipsetOf(kindOf(type, phy));
    if (change) change(o);
    d = addGxn(o);
    EXPECT_EQ(startIn(Mode::Driverless), 0u);
    handle = openChipset(d);
    return handle != nullptr ? hwOf(handle) : nullptr;
  }
  // The layer's messages while `run` runs.
  std::string layerLog(const std::function<void()>& run) {
    const std::string name = "layer" + std::to_string(++logs_) + ".txt";
    EXPECT_EQ(OxlDebugPrintOpenFile(name.c_str()), 0u);
    OxlEnableDebugPrint(GXN_DEBUG);
    OxlGetTimeStampsPerMillisecond();  // the log's clock calibrates once, in virtual time
    run();
    OxlEnableDebugPrint(0);
    OxlDebugPrintCloseFile();
    return workFile(name);
  }
  uint64_t now() { return machine.clock().now(); }
  // With one function added a case: the library started driverless, then
  // each case's function opened (d is it), checked and released.
  template <typename Case, size_t N, typename Check>
  void forEachCase(const Case (&cases)[N], Check check) {
    ASSERT_EQ(this->startIn(Mode::Driverless), 0u);
    for (size_t i = 0; i < N; ++i) {
      SCOPED_TRACE(cases[i].what);
      OXL_ADAPTER_HANDLE h = openCase(i);
      ASSERT_NE(h, nullptr);
      check(cases[i], h);
      EXPECT_EQ(this->release(h), 0u);
    }
  }
  // The function added for case i, opened; d is it.
  OXL_ADAPTER_HANDLE openCase(size_t i) {
    d = devices_.at(i);
    return openChipset(d);
  }
  sim::NicRegisters& regs() { return *d.adapter.registers; }
  std::vector<std::string> phyWritesFrom(size_t from) const {
    std::vector<std::string> writes;
    for (const std::string& text : d.phys->accessTexts(from))
      if (text.rfind("w ", 0) == 0) writes.push_back(text);
    return writes;
  }

  sim::GxnDevice d;
  OXL_ADAPTER_HANDLE handle = nullptr;
  std::vector<sim::GxnDevice> devices_;

 private:
  unsigned logs_ = 0;
};


}  // namespace oxltest
