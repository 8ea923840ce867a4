/*
 * Defines module 7's branding table and entry points from the shared macro.
 */
#include "oxl/adapters/module7/oxl_module7.h"

OXL_DEFINE_EMPTY_MODULE(7)
