/*
 * Creates and destroys the software handle of one virtual function and runs its admin queue
 * through the parent PF. Initialization allocates a handle and an interface record, fills the VF's
 * hardware object and, if asked, builds the send and receive rings; release shuts the rings down
 * before freeing both records. The VF's own hardware object only holds state, since ring memory
 * and register writes go through the PF's object. Reset, admin commands and the data queues answer
 * "not implemented".
 */
#include "oxl/adapters/module5/qfe_vf.h"

#include "oxl/adapters/module5/qfe_adminq.h"
#include "oxl/adapters/module5/qfe_device_ids.h"
#include "oxl/adapters/module5/qfe_i.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"

namespace {

// The ring size used when initialization itself brings the queue up; a direct call to
// _OxlQfeVfInitializeAdminQ picks its own.
constexpr UINT16 kVfAdminQueueEntries = 100;
constexpr UINT16 kVfAdminQueueBufferSize = 4096;

// The VF admin-queue registers of the PF, one of each per VF.
constexpr UINT32 kSendBaseLow = 0x80800;
// The register arrays start 0x400 bytes apart, which leaves each one room for 256 four-byte
// registers.
constexpr UINT32 kSendBaseHigh = 0x81000;
constexpr UINT32 kSendLength = 0x81800;
constexpr UINT32 kSendHead = 0x82000;
constexpr UINT32 kSendTail = 0x82800;
constexpr UINT32 kReceiveBaseLow = 0x80C00;
constexpr UINT32 kReceiveBaseHigh = 0x81400;
constexpr UINT32 kReceiveLength = 0x81C00;
constexpr UINT32 kReceiveHead = 0x82400;
constexpr UINT32 kReceiveTail = 0x82C00;

// Both handle types are the same pointer under different names: initialization hands out an
// OXL_ADAPTER_HANDLE, while the admin-queue calls take an OXL_VF_ADAPTER_HANDLE.
OXL_VF_ADAPTER_STRUCTURE* handleOf(OXL_VF_ADAPTER_HANDLE vf) { return reinterpret_cast<OXL_VF_ADAPTER_STRUCTURE*>(vf); }
OXL_VF_ADAPTER_STRUCTURE* handleOf(OXL_ADAPTER_HANDLE vf) { return reinterpret_cast<OXL_VF_ADAPTER_STRUCTURE*>(vf); }

// A null handle gives a null interface, so callers need just one test to cover both cases.
OXL_QFE_VF_INTERFACE* interfaceOf(OXL_VF_ADAPTER_STRUCTURE* handle) {
  return handle == nullptr ? nullptr : static_cast<OXL_QFE_VF_INTERFACE*>(handle->VfAdapterInterface);
}

// The PF's hardware state: the VF's rings take their memory and write
// their registers through it.
qfe_hw* pfHw(OXL_VF_ADAPTER_STRUCTURE* handle) { return _OxlQfeHw(handle->PfHandle); }

OXL_STATUS notImplemented() { return OxlCode(OXL_CODE_NOT_IMPLEMENTED); }

// The interface goes first because its pointer is read from the handle. Rings must already be shut
// down, as their records live inside the interface.
void freeHandle(OXL_VF_ADAPTER_STRUCTURE* handle) {
  _OxlFreeMemory(handle->VfAdapterInterface, __FILE__, __LINE__);
  _OxlFreeMemory(handle, __FILE__, __LINE__);
}

// One ring of the VF's queue at its registers in the PF's space, made
// through the PF: count 0 and a geometry of its own needed, else 32769.
struct RingRegisters {
  UINT32 bal, bah, len;
};
// A nonzero count marks a ring that already exists and is refused, so it is not built over. The
// register addresses go into the ring before `setup` runs; head and tail are the caller's job.
// Every setup failure is reported as the same code.
template <typename Setup>
OXL_STATUS setUpRing(OXL_QFE_VF_INTERFACE* vf, qfe_adminq_ring* ring, UINT16 entries, UINT16 bufferSize,
                     RingRegisters registers, Setup setup) {
  if (ring->count != 0 || entries == 0 || bufferSize == 0) return OxlCode(OXL_CODE_INITIALIZATION_FAILED);
  // One 4-byte register per VF: for VF 5 the offset is 20 (0x14), so the send length register is
  // 0x81814.
  const UINT32 at = 4 * vf->VfId;
  ring->bal = registers.bal + at;
  ring->bah = registers.bah + at;
  ring->len = registers.len + at;
  return setup() == QFE_SUCCESS ? OXL_SUCCESS : OxlCode(OXL_CODE_INITIALIZATION_FAILED);
}

// Expects a valid interface, with entry counts, buffer sizes and the head and tail addresses
// already filled in by its callers.
OXL_STATUS _OxlQfeVfInitializeAdminSendQ(OXL_VF_ADAPTER_STRUCTURE* handle) {
  OXL_QFE_VF_INTERFACE* vf = interfaceOf(handle);
  qfe_adminq_info& aq = vf->Shared.aq;
  return setUpRing(vf, &aq.asq, aq.num_asq_entries, aq.asq_buf_size, {kSendBaseLow, kSendBaseHigh, kSendLength},
                   [&] {
                     return qfe_adminq_setup_send_ring(pfHw(handle), &aq.asq, &aq.asq_mem, aq.num_asq_entries,
                                                       aq.asq_buf_size);
                   });
}

OXL_STATUS _OxlQfeVfInitializeAdminReceiveQ(OXL_VF_ADAPTER_STRUCTURE* handle) {
  OXL_QFE_VF_INTERFACE* vf = interfaceOf(handle);
  qfe_adminq_info& aq = vf->Shared.aq;
  // The receive tail stays as it is.
  return setUpRing(vf, &aq.arq, aq.num_arq_entries, aq.arq_buf_size,
                   {kReceiveBaseLow, kReceiveBaseHigh, kReceiveLength}, [&] {
                     return qfe_adminq_setup_receive_ring(pfHw(handle), &aq.arq, &aq.arq_mem, aq.num_arq_entries,
                                                          aq.arq_buf_size, false);
                   });
}

}  // namespace

