// Start-up's view of the frame windows: documents of the command line with
// their page, view, zoom and scroll options, and the restored session.
#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StartupSteps.h"
#include "base/StrUtil.h"
#include "base/WindowPlacement.h"
#include "core/SettingsStructs.h"
#include "app/startup/Flags.h"
#include "app/startup/StartupRun.h"
#include "app/startup/StartupWindows.h"
#include "ui/ViewerUi.h"
#include "app/crash/SymbolsDownload.h"
#include "app/update/UpdateUiWin.h"
#include "ui/integration/SourceSync.h"
#include "ui/print/PrintCommand.h"
#include "ui/commands/LinkHandler.h"
#include "ui/find/Find.h"
#include "ui/frame/EarlyOpen.h"
#include "ui/frame/Frame.h"
#include "ui/frame/MainWindow.h"
#include "ui/canvas/Canvas.h"
#include "ui/panels/HistoryChecks.h"
#include "view/DisplayModel.h"
#include "engines/EngineCreate.h"
#include "app/entry/Entry.h"

namespace {

MainWindow* Win(HWND hwnd) {
    return FindMainWindowByHwnd(hwnd);
}

void ApplyViewOptions(MainWindow* win, Flags& flags) {
    if (flags.startView != DisplayMode::Automatic) {
        SwitchToDisplayMode(win, flags.startView, false);
    }
    if (flags.startZoom != kInvalidZoom) {
        SmartZoom(win, flags.startZoom, nullptr, false);
    }
    DisplayModel* dm = win->AsFixed();
    if (dm && (flags.startScroll.x != -1 || flags.startScroll.y != -1)) {
        ScrollState ss = dm->GetScrollState();
        ss.x = flags.startScroll.x;
        ss.y = flags.startScroll.y;
        dm->SetScrollState(ss);
    }
}

class ViewerWindows;

// A start-up step that acts on a document waits while the frame's document
// still loads, and runs once it is in.
struct DeferredStartupStep {
    ViewerWindows* windows = nullptr;
    HWND frame = nullptr;
    // the document the step is for (owned): a load that was cancelled
    // leaves the frame showing another one, which the step leaves alone
    char* path = nullptr;
    Flags* flags = nullptr; // lives as long as the run
    // what the step does: the document's start-up options, the print
    // dialog (and whether to wait for the print), or the forward search for
    // a restored tab that shows a file of the command line
    enum class Kind { DocumentOptions, Print, ForwardSearch };
    Kind kind = Kind::DocumentOptions;
    bool waitForCompletion = false;
    // the forward search's source path (owned by a copy) and line
    char* text = nullptr;
    int number = 0;
};

void RunDeferredStartupStep(DeferredStartupStep* step);

// true when the frame's document still loads: the step runs once it is in
bool DeferWhileLoading(const DeferredStartupStep& step) {
    MainWindow* win = Win(step.frame);
    WindowTab* tab = win ? win->CurrentTab() : nullptr;
    if (!IsTabLoading(tab)) {
        return false;
    }
    auto* copy = new DeferredStartupStep(step);
    copy->path = str::Dup(tab->filePath);
    copy->text = str::Dup(step.text);
    if (!RunWhenTabLoaded(tab, MkFnCallback(RunDeferredStartupStep, copy))) {
        str::Free(copy->path);
        str::Free(copy->text);
        delete copy;
        return false;
    }
    return true;
}

class ViewerWindows : public StartupWindows {
  public:
    void RegisterWindowClasses() override {
        if (!InitializeViewerUi()) {
            log("RegisterWindowClasses: the viewer's windows are not available\n");
            return;
        }
        InstallFrameUpdateUi();
        InstallDownloadSymbolsCommand();
    }
    HWND LoadOnStartup(const char* path, Flags& flags, bool withOptions) override {
        LoadArgs args(path, nullptr);
        NoteStartupStep("load: args made");
        args.activateExisting = true;
        // printing through the dialog and ending, or living in a plugin
        // host: no viewer window of its own comes up
        bool printAndEnd = flags.printDialog && flags.exitWhenDone;
        args.showFrame = !printAndEnd && !flags.pluginParent;
        // The document opens on a loading thread: the window answers while
        // it loads. Printing and ending runs no message loop, and a plugin
        // host waits for the document: those load here.
        bool async = !printAndEnd && !flags.pluginParent;
        args.tabWhileLoading = async;
        MainWindow* win = async ? LoadDocumentAsync(&args) : LoadDocument(&args);
        if (!win || !FindTabByFile(args.fileName)) {
            // a failed document's frame stays and says so; start-up counts
            // the failure
            return nullptr;
        }
        HWND hwnd = win->hwndFrame;
        if (flags.pluginParent && !MakePluginWindow(hwnd, flags.pluginParent)) {
            return nullptr;
        }
        if (withOptions) {
            ApplyDocumentOptions(hwnd, flags);
        }
        return hwnd;
    }
    // The command line's options for the document the frame shows, once it
    // is in: a restored tab's saved view or the file's last one is in
    // place by then, and the options replace it.
    void ApplyDocumentOptions(HWND hwnd, Flags& flags) override {
        DeferredStartupStep step;
        step.windows = this;
        step.frame = hwnd;
        step.flags = &flags;
        if (DeferWhileLoading(step)) {
            return;
        }
        MainWindow* win = Win(hwnd);
        if (!win) {
            return;
        }
        GoToNamedDestOrPage(hwnd, flags.destName, flags.pageNumber);
        if (!win->IsDocLoaded()) {
            return;
        }
        ApplyStartupFullscreen(hwnd, flags);
        ApplyViewOptions(win, flags);
        if (flags.forwardSearchOrigin && flags.forwardSearchLine) {
            ForwardSearch(hwnd, flags.forwardSearchOrigin, flags.forwardSearchLine);
        }
        StartSearch(hwnd, flags.search);
    }
    HWND CreateEmptyFrame() override {
        return ::CreateEmptyFrame();
    }
    void OpenEarly(const char* path) override {
        StartEarlyOpen(path, ResolveRenderQuality(kRenderQualityFromSettings));
    }
    void PrepareFirstFrame() override {
        StartFirstFrameWorkAhead();
    }
    void DropEarlyOpen() override {
        ::DropEarlyOpen();
    }
    HWND FirstFrame() override {
        return ::FirstFrame();
    }
    HWND CreateFrameForSession(SessionData* session) override {
        // it comes back as it was saved: maximized (2, or 3 for full
        // screen), else normal at its saved place
        SettingsRect saved = session ? session->WindowPos : SettingsRect{};
        bool maximized = session && (session->WindowState == 2 || session->WindowState == 3);
        MainWindow* win = CreateMainWindowToShowLater(maximized, Rect(saved.X, saved.Y, saved.Dx, saved.Dy));
        return win ? win->hwndFrame : nullptr;
    }
    void ShowSessionFrame(HWND hwnd) override {
        MainWindow* win = Win(hwnd);
        if (win) {
            ShowMadeMainWindow(win);
        }
    }
    bool RestoreTab(HWND hwnd, TabState* state, bool lazy) override {
        MainWindow* win = Win(hwnd);
        if (!win) {
            return false;
        }
        LoadArgs args(state->FilePath, win);
        args.noSavePrefs = true;
        if (lazy) {
            // the tab loads when it is first shown, with this state
            args.lazyLoad = true;
            args.tabState = state;
            win = LoadDocument(&args);
            return win != nullptr;
        }
        // The tab comes at once and its document loads on a loading thread,
        // after the tabs restored before it, the tab to show first; it
        // arrives laid out and placed in its saved view.
        args.tabWhileLoading = true;
        args.loadInTurn = true;
        args.tabState = state;
        win = LoadDocumentAsync(&args);
        WindowTab* tab = win ? win->CurrentTab() : nullptr;
        if (tab && IsTabLoading(tab)) {
            return true;
        }
        // A document that loaded here (a help file, or one opened while
        // the frame was made) arrived laid out and placed in the tab's saved
        // view: placing it there again drew the shown frame's bars and
        // toolbar a second time, after its first page.
        return win && win->IsDocLoaded();
    }
    int TabCount(HWND hwnd) override {
        return FrameTabCount(hwnd);
    }
    void SelectTab(HWND hwnd, int idx, bool lazy) override {
        // The tab restored last is already current, laid out and painting:
        // selecting it again would close and show its document anew, a
        // second layout and paint of the whole frame before the loop runs.
        MainWindow* win = Win(hwnd);
        bool shown = win && (win->IsDocLoaded() || IsTabLoading(win->CurrentTab()));
        if (win && !lazy && win->selectedTabIdx == idx && shown) {
            return;
        }
        SelectFrameTab(hwnd, idx);
    }
    HWND SelectTabShowingFile(const char* path) override {
        return ::SelectTabShowingFile(path);
    }
    void GoToNamedDestOrPage(HWND hwnd, const char* name, int page) {
        MainWindow* win = Win(hwnd);
        if (!win || !win->IsDocLoaded()) {
            return;
        }
        if (name) {
            // like a link: a destination, else an outline title, else a
            // page label
            win->linkHandler->GotoNamedDest(name);
            return;
        }
        DocController* ctrl = win->ctrl;
        if (page > 0 && ctrl->ValidPageNo(page)) {
            ctrl->GoToPage(page, false);
        }
    }
    void StartSearch(HWND hwnd, const char* text) {
        MainWindow* win = Win(hwnd);
        if (!win || !win->IsDocLoaded() || str::IsEmpty(text)) {
            return;
        }
        SetFindBoxText(win, text);
        FindTextOnThread(win, true, text, true, true);
    }
    void ApplyStartupFullscreen(HWND hwnd, const Flags& flags) override {
        MainWindow* win = Win(hwnd);
        if (!win || !win->IsDocLoaded()) {
            return;
        }
        if (flags.enterPresentation) {
            if (win->isFullScreen) {
                ExitFullScreen(win);
            }
            EnterFullScreen(win, true);
        } else if (flags.enterFullScreen) {
            if (win->InPresentation()) {
                ExitFullScreen(win);
            }
            EnterFullScreen(win, false);
        }
    }
    void ForwardSearch(HWND hwnd, const char* sourcePath, int line) override {
        // a restored tab that shows a file of the command line may still
        // load: the search acts once its document is in
        DeferredStartupStep step;
        step.windows = this;
        step.frame = hwnd;
        step.kind = DeferredStartupStep::Kind::ForwardSearch;
        step.text = (char*)sourcePath;
        step.number = line;
        if (DeferWhileLoading(step)) {
            return;
        }
        if (MainWindow* win = Win(hwnd)) {
            ForwardSearchInWindow(win, sourcePath, line, 0);
        }
    }
    void PrintCurrentFile(HWND hwnd, bool waitForCompletion) override {
        DeferredStartupStep step;
        step.windows = this;
        step.frame = hwnd;
        step.kind = DeferredStartupStep::Kind::Print;
        step.waitForCompletion = waitForCompletion;
        if (DeferWhileLoading(step)) {
            return;
        }
        if (MainWindow* win = Win(hwnd)) {
            ::PrintCurrentFile(win, waitForCompletion);
        }
    }
    bool MakePluginWindow(HWND hwnd, HWND host) override {
        logf("MakePluginWindow: win: 0x%p, hwndParent: 0x%p (isWindow: %d), gPluginURL: %s\n", (void*)hwnd,
             (void*)host, IsWindow(host), gPluginURL ? gPluginURL : "<null>");
        ReportIf(!gPluginURL);
        if (!IsWindow(host)) {
            return false;
        }
        SetWindowLongW(hwnd, GWL_STYLE,
                       (GetWindowLongW(hwnd, GWL_STYLE) | WS_CHILD) &
                           ~(WS_POPUP | WS_BORDER | WS_DLGFRAME | WS_THICKFRAME));
        SetParent(hwnd, host);
        MoveWindowToRect(hwnd, ClientRect(host));
        ShowWindow(hwnd, SW_SHOW);
        UpdateWindow(hwnd);
        SetFocus(hwnd);
        return true;
    }
    void StartFileExistenceCheck() override {
        RemoveNonExistentFilesAsync();
    }
    bool FirstPageShown(HWND hwnd) override {
        MainWindow* win = Win(hwnd);
        if (win && IsTabLoading(win->CurrentTab())) {
            return false;
        }
        if (!win || !win->IsDocLoaded()) {
            return true;
        }
        return GetPropW(hwnd, kPagePaintedProp) != nullptr;
    }
};

void RunDeferredStartupStep(DeferredStartupStep* step) {
    MainWindow* win = Win(step->frame);
    WindowTab* tab = win ? win->CurrentTab() : nullptr;
    if (tab && tab->ctrl && tab->filePath && path::IsSame(tab->filePath, step->path)) {
        ViewerWindows* windows = step->windows;
        switch (step->kind) {
            case DeferredStartupStep::Kind::DocumentOptions:
                windows->ApplyDocumentOptions(step->frame, *step->flags);
                break;
            case DeferredStartupStep::Kind::Print:
                windows->PrintCurrentFile(step->frame, step->waitForCompletion);
                break;
            case DeferredStartupStep::Kind::ForwardSearch:
                windows->ForwardSearch(step->frame, step->text, step->number);
                break;
        }
    }
    str::Free(step->path);
    str::Free(step->text);
    delete step;
}

} // namespace

StartupWindows* GetViewerStartupWindows() {
    static ViewerWindows windows;
    return &windows;
}
