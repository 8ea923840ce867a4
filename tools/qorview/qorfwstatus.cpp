/*
 * Fetches the six firmware status registers, turns them into text and answers yes-or-no questions
 * about the firmware's condition. ReadFwStatus is the one place that obtains the registers, and
 * the small tests reach it through ReadAll. Nothing is cached, so each test takes a new reading
 * and two calls in a row may see different states. DecodeFWStatus touches no hardware: it works on
 * the values its caller passes and collects its lines in a DecodedText before copying them out.
 */
#include "tools/qorview/qorfwstatus.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "tools/common/display.h"
#include "tools/common/fw_status_registers.h"
#include "tools/common/platform_ids.h"
#include "tools/common/safe_func_wrapper.h"
#include "tools/common/string_list.h"
#include "tools/qorview/pci_mmio_utils.h"
#include "tools/qorview/qorfwstatus_texts.h"
#include "tools/qorview/sm_bios_parser.h"

namespace {

using Registers = std::array<uint32_t, FW_STATUS_REGISTER_COUNT>;

constexpr size_t kLineSize = 256;
// The source value in register 3 that makes register 4's state field meaningful.
constexpr uint32_t kFpfInRegister4 = 3;
constexpr uint32_t kRecoveryState = 2;

// Index 0 holds register 1, and so on. Printing is off, so the tests stay silent.
int ReadAll(Registers* r) { return ReadFwStatus(&(*r)[0], &(*r)[1], &(*r)[2], &(*r)[3], &(*r)[4], &(*r)[5], 0); }

// The decoded text, line by line; a line that no longer fits is left out.
class DecodedText {
 public:
  // The format string supplies the layout, and the limit of one less than the buffer keeps room
  // for the NUL.
  void line(const char* label, const char* value) {
    char text[kLineSize] = {};
    ComposeStr(text, sizeof text, sizeof text - 1, GetCommonString(CS_DECODED_LINE), label, value);
    append(text);
  }
  void numbered(const char* label, const char* value, uint32_t number) {
    char text[kLineSize] = {};
    ComposeStr(text, sizeof text, sizeof text - 1, GetCommonString(CS_DECODED_LINE_NUMBER), label, value,
               static_cast<unsigned long>(number));
    append(text);
  }
  // A known value by its text, else the fallback text with the number (or without).
  void choice(const char* label, const char* const* texts, size_t count, uint32_t value, const char* fallback,
              bool withNumber) {
    // The tables may have null gaps for values without a text; these take the fallback just like
    // values past the end.
    if (value < count && texts[value] != nullptr)
      line(label, texts[value]);
    else if (withNumber)
      numbered(label, fallback, value);
    else
      line(label, fallback);
  }
  const char* text() const { return text_; }

 private:
  void append(const char* line) {
    size_t used = std::strlen(text_);
    // The strict comparison reserves the NUL: with 1000 characters used, a line of 23 still fits
    // and one of 24 is dropped whole. A shorter line after it can still be added.
    if (used + std::strlen(line) < sizeof text_) ConcatStr(text_, sizeof text_, line);
  }
  char text_[kDecodedTextSize] = {};
};

// Searches by value, since the rows carry their own numbers; the array reference lets each list
// bring its own length. The result is never null.
template <size_t N>
const char* PhaseStatusName(const fwstatus::PhaseStatusRow (&rows)[N], uint32_t value) {
  for (const fwstatus::PhaseStatusRow& row : rows)
    if (row.value == value) return row.name;
  return "UNKNOWN";
}

// The phase-status name for the phases that have a list; null for the others.
const char* PhaseStatusText(uint32_t phase, uint32_t status) {
  switch (phase) {
    case 0:
      return PhaseStatusName(fwstatus::kPhase0Status, status);
    case 2:
      return PhaseStatusName(fwstatus::kPhase2Status, status);
    case 3:
      return PhaseStatusName(fwstatus::kPhase3Status, status);
    case 5:
      return PhaseStatusName(fwstatus::kPhase5Status, status);
    default:
      return nullptr;
  }
}

const char* ShortPhaseName(uint32_t phase) {
  // Indexed by phase number, so the order matters: phase 2 is the micro kernel, and 9 or more
  // gives the unknown text.
  static constexpr CommonStringRow kNames[] = {CS_STATE_ROM,     CS_STATE_RBE,       CS_STATE_MICRO_KERNEL,
                                               CS_STATE_BRING_UP, CS_STATE_LOADING,  CS_STATE_IDLM,
                                               CS_STATE_HOST_COMM, CS_STATE_FW_UPDATE, CS_STATE_TANDOR};
  return GetCommonString(phase < std::size(kNames) ? kNames[phase] : CS_UNKNOWN);
}

}  // namespace

