// Creating a frame window, laying out its children, its title, the window
// state kept in the settings and the window-wide view operations
// (fullscreen, presentation, display mode, zoom).
#include "toolkit/AppIcon.h"
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "base/BaseUtil.h"
#include "base/Dpi.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StartupSteps.h"
#include "base/StrUtil.h"
#include "base/Timing.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "toolkit/TabsCtrl.h"
#include "toolkit/WindowPosition.h"
#include "view/DisplayModel.h"
#include "view/RenderCache.h"
#include "view/ViewSettings.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/CanvasInput.h"
#include "ui/canvas/CanvasTooltip.h"
#include "ui/chrome/DocumentTabs.h"
#include "ui/chrome/WindowChrome.h"
#include "ui/commands/ShellLauncher.h"
#include "ui/annotations/EditAnnotations.h"
#include "ui/frame/Frame.h"
#include "ui/frame/RtlLayout.h"
#include "ui/canvas/Selection.h"
#include "ui/notifications/Notifications.h"
#include "ui/services/PageInfo.h"
#include "ui/thumbnails/ThumbnailsPanel.h"
#include "ui/panels/Sidebar.h"
#include "ui/menus/FrameMenuHooks.h"
#include "ui/toolbar/Toolbar.h"

#include <shellapi.h>

EXECUTION_STATE(WINAPI* gSetThreadExecutionState)(EXECUTION_STATE flags) = SetThreadExecutionState;

namespace {

// windows holding a keep-awake request; the system request is one per
// thread, so it is made for the first and ended with the last
int gKeepAwakeCount = 0;
// a new window opens this much to the right of the previous one
constexpr int kNewWindowOffsetX = 15;

void RequestKeepAwake(MainWindow* win, bool on) {
    if (win->keepAwakeRequested == on) {
        return;
    }
    win->keepAwakeRequested = on;
    gKeepAwakeCount += on ? 1 : -1;
    if (on && gKeepAwakeCount == 1) {
        gSetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
    } else if (!on && gKeepAwakeCount == 0) {
        gSetThreadExecutionState(ES_CONTINUOUS);
    }
}

// runs of whitespace become one blank; no blank at either end
void CollapseWhitespace(char* s) {
    char* dst = s;
    bool pendingBlank = false;
    for (char* src = s; *src; src++) {
        if (*src == ' ' || *src == '\t' || *src == '\r' || *src == '\n') {
            pendingBlank = dst != s;
            continue;
        }
        if (pendingBlank) {
            *dst++ = ' ';
            pendingBlank = false;
        }
        *dst++ = *src;
    }
    *dst = 0;
}

} // namespace

int ClampCrossing(int v, int lo, int hi) {
    // with crossing bounds (a very small frame) the upper one wins
    if (hi < lo) {
        lo = hi;
    }
    v = std::max(v, lo);
    v = std::min(v, hi);
    return std::max(v, 0);
}

int FrameMinTrackWidth(HWND hwndFrame, int sidebarDx) {
    return std::max(0, sidebarDx) + DpiScale(hwndFrame, kFrameMinCanvasDx);
}

bool RegisterFrameWindowClass() {
    WNDCLASSEXW wcex;
    FillWndClassEx(wcex, kFrameClassName, WndProcFrame);
    wcex.hIcon = LoadIconW(GetInstance(), MAKEINTRESOURCEW(GetAppIconId()));
    wcex.hbrBackground = nullptr;
    bool ok = RegisterClassExW(&wcex) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return ok && RegisterCanvasWindowClass();
}

// A saved place, made usable: a size too small to work in or larger than
// its monitor is replaced, a caption nobody can reach is brought back, and
// what sticks out is pulled inside (a monitor may have gone since).
static Rect FitSavedFramePos(Rect pos) {
    EnsureWindowRectVisible(pos);
    return ShiftRectToWorkArea(pos, nullptr, true);
}

// the place of a new frame: a given one fitted to its monitor, else the
// settings' one moved right of the frames already open
static Rect NewFramePos(Rect given) {
    if (!given.IsEmpty()) {
        return FitSavedFramePos(given);
    }
    GlobalPrefs* prefs = ViewSettings();
    Rect pos(prefs->WindowPos.X, prefs->WindowPos.Y, prefs->WindowPos.Dx, prefs->WindowPos.Dy);
    if (pos.IsEmpty()) {
        pos = GetDefaultWindowPos();
    } else {
        pos = FitSavedFramePos(pos);
    }
    pos.x += kNewWindowOffsetX * (int)gWindows.len;
    return pos;
}

