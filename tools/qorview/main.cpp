// qorview: reports the configuration of the platform's Qor firmware.
#include "tools/qorview/qorview.h"

int main(int argc, char** argv) { return QorviewMain(argc, argv); }
