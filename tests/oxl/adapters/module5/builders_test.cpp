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

// One table row: a builder call and the descriptor the firmware must have taken from it. Rows are
// filled by position, so reordering the fields would shift the values in both tables; a new field
// belongs at the end with a default, as cookies has.
struct Sent {
  const char* name;
  std::function<qfe_status_code(qfe_hw*)> send;
  // Identifies the command. Several rows may share one, as the link status pair does with 0x0607,
  // and then only the parameters tell them apart.
  UINT16 opcode;
  // Compared as a whole word. Across the two tables, rows with an attached buffer have bit 0x1000
  // except the debug read list, and lengths above 512 add 0x0200: 512 bytes of switch
  // configuration give 0x7000, while 532 bytes of PHY abilities give 0x7200.
  UINT16 flags;
  UINT16 datalen;
  // Packed as 32-bit values with the first byte lowest. The NVM read of 100 bytes from module 3
  // with the last flag set gives 0x00640301: length 0x64 in the high half, module 3 in the second
  // byte, flag 1 in the lowest. The offset 0x123456 fills the second dword.
  std::array<UINT32, 2> params;     // the first two parameter dwords
  // An empty {} in a row means no value, not two zeros, and switches expectSent to checking the
  // buffer address instead. Rows without a buffer must therefore spell out A{0, 0} even when both
  // words are zero.
  std::optional<std::array<UINT32, 2>> words;  // the last two, when no buffer is attached
  // For commands that fetch data this is a run of zeros as long as the request, because the
  // caller's zeroed output area is what travels with the command.
  std::vector<UINT8> buffer;        // the buffer bytes the firmware read (when it carries one)
  // Left out by nearly every row, which then demands zero cookies. The two messages to a VF set
  // them: message code 0x11 is expected in the high cookie and status 0x22 in the low one.
  std::array<UINT32, 2> cookies{};  // cookie high and low
};

// Fixture that opens function 0 on the simulated machine and starts each test with an empty
// command record and log. Tests either script the firmware's state and replies and look at
// outputs, or hand rows to expectSent and look at what was sent.
class QfeCommands : public QfeTest {
 protected:
  // One builder's command as the firmware took it.
  void expectSent(const Sent& c) {
    // Adds the row's name to any failure below. The ASSERT further down leaves only this helper,
    // so the calling loop still goes on to the next row.
    SCOPED_TRACE(c.name);
    // Emptied for each row, so the size check proves that this one builder sent exactly one
    // command and element 0 belongs to it.
    firmware().received.clear();
    // The firmware takes NVM commands only from the owner.
    firmware().resourceHeld = true;
    // Set again before every row, so that an earlier one, such as the resource request or release,
    // cannot decide whether the NVM commands after it are accepted.
    firmware().resourceAccess = QFE_RESOURCE_WRITE;
    // Must be read before the send: it is the ring index the next command will occupy, and posting
    // the command moves it on. Read afterwards, it would point at the wrong slot's buffer.
    const UINT16 slot = q().aq.asq.next_to_use;
    // The returned status is not looked at here; only the sent command counts. Status and outputs
    // are covered by the tests that script the firmware's answers.
    c.send(&q());
    // Fatal rather than a plain expectation, since element 0 is read next and would be out of
    // range if the builder had sent nothing.
    ASSERT_EQ(firmware().received.size(), 1u);
    const sim::AqCommand& got = firmware().received[0];
    EXPECT_EQ(got.desc.opcode, c.opcode);
    EXPECT_EQ(got.desc.flags, c.flags);
    EXPECT_EQ(got.desc.datalen, c.datalen);
    // The firmware reports its result in this field, so the request must leave with it cleared,
    // also when the ring slot has been used before.
    EXPECT_EQ(got.desc.retval, 0u);
    EXPECT_EQ(got.desc.cookieHigh, c.cookies[0]);
    EXPECT_EQ(got.desc.cookieLow, c.cookies[1]);
    EXPECT_EQ(got.desc.params[0], c.params[0]);
    EXPECT_EQ(got.desc.params[1], c.params[1]);
    // The last two dwords serve two purposes: plain parameters for a direct command, or the DMA
    // address of the attached buffer. The address depends on the slot, so it cannot be a constant
    // in the table.
    if (c.words) {
      EXPECT_EQ(got.desc.params[2], (*c.words)[0]);
      EXPECT_EQ(got.desc.params[3], (*c.words)[1]);
    } else {
      EXPECT_EQ(got.desc.bufferAddress(), q().aq.asq.r[slot].pa);  // the slot's own buffer
    }
    // Compares length as well as content. A command without a buffer must show an empty vector, so
    // a builder that attached one by mistake fails here too.
    EXPECT_EQ(got.buffer, c.buffer);
  }

  // The ASSERTs stop the test body from running if the driver does not start or the function does
  // not open, so the tests may use the handle without checking it.
  void SetUp() override {
    ASSERT_EQ(startLogged(), 0u);
    handle = openPf0(QFE_INIT_SHADOW_RAM);
    ASSERT_NE(handle, nullptr);
    // Drops whatever opening the function sent. The tests that expect nothing to be received rely
    // on starting from an empty record, and clearing the log does the same for the message checks.
    firmware().received.clear();
    clearLog();
  }
  // Looked up through the handle at each call, so it may be used only after SetUp has opened the
  // function.
  qfe_hw& q() { return hw(handle); }
  OXL_ADAPTER_HANDLE handle = nullptr;
};

// Runs the general, NVM, alternate RAM, PHY, HMC and debug builders through expectSent. The
// arguments and outputs are static because the row lambdas capture nothing, and a captureless
// lambda may name only variables with static storage.
TEST_F(QfeCommands, EveryBuilderSendsItsDescriptorByteForByte) {
  static UINT8 data[600];
  // Because 7 is odd, the pattern repeats only after 256 bytes: data[36] is 252 and data[37] wraps
  // to 3. A buffer that was shifted, or cut and padded with zeros, therefore does not compare
  // equal.
  for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<UINT8>(i * 7);
  static UINT32 dwords[3] = {0x11111111, 0x22222222, 0x33333333};
  static UINT8 mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  // Sized for the largest fetch in the table, the 1536 bytes of the function capability list. The
  // other rows that use it ask for less.
  static UINT8 out[1536];
  static UINT16 size16;
  static UINT32 value32, value32b;
  static UINT64 value64;
  static UINT8 value8;
  static qfe_aq_hmc_profile profile;
  static qfe_aq_get_phy_abilities_resp abilities;
  // Each element takes 8 bytes, so the two list commands carry a data length of 16.
  static qfe_aqc_debug_reg_sg_element_data elements[2] = {{0x40, 1}, {0x44, 2}};
  // Four different numbers make the byte order visible: they are expected as 0x04030201, the first
  // member in the lowest byte.
  static qfe_driver_version version{1, 2, 3, 4};
  // These members go straight into the descriptor instead of a buffer. The second dword is
  // expected as 0x55660308: 8 in the lowest byte, 3 above it and 0x5566 in the high half.
  static qfe_aqc_set_phy_config phy{0x11223344, 8, 3, 0x5566, 0x778899AA, 1, {}};
  static qfe_vsi_context vsi;
  // The static outlives one run of the test, so it is reset in case the test is repeated in the
  // same process. SEID 512 is then expected in the first parameter dword.
  vsi = qfe_vsi_context{};
  vsi.seid = 512;
  // Copies the bytes when the table is built, before any command is sent, so the expectation
  // cannot follow later changes to the source.
  auto bytes = [](const void* p, size_t n) {
    return std::vector<UINT8>(static_cast<const UINT8*>(p), static_cast<const UINT8*>(p) + n);
  };
  using A = std::array<UINT32, 2>;
  // Some packings worth tracing. Frame size 9728 is 0x2600 and pacing 5 shifted by 3 plus the CRC
  // bit 4 is 0x2C, giving 0x002C2600. The MAC 02 11 22 33 44 55 becomes 0x33221102 and 0x5544,
  // first byte lowest. The debug write sends its 64-bit value high half first, 0x11223344 then
  // 0x55667788, whereas the local advertisement goes low half first and loses its top 16 bits:
  // 0xFFFFABCD12345678 becomes 0x12345678 and 0xABCD.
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
    // Several rows share this output area and expect it to reach the firmware as zeros. An answer
    // left by an earlier row could otherwise appear in a later row's buffer.
    std::memset(out, 0, sizeof out);
    expectSent(c);
  }
}

