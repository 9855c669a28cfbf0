#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../base/ReportWatch.h"
#include "ToolkitTestUtil.h"
#include "base/Colors.h"
#include "base/StrUtil.h"
#include "toolkit/TabsCtrl.h"
#include "toolkit/TooltipCtrl.h"
#include "toolkit/UiHooks.h"

constexpr COLORREF kTestBg = RGB(240, 240, 240);
constexpr COLORREF kTestText = RGB(0, 0, 0);
// the strip's client width: 905 - 5 leaves 300 for three tabs and 225 for four
constexpr int kStripDx = 905;
constexpr int kStripDy = 30;

static COLORREF TestBg() {
    return kTestBg;
}
static COLORREF TestText() {
    return kTestText;
}

static TabInfo* MkTab(const char* text, bool canClose = true, bool isPinned = false) {
    auto* t = new TabInfo();
    t->text = str::Dup(text);
    t->tooltip = str::Dup(text);
    t->canClose = canClose;
    t->isPinned = isPinned;
    t->userData = (void*)text;
    return t;
}

// what the strip's callbacks saw
struct TabsEvents {
    std::vector<int> closed;
    int changed = 0;
    int changing = 0;
    bool veto = false;
    std::vector<int> draggedOut;
    std::vector<std::pair<int, int>> dragged;
    TabsCtrl** deleteOnClose = nullptr;
};

static void OnClosed(TabsEvents* e, TabClosedEvent* ev) {
    e->closed.push_back(ev->tabIdx);
    if (e->deleteOnClose) {
        // the owner closes its last document and the frame's strip goes
        (*e->deleteOnClose)->RemoveAllTabs();
        delete *e->deleteOnClose;
        *e->deleteOnClose = nullptr;
    }
}
static void OnChanging(TabsEvents* e, TabsSelectionChangingEvent* ev) {
    e->changing++;
    ev->preventChange = e->veto;
}
static void OnChanged(TabsEvents* e, TabsSelectionChangedEvent*) {
    e->changed++;
}
static void OnDraggedOut(TabsEvents* e, TabDraggedOutEvent* ev) {
    e->draggedOut.push_back(ev->tabIdx);
}
static void OnDragged(TabsEvents* e, TabDraggedEvent* ev) {
    e->dragged.push_back({ev->tabIdxFrom, ev->tabIdxTo});
}

struct Tabs : ::testing::Test {
    RecordingWnd host;
    TabsCtrl* tabs = nullptr;
    TabsEvents events;

    void SetUp() override {
        gToolkitUiHooks.controlBackgroundColor = TestBg;
        gToolkitUiHooks.windowTextColor = TestText;
        ASSERT_TRUE(host.CreateTopLevel(Rect(0, 0, kStripDx + 20, 100), true));
        Create(false);
    }
    void Create(bool isRtl) {
        tabs = new TabsCtrl();
        TabsCreateArgs args;
        args.parent = host.hwnd;
        args.withToolTips = true;
        args.isRtl = isRtl;
        ASSERT_TRUE(tabs->Create(args));
        SetWindowPos(tabs->hwnd, nullptr, 0, 0, kStripDx, kStripDy, SWP_NOZORDER);
        tabs->onTabClosed = MkFnCallback(OnClosed, &events);
        tabs->onSelectionChanging = MkFnCallback(OnChanging, &events);
        tabs->onSelectionChanged = MkFnCallback(OnChanged, &events);
        tabs->onTabDraggedOut = MkFnCallback(OnDraggedOut, &events);
        tabs->onTabDragged = MkFnCallback(OnDragged, &events);
    }
    void DeleteTabs() {
        if (tabs) {
            tabs->RemoveAllTabs();
            delete tabs;
            tabs = nullptr;
        }
    }
    void TearDown() override {
        DeleteTabs();
        gToolkitUiHooks = ToolkitUiHooks();
    }
    void Fill(int n) {
        static const char* names[] = {"zero", "one", "two", "three", "four", "five"};
        for (int i = 0; i < n; i++) {
            ASSERT_EQ(tabs->InsertTab(i, MkTab(names[i])), i);
        }
    }
    LRESULT Mouse(UINT msg, Point p) {
        return SendMessageW(tabs->hwnd, msg, msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(p.x, p.y));
    }
    Point CloseCenter(int i) {
        Rect r = tabs->GetTab(i)->rectClose;
        return Point(r.x + r.dx / 2, r.y + r.dy / 2);
    }
    Point TabPoint(int i, bool rightHalf = false) {
        Rect r = tabs->GetTab(i)->rect;
        return Point(r.x + (rightHalf ? r.dx - 30 : 10), r.y + r.dy / 2);
    }
    std::vector<std::string> Order() {
        std::vector<std::string> res;
        for (int i = 0; i < tabs->TabsCount(); i++) {
            res.push_back(tabs->GetTab(i)->text);
        }
        return res;
    }
};

