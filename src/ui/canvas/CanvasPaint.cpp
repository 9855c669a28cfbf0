// Painting a fixed-page canvas. Everything goes to the off-screen buffer; the
// caller copies it to the screen only when a page counted as painted.
#include "core/GlobalPrefs.h"
#include "core/Translations.h"
#include "base/BaseUtil.h"
#include "base/Colors.h"
#include "base/Dpi.h"
#include "base/StartupSteps.h"
#include "base/FontCache.h"
#include "base/GdiHelpers.h"
#include "base/Log.h"
#include "base/RenderedBitmap.h"
#include "base/TextDrawing.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "engines/Annotation.h"
#include "view/Annotations.h"
#include "view/DisplayModel.h"
#include "view/PageAnnotationsCache.h"
#include "view/RenderCache.h"
#include "view/ViewSettings.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/CanvasPaint.h"
#include "ui/canvas/PreviewCache.h"
#include "ui/canvas/Selection.h"
#include "ui/chrome/Theme.h"
#include "ui/frame/Frame.h"
#include "ui/frame/RestOfDocument.h"
#include "ui/integration/SourceSync.h"
#include "ui/panels/Sidebar.h"

#include <objidl.h>

#include <gdiplus.h>

namespace {

constexpr COLORREF kPageBackgroundColor = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kPageTextColor = RGB(0, 0, 0);
constexpr COLORREF kLinkFrameColor = 0xFF0000;
constexpr int kLinkFrameMargin = 2;
// the out-of-date cue: a bitmap resource, else a small drawn mark
constexpr int kOutOfDateCueResId = 2010;
constexpr int kOutOfDateCueSize = 16;
constexpr int kStatusFontSize = 14;
constexpr Gdiplus::ARGB kSelectedAnnotationFrameArgb = 0xB4808080;

bool gFirstPaintLogged = false;
HBITMAP gOutOfDateCue = nullptr;

HBITMAP OutOfDateCue() {
    if (gOutOfDateCue) {
        return gOutOfDateCue;
    }
    gOutOfDateCue = (HBITMAP)LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kOutOfDateCueResId), IMAGE_BITMAP,
                                        0, 0, LR_DEFAULTCOLOR);
    if (gOutOfDateCue) {
        return gOutOfDateCue;
    }
    // a grey square with an orange dot: "this is an older bitmap"
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    gOutOfDateCue = CreateCompatibleBitmap(screen, kOutOfDateCueSize, kOutOfDateCueSize);
    HGDIOBJ prev = SelectObject(dc, gOutOfDateCue);
    FillRectWithColor(dc, Rect(0, 0, kOutOfDateCueSize, kOutOfDateCueSize), RGB(0xE0, 0xE0, 0xE0));
    FillRectWithColor(dc, Rect(4, 4, 8, 8), RGB(0xFF, 0x80, 0x00));
    SelectObject(dc, prev);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return gOutOfDateCue;
}

void DrawOutOfDateCue(MainWindow* win, HDC hdc, Rect bounds) {
    HBITMAP cue = OutOfDateCue();
    if (!cue) {
        return;
    }
    int n = DpiScale(win->hwndFrame, kOutOfDateCueSize);
    int w = std::min(bounds.dx, 2 * n);
    int h = std::min(bounds.dy, 2 * n);
    int x = bounds.x + bounds.dx - std::min((n + w) / 2, w);
    int y = bounds.y + (h - n >= -1 ? (h - n) / 2 : 0);
    HDC bmpDC = CreateCompatibleDC(hdc);
    HGDIOBJ prev = SelectObject(bmpDC, cue);
    StretchBlt(hdc, x, y, std::min(n, w), std::min(n, h), bmpDC, 0, 0, kOutOfDateCueSize, kOutOfDateCueSize,
               SRCCOPY);
    SelectObject(bmpDC, prev);
    DeleteDC(bmpDC);
}

struct PageColors {
    COLORREF text = kPageTextColor;
    COLORREF bg = kPageBackgroundColor;
};

PageColors FixedPageColors() {
    // the colours the render cache maps the pages to
    PageColors c;
    c.text = GetFixedPageUiColors(&c.bg);
    return c;
}

void GradientColorAt(const COLORREF stops[3], float p, TRIVERTEX* v) {
    if (p < 0.5f) {
        GradientVertexColor(stops[0], stops[1], 2 * p, v);
    } else {
        GradientVertexColor(stops[1], stops[2], (p - 0.5f) * 2, v);
    }
}

