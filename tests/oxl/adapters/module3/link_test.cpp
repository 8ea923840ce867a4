// Module 3's link, PHY and loopback slots through the library: PHY and
// analog access with their bounds, pause time, the reset veto, media and
// module types, link settings and resets, the link modes of the first two
// generations, line loopback, and the four loopback modes applied,
// detected, carrying frames and reverted on the ring engine.
#include <algorithm>

#include "oxl/adapters/module3/zorbe_link.h"
#include "oxl/device/oxl_link_mode.h"
#include "tests/oxl/adapters/module3/rings_test.h"

namespace oxltest {
namespace {

constexpr UINT32 kTnPhyId = 0x00A19413;
constexpr UINT32 kAqPhyId = 0x01540200;
// AUTOC as the tests below read it: bits 13-15 hold the link mode, bits 7-9 further mode fields,
// and bit 0 is up while qxb loops back in the MAC.
constexpr UINT32 kAutoc = 0x042A0;
// Bits 16-17 hold the serial selection that goes with the link mode in AUTOC.
constexpr UINT32 kAutoc2 = 0x042A8;
// One 32-bit register holds the pause times of two transmit queues, the even queue in the low half
// and the odd one in the high half, so queues 2 and 3 share kFcttv + 4.
constexpr UINT32 kFcttv = 0x03200;
constexpr OXL_STATUS kFeatureNotSupported = OxlCodeValue(OXL_CODE_FEATURE_NOT_SUPPORTED);

// The PHY goes in at address 0, where the tests find it again with phys->at(0). Call this before
// the adapter is opened, as each test here does.
sim::Phy& copperPhy(sim::ZorbeModel& m, UINT32 id = kTnPhyId) { return m.addPhy(0, id); }

class ZorbeLinkPaths : public ZorbeModeTest {
 protected:
  // An EXPECT, because a function that returns a value cannot use ASSERT. A failed open therefore
  // still returns, and the caller has to check the handle for null itself.
  OXL_ADAPTER_HANDLE openWith(const sim::ZorbeAdapter& a, UINT32 flags = 0) {
    OXL_ADAPTER_HANDLE h = open(a, flags);
    EXPECT_NE(h, nullptr);
    return h;
  }
};

// Writes go through the library and are looked up in the PHY model, so a wrong device or register
// number shows even when the library's own read and write agree with each other.
TEST_P(ZorbeLinkPaths, PhyRegistersReachTheirDeviceAndOutOfFieldArgumentsAreRefused) {
  sim::ZorbeAdapter a = addZorbe(kQxc);
  copperPhy(*a.model);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openWith(a);
  ASSERT_NE(h, nullptr);
  sim::Phy& phy = *a.model->phys->at(0);
  UINT32 id = 0;
  ASSERT_EQ(OxlGetPhyId(h, &id), 0u);
  // The low four bits are masked out, so only the upper 28 bits of the identifier have to agree.
  EXPECT_EQ(id & 0xFFFFFFF0, kTnPhyId & 0xFFFFFFF0);

  ASSERT_EQ(OxlWritePhyRegister16Ex(h, 7, 0xC400, 0xBEEF), 0u);
  EXPECT_EQ(phy.mmd(7, 0xC400), 0xBEEF);
  // The call without a device number goes to device 1, as the lookup in the model shows.
  ASSERT_EQ(OxlWritePhyRegister16(h, 0xC401, 0x1234), 0u);
  EXPECT_EQ(phy.mmd(1, 0xC401), 0x1234);
  UINT16 value = 0;
  ASSERT_EQ(OxlReadPhyRegister16Ex(h, 7, 0xC400, &value), 0u);
  EXPECT_EQ(value, 0xBEEF);

  // A device or register outside the frame's fields never reaches the bus.
  struct Case {
    UINT32 device;
    OXL_REGISTER reg;
  };
  // Devices run from 0 to 31 and registers from 0 to 0xFFFF. The first two cases are each one past
  // a limit with the other argument valid, so each bound is tested alone; the third breaks both.
  for (const Case& c : {Case{32, 0}, Case{1, 0x10000}, Case{0xFFFFFFFF, 0xFFFFFFFF}}) {
    // The count of bus commands is taken before the two calls. If it is the same afterwards, the
    // arguments were refused before any frame went out, not answered with an error by the bus.
    const unsigned commands = a.model->mdio->commands;
    EXPECT_EQ(OxlReadPhyRegister16Ex(h, c.device, c.reg, &value), 1u) << c.device;
    EXPECT_EQ(OxlWritePhyRegister16Ex(h, c.device, c.reg, 0x5555), 1u) << c.device;
    EXPECT_EQ(a.model->mdio->commands, commands) << c.device;
  }
  // The highest device and register together are still valid, which catches a bound that is one
  // too strict.
  EXPECT_EQ(OxlWritePhyRegister16Ex(h, 31, 0xFFFF, 0x4321), 0u);
  EXPECT_EQ(phy.mmd(31, 0xFFFF), 0x4321);

  // A refused address must leave the old one, 0, in place. This comes last because the PHY model
  // sits at address 0 and the test ends with the address at 31.
  EXPECT_EQ(OxlSetPhyAddress(h, 32), 1u);
  EXPECT_EQ(OxlGetPhyAddress(h), 0u);
  EXPECT_EQ(OxlSetPhyAddress(h, 31), 0u);
  EXPECT_EQ(OxlGetPhyAddress(h), 31u);
}

TEST_P(ZorbeLinkPaths, PhyResetAndFirmwareVersionAnswerByWhatTheLayerHas) {
  sim::ZorbeAdapter copper = addZorbe(kQxc);
  copperPhy(*copper.model);
  sim::ZorbeAdapter none = addZorbe(kQxb);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE c = openWith(copper);
  OXL_ADAPTER_HANDLE n = openWith(none);
  ASSERT_TRUE(c != nullptr && n != nullptr);
  // qxc installs no PHY reset.
  EXPECT_EQ(OxlResetPhy(c), kNotImplemented);
  // The refused reset must not leave this flag raised in the PHY layer.
  EXPECT_EQ(hw(c)->phy.reset_if_overtemp, FALSE);
  UINT16 version = 0;
  // An adapter without a PHY answers with a code of its own, so the caller can tell it from a
  // version of 0.
  EXPECT_EQ(OxlGetPhyFirmwareVersion(n, &version), OxlCodeValue(OXL_CODE_FEATURE_NOT_ENABLED));
}

TEST_P(ZorbeLinkPaths, PauseTimeChangesOnlyTheCurrentQueuesHalf) {
  sim::ZorbeAdapter a = addZorbe(kQxb);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openWith(a);
  ASSERT_NE(h, nullptr);
  a.model->registers.set(kFcttv + 4, 0x11112222);
  OXL_ZORBE_INTERFACE* zorbe = _OxlZorbeInterface(h);
  // The queue is set in the interface directly. Queue 3 selects the second register (3 / 2 = 1, so
  // offset 4) and, being odd, its upper half, which reads 0x1111.
  zorbe->CurrentTxQueue = 3;
  UINT32 pause = 0;
  ASSERT_EQ(OxlGetFlowControlPauseTime(h, &pause), 0u);
  EXPECT_EQ(pause, 0x1111u);
  // The argument is wider than the 16-bit field: of 0x1234ABCD only 0xABCD is stored, and queue
  // 2's 0x2222 in the lower half must survive the write.
  ASSERT_EQ(OxlSetFlowControlPauseTime(h, 0x1234ABCD), 0u);
  EXPECT_EQ(a.model->registers.value(kFcttv + 4), 0xABCD2222u);
  zorbe->CurrentTxQueue = 2;
  ASSERT_EQ(OxlGetFlowControlPauseTime(h, &pause), 0u);
  EXPECT_EQ(pause, 0x2222u);
  ASSERT_EQ(OxlSetFlowControlPauseTime(h, 0x0042), 0u);
  EXPECT_EQ(a.model->registers.value(kFcttv + 4), 0xABCD0042u);
  // The register of queues 0 and 1 stays at 0, so the offset was taken from the queue number in
  // both writes.
  EXPECT_EQ(a.model->registers.value(kFcttv), 0u);
  EXPECT_EQ(OxlGetFlowControlPauseTime(h, nullptr), 1u);
}

TEST_P(ZorbeLinkPaths, APhyResetIsBlockedOnlyWithTheVetoFlagAndTheManageabilityBit) {
  struct Case {
    UINT16 id;
    UINT32 flags;
    UINT32 mmngc;
    BOOLEAN blocked;
  };
  // Flag 0x10 and bit 0 of the register are both needed. 0xFFFFFFFE sets all bits but that one and
  // must not block, and a different init flag must not stand in for 0x10.
  const Case cases[] = {{kQxb, 0x10, 1, TRUE},  {kQxb, 0x10, 0, FALSE}, {kQxb, 0, 1, FALSE},
                        {kQxd, 0x10, 1, TRUE},  {kQxc, 0x10, 0xFFFFFFFE, FALSE},
                        {kQxb, ZORBE_INIT_COMMAND_REGISTER, 1, FALSE}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) adapters.push_back(addZorbe(c.id));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < adapters.size(); ++i) {
    OXL_ADAPTER_HANDLE h = openWith(adapters[i], cases[i].flags);
    ASSERT_NE(h, nullptr);
    // The register is set after the open, so the answer has to come from a read made at the time
    // of the call.
    adapters[i].model->registers.set(sim::kZorbeMmngc, cases[i].mmngc);
    EXPECT_EQ(OxlCheckIfPhyResetIsBlocked(h), cases[i].blocked) << i;
  }
  // qxa has no such slot.
  sim::ZorbeAdapter qxa = addZorbe(kQxa);
  // Opened with flag 0x10 as well, so the missing slot comes from the generation and not from the
  // flags.
  OXL_ADAPTER_HANDLE h = openWith(qxa, 0x10);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->NdiFunctions.OxlFuncCheckIfPhyResetIsBlocked, nullptr);
}

