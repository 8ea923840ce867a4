// The generic NVM operations on the hardware state of an opened server
// adapter: the read register's bounds and time-out, the grant, SPI parts of
// each width and Microwire on their pins, checksums, protected blocks and the
// firmware version, in virtual time.
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

class GenericNvm : public GxnTest {
 protected:
  gxn_hw* openWith(sim::GxnOptions o) {
    d = addGxn(o);
    EXPECT_EQ(startIn(Mode::Driverless), 0u);
    OXL_ADAPTER_HANDLE handle = openGxn(d);
    EXPECT_NE(handle, nullptr);
    gxn_hw* hw = hwOf(handle);
    hw->nvm.ops.read = gxn_read_nvm_eerd;
    hw->nvm.ops.write = gxn_write_nvm_spi;
    hw->nvm.ops.acquire = gxn_acquire_nvm_generic;
    hw->nvm.ops.release = gxn_release_nvm_generic;
    hw->nvm.type = gxn_nvm_eeprom_spi;
    hw->nvm.word_size = static_cast<UINT16>(o.server.eepromWords > 0xFFFF ? 0x8000 : o.server.eepromWords);
    hw->nvm.opcode_bits = 8;
    hw->nvm.delay_usec = 1;
    hw->nvm.address_bits = static_cast<UINT16>(o.server.spiAddressBits);
    hw->nvm.page_size = static_cast<UINT16>(o.server.spiPageBytes);
    hw->nvm.semaphore_delay = 10;
    return hw;
  }
  gxn_hw* open() { return openWith(gxnOf(gxn_qebd)); }
  // A 64-word part on the microwire pins, 50 us between its polls.
  gxn_hw* openMicrowire() {
    sim::GxnOptions o = gxnOf(gxn_qebd);
    o.server.pins = sim::GxnEepromPins::kMicrowire;
    o.server.eepromWords = 64;
    gxn_hw* hw = openWith(o);
    hw->nvm.type = gxn_nvm_eeprom_microwire;
    hw->nvm.word_size = 64;
    hw->nvm.opcode_bits = 3;
    hw->nvm.address_bits = 6;
    hw->nvm.delay_usec = 50;
    return hw;
  }
  sim::NicRegisters& regs() { return *d.adapter.registers; }
  uint64_t now() { return machine.clock().now(); }
  sim::GxnDevice d;
};

TEST_F(GenericNvm, TheReadRegisterChecksItsBoundsBeforeAnyAccessAndTimesOut) {
  struct Case {
    UINT16 offset;
    UINT16 words;
  };
  const Case refused[] = {{1024, 1}, {1000, 25}, {0, 0}, {0xFFFF, 2}};
  gxn_hw* hw = open();
  UINT16 data[32] = {};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.offset);
    const uint64_t writes = regs().writes(GXN_EERD);
    EXPECT_EQ(gxn_read_nvm_eerd(hw, c.offset, c.words, data), GXN_ERR_NVM);
    EXPECT_EQ(regs().writes(GXN_EERD), writes);
  }
  d.server->nvm()[1000] = 0x1234;
  d.server->nvm()[1023] = 0xBEEF;
  EXPECT_EQ(gxn_read_nvm_eerd(hw, 1000, 24, data), GXN_SUCCESS);
  EXPECT_EQ(data[0], 0x1234);
  EXPECT_EQ(data[23], 0xBEEF);

  // A read that never shows done gives up after 100000 polls 5 us apart.
  regs().onRead(GXN_EERD, [](uint32_t v) { return v & ~0x2u; });
  const uint64_t before = now();
  EXPECT_EQ(gxn_read_nvm_eerd(hw, 0, 2, data), GXN_ERR_NVM);
  EXPECT_EQ(now() - before, 100000 * 5 * sim::kMicrosecond);
}

