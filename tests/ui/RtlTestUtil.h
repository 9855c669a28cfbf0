// Helpers for tests of a right-to-left UI: choosing the language in its
// dialog as a user does, and comparing the ink of text on the screen with
// the same text drawn into a plain bitmap (or its mirror image).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DialogTestUtil.h"
#include "UiTestUtil.h"
#include "core/Languages.h"
#include "core/Translations.h"
#include "ui/commands/Commands.h"
#include "ui/dialogs/DialogIds.h"
#include "ui/frame/Frame.h"

// the language command, answered in its dialog as a user would
inline void ChooseLanguageInDialog(MainWindow* win, const char* code) {
    int idx = GetLangIndex(code);
    ModalDialogDriver drive([idx](HWND dlg) {
        SendDlgItemMessageW(dlg, IDC_CHANGE_LANG_LANG_LIST, LB_SETCURSEL, idx, 0);
        PressDialogButton(dlg, IDOK);
    });
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdChangeLanguage, 0);
    ASSERT_TRUE(drive.Join());
    ASSERT_STREQ(code, GetCurrentLangCode());
}

// The pixels of an area that are ink, cropped to their bounding box.
struct Ink {
    int dx = 0;
    int dy = 0;
    std::vector<bool> on;
    bool At(int x, int y) const {
        return x >= 0 && y >= 0 && x < dx && y < dy && on[(size_t)y * dx + x];
    }
    int Count() const {
        return (int)std::count(on.begin(), on.end(), true);
    }
};

// the pixels of a dx by dy area for which on(x, y) holds, cropped to their
// bounding box
template <typename On>
Ink CropInk(int dx, int dy, On on) {
    int x0 = dx, y0 = dy, x1 = -1, y1 = -1;
    for (int y = 0; y < dy; y++) {
        for (int x = 0; x < dx; x++) {
            if (on(x, y)) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        }
    }
    Ink ink;
    if (x1 < 0) {
        return ink;
    }
    ink.dx = x1 - x0 + 1;
    ink.dy = y1 - y0 + 1;
    for (int y = y0; y <= y1; y++) {
        for (int x = x0; x <= x1; x++) {
            ink.on.push_back(on(x, y));
        }
    }
    return ink;
}

// the ink of text: the pixels far from the background
inline Ink InkOf(const Capture& c, unsigned bg) {
    return CropInk(c.dx, c.dy, [&](int x, int y) { return std::abs(Brightness(c.At(x, y)) - Brightness(bg)) > 80; });
}

// pixels where a and b (b read mirrored when asked) differ
inline int InkDifference(const Ink& a, const Ink& b, bool mirrored) {
    int n = 0;
    for (int y = 0; y < std::max(a.dy, b.dy); y++) {
        for (int x = 0; x < std::max(a.dx, b.dx); x++) {
            n += a.At(x, y) != b.At(mirrored ? b.dx - 1 - x : x, y);
        }
    }
    return n;
}

// a part of a capture
inline Capture CropCapture(const Capture& c, int x, int y, int dx, int dy) {
    Capture part;
    x = std::clamp(x, 0, c.dx);
    y = std::clamp(y, 0, c.dy);
    part.dx = std::min(dx, c.dx - x);
    part.dy = std::min(dy, c.dy - y);
    for (int yy = y; yy < y + part.dy; yy++) {
        for (int xx = x; xx < x + part.dx; xx++) {
            part.px.push_back(c.At(xx, yy));
        }
    }
    return part;
}

// text drawn black on white into a plain (never mirrored) dx by dy bitmap
inline Capture DrawTextPlain(HFONT font, const std::wstring& text, int dx, int dy, UINT format) {
    HDC screenDc = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screenDc);
    HBITMAP bmp = CreateCompatibleBitmap(screenDc, dx, dy);
    ReleaseDC(nullptr, screenDc);
    HGDIOBJ prevBmp = SelectObject(dc, bmp);
    HGDIOBJ prevFont = SelectObject(dc, font);
    RECT all = {0, 0, dx, dy};
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text.c_str(), -1, &all, format);
    Capture ref;
    ref.dx = dx;
    ref.dy = dy;
    for (int y = 0; y < dy; y++) {
        for (int x = 0; x < dx; x++) {
            COLORREF c = GetPixel(dc, x, y);
            ref.px.push_back((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
        }
    }
    SelectObject(dc, prevFont);
    SelectObject(dc, prevBmp);
    DeleteObject(bmp);
    DeleteDC(dc);
    return ref;
}

// a rectangle of a window's client area where the screen shows it, relative
// to the window's top-left corner: a mirrored window's client x runs from
// its right edge
inline Rect ClientRectInWindowCapture(HWND hwnd, Rect r) {
    POINT a = {r.x, r.y};
    POINT b = {r.x + r.dx, r.y + r.dy};
    ClientToScreen(hwnd, &a);
    ClientToScreen(hwnd, &b);
    RECT wr{};
    GetWindowRect(hwnd, &wr);
    int x0 = std::min(a.x, b.x) - wr.left;
    int x1 = std::max(a.x, b.x) - wr.left;
    // the mirrored far edge maps one pixel past the area
    if (a.x > b.x) {
        x0++;
        x1++;
    }
    return Rect(x0, a.y - wr.top, x1 - x0, b.y - a.y);
}
