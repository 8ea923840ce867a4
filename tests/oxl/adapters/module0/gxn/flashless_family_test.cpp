// The flash-less family (gxn_qebf with and without a flash, gxn_qebg): its
// bring-up through the public API in each mode, the iNVM words, defaults and
// version records, the shadow RAM's chunked writes, checksum and flash
// update, its software semaphore and SW_FW_SYNC pair, and clause-45 access.
#include <array>
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_qeba.h"
#include "oxl/adapters/module0/gxn/gxn_qeba_i2c.h"
#include "oxl/adapters/module0/gxn/gxn_qebf.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "tests/oxl/adapters/module0/server_nvm.h"

namespace oxltest {
namespace {

constexpr UINT32 kHardwareInit = 0x18000000;
// One millisecond in the virtual clock's unit, the nanosecond.
constexpr uint64_t kMs = 1000 * 1000;

// Builds a one-dword iNVM record: type 1 in the low bits, the word's number from bit 9 and its
// value from bit 16. Word 1 with 0x3C21 becomes 0x3C210201. Words must stay below 0x80, or their
// top bit would run into the value.
constexpr uint32_t wordRecord(uint8_t word, uint16_t value) {
  return 1u | static_cast<uint32_t>(word) << 9 | static_cast<uint32_t>(value) << 16;
}

// The station address 00-1B-21-3C-4D-5E in the NVM the resets load and in
// the iNVM's records.
const std::vector<uint16_t> kAddressWords = {0x1B00, 0x3C21, 0x5E4D};
// Each word holds two address bytes, the first one in the low half: 00-1B is stored as 0x1B00.
const std::vector<uint32_t> kAddressRecords = {wordRecord(0, 0x1B00), wordRecord(1, 0x3C21), wordRecord(2, 0x5E4D)};

enum class Nvm { kFlash, kInvm };

// Describes the n-th device, and callers give each device of a test its own `n`. The address is
// put into both the NVM and the iNVM whichever kind is asked for, so the same expectations hold
// for either source; `nvm` only decides whether a flash is present.
sim::GxnOptions flashLess(size_t n, unsigned type, Nvm nvm) {
  sim::GxnOptions o = gxnAt(n, type);
  o.phy = sim::PhyKind::kQygg;
  o.phyId = GXN_PHY_ID_QEBF_INTERNAL;
  o.server.nvm = kAddressWords;
  o.shadowRam.flash = nvm == Nvm::kFlash;
  o.invm.dwords = kAddressRecords;
  return o;
}

// ---- Bring-up

class FlashLessBringUp : public GxnModeTest {};

// Walks each type through open, start, link, NVM read, reset and release. The expected NVM type
// tells the two qebf devices apart, as the presence of a flash decides between hardware flash
// access and the iNVM.
TEST_P(FlashLessBringUp, EveryTypeOpensResetsLinksAndReleases) {
  struct Case {
    const char* what;
    unsigned type;
    Nvm nvm;
    gxn_nvm_type nvmType;
  };
  const Case cases[] = {
      {"qebf with a flash", gxn_qebf, Nvm::kFlash, gxn_nvm_flash_hw},
      {"qebf without a flash", gxn_qebf, Nvm::kInvm, gxn_nvm_invm},
      {"qebg", gxn_qebg, Nvm::kInvm, gxn_nvm_invm},
  };
  std::vector<sim::GxnDevice> devices;
  for (const Case& c : cases) {
    sim::GxnOptions o = flashLess(devices.size(), c.type, c.nvm);
    o.partner = sim::LinkPartner{};
    devices.push_back(addGxn(o));
  }
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE handle = openGxn(devices[i], kHardwareInit | GXM_INIT_NVM);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(hwOf(handle)->nvm.type, c.nvmType);
    EXPECT_EQ(OxlStartAdapter(handle), 0u);
    OXL_LINK_STATE state{};
    state.Size = sizeof state;
    EXPECT_EQ(OxlGetLinkState(handle, &state), 0u);
    EXPECT_TRUE(state.LinkEstablished);
    EXPECT_EQ(state.LinkSpeedDuplex, OXL_SPEED_DUPLEX_1000_FULL);
    UINT16 word = 0;
    // Word 1 is the middle of the station address, which both sources hold, so one value serves
    // all three cases.
    EXPECT_EQ(OxlReadEeprom16(handle, 1, &word), 0u);
    EXPECT_EQ(word, 0x3C21);
    UINT8 address[6] = {};
    EXPECT_EQ(OxlReadAdapterMacAddress(handle, address), 0u);
    EXPECT_EQ(std::vector<UINT8>(address, address + 6), (std::vector<UINT8>{0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x5E}));
    // No second start follows the reset: the link must be back from the reset alone.
    EXPECT_EQ(OxlResetAdapter(handle), 0u);
    EXPECT_EQ(OxlGetLinkState(handle, &state), 0u);
    EXPECT_TRUE(state.LinkEstablished);
    EXPECT_EQ(release(handle), 0u);
    EXPECT_EQ(devices[i].server->swFwSync().software(), 0u);  // every claim given back
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FlashLessBringUp, GXN_DRIVER_AND_DRIVERLESS);

// ---- The hardware layer on one opened adapter

class FlashLess : public GxnOneTest {
 protected:
  // Opens a single adapter and fills in its function table again with the full set of operations,
  // which the tests below call directly or through `hw`. The pointer belongs to the opened adapter
  // and is not freed by the caller.
  gxn_hw* openOne(sim::GxnOptions o) {
    gxn_hw* hw = hwOf(openWith(o));
    EXPECT_EQ(gxn_setup_init_funcs(hw, true), GXN_SUCCESS);  // the operations an open for traffic sets up
    return hw;
  }
  // The given records replace the default address records altogether. A test that still needs the
  // station address has to include them.
  gxn_hw* openInvm(std::vector<uint32_t> dwords, unsigned type = gxn_qebg) {
    sim::GxnOptions o = flashLess(0, type, Nvm::kInvm);
    o.invm.dwords = std::move(dwords);
    return openOne(o);
  }
  // The flash is switched on here whatever `shadow` says, so a test names only the failure it
  // wants, such as `{.writesNeverDone = true}`.
  gxn_hw* openFlash(sim::GxnShadowRamOptions shadow = {}, std::vector<uint16_t> nvm = nvmImageOf(1024)) {
    sim::GxnOptions o = flashLess(0, gxn_qebf, Nvm::kFlash);
    shadow.flash = true;
    o.shadowRam = shadow;
    o.server.nvm = std::move(nvm);
    return openOne(o);
  }
  // A reference to the simulated NVM itself, so it shows the contents as they are at the time of
  // each look, without going through the layer's own reader.
  std::vector<uint16_t>& words() { return d.server->nvm(); }
};

TEST_F(FlashLess, InvmWordsComeFromRecordsOrTheirDefaults) {
  // A two-dword and a nine-dword record are stepped over whole; the walk
  // ends at the first unprogrammed dword.
  std::vector<uint32_t> dwords = kAddressRecords;
  // The header carries 0x0F where a word record has its number, but its type is not 1. The real
  // record of word 0x0F further on must win.
  dwords.push_back(0x2 | 0x0F << 9);  // type 2, its second dword looks like a record of word 0x13
  dwords.push_back(wordRecord(0x13, 0xDEAD));
  // One type 4 header and eight decoys make up the nine dwords. A walk that stepped too short
  // would land on a decoy and return 0xBEEF for word 0x1C.
  for (uint32_t i = 0; i < 9; ++i) dwords.push_back(i == 0 ? 0x4 : wordRecord(0x1C, 0xBEEF));
  dwords.push_back(wordRecord(0x0F, 0x1234));
  dwords.push_back(wordRecord(0x04, 0x0819));
  dwords.push_back(0);
  dwords.push_back(wordRecord(0x1F, 0x5555));  // past the end
  gxn_hw* hw = openInvm(dwords);
  struct Case {
    UINT16 word;
    UINT16 value;
  };
  // The ID words have no record in this iNVM and are answered from what `hw` already knows, so
  // their expected values are read from it at run time.
  const Case cases[] = {
      {0x01, 0x3C21},
      {0x02, 0x5E4D},
      {0x04, 0x0819},
      {0x0B, hw->subsystem_device_id},
      {0x0C, hw->subsystem_vendor_id},
      {0x0D, hw->device_id},
      {0x0E, hw->vendor_id},
      {0x0F, 0x1234},
      {0x13, 0x00C1},  // behind the two-dword record: its default
      {0x1C, 0x0184},  // inside the nine-dword record: its default
      {0x1F, 0x200C},  // past the end: its default
      {0x20, 0xFFFF},  // not mapped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    UINT16 value = 0;
    // Success is expected even for word 0x20, which has neither a record nor a default: a caller
    // learns of it from the value 0xFFFF alone.
    EXPECT_EQ(gxn_read_invm_qebf(hw, c.word, 1, &value), GXN_SUCCESS);
    EXPECT_EQ(value, c.value);
  }
  // Keeps the ID check meaningful, since `value` starts at 0 and a device ID of 0 would match a
  // read that stored nothing.
  ASSERT_NE(hw->device_id, 0);
}

TEST_F(FlashLess, AnEmptyInvmDefaultsEveryWordButTheAddress) {
  gxn_hw* hw = openInvm({});
  UINT16 value = 0;
  EXPECT_EQ(gxn_read_invm_qebf(hw, 0x0F, 1, &value), GXN_SUCCESS);
  EXPECT_EQ(value, 0x7243);
  // Word 4 reads as 0xFFFF when it has no record, and the LED default further down relies on that
  // to fall back to a value chosen by media.
  EXPECT_EQ(gxn_read_invm_qebf(hw, 0x04, 1, &value), GXN_SUCCESS);
  EXPECT_EQ(value, 0xFFFF);
  std::array<UINT16, 3> address = {7, 7, 7};
  // The address words have no default to fall back on, so a missing one is an error and not a
  // made-up station address.
  EXPECT_EQ(gxn_read_invm_qebf(hw, 0, 3, address.data()), GXN_ERR_INVM_VALUE_NOT_FOUND);
}

TEST_F(FlashLess, TheAddressWordsStayWithinTheCallersBuffer) {
  gxn_hw* hw = openInvm(kAddressRecords);
  // One word asked at offset 0 (as the EEPROM slot asks): one word stored.
  std::array<UINT16, 3> buffer = {0xAAAA, 0xAAAA, 0xAAAA};
  EXPECT_EQ(gxn_read_invm_qebf(hw, 0, 1, buffer.data()), GXN_SUCCESS);
  EXPECT_EQ(buffer, (std::array<UINT16, 3>{0x1B00, 0xAAAA, 0xAAAA}));
  EXPECT_EQ(gxn_read_invm_qebf(hw, 0, 3, buffer.data()), GXN_SUCCESS);
  EXPECT_EQ(buffer, (std::array<UINT16, 3>{0x1B00, 0x3C21, 0x5E4D}));
  // The last address word missing still fails a one-word read.
  gxn_hw* other = hwOf(openGxn(addGxn([] {
    // Device number 1, as number 0 is the adapter opened above. Its records stop after address
    // word 1.
    sim::GxnOptions o = flashLess(1, gxn_qebg, Nvm::kInvm);
    o.invm.dwords = {wordRecord(0, 0x1B00), wordRecord(1, 0x3C21)};
    return o;
  }())));
  EXPECT_EQ(gxn_setup_init_funcs(other, true), GXN_SUCCESS);
  EXPECT_EQ(gxn_read_invm_qebf(other, 0, 1, buffer.data()), GXN_ERR_INVM_VALUE_NOT_FOUND);
}

TEST_F(FlashLess, InvmVersionAndImageTypeFromTheRecordsNearTheEnd) {
  // Version fields: bits 3-12 and 13-22 (major in the field's bits 4-9,
  // minor in 0-3); image type bits 23-28.
  auto field = [](uint32_t major, uint32_t minor) { return major << 4 | minor; };
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> set;  // dword, value
    int32_t result;
    UINT8 major, minor, image;
  };
  // A filled second field wins over the first, and the first counts while the second is blank. In
  // the second case 2.5 is 0x25, which shifted by 3 and joined with image type 9 makes dword 61
  // equal to 0x04800128. The last case uses major 0x15 to need more than four of the field's six
  // major bits.
  const Case cases[] = {
      {"dword 61 blank: 0.0, type 0", {}, GXN_SUCCESS, 0, 0, 0},
      {"dword 61's first field alone; its image type, dword 60 blank", {{61, field(2, 5) << 3 | 9u << 23}}, GXN_SUCCESS,
       2, 5, 9},
      {"dword 61 full, dword 60 a record: dword 61's second field",
       {{61, field(1, 1) << 3 | field(3, 4) << 13 | 7u << 23}, {60, 0x1}}, GXN_SUCCESS, 3, 4, 7},
      {"dword 61 full, dword 60 blank: dword 61's second field",
       {{61, field(1, 1) << 3 | field(0x15, 2) << 13 | 5u << 23}}, GXN_SUCCESS, 0x15, 2, 5},
  };
  std::vector<sim::GxnOptions> options;
  for (const Case& c : cases) {
    sim::GxnOptions o = flashLess(options.size(), gxn_qebg, Nvm::kInvm);
    // Sized to 64 dwords, all blank, so that the indexes 60 and 61 are real positions counted from
    // the start of the iNVM.
    o.invm.dwords.assign(64, 0);
    for (auto [at, value] : c.set) o.invm.dwords[at] = value;
    options.push_back(o);
  }
  std::vector<sim::GxnDevice> devices;
  for (const sim::GxnOptions& o : options) devices.push_back(addGxn(o));
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    gxn_hw* hw = hwOf(openGxn(devices[i]));
    gxn_fw_version version{};
    // Filled with a value no case expects, so the zeros of the blank case must have been stored by
    // the call.
    version.invm_major = version.invm_minor = version.invm_img_type = 0xEE;
    EXPECT_EQ(gxn_read_invm_version(hw, &version), cases[i].result);
    EXPECT_EQ(version.invm_major, cases[i].major);
    EXPECT_EQ(version.invm_minor, cases[i].minor);
    EXPECT_EQ(version.invm_img_type, cases[i].image);
  }
}

