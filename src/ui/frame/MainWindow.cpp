// The frame and tab records: construction, teardown and the accessors the
// rest of the window side uses.
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "base/BaseUtil.h"
#include "base/DoubleBuffer.h"
#include "base/FileWatcher.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/File.h"
#include "base/WindowPlacement.h"
#include "view/DisplayModel.h"
#include "view/ViewSettings.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/CanvasTooltip.h"
#include "toolkit/ScrollBarParts.h"
#include "ui/chrome/DocumentTabs.h"
#include "ui/canvas/Selection.h"
#include "ui/find/Find.h"
#include "ui/frame/Frame.h"
#include "ui/home/StaticLinks.h"
#include "ui/notifications/Notifications.h"
#include "ui/panels/Sidebar.h"
#include "ui/commands/LinkHandler.h"
#include "ui/commands/ShellLauncher.h"

#include <commdlg.h>

SmallArray<MainWindow*> gWindows;
StressTestHooks gStressTestHooks;

// --- WindowTab

WindowTab::WindowTab(MainWindow* win) : win(win) {
}

WindowTab::~WindowTab() {
    logf("~WindowTab: 0x%p, dm: 0x%p\n", (void*)this, (void*)ctrl);
    // a tab closed while its document loads cancels the load
    ForgetTabLoad(this);
    // what was said about its document goes with it
    RemoveNotificationsForTab(this);
    // the editor holds the controller's annotations
    CloseEditAnnotsWindow(this);
    FileWatcherUnsubscribe(watcher);
    watcher = nullptr;
    DeleteSelectionOnPage(selectionOnPage);
    selectionOnPage = nullptr;
    DeleteController(ctrl);
    ctrl = nullptr;
    gLastCreatedCtrl = nullptr;
    str::Free(filePath);
    str::Free(frameTitle);
}

void WindowTab::SetDocumentPath(const char* path) {
    type = Type::Document;
    str::ReplaceWithCopy(&filePath, path);
}

bool WindowTab::IsDocLoaded() const {
    return ctrl != nullptr;
}

DisplayModel* WindowTab::AsFixed() const {
    return ctrl ? ctrl->AsFixed() : nullptr;
}

ChmModel* WindowTab::AsChm() const {
    return ctrl ? ctrl->AsChm() : nullptr;
}

EngineBase* WindowTab::GetEngine() const {
    DisplayModel* dm = AsFixed();
    return dm ? dm->GetEngine() : nullptr;
}

Kind WindowTab::GetEngineKind() const {
    EngineBase* engine = GetEngine();
    return engine ? engine->kind : nullptr;
}

const char* WindowTab::GetTabTitle() const {
    if (!filePath) {
        return "";
    }
    if (ViewSettings()->FullPathInTitle) {
        return filePath;
    }
    return path::GetBaseNameNoFree(filePath);
}

void WindowTab::MoveDocBy(int dx, int dy) {
    DisplayModel* dm = AsFixed();
    if (ReportIf(!dm)) {
        return;
    }
    if (ReportIf(win->linkOnLastButtonDown)) {
        return;
    }
    if (dx != 0) {
        dm->ScrollXBy(dx);
    }
    if (dy != 0) {
        dm->ScrollYBy(dy, false);
    }
}

void WindowTab::ToggleZoom() {
    if (ReportIf(!ctrl)) {
        return;
    }
    float zoom = ctrl->GetZoomVirtual(false);
    if (zoom == kZoomFitPage) {
        ctrl->SetZoomVirtual(kZoomFitWidth, nullptr);
    } else if (zoom == kZoomFitWidth) {
        ctrl->SetZoomVirtual(kZoomFitContent, nullptr);
    } else {
        ctrl->SetZoomVirtual(kZoomFitPage, nullptr);
    }
}

bool IsAboutTab(WindowTab* tab) {
    ReportIf(tab && tab->type == WindowTab::Type::None);
    return tab && tab->type == WindowTab::Type::About;
}

int DocumentTabCount(MainWindow* win) {
    int n = 0;
    for (WindowTab* tab : win->tabs) {
        n += IsAboutTab(tab) ? 0 : 1;
    }
    return n;
}

// --- MainWindow

MainWindow::MainWindow(HWND hwnd) : hwndFrame(hwnd) {
    linkHandler = new LinkHandler(this);
}

