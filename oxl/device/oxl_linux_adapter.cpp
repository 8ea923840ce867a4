/*
 * Ties an adapter record to its Linux device: it finds the network interface at a PCI location,
 * takes it down and up, and keeps a context in the record's OsDeviceDetails.
 * _OxlInitializeAdapterOs builds that context, marks the adapter, takes the interface down when
 * asked and obtains the resources. _OxlPostInitializeAdapterOs then fills the kernel-mode block
 * that the interrupt calls refer to. _OxlReleaseAdapterOs gives everything back and drops the
 * context, after which calls that need one refuse or do nothing. The low-memory scan for iSCSI
 * boot tables stands apart and uses no record.
 */
#include "oxl/device/oxl_linux_adapter.h"

#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "oxl/device/oxl_block.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/os/oxl_bytes.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_os.h"
#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_status.h"
#include "platform/sys.h"

namespace {

// The ethtool driver-information request, as the kernel defines it.
constexpr unsigned long kSiocEthtool = 0x8946;
// Goes into Cmd to select the ethtool operation; the kernel then fills in the other fields.
constexpr UINT32 kEthtoolGetDriverInfo = 3;
// The kernel writes into this layout through ifr_data, so the order and sizes of the fields are
// fixed, including those not read here. Only BusInfo is used.
struct EthtoolDriverInfo {
  UINT32 Cmd;
  CHAR Driver[32];
  CHAR Version[32];
  CHAR FirmwareVersion[32];
  CHAR BusInfo[32];
  CHAR ExpansionRomVersion[32];
  CHAR Reserved[12];
  UINT32 PrivateFlags;
  UINT32 Statistics;
  UINT32 TestInfoLength;
  UINT32 EepromDumpLength;
  UINT32 RegisterDumpLength;
};
// 4 + 5 * 32 + 12 + 5 * 4 = 196. Padding or a changed field stops the build instead of moving the
// bus text.
static_assert(sizeof(EthtoolDriverInfo) == 196);

constexpr const char* kClassNet = "/sys/class/net";
constexpr UINT32 kSegmentBusDeviceFunction = 0xFF00FFFF;  // the slot id without Dword and _Byte
constexpr UINT32 kInterfaceUp = IFF_UP | IFF_RUNNING;
// The window runs to the end of the first megabyte: 0xA0000 + 0x60000 = 0x100000.
constexpr UINT32 kLowMemory = 0xA0000;
constexpr UINT32 kLowMemorySize = 0x60000;
// In steps of 16 the last offset tried is 0x5FE20. The two bytes read 408 further on end at
// 0x5FFB9, still inside the 0x60000-byte copy. A larger step limit or NIC offset must keep to this
// bound.
constexpr UINT32 kIbftLastOffset = 0x5FE29;
constexpr UINT32 kIbftStep = 16;
// Distances from the start of a table to the 16-bit PCI addresses of its first and second network
// adapter.
constexpr UINT32 kIbftNic1 = 248;
constexpr UINT32 kIbftNic2 = 408;

// Takes a null record too, so one test of the result covers both a missing record and a missing
// context.
OXL_OS_DEVICE_CONTEXT* contextOf(OXL_ADAPTER_STRUCTURE* record) {
  return record != nullptr ? static_cast<OXL_OS_DEVICE_CONTEXT*>(record->OsDeviceDetails) : nullptr;
}

OXL_STATUS ioctlFailed() { return OxlCode(OXL_CODE_IOCTL_FAILED); }
OXL_STATUS invalidSlot() { return OxlCode(OXL_CODE_INVALID_PCI_SLOT); }

// A datagram socket for the interface requests, closed when it goes.
class InterfaceSocket {
 public:
  InterfaceSocket() : fd_(sys::socket(AF_INET, SOCK_DGRAM, 0)) {}
  ~InterfaceSocket() {
    if (fd_ >= 0) sys::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  InterfaceSocket(const InterfaceSocket&) = delete;
  InterfaceSocket& operator=(const InterfaceSocket&) = delete;
  // Descriptor 0 is a descriptor like any other.
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// snprintf cuts a name that is too long for ifr_name and still terminates it.
ifreq requestFor(const CHAR* name) {
  ifreq request{};
  std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", name);
  return request;
}

// Checked before conversion because _OxlLinuxAsciiToHex reports no error: it counts a character
// that is no hex digit as 0.
bool isHexField(const std::string& field, size_t maxDigits) {
  if (field.empty() || field.size() > maxDigits) return false;
  for (char c : field) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

// "SSSS:BB:DD.F" or "BB:DD.F"; any other bus text (a USB or virtual
// interface, an empty one) names no PCI function.
struct BusAddress {
  bool hasSegment = false;
  UINT32 segment = 0;
  UINT32 bus = 0;
  UINT32 device = 0;
  UINT32 function = 0;
};

// On false the address may be partly filled, so callers use it only after true.
bool parseBusText(const std::string& text, BusAddress* address) {
  std::string rest = text;
  // Only the form with a segment has a colon at position 4: "0000:03:00.1" does, while "03:00.1"
  // has a digit there.
  if (text.size() > 4 && text[4] == ':') {
    std::string segment = text.substr(0, 4);
    if (!isHexField(segment, 4)) return false;
    address->hasSegment = true;
    address->segment = _OxlLinuxAsciiToHex(segment.c_str());
    rest = text.substr(5);
  }
  size_t colon = rest.find(':');
  size_t dot = rest.find('.');
  // With the dot after the colon, the length dot - colon - 1 cannot wrap below 0; an empty field
  // between them is refused by isHexField.
  if (colon == std::string::npos || dot == std::string::npos || dot < colon) return false;
  std::string bus = rest.substr(0, colon);
  std::string device = rest.substr(colon + 1, dot - colon - 1);
  std::string function = rest.substr(dot + 1);
  if (!isHexField(bus, 2) || !isHexField(device, 2) || !isHexField(function, 1)) return false;
  address->bus = _OxlLinuxAsciiToHex(bus.c_str());
  address->device = _OxlLinuxAsciiToHex(device.c_str());
  address->function = _OxlLinuxAsciiToHex(function.c_str());
  // The digit counts allow more than PCI has: a device number is five bits and a function three.
  // "03:20.0" passes the digit tests but is refused here, as 0x20 is above 0x1F.
  return address->segment <= 0xFF && address->device <= 0x1F && address->function <= 7;
}

// Both ids are masked alike, so two locations that differ only in the masked-out fields count as
// the same function.
bool sameFunction(const OXL_DEVICE_LOCATION& a, const OXL_DEVICE_LOCATION& b) {
  return (OxlSlotIdOf(a) & kSegmentBusDeviceFunction) == (OxlSlotIdOf(b) & kSegmentBusDeviceFunction);
}

// The interface of one candidate name: true when it matches the location.
bool candidateMatches(const std::string& candidate, int socket, const OXL_DEVICE_LOCATION& location) {
  if (candidate.size() >= OXL_INTERFACE_NAME_SIZE) return false;  // no interface has such a name
  CHAR name[OXL_INTERFACE_NAME_SIZE] = {};
  std::memcpy(name, candidate.c_str(), candidate.size());
  // Zeroed because a bus text without a segment leaves that field untouched; such an interface is
  // then compared as segment 0.
  OXL_DEVICE_LOCATION found{};
  if (_OxlGetDeviceFromName(name, socket, &found) != OXL_SUCCESS) return false;
  return sameFunction(found, location);
}

// ifconfig is given only a name that cannot be read as an option.
bool ifconfigMayTake(const CHAR* name) {
  size_t length = std::strlen(name);
  return length > 0 && length < OXL_INTERFACE_NAME_SIZE && name[0] != '-';
}

// An exit status other than 0 becomes the ioctl failure, so callers see the same status whichever
// way the change was tried.
OXL_STATUS runIfconfig(const CHAR* name, const char* word) {
  if (!ifconfigMayTake(name)) return ioctlFailed();
  int status = sys::run({OXL_IFCONFIG_PATH, name, word}, nullptr, nullptr);
  return status == 0 ? OXL_SUCCESS : ioctlFailed();
}

// Sets (up) or clears the interface's flags; without readable flags ifconfig does it.
OXL_STATUS setInterfaceState(const CHAR* name, bool up, const char* fallbackLine) {
  InterfaceSocket socket;
  if (!socket.ok()) return ioctlFailed();
  // One request serves both ioctls. It keeps the name, and the flags read are altered and written
  // back, so the interface's other flags survive.
  ifreq request = requestFor(name);
  if (sys::ioctl(socket.fd(), SIOCGIFFLAGS, &request) < 0) {
    OxlMaskedDebugPrint(OXL_DEBUG_INTERFACE, "%s", fallbackLine);
    return runIfconfig(name, up ? "up" : "down");
  }
  if (up) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | kInterfaceUp);
  } else {
    request.ifr_flags = static_cast<short>(request.ifr_flags & ~IFF_UP);
  }
  return sys::ioctl(socket.fd(), SIOCSIFFLAGS, &request) < 0 ? ioctlFailed() : OXL_SUCCESS;
}

// The driver's answer is not looked at, so a release goes on whatever it reports.
void sendReleaseRequest(const OXL_OS_DEVICE_CONTEXT* context, const OXL_DEVICE_LOCATION& location) {
  OXL_DRIVER_REQUEST<OXL_RESOURCE_PAYLOAD> request{};
  OxlPrepareRequest(&request, OXL_FN_RELEASE_RESOURCES);
  request.Data.Status = OXL_BAD_PARAMETER;
  request.Data.Location = location;
  request.Data.KernelDevice = context->KernelDevice;
  OxlSendRequest(OXL_IOCTL_ADAPTER, &request);
}

OXL_STATUS interruptRequest(OXL_ADAPTER_STRUCTURE* record, UINT64 function) {
  OXL_OS_DEVICE_CONTEXT* context = contextOf(record);
  if (context == nullptr || context->KernelModeContext == nullptr) return OXL_BAD_PARAMETER;
  OXL_DRIVER_REQUEST<OXL_INTERRUPT_PAYLOAD> request{};
  OxlPrepareRequest(&request, function);
  // Preset to a failure, so a request that comes back without a status filled in does not read as
  // success.
  request.Data.Status = OXL_BAD_PARAMETER;
  request.Data.KernelModeContext = reinterpret_cast<UINT64>(context->KernelModeContext);
  OxlSendRequest(OXL_IOCTL_INTERRUPTS, &request);
  return request.Data.Status;
}

// Gives back what a set-up made: the mark (and the interface, with bit 28),
// the function enabled through sysfs, the kernel-mode block, the context.
void undoSetUp(OXL_ADAPTER_STRUCTURE* record, const OXL_DEVICE_LOCATION& location, bool marked, UINT32 initFlags) {
  // The record must already have its context. The reload has to come before the context is freed,
  // since it reads DriverTakenDown there. The record's pointer is cleared last, so a later release
  // finds nothing to free again.
  OXL_OS_DEVICE_CONTEXT* context = contextOf(record);
  if (marked) {
    _OxlMarkAdapterInUse(context, &location, FALSE);
    if (initFlags & OXL_INIT_FLAG_TAKE_FROM_OS) _OxlReloadDeviceDriverOs(record);
  }
  if (context->EnabledThroughSysfs) _OxlOsPciDeviceDisableSysfs(&location);
  if (context->KernelModeContext != nullptr) _OxlFreeMemoryNonPagedIoctl(context->KernelModeContext);
  _OxlFreeMemory(context, __FILE__, __LINE__);
  record->OsDeviceDetails = nullptr;
}

// The device's resources: claimed and reported by the helper driver when no
// OS driver has the device, only reported when one has it; from
// configuration space without a driver.
OXL_STATUS obtainResources(OXL_OS_DEVICE_CONTEXT* context, const OXL_DEVICE_LOCATION& location, OXL_DEVICE* device,
                           bool driverless) {
  CHAR name[OXL_INTERFACE_NAME_SIZE] = {};
  OXL_STATUS status;
  // Only the status counts here: it tells whether an interface exists at this location. The name
  // itself is not used.
  if (_OxlScanDevicesForMatchingLocation(location, name) != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT,
                        "No base driver found, requesting memory regions and enabling PCI device\n");
    if (!driverless) {
      status = _OxlRequestDeviceResourceIoctl(context, &location, device);
    } else {
      // Failures of these two are returned without the fill line.
      status = _OxlOsPciDeviceEnableSysfs(&location);
      if (status != OXL_SUCCESS) return status;
      // Set only once enabling has succeeded, so undoSetUp and the release disable just what was
      // enabled here.
      context->EnabledThroughSysfs = TRUE;
      return _OxlFillDeviceStructure(&location, device);
    }
  } else {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Base driver found, requesting memory regions\n");
    // The interface's driver already has the device, so nothing is enabled or claimed; the
    // structure is only filled in, by either route.
    status = driverless ? _OxlFillDeviceStructure(&location, device)
                        : _OxlFillDeviceResourceIoctl(context, &location, device);
  }
  if (status != OXL_SUCCESS) OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Failed for filling PCI_DEVICE structure.\n");
  return status;
}

}  // namespace

