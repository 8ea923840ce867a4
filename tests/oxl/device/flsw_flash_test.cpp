// Flash through the simulated software-sequencing engine: commands, single
// transfers, bursts, region erases and writes, with the engine checking that
// writes and erases hold the flash ownership.
#include <algorithm>
#include <numeric>

#include "oxl/device/oxl_flsw_flash.h"
#include "oxl/device/oxl_forward.h"
#include "tests/oxl/device/nic_fixture.h"

namespace oxltest {
namespace {

// 256 KiB, or 64 sectors of 4 KiB. The engine and the adapter record both get this size, so the
// driver's range checks and the simulated flash end at the same address.
constexpr UINT32 kFlashSize = 0x40000;

// The flash functions are driven through registers that a simulated engine watches. The engine
// logs each command it takes with its address and, for transfers, its byte count, so the tests can
// check how a request was split as well as what ended up in the flash. The options passed to
// openWithEngine choose an engine that refuses or never finishes.
class Flsw : public StartedNicTest {
 protected:
  sim::FlswEngine& openWithEngine(sim::FlswOptions options = {}) {
    options.size = kFlashSize;
    sim::FlswEngine& engine = attachFlsw(options);
    openNic([](OXL_ADAPTER_STRUCTURE& r) {
      // Writes and erases take and release the flash through these slots, which act on the
      // semaphore register the tests look at afterwards.
      useOwnershipSlots(r.NdiFunctions);
      r.FlashInfo.FlswFlashOffsets = {{kFlswControl}, {kFlswData}, {kFlswCount}};
      r.FlashInfo.FlashId = 0x1234;
      r.FlashInfo.UsableFlashSize = kFlashSize;
      r.NdiFunctions.OxlFuncReadFlash8 = OxlFlswReadFlash8;
      r.NdiFunctions.OxlFuncWriteFlash8 = OxlFlswWriteFlash8;
      r.NdiFunctions.OxlFuncEraseFlashRegion = OxlFlswEraseFlashRegion;
    });
    return engine;
  }
};

TEST_F(Flsw, CommandsOutsideTheRegisterFieldsNeverReachTheEngine) {
  sim::FlswEngine& engine = openWithEngine();
  // Opening the adapter may touch the control register, so the count is compared with this value
  // and not with zero.
  const uint64_t writes = registers.writes(kFlswControl);
  // 0x1000000 is the first address that needs more than 24 bits, and 4096 the first count that
  // needs more than 12. They are refused, not cut down, since a shortened address would reach
  // another part of the flash.
  EXPECT_EQ(_OxlWriteFlswFlashCommand(handle, OXL_FLSW_READ, 0x1000000), 1u);
  EXPECT_EQ(_OxlWriteFlswFlashCommand(handle, 0x10000000, 0), 1u);
  EXPECT_EQ(_OxlSetFlswFlashBurstCounter(handle, 4096), 1u);
  EXPECT_EQ(registers.writes(kFlswControl), writes);
  EXPECT_EQ(registers.writes(kFlswCount), 0u);
  EXPECT_TRUE(engine.log.empty());
  // Starting from TRUE shows that the call really stores its answer. With no command run, the
  // status is success and the flag is FALSE.
  BOOLEAN flag = TRUE;
  EXPECT_EQ(_OxlGetFlswFlashOperationDone(handle, &flag), 0u);
  EXPECT_FALSE(flag);
}

TEST_F(Flsw, SingleTransfersMoveOneToFourBytes) {
  sim::FlswEngine& engine = openWithEngine();
  // Address n holds 0x40 + n, so a value read back tells where it came from: address 3 gives 0x43.
  std::iota(engine.contents.begin(), engine.contents.begin() + 64, 0x40);
  UINT8 byte = 0;
  UINT16 word = 0;
  UINT32 dword = 0;
  EXPECT_EQ(OxlFlswReadFlash8(handle, 3, &byte), 0u);
  EXPECT_EQ(byte, 0x43);
  // The lower address supplies the low byte: 0x44 at 4 and 0x45 at 5 make 0x4544.
  EXPECT_EQ(OxlFlswReadFlash16(handle, 4, &word), 0u);
  EXPECT_EQ(word, 0x4544);
  EXPECT_EQ(OxlFlswReadFlash32(handle, 8, &dword), 0u);
  EXPECT_EQ(dword, 0x4B4A4948u);
  // Two bytes are written, and the 0xFF at 0x102 and 0x103 below shows that the rest of the dword
  // is left alone.
  EXPECT_EQ(OxlFlswWriteFlash16(handle, 0x100, 0xBEEF), 0u);
  EXPECT_EQ(OxlFlswWriteFlash32(handle, 0x104, 0x01020304), 0u);
  EXPECT_EQ(std::vector<UINT8>(engine.contents.begin() + 0x100, engine.contents.begin() + 0x108),
            (std::vector<UINT8>{0xEF, 0xBE, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01}));
  EXPECT_EQ(registers.value(kSemaphore), 0u);  // ownership given back
  EXPECT_FALSE(handle->FlashInfo.FlashWriteOwnership);
  EXPECT_EQ(engine.log, (std::vector<std::string>{"read 0x3 1", "read 0x4 2", "read 0x8 4", "write 0x100 2",
                                                   "write 0x104 4"}));

  // The start is inside the flash but the four bytes end two past it. The lengths 5 and 0 after it
  // fall outside the one to four bytes a single transfer can move.
  EXPECT_EQ(_OxlFlswReadData(handle, kFlashSize - 2, 4, &dword), 1u);  // past the flash
  EXPECT_EQ(_OxlFlswWriteData(handle, 0, 5, 0), 1u);
  EXPECT_EQ(_OxlFlswReadData(handle, 0, 0, &dword), 1u);
  EXPECT_EQ(OxlFlswReadFlash8(handle, 0, nullptr), 1u);
  EXPECT_EQ(_OxlFlswReadData(nullptr, 0, 1, &dword), OxlCodeValue(OXL_CODE_INVALID_ADAPTER_HANDLE));
  EXPECT_EQ(_OxlFlswFlashWriteEnable(handle), 0u);
  EXPECT_EQ(_OxlFlswFlashWriteDisable(handle), 0u);
}

TEST_F(Flsw, ARefusedCommandIsAFailedTransfer) {
  openWithEngine({.refuseAll = true});
  UINT32 value = 0x5555;
  EXPECT_EQ(_OxlFlswReadData(handle, 0, 4, &value), 1u);
  EXPECT_EQ(value, 0x5555u);
  // The write fails after the flash was taken, so the semaphore check that follows proves that the
  // failure path gives it back.
  EXPECT_EQ(OxlFlswWriteFlash8(handle, 0, 1), 1u);
  EXPECT_EQ(registers.value(kSemaphore), 0u);
  EXPECT_EQ(OxlFlswEraseFlashRegion(handle, 0, 0x1000), 1u);
}

// An engine that takes the command and never finishes it: every operation
// answers the wait's time-out, reads leave the caller's value as it was and
// nothing moves through the data register (which holds a stale dword).
struct StuckCase {
  const char* name;
  // Each case is a function without captures, so it fits a plain pointer. Reads are given value as
  // their target, and the other cases ignore it.
  OXL_STATUS (*run)(OXL_ADAPTER_HANDLE handle, UINT32* value);
  const char* command;  // what the engine took
};

class FlswStuck : public Flsw, public testing::WithParamInterface<StuckCase> {};

TEST_P(FlswStuck, AStepThatNeverFinishesIsATimeOut) {
  sim::FlswEngine& engine = openWithEngine({.stuck = true});
  // If a read fetched the register in spite of the time-out, this number would appear in value.
  registers.set(kFlswData, 0xDEADBEEF);
  UINT32 value = 0x5555;
  // This is the simulated clock. Comparing for the exact duration rules out a second wait or a
  // retry, which would add to the 10 seconds.
  const uint64_t before = machine.clock().now();
  EXPECT_EQ(GetParam().run(handle, &value), OxlCodeValue(OXL_CODE_TIMEOUT_ERROR));
  // One wait, given up after its 10,000,000 polls 1 µs apart.
  EXPECT_EQ(machine.clock().now() - before, 10 * sim::kSecond);
  EXPECT_EQ(value, 0x5555u);
  EXPECT_EQ(registers.reads(kFlswData), 0u);
  // This holds for the write cases too: the command goes out first, and the data follows once the
  // engine has answered.
  EXPECT_EQ(registers.writes(kFlswData), 0u);
  EXPECT_EQ(engine.log, std::vector<std::string>{GetParam().command});
  EXPECT_TRUE(std::all_of(engine.contents.begin(), engine.contents.end(), [](UINT8 b) { return b == 0xFF; }));
  EXPECT_EQ(registers.value(kSemaphore), 0u);  // ownership given back
  EXPECT_FALSE(handle->FlashInfo.FlashWriteOwnership);
}

// The zeros would stand out against the erased 0xFF if a burst got through. The buffer is global
// because the lambdas below cannot capture.
UINT8 g_stuckData[16] = {};

const StuckCase kStuckCases[] = {
    {"SingleRead", [](OXL_ADAPTER_HANDLE h, UINT32* v) { return _OxlFlswReadData(h, 8, 4, v); }, "read 0x8 4"},
    {"SingleWrite", [](OXL_ADAPTER_HANDLE h, UINT32*) { return OxlFlswWriteFlash32(h, 0x100, 0); }, "write 0x100 4"},
    {"BurstWrite",
     [](OXL_ADAPTER_HANDLE h, UINT32*) {
       return _OxlFlswWriteFlashData(h, 0, 16, reinterpret_cast<UINT32*>(g_stuckData), nullptr);
     },
     "write 0x0 16"},
    {"BurstRead",
     [](OXL_ADAPTER_HANDLE h, UINT32* v) { return _OxlFlswReadFlashData(h, 0, 4, v, nullptr); }, "read 0x0 4"},
    {"SectorErase", [](OXL_ADAPTER_HANDLE h, UINT32*) { return OxlFlswEraseFlashRegion(h, 0, 0x1000); }, "erase 0x0"},
};

// The case name becomes the last part of the test name, so it has to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Steps, FlswStuck, testing::ValuesIn(kStuckCases),
                         [](const testing::TestParamInfo<StuckCase>& info) { return std::string(info.param.name); });

TEST_F(Flsw, BurstWritesTakeTheFlashBeforeCommandingAndEndWithSingleBytes) {
  sim::FlswEngine& engine = openWithEngine();
  std::vector<UINT8> data(130 * 4);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<UINT8>(i ^ 0x5A);
  // A burst holds up to 64 dwords, so 130 dwords go out as 64, 64 and 2, or 256, 256 and 8 bytes.
  EXPECT_EQ(_OxlFlswWriteFlashData(handle, 0, 520, reinterpret_cast<UINT32*>(data.data()), recordProgress), 0u);
  EXPECT_EQ(engine.log, (std::vector<std::string>{"write 0x0 256", "write 0x100 256", "write 0x200 8"}));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), engine.contents.begin()));
  // Progress is counted in dwords and rounded down: 64 of 130 is 49 percent and 128 of 130 is 98.
  // The last burst repeats 98, so a callback cannot wait for 100 to know that the write is
  // complete.
  EXPECT_EQ(progressSeen(), (std::vector<UINT32>{49, 98, 98}));

  // Seven bytes: one dword, then three single bytes, at an unaligned source.
  engine.log.clear();
  progressSeen().clear();
  std::vector<UINT8> odd(8);
  std::iota(odd.begin(), odd.end(), 1);
  // The source starts at the second element, so the bytes 2 to 8 are written. The eighth byte of
  // the range stays 0xFF, because the tail goes out one byte at a time and is not padded to a
  // dword.
  EXPECT_EQ(_OxlFlswWriteFlashData(handle, 0x1000, 7, reinterpret_cast<UINT32*>(odd.data() + 1), recordProgress), 0u);
  EXPECT_EQ(engine.log, (std::vector<std::string>{"write 0x1000 4", "write 0x1004 1", "write 0x1005 1",
                                                   "write 0x1006 1"}));
  EXPECT_EQ(std::vector<UINT8>(engine.contents.begin() + 0x1000, engine.contents.begin() + 0x1008),
            (std::vector<UINT8>{2, 3, 4, 5, 6, 7, 8, 0xFF}));
  EXPECT_EQ(progressSeen(), (std::vector<UINT32>{0, 100}));
  EXPECT_EQ(_OxlFlswWriteFlashData(handle, kFlashSize - 4, 8, reinterpret_cast<UINT32*>(data.data()), nullptr), 1u);
}

