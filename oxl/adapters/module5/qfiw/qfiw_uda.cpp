/*
 * Drives datagram QPs and builds the control commands for address vectors, quad-hash entries and
 * multicast groups. The QP calls check the pointer chain from QP to PD to device and then go
 * through the device's iWARP op table, so qfiw_uda_qp_init has to run first to fill the record
 * they read. The control commands validate their input, fill a zeroed eight-qword payload, hand it
 * with a header to qfiw_cqp_write_wqe and post the CQP's send queue if post_sq is set. Group
 * membership is kept in a host record that add and delete edit; the context in DMA memory follows
 * only when qfiw_create_mg_ctx rebuilds it, which each group command does before writing its WQE.
 */
#include "oxl/adapters/module5/qfiw/qfiw_uda.h"

#include "oxl/adapters/module5/qfiw/qfiw.h"
#include "oxl/adapters/module5/qfiw/qfiw_dma.h"

using namespace qfiw;

namespace {

constexpr UINT32 kCqpWqeQwords = 8;
// One qword per member, so this has to stay equal to QFIW_MAX_MGS_PER_CTX. Raising only the member
// limit would let a full group write past the part qfiw_create_mg_ctx clears.
constexpr UINT32 kMgCtxQwords = 8;
// Keeps the low 20 bits, the width of an IPv6 flow label: 0x123456 becomes 0x23456, so excess bits
// cannot spill into the hop limit and ARP index that share the qword.
constexpr UINT32 kFlowLabelMask = 0xFFFFF;

// Logs and hands the code back, so a guard can be a single return statement. The message needs
// exactly one %s, which receives the caller's name.
qfe_status_code refuse(qfe_status_code code, const char* message, const char* caller) {
  qfe_debug(nullptr, 0, message, caller);
  return code;
}

// The checks the forwarded QP commands share; the device's QP table is
// checked by the caller where the command needs it.
qfe_status_code forwardChecks(const qfiw_uda_qp* qp, const char* name, const char* caller) {
  if (qp == nullptr) {
    qfe_debug(nullptr, 0, "%s: %s: bad qp ptr\n", caller, name);
    return QFE_ERR_BAD_PTR;
  }
  if (qp->common.pd == nullptr) {
    qfe_debug(nullptr, 0, "%s: %s: bad info->pd ptr\n", caller, name);
    return QFE_ERR_BAD_PTR;
  }
  if (qp->common.pd->dev == nullptr) {
    qfe_debug(nullptr, 0, "%s: %s: bad info dev ptr\n", caller, name);
    return QFE_ERR_BAD_PTR;
  }
  return QFE_SUCCESS;
}

// Extends forwardChecks by the device's op table. Once it returns QFE_SUCCESS, the whole chain
// that qpOps dereferences is known to be non-null.
qfe_status_code opsChecks(const qfiw_uda_qp* qp, const char* name, const char* caller) {
  qfe_status_code status = forwardChecks(qp, name, caller);
  if (status != QFE_SUCCESS) return status;
  if (qp->common.pd->dev->iw_priv_qp_ops == nullptr) {
    qfe_debug(nullptr, 0, "%s: %s: bad dev ops ptr\n", caller, name);
    return QFE_ERR_BAD_PTR;
  }
  return QFE_SUCCESS;
}

// Does no checking of its own; call it only after the QP, PD, device and op table pointers have
// been tested.
const qfiw_priv_qp_ops& qpOps(const qfiw_uda_qp* qp) { return *qp->common.pd->dev->iw_priv_qp_ops; }

// An IPv6 address as two qwords, low word first.
UINT64 lowFirst(const UINT32* addr, int first) { return UINT64{addr[first + 1]} << 32 | addr[first]; }

}  // namespace

// ---- Datagram QPs

