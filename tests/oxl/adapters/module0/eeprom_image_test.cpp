// MAC addresses in the server family's NVM per LAN port, and EEPROM images
// written keeping the adapter's addresses.
#include <vector>

#include "oxl/adapters/module0/gxm_eeprom_image.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/server_nvm.h"

namespace oxltest {
namespace {

using EepromImage = ServerNvmTest;

// Packs the six bytes into three little-endian words, the layout the store keeps: 02 11 22 33 44
// 56 becomes 0x1102, 0x3322, 0x5644.
std::vector<uint16_t> wordsOf(const std::vector<uint8_t>& mac) {
  return {static_cast<uint16_t>(mac[0] | mac[1] << 8), static_cast<uint16_t>(mac[2] | mac[3] << 8),
          static_cast<uint16_t>(mac[4] | mac[5] << 8)};
}

// Each case opens its own adapter, writes the address, then checks the raw words in the store
// before reading back through the library. A matching mistake in the writer and the reader
// therefore cannot hide.
TEST_F(EepromImage, EachPortHasItsAddressAndAWriteLeavesTheCallersBytes) {
  struct Case {
    const char* what;
    unsigned type;
    uint8_t function;
    uint16_t block;     // the port's first word
    uint8_t flipped;    // bit 0 of byte 5 as stored
    uint16_t alternate;  // the alternate area's copy (0: none)
  };
  const Case cases[] = {
      {"type 60, port 0", gxn_qeba, 0, 0x00, 0, 0},
      {"type 60, port 1: the shared words with bit 0 inverted", gxn_qeba, 1, 0x00, 1, 0},
      {"type 64, port 1: its own block", gxn_qebc, 1, 0x80, 0, 0},
      {"type 65, port 1: its block and the alternate area", gxn_qebd, 1, 0x80, 0, 0x203},
  };
  const std::vector<uint8_t> mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x56};
  size_t i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two places a case: its function's.
    OXL_ADAPTER_HANDLE h = openOn(2 * i++ + c.function, c.type,
                                  nvmImageOf(1024, {{0x21, 0}, {0x37, c.alternate ? 0x200 : 0xFFFF}}), GXM_INIT_NVM);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(OxlGetLanPort(h), c.function);
    std::vector<uint8_t> address = mac;
    ASSERT_EQ(OxlWriteMacAddressToEeprom(h, OXL_MAC_ADDRESS_TYPE_LAN, address.data()), 0u);
    // The second write uses the same array on purpose. If the bit were inverted in the caller's
    // bytes and left so, 0x56 would become 0x57 and then 0x56 again. The array would look
    // untouched, but the stored words would be wrong.
    ASSERT_EQ(OxlWriteMacAddressToEeprom(h, OXL_MAC_ADDRESS_TYPE_LAN, address.data()), 0u);
    EXPECT_EQ(address, mac);
    std::vector<uint8_t> stored = mac;
    // For type 60 on port 1 the last byte 0x56 is stored as 0x57, so the third word is 0x5744. In
    // the other cases the XOR with 0 changes nothing.
    stored[5] ^= c.flipped;
    EXPECT_EQ(std::vector<uint16_t>(store().begin() + c.block, store().begin() + c.block + 3), wordsOf(stored));
    if (c.alternate != 0) {
      EXPECT_EQ(std::vector<uint16_t>(store().begin() + c.alternate, store().begin() + c.alternate + 3),
                wordsOf(mac));
    }
    std::vector<uint8_t> back(6, 0);
    // The read has to undo the inversion, so the original address is expected back even where the
    // stored words differ from it.
    ASSERT_EQ(OxlReadMacAddressFromEeprom(h, OXL_MAC_ADDRESS_TYPE_LAN, back.data()), 0u);
    EXPECT_EQ(back, mac);
    EXPECT_EQ(OxlReadMacAddressFromEeprom(h, OXL_MAC_ADDRESS_TYPE_SAN, back.data()),
              OxlCodeValue(OXL_CODE_FEATURE_NOT_SUPPORTED));
  }
}

// From type 64 on the LAN port is the LAN id the status register gives,
// whatever the function; below it the function's number.
TEST_F(EepromImage, TheLanPortComesFromTheStatusFromType64On) {
  struct Case {
    const char* what;
    unsigned type;
    uint8_t function;
    uint32_t lanId;  // status bits 3:2
    UINT32 port;
  };
  const Case cases[] = {
      {"type 64 on function 0, LAN id 1", gxn_qebc, 0, 1, 1},
      {"type 64 on function 1, LAN id 2", gxn_qebc, 1, 2, 2},
      {"type 60 on function 1, LAN id 0", gxn_qeba, 1, 0, 1},
  };
  size_t i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE h = openOn(2 * i++ + c.function, c.type, nvmImageOf(1024, {{0x21, 0}}), GXM_INIT_NVM);
    ASSERT_NE(h, nullptr);
    sim::NicRegisters& r = *d.adapter.registers;
    // Set after the open, so the port must follow the register as it reads now. The mask clears
    // bits 3:2 and the id goes in there: LAN id 2 gives 0x8.
    r.set(0x00008, (r.value(0x00008) & ~0xCu) | c.lanId << 2);
    EXPECT_EQ(OxlGetLanPort(h), c.port);
  }
}

