// The transmit and receive test path through the device API on a started
// adapter (driver mode: the rings are DMA memory): frames looped back with
// legacy and advanced receive descriptors under both resource methods,
// bursts with and without VSI loopback, the free-descriptor rule, queue
// bookkeeping, moved receive resources, offload fields and the port
// statistics.
#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "oxl/adapters/module5/qfe_txrx.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_tx_buffers.h"
#include "oxl/device/oxl_operations.h"
#include "tests/oxl/adapters/module5/qfe_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kUnavailable = OxlCodeValue(OXL_CODE_RESOURCE_UNAVAILABLE);
constexpr OXL_STATUS kTooLarge = OxlCodeValue(OXL_CODE_PACKET_TOO_LARGE);
constexpr OXL_STATUS kDisableFailed = OxlCodeValue(OXL_CODE_DISABLE_QUEUE_FAILED);
constexpr OXL_STATUS kEnableFailed = OxlCodeValue(OXL_CODE_ENABLE_QUEUE_FAILED);
constexpr OXL_STATUS kNoMemory = OxlCodeValue(OXL_CODE_NO_MEMORY);
constexpr OXL_STATUS kHardwareFailure = OxlCodeValue(OXL_CODE_HARDWARE_FAILURE);
constexpr OXL_STATUS kTimedOut = OxlCodeValue(OXL_CODE_TRANSMIT_TIMEOUT);
constexpr UINT32 kMacLoopback = 1u << 15;

// A frame to our own unicast address, numbered in its payload.
std::vector<UINT8> frame(UINT32 length, UINT8 number) {
  std::vector<UINT8> bytes(length);
  const UINT8 head[14] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x02, 0x08, 0x00};
  std::copy(std::begin(head), std::end(head), bytes.begin());
  for (UINT32 i = 14; i < length; ++i) bytes[i] = static_cast<UINT8>(number + i);
  return bytes;
}

class QfeDataPath : public QfeTest {
 protected:
  // PF 0 opened fully and started in `mode`; its MAC in loopback.
  OXL_ADAPTER_HANDLE started(OXL_RESOURCE_METHOD method = OXL_RESOURCE_DEFAULT, bool loopback = true,
                             Mode mode = Mode::Driver) {
    EXPECT_EQ(startLogged(mode), 0u);
    OXL_ADAPTER_HANDLE h = openPf0(QFE_INIT_FULL);
    EXPECT_NE(h, nullptr);
    if (h == nullptr) return h;
    EXPECT_EQ(OxlSetResourceCalculationMethod(h, method, TRUE), 0u);
    EXPECT_EQ(OxlStartAdapter(h), 0u);
    if (loopback) {
      EXPECT_EQ(OxlWriteMacRegister32(h, 0x1E2000, kMacLoopback), 0u);
    }
    return h;
  }
  sim::LanQueues& lan() { return *platform.pf0.lan; }
  // The transmit descriptor at `index` of queue q's ring, as the hardware holds it.
  std::array<UINT64, 2> txDescriptor(OXL_ADAPTER_HANDLE h, UINT32 q, UINT32 index) {
    std::array<UINT64, 2> d{};
    machine.memory().readBytes(qfe(h).TxControl[q].TxDescPhysical + 16 * index, d.data(), 16);
    return d;
  }
};

struct LoopbackCase {
  const char* name;
  OXL_RESOURCE_METHOD method;
  OXL_DESCRIPTOR_TYPE type;
};

using LoopbackParam = std::tuple<LoopbackCase, Mode>;

std::string loopbackName(const testing::TestParamInfo<LoopbackParam>& info) {
  const testing::TestParamInfo<Mode> mode(std::get<1>(info.param), info.index);
  return std::string(std::get<0>(info.param).name) + "_" + modeName(mode);
}

class QfeLoopback : public QfeDataPath, public testing::WithParamInterface<LoopbackParam> {};

