// The 40-gigabit firmware's port: the link it reports (link-status replies
// and, once asked for, link-status events), the PHY's abilities, the PHY
// set-up and auto-negotiation restarts it takes, the loopback modes, the
// port's MAC address (LAA), the MAC/VLAN and VLAN filters of the VSIs and
// their promiscuous flags. A restart with a forced or advertised speed
// brings the link up at that speed; removing VLAN tag 0 removes every tag
// of the VSI.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "sim/machine.h"
#include "sim/models/qfe_admin_queue.h"

namespace sim {

struct QfePortOptions {
  uint8_t phyType = 9;        // a 40-gigabit PHY type the family knows
  uint8_t linkSpeed = 0x10;   // 40 Gb/s
  uint8_t linkInfo = 0x61;    // up, both pause bits
  uint32_t abilityPhyTypes = 1u << 1 | 1u << 3;
  uint8_t abilitySpeeds = 0x04 | 0x08 | 0x10;
  std::array<uint8_t, 6> mac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
};

struct QfeMacFilter {
  std::array<uint8_t, 6> mac{};
  uint16_t vlan = 0;
  uint16_t flags = 0;
  bool operator<(const QfeMacFilter& o) const { return std::tie(mac, vlan) < std::tie(o.mac, o.vlan); }
};

class QfePort : public Model {
 public:
  QfePort(Machine& machine, AdminQueueFirmware& firmware, QfePortOptions options = {});

  // The link as the firmware reports it.
  uint8_t phyType;
  uint8_t linkSpeed;
  uint8_t linkInfo;
  uint8_t anInfo = 0;
  uint8_t extInfo = 0;
  bool eventsEnabled = false;  // link-status events asked for
  uint32_t abilityPhyTypes;
  uint8_t abilitySpeeds;
  std::array<uint8_t, 6> mac;
  // What the host set.
  struct PhyConfig {
    uint32_t phyType = 0;
    uint8_t linkSpeed = 0;
    uint8_t abilities = 0;
  };
  std::vector<PhyConfig> phyConfigs;
  unsigned restarts = 0;
  uint16_t loopbackModes = 0;
  std::map<uint16_t, std::set<QfeMacFilter>> macFilters;  // by VSI SEID, without the valid bit
  std::map<uint16_t, std::set<uint16_t>> vlans;
  std::map<uint16_t, uint16_t> promiscuous;  // flags by SEID

  // The link changes; an event follows when events are enabled.
  void changeLink(uint8_t speed, uint8_t info);

 private:
  std::array<uint32_t, 2> statusParams() const;

  AdminQueueFirmware& firmware_;
  const AqRegisterSet* eventSet_ = nullptr;
};

}  // namespace sim