TEST_F(GenericNvm, TheGrantTimesOutAndDropsTheRequest) {
  gxn_hw* hw = open();
  regs().withholdGrant(GXN_EECD, true);
  const uint64_t before = now();
  EXPECT_EQ(gxn_acquire_nvm_generic(hw), GXN_ERR_NVM);
  EXPECT_EQ(now() - before, 1000 * 5 * sim::kMicrosecond);
  EXPECT_EQ(regs().value(GXN_EECD) & 0x40, 0u);
  UINT16 word = 0;
  EXPECT_EQ(gxn_read_nvm_spi(hw, 0, 1, &word), GXN_ERR_NVM);
  regs().withholdGrant(GXN_EECD, false);
  EXPECT_EQ(gxn_acquire_nvm_generic(hw), GXN_SUCCESS);
  gxn_release_nvm_generic(hw);
  EXPECT_EQ(regs().value(GXN_EECD) & 0x40, 0u);
}

TEST_F(GenericNvm, SpiPartsOfEachWidthReadAndWriteOnTheirPins) {
  struct Case {
    const char* what;
    unsigned addressBits;
    uint32_t pageBytes;
    uint32_t words;
    UINT16 first;
    UINT16 count;
    std::vector<std::string> commands;  // the write and read commands' first bytes
  };
  const Case cases[] = {
      {"8-bit part across word 128", 8, 32, 256, 120, 16, {"02 f0", "0a 00", "03 f0", "0b 00"}},
      {"16-bit part", 16, 32, 1024, 510, 4, {"02 03 fc", "02 04 00", "03 03 fc"}},
      {"32768-word part", 16, 128, 32768, 32760, 8, {"02 ff f0", "03 ff f0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::GxnOptions o = gxnAt(static_cast<size_t>(&c - cases), gxn_qebd);
    o.server.spiAddressBits = c.addressBits;
    o.server.spiPageBytes = c.pageBytes;
    o.server.eepromWords = c.words;
    sim::GxnDevice dev = addGxn(o);
    if (&c == cases) {
      ASSERT_EQ(startIn(Mode::Driverless), 0u);
    }
    d = dev;
    OXL_ADAPTER_HANDLE handle = openGxn(dev);
    ASSERT_NE(handle, nullptr);
    gxn_hw* hw = hwOf(handle);
    hw->nvm.ops.acquire = gxn_acquire_nvm_generic;
    hw->nvm.ops.release = gxn_release_nvm_generic;
    hw->nvm.type = gxn_nvm_eeprom_spi;
    hw->nvm.word_size = static_cast<UINT16>(c.words > 0x8000 ? 0x8000 : c.words);
    hw->nvm.opcode_bits = 8;
    hw->nvm.delay_usec = 1;
    hw->nvm.address_bits = static_cast<UINT16>(c.addressBits);
    hw->nvm.page_size = static_cast<UINT16>(c.pageBytes);
    hw->nvm.semaphore_delay = 10;
    std::vector<UINT16> words(c.count);
    for (UINT16 i = 0; i < c.count; ++i) words[i] = static_cast<UINT16>(0xA500 + i);
    EXPECT_EQ(gxn_write_nvm_spi(hw, c.first, c.count, words.data()), GXN_SUCCESS);
    for (UINT16 i = 0; i < c.count; ++i) EXPECT_EQ(dev.server->nvm()[c.first + i], words[i]) << i;
    // Reads, once from below the ninth bit and, on the 8-bit part, once above.
    std::vector<UINT16> back(c.count);
    const UINT16 firstRead = c.addressBits == 8 ? 8 : c.count;
    EXPECT_EQ(gxn_read_nvm_spi(hw, c.first, firstRead, back.data()), GXN_SUCCESS);
    if (c.addressBits == 8) {
      EXPECT_EQ(gxn_read_nvm_spi(hw, 128, 8, back.data() + 8), GXN_SUCCESS);
    }
    EXPECT_EQ(back, words);
    std::vector<std::string> commands;
    for (const std::string& frame : dev.server->spi()->frameTexts()) {
      if (frame.rfind("02", 0) == 0 || frame.rfind("0a", 0) == 0 || frame.rfind("03", 0) == 0 ||
          frame.rfind("0b", 0) == 0)
        commands.push_back(frame.substr(0, c.addressBits == 8 ? 5 : 8));
    }
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(dev.server->spi()->ignoredWrites, 0u);
  }
}

TEST_F(GenericNvm, MicrowireWordsTravelOnTheirPart) {
  gxn_hw* hw = openMicrowire();
  UINT16 words[2] = {0x1234, 0xABCD};
  EXPECT_EQ(gxn_write_nvm_microwire(hw, 3, 2, words), GXN_SUCCESS);
  EXPECT_EQ(d.server->nvm()[3], 0x1234);
  EXPECT_EQ(d.server->nvm()[4], 0xABCD);
  UINT16 back[2] = {};
  EXPECT_EQ(gxn_read_nvm_microwire(hw, 3, 2, back), GXN_SUCCESS);
  EXPECT_EQ(back[0], 0x1234);
  EXPECT_EQ(back[1], 0xABCD);
  const std::vector<std::string> expected = {"enable", "write 0x3 0x1234", "write 0x4 0xabcd", "disable",
                                             "read 0x3", "read 0x4"};
  EXPECT_EQ(d.server->microwire()->instructions, expected);
  // No words: refused before the grant is asked for.
  const uint64_t writes = regs().writes(GXN_EECD);
  EXPECT_EQ(gxn_read_nvm_microwire(hw, 3, 0, back), GXN_ERR_NVM);
  EXPECT_EQ(regs().writes(GXN_EECD), writes);
}

// A part whose ready line never rises: the write gives up on the first word
// after 200 polls 50 us apart, and still disables writes before it lets the
// part go, so nothing later can program it.
TEST_F(GenericNvm, AMicrowireWriteThatTimesOutLeavesThePartWriteDisabled) {
  gxn_hw* hw = openMicrowire();
  regs().onRead(GXN_EECD, [](uint32_t v) { return v & ~0x8u; });
  UINT16 words[2] = {0x1234, 0xABCD};
  const uint64_t before = now();
  EXPECT_EQ(gxn_write_nvm_microwire(hw, 3, 2, words), GXN_ERR_NVM);
  EXPECT_GE(now() - before, 200 * 50 * sim::kMicrosecond);
  const std::vector<std::string> expected = {"enable", "write 0x3 0x1234", "disable"};
  EXPECT_EQ(d.server->microwire()->instructions, expected);
  EXPECT_EQ(d.server->nvm()[3], 0x1234);  // the word before the time-out stays
  EXPECT_EQ(d.server->nvm()[4], 0xFFFF);  // the next never sent
  EXPECT_EQ(regs().value(GXN_EECD) & 0x40, 0u);  // the grant given back
}

// The reload sets its one bit of CTRL_EXT and keeps the others.
TEST_F(GenericNvm, TheReloadAsksTheDeviceToReadItsNvmAgain) {
  gxn_hw* hw = open();
  const unsigned reloads = d.server->nvmReloads;
  const UINT32 before = regs().value(GXN_CTRL_EXT);
  gxn_reload_nvm_generic(hw);
  EXPECT_EQ(d.server->nvmReloads, reloads + 1);
  EXPECT_EQ(regs().value(GXN_CTRL_EXT), before);  // the model takes the reload bit back
}

TEST_F(GenericNvm, TheChecksumValidatesAndIsUpdatedToMakeTheSum) {
  gxn_hw* hw = open();
  std::vector<uint16_t>& nvm = d.server->nvm();
  UINT16 sum = 0;
  for (UINT16 i = 0; i < 0x3F; ++i) {
    nvm[i] = static_cast<UINT16>(i * 0x111);
    sum = static_cast<UINT16>(sum + nvm[i]);
  }
  nvm[0x3F] = 0;
  EXPECT_EQ(gxn_validate_nvm_checksum_generic(hw), GXN_ERR_NVM);
  EXPECT_EQ(gxn_update_nvm_checksum_generic(hw), GXN_SUCCESS);
  EXPECT_EQ(nvm[0x3F], static_cast<UINT16>(0xBABA - sum));
  EXPECT_EQ(gxn_validate_nvm_checksum_generic(hw), GXN_SUCCESS);
}

TEST_F(GenericNvm, ProtectedBlocksAreCountedFilledReadAndMerged) {
  gxn_hw* hw = open();
  hw->nvm.ops.get_protected_block_size = gxn_get_protected_block_size_generic;
  std::vector<uint16_t>& nvm = d.server->nvm();
  nvm[0x37] = 0xFFFF;  // no alternate address
  nvm[0x3D] = 0x0200;  // the iSCSI block's pointer
  nvm[0x201] = 8;      // bytes
  for (UINT16 i = 0; i < 3; ++i) nvm[i] = static_cast<UINT16>(0x1100 + i);
  nvm[0x14] = 0xFFFF;
  gxn_nvm_protected_block table[] = {
      {0x00, gxn_block_mac_address, false, 0, 3, 0xFFFF, nullptr},
      {0x14, gxn_block_wol_config, false, 0, 1, 0x0480, nullptr},
      {0x37, gxn_block_alt_mac_address, true, 0, 3, 0xFFFF, nullptr},
      {0x3D, gxn_block_iscsi_boot_config, true, 0, 0, 0xFFFF, nullptr},
  };
  UINT16 count = 0;
  EXPECT_EQ(gxn_get_protected_blocks_from_table(hw, table, 4, nullptr, &count, gxn_block_all, nullptr, 0),
            GXN_SUCCESS);
  EXPECT_EQ(count, 3);  // the absent pointer block skipped
  gxn_nvm_protected_block blocks[3] = {};
  count = 2;
  EXPECT_EQ(gxn_get_protected_blocks_from_table(hw, table, 4, blocks, &count, gxn_block_all, nullptr, 0),
            GXN_ERR_NO_SPACE);
  count = 3;
  EXPECT_EQ(gxn_get_protected_blocks_from_table(hw, table, 4, blocks, &count, gxn_block_all, nullptr, 0),
            GXN_SUCCESS);
  EXPECT_EQ(blocks[2].block_size, 4u);  // 8 bytes
  EXPECT_EQ(table[3].block_size, 4u);

  UINT16 mac[3] = {};
  UINT16 wol = 0;
  UINT16 iscsi[4] = {};
  blocks[0].buffer = mac;
  blocks[1].buffer = wol ? nullptr : &wol;
  blocks[2].buffer = iscsi;
  EXPECT_EQ(gxn_read_protected_blocks_generic(hw, blocks, 3, nullptr, 0), GXN_SUCCESS);
  EXPECT_EQ(mac[2], 0x1102);
  EXPECT_EQ(iscsi[1], 8);

  // Merged into an image: only the kept bits come from the block.
  std::vector<UINT16> image(1024, 0);
  wol = 0x0000;
  EXPECT_EQ(gxn_write_protected_block_generic(hw, &blocks[1], image.data(), 1024), GXN_SUCCESS);
  EXPECT_EQ(image[0x14], 0xFFFF & ~0x0480);
  // A pointer block without its region cannot be merged.
  gxn_nvm_protected_block absent = table[2];
  absent.buffer = mac;
  EXPECT_EQ(gxn_write_protected_block_generic(hw, &absent, nullptr, 0), GXN_ERR_NVM);
  blocks[0].buffer = nullptr;
  EXPECT_EQ(gxn_read_protected_blocks_generic(hw, blocks, 3, nullptr, 0), GXN_ERR_INVALID_ARGUMENT);
  // An image too small for the block: refused, not overrun.
  blocks[0].buffer = mac;
  EXPECT_EQ(gxn_read_protected_block_generic(hw, &blocks[0], image.data(), 2), GXN_ERR_INVALID_ARGUMENT);
  // Sized on its own, a block whose pointer is 0xFFFF has no words, in an
  // image and on the device alike.
  image[0x3D] = 0xFFFF;
  nvm[0x3D] = 0xFFFF;
  for (UINT16* from : {image.data(), static_cast<UINT16*>(nullptr)}) {
    gxn_nvm_protected_block none{0x3D, gxn_block_iscsi_boot_config, true, 0, 0, 0xFFFF, nullptr};
    EXPECT_EQ(gxn_get_protected_block_size(hw, &none, from, from ? 1024 : 0), GXN_SUCCESS);
    EXPECT_EQ(none.block_size, 0u);
  }
}

// A block whose pointer, read from the NVM, puts it past the NVM's end is
// refused before a word of it is read or merged: the word address used to
// wrap round onto the station address, or the merge stop half-way.
TEST_F(GenericNvm, AProtectedBlockOutsideTheNvmIsRefusedBeforeAnyAccess) {
  struct Case {
    const char* what;
    UINT16 pointer;
    UINT32 offset;
    UINT32 size;
    int32_t result;
  };
  const Case cases[] = {
      {"the last words", 1020, 0, 4, GXN_SUCCESS},
      {"past the end", 1020, 0, 8, GXN_ERR_INVALID_ARGUMENT},
      {"wrapping onto word 0", 0xFFF0, 0x10, 3, GXN_ERR_INVALID_ARGUMENT},
  };
  gxn_hw* hw = open();
  std::vector<uint16_t>& nvm = d.server->nvm();
  for (UINT16 i = 0; i < 3; ++i) nvm[i] = static_cast<UINT16>(0x1100 + i);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nvm[0x3D] = c.pointer;
    std::vector<UINT16> buffer(c.size, 0);
    gxn_nvm_protected_block block{0x3D, gxn_block_iscsi_boot_config, true, c.offset, c.size, 0xFFFF, buffer.data()};
    EXPECT_EQ(gxn_read_protected_block_generic(hw, &block, nullptr, 0), c.result);
    EXPECT_EQ(buffer[0], c.result == GXN_SUCCESS ? nvm[c.pointer] : 0);
    const std::vector<uint16_t> before = nvm;
    for (UINT16& word : buffer) word = 0xA5A5;
    EXPECT_EQ(gxn_write_protected_block_generic(hw, &block, nullptr, 0), c.result);
    EXPECT_EQ(nvm[0], 0x1100);
    if (c.result != GXN_SUCCESS) {
      EXPECT_EQ(nvm, before);
    } else {
      EXPECT_EQ(nvm[1023], 0xA5A5);
    }
  }
}

TEST_F(GenericNvm, TheFirmwareVersionFollowsTheType) {
  struct Case {
    unsigned type;
    UINT16 etrack;
    UINT16 version;
    UINT16 major;
    UINT16 minor;
    UINT16 build;
    UINT32 etrackId;
  };
  const Case cases[] = {
      {gxn_qebb, 0x8012, 0x1234, 1, 23, 0, 0x80125678},  // decimal form
      {gxn_qebb, 0x8012, 0x1984, 1, 98, 0, 0x80125678},  // decimal digits above 7
      {gxn_qebb, 0x0012, 0x1234, 1, 0x23, 4, 0},         // hexadecimal form
      {gxn_qebd, 0x8012, 0x2034, 2, 34, 0, 0x80125678},  // minor from bits 7:0
      {gxn_qebe, 0x8012, 0x1234, 0, 0, 0, 0},            // nothing more on this type
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    sim::GxnDevice dev = addGxn(gxnAt(i, c.type));
    if (i == 0) {
      ASSERT_EQ(startIn(Mode::Driverless), 0u);
    }
    OXL_ADAPTER_HANDLE handle = openGxn(dev);
    ASSERT_NE(handle, nullptr);
    gxn_hw* hw = hwOf(handle);
    hw->nvm.ops.read = gxn_read_nvm_eerd;
    hw->nvm.word_size = 1024;
    std::vector<uint16_t>& nvm = dev.server->nvm();
    nvm[0x43] = c.etrack;
    nvm[0x42] = 0x5678;
    nvm[0x05] = c.version;
    nvm[0x3D] = 0x0100;
    nvm[0x184] = 0x0A0B;
    nvm[0x183] = 0x0304;
    gxn_fw_version v;
    gxn_get_fw_version(hw, &v);
    EXPECT_EQ(v.eep_major, c.major);
    EXPECT_EQ(v.eep_minor, c.minor);
    EXPECT_EQ(v.eep_build, c.build);
    EXPECT_EQ(v.etrack_id, c.etrackId);
    EXPECT_EQ(v.or_valid, c.type == gxn_qebd);
    if (c.type == gxn_qebd) {
      EXPECT_EQ(v.or_major, 0x03);
      EXPECT_EQ(v.or_build, 0x040A);
      EXPECT_EQ(v.or_patch, 0x0B);
    }
  }
}

}  // namespace
}  // namespace oxltest