TEST_P(QfeLoopback, FramesComeBackWhole) {
  const LoopbackCase& c = std::get<0>(GetParam());
  OXL_ADAPTER_HANDLE h = started(c.method, true, std::get<1>(GetParam()));
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OxlSetRxDescriptorType(h, c.type), 0u);
  EXPECT_EQ(OxlGetRxDescriptorType(h), c.type);
  const UINT32 ring = qfe(h).TxControl[0].TxDescCount;
  for (UINT8 n = 0; n < 40; ++n) {  // more than either ring holds
    std::vector<UINT8> sent = frame(60 + n, n);
    ASSERT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, sent.data(), static_cast<UINT32>(sent.size()), 100, nullptr), 0u)
        << int(n);
    std::vector<UINT8> got(2048, 0);
    UINT32 length = static_cast<UINT32>(got.size());
    UINT32 flags = 0;
    ASSERT_EQ(OxlReceiveDataOnQueue(h, 0, got.data(), &length, &flags), 0u) << int(n);
    got.resize(length);
    EXPECT_EQ(got, sent) << int(n);
    EXPECT_EQ(flags, 1u);
  }
  UINT32 length = 64;
  std::vector<UINT8> got(64);
  EXPECT_EQ(OxlReceiveDataOnQueue(h, 0, got.data(), &length, nullptr), kUnavailable);
  UINT32 free = 0;
  ASSERT_EQ(_OxlGetTransmitDescriptorCountOnQueue(h, 0, &free), 0u);
  EXPECT_EQ(free, ring - 1);
  // Every pool buffer came back with its descriptor.
  EXPECT_EQ(_OxlGetTransmitBufferCount(h), h->TxControl.Count);
  EXPECT_EQ(lan().received.size(), 40u);
  EXPECT_TRUE(lan().wire.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QfeLoopback,
    testing::Combine(testing::Values(LoopbackCase{"LegacyWriteBack", OXL_RESOURCE_WRITEBACK, OXL_DESC_LEGACY},
                                     LoopbackCase{"AdvancedWriteBack", OXL_RESOURCE_DEFAULT, OXL_DESC_ADVANCED},
                                     LoopbackCase{"LegacyHeadWriteBack", OXL_RESOURCE_HEAD_WRITEBACK,
                                                  OXL_DESC_LEGACY},
                                     LoopbackCase{"AdvancedHeadWriteBack", OXL_RESOURCE_HEAD_WRITEBACK,
                                                  OXL_DESC_ADVANCED}),
                     testing::Values(Mode::Driver, Mode::DirectWithDriver)),
    loopbackName);

TEST_F(QfeDataPath, HeadWriteBackIsSetUpInTheContext) {
  OXL_ADAPTER_HANDLE h = started(OXL_RESOURCE_HEAD_WRITEBACK);
  ASSERT_NE(h, nullptr);
  const auto ctx = platform.pf0.hmc->txContext(0);
  EXPECT_EQ(ctx.at("head_wb_ena"), 1u);
  EXPECT_EQ(ctx.at("head_wb_addr"), qfe(h).TxControl[0].TxHeadPhysical);
  EXPECT_EQ(ctx.at("base"), qfe(h).TxControl[0].TxDescPhysical >> 7);
  EXPECT_EQ(registers().value(0x104000), qfe(h).PFIndex * 4 + 2);
  EXPECT_TRUE(logged("Turning on head write-back feature."));
  EXPECT_EQ(OxlGetSupportedResourceMethods(h, TRUE), 5u);
  EXPECT_EQ(OxlGetSupportedResourceMethods(h, FALSE), 1u);
  EXPECT_EQ(OxlSetResourceCalculationMethod(h, OXL_RESOURCE_HEAD_WRITEBACK, FALSE), 1u);
  EXPECT_EQ(OxlSetResourceCalculationMethod(h, OXL_RESOURCE_HEAD_TAIL_MATH, TRUE), 1u);
  const auto rx = platform.pf0.hmc->rxContext(0);
  EXPECT_EQ(rx.at("dbuff"), 94u);
  EXPECT_EQ(rx.at("rxmax"), 11568u);  // 5 x 12144 kept in 14 bits
  EXPECT_EQ(rx.at("crcstrip"), 1u);
}

