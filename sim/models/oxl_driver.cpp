/*
 * Simulates the kernel side of a helper driver reached through ioctls on /dev/oxl. A request goes
 * from the open descriptor to serve(), which checks its header and payload against a table of
 * layouts, counts it, applies injected failures and passes it to one of four family handlers. The
 * handlers share a map of invented kernel address ranges that ties the addresses they give out to
 * simulated physical memory, and later requests must name those addresses. The insmod and rmmod
 * programs load and unload the driver. Protocol breaches are reported to the machine as
 * violations.
 */
#include "sim/models/oxl_driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "sim/models/bytes.h"

namespace sim {

namespace {

constexpr unsigned long kOsServices = 0x801;
constexpr unsigned long kPci = 0x802;
constexpr unsigned long kInterrupts = 0x803;
constexpr unsigned long kAdapter = 0x804;

// Library statuses the driver answers with (type 3, facility 10).
constexpr uint32_t kInvalidPciSlot = 0xC86A4002;
constexpr uint32_t kNotMapped = 0xC86A8005;
constexpr uint32_t kIoctlFailed = 0xC86A2017;
constexpr uint32_t kDebugPrintFailed = 0xC86A800B;
constexpr uint32_t kKernelModeSignature = 0xA5BABA5A;

// Range addresses are counted up from here. They are keys for ranges_, not host pointers, so
// translate() has to turn them into physical addresses before memory is touched.
constexpr uint64_t kKernelBase = 0xFFFFC90000000000ull;
constexpr uint64_t kKernelDeviceBase = 0xFFFF888100000000ull;
constexpr uint64_t kPage = 4096;

// One field of a payload: an input, or an output the library pre-sets.
struct Field {
  uint32_t offset;
  uint32_t width;
  bool output;
  uint64_t preset;  // outputs only, little-endian over the field
};

constexpr Field in(uint32_t offset, uint32_t width) { return {offset, width, false, 0}; }
// An output declared without a preset must arrive as zeros, however wide it is; the 256-byte
// output of kPci/3 is one such field.
constexpr Field out(uint32_t offset, uint32_t width, uint64_t preset = 0) { return {offset, width, true, preset}; }

struct Layout {
  unsigned long family;
  uint64_t function;
  uint32_t size;  // 0: the device list, whose size follows its capacity
  std::vector<Field> fields;
};

// The payload of every request, as the protocol fixes it.
const std::vector<Layout>& layouts() {
  // Built on first use and constant afterwards, so the Layout pointers kept by CheckedLayout stay
  // valid. A row's position is also its index in counts_, and its function number must be below
  // kFunctionSlots.
  static const std::vector<Layout> table = {
      {kOsServices, 1, 16, {out(0, 1), in(8, 2)}},
      {kOsServices, 2, 16, {out(0, 2), in(8, 2)}},
      {kOsServices, 3, 16, {out(0, 4), in(8, 2)}},
      {kOsServices, 7, 16, {out(0, 1), in(2, 2), in(8, 1)}},
      {kOsServices, 8, 16, {out(0, 1), in(2, 2), in(8, 2)}},
      {kOsServices, 9, 16, {out(0, 1), in(2, 2), in(8, 4)}},
      {kOsServices, 13, 16, {out(0, 1), in(8, 8)}},
      {kOsServices, 14, 16, {out(0, 2), in(8, 8)}},
      {kOsServices, 15, 16, {out(0, 4), in(8, 8)}},
      {kOsServices, 19, 24, {out(0, 1), in(8, 8), in(16, 1)}},
      {kOsServices, 20, 24, {out(0, 1), in(8, 8), in(16, 2)}},
      {kOsServices, 21, 24, {out(0, 1), in(8, 8), in(16, 4)}},
      {kOsServices, 25, 40, {out(0, 4, 1), out(8, 8), in(16, 8), in(24, 4)}},
      {kOsServices, 26, 40, {out(0, 4, 1), in(8, 8), in(16, 8), in(24, 4)}},
      {kOsServices, 27, 8, {out(0, 8)}},
      {kOsServices, 36, 4, {in(0, 4)}},
      {kOsServices, 37, 24, {out(0, 8), in(8, 8)}},
      {kOsServices, 38, 32, {out(0, 8), in(8, 4), in(12, 4), out(16, 8)}},
      {kOsServices, 39, 16, {in(0, 8)}},
      {kOsServices, 40, 16, {out(0, 4), in(8, 8)}},
      {kOsServices, 41, 16, {out(0, 4), in(8, 8)}},
      {kOsServices, 42, 24, {out(0, 4), in(8, 8), in(16, 4), in(20, 4)}},
      {kOsServices, 47, 204, {out(0, 4, kDebugPrintFailed), in(4, 200)}},
      {kOsServices, 48, 24, {in(0, 4), in(8, 8), in(16, 8)}},
      {kOsServices, 49, 24, {in(0, 8), in(8, 8), in(16, 8)}},
      {kOsServices, 50, 24, {in(0, 8), in(8, 8), in(16, 8)}},
      {kOsServices, 51, 24, {in(0, 8), in(8, 8), in(16, 8)}},
      {kOsServices, 54, 1, {in(0, 1)}},
      {kOsServices, 55, 32, {out(0, 8), in(8, 4), in(12, 4), out(16, 8), in(24, 8)}},
      {kOsServices, 56, 16, {in(0, 8), in(8, 8)}},
      {kOsServices, 57, 40, {out(0, 4, 1), out(8, 8), in(16, 8), in(24, 4), in(32, 8)}},
      {kOsServices, 58, 40, {out(0, 4, 1), in(8, 8), in(16, 8), in(24, 4), in(32, 8)}},
      {kOsServices, 59, 24, {out(0, 8), in(8, 8)}},
      {kPci, 1, 2, {out(0, 2)}},
      {kPci, 2, 0, {out(0, 4), in(4, 2)}},
      {kPci, 3, 288, {out(0, 4), in(8, 16), in(24, 4), out(28, 256)}},
      {kPci, 4, 32, {out(0, 4), in(8, 16), in(24, 4), out(28, 4)}},
      {kPci, 5, 32, {out(0, 4), in(8, 16), in(24, 4), in(28, 4)}},
      {kPci, 6, 40, {out(0, 4), in(8, 16), in(24, 4), in(28, 1), in(32, 4)}},
      {kInterrupts, 1, 16, {out(0, 4, 1), in(8, 8)}},
      {kInterrupts, 3, 16, {out(0, 4, 1), in(8, 8)}},
      {kAdapter, 1, 24, {in(0, 16), out(16, 1)}},
      {kAdapter, 2, 24, {in(0, 16), out(16, 1), in(17, 1)}},
      {kAdapter, 3, 104, {out(0, 4, 1), in(8, 16), out(24, 72), out(96, 8)}},
      {kAdapter, 4, 104, {out(0, 4, 1), in(8, 16), out(24, 72), in(96, 8)}},
      {kAdapter, 5, 4, {out(0, 4)}},
      {kAdapter, 6, 4, {}},
      {kAdapter, 7, 4, {}},
      {kAdapter, 8, 104, {out(0, 4, 1), in(8, 16), out(24, 72), out(96, 8)}},
      {kAdapter, 9, 32, {out(0, 32)}},
      {kAdapter, 10, 40, {in(0, 8), out(8, 8), in(16, 4), in(20, 4), out(24, 8)}},
      {kAdapter, 11, 32, {in(0, 8), in(8, 8), in(16, 8), in(24, 4)}},
      {kAdapter, 12, 32, {out(0, 4), in(8, 16), in(24, 4), out(28, 1)}},
      {kAdapter, 13, 32, {out(0, 4), in(8, 16), in(24, 4), in(28, 1)}},
      {kAdapter, 14, 8, {out(0, 4, kIoctlFailed), out(4, 4)}},
  };
  return table;
}

// A layout made ready for checking: the outputs with the bytes each must
// hold, and the byte ranges no field covers, which must be zero.
struct CheckedLayout {
  const Layout* layout;
  size_t row;  // in layouts()
  std::vector<Field> outputs;
  std::vector<uint8_t> presets;  // each output's bytes, one after another
  std::vector<std::pair<uint32_t, uint32_t>> unused;  // [first, last)
};

constexpr unsigned long kFirstFamily = kOsServices;
constexpr size_t kFamilies = kAdapter - kOsServices + 1;
constexpr size_t kFunctionSlots = 64;

// Marks the bytes the fields cover, then collects the gaps as half-open ranges. For kOsServices/1,
// with fields at 0 (1 byte) and 8 (2 bytes) in 16 bytes, the gaps are [1, 8) and [10, 16).
CheckedLayout prepare(const Layout& layout, size_t row, const std::vector<Field>& fields, uint32_t size) {
  CheckedLayout c{&layout, row, {}, {}, {}};
  std::vector<bool> covered(size, false);
  for (const Field& f : fields) {
    for (uint32_t i = f.offset; i < f.offset + f.width && i < size; ++i) covered[i] = true;
    if (!f.output) continue;
    c.outputs.push_back(f);
    // Lowest byte first: preset 0xC86A2017 becomes 17 20 6A C8. Bytes past the eighth are set to
    // zero directly, because shifting a 64-bit value by 64 or more is undefined.
    for (uint32_t i = 0; i < f.width; ++i) c.presets.push_back(i < 8 ? static_cast<uint8_t>(f.preset >> (8 * i)) : 0);
  }
  for (uint32_t i = 0; i < size;) {
    if (covered[i]) {
      ++i;
      continue;
    }
    uint32_t first = i;
    while (i < size && !covered[i]) ++i;
    c.unused.emplace_back(first, i);
  }
  return c;
}

// Every request's checks, found by family and function in one step.
struct LayoutIndex {
  std::vector<CheckedLayout> checked;
  // Holds a position in `checked`, or -1 where the table has no row.
  std::array<std::array<int16_t, kFunctionSlots>, kFamilies> slots;