// The 600 words split into 512 and 88: the first chunk covers words 100 to 611, the second 612 to
// 699. Looking at both ends and then reading the whole range back catches a second chunk that
// starts at the wrong offset or takes its data from the wrong place.
TEST_F(FlashLess, ShadowRamWritesGoInChunksOfFiveHundredTwelveEachUnderItsOwnClaim) {
  gxn_hw* hw = openFlash({}, nvmImageOf(1024));
  std::vector<UINT16> data(600);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<UINT16>(0x4000 + i);
  // Both counters are sampled after the open, which may take the semaphore and write registers for
  // its own purposes.
  const unsigned claims = d.swsm->smbiTakes;
  const uint64_t srwrWrites = regs().writes(GXN_SRWR);
  EXPECT_EQ(gxn_write_nvm(hw, 100, 600, data.data()), GXN_SUCCESS);
  // One register write for each word, so chunking must neither repeat nor drop a word at the
  // border.
  EXPECT_EQ(regs().writes(GXN_SRWR), srwrWrites + 600);
  // Each chunk: one semaphore round to claim, one to release.
  EXPECT_EQ(d.swsm->smbiTakes, claims + 4);
  EXPECT_EQ(words()[100], 0x4000);
  EXPECT_EQ(words()[699], 0x4000 + 599);
  std::vector<UINT16> back(600);
  EXPECT_EQ(gxn_read_nvm(hw, 100, 600, back.data()), GXN_SUCCESS);
  EXPECT_EQ(back, data);
  EXPECT_EQ(d.server->swFwSync().software(), 0u);
}

