/*
 * Collects platform facts into one 64-bit vector and tests masks against it. The build runs once:
 * it reads status registers, cached firmware words, chipset, wireless, operating system and
 * network answers, and ORs in one bit for each fact that holds, while a Builder remembers whether
 * an input failed. CheckEligibility reads the global vector, so the build has to come first; until
 * then the vector is 0. The text function names the bits of whatever vector it is handed and does
 * not look at the global.
 */
#include "tools/qorview/plat_dependencies.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/common/os_interface.h"
#include "tools/common/safe_func_wrapper.h"
#include "tools/common/wire.h"
#include "tools/qorview/lpc_dev_id.h"
#include "tools/qorview/plat_info.h"
#include "tools/qorview/qorfwstatus.h"

uint64_t gPlatformDependencies = 0;
int gGenPlatDep = 0;

namespace {

constexpr int kStatusInputMissing = 61;
constexpr int kStatusNoWorkBuffer = 5;
constexpr int kStatusDoesNotFit = 2;

// The names GetPlatformDependencyStr writes, in the order it writes them.
struct BitName {
  uint64_t bit;
  const char* name;
};
// The OS_TYPE bits and INT_TOUCH have no row, so they add nothing to the text. Each name carries
// its own bar, and the last bar is cut off at the end.
constexpr BitName kBitNames[] = {
    {dep::EOM, "EOM|"},
    {dep::SOLV, "SOLV|"},
    {dep::STD, "STD|"},
    {dep::SMB, "SMB|"},
    {dep::ORVIX_DIS, "ORVIX_DIS|"},
    {dep::Castine, "Castine|"},
    {dep::Bravik, "Bravik|"},
    {dep::NFC, "NFC|"},
    {dep::LAN, "LAN|"},
    {dep::WLAN, "WLAN|"},
    {dep::LP, "LP|"},
    {dep::H, "H|"},
    {dep::CORP, "CORP|"},
    {dep::CONS, "CONS|"},
    {dep::Lumic, "Lumic|"},
    {dep::IPV6, "IPV6|"},
    {dep::OEM_ID_MSG, "OEM_ID_MSG|"},
    {dep::IPV4_WLAN_HW, "IPV4_WLAN_HW|"},
    {dep::IPV4_LAN_HW, "IPV4_LAN_HW|"},
    {dep::IPV6_WLAN_HW, "IPV6_WLAN_HW|"},
    {dep::IPV6_WLAN_ADDR, "IPV6_WLAN_ADDR|"},
    {dep::IPV6_LAN_HW, "IPV6_LAN_HW|"},
    {dep::IPV6_LAN_ADDR, "IPV6_LAN_ADDR|"},
    {dep::GFX, "GFX|"},
    {dep::WLAN_MAC_ADDR_AVAIL, "WLAN_MAC_ADDR_AVAIL|"},
    {dep::VYQ, "VYQ|"},
    {dep::DESKTOP_DEP, "DESKTOP_DEP|"},
    {dep::MOBILE_DEP, "MOBILE_DEP|"},
    {dep::SERVER_DEP, "SERVER_DEP|"},
    {dep::QUELL_1SWS_DEP, "QUELL_1SWS_DEP|"},
    {dep::PESK_DEP, "PESK_DEP|"},
    {dep::QUELL_HEDT_DEP, "QUELL_HEDT_DEP|"},
    {dep::TREVL_DORVAN_DEP, "TREVL_DORVAN_DEP|"},
};

constexpr uint16_t kPeskLpcId = 0xA2D3;
constexpr unsigned kManufacturingModeBit = 4;

// Collects the bits and whether any input was missing.
class Builder {
 public:
  // Bits are only ever added; a false condition does not clear one that is already set.
  void set(uint64_t bit, bool when) {
    if (when) gPlatformDependencies |= bit;
  }
  // A nonzero status marks an input as missing; true when it was had.
  bool had(int status) {
    if (status != 0) missing_ = true;
    return status == 0;
  }
  void miss() { missing_ = true; }
  int result() const { return missing_ ? kStatusInputMissing : 0; }

 private:
  bool missing_ = false;
};

bool Bit(uint32_t word, unsigned bit) { return Bits(word, bit, bit) != 0; }

uint32_t FirstWord(int (*copy)(uint8_t*)) {
  uint8_t bits[kSkuBitsSize] = {};
  copy(bits);
  return WireGet(bits, sizeof bits, 0, 4);
}

}  // namespace

