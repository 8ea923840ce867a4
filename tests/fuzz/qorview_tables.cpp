// What qorview reads that is not a firmware reply, from the fuzz bytes. The
// first byte picks the reader:
//   0 the SMBIOS walk: the rest is the structure table behind an entry point
//     written for it in the BIOS area (with bit 7 set, the entry point is the
//     rest's first 31 bytes, as found);
//   1 a text parts file, 2 a binary parts file ("vsccommn.bin"): the rest is
//     the file, loaded and looked up in;
//   3 the SPI flash descriptor: the rest is the flash's first 4 KiB, which the
//     controller's region and access registers are loaded from at its reset;
//     the start-up scan, the region lookups and the access checks follow.
// The platform is built and the library started once; an input changes the
// BIOS area, the parts file and the lists loaded from it, and the flash's
// descriptor, which are renewed each time.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "sim/models/chipset.h"
#include "sim/models/firmware_tables.h"
#include "sim/models/smbios.h"
#include "sim/scenarios/platform_parts.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/targets.h"
#include "tests/support/parts_files.h"
#include "tools/qorview/lpc_device_ids.h"
#include "tools/qorview/run_scope.h"
#include "tools/qorview/sm_bios_parser.h"
#include "tools/qorview/spi_flash_utils.h"
#include "tools/qorview/tool_init.h"

