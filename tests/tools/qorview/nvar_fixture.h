// A desktop platform whose firmware kernel holds the standard variables,
// the library started; helpers to reach the kernel model and read a
// variable's row.
#pragma once

#include <cstring>
#include <string>

#include "sim/models/firmware_kernel_client.h"
#include "sim/scenarios/builders.h"
#include "tests/tools/qorview/platform_fixture.h"
#include "tools/qorview/nvar_support.h"

namespace qvtest {

class NvarTest : public PlatformTest {
 protected:
  void SetUp() override {
    build(sim::buildDesktop);
    start();
  }
  sim::FirmwareKernelClient& kernel() {
    return *dynamic_cast<sim::FirmwareKernelClient*>(
        machine.hostInterface().client(sim::Guid::parse(sim::kFirmwareKernelClientGuid)));
  }
  sim::KernelFile& file(const std::string& path) { return kernel().state.files.at(path); }
  // A copy of a row by name.
  static NVAR_SUPPORT_ENTRY row(const char* name) {
    NVAR_SUPPORT_ENTRY copy{};
    EXPECT_EQ(GetNvarInfoByName(name, &copy), 0) << name;
    return copy;
  }
  // Mode 4 of a variable by name: the status and the result.
  int retrieve(const char* name, NVAR_RESULT* result, int report = 0) {
    std::memset(result, 0, sizeof *result);
    return RetrieveNvarValue(name, result, NVAR_MODE_RETRIEVE, report);
  }
};

}  // namespace qvtest
