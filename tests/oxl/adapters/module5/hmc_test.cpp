// The host memory cache on an opened adapter: the LAN area sized from the
// hardware's limits and built direct or paged, its SDs and PDs as the
// simulated controller sees them programmed, queue contexts packed by the
// module and read back by the simulator's own decoder, removal of shared
// and paged entries, lookups of objects that have no memory, the backing
// page slot, and a creation that runs out of DMA memory half way.
#include <cstring>
#include <vector>

#include "oxl/adapters/module5/qfe_hmc.h"
#include "oxl/adapters/module5/qfe_lan_hmc.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module5/qfe_test.h"

namespace oxltest {
namespace {

class QfeHmc : public QfeTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(startLogged(), 0u);
    handle = openPf0(QFE_INIT_SHADOW_RAM);
    ASSERT_NE(handle, nullptr);
  }
  void TearDown() override {
    if (handle != nullptr && q().hmc.hmc_obj != nullptr) qfe_shutdown_lan_hmc(&q());
    QfeTest::TearDown();
  }
  qfe_hw& q() { return hw(handle); }
  sim::HmcRegisters& model() { return *platform.pf0.hmc; }
  // Sized and built for `tx` and `rx` queues in `mode`.
  qfe_status_code build(UINT32 tx, UINT32 rx, qfe_hmc_model mode) {
    qfe_status_code status = qfe_init_lan_hmc(&q(), tx, rx, 0, 0);
    return status != QFE_SUCCESS ? status : qfe_configure_lan_hmc(&q(), mode);
  }
  OXL_ADAPTER_HANDLE handle = nullptr;
};

TEST_F(QfeHmc, ADirectAreaIsOneSdWithOnePageOfTheAreasSize) {
  ASSERT_EQ(build(64, 64, QFE_HMC_MODEL_DIRECT_ONLY), QFE_SUCCESS);
  const qfe_hmc_info& hmc = q().hmc;
  EXPECT_EQ(hmc.signature, 0x484D5347u);
  EXPECT_EQ(hmc.sd_table.sd_cnt, 1u);
  EXPECT_EQ(hmc.hmc_obj[QFE_HMC_LAN_FULL].size, 64u * 128 + 64 * 32);
  EXPECT_EQ(hmc.hmc_obj[QFE_HMC_LAN_FULL].cnt, 128u);
  const qfe_hmc_sd_entry& sd = hmc.sd_table.sd_entry[0];
  ASSERT_EQ(sd.entry_type, QFE_SD_TYPE_DIRECT);
  EXPECT_TRUE(sd.valid);
  EXPECT_EQ(sd.u.bp.addr.size, 10240u);
  EXPECT_EQ(registers().value(0xC0100), static_cast<UINT32>(sd.u.bp.addr.pa) | 0x803u);
  EXPECT_EQ(registers().value(0xC0200), static_cast<UINT32>(sd.u.bp.addr.pa >> 32));
  EXPECT_EQ(registers().value(0xC0000), 0x80000000u);
  ASSERT_EQ(model().sds.count(0), 1u);
  EXPECT_TRUE(model().sds[0].direct);
  EXPECT_EQ(model().sds[0].address, sd.u.bp.addr.pa);
  EXPECT_EQ(model().objectBase(sim::HmcObject::Tx, 0), 0u);
  EXPECT_EQ(model().objectCount(sim::HmcObject::Tx, 0), 64u);
  EXPECT_EQ(model().objectBase(sim::HmcObject::Rx, 0), 8192u);
  EXPECT_EQ(model().objectCount(sim::HmcObject::Rx, 0), 64u);
}

