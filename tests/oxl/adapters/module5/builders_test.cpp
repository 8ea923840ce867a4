// The admin-queue commands as the firmware receives them, byte for byte,
// what they return, the builders that refuse their arguments without
// sending, and the register-level helpers beside them.
#include <cstring>
#include <functional>
#include <vector>

#include "oxl/adapters/module5/qfe_common.h"
#include "oxl/adapters/module5/qfe_lan_hmc.h"
#include "oxl/os/oxl_debug.h"
#include "tests/oxl/adapters/module5/qfe_test.h"

namespace oxltest {
namespace {

class QfeCommands : public QfeTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(startLogged(), 0u);
    handle = openPf0(QFE_INIT_SHADOW_RAM);
    ASSERT_NE(handle, nullptr);
    firmware().received.clear();
    clearLog();
  }
  qfe_hw& q() { return hw(handle); }
  OXL_ADAPTER_HANDLE handle = nullptr;
};

struct Sent {
  const char* name;
  std::function<qfe_status_code(qfe_hw*)> send;
  UINT16 opcode;
  UINT16 flags;
  UINT16 datalen;
  std::array<UINT32, 2> params;     // the first two parameter dwords
  std::optional<std::array<UINT32, 2>> words;  // the last two, when no buffer is attached
  std::vector<UINT8> buffer;        // the buffer bytes the firmware read (when it carries one)
};

