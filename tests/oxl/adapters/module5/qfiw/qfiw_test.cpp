/*
 * Implements the fixture shared by the engine's tests: it opens the adapter, puts a simulated
 * control queue on its registers and builds the device, CQP and CCQ records on memory taken from
 * the driver. The init steps depend on one another, and bringUp runs them in the needed order:
 * device, CQP init, CQP create, CCQ init, CCQ create. Blocks handed out by `dma` are recorded and
 * given back in TearDown, so tests never free them. The read and write helpers go by physical
 * address through the simulator's memory, which shows what the engine would see.
 */
#include "tests/oxl/adapters/module5/qfiw/qfiw_test.h"

#include <algorithm>

#include "oxl/adapters/module5/qfe_osdep.h"

namespace oxltest {

void QfiwTest::SetUp() {
  ASSERT_EQ(startLogged(GetParam()), 0u);
  // The engine needs no admin queue.
  handle = openPf0(0);
  ASSERT_NE(handle, nullptr);
  // The machine owns the model; `pe` only borrows it.
  pe = &machine.own(std::make_shared<sim::PeControlQueue>(machine, registers()));
}

void QfiwTest::TearDown() {
  // Freed before the base TearDown, because `q()` needs the adapter handle to be open.
  for (Dma& d : blocks_) {
    qfe_dma_mem mem{d.va, d.pa, d.size};
    qfe_free_dma_mem(&q(), &mem);
  }
  blocks_.clear();
  QfeTest::TearDown();
}

QfiwTest::Dma QfiwTest::dma(UINT32 size, UINT32 alignment) {
  Dma d;
  d.size = size;
  qfe_dma_mem mem{};
  // An EXPECT, since gtest's ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(qfe_allocate_dma_mem(&q(), &mem, qfe_mem_reserved, size, alignment), QFE_SUCCESS);
  d.va = mem.va;
  d.pa = mem.pa;
  blocks_.push_back(d);
  return d;
}

UINT64 QfiwTest::read(UINT64 pa, UINT32 qword) const {
  UINT64 value = 0;
  machine.memory().readBytes(pa + 8 * qword, &value, sizeof value);
  return value;
}

void QfiwTest::write(UINT64 pa, UINT32 qword, UINT64 value) {
  machine.memory().writeBytes(pa + 8 * qword, &value, sizeof value);
}

Qwords QfiwTest::readWqe(UINT64 pa) const {
  Qwords out{};
  for (UINT32 i = 0; i < 8; ++i) out[i] = read(pa, i);
  return out;
}

qfe_status_code QfiwTest::initDevice(bool is_pf, UINT8 hmc_fn_id) {
  fpmQuery = dma(128);
  fpmCommit = dma(128);
  qfiw_device_init_info info{};
  info.fpm_qry_buf_pa = fpmQuery.pa;
  info.fpm_commit_buf_pa = fpmCommit.pa;
  info.fpm_qry_buf = fpmQuery.as();
  info.fpm_commit_buf = fpmCommit.as();
  info.hw = &q();
  info.bar0 = q().hw_addr;
  info.is_pf = is_pf;
  info.hmc_fn_id = hmc_fn_id;
  return qfiw_device_init(&dev, &info);
}

qfe_status_code QfiwTest::initCqp(UINT32 entries, UINT8 struct_ver, bool dctcp) {
  // A refused size needs no ring; the driver gives at most 128 KiB a block.
  sq = dma(std::min(64 * entries, 0x20000u), 128);
  hostContext = dma(64, 128);
  // One scratch value per ring entry, stored under the index of the command's WQE.
  scratch.assign(entries, 0);
  qfiw_cqp_init_info info{};
  info.sq = sq.as();
  info.sq_pa = sq.pa;
  info.host_ctx = hostContext.as();
  info.host_ctx_pa = hostContext.pa;
  info.dev = &dev;
  info.scratch_array = scratch.data();
  info.sq_size = entries;
  info.struct_ver = struct_ver;
  info.en_datacenter_tcp = dctcp;
  return qfiw_cqp_init(&cqp, &info);
}

qfe_status_code QfiwTest::createCqp() {
  UINT16 major = 0;
  UINT16 minor = 0;
  qfe_status_code status = qfiw_cqp_create(&cqp, &major, &minor);
  // The wait for completion runs only if the create itself succeeded; otherwise the first error is
  // returned.
  return status != QFE_SUCCESS ? status : qfiw_cqp_create_done(&cqp);
}

qfe_status_code QfiwTest::initCcq(UINT32 entries, bool avoid_mem_cflct) {
  // Avoiding memory conflicts doubles an entry from 32 to 64 bytes, so 4 entries need 256 bytes
  // instead of 128.
  ccqRing = dma(entries * (avoid_mem_cflct ? 64 : 32), 128);
  ccqShadow = dma(64, 128);
  qfiw_ccq_init_info info{};
  info.cq_pa = ccqRing.pa;
  info.cq_base = ccqRing.as<qfiw_cqe>();
  info.shadow_area_pa = ccqShadow.pa;
  info.shadow_area = ccqShadow.as();
  info.dev = &dev;
  info.num_elem = entries;
  info.avoid_mem_cflct = avoid_mem_cflct;
  info.pbl_chunk_size = 1;
  return qfiw_ccq_init(&ccq, &info);
}

void QfiwTest::bringUp(UINT32 cqpEntries) {
  ASSERT_EQ(initDevice(), QFE_SUCCESS);
  ASSERT_EQ(initCqp(cqpEntries), QFE_SUCCESS);
  ASSERT_EQ(createCqp(), QFE_SUCCESS);
  ASSERT_EQ(initCcq(), QFE_SUCCESS);
  ASSERT_EQ(qfiw_ccq_create(&ccq, 0, TRUE, TRUE), QFE_SUCCESS);
}

qfe_hmc_info* QfiwTest::ownHmcInfo(UINT32 sds) {
  // `hmcInfo` keeps a raw pointer to this vector's data, so the vector must not be resized except
  // through another call here.
  sdEntries.assign(sds, qfe_hmc_sd_entry{});
  hmcInfo = {};
  hmcInfo.signature = QFE_HMC_INFO_SIGNATURE;
  hmcInfo.hmc_obj = hmcObjects.data();
  hmcInfo.sd_table.sd_cnt = sds;
  hmcInfo.sd_table.sd_entry = sdEntries.data();
  dev.hmc_info = &hmcInfo;
  return &hmcInfo;
}

}  // namespace oxltest
