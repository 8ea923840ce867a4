// The RDMA engine's tests: an adapter opened in one of the library's modes
// with the protocol engine's control queue on its registers, DMA memory the
// test supplies through the driver, and the engine's records brought up
// step by step.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "oxl/adapters/module5/qfiw/qfiw.h"
#include "oxl/adapters/module5/qfiw/qfiw_uk.h"
#include "sim/models/qfe_pe_control_queue.h"
#include "tests/oxl/adapters/module5/qfe_test.h"

namespace oxltest {

using Qwords = std::array<UINT64, 8>;

// Its members are public: the tests' tables of cases reach them.
class QfiwTest : public QfeTest, public testing::WithParamInterface<Mode> {
 public:
  void SetUp() override;
  void TearDown() override;

  // A block of the driver's DMA memory: `va` is what the engine is given,
  // `pa` where the simulator finds it.
  struct Dma {
    void* va = nullptr;
    UINT64 pa = 0;
    UINT32 size = 0;
    template <typename T = UINT64>
    T* as() const {
      return static_cast<T*>(va);
    }
  };
  Dma dma(UINT32 size, UINT32 alignment = 4096);
  UINT64 read(UINT64 pa, UINT32 qword) const;
  void write(UINT64 pa, UINT32 qword, UINT64 value);
  Qwords readWqe(UINT64 pa) const;

  qfe_hw& q() { return hw(handle); }

  // The steps of bring-up, each with the records of the fixture.
  qfe_status_code initDevice(bool is_pf = true, UINT8 hmc_fn_id = 0);
  qfe_status_code initCqp(UINT32 entries = 4, UINT8 struct_ver = 0, bool dctcp = false);
  qfe_status_code createCqp();
  qfe_status_code initCcq(UINT32 entries = 4, bool avoid_mem_cflct = true);
  // Device, CQP (created) and CCQ (created, waited for).
  void bringUp(UINT32 cqpEntries = 4);
  // An HMC info for the device's own function with 15 objects and `sds` SDs.
  qfe_hmc_info* ownHmcInfo(UINT32 sds = 8);
  // The header qword of CQP WQE `index`.
  UINT64 cqpHeader(UINT32 index) const { return read(sq.pa + 64 * index, 3); }

  OXL_ADAPTER_HANDLE handle = nullptr;
  sim::PeControlQueue* pe = nullptr;
  qfiw_dev dev{};
  Dma fpmQuery, fpmCommit, sq, hostContext, ccqRing, ccqShadow;
  std::vector<UINT64> scratch;
  qfiw_cqp cqp{};
  qfiw_cq ccq{};
  qfe_hmc_info hmcInfo{};
  std::array<qfe_hmc_obj_info, QFIW_HMC_IW_MAX> hmcObjects{};
  std::vector<qfe_hmc_sd_entry> sdEntries;

 private:
  std::vector<Dma> blocks_;
};

// A WQE header's valid bit and opcode field, and a host address as the
// engine's queues carry it.
inline constexpr UINT64 kValid = UINT64{1} << 63;
inline UINT64 opcode(UINT64 op) { return op << 32; }
inline UINT64 address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Both modes with the helper driver: only the driver has DMA memory.
#define QFIW_MODES testing::Values(Mode::Driver, Mode::DirectWithDriver), modeName

}  // namespace oxltest
