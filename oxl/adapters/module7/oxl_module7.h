// Module 7, an empty slot (oxl/adapters/oxl_empty_module.h).
#pragma once

#include "oxl/adapters/oxl_empty_module.h"

OXL_DECLARE_EMPTY_MODULE(7);
