// A window's one visible scroll bar, copied from theme parts drawn once.
// The parts are laid out along one bitmap as thick as the bar: both arrows,
// the track above the thumb and the one below it (each as long as the whole
// track between the arrows) and the thumb. The tracks are the same all along
// their length, so the part of a track next to the thumb is cut from the
// long one. What is drawn, part by part and state by state, is what the
// system draws for a themed bar at rest.
#include "base/BaseUtil.h"
#include "base/DynamicFunctions.h"
#include "toolkit/ScrollBarParts.h"

#include <vssym32.h>

struct ScrollBarParts {
    HTHEME theme = nullptr;
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ dcBmpBefore = nullptr;
    // the bar the parts were drawn for
    bool vertical = false;
    int thickness = 0;
    int arrow = 0;
    int track = 0;
    int thumb = 0;
};

namespace {

// the bar in the canvas's window coordinates, with its thumb along it
struct BarGeometry {
    bool vertical = false;
    RECT bar{};
    int thickness = 0;
    int length = 0;
    int arrow = 0;
    int thumbPos = 0;
    int thumbSize = 0;
};

// a bar no longer than its two arrows and this much track has its arrows
// shrunk by the system and no thumb
constexpr int kShortestBarTrack = 4;

constexpr DWORD kStylesOfOtherFrames = WS_BORDER | WS_DLGFRAME | WS_THICKFRAME;
constexpr DWORD kExStylesOfOtherFrames = WS_EX_LAYOUTRTL | WS_EX_LEFTSCROLLBAR | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE |
                                         WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME;
constexpr DWORD kStatesTheSystemDraws = STATE_SYSTEM_PRESSED | STATE_SYSTEM_UNAVAILABLE;

// a stretch of a bar `thickness` across, from..to along it
RECT AlongBar(bool vertical, int from, int to, int thickness) {
    return vertical ? RECT{0, from, thickness, to} : RECT{from, 0, to, thickness};
}

// The bar's place and thumb, when the bar is one the parts can draw.
bool ReadBarGeometry(HWND hwnd, BarGeometry* g) {
    LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    LONG exStyle = GetWindowLongW(hwnd, GWL_EXSTYLE);
    bool v = (style & WS_VSCROLL) != 0;
    bool h = (style & WS_HSCROLL) != 0;
    if (v == h || (style & kStylesOfOtherFrames) || (exStyle & kExStylesOfOtherFrames)) {
        return false;
    }
    if (!IsWindowEnabled(hwnd) || GetCapture() == hwnd) {
        return false;
    }
    SCROLLBARINFO sbi{};
    sbi.cbSize = sizeof(sbi);
    if (!GetScrollBarInfo(hwnd, v ? OBJID_VSCROLL : OBJID_HSCROLL, &sbi)) {
        return false;
    }
    if (sbi.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN | kStatesTheSystemDraws)) {
        return false;
    }
    for (int i = 1; i < (int)dimof(sbi.rgstate); i++) {
        if (sbi.rgstate[i] & kStatesTheSystemDraws) {
            return false;
        }
    }
    // a part under the mouse is drawn hot, by the system
    POINT cursor;
    if (GetCursorPos(&cursor) && PtInRect(&sbi.rcScrollBar, cursor)) {
        return false;
    }
    RECT win;
    GetWindowRect(hwnd, &win);
    g->vertical = v;
    g->bar = sbi.rcScrollBar;
    OffsetRect(&g->bar, -win.left, -win.top);
    g->thickness = v ? g->bar.right - g->bar.left : g->bar.bottom - g->bar.top;
    g->length = v ? g->bar.bottom - g->bar.top : g->bar.right - g->bar.left;
    // the arrows are square, as long as the system's metric says; any other
    // bar (another DPI than the metrics') is left to the system
    g->arrow = g->thickness;
    if (GetSystemMetrics(v ? SM_CYVSCROLL : SM_CXHSCROLL) != g->arrow ||
        GetSystemMetrics(v ? SM_CXVSCROLL : SM_CYHSCROLL) != g->thickness) {
        return false;
    }
    g->thumbPos = sbi.xyThumbTop;
    g->thumbSize = sbi.xyThumbBottom - sbi.xyThumbTop;
    return g->length > 2 * g->arrow + kShortestBarTrack && g->thumbSize > 0 && g->thumbPos >= g->arrow &&
           g->thumbPos + g->thumbSize <= g->length - g->arrow;
}

