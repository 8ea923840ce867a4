// The flash through the device API: the window found, mapped and
// identified; in protected mode the module table, modules cut out of a
// combined image, read and updated through the firmware under ownership;
// in unprotected mode single locations bit-banged through the generic
// serial-flash code and the whole flash erased and programmed through the
// flash control register, checked byte for byte on the part.
#include <algorithm>
#include <cstring>
#include <vector>

#include "oxl/adapters/module5/qfe_flash.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "tests/oxl/adapters/module0/allocation_faults.h"
#include "tests/oxl/adapters/module5/qfe_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kNoFlash = OxlCodeValue(OXL_CODE_FLASH_DOES_NOT_EXIST);
constexpr OXL_STATUS kNotMapped = OxlCodeValue(OXL_CODE_FLASH_NOT_MAPPED);
constexpr OXL_STATUS kReadFailed = OxlCodeValue(OXL_CODE_FLASH_READ_FAILED);
constexpr OXL_STATUS kWriteFailed = OxlCodeValue(OXL_CODE_FLASH_WRITE_FAILED);
constexpr OXL_STATUS kBadImage = OxlCodeValue(OXL_CODE_FLASH_BAD_IMAGE);
constexpr OXL_STATUS kNotEnoughSpace = OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE);
constexpr UINT32 kFlashSize = 2u << 20;
constexpr UINT32 kOptionRom = 0x10000;  // where the layout puts the option ROM
constexpr UINT32 kPhyAnalog = 0x2000;

// An NVM command as the firmware took it.
struct Nvm {
  UINT16 opcode;
  UINT8 pointer;
  UINT32 offset;
  UINT16 length;
  bool last;
  bool operator==(const Nvm&) const = default;
};

std::vector<UINT32> g_progress;
void recordProgress(UINT32 percent) { g_progress.push_back(percent); }

class QfeFlashTest : public QfeTest {
 protected:
  OXL_ADAPTER_HANDLE openWith(const sim::QfeOptions& o, Mode mode = Mode::Driver, UINT32 flags = QFE_INIT_FLASH) {
    f = sim::addQfeFunction(machine, o);
    EXPECT_EQ(startLogged(mode), 0u);
    OXL_ADAPTER_HANDLE h = open(f.adapter, flags);
    f.firmware->received.clear();
    g_progress.clear();
    return h;
  }
  static sim::QfeOptions protectedFlash() { return sim::qfeFunctionOptions(sim::kQfeCardDeviceId, 0x14, 0); }
  std::vector<UINT8>& flash() { return f.flash->contents(); }
  std::vector<Nvm> nvmCommands() const {
    std::vector<Nvm> out;
    for (const sim::AqCommand& c : f.firmware->received) {
      if (c.desc.opcode < 0x0701 || c.desc.opcode > 0x0703) continue;
      const UINT32 p = c.desc.params[0];
      out.push_back({c.desc.opcode, static_cast<UINT8>(p >> 8), c.desc.params[1], static_cast<UINT16>(p >> 16),
                     (p & 1) != 0});
    }
    return out;
  }
  std::vector<UINT8> layoutBytes(UINT32 from, UINT32 count) const {
    std::vector<UINT8> out(count);
    for (UINT32 i = 0; i < count; ++i) out[i] = sim::qfeFlashFill(from + i);
    return out;
  }
  std::vector<UINT8> flashBytes(UINT32 from, UINT32 count) {
    return std::vector<UINT8>(flash().begin() + from, flash().begin() + from + count);
  }

  sim::QfeFunction f;
};

// ---- Finding, mapping and identifying the window

struct WindowCase {
  const char* name;
  UINT32 barControl;
  UINT16 partId;
  UINT64 windowAt;  // from BAR 0; 0: no window
  UINT32 usable;
  const char* message;
};

std::string windowName(const testing::TestParamInfo<WindowCase>& info) { return info.param.name; }

class QfeFlashWindow : public QfeFlashTest, public testing::WithParamInterface<WindowCase> {};

TEST_P(QfeFlashWindow, TheBarControlPlacesAndSizesTheWindow) {
  const WindowCase& c = GetParam();
  sim::QfeOptions o = protectedFlash();
  o.device.barControl = c.barControl;
  o.flash.partId = c.partId;
  OXL_ADAPTER_HANDLE h = openWith(o);
  ASSERT_NE(h, nullptr);
  const OXL_FLASH_INFORMATION& info = h->FlashInfo;
  EXPECT_TRUE(logged(c.message)) << driverLog();
  UINT32 size = 0;
  if (c.windowAt == 0) {
    EXPECT_EQ(info.FlashAddress, 0u);
    EXPECT_EQ(OxlGetFlashSize(h, &size), kNoFlash);
    UINT16 id = 0;
    EXPECT_EQ(_OxlQfeGetFlashChipId(h, &id), kNotMapped);
    return;
  }
  EXPECT_EQ(info.FlashAddress, f.adapter.registerBase + c.windowAt);
  ASSERT_EQ(OxlGetFlashSize(h, &size), 0u);
  EXPECT_EQ(size, c.usable);
  EXPECT_EQ(info.UsableFlashSize, c.usable);
  UINT16 id = 0;
  ASSERT_EQ(OxlGetFlashChipId(h, &id), 0u);
  EXPECT_EQ(id, 0xFEFEu);  // the family's protected part
  UINT8 byte = 0;
  UINT16 half = 0;
  UINT32 word = 0;
  ASSERT_EQ(OxlReadFlash8(h, 0x2003, &byte), 0u);
  ASSERT_EQ(OxlReadFlash16(h, 0x2004, &half), 0u);
  ASSERT_EQ(OxlReadFlash32(h, c.usable - 4, &word), 0u);
  EXPECT_EQ(byte, flash()[0x2003]);
  EXPECT_EQ(half, flash()[0x2004] | flash()[0x2005] << 8);
  UINT32 last = 0;
  std::memcpy(&last, flash().data() + c.usable - 4, 4);
  EXPECT_EQ(word, last);
  EXPECT_EQ(OxlReadFlash8(h, c.usable, &byte), 1u);  // past the window
}