int ReadFwStatus(uint32_t* register1, uint32_t* register2, uint32_t* register3, uint32_t* register4,
                 uint32_t* register5, uint32_t* register6, int print) {
  uint32_t* outs[FW_STATUS_REGISTER_COUNT] = {register1, register2, register3, register4, register5, register6};
  // All pointers are checked before the first write, so a null out leaves the others untouched.
  for (uint32_t* out : outs)
    if (out == nullptr) return 3;
  for (uint32_t* out : outs) *out = 0;

  uint32_t identity = 0;
  int status = static_cast<int>(ReadPciDword(FW_STATUS_PCI_BUS, FW_STATUS_PCI_DEVICE, FW_STATUS_PCI_FUNCTION, 0, &identity));
  if (status != 0) return status;
  // The low half of the dword at offset 0 is the vendor id, the high half the device id.
  if ((identity & 0xFFFF) == kPlatformPciVendorId) {
    uint32_t space[kPciConfigDwords] = {};
    ReadPciSpace(FW_STATUS_PCI_BUS, FW_STATUS_PCI_DEVICE, FW_STATUS_PCI_FUNCTION, space);
    // The offsets are in bytes and the space is an array of dwords, hence the division: offset
    // 0x40 would be element 16.
    for (unsigned i = 0; i < FW_STATUS_REGISTER_COUNT; ++i) *outs[i] = space[FwStatusRegisterOffsets[i] / 4];
  } else {
    // The function is not visible: the platform firmware publishes the registers.
    uint8_t record[FW_STATUS_SMBIOS_RECORD_SIZE] = {};
    status = GetFwStsFromSmBios(record, sizeof record);
    if (status != 0) return status;
    // The record holds the registers back to back, four bytes each, so register 3 starts at byte
    // 8.
    for (unsigned i = 0; i < FW_STATUS_REGISTER_COUNT; ++i) *outs[i] = WireGet(record, sizeof record, 4 * i, 4);
  }
  if (print) {
    for (unsigned i = 0; i < FW_STATUS_REGISTER_COUNT; ++i)
      TextOutput(MSG_NORMAL, GetCommonString(CS_FW_STATUS_REGISTER1 + i), static_cast<unsigned long>(*outs[i]));
  }
  // Tested after printing, so unreadable values are still shown. All ones is what a PCI read
  // returns when no device answers.
  return *register1 == 0 || *register1 == 0xFFFFFFFF ? kStatusRegistersUnreadable : 0;
}

unsigned DecodeFWStatus(uint32_t register1, uint32_t register2, uint32_t register3, uint32_t register4,
                        uint32_t register6, char* text, size_t size) {
  using namespace fwstatus;
  const FwStatus1 r1{register1};
  const FwStatus2 r2{register2};
  const FwStatus3 r3{register3};
  const FwStatus4 r4{register4};
  const FwStatus6 r6{register6};
  DecodedText d;
  d.choice("CurrentState:", kCurrentState, std::size(kCurrentState), r1.currentState(), "Unknown", true);
  d.line("ManufacturingMode:", r1.manufacturingMode() ? "Enabled" : "Disabled");
  d.line("FlashPartition:", r1.partitionTableInvalid() ? "Invalid" : "Valid");
  d.choice("OperationalState:", kOperationalState, std::size(kOperationalState), r1.operationalState(), "Unknown",
           true);
  d.line("InitComplete:", r1.initComplete() ? "Complete" : "Initializing");
  d.line("BUPLoadState:", r1.bringUpLoadFailure() ? "Failure" : "Success");
  d.choice("ErrorCode:", kErrorCode, std::size(kErrorCode), r1.errorCode(), "Unknown Failure", true);
  d.choice("ModeOfOperation:", kModeOfOperation, std::size(kModeOfOperation), r1.operationMode(), "Unknown", false);
  d.line("SPI Flash Log:", r4.spiFlashLog() ? "Present" : "Not Present");
  // Only source 3 consults register 4. Both lines below come from the same row, so source and
  // patch status always match.
  const FpfRow& fpf = r3.fpfSource() == kFpfInRegister4 ? kFpf[r4.fpfState()] : kFpfNotApplicable;
  d.line("FPF HW Source value:", fpf.source);
  d.line("QOR FPF Fusing Patch Status:", fpf.patchStatus);
  d.choice("Phase:", kPhase, std::size(kPhase), r2.phase(), "Unknown", true);
  d.line("ICC:", kIcc[r2.iccState()]);
  d.line("QOR File System Corrupted:", r2.fileSystemCorrupted() ? "Yes" : "No");
  // Phases without a list, such as 1 or 4, get no PhaseStatus line at all.
  if (const char* status = PhaseStatusText(r2.phase(), r2.phaseStatus())) d.line("PhaseStatus:", status);
  d.line("FPF and QOR Config Status:", kConfigStatus[r6.fpfConfigStatus()]);

  size_t length = std::strlen(d.text());
  // All or nothing: a text of 300 characters needs a size of at least 301, otherwise nothing is
  // copied.
  if (text == nullptr || length >= size || CopyStr(text, size, d.text()) != 0) return 0;
  return static_cast<unsigned>(length);
}

