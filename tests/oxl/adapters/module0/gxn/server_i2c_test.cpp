// The server family's bit-banged two-wire master and what sits on it: byte
// transfers to the EMC thermal sensor (and their faults: no ACK, a held
// clock, a semaphore the firmware keeps), the qebd thermal records from the
// NVM's sensor block, EEE of qebd and qebe and the VMDq switch controls, on
// the hardware state of an opened adapter.
#include <iterator>
#include <vector>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_qeba.h"
#include "oxl/adapters/module0/gxn/gxn_qeba_i2c.h"
#include "tests/oxl/adapters/module0/server_nvm.h"

namespace oxltest {
namespace {

constexpr unsigned kQebb = 26, kQebc = 27, kQebd = 28, kQebe = 29;
constexpr uint64_t kMs = 1000 * 1000;

class ServerI2c : public GxnOneTest {
 protected:
  gxn_hw* openSensor(unsigned type = kQebd, std::vector<uint16_t> nvm = {}) {
    sim::GxnOptions o = gxnOf(type);
    o.emcSensor = true;
    o.server.nvm = std::move(nvm);
    return withOperations(hwOf(openWith(o)));
  }
  // The operations an open for traffic sets up (the PHY's among them), here
  // on a driverless open.
  static gxn_hw* withOperations(gxn_hw* hw) {
    EXPECT_EQ(gxn_setup_init_funcs(hw, true), GXN_SUCCESS);
    return hw;
  }
  sim::EmcSensor& emc() { return *d.twoWire->emc; }

