// The feature engine: shows every row of a feature table that applies to
// this platform, shows one row by name with the rows listed under it, or
// compares one row's value with an expected text. Values are produced by the
// rows' getters into the shared value text gPlatformFeatureValue.
#pragma once

#include "tools/qorview/feature_info.h"

// The value text of the row being shown; holds the last row's value after.
extern char gPlatformFeatureValue[kFeatureValueSize];

// Shows every applicable row in order; a failing getter shows "Unknown" and
// the list goes on.
//   the status of the last row (0 shown, skipped or without a getter; 110
//   its getter failed; 113 its masks overlap); 3 a null table (reported).
int DisplayAllFeature(const FEATURE_LIST_ENTRY* table);
// Decides, fetches and shows one row.
//   0 shown or not applicable; 110 the getter failed ("Unknown" shown);
//   113 the row's masks overlap (reported).
int CheckAndDisplayFeature(const FEATURE_LIST_ENTRY* row);
// Prints one row's value by the row's display format.
//   0; for the paired fuse column, the status of cutting its name.
int DisplayFeature(const char* value, const FEATURE_LIST_ENTRY& row);
// Shows the row whose name equals name ignoring case, then its sub-rows.
//   0 (also when a sub-row failed); 3 null table or name (reported); 89 no
//   such row (not reported: the caller names it); 90 the row has no value
//   to read here (reported); 110 its getter failed (reported); 113.
int GetFeatureValue(const FEATURE_LIST_ENTRY* table, const char* name);
// Compares the named row's value with expected, ignoring case.
//   0 a match (the success line printed); 91 a mismatch (reported with the
//   actual value); 3 a null argument; 90 no such row (reported as not
//   found), or no value to compare here (reported); 110; 113.
int CompareFeatureValue(const FEATURE_LIST_ENTRY* table, const char* name, const char* expected);
// Prints a line feed, then shows each sub-row of the parent feature id.
//   0, or the first nonzero status of a sub-row.
int PrintSubFeatures(const FEATURE_LIST_ENTRY* table, unsigned parentId);
// *eligible = the row applies to this platform. 0; 3 null out; 113 (reported).
int CheckFeatEligibility(int* eligible, const FEATURE_LIST_ENTRY& row);