INSTANTIATE_TEST_SUITE_P(
    Bars, QfeFlashWindow,
    testing::Values(
        WindowCase{"HighWindow", 1u << 3 | 1u << 4 | 5u << 6, 0x1F46, 0x800000, kFlashSize,
                   "Flash ID: 1F46 Size: 00200000; read using the GLNVM_FLASHID register."},
        WindowCase{"LowWindow", 1u << 3 | 2u << 4 | 5u << 6, 0x1F46, 0x400000, kFlashSize, "Flash was mapped."},
        WindowCase{"PartLargerThanWindow", 1u << 3 | 1u << 4 | 4u << 6, 0x1F46, 0x800000, 1u << 20,
                   "setting flash size to 1048576 (Flash BAR size)."},
        WindowCase{"PartWithTheTopBitOfItsFirstIdByteSet", 1u << 3 | 1u << 4 | 5u << 6, 0xC224, 0x800000, kFlashSize,
                   "Flash ID: C224 Size: 00200000; read using the GLNVM_FLASHID register."},
        WindowCase{"UnknownPart", 1u << 3 | 1u << 4 | 5u << 6, 0x5A41, 0x800000, kFlashSize,
                   "Flash ID: FDFD Size: 00000000; read using the GLNVM_FLASHID register."},
        WindowCase{"NoWindow", 1u << 4 | 5u << 6, 0x1F46, 0, 0, "Flash Physical Address: 00000000'00000000"}),
    windowName);

class QfeFlashModes : public QfeFlashTest, public testing::WithParamInterface<Mode> {};

// The window needs no DMA memory: without the driver the flash still maps
// through /dev/mem, and every mapping is given back at release.
TEST_P(QfeFlashModes, TheWindowReadsTheFlashInEveryDriverMode) {
  OXL_ADAPTER_HANDLE h = openWith(protectedFlash(), GetParam());
  ASSERT_NE(h, nullptr);
  UINT32 word = 0;
  ASSERT_EQ(OxlReadFlash32(h, kOptionRom + 0x40, &word), 0u);
  UINT32 expected = 0;
  std::memcpy(&expected, flash().data() + kOptionRom + 0x40, 4);
  EXPECT_EQ(word, expected);
  EXPECT_GT(f.flash->windowReads, 0u);
  ASSERT_EQ(release(h), 0u);
  EXPECT_TRUE(logged("Unmapping flash BAR"));
}

INSTANTIATE_TEST_SUITE_P(Modes, QfeFlashModes, OXL_ALL_MODES);

TEST_F(QfeFlashTest, TheFlashInformationAndOffsetsAnswerFromTheRecord) {
  OXL_ADAPTER_HANDLE h = openWith(protectedFlash());
  ASSERT_NE(h, nullptr);
  void* window = nullptr;
  OXL_PHYSICAL_ADDRESS physical = 0;
  ASSERT_EQ(_OxlQfeGetFlashAddress(h, &window, &physical), 0u);
  EXPECT_EQ(window, h->FlashInfo.MappedFlashAddress);
  EXPECT_EQ(physical, h->FlashInfo.FlashAddress);
  EXPECT_EQ(_OxlQfeGetFlashAddress(h, nullptr, &physical), 1u);
  OXL_FLASH_INFORMATION info{};
  ASSERT_EQ(_OxlQfeGetFlashInfoStructure(h, &info), 0u);
  EXPECT_EQ(info.FlashChipInfo.FlashId, 0x1F46u);
  EXPECT_EQ(info.ActualFlashSize, kFlashSize);
  EXPECT_EQ(_OxlQfeWriteFlashAdminq(h), kNotImplemented);
  struct Case {
    OXL_FLASH_MODULES module;
    OXL_STATUS status;
    UINT32 offset;
  };
  const Case cases[] = {{OXL_FLASH_MODULE_SHADOW_RAM, 0, 0},
                        {OXL_FLASH_MODULE_PHY_ANALOG, 0, kPhyAnalog},      // the word itself
                        {OXL_FLASH_MODULE_OPTION_ROM, 0, kOptionRom},      // 0x8010: in 4 KB units
                        {OXL_FLASH_MODULE_PHY_FW, 1, 0}};
  for (const Case& c : cases) {
    UINT32 offset = 0;
    EXPECT_EQ(_OxlQfeGetFlashModuleOffset(h, c.module, &offset), c.status) << c.module;
    EXPECT_EQ(offset, c.offset) << c.module;
  }
}

// ---- The module table and combined images

