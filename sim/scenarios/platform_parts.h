// Pieces the platform scenarios share: the machine every platform starts
// from, and the clients of the firmware with the values the scenarios give
// them.
#pragma once

#include <array>
#include <cstdint>

#include "sim/machine.h"
#include "sim/models/firmware_kernel_client.h"
#include "sim/models/keybox_client.h"
#include "sim/models/manageability_client.h"
#include "sim/models/nfc_client.h"
#include "sim/models/rekey_client.h"
#include "sim/models/touch_client.h"
#include "sim/models/update_client.h"
#include "sim/scenarios/client_values.h"

namespace sim {

// /dev/mem, low memory, the host-interface device node, the module
// information program and the adapter library's platform.
void addPlatformBase(Machine& machine);

// The fuse files, rules and variables every platform's firmware kernel holds.
FirmwareKernelState standardFirmwareKernel();
// The variables of standardFirmwareKernel (variables.cpp); the rules file
// takes the state's rules too.
void addStandardVariables(FirmwareKernelState& state);

// The update client of a running firmware: its version, the platform
// vendor's id, local updates enabled, and the three words of messages 10,
// 12 and 14.
UpdateClientState runningFirmware(const FirmwareVersion& version, uint32_t featureState, uint32_t featureCapability,
                                  uint32_t platformType);

// The partition-attribute row of the wireless micro-code, naming a card.
UpdatePartition wirelessMicrocodeRow(uint16_t cardId);
// The row of the localized-language partition.
UpdatePartition languageRow(uint32_t languageId);

// The firmware clients, added to the host-interface device; each returns its model.
UpdateClient& addUpdateClient(Machine& machine, const UpdateClientState& state, PciFunction* function);
ManageabilityClient& addManageabilityClient(Machine& machine, const ManageabilityState& state);
FirmwareKernelClient& addFirmwareKernelClient(Machine& machine, const FirmwareKernelState& state);
KeyboxClient& addKeyboxClient(Machine& machine, const KeyboxState& state);
// A keybox client with a keybox provisioned or none.
KeyboxClient& addKeyboxClient(Machine& machine, bool provisioned);
NfcClient& addNfcClient(Machine& machine, const NfcState& state);
ReKeyClient& addReKeyClient(Machine& machine, const ReKeyValues& values);
TouchClient& addTouchClient(Machine& machine, const TouchData& data);

}  // namespace sim