qfe_status_code qfiw_uda_qp_init(qfiw_uda_qp* qp, qfiw_uda* info, qfiw_l2_tag_info* l2_info) {
  if (qp == nullptr) return refuse(QFE_ERR_BAD_PTR, "%s: qfiw_uda_qp_init: bad qp ptr\n", __func__);
  // The tests run left to right, so each pointer is known to be good before the next one is read
  // through it.
  if (info == nullptr || l2_info == nullptr || info->common.pd == nullptr || info->common.pd->dev == nullptr)
    return refuse(QFE_ERR_BAD_PTR, "%s: qfiw_uda_qp_init: bad info ptr\n", __func__);
  qfiw_dev* dev = info->common.pd->dev;
  if (dev->iw_priv_qp_ops == nullptr)
    return refuse(QFE_ERR_BAD_PTR, "%s: qfiw_uda_qp_init: bad dev ops ptr\n", __func__);
  qfe_status_code status = dev->iw_priv_qp_ops->iwarp_qp_init(&qp->common, &info->common);
  if (status != QFE_SUCCESS) return status;
  // Set after the iWARP init has succeeded, so the datagram type is the one that remains in the
  // record.
  qp->common.qp_type = QFIW_UDA_QP_TYPE;
  qp->uda = *info;
  // Has to follow the copy of *info, which would otherwise replace the QP's address with the
  // caller's qp_compl_ctx. qfiw_uda_qp_setctx later writes this value to qword 21.
  qp->uda.qp_compl_ctx = address(qp);
  qp->l2_info = *l2_info;
  if (dev->dev_uk.ops_uk == nullptr)
    return refuse(QFE_ERR_BAD_PTR, "%s: qfiw_uda_qp_init: bad dev_uk ops_uk  ptr\n", __func__);
  status = dev->dev_uk.ops_uk->uda_qp_uk_init(&qp->common.qp_uk);
  if (status != QFE_SUCCESS) {
    qfe_debug(nullptr, 0, "%s: qfiw_uda_qp_init uda_qp_uk_init err %d\n", __func__, status);
    return status;
  }
  return QFE_SUCCESS;
}

qfe_status_code qfiw_uda_qp_create(qfiw_uda_qp* qp, qfiw_create_qp_info* info, UINT64 scratch, BOOLEAN post_sq) {
  qfe_status_code status = opsChecks(qp, "qfiw_uda_qp_create", __func__);
  if (status != QFE_SUCCESS) return status;
  return qpOps(qp).iwarp_qp_create(&qp->common, info, scratch, post_sq);
}

qfe_status_code qfiw_uda_qp_modify(qfiw_uda_qp* qp, qfiw_modify_qp_info* info, UINT64 scratch, BOOLEAN post_sq) {
  qfe_status_code status = opsChecks(qp, "qfiw_uda_qp_modify", __func__);
  if (status != QFE_SUCCESS) return status;
  return qpOps(qp).iwarp_qp_modify(&qp->common, info, scratch, post_sq);
}

qfe_status_code qfiw_uda_qp_destroy(qfiw_uda_qp* qp, UINT64 scratch, BOOLEAN post_sq) {
  qfe_status_code status = opsChecks(qp, "qfiw_uda_qp_destroy", __func__);
  if (status != QFE_SUCCESS) return status;
  // The two flags ahead of post_sq are fixed at FALSE, so a datagram caller has no say in them.
  return qpOps(qp).iwarp_qp_destroy(&qp->common, scratch, FALSE, FALSE, post_sq);
}

qfe_status_code qfiw_uda_qp_flush_wqes(qfiw_uda_qp* qp, qfiw_qp_flush_info* info, UINT64 scratch, BOOLEAN post_sq) {
  qfe_status_code status = forwardChecks(qp, "qfiw_uda_qp_flush_wqe", __func__);
  if (status != QFE_SUCCESS) return status;
  // The op table is tested here instead of through opsChecks, so this refusal returns its code
  // without a log line.
  if (qp->common.pd->dev->iw_priv_qp_ops == nullptr) return QFE_ERR_BAD_PTR;
  return qpOps(qp).iwarp_qp_flush_wqes(&qp->common, info, scratch, post_sq);
}

