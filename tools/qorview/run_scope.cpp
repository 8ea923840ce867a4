/*
 * Numbers each run from 1 and, when nested runs end, restores the outer number.
 */
#include "tools/qorview/run_scope.h"

namespace {

uint64_t g_lastRun = 0;
uint64_t g_currentRun = 0;

}  // namespace

RunScope::RunScope() : outer_(g_currentRun) { g_currentRun = ++g_lastRun; }

RunScope::~RunScope() { g_currentRun = outer_; }

uint64_t RunScope::Current() { return g_currentRun; }