// With head write-back the free count is head minus tail: a tail register
// that keeps reading off the ring gives no free descriptors, not a count
// that wrapped.
TEST_F(QfeDataPath, ATailOffTheRingLeavesNoFreeTransmitDescriptors) {
  OXL_ADAPTER_HANDLE h = started(OXL_RESOURCE_HEAD_WRITEBACK);
  ASSERT_NE(h, nullptr);
  UINT32 count = 0;
  ASSERT_EQ(_OxlQfeGetTransmitDescriptorCountOnQueue(h, 0, &count), 0u);
  EXPECT_EQ(count, qfe(h).TxControl[0].TxDescCount - 1);
  registers().set(0x108000, 1000);
  count = 7;
  ASSERT_EQ(_OxlQfeGetTransmitDescriptorCountOnQueue(h, 0, &count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(logged("Invalid value read from tail: Tail = 0x3E8, Descriptor count = 0x20"));
}

// The second function's queues are its own: queue 0 of its host memory
// cache, not the card's queue 64.
TEST_F(QfeDataPath, TheSecondFunctionLoopsFramesBackOnItsOwnQueues) {
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = open(platform.pf1.adapter, QFE_INIT_FULL);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(qfe(h).QueueBaseIndex, 64u);
  ASSERT_EQ(OxlStartAdapter(h), 0u);
  ASSERT_EQ(OxlWriteMacRegister32(h, 0x1E2000, kMacLoopback), 0u);
  std::vector<UINT8> sent = frame(80, 1);
  ASSERT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, sent.data(), 80, 100, nullptr), 0u);
  std::vector<UINT8> got(128);
  UINT32 length = 128;
  ASSERT_EQ(OxlReceiveDataOnQueue(h, 0, got.data(), &length, nullptr), 0u);
  got.resize(length);
  EXPECT_EQ(got, sent);
  EXPECT_EQ(platform.pf1.lan->received.size(), 1u);
}

// A burst is loaded into pool buffers, then sent; with VSI loopback every
// data descriptor is preceded by a context that switches it to the VSI.
TEST_F(QfeDataPath, VsiLoopbackHalvesABurst) {
  OXL_ADAPTER_HANDLE h = started(OXL_RESOURCE_DEFAULT, false);
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> packets;
  for (UINT8 n = 0; n < 10; ++n) {
    std::vector<UINT8> one = frame(64, n);
    packets.insert(packets.end(), one.begin(), one.end());
  }
  qfe(h).IsVsiLbEnabled = true;
  UINT32 count = 10;
  ASSERT_EQ(OxlTransmitPackets(h, 0, packets.data(), 640, 64, &count), 0u);
  EXPECT_EQ(count, 10u);
  ASSERT_EQ(lan().received.size(), 5u);
  for (UINT8 n = 0; n < 5; ++n) EXPECT_EQ(lan().received[n].bytes, frame(64, n)) << int(n);
  EXPECT_TRUE(lan().wire.empty());
  const auto context = txDescriptor(h, 0, 0);
  EXPECT_EQ(context[1] & 0xFFF, 0x301u);
  EXPECT_EQ(context[1] >> 50, qfe(h).VsiSeid);
  EXPECT_EQ(txDescriptor(h, 0, 1)[1] & 0xF, 0xFu);  // done

  // Without it the burst goes to the wire, each data descriptor a frame.
  qfe(h).IsVsiLbEnabled = false;
  count = 7;
  ASSERT_EQ(OxlTransmitPackets(h, 0, packets.data(), 640, 64, &count), 0u);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(lan().wire.size(), 7u);
  EXPECT_EQ(lan().received.size(), 5u);
  // A burst reuses its loaded buffers when it asks for more descriptors.
  count = 0xFFFFFFFF;
  ASSERT_EQ(OxlTransmitPackets(h, 0, packets.data(), 128, 64, &count), 0u);
  EXPECT_EQ(count, 31u);  // the ring less one
  EXPECT_EQ(lan().wire.size(), 38u);
  EXPECT_EQ(lan().wire.back().bytes, frame(64, 30 % 2));
}