TEST_F(FlashLess, ShadowRamWriteRefusesBadBoundsAndAWriteThatNeverFinishes) {
  gxn_hw* hw = openFlash({.writesNeverDone = true});
  UINT16 word = 0x1234;
  EXPECT_EQ(gxn_write_nvm_srwr(hw, 0, 0, &word), GXN_ERR_NVM);
  // An offset equal to the word size is the first one out of range. Both refusals come before the
  // register is touched, which the zero count below shows.
  EXPECT_EQ(gxn_write_nvm_srwr(hw, hw->nvm.word_size, 1, &word), GXN_ERR_NVM);
  EXPECT_EQ(regs().writes(GXN_SRWR), 0u);
  // The write's DONE never shows: a failure, and no second word started.
  UINT16 two[2] = {1, 2};
  const uint64_t start = now();
  EXPECT_EQ(gxn_write_nvm_srwr(hw, 5, 2, two), GXN_ERR_NVM);
  // Still one: the second word is not started after the first has timed out.
  EXPECT_EQ(regs().writes(GXN_SRWR), 1u);
  EXPECT_GE(now() - start, 500 * kMs);  // 100000 polls 5 us apart
}

TEST_F(FlashLess, ChecksumUpdateWritesWordSixtyThreeAndCommitsTheFlash) {
  // The image is built with a checksum that does not hold, which the failing validation right
  // below confirms before the update is tried.
  gxn_hw* hw = openFlash({}, nvmImageOf(1024, {}, false));
  EXPECT_EQ(gxn_validate_nvm_checksum(hw), GXN_ERR_NVM);
  EXPECT_EQ(gxn_update_nvm_checksum(hw), GXN_SUCCESS);
  EXPECT_EQ(d.shadowRam->flashUpdates, 1u);
  // The committed copy must equal the NVM with its new checksum. A commit started before word 63
  // was written would leave the old word in the flash and differ here.
  EXPECT_EQ(d.shadowRam->committed, words());
  EXPECT_EQ(gxn_validate_nvm_checksum(hw), GXN_SUCCESS);
  EXPECT_EQ(hw->nvm.ops.read, gxn_read_nvm_srrd_qebf);  // the reader put back
  EXPECT_EQ(d.server->swFwSync().software(), 0u);
}

