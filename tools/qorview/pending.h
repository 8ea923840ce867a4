// Services of the dependency-vector and feature layers that the flows call
// and that are not built yet. Each answers as "not available here": a
// failure status (63, not supported) that the caller reports with its own
// error, so no value is ever made up.
//
// When a layer lands, its header replaces the declarations here and its
// entry in pending.cpp goes.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kStatusNotBuilt = 63;

int GeneratePlatformDependencies();

struct FEATURE_LIST_ENTRY;
extern FEATURE_LIST_ENTRY* const featureList;
int DisplayAllFeature(FEATURE_LIST_ENTRY* table);
int GetFeatureValue(FEATURE_LIST_ENTRY* table, const char* name);
int CompareFeatureValue(FEATURE_LIST_ENTRY* table, const char* name, const char* expected);
// The FIT version text into a 4096-byte buffer. 0 or a failure status.
int GetFitVersion(char* value);
int GetIntVersion(uint32_t* number);