// Three free descriptors take only one that ends a frame.
TEST_F(QfeDataPath, ThreeFreeDescriptorsTakeOnlyTheEndOfAFrame) {
  OXL_ADAPTER_HANDLE h = started(OXL_RESOURCE_WRITEBACK);
  ASSERT_NE(h, nullptr);
  lan().txHeld.insert(0);
  std::vector<UINT8> sent = frame(64, 0);
  UINT32 endOfFrame = 1;
  UINT32 middle = 0;
  for (int n = 0; n < 28; ++n) ASSERT_EQ(OxlTransmitDataOnQueue(h, 0, sent.data(), 64, &endOfFrame), 0u) << n;
  UINT32 free = 0;
  ASSERT_EQ(_OxlGetTransmitDescriptorCountOnQueue(h, 0, &free), 0u);
  EXPECT_EQ(free, 3u);
  EXPECT_EQ(OxlTransmitDataOnQueue(h, 0, sent.data(), 64, &middle), kUnavailable);
  EXPECT_EQ(OxlTransmitDataOnQueue(h, 0, sent.data(), 64, &endOfFrame), 0u);
  EXPECT_EQ(OxlTransmitDataOnQueue(h, 0, sent.data(), 64, &endOfFrame), kUnavailable);
  EXPECT_TRUE(logged("Desc index 0 not clean"));
  // A frame that is never sent is never confirmed.
  EXPECT_EQ(_OxlQfeConfirmTransmit(h, &qfe(h).TxControl[0], 50, 0), kTimedOut);
  EXPECT_EQ(_OxlQfeConfirmTransmit(h, &qfe(h).TxControl[0], 0, 0), kTimedOut);
}

TEST_F(QfeDataPath, RingsTakeTheirCountsRoundedAndRefuseWhatTheyCannotHold) {
  OXL_ADAPTER_HANDLE h = started();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(_OxlQfeAllocateTransmitResourcesPerQueue(h, 30, nullptr, 1), 0u);
  QFE_TX_CONTROL_STRUCT tx{};
  ASSERT_EQ(OxlGetTxControlStructureForQueue(h, 1, &tx), 0u);
  EXPECT_EQ(tx.TxDescCount, 32u);
  EXPECT_TRUE(std::all_of(tx.BufferIndex, tx.BufferIndex + 32, [](UINT32 i) { return i == 0xFFFFFFFF; }));
  ASSERT_EQ(_OxlQfeAllocateReceiveResourcesPerQueue(h, 100, nullptr, 1), 0u);
  QFE_RX_CONTROL_STRUCT rx{};
  ASSERT_EQ(OxlGetRxControlStructureForQueue(h, 1, &rx), 0u);
  EXPECT_EQ(rx.RxDescCount, 128u);
  EXPECT_EQ(rx.RxNumBuffers, 128u);
  ASSERT_EQ(_OxlQfeAllocateReceiveResourcesPerQueue(h, 20, nullptr, 2), 0u);
  EXPECT_EQ(qfe(h).RxControl[2].RxDescCount, 20u);  // 32 or fewer stay as asked
  // The contexts carry 13 bits of ring length.
  EXPECT_EQ(_OxlQfeAllocateTransmitResourcesPerQueue(h, 8200, nullptr, 3), kNoMemory);
  EXPECT_EQ(_OxlQfeAllocateReceiveResourcesPerQueue(h, 8200, nullptr, 3), kNoMemory);
  EXPECT_EQ(qfe(h).TxControl[3].TxDescVirtual, nullptr);
  // A receive queue that never had a ring cannot be set up.
  EXPECT_EQ(_OxlQfeSetupReceiveStructuresPerQueue(h, 4), kUnavailable);
  EXPECT_EQ(_OxlQfeSetupTransmitStructuresPerQueue(h, &qfe(h).TxControl[4], 4), kUnavailable);
  ASSERT_EQ(OxlReleaseReceiveResourcesPerQueue(h, 1), 0u);
  EXPECT_EQ(qfe(h).RxControl[1].RxNumBuffers, 0u);
  EXPECT_EQ(OxlReleaseReceiveResourcesPerQueue(h, 0), kDisableFailed);  // still enabled
  EXPECT_NE(qfe(h).RxControl[0].RxDescVirtual, nullptr);
}