// The area is reckoned at fixed sizes (128, 32, 128 and 32 bytes), each
// type's share rounded up to 512 bytes, unless the objects laid out at the
// device's sizes reach further; the base registers place each type there.
TEST_F(QfeHmc, TheAreaIsReckonedAtTheFixedSizesAndTheBasesAtTheDevicesSizes) {
  struct Case {
    const char* what;
    UINT32 tx, rx, fcoeContexts, fcoeFilters;
    UINT32 txSizeLog2, rxSizeLog2, fcoeFilterSizeLog2;  // the device's
    UINT64 area;
    UINT64 rxBase, fcoeContextBase, fcoeFilterBase;
  };
  const Case cases[] = {
      {"queues only", 16, 16, 0, 0, 7, 5, 5, 2560, 2048, 2560, 2560},
      {"FCoE filters after the queues", 16, 16, 0, 16, 7, 5, 5, 3072, 2048, 2560, 2560},
      {"FCoE contexts smaller on the device", 4, 16, 512, 16, 7, 5, 5, 67072, 512, 1024, 33792},
      {"queue contexts and filters smaller on the device", 512, 512, 0, 512, 6, 4, 4, 98304, 32768, 40960, 40960},
  };
  registers().set(0xC2014, 0x800);  // a device that allows FCoE contexts
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    registers().set(0xC2004, c.txSizeLog2);
    registers().set(0xC200C, c.rxSizeLog2);
    registers().set(0xC2018, c.fcoeFilterSizeLog2);
    ASSERT_EQ(qfe_init_lan_hmc(&q(), c.tx, c.rx, c.fcoeContexts, c.fcoeFilters), QFE_SUCCESS);
    EXPECT_EQ(qfe_calculate_l2fpm_size(c.tx, c.rx, c.fcoeContexts, c.fcoeFilters), c.area);
    EXPECT_EQ(q().hmc.hmc_obj[QFE_HMC_LAN_FULL].size, c.area);
    ASSERT_EQ(qfe_configure_lan_hmc(&q(), QFE_HMC_MODEL_DIRECT_ONLY), QFE_SUCCESS);
    EXPECT_EQ(q().hmc.sd_table.sd_entry[0].u.bp.addr.size, c.area);
    const struct {
      sim::HmcObject type;
      UINT64 base;
      UINT32 count;
    } objects[] = {{sim::HmcObject::Tx, 0, c.tx},
                   {sim::HmcObject::Rx, c.rxBase, c.rx},
                   {sim::HmcObject::FcoeContext, c.fcoeContextBase, c.fcoeContexts},
                   {sim::HmcObject::FcoeFilter, c.fcoeFilterBase, c.fcoeFilters}};
    for (const auto& o : objects) {
      EXPECT_EQ(model().objectBase(o.type, 0), o.base) << static_cast<UINT32>(o.type);
      EXPECT_EQ(model().objectCount(o.type, 0), o.count) << static_cast<UINT32>(o.type);
    }
    ASSERT_EQ(qfe_shutdown_lan_hmc(&q()), QFE_SUCCESS);
  }
}

TEST_F(QfeHmc, AnAreaAbove128KiBFallsBackToPagedOnlyWhenDirectIsMerelyPreferred) {
  // 1024 queue pairs: 160 KiB, more than one DMA block of the library.
  EXPECT_EQ(build(1024, 1024, QFE_HMC_MODEL_DIRECT_ONLY), QFE_ERR_NO_MEMORY);
  EXPECT_TRUE(model().sds.empty());
  ASSERT_EQ(qfe_configure_lan_hmc(&q(), QFE_HMC_MODEL_DIRECT_PREFERRED), QFE_SUCCESS);
  const qfe_hmc_sd_entry& sd = q().hmc.sd_table.sd_entry[0];
  ASSERT_EQ(sd.entry_type, QFE_SD_TYPE_PAGED);
  EXPECT_EQ(sd.u.pd_table.ref_cnt, 40u);
  EXPECT_EQ(registers().value(0xC0100), static_cast<UINT32>(sd.u.pd_table.pd_page_addr.pa) | 0x801u);
  EXPECT_FALSE(model().sds[0].direct);
  // 816 queue pairs is the most a direct area of one block holds.
  ASSERT_EQ(qfe_shutdown_lan_hmc(&q()), QFE_SUCCESS);
  EXPECT_EQ(build(816, 816, QFE_HMC_MODEL_DIRECT_ONLY), QFE_SUCCESS);
  ASSERT_EQ(qfe_shutdown_lan_hmc(&q()), QFE_SUCCESS);
  EXPECT_EQ(build(820, 820, QFE_HMC_MODEL_DIRECT_ONLY), QFE_ERR_NO_MEMORY);
  EXPECT_EQ(qfe_configure_lan_hmc(&q(), QFE_HMC_MODEL_UNKNOWN), QFE_ERR_INVALID_SD_TYPE);
}

