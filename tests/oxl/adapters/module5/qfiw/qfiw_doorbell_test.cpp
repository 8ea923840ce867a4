// The engine's three doorbells rung at the device's own addresses in every
// library mode: the simulated doorbells take one 32-bit write each and
// report a narrower one as a violation. Without the helper driver there is
// no DMA memory to ask for: the queues then live in simulated RAM the test
// maps through the library.
#include <vector>

#include "oxl/adapters/module5/qfe_osdep.h"
#include "oxl/adapters/module5/qfiw/qfiw.h"
#include "oxl/adapters/module5/qfiw/qfiw_uk.h"
#include "oxl/os/oxl_memory.h"
#include "sim/models/qfe_pe_control_queue.h"
#include "tests/oxl/adapters/module5/qfe_test.h"

namespace oxltest {
namespace {

constexpr UINT32 kPushDoorbell = 0x20;  // in the doorbell page

class QfiwDoorbells : public QfeModeTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(startLogged(GetParam()), 0u);
    handle = openPf0(0);
    ASSERT_NE(handle, nullptr);
    pe = &machine.own(std::make_shared<sim::PeControlQueue>(machine, registers()));
    qfiw_device_init_info info{};
    info.hw = &hw(handle);
    info.bar0 = hw(handle).hw_addr;
    info.is_pf = TRUE;
    ASSERT_EQ(qfiw_device_init(&dev, &info), QFE_SUCCESS);
  }
  void TearDown() override {
    for (qfe_dma_mem& mem : dma_) {
      if (GetParam() != Mode::Driverless) {
        qfe_free_dma_mem(&hw(handle), &mem);
        continue;
      }
      UINT32 length = static_cast<UINT32>(mem.size);
      EXPECT_EQ(OxlUnmapAddress(mem.va, mem.pa, length), 0u);
      machine.memory().freeDma(mem.pa);
    }
    QfeTest::TearDown();
  }
  // Zeroed memory the engine can share with the device in this mode.
  UINT64* block(UINT32 bytes) {
    qfe_dma_mem mem{};
    if (GetParam() == Mode::Driverless) {
      mem.pa = machine.memory().allocateDma(bytes, 4096);
      UINT32 length = bytes;
      EXPECT_EQ(OxlMmapAddress(&mem.va, mem.pa, &length), 0u);
      mem.size = bytes;
    } else {
      EXPECT_EQ(qfe_allocate_dma_mem(&hw(handle), &mem, qfe_mem_reserved, bytes, 4096), QFE_SUCCESS);
    }
    dma_.push_back(mem);
    return static_cast<UINT64*>(mem.va);
  }

  OXL_ADAPTER_HANDLE handle = nullptr;
  sim::PeControlQueue* pe = nullptr;
  qfiw_dev dev{};

 private:
  std::vector<qfe_dma_mem> dma_;
};

TEST_P(QfiwDoorbells, EachDoorbellIsOne32BitWriteOfTheQueuesId) {
  UINT64 sqWrids[4] = {};
  UINT64 rqWrids[4] = {};
  qfiw_qp_uk qp{};
  qfiw_qp_uk_init_info qpInfo{};
  qpInfo.sq = block(4096);
  qpInfo.rq = block(4096);
  qpInfo.shadow_area = block(64);
  qpInfo.sq_wrid_array = sqWrids;
  qpInfo.rq_wrid_array = rqWrids;
  qpInfo.wqe_alloc_reg = qfiw_qp_doorbell(&dev);
  qpInfo.pushPage_db = reinterpret_cast<UINT32*>(dev.db_addr + kPushDoorbell);
  qpInfo.qp_id = 0x123;
  qpInfo.sq_size = 4;
  qpInfo.rq_size = 4;
  qpInfo.max_sq_frag_cnt = 1;
  qpInfo.max_rq_frag_cnt = 1;
  ASSERT_EQ(qfiw_qp_uk_init(&qp, &qpInfo), QFE_SUCCESS);

  qfiw_cq_uk cq{};
  qfiw_cq_uk_init_info cqInfo{};
  cqInfo.cq_base = reinterpret_cast<qfiw_cqe*>(block(4096));
  cqInfo.shadow_area = block(64);
  cqInfo.cq_size = 8;
  cqInfo.cq_id = 0x21;
  cqInfo.cqe_alloc_reg = qfiw_cq_doorbell(&dev);
  ASSERT_EQ(qfiw_cq_uk_init(&cq, &cqInfo), QFE_SUCCESS);

  // The shadow area's tail (0) is the ring's: the hardware has caught up.
  qfiw_qp_post_wr(&qp);
  qfiw_qp_push_page_db_ring(&qp);
  ASSERT_EQ(qfiw_cq_request_notification(&cq, IW_CQ_COMPL_EVENT), QFE_SUCCESS);

  EXPECT_EQ(registers().writes(sim::kPeQpDoorbell), 1u);
  EXPECT_EQ(registers().value(sim::kPeQpDoorbell), 0x123u);
  EXPECT_EQ(pe->doorbellWrites(kPushDoorbell), 1u);
  EXPECT_EQ(pe->doorbell(kPushDoorbell), 0x123u);
  EXPECT_EQ(pe->cqDoorbells, std::vector<uint32_t>{0x21});
  EXPECT_EQ(registers().writes(sim::kPeCqDoorbell), 1u);
}

INSTANTIATE_TEST_SUITE_P(Modes, QfiwDoorbells, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