bool PartsFit(const ScrollBarParts* p, const BarGeometry& g) {
    return p->bmp && p->vertical == g.vertical && p->thickness == g.thickness && p->arrow == g.arrow &&
           p->track == g.length - 2 * g.arrow && p->thumb == g.thumbSize;
}

void DrawPart(ScrollBarParts* p, int part, int state, int from, int to) {
    RECT r = AlongBar(p->vertical, from, to, p->thickness);
    dynamic::DrawThemeBackground(p->theme, p->dc, part, state, &r, nullptr);
}

// the grip on the thumb, where the thumb is long enough for it
void DrawThumbGripper(ScrollBarParts* p, int from) {
    int gripPart = p->vertical ? SBP_GRIPPERVERT : SBP_GRIPPERHORZ;
    int thumbPart = p->vertical ? SBP_THUMBBTNVERT : SBP_THUMBBTNHORZ;
    RECT thumb = AlongBar(p->vertical, from, from + p->thumb, p->thickness);
    SIZE grip{};
    MARGINS m{};
    if (FAILED(dynamic::GetThemePartSize(p->theme, p->dc, gripPart, SCRBS_NORMAL, nullptr, TS_DRAW, &grip)) ||
        FAILED(dynamic::GetThemeMargins(p->theme, p->dc, thumbPart, SCRBS_NORMAL, TMT_CONTENTMARGINS, &thumb, &m))) {
        return;
    }
    int room = p->vertical ? p->thumb - m.cyTopHeight - m.cyBottomHeight : p->thumb - m.cxLeftWidth - m.cxRightWidth;
    if ((p->vertical ? grip.cy : grip.cx) <= room) {
        dynamic::DrawThemeBackground(p->theme, p->dc, gripPart, SCRBS_NORMAL, &thumb, nullptr);
    }
}

// Offsets of the parts along the bitmap.
int UpArrowAt(const ScrollBarParts*) {
    return 0;
}
int DownArrowAt(const ScrollBarParts* p) {
    return p->arrow;
}
int UpperTrackAt(const ScrollBarParts* p) {
    return 2 * p->arrow;
}
int LowerTrackAt(const ScrollBarParts* p) {
    return 2 * p->arrow + p->track;
}
int ThumbAt(const ScrollBarParts* p) {
    return 2 * p->arrow + 2 * p->track;
}