// Each case sets the cause register, the pins and the link register before one call. The layer's
// multispeed flag decides whether pins and link count at all.
TEST_P(ZorbeLinkPaths, ALinkChangeIsEicrsBitOrAMultispeedModuleLosingItsLink) {
  struct Case {
    const char* what;
    UINT32 eicr;
    bool multispeed;
    UINT32 pins;
    UINT32 links;
    BOOLEAN changed;
  };
  // Bit 20 of the cause register is enough alone. Otherwise a change needs a multispeed module,
  // pin bit 0 clear and link bit 30 clear; the last two cases each break one of these. The second
  // case sets all causes except bit 20.
  const Case cases[] = {
      {"the link-status change", 1u << 20, false, 0, 1u << 30, TRUE},
      {"another cause", ~(1u << 20), false, 0, 0, FALSE},
      {"multispeed, no link", 0, true, 0, 0, TRUE},
      {"multispeed with a link", 0, true, 0, 1u << 30, FALSE},
      {"multispeed, module signal set", 0, true, 1, 0, FALSE},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (size_t i = 0; i < std::size(cases); ++i) adapters.push_back(addZorbe(kQxb));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < adapters.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE h = openWith(adapters[i]);
    ASSERT_NE(h, nullptr);
    // Set straight in the layer, since no module is plugged in that would make it multispeed.
    hw(h)->phy.multispeed_fiber = c.multispeed ? TRUE : FALSE;
    sim::NicRegisters& r = adapters[i].model->registers;
    r.set(0x00800, c.eicr);
    r.set(sim::kZorbeEsdp, c.pins);
    r.set(sim::kZorbeLinks, c.links);
    EXPECT_EQ(OxlHasLinkChanged(h), c.changed);
  }
}

