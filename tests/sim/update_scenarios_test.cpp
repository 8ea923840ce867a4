// The update side of the scenarios: every modifier applies to every named
// scenario, and settings take their values or refuse them by name.
#include <gtest/gtest.h>

#include "sim/models/update_client.h"
#include "sim/scenarios.h"

namespace {

// Requires a machine whose host interface has this client registered. The reference points into
// the machine, so it is good only while the machine lives.
sim::UpdateClient& UpdateClientOf(sim::Machine& m) {
  return *dynamic_cast<sim::UpdateClient*>(m.hostInterface().client(sim::Guid::parse(sim::kUpdateClientGuid)));
}

TEST(UpdateScenarios, EveryModifierAppliesToEveryScenario) {
  for (const sim::Scenario& s : sim::scenarios()) {
    for (const sim::Scenario& mod : sim::modifiers()) {
      std::string error;
      // One modifier at a time is joined to a scenario with a comma. A pair that fails is reported
      // with its names, and the remaining pairs are still tried.
      EXPECT_NE(sim::buildScenario(std::string(s.name) + "," + mod.name, &error), nullptr)
          << s.name << "," << mod.name << ": " << error;
    }
  }
}

TEST(UpdateScenarios, SettingsTakeTheirValues) {
  std::string error;
  auto m = sim::buildScenario(
      "desktop,running=1.2.3.4,interfaces=2,password=pw,last-status=0x20A,end-reset=3,"
      "partitions=WCOD:0x3A1:0x50000:0x3A2:0x50001:5.0.1.2+LOCL:1:2:3:4,oem-id=0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9",
      &error);
  ASSERT_NE(m, nullptr) << error;
  const sim::UpdateClientState& s = UpdateClientOf(*m).state;
  EXPECT_EQ(s.running.build, 4);
  EXPECT_EQ(s.localUpdateInterfaces, 2);
  EXPECT_EQ(s.password, "pw");
  // 0x20A is 2 * 256 + 10 = 522, so hexadecimal values are understood.
  EXPECT_EQ(s.lastUpdateStatus, 522u);
  EXPECT_EQ(s.endResetType, 3u);
  ASSERT_EQ(s.partitions.size(), 2u);
  EXPECT_EQ(s.partitions[0].secondInstanceId, 0x3A2u);
  EXPECT_EQ(s.partitions[0].version.build, 2);
  EXPECT_EQ(s.partitions[1].secondVersionWord, 4u);
  // The first group of the id is stored low byte first, so 0a1b2c3d begins with 0x3d, while the
  // last byte of the text stays last.
  EXPECT_EQ(s.oemId[0], 0x3d);
  EXPECT_EQ(s.oemId[15], 0xf9);
  // An empty value is a valid, empty list and not an error.
  auto empty = sim::buildScenario("desktop,partitions=", &error);
  ASSERT_NE(empty, nullptr) << error;
  EXPECT_TRUE(UpdateClientOf(*empty).state.partitions.empty());
}

TEST(UpdateScenarios, AValueASettingCannotTakeStopsTheBuild) {
  struct Case {
    const char* scenario;
    const char* says;
  } cases[] = {
      {"desktop,running=1.2.3", "setting running"},
      {"desktop,interfaces=two", "setting interfaces"},
      // 16-bit fields: a value that does not fit is not cut to fit.
      {"desktop,interfaces=0x10001", "setting interfaces: '0x10001' is not a 16-bit number"},
      {"desktop,device-id=0x1A2B3", "setting device-id: '0x1A2B3' is not a 16-bit number"},
      {"desktop,partitions=WCOD:1:2", "setting partitions"},
      {"desktop,oem-id=0a1b2c3d", "setting oem-id"},
      {"desktop,expect-payload=no/such/file", "setting expect-payload"},
      {"desktop,empty-variable=/home/no/such/file", "setting empty-variable: the firmware has no variable file"},
      {"desktop,variable-length=/home/mca/eom", "setting variable-length: '/home/mca/eom' is not PATH:BYTES"},
      {"desktop,variable-length=/home/no/such/file:1", "setting variable-length: the firmware has no variable file"},
      {"desktop,colour=blue", "unknown scenario setting 'colour'"},
  };
  // The message is searched for a part of its text, so an entry may give only its beginning. Each
  // build must return null as well as name the setting. Cut to 16 bits, 0x10001 would have become
  // a plausible 1.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(sim::buildScenario(c.scenario, &error), nullptr) << c.scenario;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

}  // namespace
