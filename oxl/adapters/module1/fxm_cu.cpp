// The fast-Ethernet command unit: a ring of command blocks in DMA memory run
// in suspend-bit chaining, and the configure command with its byte map.
// Blocks are only read and written whole through host copies.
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

constexpr UINT32 kConfigDumpMask = 0x1800;
constexpr UINT32 kBlockAlignment = 4096;
// At 10 us a poll, the wait for an idle unit is limited to about 1 ms of delay.
constexpr UINT32 kIdlePolls = 100;
constexpr UINT32 kIdlePollUs = 10;

// Gives a snapshot only: the MAC may set the status in the ring afterwards, so a block has to be
// read again to see it complete.
void readBlock(const FXN_CB* node, FXN_COMMAND_BLOCK* copy) {
  OxlKtoUMemcpy(copy, node->KernelVirtual, FXN_COMMAND_BLOCK_SIZE);
}

void writeBlock(FXN_CB* node, const FXN_COMMAND_BLOCK* copy) {
  OxlUtoKMemcpy(node->KernelVirtual, copy, FXN_COMMAND_BLOCK_SIZE);
}

// Releases the first `count` nodes' buffers and then the node array. The buffers go first because
// their pointers live in the nodes. The command unit must no longer be reading the ring.
void freeRing(OXL_ADAPTER_HANDLE handle, OXL_FXN_INTERFACE* fxn, UINT32 count) {
  FXN_CB* nodes = fxn->CuControlQueueHead;
  for (UINT32 i = 0; i < count; ++i) {
    _OxlFreeDeviceDmaMemory(handle, nodes[i].KernelVirtual, __FILE__, __LINE__);
    _OxlFreeMemory(nodes[i].LoadedPacket, __FILE__, __LINE__);
  }
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "OxlFxmFreeTransmitResources: freeing virtual memory.\n");
  _OxlFreeMemory(nodes, __FILE__, __LINE__);
  // The cleared head lets a later allocation build a new ring, and the cleared CbToSend makes the
  // counting and start functions refuse to work.
  fxn->CuControlQueueHead = nullptr;
  fxn->CbToSend = nullptr;
  fxn->CbToCleanUp = nullptr;
}

// The texts' "%08p" is the log's own format.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
void debugPrintRing(const OXL_FXN_INTERFACE* fxn) {
  OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Tx pointers: CbToSend=%08p, CbToCleanUp=%08p\n",
                      static_cast<void*>(fxn->CbToSend), static_cast<void*>(fxn->CbToCleanUp));
  const FXN_CB* head = fxn->CuControlQueueHead;
  UINT32 index = 0;
  const FXN_CB* node = head;
  // The ring has no end marker, so the body runs before the test: at the start node and head are
  // equal. The head must not be null.
  do {
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Tx-%02i) Cur=%08p Next=%08p, Phys=%08x\n", static_cast<int>(index++),
                        static_cast<const void*>(node), static_cast<const void*>(node->Next),
                        static_cast<UINT32>(node->KernelPhysical));
    node = node->Next;
  } while (node != head);
}
#pragma GCC diagnostic pop

}  // namespace

// ---- Prepare functions