TEST_P(ZorbeLinkPaths, MediaAndModuleTypesMapOntoTheLibrarysTypes) {
  struct Media {
    UINT16 id;
    OXL_MEDIA_TYPE media;
  };
  const Media media[] = {
      {ZORBE_QXA_BACKPLANE_DEVICE_IDS[1], OXL_MEDIA_TYPE_INTERNAL_SERDES},
      {ZORBE_QXA_FIBER_DEVICE_IDS[0], OXL_MEDIA_TYPE_FIBER},
      {ZORBE_QXA_CX4_DEVICE_IDS[0], OXL_MEDIA_TYPE_FIBER},
      {ZORBE_QXA_COPPER_DEVICE_IDS[0], OXL_MEDIA_TYPE_COPPER},
      {ZORBE_QXB_FIBER_LCO_DEVICE_ID, OXL_MEDIA_TYPE_FIBER},
      {ZORBE_BYPASS_DEVICE_IDS[0], OXL_MEDIA_TYPE_FIBER},
      {ZORBE_DEV_ID_QXB_QSFP, OXL_MEDIA_TYPE_QSFP},
      {kQxc, OXL_MEDIA_TYPE_COPPER},
  };
  struct Sfp {
    zorbe_sfp_type layer;
    OXL_SFP_TYPE sfp;
  };
  const Sfp sfps[] = {
      {zorbe_sfp_type_da_cu, OXL_SFP_TYPE_CU},           {zorbe_sfp_type_da_act_lmt_core1, OXL_SFP_TYPE_CU},
      {zorbe_sfp_type_1g_cu_core0, OXL_SFP_TYPE_CU},     {zorbe_sfp_type_sr, OXL_SFP_TYPE_FIBER},
      {zorbe_sfp_type_srlr_core1, OXL_SFP_TYPE_FIBER},   {zorbe_sfp_type_1g_lx_core1, OXL_SFP_TYPE_FIBER},
      {zorbe_sfp_type_er_core0, OXL_SFP_TYPE_FIBER},     {zorbe_sfp_type_not_present, OXL_SFP_TYPE_NOT_PRESENT},
      {zorbe_sfp_type_unknown, OXL_SFP_TYPE_UNKNOWN},    {static_cast<zorbe_sfp_type>(17), OXL_SFP_TYPE_UNKNOWN},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Media& m : media) adapters.push_back(addZorbe(m.id));
  ASSERT_EQ(startInMode(), 0u);
  // Declared outside the loop because the module checks further down reuse the adapter opened
  // last, the kQxc one.
  OXL_ADAPTER_HANDLE h = nullptr;
  for (size_t i = 0; i < adapters.size(); ++i) {
    h = openWith(adapters[i]);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(OxlGetMediaType(h), media[i].media) << std::hex << media[i].id;
  }
  // The layer's module type is overwritten in place, so only the mapping is tested and no module
  // has to be simulated. The value 17, cast from a plain number, has to come out as unknown.
  for (const Sfp& s : sfps) {
    hw(h)->phy.sfp_type = s.layer;
    EXPECT_EQ(OxlGetSfpType(h), s.sfp) << s.layer;
  }
  // No module: no physical layer.
  hw(h)->phy.sfp_type = zorbe_sfp_type_not_present;
  // Filled with ones first, so the 0 expected below must have been written by the call.
  OXL_PHYSICAL_LAYER_TYPE layer = static_cast<OXL_PHYSICAL_LAYER_TYPE>(0xFFFF);
  EXPECT_EQ(OxlGetSupportedPhysicalLayerType(h, &layer), 0u);
  EXPECT_EQ(layer, 0u);
}

TEST_P(ZorbeLinkPaths, PagedAnalogAccessSelectsThePageUnderTheSemaphore) {
  sim::ZorbeAdapter qxb = addZorbe(kQxb);
  sim::ZorbeAdapter qxa = addZorbe(kQxa);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE b = openWith(qxb);
  OXL_ADAPTER_HANDLE a = openWith(qxa);
  ASSERT_TRUE(b != nullptr && a != nullptr);
  ASSERT_EQ(OxlWriteAnalogReg8(b, 13, 0x20, 0x5A), 0u);
  EXPECT_EQ(qxb.loopbacks->analog(13, 0x20), 0x5A);
  // The same register on another page. It moves the page selection away from 13, so the read that
  // follows gives 0x5A only if it selects its page again; a stale selection would give 0x77.
  ASSERT_EQ(OxlWriteAnalogReg8(b, 4, 0x20, 0x77), 0u);
  UINT8 value = 0;
  ASSERT_EQ(OxlReadAnalogReg8(b, 13, 0x20, &value), 0u);
  EXPECT_EQ(value, 0x5A);
  // Page 15 is refused with 1, and the semaphore must be free afterwards, as an access that kept
  // it would block later ones.
  EXPECT_EQ(OxlWriteAnalogReg8(b, 15, 0x20, 1), 1u);
  EXPECT_EQ(qxb.model->swFwSync->software(), 0u);
  // The firmware holding the analog resource: its code as it comes.
  qxb.model->swFwSync->firmwareHolds({machine.clock().now(), sim::FirmwareHold::kForever, 0x8});
  // The hold begins at the current time, so the clock moves on a little to have the firmware
  // holding the resource when the read asks for it.
  machine.clock().advanceBy(sim::kMicrosecond);
  EXPECT_EQ(OxlReadAnalogReg8(b, 4, 0x20, &value), static_cast<OXL_STATUS>(ZORBE_ERR_SWFW_SYNC));
  // qxa has no pages.
  ASSERT_EQ(OxlWriteAnalogReg8(a, 9, 0x24, 0x03), 0u);
  EXPECT_EQ(qxa.model->analog[0x24], 0x03);
}

