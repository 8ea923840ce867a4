// What the update tool asks of the operating system beyond the firmware.
#pragma once

// Prints text to standard error (no newline is added), flushes the file
// systems and restarts the machine. Returns only when the restart did not
// happen: the system's error number when it was refused, else 0.
int SystemReset(const char* text);
