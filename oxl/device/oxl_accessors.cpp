// Accessors of the adapter record and the small operations beside them.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_linux_adapter.h"

namespace {

// The handle when it is valid, else NULL.
OXL_ADAPTER_STRUCTURE* recordOf(OXL_ADAPTER_HANDLE handle) { return OXL_IS_HANDLE_VALID(handle) ? handle : nullptr; }

// Every bit of mask has to be present, not just one of them. With set 0b0101, mask 0b0100 leaves
// 0b0100 and passes, while mask 0b0110 also leaves 0b0100, which differs from the mask, and fails.
bool allBitsSet(OXL_OFFLOAD_CAPABILITIES set, OXL_OFFLOAD_CAPABILITIES mask) { return (set & mask) == mask; }

}  // namespace

OXL_MAC_TYPE OxlGetMacType(OXL_ADAPTER_HANDLE handle) {
  OXL_ADAPTER_STRUCTURE* record = recordOf(handle);
  return record != nullptr ? record->OxlMacType : 0;
}

void* OxlGetAdapterInterface(OXL_ADAPTER_HANDLE handle) {
  OXL_ADAPTER_STRUCTURE* record = recordOf(handle);
  return record != nullptr ? record->AdapterInterface : nullptr;
}

// An invalid handle and a NULL flags pointer give the same status here, unlike
// OxlGetAdapterLocation, which tells the two apart.
OXL_STATUS OxlGetOxlInitFlags(OXL_ADAPTER_HANDLE handle, UINT32* flags) {
  OXL_ADAPTER_STRUCTURE* record = recordOf(handle);
  if (record == nullptr || flags == nullptr) return OXL_BAD_PARAMETER;
  *flags = record->InitFlags;
  return OXL_SUCCESS;
}

OXL_STATUS OxlGetAdapterLocation(OXL_ADAPTER_HANDLE handle, OXL_DEVICE_LOCATION* location) {
  OXL_ADAPTER_STRUCTURE* record = recordOf(handle);
  // The handle is tested before the output pointer, so a call with both wrong reports the handle.
  // OxlGetVendorInformation keeps the same order.
  if (record == nullptr) return OxlInvalidHandleStatus();
  if (location == nullptr) return OXL_BAD_PARAMETER;
  *location = record->DeviceLocation;
  return OXL_SUCCESS;
}

OXL_STATUS OxlGetVendorInformation(OXL_ADAPTER_HANDLE handle, OXL_ADAPTER_VENDOR_INFO* info) {
  OXL_ADAPTER_STRUCTURE* record = recordOf(handle);
  if (record == nullptr) return OxlInvalidHandleStatus();
  if (info == nullptr) return OXL_BAD_PARAMETER;
  *info = record->VendorInfo;
  return OXL_SUCCESS;
}

// The result points into the adapter record itself, so it must not be used after OxlReleaseAdapter
// has freed that record.
OXL_EEPROM_INFORMATION* OxlGetEepromInfo(OXL_ADAPTER_HANDLE handle) {
  OXL_ADAPTER_STRUCTURE* record = recordOf(handle);
  if (record == nullptr) return nullptr;
  // A size of 0 means not sized yet. Once the module has stored a size, later calls skip the
  // module; while it stays 0, each call asks again.
  if (record->EepromInfo.SizeInWords == 0) {
    // The module sizes the EEPROM into the record; its status is not kept.
    UINT32 words = 0;
    // The local count is discarded. What matters is the geometry the call leaves in the record,
    // which is what the caller receives.
    OxlGetEepromSize(handle, &words);
  }
  return &record->EepromInfo;
}

OXL_STATUS OxlGetPhyVendor(OXL_ADAPTER_HANDLE handle, UINT16* vendor) {
  if (recordOf(handle) == nullptr || vendor == nullptr) return OXL_BAD_PARAMETER;
  // Starting from 0 gives a defined vendor when the id read fails without storing anything,
  // because that read's status is ignored. An id of 0x12345678 yields vendor 0x1234.
  UINT32 id = 0;
  OxlGetPhyId(handle, &id);
  *vendor = static_cast<UINT16>(id >> 16);
  return OXL_SUCCESS;
}