// Each listed mode is set and read back, so two modes that wrote the same fields would show up as
// a wrong number.
TEST_P(ZorbeLinkPaths, EveryLinkModeSelectedIsTheModeReadBackOnEachGeneration) {
  struct Generation {
    UINT16 id;
    std::vector<UINT32> modes;
  };
  const Generation generations[] = {
      {kQxa, {6, 7, 8, 9, 10, 11, 12, 13}},
      {kQxb, {6, 7, 22, 23, 24, 25, 14, 15, 16, 17, 18, 19, 20, 21, 12}},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Generation& g : generations) adapters.push_back(addZorbe(g.id));
  sim::ZorbeAdapter qxc = addZorbe(kQxc);
  ASSERT_EQ(startInMode(), 0u);
  std::vector<OXL_ADAPTER_HANDLE> handles;
  for (size_t i = 0; i < adapters.size(); ++i) {
    OXL_ADAPTER_HANDLE h = openWith(adapters[i]);
    ASSERT_NE(h, nullptr);
    handles.push_back(h);
    const std::vector<UINT32>& modes = generations[i].modes;
    std::vector<OXL_LINK_MODE> listed(modes.size());
    UINT32 count = static_cast<UINT32>(modes.size());
    ASSERT_EQ(OxlGetSupportedLinkModes(h, listed.data(), &count), 0u);
    // The whole list is compared, so the order the library gives the modes in counts too.
    EXPECT_EQ(listed, modes);
    for (UINT32 mode : modes) {
      EXPECT_EQ(OxlSetLinkMode(h, mode), 0u) << mode;
      EXPECT_EQ(OxlGetLinkMode(h), mode) << std::hex << generations[i].id << " mode " << std::dec << mode;
    }
  }
  EXPECT_STREQ(OxlGetLinkModeString(9), "KX/KX4 1g/10g with Clause 37 1gb AN ");
  EXPECT_STREQ(OxlGetLinkModeString(21), "KR/KX4/KX/SGMII 100mb/1gb/10gb");
  // The fields themselves, from a cleared AUTOC.
  OXL_ADAPTER_HANDLE b = handles[1];
  struct Fields {
    UINT32 mode;
    UINT32 autoc;  // bits 7-9 and 13-15
    UINT32 serial;
  };
  // The mask 0xE380 covers bits 13-15 and 7-9. Mode 19 gives 0x8280: link mode 4 (bit 15) with
  // bits 9 and 7. Mode 16 gives 0x6000, link mode 3, with serial selection 2; mode 23 gives
  // 0xA000, link mode 5, with serial selection 3.
  const Fields fields[] = {{19, 0x8280, 0}, {16, 0x6000, 2}, {23, 0xA000, 3}};
  for (const Fields& f : fields) {
    // With this flag down, the next selection takes the register as its new starting value.
    // Without the reset, each round would build on the value saved earlier and the cleared AUTOC
    // would not count.
    hw(b)->mac.orig_link_settings_stored = FALSE;
    adapters[1].model->registers.set(kAutoc, 0);
    // The serial field starts at 3, so modes 19 and 16 have to overwrite it to reach 0 and 2.
    adapters[1].model->registers.set(kAutoc2, 0x30000);
    ASSERT_EQ(_OxlZorbeSetLinkMode(b, f.mode), 0u);
    EXPECT_EQ(adapters[1].model->registers.value(kAutoc) & 0xE380, f.autoc) << f.mode;
    EXPECT_EQ(adapters[1].model->registers.value(kAutoc2) >> 16 & 3, f.serial) << f.mode;
  }
  // A second selection starts from the saved value, not from the register.
  adapters[1].model->registers.set(kAutoc, 0x0200);
  // The flag was not cleared again, so the value saved in the last round, an AUTOC of 0, is the
  // base. Bit 9, planted in the register just before, must therefore be gone.
  ASSERT_EQ(_OxlZorbeSetLinkMode(b, 6), 0u);
  EXPECT_EQ(adapters[1].model->registers.value(kAutoc) & 0x0200, 0u);
  EXPECT_EQ(OxlGetLinkMode(b), 6u);

  OXL_ADAPTER_HANDLE c = openWith(qxc);
  ASSERT_NE(c, nullptr);
  UINT32 count = 15;
  OXL_LINK_MODE modes[15] = {};
  // A refusal also sets the count from 15 to 0, so a caller that looks only at the count finds no
  // modes.
  EXPECT_EQ(_OxlZorbeGetSupportedLinkMode(c, modes, &count), kFeatureNotSupported);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(OxlSetLinkMode(c, 16), kFeatureNotSupported);
}

TEST_P(ZorbeLinkPaths, LinkResetRefusesSpeedsTheAdapterLacksButKeepsTheSettings) {
  sim::ZorbeAdapter a = addZorbe(kQxc);
  copperPhy(*a.model);
  sim::ZorbeAdapter slow = addZorbe(kQxa);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openWith(a);
  ASSERT_NE(h, nullptr);
  OXL_LINK_SETTINGS defaults{};
  ASSERT_EQ(OxlGetLinkSettings(h, &defaults), 0u);
  EXPECT_EQ(defaults.Size, 28u);
  EXPECT_EQ(defaults.AutoNegEnabled, TRUE);
  EXPECT_EQ(defaults.AutoNegAdvertisedSpeedDuplex, 0xA8u);
  EXPECT_EQ(defaults.ForcedSpeedDuplex, OXL_SPEED_DUPLEX_INVALID);
  EXPECT_EQ(defaults.LoopbackMode, OXL_LOOPBACK_MODE_NONE);
  OXL_SPEED_DUPLEX capabilities{};
  ASSERT_EQ(OxlGetLinkCapabilities(h, &capabilities), 0u);
  EXPECT_EQ(capabilities, 0xA8u);

  struct Case {
    BOOLEAN autoneg;
    UINT32 advertised;
    UINT32 forced;
    OXL_STATUS status;
  };
  // Every bit asked for must be among the capabilities, 0xA8 (0x80, 0x20 and 0x08). 0x82 fails for
  // its bit 0x02 although 0x80 is fine, while 0xA0 passes with two speeds. Only the field that
  // AutoNegEnabled selects is judged; the other holds 0xFFFF.
  const Case cases[] = {{TRUE, 0x82, 0xFFFF, 1}, {TRUE, 0x80, 0xFFFF, 0}, {FALSE, 0xFFFF, 0x200, 1},
                        {FALSE, 0xFFFF, 0x20, 0}, {FALSE, 0xFFFF, 0xA0, 0}};
  for (const Case& c : cases) {
    OXL_LINK_SETTINGS s = defaults;
    s.AutoNegEnabled = c.autoneg;
    s.AutoNegAdvertisedSpeedDuplex = static_cast<OXL_SPEED_DUPLEX>(c.advertised);
    s.ForcedSpeedDuplex = static_cast<OXL_SPEED_DUPLEX>(c.forced);
    OXL_LINK_STATE state{};
    EXPECT_EQ(OxlResetLink(h, &s, &state), c.status) << std::hex << c.advertised << " " << c.forced;
    // The state starts zeroed, so its size is filled in by the call, in the refused cases too.
    EXPECT_EQ(state.Size, 28u);
    OXL_LINK_SETTINGS stored{};
    // The settings are read back after refused resets as well: what was asked for is stored
    // whether or not it could be applied.
    ASSERT_EQ(OxlGetLinkSettings(h, &stored), 0u);
    EXPECT_EQ(stored.ForcedSpeedDuplex, s.ForcedSpeedDuplex);
    EXPECT_EQ(stored.AutoNegAdvertisedSpeedDuplex, s.AutoNegAdvertisedSpeedDuplex);
  }

  // The first generation takes at least 150 ms for a link reset.
  OXL_ADAPTER_HANDLE q = openWith(slow);
  ASSERT_NE(q, nullptr);
  const uint64_t start = machine.clock().now();
  // The status does not matter here, only the time that passes on the simulated clock. Null
  // settings and a null state are both accepted.
  OxlResetLink(q, nullptr, nullptr);
  EXPECT_GE(machine.clock().now() - start, 150 * sim::kMillisecond);
}

