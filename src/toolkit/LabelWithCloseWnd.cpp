#include "toolkit/LabelWithCloseWnd.h"

#include <windowsx.h>

#include "base/Dpi.h"
#include "base/DoubleBuffer.h"
#include "base/FontCache.h"
#include "base/GdiHelpers.h"
#include "base/TextDrawing.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "toolkit/CloseButton.h"

// the button's colours: a red disc with a light cross under the mouse,
// else a grey cross
constexpr COLORREF kCloseHoverBg = RGB(193, 53, 53);
constexpr COLORREF kCloseX = RGB(160, 160, 160);
constexpr COLORREF kCloseXHover = RGB(249, 235, 235);

HWND LabelWithCloseWnd::Create(const LabelWithCloseCreateArgs& args) {
    cmd = args.cmd;
    CreateCustomArgs cargs;
    cargs.parent = args.parent;
    cargs.style = WS_VISIBLE;
    cargs.font = args.font;
    cargs.isRtl = args.isRtl;
    cargs.bgColor = kColorUnset;
    return CreateCustom(cargs);
}

void LabelWithCloseWnd::SetLabel(const char* label) {
    HwndSetText(hwnd, label);
    UpdateCloseButtonPos();
    HwndScheduleRepaint(hwnd);
}

void LabelWithCloseWnd::SetPaddingXY(int x, int y) {
    padX = x;
    padY = y;
    HwndScheduleRepaint(hwnd);
}

// at the far end in the window's own coordinates: in a mirrored window the
// far end is the left one on the screen, where the button shows and where
// the mouse finds it
void LabelWithCloseWnd::UpdateCloseButtonPos() {
    Rect rc = ClientRect(hwnd);
    int b = DpiScale(hwnd, kCloseButtonDx);
    int x = rc.dx - b - DpiScale(hwnd, padX);
    int y = b < rc.dy ? (rc.dy - b) / 2 : 0;
    closeBtnPos = Rect(x, y, b, b);
    HwndScheduleRepaint(hwnd);
}

Size LabelWithCloseWnd::GetIdealSize() {
    Size t = HwndMeasureText(hwnd, GetText(), hfont);
    int b = DpiScale(hwnd, kCloseButtonDx);
    int gap = DpiScale(hwnd, kCloseButtonGap);
    int px = DpiScale(hwnd, padX);
    int py = DpiScale(hwnd, padY);
    return Size(b + t.dx + gap + 2 * px, std::max(b, t.dy) + 2 * py);
}

// mouse positions come in the window's own (mirrored when right to left)
// client coordinates, the ones closeBtnPos is in
bool LabelWithCloseWnd::IsOverButton(LPARAM lparam) {
    return closeBtnPos.Contains(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
}

LRESULT LabelWithCloseWnd::WndProc(HWND h, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_ERASEBKGND:
            return 1;
        case WM_SIZE:
            UpdateCloseButtonPos();
            return 0;
        case WM_MOUSEMOVE: {
            bool over = IsOverButton(lparam);
            if (over != isHover) {
                isHover = over;
                HwndScheduleRepaint(h);
            }
            if (over) {
                TrackMouseLeave(h);
            }
            break;
        }
        case WM_MOUSELEAVE:
            isHover = false;
            HwndScheduleRepaint(h);
            return 0;
        case WM_LBUTTONUP:
            // a press that began on the button and ends elsewhere closes
            // nothing: only the release over the button counts
            if (IsOverButton(lparam)) {
                HwndSendCommand(GetParent(h), cmd);
            }
            return 0;
    }
    return WndProcDefault(h, msg, wparam, lparam);
}

// A mirrored (right-to-left) label paints straight into its window: a
// buffer copied into a mirrored window arrives mirrored, glyphs and all,
// while the window's own DC mirrors the places and keeps the glyphs.
void LabelWithCloseWnd::OnPaint(HDC hdc, PAINTSTRUCT* ps) {
    bool isRtl = HwndIsRtl(hwnd);
    if (isRtl) {
        PaintContent(hdc, ps->rcPaint, true);
        return;
    }
    DoubleBuffer buffer(hwnd, Rect::FromRECT(ps->rcPaint));
    PaintContent(buffer.GetDC(), ps->rcPaint, false);
    buffer.Flush(hdc);
}

void LabelWithCloseWnd::PaintContent(HDC dc, RECT rcPaint, bool isRtl) {
    Rect cr = ClientRect(hwnd);
    HBRUSH brush = GetBgBrush();
    if (!brush) {
        brush = GetSysColorBrush(COLOR_BTNFACE);
    }
    FillRect(dc, &rcPaint, brush);
    HFONT font = GetFontForText(dc, hfont ? hfont : (HFONT)GetStockObject(DEFAULT_GUI_FONT), GetText());
    HGDIOBJ prevFont = SelectObject(dc, font);
    if (!IsSpecialColor(textColor)) {
        SetTextColor(dc, textColor);
    }
    if (!IsSpecialColor(bgColor)) {
        SetBkColor(dc, bgColor);
    } else {
        SetBkMode(dc, TRANSPARENT);
    }
    Rect tr = cr;
    tr.Offset(DpiScale(hwnd, padX), DpiScale(hwnd, padY));
    UINT format = DT_SINGLELINE | DT_NOPREFIX;
    if (isRtl) {
        format |= DT_RTLREADING;
    }
    HdcDrawText(dc, GetText(), tr, format);
    // a long text never runs under the button
    int x = closeBtnPos.x - DpiScale(hwnd, kCloseButtonGap);
    FillRectWithBrush(dc, Rect(x, cr.y, cr.Right() - x, cr.dy), brush);
    SelectObject(dc, prevFont);

    DrawCloseButtonArgs args;
    args.hdc = dc;
    args.r = closeBtnPos;
    args.isHover = isHover;
    args.colHoverBg = kCloseHoverBg;
    args.colX = kCloseX;
    args.colXHover = kCloseXHover;
    // GDI+ draws past the DC's mirroring: told the width, it mirrors itself
    args.isRtl = isRtl;
    args.mirrorDx = cr.dx;
    DrawCloseButton(args);
}