// Each row calls a builder with an argument it must reject before touching the queue. Where a
// builder has several conditions, separate rows break them one at a time with the other arguments
// valid, so a dropped check is not hidden by another.
TEST_F(QfeCommands, BuildersRefuseMissingArgumentsWithoutSending) {
  UINT8 buffer[16];
  UINT16 size = 0;
  UINT32 value = 0;
  UINT8 count = 0;
  qfe_aq_hmc_profile profile{};
  // The three NVM rows with offset 0x1000000 use the first value that no longer fits in 24 bits,
  // together with a valid length of 2, so only the offset can cause the refusal. Opcode 0x000C
  // lies just beyond the two capability lists, 0x000A and 0x000B. The lambdas that capture do so
  // by reference, so the locals above must outlive this array.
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
  // The rows have no names, so a failure reports the position in the array, counted from 0.
  for (size_t i = 0; i < std::size(refused); ++i) {
    EXPECT_EQ(refused[i](&q()), QFE_ERR_PARAM) << "case " << i;
  }
  // One check after the loop is enough: nothing clears the record in between, so a command sent by
  // any of the rows would still be in it.
  EXPECT_TRUE(firmware().received.empty());
}

// The switch, VSI, filter, bandwidth, DCB and LLDP commands, each from its
// parameter block. The three promiscuous-mode builders share one opcode.
TEST_F(QfeCommands, SwitchAndFilterBuildersSendTheirBlocksByteForByte) {
  static UINT8 out[1536];
  static UINT8 data[600];
  // Starts 3, 14, 25, 36 and again repeats only after 256 bytes, since 11 is odd. The multicast
  // E-tag row uses just the first four of these bytes for its two 16-bit tags.
  for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<UINT8>(i * 11 + 3);
  static UINT8 mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  static UINT16 u16;
  static UINT8 u8;
  static bool flag;
  static qfe_control_filter_stats stats;
  // Elements are 16 bytes, so 33 of them make 528, just past the 512 bytes at which the expected
  // flags change from 0x7000 to 0x7200.
  static qfe_aqc_switch_resource_alloc_element_resp resources[33];
  // Again 16 bytes each: 32 elements fill exactly 512 bytes and go out with flags 0x7400, the 33rd
  // makes 528 and adds 0x0200. The pair of rows pins both sides of that limit.
  static qfe_aqc_add_macvlan_element_data macvlans[33];
  static qfe_aqc_remove_macvlan_element_data removals[1];
  // The same limit with 8-byte elements: 64 make 512 bytes and 65 make 520. The add row takes the
  // lower side and the remove row the upper.
  static qfe_aqc_add_remove_vlan_element_data vlans[65];
  // At 64 bytes each, two elements make 128 bytes and nine make 576, so the add and remove rows
  // fall on different sides of 512.
  static qfe_aqc_add_remove_cloud_filters_element_data clouds[9];
  static qfe_aqc_configure_vsi_ets_sla_bw_data ets;
  static qfe_aqc_configure_vsi_tc_bw_data tc;
  static qfe_aqc_query_vsi_bw_config_resp vsiBw;
  static qfe_aqc_query_vsi_ets_sla_config_resp vsiEts;
  static qfe_aqc_configure_switching_comp_ets_bw_limit_data compEts;
  static qfe_aqc_configure_switching_comp_bw_config_data compBw;
  static qfe_aqc_query_switching_comp_ets_config_resp compEtsQuery;
  static qfe_aqc_query_port_ets_config_resp port;
  static qfe_aqc_query_switching_comp_bw_config_resp compBwQuery;
  static qfe_vsi_context vsi;
  // Reset because the add VSI row changes this context. For the same reason the update row must
  // stay ahead of the add row: it expects SEID 512, which the add replaces.
  vsi = qfe_vsi_context{};
  vsi.seid = 512;
  // For the add command these pack in pairs: uplink 2 and connection type 1 give 0x00010002, VF
  // number 3 and flags 0x44 give 0x00440003.
  vsi.uplink_seid = 2;
  vsi.connection_type = 1;
  vsi.vf_num = 3;
  vsi.flags = 0x44;
  // Makes the 128-byte information block differ from zero, so a builder that attached an empty
  // block would fail the add and update rows.
  vsi.info.pvid = 0x0ABC;
  // Each block gets its own seed, so its first byte differs from the others': seed 4 gives 4, 11,
  // 18. A builder that attached the wrong block would not match.
  auto fill = [](void* p, size_t n, UINT8 seed) {
    for (size_t i = 0; i < n; ++i) static_cast<UINT8*>(p)[i] = static_cast<UINT8>(seed + i * 7);
  };
  // The fills have to come before the table, because bytes() copies the blocks while the table is
  // being built. Filled later, the rows would expect zeros.
  fill(macvlans, sizeof macvlans, 1);
  fill(vlans, sizeof vlans, 2);
  fill(clouds, sizeof clouds, 3);
  fill(&ets, sizeof ets, 4);
  fill(&tc, sizeof tc, 5);
  fill(&compEts, sizeof compEts, 6);
  fill(&compBw, sizeof compBw, 7);
  auto bytes = [](const void* p, size_t n) {
    return std::vector<UINT8>(static_cast<const UINT8*>(p), static_cast<const UINT8*>(p) + n);
  };
  // The zero-filled request area expected for queries, n bytes long.
  auto none = [](size_t n) { return std::vector<UINT8>(n); };
  using A = std::array<UINT32, 2>;
  // In the 0x0254 rows the high half selects the bits to change and the low half gives their
  // values: unicast on with multicast off is 0x00030001, and switching broadcast off is
  // 0x00040000, not zero. The MAC/VLAN rows carry the count in the low half and SEID 0x200 with
  // bit 15 set in the high half, so 32 filters give 0x82000020; the cloud filter rows leave bit 15
  // clear. The LLDP rows shift the bridge type by 2, so bridge 1 with MIB type 2 gives 6.
  const Sent cases[] = {
      {"add statistics", [](qfe_hw* h) { return qfe_aq_add_statistics(h, 0x10, 5, &u16, nullptr); },
       0x0201, 0x6000, 0, {0x00050010, 0}, A{0, 0}, {}},
      {"remove statistics", [](qfe_hw* h) { return qfe_aq_remove_statistics(h, 0x10, 5, 7, nullptr); },
       0x0202, 0x6000, 0, {0x00050010, 7}, A{0, 0}, {}},
      {"port parameters", [](qfe_hw* h) { return qfe_aq_set_port_parameters(h, 0x21, true, false, true, nullptr); },
       0x0203, 0x6000, 0, {0x00210005, 0}, A{0, 0}, {}},
      {"switch resources", [](qfe_hw* h) { return qfe_aq_get_switch_resource_alloc(h, &u8, resources, 33, nullptr); },
       0x0204, 0x7200, 528, {0, 0}, {}, none(528)},
      {"update VSI", [](qfe_hw* h) { return qfe_aq_update_vsi_params(h, &vsi, nullptr); },
       0x0211, 0x7400, 128, {512, 0}, {}, bytes(&vsi.info, 128)},
      // The completion gives the context the new VSI's SEID.
      {"add VSI", [](qfe_hw* h) { return qfe_aq_add_vsi(h, &vsi, nullptr); },
       0x0210, 0x7400, 128, {0x00010002, 0x00440003}, {}, bytes(&vsi.info, 128)},
      {"promiscuous", [](qfe_hw* h) { return qfe_aq_set_vsi_promiscuous(h, 0x200, true, false, nullptr); },
       0x0254, 0x6000, 0, {0x00030001, 0x200}, A{0, 0}, {}},
      {"all multicast", [](qfe_hw* h) { return qfe_aq_set_vsi_promiscuous(h, 0x200, false, true, nullptr); },
       0x0254, 0x6000, 0, {0x00030002, 0x200}, A{0, 0}, {}},
      {"broadcast", [](qfe_hw* h) { return qfe_aq_set_vsi_broadcast(h, 0x200, true, nullptr); },
       0x0254, 0x6000, 0, {0x00040004, 0x200}, A{0, 0}, {}},
      {"no broadcast", [](qfe_hw* h) { return qfe_aq_set_vsi_broadcast(h, 0x200, false, nullptr); },
       0x0254, 0x6000, 0, {0x00040000, 0x200}, A{0, 0}, {}},
      {"default VSI", [](qfe_hw* h) { return qfe_aq_set_default_vsi(h, 0x200, nullptr); },
       0x0254, 0x6000, 0, {0x00080008, 0x200}, A{0, 0}, {}},
      {"port virtualizer", [](qfe_hw* h) { return qfe_aq_add_pvirt(h, 3, 2, 0x200, &u16); },
       0x0220, 0x6000, 0, {0x00020003, 0x200}, A{0, 0}, {}},
      {"VEB", [](qfe_hw* h) { return qfe_aq_add_veb(h, 2, 0x200, 0x0F, true, &u16, nullptr); },
       0x0230, 0x6000, 0, {0x02000002, 0x000F0002}, A{0, 0}, {}},
      {"floating VEB", [](qfe_hw* h) { return qfe_aq_add_veb(h, 0, 0, 1, false, &u16, nullptr); },
       0x0230, 0x6000, 0, {0, 0x00010005}, A{0, 0}, {}},
      {"VEB parameters", [](qfe_hw* h) { return qfe_aq_get_veb_parameters(h, 0x300, &u16, &flag, nullptr, nullptr, nullptr, nullptr); },
       0x0232, 0x6000, 0, {0x300, 0}, A{0, 0}, {}},
      {"delete element", [](qfe_hw* h) { return qfe_aq_delete_element(h, 0x300, nullptr); },
       0x0243, 0x6000, 0, {0x300, 0}, A{0, 0}, {}},
      {"32 MAC/VLAN filters", [](qfe_hw* h) { return qfe_aq_add_macvlan(h, 0x200, macvlans, 32, nullptr); },
       0x0250, 0x7400, 512, {0x82000020, 0}, {}, bytes(macvlans, 512)},
      {"33 MAC/VLAN filters", [](qfe_hw* h) { return qfe_aq_add_macvlan(h, 0x200, macvlans, 33, nullptr); },
       0x0250, 0x7600, 528, {0x82000021, 0}, {}, bytes(macvlans, 528)},
      {"remove MAC/VLAN", [](qfe_hw* h) { return qfe_aq_remove_macvlan(h, 0x200, removals, 1, nullptr); },
       0x0251, 0x7400, 16, {0x82000001, 0}, {}, bytes(removals, 16)},
      {"64 VLANs", [](qfe_hw* h) { return qfe_aq_add_vlan(h, 0x200, vlans, 64, nullptr); },
       0x0252, 0x7400, 512, {0x82000040, 0}, {}, bytes(vlans, 512)},
      {"65 VLANs removed", [](qfe_hw* h) { return qfe_aq_remove_vlan(h, 0x200, vlans, 65, nullptr); },
       0x0253, 0x7600, 520, {0x82000041, 0}, {}, bytes(vlans, 520)},
      {"tag to a queue", [](qfe_hw* h) { return qfe_aq_add_tag(h, true, 0x200, 0x1234, 7, &u16, nullptr, nullptr); },
       0x0255, 0x6000, 0, {0x02000001, 0x00071234}, A{0, 0}, {}},
      {"tag", [](qfe_hw* h) { return qfe_aq_add_tag(h, false, 0x200, 0x1234, 7, nullptr, nullptr, nullptr); },
       0x0255, 0x6000, 0, {0x02000000, 0x1234}, A{0, 0}, {}},
      {"remove tag", [](qfe_hw* h) { return qfe_aq_remove_tag(h, 0x200, 0x1234, nullptr, &u16, nullptr); },
       0x0256, 0x6000, 0, {0x12340200, 0}, A{0, 0}, {}},
      {"update tag", [](qfe_hw* h) { return qfe_aq_update_tag(h, 0x200, 0x1234, 0x5678, nullptr, nullptr, nullptr); },
       0x0259, 0x6000, 0, {0x12340200, 0x5678}, A{0, 0}, {}},
      {"multicast E-tags", [](qfe_hw* h) { return qfe_aq_add_mcast_etag(h, 0x40, 0x99, 2, data, nullptr, nullptr, nullptr); },
       0x0257, 0x7400, 4, {0x00990040, 2}, {}, bytes(data, 4)},
      {"remove multicast E-tag", [](qfe_hw* h) { return qfe_aq_remove_mcast_etag(h, 0x40, 0x99, nullptr, nullptr, nullptr); },
       0x0258, 0x6000, 0, {0x00990040, 0}, A{0, 0}, {}},
      {"control filter", [](qfe_hw* h) { return qfe_aq_add_rem_control_packet_filter(h, mac, 0x88CC, 3, 0x200, 5, true, &stats, nullptr); },
       0x025A, 0x6000, 0, {0x33221102, 0x88CC5544}, A{0x02000003, 5}, {}},
      {"control filter removed", [](qfe_hw* h) { return qfe_aq_add_rem_control_packet_filter(h, nullptr, 0x88CC, 3, 0x200, 5, false, nullptr, nullptr); },
       0x025B, 0x6000, 0, {0, 0x88CC0000}, A{0x02000003, 0}, {}},
      {"cloud filters", [](qfe_hw* h) { return qfe_aq_add_cloud_filters(h, 0x200, clouds, 2); },
       0x025C, 0x7400, 128, {0x02000002, 0}, {}, bytes(clouds, 128)},
      {"cloud filters removed", [](qfe_hw* h) { return qfe_aq_remove_cloud_filters(h, 0x200, clouds, 9); },
       0x025D, 0x7600, 576, {0x02000009, 0}, {}, bytes(clouds, 576)},
      {"VSI bandwidth", [](qfe_hw* h) { return qfe_aq_config_vsi_bw_limit(h, 0x200, 0x1234, 7, nullptr); },
       0x0400, 0x6000, 0, {0x200, 0x1234}, A{7, 0}, {}},
      {"switching bandwidth", [](qfe_hw* h) { return qfe_aq_config_switch_comp_bw_limit(h, 0x10, 0x50, 9, nullptr); },
       0x0410, 0x6000, 0, {0x10, 0x50}, A{9, 0}, {}},
      {"VSI ETS/SLA limit", [](qfe_hw* h) { return qfe_aq_config_vsi_ets_sla_bw_limit(h, 0x200, &ets, nullptr); },
       0x0406, 0x7400, 64, {0x200, 0}, {}, bytes(&ets, 64)},
      {"VSI TC bandwidth", [](qfe_hw* h) { return qfe_aq_config_vsi_tc_bw(h, 0x200, &tc, nullptr); },
       0x0407, 0x7400, 32, {0x200, 0}, {}, bytes(&tc, 32)},
      {"VSI bandwidth query", [](qfe_hw* h) { return qfe_aq_query_vsi_bw_config(h, 0x200, &vsiBw, nullptr); },
       0x0408, 0x7000, 64, {0x200, 0}, {}, none(64)},
      {"VSI ETS/SLA query", [](qfe_hw* h) { return qfe_aq_query_vsi_ets_sla_config(h, 0x200, &vsiEts, nullptr); },
       0x040A, 0x7000, 32, {0x200, 0}, {}, none(32)},
      {"switching ETS limit", [](qfe_hw* h) { return qfe_aq_config_switch_comp_ets_bw_limit(h, 0x10, &compEts, nullptr); },
       0x0416, 0x7400, 64, {0x10, 0}, {}, bytes(&compEts, 64)},
      {"switching bandwidth shares", [](qfe_hw* h) { return qfe_aq_config_switch_comp_bw_config(h, 0x10, &compBw, nullptr); },
       0x0417, 0x7400, 32, {0x10, 0}, {}, bytes(&compBw, 32)},
      {"switching ETS query", [](qfe_hw* h) { return qfe_aq_query_switch_comp_ets_config(h, 0x10, &compEtsQuery, nullptr); },
       0x0418, 0x7000, 64, {0x10, 0}, {}, none(64)},
      {"port ETS query", [](qfe_hw* h) { return qfe_aq_query_port_ets_config(h, 0x10, &port, nullptr); },
       0x0419, 0x7000, 68, {0x10, 0}, {}, none(68)},
      {"switching bandwidth query", [](qfe_hw* h) { return qfe_aq_query_switch_comp_bw_config(h, 0x10, &compBwQuery, nullptr); },
       0x041A, 0x7000, 32, {0x10, 0}, {}, none(32)},
      {"enable switching ETS", [](qfe_hw* h) { return qfe_aq_tx_sched_cmd(h, 0x10, data, 600, 0x0413, nullptr); },
       0x0413, 0x7600, 600, {0x10, 0}, {}, bytes(data, 600)},
      {"suspend port", [](qfe_hw* h) { return qfe_aq_suspend_port_tx(h, 0x10, nullptr); },
       0x041B, 0x6000, 0, {0x10, 0}, A{0, 0}, {}},
      {"resume port", [](qfe_hw* h) { return qfe_aq_resume_port_tx(h, nullptr); },
       0x041C, 0x6000, 0, {0, 0}, A{0, 0}, {}},
      {"ignore PFC", [](qfe_hw* h) { return qfe_aq_dcb_ignore_pfc(h, 0x0F, true, &u8, nullptr); },
       0x0301, 0x6000, 0, {0x800F, 0}, A{0, 0}, {}},
      {"DCB updated", [](qfe_hw* h) { return qfe_aq_dcb_updated(h, nullptr); },
       0x0302, 0x6000, 0, {0, 0}, A{0, 0}, {}},
      {"LLDP MIB", [](qfe_hw* h) { return qfe_aq_get_lldp_mib(h, 1, 2, out, 600, &u16, nullptr, nullptr); },
       0x0A00, 0x7200, 600, {6, 0}, {}, none(600)},
      {"no MIB-change events", [](qfe_hw* h) { return qfe_aq_cfg_lldp_mib_change_event(h, false, nullptr); },
       0x0A01, 0x6000, 0, {1, 0}, A{0, 0}, {}},
      {"MIB-change events", [](qfe_hw* h) { return qfe_aq_cfg_lldp_mib_change_event(h, true, nullptr); },
       0x0A01, 0x6000, 0, {0, 0}, A{0, 0}, {}},
      {"add TLV", [](qfe_hw* h) { return qfe_aq_add_lldp_tlv(h, 1, data, 40, 40, &u16, nullptr); },
       0x0A02, 0x7400, 40, {0x00280004, 0}, {}, bytes(data, 40)},
      {"update TLV", [](qfe_hw* h) { return qfe_aq_update_lldp_tlv(h, 2, data, 40, 10, 12, 6, &u16, nullptr); },
       0x0A03, 0x7400, 40, {0x000A0008, 0x000C0006}, {}, bytes(data, 40)},
      {"delete TLV", [](qfe_hw* h) { return qfe_aq_delete_lldp_tlv(h, 0, data, 40, 20, nullptr, nullptr); },
       0x0A04, 0x7400, 40, {0x00140000, 0}, {}, bytes(data, 40)},
      {"stop LLDP", [](qfe_hw* h) { return qfe_aq_stop_lldp(h, true, nullptr); },
       0x0A05, 0x6000, 0, {1, 0}, A{0, 0}, {}},
      {"start LLDP", [](qfe_hw* h) { return qfe_aq_start_lldp(h, nullptr); },
       0x0A06, 0x6000, 0, {1, 0}, A{0, 0}, {}},
      {"message to a VF", [](qfe_hw* h) { return qfe_aq_send_msg_to_vf(h, 3, 0x11, 0x22, data, 16, nullptr); },
       0x0802, 0x7400, 16, {3, 0}, {}, bytes(data, 16), {0x11, 0x22}},
      {"bare message to a VF", [](qfe_hw* h) { return qfe_aq_send_msg_to_vf(h, 300, 0x11, 0, nullptr, 0, nullptr); },
       0x0802, 0x6000, 0, {300, 0}, A{0, 0}, {}, {0x11, 0}},
  };
  for (const Sent& c : cases) {
    // As in the other table, the fetched areas are cleared before every row because the queries
    // expect zeros to go out. Blocks that are sent are left alone, since clearing them would
    // destroy the bytes their rows expect.
    std::memset(out, 0, sizeof out);
    std::memset(&vsiBw, 0, sizeof vsiBw);
    std::memset(&vsiEts, 0, sizeof vsiEts);
    std::memset(&compEtsQuery, 0, sizeof compEtsQuery);
    std::memset(&port, 0, sizeof port);
    std::memset(&compBwQuery, 0, sizeof compBwQuery);
    std::memset(resources, 0, sizeof resources);
    expectSent(c);
  }
}