TEST_F(Tabs, LayoutSplitsTheWidth) {
    EXPECT_EQ(tabs->GetKind(), kindTabs);
    struct Case {
        int n;
        int dx;
    };
    const Case cases[] = {{1, 300}, {3, 300}, {4, 225}};
    for (const Case& c : cases) {
        tabs->RemoveAllTabs();
        Fill(c.n);
        Mouse(WM_MOUSEMOVE, TabPoint(0));
        EXPECT_EQ(tabs->tabSize.dx, c.dx) << c.n;
        EXPECT_EQ(tabs->tabSize.dy, kStripDy);
        EXPECT_EQ(TooltipGetToolCount(tabs->GetToolTipsHwnd()), c.n);
        for (int i = 0; i < c.n; i++) {
            TabInfo* t = tabs->GetTab(i);
            EXPECT_EQ(t->rect, Rect(i * c.dx, 0, c.dx, kStripDy));
            EXPECT_EQ(t->rectClose.x + t->rectClose.dx, t->rect.x + c.dx - 8);
        }
    }
    // a strip narrower than its margin gives empty tabs, not negative ones
    SetWindowPos(tabs->hwnd, nullptr, 0, 0, 3, kStripDy, SWP_NOZORDER);
    EXPECT_EQ(tabs->tabSize.dx, 0);
    EXPECT_EQ(tabs->GetTab(1)->rect.x, 0);
}

TEST_F(Tabs, RightToLeftRunsFromTheRightEdge) {
    DeleteTabs();
    Create(true);
    Fill(2);
    TabInfo* first = tabs->GetTab(0);
    EXPECT_EQ(first->rect, Rect(kStripDx - 300, 0, 300, kStripDy));
    EXPECT_EQ(first->rectClose.x, first->rect.x + 8);
    // mouse points are mirrored: x 5 lies in the first tab
    EXPECT_EQ(tabs->TabFromMousePosition(Point(5, 10)).tabIdx, 0);
    EXPECT_EQ(tabs->TabFromMousePosition(Point(kStripDx - 5, 10)).tabIdx, -1);
}

// A title keeps to its box (the tab less the padding on both sides): a long
// one is cut at the box's end, a short one lies on the reading side.
TEST_F(Tabs, TitlesStayInTheirBoxOnTheReadingSide) {
    std::string longTitle(120, 'W');
    for (bool rtl : {false, true}) {
        DeleteTabs();
        Create(rtl);
        ASSERT_EQ(tabs->InsertTab(0, MkTab(longTitle.c_str(), false)), 0);
        ASSERT_EQ(tabs->InsertTab(1, MkTab("ab", false)), 1);
        InvalidateRect(tabs->hwnd, nullptr, FALSE);
        UpdateWindow(tabs->hwnd);
        Pixels p = ReadClientPixels(tabs->hwnd);
        // the pixels are read back in the window's own (mirrored) layout
        auto ink = [&](Rect r) {
            if (rtl) {
                r.x = kStripDx - r.x - r.dx;
            }
            return p.Count(r, kTestText, 60);
        };

        Rect full = tabs->GetTab(0)->rect;
        Rect box(full.x + 8, 0, full.dx - 16, kStripDy);
        EXPECT_GT(ink(Rect(box.x, 0, 30, kStripDy)), 10) << "rtl " << rtl;
        EXPECT_GT(ink(Rect(box.x + box.dx - 30, 0, 30, kStripDy)), 5) << "rtl " << rtl;
        EXPECT_EQ(ink(Rect(full.x, 0, 8, kStripDy)), 0) << "rtl " << rtl;
        EXPECT_EQ(ink(Rect(box.x + box.dx, 0, 8, kStripDy)), 0) << "rtl " << rtl;

        Rect shortTab = tabs->GetTab(1)->rect;
        Rect leftHalf(shortTab.x, 0, shortTab.dx / 2, kStripDy);
        Rect rightHalf(shortTab.x + shortTab.dx / 2, 0, shortTab.dx / 2, kStripDy);
        EXPECT_GT(ink(rtl ? rightHalf : leftHalf), 5) << "rtl " << rtl;
        EXPECT_EQ(ink(rtl ? leftHalf : rightHalf), 0) << "rtl " << rtl;
    }
}

