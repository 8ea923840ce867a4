// The update tool's status tables: firmware status to update status, and
// the message format of each update status, one row a line in the order
// the tool searches them.
#include "tools/qorflash/fwu_errors.h"

// Firmware status on the left, tool status on the right. The left column is not in ascending order
// and holds 572 twice, with 8758 in row 26 and 8815 in row 47, so a search that stops at the first
// hit depends on the row order; do not sort it. Different statuses may share a result, as 561 and
// 562 do with 8767. Each nonzero result has its text in ErrorMessageMap, and a new row needs one
// there too. kErrorMapRows must grow with the table: surplus rows do not compile, and missing ones
// become {0, 0}.
const std::array<FWU_ERROR_MAP_ENTRY, kErrorMapRows> ErrorMap = {{
    {0, 0},  // 0
    {5, 8746},  // 1
    {149, 8708},  // 2
    {513, 8713},  // 3
    {514, 8706},  // 4
    {515, 8704},  // 5
    {516, 8705},  // 6
    {517, 8707},  // 7
    {518, 8710},  // 8
    {519, 8773},  // 9
    {520, 8774},  // 10
    {521, 8775},  // 11
    {522, 8776},  // 12
    {523, 8777},  // 13
    {524, 8778},  // 14
    {525, 8779},  // 15
    {526, 8780},  // 16
    {527, 8781},  // 17
    {528, 8782},  // 18
    {529, 8783},  // 19
    {530, 8784},  // 20
    {531, 8724},  // 21
    {532, 8785},  // 22
    {533, 8786},  // 23
    {534, 8745},  // 24
    {535, 8804},  // 25
    {572, 8758},  // 26
    {536, 8759},  // 27
    {537, 8760},  // 28
    {554, 8761},  // 29
    {555, 8762},  // 30
    {556, 8763},  // 31
    {557, 8764},  // 32
    {558, 8765},  // 33
    {559, 8719},  // 34
    {560, 8766},  // 35
    {561, 8767},  // 36
    {562, 8767},  // 37
    {563, 8807},  // 38
    {564, 8808},  // 39
    {565, 8809},  // 40
    {566, 8810},  // 41
    {567, 8811},  // 42
    {568, 8812},  // 43
    {569, 8813},  // 44
    {570, 8814},  // 45
    {571, 8805},  // 46
    {572, 8815},  // 47
    {573, 8816},  // 48
    {574, 8817},  // 49
    {575, 8818},  // 50
    {576, 8819},  // 51
    {577, 8820},  // 52
    {578, 8821},  // 53
    {579, 8822},  // 54
    {580, 8823},  // 55
    {581, 8824},  // 56
    {582, 8825},  // 57
    {583, 8826},  // 58
    {584, 8827},  // 59
    {767, 8834},  // 60
}};