TEST_F(QfeHmc, ContextsPackedByTheModuleReadBackInTheSimulatorsDecoder) {
  ASSERT_EQ(build(1024, 1024, QFE_HMC_MODEL_PAGED_ONLY), QFE_SUCCESS);
  qfe_hmc_obj_rxq rx{};
  rx.head = 0x1FFF;
  rx.base = 0x1234567890ABull;
  rx.qlen = 512;
  rx.dbuff = 0x7F;
  rx.crcstrip = 1;
  rx.rxmax = 60720;  // wider than its 14 bits
  rx.lrxqthresh = 5;
  rx.prefena = 1;
  ASSERT_EQ(qfe_clear_lan_rx_queue_context(&q(), 1000), QFE_SUCCESS);
  ASSERT_EQ(qfe_set_lan_rx_queue_context(&q(), 1000, &rx), QFE_SUCCESS);
  const auto decoded = model().rxContext(1000);
  ASSERT_FALSE(decoded.empty());
  EXPECT_EQ(decoded.at("head"), 0x1FFFu);
  EXPECT_EQ(decoded.at("base"), 0x1234567890ABu);
  EXPECT_EQ(decoded.at("qlen"), 512u);
  EXPECT_EQ(decoded.at("crcstrip"), 1u);
  EXPECT_EQ(decoded.at("rxmax"), 11568u);
  EXPECT_EQ(decoded.at("lrxqthresh"), 5u);
  EXPECT_EQ(decoded.at("prefena"), 1u);
  const std::vector<UINT8> bytes = model().objectBytes(sim::HmcObject::Rx, 1000, 0);
  EXPECT_EQ(bytes[14] & 0x20, 0x20);                        // crcstrip is bit 5 of byte 14
  EXPECT_EQ(bytes[23] & 0x30, 0x00);                        // bits 188-189 stay clear
  EXPECT_EQ(bytes[4], 0xAB);                                // base starts at byte 4
  EXPECT_EQ(bytes[11] & 0x01, 0x00);                        // and ends within byte 11
  qfe_hmc_obj_rxq back{};
  ASSERT_EQ(qfe_get_lan_rx_queue_context(&q(), 1000, &back), QFE_SUCCESS);
  EXPECT_EQ(back.rxmax, 11568u);
  EXPECT_EQ(back.base, rx.base);
  EXPECT_EQ(back.prefena, 1u);

  qfe_hmc_obj_txq tx{};
  tx.head = 7;
  tx.new_context = 1;
  tx.base = 0x1FFFFFFFFFFFFFFull;
  tx.head_wb_addr = 0xFEDCBA9876543210ull;
  tx.crc = 0xDEADBEEF;
  tx.rdylist = 0x3FF;
  tx.rdylist_act = 1;
  tx.qena_req = 1;
  tx.tlen = 0x3FFFF;
  tx.lso_bc = 0x2AAAAA;
  tx.hdr_addr2 = 0x0102030405060708ull;
  tx.hdr_size2 = 0x155;
  tx.rdylist_nextp = 0xFFFFFFFFFFFFFull;
  ASSERT_EQ(qfe_set_lan_tx_queue_context(&q(), 3, &tx), QFE_SUCCESS);
  const auto txDecoded = model().txContext(3);
  EXPECT_EQ(txDecoded.at("head_wb_addr"), 0xFEDCBA9876543210u);
  EXPECT_EQ(txDecoded.at("base"), 0x1FFFFFFFFFFFFFFu);
  EXPECT_EQ(txDecoded.at("crc"), 0xDEADBEEFu);
  EXPECT_EQ(txDecoded.at("rdylist"), 0x3FFu);
  EXPECT_EQ(txDecoded.at("rdylist_act"), 1u);
  EXPECT_EQ(txDecoded.at("lso_bc"), 0x2AAAAAu);
  EXPECT_EQ(txDecoded.at("hdr_addr2"), 0x0102030405060708u);
  EXPECT_EQ(txDecoded.at("rdylist_nextp"), 0xFFFFFFFFFFFFFu);
  EXPECT_EQ(txDecoded.at("ttail"), 0u);
  qfe_hmc_obj_txq txBack{};
  ASSERT_EQ(qfe_get_lan_tx_queue_context(&q(), 3, &txBack), QFE_SUCCESS);
  EXPECT_EQ(txBack.head_wb_addr, tx.head_wb_addr);
  EXPECT_EQ(txBack.hdr_size2, 0x155u);
  EXPECT_EQ(txBack.tlen, 0x3FFFFu);
}