// The gradient spans the whole document, so scrolling moves through it.
void PaintGradient(DisplayModel* dm, HDC hdc, const COLORREF stops[3]) {
    Rect vp = dm->GetViewPort();
    Size canvas = dm->GetCanvasSize();
    // a canvas without height (nothing laid out yet) shows the first stop
    float canvasDy = canvas.dy > 0 ? (float)canvas.dy : 1.f;
    float top = vp.y / canvasDy;
    float bottom = (vp.y + vp.dy) / canvasDy;
    if (canvas.dy <= 0) {
        top = bottom = 0;
    }
    if (!IsContinuous(dm->GetDisplayMode())) {
        int n = std::max(1, dm->PageCount());
        top = (top + dm->CurrentPageNo() - 1) / n;
        bottom = (bottom + dm->CurrentPageNo() - 1) / n;
    }
    TRIVERTEX v[4] = {};
    int middle = vp.dy / 2;
    v[0].x = 0;
    v[0].y = 0;
    GradientColorAt(stops, top, &v[0]);
    v[3].x = vp.dx;
    v[3].y = vp.dy;
    GradientColorAt(stops, bottom, &v[3]);
    bool split = top < 0.5f && 0.5f < bottom;
    if (split) {
        middle = (int)((0.5f - top) / (bottom - top) * vp.dy);
        GradientVertexColor(stops[1], stops[1], 0, &v[1]);
        GradientVertexColor(stops[1], stops[1], 0, &v[2]);
    }
    v[1].x = vp.dx;
    v[1].y = middle;
    v[2].x = 0;
    v[2].y = middle;
    if (split) {
        GRADIENT_RECT rects[2] = {{0, 1}, {2, 3}};
        GradientFill(hdc, v, 4, rects, 2, GRADIENT_FILL_RECT_V);
    } else {
        GRADIENT_RECT rect = {0, 3};
        GradientFill(hdc, v, 4, &rect, 1, GRADIENT_FILL_RECT_V);
    }
}

void PaintBackground(MainWindow* win, DisplayModel* dm, HDC hdc, Rect update, PageColors* colors) {
    COLORREF stops[3];
    if (dm->GetEngine()->IsImageCollection()) {
        FillRectWithColor(hdc, update, RGB(0, 0, 0));
        colors->text = 0xFFFFFF;
        colors->bg = 0;
    } else if (win->presentation == PresentationMode::Enabled) {
        FillRectWithColor(hdc, update, RGB(0, 0, 0));
    } else if (GradientStops(stops)) {
        PaintGradient(dm, hdc, stops);
    } else {
        FillRectWithColor(hdc, update, ThemeWindowBackgroundColor());
    }
}

// Scrolling to the selected annotation changes the layout: it must not run
// inside the paint that found it out of view.
void ScrollToAnnotationTask(MainWindow* win) {
    if (!IsMainWindowValid(win)) {
        return;
    }
    WindowTab* tab = win->CurrentTab();
    DisplayModel* dm = win->AsFixed();
    Annotation* annot = tab ? tab->selectedAnnotation : nullptr;
    if (!dm || !annot || !dm->PageShown(annot->PageNo())) {
        return;
    }
    Rect r = dm->CvtToScreen(annot->PageNo(), annot->GetRect());
    dm->ShowRectOnPage(annot->PageNo(), r);
    ScheduleRepaint(win, 0);
}

void PaintLinkFrames(DisplayModel* dm, HDC hdc, Rect screen) {
    EngineBase* engine = dm->GetEngine();
    HPEN pen = CreatePen(PS_SOLID, 1, kLinkFrameColor);
    HGDIOBJ prevPen = SelectObject(hdc, pen);
    HGDIOBJ prevBrush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
    for (int pageNo = dm->PageCount(); pageNo >= 1; pageNo--) {
        if (!dm->PageVisible(pageNo)) {
            continue;
        }
        SmallArray<IPageElement*> els = engine->GetElements(pageNo);
        for (IPageElement* el : els) {
            if (el->Is(kindPageElementImage)) {
                continue;
            }
            Rect r = dm->CvtToScreen(pageNo, el->rect).Intersect(screen);
            if (!r.IsEmpty()) {
                r.Inflate(kLinkFrameMargin, kLinkFrameMargin);
                DrawRect(hdc, r);
            }
        }
    }
    SelectObject(hdc, prevBrush);
    SelectObject(hdc, prevPen);
    DeleteObject(pen);
}

