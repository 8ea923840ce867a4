// The flash-less family's OTP through the library's OTP operations: the
// slots by type and init flag, geometry, dword reads, lock indexes, the
// programmer's unlock-program-lock sequence with verify and retry, lock-bit
// writes, the shadow RAM filled from an OTP image, and the version text.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxm_otp.h"
#include "oxl/adapters/module0/gxn/gxn_qebf.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_otp.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

constexpr uint32_t kControl = sim::GxnInvm::kControl;
constexpr uint32_t kData = sim::GxnInvm::kData;

class Otp : public GxnSideBySideTest {
 protected:
  // Each test sets only the invm options it cares about. The 2048 shadow words matter to the fill
  // test, whose word counts and refusal limit are measured against that size.
  static sim::GxnOptions qebg(sim::GxnInvmOptions invm = {}) {
    sim::GxnOptions o = gxnOf(gxn_qebg);
    o.server.eepromWords = 2048;  // the whole shadow RAM
    o.invm = std::move(invm);
    return o;
  }
  // GXM_INIT_NVM is required here: without it the OTP slots stay empty, even on this type, and the
  // forwarders return an error.
  OXL_ADAPTER_HANDLE openOne(sim::GxnOptions o = qebg()) { return openWith(o, GXM_INIT_NVM); }
  sim::OtpStore& otp() { return d.invm->otp(); }
};

// The slots need both the right type and the init flag. Two cases succeed, and the other two each
// lack one of these conditions, so every device is opened with its own flags.
TEST_F(Otp, SlotsOnlyForTheFlashLessTypesOpenedForTheirNvm) {
  struct Case {
    const char* what;
    unsigned type;
    UINT32 flags;
    bool otp;
  };
  const Case cases[] = {
      {"qebg with bit 29", gxn_qebg, GXM_INIT_NVM, true},
      {"qebf with bit 29", gxn_qebf, GXM_INIT_NVM, true},
      {"qebg without", gxn_qebg, 0, false},
      {"qebe with bit 29", gxn_qebe, GXM_INIT_NVM, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) devices.push_back(addGxn(gxnAt(i, cases[i].type)));
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE handle = openGxn(devices[i], c.flags);
    ASSERT_NE(handle, nullptr);
    BOOLEAN available = FALSE;
    UINT32 size = 0;
    if (c.otp) {
      EXPECT_EQ(OxlIsOtpAvailable(handle, &available), 0u);
      EXPECT_TRUE(available);
      EXPECT_EQ(OxlGetOtpSize(handle, &size), 0u);
      // The geometry agrees with itself: 64 units of 4 bytes make 256 bytes, and one lock bit for
      // 2 units covers 8 bytes, which gives lock groups 0 to 31.
      EXPECT_EQ(size, 256u);
      OXL_OTP_INFORMATION info{};
      EXPECT_EQ(OxlGetOtpInfoStructure(handle, &info), 0u);
      EXPECT_EQ(info.AccessUnitSizeInBytes, 4);
      EXPECT_EQ(info.SizeInAccessUnits, 64);
      EXPECT_EQ(info.AccessUnitsPerLockBit, 2);
      EXPECT_EQ(info.OneBitWriteTimeoutUs, 10u);
    } else {
      EXPECT_NE(OxlIsOtpAvailable(handle, &available), 0u);
      EXPECT_EQ(handle->NdiFunctions.OxlFuncReadOtp32, nullptr);
    }
  }
}

