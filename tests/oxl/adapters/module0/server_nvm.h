// The server family's EEPROM in module 0's tests: a function opened on the
// NVM image it is given, and the images.
#pragma once

#include <utility>
#include <vector>

#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {

// An image of distinct words whose first 64 sum to 0xBABA (or miss it by
// one), with `set` written first.
inline std::vector<uint16_t> nvmImageOf(uint32_t words, const std::vector<std::pair<uint16_t, uint16_t>>& set = {},
                                        bool checksumOk = true) {
  std::vector<uint16_t> w(words);
  for (uint32_t i = 0; i < words; ++i) w[i] = static_cast<uint16_t>(i * 0x0301 + 0x11);
  for (auto [at, value] : set) w[at] = value;
  uint16_t sum = 0;
  for (uint32_t i = 0; i < 0x3F; ++i) sum = static_cast<uint16_t>(sum + w[i]);
  w[0x3F] = static_cast<uint16_t>(0xBABA - sum + (checksumOk ? 0 : 1));
  return w;
}

// A 1024-word image whose words 0x00-0x3E sum to `sum`, word 0x3F `stored`.
inline std::vector<uint16_t> nvmSummingTo(uint16_t sum, uint16_t stored) {
  std::vector<uint16_t> w = nvmImageOf(1024);
  uint16_t s = 0;
  for (uint16_t i = 0; i < 0x3E; ++i) s = static_cast<uint16_t>(s + w[i]);
  w[0x3E] = static_cast<uint16_t>(sum - s);
  w[0x3F] = stored;
  return w;
}

class ServerNvmTest : public GxnTest {
 protected:
  // The test's n-th function, of `type`, on `image`; the first starts the
  // library driverless.
  OXL_ADAPTER_HANDLE openOn(size_t n, unsigned type, std::vector<uint16_t> image, UINT32 flags = GXM_INIT_NVM,
                            sim::GxnServerOptions server = {}) {
    sim::GxnOptions o = gxnAt(n, type);
    o.server = std::move(server);
    o.server.nvm = std::move(image);
    d = addGxn(o);
    if (n == 0) {
      EXPECT_EQ(startIn(Mode::Driverless), 0u);
    }
    OXL_ADAPTER_HANDLE handle = openGxn(d, flags);
    EXPECT_NE(handle, nullptr);
    return handle;
  }
  static sim::GxnServerOptions partOf(uint32_t words) {
    sim::GxnServerOptions server;
    server.eepromWords = words;
    return server;
  }
  std::vector<uint16_t>& store() { return d.server->nvm(); }
  sim::GxnDevice d;
};

}  // namespace oxltest
