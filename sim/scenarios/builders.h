// The builders behind the scenario registry, one file each.
#pragma once

#include <string>
#include <string_view>

#include "sim/machine.h"

namespace sim {

// Starts from addPlatformBase, and adds the host interface function before the update client,
// which is given its address. The RAM at 0x7FB80000 is added before SMBIOS is published, since the
// entry point at 0x7FB81000 and the table at 0x7FB81100 lie inside it. Some values are repeated
// and have to change together: the firmware version appears in the SMBIOS extension record and the
// update client, the status registers in the host interface function and an SMBIOS record, and the
// WCOD and LOCL partition versions in both the update and firmware-kernel clients.
void buildDesktop(Machine& machine);
void buildMobile(Machine& machine);
void buildHiddenHostInterface(Machine& machine);
void buildWorkstation(Machine& machine);
// The helper driver, PCI Express hierarchy, network interfaces, DMA memory
// and low-memory tables the adapter library reaches.
void addOxlPlatform(Machine& machine);

// These modifiers share one signature, so a single function-pointer type can hold them. They
// return nothing, so a caller learns of no failure through the call's result.
void modNonRoot(Machine& machine);
void modI686(Machine& machine);
void modNoHostInterface(Machine& machine);
void modQzr0(Machine& machine);
void modNoModinfo(Machine& machine);
void modNoOxlDriver(Machine& machine);
void modNoTouchClient(Machine& machine);
void modNoNfcClient(Machine& machine);
void modNoReKeyClient(Machine& machine);
void modReKeyRefused(Machine& machine);
void modShortReKeyReply(Machine& machine);
void modRebootRefused(Machine& machine);
void modClockSetBack(Machine& machine);
void modShortTouchReply(Machine& machine);
// The firmware file a path names keeps no bytes: every read of it is empty.
bool setEmptyVariable(Machine& machine, std::string_view path, std::string* error);
// "PATH:BYTES": the firmware file keeps only its first BYTES bytes.
bool setVariableLength(Machine& machine, std::string_view value, std::string* error);

// The update side of a platform (update.cpp).
void buildLaptop(Machine& machine);
// Same signature as the modifiers above, so both groups fit one table; keep it when adding
// another.
void modDcPower(Machine& machine);
void modUnknownPower(Machine& machine);
void modUpdateInProgress(Machine& machine);
void modRebootPending(Machine& machine);
void modLocalUpdateDisabled(Machine& machine);
void modPasswordProtected(Machine& machine);
void modOemId(Machine& machine);
void modNoEndStatus(Machine& machine);
void modStalledProgress(Machine& machine);
void modUnreadableStatus(Machine& machine);
void modNoKernelClient(Machine& machine);
void modUnsupportedDevice(Machine& machine);
void modNoHostInterfaceFunction(Machine& machine);

// These setters match setEmptyVariable and setVariableLength in signature, with the outcome in the
// bool and a string the caller owns for the message. The value is a view: its text must stay alive
// during the call and need not end in a null character, so parse it by its length and copy
// whatever the machine has to keep.
bool setRunning(Machine& machine, std::string_view value, std::string* error);
bool setDataFormat(Machine& machine, std::string_view value, std::string* error);
bool setPlatformType(Machine& machine, std::string_view value, std::string* error);
bool setLastStatus(Machine& machine, std::string_view value, std::string* error);
bool setLastReset(Machine& machine, std::string_view value, std::string* error);
bool setInterfaces(Machine& machine, std::string_view value, std::string* error);
bool setPassword(Machine& machine, std::string_view value, std::string* error);
bool setOemId(Machine& machine, std::string_view value, std::string* error);
bool setStartStatus(Machine& machine, std::string_view value, std::string* error);
bool setEndStatus(Machine& machine, std::string_view value, std::string* error);
bool setEndReset(Machine& machine, std::string_view value, std::string* error);
bool setFinalPercent(Machine& machine, std::string_view value, std::string* error);
bool setPartitions(Machine& machine, std::string_view value, std::string* error);
bool setRowCount(Machine& machine, std::string_view value, std::string* error);
bool setKernelPartitions(Machine& machine, std::string_view value, std::string* error);
bool setExpectPayload(Machine& machine, std::string_view value, std::string* error);
bool setRestorePoint(Machine& machine, std::string_view value, std::string* error);
bool setRestoreSize(Machine& machine, std::string_view value, std::string* error);
bool setMaxMessage(Machine& machine, std::string_view value, std::string* error);
bool setUnreadableAfter(Machine& machine, std::string_view value, std::string* error);
bool setDeviceId(Machine& machine, std::string_view value, std::string* error);

}  // namespace sim
