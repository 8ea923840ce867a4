// The server family brought up through the public API: every type with each
// media opens with hardware initialisation, starts (reset, initialisation,
// link set-up), reports the partner's link, resets and is released; the
// reset's and the initialisation's register traffic byte for byte.
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_qeba.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

// Brings simulated server-family functions up and checks both the public API's answers and the
// traffic that reaches the registers. The parameterised suite builds one device per table row
// through optionsFor, starts the library once, then walks each device it runs from open to
// release. The ServerStart tests use one driverless device each and hold back the adapter's start,
// which leaves room to plant register values or take counts first. In both, the PHY identifier is
// asked for between the open and the start.
constexpr UINT32 kHardwareInit = 0x18000000;  // initialise at start; the PHY may be reset

enum class Media { kCopper, kSerdes, kSgmiiMdio, kSgmiiI2c, kSfpCopper, kSfpSerdes };

struct BringUp {
  const char* what;
  unsigned type;
  Media media;
  sim::PhyKind phy;
  UINT32 phyId;
  OXL_MEDIA_TYPE libraryMedia;
  OXL_SPEED_DUPLEX speed;
  bool viaDriver;  // also run with the driver (each open there scans the bus)
};

// Each row first gets a copper link partner and an NVM address; the switch then changes what its
// media needs. The two SerDes cases drop the copper partner again and put a SerDes partner in its
// place.
sim::GxnOptions optionsFor(const BringUp& c, size_t n) {
  sim::GxnOptions o = gxnAt(n, c.type);
  o.phy = c.phy;
  o.phyId = c.phyId;
  o.partner = sim::LinkPartner{};
  // Each word holds two address bytes, low byte first: 0x1B00 gives 00 1B, 0x3C21 gives 21 3C and
  // 0x5E4D gives 4D 5E.
  o.server.nvm = {0x1B00, 0x3C21, 0x5E4D};  // the station address 00-1B-21-3C-4D-5E
  switch (c.media) {
    case Media::kCopper:
      break;
    case Media::kSerdes:
      o.server.linkMode = 1;  // 1000BASE-KX: the PCS, no module
      o.server.serdes = sim::SerdesPartner{};
      o.partner.reset();
      break;
    case Media::kSgmiiMdio:
      o.server.linkMode = 2;
      o.server.mdicnfg = 0x80000000u | 1u << 21;
      break;
    case Media::kSgmiiI2c:
      o.server.linkMode = 2;
      o.sgmiiPhyOnI2c = true;
      break;
    case Media::kSfpCopper:
      o.server.linkMode = 3;
      o.sfp = sim::SfpIdentity{};
      o.sfp->ethernetCompliance = 0x08;  // 1000BASE-T
      o.sgmiiPhyOnI2c = true;
      break;
    case Media::kSfpSerdes:
      o.server.linkMode = 3;
      o.sfp = sim::SfpIdentity{};
      o.sfp->ethernetCompliance = 0x01;  // 1000BASE-SX
      o.server.serdes = sim::SerdesPartner{};
      o.partner.reset();
      break;
  }
  return o;
}

class ServerBringUp : public GxnModeTest {};

