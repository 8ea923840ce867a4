// The common MAC operations through the layer's dispatchers on opened
// adapters: receive addresses and pools, unicast overflow, multicast, VLAN
// filters, flow control, packet buffers, the link check, LEDs, bus facts,
// the master disable, storage MAC and FCoE words, statistics.
#include <cstring>
#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "sim/models/zorbe_nvm_image.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

constexpr UINT32 kLinks = 0x42A4;
constexpr UINT32 kFctrl = 0x5080;

UINT32 ral(UINT32 i) { return ZORBE_RAL(i); }
UINT32 rah(UINT32 i) { return ZORBE_RAH(i); }

// A list iterator: six bytes an address, pool 0.
UINT8* nextAddress(zorbe_hw*, UINT8** cursor, UINT32* pool) {
  UINT8* address = *cursor;
  *cursor += 6;
  *pool = 0;
  return address;
}

class ZorbeMac : public ZorbeTest {
 protected:
  OXL_ADAPTER_HANDLE openOne(UINT16 id, std::function<void(sim::ZorbeSetup&)> tweak = {}) {
    sim::ZorbeSetup s = setup(id);
    if (tweak) tweak(s);
    adapter = addZorbe(s);
    if (startIn(Mode::Driver) != 0) return nullptr;
    return open(adapter);
  }
  sim::NicRegisters& regs() { return adapter.model->registers; }
  sim::ZorbeAdapter adapter;
};

TEST_F(ZorbeMac, ReceiveAddressesKeepTheirPoolsAndEntryZeroItsAddress) {
  OXL_ADAPTER_HANDLE handle = openOne(kQxb);
  ASSERT_NE(handle, nullptr);
  zorbe_hw* h = hw(handle);
  UINT8 addr[6] = {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x5E};
  EXPECT_EQ(zorbe_set_rar(h, 128, addr, 0, 1), ZORBE_ERR_INVALID_ARGUMENT);
  regs().set(rah(3), 0x12340000);
  ASSERT_EQ(zorbe_set_rar(h, 3, addr, 5, 1), 0);
  EXPECT_EQ(regs().value(ral(3)), 0x3C211B00u);
  EXPECT_EQ(regs().value(rah(3)), 0x92345E4Du);  // kept bits 30:16, AV
  EXPECT_EQ(regs().value(ZORBE_MPSAR_LO(3)), 1u << 5);
  // The last pool of entry 3 goes: so does its address.
  ASSERT_EQ(zorbe_clear_vmdq(h, 3, 5), 0);
  EXPECT_EQ(regs().value(ral(3)), 0u);
  EXPECT_EQ(regs().value(rah(3)), 0x12340000u);
  // Entry 0 keeps its address without a pool.
  ASSERT_EQ(zorbe_set_rar(h, 0, addr, 33, 1), 0);
  EXPECT_EQ(regs().value(ZORBE_MPSAR_HI(0)), 1u << 1);
  ASSERT_EQ(zorbe_clear_vmdq(h, 0, 33), 0);
  EXPECT_EQ(regs().value(ral(0)), 0x3C211B00u);
  // Inserting entry 0's address adds the pool and keeps pool 0 off it.
  regs().set(ZORBE_MPSAR_LO(0), 1);
  EXPECT_EQ(zorbe_insert_mac_addr(h, addr, 2), 0);
  EXPECT_EQ(regs().value(ZORBE_MPSAR_LO(0)), 1u << 2);
  // Another address takes the next entry above the high-water mark.
  UINT8 other[6] = {0x02, 0, 0, 0, 0, 1};
  EXPECT_EQ(zorbe_insert_mac_addr(h, other, 4), 1);
  EXPECT_EQ(h->mac.rar_highwater, 2u);
  EXPECT_EQ(regs().value(rah(1)) >> 31, 1u);
}

