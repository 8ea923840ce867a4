// The NVM blocks an image write keeps: the generations' tables counted and
// listed against an NVM built from a declaration, their sizes from the NVM
// or an image, and the blocks read from the device and merged into an
// image or back into the device.
#include <cstring>

#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "sim/models/zorbe_nvm_image.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

constexpr UINT32 kWords = 0x800;

// WoL block at 7 (8 absent), MAC and LAN-core block at 9 (10 absent),
// iSCSI block at 0x17, storage MAC blocks at 0x27 and 0x28, alternate MAC
// at 0x37, the PCIe general block at 6, firmware pointers 4, 5 and 0xF.
sim::ZorbeNvmImage layout() {
  sim::ZorbeNvmImage image;
  image.size = kWords;
  image.checksum = false;
  image.words = {{8, 0xFFFF}, {0x0A, 0xFFFF}, {0x0000, 0x0345}, {0x0004, 0x0600}, {0x0005, 0x0700},
                 {0x000F, 0x0800}, {0x0030, 0x3030}, {0x0038, 0x3838}};
  image.blocks = {
      {7, 0x100, {0x0001, 0x0F0F}},
      {9, 0x110, {5, 0xAA01, 0xAA02, 0xAA03, 0xAA04}},
      {0x17, 0x120, {0x0000, 6, 0xBB01, 0xBB02}},
      {0x27, 0x130, {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7}},
      {0x28, 0x140, {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5}},
      {0x37, 0x150, {0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5}},
      {6, 0x160, {0, 0, 0, 0, 0, 0, 0, 0x2F00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x12, 0x13}},
  };
  return image;
}

class ZorbeBlocks : public ZorbeTest {
 protected:
  sim::ZorbeAdapter addLayout(UINT16 id) {
    sim::ZorbeSetup s = setup(id);
    s.model.nvmWords = kWords;
    s.model.nvm = sim::buildZorbeNvm(layout());
    return addZorbe(s);
  }
  // An adapter on the layout, opened in driver mode: its layer's record,
  // nullptr when the open fails.
  zorbe_hw* openLayout(UINT16 id, sim::ZorbeAdapter* adapter) {
    *adapter = addLayout(id);
    if (startIn(Mode::Driver) != 0u) return nullptr;
    OXL_ADAPTER_HANDLE handle = open(*adapter);
    return handle != nullptr ? hw(handle) : nullptr;
  }
};

TEST_F(ZorbeBlocks, TheTablesRowsWithAPointerSetAreCountedAndListedWithTheirSizes) {
  const sim::ZorbeAdapter qxb = addLayout(kQxb);
  const sim::ZorbeAdapter qxc = addLayout(kQxc);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  struct Case {
    const sim::ZorbeAdapter* adapter;
    UINT32 mask;
    UINT16 count;
  };
  // Of qxb's 14 rows the two at 8 and 10 and the LAN-core one at 10 have no
  // block; qxc has four rows more that are not pointers.
  const Case cases[] = {{&qxb, zorbe_type_all, 11},
                        {&qxc, zorbe_type_all, 15},
                        {&qxb, zorbe_type_mac_address, 1},
                        {&qxc, zorbe_type_pointer | zorbe_type_flash_config, 5}};
  for (const Case& c : cases) {
    OXL_ADAPTER_HANDLE handle = open(*c.adapter);
    ASSERT_NE(handle, nullptr);
    UINT16 count = 0;
    ASSERT_EQ(zorbe_get_protected_blocks(hw(handle), nullptr, &count, c.mask, nullptr, 0), 0);
    EXPECT_EQ(count, c.count) << std::hex << c.mask;
    std::vector<zorbe_eeprom_protected_block> blocks(count);
    // A full array: the rows that do not fit are refused.
    UINT16 fewer = static_cast<UINT16>(count - 1);
    EXPECT_EQ(zorbe_get_protected_blocks(hw(handle), blocks.data(), &fewer, c.mask, nullptr, 0), ZORBE_ERR_NO_SPACE);
    ASSERT_EQ(zorbe_get_protected_blocks(hw(handle), blocks.data(), &count, c.mask, nullptr, 0), 0);
    for (const zorbe_eeprom_protected_block& b : blocks) {
      const UINT32 expected = b.block_type == zorbe_type_lan_core_module  ? 5u
                              : b.block_type == zorbe_type_iscsi_boot_cfg ? 3u
                                                                          : b.block_size;
      EXPECT_EQ(b.block_size, expected) << b.block_type;
    }
    release(handle);
  }
  // The tables themselves keep their sizes.
  EXPECT_EQ(zorbe_qxb_protected_blocks[4].block_size, 0u);
  EXPECT_EQ(zorbe_qxc_protected_blocks[6].block_size, 0u);
  EXPECT_EQ(zorbe_get_protected_blocks_qxb(nullptr, nullptr, nullptr, 0, nullptr, 0), ZORBE_ERR_INVALID_ARGUMENT);
}

