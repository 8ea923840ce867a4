// Virtual-function adapters on physical function 0 through the private
// function table: the VF's hardware state, its admin queue in the PF's
// register sets, made at once or later, re-made and refused, the VF ids
// the PF has registers for, and the release that frees every ring.
#include "oxl/adapters/module5/qfe_vf.h"
#include "tests/oxl/adapters/module5/qfe_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kInitializationFailed = OxlCodeValue(OXL_CODE_INITIALIZATION_FAILED);

class QfeVf : public QfeTest {
 protected:
  // A failed start or open is not fatal here, so each test asserts the returned handle before
  // using it.
  OXL_ADAPTER_HANDLE opened(Mode mode = Mode::Driver) {
    EXPECT_EQ(startLogged(mode), 0u);
    return openPf0(QFE_INIT_FULL);
  }
  static OXL_NDI_PRIVATE_FUNCTION_TABLE& slots(OXL_ADAPTER_HANDLE pf) { return pf->Private->NdiFunctions; }
  static OXL_VF_ADAPTER_HANDLE vfHandle(OXL_ADAPTER_HANDLE vf) { return reinterpret_cast<OXL_VF_ADAPTER_HANDLE>(vf); }
  // The handle given out for a VF points to an OXL_VF_ADAPTER_STRUCTURE, whose VfAdapterInterface
  // leads to the module's own record. The result refers to live state, so tests can change it as
  // well as read it, but not after the VF is released.
  static OXL_QFE_VF_INTERFACE& record(OXL_ADAPTER_HANDLE vf) {
    return *static_cast<OXL_QFE_VF_INTERFACE*>(reinterpret_cast<OXL_VF_ADAPTER_STRUCTURE*>(vf)->VfAdapterInterface);
  }
  sim::QfeVfAdminQueues::Ring ring(uint32_t vf, const sim::QfeVfRingRegisters& which) {
    return platform.pf0.vfQueues->ring(vf, which);
  }
  // Checks the send and receive rings of one VF together as the simulated registers hold them.
  // With entries 0 both must be disabled with length 0, and the base is then left unchecked;
  // otherwise both need that length and a nonzero base.
  void expectRings(uint32_t vf, uint32_t entries) {
    for (const sim::QfeVfRingRegisters* which : {&sim::kQfeVfSendRing, &sim::kQfeVfReceiveRing}) {
      const auto r = ring(vf, *which);
      EXPECT_EQ(r.enabled, entries != 0);
      EXPECT_EQ(r.entries, entries);
      if (entries != 0) {
        EXPECT_NE(r.base, 0u);
      }
    }
  }
};

class QfeVfModes : public QfeVf, public testing::WithParamInterface<Mode> {};

