// The thumbnails panel: its record, layout of the strip, painting, the
// render requests and their return, scrolling and clicks.
//
// Renders go to the render thread (never the UI thread, which would wait
// on the engine's lock while the canvas renders): one request at a time,
// tagged with the panel's generation, which changes whenever the entries are
// reset, so that a bitmap of an old document, rotation or width is dropped.
#include "base/BaseUtil.h"
#include "base/Dpi.h"
#include "base/DoubleBuffer.h"
#include "base/FontCache.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "toolkit/ScrollBarParts.h"
#include "view/DisplayModel.h"
#include "ui/canvas/Canvas.h"
#include "ui/chrome/Theme.h"
#include "ui/frame/Frame.h"
#include "ui/thumbnails/ThumbnailsPanel.h"

#include <windowsx.h>

namespace {

constexpr COLORREF kThumbFrameColor = 0x999999;
constexpr COLORREF kCurrentThumbColor = 0xD47F1A;

struct ThumbEntry {
    RenderedBitmap* bitmap = nullptr; // owned
    int y = 0;
    int height = 0;
    bool requested = false;
    int attempts = 0;
};

struct ThumbsPanel {
    MainWindow* win = nullptr;
    SmallArray<ThumbEntry> thumbs;
    int contentHeight = 0;
    int currentPage = -1;
    char* filePath = nullptr; // owned
    int pageCount = 0;
    int rotation = 0;
    int thumbWidth = 0;
    // the model the entries belong to; compared only while it lives
    DisplayModel* dm = nullptr;
    // changes whenever the bitmaps are dropped; a render of another
    // generation is thrown away when it comes back
    int generation = 0;
    // a render request is out
    bool renderPending = false;
    // the render timer runs
    bool renderTimerOn = false;
    // a layout is under way (the scroll bar may send WM_SIZE)
    bool inLayout = false;
    // the next list is shown from its top: the scroll bar still holds the
    // range of the document shown before, until the list is laid out
    bool fromTop = false;
    // the theme's parts the scroll bar is copied from
    ScrollBarParts* scrollBarParts = nullptr;
};

struct ThumbsLayout {
    int margin = 0;
    int labelHeight = 0;
    int gap = 0;
    int width = 0;
};

// a thumbnail render on its way; first member so the callback's data is it
struct ThumbRequest {
    OnBitmapRendered cb;
    MainWindow* win = nullptr;
    int generation = 0;
    int pageNo = 0;
    RenderedBitmap* bitmap = nullptr;
};

int gThumbsGeneration = 0;
// pixels painted by all panels, for tests
i64 gThumbsPaintedArea = 0;
// ranges given to the panels' scroll bars, for tests
int gThumbsScrollbarSets = 0;
bool gThumbsClassRegistered = false;

ThumbsPanel* GetPanel(HWND hwnd) {
    return hwnd ? (ThumbsPanel*)GetWindowLongPtrW(hwnd, GWLP_USERDATA) : nullptr;
}

ThumbsPanel* GetPanel(MainWindow* win) {
    return win ? GetPanel(win->hwndThumbs) : nullptr;
}

ThumbsLayout GetLayout(HWND hwnd) {
    ThumbsLayout l;
    l.margin = DpiScale(hwnd, 8);
    l.labelHeight = DpiScale(hwnd, 20);
    l.gap = DpiScale(hwnd, 10);
    l.width = std::max(40, ClientRect(hwnd).dx - 2 * l.margin);
    return l;
}

void StartRenderTimer(HWND hwnd, ThumbsPanel* p) {
    SetTimer(hwnd, kThumbsRenderTimerId, kThumbsRenderPeriodMs, nullptr);
    p->renderTimerOn = true;
}

void StopRenderTimer(HWND hwnd, ThumbsPanel* p) {
    KillTimer(hwnd, kThumbsRenderTimerId);
    if (p) {
        p->renderTimerOn = false;
    }
}

void DropBitmaps(ThumbsPanel* p) {
    for (ThumbEntry& e : p->thumbs) {
        delete e.bitmap;
        e.bitmap = nullptr;
        e.requested = false;
        e.attempts = 0;
    }
    p->generation = ++gThumbsGeneration;
    p->renderPending = false;
}

void ResetThumbs(ThumbsPanel* p) {
    DropBitmaps(p);
    p->thumbs.Reset();
    p->contentHeight = 0;
    p->currentPage = -1;
    str::FreePtr(&p->filePath);
    p->dm = nullptr;
}

// page box size as shown (w, h), 1 x 1 without page information
void PageSize(DisplayModel* dm, int pageNo, float* w, float* h) {
    PageInfo* pi = dm->GetPageInfo(pageNo);
    *w = pi ? pi->page.dx : 1.f;
    *h = pi ? pi->page.dy : 1.f;
}

bool IsSideways(int rotation) {
    return rotation == 90 || rotation == 270;
}

int ThumbHeight(int width, float w, float h, int rotation) {
    w = w > 0 ? w : 1.f;
    h = h > 0 ? h : 1.f;
    double dy = IsSideways(rotation) ? width * (double)w / h : width * (double)h / w;
    dy = std::min(dy + 0.5, (double)width * kMaxThumbAspect);
    return std::max(10, (int)dy);
}

int ScrollPos(HWND hwnd) {
    SCROLLINFO si = {sizeof(si), SIF_POS};
    GetScrollInfo(hwnd, SB_VERT, &si);
    return si.nPos;
}

// the scroll position that puts entry e in the middle of the client height
int CenteredPos(ThumbsPanel* p, const ThumbEntry& e, int clientDy) {
    return std::min(std::max(0, p->contentHeight - clientDy), std::max(0, e.y - (clientDy - e.height) / 2));
}

// A new list starts at its top, or with the current page in the middle when
// that is further down (a tab shown again, a session restored at its page):
// the bar is drawn once, at that place.
int NewListPos(ThumbsPanel* p, int clientDy) {
    int cur = p->win->ctrl ? p->win->ctrl->CurrentPageNo() : -1;
    if (cur < 1 || cur > (int)p->thumbs.len) {
        return 0;
    }
    const ThumbEntry& e = p->thumbs[cur - 1];
    return e.y + e.height > clientDy ? CenteredPos(p, e, clientDy) : 0;
}

// The bar drawn at once through the frame's paint (WM_NCPAINT below): from
// its kept parts where it can be, by the system otherwise. The system's own
// drawing of a themed bar costs several ms under Wine.
void DrawScrollBarNow(HWND hwnd) {
    if (IsWindowVisible(hwnd)) {
        SendMessageW(hwnd, WM_NCPAINT, 1, 0);
    }
}

// The bar is given its range only when it changed: every range given draws
// the bar, and Wine's themed bar costs milliseconds each time, at every
// paint of the panel.
// The bar as the system keeps it: a page longer than the range is cut to
// the range, and the position to the last a page leaves room for. A short
// list's bar compared as given would differ from the kept one at every
// paint and be drawn again each time.
SCROLLINFO AsKeptByTheBar(SCROLLINFO si) {
    int range = std::max(0, si.nMax - si.nMin + 1);
    si.nPage = std::min(si.nPage, (UINT)range);
    int lastPos = si.nMax - std::max((int)si.nPage - 1, 0);
    si.nPos = std::clamp(si.nPos, si.nMin, std::max(si.nMin, lastPos));
    return si;
}

void UpdateThumbsScrollbar(HWND hwnd, ThumbsPanel* p) {
    int page = std::max(1, ClientRect(hwnd).dy);
    SCROLLINFO now = {sizeof(now), SIF_ALL};
    bool known = GetScrollInfo(hwnd, SB_VERT, &now) != FALSE;
    int pos = p->fromTop ? NewListPos(p, page) : std::min(now.nPos, std::max(0, p->contentHeight - page));
    p->fromTop = false;
    SCROLLINFO si = {sizeof(si)};
    // the bar stays when not needed (disabled), so that the client width,
    // and with it the layout, does not flip with every content change
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = p->contentHeight > 0 ? p->contentHeight - 1 : 0;
    si.nPage = (UINT)page;
    si.nPos = pos;
    SCROLLINFO kept = AsKeptByTheBar(si);
    if (known && now.nMin == kept.nMin && now.nMax == kept.nMax && now.nPage == kept.nPage && now.nPos == kept.nPos) {
        return;
    }
    gThumbsScrollbarSets++;
    SetScrollInfo(hwnd, SB_VERT, &si, FALSE);
    DrawScrollBarNow(hwnd);
}

void SetScrollPos(HWND hwnd, int pos) {
    if (ScrollPos(hwnd) == pos) {
        return;
    }
    SCROLLINFO si = {sizeof(si), SIF_POS};
    si.nPos = pos;
    SetScrollInfo(hwnd, SB_VERT, &si, FALSE);
    DrawScrollBarNow(hwnd);
}

// true when the pane sits in a window of another process (the frame embedded
// in a plugin host): Wine draws such windows straight to their X windows,
// and a ScrollDC there can wait for ever for the X server's expose notice
bool InForeignWindow(HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(GetAncestor(hwnd, GA_ROOT), &pid);
    return pid != GetCurrentProcessId();
}

// Moves the list to pos: what stays in view is moved on the screen as it is,
// and only the part that comes into view is painted again.
void ScrollListTo(HWND hwnd, int pos) {
    int prev = ScrollPos(hwnd);
    if (pos == prev) {
        return;
    }
    SetScrollPos(hwnd, pos);
    if (InForeignWindow(hwnd)) {
        InvalidateRect(hwnd, nullptr, FALSE);
        return;
    }
    ScrollWindowEx(hwnd, 0, prev - pos, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
}

bool UpdateThumbsLayout(HWND hwnd, ThumbsPanel* p) {
    DisplayModel* dm = p->win->AsFixed();
    if (!dm) {
        return false;
    }
    if (p->inLayout) {
        return true;
    }
    p->inLayout = true;
    if (!HwndHasStyle(hwnd, WS_VSCROLL)) {
        // taken away while the window showed a help file; back before the
        // width is measured
        ShowScrollBar(hwnd, SB_VERT, TRUE);
    }
    int count = dm->PageCount();
    int rotation = dm->GetRotation();
    const char* path = dm->FilePath();
    ThumbsLayout l = GetLayout(hwnd);
    // a document without a path (one made in memory) is not new on every
    // tick: that would drop its thumbnails and ask for them again without
    // end, flooding the render queue until the page itself never renders
    bool stale = count != p->pageCount || rotation != p->rotation || !str::Eq(path, p->filePath) || dm != p->dm;
    bool relayout = true;
    if (stale) {
        ResetThumbs(p);
        p->pageCount = count;
        p->rotation = rotation;
        p->filePath = str::Dup(path);
        p->dm = dm;
    } else if (l.width != p->thumbWidth) {
        DropBitmaps(p);
    } else if ((int)p->thumbs.len == count) {
        relayout = false;
    }
    if (relayout) {
        p->thumbWidth = l.width;
        ThumbEntry empty;
        while ((int)p->thumbs.len < count) {
            p->thumbs.Append(empty);
        }
        int y = l.margin;
        for (int i = 0; i < count; i++) {
            float w, h;
            PageSize(dm, i + 1, &w, &h);
            ThumbEntry& e = p->thumbs[i];
            e.y = y;
            e.height = ThumbHeight(l.width, w, h, rotation);
            y += e.height + l.labelHeight + l.gap;
        }
        p->contentHeight = y;
        // every entry may have moved or lost its bitmap
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    UpdateThumbsScrollbar(hwnd, p);
    p->inLayout = false;
    return true;
}

// bitmaps far from the visible part go; they render again when they come back
void DropFarBitmaps(ThumbsPanel* p, int scrollPos, int clientDy, int labelHeight) {
    int keep = std::max(1, clientDy) * kThumbsKeepScreens;
    int top = scrollPos - keep;
    int bottom = scrollPos + clientDy + keep;
    for (ThumbEntry& e : p->thumbs) {
        if (!e.bitmap && !e.requested) {
            continue;
        }
        if (e.y + e.height + labelHeight < top || e.y > bottom) {
            delete e.bitmap;
            e.bitmap = nullptr;
            e.requested = false;
            e.attempts = 0;
        }
    }
}

// the entries [first, end) that show in the client height at scroll position pos
void VisibleEntries(ThumbsPanel* p, int pos, int clientDy, int labelHeight, int* first, int* end) {
    int n = (int)p->thumbs.len;
    int i = 0;
    while (i < n && p->thumbs[i].y - pos + p->thumbs[i].height + labelHeight < 0) {
        i++;
    }
    *first = i;
    while (i < n && p->thumbs[i].y - pos < clientDy) {
        i++;
    }
    *end = i;
}

// The client rectangle of a page's thumbnail with the outline of the current
// page around it (its pen reaches past the thumbnail's edge).
Rect ThumbClientRect(HWND hwnd, ThumbsPanel* p, int pageNo, int pos) {
    if (pageNo < 1 || pageNo > (int)p->thumbs.len) {
        return Rect();
    }
    ThumbsLayout l = GetLayout(hwnd);
    const ThumbEntry& e = p->thumbs[pageNo - 1];
    int pen = DpiScale(hwnd, 2);
    return Rect(l.margin - pen, e.y - pos - pen, l.width + 2 * pen, e.height + 2 * pen);
}

void InvalidateThumb(HWND hwnd, ThumbsPanel* p, int pageNo) {
    Rect r = ThumbClientRect(hwnd, p, pageNo, ScrollPos(hwnd));
    if (!r.IsEmpty()) {
        RECT rc = ToRECT(r);
        InvalidateRect(hwnd, &rc, FALSE);
    }
}

void ThumbRenderedTask(ThumbRequest* req) {
    RenderedBitmap* bmp = req->bitmap;
    MainWindow* win = req->win;
    ThumbsPanel* p = IsMainWindowValid(win) ? GetPanel(win) : nullptr;
    if (p && p->generation == req->generation) {
        p->renderPending = false;
        int idx = req->pageNo - 1;
        if (idx >= 0 && idx < (int)p->thumbs.len) {
            ThumbEntry& e = p->thumbs[idx];
            if (bmp && bmp->IsValid() && !e.bitmap) {
                e.bitmap = bmp;
                bmp = nullptr;
            } else if (!e.bitmap) {
                // an empty answer may be a request the queue pushed out:
                // asked again a few times, then left blank
                e.attempts++;
                e.requested = e.attempts >= kMaxThumbRenderAttempts;
            }
            InvalidateThumb(win->hwndThumbs, p, req->pageNo);
        }
        // on to the next missing thumbnail, wherever this one went meanwhile
        if (IsWindowVisible(win->hwndThumbs)) {
            StartRenderTimer(win->hwndThumbs, p);
        }
    }
    delete bmp;
    delete req;
}

// render thread
void OnThumbRendered(ThumbRequest* req, RenderedBitmap* bmp) {
    req->bitmap = bmp;
    if (!uitask::Post(MkFnCallback(ThumbRenderedTask, req), "TaskSetPanelThumbnail")) {
        delete bmp;
        delete req;
    }
}

bool RequestThumb(ThumbsPanel* p, DisplayModel* dm, int pageNo, int dy) {
    float w, h;
    PageSize(dm, pageNo, &w, &h);
    if (w <= 0 || h <= 0 || !gRenderCache) {
        return false;
    }
    int rotation = p->rotation;
    float zoomW = p->thumbWidth / (IsSideways(rotation) ? h : w);
    float zoomH = dy / (IsSideways(rotation) ? w : h);
    float zoom = std::min(zoomW, zoomH);
    if (zoom <= 0) {
        return false;
    }
    auto* req = new ThumbRequest();
    req->cb = MkFnCallback(OnThumbRendered, req);
    req->win = p->win;
    req->generation = p->generation;
    req->pageNo = pageNo;
    RectF box = dm->GetEngine()->PageMediabox(pageNo);
    p->renderPending = true;
    gRenderCache->RenderWithCallback(dm, pageNo, rotation, zoom, box, &req->cb);
    return true;
}

// asks for the first visible thumbnail without a bitmap; false when none
// is missing or one is on its way. The tick stops while a thumbnail waits:
// it waits behind the pages on screen, which may take long, and its answer
// starts the tick again.
// A hidden panel asks for nothing: a tick left from before it was hidden
// would otherwise lay out and render the next document the window shows.
bool RenderNextThumb(HWND hwnd, ThumbsPanel* p) {
    DisplayModel* dm = p->win->AsFixed();
    Rect rc = ClientRect(hwnd);
    if (!dm || rc.IsEmpty() || !IsWindowVisible(hwnd) || !UpdateThumbsLayout(hwnd, p)) {
        return false;
    }
    ThumbsLayout l = GetLayout(hwnd);
    int pos = ScrollPos(hwnd);
    int first, end;
    VisibleEntries(p, pos, rc.dy, l.labelHeight, &first, &end);
    for (int i = first; i < end; i++) {
        ThumbEntry& e = p->thumbs[i];
        if (e.bitmap || e.requested) {
            continue;
        }
        if (p->renderPending) {
            // one at a time
            return false;
        }
        e.requested = true;
        if (!RequestThumb(p, dm, i + 1, e.height)) {
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return true;
    }
    return false;
}

// the list is laid out for the document the window shows, as it is turned
bool IsListCurrent(ThumbsPanel* p) {
    DisplayModel* dm = p->win->AsFixed();
    return dm && p->dm == dm && !p->fromTop && (int)p->thumbs.len == dm->PageCount() && p->thumbs.len > 0 &&
           p->rotation == dm->GetRotation();
}

// Moves the outline to the current page: only the old and the new current
// thumbnail are painted again, after a scroll of the list that puts the new
// one in the middle when it is out of view.
void FollowCurrentPage(HWND hwnd, ThumbsPanel* p) {
    int cur = p->win->ctrl ? p->win->ctrl->CurrentPageNo() : -1;
    int prev = p->currentPage;
    if (cur == prev) {
        return;
    }
    p->currentPage = cur;
    if (cur >= 1 && cur <= (int)p->thumbs.len) {
        int clientDy = ClientRect(hwnd).dy;
        const ThumbEntry& e = p->thumbs[cur - 1];
        int pos = ScrollPos(hwnd);
        if (e.y < pos || e.y + e.height > pos + clientDy) {
            ScrollListTo(hwnd, CenteredPos(p, e, clientDy));
        }
    }
    InvalidateThumb(hwnd, p, prev);
    InvalidateThumb(hwnd, p, cur);
}

void DrawFrame(HDC hdc, Rect r, COLORREF col) {
    HBRUSH br = CreateSolidBrush(col);
    RECT rc = ToRECT(r);
    FrameRect(hdc, &rc, br);
    DeleteObject(br);
}

// the bitmap keeps its proportions when the height was capped
void DrawThumbBitmap(HDC hdc, Rect r, RenderedBitmap* bmp) {
    Size s = bmp->GetSize();
    int dx = std::min(r.dx, s.dx);
    int dy = std::min(r.dy, s.dy);
    if (dx >= r.dx - 1 && dy >= r.dy - 1) {
        bmp->Blit(hdc, r);
        return;
    }
    bmp->Blit(hdc, Rect(r.x + (r.dx - dx) / 2, r.y, dx, dy));
}

// paints the entries that reach into dirty (client coordinates)
void PaintThumbs(HWND hwnd, ThumbsPanel* p, HDC hdc, Rect rc, Rect dirty) {
    ThumbsLayout l = GetLayout(hwnd);
    int pos = ScrollPos(hwnd);
    DropFarBitmaps(p, pos, rc.dy, l.labelHeight);
    HGDIOBJ prevFont = SelectObject(hdc, GetDefaultGuiFont());
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, ThemeWindowTextColor());
    bool needsRender = false;
    int first, end;
    VisibleEntries(p, pos, rc.dy, l.labelHeight, &first, &end);
    for (int i = first; i < end; i++) {
        ThumbEntry& e = p->thumbs[i];
        if (!e.bitmap && (!e.requested || p->renderPending)) {
            needsRender = true;
        }
        int top = e.y - pos;
        Rect whole(0, top - l.gap, rc.dx, e.height + l.labelHeight + 2 * l.gap);
        if (whole.Intersect(dirty).IsEmpty()) {
            continue;
        }
        Rect r(l.margin, top, l.width, e.height);
        RECT rr = ToRECT(r);
        FillRect(hdc, &rr, (HBRUSH)GetStockObject(WHITE_BRUSH));
        if (e.bitmap) {
            DrawThumbBitmap(hdc, r, e.bitmap);
        }
        DrawFrame(hdc, r, kThumbFrameColor);
        if (i + 1 == p->currentPage) {
            HPEN pen = CreatePen(PS_SOLID, DpiScaleDC(hdc, 2), kCurrentThumbColor);
            HGDIOBJ prevPen = SelectObject(hdc, pen);
            HGDIOBJ prevBrush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
            Rectangle(hdc, r.x, r.y, r.x + r.dx, r.y + r.dy);
            SelectObject(hdc, prevBrush);
            SelectObject(hdc, prevPen);
            DeleteObject(pen);
        }
        WCHAR label[16];
        swprintf(label, dimof(label), L"%d", i + 1);
        RECT lr = ToRECT(Rect(l.margin, top + e.height + DpiScale(hwnd, 2), l.width, l.labelHeight));
        DrawTextW(hdc, label, -1, &lr, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(hdc, prevFont);
    if (needsRender) {
        StartRenderTimer(hwnd, p);
    }
}

// Lays the list out and puts the current page in view before a paint; a
// scroll this makes widens the part to paint.
void PrepareThumbs(HWND hwnd, ThumbsPanel* p) {
    if (!p || !p->win->AsFixed() || !UpdateThumbsLayout(hwnd, p) || p->thumbs.len == 0) {
        return;
    }
    FollowCurrentPage(hwnd, p);
}

// the rectangles of what is to be painted: those of the update region (a
// scroll's uncovered strip and two thumbnails far apart are painted apart),
// or their bounding box when there are many
constexpr int kMaxDirtyRects = 8;

int DirtyRects(HWND hwnd, Rect bounds, Rect* rects) {
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    int n = 0;
    if (rgn && GetUpdateRgn(hwnd, rgn, FALSE) == COMPLEXREGION) {
        DWORD size = GetRegionData(rgn, 0, nullptr);
        auto* data = size ? (RGNDATA*)malloc(size) : nullptr;
        if (data && GetRegionData(rgn, size, data) && data->rdh.nCount <= (DWORD)kMaxDirtyRects) {
            auto* r = (RECT*)data->Buffer;
            for (DWORD i = 0; i < data->rdh.nCount; i++) {
                rects[n++] = Rect::FromRECT(r[i]);
            }
        }
        free(data);
    }
    if (rgn) {
        DeleteObject(rgn);
    }
    if (n == 0) {
        rects[n++] = bounds;
    }
    return n;
}

void PaintDirtyRect(HWND hwnd, ThumbsPanel* p, HDC hdc, Rect rc, Rect dirty) {
    gThumbsPaintedArea += (i64)dirty.dx * dirty.dy;
    DoubleBuffer buffer(hwnd, dirty);
    HDC dc = buffer.GetDC();
    if (dc == buffer.hdcBuffer && (dirty.x != 0 || dirty.y != 0)) {
        // the buffer moves its drawing by a world transform, under which a
        // pen of 2 pixels is laid otherwise than on the window: moved by the
        // viewport instead, a piece looks as the whole panel painted at once
        ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
        SetGraphicsMode(dc, GM_COMPATIBLE);
        SetViewportOrgEx(dc, -dirty.x, -dirty.y, nullptr);
    }
    HBRUSH bg = CreateSolidBrush(ThemeControlBackgroundColor());
    RECT r = ToRECT(dirty);
    FillRect(dc, &r, bg);
    DeleteObject(bg);
    if (p && p->win->AsFixed() && p->thumbs.len > 0) {
        PaintThumbs(hwnd, p, dc, rc, dirty);
    }
    buffer.Flush(hdc);
}

// Only the part that changed is painted (at a page change: the old and the
// new current thumbnail, and what a scroll brought into view), each piece
// through a buffer of its own size.
void OnPaint(HWND hwnd, ThumbsPanel* p) {
    Rect rc = ClientRect(hwnd);
    PrepareThumbs(hwnd, p);
    RECT bounds{};
    GetUpdateRect(hwnd, &bounds, FALSE);
    Rect dirty[kMaxDirtyRects];
    int n = DirtyRects(hwnd, Rect::FromRECT(bounds), dirty);
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    for (int i = 0; i < n; i++) {
        Rect part = dirty[i].Intersect(rc);
        if (!part.IsEmpty()) {
            PaintDirtyRect(hwnd, p, hdc, rc, part);
        }
    }
    EndPaint(hwnd, &ps);
}

void OnVScroll(HWND hwnd, ThumbsPanel* p, WPARAM wp) {
    int clientDy = ClientRect(hwnd).dy;
    int maxPos = std::max(0, p->contentHeight - clientDy);
    int step = DpiScale(hwnd, 60);
    int pos = ScrollPos(hwnd);
    int newPos = pos;
    switch (LOWORD(wp)) {
        case SB_LINEUP: newPos = std::max(0, pos - step); break;
        case SB_LINEDOWN: newPos = pos + step; break;
        case SB_PAGEUP: newPos = std::max(0, pos - clientDy); break;
        case SB_PAGEDOWN: newPos = pos + clientDy; break;
        case SB_TOP: newPos = 0; break;
        case SB_BOTTOM: newPos = maxPos; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: {
            // the 16 bits of wParam end at 32,767; the track position does not
            SCROLLINFO si = {sizeof(si), SIF_TRACKPOS};
            GetScrollInfo(hwnd, SB_VERT, &si);
            newPos = std::max(0, si.nTrackPos);
            break;
        }
        default: return;
    }
    ScrollListTo(hwnd, std::min(newPos, maxPos));
}

void OnWheel(HWND hwnd, ThumbsPanel* p, WPARAM wp) {
    int delta = GET_WHEEL_DELTA_WPARAM(wp);
    int maxPos = std::max(0, p->contentHeight - ClientRect(hwnd).dy);
    int pos = ScrollPos(hwnd);
    ScrollListTo(hwnd, std::clamp(pos - delta * DpiScale(hwnd, 60) / 120, 0, maxPos));
}

void OnClick(HWND hwnd, ThumbsPanel* p, int y) {
    DisplayModel* dm = p->win->AsFixed();
    if (!dm || !UpdateThumbsLayout(hwnd, p)) {
        return;
    }
    ThumbsLayout l = GetLayout(hwnd);
    int stripY = y + ScrollPos(hwnd);
    for (int i = 0; i < (int)p->thumbs.len; i++) {
        ThumbEntry& e = p->thumbs[i];
        if (e.y <= stripY && stripY < e.y + e.height + l.labelHeight + l.gap) {
            // the page change outlines the new current thumbnail
            dm->GoToPage(i + 1, true);
            SetFocus(p->win->hwndFrame);
            return;
        }
    }
}

LRESULT CALLBACK WndProcThumbs(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    ThumbsPanel* p = GetPanel(hwnd);
    switch (msg) {
        case WM_PAINT:
            OnPaint(hwnd, p);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_NCPAINT:
            if (p && DrawScrollBarFromParts(hwnd, &p->scrollBarParts)) {
                return 0;
            }
            break;
        case WM_THEMECHANGED:
        case WM_DPICHANGED_AFTERPARENT:
            // the bar's parts are drawn again in the new look
            if (p) {
                FreeScrollBarParts(&p->scrollBarParts);
            }
            break;
        case WM_SIZE:
            // the list of a document just shown is sized by the first
            // paint: a long document's list would otherwise be sized inside
            // the step that puts the document into the window
            if (p && !p->inLayout && p->dm && p->dm == p->win->AsFixed()) {
                UpdateThumbsLayout(hwnd, p);
            }
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_TIMER:
            if (wp == kThumbsPageTimerId) {
                KillTimer(hwnd, kThumbsPageTimerId);
                if (p && IsWindowVisible(hwnd)) {
                    if (IsListCurrent(p)) {
                        FollowCurrentPage(hwnd, p);
                    } else {
                        // laid out anew at the next paint
                        InvalidateRect(hwnd, nullptr, FALSE);
                    }
                }
                return 0;
            }
            if (wp == kThumbsRenderTimerId && (!p || !RenderNextThumb(hwnd, p))) {
                StopRenderTimer(hwnd, p);
            }
            return 0;
        case WM_VSCROLL:
            if (p) {
                OnVScroll(hwnd, p, wp);
            }
            return 0;
        case WM_MOUSEWHEEL:
            if (p) {
                OnWheel(hwnd, p, wp);
            }
            return 0;
        case WM_LBUTTONDOWN:
            if (p) {
                OnClick(hwnd, p, GET_Y_LPARAM(lp));
            }
            return 0;
        case WM_DESTROY:
            StopRenderTimer(hwnd, p);
            KillTimer(hwnd, kThumbsPageTimerId);
            if (p) {
                ResetThumbs(p);
                FreeScrollBarParts(&p->scrollBarParts);
                if (p->win->hwndThumbs == hwnd) {
                    p->win->hwndThumbs = nullptr;
                }
                delete p;
                SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            }
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The panel still holds the thumbnails of a document the window no longer
// shows (another tab became current): they must not stay on the screen.
bool ShowsOtherDocument(MainWindow* win) {
    ThumbsPanel* p = GetPanel(win);
    return p && p->dm != win->AsFixed();
}

// A tab whose document still loads keeps the panel's room: the document
// then arrives in a page area of its final size, laid out once, and its
// first render is at the zoom it is shown at.
bool WantsPanelShown(MainWindow* win) {
    bool hasDoc = win->IsDocLoaded() || IsTabLoading(win->CurrentTab());
    return win->hwndThumbs && win->thumbsVisible && hasDoc && !win->isFullScreen && !win->InPresentation();
}

} // namespace

bool CreateThumbsPanel(MainWindow* win) {
    if (!gThumbsClassRegistered) {
        WNDCLASSEXW wcex;
        FillWndClassEx(wcex, kThumbsClassName, WndProcThumbs);
        wcex.style = CS_HREDRAW | CS_VREDRAW;
        wcex.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wcex.hbrBackground = nullptr;
        gThumbsClassRegistered = RegisterClassExW(&wcex) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }
    auto* p = new ThumbsPanel();
    p->win = win;
    HWND hwnd = CreateWindowExW(0, kThumbsClassName, nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VSCROLL, 0, 0, 0, 0,
                                win->hwndFrame, nullptr, GetInstance(), nullptr);
    if (!hwnd) {
        logf("CreateThumbsPanel: CreateWindowEx failed: %d\n", (int)GetLastError());
        delete p;
        return false;
    }
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)p);
    win->hwndThumbs = hwnd;
    return true;
}

void ThumbsPanelReset(MainWindow* win) {
    ThumbsPanel* p = GetPanel(win);
    if (!p) {
        return;
    }
    ResetThumbs(p);
    p->thumbWidth = 0;
    InvalidateRect(win->hwndThumbs, nullptr, FALSE);
}

void ToggleThumbs(MainWindow* win) {
    win->thumbsVisible = !win->thumbsVisible;
    if (win->thumbsVisible) {
        ThumbsPanelReset(win);
    }
    RelayoutWindow(win);
    if (win->hwndThumbs && IsWindowVisible(win->hwndThumbs)) {
        InvalidateRect(win->hwndThumbs, nullptr, FALSE);
    }
}

Rect LayoutThumbsPanel(MainWindow* win, Rect rc) {
    if (!win->hwndThumbs) {
        return rc;
    }
    if (!WantsPanelShown(win)) {
        ShowWindow(win->hwndThumbs, SW_HIDE);
        return rc;
    }
    int dx = std::max(std::min(DpiScale(win->hwndFrame, 190), rc.dx / 3), DpiScale(win->hwndFrame, 120));
    dx = std::min(dx, rc.dx);
    MoveWindow(win->hwndThumbs, rc.x, rc.y, dx, rc.dy, TRUE);
    ShowWindow(win->hwndThumbs, SW_SHOWNA);
    ThumbsPanelFollowDocument(win);
    return Rect(rc.x + dx, rc.y, rc.dx - dx, rc.dy);
}

bool ThumbsPanelNeedsLayout(MainWindow* win) {
    if (!win->hwndThumbs) {
        return false;
    }
    // its own style: a frame filled before its first show is hidden
    bool shown = HwndHasStyle(win->hwndThumbs, WS_VISIBLE);
    return WantsPanelShown(win) != shown;
}

void ThumbsPanelFollowDocument(MainWindow* win) {
    if (!win->hwndThumbs || !HwndHasStyle(win->hwndThumbs, WS_VISIBLE)) {
        return;
    }
    if (win->ctrl && !win->AsFixed() && HwndHasStyle(win->hwndThumbs, WS_VSCROLL)) {
        // a document of another kind (a help file) lists no pages: the
        // column shows only its background, until a list comes back
        ShowScrollBar(win->hwndThumbs, SB_VERT, FALSE);
    }
    if (!ShowsOtherDocument(win)) {
        return;
    }
    // The scroll bar gets the new list's range when the list is laid out,
    // at the panel's next paint: each range given to the bar draws it, tens
    // of milliseconds under Wine on a busy machine, and this runs in the
    // step that puts a document into its tab.
    ThumbsPanel* p = GetPanel(win);
    ResetThumbs(p);
    p->fromTop = true;
    if (!win->AsFixed()) {
        // no list comes (a document without pages to list, or one still
        // loading): the bar empties now
        UpdateThumbsScrollbar(win->hwndThumbs, p);
    }
    InvalidateRect(win->hwndThumbs, nullptr, FALSE);
}

// The outline follows after the canvas has painted the new place (a timer
// comes after every paint that waits): the page on screen first.
void ThumbsPanelPageChanged(MainWindow* win) {
    HWND hwnd = win->hwndThumbs;
    if (hwnd && IsWindowVisible(hwnd)) {
        SetTimer(hwnd, kThumbsPageTimerId, USER_TIMER_MINIMUM, nullptr);
    }
}

void ThumbsPanelFollowRotation(MainWindow* win) {
    ThumbsPanel* p = GetPanel(win);
    DisplayModel* dm = win->AsFixed();
    if (!p || !dm || p->dm != dm || p->rotation == dm->GetRotation() || !IsWindowVisible(win->hwndThumbs)) {
        return;
    }
    // laid out and rendered anew at the next paint
    InvalidateRect(win->hwndThumbs, nullptr, FALSE);
}

void ThumbsForgetController(DocController* ctrl) {
    for (MainWindow* win : gWindows) {
        ThumbsPanel* p = GetPanel(win);
        if (p && p->dm && (DocController*)p->dm == ctrl) {
            ResetThumbs(p);
            InvalidateRect(win->hwndThumbs, nullptr, FALSE);
        }
    }
}

bool GetThumbsPanelState(MainWindow* win, ThumbsPanelState* state) {
    ThumbsPanel* p = GetPanel(win);
    if (!p) {
        return false;
    }
    *state = ThumbsPanelState();
    state->count = (int)p->thumbs.len;
    state->contentHeight = p->contentHeight;
    state->scrollPos = ScrollPos(win->hwndThumbs);
    state->currentPage = p->currentPage;
    state->thumbWidth = p->thumbWidth;
    state->rendering = p->renderTimerOn || p->renderPending;
    state->renderPending = p->renderPending;
    for (ThumbEntry& e : p->thumbs) {
        if (!e.bitmap) {
            continue;
        }
        state->bitmaps++;
        if (state->firstBitmapY < 0) {
            state->firstBitmapY = e.y;
        }
        state->lastBitmapY = e.y;
        Size size = e.bitmap->GetSize();
        state->maxBitmapDy = std::max(state->maxBitmapDy, size.dy);
        state->minBitmapDx = state->bitmaps == 1 ? size.dx : std::min(state->minBitmapDx, size.dx);
        state->maxBitmapDx = std::max(state->maxBitmapDx, size.dx);
    }
    return true;
}

Rect GetThumbEntryRect(MainWindow* win, int pageNo) {
    ThumbsPanel* p = GetPanel(win);
    if (!p || pageNo < 1 || pageNo > (int)p->thumbs.len) {
        return Rect();
    }
    ThumbsLayout l = GetLayout(win->hwndThumbs);
    ThumbEntry& e = p->thumbs[pageNo - 1];
    return Rect(l.margin, e.y, l.width, e.height + l.labelHeight + l.gap);
}

i64 ThumbsPaintedArea() {
    return gThumbsPaintedArea;
}

int ThumbsScrollbarSets() {
    return gThumbsScrollbarSets;
}

bool IsThumbRendered(MainWindow* win, int pageNo) {
    ThumbsPanel* p = GetPanel(win);
    return p && pageNo >= 1 && pageNo <= (int)p->thumbs.len && p->thumbs[pageNo - 1].bitmap;
}
