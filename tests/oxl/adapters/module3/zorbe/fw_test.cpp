// The thermal sensors and the bypass controller's link on opened adapters:
// the NVM's sensor block over I2C on qxb, the PHY's registers on qxc, and
// exchanges with the simulated bypass controller on the ESDP pins.
#include <functional>

#include "oxl/adapters/module3/zorbe/zorbe_fw.h"
#include "oxl/adapters/module3/zorbe/zorbe_generations.h"
#include "sim/models/zorbe_bypass.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

using ZorbeFw = ZorbeTest;

TEST_F(ZorbeFw, QxbThermalSensorsComeFromTheNvmBlockOverI2c) {
  sim::EmcSensor sensor;
  struct Case {
    UINT8 function;
    UINT16 config;
    int32_t status;
  };
  // Two sensors, delta 5; a sensor block of another type; port 1.
  const Case cases[] = {{0, 2 | 5 << 6, 0}, {0, 2 | 1 << 3, ZORBE_NOT_IMPLEMENTED}, {1, 2, ZORBE_NOT_IMPLEMENTED}};
  auto all = openAll({{kQxb, 0}, {kQxb, 0}, {kQxb, 1}}, [&](size_t i, sim::ZorbeSetup& s) {
    s.model.nvm.assign(0x100, 0xFFFF);
    s.model.nvm[0x26] = 0x80;
    s.model.nvm[0x80] = cases[i].config;
    s.model.nvm[0x81] = 0x5A | 1 << 8 | 1 << 10;  // index 1, location 1
    s.model.nvm[0x82] = 0x50 | 2 << 8;            // index 2, not present
  });
  ASSERT_EQ(all.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    zorbe_hw* h = all[i].hw;
    all[i].model->i2c.attach(sim::EmcSensor::kAddress, sensor);
    sensor.setTemperature(1, 41);
    EXPECT_EQ(zorbe_init_thermal_sensor_thresh(h), cases[i].status) << i;
    EXPECT_EQ(zorbe_get_thermal_sensor_data(h), cases[i].status) << i;
    if (cases[i].status != ZORBE_SUCCESS) continue;
    EXPECT_EQ(sensor.limit(1), 0x5A);
    EXPECT_EQ(sensor.limit(2), 0x50);
    const zorbe_thermal_diode_data& first = h->mac.thermal_sensor_data.sensor[0];
    EXPECT_EQ(first.location, 1);
    EXPECT_EQ(first.caution_thresh, 0x5A);
    EXPECT_EQ(first.max_op_thresh, 0x55);
    EXPECT_EQ(first.temp, 41);
    EXPECT_EQ(h->mac.thermal_sensor_data.sensor[1].location, 0);
    EXPECT_EQ(all[i].model->swFwSync->software(), 0u);
  }
}

TEST_F(ZorbeFw, QxcThermalSensorIsThePhysAndAnswersOnlyOnceEnabled) {
  auto all = openAll({{kQxc, 0}, {kQxc, 1}});
  ASSERT_EQ(all.size(), 2u);
  sim::Phy& phy = all[0].model->addPhy(0, 0x00A19410);
  phy.setMmd(30, 0xC421, 0x6400);
  phy.setMmd(30, 0xC423, 0x5500);
  phy.setMmd(30, 0xC820, 0x2A00);
  zorbe_hw* h = all[0].hw;
  EXPECT_EQ(zorbe_get_thermal_sensor_data(h), ZORBE_ERR_THERMAL_DISABLED);
  EXPECT_EQ(zorbe_init_thermal_sensor_thresh(h), ZORBE_ERR_THERMAL_DISABLED);
  h->mac.thermal_sensor_enabled = TRUE;
  ASSERT_EQ(zorbe_init_thermal_sensor_thresh(h), 0);
  ASSERT_EQ(zorbe_get_thermal_sensor_data(h), 0);
  const zorbe_thermal_diode_data& sensor = h->mac.thermal_sensor_data.sensor[0];
  EXPECT_EQ(sensor.location, 1);
  EXPECT_EQ(sensor.caution_thresh, 0x64);
  EXPECT_EQ(sensor.max_op_thresh, 0x55);
  EXPECT_EQ(sensor.temp, 0x2A);
  all[1].hw->mac.thermal_sensor_enabled = TRUE;
  EXPECT_EQ(zorbe_get_thermal_sensor_data(all[1].hw), ZORBE_NOT_IMPLEMENTED);
}

