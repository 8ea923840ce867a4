// The fast-Ethernet test path: the receive frame area (a closed ring of
// descriptors with one end-of-list mark), frames sent one per command block,
// and the MAC's statistical counters dumped into DMA memory and accumulated.
#include <cstring>

#include "oxl/adapters/module1/fxm_i.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kRfdAlignment = 4096;
constexpr UINT32 kStatsAlignment = 4;
constexpr UINT32 kStatsMask = 0x200200;
// A fixed sleep between the dump command and a single look at the completion word; there is no
// polling loop.
constexpr UINT32 kDumpWaitMs = 20;
// Time given to the receive unit to change state after a start or abort before its status is read
// back.
constexpr UINT32 kUnitWaitMs = 10;

// Descriptors live in device DMA memory, so the code works on a local copy of the whole structure,
// frame buffer included. Changes to the copy reach the MAC only through writeRfd.
void readRfd(const FXN_RX* node, FXN_RFD* copy) { OxlKtoUMemcpy(copy, node->KernelVirtual, sizeof(FXN_RFD)); }
// Overwrites the whole descriptor, link included. The copy must therefore come from readRfd or
// have its link filled in, or the ring is cut.
void writeRfd(FXN_RX* node, const FXN_RFD* copy) { OxlUtoKMemcpy(node->KernelVirtual, copy, sizeof(FXN_RFD)); }

UINT8 receiveUnitStatus(OXL_ADAPTER_HANDLE handle) {
  return FXM_SCB_STATUS_BITS{_OxlFxmCsrRead16(handle, FXM_SCB_STATUS)}.receiveUnit();
}

// Takes the count from the caller because a failed allocation has to release a ring that is only
// partly built. The nodes form one array, so they are indexed rather than followed through Next.
void freeRxRing(OXL_ADAPTER_HANDLE handle, OXL_FXN_INTERFACE* fxn, UINT32 count) {
  FXN_RX* nodes = fxn->RuControlQueueHead;
  for (UINT32 i = 0; i < count; ++i) _OxlFreeDeviceDmaMemory(handle, nodes[i].KernelVirtual, __FILE__, __LINE__);
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "OxlFxmFreeReceiveResources: freeing virtual memory.\n");
  _OxlFreeMemory(nodes, __FILE__, __LINE__);
  // Both pointers refer to the array just freed. Clearing them makes the other methods see that
  // there is no ring.
  fxn->RuControlQueueHead = nullptr;
  fxn->RxToProcess = nullptr;
}

// The texts' "%08p" is the log's own format.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
// A receive unit out of descriptors is restarted where the module goes on.
void _OxlFxmCheckReceiveNoResources(OXL_ADAPTER_HANDLE handle, OXL_FXN_INTERFACE* fxn) {
  // Only the out-of-resources state leads to a restart; a unit that is ready or idle is left
  // alone. The status register is not read at all when there is no ring.
  if (fxn->RxToProcess == nullptr || receiveUnitStatus(handle) != FXM_RU_NO_RESOURCES) return;
  OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "RNR at Rx pointers: RxToProcess=%08p\n",
                      static_cast<void*>(fxn->RxToProcess));
  // The command takes a 32-bit address. The cast loses nothing because allocation refuses
  // descriptors the MAC cannot reach.
  _OxlFxmCsrIssueCommand(handle, FXM_SCB_RU_START, static_cast<UINT32>(fxn->RxToProcess->KernelPhysical));
}
#pragma GCC diagnostic pop

