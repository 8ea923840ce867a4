/*
 * Brings up the RDMA protocol engine of an adapter, takes it down again, and builds and drives a
 * test connection on it. The bring-up runs a fixed table of steps that fill the adapter's
 * qfiw_dev; the control queue pair comes early because the cache set-up and the later queues need
 * it. After that, table and queue commands go through the device's operation tables, and each is
 * polled to completion before the next is posted. A connection is recorded piece by piece in
 * OXL_PE_IWARP_RESOURCES_INFO, whose non-zero fields tell the release what to undo. Posting needs
 * a built connection and a memory region registered in the same protection domain.
 */
#include "oxl/adapters/module5/qfiw/qfe_iwarp.h"

#include <cstring>
#include <functional>
#include <initializer_list>

#include "oxl/adapters/module5/qfiw/qfe_iw_hmc.h"
#include "oxl/adapters/module5/qfiw/qfiw.h"
#include "oxl/adapters/module5/qfiw/qfiw_dma.h"
#include "oxl/adapters/module5/qfiw/qfiw_osdep.h"
#include "oxl/adapters/module5/qfiw/qfiw_pble.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"

namespace {

// Debug masks for function entry, failed engine calls and step messages. The step mask 0x2000200
// contains the engine bit 0x2000000 and adds 0x200.
constexpr UINT32 kEntryMask = 0x10000;
constexpr UINT32 kEngineMask = 0x2000000;
constexpr UINT32 kStepMask = 0x2000200;

constexpr UINT32 kPeStatus = 0xB81A0;
constexpr UINT32 kVsiEnables = 0x20D800;
constexpr UINT32 kVsiSwitchControl = 0x209800;
// These bits share one register per VSI. iWARP uses bit 1 and UDA uses bits 2, 3 and 5, so they do
// not overlap and each can be switched without disturbing the other.
constexpr UINT32 kIwarpEnable = 0x2;
constexpr UINT32 kUdaEnable = 0x2C;
constexpr UINT32 kVsiLoopback = 0x100000;

constexpr UINT32 kFpmBufferBytes = 128;
// Length of the SD array allocated for the engine. The SD count in the table must not exceed it,
// whatever the hardware reports.
constexpr UINT32 kEngineSds = 8;
constexpr UINT32 kCqpEntries = 4;
constexpr UINT32 kCqpSqBytes = 512;
constexpr UINT32 kCqpHostContextBytes = 64;
constexpr UINT32 kQueueAlignment = 128;
constexpr UINT32 kEventAlignment = 256;
constexpr UINT32 kCcqEntries = 4;
// Completion rings are sized at 64 bytes an entry: 4 entries take 256 bytes here, and the 32 of
// kCqSize take the 2048 of kCqRingBytes. Change a count and its bytes together.
constexpr UINT32 kCcqRingBytes = 256;
constexpr UINT32 kShadowBytes = 64;
constexpr UINT32 kCeqElementBytes = 64;
constexpr UINT32 kAeqElementBytes = 128;
// Both element limits also keep the ring size within 32 bits: 0x1FFFF * 64 is 8388544 bytes, and
// 0x7FFFF * 128 is 67108736.
constexpr UINT32 kMaxCeqElements = 0x1FFFF;
constexpr UINT32 kMaxAeqElements = 0x7FFFF;
constexpr UINT32 kCqRingBytes = 2048;
constexpr UINT32 kCqSize = 32;
// Room for 128 slots of 32 bytes. A queue pair of depth 32 fills that when its slot shift is 2,
// since 32 << 2 is 128.
constexpr UINT32 kQpQueueBytes = 4096;
constexpr UINT32 kQ2Bytes = 248;
constexpr UINT32 kQpHostContextBytes = 200;
constexpr UINT32 kQpDepth = 32;
constexpr UINT8 kQpFragments = 4;
constexpr UINT32 kMaxIpTableIndex = 63;
constexpr UINT32 kPbleCount = 0x80000;
constexpr UINT32 kRegionPageSize = 4096;

// Opcodes given to the completion poll, which must name the command just posted. Adding and
// deleting share one opcode for the ARP, IP, port and quad hash tables.
constexpr UINT8 kOpCreateQp = 0;
constexpr UINT8 kOpDestroyQp = 2;
constexpr UINT8 kOpCreateCq = 3;
constexpr UINT8 kOpDestroyCq = 5;
constexpr UINT8 kOpAllocStag = 9;
constexpr UINT8 kOpRegMr = 10;
constexpr UINT8 kOpDeallocStag = 13;
constexpr UINT8 kOpArp = 15;
constexpr UINT8 kOpIpTable = 20;
constexpr UINT8 kOpApbvt = 35;
constexpr UINT8 kOpQuadHash = 37;

// The engine's cache objects the bring-up creates, in order, with their
// labels; the teardown deletes the same types.
struct HmcObject {
  // The type is an index into hmc_info->hmc_obj. The label is used only in log lines.
  UINT32 type;
  const char* label;
};
constexpr HmcObject kHmcObjects[] = {{3, "HTE"}, {4, "ARP Table"}, {5, "APBVT"}, {7, "XF"},
                                     {8, "XFFL"}, {9, "Q1"}, {10, "Q1FL"}, {1, "CQ"}};
// The one type whose creation is tried a second time with half the count.
constexpr UINT32 kXfType = 7;

OXL_STATUS initFailed() { return OxlCode(OXL_CODE_INITIALIZATION_FAILED); }
OXL_STATUS noSpace() { return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE); }
OXL_STATUS noQueue() { return OxlCode(OXL_CODE_ENABLE_QUEUE_FAILED); }
OXL_STATUS notEnabled() { return OxlCode(OXL_CODE_FEATURE_NOT_ENABLED); }
OXL_STATUS disableFailed() { return OxlCode(OXL_CODE_DISABLE_QUEUE_FAILED); }

void entering(const char* name) { OxlMaskedDebugPrint(kEntryMask, "Entering %s\n", name); }
void stepFailed(const char* line) { OxlMaskedDebugPrint(kStepMask, "%s\n", line); }

// An engine call's failure, logged with the call's name.
OXL_STATUS engineFailed(const char* call, qfe_status_code code) {
  // The engine's own code goes only to the log, and the caller gets the general initialization
  // failure. The destroy functions call this for its log line and return their own status instead.
  OxlMaskedDebugPrint(kEngineMask, "%s returned error 0x%x \n", call, static_cast<UINT32>(code));
  return initFailed();
}

// Engine calls in turn: the first that fails is logged with its name and
// ends the run.
struct EngineCall {
  // The call is wrapped in a function object so that building the list does not run it. A call
  // placed after a failing one is then never issued.
  const char* name;
  std::function<qfe_status_code()> run;
};
OXL_STATUS runCalls(std::initializer_list<EngineCall> calls) {
  for (const EngineCall& call : calls) {
    const qfe_status_code code = call.run();
    if (code != QFE_SUCCESS) return engineFailed(call.name, code);
  }
  return OXL_SUCCESS;
}

// Both lookups can give NULL for a handle without an engine, which the public functions test for
// in one form or another.
qfe_hw* hwOf(OXL_ADAPTER_HANDLE handle) { return _OxlQfeEngineHw(handle); }
qfiw_dev* devOf(OXL_ADAPTER_HANDLE handle) { return _OxlQfeEngineDevice(handle); }

// Zeroed DMA memory; false when none.
bool allocateDma(qfe_hw* hw, qfe_dma_mem* mem, UINT32 size, UINT32 alignment) {
  *mem = {};
  // The descriptor was cleared just before, so no stale pointer from an earlier use is left in it
  // when the allocation fails.
  if (qfe_allocate_dma_mem(hw, mem, qfe_mem_reserved, size, alignment) != QFE_SUCCESS) return false;
  qfe_memset_wj(mem->va, 0, size, QFE_DMA_MEM);
  return true;
}

// Frees by virtual address alone, leaving the physical address and size of the descriptor at 0.
// The caller's pointer is passed by reference and set to NULL, so a second call does nothing.
template <typename T>
void freeDma(qfe_hw* hw, T*& va) {
  if (va == nullptr) return;
  qfe_dma_mem mem{va, 0, 0};
  qfe_free_dma_mem(hw, &mem);
  va = nullptr;
}

// The byte size is computed in 32 bits, so the count must stay small enough. The largest used here
// is 8192 records.
template <typename T>
T* allocateRecord(UINT32 count = 1) {
  return static_cast<T*>(_OxlAllocateMemory(static_cast<UINT32>(sizeof(T)) * count, __FILE__, __LINE__));
}

// Also clears the caller's pointer. For members of qfiw_dev this matters, as a NULL there is read
// elsewhere as the part not being up.
template <typename T>
void freeRecord(T*& record) {
  if (record == nullptr) return;
  _OxlFreeMemory(record, __FILE__, __LINE__);
  record = nullptr;
}

// One control command's wait, its failure logged.
OXL_STATUS waitFor(qfiw_dev* dev, UINT8 opcode, qfiw_ccq_cqe_info* info = nullptr) {
  // Receives the completion when the caller has no use for it. Only callers that need a returned
  // value pass their own.
  qfiw_ccq_cqe_info local{};
  const qfe_status_code code = dev->cqp_ops->poll_for_cqp_op_done(dev->cqp, opcode, info != nullptr ? info : &local);
  return code == QFE_SUCCESS ? OXL_SUCCESS : engineFailed("poll_for_cqp_op_done", code);
}

// A command through an engine table and its wait.
OXL_STATUS command(qfiw_dev* dev, const char* call, qfe_status_code code, UINT8 opcode,
                   qfiw_ccq_cqe_info* info = nullptr) {
  // The command was already posted while the arguments were evaluated, and code is the result of
  // that. A command that could not be posted is not waited for, since no completion would come.
  if (code != QFE_SUCCESS) return engineFailed(call, code);
  return waitFor(dev, opcode, info);
}

