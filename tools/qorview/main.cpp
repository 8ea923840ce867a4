// qorview entry. For now it reports what the host-interface client can see:
// the driver's version and which firmware clients accept a connection.
#include <cstdio>

#include "tools/common/kelto_linux.h"

namespace {

struct ClientRow {
  KeltoClientNumber number;
  const char* name;
};

constexpr ClientRow kClients[] = {
    {KELTO_OSTRA_CLIENT, "manageability"}, {KELTO_FWU_CLIENT, "firmware update"},
    {KELTO_REKEY_CLIENT, "re-key and group id"}, {KELTO_NFC_CLIENT, "NFC"},
    {KELTO_DRAVO_CLIENT, "firmware kernel"}, {KELTO_KEYBOX_CLIENT, "keybox"},
    {KELTO_TOUCH_CLIENT, "touch controller"},
};

}  // namespace

int main() {
  KELTO_DRIVER_VERSION version{};
  if (GetKeltoVersion(&version) == 0) {
    std::printf("Host-interface driver version: %u.%u.%u.%u\n", version.Major, version.Minor, version.Hotfix,
                version.Build);
  } else {
    std::printf("Host-interface driver version: not available\n");
  }
  for (const ClientRow& row : kClients) {
    KELTO_CLIENT client;
    int status = KeltoConnectClient(GuidList[row.number], &client);
    if (status == 0) {
      std::printf("Firmware client %-20s connected, maximum message length %u\n", row.name, GetBufferSize(&client));
    } else {
      std::printf("Firmware client %-20s not connected (status %d)\n", row.name, status);
    }
    KeltoUninitialize(&client);
  }
  return 0;
}