TEST_F(ZorbeMac, MoreUnicastAddressesThanEntriesTurnOnPromiscuousModeUnlessTheUserHasIt) {
  OXL_ADAPTER_HANDLE handle = openOne(kQxa);
  ASSERT_NE(handle, nullptr);
  zorbe_hw* h = hw(handle);
  std::vector<UINT8> list(20 * 6);
  for (size_t i = 0; i < 20; ++i) list[i * 6 + 5] = static_cast<UINT8>(i + 1);
  h->addr_ctrl.rar_used_count = 1;
  ASSERT_EQ(zorbe_update_uc_addr_list(h, list.data(), 20, nextAddress), 0);
  EXPECT_EQ(h->addr_ctrl.rar_used_count, 16u);
  EXPECT_EQ(h->addr_ctrl.overflow_promisc, 5u);
  EXPECT_EQ(regs().value(kFctrl) & (1u << 9), 1u << 9);
  ASSERT_EQ(zorbe_update_uc_addr_list(h, list.data(), 2, nextAddress), 0);
  EXPECT_EQ(regs().value(kFctrl) & (1u << 9), 0u);
  EXPECT_EQ(regs().value(ral(4)), 0u);  // the old entries cleared
  h->addr_ctrl.user_set_promisc = TRUE;
  ASSERT_EQ(zorbe_update_uc_addr_list(h, list.data(), 20, nextAddress), 0);
  EXPECT_EQ(regs().value(kFctrl) & (1u << 9), 0u);
}

TEST_F(ZorbeMac, AMulticastAddressSetsItsTableBit) {
  OXL_ADAPTER_HANDLE handle = openOne(kQxc);
  ASSERT_NE(handle, nullptr);
  zorbe_hw* h = hw(handle);
  UINT8 list[6] = {0x01, 0x00, 0x5E, 0x00, 0x12, 0x34};
  ASSERT_EQ(zorbe_update_mc_addr_list(h, list, 1, nextAddress, TRUE), 0);
  EXPECT_EQ(regs().value(ZORBE_MTA(0x1A)), 1u << 1);  // vector 0x341
  EXPECT_EQ(regs().value(0x5090), 0x4u);
  EXPECT_EQ(zorbe_disable_mc(h), 0);
  EXPECT_EQ(regs().value(0x5090), 0u);
  struct Case {
    int32_t type;
    UINT32 vector;
  };
  const Case cases[] = {{0, 0x341}, {1, 0x682}, {2, 0xD04}, {3, 0x412}, {4, 0}};
  for (const Case& c : cases) {
    h->mac.mc_filter_type = c.type;
    EXPECT_EQ(zorbe_mta_vector(h, list), c.vector) << c.type;
  }
}

TEST_F(ZorbeMac, VlanFiltersKeepAVlanWhileAPoolUsesIt) {
  OXL_ADAPTER_HANDLE handle = openOne(kQxb);
  ASSERT_NE(handle, nullptr);
  zorbe_hw* h = hw(handle);
  EXPECT_EQ(zorbe_find_vlvf_slot(h, 0), 0);
  EXPECT_EQ(regs().reads(ZORBE_VLVF(1)), 0u);
  EXPECT_EQ(zorbe_set_vfta(h, 4096, 0, TRUE), ZORBE_ERR_PARAM);
  regs().set(0x51B0, 1);  // virtualisation on
  ASSERT_EQ(zorbe_set_vfta(h, 100, 3, TRUE), 0);
  ASSERT_EQ(zorbe_set_vfta(h, 100, 40, TRUE), 0);
  EXPECT_EQ(regs().value(ZORBE_VFTA(3)), 1u << 4);
  EXPECT_EQ(regs().value(ZORBE_VLVF(1)), 0x80000064u);
  EXPECT_EQ(regs().value(ZORBE_VLVFB(3)), 1u << 8);
  // Pool 3 leaves; pool 40 still uses the VLAN.
  ASSERT_EQ(zorbe_set_vfta(h, 100, 3, FALSE), 0);
  EXPECT_EQ(regs().value(ZORBE_VFTA(3)), 1u << 4);
  ASSERT_EQ(zorbe_set_vfta(h, 100, 40, FALSE), 0);
  EXPECT_EQ(regs().value(ZORBE_VFTA(3)), 0u);
  EXPECT_EQ(regs().value(ZORBE_VLVF(1)), 0u);
  // All 63 slots taken by other VLANs: no room.
  for (UINT32 slot = 1; slot < 64; ++slot) regs().set(ZORBE_VLVF(slot), 0x80000000u | (200 + slot));
  EXPECT_EQ(zorbe_set_vfta(h, 100, 3, TRUE), ZORBE_ERR_NO_SPACE);
}

