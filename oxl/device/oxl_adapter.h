// The adapter record, the array of open handles, opening and releasing an
// adapter, the device-support queries and the record's accessors.
//
// A handle is valid exactly while it is one of the 128 entries of
// Global_OxlAdapters (oxl/os/oxl_types.h). Every operation that takes a
// handle tests it first and answers an invalid one as its line says.
#pragma once

#include "oxl/device/oxl_device_types.h"
#include "oxl/device/oxl_function_table.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

// Init flags the device layer and the Linux set-up act on; the others are
// the module's.
inline constexpr UINT32 OXL_INIT_FLAG_DRIVER_IN_USE = 0x80000000;   // mark in use through the helper driver
inline constexpr UINT32 OXL_INIT_FLAG_TAKE_FROM_OS = 0x10000000;    // take the network interface down
inline constexpr UINT32 OXL_INIT_FLAG_BOARD_BRANDING = 0x20000000;  // consult the board's EEPROM for its name

struct OXL_ADAPTER_PRIVATE_STRUCTURE {
  OXL_NDI_PRIVATE_FUNCTION_TABLE NdiFunctions;
};

// The record of one open adapter. The device layer allocates it zeroed at
// open and frees it at release; what its pointers point to belongs to
// whoever filled them (the module: AdapterInterface, DeviceSpecific and the
// mappings; the Linux set-up: OsDeviceDetails).
struct OXL_ADAPTER_STRUCTURE {
  OXL_MAC_TYPE OxlMacType;  // set by the module; 0 before
  BOOLEAN AdapterInitialized;
  BOOLEAN AdapterStopped;
  UINT32 InitFlags;  // as the caller passed them
  void* RegisterSet;
  OXL_PHYSICAL_ADDRESS HardwarePhysicalAddress;
  void* MsixAddress;
  OXL_PHYSICAL_ADDRESS MsixPhysicalAddress;
  PORT_ADDR HardwareIoAddress;
  OXL_OTP_INFORMATION OtpInfo;
  OXL_FLASH_INFORMATION FlashInfo;
  void* AdapterInterface;  // the module's family block
  OXL_DEVICE_LOCATION DeviceLocation;
  OXL_ADAPTER_VENDOR_INFO VendorInfo;
  BOOLEAN IsPciXMode;
  OXL_LINK_SETTINGS LinkSettings;
  void* OsDeviceDetails;  // OXL_OS_DEVICE_CONTEXT of the Linux set-up
  OXL_NDI_FUNCTION_TABLE NdiFunctions;
  OXL_EEPROM_INFORMATION EepromInfo;
  UINT32 ResetDelay;  // milliseconds waited after resets
  void* DeviceSpecific;
  OXL_EVENT_CALLBACK_STRUCTURE EventCallbacks[OXL_EVENT_COUNT];
  UINT32 MaxPacketSize;
  OXL_TX_CONTROL TxControl;
  OXL_RESOURCE_METHOD TxResourceMethod;
  OXL_RESOURCE_METHOD RxResourceMethod;
  OXL_PACKET_CONTEXT_INFO PacketContextInfo;
  OXL_OFFLOAD_INFORMATION OffloadInfo;
  OXL_TSO_INFO TsoInfo;
  OXL_MACSEC_INFO MacSecInfo;
  OXL_IPSEC_INFO IpSecInfo;
  OXL_5TUPLE_INFO FiveTupleInfo;
  OXL_RSS_INFO RssInfo;
  OXL_FLOWDIRECTOR_INFO FDInfo;
  OXL_TIMESYNC_INFO TimesyncInfo;
  OXL_VIRTUAL_ADAPTER VirtualAdapter;
  void* AppContext;  // the library user's
  BOOLEAN SkipFifoPartitionReset;
  OXL_PCI_CSR_IO_MODE_INFORMATION PciCsrIoInfo;
  OXL_ICSP_INFORMATION IcspInformation;
  OXL_ADAPTER_PRIVATE_STRUCTURE* Private;
};
// The record fills one page.
static_assert(sizeof(OXL_ADAPTER_STRUCTURE) == 4096);