// Translates the settings stored by qfiw_uda_qp_init into context qwords. It only writes host
// memory and issues no command; each qword it touches is written whole, so unnamed bits in those
// qwords become zero.
qfe_status_code qfiw_uda_qp_setctx(qfiw_uda_qp* qp) {
  if (qp == nullptr || qp->common.hw_host_ctx == nullptr)
    return refuse(QFE_ERR_BAD_PTR, "%s: qfiw_uda_qp_setctx: bad qp_ctx ptr\n", __func__);
  UINT64* ctx = qp->common.hw_host_ctx;
  const qfiw_qp& c = qp->common;
  const qfiw_uda& u = qp->uda;
  // A QP without a PD is accepted here and gets PD id 0, unlike in the forwarded commands, which
  // refuse it.
  const UINT32 pd_id = c.pd != nullptr ? c.pd->pd_id : 0;
  put(ctx, 1, c.sq_pa);
  put(ctx, 2, c.rq_pa);
  put(ctx, 9, u.sq_hdr_ring_pa);
  put(ctx, 10, u.rq_hdr_ring_pa);
  put(ctx, 6, place(u.snd_mss, 29, 16));
  put(ctx, 21, u.qp_compl_ctx);
  // Send CQ 3 and receive CQ 5 give 0x0000000500000003.
  put(ctx, 17, place(u.send_cq_num, 15, 0) | place(u.rcv_cq_num, 47, 32));
  put(ctx, 22, place(c.sq_tph_val, 7, 0) | place(c.rq_tph_val, 15, 8) | place(c.qs_handle, 25, 16));
  put(ctx, 0,
      bit(u.use_srq, 6) | place(c.qp_uk.rq_wqe_size, 9, 8) | bit(c.rcv_tph_en, 28) | bit(c.xmit_tph_en, 29) |
          bit(c.rq_tph_en, 30) | bit(c.sq_tph_en, 31) | place(u.push_page_idx, 41, 32) | bit(u.push_mode_en, 47));
  put(ctx, 3, place(c.hw_rq_size, 11, 8) | place(c.hw_sq_size, 15, 12) | place(u.src_mc_addr_idx, 22, 16));
  put(ctx, 8,
      bit(u.priv_hdr_gen_en, 0) | bit(u.privilege_en, 1) | bit(u.sq_hdr_ring_buf_en, 2) |
          bit(u.rq_hdr_ring_buf_en, 3) | bit(u.rq_hdr_split_en, 4) | bit(u.fast_reg_en, 5) |
          bit(u.lpbk_disable, 6) | place(u.sq_hdr_ring_buf_size, 33, 32) | place(u.rq_hdr_ring_buf_size, 49, 48) |
          place(pd_id, 62, 48));
  put(ctx, 19, place(u.srq_id, 46, 32));
  // Widened first so that the shift by 32 is defined; the low half of the qword is written as
  // zero.
  put(ctx, 24, UINT64{u.local_ip_addr_3} << 32);
  return QFE_SUCCESS;
}

// ---- Address vectors