// A receive context in the last 32 bytes of a 4 KiB backing page: writing
// its last field must not reach past the page (the driver would see an
// access outside its ranges).
TEST_F(QfeHmc, PackingTheLastContextOfAPageStaysInsideItsSlot) {
  ASSERT_EQ(build(0, 256, QFE_HMC_MODEL_PAGED_ONLY), QFE_SUCCESS);
  qfe_hmc_obj_rxq rx{};
  rx.prefena = 1;
  rx.lrxqthresh = 7;
  rx.tphhead_ena = 1;
  ASSERT_EQ(qfe_set_lan_rx_queue_context(&q(), 127, &rx), QFE_SUCCESS);
  EXPECT_EQ(model().rxContext(127).at("prefena"), 1u);
  EXPECT_EQ(model().rxContext(128).at("head"), 0u);
  qfe_hmc_obj_rxq back{};
  ASSERT_EQ(qfe_get_lan_rx_queue_context(&q(), 127, &back), QFE_SUCCESS);
  EXPECT_EQ(back.lrxqthresh, 7u);
}

TEST_F(QfeHmc, CreatingAndLookingUpObjectsChecksTheirRange) {
  ASSERT_EQ(qfe_init_lan_hmc(&q(), 16, 16, 0, 0), QFE_SUCCESS);
  qfe_hmc_lan_create_obj_info info{&q().hmc, QFE_HMC_LAN_TX, 16, 1, QFE_SD_TYPE_DIRECT, 0};
  EXPECT_EQ(qfe_create_lan_hmc_object(&q(), &info), QFE_ERR_INVALID_HMC_OBJ_INDEX);
  info.start_idx = 10;
  info.count = 7;
  EXPECT_EQ(qfe_create_lan_hmc_object(&q(), &info), QFE_ERR_INVALID_HMC_OBJ_COUNT);
  EXPECT_EQ(qfe_create_lan_hmc_object(&q(), nullptr), QFE_ERR_BAD_PTR);
  UINT8* va = nullptr;
  EXPECT_EQ(qfe_hmc_get_object_va(&q().hmc, &va, QFE_HMC_LAN_RX, 16), QFE_ERR_INVALID_HMC_OBJ_INDEX);
  EXPECT_TRUE(logged("qfe_hmc_get_object_va: returns error -49"));
  // Nothing is built yet: no SD has memory.
  EXPECT_EQ(qfe_hmc_get_object_va(&q().hmc, &va, QFE_HMC_LAN_RX, 3), QFE_ERR_INVALID_SD_INDEX);
  EXPECT_EQ(qfe_clear_lan_tx_queue_context(&q(), 0), QFE_ERR_INVALID_SD_INDEX);
  // A paged SD with its PD array but no page for the object.
  ASSERT_EQ(qfe_add_sd_table_entry(&q(), &q().hmc, 0, QFE_SD_TYPE_PAGED, 0), QFE_SUCCESS);
  q().hmc.sd_table.sd_entry[0].valid = true;
  EXPECT_EQ(qfe_hmc_get_object_va(&q().hmc, &va, QFE_HMC_LAN_RX, 3), QFE_ERR_INVALID_PAGE_DESC_INDEX);
  q().hmc.sd_table.sd_entry[0].valid = false;
  EXPECT_EQ(qfe_remove_pd_page(&q(), &q().hmc, 0), QFE_SUCCESS);

  // More queues than the hardware's limit: refused before any SD.
  EXPECT_EQ(qfe_init_lan_hmc(&q(), 2000, 16, 0, 0), QFE_ERR_INVALID_HMC_OBJ_COUNT);
  EXPECT_TRUE(logged("qfe_init_lan_hmc: Tx context: asks for 0x7d0 but max allowed is 0x600, returns error -50"));
}