// TRUE when the handle is not NULL and one of the open entries. The file and
// line name the caller and are not used.
BOOLEAN _OxlIsHandleValidFunc(OXL_ADAPTER_HANDLE handle, const char* file, int line);
#define OXL_IS_HANDLE_VALID(handle) _OxlIsHandleValidFunc((handle), __FILE__, __LINE__)

// Opens the device at `location` (used as it is when the OS describes it,
// else normalised to the scanned location of the same function). `device`
// is NULL, a signed OXL_DEVICE (used and filled with the resources) or a
// PCI_DEVICE header (the record is then read, as for NULL).
//   0                                   open; *handle holds the adapter
//   1                                   handle is NULL
//   "Connection to driver failed"       the driver-in-use flag in driverless mode
//   "This module does not support this device"  no module accepts it
//   "Adapter initialization failed"     all 128 entries are taken
//   "Resource allocation failed"        the record could not be allocated
//   "Module does not contain validity signature"  the module failed its check
//   another status                      the device record could not be read, or
//                                       the Linux set-up's or the module's failure
// On every failure *handle is NULL (when given) and nothing is left behind.
OXL_STATUS OxlInitializeAdapter(OXL_DEVICE_LOCATION location, void* device, OXL_ADAPTER_HANDLE* handle,
                                UINT32 initFlags);
// Releases an open adapter: the module's release slot (its status is not
// kept), the Linux release, then the record. 0, or "Adapter handle is
// invalid" with nothing changed.
OXL_STATUS OxlReleaseAdapter(OXL_ADAPTER_HANDLE handle);

// Takes the first free entry for a new zeroed record (with its private
// block and the location): 0; "Adapter initialization failed" when all are
// taken; "Resource allocation failed". *record is NULL on failure.
OXL_STATUS _OxlFindAvailableAdapterStructure(OXL_DEVICE_LOCATION location, OXL_ADAPTER_STRUCTURE** record);
// Empties every slot of the record's function table.
void _OxlInitAdapterDefaultFunctions(OXL_ADAPTER_STRUCTURE* record);
// Zeroes the record's key material (MACsec keys, IPsec parameters) in a way
// the compiler keeps; the release calls it before freeing the record.
void _OxlWipeAdapterKeys(OXL_ADAPTER_STRUCTURE* record);

// Asks the helper driver to drop the adapter's in-use mark: 0; "Adapter
// handle is invalid"; "Adapter is already in use" when the driver refused.
OXL_STATUS OxlMarkAdapterNotInUse(OXL_ADAPTER_HANDLE handle);

// Whether some module (0 to 9) supports the device; FALSE for NULL.
BOOLEAN OxlIsSupportedDeviceLocation(const OXL_DEVICE_LOCATION* location);
// The same for the scanned device with the header's ids and revision; FALSE
// for NULL or when no scanned device has them.
BOOLEAN OxlIsSupportedDevice(const PCI_DEVICE* header);
// The number (0 to 9) of the first module that supports the device;
// 0xFFFFFFFF for NULL or when none does.
UINT32 OxlGetDeviceFamily(const OXL_DEVICE_LOCATION* location);

// ---- Accessors of the record (none calls a module unless its line says so)