qfe_status_code qfiw_access_addr_vect(qfiw_cqp* cqp, qfiw_addr_vect_info* info, UINT8 opcode, UINT64 scratch,
                                      BOOLEAN post_sq) {
  // The same WQE layout serves create, modify and delete; the opcode alone tells them apart. A
  // delete therefore also encodes the address fields of the record, and ipv4_valid must match the
  // union member that was filled.
  if (info == nullptr) return refuse(QFE_ERR_BAD_PTR, "%s: qfiw_create_addr_vect: bad info ptr\n", __func__);
  if (!qfiw_cqp_ok(cqp)) return refuse(QFE_ERR_BAD_PTR, "%s: qfiw_create_addr_vect: bad cqp ptr\n", __func__);
  // Zeroed so that qwords the chosen address form does not use, such as qword 5 for IPv4, go out
  // as zero.
  UINT64 payload[kCqpWqeQwords] = {};
  UINT64 flow = info->flow_label & kFlowLabelMask;
  if (info->ipv4_valid) {
    payload[1] = place(info->ip.ipv4.tc, 39, 32);
    payload[2] = place(info->ip.ipv4.ttl, 39, 32);
    // The IPv4 address takes the low half of qword 4, the place addr[3] has in the IPv6 form.
    payload[4] = info->ip.ipv4.addr;
  } else {
    const auto& v6 = info->ip.ipv6;
    payload[1] = place(v6.tos, 39, 32);
    payload[2] = place(v6.hop_limit, 39, 32);
    // Both labels are ORed together, so a label passes through unchanged when the other one is
    // zero.
    flow |= v6.flow_label & kFlowLabelMask;
    // The words run high to low here: addr[0] ends up in the top half of qword 5 and addr[3] in
    // the bottom half of qword 4. The quad-hash command uses the opposite order within a qword, so
    // lowFirst does not fit here.
    payload[4] = UINT64{v6.addr[2]} << 32 | v6.addr[3];
    payload[5] = UINT64{v6.addr[0]} << 32 | v6.addr[1];
  }
  payload[1] |= place(info->pd_idx, 63, 48);
  payload[2] |= flow | place(info->arp_idx, 59, 48);
  payload[6] = place(info->vlan_tag, 15, 0) | place(info->l2tag2, 31, 16);
  // The insert fields are UINT8 and only their bit 0 counts: 1 and 3 switch insertion on, 2 leaves
  // it off.
  const UINT64 header = place(info->av_idx, 15, 0) | bit(info->ipv4_valid, 59) | bit(info->insert_vlan_tag & 1, 60) |
                        bit(info->insert_l2tag2 & 1, 61) | bit(info->do_lpbk, 62);
  qfe_status_code status = qfiw_cqp_write_wqe(cqp, scratch, payload, header, opcode,
                                              "%s: qfiw_create_addr_vect: cqp sq ring full\n", __func__);
  if (status != QFE_SUCCESS) return status;
  // The WQE is already in the ring at this point; with post_sq FALSE it stays there until the
  // queue is posted later.
  if (post_sq) qfiw_cqp_post_sq(cqp);
  return QFE_SUCCESS;
}

qfe_status_code qfiw_create_addr_vect(qfiw_cqp* cqp, qfiw_addr_vect_info* info, UINT64 scratch, BOOLEAN post_sq) {
  return qfiw_access_addr_vect(cqp, info, QFIW_CQP_OP_CREATE_ADDR_VECT, scratch, post_sq);
}

qfe_status_code qfiw_modify_addr_vect(qfiw_cqp* cqp, qfiw_addr_vect_info* info, UINT64 scratch, BOOLEAN post_sq) {
  return qfiw_access_addr_vect(cqp, info, QFIW_CQP_OP_MODIFY_ADDR_VECT, scratch, post_sq);
}

qfe_status_code qfiw_delete_addr_vect(qfiw_cqp* cqp, qfiw_addr_vect_info* info, UINT64 scratch, BOOLEAN post_sq) {
  return qfiw_access_addr_vect(cqp, info, QFIW_CQP_OP_DELETE_ADDR_VECT, scratch, post_sq);
}

// ---- Quad hash