TEST_F(QfeHmc, ADirectSdSharedByTwoObjectsIsClearedByTheSecondRemoval) {
  ASSERT_EQ(qfe_init_lan_hmc(&q(), 16, 16, 0, 0), QFE_SUCCESS);
  qfe_hmc_info& hmc = q().hmc;
  // The second object finds the SD programmed and only counts itself.
  ASSERT_EQ(qfe_add_sd_table_entry(&q(), &hmc, 0, QFE_SD_TYPE_DIRECT, 4096), QFE_SUCCESS);
  qfe_hmc_sd_entry& sd = hmc.sd_table.sd_entry[0];
  qfe_set_pf_sd_entry(&q(), sd.u.bp.addr.pa, 0, QFE_SD_TYPE_DIRECT);
  sd.valid = true;
  ASSERT_EQ(qfe_add_sd_table_entry(&q(), &hmc, 0, QFE_SD_TYPE_DIRECT, 4096), QFE_SUCCESS);
  EXPECT_EQ(sd.u.bp.ref_cnt, 2u);
  EXPECT_EQ(hmc.sd_table.ref_cnt, 1u);
  const unsigned writes = model().sdWrites;
  EXPECT_EQ(qfe_remove_sd_bp(&q(), &hmc, 0), QFE_SUCCESS);
  EXPECT_EQ(model().sdWrites, writes);  // still used: the hardware is left alone
  EXPECT_TRUE(sd.valid);
  EXPECT_EQ(qfe_remove_sd_bp(&q(), &hmc, 0), QFE_SUCCESS);
  EXPECT_EQ(model().sdWrites, writes + 1);
  EXPECT_EQ(registers().value(0xC0100), 0x802u);
  EXPECT_EQ(registers().value(0xC0200), 0u);
  EXPECT_EQ(registers().value(0xC0000), 0x80000000u);
  EXPECT_FALSE(model().sds[0].valid);
  EXPECT_EQ(sd.u.bp.addr.va, nullptr);
  EXPECT_EQ(sd.entry_type, QFE_SD_TYPE_DIRECT);  // the type stays
}

TEST_F(QfeHmc, RemovingPdsInvalidatesByAbsoluteIndexAndTheLastFreesTheArray) {
  registers().set(0xC2008, 0x8000);  // a hardware that allows 32768 queues
  ASSERT_EQ(qfe_init_lan_hmc(&q(), 16384, 1, 0, 0), QFE_SUCCESS);  // just above 2 MiB: two SDs
  qfe_hmc_info& hmc = q().hmc;
  ASSERT_EQ(hmc.sd_table.sd_cnt, 2u);
  ASSERT_EQ(qfe_add_sd_table_entry(&q(), &hmc, 1, QFE_SD_TYPE_PAGED, 0), QFE_SUCCESS);
  ASSERT_EQ(qfe_add_pd_table_entry(&q(), &hmc, 513), QFE_SUCCESS);
  ASSERT_EQ(qfe_add_pd_table_entry(&q(), &hmc, 514), QFE_SUCCESS);
  qfe_hmc_sd_entry& sd = hmc.sd_table.sd_entry[1];
  qfe_set_pf_sd_entry(&q(), sd.u.pd_table.pd_page_addr.pa, 1, QFE_SD_TYPE_PAGED);
  sd.valid = true;
  EXPECT_EQ(qfe_remove_pd_bp(&q(), &hmc, 513, true), QFE_SUCCESS);
  EXPECT_EQ(model().pdInvalidations.back(), 1u | 513u << 16);
  EXPECT_NE(sd.u.pd_table.pd_entry, nullptr);
  EXPECT_EQ(qfe_remove_pd_bp(&q(), &hmc, 514, false), QFE_SUCCESS);  // the per-function register
  EXPECT_EQ(model().functionPdInvalidations.back().second, 1u | 514u << 16);
  EXPECT_EQ(sd.u.pd_table.pd_entry, nullptr);          // the last PD took the array with it
  EXPECT_NE(sd.u.pd_table.pd_page_addr.va, nullptr);   // the page stays until the SD goes
  // Without its array the SD takes no PD and gives none back.
  EXPECT_EQ(qfe_add_pd_table_entry(&q(), &hmc, 515), QFE_ERR_BAD_PTR);
  EXPECT_EQ(qfe_remove_pd_bp(&q(), &hmc, 515, true), QFE_ERR_BAD_PTR);
  EXPECT_EQ(qfe_remove_pd_bp(&q(), &hmc, 2048 * 512, true), QFE_ERR_INVALID_PAGE_DESC_INDEX);
  EXPECT_EQ(qfe_remove_pd_page(&q(), &hmc, 1), QFE_SUCCESS);
  EXPECT_EQ(registers().value(0xC0100), 0x800u);
  EXPECT_EQ(sd.u.pd_table.pd_page_addr.va, nullptr);
}

