// The feature clients of the named scenarios: which platform carries which
// client, and the modifiers that take one away.
#include <gtest/gtest.h>

#include "sim/models/nfc_client.h"
#include "sim/models/rekey_client.h"
#include "sim/models/touch_client.h"
#include "sim/scenarios.h"

namespace {

// Builds a simulated machine from each scenario string, looks up three clients on its host
// interface by GUID and compares their presence with the table row. ClientOf also casts to the
// expected model, so a non-null result proves both presence and type. A modifier follows the
// platform name after a comma.
template <typename Client>
Client* ClientOf(sim::Machine& m, const char* guid) {
  return dynamic_cast<Client*>(m.hostInterface().client(sim::Guid::parse(guid)));
}

TEST(FeatureScenarios, EachPlatformCarriesTheClientsItsRowsRead) {
  const struct {
    const char* scenario;
    bool nfc, touch, reKey;
    // Compared only when the touch client is found, so the 0 in rows without one plays no part.
    uint32_t touchStatus;
  } cases[] = {
      {"desktop", true, true, true, sim::kTouchSensorReady},
      {"mobile", false, true, true, sim::kTouchSensorNotFound},
      {"hidden-host-interface", false, false, true, 0},
      {"desktop,no-nfc-client", false, true, true, sim::kTouchSensorReady},
      {"desktop,no-touch-client", true, false, true, 0},
      {"desktop,no-rekey-client", true, true, false, sim::kTouchSensorReady},
  };
  for (const auto& c : cases) {
    std::string error;
    auto m = sim::buildScenario(c.scenario, &error);
    // Ends the whole test on a null machine, because the lookups below dereference it.
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(ClientOf<sim::NfcClient>(*m, sim::kNfcClientGuid) != nullptr, c.nfc) << c.scenario;
    auto* touch = ClientOf<sim::TouchClient>(*m, sim::kTouchClientGuid);
    EXPECT_EQ(touch != nullptr, c.touch) << c.scenario;
    if (touch != nullptr) {
      EXPECT_EQ(touch->state.data.sensorStatus, c.touchStatus) << c.scenario;
    }
    EXPECT_EQ(ClientOf<sim::ReKeyClient>(*m, sim::kReKeyClientGuid) != nullptr, c.reKey) << c.scenario;
  }
}

}  // namespace
