// Device locations, device records, configuration-header images and the
// device-id substitution table.
#pragma once

#include <cstddef>

#include "oxl/os/oxl_types.h"

// Marks an OS-described or virtual-function location (bytes 4-7) and a
// filled device record.
inline constexpr UINT32 OXL_DEVICE_SIGNATURE = 0xA55A5AA5;

// Packed: a location is a 16-byte wire field, also inside packed records.
#pragma pack(push, 1)
struct PCI_SLOT_ID {
  UINT32 Bus : 8;
  UINT32 Device : 5;
  UINT32 Function : 3;
  UINT32 Dword : 6;
  UINT32 _Byte : 2;
  UINT32 Segment : 8;
};

struct PCI_EXPRESS_SLOT_ID {
  UINT32 Bus : 8;
  UINT32 Device : 5;
  UINT32 Function : 3;
  UINT32 Dword : 10;
  UINT32 _Byte : 2;
  UINT32 Reserved : 4;
};

struct VF_SLOT_ID {
  struct {
    UINT32 Bus : 8;
    UINT32 Device : 7;
    UINT32 Function : 1;
    UINT32 Dword : 10;
    UINT32 _Byte : 2;
    UINT32 Reserved : 4;
  } SlotId;
  UINT32 ReservedForSignature;
  PCI_EXPRESS_SLOT_ID ParentSlotId;
  UINT16 SupportedModule;  // the adapter module serving the function
  UINT8 IsVirtualDevice;   // 1 for a virtual function
  UINT8 Pad;
};

struct CARDBUS_SLOT_ID {
  UINT32 _Byte : 2;
  UINT32 Dword : 6;
  UINT32 Function : 3;
  UINT32 Device : 5;
  UINT32 Bus : 8;
  UINT32 Reserved : 7;
  UINT32 Enable : 1;
};

struct OXL_OS_SLOT_ID {
  PCI_SLOT_ID Pci;
  UINT32 Signature;
};

// 16 bytes, passed by value; unused bytes are zero.
union OXL_DEVICE_LOCATION {
  PCI_SLOT_ID Pci;
  PCI_EXPRESS_SLOT_ID PciExpress;
  VF_SLOT_ID Vf;
  CARDBUS_SLOT_ID Cardbus;
  OXL_OS_SLOT_ID OsDeviceLocation;
  UINT64 Reserved;
  UINT8 Bytes[16];
};
#pragma pack(pop)
static_assert(sizeof(PCI_SLOT_ID) == 4);
static_assert(sizeof(PCI_EXPRESS_SLOT_ID) == 4);
static_assert(sizeof(CARDBUS_SLOT_ID) == 4);
static_assert(sizeof(VF_SLOT_ID) == 16);
static_assert(offsetof(VF_SLOT_ID, SupportedModule) == 12 && offsetof(VF_SLOT_ID, IsVirtualDevice) == 14);
static_assert(sizeof(OXL_DEVICE_LOCATION) == 16);

// The first u32 of a location (its slot id) and the location made of a slot
// id with the other twelve bytes zero.
UINT32 OxlSlotIdOf(const OXL_DEVICE_LOCATION& location);
OXL_DEVICE_LOCATION OxlLocationFromSlotId(UINT32 slotId);
// A plain PCI location.
OXL_DEVICE_LOCATION OxlPciLocation(UINT8 segment, UINT8 bus, UINT8 device, UINT8 function);

enum OXL_DEVICE_CLASS : UINT32 {
  OXL_CLASS_LEGACY = 0,
  OXL_CLASS_STORAGE = 1,
  OXL_CLASS_NETWORK = 2,
  OXL_CLASS_DISPLAY = 3,
  OXL_CLASS_MULTIMEDIA = 4,
  OXL_CLASS_MEMORY_CONTROLLER = 5,
  OXL_CLASS_BRIDGE_DEVICES = 6,
  OXL_CLASS_SIMPLE_COMMUNICATION = 7,
  OXL_CLASS_SYSTEM = 8,
  OXL_CLASS_USB = 9,
  OXL_CLASS_UNKNOWN = 255,
};

