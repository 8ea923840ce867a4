// Modifiers: one changed fact on top of a named scenario.
#include "sim/models/firmware_kernel_client.h"
#include "sim/models/nfc_client.h"
#include "sim/models/programs.h"
#include "sim/models/rekey_client.h"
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

void modShortTouchReply(Machine& m) {
  auto* c = dynamic_cast<TouchClient*>(m.hostInterface().client(Guid::parse(kTouchClientGuid)));
  if (c != nullptr) c->state.replyLength = 20;
}

bool setEmptyVariable(Machine& m, std::string_view path, std::string* error) {
  auto* kernel =
      dynamic_cast<FirmwareKernelClient*>(m.hostInterface().client(Guid::parse(kFirmwareKernelClientGuid)));
  if (kernel != nullptr) {
    if (auto file = kernel->state.files.find(std::string(path)); file != kernel->state.files.end()) {
      file->second.data.clear();
      return true;
    }
  }
  *error = "the firmware has no variable file '" + std::string(path) + "'";
  return false;
}

}  // namespace sim