MainWindow* CreateAndShowMainWindow() {
    return CreateAndShowMainWindowAs(true, Rect());
}

static void ShowForTheFirstTime(MainWindow* win);

// show: false for a frame that does its work unseen (printing from the
// command line) or is shown by its caller
static MainWindow* CreateMainWindowAs(bool maximized, Rect normalPos, bool show) {
    NoteStartupStep("frame: making");
    GlobalPrefs* prefs = ViewSettings();
    Rect pos = NewFramePos(normalPos);

    // made in the state it is shown in below, so that its children are
    // laid out once at that size; pos stays its restored placement
    DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | (maximized ? WS_MAXIMIZE : 0);
    HWND hwndFrame = CreateWindowExW(0, kFrameClassName, ToWStrTemp(kAppName), style, pos.x, pos.y, pos.dx, pos.dy,
                                     nullptr, nullptr, GetInstance(), nullptr);
    if (!hwndFrame) {
        logf("CreateAndShowMainWindow: CreateWindowEx failed: %d\n", (int)GetLastError());
        return nullptr;
    }
    NoteStartupStep("frame: window made");
    ReportIf(nullptr != FindMainWindowByHwnd(hwndFrame));
    auto* win = new MainWindow(hwndFrame);
    // each pane, bar and strip made below would lay the frame out again:
    // it is laid out once, when it is shown
    HoldLayout(win);
    win->layoutDue = true;
    win->hwndCanvas = CreateWindowExW(0, kCanvasClassName, nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL,
                                      0, 0, 0, 0, hwndFrame, nullptr, GetInstance(), nullptr);
    if (!win->hwndCanvas) {
        logf("CreateAndShowMainWindow: canvas not created: %d\n", (int)GetLastError());
        DestroyWindow(hwndFrame);
        delete win;
        return nullptr;
    }
    ShowScrollBar(win->hwndCanvas, SB_BOTH, FALSE);
    AskForAllGestures(win->hwndCanvas);
    NoteStartupStep("frame: canvas made");
    CreateThumbsPanel(win);
    ShowWindow(win->hwndCanvas, SW_SHOW);
    NoteStartupStep("frame: thumbnails made");
    CreateSidebar(win);
    NoteStartupStep("frame: sidebar made");
    if (HasPermission(Perm::DiskAccess)) {
        DragAcceptFiles(win->hwndCanvas, TRUE);
    }
    gWindows.Append(win);
    CreateWindowChrome(win);
    NoteStartupStep("frame: caption and tabs made");
    MenusOnFrameCreated(win);
    NoteStartupStep("frame: menus and toolbar made");
    UpdateRtlLayout(win);

    win->firstShow.windowState = prefs->WindowState;
    win->firstShow.maximized = maximized;
    win->firstShow.layoutHeld = true;
    ReportIf(win->firstShow.windowState != prefs->WindowState);
    if (show) {
        ShowForTheFirstTime(win);
    }
    return win;
}

// the frame's one layout before it is first seen; also for a frame shown
// by other means (WM_SHOWWINDOW) or never shown (printing)
void LayOutBeforeFirstShow(MainWindow* win) {
    if (!win->firstShow.layoutHeld) {
        return;
    }
    win->firstShow.layoutHeld = false;
    ReleaseLayout(win);
    win->UpdateCanvasSize();
    NoteStartupStep("frame: laid out");
}

void ShowMadeMainWindow(MainWindow* win) {
    if (!win->firstShow.pending) {
        return;
    }
    win->firstShow.pending = false;
    ShowForTheFirstTime(win);
}