TEST_F(Tabs, InsertAndRemoveKeepRecordsAndSelection) {
    Fill(2);
    // past the end the control puts the item last: so does the record
    TabInfo* t = MkTab("last");
    EXPECT_EQ(tabs->InsertTab(7, t), 2);
    EXPECT_EQ(tabs->GetTab(2), t);
    EXPECT_EQ(tabs->GetSelected(), 2);
    Fill(0);
    ASSERT_EQ(tabs->InsertTab(3, MkTab("four")), 3);
    ASSERT_EQ(tabs->TabsCount(), 4);

    // removing a tab left of the current one moves the highlight by one
    tabs->SetSelected(2);
    EXPECT_STREQ((const char*)tabs->RemoveTab(0), "zero");
    EXPECT_EQ(tabs->GetSelected(), 1);
    EXPECT_STREQ(tabs->GetTab(tabs->GetSelected())->text, "last");
    // removing the current one selects the first
    EXPECT_STREQ((const char*)tabs->RemoveTab(1), "last");
    EXPECT_EQ(tabs->GetSelected(), 0);
    // removing one right of it changes nothing
    tabs->SetSelected(0);
    tabs->RemoveTab(1);
    EXPECT_EQ(tabs->GetSelected(), 0);
    EXPECT_EQ(tabs->tabs.Isize(), tabs->TabsCount());

    ReportWatch reports;
    EXPECT_EQ(tabs->RemoveTab(5), nullptr);
    EXPECT_EQ(reports.Last(), "idx >= TabCount()");
    EXPECT_EQ(tabs->RemoveTab(-1), nullptr);
    EXPECT_EQ(reports.Last(), "idx < 0");
}

// The strip's tooltip window comes with it, takes ampersands as they are,
// holds a tool per tab and goes with the strip.
TEST_F(Tabs, TooltipsComeWithTheStrip) {
    HWND tt = tabs->GetToolTipsHwnd();
    ASSERT_NE(tt, nullptr);
    EXPECT_TRUE(GetWindowLongW(tabs->hwnd, GWL_STYLE) & TCS_TOOLTIPS);
    EXPECT_TRUE(GetWindowLongW(tt, GWL_STYLE) & TTS_NOPREFIX);
    Fill(2);
    ASSERT_EQ(TooltipGetToolCount(tt), 2);
    EXPECT_STREQ(TooltipGetTextTemp(tt, tabs->hwnd, 1), "one");
    DeleteTabs();
    EXPECT_FALSE(IsWindow(tt));
}

