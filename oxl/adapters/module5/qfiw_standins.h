// Operations of the RDMA engine's later parts (the datagram QPs): their
// operation-table slots point here. Each has its final name and signature,
// writes "<name>: not built yet" to the debug log and returns
// QFE_ERR_NOT_IMPLEMENTED.
#pragma once

#include "oxl/adapters/module5/qfiw_type.h"

// Gives the signatures through which the engine handles address vectors, quad hash entries,
// multicast groups and UDA queue pairs. Three groups show in the parameters: operations on a
// qfiw_cqp or qfiw_uda_qp mostly carry a scratch value and post_sq, multicast membership works on
// the group context alone, and the send and receive calls take a qfiw_qp_uk. A caller has to check
// the returned status, since none of these operations carries out its work.
qfe_status_code qfiw_create_addr_vect(qfiw_cqp* cqp, qfiw_addr_vect_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_modify_addr_vect(qfiw_cqp* cqp, qfiw_addr_vect_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_delete_addr_vect(qfiw_cqp* cqp, qfiw_addr_vect_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_manage_quad_hash_table_entry(qfiw_cqp* cqp, qfiw_manage_qhash_table_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_create_mcast_grp(qfiw_cqp* cqp, qfiw_mcast_grp_ctx_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_modify_mcast_grp(qfiw_cqp* cqp, qfiw_mcast_grp_ctx_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_destroy_mcast_grp(qfiw_cqp* cqp, qfiw_mcast_grp_ctx_info* info, UINT64 scratch, BOOLEAN post_sq);
// Adding or deleting a member takes only the group context and the member, with no qfiw_cqp,
// scratch or post_sq, unlike creating, modifying or destroying the group.
qfe_status_code qfiw_add_mcast_grp(qfiw_mcast_grp_ctx_info* ctx, qfiw_mcast_grp_info* mg);
qfe_status_code qfiw_del_mcast_grp(qfiw_mcast_grp_ctx_info* ctx, qfiw_mcast_grp_info* mg);
qfe_status_code qfiw_uda_qp_init(qfiw_uda_qp* qp, qfiw_uda* info, qfiw_l2_tag_info* l2_info);
qfe_status_code qfiw_uda_qp_create(qfiw_uda_qp* qp, qfiw_create_qp_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_uda_qp_modify(qfiw_uda_qp* qp, qfiw_modify_qp_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_uda_qp_destroy(qfiw_uda_qp* qp, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_uda_qp_flush_wqes(qfiw_uda_qp* qp, qfiw_qp_flush_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_uda_qp_setctx(qfiw_uda_qp* qp);
qfe_status_code qfiw_uda_qp_uk_init(qfiw_qp_uk* qp);
qfe_status_code qfiw_uda_send(qfiw_qp_uk* qp, qfiw_uda_post_send* info, BOOLEAN post_sq);
qfe_status_code qfiw_uda_imm_send(qfiw_qp_uk* qp, qfiw_uda_post_send* info, BOOLEAN post_sq);
// push_mode comes before post_sq and both are BOOLEAN, so swapped arguments compile without a
// warning.
qfe_status_code qfiw_uda_imm_send_push(qfiw_qp_uk* qp, qfiw_uda_post_send* info, BOOLEAN push_mode, BOOLEAN post_sq);
// The function and its parameter's struct share a name. In C++ the function hides the struct, so
// later code must write "struct qfiw_uda_post_recv" to name the type.
qfe_status_code qfiw_uda_post_recv(qfiw_qp_uk* qp, struct qfiw_uda_post_recv* info);
