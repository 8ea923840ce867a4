// The adapter's link modes through its module, described by the process-wide
// table.
#include <algorithm>

#include "oxl/device/oxl_block.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_link_mode.h"

namespace {

using T = OXL_NDI_FUNCTION_TABLE;

// Bounds the module's answer to as many modes as the process-wide table has rows, so it fits a
// local array.
constexpr UINT32 kMaxModes = OXL_LINK_MODE_ROWS;

bool listed(const OxlBlock<OXL_LINK_MODE>& modes, UINT32 count, OXL_LINK_MODE mode) {
  return modes.data() != nullptr && std::find(modes.data(), modes.data() + count, mode) != modes.data() + count;
}

}  // namespace

OXL_LINK_MODE OxlGetLinkMode(OXL_ADAPTER_HANDLE handle) {
  // Done before the handle test, so a call with an invalid handle registers mode 0 too.
  _OxlMakeLinkMode(0, "Unknown");
  if (!OXL_IS_HANDLE_VALID(handle)) return 0;
  OXL_LINK_MODE mode = OxlCallValueSlot<&T::OxlFuncGetLinkMode>(handle, OXL_LINK_MODE{0});
  // The module's own mode goes back without being registered here. 0, which is also the default
  // given to the call, leads on to the media type.
  if (mode != 0) return mode;
  switch (OxlGetMediaType(handle)) {
    case OXL_MEDIA_TYPE_COPPER:
      return _OxlMakeLinkMode(2, "Copper");
    case OXL_MEDIA_TYPE_FIBER:
      return _OxlMakeLinkMode(1, "Fiber");
    case OXL_MEDIA_TYPE_INTERNAL_SERDES:
      return _OxlMakeLinkMode(4, "SerDes");
    default:
      return 0;
  }
}

OXL_STATUS OxlGetSupportedLinkModes(OXL_ADAPTER_HANDLE handle, OXL_LINK_MODE* modes, UINT32* count) {
  if (count == nullptr) return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  const UINT32 capacity = *count;
  *count = 0;
  // The module fills this array, and the caller's is touched only once the counts agree.
  OXL_LINK_MODE local[kMaxModes] = {};
  UINT32 reported = kMaxModes;
  if (handle->NdiFunctions.OxlFuncGetSupportedLinkModes == nullptr) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  OXL_STATUS status = handle->NdiFunctions.OxlFuncGetSupportedLinkModes(handle, local, &reported);
  *count = reported;
  // The capacity must match exactly: with 3 modes reported, room for 5 is refused too, and *count
  // then says 3.
  if (reported != capacity || modes == nullptr) return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  std::copy_n(local, std::min(capacity, kMaxModes), modes);
  return status;
}

OXL_STATUS OxlSetLinkMode(OXL_ADAPTER_HANDLE handle, OXL_LINK_MODE mode) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  if (OxlGetLinkMode(handle) == mode) return OXL_SUCCESS;
  UINT32 count = 0;
  OXL_STATUS status = OxlGetSupportedLinkModes(handle, nullptr, &count);
  // Asking with NULL ends in the not-enough-space status even when the module answered, so here
  // that status means the count can be used.
  if (status != OXL_SUCCESS && status != OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE)) return status;
  OxlBlock<OXL_LINK_MODE> list(count);
  if (count != 0) {
    if (list.data() == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
    status = OxlGetSupportedLinkModes(handle, list.data(), &count);
    if (status != OXL_SUCCESS) return status;
  }
  // An empty list ends here as well, so the module is asked only for a mode it has listed.
  if (!listed(list, count, mode)) return OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED);
  return OxlCallSlot<&T::OxlFuncSetLinkMode>(handle, mode);
}
