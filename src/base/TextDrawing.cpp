/*
 * Converts UTF-8 text to UTF-16 in the temporary allocator and hands it to GDI to draw or measure.
 * The rectangle and point forms of HdcDrawText end in the RECT* form, which holds the null checks
 * and the font handling. The Hdc functions work on the caller's DC, while HwndMeasureText takes
 * the window's DC and releases it, and the height helpers build on that. A font selected for a
 * call is swapped back for the previous one before the function returns.
 */
#include "base/TextDrawing.h"

#include "base/Dpi.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"

// HdcMeasureText measures within a box of this size
constexpr int kMeasureBoxSize = 4096;

int HdcDrawText(HDC hdc, const char* s, RECT* r, UINT format, HFONT font) {
    if (!s) {
        return 0;
    }
    const WCHAR* ws = ToWStrTemp(s);
    if (!ws) {
        return 0;
    }
    HGDIOBJ prev = font ? SelectObject(hdc, font) : nullptr;
    int res = DrawTextW(hdc, ws, (int)str::Len(ws), r, format);
    if (font) {
        SelectObject(hdc, prev);
    }
    return res;
}

int HdcDrawText(HDC hdc, const char* s, const Rect& r, UINT format, HFONT font) {
    RECT rc = ToRECT(r);
    return HdcDrawText(hdc, s, &rc, format, font);
}

int HdcDrawText(HDC hdc, const char* s, const Point& pos, UINT format, HFONT font) {
    // DrawTextW clips to this empty rectangle unless format has DT_NOCLIP.
    RECT rc{pos.x, pos.y, pos.x, pos.y};
    return HdcDrawText(hdc, s, &rc, format, font);
}

Size HdcMeasureText(HDC hdc, const char* s, UINT format, HFONT font) {
    if (!s) {
        return Size();
    }
    const WCHAR* ws = ToWStrTemp(s);
    if (!ws) {
        return Size();
    }
    HGDIOBJ prev = font ? SelectObject(hdc, font) : nullptr;
    RECT r{0, 0, kMeasureBoxSize, kMeasureBoxSize};
    // DT_CALCRECT makes DrawTextW fit r to the text without drawing; a return of 0 leaves res at
    // its default.
    int h = DrawTextW(hdc, ws, (int)str::Len(ws), &r, format | DT_CALCRECT);
    Size res;
    if (h != 0) {
        res = Size(RectDx(r), std::max(h, RectDy(r)));
    }
    if (font) {
        SelectObject(hdc, prev);
    }
    return res;
}

Size HdcMeasureText(HDC hdc, const char* s, HFONT font) {
    return HdcMeasureText(hdc, s, DT_NOCLIP | DT_NOPREFIX, font);
}

void DrawCenteredText(HDC hdc, const Rect& r, const char* s, bool isRtl) {
    int prevMode = SetBkMode(hdc, TRANSPARENT);
    UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    if (isRtl) {
        format |= DT_RTLREADING;
    }
    RECT rc = ToRECT(r);
    const WCHAR* ws = ToWStrTemp(s);
    if (ws) {
        DrawTextW(hdc, ws, -1, &rc, format);
    }
    if (prevMode != 0) {
        SetBkMode(hdc, prevMode);
    }
}

Size HwndMeasureText(HWND hwnd, const char* s, HFONT font) {
    if (!s || !*s) {
        return Size();
    }
    WCHAR* ws = ToWStrTemp(s);
    if (!ws || !*ws) {
        return Size();
    }
    HDC dc = GetWindowDC(hwnd);
    if (!font) {
        font = HwndGetFont(hwnd);
    }
    HGDIOBJ prev = font ? SelectObject(dc, font) : nullptr;
    RECT r{};
    DrawTextExW(dc, ws, -1, &r, DT_EDITCONTROL | DT_CALCRECT | DT_NOCLIP, nullptr);
    if (font) {
        SelectObject(dc, prev);
    }
    ReleaseDC(hwnd, dc);
    return Size(RectDx(r), RectDy(r));
}

int FontHeightInWindow(HWND hwnd, HFONT font) {
    return HwndMeasureText(hwnd, "A", font).dy;
}

int TextLinesHeight(HWND hwnd, bool extraSpace, int lines) {
    ReportIf(lines < 1);
    ReportIfCond(lines > kMaxTextLines, "lines > 256", true);
    HFONT font = HwndGetFont(hwnd);
    int h1 = HwndMeasureText(hwnd, "Minimal", font).dy;
    int h2 = HwndMeasureText(hwnd, HwndGetTextTemp(hwnd), font).dy;
    // The window's own text may span several lines, so the smaller height is taken as one line:
    // heights 16 and 48 give 16. An empty window text measures 0, and then the larger height is
    // used instead.
    int lineDy = std::min(h1, h2);
    if (lineDy == 0) {
        lineDy = std::max(h1, h2);
    }
    int res = lines * lineDy;
    if (extraSpace) {
        res += DpiScale(hwnd, 8);
    }
    return res;
}
