// Module 0's per-queue ring records, one per transmit and one per receive
// queue, kept in arrays of the private block.
#pragma once

#include "oxl/device/oxl_descriptors.h"
#include "oxl/device/oxl_device_types.h"

struct GXN_TX_CONTROL_STRUCT {
  OXL_PHYSICAL_ADDRESS TxDescPhysical;  // 0: no ring
  OXL_GENERIC_DESCRIPTOR* TxDescVirtual;
  UINT32 TxDescCount;  // a multiple of 8
  UINT32 TxOldestUsedDesc;
  UINT32 TxNextAvailDesc;  // the value last written to the tail register
  UINT32 TxNumDescAvail;
  UINT32 HeadOffset;
  UINT32 TailOffset;
  OXL_PHYSICAL_ADDRESS TxHeadPhysical;  // the head write-back word
  UINT32* TxHeadVirtual;
  OXL_DESCRIPTOR_TYPE DescriptorType;
  UINT32* BufferIndex;  // per descriptor: the pooled buffer attached, 0xFFFFFFFF none
};

struct GXN_RX_CONTROL_STRUCT {
  OXL_PHYSICAL_ADDRESS RxDescPhysical;  // 0: no ring
  OXL_GENERIC_DESCRIPTOR* RxDescVirtual;
  OXL_GENERIC_DESCRIPTOR* RxDescStored;  // the last completed copy per descriptor
  UINT32 RxDescCount;                    // a multiple of 8
  UINT32 RxDescTailIndex;
  UINT32 RxDescDoneCount;
  OXL_PHYSICAL_ADDRESS* RxBuffersPhysical;
  UINT8** RxBuffersVirtual;
  UINT32 RxNumBuffers;
  UINT32 HeadOffset;
  UINT32 TailOffset;
  OXL_DESCRIPTOR_TYPE DescriptorType;
};