TEST_P(ServerBringUp, EveryTypeAndMediaStartsToTheLinkResetsAndReleases) {
  const BringUp cases[] = {
      {"qeba, qyga_3 copper", gxn_qeba, Media::kCopper, sim::PhyKind::kQyga, GXN_PHY_IDS_QYGA_3[0],
       OXL_MEDIA_TYPE_COPPER, OXL_SPEED_DUPLEX_1000_FULL, true},
      {"qebb, m88 copper", gxn_qebb, Media::kCopper, sim::PhyKind::kQyga, 0x01410CC0, OXL_MEDIA_TYPE_COPPER,
       OXL_SPEED_DUPLEX_1000_FULL, false},
      {"qebc, internal copper", gxn_qebc, Media::kCopper, sim::PhyKind::kPlain, GXN_PHY_IDS_QEBC[1],
       OXL_MEDIA_TYPE_COPPER, OXL_SPEED_DUPLEX_1000_FULL, false},
      {"qebd, dual-media m88", gxn_qebd, Media::kCopper, sim::PhyKind::kM88, 0x01410C90, OXL_MEDIA_TYPE_COPPER,
       OXL_SPEED_DUPLEX_1000_FULL, false},
      {"qebe, newer m88", gxn_qebe, Media::kCopper, sim::PhyKind::kM88, 0x01410EA0, OXL_MEDIA_TYPE_COPPER,
       OXL_SPEED_DUPLEX_1000_FULL, false},
      {"qebc, SerDes", gxn_qebc, Media::kSerdes, sim::PhyKind::kPlain, 0, OXL_MEDIA_TYPE_INTERNAL_SERDES,
       OXL_SPEED_DUPLEX_1000_FULL, true},
      {"qebd, SGMII over MDIO", gxn_qebd, Media::kSgmiiMdio, sim::PhyKind::kM88, 0x01410DC0, OXL_MEDIA_TYPE_COPPER,
       OXL_SPEED_DUPLEX_1000_FULL, false},
      {"qebc, SGMII over I2C", gxn_qebc, Media::kSgmiiI2c, sim::PhyKind::kPlain, 0x01410CC0, OXL_MEDIA_TYPE_COPPER,
       OXL_SPEED_DUPLEX_1000_FULL, false},
      {"qebd, SFP 1000BASE-T", gxn_qebd, Media::kSfpCopper, sim::PhyKind::kPlain, 0x01410CC0,
       OXL_MEDIA_TYPE_COPPER, OXL_SPEED_DUPLEX_1000_FULL, false},
      {"qebb, SFP 1000BASE-SX", gxn_qebb, Media::kSfpSerdes, sim::PhyKind::kPlain, 0, OXL_MEDIA_TYPE_INTERNAL_SERDES,
       OXL_SPEED_DUPLEX_1000_FULL, false},
  };
  std::vector<sim::GxnDevice> devices;
  // The size is read before the push, so rows take positions 0, 1, 2 and so on, and devices[i]
  // belongs to cases[i] in the loop below.
  for (const BringUp& c : cases) devices.push_back(addGxn(optionsFor(c, devices.size())));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const BringUp& c = cases[i];
    // With the driver, only the qeba copper row and the qebc SerDes row run; the other devices
    // stay unopened.
    if (hasDriver() && !c.viaDriver) continue;
    SCOPED_TRACE(c.what);
    const sim::GxnDevice& d = devices[i];
    OXL_ADAPTER_HANDLE handle = openGxn(d, kHardwareInit);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(OxlGetMediaType(handle), c.libraryMedia);
    UINT32 id = 0;
    EXPECT_EQ(OxlGetPhyId(handle, &id), 0u);  // the PHY's parameters on the way
    // The low four bits of a PHY identifier are its revision, and the expected answer has them
    // cleared. For SerDes media the call still succeeds but gives 0.
    EXPECT_EQ(id, c.libraryMedia == OXL_MEDIA_TYPE_COPPER ? (c.phyId & ~0xFu) : 0u);
    EXPECT_EQ(OxlStartAdapter(handle), 0u);
    EXPECT_TRUE(handle->AdapterInitialized);
    EXPECT_EQ(expectLinkUp(handle, c.speed).MediaType, c.libraryMedia);
    expectStationAddress(handle);
    EXPECT_EQ(OxlResetAdapter(handle), 0u);
    expectLinkUp(handle, c.speed);
    EXPECT_EQ(release(handle), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ServerBringUp, GXN_DRIVER_AND_DRIVERLESS);

// The hardware state of one started adapter, for the byte-exact checks.
class ServerStart : public GxnTest {
 protected:
  // Despite the name, the adapter is not started here: the library starts, the function is opened
  // and its PHY is asked for, and OxlStartAdapter is left to the test. It also fills d, so it must
  // run before regs() is used.
  OXL_ADAPTER_HANDLE startOne(sim::GxnOptions o) {
    d = addGxn(o);
    EXPECT_EQ(startIn(Mode::Driverless), 0u);
    OXL_ADAPTER_HANDLE handle = openGxn(d, kHardwareInit);
    EXPECT_NE(handle, nullptr);
    UINT32 id = 0;
    OxlGetPhyId(handle, &id);
    return handle;
  }
  sim::NicRegisters& regs() { return *d.adapter.registers; }
  sim::GxnDevice d;
};

TEST_F(ServerStart, TheFirstTypesResetRunsTheInitScriptWhenNoEepromIsPresent) {
  sim::GxnOptions o = gxnOf(gxn_qeba);
  o.phy = sim::PhyKind::kQyga;
  o.phyId = GXN_PHY_IDS_QYGA_3[0];
  o.server.eepromPresent = false;
  OXL_ADAPTER_HANDLE handle = startOne(o);
  // Writes made while opening are dropped, so the script has to come first among the writes of the
  // start itself.
  d.server->controlWrites.clear();
  const unsigned resets = regs().resets();
  EXPECT_EQ(OxlStartAdapter(handle), 0u);
  EXPECT_EQ(regs().resets(), resets + 1);
  const std::vector<std::string> script = {
      "0x00024 00 0c", "0x00024 01 78", "0x00024 1b 23", "0x00024 23 15", "0x05b48 14 00",
      "0x05b48 10 00", "0x05b44 00 ec", "0x05b44 61 df", "0x05b44 34 05", "0x05b44 2f 81",
      "0x05b4c 02 47", "0x05b4c 14 00", "0x05b4c 10 00",
  };
  // The next line takes 13 entries from the front, so a shorter record must stop the test here.
  // Later writes are allowed and not compared.
  ASSERT_GE(d.server->controlWrites.size(), script.size());
  EXPECT_EQ(std::vector<std::string>(d.server->controlWrites.begin(), d.server->controlWrites.begin() + 13), script);
  EXPECT_EQ(regs().value(GXN_IMC), 0xFFFFFFFFu);
}

TEST_F(ServerStart, InitialisationZeroesTheTablesAndReadsEveryCounterInOrder) {
  sim::GxnOptions o = gxnOf(gxn_qebd);
  o.partner = sim::LinkPartner{};
  OXL_ADAPTER_HANDLE handle = startOne(o);
  std::vector<uint64_t> vfta(128);
  for (UINT32 i = 0; i < 128; ++i) {
    // All ones are planted so that a zero after the start proves a write. The count is taken after
    // planting, so the test's own write is not among the ten.
    regs().set(GXN_VFTA + 4 * i, 0xFFFFFFFF);
    vfta[i] = regs().writes(GXN_VFTA + 4 * i);
  }
  // In the other tables only the last entry is planted, the one a loop ending one short would
  // miss. For this table that is 0x0A1FC.
  regs().set(0x0A000 + 4 * 127, 0xFFFFFFFF);
  regs().set(GXN_MTA + 4 * 127, 0xFFFFFFFF);
  regs().set(0x054E0 + 8 * 31, 0xFFFFFFFF);
  const uint64_t counterReads = regs().reads(0x040FC);
  EXPECT_EQ(OxlStartAdapter(handle), 0u);
  for (UINT32 i = 0; i < 128; ++i) {
    EXPECT_EQ(regs().writes(GXN_VFTA + 4 * i), vfta[i] + 10) << i;  // ten times over on this type
    EXPECT_EQ(regs().value(GXN_VFTA + 4 * i), 0u);
  }
  EXPECT_EQ(regs().value(0x0A000 + 4 * 127), 0u);
  EXPECT_EQ(regs().value(GXN_MTA + 4 * 127), 0u);
  EXPECT_EQ(regs().value(0x054E0 + 8 * 31), 0u);  // the last of 32 entries cleared
  EXPECT_EQ(regs().reads(0x040FC), counterReads + 2);  // read twice in the family's list
  EXPECT_EQ(_OxlGxmHw(handle)->dev_spec._Qeba.mtu, 1500u);
}

TEST_F(ServerStart, AResetReloadsTheStationAddressIntoEntryZero) {
  sim::GxnOptions o = gxnOf(gxn_qebc);
  o.phy = sim::PhyKind::kPlain;
  o.phyId = GXN_PHY_IDS_QEBC[0];
  o.partner = sim::LinkPartner{};
  o.server.nvm = {0x1B00, 0x3C21, 0x5E4D};
  OXL_ADAPTER_HANDLE handle = startOne(o);
  EXPECT_EQ(OxlStartAdapter(handle), 0u);
  regs().set(GXN_RAL0, 0);
  regs().set(GXN_RAH0, 0);
  gxn_hw* hw = hwOf(handle);
  EXPECT_EQ(gxn_reset_hw(hw), GXN_SUCCESS);
  // The first NVM word fills the low half and the second the high half: 0x1B00 and 0x3C21 make
  // 0x3C211B00. The third, 0x5E4D, goes into the upper register along with bit 31, which marks the
  // entry valid.
  EXPECT_EQ(regs().value(GXN_RAL0), 0x3C211B00u);
  EXPECT_EQ(regs().value(GXN_RAH0), 0x80005E4Du);
}

}  // namespace
}  // namespace oxltest
