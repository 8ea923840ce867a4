// The admin-queue transport: a send ring of commands answered in place and
// a receive ring of firmware events, both in DMA memory, their registers,
// the synchronous send, the reclaim of completed send slots, the taking of
// one event and the descriptor dump.
#pragma once

#include <cstring>

#include "oxl/adapters/module5/qfe_osdep.h"
#include "oxl/adapters/module5/qfe_status.h"
#include "oxl/os/oxl_types.h"

// The 32-byte descriptor of both rings, little-endian on the wire.
struct qfe_aq_desc {
  UINT16 flags;
  UINT16 opcode;
  UINT16 datalen;
  UINT16 retval;
  UINT32 cookie_high;
  UINT32 cookie_low;
  union {
    struct {
      UINT32 param0;
      UINT32 param1;
      UINT32 param2;
      UINT32 param3;
    } internal;
    struct {
      UINT32 param0;
      UINT32 param1;
      UINT32 addr_high;
      UINT32 addr_low;
    } external;
    UINT8 raw[16];
  } params;
};
static_assert(sizeof(qfe_aq_desc) == 32);

// Descriptor flag bits.
inline constexpr UINT16 QFE_AQ_FLAG_ERR = 0x0004;  // completed with an error (firmware)
inline constexpr UINT16 QFE_AQ_FLAG_LB = 0x0200;   // buffer above 512 bytes
inline constexpr UINT16 QFE_AQ_FLAG_RD = 0x0400;   // the firmware reads the buffer
inline constexpr UINT16 QFE_AQ_FLAG_BUF = 0x1000;  // a buffer is attached
inline constexpr UINT16 QFE_AQ_FLAG_DEFAULT = 0x6000;
inline constexpr UINT16 QFE_AQ_LARGE_BUF = 512;

// A parameter block in and out of the descriptor's 16 bytes.
template <typename Block>
Block qfe_aq_get_params(const qfe_aq_desc& desc) {
  static_assert(sizeof(Block) == 16);
  Block block;
  std::memcpy(&block, desc.params.raw, sizeof block);
  return block;
}
template <typename Block>
void qfe_aq_set_params(qfe_aq_desc* desc, const Block& block) {
  static_assert(sizeof(Block) == 16);
  std::memcpy(desc->params.raw, &block, sizeof block);
}

// Firmware return codes (the low byte of retval).
enum qfe_admin_queue_err : UINT32 {
  QFE_AQ_RC_OK = 0,
  QFE_AQ_RC_EPERM = 1,
  QFE_AQ_RC_ENOENT = 2,
  QFE_AQ_RC_ESRCH = 3,
  QFE_AQ_RC_EINTR = 4,
  QFE_AQ_RC_EIO = 5,
  QFE_AQ_RC_ENXIO = 6,
  QFE_AQ_RC_E2BIG = 7,
  QFE_AQ_RC_EAGAIN = 8,
  QFE_AQ_RC_ENOMEM = 9,
  QFE_AQ_RC_EACCES = 10,
  QFE_AQ_RC_EFAULT = 11,
  QFE_AQ_RC_EBUSY = 12,
  QFE_AQ_RC_EEXIST = 13,
  QFE_AQ_RC_EINVAL = 14,
  QFE_AQ_RC_ENOTTY = 15,
  QFE_AQ_RC_ENOSPC = 16,
  QFE_AQ_RC_ENOSYS = 17,
  QFE_AQ_RC_ERANGE = 18,
  QFE_AQ_RC_EFLUSHED = 19,
  QFE_AQ_RC_BAD_ADDR = 20,
  QFE_AQ_RC_EMODE = 21,
  QFE_AQ_RC_EFBIG = 22,
};

struct qfe_hw;

// Per-command options of a send.
struct qfe_asq_cmd_details {
  UINT64 callback;  // void (*)(qfe_hw*, qfe_aq_desc*), called when the slot is reclaimed
  UINT64 cookie;
  UINT16 flags_ena;
  UINT16 flags_dis;
  bool async;
  bool postpone;
};
using qfe_asq_callback = void (*)(qfe_hw* hw, qfe_aq_desc* desc);