static void ShowForTheFirstTime(MainWindow* win) {
    LayOutBeforeFirstShow(win);
    // Showing and painting a new frame takes the UI thread (and Wine's
    // server) about 100 ms: the pages off the screen are drawn after its
    // first paint, not beside it on a small machine's cores.
    if (gRenderCache) {
        gRenderCache->HoldOffScreenRenders();
    }
    NoteStartupStep("frame: showing");
    // The first frame is activated once it has painted: activation draws
    // the caption and the menu bar and wakes the input method's window
    // (over 10 ms under Wine), which came between the frame appearing and
    // its page. A maximized frame has no show command that leaves it
    // inactive.
    bool activateAfterPaint = !win->firstShow.maximized && gWindows.len == 1;
    int showCmd = win->firstShow.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    ShowWindow(win->hwndFrame, activateAfterPaint ? SW_SHOWNOACTIVATE : showCmd);
    NoteStartupStep("frame: shown");
    UpdateWindow(win->hwndFrame);
    NoteStartupStep("frame: painted");
    if (activateAfterPaint) {
        // active within this thread even when the system refuses the
        // foreground below (the taskbar then flashes)
        SetActiveWindow(win->hwndFrame);
    }
    // a saved full screen is shown maximized until the document enters it
    // again: showing the frame is no choice of the user's to leave it
    if (win->firstShow.windowState == 3) {
        ViewSettings()->WindowState = win->firstShow.windowState;
    }
    if (gWindows.len == 1) {
        SetForegroundWindow(win->hwndFrame);
    }
}

MainWindow* CreateAndShowMainWindowAs(bool maximized, Rect normalPos) {
    return CreateMainWindowAs(maximized, normalPos, true);
}

MainWindow* CreateMainWindowToShowLater(bool maximized, Rect normalPos) {
    MainWindow* win = CreateMainWindowAs(maximized, normalPos, false);
    if (win) {
        win->firstShow.pending = true;
    }
    return win;
}

MainWindow* CreateHiddenMainWindow() {
    MainWindow* win = CreateMainWindowAs(false, Rect(), false);
    if (win) {
        // its work (printing) may want the canvas's size all the same
        LayOutBeforeFirstShow(win);
    }
    return win;
}

void HoldLayout(MainWindow* win) {
    win->layoutHolds++;
}

void ReleaseLayout(MainWindow* win) {
    if (ReportIf(win->layoutHolds <= 0)) {
        return;
    }
    win->layoutHolds--;
    if (win->layoutHolds == 0 && win->layoutDue) {
        RelayoutWindow(win);
    }
}

void RelayoutWindow(MainWindow* win) {
    if (win->layoutHolds > 0) {
        win->layoutDue = true;
        return;
    }
    Rect rc = ClientRect(win->hwndFrame);
    if (rc.IsEmpty()) {
        return;
    }
    win->layoutDue = false;
    win->laidOutClient = rc;
    NoteStartupStep("frame: relayout");
    // the canvas takes the client area; panes and bars take their share
    // from it as they come. A child's own visible style is read, not
    // IsWindowVisible: a frame laid out before its first show is hidden.
    rc = LayoutTabStrip(win, rc);
    if (win->hwndReBar && HwndHasStyle(win->hwndReBar, WS_VISIBLE) && !win->isFullScreen && !win->InPresentation()) {
        int toolbarDy = ToolbarHeight(win);
        MoveWindow(win->hwndReBar, rc.x, rc.y, rc.dx, toolbarDy, TRUE);
        rc = Rect(rc.x, rc.y + toolbarDy, rc.dx, rc.dy - toolbarDy);
    }
    rc = LayoutThumbsPanel(win, rc);
    rc = LayoutSidebar(win, rc);
    MoveWindow(win->hwndCanvas, rc.x, rc.y, rc.dx, rc.dy, TRUE);
}

void RememberWindowState(MainWindow* win) {
    GlobalPrefs* prefs = gGlobalPrefs;
    if (!prefs || !IsWindowVisible(win->hwndFrame)) {
        return;
    }
    if (win->InPresentation()) {
        prefs->WindowState = win->windowStateBeforePresentation;
    } else if (win->isFullScreen) {
        prefs->WindowState = 3;
    } else if (IsZoomed(win->hwndFrame)) {
        prefs->WindowState = 2;
    } else if (!IsIconic(win->hwndFrame)) {
        prefs->WindowState = 1;
    }
    if (prefs->WindowState == 1 && !IsIconic(win->hwndFrame) && !win->InPresentation()) {
        Rect r = WindowRect(win->hwndFrame);
        prefs->WindowPos = SettingsRect{r.x, r.y, r.dx, r.dy};
    }
}

