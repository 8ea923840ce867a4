// The engine's operation tables, slots in their order.
#include "oxl/adapters/module5/qfiw/qfe_iw_hmc.h"
#include "oxl/adapters/module5/qfiw/qfiw.h"
#include "oxl/adapters/module5/qfiw/qfiw_pble.h"
#include "oxl/adapters/module5/qfiw/qfiw_uda.h"
#include "oxl/adapters/module5/qfiw/qfiw_uk.h"

// Binds each operation slot to the engine function that does the work, as constant tables reached
// through pointers. Thirteen of the tables have a matching pointer in qfiw_dev, so a caller goes
// from the device to a table to a slot; the last four serve the user-kernel layer. The
// initialisers are positional, so an entry's place alone decides its slot. Many neighbours share a
// signature, and swapping two of those still compiles but runs the wrong operation.
const qfiw_cqp_ops iw_cqp_ops = {
    qfiw_cqp_init,    qfiw_cqp_create,      qfiw_cqp_post_sq,      qfiw_cqp_get_next_send_wqe,
    qfiw_cqp_destroy, qfiw_cqp_create_done, qfiw_cqp_destroy_done, qfiw_poll_for_cqp_op_done,
};

const qfiw_ccq_ops iw_ccq_ops = {
    qfiw_ccq_init,         qfiw_ccq_create,       qfiw_ccq_destroy, qfiw_ccq_create_done,
    qfiw_ccq_destroy_done, qfiw_ccq_get_cqe_info, qfiw_ccq_arm,
};

// The order is not create, destroy, done: both completion steps and the cceq create stand between
// qfiw_ceq_create and qfiw_ceq_destroy. Those two have the same signature, so the compiler accepts
// them exchanged.
const qfiw_ceq_ops iw_ceq_ops = {
    qfiw_ceq_init,    qfiw_ceq_create,  qfiw_cceq_create_done, qfiw_cceq_destroy_done,
    qfiw_cceq_create, qfiw_ceq_destroy, qfiw_process_ceq,
};

const qfiw_aeq_ops iw_aeq_ops = {
    qfiw_aeq_init,           qfiw_aeq_create,       qfiw_aeq_destroy,      qfiw_get_next_aeqe,
    qfiw_repost_aeq_entries, qfiw_aeq_create_done, qfiw_aeq_destroy_done,
};

// Entries 3 to 5 share one signature, as do the three done functions at 14 to 16. A new operation
// must take the same position here as its slot has in qfiw_cqp_misc_ops.
const qfiw_cqp_misc_ops iw_cqp_misc_ops = {
    qfiw_manage_push_page,
    qfiw_manage_hmc_pm_func_table,
    qfiw_commit_fpm_values,
    qfiw_query_fpm_values,
    qfiw_static_hmc_pages_allocated,
    qfiw_add_arp_cache_entry,
    qfiw_delete_arp_cache_entry,
    qfiw_query_arp_cache_entry,
    qfiw_manage_apbvt_entry,
    qfiw_alloc_local_mac_ipaddr_entry,
    qfiw_add_local_mac_ipaddr_entry,
    qfiw_delete_local_mac_ipaddr_entry,
    qfiw_cqp_nop,
    qfiw_commit_fpm_values_done,
    qfiw_query_fpm_values_done,
    qfiw_manage_hmc_pm_func_table_done,
    qfiw_update_pe_sds,
    qfiw_suspend_qp,
    qfiw_resume_qp,
};

const qfiw_pd_ops iw_pd_ops = {qfiw_pd_init};

const qfiw_priv_qp_ops iw_priv_qp_ops = {
    qfiw_qp_init,          qfiw_qp_create,    qfiw_qp_modify,           qfiw_qp_destroy,
    qfiw_qp_flush_wqes,    qfiw_qp_upload_context, qfiw_qp_setctx,      qfiw_qp_send_lsmm,
    qfiw_qp_send_lsmm_nostag, qfiw_qp_send_rtr, qfiw_mr_fast_register,
};

const qfiw_priv_cq_ops iw_priv_cq_ops = {qfiw_cq_init, qfiw_cq_create, qfiw_cq_destroy, qfiw_cq_modify};

const qfiw_mr_ops iw_mr_ops = {
    qfiw_alloc_stag, qfiw_mr_reg_non_shared, qfiw_mr_reg_shared, qfiw_dealloc_stag, qfiw_query_stag, qfiw_mw_alloc,
};

const qfiw_srq_ops iw_srq_ops = {qfiw_srq_init, qfiw_srq_create, qfiw_srq_modify, qfiw_srq_destroy};

// Only the PF's calls on its own PBLE pool are reachable here. Backing more chunks has no slot
// because qfiw_pf_hmc_allocate_pble does it on demand, and the VF-side functions are called
// directly.
const qfiw_hmc_ops iw_hmc_ops = {
    qfiw_init_iw_hmc,
    qfiw_parse_fpm_qry_buf,
    qfiw_configure_iw_fpm,
    qfiw_parse_fpm_cmt_buf,
    qfiw_hmc_init_pble,
    qfiw_pf_hmc_allocate_pble,
    qfiw_pfvf_hmc_free_pble,
    qfiw_pf_hmc_delete_pble_objects,
    qfe_create_iw_hmc_obj,
    qfe_hmc_iw_finish_add_sd_reg,
    qfe_del_iw_hmc_obj,
    qfe_iw_finish_del_sd_reg,
    qfiw_pf_hmc_pble_get_va,
    qfiw_pf_hmc_pble_get_first_fpm_index,
};

// Three address vector entries, then the quad hash entry, then five multicast entries; within each
// group, neighbours can be swapped without a type error.
const qfiw_uda_ops iw_uda_ops = {
    qfiw_create_addr_vect, qfiw_modify_addr_vect,  qfiw_delete_addr_vect,  qfiw_manage_quad_hash_table_entry,
    qfiw_create_mcast_grp, qfiw_modify_mcast_grp,  qfiw_destroy_mcast_grp, qfiw_add_mcast_grp,
    qfiw_del_mcast_grp,
};

const qfiw_uda_qp_ops iw_uda_qp_ops = {
    qfiw_uda_qp_init,    qfiw_uda_qp_create,     qfiw_uda_qp_modify,
    qfiw_uda_qp_destroy, qfiw_uda_qp_flush_wqes, qfiw_uda_qp_setctx,
};

const qfiw_device_uk_ops iw_device_uk_ops = {qfiw_cq_uk_init, qfiw_qp_uk_init, qfiw_srq_uk_init,
                                             qfiw_uda_qp_uk_init};

const qfiw_qp_uk_ops iw_qp_uk_ops = {
    qfiw_qp_post_wr,   qfiw_qp_push_page_db_ring, qfiw_rdma_write,            qfiw_rdma_read,
    qfiw_send,         qfiw_imm_rdma_write,       qfiw_imm_send,              qfiw_stag_local_invalidate,
    qfiw_mw_bind,      qfiw_post_receive,         qfiw_post_receive_srq,      qfiw_nop,
};

const qfiw_cq_ops iw_cq_ops = {qfiw_cq_request_notification, qfiw_cq_poll_completion, qfiw_cq_post_entries,
                               qfiw_clean_cq};

const qfiw_uda_qp_uk_ops udaqp_uk_ops = {qfiw_uda_send, qfiw_uda_imm_send, qfiw_uda_imm_send_push,
                                         qfiw_uda_post_recv};