// The common precondition of the commands: the device exists and its control queue pair is up.
bool haveCqp(OXL_ADAPTER_HANDLE handle) { return devOf(handle) != nullptr && devOf(handle)->cqp != nullptr; }

// The members go before the record they are reached through. Freeing dev->cqp rather than the
// local copy is what clears the device's pointer.
void freeCqp(qfe_hw* hw, qfiw_dev* dev) {
  qfiw_cqp* cqp = dev->cqp;
  if (cqp == nullptr) return;
  freeDma(hw, cqp->sq_base);
  freeDma(hw, cqp->host_ctx);
  freeRecord(cqp->scratch_array);
  freeRecord(dev->cqp);
}

void freeCcq(qfe_hw* hw, qfiw_dev* dev) {
  qfiw_cq* ccq = dev->ccq;
  if (ccq == nullptr) return;
  // Out of the registry before its memory goes.
  qfiw_unregister_cq(dev, ccq);
  freeDma(hw, ccq->cq_uk.cq_base);
  freeDma(hw, ccq->cq_uk.shadow_area);
  freeRecord(dev->ccq);
}

// A reference to the slot, so that freeing the record also empties the slot in the device.
void freeCeq(qfe_hw* hw, qfiw_dev* dev) {
  qfiw_ceq*& ceq = dev->ceq[0];
  if (ceq == nullptr) return;
  freeDma(hw, ceq->ceqe_base);
  freeRecord(ceq);
}

void freeAeq(qfe_hw* hw, qfiw_dev* dev) {
  if (dev->aeq == nullptr) return;
  freeDma(hw, dev->aeq->aeqe_base);
  freeRecord(dev->aeq);
}

// Accepts a partly built record, because chunk arrays that were never allocated are NULL and are
// skipped.
void freePble(qfiw_dev* dev) {
  if (dev->pble_info == nullptr) return;
  for (qfiw_pble_type_info& type : dev->pble_info->type_info) freeRecord(type.chunk_info);
  freeRecord(dev->pble_info);
}

// The physical addresses are cleared with the buffers, so the device keeps no address of memory it
// no longer owns.
void freeFpmBuffers(qfe_hw* hw, qfiw_dev* dev) {
  freeDma(hw, dev->fpm_qry_buf);
  freeDma(hw, dev->fpm_commit_buf);
  dev->fpm_qry_buf_pa = 0;
  dev->fpm_commit_buf_pa = 0;
}

}  // namespace

// ---- Bring-up

BOOLEAN _OxlQfeIsProtocolEngineEnabled(OXL_ADAPTER_HANDLE handle, BOOLEAN is_pf) {
  entering(__func__);
  // Anything but the PF gets FALSE without a register being read.
  if (!is_pf || hwOf(handle) == nullptr) return FALSE;
  return (qfe_rd32(hwOf(handle), kPeStatus) & 1) != 0;
}