// One ring. desc is the ring memory; details (send only) and r hold one
// entry per slot and are owned by cmd_buf and dma_head.
struct qfe_adminq_ring {
  void* desc;
  qfe_asq_cmd_details* details;
  qfe_dma_mem* r;
  qfe_virt_mem dma_head;
  qfe_virt_mem cmd_buf;
  UINT64 dma_addr;
  UINT16 count;
  UINT16 rx_buf_len;
  UINT16 next_to_use;
  UINT16 next_to_clean;
  UINT32 head;
  UINT32 tail;
  UINT32 len;
  UINT32 bal;
  UINT32 bah;
};

struct qfe_adminq_info {
  qfe_adminq_ring arq;
  qfe_adminq_ring asq;
  UINT16 num_arq_entries;
  UINT16 num_asq_entries;
  UINT16 arq_buf_size;
  UINT16 asq_buf_size;
  UINT16 fw_maj_ver;
  UINT16 fw_min_ver;
  UINT16 api_maj_ver;
  UINT16 api_min_ver;
  qfe_spinlock asq_spinlock;
  qfe_spinlock arq_spinlock;
  qfe_dma_mem asq_mem;
  qfe_dma_mem arq_mem;
  qfe_admin_queue_err asq_last_status;
  qfe_admin_queue_err arq_last_status;
};

// One received event: msg_size is the capacity of msg_buf on entry and the
// bytes stored on return.
struct qfe_arq_event_info {
  qfe_aq_desc desc;
  UINT16 msg_size;
  UINT8* msg_buf;
};

// The register offsets of one function kind.
struct qfe_adminq_registers {
  UINT32 asq_bal, asq_bah, asq_len, asq_head, asq_tail;
  UINT32 arq_bal, arq_bah, arq_len, arq_head, arq_tail;
};
inline constexpr qfe_adminq_registers QFE_PF_ADMINQ_REGISTERS = {0x80000, 0x80100, 0x80200, 0x80300, 0x80400,
                                                                0x80080, 0x80180, 0x80280, 0x80380, 0x80480};
inline constexpr qfe_adminq_registers QFE_TOOLS_ADMINQ_REGISTERS = {0x80040, 0x80140, 0x80240, 0x80340, 0x80440,
                                                                   0x800C0, 0x801C0, 0x802C0, 0x803C0, 0x804C0};
inline constexpr qfe_adminq_registers QFE_VF_ADMINQ_REGISTERS = {0x7C00, 0x7800, 0x6800, 0x6400, 0x8400,
                                                                0x6C00, 0x6000, 0x8000, 0x7400, 0x7000};
inline constexpr UINT32 QFE_AQ_LEN_ENABLE = 0x80000000;
inline constexpr UINT32 QFE_AQ_HEAD_MASK = 0x3FF;

// Debug-mask bits of the descriptor dumps.
inline constexpr UINT32 QFE_DEBUG_AQ_MESSAGE = 0x01000000;
inline constexpr UINT32 QFE_DEBUG_AQ_DESCRIPTOR = 0x02000000;
inline constexpr UINT32 QFE_DEBUG_AQ_DESC_BUFFER = 0x04000000;
inline constexpr UINT32 QFE_DEBUG_AQ_COMMAND = 0x06000000;

// The register set the rings use: the VF set for a virtual function, else
// the tools set when aq_dbg_ena, else the PF set.
const qfe_adminq_registers& qfe_adminq_regs(const qfe_hw* hw);
// Chooses the head and tail (and base and length) registers of both rings.
void qfe_adminq_init_regs(qfe_hw* hw);

