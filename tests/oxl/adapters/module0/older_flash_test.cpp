// The flash of the older families on their own adapters, through the public
// flash calls: a parallel part in the flash window of types 1-10, type 7's
// serial part bit-banged on CTRL_EXT and CTRL, and the serial part on FLA
// of types 20 and 40; each identified, limited by the NVM's size code,
// read through the window, and (parallel) erased.
#include <algorithm>
#include <array>
#include <vector>

#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/legacy_test.h"

namespace oxltest {
namespace {

constexpr uint32_t kCtrlExt = 0x00018;

sim::ParallelFlashPart at49(uint8_t device, uint32_t size) {
  sim::ParallelFlashPart part;
  part.manufacturer = 0x1F;
  part.device = device;
  part.size = size;
  return part;
}

class OlderFlash : public GxnSideBySideTest {};

TEST_F(OlderFlash, EachGenerationIdentifiesItsPartAndTheNvmLimitsIt) {
  enum class Chip { Parallel, Pins, Fla };
  struct Case {
    const char* what;
    unsigned type;
    Chip chip;
    uint16_t flashCode;  // legacy word 0x0F bits 9-10
    UINT16 id;
    UINT32 actual, usable;
  };
  const Case cases[] = {
      {"type 1: a 128 KiB part cut to the NVM's 64 KiB", gxn_qapc, Chip::Parallel, 0, 0x1F05, 0x20000, 0x10000},
      {"type 3, size code 1: the whole 128 KiB", gxn_qapd, Chip::Parallel, 1, 0x1F05, 0x20000, 0x20000},
      {"type 6", gxn_qape, Chip::Parallel, 0, 0x1F05, 0x20000, 0x10000},
      {"type 8", gxn_qapf, Chip::Parallel, 1, 0x1F05, 0x20000, 0x20000},
      {"type 7: serial, bit-banged on CTRL_EXT and CTRL", gxn_qapa, Chip::Pins, 0, 0xEF40, 0x10000, 0x10000},
      {"type 20: serial on FLA", gxn_qoma, Chip::Fla, 0, 0xEF40, 0x10000, 0x10000},
      {"type 40: serial on FLA", gxn_qomf, Chip::Fla, 0, 0xEF40, 0x10000, 0x10000},
  };
  std::vector<sim::GxnOptions> options;
  for (const Case& c : cases) {
    sim::GxnOptions o = gxnOf(c.type);
    if (c.chip == Chip::Parallel) o.parallelFlash = at49(0x05, 0x20000);
    if (c.chip != Chip::Parallel) o.cardFlash.part = w25q();
    if (sim::gxnLegacyType(c.type)) o.legacy.nvm = legacyImageOf({{0x0F, static_cast<uint16_t>(0x3000 | c.flashCode << 9)}});
    options.push_back(o);
  }
  const std::vector<OXL_ADAPTER_HANDLE> handles = openEach(options, GXM_INIT_FLASH | GXM_INIT_NVM);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE h = handles[i];
    sim::GxnDevice& dev = devices[i];
    std::vector<uint8_t>& bytes = c.chip == Chip::Parallel ? dev.parallelFlash->contents
                                  : c.chip == Chip::Pins   ? dev.pinFlash->contents
                                                           : dev.cardFlash->chip()->contents;
    bytes[0x1234] = 0xA5;
    UINT16 id = 0;
    EXPECT_EQ(OxlGetFlashChipId(h, &id), 0u);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(h->FlashInfo.ActualFlashSize, c.actual);
    UINT32 size = 0;
    EXPECT_EQ(OxlGetFlashSize(h, &size), 0u);
    EXPECT_EQ(size, c.usable);
    UINT8 byte = 0;
    EXPECT_EQ(OxlReadFlash8(h, 0x1234, &byte), 0u);
    EXPECT_EQ(byte, 0xA5);
    if (c.chip == Chip::Pins) {
      EXPECT_FALSE(dev.pinFlash->frames.empty());
      EXPECT_EQ(dev.adapter.registers->value(kCtrlExt) & 0xC90, 0x80u);  // pins given back, deselected
    }
    if (c.chip == Chip::Parallel) {
      ASSERT_FALSE(dev.parallelFlash->log.empty());
      EXPECT_EQ(dev.parallelFlash->log.front(), "id");
      EXPECT_EQ(OxlEraseFlashImage(h), 0u);
      EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; }));
    }
  }
}

}  // namespace
}  // namespace oxltest