TEST_F(ZorbeMac, FlowControlIsCheckedBeforeAnyRegisterIsTouched) {
  OXL_ADAPTER_HANDLE handle = openOne(kQxb);
  ASSERT_NE(handle, nullptr);
  zorbe_hw* h = hw(handle);
  h->fc.strict_ieee = TRUE;
  h->fc.requested_mode = zorbe_fc_rx_pause;
  EXPECT_EQ(zorbe_setup_fc(h), ZORBE_ERR_FC_SETTINGS);
  h->fc.strict_ieee = FALSE;
  h->fc.requested_mode = zorbe_fc_default;
  h->phy.media_type = zorbe_media_type_fiber;
  EXPECT_EQ(zorbe_setup_fc(h), 0);
  EXPECT_EQ(h->fc.requested_mode, zorbe_fc_full);
  EXPECT_EQ(regs().value(0x4218) & 0x180, 0x180u);
  // No pause time, or a low water mark at the high one: nothing written.
  const UINT64 writes = regs().writes(0x4294);
  h->fc.current_mode = zorbe_fc_tx_pause;
  EXPECT_EQ(zorbe_fc_enable(h), ZORBE_ERR_FC_SETTINGS);
  h->fc.pause_time = 0x680;
  h->fc.high_water[0] = 10;
  h->fc.low_water[0] = 10;
  EXPECT_EQ(zorbe_fc_enable(h), ZORBE_ERR_FC_SETTINGS);
  EXPECT_EQ(regs().writes(0x4294), writes);
  h->fc.low_water[0] = 5;
  h->fc.requested_mode = zorbe_fc_tx_pause;
  ASSERT_EQ(zorbe_fc_enable(h), 0);  // the link is down: the requested mode stands
  EXPECT_EQ(regs().value(0x3D00), 0x8u);
  EXPECT_EQ(regs().value(0x4294), 0x2u);
  EXPECT_EQ(regs().value(ZORBE_FCRTL(0)), 0x80001400u);
  EXPECT_EQ(regs().value(ZORBE_FCRTH(0)), 0x80002800u);
  EXPECT_EQ(regs().value(ZORBE_FCRTH(1)), regs().value(ZORBE_RXPBSIZE(1)) - 32);
  EXPECT_EQ(regs().value(ZORBE_FCTTV(3)), 0x06800680u);
  EXPECT_EQ(regs().value(0x32A0), 0x340u);
}

TEST(ZorbeFlowControl, TheNegotiationFollowsBothSidesPauseBits) {
  struct Case {
    UINT32 adv, lp;
    zorbe_fc_mode requested, result;
    int32_t status;
  };
  const Case cases[] = {
      {0x3, 0x1, zorbe_fc_full, zorbe_fc_full, 0},         {0x3, 0x1, zorbe_fc_rx_pause, zorbe_fc_rx_pause, 0},
      {0x2, 0x3, zorbe_fc_full, zorbe_fc_tx_pause, 0},     {0x3, 0x2, zorbe_fc_full, zorbe_fc_rx_pause, 0},
      {0x2, 0x2, zorbe_fc_full, zorbe_fc_none, 0},         {0x0, 0x3, zorbe_fc_full, zorbe_fc_default, -27},
  };
  for (const Case& c : cases) {
    zorbe_hw hw{};
    hw.fc.requested_mode = c.requested;
    hw.fc.current_mode = zorbe_fc_default;
    EXPECT_EQ(zorbe_negotiate_fc(&hw, c.adv, c.lp, 1, 2, 1, 2), c.status);
    EXPECT_EQ(hw.fc.current_mode, c.result) << c.adv << " " << c.lp;
  }
}

