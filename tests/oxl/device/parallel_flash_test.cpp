// Mapped and parallel flash against the simulated chip in the flash window:
// the window's bounds, identification, the erase and programming methods of
// each command set, and the whole-image writer and verifier over them.
#include "oxl/device/oxl_flash_writers.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_parallel_flash.h"
#include "oxl/os/oxl_debug.h"
#include "tests/oxl/device/nic_fixture.h"

namespace oxltest {
namespace {

// A byte that does not program must give this status whichever programming method the chip uses.
constexpr OXL_STATUS kWriteFailed = OxlCodeValue(OXL_CODE_FLASH_WRITE_FAILED);

// The id holds the manufacturer in its high byte and the device in its low byte: 0x1F35 becomes
// 0x1F and 0x35. The size comes from the driver's own lookup, so the id has to be one it knows; an
// unknown id would give a part of size 0.
sim::ParallelFlashPart jedecPart(UINT16 id, UINT32 pageSize = 0) {
  sim::ParallelFlashPart part;
  part.manufacturer = static_cast<uint8_t>(id >> 8);
  part.device = static_cast<uint8_t>(id);
  part.size = _OxlGetFlashSizeById(id);
  part.pageSize = pageSize;
  return part;
}

// The same part description with the other command set. A byte takes 10 * 1000 ns, or 10
// microseconds, to program.
sim::ParallelFlashPart twoBytePart(UINT16 id) {
  sim::ParallelFlashPart part = jedecPart(id);
  part.commands = sim::ParallelFlashPart::Commands::TwoByte;
  part.byteProgramNs = 10 * 1000;
  return part;
}

std::vector<UINT8> imageOf(size_t size, UINT8 seed) {
  std::vector<UINT8> image(size);
  // 31 is odd, so 256 consecutive bytes take 256 different values, and data shifted by anything
  // but a multiple of 256 does not match. The seed is the value of byte 0.
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<UINT8>(i * 31 + seed);
  return image;
}

// The slots installed here lead to the generic routines under test, so a public operation such as
// OxlVerifyFlash arrives at the same code as a direct call.
class ParallelFlash : public StartedNicTest {
 protected:
  // The chip in the window, the adapter's flash slots on the window.
  sim::ParallelFlashChip& openWithChip(sim::ParallelFlashPart part, UINT16 recordId) {
    // Read before the part is moved into the chip on the next line; the window and the flash
    // record both need the size afterwards.
    const UINT32 size = part.size;
    sim::ParallelFlashChip& chip = attachParallelFlash(std::move(part));
    openNic([size, recordId](OXL_ADAPTER_STRUCTURE& r) {
      mapFlashWindow(r, size);
      useWriteEnableSlots(r.NdiFunctions);
      // The recorded id is a separate argument from the part's own id. The identification tests
      // pass 0 here, so the id they get back must come from the chip.
      r.FlashInfo.FlashId = recordId;
      r.FlashInfo.UsableFlashSize = size;
      OXL_NDI_FUNCTION_TABLE& t = r.NdiFunctions;
      t.OxlFuncReadFlash8 = OxlMemReadFlash8;
      t.OxlFuncReadFlash16 = OxlMemReadFlash16;
      t.OxlFuncReadFlash32 = OxlMemReadFlash32;
      t.OxlFuncWriteFlash8 = OxlMemWriteFlash8;
      t.OxlFuncEraseFlashImage = OxlGenericEraseFlashImage;
      t.OxlFuncEraseFlashRegion = _OxlGenericEraseFlashRegion;
      t.OxlFuncWriteFlashImage = OxlGenericWriteFlashImage;
      t.OxlFuncVerifyFlash = _OxlVerifyFlash;
    });
    return chip;
  }
  // Looks at the flash control register itself, so tests can check that an operation withdrew the
  // write enable on success and on failure alike.
  bool writeEnabled() const { return (registers.value(kFlashControl) & kFlashWriteEnableBit) != 0; }
};

TEST_F(ParallelFlash, TheWindowTakesNoAccessPastTheFlash) {
  sim::ParallelFlashChip& chip = openWithChip(jedecPart(0x1F03), 0x1F03);
  chip.contents[0xFFFC] = 0x78;
  UINT32 dword = 0;
  // The chip has 0x10000 bytes, and 0xFFFC + 4 ends exactly there. The same read at 0xFFFD, or a
  // 16-bit read at 0xFFFF, would end at 0x10001 and is refused.
  EXPECT_EQ(OxlMemReadFlash32(handle, 0xFFFC, &dword), 0u);
  EXPECT_EQ(dword & 0xFF, 0x78u);
  EXPECT_EQ(OxlMemReadFlash32(handle, 0xFFFD, &dword), 1u);
  UINT16 word = 0;
  EXPECT_EQ(OxlMemReadFlash16(handle, 0xFFFF, &word), 1u);
  EXPECT_EQ(OxlMemWriteFlash8(handle, 0x10000, 0), 1u);
  EXPECT_EQ(OxlMemReadFlash8(handle, 0, nullptr), 1u);
  // The handle and the pointer are both null here, and the handle's code is the one returned.
  EXPECT_EQ(OxlMemReadFlash8(nullptr, 0, nullptr), OxlCodeValue(OXL_CODE_INVALID_ADAPTER_HANDLE));
  // The mapping is taken away to show that a read without a window fails with 1, and is put back
  // before the fixture takes the adapter down.
  void* mapped = handle->FlashInfo.MappedFlashAddress;
  handle->FlashInfo.MappedFlashAddress = nullptr;
  UINT8 byte = 0;
  EXPECT_EQ(OxlMemReadFlash8(handle, 0, &byte), 1u);
  handle->FlashInfo.MappedFlashAddress = mapped;
  // The refused write to 0x10000 must not have reached the chip either.
  EXPECT_EQ(chip.commandWrites, 0u);
}

TEST_F(ParallelFlash, AChipTellsItsIdInIdMode) {
  sim::ParallelFlashChip& chip = openWithChip(jedecPart(0x1F35), 0);
  UINT32 size = 0;
  UINT16 id = 0;
  EXPECT_EQ(_OxlGetFlashIdAndSize(handle, &size, &id), 0u);
  EXPECT_EQ(id, 0x1F35);
  EXPECT_EQ(size, 0x20000u);
  // The exit entry matters: a chip left in id mode would answer later reads with its id instead of
  // its contents.
  EXPECT_EQ(chip.log, (std::vector<std::string>{"id", "exit"}));
  EXPECT_FALSE(writeEnabled());  // enabled for the commands only
  EXPECT_EQ(_OxlGetFlashIdAndSize(handle, nullptr, &id), 1u);
  OxlEnableDebugPrint(OXL_DEBUG_FLASH);
  // This lookup needs no adapter or chip. An unknown id gives size 0 and a log message, while a
  // known one gives its size.
  EXPECT_EQ(_OxlGetFlashSizeById(0x1234), 0u);
  EXPECT_NE(driverLog().find("Flash ID 0x1234 not recognized"), std::string::npos);
  EXPECT_EQ(_OxlGetFlashSizeById(0xB4A4), 0x40000u);
}

TEST_F(ParallelFlash, TwoByteCommandChipsAnswerTheSameIdSequence) {
  // The chip differs only in its command set, and the recorded id is 0, so the result must come
  // from the id sequence itself.
  openWithChip(twoBytePart(0x31B9), 0);
  UINT32 size = 0;
  UINT16 id = 0;
  EXPECT_EQ(_OxlGetFlashIdAndSize(handle, &size, &id), 0u);
  EXPECT_EQ(id, 0x31B9);
  EXPECT_EQ(size, 0x8000u);
}

TEST_F(ParallelFlash, ABlankFlashIsNotErasedAgain) {
  sim::ParallelFlashChip& chip = openWithChip(jedecPart(0xBFD4), 0xBFD4);
  EXPECT_FALSE(_OxlCheckFlashFilled(handle));
  // Success with no command write at all: the erase first looks for a byte that is not 0xFF and
  // finds none.
  EXPECT_EQ(OxlGenericEraseFlashImage(handle), 0u);
  EXPECT_EQ(chip.commandWrites, 0u);
  // An image of all 0xFF on it needs no byte programmed either.
  std::vector<UINT8> blank(0x1000, 0xFF);
  EXPECT_EQ(OxlGenericWriteFlashImage(handle, blank.data(), 0x1000, nullptr), 0u);
  EXPECT_EQ(chip.commandWrites, 0u);
  EXPECT_EQ(_OxlGenericEraseFlashRegion(handle, 0, 0x1000), OxlCodeValue(OXL_CODE_TIMEOUT_ERROR));
  // A null handle counts as filled, so the answer never claims a blank flash that could not be
  // looked at.
  EXPECT_TRUE(_OxlCheckFlashFilled(nullptr));
}

TEST_F(ParallelFlash, SixByteChipsEraseAndProgramByPolling) {
  sim::ParallelFlashChip& chip = openWithChip(jedecPart(0xBFD4), 0xBFD4);
  // Zeros force a real erase, because programming can clear bits but not set them again.
  std::fill(chip.contents.begin(), chip.contents.end(), 0x00);
  std::vector<UINT8> image = imageOf(3000, 5);
  image[7] = 0xFF;  // skipped, not programmed
  EXPECT_EQ(OxlGenericWriteFlashImage(handle, image.data(), 3000, recordProgress), 0u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.contents.begin()));
  // The erase covers the entire chip and not just the image, so the 0x10000 - 3000 = 62536 bytes
  // after it must read 0xFF.
  EXPECT_EQ(std::count(chip.contents.begin() + 3000, chip.contents.end(), 0xFF), 0x10000 - 3000);
  EXPECT_EQ(chip.log.front(), "erase");
  EXPECT_EQ(std::count(chip.log.begin(), chip.log.end(), "program 0x7"), 0);
  EXPECT_EQ(std::count(chip.log.begin(), chip.log.end(), "program 0x8"), 1);
  // The writer's steps match 1024 bytes: 1024 * 100 / 3000 = 34 and 2048 * 100 / 3000 = 68, with a
  // closing 100.
  EXPECT_EQ(progressSeen(), (std::vector<UINT32>{0, 34, 68, 100}));
  EXPECT_FALSE(writeEnabled());
}

TEST_F(ParallelFlash, PageChipsProgramWholePagesOfTheirSize) {
  struct Case {
    UINT16 id;
    UINT32 pageSize;
  };
  for (const Case& c : {Case{0x1F35, 128}, Case{0x1FDC, 64}}) {
    SCOPED_TRACE(c.id);
    // Starts this round with fresh module state, since the loop opens an adapter once per chip
    // within a single test.
    resetTestModules();
    sim::ParallelFlashChip& chip = openWithChip(jedecPart(c.id, c.pageSize), c.id);
    std::fill(chip.contents.begin(), chip.contents.end(), 0x00);
    std::vector<UINT8> image = imageOf(300, 9);
    EXPECT_EQ(OxlGenericWriteFlashImage(handle, image.data(), 300, nullptr), 0u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.contents.begin()));
    std::vector<std::string> pages;
    for (const std::string& entry : chip.log)
      if (entry.rfind("page", 0) == 0) pages.push_back(entry);
    // 300 bytes make 2 full pages of 128 or 4 of 64. Both end at 256, so the last page is "page
    // 0x100 44" in either case. 300 is a multiple of neither size, hence the one extra page.
    const UINT32 full = 300 / c.pageSize;
    ASSERT_EQ(pages.size(), full + 1);
    EXPECT_EQ(pages.back(), "page 0x" + [&] {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%x", full * c.pageSize);
      return std::string(hex);
    }() + " " + std::to_string(300 - full * c.pageSize));
    closeNic();
    // Both rounds use the same window address, so the old chip has to leave before the next one is
    // attached.
    machine.memory().removeDevice(kFlashWindow);
  }
}

