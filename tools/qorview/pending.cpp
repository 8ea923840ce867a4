#include "tools/qorview/pending.h"

int ReadFwStatus(uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, int) { return kStatusNotBuilt; }

unsigned DecodeFWStatus(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, char*, size_t) { return 0; }

bool IsSupportedPlatform() { return true; }

int InitializePlatInfo() { return kStatusNotBuilt; }

int GeneratePlatformDependencies() { return kStatusNotBuilt; }

int InitializeSpiFlashUsage() { return kStatusNotBuilt; }

FEATURE_LIST_ENTRY* const featureList = nullptr;

int DisplayAllFeature(FEATURE_LIST_ENTRY*) { return kStatusNotBuilt; }

int GetFeatureValue(FEATURE_LIST_ENTRY*, const char*) { return kStatusNotBuilt; }

int CompareFeatureValue(FEATURE_LIST_ENTRY*, const char*, const char*) { return kStatusNotBuilt; }

int GetFitVersion(char*) { return kStatusNotBuilt; }

int GetIntVersion(uint32_t*) { return kStatusNotBuilt; }