// Both rings up and the firmware checked (API 1.0), NVM version read.
//   QFE_ERR_CONFIG                a geometry field is 0
//   QFE_ERR_NOT_READY             a ring is already up
//   QFE_ERR_NO_MEMORY / _PARAM    a ring could not be allocated
//   QFE_ERR_FIRMWARE_API_VERSION  the firmware speaks another API
//   another status                the version command's failure
// On failure both rings are down.
qfe_status_code qfe_init_adminq(qfe_hw* hw);
// Send queue, then receive queue down; QFE_SUCCESS.
qfe_status_code qfe_shutdown_adminq(qfe_hw* hw);
qfe_status_code qfe_shutdown_asq(qfe_hw* hw);
qfe_status_code qfe_shutdown_arq(qfe_hw* hw);
// One command; unless async or postponed it waits (at most 60 s of polling)
// and copies the firmware's descriptor and `size` buffer bytes back.
//   QFE_ERR_QUEUE_EMPTY          the send ring is down
//   QFE_ERR_INVALID_SIZE         size above asq_buf_size
//   QFE_ERR_PARAM                postpone without async
//   QFE_ERR_ADMIN_QUEUE_FULL     no free slot (or the firmware's head is off the ring)
//   QFE_ERR_ADMIN_QUEUE_ERROR    the firmware's code (low byte of retval) in asq_last_status
//   QFE_ERR_ADMIN_QUEUE_TIMEOUT  no completion
qfe_status_code qfe_asq_send_command(qfe_hw* hw, qfe_aq_desc* desc, void* buffer, UINT16 size,
                                     qfe_asq_cmd_details* details);
// Reclaims the slots the firmware has passed; the free-slot count (0 when
// the firmware's head lies off the ring).
UINT16 qfe_clean_asq(qfe_hw* hw);
// The next event into `event` (its buffer bounded by the firmware's length,
// the slot's buffer and msg_size); the pending count when given.
//   QFE_ERR_ADMIN_QUEUE_NO_WORK  nothing pending (pending 0)
//   QFE_ERR_ADMIN_QUEUE_ERROR    an event with the error flag (code in
//                                arq_last_status), or the firmware's head off the ring
qfe_status_code qfe_clean_arq_element(qfe_hw* hw, qfe_arq_event_info* event, UINT16* pending);
// One ring of `entries` slots, each with a buffer of `bufferSize` bytes,
// its memory taken and its registers (the ring's bal, bah and len, and for
// a receive ring its tail when writeTail) written through `hw`, which need
// not be the ring's owner (a virtual function's rings go through its
// physical function). A receive ring's buffers are handed to the firmware.
// The allocator's failure with nothing kept.
qfe_status_code qfe_adminq_setup_send_ring(qfe_hw* hw, qfe_adminq_ring* ring, qfe_dma_mem* mem, UINT16 entries,
                                           UINT16 bufferSize);
qfe_status_code qfe_adminq_setup_receive_ring(qfe_hw* hw, qfe_adminq_ring* ring, qfe_dma_mem* mem, UINT16 entries,
                                              UINT16 bufferSize, bool writeTail);
// Its length register 0, its memory freed: QFE_ERR_NOT_READY when it is down.
qfe_status_code qfe_adminq_shutdown_ring(qfe_hw* hw, qfe_adminq_ring* ring, qfe_dma_mem* mem, bool sendRing);
// Zeroed descriptor with the opcode and flags 0x6000.
void qfe_fill_default_direct_cmd_desc(qfe_aq_desc* desc, UINT16 opcode);
// Both queues restarted or stopped with their memory kept.
qfe_status_code qfe_resume_aq(qfe_hw* hw);
qfe_status_code qfe_idle_aq(qfe_hw* hw);
// The descriptor (and datalen bytes of the host buffer) under the
// hardware layers' mask when hw->debug_mask shares a bit with mask.
void qfe_debug_aq(qfe_hw* hw, UINT32 mask, const void* desc, const void* buffer);
// The same with at most `length` buffer bytes.
void qfe_debug_aq_bounded(qfe_hw* hw, UINT32 mask, const void* desc, const void* buffer, UINT32 length);
