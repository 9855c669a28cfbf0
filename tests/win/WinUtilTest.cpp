/*
 * Checks window helpers on real windows: styles, right-to-left layout, text, cursors and the main
 * thread id. Style changes are counted by a window procedure of the test's own, through a global
 * that has to be reset after the window is created. The other tests compare returned values, and
 * the cursor test also counts reports.
 */
#include <gtest/gtest.h>

#include "../base/ReportWatch.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "TestWindow.h"

static int gStyleChanges = 0;

static LRESULT CALLBACK CountStyleChanges(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_STYLECHANGED) {
        gStyleChanges++;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(WinUtil, StylesChangeOnlyWhenTheyDiffer) {
    WNDCLASSEXW wcex;
    FillWndClassEx(wcex, L"WinUtilTestStyles", CountStyleChanges);
    RegisterClassExW(&wcex);
    TestWindow w(L"WinUtilTestStyles", WS_OVERLAPPEDWINDOW);
    ASSERT_TRUE(w.hwnd);
    gStyleChanges = 0;
    // The return value is the style before the call. As the bit is already set, no WM_STYLECHANGED
    // arrives.
    DWORD before = SetWindowStyle(w.hwnd, WS_THICKFRAME, true); // already set
    EXPECT_TRUE(before & WS_THICKFRAME);
    EXPECT_EQ(gStyleChanges, 0);
    SetWindowStyle(w.hwnd, WS_THICKFRAME, false);
    EXPECT_EQ(gStyleChanges, 1);
    EXPECT_FALSE(HwndHasThickFrame(w.hwnd));
    EXPECT_TRUE(HwndHasCaption(w.hwnd));

    HwndSetRtl(w.hwnd, true);
    EXPECT_TRUE(HwndIsRtl(w.hwnd));
    int x = 0;
    MirrorXForRtl(w.hwnd, &x);
    // Mirroring maps the first pixel to the last, so 0 becomes dx - 1, not dx.
    EXPECT_EQ(x, ClientRect(w.hwnd).dx - 1);
    HwndSetRtl(w.hwnd, false);
    EXPECT_FALSE(HwndIsRtl(w.hwnd));
    // The window has to go before its class can be unregistered. The handle is also set to null,
    // which leaves the TestWindow destructor nothing to destroy.
    HwndDestroyWindowSafe(&w.hwnd);
    EXPECT_EQ(w.hwnd, nullptr);
    UnregisterClassW(L"WinUtilTestStyles", GetInstance());
}

TEST(WinUtil, WindowText) {
    TestWindow w;
    HwndSetText(w.hwnd, "h\xC3\xA9llo"); // UTF-8 é
    EXPECT_STREQ(HwndGetTextTemp(w.hwnd), "h\xC3\xA9llo");
    // The length counts UTF-16 units: 5 here, though the UTF-8 text takes 6 bytes.
    EXPECT_EQ(HwndGetTextLength(w.hwnd), 5);
    HwndSetText(w.hwnd, nullptr);
    EXPECT_STREQ(HwndGetTextTemp(w.hwnd), "");
    HwndSetText(nullptr, "ignored");
    // Class names are matched without regard to case, but the name comes back as it was
    // registered.
    EXPECT_STREQ(HwndGetClassNameTemp(w.hwnd), "Static");
}

TEST(WinUtil, CachedCursors) {
    ReportWatch reports;
    HCURSOR arrow = GetCachedCursor(IDC_ARROW);
    EXPECT_NE(arrow, nullptr);
    EXPECT_EQ(GetCachedCursor(IDC_ARROW), arrow);
    EXPECT_NE(GetCachedCursor(IDC_HAND), arrow);
    EXPECT_EQ(reports.Count(), 0);
    EXPECT_EQ(GetCachedCursor(IDC_WAIT), nullptr); // not one of the cached ids
    EXPECT_EQ(reports.Count(), 1);
}

TEST(WinUtil, MainThread) {
    RememberMainThreadId();
    EXPECT_TRUE(IsMainThread());
    int a = NextSubclassId();
    EXPECT_EQ(NextSubclassId(), a + 1);
}
