/*
 * Supplies module 8's table and functions, which accept no device.
 */
#include "oxl/adapters/module8/oxl_module8.h"

OXL_DEFINE_EMPTY_MODULE(8)
