// The SPI controller layer against the simulated controller and its flash:
// every cycle kind with its chunks, time-outs and errors, progress lines,
// the access check over pages and regions, the front ends, regions, master
// records, protected ranges, locks, VSCC registers and the opcode menu.
#include <cstring>
#include <vector>

#include "tests/tools/qorview/spi_fixture.h"
#include "tools/common/display.h"
#include "tools/qorview/lpc_dev_id.h"

namespace {

using sim::flashPattern;

// Keeps just the byte counts, in the order the cycles ran, so that one vector comparison checks
// how many cycles ran, how large each was and their order.
std::vector<uint32_t> sizes(const std::vector<sim::SpiCycle>& cycles) {
  std::vector<uint32_t> out;
  for (const sim::SpiCycle& c : cycles) out.push_back(c.bytes);
  return out;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The search resumes one character after each hit, so overlapping matches would count too. The
// texts sought here do not overlap themselves.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A protected range over [first, last] pages (4 KiB units).
uint32_t Range(uint32_t first, uint32_t last, bool readProtect, bool writeProtect) {
  // The page numbers are not masked, so both must stay at or below 0x7FFF or they run into the
  // protection bits 15 and 31. Range(0x801, 0x801, false, true) gives 0x08010801 | 0x80000000 =
  // 0x88010801.
  return first | last << 16 | (readProtect ? 1u << 15 : 0) | (writeProtect ? 1u << 31 : 0);
}

class Cycles : public qvtest::SpiPlatformTest {};

TEST_F(Cycles, AReadMovesAtMost64BytesAndNeverCrossesA4KiBBoundary) {
  sim::SpiController& spi = scanned();
  uint8_t buffer[100] = {};
  ASSERT_EQ(HwSeqExecute(0x800FF0, buffer, sizeof buffer, SPI_CYCLE_READ, 0, 0), 0);
  // 0x800FF0 lies 16 bytes before the boundary at 0x801000, so the first cycle is cut to 16. A
  // full 64 follows and the last cycle takes the remaining 20 of the 100 bytes.
  EXPECT_EQ(sizes(spi.cycles), (std::vector<uint32_t>{16, 64, 20}));
  EXPECT_EQ(spi.cycles[1].address, 0x801000u);
  for (uint32_t i = 0; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], flashPattern(0x800FF0 + i)) << i;
}

TEST_F(Cycles, AWriteNeverCrossesA256BytePageAndOnlyClearsBits) {
  sim::SpiController& spi = scanned();
  // GbE bank 1 is erased.
  const uint8_t data[10] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
  // The buffer parameter is not const because the same call also reads into it; a write uses it as
  // the source, hence the cast. Four bytes are left up to 0x2100, so the ten bytes split into 4
  // and 6.
  ASSERT_EQ(HwSeqExecute(0x20FC, const_cast<uint8_t*>(data), sizeof data, SPI_CYCLE_WRITE, 0, 0), 0);
  EXPECT_EQ(sizes(spi.cycles), (std::vector<uint32_t>{4, 6}));
  EXPECT_EQ(spi.cycles[0].type, 2u);
  EXPECT_EQ(std::memcmp(spi.flash().data() + 0x20FC, data, sizeof data), 0);
  // A second write over the same bytes can only clear more bits.
  const uint8_t ones[2] = {0xFF, 0xF0};
  ASSERT_EQ(HwSeqExecute(0x20FC, const_cast<uint8_t*>(ones), 2, SPI_CYCLE_WRITE, 0, 0), 0);
  EXPECT_EQ(spi.flash()[0x20FC], 0x00);
  // The old byte 0x11 ANDed with the new 0xF0 leaves 0x10; at 0x20FC, 0x00 ANDed with 0xFF stays
  // 0x00.
  EXPECT_EQ(spi.flash()[0x20FD], 0x10);
}

// One erase request and its outcome. The readback value selects the block size (3 for 4 KiB, 4 for
// 64 KiB), and the last field lists the cycles that run even if the request as a whole fails.
struct EraseCase {
  uint32_t readback;
  uint32_t length;
  int status;
  std::vector<uint32_t> erased;
};

class Erase : public qvtest::SpiPlatformTest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(Erase, RunsInTheBlockSizeTheControllerReadsBack) {
  const EraseCase& c = GetParam();
  sim::SpiControllerOptions o;
  o.eraseReadback = c.readback;
  sim::SpiController& spi = scanned(o);
  // 0x810000 is aligned to 64 KiB and so to 4 KiB as well, which leaves the length and the
  // readback value alone to decide the outcome.
  EXPECT_EQ(HwSeqExecute(0x810000, nullptr, c.length, SPI_CYCLE_ERASE, 1, 0), c.status);
  EXPECT_EQ(sizes(spi.cycles), c.erased);
  // The extent comes from the cycles expected, not from the length asked for. With 6144 bytes in 4
  // KiB blocks, one block is erased, the 2048 bytes left over are refused, and the flash must be
  // blank for just 4096 bytes.
  uint32_t erased = 0;
  for (uint32_t bytes : c.erased) erased += bytes;
  for (uint32_t a = 0x810000; a < 0x810000 + erased; ++a) ASSERT_EQ(spi.flash()[a], 0xFF) << std::hex << a;
  // The byte right after the last erased block must be untouched. Where no cycle is expected, this
  // is the byte at 0x810000 itself.
  EXPECT_EQ(spi.flash()[0x810000 + erased], flashPattern(0x810000 + erased));
  EXPECT_EQ(printed(), "");  // an erase shows no progress line
}

INSTANTIATE_TEST_SUITE_P(Blocks, Erase,
                         ::testing::Values(EraseCase{3, 8192, 0, {4096, 4096}}, EraseCase{4, 65536, 0, {65536}},
                                           // neither a 4 KiB nor a 64 KiB erase
                                           EraseCase{5, 4096, kStatusBadEraseCycle, {}},
                                           // less than one block is left: nothing more is erased
                                           EraseCase{3, 256, kStatusEraseFailed, {}},
                                           EraseCase{4, 4096, kStatusEraseFailed, {}},
                                           EraseCase{3, 6144, kStatusEraseFailed, {4096}}),
                         [](const ::testing::TestParamInfo<EraseCase>& info) {
                           // The test framework needs a unique name for each case, so a new case
                           // must differ from the others in its readback value or its length.
                           return "Readback" + std::to_string(info.param.readback) + "Length" +
                                  std::to_string(info.param.length);
                         });

TEST_F(Cycles, ReadIdentificationIsOneCycleOfTheWordAtTheAddress) {
  sim::SpiControllerOptions o;
  // The first part covers the lower 8 MiB, so 0x800000 is the first address of the second one. Two
  // different parts are used so that the identification bytes show which one answered.
  o.flash.parts = {sim::simFlashPart(sim::QS25L064), sim::simFlashPart(sim::KT25F128)};
  sim::SpiController& spi = scanned(o);
  uint8_t id[4] = {};
  ASSERT_EQ(HwSeqExecute(0x800000, id, 4, SPI_CYCLE_READ_ID, 0, 0), 0);
  ASSERT_EQ(spi.cycles.size(), 1u);
  EXPECT_EQ(spi.cycles[0].type, 6u);
  EXPECT_EQ(id[0], 0x3C);
  EXPECT_EQ(id[1], 0x60);
  EXPECT_EQ(id[2], 0x18);
  // A length of zero is a success without a cycle, so the count below stays at the one
  // identification cycle.
  EXPECT_EQ(HwSeqExecute(0, id, 0, SPI_CYCLE_READ, 0, 0), 0);  // nothing to do
  EXPECT_EQ(spi.cycles.size(), 1u);
  // The identification word does not fit a shorter buffer: no cycle runs
  // and nothing past the buffer is written.
  uint8_t bytes[4] = {0xA5, 0xA5, 0xA5, 0xA5};
  EXPECT_EQ(HwSeqExecute(0x800000, bytes, 2, SPI_CYCLE_READ_ID, 0, 0), 3);
  EXPECT_EQ(spi.cycles.size(), 1u);
  EXPECT_EQ(bytes[2], 0xA5);
  EXPECT_EQ(bytes[3], 0xA5);
}

TEST_F(Cycles, AnEraseNeverReachesBeforeItsAddress) {
  // The controller erases the whole block that holds the address.
  struct Case {
    // The lengths are whole blocks, so only the alignment can cause a refusal: 0x810800 is 2 KiB
    // into its 4 KiB block, 0x811000 is 4 KiB into its 64 KiB block and the last address,
    // 0x811010, is 16 bytes into its block.
    uint32_t readback, address, length;
  } cases[] = {{3, 0x810800, 4096}, {4, 0x811000, 65536}, {3, 0x810000 + 4096 + 16, 8192}};
  sim::SpiController& spi = scanned();
  for (const Case& c : cases) {
    // The value changes between calls, so each erase has to read it afresh. A 4 KiB size kept from
    // the first case would let the second one through, since 0x811000 is aligned to 4 KiB.
    spi.options().eraseReadback = c.readback;
    EXPECT_EQ(HwSeqExecute(c.address, nullptr, c.length, SPI_CYCLE_ERASE, 0, 0), kStatusEraseFailed) << c.address;
  }
  EXPECT_TRUE(spi.cycles.empty());
  // Two 64 KiB blocks are compared, which takes in the bytes before each address as well as the
  // whole length asked for.
  for (uint32_t a = 0x810000; a < 0x830000; ++a) ASSERT_EQ(spi.flash()[a], flashPattern(a)) << std::hex << a;
}

TEST_F(Cycles, ABusyControllerOrAStuckCycleTimesOutAfterTwentySeconds) {
  sim::SpiController& spi = scanned();
  // A slow register access lets the simulated clock cover the twenty seconds in about 2000
  // accesses at most.
  spi.setAccessTime(10 * sim::kMillisecond);
  SetVerbose(1);
  uint8_t buffer[4] = {};
  spi.busyElsewhere = true;
  uint64_t start = machine.clock().now();
  EXPECT_EQ(HwSeqExecute(0x800000, buffer, 4, SPI_CYCLE_READ, 0, 0), kStatusHwTimeout);
  EXPECT_GE(machine.clock().now() - start, 20 * sim::kSecond);
  // Three seconds of slack allow for the time the accesses themselves take; the lower bound above
  // is exact.
  EXPECT_LT(machine.clock().now() - start, 23 * sim::kSecond);
  EXPECT_TRUE(Has(printed(), "\nTime out waiting for hardware to become available!\n"));
  // The wait for an idle controller comes before the cycle is started, so a busy controller leaves
  // no cycle behind.
  EXPECT_TRUE(spi.cycles.empty());

  spi.busyElsewhere = false;
  // Now the controller is free but the cycle never completes. The status is the same as before, so
  // only the message tells the two waits apart.
  spi.stuck = true;
  EXPECT_EQ(HwSeqExecute(0x800000, buffer, 4, SPI_CYCLE_READ, 0, 0), kStatusHwTimeout);
  EXPECT_TRUE(Has(printed(), "\nTime out waiting for hardware to complete operation!\n"));
}

// The wait's clock is the real-time one: set back in the middle of a cycle,
// it must not make the cycle time out at once.
TEST_F(Cycles, AClockSetBackDuringACycleDoesNotTimeItOut) {
  sim::SpiController& spi = scanned();
  spi.setAccessTime(10 * sim::kMillisecond);
  uint8_t buffer[4] = {};
  spi.busyElsewhere = true;
  // Half a second into the wait the wall clock goes back by an hour. An elapsed time taken as now
  // minus start would turn negative, or huge if unsigned, and end the wait at once.
  machine.clock().after(500 * sim::kMillisecond, [&] {
    machine.clock().setEpochAtStart(machine.clock().epochAtStart() - 3600 * sim::kSecond);
  });
  // The controller becomes free after two seconds, well inside the twenty-second limit, so the
  // read has to succeed.
  machine.clock().after(2 * sim::kSecond, [&] { spi.busyElsewhere = false; });
  EXPECT_EQ(HwSeqExecute(0x800000, buffer, 4, SPI_CYCLE_READ, 0, 0), 0);
  EXPECT_EQ(buffer[3], flashPattern(0x800003));
}

TEST_F(Cycles, ErrorsEndTheOperationAndTheNextCycleClearsThem) {
  sim::SpiController& spi = scanned();
  uint8_t buffer[8] = {};
  spi.denyNextCycles(1);
  EXPECT_EQ(HwSeqExecute(0x800000, buffer, 8, SPI_CYCLE_READ, 0, 0), kStatusAccessError);
  spi.failNextCycles(1);
  // The access error of the call before must be gone by now: were it still set, this call could
  // answer with the wrong status.
  EXPECT_EQ(HwSeqExecute(0x800000, buffer, 8, SPI_CYCLE_READ, 0, 0), kStatusCycleError);
  // Past the end of flash the controller itself answers with a cycle error.
  EXPECT_EQ(HwSeqExecute(0x1000000, buffer, 8, SPI_CYCLE_READ, 0, 0), kStatusCycleError);
  // A good read straight after the errors, with no scan or reset between, shows that nothing
  // sticks.
  EXPECT_EQ(HwSeqExecute(0x800000, buffer, 8, SPI_CYCLE_READ, 0, 0), 0);
  EXPECT_EQ(buffer[7], flashPattern(0x800007));
}

TEST_F(Cycles, ProgressShowsEachWholePercentageOnce) {
  scanned();
  std::vector<uint8_t> buffer(256 << 10);
  // At 64 bytes a cycle this takes 4096 cycles, about 41 for each percentage, so a line per cycle
  // would far exceed the bounds below.
  ASSERT_EQ(HwSeqExecute(0x800000, buffer.data(), 256 << 10, SPI_CYCLE_READ, 1, 0), 0);
  std::string text = printed();
  size_t lines = Count(text, "\r");
  // The values 0 to 100 make at most 101 lines, each ended by a carriage return; the lower bound
  // allows one value to be left out.
  EXPECT_LE(lines, 101u);
  EXPECT_GE(lines, 100u);
  // The first after the first cycle, with the address that follows it.
  EXPECT_EQ(text.substr(0, text.find('\r') + 1), "- Reading Flash [0x0800040]     0KB of   256KB -   0 percent complete.\r");
  EXPECT_TRUE(Has(text, "- Reading Flash [0x0840000]   256KB of   256KB - 100 percent complete.\r"));

  const uint8_t data[2048] = {};
  // The address shown is the one after the last byte written: 0x2000 + 2048 = 0x2800.
  ASSERT_EQ(HwSeqExecute(0x2000, const_cast<uint8_t*>(data), sizeof data, SPI_CYCLE_WRITE, 1, 0), 0);
  text = printed();
  EXPECT_TRUE(Has(text, "- Programming Flash [0x0002800]     2KB of     2KB - 100 percent complete.\r")) << text;
  // The last argument changes only the label of a read here, from Reading to Verifying; the cycles
  // are still reads.
  ASSERT_EQ(HwSeqExecute(0x2000, buffer.data(), 2048, SPI_CYCLE_READ, 1, 1), 0);
  EXPECT_TRUE(Has(printed(), "- Verifying Flash [0x0002800]     2KB of     2KB - 100 percent complete.\r"));
  // Cycle types without a label of their own get the general one. The four bytes come to 0KB in
  // whole kilobytes, and the line shows 0 percent.
  ASSERT_EQ(HwSeqExecute(0, buffer.data(), 4, SPI_CYCLE_READ_ID, 1, 0), 0);
  EXPECT_EQ(printed(), "- SPI Flash Operation [0x0000000]     0KB of     0KB -   0 percent complete.\r");
}

TEST_F(Cycles, RedirectingNeedsAScan) {
  // This sets up the simulated machine without scanning it, so the call below finds no controller
  // to redirect to.
  platform();
  uint8_t buffer[4] = {};
  EXPECT_EQ(RedirectToHwSeq(0, buffer, 4, SPI_CYCLE_READ, 0, 0), 1);
  EXPECT_TRUE(Has(printed(), "Cannot access the flash!\n"));
  ASSERT_GT(scan(), 0);
  // The descriptor signature is stored at offset 0x10, so reading it back proves that the
  // redirected call reached the flash.
  EXPECT_EQ(RedirectToHwSeq(0x10, buffer, 4, SPI_CYCLE_READ, 0, 0), 0);
  uint32_t signature = 0;
  std::memcpy(&signature, buffer, 4);
  EXPECT_EQ(signature, sim::kFlashSignature);
}

class Access : public qvtest::SpiPlatformTest {};

TEST_F(Access, EveryTouchedPageIsCheckedAgainstTheProtectedRanges) {
  sim::SpiControllerOptions o;
  o.protectedRanges[1] = Range(0x801, 0x801, false, true);  // write-protects [0x801000, 0x801FFF]
  o.protectedRanges[3] = Range(0x900, 0x90F, true, false);  // read-protects [0x900000, 0x90FFFF]
  scanned(o);
  SetVerbose(1);
  const std::string line = "Please assert Flash Descriptor Override Strap (GPIO33) to low, Power Cycle and Retry.\n";
  // The last field counts the pages for which the pair of hint lines is printed, not the number of
  // failed calls.
  struct Case {
    uint32_t address, length;
    int isWrite;
    int status;
    size_t reports;
  } cases[] = {
      {0x800000, 3 * 4096, 1, kStatusProtectedRange, 2},  // the second of three pages: lines for the second and third
      {0x800000, 3 * 4096, 0, 0, 0},                      // read protection only counts for reads
      {0x800FF0, 0x20, 1, kStatusProtectedRange, 1},      // 16 bytes into the protected page
      {0x802000, 4096, 1, 0, 0},
      {0x8FFFFF, 2, 0, kStatusProtectedRange, 1},
      {0x90FFFF, 1, 1, 0, 0},
  };
  // In the first case the third page, 0x802000, is reported although it is not protected, as the
  // fourth case shows by writing it alone. Once a page has failed, the pages after it are reported
  // as well.
  for (const Case& c : cases) {
    EXPECT_EQ(SpiCheckAccess(c.address, c.length, c.isWrite, 1), c.status) << std::hex << c.address;
    std::string text = printed();
    EXPECT_EQ(Count(text, line), c.reports) << std::hex << c.address;
    EXPECT_EQ(Count(text, "contact the BIOS vendor.\n"), c.reports);
  }
}

TEST_F(Access, EveryTouchedRegionNeedsTheHostsPermission) {
  sim::SpiControllerOptions o;
  // Host reads of the descriptor, GbE and PDR; writes of GbE and PDR; the
  // BIOS permission bits are clear.
  o.accessPermissions = 0x1819;
  // The low byte of 0x1819, 0x19, has the read bits 0, 3 and 4; the high byte, 0x18, has the write
  // bits 3 and 4, which are bits 11 and 12 of the whole value.
  scanned(o);
  struct Case {
    uint32_t address, length;
    int isWrite;
    int status;
  } cases[] = {
      {0x800000, 0x1000, 0, 0},   // BIOS only: not tested
      {0x800000, 0x1000, 1, 0},
      {0x001000, 0x100, 0, 0},    // GbE
      {0x002F00, 0x200, 0, 1},    // GbE, then the QOR region, which the host may not read
      {0x000000, 0x100, 1, 1},    // the descriptor is read-only to the host
      {0x000000, 0x100, 0, 0},
      {0x700000, 0x8000, 1, 0},   // PDR
      {0x707F00, 0x200, 0, 1},    // PDR, then a page in no region
      {0x708000, 1, 0, 1},
  };
  // Two cases start in a permitted region and end outside it: 0x002F00 + 0x200 runs past the QOR
  // region's start at 0x3000, and 0x707F00 + 0x200 runs past the PDR end at 0x708000. One refused
  // page fails the whole span.
  for (const Case& c : cases)
    EXPECT_EQ(SpiCheckAccess(c.address, c.length, c.isWrite, 1), c.status) << std::hex << c.address << " " << c.isWrite;
  // Without the region check only the protected ranges count.
  EXPECT_EQ(SpiCheckAccess(0x708000, 1, 0, 0), 0);
  EXPECT_EQ(SpiCheckAccess(0x002F00, 0x200, 0, 0), 0);
}

TEST_F(Access, GbeReadsFollowTheirPermissionBit) {
  sim::SpiControllerOptions o;
  o.accessPermissions = 0x1811;  // GbE (bit 3) not readable
  scanned(o);
  EXPECT_EQ(SpiCheckAccess(0x1000, 16, 0, 1), 1);
  // The write bit of GbE, bit 11, is still set in 0x1811, so a write is allowed where the read is
  // refused: neither permission implies the other.
  EXPECT_EQ(SpiCheckAccess(0x1000, 16, 1, 1), 0);
}

TEST_F(Access, WithoutAValidDescriptorOnlyTheRangesAndRegionsCount) {
  sim::SpiControllerOptions o;
  o.flash.signature = false;
  platform(o);
  EXPECT_EQ(scan(), 0);  // the descriptor map cannot be read without one
  // No region exists without a descriptor.
  EXPECT_EQ(SpiCheckAccess(0x3000, 16, 0, 1), 1);
  EXPECT_EQ(SpiCheckAccess(0x3000, 16, 0, 0), 0);
}

class FrontEnds : public qvtest::SpiPlatformTest {};

TEST_F(FrontEnds, NothingIsReadWrittenOrErasedBeforeTheScan) {
  platform();
  uint8_t buffer[4] = {};
  // Each front end refuses with the same status before it looks at the address, and the cycle list
  // at the end shows that the controller was not used.
  EXPECT_EQ(SpiRead(0x800000, buffer, 4, 0, 0, 0), kStatusHwSeqNotInUse);
  EXPECT_EQ(SpiWrite(0x1000, buffer, 4, 0), kStatusHwSeqNotInUse);
  EXPECT_EQ(SpiEraseBlock(0x1000), kStatusHwSeqNotInUse);
  EXPECT_EQ(ReadFromFlashBlock(0x1000, buffer, 4, 0, 0), kStatusHwSeqNotInUse);
  EXPECT_TRUE(machine.find<sim::SpiController>()->cycles.empty());
}

TEST_F(FrontEnds, ReadsAreBoundedAndChecked) {
  sim::SpiControllerOptions o;
  o.protectedRanges[0] = Range(0x900, 0x900, true, false);
  sim::SpiController& spi = scanned(o);
  uint8_t buffer[32] = {};
  // 0xFFFFF0 + 16 is exactly the flash size, 0x1000000, which is still allowed; one byte more is
  // refused below.
  EXPECT_EQ(SpiRead(0xFFFFF0, buffer, 16, 0, 0, 1), 0);
  EXPECT_EQ(buffer[15], flashPattern(0xFFFFFF));
  EXPECT_EQ(SpiRead(0xFFFFF0, buffer, 17, 0, 0, 1), kStatusReadPastEnd);
  // In 32 bits 0xFFFFFFF0 + 32 would be 0x10, which looks like an address near the start of flash.
  EXPECT_EQ(SpiRead(0xFFFFFFF0, buffer, 32, 0, 0, 1), kStatusReadPastEnd);  // the sum does not wrap
  EXPECT_EQ(SpiRead(0x3000, buffer, 4, 0, 0, 1), kStatusReadDenied);       // the QOR region
  EXPECT_EQ(SpiRead(0x900000, buffer, 4, 0, 0, 1), kStatusProtectedRange);
  spi.failNextCycles(1);
  // HwSeqExecute answers such a failure with kStatusCycleError; this layer replaces it with its
  // own status, so callers cannot tell the cause from it.
  EXPECT_EQ(SpiRead(0x800000, buffer, 4, 0, 0, 1), kStatusHwSeqFailed);
  EXPECT_EQ(SpiRead(0x800000, nullptr, 4, 0, 0, 1), 2);
}

TEST_F(FrontEnds, WritesAreCheckedLikeErases) {
  sim::SpiControllerOptions o;
  o.protectedRanges[0] = Range(0x2, 0x2, false, true);
  sim::SpiController& spi = scanned(o);
  const uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_EQ(SpiWrite(0x1800, data, 4, 0), 0);  // GbE bank 0: the host may write it
  EXPECT_EQ(std::memcmp(spi.flash().data() + 0x1800, data, 4), 0);
  EXPECT_EQ(SpiWrite(0x3000, data, 4, 0), kStatusHwSeqFailed);  // the QOR region: refused before any cycle
  EXPECT_EQ(SpiWrite(0x0000, data, 4, 0), kStatusHwSeqFailed);  // the descriptor
  // 0x2000 lies in the GbE region, which the host may write, so the protected range alone causes
  // this refusal.
  EXPECT_EQ(SpiWrite(0x2000, data, 4, 0), kStatusProtectedRange);
  EXPECT_EQ(SpiWrite(0xFFFFFE, data, 4, 0), kStatusWritePastEnd);
  // The first write is the only one that reached the controller; the refusals all come before a
  // cycle starts.
  EXPECT_EQ(spi.cycles.size(), 1u);
  EXPECT_EQ(spi.flash()[0x3000], flashPattern(0x3000));
}

TEST_F(FrontEnds, AnEraseTakesTheBlockOfThePartAtTheAddress) {
  sim::SpiControllerOptions o;
  o.flash.parts = {sim::simFlashPart(sim::QS25L064), sim::simFlashPart(sim::QS25L064)};
  o.flash.regions[1] = sim::FlashRegionSpan{0x800000, 0xFFFFFF};
  sim::SpiController& spi = scanned(o);
  SetVerbose(1);
  // The scan leaves the erase blocks unknown.
  EXPECT_EQ(SpiEraseBlock(0x900000), kStatusEraseFailed);
  EXPECT_TRUE(spi.cycles.empty());
  // The sizes differ on purpose. 0x901000 is aligned to 4 KiB but not to 64 KiB, so using the
  // first part's size for it would make the erase fail.
  g_InstalledDevices[0].EraseBlock = 65536;
  g_InstalledDevices[1].EraseBlock = 4096;
  EXPECT_EQ(SpiEraseBlock(0x901000), 0);  // the second part's 4 KiB block
  ASSERT_EQ(spi.cycles.size(), 1u);
  EXPECT_EQ(spi.cycles[0].address, 0x901000u);
  EXPECT_EQ(spi.cycles[0].bytes, 4096u);
  // Discards what the calls so far may have printed, so that the exact comparison below sees one
  // message.
  out.text();
  EXPECT_EQ(SpiEraseBlock(0x7F1000), kStatusEraseFailed);  // the first part's 64 KiB block
  EXPECT_EQ(printed(), "\033[31m\nError 333: \033[31mThe address 0x007F1000 of the block to erase is not aligned correctly.\033[31m\n");
  // This address is misaligned for a 64 KiB block and also lies in a region the host may not
  // write. The status shows that alignment is checked first; address 0 is aligned and so gets as
  // far as the permission check.
  EXPECT_EQ(SpiEraseBlock(0x3000), kStatusEraseFailed);
  EXPECT_EQ(SpiEraseBlock(0x0), kStatusEraseDenied);    // the descriptor
  EXPECT_EQ(SpiEraseBlock(0xFFF000), 0);
  EXPECT_EQ(SpiEraseBlock(0x1000000), kStatusErasePastEnd);
  EXPECT_EQ(spi.cycles.size(), 2u);
}

TEST_F(FrontEnds, AReadPastTheEndIsTruncatedOnceTheUserAgrees) {
  scanned();
  SetVerbose(1);
  std::vector<uint8_t> buffer(64, 0xAA);
  // With the last argument at 0 the question is answered with Y by itself. Of the 64 bytes asked
  // for, 0x1000000 - 0xFFFFF0 = 16 are left.
  EXPECT_EQ(ReadFromFlashBlock(0xFFFFF0, buffer.data(), 64, 0, 0), 0);
  std::string text = printed();
  EXPECT_TRUE(Has(text, "            Start Address: 0x00FFFFF0 \n            Read Length: 64 \n            Total Flash Size: 16384KB\n\n")) << text;
  EXPECT_TRUE(Has(text, "Y \n"));
  EXPECT_EQ(buffer[15], flashPattern(0xFFFFFF));
  EXPECT_EQ(buffer[16], 0xAA);  // only the 16 bytes up to the end were read

  // Nothing is left to read at or past the end.
  EXPECT_EQ(ReadFromFlashBlock(0x1000000, buffer.data(), 4, 0, 0), kStatusReadPastEnd);
  EXPECT_EQ(ReadFromFlashBlock(0xFFFFFFFF, buffer.data(), 4, 0, 0), kStatusReadPastEnd);
  EXPECT_EQ(ReadFromFlashBlock(0, nullptr, 4, 0, 0), 2);

  // With the last argument at 1 the answer comes from standard input, so it has to be queued
  // before the call.
  qortest::feedStdin("n\n");
  EXPECT_EQ(ReadFromFlashBlock(0xFFFFF0, buffer.data(), 64, 0, 1), kStatusTruncationDeclined);
  EXPECT_TRUE(Has(printed(), "Do you want to truncate the data and continue? Y/<N> or q to quit : "));
  EXPECT_EQ(ReadFromFlashBlock(0x800000, buffer.data(), 16, 1, 1), 0);
  std::string shown = printed();
  // With the fourth argument at 1 the output is set off by a line break before and after it.
  EXPECT_EQ(shown.front(), '\n');
  EXPECT_EQ(shown.back(), '\n');
}

class Regions : public qvtest::SpiPlatformTest {};

TEST_F(Regions, ALocationComesFromTheRegionRegister) {
  scanned();
  struct Case {
    uint32_t selector, base, size;
  } cases[] = {{SPI_REGION_DESCRIPTOR, 0, 0x1000}, {SPI_REGION_BIOS, 0x800000, 0x800000},
               {SPI_REGION_QOR, 0x3000, 0x6FD000}, {SPI_REGION_GBE, 0x1000, 0x2000},
               {SPI_REGION_PDR, 0x700000, 0x8000}};
  for (const Case& c : cases) {
    // Both start at 1, which no case expects, so a call that leaves either of them unwritten is
    // noticed.
    uint32_t base = 1, size = 1;
    EXPECT_EQ(SpiGetRegionLocation(c.selector, &base, &size, 1), 0) << c.selector;
    EXPECT_EQ(base, c.base) << c.selector;
    EXPECT_EQ(size, c.size) << c.selector;
  }
  EXPECT_EQ(printed(), "");
}

TEST_F(Regions, AMissingRegionIsReportedOncePerNewSelector) {
  scanned();
  uint32_t base = 0, size = 0;
  EXPECT_EQ(SpiGetRegionLocation(SPI_REGION_EC, &base, &size, 1), kStatusRegionAbsent);
  EXPECT_EQ(SpiGetRegionLocation(SPI_REGION_EC, &base, &size, 1), kStatusRegionAbsent);
  EXPECT_EQ(printed(), "\033[33mEMBEDDED CONTROLLER Region does not exist.\n");
  // Only the last selector is remembered. This call prints nothing as its last argument is 0, yet
  // it replaces the remembered one, so the EC region is reported again below.
  EXPECT_EQ(SpiGetRegionLocation(SPI_REGION_MICRO_CODE, &base, &size, 0), kStatusRegionAbsent);
  EXPECT_EQ(SpiGetRegionLocation(SPI_REGION_EC, &base, &size, 1), kStatusRegionAbsent);
  EXPECT_EQ(printed(), "\033[33mEMBEDDED CONTROLLER Region does not exist.\n");
  // 512 and other values are no selectors: reported every time.
  EXPECT_EQ(SpiGetRegionLocation(512, &base, &size, 1), kStatusBadRegion);
  EXPECT_EQ(SpiGetRegionLocation(512, &base, &size, 1), kStatusBadRegion);
  EXPECT_EQ(Count(printed(), "Error 328: "), 2u);
  EXPECT_EQ(SpiGetRegionLocation(SPI_REGION_GBE, nullptr, &size, 1), 3);
}

TEST_F(Regions, WithoutAValidDescriptorNoRegionIsLocated) {
  platform();
  uint32_t base = 0, size = 0;
  EXPECT_EQ(SpiGetRegionLocation(SPI_REGION_GBE, &base, &size, 0), kStatusBadRegion);
  EXPECT_EQ(SpiGetRegionLocation(SPI_REGION_GBE, &base, &size, 0), kStatusBadRegion);
  // The last argument is 0 in both calls and yet the error is printed, so that argument silences
  // only the message about a missing region. Repeats of a real selector are still held back.
  EXPECT_EQ(Count(printed(), "Error 328: "), 1u);
}

TEST_F(Regions, WordsAndDwordsAreReadInsideTheRegion) {
  sim::SpiController& spi = scanned();
  uint16_t word = 0;
  uint32_t dword = 0;
  EXPECT_EQ(ReadFlashRegionWord(SPI_REGION_GBE, 10, &word), 0);
  EXPECT_EQ(word, 0x210D);  // the version bytes 0x0D, 0x21 as a little-endian word
  EXPECT_EQ(ReadFlashRegionDword(SPI_REGION_BIOS, 4, &dword), 0);
  uint32_t expected = 0;
  // Goes from the highest address down, so that the byte at the lowest address ends up as the low
  // byte of the value.
  for (int i = 3; i >= 0; --i) expected = expected << 8 | flashPattern(0x800004 + i);
  EXPECT_EQ(dword, expected);
  EXPECT_EQ(ReadFlashRegionWord(SPI_REGION_GBE, 0, nullptr), 3);
  // A failed read is reported once per new selector.
  spi.failNextCycles(2);
  EXPECT_EQ(ReadFlashRegionWord(SPI_REGION_GBE, 0, &word), kStatusHwSeqFailed);
  EXPECT_EQ(ReadFlashRegionWord(SPI_REGION_GBE, 0, &word), kStatusHwSeqFailed);
  EXPECT_EQ(Count(printed(), "Error 317: "), 1u);
  EXPECT_EQ(ReadFlashRegionDword(SPI_REGION_QOR, 0, &dword), kStatusReadDenied);
  EXPECT_EQ(Count(printed(), "Error 318: "), 1u);
  // The status of the region lookup is handed on as it is, and no read is tried.
  EXPECT_EQ(ReadFlashRegionDword(SPI_REGION_EC, 0, &dword), kStatusRegionAbsent);
}

class Descriptor : public qvtest::SpiPlatformTest {};

TEST_F(Descriptor, TheMasterRecordsGiveTheHostsAndTheEcsAccess) {
  sim::SpiControllerOptions o;
  // The host may read the descriptor and write the QOR region.
  o.flash.masters = {0x00400100, 0x22222222, 0x33333333, 0x44444444, 0x00000400, 0x66666666};
  scanned(o);
  // 9 is neither of the possible answers, so a value left unwritten would show.
  uint8_t read = 9, write = 9;
  EXPECT_EQ(CheckHost2QorAccessPermission(&read, &write, kDescriptorOffset), 0);
  EXPECT_EQ(read, 0);
  EXPECT_EQ(write, 1);
  EXPECT_EQ(CheckHost2EcAccessPermission(&read, &write, kDescriptorOffset), 0);
  EXPECT_EQ(read, 1);
  EXPECT_EQ(write, 0);
  EXPECT_EQ(CheckHost2QorAccessPermission(nullptr, &write, kDescriptorOffset), 3);
  EXPECT_EQ(CheckHost2EcAccessPermission(&read, nullptr, kDescriptorOffset), 3);

  uint32_t m1 = 0, m2 = 0, m3 = 0, m5 = 0, permissions = 0;
  EXPECT_EQ(GetRegionAccessPermission(&m1, &m2, &m3, &m5, &permissions, kDescriptorOffset), 0u);
  EXPECT_EQ(m1, 0x00400100u);
  EXPECT_EQ(m2, 0x22222222u);
  EXPECT_EQ(m3, 0x33333333u);
  EXPECT_EQ(m5, 0x00000400u);
  // Record 1 is 0x00400100: its read bits start at bit 8 and give 0x01, its write bits start at
  // bit 20 and give 0x04. The result has the write bits in the high byte and the read bits in the
  // low one, 0x0401.
  EXPECT_EQ(permissions, 0x0401u);  // from master record 1
  EXPECT_EQ(GetRegionAccessPermission(&m1, nullptr, &m3, &m5, &permissions, kDescriptorOffset), 0xFFFFFFFFu);
  uint32_t masters[6] = {};
  EXPECT_EQ(GetWkstnRegionAccessPermission(masters, &permissions, kDescriptorOffset), 0u);
  // The array is indexed from zero, so entry 3 holds master record 4.
  EXPECT_EQ(masters[3], 0x44444444u);
  EXPECT_EQ(masters[5], 0x66666666u);
  EXPECT_EQ(GetWkstnRegionAccessPermission(masters, nullptr, kDescriptorOffset), 0xFFFFFFFFu);
}

TEST_F(Descriptor, TheStandardMastersAndAnInvalidDescriptor) {
  scanned();
  uint8_t read = 9, write = 9;
  EXPECT_EQ(CheckHost2QorAccessPermission(&read, &write, kDescriptorOffset), 0);
  EXPECT_EQ(read, 0);
  EXPECT_EQ(write, 0);
  uint32_t m1 = 0, m2 = 0, m3 = 0, m5 = 0, permissions = 0;
  EXPECT_EQ(GetRegionAccessPermission(&m1, &m2, &m3, &m5, &permissions, kDescriptorOffset), 0u);
  // The read byte 0x1B and the write byte 0x1A both have bit 2, the one for the QOR region, clear.
  // This agrees with the two zeros above.
  EXPECT_EQ(permissions, 0x1A1Bu);
  // The flash still holds a good descriptor; the flag alone makes the call refuse.
  g_DescriptorValid = 0;
  EXPECT_EQ(CheckHost2QorAccessPermission(&read, &write, kDescriptorOffset), kStatusBadRegion);
}

TEST_F(Descriptor, AFailedRecordReadIsTheAnswer) {
  sim::SpiController& spi = scanned();
  spi.failNextCycles(1);
  uint8_t read = 0, write = 0;
  EXPECT_EQ(CheckHost2QorAccessPermission(&read, &write, kDescriptorOffset), kStatusHwSeqFailed);
  spi.failNextCycles(1);
  uint32_t masters[6] = {}, permissions = 0;
  // This function has no status codes of its own: a failed read gives the same all-ones value as a
  // null pointer.
  EXPECT_EQ(GetWkstnRegionAccessPermission(masters, &permissions, kDescriptorOffset), 0xFFFFFFFFu);
}

class SpiRegisters : public qvtest::SpiPlatformTest {};

TEST_F(SpiRegisters, TheProtectedRangeIteratorRunsOnceForTheProcess) {
  sim::SpiControllerOptions o;
  o.protectedRanges = {Range(1, 2, true, false), Range(3, 4, false, true), Range(5, 6, true, true), Range(7, 8, false, false),
                       Range(0x7FFF, 0, false, false)};
  scanned(o);
  uint32_t base = 0, limit = 0;
  // Selector 0 steps through the registers and returns the selector that comes next: the first
  // call reads PR0 and returns 2. The bases 1, 3, 5 and 7 follow 2 * expected - 3, and the fifth
  // register is told apart by 0x7FFF. The protection bits are not part of the base.
  for (int expected = 2; expected <= 6; ++expected) {
    EXPECT_EQ(GetProtectedRangeRegisterVals(0, &base, &limit), expected);
    EXPECT_EQ(base, expected == 6 ? 0x7FFFu : static_cast<uint32_t>(2 * expected - 3));
  }
  // After the fifth register the iterator stays at its end and does not start over.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(GetProtectedRangeRegisterVals(0, &base, &limit), 0);
  // A selector from 1 to 5 names a register directly and is returned unchanged, and it still works
  // after the iterator has run out.
  EXPECT_EQ(GetProtectedRangeRegisterVals(4, &base, &limit), 4);  // PR3
  EXPECT_EQ(base, 7u);
  EXPECT_EQ(limit, 8u);
  EXPECT_EQ(GetProtectedRangeRegisterVals(6, &base, &limit), 0);
  EXPECT_EQ(GetProtectedRangeRegisterVals(1, nullptr, &limit), 0);
}

TEST_F(SpiRegisters, LockDownIsReadOnceAtTheBaseGivenAndCached) {
  sim::SpiControllerOptions o;
  o.lockedDown = true;
  o.overrideJumper = true;
  sim::SpiController& spi = platform(o);
  // With no base and nothing cached the answer is unknown, -1. That answer is not cached itself,
  // or the call with a real base below could not return 1.
  EXPECT_EQ(IsBiosFlashLockedDown(0), -1);
  EXPECT_EQ(IsGbeFlashLockedDown(0), -1);
  EXPECT_EQ(IsBiosFlashLockedDown(kBar), 1);
  EXPECT_EQ(IsManufactureJmpInstalled(kBar), 1);
  // The registers change after the BIOS answer was cached but before the GbE one is, which is what
  // lets the checks below tell the two caches apart.
  spi.options().lockedDown = false;
  spi.options().overrideJumper = false;
  EXPECT_EQ(IsBiosFlashLockedDown(kBar), 1);  // cached
  EXPECT_EQ(IsBiosFlashLockedDown(0), 1);
  EXPECT_EQ(IsGbeFlashLockedDown(kBar), 0);   // its own cache, read now
  EXPECT_EQ(IsGbeFlashLockedDown(0), 0);
  // The jumper is read on every call, so the change shows at once.
  EXPECT_EQ(IsManufactureJmpInstalled(kBar), 0);
}

TEST_F(SpiRegisters, VsccOpcodeMenuAndSafMode) {
  sim::SpiControllerOptions o;
  o.lowerVscc = 0xAAAA2005;
  o.upperVscc = 0xBBBB2015;
  o.opMenu = {0x05, 0x9F, 0x03, 0x20, 0x02, 0x06, 0x01, 0xD8};
  o.saf = true;
  platform(o);
  ASSERT_GT(scan(), 0);
  uint32_t packed = 0;
  // Only the low halves count: 0x2015 of the upper register goes into the high half and 0x2005 of
  // the lower one into the low half. 0xAAAA and 0xBBBB are there to show up if they leak in.
  EXPECT_EQ(GetBiosVsccValues(&packed), 0x20152005u);
  EXPECT_EQ(packed, 0x20152005u);
  EXPECT_EQ(GetCommandIndex(0x03), 2);
  EXPECT_EQ(GetCommandIndex(0xD8), 7);
  // The menu has eight entries, 0 to 7, so 255 cannot be an index and means that the opcode is not
  // in it.
  EXPECT_EQ(GetCommandIndex(0xAB), 255);
  // The erase index is looked up by the opcode of the first installed part. 0x20 is at index 3,
  // while 0xD8 would have given 7.
  g_InstalledDevices[0].EraseOpcode = 0x20;
  // The call also fills in the index globals checked below, so it has to come before them.
  EXPECT_EQ(IsOpMenuUsable(), 1);
  EXPECT_EQ(g_WriteIdx, 4);
  EXPECT_EQ(g_ReadIdx, 2);
  EXPECT_EQ(g_EraseIdx, 3);
  EXPECT_EQ(g_WriteStatusIdx, 6);
  EXPECT_EQ(g_WriteEnableIdx, 255);
  uint8_t saf = 0;
  EXPECT_EQ(GetSpiAccessMode(&saf), 0);
  EXPECT_EQ(saf, 1);
  EXPECT_EQ(GetSpiAccessMode(nullptr), 2);
}

TEST_F(SpiRegisters, TheSafModeIsDetectedOnceTheControllerIsIdle) {
  sim::SpiController& spi = platform();
  // No scan runs in this test, so the register base it would otherwise supply is set by hand.
  g_RegisterBase = kBar;
  spi.setAccessTime(10 * sim::kMillisecond);
  spi.busyElsewhere = true;
  uint8_t saf = 7;
  EXPECT_EQ(GetSpiAccessMode(&saf), kStatusHwTimeout);
  // A time-out leaves the output alone and is not cached, so the next call detects the mode
  // afresh.
  EXPECT_EQ(saf, 7);
  EXPECT_EQ(printed(), "");
  spi.busyElsewhere = false;
  EXPECT_EQ(GetSpiAccessMode(&saf), 0);
  EXPECT_EQ(saf, 0);
  spi.options().saf = true;
  EXPECT_EQ(GetSpiAccessMode(&saf), 0);
  EXPECT_EQ(saf, 0);  // cached
}

}  // namespace