OXL_STATUS OxlUpdateEepromChecksumAndCrc(OXL_ADAPTER_HANDLE handle) {
  // The CRC update runs first so that the checksum update works on the EEPROM as the CRC step left
  // it. The handle is passed on untested, and only the second call's status reaches the caller.
  OxlUpdateManageabilityCrcs(handle, nullptr, 0);
  return OxlUpdateEepromChecksum(handle);
}

OXL_TX_CONTROL* OxlGetGenericTxControlPointer(OXL_ADAPTER_HANDLE handle) {
  OXL_ADAPTER_STRUCTURE* record = recordOf(handle);
  return record != nullptr ? &record->TxControl : nullptr;
}

OXL_TX_BUFFER* OxlGetTxBuffer(OXL_ADAPTER_HANDLE handle, UINT32 index) {
  OXL_ADAPTER_STRUCTURE* record = recordOf(handle);
  // The index must be below Count: with 256 buffers, 255 is the last one accepted and 256 gives
  // NULL. The array pointer is tested separately below, so a count without an array also gives
  // NULL.
  if (record == nullptr || record->TxControl.Count == 0 || index >= record->TxControl.Count) return nullptr;
  return record->TxControl.Buffers != nullptr ? &record->TxControl.Buffers[index] : nullptr;
}

BOOLEAN OxlIsOffloadEnabled(OXL_ADAPTER_HANDLE handle, OXL_OFFLOAD_CAPABILITIES mask) {
  OXL_ADAPTER_STRUCTURE* record = recordOf(handle);
  // The && binds tighter than the ?:, so the NULL test guards the record access and an invalid
  // handle falls through to FALSE.
  return record != nullptr && allBitsSet(record->OffloadInfo.EnabledOffload, mask) ? TRUE : FALSE;
}

BOOLEAN OxlIsOffloadCapable(OXL_ADAPTER_HANDLE handle, OXL_OFFLOAD_CAPABILITIES mask) {
  OXL_ADAPTER_STRUCTURE* record = recordOf(handle);
  return record != nullptr && allBitsSet(record->OffloadInfo.SupportedOffload, mask) ? TRUE : FALSE;
}

OXL_OFFLOAD_CAPABILITIES OxlGetOffloadMode(OXL_ADAPTER_HANDLE handle) {
  OXL_ADAPTER_STRUCTURE* record = recordOf(handle);
  return record != nullptr ? record->OffloadInfo.EnabledOffload : OXL_OFFLOAD_NONE;
}

OXL_OFFLOAD_CAPABILITIES OxlGetOffloadCapabilities(OXL_ADAPTER_HANDLE handle) {
  OXL_ADAPTER_STRUCTURE* record = recordOf(handle);
  return record != nullptr ? record->OffloadInfo.SupportedOffload : OXL_OFFLOAD_NONE;
}

OXL_RESOURCE_METHOD OxlGetCurrentResourceMethod(OXL_ADAPTER_HANDLE handle, BOOLEAN transmit) {
  OXL_ADAPTER_STRUCTURE* record = recordOf(handle);
  if (record == nullptr) return OXL_RESOURCE_DEFAULT;
  // Any nonzero transmit value selects the transmit side, since the flag is tested for truth and
  // not compared with TRUE.
  return transmit ? record->TxResourceMethod : record->RxResourceMethod;
}

OXL_STATUS OxlSetAdapterAppContext(OXL_ADAPTER_HANDLE handle, void* context) {
  OXL_ADAPTER_STRUCTURE* record = recordOf(handle);
  if (record == nullptr) return OxlInvalidHandleStatus();
  // Only the pointer is stored, not what it points to, so the caller must keep the object alive
  // for as long as it reads the context back. Passing NULL clears an earlier context.
  record->AppContext = context;
  return OXL_SUCCESS;
}

