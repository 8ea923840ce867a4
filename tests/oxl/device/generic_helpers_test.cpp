// The helpers the families share: descriptor hand-over, registers through the
// configuration window, small register and configuration readers, the MSI and
// MSI-X capabilities, paged PHY access and the offload defaults.
#include <cstring>

#include "oxl/device/oxl_descriptors.h"
#include "oxl/device/oxl_feature_records.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "sim/models/pcie.h"
#include "sim/models/register_window.h"
#include "tests/oxl/device/nic_fixture.h"

namespace oxltest {
namespace {

// Runs the shared _Oxl helpers against a simulated machine and checks their results together with
// the traffic they cause in memory, registers and configuration space. Most tests prepare
// registers or capabilities, start with or without a driver, open an adapter into the fixture's
// handle, call the helpers and close it again. The order matters: the module's fill callback sets
// slots and record fields during the open, and the helpers read them later. Where a helper ends in
// a module slot, a recorder stands there and its last call shows the arguments that arrived.
constexpr OXL_REGISTER kCsr = 0x5800;

class Helpers : public NicTest {
 protected:
  // The extra fill runs after the recorders are placed, so it can replace one of them or set other
  // record fields. It may be left empty, hence the test before the call. Slots and callback are
  // captured by value because the module runs the lambda later.
  OXL_ADAPTER_HANDLE openWith(std::vector<UINT32> slots, std::function<void(OXL_ADAPTER_STRUCTURE&)> fill = {}) {
    return openNic([slots, fill](OXL_ADAPTER_STRUCTURE& record) {
      for (UINT32 slot : slots) fillSlot(record.NdiFunctions, slot);
      if (fill) fill(record);
    });
  }
};

// A descriptor pattern: dword i holds 0x11111111 * (i + 1).
OXL_DESCRIPTOR pattern() {
  // A different value in each dword shows which part of a descriptor was copied: dword 0 is
  // 0x11111111 and dword 7 is 0x88888888.
  OXL_DESCRIPTOR d{};
  UINT32 dwords[8];
  for (UINT32 i = 0; i < 8; ++i) dwords[i] = 0x11111111u * (i + 1);
  std::memcpy(&d, dwords, sizeof d);
  return d;
}

TEST_F(Helpers, DescriptorsAreCopiedWhereDeviceMemoryIsNotMapped) {
  ASSERT_EQ(startWithDriver(), 0u);
  ASSERT_NE(openNic(), nullptr);
  OXL_PHYSICAL_ADDRESS physical = 0;
  auto* ring = static_cast<OXL_DESCRIPTOR*>(OxlAllocateDeviceDmaMemory(handle, 64, 64, &physical));
  ASSERT_NE(ring, nullptr);
  // The simulator's own view of the ring's bytes, which lets the test set and inspect them without
  // going through the helpers.
  UINT8* bytes = machine.memory().ram(physical, 64);
  OXL_DESCRIPTOR source = pattern();
  std::memcpy(bytes, &source, sizeof source);

  OXL_DESCRIPTOR local{};
  // Without a process mapping even a mapped descriptor is copied; 16 bytes for
  // the 16-byte types, 32 for the others.
  EXPECT_EQ(_OxlFetchGenericDescriptor(ring, &local, OXL_GENERIC_DESC_ALL_DWORDS, TRUE), &local);
  // A 16-byte type stops after dword 3, so PartThree keeps the zero that local started with.
  EXPECT_EQ(std::memcmp(&local, &source, 16), 0);
  EXPECT_EQ(local.Desc32Bytes.PartThree.QuadWord, 0u);
  EXPECT_EQ(_OxlFetchGenericDescriptor(ring, &local, OXL_GENERIC_DESC_ALL_32BYTE_DWORDS, FALSE), &local);
  EXPECT_EQ(local.Desc32Bytes.PartFour.HighDword, 0x88888888u);

  // One change in each half of the 32 bytes: the return with a 16-byte type must carry back the
  // first and leave the second behind.
  local.Desc16Bytes.HighPart.QuadWord = 0x0123456789ABCDEF;
  local.Desc32Bytes.PartFour.LowDword = 0xFEEDFACE;
  _OxlReturnGenericDescriptor(ring, &local, OXL_GENERIC_DESC_LOWPART_AS_DWORDS_HIGHPART_AS_QUADWORD, TRUE);
  OXL_DESCRIPTOR back{};
  std::memcpy(&back, bytes, sizeof back);
  EXPECT_EQ(back.Desc16Bytes.HighPart.QuadWord, 0x0123456789ABCDEFu);
  EXPECT_EQ(back.Desc32Bytes.PartFour.LowDword, 0x77777777u);  // 16 bytes only went back
  EXPECT_EQ(_OxlSwapGenericDescriptor(&local, OXL_GENERIC_DESC_ALL_QUADWORDS), &local);
  // Has to come before closeNic, because freeing needs the open handle.
  OxlFreeDeviceDmaMemory(handle, ring);
  closeNic();
}

TEST_F(Helpers, AMappedDescriptorIsWorkedOnInPlace) {
  ASSERT_EQ(startDirectWithDriver(), 0u);
  // Taken straight from the simulated memory, since this test opens no adapter that could allocate
  // it.
  uint64_t physical = machine.memory().allocateDma(0x1000, 0x1000);
  ASSERT_NE(physical, 0u);
  void* mapped = nullptr;
  UINT32 length = 0x1000;
  ASSERT_EQ(OxlMmapAddress(&mapped, physical, &length), 0u);
  auto* device = static_cast<OXL_DESCRIPTOR*>(mapped);
  OXL_DESCRIPTOR source = pattern();
  std::memcpy(machine.memory().ram(physical, 32), &source, 32);

  OXL_DESCRIPTOR local{};
  // The result is the device pointer itself and local stays empty, so a caller must go on with the
  // returned pointer and not with the local copy it passed in.
  EXPECT_EQ(_OxlFetchGenericDescriptor(device, &local, OXL_GENERIC_DESC_ALL_QUADWORDS, TRUE), device);
  EXPECT_EQ(local.Desc16Bytes.LowPart.QuadWord, 0u);  // nothing copied
  // Not mapped: copied even though the process could map it.
  EXPECT_EQ(_OxlFetchGenericDescriptor(device, &local, OXL_GENERIC_DESC_ALL_QUADWORDS, FALSE), &local);
  EXPECT_EQ(local.Desc16Bytes.LowPart.LowDword, 0x11111111u);
  local.Desc16Bytes.LowPart.LowDword = 0xABCDEF01;
  _OxlReturnGenericDescriptor(device, &local, OXL_GENERIC_DESC_ALL_QUADWORDS, TRUE);  // in place: nothing to do
  // Still the lowest byte of 0x11111111, so the change made in local has not reached memory.
  EXPECT_EQ(machine.memory().ram(physical, 4)[0], 0x11);
  _OxlReturnGenericDescriptor(device, &local, OXL_GENERIC_DESC_ALL_QUADWORDS, FALSE);
  // Memory is little-endian: 0xABCDEF01 starts with the byte 0x01.
  EXPECT_EQ(machine.memory().ram(physical, 4)[0], 0x01);
  OxlUnmapAddress(mapped, physical, 0x1000);
}

TEST_F(Helpers, DescriptorsPrintTheirDwords) {
  ASSERT_EQ(startDriverless(), 0u);
  OxlEnableDebugPrint(OXL_DEBUG_DESCRIPTOR);
  OXL_DESCRIPTOR d = pattern();
  // The first type prints as a 16-byte descriptor, the second as a 32-byte one, where the first
  // part is labelled PartOne instead of LowPart.
  _OxlDebugPrintDescriptor(&d, OXL_GENERIC_DESC_LOWPART_AS_QUADWORD_HIGHPART_AS_DWORDS);
  _OxlDebugPrintDescriptor(&d, OXL_GENERIC_DESC_PARTFOUR_32BYTE_AS_QUADWORD_OTHER_AS_DWORDS);
  const std::string log = driverLog();
  EXPECT_NE(log.find(" LowPart.LowDword:\t11111111 LowPart.HighDword:\t22222222"), std::string::npos);
  EXPECT_NE(log.find(" HighPart.LowDword:\t33333333 HighPart.HighDword:\t44444444"), std::string::npos);
  EXPECT_NE(log.find(" PartOne.LowDword:\t11111111 LowPart.HighDword:\t22222222"), std::string::npos);
  EXPECT_NE(log.find(" PartFour.LowDword:\t77777777 PartFour.HighDword:\t88888888"), std::string::npos);
  // One label each for the low and the high dword of PartThree.
  EXPECT_EQ(occurrences(log, "PartThree"), 2u);  // the 32-byte form only
}

TEST_F(Helpers, RegistersGoThroughTheConfigurationWindow) {
  registers.define(kCsr, {0x1234});
  auto& window = machine.own(std::make_shared<sim::RegisterWindow>(machine, *machine.pci(portAddress(0)), registers,
                                                                     kWindowAddress, kWindowData, kWindowEnable));
  ASSERT_EQ(startWithDriver(), 0u);
  // The helpers find the window through these three record fields, so the module must set them, as
  // it would for a real card.
  ASSERT_NE(openNic([](OXL_ADAPTER_STRUCTURE& r) {
              r.PciCsrIoInfo.PciIoAddrOffset = kWindowAddress;
              r.PciCsrIoInfo.PciIoDataOffset = kWindowData;
              r.PciCsrIoInfo.PciIoAddrEnMask = kWindowEnable;
            }),
            nullptr);
  UINT32 value = 0;
  EXPECT_EQ(_OxlGenericReadMacRegister32Pci(handle, kCsr, &value), 0u);
  EXPECT_EQ(value, 0x1234u);
  EXPECT_EQ(_OxlGenericWriteMacRegister32Pci(handle, kCsr, 0xCAFE), 0u);
  EXPECT_EQ(registers.value(kCsr), 0xCAFEu);
  // One access takes three steps: set the address, move the data, close the window. The log proves
  // the order as well as the result.
  EXPECT_EQ(window.log, (std::vector<std::string>{"a 0x5800", "r 0x5800 = 0x1234", "c", "a 0x5800",
                                                   "w 0x5800 = 0xcafe", "c"}));
  EXPECT_FALSE(window.enabled());

  // A window that is not set up touches no configuration register.
  for (UINT32* field : {&handle->PciCsrIoInfo.PciIoAddrOffset, &handle->PciCsrIoInfo.PciIoDataOffset,
                        &handle->PciCsrIoInfo.PciIoAddrEnMask}) {
    // Each field is cleared by itself while the other two stay valid, then put back, so each one
    // alone must be enough to stop the access.
    const UINT32 kept = *field;
    *field = 0;
    // Drops the entries of earlier accesses, otherwise the emptiness check below would fail.
    window.log.clear();
    EXPECT_EQ(_OxlGenericReadMacRegister32Pci(handle, kCsr, &value), 1u);
    EXPECT_EQ(_OxlGenericWriteMacRegister32Pci(handle, kCsr, 1), 1u);
    EXPECT_TRUE(window.log.empty());
    *field = kept;
  }
  // The window is complete again here, so the refusal is due to the null output.
  EXPECT_EQ(_OxlGenericReadMacRegister32Pci(handle, kCsr, nullptr), 1u);
  closeNic();
}

// A data cycle the configuration space refuses still closes the window: the
// register stays out of reach until the next access opens it again.
TEST_F(Helpers, AFailedDataCycleClosesTheWindow) {
  registers.define(kCsr, {0x1234});
  auto& window = machine.own(std::make_shared<sim::RegisterWindow>(machine, *machine.pci(portAddress(0)), registers,
                                                                     kWindowAddress, kWindowData, kWindowEnable));
  ASSERT_EQ(startWithDriver(), 0u);
  ASSERT_NE(openNic([](OXL_ADAPTER_STRUCTURE& r) {
              r.PciCsrIoInfo.PciIoAddrOffset = kWindowAddress;
              r.PciCsrIoInfo.PciIoDataOffset = kWindowData;
              r.PciCsrIoInfo.PciIoAddrEnMask = kWindowEnable;
            }),
            nullptr);
  // The fault is given as a dword index, the window as a byte offset, hence the division by 4.
  driver.faults.refuseConfigDword = kWindowData / 4;
  UINT32 value = 0x77;
  EXPECT_NE(_OxlGenericReadMacRegister32Pci(handle, kCsr, &value), 0u);
  EXPECT_FALSE(window.enabled());
  EXPECT_NE(_OxlGenericWriteMacRegister32Pci(handle, kCsr, 0xCAFE), 0u);
  EXPECT_FALSE(window.enabled());
  EXPECT_EQ(registers.value(kCsr), 0x1234u);
  // Neither access has a data entry, yet both have a close after the address. Leaving at the first
  // error would lose the "c" entries and keep the window enabled.
  EXPECT_EQ(window.log, (std::vector<std::string>{"a 0x5800", "c", "a 0x5800", "c"}));
  closeNic();
}

TEST_F(Helpers, SmallReadersAnswerZeroForWhatCannotBeRead) {
  registers.define(0x100, {0x89ABCDEF});
  registers.define(0x104, {0x01234567});
  ASSERT_EQ(startWithDriver(), 0u);
  ASSERT_NE(openNic(), nullptr);
  EXPECT_EQ(_OxlReadMacReg(handle, 0x100), 0x89ABCDEFu);
  // The dword at the higher address is the upper half: 0x01234567 from 0x104, then 0x89ABCDEF from
  // 0x100.
  EXPECT_EQ(_OxlRead64BitMacReg(handle, 0x100), 0x0123456789ABCDEFull);
  // Zero is also a possible register value, so a caller cannot tell a failed read from a register
  // holding 0.
  EXPECT_EQ(_OxlReadMacReg(nullptr, 0x100), 0u);
  sim::PciFunction& card = *machine.pci(portAddress(0));
  // Words 0 and 2 of configuration space are the vendor and device IDs.
  EXPECT_EQ(_OxlReadPciExWord(handle, 0), 0x1AB4);
  EXPECT_EQ(_OxlReadPciExWord(handle, 2), card.deviceId());
  // The word would cover bytes 4095 and 4096, but the extended space ends at 4095.
  EXPECT_EQ(_OxlReadPciExWord(handle, 4095), 0u);  // runs past the space
  EXPECT_EQ(_OxlWritePciExWord(handle, 0xC8, 0xBEEF), 0u);
  EXPECT_EQ(card.read(0xC8, 2), 0xBEEFu);
  closeNic();
}

// A 64-bit counter latches its high half when the low half is read, so the
// halves must be read low first or the value tears across a carry.
TEST_F(Helpers, A64BitRegisterIsReadLowHalfFirst) {
  registers.define(0x200);
  registers.define(0x204);
  // One step before a carry: after the first read the counter is 0x200000000. Low half first gives
  // 0xFFFFFFFF and the latched 1, the value before the carry. High half first would find the latch
  // still at 0 and give 0x00000000FFFFFFFF.
  UINT64 counter = 0x00000001FFFFFFFFull;
  UINT32 latchedHigh = 0;
  registers.onRead(0x200, [&](UINT32) {
    latchedHigh = static_cast<UINT32>(counter >> 32);
    UINT32 low = static_cast<UINT32>(counter);
    ++counter;  // the counter runs on between the two reads
    return low;
  });
  registers.onRead(0x204, [&](UINT32) { return latchedHigh; });
  ASSERT_EQ(startWithDriver(), 0u);
  ASSERT_NE(openNic(), nullptr);
  EXPECT_EQ(_OxlRead64BitMacReg(handle, 0x200), 0x00000001FFFFFFFFull);
  // Reading the low half twice would latch a second, newer value, so one read of each half is part
  // of the rule.
  EXPECT_EQ(registers.reads(0x200), 1u);
  EXPECT_EQ(registers.reads(0x204), 1u);
  closeNic();
}

TEST_F(Helpers, MsiAndMsiXCapabilitiesComeFromConfigurationSpace) {
  sim::PciFunction& card = *machine.pci(portAddress(0));
  // 0x05 and 0x11 are the PCI capability IDs of MSI and MSI-X.
  sim::addCapability(card, 0x80, 0x05);
  sim::addCapability(card, 0x90, 0x11);
  // The dword at capability + 4 holds the table's place: the low three bits name the BAR, the
  // others the offset in it.
  card.set32(0x94, 0x2000 | 4);  // table at 0x2000 of BAR 4
  ASSERT_EQ(startWithDriver(), 0u);
  ASSERT_NE(openWith({194}), nullptr);
  UINT32 capability = 0;
  BOOLEAN present = FALSE;
  EXPECT_EQ(_OxlGenericGetMsiCapabilities(handle, &capability, &present), 0u);
  EXPECT_TRUE(present);
  EXPECT_EQ(capability, 0x80u);

  struct Case {
    UINT32 bar4, bar5;
    UINT64 tableBar;
  };
  // The BAR comes back with its flag bits: 0x1F7100004 is BAR 5 shifted up by 32 bits over
  // 0xF7100004, with the 4 still in place. BAR 5 is 1 in each row, so a wrong join always shows up
  // as an extra 0x100000000.
  const Case cases[] = {
      {0xF7100004, 0x00000001, 0x1F7100004ull},  // a 64-bit memory BAR takes BAR 5 as its upper half
      {0xF7100000, 0x00000001, 0xF7100000ull},   // a 32-bit one does not
      {0x0000E005, 0x00000001, 0x0000E005ull},   // nor an I/O BAR whose address has bit 2 set
      {0xF7100002, 0x00000001, 0xF7100002ull},   // nor the reserved type 01b
  };
  for (const Case& c : cases) {
    // Offsets 0x20 and 0x24 are BAR 4 and BAR 5. They change while the adapter is open, so the
    // helper must read them on each call and not keep them from the open.
    card.set32(0x20, c.bar4);
    card.set32(0x24, c.bar5);
    UINT32 mask = 0;
    OXL_PHYSICAL_ADDRESS bar = 0;
    UINT32 offset = 0;
    present = FALSE;
    EXPECT_EQ(_OxlGenericGetMsiXCapabilities(handle, &mask, &bar, &offset, &capability, &present), 0u);
    EXPECT_TRUE(present);
    EXPECT_EQ(bar, c.tableBar) << std::hex << c.bar4;
    EXPECT_EQ(offset, 0x2000u);
    EXPECT_EQ(capability, 0x90u);
    // The mask does not come from configuration space; the helper asks slot 194 for it.
    EXPECT_EQ(mask, slotAnswer(194));
  }
  closeNic();

  // The other port has neither.
  cardModule().fill = [](OXL_ADAPTER_STRUCTURE& r) { useRegisterSlots(r.NdiFunctions); };
  OXL_ADAPTER_HANDLE other = open(1);
  ASSERT_NE(other, nullptr);
  // The outputs start nonzero to show that they are cleared. A missing capability is no error: the
  // status stays 0 and present tells the caller.
  UINT32 mask = 7;
  OXL_PHYSICAL_ADDRESS bar = 7;
  UINT32 offset = 7;
  present = TRUE;
  EXPECT_EQ(_OxlGenericGetMsiXCapabilities(other, &mask, &bar, &offset, &capability, &present), 0u);
  EXPECT_FALSE(present);
  EXPECT_EQ(mask + bar + offset + capability, 0u);
  EXPECT_EQ(_OxlGenericGetMsiCapabilities(other, &capability, &present), 0u);
  EXPECT_FALSE(present);
  EXPECT_EQ(_OxlGenericGetMsiCapabilities(other, nullptr, &present), 1u);
  EXPECT_EQ(OxlReleaseAdapter(other), 0u);
}

TEST_F(Helpers, PagedPhyAccessFoldsThePageIntoTheRegister) {
  ASSERT_EQ(startDriverless(), 0u);
  ASSERT_NE(openWith({26, 28}), nullptr);
  UINT16 value = 0;
  // The register is cut to five bits and the page goes above it: 0x31 & 0x1F = 0x11, 2 << 5 =
  // 0x40, together 0x51. Uncut, bit 5 of the register would spill into the page and give 0x71.
  EXPECT_EQ(_OxlGenericReadPhyRegister16Ex(handle, 2, 0x31, &value), slotAnswer(26));
  // Argument 0 is the handle, so the folded register is argument 1.
  EXPECT_EQ(lastCallOf(26)->arguments[1], 0x51u);
  EXPECT_EQ(_OxlGenericWritePhyRegister16Ex(handle, 0x800, 0x1F, 0xAAAA), slotAnswer(28));
  // 0x800 << 5 = 0x10000, which has no bit in the low 16, so just the register remains.
  EXPECT_EQ(lastCallOf(28)->arguments[1], 0x1Fu);  // page 0x800 << 5 leaves 16 bits
  EXPECT_EQ(lastCallOf(28)->arguments[2], 0xAAAAu);
  closeNic();
}

TEST_F(Helpers, TheIpSecDefaultsInstallTheTestKeyOnlyWhenAllowed) {
  ASSERT_EQ(startDriverless(), 0u);
  ASSERT_NE(openWith({197}), nullptr);
  // Slot 197 gives the number of security associations, which sizes the range checked further
  // down.
  setSlotAnswer(197, 4);
  _OxlSetupTsoDefaults(handle);
  EXPECT_EQ(handle->TsoInfo.Mss, 560u);

  EXPECT_EQ(_OxlSetupIpSecDefaults(handle), 0u);
  // A reference into the record, so the checks after the second setup see its new state.
  const OXL_IPSEC_INFO& ipsec = handle->IpSecInfo;
  ASSERT_NE(ipsec.SaInfo, nullptr);
  EXPECT_EQ(ipsec.NoOfSaToInit, 1);
  EXPECT_FALSE(ipsec.EnableTxIpSec);  // no traffic on an empty key
  EXPECT_FALSE(ipsec.EnableRxIpSec);
  EXPECT_EQ(ipsec.SaInfo[0].Key[0], 0u);
  EXPECT_EQ(ipsec.SaInfo[0].IpAddress[3], 0xFFFFFFFFu);
  EXPECT_EQ(ipsec.SaInfo[0].SpiValue, 1u);

  // The switch takes no handle and so is not tied to this adapter. It has an effect at the next
  // setup, which is why the defaults are set up again.
  OxlAllowIpSecTestKey(TRUE);
  EXPECT_EQ(_OxlSetupIpSecDefaults(handle), 0u);
  EXPECT_TRUE(ipsec.EnableTxIpSec);
  EXPECT_EQ(std::memcmp(ipsec.SaInfo[0].Key, OxlIpSecTestKey.Key, 16), 0);
  EXPECT_EQ(ipsec.SaInfo[0].Salt, OxlIpSecTestKey.Salt);
  OxlAllowIpSecTestKey(FALSE);

  OXL_IPSEC_SA_INFO current{};
  EXPECT_EQ(_OxlGetCurrentIpSecSa(handle, &current), 0);
  EXPECT_EQ(current.SpiValue, 1u);
  // Valid indexes run from 0 to 3 with four associations. The refused 4 leaves the selection at 3,
  // as the next read shows.
  EXPECT_EQ(_OxlSetCurrentIpSecSa(handle, 3), 0u);
  EXPECT_EQ(_OxlSetCurrentIpSecSa(handle, 4), 1u);  // the adapter has four
  EXPECT_EQ(_OxlGetCurrentIpSecSa(handle, &current), 3);
  // Setup gave SPI 1 to the first association alone; entry 3 was never initialised.
  EXPECT_EQ(current.SpiValue, 0u);
  closeNic();
}

TEST_F(Helpers, AnAdapterWithoutAssociationsGetsNoIpSecDefaults) {
  ASSERT_EQ(startDriverless(), 0u);
  ASSERT_NE(openWith({197}), nullptr);
  setSlotAnswer(197, 0);
  // Allowed on purpose: even then, IPsec must stay off and no table may appear when the adapter
  // has no associations.
  OxlAllowIpSecTestKey(TRUE);
  EXPECT_EQ(_OxlSetupIpSecDefaults(handle), 0u);
  EXPECT_EQ(handle->IpSecInfo.SaInfo, nullptr);
  EXPECT_FALSE(handle->IpSecInfo.EnableTxIpSec);
  // Without a table the current association is not read.
  OXL_IPSEC_SA_INFO current{};
  // A marker that must survive. With SaInfo null, reading entry 2 would go through a null pointer,
  // so the helper returns the index and leaves the output as it was.
  current.SpiValue = 77;
  handle->IpSecInfo.CurrentSa = 2;
  EXPECT_EQ(_OxlGetCurrentIpSecSa(handle, &current), 2);
  EXPECT_EQ(current.SpiValue, 77u);
  // With a count of zero, even index 0 is out of range.
  EXPECT_EQ(_OxlSetCurrentIpSecSa(handle, 0), 1u);
  // A null handle gives 0, the same as a valid first index.
  EXPECT_EQ(_OxlGetCurrentIpSecSa(nullptr, &current), 0);
  closeNic();
}

TEST_F(Helpers, SmallRecordHelpers) {
  ASSERT_EQ(startDriverless(), 0u);
  ASSERT_NE(openNic(), nullptr);
  handle->PacketContextInfo.Mss = 1448;
  OXL_PACKET_CONTEXT_INFO context{};
  EXPECT_EQ(_OxlGetPacketContextInfo(handle, &context), 0u);
  EXPECT_EQ(context.Mss, 1448u);
  EXPECT_EQ(_OxlGetPacketContextInfo(nullptr, &context), OxlCodeValue(OXL_CODE_INVALID_ADAPTER_HANDLE));
  EXPECT_EQ(_OxlGetPacketContextInfo(handle, nullptr), 1u);
  // The helpers below work on plain buffers and need no adapter.
  closeNic();

  const UINT8 base[6] = {0x00, 0x1B, 0xFF, 0x10, 0x20, 0x30};
  UINT8 out[6] = {};
  EXPECT_EQ(_OxlComputeMacAddress(base, 1, out), 0u);
  // The index is added to the third byte alone and wraps there: 0xFF + 1 gives 0x00, with no carry
  // into 0x1B.
  EXPECT_EQ(std::vector<UINT8>(out, out + 6), (std::vector<UINT8>{0x00, 0x1B, 0x00, 0x10, 0x20, 0x30}));
  EXPECT_EQ(_OxlComputeMacAddress(base, 254, out), 0u);
  // 0xFF + 254 = 0x1FD, of which 0xFD stays in the byte.
  EXPECT_EQ(out[2], 0xFD);
  UINT8 untouched[6] = {9, 9, 9, 9, 9, 9};
  // 254 is the largest index accepted. 255 is refused before anything is written, so the caller's
  // buffer keeps its 9s.
  EXPECT_EQ(_OxlComputeMacAddress(base, 255, untouched), 1u);
  EXPECT_EQ(untouched[2], 9);
  EXPECT_EQ(_OxlComputeMacAddress(base, 1, nullptr), 1u);

  // An array and not a pointer to the literal, because the text is changed in place. Digits,
  // blanks and punctuation must come through unchanged.
  CHAR text[] = "Port 0a: link-Up";
  _OxlStrUpper(text);
  EXPECT_STREQ(text, "PORT 0A: LINK-UP");
  // Null must simply return; the test passes by getting past this call.
  _OxlStrUpper(nullptr);
}

}  // namespace
}  // namespace oxltest