// A transmit ring that finds no DMA memory is refused with nothing left
// half allocated (a second try would allocate the host copies over the
// first); with memory back the same queue is allocated whole.
TEST_F(QfeDataPath, ATransmitRingWithoutDmaMemoryIsRefusedWhole) {
  OXL_ADAPTER_HANDLE h = started();
  ASSERT_NE(h, nullptr);
  const QFE_TX_CONTROL_STRUCT& tx = qfe(h).TxControl[1];
  leaveDmaPages(0);
  EXPECT_EQ(_OxlQfeAllocateTransmitResourcesPerQueue(h, 0, nullptr, 1), kNoMemory);
  giveDmaBack();
  EXPECT_EQ(tx.TxDescVirtual, nullptr);
  EXPECT_EQ(tx.TxDescCache, nullptr);
  EXPECT_EQ(tx.BufferIndex, nullptr);
  EXPECT_EQ(tx.TxHeadVirtual, nullptr);
  ASSERT_EQ(_OxlQfeAllocateTransmitResourcesPerQueue(h, 0, nullptr, 1), 0u);
  EXPECT_NE(tx.TxDescVirtual, nullptr);
  EXPECT_NE(tx.TxHeadVirtual, nullptr);
}

// A ring the hardware may still read is not given back, whichever way.
TEST_F(QfeDataPath, AnEnabledQueueKeepsItsRing) {
  OXL_ADAPTER_HANDLE h = started();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(_OxlQfeFreeTransmitResourcesPerQueue(h, 0), kDisableFailed);
  EXPECT_NE(qfe(h).TxControl[0].TxDescVirtual, nullptr);
  EXPECT_TRUE(logged("Tx queue no 0 (global queue index: 0) is still enabled"));
  // One that will not stop keeps it through the release as well.
  lan().txStuck.insert(0);
  EXPECT_EQ(OxlStopAdapter(h), 0u);
  EXPECT_TRUE(OxlIsQueueEnabled(h, 0, TRUE));
  EXPECT_TRUE(logged("Could not disable the Tx queue no 0"));
  EXPECT_EQ(_OxlQfeFreeTransmitResources(h), kDisableFailed);
  EXPECT_NE(qfe(h).TxControl[0].TxDescVirtual, nullptr);
  lan().txStuck.clear();
  ASSERT_EQ(_OxlQfeDisableQueue(h, 0, 1), 0u);
  EXPECT_EQ(_OxlQfeFreeTransmitResources(h), 0u);
  EXPECT_EQ(qfe(h).TxControl[0].TxDescVirtual, nullptr);
}

TEST_F(QfeDataPath, CurrentQueuesAreSetUpWhenFirstChosen) {
  OXL_ADAPTER_HANDLE h = started();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OxlGetTxQueueCount(h), 64u);
  EXPECT_EQ(OxlGetRxQueueCount(h), 64u);
  // Already set up and enabled: the queue is switched to and 1 answered.
  EXPECT_EQ(OxlSetCurrentTxQueue(h, 0), 1u);
  ASSERT_EQ(OxlSetCurrentTxQueue(h, 3), 0u);
  EXPECT_EQ(OxlGetCurrentTxQueue(h), 3u);
  EXPECT_TRUE(OxlIsQueueEnabled(h, 3, TRUE));
  UINT32 amount = 0;
  ASSERT_EQ(OxlGetTxResourceAllocationAmount(h, &amount), 0u);
  EXPECT_EQ(amount, 32u);
  ASSERT_EQ(OxlSetCurrentRxQueue(h, 5), 0u);
  EXPECT_TRUE(OxlIsQueueEnabled(h, 5, FALSE));
  ASSERT_EQ(OxlGetRxResourceAllocationAmount(h, &amount), 0u);
  EXPECT_EQ(amount, 32u);
  EXPECT_EQ(OxlSetCurrentTxQueue(h, 64), 1u);
  EXPECT_EQ(OxlGetCurrentTxQueue(h), 3u);
  // A disabled queue is enabled again when chosen.
  ASSERT_EQ(_OxlQfeDisableQueue(h, 3, 1), 0u);
  EXPECT_EQ(OxlSetCurrentTxQueue(h, 3), 0u);
  EXPECT_TRUE(OxlIsQueueEnabled(h, 3, TRUE));
  // Disabling a queue that is not enabled writes nothing.
  const UINT64 writes = registers().writes(0x100000 + 4 * 9);
  EXPECT_EQ(_OxlQfeDisableQueue(h, 9, 1), 0u);
  EXPECT_EQ(registers().writes(0x100000 + 4 * 9), writes);
  // A queue whose status never follows fails both ways after 500 ms.
  lan().rxStuck.insert(7);
  EXPECT_EQ(OxlSetCurrentRxQueue(h, 7), kEnableFailed);
  EXPECT_TRUE(logged("Could not enable the Rx queue no 7, (global queue index 7)"));
  EXPECT_EQ(OxlGetCurrentRxQueue(h), 7u);
}

