#include "tests/oxl/os/oxl_test.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "oxl/os/oxl_os.h"
#include "sim/scenarios/builders.h"

namespace oxltest {

namespace {

// Only what the library's OS layer reaches, so the tests do not shift when
// the scenario's platform gains functions of its own.
sim::OxlDriver& oxlPlatform(sim::Machine& machine) {
  machine.addDevMem();
  machine.memory().addRam(0, 0x100000);
  sim::addOxlPlatform(machine);
  return *machine.find<sim::OxlDriver>();
}

}  // namespace

OxlTest::OxlTest() : driver(oxlPlatform(machine)) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/oxltest.XXXXXX";
  std::vector<char> name(base.begin(), base.end());
  name.push_back('\0');
  workDir = mkdtemp(name.data());
  previousDir_ = std::filesystem::current_path();
  std::filesystem::current_path(workDir);
}

OxlTest::~OxlTest() {
  std::filesystem::current_path(previousDir_);
  std::filesystem::remove_all(workDir);
}

OXL_STATUS OxlTest::start() {
  // The library keeps the mode it fell back to; a test starts from none.
  Global_DriverlessMode = 0;
  testing::internal::CaptureStdout();
  OXL_STATUS status = OxlInitializeOs();
  printed = testing::internal::GetCapturedStdout();
  return status;
}

OXL_STATUS OxlTest::startDriverless() {
  sim::modNoOxlDriver(machine);
  return start();
}

OXL_STATUS OxlTest::startDirectWithDriver() {
  setenv("MAP_USER_MODE", "1", 1);
  return start();
}

std::string OxlTest::driverLog() const {
  auto* log = dynamic_cast<sim::MemoryFile*>(machine.files().find("/var/log/wjlinux.log"));
  return log ? log->contents : "";
}

std::string OxlTest::workFile(const std::string& name) const {
  std::ifstream in(workDir + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace oxltest
