// The function-table fill: which of module 0's operations (and of the
// library's) a slot gets for a MAC type, a mode word, the bus mode and the
// device id, what a refill keeps, the refills of the I/O mode, and the flash
// verifier each type with a flash answers through, before and after one.
#include <memory>
#include <vector>

#include "oxl/adapters/module0/gxm_flash.h"
#include "oxl/adapters/module0/gxm_flash_access.h"
#include "oxl/adapters/module0/gxm_fill.h"
#include "oxl/adapters/module0/gxm_link.h"
#include "oxl/device/oxl_flash_writers.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_parallel_flash.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

// A record as the open hands it to the fill: a MAC type, an id, a bus mode.
std::unique_ptr<OXL_ADAPTER_STRUCTURE> recordOf(OXL_MAC_TYPE type, UINT16 device = GxnDeviceId(gxn_qeba, 0),
                                                BOOLEAN pciX = FALSE) {
  // make_unique value-initialises the record, so a plain structure starts with empty slots. A null
  // expected later means the fill left the slot empty or cleared it. No device stands behind the
  // record, so the tests compare pointers and call none of them.
  auto record = std::make_unique<OXL_ADAPTER_STRUCTURE>();
  record->OxlMacType = type;
  record->VendorInfo.Device = device;
  record->IsPciXMode = pciX;
  return record;
}

