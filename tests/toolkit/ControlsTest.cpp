/*
 * Creates real toolkit controls inside a top-level RecordingWnd and checks their state, size and
 * callbacks. Windows reports a control's events to its parent, so the tests send those messages to
 * the parent by hand and expect them to be routed to the control that they name. The parent's
 * count of commands shows whether a notification was also passed on to it or ended at the control.
 */
#include <gtest/gtest.h>

#include "../base/ReportWatch.h"
#include "ToolkitTestUtil.h"
#include "base/Dpi.h"
#include "base/TextDrawing.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "toolkit/ButtonCtrl.h"
#include "toolkit/CheckboxCtrl.h"
#include "toolkit/DropDownCtrl.h"
#include "toolkit/EditCtrl.h"
#include "toolkit/ListBoxCtrl.h"
#include "toolkit/ProgressCtrl.h"
#include "toolkit/StaticCtrl.h"
#include "toolkit/TrackbarCtrl.h"

// Each test gets a parent window of its own, and a failed assertion in SetUp keeps the test body
// from running. Controls local to a test are destroyed before the parent, which lives in the
// fixture.
struct Controls : ::testing::Test {
    RecordingWnd parent;
    void SetUp() override {
        ASSERT_TRUE(parent.CreateTopLevel(Rect(20, 20, 400, 300)));
    }
};

static ListBoxModelStrings* ModelOf(std::initializer_list<const char*> items) {
    ListBoxModelStrings* m = new ListBoxModelStrings();
    for (const char* s : items) {
        m->strings.Append(s);
    }
    return m;
}

TEST_F(Controls, ListBoxSelection) {
    ListBoxCtrl lb;
    ListBoxCreateArgs args;
    args.parent = parent.hwnd;
    ASSERT_TRUE(lb.Create(args));
    // no model: there are no items to select
    EXPECT_FALSE(lb.SetCurrentSelection(0));
    lb.SetModel(ModelOf({"one", "two", "three"}));
    EXPECT_EQ(lb.GetCount(), 3);
    EXPECT_TRUE(lb.SetCurrentSelection(1));
    // Index 3 is one past the last item: the call is refused and the earlier selection stays.
    EXPECT_FALSE(lb.SetCurrentSelection(3));
    EXPECT_EQ(lb.GetCurrentSelection(), 1);
    // -1 clears the selection and counts as success.
    EXPECT_TRUE(lb.SetCurrentSelection(-1));
    EXPECT_EQ(lb.GetCurrentSelection(), -1);
    lb.SetModel(nullptr);
    EXPECT_EQ(lb.GetCount(), 0);
}

static void CountDrawn(std::vector<int>* drawn, ListBoxDrawItemEvent* ev) {
    drawn->push_back(ev->itemIndex);
}

TEST_F(Controls, ListBoxOwnerDrawSkipsNoItem) {
    std::vector<int> drawn;
    ListBoxCtrl lb;
    // Set before Create, because owner drawing is a window style chosen when the control is made.
    lb.onDrawItem = MkFnCallback(CountDrawn, &drawn);
    ListBoxCreateArgs args;
    args.parent = parent.hwnd;
    ASSERT_TRUE(lb.Create(args));
    EXPECT_TRUE(HwndHasStyle(lb.hwnd, LBS_OWNERDRAWFIXED));
    // Creating the control may already have drawn something; only the messages sent below should
    // count.
    drawn.clear();
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_LISTBOX;
    dis.hwndItem = lb.hwnd;
    dis.itemID = (UINT)-1; // an empty list's focus rectangle
    SendMessageW(parent.hwnd, WM_DRAWITEM, 0, (LPARAM)&dis);
    EXPECT_TRUE(drawn.empty());
    dis.itemID = 0;
    // The list has no model here, so the callback gets the index without a check against the
    // items. The result 1 tells the system that the drawing was handled.
    EXPECT_EQ(SendMessageW(parent.hwnd, WM_DRAWITEM, 0, (LPARAM)&dis), 1);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], 0);
}

static void RecordPos(int* pos, TrackbarPosChangingEvent* ev) {
    *pos = ev->pos;
}

TEST_F(Controls, TrackbarUses32BitPositions) {
    TrackbarCtrl tb;
    TrackbarCreateArgs args;
    args.parent = parent.hwnd;
    args.rangeMin = -5;
    args.rangeMax = 100000;
    ASSERT_TRUE(tb.Create(args));
    EXPECT_EQ(tb.GetRangeMin(), -5);
    EXPECT_EQ(tb.GetRangeMax(), 100000);
    // A new trackbar starts at the lower end of its range, even though 0 lies within it.
    EXPECT_EQ(tb.GetValue(), -5);
    tb.SetValue(70000);
    EXPECT_EQ(tb.GetValue(), 70000);
    int pos = 0;
    tb.onPosChanging = MkFnCallback(RecordPos, &pos);
    // the 16 bits of wparam cannot carry 70000
    SendMessageW(parent.hwnd, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 70000 & 0xFFFF), (LPARAM)tb.hwnd);
    // 70000 & 0xFFFF is 4464, which a handler relying on wparam would report. The right value has
    // to be read from the control, where SetValue put it.
    EXPECT_EQ(pos, 70000);
}

static void Count(int* n) {
    (*n)++;
}