// Adds up the digits by their distance from the end: "1f" gives (1 << 4) + 15 = 31. NULL and empty
// text give 0. The callers here pass at most four digits they have checked.
UINT32 _OxlLinuxAsciiToHex(const CHAR* text) {
  if (text == nullptr) return 0;
  size_t n = std::strlen(text);
  UINT32 value = 0;
  for (size_t i = 0; i < n && i < 16; ++i) {
    char c = text[i];
    UINT32 digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<UINT32>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<UINT32>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<UINT32>(c - 'A' + 10);
    // The remainder keeps the shift below 32, the width of the value; up to eight digits it
    // changes nothing.
    value += digit << ((4 * (n - 1 - i)) % 32);
  }
  return value;
}

// The location is written only after the whole bus text has been accepted, so a failure leaves it
// as it was. A text without a segment also leaves Pci.Segment at the caller's value.
OXL_STATUS _OxlGetDeviceFromName(const CHAR* name, int socket, OXL_DEVICE_LOCATION* location) {
  if (name == nullptr || location == nullptr) return OXL_BAD_PARAMETER;
  EthtoolDriverInfo info{};
  info.Cmd = kEthtoolGetDriverInfo;
  ifreq request = requestFor(name);
  request.ifr_data = reinterpret_cast<char*>(&info);
  if (sys::ioctl(socket, kSiocEthtool, &request) < 0) {
    OxlMaskedDebugPrint(OXL_DEBUG_INTERFACE, "Interface info ioctl failed for %s\n", name);
    return invalidSlot();
  }
  // One byte longer than the field, so the text is terminated even when the kernel's fills all 32
  // bytes.
  CHAR busText[sizeof info.BusInfo + 1] = {};
  std::memcpy(busText, info.BusInfo, sizeof info.BusInfo);
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "BDF string %s\n", busText);
  BusAddress address;
  if (!parseBusText(busText, &address)) return invalidSlot();
  if (address.hasSegment) {
    location->Pci.Segment = address.segment;
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "Segment this for the device to be uped for driver %d\n",
                        static_cast<int>(address.segment));
  }
  location->Pci.Bus = address.bus;
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "Bus this for the device to be uped for driver %d\n",
                      static_cast<int>(address.bus));
  location->Pci.Device = address.device;
  location->Pci.Function = address.function;
  return OXL_SUCCESS;
}

