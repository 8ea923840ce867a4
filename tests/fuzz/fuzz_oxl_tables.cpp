/*
 * Passes qorfuzz::kOxlTables to QOR_FUZZ_TARGET, which makes it this program's fuzz target.
 */
#include "tests/fuzz/targets.h"

QOR_FUZZ_TARGET(qorfuzz::kOxlTables)