// The descriptor just taken becomes the end of the list.
void _OxlFxmReturnRfdToRfa(OXL_FXN_INTERFACE* fxn) {
  // Relies on the end mark sitting on the node before RxToProcess. Setup establishes this, with
  // the head to process and the mark on the last node, and each return keeps it by moving the mark
  // one node on just before the caller advances. In a ring of four, returning node 0 marks node 0
  // and clears node 3.
  FXN_RX* node = fxn->RxToProcess;
  FXN_RFD rfd;
  // Reading first preserves the link word, which none of the assignments below sets.
  readRfd(node, &rfd);
  rfd.Header.Status = 0;
  rfd.Header.Command = FXN_CB_EL;
  rfd.ActualSize = 0;
  rfd.RbdAddress = FXN_NO_TBD_ARRAY;
  rfd.Size = FXN_RFD_BUFFER_SIZE;
  // The new end mark is written before the old one is cleared. In the other order the list would
  // briefly have no end, and the receive unit could run on into frames not yet read.
  writeRfd(node, &rfd);
  readRfd(node->Previous, &rfd);
  rfd.Header.Command = 0;
  writeRfd(node->Previous, &rfd);
}

// Dumps and accumulates the MAC's counters while the adapter runs: 0, or
// "Adapter start required for this operation".
OXL_STATUS updateStatistics(OXL_ADAPTER_HANDLE handle, OXL_FXN_INTERFACE* fxn) {
  if (!fxn->AdapterStarted) return OxlCode(OXL_CODE_ADAPTER_START_REQUIRED);
  // Without a dump area there is nothing to add, and the totals stay as they are; this is not
  // treated as an error.
  if (fxn->HwStatsArea == nullptr) return OXL_SUCCESS;
  // The command also resets the MAC's counters, so each dump holds only what happened since the
  // last one. That is why the loop below adds: dumps of 5 and then 3 make a total of 8.
  _OxlFxmCsrIssueCommand(handle, FXM_SCB_DUMP_RESET, 0);
  OxlDelayMilliseconds(kDumpWaitMs);
  UINT32 complete = 0;
  OxlKtoUMemcpy(&complete, static_cast<UINT8*>(fxn->HwStatsArea) + FXN_DUMP_COMPLETE_OFFSET, sizeof complete);
  // A dump not finished within the wait leaves the totals unchanged, and the call still reports
  // success.
  if (complete != FXN_DUMP_COMPLETE) return OXL_SUCCESS;
  FXN_KERNEL_HW_STATS dump;
  OxlKtoUMemcpy(&dump, fxn->HwStatsArea, sizeof dump);
  const UINT32 zero = 0;
  // Clears the completion word once it has been used. Otherwise the next call could take the old
  // mark for a finished dump and add the same numbers twice.
  OxlUtoKMemcpy(static_cast<UINT8*>(fxn->HwStatsArea) + FXN_DUMP_COMPLETE_OFFSET, &zero, sizeof zero);
  // Walks the dump as an array from its first counter. The counters in FXN_KERNEL_HW_STATS must
  // therefore stay adjacent 32-bit fields in the same order as the HwStats indexes.
  const UINT32* counters = &dump.XmtGoodFrames;
  for (UINT32 i = 0; i < FXN_STANDARD_COUNTERS; ++i) fxn->HwStats[i] += counters[i];
  return OXL_SUCCESS;
}

}  // namespace

// ---- Receive ring

