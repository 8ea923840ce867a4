// The process-wide link-mode table and the adapter's link modes through its
// module.
#include <string>

#include "oxl/device/oxl_link_mode.h"
#include "tests/oxl/device/device_test.h"

namespace oxltest {
namespace {

// Checks the table that gives link modes their text, then the adapter calls that read, list and
// set link modes through a module. The adapter tests open port 0 without the helper driver, after
// a fill function has put chosen functions into the record's NdiFunctions. What the fill leaves
// out shows how the library answers when the module offers nothing.
constexpr OXL_STATUS kNotEnoughSpace = OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE);
constexpr OXL_STATUS kNotImplemented = OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED);

TEST(LinkModeTable, TheFirstDescriptionStaysAndAFullTableTakesNoMore) {
  // The mode number comes back whether or not a row was added, as it does for 1000 below. Only the
  // string lookup tells the two apart.
  EXPECT_EQ(_OxlMakeLinkMode(5, "A"), 5u);
  EXPECT_EQ(_OxlMakeLinkMode(5, "B"), 5u);
  EXPECT_STREQ(OxlGetLinkModeString(5), "A");
  EXPECT_EQ(OxlGetLinkModeString(6), nullptr);
  // 200 characters go in and 127 come back: a long text is cut, not refused.
  const std::string longText(200, 'x');
  _OxlMakeLinkMode(6, longText.c_str());
  EXPECT_EQ(std::string(OxlGetLinkModeString(6)), std::string(127, 'x'));
  // Tries as many new modes as the table has rows. Modes 5 and 6 already hold two, so the table is
  // full before the loop ends and 1000 finds no room.
  for (UINT32 mode = 100; mode < 100 + OXL_LINK_MODE_ROWS; ++mode) _OxlMakeLinkMode(mode, "filler");
  EXPECT_EQ(_OxlMakeLinkMode(1000, "late"), 1000u);
  EXPECT_EQ(OxlGetLinkModeString(1000), nullptr);
  EXPECT_STREQ(OxlGetLinkModeString(5), "A");
}

// A module that supports three modes and is in mode 0x20.
OXL_LINK_MODE g_current = 0x20;
// Writes three modes without looking at the incoming count, so the buffer passed in must hold at
// least three.
OXL_STATUS threeModes(OXL_ADAPTER_HANDLE, OXL_LINK_MODE* modes, UINT32* count) {
  const OXL_LINK_MODE supported[] = {0x10, 0x20, 0x40};
  for (UINT32 i = 0; i < 3; ++i) modes[i] = supported[i];
  *count = 3;
  return OXL_SUCCESS;
}

class LinkModes : public DeviceTest {
 protected:
  // The fill has to be in place before the open, which is when the module applies it to the
  // record. Null means that the start or the open failed; otherwise the caller releases the
  // handle.
  OXL_ADAPTER_HANDLE openWith(std::function<void(OXL_ADAPTER_STRUCTURE&)> fill) {
    if (startDriverless() != 0) return nullptr;
    cardModule().fill = fill;
    return open(0);
  }
};

TEST_F(LinkModes, TheMediaTypeNamesTheModeWhenTheModuleGivesNone) {
  // Only slot 142, the media type, is filled. With no function for the link mode, the mode has to
  // be derived from that answer.
  OXL_ADAPTER_HANDLE handle = openWith([](OXL_ADAPTER_STRUCTURE& r) { fillSlot(r.NdiFunctions, 142); });
  ASSERT_NE(handle, nullptr);
  struct Case {
    OXL_MEDIA_TYPE media;
    OXL_LINK_MODE mode;
    const char* text;
  };
  const Case cases[] = {{OXL_MEDIA_TYPE_COPPER, 2, "Copper"},
                        {OXL_MEDIA_TYPE_FIBER, 1, "Fiber"},
                        {OXL_MEDIA_TYPE_INTERNAL_SERDES, 4, "SerDes"},
                        {OXL_MEDIA_TYPE_QSFP, 0, "Unknown"}};
  for (const Case& c : cases) {
    setSlotAnswer(142, c.media);
    EXPECT_EQ(OxlGetLinkMode(handle), c.mode) << c.text;
    EXPECT_STREQ(OxlGetLinkModeString(c.mode), c.text);
  }
  EXPECT_EQ(OxlGetLinkMode(nullptr), 0u);
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
}

TEST_F(LinkModes, SupportedModesAreAskedForTwice) {
  OXL_ADAPTER_HANDLE handle =
      openWith([](OXL_ADAPTER_STRUCTURE& r) { r.NdiFunctions.OxlFuncGetSupportedLinkModes = threeModes; });
  ASSERT_NE(handle, nullptr);
  UINT32 count = 0;
  // The first call has no buffer and learns the count, the second fetches the modes. A count of 2
  // is too small for three modes: the call fails and sets it back to 3.
  EXPECT_EQ(OxlGetSupportedLinkModes(handle, nullptr, &count), kNotEnoughSpace);
  EXPECT_EQ(count, 3u);
  OXL_LINK_MODE modes[3] = {};
  EXPECT_EQ(OxlGetSupportedLinkModes(handle, modes, &count), 0u);
  EXPECT_EQ(modes[2], 0x40u);
  count = 2;
  EXPECT_EQ(OxlGetSupportedLinkModes(handle, modes, &count), kNotEnoughSpace);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(OxlGetSupportedLinkModes(handle, modes, nullptr), kNotEnoughSpace);
  EXPECT_EQ(OxlGetSupportedLinkModes(nullptr, modes, &count), OxlCodeValue(OXL_CODE_INVALID_ADAPTER_HANDLE));
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);

  handle = openWith({});
  ASSERT_NE(handle, nullptr);
  // A leftover value, to show that the count is cleared when the module cannot list its modes.
  count = 5;
  EXPECT_EQ(OxlGetSupportedLinkModes(handle, modes, &count), kNotImplemented);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(OxlSetLinkMode(handle, 0x10), kNotImplemented);
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
}

TEST_F(LinkModes, OnlyAListedModeReachesTheModule) {
  OXL_ADAPTER_HANDLE handle = openWith([](OXL_ADAPTER_STRUCTURE& r) {
    r.NdiFunctions.OxlFuncGetSupportedLinkModes = threeModes;
    r.NdiFunctions.OxlFuncGetLinkMode = [](OXL_ADAPTER_HANDLE) { return g_current; };
    fillSlot(r.NdiFunctions, 225);
  });
  ASSERT_NE(handle, nullptr);
  // g_current is 0x20, so the request succeeds without a call to slot 225, which sets the mode.
  EXPECT_EQ(OxlSetLinkMode(handle, 0x20), 0u);  // already in it
  EXPECT_EQ(lastCallOf(225), nullptr);
  EXPECT_EQ(OxlSetLinkMode(handle, 0x40), slotAnswer(225));
  EXPECT_EQ(lastCallOf(225)->arguments[1], 0x40u);
  // Forgets the call for 0x40, so that it cannot be taken for one caused by 0x80.
  slotCalls().clear();
  EXPECT_EQ(OxlSetLinkMode(handle, 0x80), OxlCodeValue(OXL_CODE_FEATURE_NOT_SUPPORTED));
  EXPECT_EQ(lastCallOf(225), nullptr);
  EXPECT_EQ(OxlSetLinkMode(nullptr, 0x40), OxlCodeValue(OXL_CODE_INVALID_ADAPTER_HANDLE));
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
}

}  // namespace
}  // namespace oxltest