// The image is 76 words longer than the 1024-word part, and the FALSE argument asks for the
// adapter's own addresses to be kept.
TEST_F(EepromImage, AnImageWriteKeepsTheAdaptersAddressAndIsCutToTheEeprom) {
  const std::vector<uint16_t> before = nvmImageOf(1024);
  OXL_ADAPTER_HANDLE h = openOn(0, gxn_qebc, before);
  ASSERT_NE(h, nullptr);
  std::vector<uint16_t> image(1100);
  // Every word differs from its neighbours, so a word written at the wrong index shows up.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint16_t>(0xA000 + i);
  ASSERT_EQ(OxlWriteEepromImage(h, image.data(), static_cast<UINT32>(image.size()), FALSE, nullptr), 0u);
  // Words 0x00-0x02 and 0x80-0x82 hold port addresses and must still be those from before the
  // write, not 0xA000 and up.
  EXPECT_EQ(std::vector<uint16_t>(store().begin(), store().begin() + 3),
            std::vector<uint16_t>(before.begin(), before.begin() + 3));
  EXPECT_EQ(std::vector<uint16_t>(store().begin() + 0x80, store().begin() + 0x83),
            std::vector<uint16_t>(before.begin() + 0x80, before.begin() + 0x83));
  EXPECT_EQ(store()[0x40], 0xA040);
  EXPECT_EQ(store()[1023], static_cast<uint16_t>(0xA000 + 1023));
  // The image's word 0x3F is merely 0xA03F, so a valid checksum means the write computed a new
  // one.
  EXPECT_EQ(OxlValidateEepromChecksum(h), 0u);

  // Against identical current contents only the checksum and CRCs are written.
  unsigned cycles = d.server->store().writeCycles;
  ASSERT_EQ(OxlUpdateEepromChecksumAndCrc(h), 0u);
  const unsigned checksumCycles = d.server->store().writeCycles - cycles;
  // Taken after the checksum update, so the copy equals the store word for word. It serves as both
  // the new image and the current contents.
  std::vector<uint16_t> same(store().begin(), store().end());
  cycles = d.server->store().writeCycles;
  ASSERT_EQ(OxlWriteEepromImage(h, same.data(), 1024, TRUE, same.data()), 0u);
  EXPECT_EQ(d.server->store().writeCycles - cycles, checksumCycles);
}

// The image is longer than the buffer, so the copy must stop at 0x180 words. The filler 0xEEEE
// marks the words that were skipped.
TEST_F(EepromImage, AnImageIntoABufferLeavesThePortBlocksWhenAddressesAreKept) {
  OXL_ADAPTER_HANDLE h = openOn(0, gxn_qebc, nvmImageOf(1024));
  ASSERT_NE(h, nullptr);
  std::vector<uint16_t> image(0x200, 0x1234);
  std::vector<uint16_t> buffer(0x180, 0xEEEE);
  ASSERT_EQ(OxlWriteEepromImageToBuffer(h, image.data(), 0x200, FALSE, buffer.data(), 0x180), 0u);
  for (uint16_t w : {0x00, 0x02, 0x80, 0x82, 0xC1, 0x100, 0x102}) EXPECT_EQ(buffer[w], 0xEEEE) << w;
  // The words just behind the blocks at 0x00, 0x80 and 0x100 are copied again, as is the buffer's
  // last word, 0x17F.
  for (uint16_t w : {0x03, 0x7F, 0x83, 0x103, 0x17F}) EXPECT_EQ(buffer[w], 0x1234) << w;
}

// The part has 0x100 words and the image 0x110, so the block at 0x100 lies past the EEPROM's end.
// Those image words keep 0x7777.
TEST_F(EepromImage, AddressesCopiedIntoAnImageLeaveWordsTheEepromCannotGive) {
  const std::vector<uint16_t> words = nvmImageOf(256);
  OXL_ADAPTER_HANDLE h = openOn(0, gxn_qebc, words, GXM_INIT_NVM, partOf(256));
  ASSERT_NE(h, nullptr);
  std::vector<uint16_t> image(0x110, 0x7777);
  _OxlGxmWriteMacAddressToImage(h, image.data(), 0x110);
  for (uint16_t w : {0x00, 0x02, 0x80, 0xC2}) EXPECT_EQ(image[w], words[w]) << w;
  for (uint16_t w : {0x03, 0x100, 0x102}) EXPECT_EQ(image[w], 0x7777) << w;
}

TEST_F(EepromImage, KeepingConfigurationWithoutBlockOperationsWritesNothing) {
  OXL_ADAPTER_HANDLE h = openOn(0, gxn_qeba, nvmImageOf(1024));
  ASSERT_NE(h, nullptr);
  // The image differs from the stored contents, so a write that went ahead would raise the cycle
  // count compared below.
  std::vector<uint16_t> image(1024, 0x5555), current(store().begin(), store().end());
  const unsigned cycles = d.server->store().writeCycles;
  EXPECT_EQ(OxlWriteEepromImageKeepConfig(h, image.data(), 1024, TRUE, current.data(), 0, nullptr, 0xFFFF),
            OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED));
  EXPECT_EQ(d.server->store().writeCycles, cycles);
}

}  // namespace
}  // namespace oxltest
