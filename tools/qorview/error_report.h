// The standard error line of the information tool's data layer: "\nError N: "
// and the code's catalogue text, both as error messages.
#pragma once

void ReportStandardError(unsigned code);