TEST_F(ParallelFlash, TwoByteChipsEraseWithVerifyAndProgramWithoutPolling) {
  sim::ParallelFlashChip& chip = openWithChip(twoBytePart(0x31B9), 0x31B9);
  // The old contents are neither blank nor zero, so the image can match only if the erase took
  // effect before programming.
  std::fill(chip.contents.begin(), chip.contents.end(), 0x5A);
  std::vector<UINT8> image = imageOf(500, 1);
  EXPECT_EQ(OxlGenericWriteFlashImage(handle, image.data(), 500, nullptr), 0u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.contents.begin()));
  EXPECT_EQ(std::count(chip.contents.begin() + 500, chip.contents.end(), 0xFF), 0x8000 - 500);
  EXPECT_EQ(chip.log.front(), "erase");
}

TEST_F(ParallelFlash, AnEraseThatDoesNotTakeIsAnIoFailure) {
  sim::ParallelFlashPart part = twoBytePart(0x31B9);
  part.eraseFails = true;
  sim::ParallelFlashChip& chip = openWithChip(part, 0x31B9);
  // Without this byte the chip would be blank, and the erase would return success without sending
  // a command.
  chip.contents[0] = 0x00;
  OxlEnableDebugPrint(OXL_DEBUG_FLASH);
  EXPECT_EQ(OxlGenericEraseFlashImage(handle), OxlCodeValue(OXL_CODE_IO_FAILURE));
  // The erase is tried 10 times before it is given up. The count is taken before the image writer
  // below runs, as that starts erasing again.
  EXPECT_EQ(std::count(chip.log.begin(), chip.log.end(), "erase"), 10);
  std::vector<UINT8> image(16, 0);
  EXPECT_EQ(OxlGenericWriteFlashImage(handle, image.data(), 16, nullptr), OxlCodeValue(OXL_CODE_IO_FAILURE));
  EXPECT_NE(driverLog().find("Flash erase error"), std::string::npos);
  EXPECT_FALSE(writeEnabled());
}