// The device API refuses such queues already; the module's own operations
// refuse them too, as they index its queue arrays.
TEST_F(QfeDataPath, QueueNumbersPastTheCountAreRefused) {
  OXL_ADAPTER_HANDLE h = started();
  ASSERT_NE(h, nullptr);
  UINT8 data[64] = {};
  UINT32 length = 64;
  UINT32 count = 1;
  QFE_TX_CONTROL_STRUCT tx{};
  UINT8 descriptor[16] = {};
  EXPECT_EQ(_OxlQfeTransmitDataOnQueue(h, 64, data, 64, nullptr), 1u);
  EXPECT_EQ(_OxlQfeTransmitDataAndDescriptorOnQueue(h, 64, data, 64, nullptr, descriptor), 1u);
  EXPECT_EQ(_OxlQfeReceiveDataAndDescriptorOnQueue(h, 64, data, &length, nullptr, nullptr), 1u);
  EXPECT_EQ(_OxlQfeGetTransmitDescriptorCountOnQueue(h, 64, &count), 1u);
  EXPECT_EQ(_OxlQfeGetReceiveResourceCountOnQueue(h, 64, &count), 1u);
  EXPECT_EQ(_OxlQfeLoadPackets(h, 64, data, 64, 64, &count), 1u);
  EXPECT_EQ(_OxlQfeTransmitPackets(h, 64, data, 64, 64, &count), 1u);
  EXPECT_EQ(_OxlQfeGetTxControlStructureForQueue(h, 64, &tx), 1u);
  EXPECT_EQ(_OxlQfeFreeReceiveResourcesPerQueue(h, 64), 1u);
  EXPECT_EQ(_OxlQfeMoveAndSetupRxResourcesToQueue(h, 1, 64), 1u);
  EXPECT_EQ(_OxlQfeEnableQueue(h, 64, 1), 1u);
  EXPECT_FALSE(_OxlQfeIsQueueEnabled(h, 64, TRUE));
}

// What a pool buffer holds bounds every copy into one; a packet size of 0
// makes no burst; a tail that reads off the ring stops the burst.
TEST_F(QfeDataPath, CopiesAndBurstsKeepToThePoolBuffersAndTheRing) {
  OXL_ADAPTER_HANDLE h = started();
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> big(12145, 0x11);
  EXPECT_EQ(OxlTransmitDataOnQueue(h, 0, big.data(), 12145, nullptr), kTooLarge);
  ASSERT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, big.data(), 12144, 100, nullptr), 0u);
  EXPECT_EQ(lan().received.back().bytes.size(), 12144u);
  UINT32 count = 2;
  EXPECT_EQ(_OxlQfeLoadPackets(h, 0, big.data(), 12145, 12145, &count), kTooLarge);
  EXPECT_EQ(_OxlQfeLoadPackets(h, 0, big.data(), 100, 0, &count), 1u);
  EXPECT_EQ(_OxlQfeLoadPackets(h, 0, big.data(), 100, 200, &count), 1u);  // not one whole packet
  const UINT32 tail = registers().value(0x108000);
  registers().set(0x108000, 40);
  count = 2;
  EXPECT_EQ(OxlTransmitPackets(h, 0, big.data(), 128, 64, &count), kHardwareFailure);
  EXPECT_TRUE(logged("Index was invalid at 40 re-reading Tail Offset"));
  EXPECT_EQ(registers().reads(0x108000) > 20, true);
  registers().set(0x108000, tail);
}