qfe_status_code qfiw_manage_quad_hash_table_entry(qfiw_cqp* cqp, qfiw_manage_qhash_table_info* info, UINT64 scratch,
                                                  BOOLEAN post_sq) {
  if (info == nullptr) return refuse(QFE_ERR_BAD_PTR, "%s: qfiw_uda_qp_init: bad info ptr\n", __func__);
  if (!qfiw_cqp_ok(cqp))
    return refuse(QFE_ERR_BAD_PTR, "%s: qfiw_manage_quad_hash_table_entry: bad cqp ptr\n", __func__);
  // The enum has a UINT32 base and can hold values outside its names. This check also guarantees
  // that the switch below matches a case, so dest is never null when it is read.
  if (info->entry_type < QFIW_QHASH_TYPE_TCP_ESTABLISHED || info->entry_type > QFIW_QHASH_TYPE_UDP_MULTICAST)
    return refuse(QFE_ERR_PARAM, "%s: qfiw_manage_quad_hash_table_entry:unknown qhash entry type\n", __func__);
  // The underlying type is unsigned and the lowest manage type is 0, so an upper bound is enough.
  if (info->manage > QFIW_QHASH_MANAGE_TYPE_MODIFY)
    return refuse(QFE_ERR_PARAM, "%s: qfiw_manage_quad_hash_table_entry:unknown qhash entry manage\n", __func__);
  // The type is tested first because mgn is meaningful only when the union holds the multicast
  // form. Index 4096 itself is accepted.
  if (info->entry_type == QFIW_QHASH_TYPE_UDP_MULTICAST && info->etype.udp_multi.mgn > QFIW_MAX_MCAST_GRP_IDX)
    return refuse(QFE_ERR_PARAM, "%s: qfiw_manage_quad_hash_table_entry:mgn out of range\n", __func__);

  UINT64 payload[kCqpWqeQwords] = {};
  const ip_addr* dest = nullptr;
  // Stays null except for established TCP, the one entry type with a source address; the later
  // null tests then leave the source qwords zero.
  const ip_addr* src = nullptr;
  switch (info->entry_type) {
    case QFIW_QHASH_TYPE_TCP_ESTABLISHED: {
      const auto& e = info->etype.tcp_est;
      dest = &e.dest_ip;
      src = &e.src_ip;
      // Destination port 0x50, source port 0x1234 and QP 7 give 0x0000000712340050.
      payload[1] = place(e.dest_port, 15, 0) | place(e.src_port, 31, 16) | place(e.qpn, 49, 32);
      break;
    }
    case QFIW_QHASH_TYPE_TCP_SYN: {
      const auto& e = info->etype.tcp_syn;
      dest = &e.dest_ip;
      payload[1] = place(e.dest_port, 15, 0) | place(e.qpn, 49, 32);
      break;
    }
    case QFIW_QHASH_TYPE_UDP_UNICAST: {
      const auto& e = info->etype.udp_uni;
      dest = &e.dest_ip;
      payload[1] = place(e.dest_port, 15, 0) | place(e.qpn, 49, 32);
      break;
    }
    case QFIW_QHASH_TYPE_UDP_MULTICAST: {
      const auto& e = info->etype.udp_multi;
      dest = &e.dest_ip;
      // The group index takes the bits that hold the QP number in the other entry types, and no
      // port is encoded.
      payload[1] = place(e.mgn, 49, 32);
      break;
    }
  }
  if (info->ipv4_valid) {
    // IPv4 goes in the high half of qword 5, where addr[3] sits in the IPv6 form; qword 4 and the
    // low half of qword 5 stay zero.
    payload[5] = UINT64{dest->ip.ipv4.addr} << 32;
    if (src != nullptr) payload[7] = UINT64{src->ip.ipv4.addr} << 32;
  } else {
    payload[4] = lowFirst(dest->ip.ipv6.addr, 0);
    payload[5] = lowFirst(dest->ip.ipv6.addr, 2);
    if (src != nullptr) {
      payload[6] = lowFirst(src->ip.ipv6.addr, 0);
      payload[7] = lowFirst(src->ip.ipv6.addr, 2);
    }
  }
  // Adding a UDP unicast entry puts 3 in bits 44:42 and 1 in bits 62:61, which sets bits 42, 43
  // and 61.
  const UINT64 header = place(info->entry_type, 44, 42) | bit(info->lan_fwd, 59) | bit(info->ipv4_valid, 60) |
                        place(info->manage, 62, 61);
  qfe_status_code status =
      qfiw_cqp_write_wqe(cqp, scratch, payload, header, QFIW_CQP_OP_MANAGE_QUAD_HASH_TABLE_ENTRY,
                         "%s: qfiw_manage_quad_hash_table_entry: cqp sq ring full\n", __func__);
  if (status != QFE_SUCCESS) return status;
  if (post_sq) qfiw_cqp_post_sq(cqp);
  return QFE_SUCCESS;
}

