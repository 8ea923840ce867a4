/*
 * Gives the address-vector, quad-hash, multicast and UDA queue-pair operations bodies that log
 * their own name and report QFE_ERR_NOT_IMPLEMENTED, so a caller always gets a failure status and
 * nothing is queued or changed.
 */
#include "oxl/adapters/module5/qfiw_standins.h"

#include "oxl/adapters/module5/qfe_osdep.h"

namespace {

// Takes only the operation's name, since the callers' arguments are dropped: their pointers are
// never dereferenced, so null ones end in the same status.
qfe_status_code notBuiltYet(const char* name) {
  qfe_debug(nullptr, 0, "%s: not built yet\n", name);
  return QFE_ERR_NOT_IMPLEMENTED;
}

}  // namespace

// The parameters stay unnamed because the body ignores them, and #name turns the function's own
// name into the logged text. The types must match a prior declaration exactly: a different list
// would define a separate overload and leave the declared function unresolved at link time. In the
// last entry, the struct keyword still names the type where a function of the same name hides it.
#define QFIW_STANDIN(name, ...) \
  qfe_status_code name(__VA_ARGS__) { return notBuiltYet(#name); }

// clang-format off
QFIW_STANDIN(qfiw_create_addr_vect, qfiw_cqp*, qfiw_addr_vect_info*, UINT64, BOOLEAN)
QFIW_STANDIN(qfiw_modify_addr_vect, qfiw_cqp*, qfiw_addr_vect_info*, UINT64, BOOLEAN)
QFIW_STANDIN(qfiw_delete_addr_vect, qfiw_cqp*, qfiw_addr_vect_info*, UINT64, BOOLEAN)
QFIW_STANDIN(qfiw_manage_quad_hash_table_entry, qfiw_cqp*, qfiw_manage_qhash_table_info*, UINT64, BOOLEAN)
QFIW_STANDIN(qfiw_create_mcast_grp, qfiw_cqp*, qfiw_mcast_grp_ctx_info*, UINT64, BOOLEAN)
QFIW_STANDIN(qfiw_modify_mcast_grp, qfiw_cqp*, qfiw_mcast_grp_ctx_info*, UINT64, BOOLEAN)
QFIW_STANDIN(qfiw_destroy_mcast_grp, qfiw_cqp*, qfiw_mcast_grp_ctx_info*, UINT64, BOOLEAN)
QFIW_STANDIN(qfiw_add_mcast_grp, qfiw_mcast_grp_ctx_info*, qfiw_mcast_grp_info*)
QFIW_STANDIN(qfiw_del_mcast_grp, qfiw_mcast_grp_ctx_info*, qfiw_mcast_grp_info*)
QFIW_STANDIN(qfiw_uda_qp_init, qfiw_uda_qp*, qfiw_uda*, qfiw_l2_tag_info*)
QFIW_STANDIN(qfiw_uda_qp_create, qfiw_uda_qp*, qfiw_create_qp_info*, UINT64, BOOLEAN)
QFIW_STANDIN(qfiw_uda_qp_modify, qfiw_uda_qp*, qfiw_modify_qp_info*, UINT64, BOOLEAN)
QFIW_STANDIN(qfiw_uda_qp_destroy, qfiw_uda_qp*, UINT64, BOOLEAN)
QFIW_STANDIN(qfiw_uda_qp_flush_wqes, qfiw_uda_qp*, qfiw_qp_flush_info*, UINT64, BOOLEAN)
QFIW_STANDIN(qfiw_uda_qp_setctx, qfiw_uda_qp*)
QFIW_STANDIN(qfiw_uda_qp_uk_init, qfiw_qp_uk*)
QFIW_STANDIN(qfiw_uda_send, qfiw_qp_uk*, qfiw_uda_post_send*, BOOLEAN)
QFIW_STANDIN(qfiw_uda_imm_send, qfiw_qp_uk*, qfiw_uda_post_send*, BOOLEAN)
QFIW_STANDIN(qfiw_uda_imm_send_push, qfiw_qp_uk*, qfiw_uda_post_send*, BOOLEAN, BOOLEAN)
QFIW_STANDIN(qfiw_uda_post_recv, qfiw_qp_uk*, struct qfiw_uda_post_recv*)
// clang-format on