TEST_P(QfeVfModes, AVfOpenedWithoutFlagsGetsItsAdminQueueLater) {
  OXL_ADAPTER_HANDLE pf = opened(GetParam());
  ASSERT_NE(pf, nullptr);
  // Taken after the PF is open, so the PF's own DMA blocks and allocations are in the baseline and
  // the comparison at the end measures the VF alone.
  const size_t blocks = machine.memory().dmaBlocks();
  const size_t allocations = driver.liveAllocations();
  OXL_ADAPTER_HANDLE vf = nullptr;
  ASSERT_EQ(slots(pf)._OxlFuncVfInitializeAdapter(pf, 3, &vf, 0), 0u);
  ASSERT_NE(vf, nullptr);
  const OXL_QFE_VF_INTERFACE& r = record(vf);
  EXPECT_EQ(reinterpret_cast<OXL_VF_ADAPTER_STRUCTURE*>(vf)->PfHandle, pf);
  EXPECT_EQ(r.VfId, 3u);
  EXPECT_FALSE(r.IsAqEnabled);
  EXPECT_EQ(r.Shared.hw_addr, hw(pf).hw_addr);
  EXPECT_EQ(r.Shared.back, nullptr);
  EXPECT_TRUE(r.Shared.adapter_stopped);
  EXPECT_EQ(r.Shared.device_id, QFE_VF_DEVICE_IDS[0]);
  EXPECT_EQ(r.Shared.vendor_id, hw(pf).vendor_id);
  EXPECT_EQ(r.Shared.mac.type, QFE_MAC_VF);
  EXPECT_TRUE(r.Shared.phy.get_link_info);
  EXPECT_EQ(r.Shared.debug_mask, 0xFFFFFFFFu);
  EXPECT_EQ(r.Shared.aq.asq_buf_size, 4096u);
  EXPECT_EQ(r.Shared.aq.arq_buf_size, 4096u);
  expectRings(3, 0);

  // The same VF gets its queue in a separate step, and both the registers and the shared counts
  // must show 64 entries.
  ASSERT_EQ(slots(pf)._OxlFuncVfInitializeAdminQ(vfHandle(vf), 64), 0u);
  EXPECT_TRUE(record(vf).IsAqEnabled);
  expectRings(3, 64);
  EXPECT_EQ(record(vf).Shared.aq.asq.count, 64u);
  EXPECT_EQ(record(vf).Shared.aq.arq.count, 64u);
  // The receive tail is left alone; the PF's own queue is untouched.
  EXPECT_EQ(registers().writes(sim::kQfeVfReceiveRing.tail + 4 * 3), 0u);
  // The PF's send queue still has its 32 entries, so the 64 went to the VF's queue only.
  EXPECT_EQ(hw(pf).aq.asq.count, 32u);

  // Asking for 64 entries again while 64 are in place fails, but 16 is accepted and both rings
  // then hold 16, with no shutdown call in between.
  EXPECT_EQ(slots(pf)._OxlFuncVfInitializeAdminQ(vfHandle(vf), 64), kAqInitFailed);
  ASSERT_EQ(slots(pf)._OxlFuncVfInitializeAdminQ(vfHandle(vf), 16), 0u);
  expectRings(3, 16);

  // The 16-entry queue is still enabled here: release has to disable both rings itself and return
  // the DMA and driver memory to the baseline.
  EXPECT_EQ(slots(pf)._OxlFuncVfReleaseAdapter(vf), 0u);
  expectRings(3, 0);
  EXPECT_EQ(machine.memory().dmaBlocks(), blocks);
  EXPECT_EQ(driver.liveAllocations(), allocations);
}

INSTANTIATE_TEST_SUITE_P(Modes, QfeVfModes, QFE_DRIVER_MODES);

TEST_F(QfeVf, InitFlagsGiveAHundredEntryQueueAtOnce) {
  OXL_ADAPTER_HANDLE pf = opened();
  ASSERT_NE(pf, nullptr);
  OXL_ADAPTER_HANDLE vf = nullptr;
  // 255 is the highest VF id accepted, as 256 is refused in the next test. With these flags the
  // open makes the queue too, with 100 entries and no separate call.
  ASSERT_EQ(slots(pf)._OxlFuncVfInitializeAdapter(pf, 255, &vf, QFE_INIT_FULL), 0u);
  ASSERT_NE(vf, nullptr);
  EXPECT_TRUE(record(vf).IsAqEnabled);
  expectRings(255, 100);
  // Shutdown disables the rings but keeps the adapter, which must still release cleanly without a
  // queue.
  EXPECT_EQ(slots(pf)._OxlFuncVfShutdownAdminQ(vfHandle(vf)), 0u);
  expectRings(255, 0);
  EXPECT_EQ(slots(pf)._OxlFuncVfReleaseAdapter(vf), 0u);
}

TEST_F(QfeVf, AVfIdBeyondThePfsRegisterSetsIsRefused) {
  OXL_ADAPTER_HANDLE pf = opened();
  ASSERT_NE(pf, nullptr);
  // Starts as a non-null value that is never dereferenced, so the null check below proves that the
  // refused call cleared it.
  OXL_ADAPTER_HANDLE vf = reinterpret_cast<OXL_ADAPTER_HANDLE>(&vf);
  EXPECT_EQ(slots(pf)._OxlFuncVfInitializeAdapter(pf, 256, &vf, QFE_INIT_FULL), 1u);
  EXPECT_EQ(vf, nullptr);
  // VF 0's registers, where VF 256's send base would have run into.
  EXPECT_EQ(registers().writes(sim::kQfeVfReceiveRing.bal), 0u);
}

