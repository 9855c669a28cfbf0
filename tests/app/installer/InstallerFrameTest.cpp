// The installer's and uninstaller's window as it is shown: its message must
// be visible whatever fonts the system has.
#include <gtest/gtest.h>

#include <windows.h>

#include <gdiplus.h>

#include "../../ScreenCapture.h"
#include "app/installer/InstallerCommon.h"
#include "app/installer/InstallerFrame.h"

namespace {

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT res = 0;
    if (HandleFrameMessage(hwnd, msg, wp, lp, false, nullptr, &res)) {
        return res;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// pixels much darker than the window's yellow background
int DarkPixels(const Capture& c, int fromY) {
    int n = 0;
    for (int y = fromY; y < c.dy; y++) {
        for (int x = 0; x < c.dx; x++) {
            unsigned px = c.At(x, y);
            if (((px >> 16) & 0xff) < 0x80 && ((px >> 8) & 0xff) < 0x80) {
                n++;
            }
        }
    }
    return n;
}

} // namespace

// Its own face is missing under Wine: the message falls back to the UI font
// instead of being drawn invisibly.
TEST(InstallerFrame, TheMessageIsDrawnVisiblyWhateverFontsTheSystemHas) {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    SetDefaultMsgText("Please close Tessary to proceed!");
    SetDefaultMsg();
    HWND hwnd = CreateInstallerFrameWindow(FrameProc, "Tessary Installer", WS_EX_TOPMOST);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
    UpdateWindow(hwnd);
    int dark = 0;
    for (int i = 0; i < 100 && dark == 0; i++) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        }
        RECT rc;
        GetClientRect(hwnd, &rc);
        MapWindowPoints(hwnd, nullptr, (POINT*)&rc, 2);
        Capture c = CaptureScreenRect(rc);
        // the message is drawn from the middle down, the title above it
        dark = c.dy > 0 ? DarkPixels(c, c.dy / 2) : 0;
        Sleep(20);
    }
    EXPECT_GT(dark, 50) << "no text below the title";
    DestroyWindow(hwnd);
    Gdiplus::GdiplusShutdown(token);
}
