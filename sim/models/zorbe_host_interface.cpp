/*
 * Places the kit's command RAM at this family's addresses and registers a handler for the
 * driver-version command. The handler checks the request, then rewrites its first four bytes in
 * place as the reply header, so both checks must come before the first write.
 */
#include "sim/models/zorbe_host_interface.h"

#include <memory>
#include <numeric>
#include <string>

namespace sim {

namespace {

constexpr uint8_t kDriverVersionData = 5;
constexpr uint32_t kHeaderBytes = 4;
constexpr uint8_t kStatusSuccess = 1;

uint8_t sum(std::span<const uint8_t> bytes) {
  return static_cast<uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

}  // namespace

HostCommandRam& addZorbeHostInterface(Machine& machine, NicRegisters& registers) {
  HostCommandRamLayout layout;
  layout.ram = kZorbeHostRam;
  layout.ramBytes = kZorbeHostRamBytes;
  layout.control = kZorbeHicr;
  layout.pageSelect = 0;
  layout.resetStatus = 0;
  layout.manageability = 0;
  auto& ram = machine.own(std::make_shared<HostCommandRam>(machine, registers, layout));
  ram.handle(kZorbeDriverVersionCommand, [&machine](std::span<uint8_t> bytes) {
    bool good = true;
    if (bytes[1] != kDriverVersionData) {
      machine.violation("host interface: driver-version command of " + std::to_string(bytes[1]) + " data bytes");
      good = false;
    } else if (sum(bytes.first(kHeaderBytes + kDriverVersionData)) != 0) {
      machine.violation("host interface: driver-version command whose checksum does not sum its bytes to 0");
      good = false;
    }
    bytes[1] = 0;
    bytes[2] = good ? kStatusSuccess : 0;
    bytes[3] = 0;
    // Byte 3 was zeroed first so that the old checksum does not count. For command byte 0xDD and
    // status 1 the sum is 0xDE, which gives 0x22.
    bytes[3] = static_cast<uint8_t>(0 - sum(bytes.first(kHeaderBytes)));
    return HostCommandAnswer{};
  });
  return ram;
}

}  // namespace sim
