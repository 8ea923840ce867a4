// Modifiers, and the settings of the firmware variables: one changed fact on
// top of a named scenario.
#include <cstdlib>
#include <string>

#include "sim/models/firmware_kernel_client.h"
#include "sim/models/nfc_client.h"
#include "sim/models/programs.h"
#include "sim/models/rekey_client.h"
#include "sim/models/spi_controller.h"
#include "sim/models/touch_client.h"
#include "sim/scenarios/builders.h"

namespace sim {

void modNonRoot(Machine& m) { m.identity.uid = 1000; }

void modI686(Machine& m) { m.identity.machine = "i686"; }

// Both node names go, so a lookup that falls back from one to the other finds neither.
void modNoHostInterface(Machine& m) {
  m.files().remove("/dev/qzr");
  m.files().remove("/dev/qzr0");
}

// Leaves the numbered node as the only one: the plain name is removed before the other is added.
void modQzr0(Machine& m) {
  m.files().remove("/dev/qzr");
  m.addHostInterfaceNode("/dev/qzr0");
}

void modNoModinfo(Machine& m) { m.addProgram("modinfo", nullptr); }

void modRebootRefused(Machine& m) { m.rebootBehaviour = RebootBehaviour::Refuse; }

// Sets the clock back by one hour; a machine without an SPI controller is left unchanged.
void modClockSetBack(Machine& m) {
  if (SpiController* spi = m.find<SpiController>()) spi->options().clockSetBackInFirstCycle = 3600 * kSecond;
}

// A client that refuses every connection.
void modNoTouchClient(Machine& m) { m.hostInterface().addClient(kTouchClientGuid, nullptr); }
void modNoNfcClient(Machine& m) { m.hostInterface().addClient(kNfcClientGuid, nullptr); }
void modNoReKeyClient(Machine& m) { m.hostInterface().addClient(kReKeyClientGuid, nullptr); }

namespace {

// Null when the client is absent, registered as nullptr or of another class; the re-key modifiers
// below then change nothing and report no error.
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

namespace {

// The firmware kernel's file a setting names, or nullptr with *error.
KernelFile* variableFile(Machine& m, std::string_view path, std::string* error) {
  // A missing kernel client and an unknown path both end in the same error below.
  auto* kernel =
      dynamic_cast<FirmwareKernelClient*>(m.hostInterface().client(Guid::parse(kFirmwareKernelClientGuid)));
  if (kernel != nullptr) {
    // The result points at the entry in the client's own state, so a caller's edit is what the
    // client then holds.
    if (auto file = kernel->state.files.find(std::string(path)); file != kernel->state.files.end())
      return &file->second;
  }
  *error = "the firmware has no variable file '" + std::string(path) + "'";
  return nullptr;
}

}  // namespace

// The entry stays in the table with no data, which differs from a file that is missing.
bool setEmptyVariable(Machine& m, std::string_view path, std::string* error) {
  KernelFile* file = variableFile(m, path, error);
  if (file != nullptr) file->data.clear();
  return file != nullptr;
}

bool setVariableLength(Machine& m, std::string_view value, std::string* error) {
  // Splitting at the last colon lets the path itself contain colons.
  size_t colon = value.rfind(':');
  std::string count(colon == std::string_view::npos ? "" : value.substr(colon + 1));
  char* end = nullptr;
  // Base 0 takes decimal, 0x hex and leading-zero octal, so "/a:0x10" asks for 16 bytes and
  // "/a:010" for 8.
  unsigned long n = std::strtoul(count.c_str(), &end, 0);
  // The empty check is needed because strtoul stops at the terminator of an empty string, which
  // would otherwise pass as 0.
  if (count.empty() || *end != '\0') {
    *error = "'" + std::string(value) + "' is not PATH:BYTES";
    return false;
  }
  KernelFile* file = variableFile(m, value.substr(0, colon), error);
  // Only ever shortens: with 32 bytes held, 20 leaves 20, while 64 leaves all 32 and still
  // succeeds.
  if (file != nullptr && n < file->data.size()) file->data.resize(n);
  return file != nullptr;
}

}  // namespace sim
