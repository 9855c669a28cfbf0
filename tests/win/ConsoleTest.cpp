#include <gtest/gtest.h>

#include "base/Console.h"
#include "TestWindow.h"

static int gReturnKeys = 0;

static LRESULT CALLBACK CountReturnKeys(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if ((msg == WM_KEYDOWN || msg == WM_KEYUP) && wp == VK_RETURN) {
        gReturnKeys++;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(Console, FinishingAnAttachedConsoleSendsNoKeys) {
    FinishConsole(); // no console of ours: nothing happens
    EXPECT_EQ(GetConsoleState(), ConsoleState::None);

    WNDCLASSEXW wcex;
    FillWndClassEx(wcex, L"ConsoleTestKeys", CountReturnKeys);
    RegisterClassExW(&wcex);
    TestWindow w(L"ConsoleTestKeys", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetForegroundWindow(w.hwnd);
    SetFocus(w.hwnd);

    // a test program has a console already; let it go to attach to the parent's
    FreeConsole();
    if (!AttachToParentConsole()) {
        GTEST_SKIP() << "no parent console to attach to under this Wine session";
    }
    EXPECT_EQ(GetConsoleState(), ConsoleState::AttachedToParent);
    gReturnKeys = 0;
    FinishConsole();
    bool never = false;
    PumpMessagesUntil(&never, 300);
    EXPECT_EQ(gReturnKeys, 0); // the focused window got no faked Enter
    EXPECT_EQ(GetConsoleState(), ConsoleState::None);
    EXPECT_EQ(GetConsoleWindow(), nullptr);
}
