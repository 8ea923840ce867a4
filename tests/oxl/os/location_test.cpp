// Device locations, records from configuration space, device-id
// substitution, lookups and the records of virtual-function locations.
#include <cstring>
#include <vector>

#include "oxl/adapters/oxl_module_table.h"
#include "oxl/os/oxl_ids.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/os/oxl_test.h"

namespace {

using oxltest::OxlTest;

// A copy of a field of a packed record, which a reference may not bind to.
template <typename T>
T v(T field) {
  // EXPECT_EQ takes its operands by const reference, so fields of an OXL_DEVICE are passed through
  // here and compared as plain values.
  return field;
}

// The answer checked below wherever a location has no match, be it in a scan or in the
// substitution table.
constexpr OXL_STATUS kNotAValidSlot = OxlCodeValue(OXL_CODE_NOT_A_VALID_PCI_SLOT);
// Segment 0, bus 1, device 0, function 0, so its slot id is just the bus number, 0x00000001.
const OXL_DEVICE_LOCATION kCard = OxlPciLocation(0, 1, 0, 0);

// The slot id packs segment, register, function, device and bus from the top byte down. For
// segment 0x12, function 5, device 0x1C and bus 0x34 that is 0x12000000 + 0xA000 + 0x1C00 + 0x34 =
// 0x1200BC34.
TEST(OxlLocation, FieldsSitWhereTheLayoutPutsThem) {
  OXL_DEVICE_LOCATION location = OxlPciLocation(0x12, 0x34, 0x1C, 5);
  EXPECT_EQ(OxlSlotIdOf(location), 0x12000000u | 5u << 13 | 0x1Cu << 8 | 0x34u);
  // Dword takes six bits and _Byte two. With both at their maximum they fill bits 16 to 23 and
  // nothing else, which the mask 0x00FF0000 confirms.
  location.Pci.Dword = 0x3F;
  location.Pci._Byte = 3;
  EXPECT_EQ(OxlSlotIdOf(location) & 0x00FF0000u, 0x00FF0000u);
  OXL_DEVICE_LOCATION vf{};
  vf.Vf.ReservedForSignature = OXL_DEVICE_SIGNATURE;
  vf.Vf.SupportedModule = 3;
  vf.Vf.IsVirtualDevice = 1;
  // The virtual-function view shares its storage with Bytes, so these two offsets pin down where
  // the module and the virtual flag lie in the record.
  EXPECT_EQ(vf.Bytes[12], 3);
  EXPECT_EQ(vf.Bytes[14], 1);
  EXPECT_TRUE(OxlIsDeviceLocationAOxlDeviceLocation(&vf));
  EXPECT_FALSE(OxlIsDeviceLocationAOxlDeviceLocation(&location));
  EXPECT_FALSE(OxlIsDeviceLocationAOxlDeviceLocation(nullptr));
  OXL_DEVICE_LOCATION other = location;
  other.Bytes[8] = 9;  // beyond the first 8 bytes
  EXPECT_TRUE(OxlDoDeviceLocationsMatch(&location, &other));
  // Byte 7 is the last one compared. The change to byte 8 above went unnoticed, while this one
  // makes the locations differ.
  other.Bytes[7] = 9;
  EXPECT_FALSE(OxlDoDeviceLocationsMatch(&location, &other));
  EXPECT_FALSE(OxlDoDeviceLocationsMatch(&location, nullptr));
}

class Records : public OxlTest {
 protected:
  // Puts a function at device 0, function 0 of the given bus and writes its first three base
  // address registers, at offsets 0x10, 0x14 and 0x18. A BAR of 0 stands for one that is not
  // implemented. The test below adds its functions before start-up.
  sim::PciFunction& addFunction(uint8_t bus, uint32_t bar0, uint32_t bar1, uint32_t bar2 = 0) {
    sim::PciFunction& f = machine.addPci({0, bus, 0, 0}, 0x1AB4, 0x1F00, 256);
    f.set32(0x10, bar0);
    f.set32(0x14, bar1);
    f.set32(0x18, bar2);
    return f;
  }
};

TEST_F(Records, ComeFromTheConfigurationHeader) {
  ASSERT_EQ(startWithDriver(), 0u);
  OXL_DEVICE device{};
  // The values expected from here on are those of the card the fixture's platform places at kCard.
  ASSERT_EQ(OxlGetDeviceInformation(kCard, &device), 0u);
  EXPECT_TRUE(OxlIsDeviceAOxlDevice(&device));
  EXPECT_EQ(v(device.VendorId), 0x1AB4);
  EXPECT_EQ(v(device.DeviceId), 0x7A01);
  EXPECT_EQ(v(device.SubVendorId), 0x1AB4);
  EXPECT_EQ(v(device.SubSystemId), 0x7A01);
  EXPECT_EQ(v(device.RevisionId), 1);
  EXPECT_EQ(v(device.Class), OXL_CLASS_NETWORK);
  EXPECT_EQ(v(device.SubClass), 0);
  EXPECT_EQ(v(device.InterruptInfo.Valid), 1);
  EXPECT_EQ(v(device.InterruptInfo.Irq), 11u);
  OXL_DEVICE_LOCATION location = device.DeviceLocation;
  EXPECT_TRUE(OxlDoDeviceLocationsMatch(&location, &kCard));
  EXPECT_EQ(v(device.ResourceCount), 1u);
  // The index counts resources of the requested type, not BAR numbers, and the result is the
  // address without its type bits.
  EXPECT_EQ(OxlGetMemoryResource(&device, 0, OXL_IO_TYPE_MEM), 0xF7000000u);
  EXPECT_EQ(v(device.DeviceIsOsConfigured), 0);

  PCI_DEVICE header{};
  EXPECT_EQ(OxlGetPciDeviceFromOxlDevice(&device, &header), 0u);
  EXPECT_EQ(header.DeviceId, 0x7A01);
  OXL_DEVICE_LOCATION back{};
  EXPECT_EQ(OxlGetDeviceLocationFromOxlDevice(&device, &back), 0u);
  EXPECT_EQ(OxlSlotIdOf(back), OxlSlotIdOf(kCard));
  // The signature is what makes the record valid. Without it each accessor refuses in its own way:
  // status 1, the slot code, or address 0, so a caller can't test them all alike.
  device.Signature = 0;
  EXPECT_EQ(OxlGetPciDeviceFromOxlDevice(&device, &header), 1u);
  EXPECT_EQ(OxlGetDeviceLocationFromOxlDevice(&device, &back), kNotAValidSlot);
  EXPECT_EQ(OxlGetMemoryResource(&device, 0, OXL_IO_TYPE_MEM), 0u);
  EXPECT_EQ(OxlGetDeviceInformation(kCard, nullptr), 1u);
}

// Bit 0 of a BAR selects I/O space, and in a memory BAR the value 2 in bits 1 and 2 means a 64-bit
// address whose upper half is in the next BAR. The low flag bits never belong to the address.
TEST_F(Records, DecodeEachKindOfBar) {
  addFunction(5, 0xD0000004, 0x00000001);              // 64-bit pair
  addFunction(6, 0x00000000, 0x0000E001);              // one I/O BAR
  addFunction(7, 0xF1000000, 0x0000C001, 0xF2000008);  // memory, I/O, memory
  addFunction(8, 0x00000000, 0xF3000004);              // 64-bit type at an odd index: 32-bit
  ASSERT_EQ(startWithDriver(), 0u);
  OXL_DEVICE device{};
  ASSERT_EQ(OxlGetDeviceInformation(OxlPciLocation(0, 5, 0, 0), &device), 0u);
  EXPECT_EQ(v(device.ResourceCount), 1u);
  EXPECT_EQ(v(device.IoResource[0].Type), OXL_IO_TYPE_MEM);
  // The pair counts as one resource: BAR 1 supplies the upper 32 bits (1) and BAR 0 the lower ones
  // (0xD0000004 without its flags, 0xD0000000).
  EXPECT_EQ(v(device.IoResource[0].MemoryAddress), 0x1D0000000ull);
  ASSERT_EQ(OxlGetDeviceInformation(OxlPciLocation(0, 6, 0, 0), &device), 0u);
  // The empty BAR 0 is skipped rather than recorded, so the I/O range of BAR 1 moves up to
  // resource 0.
  EXPECT_EQ(v(device.ResourceCount), 1u);
  EXPECT_EQ(v(device.IoResource[0].Type), OXL_IO_TYPE_IO);
  EXPECT_EQ(v(device.IoResource[0].MemoryAddress), 0xE000u);
  ASSERT_EQ(OxlGetDeviceInformation(OxlPciLocation(0, 7, 0, 0), &device), 0u);
  EXPECT_EQ(v(device.ResourceCount), 3u);
  // Memory index 1 skips the I/O range in between and reaches BAR 2, where 0xF2000008 loses its
  // prefetchable bit. A memory index of 2 is past the end and gives 0.
  EXPECT_EQ(OxlGetMemoryResource(&device, 1, OXL_IO_TYPE_MEM), 0xF2000000u);
  EXPECT_EQ(OxlGetMemoryResource(&device, 0, OXL_IO_TYPE_IO), 0xC000u);
  EXPECT_EQ(OxlGetMemoryResource(&device, 2, OXL_IO_TYPE_MEM), 0u);
  ASSERT_EQ(OxlGetDeviceInformation(OxlPciLocation(0, 8, 0, 0), &device), 0u);
  EXPECT_EQ(v(device.ResourceCount), 1u);
  // A 64-bit BAR is only accepted at an even index. Here BAR 1 is read as a 32-bit one and BAR 2
  // is not joined to it as an upper half.
  EXPECT_EQ(v(device.IoResource[0].MemoryAddress), 0xF3000000u);
}

TEST_F(Records, ASubstitutedIdShowsEverywhere) {
  ASSERT_EQ(startWithDriver(), 0u);
  // Offset 0 holds the vendor id. With 0x1234 there, the platform vendor seen below can only have
  // come from the substitution, not from the device.
  machine.pci({0, 1, 0, 0})->set16(0, 0x1234);  // not the platform vendor
  EXPECT_EQ(OxlSubstituteDeviceId(&kCard, 0x4321, nullptr), 0u);
  OXL_DEVICE device{};
  ASSERT_EQ(OxlGetDeviceInformation(kCard, &device), 0u);
  EXPECT_EQ(v(device.DeviceId), 0x4321);
  EXPECT_EQ(v(device.VendorId), OXL_PLATFORM_VENDOR_ID);
  PCI_DEVICE header{};
  // The raw header read is substituted as well, so both ways of asking for a device agree on its
  // ids.
  ASSERT_EQ(OxlGetPciDeviceInformation(kCard, &header, 16), 0u);
  EXPECT_EQ(header.DeviceId, 0x4321);
  EXPECT_EQ(header.VendorId, OXL_PLATFORM_VENDOR_ID);
  // A second substitution for the location overwrites its row.
  EXPECT_EQ(OxlSubstituteDeviceId(&kCard, 0x5555, &device), 0u);
  // A record passed along with the substitution is updated at once, without reading the device
  // again.
  EXPECT_EQ(v(device.DeviceId), 0x5555);
  UINT16 id = 0;
  EXPECT_EQ(OxlGetSubstitutedDeviceId(&kCard, &id), 0u);
  EXPECT_EQ(id, 0x5555);
  // The queue-pair family keeps its own vendor id in a record.
  device.VendorId = OXL_PVX_VENDOR_ID;
  EXPECT_EQ(OxlSubstituteDeviceId(&kCard, 0x6666, &device), 0u);
  EXPECT_EQ(v(device.VendorId), OXL_PVX_VENDOR_ID);
  // An id of 0 and a missing location are refused with 1, while the record argument is optional.
  EXPECT_EQ(OxlSubstituteDeviceId(&kCard, 0, nullptr), 1u);
  EXPECT_EQ(OxlSubstituteDeviceId(nullptr, 1, nullptr), 1u);
  OXL_DEVICE_LOCATION unknown = OxlPciLocation(0, 9, 9, 1);
  EXPECT_EQ(OxlGetSubstitutedDeviceId(&unknown, &id), kNotAValidSlot);
}

// A substitution for a location of a function already in the table takes
// its row, whatever register the location names; one for another segment,
// bus, device or function takes a row of its own.
TEST(OxlSubstitution, AFunctionIsItsSegmentBusDeviceAndFunction) {
  // Both locations are substituted in turn, stored first and then next. sameRow tells whether next
  // is expected to take over the row of stored.
  struct Case {
    const char* what;
    OXL_DEVICE_LOCATION stored;
    OXL_DEVICE_LOCATION next;
    bool sameRow;
  };
  // Same function as the first case's stored location, but with all eight register bits set.
  OXL_DEVICE_LOCATION registerOfFunction = OxlPciLocation(0x80, 2, 3, 1);
  registerOfFunction.Pci.Dword = 0x3F;
  registerOfFunction.Pci._Byte = 3;
  // Each pair differs in one respect, mostly in a single high bit (bus 5 against 0x85, function 4
  // against 0), so a comparison with too narrow a mask would merge the two. The cases use
  // different buses, because rows of earlier cases stay in the table while later ones run.
  const Case cases[] = {
      {"another register", OxlPciLocation(0x80, 2, 3, 1), registerOfFunction, true},
      {"the top bit of the segment", OxlPciLocation(0x80, 3, 0, 0), OxlPciLocation(0x00, 3, 0, 0), false},
      {"the low bit of the segment", OxlPciLocation(0x01, 4, 0, 0), OxlPciLocation(0x00, 4, 0, 0), false},
      {"another bus", OxlPciLocation(0, 5, 0, 0), OxlPciLocation(0, 0x85, 0, 0), false},
      {"another device", OxlPciLocation(0, 6, 0x10, 0), OxlPciLocation(0, 6, 0, 0), false},
      {"another function", OxlPciLocation(0, 7, 0, 4), OxlPciLocation(0, 7, 0, 0), false},
  };
  _OxlResetSubstitutionTable();  // the table is the process's: start and leave it empty
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(OxlSubstituteDeviceId(&c.stored, 0x1111, nullptr), 0u);
    ASSERT_EQ(OxlSubstituteDeviceId(&c.next, 0x2222, nullptr), 0u);
    UINT16 id = 0;
    EXPECT_EQ(OxlGetSubstitutedDeviceId(&c.next, &id), 0u);
    EXPECT_EQ(id, 0x2222);
    id = 0;
    // Storing matches on the function alone, but the lookup also compares the register. Once next
    // has taken the row, stored is therefore no longer found, and id keeps the 0 set just above.
    EXPECT_EQ(OxlGetSubstitutedDeviceId(&c.stored, &id), c.sameRow ? kNotAValidSlot : 0u);
    EXPECT_EQ(id, c.sameRow ? 0 : 0x1111);
  }
  _OxlResetSubstitutionTable();
}