TEST_F(ZorbeMac, PacketBuffersAreSharedEquallyOrWeighted) {
  OXL_ADAPTER_HANDLE handle = openOne(kQxb);
  ASSERT_NE(handle, nullptr);
  zorbe_hw* h = hw(handle);
  h->mac.ops.setup_rxpba(h, 4, 0, 0);
  EXPECT_EQ(regs().value(ZORBE_RXPBSIZE(3)), 128u << 10);
  EXPECT_EQ(regs().value(ZORBE_TXPBSIZE(3)), 0x28000u / 4);
  EXPECT_EQ(regs().value(ZORBE_TXPBTHRESH(0)), 0x28000u / 4 / 1024 - 10);
  EXPECT_EQ(regs().value(ZORBE_RXPBSIZE(4)), 0u);
  h->mac.ops.setup_rxpba(h, 4, 0, 1);
  EXPECT_EQ(regs().value(ZORBE_RXPBSIZE(0)), 160u << 10);
  EXPECT_EQ(regs().value(ZORBE_RXPBSIZE(3)), 96u << 10);
}

// The link check: at once, or waiting up to 90 rounds of 100 ms.
TEST_F(ZorbeMac, TheLinkCheckWaitsForTheLinkOrGivesUp) {
  OXL_ADAPTER_HANDLE handle = openOne(kQxc);
  ASSERT_NE(handle, nullptr);
  zorbe_hw* h = hw(handle);
  zorbe_link_speed speed = 1;
  BOOLEAN up = TRUE;
  ASSERT_EQ(zorbe_check_link(h, &speed, &up, FALSE), 0);
  EXPECT_EQ(up, FALSE);
  EXPECT_EQ(speed, 0u);
  uint64_t before = machine.clock().now();
  ASSERT_EQ(zorbe_check_link(h, &speed, &up, TRUE), 0);
  EXPECT_EQ(up, FALSE);
  EXPECT_GE(machine.clock().now() - before, 90 * 100 * sim::kMillisecond);
  machine.clock().after(250 * sim::kMillisecond, [this] { regs().set(kLinks, 0x60000000); });
  before = machine.clock().now();
  ASSERT_EQ(zorbe_check_link(h, &speed, &up, TRUE), 0);
  EXPECT_EQ(up, TRUE);
  EXPECT_EQ(speed, ZORBE_LINK_SPEED_1GB_FULL);
  EXPECT_LT(machine.clock().now() - before, sim::kSecond);
}

// Blinking forces the link up and gives AUTOC back; on qxb both run under
// the MAC-CSR resource while the link firmware may be there.
TEST_F(ZorbeMac, TheLedBlinksOverAForcedLinkUnderTheResource) {
  // The NVM says the link firmware runs: word 0x0F, its block's LESM pointer
  // at +2, and the LESM state word at +1 of that with bit 15.
  OXL_ADAPTER_HANDLE handle = openOne(kQxb, [](sim::ZorbeSetup& s) {
    s.model.nvm.assign(0x200, 0xFFFF);
    s.model.nvm[0x0F] = 0x100;
    s.model.nvm[0x102] = 0x110;
    s.model.nvm[0x111] = 0x8000;
  });
  ASSERT_NE(handle, nullptr);
  zorbe_hw* h = hw(handle);
  ASSERT_EQ(zorbe_led_on(h, 2), 0);
  EXPECT_EQ(regs().value(0x200) >> 16 & 0xF, 0xEu);
  ASSERT_EQ(zorbe_blink_led_start(h, 2), 0);
  EXPECT_EQ(regs().value(0x42A0) & 0x1001, 0x1001u);
  EXPECT_EQ(regs().value(0x200) >> 16 & 0xFF, 0x80u);
  ASSERT_EQ(zorbe_blink_led_stop(h, 2), 0);
  EXPECT_EQ(regs().value(0x42A0) & 0x1001, 0x1000u);
  EXPECT_EQ(regs().value(0x200) >> 16 & 0xFF, 0x4u);
  EXPECT_EQ(adapter.model->swFwSync->software(), 0u);
  EXPECT_GE(adapter.model->swsm->smbiTakes, 4u);
  // The firmware holding the resource stops the blink.
  adapter.model->swFwSync->firmwareHolds({machine.clock().now(), sim::FirmwareHold::kForever, 0x8});
  machine.clock().advanceBy(sim::kMicrosecond);
  EXPECT_EQ(zorbe_blink_led_stop(h, 2), ZORBE_ERR_SWFW_SYNC);
}

