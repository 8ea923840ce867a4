/*
 * Prepares a simulated platform for a test: the machine is filled first, then a start method runs
 * ToolInit and reads the captured output once, so that a later printed() holds only what the test
 * itself caused.
 */
#include "tests/tools/qorview/platform_fixture.h"

#include "sim/scenarios/builders.h"
#include "sim/scenarios/platform_parts.h"
#include "tools/common/display.h"
#include "tools/qorview/tool_init.h"

namespace qvtest {

PlatformTest::PlatformTest() {
  qortest::feedStdin("");
  SetVerbose(0);
}

void PlatformTest::base() { sim::addPlatformBase(machine); }

void PlatformTest::start() {
  ASSERT_EQ(ToolInit(), 0);
  out.text();
}

void PlatformTest::startDriverless() {
  // The driver has to go before ToolInit runs, because start-up looks at the machine as it is
  // then.
  sim::modNoOxlDriver(machine);
  ASSERT_EQ(ToolInit(), 0);
  out.text();
}

ScriptedClient& PlatformTest::script(const char* guid, uint32_t maxLength, ScriptedClient::Answer answer) {
  auto client = std::make_shared<ScriptedClient>(maxLength, std::move(answer));
  machine.hostInterface().addClient(guid, client);
  return *client;
}

}  // namespace qvtest
