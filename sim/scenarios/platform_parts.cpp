/*
 * Assembles the pieces the platform scenarios have in common: a base machine, ready-made firmware
 * states and the clients that answer on the host interface. The state functions return plain
 * values, so a scenario can still change fields before it passes them to the matching add
 * function. That function builds a client from the state, registers it under its GUID and returns
 * a reference to the live model. addPlatformBase prepares the machine itself and adds no firmware
 * client.
 */
#include "sim/scenarios/platform_parts.h"

#include "sim/models/programs.h"
#include "sim/scenarios/builders.h"
#include "tools/common/fwu_messages.h"
#include "tools/common/platform_ids.h"

namespace sim {

namespace {

// The local shared_ptr ends with the call, so the returned reference relies on the host interface
// keeping its own share of the client.
template <typename Client, typename State>
Client& addClient(Machine& m, const char* guid, const State& state) {
  auto client = std::make_shared<Client>(state);
  m.hostInterface().addClient(guid, client);
  return *client;
}

// Gives 32 repeatable bytes, each 7 above the last modulo 256: seed 0x3C yields 3C, 43, 4A and so
// on. Different seeds keep the two hash files distinguishable.
std::vector<uint8_t> hash(uint8_t seed) {
  std::vector<uint8_t> bytes(32);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed + 7 * i);
  return bytes;
}

// The array reference takes exactly four characters plus the terminator, so a tag literal of
// another length does not compile.
UpdatePartition partitionRow(const char (&tag)[5], const FirmwareVersion& version, uint32_t first, uint32_t second) {
  UpdatePartition p;
  p.tag = FwuTag(tag);
  p.version = version;
  p.firstInstanceId = first;
  p.secondInstanceId = second;
  return p;
}

}  // namespace

void addPlatformBase(Machine& m) {
  m.addDevMem();
  m.memory().addRam(0, 0x100000);  // low memory: BIOS area and firmware tables
  m.addHostInterfaceNode("/dev/qzr");
  m.addProgram("modinfo", modinfoProgram({{"qzr_qor", "5.2.0.1017"}}));
  addOxlPlatform(m);
}

FirmwareKernelState standardFirmwareKernel() {
  FirmwareKernelState s;
  s.files["/fpf/OemCred"] = {hash(0x3C)};
  s.files["/fpf/SbPolicies"] = {{0x05, 0x00}};
  s.files["/fpf/BravikEnabled"] = {{0x01}};
  s.files["/fpf/BravikOwr"] = {{0x00}};
  s.files["/fpf/SbAcmSvn"] = {{0x02}};
  s.files["/fpf/SbKmSvn"] = {{0x01}};
  s.files["/fpf/SbBsmmSvn"] = {{0x01}};
  s.files["/fpf/FtpmAH"] = {{0x00}};
  s.files["/fpf/FtpmEkRev"] = {{0x00, 0x00}};
  s.files["/fpf/VorlHash"] = {hash(0xA1)};
  s.files["/fpf/Enf0"] = {{0x01}};
  s.files["/fpf/Enf1"] = {{0x00}};
  s.files["/fpf/DRTCC"] = {{0x01}};
  s.rules[9].data = {0x04};                   // global state: enabled
  s.rules[31].data = {0x01};                  // global lock
  // Read lowest byte first, these bytes make 0x12345678.
  s.rules[43].data = {0x78, 0x56, 0x34, 0x12};  // OEM tag
  s.fitVersion = kScenarioFitVersion;
  s.internalBuild = kScenarioInternalBuild;
  s.slots = {KernelSlot{0, kScenarioSlot1Id}, KernelSlot{0, kScenarioSlot2Id}, KernelSlot{kKernelSlotUnused, 0}};
  s.autotestKind = 1;
  s.autotestEnabled = true;
  s.clinkState = 1;
  // Has to follow the rule assignments, because one of the files it adds is made from the state's
  // rules.
  addStandardVariables(s);
  return s;
}

UpdateClientState runningFirmware(const FirmwareVersion& version, uint32_t featureState, uint32_t featureCapability,
                                  uint32_t platformType) {
  UpdateClientState s;
  s.running = version;
  s.localUpdateInterfaces = 1;
  s.vendor = kPlatformPciVendorId;
  s.featureState = featureState;
  s.featureCapability = featureCapability;
  s.platformType = platformType;
  return s;
}

UpdatePartition wirelessMicrocodeRow(uint16_t cardId) { return partitionRow("WCOD", {1, 0, 0, 22}, cardId, cardId); }

// Only the first instance id carries the language and the second stays 0, whereas the card row
// repeats its id in both.
UpdatePartition languageRow(uint32_t languageId) { return partitionRow("LOCL", {1, 0, 0, 4}, languageId, 0); }

// Does not go through addClient because this constructor takes the PCI function as well as the
// state.
UpdateClient& addUpdateClient(Machine& m, const UpdateClientState& state, PciFunction* function) {
  auto client = std::make_shared<UpdateClient>(state, function);
  m.hostInterface().addClient(kUpdateClientGuid, client);
  return *client;
}

ManageabilityClient& addManageabilityClient(Machine& m, const ManageabilityState& state) {
  return addClient<ManageabilityClient>(m, kManageabilityClientGuid, state);
}

FirmwareKernelClient& addFirmwareKernelClient(Machine& m, const FirmwareKernelState& state) {
  return addClient<FirmwareKernelClient>(m, kFirmwareKernelClientGuid, state);
}

KeyboxClient& addKeyboxClient(Machine& m, const KeyboxState& state) {
  return addClient<KeyboxClient>(m, kKeyboxClientGuid, state);
}

// Starts from a default KeyboxState, so the flag is the only field this overload sets.
KeyboxClient& addKeyboxClient(Machine& m, bool provisioned) {
  KeyboxState state;
  state.provisioned = provisioned;
  return addKeyboxClient(m, state);
}

NfcClient& addNfcClient(Machine& m, const NfcState& state) { return addClient<NfcClient>(m, kNfcClientGuid, state); }

ReKeyClient& addReKeyClient(Machine& m, const ReKeyValues& values) {
  ReKeyState state;
  state.reKeyNeeded = values.reKeyNeeded;
  state.groupId = values.groupId;
  return addClient<ReKeyClient>(m, kReKeyClientGuid, state);
}

TouchClient& addTouchClient(Machine& m, const TouchData& data) {
  TouchState state;
  state.data = data;
  return addClient<TouchClient>(m, kTouchClientGuid, state);
}

}  // namespace sim