TEST_F(ZorbeFw, BypassRepliesAreCheckedByPageAndStatus) {
  struct Case {
    UINT32 written;
    UINT32 read;
    BOOLEAN valid;
  };
  const Case cases[] = {
      {0x40000000, 0x80000000, FALSE},  // pages differ
      {0x20003FF0, 0x00003FF0, FALSE},  // page 0, status 00
      {0x20003FF0, 0x00003FF4, TRUE},
      {0x20070010, 0x00060014, FALSE},  // an action bit differs
      {0x60000123, 0x40000123, TRUE},
      {0x60000123, 0x40000124, FALSE},
      {0xA0001200, 0x800012FF, TRUE},
  };
  for (const Case& c : cases) EXPECT_EQ(zorbe_bypass_valid_rd_generic(c.written, c.read), c.valid) << std::hex << c.written;
}

TEST_F(ZorbeFw, BypassExchangesReachTheControllerOnEachGenerationsPins) {
  auto all = openAll({{ZORBE_BYPASS_DEVICE_IDS[0], 0}, {ZORBE_BYPASS_DEVICE_IDS[1], 0}, {kQxa, 0}});
  ASSERT_EQ(all.size(), 3u);
  // The first generation has no bypass pins: nothing moves.
  UINT32 status = 1;
  const uint64_t esdpWrites = all[2].model->registers.writes(ZORBE_ESDP);
  EXPECT_EQ(zorbe_bypass_rw_generic(all[2].hw, 0, &status), ZORBE_ERR_DEVICE_NOT_SUPPORTED);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(all[2].model->registers.writes(ZORBE_ESDP), esdpWrites);
  EXPECT_EQ(zorbe_bypass_rw_generic(all[2].hw, 0, nullptr), ZORBE_ERR_PARAM);
  const sim::BypassPins pins[] = {sim::kQxbBypassPins, sim::kQxcBypassPins};
  for (size_t i = 0; i < 2; ++i) {
    zorbe_hw* h = all[i].hw;
    sim::NicRegisters& regs = all[i].model->registers;
    auto& controller = machine.own(std::make_shared<sim::ZorbeBypass>(machine, regs, ZORBE_ESDP, pins[i]));
    controller.eeprom[0x12] = 0x77;
    std::vector<UINT32> trace;
    regs.onWrite(ZORBE_ESDP, [&](uint32_t v) { trace.push_back(v); });
    // A control write: read, write (the state read keeps its status bits
    // outside the event mask), confirmed by the first read-back.
    const uint64_t start = machine.clock().now();
    ASSERT_EQ(zorbe_bypass_set(h, 0, 0x3FF0, 0x0150), 0) << i;
    EXPECT_EQ(controller.commands, (std::vector<UINT32>{0x00000000, 0x20000154, 0x00000000}));
    EXPECT_EQ(controller.control, 0x0150u);
    EXPECT_GE(machine.clock().now() - start, 3 * 32 * 4 * sim::kMillisecond);
    // Each exchange: directions, start, 32 bits of three writes, stop.
    ASSERT_EQ(trace.size(), 3 * (3 + 32 * 3 + 2));
    const sim::BypassPins& p = pins[i];
    EXPECT_EQ(trace[0] & (p.sckDir | p.sdiDir | p.sdoDir | p.sck | p.sdi), p.sckDir | p.sdiDir | p.sck | p.sdi);
    EXPECT_EQ(trace[1] & (p.sck | p.sdi), p.sck);
    EXPECT_EQ(trace[2] & (p.sck | p.sdi), 0u);
    UINT32 reply = 0;
    ASSERT_EQ(zorbe_bypass_rw(h, 0x00000000, &reply), 0);
    EXPECT_EQ(reply, 0x0150u | 0x4u);
    // The controller's log: the address latched, then read back.
    controller.commands.clear();
    UINT8 byte = 0;
    ASSERT_EQ(zorbe_bypass_rd_eep(h, 0x12, &byte), 0);
    EXPECT_EQ(byte, 0x77);
    EXPECT_EQ(controller.commands, (std::vector<UINT32>{0xA0001200, 0x80001200}));
    // Without a place for the byte nothing is sent.
    controller.commands.clear();
    EXPECT_EQ(zorbe_bypass_rd_eep(h, 0x12, nullptr), ZORBE_ERR_PARAM);
    EXPECT_TRUE(controller.commands.empty());
    // A controller that does not take the write: six read-backs, then -35.
    controller.takesControlWrites = false;
    controller.commands.clear();
    EXPECT_EQ(zorbe_bypass_set(h, 0, 0x3FF0, 0x0260), ZORBE_ERR_BYPASS);
    EXPECT_EQ(controller.commands.size(), 8u);
  }
}

}  // namespace
}  // namespace oxltest
