// What the update tool asks of the operating system beyond the firmware.
#pragma once

// Prints text to standard error (no newline is added), flushes the file
// systems and restarts the machine; returns only when the restart was refused.
void SystemReset(const char* text);
