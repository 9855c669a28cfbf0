// How a document controller reports to its window. One handler per window,
// shared by the controllers of all its tabs. Repaint and RenderThumbnail may
// be called from the render thread: they only post or queue.
#include "core/Translations.h"
#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "base/Url.h"
#include "toolkit/TreeViewCtrl.h"
#include "view/DisplayModel.h"
#include "view/ViewSettings.h"
#include "ui/canvas/Canvas.h"
#include "ui/frame/ControllerCallbackHandler.h"
#include "ui/frame/Frame.h"
#include "ui/thumbnails/ThumbnailsPanel.h"
#include "ui/panels/Sidebar.h"
#include "ui/services/DocumentWork.h"
#include "ui/services/PageInfo.h"
#include "ui/services/SaveRename.h"
#include "ui/toolbar/Toolbar.h"
#include "ui/commands/LinkHandler.h"

// SCROLLINFO mask: range, page and position; a bar that cannot scroll is
// disabled rather than hidden
constexpr UINT kScrollInfoMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;

ControllerCallbackHandler::ControllerCallbackHandler(MainWindow* win) : win(win) {
}

// After a scroll the canvas's paint of the new place reaches the screen when
// the UI thread next waits for input: the page box, the toolbar and the
// panes, updated before that, would hold the page back (each of their paints
// comes first). They follow on a canvas timer that the canvas's next paint
// starts again. Other changes (a jump, a tab switch) update them at once.
void ControllerCallbackHandler::PageNoChanged(DocController* ctrl, int pageNo) {
    if (ctrl != win->ctrl) {
        return;
    }
    if (ReportIf(!win->ctrl || win->ctrl->PageCount() <= 0)) {
        return;
    }
    if (chromeCtrl != ctrl) {
        chromeBoxPage = -1;
        chromePageMoved = false;
    }
    chromeCtrl = ctrl;
    if (pageNo != -1) {
        chromeBoxPage = pageNo;
    }
    if (pageNo != win->currPageNo) {
        win->currPageNo = pageNo;
        chromePageMoved = true;
    }
    chromePending = true;
    chromeAwaitsPaint = true;
    chromeChangedAt = GetTickCount();
    // a document without a fixed-page canvas paints elsewhere: nothing to wait for
    bool waits = chromeFollowsCanvas && win->AsFixed() &&
                 SetTimer(win->hwndCanvas, kPageChromeTimerId, USER_TIMER_MINIMUM, nullptr);
    if (!waits) {
        ApplyPageChrome();
    }
}

void ControllerCallbackHandler::FollowCanvasWithPageChrome(bool follow) {
    chromeFollowsCanvas = follow;
}

// The page box and the panes take the UI thread for tens of milliseconds
// under Wine, beside a render on the other core: painted while the pages of
// the new place still render, they held back the paint of the page that
// arrived meanwhile and slowed the render. They wait for a paint with every
// page drawn, within a bound. Only the first such paint restarts the wait:
// renders arriving one after another must not hold the page box back for
// ever.
void ControllerCallbackHandler::PageChromeAfterCanvasPaint(bool pagesDone) {
    if (!chromePending || !chromeAwaitsPaint) {
        return;
    }
    DWORD waited = GetTickCount() - chromeChangedAt;
    if (!pagesDone && waited < kChromeWaitsForPagesMs) {
        SetTimer(win->hwndCanvas, kPageChromeTimerId, kChromeWaitsForPagesMs - waited, nullptr);
        return;
    }
    chromeAwaitsPaint = false;
    SetTimer(win->hwndCanvas, kPageChromeTimerId, USER_TIMER_MINIMUM, nullptr);
}