OXL_STATUS OxlFxmAllocateReceiveResources(OXL_ADAPTER_HANDLE handle, UINT32 count, void*) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  // A second allocation keeps the ring the receive unit already follows.
  if (fxn->RuControlQueueHead != nullptr) return OXL_SUCCESS;
  fxn->RxToProcess = nullptr;
  // Zero and all ones both ask for the default ring size.
  if (count == 0 || count == 0xFFFFFFFF) count = FXM_DEFAULT_RFD_COUNT;
  auto* nodes = static_cast<FXN_RX*>(_OxlAllocateMemory(count * static_cast<UINT32>(sizeof(FXN_RX)), __FILE__, __LINE__));
  if (nodes == nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_DMA, "RX resource allocation failed.\n");
    return OxlCode(OXL_CODE_NO_MEMORY);
  }
  std::memset(nodes, 0, count * sizeof(FXN_RX));
  // Stored before the descriptors are allocated, because freeRxRing finds the array through this
  // pointer when a later step fails.
  fxn->RuControlQueueHead = nodes;
  OxlMaskedDebugPrint(OXL_DEBUG_DMA, "Allocating %d receive resources\n", static_cast<int>(count));
  for (UINT32 i = 0; i < count; ++i) {
    FXN_RX& node = nodes[i];
    // The modulo closes the ring in both directions. With four nodes, node 3 has Next 0, and node
    // 0 has Previous (0 + 4 - 1) % 4 = 3; adding count first keeps the unsigned subtraction from
    // wrapping.
    node.Next = &nodes[(i + 1) % count];
    node.Previous = &nodes[(i + count - 1) % count];
    node.KernelVirtual = static_cast<FXN_RFD*>(
        _OxlAllocateDeviceDmaMemory(handle, sizeof(FXN_RFD), kRfdAlignment, &node.KernelPhysical, __FILE__, __LINE__));
    // The MAC follows 32-bit links: a descriptor above 4 GiB is as good as none.
    if (node.KernelVirtual == nullptr || !FxmReachable(node.KernelPhysical, sizeof(FXN_RFD))) {
      // i + 1 includes the node that failed, since its memory may have been allocated but lie out
      // of the MAC's reach.
      freeRxRing(handle, fxn, i + 1);
      OxlMaskedDebugPrint(OXL_DEBUG_DMA, "RX resource allocation failed.\n");
      return OxlCode(OXL_CODE_NO_MEMORY);
    }
    // The descriptors stay blank here. _OxlFxmSetupReceiveStructures has to write links and end
    // mark before the receive unit is started.
    OxlKMemset(node.KernelVirtual, 0, sizeof(FXN_RFD));
  }
  // Set only once the whole ring exists; until then the receive calls report that no resource is
  // available.
  fxn->RxToProcess = nodes;
  OxlMaskedDebugPrint(OXL_DEBUG_DMA, "RX descriptor ring at physical addr: 0x%08X'%08X\n",
                      static_cast<UINT32>(nodes[0].KernelPhysical >> 32), static_cast<UINT32>(nodes[0].KernelPhysical));
  return OXL_SUCCESS;
}

// Derives the node count from the ring itself, so callers need not remember what they asked for.
// With no ring the call does nothing and succeeds, so it may be repeated.
OXL_STATUS OxlFxmFreeReceiveResources(OXL_ADAPTER_HANDLE handle) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "OxlFxmFreeReceiveResources: Handle is not valid\n");
    return OxlInvalidHandleStatus();
  }
  if (fxn->RuControlQueueHead != nullptr) freeRxRing(handle, fxn, FxmRingNodes(fxn->RuControlQueueHead));
  return OXL_SUCCESS;
}

// Puts each descriptor into its starting state and rewinds processing to the head, so frames not
// yet read are lost. For four nodes the links run 0, 1, 2, 3 and back to 0, with the end mark on
// node 3 only. Run it before OxlFxmSetReceiveUnit enables the unit, which always starts at the
// head.
void _OxlFxmSetupReceiveStructures(OXL_ADAPTER_HANDLE handle) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr || fxn->RuControlQueueHead == nullptr) return;
  FXN_RFD rfd;
  FXN_RX* node = fxn->RuControlQueueHead;
  do {
    std::memset(&rfd, 0, sizeof rfd);
    // The MAC follows physical addresses while the code follows Next; both have to describe the
    // same order.
    rfd.Header.Link = static_cast<UINT32>(node->Next->KernelPhysical);
    rfd.Header.Command = node->Next == fxn->RuControlQueueHead ? FXN_CB_EL : 0;
    rfd.RbdAddress = FXN_NO_TBD_ARRAY;
    rfd.Size = FXN_RFD_BUFFER_SIZE;
    writeRfd(node, &rfd);
    node = node->Next;
  } while (node != fxn->RuControlQueueHead);
  fxn->RxToProcess = fxn->RuControlQueueHead;
}