OXL_STATUS _OxlFxmSetupMacAddress(OXL_ADAPTER_HANDLE, FXN_COMMAND_BLOCK* block, const void* data, UINT32 length) {
  // A prepare function edits only the host copy; _OxlFxmExecuteCb adds the suspend bit and stores
  // the block in the ring.
  block->Header.Command = FXN_CB_IA_SETUP;
  // Longer data is cut to the block's data area. Null data leaves that area as it was.
  if (data != nullptr) std::memcpy(block->Data, data, length < sizeof block->Data ? length : sizeof block->Data);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlFxmSetupConfigureCb(OXL_ADAPTER_HANDLE handle, FXN_COMMAND_BLOCK* block, const void*, UINT32) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  block->Header.Command = FXN_CB_CONFIGURE;
  std::memcpy(block->Configure.Bytes, fxn->ConfigByteMap, FXN_CONFIGURE_BYTES);
  // Keeps the interface's pause time in step with the map this command carries.
  fxn->FlowControlPauseTime = FxmConfigGet(fxn->ConfigByteMap, FXN_CFG_FC_DELAY_LO);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlFxmDisableCommandUnit(OXL_ADAPTER_HANDLE, FXN_COMMAND_BLOCK* block, const void*, UINT32) {
  // The end-of-list bit takes the unit to idle after this block, which is the state
  // OxlFxmSetTransmitUnit waits for.
  block->Header.Command = FXN_CB_EL | FXN_CB_NOP;
  return OXL_SUCCESS;
}

void _OxlFxmCleanCb(FXN_COMMAND_BLOCK* block) {
  // The link is the physical address of the next block, so wiping it would break the chain the MAC
  // follows. The status is wiped on purpose, so a reused block does not look complete.
  const UINT32 link = block->Header.Link;
  std::memset(block, 0, sizeof *block);
  block->Header.Link = link;
  block->Tcb.TbdArray = FXN_NO_TBD_ARRAY;
}

// ---- The ring

OXL_STATUS OxlFxmAllocateTransmitResources(OXL_ADAPTER_HANDLE handle, UINT32 count, void*) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  // A second allocation keeps the ring the command unit already follows:
  // replacing it would leak the blocks and strand the unit in the old ring.
  if (fxn->CuControlQueueHead != nullptr) return OXL_SUCCESS;
  fxn->CbToCleanUp = nullptr;
  fxn->CbToSend = nullptr;
  // Zero and all ones both ask for the default count.
  if (count == 0 || count == 0xFFFFFFFF) count = FXM_DEFAULT_CB_COUNT;
  auto* nodes = static_cast<FXN_CB*>(_OxlAllocateMemory(count * static_cast<UINT32>(sizeof(FXN_CB)), __FILE__, __LINE__));
  if (nodes == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  std::memset(nodes, 0, count * sizeof(FXN_CB));
  // Set before the blocks are allocated because freeRing finds the nodes through it when an
  // allocation fails midway.
  fxn->CuControlQueueHead = nodes;
  OxlMaskedDebugPrint(OXL_DEBUG_DMA, "Allocating %d command block descriptors\n", static_cast<int>(count));
  for (UINT32 i = 0; i < count; ++i) {
    FXN_CB& node = nodes[i];
    // The modulo closes the ring in both directions: with 4 nodes, node 3's next is node 0 and
    // node 0's previous is (0 + 3) % 4 = 3.
    node.Next = &nodes[(i + 1) % count];
    node.Previous = &nodes[(i + count - 1) % count];
    node.KernelVirtual = static_cast<FXN_COMMAND_BLOCK*>(
        _OxlAllocateDeviceDmaMemory(handle, FXN_COMMAND_BLOCK_SIZE, kBlockAlignment, &node.KernelPhysical, __FILE__,
                                    __LINE__));
    node.LoadedPacket = static_cast<UINT8*>(_OxlAllocateMemory(FXN_COMMAND_BLOCK_SIZE, __FILE__, __LINE__));
    // The MAC follows 32-bit links: a block above 4 GiB is as good as none.
    const bool usable = node.KernelVirtual != nullptr && node.LoadedPacket != nullptr &&
                        FxmReachable(node.KernelPhysical, FXN_COMMAND_BLOCK_SIZE);
    if (!usable) {
      // Includes the current node, which may hold just one of its two buffers; the array was
      // zeroed, so a pointer not yet assigned is null.
      freeRing(handle, fxn, i + 1);
      OxlMaskedDebugPrint(OXL_DEBUG_DMA, "CB resource allocation failed.\n");
      return OxlCode(OXL_CODE_NO_MEMORY);
    }
    OxlKMemset(node.KernelVirtual, 0, FXN_COMMAND_BLOCK_SIZE);
  }
  // Set only once every block exists, so a null CbToSend means there is no usable ring. Equal
  // pointers mean nothing is waiting to be reclaimed.
  fxn->CbToCleanUp = nodes;
  fxn->CbToSend = nodes;
  OxlMaskedDebugPrint(OXL_DEBUG_DMA, "CB descriptor ring at physical addr: 0x%08X'%08X\n",
                      static_cast<UINT32>(nodes[0].KernelPhysical >> 32), static_cast<UINT32>(nodes[0].KernelPhysical));
  return OXL_SUCCESS;
}

OXL_STATUS OxlFxmFreeTransmitResources(OXL_ADAPTER_HANDLE handle) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "OxlFxmFreeTransmitResources: Handle is not valid\n");
    return OxlInvalidHandleStatus();
  }
  if (fxn->CuControlQueueHead != nullptr) freeRing(handle, fxn, FxmRingNodes(fxn->CuControlQueueHead));
  return OXL_SUCCESS;
}

