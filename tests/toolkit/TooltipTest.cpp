/*
 * Drives a real tooltip control through TooltipCtrl and checks the outcome both through the
 * wrapper and by sending TTM messages to the window itself. The fixture gives each test a fresh,
 * unshown owner window and an empty tooltip. Rejected calls are observed through ReportWatch.
 */
#include <gtest/gtest.h>

#include <string>

#include "../base/ReportWatch.h"
#include "ToolkitTestUtil.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "toolkit/TooltipCtrl.h"

// The tooltip is declared after its owner, so it is destroyed first. A failed assertion in SetUp
// skips the test body.
struct Tooltip : ::testing::Test {
    RecordingWnd owner;
    TooltipCtrl tt;
    void SetUp() override {
        ASSERT_TRUE(owner.CreateTopLevel());
        TooltipCreateArgs args;
        args.parent = owner.hwnd;
        ASSERT_TRUE(tt.Create(args));
    }
};

// a popup of no window: the owner is only what its tools name
TEST_F(Tooltip, CreatedHiddenWithoutAnOwnerWindow) {
    EXPECT_FALSE(IsWindowVisible(tt.hwnd));
    EXPECT_EQ(GetWindow(tt.hwnd, GW_OWNER), nullptr);
    EXPECT_EQ(tt.parent, owner.hwnd);
    EXPECT_EQ(tt.GetKind(), kindTooltip);
}

TEST_F(Tooltip, LongTextsAreCut) {
    // ASCII text has one byte per UTF-16 unit, so the byte length read back can be compared with a
    // limit in units.
    std::string longPath(3000, 'p');
    int id = tt.Add(longPath.c_str(), Rect(0, 0, 10, 10), false);
    ASSERT_GT(id, 0);
    const char* back = tt.GetTextTemp(id);
    EXPECT_EQ(str::Len(back), (size_t)kMaxTooltipTextUnits);
    // setting the same long text again is no change
    tt.Update(id, longPath.c_str(), Rect(5, 5, 10, 10), false);
    EXPECT_EQ(str::Len(tt.GetTextTemp(id)), (size_t)kMaxTooltipTextUnits);
}

TEST_F(Tooltip, SingleToolAndDelete) {
    int id = tt.SetSingle("first", Rect(0, 0, 10, 10), false);
    EXPECT_EQ(tt.SetSingle("second", Rect(0, 0, 20, 20), false), id);
    EXPECT_EQ(tt.Count(), 1);
    EXPECT_STREQ(tt.GetTextTemp(id), "second");

    // Both sides of the limit: a text of exactly the maximum stays whole, one byte more is
    // shortened.
    std::string exact(kMaxSingleTooltipBytes, 'x');
    tt.SetSingle(exact.c_str(), Rect(0, 0, 10, 10), false);
    EXPECT_EQ(str::Len(tt.GetTextTemp(id)), exact.size());
    std::string over(kMaxSingleTooltipBytes + 1, 'x');
    tt.SetSingle(over.c_str(), Rect(0, 0, 10, 10), false);
    EXPECT_EQ(str::Len(tt.GetTextTemp(id)), (size_t)kSingleTooltipShortened);

    // an id that is not ours is reported and changes nothing
    ReportWatch reports;
    tt.Delete(id + 1000);
    EXPECT_EQ(reports.Last(), "removeIdx < 0");
    EXPECT_EQ(tt.Count(), 1);
    EXPECT_EQ(tt.tooltipIds.Size(), 1u);
    // Id 0 stands for the single tool here, so no real id is needed.
    tt.Delete(0);
    EXPECT_EQ(tt.Count(), 0);
    EXPECT_EQ(tt.tooltipIds.Size(), 0u);
}

TEST_F(Tooltip, DirectionAndDelays) {
    // The direction belongs to the whole window, so the text added last decides it for every tool.
    tt.Add("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", Rect(0, 0, 10, 10), false); // Hebrew
    EXPECT_TRUE(HwndIsRtl(tt.hwnd));
    tt.Add("Latin", Rect(0, 0, 10, 10), false);
    EXPECT_FALSE(HwndIsRtl(tt.hwnd));
    ReportWatch reports;
    // The control takes the delay as a signed 16-bit value, where 40000 would turn into -25536.
    tt.SetDelayTime(TTDT_AUTOPOP, 40000);
    EXPECT_EQ(reports.Last(), "timeInMs > 32767");
    int ids = tt.Count();
    EXPECT_EQ(ids, 2);
    TooltipDeleteAllTools(tt.hwnd);
    EXPECT_EQ(TooltipGetToolCount(tt.hwnd), 0);
}

// A text wraps at 500 pixels when asked to or when it holds a line feed;
// an unchanged text is not sent again, while its rectangle always moves.
TEST_F(Tooltip, WrapsLineFeedsAndResendsOnlyChangedTexts) {
    int id = tt.Add("one line", Rect(0, 0, 10, 10), false);
    // -1 means no maximum width is set, so the text stays on one line.
    EXPECT_EQ(SendMessageW(tt.hwnd, TTM_GETMAXTIPWIDTH, 0, 0), -1);
    tt.Update(id, "two\nlines", Rect(0, 0, 10, 10), false);
    EXPECT_EQ(SendMessageW(tt.hwnd, TTM_GETMAXTIPWIDTH, 0, 0), kTooltipMaxWidth);
    tt.Update(id, "one line", Rect(0, 0, 10, 10), true);
    EXPECT_EQ(SendMessageW(tt.hwnd, TTM_GETMAXTIPWIDTH, 0, 0), kTooltipMaxWidth);

    MessageRecorder rec;
    // Installed after the updates above, so that only the messages of SetSingle are recorded.
    rec.Install(tt.hwnd);
    EXPECT_EQ(tt.SetSingle("one line", Rect(20, 30, 40, 50), true), id);
    // The subclass holds a pointer to this local recorder, so it must be gone before the test
    // returns.
    rec.Remove();
    EXPECT_FALSE(rec.Saw(TTM_UPDATETIPTEXTW));
    TTTOOLINFOW ti = {sizeof(ti)};
    // The control finds a tool by its window and id together.
    ti.hwnd = owner.hwnd;
    ti.uId = id;
    ASSERT_TRUE(SendMessageW(tt.hwnd, TTM_GETTOOLINFOW, 0, (LPARAM)&ti));
    EXPECT_EQ(ti.rect.left, 20);
    // Rect holds a position and a size, RECT holds edges: 30 + 50 = 80.
    EXPECT_EQ(ti.rect.bottom, 80);
    EXPECT_TRUE(ti.uFlags & TTF_SUBCLASS);
}
