// First silicon's packet paths: the generic ones over a bit-inverted ring,
// without the virtual-function statistics and payload-length rule, with
// the ring send counting pool buffers too and reading the tail once.
#include "oxl/adapters/module3/zorbe_i.h"
#include "oxl/adapters/module3/zorbe_txrx.h"
#include "oxl/adapters/module3/zorbe_txrx_internal.h"
#include "oxl/os/oxl_status.h"

using namespace zorbe_txrx;

namespace {
// Positional initialisation: the value goes to the first member of Variant, so a field added ahead
// of rev0 would receive it instead.
constexpr Variant kRev0{true};
}  // namespace

// Like most wrappers here, this adds no checks of its own; arguments go through untouched and the
// status comes from the shared body, with kRev0 choosing the inverted ring.
OXL_STATUS _OxlZorbeQxaRev0TransmitDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, void* data,
                                                            UINT32 size, UINT32* flags, void* descriptor) {
  return transmitDataAndDescriptor(h, queue, data, size, flags, descriptor, kRev0);
}

OXL_STATUS _OxlZorbeQxaRev0ConfirmTransmit(OXL_ADAPTER_HANDLE h, ZORBE_TX_CONTROL_STRUCT* tx, UINT32 timeout) {
  return confirmTransmit(h, tx, timeout, kRev0);
}

// Sends one packet, then waits for its completion. The last parameter is unnamed and never
// written, so a caller learns the outcome from the status alone.
OXL_STATUS _OxlZorbeQxaRev0TransmitDataOnQueueAndConfirm(OXL_ADAPTER_HANDLE h, UINT32 queue, void* data, UINT32 size,
                                                         UINT32 timeout, UINT32*) {
  // The send goes through the general OxlTransmitDataOnQueue() entry point, not straight to this
  // file's transmit function, and passes null because no flags are wanted.
  const OXL_STATUS status = OxlTransmitDataOnQueue(h, queue, data, size, nullptr);
  // Nothing was queued for this call to wait on, so the send's own status is returned and the
  // timeout is not spent.
  if (status != OXL_SUCCESS) return status;
  // The confirmation works on the queue's control structure, so the number is resolved here, after
  // the send has accepted it.
  return _OxlZorbeQxaRev0ConfirmTransmit(h, txOf(h, queue), timeout);
}

OXL_STATUS _OxlZorbeQxaRev0GetTransmitDescriptorCountOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, UINT32* count) {
  return transmitDescriptorCount(h, queue, count, kRev0);
}

OXL_STATUS _OxlZorbeQxaRev0LoadPackets(OXL_ADAPTER_HANDLE h, UINT32 queue, void* buffer, UINT32 bufferSize,
                                       UINT32 packetSize, UINT32* count) {
  return loadPackets(h, queue, buffer, bufferSize, packetSize, count, kRev0);
}

OXL_STATUS _OxlZorbeQxaRev0TransmitPackets(OXL_ADAPTER_HANDLE h, UINT32 queue, void* packets, UINT32 bufferSize,
                                           UINT32 packetSize, UINT32* count) {
  return transmitPackets(h, queue, packets, bufferSize, packetSize, count, kRev0);
}

OXL_STATUS _OxlZorbeQxaRev0GetReceiveResourceCountOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, UINT32* count) {
  return receiveResourceCount(h, queue, count, kRev0);
}

OXL_STATUS _OxlZorbeQxaRev0ReceiveDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue, void* buffer,
                                                           UINT32* size, UINT32* flags, void* descriptor) {
  return receiveDataAndDescriptor(h, queue, buffer, size, flags, descriptor, kRev0);
}

// Returns one receive descriptor to the device by ring index; the variant is needed because the
// descriptor must be written back inverted.
OXL_STATUS _OxlZorbeQxaRev0GiveRxDescToHardware(OXL_ADAPTER_HANDLE h, UINT32 queue, UINT32 index) {
  return giveRxDescToHardware(h, queue, index, kRev0);
}

// The ring is written inverted by the shared set-up (it asks revision0()).
OXL_STATUS _OxlZorbeQxaRev0SetupReceiveStructuresPerQueue(OXL_ADAPTER_HANDLE h, UINT32 queue) {
  return _OxlZorbeSetupReceiveStructuresPerQueueEx(h, queue);
}