// The blocks read from the device and written into another image keep the
// device's values, merged by each block's mask; written back into the
// device, an emptied NVM gets them back.
TEST_F(ZorbeBlocks, BlocksReadFromTheDeviceAreMergedIntoAnImageAndBack) {
  sim::ZorbeAdapter a;
  zorbe_hw* h = openLayout(kQxb, &a);
  ASSERT_NE(h, nullptr);
  const std::vector<UINT16> device = a.model->nvm->words;
  UINT16 count = 0;
  ASSERT_EQ(zorbe_get_protected_blocks(h, nullptr, &count, zorbe_type_all, nullptr, 0), 0);
  std::vector<zorbe_eeprom_protected_block> blocks(count);
  ASSERT_EQ(zorbe_get_protected_blocks(h, blocks.data(), &count, zorbe_type_all, nullptr, 0), 0);
  std::vector<std::vector<UINT16>> buffers;
  for (zorbe_eeprom_protected_block& b : blocks) {
    buffers.emplace_back(b.block_size);
    b.buffer = buffers.back().data();
  }
  ASSERT_EQ(zorbe_read_protected_blocks(h, blocks.data(), count, nullptr, 0), 0);
  // The MAC block of pointer 9 starts one past the pointer.
  EXPECT_EQ(blocks[1].buffer[0], 0xAA01);
  // The saved bits of the WoL and general-config words are changed: only
  // those under each block's mask reach the merged word.
  auto saved = [&](UINT32 address, UINT32 type) -> UINT16& {
    for (zorbe_eeprom_protected_block& b : blocks)
      if (b.word_address == address && b.block_type == type) return b.buffer[0];
    ADD_FAILURE() << "no block " << address;
    return buffers[0][0];
  };
  saved(7, zorbe_type_wol_config) = 0x0000;
  saved(0x38, zorbe_type_general_config) = 0xFFFF;
  // A new image with the same pointers and other contents.
  std::vector<UINT16> image(kWords, 0x5A5A);
  for (UINT16 p : {6, 7, 9, 0x17, 0x27, 0x28, 0x37}) image[p] = device[p];
  image[8] = image[0x0A] = 0xFFFF;
  ASSERT_EQ(zorbe_write_protected_blocks(h, blocks.data(), count, image.data(), kWords), 0);
  // Whole words where the mask is all ones; under the WoL block's mask only
  // bit 8 is the saved one, the other bits the device's.
  EXPECT_EQ(image[0x111], 0xAA01);
  EXPECT_EQ(image[0x135], 0xC5);
  EXPECT_EQ(image[0x101], device[0x101] & ~0x0100u);
  EXPECT_EQ(image[0x38], device[0x38] | 0x0003u);
  EXPECT_EQ(image[0x167], device[0x167]);
  EXPECT_EQ(image[0x173], 0x13);
  EXPECT_EQ(image[0x200], 0x5A5A);
  // Into the device: the words written are the merged ones.
  for (UINT16 w : {0x111, 0x112, 0x113}) a.model->nvm->words[w] = 0;
  ASSERT_EQ(zorbe_write_protected_blocks(h, blocks.data(), count, nullptr, 0), 0);
  EXPECT_EQ(a.model->nvm->words[0x112], 0xAA02);
}