// Needs room for every row at the start, since a leftover row for some other location would make
// the loop run out of space early.
TEST(OxlSubstitution, TheTableHoldsOneHundredAndTwentyEightLocations) {
  for (UINT32 i = 0; i < OXL_MAX_SUBSTITUTIONS; ++i) {
    OXL_DEVICE_LOCATION location = OxlPciLocation(0, static_cast<UINT8>(i), 0, 0);
    ASSERT_EQ(OxlSubstituteDeviceId(&location, 0x100, nullptr), 0u) << i;
  }
  // Segment 1 sets this apart from all locations of the loop, so it needs a new row and finds
  // none.
  OXL_DEVICE_LOCATION more = OxlPciLocation(1, 0, 0, 0);
  EXPECT_EQ(OxlSubstituteDeviceId(&more, 0x100, nullptr), OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE));
  OXL_DEVICE_LOCATION again = OxlPciLocation(0, 5, 0, 0);
  // A full table still accepts a location it already holds, because the row is overwritten and no
  // free one is needed.
  EXPECT_EQ(OxlSubstituteDeviceId(&again, 0x200, nullptr), 0u);
}

TEST_F(Records, VirtualFunctionsAskTheirModule) {
  OxlInstallAdapterModules();
  ASSERT_EQ(startWithDriver(), 0u);
  OXL_DEVICE_LOCATION vf{};
  vf.Vf.ReservedForSignature = OXL_DEVICE_SIGNATURE;
  vf.Vf.IsVirtualDevice = 1;
  OXL_DEVICE device{};
  // A recognizable fill: if the signature still reads 0x5A5A5A5A afterwards, the refusal left it
  // alone.
  std::memset(&device, 0x5A, sizeof device);
  // Taken after start-up, so that only requests caused by the lookups below would show.
  uint64_t before = driver.totalRequests();
  vf.Vf.SupportedModule = 0;  // the gigabit module: a location that numbers no VF is refused before any read
  EXPECT_EQ(OxlGetDeviceInformation(vf, &device), OxlCodeValue(OXL_CODE_INVALID_PCI_SLOT));
  vf.Vf.SupportedModule = 5;
  EXPECT_EQ(OxlGetDeviceInformation(vf, &device), 1u);
  EXPECT_EQ(v(device.Signature), 0x5A5A5A5Au);
  EXPECT_EQ(driver.totalRequests(), before);
}