TEST_F(ParallelFlash, AByteThatNeverProgramsFailsEachMethod) {
  struct Case {
    sim::ParallelFlashPart part;
    UINT16 id;
  };
  sim::ParallelFlashPart polling = jedecPart(0xBFD4);
  sim::ParallelFlashPart page = jedecPart(0x1F35, 128);
  sim::ParallelFlashPart nonPolling = twoBytePart(0x31B9);
  // The case is taken by value because its part is changed inside the loop.
  for (Case c : {Case{polling, 0xBFD4}, Case{page, 0x1F35}, Case{nonPolling, 0x31B9}}) {
    SCOPED_TRACE(c.id);
    resetTestModules();
    // Byte 5 must go from 0xFF to 0x00 and cannot. The chip starts blank, so no erase is needed
    // and the failure comes from programming; an 0xFF in the image would have been skipped
    // instead.
    c.part.stuckBytes = {5};
    openWithChip(c.part, c.id);
    std::vector<UINT8> image(16, 0x00);
    EXPECT_EQ(OxlGenericWriteFlashImage(handle, image.data(), 16, nullptr), kWriteFailed);
    EXPECT_FALSE(writeEnabled());
    closeNic();
    machine.memory().removeDevice(kFlashWindow);
  }
}

TEST_F(ParallelFlash, AnImageMustFitTheFlash) {
  openWithChip(jedecPart(0x1F03), 0x1F03);
  // One byte more than the 0x10000 of the chip. A null image gets the same bad-image code, whereas
  // a null handle has its own.
  std::vector<UINT8> image(0x10001);
  EXPECT_EQ(OxlGenericWriteFlashImage(handle, image.data(), 0x10001, nullptr), OxlCodeValue(OXL_CODE_FLASH_BAD_IMAGE));
  EXPECT_EQ(OxlGenericWriteFlashImage(handle, nullptr, 16, nullptr), OxlCodeValue(OXL_CODE_FLASH_BAD_IMAGE));
  EXPECT_EQ(OxlGenericWriteFlashImage(nullptr, image.data(), 16, nullptr),
            OxlCodeValue(OXL_CODE_INVALID_ADAPTER_HANDLE));
}