// A block is taken whole or not at all: one whose words would run past the
// NVM (or whose pointer plus offset passes the last word address) is
// refused before a word is read into the caller's buffer or merged.
TEST_F(ZorbeBlocks, ABlockPastTheNvmIsRefusedBeforeAWordMoves) {
  sim::ZorbeAdapter a;
  zorbe_hw* h = openLayout(kQxb, &a);
  ASSERT_NE(h, nullptr);
  std::vector<UINT16>& nvm = a.model->nvm->words;
  // The general-config pointer plus its offset of 17 passes 0xFFFF.
  nvm[6] = 0xFFF0;
  for (UINT16 w = 1; w < 4; ++w) nvm[w] = static_cast<UINT16>(0x1110 * w);
  struct Case {
    const char* what;
    zorbe_eeprom_protected_block block;
    bool write;
    UINT32 imageWords;  // 0: the device itself
  };
  const Case cases[] = {
      {"read past the last address", {6, zorbe_type_general_config, TRUE, 17, 3, 0xFFFF, nullptr}, false, 0},
      {"merged past the last address", {6, zorbe_type_general_config, TRUE, 17, 3, 0xFFFF, nullptr}, true, 0},
      {"read past the end", {kWords - 2, zorbe_type_user, FALSE, 0, 4, 0xFFFF, nullptr}, false, 0},
      {"merged past the end", {kWords - 2, zorbe_type_user, FALSE, 0, 4, 0xFFFF, nullptr}, true, 0},
      {"merged into an image past the device's end",
       {kWords - 2, zorbe_type_user, FALSE, 0, 4, 0xFFFF, nullptr}, true, kWords + 2},
  };
  for (const Case& c : cases) {
    const std::vector<UINT16> device = nvm;
    std::vector<UINT16> image(c.imageWords, 0x5A5A);
    std::vector<UINT16> buffer(4, 0xC0DE);
    zorbe_eeprom_protected_block block = c.block;
    block.buffer = buffer.data();
    UINT16* into = c.imageWords != 0 ? image.data() : nullptr;
    const int32_t status = c.write ? zorbe_write_protected_blocks(h, &block, 1, into, c.imageWords)
                                   : zorbe_read_protected_blocks(h, &block, 1, into, c.imageWords);
    EXPECT_EQ(status, ZORBE_ERR_NVM) << c.what;
    EXPECT_TRUE(nvm == device) << c.what;
    EXPECT_TRUE(image == std::vector<UINT16>(c.imageWords, 0x5A5A)) << c.what;
    EXPECT_EQ(buffer, std::vector<UINT16>(4, 0xC0DE)) << c.what;
  }
}

TEST_F(ZorbeBlocks, BadBlocksAndImagesAreRefused) {
  sim::ZorbeAdapter a;
  zorbe_hw* h = openLayout(kQxc, &a);
  ASSERT_NE(h, nullptr);
  UINT16 buffer[8] = {};
  zorbe_eeprom_protected_block missing = {8, zorbe_type_wol_config, TRUE, 1, 1, 0x0100, buffer};
  EXPECT_EQ(zorbe_write_protected_blocks(h, &missing, 1, nullptr, 0), ZORBE_ERR_NVM);  // pointer 0xFFFF
  zorbe_eeprom_protected_block noBuffer = missing;
  noBuffer.buffer = nullptr;
  EXPECT_EQ(zorbe_read_protected_blocks(h, &noBuffer, 1, nullptr, 0), ZORBE_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(zorbe_read_protected_blocks(h, nullptr, 1, nullptr, 0), ZORBE_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(zorbe_read_protected_blocks(h, &noBuffer, 0, nullptr, 0), 0);
  // An image too short for the block's pointer or its words.
  UINT16 image[0x20] = {};
  zorbe_eeprom_protected_block mac = {9, zorbe_type_mac_address, TRUE, 1, 3, 0xFFFF, buffer};
  EXPECT_EQ(zorbe_read_protected_blocks(h, &mac, 1, image, 5), ZORBE_ERR_INVALID_ARGUMENT);
  image[9] = 0x1E;
  EXPECT_EQ(zorbe_read_protected_blocks(h, &mac, 1, image, 0x20), ZORBE_ERR_INVALID_ARGUMENT);
  image[9] = 0x10;
  EXPECT_EQ(zorbe_read_protected_blocks(h, &mac, 1, image, 0x20), 0);
  zorbe_eeprom_protected_block odd = {0x30, zorbe_type_preboot_data, FALSE, 0, 0, 0xFFFF, buffer};
  EXPECT_EQ(zorbe_get_protected_block_size(h, &odd, nullptr, 0), ZORBE_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(zorbe_get_protected_block_size(h, nullptr, nullptr, 0), ZORBE_ERR_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace oxltest