// The output handle is cleared first and set only at the end, so it stays null on a failure past
// the null check. With `initFlags` 0, or the PF's firmware not enabled, the call succeeds without
// an admin queue.
OXL_STATUS _OxlQfeVfInitializeAdapter(OXL_ADAPTER_HANDLE pfAdapter, UINT32 vfId, OXL_ADAPTER_HANDLE* vfHandle,
                                      UINT32 initFlags) {
  if (vfHandle == nullptr) return OXL_BAD_PARAMETER;
  *vfHandle = nullptr;
  // Past the last VF the register arrays run into each other.
  OXL_QFE_INTERFACE* pf = _OxlQfeInterface(pfAdapter);
  if (pf == nullptr || vfId >= QFE_MAX_VF_COUNT) return OXL_BAD_PARAMETER;
  auto* handle = static_cast<OXL_VF_ADAPTER_STRUCTURE*>(
      _OxlAllocateMemory(sizeof(OXL_VF_ADAPTER_STRUCTURE), __FILE__, __LINE__));
  if (handle == nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT,
                        "_OxlQfe_VfInitializeAdapter: Unable to allocate memory for VF adapter");
    return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  }
  // Needed before any ring work, because pfHw finds the PF through this field.
  handle->PfHandle = pfAdapter;
  auto* vf = static_cast<OXL_QFE_VF_INTERFACE*>(_OxlAllocateMemory(sizeof(OXL_QFE_VF_INTERFACE), __FILE__, __LINE__));
  if (vf == nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT,
                        "_OxlQfe_VfInitializeAdapter: Unable to allocate memory for VF interface");
    freeHandle(handle);
    return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  }
  handle->VfAdapterInterface = vf;
  qfe_hw& hw = vf->Shared;
  // Borrowed from the PF: the VF shares the mapped window, and releasing the VF leaves it mapped.
  hw.hw_addr = pf->Shared.hw_addr;
  // Register access goes through `back`, so this object cannot be used for it; the ring code
  // passes the PF's object instead.
  hw.back = nullptr;
  hw.adapter_stopped = true;
  hw.device_id = QFE_DEV_ID_VF;
  hw.vendor_id = pf->Shared.vendor_id;
  hw.phy.get_link_info = true;
  hw.debug_mask = 0xFFFFFFFF;
  hw.mac.type = QFE_MAC_VF;
  // Set before the queue is brought up, since setUpRing refuses a buffer size of 0.
  hw.aq.arq_buf_size = kVfAdminQueueBufferSize;
  hw.aq.asq_buf_size = kVfAdminQueueBufferSize;
  vf->VfId = vfId;
  OXL_STATUS status = OXL_SUCCESS;
  if (initFlags != 0 && pf->IsFwEnabled)
    status = _OxlQfeVfInitializeAdminQ(reinterpret_cast<OXL_VF_ADAPTER_HANDLE>(handle), kVfAdminQueueEntries);
  // A failed ring set-up has already shut down whatever was built, so only the two records remain
  // to be freed.
  if (status != OXL_SUCCESS) {
    freeHandle(handle);
    return status;
  }
  *vfHandle = reinterpret_cast<OXL_ADAPTER_HANDLE>(handle);
  return OXL_SUCCESS;
}