// The same contract for the switch, filter, scheduler and LLDP builders: an argument error comes
// back and the queue stays untouched. Many rows turn on a SEID of 0; the others use an empty
// count, a null list or a zero length.
TEST_F(QfeCommands, SwitchAndFilterBuildersRefuseMissingArgumentsWithoutSending) {
  qfe_aqc_add_macvlan_element_data macvlan{};
  qfe_aqc_add_remove_vlan_element_data vlan{};
  UINT16 u16 = 0;
  UINT8 u8 = 0;
  UINT8 data[16] = {};
  // A zero count and a null list are tried separately, so each check stands alone. The remove
  // MAC/VLAN row passes a null hardware pointer too, so that builder has to refuse before using
  // it. The TLV update row gives old length 4 and offset 4 but new length 0, which is refused.
  const std::function<qfe_status_code(qfe_hw*)> refused[] = {
      [&](qfe_hw* h) { return qfe_aq_add_statistics(h, 0, 1, &u16, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_add_statistics(h, 1, 1, nullptr, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_remove_statistics(h, 0, 1, 1, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_get_switch_resource_alloc(h, &u8, nullptr, 1, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_add_vsi(h, nullptr, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_update_vsi_params(h, nullptr, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_add_pvirt(h, 0, 2, 0, &u16); },
      // An uplink without a downlink, and the reverse.
      [&](qfe_hw* h) { return qfe_aq_add_veb(h, 2, 0, 1, false, &u16, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_add_veb(h, 0, 2, 1, false, &u16, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_get_veb_parameters(h, 0, &u16, nullptr, nullptr, nullptr, nullptr, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_delete_element(h, 0, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_add_macvlan(h, 0x200, &macvlan, 0, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_add_macvlan(h, 0x200, nullptr, 1, nullptr); },
      [&](qfe_hw*) { return qfe_aq_remove_macvlan(nullptr, 0x200, nullptr, 1, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_add_vlan(h, 0x200, &vlan, 0, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_remove_vlan(h, 0x200, nullptr, 1, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_add_tag(h, false, 0, 1, 0, nullptr, nullptr, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_remove_tag(h, 0, 1, nullptr, nullptr, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_update_tag(h, 0, 1, 2, nullptr, nullptr, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_add_mcast_etag(h, 0, 1, 1, data, nullptr, nullptr, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_add_mcast_etag(h, 1, 1, 0, data, nullptr, nullptr, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_add_mcast_etag(h, 1, 1, 1, nullptr, nullptr, nullptr, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_remove_mcast_etag(h, 0, 1, nullptr, nullptr, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_add_rem_control_packet_filter(h, nullptr, 1, 0, 0, 0, true, nullptr, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_add_cloud_filters(h, 0x200, nullptr, 1); },
      // Inside the scheduler's range but neither a query nor a configuration.
      [&](qfe_hw* h) { return qfe_aq_tx_sched_cmd(h, 1, data, 16, 0x0410, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_tx_sched_cmd(h, 1, data, 16, 0x0405, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_tx_sched_cmd(h, 1, data, 16, 0x041B, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_tx_sched_cmd(h, 1, nullptr, 16, 0x0407, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_get_lldp_mib(h, 0, 0, data, 0, nullptr, nullptr, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_get_lldp_mib(h, 0, 0, nullptr, 16, nullptr, nullptr, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_add_lldp_tlv(h, 0, data, 16, 0, nullptr, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_update_lldp_tlv(h, 0, data, 16, 4, 4, 0, nullptr, nullptr); },
      [&](qfe_hw* h) { return qfe_aq_delete_lldp_tlv(h, 0, nullptr, 16, 4, nullptr, nullptr); },
  };
  // The index in the message is the row's position counted from 0; comments between rows do not
  // count.
  for (size_t i = 0; i < std::size(refused); ++i) {
    EXPECT_EQ(refused[i](&q()), QFE_ERR_PARAM) << "case " << i;
  }
  // Covers the whole loop at once, since the record was emptied in SetUp and not cleared
  // afterwards.
  EXPECT_TRUE(firmware().received.empty());
}

// What the firmware answers reaches the builders' outputs.
TEST_F(QfeCommands, SwitchAnswersReachTheirOutputs) {
  qfe_hw* h = &q();
  // The handler fills in the completion for this opcode. The 8 has to be a byte offset, as the
  // four parameter dwords hold only eight 16-bit halves, so 0x345 lands at the start of the third
  // dword.
  firmware().on(0x0230, [](const sim::AqCommand&, sim::AqReply& r) { r.desc.setParam16(8, 0x345); });
  // Starts at 0, a value the scripted answer does not contain, so an output that was left
  // unwritten fails the comparison.
  UINT16 veb = 0;
  ASSERT_EQ(qfe_aq_add_veb(h, 2, 3, 1, false, &veb, nullptr), QFE_SUCCESS);
  EXPECT_EQ(veb, 0x345u);
  firmware().on(0x0232, [](const sim::AqCommand&, sim::AqReply& r) {
    r.desc.params = {0x00070300, 0x00090001, 0x000B000A, 0};
  });
  // Every field of the answer has its own value, so swapped outputs show up. From the dwords
  // above, switch 7 is the high half of the first, the floating flag is bit 0 and index 9 the high
  // half of the second, and used 10 and free 11 are the low and high halves of the third.
  UINT16 switchId = 0, index = 0, used = 0, free = 0;
  bool floating = false;
  ASSERT_EQ(qfe_aq_get_veb_parameters(h, 0x300, &switchId, &floating, &index, &used, &free, nullptr), QFE_SUCCESS);
  EXPECT_EQ(switchId, 7u);
  EXPECT_TRUE(floating);
  EXPECT_EQ(index, 9u);
  EXPECT_EQ(used, 10u);
  EXPECT_EQ(free, 11u);
  // Used is the low half, 0x10, and free the high half, 0x20. Both variables still hold 10 and 11
  // from the VEB query, so the new values prove that they were written again.
  firmware().on(0x0255, [](const sim::AqCommand&, sim::AqReply& r) { r.desc.params[3] = 0x00200010; });
  ASSERT_EQ(qfe_aq_add_tag(h, false, 0x200, 1, 0, &used, &free, nullptr), QFE_SUCCESS);
  EXPECT_EQ(used, 0x10u);
  EXPECT_EQ(free, 0x20u);
  firmware().on(0x025A, [](const sim::AqCommand&, sim::AqReply& r) { r.desc.params = {0x00020001, 0x00040003, 0, 0}; });
  qfe_control_filter_stats stats{};
  ASSERT_EQ(qfe_aq_add_rem_control_packet_filter(h, nullptr, 1, 0, 0x200, 0, true, &stats, nullptr), QFE_SUCCESS);
  // Folds four counters into one number so that a single check pins their order: 1, 2, 3 and 4
  // give 1000 + 200 + 30 + 4. Exchanging the first two would give 2134.
  EXPECT_EQ(stats.mac_etype_used * 1000 + stats.etype_used * 100 + stats.mac_etype_free * 10 + stats.etype_free, 1234);
  // The local length is the high half of the first dword, 0x40, and the remote length the low half
  // of the second, 0x20. The low half of the first dword, 6, repeats the request's type bits and
  // must not leak into a length.
  firmware().on(0x0A00, [](const sim::AqCommand&, sim::AqReply& r) { r.desc.params[0] = 0x00400006; r.desc.params[1] = 0x20; });
  UINT8 mib[64] = {};
  UINT16 local = 0, remote = 0;
  ASSERT_EQ(qfe_aq_get_lldp_mib(h, 1, 2, mib, 64, &local, &remote, nullptr), QFE_SUCCESS);
  EXPECT_EQ(local, 0x40u);
  EXPECT_EQ(remote, 0x20u);
  // For this command the resulting MIB length comes back in the completion's data length, not in a
  // parameter dword. 77 differs from the buffer size 64 and the TLV length 10, so neither can be
  // mistaken for it.
  firmware().on(0x0A02, [](const sim::AqCommand&, sim::AqReply& r) { r.desc.datalen = 77; });
  UINT16 mibLength = 0;
  ASSERT_EQ(qfe_aq_add_lldp_tlv(h, 0, mib, 64, 10, &mibLength, nullptr), QFE_SUCCESS);
  EXPECT_EQ(mibLength, 77u);
  // Answers with 5 while the request carries 0xF, which shows that the output comes from the
  // completion and is not an echo of the argument.
  firmware().on(0x0301, [](const sim::AqCommand&, sim::AqReply& r) { r.desc.params[0] = 0x5; });
  UINT8 tcmap = 0;
  ASSERT_EQ(qfe_aq_dcb_ignore_pfc(h, 0xF, false, &tcmap, nullptr), QFE_SUCCESS);
  EXPECT_EQ(tcmap, 5u);
  qfe_vsi_context ctx{};
  // Read as halves: SEID 0x520 and VSI number 7 from the first dword, 5 allocated and 6
  // unallocated from the second. The builder writes them into the caller's context, which starts
  // zeroed.
  firmware().on(0x0210, [](const sim::AqCommand&, sim::AqReply& r) { r.desc.params = {0x00070520, 0x00060005, 0, 0}; });
  ASSERT_EQ(qfe_aq_add_vsi(h, &ctx, nullptr), QFE_SUCCESS);
  EXPECT_EQ(ctx.seid, 0x520u);
  EXPECT_EQ(ctx.vsi_number, 7u);
  EXPECT_EQ(ctx.vsis_allocated, 5u);
  EXPECT_EQ(ctx.vsis_unallocated, 6u);
}

TEST_F(QfeCommands, AnswersReachTheirOutputs) {
  qfe_hw* h = &q();
  UINT16 fwMajor = 0, fwMinor = 0, apiMajor = 0, apiMinor = 0;
  ASSERT_EQ(qfe_aq_get_firmware_version(h, &fwMajor, &fwMinor, &apiMajor, &apiMinor, nullptr), QFE_SUCCESS);
  // Folds firmware version 4.33 into 433, and the next line folds API version 1.0 into 10.
  // Exchanged major and minor numbers would give a different result.
  EXPECT_EQ(fwMajor * 100 + fwMinor, 433);
  EXPECT_EQ(apiMajor * 10 + apiMinor, 10);

  // A busy resource still tells how long it is held.
  UINT64 timeout = 0;
  // Measured on the simulated clock, so the resource counts as busy for the coming second without
  // any real waiting.
  firmware().busyUntil = machine.clock().now() + sim::kSecond;
  firmware().busyTimeoutMs = 777;
  // The call fails, yet the timeout must still be written: a caller needs it to know how long to
  // wait before asking again.
  EXPECT_EQ(qfe_aq_request_resource(h, 1, 1, 0, &timeout, nullptr), QFE_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(timeout, 777u);
  // A time in the past ends the busy period, so the same request now succeeds and replaces the 777
  // with the timeout of the granted resource.
  firmware().busyUntil = 0;
  EXPECT_EQ(qfe_aq_request_resource(h, 1, 1, 0, &timeout, nullptr), QFE_SUCCESS);
  EXPECT_EQ(timeout, 3000u);
  EXPECT_EQ(qfe_aq_release_resource(h, 1, 0, nullptr), QFE_SUCCESS);

  firmware().altRam[5] = 0xCAFE;
  // The second variable starts with a recognisable value, so the check below can tell "left alone"
  // from "written with zero".
  UINT32 first = 0, second = 0x1234;
  ASSERT_EQ(qfe_aq_alternate_read(h, 5, &first, 0xFFFFFFFF, &second), QFE_SUCCESS);
  EXPECT_EQ(first, 0xCAFEu);
  EXPECT_EQ(second, 0x1234u);  // no second address, no second value

  // Bits are set in both 32-bit halves, so a read that exchanged or dropped a half would not
  // return this value.
  firmware().debugRegisters[0x40] = 0x00000001000000F5ull;
  UINT64 value = 0;
  ASSERT_EQ(qfe_aq_debug_read_register(h, 0x40, &value, nullptr), QFE_SUCCESS);
  EXPECT_EQ(value, 0x00000001000000F5ull);
  UINT32 modified = 0;
  // The first mask clears bits and the second then sets bits: 0xF5 without 0xF0 is 0x05, and
  // adding 0x0A gives 0x0F. Treating the first mask as the bits to keep would give 0xFA.
  ASSERT_EQ(qfe_aq_debug_modify_register(h, 0x40, 0xF0, 0x0A, &modified, nullptr), QFE_SUCCESS);
  EXPECT_EQ(modified, 0x0Fu);

  // The link record: the previous kept, events noted, the stale flag cleared.
  firmware().on(0x0607, [](const sim::AqCommand& c, sim::AqReply& r) {
    // Echoes the request's parameter bits into the answer. That is how the event-enable bit comes
    // back and why lse_enable is expected to be true below.
    r.desc.params[0] = c.desc.params[0] | 7u << 16 | 0x10u << 24;  // PHY type 7 (SFI), 40 Gb/s
    r.desc.params[1] = 0x000201;                                     // link up, AN info 2
  });
  // Marks the stored link record as stale, so the status call has to ask the firmware. The
  // scripted values checked below can reach the record only through that query.
  hw(handle).phy.get_link_info = true;
  EXPECT_TRUE(qfe_get_link_status(h));
  EXPECT_FALSE(h->phy.get_link_info);
  EXPECT_TRUE(h->phy.link_info.lse_enable);
  EXPECT_EQ(h->phy.link_info.phy_type, QFE_PHY_TYPE_SFI);
  EXPECT_EQ(h->phy.link_info.an_info, 2u);
  // The speed is derived from the PHY type and not from the speed byte in the answer, which is why
  // the reported 40 Gb/s does not appear here.
  EXPECT_EQ(qfe_get_link_speed(h), QFE_LINK_SPEED_UNKNOWN);  // the SFI type has no speed here
  EXPECT_EQ(qfe_get_media_type(h), QFE_MEDIA_TYPE_UNKNOWN);
  struct Speed {
    UINT32 type;
    qfe_aq_link_speed speed;
    qfe_media_type media;
  };
  // Sample PHY types with the speed and medium both getters must derive from them. The last one,
  // 27, has no entry and must come out as unknown for both.
  const Speed speeds[] = {{1, QFE_LINK_SPEED_1GB, QFE_MEDIA_TYPE_BACKPLANE},
                          {10, QFE_LINK_SPEED_40GB, QFE_MEDIA_TYPE_BASET},
                          {17, QFE_LINK_SPEED_100MB, QFE_MEDIA_TYPE_BASET},
                          {21, QFE_LINK_SPEED_10GB, QFE_MEDIA_TYPE_FIBER},
                          {27, QFE_LINK_SPEED_UNKNOWN, QFE_MEDIA_TYPE_UNKNOWN}};
  for (const Speed& s : speeds) {
    // Written straight into the record: the getters follow the stored type, so no further link
    // command needs to be scripted for each row.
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
  // The first and last bytes together cover both dwords of the answer: 0x02 is the lowest byte of
  // 0x33221102 and 0x55 the upper byte of 0x5544.
  EXPECT_EQ(mac[0], 0x02);
  EXPECT_EQ(mac[5], 0x55);
}

// The firmware's element counts are not trusted beyond what it returned.
TEST_F(QfeCommands, CapabilitiesAreParsedWithinTheReturnedLength) {
  qfe_hw* h = &q();
  firmware().functionCapabilities = {{65, 9, 0, 0}, {66, 9, 0, 0}};
  // Two elements of 32 bytes are returned while the count claims 40, which would be 1280 bytes.
  // The parser has to stop at whichever limit comes first.
  firmware().reportedCapabilityCount = 40;
  std::vector<UINT8> buffer(2 * 32);
  UINT16 returned = 0;
  // Parsed as the firmware counts them, 40 elements would be read from a 64-byte buffer.
  ASSERT_EQ(qfe_aq_discover_capabilities(h, buffer.data(), static_cast<UINT16>(buffer.size()), &returned, 0x000A,
                                         nullptr),
            QFE_SUCCESS);
  EXPECT_EQ(returned, 64u);
  // Shows that limiting the walk does not discard the elements that really arrived: their value 9
  // still reaches the function's capabilities.
  EXPECT_EQ(h->func_caps.num_tx_qp, 9u);

  // Elements of RSS, LED and SDP pins: the table size follows the LUT bit,
  // pins from 30 up are not ours.
  firmware().reportedCapabilityCount.reset();
  // For the pin entries the last number is the pin, so 29 is the highest one accepted and 30 and
  // 31 must be skipped without writing past the pin tables. The final entry supplies the DCB flag,
  // the traffic class map 0xF and the limit of 4 classes.
  firmware().deviceCapabilities = {{64, 512, 9}, {97, 1, 0, 29}, {97, 1, 0, 30}, {98, 1, 0, 31}, {24, 1, 0xF, 4}};
  std::vector<UINT8> list(5 * 32);
  // Has to be set before the call, because the register is consulted while the list is parsed.
  // With bit 16 set the expected table size is 512.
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
  // Joins the elements the simulated switch already has and brings the total to four. Its type 99
  // is one the walk does not know; it is logged with its SEID and does not turn the result into an
  // error.
  firmware().switchElements.push_back({99, 700, 0, 0});
  ASSERT_EQ(_OxlQfeGetSwitchConfiguration(handle), 0u);
  EXPECT_TRUE(logged("header: 30 reported 4 total"));
  EXPECT_FALSE(logged("unknown element type=0 "));  // no element beyond the four returned
  EXPECT_TRUE(logged("\t unknown element type=99 seid=700"));
  // The function keeps its own copy of the configuration. It must exist after this call, and it is
  // gone again once an empty list has been read at the end of the test.
  const auto* header = static_cast<const UINT8*>(qfe(handle).SwitchConfig);
  ASSERT_NE(header, nullptr);
  // A VSI that cannot be read makes the result 7 and the walk goes on.
  firmware().vsis.clear();
  firmware().reportedSwitchElements.reset();
  // The order matters: the VSI that can no longer be read comes first and the MAC element second.
  // MacSeid can become 3 only if the walk continues past the failure.
  firmware().switchElements = {{19, 600, 16, 0}, {1, 3, 0, 0}};
  EXPECT_EQ(_OxlQfeGetSwitchConfiguration(handle), kAqFailed);
  EXPECT_EQ(qfe(handle).MacSeid, 3u);
  // No element, no copy.
  firmware().switchElements.clear();
  // An empty list counts as success, not as an error, and the copy kept from the earlier calls
  // must not survive it.
  EXPECT_EQ(_OxlQfeGetSwitchConfiguration(handle), 0u);
  EXPECT_EQ(qfe(handle).SwitchConfig, nullptr);
}

TEST_F(QfeCommands, TheHardwareIsConfiguredForTheFunctionAndItsNvmAutoload) {
  qfe_hw* h = &q();
  // With function 1 the function-dependent values differ from 0, so a register that was never
  // written is not mistaken for a correct one.
  h->pf_id = 1;
  EXPECT_EQ(qfe_configure_hw(h), QFE_SUCCESS);
  EXPECT_EQ(registers().value(0xC0804), 0x10001u);
  EXPECT_EQ(registers().value(0xC0C04), 1u);
  EXPECT_EQ(registers().value(0xC0B04), 0x80000000u);
  // Only the low four bits are compared; they must hold the function number. The rest of this
  // register is left out of the check.
  EXPECT_EQ(registers().value(0x442F0) & 0xF, 1u);
  EXPECT_EQ(registers().value(0x246280), 2u);
  registers().set(0xB6100, 1u << 5 | 1u);  // autoload not done
  // Cleared after the successful run, so the later check for 0 proves that a failed autoload
  // returns before this register is written.
  registers().set(0x246280, 0);
  EXPECT_EQ(qfe_configure_hw(h), QFE_ERR_NVM);
  EXPECT_EQ(registers().value(0x246280), 0u);
  EXPECT_TRUE(logged("qfe_configure_hw: NVM Autoload failed : Error Configuring HW"));
}

TEST_F(QfeCommands, FilterControlIsValidatedAgainstTheHardwaresSpace) {
  qfe_hw* h = &q();
  // Bits 17 to 31 are set beforehand to show that the update changes its own fields and keeps the
  // rest of the register.
  registers().set(0x1C0AC0, 0xFFFE0000);
  qfe_filter_control_settings s{};
  s.pe_filt_num = QFE_HASH_FILTER_SIZE_2K;
  s.pe_cntx_num = QFE_DMA_CNTX_SIZE_1K;
  s.hash_lut_size = QFE_HASH_LUT_SIZE_512;
  s.enable_fdir = true;
  ASSERT_EQ(qfe_set_filter_control(h, &s), QFE_SUCCESS);
  // The 2K filter setting contributes 1, the 1K context setting 1 shifted by 5, and the 512-entry
  // table bit 16. With the preset upper bits the register reads 0xFFFF0021.
  EXPECT_EQ(registers().value(0x1C0AC0), 0xFFFE0000u | 1u | 1u << 5 | 1u << 16 | 1u << 17);
  struct Case {
    qfe_filter_control_settings settings;
    qfe_status_code status;
  };
  // Two kinds of refusal are told apart. 64K filters is a setting the FCoE field does not accept
  // and gives a parameter error; 2K is acceptable by itself but fails the sum against the
  // available space and gives a size error.
  qfe_filter_control_settings tooMany{};
  tooMany.fcoe_filt_num = QFE_HASH_FILTER_SIZE_64K;
  qfe_filter_control_settings tooLarge{};
  tooLarge.fcoe_filt_num = QFE_HASH_FILTER_SIZE_2K;  // 512 + 2048 beyond the 2048 the hardware has
  const Case cases[] = {{tooMany, QFE_ERR_PARAM}, {tooLarge, QFE_ERR_INVALID_SIZE}};
  for (const Case& c : cases) {
    // Copied because the function takes a pointer to settings that are not const, while the table
    // is const.
    qfe_filter_control_settings settings = c.settings;
    EXPECT_EQ(qfe_set_filter_control(h, &settings), c.status);
  }
  EXPECT_EQ(qfe_set_filter_control(h, nullptr), QFE_ERR_PARAM);
}

TEST_F(QfeCommands, TheAltRamSetUpRunsOnFunctionZeroInFlex10Mode) {
  qfe_hw* h = &q();
  // A count of 0 is rejected as a configuration error even before Flex10 mode is switched on in
  // the register below.
  EXPECT_EQ(qfe_init_mfp_altram(h, 0), QFE_ERR_CONFIG);
  EXPECT_EQ(qfe_init_mfp_altram(h, 1), QFE_SUCCESS);  // Flex10 off: nothing sent
  EXPECT_TRUE(firmware().received.empty());
  h->pf_id = 1;
  // Switches Flex10 mode on. With function 1 selected the call still succeeds without sending
  // anything, so only the return to function 0 below starts the real work.
  registers().set(0xBE4C0, 0x2);
  EXPECT_EQ(qfe_init_mfp_altram(h, 1), QFE_SUCCESS);
  EXPECT_TRUE(firmware().received.empty());
  h->pf_id = 0;
  // Taken from the simulated clock just before the set-up, to measure how long it waits around the
  // reset.
  const UINT64 start = machine.clock().now();
  ASSERT_EQ(qfe_init_mfp_altram(h, 1), QFE_SUCCESS);
  // Two functions' outer-VLAN priorities, the done command, a core reset.
  EXPECT_EQ(firmware().altRam[41], 0x80000001u);
  // The second function's words lie 30 further on: 41 becomes 71 and 38 becomes 68. In the first
  // word of each pair bit 31 is set and the low bits hold 1 for one function and 2 for the other.
  EXPECT_EQ(firmware().altRam[38], 0x80000000u);
  EXPECT_EQ(firmware().altRam[71], 0x80000002u);
  EXPECT_EQ(firmware().altRam[68], 0x80000000u);
  EXPECT_EQ(firmware().altRamWritesDone, 1u);
  // Exactly one reset, issued after the writes have been declared done; that count is likewise 1.
  EXPECT_EQ(platform.pf0.device->coreResets, 1u);
  EXPECT_GE(machine.clock().now() - start, 1200 * sim::kMillisecond);
  EXPECT_TRUE(logged("qfe_init_mfp_altram: wait for CoreR done #"));
  // The queue came back after the reset.
  EXPECT_EQ(qfe_aq_alternate_write_done(h), QFE_SUCCESS);
  // A core reset that never ends: 102 waits of 50 ms.
  platform.pf0.device->options.resetStuck = true;
  // Flex10 mode is still on and function 0 still selected, so this call runs the whole set-up
  // again and fails only in the wait for the reset. The error must reach the caller and not be
  // turned into success.
  EXPECT_EQ(qfe_init_mfp_altram(h, 1), QFE_ERR_TIMEOUT);
  EXPECT_TRUE(logged("qfe_init_mfp_altram: wait for Reset done timeout"));
}

TEST_F(QfeCommands, LedPinsOfThePortTakeTheMode) {
  qfe_hw* h = &q();
  // A pin counts as an LED only when its capability flag is set. Pins 2 and 3 are marked here,
  // while pin 4 is not and must keep its register value whatever port it shows.
  h->func_caps.led[2] = true;
  h->func_caps.led[3] = true;
  // The pin registers lie 4 bytes apart, so pin 2 is at 0x88108, pin 3 at 0x8810C and pin 4 at
  // 0x88110. The low bits hold the port that owns the pin.
  registers().set(0x88108, 0x0);       // pin 2, port 0
  registers().set(0x8810C, 0x1);       // pin 3, port 1
  registers().set(0x88110, 0x0);       // pin 4, not an LED
  EXPECT_EQ(qfe_led_set(h, 0x1B), QFE_SUCCESS);
  // Just the low four bits of the mode are used: 0x1B leaves 0xB, which shifted by 12 gives
  // 0xB000. The extra bit 0x10 must not spill into the bits above the field.
  EXPECT_EQ(registers().value(0x88108), 0xB000u);
  // An LED pin, but one that belongs to port 1, so the call made for port 0 must not touch it.
  EXPECT_EQ(registers().value(0x8810C), 0x1u);
  EXPECT_EQ(registers().value(0x88110), 0x0u);
  EXPECT_EQ(qfe_led_get(h), 0u);
}

TEST_F(QfeCommands, MacAddressesAndThePacketTypeTableAreChecked) {
  // Has to come before the checks, since the refusals are also verified through messages that are
  // printed only when this debug class is enabled.
  OxlEnableDebugPrint(kQfeMessages);
  // The lowest bit of the first byte marks a multicast address. The all-zero address has that bit
  // clear and so needs a check of its own, while 0x02 in the first byte passes both.
  const UINT8 multicast[6] = {0x01, 0, 0, 0, 0, 1};
  const UINT8 zeros[6] = {};
  const UINT8 good[6] = {0x02, 0, 0, 0, 0, 1};
  EXPECT_EQ(qfe_validate_mac_addr(multicast), QFE_ERR_INVALID_MAC_ADDR);
  EXPECT_EQ(qfe_validate_mac_addr(zeros), QFE_ERR_INVALID_MAC_ADDR);
  EXPECT_EQ(qfe_validate_mac_addr(good), QFE_SUCCESS);
  EXPECT_TRUE(logged("qfe_validate_mac_addr: MAC address is multicast"));
  EXPECT_TRUE(logged("qfe_validate_mac_addr: MAC address is all zeros"));
  // Returns nothing; the findings appear only in the log. A row whose stored packet type does not
  // match its position would be reported with "contains ptype", so the absence of that text is the
  // actual result, and the size line proves that the check ran. 0x100 is the full range of 256
  // types.
  qfe_internally_validate_ptype_table();
  EXPECT_TRUE(logged("qfe_internally_validate_ptype_table: Table size:  0x100"));
  EXPECT_FALSE(logged("contains ptype"));
  // A few rows of the table's construction.
  EXPECT_EQ(qfe_ptype_lookup[2].inner_prot, 5u);
  // Each line picks a different field, so a column shifted in the construction of the table would
  // show up. Rows 25 and 154 are gaps that must be marked as not known.
  EXPECT_EQ(qfe_ptype_lookup[22].outer_frag, 1u);
  EXPECT_EQ(qfe_ptype_lookup[25].known, 0u);
  EXPECT_EQ(qfe_ptype_lookup[90].payload_layer, 2u);
  EXPECT_EQ(qfe_ptype_lookup[92].payload_layer, 3u);
  EXPECT_EQ(qfe_ptype_lookup[29].tunnel_end_frag, 1u);
  // Rows 153 and 154 are neighbours on either side of the end of a group, so a table that is off
  // by one row fails at least one of the two checks.
  EXPECT_EQ(qfe_ptype_lookup[153].outer_ip_ver, 1u);
  EXPECT_EQ(qfe_ptype_lookup[154].known, 0u);
}

}  // namespace
}  // namespace oxltest