TEST_F(QfeFlashTest, TheModuleTableNamesSupportAndSizes) {
  OXL_ADAPTER_HANDLE h = openWith(protectedFlash());
  ASSERT_NE(h, nullptr);
  struct Case {
    UINT32 module;
    bool supported;
    OXL_STATUS status;
    UINT32 size;
  };
  const Case cases[] = {
      {0, true, 0, 4096},        {1, true, 0, 4096},        {6, true, 0, 4096},       {7, true, 0, 0x80000},
      {8, true, 0, 0x80000},     {9, true, 0, 0x80000},     {10, false, 1, 0},        {11, true, 0, 4096},
      {12, false, 1, 0},         {13, true, 0, 16 * 4096},  {14, true, 0, 16 * 4096}, {15, false, 0, 2 * 4096},
      {16, false, 0, 3 * 4096},  {17, false, 1, 0},
  };
  for (const Case& c : cases) {
    const auto module = static_cast<OXL_FLASH_MODULES>(c.module);
    EXPECT_EQ(OxlIsFlashModuleSupported(h, module), c.supported) << c.module;
    EXPECT_EQ(_OxlQfeIsFlashModuleSupported(h, module), c.supported) << c.module;
    UINT32 size = 0;
    EXPECT_EQ(_OxlQfeGetFlashModuleSize(h, module, &size), c.status) << c.module;
    EXPECT_EQ(size, c.size) << c.module;
  }
}

// A free area's size word counts 4 KiB pages up to 256 MiB: one that claims
// more than the flash (2 MiB here; without a window, the 16 MiB its 24-bit
// addresses reach) is refused before anything is allocated or read.
TEST_F(QfeFlashTest, AFreeAreaLargerThanTheFlashIsRefused) {
  struct Case {
    const char* what;
    bool window;
    UINT16 pages;
    OXL_STATUS status;
  };
  const Case cases[] = {
      {"the whole flash", true, 512, 0},
      {"a page more", true, 513, kBadImage},
      {"the word's largest", true, 0xFFFF, kBadImage},
      {"no window: 16 MiB", false, 0x1000, 0},
      {"no window: a page more", false, 0x1001, kBadImage},
  };
  std::vector<sim::QfeFunction> functions;
  for (size_t i = 0; i < std::size(cases); ++i) {
    sim::QfeOptions o = sim::qfeFunctionOptions(sim::kQfeCardDeviceId, static_cast<uint8_t>(0x14 + i), 0);
    if (!cases[i].window) o.device.barControl &= ~(1u << 3);
    functions.push_back(sim::addQfeFunction(machine, o));
  }
  ASSERT_EQ(startLogged(Mode::Driver), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    sim::QfeFunction& fn = functions[i];
    OXL_ADAPTER_HANDLE h = open(fn.adapter, QFE_INIT_FLASH);
    ASSERT_NE(h, nullptr);
    fn.nvm->words()[65] = c.pages;
    const UINT32 claimed = UINT32{c.pages} * 4096;
    UINT32 size = 0;
    EXPECT_EQ(OxlGetFlashModuleSize(h, OXL_FLASH_MODULE_1ST_FREE_AREA, &size), c.status);
    EXPECT_EQ(size, c.status == 0 ? claimed : 0u);
    if (c.status != 0) {
      // An update inside the area would read it whole into a copy first.
      FailingAllocations watched(claimed);
      fn.firmware->received.clear();
      std::vector<UINT8> data(16, 0x77);
      EXPECT_EQ(_OxlQfeUpdateFlashModule(h, OXL_FLASH_MODULE_1ST_FREE_AREA, 0x100, data.data(), 16), c.status);
      EXPECT_EQ(watched.attempts(), 0u);
      EXPECT_EQ(fn.firmware->count(0x0701), 0u);
      EXPECT_EQ(fn.firmware->count(0x0702), 0u);
    }
  }
  EXPECT_TRUE(logged("Free area of 268431360 bytes does not fit the flash of 2097152 bytes"));
  EXPECT_TRUE(logged("Free area of 16781312 bytes does not fit the flash of 16777216 bytes"));
}