MainWindow::~MainWindow() {
    // the loads into this window end unseen; none reaches it once it is gone
    ForgetLoadsOfWindow(this);
    // a stress test still running in the window ends with it
    if (stressTest && gStressTestHooks.destroy) {
        gStressTestHooks.destroy(stressTest);
    }
    stressTest = nullptr;
    delete linkHandler;
    ReportIf(TabCount() > 0);
    ReportIf(linkOnLastButtonDown);
    // tabs still here were not closed through CloseWindow; free them anyway
    for (WindowTab* tab : tabs) {
        delete tab;
    }
    tabs.Reset();
    DeleteWindowChrome(this);
    delete buffer;
    FreeScrollBarParts(&scrollBarParts);
    delete cbHandler;
    DeleteObject(brMovePattern);
    DeleteObject(bmpMovePattern);
    DeleteSidebar(this);
    DeleteStaticLinks(staticLinks);
    str::Free(urlOnLastButtonDown);
}

int MainWindow::TabCount() const {
    return (int)tabs.len;
}

WindowTab* MainWindow::GetTab(int idx) const {
    if (idx < 0 || idx >= TabCount()) {
        return nullptr;
    }
    return tabs[idx];
}

int MainWindow::GetTabIdx(WindowTab* tab) const {
    for (int i = 0; i < TabCount(); i++) {
        if (tabs[i] == tab) {
            return i;
        }
    }
    return -1;
}

WindowTab* MainWindow::CurrentTab() const {
    if (currentTab) {
        return currentTab;
    }
    return GetTab(selectedTabIdx);
}

bool MainWindow::IsCurrentTabAbout() const {
    WindowTab* tab = CurrentTab();
    return !tab || IsAboutTab(tab);
}

bool MainWindow::IsDocLoaded() const {
    bool isLoaded = ctrl != nullptr;
    WindowTab* tab = CurrentTab();
    bool isTabLoaded = tab && tab->ctrl;
    if (isLoaded != isTabLoaded) {
        logf("MainWindow::IsDocLoaded(): isLoaded: %d, isTabLoaded: %d\n", isLoaded, isTabLoaded);
        // only a plug-in's window may show a controller of no tab
        ReportIfCond(!IsPluginMode(), "!gPluginMode", true);
    }
    return isLoaded;
}

DisplayModel* MainWindow::AsFixed() const {
    return ctrl ? ctrl->AsFixed() : nullptr;
}

ChmModel* MainWindow::AsChm() const {
    return ctrl ? ctrl->AsChm() : nullptr;
}

bool MainWindow::IsNotEmpty() const {
    if (TabCount() == 0) {
        return true;
    }
    for (WindowTab* tab : tabs) {
        if (!IsAboutTab(tab)) {
            return true;
        }
    }
    return false;
}

bool MainWindow::InPresentation() const {
    return presentation != PresentationMode::Disabled;
}

bool MainWindow::IsRightDragging() const {
    return mouseAction == MouseAction::Dragging && dragRightClick;
}

Size MainWindow::GetViewPortSize() const {
    Rect rc = ClientRect(hwndCanvas);
    Size size = rc.Size();
    DWORD style = (DWORD)GetWindowLongW(hwndCanvas, GWL_STYLE);
    ReportIf((style & (WS_VSCROLL | WS_HSCROLL)) && !AsFixed());
    if (style & WS_VSCROLL) {
        size.dx += GetSystemMetrics(SM_CXVSCROLL);
    }
    if (style & WS_HSCROLL) {
        size.dy += GetSystemMetrics(SM_CYHSCROLL);
    }
    return size;
}

void MainWindow::UpdateCanvasSize() {
    Rect rc = ClientRect(hwndCanvas);
    if (buffer && rc == canvasRc) {
        return;
    }
    canvasRc = rc;
    delete buffer;
    buffer = new DoubleBuffer(hwndCanvas, rc);
    // A scroll bar that comes or goes changes the client area but not the
    // viewport, whose layout already made room for it: a long document is
    // not laid out again for it.
    DisplayModel* dm = AsFixed();
    Size viewPort = GetViewPortSize();
    bool sameViewPort = dm && dm->viewPortSize == viewPort && dm->zoomReal != kInvalidZoom;
    if (IsDocLoaded() && ctrl != ctrlAwaitingLayout && !sameViewPort) {
        ctrl->SetViewPortSize(viewPort);
    }
    if (WindowTab* tab = CurrentTab()) {
        tab->canvasRc = rc;
    }
    // a right-to-left stack hangs from the right edge, which just moved
    RelayoutNotifications(hwndCanvas);
}

