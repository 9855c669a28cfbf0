/*
 * Gives layouts leaves that have no window: the base takes no space and paints nothing, while the
 * text leaf measures its string, caches the size and draws into lastBounds. Bounds must therefore
 * be set before Paint.
 */
#include "toolkit/VirtWnd.h"

#include "base/Colors.h"
#include "base/StrUtil.h"
#include "base/TextDrawing.h"

const char* kindVirtWnd = "kindVirtWnd";
const char* kindVirtWndText = "virtWndText";

VirtWnd::VirtWnd(HWND hwndParent, const char* kind) : LayoutBase(kind), hwndParent(hwndParent) {
}

int VirtWnd::MinIntrinsicHeight(int) {
    return 0;
}

int VirtWnd::MinIntrinsicWidth(int) {
    return 0;
}

Size VirtWnd::Layout(Constraints) {
    return Size(0, 0);
}

int VirtWnd::Reserved() {
    return 0;
}

void VirtWnd::Paint(HDC) {
}

VirtWndText::VirtWndText(HWND hwndParent, const char* s, HFONT font)
    : VirtWnd(hwndParent, kindVirtWndText), font(font), textColor(kColorUnset) {
    text = str::Dup(s);
}

VirtWndText::~VirtWndText() {
    free(text);
}

// A changed text or font leaves the cached size stale until a call with remeasure true; both
// intrinsic queries make one, Layout does not.
Size VirtWndText::GetIdealSize(bool remeasure) {
    if (remeasure || size.IsEmpty()) {
        size = HwndMeasureText(hwndParent, text, font);
    }
    return size;
}

int VirtWndText::MinIntrinsicHeight(int) {
    return GetIdealSize(true).dy;
}

int VirtWndText::MinIntrinsicWidth(int) {
    return GetIdealSize(true).dx;
}

Size VirtWndText::Layout(Constraints bc) {
    return bc.Constrain(GetIdealSize(false));
}

void VirtWndText::Paint(HDC hdc) {
    ReportIf(lastBounds.IsEmpty());
    COLORREF prevColor = 0;
    bool setColor = !IsSpecialColor(textColor);
    if (setColor) {
        prevColor = SetTextColor(hdc, textColor);
    }
    int prevMode = SetBkMode(hdc, TRANSPARENT);
    // Ampersands are drawn literally, and text larger than lastBounds is not cut off.
    UINT format = DT_NOPREFIX | DT_NOCLIP;
    if (isRtl) {
        format |= DT_RTLREADING;
    }
    HdcDrawText(hdc, text, lastBounds, format, font);
    if (withUnderline) {
        // Taking the pen colour from hdc matches the underline to the text, so this must precede
        // restoring the colour.
        HPEN pen = CreatePen(PS_SOLID, 1, GetTextColor(hdc));
        HGDIOBJ prev = SelectObject(hdc, pen);
        // Follows the measured text, not the bounds: top 10 and height 16 put the line at 26.
        int y = lastBounds.y + size.dy;
        MoveToEx(hdc, lastBounds.x, y, nullptr);
        LineTo(hdc, lastBounds.x + size.dx, y);
        SelectObject(hdc, prev);
        DeleteObject(pen);
    }
    SetBkMode(hdc, prevMode);
    if (setColor) {
        SetTextColor(hdc, prevColor);
    }
}

Size GetMinIntrinsicSize(ILayout* layout, int w, int h) {
    return Size(layout->MinIntrinsicWidth(h), layout->MinIntrinsicHeight(w));
}
