// The transmit-buffer pool over the helper driver's DMA memory: building it
// (also when memory runs out), claims round robin, shared references and the
// resource count.
#include <vector>

#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_tx_buffers.h"
#include "oxl/os/oxl_memory.h"
#include "tests/oxl/device/nic_fixture.h"

namespace oxltest {
namespace {

constexpr UINT32 kBufferSize = 0x20000;  // the largest contiguous block
constexpr OXL_STATUS kNoMemory = OxlCodeValue(OXL_CODE_NO_MEMORY);
constexpr OXL_STATUS kPartial = OxlCodeValue(OXL_CODE_PARTIAL_ALLOCATION);

class TxBuffers : public NicTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(startWithDriver(), 0u);
    ASSERT_NE(openNic([](OXL_ADAPTER_STRUCTURE& r) { fillSlot(r.NdiFunctions, 213); }), nullptr);
    baseAllocations = driver.liveAllocations();
  }
  void TearDown() override {
    closeNic();
    NicTest::TearDown();
  }
  // Leaves room in the DMA pool for exactly `buffers` of kBufferSize.
  void leaveRoomFor(unsigned buffers) {
    std::vector<uint64_t> blocks;
    while (uint64_t block = machine.memory().allocateDma(kBufferSize, kBufferSize)) blocks.push_back(block);
    ASSERT_GE(blocks.size(), buffers);
    for (unsigned i = 0; i < buffers; ++i) machine.memory().freeDma(blocks[blocks.size() - 1 - i]);
  }
  OXL_TX_CONTROL& pool() { return handle->TxControl; }
  size_t baseAllocations = 0;
};

TEST_F(TxBuffers, APoolOfFewerThanEightBuffersIsGivenBackWhole) {
  leaveRoomFor(7);
  EXPECT_EQ(_OxlAllocateTransmitBuffers(handle, 64, kBufferSize, 0x1000), kNoMemory);
  EXPECT_EQ(pool().Buffers, nullptr);
  EXPECT_EQ(pool().Count, 0u);
  EXPECT_EQ(pool().Size, kBufferSize);
  // The seven made went back to the driver.
  EXPECT_EQ(driver.liveAllocations(), baseAllocations);
  EXPECT_EQ(_OxlGetNextAvailableTransmitBuffer(handle, 0), OXL_NO_TX_BUFFER);
}

TEST_F(TxBuffers, APoolOfEightOrMoreIsKeptWhenMemoryRunsOut) {
  leaveRoomFor(8);
  EXPECT_EQ(_OxlAllocateTransmitBuffers(handle, 64, kBufferSize, 0x1000), kPartial);
  EXPECT_EQ(pool().Count, 8u);
  EXPECT_EQ(pool().Index, 0u);
  EXPECT_EQ(driver.liveAllocations(), baseAllocations + 8);
  for (UINT32 i = 0; i < 8; ++i) {
    EXPECT_NE(pool().Buffers[i].VirtualAddress, nullptr);
    EXPECT_EQ(pool().Buffers[i].PhysicalAddress % 0x1000, 0u);
  }
  _OxlFreeTransmitBuffers(handle);
  EXPECT_EQ(driver.liveAllocations(), baseAllocations);
  EXPECT_EQ(pool().Size, kBufferSize);  // kept
}

TEST_F(TxBuffers, ClaimsGoRoundRobinAndReleasesFreeTheirBuffer) {
  ASSERT_EQ(_OxlAllocateTransmitBuffers(handle, 4, 2048, 64), 0u);
  EXPECT_EQ(_OxlGetTransmitBufferCount(handle), 4u);
  for (UINT32 expected = 0; expected < 4; ++expected) EXPECT_EQ(_OxlGetNextAvailableTransmitBuffer(handle, 0), expected);
  EXPECT_EQ(_OxlGetNextAvailableTransmitBuffer(handle, 0), OXL_NO_TX_BUFFER);
  EXPECT_EQ(_OxlGetTransmitBufferCount(handle), 0u);

  UINT32 index = 1;
  EXPECT_EQ(_OxlReleaseTransmitBufferAt(handle, &index, 5), TRUE);  // another queue holds none of them
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(_OxlReleaseTransmitBufferAt(handle, &index, 0), FALSE);
  EXPECT_EQ(index, OXL_NO_TX_BUFFER);
  EXPECT_EQ(pool().Buffers[1].OwnedByQueuePlusOne, 0u);
  // The search starts at Index and finds the one free buffer.
  EXPECT_EQ(_OxlGetNextAvailableTransmitBuffer(handle, 3), 1u);
  EXPECT_EQ(pool().Buffers[1].OwnedByQueuePlusOne, 4u);

  index = 4;
  EXPECT_EQ(_OxlReleaseTransmitBufferAt(handle, &index, 0), TRUE);  // out of range
  EXPECT_EQ(_OxlIncrementTransmitBufferReferenceAt(handle, 4, 0), 1u);
  EXPECT_EQ(_OxlIncrementTransmitBufferReferenceAt(handle, 1, 0), 1u);  // queue 3 holds it
  EXPECT_EQ(_OxlReleaseTransmitBufferAt(handle, nullptr, 0), TRUE);
}