// A paged creation that runs out of DMA memory half way gives back what it
// added and programs no SD.
TEST_F(QfeHmc, ACreationThatRunsOutOfMemoryUndoesItself) {
  ASSERT_EQ(qfe_init_lan_hmc(&q(), 1024, 1024, 0, 0), QFE_SUCCESS);
  const size_t blocks = machine.memory().dmaBlocks();
  leaveDmaPages(4);  // the PD page and three of the 40 backing pages
  EXPECT_EQ(qfe_configure_lan_hmc(&q(), QFE_HMC_MODEL_PAGED_ONLY), QFE_ERR_NO_MEMORY);
  giveDmaBack();
  EXPECT_EQ(machine.memory().dmaBlocks(), blocks);
  EXPECT_FALSE(q().hmc.sd_table.sd_entry[0].valid);
  EXPECT_EQ(q().hmc.sd_table.ref_cnt, 0u);
  EXPECT_TRUE(model().sds.empty() || !model().sds[0].valid);
  // Out of memory at the first PD: the SD's page and PD array both go back.
  leaveDmaPages(1);
  EXPECT_EQ(qfe_configure_lan_hmc(&q(), QFE_HMC_MODEL_PAGED_ONLY), QFE_ERR_NO_MEMORY);
  giveDmaBack();
  EXPECT_EQ(machine.memory().dmaBlocks(), blocks);
  EXPECT_EQ(q().hmc.sd_table.sd_entry[0].u.pd_table.pd_entry, nullptr);
  // With memory back the same creation succeeds.
  EXPECT_EQ(qfe_configure_lan_hmc(&q(), QFE_HMC_MODEL_PAGED_ONLY), QFE_SUCCESS);
}

TEST_F(QfeHmc, ASecondSizingKeepsTheSdArray) {
  registers().set(0xC2008, 0x8000);
  ASSERT_EQ(qfe_init_lan_hmc(&q(), 16, 16, 0, 0), QFE_SUCCESS);
  const qfe_hmc_sd_entry* array = q().hmc.sd_table.sd_entry;
  ASSERT_EQ(qfe_init_lan_hmc(&q(), 16384, 16384, 0, 0), QFE_SUCCESS);  // an area of three SDs
  EXPECT_EQ(q().hmc.sd_table.sd_entry, array);
  EXPECT_EQ(q().hmc.sd_table.sd_cnt, 1u);
  EXPECT_EQ(q().hmc.hmc_obj[QFE_HMC_LAN_TX].cnt, 16384u);
  // The area now reaches past the one SD there is: its deletion is refused.
  EXPECT_EQ(qfe_shutdown_lan_hmc(&q()), QFE_ERR_INVALID_SD_INDEX);
}

