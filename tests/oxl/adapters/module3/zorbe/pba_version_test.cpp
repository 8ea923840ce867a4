// The printed-board assembly number in both of its forms and the NVM
// version record, against NVMs built from declarations.
#include <cstring>
#include <vector>

#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "sim/models/zorbe_nvm_image.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

// Puts hand-declared NVM images behind simulated adapters and checks how the layer decodes the
// board number and version words, or refuses them. openWith adds an adapter with the image, starts
// the driver on the first call and returns the open handle the zorbe calls work on. With a null
// buffer the raw PBA calls go to the adapter's NVM, otherwise to the caller's copy, bounded by the
// word count passed along. The model's NVM and the images share the size given here.
constexpr UINT32 kWords = 0x400;

class ZorbePba : public ZorbeTest {
 protected:
  // Adapters of later calls join a driver that is already running. A failed start leaves started_
  // false; callers check the handle.
  OXL_ADAPTER_HANDLE openWith(UINT16 id, const sim::ZorbeNvmImage& image) {
    sim::ZorbeSetup s = setup(id);
    s.model.nvmWords = kWords;
    s.model.nvm = sim::buildZorbeNvm(image);
    adapters_.push_back(addZorbe(s));
    if (!started_) started_ = startIn(Mode::Driver) == 0;
    return open(adapters_.back());
  }
  // The words of the last adapter's NVM.
  std::vector<uint16_t>& nvm() { return adapters_.back().model->nvm->words; }
  // The size has to match the nvmWords that openWith gives the model.
  static sim::ZorbeNvmImage empty() {
    sim::ZorbeNvmImage image;
    image.size = kWords;
    return image;
  }

 private:
  // nvm() looks at the last entry, so openWith must have run before it is called.
  std::vector<sim::ZorbeAdapter> adapters_;
  bool started_ = false;
};

TEST_F(ZorbePba, ANumberReadsAsSixDigitsADashAZeroAndTwo) {
  sim::ZorbeNvmImage image = empty();
  sim::zorbePbaNumber(image, 0x12345678);
  OXL_ADAPTER_HANDLE handle = openWith(kQxb, image);
  ASSERT_NE(handle, nullptr);
  UINT32 number = 0;
  EXPECT_EQ(zorbe_read_pba_num(hw(handle), &number), 0);
  EXPECT_EQ(number, 0x12345678u);
  // One byte longer than the string needs: ten characters end with a NUL at index 10, and the 0x7E
  // at index 11 shows that nothing is written past the given size of 11.
  UINT8 text[12];
  std::memset(text, 0x7E, sizeof text);
  EXPECT_EQ(zorbe_read_pba_string(hw(handle), text, 11), 0);
  EXPECT_EQ(std::memcmp(text, "123456-078\0\x7E", 12), 0);
  EXPECT_EQ(zorbe_read_pba_string(hw(handle), text, 10), ZORBE_ERR_NO_SPACE);
  EXPECT_EQ(zorbe_read_pba_string(hw(handle), nullptr, 11), ZORBE_ERR_INVALID_ARGUMENT);
  // Starts non-zero so that the 0 below is seen to be written: the number form has no block.
  UINT16 size = 7;
  EXPECT_EQ(zorbe_get_pba_block_size(hw(handle), nullptr, 0, &size), 0);
  EXPECT_EQ(size, 0);
}

