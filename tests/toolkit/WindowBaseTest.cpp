/*
 * Ties between window objects and their system windows, checked on real windows: creation,
 * attaching, destruction, message routing, colours and layout. The tests send messages or call the
 * objects directly, then read back what the objects recorded. They share the list of live window
 * objects, so list counts are compared with one taken earlier in the same test, not with a fixed
 * number. Where a misuse is expected to be reported, a ReportWatch is made before the step that
 * reports and its last entry is compared with the expected text.
 */
#include <gtest/gtest.h>

#include "../base/ReportWatch.h"
#include "ToolkitTestUtil.h"
#include "base/FontCache.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "toolkit/BoxLayout.h"

TEST(WindowBase, CreateCustomBindsAtCreation) {
    int before = WndListCount();
    {
        // The inner scope destroys all three objects before the last count, so that count also
        // checks that destruction takes them off the list.
        RecordingWnd w;
        ASSERT_TRUE(w.CreateTopLevel());
        EXPECT_EQ(WndListFindByHwnd(w.hwnd), &w);
        EXPECT_EQ(WndListCount(), before + 1);
        EXPECT_EQ(w.GetKind(), kindWnd);

        RecordingWnd child;
        // a child with an empty position is created empty
        CreateCustomArgs args;
        args.parent = w.hwnd;
        ASSERT_TRUE(child.CreateCustom(args));
        EXPECT_TRUE(ClientRect(child.hwnd).IsEmpty());
        EXPECT_TRUE(HwndHasStyle(child.hwnd, WS_CHILD));

        // a top-level window without a position gets the system's default
        RecordingWnd top;
        CreateCustomArgs targs;
        targs.visible = false;
        ASSERT_TRUE(top.CreateCustom(targs));
        EXPECT_FALSE(ClientRect(top.hwnd).IsEmpty());
        EXPECT_TRUE(HwndHasStyle(top.hwnd, WS_CLIPCHILDREN));
    }
    EXPECT_EQ(WndListCount(), before);
}

TEST(WindowBase, DeadHandlesLeaveTheList) {
    ReportWatch reports;
    int before = WndListCount();
    RecordingWnd w;
    // The handle is kept in a local because w.hwnd is null once the window is destroyed, and the
    // list lookup still needs it.
    HWND h = w.CreateTopLevel();
    ASSERT_TRUE(h);
    // destroyed by the system, not through the object
    DestroyWindow(h);
    EXPECT_EQ(w.hwnd, nullptr);
    EXPECT_EQ(WndListFindByHwnd(h), nullptr);
    EXPECT_EQ(WndListCount(), before);

    WindowBase ctrl;
    CreateControlArgs args;
    args.className = L"STATIC";
    args.parent = nullptr;
    args.style = WS_POPUP;
    args.visible = false;
    HWND hc = ctrl.CreateControl(args);
    ASSERT_TRUE(hc);
    // The id is nonzero while the object is hooked into a system control. It has to return to 0
    // with the window, or the object would still look attached.
    EXPECT_NE(ctrl.subclassId, 0u);
    DestroyWindow(hc);
    EXPECT_EQ(ctrl.hwnd, nullptr);
    EXPECT_EQ(ctrl.subclassId, 0u);
    EXPECT_EQ(WndListCount(), before);

    // creation that fails after WM_NCCREATE leaves nothing behind
    RecordingWnd failing;
    // Windows destroys a window whose WM_CREATE returns -1, and CreateWindowExW then returns null.
    // By then the object is already bound to the handle, so that binding has to be undone.
    failing.createResult = -1;
    EXPECT_EQ(failing.CreateTopLevel(), nullptr);
    EXPECT_EQ(failing.hwnd, nullptr);
    // w and ctrl are still in scope here, so an unchanged count shows that being listed depends on
    // having a window, not on the object's lifetime.
    EXPECT_EQ(WndListCount(), before);
    // no window: it was not made, and no object holds it
    EXPECT_EQ(reports.Last(), "this != WndListFindByHwnd(hwndTmp)");
}