TEST_F(QfeHmc, TheBackingPageSlotCopiesOneValidPage) {
  std::vector<UINT8> buffer(16384, 0xEE);
  OXL_QFE_HMC_ENTRY entry{};
  entry.Buffer = buffer.data();
  entry.BufferSize = static_cast<UINT32>(buffer.size());
  EXPECT_EQ(_OxlQfeGetBackingPage(handle, 0, 0, &entry), OxlCodeValue(OXL_CODE_HMC_NOT_INITIALIZED));
  EXPECT_EQ(_OxlQfeGetBackingPage(handle, 0, 0, nullptr), 1u);

  ASSERT_EQ(build(64, 64, QFE_HMC_MODEL_DIRECT_ONLY), QFE_SUCCESS);
  qfe_hmc_obj_txq tx{};
  tx.head = 0x123;
  ASSERT_EQ(qfe_set_lan_tx_queue_context(&q(), 0, &tx), QFE_SUCCESS);
  ASSERT_EQ(_OxlQfeGetBackingPage(handle, 0, 77, &entry), 0u);  // a direct page ignores the PD index
  EXPECT_EQ(entry.EntryType, OXL_QFE_HMC_SD_ENTRY_TYPE_DIRECT);
  EXPECT_TRUE(entry.EntryValid);
  EXPECT_EQ(entry.EntrySize, 10240u);
  EXPECT_EQ(entry.ReferenceCount, 1u);
  EXPECT_EQ(entry.SdTableSize, 1u);
  EXPECT_EQ(buffer[0], 0x23);
  EXPECT_EQ(buffer[10240], 0x00);  // zeroed beyond the page
  EXPECT_EQ(_OxlQfeGetBackingPage(handle, 1, 0, &entry), OxlCodeValue(OXL_CODE_HMC_PAGE_NOT_VALID));
  EXPECT_EQ(_OxlQfeGetBackingPage(handle, 0, 512, &entry), OxlCodeValue(OXL_CODE_HMC_PAGE_NOT_VALID));
  entry.BufferSize = 10240;  // as large as the page is not enough
  EXPECT_EQ(_OxlQfeGetBackingPage(handle, 0, 0, &entry), OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE));

  ASSERT_EQ(qfe_shutdown_lan_hmc(&q()), QFE_SUCCESS);
  ASSERT_EQ(build(1024, 1024, QFE_HMC_MODEL_PAGED_ONLY), QFE_SUCCESS);
  entry.BufferSize = static_cast<UINT32>(buffer.size());
  ASSERT_EQ(_OxlQfeGetBackingPage(handle, 0, 39, &entry), 0u);
  EXPECT_EQ(entry.EntryType, OXL_QFE_HMC_SD_ENTRY_TYPE_PAGED);
  EXPECT_EQ(entry.EntrySize, 4096u);
  EXPECT_EQ(entry.PdIndex, 39u);
  ASSERT_EQ(_OxlQfeGetBackingPage(handle, 0, 40, &entry), 0u);  // beyond the area: not valid
  EXPECT_FALSE(entry.EntryValid);
  EXPECT_EQ(entry.EntryType, OXL_QFE_HMC_SD_ENTRY_TYPE_INVALID);
}

TEST_F(QfeHmc, ShutdownGivesEverythingBackAndClearsTheSds) {
  ASSERT_EQ(build(1024, 1024, QFE_HMC_MODEL_PAGED_ONLY), QFE_SUCCESS);
  EXPECT_EQ(qfe_shutdown_lan_hmc(&q()), QFE_SUCCESS);
  EXPECT_EQ(q().hmc.sd_table.sd_entry, nullptr);
  EXPECT_EQ(q().hmc.hmc_obj, nullptr);
  EXPECT_FALSE(model().sds[0].valid);
  EXPECT_EQ(model().pdInvalidations.size(), 40u);
  // A cache never built cannot be deleted: the stop reports it.
  qfe_hmc_lan_delete_obj_info info{&q().hmc, QFE_HMC_LAN_FULL, 0, 1};
  EXPECT_EQ(qfe_delete_lan_hmc_object(&q(), &info), QFE_ERR_BAD_PTR);
}

