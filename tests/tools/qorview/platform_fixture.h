// A fixture for the information tool's platform layer: a fresh simulated
// machine built by the test (usually from a scenario's builder), a temporary
// working directory, standard output captured, and the adapter library
// started on request; plus a firmware client that answers as a test says.
#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "sim/models/host_interface.h"
#include "tests/support/io.h"
#include "tests/support/sim_test.h"

namespace qvtest {

using sim::leWords;

// A firmware client whose answers the test gives: each request is kept and
// handed to the answer function, which replies (or does not).
class ScriptedClient : public sim::FirmwareClient {
 public:
  using Answer = std::function<void(sim::ClientSession&, std::span<const uint8_t>)>;
  ScriptedClient(uint32_t maxLength, Answer answer) : maxLength(maxLength), answer(std::move(answer)) {}
  uint32_t maxMessageLength() const override { return maxLength; }
  void onMessage(sim::ClientSession& session, std::span<const uint8_t> request) override {
    requests.emplace_back(request.begin(), request.end());
    if (answer) answer(session, request);
  }

  uint32_t maxLength;
  Answer answer;
  std::vector<std::vector<uint8_t>> requests;
};

class PlatformTest : public qortest::SimTest {
 protected:
  PlatformTest();

  // The parts every platform starts from (no chipset, no firmware clients).
  void base();
  // A named platform's builder run on this machine.
  void build(void (*builder)(sim::Machine&)) { builder(machine); }
  // Starts the adapter library; fails the test when it does not start.
  void start();
  // Without the helper driver, so configuration reads go through sysfs.
  void startDriverless();
  // The client answering the GUID, replaced (or added) by a scripted one.
  ScriptedClient& script(const char* guid, uint32_t maxLength, ScriptedClient::Answer answer);
  // What was printed since the last call, colour resets removed.
  std::string printed() { return qortest::withoutResets(out.text()); }

  qortest::TempWorkingDirectory dir;
  qortest::CapturedStdout out;
};

}  // namespace qvtest