// Asks each interface for its bus address and stops at the first that matches. A name buffer must
// hold OXL_INTERFACE_NAME_SIZE characters; it is emptied first, so it reads as "" on failure. NULL
// is allowed when only the existence matters.
OXL_STATUS _OxlScanDevicesForMatchingLocation(OXL_DEVICE_LOCATION location, CHAR* name) {
  if (name != nullptr) name[0] = '\0';
  InterfaceSocket socket;
  if (!socket.ok()) return invalidSlot();
  std::vector<std::string> candidates;
  if (sys::listDirectory(kClassNet, &candidates) == 0) {
    // Drops "." and ".." along with other dot entries, which are no interfaces.
    std::erase_if(candidates, [](const std::string& entry) { return entry.empty() || entry[0] == '.'; });
  } else {
    // Without a readable directory the names eth0 to eth127 are tried instead; interfaces named
    // otherwise are not found this way.
    candidates.clear();
    for (int n = 0; n < 128; ++n) candidates.push_back("eth" + std::to_string(n));
  }
  for (const std::string& candidate : candidates) {
    if (!candidateMatches(candidate, socket.fd(), location)) continue;
    // candidateMatches has refused names that do not fit, so the text and its terminator stay
    // within the buffer size asked for above.
    if (name != nullptr) std::memcpy(name, candidate.c_str(), candidate.size() + 1);
    return OXL_SUCCESS;
  }
  return invalidSlot();
}