// ---- Multicast groups

BOOLEAN qfiw_compare_mgs(const qfiw_mcast_grp_info* mg, const qfiw_mcast_grp_info* ctx_mgs) {
  // A member is identified by port and QP together, so one QP may join on several ports. Validity
  // is not looked at; callers test valid_entry themselves, since a freed entry keeps its old port
  // and QP.
  return mg->dest_port == ctx_mgs->dest_port && mg->qp_id == ctx_mgs->qp_id;
}

// The scan covers the whole table before a free entry is used, because a delete can leave a hole
// ahead of the member. With entries {A, free, B}, adding B raises the count of entry 2 instead of
// storing B again in entry 1.
qfe_status_code qfiw_add_mcast_grp(qfiw_mcast_grp_ctx_info* ctx, qfiw_mcast_grp_info* mg) {
  if (ctx == nullptr) return refuse(QFE_ERR_BAD_PTR, "%s: qfiw_add_mcast_grp: bad ctx ptr\n", __func__);
  if (mg == nullptr) return refuse(QFE_ERR_BAD_PTR, "%s: qfiw_add_mcast_grp: bad mg ptr\n", __func__);
  qfiw_mcast_grp_info* free_entry = nullptr;
  for (qfiw_mcast_grp_info& entry : ctx->mgs) {
    if (entry.valid_entry && qfiw_compare_mgs(mg, &entry)) {
      ++entry.use_cnt;
      return QFE_SUCCESS;
    }
    if (!entry.valid_entry && free_entry == nullptr) free_entry = &entry;
  }
  if (free_entry == nullptr) return QFE_ERR_NO_MEMORY;
  *free_entry = *mg;
  // The copy above also took the caller's valid_entry and use_cnt, so both are set here to start
  // the member at one reference.
  free_entry->valid_entry = 1;
  free_entry->use_cnt = 1;
  // Counts distinct members, so repeated adds of the same member, which return earlier, do not
  // change it.
  ++ctx->no_of_mgs;
  return QFE_SUCCESS;
}

qfe_status_code qfiw_del_mcast_grp(qfiw_mcast_grp_ctx_info* ctx, qfiw_mcast_grp_info* mg) {
  if (ctx == nullptr) return refuse(QFE_ERR_BAD_PTR, "%s: qfiw_del_mcast_grp: bad ctx ptr\n", __func__);
  if (mg == nullptr) return refuse(QFE_ERR_BAD_PTR, "%s: qfiw_del_mcast_grp: bad mg ptr\n", __func__);
  for (qfiw_mcast_grp_info& entry : ctx->mgs) {
    if (!entry.valid_entry || !qfiw_compare_mgs(mg, &entry)) continue;
    // A member added twice survives the first delete with a count of 1 and is freed by the second.
    if (--entry.use_cnt == 0) {
      entry.valid_entry = 0;
      --ctx->no_of_mgs;
    }
    return QFE_SUCCESS;
  }
  return QFE_ERR_PARAM;
}

