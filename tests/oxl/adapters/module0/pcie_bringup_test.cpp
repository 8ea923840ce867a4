// The first PCIe family and the dual-port server LAN brought up through the
// public API: every type with each medium it has opens with hardware
// initialisation, starts, reports its link, resets and is released; and
// both ports of a two-port card side by side.
#include <vector>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_qoma.h"
#include "oxl/adapters/module0/gxn/gxn_qomf.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

constexpr UINT32 kHardwareInit = 0x18000000;  // initialise at start; the PHY may be reset
// A single reading with both flags, which the SerDes rows play as their whole script.
constexpr uint32_t kSerdesAutonegDone = sim::GxnSerdesScript::kSynchronised | sim::GxnSerdesScript::kConfiguration;

// Chooses what stands at the other end of the link: copper gets a link partner, SerDes a script of
// readings, and fibre neither of them.
enum class Media { kCopper, kFiber, kSerdes };

// One adapter to bring up. The model is built from the IDs, the PHY and the flash flag, while
// `libraryMedia` is what the library must report for it. The fibre and SerDes rows leave the PHY
// ID 0.
struct BringUp {
  const char* what;
  UINT16 deviceId;
  Media media;
  sim::PhyKind phy;
  UINT32 phyId;
  OXL_MEDIA_TYPE libraryMedia;
  bool onBoardFlash;
  bool viaDriver;  // also run with the driver (each open there scans the bus)
};

// `n` gives the device its own place on the bus, so all rows can share one machine. The type
// passed on is 0 because the device ID set next decides which adapter it is.
sim::GxnOptions optionsFor(const BringUp& c, size_t n) {
  sim::GxnOptions o = gxnAt(n, 0);
  o.deviceId = c.deviceId;
  o.phy = c.phy;
  o.phyId = c.phyId;
  // Each word holds two address bytes, the low one first: 0x1B00 is 00 1B. The test later checks
  // bytes 1 and 5, which are 0x1B and 0x5E.
  o.server.nvm = {0x1B00, 0x3C21, 0x5E4D};  // the station address 00-1B-21-3C-4D-5E
  o.pcie.onBoardFlash = c.onBoardFlash;
  // The flash row also needs the NVM's size stated, here 2048 words.
  if (c.onBoardFlash) o.server.eepromWords = 2048;
  if (c.media == Media::kCopper) o.partner = sim::LinkPartner{};
  if (c.media == Media::kSerdes) o.pcie.serdesScript = true;
  return o;
}

class PcieBringUp : public GxnModeTest {};

