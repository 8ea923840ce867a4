#include "oxl/adapters/module5/qfe_flash.h"

#include "oxl/adapters/module5/qfe_adminq_cmd.h"
#include "oxl/adapters/module5/qfe_i.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/os/oxl_debug.h"

namespace {

constexpr UINT32 kEventMask = OXL_DEBUG_EEPROM | OXL_DEBUG_FLASH;
constexpr UINT32 kEventWaitMs = 100;
constexpr UINT32 kUpdateWaitMs = 200000;

}  // namespace

OXL_STATUS _OxlQfeWaitForNvmUpdateCompletion(OXL_ADAPTER_HANDLE adapter, UINT8 modulePointer, UINT32 offset,
                                             UINT16 length) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr) return OXL_BAD_PARAMETER;
  UINT32 elapsed = 0;
  UINT16 pending = 0;
  do {
    qfe_arq_event_info event{};
    const qfe_status_code status = qfe_clean_arq_element(hw, &event, &pending);
    if (status == QFE_SUCCESS) {
      if (event.desc.opcode != qfe_aqc_opc_nvm_update) continue;
      const auto done = qfe_aq_get_params<qfe_aqc_nvm_update>(event.desc);
      if (done.module_pointer == modulePointer && done.offset == offset && done.length == length) return OXL_SUCCESS;
      continue;
    }
    // Another queue error counts against the wait as no work does, so a
    // queue that keeps failing ends it too.
    if (status != QFE_ERR_ADMIN_QUEUE_NO_WORK)
      OxlMaskedDebugPrint(kEventMask, "%s - error on AQ %x", "_OxlQfeWaitForNvmUpdateCompletion",
                          static_cast<UINT32>(status));
    qfe_msec_delay(kEventWaitMs);
    elapsed += kEventWaitMs;
  } while (pending != 0 || elapsed < kUpdateWaitMs);
  return OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
}