OXL_STATUS OxlGetDeviceConnectionName(const OXL_DEVICE_LOCATION* location, CHAR* buffer, UINT32* length) {
  if (location == nullptr || buffer == nullptr || length == nullptr || *length == 0) return OXL_BAD_PARAMETER;
  CHAR name[OXL_INTERFACE_NAME_SIZE] = {};
  OXL_STATUS status = _OxlScanDevicesForMatchingLocation(*location, name);
  if (status != OXL_SUCCESS) return status;
  // The terminator is counted: "eth0" needs 5. A shorter buffer is left untouched and *length is
  // set to that number, so the caller can try again.
  auto needed = static_cast<UINT32>(std::strlen(name) + 1);
  if (*length < needed) {
    *length = needed;
    return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  }
  // The whole capacity is cleared, not just the part used, and on success *length keeps the
  // capacity rather than the name's length.
  std::memset(buffer, 0, *length);
  std::memcpy(buffer, name, needed);
  OxlMaskedDebugPrint(OXL_DEBUG_INTERFACE, "ConnectionName: %s\n", name);
  return OXL_SUCCESS;
}

BOOLEAN _OxlIsLinuxDriverUp(const CHAR* name) {
  InterfaceSocket socket;
  if (!socket.ok() || name == nullptr) return FALSE;
  ifreq request = requestFor(name);
  if (sys::ioctl(socket.fd(), SIOCGIFFLAGS, &request) < 0) {
    OxlMaskedDebugPrint(OXL_DEBUG_INTERFACE,
                        "_OxlIsLinuxDriverUp the status query ioctl failed, the driver is present assume its up\n");
    // A state that cannot be read counts as up, so _OxlUnloadDeviceDriverOs still tries to take
    // the interface down.
    return TRUE;
  }
  bool up = (request.ifr_flags & IFF_UP) != 0;
  OxlMaskedDebugPrint(OXL_DEBUG_INTERFACE, up ? "_OxlIsLinuxDriverUp returning Drive is up\n"
                                              : "_OxlIsLinuxDriverUp returning Drive is down\n");
  return up ? TRUE : FALSE;
}