TEST_F(QfeCommands, EveryBuilderSendsItsDescriptorByteForByte) {
  static UINT8 data[600];
  for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<UINT8>(i * 7);
  static UINT32 dwords[3] = {0x11111111, 0x22222222, 0x33333333};
  static UINT8 mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  static UINT8 out[1536];
  static UINT16 size16;
  static UINT32 value32, value32b;
  static UINT64 value64;
  static UINT8 value8;
  static qfe_aq_hmc_profile profile;
  static qfe_aq_get_phy_abilities_resp abilities;
  static qfe_aqc_debug_reg_sg_element_data elements[2] = {{0x40, 1}, {0x44, 2}};
  static qfe_driver_version version{1, 2, 3, 4};
  static qfe_aqc_set_phy_config phy{0x11223344, 8, 3, 0x5566, 0x778899AA, 1, {}};
  static qfe_vsi_context vsi;
  vsi = qfe_vsi_context{};
  vsi.seid = 512;
  auto bytes = [](const void* p, size_t n) {
    return std::vector<UINT8>(static_cast<const UINT8*>(p), static_cast<const UINT8*>(p) + n);
  };
  using A = std::array<UINT32, 2>;
  const Sent cases[] = {
      {"get version", [](qfe_hw* h) { return qfe_aq_get_firmware_version(h, &size16, nullptr, nullptr, nullptr, nullptr); },
       0x0001, 0x6000, 0, {0, 0}, A{0, 0}, {}},
      {"driver version", [](qfe_hw* h) { return qfe_aq_send_driver_version(h, &version, nullptr); },
       0x0002, 0x6000, 0, {0x04030201, 0}, A{0, 0}, {}},
      {"request resource", [](qfe_hw* h) { return qfe_aq_request_resource(h, 1, 2, 5, &value64, nullptr); },
       0x0008, 0x6000, 0, {0x00020001, 0}, A{5, 0}, {}},
      {"release resource", [](qfe_hw* h) { return qfe_aq_release_resource(h, 1, 5, nullptr); },
       0x0009, 0x6000, 0, {0x00000001, 0}, A{5, 0}, {}},
      {"list function capabilities", [](qfe_hw* h) { return qfe_aq_discover_capabilities(h, out, 1536, &size16, 0x000A, nullptr); },
       0x000A, 0x7200, 1536, {0, 0}, {}, std::vector<UINT8>(1536)},
      {"list device capabilities", [](qfe_hw* h) { return qfe_aq_discover_capabilities(h, out, 512, &size16, 0x000B, nullptr); },
       0x000B, 0x7000, 512, {0, 0}, {}, std::vector<UINT8>(512)},
      {"NVM read", [](qfe_hw* h) { return qfe_aq_read_nvm(h, 3, 0x123456, 100, out, true, nullptr); },
       0x0701, 0x7000, 100, {0x00640301, 0x123456}, {}, std::vector<UINT8>(100)},
      {"NVM erase", [](qfe_hw* h) { return qfe_aq_erase_nvm(h, 3, 0x10, 0x1000, false, nullptr); },
       0x0702, 0x6000, 0, {0x10000300, 0x10}, A{0, 0}, {}},
      {"NVM update", [](qfe_hw* h) { return qfe_aq_update_nvm(h, 0, 0x20, 600, data, false, nullptr); },
       0x0703, 0x7600, 600, {0x02580000, 0x20}, {}, bytes(data, 600)},
      {"alternate write", [](qfe_hw* h) { return qfe_aq_alternate_write(h, 1, 2, 3, 4); },
       0x0900, 0x6000, 0, {1, 2}, A{3, 4}, {}},
      {"alternate write indirect", [](qfe_hw* h) { return qfe_aq_alternate_write_indirect(h, 0x10, 3, dwords); },
       0x0901, 0x7400, 12, {0x10, 3}, {}, bytes(dwords, 12)},
      {"alternate read", [](qfe_hw* h) { return qfe_aq_alternate_read(h, 5, &value32, 6, &value32b); },
       0x0902, 0x6000, 0, {5, 0}, A{6, 0}, {}},
      {"alternate read indirect", [](qfe_hw* h) { return qfe_aq_alternate_read_indirect(h, 0x20, 2, out); },
       0x0903, 0x7400, 8, {0x20, 2}, {}, std::vector<UINT8>(8)},
      {"alternate write done", [](qfe_hw* h) { return qfe_aq_alternate_write_done(h); },
       0x0904, 0x6000, 0, {0, 0}, A{0, 0}, {}},
      {"PHY abilities", [](qfe_hw* h) { return qfe_aq_get_phy_capabilities(h, &abilities, nullptr); },
       0x0600, 0x7200, 532, {0, 0}, {}, std::vector<UINT8>(532)},
      {"set PHY config", [](qfe_hw* h) { return qfe_aq_set_phy_config(h, &phy, nullptr); },
       0x0601, 0x6000, 0, {0x11223344, 0x55660308}, A{0x778899AA, 1}, {}},
      {"set MAC config", [](qfe_hw* h) { return qfe_aq_set_mac_config(h, 9728, true, 5, nullptr); },
       0x0603, 0x6000, 0, {0x002C2600, 0}, A{0, 0}, {}},
      {"restart autonegotiation", [](qfe_hw* h) { return qfe_aq_set_link_restart_an(h, nullptr); },
       0x0605, 0x6000, 0, {2, 0}, A{0, 0}, {}},
      {"link status with events", [](qfe_hw* h) { return qfe_aq_get_link_info(h, true, nullptr, nullptr); },
       0x0607, 0x6000, 0, {3, 0}, A{0, 0}, {}},
      {"link status", [](qfe_hw* h) { return qfe_aq_get_link_info(h, false, nullptr, nullptr); },
       0x0607, 0x6000, 0, {2, 0}, A{0, 0}, {}},
      {"PHY interrupt mask", [](qfe_hw* h) { return qfe_aq_set_phy_int_mask(h, 0x1234, nullptr); },
       0x0613, 0x6000, 0, {0, 0}, A{0x1234, 0}, {}},
      {"local advertisement", [](qfe_hw* h) { return qfe_aq_get_local_advt_reg(h, &value64, nullptr); },
       0x0614, 0x6000, 0, {0, 0}, A{0, 0}, {}},
      {"set local advertisement", [](qfe_hw* h) { return qfe_aq_set_local_advt_reg(h, 0xFFFFABCD12345678ull, nullptr); },
       0x0615, 0x6000, 0, {0x12345678, 0xABCD}, A{0, 0}, {}},
      {"partner advertisement", [](qfe_hw* h) { return qfe_aq_get_partner_advt(h, &value64, nullptr); },
       0x0616, 0x6000, 0, {0, 0}, A{0, 0}, {}},
      {"loopback modes", [](qfe_hw* h) { return qfe_aq_set_lb_modes(h, 4, nullptr); },
       0x0618, 0x6000, 0, {4, 0}, A{0, 0}, {}},
      {"PHY reset", [](qfe_hw* h) { return qfe_aq_set_phy_reset(h, nullptr); },
       0x0622, 0x6000, 0, {2, 0}, A{0, 0}, {}},
      {"write LAA", [](qfe_hw* h) { return qfe_aq_manage_laa(h, true, mac, nullptr); },
       0x0106, 0x6000, 0, {0x8000, 0x33221102}, A{0x5544, 0}, {}},
      {"read LAA", [](qfe_hw* h) { return qfe_get_mac_addr(h, mac); },
       0x0106, 0x6000, 0, {0, 0}, A{0, 0}, {}},
      {"HMC profile", [](qfe_hw* h) { return qfe_aq_get_hmc_resource_profile(h, &profile, &value8, nullptr); },
       0x0500, 0x6000, 0, {0, 0}, A{0, 0}, {}},
      {"set HMC profile", [](qfe_hw* h) { return qfe_aq_set_hmc_resource_profile(h, QFE_HMC_PROFILE_EQUAL, 5, nullptr); },
       0x0501, 0x6000, 0, {0x0503, 0}, A{0, 0}, {}},
      {"debug read", [](qfe_hw* h) { return qfe_aq_debug_read_register(h, 0x40, &value64, nullptr); },
       0xFF03, 0x6000, 0, {0, 0x40}, A{0, 0}, {}},
      {"debug write", [](qfe_hw* h) { return qfe_aq_debug_write_register(h, 0x40, 0x1122334455667788ull, nullptr); },
       0xFF04, 0x6000, 0, {0, 0x40}, A{0x11223344, 0x55667788}, {}},
      // The read list goes with the command but the descriptor does not flag it.
      {"debug read list", [](qfe_hw* h) { return qfe_aq_debug_read_register_sg(h, elements, 2, nullptr); },
       0xFF05, 0x6000, 16, {0, 0}, {}, {}},
      {"debug write list", [](qfe_hw* h) { return qfe_aq_debug_write_register_sg(h, elements, 2, nullptr); },
       0xFF06, 0x7400, 16, {0, 0}, {}, bytes(elements, 16)},
      {"debug modify", [](qfe_hw* h) { return qfe_aq_debug_modify_register(h, 0x40, 0xF0, 0x0F, &value32, nullptr); },
       0xFF07, 0x6000, 0, {0x40, 0}, A{0xF0, 0x0F}, {}},
      {"debug dump", [](qfe_hw* h) { return qfe_aq_debug_dump(h, 1, 2, 0x10000, 600, out, &size16, &value8, &value32, nullptr); },
       0xFF08, 0x7200, 600, {0x0201, 0x10000}, {}, std::vector<UINT8>(600)},
      {"switch configuration", [](qfe_hw* h) { return qfe_aq_get_switch_config(h, out, 512, nullptr); },
       0x0200, 0x7000, 512, {0, 0}, {}, std::vector<UINT8>(512)},
      {"VSI parameters", [](qfe_hw* h) { return qfe_aq_get_vsi_params(h, &vsi, nullptr); },
       0x0212, 0x7000, 128, {512, 0}, {}, std::vector<UINT8>(128)},
  };
  for (const Sent& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(out, 0, sizeof out);
    firmware().received.clear();
    // The firmware takes NVM commands only from the owner.
    firmware().resourceHeld = true;
    firmware().resourceAccess = QFE_RESOURCE_WRITE;
    const UINT16 slot = q().aq.asq.next_to_use;
    c.send(&q());
    ASSERT_EQ(firmware().received.size(), 1u);
    const sim::AqCommand& got = firmware().received[0];
    EXPECT_EQ(got.desc.opcode, c.opcode);
    EXPECT_EQ(got.desc.flags, c.flags);
    EXPECT_EQ(got.desc.datalen, c.datalen);
    EXPECT_EQ(got.desc.retval, 0u);
    EXPECT_EQ(got.desc.cookieHigh | got.desc.cookieLow, 0u);
    EXPECT_EQ(got.desc.params[0], c.params[0]);
    EXPECT_EQ(got.desc.params[1], c.params[1]);
    if (c.words) {
      EXPECT_EQ(got.desc.params[2], (*c.words)[0]);
      EXPECT_EQ(got.desc.params[3], (*c.words)[1]);
    } else {
      EXPECT_EQ(got.desc.bufferAddress(), q().aq.asq.r[slot].pa);  // the slot's own buffer
    }
    EXPECT_EQ(got.buffer, c.buffer);
  }
}

