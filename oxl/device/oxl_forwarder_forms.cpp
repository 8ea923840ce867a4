// Forwarders with forms of their own: extra argument rules, fallbacks for an
// empty slot, outputs set before the slot runs.
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_debug.h"

namespace {

using T = OXL_NDI_FUNCTION_TABLE;

// True for a pair the admin queue calls refuse. The descriptor is mandatory, while a command
// without data passes a NULL buffer with size 0. A NULL buffer with size 16 is refused, and so is
// a real buffer with size 0.
bool adminQueueArgumentsBad(const UINT8* descriptor, UINT32 descriptorSize, const UINT8* buffer, UINT32 bufferSize) {
  if (descriptor == nullptr || descriptorSize == 0) return true;
  // A buffer goes with its size: both or neither.
  return (buffer == nullptr) != (bufferSize == 0);
}

// The byte offset of an MSI-X dword, computed wide so a large index cannot
// wrap below the table size.
bool outsideMsixTable(OXL_ADAPTER_HANDLE handle, UINT32 index) {
  // With a table of 64 bytes, index 15 (byte 60) passes and index 16 (byte 64) is refused. In 32
  // bits, index 0x40000000 would wrap to byte 0 and pass. A table size of 0 refuses every index.
  return static_cast<UINT64>(index) * 4 >= OxlGetMsixMemorySize(handle);
}

// A failed size query counts as size 0. The end computed in altRamAccess is at least 1, so every
// access is then refused instead of being checked against an unknown size.
UINT32 altRamSize(OXL_ADAPTER_HANDLE handle) {
  UINT32 size = 0;
  if (OxlGetAltRamSize(handle, &size) != OXL_SUCCESS) size = 0;
  return size;
}

// An ALT RAM access of `count` units after its entry line: 1 for an invalid
// handle, a NULL buffer, or units that do not all lie below the ALT RAM's
// size (counted wide, so a large count cannot wrap back into range).
template <auto Slot, typename... Args>
OXL_STATUS altRamAccess(OXL_ADAPTER_HANDLE handle, UINT32 address, UINT32 count, bool noBuffer, Args... args) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OXL_BAD_PARAMETER;
  // A count of 0 is checked as one unit, so even an empty transfer needs an address below the
  // size. Address 0xFFFFFFFF with count 2 ends at 0x100000001 here; in 32 bits it would end at 1
  // and pass.
  const UINT64 end = static_cast<UINT64>(address) + (count != 0 ? count : 1);
  if (noBuffer || end > altRamSize(handle)) return OXL_BAD_PARAMETER;
  // The slot gets only the address and args. The count used for the range check is not forwarded,
  // so block transfers pass it a second time within args.
  return OxlCallSlot<Slot>(handle, address, args...);
}

// Matches the answer OxlCallSlot gives for an empty slot, and equally a filled slot that returns
// the same code itself. Callers treat both cases alike.
bool notImplemented(OXL_STATUS status) { return status == OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED); }

// Slot is the per-queue table entry and WholeStructure the public operation that fills the
// structure without a queue number. Both are fixed at compile time, so the Rx and Tx forms share
// this one body.
template <auto Slot, OXL_STATUS (*WholeStructure)(OXL_ADAPTER_HANDLE, void*)>
OXL_STATUS controlStructureForQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* structure) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  if (structure == nullptr) return OXL_BAD_PARAMETER;
  // For any queue other than 0, "Not Implemented" goes back to the caller, since the whole-adapter
  // structure would not describe that queue.
  OXL_STATUS status = OxlCallSlot<Slot>(handle, queue, structure);
  // Queue 0 is the adapter's only queue when the module has no per-queue form.
  if (notImplemented(status) && queue == 0) return WholeStructure(handle, structure);
  return status;
}

// Selecting queue 0 succeeds without a call when the slot is empty, as there is nothing to switch.
// Any other queue then gets "Not Implemented" from OxlCallSlot. Unlike controlStructureForQueue,
// this tests the slot itself, so a status from a filled slot is returned unchanged.
template <auto Slot>
OXL_STATUS setCurrentQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  if (handle->NdiFunctions.*Slot == nullptr && queue == 0) return OXL_SUCCESS;
  return OxlCallSlot<Slot>(handle, queue);
}

}  // namespace

OXL_STATUS OxlSendAdminQCmd(OXL_ADAPTER_HANDLE handle, UINT8* descriptor, UINT32 descriptorSize, UINT8* buffer,
                            UINT32 bufferSize, BOOLEAN noWait) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  // Runs after the handle test, so an invalid handle is reported as such even when the arguments
  // are bad too.
  if (adminQueueArgumentsBad(descriptor, descriptorSize, buffer, bufferSize)) return OXL_BAD_PARAMETER;
  return OxlCallSlot<&T::OxlFuncOxlSendAdminQCmd>(handle, descriptor, descriptorSize, buffer, bufferSize, noWait);
}