// The receive resources of queue 0 moved to queue 2, which is set up and
// becomes current; frames then arrive there.
TEST_F(QfeDataPath, ReceiveResourcesMoveToAnotherQueue) {
  OXL_ADAPTER_HANDLE h = started();
  ASSERT_NE(h, nullptr);
  void* ring = qfe(h).RxControl[0].RxDescVirtual;
  ASSERT_EQ(OxlMoveAndSetupRxResourcesToQueue(h, 2, 0), 0u);
  EXPECT_EQ(qfe(h).RxControl[2].RxDescVirtual, ring);
  EXPECT_EQ(qfe(h).RxControl[0].RxDescVirtual, nullptr);
  EXPECT_EQ(OxlGetCurrentRxQueue(h), 2u);
  EXPECT_FALSE(OxlIsQueueEnabled(h, 0, FALSE));
  EXPECT_TRUE(OxlIsQueueEnabled(h, 2, FALSE));
  std::vector<UINT8> sent = frame(100, 9);
  ASSERT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, sent.data(), 100, 100, nullptr), 0u);
  std::vector<UINT8> got(100);
  UINT32 length = 100;
  ASSERT_EQ(OxlReceiveDataOnQueue(h, 2, got.data(), &length, nullptr), 0u);
  EXPECT_EQ(got, sent);
  EXPECT_EQ(lan().received.back().queue, 2u);
  // A queue that holds no buffers has none to give.
  EXPECT_EQ(OxlMoveAndSetupRxResourcesToQueue(h, 3, 0), kNoMemory);
  EXPECT_EQ(OxlMoveAndSetupRxResourcesToQueue(h, 64, 0), 0u);  // past the count: nothing to do
}

TEST_F(QfeDataPath, ReceivedDescriptorsAreCountedAndGivenBack) {
  OXL_ADAPTER_HANDLE h = started();
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> sent = frame(64, 3);
  for (int n = 0; n < 3; ++n)
    ASSERT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, sent.data(), 64, 100, nullptr), 0u);
  UINT32 count = 0;
  ASSERT_EQ(OxlGetReceiveResourceCountOnQueue(h, 0, &count), 0u);
  EXPECT_EQ(count, 3u);
  UINT64 descriptor[2] = {};
  UINT32 length = 16;  // a buffer shorter than the frame takes what fits
  UINT8 part[16] = {};
  UINT32 flags = 0;
  ASSERT_EQ(OxlReceiveDataAndDescriptorOnQueue(h, 0, part, &length, &flags, descriptor), 0u);
  EXPECT_EQ(length, 16u);
  EXPECT_TRUE(std::equal(part, part + 16, sent.begin()));
  EXPECT_EQ(descriptor[1] >> 38, 64u);
  EXPECT_EQ(descriptor[1] & 0x3, 0x3u);
  ASSERT_EQ(OxlGetReceiveResourceCountOnQueue(h, 0, &count), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(qfe(h).RxControl[0].RxDescTailIndex, 1u);
  EXPECT_EQ(registers().value(0x128000), 0u);  // descriptor 0 handed back
  std::array<UINT64, 2> stored{};
  std::memcpy(stored.data(), qfe(h).RxControl[0].RxDescStored, 16);
  EXPECT_EQ(stored[1], descriptor[1]);
  EXPECT_EQ(OxlGetReceiveResourceCountOnQueue(h, 0, nullptr), 1u);
}

