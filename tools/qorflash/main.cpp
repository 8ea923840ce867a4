// qorflash: updates the platform's Qor firmware from an image file.
#include "tools/qorflash/fw_update_lcl.h"

int main(int argc, char** argv) { progExit(QorflashRun(argc, argv)); }
