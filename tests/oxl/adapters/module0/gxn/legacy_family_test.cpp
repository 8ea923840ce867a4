// The PCI and PCI-X families' own routines on an opened adapter's gxn_hw:
// Qapd's bit-banged frames, TBI state and statistics correction, the
// polarity reversal of forced 10 Mb/s links and the fibre link forced on
// the second check; Qape's odd VLAN entries against the table's flaw;
// Qapa's station-address flip, PHY mode word and SerDes amplitude; the
// EEPROM geometry of Qapa and Qapb by EECD and override; Qapb's cable
// length, DSP and FFE moves, TTL values, FIFO workaround and init script;
// the oldest MAC's translated tables and flow control; the PCI-X MMRBC.
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_qapa.h"
#include "oxl/adapters/module0/gxn/gxn_qapb.h"
#include "oxl/adapters/module0/gxn/gxn_qapc.h"
#include "oxl/adapters/module0/gxn/gxn_qapd.h"
#include "oxl/os/oxl_pci.h"
#include "sim/models/hex_text.h"
#include "tests/oxl/adapters/module0/legacy_test.h"

namespace oxltest {
namespace {

// Bits of register 0 that carry the bit-banged management bus: data, clock and direction. Data
// counts as driven by the MAC only while the direction bit is set.
constexpr UINT32 kMdio = 1u << 20;
constexpr UINT32 kMdc = 1u << 21;
constexpr UINT32 kMdioOutput = 1u << 24;

// Most significant bit first, the order in which a management frame is sent: bitsOf(6, 4) gives 0,
// 1, 1, 0.
std::vector<bool> bitsOf(uint64_t value, unsigned count) {
  std::vector<bool> bits;
  for (unsigned i = count; i-- > 0;) bits.push_back((value >> i) & 1);
  return bits;
}

// Puts the preamble of 32 ones in front of the frame's own bits.
std::vector<bool> frame(uint64_t value, unsigned count) {
  std::vector<bool> bits(32, true);
  const std::vector<bool> tail = bitsOf(value, count);
  bits.insert(bits.end(), tail.begin(), tail.end());
  return bits;
}

// The PHY writes the bus saw from `from` on, "reg=value".
std::vector<std::string> phyWrites(const sim::PhyBus& bus, size_t from) {
  // Page selects and data writes both appear, in bus order, with the register in decimal and the
  // value in hex, as in "29=0x19". Reads and other kinds of access are skipped.
  std::vector<std::string> out;
  for (size_t i = from; i < bus.accesses.size(); ++i)
    if (bus.accesses[i].kind == sim::MdioAccess::kWrite22)
      out.push_back(std::to_string(bus.accesses[i].reg) + "=" + sim::hexText(bus.accesses[i].value));
  return out;
}

// A Qyga register as the PHY model keeps it (page select by register 31).
uint16_t qygaValue(const sim::Phy& phy, UINT32 reg) { return phy.value(reg > 15 ? reg >> 5 : 0, reg & 0x1F); }
// Above 15 the number splits into a page and a five-bit register: 0x2F5B is page 0x17A, register
// 27. Registers up to 15 are kept on page 0.
void setQyga(sim::Phy& phy, UINT32 reg, uint16_t value) { phy.set(reg > 15 ? reg >> 5 : 0, reg & 0x1F, value); }

class QapdFamily : public LegacyTest {
 protected:
  // Bits the MAC drives onto MDIO, sampled on each rising clock edge.
  void tapMdio() {
    regs().onWrite(0, [this](uint32_t value) {
      const bool clock = (value & kMdc) != 0;
      // Only a low-to-high change counts, so several writes with the clock high yield one bit. The
      // direction test drops the part of a read in which the PHY drives the line.
      if (clock && !mdc_ && (value & kMdioOutput)) driven.push_back((value & kMdio) != 0);
      mdc_ = clock;
    });
  }
  std::vector<bool> driven;