void WindowTab::UpdateFrameTitle(bool refreshMarker) {
    const char* name = GetTabTitle();
    Str docTitle;
    if (ctrl) {
        char* title = ctrl->GetProperty(kPropTitle);
        if (title) {
            CollapseWhitespace(title);
            if (!str::IsEmpty(title)) {
                docTitle.AppendFmt("- [%s] ", title);
            }
            str::Free(title);
        }
    }
    // a right-to-left reader starts at the other end: the program's name
    // comes first there
    char* t = nullptr;
    if (str::IsEmpty(name)) {
        // the home page names no document: the program's name alone
        t = str::Dup(kAppName);
    } else if (IsUIRightToLeft()) {
        t = str::Format("%s %s- %s", kAppName, docTitle.Get(), name);
    } else {
        t = str::Format("%s %s- %s", name, docTitle.Get(), kAppName);
    }
    if (refreshMarker && ctrl) {
        char* marked = str::Format(GetTranslation("[Changes detected; refreshing] %s"), frameTitle ? frameTitle : t);
        str::Free(t);
        t = marked;
    }
    str::ReplacePtr(&frameTitle, t);
    UpdateEditAnnotationsWindowTitle(this);
}

// the sidebar lays out the whole frame, thumbnails included: the canvas
// gets its final size once, so pages are never rendered for a size the
// panes are about to take away
void LayOutPanesForCurrentTab(MainWindow* win) {
    if (!win->AsFixed()) {
        // scroll bars are the fixed-page view's; their room goes first
        ShowScrollBar(win->hwndCanvas, SB_BOTH, FALSE);
    }
    HoldLayout(win);
    SidebarOnTabShown(win);
    if (ThumbsPanelNeedsLayout(win)) {
        RelayoutWindow(win);
    } else {
        ThumbsPanelFollowDocument(win);
    }
    // sidebar and thumbnails in one layout, one canvas resize
    ReleaseLayout(win);
}

void MainWindowUpdateBarsForCurrentTab(MainWindow* win) {
    i64 start = TimeStampNow();
    // a tooltip names an element of the document shown before
    HideCanvasTooltip(win->hwndCanvas);
    WindowTab* tab = win->CurrentTab();
    const char* title = tab && tab->frameTitle ? tab->frameTitle : kAppName;
    HwndSetText(win->hwndFrame, title);
    double titleMs = ElapsedMs(start);
    MenusOnUiForCurrentTab(win);
    logf("MainWindowUpdateBarsForCurrentTab: title %.2f ms, menus and toolbar %.2f ms\n", titleMs,
         ElapsedMs(start) - titleMs);
    if (!win->IsDocLoaded()) {
        // the home page: nothing of the document shown before stays
        ClearPageAndFindBoxes(win);
        RemoveNotificationsForGroup(win->hwndCanvas, kNotifGroupPageInfoHelper);
    }
}

void MainWindowUpdateUiForCurrentTab(MainWindow* win) {
    i64 start = TimeStampNow();
    LayOutPanesForCurrentTab(win);
    logf("MainWindowUpdateUiForCurrentTab: sidebar and thumbnails %.2f ms\n", ElapsedMs(start));
    MainWindowUpdateBarsForCurrentTab(win);
}

// how long the zoom shows after a change
constexpr int kZoomNotificationMs = 2000;

// the bars around the page: menu, rebar, tab strip and caption; in full
// screen and presentation they are all hidden, else shown as configured
static void ShowFrameBars(MainWindow* win, bool show) {
    // a strip in the caption comes and goes with the caption
    if (!win->tabsInTitlebar && win->tabsCtrl && win->tabsCtrl->hwnd) {
        ShowWindow(win->tabsCtrl->hwnd, show && win->tabsVisible ? SW_SHOW : SW_HIDE);
    }
    if (win->hwndCaption) {
        ShowWindow(win->hwndCaption, show && win->tabsInTitlebar ? SW_SHOW : SW_HIDE);
    }
    if (!show) {
        SetMenu(win->hwndFrame, nullptr);
        if (win->hwndReBar) {
            ShowWindow(win->hwndReBar, SW_HIDE);
        }
        return;
    }
    if (win->menu && !win->isMenuHidden) {
        SetMenu(win->hwndFrame, win->menu);
    }
    if (win->hwndReBar) {
        ShowWindow(win->hwndReBar, ViewSettings()->ShowToolbar ? SW_SHOW : SW_HIDE);
    }
}