TEST_F(Flsw, BurstReadsMoveUpTo1023Dwords) {
  sim::FlswEngine& engine = openWithEngine();
  for (size_t i = 0; i < 0x1100; ++i) engine.contents[i] = static_cast<UINT8>(i * 13);
  std::vector<UINT8> buffer(4108);
  // 4108 bytes are 1027 dwords: a first burst of 1023, or 4092 bytes, then 4 dwords from address
  // 0xffc. 1023 of 1027 rounds down to 99 percent.
  EXPECT_EQ(_OxlFlswReadFlashData(handle, 0, 4108, reinterpret_cast<UINT32*>(buffer.data()), recordProgress), 0u);
  EXPECT_EQ(engine.log, (std::vector<std::string>{"read 0x0 4092", "read 0xffc 16"}));
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), engine.contents.begin()));
  EXPECT_EQ(progressSeen(), (std::vector<UINT32>{99, 99}));
  // A burst read takes whole dwords and has no single-byte tail like the write. A length of zero
  // is accepted.
  EXPECT_EQ(_OxlFlswReadFlashData(handle, 0, 6, reinterpret_cast<UINT32*>(buffer.data()), nullptr), 1u);
  EXPECT_EQ(_OxlFlswReadFlashData(handle, 0, 0, reinterpret_cast<UINT32*>(buffer.data()), nullptr), 0u);
}