TEST_F(QfeFlashTest, AModuleIsCutOutOfACombinedImageByTheImagesOwnPointer) {
  OXL_ADAPTER_HANDLE h = openWith(protectedFlash());
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> image(0x90000, 0);
  auto point = [&](UINT32 word, UINT16 value) {
    image[2 * word] = static_cast<UINT8>(value);
    image[2 * word + 1] = static_cast<UINT8>(value >> 8);
  };
  point(5, 0x8010);  // option ROM at 0x10000
  point(3, 0x0200);  // PCIe analog at 0x200
  point(9, 0x0201);  // EMP global at 0x201: without bit 15 the word is the offset, odd or not
  point(4, 0x8090);  // PHY analog at 0x90000: past the image's end
  struct Case {
    OXL_FLASH_MODULES module;
    UINT32 imageSize;
    OXL_STATUS status;
    UINT32 offset;
    UINT32 size;
  };
  const Case cases[] = {
      {OXL_FLASH_MODULE_OPTION_ROM, 0x90000, 0, 0x10000, 0x80000},
      {OXL_FLASH_MODULE_PCIE_ANALOG, 0x90000, 0, 0x200, 4096},
      {OXL_FLASH_MODULE_EMP_GLOBAL, 0x90000, 0, 0x201, 4096},
      {OXL_FLASH_MODULE_SHADOW_RAM, 0x1000, 0, 0, 4096},
      {OXL_FLASH_MODULE_OPTION_ROM, 0x8FFFF, 1, 0, 0},  // one byte short of the module
      {OXL_FLASH_MODULE_PHY_ANALOG, 0x90000, 1, 0, 0},
      {OXL_FLASH_MODULE_OPTION_ROM, 10, 1, 0, 0},       // the pointer word at bytes 10-11 is not in it
      {OXL_FLASH_MODULE_PHY_FW, 0x90000, 1, 0, 0},
  };
  for (const Case& c : cases) {
    UINT8* data = nullptr;
    UINT32 size = 0;
    EXPECT_EQ(OxlGetModuleFromComboImage(h, c.module, image.data(), c.imageSize, &data, &size), c.status)
        << c.module << " in " << c.imageSize;
    if (c.status == 0) {
      EXPECT_EQ(data, image.data() + c.offset);
      EXPECT_EQ(size, c.size);
    }
  }
  EXPECT_TRUE(logged("Error: _OxlQfeGetModuleFromComboImage returned 1"));
  UINT8* data = nullptr;
  UINT32 size = 0;
  EXPECT_EQ(_OxlQfeGetModuleFromComboImage(h, OXL_FLASH_MODULE_OPTION_ROM, image.data(), 0x90000, nullptr, &size), 1u);
  EXPECT_EQ(_OxlQfeGetModuleFromComboImage(h, OXL_FLASH_MODULE_OPTION_ROM, nullptr, 0x90000, &data, &size), 1u);
}

// ---- Reading modules

TEST_F(QfeFlashTest, ModuleReadsGoThroughTheFirmwareInFourKilobytePieces) {
  OXL_ADAPTER_HANDLE h = openWith(protectedFlash());
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> buffer(10000);
  ASSERT_EQ(OxlReadFlashModule(h, OXL_FLASH_MODULE_OPTION_ROM, 4096, buffer.data(), 100), 0u);
  EXPECT_EQ(std::vector<UINT8>(buffer.begin(), buffer.begin() + 100), layoutBytes(kOptionRom + 4096, 100));
  EXPECT_EQ(nvmCommands(), (std::vector<Nvm>{{0x0701, 5, 4096, 100, true}}));
  EXPECT_EQ(f.firmware->count(0x0008), 1u);
  EXPECT_FALSE(f.firmware->resourceHeld);

  f.firmware->received.clear();
  ASSERT_EQ(OxlReadFlashModule(h, OXL_FLASH_MODULE_PE_IMAGE, 0, buffer.data(), 10000), 0u);
  EXPECT_EQ(buffer, layoutBytes(0x90000, 10000));
  EXPECT_EQ(nvmCommands(), (std::vector<Nvm>{{0x0701, 12, 0, 4096, false},
                                             {0x0701, 12, 4096, 4096, false},
                                             {0x0701, 12, 8192, 1808, true}}));

  // A read past the module's end is cut to it; the rest of the buffer is 0xFF.
  f.firmware->received.clear();
  ASSERT_EQ(OxlReadFlashModule(h, OXL_FLASH_MODULE_PHY_ANALOG, 4000, buffer.data(), 200), 0u);
  EXPECT_EQ(std::vector<UINT8>(buffer.begin(), buffer.begin() + 96), layoutBytes(kPhyAnalog + 4000, 96));
  EXPECT_TRUE(std::all_of(buffer.begin() + 96, buffer.begin() + 200, [](UINT8 b) { return b == 0xFF; }));
  EXPECT_TRUE(logged("Warning: Requested Offset+BufferSize overlaps module size.\nRead size reduced to 96"));

  // At the module's end there is nothing to read.
  f.firmware->received.clear();
  buffer[0] = 0x12;
  EXPECT_EQ(OxlReadFlashModule(h, OXL_FLASH_MODULE_PHY_ANALOG, 4096, buffer.data(), 100), 0u);
  EXPECT_EQ(buffer[0], 0x12u);
  EXPECT_TRUE(f.firmware->received.empty());
  EXPECT_EQ(OxlReadFlashModule(h, OXL_FLASH_MODULE_PHY_FW, 0, buffer.data(), 100), 1u);

  f.firmware->behave(0x0701, answering(5));
  EXPECT_EQ(OxlReadFlashModule(h, OXL_FLASH_MODULE_PE_IMAGE, 0, buffer.data(), 10000), kReadFailed);
  EXPECT_TRUE(logged("Error: _OxlQfeReadFlashModule returned"));
  EXPECT_FALSE(f.firmware->resourceHeld);
}

// ---- Updating modules

class QfeFlashDriverModes : public QfeFlashTest, public testing::WithParamInterface<Mode> {};

