// The network-interface model as an oracle: interface requests with a
// name that runs off its field, an ethtool command other than the driver
// information, and ifconfig run any other way than with its path, a name and
// up or down are violations.
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/sys.h"
#include "sim/models/net_interfaces.h"
#include "tests/support/sim_test.h"

namespace {

class NetInterfacesModel : public qortest::SimTest {
 protected:
  // The machine owns the model and the fixture keeps a reference to it. The interface is added
  // before any test body runs and starts out up.
  NetInterfacesModel() : interfaces(sim::addNetworkInterfaces(machine)) {
    interfaces.add({"eth0", "0000:02:00.0"});
    // The socket carries no traffic; it is the descriptor that interface ioctls need.
    socket = sys::socket(AF_INET, SOCK_DGRAM, 0);
  }
  ~NetInterfacesModel() override { sys::close(socket); }

  sim::NetworkInterfaces& interfaces;
  int socket = -1;
};

TEST_F(NetInterfacesModel, AnswersTheDriverInformationAndTheFlags) {
  std::vector<std::string> names;
  ASSERT_EQ(sys::listDirectory("/sys/class/net", &names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"eth0"}));
  uint8_t info[196] = {3};
  ifreq request{};
  std::strcpy(request.ifr_name, "eth0");
  // ifr_data and ifr_flags share storage in ifreq, so the flag requests below overwrite this
  // pointer. It must be set again before another request that uses it.
  request.ifr_data = reinterpret_cast<char*>(info);
  ASSERT_EQ(sys::ioctl(socket, 0x8946, &request), 0);
  // The PCI address sits behind a 4-byte word and three 32-byte fields, at byte 4 + 96 = 100.
  EXPECT_STREQ(reinterpret_cast<char*>(info + 4 + 3 * 32), "0000:02:00.0");
  ASSERT_EQ(sys::ioctl(socket, SIOCGIFFLAGS, &request), 0);
  EXPECT_TRUE(request.ifr_flags & IFF_UP);
  // Clearing every flag clears IFF_UP with them, which the model takes as bringing the interface
  // down.
  request.ifr_flags = 0;
  ASSERT_EQ(sys::ioctl(socket, SIOCSIFFLAGS, &request), 0);
  EXPECT_FALSE(interfaces.up("eth0"));
  std::strcpy(request.ifr_name, "eth9");
  // An unknown but well-formed name is a plain error. Violations are still unexpected in this
  // test, so it must not be recorded as one.
  EXPECT_EQ(sys::ioctl(socket, SIOCGIFFLAGS, &request), -1);
  EXPECT_EQ(interfaces.log, (std::vector<std::string>{"down eth0"}));
}

TEST_F(NetInterfacesModel, RefusesRequestsAndRunsThatBreakTheRules) {
  expectNoViolations = false;
  ifreq request{};
  // Fills the whole field, leaving no room for the terminating zero.
  std::memset(request.ifr_name, 'a', sizeof request.ifr_name);
  EXPECT_EQ(sys::ioctl(socket, SIOCGIFFLAGS, &request), -1);
  uint8_t info[196] = {7};
  // The name is valid again, so the command in the first byte of info is the one thing left to
  // refuse.
  std::strcpy(request.ifr_name, "eth0");
  request.ifr_data = reinterpret_cast<char*>(info);
  EXPECT_EQ(sys::ioctl(socket, 0x8946, &request), -1);
  EXPECT_NE(sys::run({"ifconfig", "eth0", "down"}, nullptr), 0);
  EXPECT_NE(sys::run({sim::kIfconfigPath, "eth0", "down", "extra"}, nullptr), 0);
  EXPECT_NE(sys::run({sim::kIfconfigPath, "-a", "up"}, nullptr), 0);
  // Two ioctls and three runs, one violation apiece. The interface is still up afterwards, so a
  // refused run has no effect.
  EXPECT_EQ(machine.violations().size(), 5u);
  EXPECT_TRUE(interfaces.up("eth0"));
  EXPECT_EQ(sys::run({sim::kIfconfigPath, "eth0", "down"}, nullptr), 0);
  EXPECT_FALSE(interfaces.up("eth0"));
}

}  // namespace
