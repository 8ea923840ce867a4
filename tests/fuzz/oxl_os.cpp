// The adapter library's OS layer against hostile platform data, in two
// targets. The OS target's first byte picks what the fuzz bytes are:
//   0 the helper driver's answers: each request is served by the simulated
//     driver, then its reply fields (statuses, values, counts, the version
//     text, device lists, configuration bytes) are overwritten from the
//     bytes; the start-up queries, the driver's device list and
//     configuration, mapping and port requests follow;
//   1 a PCI function's configuration space (as sysfs and the driver serve
//     it): the capability walks and the header and device-record reads
//     follow.
// The tables target's bytes are low memory [0xA0000, 0x100000): its first
// byte picks one search (routing table, SMBIOS, ACPI root pointer, MCFG,
// ASF!, the PCI Express base, iBFT), a u16 where the rest lies (in 16-byte
// steps). One search an input: each maps, copies and unmaps every 16 bytes
// of the area it searches.
// The platform is built and the library connected once; an input changes
// the function's configuration, low memory and the library's MCFG cache,
// which are put back after it (low memory to zeros, for the next search).
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "oxl/os/oxl_bios.h"
#include "oxl/os/oxl_driver.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_os.h"
#include "oxl/os/oxl_pci.h"
#include "platform/sys.h"
#include "sim/models/firmware_tables.h"
#include "sim/models/oxl_driver.h"
#include "sim/scenarios/platform_parts.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/targets.h"
#include "tools/qorview/tool_init.h"

