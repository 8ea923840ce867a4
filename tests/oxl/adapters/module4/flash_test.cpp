// Module 4's flash engine on the SPI flash chip: sector and chip erase,
// image writes and reads byte for byte, the narrow reads, the chip name and
// a stuck engine.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "tests/oxl/adapters/module0/allocation_faults.h"
#include "tests/oxl/adapters/module4/pvx_test.h"

namespace oxltest {
namespace {

// Runs the flash calls against a simulated SPI chip and checks three things: the status, the
// chip's bytes, and the log of commands the chip received. The log shows what the bytes alone
// cannot, such as the order of write enables or that a refused call sent nothing. Most tests open
// the adapter with its flash identified, since without that the chip has no name and image writes
// are refused. Progress reports are gathered in a shared list, which a test must clear before the
// call it counts.
std::vector<UINT32> g_progress;
// The progress callback is a plain function that receives only the percentage, so what it collects
// has to live outside the test.
void record(UINT32 percent) { g_progress.push_back(percent); }

class PvxFlash : public PvxTest {
 protected:
  std::vector<uint8_t>& chip() { return board.controller->flash().contents; }
  // Each entry is the opcode in hex followed by the address, if it has one, and the data.
  std::vector<std::string>& commands() { return board.controller->flashCommands; }
};
INSTANTIATE_TEST_SUITE_P(AllModes, PvxFlash, OXL_ALL_MODES);

TEST_P(PvxFlash, IsTheFamilysMegabytePartOnceIdentified) {
  OXL_ADAPTER_HANDLE h = up({}, kFlash);
  ASSERT_NE(h, nullptr);
  UINT32 size = 0;
  UINT16 id = 0;
  EXPECT_EQ(OxlGetFlashSize(h, &size), 0u);
  EXPECT_EQ(size, 0x100000u);
  EXPECT_EQ(OxlGetFlashChipId(h, &id), 0u);
  EXPECT_EQ(id, 0x2020);
  struct Case {
    UINT32 capacity;
    OXL_STATUS status;
    UINT32 length;  // after the call
  };
  // "Numonyx M25P080": 15 characters and the terminator.
  const Case cases[] = {{14, kNotEnoughSpace, 16}, {15, kNotEnoughSpace, 16}, {16, 0, 16}, {40, 0, 40}};
  for (const Case& c : cases) {
    CHAR name[40] = "";
    // The length is the capacity going in. When it is too small it comes back as the 16 bytes
    // needed; on success it stays as given, so 40 remains 40.
    UINT32 length = c.capacity;
    EXPECT_EQ(_OxlPvxGetFlashChipIdString(h, name, &length), c.status) << c.capacity;
    EXPECT_EQ(length, c.length) << c.capacity;
    if (c.status == 0) {
      EXPECT_STREQ(name, "Numonyx M25P080");
    }
  }
}

TEST_P(PvxFlash, HasNoNameBeforeIdentification) {
  // Opened without kFlash, so the chip has not been identified.
  OXL_ADAPTER_HANDLE h = up();
  ASSERT_NE(h, nullptr);
  CHAR name[40] = "x";
  UINT32 length = sizeof name;
  EXPECT_EQ(_OxlPvxGetFlashChipIdString(h, name, &length), OxlCodeValue(OXL_CODE_FLASH_ID_UNKNOWN));
  EXPECT_EQ(length, 0u);
  UINT8 image[8] = {};
  EXPECT_EQ(OxlWriteFlashImage(h, image, sizeof image, nullptr), OxlCodeValue(OXL_CODE_FLASH_BAD_IMAGE));
}

TEST_P(PvxFlash, ReadsTheHalfAndTheByteThatHoldTheOffset) {
  OXL_ADAPTER_HANDLE h = up({}, kFlash);
  ASSERT_NE(h, nullptr);
  const std::vector<uint8_t> pattern = sim::pvxFlashPattern();
  for (UINT32 offset : {0u, 2u, 3u, 0x401u, 0x402u}) {
    SCOPED_TRACE(offset);
    UINT16 half = 0;
    UINT8 byte = 0;
    EXPECT_EQ(OxlReadFlash16(h, offset, &half), 0u);
    // An odd offset reads the 16-bit half that contains it: 3 gives the bytes at 2 and 3, and
    // 0x401 those at 0x400 and 0x401, low byte first.
    const UINT32 at = offset & ~1u;
    EXPECT_EQ(half, static_cast<UINT16>(pattern[at] | pattern[at + 1] << 8));
    EXPECT_EQ(OxlReadFlash8(h, offset, &byte), 0u);
    EXPECT_EQ(byte, pattern[offset]);
  }
  UINT32 dword = 0;
  EXPECT_EQ(OxlReadFlash32(h, 0x104, &dword), 0u);
  EXPECT_EQ(dword, static_cast<UINT32>(pattern[0x104] | pattern[0x105] << 8 | pattern[0x106] << 16 |
                                        pattern[0x107] << 24));
}

TEST_P(PvxFlash, ErasesTheSectorsAnImageCovers) {
  OXL_ADAPTER_HANDLE h = up({}, kFlash);
  ASSERT_NE(h, nullptr);
  // 0x10001 bytes reach one byte into the second 64 KB sector, so two sectors are erased and the
  // third keeps its contents.
  EXPECT_EQ(_OxlPvxEraseFlashSectors(h, 0x10001, 0xD8, 0x10000), 0u);
  EXPECT_EQ(std::count(commands().begin(), commands().end(), "d8 000000"), 1);
  EXPECT_EQ(std::count(commands().begin(), commands().end(), "d8 010000"), 1);
  EXPECT_EQ(std::count(commands().begin(), commands().end(), "d8 020000"), 0);
  EXPECT_TRUE(std::all_of(chip().begin(), chip().begin() + 0x20000, [](uint8_t b) { return b == 0xFF; }));
  EXPECT_NE(chip()[0x20000 + 1], 0xFF);
  // A length of zero covers no sector and is answered with a timeout, not with success.
  EXPECT_EQ(_OxlPvxEraseFlashSectors(h, 0, 0xD8, 0x10000), kTimeout);
}

TEST_P(PvxFlash, WritesAnImageByteForByteTheBytesAfterItsLastDwordIncluded) {
  OXL_ADAPTER_HANDLE h = up({}, kFlash);
  ASSERT_NE(h, nullptr);
  struct Case {
    UINT32 size;
    size_t callbacks;
  };
  // A write is cut into about a hundred steps of whole dwords. 399 bytes are 99 dwords, one a
  // step, and 3 bytes more that get no report; 3 bytes hold no dword, so nothing is reported; 4000
  // bytes are 1000 dwords, ten a step, which makes 100 reports.
  for (const Case& c : {Case{399, 99}, Case{3, 0}, Case{4000, 100}}) {
    SCOPED_TRACE(c.size);
    std::vector<UINT8> image(c.size);
    for (UINT32 i = 0; i < c.size; ++i) image[i] = static_cast<UINT8>(0xA0 ^ i);
    g_progress.clear();
    EXPECT_EQ(OxlWriteFlashImage(h, image.data(), c.size, record), 0u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), chip().begin()));
    // The erase works on whole sectors, so the rest of the first one reads 0xFF behind the image.
    EXPECT_TRUE(std::all_of(chip().begin() + c.size, chip().begin() + 0x10000, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(g_progress.size(), c.callbacks);
    if (!g_progress.empty()) {
      EXPECT_EQ(g_progress.back(), 99u);
    }
  }
}

// The step buffers were vectors, which throw when memory runs out; a write
// that cannot have one must not erase first.
TEST_P(PvxFlash, AnswersAStepBufferItCannotAllocateBeforeTouchingTheFlash) {
  OXL_ADAPTER_HANDLE h = up({}, kFlash);
  ASSERT_NE(h, nullptr);
  const std::vector<uint8_t> before = chip();
  std::vector<UINT8> image(4000, 0x11);
  std::vector<UINT8> buffer(0x100000, 0x5A);
  struct Case {
    const char* name;
    // The read is 262144 dwords: 99 steps of 2621 are 259479, which leaves 2665 for the last. The
    // buffer is sized for that step.
    UINT32 stepBytes;  // the largest step: the last, which takes the rest
    std::function<OXL_STATUS()> run;
  };
  const Case cases[] = {
      {"write of 4000 bytes: ten dwords a step", 40,
       [&] { return OxlWriteFlashImage(h, image.data(), static_cast<UINT32>(image.size()), nullptr); }},
      {"read of the megabyte: 2621 dwords a step, 2665 in the last", 2665 * 4,
       [&] {
         UINT32 size = static_cast<UINT32>(buffer.size());
         return OxlReadFlashImage(h, buffer.data(), &size, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    commands().clear();
    // Set up after the image, the buffer and the cleared log, so that the call under test is what
    // meets the failure.
    FailingAllocations failing(c.stepBytes);
    EXPECT_EQ(c.run(), OxlCodeValue(OXL_CODE_NO_MEMORY));
    EXPECT_EQ(failing.attempts(), 1u);
    // An empty log means that not even a write enable went out, so the old contents survive a
    // failed write.
    EXPECT_TRUE(commands().empty());
  }
  EXPECT_EQ(chip(), before);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](UINT8 b) { return b == 0x5A; }));
}

TEST_P(PvxFlash, ErasesTheWholeChip) {
  OXL_ADAPTER_HANDLE h = up({}, kFlash);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OxlEraseFlashImage(h), 0u);
  // One command erases the chip as a whole, not sector by sector.
  EXPECT_EQ(std::count(commands().begin(), commands().end(), "c7"), 1);
  EXPECT_TRUE(std::all_of(chip().begin(), chip().end(), [](uint8_t b) { return b == 0xFF; }));
}

// Tests whose polls or transfers are many run without the driver's round
// trips: the library started driverless, port 0 open with its flash.
class PvxFlashEngine : public PvxTest {
 protected:
  // The mode is fixed here and not taken from a parameter, which is why the tests on this fixture
  // use TEST_F. A failed start gives a null handle.
  OXL_ADAPTER_HANDLE upDriverless() {
    build();
    if (startIn(Mode::Driverless) != 0) return nullptr;
    return open(board.ports[0], kFlash);
  }
};

// A megabyte over the pins: in one mode, the quickest.
TEST_F(PvxFlashEngine, ReadsTheWholeFlashAndNoMoreIntoALargerBuffer) {
  OXL_ADAPTER_HANDLE h = upDriverless();
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t>& chip = board.controller->flash().contents;
  // The 16 bytes beyond the megabyte keep their 0x5A only if the read stops at the end of the
  // flash.
  std::vector<UINT8> buffer(0x100000 + 16, 0x5A);
  // One byte short of the flash. The call refuses it and reports the size needed.
  UINT32 size = 0xFFFFF;
  EXPECT_EQ(OxlReadFlashImage(h, buffer.data(), &size, nullptr), kNotEnoughSpace);
  EXPECT_EQ(size, 0x100000u);
  size = static_cast<UINT32>(buffer.size());
  g_progress.clear();
  EXPECT_EQ(OxlReadFlashImage(h, buffer.data(), &size, record), 0u);
  EXPECT_EQ(size, 0x100000u);
  EXPECT_TRUE(std::equal(chip.begin(), chip.end(), buffer.begin()));
  EXPECT_TRUE(std::all_of(buffer.begin() + 0x100000, buffer.end(), [](UINT8 b) { return b == 0x5A; }));
  EXPECT_EQ(g_progress.size(), 100u);
}

// Ten million polls of a FIFO that is not ready, then the recovery: once.
TEST_F(PvxFlashEngine, ClearsTheStatusRegisterOfAPartWhoseFifoIsNotReadyAndProgramsIt) {
  OXL_ADAPTER_HANDLE h = upDriverless();
  ASSERT_NE(h, nullptr);
  board.controller->fifoNotReady = true;
  UINT8 image[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  EXPECT_EQ(OxlWriteFlashImage(h, image, sizeof image, nullptr), 0u);
  // 06 is the write enable, and the chip drops it after each erase, program or status write, so
  // one precedes every such command. The recovery writes 0 to the status register, 01 00, twice
  // after the erase and before the first dword. Dwords are logged as values, low byte first in
  // memory, so the bytes 11 22 33 44 appear as 44332211.
  const std::vector<std::string> expected = {"06", "d8 000000", "06", "01 00", "06", "01 00",
                                             "06", "02 000000 = 44332211", "06", "02 000004 = 88776655"};
  EXPECT_EQ(board.controller->flashCommands, expected);
  // The part's write cycle of its status register ended before the write
  // enable that programs the first dword.
  EXPECT_TRUE(std::equal(std::begin(image), std::end(image), board.controller->flash().contents.begin()));
}

// Ten million polls: once.
TEST_F(PvxFlashEngine, GivesUpOnAnEngineThatStaysBusy) {
  OXL_ADAPTER_HANDLE h = upDriverless();
  ASSERT_NE(h, nullptr);
  // The engine stays busy from here on, so even a single dword read runs through its whole poll
  // limit and then reports a timeout.
  board.controller->stuckBusy = true;
  UINT32 value = 0;
  EXPECT_EQ(OxlReadFlash32(h, 0, &value), kTimeout);
}

}  // namespace
}  // namespace oxltest
