// Start-up and exit of the Oxl library and its connection to the helper
// driver. A program calls OxlInitializeOs once before any other library call
// and OxlExitOs once at the end.
#pragma once

#include "oxl/os/oxl_types.h"

// Descriptor of /dev/oxl; -1 while not connected (every driver request is
// then skipped).
extern int Global_OxlDeviceFileDescriptor;
// 1 once start-up found no driver module file: configuration reads come from
// sysfs and physical memory is mapped through /dev/mem.
extern UINT8 Global_DriverlessMode;
// 1 when direct /dev/mem mapping is wanted (MAP_USER_MODE "1", or driverless).
extern UINT8 Global_TryMapUserSpace;
// Descriptor of /dev/mem: 0 when not open, -1 after a failed open.
extern int Global_DevMemFilePtr;
// 1 when /dev/mem is open and wanted: mapping, copies and registers are then
// done in the process.
extern UINT8 Global_CanMapUserSpace;
// The driver version this library was built for; only major and minor must agree.
extern const char OxlDriverVersion[];

inline constexpr const char* OXL_DEVICE_NODE = "/dev/oxl";
inline constexpr const char* OXL_MODULE_NAME = "wjlinux";

// Start-up, in this order: debug mask from WJ_DEBUG_LOG; machine check;
// root check; driver connection (loading the module and repairing its node
// when needed, then the version and run-domain checks); the OS layer's
// tables emptied; the direct-memory decision.
//   0                           ready (connected, or driverless mode)
//   "Incorrect OS"              not x86-64 (nothing else done), or an
//                               unprivileged hypervisor guest
//   "Access Denied"             not root, or no connection to the driver
//   "IOCTL to driver failed"    the driver's version could not be read or differs
//   another status              the run-domain request failed
// In every case but the first the tables are reset and the direct-memory
// decision is made.
OXL_STATUS OxlInitializeOs();
// Closes the debug file, then OxlDisconnectFromDriver.
OXL_STATUS OxlExitOs();

// Opens /dev/oxl and adds this process to the driver's users: 0, or "Access Denied".
OXL_STATUS OxlConnectToDriver();
// Removes this process from the driver's users (when the driver took it
// in); the last user closes the descriptor, unloads the module and removes
// the node. A count the driver does not give counts as other users. 0, or
// "Initialization Failed" when there was no descriptor to close.
OXL_STATUS OxlDisconnectFromDriver();
// The driver's version text into a buffer of at least 33 bytes: 0, or
// "Adapter initialization failed" (buffer untouched) when none came.
OXL_STATUS OxlGetDriverVersion(CHAR* version);
// 1 for NULL; else the driver's status ("IOCTL to driver failed" when
// nothing answered); on 0 *domain is 0 bare metal, 1 Dom0, 2 DomU.
OXL_STATUS OxlGetOsRunDomain(UINT32* domain);
// TRUE only on an x86_64 machine; stores 16 into *type when given.
BOOLEAN OxlIsTargetOperatingSystem(UINT32* type);
// 0 for root, else "Access Denied".
OXL_STATUS OxlCheckSecurity();
// Whether physical memory is mapped in the process (opens /dev/mem on first
// use when mapping is wanted).
BOOLEAN OxlCanMapMemoryToUserSpace();
void OxlDisableMapMemoryToUserSpace();
// Processors configured (not online), at least 1; read once.
UINT32 OxlGetLogicalCpuCount();
// Flushes the file systems and restarts the machine: 0, or 1 when refused.
int OxlRebootSystem();
void _OxlClearScreen();

// Whether copies and register accesses are done in the process.
BOOLEAN _OxlIsDirectMode();
