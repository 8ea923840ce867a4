/*
 * Sends short commands to the controller's firmware and hands firmware images to the hardware
 * layer. A command is built zeroed and checksummed by commandRecord, then passed on as dwords by
 * send. The clock-off entry goes on to its second command only after the first returned success.
 * Layer results become library status codes before they reach a caller.
 */
#include "oxl/adapters/module0/gxm_hostif.h"

#include <cstring>

#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxm_stats.h"
#include "oxl/adapters/module0/gxn/gxn_manage.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"

namespace {

constexpr UINT8 kClockOffCommand = 0x2F;

// A zeroed command record of `id` with its header checksum.
gxn_host_command_info commandRecord(UINT8 id) {
  gxn_host_command_info info{};
  info.command_header.command_id = id;
  // The checksum is taken while its own field is still zero, and over the header alone because
  // command_length is zero.
  info.command_header.checksum = _OxlGxmUpdateHostInterfaceChecksum(
      reinterpret_cast<UINT8*>(&info), static_cast<UINT16>(info.command_header.command_length + sizeof info.command_header));
  return info;
}

int32_t send(gxn_hw* hw, gxn_host_command_info& info) {
  // A dword array gives the layer aligned words, and memcpy fills it without aliasing the record.
  UINT32 words[sizeof info / 4];
  std::memcpy(words, &info, sizeof info);
  return gxn_host_interface_command(hw, words, sizeof words);
}

}  // namespace

OXL_STATUS _OxlGxmHostInterfaceCommand(OXL_ADAPTER_STRUCTURE* adapter, UINT32 command) {
  gxn_hw* hw = _OxlGxmHw(adapter);
  if (!hw->mac.arc_subsystem_valid) return OxlCode(OXL_CODE_HOST_INTERFACE_FAILURE);
  gxn_host_command_info info = commandRecord(static_cast<UINT8>(command));
  return send(hw, info) == GXN_SUCCESS ? OXL_SUCCESS : OxlCode(OXL_CODE_HOST_INTERFACE_FAILURE);
}

void _OxlGxmHostInterfaceClockOff(OXL_ADAPTER_STRUCTURE* adapter) {
  if (_OxlGxmHostInterfaceCommand(adapter, 0) != OXL_SUCCESS) return;
  gxn_host_command_info info = commandRecord(kClockOffCommand);
  send(_OxlGxmHw(adapter), info);
}

OXL_STATUS _OxlQebgLoadFirmware(OXL_ADAPTER_HANDLE handle, UINT8* buffer, UINT32 bufferSize) {
  // The layer reads the image by dword: a length it takes gets an aligned
  // copy; one it refuses is never read.
  UINT32* image = nullptr;
  // A length of 6 fails the dword test, so the layer gets a null image and length 0, and its
  // result decides the status.
  const bool takes = buffer != nullptr && bufferSize != 0 && bufferSize % 4 == 0 && bufferSize <= GXN_HI_MAX_FW_BYTES;
  if (takes) {
    image = static_cast<UINT32*>(_OxlAllocateMemory(bufferSize, __FILE__, __LINE__));
    if (image == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
    std::memcpy(image, buffer, bufferSize);
  }
  const int32_t result = gxn_load_firmware(_OxlGxmHw(handle), image, takes ? bufferSize : 0);
  // Freed before the result is read, so no return below leaks the copy.
  _OxlFreeMemory(image, __FILE__, __LINE__);
  if (result == GXN_SUCCESS) return OXL_SUCCESS;
  if (result == GXN_ERR_INVALID_ARGUMENT) return OXL_BAD_PARAMETER;
  if (result == GXN_ERR_CONFIG) return OxlCode(OXL_CODE_FEATURE_NOT_ENABLED);
  return OxlCode(OXL_CODE_HOST_INTERFACE_FAILURE);
}