OXL_STATUS _OxlUpLinuxDriver(const CHAR* name) {
  if (name == nullptr) return ioctlFailed();
  return setInterfaceState(name, true,
                           "_OxlUplinuxdriver the status query ioctl failed, up using system commnad\n");
}

OXL_STATUS _OxlDownLinuxDriver(const CHAR* name) {
  if (name == nullptr) return ioctlFailed();
  return setInterfaceState(name, false,
                           "_OxlDownlinuxdriver the status query ioctl failed, down using system commnad\n");
}

// Takes the device's interface down and records that in the context for _OxlReloadDeviceDriverOs.
// No interface, or one already down, is a success with nothing to reload.
OXL_STATUS _OxlUnloadDeviceDriverOs(OXL_ADAPTER_STRUCTURE* record) {
  OXL_OS_DEVICE_CONTEXT* context = contextOf(record);
  if (context == nullptr) return OXL_BAD_PARAMETER;
  CHAR name[OXL_INTERFACE_NAME_SIZE] = {};
  OXL_STATUS found = _OxlScanDevicesForMatchingLocation(record->DeviceLocation, name);
  // Cleared before the early returns, so an earlier TRUE cannot make a later reload raise an
  // interface this call left alone.
  context->DriverTakenDown = FALSE;
  if (found != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_INTERFACE, "No Device Driver loaded for this device\n");
    return OXL_SUCCESS;
  }
  OxlMaskedDebugPrint(OXL_DEBUG_INTERFACE, "Matching name found %s\n", name);
  // An interface that is already down stays ours to leave alone.
  if (_OxlIsLinuxDriverUp(name) != TRUE) return OXL_SUCCESS;
  OXL_STATUS status = _OxlDownLinuxDriver(name);
  // Set whatever the status, so the undo after a failed attempt still tries to bring the interface
  // up.
  context->DriverTakenDown = TRUE;
  return status;
}

OXL_STATUS _OxlReloadDeviceDriverOs(OXL_ADAPTER_STRUCTURE* record) {
  OXL_OS_DEVICE_CONTEXT* context = contextOf(record);
  // Refuses unless this library took the interface down, so callers may try a reload without
  // checking first.
  if (context == nullptr || context->DriverTakenDown != TRUE) return OXL_BAD_PARAMETER;
  CHAR name[OXL_INTERFACE_NAME_SIZE] = {};
  if (_OxlScanDevicesForMatchingLocation(record->DeviceLocation, name) != OXL_SUCCESS) return OXL_BAD_PARAMETER;
  // Up, down and up again: the OS driver then starts from a clean state.
  _OxlUpLinuxDriver(name);
  _OxlDownLinuxDriver(name);
  // Only this last step decides the status; the results of the first two are dropped.
  OXL_STATUS status = _OxlUpLinuxDriver(name);
  context->DriverTakenDown = FALSE;
  return status;
}

