/*
 * Keeps the state of one simulated machine and serves it through a tree of simulated files, a
 * descriptor table and a timer on virtual time. The files are mostly callbacks that capture the
 * machine or a PCI function, so what they show follows the current state, and those objects must
 * outlive them. Models and the seam report into the violations, notes, runs, reboots and counters,
 * which writeTrace puts out as text. machine() builds a scenario on first use unless install() has
 * already put a machine in place; both share the one global pointer.
 */
#include "sim/machine.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/models/host_interface.h"
#include "sim/scenarios.h"

namespace sim {

namespace {

constexpr const char* kPciDevices = "/sys/bus/pci/devices/";

// Gives the sysfs form, newline included. The digits are a minimum that leaves out the prefix:
// hex(0x86, 4) is "0x0086".
std::string hex(unsigned value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*x\n", digits, value);
  return text;
}

// /dev/mem: reads, writes and mmap of the physical address space.
class MemFile : public OpenFile {
 public:
  MemFile(Machine& machine, PhysicalMemory& memory) : machine_(machine), memory_(memory) {}
  ssize_t pread(void* buffer, size_t count, off_t offset) override {
    memory_.readBytes(static_cast<uint64_t>(offset), buffer, count);
    // The full count is reported whatever the offset, so a reader sees neither a short read nor an
    // end of file here.
    return static_cast<ssize_t>(count);
  }
  ssize_t pwrite(const void* data, size_t count, off_t offset) override {
    memory_.writeBytes(static_cast<uint64_t>(offset), data, count);
    return static_cast<ssize_t>(count);
  }
  void* mmap(size_t length, int protection, int, off_t offset, int* error) override {
    // A writable mapping needs a descriptor opened for writing. The mapping flags are not looked
    // at, so a private writable mapping is refused too.
    if ((protection & PROT_WRITE) && (flags & O_ACCMODE) == O_RDONLY) {
      *error = EACCES;
      return MAP_FAILED;
    }
    void* p = memory_.map(static_cast<uint64_t>(offset), length, protection, error);
    if (p == nullptr) return MAP_FAILED;
    // The observer is told only of mappings that succeeded, since a replay repeats these calls.
    PlatformCall call;
    call.kind = PlatformCall::Map;
    call.address = static_cast<uint64_t>(offset);
    call.value = length;
    call.protection = protection;
    machine_.observe(call);
    return p;
  }