TEST(WindowBase, SetFontReachesTheControl) {
    HWND h = CreateWindowExW(0, L"STATIC", L"x", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr, nullptr, nullptr);
    MessageRecorder rec;
    // The recorder goes on before Attach, so the object's subclass is called first. The recorder
    // sees a message only when the object passes it on.
    rec.Install(h);
    WindowBase w;
    ASSERT_TRUE(w.Attach(h));
    HFONT font = GetDefaultGuiFontOfSize(19);
    // The font is sent as a plain message, not set through the object: the object has to pick it
    // up in passing and the control has to get it too.
    SendMessageW(h, WM_SETFONT, (WPARAM)font, 0);
    EXPECT_EQ(w.GetFont(), font);
    EXPECT_EQ((HFONT)SendMessageW(h, WM_GETFONT, 0, 0), font);
    EXPECT_TRUE(rec.Saw(WM_SETFONT));
    rec.Remove();
    w.Destroy();
}

TEST(WindowBase, SecondAttachIsRefused) {
    HWND h = CreateWindowExW(0, L"STATIC", L"x", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr, nullptr, nullptr);
    WindowBase a, b;
    ASSERT_TRUE(a.Attach(h));
    ReportWatch reports;
    EXPECT_FALSE(b.Attach(h));
    EXPECT_EQ(reports.Last(), "WndListFindByHwnd(hwnd)");
    EXPECT_EQ(b.hwnd, nullptr);
    EXPECT_EQ(WndListFindByHwnd(h), &a);
    // the window keeps working after the object lets go of it
    EXPECT_EQ(a.Detach(), h);
    EXPECT_TRUE(IsWindow(h));
    // After Detach no object owns the window, so the test destroys it itself.
    DestroyWindow(h);
}

TEST(WindowBase, ObjectlessSubclassCallsGoDownTheChain) {
    HWND h = CreateWindowExW(0, L"STATIC", L"x", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr, nullptr, nullptr);
    MessageRecorder rec;
    rec.Install(h);
    WindowBase w;
    ASSERT_TRUE(w.Attach(h));
    // the object leaves the list but its subclass stays on the window
    WndListRemove(&w);
    // Messages recorded during Attach are dropped, so the check below can only be met by the one
    // sent next.
    rec.msgs.clear();
    SendMessageW(h, WM_USER + 7, 0, 0);
    EXPECT_TRUE(rec.Saw(WM_USER + 7));
    // Back on the list before Destroy, so that teardown runs on a listed object.
    WndListAdd(&w);
    rec.Remove();
    w.Destroy();
}

TEST(WindowBase, ForeignWindowOfTheDefaultClass) {
    RecordingWnd w;
    ASSERT_TRUE(w.CreateTopLevel()); // registers the class
    // no object in the creation parameters: the default procedure serves it
    HWND h = CreateWindowExW(0, kDefaultWinClass, L"x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetInstance(),
                             nullptr);
    ASSERT_TRUE(h);
    EXPECT_EQ(WndListFindByHwnd(h), nullptr);
    HwndSetText(h, "abc");
    EXPECT_STREQ(HwndGetTextTemp(h), "abc");
    DestroyWindow(h);
}

static void CountContextMenu(int* n, ContextMenuEvent* ev) {
    (*n)++;
    // A position of (-1, -1) is how Windows marks a menu asked for from the keyboard. It must
    // arrive unchanged, not converted to window coordinates like a real point.
    EXPECT_EQ(ev->mouseWindow, Point(-1, -1));
}

TEST(WindowBase, HandledContextMenuStopsThere) {
    RecordingWnd parent;
    ASSERT_TRUE(parent.CreateTopLevel());
    RecordingWnd child;
    ASSERT_TRUE(child.CreateChild(parent.hwnd));
    // unhandled: the default procedure passes it to the parent
    SendMessageW(child.hwnd, WM_CONTEXTMENU, (WPARAM)child.hwnd, MAKELPARAM(-1, -1));
    EXPECT_EQ(parent.contextMenus, 1);

    int handled = 0;
    child.onContextMenu = MkFnCallback(CountContextMenu, &handled);
    SendMessageW(child.hwnd, WM_CONTEXTMENU, (WPARAM)child.hwnd, MAKELPARAM(-1, -1));
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(parent.contextMenus, 1);
}