// The option ROM is staged in the first free area: that area is erased, then
// the module written piece by piece, each piece waited for by its own
// event, which names the module pointer the piece was sent with.
TEST_P(QfeFlashDriverModes, AnUpdateErasesTheModulesFreeAreaAndWritesItPieceByPiece) {
  OXL_ADAPTER_HANDLE h = openWith(protectedFlash(), GetParam());
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> data(8192);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<UINT8>(i * 13 + 1);
  const UINT64 start = machine.clock().now();
  ASSERT_EQ(OxlUpdateFlashModule(h, OXL_FLASH_MODULE_OPTION_ROM, data.data(), 8192), 0u);
  EXPECT_LT(machine.clock().now() - start, 10 * sim::kSecond);
  EXPECT_EQ(flashBytes(kOptionRom, 8192), data);
  EXPECT_EQ(flashBytes(kOptionRom + 8192, 16), layoutBytes(kOptionRom + 8192, 16));
  EXPECT_EQ(f.flash->moduleLog, (std::vector<std::string>{"erase 0x190000+16 pages", "write 0x10000+4096",
                                                          "write 0x11000+4096"}));
  EXPECT_EQ(nvmCommands(), (std::vector<Nvm>{{0x0702, 64, 0, 16, true},
                                             {0x0703, 5, 0, 4096, false},
                                             {0x0703, 5, 4096, 4096, true}}));
  EXPECT_FALSE(f.firmware->resourceHeld);

  // The shadow RAM is written in place: nothing is erased.
  f.flash->moduleLog.clear();
  f.firmware->received.clear();
  std::vector<UINT8> words(64, 0x5A);
  ASSERT_EQ(OxlUpdateFlashModule(h, OXL_FLASH_MODULE_SHADOW_RAM, words.data(), 64), 0u);
  EXPECT_EQ(nvmCommands(), (std::vector<Nvm>{{0x0703, 0, 0, 64, true}}));
  EXPECT_EQ(f.nvm->words()[31], 0x5A5Au);
  EXPECT_TRUE(f.flash->moduleLog.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, QfeFlashDriverModes, QFE_DRIVER_MODES);

// 16 bytes at 0x100 of the 4096-byte PHY analog module: the module is read
// whole, merged and written back whole.
TEST_F(QfeFlashTest, AnUpdateAtAnOffsetMergesIntoTheModuleAsRead) {
  OXL_ADAPTER_HANDLE h = openWith(protectedFlash());
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> data(16, 0x77);
  ASSERT_EQ(_OxlQfeUpdateFlashModule(h, OXL_FLASH_MODULE_PHY_ANALOG, 0x100, data.data(), 16), 0u);
  std::vector<UINT8> expected = layoutBytes(kPhyAnalog, 4096);
  std::fill_n(expected.begin() + 0x100, 16, 0x77);
  EXPECT_EQ(flashBytes(kPhyAnalog, 4096), expected);
  EXPECT_EQ(nvmCommands(), (std::vector<Nvm>{{0x0701, 4, 0, 4096, true},
                                             {0x0702, 70, 0, 16, true},
                                             {0x0703, 4, 0, 4096, true}}));
  // Past the module's end.
  EXPECT_EQ(_OxlQfeUpdateFlashModule(h, OXL_FLASH_MODULE_PHY_ANALOG, 4090, data.data(), 16), 1u);
  EXPECT_EQ(_OxlQfeUpdateFlashModule(h, OXL_FLASH_MODULE_PHY_ANALOG, 4096, data.data(), 1), 1u);
  EXPECT_TRUE(logged("Error: Requested Offset+BufferSize overlaps module size."));
  EXPECT_EQ(_OxlQfeUpdateFlashModule(h, OXL_FLASH_MODULE_PHY_FW, 0, data.data(), 16), 1u);
}

// A module that cannot be read is not rewritten from the blank work copy.
TEST_F(QfeFlashTest, AnOffsetUpdateStopsWhenTheModuleCannotBeRead) {
  OXL_ADAPTER_HANDLE h = openWith(protectedFlash());
  ASSERT_NE(h, nullptr);
  f.firmware->behave(0x0701, answering(5));
  std::vector<UINT8> data(16, 0x77);
  EXPECT_EQ(_OxlQfeUpdateFlashModule(h, OXL_FLASH_MODULE_PHY_ANALOG, 0x100, data.data(), 16), kReadFailed);
  EXPECT_EQ(flashBytes(kPhyAnalog, 4096), layoutBytes(kPhyAnalog, 4096));
  EXPECT_EQ(f.firmware->count(0x0702), 0u);
  EXPECT_EQ(f.firmware->count(0x0703), 0u);
  EXPECT_TRUE(logged("Error: _OxlQfeUpdateFlashModule returned"));
}

// No buffer, at the module's start or inside it: refused before the free
// area is erased, nothing sent to the firmware.
TEST_F(QfeFlashTest, AnUpdateWithoutABufferIsRefusedBeforeAnyErase) {
  OXL_ADAPTER_HANDLE h = openWith(protectedFlash());
  ASSERT_NE(h, nullptr);
  for (const UINT32 offset : {0u, 0x100u}) {
    SCOPED_TRACE(offset);
    f.firmware->received.clear();
    EXPECT_EQ(_OxlQfeUpdateFlashModule(h, OXL_FLASH_MODULE_PHY_ANALOG, offset, nullptr, 16), 1u);
    EXPECT_EQ(nvmCommands(), std::vector<Nvm>{});
    EXPECT_EQ(flashBytes(kPhyAnalog, 4096), layoutBytes(kPhyAnalog, 4096));
  }
}

struct EraseCase {
  const char* name;
  void (*arrange)(sim::QfeFunction& f);
  bool waitsOut;
};

std::string eraseName(const testing::TestParamInfo<EraseCase>& info) { return info.param.name; }

class QfeModuleErase : public QfeFlashTest, public testing::WithParamInterface<EraseCase> {};

// An erase the firmware refuses, reports as failed, or never reports, fails
// the update before anything is written.
TEST_P(QfeModuleErase, AnEraseThatIsNotKnownToHaveHappenedFailsTheUpdate) {
  const EraseCase& c = GetParam();
  OXL_ADAPTER_HANDLE h = openWith(protectedFlash());
  ASSERT_NE(h, nullptr);
  c.arrange(f);
  std::vector<UINT8> data(4096, 0x11);
  const UINT64 start = machine.clock().now();
  EXPECT_EQ(OxlUpdateFlashModule(h, OXL_FLASH_MODULE_MNG, data.data(), 4096), kWriteFailed);
  EXPECT_EQ(machine.clock().now() - start >= 200 * sim::kSecond, c.waitsOut);
  EXPECT_EQ(f.firmware->count(0x0703), 0u);
  EXPECT_EQ(flashBytes(0x5000, 4096), layoutBytes(0x5000, 4096));
  EXPECT_FALSE(f.firmware->resourceHeld);
  EXPECT_TRUE(logged("Error: _OxlQfeEraseFlashModule returned"));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, QfeModuleErase,
    testing::Values(EraseCase{"Refused", [](sim::QfeFunction& f) { f.firmware->behave(0x0702, answering(14)); }, false},
                    EraseCase{"ReportedFailed", [](sim::QfeFunction& f) { f.nvm->eraseEventRetval = 5; }, false},
                    EraseCase{"NeverReported", [](sim::QfeFunction& f) { f.nvm->eraseEvents = false; }, true}),
    eraseName);

// Ownership granted for 300 ms (150000 timer ticks) is within 200000 ticks
// of running out at every piece: each piece is preceded by a fresh grant.
TEST_F(QfeFlashTest, AModuleWriteRenewsOwnershipThatIsAboutToRunOut) {
  OXL_ADAPTER_HANDLE h = openWith(protectedFlash());
  ASSERT_NE(h, nullptr);
  f.firmware->grantTimeoutMs = 300;
  std::vector<UINT8> data(8192, 0x42);
  ASSERT_EQ(OxlUpdateFlashModule(h, OXL_FLASH_MODULE_PE_IMAGE, data.data(), 8192), 0u);
  std::vector<UINT16> opcodes;
  for (const sim::AqCommand& c : f.firmware->received) opcodes.push_back(c.desc.opcode);
  EXPECT_EQ(opcodes, (std::vector<UINT16>{0x0008, 0x0009,                          // the area's size word
                                          0x0008, 0x0702, 0x0009,                  // the erase
                                          0x0008, 0x0009, 0x0008, 0x0703,          // renewed before each piece
                                          0x0009, 0x0008, 0x0703, 0x0009}));
  EXPECT_EQ(flashBytes(0x90000, 8192), data);
}

// ---- Ownership and single locations

TEST_F(QfeFlashTest, ProtectedFlashTakesOwnershipAndRefusesSingleWrites) {
  OXL_ADAPTER_HANDLE h = openWith(protectedFlash());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->NdiFunctions.OxlFuncWriteFlash8, nullptr);
  ASSERT_EQ(OxlAcquireFlashOwnership(h, TRUE), 0u);
  EXPECT_TRUE(f.firmware->resourceHeld);
  EXPECT_EQ(f.firmware->resourceAccess, QFE_RESOURCE_WRITE);
  ASSERT_EQ(OxlReleaseFlashOwnership(h), 0u);
  EXPECT_FALSE(f.firmware->resourceHeld);
  f.firmware->received.clear();
  EXPECT_EQ(_OxlQfeWriteFlash8(h, 0x100, 0), kNotImplemented);
  EXPECT_EQ(f.firmware->count(0x0008), 1u);
  EXPECT_FALSE(f.firmware->resourceHeld);
  EXPECT_EQ(_OxlQfeRequestSerialFlashAccess(h), OxlCodeValue(OXL_CODE_RESOURCE_UNAVAILABLE));
  f.firmware->busyUntil = ~UINT64{0};
  f.firmware->busyTimeoutMs = 20;
  EXPECT_EQ(OxlAcquireFlashOwnership(h, FALSE), kAqFailed);
}

