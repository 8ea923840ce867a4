// The network interfaces of a machine as the interface requests on a
// datagram socket see them: each interface's name (a node under
// /sys/class/net), the bus text its driver reports through the ethtool
// driver-information request, and its flags, read and written with the
// interface-flags requests. The ifconfig program changes the same flags.
//
// Requests are checked as the kernel would need them: a name terminated
// within its 16 bytes, the driver-information command number, and for
// ifconfig an absolute path and exactly a name and "up" or "down". A breach
// is a violation.
#pragma once

#include <net/if.h>

#include <string>
#include <vector>

#include "sim/machine.h"

namespace sim {

inline constexpr const char* kIfconfigPath = "/sbin/ifconfig";

struct NetInterface {
  std::string name;
  std::string busInfo;       // the driver's bus text; "" for a virtual interface
  bool driverInfo = true;    // answers the driver-information request
  short flags = IFF_UP | IFF_BROADCAST | IFF_RUNNING | IFF_MULTICAST;
  bool flagsReadable = true;  // SIOCGIFFLAGS answers
  bool flagsWritable = true;  // SIOCSIFFLAGS is accepted
};

class NetworkInterfaces : public Model {
 public:
  explicit NetworkInterfaces(Machine& machine);

  NetInterface& add(NetInterface interface);
  NetInterface* find(const std::string& name);
  void remove(const std::string& name);
  bool up(const std::string& name);

  // ifconfig's exit status, and whether it is installed at all.
  int ifconfigStatus = 0;
  bool ifconfigInstalled = true;

  // What the product did: "up eth0" / "down eth0" for each change of IFF_UP,
  // "ifconfig eth0 up" for each run.
  std::vector<std::string> log;
  // The names the driver-information requests asked for, in order.
  std::vector<std::string> asked;

  // One interface request on a socket.
  int serve(unsigned long request, void* argument);
  // One run of ifconfig.
  ProgramOutput runIfconfig(const std::vector<std::string>& argv);

 private:
  void setFlags(NetInterface& interface, short flags);
  bool nameOf(const ifreq& request, std::string* name);

  Machine& machine_;
  std::vector<NetInterface> interfaces_;
};

// Makes the model, keeps it with the machine and installs it behind the
// socket requests and the ifconfig program.
NetworkInterfaces& addNetworkInterfaces(Machine& machine);

}  // namespace sim