void* OxlGetAdapterAppContext(OXL_ADAPTER_HANDLE handle) {
  OXL_ADAPTER_STRUCTURE* record = recordOf(handle);
  return record != nullptr ? record->AppContext : nullptr;
}

OXL_STATUS OxlSetSkipFifoPartitionOnReset(OXL_ADAPTER_HANDLE handle, BOOLEAN skip) {
  OXL_ADAPTER_STRUCTURE* record = recordOf(handle);
  if (record == nullptr) return OxlInvalidHandleStatus();
  // The flag is only recorded here and no hardware is touched, so it has to be set before the
  // reset it is meant to influence.
  record->SkipFifoPartitionReset = skip;
  return OXL_SUCCESS;
}

BOOLEAN OxlIsDriverlessMode() { return _OxlIsDriverlessModeOs(); }

// The OS layer receives the record, not the handle as given, so it is reached only with an entry
// that is currently open. The two interrupt operations below follow the same pattern.
BOOLEAN OxlHasInterruptOccurred(OXL_ADAPTER_HANDLE handle) {
  OXL_ADAPTER_STRUCTURE* record = recordOf(handle);
  return record != nullptr ? _OxlHasInterruptOccurredOs(record) : FALSE;
}

OXL_STATUS OxlInitializeInterrupts(OXL_ADAPTER_HANDLE handle) {
  OXL_ADAPTER_STRUCTURE* record = recordOf(handle);
  return record != nullptr ? _OxlInitializeInterruptsOs(record) : OXL_BAD_PARAMETER;
}

OXL_STATUS OxlUninitializeInterrupts(OXL_ADAPTER_HANDLE handle) {
  OXL_ADAPTER_STRUCTURE* record = recordOf(handle);
  return record != nullptr ? _OxlUninitializeInterruptsOs(record) : OXL_BAD_PARAMETER;
}

OXL_STATUS OxlGetMultipleReceiveQueueConfig() { return OXL_SUCCESS; }

OXL_STATUS OxlConfigureMultipleReceiveQueues() { return OXL_SUCCESS; }

BOOLEAN OxlIsAsfDevice() { return FALSE; }

BOOLEAN OxlIsEmbeddedDevice(const void* record) {
  if (record == nullptr) return FALSE;
  // The device id is the second 16-bit field of both record kinds.
  UINT16 fields[2] = {};
  // Copying the bytes avoids assuming a type or alignment for the caller's pointer. At least four
  // readable bytes are required, and the first two, the vendor id, are copied but not compared.
  std::memcpy(fields, record, sizeof fields);
  return std::find(std::begin(OXL_EMBEDDED_DEVICE_IDS), std::end(OXL_EMBEDDED_DEVICE_IDS), fields[1]) !=
                 std::end(OXL_EMBEDDED_DEVICE_IDS)
             ? TRUE
             : FALSE;
}

OXL_STATUS OxlModifyPciDeviceStructure(PCI_DEVICE* header, const OXL_ADAPTER_VENDOR_INFO* ids) {
  if (header == nullptr || ids == nullptr) return OXL_BAD_PARAMETER;
  // The all-ones value marks a field to leave alone, so it can't be written through this function.
  // With Vendor 0xFFFF and Device 0x7E40, the header keeps its vendor id and only the device id
  // changes. The revision is 8 bits wide, hence its shorter marker.
  if (ids->Vendor != 0xFFFF) header->VendorId = ids->Vendor;
  if (ids->Device != 0xFFFF) header->DeviceId = ids->Device;
  if (ids->SubVendor != 0xFFFF) header->SubsystemVendorId = ids->SubVendor;
  if (ids->SubDevice != 0xFFFF) header->SubsystemId = ids->SubDevice;
  if (ids->Revision != 0xFF) header->RevisionId = ids->Revision;
  return OXL_SUCCESS;
}