struct StandIn {
    bool painted = false;
    // the page's own bitmap is still to come and nothing replaced it
    bool waiting = false;
};

// a stand-in the canvas asked for is there (or will not come)
void RepaintAfterPreview(MainWindow* win) {
    ScheduleRepaint(win, 0);
}

StandIn PaintPageStandIn(MainWindow* win, DisplayModel* dm, HDC hdc, int pageNo, PageInfo* pageInfo, Rect bounds,
                           int renderDelay, const PageColors& colors) {
    // Never waits: without a stand-in yet the page shows what it has now
    // and the canvas paints again when the stand-in arrives. A page still
    // within a short wait gets none made: a stand-in's render needs the
    // document as much as the page's own, takes about as long on a page of
    // many paths, and would hold back the page it stands in for (or the
    // page before it in the queue) by its whole length. One already made
    // is shown.
    EngineBase* engine = dm->GetEngine();
    bool slowPage = renderDelay >= kShortRenderWaitMs;
    RenderedBitmap* preview =
        slowPage ? GetPagePreview(engine, pageNo, dm->GetRotation(), MkFnCallback(RepaintAfterPreview, win))
                 : FindPagePreview(engine, pageNo, dm->GetRotation());
    if (preview) {
        PaintPagePreview(hdc, preview, pageInfo->pageOnScreen, bounds);
        return {true, false};
    }
    if (renderDelay != kRenderDelayFailed && renderDelay < kShortRenderWaitMs) {
        // a short wait: the page background only, and a look again soon
        ScheduleRepaint(win, kShortWaitRepaintDelayMs);
        return {false, true};
    }
    HFONT font = CreateSimpleFont(hdc, "MS Shell Dlg", kStatusFontSize);
    HGDIOBJ prev = SelectObject(hdc, font);
    SetTextColor(hdc, colors.text);
    const char* text = renderDelay == kRenderDelayFailed ? "Couldn't render the page" : "Please wait - rendering...";
    DrawCenteredText(hdc, bounds, GetTranslation(text), IsCurrLangRtl());
    SelectObject(hdc, prev);
    // a page that shows "please wait" has been painted: its text must reach
    // the screen, else a long render would leave the old content up
    return {true, renderDelay != kRenderDelayFailed};
}

} // namespace

void GradientVertexColor(COLORREF colorA, COLORREF colorB, float t, TRIVERTEX* vertex) {
    auto channel = [t](BYTE a, BYTE b) { return (COLOR16)((a + (b - a) * t) * 256); };
    vertex->Red = channel(GetRValue(colorA), GetRValue(colorB));
    vertex->Green = channel(GetGValue(colorA), GetGValue(colorB));
    vertex->Blue = channel(GetBValue(colorA), GetBValue(colorB));
    vertex->Alpha = 0;
}

bool GradientStops(COLORREF stops[3]) {
    SmallArray<char*>* colors = ViewSettings()->FixedPageUI.GradientColors;
    int n = colors ? (int)colors->len : 0;
    if (n == 0) {
        return false;
    }
    COLORREF c[3];
    for (int i = 0; i < 3 && i < n; i++) {
        c[i] = ParseColorOrDefault((*colors)[i], 0xFFFFFF) & 0xFFFFFF;
    }
    if (n == 1) {
        stops[0] = stops[1] = stops[2] = c[0];
    } else if (n == 2) {
        stops[0] = c[0];
        stops[2] = c[1];
        stops[1] = RGB((GetRValue(c[0]) + GetRValue(c[1])) >> 1, (GetGValue(c[0]) + GetGValue(c[1])) >> 1,
                       (GetBValue(c[0]) + GetBValue(c[1])) >> 1);
    } else {
        stops[0] = c[0];
        stops[1] = c[1];
        stops[2] = c[2];
    }
    return true;
}