TEST_F(ZorbeMac, BusFactsComeFromTheLinkStatusWordAndTheLanId) {
  OXL_ADAPTER_HANDLE handle = openOne(kQxc, [](sim::ZorbeSetup& s) {
    s.model.linkStatus = 0x0082;
    s.model.lanId = 1;
    s.model.factps = 1u << 30;
  });
  ASSERT_NE(handle, nullptr);
  zorbe_hw* h = hw(handle);
  ASSERT_EQ(zorbe_get_bus_info(h), 0);
  EXPECT_EQ(h->bus.type, zorbe_bus_type_pci_express);
  EXPECT_EQ(h->bus.width, zorbe_bus_width_pcie_x8);
  EXPECT_EQ(h->bus.speed, zorbe_bus_speed_5000);
  EXPECT_EQ(h->bus.lan_id, 1);
  EXPECT_EQ(h->bus.func, 0);  // swapped
}

// A master disable that never completes: the transactions-pending bit is
// polled for the completion time-out's range, and a double reset is asked.
TEST_F(ZorbeMac, AMasterDisableTimeOutPollsForTheCompletionRange) {
  // After 800 status polls the wait follows the completion time-out range,
  // both in 100 us steps.
  struct Case {
    uint16_t range;
    uint64_t polls;
  } cases[] = {{0x0, 880}, {0x6, 1430}, {0x9, 5720}, {0xA, 22000}, {0xD, 88000}, {0xE, 37400}, {0x5, 880}};
  OXL_ADAPTER_HANDLE handle = openOne(kQxb);
  ASSERT_NE(handle, nullptr);
  regs().set(0x8, sim::kZorbeStatusMasterPending);
  adapter.model->pcie.raiseDeviceStatus(1u << 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    adapter.function.function->set16(0xC8, c.range);
    hw(handle)->mac.flags = 0;
    const uint64_t before = machine.clock().now();
    EXPECT_EQ(zorbe_disable_pcie_master(hw(handle)), ZORBE_ERR_MASTER_PENDING);
    const uint64_t waited = machine.clock().now() - before;
    EXPECT_GE(waited, (800 + c.polls) * 100 * sim::kMicrosecond);
    EXPECT_LT(waited, (800 + c.polls + 10) * 100 * sim::kMicrosecond);
    EXPECT_EQ(hw(handle)->mac.flags & ZORBE_FLAGS_DOUBLE_RESET_REQUIRED, ZORBE_FLAGS_DOUBLE_RESET_REQUIRED);
  }
  // The pending transaction ends within the wait: the disable succeeds.
  adapter.function.function->set16(0xC8, 0x9);
  machine.clock().after(300 * sim::kMillisecond, [this] { adapter.function.function->write(0xAA, 2, 1u << 5); });
  EXPECT_EQ(zorbe_stop_adapter(hw(handle)), 0);
}