// Gives the device its two firmware exchange buffers and its HMC bookkeeping, then initialises it.
// The bookkeeping survives a failed initialisation, so another attempt reuses it.
OXL_STATUS _OxlQfeInitializeProtocolEngineSharedCodeDevice(OXL_ADAPTER_HANDLE handle, BOOLEAN is_pf) {
  entering(__func__);
  qfe_hw* hw = hwOf(handle);
  if (hw == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  qfiw_dev* dev = devOf(handle);
  qfe_dma_mem query{};
  qfe_dma_mem commit{};
  // The second allocation is tried only after the first succeeded. On a failure just the query
  // buffer can be there, and freeing it does nothing if it is not.
  if (!allocateDma(hw, &query, kFpmBufferBytes, 4) || !allocateDma(hw, &commit, kFpmBufferBytes, 4)) {
    freeDma(hw, query.va);
    return noSpace();
  }
  dev->fpm_qry_buf = static_cast<UINT64*>(query.va);
  dev->fpm_qry_buf_pa = query.pa;
  dev->fpm_commit_buf = static_cast<UINT64*>(commit.va);
  dev->fpm_commit_buf_pa = commit.pa;

  // A record left by an earlier attempt is kept, together with its object and SD arrays.
  if (dev->hmc_info == nullptr) {
    qfe_hmc_info* info = allocateRecord<qfe_hmc_info>();
    qfe_hmc_obj_info* objects = allocateRecord<qfe_hmc_obj_info>(QFIW_HMC_IW_MAX);
    qfe_hmc_sd_entry* sds = allocateRecord<qfe_hmc_sd_entry>(kEngineSds);
    // All three are allocated before any is tested, which leaves one clean-up path, where the
    // missing ones are skipped.
    if (info == nullptr || objects == nullptr || sds == nullptr) {
      freeRecord(info);
      freeRecord(objects);
      freeRecord(sds);
      freeFpmBuffers(hw, dev);
      return noSpace();
    }
    // The HMC create and delete functions refuse an info record without this tag.
    info->signature = QFE_HMC_INFO_SIGNATURE;
    info->hmc_obj = objects;
    info->hmc_obj_virt_mem = {objects, static_cast<UINT32>(sizeof(qfe_hmc_obj_info) * QFIW_HMC_IW_MAX)};
    info->sd_table.sd_cnt = kEngineSds;
    info->sd_table.sd_entry = sds;
    info->sd_table.addr = {sds, static_cast<UINT32>(sizeof(qfe_hmc_sd_entry) * kEngineSds)};
    // Stored only once the record is complete, so the device never points at a half-built one.
    dev->hmc_info = info;
  }

  qfiw_device_init_info init{};
  init.fpm_qry_buf_pa = dev->fpm_qry_buf_pa;
  init.fpm_commit_buf_pa = dev->fpm_commit_buf_pa;
  init.fpm_qry_buf = dev->fpm_qry_buf;
  init.fpm_commit_buf = dev->fpm_commit_buf;
  init.hw = hw;
  init.bar0 = hw->hw_addr;
  init.is_pf = is_pf;
  const qfe_status_code code = qfiw_device_init(dev, &init);
  if (code != QFE_SUCCESS) {
    // The buffers are released here because a device that failed to initialise has no use for
    // them. The next attempt allocates new ones.
    freeFpmBuffers(hw, dev);
    dev->fpm_qry_buf = nullptr;
    dev->fpm_commit_buf = nullptr;
    return engineFailed("qfiw_device_init", code);
  }
  return OXL_SUCCESS;
}

namespace {

// Sets or clears bits in a per-VSI register by reading, changing and writing it, so the other bits
// keep their values. The steps are separate, so two callers changing the same register at once
// could lose one change.
OXL_STATUS vsiBits(OXL_ADAPTER_HANDLE handle, UINT32 base, UINT32 vsi, UINT32 bits, bool set) {
  qfe_hw* hw = hwOf(handle);
  if (hw == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  if (vsi >= QFE_PE_MAX_VSI) return OXL_BAD_PARAMETER;
  // Registers lie 4 bytes apart, so VSI 5 in the enables array is 0x20D800 + 20 = 0x20D814.
  const UINT32 reg = base + 4 * vsi;
  const UINT32 value = qfe_rd32(hw, reg);
  qfe_wr32(hw, reg, set ? value | bits : value & ~bits);
  return OXL_SUCCESS;
}

}  // namespace

OXL_STATUS _OxlQfeEnableProtocolEngineForVsi(OXL_ADAPTER_HANDLE handle, UINT32 vsi, BOOLEAN iwarp_enable,
                                             BOOLEAN uda_enable) {
  entering(__func__);
  // The two features are switched by separate register updates. Each flag clears its bits when
  // FALSE, so this function also serves to disable them.
  OXL_STATUS status = vsiBits(handle, kVsiEnables, vsi, kIwarpEnable, iwarp_enable);
  if (status != OXL_SUCCESS) return status;
  return vsiBits(handle, kVsiEnables, vsi, kUdaEnable, uda_enable);
}

// The last parameter is accepted but has no effect.
OXL_STATUS _OxlQfeEnableVsiLoopback(OXL_ADAPTER_HANDLE handle, UINT32 vsi, BOOLEAN enable, BOOLEAN) {
  entering(__func__);
  return vsiBits(handle, kVsiSwitchControl, vsi, kVsiLoopback, enable);
}

// Builds the queue pair that carries the engine's commands. It must be up before the cache and the
// other queues, which refuse to start without it.
OXL_STATUS _OxlQfeInitializePeControlQueuePair(OXL_ADAPTER_HANDLE handle) {
  entering(__func__);
  qfe_hw* hw = hwOf(handle);
  if (hw == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  qfiw_dev* dev = devOf(handle);
  UINT64* scratch = allocateRecord<UINT64>(kCqpEntries);
  qfiw_cqp* cqp = allocateRecord<qfiw_cqp>();
  qfe_dma_mem sq{};
  qfe_dma_mem context{};
  // The record and the scratch array are tested before any DMA memory is requested. The context
  // buffer comes last, so it never needs freeing in this branch.
  if (scratch == nullptr || cqp == nullptr || !allocateDma(hw, &sq, kCqpSqBytes, kQueueAlignment) ||
      !allocateDma(hw, &context, kCqpHostContextBytes, kQueueAlignment)) {
    freeDma(hw, sq.va);
    freeRecord(scratch);
    freeRecord(cqp);
    return noSpace();
  }
  qfiw_cqp_init_info info{};
  info.sq_size = kCqpEntries;
  info.sq = static_cast<UINT64*>(sq.va);
  info.sq_pa = sq.pa;
  info.host_ctx = static_cast<UINT64*>(context.va);
  info.host_ctx_pa = context.pa;
  info.dev = dev;
  info.scratch_array = scratch;
  // Set before the engine calls run. The failure path below clears it again through freeCqp.
  dev->cqp = cqp;
  UINT16 major = 0;
  UINT16 minor = 0;
  // Init fills in the record, create starts the queue and the last call confirms it. The run ends
  // at the first failure.
  const OXL_STATUS status = runCalls({{"cqp_init", [&] { return dev->cqp_ops->cqp_init(cqp, &info); }},
                                      {"cqp_create", [&] { return dev->cqp_ops->cqp_create(cqp, &major, &minor); }},
                                      {"cqp_create_done", [&] { return dev->cqp_ops->cqp_create_done(cqp); }}});
  if (status == OXL_SUCCESS) return OXL_SUCCESS;
  // Everything made here goes, whether or not init recorded it.
  cqp->sq_base = static_cast<UINT64*>(sq.va);
  // freeCqp works from the record, so the pointers are written back in case init failed before
  // storing them.
  cqp->host_ctx = static_cast<UINT64*>(context.va);
  cqp->scratch_array = scratch;
  dev->cqp = cqp;
  freeCqp(hw, dev);
  return status;
}

// Sizes the engine's objects, backs them with host memory and sets up the PBLE pool. Each failure
// after the first checks goes through the teardown function, which copes with a partial set-up,
// and the first error is the one returned.
OXL_STATUS _OxlQfeAllocateHmcForProtocolEngine(OXL_ADAPTER_HANDLE handle) {
  entering(__func__);
  qfe_hw* hw = hwOf(handle);
  if (hw == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  qfiw_dev* dev = devOf(handle);
  qfe_hmc_info* info = dev->hmc_info;
  // The firmware query below is sent through the control queue pair.
  if (dev->cqp == nullptr) return noQueue();
  if (info == nullptr) return OXL_BAD_PARAMETER;
  OXL_STATUS status = OXL_SUCCESS;
  auto fail = [&](OXL_STATUS s) {
    _OxlQfeFreeHmcForProtocolEngine(handle);
    return s;
  };

  // The query leaves its answer in fpm_qry_buf, which the parse step then reads into the HMC info,
  // so the two cannot be swapped.
  qfe_status_code code = dev->cqp_misc_ops->query_fpm_values(dev->cqp, 0, info->hmc_fn_id, TRUE, TRUE);
  if (code != QFE_SUCCESS) return fail(engineFailed("query_fpm_values", code));
  UINT32 max_ceqs = 0;
  code = dev->hmc_ops->parse_fpm_query_buf(dev->fpm_qry_buf, info, &max_ceqs);
  if (code != QFE_SUCCESS) return fail(engineFailed("parse_fpm_query_buf", code));
  dev->max_ceqs = static_cast<UINT8>(max_ceqs);
  // The hardware's SD count cannot grow the engine's 8-entry array.
  if (info->sd_table.sd_cnt > kEngineSds) info->sd_table.sd_cnt = kEngineSds;

  // A count of 512 is the general rule for the types below PBLE. The lines after it replace the
  // value for the types that need another, so they must stay after this loop.
  for (UINT32 i = 0; i < QFIW_HMC_IW_PBLE; ++i) info->hmc_obj[i].cnt = 512;
  info->hmc_obj[5].cnt = 1;
  info->hmc_obj[kXfType].cnt = 50560;
  info->hmc_obj[QFIW_HMC_IW_PBLE].cnt = kPbleCount;
  // 8 bytes for each of the 0x80000 entries makes 4 MiB of cache space.
  info->hmc_obj[QFIW_HMC_IW_PBLE].size = 8;
  info->hmc_obj[1].size = 64;
  // The counts and sizes have to be final by now, since the object creation that follows works
  // from the same entries.
  code = dev->hmc_ops->configure_iw_fpm(dev, 0);
  if (code != QFE_SUCCESS) return fail(engineFailed("configure_iw_fpm", code));

  for (const HmcObject& object : kHmcObjects) {
    // Each type is created whole, from index 0 to its count, and finished at once. The request is
    // built afresh for each type so that no SD list carries over.
    qfe_hmc_iw_create_obj_info create{};
    create.hmc_info = info;
    create.rsrc_type = object.type;
    create.count = info->hmc_obj[object.type].cnt;
    create.entry_type = QFE_SD_TYPE_PAGED;
    create.is_pf = TRUE;
    code = dev->hmc_ops->create_hmc_object(hw, &create);
    if (code == QFE_SUCCESS) code = dev->hmc_ops->finish_create_hmc_object(hw, &create);
    // The XF objects are the largest group by count, so they get a second try with half as many:
    // 25280 in place of 50560.
    if (code != QFE_SUCCESS && object.type == kXfType) {
      // Starts from an empty request, so nothing the failed attempt left in it is used again.
      create = {};
      create.hmc_info = info;
      create.rsrc_type = object.type;
      create.count = info->hmc_obj[object.type].cnt / 2;
      create.entry_type = QFE_SD_TYPE_PAGED;
      create.is_pf = TRUE;
      code = dev->hmc_ops->create_hmc_object(hw, &create);
      if (code == QFE_SUCCESS) code = dev->hmc_ops->finish_create_hmc_object(hw, &create);
      // The teardown deletes what was created.
      if (code == QFE_SUCCESS) info->hmc_obj[object.type].cnt = create.count;
    }
    if (code != QFE_SUCCESS) {
      OxlMaskedDebugPrint(kEngineMask, "Create_hmc_object returned error 0x%x for %s\n", static_cast<UINT32>(code),
                          object.label);
      return fail(initFailed());
    }
  }

  OxlMaskedDebugPrint(kStepMask, "PBLE hmc initialization \n");
  dev->pble_info = allocateRecord<qfiw_hmc_pble_info>();
  if (dev->pble_info == nullptr) return fail(noSpace());
  // One record per block of the pool: 524288 / 64 gives 8192 for the small blocks, and the next
  // line gives 524288 / 1024 = 512 for the large ones.
  dev->pble_info->type_info[QFIW_PBLE_256].chunk_info = allocateRecord<qfiw_pble_chunk_info>(kPbleCount / 64);
  dev->pble_info->type_info[QFIW_PBLE_4K].chunk_info = allocateRecord<qfiw_pble_chunk_info>(kPbleCount / 1024);
  if (dev->pble_info->type_info[QFIW_PBLE_256].chunk_info == nullptr ||
      dev->pble_info->type_info[QFIW_PBLE_4K].chunk_info == nullptr)
    return fail(noSpace());
  // The chunk arrays must be in place before the pool is initialised, and the pool before a block
  // can be taken from it.
  code = dev->hmc_ops->pf_hmc_init_pble(dev);
  if (code != QFE_SUCCESS) return fail(engineFailed("pf_hmc_init_pble", code));
  UINT32 index = 0;
  code = dev->hmc_ops->pf_hmc_allocate_pble(dev, QFIW_PBLE_4K, &index);
  if (code != QFE_SUCCESS) return fail(engineFailed("pf_hmc_allocate_pble", code));
  return status;
}

// Builds the queue on which control commands complete, with its ring and shadow area. Like the
// other queue builders, it leaves the memory with the queue's record when it succeeds.
OXL_STATUS _OxlQfeInitializePeControlCompletionQueue(OXL_ADAPTER_HANDLE handle) {
  entering(__func__);
  qfe_hw* hw = hwOf(handle);
  if (hw == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  qfiw_dev* dev = devOf(handle);
  if (dev->cqp == nullptr) return noQueue();
  qfiw_cq* ccq = allocateRecord<qfiw_cq>();
  qfe_dma_mem ring{};
  qfe_dma_mem shadow{};
  // The ring is requested before the shadow area, so on a failure only the ring and the record may
  // need to be given back.
  if (ccq == nullptr || !allocateDma(hw, &ring, kCcqRingBytes, kQueueAlignment) ||
      !allocateDma(hw, &shadow, kShadowBytes, kQueueAlignment)) {
    freeDma(hw, ring.va);
    freeRecord(ccq);
    return noSpace();
  }
  qfiw_ccq_init_info info{};
  info.cq_base = static_cast<qfiw_cqe*>(ring.va);
  info.cq_pa = ring.pa;
  info.shadow_area = static_cast<UINT64*>(shadow.va);
  info.shadow_area_pa = shadow.pa;
  info.dev = dev;
  // Must match the ring size: 4 entries of 64 bytes fill the 256 bytes allocated.
  info.num_elem = kCcqEntries;
  info.avoid_mem_cflct = TRUE;
  info.pbl_chunk_size = 1;
  const OXL_STATUS status = runCalls({{"ccq_init", [&] { return dev->ccq_ops->ccq_init(ccq, &info); }},
                                      {"ccq_create", [&] { return dev->ccq_ops->ccq_create(ccq, 0, TRUE, TRUE); }}});
  if (status == OXL_SUCCESS) return OXL_SUCCESS;
  // The record is filled in and hung on the device only so that freeCcq, which starts from the
  // device, can release everything. That call empties the device's slot again.
  ccq->cq_uk.cq_base = static_cast<qfiw_cqe*>(ring.va);
  ccq->cq_uk.shadow_area = static_cast<UINT64*>(shadow.va);
  dev->ccq = ccq;
  freeCcq(hw, dev);
  return status;
}

// Builds event queue 0 with the given number of elements. The bring-up asks for 1, which makes a
// ring of 64 bytes.
OXL_STATUS _OxlQfeInitializePeControlCompletionEventQueue(OXL_ADAPTER_HANDLE handle, UINT32 elements) {
  entering(__func__);
  // Checked before anything else, because the multiplication that sizes the ring relies on this
  // limit.
  if (elements == 0 || elements > kMaxCeqElements) return OXL_BAD_PARAMETER;
  qfe_hw* hw = hwOf(handle);
  if (hw == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  qfiw_dev* dev = devOf(handle);
  if (dev->cqp == nullptr) return noQueue();
  qfiw_ceq* ceq = allocateRecord<qfiw_ceq>();
  qfe_dma_mem mem{};
  if (ceq == nullptr || !allocateDma(hw, &mem, elements * kCeqElementBytes, kEventAlignment)) {
    freeRecord(ceq);
    return noSpace();
  }
  qfiw_ceq_init_info info{};
  info.ceqe_base = static_cast<UINT64*>(mem.va);
  info.ceqe_pa = mem.pa;
  info.dev = dev;
  info.elem_cnt = elements;
  const OXL_STATUS status = runCalls({{"ceq_init", [&] { return dev->ceq_ops->ceq_init(ceq, &info); }},
                                      {"cceq_create", [&] { return dev->ceq_ops->cceq_create(ceq, 0); }}});
  if (status == OXL_SUCCESS) return OXL_SUCCESS;
  // As with the completion queue, the record is made complete and given to the device so that the
  // common release can find the ring.
  ceq->ceqe_base = static_cast<UINT64*>(mem.va);
  dev->ceq[0] = ceq;
  freeCeq(hw, dev);
  return status;
}

// Follows the same pattern as the completion event queue, with larger elements of 128 bytes and a
// third engine call that confirms the creation.
OXL_STATUS _OxlQfeInitializePeAsynchronousEventQueue(OXL_ADAPTER_HANDLE handle, UINT32 elements) {
  entering(__func__);
  if (elements == 0 || elements > kMaxAeqElements) return OXL_BAD_PARAMETER;
  qfe_hw* hw = hwOf(handle);
  if (hw == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  qfiw_dev* dev = devOf(handle);
  if (dev->cqp == nullptr) return noQueue();
  qfiw_aeq* aeq = allocateRecord<qfiw_aeq>();
  qfe_dma_mem mem{};
  // If the record is missing the ring is not requested, so only the record may need freeing here.
  if (aeq == nullptr || !allocateDma(hw, &mem, elements * kAeqElementBytes, kEventAlignment)) {
    freeRecord(aeq);
    return noSpace();
  }
  qfiw_aeq_init_info info{};
  info.aeqe_base = static_cast<UINT64*>(mem.va);
  info.aeq_elem_pa = mem.pa;
  info.dev = dev;
  info.elem_cnt = elements;
  const OXL_STATUS status = runCalls({{"aeq_init", [&] { return dev->aeq_ops->aeq_init(aeq, &info); }},
                                      {"aeq_create", [&] { return dev->aeq_ops->aeq_create(aeq, 0, TRUE); }},
                                      {"aeq_create_done", [&] { return dev->aeq_ops->aeq_create_done(aeq); }}});
  if (status == OXL_SUCCESS) return OXL_SUCCESS;
  // Stored again in case init failed before it recorded the ring; freeAeq finds the memory only
  // through the record.
  aeq->aeqe_base = static_cast<UINT64*>(mem.va);
  dev->aeq = aeq;
  freeAeq(hw, dev);
  return status;
}

// Runs the whole bring-up and stops at the first step that fails, returning that step's status.
// What the earlier steps built is kept, and _OxlQfeDestroyPeControlQueuePair releases it by
// checking which parts exist.
OXL_STATUS _OxlQfeInitializeProtocolEngine(OXL_ADAPTER_HANDLE handle, UINT32 vsi, BOOLEAN is_pf) {
  entering(__func__);
  if (devOf(handle) == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  if (vsi >= QFE_PE_MAX_VSI) return OXL_BAD_PARAMETER;
  // Tested before any step, so a disabled engine costs no allocation and no register write.
  if (!_OxlQfeIsProtocolEngineEnabled(handle, is_pf)) {
    stepFailed("Failed to initialize PE: Protocol Engine is disabled");
    return initFailed();
  }
  struct Step {
    const char* line;
    // Steps take the same three arguments and ignore those they do not need. The lambdas capture
    // nothing, which lets them convert to plain function pointers in a constant table.
    OXL_STATUS (*run)(OXL_ADAPTER_HANDLE handle, UINT32 vsi, BOOLEAN is_pf);
  };
  // The order is a dependency order. The device comes first, the control queue pair before the
  // cache and queues that need it, and the completion queue before the two event queues, which the
  // teardown relies on.
  static constexpr Step kSteps[] = {
      {"Failed to initialize PE: Protocol Engine is disabled",
       [](OXL_ADAPTER_HANDLE h, UINT32, BOOLEAN pf) { return _OxlQfeInitializeProtocolEngineSharedCodeDevice(h, pf); }},
      {"Failed to initialize PE: Can't enable RDMA and UDA for corresponding VSI",
       [](OXL_ADAPTER_HANDLE h, UINT32 v, BOOLEAN) { return _OxlQfeEnableProtocolEngineForVsi(h, v, TRUE, TRUE); }},
      {"Failed to initialize PE: Can't enable VSI loopback",
       [](OXL_ADAPTER_HANDLE h, UINT32 v, BOOLEAN) { return _OxlQfeEnableVsiLoopback(h, v, TRUE, TRUE); }},
      {"Failed to initialize PE: Failed to initialize CQP",
       [](OXL_ADAPTER_HANDLE h, UINT32, BOOLEAN) { return _OxlQfeInitializePeControlQueuePair(h); }},
      {"Failed to initialize PE: Failed to setup HMC for Protocol Engine",
       [](OXL_ADAPTER_HANDLE h, UINT32, BOOLEAN) { return _OxlQfeAllocateHmcForProtocolEngine(h); }},
      {"Failed to initialize PE: Failed to initialize CCQ/CQ0",
       [](OXL_ADAPTER_HANDLE h, UINT32, BOOLEAN) { return _OxlQfeInitializePeControlCompletionQueue(h); }},
      {"Failed to initialize PE: Failed to initialize CCEQ/CEQ0",
       [](OXL_ADAPTER_HANDLE h, UINT32, BOOLEAN) { return _OxlQfeInitializePeControlCompletionEventQueue(h, 1); }},
      {"Failed to initialize PE: Failed to initialize AEQ",
       [](OXL_ADAPTER_HANDLE h, UINT32, BOOLEAN) { return _OxlQfeInitializePeAsynchronousEventQueue(h, 1); }},
  };
  for (const Step& step : kSteps) {
    const OXL_STATUS status = step.run(handle, vsi, is_pf);
    if (status != OXL_SUCCESS) {
      stepFailed(step.line);
      return status;
    }
  }
  OxlMaskedDebugPrint(kStepMask, "Protocol Engine initialization completed successfully\n");
  return OXL_SUCCESS;
}

// ---- Teardown

OXL_STATUS _OxlQfeDestroyPeAsynchronousEventQueue(OXL_ADAPTER_HANDLE handle) {
  entering(__func__);
  if (devOf(handle) == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  qfiw_dev* dev = devOf(handle);
  // Destroying the queue is itself done with the control queue pair up, so a missing one is
  // refused just like a missing event queue.
  if (dev->cqp == nullptr || dev->aeq == nullptr) return noQueue();
  // The second call confirms the first and runs only if that succeeded. A failure of either is
  // logged under the first call's name.
  qfe_status_code code = dev->aeq_ops->aeq_destroy(dev->aeq, 0, TRUE);
  if (code == QFE_SUCCESS) code = dev->aeq_ops->aeq_destroy_done(dev->aeq);
  if (code != QFE_SUCCESS) {
    engineFailed("aeq_destroy", code);
    // The ring is kept on a failure, since the engine may still write events to it.
    return disableFailed();
  }
  freeAeq(hwOf(handle), dev);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeDestroyPeControlCompletionEventQueue(OXL_ADAPTER_HANDLE handle) {
  entering(__func__);
  if (devOf(handle) == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  qfiw_dev* dev = devOf(handle);
  if (dev->cqp == nullptr || dev->ceq[0] == nullptr) return noQueue();
  // Destroy and confirm work as a pair here too, and the ring is freed only when both have
  // succeeded.
  qfe_status_code code = dev->ceq_ops->ceq_destroy(dev->ceq[0], 0, TRUE);
  if (code == QFE_SUCCESS) code = dev->ceq_ops->cceq_destroy_done(dev->ceq[0]);
  if (code != QFE_SUCCESS) {
    engineFailed("ceq_destroy", code);
    return disableFailed();
  }
  freeCeq(hwOf(handle), dev);
  return OXL_SUCCESS;
}

// Deletes the engine's cache objects and the PBLE pool. It is both the teardown step and the way
// out of a failed set-up, so a type that cannot be deleted is logged and the rest still go.
OXL_STATUS _OxlQfeFreeHmcForProtocolEngine(OXL_ADAPTER_HANDLE handle) {
  entering(__func__);
  if (devOf(handle) == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  qfe_hw* hw = hwOf(handle);
  qfiw_dev* dev = devOf(handle);
  qfe_hmc_info* info = dev->hmc_info;
  if (info == nullptr) return OXL_BAD_PARAMETER;
  // Without its tables the device never created anything.
  for (const HmcObject& object : kHmcObjects) {
    if (dev->hmc_ops == nullptr) break;
    qfe_hmc_iw_del_obj_info del{};
    del.hmc_info = info;
    del.rsrc_type = object.type;
    // The current count, which the set-up lowers when the XF objects were created at half size, so
    // the deletion covers just the range that was created.
    del.count = info->hmc_obj[object.type].cnt;
    del.is_pf = TRUE;
    qfe_status_code code = dev->hmc_ops->delete_hmc_object(hw, &del);
    if (code == QFE_SUCCESS) code = dev->hmc_ops->finish_delete_hmc_object(hw, &del);
    if (code != QFE_SUCCESS)
      OxlMaskedDebugPrint(kEngineMask, "delete_hmc_object returned error 0x%x for %s\n", static_cast<UINT32>(code),
                          object.label);
  }
  // The pool's objects go before the chunk records that describe them.
  if (dev->pble_info != nullptr && dev->hmc_ops != nullptr) dev->hmc_ops->pf_hmc_delete_pble_objects(dev);
  freePble(dev);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeFreeProtocolEngineSharedCodeDevice(OXL_ADAPTER_HANDLE handle) {
  entering(__func__);
  if (devOf(handle) == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  qfiw_dev* dev = devOf(handle);
  freeFpmBuffers(hwOf(handle), dev);
  dev->hw = nullptr;
  if (dev->hmc_info != nullptr) {
    // The two arrays are reached through the info record, so they have to be freed before it.
    freeRecord(dev->hmc_info->hmc_obj);
    freeRecord(dev->hmc_info->sd_table.sd_entry);
    freeRecord(dev->hmc_info);
  }
  return OXL_SUCCESS;
}

// Takes the whole engine down in the reverse of the bring-up, skipping parts that do not exist. If
// a queue cannot be destroyed it stops there with the rest intact, so a later call can carry on
// from that queue.
OXL_STATUS _OxlQfeDestroyPeControlQueuePair(OXL_ADAPTER_HANDLE handle) {
  entering(__func__);
  if (devOf(handle) == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  qfe_hw* hw = hwOf(handle);
  qfiw_dev* dev = devOf(handle);
  if (dev->cqp != nullptr) {
    // The event queues are looked at only inside this branch, because the bring-up creates them
    // after the completion queue, and without that queue they were not reached.
    if (dev->ccq != nullptr) {
      if (dev->aeq != nullptr && _OxlQfeDestroyPeAsynchronousEventQueue(handle) != OXL_SUCCESS) {
        stepFailed("Failed to deinitialize PE: Failed to destroy AEQ");
        return disableFailed();
      }
      if (dev->ceq[0] != nullptr && _OxlQfeDestroyPeControlCompletionEventQueue(handle) != OXL_SUCCESS) {
        stepFailed("Failed to deinitialize PE: Failed to destroy CCEQ");
        return disableFailed();
      }
      // The event queues are gone by now, and the control queue pair is still there to serve this
      // call.
      const qfe_status_code code = dev->ccq_ops->ccq_destroy(dev->ccq, 0, TRUE);
      if (code != QFE_SUCCESS) {
        engineFailed("ccq_destroy", code);
        stepFailed("Failed to deinitialize PE: Failed to destroy CCQ");
        return disableFailed();
      }
      freeCcq(hw, dev);
    }
    // Last of the queues, since destroying the others needs it.
    const qfe_status_code code = dev->cqp_ops->cqp_destroy(dev->cqp);
    if (code != QFE_SUCCESS) {
      engineFailed("cqp_destroy", code);
      stepFailed("Failed to deinitialize PE: Failed to destroy CQP");
      return disableFailed();
    }
    freeCqp(hw, dev);
  }
  // From here on failures are only logged. With no HMC info to free, as after a very early
  // failure, the log line appears and the result is still success.
  if (_OxlQfeFreeHmcForProtocolEngine(handle) != OXL_SUCCESS) stepFailed("Failed to free HMC structure");
  if (_OxlQfeFreeProtocolEngineSharedCodeDevice(handle) != OXL_SUCCESS)
    stepFailed("Failed to destroy Shared Code device structure");
  return OXL_SUCCESS;
}

// ---- Test connection: engine table commands

OXL_STATUS _OxlQfeManagePeArpTable(OXL_ADAPTER_HANDLE handle, UINT8* mac, UINT16 arp_index) {
  entering(__func__);
  if (!haveCqp(handle)) return noQueue();
  qfiw_dev* dev = devOf(handle);
  // A NULL MAC address asks for the entry at arp_index to be deleted; any other pointer adds or
  // replaces it.
  if (mac == nullptr)
    return command(dev, "delete_arp_cache_entry",
                   dev->cqp_misc_ops->delete_arp_cache_entry(dev->cqp, 0, arp_index, TRUE), kOpArp);
  qfiw_add_arp_cache_entry_info info{};
  info.mac_addr = mac;
  info.arp_index = arp_index;
  // Permanent, with the largest reachability value, so the entry is meant to last until it is
  // deleted explicitly.
  info.permanent = TRUE;
  info.reach_max = 0xFFFFFFFF;
  return command(dev, "add_arp_cache_entry", dev->cqp_misc_ops->add_arp_cache_entry(dev->cqp, &info, 0, TRUE),
                 kOpArp);
}

OXL_STATUS _OxlQfeAllocatePeIpTableEntry(OXL_ADAPTER_HANDLE handle, UINT8* index) {
  entering(__func__);
  if (index == nullptr) return OXL_BAD_PARAMETER;
  if (!haveCqp(handle)) return noQueue();
  qfiw_dev* dev = devOf(handle);
  // The new entry's index comes back in the completion, so this command needs the record that
  // others leave out.
  qfiw_ccq_cqe_info done{};
  const OXL_STATUS status =
      command(dev, "alloc_local_mac_ipaddr_table_entry",
              dev->cqp_misc_ops->alloc_local_mac_ipaddr_table_entry(dev->cqp, 0, TRUE), kOpIpTable, &done);
  // Written only on success; on a failure the caller's value is left alone. The returned value is
  // cut to 8 bits, which is enough for table indices up to 63.
  if (status == OXL_SUCCESS) *index = static_cast<UINT8>(done.op_ret_val);
  return status;
}

OXL_STATUS _OxlQfeManagePeIpTable(OXL_ADAPTER_HANDLE handle, UINT8* mac, UINT32 ipv4, UINT64 ipv6_hi, UINT64 ipv6_lo,
                                  OXL_PE_IP_TABLE_OPERATIONS operation, UINT8* index) {
  entering(__func__);
  if (index == nullptr) return OXL_BAD_PARAMETER;
  // Handled before the rest because the allocation posts its command and waits for it by itself.
  if (operation == OXL_PE_IP_TABLE_ALLOCATE_ENTRY) return _OxlQfeAllocatePeIpTableEntry(handle, index);
  if (!haveCqp(handle)) return noQueue();
  qfiw_dev* dev = devOf(handle);
  OXL_STATUS status = OXL_SUCCESS;
  if (operation == OXL_PE_IP_TABLE_ADD_ENTRY) {
    const bool ipv6 = ipv6_hi != 0 && ipv6_lo != 0;
    // An entry needs a MAC address and at least one IP address.
    if (mac == nullptr || (ipv4 == 0 && !ipv6)) {
      status = OXL_BAD_PARAMETER;
    } else if ((status = _OxlQfeAllocatePeIpTableEntry(handle, index)) == OXL_SUCCESS) {
      qfiw_local_mac_ipaddr_entry_info info{};
      info.ipv6_lo = ipv6_lo;
      info.ipv6_hi = ipv6_hi;
      info.ipv4 = ipv4;
      info.ipv4_valid = ipv4 != 0;
      info.ipv6_valid = ipv6;
      info.mac_addr = mac;
      // The slot allocated just above is the one filled in, and the caller keeps its index for the
      // later deletion.
      info.entry_idx = *index;
      const qfe_status_code code = dev->cqp_misc_ops->add_local_mac_ipaddr_entry(dev->cqp, &info, 0, TRUE);
      if (code != QFE_SUCCESS) status = engineFailed("add_local_mac_ipaddr_entry", code);
    }
  } else if (operation == OXL_PE_IP_TABLE_DELETE_ENTRY) {
    // The table has 64 entries, so 63 is the last index that may be deleted.
    if (*index > kMaxIpTableIndex) {
      status = OXL_BAD_PARAMETER;
    } else {
      const qfe_status_code code = dev->cqp_misc_ops->delete_local_mac_ipaddr_entry(dev->cqp, 0, *index, TRUE);
      if (code != QFE_SUCCESS) status = engineFailed("delete_local_mac_ipaddr_entry", code);
    }
  } else {
    status = OXL_BAD_PARAMETER;
  }
  const OXL_STATUS waited = waitFor(dev, kOpIpTable);
  return status != OXL_SUCCESS ? status : waited;
}

OXL_STATUS _OxlQfeManageAcceleratedPortBitVectorTable(OXL_ADAPTER_HANDLE handle, UINT16 port, BOOLEAN add) {
  entering(__func__);
  if (!haveCqp(handle)) return noQueue();
  qfiw_dev* dev = devOf(handle);
  // One port per command; the flag chooses between entering the port and removing it.
  qfiw_apbvt_info info{port, add};
  return command(dev, "manage_apbvt_entry", dev->cqp_misc_ops->manage_apbvt_entry(dev->cqp, &info, 0, TRUE),
                 kOpApbvt);
}

OXL_STATUS _OxlQfeCreateProtectionDomain(OXL_ADAPTER_HANDLE handle, UINT16 pd_id, qfiw_pd* pd) {
  entering(__func__);
  if (!haveCqp(handle)) return noQueue();
  if (pd == nullptr) return OXL_BAD_PARAMETER;
  qfiw_dev* dev = devOf(handle);
  // Posts no control command, so there is no completion to wait for.
  const qfe_status_code code = dev->iw_pd_ops->iwarp_pd_init(dev, pd, pd_id);
  return code == QFE_SUCCESS ? OXL_SUCCESS : engineFailed("iwarp_pd_init", code);
}

// Builds a completion queue in the caller's record. The record stays the caller's; the ring and
// shadow area belong to the queue until _OxlQfeDestroyPeCompletionQueue frees them.
OXL_STATUS _OxlQfeInitializePeCompletionQueue(OXL_ADAPTER_HANDLE handle, UINT32 cq_id, qfiw_cq* cq) {
  entering(__func__);
  if (!haveCqp(handle)) return noQueue();
  if (cq == nullptr) return OXL_BAD_PARAMETER;
  qfe_hw* hw = hwOf(handle);
  qfiw_dev* dev = devOf(handle);
  qfe_dma_mem ring{};
  qfe_dma_mem shadow{};
  if (!allocateDma(hw, &ring, kCqRingBytes, kQueueAlignment) ||
      !allocateDma(hw, &shadow, kShadowBytes, kQueueAlignment)) {
    freeDma(hw, ring.va);
    return noSpace();
  }
  qfiw_cq_init_info info{};
  info.dev = dev;
  info.cq_base_pa = ring.pa;
  info.shadow_area_pa = shadow.pa;
  info.pbl_chunk_size = 1;
  info.cq_uk_init_info.cq_base = static_cast<qfiw_cqe*>(ring.va);
  info.cq_uk_init_info.shadow_area = static_cast<UINT64*>(shadow.va);
  // 32 entries of 64 bytes fill the 2048 bytes of the ring.
  info.cq_uk_init_info.cq_size = kCqSize;
  info.cq_uk_init_info.cq_id = cq_id;
  qfe_status_code code = dev->iw_priv_cq_ops->iwarp_cq_init(cq, &info);
  OXL_STATUS status = OXL_SUCCESS;
  if (code != QFE_SUCCESS) {
    status = engineFailed("iwarp_cq_init", code);
  } else {
    status = command(dev, "iwarp_cq_create", dev->iw_priv_cq_ops->iwarp_cq_create(cq, 0, TRUE, TRUE), kOpCreateCq);
  }
  if (status == OXL_SUCCESS) return OXL_SUCCESS;
  // The device must forget the queue before its memory is released, or a lookup could reach freed
  // memory.
  qfiw_unregister_cq(dev, cq);
  freeDma(hw, ring.va);
  freeDma(hw, shadow.va);
  // The frees above cleared only the local descriptors. The record is cleared as well because a
  // non-NULL cq_base is taken as a live queue by the posting checks and by the connection's
  // release.
  cq->cq_uk.cq_base = nullptr;
  cq->cq_uk.shadow_area = nullptr;
  return status;
}

OXL_STATUS _OxlQfeDestroyPeCompletionQueue(OXL_ADAPTER_HANDLE handle, qfiw_cq* cq) {
  entering(__func__);
  if (!haveCqp(handle)) return noQueue();
  if (cq == nullptr) return OXL_BAD_PARAMETER;
  qfiw_dev* dev = devOf(handle);
  const OXL_STATUS status =
      command(dev, "iwarp_cq_destroy", dev->iw_priv_cq_ops->iwarp_cq_destroy(cq, 0, TRUE), kOpDestroyCq);
  // On a failure the ring and shadow area are kept, because the engine may still be writing to
  // them.
  if (status != OXL_SUCCESS) return status;
  qfe_hw* hw = hwOf(handle);
  // Also sets cq_base to NULL, which makes a repeated release of the connection skip this queue.
  freeDma(hw, cq->cq_uk.cq_base);
  freeDma(hw, cq->cq_uk.shadow_area);
  return OXL_SUCCESS;
}

namespace {

// The memory behind one queue pair: five DMA buffers and two arrays of work request ids. Once the
// creation succeeds it belongs to the qfiw_qp record, and _OxlQfeDestroyPeQueuePair frees it from
// there.
struct QpMemory {
  qfe_dma_mem shadow, q2, context, sq, rq;
  UINT64* sqWrids = nullptr;
  UINT64* rqWrids = nullptr;
};

void freeQpMemory(qfe_hw* hw, QpMemory& m) {
  for (qfe_dma_mem* mem : {&m.shadow, &m.q2, &m.context, &m.sq, &m.rq}) freeDma(hw, mem->va);
  freeRecord(m.sqWrids);
  freeRecord(m.rqWrids);
}

}  // namespace

// Allocates the memory of a queue pair, initialises the caller's record, writes its host context
// and creates it in the engine. The host context info must already name the completion queue.
OXL_STATUS _OxlQfeInitializePeQueuePair(OXL_ADAPTER_HANDLE handle, qfiw_pd* pd, qfiw_qp_host_ctx_info* host_ctx_info,
                                        UINT32 qp_id, qfiw_qp* qp) {
  entering(__func__);
  if (!haveCqp(handle)) return noQueue();
  if (pd == nullptr || host_ctx_info == nullptr || qp == nullptr) return OXL_BAD_PARAMETER;
  qfe_hw* hw = hwOf(handle);
  qfiw_dev* dev = devOf(handle);
  // The send ring has a slot per 32 bytes: each slot may hold a WR id.
  UINT8 shift = 0;
  if (qfiw_get_wqe_shift(kQpDepth, kQpFragments, &shift) != QFE_SUCCESS) return OXL_BAD_PARAMETER;
  // A shift of 2, for example, gives 32 << 2 = 128 ids. The receive side needs only one id for
  // each of its 32 entries.
  const UINT32 sqSlots = kQpDepth << shift;
  QpMemory m;
  if (!allocateDma(hw, &m.shadow, kShadowBytes, kQueueAlignment) || !allocateDma(hw, &m.q2, kQ2Bytes, kQueueAlignment) ||
      !allocateDma(hw, &m.context, kQpHostContextBytes, kQueueAlignment) ||
      !allocateDma(hw, &m.sq, kQpQueueBytes, kQueueAlignment) || !allocateDma(hw, &m.rq, kQpQueueBytes, kQueueAlignment) ||
      (m.sqWrids = allocateRecord<UINT64>(sqSlots)) == nullptr ||
      (m.rqWrids = allocateRecord<UINT64>(kQpDepth)) == nullptr) {
    freeQpMemory(hw, m);
    return noSpace();
  }
  qfiw_qp_init_info info{};
  qfiw_qp_uk_init_info& uk = info.qp_uk_init_info;
  uk.sq = static_cast<UINT64*>(m.sq.va);
  uk.rq = static_cast<UINT64*>(m.rq.va);
  uk.shadow_area = static_cast<UINT64*>(m.shadow.va);
  uk.sq_wrid_array = m.sqWrids;
  uk.rq_wrid_array = m.rqWrids;
  uk.qp_id = qp_id;
  uk.sq_size = kQpDepth;
  uk.rq_size = kQpDepth;
  // The fragment limit must be the one the shift was computed from, or the id array would not
  // match the send ring's layout.
  uk.max_sq_frag_cnt = kQpFragments;
  uk.max_rq_frag_cnt = kQpFragments;
  uk.dev_uk = &dev->dev_uk;
  info.pd = pd;
  info.host_ctx = static_cast<UINT64*>(m.context.va);
  info.host_ctx_pa = m.context.pa;
  info.q2 = static_cast<UINT8*>(m.q2.va);
  info.q2_pa = m.q2.pa;
  info.sq_pa = m.sq.pa;
  info.rq_pa = m.rq.pa;
  info.shadow_area_pa = m.shadow.pa;
  qfiw_create_qp_info create{};
  create.cq_num_valid = TRUE;
  OXL_STATUS status = OXL_SUCCESS;
  // The context is written after the record is initialised and before the create command is
  // posted, as the command depends on both.
  qfe_status_code code = dev->iw_priv_qp_ops->iwarp_qp_init(qp, &info);
  if (code != QFE_SUCCESS) {
    status = engineFailed("iwarp_qp_init", code);
  } else if ((code = dev->iw_priv_qp_ops->iwarp_qp_setctx(qp, info.host_ctx, host_ctx_info)) != QFE_SUCCESS) {
    status = engineFailed("iwarp_qp_setctx", code);
  } else {
    // Posted and waited for: left queued, its completion would answer the
    // next command's wait.
    status = command(dev, "iwarp_qp_create", dev->iw_priv_qp_ops->iwarp_qp_create(qp, &create, 0, TRUE), kOpCreateQp);
  }
  if (status == OXL_SUCCESS) return OXL_SUCCESS;
  // Unregistered while its memory still exists, for the same reason as a completion queue.
  qfiw_unregister_qp(&dev->dev_uk, &qp->qp_uk);
  freeQpMemory(hw, m);
  // The record may hold pointers to the memory just freed. A NULL sq_base is what the posting
  // checks and the connection's release take as no queue pair.
  qp->qp_uk.sq_base = nullptr;
  qp->qp_uk.rq_base = nullptr;
  qp->hw_host_ctx = nullptr;
  return status;
}

OXL_STATUS _OxlQfeDestroyPeQueuePair(OXL_ADAPTER_HANDLE handle, qfiw_qp* qp) {
  entering(__func__);
  if (!haveCqp(handle)) return noQueue();
  if (qp == nullptr) return OXL_BAD_PARAMETER;
  qfiw_dev* dev = devOf(handle);
  const OXL_STATUS status = command(dev, "iwarp_qp_destroy",
                                    dev->iw_priv_qp_ops->iwarp_qp_destroy(qp, 0, FALSE, FALSE, TRUE), kOpDestroyQp);
  // Nothing is freed until the engine has confirmed the destruction, since it can use the rings
  // and the context up to then.
  if (status != OXL_SUCCESS) return status;
  qfe_hw* hw = hwOf(handle);
  freeDma(hw, qp->qp_uk.shadow_area);
  freeDma(hw, qp->q2_buf);
  freeDma(hw, qp->hw_host_ctx);
  // Clearing sq_base here is what marks the queue pair as gone.
  freeDma(hw, qp->qp_uk.sq_base);
  freeDma(hw, qp->qp_uk.rq_base);
  freeRecord(qp->qp_uk.sq_wrid_array);
  freeRecord(qp->qp_uk.rq_wrid_array);
  return OXL_SUCCESS;
}

// Adds or removes the entry that steers matching IPv4 traffic to a queue pair or, for multicast,
// to a group. Arguments the chosen entry type has no use for are ignored.
OXL_STATUS _OxlQfeManageQuadHashTable(OXL_ADAPTER_HANDLE handle, qfiw_quad_entry_type entry_type, UINT32 qp_id,
                                      UINT32 multicast_group, UINT32 src_ipv4, UINT32 dst_ipv4, UINT16 src_port,
                                      UINT16 dst_port, BOOLEAN add) {
  entering(__func__);
  if (!haveCqp(handle)) return noQueue();
  qfiw_manage_qhash_table_info info{};
  info.manage = add ? QFIW_QHASH_MANAGE_TYPE_ADD : QFIW_QHASH_MANAGE_TYPE_DELETE;
  info.entry_type = entry_type;
  info.ipv4_valid = TRUE;
  switch (entry_type) {
    // An established connection is matched by both addresses and both ports. The SYN and UDP
    // unicast forms below know only the destination side.
    case QFIW_QHASH_TYPE_TCP_ESTABLISHED:
      info.etype.tcp_est.qpn = qp_id;
      info.etype.tcp_est.src_port = src_port;
      info.etype.tcp_est.dest_port = dst_port;
      info.etype.tcp_est.src_ip.ip.ipv4.addr = src_ipv4;
      info.etype.tcp_est.dest_ip.ip.ipv4.addr = dst_ipv4;
      break;
    case QFIW_QHASH_TYPE_TCP_SYN:
      info.etype.tcp_syn.qpn = qp_id;
      info.etype.tcp_syn.dest_port = dst_port;
      info.etype.tcp_syn.dest_ip.ip.ipv4.addr = dst_ipv4;
      break;
    case QFIW_QHASH_TYPE_UDP_UNICAST:
      info.etype.udp_uni.qpn = qp_id;
      info.etype.udp_uni.dest_port = dst_port;
      info.etype.udp_uni.dest_ip.ip.ipv4.addr = dst_ipv4;
      break;
    case QFIW_QHASH_TYPE_UDP_MULTICAST:
      // Multicast traffic is tied to a group number in place of a queue pair, and no port is
      // given.
      info.etype.udp_multi.mgn = multicast_group;
      info.etype.udp_multi.dest_ip.ip.ipv4.addr = dst_ipv4;
      break;
    default:
      // An unknown type returns before anything is posted.
      return OXL_BAD_PARAMETER;
  }
  qfiw_dev* dev = devOf(handle);
  return command(dev, "manage_quad_hash_table_entry",
                 dev->iw_uda_ops->manage_quad_hash_table_entry(dev->cqp, &info, 0, TRUE), kOpQuadHash);
}

// Obtains a steering tag, allocates a buffer for it and registers the two together. The region is
// filled in only when all of that has succeeded.
OXL_STATUS _OxlQfeRegisterPeSteeringTag(OXL_ADAPTER_HANDLE handle, qfiw_pd* pd, UINT32 stag_id, UINT32 size,
                                        UINT16 access_rights, OXL_PE_MEMORY_REGION_WITH_STAG* region) {
  entering(__func__);
  if (!haveCqp(handle)) return noQueue();
  if (pd == nullptr || region == nullptr || size == 0) return OXL_BAD_PARAMETER;
  qfe_hw* hw = hwOf(handle);
  qfiw_dev* dev = devOf(handle);
  qfiw_allocate_stag_info alloc{};
  alloc.total_len = size;
  alloc.stag_idx = stag_id;
  alloc.pd_id = pd->pd_id;
  alloc.remote_access = TRUE;
  alloc.use_pf_rid = TRUE;
  OXL_STATUS status = command(dev, "alloc_stag", dev->mr_ops->alloc_stag(dev, &alloc, 0, TRUE), kOpAllocStag);
  if (status != OXL_SUCCESS) return status;
  qfe_dma_mem buffer{};
  // Aligned to the page size that the registration below declares for the buffer.
  if (!allocateDma(hw, &buffer, size, kRegionPageSize)) return noSpace();
  qfiw_reg_ns_stag_info reg{};
  reg.reg_addr_pa = buffer.pa;
  reg.va = buffer.va;
  reg.total_len = size;
  reg.page_size = kRegionPageSize;
  reg.stag_idx = stag_id;
  reg.access_rights = access_rights;
  reg.pd_id = pd->pd_id;
  // Zero-based addressing means that work requests give offsets from the start of the buffer,
  // which is why wholeRegion starts at 0.
  reg.addr_type = QFIW_ADDR_TYPE_ZERO_BASED;
  reg.use_pf_rid = TRUE;
  status = command(dev, "mr_reg_non_shared", dev->mr_ops->mr_reg_non_shared(dev, &reg, 0, TRUE), kOpRegMr);
  if (status != OXL_SUCCESS) {
    freeDma(hw, buffer.va);
    return status;
  }
  region->VirtualAddress = qfiw::address(buffer.va);
  region->PhysicalAddress = buffer.pa;
  region->Size = size;
  // Kept as a pointer and read again when the tag is freed or work is posted, so the protection
  // domain must outlive the region.
  region->ProtectionDomain = pd;
  region->STagId = stag_id;
  region->AccessRights = access_rights;
  region->AddressType = QFIW_ADDR_TYPE_ZERO_BASED;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeFreePeSteeringTag(OXL_ADAPTER_HANDLE handle, OXL_PE_MEMORY_REGION_WITH_STAG* region) {
  entering(__func__);
  if (region == nullptr) return OXL_BAD_PARAMETER;
  if (!haveCqp(handle)) return noQueue();
  qfiw_dev* dev = devOf(handle);
  qfiw_dealloc_stag_info info{};
  info.stag_idx = region->STagId;
  // A region without a protection domain is freed under id 0 rather than through a NULL pointer.
  info.pd_id = region->ProtectionDomain != nullptr ? region->ProtectionDomain->pd_id : 0;
  const OXL_STATUS status =
      command(dev, "dealloc_stag", dev->mr_ops->dealloc_stag(dev, &info, 0, TRUE), kOpDeallocStag);
  void* buffer = reinterpret_cast<void*>(static_cast<uintptr_t>(region->VirtualAddress));
  freeDma(hwOf(handle), buffer);
  // Clearing the whole record also clears its protection domain, so later attempts to post with
  // this region are refused.
  std::memset(region, 0, sizeof *region);
  // The region is gone either way; the engine's refusal is still reported.
  return status;
}

// ---- Posting and polling

namespace {

// Checks shared by both posting functions: the queues must have been built and the region must be
// registered.
OXL_STATUS postChecks(const OXL_PE_MEMORY_REGION_WITH_STAG* region, const OXL_PE_IWARP_RESOURCES_INFO* resources) {
  if (region == nullptr || resources == nullptr) return OXL_BAD_PARAMETER;
  if (resources->QueuePair.qp_uk.sq_base == nullptr || resources->CompletionQueue.cq_uk.cq_base == nullptr ||
      region->ProtectionDomain == nullptr)
    return notEnabled();
  // Ids are compared, not pointers, so the region may have been registered through another record
  // of the same domain.
  if (region->ProtectionDomain->pd_id != resources->ProtectionDomain.pd_id)
    return OxlCode(OXL_CODE_PROTECTION_DOMAIN_MISMATCH);
  return OXL_SUCCESS;
}

// Describes the full buffer as one element: offset 0, its size and its tag.
qfiw_sge wholeRegion(const OXL_PE_MEMORY_REGION_WITH_STAG* region) { return {0, region->Size, region->STagId}; }

}  // namespace

OXL_STATUS _OxlQfePostWorkRequestToIwarpSendQueue(OXL_PE_MEMORY_REGION_WITH_STAG* region,
                                                  OXL_PE_IWARP_RESOURCES_INFO* resources, UINT64 wr_id) {
  entering(__func__);
  const OXL_STATUS status = postChecks(region, resources);
  if (status != OXL_SUCCESS) return status;
  // The element and the request live on this stack frame, so the pointers to them hold only for
  // the duration of the call.
  qfiw_sge sge = wholeRegion(region);
  qfiw_post_sq_info info{};
  info.wr_id = wr_id;
  info.op_type = QFIWQP_OP_SEND;
  // Asks for a completion, so the send can be seen through _OxlQfeGetWorkQueueCompletion.
  info.signaled = TRUE;
  info.op.send.sg_list = &sge;
  info.op.send.num_sges = 1;
  qfiw_qp_uk* qp = &resources->QueuePair.qp_uk;
  const qfe_status_code code = qp->ops->iw_send(qp, &info, 0, TRUE);
  return code == QFE_SUCCESS ? OXL_SUCCESS : engineFailed("iw_send", code);
}

// Offers the whole region as the target of one incoming message. RDMA sends need a waiting receive
// on the other side, so this should be posted before the peer sends.
OXL_STATUS _OxlQfePostWorkRequestToIwarpReceiveQueue(OXL_PE_MEMORY_REGION_WITH_STAG* region,
                                                     OXL_PE_IWARP_RESOURCES_INFO* resources, UINT64 wr_id) {
  entering(__func__);
  const OXL_STATUS status = postChecks(region, resources);
  if (status != OXL_SUCCESS) return status;
  qfiw_sge sge = wholeRegion(region);
  qfiw_post_rq_info info{};
  info.wr_id = wr_id;
  info.sg_list = &sge;
  info.num_sges = 1;
  qfiw_qp_uk* qp = &resources->QueuePair.qp_uk;
  const qfe_status_code code = qp->ops->iw_post_receive(qp, &info);
  return code == QFE_SUCCESS ? OXL_SUCCESS : engineFailed("iw_post_receive", code);
}

OXL_STATUS _OxlQfeGetWorkQueueCompletion(OXL_PE_IWARP_RESOURCES_INFO* resources, qfiw_cq_poll_info* poll_info) {
  entering(__func__);
  if (resources == nullptr || poll_info == nullptr) return OXL_BAD_PARAMETER;
  qfiw_cq_uk* cq = &resources->CompletionQueue.cq_uk;
  if (cq->cq_base == nullptr) return notEnabled();
  const qfe_status_code code = cq->ops->iw_cq_poll_completion(cq, poll_info, TRUE);
  // Every failure of the poll comes back as the same status, so the caller cannot tell the reasons
  // apart; the engine's code appears only in the log.
  return code == QFE_SUCCESS ? OXL_SUCCESS : engineFailed("iw_cq_poll_completion", code);
}

// ---- Set-up and teardown of the test connection

void _OxlQfeSetDefaultIwarpTcpOffloadInfo(qfiw_tcp_offload_info* t) {
  if (t == nullptr) return;
  *t = {};
  // Only general settings are given here. Ports, the peer's address and the ARP index stay 0 until
  // the connection set-up fills them in.
  t->ipv4 = TRUE;
  t->no_nagle = TRUE;
  t->drop_ooo_seg = TRUE;
  t->ttl = 255;
  t->snd_mss = 1482;
  // The windows equal the segment size of 1482 bytes, so they hold a single full segment.
  t->snd_wnd = 1482;
  t->rcv_wnd = 1482;
  t->cwnd = 1482;
  t->max_snd_window = 1482;
  t->rtt_var = 50;
  t->rexmit_thresh = 50;
}

void _OxlQfeSetDefaultIwarpOffloadInfo(qfiwarp_offload_info* i) {
  if (i == nullptr) return;
  *i = {};
  // The protection domain id is left at 0 and is set by the connection set-up.
  i->ord_size = 4;
  i->wr_rdresp_en = TRUE;
  i->rd_enable = TRUE;
  i->snd_mark_en = TRUE;
  i->rcv_mark_en = TRUE;
  i->bind_en = TRUE;
  i->fast_reg_en = TRUE;
  i->priv_mode_en = TRUE;
  i->rcv_no_mpa_crc = TRUE;
  i->iwarp_mode = 1;
}

// Builds a test connection from the tables up to the queue pair. A failure returns at once and
// keeps what was built, which _OxlQfeFreeIwarpResources can release from res. Pass res zeroed:
// fields of steps that were not reached keep their old values, and the release would act on them.
OXL_STATUS _OxlQfeInitializeIwarpResources(OXL_ADAPTER_HANDLE handle, OXL_PE_INIT_IWARP_RESOURCES_INFO* init,
                                           OXL_PE_IWARP_RESOURCES_INFO* res) {
  entering(__func__);
  if (init == nullptr || res == nullptr || init->SourceMacAddress == nullptr) return OXL_BAD_PARAMETER;
  qfiw_qp_host_ctx_info* context = allocateRecord<qfiw_qp_host_ctx_info>();
  qfiw_tcp_offload_info* tcp = init->TcpOffloadInfo;
  qfiwarp_offload_info* iwarp = init->IwarpOffloadInfo;
  // Defaults are allocated only for what the caller did not supply. A structure the caller did
  // supply is used in place, and its ports, addresses and sequence fields are overwritten below.
  qfiw_tcp_offload_info* tcpTemp = tcp == nullptr ? allocateRecord<qfiw_tcp_offload_info>() : nullptr;
  qfiwarp_offload_info* iwarpTemp = iwarp == nullptr ? allocateRecord<qfiwarp_offload_info>() : nullptr;
  // Each exit after this point goes through here, so the temporary records are freed on success
  // and on failure alike.
  auto done = [&](OXL_STATUS status, const char* line) {
    if (line != nullptr) stepFailed(line);
    freeRecord(context);
    freeRecord(tcpTemp);
    freeRecord(iwarpTemp);
    return status;
  };
  if (context == nullptr || (tcp == nullptr && tcpTemp == nullptr) || (iwarp == nullptr && iwarpTemp == nullptr))
    return done(noSpace(), nullptr);
  if (tcp == nullptr) _OxlQfeSetDefaultIwarpTcpOffloadInfo(tcp = tcpTemp);
  if (iwarp == nullptr) _OxlQfeSetDefaultIwarpOffloadInfo(iwarp = iwarpTemp);

  OXL_STATUS status = _OxlQfeManagePeArpTable(handle, init->SourceMacAddress, init->ArpTableIndex);
  if (status != OXL_SUCCESS) return done(status, "Failed to initialize ARP Table entry");
  // Recorded only after the step succeeded, as are the other fields, because the release treats a
  // recorded value as something to undo.
  res->ArpTableIndex = init->ArpTableIndex;
  std::memcpy(res->SourceMacAddress, init->SourceMacAddress, sizeof res->SourceMacAddress);

  status = _OxlQfeManagePeIpTable(handle, init->SourceMacAddress, init->SourceIpv4Address, 0, 0,
                                  OXL_PE_IP_TABLE_ADD_ENTRY, &res->IpTableIndex);
  if (status != OXL_SUCCESS) {
    res->IpTableIndex = 0;
    return done(status, "Failed to initialize IP Table entry");
  }
  // The release deletes the IP table entry only when this address is not 0.
  res->SourceIpv4Address = init->SourceIpv4Address;

  status = _OxlQfeManageAcceleratedPortBitVectorTable(handle, init->SourcePort, TRUE);
  if (status != OXL_SUCCESS) return done(status, "Failed to initialize APBVT entry");
  res->SourcePort = init->SourcePort;

  status = _OxlQfeCreateProtectionDomain(handle, init->ProtectionDomainId, &res->ProtectionDomain);
  if (status != OXL_SUCCESS) {
    res->ProtectionDomain = {};
    return done(status, "Failed to initialize Protection Domain");
  }

  status = _OxlQfeInitializePeCompletionQueue(handle, init->CompletionQueueId, &res->CompletionQueue);
  // No clean-up of the record is needed, since the queue's own failure path clears its pointers.
  if (status != OXL_SUCCESS) return done(status, "Failed to initialize Completion Queue");

  tcp->src_port = init->SourcePort;
  tcp->dst_port = init->DestinationPort;
  tcp->dest_ip_addr3 = init->DestinationIpv4Address;
  // Ties the connection to the ARP entry made in the first step, which therefore has to stay until
  // the queue pair is gone.
  tcp->arp_idx = res->ArpTableIndex;
  tcp->tcp_state = 0;
  // Sequence numbers start from 0 on both sides, so a peer must be set up with the same starting
  // values.
  tcp->snd_nxt = tcp->rcv_nxt = tcp->snd_max = tcp->snd_una = tcp->snd_wl1 = tcp->snd_wl2 = 0;
  iwarp->pd_id = res->ProtectionDomain.pd_id;
  // These may be the temporary records, which are freed on return, so the context must not be used
  // after this function ends.
  context->tcp_info = tcp;
  context->iwarp_info = iwarp;
  context->tcp_info_valid = TRUE;
  context->iwarp_info_valid = TRUE;
  // Sends and receives complete on the same queue, and its id is cut to 16 bits here.
  context->send_cq_num = static_cast<UINT16>(res->CompletionQueue.cq_uk.cq_id);
  context->rcv_cq_num = static_cast<UINT16>(res->CompletionQueue.cq_uk.cq_id);
  // Completions name the QP by the record registered with the device.
  context->qp_compl_ctx = qfiw::address(&res->QueuePair);

  status = _OxlQfeInitializePeQueuePair(handle, &res->ProtectionDomain, context, init->QueuePairId, &res->QueuePair);
  if (status != OXL_SUCCESS) return done(status, "Failed to initialize Queue Pair");

  // Comes last because the entry names the queue pair, which must exist before traffic is steered
  // to it.
  status = _OxlQfeManageQuadHashTable(handle, QFIW_QHASH_TYPE_TCP_ESTABLISHED, init->QueuePairId, 0,
                                      init->SourceIpv4Address, init->DestinationIpv4Address, init->SourcePort,
                                      init->DestinationPort, TRUE);
  if (status != OXL_SUCCESS) return done(status, "Failed to initialize Quad Hash entry");
  // A non-zero destination address tells the release that a hash entry exists.
  res->DestinationIpv4Address = init->DestinationIpv4Address;
  res->DestinationPort = init->DestinationPort;
  return done(OXL_SUCCESS, nullptr);
}

// Undoes the set-up in reverse and stops at the first failure. A field is cleared once its step is
// done, so a later call skips the finished steps and resumes at the one that failed.
OXL_STATUS _OxlQfeFreeIwarpResources(OXL_ADAPTER_HANDLE handle, OXL_PE_IWARP_RESOURCES_INFO* res) {
  entering(__func__);
  if (res == nullptr) return OXL_BAD_PARAMETER;
  auto failed = [](OXL_STATUS status, const char* line) {
    stepFailed(line);
    return status;
  };
  OXL_STATUS status = OXL_SUCCESS;
  // The hash entry goes first, so that it does not outlive the queue pair it points to.
  if (res->DestinationIpv4Address != 0) {
    status = _OxlQfeManageQuadHashTable(handle, QFIW_QHASH_TYPE_TCP_ESTABLISHED, res->QueuePair.qp_uk.qp_id, 0,
                                        res->SourceIpv4Address, res->DestinationIpv4Address, res->SourcePort,
                                        res->DestinationPort, FALSE);
    if (status != OXL_SUCCESS) return failed(status, "Failed to free Quad Hash entry");
    res->DestinationIpv4Address = 0;
    res->DestinationPort = 0;
  }
  // Goes before the completion queue, which it refers to. The destroy function clears sq_base, so
  // no extra marking is needed here.
  if (res->QueuePair.qp_uk.sq_base != nullptr &&
      (status = _OxlQfeDestroyPeQueuePair(handle, &res->QueuePair)) != OXL_SUCCESS)
    return failed(status, "Failed to free Queue Pair");
  if (res->CompletionQueue.cq_uk.cq_base != nullptr &&
      (status = _OxlQfeDestroyPeCompletionQueue(handle, &res->CompletionQueue)) != OXL_SUCCESS)
    return failed(status, "Failed to free Completion Queue");
  if (res->SourcePort != 0) {
    if ((status = _OxlQfeManageAcceleratedPortBitVectorTable(handle, res->SourcePort, FALSE)) != OXL_SUCCESS)
      return failed(status, "Failed to delete APBVT entry");
    res->SourcePort = 0;
  }
  if (res->SourceIpv4Address != 0) {
    // A deletion is selected by the stored index alone, so the address arguments are left empty.
    status = _OxlQfeManagePeIpTable(handle, nullptr, 0, 0, 0, OXL_PE_IP_TABLE_DELETE_ENTRY, &res->IpTableIndex);
    if (status != OXL_SUCCESS) return failed(status, "Failed to delete IP Table entry");
    res->SourceIpv4Address = 0;
    res->IpTableIndex = 0;
  }
  // Last, because the queue pair was set up with this ARP index. The NULL MAC address selects the
  // deletion.
  if ((status = _OxlQfeManagePeArpTable(handle, nullptr, res->ArpTableIndex)) != OXL_SUCCESS)
    return failed(status, "Failed to delete ARP Table entry");
  std::memset(res->SourceMacAddress, 0, sizeof res->SourceMacAddress);
  res->ArpTableIndex = 0;
  return OXL_SUCCESS;
}
