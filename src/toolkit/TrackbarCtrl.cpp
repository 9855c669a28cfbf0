#include "toolkit/TrackbarCtrl.h"

#include <commctrl.h>

#include "base/Dpi.h"

const char* kindTrackbar = "trackbar";

// the ideal extent along the bar and across it (at 96 DPI)
constexpr int kTrackbarLength = 32;
constexpr int kTrackbarThickness = 22;

TrackbarCtrl::TrackbarCtrl() {
    kind = kindTrackbar;
}

HWND TrackbarCtrl::Create(const TrackbarCreateArgs& args) {
    CreateControlArgs cargs;
    cargs.className = TRACKBAR_CLASSW;
    cargs.parent = args.parent;
    cargs.font = args.font;
    cargs.isRtl = args.isRtl;
    cargs.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_AUTOTICKS | TBS_TOOLTIPS;
    if (!args.isHorizontal) {
        cargs.style |= TBS_VERT;
    }
    if (!CreateControl(cargs)) {
        return nullptr;
    }
    int thickness = DpiScale(hwnd, kTrackbarThickness);
    idealSize = args.isHorizontal ? Size(kTrackbarLength, thickness) : Size(thickness, kTrackbarLength);
    SetRange(args.rangeMin, args.rangeMax);
    SetValue(args.rangeMin);
    SizeToIdealSize(this);
    return hwnd;
}

Size TrackbarCtrl::GetIdealSize() {
    return idealSize;
}

LRESULT TrackbarCtrl::OnMessageReflect(UINT msg, WPARAM wparam, LPARAM) {
    if ((msg != WM_HSCROLL && msg != WM_VSCROLL) || onPosChanging.IsEmpty()) {
        return 0;
    }
    // the 16-bit position in wparam would cut larger ranges: ask the bar,
    // which has taken the new position before it notifies
    TrackbarPosChangingEvent ev;
    ev.w = this;
    ev.pos = GetValue();
    onPosChanging.Call(&ev);
    return 0;
}

// the two values in separate messages: TBM_SETRANGE packs them into 16 bits
void TrackbarCtrl::SetRange(int min, int max) {
    SendMessageW(hwnd, TBM_SETRANGEMIN, FALSE, (LPARAM)min);
    SendMessageW(hwnd, TBM_SETRANGEMAX, TRUE, (LPARAM)max);
}

int TrackbarCtrl::GetRangeMin() {
    return (int)SendMessageW(hwnd, TBM_GETRANGEMIN, 0, 0);
}

int TrackbarCtrl::GetRangeMax() {
    return (int)SendMessageW(hwnd, TBM_GETRANGEMAX, 0, 0);
}

void TrackbarCtrl::SetValue(int pos) {
    SendMessageW(hwnd, TBM_SETPOS, TRUE, (LPARAM)pos);
}

int TrackbarCtrl::GetValue() {
    return (int)SendMessageW(hwnd, TBM_GETPOS, 0, 0);
}