TEST_F(ZorbeMac, StorageAddressAndFcoeWordsComeFromTheirBlocks) {
  sim::ZorbeNvmImage image;
  image.checksum = false;
  image.words = {{0x33, 0x0020}, {0x2C, 0xCAFE}};
  image.blocks = {{0x28, 0x100, {0x1100, 0x3322, 0x5544, 0x1BAA, 0x3C2B, 0x5E4D}},
                  {0x27, 0x120, {0x0001, 0, 0, 0, 0, 0, 0, 0x2000, 0x2001}},
                  {0x17, 0x140, {0x0001}}};
  OXL_ADAPTER_HANDLE handle = openOne(kQxb, [&](sim::ZorbeSetup& s) {
    s.model.nvm = sim::buildZorbeNvm(image);
    s.model.lanId = 1;
  });
  ASSERT_NE(handle, nullptr);
  zorbe_hw* h = hw(handle);
  UINT8 san[6] = {};
  ASSERT_EQ(zorbe_get_san_mac_addr(h, san), 0);
  const UINT8 port1[6] = {0xAA, 0x1B, 0x2B, 0x3C, 0x4D, 0x5E};
  EXPECT_EQ(std::memcmp(san, port1, 6), 0);
  UINT16 wwnn = 0;
  UINT16 wwpn = 0;
  ASSERT_EQ(zorbe_get_wwn_prefix(h, &wwnn, &wwpn), 0);
  EXPECT_EQ(wwnn, 0x2000);
  EXPECT_EQ(wwpn, 0x2001);
  UINT16 boot = 0;
  ASSERT_EQ(zorbe_get_fcoe_boot_status(h, &boot), 0);
  EXPECT_EQ(boot, 1);
  UINT16 caps = 0;
  ASSERT_EQ(zorbe_get_device_caps(h, &caps), 0);
  EXPECT_EQ(caps, 0xCAFE);
  // Without the block the address is all ones, and none can be set.
  adapter.model->nvm->words[0x28] = 0xFFFF;
  ASSERT_EQ(zorbe_get_san_mac_addr(h, san), 0);
  EXPECT_EQ(san[0], 0xFF);
  EXPECT_EQ(zorbe_set_san_mac_addr(h, san), ZORBE_ERR_NO_SAN_ADDR_BLOCK);
}

// A storage address the NVM does not take is no success: the first word
// refused is reported, and the words after it are not tried.
TEST_F(ZorbeMac, AStorageAddressTheNvmRefusesIsReported) {
  struct Case {
    UINT16 id;
    bool writeProtected;                      // the SPI part drops every write
    UINT32 protectedStart, protectedEnd;      // FLSW bytes refused
    size_t taken;                             // words that take the new address
  };
  const std::vector<Case> cases = {{kQxb, true, 0, 0, 0}, {kQxd, false, 0x202, 0x204, 1}};
  const UINT16 old[3] = {0x1100, 0x3322, 0x5544};
  sim::ZorbeNvmImage image;
  image.checksum = false;
  image.blocks = {{0x28, 0x100, {old[0], old[1], old[2]}}};
  std::vector<std::pair<UINT16, UINT8>> ids;
  for (const Case& c : cases) ids.emplace_back(c.id, 0);
  auto all = openAll(ids, [&](size_t i, sim::ZorbeSetup& s) {
    s.model.nvm = sim::buildZorbeNvm(image);
    s.model.nvmWriteProtected = cases[i].writeProtected;
    s.model.flswProtectedStart = cases[i].protectedStart;
    s.model.flswProtectedEnd = cases[i].protectedEnd;
  });
  ASSERT_EQ(all.size(), cases.size());
  UINT8 address[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  const UINT16 wanted[3] = {0xA1A0, 0xA3A2, 0xA5A4};
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(zorbe_set_san_mac_addr(all[i].hw, address), ZORBE_ERR_FLSW_PROTECTED) << i;
    for (size_t w = 0; w < 3; ++w)
      EXPECT_EQ(all[i].model->nvm->words[0x100 + w], w < cases[i].taken ? wanted[w] : old[w]) << i << " " << w;
  }
}

// The statistics clear reads each counter of the generation once.
TEST_F(ZorbeMac, TheStatisticsClearReadsTheGenerationsCounters) {
  OXL_ADAPTER_HANDLE handle = openOne(kQxa);
  ASSERT_NE(handle, nullptr);
  regs().set(0x4000, 5);
  ASSERT_EQ(zorbe_clear_hw_cntrs(hw(handle)), 0);
  EXPECT_EQ(regs().value(0x4000), 0u);
  EXPECT_EQ(regs().reads(0xCF60), 1u);
  EXPECT_EQ(regs().reads(0x41A4), 0u);
  EXPECT_EQ(regs().reads(0x3FC0), 1u);
  EXPECT_EQ(regs().reads(0x3240), 0u);
  EXPECT_EQ(regs().reads(0x6034 + 0x40 * 15), 1u);
}

}  // namespace
}  // namespace oxltest
