// Stand-ins for what later work builds (gxm_standins.h): each says so in the
// log and fails.
#include "oxl/adapters/module0/gxm_link.h"
#include "oxl/adapters/module0/gxm_standins.h"

#include "oxl/adapters/module0/gxn_api.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"

namespace {

void notBuilt(const char* name) { OxlMaskedDebugPrint(GXM_STANDIN_DEBUG, "%s: not built yet\n", name); }

int32_t layerFails(const char* name) {
  notBuilt(name);
  return GXN_ERR_CONFIG;
}

// The filler of a MAC type, which the operations it installs name in the log.
const char* fillerOf(const gxn_hw* hw) {
  const UINT32 type = hw->mac.type;
  if (type == gxn_qapc) return "gxn_init_function_pointers_qapc";
  if (type <= gxn_qape) return "gxn_init_function_pointers_qapd";
  if (type <= gxn_qapg_rev_3) return "gxn_init_function_pointers_qapa";
  if (type <= gxn_qaph_rev_2) return "gxn_init_function_pointers_qapb";
  if (type <= gxn_qoxf) return "gxn_init_function_pointers_qoxa";
  if (type <= gxn_qebe) return "gxn_init_function_pointers_qeba";
  return "gxn_init_function_pointers_vf";
}

// The operations a family's parameters would install, failing in its name.
int32_t familyOperation(gxn_hw* hw) { return layerFails(fillerOf(hw)); }
int32_t familyLinkInfo(gxn_hw* hw, UINT16*, UINT16*) { return layerFails(fillerOf(hw)); }
int32_t familyPhyRead(gxn_hw* hw, UINT32, UINT16*) { return layerFails(fillerOf(hw)); }
int32_t familyPhyWrite(gxn_hw* hw, UINT32, UINT16) { return layerFails(fillerOf(hw)); }
int32_t familyNvmAccess(gxn_hw* hw, UINT16, UINT16, UINT16*) { return layerFails(fillerOf(hw)); }

void installFamily(gxn_hw* hw, const char* filler, bool mailbox) {
  notBuilt(filler);
  gxn_mac_operations& mac = hw->mac.ops;
  mac.init_params = familyOperation;
  mac.reset_hw = familyOperation;
  mac.init_hw = familyOperation;
  mac.setup_link = familyOperation;
  mac.check_for_link = familyOperation;
  mac.get_link_up_info = familyLinkInfo;
  gxn_phy_operations& phy = hw->phy.ops;
  phy.init_params = familyOperation;
  phy.read_reg = familyPhyRead;
  phy.write_reg = familyPhyWrite;
  phy.reset = familyOperation;
  gxn_nvm_operations& nvm = hw->nvm.ops;
  nvm.init_params = familyOperation;
  nvm.read = familyNvmAccess;
  nvm.write = familyNvmAccess;
  nvm.validate = familyOperation;
  nvm.update = familyOperation;
  if (mailbox) hw->mbx.ops.init_params = familyOperation;
}

}  // namespace

void gxn_init_function_pointers_vf(gxn_hw* hw) { installFamily(hw, __func__, true); }

int32_t gxn_read_posted_mbx(gxn_hw*, UINT32*, UINT16, UINT16) { return layerFails(__func__); }
int32_t gxn_write_posted_mbx(gxn_hw*, UINT32*, UINT16, UINT16) { return layerFails(__func__); }
int32_t gxn_init_mbx_params_pf(gxn_hw*) {
  notBuilt(__func__);
  return GXN_ERR_MBX;
}