// Each step after the context exists ends in undoSetUp when it fails, so the caller gets a record
// without a context. record->DeviceLocation must be set beforehand, as taking the interface down
// and reloading it read the location there and not from the parameter.
OXL_STATUS _OxlInitializeAdapterOs(OXL_DEVICE_LOCATION location, OXL_DEVICE* device, OXL_ADAPTER_STRUCTURE* record,
                                   UINT32 initFlags) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY | OXL_DEBUG_ADAPTER_INIT, "Entering Linux _OxlInitializeAdapterOs\n");
  if (record == nullptr) return OXL_BAD_PARAMETER;
  bool wantsMark = (initFlags & (OXL_INIT_FLAG_DRIVER_IN_USE | OXL_INIT_FLAG_TAKE_FROM_OS)) != 0;
  // Tested before anything is allocated, so this refusal has nothing to give back.
  if (wantsMark && _OxlIsAdapterInUse(&location)) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "_OxlInitializeAdapterOs: Adapter is already in use\n");
    return OxlCode(OXL_CODE_ADAPTER_IN_USE);
  }
  auto* context = static_cast<OXL_OS_DEVICE_CONTEXT*>(
      _OxlAllocateMemory(static_cast<UINT32>(sizeof(OXL_OS_DEVICE_CONTEXT)), __FILE__, __LINE__));
  if (context == nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "ERROR: Memory allocation for DeviceContext failed.\n");
    return OxlCode(OXL_CODE_INITIALIZATION_FAILED);
  }
  // Attached at once because undoSetUp and _OxlUnloadDeviceDriverOs reach the context through the
  // record.
  record->OsDeviceDetails = context;
  bool driverless = _OxlIsDriverlessModeOs() == TRUE;
  if (!driverless) {
    // The block lives in driver memory and is always reached by its kernel
    // address, which is what the driver is given.
    context->KernelModeContext =
        _OxlAllocateMemoryNonPagedIoctl(static_cast<UINT32>(sizeof(OXL_KERNEL_MODE_CONTEXT)), 0, nullptr);
    if (context->KernelModeContext == nullptr) {
      OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "ERROR: Memory allocation for KernelModeContext failed.\n");
      undoSetUp(record, location, false, initFlags);
      return OxlCode(OXL_CODE_INITIALIZATION_FAILED);
    }
  }
  bool marked = false;
  if (wantsMark && !driverless) {
    // The earlier test only looked; this call makes the claim, and its refusal ends the set-up
    // even though that test passed.
    if (!_OxlMarkAdapterInUse(context, &location, TRUE)) {
      OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Adapter Can be used: %s\n", "FALSE");
      // Passes false for the mark: the claim was refused, so there is no mark of ours to clear and
      // no interface to bring back.
      undoSetUp(record, location, false, initFlags);
      return OxlCode(OXL_CODE_ADAPTER_IN_USE);
    }
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Adapter Can be used: %s\n", "TRUE");
    marked = true;
    // The interface is touched only once the adapter is marked, so an adapter in use elsewhere
    // keeps its network connection.
    if (initFlags & OXL_INIT_FLAG_TAKE_FROM_OS) {
      OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Downing the driver\n");
      OXL_STATUS status = _OxlUnloadDeviceDriverOs(record);
      if (status != OXL_SUCCESS) {
        OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "_OxlInitializeAdapterOs: Cannot unload driver\n");
        // The mark is passed on here, so undoSetUp clears it and also tries to reload the
        // interface that would not go down.
        undoSetUp(record, location, marked, initFlags);
        return status;
      }
    }
  }
  // A virtual function has no interface and no resources of its own here.
  if (location.Vf.IsVirtualDevice != 0) return OXL_SUCCESS;
  OXL_STATUS status = obtainResources(context, location, device, driverless);
  // With the mark and the take-over flag set, this also brings the interface back up, since no
  // release will follow for a record without a context.
  if (status != OXL_SUCCESS) undoSetUp(record, location, marked, initFlags);
  return status;
}

