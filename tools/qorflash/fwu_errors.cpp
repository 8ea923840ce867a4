/*
 * Looks statuses up by linear search of two fixed tables, first turning a firmware status into an
 * update status, then an update status into its message format.
 */
#include "tools/qorflash/fwu_errors.h"

#include "tools/common/display.h"

uint32_t FromVantrelToFwuErrorCode(uint32_t firmwareStatus) {
  for (const FWU_ERROR_MAP_ENTRY& row : ErrorMap)
    if (row.FirmwareStatus == firmwareStatus) return row.UpdateStatus;
  return FWU_UNKNOWN_ERROR;
}

const char* FromFwuErrorCodeToErrorMsg(uint32_t code) {
  for (const FWU_ERROR_MESSAGE_ENTRY& row : ErrorMessageMap)
    if (row.Code == code) return row.Message;
  // The recursion ends only because the table has a row for FWU_UNKNOWN_ERROR itself.
  return FromFwuErrorCodeToErrorMsg(FWU_UNKNOWN_ERROR);
}

void DisplayTextForReturnErrorCode(uint32_t code) {
  // The formats come from the table above, never from outside.
  TextOutput(MSG_ERROR, FromFwuErrorCodeToErrorMsg(code), static_cast<int>(code));
}