TEST_F(QfeCommands, BuildersRefuseMissingArgumentsWithoutSending) {
  UINT8 buffer[16];
  UINT16 size = 0;
  UINT32 value = 0;
  UINT8 count = 0;
  qfe_aq_hmc_profile profile{};
  const std::function<qfe_status_code(qfe_hw*)> refused[] = {
      [](qfe_hw* h) { return qfe_aq_send_driver_version(h, nullptr, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_request_resource(h, 1, 1, 0, nullptr, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_discover_capabilities(h, buffer, 16, &size, 0x000C, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_discover_capabilities(h, nullptr, 16, &size, 0x000A, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_read_nvm(h, 0, 0x1000000, 2, buffer, false, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_erase_nvm(h, 0, 0x1000000, 2, false, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_update_nvm(h, 0, 0x1000000, 2, buffer, false, nullptr); },
      [](qfe_hw* h) { return qfe_aq_update_nvm(h, 0, 0, 2, nullptr, false, nullptr); },
      [](qfe_hw* h) { return qfe_aq_alternate_write_indirect(h, 0, 1, nullptr); },
      [](qfe_hw* h) { return qfe_aq_alternate_read(h, 0, nullptr, 1, nullptr); },
      [](qfe_hw* h) { return qfe_aq_alternate_read_indirect(h, 0, 1, nullptr); },
      [](qfe_hw* h) { return qfe_aq_get_phy_capabilities(h, nullptr, nullptr); },
      [](qfe_hw* h) { return qfe_aq_set_phy_config(h, nullptr, nullptr); },
      [](qfe_hw* h) { return qfe_aq_set_mac_config(h, 0, true, 0, nullptr); },
      [](qfe_hw* h) { return qfe_aq_get_local_advt_reg(h, nullptr, nullptr); },
      [](qfe_hw* h) { return qfe_aq_get_partner_advt(h, nullptr, nullptr); },
      [](qfe_hw* h) { return qfe_aq_manage_laa(h, false, nullptr, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_get_hmc_resource_profile(h, &profile, nullptr, nullptr); },
      [](qfe_hw* h) { return qfe_aq_debug_read_register(h, 0, nullptr, nullptr); },
      [](qfe_hw* h) { return qfe_aq_debug_read_register_sg(h, nullptr, 1, nullptr); },
      [](qfe_hw* h) { return qfe_aq_debug_write_register_sg(h, nullptr, 1, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_debug_dump(h, 0, 0, 0, 0, buffer, nullptr, nullptr, nullptr, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_debug_dump(h, 0, 0, 0, 16, nullptr, nullptr, &count, &value, nullptr); },
      [](qfe_hw* h) { return qfe_aq_get_switch_config(h, nullptr, 512, nullptr); },
      [](qfe_hw* h) { return qfe_aq_get_vsi_params(h, nullptr, nullptr); },
  };
  for (size_t i = 0; i < std::size(refused); ++i) {
    EXPECT_EQ(refused[i](&q()), QFE_ERR_PARAM) << "case " << i;
  }
  EXPECT_TRUE(firmware().received.empty());
}

TEST_F(QfeCommands, AnswersReachTheirOutputs) {
  qfe_hw* h = &q();
  UINT16 fwMajor = 0, fwMinor = 0, apiMajor = 0, apiMinor = 0;
  ASSERT_EQ(qfe_aq_get_firmware_version(h, &fwMajor, &fwMinor, &apiMajor, &apiMinor, nullptr), QFE_SUCCESS);
  EXPECT_EQ(fwMajor * 100 + fwMinor, 433);
  EXPECT_EQ(apiMajor * 10 + apiMinor, 10);

  // A busy resource still tells how long it is held.
  UINT64 timeout = 0;
  firmware().busyUntil = machine.clock().now() + sim::kSecond;
  firmware().busyTimeoutMs = 777;
  EXPECT_EQ(qfe_aq_request_resource(h, 1, 1, 0, &timeout, nullptr), QFE_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(timeout, 777u);
  firmware().busyUntil = 0;
  EXPECT_EQ(qfe_aq_request_resource(h, 1, 1, 0, &timeout, nullptr), QFE_SUCCESS);
  EXPECT_EQ(timeout, 3000u);
  EXPECT_EQ(qfe_aq_release_resource(h, 1, 0, nullptr), QFE_SUCCESS);

  firmware().altRam[5] = 0xCAFE;
  UINT32 first = 0, second = 0x1234;
  ASSERT_EQ(qfe_aq_alternate_read(h, 5, &first, 0xFFFFFFFF, &second), QFE_SUCCESS);
  EXPECT_EQ(first, 0xCAFEu);
  EXPECT_EQ(second, 0x1234u);  // no second address, no second value

  firmware().debugRegisters[0x40] = 0x00000001000000F5ull;
  UINT64 value = 0;
  ASSERT_EQ(qfe_aq_debug_read_register(h, 0x40, &value, nullptr), QFE_SUCCESS);
  EXPECT_EQ(value, 0x00000001000000F5ull);
  UINT32 modified = 0;
  ASSERT_EQ(qfe_aq_debug_modify_register(h, 0x40, 0xF0, 0x0A, &modified, nullptr), QFE_SUCCESS);
  EXPECT_EQ(modified, 0x0Fu);

  // The link record: the previous kept, events noted, the stale flag cleared.
  firmware().on(0x0607, [](const sim::AqCommand& c, sim::AqReply& r) {
    r.desc.params[0] = c.desc.params[0] | 7u << 16 | 0x10u << 24;  // PHY type 7 (SFI), 40 Gb/s
    r.desc.params[1] = 0x000201;                                     // link up, AN info 2
  });
  hw(handle).phy.get_link_info = true;
  EXPECT_TRUE(qfe_get_link_status(h));
  EXPECT_FALSE(h->phy.get_link_info);
  EXPECT_TRUE(h->phy.link_info.lse_enable);
  EXPECT_EQ(h->phy.link_info.phy_type, QFE_PHY_TYPE_SFI);
  EXPECT_EQ(h->phy.link_info.an_info, 2u);
  EXPECT_EQ(qfe_get_link_speed(h), QFE_LINK_SPEED_UNKNOWN);  // the SFI type has no speed here
  EXPECT_EQ(qfe_get_media_type(h), QFE_MEDIA_TYPE_UNKNOWN);
  struct Speed {
    UINT32 type;
    qfe_aq_link_speed speed;
    qfe_media_type media;
  };
  const Speed speeds[] = {{1, QFE_LINK_SPEED_1GB, QFE_MEDIA_TYPE_BACKPLANE},
                          {10, QFE_LINK_SPEED_40GB, QFE_MEDIA_TYPE_BASET},
                          {17, QFE_LINK_SPEED_100MB, QFE_MEDIA_TYPE_BASET},
                          {21, QFE_LINK_SPEED_10GB, QFE_MEDIA_TYPE_FIBER},
                          {27, QFE_LINK_SPEED_UNKNOWN, QFE_MEDIA_TYPE_UNKNOWN}};
  for (const Speed& s : speeds) {
    h->phy.link_info.phy_type = static_cast<qfe_aq_phy_type>(s.type);
    EXPECT_EQ(qfe_get_link_speed(h), s.speed) << s.type;
    EXPECT_EQ(qfe_get_media_type(h), s.media) << s.type;
  }

  UINT8 mac[6] = {};
  firmware().on(0x0106, [](const sim::AqCommand&, sim::AqReply& r) {
    r.desc.params[1] = 0x33221102;
    r.desc.params[2] = 0x5544;
  });
  ASSERT_EQ(qfe_get_mac_addr(h, mac), QFE_SUCCESS);
  EXPECT_EQ(mac[0], 0x02);
  EXPECT_EQ(mac[5], 0x55);
}

// The firmware's element counts are not trusted beyond what it returned.
TEST_F(QfeCommands, CapabilitiesAreParsedWithinTheReturnedLength) {
  qfe_hw* h = &q();
  firmware().functionCapabilities = {{65, 9, 0, 0}, {66, 9, 0, 0}};
  firmware().reportedCapabilityCount = 40;
  std::vector<UINT8> buffer(2 * 32);
  UINT16 returned = 0;
  // Parsed as the firmware counts them, 40 elements would be read from a 64-byte buffer.
  ASSERT_EQ(qfe_aq_discover_capabilities(h, buffer.data(), static_cast<UINT16>(buffer.size()), &returned, 0x000A,
                                         nullptr),
            QFE_SUCCESS);
  EXPECT_EQ(returned, 64u);
  EXPECT_EQ(h->func_caps.num_tx_qp, 9u);

  // Elements of RSS, LED and SDP pins: the table size follows the LUT bit,
  // pins from 30 up are not ours.
  firmware().reportedCapabilityCount.reset();
  firmware().deviceCapabilities = {{64, 512, 9}, {97, 1, 0, 29}, {97, 1, 0, 30}, {98, 1, 0, 31}, {24, 1, 0xF, 4}};
  std::vector<UINT8> list(5 * 32);
  registers().set(0x1C0AC0, 1u << 16);
  ASSERT_EQ(qfe_aq_discover_capabilities(h, list.data(), static_cast<UINT16>(list.size()), &returned, 0x000B,
                                         nullptr),
            QFE_SUCCESS);
  EXPECT_EQ(h->dev_caps.rss_table_size, 512u);
  EXPECT_EQ(h->dev_caps.rss_table_entry_width, 9u);
  EXPECT_TRUE(h->dev_caps.led[29]);
  EXPECT_TRUE(h->dev_caps.dcb);
  EXPECT_EQ(h->dev_caps.enabled_tcmap, 0xFu);
  EXPECT_EQ(h->dev_caps.maxtc, 4u);
}

TEST_F(QfeCommands, TheSwitchConfigurationKeepsOnlyTheElementsReturned) {
  // A header that reports more elements than the firmware sent.
  firmware().reportedSwitchElements = 30;
  firmware().switchElements.push_back({99, 700, 0, 0});
  ASSERT_EQ(_OxlQfeGetSwitchConfiguration(handle), 0u);
  EXPECT_TRUE(logged("header: 30 reported 4 total"));
  EXPECT_FALSE(logged("unknown element type=0 "));  // no element beyond the four returned
  EXPECT_TRUE(logged("\t unknown element type=99 seid=700"));
  const auto* header = static_cast<const UINT8*>(qfe(handle).SwitchConfig);
  ASSERT_NE(header, nullptr);
  // A VSI that cannot be read makes the result 7 and the walk goes on.
  firmware().vsis.clear();
  firmware().reportedSwitchElements.reset();
  firmware().switchElements = {{19, 600, 16, 0}, {1, 3, 0, 0}};
  EXPECT_EQ(_OxlQfeGetSwitchConfiguration(handle), kAqFailed);
  EXPECT_EQ(qfe(handle).MacSeid, 3u);
  // No element, no copy.
  firmware().switchElements.clear();
  EXPECT_EQ(_OxlQfeGetSwitchConfiguration(handle), 0u);
  EXPECT_EQ(qfe(handle).SwitchConfig, nullptr);
}

TEST_F(QfeCommands, TheHardwareIsConfiguredForTheFunctionAndItsNvmAutoload) {
  qfe_hw* h = &q();
  h->pf_id = 1;
  EXPECT_EQ(qfe_configure_hw(h), QFE_SUCCESS);
  EXPECT_EQ(registers().value(0xC0804), 0x10001u);
  EXPECT_EQ(registers().value(0xC0C04), 1u);
  EXPECT_EQ(registers().value(0xC0B04), 0x80000000u);
  EXPECT_EQ(registers().value(0x442F0) & 0xF, 1u);
  EXPECT_EQ(registers().value(0x246280), 2u);
  registers().set(0xB6100, 1u << 5 | 1u);  // autoload not done
  registers().set(0x246280, 0);
  EXPECT_EQ(qfe_configure_hw(h), QFE_ERR_NVM);
  EXPECT_EQ(registers().value(0x246280), 0u);
  EXPECT_TRUE(logged("qfe_configure_hw: NVM Autoload failed : Error Configuring HW"));
}

TEST_F(QfeCommands, FilterControlIsValidatedAgainstTheHardwaresSpace) {
  qfe_hw* h = &q();
  registers().set(0x1C0AC0, 0xFFFE0000);
  qfe_filter_control_settings s{};
  s.pe_filt_num = QFE_HASH_FILTER_SIZE_2K;
  s.pe_cntx_num = QFE_DMA_CNTX_SIZE_1K;
  s.hash_lut_size = QFE_HASH_LUT_SIZE_512;
  s.enable_fdir = true;
  ASSERT_EQ(qfe_set_filter_control(h, &s), QFE_SUCCESS);
  EXPECT_EQ(registers().value(0x1C0AC0), 0xFFFE0000u | 1u | 1u << 5 | 1u << 16 | 1u << 17);
  struct Case {
    qfe_filter_control_settings settings;
    qfe_status_code status;
  };
  qfe_filter_control_settings tooMany{};
  tooMany.fcoe_filt_num = QFE_HASH_FILTER_SIZE_64K;
  qfe_filter_control_settings tooLarge{};
  tooLarge.fcoe_filt_num = QFE_HASH_FILTER_SIZE_2K;  // 512 + 2048 beyond the 2048 the hardware has
  const Case cases[] = {{tooMany, QFE_ERR_PARAM}, {tooLarge, QFE_ERR_INVALID_SIZE}};
  for (const Case& c : cases) {
    qfe_filter_control_settings settings = c.settings;
    EXPECT_EQ(qfe_set_filter_control(h, &settings), c.status);
  }
  EXPECT_EQ(qfe_set_filter_control(h, nullptr), QFE_ERR_PARAM);
}

TEST_F(QfeCommands, TheAltRamSetUpRunsOnFunctionZeroInFlex10Mode) {
  qfe_hw* h = &q();
  EXPECT_EQ(qfe_init_mfp_altram(h, 0), QFE_ERR_CONFIG);
  EXPECT_EQ(qfe_init_mfp_altram(h, 1), QFE_SUCCESS);  // Flex10 off: nothing sent
  EXPECT_TRUE(firmware().received.empty());
  h->pf_id = 1;
  registers().set(0xBE4C0, 0x2);
  EXPECT_EQ(qfe_init_mfp_altram(h, 1), QFE_SUCCESS);
  EXPECT_TRUE(firmware().received.empty());
  h->pf_id = 0;
  const UINT64 start = machine.clock().now();
  ASSERT_EQ(qfe_init_mfp_altram(h, 1), QFE_SUCCESS);
  // Two functions' outer-VLAN priorities, the done command, a core reset.
  EXPECT_EQ(firmware().altRam[41], 0x80000001u);
  EXPECT_EQ(firmware().altRam[38], 0x80000000u);
  EXPECT_EQ(firmware().altRam[71], 0x80000002u);
  EXPECT_EQ(firmware().altRam[68], 0x80000000u);
  EXPECT_EQ(firmware().altRamWritesDone, 1u);
  EXPECT_EQ(platform.pf0.device->coreResets, 1u);
  EXPECT_GE(machine.clock().now() - start, 1200 * sim::kMillisecond);
  EXPECT_TRUE(logged("qfe_init_mfp_altram: wait for CoreR done #"));
  // The queue came back after the reset.
  EXPECT_EQ(qfe_aq_alternate_write_done(h), QFE_SUCCESS);
  // A core reset that never ends: 102 waits of 50 ms.
  platform.pf0.device->options.resetStuck = true;
  EXPECT_EQ(qfe_init_mfp_altram(h, 1), QFE_ERR_TIMEOUT);
  EXPECT_TRUE(logged("qfe_init_mfp_altram: wait for Reset done timeout"));
}

TEST_F(QfeCommands, LedPinsOfThePortTakeTheMode) {
  qfe_hw* h = &q();
  h->func_caps.led[2] = true;
  h->func_caps.led[3] = true;
  registers().set(0x88108, 0x0);       // pin 2, port 0
  registers().set(0x8810C, 0x1);       // pin 3, port 1
  registers().set(0x88110, 0x0);       // pin 4, not an LED
  EXPECT_EQ(qfe_led_set(h, 0x1B), QFE_SUCCESS);
  EXPECT_EQ(registers().value(0x88108), 0xB000u);
  EXPECT_EQ(registers().value(0x8810C), 0x1u);
  EXPECT_EQ(registers().value(0x88110), 0x0u);
  EXPECT_EQ(qfe_led_get(h), 0u);
}

TEST_F(QfeCommands, MacAddressesAndThePacketTypeTableAreChecked) {
  OxlEnableDebugPrint(kQfeMessages);
  const UINT8 multicast[6] = {0x01, 0, 0, 0, 0, 1};
  const UINT8 zeros[6] = {};
  const UINT8 good[6] = {0x02, 0, 0, 0, 0, 1};
  EXPECT_EQ(qfe_validate_mac_addr(multicast), QFE_ERR_INVALID_MAC_ADDR);
  EXPECT_EQ(qfe_validate_mac_addr(zeros), QFE_ERR_INVALID_MAC_ADDR);
  EXPECT_EQ(qfe_validate_mac_addr(good), QFE_SUCCESS);
  EXPECT_TRUE(logged("qfe_validate_mac_addr: MAC address is multicast"));
  EXPECT_TRUE(logged("qfe_validate_mac_addr: MAC address is all zeros"));
  qfe_internally_validate_ptype_table();
  EXPECT_TRUE(logged("qfe_internally_validate_ptype_table: Table size:  0x100"));
  EXPECT_FALSE(logged("contains ptype"));
  // A few rows of the table's construction.
  EXPECT_EQ(qfe_ptype_lookup[2].inner_prot, 5u);
  EXPECT_EQ(qfe_ptype_lookup[22].outer_frag, 1u);
  EXPECT_EQ(qfe_ptype_lookup[25].known, 0u);
  EXPECT_EQ(qfe_ptype_lookup[90].payload_layer, 2u);
  EXPECT_EQ(qfe_ptype_lookup[92].payload_layer, 3u);
  EXPECT_EQ(qfe_ptype_lookup[29].tunnel_end_frag, 1u);
  EXPECT_EQ(qfe_ptype_lookup[153].outer_ip_ver, 1u);
  EXPECT_EQ(qfe_ptype_lookup[154].known, 0u);
}

}  // namespace
}  // namespace oxltest