TEST_F(QfeVf, RingsThatCannotBeMadeLeaveNoQueue) {
  OXL_ADAPTER_HANDLE pf = opened();
  ASSERT_NE(pf, nullptr);
  OXL_ADAPTER_HANDLE vf = nullptr;
  // Opened without a queue so that the record can be altered before any ring is made.
  ASSERT_EQ(slots(pf)._OxlFuncVfInitializeAdapter(pf, 7, &vf, 0), 0u);
  // The send ring made, the receive ring without buffers: the send ring goes again.
  record(vf).Shared.aq.arq_buf_size = 0;
  EXPECT_EQ(slots(pf)._OxlFuncVfInitializeAdminQ(vfHandle(vf), 64), kInitializationFailed);
  EXPECT_FALSE(record(vf).IsAqEnabled);
  EXPECT_EQ(record(vf).Shared.aq.asq.count, 0u);
  expectRings(7, 0);
  // The length register of VF 7 lies 4 * 7 = 28 bytes past that of VF 0. Two writes show the ring
  // being enabled and then cleared; a ring never made would look just as disabled in the check
  // above.
  EXPECT_EQ(registers().writes(sim::kQfeVfSendRing.len + 4 * 7), 2u);
  EXPECT_EQ(slots(pf)._OxlFuncVfReleaseAdapter(vf), 0u);

  // No DMA memory: the open with a queue keeps nothing.
  driver.faults.refuseMemory = true;
  // Still holds the handle released above, which must not be mistaken for a result of the next
  // call.
  vf = nullptr;
  EXPECT_EQ(slots(pf)._OxlFuncVfInitializeAdapter(pf, 7, &vf, QFE_INIT_FULL), kInitializationFailed);
  EXPECT_EQ(vf, nullptr);
  driver.faults.refuseMemory = false;
}

TEST_F(QfeVf, TheOtherVfOperationsAreNotImplemented) {
  OXL_ADAPTER_HANDLE pf = opened();
  ASSERT_NE(pf, nullptr);
  OXL_ADAPTER_HANDLE vf = nullptr;
  ASSERT_EQ(slots(pf)._OxlFuncVfInitializeAdapter(pf, 1, &vf, 0), 0u);
  const OXL_NDI_PRIVATE_FUNCTION_TABLE& t = slots(pf);
  const OXL_VF_ADAPTER_HANDLE v = vfHandle(vf);
  UINT8 desc[32] = {};
  UINT32 pending = 0;
  // The calls run in the order listed while the array is filled, before any answer is checked.
  // Some slots take the handle as v and others as vf; both are the same pointer.
  const OXL_STATUS answers[] = {
      t._OxlFuncVfSendAdminQCmd(v, desc, sizeof desc, nullptr, 0, FALSE),
      t._OxlFuncVfClearSendAdminQ(v),
      t._OxlFuncVfReceiveAdminQCmd(v, desc, sizeof desc, nullptr, 0, &pending),
      t._OxlFuncVfReset(v),
      t._OxlFuncVfEnableQueue(v, 0, OXL_QUEUE_TYPE{}),
      t._OxlFuncVfDisableQueue(v, 0, OXL_QUEUE_TYPE{}),
      t._OxlFuncVfAllocateTransmitResources(vf, 1, nullptr),
      t._OxlFuncVfAllocateTransmitResourcesPerQueue(vf, 1, nullptr, 0),
      t._OxlFuncVfAllocateReceiveResources(vf, 1, nullptr),
      t._OxlFuncVfAllocateReceiveResourcesPerQueue(v, 1, nullptr, 0),
      t._OxlFuncVfFreeTransmitResources(v),
      t._OxlFuncVfFreeTransmitResourcesPerQueue(v, 0),
      t._OxlFuncVfFreeReceiveResources(v),
      t._OxlFuncVfFreeReceiveResourcesPerQueue(v, 0),
  };
  for (OXL_STATUS answer : answers) EXPECT_EQ(answer, kNotImplemented);
  // Release is implemented, and must still succeed after all the refused calls.
  EXPECT_EQ(t._OxlFuncVfReleaseAdapter(vf), 0u);
}

}  // namespace
}  // namespace oxltest
