#include "oxl/os/oxl_os.h"

#include <fcntl.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_driver.h"
#include "oxl/os/oxl_hotplug.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"
#include "platform/sys.h"

int Global_OxlDeviceFileDescriptor = -1;
UINT8 Global_DriverlessMode = 0;
UINT8 Global_TryMapUserSpace = 0;
int Global_DevMemFilePtr = 0;
UINT8 Global_CanMapUserSpace = 0;
const char OxlDriverVersion[] = "1.1.4.2";
OXL_ADAPTER_HANDLE Global_OxlAdapters[OXL_MAX_ADAPTERS];

namespace {

UINT32 s_logicalCpuCount = 0;
// Whether the driver counts this process among its users: only then is
// there a count of ours to take back.
bool s_countedByDriver = false;

constexpr const char* kProcDevices = "/proc/devices";
constexpr size_t kProcLineSize = 320;

// Prints a line to standard output and writes it, with a newline, to the
// debug log under the start-up mask.
void report(const char* text) {
  std::printf("%s\n", text);
  OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "%s\n", text);
}

// The module is loaded only from a regular file that root owns and nobody
// else may change: loading runs its code in the kernel.
bool isTrustedModuleFile(const std::string& path) {
  struct stat status {};
  if (sys::stat(path.c_str(), &status) != 0) return false;
  return S_ISREG(status.st_mode) && status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The major number /proc/devices lists for the driver, or -1. Lines are
// taken as a 320-byte line buffer would take them (at most 319 characters).
int driverMajorNumber() {
  int fd = sys::open(kProcDevices, O_RDONLY);
  if (fd < 0) return -1;
  std::string text;
  char chunk[512];
  ssize_t n;
  while ((n = sys::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
  sys::close(fd);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    size_t length = (end == std::string::npos ? text.size() : end + 1) - at;
    if (length > kProcLineSize - 1) length = kProcLineSize - 1;
    std::string line = text.substr(at, length);
    at += length;
    if (line.find(" oxl") == std::string::npos) continue;
    char* rest = nullptr;
    long major = std::strtol(line.c_str(), &rest, 10);
    return rest != line.c_str() && major > 0 ? static_cast<int>(major) : -1;
  }
  return -1;
}

void repairDeviceNode() {
  int fd = sys::open(OXL_DEVICE_NODE, O_RDONLY);
  if (fd >= 0) {
    sys::close(fd);
    return;
  }
  int major = driverMajorNumber();
  if (major < 0) return;
  // Only root may talk to the driver.
  sys::mknod(OXL_DEVICE_NODE, S_IFCHR | 0600, makedev(static_cast<unsigned>(major), 0));
}

// Step 4 of start-up: connect, loading the module and repairing the node
// when needed; then check the version and the run domain.
OXL_STATUS connectDriver() {
  // Each start decides the mode afresh: an earlier start without the
  // driver must not keep a later one from using it.
  Global_DriverlessMode = 0;
  if (OxlConnectToDriver() == OXL_SUCCESS) return OXL_SUCCESS;

  struct utsname name {};
  sys::uname(&name);
  std::vector<std::string> loader = {"insmod"};
  // Old kernels take the module with forcing flags; the module itself is
  // still taken only from the system's module directory.
  if (std::strncmp(name.release, "2.4", 3) == 0) loader = {"insmod", "-f", "-k", "-s"};
  std::string modulePath = std::string("/lib/modules/") + name.release +
                           (std::strcmp(name.nodename, "ULMOS") == 0 ? "/kernel/drivers/net/wjlinux/wjlinux.ko"
                                                                      : "/kernel/drivers/net/wjlinux.ko");
  if (!sys::exists(modulePath.c_str())) {
    report("Driverless mode");
    Global_DriverlessMode = 1;
    return OXL_SUCCESS;
  }
  if (isTrustedModuleFile(modulePath)) {
    loader.push_back(modulePath);
    sys::run(loader, nullptr, nullptr);
    if (OxlConnectToDriver() == OXL_SUCCESS) return OXL_SUCCESS;
  } else {
    std::printf("Driver module %s is not a root-owned file that only root can change; not loading it\n",
                modulePath.c_str());
  }
  repairDeviceNode();

  OXL_STATUS status = OxlConnectToDriver();
  if (status != OXL_SUCCESS) {
    std::printf("Could not connect to the OXL Driver code: %x\n", status);
    OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "Could not connect to the OXL Driver code: %x\n", status);
    return status;
  }

  OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "Trying to get driver version\n");
  CHAR version[OXL_DRIVER_VERSION_SIZE + 1] = {};
  if (OxlGetDriverVersion(version) != OXL_SUCCESS) {
    std::printf("Could not get Oxl driver version , reinstall driver\n");
    OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "Ioctl driver version failed\n");
    return OxlCode(OXL_CODE_IOCTL_FAILED);
  }
  // Only the major and minor numbers must agree.
  int dots = 0;
  for (size_t i = 0; i < OXL_DRIVER_VERSION_SIZE && dots < 2; ++i) {
    if (version[i] != OxlDriverVersion[i]) {
      std::printf("Driver version do not match, please reinstall driver\n");
      OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "Ioctl driver version succeeded version %s\n", version);
      return OxlCode(OXL_CODE_IOCTL_FAILED);
    }
    if (OxlDriverVersion[i] == '.') ++dots;
    if (OxlDriverVersion[i] == '\0') break;
  }

  UINT32 domain = 0;
  status = OxlGetOsRunDomain(&domain);
  if (status != OXL_SUCCESS) {
    std::printf("Could not get kernel run domain info, reinstall driver\n");
    OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "Ioctl run domain failed\n");
    return status;
  }
  if (domain == 2) {
    std::printf("Unprivileged XEN guests (DomU) are not supported.\n");
    OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "Ioctl run domain succeeded: ");
    OxlMaskedDebugPrint(OXL_DEBUG_STARTUP, "DomU\n");
    return OxlCode(OXL_CODE_INCORRECT_OS);
  }
  return OXL_SUCCESS;
}

