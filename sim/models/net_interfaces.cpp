/*
 * Models network interfaces as a list that socket requests and the ifconfig program both work on.
 * addNetworkInterfaces connects both to the model; serve and runIfconfig then look the interface
 * up by name and change its flags through setFlags, which logs each change between up and down.
 * Failures come back as the real interfaces give them: -1 with errno from a request, an exit
 * status from ifconfig. Malformed requests are also reported to the machine as violations.
 */
#include "sim/models/net_interfaces.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace sim {

namespace {

constexpr unsigned long kSiocEthtool = 0x8946;
constexpr uint32_t kEthtoolGetDriverInfo = 3;
constexpr const char* kClassNet = "/sys/class/net/";

// The driver-information record the ethtool request fills.
struct DriverInfo {
  uint32_t cmd;
  char driver[32];
  char version[32];
  char firmwareVersion[32];
  char busInfo[32];
  char expansionRomVersion[32];
  char reserved[12];
  uint32_t counts[5];
};
// The record is copied to and from the caller's buffer as raw bytes, so its layout must hold: 4 +
// 5 * 32 + 12 + 5 * 4 = 196.
static_assert(sizeof(DriverInfo) == 196);

}  // namespace

NetworkInterfaces::NetworkInterfaces(Machine& machine) : machine_(machine) {
  machine_.files().addDirectory("/sys/class/net");
}

// The reference points into the vector, so a later add or remove can leave it dangling; the same
// goes for pointers from find.
NetInterface& NetworkInterfaces::add(NetInterface interface) {
  // Runs before the move below, which takes the name away. The first interface gets index 1.
  machine_.files().add(kClassNet + interface.name + "/ifindex",
                       textAttribute(std::to_string(interfaces_.size() + 1) + "\n"));
  interfaces_.push_back(std::move(interface));
  return interfaces_.back();
}

NetInterface* NetworkInterfaces::find(const std::string& name) {
  for (NetInterface& i : interfaces_)
    if (i.name == name) return &i;
  return nullptr;
}

void NetworkInterfaces::remove(const std::string& name) {
  machine_.files().remove(kClassNet + name);
  std::erase_if(interfaces_, [&](const NetInterface& i) { return i.name == name; });
}

// An unknown name counts as down.
bool NetworkInterfaces::up(const std::string& name) {
  NetInterface* i = find(name);
  return i != nullptr && (i->flags & IFF_UP);
}

void NetworkInterfaces::setFlags(NetInterface& interface, short flags) {
  // The exclusive or leaves IFF_UP set only if the old and new flags differ in it, so bringing up
  // an interface that is already up logs nothing. It must run before the assignment.
  if ((interface.flags ^ flags) & IFF_UP) log.push_back(std::string(flags & IFF_UP ? "up " : "down ") + interface.name);
  interface.flags = flags;
}

bool NetworkInterfaces::nameOf(const ifreq& request, std::string* name) {
  // strnlen gives 16 when no terminator is found, so the longest name accepted has 15 characters.
  size_t length = strnlen(request.ifr_name, sizeof request.ifr_name);
  if (length == sizeof request.ifr_name) {
    machine_.violation("interface request with a name not terminated within its 16 bytes");
    return false;
  }
  *name = std::string(request.ifr_name, length);
  return true;
}

int NetworkInterfaces::serve(unsigned long request, void* argument) {
  if (argument == nullptr) {
    errno = EFAULT;
    return -1;
  }
  auto* ifr = static_cast<ifreq*>(argument);
  std::string name;
  if (!nameOf(*ifr, &name)) {
    errno = EINVAL;
    return -1;
  }
  // Recorded before the lookup, so names that match no interface are kept too.
  if (request == kSiocEthtool) asked.push_back(name);
  NetInterface* interface = find(name);
  if (interface == nullptr) {
    errno = ENODEV;
    return -1;
  }
  switch (request) {
    case kSiocEthtool: {
      DriverInfo info{};
      // Copying the caller's record in first gives the command, and also means that fields not set
      // below go back as they came. The buffer must hold all 196 bytes.
      std::memcpy(&info, ifr->ifr_data, sizeof info);
      if (info.cmd != kEthtoolGetDriverInfo) {
        machine_.violation("ethtool request with command " + std::to_string(info.cmd) +
                           " where the driver information was wanted");
        errno = EINVAL;
        return -1;
      }
      if (!interface->driverInfo) {
        errno = EOPNOTSUPP;
        return -1;
      }
      std::strncpy(info.driver, "qorsim-nic", sizeof info.driver - 1);
      std::strncpy(info.busInfo, interface->busInfo.c_str(), sizeof info.busInfo - 1);
      std::memcpy(ifr->ifr_data, &info, sizeof info);
      return 0;
    }
    case SIOCGIFFLAGS:
      if (!interface->flagsReadable) {
        errno = EOPNOTSUPP;
        return -1;
      }
      ifr->ifr_flags = interface->flags;
      return 0;
    case SIOCSIFFLAGS:
      if (!interface->flagsWritable) {
        errno = EPERM;
        return -1;
      }
      // Goes through setFlags rather than a plain assignment so that the change reaches the log.
      setFlags(*interface, ifr->ifr_flags);
      return 0;
    default:
      errno = ENOTTY;
      return -1;
  }
}

ProgramOutput NetworkInterfaces::runIfconfig(const std::vector<std::string>& argv) {
  ProgramOutput result;
  if (!ifconfigInstalled) {
    // 127 is the shell's status for a command that was not found.
    result.status = 127;
    return result;
  }
  // The count is tested before argv[1] and argv[2] are read. A name starting with a dash is
  // refused because ifconfig would take it as an option.
  if (argv[0] != kIfconfigPath || argv.size() != 3 || (argv[2] != "up" && argv[2] != "down") || argv[1].empty() ||
      argv[1][0] == '-') {
    machine_.violation("ifconfig run other than as " + std::string(kIfconfigPath) + " <interface> up|down");
    result.status = 1;
    return result;
  }
  // Logged before the lookup, so failed runs show as well. A run that brings eth0 up logs
  // "ifconfig eth0 up" and then "up eth0".
  log.push_back("ifconfig " + argv[1] + " " + argv[2]);
  NetInterface* interface = find(argv[1]);
  if (interface == nullptr) {
    result.status = 1;
    result.err = argv[1] + ": ERROR while getting interface flags: No such device\n";
    return result;
  }
  // A configured failure leaves the flags as they were.
  if (ifconfigStatus != 0) {
    result.status = ifconfigStatus;
    return result;
  }
  // Up also sets IFF_RUNNING, while down clears IFF_UP alone. The casts undo the promotion to int.
  setFlags(*interface, argv[2] == "up" ? static_cast<short>(interface->flags | IFF_UP | IFF_RUNNING)
                                       : static_cast<short>(interface->flags & ~IFF_UP));
  return result;
}

NetworkInterfaces& addNetworkInterfaces(Machine& machine) {
  NetworkInterfaces& model = machine.own(std::make_shared<NetworkInterfaces>(machine));
  machine.socketIoctl = [&model](unsigned long request, void* argument) { return model.serve(request, argument); };
  machine.addProgram("ifconfig",
                     [&model](const std::vector<std::string>& argv) { return model.runIfconfig(argv); });
  return model;
}

}  // namespace sim