TEST_F(Controls, DropDownNotifiesBoth) {
    DropDownCtrl dd;
    DropDownCreateArgs args;
    args.parent = parent.hwnd;
    ASSERT_TRUE(dd.Create(args));
    // without items the width is that of "Minimal" plus the arrow
    int minimal = HwndMeasureText(dd.hwnd, "Minimal", dd.hfont).dx;
    EXPECT_EQ(dd.GetIdealSize().dx, minimal + GetSystemMetrics(SM_CXVSCROLL) + DpiScale(dd.hwnd, 8));
    // Each item ends with a zero byte, and the literal's own terminator adds the second zero that
    // ends the list.
    dd.SetItemsSeqStrings("alpha\0beta\0gamma\0");
    EXPECT_EQ(SendMessageW(dd.hwnd, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(dd.GetCurrentSelection(), -1);
    int n = 0;
    dd.onSelectionChanged = MkFnCallback(Count, &n);
    // Selecting from code does not call the callback: the count of 1 below comes from the message
    // sent by hand.
    dd.SetCurrentSelection(2);
    SendMessageW(parent.hwnd, WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), (LPARAM)dd.hwnd);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(parent.commands, 1);
    ReportWatch reports;
    dd.SetCurrentSelection(3);
    // Three items allow the indexes 0 to 2, so 3 triggers a report carrying the text of the failed
    // condition.
    EXPECT_EQ(reports.Last(), "n >= nItems");
}

TEST_F(Controls, ButtonsAndStatic) {
    ButtonCtrl* b = CreateDefaultButton(parent.hwnd, "OK");
    ASSERT_TRUE(b->hwnd);
    Rect rc = ClientRect(parent.hwnd);
    Size s = b->GetIdealSize();
    int m = DpiScale(parent.hwnd, 8);
    // The button sits in the lower right corner, one scaled margin from both edges. With a client
    // width of 380, a button 75 wide and a margin of 8, its left edge is at 297.
    EXPECT_EQ(WindowRectInParent(b->hwnd), Rect(rc.dx - s.dx - m, rc.dy - s.dy - m, s.dx, s.dy));
    int clicks = 0;
    b->onClicked = MkFnCallback(Count, &clicks);
    SendMessageW(parent.hwnd, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), (LPARAM)b->hwnd);
    EXPECT_EQ(clicks, 1);
    // Unlike the drop-down's selection change, a click handled by the button's callback does not
    // reach the parent.
    EXPECT_EQ(parent.commands, 0);
    delete b;

    CheckboxCtrl cb;
    CheckboxCreateArgs cargs;
    cargs.parent = parent.hwnd;
    cargs.text = "Check";
    cargs.initialState = BST_CHECKED;
    ASSERT_TRUE(cb.Create(cargs));
    EXPECT_TRUE(cb.IsChecked());
    cb.SetIsChecked(false);
    EXPECT_EQ(cb.GetCheckState(), BST_UNCHECKED);

    StaticCtrl st;
    StaticCreateArgs sargs;
    sargs.parent = parent.hwnd;
    sargs.text = "Some label";
    ASSERT_TRUE(st.Create(sargs));
    EXPECT_EQ(WindowRectInParent(st.hwnd).Size(), HwndMeasureText(st.hwnd, "Some label", st.hfont));
    st.SetColors(RGB(200, 0, 0), RGB(0, 0, 200));
    HDC dc = GetDC(st.hwnd);
    // A static control asks its parent for colours: the brush for the background is the message's
    // result, while the text colour is set directly in the device context passed along.
    LRESULT brush = SendMessageW(parent.hwnd, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)st.hwnd);
    EXPECT_EQ((HBRUSH)brush, st.GetBgBrush());
    EXPECT_EQ(GetTextColor(dc), RGB(200, 0, 0));
    ReleaseDC(st.hwnd, dc);

    ProgressCtrl pr;
    ProgressCreateArgs pargs;
    pargs.parent = parent.hwnd;
    pargs.initialMax = 50;
    ASSERT_TRUE(pr.Create(pargs));
    pr.SetCurrent(20);
    EXPECT_EQ(pr.GetMax(), 50);
    EXPECT_EQ(pr.GetCurrent(), 20);
}

TEST_F(Controls, EditCtrlBackspaceDeletesTheWord) {
    EditCtrl ed;
    EditCreateArgs args;
    args.parent = parent.hwnd;
    args.text = "hello big world";
    args.cueText = "type here";
    ASSERT_TRUE(ed.Create(args));
    EXPECT_STREQ(ed.GetText(), "hello big world");
    // sized before the text was set: from "Minimal"
    Size minimal = HwndMeasureText(ed.hwnd, "Minimal", ed.hfont);
    // A control sized from its text would be wider than this short-text size; the checks bound the
    // width from both sides.
    EXPECT_LT(WindowRectInParent(ed.hwnd).dx, HwndMeasureText(ed.hwnd, "hello big world", ed.hfont).dx + 20);
    EXPECT_GE(WindowRectInParent(ed.hwnd).dx, minimal.dx);
    // The deletion works backwards from the cursor, so it has to stand after "world".
    ed.SetCursorPositionAtEnd();

    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE saved[256];
    // The key state belongs to the thread and outlives the test, so it is put back on both ways
    // out.
    memcpy(saved, keys, sizeof(keys));
    // The high bit marks a key as held down.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    if (!IsCtrlPressed()) {
        SetKeyboardState(saved);
        GTEST_SKIP() << "the key state cannot be set on this system";
    }
    SendMessageW(ed.hwnd, WM_KEYDOWN, VK_BACK, 0);
    // Ctrl+Backspace also produces the character 0x7f. Messages sent directly are not translated,
    // so it is sent here too, and the control must not insert it as text.
    SendMessageW(ed.hwnd, WM_CHAR, 0x7f, 0);
    // Posted messages are handled while Ctrl still counts as held; the state is restored only
    // afterwards.
    PumpPending();
    SetKeyboardState(saved);
    EXPECT_STREQ(ed.GetText(), "hello big ");
}