// Each case fills a bare record and compares the chosen functions by address. A null in the table
// is a real expectation: the slot must be empty for that type.
TEST(Fill, SlotsFollowTypeModeBusAndDeviceId) {
  using T = OXL_NDI_FUNCTION_TABLE;
  struct Case {
    const char* what;
    OXL_MAC_TYPE type;
    // As the cases use it, 1 asks for the configuration window, 2 for registers through ports and
    // 8 for flash through ports. The bits combine, so 2 | 8 moves both to ports.
    UINT32 mode;
    BOOLEAN pciX;
    UINT16 device;
    OXL_STATUS (*read)(OXL_ADAPTER_HANDLE, OXL_REGISTER, UINT32*);
    BOOLEAN (*csr)(OXL_ADAPTER_HANDLE);
    OXL_STATUS (*flash)(OXL_ADAPTER_HANDLE, UINT32, UINT32*);
    OXL_STATUS (*mphy)(OXL_ADAPTER_HANDLE, OXL_REGISTER, UINT32*);
    // Chosen by device id rather than type: types 63 and 20 both get the VF reset when given a VF
    // id.
    OXL_STATUS (*reset)(OXL_ADAPTER_HANDLE);
    OXL_STATUS (*msix)(OXL_ADAPTER_HANDLE, UINT32*, OXL_PHYSICAL_ADDRESS*, UINT32*, UINT32*, BOOLEAN*);
  };
  const UINT16 qeba = GxnDeviceId(gxn_qeba, 0);
  // The window is honoured for types 54 and 64, while type 20 falls back to plain memory access.
  // Ports need no such support, as type 1 shows. Type 6 appears twice because PCI-X alone moves
  // its flash reads to the ports.
  const Case cases[] = {
      {"window asked of a type without one", 20, 1, FALSE, qeba, OxlGxmReadMacRegister32, nullptr, OxlMemReadFlash32,
       nullptr, OxlGxmResetAdapter, nullptr},
      {"window on 64", 64, 1, FALSE, qeba, _OxlGenericReadMacRegister32Pci, _OxlGxmIsPciCsrSupported,
       OxlMemReadFlash32, nullptr, OxlGxmResetAdapter, _OxlGenericGetMsiXCapabilities},
      {"window on 54", 54, 1, FALSE, qeba, _OxlGenericReadMacRegister32Pci, _OxlGxmIsPciCsrSupported,
       _OxlWexaReadFlash32, nullptr, OxlGxmResetAdapter, nullptr},
      {"ports on any type", 1, 2, FALSE, qeba, OxlGxmReadMacRegisterIo32, nullptr, OxlMemReadFlash32, nullptr,
       OxlGxmResetAdapter, nullptr},
      {"ports with flash through ports", 60, 2 | 8, FALSE, qeba, OxlGxmReadMacRegisterIo32, nullptr,
       OxlGxmReadFlashIo32, nullptr, OxlGxmResetAdapter, _OxlGenericGetMsiXCapabilities},
      {"type 6 on PCI", 6, 0, FALSE, qeba, OxlGxmReadMacRegister32, nullptr, OxlMemReadFlash32, nullptr,
       OxlGxmResetAdapter, nullptr},
      {"type 6 on PCI-X: flash through ports", 6, 0, TRUE, qeba, OxlGxmReadMacRegister32, nullptr,
       OxlGxmReadFlashIo32, nullptr, OxlGxmResetAdapter, nullptr},
      {"chipset flash is its own", 50, 0, FALSE, qeba, OxlGxmReadMacRegister32, nullptr, _OxlWexaReadFlash32,
       nullptr, OxlGxmResetAdapter, nullptr},
      {"flash-less with an mPHY", 67, 0, FALSE, qeba, OxlGxmReadMacRegister32, nullptr, nullptr,
       OxlGxmReadMphyRegister32, OxlGxmResetAdapter, _OxlGenericGetMsiXCapabilities},
      {"type 31 has MSI-X", 31, 0, FALSE, qeba, OxlGxmReadMacRegister32, nullptr, OxlMemReadFlash32, nullptr,
       OxlGxmResetAdapter, _OxlGenericGetMsiXCapabilities},
      {"a VF id resets its own way", 63, 0, FALSE, GXN_VF_DEVICE_IDS[0], OxlGxmReadMacRegister32, nullptr,
       OxlMemReadFlash32, nullptr, _OxlGxmVfResetAdapter, _OxlGenericGetMsiXCapabilities},
      {"whatever its type", 20, 0, FALSE, GXN_VF_DEVICE_IDS[3], OxlGxmReadMacRegister32, nullptr, OxlMemReadFlash32,
       nullptr, _OxlGxmVfResetAdapter, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new record for each case, so a pointer left by the previous fill cannot stand in for one
    // this fill forgot to write.
    auto record = recordOf(c.type, c.device, c.pciX);
    _OxlGxmInitAdapterFunctions(record.get(), c.mode);
    const T& t = record->NdiFunctions;
    EXPECT_EQ(t.OxlFuncReadMacRegister32, c.read);
    EXPECT_EQ(t.OxlFuncIsPciCsrSupported, c.csr);
    EXPECT_EQ(t.OxlFuncReadFlash32, c.flash);
    EXPECT_EQ(t.OxlFuncReadMphyRegister32, c.mphy);
    EXPECT_EQ(t.OxlFuncResetAdapter, c.reset);
    EXPECT_EQ(t.OxlFuncGetMsiXCapabilities, c.msix);
    // Every type gets the lifecycle, the PHY access and the fill itself.
    EXPECT_EQ(t.OxlFuncInitializeAdapter, OxlGxmInitializeAdapter);
    EXPECT_EQ(t.OxlFuncStartAdapter, OxlGxmStartAdapter);
    EXPECT_EQ(t.OxlFuncReadPhyRegister16, OxlGxmReadPhyRegister16);
    EXPECT_EQ(t.OxlFuncInitializeAdapterFunctions, _OxlGxmInitAdapterFunctions);
    // MSI starts at type 20, so types 1 and 6 have an empty slot. MSI-X is narrower: types 20, 50
    // and 54 have MSI without it.
    EXPECT_EQ(t.OxlFuncGetMsiCapabilities, c.type >= 20 ? _OxlGenericGetMsiCapabilities : nullptr);
  }
}

OXL_STATUS placedByOthers(OXL_ADAPTER_HANDLE, UINT8, UINT8, UINT8*) { return 0x5A; }
OXL_STATUS mphyOfOthers(OXL_ADAPTER_HANDLE, OXL_REGISTER, UINT32*) { return 0x5A; }
OXL_STATUS readOfOthers(OXL_ADAPTER_HANDLE, OXL_REGISTER, UINT16*) { return 0x5A; }

// A refill runs over a table already in use, so each slot needs one of two treatments. A slot no
// row names must keep what others installed, while one that does not apply to this type must be
// emptied, or a stale function would stay callable.
TEST(Fill, ARefillKeepsSlotsItDoesNotNameAndClearsTheOnesItEmpties) {
  auto record = recordOf(60);
  OXL_NDI_FUNCTION_TABLE& t = record->NdiFunctions;
  t.OxlFuncReadI2CByte = placedByOthers;      // no row names it
  t.OxlFuncReadMphyRegister32 = mphyOfOthers;  // type 67's, empty otherwise
  t.OxlFuncReadMacRegister16 = readOfOthers;   // always written empty
  _OxlGxmInitAdapterFunctions(record.get(), 0);
  EXPECT_EQ(t.OxlFuncReadI2CByte, placedByOthers);
  EXPECT_EQ(t.OxlFuncReadMphyRegister32, nullptr);
  EXPECT_EQ(t.OxlFuncReadMacRegister16, nullptr);
}

class IoModeRefill : public GxnModeTest {};

// Switches one open adapter through three mode pairs and checks that the register and flash slots
// move independently of each other.
TEST_P(IoModeRefill, SetIoModeRefillsTheRegisterAndFlashSlots) {
  sim::GxnOptions o = gxnOf(gxn_qeba);
  // Gives the simulated device an I/O BAR for the cases that ask for port access.
  o.ioBar = true;
  const sim::GxnDevice d = addGxn(o);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = openGxn(d);
  ASSERT_NE(handle, nullptr);
  // A reference into the adapter, not a copy, so each refill is visible through it.
  const OXL_NDI_FUNCTION_TABLE& t = handle->NdiFunctions;
  struct Case {
    OXL_IO_MODE registers;
    OXL_IO_MODE flash;
    OXL_STATUS (*read)(OXL_ADAPTER_HANDLE, OXL_REGISTER, UINT32*);
    OXL_STATUS (*flashRead)(OXL_ADAPTER_HANDLE, UINT32, UINT32*);
  };
  // The order matters because the cases share one handle. The automatic case follows the one with
  // registers on ports, so it passes only if the register slot is actually set back to memory
  // access.
  const Case cases[] = {
      {OXL_IO_MODE_MEMORY, OXL_IO_MODE_PORT, OxlGxmReadMacRegister32, OxlGxmReadFlashIo32},  // mode 0x8
      {OXL_IO_MODE_PORT, OXL_IO_MODE_MEMORY, OxlGxmReadMacRegisterIo32, OxlMemReadFlash32},  // mode 0x6
      {OXL_IO_MODE_AUTO, OXL_IO_MODE_AUTO, OxlGxmReadMacRegister32, OxlMemReadFlash32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OxlSetIoMode(handle, c.registers, c.flash), 0u);
    EXPECT_EQ(t.OxlFuncReadMacRegister32, c.read);
    EXPECT_EQ(t.OxlFuncReadFlash32, c.flashRead);
    // InitFlags still reads 0 after each switch, so the chosen mode is not recorded there.
    EXPECT_EQ(handle->InitFlags, 0u);
  }
}

// A TEST_P body runs only through an instantiation, and this one supplies the parameters the suite
// runs under.
INSTANTIATE_TEST_SUITE_P(Modes, IoModeRefill, GXN_DRIVER_AND_DRIVERLESS);

// The flash on FLA of types 20, 60, 64 and 65 is verified through the slot,
// as opened and after the I/O mode refills the table: a matching image
// passes, a changed byte is named.
class VerifyFlashSlot : public GxnSideBySideTest {};

// The four devices are opened together, each with the same flash part. Each is verified twice, so
// a refill that dropped or replaced the verifier would be caught for the type concerned.
TEST_F(VerifyFlashSlot, EveryTypeWithAFlashVerifiesThroughTheSlotBeforeAndAfterARefill) {
  const unsigned types[] = {gxn_qoma, gxn_qeba, gxn_qebc, gxn_qebd};
  std::vector<sim::GxnOptions> options;
  for (const unsigned type : types) {
    sim::GxnOptions o = gxnOf(type);
    o.msixVectors = 4;  // the third memory BAR the server types' flash detection asks for
    o.cardFlash.part = w25q();
    options.push_back(o);
  }
  const std::vector<OXL_ADAPTER_HANDLE> handles = openEach(options, GXM_INIT_FLASH | GXM_INIT_NVM);
  for (size_t i = 0; i < std::size(types); ++i) {
    SCOPED_TRACE(types[i]);
    OXL_ADAPTER_HANDLE h = handles[i];
    ASSERT_NE(h, nullptr);
    // A reference to the chip's own contents, so the loop below programs the flash directly
    // without going through the library's writers.
    std::vector<uint8_t>& bytes = devices[i].cardFlash->chip()->contents;
    // Since 7 is odd, 256 bytes in a row all differ, and adding i gives each device its own
    // pattern. Byte 0x123 on the first device is 291 * 7 = 2037, stored as 0xF5.
    for (size_t b = 0; b < 0x200; ++b) bytes[b] = static_cast<uint8_t>(b * 7 + i);
    // Copied out of the chip, so the expected image stays fixed whatever happens to the contents
    // afterwards.
    const std::vector<UINT8> image(bytes.begin(), bytes.begin() + 0x200);
    // The pass as opened has to come first, because the refill changes the same handle and is not
    // undone.
    for (const bool refilled : {false, true}) {
      SCOPED_TRACE(refilled ? "refilled" : "as opened");
      if (refilled) {
        ASSERT_EQ(OxlSetIoMode(h, OXL_IO_MODE_MEMORY, OXL_IO_MODE_MEMORY), 0u);
      }
      // Checked on both passes, so the verification below is known to start from the same slot
      // function before and after the refill.
      EXPECT_EQ(h->NdiFunctions.OxlFuncVerifyFlash, _OxlVerifyFlash);
      // Offset 0x123 is 291, inside the 512-byte image and away from its edges, which makes it a
      // usable place for the changed byte.
      expectFlashVerifies(h, image, 0x123);
    }
  }
}

}  // namespace
}  // namespace oxltest