 private:
  Machine& machine_;
  PhysicalMemory& memory_;
};

// Owns the installed machine. As a raw pointer it is not destroyed when the process exits, so the
// exit handler can still read the machine.
Machine* g_current = nullptr;

void writeTraceAtExit() {
  if (g_current) g_current->writeTrace();
}

}  // namespace

Machine::Machine() : memory_(*this) {
  files_.addDirectory("/dev");
  files_.addDirectory("/proc");
  files_.addDirectory("/sys/bus/pci/devices");
  files_.addDirectory("/var/log");
  // The list is made by a callback, so drivers registered or removed after construction show up
  // correctly, in order of major number.
  files_.add("/proc/devices", textAttribute([this] {
               std::string text = "Character devices:\n";
               for (const auto& [major, driver] : characterDrivers_) {
                 char line[64];
                 std::snprintf(line, sizeof line, "%3u %s\n", major, driver.name.c_str());
                 text += line;
               }
               return text + "\nBlock devices:\n";
             }));
  // Listed in /proc/devices only: with no factory, characterDriver(1) returns null. The /dev/mem
  // node itself comes from addDevMem.
  registerCharacterDriver(1, "mem", nullptr);
}

Machine::~Machine() = default;

void Machine::setCpuid(uint32_t leaf, uint32_t subleaf, std::array<uint32_t, 4> registers) {
  cpuid_[{leaf, subleaf}] = registers;
}

std::array<uint32_t, 4> Machine::cpuid(uint32_t leaf, uint32_t subleaf) const {
  auto it = cpuid_.find({leaf, subleaf});
  // A leaf set only for subleaf 0 answers for its other subleaves as well: with {1, 0} set, asking
  // for {1, 5} returns the same registers.
  if (it == cpuid_.end()) it = cpuid_.find({leaf, 0});
  return it == cpuid_.end() ? std::array<uint32_t, 4>{} : it->second;
}

PciFunction& Machine::addPci(PciAddress address, uint16_t vendorId, uint16_t deviceId, size_t configSize) {
  auto function = std::make_unique<PciFunction>(address, vendorId, deviceId, configSize);
  // The file callbacks below keep this pointer. It stays valid while the map holds the function,
  // because the map owns it through a unique_ptr and later insertions don't move it.
  PciFunction* f = function.get();
  pci_[address] = std::move(function);
  std::string dir = kPciDevices + address.name() + "/";

  auto config = std::make_shared<AttributeFile>(
      [this, f, name = address.name()](void* buffer, size_t count, off_t offset) -> ssize_t {
        // Told before the range check, with the count as asked, so reads that return nothing are
        // recorded too. The name span points into this callback's own copy.
        if (observer) {
          PlatformCall call;
          call.kind = PlatformCall::ConfigRead;
          call.size = static_cast<unsigned>(count);
          call.value = static_cast<uint64_t>(offset);
          call.client = {reinterpret_cast<const uint8_t*>(name.data()), name.size()};
          observer(call);
        }
        // Like sysfs, only the header is readable by users other than root.
        size_t limit = identity.uid == 0 ? f->configSize() : 64;
        if (offset < 0 || static_cast<size_t>(offset) >= limit) return 0;
        // Stops at the limit: a user other than root who asks for 16 bytes at offset 60 gets 4.
        size_t n = std::min(count, limit - static_cast<size_t>(offset));
        auto* out = static_cast<uint8_t*>(buffer);
        size_t done = 0;
        while (done < n) {
          uint32_t at = static_cast<uint32_t>(offset + done);
          // Splits the request so that no access crosses a dword boundary: 7 bytes from offset 2
          // become accesses of 2, 4 and 1 bytes. A start at offset 1 or 3 gives a 3- or 1-byte
          // access first.
          unsigned chunk = std::min<unsigned>(4 - (at & 3), static_cast<unsigned>(n - done));
          uint32_t v = f->read(at, chunk);
          std::memcpy(out + done, &v, chunk);
          done += chunk;
        }
        return static_cast<ssize_t>(n);
      },
      [f](const void* data, size_t count, off_t offset) -> ssize_t {
        // The 64-byte limit on reads does not apply here; a write is held only to the size of the
        // configuration space.
        if (offset < 0 || static_cast<size_t>(offset) >= f->configSize()) return 0;
        size_t n = std::min(count, f->configSize() - static_cast<size_t>(offset));
        const auto* in = static_cast<const uint8_t*>(data);
        size_t done = 0;
        while (done < n) {
          uint32_t at = static_cast<uint32_t>(offset + done);
          unsigned chunk = std::min<unsigned>(4 - (at & 3), static_cast<unsigned>(n - done));
          // Cleared first because a chunk may fill fewer than four bytes, and the rest of the
          // value must not be left over garbage.
          uint32_t v = 0;
          std::memcpy(&v, in + done, chunk);
          f->write(at, chunk, v);
          done += chunk;
        }
        return static_cast<ssize_t>(n);
      },
      static_cast<off_t>(configSize), 0644);
  files_.add(dir + "config", config);
  files_.add(dir + "vendor", textAttribute([f] { return hex(f->vendorId(), 4); }));
  files_.add(dir + "device", textAttribute([f] { return hex(f->deviceId(), 4); }));
  // The dword at 8 holds the revision in its low byte and the class code in the upper three:
  // 0x03000002 reads as revision 0x02 and class 0x030000.
  files_.add(dir + "revision", textAttribute([f] { return hex(f->get32(8) & 0xFF, 2); }));
  files_.add(dir + "class", textAttribute([f] { return hex(f->get32(8) >> 8, 6); }));
  files_.add(dir + "subsystem_vendor", textAttribute([f] { return hex(f->get32(0x2C) & 0xFFFF, 4); }));
  files_.add(dir + "subsystem_device", textAttribute([f] { return hex(f->get32(0x2C) >> 16, 4); }));
  files_.add(dir + "enable", textAttribute([f] { return std::string(f->enabled ? "1\n" : "0\n"); },
                                           [f](std::string_view value) {
                                             // Only the first character counts, so "1" with a
                                             // trailing newline works. Other input returns false
                                             // and leaves the state alone.
                                             if (value.starts_with("1")) f->enabled = true;
                                             else if (value.starts_with("0")) f->enabled = false;
                                             else return false;
                                             return true;
                                           }));
  files_.add(dir + "resource", textAttribute([f] {
               std::string text;
               for (const auto& r : f->resources) {
                 char line[80];
                 std::snprintf(line, sizeof line, "0x%016llx 0x%016llx 0x%016llx\n",
                               static_cast<unsigned long long>(r.start), static_cast<unsigned long long>(r.end),
                               static_cast<unsigned long long>(r.flags));
                 text += line;
               }
               return text;
             }));
  return *f;
}

PciFunction* Machine::pci(PciAddress address) {
  auto it = pci_.find(address);
  return it == pci_.end() ? nullptr : it->second.get();
}

void Machine::removePci(PciAddress address) {
  // The files go first, because their callbacks point to the function that the erase destroys.
  files_.remove(kPciDevices + address.name());
  pci_.erase(address);
}

void Machine::addDevMem() {
  // Each open gets its own MemFile, all over the same physical memory. Device 1:1 uses the major
  // that the constructor registers as "mem".
  files_.add("/dev/mem", std::make_shared<CharacterDevice>(
                             [this](int, int*) { return std::make_unique<MemFile>(*this, memory_); }, 0640,
                             makedev(1, 1)));
}

HostInterface& Machine::hostInterface() {
  if (!hostInterface_) hostInterface_ = std::make_shared<HostInterface>(*this);
  return *hostInterface_;
}

// Adding a node is enough to create the device, and nodes at several paths lead to the same one.
void Machine::addHostInterfaceNode(const std::string& path) { files_.add(path, hostInterface().node()); }

void Machine::registerCharacterDriver(unsigned major, const std::string& name, CharacterDevice::Factory factory) {
  characterDrivers_[major] = {name, std::move(factory)};
}

void Machine::unregisterCharacterDriver(unsigned major) { characterDrivers_.erase(major); }

const CharacterDevice::Factory* Machine::characterDriver(unsigned major) const {
  auto it = characterDrivers_.find(major);
  // A driver listed without a factory looks the same to the caller as an unregistered major. The
  // pointer leads into the map, so it must not be kept past unregisterCharacterDriver.
  return it == characterDrivers_.end() || !it->second.factory ? nullptr : &it->second.factory;
}

void Machine::addProgram(const std::string& name, Program program) { programs_[name] = std::move(program); }

const Program* Machine::program(const std::string& name) const {
  auto it = programs_.find(name);
  return it == programs_.end() ? nullptr : &it->second;
}

void Machine::violation(const std::string& what) {
  violations_.push_back(what);
  std::fprintf(stderr, "qor-sim: violation: %s\n", what.c_str());
}

void Machine::forgetRecords() {
  // Counters and the sync count are kept, so a caller that wants one run's count must compare the
  // values before and after it.
  violations_.clear();
  notes_.clear();
  runs.clear();
  reboots.clear();
}

uint64_t Machine::counter(const std::string& name) const {
  // Looks up without creating, unlike counterSlot, so asking for an unknown name adds no line to
  // the trace.
  auto it = counters_.find(name);
  return it == counters_.end() ? 0 : it->second;
}

int Machine::addDescriptor(std::shared_ptr<OpenFile> file) {
  // Takes the lowest free number, as POSIX does: with 1000 and 1002 open, the next file gets 1001.
  int fd = kFirstDescriptor;
  while (descriptors_.count(fd)) ++fd;
  descriptors_[fd] = std::move(file);
  return fd;
}

OpenFile* Machine::descriptor(int fd) const {
  auto it = descriptors_.find(fd);
  return it == descriptors_.end() ? nullptr : it->second.get();
}

bool Machine::closeDescriptor(int fd) {
  auto it = descriptors_.find(fd);
  if (it == descriptors_.end()) return false;
  // Holds the file through closed() while its table entry is already gone, so the number is free
  // by then and the object can't be destroyed in mid-call.
  std::shared_ptr<OpenFile> file = std::move(it->second);
  descriptors_.erase(it);
  file->closed();
  return true;
}

namespace {

uint64_t toNs(const timeval& t) {
  return static_cast<uint64_t>(t.tv_sec) * kSecond + static_cast<uint64_t>(t.tv_usec) * kMicrosecond;
}

timeval fromNs(uint64_t ns) {
  // Anything below a microsecond is dropped: 1500 ns becomes 1 us.
  return {static_cast<time_t>(ns / kSecond), static_cast<suseconds_t>((ns % kSecond) / kMicrosecond)};
}

}  // namespace

void Machine::armTimer(uint64_t delay) {
  timerEvent_ = clock_.after(delay, [this] {
    // This event has fired, so its id is cleared before anything could try to cancel it.
    timerEvent_ = 0;
    uint64_t interval = toNs(timer_.it_interval);
    timer_.it_value = timer_.it_interval;
    // Rearmed before the signal is raised, because raise() runs the handler before it returns. A
    // handler that stops or changes the timer then acts on the new event; rearming afterwards
    // would undo its change.
    if (interval > 0) armTimer(interval);
    std::raise(SIGALRM);
  });
  timer_.it_value = fromNs(delay);
}

int Machine::setIntervalTimer(const itimerval* value, itimerval* old) {
  // Filled in before any change, so a call with a null value only reads the setting.
  if (old) *old = timer_;
  if (value == nullptr) return 0;
  struct sigaction current {};
  if (toNs(value->it_value) > 0 && sigaction(SIGALRM, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    // The first alarm could come before a handler is put in, and end the process.
    violation("real-time interval timer armed while SIGALRM still has its default action");
  }
  // Without this the earlier event would still fire and, if periodic, keep rearming itself beside
  // the new one.
  if (timerEvent_) clock_.cancel(timerEvent_);
  timerEvent_ = 0;
  timer_ = *value;
  uint64_t first = toNs(value->it_value);
  // A zero first value disarms the timer even when an interval is given.
  if (first > 0) armTimer(first);
  return 0;
}

void Machine::writeTrace() const {
  const char* path = std::getenv("QOR_SIM_TRACE");
  if (path == nullptr || *path == '\0') return;
  FILE* f = std::fopen(path, "w");
  if (f == nullptr) return;
  for (const auto& argv : runs) {
    std::fputs("run:", f);
    for (const auto& a : argv) std::fprintf(f, " %s", a.c_str());
    std::fputc('\n', f);
  }
  for (int r : reboots) std::fprintf(f, "reboot: 0x%x\n", static_cast<unsigned>(r));
  for (const auto& v : violations_) std::fprintf(f, "violation: %s\n", v.c_str());
  for (const auto& n : notes_) std::fprintf(f, "note: %s\n", n.c_str());
  for (const auto& [name, value] : counters_)
    std::fprintf(f, "counter: %s %llu\n", name.c_str(), static_cast<unsigned long long>(value));
  // The clock keeps the waited time itself, so it is written as an extra counter line after the
  // named ones.
  std::fprintf(f, "counter: time.waited-ns %llu\n", static_cast<unsigned long long>(clock_.waited()));
  std::fclose(f);
}

Machine& install(std::unique_ptr<Machine> machine) {
  // Ends the previous machine, so references and pointers obtained from it must not be used after
  // this call.
  delete g_current;
  g_current = machine.release();
  return *g_current;
}

Machine& machine() {
  if (g_current) return *g_current;
  const char* named = std::getenv("QOR_SIM_SCENARIO");
  // An empty variable counts as unset.
  std::string_view request = named && *named ? named : kDefaultScenario;
  if (request == "help") {
    std::fputs(scenarioHelp().c_str(), stdout);
    std::exit(0);
  }
  std::string error;
  std::unique_ptr<Machine> built = buildScenario(request, &error);
  if (!built) {
    std::fprintf(stderr, "qor-sim: %s%s", error.c_str(), error.ends_with('\n') ? "" : "\n");
    std::exit(125);
  }
  // A scenario that refuses the restart keeps refusing it.
  if (built->rebootBehaviour == RebootBehaviour::Return) built->rebootBehaviour = RebootBehaviour::EndProcess;
  install(std::move(built));
  // Reached once at most, since later calls return at the top. The handler writes the trace of
  // whichever machine is installed at exit; a process that only uses install() registers no
  // handler here.
  std::atexit(writeTraceAtExit);
  return *g_current;
}

}  // namespace sim
