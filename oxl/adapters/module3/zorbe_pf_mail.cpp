// The physical function's side of the VF mailbox.
#include "oxl/adapters/module3/zorbe_mbx.h"
#include "oxl/adapters/module3/zorbe_offloads.h"
#include "oxl/adapters/module3/zorbe_txrx_internal.h"
#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

using namespace zorbe_txrx;

namespace {

// The mailbox interrupt cause: 16 VFs a register, message bit n mod 16.
constexpr OXL_REGISTER kMailboxCause = 0x00710;
constexpr UINT32 kVfsPerCauseRegister = 16;
// 1000 polls 5 ms apart: 5 s.
constexpr UINT32 kMailPolls = 1000;
constexpr UINT32 kMailPollMs = 5;
// The SR-IOV capability's initial and total VF counts (byte offset 0x16C).
constexpr UINT32 kSriovVfCountsDword = 91;

OXL_STATUS timeout() { return OxlCode(OXL_CODE_TIMEOUT_ERROR); }

// A VfNumber past the mailboxes would reach other registers.
bool badMessage(const OXL_VIRTUAL_MAIL_MSG* message) {
  return message == nullptr || message->VfNumber >= ZORBE_MAX_VF_MAILBOXES;
}

}  // namespace

OXL_STATUS _OxlZorbeSendPhysicalFunctionMail(OXL_ADAPTER_HANDLE h, OXL_VIRTUAL_MAIL_MSG* message) {
  zorbe_hw* hw = _OxlZorbeHw(h);
  if (hw == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  if (badMessage(message)) return OXL_BAD_PARAMETER;
  if (zorbe_write_mbx(hw, message->MsgData, message->MsgSize, message->VfNumber) != 0) return timeout();
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeRcvPhysicalFunctionMail(OXL_ADAPTER_HANDLE h, OXL_VIRTUAL_MAIL_MSG* message) {
  zorbe_hw* hw = _OxlZorbeHw(h);
  if (hw == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  if (badMessage(message)) return OXL_BAD_PARAMETER;
  const UINT16 vf = message->VfNumber;
  const OXL_REGISTER cause = kMailboxCause + 4 * (vf / kVfsPerCauseRegister);
  const UINT32 bit = 1u << (vf % kVfsPerCauseRegister);
  for (UINT32 poll = 0; poll < kMailPolls; ++poll) {
    if ((readMac(h, cause) & bit) != 0) {
      // Taken: cleared, or the next receive would read this message again.
      writeMac(h, cause, bit);
      return zorbe_read_mbx(hw, message->MsgData, message->MsgSize, vf) == 0 ? OXL_SUCCESS : timeout();
    }
    OxlDelayMilliseconds(kMailPollMs);
  }
  return timeout();
}

UINT32 _OxlZorbeGetNumOfSupportedVfs(OXL_ADAPTER_HANDLE h) {
  if (_OxlZorbeInterface(h) == nullptr || qxa(h)) return 0;
  UINT32 value = 0;
  OxlReadPciExConfig32(h->DeviceLocation, kSriovVfCountsDword, &value);
  return value >> 16;
}
