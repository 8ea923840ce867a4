// Module 0's rings on the simulator's ring engine: a gigabit function opened
// with the transmit/receive flag alone, started, both units on and its
// frames looped back, in the test's library mode.
#pragma once

#include <array>
#include <cstring>
#include <vector>

#include "oxl/adapters/module0/gxm_txrx.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_tx_buffers.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/ring_frames.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {

inline constexpr OXL_STATUS kNoMemory = OxlCodeValue(OXL_CODE_NO_MEMORY);
inline constexpr OXL_STATUS kUnavailable = OxlCodeValue(OXL_CODE_RESOURCE_UNAVAILABLE);
inline constexpr OXL_STATUS kTooLarge = OxlCodeValue(OXL_CODE_PACKET_TOO_LARGE);
inline constexpr OXL_STATUS kTimedOut = OxlCodeValue(OXL_CODE_TRANSMIT_TIMEOUT);
inline constexpr OXL_STATUS kNotSupported = OxlCodeValue(OXL_CODE_FEATURE_NOT_SUPPORTED);
inline constexpr OXL_STATUS kHeadWriteBackFailed = OxlCodeValue(OXL_CODE_HEAD_WRITEBACK_FAILED);

class RingsTest : public GxnModeTest {
 protected:
  // Opened with flag bit 31 and started; units on; frames looped back.
  OXL_ADAPTER_HANDLE startRings(const sim::GxnDevice& d, bool loop = true) {
    OXL_ADAPTER_HANDLE h = openGxn(d, GXM_INIT_TXRX);
    EXPECT_NE(h, nullptr);
    if (h == nullptr) return nullptr;
    EXPECT_EQ(OxlStartAdapter(h), 0u);
    EXPECT_EQ(OxlSetTransmitUnit(h, TRUE), 0u);
    EXPECT_EQ(OxlSetReceiveUnit(h, TRUE), 0u);
    if (loop) d.rings->loopback = [] { return true; };
    return h;
  }
  // One function of `type` on a library started in the test's mode, its
  // rings running: the handle, NULL when any step failed.
  OXL_ADAPTER_HANDLE startOne(unsigned type, sim::GxnDevice* device, bool loop = true) {
    *device = addGxn(gxnOf(type));
    if (startInMode() != 0u) {
      ADD_FAILURE() << "the library did not start";
      return nullptr;
    }
    return startRings(*device, loop);
  }
  static GXN_TX_CONTROL_STRUCT& tx(OXL_ADAPTER_HANDLE h, UINT32 q = 0) { return _OxlGxmInterface(h)->TxControl[q]; }
  static GXN_RX_CONTROL_STRUCT& rx(OXL_ADAPTER_HANDLE h, UINT32 q = 0) { return _OxlGxmInterface(h)->RxControl[q]; }
  // A received frame, its flags and status.
  struct Received {
    OXL_STATUS status;
    std::vector<UINT8> bytes;
    UINT32 flags;
  };
  static Received receive(OXL_ADAPTER_HANDLE h, UINT32 room = 2048) {
    Received r{0, std::vector<UINT8>(room), 0};
    UINT32 length = room;
    r.status = OxlReceiveDataOnQueue(h, 0, r.bytes.data(), &length, &r.flags);
    r.bytes.resize(r.status == 0 ? length : 0);
    return r;
  }
};

}  // namespace oxltest
