/*
 * Supplies module 9's table and functions, all refusing every device.
 */
#include "oxl/adapters/module9/oxl_module9.h"

OXL_DEFINE_EMPTY_MODULE(9)