OXL_STATUS OxlReceiveAdminQCmd(OXL_ADAPTER_HANDLE handle, UINT8* descriptor, UINT32 descriptorSize, UINT8* buffer,
                               UINT32 bufferSize, UINT32* returned) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  if (adminQueueArgumentsBad(descriptor, descriptorSize, buffer, bufferSize)) return OXL_BAD_PARAMETER;
  return OxlCallSlot<&T::OxlFuncOxlReceiveAdminQCmd>(handle, descriptor, descriptorSize, buffer, bufferSize,
                                                      returned);
}

OXL_STATUS OxlReadMsixMemory32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32* value) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  // The handle test has to come first, because the range check uses the handle to ask for the
  // table size.
  if (outsideMsixTable(handle, index) || value == nullptr) return OXL_BAD_PARAMETER;
  return OxlCallSlot<&T::OxlFuncReadMsixMemory32>(handle, index, value);
}

OXL_STATUS OxlWriteMsixMemory32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32 value) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  if (outsideMsixTable(handle, index)) return OXL_BAD_PARAMETER;
  return OxlCallSlot<&T::OxlFuncWriteMsixMemory32>(handle, index, value);
}

UINT32 OxlGetLanPort(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return 0;
  // Without a slot, the PCI function number stands in for the port. The 0 returned for an invalid
  // handle cannot be told from a real port 0.
  return OxlCallValueSlot<&T::OxlFuncGetLanPort>(handle, handle->DeviceLocation.Pci.Function);
}

OXL_STATUS OxlGetRxControlStructureForQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* structure) {
  return controlStructureForQueue<&T::OxlFuncGetRxControlStructureForQueue, OxlGetRxControlStructure>(handle, queue,
                                                                                                       structure);
}

OXL_STATUS OxlGetTxControlStructureForQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* structure) {
  return controlStructureForQueue<&T::OxlFuncGetTxControlStructureForQueue, OxlGetTxControlStructure>(handle, queue,
                                                                                                       structure);
}

OXL_STATUS OxlSetCurrentTxQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue) {
  return setCurrentQueue<&T::OxlFuncSetCurrentTxQueue>(handle, queue);
}

OXL_STATUS OxlSetCurrentRxQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue) {
  return setCurrentQueue<&T::OxlFuncSetCurrentRxQueue>(handle, queue);
}

// An invalid handle gives OXL_BAD_PARAMETER here, not "Adapter handle is invalid" as in most
// operations of this file.
OXL_STATUS OxlLoadPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* buffer, UINT32 totalSize, UINT32 packetSize,
                          UINT32* count) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OXL_BAD_PARAMETER;
  if (queue >= OxlGetTxQueueCount(handle)) return OXL_BAD_PARAMETER;
  if (buffer == nullptr || count == nullptr) return OXL_BAD_PARAMETER;
  // Rejecting a packet size of 0 here also protects the remainder below from dividing by zero.
  if (totalSize == 0 || packetSize == 0 || totalSize < packetSize) return OXL_BAD_PARAMETER;
  UINT32 maxPacketSize = 0;
  // If the limit cannot be read it becomes 0, and every packet size is refused.
  if (OxlGetMaxPacketSize(handle, &maxPacketSize) != OXL_SUCCESS) maxPacketSize = 0;
  // The buffer must hold whole packets: 3000 bytes in packets of 1500 pass, 3100 bytes are
  // refused.
  if (packetSize > maxPacketSize || totalSize % packetSize != 0) return OXL_BAD_PARAMETER;
  return OxlCallSlot<&T::OxlFuncLoadPackets>(handle, queue, buffer, totalSize, packetSize, count);
}

OXL_STATUS OxlGetMaxPacketSize(OXL_ADAPTER_HANDLE handle, UINT32* size) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  // A NULL size gets the invalid-handle status too.
  if (!OXL_IS_HANDLE_VALID(handle) || size == nullptr) return invalid;
  // The module recomputes the size into the record; its answer is not used.
  if (handle->NdiFunctions.OxlFuncCalculateMaxPacketSize != nullptr)
    handle->NdiFunctions.OxlFuncCalculateMaxPacketSize(handle);
  *size = handle->MaxPacketSize;
  return OXL_SUCCESS;
}