TEST_F(Flsw, TheWholeFlashIsReadIntoABufferThatHoldsIt) {
  sim::FlswEngine& engine = openWithEngine();
  // The last byte is the one marked, so finding it in the buffer shows that the read reached the
  // end of the flash.
  engine.contents[kFlashSize - 1] = 0x77;
  std::vector<UINT8> buffer(kFlashSize + 16);
  UINT32 size = kFlashSize - 1;
  // One byte too little is enough for a refusal, and size then holds what is needed. A null buffer
  // with size 0 can therefore be used to ask for the size.
  EXPECT_EQ(_OxlFlswReadFlashImage(handle, buffer.data(), &size, nullptr), OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE));
  EXPECT_EQ(size, kFlashSize);
  size = 0;
  EXPECT_EQ(_OxlFlswReadFlashImage(handle, nullptr, &size, nullptr), OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE));
  size = static_cast<UINT32>(buffer.size());
  EXPECT_EQ(_OxlFlswReadFlashImage(handle, buffer.data(), &size, nullptr), 0u);
  // After a successful read size keeps the caller's capacity, 16 more than the flash holds. It is
  // not the number of bytes read.
  EXPECT_EQ(size, kFlashSize + 16);
  EXPECT_EQ(buffer[kFlashSize - 1], 0x77);
}

