/*
 * Gives fixed answers for services that have nothing behind them: every function returns 63 and
 * leaves its arguments alone, and the feature table is null.
 */
#include "tools/qorview/pending.h"

int GeneratePlatformDependencies() { return kStatusNotBuilt; }

FEATURE_LIST_ENTRY* const featureList = nullptr;

int DisplayAllFeature(FEATURE_LIST_ENTRY*) { return kStatusNotBuilt; }

int GetFeatureValue(FEATURE_LIST_ENTRY*, const char*) { return kStatusNotBuilt; }

int CompareFeatureValue(FEATURE_LIST_ENTRY*, const char*, const char*) { return kStatusNotBuilt; }

int GetFitVersion(char*) { return kStatusNotBuilt; }

int GetIntVersion(uint32_t*) { return kStatusNotBuilt; }