// the presentation's own state: the controller shows pages alone, the
// sidebar is hidden (the favorites setting is the user's and stays)
static void StartPresentation(MainWindow* win) {
    win->presentation = PresentationMode::Enabled;
    // the warnings about the settings wait for the presentation's end
    RelayoutNotifications(win->hwndCanvas);
    win->dragPrevPos = Point(-2, -3);
    GlobalPrefs* prefs = ViewSettings();
    if (win->tocVisible || prefs->ShowFavorites) {
        bool showFavorites = prefs->ShowFavorites;
        SetSidebarVisibility(win, false, false);
        prefs->ShowFavorites = showFavorites;
    }
}

static void EndPresentation(MainWindow* win) {
    win->presentation = PresentationMode::Disabled;
    RelayoutNotifications(win->hwndCanvas);
    if (win->ctrl) {
        win->ctrl->SetPresentationMode(false);
    }
    KillTimer(win->hwndCanvas, kHideCursorTimerId);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    for (WindowTab* tab : win->tabs) {
        tab->showTocPresentation = false;
    }
}

static void ShowSidebarOfCurrentTab(MainWindow* win) {
    WindowTab* tab = win->CurrentTab();
    bool showToc = tab && tab->ctrl && tab->showToc;
    SetSidebarVisibility(win, showToc, ViewSettings()->ShowFavorites);
}

// The frame changed its style, size and bars, maybe twice in a row (out of
// one mode into another) with no paint between: the parts that kept their
// place still hold what was drawn before, or nothing. All is drawn anew,
// now.
static void DrawNewFrameState(MainWindow* win) {
    win->RedrawEverySurface();
}

// the frame over its monitor; false when nothing changed
static bool CoverMonitor(MainWindow* win, bool presentation) {
    if (!HasPermission(Perm::FullscreenAccess) || IsPluginMode() || !IsWindowVisible(win->hwndFrame)) {
        return false;
    }
    if (presentation ? win->InPresentation() : win->isFullScreen) {
        return false;
    }
    ReportIf(presentation ? win->isFullScreen : win->InPresentation());
    // a presentation that takes over a full screen keeps the frame saved
    // when the full screen began: its end brings back that frame
    bool fromFullScreen = presentation && win->isFullScreen;
    if (presentation) {
        if (ReportIf(!win->ctrl)) {
            return false;
        }
        win->windowStateBeforePresentation = IsZoomed(win->hwndFrame) ? 2 : 1;
        win->isFullScreen = false;
        StartPresentation(win);
    } else {
        win->isFullScreen = true;
    }
    LONG style = GetWindowLongW(win->hwndFrame, GWL_STYLE);
    if (!fromFullScreen) {
        win->nonFullScreenWindowStyle = style;
        win->nonFullScreenFrameRect = WindowRect(win->hwndFrame);
    }
    style = (style & ~(WS_CAPTION | WS_THICKFRAME)) | WS_MAXIMIZE;
    SetWindowLongW(win->hwndFrame, GWL_STYLE, style);
    ShowFrameBars(win, false);
    Rect r = GetFullscreenRect(win->hwndFrame);
    SetWindowPos(win->hwndFrame, nullptr, r.x, r.y, r.dx, r.dy, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOACTIVATE);
    // the same rectangle sends no WM_SIZE: the canvas takes the bars' room
    RelayoutWindow(win);
    if (presentation) {
        win->ctrl->SetPresentationMode(true);
    }
    SetFocus(win->hwndFrame);
    if (ViewSettings()->PreventSleepInFullscreen) {
        RequestKeepAwake(win, true);
    }
    return true;
}

// the frame as it was before; false when it was not in either mode
static bool UncoverMonitor(MainWindow* win) {
    if (!win->isFullScreen && !win->InPresentation()) {
        return false;
    }
    RequestKeepAwake(win, false);
    if (win->InPresentation()) {
        EndPresentation(win);
    }
    win->isFullScreen = false;
    ShowSidebarOfCurrentTab(win);
    ShowFrameBars(win, true);
    Rect before = ClientRect(win->hwndFrame);
    SetWindowLongW(win->hwndFrame, GWL_STYLE, win->nonFullScreenWindowStyle);
    Rect r = win->nonFullScreenFrameRect;
    SetWindowPos(win->hwndFrame, nullptr, r.x, r.y, r.dx, r.dy, SWP_FRAMECHANGED | SWP_NOZORDER);
    if (ClientRect(win->hwndFrame) == before) {
        RelayoutWindow(win);
    }
    return true;
}

