// Helpers of the toolkit tests: a toolkit window that records what its
// virtual operations saw, and a subclass that records the messages that
// reach it.
#pragma once

#include "toolkit/WindowBase.h"

#include <commctrl.h>

#include <vector>

// a shown top-level window that lives as long as the test program
inline HWND TestHostWindow() {
    static HWND host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1000, 800,
                                       nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    return host;
}

struct RecordingWnd : WindowBase {
    int commands = 0;
    int notifies = 0;
    int contextMenus = 0;
    int createResult = 0;
    std::vector<UINT> mouseMsgs;
    bool consumePreTranslate = false;
    std::vector<RecordingWnd*>* preTranslateOrder = nullptr;

    bool OnCommand(WPARAM, LPARAM) override {
        commands++;
        return false;
    }
    LRESULT OnNotify(int, NMHDR*) override {
        notifies++;
        return 0;
    }
    int OnCreate(CREATESTRUCTW*) override {
        return createResult;
    }
    LRESULT WndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
        // a failing OnCreate fails the creation
        if (msg == WM_CREATE && createResult != 0) {
            return -1;
        }
        if (msg == WM_CONTEXTMENU) {
            contextMenus++;
        }
        return WndProcDefault(h, msg, wp, lp);
    }
    LRESULT OnMouseEvent(UINT msg, WPARAM, LPARAM) override {
        mouseMsgs.push_back(msg);
        return -1;
    }
    bool PreTranslateMessage(MSG&) override {
        if (preTranslateOrder) {
            preTranslateOrder->push_back(this);
        }
        return consumePreTranslate;
    }

    HWND CreateChild(HWND parent, Rect pos = Rect(0, 0, 50, 20)) {
        CreateCustomArgs args;
        args.parent = parent;
        args.pos = pos;
        args.style = WS_CHILD;
        return CreateCustom(args);
    }
    // A shown window is made a child of the one shared host window: Wine
    // waits 2 s for a window manager (there is none) each time a shown
    // top-level window goes away.
    HWND CreateTopLevel(Rect pos = Rect(10, 10, 300, 200), bool visible = false) {
        if (visible) {
            CreateCustomArgs args;
            args.parent = TestHostWindow();
            args.pos = pos;
            args.style = WS_CHILD | WS_CLIPCHILDREN | WS_BORDER;
            return CreateCustom(args);
        }
        CreateCustomArgs args;
        args.pos = pos;
        args.visible = visible;
        args.title = "test";
        return CreateCustom(args);
    }
};

// records the messages that reach a subclass installed below the toolkit's
struct MessageRecorder {
    std::vector<UINT> msgs;
    HWND hwnd = nullptr;

    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR ref) {
        ((MessageRecorder*)ref)->msgs.push_back(msg);
        return DefSubclassProc(h, msg, wp, lp);
    }
    void Install(HWND h) {
        hwnd = h;
        SetWindowSubclass(h, Proc, 0x7e57, (DWORD_PTR)this);
    }
    void Remove() {
        if (IsWindow(hwnd)) {
            RemoveWindowSubclass(hwnd, Proc, 0x7e57);
        }
    }
    bool Saw(UINT msg) const {
        for (UINT m : msgs) {
            if (m == msg) {
                return true;
            }
        }
        return false;
    }
};

// dispatches the messages waiting for this thread
inline void PumpPending() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// the pixels of a rectangle of the screen (or of a DC), read back as 32-bit
// 0x00RRGGBB values
struct Pixels {
    int dx = 0;
    int dy = 0;
    std::vector<u32> px;

    COLORREF At(int x, int y) const {
        u32 v = px[(size_t)y * dx + x];
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    // how many pixels of the rectangle match the colour within tolerance
    int Count(Rect r, COLORREF c, int tolerance = 0) const {
        int n = 0;
        for (int y = r.y; y < r.y + r.dy; y++) {
            for (int x = r.x; x < r.x + r.dx; x++) {
                COLORREF p = At(x, y);
                if (abs(GetRValue(p) - GetRValue(c)) <= tolerance && abs(GetGValue(p) - GetGValue(c)) <= tolerance &&
                    abs(GetBValue(p) - GetBValue(c)) <= tolerance) {
                    n++;
                }
            }
        }
        return n;
    }
};

inline Pixels ReadPixels(HDC src, Rect r) {
    Pixels res;
    res.dx = r.dx;
    res.dy = r.dy;
    res.px.resize((size_t)r.dx * r.dy);
    HDC mem = CreateCompatibleDC(src);
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), r.dx, -r.dy, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ prev = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, r.dx, r.dy, src, r.x, r.y, SRCCOPY);
    GdiFlush();
    memcpy(res.px.data(), bits, res.px.size() * 4);
    SelectObject(mem, prev);
    DeleteObject(bmp);
    DeleteDC(mem);
    return res;
}

// The client area of a window as painted, children included. Read from the
// window's own DC: Wine copies window surfaces to the X screen later, so the
// screen may still show older pixels.
inline Pixels ReadClientPixels(HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    HDC dc = GetDCEx(hwnd, nullptr, DCX_CACHE);
    Pixels p = ReadPixels(dc, Rect(0, 0, rc.right, rc.bottom));
    ReleaseDC(hwnd, dc);
    return p;
}
