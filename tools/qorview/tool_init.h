// Start and stop of the adapter-access library for the flows that need it.
#pragma once

// 1 once the library start was attempted.
extern int OxlInit;

// Marks the start and starts the library's OS layer: its status, 0 started.
int ToolInit();
// Stops the library when it was started; a failure is printed as a warning
// and changes nothing else.
void ToolCleanUp();