// Rewrites every block as a linked NOP and rewinds both ring pointers. Commands still queued are
// lost, so the command unit must not be running the ring at this time.
void _OxlFxmSetupTransmitStructures(OXL_ADAPTER_HANDLE handle) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr || fxn->CuControlQueueHead == nullptr) return;
  FXN_COMMAND_BLOCK block;
  FXN_CB* node = fxn->CuControlQueueHead;
  do {
    std::memset(&block, 0, sizeof block);
    block.Header.Command = FXN_CB_NOP;
    // The cast loses nothing, as allocation refused blocks above 4 GiB. The last node's link leads
    // back to the first block.
    block.Header.Link = static_cast<UINT32>(node->Next->KernelPhysical);
    block.Tcb.TcbByteCount = FXN_TCB_EOF;
    block.Tcb.TbdArray = FXN_NO_TBD_ARRAY;
    writeBlock(node, &block);
    node->TxBytes = 0;
    node = node->Next;
  } while (node != fxn->CuControlQueueHead);
  debugPrintRing(fxn);
  fxn->CbToSend = fxn->CuControlQueueHead;
  fxn->CbToCleanUp = fxn->CuControlQueueHead;
}

// Reclaims finished blocks, then counts the free ones, so asking for the count also moves
// CbToCleanUp and updates the byte statistic. In a ring of 8 with CbToSend at 5, CbToCleanUp at 1
// and block 4 the newest complete, blocks 1-3 are cleaned, CbToCleanUp becomes 4 and the count is
// 6 (blocks 6, 7, 0, 1, 2, 3).
OXL_STATUS _OxlFxmGetTransmitResourceCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32, UINT32* count) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  if (count == nullptr) return OXL_BAD_PARAMETER;
  if (fxn->CbToSend == nullptr) {
    *count = 0;
    return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  }
  FXN_COMMAND_BLOCK block;
  FXN_CB* limit = nullptr;
  if (fxn->CbToSend != fxn->CbToCleanUp) {
    // Walks backwards from the newest block. The unit runs blocks in ring order, so the first
    // complete one found means those queued before it are done as well.
    for (FXN_CB* node = fxn->CbToSend; node != fxn->CbToCleanUp; node = node->Previous) {
      readBlock(node, &block);
      if ((block.Header.Status & FXN_CB_COMPLETE) != 0) {
        limit = node;
        break;
      }
    }
  }
  if (limit != nullptr && limit != fxn->CbToCleanUp) {
    // Stops short of the newest complete block, which may be the one the unit is suspended on. Its
    // link and command must stay until a later block has completed.
    while (fxn->CbToCleanUp != limit) {
      FXN_CB* node = fxn->CbToCleanUp;
      readBlock(node, &block);
      // The bytes are added when the block is reclaimed, so the last finished frame is counted on
      // a later pass. TxBytes is zero for commands other than frames.
      if ((block.Header.Status & FXN_CB_COMPLETE) != 0) fxn->HwStats[FXN_STAT_TX_BYTES] += node->TxBytes;
      node->TxBytes = 0;
      _OxlFxmCleanCb(&block);
      writeBlock(node, &block);
      fxn->CbToCleanUp = node->Next;
    }
  }
  UINT32 free = 0;
  // Counting starts after CbToSend, so an empty ring of 8 gives 7. The block held back keeps a
  // full ring from looking like an empty one, where both pointers are equal.
  for (const FXN_CB* node = fxn->CbToSend->Next; node != fxn->CbToCleanUp; node = node->Next) ++free;
  *count = free;
  return OXL_SUCCESS;
}

OXL_STATUS OxlFxmGetTransmitResourceCount(OXL_ADAPTER_HANDLE handle, UINT32* count) {
  return _OxlFxmGetTransmitResourceCountOnQueue(handle, 0, count);
}

OXL_STATUS _OxlFxmGetTxResourceAllocationAmount(OXL_ADAPTER_HANDLE handle, UINT32* count) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  if (count == nullptr) return OXL_BAD_PARAMETER;
  *count = FxmRingNodes(fxn->CuControlQueueHead);
  return fxn->CuControlQueueHead != nullptr ? OXL_SUCCESS : OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
}

OXL_STATUS _OxlFxmGetTxControlStructure(OXL_ADAPTER_HANDLE handle, void* buffer) {
  if (buffer == nullptr) return OXL_BAD_PARAMETER;
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  if (fxn->CuControlQueueHead == nullptr) return OxlCode(OXL_CODE_ADAPTER_START_REQUIRED);
  // Copies only the first node's descriptor. The buffer must hold sizeof(FXN_CB) bytes, and the
  // pointers in the copy still refer to the live ring.
  std::memcpy(buffer, fxn->CuControlQueueHead, sizeof(FXN_CB));
  return OXL_SUCCESS;
}

// ---- Running commands