// The frame's strip is filled in one go and retitled as documents load:
// the records, the selection, the layout and the tooltips all follow.
TEST_F(Tabs, AllTabsReplacedAtOnceAndRetitled) {
    Fill(3);
    SmallArray<TabInfo*> records;
    records.Append(MkTab("a"));
    records.Append(MkTab("b"));
    tabs->SetAllTabs(records, 1);
    EXPECT_EQ(Order(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(tabs->GetSelected(), 1);
    EXPECT_EQ(tabs->GetTab(1)->rect, Rect(300, 0, 300, kStripDy));
    Mouse(WM_MOUSEMOVE, TabPoint(0));
    HWND tt = tabs->GetToolTipsHwnd();
    ASSERT_EQ(TooltipGetToolCount(tt), 2);
    EXPECT_STREQ(TooltipGetTextTemp(tt, tabs->hwnd, 1), "b");

    // a new tooltip reaches the tooltip window; a new title is painted
    tabs->SetTextAndTooltip(1, "b", "path of b");
    EXPECT_STREQ(TooltipGetTextTemp(tt, tabs->hwnd, 1), "path of b");
    ValidateRect(tabs->hwnd, nullptr);
    tabs->SetTextAndTooltip(1, "bee", "path of b");
    EXPECT_STREQ(tabs->GetTab(1)->text, "bee");
    EXPECT_TRUE(GetUpdateRect(tabs->hwnd, nullptr, FALSE));
    EXPECT_STREQ(TooltipGetTextTemp(tt, tabs->hwnd, 1), "path of b");

    // an empty list leaves an empty strip
    tabs->SetAllTabs(SmallArray<TabInfo*>(), 0);
    EXPECT_EQ(tabs->TabsCount(), 0);
    EXPECT_EQ(TooltipGetToolCount(tt), 0);
}

TEST_F(Tabs, MoveTab) {
    struct Case {
        int from, to;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {0, 3, {"one", "two", "zero", "three"}},
        {0, 4, {"one", "two", "three", "zero"}},
        {0, 5, {"zero", "one", "two", "three"}},
        {2, 0, {"two", "zero", "one", "three"}},
        {1, 1, {"zero", "one", "two", "three"}},
    };
    for (const Case& c : cases) {
        tabs->RemoveAllTabs();
        Fill(4);
        tabs->MoveTab(c.from, c.to);
        EXPECT_EQ(Order(), c.order) << c.from << " " << c.to;
    }
}

TEST_F(Tabs, ClickSelectsUnlessVetoed) {
    Fill(3);
    tabs->SetSelected(0);
    Mouse(WM_LBUTTONDOWN, TabPoint(1));
    Mouse(WM_LBUTTONUP, TabPoint(1));
    EXPECT_EQ(tabs->GetSelected(), 1);
    EXPECT_EQ(events.changed, 1);

    events.veto = true;
    Mouse(WM_LBUTTONDOWN, TabPoint(2));
    EXPECT_EQ(tabs->GetSelected(), 1);
    EXPECT_EQ(events.changed, 1);
    // no drag starts on a vetoed click
    EXPECT_NE(GetCapture(), tabs->hwnd);
    Mouse(WM_LBUTTONUP, TabPoint(2));
}

TEST_F(Tabs, CloseBoxNeedsPressAndReleaseOnTheSameTab) {
    Fill(3);
    // pressed on one close box, released on another: nothing
    Mouse(WM_LBUTTONDOWN, CloseCenter(0));
    Mouse(WM_LBUTTONUP, CloseCenter(1));
    EXPECT_TRUE(events.closed.empty());
    // the hit area reaches 4 pixels beyond the drawn box
    Rect c = tabs->GetTab(1)->rectClose;
    Point edge(c.x + c.dx + 3, c.y - 3);
    EXPECT_TRUE(tabs->TabFromMousePosition(edge).overClose);
    EXPECT_FALSE(tabs->TabFromMousePosition(Point(c.x + c.dx + 6, c.y)).overClose);
    Mouse(WM_LBUTTONDOWN, CloseCenter(1));
    Mouse(WM_LBUTTONUP, edge);
    EXPECT_EQ(events.closed, std::vector<int>({1}));
    // the middle button closes at once
    Mouse(WM_MBUTTONDOWN, TabPoint(2));
    EXPECT_EQ(events.closed, std::vector<int>({1, 2}));
    // a tab without a close box has none
    tabs->GetTab(0)->canClose = false;
    EXPECT_FALSE(tabs->TabFromMousePosition(CloseCenter(0)).overClose);
    Mouse(WM_MBUTTONDOWN, TabPoint(0));
    EXPECT_EQ(events.closed.size(), 2u);
}

TEST_F(Tabs, ClosingMayDestroyTheStrip) {
    Fill(2);
    ReportWatch reports;
    events.deleteOnClose = &tabs;
    Mouse(WM_LBUTTONDOWN, CloseCenter(0));
    HWND h = tabs->hwnd;
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(CloseCenter(0).x, CloseCenter(0).y));
    EXPECT_EQ(tabs, nullptr);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(reports.Count(), 0) << reports.Last();
}

TEST_F(Tabs, DraggingReordersOrDragsOut) {
    TabInfo* home = MkTab("home", false, true);
    ASSERT_EQ(tabs->InsertTab(0, home), 0);
    ASSERT_EQ(tabs->InsertTab(1, MkTab("a")), 1);
    ASSERT_EQ(tabs->InsertTab(2, MkTab("b")), 2);
    ASSERT_EQ(tabs->InsertTab(3, MkTab("c")), 3);

    auto drag = [&](int from, Point to) {
        Mouse(WM_LBUTTONDOWN, TabPoint(from));
        EXPECT_EQ(GetCapture(), tabs->hwnd);
        Mouse(WM_MOUSEMOVE, TabPoint(from));
        EXPECT_TRUE(tabs->isDragging);
        Mouse(WM_MOUSEMOVE, to);
        Mouse(WM_LBUTTONUP, to);
        EXPECT_FALSE(tabs->isDragging);
        EXPECT_NE(GetCapture(), tabs->hwnd);
    };
    // on the right half of the last tab: to the end
    drag(1, TabPoint(3, true));
    EXPECT_EQ(Order(), std::vector<std::string>({"home", "b", "c", "a"}));
    EXPECT_EQ(events.dragged, (std::vector<std::pair<int, int>>{{1, 4}}));
    // onto the left half of the pinned tab, and onto itself: nothing
    drag(2, TabPoint(0));
    drag(2, TabPoint(2));
    EXPECT_EQ(Order(), std::vector<std::string>({"home", "b", "c", "a"}));
    // beyond every tab (the strip's free right edge): dragged out
    drag(1, Point(kStripDx - 2, 10));
    EXPECT_EQ(events.draggedOut, std::vector<int>({1}));

    // the pinned tab never starts a drag
    Mouse(WM_LBUTTONDOWN, TabPoint(0));
    EXPECT_NE(GetCapture(), tabs->hwnd);
    Mouse(WM_LBUTTONUP, TabPoint(0));

    // losing the capture ends the drag
    Mouse(WM_LBUTTONDOWN, TabPoint(1));
    Mouse(WM_MOUSEMOVE, TabPoint(1));
    ASSERT_TRUE(tabs->isDragging);
    SetCapture(host.hwnd);
    EXPECT_FALSE(tabs->isDragging);
    ReleaseCapture();
    Mouse(WM_LBUTTONUP, TabPoint(3, true));
    EXPECT_EQ(events.dragged.size(), 1u);
}

// a rectangle well inside a tab, away from its title and close box
static Rect PlainPart(const TabInfo* t) {
    return Rect(t->rect.x + 2, t->rect.y + 1, 4, t->rect.dy - 2);
}

TEST_F(Tabs, PaintsSelectedHoveredAndHotClose) {
    // an empty strip is all background
    UpdateWindow(tabs->hwnd);
    Pixels empty = ReadClientPixels(tabs->hwnd);
    EXPECT_EQ(empty.Count(Rect(0, 0, kStripDx, kStripDy), kTestBg), kStripDx * kStripDy);

    Fill(3);
    tabs->SetSelected(1);
    // hovering the close box of tab 2
    Mouse(WM_MOUSEMOVE, CloseCenter(2));
    InvalidateRect(tabs->hwnd, nullptr, FALSE);
    UpdateWindow(tabs->hwnd);
    Pixels p = ReadClientPixels(tabs->hwnd);

    COLORREF other = AdjustLightness2(kTestBg, -25);
    COLORREF hover = AdjustLightness2(kTestBg, -35);
    Rect r0 = PlainPart(tabs->GetTab(0));
    Rect r1 = PlainPart(tabs->GetTab(1));
    Rect r2 = PlainPart(tabs->GetTab(2));
    EXPECT_EQ(p.Count(r0, other, 1), r0.dx * r0.dy);
    EXPECT_EQ(p.Count(r1, kTestBg, 1), r1.dx * r1.dy);
    EXPECT_EQ(p.Count(r2, hover, 1), r2.dx * r2.dy);
    Rect c2 = tabs->GetTab(2)->rectClose;
    EXPECT_GT(p.Count(c2, RGB(193, 53, 53), 2), c2.dx * c2.dy / 3);
    // titles and crosses are drawn in the text colour
    Rect title0(tabs->GetTab(0)->rect.x + 8, 0, 100, kStripDy);
    EXPECT_GT(p.Count(title0, kTestText, 60), 10);
    Rect c0 = tabs->GetTab(0)->rectClose;
    EXPECT_GT(p.Count(c0, kTestText, 60), c0.dx);
    EXPECT_EQ(p.Count(c0, RGB(193, 53, 53), 2), 0);

    // the owner's tab switcher highlights another tab as if selected
    tabs->SetHighlighted(0);
    p = ReadClientPixels(tabs->hwnd);
    EXPECT_EQ(p.Count(r0, kTestBg, 1), r0.dx * r0.dy);
    EXPECT_EQ(p.Count(r1, other, 1), r1.dx * r1.dy);
}