TEST_F(Flsw, ARegionEraseCoversItsUnalignedTail) {
  sim::FlswEngine& engine = openWithEngine();
  std::fill(engine.contents.begin(), engine.contents.end(), 0x00);
  // The range 0x1800 to 0x27FF touches two sectors, and both are erased whole. Bytes from 0x1000
  // to 0x17FF and from 0x2800 to 0x2FFF go too, although the caller did not name them.
  EXPECT_EQ(OxlFlswEraseFlashRegion(handle, 0x1800, 0x1000), 0u);
  EXPECT_EQ(engine.log, (std::vector<std::string>{"erase 0x1000", "erase 0x2000"}));
  for (UINT32 i = 0; i < 0x4000; ++i) ASSERT_EQ(engine.contents[i], i >= 0x1000 && i < 0x3000 ? 0xFF : 0) << i;

  // 16 KiB batches, 10 ms apart, each under its own ownership.
  engine.log.clear();
  unsigned takes = 0;
  registers.onWrite(kSemaphore, [&](uint32_t value) { takes += value & kFlashOwnershipBit; });
  const uint64_t before = machine.clock().now();
  // 0x8000 bytes are eight sectors in two batches of four. That makes eight erases, two takes of
  // the flash and one pause of at least 10 ms between them.
  EXPECT_EQ(OxlFlswEraseFlashRegion(handle, 0x8000, 0x8000), 0u);
  EXPECT_EQ(engine.log.size(), 8u);
  EXPECT_EQ(takes, 2u);
  EXPECT_GE(machine.clock().now() - before, 10 * sim::kMillisecond);
  EXPECT_EQ(OxlFlswEraseFlashRegion(handle, kFlashSize - 0x800, 0x1000), 1u);
}