// Unprotected, the part answers its JEDEC id over the access register's
// pins and single locations are bit-banged under the request/grant bits.
TEST_F(QfeFlashTest, AnUnprotectedFlashIsIdentifiedAndWrittenOverThePins) {
  OXL_ADAPTER_HANDLE h = openWith(sim::qfeUnprotectedOptions(0x14, 0));
  ASSERT_NE(h, nullptr);
  ASSERT_NE(f.flash->chip(), nullptr);
  EXPECT_EQ(OxlGetFlashProgrammingMode(h), OXL_UNPROTECTED_FLASH_MODE);
  // The open itself fills the unprotected slots, though the table is first
  // filled before the mode is read.
  EXPECT_NE(h->NdiFunctions.OxlFuncWriteFlash8, nullptr);
  EXPECT_EQ(h->FlashInfo.FlashId, 0x1F46u);
  EXPECT_TRUE(h->FlashInfo.SerialFlash);
  EXPECT_EQ(h->FlashInfo.UsableFlashSize, kFlashSize);
  EXPECT_TRUE(logged("Flash ID: 1F46 Size: 00200000; read using the serial interface."));
  // Ownership is the pins' grant, taken per operation.
  ASSERT_EQ(OxlAcquireFlashOwnership(h, TRUE), 0u);
  ASSERT_EQ(OxlReleaseFlashOwnership(h), 0u);
  EXPECT_TRUE(f.firmware->received.empty());

  const size_t frames = f.flash->chip()->frames.size();
  ASSERT_EQ(OxlWriteFlash8(h, 0x1234, 0x5A), 0u);
  EXPECT_EQ(flash()[0x1234], sim::qfeFlashFill(0x1234) & 0x5A);  // programming clears bits
  const std::vector<std::string> sent = f.flash->chip()->frameTexts(frames);
  EXPECT_NE(std::find(sent.begin(), sent.end(), "02 00 12 34 5a"), sent.end());
  ASSERT_EQ(OxlWriteFlash16(h, 0x2000, 0x0000), 0u);
  EXPECT_EQ(flash()[0x2000], 0u);
  EXPECT_EQ(flash()[0x2001], 0u);
  EXPECT_EQ(f.adapter.registers->value(0xB6108) & 0x30, 0u);  // request and grant given back

  f.adapter.registers->withholdGrant(0xB6108, true);
  EXPECT_EQ(OxlWriteFlash32(h, 0x3000, 0), kWriteFailed);
  EXPECT_TRUE(logged("FLASH bit banging write failed - FLASH access was not granted."));
  EXPECT_EQ(flash()[0x3000], sim::qfeFlashFill(0x3000));
}