// Draws every part for the bar g. The arrows and the thumb lie over the
// track where they are partly transparent, as on the bar itself.
bool DrawParts(ScrollBarParts* p, HDC windowDc, const BarGeometry& g) {
    if (p->dc) {
        SelectObject(p->dc, p->dcBmpBefore);
        DeleteObject(p->bmp);
        p->bmp = nullptr;
    } else {
        p->dc = CreateCompatibleDC(windowDc);
    }
    p->vertical = g.vertical;
    p->thickness = g.thickness;
    p->arrow = g.arrow;
    p->track = g.length - 2 * g.arrow;
    p->thumb = g.thumbSize;
    int along = ThumbAt(p) + p->thumb;
    p->bmp = CreateCompatibleBitmap(windowDc, g.vertical ? g.thickness : along, g.vertical ? along : g.thickness);
    if (!p->dc || !p->bmp) {
        return false;
    }
    p->dcBmpBefore = SelectObject(p->dc, p->bmp);
    int upper = g.vertical ? SBP_UPPERTRACKVERT : SBP_UPPERTRACKHORZ;
    int lower = g.vertical ? SBP_LOWERTRACKVERT : SBP_LOWERTRACKHORZ;
    DrawPart(p, upper, SCRBS_NORMAL, UpperTrackAt(p), LowerTrackAt(p));
    DrawPart(p, lower, SCRBS_NORMAL, LowerTrackAt(p), ThumbAt(p));
    // the track under each arrow and under the thumb
    DrawPart(p, upper, SCRBS_NORMAL, UpArrowAt(p), UpArrowAt(p) + p->arrow);
    DrawPart(p, lower, SCRBS_NORMAL, DownArrowAt(p), DownArrowAt(p) + p->arrow);
    DrawPart(p, upper, SCRBS_NORMAL, ThumbAt(p), ThumbAt(p) + p->thumb);
    DrawPart(p, SBP_ARROWBTN, g.vertical ? ABS_UPNORMAL : ABS_LEFTNORMAL, UpArrowAt(p), UpArrowAt(p) + p->arrow);
    DrawPart(p, SBP_ARROWBTN, g.vertical ? ABS_DOWNNORMAL : ABS_RIGHTNORMAL, DownArrowAt(p), DownArrowAt(p) + p->arrow);
    DrawPart(p, g.vertical ? SBP_THUMBBTNVERT : SBP_THUMBBTNHORZ, SCRBS_NORMAL, ThumbAt(p), ThumbAt(p) + p->thumb);
    DrawThumbGripper(p, ThumbAt(p));
    return true;
}

// copies from..to of the bitmap to at..at+(to-from) along the bar
void CopyAlong(HDC windowDc, const ScrollBarParts* p, const RECT& bar, int at, int from, int to) {
    if (to <= from) {
        return;
    }
    int n = to - from;
    if (p->vertical) {
        BitBlt(windowDc, bar.left, bar.top + at, p->thickness, n, p->dc, 0, from, SRCCOPY);
    } else {
        BitBlt(windowDc, bar.left + at, bar.top, n, p->thickness, p->dc, from, 0, SRCCOPY);
    }
}

}  // namespace

bool DrawScrollBarFromParts(HWND hwnd, ScrollBarParts** parts) {
    if (!dynamic::IsAppThemed()) {
        return false;
    }
    BarGeometry g;
    if (!ReadBarGeometry(hwnd, &g)) {
        return false;
    }
    ScrollBarParts* p = *parts;
    if (!p) {
        p = *parts = new ScrollBarParts();
    }
    if (!p->theme) {
        p->theme = dynamic::OpenThemeData(hwnd, L"ScrollBar");
        if (!p->theme) {
            return false;
        }
    }
    HDC windowDc = GetWindowDC(hwnd);
    if (!windowDc) {
        return false;
    }
    bool ready = PartsFit(p, g) || DrawParts(p, windowDc, g);
    if (ready) {
        int end = g.length - g.arrow;
        int below = end - (g.thumbPos + g.thumbSize);
        CopyAlong(windowDc, p, g.bar, 0, UpArrowAt(p), UpArrowAt(p) + g.arrow);
        CopyAlong(windowDc, p, g.bar, g.arrow, UpperTrackAt(p), UpperTrackAt(p) + g.thumbPos - g.arrow);
        CopyAlong(windowDc, p, g.bar, g.thumbPos, ThumbAt(p), ThumbAt(p) + g.thumbSize);
        CopyAlong(windowDc, p, g.bar, g.thumbPos + g.thumbSize, ThumbAt(p) - below, ThumbAt(p));
        CopyAlong(windowDc, p, g.bar, end, DownArrowAt(p), DownArrowAt(p) + g.arrow);
    }
    ReleaseDC(hwnd, windowDc);
    return ready;
}

void FreeScrollBarParts(ScrollBarParts** parts) {
    ScrollBarParts* p = *parts;
    if (!p) {
        return;
    }
    if (p->dc) {
        SelectObject(p->dc, p->dcBmpBefore);
        DeleteDC(p->dc);
    }
    if (p->bmp) {
        DeleteObject(p->bmp);
    }
    if (p->theme) {
        dynamic::CloseThemeData(p->theme);
    }
    delete p;
    *parts = nullptr;
}
