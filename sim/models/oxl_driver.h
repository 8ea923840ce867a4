// The Oxl library's helper kernel driver: its module file, the programs that
// load and unload it, its character device (reached through the major
// number it registers) and its request protocol, served against the machine
// model (configuration space, physical memory and device models, ports, DMA
// memory, time).
//
// Each request is checked as the driver would need it: a known family and
// function, the payload size of that function, the reserved header word
// zero, unused payload bytes zero and every output pre-set as the protocol
// has it, and addresses that the driver itself handed out. A breach is a
// violation; the request is then refused (-1, EINVAL) and nothing answered.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/machine.h"

namespace sim {

// Values of our own choosing for the simulated driver.
inline constexpr unsigned kOxlDriverMajor = 240;
inline constexpr const char* kOxlDriverVersion = "1.1.4.2";
inline constexpr const char* kOxlModuleName = "wjlinux";

// Faults a test can put on the driver.
struct OxlDriverFaults {
  bool refuseMaps = false;       // map requests answer "Memory Map Address Not Mapped"
  bool refuseMemory = false;     // non-paged and DMA allocations give no memory
  bool silentRunDomain = false;  // the run-domain request is left unanswered
  bool createsNode = false;      // loading also makes /dev/oxl (as a udev rule would)
  bool refuseInUseMarks = false;  // setting an in-use mark is refused
  bool refuseResources = false;   // resource claims answer "Invalid PCI Slot"
  // Configuration reads and writes of this dword answer "Invalid PCI Slot".
  uint32_t refuseConfigDword = 0xFFFFFFFF;
  // Requests (family, function) that fail (EIO), answered with nothing.
  std::set<std::pair<unsigned long, uint64_t>> failing;
};

class OxlDriver : public Model {
 public:
  explicit OxlDriver(Machine& machine);
  ~OxlDriver() override;

  // The module file for the running kernel release (a regular file of
  // root's, mode 0644) and the insmod and rmmod programs.
  void install();
  std::string modulePath() const;
  // As insmod and rmmod do: the major number is registered or released.
  void load();
  void unload();
  bool loaded() const { return loaded_; }

  std::string version = kOxlDriverVersion;
  uint32_t runDomain = 0;  // 0 bare metal, 1 Dom0, 2 DomU
  unsigned major = kOxlDriverMajor;
  uint32_t users = 0;  // the reference count
  OxlDriverFaults faults;

  // What the product did.
  uint64_t requests(unsigned long family, uint64_t function) const;
  uint64_t totalRequests() const { return total_; }
  unsigned openDescriptors = 0;
  bool debugPrintEnabled = false;
  std::vector<std::string> debugTexts;
  std::map<uint64_t, uint64_t> contexts;  // context values of functions 55 to 59 by function

  // Kernel-side address ranges live now.
  size_t liveMappings() const;
  size_t liveAllocations() const;
  bool inUse(const PciAddress& address) const;
  void setInUse(const PciAddress& address, bool inUse);
  // The kernel device pointer a resource request handed out for a function (0: none yet).
  uint64_t kernelDevice(const PciAddress& address) const;
  // The functions whose resources were released, in order.
  std::vector<PciAddress> releases;
  // Kernel-mode context blocks whose interrupt is connected; an interrupt
  // sets their interrupt byte (offset 4).
  size_t connectedInterrupts() const { return interrupts_.size(); }
  void raiseInterrupt();

  // One request, as the device's ioctl serves it.
  int serve(unsigned long family, void* record);

 private:
  struct Range {
    uint64_t length;
    uint64_t physical;
    enum Kind { Mapping, NonPaged, Dma } kind;
    uint64_t kernelDevice;
  };
  struct Request;

  void violation(const std::string& what);
  uint64_t newRange(uint64_t physical, uint64_t length, Range::Kind kind, uint64_t kernelDevice = 0);
  // DMA memory behind a new kernel range: its kernel address (0 when none)
  // and its physical address.
  uint64_t allocate(uint64_t size, uint64_t alignment, Range::Kind kind, uint64_t kernelDevice, uint64_t* physical);
  // The physical address behind [address, address + length) of a live range.
  bool translate(uint64_t address, uint64_t length, uint64_t* physical);
  PciFunction* function(std::span<const uint8_t> location);

  void serveOs(Request& r);
  void servePci(Request& r);
  void serveInterrupt(Request& r);
  void serveAdapter(Request& r);
  void serveResources(Request& r);

  Machine& machine_;
  bool loaded_ = false;
  uint64_t* requestCounter_ = nullptr;  // the machine's, once counted
  uint64_t total_ = 0;
  std::vector<uint64_t> counts_;  // by row of the request table
  std::map<uint64_t, Range> ranges_;  // by kernel start address
  uint64_t nextKernelAddress_;
  std::map<PciAddress, bool> inUse_;
  std::map<uint64_t, PciAddress> kernelDevices_;
  std::set<uint64_t> interrupts_;  // kernel addresses of connected blocks
};

// Makes the driver, keeps it with the machine and installs it.
OxlDriver& addOxlDriver(Machine& machine);

}  // namespace sim