// ReceiveUnitRunning decides whether a command is needed: asking for the state already recorded
// succeeds without touching the hardware. Only the exact values 1 and 0 act; any other value falls
// through to success.
OXL_STATUS OxlFxmSetReceiveUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  if (enable == 1 && !fxn->ReceiveUnitRunning) {
    if (fxn->RuControlQueueHead == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Enabling the receive unit\n");
    const OXL_STATUS status =
        _OxlFxmCsrIssueCommand(handle, FXM_SCB_RU_START, static_cast<UINT32>(fxn->RuControlQueueHead->KernelPhysical));
    OxlDelayMilliseconds(kUnitWaitMs);
    const UINT8 unit = receiveUnitStatus(handle);
    // The command's own status is returned only if the unit really became ready. Otherwise the
    // flag stays false, so a later call tries the start again.
    if (unit == FXM_RU_READY) {
      fxn->ReceiveUnitRunning = TRUE;
      return status;
    }
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "RU did not start RuStatus = %02X\n", unit);
    return OxlCode(OXL_CODE_ADAPTER_START_REQUIRED);
  }
  if (enable == 0 && fxn->ReceiveUnitRunning) {
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Stopping the receive unit\n");
    const OXL_STATUS status = _OxlFxmCsrIssueCommand(handle, FXM_SCB_RU_ABORT, 0);
    OxlDelayMilliseconds(kUnitWaitMs);
    // Any state other than ready counts as stopped, including a unit that has run out of
    // descriptors.
    if (receiveUnitStatus(handle) != FXM_RU_READY) {
      fxn->ReceiveUnitRunning = FALSE;
      return status;
    }
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "RU did not stop\n");
    return OxlCode(OXL_CODE_ADAPTER_START_REQUIRED);
  }
  return OXL_SUCCESS;
}

// Takes at most one frame, from the descriptor at RxToProcess, without waiting. On entry length
// holds the room in buffer, on return the bytes copied. Once a descriptor is complete it is always
// given back, even if the caller passed no buffer or the frame was bad, so a frame cannot be
// fetched twice. The queue number is ignored.
OXL_STATUS _OxlFxmReceiveDataOnQueue(OXL_ADAPTER_HANDLE handle, UINT32, void* buffer, UINT32* length,
                                     UINT32* flags) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  if (fxn->RxToProcess == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  FXN_RFD rfd;
  readRfd(fxn->RxToProcess, &rfd);
  if ((rfd.Header.Status & FXN_CB_COMPLETE) == 0) {
    // An empty descriptor may mean that the unit has halted, so polling for frames also gets
    // reception going again.
    _OxlFxmCheckReceiveNoResources(handle, fxn);
    return OxlCode(OXL_CODE_NO_RECEIVE_PENDING);
  }
  // Both bits must be set for success. A descriptor with only one of them is still copied and
  // consumed, but reported as a hardware failure.
  const bool whole = (rfd.ActualSize & (FXN_RFD_EOF | FXN_RFD_F)) == (FXN_RFD_EOF | FXN_RFD_F);
  const OXL_STATUS status = whole ? OXL_SUCCESS : OxlCode(OXL_CODE_HARDWARE_FAILURE);
  if (flags != nullptr) *flags = (rfd.ActualSize & FXN_RFD_EOF) != 0 ? 1 : 0;
  // The count field reaches 16383; the descriptor holds no more than its buffer.
  UINT32 frame = rfd.ActualSize & FXN_RFD_COUNT_MASK;
  if (frame > FXN_RFD_BUFFER_SIZE) frame = FXN_RFD_BUFFER_SIZE;
  if (buffer != nullptr && length != nullptr && *length != 0) {
    // Copies the smaller of room and frame. A 60-byte frame in a 1500-byte buffer sets length to
    // 60; with room for 32 bytes, 32 are copied and the rest of the frame is dropped.
    if (*length > frame) *length = frame;
    std::memcpy(buffer, rfd.Buffer, *length);
  }
  // Counts the frame's size, not the bytes copied, so a short or absent buffer does not lower the
  // total.
  fxn->HwStats[FXN_STAT_RX_BYTES] += frame;
  _OxlFxmReturnRfdToRfa(fxn);
  // Must come before RxToProcess advances. If all four descriptors of a ring are full and node 0
  // has just been returned, it is the only free one and the unit has to restart there. Advancing
  // first would aim it at node 1, whose frame has not been read.
  _OxlFxmCheckReceiveNoResources(handle, fxn);
  fxn->RxToProcess = fxn->RxToProcess->Next;
  return status;
}