TEST_F(ZorbePba, AStringIsReadFromItsBlockAndIsNoNumber) {
  sim::ZorbeNvmImage image = empty();
  // Ten characters take five words, and the length word in front makes the block six words long.
  sim::zorbePbaString(image, "G12345-0AB", 0x200);
  OXL_ADAPTER_HANDLE handle = openWith(kQxc, image);
  ASSERT_NE(handle, nullptr);
  UINT32 number = 0;
  EXPECT_EQ(zorbe_read_pba_num(hw(handle), &number), ZORBE_NOT_IMPLEMENTED);
  UINT8 text[16] = {};
  EXPECT_EQ(zorbe_read_pba_string(hw(handle), text, 11), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(text), "G12345-0AB");
  EXPECT_EQ(zorbe_read_pba_string(hw(handle), text, 10), ZORBE_ERR_NO_SPACE);
  UINT16 size = 0;
  EXPECT_EQ(zorbe_get_pba_block_size(hw(handle), nullptr, 0, &size), 0);
  EXPECT_EQ(size, 6);
  // The raw block into a caller's record, then written into an image.
  UINT16 block[6] = {};
  zorbe_pba pba{{0, 0}, block};
  // Five words are one short of the block's six.
  EXPECT_EQ(zorbe_read_pba_raw(hw(handle), nullptr, 0, 5, &pba), ZORBE_ERR_PARAM);
  ASSERT_EQ(zorbe_read_pba_raw(hw(handle), nullptr, 0, 6, &pba), 0);
  EXPECT_EQ(pba.word[0], sim::kZorbePbaStringMark);
  EXPECT_EQ(block[1], ('G' << 8) | '1');
  std::vector<UINT16> copy(kWords, 0);
  ASSERT_EQ(zorbe_write_pba_raw(hw(handle), copy.data(), kWords, &pba), 0);
  const std::vector<UINT16> built = sim::buildZorbeNvm(image);
  EXPECT_EQ(std::vector<UINT16>(copy.begin() + 0x200, copy.begin() + 0x206),
            std::vector<UINT16>(built.begin() + 0x200, built.begin() + 0x206));
  EXPECT_EQ(copy[0x15], sim::kZorbePbaStringMark);
  // 22 words end at index 0x15, so the mark would fit but the block's pointer at 0x16 would not.
  EXPECT_EQ(zorbe_write_pba_raw(hw(handle), copy.data(), 22, &pba), ZORBE_ERR_PARAM);
}

TEST_F(ZorbePba, ARawWriteThatCannotPlaceItsBlockLeavesTheNumberAsItWas) {
  sim::ZorbeNvmImage image = empty();
  sim::zorbePbaNumber(image, 0x12345678);
  OXL_ADAPTER_HANDLE handle = openWith(kQxb, image);
  ASSERT_NE(handle, nullptr);
  struct Case {
    const char* what;
    bool toImage;
    UINT16 at;       // the block's place
    UINT16 length;   // its first word
    bool withBlock;
    int32_t status;
  };
  // A block of 8 words at 0x3FC would end at 0x404, past the 0x400 words of NVM and image.
  const Case cases[] = {
      {"block past the NVM's end", false, kWords - 4, 8, true, ZORBE_ERR_NVM},
      {"block without words", false, 0x200, 0, true, ZORBE_ERR_INVALID_ARGUMENT},
      {"no block", false, 0x200, 0, false, ZORBE_ERR_PARAM},
      {"block past the image's end", true, kWords - 4, 8, true, ZORBE_ERR_PARAM},
      {"no block for the image", true, 0x200, 0, false, ZORBE_ERR_PARAM},
  };
  for (const Case& c : cases) {
    std::vector<UINT16> block(8, 0x4142);
    // Only the length word changes; the buffer behind it keeps eight words.
    block[0] = c.length;
    zorbe_pba pba{{sim::kZorbePbaStringMark, c.at}, c.withBlock ? block.data() : nullptr};
    std::vector<UINT16> copy(nvm().begin(), nvm().end());
    const std::vector<UINT16> before = copy;
    EXPECT_EQ(zorbe_write_pba_raw(hw(handle), c.toImage ? copy.data() : nullptr, kWords, &pba), c.status) << c.what;
    // The number words still name the old number, and no block word moved.
    const std::vector<UINT16>& after = c.toImage ? copy : nvm();
    EXPECT_EQ(after[0x15], 0x1234) << c.what;
    EXPECT_EQ(after[0x16], 0x5678) << c.what;
    EXPECT_TRUE(after == before) << c.what;
  }
  // One that fits: the block is there when the words point at it.
  UINT16 block[3] = {3, 0x4731, 0x3233};
  // Length 3 counts itself and two words of two characters each, high byte first: 0x4731 is "G1",
  // 0x3233 is "23".
  zorbe_pba pba{{sim::kZorbePbaStringMark, 0x300}, block};
  ASSERT_EQ(zorbe_write_pba_raw(hw(handle), nullptr, 0, &pba), 0);
  UINT8 text[8] = {};
  ASSERT_EQ(zorbe_read_pba_string(hw(handle), text, sizeof text), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(text), "G123");
}