  // One function per case, each with the sensor, all opened driverless: a
  // table's cases side by side (placed by their index).
  std::vector<gxn_hw*> openEach(std::vector<sim::GxnOptions> options) {
    for (size_t i = 0; i < options.size(); ++i) {
      options[i].bus = static_cast<uint8_t>(0x10 + i);  // the case's function number kept
      options[i].emcSensor = true;
      devices.push_back(addGxn(options[i]));
    }
    EXPECT_EQ(startIn(Mode::Driverless), 0u);
    std::vector<gxn_hw*> hws;
    for (const sim::GxnDevice& device : devices) {
      OXL_ADAPTER_HANDLE handle = openGxn(device);
      EXPECT_NE(handle, nullptr);
      hws.push_back(handle ? withOperations(hwOf(handle)) : nullptr);
    }
    return hws;
  }
  // Each case on a function of its own (optionsOf(case)), all opened first;
  // the body gets the case, its index and the function's hardware state.
  template <typename Case, size_t N, typename OptionsOf, typename Body>
  void forEachCase(const Case (&cases)[N], OptionsOf optionsOf, Body body) {
    std::vector<sim::GxnOptions> options;
    for (const Case& c : cases) options.push_back(optionsOf(c));
    const std::vector<gxn_hw*> hws = openEach(options);
    for (size_t n = 0; n < N; ++n) {
      SCOPED_TRACE(cases[n].what);
      body(cases[n], n, hws[n]);
    }
  }
  sim::NicRegisters& regsOf(size_t i) { return *devices[i].adapter.registers; }
  sim::EmcSensor& emcOf(size_t i) { return *devices[i].twoWire->emc; }
  std::vector<sim::GxnDevice> devices;
};

TEST_F(ServerI2c, BytesReachTheSensorAndComeBack) {
  gxn_hw* hw = openSensor();
  emc().setTemperature(2, 0x47);
  EXPECT_EQ(hw->phy.ops.write_i2c_byte(hw, 0x1A, GXN_EMC_ADDRESS, 0x5C), GXN_SUCCESS);
  EXPECT_EQ(emc().limit(2), 0x5C);
  UINT8 value = 0;
  EXPECT_EQ(hw->phy.ops.read_i2c_byte(hw, 0x23, GXN_EMC_ADDRESS, &value), GXN_SUCCESS);
  EXPECT_EQ(value, 0x47);
  EXPECT_EQ(hw->phy.ops.read_i2c_byte(hw, 0x1A, GXN_EMC_ADDRESS, &value), GXN_SUCCESS);
  EXPECT_EQ(value, 0x5C);
  // The bus is given back each time.
  EXPECT_EQ(d.server->swFwSync().software() & GXN_SWFW_PHY0_SM, 0u);
}

TEST_F(ServerI2c, FaultsFailWithTheirCodeAndRetryOnlyReads) {
  struct Case {
    const char* what;
    UINT8 address;
    uint64_t stretchNs;
    bool firmwareHolds;
    int32_t result;
    uint64_t readAtLeastMs, readAtMostMs;  // time the read takes
    uint64_t writeAtMostMs;
  };
  const Case cases[] = {
      // Nine tries, 100 ms after each failure.
      {"no device answers", 0xA4, 0, false, GXN_ERR_I2C, 900, 910, 1},
      {"the clock is held past the ACK polls", GXN_EMC_ADDRESS, 20 * 1000, false, GXN_ERR_I2C, 900, 910, 1},
      // The semaphore's own wait, then no retry.
      {"the firmware keeps the bus", GXN_EMC_ADDRESS, 0, true, GXN_ERR_SEMAPHORE, 0, 1100, 1100},
  };
  gxn_hw* hw = openSensor();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.i2cPins->clockStretchNs = c.stretchNs;
    if (c.firmwareHolds) {
      d.server->swFwSync().firmwareHolds({now(), sim::FirmwareHold::kForever, GXN_SWFW_PHY0_SM});
      machine.clock().advanceBy(sim::kMicrosecond);
    }
    const unsigned movedBefore = d.i2cPins->bytesRead;
    UINT8 value = 0xEE;
    uint64_t at = now();
    EXPECT_EQ(hw->phy.ops.read_i2c_byte(hw, 0x00, c.address, &value), c.result);
    EXPECT_GE(now() - at, c.readAtLeastMs * kMs);
    EXPECT_LE(now() - at, c.readAtMostMs * kMs);
    EXPECT_EQ(d.i2cPins->bytesRead, movedBefore);
    at = now();
    EXPECT_EQ(hw->phy.ops.write_i2c_byte(hw, 0x20, c.address, 0x11), c.result);
    EXPECT_LE(now() - at, c.writeAtMostMs * kMs);
    EXPECT_EQ(emc().limit(0), 0);
    if (!c.firmwareHolds) {
      EXPECT_EQ(d.server->swFwSync().software() & GXN_SWFW_PHY0_SM, 0u);
    }
  }
}

TEST_F(ServerI2c, ABusClearedAfterAFaultCarriesTheNextTransfer) {
  gxn_hw* hw = openSensor();
  d.i2cPins->clockStretchNs = 20 * 1000;
  EXPECT_EQ(hw->phy.ops.write_i2c_byte(hw, 0x20, GXN_EMC_ADDRESS, 0x33), GXN_ERR_I2C);
  d.i2cPins->clockStretchNs = 0;
  EXPECT_EQ(hw->phy.ops.write_i2c_byte(hw, 0x20, GXN_EMC_ADDRESS, 0x33), GXN_SUCCESS);
  EXPECT_EQ(emc().limit(0), 0x33);
}

// ---- Thermal sensors

constexpr uint16_t kBlock = 0x0100;
// A sensor word: high threshold, EMC index, location.
constexpr uint16_t sensorWord(uint8_t threshold, unsigned index, unsigned location) {
  return static_cast<uint16_t>(threshold | index << 8 | location << 10);
}
// The configuration word: sensor count, type, low-threshold delta.
constexpr uint16_t configWord(unsigned sensors, unsigned type = 0, unsigned delta = 5) {
  return static_cast<uint16_t>(sensors | type << 3 | delta << 6);
}

std::vector<uint16_t> thermalImage(uint16_t pointer, std::vector<uint16_t> block) {
  std::vector<std::pair<uint16_t, uint16_t>> set{{0x3E, pointer}};
  for (size_t i = 0; i < block.size(); ++i) set.emplace_back(static_cast<uint16_t>(kBlock + i), block[i]);
  return nvmImageOf(1024, set);
}

TEST_F(ServerI2c, ThermalBlocksOfOneTwoAndFourSensors) {
  struct Case {
    const char* what;
    std::vector<uint16_t> block;
    uint8_t limits[4];  // written to the EMC device per index
    gxn_thermal_diode_data records[3];
  };
  // Internal sensor: caution 0x6E (0x0810C), max-op 0x78 (0x08104), 0x3A now (0x08100).
  const gxn_thermal_diode_data internal{1, 0x3A, 0x6E, 0x78};
  const Case cases[] = {
      // One sensor: its threshold and record, and (mended) its temperature.
      {"one sensor", {configWord(1), sensorWord(0x50, 1, 2)}, {0, 0x50, 0, 0},
       {internal, {2, 0x41, 0x50, 0x4B}, {}}},
      {"two sensors", {configWord(2), sensorWord(0x50, 1, 2), sensorWord(0x60, 3, 3)}, {0, 0x50, 0, 0x60},
       {internal, {2, 0x41, 0x50, 0x4B}, {3, 0x43, 0x60, 0x5B}}},
      // Four: every threshold written, records 1-2 filled and read.
      {"four sensors",
       {configWord(4, 0, 0x10), sensorWord(0x50, 1, 2), sensorWord(0x60, 3, 3), sensorWord(0x70, 0, 4),
        sensorWord(0x08, 2, 5)},
       {0x70, 0x50, 0x08, 0x60},
       {internal, {2, 0x41, 0x50, 0x40}, {3, 0x43, 0x60, 0x50}}},
      {"a sensor word without location", {configWord(2), sensorWord(0x50, 1, 0), sensorWord(0x60, 3, 3)},
       {0, 0x50, 0, 0x60}, {internal, {}, {3, 0x43, 0x60, 0x5B}}},
  };
  auto optionsOf = [](const Case& c) {
    sim::GxnOptions o = gxnOf(kQebd);
    o.server.nvm = thermalImage(kBlock, c.block);
    return o;
  };
  forEachCase(cases, optionsOf, [&](const Case& c, size_t n, gxn_hw* hw) {
    regsOf(n).set(0x0810C, 0xAB00006E);
    regsOf(n).set(0x08104, 0xCD000078);
    regsOf(n).set(0x08100, 0x1200003A);
    for (unsigned i = 0; i < 4; ++i) emcOf(n).setTemperature(i, static_cast<uint8_t>(0x40 + i));
    EXPECT_EQ(hw->mac.ops.init_thermal_sensor_thresh(hw), GXN_SUCCESS);
    EXPECT_EQ(hw->mac.ops.get_thermal_sensor_data(hw), GXN_SUCCESS);
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(emcOf(n).limit(i), c.limits[i]) << "EMC index " << i;
    for (unsigned i = 0; i < 3; ++i) {
      const gxn_thermal_diode_data& got = hw->mac.thermal_sensor_data.sensor[i];
      EXPECT_EQ(got.location, c.records[i].location) << "record " << i;
      EXPECT_EQ(got.temp, c.records[i].temp) << "record " << i;
      EXPECT_EQ(got.caution_thresh, c.records[i].caution_thresh) << "record " << i;
      EXPECT_EQ(got.max_op_thresh, c.records[i].max_op_thresh) << "record " << i;
    }
  });
}

TEST_F(ServerI2c, ThermalAnswersOnlyAQebdOnFunctionZeroWithAnEmcBlock) {
  struct Case {
    const char* what;
    unsigned type;
    uint8_t function;
    uint16_t pointer;
    uint16_t config;
    int32_t result;
  };
  const Case cases[] = {
      {"qebc", kQebc, 0, kBlock, configWord(1), GXN_NOT_IMPLEMENTED},
      {"qebd on function 1", kQebd, 1, kBlock, configWord(1), GXN_NOT_IMPLEMENTED},
      {"another sensor type", kQebd, 0, kBlock, configWord(1, 2), GXN_NOT_IMPLEMENTED},
      {"no block (0)", kQebd, 0, 0x0000, configWord(1), GXN_SUCCESS},
      {"no block (all ones)", kQebd, 0, 0xFFFF, configWord(1), GXN_SUCCESS},
      {"no sensors", kQebd, 0, kBlock, configWord(0), GXN_SUCCESS},
  };
  auto optionsOf = [](const Case& c) {
    sim::GxnOptions o = gxnOf(c.type);
    o.function = c.function;
    o.server.nvm = thermalImage(c.pointer, {c.config, sensorWord(0x50, 1, 2)});
    return o;
  };
  forEachCase(cases, optionsOf, [&](const Case& c, size_t n, gxn_hw* hw) {
    EXPECT_EQ(hw->mac.ops.init_thermal_sensor_thresh(hw), c.result);
    EXPECT_EQ(hw->mac.ops.get_thermal_sensor_data(hw), c.result);
    EXPECT_EQ(emcOf(n).limit(1), 0);
    EXPECT_EQ(hw->mac.thermal_sensor_data.sensor[1].location, 0);
  });
}

// ---- EEE

constexpr UINT32 kIpcnfg = 0x00E38, kEeer = 0x00E30, kEeeSu = 0x00E34;

TEST_F(ServerI2c, QebdEeeFollowsTheDisableFlagOnCopperOnly) {
  struct Case {
    const char* what;
    unsigned type;
    gxn_media_type media;
    bool disable;
    UINT32 ipcnfg, eeer;  // after, from 0x00000017 and 0x004D0001
  };
  const Case cases[] = {
      {"enable", kQebd, gxn_media_type_copper, false, 0x0000001F, 0x004F0001},
      {"disable", kQebd, gxn_media_type_copper, true, 0x00000013, 0x00480001},
      {"qebc untouched", kQebc, gxn_media_type_copper, false, 0x00000017, 0x004D0001},
      {"SerDes untouched", kQebd, gxn_media_type_internal_serdes, false, 0x00000017, 0x004D0001},
  };
  forEachCase(cases, [](const Case& c) { return gxnOf(c.type); }, [&](const Case& c, size_t n, gxn_hw* hw) {
    hw->phy.media_type = c.media;
    hw->dev_spec._Qeba.eee_disable = c.disable;
    regsOf(n).set(kIpcnfg, 0x00000017);
    regsOf(n).set(kEeer, 0x004D0001);
    regsOf(n).set(kEeeSu, 1u << 23);  // only logged
    EXPECT_EQ(gxn_set_eee_qebd(hw), GXN_SUCCESS);
    EXPECT_EQ(regsOf(n).value(kIpcnfg), c.ipcnfg);
    EXPECT_EQ(regsOf(n).value(kEeer), c.eeer);
  });
}

TEST_F(ServerI2c, QebeEeeTouchesOnlyItsPhyThroughClause45) {
  sim::GxnOptions o = gxnOf(kQebe);
  o.phy = sim::PhyKind::kQygg;  // registers 13 and 14 reach the MMDs
  o.phyId = 0x01410EA0;
  gxn_hw* hw = withOperations(hwOf(openWith(o)));
  hw->phy.media_type = gxn_media_type_copper;
  hw->dev_spec._Qeba.eee_disable = false;
  d.phy->setMmd(7, 60, 0x0001);
  d.phy->setMmd(3, 1, 0x0800);
  hw->phy.id = 0x01410C90;
  EXPECT_EQ(gxn_set_eee_qebe(hw), GXN_SUCCESS);
  BOOLEAN status = 7;
  EXPECT_EQ(gxn_get_eee_status_qebe(hw, &status), GXN_SUCCESS);
  EXPECT_EQ(status, 7);
  EXPECT_EQ(d.phy->mmd(7, 60), 0x0001);
  hw->phy.id = 0x01410EA0;
  EXPECT_EQ(gxn_set_eee_qebe(hw), GXN_SUCCESS);
  EXPECT_EQ(d.phy->mmd(7, 60), 0x0007);  // 100 and 1000 advertised
  EXPECT_EQ(gxn_get_eee_status_qebe(hw, &status), GXN_SUCCESS);
  EXPECT_EQ(status, TRUE);
  hw->dev_spec._Qeba.eee_disable = true;
  EXPECT_EQ(gxn_set_eee_qebe(hw), GXN_SUCCESS);
  EXPECT_EQ(d.phy->mmd(7, 60), 0x0001);
  d.phy->setMmd(3, 1, 0x0000);
  EXPECT_EQ(gxn_get_eee_status_qebe(hw, &status), GXN_SUCCESS);
  EXPECT_EQ(status, FALSE);
}

// ---- VMDq

TEST_F(ServerI2c, VmdqSwitchControlsByType) {
  struct Case {
    const char* what;
    unsigned type;
    UINT32 reg;  // 0: none of the type's
  };
  const Case cases[] = {
      {"qebb", kQebb, 0x03500},
      {"qebd", kQebd, 0x05ACC},
      {"qebe", kQebe, 0x05ACC},
      {"qebc", kQebc, 0},
  };
  forEachCase(cases, [](const Case& c) { return gxnOf(c.type); }, [&](const Case& c, size_t n, gxn_hw* hw) {
    sim::NicRegisters& r = regsOf(n);
    for (UINT32 reg : {0x03500u, 0x05ACCu}) r.set(reg, 0x00A50000);
    gxn_vmdq_set_loopback_pf(hw, TRUE);
    EXPECT_EQ(gxn_vmdq_set_anti_spoofing_pf(hw, TRUE, 7), 0);
    if (c.reg != 0) {
      // Function 7's own MAC and VLAN checks (bits 7 and 14) stay off.
      EXPECT_EQ(r.value(c.reg), 0x80A5BF7Fu);
      EXPECT_EQ(gxn_vmdq_set_anti_spoofing_pf(hw, FALSE, 7), 0);
      gxn_vmdq_set_loopback_pf(hw, FALSE);
      EXPECT_EQ(r.value(c.reg), 0x00A50000u);
    }
    for (UINT32 reg : {0x03500u, 0x05ACCu})
      if (reg != c.reg) {
        EXPECT_EQ(r.value(reg), 0x00A50000u);
      }
    r.set(0x0581C, 0x00000001);
    gxn_vmdq_set_replication_pf(hw, TRUE);
    EXPECT_EQ(r.value(0x0581C), 0x40000001u);
    gxn_vmdq_set_replication_pf(hw, FALSE);
    EXPECT_EQ(r.value(0x0581C), 0x00000001u);
  });
}

// A PF whose MAC and VLAN bits (pf and pf + 7) are not both in the spoof
// field is refused with -4 before any register is read or written.
TEST_F(ServerI2c, AntiSpoofingRefusesAPfOutsideTheSpoofField) {
  struct Case {
    const char* what;
    int pf;
    int32_t result;
    UINT32 value;  // the switch control after an enable over 0x00A50000
  };
  const Case cases[] = {
      {"the first", 0, 0, 0x00A5FF7E},
      {"the last whose VLAN bit is 15", 8, 0, 0x00A57EFF},
      {"its VLAN bit past the field", 9, -4, 0x00A50000},
      {"negative", -1, -4, 0x00A50000},
      {"a shift past the register", 25, -4, 0x00A50000},
      {"the largest", 0x7FFFFFFF, -4, 0x00A50000},
  };
  forEachCase(cases, [](const Case&) { return gxnOf(kQebd); }, [&](const Case& c, size_t n, gxn_hw* hw) {
    sim::NicRegisters& r = regsOf(n);
    r.set(0x05ACC, 0x00A50000);
    const uint64_t reads = machine.counter("nic.reads");
    const uint64_t writes = machine.counter("nic.writes");
    EXPECT_EQ(gxn_vmdq_set_anti_spoofing_pf(hw, TRUE, c.pf), c.result);
    EXPECT_EQ(r.value(0x05ACC), c.value);
    EXPECT_EQ(machine.counter("nic.reads") - reads, c.result == 0 ? 1u : 0u);
    EXPECT_EQ(machine.counter("nic.writes") - writes, c.result == 0 ? 1u : 0u);
    // Switching off needs no PF.
    EXPECT_EQ(gxn_vmdq_set_anti_spoofing_pf(hw, FALSE, c.pf), 0);
    EXPECT_EQ(r.value(0x05ACC), 0x00A50000u);
  });
}

}  // namespace
}  // namespace oxltest