// The steps depend on each other: the open initialises the hardware, the start makes the adapter
// ready, and the link is then read twice, before and after a reset. The release at the end of each
// pass closes the adapter before the next one opens.
TEST_P(PcieBringUp, EveryTypeAndMediumStartsToTheLinkResetsAndReleases) {
  const BringUp cases[] = {
      {"qoma, qyga_2 copper", GxnDeviceId(gxn_qoma, 0), Media::kCopper, sim::PhyKind::kQyga, GXN_PHY_ID_QYGA_2,
       OXL_MEDIA_TYPE_COPPER, false, true},
      {"qoma, fibre", GXN_QOMA_FIBER_DEVICE_IDS[0], Media::kFiber, sim::PhyKind::kQyga, 0, OXL_MEDIA_TYPE_FIBER,
       false, false},
      {"qoma, internal SerDes", GXN_QOMA_SERDES_DEVICE_IDS[0], Media::kSerdes, sim::PhyKind::kQyga, 0,
       OXL_MEDIA_TYPE_INTERNAL_SERDES, false, true},
      {"qomb, qyga_2 copper", GxnDeviceId(gxn_qomb, 0), Media::kCopper, sim::PhyKind::kQyga, GXN_PHY_ID_QYGA_2,
       OXL_MEDIA_TYPE_COPPER, false, false},
      {"qomb, fibre", GXN_QOMA_FIBER_DEVICE_IDS[3], Media::kFiber, sim::PhyKind::kQyga, 0, OXL_MEDIA_TYPE_FIBER,
       false, false},
      {"qomb, internal SerDes", GXN_QOMA_SERDES_DEVICE_IDS[3], Media::kSerdes, sim::PhyKind::kQyga, 0,
       OXL_MEDIA_TYPE_INTERNAL_SERDES, false, false},
      {"qomc, m88 copper", GxnDeviceId(gxn_qomc, 0), Media::kCopper, sim::PhyKind::kM88, 0x01410CC0,
       OXL_MEDIA_TYPE_COPPER, false, false},
      {"qomc, NVM in on-board flash", GxnDeviceId(gxn_qomc, 1), Media::kCopper, sim::PhyKind::kM88, 0x01410CC0,
       OXL_MEDIA_TYPE_COPPER, true, false},
      {"qomd, qygc copper", GxnDeviceId(gxn_qomd, 0), Media::kCopper, sim::PhyKind::kQygc2, 0x01410CB1,
       OXL_MEDIA_TYPE_COPPER, false, true},
      {"qomd, the FPGA build's m88", GXN_DEV_ID_QOMD_FPGA, Media::kCopper, sim::PhyKind::kM88, 0x01410CB1,
       OXL_MEDIA_TYPE_COPPER, false, false},
      {"qome, qygc copper in on-board flash", GxnDeviceId(gxn_qome, 0), Media::kCopper, sim::PhyKind::kQygc2,
       0x01410CD0, OXL_MEDIA_TYPE_COPPER, true, false},
      {"qomf, qygf copper", GxnDeviceId(gxn_qomf, 0), Media::kCopper, sim::PhyKind::kQygf, GXN_PHY_ID_QYGF,
       OXL_MEDIA_TYPE_COPPER, false, true},
  };
  std::vector<sim::GxnDevice> devices;
  // The number of devices so far is the row's index, so `devices[i]` belongs to `cases[i]`.
  for (const BringUp& c : cases) devices.push_back(addGxn(optionsFor(c, devices.size())));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const BringUp& c = cases[i];
    // With the driver, four of the twelve rows run. The skipped devices still stay on the bus,
    // which keeps the indexes in step.
    if (hasDriver() && !c.viaDriver) continue;
    SCOPED_TRACE(c.what);
    const sim::GxnDevice& d = devices[i];
    // The script has to be in place before the open, which already initialises the hardware.
    if (d.serdesScript != nullptr) d.serdesScript->play({kSerdesAutonegDone});
    OXL_ADAPTER_HANDLE handle = openGxn(d, kHardwareInit);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(OxlGetMediaType(handle), c.libraryMedia);
    UINT32 id = 0;
    // Only the status is checked, because the call must also succeed on fibre and SerDes rows,
    // which have no PHY ID.
    EXPECT_EQ(OxlGetPhyId(handle, &id), 0u);
    EXPECT_EQ(OxlStartAdapter(handle), 0u);
    EXPECT_TRUE(handle->AdapterInitialized);
    OXL_LINK_STATE state{};
    // The caller states the record's size before the query. Clearing the record further down wipes
    // it, so it is set again there.
    state.Size = sizeof state;
    // The SerDes machine needs a reading to leave "down" and one more to see the link.
    for (int reading = 0; reading < 3 && !state.LinkEstablished; ++reading)
      EXPECT_EQ(OxlGetLinkState(handle, &state), 0u);
    EXPECT_TRUE(state.LinkEstablished);
    EXPECT_EQ(state.MediaType, c.libraryMedia);
    UINT8 address[6] = {};
    EXPECT_EQ(OxlReadAdapterMacAddress(handle, address), 0u);
    EXPECT_EQ(address[1], 0x1B);
    EXPECT_EQ(address[5], 0x5E);
    EXPECT_EQ(OxlResetAdapter(handle), 0u);
    // The record is cleared so that the second loop can't pass on the link seen before the reset.
    state = OXL_LINK_STATE{};
    state.Size = sizeof state;
    for (int reading = 0; reading < 3 && !state.LinkEstablished; ++reading)
      EXPECT_EQ(OxlGetLinkState(handle, &state), 0u);
    EXPECT_TRUE(state.LinkEstablished);
    EXPECT_EQ(release(handle), 0u);
  }
}

// Runs the whole table once with the helper driver and once without it.
INSTANTIATE_TEST_SUITE_P(Modes, PcieBringUp, GXN_DRIVER_AND_DRIVERLESS);

// Both ports of a card are opened before either is started, so each start happens while the other
// port is held open. Copper must show the link at the first reading, without the repeated readings
// that SerDes needs.
TEST_F(GxnOneTest, BothPortsOfATwoPortCardStartSideBySide) {
  struct Case {
    const char* what;
    unsigned type;
    sim::PhyKind phy;
    UINT32 phyId;
  };
  const Case cases[] = {
      {"qoma", gxn_qoma, sim::PhyKind::kQyga, GXN_PHY_ID_QYGA_2},
      {"qomf", gxn_qomf, sim::PhyKind::kQygf, GXN_PHY_ID_QYGF},
  };
  std::vector<sim::GxnCardDevices> cards;
  for (const Case& c : cases) {
    // The second argument grows with each card, which keeps the two cards apart: 0x10 and 0x11.
    sim::GxnOptions o = gxnOf(c.type, static_cast<uint8_t>(0x10 + cards.size()));
    o.phy = c.phy;
    o.phyId = c.phyId;
    o.partner = sim::LinkPartner{};
    cards.push_back(sim::addGxnCard(machine, o));
  }
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    OXL_ADAPTER_HANDLE ports[2] = {openGxn(cards[i].port[0], kHardwareInit), openGxn(cards[i].port[1], kHardwareInit)};
    for (OXL_ADAPTER_HANDLE handle : ports) {
      ASSERT_NE(handle, nullptr);
      EXPECT_EQ(OxlStartAdapter(handle), 0u);
      OXL_LINK_STATE state{};
      state.Size = sizeof state;
      EXPECT_EQ(OxlGetLinkState(handle, &state), 0u);
      EXPECT_TRUE(state.LinkEstablished);
    }
    // The second handle must really be the card's function 1, or the test would have started one
    // port twice.
    EXPECT_EQ(hwOf(ports[1])->bus.func, 1u);
    // After both starts, bit 1 of the lock that the ports share is set on the qoma card and clear
    // on the qomf card.
    EXPECT_EQ(cards[i].card->interPortLock & 0x2, cases[i].type == gxn_qoma ? 0x2u : 0u);
    for (OXL_ADAPTER_HANDLE handle : ports) EXPECT_EQ(release(handle), 0u);
  }
}

}  // namespace
}  // namespace oxltest
