// The adapter modules' entry points, modules 0 to 9. Modules 7 to 9 are
// empty slots that support no device.
#include "oxl/adapters/oxl_module_table.h"

#include "oxl/adapters/module0/module0.h"
#include "oxl/adapters/module1/module1.h"
#include "oxl/adapters/module2/oxl_module2.h"
#include "oxl/adapters/module3/oxl_module3.h"
#include "oxl/adapters/module4/module4.h"
#include "oxl/adapters/module5/oxl_module5.h"
#include "oxl/adapters/module6/oxl_module6.h"
#include "oxl/adapters/module7/oxl_module7.h"
#include "oxl/adapters/module8/oxl_module8.h"
#include "oxl/adapters/module9/oxl_module9.h"
#include "oxl/device/oxl_dispatch.h"

namespace {

const OXL_MODULE_ENTRY_POINTS Global_OxlModules[OXL_MODULE_COUNT] = {
    OXL_MODULE_ROW(0),  // gigabit
    OXL_MODULE_ROW(1),  // fast Ethernet
    OXL_MODULE_ROW(2),  // first 10-gigabit family
    OXL_MODULE_ROW(3),  // 10-gigabit
    OXL_MODULE_ROW(4),  // queue-pair 10-gigabit family
    OXL_MODULE_ROW(5),  // 40-gigabit
    OXL_MODULE_ROW(6),  // switch controller
    OXL_MODULE_ROW(7),  // empty
    OXL_MODULE_ROW(8),  // empty
    OXL_MODULE_ROW(9),  // empty
};

}  // namespace

void OxlInstallAdapterModules() { _OxlInstallModuleTable(Global_OxlModules); }