// Mended: a capability query the layer failed answered 0 with no speeds.
TEST_P(ZorbeLinkPaths, CapabilitiesTheLayerCannotGiveAreAFailure) {
  sim::ZorbeAdapter odd = addZorbe(ZORBE_QXA_FIBER_DEVICE_IDS[0]);
  // Link mode 101: no speed set on the first generation.
  odd.model->registers.set(kAutoc, 5u << 13);
  sim::ZorbeAdapter empty = addZorbe(kQxc);
  copperPhy(*empty.model);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE o = openWith(odd);
  OXL_ADAPTER_HANDLE e = openWith(empty);
  ASSERT_TRUE(o != nullptr && e != nullptr);
  // A planted value: if it is still there after the failure, the output was left alone and cannot
  // be taken for a set of speeds.
  OXL_SPEED_DUPLEX capabilities = static_cast<OXL_SPEED_DUPLEX>(0x5555);
  EXPECT_EQ(OxlGetLinkCapabilities(o, &capabilities), OxlCodeValue(OXL_CODE_HARDWARE_FAILURE));
  EXPECT_EQ(capabilities, 0x5555u);
  ASSERT_EQ(OxlGetLinkCapabilities(e, &capabilities), 0u);
  EXPECT_EQ(capabilities, 0xA8u);
  capabilities = static_cast<OXL_SPEED_DUPLEX>(0x5555);
  // With the layer's function taken away the answer is "not implemented", distinct from the
  // hardware failure of a function that ran and failed. The output stays untouched here too.
  hw(e)->mac.ops.get_link_capabilities = nullptr;
  EXPECT_EQ(OxlGetLinkCapabilities(e, &capabilities), kNotImplemented);
  EXPECT_EQ(capabilities, 0x5555u);
}