int GeneratePlatformDependencies() {
  if (gGenPlatDep == 1) return 0;
  // Set before the work, not after it, so a build with missing inputs is not tried again: the
  // first caller gets 61 and later ones 0.
  gGenPlatDep = 1;
  Builder b;

  // The SPI start-up; its lock-down answers are kept for the getters.
  if (gSpiInit != 1) b.had(InitializeSpiFlashUsage());

  uint32_t r[6] = {};
  // All six words are fetched, but only the first is used here.
  if (b.had(ReadFwStatus(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5], 0))) b.set(dep::EOM, Bit(r[0], kManufacturingModeBit));

  // While the cache is empty the words read as zero.
  if (gPlatInfoInit != 1) b.miss();
  uint32_t sku = FirstWord(RetrieveSkuMngMap);
  uint32_t enablement = FirstWord(RetrieveFeatEnablement);
  bool mobile = false, desktop = false, server = false;
  IsMobile(&mobile);
  IsDesktop(&desktop);
  IsServer(&server);
  // The three tests overlap. SKU 0x5 sets SOLV alone, but 0xE sets both STD (0xE & 7 is 6) and SMB
  // (0xE & 0xD is 0xC).
  b.set(dep::SOLV, (sku & 5) == 5);
  b.set(dep::STD, (sku & 7) == 6);
  b.set(dep::SMB, (sku & 0xD) == 0xC);
  b.set(dep::ORVIX_DIS, !Bit(enablement, 2));
  b.set(dep::Castine, Bit(sku, 28));
  b.set(dep::Bravik, Bit(sku, 29));
  b.set(dep::NFC, Bit(enablement, 31));
  b.set(dep::LAN, true);
  b.set(dep::DESKTOP_DEP, desktop);
  b.set(dep::MOBILE_DEP, mobile);
  b.set(dep::SERVER_DEP, server);

  uint32_t lpc = 0;
  // The chipset id is asked for again before each of the three tests, so each bit depends on its
  // own answer.
  if (b.had(GetSubDorvanType(&lpc))) b.set(dep::QUELL_1SWS_DEP, lpc == LPC_ID_1SWS_A || lpc == LPC_ID_1SWS_B);
  if (b.had(GetSubDorvanType(&lpc))) b.set(dep::PESK_DEP, lpc == kPeskLpcId);
  if (b.had(GetSubDorvanType(&lpc))) b.set(dep::QUELL_HEDT_DEP, lpc == LPC_ID_HEDT);

  b.set(dep::TREVL_DORVAN_DEP, IsDorvanWorkstation());

  bool wlan = false;
  if (b.had(IsKorvaSolvWlanFound(&wlan))) b.set(dep::WLAN, wlan);

  int os = ReadTargetOsSystem();
  b.set(dep::LP, Bit(sku, 9));
  b.set(dep::H, Bit(sku, 8));
  b.set(dep::OS_TYPE0, os == 0);
  b.set(dep::CORP, Bit(sku, 2));
  b.set(dep::CONS, !Bit(sku, 2));
  b.set(dep::Lumic, Bit(sku, 6));
  b.set(dep::IPV6, Bit(sku, 17));

  bool supported = false;
  uint32_t count = 0;
  if (b.had(IsOemIdMsg(&supported))) b.set(dep::OEM_ID_MSG, supported);
  if (b.had(IsIpv4WlanHwSupport(&supported))) b.set(dep::IPV4_WLAN_HW, supported);
  if (b.had(IsIpv4LanHwSupport(&supported))) b.set(dep::IPV4_LAN_HW, supported);
  if (b.had(IsIpv6WlanHwSupport(&supported, &count))) {
    b.set(dep::IPV6_WLAN_HW, supported);
    // The count is taken from the reply even when its status says not supported, so it means
    // something only together with supported.
    b.set(dep::IPV6_WLAN_ADDR, supported && count != 0);
  }
  if (b.had(IsIpv6LanHwSupport(&supported, &count))) {
    b.set(dep::IPV6_LAN_HW, supported);
    b.set(dep::IPV6_LAN_ADDR, supported && count != 0);
  }

  // No graphics function counts as none, not as a missing input.
  bool graphics = false;
  IsKorvaGfxEnable(&graphics);
  b.set(dep::GFX, graphics);

  b.set(dep::OS_TYPE2, os == 2);
  b.set(dep::OS_TYPE3, os == 3);
  b.set(dep::OS_TYPE1, os == kTargetOsLinux);
  b.set(dep::VYQ, Bit(enablement, 10));
  b.set(dep::INT_TOUCH, Bit(enablement, 4));

  // Without a filled cache or the SOLV pattern the client is not asked, and that does not count as
  // a missing input here.
  if (gPlatInfoInit == 1 && (sku & 5) == 5) {
    uint32_t mode = 0, state = 0;
    // Both queries run even when the first fails; the bit needs both answers, mode 1 or 2 and
    // state 2.
    bool haveMode = b.had(RetrieveProvisioningMode(&mode));
    bool haveState = b.had(RetrieveProvisioningState(&state));
    b.set(dep::WLAN_MAC_ADDR_AVAIL, haveMode && haveState && (mode == 1 || mode == 2) && state == 2);
  }
  return b.result();
}

int CheckEligibility(uint64_t required, uint64_t excluded, bool* eligible) {
  if (eligible == nullptr) return 3;
  // A bit both required and excluded could never be satisfied. Required 0x5 with excluded 0x4
  // share bit 2, so the answer is 112. With both masks 0 every platform is eligible.
  if ((required & excluded) != 0) return kStatusMasksOverlap;
  *eligible = (gPlatformDependencies & required) == required && (gPlatformDependencies & excluded) == 0;
  return 0;
}

uint64_t GetPlatformDependencies() { return gPlatformDependencies; }

int GetPlatformDependencyStr(uint64_t vector, char* text, size_t size) {
  if (text == nullptr) return 3;
  if (size == 0) return kStatusDoesNotFit;
  // The list is built in a scratch buffer of the caller's size, so text is not left with half a
  // list when a name does not fit. The scratch must also hold the last bar: LAN alone needs 5
  // bytes there, though the result takes 4.
  std::unique_ptr<char, decltype(&std::free)> work(static_cast<char*>(std::calloc(size, 1)), &std::free);
  if (!work) return kStatusNoWorkBuffer;
  for (const BitName& n : kBitNames)
    if ((vector & n.bit) != 0 && ConcatStr(work.get(), size, n.name) != 0) return kStatusDoesNotFit;
  size_t length = std::strlen(work.get());
  // Turns "LAN|WLAN|" into "LAN|WLAN". With no named bit the text is empty, and the test keeps the
  // write from landing before the buffer.
  if (length != 0) work.get()[length - 1] = '\0';
  return CopyStr(text, size, work.get()) == 0 ? 0 : kStatusDoesNotFit;
}
