// The simulated machine behind the seam. A scenario builds one; the sim
// implementation of `sys` serves every call from the installed machine.
#pragma once

#include <sys/time.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/clock.h"
#include "sim/files.h"
#include "sim/memory.h"
#include "sim/pci.h"
#include "sim/ports.h"

namespace sim {

class HostInterface;

// A device model a scenario hands to the machine to keep for its lifetime.
class Model {
 public:
  virtual ~Model() = default;
};

struct ProgramOutput {
  int status = 0;
  std::string out;
  std::string err;
};
using Program = std::function<ProgramOutput(const std::vector<std::string>& argv)>;

struct Identity {
  uid_t uid = 0;
  std::string sysname = "Linux";
  std::string nodename = "qorsim";
  std::string release = "6.1.0-qorsim";
  std::string version = "#1 SMP PREEMPT_DYNAMIC";
  std::string machine = "x86_64";
  long processorsConfigured = 8;
  long processorsOnline = 4;
};

// One thing the product asked of the platform, as a benchmark records it to
// replay the same platform work with no product logic.
struct PlatformCall {
  enum Kind : uint8_t { ClientRequest, ClientRead, DriverRequest, ConfigRead, Map, Unmap, Read, Write };
  Kind kind = ClientRequest;
  unsigned size = 0;        // Read, Write: the access width in bytes; ConfigRead: the count
  uint64_t address = 0;     // the physical address; DriverRequest: the request number
  uint64_t value = 0;       // Write: the value stored; Map, Unmap: the length; ConfigRead: the offset
  int protection = 0;       // Map
  std::span<const uint8_t> client;  // ClientRequest, ClientRead: the GUID as the driver takes it;
                                    // ConfigRead: the function's sysfs name
  std::span<const uint8_t> bytes;   // ClientRequest, DriverRequest: what was sent
};

enum class RebootBehaviour {
  Return,      // record it and return 0 (unit tests)
  EndProcess,  // record it and end the process with exit code 0 (sim programs)
  Refuse,      // fail with EPERM
};

class Machine {
 public:
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Clock& clock() { return clock_; }
  FileTree& files() { return files_; }
  PhysicalMemory& memory() { return memory_; }
  PortSpace& ports() { return ports_; }
  Identity identity;

  // CPUID leaves; a leaf that is not set reads as zeros.
  void setCpuid(uint32_t leaf, uint32_t subleaf, std::array<uint32_t, 4> registers);
  std::array<uint32_t, 4> cpuid(uint32_t leaf, uint32_t subleaf) const;

  // PCI functions, served through sysfs.
  PciFunction& addPci(PciAddress address, uint16_t vendorId, uint16_t deviceId, size_t configSize = 4096);
  PciFunction* pci(PciAddress address);
  const std::map<PciAddress, std::unique_ptr<PciFunction>>& pciFunctions() const { return pci_; }
  void removePci(PciAddress address);

  // /dev/mem over the physical address space (root only, like the real node).
  void addDevMem();

  // The host-interface device, created on first use and served at each path
  // given (normally "/dev/qzr", sometimes "/dev/qzr0").
  HostInterface& hostInterface();
  void addHostInterfaceNode(const std::string& path);

  // Character-device drivers by major number, as /proc/devices lists them.
  // A node made with mknod leads to the driver registered under its major
  // when it is opened; with none registered the open fails with ENXIO.
  void registerCharacterDriver(unsigned major, const std::string& name, CharacterDevice::Factory factory);
  void unregisterCharacterDriver(unsigned major);
  const CharacterDevice::Factory* characterDriver(unsigned major) const;

