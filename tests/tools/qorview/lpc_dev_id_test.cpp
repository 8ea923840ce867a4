// Chipset identification against the chipset table, the facts that rest on
// the generation, the SPI base on each of its paths, and the other
// identification reads.
#include "tools/qorview/lpc_dev_id.h"

#include <array>
#include <cstring>
#include <set>

#include "sim/models/chipset.h"
#include "tests/tools/qorview/platform_fixture.h"
#include "tools/qorview/run_scope.h"
#include "tools/common/display.h"
#include "tools/common/platform_ids.h"
#include "tools/qorview/spi_flash_utils.h"

namespace {

// The address lpc() gives a bridge on its default bus 0, so removePci(kLpc) undoes such a call. A
// bridge placed on another bus is not touched by it.
constexpr sim::PciAddress kLpc{0, 0, 31, 0};

// Puts a bridge with a chosen device id on the simulated machine and lets the identification calls
// find it. Some cases place the bridge before start(), others swap it afterwards, which works
// because outside a RunScope each LpcPlatType() call scans the buses again.
class Chipset : public qvtest::PlatformTest {
 protected:
  // base() has to run first: the host function at device 0 is dereferenced right after it without
  // a check.
  void SetUp() override {
    base();
    // The chipset scan visits 64 buses.
    machine.pci({0, 0, 0, 0})->set32(0x60, 0xE0000001);
  }
  void lpc(uint16_t deviceId, uint8_t bus = 0) { machine.addPci({0, bus, 31, 0}, kPlatformPciVendorId, deviceId); }
  // Gives the first row of the generation in table order, by reference into the table itself. A
  // missing generation is recorded as a failure, but the closing row is still returned, because a
  // function with a result cannot use the ASSERT macros to stop the test.
  const LPC_DEVICE_ID_ENTRY& row(int32_t generation) {
    for (const LPC_DEVICE_ID_ENTRY& r : LpcDeviceIds)
      if (r.Generation == generation) return r;
    ADD_FAILURE() << "no row of generation " << generation;
    return LpcDeviceIds[kLpcDeviceIdCount - 1];
  }
};

TEST(ChipsetTable, EndsWithTheUnknownRowAndNamesEachIdOnce) {
  const LPC_DEVICE_ID_ENTRY& last = LpcDeviceIds[kLpcDeviceIdCount - 1];
  EXPECT_EQ(last.DeviceId, 0xFFFF);
  EXPECT_EQ(last.Generation, -1);
  EXPECT_EQ(last.PlatformType, 0u);
  EXPECT_STREQ(last.Name, "Unknown platform");
  std::set<uint16_t> ids;
  std::set<int32_t> generations;
  for (const LPC_DEVICE_ID_ENTRY& r : LpcDeviceIds) {
    // insert() reports false in .second for an id already in the set, which is how a duplicate row
    // shows.
    EXPECT_TRUE(ids.insert(r.DeviceId).second) << std::hex << r.DeviceId << " twice: its later row is never matched";
    generations.insert(r.Generation);
    // Name is an array inside the row, so sizeof is its capacity; a name of exactly that length
    // would leave no room for the terminator.
    EXPECT_LT(std::strlen(r.Name), sizeof r.Name);
  }
  // Each of these generations needs at least one row, since row() is called with them in the cases
  // below.
  for (int32_t g = 0; g <= 17; ++g) EXPECT_TRUE(generations.count(g)) << g;
  for (uint16_t id : {LPC_ID_HEDT, LPC_ID_1SWS_A, LPC_ID_1SWS_B}) EXPECT_TRUE(ids.count(id)) << std::hex << id;
}

TEST(ChipsetTable, TheRegionCountFollowsTheGeneration) {
  // The index is the generation: 0 to 5 give 255, 6 to 13 give 5, 14 and 15 give 10, 16 gives 16,
  // 17 gives 10, and 18 and 19 are past the known ones and give 255 again.
  const uint8_t expected[] = {255, 255, 255, 255, 255, 255, 5, 5, 5, 5, 5, 5, 5, 5, 10, 10, 16, 10, 255, 255};
  for (uint32_t g = 0; g < std::size(expected); ++g) EXPECT_EQ(RegionCountForGeneration(g), expected[g]) << g;
  // This is what the closing row's generation of -1 becomes when it is passed as an unsigned
  // number.
  EXPECT_EQ(RegionCountForGeneration(0xFFFFFFFF), 255);
  EXPECT_EQ(RegionCountForGeneration(32), 255);
}

TEST_F(Chipset, EachGenerationIsIdentifiedAndOnlyElevenToSeventeenSupported) {
  start();
  SetVerbose(1);
  for (int32_t g = 0; g <= 17; ++g) {
    const LPC_DEVICE_ID_ENTRY& r = row(g);
    // The previous bridge has to go first; with two listed ids on the machine the earlier row
    // would win and the later generations would not be seen.
    machine.removePci(kLpc);
    lpc(r.DeviceId);
    // 7 is neither of the expected offsets, 0 and 16, so an offset left unwritten is noticed.
    uint32_t generation = 0, offset = 7, type = 9;
    // A refusal with 48 still fills in the generation and the type; only the offset falls back to
    // 0.
    int status = LpcPlatType(&generation, &offset, &type);
    bool supported = g >= 11;
    EXPECT_EQ(status, supported ? 0 : 48) << g;
    EXPECT_EQ(generation, static_cast<uint32_t>(g));
    EXPECT_EQ(offset, supported ? 16u : 0u) << g;
    EXPECT_EQ(type, r.PlatformType) << g;
    std::string text = printed();
    char id[32];
    std::snprintf(id, sizeof id, "LPC Device Id: %X.\n", r.DeviceId);
    std::string verdict = supported ? std::string("Platform: ") + r.Name + " \n"
                                    : std::string("Platform: \"") + r.Name + "\" is not supported in version of program.\n";
    // The row count 386 is part of the expected text, so adding or removing a table row means
    // changing it here too.
    EXPECT_EQ(text, "Number of LPC Devices supported: 386\n" + std::string(id) + verdict) << g;
  }
}

// The later row's chipset sits on bus 0 and the earlier one's on bus 9. Generation 12 must still
// be reported, so row order decides and bus order does not. This relies on the first row of
// generation 12 standing before the first of generation 15.
TEST_F(Chipset, TheEarlierRowWinsWhateverTheBuses) {
  const LPC_DEVICE_ID_ENTRY& earlier = row(12);
  const LPC_DEVICE_ID_ENTRY& later = row(15);
  lpc(later.DeviceId, 0);
  lpc(earlier.DeviceId, 9);
  start();
  uint32_t generation = 0, offset = 0, type = 0;
  EXPECT_EQ(LpcPlatType(&generation, &offset, &type), 0);
  EXPECT_EQ(generation, 12u);
  // The result is a configuration address: enable bit 0x80000000, bus 9 << 16 = 0x90000 and device
  // 31 << 11 = 0xF800 add up to 0x8009F800. An id found on no bus gives 0.
  EXPECT_EQ(FindDorvanDeviceId(kPlatformPciVendorId, earlier.DeviceId), 0x8009F800u);
  EXPECT_EQ(FindDorvanDeviceId(kPlatformPciVendorId, 0x7777), 0u);
}

TEST_F(Chipset, AChipsetOutsideTheTableIsAcceptedWithSixteenRegions) {
  lpc(0x7777);
  start();
  EXPECT_TRUE(IsSupportedPlatform());
  EXPECT_EQ(gLpcDevice.Generation, kGenerationUnknown);
  // The cached count stays at 255; it is RetrieveNumRegions() that holds it to kMaxFlashRegions.
  EXPECT_EQ(gLpcDevice.RegionCount, 255);
  EXPECT_EQ(RetrieveDorvanType(), kGenerationUnknown);
  EXPECT_EQ(RetrieveDescOffset(), 0);
  // 255 regions would walk the SPI checks past the region registers.
  EXPECT_EQ(RetrieveNumRegions(), kMaxFlashRegions);
  EXPECT_FALSE(IsDorvanWorkstation());
  uint32_t generation = 0, offset = 0, type = 0;
  // Status 1 means that no row matched, unlike 48, where a row matched but its generation is not
  // supported.
  EXPECT_EQ(LpcPlatType(&generation, &offset, &type), 1);
}

TEST_F(Chipset, ARefusedChipsetAnswersItsSentinels) {
  // Generation 10 is the last one below the supported range, which starts at 11.
  lpc(row(10).DeviceId);
  start();
  EXPECT_EQ(RetrieveDorvanType(), kGenerationRefused);
  EXPECT_FALSE(IsSupportedPlatform());
  EXPECT_EQ(RetrieveNumRegions(), 0);
  EXPECT_EQ(gLpcDevice.RegionCount, 0);
  EXPECT_EQ(RetrieveDescOffset(), 0);
  // Starts as true, so the false below proves that the function writes its result although the
  // chipset is refused. The call itself still returns 0.
  bool workstation = true;
  EXPECT_EQ(IsTrevlDorvanPlatform(&workstation), 0);
  EXPECT_FALSE(workstation);
}

// The closing row is more than an end mark: a bridge carrying its id matches it, so the status is
// 48 and not the 1 of an unlisted id.
TEST_F(Chipset, TheUnknownPlatformRowIsMatchedLikeAnyOther) {
  lpc(LPC_ID_UNKNOWN);
  start();
  SetVerbose(1);
  uint32_t generation = 0, offset = 0, type = 0;
  EXPECT_EQ(LpcPlatType(&generation, &offset, &type), 48);
  EXPECT_EQ(generation, kGenerationUnknown);
  EXPECT_NE(printed().find("Platform ID is not known.  \n"), std::string::npos);
}

// The bridge's identity is read once per bus for all the table's rows, and
// within a run once for every identification.
TEST_F(Chipset, TheBusesAreScannedOnceForAllTheRows) {
  lpc(LpcDeviceIds[kLpcDeviceIdCount - 2].DeviceId, 9);  // the rows before it are on no bus
  start();
  auto reads = [&] { return machine.counter("oxl.requests"); };
  uint32_t generation = 0, offset = 0, type = 0;
  uint64_t before = reads();
  LpcPlatType(&generation, &offset, &type);
  // Confirms that the bridge on bus 9 was really found, so the request count below belongs to a
  // complete identification.
  EXPECT_EQ(generation, static_cast<uint32_t>(LpcDeviceIds[kLpcDeviceIdCount - 2].Generation));
  EXPECT_EQ(reads() - before, 1u + 64u);  // the window register, then each bus once
  // From here on the scan's result is kept for the run. The first of the two calls costs the usual
  // 65 requests and the second none, so the total stays at 65.
  RunScope run;
  before = reads();
  LpcPlatType(&generation, &offset, &type);
  LpcPlatType(&generation, &offset, &type);
  EXPECT_EQ(reads() - before, 65u);
}

TEST_F(Chipset, SupportedChipsetsAnswerFromTheCache) {
  lpc(row(16).DeviceId);
  start();
  EXPECT_EQ(RetrieveNumRegions(), 16);
  EXPECT_EQ(RetrieveDorvanType(), 16u);
  EXPECT_EQ(RetrieveDescOffset(), 16);
  EXPECT_EQ(RetrievePlatformType(), static_cast<uint32_t>(LPC_PLATFORM_SERVER));
  EXPECT_TRUE(IsDorvanWorkstation());
  bool workstation = false;
  EXPECT_EQ(IsTrevlDorvanPlatform(&workstation), 0);
  EXPECT_TRUE(workstation);
  // A null output pointer is answered with 3, as in the SPI base, GbE and graphics calls below.
  EXPECT_EQ(IsTrevlDorvanPlatform(nullptr), 3);
  // Once filled, nothing more is read.
  uint64_t before = machine.counter("oxl.requests");
  // The results do not matter here, only that neither call adds a request to the counter.
  RetrieveNumRegions();
  RetrieveDorvanType();
  EXPECT_EQ(machine.counter("oxl.requests"), before);
}

TEST_F(Chipset, TheLpcDeviceIdNamesTheServerChipsets) {
  struct Case {
    uint16_t id;
    bool hedt;
    bool oneSocket;
  } cases[] = {{LPC_ID_HEDT, true, false}, {LPC_ID_1SWS_A, false, true}, {LPC_ID_1SWS_B, false, true}, {0x2F10, false, false}};
  start();
  for (const Case& c : cases) {
    machine.removePci(kLpc);
    lpc(c.id);
    // Both flags start as the opposite of what is expected, so a call that leaves its flag alone
    // fails.
    bool hedt = !c.hedt, oneSocket = !c.oneSocket;
    EXPECT_EQ(IsHEDTPlatform(&hedt), 0);
    EXPECT_EQ(Is1SWSPlatform(&oneSocket), 0);
    EXPECT_EQ(hedt, c.hedt) << std::hex << c.id;
    EXPECT_EQ(oneSocket, c.oneSocket) << std::hex << c.id;
    uint32_t id = 0;
    EXPECT_EQ(GetSubDorvanType(&id), 0);
    // The value handed back is the bridge's device id itself, not a generation.
    EXPECT_EQ(id, c.id);
  }
  // Without a bridge the call returns an error and still sets the flag to false.
  machine.removePci(kLpc);
  bool hedt = true;
  EXPECT_NE(IsHEDTPlatform(&hedt), 0);
  EXPECT_FALSE(hedt);
}

TEST_F(Chipset, TheProcessorSignatureComesFromLeafOne) {
  start();
  EXPECT_EQ(GetCpuId(), 1u);  // no leaf above 0
  // The first register of leaf 0 names the highest leaf available. It has to be at least 1 before
  // leaf 1 is read; otherwise GetCpuId() answers 1, as above.
  machine.setCpuid(0, 0, {0x16, 0, 0, 0});
  machine.setCpuid(1, 0, {0x00050654, 0, 0, 0});
  EXPECT_EQ(GetCpuId(), 0x00050654u);
}

// The three ways to the SPI base, each with its unusable values.
class SpiBase : public Chipset {
 protected:
  // The base held by the SPI function's own BAR. The other paths are given different values, so a
  // result tells which path was taken.
  static constexpr uint32_t kBar = 0xFE010000;
  // Builds the whole machine and starts it, so a test calls it once and swaps single functions or
  // registers afterwards.
  void chipset(uint16_t id, uint32_t signature = 0x000A0671) {
    sim::ChipsetOptions o;
    o.lpcDeviceId = id;
    o.spiBar = kBar;
    o.processorSignature = signature;
    o.serverBus = 0x64;
    sim::addChipset(machine, o);
    // The window base 0x94000000 plus 0xFD000, which is device 31 << 15 plus function 5 << 12: the
    // place of the SPI function's configuration space within the window.
    window_ = machine.memory().addRam(0x940FD000, 0x1000);
    start();
  }
  // The BAR seen through the server path's window (a RAM page of its own);
  // bit 26 of the window register is one of the address bits kept.
  void serverWindowHolds(uint32_t value) {
    // The low bits 3 are not part of the address. If bit 26 were masked off, the base would become
    // 0x90000000 and the RAM page would be missed.
    machine.pci({0, 0x64, 29, 1})->set32(0xC0, 0x94000003);
    // 0x10 is the offset of the first BAR in a function's configuration space.
    std::memcpy(window_ + 0x10, &value, 4);
  }
  // Hides the inherited base() without arguments in this class. SetUp() is a member of Chipset, so
  // its own call still reaches the inherited one.
  int base(uint32_t* value) { return RetrieveSpiAddress(value); }

