// Stand-ins for what later work builds (gxm_standins.h): each says so in the
// log and fails. None is left in this file now.
#include "oxl/adapters/module0/gxm_standins.h"