void MainWindow::RedrawAll(bool update) {
    // the frame and every window inside it (the canvas erases nothing)
    UINT flags = RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | (update ? RDW_UPDATENOW : 0);
    RedrawWindow(hwndFrame, nullptr, nullptr, flags);
}

void MainWindow::RedrawEverySurface() {
    // the frame clips its children: each of them is asked too, the
    // non-client parts as well
    RedrawWindow(hwndFrame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void MainWindow::RedrawCanvasAndFrame() {
    InvalidateRect(hwndCanvas, nullptr, FALSE);
    RedrawWindow(hwndCanvas, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

// the first top-level window, in the system's window order, that the frame
// owns and that has a dialog frame (a dialog box, also one just made and not
// shown yet), or null
static HWND FindOwnedDialogFrame(HWND hwndFrame) {
    for (HWND hwnd = GetTopWindow(nullptr); hwnd; hwnd = GetWindow(hwnd, GW_HWNDNEXT)) {
        bool dlgFrame = (GetWindowLongW(hwnd, GWL_STYLE) & WS_DLGFRAME) != 0;
        if (dlgFrame && GetWindow(hwnd, GW_OWNER) == hwndFrame) {
            return hwnd;
        }
    }
    return nullptr;
}

void MainWindow::Focus() {
    if (IsIconic(hwndFrame)) {
        ShowWindow(hwndFrame, SW_RESTORE);
    }
    SetForegroundWindow(hwndFrame);
    // a window the frame owns keeps the keyboard: a dialog open over the
    // frame (which it disables, so that the frame would take no key) or the
    // annotation editor beside it
    HWND dialog = FindOwnedDialogFrame(hwndFrame);
    SetFocus(dialog ? dialog : hwndFrame);
}

void MainWindow::ToggleZoom() {
    if (WindowTab* tab = CurrentTab()) {
        tab->ToggleZoom();
    }
}

void MainWindow::MoveDocBy(int dx, int dy) {
    WindowTab* tab = CurrentTab();
    if (ReportIf(!tab)) {
        return;
    }
    tab->MoveDocBy(dx, dy);
}

static bool IsBlankScreen(PresentationMode mode) {
    return mode == PresentationMode::BlackScreen || mode == PresentationMode::WhiteScreen;
}

void MainWindow::SetPresentationMode(PresentationMode mode) {
    bool wasBlank = IsBlankScreen(presentation);
    presentation = mode;
    bool blank = IsBlankScreen(mode);
    if (blank) {
        // the document is hidden, and what a tooltip says of it too
        HideCanvasTooltip(hwndCanvas);
    }
    if (blank && !wasBlank) {
        // the blank screen covers the whole frame: the panes shown in the
        // presentation (their titles tell of the document) go meanwhile
        tocBeforeBlankScreen = tocVisible;
        favoritesBeforeBlankScreen = IsFavoritesPaneShown(this);
        SetSidebarVisibility(this, false, false);
    } else if (!blank && wasBlank && (tocBeforeBlankScreen || favoritesBeforeBlankScreen)) {
        bool showFavorites = gGlobalPrefs ? gGlobalPrefs->ShowFavorites : false;
        SetSidebarVisibility(this, tocBeforeBlankScreen, favoritesBeforeBlankScreen);
        if (gGlobalPrefs) {
            gGlobalPrefs->ShowFavorites = showFavorites;
        }
    }
    // a black or white screen shows no notification
    RelayoutNotifications(hwndCanvas);
    RedrawAll(false);
}

void MainWindow::ClearMouseState() {
    linkOnLastButtonDown = nullptr;
    annotationOnLastButtonDown = nullptr;
}

// --- lookups

MainWindow* FindMainWindowByHwnd(HWND hwnd) {
    if (!hwnd || !IsWindow(hwnd)) {
        return nullptr;
    }
    for (MainWindow* win : gWindows) {
        if (win->hwndFrame == hwnd || IsChild(win->hwndFrame, hwnd)) {
            return win;
        }
    }
    return nullptr;
}

MainWindow* FindMainWindowByTab(WindowTab* tab) {
    for (MainWindow* win : gWindows) {
        if (win->GetTabIdx(tab) >= 0) {
            return win;
        }
    }
    return nullptr;
}

bool IsMainWindowValid(MainWindow* win) {
    for (MainWindow* w : gWindows) {
        if (w == win) {
            return true;
        }
    }
    return false;
}

bool IsMainWindowNotClosing(HWND hwnd) {
    MainWindow* win = FindMainWindowByHwnd(hwnd);
    return win && !win->isBeingClosed;
}

HWND GetFirstWindowCanvas() {
    return gWindows.len > 0 ? gWindows[0]->hwndCanvas : nullptr;
}

void DeleteMainWindow(MainWindow* win) {
    int idx = -1;
    for (size_t i = 0; i < gWindows.len; i++) {
        if (gWindows[i] == win) {
            idx = (int)i;
        }
    }
    if (idx >= 0) {
        gWindows.RemoveAt(idx);
    }
    logf("DeleteMainWindow: win: 0x%p, hwndFrame: 0x%p, hwndCanvas: 0x%p, winIdx : %d, nWindowsLeft: %d\n",
         (void*)win, win ? (void*)win->hwndFrame : nullptr, win ? (void*)win->hwndCanvas : nullptr, idx,
         (int)gWindows.len);
    if (idx < 0) {
        log("  not deleting because not in gWindows, probably already deleted\n");
        return;
    }
    // find and print threads read the window's model: ask them to stop and
    // wait a bounded time before the window goes
    win->findCancelled = true;
    StopFindingInWindow(win);
    win->printCanceled = true;
    HANDLE threads[2] = {win->findThread, win->printThread};
    for (HANDLE h : threads) {
        if (h && WaitForSingleObject(h, kThreadStopWaitMs) == WAIT_TIMEOUT) {
            logf("DeleteMainWindow: a worker thread did not stop in %d ms\n", (int)kThreadStopWaitMs);
        }
    }
    delete win;
}

// --- safe file names from document data

namespace {

// the names of devices, which Windows gives whatever extension follows
const char* kReservedDeviceNames[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                      "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                      "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

bool IsReservedDeviceName(const char* name) {
    const char* dot = str::FindChar(name, '.');
    size_t stemLen = dot ? (size_t)(dot - name) : str::Len(name);
    // "nul .txt" names the device too
    while (stemLen > 0 && name[stemLen - 1] == ' ') {
        stemLen--;
    }
    for (const char* dev : kReservedDeviceNames) {
        if (stemLen == str::Len(dev) && str::EqNI(name, dev, stemLen)) {
            return true;
        }
    }
    return false;
}

} // namespace

char* MakeSafeSuggestedFileName(const char* name) {
    const char* base = name ? name : "";
    // only the last component: no folders from document data
    for (const char* s = base; *s; s++) {
        if (*s == '/' || *s == '\\') {
            base = s + 1;
        }
    }
    Str res;
    for (const char* s = base; *s && res.Size() < (size_t)kMaxSuggestedFileNameLen; s++) {
        unsigned char c = (unsigned char)*s;
        bool invalid = c < 32 || str::FindChar("<>:\"/\\|?*", (char)c) != nullptr;
        res.AppendChar(invalid ? '_' : (char)c);
    }
    // a cut inside a multi-byte character leaves no broken tail
    while (res.Size() > 0 && ((unsigned char)res.LastChar() & 0xC0) == 0x80) {
        res.RemoveLast();
    }
    if (res.Size() > 0 && ((unsigned char)res.LastChar() & 0xC0) == 0xC0) {
        res.RemoveLast();
    }
    // names Windows refuses as given: trailing dots and blanks
    while (res.Size() > 0 && (res.LastChar() == '.' || res.LastChar() == ' ')) {
        res.RemoveLast();
    }
    if (res.Size() == 0) {
        res.Append("download");
    }
    if (IsReservedDeviceName(res.Get())) {
        // "nul.txt" would name a device, not a file
        res.InsertAt(0, '_');
    }
    return res.StealData();
}