  // The lower bound is tested first so that the subtraction cannot wrap for a small family number.
  static bool hasSlot(unsigned long family, uint64_t function) {
    return family >= kFirstFamily && family - kFirstFamily < kFamilies && function < kFunctionSlots;
  }

  LayoutIndex() {
    for (auto& family : slots) family.fill(-1);
    const std::vector<Layout>& table = layouts();
    for (size_t row = 0; row < table.size(); ++row) {
      const Layout& l = table[row];
      // A row the index has no slot for would never be found, or written past the slots.
      if (!hasSlot(l.family, l.function))
        throw std::logic_error("helper driver: request " + std::to_string(l.family) + "/" +
                               std::to_string(l.function) + " has no slot");
      // The size is read before the push, so it is the position the new entry gets. A second row
      // for the same request would take over this slot and hide the first.
      slots[l.family - kFirstFamily][l.function] = static_cast<int16_t>(checked.size());
      checked.push_back(prepare(l, row, l.fields, l.size));
    }
  }
  const CheckedLayout* find(unsigned long family, uint64_t function) const {
    if (!hasSlot(family, function)) return nullptr;
    int16_t at = slots[family - kFirstFamily][function];
    return at < 0 ? nullptr : &checked[static_cast<size_t>(at)];
  }
};

const LayoutIndex& layoutIndex() {
  static const LayoutIndex index;
  return index;
}

uint64_t le(std::span<const uint8_t> bytes, size_t offset, unsigned width) { return getLe(bytes, offset, width); }

// Stores little-endian and drops bytes that would fall past the end of the span. The width must
// not exceed 8, the size of the value being shifted.
void putAt(std::span<uint8_t> bytes, size_t offset, uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width && offset + i < bytes.size(); ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string name(unsigned long family, uint64_t function) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx/%llu", family, static_cast<unsigned long long>(function));
  return text;
}

// Maps a trio of function numbers to access widths: with 7 and 8 given, function 7 is 1 byte wide,
// 8 is 2, and 9 falls through to 4.
unsigned widthOf(uint64_t function, uint64_t byte, uint64_t word) {
  return function == byte ? 1 : function == word ? 2 : 4;
}

// What a request's payload breaks of its layout, in order: each output not
// pre-set, then the first unused byte that is not zero. None for a good one.
std::vector<std::string> breaches(const CheckedLayout& layout, unsigned long family, uint64_t function,
                                  std::span<const uint8_t> payload) {
  const CheckedLayout* fixed = &layout;
  // The device list's outputs follow its capacity: its checks are made per request.
  CheckedLayout listed;
  if (family == kPci && function == 2) {
    std::vector<Field> fields = layout.layout->fields;
    // For capacity 3 this adds 48 zeroed bytes at offset 8. The payload is 24 + 48 = 72 bytes, so
    // bytes 6 to 7 and 56 to 71 are left over and must be zero too. serve() has already matched
    // the size to the capacity, which keeps the comparisons below inside the payload.
    fields.push_back(out(8, 16 * static_cast<uint32_t>(le(payload, 4, 2))));
    listed = prepare(*layout.layout, layout.row, fields, static_cast<uint32_t>(payload.size()));
    fixed = &listed;
  }
  std::vector<std::string> found;
  const uint8_t* preset = fixed->presets.data();
  for (const Field& f : fixed->outputs) {
    if (std::memcmp(payload.data() + f.offset, preset, f.width) != 0) {
      char text[96];
      std::snprintf(text, sizeof text, "the output at payload offset %u is not pre-set to 0x%llx", f.offset,
                    static_cast<unsigned long long>(f.preset));
      found.push_back("request " + name(family, function) + ": " + text);
    }
    // The presets lie back to back in the order of the outputs, so the pointer has to advance
    // after a mismatch as well.
    preset += f.width;
  }
  for (auto [first, last] : fixed->unused) {
    for (uint32_t i = first; i < last && i < payload.size(); ++i) {
      if (payload[i] != 0) {
        found.push_back("request " + name(family, function) + ": unused payload byte " + std::to_string(i) +
                        " is not zero");
        return found;
      }
    }
  }
  return found;
}

// One open descriptor of /dev/oxl.
class OxlDriverFile : public OpenFile {
 public:
  // rmmod refuses to unload while this count is above zero, so each open has to be balanced by one
  // closed().
  explicit OxlDriverFile(OxlDriver& driver) : driver_(driver) { ++driver_.openDescriptors; }
  int ioctl(unsigned long request, void* argument) override { return driver_.serve(request, argument); }
  void closed() override { --driver_.openDescriptors; }

