// The information tool: its entry, command flows and error reporter.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kBannerSize = 128;
extern char gBannerStr[kBannerSize];

// The whole run: banner, parse, library start, the chosen flow. Returns the
// process exit code (0 success, 2 success with warnings, 1 failure).
int QorviewMain(int argc, char** argv);

// Composes the banner into gBannerStr and prints it; the print's status.
int PrintBanner();

// Prints the error (or warning) for a status code with text, in the form the
// code calls for; nothing for codes that print their own messages.
void SetQorviewError(unsigned code, const char* text);

// The flows. Each returns its status: 0 or the reported error's code.
//   ExecuteFwstsCmd: 79 registers unreadable. With show, prints them and
//   their decoding.
int ExecuteFwstsCmd(int show);
// The feature flows: 79, 81 platform cache, 107 dependency vector, the SPI
// start-up's status, or the engine's result.
int ExecuteRunCmd();
int ExecuteGetFeatCmd();
int ExecuteCompareFeatCmd();
// 79, 81, 114 FIT version unavailable, else 0.
int ExecuteFitVerCmd();
// 79, 81, 559 internal version unavailable, else 0.
int ExecuteIntVerCmd();
// The common start of the flows: registers, platform cache, then the
// dependency vector (buildVector 1) and the SPI start-up (initSpi 1).
int CommonInfoFlow(int initSpi, int buildVector);

// Prints the six registers and the decoding of registers 1-4 and 6.
void ShowFwStatus(const uint32_t registers[6]);
