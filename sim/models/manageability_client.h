// The firmware's manageability client: the network-interface, link,
// provisioning, privacy-level and system-UUID queries. A request is the 12-byte header (version 1.1,
// reserved 0, command, payload length) and its payload; every request is
// checked against the command's layout, and a malformed one is a violation
// that gets no reply.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/models/host_interface.h"

namespace sim {

inline constexpr const char* kManageabilityClientGuid = "12F80028-B4B7-4B2D-ACA8-46E0FF65814C";
// The status of a query the interface does not support.
inline constexpr uint32_t kManageabilityNotSupported = 2501;

struct ManageabilityInterface {
  uint32_t lanStatus = 0;    // of the LAN-settings query
  uint32_t ipv4 = 0;         // most significant byte is the first of the dotted form
  std::array<uint8_t, 6> mac{};
  uint32_t ipv6Status = 0;
  std::vector<std::string> ipv6Addresses;  // at most 45 characters each
};

struct ManageabilityState {
  uint32_t maxMessageLength = 4096;
  ManageabilityInterface wired;
  ManageabilityInterface wireless;
  uint32_t provisioningStatus = 0;
  uint32_t provisioningState = 0;  // 0 not started, 1 in process, 2 completed
  uint32_t modeStatus = 0;
  uint32_t provisioningMode = 0;   // 1 PSK, 2 PKI
  uint32_t uuidStatus = 0;
  std::array<uint8_t, 16> uuid{};
  uint32_t linkStatus = 0;  // of the link-status query
  bool linkUp = false;
  uint32_t privacyStatus = 0;
  uint32_t privacyLevel = 1;  // 1 default, 2 enhanced, 3 extreme
};

class ManageabilityClient : public StatefulClient<ManageabilityState> {
 public:
  static constexpr uint32_t kLanSettings = 0x04000048;
  static constexpr uint32_t kIpv6Settings = 0x04000052;
  static constexpr uint32_t kProvisioningState = 0x04000011;
  static constexpr uint32_t kProvisioningMode = 0x0400002B;
  static constexpr uint32_t kSystemUuid = 0x0400005C;
  static constexpr uint32_t kPrivacyLevel = 0x04000075;
  static constexpr uint32_t kLinkStatus = 0x01000001;

  using StatefulClient::StatefulClient;
  void onMessage(ClientSession& session, std::span<const uint8_t> request) override;

  std::vector<uint32_t> commands;  // every well-formed request's command, in order

 private:
  const ManageabilityInterface* interfaceOf(ClientSession& session, std::span<const uint8_t> request);
};

}  // namespace sim