OXL_STATUS OxlFxmReceiveData(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32* length, UINT32* flags) {
  return _OxlFxmReceiveDataOnQueue(handle, 0, buffer, length, flags);
}

// Counts complete descriptors from RxToProcess up to the first incomplete one and consumes none. A
// full lap ends the loop, so the result never exceeds the ring size.
OXL_STATUS _OxlFxmGetReceiveResourceCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32, UINT32* count) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  if (count == nullptr) return OXL_BAD_PARAMETER;
  *count = 0;
  if (fxn->RxToProcess == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  FXN_RFD rfd;
  const FXN_RX* node = fxn->RxToProcess;
  do {
    readRfd(node, &rfd);
    if ((rfd.Header.Status & FXN_CB_COMPLETE) == 0) break;
    ++*count;
    node = node->Next;
  } while (node != fxn->RxToProcess);
  // A restart is considered only when nothing is pending. With frames waiting, RxToProcess holds
  // an unread one that the restarted unit would overwrite.
  if (*count == 0) _OxlFxmCheckReceiveNoResources(handle, fxn);
  return OXL_SUCCESS;
}

OXL_STATUS OxlFxmGetReceivePacketsPending(OXL_ADAPTER_HANDLE handle, UINT32* count) {
  return _OxlFxmGetReceiveResourceCountOnQueue(handle, 0, count);
}

// Copies the software node at the head of the ring, not the DMA descriptor it points to. No size
// is passed in, so the buffer must hold a full FXN_RX.
OXL_STATUS _OxlFxmGetRxControlStructure(OXL_ADAPTER_HANDLE handle, void* buffer) {
  if (buffer == nullptr) return OXL_BAD_PARAMETER;
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  if (fxn->RuControlQueueHead == nullptr) return OxlCode(OXL_CODE_ADAPTER_START_REQUIRED);
  std::memcpy(buffer, fxn->RuControlQueueHead, sizeof(FXN_RX));
  return OXL_SUCCESS;
}

// Reports how many nodes the ring has, whether or not they hold frames. The status tells an
// existing ring from a missing one.
OXL_STATUS _OxlFxmGetRxResourceAllocationAmount(OXL_ADAPTER_HANDLE handle, UINT32* count) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  if (count == nullptr) return OXL_BAD_PARAMETER;
  *count = FxmRingNodes(fxn->RuControlQueueHead);
  return fxn->RuControlQueueHead != nullptr ? OXL_SUCCESS : OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
}

// The texts' "%08p" is the log's own format.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
void _OxlFxmDebugPrintReceiveRing(OXL_ADAPTER_HANDLE handle) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return;
  if (fxn->RxToProcess == nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Rx pointer is NULL\n");
    return;
  }
  OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Rx pointers: RxToProcess=%08p\n", static_cast<void*>(fxn->RxToProcess));
  FXN_RFD rfd;
  // Starts at the head rather than at RxToProcess, so the printed index is the node's place in the
  // allocated array. The head is set whenever RxToProcess is.
  const FXN_RX* node = fxn->RuControlQueueHead;
  int index = 0;
  do {
    readRfd(node, &rfd);
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Rx-%02i) Stat=%04x Cmd=%04x Link=%08x Cur=%08p Next=%08p, Phys=%08x\n",
                        index++, rfd.Header.Status, rfd.Header.Command, rfd.Header.Link,
                        static_cast<const void*>(node), static_cast<const void*>(node->Next),
                        static_cast<UINT32>(node->KernelPhysical));
    node = node->Next;
  } while (node != fxn->RuControlQueueHead);
}
#pragma GCC diagnostic pop