TEST_F(FlashLess, AFlashUpdateThatNeverCompletesTimesOut) {
  gxn_hw* hw = openFlash({.updateNever = true});
  const uint64_t start = now();
  EXPECT_EQ(gxn_update_flash_qebf(hw), GXN_ERR_NVM);
  EXPECT_GE(now() - start, 100 * kMs);  // 20000 polls 5 us apart
  // The update is requested once and then only polled; a timeout does not start another.
  EXPECT_EQ(d.shadowRam->flashUpdates, 1u);
}

TEST_F(FlashLess, LedDefaultFromWordFourOrByMedia) {
  // A record for word 4 is taken as it stands, whatever the media.
  gxn_hw* hw = openInvm({wordRecord(4, 0x1234)});
  UINT16 led = 0;
  EXPECT_EQ(gxn_valid_led_default_qebf(hw, &led), GXN_SUCCESS);
  EXPECT_EQ(led, 0x1234);
  // This adapter has the address records only, so word 4 reads as 0xFFFF and the media type
  // chooses the value.
  gxn_hw* blank = hwOf(openGxn(addGxn(flashLess(1, gxn_qebg, Nvm::kInvm))));
  EXPECT_EQ(gxn_setup_init_funcs(blank, true), GXN_SUCCESS);
  EXPECT_EQ(gxn_valid_led_default_qebf(blank, &led), GXN_SUCCESS);
  EXPECT_EQ(led, 0x0819);
  // Changed in place on the same adapter, so the media type is the only difference between the two
  // fallback values.
  blank->phy.media_type = gxn_media_type_internal_serdes;
  EXPECT_EQ(gxn_valid_led_default_qebf(blank, &led), GXN_SUCCESS);
  EXPECT_EQ(led, 0x0118);
}