// The checksum and segmentation fields come from the packet's context; a
// context descriptor goes first.
TEST_F(QfeDataPath, OffloadFieldsGoIntoTheDescriptors) {
  OXL_ADAPTER_HANDLE h = started(OXL_RESOURCE_DEFAULT, false);
  ASSERT_NE(h, nullptr);
  OXL_PACKET_CONTEXT_INFO& packet = h->PacketContextInfo;
  packet.PacketType = 0x11;  // IPv4 TCP
  packet.IpPacketType = 1;
  packet.IpHeaderLength = 20;
  packet.L4PacketType = 1;
  packet.L4HeaderLength = 5;
  packet.PayLength = 1000;
  h->OffloadInfo.EnabledOffload = OXL_OFFLOAD_IPV4_TX_CHECKSUM | OXL_OFFLOAD_TCP_TX_CHECKSUM;
  std::vector<UINT8> sent = frame(120, 0);
  ASSERT_EQ(OxlTransmitDataOnQueue(h, 0, sent.data(), 120, nullptr), 0u);
  const UINT64 headers = (UINT64{20} << 23 & 0x3FFFF0000ull) | (UINT64{5} << 30 & 0x3FFFF0000ull);
  EXPECT_EQ(txDescriptor(h, 0, 0)[1], 0x1u);  // a context, of the context type
  EXPECT_EQ(txDescriptor(h, 0, 1)[1], 0xFu | 0x10 | 0x20 | 0x40 | 0x440 | 0x1000 | headers | UINT64{120} << 34);

  // Segmentation: the IPv4 and TCP kinds of the packet, the context asking for it.
  h->OffloadInfo.EnabledOffload |= OXL_OFFLOAD_TSO;
  ASSERT_EQ(OxlTransmitDataOnQueue(h, 0, sent.data(), 120, nullptr), 0u);
  EXPECT_EQ(txDescriptor(h, 0, 2)[1], 0x1u | 0x10 | (1ull << 60) | UINT64{1000} << 30);
  EXPECT_EQ(txDescriptor(h, 0, 3)[1] & 0x3F00, 0x1400u);
  EXPECT_EQ(h->OffloadInfo.EnabledOffload, OXL_OFFLOAD_IPV4_TX_CHECKSUM | OXL_OFFLOAD_TCP_TX_CHECKSUM | OXL_OFFLOAD_TSO);
  EXPECT_EQ(lan().wire.size(), 2u);
  // Segmentation and VSI loopback do not go together.
  qfe(h).IsVsiLbEnabled = true;
  EXPECT_EQ(OxlTransmitDataOnQueue(h, 0, sent.data(), 120, nullptr), 1u);
  qfe(h).IsVsiLbEnabled = false;
  // An offload without a kind for the packet fails the frame.
  h->OffloadInfo.EnabledOffload = OXL_OFFLOAD_TIMESYNC;
  EXPECT_EQ(OxlTransmitDataOnQueue(h, 0, sent.data(), 120, nullptr), kNotImplemented);
  EXPECT_TRUE(logged("ERROR: Failed to configure offloads."));
}

TEST_F(QfeDataPath, StatisticsCountFromTheirBase) {
  OXL_ADAPTER_HANDLE h = started();
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> sent = frame(100, 1);
  for (int n = 0; n < 3; ++n) ASSERT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, sent.data(), 100, 100, nullptr), 0u);
  qfe_hw_port_stats stats{};
  EXPECT_EQ(OxlGetAdapterStatistics(h, &stats, 663), OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE));
  ASSERT_EQ(OxlGetAdapterStatistics(h, &stats, 664), 0u);
  EXPECT_EQ(stats.eth.tx_unicast, 3u);
  EXPECT_EQ(stats.eth.tx_bytes, 300u);
  EXPECT_EQ(stats.tx_size_127, 3u);
  EXPECT_EQ(stats.eth.rx_unicast, 3u);
  EXPECT_EQ(stats.rx_size_127, 3u);

  ASSERT_EQ(OxlClearAdapterStatistics(h), 0u);
  ASSERT_EQ(OxlGetAdapterStatistics(h, &stats, 664), 0u);
  EXPECT_EQ(stats.eth.tx_unicast, 0u);
  ASSERT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, sent.data(), 100, 100, nullptr), 0u);
  ASSERT_EQ(OxlUpdateTxRxStatistics(h, TRUE, FALSE), 0u);
  EXPECT_EQ(qfe(h).HwStats.eth.tx_unicast, 1u);
  EXPECT_EQ(qfe(h).HwStats.eth.rx_unicast, 0u);  // not refreshed

  // CRC errors are counted once, however often they are asked for.
  lan().setCounter(0x300080, 5, false);
  EXPECT_EQ(OxlGetHwStatFailures(h), 5u);
  EXPECT_EQ(OxlGetHwStatFailures(h), 5u);
  // A counter below its base has restarted (a reset): it counts from 0.
  lan().setCounter(0x3009C0, 2);
  ASSERT_EQ(OxlGetAdapterStatistics(h, &stats, 664), 0u);
  EXPECT_EQ(stats.eth.tx_unicast, 2u);
  EXPECT_EQ(stats.crc_errors, 5u);
}

}  // namespace
}  // namespace oxltest