void ControllerCallbackHandler::ApplyPageChrome() {
    if (win->hwndCanvas) {
        KillTimer(win->hwndCanvas, kPageChromeTimerId);
    }
    if (!chromePending) {
        return;
    }
    chromePending = false;
    chromeAwaitsPaint = false;
    int boxPage = chromeBoxPage;
    bool moved = chromePageMoved;
    chromeBoxPage = -1;
    chromePageMoved = false;
    if (chromeCtrl != win->ctrl || !win->ctrl) {
        return;
    }
    // a rotation keeps the page but turns every thumbnail
    ThumbsPanelFollowRotation(win);
    if (boxPage != -1) {
        ShowPageInPageBox(win, boxPage);
        ToolbarUpdateStateForWindow(win, false);
        if (win->ctrl->HasPageLabels()) {
            // the count text shows the current page's number beside the labels
            UpdateToolbarPageText(win, win->ctrl->PageCount(), true);
        }
    }
    if (moved) {
        ThumbsPanelPageChanged(win);
        SidebarOnPageChanged(win, win->currPageNo);
        RefreshPageInfoHelper(win, win->currPageNo);
        // The panes show the new page now: left to their own paints, they
        // came after every paint of the canvas, and the window went on
        // changing after its pages were sharp.
        HWND panes[] = {win->tocVisible && win->tocTreeView ? win->tocTreeView->hwnd : nullptr, win->hwndThumbs};
        for (HWND pane : panes) {
            if (pane && IsWindowVisible(pane)) {
                UpdateWindow(pane);
            }
        }
    }
}

void ControllerCallbackHandler::UpdatePageInfoHelper(DocController* ctrl, float) {
    if (ctrl == win->ctrl) {
        RefreshPageInfoHelper(win, win->currPageNo);
    }
}

void ControllerCallbackHandler::GotoLink(IPageDestination* dest) {
    if (win->linkHandler) {
        win->linkHandler->GotoLink(dest);
    }
}

// the model moved or changed: its new place goes to the screen before the
// render thread draws pages off it
void ControllerCallbackHandler::Repaint() {
    if (gRenderCache) {
        gRenderCache->HoldOffScreenRenders();
    }
    ScheduleRepaint(win, 0);
}

void ControllerCallbackHandler::UpdateScrollbars(Size canvas) {
    DisplayModel* dm = win->AsFixed();
    if (ReportIf(!dm)) {
        return;
    }
    // a jump the canvas leads draws the bars after its first paint
    UpdateCanvasScrollbars(win, canvas, !chromeFollowsCanvas);
}

void ControllerCallbackHandler::RequestRendering(int pageNo) {
    DisplayModel* dm = win->AsFixed();
    if (ReportIf(!dm)) {
        return;
    }
    if (dm->PageVisibleNearby(pageNo)) {
        // the model asks for its pages as it moves, before it repaints
        if (gRenderCache) {
            gRenderCache->HoldOffScreenRenders();
        }
        RequestPageRendering(dm, pageNo);
    }
}

void ControllerCallbackHandler::CleanUp(DisplayModel* dm) {
    if (CancelPageRendering(dm)) {
        FreePageBitmaps(dm);
    }
}

// the top of page 1 in the proportions of size; the bitmap reaches
// onRendered on the render thread
void ControllerCallbackHandler::RenderThumbnail(DisplayModel* dm, Size size, OnBitmapRendered* onRendered) {
    EngineBase* engine = dm ? dm->GetEngine() : nullptr;
    RectF box = engine ? engine->PageMediabox(1) : RectF();
    if (box.IsEmpty() || !gRenderCache || size.dx <= 0) {
        onRendered->Call(nullptr);
        return;
    }
    RectF onScreen = engine->Transform(box, 1, 1.0f, 0);
    float zoom = (float)size.dx / onScreen.dx;
    if (onScreen.dy > (float)size.dy / zoom) {
        onScreen.dy = (float)size.dy / zoom;
    }
    RectF pageRect = engine->Transform(onScreen, 1, 1.0f, 0, true);
    gRenderCache->RenderWithCallback(dm, 1, 0, zoom, pageRect, onRendered);
}

void ControllerCallbackHandler::FocusFrame(bool always) {
    if (!always && FindMainWindowByHwnd(GetFocus())) {
        return;
    }
    SetFocus(win->hwndFrame);
}

