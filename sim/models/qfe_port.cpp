/*
 * Answers the admin queue commands that concern the port: link state, PHY settings, MAC address,
 * filters and promiscuous modes. The constructor registers one handler per opcode, and these
 * record what the driver asked for in the object's fields. Link changes go through changeLink,
 * which also posts an event once a Get Link Status command has turned events on. The handlers hold
 * this object's address, so it must stay in place for as long as the firmware can call them.
 */
#include "sim/models/qfe_port.h"

#include <tuple>

#include "sim/models/bytes.h"

namespace sim {

namespace {

constexpr uint16_t kGetPhyAbilities = 0x0600;
constexpr uint16_t kSetPhyConfig = 0x0601;
constexpr uint16_t kRestartAn = 0x0605;
constexpr uint16_t kGetLinkStatus = 0x0607;
constexpr uint16_t kSetLoopback = 0x0618;
constexpr uint16_t kManageLaa = 0x0106;
constexpr uint16_t kAddMacVlan = 0x0250;
constexpr uint16_t kRemoveMacVlan = 0x0251;
constexpr uint16_t kAddVlan = 0x0252;
constexpr uint16_t kRemoveVlan = 0x0253;
constexpr uint16_t kPromiscuous = 0x0254;
constexpr uint16_t kLseEnable = 0x3;
constexpr uint16_t kSeidValid = 0x8000;
constexpr uint8_t kLinkUp = 0x01;

}  // namespace

QfePort::QfePort(Machine&, AdminQueueFirmware& firmware, QfePortOptions o)
    : phyType(o.phyType),
      linkSpeed(o.linkSpeed),
      linkInfo(o.linkInfo),
      abilityPhyTypes(o.abilityPhyTypes),
      abilitySpeeds(o.abilitySpeeds),
      mac(o.mac),
      firmware_(firmware) {
  firmware.on(kGetLinkStatus, [this](const AqCommand& c, AqReply& r) {
    // Both low bits must be set to turn events on; a value of 1 or 2 turns them off. This is
    // updated before statusParams, so the reply already shows the new setting.
    eventsEnabled = (c.desc.param16(0) & kLseEnable) == kLseEnable;
    // Later events go to the queue set that asked last.
    eventSet_ = c.set;
    const auto params = statusParams();
    r.desc.params[0] = params[0];
    r.desc.params[1] = params[1];
  });
  firmware.on(kGetPhyAbilities, [this](const AqCommand& c, AqReply& r) {
    std::vector<uint8_t> out;
    putLe(out, abilityPhyTypes, 4);
    putLe(out, abilitySpeeds, 1);
    // Pads with zeros or cuts to the driver's buffer: a datalen of 4096 returns 532 bytes, one of
    // 4 only the PHY types.
    out.resize(std::min<size_t>(532, c.desc.datalen));
    r.buffer = std::move(out);
    r.writesBuffer = true;
  });
  firmware.on(kSetPhyConfig, [this](const AqCommand& c, AqReply&) {
    phyConfigs.push_back({c.desc.params[0], static_cast<uint8_t>(c.desc.params[1]),
                          static_cast<uint8_t>(c.desc.params[1] >> 8)});
  });
  firmware.on(kRestartAn, [this](const AqCommand&, AqReply&) {
    ++restarts;
    // A PHY configuration is only recorded when it arrives; the restart applies the speed of the
    // latest one and brings the link up. With none recorded, or a speed of 0, the link stays as it
    // is.
    if (!phyConfigs.empty() && phyConfigs.back().linkSpeed != 0)
      changeLink(phyConfigs.back().linkSpeed, static_cast<uint8_t>(linkInfo | kLinkUp));
  });
  firmware.on(kSetLoopback, [this](const AqCommand& c, AqReply&) { loopbackModes = c.desc.param16(0); });
  firmware.on(kManageLaa, [this](const AqCommand& c, AqReply& r) {
    // Bit 15 selects a write of the address, otherwise it is read back. Bytes are packed lowest
    // first: 02:11:22:33:44:55 is 0x33221102 in params[1] and 0x5544 in params[2].
    if (c.desc.param16(0) & 0x8000) {
      for (unsigned i = 0; i < 4; ++i) mac[i] = static_cast<uint8_t>(c.desc.params[1] >> (8 * i));
      for (unsigned i = 0; i < 2; ++i) mac[4 + i] = static_cast<uint8_t>(c.desc.params[2] >> (8 * i));
      return;
    }
    r.desc.params[1] = uint32_t{mac[0]} | uint32_t{mac[1]} << 8 | uint32_t{mac[2]} << 16 | uint32_t{mac[3]} << 24;
    r.desc.params[2] = uint32_t{mac[4]} | uint32_t{mac[5]} << 8;
  });
  auto macList = [this](bool add) {
    return [this, add](const AqCommand& c, AqReply&) {
      const uint16_t seid = static_cast<uint16_t>(c.desc.param16(2) & ~kSeidValid);
      const uint16_t count = c.desc.param16(0);
      // Stops at the last whole 16-byte entry, whatever count says: a count of 3 with a 40-byte
      // buffer handles 2.
      for (size_t i = 0; i < count && (i + 1) * 16 <= c.buffer.size(); ++i) {
        QfeMacFilter f;
        std::copy_n(c.buffer.begin() + 16 * i, 6, f.mac.begin());
        f.vlan = static_cast<uint16_t>(getLe(c.buffer, 16 * i + 6, 2));
        // An add entry has 16 bits of flags at offset 8, a remove entry only 8.
        f.flags = add ? static_cast<uint16_t>(getLe(c.buffer, 16 * i + 8, 2)) : c.buffer[16 * i + 8];
        if (add) {
          macFilters[seid].insert(f);
        } else {
          macFilters[seid].erase(f);
        }
      }
    };
  };
  firmware.on(kAddMacVlan, macList(true));
  firmware.on(kRemoveMacVlan, macList(false));
  auto vlanList = [this](bool add) {
    return [this, add](const AqCommand& c, AqReply&) {
      const uint16_t seid = static_cast<uint16_t>(c.desc.param16(2) & ~kSeidValid);
      const uint16_t count = c.desc.param16(0);
      for (size_t i = 0; i < count && (i + 1) * 8 <= c.buffer.size(); ++i) {
        const auto tag = static_cast<uint16_t>(getLe(c.buffer, 8 * i, 2));
        if (add) {
          // Tag 0 is stored like any other on an add, but on a remove it drops every tag of that
          // SEID.
          vlans[seid].insert(tag);
        } else if (tag == 0) {
          vlans[seid].clear();
        } else {
          vlans[seid].erase(tag);
        }
      }
    };
  };
  firmware.on(kAddVlan, vlanList(true));
  firmware.on(kRemoveVlan, vlanList(false));
  firmware.on(kPromiscuous, [this](const AqCommand& c, AqReply&) {
    const uint16_t flags = c.desc.param16(0);
    const uint16_t valid = c.desc.param16(2);
    uint16_t& state = promiscuous[c.desc.param16(4)];
    // Only the bits named in valid change: state 3 with valid 5 and flags 4 becomes 6.
    state = static_cast<uint16_t>((state & ~valid) | (flags & valid));
  });
}

std::array<uint32_t, 2> QfePort::statusParams() const {
  const uint32_t flags = eventsEnabled ? kLseEnable : 0;
  return {flags | uint32_t{phyType} << 16 | uint32_t{linkSpeed} << 24,
          uint32_t{linkInfo} | uint32_t{anInfo} << 8 | uint32_t{extInfo} << 16};
}

void QfePort::changeLink(uint8_t speed, uint8_t info) {
  // Stored even when no event goes out, so that a later status query reports the new link.
  linkSpeed = speed;
  linkInfo = info;
  if (eventsEnabled && eventSet_ != nullptr) firmware_.postEvent(*eventSet_, kGetLinkStatus, statusParams());
}

}  // namespace sim