// Once the interface check passes, the handle is freed whatever status is returned, and the caller
// must not use it again.
OXL_STATUS _OxlQfeVfReleaseAdapter(OXL_ADAPTER_HANDLE vfHandle) {
  OXL_VF_ADAPTER_STRUCTURE* handle = handleOf(vfHandle);
  OXL_QFE_VF_INTERFACE* vf = interfaceOf(handle);
  if (vf == nullptr) return OXL_BAD_PARAMETER;
  vf->Shared.adapter_stopped = true;
  // Must precede freeHandle: the shutdown reads the rings from the interface and the PF from the
  // handle.
  const OXL_STATUS status = _OxlQfeVfShutdownAdminQ(reinterpret_cast<OXL_VF_ADAPTER_HANDLE>(handle));
  if (status != OXL_SUCCESS)
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Failed to shutdown admin queue for Virtual Function\n");
  freeHandle(handle);
  return status;
}

// With a 100-entry queue running, asking for 100 again fails and leaves it alone, while asking for
// 64 shuts it down and builds a new one. If that rebuild fails, the old queue is gone too.
OXL_STATUS _OxlQfeVfInitializeAdminQ(OXL_VF_ADAPTER_HANDLE vfAdapter, UINT32 entries) {
  OXL_VF_ADAPTER_STRUCTURE* handle = handleOf(vfAdapter);
  OXL_QFE_VF_INTERFACE* vf = interfaceOf(handle);
  if (vf == nullptr) return OXL_BAD_PARAMETER;
  qfe_adminq_info& aq = vf->Shared.aq;
  if (vf->IsAqEnabled && aq.asq.count == entries) return OxlCode(OXL_CODE_AQ_INIT_FAILED);
  if (vf->IsAqEnabled) _OxlQfeVfShutdownAdminQ(vfAdapter);
  // Counts are kept in 16 bits: 65536 becomes 0, which setUpRing then refuses.
  aq.num_asq_entries = static_cast<UINT16>(entries);
  aq.num_arq_entries = static_cast<UINT16>(entries);
  // Head and tail are set here, base and length in setUpRing. For VF 2 the offset is 8, so the
  // send tail is 0x82808.
  const UINT32 at = 4 * vf->VfId;
  aq.asq.head = kSendHead + at;
  aq.asq.tail = kSendTail + at;
  aq.arq.head = kReceiveHead + at;
  aq.arq.tail = kReceiveTail + at;
  // A queue with a ring missing cannot carry a command: none is kept.
  OXL_STATUS status = _OxlQfeVfInitializeAdminSendQ(handle);
  if (status == OXL_SUCCESS) status = _OxlQfeVfInitializeAdminReceiveQ(handle);
  if (status != OXL_SUCCESS) {
    // Also covers a send ring built before the receive ring failed, because the shutdown goes by
    // each ring's count and not by IsAqEnabled.
    _OxlQfeVfShutdownAdminQ(vfAdapter);
    return status;
  }
  vf->IsAqEnabled = true;
  return OXL_SUCCESS;
}