// ---- Transmit

OXL_STATUS _OxlFxmTransmitFrame(OXL_ADAPTER_HANDLE, FXN_COMMAND_BLOCK* block, const void* data, UINT32 length) {
  // Fills in one command block and sends nothing itself; the transmit methods pass it as a
  // callback to _OxlFxmExecuteCb.
  OXL_STATUS status = OXL_SUCCESS;
  // An oversized frame is cut to the limit and the block is still filled in completely; only the
  // status tells the caller.
  if (length > FXM_MAX_FRAME) {
    length = FXM_MAX_FRAME;
    status = OxlCode(OXL_CODE_PACKET_TOO_LARGE);
  }
  if (data != nullptr) std::memcpy(block->Tcb.ImmediateData, data, length);
  // The byte count and the end-of-frame flag share one 16-bit word.
  block->Tcb.TcbByteCount = static_cast<UINT16>(length | FXN_TCB_EOF);
  // Expressed in units of 8 bytes and rounded down so that it fits one byte: a 60-byte frame gives
  // 7, a 1514-byte frame 189.
  block->Tcb.Threshold = static_cast<UINT8>(length / 8);
  block->Header.Command = FXN_CB_TRANSMIT;
  // The frame lies in the block itself, so there is no separate buffer array to point to.
  block->Tcb.TbdArray = FXN_NO_TBD_ARRAY;
  block->Tcb.TbdNumber = 1;
  return status;
}

// Needs a running command unit. It returns what _OxlFxmExecuteCb reports and does not check the
// block for completion; the confirming variant below does that. Queue number and flags are
// ignored.
OXL_STATUS _OxlFxmTransmitDataOnQueue(OXL_ADAPTER_HANDLE handle, UINT32, void* data, UINT32 length, UINT32*) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  if (!fxn->CommandUnitRunning) {
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "OxlFxmTransmitData: OXL_ADAPTER_START_REQUIRED!!!\n");
    return OxlCode(OXL_CODE_ADAPTER_START_REQUIRED);
  }
  return _OxlFxmExecuteCb(handle, data, length, _OxlFxmTransmitFrame);
}

OXL_STATUS OxlFxmTransmitData(OXL_ADAPTER_HANDLE handle, void* data, UINT32 length, UINT32* flags) {
  return _OxlFxmTransmitDataOnQueue(handle, 0, data, length, flags);
}

OXL_STATUS _OxlFxmTransmitDataOnQueueAndConfirm(OXL_ADAPTER_HANDLE handle, UINT32, void* data, UINT32 length,
                                                UINT32 timeout, UINT32*) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  if (!fxn->CommandUnitRunning) {
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "OxlFxmTransmitData: OXL_ADAPTER_START_REQUIRED!!!\n");
    return OxlCode(OXL_CODE_ADAPTER_START_REQUIRED);
  }
  OXL_STATUS status = _OxlFxmExecuteCb(handle, data, length, _OxlFxmTransmitFrame);
  if (status != OXL_SUCCESS) return status;
  // Relies on CbToSend having moved on to the next free block during the call above, which leaves
  // the block just issued directly behind it.
  const FXN_CB* issued = fxn->CbToSend->Previous;
  FXN_COMMAND_BLOCK_HEADER header;
  // The timeout counts polls with a one-microsecond delay each, so it is roughly in microseconds.
  // Zero returns a timeout without looking at the block, although the frame has been issued.
  for (UINT32 poll = 0; poll < timeout; ++poll) {
    OxlKtoUMemcpy(&header, issued->KernelVirtual, sizeof header);
    if ((header.Status & FXN_CB_COMPLETE) != 0) return OXL_SUCCESS;
    OxlDelayMicroseconds(1);
  }
  return OxlCode(OXL_CODE_TRANSMIT_TIMEOUT);
}

