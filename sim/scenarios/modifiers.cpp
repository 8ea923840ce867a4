// Modifiers: one changed fact on top of a named scenario.
#include "sim/models/nfc_client.h"
#include "sim/models/programs.h"
#include "sim/models/rekey_client.h"
#include "sim/models/spi_controller.h"
#include "sim/models/touch_client.h"
#include "sim/scenarios/builders.h"

namespace sim {

void modNonRoot(Machine& m) { m.identity.uid = 1000; }

void modI686(Machine& m) { m.identity.machine = "i686"; }

void modNoHostInterface(Machine& m) {
  m.files().remove("/dev/qzr");
  m.files().remove("/dev/qzr0");
}

void modQzr0(Machine& m) {
  m.files().remove("/dev/qzr");
  m.addHostInterfaceNode("/dev/qzr0");
}

void modNoModinfo(Machine& m) { m.addProgram("modinfo", nullptr); }

void modRebootRefused(Machine& m) { m.rebootBehaviour = RebootBehaviour::Refuse; }

void modClockSetBack(Machine& m) {
  if (SpiController* spi = m.find<SpiController>()) spi->options().clockSetBackInFirstCycle = 3600 * kSecond;
}

// A client that refuses every connection.
void modNoTouchClient(Machine& m) { m.hostInterface().addClient(kTouchClientGuid, nullptr); }
void modNoNfcClient(Machine& m) { m.hostInterface().addClient(kNfcClientGuid, nullptr); }
void modNoReKeyClient(Machine& m) { m.hostInterface().addClient(kReKeyClientGuid, nullptr); }

namespace {

ReKeyClient* reKeyClient(Machine& m) {
  return dynamic_cast<ReKeyClient*>(m.hostInterface().client(Guid::parse(kReKeyClientGuid)));
}

}  // namespace

void modReKeyRefused(Machine& m) {
  if (ReKeyClient* c = reKeyClient(m)) c->state.commandStatus = 1;
}

void modShortReKeyReply(Machine& m) {
  if (ReKeyClient* c = reKeyClient(m)) c->state.replyLength = 24;
}

}  // namespace sim