OXL_STATUS OxlGetMsiCapabilities(OXL_ADAPTER_HANDLE handle, UINT32* capabilityOffset, BOOLEAN* present) {
  if (capabilityOffset == nullptr || present == nullptr) return OXL_BAD_PARAMETER;
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  OXL_STATUS status = OxlCallSlot<&T::OxlFuncGetMsiCapabilities>(handle, capabilityOffset, present);
  // The outputs are cleared so the caller reads "not present", yet the status still says "Not
  // Implemented". After any other failure they keep whatever the slot left in them.
  if (notImplemented(status)) {
    *capabilityOffset = 0;
    *present = FALSE;
  }
  return status;
}

OXL_STATUS OxlGetMsiXCapabilities(OXL_ADAPTER_HANDLE handle, UINT32* mask, OXL_PHYSICAL_ADDRESS* tableBar,
                                  UINT32* tableOffset, UINT32* capabilityOffset, BOOLEAN* present) {
  // The pointers and the handle share one test, so an invalid handle also answers
  // OXL_BAD_PARAMETER, unlike OxlGetMsiCapabilities.
  if (mask == nullptr || tableBar == nullptr || tableOffset == nullptr || capabilityOffset == nullptr ||
      present == nullptr || !OXL_IS_HANDLE_VALID(handle))
    return OXL_BAD_PARAMETER;
  OXL_STATUS status =
      OxlCallSlot<&T::OxlFuncGetMsiXCapabilities>(handle, mask, tableBar, tableOffset, capabilityOffset, present);
  if (notImplemented(status)) {
    *mask = 0;
    *tableBar = 0;
    *tableOffset = 0;
    *capabilityOffset = 0;
    *present = FALSE;
  }
  return status;
}

OXL_STATUS OxlGetNoOfVmdqPoolsSupported(OXL_ADAPTER_HANDLE handle, UINT32* pools, UINT32* queuesPerPool,
                                        BOOLEAN* contiguous) {
  // An adapter without pools has one pool of one queue.
  if (pools != nullptr) *pools = 1;
  // The defaults are stored before the handle test, so they are set even when the call fails for
  // an invalid handle. Each output is optional, and a NULL is handed on to the slot as it is.
  if (queuesPerPool != nullptr) *queuesPerPool = 1;
  if (contiguous != nullptr) *contiguous = TRUE;
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  auto slot = handle->NdiFunctions.OxlFuncGetNoOfVmdqPoolsSupported;
  // An empty slot is a success here, because the defaults already answer the question.
  return slot != nullptr ? slot(handle, pools, queuesPerPool, contiguous) : OXL_SUCCESS;
}

OXL_STATUS OxlReadAltRam32(OXL_ADAPTER_HANDLE handle, UINT32 address, UINT32* value) {
  // The entry line is printed before any check, so refused accesses appear in the debug output as
  // well.
  OxlMaskedDebugPrint(OXL_DEBUG_MAC_READ, "Enter OxlReadAltRam32 function, Address: %x\n", address);
  return altRamAccess<&T::OxlFuncReadAltRam32>(handle, address, 1, false, value);
}

OXL_STATUS OxlWriteAltRam32(OXL_ADAPTER_HANDLE handle, UINT32 address, UINT32 value) {
  OxlMaskedDebugPrint(OXL_DEBUG_MAC_WRITE, "Enter OxlWriteAltRam32 function, Address: %x, Value: %x\n", address,
                      value);
  return altRamAccess<&T::OxlFuncWriteAltRam32>(handle, address, 1, false, value);
}

OXL_STATUS OxlReadAltRam(OXL_ADAPTER_HANDLE handle, UINT32 address, UINT32 count, UINT32* buffer) {
  OxlMaskedDebugPrint(OXL_DEBUG_MAC_READ, "Enter OxlReadAltRam function, Address: %x, BufferSize: %x\n", address,
                      count);
  // The first count is for the range check, the second is the slot's own argument.
  return altRamAccess<&T::OxlFuncReadAltRam>(handle, address, count, buffer == nullptr, count, buffer);
}

OXL_STATUS OxlWriteAltRam(OXL_ADAPTER_HANDLE handle, UINT32 address, UINT32 count, UINT32* buffer) {
  OxlMaskedDebugPrint(OXL_DEBUG_MAC_WRITE, "Enter OxlWriteAltRam function, Address: %x, BufferSize: %x\n", address,
                      count);
  // The same double count as in OxlReadAltRam; a NULL buffer is refused before the slot is
  // reached.
  return altRamAccess<&T::OxlFuncWriteAltRam>(handle, address, count, buffer == nullptr, count, buffer);
}