void ControllerCallbackHandler::SaveDownload(const char* url, ByteSlice data) {
    // the name comes from the document: MakeSafeSuggestedFileName bounds it
    SaveDataToFileWithDialog(win->hwndFrame, url::GetFileNameTemp(url), data);
}

namespace {

const char* kContentBoxesWork = "content boxes";

// The content boxes a fit-content layout went without, read once the
// document is free; the zoom is then fitted to them.
class ContentBoxesWork : public DocumentWork {
  public:
    DisplayModel* dm;
    bool read = false;
    explicit ContentBoxesWork(DisplayModel* dm) : dm(dm) {
    }
    void Run(MainWindow*, DocController* ctrl) override {
        // the window may show another document of the tab by now
        read = ctrl->AsFixed() == dm && dm->ReadWantedContentBoxes();
    }
    // laying out renders the pages again, which is not done while the
    // document is held
    void AfterRun(MainWindow* win) override {
        if (read && win->ctrl == dm && dm->GetZoomVirtual(false) == kZoomFitContent) {
            dm->SetZoomVirtual(kZoomFitContent, nullptr);
        }
    }
};

} // namespace

void ControllerCallbackHandler::ContentBoxesWanted(DisplayModel* dm) {
    // the waiting work reads every box wanted since it was asked for
    if (!IsDocumentWorkWaiting(win, kContentBoxesWork)) {
        RunOnceDocumentFree(win, kContentBoxesWork, new ContentBoxesWork(dm));
    }
}

// --- scroll bars

// A bar's range and position, and whether it shows. Drawing a bar is slow
// under Wine (tens of milliseconds on a busy machine): a bar that comes gets
// its new range first and is drawn once, as it shows, with that range; a
// hidden bar is not drawn at all.
static void SetCanvasScrollBar(HWND hwnd, int bar, SCROLLINFO* si, bool show, bool draw) {
    bool shown = HwndHasStyle(hwnd, bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL);
    SetScrollInfo(hwnd, bar, si, shown && show && draw);
    ShowScrollBar(hwnd, bar, show);
}

void UpdateCanvasScrollbars(MainWindow* win, Size canvas, bool draw) {
    DisplayModel* dm = win->AsFixed();
    if (!dm) {
        return;
    }
    GlobalPrefs* prefs = ViewSettings();
    bool hide = prefs->FixedPageUI.HideScrollbars;
    Rect viewPort = dm->GetViewPort();
    HWND hwnd = win->hwndCanvas;

    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = kScrollInfoMask;
    if (viewPort.dx >= canvas.dx) {
        si.nPos = 0;
        si.nMax = 99;
        si.nPage = 100;
    } else {
        si.nPos = viewPort.x;
        si.nMax = canvas.dx - 1;
        si.nPage = viewPort.dx;
    }
    SetCanvasScrollBar(hwnd, SB_HORZ, &si, !hide && viewPort.dx < canvas.dx, draw);

    bool showV;
    if (prefs->ScrollbarInSinglePage && dm->GetDisplayMode() == DisplayMode::SinglePage) {
        si.nPos = dm->CurrentPageNo() - 1;
        si.nMax = dm->PageCount() - 1;
        si.nPage = 1;
        showV = !hide;
    } else if (viewPort.dy >= canvas.dy) {
        si.nPos = 0;
        si.nMax = 99;
        si.nPage = 100;
        showV = false;
    } else {
        si.nPos = viewPort.y;
        si.nMax = canvas.dy - 1;
        si.nPage = viewPort.dy;
        if (dm->GetZoomVirtual(false) != kZoomFitPage) {
            // one scroll page moves a little less than one screen
            si.nPage = (UINT)(viewPort.dy * 0.95);
            si.nMax -= viewPort.dy - (int)si.nPage;
        }
        showV = !hide;
    }
    SetCanvasScrollBar(hwnd, SB_VERT, &si, showV, draw);
    if (!draw) {
        win->canvasScrollBarsUndrawn = true;
    } else {
        ForgetDrawnScrollBars(win);
    }
}