// Objects that do not fit the memory behind them are refused at the
// lookup: a direct page smaller than the area, and a context that would
// run from one 4 KiB page into the next.
TEST_F(QfeHmc, AContextReachingPastItsBackingPageIsRefused) {
  registers().set(0xC2008, 0x8000);
  ASSERT_EQ(qfe_init_lan_hmc(&q(), 8200, 16, 0, 0), QFE_SUCCESS);  // an area just above 1 MiB
  qfe_hmc_lan_create_obj_info info{&q().hmc, QFE_HMC_LAN_FULL, 0, 1, QFE_SD_TYPE_DIRECT, 1024};
  ASSERT_EQ(qfe_create_lan_hmc_object(&q(), &info), QFE_SUCCESS);
  qfe_hmc_obj_txq tx{};
  EXPECT_EQ(qfe_set_lan_tx_queue_context(&q(), 7, &tx), QFE_SUCCESS);  // bytes 896 to 1023
  EXPECT_EQ(qfe_set_lan_tx_queue_context(&q(), 8, &tx), QFE_ERR_BACKING_PAGE_ERROR);
  EXPECT_EQ(qfe_clear_lan_tx_queue_context(&q(), 8), QFE_ERR_BACKING_PAGE_ERROR);
  EXPECT_EQ(qfe_set_lan_tx_queue_context(&q(), 8192, &tx), QFE_ERR_BACKING_PAGE_ERROR);  // 1 MiB into the SD
  EXPECT_TRUE(logged("qfe_hmc_get_object_va: object 8 reaches past its backing page, returns error -42"));
  ASSERT_EQ(qfe_shutdown_lan_hmc(&q()), QFE_SUCCESS);

  // Three transmit contexts put the receive ones at 512: with page-sized
  // receive contexts each of them spans two pages.
  registers().set(0xC200C, 12);
  ASSERT_EQ(build(3, 2, QFE_HMC_MODEL_PAGED_ONLY), QFE_SUCCESS);
  qfe_hmc_obj_rxq rx{};
  EXPECT_EQ(qfe_set_lan_rx_queue_context(&q(), 0, &rx), QFE_ERR_BACKING_PAGE_ERROR);
  EXPECT_EQ(qfe_set_lan_tx_queue_context(&q(), 2, &tx), QFE_SUCCESS);
}

// The device's object sizes, not the fixed ones, lay the contexts out; the
// area built holds every context the start sets up (a write past it is a
// driver violation), and a size larger than a page is refused before
// anything is built.
struct ObjectSizeCase {
  const char* name;
  unsigned txSizeLog2;
  unsigned rxSizeLog2;
  bool starts;
};

class QfeHmcObjectSizes : public QfeTest, public testing::WithParamInterface<ObjectSizeCase> {};

TEST_P(QfeHmcObjectSizes, TheStartedAreaHoldsEveryContextAtTheDevicesSizes) {
  const ObjectSizeCase& c = GetParam();
  sim::QfeOptions o = sim::qfeFunctionOptions(sim::kQfeCardDeviceId, 0x14, 0);
  o.hmc.txSizeLog2 = c.txSizeLog2;
  o.hmc.rxSizeLog2 = c.rxSizeLog2;
  sim::QfeFunction f = sim::addQfeFunction(machine, o);
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = open(f.adapter, QFE_INIT_FULL);
  ASSERT_NE(h, nullptr);
  if (!c.starts) {
    EXPECT_EQ(OxlStartAdapter(h), kInitFailed);
    EXPECT_TRUE(logged("qfe_init_lan_hmc: Tx context: object size 0x2000 is more than a page, returns error -26"));
    EXPECT_TRUE(f.hmc->sds.empty());
    return;
  }
  ASSERT_EQ(OxlStartAdapter(h), 0u);
  const qfe_hmc_info& hmc = hw(h).hmc;
  const qfe_hmc_obj_info& tx = hmc.hmc_obj[QFE_HMC_LAN_TX];
  const qfe_hmc_obj_info& rx = hmc.hmc_obj[QFE_HMC_LAN_RX];
  ASSERT_GT(tx.cnt, 0u);
  EXPECT_EQ(tx.size, UINT64{1} << c.txSizeLog2);
  EXPECT_EQ(rx.base, qfe_align_l2obj_base(tx.cnt * tx.size));
  const qfe_hmc_sd_entry& sd = hmc.sd_table.sd_entry[0];
  ASSERT_EQ(sd.entry_type, QFE_SD_TYPE_DIRECT);
  EXPECT_GE(sd.u.bp.addr.size, rx.base + rx.cnt * rx.size);
  EXPECT_EQ(f.hmc->objectBase(sim::HmcObject::Rx, 0), rx.base);
}

INSTANTIATE_TEST_SUITE_P(Sizes, QfeHmcObjectSizes,
                         testing::Values(ObjectSizeCase{"FixedSizes", 7, 5, true},
                                         ObjectSizeCase{"TransmitContextsOf256Bytes", 8, 5, true},
                                         ObjectSizeCase{"TransmitContextsOf512Bytes", 9, 5, true},
                                         ObjectSizeCase{"ReceiveContextsOf1KiB", 7, 10, true},
                                         ObjectSizeCase{"TransmitContextsLargerThanAPage", 13, 5, false}),
                         [](const testing::TestParamInfo<ObjectSizeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace oxltest