// The adapter without a PHY shows the loopback in a MAC register, the copper one in its PHY. Each
// is switched on and off, since a bit left set would keep the line looped.
TEST_P(ZorbeLinkPaths, LineLoopbackSetsItsBitOrThePhysPhyXsLoopback) {
  sim::ZorbeAdapter plain = addZorbe(kQxb);
  sim::ZorbeAdapter copper = addZorbe(ZORBE_QXB_COPPER_DEVICE_IDS[0]);
  copperPhy(*copper.model);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE p = openWith(plain);
  OXL_ADAPTER_HANDLE c = openWith(copper);
  ASSERT_TRUE(p != nullptr && c != nullptr);
  ASSERT_EQ(OxlSetLineLoopback(p, TRUE), 0u);
  EXPECT_EQ(plain.model->registers.value(sim::kZorbeLineLoopback), 1u << 11);
  ASSERT_EQ(OxlSetLineLoopback(p, FALSE), 0u);
  EXPECT_EQ(plain.model->registers.value(sim::kZorbeLineLoopback), 0u);
  // Not while the MAC loops back.
  plain.model->registers.set(kHlreg0, kMacLoopback);
  // The request is refused and the line loopback bit stays clear, so the two loopbacks are not on
  // together.
  EXPECT_EQ(OxlSetLineLoopback(p, TRUE), kNotImplemented);
  EXPECT_EQ(plain.model->registers.value(sim::kZorbeLineLoopback), 0u);

  ASSERT_EQ(OxlSetLineLoopback(c, TRUE), 0u);
  // On copper the loopback is bit 14 of register 0 in PHY device 4.
  EXPECT_EQ(copper.model->phys->at(0)->mmd(4, 0), 1u << 14);
  ASSERT_EQ(OxlSetLineLoopback(c, FALSE), 0u);
  EXPECT_EQ(copper.model->phys->at(0)->mmd(4, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbeLinkPaths, OXL_ALL_MODES);

// ---- Loopback modes on the rings

class ZorbeLoopbacks : public ZorbeRingsTest {
 protected:
  // Opened in driver mode, queue 0 each way running, no loopback yet.
  OXL_ADAPTER_HANDLE startUnits(const sim::ZorbeAdapter& a) {
    // Add the adapter and its PHY before calling this. A test may call it several times, once for
    // each adapter, so startInMode is repeated too. A failed start or open returns null; a failed
    // queue or unit call is only recorded and the handle still comes back.
    if (startInMode() != 0u) return nullptr;
    OXL_ADAPTER_HANDLE h = open(a, ZORBE_INIT_DRIVER);
    if (h == nullptr) return nullptr;
    EXPECT_EQ(OxlSetCurrentRxQueue(h, 0), 0u);
    EXPECT_EQ(OxlSetTransmitUnit(h, TRUE), 0u);
    EXPECT_EQ(OxlSetReceiveUnit(h, TRUE), 0u);
    return h;
  }
  static OXL_STATUS resetInto(OXL_ADAPTER_HANDLE h, OXL_LOOPBACK_MODE mode) {
    // Starts from the settings in force, so that only the loopback mode differs from the last
    // reset.
    OXL_LINK_SETTINGS s{};
    OxlGetLinkSettings(h, &s);
    s.LoopbackMode = mode;
    // Back to a link: the speeds the adapter has now.
    if (mode == OXL_LOOPBACK_MODE_NONE) {
      // A link reset refuses speeds the adapter lacks, and a link mode set since may have changed
      // them. The current capabilities therefore replace whichever speed field AutoNegEnabled
      // makes count.
      OXL_SPEED_DUPLEX capabilities{};
      OxlGetLinkCapabilities(h, &capabilities);
      (s.AutoNegEnabled ? s.AutoNegAdvertisedSpeedDuplex : s.ForcedSpeedDuplex) = capabilities;
    }
    return OxlResetLink(h, &s, nullptr);
  }
  static OXL_LOOPBACK_MODE shown(OXL_ADAPTER_HANDLE h) {
    // This is the mode the link state reports. Tests compare it with the mode recorded in the
    // interface, which is kept separately.
    OXL_LINK_STATE state{};
    EXPECT_EQ(OxlGetLinkState(h, &state), 0u);
    return state.LoopbackMode;
  }
  // Whether a frame sent comes back.
  bool comesBack(OXL_ADAPTER_HANDLE h, UINT8 number) {
    // The number goes into the frame's contents, so an earlier frame still in the ring cannot pass
    // for this one.
    std::vector<UINT8> frame = testFrame(100, number);
    EXPECT_EQ(OxlTransmitDataOnQueueAndConfirm(h, 0, frame.data(), 100, 100, nullptr), 0u);
    const Received got = receive(h);
    // A failed receive is a valid answer, no frame came back. A frame with the wrong bytes fails
    // the test at the comparison although the function then returns true.
    if (got.status != 0) return false;
    EXPECT_EQ(got.bytes, frame);
    return true;
  }
  // CORECTL writes (not reads) from `from` on.
  static std::vector<UINT32> analogWrites(const sim::ZorbeModel& m, size_t from) {
    std::vector<UINT32> out;
    // Bit 16 marks a read command, so those entries are dropped; the low 16 bits of the others
    // carry register and value.
    for (size_t i = from; i < m.coreWrites.size(); ++i)
      if ((m.coreWrites[i] & 0x10000) == 0) out.push_back(m.coreWrites[i] & 0xFFFF);
    return out;
  }
};

// Each case runs one full cycle on its own adapter: no loopback, loopback, none again. A frame is
// sent in every stage, so a mode that is only recorded but not in effect fails.
TEST_P(ZorbeLoopbacks, EachModeIsAppliedDetectedCarriesFramesAndIsReverted) {
  struct Case {
    const char* what;
    UINT16 id;
    UINT32 phy;  // 0: none
    OXL_LOOPBACK_MODE mode;
  };
  const Case cases[] = {
      {"qxa MAC", ZORBE_QXA_FIBER_DEVICE_IDS[0], 0, OXL_LOOPBACK_MODE_MAC},
      {"qxb MAC", kQxb, 0, OXL_LOOPBACK_MODE_MAC},
      {"qxc MAC", kQxc, kTnPhyId, OXL_LOOPBACK_MODE_MAC},
      {"qxd MAC", kQxd, kAqPhyId, OXL_LOOPBACK_MODE_MAC},
      {"qxc PHY", kQxc, kTnPhyId, OXL_LOOPBACK_MODE_PHY},
      {"qxd PHY", kQxd, kAqPhyId, OXL_LOOPBACK_MODE_PHY},
      {"qxa transceiver", ZORBE_QXA_FIBER_DEVICE_IDS[0], 0, OXL_LOOPBACK_MODE_TRANSCEIVER},
      {"qxb transceiver", ZORBE_QXB_SFP_DEVICE_ID, 0, OXL_LOOPBACK_MODE_TRANSCEIVER},
      {"qxc external", kQxc, kTnPhyId, OXL_LOOPBACK_MODE_EXTERNAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ZorbeAdapter a = addZorbe(c.id);
    if (c.phy != 0) copperPhy(*a.model, c.phy);
    OXL_ADAPTER_HANDLE h = startUnits(a);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(shown(h), OXL_LOOPBACK_MODE_NONE);
    EXPECT_FALSE(comesBack(h, 0));
    // Without loopback the frame went out on the wire, hence one entry. This is the base for the
    // two counts below.
    const size_t wire = a.rings->wire.size();
    EXPECT_EQ(wire, 1u);

    ASSERT_EQ(resetInto(h, c.mode), 0u);
    EXPECT_EQ(_OxlZorbeInterface(h)->LoopbackMode, c.mode);
    EXPECT_EQ(shown(h), c.mode);
    EXPECT_TRUE(comesBack(h, 1));
    EXPECT_TRUE(comesBack(h, 2));
    // The two looped frames came back without reaching the wire.
    EXPECT_EQ(a.rings->wire.size(), wire);

    ASSERT_EQ(resetInto(h, OXL_LOOPBACK_MODE_NONE), 0u);
    EXPECT_EQ(_OxlZorbeInterface(h)->LoopbackMode, OXL_LOOPBACK_MODE_NONE);
    EXPECT_EQ(shown(h), OXL_LOOPBACK_MODE_NONE);
    EXPECT_FALSE(comesBack(h, 3));
    // Frame 3 goes out again, so the loopback is really off and not just reported as off.
    EXPECT_EQ(a.rings->wire.size(), wire + 1);
    release(h);
  }
}

// Mended: a copper loopback asked before anything identified the PHY was
// not applied, and the reset answered 0.
TEST_P(ZorbeLoopbacks, ACopperLoopbackAskedFirstIdentifiesThePhy) {
  struct Case {
    const char* what;
    UINT16 id;
    UINT32 phy;
    OXL_LOOPBACK_MODE mode;
    UINT8 device;  // the PHY register the loopback sets
    UINT16 reg;
    UINT16 bit;
  };
  const Case cases[] = {
      {"qxc PHY", kQxc, kTnPhyId, OXL_LOOPBACK_MODE_PHY, 3, 0, 1u << 14},
      {"qxd PHY", kQxd, kAqPhyId, OXL_LOOPBACK_MODE_PHY, 3, 0, 1u << 14},
      {"qxc external", kQxc, kTnPhyId, OXL_LOOPBACK_MODE_EXTERNAL, 1, 0xE400, 0x8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ZorbeAdapter a = addZorbe(c.id);
    sim::Phy& phy = copperPhy(*a.model, c.phy);
    OXL_ADAPTER_HANDLE h = startUnits(a);
    ASSERT_NE(h, nullptr);
    // The precondition of the test: nothing may identify the PHY before the reset. Calling shown()
    // here would, so the loopback mode is not asked for first.
    ASSERT_EQ(hw(h)->phy.type, zorbe_phy_unknown);
    ASSERT_EQ(resetInto(h, c.mode), 0u);
    // Only the loopback's own bit is compared, since the register may hold other bits.
    EXPECT_EQ(phy.mmd(c.device, c.reg) & c.bit, c.bit);
    EXPECT_EQ(_OxlZorbeInterface(h)->LoopbackMode, c.mode);
    EXPECT_TRUE(comesBack(h, 1));
    release(h);
  }
}

TEST_P(ZorbeLoopbacks, QxbKeepsTheLinkModeItSetsThroughThePipelineReset) {
  sim::ZorbeAdapter a = addZorbe(ZORBE_QXB_SFP_DEVICE_ID);
  OXL_ADAPTER_HANDLE h = startUnits(a);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OxlSetLinkMode(h, 17), 0u);
  // Counted before the reset, to prove that a pipeline reset happened in it. Otherwise the link
  // mode checked next would not have been put to the test.
  const UINT32 before = a.model->pipelineResets;
  ASSERT_EQ(resetInto(h, OXL_LOOPBACK_MODE_TRANSCEIVER), 0u);
  EXPECT_GT(a.model->pipelineResets, before);
  // Link mode 3 in bits 13-15 is what the mode set above selects, and it has to outlast the
  // pipeline reset.
  EXPECT_EQ(a.model->registers.value(kAutoc) >> 13 & 7, 3u);
  // Goes from one loopback straight into another, with no reset to a plain link in between.
  ASSERT_EQ(resetInto(h, OXL_LOOPBACK_MODE_MAC), 0u);
  // Link mode 001 unless 1 Gb/s is forced.
  const UINT32 lms = h->LinkSettings.ForcedSpeedDuplex == OXL_SPEED_DUPLEX_1000_FULL ? 0 : 1;
  EXPECT_EQ(a.model->registers.value(kAutoc) >> 13 & 7, lms);
  EXPECT_EQ(a.model->registers.value(kAutoc) & 1, 1u);
  ASSERT_EQ(resetInto(h, OXL_LOOPBACK_MODE_NONE), 0u);
  EXPECT_EQ(a.model->registers.value(kAutoc) & 1, 0u);
  // The MAC loopback changed the link mode field, so mode 17 has to be restored and not just the
  // loopback bit cleared.
  EXPECT_EQ(OxlGetLinkMode(h), 17u);
}

TEST_P(ZorbeLoopbacks, TheCopperExternalLoopbackWaitsForThePhyToLeaveIt) {
  sim::ZorbeAdapter a = addZorbe(kQxc);
  copperPhy(*a.model);
  OXL_ADAPTER_HANDLE h = startUnits(a);
  ASSERT_NE(h, nullptr);
  sim::Phy& phy = *a.model->phys->at(0);
  // The link state identifies the PHY, which the copper loopbacks need.
  EXPECT_EQ(shown(h), OXL_LOOPBACK_MODE_NONE);
  ASSERT_EQ(resetInto(h, OXL_LOOPBACK_MODE_EXTERNAL), 0u);
  EXPECT_EQ(phy.mmd(1, 0xE400), 0x8000);
  // Bits 9-13 of this register read 4 while the loopback is on and 2 once it is reverted, so the
  // revert has to write a value back and not simply clear the field.
  EXPECT_EQ(phy.mmd(7, 0xC810) >> 9 & 0x1F, 4);
  const uint64_t start = machine.clock().now();
  ASSERT_EQ(resetInto(h, OXL_LOOPBACK_MODE_NONE), 0u);
  // At least two seconds pass on the simulated clock, so the test itself does not wait.
  EXPECT_GE(machine.clock().now() - start, 2000 * sim::kMillisecond);
  EXPECT_EQ(phy.mmd(1, 0xE400), 0);
  EXPECT_EQ(phy.mmd(7, 0xC810) >> 9 & 0x1F, 2);
}

TEST_P(ZorbeLoopbacks, TheFiberExternalLoopbackWritesTheAnalogSettingsInOrder) {
  sim::ZorbeAdapter sfp = addZorbe(ZORBE_QXB_SFP_DEVICE_ID);
  // The layer asked for below depends on a module: with none present there would be no physical
  // layer.
  sfp.model->plugModule({0x03, 0x10, 0, 0, {0x02, 0x5A, 0x45}});
  sim::ZorbeAdapter xaui = addZorbe(ZORBE_QXB_XAUI_DEVICE_ID);
  sim::ZorbeAdapter qxd = addZorbe(kQxd);
  OXL_ADAPTER_HANDLE h = startUnits(sfp);
  ASSERT_NE(h, nullptr);
  // SFI: a 10-gigabit serial link mode.
  ASSERT_EQ(OxlSetLinkMode(h, 16), 0u);
  OXL_PHYSICAL_LAYER_TYPE layer{};
  ASSERT_EQ(OxlGetSupportedPhysicalLayerType(h, &layer), 0u);
  // Asserted because the analog sequence below is expected only on this layer; on another one the
  // comparison would say nothing.
  ASSERT_EQ(layer, 0x40u);

  // The high byte is the register, the low byte the value. A write to register 0x01 selects the
  // page: 0x0107 followed by 0x0340 puts 0x40 into register 0x03 of page 7, which is read back
  // below. The order matters because each write lands on the page selected last.
  const std::vector<UINT32> apply = {
      0x0104, 0x7900, 0x82FC, 0x0107, 0x0340, 0x0700, 0x0B20, 0x0F20, 0x1320, 0x1720, 0x1B00, 0x1F20,
      0x2320, 0x2700, 0x2B20, 0x2F20, 0x3320, 0x3720, 0x3B20, 0x010D, 0x0208, 0x0508, 0x0808, 0x0B08,
      0x0E08, 0x1108, 0x1408, 0x1708, 0x1A08, 0x1D08, 0x2010, 0x2318, 0x2618, 0x2918};
  // The same registers in the same order. On pages 7 and 13 each value is the applied one with bit
  // 7 set, as in 0x0340 and 0x03C0; on page 4 the values differ otherwise.
  const std::vector<UINT32> revert = {
      0x0104, 0x7934, 0x8218, 0x0107, 0x03C0, 0x0780, 0x0BA0, 0x0FA0, 0x13A0, 0x17A0, 0x1B80, 0x1FA0,
      0x23A0, 0x2780, 0x2BA0, 0x2FA0, 0x33A0, 0x37A0, 0x3BA0, 0x010D, 0x0288, 0x0588, 0x0888, 0x0B88,
      0x0E88, 0x1188, 0x1488, 0x1788, 0x1A88, 0x1D88, 0x2090, 0x2398, 0x2698, 0x2998};
  // Marks the end of the log so far, so that only writes made by the coming reset are compared.
  size_t mark = sfp.model->coreWrites.size();
  ASSERT_EQ(resetInto(h, OXL_LOOPBACK_MODE_EXTERNAL), 0u);
  std::vector<UINT32> writes = analogWrites(*sfp.model, mark);
  // Guards the next line, which steps back by the length of the sequence from the end of the log.
  ASSERT_GE(writes.size(), apply.size());
  // The sequence must be the last thing written. Writes before it in the reset are allowed.
  EXPECT_EQ(std::vector<UINT32>(writes.end() - static_cast<long>(apply.size()), writes.end()), apply);
  EXPECT_EQ(sfp.loopbacks->analog(7, 0x03), 0x40);
  EXPECT_EQ(shown(h), OXL_LOOPBACK_MODE_EXTERNAL);

  mark = sfp.model->coreWrites.size();
  ASSERT_EQ(resetInto(h, OXL_LOOPBACK_MODE_NONE), 0u);
  writes = analogWrites(*sfp.model, mark);
  // The revert may be followed by other writes of the same reset, so it is looked for anywhere,
  // but in one unbroken run.
  EXPECT_NE(std::search(writes.begin(), writes.end(), revert.begin(), revert.end()), writes.end());
  EXPECT_EQ(sfp.loopbacks->analog(7, 0x03), 0xC0);
  EXPECT_EQ(shown(h), OXL_LOOPBACK_MODE_NONE);
  EXPECT_EQ(sfp.model->swFwSync->software(), 0u);

  // XAUI: the mode alone; qxd: none of its own.
  OXL_ADAPTER_HANDLE x = open(xaui, ZORBE_INIT_DRIVER);
  ASSERT_NE(x, nullptr);
  mark = xaui.model->coreWrites.size();
  // Called directly and not through a link reset, so any analog write in the log would come from
  // the apply itself.
  EXPECT_EQ(_OxlZorbeApplyExternalLoopbackMode(x), 0u);
  EXPECT_EQ(_OxlZorbeInterface(x)->LoopbackMode, OXL_LOOPBACK_MODE_EXTERNAL);
  EXPECT_TRUE(analogWrites(*xaui.model, mark).empty());
  OXL_ADAPTER_HANDLE d = open(qxd, ZORBE_INIT_DRIVER);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(_OxlZorbeApplyExternalLoopbackMode(d), kNotImplemented);
  EXPECT_EQ(_OxlZorbeRevertExternalLoopbackMode(d), kNotImplemented);
}

TEST_P(ZorbeLoopbacks, AnApplyThatCannotTakeTheSemaphoreStillRecordsItsMode) {
  sim::ZorbeAdapter a = addZorbe(ZORBE_QXB_SFP_DEVICE_ID);
  OXL_ADAPTER_HANDLE h = startUnits(a);
  ASSERT_NE(h, nullptr);
  // The hold never ends, so both the apply and the revert below run into it.
  a.model->swFwSync->firmwareHolds({machine.clock().now(), sim::FirmwareHold::kForever, 0x8});
  machine.clock().advanceBy(sim::kMicrosecond);
  // The error is returned, yet the mode is already recorded; the recorded mode alone does not
  // prove that the hardware loops back.
  EXPECT_EQ(_OxlZorbeApplyTranscieverLoopbackMode(h), static_cast<OXL_STATUS>(ZORBE_ERR_SWFW_SYNC));
  EXPECT_EQ(_OxlZorbeInterface(h)->LoopbackMode, OXL_LOOPBACK_MODE_TRANSCEIVER);
  // The revert fails the same way and still clears the recorded mode.
  EXPECT_EQ(_OxlZorbeRevertLoopbackMode(h, OXL_LOOPBACK_MODE_TRANSCEIVER), static_cast<OXL_STATUS>(ZORBE_ERR_SWFW_SYNC));
  EXPECT_EQ(_OxlZorbeInterface(h)->LoopbackMode, OXL_LOOPBACK_MODE_NONE);
  EXPECT_EQ(_OxlZorbeApplyLoopbackMode(h, OXL_LOOPBACK_MODE_VSI), kNotImplemented);
}

// Two modes only, where the link tests run in OXL_ALL_MODES: startUnits opens its adapter with
// ZORBE_INIT_DRIVER.
INSTANTIATE_TEST_SUITE_P(Modes, ZorbeLoopbacks, testing::Values(Mode::Driver, Mode::DirectWithDriver), modeName);

}  // namespace
}  // namespace oxltest