 private:
  OxlDriver& driver_;
};

}  // namespace

// A view of one payload. Offsets count from the end of the 16-byte header, and put() writes
// straight into the caller's record, which is how answers get back.
struct OxlDriver::Request {
  uint64_t function;
  std::span<uint8_t> payload;
  uint64_t get(size_t offset, unsigned width) const { return le(payload, offset, width); }
  void put(size_t offset, uint64_t value, unsigned width) { putAt(payload, offset, value, width); }
};

// One counter is made per layout row, so CheckedLayout::row can index counts_ directly.
OxlDriver::OxlDriver(Machine& machine)
    : machine_(machine), counts_(layouts().size()), nextKernelAddress_(kKernelBase) {}

OxlDriver::~OxlDriver() = default;

std::string OxlDriver::modulePath() const {
  return "/lib/modules/" + machine_.identity.release + "/kernel/drivers/net/" + kOxlModuleName + ".ko";
}

// Adds the module file and the two programs; the driver itself stays unloaded until insmod runs.
// The programs capture `this`, so the driver must live as long as they can be run.
void OxlDriver::install() {
  machine_.files().add(modulePath(), regularFile("wjlinux kernel module image\n", 0644, 0));
  machine_.addProgram("insmod", [this](const std::vector<std::string>& argv) {
    ProgramOutput result;
    // Two forms are accepted, `insmod PATH` and `insmod -f -k -s PATH`. The path is last in both,
    // which is why argv.back() serves for either.
    bool forced = argv.size() == 5 && argv[1] == "-f" && argv[2] == "-k" && argv[3] == "-s";
    if (argv.size() != 2 && !forced) {
      violation("insmod run with unexpected arguments");
      result.status = 1;
      return result;
    }
    const std::string& path = argv.back();
    if (!machine_.files().exists(path)) {
      result.status = 1;
      result.err = "insmod: ERROR: could not load module " + path + ": No such file or directory\n";
    } else if (path != modulePath()) {
      result.status = 1;
      result.err = "insmod: ERROR: could not insert module " + path + ": Invalid module format\n";
    } else if (loaded_) {
      result.status = 1;
      result.err = "insmod: ERROR: could not insert module " + path + ": File exists\n";
    } else {
      load();
    }
    return result;
  });
  machine_.addProgram("rmmod", [this](const std::vector<std::string>& argv) {
    ProgramOutput result;
    if (argv.size() != 2 || argv[1] != kOxlModuleName) {
      violation("rmmod run with unexpected arguments");
      result.status = 1;
    } else if (!loaded_) {
      result.status = 1;
      // Only the loaded flag and the open descriptors decide whether the module can go; the
      // `users` count does not hold it.
      result.err = "rmmod: ERROR: Module wjlinux is not currently loaded\n";
    } else if (openDescriptors > 0) {
      result.status = 1;
      result.err = "rmmod: ERROR: Module wjlinux is in use\n";
    } else {
      unload();
    }
    return result;
  });
}

void OxlDriver::load() {
  loaded_ = true;
  CharacterDevice::Factory factory = [this](int, int*) { return std::make_unique<OxlDriverFile>(*this); };
  machine_.registerCharacterDriver(major, "oxl", factory);
  // A node that already exists is left as it is. With createsNode off, loading only registers the
  // major number.
  if (faults.createsNode && !machine_.files().exists("/dev/oxl")) {
    machine_.files().add("/dev/oxl", std::make_shared<CharacterDevice>(factory, 0600, makedev(major, 0)));
  }
}

// Resets the user count and withdraws the major number. Ranges, in-use marks, kernel device
// pointers and request counts carry over to the next load, and so does the /dev/oxl node.
void OxlDriver::unload() {
  loaded_ = false;
  users = 0;
  machine_.unregisterCharacterDriver(major);
}

// Counts well-formed requests, including those an injected failure then refused. A request the
// table does not know gives 0.
uint64_t OxlDriver::requests(unsigned long family, uint64_t function) const {
  const CheckedLayout* checked = layoutIndex().find(family, function);
  return checked != nullptr && checked->row < counts_.size() ? counts_[checked->row] : 0;
}

size_t OxlDriver::liveMappings() const {
  return static_cast<size_t>(std::count_if(ranges_.begin(), ranges_.end(),
                                           [](const auto& r) { return r.second.kind == Range::Mapping; }));
}

// Whatever is not a mapping counts as an allocation, so this covers both the non-paged and the DMA
// ranges.
size_t OxlDriver::liveAllocations() const { return ranges_.size() - liveMappings(); }

bool OxlDriver::inUse(const PciAddress& address) const {
  auto it = inUse_.find(address);
  return it != inUse_.end() && it->second;
}

void OxlDriver::setInUse(const PciAddress& address, bool on) { inUse_[address] = on; }

// Searches the pointer-to-address map backwards. 0 means that this function has not been given a
// pointer yet; serveResources() relies on that to create one.
uint64_t OxlDriver::kernelDevice(const PciAddress& address) const {
  for (const auto& [pointer, at] : kernelDevices_)
    if (at == address) return pointer;
  return 0;
}

void OxlDriver::violation(const std::string& what) { machine_.violation("helper driver: " + what); }

// The checks run from the outside in, each relying on the one before. The result is -1 with errno
// set for a malformed request or an injected failure. Once a handler has run the result is 0, even
// if it reported a violation, and the outcome is in the payload's outputs.
int OxlDriver::serve(unsigned long family, void* record) {
  if (family < kOsServices || family > kAdapter) {
    violation("unknown request number " + std::to_string(family));
    errno = ENOTTY;
    return -1;
  }
  if (record == nullptr) {
    violation("request without a record");
    errno = EFAULT;
    return -1;
  }
  auto* bytes = static_cast<uint8_t*>(record);
  // The header is 16 bytes, little-endian: the function in bytes 0 to 7, the payload size in 8 to
  // 11, and a reserved word in 12 to 15 that must be zero.
  uint64_t function = le({bytes, 16}, 0, 8);
  auto size = static_cast<uint32_t>(le({bytes, 16}, 8, 4));
  auto reserved = static_cast<uint32_t>(le({bytes, 16}, 12, 4));
  const CheckedLayout* checked = layoutIndex().find(family, function);
  const Layout* layout = checked != nullptr ? checked->layout : nullptr;
  if (layout == nullptr) {
    violation("unknown request " + name(family, function));
    errno = EINVAL;
    return -1;
  }
  uint32_t expected = layout->size;
  // The device list states its capacity in payload bytes 4 to 5. A capacity of 4 calls for 24 + 16
  // * 4 = 88 bytes.
  if (family == kPci && function == 2) expected = 24 + 16 * static_cast<uint32_t>(le({bytes + 16, 8}, 4, 2));
  if (size != expected || reserved != 0) {
    violation("request " + name(family, function) + " with payload size " + std::to_string(size) +
              (reserved != 0 ? " and a reserved word not zero" : "") + " (the protocol has " +
              std::to_string(expected) + ")");
    errno = EINVAL;
    return -1;
  }
  Request r{function, {bytes + 16, size}};
  std::vector<std::string> broken = breaches(*checked, family, function, r.payload);
  if (!broken.empty()) {
    for (const std::string& what : broken) violation(what);
    errno = EINVAL;
    return -1;
  }
  // The observer sees only requests that passed the checks, and sees them before a handler has
  // written its outputs.
  if (machine_.observer) {
    PlatformCall call;
    call.kind = PlatformCall::DriverRequest;
    call.address = family;
    call.bytes = {bytes, 16 + static_cast<size_t>(size)};
    machine_.observer(call);
  }
  ++total_;
  ++counts_[checked->row];
  // The slot is looked up once and its pointer kept, so it has to stay at the same address for the
  // life of the driver.
  if (requestCounter_ == nullptr) requestCounter_ = &machine_.counterSlot("oxl.requests");
  ++*requestCounter_;
  // An injected failure comes after the counting, so the attempt still shows in requests(). No
  // handler runs, and the outputs keep the values they were pre-set to.
  if (faults.failing.count({family, function}) != 0) {
    errno = EIO;
    return -1;
  }
  switch (family) {
    case kOsServices:
      serveOs(r);
      break;
    case kPci:
      servePci(r);
      break;
    case kInterrupts:
      serveInterrupt(r);
      break;
    default:
      serveAdapter(r);
      break;
  }
  return 0;
}

// The new address keeps the offset within the page. Physical 0x12345 with length 0x1000 starts at
// 0x345 into a fresh page and spans 0x2000 bytes, so the next free address moves on by 0x3000 with
// the guard page. The exact start is the key that unmap and free must name later.
uint64_t OxlDriver::newRange(uint64_t physical, uint64_t length, Range::Kind kind, uint64_t kernelDevice) {
  uint64_t offset = physical % kPage;
  uint64_t start = nextKernelAddress_ + offset;
  uint64_t span = (offset + length + kPage - 1) / kPage * kPage;
  nextKernelAddress_ += span + kPage;  // a guard page between ranges
  ranges_[start] = {length, physical, kind, kernelDevice};
  return start;
}

// An alignment of 0 is raised to 1. When memory is refused, both the physical address and the
// result are 0 and no range is recorded, so the caller can put both in the payload as they are.
uint64_t OxlDriver::allocate(uint64_t size, uint64_t alignment, Range::Kind kind, uint64_t kernelDevice,
                             uint64_t* physical) {
  *physical = faults.refuseMemory ? 0 : machine_.memory().allocateDma(size, std::max<uint64_t>(alignment, 1));
  return *physical == 0 ? 0 : newRange(*physical, size, kind, kernelDevice);
}

// Steps back from the first range that starts above the address to the only one that could contain
// it. The whole access must fit in that range. On failure a violation is reported and *physical is
// left untouched, so callers must skip the access.
bool OxlDriver::translate(uint64_t address, uint64_t length, uint64_t* physical) {
  auto it = ranges_.upper_bound(address);
  if (it != ranges_.begin()) {
    --it;
    uint64_t into = address - it->first;
    // Comparing with the bytes that remain avoids adding address and length, which could overflow.
    // At 90 bytes into a 100-byte range, a length of 10 passes and 11 fails.
    if (into < it->second.length && length <= it->second.length - into) {
      *physical = it->second.physical + into;
      return true;
    }
  }
  char text[96];
  std::snprintf(text, sizeof text, "address 0x%llx (%llu bytes) is in no range the driver handed out",
                static_cast<unsigned long long>(address), static_cast<unsigned long long>(length));
  violation(text);
  return false;
}

// Decodes a location: byte 0 is the bus, byte 1 packs the device in its low 5 bits and the
// function in its top 3, and byte 3 is the segment. Byte 1 of 0x43 is device 3, function 2. The
// result is null when there is no such function, and callers test for that.
PciFunction* OxlDriver::function(std::span<const uint8_t> location) {
  PciAddress a;
  a.bus = location[0];
  a.device = location[1] & 0x1F;
  a.function = location[1] >> 5;
  a.segment = location[3];
  return machine_.pci(a);
}

void OxlDriver::serveOs(Request& r) {
  PhysicalMemory& memory = machine_.memory();
  uint64_t physical = 0;
  switch (r.function) {
    case 1:
    case 2:
    case 3: {
      unsigned width = widthOf(r.function, 1, 2);
      r.put(0, machine_.ports().read(static_cast<uint16_t>(r.get(8, 2)), width), width);
      break;
    }
    case 7:
    case 8:
    case 9: {
      unsigned width = widthOf(r.function, 7, 8);
      // Port writes carry the port at offset 2 and the value at 8, whereas the port reads above
      // carry the port at 8.
      machine_.ports().write(static_cast<uint16_t>(r.get(2, 2)), width, static_cast<uint32_t>(r.get(8, width)));
      break;
    }
    case 13:
    case 14:
    case 15: {
      unsigned width = widthOf(r.function, 13, 14);
      // If the address does not translate, the output keeps its preset of zero.
      if (translate(r.get(8, 8), width, &physical)) r.put(0, memory.read(physical, width), width);
      break;
    }
    case 19:
    case 20:
    case 21: {
      unsigned width = widthOf(r.function, 19, 20);
      if (translate(r.get(8, 8), width, &physical)) memory.write(physical, width, r.get(16, width));
      break;
    }
    case 25:
    case 57: {
      uint64_t requested = r.get(16, 8);
      auto length = static_cast<uint32_t>(r.get(24, 4));
      // Functions 55 to 58 work like 38, 39, 25 and 26 but carry a context value as well. The
      // latest one is kept under the function's number and does not affect the result.
      if (r.function == 57) contexts[57] = r.get(32, 8);
      // The mapped address keeps its preset of 0 when the map is refused.
      if (faults.refuseMaps || length == 0) {
        r.put(0, kNotMapped, 4);
        break;
      }
      r.put(8, newRange(requested, length, Range::Mapping), 8);
      // The length goes back rounded up to whole pages: offset 0x100 plus length 0xF80 is 0x1080,
      // answered as 0x2000. The range itself keeps the length that was asked for, so translate()
      // still rejects accesses beyond it.
      r.put(24, (requested % kPage + length + kPage - 1) / kPage * kPage, 4);
      r.put(0, 0, 4);
      break;
    }
    case 26:
    case 58: {
      uint64_t mapped = r.get(8, 8);
      if (r.function == 58) contexts[58] = r.get(32, 8);
      // Only the exact address a map returned will do, not one inside the range. Otherwise the
      // status stays at its preset of 1, which the success path replaces with 0.
      auto it = ranges_.find(mapped);
      if (it == ranges_.end() || it->second.kind != Range::Mapping) {
        violation("unmap of an address no map request returned");
        break;
      }
      ranges_.erase(it);
      r.put(0, 0, 4);
      break;
    }
    case 27:
      r.put(0, machine_.clock().now(), 8);
      break;
    case 36: {
      uint64_t ns = r.get(0, 4) * kMicrosecond;
      machine_.clock().advanceBy(ns);
      machine_.clock().addWaited(ns);
      break;
    }
    case 37:
    case 59:
      // Function 59 has no context field. Its payload bytes 16 to 23 are unused and were already
      // checked to be zero, so 0 is what gets recorded.
      if (r.function == 59) contexts[59] = 0;
      if (translate(r.get(8, 8), 1, &physical)) r.put(0, physical, 8);
      break;
    case 38:
    case 55: {
      if (r.function == 55) contexts[55] = r.get(24, 8);
      uint64_t block = 0;
      r.put(0, allocate(r.get(8, 4), r.get(12, 4), Range::NonPaged, 0, &block), 8);
      r.put(16, block, 8);
      break;
    }
    case 39:
    case 56: {
      if (r.function == 56) contexts[56] = r.get(8, 8);
      auto it = ranges_.find(r.get(0, 8));
      if (it == ranges_.end() || it->second.kind != Range::NonPaged) {
        violation("free of an address no non-paged allocation returned");
        break;
      }
      memory.freeDma(it->second.physical);
      // A freed block must also leave the connected interrupts, because raiseInterrupt() looks
      // each one up with ranges_.at(), which throws for a missing key. This has to come before the
      // range is erased, while `it` is still valid.
      interrupts_.erase(it->first);
      ranges_.erase(it);
      break;
    }
    case 40:
    case 41:
    case 42: {
      if (!translate(r.get(8, 8), 4, &physical)) break;
      auto word = static_cast<uint32_t>(memory.read(physical, 4));
      uint32_t result = word;
      // Increment and decrement answer the new value; test-and-set stores
      // the second operand when the word equals the first, and answers the
      // old value.
      if (r.function == 40) result = word + 1;
      if (r.function == 41) result = word - 1;
      if (r.function != 42) memory.write(physical, 4, result);
      // With a word of 5 and operands 5 and 9, memory becomes 9 and the answer is 5. With a word
      // of 6 nothing is stored and the answer is 6.
      if (r.function == 42 && word == r.get(16, 4)) memory.write(physical, 4, r.get(20, 4));
      r.put(0, result, 4);
      break;
    }
    case 47: {
      const auto* text = reinterpret_cast<const char*>(r.payload.data() + 4);
      size_t length = strnlen(text, 200);
      // strnlen() returns its limit when it finds no zero byte, so 199 characters is the longest
      // text accepted. A rejected text leaves the status at its kDebugPrintFailed preset.
      if (length == 200) {
        violation("debug text without a terminator within its 200 bytes");
        break;
      }
      debugTexts.emplace_back(text, length);
      r.put(0, 0, 4);
      break;
    }
    case 48:
      if (translate(r.get(8, 8), r.get(16, 8), &physical)) {
        // Only the low byte of the fill value counts: 0x1FF fills with 0xFF.
        std::vector<uint8_t> fill(r.get(16, 8), static_cast<uint8_t>(r.get(0, 4)));
        memory.writeBytes(physical, fill.data(), fill.size());
      }
      break;
    case 49:
      // Kernel to the caller's process memory.
      if (translate(r.get(0, 8), r.get(16, 8), &physical))
        memory.readBytes(physical, reinterpret_cast<void*>(r.get(8, 8)), r.get(16, 8));
      break;
    case 50: {
      uint64_t source = 0;
      uint64_t length = r.get(16, 8);
      // Both ends must translate before anything moves. The source is read in full into the bounce
      // buffer first, so overlapping ranges copy correctly.
      if (translate(r.get(0, 8), length, &source) && translate(r.get(8, 8), length, &physical)) {
        std::vector<uint8_t> bounce(length);
        memory.readBytes(source, bounce.data(), length);
        memory.writeBytes(physical, bounce.data(), length);
      }
      break;
    }
    // The opposite direction to function 49: the source is a pointer in the caller's own process
    // and is used directly, so only the kernel side is translated.
    case 51:
      if (translate(r.get(8, 8), r.get(16, 8), &physical))
        memory.writeBytes(physical, reinterpret_cast<const void*>(r.get(0, 8)), r.get(16, 8));
      break;
    case 54:
      debugPrintEnabled = r.get(0, 1) != 0;
      break;
  }
}

// Functions 1 and 2 answer for the whole machine. The rest name one PCI function at payload offset
// 8 and an index or count at 24. Their status was checked to be zero on arrival, so the paths that
// succeed do not write it.
void OxlDriver::servePci(Request& r) {
  switch (r.function) {
    case 1:
      r.put(0, machine_.pciFunctions().size(), 2);
      return;
    case 2: {
      auto n = static_cast<size_t>(r.get(4, 2));
      size_t i = 0;
      for (const auto& [address, f] : machine_.pciFunctions()) {
        // A capacity below the number of functions cuts the list short. Entries beyond the last
        // function stay zero.
        if (i == n) break;
        r.put(8 + 16 * i, address.bus, 1);
        r.put(9 + 16 * i, address.device | address.function << 5, 1);
        r.put(11 + 16 * i, address.segment, 1);
        ++i;
      }
      return;
    }
    default:
      break;
  }
  PciFunction* f = function(r.payload.subspan(8, 16));
  if (f == nullptr) {
    r.put(0, kInvalidPciSlot, 4);
    return;
  }
  auto index = static_cast<uint32_t>(r.get(24, 4));
  switch (r.function) {
    case 3:
      // Here the index is a count of dwords, and the payload's output area of 256 bytes has room
      // for 64.
      if (index > 64) {
        violation("configuration fill of more than 64 dwords");
        return;
      }
      for (uint32_t i = 0; i < index; ++i) r.put(28 + 4 * i, f->read(4 * i, 4), 4);
      return;
    case 4:
    case 5:
    case 6:
      if (index >= 1024) {
        violation("configuration dword index " + std::to_string(index) + " beyond 4096 bytes");
        return;
      }
      if (index == faults.refuseConfigDword) {
        r.put(0, kInvalidPciSlot, 4);
        return;
      }
      break;
  }
  if (r.function == 4) {
    r.put(28, f->read(4 * index, 4), 4);
  } else if (r.function == 5) {
    f->write(4 * index, 4, static_cast<uint32_t>(r.get(28, 4)));
  } else {
    auto mask = static_cast<uint32_t>(r.get(28, 1));
    auto value = static_cast<uint32_t>(r.get(32, 4));
    if (mask == 0 || mask > 0xF) {
      violation("configuration write with byte-enable mask " + std::to_string(mask));
      return;
    }
    // Each run of enabled bytes is one access, its bytes taken from their lanes.
    for (unsigned b = 0; b < 4;) {
      if (!(mask & (1u << b))) {
        ++b;
        continue;
      }
      unsigned end = b;
      while (end < 4 && (mask & (1u << end))) ++end;
      unsigned width = end - b;
      // Mask 0xE with value 0xAABBCCDD is a run of three bytes from byte 1: 0xBBCC is written at
      // offset 1 as two bytes, then 0xAA at offset 3 as one.
      if (width == 3) width = 2;  // no 3-byte access: the odd byte goes next
      // A full-width write takes the value as it is, since the mask would otherwise need a 32-bit
      // shift of a 32-bit one, which is undefined.
      uint32_t lanes = width == 4 ? value : (value >> (8 * b)) & ((1u << (8 * width)) - 1);
      f->write(4 * index + b, width, lanes);
      b += width;
    }
  }
}

// Function 1 connects and 3 disconnects, both naming the block by the exact start of its
// allocation. The status arrives as 1 and becomes 0 only at the end, so each early return reports
// failure.
void OxlDriver::serveInterrupt(Request& r) {
  uint64_t block = r.get(8, 8);
  auto it = ranges_.find(block);
  if (it == ranges_.end() || it->second.kind != Range::NonPaged) {
    violation("interrupt request without a context block from a non-paged allocation");
    return;
  }
  if (r.function == 1) {
    // The block must already say what it is before the driver may write into it.
    if (it->second.length < 24 || machine_.memory().read(it->second.physical, 4) != kKernelModeSignature) {
      violation("interrupt connected on a context block without its signature");
      return;
    }
    interrupts_.insert(block);
  } else if (interrupts_.erase(block) == 0) {
    violation("interrupt disconnected that was never connected");
    return;
  }
  r.put(0, 0, 4);
}

// Sets byte 4 of each connected block to 1. Connecting required at least 24 bytes, so the write
// stays inside the allocation.
void OxlDriver::raiseInterrupt() {
  for (uint64_t block : interrupts_) machine_.memory().write(ranges_.at(block).physical + 4, 1, 1);
}

void OxlDriver::serveAdapter(Request& r) {
  PhysicalMemory& memory = machine_.memory();
  auto addressOf = [](std::span<const uint8_t> location) {
    return PciAddress{location[3], location[0], static_cast<uint8_t>(location[1] & 0x1F),
                      static_cast<uint8_t>(location[1] >> 5)};
  };
  switch (r.function) {
    case 1:
      r.put(16, inUse(addressOf(r.payload.subspan(0, 16))) ? 1 : 0, 1);
      break;
    // The answer arrives as 0, which means refused, and becomes 1 when the mark is changed.
    // Marking an address that is already marked is refused, while clearing succeeds even if no
    // mark was set.
    case 2: {
      PciAddress a = addressOf(r.payload.subspan(0, 16));
      bool wanted = r.get(17, 1) != 0;
      if (wanted && (inUse(a) || faults.refuseInUseMarks)) break;  // refused: someone holds it
      setInUse(a, wanted);
      r.put(16, 1, 1);
      break;
    }
    case 3:
    case 4:
    case 8:
      serveResources(r);
      break;
    case 5:
      r.put(0, users, 4);
      break;
    case 6:
      ++users;
      break;
    case 7:
      if (users == 0) {
        violation("user count decremented below zero");
        break;
      }
      --users;
      break;
    case 9:
      // At most 32 bytes are copied. The buffer arrived zeroed, so a shorter version ends in a
      // zero byte and one of 32 or more fills it without a terminator.
      std::memcpy(r.payload.data(), version.data(), std::min<size_t>(version.size(), 32));
      break;
    case 10: {
      uint64_t device = r.get(0, 8);
      // The pointer must be one that serveResources() gave out earlier, so resources have to be
      // requested before DMA memory.
      if (!kernelDevices_.count(device)) {
        violation("DMA allocation for a kernel device pointer the driver never gave");
        break;
      }
      uint64_t block = 0;
      r.put(8, allocate(r.get(16, 4), r.get(20, 4), Range::Dma, device, &block), 8);
      r.put(24, block, 8);
      break;
    }
    case 11: {
      auto it = ranges_.find(r.get(8, 8));
      // The free must repeat the device, kernel address, physical address and length of the
      // allocation. One mismatch leaves the allocation in place.
      if (it == ranges_.end() || it->second.kind != Range::Dma || it->second.kernelDevice != r.get(0, 8) ||
          it->second.physical != r.get(16, 8) || it->second.length != r.get(24, 4)) {
        violation("DMA free that does not name an allocation as it was made");
        break;
      }
      memory.freeDma(it->second.physical);
      ranges_.erase(it);
      break;
    }
    case 12:
    case 13: {
      PciFunction* f = function(r.payload.subspan(8, 16));
      auto offset = static_cast<uint32_t>(r.get(24, 4));
      // This offset counts bytes, so its limit is 4096, whereas the dword index in servePci()
      // stops at 1024.
      if (offset >= 4096) {
        violation("configuration byte offset " + std::to_string(offset) + " beyond 4096 bytes");
        break;
      }
      if (f == nullptr) {
        r.put(0, kInvalidPciSlot, 4);
        break;
      }
      if (r.function == 12) r.put(28, f->read(offset, 1), 1);
      else f->write(offset, 1, static_cast<uint32_t>(r.get(28, 1)));
      break;
    }
    case 14:
      // Staying silent leaves the outputs as they arrived: the kIoctlFailed status and a domain of
      // 0.
      if (faults.silentRunDomain) break;
      r.put(0, 0, 4);
      r.put(4, runDomain, 4);
      break;
  }
}

// Function 3 claims a PCI function and enables it, 4 releases it, and 8 gives the same answer as 3
// without enabling. The refuseResources fault affects only 3.
void OxlDriver::serveResources(Request& r) {
  std::span<const uint8_t> location = r.payload.subspan(8, 16);
  PciAddress a{location[3], location[0], static_cast<uint8_t>(location[1] & 0x1F),
               static_cast<uint8_t>(location[1] >> 5)};
  PciFunction* f = machine_.pci(a);
  if (f == nullptr || (r.function == 3 && faults.refuseResources)) {
    r.put(0, kInvalidPciSlot, 4);
    return;
  }
  if (r.function == 4) {
    // The count test must come first, because operator[] would otherwise add an entry for an
    // unknown pointer.
    if (!kernelDevices_.count(r.get(96, 8)) || kernelDevices_[r.get(96, 8)] != a) {
      violation("resource release with a kernel device pointer the driver did not give for this function");
      return;
    }
    // The pointer stays in kernelDevices_ after the release, so a later claim of the same function
    // is given the same one.
    f->enabled = false;
    releases.push_back(a);
    r.put(0, 0, 4);
    return;
  }
  for (size_t i = 0; i < 6; ++i) {
    const PciFunction::Resource& res = f->resources[i];
    // Flag 0x100 wins over 0x200 when both are set. With neither, the type is 0 and the start
    // address is reported as 0. Entries are 12 bytes apart, so resource 2 has its type at 48 and
    // its address at 52.
    uint32_t type = (res.flags & 0x100) ? 1 : (res.flags & 0x200) ? 2 : 0;
    r.put(24 + 12 * i, type, 4);
    r.put(28 + 12 * i, type ? res.start : 0, 8);
  }
  uint64_t pointer = kernelDevice(a);
  if (pointer == 0) {
    // The first pointer is one page above the base and the second two pages above. Entries are not
    // erased here, so the growing count does not repeat a pointer.
    pointer = kKernelDeviceBase + (static_cast<uint64_t>(kernelDevices_.size()) + 1) * kPage;
    kernelDevices_[pointer] = a;
  }
  if (r.function == 3) f->enabled = true;
  r.put(96, pointer, 8);
  r.put(0, 0, 4);
}

// The machine takes ownership before install() hands out callbacks that hold the driver, and the
// returned reference relies on that ownership.
OxlDriver& addOxlDriver(Machine& machine) {
  OxlDriver& driver = machine.own(std::make_shared<OxlDriver>(machine));
  driver.install();
  return driver;
}

}  // namespace sim