OXL_STATUS _OxlFxmIssueFirstCb(OXL_ADAPTER_HANDLE handle) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  if (fxn->CbToSend == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  // Stays zero if the count cannot be had, so the test below refuses in that case too.
  UINT32 free = 0;
  _OxlFxmGetTransmitResourceCountOnQueue(handle, 0, &free);
  if (free < 2) {
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "_OxlFxmExecuteCb: ResourceCount = %d\n", static_cast<int>(free));
    return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  }
  FXN_CB* node = fxn->CbToSend;
  FXN_COMMAND_BLOCK block;
  readBlock(node, &block);
  // The unit runs this NOP and suspends on it. That gives later commands a place in the ring to
  // resume from.
  block.Header.Command = FXN_CB_SUSPEND | FXN_CB_NOP;
  writeBlock(node, &block);
  // The block must be in the ring before this, since the unit fetches it from the given address
  // once started.
  _OxlFxmCsrIssueCommand(handle, FXM_SCB_CU_START, static_cast<UINT32>(node->KernelPhysical));
  // The suspended NOP is now CbToSend's previous node, the one whose suspend bit the first
  // _OxlFxmExecuteCb clears.
  fxn->CbToSend = node->Next;
  fxn->CommandUnitRunning = TRUE;
  return OXL_SUCCESS;
}

// Appends one command to a suspended or still running chain. The new block becomes the suspend
// point, the block before it gives that role up, and a resume makes the unit carry on.
OXL_STATUS _OxlFxmExecuteCb(OXL_ADAPTER_HANDLE handle, const void* data, UINT32 length,
                            OXL_FXM_CONFIG_FUNC prepare) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  if (!fxn->CommandUnitRunning) {
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "_OxlFxmExecuteCb: Command issued when cmd unit not running\n");
    return OxlCode(OXL_CODE_ADAPTER_START_REQUIRED);
  }
  const bool transmit = prepare == _OxlFxmTransmitFrame;
  // A frame needs at least three free blocks and any other command two. With two left, a frame is
  // refused while a configure or the stop command still gets through.
  const UINT32 minimum = transmit ? 2 : 1;
  UINT32 free = 0;
  _OxlFxmGetTransmitResourceCountOnQueue(handle, 0, &free);
  if (free <= minimum) {
    if (!transmit)
      OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "_OxlFxmExecuteCb: No resources - ResourceCount = %d\n",
                          static_cast<int>(free));
    return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  }
  FXN_CB* node = fxn->CbToSend;
  node->TxBytes = 0;
  FXN_COMMAND_BLOCK block;
  readBlock(node, &block);
  prepare(handle, &block, data, length);
  // Remembered in the node for the byte statistic, since cleaning the block erases its count.
  if (transmit) node->TxBytes = block.Tcb.TcbByteCount & FXN_RFD_COUNT_MASK;
  // Has to follow the prepare call, because the prepare functions here assign Command outright and
  // would drop the bit.
  block.Header.Command |= FXN_CB_SUSPEND;
  writeBlock(node, &block);

  FXN_CB* previous = node->Previous;
  readBlock(previous, &block);
  // Done only after the new block is fully written with its own suspend bit. The other order would
  // let the unit run on into an unfinished block.
  block.Header.Command &= static_cast<UINT16>(~FXN_CB_SUSPEND);
  writeBlock(previous, &block);

  const OXL_STATUS status = _OxlFxmCsrIssueCommand(handle, FXM_SCB_CU_RESUME, 0);
  // Advances even when the resume command fails, because the block is already linked into the
  // chain.
  fxn->CbToSend = node->Next;
  return status;
}

// Acts only on 1 and 0; other values succeed without effect, as does a handle without an
// interface. Enabling a running unit changes nothing.
OXL_STATUS OxlFxmSetTransmitUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OXL_SUCCESS;
  if (enable == 1) {
    if (fxn->CommandUnitRunning) return OXL_SUCCESS;
    if (!fxn->AdapterStarted)
      OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "OxlFxmSetTransmitUnit: WARNING!!! AdapterStarted is FALSE!\n");
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Enabling the command unit!\n");
    return _OxlFxmIssueFirstCb(handle);
  }
  if (enable != 0) return OXL_SUCCESS;
  OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Disabling the command unit!\n");
  // The stop is itself a queued command, so it runs after the blocks ahead of it. If it cannot be
  // queued, as when the unit is not running, the wait is skipped and that error is returned.
  const OXL_STATUS status = _OxlFxmExecuteCb(handle, nullptr, 0, _OxlFxmDisableCommandUnit);
  // The MAC still reads the ring until it has run the end-of-list block, so
  // nobody may free the ring before the unit is idle.
  for (UINT32 poll = 0; status == OXL_SUCCESS && poll < kIdlePolls; ++poll) {
    if (FXM_SCB_STATUS_BITS{_OxlFxmCsrRead8(handle, FXM_SCB_STATUS)}.commandUnit() == 0) break;
    OxlDelayMicroseconds(kIdlePollUs);
  }
  // Cleared whatever the outcome, so further commands are refused until _OxlFxmIssueFirstCb starts
  // the unit again.
  fxn->CommandUnitRunning = FALSE;
  return status;
}