// What the module hook of a test saw, and what it fills and answers.
struct HookCall {
  UINT32 module;
  OXL_DEVICE_LOCATION location;
};
// Grows for the life of the process. The sizes 1 and 2 expected below rely on a single test
// installing the hook.
std::vector<HookCall> g_hookCalls;

// Fills just enough of the record to be recognized. 0x77 is neither success nor the general
// failure 1, so seeing it again proves that the hook's own status is passed on.
OXL_STATUS recordingHook(UINT32 module, OXL_DEVICE_LOCATION location, OXL_DEVICE* device) {
  g_hookCalls.push_back({module, location});
  device->Signature = OXL_DEVICE_SIGNATURE;
  device->VendorId = 0x1234;
  device->DeviceId = 0x0BAD;
  return 0x77;
}

TEST_F(Records, OnlyModulesZeroAndThreeAreAskedThroughTheHook) {
  ASSERT_EQ(startWithDriver(), 0u);
  OXL_DEVICE_LOCATION vf{};
  vf.Vf.ReservedForSignature = OXL_DEVICE_SIGNATURE;
  vf.Vf.IsVirtualDevice = 1;
  // A nonzero bus gives the location something for the byte comparison below to find if it were
  // changed on the way to the hook.
  vf.Vf.SlotId.Bus = 0x42;
  const uint64_t before = driver.totalRequests();
  // Without a hook (a program that installs no modules) no module is asked.
  for (UINT16 module : {0, 3}) {
    vf.Vf.SupportedModule = module;
    OXL_DEVICE device;
    std::memset(&device, 0x5A, sizeof device);
    EXPECT_EQ(OxlGetDeviceInformation(vf, &device), OxlCodeValue(OXL_CODE_UNSUPPORTED_DEVICE)) << module;
    EXPECT_EQ(v(device.Signature), 0x5A5A5A5Au);
  }
  // Installed only now, because the answers above are those given while no hook is set.
  _OxlSetModuleDeviceInformation(recordingHook);
  // These modules get 1 even with a hook in place, and the empty call list afterwards shows that
  // they are turned away before it is called.
  for (UINT16 module : {1, 2, 4, 5, 9, 0xFFFF}) {
    vf.Vf.SupportedModule = module;
    OXL_DEVICE device;
    std::memset(&device, 0x5A, sizeof device);
    EXPECT_EQ(OxlGetDeviceInformation(vf, &device), 1u) << module;
    EXPECT_EQ(v(device.Signature), 0x5A5A5A5Au);
  }
  EXPECT_TRUE(g_hookCalls.empty());
  for (UINT16 module : {0, 3}) {
    vf.Vf.SupportedModule = module;
    OXL_DEVICE device{};
    EXPECT_EQ(OxlGetDeviceInformation(vf, &device), 0x77u) << module;
    // Module 0 makes the first call and module 3 the second. The assertion also guards back(),
    // which needs a list that is not empty.
    ASSERT_EQ(g_hookCalls.size(), module == 0 ? 1u : 2u);
    EXPECT_EQ(g_hookCalls.back().module, module);
    EXPECT_EQ(std::memcmp(&g_hookCalls.back().location, &vf, sizeof vf), 0);
    EXPECT_EQ(v(device.Signature), OXL_DEVICE_SIGNATURE);
    EXPECT_EQ(v(device.DeviceId), 0x0BAD);
  }
  // What the hook filled is substituted like any other record.
  ASSERT_EQ(OxlSubstituteDeviceId(&vf, 0x4321, nullptr), 0u);
  OXL_DEVICE device{};
  // The ids are replaced even though the hook answered with a nonzero status, and that status
  // still reaches the caller unchanged.
  EXPECT_EQ(OxlGetDeviceInformation(vf, &device), 0x77u);
  EXPECT_EQ(v(device.DeviceId), 0x4321);
  EXPECT_EQ(v(device.VendorId), OXL_PLATFORM_VENDOR_ID);
  EXPECT_EQ(driver.totalRequests(), before);
}