// Each claim moves Index one on from where its search began, wherever the
// free buffer was: the next search starts there, not at 0 and not past the
// buffer found.
TEST_F(TxBuffers, EachClaimMovesTheSearchStartOneOnFromWhereItBegan) {
  ASSERT_EQ(_OxlAllocateTransmitBuffers(handle, 4, 256, 0), 0u);
  struct Step {
    std::vector<UINT32> released;  // given back before the claim
    UINT32 claimed;
    UINT32 index;  // Index after the claim
  };
  const Step steps[] = {
      {{}, 0, 1},
      {{}, 1, 2},
      {{0}, 2, 3},  // 0 is free, but the search starts at 2
      {{}, 3, 0},
      {{}, 0, 1},
      {{3}, 3, 2},     // found at 3 by a search begun at 1
      {{0, 2}, 2, 3},  // the search starts at 2, not past the 3 found last
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "claim of " << step.claimed);
    for (UINT32 buffer : step.released) {
      UINT32 index = buffer;
      ASSERT_EQ(_OxlReleaseTransmitBufferAt(handle, &index, 0), FALSE);
    }
    EXPECT_EQ(_OxlGetNextAvailableTransmitBuffer(handle, 0), step.claimed);
    EXPECT_EQ(pool().Index, step.index);
  }
}

TEST_F(TxBuffers, ASharedBufferStaysWithItsQueueUntilTheLastReferenceGoes) {
  ASSERT_EQ(_OxlAllocateTransmitBuffers(handle, 8, 1024, 0), 0u);
  UINT32 claimed = _OxlGetNextAvailableTransmitBuffer(handle, 2);
  ASSERT_EQ(claimed, 0u);
  // Three descriptors share the buffer; each one's confirmation releases it once.
  EXPECT_EQ(_OxlIncrementTransmitBufferReferenceAt(handle, claimed, 2), 0u);
  EXPECT_EQ(_OxlIncrementTransmitBufferReferenceAt(handle, claimed, 2), 0u);
  EXPECT_EQ(pool().Buffers[0].UseCount, 3u);
  for (int release = 0; release < 3; ++release) {
    UINT32 index = claimed;
    EXPECT_EQ(_OxlReleaseTransmitBufferAt(handle, &index, 2), FALSE) << release;
    EXPECT_EQ(index, OXL_NO_TX_BUFFER);
  }
  EXPECT_EQ(pool().Buffers[0].UseCount, 0u);
  EXPECT_EQ(pool().Buffers[0].OwnedByQueuePlusOne, 0u);
  UINT32 index = claimed;
  EXPECT_EQ(_OxlReleaseTransmitBufferAt(handle, &index, 2), TRUE);
  EXPECT_EQ(_OxlGetTransmitBufferCount(handle), 8u);
}

TEST_F(TxBuffers, ResetRebuildAndReleaseLeaveNothingBehind) {
  EXPECT_EQ(_OxlResetAllTransmitBuffers(handle), OxlCodeValue(OXL_CODE_ADAPTER_START_REQUIRED));
  ASSERT_EQ(_OxlAllocateTransmitBuffers(handle, 4, 512, 0), 0u);
  for (int i = 0; i < 3; ++i) _OxlGetNextAvailableTransmitBuffer(handle, 1);
  EXPECT_EQ(_OxlResetAllTransmitBuffers(handle), 0u);
  EXPECT_EQ(_OxlGetTransmitBufferCount(handle), 4u);
  EXPECT_EQ(pool().Index, 0u);

  // Built again at another size: the old buffers go back first.
  ASSERT_EQ(_OxlAllocateTransmitBuffers(handle, 16, 512, 0), 0u);
  EXPECT_EQ(pool().Count, 16u);
  EXPECT_EQ(driver.liveAllocations(), baseAllocations + 16);
  pool().BlastAllocInfo = static_cast<OXL_BLAST_INFO*>(_OxlAllocateMemory(sizeof(OXL_BLAST_INFO), __FILE__, __LINE__));
  // The release gives back what the module left in the pool.
  closeNic();
  EXPECT_EQ(driver.liveAllocations(), baseAllocations - 1);  // the kernel-mode block went too
}

// A descriptor count the module reports per queue.
OXL_STATUS tenDescriptors(OXL_ADAPTER_HANDLE, UINT32 queue, UINT32* count) {
  if (queue == 7) return 0x42;
  *count = 10;
  return OXL_SUCCESS;
}

TEST_F(TxBuffers, TheResourceCountIsTheSmallerOfDescriptorsAndBuffers) {
  handle->NdiFunctions.OxlFuncGetTransmitDescriptorCountOnQueue = tenDescriptors;
  ASSERT_EQ(_OxlAllocateTransmitBuffers(handle, 8, 256, 0), 0u);
  for (int i = 0; i < 5; ++i) _OxlGetNextAvailableTransmitBuffer(handle, 0);
  UINT32 count = 99;
  EXPECT_EQ(_OxlGetTransmitResourceCountOnQueue(handle, 0, &count), 0u);
  EXPECT_EQ(count, 3u);
  _OxlResetAllTransmitBuffers(handle);
  EXPECT_EQ(_OxlGetTransmitResourceCountOnQueue(handle, 0, &count), 0u);
  EXPECT_EQ(count, 8u);
  count = 99;
  EXPECT_EQ(_OxlGetTransmitResourceCountOnQueue(handle, 7, &count), 0x42u);
  EXPECT_EQ(count, 99u);
  EXPECT_EQ(_OxlGetTransmitResourceCountOnQueue(handle, 0, nullptr), 1u);
}

}  // namespace
}  // namespace oxltest