// ---- The configure map

void _OxlFxmSetConfigDefaults(OXL_ADAPTER_HANDLE handle) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return;
  OxlMaskedDebugPrint(OXL_DEBUG_RESET, "Setup default config byte map\n");
  std::memcpy(fxn->ConfigByteMap, FXN_CONFIG_DEFAULTS, FXN_CONFIGURE_BYTES);
  const UINT8 count = handle->OxlMacType < FXM_MAC_TYPE_LONG_CONFIGURE ? FXN_CONFIG_BYTE_COUNT_SHORT
                                                                       : FXN_CONFIG_BYTE_COUNT_LONG;
  // Must follow the copy of the defaults, which would otherwise overwrite the length chosen for
  // this MAC type.
  FxmConfigSet(fxn->ConfigByteMap, FXN_CFG_BYTE_COUNT, count);
}

void _OxlFxmDebugPrintConfigByteMap(OXL_ADAPTER_HANDLE handle) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  // Both bits of the mask must be on; one alone prints nothing.
  if (fxn == nullptr || (OxlGetCurrentDebugPrintMask() & kConfigDumpMask) != kConfigDumpMask) return;
  OxlMaskedDebugPrint(kConfigDumpMask, "Printing configuration byte map\n");
  const UINT8* m = fxn->ConfigByteMap;
  // Each row reads eight bytes, so the map's size must be a multiple of 8.
  for (UINT32 row = 0; row < FXN_CONFIGURE_BYTES; row += 8)
    OxlMaskedDebugPrint(kConfigDumpMask, "0x%02X: %02X %02X %02X %02X %02X %02X %02X %02X \n", row, m[row],
                        m[row + 1], m[row + 2], m[row + 3], m[row + 4], m[row + 5], m[row + 6], m[row + 7]);
}

OXL_STATUS _OxlFxmConfigure(OXL_ADAPTER_HANDLE handle) {
  // No data is passed because the prepare function reads ConfigByteMap itself. Changes to the map
  // must be made before this call to be part of the command.
  return _OxlFxmExecuteCb(handle, nullptr, 0, _OxlFxmSetupConfigureCb);
}

namespace {

// The size and buffer checks both map operations share: 0 to go on.
OXL_STATUS checkMap(OXL_ADAPTER_HANDLE handle, UINT8* map, UINT32* size) {
  if (size == nullptr) return OXL_BAD_PARAMETER;
  // Tested before the map pointer, so a caller can pass a null map with a size of 0 to learn the
  // size needed.
  if (*size < FXN_CONFIGURE_BYTES) {
    *size = FXN_CONFIGURE_BYTES;
    return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  }
  if (map == nullptr || _OxlFxmInterface(handle) == nullptr) return OxlInvalidHandleStatus();
  return OXL_SUCCESS;
}

}  // namespace

OXL_STATUS _OxlFxmGetConfigurationByteMap(OXL_ADAPTER_HANDLE handle, UINT8* map, UINT32* size) {
  if (OXL_STATUS refused = checkMap(handle, map, size); refused != OXL_SUCCESS) return refused;
  std::memcpy(map, _OxlFxmInterface(handle)->ConfigByteMap, FXN_CONFIGURE_BYTES);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlFxmSetConfigurationByteMap(OXL_ADAPTER_HANDLE handle, UINT8* map, UINT32* size) {
  if (OXL_STATUS refused = checkMap(handle, map, size); refused != OXL_SUCCESS) return refused;
  // The stored map is replaced before the command is tried and is not put back if that fails. With
  // the unit stopped the caller gets an error, yet the next configure command sends the new bytes.
  std::memcpy(_OxlFxmInterface(handle)->ConfigByteMap, map, FXN_CONFIGURE_BYTES);
  OxlMaskedDebugPrint(OXL_DEBUG_LINK, "_OxlFxmSetConfigurationByteMap: issuing configure command\n");
  return _OxlFxmConfigure(handle);
}
