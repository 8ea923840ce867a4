// Virtual functions of a Qebb PF whose VFs come and go with VF Enable: the
// PF opened, VFs enabled and scanned, and a VF opened from its scanned
// location, released at tear-down with what it opened.
#pragma once

#include <vector>

#include "oxl/adapters/module0/gxm_virt.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {

inline constexpr UINT32 kVfSpan = 0x4000;  // one system page (4 KiB) is below the 16 KiB minimum

template <typename Base>
class VirtFixture : public GxnFixture<Base> {
 protected:
  void TearDown() override {
    while (!vfHandles.empty()) {
      OxlReleaseAdapter(vfHandles.back());
      vfHandles.pop_back();
    }
    GxnFixture<Base>::TearDown();
  }

  // The PF on the library started in `mode`, opened with `flags`.
  OXL_ADAPTER_HANDLE openPf(Mode mode, UINT32 flags = GXM_INIT_NVM) {
    pf = this->addGxn(sim::gxnQebbWithVfs());
    bar1 = pf.adapter.function->get32(0x14);
    EXPECT_EQ(this->startIn(mode), 0u);
    pfHandle = this->openGxn(pf, flags);
    EXPECT_NE(pfHandle, nullptr);
    return pfHandle;
  }
  // VF Enable with `count` VFs written to the capability as the PF driver
  // would (configuration writes need the helper driver; this needs none).
  void enableInSim(UINT32 count) {
    sim::PciFunction& f = *pf.adapter.function;
    f.write(GXM_SRIOV_VF_BAR0, 4, bar1);
    f.write(GXM_SRIOV_VF_BAR3, 4, bar1 + count * kVfSpan);
    f.write(0x14, 4, 0);
    f.write(GXM_SRIOV_NUM_VFS, 4, count);
    f.write(GXM_SRIOV_CONTROL, 4, 0x19);
  }
  // The scanned locations of the enabled VFs.
  std::vector<OXL_DEVICE_LOCATION> scan() {
    std::vector<OXL_DEVICE_LOCATION> found(16);
    UINT32 count = static_cast<UINT32>(found.size());
    EXPECT_EQ(OxlScanForEnabledVirtualDevices(pfHandle, found.data(), &count), 0u);
    found.resize(count);
    return found;
  }
  // VF `index` opened from its scanned location: the handle, or NULL with
  // the status in *status.
  OXL_ADAPTER_HANDLE openVf(UINT32 index, UINT32 flags = 0, OXL_STATUS* status = nullptr) {
    const std::vector<OXL_DEVICE_LOCATION> found = scan();
    OXL_ADAPTER_HANDLE h = nullptr;
    const OXL_STATUS result =
        index < found.size() ? OxlInitializeAdapter(found[index], nullptr, &h, flags) : OXL_BAD_PARAMETER;
    if (status != nullptr) *status = result;
    if (result != OXL_SUCCESS) return nullptr;
    vfHandles.push_back(h);
    return h;
  }
  OXL_STATUS releaseVf(OXL_ADAPTER_HANDLE h) {
    std::erase(vfHandles, h);
    return OxlReleaseAdapter(h);
  }
  sim::NicRegisters& vfRegs(unsigned index) { return *pf.vfs->vf(index)->registers; }
  sim::NicRegisters& pfRegs() { return *pf.adapter.registers; }
  UINT32 capability(UINT32 offset) { return pf.adapter.function->get32(offset); }

  sim::GxnDevice pf;
  UINT32 bar1 = 0;
  OXL_ADAPTER_HANDLE pfHandle = nullptr;
  std::vector<OXL_ADAPTER_HANDLE> vfHandles;
};

using VirtTest = VirtFixture<AdapterTest>;
using VirtModeTest = VirtFixture<AdapterModeTest>;

}  // namespace oxltest
