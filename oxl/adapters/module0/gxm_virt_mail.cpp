// Mail between a physical function and its virtual functions through the
// hardware layer's mailbox: the PF addresses VF `VfNumber`'s buffer, a VF
// its own (mailbox 0).
#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxm_virt.h"
#include "oxl/adapters/module0/gxn/gxn_mbx.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kPfReceiveTries = 1000;
constexpr UINT32 kVfReceiveChecks = 501;
constexpr UINT32 kVfAckChecks = 500;
constexpr UINT32 kVfAckWaitMs = 5;
constexpr UINT16 kOwnMailbox = 0;

OXL_STATUS timedOut() { return OxlCode(OXL_CODE_TIMEOUT_ERROR); }

}  // namespace

OXL_STATUS _OxlGxmSendPhysicalFunctionMail(OXL_ADAPTER_HANDLE h, OXL_VIRTUAL_MAIL_MSG* message) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  if (message == nullptr) return OXL_BAD_PARAMETER;
  return gxn_write_mbx(_OxlGxmHw(h), message->MsgData, message->MsgSize, message->VfNumber) == 0 ? OXL_SUCCESS
                                                                                                   : timedOut();
}

OXL_STATUS _OxlGxmRcvPhysicalFunctionMail(OXL_ADAPTER_HANDLE h, OXL_VIRTUAL_MAIL_MSG* message) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  if (message == nullptr) return OXL_BAD_PARAMETER;
  gxn_hw* hw = _OxlGxmHw(h);
  for (UINT32 tries = 0; tries < kPfReceiveTries; ++tries) {
    // Taken through the layer's message check: it clears the request bit, or
    // the next receive would read this message again, and counts the request.
    if (gxn_check_for_msg_pf(hw, message->VfNumber) == GXN_SUCCESS)
      return gxn_read_mbx(hw, message->MsgData, message->MsgSize, message->VfNumber) == 0 ? OXL_SUCCESS : timedOut();
    OxlDelayMilliseconds(1);
  }
  return timedOut();
}

OXL_STATUS _OxlGxmRcvVirtualFunctionMail(OXL_ADAPTER_HANDLE h, OXL_VIRTUAL_MAIL_MSG* message) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  if (message == nullptr) return OXL_BAD_PARAMETER;
  gxn_hw* hw = _OxlGxmHw(h);
  for (UINT32 checks = 0; checks < kVfReceiveChecks; ++checks) {
    if (gxn_check_for_msg(hw, kOwnMailbox) == 0)
      // A message that cannot be read is not received.
      return gxn_read_mbx(hw, message->MsgData, message->MsgSize, kOwnMailbox) == 0 ? OXL_SUCCESS : timedOut();
    OxlDelayMilliseconds(1);
  }
  return timedOut();
}

OXL_STATUS _OxlGxmSendVirtualFunctionMail(OXL_ADAPTER_HANDLE h, OXL_VIRTUAL_MAIL_MSG* message) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  if (message == nullptr) return OXL_BAD_PARAMETER;
  gxn_hw* hw = _OxlGxmHw(h);
  if (gxn_write_mbx(hw, message->MsgData, message->MsgSize, kOwnMailbox) != 0) return timedOut();
  // Sent once the PF acknowledges it; without that the message stays posted.
  for (UINT32 checks = 0; checks < kVfAckChecks; ++checks) {
    if (gxn_check_for_ack(hw, kOwnMailbox) == 0) return OXL_SUCCESS;
    OxlDelayMilliseconds(kVfAckWaitMs);
  }
  return timedOut();
}