TEST_F(Flsw, ARegionIsErasedThenWritten) {
  sim::FlswEngine& engine = openWithEngine();
  std::fill(engine.contents.begin(), engine.contents.end(), 0x00);
  // The pattern repeats every 251 bytes, which does not divide a 256-byte burst, so bursts written
  // to each other's place would be noticed. The length is not a multiple of four, so the write
  // also ends with two single bytes.
  std::vector<UINT8> image(0x1802);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<UINT8>(i % 251);
  // The region ends at 0x800 + 0x1802 = 0x2002, so the sectors at 0, 0x1000 and 0x2000 are erased
  // and the one at 0x3000 keeps its zeros. What stood below 0x800 is lost and not written back.
  EXPECT_EQ(_OxlFlswWriteFlashRegion(handle, image.data(), 0x1802, 0x800, nullptr), 0u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), engine.contents.begin() + 0x800));
  EXPECT_EQ(engine.contents[0x7FF], 0xFF);  // erased with its sector, not written
  EXPECT_EQ(engine.contents[0x3000], 0x00);
  EXPECT_EQ(_OxlFlswWriteFlashRegion(handle, nullptr, 4, 0, nullptr), OxlCodeValue(OXL_CODE_FLASH_BAD_IMAGE));
  EXPECT_EQ(_OxlFlswWriteFlashRegion(handle, image.data(), 0, 0, nullptr), OxlCodeValue(OXL_CODE_FLASH_BAD_IMAGE));
  EXPECT_EQ(_OxlFlswWriteFlashRegion(handle, image.data(), 8, kFlashSize - 4, nullptr),
            OxlCodeValue(OXL_CODE_FLASH_BAD_IMAGE));
}

// While the adapter's firmware holds the flash, the module's acquire fails:
// writes and erases end with its status and never command the engine.
TEST_F(Flsw, NothingIsWrittenOrErasedWhenTheFlashCannotBeTaken) {
  sim::FlswEngine& engine = openWithEngine();
  // The slot is replaced in the open handle, so the adapter opens normally and just the calls
  // below meet a flash that is taken.
  handle->NdiFunctions.OxlFuncAcquireFlashOwnership = [](OXL_ADAPTER_HANDLE, BOOLEAN) -> OXL_STATUS {
    return OxlCode(OXL_CODE_TIMEOUT_ERROR);
  };
  const OXL_STATUS busy = OxlCodeValue(OXL_CODE_TIMEOUT_ERROR);
  std::vector<UINT8> data(64, 0x00);
  EXPECT_EQ(OxlFlswWriteFlash32(handle, 0, 0), busy);
  // The burst write and the erase pass on the acquire's own status and not the general 1, so a
  // caller can tell a busy flash from a bad argument.
  EXPECT_EQ(_OxlFlswWriteFlashData(handle, 0, 64, reinterpret_cast<UINT32*>(data.data()), nullptr), busy);
  EXPECT_EQ(OxlFlswEraseFlashRegion(handle, 0, 0x1000), busy);
  EXPECT_TRUE(engine.log.empty());
  EXPECT_EQ(registers.writes(kFlswControl), 0u);
  EXPECT_TRUE(std::all_of(engine.contents.begin(), engine.contents.end(), [](UINT8 b) { return b == 0xFF; }));
  EXPECT_FALSE(handle->FlashInfo.FlashWriteOwnership);

  // A module without an ownership slot has nothing to take.
  handle->NdiFunctions.OxlFuncAcquireFlashOwnership = nullptr;
  handle->NdiFunctions.OxlFuncReleaseFlashOwnership = nullptr;
  // No slot sets the ownership bit now, but the engine still checks it on writes, so the test sets
  // it by hand.
  registers.set(kSemaphore, kFlashOwnershipBit);  // the engine sees the flash free to use
  EXPECT_EQ(OxlFlswWriteFlash32(handle, 0, 0x11223344), 0u);
  // The low byte of 0x11223344 is stored at the lowest address.
  EXPECT_EQ(engine.contents[0], 0x44);
}

}  // namespace
}  // namespace oxltest