// Doing nothing is enough to keep the window: a close event counts as handled unless the callback
// says otherwise.
static void KeepWindow(void*, WndCloseEvent*) {
}

static void LetItClose(void*, WndCloseEvent* ev) {
    // Clearing the flag lets WM_CLOSE go on to its default handling, which destroys the window.
    ev->e->didHandle = false;
}

TEST(WindowBase, CloseCallbackDecides) {
    RecordingWnd w;
    ASSERT_TRUE(w.CreateTopLevel());
    // Only the function is set, as neither callback uses its first argument.
    w.onClose.fn = (void*)KeepWindow;
    SendMessageW(w.hwnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(IsWindow(w.hwnd));
    w.onClose.fn = (void*)LetItClose;
    HWND h = w.hwnd;
    SendMessageW(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(w.hwnd, nullptr);

    RecordingWnd plain;
    ASSERT_TRUE(plain.CreateTopLevel());
    h = plain.hwnd;
    SendMessageW(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(h));
}

struct HandlingButton : WindowBase {
    int commands = 0;
    // Returning true marks the command as handled, which keeps it from the parent's own handler.
    bool OnCommand(WPARAM, LPARAM) override {
        commands++;
        return true;
    }
};

TEST(WindowBase, CommandsAndNotificationsAreReflected) {
    RecordingWnd parent;
    ASSERT_TRUE(parent.CreateTopLevel());
    HandlingButton button;
    CreateControlArgs args;
    args.parent = parent.hwnd;
    args.className = L"BUTTON";
    args.ctrlId = 7;
    ASSERT_TRUE(button.CreateControl(args));
    LRESULT res = SendMessageW(parent.hwnd, WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), (LPARAM)button.hwnd);
    EXPECT_EQ(res, 0);
    EXPECT_EQ(button.commands, 1);
    EXPECT_EQ(parent.commands, 0);

    // a notification from a control of another parent is not reflected
    RecordingWnd other;
    ASSERT_TRUE(other.CreateTopLevel());
    // The sender is still the button, whose parent is not this window, so other handles the
    // notification itself.
    NMHDR hdr{button.hwnd, 7, NM_CLICK};
    SendMessageW(other.hwnd, WM_NOTIFY, 7, (LPARAM)&hdr);
    EXPECT_EQ(other.notifies, 1);

    bool handled = false;
    // Called directly, reflection returns 1 and sets handled, while the same command sent to the
    // parent's window above gave 0.
    EXPECT_EQ(TryReflectMessages(parent.hwnd, WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), (LPARAM)button.hwnd, &handled),
              1);
    EXPECT_TRUE(handled);
    EXPECT_EQ(button.commands, 2);
}

TEST(WindowBase, PreTranslateWalksUpNearestFirst) {
    std::vector<RecordingWnd*> order;
    RecordingWnd top, mid, leaf;
    ASSERT_TRUE(top.CreateTopLevel());
    ASSERT_TRUE(mid.CreateChild(top.hwnd, Rect(0, 0, 100, 100)));
    ASSERT_TRUE(leaf.CreateChild(mid.hwnd));
    // All three windows append to one vector, which therefore holds the order in which they were
    // asked.
    top.preTranslateOrder = mid.preTranslateOrder = leaf.preTranslateOrder = &order;
    MSG msg{leaf.hwnd, WM_MOUSEWHEEL, 0, 0};
    EXPECT_FALSE(PreTranslateWindowMessage(msg));
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], &leaf);
    EXPECT_EQ(order[2], &top);

    order.clear();
    mid.consumePreTranslate = true;
    EXPECT_TRUE(PreTranslateWindowMessage(msg));
    // The leaf is asked, then mid consumes the message, so top is not asked: two entries instead
    // of three.
    EXPECT_EQ(order.size(), 2u);
    order.clear();
    msg.message = WM_PAINT; // neither keyboard nor mouse
    EXPECT_FALSE(PreTranslateWindowMessage(msg));
    EXPECT_TRUE(order.empty());
}