enum OXL_IO_RESOURCE_TYPE : UINT32 {
  OXL_IO_TYPE_UNUSED = 0,
  OXL_IO_TYPE_IO = 1,
  OXL_IO_TYPE_MEM = 2,
};

inline constexpr UINT32 OXL_MAX_IO_RESOURCES = 6;

#pragma pack(push, 1)
struct OXL_IO_RESOURCE {
  OXL_IO_RESOURCE_TYPE Type;
  OXL_PHYSICAL_ADDRESS MemoryAddress;
};

struct OXL_INTERRUPT_INFO {
  UINT8 Valid;
  UINT32 Irq;
  UINT32 Vector;
  UINT32 Trigger;
  UINT32 Affinity;
  UINT32 Mode;
  UINT64 Reserved;
};

struct OXL_DEVICE {
  UINT32 Signature;
  UINT16 VendorId;
  UINT16 DeviceId;
  UINT16 SubSystemId;
  UINT16 SubVendorId;
  UINT8 RevisionId;
  OXL_DEVICE_CLASS Class;
  UINT8 SubClass;
  UINT32 ResourceCount;
  OXL_IO_RESOURCE IoResource[OXL_MAX_IO_RESOURCES];
  OXL_INTERRUPT_INFO InterruptInfo;
  OXL_DEVICE_LOCATION DeviceLocation;
  UINT8 DeviceIsOsConfigured;
};
#pragma pack(pop)
static_assert(sizeof(OXL_IO_RESOURCE) == 12);
static_assert(sizeof(OXL_INTERRUPT_INFO) == 29);
static_assert(offsetof(OXL_DEVICE, IoResource) == 22);
static_assert(offsetof(OXL_DEVICE, DeviceLocation) == 123);
static_assert(sizeof(OXL_DEVICE) == 140);

// The 256-byte conventional configuration header.
struct PCI_DEVICE {
  UINT16 VendorId;
  UINT16 DeviceId;
  UINT16 CommandRegister;
  UINT16 StatusRegister;
  UINT8 RevisionId;
  UINT8 ProgIf;
  UINT8 SubclassCode;
  UINT8 ClassCode;
  UINT8 CacheLineSize;
  UINT8 LatencyTimer;
  UINT8 HeaderType;
  UINT8 Bist;
  UINT32 Bar0;
  UINT32 Bar1;
  UINT32 Bar2;
  UINT32 Bar3;
  UINT32 Bar4;
  UINT32 Bar5;
  UINT32 CardBusCisPointer;
  UINT16 SubsystemVendorId;
  UINT16 SubsystemId;
  UINT32 ExpansionRomBaseAddress;
  UINT8 CapabilitiesPointer;
  UINT8 Reserved[3];
  UINT32 Reserved2;
  UINT8 InterruptLine;
  UINT8 InterruptPin;
  UINT8 MinGrant;
  UINT8 MaxLatency;
  UINT32 ConfigSpace[48];
};
static_assert(offsetof(PCI_DEVICE, SubsystemVendorId) == 0x2C);
static_assert(offsetof(PCI_DEVICE, CapabilitiesPointer) == 0x34);
static_assert(offsetof(PCI_DEVICE, InterruptLine) == 0x3C);
static_assert(sizeof(PCI_DEVICE) == 256);

inline constexpr UINT32 OXL_MAX_SUBSTITUTIONS = 128;

// TRUE when the record is given and signed.
BOOLEAN OxlIsDeviceAOxlDevice(const OXL_DEVICE* device);
// TRUE when the location is given and bytes 4-7 hold the signature (an
// OS-described or a virtual-function location).
BOOLEAN OxlIsDeviceLocationAOxlDeviceLocation(const OXL_DEVICE_LOCATION* location);
// TRUE when both are given and their first 8 bytes are equal.
BOOLEAN OxlDoDeviceLocationsMatch(const OXL_DEVICE_LOCATION* first, const OXL_DEVICE_LOCATION* second);
// The address of the index-th resource (from 0) of that type among the six
// entries (a VF's record has entries 0 and 3); 0 when there is none or the
// record is NULL or unsigned.
UINT64 OxlGetMemoryResource(const OXL_DEVICE* device, UINT32 index, UINT32 type);

