// Module 4's transmit/receive test path over the NIC queue pair, looped
// back by the controller: single sends with confirmation, bursts, receives
// and the statistics they count.
#include <algorithm>
#include <cstring>
#include <vector>

#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_tx_buffers.h"
#include "tests/oxl/adapters/module4/pvx_test.h"

namespace oxltest {
namespace {

// Drives the adapter's transmit and receive calls and compares what the simulated firmware
// recorded as sent, and what loops back into the receive queue, with the buffers handed in. Each
// test first gets a started adapter from the fixture, then fills its buffers with byte patterns
// that show a shifted or stale frame. The list of sent frames grows for the whole test, so checks
// look at its last entry or its size. Sends use up transmit slots and looped frames use up receive
// WQEs, and the tests watch that completions and receives give them back.
std::vector<UINT8> frame(UINT32 length, UINT8 seed) {
  std::vector<UINT8> f(length);
  for (UINT32 i = 0; i < length; ++i) f[i] = static_cast<UINT8>(seed + 3 * i);
  return f;
}

class PvxData : public PvxTest {
 protected:
  // Either failure, of the bring-up or of the start, gives a null handle, so a test needs one
  // ASSERT_NE and must make it before it uses the handle.
  OXL_ADAPTER_HANDLE started() {
    OXL_ADAPTER_HANDLE h = up({}, kQueues);
    if (h != nullptr && OxlStartAdapter(h) != 0) return nullptr;
    return h;
  }
  const std::vector<std::vector<uint8_t>>& sent() { return board.firmware->sent; }
};
INSTANTIATE_TEST_SUITE_P(DriverModes, PvxData, kDriverModes, modeName);

TEST_P(PvxData, SendsConfirmsAndReceivesAFrameByteForByte) {
  OXL_ADAPTER_HANDLE h = started();
  ASSERT_NE(h, nullptr);
  // 2048 is the largest packet accepted. The length also seeds the pattern, cut to a byte (60, 234
  // and 0), so a frame left over from an earlier round differs from its first byte on.
  for (UINT32 length : {60u, 1514u, 2048u}) {
    SCOPED_TRACE(length);
    std::vector<UINT8> out = frame(length, static_cast<UINT8>(length));
    EXPECT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, out.data(), length, 500, nullptr), 0u);
    EXPECT_EQ(sent().back(), out);
    std::vector<UINT8> in(4096, 0);
    // The size carries the buffer's capacity in and the frame's length out, so it is set afresh
    // for each receive.
    UINT32 size = static_cast<UINT32>(in.size());
    EXPECT_EQ(OxlReceiveDataOnQueue(h, 0, in.data(), &size, nullptr), 0u);
    EXPECT_EQ(size, length);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin()));
  }
  EXPECT_EQ(pvx(h).QpSwContext->UnackedSqWqes, 0u);
  pvx_hw_stats stats{};
  EXPECT_EQ(OxlGetAdapterStatistics(h, &stats, sizeof stats), 0u);
  EXPECT_EQ(stats.gptc, 3u);
  EXPECT_EQ(stats.gprc, 3u);
  EXPECT_EQ(stats.gotc, 60u + 1514u + 2048u);
  EXPECT_EQ(stats.tpt, 3u + 3u);  // good packets and the packet count
}

TEST_P(PvxData, RefusesASendLargerThanTheMaximumPacket) {
  OXL_ADAPTER_HANDLE h = started();
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> out = frame(4096, 1);
  // The buffer holds 4096 bytes, so only the length, one above the limit of 2048, can be the
  // reason for the refusal.
  EXPECT_EQ(OxlTransmitDataOnQueue(h, 0, out.data(), 2049, nullptr), OxlCodeValue(OXL_CODE_PACKET_TOO_LARGE));
  EXPECT_TRUE(sent().empty());
}

TEST_P(PvxData, KeepsSendingPastTheSlotsOfASmallTransmitIndex) {
  OXL_ADAPTER_HANDLE h = started();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OxlFreeTransmitResources(h), 0u);
  ASSERT_EQ(OxlAllocateTransmitResources(h, 8, nullptr), 0u);
  EXPECT_GE(pvx(h).QpSwContext->TxBufferIndexEntries, 32u);
  std::vector<UINT8> out = frame(64, 9);
  std::vector<UINT8> in(64);
  // 40 rounds go past the 8 entries asked for and past 32, the least the index may have. Receiving
  // inside the loop takes each looped frame off the queue before the next one is sent.
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(OxlTransmitDataOnQueue(h, 0, out.data(), 64, nullptr), 0u) << i;
    UINT32 size = 64;
    ASSERT_EQ(OxlReceiveDataOnQueue(h, 0, in.data(), &size, nullptr), 0u) << i;
  }
  EXPECT_EQ(sent().size(), 40u);
}

