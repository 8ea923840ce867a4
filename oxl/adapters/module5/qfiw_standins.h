// Operations of the RDMA engine's later parts (address tables and small
// control commands, QP control, CQ, SRQ and steering-tag control, the
// datagram QPs): their operation-table slots point here. Each has its final
// name and signature, writes "<name>: not built yet" to the debug log and
// returns QFE_ERR_NOT_IMPLEMENTED.
#pragma once

#include "oxl/adapters/module5/qfiw_type.h"

qfe_status_code qfiw_manage_push_page(qfiw_cqp* cqp, qfiw_cqp_manage_push_page_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_add_arp_cache_entry(qfiw_cqp* cqp, qfiw_add_arp_cache_entry_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_delete_arp_cache_entry(qfiw_cqp* cqp, UINT64 scratch, UINT16 arp_index, BOOLEAN post_sq);
qfe_status_code qfiw_query_arp_cache_entry(qfiw_cqp* cqp, UINT64 scratch, UINT16 arp_index, BOOLEAN post_sq);
qfe_status_code qfiw_manage_apbvt_entry(qfiw_cqp* cqp, qfiw_apbvt_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_alloc_local_mac_ipaddr_entry(qfiw_cqp* cqp, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_add_local_mac_ipaddr_entry(qfiw_cqp* cqp, qfiw_local_mac_ipaddr_entry_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_delete_local_mac_ipaddr_entry(qfiw_cqp* cqp, UINT64 scratch, UINT8 entry_idx, BOOLEAN post_sq);
qfe_status_code qfiw_cqp_nop(qfiw_cqp* cqp, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_update_pe_sds(qfiw_cqp* cqp, UINT64 scratch, UINT64 sddata, UINT32 sdcmd, UINT8 hmc_fn_id, BOOLEAN post_sq);
qfe_status_code qfiw_suspend_qp(qfiw_cqp* cqp, UINT64 scratch, UINT32 qp_id, BOOLEAN post_sq);
qfe_status_code qfiw_resume_qp(qfiw_cqp* cqp, UINT64 scratch, UINT32 qp_id, UINT16 qs_handle, BOOLEAN post_sq);
qfe_status_code qfiw_qp_init(qfiw_qp* qp, qfiw_qp_init_info* info);
qfe_status_code qfiw_qp_create(qfiw_qp* qp, qfiw_create_qp_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_qp_modify(qfiw_qp* qp, qfiw_modify_qp_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_qp_destroy(qfiw_qp* qp, UINT64 scratch, BOOLEAN remove_hash_idx, BOOLEAN ignore_mw_bnd, BOOLEAN post_sq);
qfe_status_code qfiw_qp_flush_wqes(qfiw_qp* qp, qfiw_qp_flush_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_qp_upload_context(qfiw_dev* dev, qfiw_upload_context_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_qp_setctx(qfiw_qp* qp, UINT64* qp_ctx, qfiw_qp_host_ctx_info* info);
qfe_status_code qfiw_qp_send_lsmm(qfiw_qp* qp, void* lsmm_buf, UINT32 size, UINT32 stag);
qfe_status_code qfiw_qp_send_lsmm_nostag(qfiw_qp* qp, void* lsmm_buf, UINT32 size);
qfe_status_code qfiw_qp_send_rtr(qfiw_qp* qp, BOOLEAN read);
qfe_status_code qfiw_mr_fast_register(qfiw_qp* qp, qfiw_fast_reg_stag_info* info, BOOLEAN post_sq);
qfe_status_code qfiw_cq_init(qfiw_cq* cq, qfiw_cq_init_info* info);
qfe_status_code qfiw_cq_create(qfiw_cq* cq, UINT64 scratch, BOOLEAN check_overflow, BOOLEAN post_sq);
qfe_status_code qfiw_cq_destroy(qfiw_cq* cq, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_cq_modify(qfiw_cq* cq, qfiw_modify_cq_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_alloc_stag(qfiw_dev* dev, qfiw_allocate_stag_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_mr_reg_non_shared(qfiw_dev* dev, qfiw_reg_ns_stag_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_mr_reg_shared(qfiw_dev* dev, qfiw_register_shared_stag* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_dealloc_stag(qfiw_dev* dev, qfiw_dealloc_stag_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_query_stag(qfiw_dev* dev, UINT64 scratch, UINT32 stag_index, BOOLEAN post_sq);
qfe_status_code qfiw_mw_alloc(qfiw_dev* dev, UINT64 scratch, UINT32 mw_stag_index, UINT16 pd_id, BOOLEAN post_sq);
qfe_status_code qfiw_srq_init(qfiw_srq* srq, qfiw_srq_init_info* info);
qfe_status_code qfiw_srq_create(qfiw_srq* srq, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_srq_modify(qfiw_srq* srq, qfiw_srq_modify_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_srq_destroy(qfiw_srq* srq, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_create_addr_vect(qfiw_cqp* cqp, qfiw_addr_vect_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_modify_addr_vect(qfiw_cqp* cqp, qfiw_addr_vect_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_delete_addr_vect(qfiw_cqp* cqp, qfiw_addr_vect_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_manage_quad_hash_table_entry(qfiw_cqp* cqp, qfiw_manage_qhash_table_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_create_mcast_grp(qfiw_cqp* cqp, qfiw_mcast_grp_ctx_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_modify_mcast_grp(qfiw_cqp* cqp, qfiw_mcast_grp_ctx_info* info, UINT64 scratch, BOOLEAN post_sq);
qfe_status_code qfiw_destroy_mcast_grp(qfiw_cqp* cqp, qfiw_mcast_grp_ctx_info* info, UINT64 scratch, BOOLEAN post_sq);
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
qfe_status_code qfiw_uda_imm_send_push(qfiw_qp_uk* qp, qfiw_uda_post_send* info, BOOLEAN push_mode, BOOLEAN post_sq);
qfe_status_code qfiw_uda_post_recv(qfiw_qp_uk* qp, struct qfiw_uda_post_recv* info);