OXL_STATUS OxlFxmTransmitDataAndConfirm(OXL_ADAPTER_HANDLE handle, void* data, UINT32 length, UINT32 timeout,
                                        UINT32* flags) {
  return _OxlFxmTransmitDataOnQueueAndConfirm(handle, 0, data, length, timeout, flags);
}

// Copies packets into the software nodes from CbToSend onwards and sends nothing. CbToSend is not
// moved, so _OxlFxmTransmitPackets later finds the same nodes in the same order. On return count
// holds the number loaded, cut to the free blocks.
OXL_STATUS _OxlFxmLoadPackets(OXL_ADAPTER_HANDLE handle, UINT32, void* data, UINT32 bufferSize, UINT32 packetSize,
                              UINT32* count) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  // Refusing a packet larger than the buffer guarantees that a restart at offset 0 has a whole
  // packet to read.
  if (count == nullptr || data == nullptr || packetSize > handle->MaxPacketSize || packetSize > bufferSize)
    return OXL_BAD_PARAMETER;
  UINT32 free = 0;
  OxlGetTransmitResourceCount(handle, &free);
  if (*count > free) *count = free;
  const auto* bytes = static_cast<const UINT8*>(data);
  UINT32 offset = 0;
  FXN_CB* node = fxn->CbToSend;
  for (UINT32 i = 0; i < *count && node != nullptr; ++i) {
    // A packet that no longer fits before the end starts over at the front.
    if (offset + packetSize > bufferSize) offset = 0;
    // With a 150-byte buffer and 60-byte packets the offsets are 0, 60, 0, 60, because 120 + 60
    // would pass the end.
    std::memcpy(node->LoadedPacket, bytes + offset, packetSize);
    node->LoadedPacketSize = packetSize;
    node = node->Next;
    offset += packetSize;
  }
  return OXL_SUCCESS;
}

// With data it loads the packets first and then sends them. With null data it sends what an
// earlier load left in the nodes, using the size stored in each and ignoring packetSize.
OXL_STATUS _OxlFxmTransmitPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 bufferSize,
                                  UINT32 packetSize, UINT32* count) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  if (count == nullptr) return OXL_BAD_PARAMETER;
  // Taken before the first send, since sending moves CbToSend. The loop then steps its own pointer
  // through the loaded nodes.
  FXN_CB* node = fxn->CbToSend;
  if (node == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  if (data != nullptr) {
    if (OXL_STATUS status = OxlLoadPackets(handle, queue, data, bufferSize, packetSize, count); status != OXL_SUCCESS)
      return status;
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Packet Count from OxlLoadPackets = %d\n", static_cast<int>(*count));
  } else {
    UINT32 free = 0;
    OxlGetTransmitResourceCount(handle, &free);
    if (*count > free) *count = free;
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Packet Count = %d\n", static_cast<int>(*count));
  }
  // Every packet goes; a later success must not hide an earlier failure.
  OXL_STATUS firstFailure = OXL_SUCCESS;
  // The count stays at the number of packets attempted, even if some of them failed.
  for (UINT32 i = 0; i < *count; ++i) {
    const OXL_STATUS status = OxlTransmitData(handle, node->LoadedPacket, node->LoadedPacketSize, nullptr);
    if (status != OXL_SUCCESS && firstFailure == OXL_SUCCESS) firstFailure = status;
    node = node->Next;
  }
  return firstFailure;
}

// ---- Statistics