// A module whose verification starts this many bytes in.
UINT32 g_verifyStart = 0;
// The start offset comes from a global because the slot holds a plain function, which cannot carry
// state. The value 99 makes it fail with 0x61, to show that the module's own status is passed on.
OXL_STATUS verifyStart(OXL_ADAPTER_HANDLE, UINT32* offset) {
  *offset = g_verifyStart;
  return g_verifyStart == 99 ? 0x61 : OXL_SUCCESS;
}

TEST_F(ParallelFlash, VerificationComparesTheBufferWithTheFlashFromItsStart) {
  sim::ParallelFlashChip& chip = openWithChip(jedecPart(0x1F03), 0x1F03);
  std::vector<UINT8> image = imageOf(2500, 3);
  std::copy(image.begin(), image.end(), chip.contents.begin() + 0x100);
  UINT32 fail = 0;
  EXPECT_EQ(_OxlVerifyFlash(handle, 0x100, image.data(), 2500, &fail, recordProgress), 0u);
  // Verification reports differently from the writer: 40 and 80 are 1000 and 2000 of 2500 bytes,
  // and there is no closing 100.
  EXPECT_EQ(progressSeen(), (std::vector<UINT32>{0, 40, 80}));
  chip.contents[0x105] ^= 1;
  EXPECT_EQ(_OxlVerifyFlash(handle, 0x100, image.data(), 2500, &fail, nullptr), 1u);
  // The failing position is an index into the buffer, not a flash address: 0x105 - 0x100 = 5.
  EXPECT_EQ(fail, 5u);
  // The module's start offset skips leading bytes of the buffer.
  handle->NdiFunctions.OxlFuncGetFlashVerifyStartOffset = verifyStart;
  // Starting at 6 steps over the damaged byte 5, which is still in the flash, so the comparison
  // now succeeds.
  g_verifyStart = 6;
  EXPECT_EQ(_OxlVerifyFlash(handle, 0x100, image.data(), 2500, &fail, nullptr), 0u);
  g_verifyStart = 99;
  EXPECT_EQ(_OxlVerifyFlash(handle, 0x100, image.data(), 2500, &fail, nullptr), 0x61u);
  handle->NdiFunctions.OxlFuncGetFlashVerifyStartOffset = nullptr;
  // 0xF000 + 0x1001 ends one byte past the flash. The length is also more than the 2500 bytes in
  // the buffer, so the refusal has to come before any comparison.
  EXPECT_EQ(_OxlVerifyFlash(handle, 0xF000, image.data(), 0x1001, &fail, nullptr),
            OxlCodeValue(OXL_CODE_FLASH_TOO_SMALL));
  // Through the public operation, which the module's slot serves.
  std::copy(image.begin(), image.end(), chip.contents.begin());
  // The copy above also replaced the flipped byte at 0x105, and the start-offset slot is empty
  // again, so this compares from byte 0.
  EXPECT_EQ(OxlVerifyFlash(handle, 0, image.data(), 2500, &fail, nullptr), 0u);
}

OXL_STATUS failingRead(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* value) {
  // One offset fails and the rest are forwarded to the real read, so verification gets some way
  // before it stops.
  if (offset == 12) return 0x3F;
  return OxlMemReadFlash8(handle, offset, value);
}

TEST_F(ParallelFlash, AFailedReadEndsVerificationAtItsIndex) {
  openWithChip(jedecPart(0x1F03), 0x1F03);
  handle->NdiFunctions.OxlFuncReadFlash8 = failingRead;
  // The chip is blank, so bytes 0 to 11 match and only the failed read can end the comparison. Its
  // own status 0x3F is replaced by the flash-read code.
  std::vector<UINT8> image(64, 0xFF);
  UINT32 fail = 0;
  EXPECT_EQ(_OxlVerifyFlash(handle, 0, image.data(), 64, &fail, nullptr), OxlCodeValue(OXL_CODE_FLASH_READ_FAILED));
  EXPECT_EQ(fail, 12u);
}

}  // namespace
}  // namespace oxltest