qfe_status_code qfiw_create_mg_ctx(qfiw_mcast_grp_ctx_info* info) {
  if (info == nullptr || info->dma_mem_mc.va == nullptr)
    return refuse(QFE_ERR_BAD_PTR, "%s: qfiw_create_mg_ctx: bad info ptr\n", __func__);
  auto* ctx = static_cast<UINT64*>(info->dma_mem_mc.va);
  // Everything is cleared first, so that members deleted since the last build do not linger behind
  // the current ones.
  for (UINT32 q = 0; q < kMgCtxQwords; ++q) put(ctx, q, 0);
  // Advances only for valid entries, which packs them without gaps: with entries 0 and 2 valid,
  // qwords 0 and 1 are filled. QP 5 on port 0x12B7 is stored as 0x000012B780000005, where bit 31
  // marks the qword as used.
  UINT32 q = 0;
  for (const qfiw_mcast_grp_info& entry : info->mgs)
    if (entry.valid_entry) put(ctx, q++, place(entry.qp_id, 17, 0) | bit(true, 31) | place(entry.dest_port, 47, 32));
  return QFE_SUCCESS;
}

qfe_status_code qfiw_access_mcast_grp(qfiw_cqp* cqp, qfiw_mcast_grp_ctx_info* info, UINT8 opcode, UINT64 scratch,
                                      BOOLEAN post_sq) {
  if (info == nullptr) return refuse(QFE_ERR_BAD_PTR, "%s: qfiw_access_mcast_grp: bad info ptr\n", __func__);
  if (!qfiw_cqp_ok(cqp)) return refuse(QFE_ERR_BAD_PTR, "%s: qfiw_create_mcast_grp: bad cqp ptr\n", __func__);
  // The bound is inclusive, so index 4096 passes.
  if (info->mg_idx > QFIW_MAX_MCAST_GRP_IDX)
    return refuse(QFE_ERR_PARAM, "%s: qfiw_access_mcast_grp: mg_id out of range\n", __func__);
  if (info->dma_mem_mc.va == nullptr)
    return refuse(QFE_ERR_BAD_PTR, "%s: qfiw_create_mg_ctx: bad info ptr\n", __func__);
  // A full ring refuses before the context is rebuilt.
  if (qfiw_ring_full(&cqp->sq_ring))
    return refuse(QFE_ERR_RING_FULL, "%s: qfiw_create_mcast_grp: cqp sq ring full\n", __func__);
  // The result can be ignored because its only failure causes, a null record or null context
  // memory, were ruled out above. The context must be complete before the WQE that points to it is
  // written.
  qfiw_create_mg_ctx(info);
  UINT64 payload[kCqpWqeQwords] = {};
  // The WQE carries the physical address of the context, not the members, so that memory has to
  // stay in place until the engine has read it.
  payload[2] = info->dma_mem_mc.pa;
  qfe_status_code status = qfiw_cqp_write_wqe(cqp, scratch, payload, place(info->mg_idx, 15, 0), opcode,
                                              "%s: qfiw_create_mcast_grp: cqp sq ring full\n", __func__);
  // With post_sq FALSE this returns the write's own result, QFE_SUCCESS when the WQE was queued
  // but not yet posted.
  if (status != QFE_SUCCESS || !post_sq) return status;
  return qfiw_cqp_post_sq(cqp);
}

qfe_status_code qfiw_create_mcast_grp(qfiw_cqp* cqp, qfiw_mcast_grp_ctx_info* info, UINT64 scratch, BOOLEAN post_sq) {
  return qfiw_access_mcast_grp(cqp, info, QFIW_CQP_OP_CREATE_MCAST_GRP, scratch, post_sq);
}

qfe_status_code qfiw_modify_mcast_grp(qfiw_cqp* cqp, qfiw_mcast_grp_ctx_info* info, UINT64 scratch, BOOLEAN post_sq) {
  return qfiw_access_mcast_grp(cqp, info, QFIW_CQP_OP_MODIFY_MCAST_GRP, scratch, post_sq);
}

qfe_status_code qfiw_destroy_mcast_grp(qfiw_cqp* cqp, qfiw_mcast_grp_ctx_info* info, UINT64 scratch,
                                       BOOLEAN post_sq) {
  // Destroy takes the common path too, so it needs valid context memory and rebuilds the context
  // like the other two.
  return qfiw_access_mcast_grp(cqp, info, QFIW_CQP_OP_DESTROY_MCAST_GRP, scratch, post_sq);
}