OXL_STATUS _OxlFxmAllocateStatisticsArea(OXL_ADAPTER_HANDLE handle) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  // A second call keeps the area whose address the MAC already has.
  if (fxn->HwStatsArea != nullptr) return OXL_SUCCESS;
  OXL_PHYSICAL_ADDRESS physical = 0;
  fxn->HwStatsArea =
      _OxlAllocateDeviceDmaMemory(handle, FXN_STATS_AREA_SIZE, kStatsAlignment, &physical, __FILE__, __LINE__);
  OxlMaskedDebugPrint(kStatsMask, "Allocated stats memory at 0x%08x'%08x\n", static_cast<UINT32>(physical >> 32),
                      static_cast<UINT32>(physical));
  if (fxn->HwStatsArea == nullptr || !FxmReachable(physical, FXN_STATS_AREA_SIZE)) {
    OxlMaskedDebugPrint(kStatsMask, "Stats memory either out of range for adapter or failed to allocate\n");
    _OxlFreeDeviceDmaMemory(handle, fxn->HwStatsArea, __FILE__, __LINE__);
    // With the pointer cleared, updateStatistics skips the dump instead of reading memory that was
    // given back.
    fxn->HwStatsArea = nullptr;
    return OxlCode(OXL_CODE_NO_MEMORY);
  }
  OxlKMemset(fxn->HwStatsArea, 0, FXN_STATS_AREA_SIZE);
  OxlMaskedDebugPrint(kStatsMask, "Issuing CSR command giving HW stats memory address\n");
  // The dump command itself carries no address, so the MAC has to be told here, before the first
  // dump. The area is zeroed beforehand so that its completion word cannot look finished.
  _OxlFxmCsrIssueCommand(handle, FXM_SCB_LOAD_DUMP_ADDRESS, static_cast<UINT32>(physical));
  return OXL_SUCCESS;
}

void _OxlFxmFreeStatisticsArea(OXL_ADAPTER_HANDLE handle) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return;
  OxlMaskedDebugPrint(OXL_DEBUG_DMA, "Freeing statistics memory\n");
  _OxlFreeDeviceDmaMemory(handle, fxn->HwStatsArea, __FILE__, __LINE__);
  fxn->HwStatsArea = nullptr;
}

// Updates the totals before checking the buffer, so even a rejected call accumulates a dump. If
// the adapter is not started, the buffer still receives the totals so far, along with the
// start-required status.
OXL_STATUS OxlFxmGetAdapterStatistics(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32 size) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  const OXL_STATUS status = updateStatistics(handle, fxn);
  if (buffer == nullptr) return OXL_BAD_PARAMETER;
  // The whole array or nothing: a smaller buffer is refused, not partly filled.
  if (size < sizeof fxn->HwStats) return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  std::memcpy(buffer, fxn->HwStats, sizeof fxn->HwStats);
  return status;
}

// Both direction switches are ignored, as one dump covers all counters. The update's result is
// dropped, so a valid handle gives success even when the adapter is stopped.
OXL_STATUS OxlFxmUpdateTxRxStatistics(OXL_ADAPTER_HANDLE handle, BOOLEAN, BOOLEAN) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  updateStatistics(handle, fxn);
  return OXL_SUCCESS;
}

OXL_STATUS OxlFxmClearAdapterStatistics(OXL_ADAPTER_HANDLE handle) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  // Draws the pending counts out of the MAC before the totals are zeroed. Without this step,
  // events from before the clear would appear in the next reading.
  OxlUpdateTxRxStatistics(handle, TRUE, TRUE);
  std::memset(fxn->HwStats, 0, sizeof fxn->HwStats);
  if (fxn->HwStatsArea != nullptr) OxlKMemset(fxn->HwStatsArea, 0, sizeof(FXN_KERNEL_HW_STATS));
  return OXL_SUCCESS;
}

// The sum covers everything since the last clear, not since the last call. An invalid handle also
// gives 0 and cannot be told apart from an error-free adapter.
UINT32 _OxlFxmGetHwStatFailures(OXL_ADAPTER_HANDLE handle) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return 0;
  updateStatistics(handle, fxn);
  return static_cast<UINT32>(fxn->HwStats[FXN_STAT_CRC_ERRORS] + fxn->HwStats[FXN_STAT_ALIGNMENT_ERRORS]);
}