  // Models kept for the machine's lifetime; the first of a type is found again.
  template <typename T>
  T& own(std::shared_ptr<T> model) {
    T& kept = *model;
    models_.push_back(std::move(model));
    return kept;
  }
  template <typename T>
  T* find() const {
    for (const auto& m : models_)
      if (auto* t = dynamic_cast<T*>(m.get())) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> findAll() const {
    std::vector<T*> all;
    for (const auto& m : models_)
      if (auto* t = dynamic_cast<T*>(m.get())) all.push_back(t);
    return all;
  }

  // External programs, by the last element of argv[0]. Every run is recorded.
  void addProgram(const std::string& name, Program program);
  std::vector<std::vector<std::string>> runs;
  const Program* program(const std::string& name) const;

  RebootBehaviour rebootBehaviour = RebootBehaviour::Return;
  std::vector<int> reboots;
  unsigned syncs = 0;

  // Interface ioctls on sockets (the network interfaces are added with the
  // adapter models); unset answers ENOTTY.
  std::function<int(unsigned long request, void* argument)> socketIoctl;
  // A test can make socket() fail (EMFILE).
  bool refuseSockets = false;

  // What the product did wrong as the models see it. Each is printed to
  // standard error at once ("qor-sim: violation: ...") and kept here.
  void violation(const std::string& what);
  const std::vector<std::string>& violations() const { return violations_; }

  // What a model wants a whole-program test to see of what it received
  // ("update client: START ..."); written to the trace.
  void note(const std::string& what) { notes_.push_back(what); }
  const std::vector<std::string>& notes() const { return notes_; }
  // Forgets the violations, notes, program runs and reboots so far, for a
  // machine that serves one run after another.
  void forgetRecords();

  // Told every client request and reply read, helper-driver request, read of
  // a function's sysfs configuration file, mapping of /dev/mem and MMIO
  // access the product makes; unset, nothing is told.
  std::function<void(const PlatformCall&)> observer;
  void observe(const PlatformCall& call) {
    if (observer) observer(call);
  }

  // Named counters for tests and benchmarks ("kelto.requests", "mmio.accesses").
  void count(std::string_view name, uint64_t by = 1) { counterSlot(name) += by; }
  // A counter's storage, which stays put for the machine's life: a model
  // that counts every access keeps it rather than look the name up each time.
  uint64_t& counterSlot(std::string_view name) {
    auto it = counters_.find(name);
    if (it == counters_.end()) it = counters_.emplace(std::string(name), 0).first;
    return it->second;
  }
  uint64_t counter(const std::string& name) const;
  const std::map<std::string, uint64_t, std::less<>>& counters() const { return counters_; }

  // Descriptor table of the seam.
  int addDescriptor(std::shared_ptr<OpenFile> file);
  OpenFile* descriptor(int fd) const;
  bool closeDescriptor(int fd);
  size_t openDescriptors() const { return descriptors_.size(); }

  // The process's real-time interval timer, run on virtual time.
  int setIntervalTimer(const itimerval* value, itimerval* old);

  // Writes the run log (programs run, reboots, violations, notes, counters) to the
  // file named by QOR_SIM_TRACE, if set.
  void writeTrace() const;

 private:
  void armTimer(uint64_t delay);

  Clock clock_;
  FileTree files_;
  PhysicalMemory memory_;
  std::map<std::pair<uint32_t, uint32_t>, std::array<uint32_t, 4>> cpuid_;
  std::map<PciAddress, std::unique_ptr<PciFunction>> pci_;
  std::shared_ptr<HostInterface> hostInterface_;
  PortSpace ports_;
  struct CharacterDriver {
    std::string name;
    CharacterDevice::Factory factory;
  };
  std::map<unsigned, CharacterDriver> characterDrivers_;
  std::vector<std::shared_ptr<Model>> models_;
  std::map<std::string, Program> programs_;
  std::vector<std::string> violations_;
  std::vector<std::string> notes_;
  std::map<std::string, uint64_t, std::less<>> counters_;
  std::map<int, std::shared_ptr<OpenFile>> descriptors_;
  itimerval timer_{};
  Clock::EventId timerEvent_ = 0;
};

// The descriptors the seam hands out start here, well apart from the
// process's real descriptors, so a mix-up shows as EBADF.
constexpr int kFirstDescriptor = 1000;

// The installed machine. When none is installed, the scenario named by the
// environment variable QOR_SIM_SCENARIO (default "desktop") is built and
// installed, with reboots ending the process, and its trace written at exit;
// "help" prints the scenarios, modifiers and settings and ends the process.
Machine& machine();
// Installs a machine (replacing any before it) and returns it.
Machine& install(std::unique_ptr<Machine> machine);

}  // namespace sim