 private:
  // Points into the page that chipset() maps and is null until then, so serverWindowHolds() may be
  // called only after chipset().
  uint8_t* window_ = nullptr;
};

TEST_F(SpiBase, TheWorkstationGenerationReadsTheSpiFunctionsBar) {
  chipset(row(16).DeviceId);
  uint32_t value = 0;
  EXPECT_EQ(base(&value), 0);
  EXPECT_EQ(value, kBar);
  // All ones is what a read of an absent device gives, and 0 is a BAR with no address assigned.
  // Both are refused, and the caller's value stays as it was.
  for (uint32_t unusable : {0xFFFFFFFFu, 0u}) {
    machine.pci({0, 0, 31, 5})->set32(0x10, unusable);
    value = 5;
    EXPECT_EQ(base(&value), kStatusSpiBaseUnusable);
    EXPECT_EQ(value, 5u);
  }
  // With the function gone the read itself fails, and that error must stay distinct from
  // kStatusSpiBaseUnusable.
  machine.removePci({0, 0, 31, 5});
  EXPECT_NE(base(&value), 0);
  EXPECT_NE(base(&value), kStatusSpiBaseUnusable);
}

TEST_F(SpiBase, ServerChipsetsGoThroughTheBusThatUtilityFunctionNames) {
  // The two LPC_ID_1SWS ids take the server path whatever the signature. LPC_ID_HEDT also needs
  // the right processor: without the low four stepping bits, 0x00050654 and 0x0005065B are both
  // 0x5065, while 0x00050664 is 0x5066 and goes to the client path.
  struct Case {
    uint16_t id;
    uint32_t signature;
    bool server;
  } cases[] = {
      {LPC_ID_1SWS_A, 0x000A0671, true},
      {LPC_ID_1SWS_B, 0x000A0671, true},
      {LPC_ID_HEDT, 0x00050654, true},
      {LPC_ID_HEDT, 0x0005065B, true},   // any stepping
      {LPC_ID_HEDT, 0x00050664, false},  // another model: the client path
  };
  chipset(LPC_ID_HEDT);
  // Differs from kBar, so the value read back shows which of the two paths was used.
  serverWindowHolds(0x12340000);
  for (const Case& c : cases) {
    machine.removePci(kLpc);
    lpc(c.id);
    machine.setCpuid(1, 0, {c.signature, 0, 0, 0});
    uint32_t value = 0;
    EXPECT_EQ(base(&value), 0);
    EXPECT_EQ(value, c.server ? 0x12340000u : kBar) << std::hex << c.id << " " << c.signature;
  }
}

TEST_F(SpiBase, TheServerPathRefusesAnUnusableBase) {
  chipset(LPC_ID_1SWS_A);
  for (uint32_t unusable : {0xFFFFFFFFu, 0u}) {
    serverWindowHolds(unusable);
    uint32_t value = 5;
    EXPECT_EQ(base(&value), kStatusSpiBaseUnusable) << std::hex << unusable;
    EXPECT_EQ(value, 5u);
  }
  // Without the window's function the read's failure is the answer.
  machine.removePci({0, 0x64, 29, 1});
  uint32_t value = 0;
  EXPECT_NE(base(&value), 0);
}

TEST_F(SpiBase, TheClientPathMasksTheWindowBySizeAndAddsTheHighDword) {
  chipset(row(15).DeviceId);
  sim::PciFunction& host = *machine.pci({0, 0, 0, 0});
  // Size field 1, high dword 0x81: (0x81 & 0x7F) << 32 + (low & 0xF8000000) + 0xFD010.
  host.set32(0x60, 0xD7FFFFF3);
  host.set32(0x64, 0x00000081);
  // By the sum above, 0x100000000 + 0xD0000000 + 0xFD010 is 0x1D00FD010, so the page starts at
  // 0x1D00FD000 and the BAR lies 0x10 into it.
  uint8_t* page = machine.memory().addRam(0x1D00FD000, 0x1000);
  const uint32_t bar = 0xFE0A0000;
  std::memcpy(page + 0x10, &bar, 4);
  uint32_t value = 0;
  EXPECT_EQ(base(&value), 0);
  EXPECT_EQ(value, bar);

  // Bits 1 and 2 of the window register are the size field; 7 sets both, which names no usable
  // size.
  host.set32(0x60, 0xE0000007);  // size field 3
  EXPECT_EQ(base(&value), kStatusSpiBaseUnusable);
  host.set32(0x60, 0xE0000001);
  // The high dword has to be cleared as well, or the address would still lie above 4 GB.
  host.set32(0x64, 0);
  EXPECT_EQ(base(&value), 0);
  EXPECT_EQ(value, kBar);  // through the configuration window
  machine.pci({0, 0, 31, 5})->set32(0x10, 0xFFFFFFFF);
  EXPECT_EQ(base(&value), kStatusSpiBaseUnusable);
  EXPECT_EQ(RetrieveSpiAddress(nullptr), 3);
}

// Only the plain machine is started here, with no chipset() call, so there is no bridge to read.
// The read's own error must come through unchanged.
TEST_F(SpiBase, AFailingLpcReadIsTheAnswer) {
  start();
  uint32_t value = 0;
  EXPECT_NE(base(&value), 0);
  EXPECT_NE(base(&value), kStatusSpiBaseUnusable);
}

TEST_F(Chipset, TheGbeAndGraphicsFunctionsAreThePlatformVendors) {
  sim::ChipsetOptions o;
  o.lpcDeviceId = row(15).DeviceId;
  o.gbeRegisters = 0xFE100000;
  o.gbeFirstRegister = 0x00140241;
  sim::addChipset(machine, o);
  start();
  uint32_t value = 0;
  EXPECT_EQ(ReadGbeBaseAddress(&value), 0);
  // What comes back is the first register behind the GbE base, not the base 0xFE100000 itself.
  EXPECT_EQ(value, 0x00140241u);
  bool graphics = false;
  EXPECT_EQ(IsKorvaGfxEnable(&graphics), 0);
  EXPECT_TRUE(graphics);

  machine.removePci({0, 0, 25, 0});
  machine.removePci({0, 0, 2, 0});
  // A graphics function is present but belongs to another vendor, so presence alone must not
  // count.
  machine.addPci({0, 0, 2, 0}, 0x1111, 0x2222);
  value = 9;
  EXPECT_EQ(ReadGbeBaseAddress(&value), kStatusNoGbe);
  // Unlike the SPI base calls, a failed GbE read sets the caller's value to 0.
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(IsKorvaGfxEnable(&graphics), 0);
  EXPECT_FALSE(graphics);
  machine.removePci({0, 0, 2, 0});
  graphics = true;
  EXPECT_EQ(IsKorvaGfxEnable(&graphics), 0);
  EXPECT_FALSE(graphics);
  EXPECT_EQ(IsKorvaGfxEnable(nullptr), 3);
  EXPECT_EQ(ReadGbeBaseAddress(nullptr), 3);
}

// The GbE region's two banks on the simulated flash, after the SPI start-up.
struct GbeCase {
  const char* name;
  // The banks in the order they are tried; the second counts only when the first is not valid.
  std::array<sim::GbeBank, 2> banks;
  bool region;
  // The status and version that RetrieveGbeVersion() should give after the SPI start-up.
  int status;
  uint16_t version;
};

class GbeVersion : public Chipset, public ::testing::WithParamInterface<GbeCase> {};

TEST_P(GbeVersion, ComesFromTheFirstValidBank) {
  const GbeCase& c = GetParam();
  sim::ChipsetOptions o;
  o.lpcDeviceId = row(15).DeviceId;
  o.spi.flash.gbeBanks = c.banks;
  // Region 3 is the GbE region, so the descriptor then stays valid but does not list it.
  if (!c.region) o.spi.flash.regions[3].reset();
  sim::addChipset(machine, o);
  start();
  uint16_t version = 0x7777;
  // Without the SPI start-up there is no valid descriptor yet.
  EXPECT_EQ(RetrieveGbeVersion(&version), kStatusBadRegion);
  ASSERT_EQ(InitializeSpiFlashUsage(), 0);
  // Drops what the start-up printed, so the empty text checked below covers the version read
  // alone.
  out.text();
  EXPECT_EQ(RetrieveGbeVersion(&version), c.status);
  EXPECT_EQ(version, c.version);
  EXPECT_EQ(printed(), "");
  bool valid = !c.banks[0].valid;
  if (c.region) {
    // The answer here follows the first bank alone: in BankOne it is false although a version was
    // found in the second.
    EXPECT_EQ(CheckGbeBankActivity(0x1000, &valid), 0);
    EXPECT_EQ(valid, c.banks[0].valid);
  }
}

// A missing region is no error and gives status 0 with version 0, whereas a region with two
// invalid banks gives kStatusGbeRegionAbsent.
INSTANTIATE_TEST_SUITE_P(
    Banks, GbeVersion,
    ::testing::Values(GbeCase{"BankZero", {sim::GbeBank{true, 0x0D21}, sim::GbeBank{true, 0x0E00}}, true, 0, 0x0D21},
                      GbeCase{"BankOne", {sim::GbeBank{false, 0}, sim::GbeBank{true, 0x1234}}, true, 0, 0x1234},
                      GbeCase{"Neither", {sim::GbeBank{false, 0}, sim::GbeBank{false, 0}}, true, kStatusGbeRegionAbsent, 0},
                      GbeCase{"NoRegion", {sim::GbeBank{true, 0x0D21}, sim::GbeBank{}}, false, 0, 0}),
    [](const ::testing::TestParamInfo<GbeCase>& info) { return std::string(info.param.name); });

TEST_F(Chipset, TheSpiStartUpScansUntilItFindsAPartAndFillsTheLockCaches) {
  sim::ChipsetOptions o;
  o.lpcDeviceId = row(15).DeviceId;
  o.spi.lockedDown = false;
  sim::addChipset(machine, o);
  sim::SpiController& spi = *machine.find<sim::SpiController>();
  start();
  // -1 means that the lock state has not been read yet; after the scan, 0 means not locked.
  EXPECT_EQ(IsBiosFlashLockedDown(0), -1);
  // The first part cannot be identified: nothing found, so not done.
  spi.failNextCycles(1, 6);
  // A scan that finds no part still returns 0. gSpiInit is what tells the two outcomes apart, and
  // while it is 0 the next call scans again. The lock caches are filled even so.
  EXPECT_EQ(InitializeSpiFlashUsage(), 0);
  EXPECT_EQ(gSpiInit, 0);
  EXPECT_NE(printed().find("Error 341: "), std::string::npos);
  EXPECT_EQ(IsBiosFlashLockedDown(0), 0);
  EXPECT_EQ(IsGbeFlashLockedDown(0), 0);
  // The next call scans again and finds it.
  EXPECT_EQ(InitializeSpiFlashUsage(), 0);
  EXPECT_EQ(gSpiInit, 1);
  EXPECT_EQ(g_InstalledDevices[0].Id, 0xE0000000u | sim::kSimFlashParts[sim::QS25L128].jedecId);
  size_t cycles = spi.cycles.size();
  EXPECT_EQ(InitializeSpiFlashUsage(), 0);  // done: nothing more is read
  EXPECT_EQ(spi.cycles.size(), cycles);
}

TEST_F(Chipset, TheSpiStartUpPassesOnAnUnusableBase) {
  sim::ChipsetOptions o;
  o.lpcDeviceId = row(15).DeviceId;
  // With no BAR value the start-up ends before the lock state is read, so the cache keeps its -1,
  // unlike after the failed scan above.
  o.spiBar.reset();
  sim::addChipset(machine, o);
  start();
  EXPECT_EQ(InitializeSpiFlashUsage(), kStatusSpiBaseUnusable);
  EXPECT_EQ(gSpiInit, 0);
  EXPECT_EQ(IsBiosFlashLockedDown(0), -1);
}

}  // namespace
