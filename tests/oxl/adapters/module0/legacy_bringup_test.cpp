// The PCI and PCI-X generations brought up through the public API: every
// type with each medium it has opens with hardware initialisation, starts
// (reset, initialisation, link set-up), reports the partner's link, resets
// and is released, in each library mode.
#include <vector>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "tests/oxl/adapters/module0/legacy_test.h"

namespace oxltest {
namespace {

struct BringUp {
  const char* what;
  unsigned type;
  UINT16 deviceId;  // 0: the type's first
  bool fibre;
  OXL_MEDIA_TYPE media;
  bool ports;      // the reset goes through the I/O window
  bool viaDriver;  // also run with the driver (each open there scans the bus)
};

class LegacyBringUp : public GxnModeTest {};

TEST_P(LegacyBringUp, EveryTypeAndMediumStartsToTheLinkResetsAndReleases) {
  const BringUp cases[] = {
      {"qapc fibre", gxn_qapc, 0, true, OXL_MEDIA_TYPE_FIBER, false, true},
      {"qapd copper, bit-banged MDIO", gxn_qapd, 0, false, OXL_MEDIA_TYPE_COPPER, false, true},
      {"qapd fibre", gxn_qapd, GXN_QAPD_FIBRE_DEVICE_IDS[0], true, OXL_MEDIA_TYPE_FIBER, false, false},
      {"qape copper", gxn_qape, 0, false, OXL_MEDIA_TYPE_COPPER, true, true},
      {"qape fibre", gxn_qape, GXN_QAPD_FIBRE_DEVICE_IDS[1], true, OXL_MEDIA_TYPE_FIBER, true, false},
      {"qapa copper", gxn_qapa, 0, false, OXL_MEDIA_TYPE_COPPER, true, true},
      {"qapa fibre", gxn_qapa, GXN_QAPA_FIBRE_DEVICE_IDS[0], true, OXL_MEDIA_TYPE_FIBER, true, false},
      {"qapf copper", gxn_qapf, 0, false, OXL_MEDIA_TYPE_COPPER, true, false},
      {"qapf rev 3 copper", gxn_qapf_rev_3, 0, false, OXL_MEDIA_TYPE_COPPER, false, false},
      {"qapf rev 3 SerDes", gxn_qapf_rev_3, GXN_QAPA_SERDES_DEVICE_IDS[0], true, OXL_MEDIA_TYPE_INTERNAL_SERDES,
       false, false},
      {"qapg fibre", gxn_qapg, GXN_QAPA_FIBRE_DEVICE_IDS[3], true, OXL_MEDIA_TYPE_FIBER, true, false},
      {"qapg rev 3 copper", gxn_qapg_rev_3, 0, false, OXL_MEDIA_TYPE_COPPER, false, true},
      {"qapb", gxn_qapb, 0, false, OXL_MEDIA_TYPE_COPPER, true, true},
      {"qapb rev 2", gxn_qapb_rev_2, 0, false, OXL_MEDIA_TYPE_COPPER, true, false},
      {"qaph", gxn_qaph, 0, false, OXL_MEDIA_TYPE_COPPER, false, false},
      {"qaph rev 2", gxn_qaph_rev_2, 0, false, OXL_MEDIA_TYPE_COPPER, false, false},
  };
  std::vector<sim::GxnDevice> devices;
  for (const BringUp& c : cases) {
    sim::GxnOptions o = legacyOf(c.type, c.deviceId, c.fibre);
    const sim::GxnOptions placed = gxnAt(devices.size(), c.type);
    o.bus = placed.bus;
    o.function = placed.function;
    o.ioBar = c.ports;
    o.ioBase = static_cast<uint16_t>(sim::kGxnPorts + 0x20 * devices.size());
    devices.push_back(addGxn(o));
  }
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const BringUp& c = cases[i];
    if (hasDriver() && !c.viaDriver) continue;
    SCOPED_TRACE(c.what);
    const sim::GxnDevice& d = devices[i];
    OXL_ADAPTER_HANDLE handle = openGxn(d, kLegacyHardwareInit);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(OxlGetMediaType(handle), c.media);
    const unsigned resets = d.adapter.registers->resets();
    EXPECT_EQ(OxlStartAdapter(handle), 0u);
    EXPECT_TRUE(handle->AdapterInitialized);
    // Without the driver the I/O window is out of reach and that reset is not done.
    EXPECT_EQ(d.adapter.registers->resets() > resets, !c.ports || hasDriver());
    expectLinkUp(handle, OXL_SPEED_DUPLEX_1000_FULL);
    expectStationAddress(handle);
    EXPECT_EQ(OxlResetAdapter(handle), 0u);
    expectLinkUp(handle, OXL_SPEED_DUPLEX_1000_FULL);
    EXPECT_EQ(release(handle), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, LegacyBringUp, GXN_DRIVER_AND_DRIVERLESS);

}  // namespace
}  // namespace oxltest