void PaintSelectedAnnotation(WindowTab* tab, HDC hdc, DisplayModel* dm) {
    Annotation* annot = tab ? tab->selectedAnnotation : nullptr;
    if (!annot || !dm->PageShown(annot->PageNo())) {
        return;
    }
    Rect r = dm->CvtToScreen(annot->PageNo(), annot->GetRect());
    if (!tab->scrolledToSelectedAnnotation) {
        tab->scrolledToSelectedAnnotation = true;
        uitask::Post(MkFnCallback(ScrollToAnnotationTask, tab->win), nullptr);
    }
    r.Inflate(kSelectedAnnotationMargin, kSelectedAnnotationMargin);
    {
        // a translucent grey dotted frame, seen on any page colour
        Gdiplus::Graphics gs(hdc);
        Gdiplus::Pen pen(Gdiplus::Color(kSelectedAnnotationFrameArgb), 2);
        pen.SetDashStyle(Gdiplus::DashStyleDot);
        gs.DrawRectangle(&pen, r.x, r.y, r.dx, r.dy);
    }
    HGDIOBJ prevBrush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
    HGDIOBJ prevPen = SelectObject(hdc, GetStockObject(BLACK_PEN));
    if (IsResizeableAnnotation(annot->Type())) {
        SelectObject(hdc, GetStockObject(WHITE_BRUSH));
        int xs[3] = {r.x, r.x + r.dx / 2, r.x + r.dx};
        int ys[3] = {r.y, r.y + r.dy / 2, r.y + r.dy};
        int half = kResizeHandleSize / 2;
        for (int yi = 0; yi < 3; yi++) {
            for (int xi = 0; xi < 3; xi++) {
                if (xi == 1 && yi == 1) {
                    continue;
                }
                Rectangle(hdc, xs[xi] - half, ys[yi] - half, xs[xi] + half, ys[yi] + half);
            }
        }
    }
    SelectObject(hdc, prevPen);
    SelectObject(hdc, prevBrush);
}

CanvasPagesPaint PaintCanvasPages(MainWindow* win, HDC hdc, Rect update) {
    DisplayModel* dm = win->AsFixed();
    PageColors colors = FixedPageColors();
    PaintBackground(win, dm, hdc, update, &colors);
    bool imageCollection = dm->GetEngine()->IsImageCollection();
    Rect viewPort = dm->GetViewPort();
    Rect screen(0, 0, viewPort.dx, viewPort.dy);
    bool paintedAny = false;
    bool paintedFromBitmap = false;
    bool waiting = false;
    bool pagesDone = true;
    int nPages = dm->PageCount();
    for (int pageNo = 1; pageNo <= nPages; pageNo++) {
        PageInfo* pageInfo = dm->GetPageInfo(pageNo);
        if (!pageInfo || pageInfo->visibleRatio == 0) {
            continue;
        }
        if (ReportIf(!pageInfo->shown)) {
            continue;
        }
        Rect bounds = pageInfo->pageOnScreen.Intersect(screen);
        if (bounds.IsEmpty()) {
            continue;
        }
        if (!imageCollection) {
            FillRectWithColor(hdc, bounds, colors.bg);
        }
        bool cue = false;
        int delay = PaintPageFromCache(hdc, bounds, dm, pageNo, pageInfo, &cue);
        if (delay == 0) {
            // the real bitmap is here: a stand-in of it is no longer worth rendering
            SkipPagePreview(dm->GetEngine(), pageNo);
            // the page is loaded now: its annotations are known before a
            // later render of it keeps the engine busy under the pointer
            dm->annotationsCache->Prime(pageNo);
            if (cue) {
                DrawOutOfDateCue(win, hdc, bounds);
            }
            paintedAny = true;
            paintedFromBitmap = true;
            continue;
        }
        // a page that cannot be rendered shows its text for good
        pagesDone &= delay == kRenderDelayFailed;
        StandIn standIn = PaintPageStandIn(win, dm, hdc, pageNo, pageInfo, bounds, delay, colors);
        paintedAny |= standIn.painted;
        waiting |= standIn.waiting;
    }

    PaintSelectedAnnotation(win->CurrentTab(), hdc, dm);
    if (win->showSelection) {
        PaintSelection(win, hdc);
    }
    PaintForwardSearchMark(win, hdc);
    if (!waiting && ViewSettings()->ShowLinks) {
        PaintLinkFrames(dm, hdc, screen);
    }

    if (paintedFromBitmap || !waiting) {
        FillTocTreeAfterPagePainted(win);
    }
    if (paintedFromBitmap && !GetPropW(win->hwndFrame, kPagePaintedProp)) {
        SetPropW(win->hwndFrame, kPagePaintedProp, (HANDLE)1);
        if (!gFirstPaintLogged) {
            gFirstPaintLogged = true;
            logf("%s\n", kFirstPaintLogLine);
            EndStartupSteps();
        }
    }
    if (paintedFromBitmap) {
        ReadRestOfDocumentAfterPagePainted(win);
        // pages shown whose links are unread, when the render thread went
        // on to another document's pages before reading them
        if (gRenderCache) {
            gRenderCache->RequestElementsRead(dm);
        }
    }
    return {paintedAny, pagesDone};
}