void resetTables() {
  for (OXL_ADAPTER_HANDLE& adapter : Global_OxlAdapters) adapter = nullptr;
  _OxlResetTimer();
  _OxlResetMemoryTables();
  _OxlResetSubstitutionTable();
  _OxlResetConfigStore();
}

}  // namespace

OXL_STATUS OxlInitializeOs() {
  UINT32 mask = 0;
  if (_OxlCheckSystemVariableForDebugMask(&mask)) {
    OxlEnableDebugPrint(mask);
    OxlMaskedDebugPrint(OXL_DEBUG_SYSTEM_VARIABLE, "Debug print enabled by system variable\n");
  }
  if (!OxlIsTargetOperatingSystem(nullptr)) {
    report("Attempt to Load on Incorrect OS");
    return OxlCode(OXL_CODE_INCORRECT_OS);
  }
  OXL_STATUS status = OxlCheckSecurity();
  if (status != OXL_SUCCESS) {
    report("Insufficient security to access the OXL APIs");
  } else {
    status = connectDriver();
  }
  resetTables();
  Global_DevMemFilePtr = 0;
  const char* mapUserMode = std::getenv("MAP_USER_MODE");
  bool wanted = (mapUserMode != nullptr && std::strcmp(mapUserMode, "1") == 0) || Global_DriverlessMode == 1;
  Global_TryMapUserSpace = wanted ? 1 : 0;
  Global_CanMapUserSpace = OxlCanMapMemoryToUserSpace();
  return status;
}

OXL_STATUS OxlExitOs() {
  if (OxlIsDebugFileOpen()) OxlDebugPrintCloseFile();
  return OxlDisconnectFromDriver();
}

OXL_STATUS OxlConnectToDriver() {
  Global_OxlDeviceFileDescriptor = sys::open(OXL_DEVICE_NODE, O_RDONLY);
  if (Global_OxlDeviceFileDescriptor < 0) {
    // A node whose number leads to no driver opens with one of these.
    if (errno == ENXIO || errno == ENODEV) {
      std::printf("Error, the device /dev/oxl is not set up correctly. Perhaps the MAJOR\n");
      std::printf("used to mknod the device is not the same as in /proc/devices\n");
    }
    Global_OxlDeviceFileDescriptor = -1;
    return OxlCode(OXL_CODE_ACCESS_DENIED);
  }
  s_countedByDriver = _OxlDriverIncrementReferenceCount();
  return OXL_SUCCESS;
}