// OxlMacType; 0 for an invalid handle.
OXL_MAC_TYPE OxlGetMacType(OXL_ADAPTER_HANDLE handle);
// The module's family block; NULL for an invalid handle.
void* OxlGetAdapterInterface(OXL_ADAPTER_HANDLE handle);
// 0 with the init flags; 1 for an invalid handle or NULL flags.
OXL_STATUS OxlGetOxlInitFlags(OXL_ADAPTER_HANDLE handle, UINT32* flags);
// 0 with the location; "Adapter handle is invalid"; 1 for NULL.
OXL_STATUS OxlGetAdapterLocation(OXL_ADAPTER_HANDLE handle, OXL_DEVICE_LOCATION* location);
// 0 with the PCI identity; "Adapter handle is invalid"; 1 for NULL.
OXL_STATUS OxlGetVendorInformation(OXL_ADAPTER_HANDLE handle, OXL_ADAPTER_VENDOR_INFO* info);
// The record's EEPROM geometry, sized first through OxlGetEepromSize while
// SizeInWords is 0; NULL for an invalid handle.
OXL_EEPROM_INFORMATION* OxlGetEepromInfo(OXL_ADAPTER_HANDLE handle);
// The upper 16 bits of OxlGetPhyId's id (0 when that fails): 0; 1 for an
// invalid handle or NULL vendor.
OXL_STATUS OxlGetPhyVendor(OXL_ADAPTER_HANDLE handle, UINT16* vendor);
// The manageability CRCs updated (status not kept), then the checksum: the
// checksum update's status.
OXL_STATUS OxlUpdateEepromChecksumAndCrc(OXL_ADAPTER_HANDLE handle);
// The record's transmit-buffer pool; NULL for an invalid handle.
OXL_TX_CONTROL* OxlGetGenericTxControlPointer(OXL_ADAPTER_HANDLE handle);
// Pool buffer `index`; NULL for an invalid handle, no pool or an index not
// below its count.
OXL_TX_BUFFER* OxlGetTxBuffer(OXL_ADAPTER_HANDLE handle, UINT32 index);
// Whether every bit of mask is enabled (capable); TRUE for mask 0, FALSE for
// an invalid handle.
BOOLEAN OxlIsOffloadEnabled(OXL_ADAPTER_HANDLE handle, OXL_OFFLOAD_CAPABILITIES mask);
BOOLEAN OxlIsOffloadCapable(OXL_ADAPTER_HANDLE handle, OXL_OFFLOAD_CAPABILITIES mask);
// EnabledOffload and SupportedOffload; 0 for an invalid handle.
OXL_OFFLOAD_CAPABILITIES OxlGetOffloadMode(OXL_ADAPTER_HANDLE handle);
OXL_OFFLOAD_CAPABILITIES OxlGetOffloadCapabilities(OXL_ADAPTER_HANDLE handle);
// TxResourceMethod (transmit TRUE) or RxResourceMethod; 0 for an invalid handle.
OXL_RESOURCE_METHOD OxlGetCurrentResourceMethod(OXL_ADAPTER_HANDLE handle, BOOLEAN transmit);
// Stores the user's context: 0, or "Adapter handle is invalid" with nothing stored.
OXL_STATUS OxlSetAdapterAppContext(OXL_ADAPTER_HANDLE handle, void* context);
// The user's context; NULL for an invalid handle.
void* OxlGetAdapterAppContext(OXL_ADAPTER_HANDLE handle);
// Stores the flag the gigabit reset reads: 0, or "Adapter handle is invalid".
OXL_STATUS OxlSetSkipFifoPartitionOnReset(OXL_ADAPTER_HANDLE handle, BOOLEAN skip);
// The library's driverless flag.
BOOLEAN OxlIsDriverlessMode();
// The interrupt flag the helper driver keeps for the adapter; FALSE for an
// invalid handle, in driverless mode or before an interrupt.
BOOLEAN OxlHasInterruptOccurred(OXL_ADAPTER_HANDLE handle);
// Connect and disconnect the adapter's interrupt through the helper driver:
// the driver's status; 1 for an invalid handle, in driverless mode or
// without a kernel-mode context.
OXL_STATUS OxlInitializeInterrupts(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlUninitializeInterrupts(OXL_ADAPTER_HANDLE handle);
// Do nothing; 0.
OXL_STATUS OxlGetMultipleReceiveQueueConfig();
OXL_STATUS OxlConfigureMultipleReceiveQueues();
// FALSE.
BOOLEAN OxlIsAsfDevice();
// TRUE when the second 16-bit field of the record (the device id of a
// PCI_DEVICE header or of an OXL_ADAPTER_VENDOR_INFO) is one of the platform
// vendor's embedded controllers; FALSE for NULL. The vendor is not tested.
BOOLEAN OxlIsEmbeddedDevice(const void* record);
// Puts the ids into the header, each unless it is 0xFFFF (the revision
// unless 0xFF): 0, or 1 for a NULL pointer.
OXL_STATUS OxlModifyPciDeviceStructure(PCI_DEVICE* header, const OXL_ADAPTER_VENDOR_INFO* ids);

// The device ids OxlIsEmbeddedDevice knows.
inline constexpr UINT16 OXL_EMBEDDED_DEVICE_IDS[5] = {0x7E40, 0x7E41, 0x7E42, 0x7E43, 0x7E44};