// Each text is a printf format that takes the status as its one int: 8716 prints "Error 8716:
// Invalid usage". The text of 8742 has no conversion, which is allowed, since printf ignores
// surplus arguments. A new text may hold at most that one %d, and a literal percent sign must be
// doubled. Codes ascend without repeats but with gaps, such as 8709 and 8711, so a code cannot
// serve as an index. Status 0 has no row. Several codes share a wording, for example 8776 to 8781,
// and there only the printed number tells them apart. kErrorMessageMapRows must match the number
// of rows.
const std::array<FWU_ERROR_MESSAGE_ENTRY, kErrorMessageMapRows> ErrorMessageMap = {{
    {8193, "\nError %d: Fail to load QZR device driver (PCI access for Windows)\nAbove error is often caused by one of below reasons:\nAdministrator privilege needed for running the tool\nQOR is in an error state causing QZR driver fail\nQZR driver is not installed\n"},
    {8199, "\nError %d: Update finished but version mismatch after the update\n"},
    {8204, "\nError %d: Cannot receive the current version from the firmware after update\n"},
    {8213, "\nError %d: Firmware update failed due to authentication failure\n"},
    {8703, "\nError %d: PLEASE REBOOT YOUR SYSTEM. Firmware update cannot be initiated without a reboot.\n"},
    {8704, "\nError %d: Firmware update operation not initiated due to a SKU mismatch\n"},
    {8705, "\nError %d: Firmware update not initiated due to version mismatch\n"},
    {8706, "\nError %d: Firmware update not initiated due to integrity failure or invalid FW image"},
    {8707, "\nError %d: Firmware update failed due to an internal error\n"},
    {8708, "\nError %d: Firmware Update operation not initiated because a firmware update is already in progress\n"},
    {8710, "\nError %d: Firmware update tool failed due to insufficient memory\n"},
    {8712, "\nError %d: Restore point operation failed. \n"},
    {8713, "\nError %d: Firmware update not initiated due to an invalid FW image \n"},
    {8714, "\nError %d: Firmware update not initiated due to file open or read failure\n"},
    {8715, "\nError %d: Firmware update iOrvix communication failed, HTTP request failed: Certificate rejected\n"},
    {8716, "\nError %d: Invalid usage\n"},
    {8717, "\nError %d: Firmware update not initiated due to invalid hostname specified\n"},
    {8718, "\nError %d: Update operation timed-out; cannot determine if the operation succeeded\n"},
    {8719, "\nError %d: Firmware update cannot be initiated because Local Firmware update is disabled\n"},
    {8720, "\nError %d: Firmware update cannot be initiated because Secure FW update is disabled\n"},
    {8722, "\nError %d: Korva (R) QOR Interface : Unsupported message type\n"},
    {8723, "\nError %d: No Firmware update is happening\n"},
    {8724, "\nError %d: Platform did not respond to update request.\n"},
    {8725, "\nError %d: Failed to receive last update status from the firmware\n"},
    {8727, "\nError %d: Firmware update tool failed to get the firmware parameters\n"},
    {8728, "\nError %d: Buffer too small\n"},
    {8734, "\nError %d: Firmware update iOrvix communication failed, WSMAN not supported\n"},
    {8740, "\nError %d: Unsupported Operating System\n"},
    {8741, "\nError %d: FW Update Failed.\n"},
    {8742, "Kelto connection lost during FW Update process.\n"},
    {8743, "\nError %d: Unknown or Unsupported Platform\n"},
    {8744, "\nError %d: OEM ID verification failed.\n"},
    {8745, "\nError %d: Firmware update cannot be initiated because the OEM ID provided is incorrect\n"},
    {8746, "\nError %d: Firmware update not initiated due to invalid image length\n"},
    {8747, "\nError %d: Firmware update not initiated due to an unavailable global buffer\n"},
    {8748, "\nError %d: Firmware update not initiated due to invalid firmware parameters\n"},
    {8749, "\nError %d: Firmware update failed due to an internal error\n"},
    {8750, "\nError %d: Firmware update failed due to an internal error\nFirmware Update client is not ready to perform an update.\n"},
    {8751, "\nError %d: Invalid Orvix Mode.\n"},
    {8752, "\nError %d: Invalid message length. \n"},
    {8753, "\nError %d: Restore Point Image Failure. \n"},
    {8754, "\nError %d: Encountered error writing to file.\n"},
    {8755, "\nError %d: Get blist error. \n"},
    {8756, "\nError %d: Firmware update failed due to an internal error\nFirmware failed  on image version history check.\n"},
    {8757, "\nError %d: Display FW Version failed.\n"},
    {8758, "\nError %d: The image provided is not supported by the platform.\n"},
    {8759, "\nError %d: Internal Error.\n"},
    {8760, "\nError %d: Update downgrade vetoed.\n"},
    {8761, "\nError %d: Firmware update failed due to an internal error\nFirmware failed with write file issue.\n"},
    {8762, "\nError %d: Firmware update failed due to an internal error\nFirmware failed with read file issue.\n"},
    {8763, "\nError %d: Firmware update failed due to an internal error\nFirmware failed with delete file issue.\n"},
    {8764, "\nError %d: Partition layout NOT compatible.\n"},
    {8765, "\nError %d: Downgrade NOT allowed, data mismatched.\n"},
    {8766, "\nError %d: Password did not match.\n"},
    {8767, "\nError %d: Password exceeded maximum number of retries.\n"},
    {8768, "\nError %d: Password Not provided when required.\n"},
    {8769, "\nError %d: Polling for FW Update Failed.\n"},
    {8770, "\nError %d: File already exists. \n"},
    {8771, "\nError %d: Invalid File. \n"},
    {8772, "\nError %d: Invalid usage, -allowsv switch required to update the same version firmware\n"},
    {8773, "\nError %d: Firmware update failed due to an internal error\nFirmware returns Audit policy error, Please try after QOR-reset or re-flashing the QOR image.\n"},
    {8774, "\nError %d: Firmware update failed due to an internal error\nFirmware failed to create fault tolerant partition, Please try after QOR-reset or re-flashing the QOR image.\n"},
    {8775, "\nError %d: Firmware update failed due to an internal error\nFirmware returns SAL notification error, Please try after QOR-reset or re-flashing the QOR image.\n"},
    {8776, "\nError %d: Firmware Update operation not initiated because a firmware update is already in progress\n"},
    {8777, "\nError %d: Firmware Update operation not initiated because a firmware update is already in progress\n"},
    {8778, "\nError %d: Firmware Update operation not initiated because a firmware update is already in progress\n"},
    {8779, "\nError %d: Firmware Update operation not initiated because a firmware update is already in progress\n"},
    {8780, "\nError %d: Firmware Update operation not initiated because a firmware update is already in progress\n"},
    {8781, "\nError %d: Firmware Update operation not initiated because a firmware update is already in progress\n"},
    {8782, "\nError %d: Firmware update failed due to an internal error\nFirmware returns invalid flash code partition.\n"},
    {8783, "\nError %d: Firmware update failed due to an internal error\nFirmware returns invalid flash NFT partition.\n"},
    {8784, "\nError %d: Firmware update failed due to an internal error\nFirmware returns invalid image length.\n"},
    {8785, "\nError %d: Host reset required. \n"},
    {8786, "\nError %d: Firmware update failed due to an internal error\nFirmware returns invalid GLUT.\n"},
    {8787, "\nError %d: Get Partition Attribute Failure. \n"},
    {8788, "\nError %d: Get Update Info Status Failure. \n"},
    {8789, "\nError %d: Unable to read FW version from file. Please verify the update image used.\n"},
    {8790, "\nError %d: This version of the Korva (R) FW Update Tool is not compatible with the current platform.\n"},
    {8791, "\nError %d: Buffer Copy Failure. \n"},
    {8795, "\nError %d: Invalid Partition ID. Try WCOD, LOCL or VYQC\n"},
    {8800, "\nError %d: Restore point operation failed. \n"},
    {8804, "\nError %d: FW update/downgrade is not allowed to the supplied FW image. \n"},
    {8805, "\nError %d: FW downgrade is not allowed due to SVN restrication. \n"},
    {8806, "\nError %d: Invalid pointer. \n"},
    {8807, "\nError %d: UPV version is mismatched. \n"},
    {8808, "\nError %d: Instance ID is not expected ID. \n"},
    {8809, "\nError %d: FW info not available. \n"},
    {8810, "\nError %d: Rejected, IPU full update needed. \n"},
    {8811, "\nError %d: IPU name ID was not found. \n"},
    {8812, "\nError %d: Restore point is invalid. \n"},
    {8813, "\nError %d: Restore point is valid but not the latest. \n"},
    {8814, "\nError %d: Restore point operation is not allowed. \n"},
    {8815, "\nError %d: Dwongrade is not allowed, VCN restriction. \n"},
    {8816, "\nError %d: Invalid SVN. \n"},
    {8817, "\nError %d: Out of SVN resource. \n"},
    {8818, "\nError %d: Reject restore point request flash in recovery. \n"},
    {8819, "\nError %d: Rejested by update policy. \n"},
    {8820, "\nError %d: Rejected, incompatible tool usage. \n"},
    {8821, "\nError %d: Rejected, crosspoint update not allowed. \n"},
    {8822, "\nError %d: Rejected, crosshotfix update not allowed. \n"},
    {8823, "\nError %d: Rejected, current fw is not eligible for update. \n"},
    {8824, "\nError %d: Rejected, wrong update operation. \n"},
    {8825, "\nError %d: Rejected, wrong update image found. \n"},
    {8826, "\nError %d: Rejected, IFR update not allowed. \n"},
    {8827, "\nError %d: Failure occurred during rollback. \n"},
    {8828, "\nError %d: Restore point operation failed. \n"},
    {8829, "\nError %d: Failed to detect power source. \n"},
    {8830, "\nError %d: Display Partition Version failed. \n"},
    {8831, "\nError %d: Binary is not present. \n"},
    {8832, "\nError %d: Unexpected SKU type. \n"},
    {8833, "\nError %d: Get Platform Type Failure. \n"},
    {8834, "\nError %d: Unknown error code. \n"},
}};
