// The shared wire layouts: field offsets as the firmware lays them out, and
// bounded little-endian access.
#include <gtest/gtest.h>

#include <cstddef>

#include "tools/common/dravo_messages.h"
#include "tools/common/fw_status_registers.h"
#include "tools/common/fwu_messages.h"
#include "tools/common/wire.h"

namespace {

// Pins the message structures to fixed byte offsets and checks the accessors that read and write
// little-endian values inside a bounded buffer. The offsets 46, 54 and 58 are not multiples of 4,
// so natural alignment of 32-bit fields would move them. The last test cuts named fields out of
// whole status register values.
TEST(WireLayouts, FieldsSitAtTheirOffsets) {
  EXPECT_EQ(offsetof(FWU_GET_INFO_REPLY, LastUpdateStatus), 20u);
  EXPECT_EQ(offsetof(FWU_GET_INFO_REPLY, RunningVersion), 28u);
  EXPECT_EQ(offsetof(FWU_GET_INFO_REPLY, LocalUpdateInterfaces), 44u);
  EXPECT_EQ(offsetof(FWU_GET_INFO_REPLY, LastResetType), 52u);
  EXPECT_EQ(offsetof(FWU_START_MSG, PartialFlag), 12u);
  EXPECT_EQ(offsetof(FWU_START_MSG, Password), 14u);
  EXPECT_EQ(offsetof(FWU_START_MSG, PartitionTag), 46u);
  EXPECT_EQ(offsetof(FWU_START_MSG, UpdateFlags), 54u);
  EXPECT_EQ(offsetof(FWU_START_MSG, OemId), 58u);
  EXPECT_EQ(offsetof(FWU_START_MSG, Ignore), 74u);
  EXPECT_EQ(offsetof(FWU_PARTITION_ATTRIBUTES, RowCount), 20u);
  EXPECT_EQ(offsetof(FWU_PARTITION_ATTRIBUTES, Rows), 24u);
  EXPECT_EQ(offsetof(FWU_PARTITION_ROW, SecondInstanceId), 24u);
  EXPECT_EQ(offsetof(FWU_END_STATUS_MSG, ResetType), 8u);
  EXPECT_EQ(offsetof(DRAVO_FILE_READ_REQUEST, Offset), 68u);
  EXPECT_EQ(offsetof(DRAVO_FILE_READ_REQUEST, Flag), 76u);
}

TEST(WireLayouts, TagsKeepTheirFirstCharacterInTheLowByte) {
  // 'W' is 0x57 and 'D' is 0x44, so the tag stored little-endian spells WCOD in memory.
  EXPECT_EQ(FwuTag("WCOD"), 0x444F4357u);
}

TEST(WireAccess, ReadsOnlyWithinTheBytesAtHand) {
  const uint8_t bytes[6] = {0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB};
  EXPECT_EQ(WireGet(bytes, 6, 0, 4), 0x12345678u);
  EXPECT_EQ(WireGet(bytes, 6, 4, 2), 0xBBAAu);
  EXPECT_EQ(WireGet(bytes, 6, 3, 4), 0u);        // runs off the end
  // SIZE_MAX + 1 wraps to 0, which a check on the plain sum would accept.
  EXPECT_EQ(WireGet(bytes, 6, SIZE_MAX, 1), 0u);  // no wrap-around
  uint8_t out[4] = {};
  EXPECT_TRUE(WirePut(out, 4, 1, 2, 0xBEEF));
  EXPECT_EQ(out[1], 0xEF);
  EXPECT_EQ(out[2], 0xBE);
  // Bytes 3 and 4 are needed and the buffer ends after 3, so the write is refused.
  EXPECT_FALSE(WirePut(out, 4, 3, 2, 1));
}

TEST(StatusRegisters, FieldsReadByName) {
  // The top digit is the phase, and 0x32 from bit 16 on is 50.
  FwStatus2 progress{0x7032FFFF};  // phase 7, 50 %
  EXPECT_EQ(progress.phase(), 7u);
  EXPECT_EQ(progress.updatePercent(), 0x32u);
  FwStatus2 ended{0x707F0000};
  EXPECT_EQ(ended.updatePercent(), FW_STATUS_UPDATE_END);
  FwStatus1 onBattery{0x20000255};
  EXPECT_EQ(onBattery.powerSource(), 2u);
  EXPECT_EQ(onBattery.currentState(), 5u);
  // A field of all 32 bits needs care, since shifting a 32-bit value by 32 is undefined.
  EXPECT_EQ(Bits(0xFFFFFFFF, 0, 31), 0xFFFFFFFFu);
}

}  // namespace