OXL_STATUS OxlDisconnectFromDriver() {
  // Without a connection there is nothing to close, and no module of ours.
  if (Global_OxlDeviceFileDescriptor == -1) return OxlCode(OXL_CODE_INITIALIZATION_FAILED);
  // Taking back a count the driver never gave would take another user's.
  if (s_countedByDriver) _OxlDriverDecrementReferenceCount();
  s_countedByDriver = false;
  // A count the driver did not give may hide other users: the module stays.
  UINT32 users = 0;
  if (!_OxlDriverReadReferenceCount(&users) || users != 0) return OXL_SUCCESS;
  if (sys::close(Global_OxlDeviceFileDescriptor) != 0) return OxlCode(OXL_CODE_INITIALIZATION_FAILED);
  // No request may reach a descriptor number the system can hand out again.
  Global_OxlDeviceFileDescriptor = -1;
  sys::run({"rmmod", OXL_MODULE_NAME}, nullptr, nullptr);
  sys::unlink(OXL_DEVICE_NODE);
  return OXL_SUCCESS;
}

OXL_STATUS OxlGetDriverVersion(CHAR* version) {
  OXL_DRIVER_REQUEST<OXL_VERSION_PAYLOAD> request{};
  OxlPrepareRequest(&request, OXL_FN_GET_DRIVER_VERSION);
  OxlSendRequest(OXL_IOCTL_ADAPTER, &request);
  if (request.Data.Version[0] == '\0') return OxlCode(OXL_CODE_ADAPTER_INIT_FAILED);
  if (version == nullptr) return OXL_BAD_PARAMETER;
  std::memcpy(version, request.Data.Version, OXL_DRIVER_VERSION_SIZE);
  version[OXL_DRIVER_VERSION_SIZE] = '\0';
  return OXL_SUCCESS;
}

OXL_STATUS OxlGetOsRunDomain(UINT32* domain) {
  if (domain == nullptr) return OXL_BAD_PARAMETER;
  OXL_DRIVER_REQUEST<OXL_RUN_DOMAIN_PAYLOAD> request{};
  OxlPrepareRequest(&request, OXL_FN_GET_RUN_DOMAIN);
  request.Data.Status = OxlCode(OXL_CODE_IOCTL_FAILED);
  OxlSendRequest(OXL_IOCTL_ADAPTER, &request);
  if (request.Data.Status == OXL_SUCCESS) *domain = request.Data.Domain;
  return request.Data.Status;
}

BOOLEAN OxlIsTargetOperatingSystem(UINT32* type) {
  if (type != nullptr) *type = 16;
  struct utsname name {};
  if (sys::uname(&name) != 0) return FALSE;
  return std::strcmp(name.machine, "x86_64") == 0 ? TRUE : FALSE;
}

OXL_STATUS OxlCheckSecurity() { return sys::getuid() == 0 ? OXL_SUCCESS : OxlCode(OXL_CODE_ACCESS_DENIED); }

BOOLEAN OxlCanMapMemoryToUserSpace() {
  if (Global_DevMemFilePtr > 0) return Global_TryMapUserSpace == 1 ? TRUE : FALSE;
  if (Global_TryMapUserSpace != 1) return FALSE;
  Global_DevMemFilePtr = sys::open("/dev/mem", O_RDWR);
  if (Global_DevMemFilePtr >= 0) return TRUE;
  OxlMaskedDebugPrint(OXL_DEBUG_ERROR, "Error opening /dev/mem, errno=%d \n", errno);
  return FALSE;
}

void OxlDisableMapMemoryToUserSpace() {
  if (Global_DevMemFilePtr > 0) sys::close(Global_DevMemFilePtr);
  Global_DevMemFilePtr = 0;
  Global_TryMapUserSpace = 0;
  Global_CanMapUserSpace = 0;
}

UINT32 OxlGetLogicalCpuCount() {
  if (s_logicalCpuCount == 0) {
    long count = sys::sysconf(_SC_NPROCESSORS_CONF);
    s_logicalCpuCount = count > 0 ? static_cast<UINT32>(count) : 1;
  }
  return s_logicalCpuCount;
}

int OxlRebootSystem() {
  sys::sync();
  return sys::reboot(RB_AUTOBOOT) == 0 ? 0 : 1;
}

void _OxlClearScreen() {
  std::fputs("\033[H\033[2J", stdout);
  std::fflush(stdout);
}

BOOLEAN _OxlIsDirectMode() { return Global_CanMapUserSpace == 1 && Global_DevMemFilePtr > 0 ? TRUE : FALSE; }
