/*
 * Measures what a test leaves behind against a baseline taken right after the library starts.
 * Handles that open obtains are kept in a list, release strikes them off, and the tear-down
 * releases the remainder before it compares the counts. A test has to call startIn before it opens
 * an adapter: a later baseline would include that adapter's own resources and hide their loss.
 */
#include "tests/oxl/adapters/adapter_test.h"

#include <algorithm>

#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_status.h"

namespace oxltest {

namespace {

std::string counted(size_t n, const char* what) { return std::string(what) + " left behind: " + std::to_string(n); }

}  // namespace

OXL_STATUS AdapterTest::startIn(Mode mode) {
  OXL_STATUS status = 1;
  switch (mode) {
    case Mode::Driver:
      status = startWithDriver();
      break;
    case Mode::DirectWithDriver:
      status = startDirectWithDriver();
      break;
    case Mode::Driverless:
      status = startDriverless();
      break;
  }
  // The baselines are taken whatever the status is, so a failed start is measured as well.
  baseMappings_ = machine.memory().liveMappings();
  baseDriverMappings_ = driver.liveMappings();
  baseDriverAllocations_ = driver.liveAllocations();
  baseDmaBlocks_ = machine.memory().dmaBlocks();
  return status;
}

OXL_DEVICE_LOCATION AdapterTest::location(const sim::AdapterFunction& a) {
  const sim::PciAddress& p = a.function->address;
  return OxlPciLocation(p.segment, p.bus, p.device, p.function);
}

OXL_ADAPTER_HANDLE AdapterTest::open(const sim::AdapterFunction& a, UINT32 flags, OXL_STATUS* status) {
  OXL_ADAPTER_HANDLE handle = nullptr;
  OXL_STATUS result = OxlInitializeAdapter(location(a), nullptr, &handle, flags);
  if (status != nullptr) *status = result;
  if (result != OXL_SUCCESS) return nullptr;
  open_.push_back(handle);
  return handle;
}

OXL_STATUS AdapterTest::release(OXL_ADAPTER_HANDLE handle) {
  // Struck off before the release and whatever its status, so the tear-down's loop ends and does
  // not release a handle twice.
  open_.erase(std::remove(open_.begin(), open_.end(), handle), open_.end());
  return OxlReleaseAdapter(handle);
}

std::vector<std::string> AdapterTest::leftBehind() const {
  std::vector<std::string> left;
  auto check = [&](size_t now, size_t base, const char* what) {
    // Testing for growth first keeps the unsigned subtraction from wrapping when fewer are live
    // than at the start.
    if (now > base) left.push_back(counted(now - base, what));
  };
  check(machine.memory().liveMappings(), baseMappings_, "mappings of /dev/mem");
  check(driver.liveMappings(), baseDriverMappings_, "driver mappings");
  check(driver.liveAllocations(), baseDriverAllocations_, "driver allocations");
  check(machine.memory().dmaBlocks(), baseDmaBlocks_, "DMA blocks");
  return left;
}

void AdapterTest::TearDown() {
  while (!open_.empty()) release(open_.back());
  for (const std::string& left : leftBehind()) ADD_FAILURE() << left;
  OxlTest::TearDown();
}

}  // namespace oxltest