 private:
  bool mdc_ = false;
};

TEST_F(QapdFamily, BitBangedFramesAreByteExact) {
  gxn_hw* hw = openLegacy(legacyOf(gxn_qapd));
  ASSERT_NE(hw, nullptr);
  ASSERT_EQ(hw->phy.ops.write_reg, gxn_write_phy_reg_qapd);
  tapMdio();
  const size_t from = d.phys->accesses.size();
  EXPECT_EQ(gxn_write_phy_reg_qapd(hw, 4, 0x01E1), 0);
  // 0x509201E1 is start 01, write 01, PHY 00001, register 00100, turnaround 10 and the data
  // 0x01E1.
  EXPECT_EQ(driven, frame(0x509201E1, 32));
  driven.clear();
  UINT16 value = 0;
  EXPECT_EQ(gxn_read_phy_reg_qapd(hw, 2, &value), 0);
  // The MAC drives only 14 bits of a read: start 01, read 10, PHY 00001 and register 00010. It
  // then releases the line for the PHY's answer.
  EXPECT_EQ(driven, frame(0x1822, 14));
  EXPECT_EQ(value, 0x0141);
  EXPECT_EQ(d.phys->accessTexts(from), (std::vector<std::string>{"w 1.4 = 0x1e1", "r 1.2 = 0x141"}));
  EXPECT_EQ(d.phy->value(0, 4), 0x01E1);
  // A register beyond 31 is refused before any clock.
  const uint64_t writes = regs().writes(0);
  EXPECT_EQ(gxn_write_phy_reg_qapd(hw, 32, 0), GXN_ERR_PARAM);
  EXPECT_EQ(gxn_read_phy_reg_qapd(hw, 32, &value), GXN_ERR_PARAM);
  EXPECT_EQ(regs().writes(0), writes);
}

TEST_F(QapdFamily, StoreBadPacketsFollowsTbiCompatibility) {
  gxn_hw* hw = openLegacy(legacyOf(gxn_qapd));
  ASSERT_NE(hw, nullptr);
  gxn_set_tbi_sbp_qapd(hw, true);
  EXPECT_FALSE(gxn_tbi_sbp_enabled_qapd(hw));  // compatibility off: bit 1 stays clear
  // Compatibility has to be on before store-bad-packets is asked for; the earlier request was
  // dropped, not remembered.
  gxn_set_tbi_compatibility_qapd(hw, true);
  gxn_set_tbi_sbp_qapd(hw, true);
  EXPECT_TRUE(gxn_tbi_sbp_enabled_qapd(hw));
  // Bit 0 is compatibility and bit 1 store-bad-packets, together 3.
  EXPECT_EQ(hw->dev_spec._Qapd.tbi_compatibility, 3u);
  EXPECT_EQ(gxn_reset_hw(hw), 0);
  EXPECT_FALSE(gxn_tbi_sbp_enabled_qapd(hw));  // every reset turns it off
}

TEST_F(QapdFamily, TheStatisticsCorrectionMovesOneFrameAndLeavesZeroCountersAndEmptyFrames) {
  struct Case {
    const char* what;
    UINT32 frameLength;
    UINT8 first;
    UINT8 second;
    bool storeBad;
    UINT64 before;  // crcerrs, roc and every size bin
    // In the first case a 65-byte frame counts as 64 once its extra byte is taken off: crcerrs
    // goes from 1 to 0, gprc from 0 to 1, gorc from 0 to 64, prc127 from 1 to 0 and prc64 from 1
    // to 2. At 1523 bytes roc drops instead of a size bin and prc1522 rises. A counter at zero is
    // not decremented, so it cannot wrap.
    UINT64 crcerrs, gprc, gorc, bprc, mprc, roc, prc64, prc127, prc1522;
  };
  const Case cases[] = {
      {"65 bytes move from 127 to 64", 65, 0x00, 0x1B, true, 1, 0, 1, 64, 0, 0, 1, 2, 0, 1},
      {"1523 bytes only add to 1522", 1523, 0x00, 0x1B, true, 1, 0, 1, 1522, 0, 0, 0, 1, 1, 2},
      {"broadcast", 100, 0xFF, 0xFF, true, 1, 0, 1, 99, 1, 0, 1, 1, 1, 1},
      {"multicast", 100, 0x01, 0x00, true, 1, 0, 1, 99, 0, 1, 1, 1, 1, 1},
      {"counters at zero stay there", 65, 0x00, 0x1B, true, 0, 0, 1, 64, 0, 0, 0, 1, 0, 0},
      {"an empty frame changes nothing", 0, 0x00, 0x1B, true, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1},
      {"store-bad-packets off", 65, 0x00, 0x1B, false, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1},
  };
  gxn_hw* hw = openLegacy(legacyOf(gxn_qapd));
  ASSERT_NE(hw, nullptr);
  // Without this the store-bad-packets setting of each case would not take hold.
  gxn_set_tbi_compatibility_qapd(hw, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gxn_set_tbi_sbp_qapd(hw, c.storeBad);
    gxn_hw_stats stats{};
    // The counters not named here start at zero, so their expected values are what the one frame
    // adds.
    stats.crcerrs = stats.roc = stats.prc64 = stats.prc127 = stats.prc1522 = c.before;
    // The first two bytes decide the class: FF FF counts as broadcast although the other four are
    // not FF, and 01 00 counts as multicast.
    UINT8 address[6] = {c.first, c.second, 0x21, 0x3C, 0x4D, 0x5E};
    gxn_tbi_adjust_stats_qapd(hw, &stats, c.frameLength, address, 1522);
    EXPECT_EQ(stats.crcerrs, c.crcerrs);
    EXPECT_EQ(stats.gprc, c.gprc);
    EXPECT_EQ(stats.gorc, c.gorc);
    EXPECT_EQ(stats.bprc, c.bprc);
    EXPECT_EQ(stats.mprc, c.mprc);
    EXPECT_EQ(stats.roc, c.roc);
    EXPECT_EQ(stats.prc64, c.prc64);
    EXPECT_EQ(stats.prc127, c.prc127);
    EXPECT_EQ(stats.prc1522, c.prc1522);
  }
}

TEST_F(QapdFamily, ForcedTenMegabitLinksRunThePolarityReversalInVirtualTime) {
  struct Case {
    const char* what;
    UINT8 forced;
    bool workaround;
  };
  const Case cases[] = {{"10 full", 0x02, true}, {"10 half", 0x01, true}, {"100 full", 0x08, false}};
  gxn_hw* hw = openLegacy(legacyOf(gxn_qapd));
  ASSERT_NE(hw, nullptr);
  // Register 29 selects the page and register 30 takes the data, so the order of these writes
  // matters as much as their values.
  const std::vector<std::string> sequence = {"29=0x19", "30=0xffff", "29=0x0", "29=0x19",
                                             "30=0xfff0", "30=0xff00", "30=0x0",  "29=0x0"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hw->mac.autoneg = false;
    hw->mac.forced_speed_duplex = c.forced;
    // Set again for each case so that no case depends on what the previous check left behind.
    hw->mac.get_link_status = true;
    const size_t from = d.phys->accesses.size();
    const uint64_t start = now();
    // The error does not mean that nothing was done: at 10 Mb/s the whole sequence has run by the
    // time it is returned.
    EXPECT_EQ(gxn_check_for_copper_link_qapd(hw), GXN_ERR_CONFIG);  // -3 whenever forced
    // Other registers may be written during the check, so only the page and data registers are
    // compared.
    std::vector<std::string> extended;
    for (const std::string& w : phyWrites(*d.phys, from))
      if (w.rfind("29=", 0) == 0 || w.rfind("30=", 0) == 0) extended.push_back(w);
    EXPECT_EQ(extended, c.workaround ? sequence : std::vector<std::string>{});
    // Register 1 never settles here: 20 rounds of 100 ms, a second and three 50 ms waits.
    if (c.workaround) {
      EXPECT_GE(now() - start, 3150 * sim::kMillisecond);
      EXPECT_EQ(regs().value(0x000D0), 0x9Du);
    }
  }
}

TEST_F(QapdFamily, AFibreLinkWithoutConfigurationWordsIsForcedOnTheSecondCheck) {
  gxn_hw* hw = openLegacy(legacyOf(gxn_qapd, GXN_QAPD_FIBRE_DEVICE_IDS[0], true));
  ASSERT_NE(hw, nullptr);
  d.legacy->fibre->configWords = false;
  regs().set(GXN_CTRL, 0);
  hw->mac.autoneg_failed = false;
  // Bit 31 of TXCW enables autonegotiation. Forcing the link writes the word without it,
  // 0x000001A0, and the saved word brings it back later.
  hw->mac.txcw = 0x800001A0;
  // The first check only records the failure, which gives the partner one more interval to
  // negotiate.
  EXPECT_EQ(gxn_check_for_fiber_link_qapd(hw), 0);
  EXPECT_TRUE(hw->mac.autoneg_failed);
  // The mask joins bit 6, link up, and bit 0, full duplex.
  EXPECT_EQ(regs().value(GXN_CTRL) & 0x41, 0u);
  EXPECT_EQ(gxn_check_for_fiber_link_qapd(hw), 0);
  EXPECT_EQ(regs().value(GXN_CTRL) & 0x41, 0x41u);  // forced up, full duplex
  EXPECT_EQ(regs().value(GXN_TXCW), 0x000001A0u);
  // The partner starts negotiating: autonegotiation back, force dropped.
  d.legacy->fibre->configWords = true;
  EXPECT_EQ(gxn_check_for_fiber_link_qapd(hw), 0);
  EXPECT_EQ(regs().value(GXN_CTRL) & 0x40, 0u);
  EXPECT_EQ(regs().value(GXN_TXCW), 0x800001A0u);
  EXPECT_TRUE(hw->mac.serdes_has_link);
  // No signal (CTRL bit 19 set on this type): the set-up does not poll.
  d.legacy->fibre->signal = false;
  EXPECT_EQ(gxn_setup_fiber_link_qapd(hw), 0);
}

// On this type, writing an odd filter entry also changes the entry below it. The family's routine
// therefore saves that neighbour and writes it back after the odd entry; the reverse order would
// lose it again.
TEST_F(QapdFamily, QapeRestoresTheEntryBelowAnOddVlanEntry) {
  gxn_hw* hw = openLegacy(legacyOf(gxn_qape));
  ASSERT_NE(hw, nullptr);
  // Entries are four bytes apart, so entry 4 is at offset 16 of the table.
  const UINT32 entry4 = GXN_VFTA + 4 * 4;
  const UINT32 entry5 = GXN_VFTA + 4 * 5;
  regs().set(entry4, 0x1234);
  gxn_write_vfta_generic(hw, 5, 0x5555);
  EXPECT_EQ(regs().value(entry4), 0x5555u);  // the flaw, without the workaround
  regs().set(entry4, 0x1234);
  gxn_write_vfta_qapd(hw, 5, 0xABCD);
  EXPECT_EQ(regs().value(entry5), 0xABCDu);
  EXPECT_EQ(regs().value(entry4), 0x1234u);
  // An unchanged read count on entry 3 proves that an even index does not go through the save and
  // restore.
  const uint64_t reads = regs().reads(GXN_VFTA + 4 * 3);
  gxn_write_vfta_qapd(hw, 4, 0x0F0F);  // even: the generic path
  EXPECT_EQ(regs().value(entry4), 0x0F0Fu);
  EXPECT_EQ(regs().reads(GXN_VFTA + 4 * 3), reads);
}

class QapaFamily : public LegacyTest {};

TEST_F(QapaFamily, TheSecondPortFlipsTheLastAddressBit) {
  gxn_hw* hw = openLegacy(legacyOf(gxn_qapa));
  ASSERT_NE(hw, nullptr);
  // The low byte of the word comes first, so 0x004D gives address byte 4 as 0x4D and byte 5 as
  // 0x00. Port 1 turns the last byte into 0x01.
  d.legacy->nvm()[2] = 0x004D;  // last byte 0x00
  for (UINT16 port : {0, 1}) {
    SCOPED_TRACE(port);
    hw->bus.func = port;
    // Each call reads the EEPROM afresh, so the flip does not build up from one call to the next.
    // The permanent and the current address both get it.
    EXPECT_EQ(gxn_read_mac_addr_qapa(hw), 0);
    EXPECT_EQ(hw->mac.perm_addr[5], port);
    EXPECT_EQ(hw->mac.addr[5], port);
    EXPECT_EQ(hw->mac.addr[4], 0x4D);
  }
}

TEST_F(QapaFamily, RevisionThreeTakesThePhyModeWordAndTheSerdesAmplitude) {
  gxn_hw* hw = openLegacy(legacyOf(gxn_qapf_rev_3));
  ASSERT_NE(hw, nullptr);
  struct Case {
    UINT16 word;
    bool written;
  };
  // 0xFFFF, the content of an erased word, is ignored even though its top bit is set. 0x7FFF has
  // that bit clear, and only 0x8000 leads to the writes.
  for (const Case& c : {Case{0xFFFF, false}, Case{0x7FFF, false}, Case{0x8000, true}}) {
    SCOPED_TRACE(c.word);
    d.legacy->nvm()[7] = c.word;
    // Starts as true so that a written mode word can be seen to clear it, allowing the PHY reset
    // again.
    hw->phy.reset_disable = true;
    const size_t from = d.phys->accesses.size();
    EXPECT_EQ(gxn_set_phy_mode_qapa(hw), 0);
    const std::vector<std::string> expected =
        c.written ? std::vector<std::string>{"29=0xb", "30=0x8104"} : std::vector<std::string>{};
    EXPECT_EQ(phyWrites(*d.phys, from), expected);
    EXPECT_EQ(hw->phy.reset_disable, !c.written);
  }
  hw->phy.media_type = gxn_media_type_internal_serdes;
  // Only the lowest digit of 0x1234 reaches register 26, as 0x0004.
  d.legacy->nvm()[6] = 0x1234;
  EXPECT_EQ(gxn_adjust_serdes_amplitude_qapa(hw), 0);
  EXPECT_EQ(d.phy->value(0, 26), 0x0004);
}

TEST_F(QapaFamily, APhyOtherThanTheFamilysIsRefused) {
  sim::GxnOptions o = legacyOf(gxn_qapa);
  o.phyId = 0x01410C30;
  d = addGxn(o);
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  OXL_ADAPTER_HANDLE h = openGxn(d, kLegacyHardwareInit);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(gxn_init_phy_params_qapa(hwOf(h)), GXN_ERR_PHY);
  // The id that was found stays recorded after the refusal, so a caller can still report it.
  EXPECT_EQ(hwOf(h)->phy.id, 0x01410C30u);
}

// Configuration writes need the driver.
TEST_F(QapaFamily, ThePcixBurstIsCutToWhatTheDeviceWasDesignedFor) {
  sim::GxnOptions o = legacyOf(gxn_qapa);
  o.legacy.pcix = true;
  d = addGxn(o);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_ADAPTER_HANDLE h = openGxn(d, kLegacyHardwareInit);
  ASSERT_NE(h, nullptr);
  gxn_hw* hw = hwOf(h);
  // Finds out the bus type, which has to be PCI-X for the burst limit to mean anything.
  EXPECT_EQ(gxn_get_bus_info(hw), 0);
  EXPECT_EQ(hw->bus.type, gxn_bus_type_pcix);
  gxn_pcix_mmrbc_workaround_generic(hw);
  // The capability's command word is the upper half of this dword, so its bits 2 and 3 are at 18
  // and 19. The value 1 stands for bursts of 1024 bytes.
  EXPECT_EQ(d.adapter.function->get32(sim::kGxnPcixCapability) >> 18 & 0x3, 1u);
}

class LegacyGeometry : public GxnSideBySideTest {};

// Microwire sizes follow the address width: 6 bits give 64 words and 8 bits give 256. For SPI the
// width comes from the pins but the size from word 0x12: 0x0800 carries 2 in its size field and
// gives 512 words, while zero gives 64.
TEST_F(LegacyGeometry, TheEepromIsSizedByEecdOrTheOverride) {
  struct Case {
    const char* what;
    unsigned type;
    sim::GxnEepromPins pins;
    unsigned addressBits;
    UINT16 sizeWord;  // word 0x12
    gxn_nvm_override override;
    gxn_nvm_type nvmType;
    UINT16 words;
    UINT16 bits;
  };
  using sim::GxnEepromPins;
  const Case cases[] = {
      {"qapa small", gxn_qapa, GxnEepromPins::kMicrowire, 6, 0, gxn_nvm_override_none, gxn_nvm_eeprom_microwire, 64, 6},
      {"qapa large", gxn_qapa, GxnEepromPins::kMicrowire, 8, 0, gxn_nvm_override_none, gxn_nvm_eeprom_microwire, 256, 8},
      {"qapa forced large", gxn_qapa, GxnEepromPins::kMicrowire, 6, 0, gxn_nvm_override_microwire_large,
       gxn_nvm_eeprom_microwire, 256, 8},
      {"qapa forced small", gxn_qapa, GxnEepromPins::kMicrowire, 8, 0, gxn_nvm_override_microwire_small,
       gxn_nvm_eeprom_microwire, 64, 6},
      {"qapb SPI 16-bit, size word 2", gxn_qapb, GxnEepromPins::kSpi, 16, 0x0800, gxn_nvm_override_none,
       gxn_nvm_eeprom_spi, 512, 16},
      {"qapb SPI 8-bit, no size", gxn_qapb, GxnEepromPins::kSpi, 8, 0, gxn_nvm_override_none, gxn_nvm_eeprom_spi, 64,
       8},
      {"qapb Microwire large", gxn_qapb, GxnEepromPins::kMicrowire, 8, 0, gxn_nvm_override_none,
       gxn_nvm_eeprom_microwire, 256, 8},
      {"qapb SPI taken as Microwire large", gxn_qapb, GxnEepromPins::kSpi, 8, 0, gxn_nvm_override_microwire_large,
       gxn_nvm_eeprom_microwire, 256, 8},
  };
  std::vector<sim::GxnOptions> options;
  for (const Case& c : cases) {
    sim::GxnOptions o = legacyOf(c.type);
    o.legacy.pins = c.pins;
    // Both widths are set because the pins decide which of the two applies.
    o.legacy.microwireAddressBits = c.addressBits;
    o.legacy.spiAddressBits = c.addressBits;
    o.legacy.nvm[0x12] = c.sizeWord;
    options.push_back(o);
  }
  const std::vector<OXL_ADAPTER_HANDLE> handles = openEach(options, kLegacyHardwareInit);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    ASSERT_NE(handles[i], nullptr);
    UINT32 id = 0;
    OxlGetPhyId(handles[i], &id);
    gxn_hw* hw = hwOf(handles[i]);
    // The open has already sized the EEPROM, so the override takes effect only through the call
    // that follows.
    hw->nvm.override = c.override;
    EXPECT_EQ(gxn_init_nvm_params(hw), 0);
    EXPECT_EQ(hw->nvm.type, c.nvmType);
    EXPECT_EQ(hw->nvm.word_size, c.words);
    EXPECT_EQ(hw->nvm.address_bits, c.bits);
    // A forced geometry can disagree with the simulated part, such as 8 address bits sent to a
    // 6-bit one, so a read is tried only where the size was detected.
    if (c.override == gxn_nvm_override_none) {
      UINT16 word = 0;
      EXPECT_EQ(gxn_read_nvm(hw, 1, 1, &word), 0);
      EXPECT_EQ(word, 0x3C21);
    }
  }
}

class QapbFamily : public LegacyTest {
 protected:
  // Stores one gain value per channel, in order, in the bits from 7 up; 40 is stored as 0x1400. At
  // most four values fit.
  void channels(std::initializer_list<uint16_t> values) {
    UINT32 reg = 0x1172;
    for (uint16_t v : values) {
      setQyga(*d.phy, reg, static_cast<uint16_t>(v << 7));
      // The registers are 0x1172, 0x1272, 0x1472 and 0x1872, so the step doubles each time.
      reg += reg == 0x1272 ? 0x200 : reg == 0x1472 ? 0x400 : 0x100;
    }
  }
};

TEST_F(QapbFamily, TheCableLengthComesFromTheFourChannels) {
  struct Case {
    const char* what;
    std::initializer_list<uint16_t> values;
    int32_t result;
    UINT16 min, max, cable;
  };
  // The cases share an adapter and run in order. The cable length is the middle of the range, 40
  // for 30 to 50. The third case fails and leaves the 50, 70 and 60 of the second in place, so
  // moving it would change its expected numbers.
  const Case cases[] = {
      {"short: the smallest left out", {40, 41, 42, 43}, 0, 30, 50, 40},
      {"long: the plain average", {60, 60, 60, 60}, 0, 50, 70, 60},
      {"a channel out of range", {127, 41, 42, 43}, GXN_ERR_PHY, 50, 70, 60},
  };
  gxn_hw* hw = openLegacy(legacyOf(gxn_qapb));
  ASSERT_NE(hw, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    channels(c.values);
    EXPECT_EQ(gxn_get_cable_length_qyga_qapb(hw), c.result);
    EXPECT_EQ(hw->phy.min_cable_length, c.min);
    EXPECT_EQ(hw->phy.max_cable_length, c.max);
    EXPECT_EQ(hw->phy.cable_length, c.cable);
  }
}

TEST_F(QapbFamily, TheDspFollowsALongCableAndTheFfeFollowsIdleErrors) {
  gxn_hw* hw = openLegacy(legacyOf(gxn_qapb));
  ASSERT_NE(hw, nullptr);
  gxn_dev_spec_qapb& s = hw->dev_spec._Qapb;
  constexpr UINT32 kDsp[] = {0x1171, 0x1271, 0x1471, 0x1871};
  // The top two bits start set so that both changes show: link up on a long cable clears them,
  // giving 0x00FF, and link down sets bit 15 alone, giving 0x80FF.
  for (UINT32 reg : kDsp) setQyga(*d.phy, reg, 0xC0FF);
  // A recognisable value, to show that the register is saved before the link-down sequence and put
  // back after it.
  setQyga(*d.phy, 0x2F5B, 0x0007);
  channels({60, 60, 60, 60});
  // The activation starts from the enabled state, and link down returns to it, so the cycle can
  // repeat.
  s.dsp_config = gxn_dsp_config_enabled;
  EXPECT_EQ(gxn_config_dsp_after_link_change_qapb(hw, true), 0);
  EXPECT_EQ(s.dsp_config, gxn_dsp_config_activated);
  for (UINT32 reg : kDsp) EXPECT_EQ(qygaValue(*d.phy, reg), 0x00FF);
  EXPECT_EQ(gxn_config_dsp_after_link_change_qapb(hw, false), 0);
  EXPECT_EQ(s.dsp_config, gxn_dsp_config_enabled);
  for (UINT32 reg : kDsp) EXPECT_EQ(qygaValue(*d.phy, reg), 0x80FF);
  EXPECT_EQ(qygaValue(*d.phy, 0x2F5B), 0x0007);  // the guard restored

  // A short cable with idle errors: three a reading, so the second passes five.
  channels({40, 41, 42, 43});
  // The low byte of register 10 is the idle error count. Two readings give 3 + 3 = 6, above the
  // limit of five, while one reading alone would not be enough.
  d.phy->onRead(0, 10, [](uint16_t stored) { return static_cast<uint16_t>((stored & 0xFF00) | 3); });
  s.ffe_config = gxn_ffe_config_enabled;
  EXPECT_EQ(gxn_config_dsp_after_link_change_qapb(hw, true), 0);
  EXPECT_EQ(s.ffe_config, gxn_ffe_config_active);
  EXPECT_EQ(qygaValue(*d.phy, 0x1F35), 0x0069);
  EXPECT_EQ(gxn_config_dsp_after_link_change_qapb(hw, false), 0);
  EXPECT_EQ(s.ffe_config, gxn_ffe_config_enabled);
  // Link down puts the default value back in place of the active 0x0069.
  EXPECT_EQ(qygaValue(*d.phy, 0x1F35), 0x002A);
}

TEST_F(QapbFamily, TheTtlWorkaroundAlternatesWhileThereIsNoLink) {
  gxn_hw* hw = openLegacy(legacyOf(gxn_qaph));
  ASSERT_NE(hw, nullptr);
  gxn_set_ttl_workaround_state_qapb(hw, true);
  ASSERT_TRUE(gxn_ttl_workaround_enabled_qapb(hw));
  d.phy->disconnect();
  d.phy->set(0, 6, 0x0010);
  std::vector<uint16_t> written;
  // The routine keeps its place between calls, so the rounds must run on the same adapter. The
  // alternation slips once: the tenth and eleventh rounds both write 0.
  for (int i = 0; i < 12; ++i) {
    // Overwritten before each round, so a round that wrote nothing would show up as 0xFFFF.
    setQyga(*d.phy, 0x1F33, 0xFFFF);
    EXPECT_EQ(gxn_qyga_ttl_workaround_qaph(hw), 0);
    written.push_back(qygaValue(*d.phy, 0x1F33));
  }
  EXPECT_EQ(written, (std::vector<uint16_t>{2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 0, 2}));
  d.phy->connect();
  UINT16 status = 0;
  // The link status bit latches low, so the first read after a loss still reports it. Without this
  // read the next call would act as if there were no link.
  gxn_read_phy_reg(hw, 1, &status);  // the latched loss
  EXPECT_EQ(gxn_qyga_ttl_workaround_qaph(hw), 0);
  EXPECT_EQ(qygaValue(*d.phy, 0x1F33), 0);
  EXPECT_EQ(hw->dev_spec._Qapb.dsp_reset_counter, 0);
  gxn_set_ttl_workaround_state_qapb(hw, false);
  EXPECT_FALSE(gxn_ttl_workaround_enabled_qapb(hw));
}

TEST_F(QapbFamily, TheFifoWorkaroundRewindsOnlyAnIdleTransmitPath) {
  gxn_hw* hw = openLegacy(legacyOf(gxn_qaph));
  ASSERT_NE(hw, nullptr);
  gxn_dev_spec_qapb& s = hw->dev_spec._Qapb;
  s.tx_fifo_size = 0x4000;
  s.tx_fifo_start = 0x0600;
  // 0x4000 - 0x3E00 leaves 512 bytes. A 1500-byte frame takes 1520: 16 bytes of header, then
  // rounding up to a multiple of 16.
  s.tx_fifo_head = 0x3E00;  // 1520 more bytes reach past the end
  const uint64_t writes = regs().writes(0x03418);
  // 900 + 16 rounds up to 928. That is more than the 512 bytes left, yet it is let through without
  // a rewind.
  EXPECT_EQ(gxn_fifo_workaround_qaph(hw, 900), 0);  // 928 bytes: below 1024
  EXPECT_EQ(regs().writes(0x03418), writes);
  regs().set(0x03818, 5);  // a descriptor still queued
  // A busy transmit path changes nothing, neither registers nor the software head, so the caller
  // can try the same frame again later.
  EXPECT_EQ(gxn_fifo_workaround_qaph(hw, 1500), GXN_ERR_TX_FIFO_BUSY);
  EXPECT_EQ(regs().writes(0x03418), writes);
  EXPECT_EQ(s.tx_fifo_head, 0x3E00u);
  // Equal head and tail mean that no descriptor is waiting, which is needed before the FIFO
  // pointers may be moved.
  regs().set(0x03818, 0);
  regs().set(0x03810, 0);
  regs().set(GXN_TCTL, 0x2);
  EXPECT_EQ(gxn_fifo_workaround_qaph(hw, 1500), 0);
  for (UINT32 reg : {0x03410u, 0x03418u, 0x03420u, 0x03428u}) EXPECT_EQ(regs().value(reg), 0x0600u) << reg;
  // The transmitter must be enabled again once the pointers have been moved.
  EXPECT_EQ(regs().value(GXN_TCTL), 0x2u);
  // The software head counts from the start of the FIFO area, so it is 0 while the registers hold
  // 0x0600.
  EXPECT_EQ(s.tx_fifo_head, 0u);
  // The rewind does not count the frame itself; the caller adds it with this separate call.
  gxn_update_tx_fifo_head_qaph(hw, 1500);
  EXPECT_EQ(s.tx_fifo_head, 1520u);
}

TEST_F(QapbFamily, TheInitScriptWritesItsRegistersInOrder) {
  gxn_hw* hw = openLegacy(legacyOf(gxn_qapb));
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(gxn_phy_init_script_qapb(hw), 0);  // off by default: nothing written
  // Counted after a first call, so the comparison covers the second call alone.
  const size_t from = d.phys->accesses.size();
  EXPECT_EQ(gxn_phy_init_script_qapb(hw), 0);
  EXPECT_EQ(d.phys->accesses.size(), from);
  gxn_init_script_state_qapb(hw, true);
  // The script changes this register to 3 at the start and must end by writing 7 back.
  setQyga(*d.phy, 0x2F5B, 0x0007);
  EXPECT_EQ(gxn_phy_init_script_qapb(hw), 0);
  // Registers above 15 go to page select 31 whole first.
  const std::vector<std::string> script = {
      "31=0x2f5b", "31=0x2f5b", "27=0x3",    "0=0x140",   "31=0x1f95", "21=0x1",  "31=0x1f71", "17=0xbd21",
      "31=0x1f79", "25=0x18",   "31=0x1f30", "16=0x1600", "31=0x1f31", "17=0x14", "31=0x1f32", "18=0x161c",
      "31=0x1f94", "20=0x3",    "31=0x1f96", "22=0x3f",   "31=0x2010", "16=0x8",  "0=0x3300",  "31=0x2f5b",
      "27=0x7",
  };
  // The page select appears twice at the start because reading the old value selects the page once
  // and writing the new one selects it again. At the end the saved value is only written, so once
  // is enough. Writing 0x3300 to register 0 restarts autonegotiation after the forced 0x0140.
  EXPECT_EQ(phyWrites(*d.phys, from), script);
}

class QaphFuse : public GxnSideBySideTest {};

TEST_F(QaphFuse, TheScriptAdjustsTheAnalogFuseUnlessItIsProgrammed) {
  struct Case {
    const char* what;
    UINT16 status;  // 0x20D1
    UINT16 fuse;    // 0x20D0
    UINT16 written;
  };
  // 0x1A50 comes out 0x90 lower as 0x19C0, and 0x0C40 comes out 0x0500 lower as 0x0740. Bit 8 of
  // the status marks a programmed fuse, and then nothing is written.
  const Case cases[] = {
      {"b above 0x40", 0x0000, 0x1A50, 0x19C0},
      {"b at 0x40", 0x0000, 0x0C40, 0x0740},
      {"programmed", 0x0100, 0x1A50, 0xFFFF},
  };
  std::vector<sim::GxnOptions> options(std::size(cases), legacyOf(gxn_qaph));
  const std::vector<OXL_ADAPTER_HANDLE> handles = openEach(options, kLegacyHardwareInit);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    ASSERT_NE(handles[i], nullptr);
    UINT32 id = 0;
    OxlGetPhyId(handles[i], &id);
    sim::Phy& phy = *devices[i].phy;
    setQyga(phy, 0x20D1, c.status);
    setQyga(phy, 0x20D0, c.fuse);
    // 0xFFFF marks the register as unwritten, which is also how the table expresses the programmed
    // case.
    setQyga(phy, 0x20DC, 0xFFFF);
    gxn_hw* hw = hwOf(handles[i]);
    // The fuse is adjusted as part of the script, so with the script off it would not be looked
    // at.
    gxn_init_script_state_qapb(hw, true);
    EXPECT_EQ(gxn_phy_init_script_qapb(hw), 0);
    EXPECT_EQ(qygaValue(phy, 0x20DC), c.written);
    EXPECT_EQ(qygaValue(phy, 0x20DE), c.written == 0xFFFF ? 0 : 2);
  }
}

