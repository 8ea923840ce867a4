// Module 3's queues on the simulator's ring engine: an adapter opened in
// driver mode, receive queue 0 and transmit queue 0 set up, both units on
// and MAC loopback set through the register path.
#pragma once

#include <array>
#include <cstring>
#include <vector>

#include "oxl/adapters/module3/zorbe_i.h"
#include "oxl/adapters/module3/zorbe_txrx.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_tx_buffers.h"
#include "oxl/os/oxl_memory.h"
#include "tests/oxl/adapters/ring_frames.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {

// Brings a simulated adapter up to the point where frames sent on queue 0 loop back to its own
// receive side, and gives tests a view of both ends of the rings. A test adds an adapter, passes
// it to startRings and uses the returned handle for everything after. The driver's own queue
// records can then be read or changed next to the descriptors in the machine's memory.
inline constexpr OXL_STATUS kNoMemory = OxlCodeValue(OXL_CODE_NO_MEMORY);
inline constexpr OXL_STATUS kUnavailable = OxlCodeValue(OXL_CODE_RESOURCE_UNAVAILABLE);
inline constexpr OXL_STATUS kTimedOut = OxlCodeValue(OXL_CODE_TRANSMIT_TIMEOUT);
inline constexpr OXL_STATUS kInvalidHandle = OxlCodeValue(OXL_CODE_INVALID_ADAPTER_HANDLE);
inline constexpr OXL_STATUS kHardwareFailure = OxlCodeValue(OXL_CODE_HARDWARE_FAILURE);
inline constexpr OXL_STATUS kHeadWriteBackFailed = OxlCodeValue(OXL_CODE_HEAD_WRITEBACK_FAILED);
inline constexpr OXL_STATUS kNotEnoughSpace = OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE);
inline constexpr UINT32 kDefault = 0xFFFFFFFF;
inline constexpr UINT32 kHlreg0 = 0x04240;
inline constexpr UINT32 kMacLoopback = 1u << 15;

// The receive queues' registers lie in two blocks: queue 63 is at 0x01FC0, but queue 64 starts
// again at 0x0C000.
inline UINT32 rxRing(UINT32 q) { return q < 64 ? 0x01000 + 0x40 * q : 0x0C000 + 0x40 * (q - 64); }
inline UINT32 txRing(UINT32 q) { return 0x06000 + 0x40 * q; }

class ZorbeRingsTest : public ZorbeModeTest {
 protected:
  sim::ZorbeAdapter addRevision(UINT16 id, UINT8 revision) {
    sim::ZorbeSetup s = setup(id);
    s.function.revision = revision;
    return addZorbe(s);
  }
  // Opened in driver mode on a started library, queue 0 each way running in
  // `type`, looped back: the handle, NULL when a step failed.
  OXL_ADAPTER_HANDLE startRings(const sim::ZorbeAdapter& a, OXL_DESCRIPTOR_TYPE type = OXL_DESC_LEGACY,
                                OXL_RESOURCE_METHOD method = OXL_RESOURCE_DEFAULT) {
    if (startInMode() != 0u) {
      // ASSERT macros need a function returning void, so the failure is recorded by hand before
      // returning null.
      ADD_FAILURE() << "the library did not start";
      return nullptr;
    }
    OXL_ADAPTER_HANDLE h = open(a, ZORBE_INIT_DRIVER);
    if (h == nullptr) {
      ADD_FAILURE() << "the adapter did not open";
      return nullptr;
    }
    // From here on a failed step fails the test but the handle is still returned; only a failed
    // start or open gives null.
    EXPECT_EQ(OxlSetResourceCalculationMethod(h, method, TRUE), 0u);
    EXPECT_EQ(OxlSetTxDescriptorType(h, type), 0u);
    EXPECT_EQ(OxlSetRxDescriptorType(h, type), 0u);
    EXPECT_EQ(OxlSetCurrentRxQueue(h, 0), 0u);
    EXPECT_EQ(OxlSetTransmitUnit(h, TRUE), 0u);
    EXPECT_EQ(OxlSetReceiveUnit(h, TRUE), 0u);
    UINT32 hlreg0 = 0;
    EXPECT_EQ(OxlReadMacRegister32(h, kHlreg0, &hlreg0), 0u);
    // Writing back the value just read with bit 15 added keeps the register's other settings.
    EXPECT_EQ(OxlWriteMacRegister32(h, kHlreg0, hlreg0 | kMacLoopback), 0u);
    return h;
  }
  // A reference into the live record: what a test writes here, the driver sees. The queue number
  // is not checked.
  static ZORBE_TX_CONTROL_STRUCT& tx(OXL_ADAPTER_HANDLE h, UINT32 q = 0) { return _OxlZorbeInterface(h)->TxControl[q]; }
  static ZORBE_RX_CONTROL_STRUCT& rx(OXL_ADAPTER_HANDLE h, UINT32 q = 0) { return _OxlZorbeInterface(h)->RxControl[q]; }

  struct Received {
    OXL_STATUS status;
    std::vector<UINT8> bytes;
    UINT32 flags;
  };
  static Received receive(OXL_ADAPTER_HANDLE h, UINT32 room = 2048) {
    Received r{0, std::vector<UINT8>(room), 0};
    UINT32 length = room;
    r.status = OxlReceiveDataOnQueue(h, 0, r.bytes.data(), &length, &r.flags);
    // The length goes in as the buffer's size and is read back as the frame's: with 2048 in and 60
    // back, 60 bytes remain. On failure the vector is emptied, so no filler bytes pass for data.
    r.bytes.resize(r.status == 0 ? length : 0);
    return r;
  }
  // A descriptor as it lies in DMA memory.
  std::array<UINT32, 4> inMemory(UINT64 physical) {
    std::array<UINT32, 4> v{};
    machine.memory().readBytes(physical, v.data(), sizeof v);
    return v;
  }
  // Replaces all 16 bytes, so to change one word, read the descriptor with inMemory first and
  // write it back whole.
  void putInMemory(UINT64 physical, const std::array<UINT32, 4>& v) {
    machine.memory().writeBytes(physical, v.data(), sizeof v);
  }
};

}  // namespace oxltest
