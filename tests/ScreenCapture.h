// Pixels of a part of the screen, for tests that check what a window shows.
// Plain Win32, so any test program can use it.
#pragma once

#include <windows.h>

#include <vector>

// pixels of a screen rectangle, 0x00RRGGBB, rows top to bottom
struct Capture {
    int dx = 0;
    int dy = 0;
    std::vector<unsigned> px;
    unsigned At(int x, int y) const {
        return px[(size_t)y * dx + x];
    }
};

// pixels of rectangle r of the device context dc
inline Capture CaptureDcRect(HDC dc, RECT r) {
    Capture c;
    c.dx = r.right - r.left;
    c.dy = r.bottom - r.top;
    if (c.dx <= 0 || c.dy <= 0) {
        return c;
    }
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = c.dx;
    bmi.bmiHeader.biHeight = -c.dy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bmp) {
        HGDIOBJ prev = SelectObject(mem, bmp);
        BitBlt(mem, 0, 0, c.dx, c.dy, dc, r.left, r.top, SRCCOPY);
        GdiFlush();
        c.px.assign((unsigned*)bits, (unsigned*)bits + (size_t)c.dx * c.dy);
        for (unsigned& p : c.px) {
            p &= 0xFFFFFF;
        }
        SelectObject(mem, prev);
        DeleteObject(bmp);
    }
    DeleteDC(mem);
    return c;
}

inline Capture CaptureScreenRect(RECT r) {
    HDC screen = GetDC(nullptr);
    Capture c = CaptureDcRect(screen, r);
    ReleaseDC(nullptr, screen);
    return c;
}

// the pixels of a window's client area as the window holds them: what was
// drawn into it, whether or not it has reached the screen yet
inline Capture CaptureClientDrawing(HWND hwnd) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    HDC dc = GetDC(hwnd);
    Capture c = CaptureDcRect(dc, rc);
    ReleaseDC(hwnd, dc);
    return c;
}

// the pixels of a window as the screen shows them
inline Capture CaptureWindow(HWND hwnd) {
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    return CaptureScreenRect(rc);
}

// the pixels of a window's client area as the screen shows them
inline Capture CaptureClientOnScreen(HWND hwnd) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    MapWindowPoints(hwnd, nullptr, (POINT*)&rc, 2);
    return CaptureScreenRect(rc);
}

// how many of the captured pixels match(px)
template <typename Match>
int CountPixels(const Capture& c, Match match) {
    int n = 0;
    for (unsigned px : c.px) {
        n += match(px) ? 1 : 0;
    }
    return n;
}
