// The library's adapter modules, 0 to 9, as one table.
#pragma once

// Installs the table (_OxlInstallModuleTable): module dispatch then reaches
// modules 0 to 9, and a virtual-function location's record comes from its
// module. A program that opens adapters calls this once when it starts the
// library, before or after OxlInitializeOs; without it no module supports
// any device. The lower layers never name the table, so this call is what
// brings the modules into a program.
void OxlInstallAdapterModules();