// ---- Semaphores

TEST_F(FlashLess, AStuckSmbiIsForcedFreeOnceInTheStatesLife) {
  gxn_hw* hw = openInvm(kAddressRecords);
  // The forced release can be used once, and the open must not have used it up already, or the
  // first acquire below would fail.
  ASSERT_TRUE(hw->dev_spec._Qeba.clear_semaphore_once);
  d.swsm->holdSmbiElsewhere();
  EXPECT_EQ(gxn_get_hw_semaphore_qebf(hw), GXN_SUCCESS);
  EXPECT_FALSE(hw->dev_spec._Qeba.clear_semaphore_once);
  // Given back properly before the second hold, so that the next failure comes from the spent flag
  // and not from this test's own claim.
  gxn_put_hw_semaphore_generic(hw);
  d.swsm->holdSmbiElsewhere();
  EXPECT_EQ(gxn_get_hw_semaphore_qebf(hw), GXN_ERR_NVM);
  // The same stuck semaphore surfaces under another code one level up: the SW_FW_SYNC acquire
  // reports its own error, not the semaphore's.
  EXPECT_EQ(gxn_acquire_swfw_sync_qebf(hw, GXN_SWFW_EEP_SM), GXN_ERR_SWFW_SYNC);
}

TEST_F(FlashLess, ReleaseUnderAStuckSemaphoreGivesUpAfterTwoHundredTries) {
  gxn_hw* hw = openInvm(kAddressRecords);
  // Claimed while the semaphore is still free, as a claim needs it just as the release does.
  ASSERT_EQ(gxn_acquire_swfw_sync_qebf(hw, GXN_SWFW_PHY0_SM), GXN_SUCCESS);
  // Marks the one forced release as spent. With it left set, the release would free the stuck SMBI
  // and succeed at once.
  hw->dev_spec._Qeba.clear_semaphore_once = false;
  d.swsm->holdSmbiElsewhere();
  const uint64_t start = now();
  gxn_release_swfw_sync_qebf(hw, GXN_SWFW_PHY0_SM);
  // Two hundred waits of 5 ms make at least one second.
  EXPECT_GE(now() - start, 200 * 5 * kMs);
  // Each try waits out the semaphore's own bound too.
  const uint64_t oneTry = 5 * kMs + (hw->nvm.word_size + 1u) * 50 * sim::kMicrosecond;
  EXPECT_LE(now() - start, 200 * oneTry + kMs);
  EXPECT_EQ(d.server->swFwSync().software(), GXN_SWFW_PHY0_SM);  // still claimed: nothing written blind
}

