#include "tools/qorview/pending.h"

int GeneratePlatformDependencies() { return kStatusNotBuilt; }

int InitializeSpiFlashUsage() { return kStatusNotBuilt; }

int SpiGetRegionLocation(uint32_t, uint32_t*, uint32_t*, int) { return kStatusNotBuilt; }

int ReadFromFlashBlock(uint32_t, uint8_t*, uint32_t, int, int) { return kStatusNotBuilt; }

FEATURE_LIST_ENTRY* const featureList = nullptr;

int DisplayAllFeature(FEATURE_LIST_ENTRY*) { return kStatusNotBuilt; }

int GetFeatureValue(FEATURE_LIST_ENTRY*, const char*) { return kStatusNotBuilt; }

int CompareFeatureValue(FEATURE_LIST_ENTRY*, const char*, const char*) { return kStatusNotBuilt; }

int GetFitVersion(char*) { return kStatusNotBuilt; }

int GetIntVersion(uint32_t*) { return kStatusNotBuilt; }