// Replaces the whole kernel-mode block, including fields not set below. RegisterSet and OxlMacType
// must be in the record already, as their values are copied now and not followed later. Having no
// block to fill counts as success.
OXL_STATUS _OxlFillDeviceContext(OXL_ADAPTER_STRUCTURE* record, OXL_DEVICE_LOCATION location,
                                 OXL_OS_DEVICE_CONTEXT* context) {
  if (record == nullptr || context == nullptr || context->KernelModeContext == nullptr) return OXL_SUCCESS;
  UINT32 dword15 = 0;
  OxlReadPciConfig32(location, 15, &dword15);
  OXL_KERNEL_MODE_CONTEXT block{};
  block.Signature = OXL_KERNEL_MODE_SIGNATURE;
  block.RegisterSet = reinterpret_cast<UINT64>(record->RegisterSet);
  block.InterruptLine = dword15 & 0xFF;
  block.MacType = static_cast<UINT32>(record->OxlMacType);
  OxlUtoKMemcpyIoctl(context->KernelModeContext, &block, sizeof block);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPostInitializeAdapterOs(OXL_ADAPTER_STRUCTURE* record) {
  if (_OxlIsDriverlessModeOs() || record == nullptr) return OXL_SUCCESS;
  return _OxlFillDeviceContext(record, record->DeviceLocation, contextOf(record));
}

// Returns success in every case, also without a context, so it may be called again after a release
// or a failed set-up. The failures of single steps are not passed on.
OXL_STATUS _OxlReleaseAdapterOs(OXL_ADAPTER_STRUCTURE* record) {
  OXL_OS_DEVICE_CONTEXT* context = contextOf(record);
  if (context == nullptr) return OXL_SUCCESS;
  OXL_DEVICE_LOCATION location = record->DeviceLocation;
  if (location.Vf.IsVirtualDevice == 0 && !_OxlIsDriverlessModeOs()) {
    CHAR name[OXL_INTERFACE_NAME_SIZE] = {};
    // The counterpart of obtainResources: with an interface present the resources were only
    // reported, not claimed, so a release is requested only when none is found. This must come
    // before the reload below.
    if (_OxlScanDevicesForMatchingLocation(location, name) != OXL_SUCCESS) {
      OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE,
                          "No base driver found, releasing memory regions and disabling PCI device\n");
      OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE,
                          "sending release region request since no mathcing location found\n");
      sendReleaseRequest(context, location);
    }
  }
  if (context->EnabledThroughSysfs) _OxlOsPciDeviceDisableSysfs(&location);
  // Goes by the context's own record of the mark, so an adapter opened without one leaves the mark
  // alone.
  if (context->MarkedInUse) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "Marking the adapter no longer in use!\n");
    _OxlMarkAdapterInUse(context, &location, FALSE);
    if (record->InitFlags & OXL_INIT_FLAG_TAKE_FROM_OS) {
      OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "Reload base driver\n");
      // Has to run while the context exists, since DriverTakenDown decides whether the interface
      // is raised.
      _OxlReloadDeviceDriverOs(record);
    }
  }
  if (context->KernelModeContext != nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "before freeing kernel mode context\n");
    _OxlFreeMemoryNonPagedIoctl(context->KernelModeContext);
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "After freeing kernel mode context\n");
  }
  // Freed last, after its flags, kernel block and driver state have been used by the steps above.
  _OxlFreeMemory(context, __FILE__, __LINE__);
  record->OsDeviceDetails = nullptr;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlInitializeInterruptsOs(OXL_ADAPTER_STRUCTURE* record) {
  return interruptRequest(record, OXL_FN_CONNECT_INTERRUPT);
}

OXL_STATUS _OxlUninitializeInterruptsOs(OXL_ADAPTER_STRUCTURE* record) {
  return interruptRequest(record, OXL_FN_DISCONNECT_INTERRUPT);
}

// Fetches a copy of the kernel-mode block and looks at its flag. The flag is not cleared here, so
// repeated calls can report the same interrupt.
BOOLEAN _OxlHasInterruptOccurredOs(OXL_ADAPTER_STRUCTURE* record) {
  OXL_OS_DEVICE_CONTEXT* context = contextOf(record);
  if (context == nullptr || context->KernelModeContext == nullptr) return FALSE;
  OXL_KERNEL_MODE_CONTEXT block{};
  OxlKtoUMemcpyIoctl(&block, context->KernelModeContext, sizeof block);
  return block.InterruptOccurred != 0 ? TRUE : FALSE;
}