TEST_F(QapbFamily, StateServicesAnswerOnlyOnTheQygaPhy) {
  gxn_hw* hw = openLegacy(legacyOf(gxn_qapb));
  ASSERT_NE(hw, nullptr);
  gxn_set_dsp_config_qapb(hw, gxn_dsp_config_activated);
  gxn_dsp_config dsp = gxn_dsp_config_undefined;
  gxn_get_dsp_config_qapb(hw, &dsp);
  EXPECT_EQ(dsp, gxn_dsp_config_activated);
  // With another PHY type the setters return without a word and the stored state stays: the DSP
  // remains activated and the FFE keeps its enabled value.
  hw->phy.type = gxn_phy_m88;
  gxn_set_dsp_config_qapb(hw, gxn_dsp_config_disabled);
  gxn_set_ffe_config_qapb(hw, gxn_ffe_config_blocked);
  EXPECT_EQ(hw->dev_spec._Qapb.dsp_config, gxn_dsp_config_activated);
  EXPECT_EQ(hw->dev_spec._Qapb.ffe_config, gxn_ffe_config_enabled);
}

class QapcFamily : public LegacyTest {};

TEST_F(QapcFamily, InitialisationReachesTheMovedTablesAndTakesNoTransmitPause) {
  gxn_hw* hw = openLegacy(legacyOf(gxn_qapc, 0, true));
  ASSERT_NE(hw, nullptr);
  // Loads the station address first, since the initialisation below writes it into the receive
  // address registers.
  ASSERT_EQ(gxn_read_mac_addr(hw), 0);
  // Filled with ones so that clearing can be seen at these offsets; a routine that used the usual
  // offsets would leave the ones standing.
  for (UINT32 i = 0; i < 128; ++i) regs().set(0x00200 + 4 * i, 0xFFFFFFFF);
  regs().set(0x00600 + 4 * 127, 0xFFFFFFFF);
  struct Case {
    bool reportTxEarly;
    gxn_fc_mode mode;
  };
  for (const Case& c : {Case{false, gxn_fc_rx_pause}, Case{true, gxn_fc_none}}) {
    SCOPED_TRACE(c.reportTxEarly);
    hw->mac.report_tx_early = c.reportTxEarly;
    // Each pass asks for full flow control again. Transmit pause is dropped in both passes, and
    // with report_tx_early receive pause goes as well, which leaves none.
    hw->fc.requested_mode = gxn_fc_full;
    EXPECT_EQ(gxn_init_hw(hw), 0);
    EXPECT_EQ(hw->fc.current_mode, c.mode);
  }
  for (UINT32 i = 0; i < 128; ++i) EXPECT_EQ(regs().value(0x00200 + 4 * i), 0u) << i;
  EXPECT_EQ(regs().value(0x00600 + 4 * 127), 0u);
  // The address 00 1B 21 3C 4D 5E is stored low byte first. The second register holds its last two
  // bytes, with bit 31 marking the entry valid.
  EXPECT_EQ(regs().value(0x00040), 0x3C211B00u);  // the station address in entry 0
  EXPECT_EQ(regs().value(0x00044), 0x80005E4Du);
  EXPECT_EQ(regs().value(0x00168), 0u);  // flow-control thresholds at their moved places
}

TEST_F(QapcFamily, TheLedUsesBit18InTheOppositeSense) {
  gxn_hw* hw = openLegacy(legacyOf(gxn_qapc, 0, true));
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(gxn_led_on(hw), 0);
  // Bit 22 makes the pin an output and bit 18 is its level. Turning the LED off clears only the
  // level, so the pin stays driven.
  EXPECT_EQ(regs().value(GXN_CTRL) & 0x00440000, 0x00440000u);
  EXPECT_EQ(gxn_led_off(hw), 0);
  EXPECT_EQ(regs().value(GXN_CTRL) & 0x00440000, 0x00400000u);
}

}  // namespace
}  // namespace oxltest