TEST_P(PvxData, SendsOneFewerThanAFullRingInABurst) {
  OXL_ADAPTER_HANDLE h = started();
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> data(32 * 64);
  // Packet k is filled with the byte k, so a recorded frame tells which packet it came from: the
  // last of 31 holds 30 in every byte.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<UINT8>(i / 64);
  // The count is the number of packets asked for going in and the number sent coming out.
  UINT32 count = 32;
  EXPECT_EQ(OxlTransmitPackets(h, 0, data.data(), static_cast<UINT32>(data.size()), 64, &count), 0u);
  EXPECT_EQ(count, 31u);
  ASSERT_EQ(sent().size(), 31u);
  // Every WQE points at the one buffer, which holds the last packet copied.
  EXPECT_TRUE(std::all_of(sent().begin(), sent().end(), [&](const std::vector<uint8_t>& f) {
    return f == std::vector<uint8_t>(data.begin() + 30 * 64, data.begin() + 31 * 64);
  }));
  UINT32 received = 0;
  EXPECT_EQ(OxlGetReceiveResourceCountOnQueue(h, 0, &received), 0u);
  EXPECT_EQ(received, 30u);  // as many receive WQEs as the start handed over
  UINT32 other = 0;  // queue 1 has no completion queue
  EXPECT_EQ(_OxlPvxGetReceiveResourceCountOnQueue(h, 1, &other), 0u);
  EXPECT_EQ(other, 0u);
  // The next single send takes its own slot.
  std::vector<UINT8> out = frame(100, 7);
  EXPECT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, out.data(), 100, 500, nullptr), 0u);
  EXPECT_EQ(sent().back(), out);
}

TEST_P(PvxData, StartsABurstsDataAgainWhenTheNextPacketWouldRunPastIt) {
  OXL_ADAPTER_HANDLE h = started();
  ASSERT_NE(h, nullptr);
  // Three packets of 128 from 300 bytes: the third starts the data again.
  std::vector<UINT8> data = frame(300, 5);
  UINT32 count = 3;
  EXPECT_EQ(_OxlPvxLoadPackets(h, 0, data.data(), 300, 128, &count), 0u);
  EXPECT_EQ(count, 3u);
  // Given no data, this sends the packets that the load step has placed, so the load must come
  // first and its count is passed on.
  EXPECT_EQ(_OxlPvxTransmitPackets(h, 0, nullptr, 0, 128, &count), 0u);
  ASSERT_EQ(sent().size(), 3u);
  EXPECT_EQ(sent().back(), std::vector<uint8_t>(data.begin(), data.begin() + 128));
}

TEST_P(PvxData, ConsumesAReceiveWithoutCopyingWhenNoLengthIsGiven) {
  OXL_ADAPTER_HANDLE h = started();
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> out = frame(80, 3);
  ASSERT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, out.data(), 80, 500, nullptr), 0u);
  std::vector<UINT8> in(80, 0xEE);
  // A length of zero still takes the completion off the queue; the 0xEE fill shows that no byte
  // was copied.
  UINT32 size = 0;
  EXPECT_EQ(OxlReceiveDataOnQueue(h, 0, in.data(), &size, nullptr), 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(std::all_of(in.begin(), in.end(), [](UINT8 b) { return b == 0xEE; }));
  // No completion is left, and the ring keeps taking frames.
  EXPECT_EQ(OxlReceiveDataOnQueue(h, 0, in.data(), &size, nullptr), kInitFailed);
  // 40 is more than the 30 receive WQEs the start hands over, so receives that did not give theirs
  // back would run the queue dry and frames would be dropped.
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, out.data(), 80, 500, nullptr), 0u);
    size = 80;
    ASSERT_EQ(OxlReceiveDataOnQueue(h, 0, in.data(), &size, nullptr), 0u) << i;
  }
  EXPECT_EQ(board.firmware->dropped, 0u);
}

TEST_P(PvxData, RetiresTheOldestSendWhenItsCompletionNeverComes) {
  OXL_ADAPTER_HANDLE h = started();
  ASSERT_NE(h, nullptr);
  std::vector<UINT8> out = frame(64, 2);
  const UINT32 free = _OxlGetTransmitBufferCount(h);
  // Without the completion bit the controller reports nothing.
  ASSERT_EQ(_OxlPvxTransmitDataOnQueueBase(h, out.data(), 64, 0), 0u);
  EXPECT_EQ(_OxlGetTransmitBufferCount(h), free - 1);
  // The wait fails, yet it retires the oldest send: the free count goes from free - 1 back to
  // free. Otherwise each lost completion would cost a transmit slot for good.
  EXPECT_EQ(_OxlPvxCheckCompletionForNICWqe(h, 16, TRUE, 64, 500), kInitFailed);
  EXPECT_EQ(_OxlGetTransmitBufferCount(h), free);
  EXPECT_EQ(pvx(h).QpSwContext->UnackedSqWqes, 0u);
}

}  // namespace
}  // namespace oxltest