// The allocation is made for the context's KernelDevice, so it is possible only between set-up and
// release; without a context the answer is NULL.
void* _OxlAllocateMemoryNonPagedOs(OXL_ADAPTER_STRUCTURE* record, UINT32 size, UINT32 alignment,
                                   OXL_PHYSICAL_ADDRESS* physical) {
  OXL_OS_DEVICE_CONTEXT* context = contextOf(record);
  if (context == nullptr) return nullptr;
  return _OxlAllocateMemoryNonPagedPci(context->KernelDevice, size, alignment, physical, __FILE__, __LINE__);
}

// Call it before _OxlReleaseAdapterOs: once the context is gone, this returns without freeing the
// block.
void _OxlFreeMemoryNonPagedOs(OXL_ADAPTER_STRUCTURE* record, void* address) {
  OXL_OS_DEVICE_CONTEXT* context = contextOf(record);
  if (context == nullptr) return;
  _OxlFreeMemoryNonPagedPci(context->KernelDevice, address);
}

BOOLEAN _OxlIsDriverlessModeOs() { return Global_DriverlessMode == 1 ? TRUE : FALSE; }

// Copies the top of the first megabyte and looks in it for iBFT tables that name the adapter's
// bus, device and function. Each failure on the way answers FALSE, so FALSE can also mean that the
// memory could not be read.
BOOLEAN _LinuxOxlIsAdapterIscsiBoot(const OXL_DEVICE_LOCATION* location) {
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT,
                      "_LinuxOxlIsAdapterIscsiBoot: Scanning low mem for iBFT table in %d byte chunks\n",
                      static_cast<int>(kIbftStep));
  if (location == nullptr) return FALSE;
  // The copy comes from the library's allocator, whose failure is an answer;
  // it is had before /dev/mem is opened, so that failure has nothing to undo.
  OxlBlock<UINT8> memory(kLowMemorySize);
  if (memory.data() == nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "_OxlLinuxFindIscsiIbftTable: No memory for the low memory copy\n");
    return FALSE;
  }
  int fd = sys::open("/dev/mem", O_RDONLY);
  if (fd < 0) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "_OxlLinuxFindIscsiIbftTable: Could not open /dev/mem\n");
    return FALSE;
  }
  void* window = sys::mmap(nullptr, kLowMemorySize, PROT_READ, MAP_SHARED, fd, kLowMemory);
  if (window == MAP_FAILED) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "_OxlLinuxFindIscsiIbftTable: Could not mmap /dev/mem\n");
    sys::close(fd);
    return FALSE;
  }
  // The search below runs on this copy, so its byte comparisons never touch the mapped window.
  sys::mmioCopyFrom(memory.data(), window, kLowMemorySize);
  auto nicAt = [&](UINT32 offset, int number) {
    // Splits a PCI address into 8 bits of bus, 5 of device and 3 of function: 0x0319 is bus 3,
    // device 3, function 1.
    UINT32 word = OxlLe16(memory.data() + offset);
    UINT32 bus = word >> 8, device = (word >> 3) & 0x1F, function = word & 0x7;
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Testing against nic %d @ b/d/f = %d/%d/%d\n", number,
                        static_cast<int>(bus), static_cast<int>(device), static_cast<int>(function));
    return bus == location->Pci.Bus && device == location->Pci.Device && function == location->Pci.Function;
  };
  BOOLEAN answer = FALSE;
  // Every table is looked at, also after a match.
  for (UINT32 offset = 0; offset <= kIbftLastOffset; offset += kIbftStep) {
    // Both texts must match, the signature at the start and the one 10 bytes in. Tables are looked
    // for only at multiples of 16 from the window's start.
    if (std::memcmp(&memory[offset], "iBFT", 4) != 0 || std::memcmp(&memory[offset + 10], "KORVA", 5) != 0) continue;
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "_OxlLinuxFindIscsiIbftTable: Found iBFT Table\n");
    // The first adapter is tested for every table. The second is tested only while nothing has
    // matched, so the log may lack its line; the answer never goes back to FALSE.
    if (nicAt(offset + kIbftNic1, 1)) {
      answer = TRUE;
    } else if (!answer && nicAt(offset + kIbftNic2, 2)) {
      answer = TRUE;
    }
  }
  sys::munmap(window, kLowMemorySize);
  sys::close(fd);
  return answer;
}