TEST(WindowBase, MouseDispatch) {
    RecordingWnd w;
    ASSERT_TRUE(w.CreateTopLevel());
    SendMessageW(w.hwnd, WM_LBUTTONDOWN, 0, 0);
    SendMessageW(w.hwnd, WM_LBUTTONDBLCLK, 0, 0);
    // Two messages were sent but one is recorded: the double click does not count as another
    // press.
    ASSERT_EQ(w.mouseMsgs.size(), 1u);
    EXPECT_EQ(w.mouseMsgs[0], (UINT)WM_LBUTTONDOWN);
}

TEST(WindowBase, ColoursAndList) {
    RecordingWnd w;
    ASSERT_TRUE(w.CreateTopLevel());
    EXPECT_EQ(w.GetBgBrush(), nullptr);
    w.SetColors(RGB(1, 2, 3), RGB(4, 5, 6));
    HBRUSH brush = w.GetBgBrush();
    EXPECT_TRUE(brush);
    w.SetColors(kColorNoChange, kColorNoChange);
    EXPECT_EQ(w.textColor, RGB(1, 2, 3));
    // The same handle as before: kColorNoChange keeps the brush as well as the colours.
    EXPECT_EQ(w.GetBgBrush(), brush);

    ReportWatch reports;
    int n = WndListCount();
    // w is already listed from its creation. A second add must be reported and leave a single
    // entry.
    WndListAdd(&w);
    EXPECT_EQ(reports.Last(), "report");
    EXPECT_EQ(WndListCount(), n);
    EXPECT_EQ(WndListFindByHwnd(w.hwnd), &w);

    EXPECT_STREQ(GetWmName(WM_NCDESTROY), "WM_NCDESTROY");
    // WM_SETTINGCHANGE and WM_WININICHANGE are the same number in the Windows headers, so only one
    // of the names can come back.
    EXPECT_STREQ(GetWmName(WM_SETTINGCHANGE), "WM_WININICHANGE");
    EXPECT_STREQ(GetWmName(0x7fff), "0x7fff");
}

// a window leaf of a fixed ideal size
struct SizedWnd : RecordingWnd {
    Size ideal;
    Size GetIdealSize() override {
        return ideal;
    }
};

TEST(WindowBase, LayoutWithInsets) {
    RecordingWnd parent;
    ASSERT_TRUE(parent.CreateTopLevel());
    SizedWnd w;
    w.ideal = Size(40, 20);
    ASSERT_TRUE(w.CreateChild(parent.hwnd));
    // The order is top, right, bottom, left. Layout adds them to the ideal size: 40 + 2 + 4 = 46
    // wide, 20 + 1 + 3 = 24 high. SetBounds takes them off again: the window starts at x 10 + 4 =
    // 14 and y 10 + 1 = 11 and is 40 by 20.
    w.insets = Insets{1, 2, 3, 4};
    EXPECT_EQ(w.Layout(Constraints::Unbounded()), Size(46, 24));
    w.SetBounds(Rect(10, 10, 46, 24));
    EXPECT_EQ(WindowRectInParent(w.hwnd), Rect(14, 11, 40, 20));
    w.SetIsVisible(false);
    EXPECT_FALSE(IsWindowVisible(w.hwnd));
    EXPECT_EQ(w.GetVisibility(), Visibility::Collapse);
}

TEST(WindowBase, LayoutAndSizeToContent) {
    RecordingWnd top;
    ASSERT_TRUE(top.CreateTopLevel());
    SizedWnd* a = new SizedWnd();
    a->ideal = Size(120, 30);
    ASSERT_TRUE(a->CreateChild(top.hwnd));
    SizedWnd* b = new SizedWnd();
    b->ideal = Size(80, 40);
    ASSERT_TRUE(b->CreateChild(top.hwnd));
    VBox* box = new VBox();
    box->AddChild(a);
    box->AddChild(b);
    top.layout = box;
    // The width is that of the widest child, 120. The heights add up to 30 + 40 = 70, which the
    // minimum of 100 raises to 100. The extra space does not stretch the children: b stays 80 by
    // 40, right below a at y 30.
    Size s = LayoutAndSizeToContent(box, 0, 100, top.hwnd);
    EXPECT_EQ(s, Size(120, 100));
    EXPECT_EQ(ClientRect(top.hwnd).Size(), Size(120, 100));
    EXPECT_EQ(WindowRectInParent(b->hwnd), Rect(0, 30, 80, 40));
}