namespace qorfuzz {

namespace {

enum Mode : uint8_t { kDriverReplies = 0, kConfiguration = 1, kModes = 2 };

constexpr sim::PciAddress kFuzzedFunction{0, 0, 5, 0};
constexpr uint64_t kLowMemory = 0xA0000;
constexpr size_t kLowMemorySize = 0x60000;
constexpr size_t kMaxTable = 0x10000;

// A reply field of a request: bytes [offset, offset + size) of the payload
// (size 0: to the payload's end).
struct ReplyField {
  unsigned long family;
  uint64_t firstFunction, lastFunction;
  uint32_t offset, size;
};
constexpr ReplyField kReplyFields[] = {
    {OXL_IOCTL_OS_SERVICES, 1, 3, 0, 4},     // port reads: the value
    {OXL_IOCTL_OS_SERVICES, 7, 9, 0, 1},     // port writes: the result
    {OXL_IOCTL_OS_SERVICES, 13, 15, 0, 4},   // register reads: the value
    {OXL_IOCTL_OS_SERVICES, 19, 21, 0, 1},   // register writes: the result
    {OXL_IOCTL_OS_SERVICES, 25, 25, 0, 4},   // mappings: the status (the address stays the driver's)
    {OXL_IOCTL_OS_SERVICES, 57, 57, 0, 4},
    {OXL_IOCTL_OS_SERVICES, 27, 27, 0, 8},   // the time stamp
    {OXL_IOCTL_OS_SERVICES, 40, 42, 0, 4},   // atomics: the result
    {OXL_IOCTL_OS_SERVICES, 47, 47, 0, 4},   // debug print: the status
    {OXL_IOCTL_PCI, 1, 1, 0, 2},             // the device count
    {OXL_IOCTL_PCI, 2, 2, 0, 0},             // the device list, whole
    {OXL_IOCTL_PCI, 3, 3, 0, 4},             // configuration fill: status, count and bytes
    {OXL_IOCTL_PCI, 3, 3, 24, 260},
    {OXL_IOCTL_PCI, 4, 6, 0, 4},             // configuration reads and writes: the status
    {OXL_IOCTL_PCI, 4, 4, 28, 4},            // and the value read
    {OXL_IOCTL_PCI, 6, 6, 32, 4},
    {OXL_IOCTL_INTERRUPTS, 1, 3, 0, 4},
    {OXL_IOCTL_ADAPTER, 1, 2, 16, 1},        // in-use results
    {OXL_IOCTL_ADAPTER, 3, 4, 0, 4},         // resources: the status
    {OXL_IOCTL_ADAPTER, 8, 8, 0, 4},
    {OXL_IOCTL_ADAPTER, 5, 7, 0, 4},         // reference counts
    {OXL_IOCTL_ADAPTER, 9, 9, 0, 32},        // the version text
    {OXL_IOCTL_ADAPTER, 12, 13, 0, 4},       // extended byte access: status and value
    {OXL_IOCTL_ADAPTER, 12, 12, 28, 1},
    {OXL_IOCTL_ADAPTER, 14, 14, 0, 8},       // run domain: status and domain
};

sim::Machine* g_machine = nullptr;
sim::OxlDriver* g_driver = nullptr;
sim::PciFunction* g_function = nullptr;
std::vector<uint8_t> g_config;
std::vector<uint8_t> g_lowMemory;
size_t g_descriptors = 0;
// While set, the driver's replies are taken from the reader (or recorded).
Reader* g_replies = nullptr;
Writer* g_recorded = nullptr;

void ReplaceReplies(unsigned long family, uint8_t* record) {
  OXL_DRIVER_REQUEST_HEADER header;
  std::memcpy(&header, record, sizeof header);
  uint8_t* payload = record + sizeof header;
  for (const ReplyField& f : kReplyFields) {
    if (f.family != family || header.Function < f.firstFunction || header.Function > f.lastFunction) continue;
    if (f.offset >= header.PayloadSize) continue;
    uint32_t size = f.size == 0 ? header.PayloadSize - f.offset : std::min(f.size, header.PayloadSize - f.offset);
    if (g_recorded != nullptr) g_recorded->bytes(std::span<const uint8_t>(payload + f.offset, size));
    if (g_replies == nullptr) continue;
    std::span<const uint8_t> bytes = g_replies->take(size);
    std::copy(bytes.begin(), bytes.end(), payload + f.offset);
  }
}

// The driver's device as the library opens it: the simulated driver serves
// each request, and its replies are replaced while an input plays.
class DriverFile : public sim::OpenFile {
 public:
  int ioctl(unsigned long request, void* argument) override {
    int result = g_driver->serve(request, argument);
    ReplaceReplies(request, static_cast<uint8_t*>(argument));
    return result;
  }
};

void SetUp() {
  auto built = std::make_unique<sim::Machine>();
  sim::addPlatformBase(*built);
  g_machine = &sim::install(std::move(built));
  g_driver = g_machine->find<sim::OxlDriver>();
  g_driver->load();
  g_machine->registerCharacterDriver(g_driver->major, "oxl", [](int, int*) { return std::make_unique<DriverFile>(); });
  sys::mknod(OXL_DEVICE_NODE, S_IFCHR | 0600, makedev(g_driver->major, 0));
  g_function = &g_machine->addPci(kFuzzedFunction, 0x8086, 0x10D3);
  g_config = g_function->snapshot();
  g_lowMemory.resize(kLowMemorySize);
  g_machine->memory().readBytes(kLowMemory, g_lowMemory.data(), g_lowMemory.size());
  // Physical memory is mapped into the process (the driver still answers
  // everything else): the table searches copy through the mapping, where a
  // copy through the driver would be a request per 16 bytes.
  setenv("MAP_USER_MODE", "1", 1);
  if (ToolInit() != 0) {
    std::fprintf(stderr, "the library did not start\n");
    std::abort();
  }
  g_descriptors = g_machine->openDescriptors();
}

OXL_DEVICE_LOCATION Location(const sim::PciAddress& a) {
  return OxlPciLocation(static_cast<UINT8>(a.segment), a.bus, a.device, a.function);
}

// The requests of each family, through the library's wrappers (the bus
// scans, which probe every address, would ask a hundred thousand times).
void AskTheDriver() {
  CHAR version[OXL_DRIVER_VERSION_SIZE + 1] = {};
  OxlGetDriverVersion(version);
  UINT32 domain = 0;
  OxlGetOsRunDomain(&domain);
  _OxlDriverGetReferenceCount();
  OXL_DEVICE_LOCATION list[64] = {};
  UINT16 count = std::min<UINT16>(_OxlReadPciDeviceCountIoctl(), 64);
  _OxlReadPciDeviceIoctl(list, &count);
  OXL_DEVICE_LOCATION card = Location({0, 1, 0, 0});
  UINT8 config[256] = {};
  _OxlFillPciConfigSpecIoctl(&card, 64, config);
  UINT32 value = 0;
  OxlReadPciConfig32(card, 0, &value);
  OxlReadPciExConfig32(card, 0x40, &value);
  UINT8 byte = 0;
  _OxlOsReadPciExByteIoctl(&card, 0x100, &byte);
  PCI_DEVICE header{};
  OxlGetPciDeviceInformation(card, &header, 64);
  OXL_DEVICE device{};
  OxlGetDeviceInformation(card, &device);
  _OxlIsAdapterInUse(&card);
  OXL_OS_DEVICE_CONTEXT context{};
  _OxlFillDeviceResourceIoctl(&context, &card, &device);
  void* mapped = nullptr;
  UINT32 length = 0x1000;
  // Unmapped whatever the status said, so the driver keeps no range of ours.
  OxlMmapAddressIoctl(&mapped, 0xF0000, &length);
  if (mapped != nullptr) OxlUnmapAddressIoctl(mapped, 0xF0000, 0x1000);
  OxlReadPort32Ioctl(0xCFC);
  OxlGetTimeStampIoctl();
}

void WalkConfiguration(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> config(g_config.size(), 0);
  std::copy_n(bytes.begin(), std::min(bytes.size(), config.size()), config.begin());
  g_function->restore(config);
  OXL_DEVICE_LOCATION location = Location(kFuzzedFunction);
  UINT32 offset = 0;
  for (UINT8 id : {OXL_PCI_CAPABILITY_PCIX, OXL_PCI_CAPABILITY_PCI_EXPRESS, UINT8{0x01}, UINT8{0x05}, UINT8{0x11}})
    OxlHasPciCapability(&location, id, &offset);
  OxlIsPcixAdapter(&location);
  OxlIsPciExAdapter(&location);
  for (UINT8 id : {UINT8{0x01}, UINT8{0x03}, UINT8{0x0E}, UINT8{0x10}}) OxlHasPciExCapability(&location, id, &offset);
  _OxlIsMultiFunctionDevice(&location);
  UINT32 space[64] = {};
  _OxlOSReadPciConfigSpaceSysfs(&location, 64, space);
  _OxlOSReadPciConfig32Sysfs(&location, 0, space);
  OxlGetPciExDeviceInformation(location, space, 64);
  OXL_DEVICE device{};
  OxlGetDeviceInformation(location, &device);
  // Not the bridge and hot-plug searches: they read every function of a bus
  // or every bus address, thousands of requests an input.
  g_function->restore(g_config);
}

enum Search : uint8_t { kRouting, kSmbios, kRootPointer, kMcfg, kAsf, kPciExpressBase, kIbft, kSearches };

// Low memory is cleared once; each input's bytes are cleared again after
// it, so the next finds only its own (a whole area written and cleared
// every input cost more than most searches).
void SearchLowMemory(uint8_t search, std::span<const uint8_t> input) {
  static const std::vector<uint8_t> zeros(kLowMemorySize, 0);
  static std::vector<uint8_t> table(kMaxTable);
  static bool cleared = false;
  if (!cleared) PutMemory(*g_machine, kLowMemory, zeros);
  cleared = true;
  Reader reader(input);
  size_t at = static_cast<size_t>(reader.u16()) * 16 % kLowMemorySize;
  std::span<const uint8_t> bytes = reader.rest();
  bytes = bytes.first(std::min(bytes.size(), kLowMemorySize - at));
  PutMemory(*g_machine, kLowMemory + at, bytes);
  Global_AcpiMcfgBaseAddrValid = 0;

  UINT32 length = 0;
  UINT8 entry[OXL_SMBIOS_ENTRY_SIZE] = {};
  UINT32 address = 0;
  OXL_DEVICE_LOCATION card = Location({0, 1, 0, 0});
  switch (search % kSearches) {
    case kRouting:
      if (OxlGetPciIrqRoutingTable(nullptr, &length) != 0 && length <= kMaxTable)
        OxlGetPciIrqRoutingTable(table.data(), &length);
      break;
    case kSmbios:
      _OxlFindSmbiosStructureTable();
      if (OxlGetSmbiosTables(entry, nullptr, &length) != 0 && length <= kMaxTable)
        OxlGetSmbiosTables(entry, table.data(), &length);
      break;
    case kRootPointer:
      _OxlFindRsdPtrStructureTable(OXL_BIOS_AREA);
      break;
    case kMcfg:
      _OxlGetAcpiMcfgBaseAddress(OXL_BIOS_AREA);
      break;
    case kAsf:
      _OxlGetAcpiAsfBaseAddress(&length, OXL_BIOS_AREA);
      break;
    case kPciExpressBase:
      _OxlGetPciExpressBaseAddress(card, &address);
      break;
    default:
      OxlIsAdapterIscsiBoot(&card);
  }
  PutMemory(*g_machine, kLowMemory + at, std::span<const uint8_t>(zeros).first(bytes.size()));
  Global_AcpiMcfgBaseAddrValid = 0;
}

void Renew() {
  CloseLogs();
  Settle(*g_machine);
  Check(*g_machine, g_descriptors);
}

int Run(std::span<const uint8_t> input) {
  Reader reader(input);
  uint8_t mode = reader.u8() % kModes;
  std::span<const uint8_t> rest = reader.rest();
  if (mode == kDriverReplies) {
    Reader replies(rest);
    g_replies = &replies;
    AskTheDriver();
    g_replies = nullptr;
  } else {
    WalkConfiguration(rest);
  }
  Renew();
  return 0;
}

int RunTables(std::span<const uint8_t> input) {
  Reader reader(input);
  uint8_t search = reader.u8();
  SearchLowMemory(search, reader.rest());
  Renew();
  return 0;
}

std::vector<uint8_t> Input(uint8_t mode, std::span<const uint8_t> rest) {
  Writer w;
  w.u8(mode).bytes(rest);
  return w.data;
}

// Without its trailing zeros.
std::vector<uint8_t> Trimmed(std::vector<uint8_t> bytes) {
  while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
  return bytes;
}

void WriteSeeds(const std::string& directory) {
  SetUp();
  // The driver's own answers, recorded.
  Writer recorded;
  g_recorded = &recorded;
  AskTheDriver();
  g_recorded = nullptr;
  WriteSeed(directory, "driver-replies", Input(kDriverReplies, recorded.data));
  // The configuration of the platform's functions: bridges, a PCI Express
  // adapter with its extended capabilities.
  int n = 0;
  for (const auto& [address, function] : g_machine->pciFunctions())
    WriteSeed(directory, "config-" + std::to_string(n++), Input(kConfiguration, Trimmed(function->snapshot())));
}

// Each search over the platform's tables where they lie: SMBIOS, the ACPI
// root pointer and tables, the routing table, and an iBFT.
void WriteTableSeeds(const std::string& directory) {
  SetUp();
  std::vector<uint8_t> ibft(g_lowMemory);
  sim::PhysicalMemory scratch(*g_machine);
  scratch.addRam(kLowMemory, kLowMemorySize);
  sim::FirmwareTables(scratch).ibft(0xF4000, "QORSIM", "QSIBFT", sim::FirmwareTables::bdf(1, 0, 0),
                                    sim::FirmwareTables::bdf(1, 0, 1));
  scratch.readBytes(0xF4000, ibft.data() + (0xF4000 - kLowMemory), OXL_IBFT_SIZE);
  struct Piece {
    uint64_t first, last;
    const std::vector<uint8_t>* bytes;
  };
  const Piece pieces[] = {{0xF0000, 0xF2300, &g_lowMemory}, {0xFDF00, 0xFE000, &g_lowMemory},
                          {0xF4000, 0xF4000 + OXL_IBFT_SIZE, &ibft}};
  for (uint8_t search = 0; search < kSearches; ++search) {
    for (const Piece& p : pieces) {
      Writer w;
      w.u8(search).u16(static_cast<uint16_t>((p.first - kLowMemory) / 16));
      w.bytes(std::span<const uint8_t>(*p.bytes).subspan(p.first - kLowMemory, p.last - p.first));
      WriteSeed(directory, "search-" + std::to_string(search) + "-" + std::to_string(p.first), w.data);
    }
  }
  // Found: an RSDT claiming 587 MB was allocated, copied whole (for minutes)
  // and walked entry by entry.
  sim::FirmwareTables acpi(scratch);
  acpi.rsdp(0xF0100, 0xF2000);
  acpi.rsdt(0xF2000, {0xF2100, 0xF2200}, 0x2300002C);
  std::vector<uint8_t> area(0x2300);
  scratch.readBytes(0xF0000, area.data(), area.size());
  Writer w;
  w.u8(kPciExpressBase).u16(static_cast<uint16_t>((0xF0000 - kLowMemory) / 16)).bytes(area);
  WriteSeed(directory, "regression-long-rsdt", w.data);
}

}  // namespace

const Target kOxlOs{"oxl_os", SetUp, Run, WriteSeeds};
const Target kOxlTables{"oxl_tables", SetUp, RunTables, WriteTableSeeds};

}  // namespace qorfuzz
