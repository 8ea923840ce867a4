// OTP through the public operations and the generic slot functions, on the
// simulated OTP whose bits only go from 0 to 1.
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_generic_otp.h"
#include "oxl/device/oxl_otp.h"
#include "oxl/os/oxl_debug.h"
#include "tests/oxl/device/nic_fixture.h"

namespace oxltest {
namespace {

// Statuses compared by more than one test are named here. Malformed arguments are compared as a
// bare 1 instead.
constexpr OXL_STATUS kNotEnoughSpace = OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE);
constexpr OXL_STATUS kNoOtp = OxlCodeValue(OXL_CODE_FEATURE_NOT_ENABLED);
constexpr OXL_STATUS kCantUpdate = OxlCodeValue(OXL_CODE_OTP_CANT_BE_UPDATED);

// Most tests use 64 bytes with 2 units per lock bit. A unit is 4 bytes, so that gives 16 units,
// and 64 / (2 * 4) = 8 lock bits that cover 8 bytes apiece.
class Otp : public StartedNicTest {
 protected:
  // An OTP of `bytes` bytes with `perLock` units per lock bit.
  sim::OtpStore& openWithOtp(UINT32 bytes, UINT32 perLock, std::vector<UINT32> slots = {}) {
    // Attaching the store is what gives the adapter an OTP. AnAdapterWithoutOtpSaysSo installs the
    // same slots without this call and gets kNoOtp from the reads and writes.
    sim::OtpStore& otp = attachOtp(bytes, perLock);
    openNic([perLock, slots](OXL_ADAPTER_STRUCTURE& r) {
      useOtpSlots(r, perLock);
      // A filled slot answers with a value the test can ask for through slotAnswer, and its
      // arguments are kept for lastCallOf.
      for (UINT32 slot : slots) fillSlot(r.NdiFunctions, slot);
    });
    return otp;
  }
};

TEST_F(Otp, WordsOnlyGainBits) {
  sim::OtpStore& otp = openWithOtp(64, 2);
  UINT32 value = 0;
  // Offset 2 is not a multiple of the 4-byte unit, and 64 is the first offset past the end. Both
  // get status 1, as does a null result pointer.
  EXPECT_EQ(OxlReadOtp32(handle, 2, &value), 1u);
  EXPECT_EQ(OxlReadOtp32(handle, 64, &value), 1u);
  EXPECT_EQ(OxlReadOtp32(handle, 0, nullptr), 1u);
  ASSERT_EQ(OxlWriteOtp32(handle, 4, 0x3), 0u);
  EXPECT_EQ(OxlWriteOtp32(handle, 4, 0xF), 0u);  // adds bits
  EXPECT_EQ(otp.read32(4), 0xFu);
  // The counter is saved so that the repeated write of 0xF can be shown to return success without
  // reaching the store.
  const unsigned writes = otp.writes;
  EXPECT_EQ(OxlWriteOtp32(handle, 4, 0xF), 0u);  // the same value: no write
  EXPECT_EQ(otp.writes, writes);
  // Going from 0xF to 0x10 would have to clear bits 0 to 3. The driver refuses by itself:
  // clearAttempts stays 0 below, so the store was not even asked.
  EXPECT_EQ(OxlWriteOtp32(handle, 4, 0x10), kCantUpdate);
  EXPECT_EQ(otp.read32(4), 0xFu);
  EXPECT_EQ(otp.clearAttempts, 0u);
  EXPECT_EQ(OxlWriteOtp32(handle, 6, 1), 1u);
  EXPECT_EQ(OxlReadOtp32(handle, 4, &value), 0u);
  EXPECT_EQ(value, 0xFu);
}

TEST_F(Otp, LockBitsCanBeSetButNeverCleared) {
  sim::OtpStore& otp = openWithOtp(64, 2);
  // Starts as TRUE so that the FALSE seen below must have been stored by the call.
  BOOLEAN locked = TRUE;
  EXPECT_EQ(OxlGetOtpLockBit(handle, 9, &locked), 0u);
  EXPECT_FALSE(locked);
  EXPECT_EQ(OxlSetOtpLockBit(handle, 9, FALSE), 0u);  // already clear
  // The lock is addressed by a byte offset: 9 / 8 = 1, hence locks[1]. Offset 8 further down falls
  // in the same group, so the refused clear concerns the bit set here.
  EXPECT_EQ(OxlSetOtpLockBit(handle, 9, TRUE), 0u);
  EXPECT_TRUE(otp.locks[1]);
  EXPECT_EQ(OxlSetOtpLockBit(handle, 9, TRUE), 0u);
  EXPECT_EQ(OxlSetOtpLockBit(handle, 8, FALSE), kCantUpdate);
  EXPECT_TRUE(otp.locks[1]);
  EXPECT_EQ(OxlGetOtpLockBit(handle, 64, &locked), 1u);
  EXPECT_EQ(OxlSetOtpLockBit(handle, 64, TRUE), 1u);
}

TEST_F(Otp, TheWholeOtpIsReadWithItsLockBits) {
  sim::OtpStore& otp = openWithOtp(64, 2);
  // The bytes run from 1 to 64, distinct and nonzero, so a unit that is skipped or put in the
  // wrong place shows up in the comparison.
  for (UINT32 i = 0; i < 64; ++i) otp.bytes[i] = static_cast<UINT8>(i + 1);
  otp.locks[3] = true;
  std::vector<UINT8> data(64);
  std::vector<BOOLEAN> locks(8);
  UINT32 size = 64;
  UINT32 lockCount = 8;
  EXPECT_EQ(OxlReadOtp(handle, data.data(), &size, locks.data(), &lockCount), 0u);
  EXPECT_EQ(size, 64u);
  EXPECT_EQ(lockCount, 8u);
  EXPECT_EQ(data, otp.bytes);
  EXPECT_EQ(locks, (std::vector<BOOLEAN>{0, 0, 0, 1, 0, 0, 0, 0}));

  // Both buffers are tried one element short: 63 of 64 bytes, then 7 of 8 lock bits. A lock array
  // without its count is an argument error with status 1 instead.
  size = 63;
  EXPECT_EQ(OxlReadOtp(handle, data.data(), &size, nullptr, nullptr), kNotEnoughSpace);
  size = 64;
  lockCount = 7;
  EXPECT_EQ(OxlReadOtp(handle, data.data(), &size, locks.data(), &lockCount), kNotEnoughSpace);
  EXPECT_EQ(OxlReadOtp(handle, data.data(), &size, locks.data(), nullptr), 1u);
  // The generic read stops at the caller's buffer too.
  size = 32;
  EXPECT_EQ(_OxlReadOtp(handle, data.data(), &size, nullptr, nullptr), kNotEnoughSpace);
  EXPECT_EQ(size, 0u);
}

TEST_F(Otp, AWriteBurnsOnlyTheBytesTheCallerGave) {
  sim::OtpStore& otp = openWithOtp(64, 2);
  // The last 16 bytes are the hardware's.
  std::vector<UINT8> blank(49);
  // 64 - 16 leaves 48 writable bytes, so 49 is one too many. Writing 48 zeros then succeeds and
  // leaves the OTP blank for the steps below.
  UINT32 size = 49;
  EXPECT_EQ(OxlWriteOtp(handle, blank.data(), &size, nullptr, nullptr), kNotEnoughSpace);
  size = 48;
  EXPECT_EQ(OxlWriteOtp(handle, blank.data(), &size, nullptr, nullptr), 0u);

  // Byte 11 shares the unit of bytes 8 to 11 with the last two data bytes. Ten bytes fill units 0
  // and 1 and half of unit 2, so the writer has to merge its bytes with the 0x80 already there.
  otp.bytes[11] = 0x80;  // programmed before
  std::vector<UINT8> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  size = static_cast<UINT32>(data.size());
  EXPECT_EQ(OxlWriteOtp(handle, data.data(), &size, nullptr, nullptr), 0u);
  EXPECT_EQ(size, 10u);
  for (UINT32 i = 0; i < 10; ++i) EXPECT_EQ(otp.bytes[i], i + 1) << i;
  EXPECT_EQ(otp.bytes[10], 0);
  EXPECT_EQ(otp.bytes[11], 0x80);  // the partial unit kept its other bytes
  for (UINT32 i = 12; i < 64; ++i) EXPECT_EQ(otp.bytes[i], 0) << i;
  // Had the partial unit been written with a zero for byte 11, the store would have counted an
  // attempt to clear the 0x80.
  EXPECT_EQ(otp.clearAttempts, 0u);

}

TEST_F(Otp, LockBitsAreWrittenForTheGroupsTheDataFills) {
  sim::OtpStore& otp = openWithOtp(64, 2);
  std::vector<UINT8> data(20, 0x11);
  // Entries 2 to 7 are TRUE although the data does not fill their groups. 20 / 8 gives 2 full
  // groups, so just the first two entries count, and of those only entry 0 asks for a lock.
  std::vector<BOOLEAN> locks = {TRUE, FALSE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE};
  UINT32 size = 20;
  UINT32 lockCount = 8;
  EXPECT_EQ(OxlWriteOtp(handle, data.data(), &size, locks.data(), &lockCount), 0u);
  EXPECT_EQ(lockCount, 2u);  // bytes 0-7 and 8-15; the group of 16-23 is not full
  EXPECT_EQ(otp.locks, (std::vector<bool>{true, false, false, false, false, false, false, false}));
  // A write into a locked group is refused by the OTP.
  std::vector<UINT8> again(4, 0xFF);
  size = 4;
  // Going from 0x11 to 0xFF merely adds bits, so the lock, and not the rule against clearing, is
  // what keeps the old byte.
  EXPECT_EQ(OxlWriteOtp(handle, again.data(), &size, nullptr, nullptr), 0u);
  EXPECT_EQ(otp.writesRefused, 1u);
  EXPECT_EQ(otp.bytes[0], 0x11);
}

TEST_F(Otp, TheWritableSizeIsTheFirstRunOfBlankUnits) {
  sim::OtpStore& otp = openWithOtp(64, 2);
  UINT32 available = 0;
  EXPECT_EQ(OxlGetAvailableOtpSize(handle, &available), 0u);
  EXPECT_EQ(available, 48u);
  // Filling bytes 0 to 7 moves the start of the run to 8, and 48 - 8 = 40.
  for (UINT32 i = 0; i < 8; ++i) otp.bytes[i] = 0xA5;
  EXPECT_EQ(OxlGetAvailableOtpSize(handle, &available), 0u);
  EXPECT_EQ(available, 40u);
  otp.locks[4] = true;  // bytes 32-39
  EXPECT_EQ(OxlGetAvailableOtpSize(handle, &available), 0u);
  EXPECT_EQ(available, 24u);  // 8 to 32
  // One used byte takes its whole unit, 8 to 11, out of the run, which now starts at 12: 32 - 12 =
  // 20. The blank bytes from 40 to 47 lie behind the locked group and are not added.
  otp.bytes[9] = 1;
  EXPECT_EQ(OxlGetAvailableOtpSize(handle, &available), 0u);
  EXPECT_EQ(available, 20u);  // 12 to 32
}

TEST_F(Otp, LockGroupsOfNoUnitsAreRefusedNotDividedBy) {
  openWithOtp(64, 1);
  // Planted after the adapter is open, to bring a zero divisor to the code that groups units.
  // Reading without lock bits and asking for the writable size must still work.
  handle->OtpInfo.AccessUnitsPerLockBit = 0;
  std::vector<UINT8> data(64);
  std::vector<BOOLEAN> locks(16);
  UINT32 size = 64;
  UINT32 lockCount = 16;
  EXPECT_EQ(OxlReadOtp(handle, data.data(), &size, locks.data(), &lockCount), kNoOtp);
  EXPECT_EQ(OxlReadOtp(handle, data.data(), &size, nullptr, nullptr), 0u);
  UINT32 available = 0;
  EXPECT_EQ(OxlGetAvailableOtpSize(handle, &available), 0u);
  EXPECT_EQ(available, 48u);
  // 64 units of 4 bytes per lock bit: a 256-byte group is no smaller than it is.
  handle->OtpInfo.AccessUnitsPerLockBit = 64;
  lockCount = 16;
  // 64 * 4 = 256 does not fit in 8 bits and would be 0 there, again a zero divisor. As a full
  // number it exceeds the 64-byte OTP, so there is no complete group and the count is 0.
  EXPECT_EQ(_OxlReadOtp(handle, data.data(), &size, locks.data(), &lockCount), 0u);
  EXPECT_EQ(lockCount, 0u);
}

TEST_F(Otp, AnAdapterWithoutOtpSaysSo) {
  openNic([](OXL_ADAPTER_STRUCTURE& r) { useOtpSlots(r, 2); });
  // The log search below depends on this, since it looks for a message printed by the driver.
  OxlEnableDebugPrint(OXL_DEBUG_EEPROM);
  UINT32 size = 0;
  EXPECT_EQ(OxlGetOtpSize(handle, &size), kNoOtp);
  EXPECT_EQ(OxlGetAvailableOtpSize(handle, &size), kNoOtp);
  UINT32 value = 0;
  EXPECT_EQ(OxlReadOtp32(handle, 0, &value), kNoOtp);
  EXPECT_EQ(OxlWriteOtp32(handle, 0, 1), kNoOtp);
  OXL_OTP_INFORMATION info{};
  // A marker value: the structure call returns 0 even without an OTP, so the marker is how the
  // test sees that nothing was filled in.
  info.SizeInAccessUnits = 77;
  EXPECT_EQ(OxlGetOtpInfoStructure(handle, &info), 0u);
  EXPECT_EQ(info.SizeInAccessUnits, 77);  // untouched
  EXPECT_NE(driverLog().find(" - Feature not enabled in HW"), std::string::npos);
  BOOLEAN protectedOtp = FALSE;
  EXPECT_EQ(OxlGetOtpProtectionStatus(handle, &protectedOtp), kNoOtp);
}

TEST_F(Otp, TheShadowRamFollowsASuccessfulWrite) {
  openWithOtp(64, 2, {272, 277});
  std::vector<UINT8> data(8, 1);
  UINT32 size = 8;
  // The status of the write is the answer of slot 272, so a failed refresh would reach the caller.
  // The slot is also handed the size, 8.
  EXPECT_EQ(OxlWriteOtp(handle, data.data(), &size, nullptr, nullptr), slotAnswer(272));
  EXPECT_EQ(lastCallOf(272)->arguments[2], 8u);
  OXL_OTP_INFORMATION info{};
  EXPECT_EQ(OxlGetOtpInfoStructure(handle, &info), 0u);
  // 64 bytes / 4 bytes per unit = 16 units.
  EXPECT_EQ(info.SizeInAccessUnits, 16);
  BOOLEAN protectedOtp = FALSE;
  EXPECT_EQ(OxlGetOtpProtectionStatus(handle, &protectedOtp), slotAnswer(277));
}

}  // namespace
}  // namespace oxltest
