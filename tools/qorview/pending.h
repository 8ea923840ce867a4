// Services of the platform, firmware and feature layers that the flows call
// and that are not built yet. Each answers as "not available here": a
// failure status (63, not supported) that the flow reports with its own
// error, so no value is ever made up. The chipset check accepts the
// platform, as it accepts a chipset it does not know.
//
// When a layer lands, its header replaces the declarations here and its
// entry in pending.cpp goes.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kStatusNotBuilt = 63;

// Firmware status registers 1-6. 0, or a failure status.
int ReadFwStatus(uint32_t* register1, uint32_t* register2, uint32_t* register3, uint32_t* register4,
                 uint32_t* register5, uint32_t* register6, int print);
// The decoded text of registers 1-4 and 6; its length, or 0 for no text.
unsigned DecodeFWStatus(uint32_t register1, uint32_t register2, uint32_t register3, uint32_t register4,
                        uint32_t register6, char* text, size_t size);
// False only for a known chipset outside the supported generations.
bool IsSupportedPlatform();
int InitializePlatInfo();
int GeneratePlatformDependencies();
int InitializeSpiFlashUsage();

struct FEATURE_LIST_ENTRY;
extern FEATURE_LIST_ENTRY* const featureList;
int DisplayAllFeature(FEATURE_LIST_ENTRY* table);
int GetFeatureValue(FEATURE_LIST_ENTRY* table, const char* name);
int CompareFeatureValue(FEATURE_LIST_ENTRY* table, const char* name, const char* expected);
// The FIT version text into a 4096-byte buffer. 0 or a failure status.
int GetFitVersion(char* value);
int GetIntVersion(uint32_t* number);