// Build a record from configuration space (16 dwords, substitution applied):
// 0, or the read's status with the record untouched.
OXL_STATUS _OxlFillDeviceStructureFromPci(const OXL_DEVICE_LOCATION* location, OXL_DEVICE* device);
OXL_STATUS _OxlFillDeviceStructure(const OXL_DEVICE_LOCATION* location, OXL_DEVICE* device);

// The first 16 dwords of the record's location: 1 for NULL pointers or an
// unsigned record, else the read's status.
OXL_STATUS OxlGetPciDeviceFromOxlDevice(const OXL_DEVICE* device, PCI_DEVICE* header);
// 1 for NULL, "Not a valid PCI slot" for an unsigned record, else 0.
OXL_STATUS OxlGetDeviceLocationFromOxlDevice(const OXL_DEVICE* device, OXL_DEVICE_LOCATION* location);

// 1 for NULL; 0 with the substitute id of the location's row; "Not a valid
// PCI slot" when the location has none.
OXL_STATUS OxlGetSubstitutedDeviceId(const OXL_DEVICE_LOCATION* location, UINT16* deviceId);
// Makes the location appear with another device id (and the platform
// vendor's id); target, when given, is a signed OXL_DEVICE or else taken as
// a PCI_DEVICE image and is changed the same way. 1 for a NULL location or
// id 0; "Not enough space" when 128 other locations fill the table; else 0.
OXL_STATUS OxlSubstituteDeviceId(const OXL_DEVICE_LOCATION* location, UINT16 deviceId, void* target);

// Fills the record for any location: a virtual-function location asks the
// module it names (0 or 3; another module number gives 1 and leaves the
// record alone), any other is read from configuration space; the
// substitution applies in every case. 1 for a NULL record, else the status
// of the module or the read.
OXL_STATUS OxlGetDeviceInformation(OXL_DEVICE_LOCATION location, OXL_DEVICE* device);

// How OxlGetDeviceInformation asks a module for the record of a
// virtual-function location it serves. This layer knows no module: the layer
// that holds the module table installs the hook when the program installs
// the modules. Without one, the location gives "This module does not support
// this device" and no module fills the record.
using OXL_MODULE_DEVICE_INFORMATION = OXL_STATUS (*)(UINT32 module, OXL_DEVICE_LOCATION location,
                                                     OXL_DEVICE* device);
void _OxlSetModuleDeviceInformation(OXL_MODULE_DEVICE_INFORMATION hook);

// The bus scan (OxlScanPciBus).
OXL_STATUS _OxlScanForDevices(OXL_DEVICE_LOCATION* list, UINT32* count);
// The number of functions a counting scan finds, 0 when it fails.
UINT32 OxlGetDeviceCount();
// List (list given, count its capacity) or count the functions: 1 for a NULL
// count; the scan's result, but 0 for a count that is not 0 (counting
// answers "Not enough space"). A failed list is answered as the failure.
OXL_STATUS OxlScanForDevices(OXL_DEVICE_LOCATION* list, UINT32* count);
OXL_STATUS OxlScanForPhysicalDevices(OXL_DEVICE_LOCATION* list, UINT32* count);

// The scanned location with the bus (bits 0-7) and device/function byte
// (bits 8-15) of the slot: 0, or "Not a valid PCI slot".
OXL_STATUS OxlGetDeviceLocationFromPciExpressSlot(UINT32 slot, OXL_DEVICE_LOCATION* location);
// The scanned location whose record has the header's ids and revision: 0; 1
// for NULL arguments; a record read's failure; "Not a valid PCI slot".
OXL_STATUS OxlGetDeviceLocationFromPciDevice(const PCI_DEVICE* header, OXL_DEVICE_LOCATION* location);
// The scanned location with the slot's segment, bus, device and function: 0;
// 1 for NULL arguments; "Not a valid PCI slot". The slot id is the first u32
// of a location buffer; a buffer that starts with the record signature is
// copied whole and gives 0.
OXL_STATUS OxlGetDeviceLocationFromPciSlot(const OXL_DEVICE_LOCATION* slot, OXL_DEVICE_LOCATION* location);

// Empties the substitution table (start-up).
void _OxlResetSubstitutionTable();