// Without a window (its mapping refused) an unprotected read goes over the
// pins too.
TEST_F(QfeFlashTest, AnUnprotectedFlashWithoutItsWindowIsReadOverThePins) {
  sim::QfeOptions o = sim::qfeUnprotectedOptions(0x14, 0);
  f = sim::addQfeFunction(machine, o);
  const UINT64 window = f.adapter.registerBase + 0x800000;
  machine.memory().refuseMap = [window](uint64_t physical, size_t) { return physical == window; };
  ASSERT_EQ(startLogged(Mode::Driverless), 0u);
  OXL_ADAPTER_HANDLE h = open(f.adapter, QFE_INIT_FLASH);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->FlashInfo.MappedFlashAddress, nullptr);
  UINT16 half = 0;
  ASSERT_EQ(OxlReadFlash16(h, 0x4000, &half), 0u);
  EXPECT_EQ(half, flash()[0x4000] | flash()[0x4001] << 8);
  EXPECT_EQ(f.flash->windowReads, 0u);
  f.adapter.registers->withholdGrant(0xB6108, true);
  EXPECT_EQ(OxlReadFlash16(h, 0x4000, &half), kReadFailed);
  EXPECT_TRUE(logged("FLASH bit banging read failed - FLASH access was not granted."));
  UINT32 size = 0;
  EXPECT_EQ(OxlReadFlashImage(h, nullptr, &size, nullptr), kNotEnoughSpace);
  machine.memory().refuseMap = nullptr;
}

// ---- The whole flash through the flash control register

