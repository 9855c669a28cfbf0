// A plain top-level window for one test, destroyed when the test ends, and a
// message pump for tests that wait on the UI thread.
#pragma once

#include <windows.h>

#include "base/WinUtil.h"

struct TestWindow {
    HWND hwnd = nullptr;
    explicit TestWindow(const WCHAR* cls = L"STATIC", DWORD style = WS_OVERLAPPEDWINDOW, int x = 100, int y = 100,
                        int dx = 400, int dy = 300, HWND parent = nullptr) {
        hwnd = CreateWindowExW(0, cls, L"test", style, x, y, dx, dy, parent, nullptr, GetModuleHandleW(nullptr),
                               nullptr);
    }
    ~TestWindow() {
        HwndDestroyWindowSafe(&hwnd);
    }
};

// dispatches messages until *flag is set or ms milliseconds have passed
inline bool PumpMessagesUntil(const bool* flag, DWORD ms) {
    DWORD start = GetTickCount();
    while (!*flag && GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (!*flag) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    return *flag;
}