int ReadSpecificFwStatusRegValue(uint32_t number, uint32_t* value) {
  // Only the low byte counts: 0x103 selects register 3, while 0x100 becomes 0 and is refused.
  uint8_t n = static_cast<uint8_t>(number);
  if (value == nullptr || n < 1 || n > FW_STATUS_REGISTER_COUNT) return 3;
  Registers r{};
  int status = ReadAll(&r);
  if (status != 0) return status;
  *value = r[n - 1];
  return 0;
}

int GetQorState(uint8_t* phase, uint8_t* phaseStatus, int print) {
  if (phase == nullptr || phaseStatus == nullptr) return 3;
  Registers r{};
  int status = ReadAll(&r);
  // Any failure, 542 included, yields phase 0 and status 0, which is also a real phase; only the
  // returned status tells them apart.
  const FwStatus2 r2{status == 0 ? r[1] : 0};
  *phase = static_cast<uint8_t>(r2.phase());
  *phaseStatus = static_cast<uint8_t>(r2.phaseStatus());
  if (print) TextOutput(MSG_VERBOSE, GetCommonString(CS_QOR_STATE), static_cast<unsigned>(*phase), ShortPhaseName(*phase));
  return status;
}

int IsQorAlive() {
  Registers r{};
  int status = ReadAll(&r);
  if (status != 0) return status;
  const FwStatus1 r1{r[0]};
  const FwStatus2 r2{r[1]};
  // The operation mode decides first. The current state matters only in mode 0, where state 2 is
  // split by the recovery bit; mode 1 and those above 5 count as not alive.
  switch (r1.operationMode()) {
    case 0:
      if (r1.currentState() != kRecoveryState) return 0;
      return r2.recoveryAlive() ? kStatusQorRecovery : kStatusQorNotAlive;
    case 2:
    case 3:
      return kStatusQorTemporarilyDisabled;
    case 4:
    case 5:
      return kStatusQorUnsecured;
    default:
      return kStatusQorNotAlive;
  }
}

int IsOpCodeNormal() {
  Registers r{};
  int status = ReadAll(&r);
  if (status != 0) return status;
  const FwStatus1 r1{r[0]};
  // Either condition is enough, so this is looser than IsQorAlive: mode 3 with state 2 gives 0
  // here but 395 there.
  if (r1.operationMode() == 0 || r1.currentState() == kRecoveryState) return 0;
  return kStatusQorDisabled;
}

// The out is written even when the read fails, so check the status first: with register 1 all ones
// it is true alongside 542.
int ManufacturingModeEnabled(bool* enabled) {
  if (enabled == nullptr) return 3;
  Registers r{};
  int status = ReadAll(&r);
  *enabled = FwStatus1{r[0]}.manufacturingMode() != 0;
  return status;
}

// A failed read also counts as absent. Only the vendor id is compared, so no status register is
// needed.
int CheckKeltoStatus(int* absent) {
  if (absent == nullptr) return 3;
  uint32_t identity = 0;
  int status = static_cast<int>(ReadPciDword(FW_STATUS_PCI_BUS, FW_STATUS_PCI_DEVICE, FW_STATUS_PCI_FUNCTION, 0, &identity));
  *absent = status == 0 && (identity & 0xFFFF) == kPlatformPciVendorId ? 0 : 1;
  return status;
}

void DisplayDebugMCAStatus(int) {}