TEST_F(Otp, DwordsAndLockBitsByByteOffset) {
  sim::GxnInvmOptions invm;
  invm.dwords = {0x11111111, 0x22222222, 0x33333333};
  // A group spans 8 bytes, so group 1 locks bytes 8 to 15 and group 31 locks bytes 248 to 255, the
  // end of the OTP.
  invm.lockedGroups = {1, 31};
  OXL_ADAPTER_HANDLE handle = openOne(qebg(invm));
  UINT32 value = 0;
  EXPECT_EQ(OxlReadOtp32(handle, 4, &value), 0u);
  EXPECT_EQ(value, 0x22222222u);
  // Offset 6 lies inside the dword at 4, so the module's own read returns the same value as the
  // aligned call above.
  EXPECT_EQ(_OxlQebfReadOtp32(handle, 6, &value), 0u);  // rounded down to its dword
  EXPECT_EQ(value, 0x22222222u);
  struct Case {
    UINT32 offset;
    BOOLEAN locked;
  };
  const Case cases[] = {{0, FALSE}, {7, FALSE}, {8, TRUE}, {15, TRUE}, {16, FALSE}, {248, TRUE}, {252, TRUE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    // 7 is neither TRUE nor FALSE, so a call that succeeds without filling its output fails the
    // comparison.
    BOOLEAN locked = 7;
    EXPECT_EQ(OxlGetOtpLockBit(handle, c.offset, &locked), 0u);
    EXPECT_EQ(locked, c.locked);
  }
  BOOLEAN enabled = TRUE;
  EXPECT_EQ(OxlGetOtpProtectionStatus(handle, &enabled), 0u);
  EXPECT_FALSE(enabled);
}

TEST_F(Otp, ProtectionBitIsReported) {
  sim::GxnInvmOptions invm;
  invm.protection = true;
  OXL_ADAPTER_HANDLE handle = openOne(qebg(invm));
  BOOLEAN enabled = FALSE;
  EXPECT_EQ(OxlGetOtpProtectionStatus(handle, &enabled), 0u);
  EXPECT_TRUE(enabled);
}

TEST_F(Otp, ADwordIsProgrammedBetweenTheUnlockAndTheClosingZero) {
  OXL_ADAPTER_HANDLE handle = openOne();
  EXPECT_EQ(OxlWriteOtp32(handle, 8, 0x00A5A500), 0u);
  EXPECT_EQ(otp().read32(8), 0x00A5A500u);
  EXPECT_EQ(d.invm->programmed, 1u);
  EXPECT_EQ(d.invm->unlocks, 1u);
  EXPECT_FALSE(d.invm->unlocked());
  // Already holding the value (the module's own check): nothing programmed.
  const uint64_t controlWrites = regs().writes(kControl);
  EXPECT_EQ(_OxlQebfWriteOtp32(handle, 8, 0x00A5A500), 0u);
  EXPECT_EQ(regs().writes(kControl), controlWrites + 2);
  // The count is still the one from the first write. The second call wrote the control register
  // twice but left the data register alone.
  EXPECT_EQ(regs().writes(kData + 8), 1u);
  EXPECT_EQ(d.invm->programmed, 1u);
}

// Group 0 covers offset 4, so the dword stays 0 and the verify against 1 fails in each round. Each
// round writes the data register once, hence ten writes, and the programmer must be locked again
// even on this failing path.
TEST_F(Otp, ADwordThatNeverTakesFailsAfterTenRoundsAndLocksAgain) {
  sim::GxnInvmOptions invm;
  invm.lockedGroups = {0};  // the hardware drops the writes
  OXL_ADAPTER_HANDLE handle = openOne(qebg(invm));
  EXPECT_EQ(OxlWriteOtp32(handle, 4, 0x1), OxlCode(OXL_CODE_OTP_ACCESS_FAILED));
  EXPECT_EQ(regs().writes(kData + 4), 10u);
  EXPECT_FALSE(d.invm->unlocked());
}

TEST_F(Otp, AProgrammerThatNeverGetsReadyFailsAtTheFirstWait) {
  sim::GxnInvmOptions invm;
  invm.stuckBusy = true;
  OXL_ADAPTER_HANDLE handle = openOne(qebg(invm));
  // Baselines are taken after the open, so that register reads made while opening don't count.
  const uint64_t reads = regs().reads(kControl);
  const uint64_t start = now();
  EXPECT_EQ(OxlWriteOtp32(handle, 0, 0x1), OxlCode(OXL_CODE_OTP_ACCESS_FAILED));
  // 384 us in 5 us steps is 76.8, so 77 reads. A wait that times out ends the whole write; if it
  // were repeated like a failed verify, the count would be a multiple of this.
  EXPECT_EQ(regs().reads(kControl), reads + 77);  // 10 * 384 / 10 us in 5 us steps, rounded up
  EXPECT_GE(now() - start, 384 * sim::kMicrosecond);
  EXPECT_EQ(regs().writes(kData), 0u);
  EXPECT_FALSE(d.invm->unlocked());
}

TEST_F(Otp, WaitingForTheProgrammerReadsAtMostTheTimeoutInSteps) {
  sim::GxnInvmOptions invm;
  invm.stuckBusy = true;
  OXL_ADAPTER_HANDLE handle = openOne(qebg(invm));
  struct Case {
    UINT32 timeout, step;
    uint64_t reads;
  };
  // The number of reads is the timeout divided by the step, rounded up: 12 / 5 gives 3. A timeout
  // of 0 reads nothing and still reports failure.
  for (const Case& c : {Case{0, 5, 0}, Case{5, 5, 1}, Case{384, 5, 77}, Case{12, 5, 3}}) {
    SCOPED_TRACE(c.timeout);
    const uint64_t before = regs().reads(kControl);
    EXPECT_EQ(_OxlQebfPoolOnOtpWriteState(handle, 5, 1, c.timeout, c.step), OxlCode(OXL_CODE_OTP_ACCESS_FAILED));
    EXPECT_EQ(regs().reads(kControl) - before, c.reads);
  }
}

TEST_F(Otp, ALockBitIsSetAndVerified) {
  OXL_ADAPTER_HANDLE handle = openOne();
  // Offset 20 / 8 selects group 2, bytes 16 to 23. The checks on 16 and 24 show that this group is
  // locked and its neighbour is not, and the write lands in the third lock register.
  EXPECT_EQ(OxlSetOtpLockBit(handle, 20, TRUE), 0u);
  EXPECT_TRUE(otp().locked(16));
  EXPECT_FALSE(otp().locked(24));
  EXPECT_EQ(regs().writes(sim::GxnInvm::kLocks + 4 * 2), 1u);
  EXPECT_FALSE(d.invm->unlocked());
}

TEST_F(Otp, TheShadowRamIsClearedThenFilledFromTheImage) {
  OXL_ADAPTER_HANDLE handle = openOne();
  struct Case {
    const char* what;
    UINT32 bytes;
    OXL_STATUS status;
    uint64_t writes;  // to the shadow-RAM write register
  };
  // Clearing writes all 2048 words before the image is copied, so a full image costs 2048 + 2048
  // writes and 7 bytes cost 2048 + 3. The size is checked before the clearing, so a refused image
  // costs none.
  const Case cases[] = {
      {"2048 words", 4096, 0, 4096},
      {"odd: the last byte ignored", 7, 0, 2048 + 3},
      {"2049 words: refused untouched", 4098, 1, 0},
  };
  std::vector<UINT8> image(4098);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<UINT8>(i * 7 + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A nonzero filler makes the clearing visible: a word past the image must read 0, while after
    // a refusal word 0 must still hold the filler.
    for (uint16_t& w : d.server->nvm()) w = 0x5A5A;
    const uint64_t before = regs().writes(GXN_SRWR);
    EXPECT_EQ(_OxlQebfWriteOtpToShadowRam(handle, image.data(), c.bytes), c.status);
    EXPECT_EQ(regs().writes(GXN_SRWR) - before, c.writes);
    if (c.status != 0) {
      EXPECT_EQ(d.server->nvm()[0], 0x5A5A);
      continue;
    }
    const UINT32 words = c.bytes / 2;
    // The low byte comes first: bytes 0x01 and 0x08 become word 0x0801.
    EXPECT_EQ(d.server->nvm()[0], image[0] | image[1] << 8);
    EXPECT_EQ(d.server->nvm()[words - 1], image[2 * words - 2] | image[2 * words - 1] << 8);
    // A full image leaves no word behind it to check.
    if (words < d.server->nvm().size()) {
      EXPECT_EQ(d.server->nvm()[words], 0);
    }
  }
}

TEST_F(Otp, VersionTextFromTheInvmRecords) {
  sim::GxnInvmOptions invm;
  invm.dwords.assign(64, 0);
  // The dword comes to 0x030011A0. The major number is printed in hexadecimal, so 0x23 appears as
  // 23 and not 35.
  invm.dwords[61] = (0x23u << 4 | 4u) << 3 | 6u << 23;  // major 0x23, minor 4, image type 6
  OXL_ADAPTER_HANDLE handle = openOne(qebg(invm));
  // The spare bytes hold the filler, so that text written past the declared size is noticed.
  char text[GXM_OTP_VERSION_TEXT_SIZE + 3];
  std::memset(text, '#', sizeof text);
  EXPECT_EQ(OxlGetOtpVersion(handle, text), 0u);
  EXPECT_STREQ(text, "23.4-6");
  EXPECT_EQ(text[GXM_OTP_VERSION_TEXT_SIZE], '#');
}

class OtpModes : public GxnModeTest {};

TEST_P(OtpModes, AWholeImageIsProgrammedAndLoadedIntoTheShadowRam) {
  sim::GxnOptions o = gxnOf(gxn_qebg);
  o.server.eepromWords = 2048;
  sim::GxnDevice d = addGxn(o);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = openGxn(d, GXM_INIT_NVM);
  ASSERT_NE(handle, nullptr);
  std::vector<UINT8> image(16);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<UINT8>(i + 1);
  UINT32 size = static_cast<UINT32>(image.size());
  EXPECT_EQ(OxlWriteOtp(handle, image.data(), &size, nullptr, nullptr), 0u);
  EXPECT_EQ(d.invm->otp().read32(0), 0x04030201u);
  EXPECT_EQ(d.invm->otp().read32(12), 0x100F0E0Du);
  EXPECT_EQ(d.server->nvm()[0], 0x0201);
  EXPECT_EQ(d.server->nvm()[7], 0x100F);
  // The 16 image bytes fill words 0 to 7; word 8 is 0 because the shadow RAM is cleared before the
  // fill.
  EXPECT_EQ(d.server->nvm()[8], 0);
  EXPECT_FALSE(d.invm->unlocked());
  std::vector<UINT8> back(256);
  // The size goes in by pointer, so it is set again to the full 256 bytes; only the first 16 are
  // compared with the image.
  size = static_cast<UINT32>(back.size());
  EXPECT_EQ(OxlReadOtp(handle, back.data(), &size, nullptr, nullptr), 0u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), back.begin()));
  EXPECT_EQ(release(handle), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, OtpModes, GXN_DRIVER_AND_DRIVERLESS);

}  // namespace
}  // namespace oxltest
