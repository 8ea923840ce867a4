// Module 0's flash through the I/O BAR.
#include "oxl/adapters/module0/gxm_flash_access.h"

#include "oxl/adapters/module0/gxm_flash.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"

namespace {

// Reaches the flash through two ports of the I/O BAR: an address port at its base and a data port
// 4 above it. The public calls fix the width, lane mask and port function, and the two templates
// check the handle and run the transfer. The address port is shared state, so an address write and
// its data access must stay together, with no other flash access between them.
constexpr UINT32 kFlashAddresses = 0x80000;
constexpr PORT_ADDR kDataPort = 4;

// Maps and identifies, then points the address port at the offset: the data
// port of the access's lane.
PORT_ADDR selectFlash(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 laneMask) {
  // Needed before the port access, since a first call may find the flash not yet identified.
  _OxlGxmMapAndIdFlash(handle);
  // Byte offset 0x1235 writes 0x81235 here; with mask 3 the data port is then base + 4 + 1.
  OxlWritePort32(handle->HardwareIoAddress, offset + kFlashAddresses);
  return static_cast<PORT_ADDR>(handle->HardwareIoAddress + kDataPort + (offset & laneMask));
}

template <typename Value>
OXL_STATUS readIo(OXL_ADAPTER_HANDLE handle, UINT32 offset, Value* value, UINT32 laneMask,
                  Value (*read)(PORT_ADDR)) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // Checked before selectFlash, so a NULL value touches no port.
  if (value == nullptr) return OXL_BAD_PARAMETER;
  *value = read(selectFlash(handle, offset, laneMask));
  return OXL_SUCCESS;
}

template <typename Value>
OXL_STATUS writeIo(OXL_ADAPTER_HANDLE handle, UINT32 offset, Value value, UINT32 laneMask,
                   OXL_STATUS (*write)(PORT_ADDR, Value)) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  write(selectFlash(handle, offset, laneMask), value);
  return OXL_SUCCESS;
}

}  // namespace

OXL_STATUS OxlGxmReadFlashIo8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* value) {
  return readIo(handle, offset, value, 3, OxlReadPort8);
}
OXL_STATUS OxlGxmReadFlashIo16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value) {
  return readIo(handle, offset, value, 2, OxlReadPort16);
}
OXL_STATUS OxlGxmReadFlashIo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value) {
  return readIo(handle, offset, value, 0, OxlReadPort32);
}
OXL_STATUS OxlGxmWriteFlashIo8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 value) {
  return writeIo(handle, offset, value, 3, OxlWritePort8);
}
OXL_STATUS OxlGxmWriteFlashIo16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value) {
  return writeIo(handle, offset, value, 2, OxlWritePort16);
}
OXL_STATUS OxlGxmWriteFlashIo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value) {
  return writeIo(handle, offset, value, 0, OxlWritePort32);
}