TEST_F(Records, LookupsFindScannedLocations) {
  ASSERT_EQ(startDriverless(), 0u);  // the sysfs listing keeps the scans short
  OXL_DEVICE_LOCATION found{};
  // The slot number uses the same packing as the slot id: 0x2001 is function 1 in bits 13 to 15
  // plus bus 1.
  EXPECT_EQ(OxlGetDeviceLocationFromPciExpressSlot(0x2001, &found), 0u);  // bus 1, function 1
  EXPECT_EQ(OxlSlotIdOf(found), 0x00002001u);
  EXPECT_EQ(OxlGetDeviceLocationFromPciExpressSlot(0x0005, &found), kNotAValidSlot);

  PCI_DEVICE header{};
  ASSERT_EQ(OxlGetPciDeviceInformation(OxlPciLocation(0, 1, 0, 1), &header, 16), 0u);
  EXPECT_EQ(OxlGetDeviceLocationFromPciDevice(&header, &found), 0u);
  EXPECT_EQ(OxlSlotIdOf(found), 0x00000001u);  // both ports have these ids: the first scanned wins
  // The revision takes part in the match, so changing it alone leaves no scanned function that
  // fits.
  header.RevisionId = 9;
  EXPECT_EQ(OxlGetDeviceLocationFromPciDevice(&header, &found), kNotAValidSlot);
  EXPECT_EQ(OxlGetDeviceLocationFromPciDevice(nullptr, &found), 1u);

  OXL_DEVICE_LOCATION slot = OxlPciLocation(0, 0, 0x1C, 0);
  slot.Pci.Dword = 5;  // the register part is not compared
  EXPECT_EQ(OxlGetDeviceLocationFromPciSlot(&slot, &found), 0u);
  // Device 0x1C on bus 0 gives 0x1C << 8 = 0x1C00. The result carries no register bits, although
  // the location asked for had Dword set.
  EXPECT_EQ(OxlSlotIdOf(found), 0x00001C00u);
  OXL_DEVICE_LOCATION signed_{};
  // A location that begins with the signature is handed back whole instead of being sought among
  // the scanned slots; the mark in byte 15 shows that the bytes past the slot id come along.
  std::memcpy(signed_.Bytes, &OXL_DEVICE_SIGNATURE, 4);
  signed_.Bytes[15] = 0x42;
  EXPECT_EQ(OxlGetDeviceLocationFromPciSlot(&signed_, &found), 0u);
  EXPECT_EQ(found.Bytes[15], 0x42);
  OXL_DEVICE_LOCATION absent = OxlPciLocation(0, 4, 0, 0);
  EXPECT_EQ(OxlGetDeviceLocationFromPciSlot(&absent, &found), kNotAValidSlot);

  EXPECT_EQ(OxlGetDeviceCount(), 4u);
  UINT32 count = 0;
  // A null list asks for the count alone, whereas a null count, as below, is refused with 1.
  EXPECT_EQ(OxlScanForDevices(nullptr, &count), 0u);  // counting succeeded
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(OxlScanForPhysicalDevices(nullptr, nullptr), 1u);
}

TEST_F(Records, AFailedListIsAnsweredAsTheFailure) {
  ASSERT_EQ(startDriverless(), 0u);
  UINT32 count = OxlGetDeviceCount();
  ASSERT_EQ(count, 4u);
  // The functions go away between the count and the list.
  machine.files().remove("/sys/bus/pci/devices");
  // Sized from the earlier count, as a caller would do it, so the failure comes from the missing
  // directory and not from a lack of room.
  std::vector<OXL_DEVICE_LOCATION> list(count);
  EXPECT_EQ(OxlScanForDevices(list.data(), &count), OxlCodeValue(OXL_CODE_INITIALIZATION_FAILED));
  EXPECT_EQ(OxlScanForPhysicalDevices(list.data(), &count), OxlCodeValue(OXL_CODE_INITIALIZATION_FAILED));
}

}  // namespace