TEST_F(QfeFlashTest, TheWholeFlashIsErasedAndProgrammedByteForByte) {
  OXL_ADAPTER_HANDLE h = openWith(sim::qfeUnprotectedOptions(0x14, 0));
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> image(12000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<UINT8>(i % 3 == 0 ? 0xFF : i * 31 + 7);
  const UINT32 programmed = static_cast<UINT32>(std::count_if(image.begin(), image.end(), [](UINT8 b) { return b != 0xFF; }));
  ASSERT_EQ(OxlWriteFlashImage(h, image.data(), 12000, recordProgress), 0u);
  EXPECT_EQ(f.flash->wholeErases, 1u);
  EXPECT_EQ(flashBytes(0, 12000), image);
  EXPECT_TRUE(std::all_of(flash().begin() + 12000, flash().end(), [](UINT8 b) { return b == 0xFF; }));
  EXPECT_EQ(f.flash->controlCommands, programmed);
  EXPECT_EQ(g_progress, (std::vector<UINT32>{83}));  // index 10000 (0 holds 0xFF and is skipped)

  // Erased flash holds 0xFF already: an image of nothing else writes nothing.
  f.flash->controlCommands = 0;
  g_progress.clear();
  std::vector<UINT8> blank(10001, 0xFF);
  ASSERT_EQ(OxlWriteFlashImage(h, blank.data(), 10001, recordProgress), 0u);
  EXPECT_EQ(f.flash->controlCommands, 0u);
  EXPECT_TRUE(g_progress.empty());
  EXPECT_TRUE(std::all_of(flash().begin(), flash().end(), [](UINT8 b) { return b == 0xFF; }));

  // Addresses wrap at the part: an image larger than the flash is refused
  // before anything is erased.
  flash()[5] = 0;
  std::vector<UINT8> tooLarge(kFlashSize + 1, 0);
  EXPECT_EQ(OxlWriteFlashImage(h, tooLarge.data(), kFlashSize + 1, nullptr), kBadImage);
  EXPECT_EQ(f.flash->wholeErases, 2u);
  EXPECT_EQ(flash()[5], 0u);
}

TEST_F(QfeFlashTest, AnEraseThatStaysBusyFailsAfterFourHundredSeconds) {
  sim::QfeOptions o = sim::qfeUnprotectedOptions(0x14, 0);
  o.flash.eraseStuck = true;
  OXL_ADAPTER_HANDLE h = openWith(o);
  ASSERT_NE(h, nullptr);
  const UINT64 start = machine.clock().now();
  EXPECT_EQ(OxlEraseFlashImage(h), kWriteFailed);
  EXPECT_GE(machine.clock().now() - start, 400 * sim::kSecond);
  EXPECT_TRUE(logged("FL_BUSY bit indicates Flash is busy and is not clearing. Erase did not succeed."));
  // Busy with the pins granted holds every access for the same 400 s, then
  // lets it go on.
  f.adapter.registers->set(0xB6108, f.adapter.registers->value(0xB6108) | 0x10);
  f.adapter.registers->withholdGrant(0xB6108, false);
  const UINT64 busy = machine.clock().now();
  UINT8 byte = 0;
  EXPECT_EQ(OxlReadFlash8(h, 0, &byte), 0u);
  EXPECT_GE(machine.clock().now() - busy, 400 * sim::kSecond);
}

TEST_F(QfeFlashTest, AByteThatNeverCompletesEndsTheProgramming) {
  sim::QfeOptions o = sim::qfeUnprotectedOptions(0x14, 0);
  o.flash.programStuck = true;
  OXL_ADAPTER_HANDLE h = openWith(o);
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> image(16, 0x12);
  EXPECT_EQ(OxlWriteFlashImage(h, image.data(), 16, nullptr), kReadFailed);
  EXPECT_EQ(f.flash->controlCommands, 1u);
}

struct ImageReadCase {
  const char* name;
  UINT32 bufferSize;
  std::vector<UINT32> dropped;
  OXL_STATUS status;
};

std::string imageReadName(const testing::TestParamInfo<ImageReadCase>& info) { return info.param.name; }

class QfeFlashImageRead : public QfeFlashTest, public testing::WithParamInterface<ImageReadCase> {};

// A 64 KiB window over a part the table does not know: the flash is the
// window. The image is read a dword at a time through the control register.
TEST_P(QfeFlashImageRead, TheWholeFlashIsReadDwordByDword) {
  const ImageReadCase& c = GetParam();
  sim::QfeOptions o = protectedFlash();
  o.device.barControl = 1u << 3 | 1u << 4;
  o.flash.partId = 0x5A41;
  OXL_ADAPTER_HANDLE h = openWith(o);
  ASSERT_NE(h, nullptr);
  for (UINT32 at : c.dropped) f.flash->droppedReads.insert(at);
  std::vector<UINT8> buffer(0x10000, 0);
  UINT32 size = c.bufferSize;
  EXPECT_EQ(OxlReadFlashImage(h, buffer.data(), &size, recordProgress), c.status);
  if (c.status == kNotEnoughSpace) {
    EXPECT_EQ(size, 0x10000u);
    return;
  }
  if (c.status == 0) {
    EXPECT_EQ(buffer, flashBytes(0, 0x10000));
    EXPECT_EQ(g_progress, (std::vector<UINT32>{0, 15, 30, 45, 61, 76, 91}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QfeFlashImageRead,
    testing::Values(ImageReadCase{"Whole", 0x10000, {}, 0},
                    ImageReadCase{"OneDwordShort", 0xFFFC, {}, kNotEnoughSpace},
                    // Later words read well: the one that failed is still the answer.
                    ImageReadCase{"ADroppedDword", 0x10000, {0x100}, kReadFailed}),
    imageReadName);

// ---- Combined-image writes

// Every programmable module but the shadow RAM taken from the image, each
// staged and written, with progress after each module. The PE settings
// (module 11) have no free area to be staged in, so their update, and with
// it the image, fails at the end.
TEST_F(QfeFlashTest, ASharedFlashImageUpdatesEveryModuleButTheShadowRam) {
  OXL_ADAPTER_HANDLE h = openWith(protectedFlash());
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> image(0x190000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<UINT8>(i * 5 + (i >> 12));
  for (const sim::QfeFlashModuleRow& row : sim::kQfeFlashLayout) {
    if (row.pointerWord == 0 || 2u * row.pointerWord + 1 >= 0x1000) continue;
    image[2 * row.pointerWord] = static_cast<UINT8>(row.pointer);
    image[2 * row.pointerWord + 1] = static_cast<UINT8>(row.pointer >> 8);
  }
  const std::vector<UINT16> shadowRam = f.nvm->words();
  EXPECT_EQ(_OxlQfeWriteSharedFlashImage(h, image.data(), 0x190000, recordProgress), 1u);
  EXPECT_TRUE(logged("Error: Problem updating module b"));
  for (const sim::QfeFlashModuleRow& row : sim::kQfeFlashLayout) {
    if (row.offset == 0 || row.offset >= 0x190000 || row.pointerWord == 61) continue;
    EXPECT_EQ(flashBytes(row.offset, row.size),
              std::vector<UINT8>(image.begin() + row.offset, image.begin() + row.offset + row.size))
        << row.pointerWord;
  }
  EXPECT_EQ(flashBytes(0x7000, 4096), layoutBytes(0x7000, 4096));
  EXPECT_EQ(f.nvm->words(), shadowRam);
  EXPECT_EQ(g_progress, (std::vector<UINT32>{8, 16, 25, 33, 41, 50, 58, 66, 75, 91}));
}

}  // namespace
}  // namespace oxltest