TEST_F(ZorbePba, AStringBlockWithoutALengthIsRefused) {
  sim::ZorbeNvmImage image = empty();
  // The mark and pointer are good, but the block's length word reads as erased.
  image.words = {{0x15, sim::kZorbePbaStringMark}, {0x16, 0x200}, {0x200, 0xFFFF}};
  OXL_ADAPTER_HANDLE handle = openWith(kQxb, image);
  ASSERT_NE(handle, nullptr);
  UINT8 text[16] = {};
  EXPECT_EQ(zorbe_read_pba_string(hw(handle), text, sizeof text), ZORBE_ERR_PBA_SECTION);
  EXPECT_EQ(zorbe_get_pba_block_size(hw(handle), nullptr, 0, nullptr), ZORBE_ERR_PBA_SECTION);
}

TEST_F(ZorbePba, TheVersionRecordTakesEachGenerationsWords) {
  sim::ZorbeNvmImage image = empty();
  image.words = {{0x18, 0x1234}, {0x19, 0x5678}, {0x29, 0x9AB3}, {0x2A, 0xC0DE},
                 {0x2D, 0xBEEF}, {0x2E, 0x8000}, {0x17, 0x100},  {0x183, 0x0A0B}, {0x184, 0x0C0D}};
  struct Case {
    UINT16 id;
    UINT8 nvmMajor;
    UINT16 nvmMinor;
    UINT8 nvmId;
    UINT8 phyMajor;
  };
  // qxa splits word 0x2A, 0xC0DE, into C, 0D and E; qxd splits word 0x18, 0x1234, into 1, 23 and 4
  // and takes the 5 from word 0x19; qxb has neither and reports zeros.
  const Case cases[] = {{kQxa, 0xC, 0x0D, 0xE, 0}, {kQxb, 0, 0, 0, 0}, {kQxd, 1, 0x23, 4, 5}};
  for (const Case& c : cases) {
    OXL_ADAPTER_HANDLE handle = openWith(c.id, image);
    ASSERT_NE(handle, nullptr);
    zorbe_nvm_version v;
    // The fill shows that qxb's zeros are written and not left over.
    std::memset(&v, 0x55, sizeof v);
    zorbe_get_nvm_version(hw(handle), &v);
    EXPECT_EQ(v.nvm_major, c.nvmMajor) << c.id;
    EXPECT_EQ(v.nvm_minor, c.nvmMinor);
    EXPECT_EQ(v.nvm_id, c.nvmId);
    EXPECT_EQ(v.phy_fw_maj, c.phyMajor);
    // Word 0x2E is the high half and 0x2D the low one.
    EXPECT_EQ(v.etk_id, 0x8000BEEFu);
    EXPECT_EQ(v.devstart_major, 0x9);
    EXPECT_EQ(v.devstart_minor, 0x3);
    EXPECT_EQ(v.oem_specific, 0xC0DE);
    // No PHY firmware version yet: all ones.
    EXPECT_EQ(v.phy_vend_maj, 0xFF);
    EXPECT_EQ(v.phy_vend_min, 0xFF);
    EXPECT_EQ(v.or_valid, TRUE);
    EXPECT_EQ(v.or_major, 0x0A);
    // Word 0x17 points at 0x100, and the record's words lie 0x83 and 0x84 further on: 0x0A0B and
    // 0x0C0D give major 0A, build 0B0C across the word border, and patch 0D.
    EXPECT_EQ(v.or_build, 0x0B0C);
    EXPECT_EQ(v.or_patch, 0x0D);
  }
}

}  // namespace
}  // namespace oxltest