void EnterFullScreen(MainWindow* win, bool presentation) {
    if (CoverMonitor(win, presentation)) {
        DrawNewFrameState(win);
    }
}

void ExitFullScreen(MainWindow* win) {
    if (UncoverMonitor(win)) {
        DrawNewFrameState(win);
    }
}

void ToggleFullScreen(MainWindow* win, bool presentation) {
    bool enter = presentation ? !win->InPresentation() : !win->isFullScreen;
    // the mode the window is in ends first: a presentation asked for in
    // full screen starts from the frame as it was before the full screen;
    // out of one mode straight into the other, drawn once, in the new one
    bool changed = false;
    if (win->isFullScreen || win->InPresentation()) {
        changed = UncoverMonitor(win);
    } else {
        RememberWindowState(win);
    }
    if (enter && (!presentation || win->ctrl)) {
        changed |= CoverMonitor(win, presentation);
    }
    if (changed) {
        DrawNewFrameState(win);
    }
}

bool SwitchToDisplayMode(MainWindow* win, DisplayMode mode, bool keepContinuous) {
    if (!win->IsDocLoaded()) {
        return false;
    }
    win->ctrl->SetDisplayMode(mode, keepContinuous);
    return true;
}

// The point a zoom keeps in place: the middle of a shown selection (pulled
// towards the canvas centre), else the canvas centre; false when neither
// lies on a shown page.
static bool FindSmartZoomFixPoint(MainWindow* win, Point* fixPt) {
    DisplayModel* dm = win->AsFixed();
    if (!dm) {
        return false;
    }
    Rect canvas = ClientRect(win->hwndCanvas);
    Point pt;
    WindowTab* tab = win->CurrentTab();
    if (win->showSelection && tab && tab->selectionOnPage) {
        Rect sel;
        for (SelectionOnPage& part : *tab->selectionOnPage) {
            sel = sel.Union(part.GetRect(dm));
        }
        if (!sel.IsEmpty()) {
            pt.x = std::clamp(2 * sel.x + sel.dx - canvas.dx / 2, sel.x, sel.x + sel.dx);
            pt.y = std::clamp(2 * sel.y + sel.dy - canvas.dy / 2, sel.y, sel.y + sel.dy);
        }
    }
    if ((pt.x == 0 && pt.y == 0) || dm->GetPageNoByPoint(pt) <= 0) {
        pt = Point(canvas.dx / 2, canvas.dy / 2);
        if (dm->GetPageNoByPoint(pt) <= 0) {
            return false;
        }
    }
    *fixPt = pt;
    return true;
}

bool SmartZoom(MainWindow* win, float zoom, Point* fixPt, bool smart) {
    if (!win->IsDocLoaded()) {
        return false;
    }
    Point pt;
    if (smart && FindSmartZoomFixPoint(win, &pt)) {
        fixPt = &pt;
    }
    if (zoom < 0) {
        fixPt = nullptr;
    }
    win->ctrl->SetZoomVirtual(zoom, fixPt);
    UpdateToolbarFitButtons(win);
    // the page information already says the zoom
    if (!GetNotificationForGroup(win->hwndCanvas, kNotifGroupPageInfoHelper)) {
        NotificationCreateArgs args;
        args.hwndParent = win->hwndCanvas;
        args.groupId = kNotifGroupZoom;
        args.timeoutMs = kZoomNotificationMs;
        args.msg = ZoomNotificationText(zoom);
        ShowNotification(args);
    }
    return true;
}

void MainWindowRerender(MainWindow* win, bool canvasOnly) {
    DisplayModel* dm = win->AsFixed();
    if (!dm) {
        return;
    }
    AbortPageRendering(dm);
    KeepPageBitmapsFor(dm, dm);
    if (canvasOnly) {
        win->RedrawCanvasAndFrame();
    } else {
        win->RedrawAll(true);
    }
}