// Succeeds with one ring or none present, so it serves both as normal teardown and as cleanup
// after a partial set-up.
OXL_STATUS _OxlQfeVfShutdownAdminQ(OXL_VF_ADAPTER_HANDLE vfAdapter) {
  OXL_VF_ADAPTER_STRUCTURE* handle = handleOf(vfAdapter);
  OXL_QFE_VF_INTERFACE* vf = interfaceOf(handle);
  if (vf == nullptr) return OXL_BAD_PARAMETER;
  qfe_adminq_info& aq = vf->Shared.aq;
  if (aq.asq.count != 0) qfe_adminq_shutdown_ring(pfHw(handle), &aq.asq, &aq.asq_mem, true);
  if (aq.arq.count != 0) qfe_adminq_shutdown_ring(pfHw(handle), &aq.arq, &aq.arq_mem, false);
  vf->IsAqEnabled = false;
  return OXL_SUCCESS;
}

// This and the functions below ignore their arguments: a null handle gets the same answer, and
// output buffers and counts are left unwritten.
OXL_STATUS _OxlQfeVfSendAdminQCmd(OXL_VF_ADAPTER_HANDLE, UINT8*, UINT32, UINT8*, UINT32, BOOLEAN) {
  return notImplemented();
}
OXL_STATUS _OxlQfeVfClearSendAdminQ(OXL_VF_ADAPTER_HANDLE) { return notImplemented(); }
OXL_STATUS _OxlQfeVfReceiveAdminQCmd(OXL_VF_ADAPTER_HANDLE, UINT8*, UINT32, UINT8*, UINT32, UINT32*) {
  return notImplemented();
}
OXL_STATUS _OxlQfeVfReset(OXL_VF_ADAPTER_HANDLE) { return notImplemented(); }
OXL_STATUS _OxlQfeVfEnableQueue(OXL_VF_ADAPTER_HANDLE, UINT32, OXL_QUEUE_TYPE) { return notImplemented(); }
OXL_STATUS _OxlQfeVfDisableQueue(OXL_VF_ADAPTER_HANDLE, UINT32, OXL_QUEUE_TYPE) { return notImplemented(); }
// No data-queue resources are ever attached to a VF here, which is why release has only the admin
// rings to undo.
OXL_STATUS _OxlQfeVfAllocateTransmitResources(OXL_ADAPTER_HANDLE, UINT32, void*) { return notImplemented(); }
OXL_STATUS _OxlQfeVfAllocateTransmitResourcesPerQueue(OXL_ADAPTER_HANDLE, UINT32, void*, UINT32) {
  return notImplemented();
}
OXL_STATUS _OxlQfeVfAllocateReceiveResources(OXL_ADAPTER_HANDLE, UINT32, void*) { return notImplemented(); }
OXL_STATUS _OxlQfeVfAllocateReceiveResourcesPerQueue(OXL_VF_ADAPTER_HANDLE, UINT32, void*, UINT32) {
  return notImplemented();
}
// Freeing also answers "not implemented", not success for having nothing to free.
OXL_STATUS _OxlQfeVfFreeTransmitResources(OXL_VF_ADAPTER_HANDLE) { return notImplemented(); }
OXL_STATUS _OxlQfeVfFreeTransmitResourcesPerQueue(OXL_VF_ADAPTER_HANDLE, UINT32) { return notImplemented(); }
OXL_STATUS _OxlQfeVfFreeReceiveResources(OXL_VF_ADAPTER_HANDLE) { return notImplemented(); }
OXL_STATUS _OxlQfeVfFreeReceiveResourcesPerQueue(OXL_VF_ADAPTER_HANDLE, UINT32) { return notImplemented(); }