namespace qorfuzz {

namespace {

enum Reader_ : uint8_t { kSmbios = 0, kTextParts = 1, kBinaryParts = 2, kDescriptor = 3, kReaders = 4 };
constexpr uint8_t kRawEntryPoint = 0x80;

constexpr uint64_t kEntryPoint = kBiosAreaStart;
constexpr uint64_t kTable = kBiosAreaStart + 0x1000;
constexpr uint64_t kSpiBar = 0xFE010000;
constexpr uint32_t kDescriptorOffset = 16;
constexpr size_t kDescriptorArea = 4096;

sim::Machine* g_machine = nullptr;
sim::SpiController* g_spi = nullptr;
std::vector<uint8_t> g_descriptor;
size_t g_descriptors = 0;

void SetUp() {
  auto machine = std::make_unique<sim::Machine>();
  sim::addPlatformBase(*machine);
  sim::ChipsetOptions chipset;
  chipset.lpcDeviceId = FirstLpcRow(15, LPC_PLATFORM_DESKTOP)->DeviceId;
  chipset.spiBar = kSpiBar;
  chipset.spi.flash = sim::standardFlash();
  chipset.spi.flash.parts = {sim::simFlashPart(sim::KT25F032)};
  chipset.spi.flash.regions[1] = sim::FlashRegionSpan{0x200000, 0x3FFFFF};
  chipset.spi.flash.regions[2] = sim::FlashRegionSpan{0x3000, 0x1FFFFF};
  chipset.spi.flash.regions[4].reset();
  sim::addChipset(*machine, chipset);
  g_machine = &sim::install(std::move(machine));
  g_spi = g_machine->find<sim::SpiController>();
  g_descriptor.assign(g_spi->flash().begin(), g_spi->flash().begin() + kDescriptorArea);
  // Physical memory mapped into the process (the driver answers the rest):
  // every register access maps, copies and unmaps, and through the driver
  // each would be three requests.
  setenv("MAP_USER_MODE", "1", 1);
  if (ToolInit() != 0) {
    std::fprintf(stderr, "the library did not start\n");
    std::abort();
  }
  g_descriptors = g_machine->openDescriptors();
}

void WalkSmbios(uint8_t selector, std::span<const uint8_t> bytes) {
  sim::PhysicalMemory& memory = g_machine->memory();
  static const std::vector<uint8_t> cleared(kBiosAreaEnd - kBiosAreaStart, 0);
  PutMemory(*g_machine, kBiosAreaStart, cleared);
  if (selector & kRawEntryPoint) {
    PutMemory(*g_machine, kEntryPoint, bytes.first(std::min<size_t>(bytes.size(), kSmBiosEntryPointLength)));
    bytes = bytes.subspan(std::min<size_t>(bytes.size(), kSmBiosEntryPointLength));
    PutMemory(*g_machine, kTable, bytes.first(std::min<size_t>(bytes.size(), kBiosAreaEnd - kTable)));
  } else {
    std::vector<uint8_t> table(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 0xFFFF));
    sim::FirmwareTables(memory).smbios(kEntryPoint, kTable, table, 3);
  }
  char text[64];
  for (uint32_t field : {SMBIOS_BIOS_VENDOR, SMBIOS_BIOS_VERSION, SMBIOS_BIOS_RELEASE_DATE})
    GetSmBiosData(SMBIOS_TYPE_BIOS, field, text, sizeof text);
  GetSmBiosData(SMBIOS_TYPE_EXTENSION, SMBIOS_EXTENSION_VERSION, text, sizeof text);
  GetSmBiosData(SMBIOS_TYPE_EXTENSION, SMBIOS_EXTENSION_VERSION, text, 5);
  uint8_t registers[24];
  GetFwStsFromSmBios(registers, sizeof registers);
}

void LoadParts(const char* name, std::span<const uint8_t> bytes) {
  RemoveFile(name);
  {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  SpiLoadDevicesFile(name);
  uint32_t out = 0, values[4] = {}, found = 0;
  CheckDeviceVsccValById(0xE05A4018, 0x2005, &out);
  CheckDeviceVsccValById(0x5A0000, 0xFF05, &out);
  LookupVsccValTableById(0x5A, 0x18, 0x40, values, 4, &found);
  char created[kCreationTimeSize];
  GetKnownVsccTableCreateTime(created, sizeof created);
  UninitializeVsccCheck();
  SpiRelease();
}

void ScanDescriptor(std::span<const uint8_t> bytes) {
  std::vector<uint8_t>& flash = g_spi->flash();
  std::fill(flash.begin(), flash.begin() + kDescriptorArea, 0xFF);
  std::copy_n(bytes.begin(), std::min(bytes.size(), kDescriptorArea), flash.begin());
  g_spi->reset();
  uint32_t boundary = 0, firstSize = 0;
  ScanForInstalledDevices(kSpiBar, &boundary, &firstSize, kDescriptorOffset);
  SpiControllerInit(kSpiBar, kDescriptorOffset);
  for (uint32_t selector = 1; selector <= SPI_REGION_10GBE_UIROM; selector <<= 1) {
    uint32_t base = 0, size = 0;
    SpiGetRegionLocation(selector, &base, &size, 1);
  }
  uint32_t m1 = 0, m2 = 0, m3 = 0, m5 = 0, permissions = 0, masters[6] = {};
  GetRegionAccessPermission(&m1, &m2, &m3, &m5, &permissions, kDescriptorOffset);
  GetWkstnRegionAccessPermission(masters, &permissions, kDescriptorOffset);
  uint8_t read = 0, write = 0;
  CheckHost2QorAccessPermission(&read, &write, kDescriptorOffset);
  CheckHost2EcAccessPermission(&read, &write, kDescriptorOffset);
  SpiCheckAccess(0, 0x2000, 0, 1);
  SpiCheckAccess(0x1FF000, 0x2000, 1, 1);
  uint8_t block[64];
  SpiRead(0x1000, block, sizeof block, 0, 0, 1);
  uint32_t id = 0, vscc = 0, descriptorVscc = 0;
  for (uint32_t n = 1; n <= 2; ++n) GetInstalledDeviceVsccValById(n, &id, &vscc, &descriptorVscc);
}

int Run(std::span<const uint8_t> input) {
  // One input is one run of the tool, which reads the SMBIOS table once.
  RunScope run;
  Reader reader(input);
  uint8_t selector = reader.u8();
  std::span<const uint8_t> rest = reader.rest();
  switch ((selector & ~kRawEntryPoint) % kReaders) {
    case kSmbios:
      WalkSmbios(selector, rest);
      break;
    case kTextParts:
      LoadParts("parts.txt", rest);
      break;
    case kBinaryParts:
      LoadParts("vsccommn.bin", rest);
      break;
    default:
      ScanDescriptor(rest);
  }
  CloseLogs();
  Settle(*g_machine);
  Check(*g_machine, g_descriptors);
  return 0;
}

std::vector<uint8_t> Input(uint8_t selector, std::span<const uint8_t> rest) {
  Writer w;
  w.u8(selector).bytes(rest);
  return w.data;
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

void WriteSeeds(const std::string& directory) {
  // The SMBIOS tables of the desktop and of broken ones.
  std::vector<uint8_t> desktop = sim::smbiosTable(
      {sim::biosInformation(0x0000, "Qorsim Firmware Works", "QSDT.15.0110.2025", "11/05/2025"),
       sim::firmwareExtension(0x0010, {16, 1, 25, 1865}), sim::groupAssociation(0x0020, "$QZR", 0xDB, 0x0030),
       sim::firmwareStatusRecord(0xDB, 0x0030, {{"QZR0", {}}, {"QZR1", {0x90000255, 0, 0x30, 0x00600004, 0, 0x40000000}}}),
       sim::endOfTable(0x00FF)});
  WriteSeed(directory, "smbios-desktop", Input(kSmbios, desktop));
  sim::SmbiosStructure shortBios = sim::biosInformation(0, "V", "1", "d");
  shortBios.lengthField = 0x30;
  WriteSeed(directory, "smbios-length-field", Input(kSmbios, sim::smbiosTable({shortBios, sim::endOfTable(1)})));
  std::vector<uint8_t> cut(desktop.begin(), desktop.begin() + desktop.size() / 2);
  WriteSeed(directory, "smbios-cut", Input(kSmbios, cut));
  std::vector<uint8_t> raw(kSmBiosEntryPointLength, 0);
  std::copy_n("_SM_", 4, raw.begin());
  raw.insert(raw.end(), desktop.begin(), desktop.end());
  WriteSeed(directory, "smbios-raw-entry", Input(kSmbios | kRawEntryPoint, raw));

  WriteSeed(directory, "parts-text",
            Input(kTextParts, Bytes("; name, id, bits, erase, opcode, granularity, flag\n"
                                    "QS25L256 , 0x5A4019, 0x10000000, 4096, 0x20, 64, 1\r\n"
                                    "KT25F032,0x3C6016,0x2000000,4096,0x20,1,0,extra,fields\n\n"
                                    "TWO,0x1234,010,65536,0xD8,1,0")));
  WriteSeed(directory, "parts-text-bad", Input(kTextParts, Bytes("A,0x5A4018,8,4095,32,1,0\nB,1,2\n\xC3\xA9,")));
  WriteSeed(directory, "parts-binary",
            Input(kBinaryParts, Bytes(qortest::BinaryPartsFile("2026-06-01 12:00", 2, 4,
                                                               {{0x5A, 0x40, 0x18, 0x00002005},
                                                                {0x5A, 0x00, 0x00, 0x0000FF05},
                                                                {0x3C, 0x60, 0x18, 0x00002015},
                                                                {0x5A, 0x40, 0x18, 0x00003005}}))));
  WriteSeed(directory, "parts-binary-long-count",
            Input(kBinaryParts, Bytes(qortest::BinaryPartsFile("t", 2, 500, {{0x5A, 0x40, 0x18, 1}}))));

  // Descriptors of the standard flash with one or two parts, and without a signature.
  for (const auto& [name, parts] :
       {std::pair<const char*, std::vector<sim::FlashDescriptorPart>>{"descriptor-one-part", {sim::simFlashPart(sim::KT25F032)}},
        {"descriptor-two-parts", {sim::simFlashPart(sim::QS25L064), sim::simFlashPart(sim::KT25F032)}}}) {
    sim::FlashDeclaration d = sim::standardFlash();
    d.parts = parts;
    std::vector<uint8_t> image = sim::buildFlashImage(d);
    image.resize(kDescriptorArea);
    WriteSeed(directory, name, Input(kDescriptor, image));
  }
  sim::FlashDeclaration unsigned_ = sim::standardFlash();
  unsigned_.signature = false;
  std::vector<uint8_t> image = sim::buildFlashImage(unsigned_);
  image.resize(kDescriptorArea);
  WriteSeed(directory, "descriptor-no-signature", Input(kDescriptor, image));
}

}  // namespace

const Target kQorviewTables{"qorview_tables", SetUp, Run, WriteSeeds};

}  // namespace qorfuzz