// ---- Clause 45

TEST_F(FlashLess, XmdioReachesTheMmdsThroughRegistersThirteenAndFourteen) {
  gxn_hw* hw = openInvm(kAddressRecords);
  // The model takes the device first and the register second, while the layer's calls take them
  // the other way round: `gxn_read_xmdio_reg(hw, 1, 3, ...)` reads register 1 of device 3.
  d.phy->setMmd(3, 1, 0x0C00);
  UINT16 value = 0;
  EXPECT_EQ(gxn_read_xmdio_reg(hw, 1, 3, &value), GXN_SUCCESS);
  EXPECT_EQ(value, 0x0C00);
  EXPECT_EQ(gxn_write_xmdio_reg(hw, 60, 7, 0x0006), GXN_SUCCESS);
  EXPECT_EQ(d.phy->mmd(7, 60), 0x0006);
  EXPECT_EQ(d.phy->value(0, 13), 0u);  // left on function 0
}

// The PHY's register writes, the n-th of them failing.
struct FailingPhy {
  // Static because the operation slots take plain function pointers with no room for an object.
  // The counts outlive a case, so each one sets them anew.
  static inline int writes = 0;
  static inline int failAt = 0;
  // The count is raised before it is compared, so the first write is number 1 and a `failAt` of 0
  // lets every write succeed.
  static int32_t write(gxn_hw*, UINT32, UINT16) { return ++writes == failAt ? GXN_ERR_PHY : GXN_SUCCESS; }
  // Reads succeed and are not counted, so the totals below are of writes alone.
  static int32_t read(gxn_hw*, UINT32, UINT16* data) {
    *data = 0x1234;
    return GXN_SUCCESS;
  }
};

TEST_F(FlashLess, XmdioStopsAtTheFirstFailingStep) {
  gxn_hw* hw = openInvm(kAddressRecords);
  // Both slots are replaced, so no access reaches the simulated PHY and only the order of steps is
  // under test.
  hw->phy.ops.write_reg = FailingPhy::write;
  hw->phy.ops.read_reg = FailingPhy::read;
  for (int failAt : {1, 2, 3, 4}) {
    SCOPED_TRACE(failAt);
    FailingPhy::writes = 0;
    FailingPhy::failAt = failAt;
    EXPECT_EQ(gxn_write_xmdio_reg(hw, 60, 7, 6), GXN_ERR_PHY);
    // The total shows where the sequence stopped: failing at 2 must leave exactly two writes, and
    // the error must reach the caller.
    EXPECT_EQ(FailingPhy::writes, failAt);  // nothing after the failure
  }
  FailingPhy::writes = 0;
  FailingPhy::failAt = 0;
  UINT16 value = 0;
  EXPECT_EQ(gxn_read_xmdio_reg(hw, 1, 3, &value), GXN_SUCCESS);
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(FailingPhy::writes, 4);  // address, register, data function, then 0
}

}  // namespace
}  // namespace oxltest
