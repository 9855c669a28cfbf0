// Carries out the commands other processes send (DDE, WM_COPYDATA) on the
// frame windows of src/ui.
#include "base/BaseUtil.h"
#include "base/InputBounds.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "app/dde/DdeCommands.h"
#include "app/dde/DdeServer.h"
#include "ui/commands/Commands.h"
#include "ui/commands/LinkHandler.h"
#include "ui/commands/ShellLauncher.h"
#include "ui/find/Find.h"
#include "ui/integration/SourceSync.h"
#include "ui/frame/Frame.h"
#include "ui/frame/LoadIntoTab.h"
#include "ui/frame/MainWindow.h"
#include "view/DisplayModel.h"
#include "app/entry/Entry.h"

// kept by the frame window procedure
extern HWND gLastActiveFrameHwnd;

namespace {

// A frame whose tabs are all the start page, or that has no tab at all
// (the frame of a start without a file, or of a new window): it shows the
// home page. One made for a load that has not given it its tab yet shows
// that load.
MainWindow* FindEmptyWindow() {
    for (MainWindow* win : gWindows) {
        bool homeOnly = win->TabCount() == 0 || !win->IsNotEmpty();
        if (homeOnly && !IsWindowLoading(win) && !win->isBeingClosed) {
            return win;
        }
    }
    return nullptr;
}

// The tab of the document an Open of this command string loaded, when it
// shows path: the commands after the Open act on it, also when another
// window shows the same file (an Open in a new window).
WindowTab* LastCreatedTabOf(const char* path) {
    if (!gLastCreatedCtrl || !path) {
        return nullptr;
    }
    char* normalized = path::Normalize(path);
    for (MainWindow* win : gWindows) {
        for (WindowTab* tab : win->tabs) {
            if (tab->ctrl == gLastCreatedCtrl && tab->filePath && path::IsSame(tab->filePath, normalized)) {
                return tab;
            }
        }
    }
    return nullptr;
}

// the window showing path (the tab of the last Open first), its tab selected
// when selectTab is set
MainWindow* FindWindowOfFile(const char* path, bool selectTab) {
    WindowTab* tab = LastCreatedTabOf(path);
    if (!tab) {
        return path ? FindMainWindowByFile(path, selectTab) : nullptr;
    }
    MainWindow* win = tab->win;
    if (selectTab && win->CurrentTab() != tab) {
        TabsSelect(win, win->GetTabIdx(tab));
    }
    return win;
}

// the window showing path with its tab selected and its document loaded, or
// null (a tab not loaded yet starts its load in DeferWhileLoading)
MainWindow* FindLoadedWindowByFile(const char* path) {
    MainWindow* win = FindWindowOfFile(path, true);
    return win && win->IsDocLoaded() ? win : nullptr;
}

// A tab of path whose document is not loaded (a tab restored unshown, one
// whose load failed) is loaded again on the loading thread: the window, and
// the program sending the command, never wait for the file.
void StartLoadOfUnloadedTab(const char* path) {
    MainWindow* win = FindWindowOfFile(path, true);
    if (win && !win->IsDocLoaded() && !IsFileLoading(path)) {
        ReloadDocumentOnLoadingThread(win, false);
    }
}

struct DeferredCommand {
    DdeExecutor* exec = nullptr;
    char* cmd = nullptr; // owned
};

// set while a command that waited for its document runs: the load that
// just ended made gLastCreatedCtrl, the tab the command is for
bool gRunningDeferredCommand = false;

void RunDeferredCommand(DeferredCommand* d) {
    gRunningDeferredCommand = true;
    HandleExecuteCmds(nullptr, d->cmd, d->exec);
    gRunningDeferredCommand = false;
    str::Free(d->cmd);
    delete d;
}

// A command for a document that still loads is accepted and runs once the
// document is in. Takes cmd; true when it waits.
bool DeferWhileLoading(DdeExecutor* exec, const char* path, char* cmd) {
    StartLoadOfUnloadedTab(path);
    if (!IsFileLoading(path)) {
        str::Free(cmd);
        return false;
    }
    logf("HandleExecuteCmds: '%s' waits for its document to load\n", cmd);
    auto* d = new DeferredCommand{exec, cmd};
    if (!RunWhenFileLoaded(path, MkFnCallback(RunDeferredCommand, d))) {
        str::Free(d->cmd);
        delete d;
        return false;
    }
    return true;
}

MainWindow* ChooseTargetWindow() {
    if (gWindows.len == 1) {
        log("HandleOpenCmd: using the only window\n");
        return gWindows[0];
    }
    MainWindow* win = FindMainWindowByHwnd(gLastActiveFrameHwnd);
    log(win ? "HandleOpenCmd: found last active window\n" : "HandleOpenCmd: didn't find last active window\n");
    if (!win && gWindows.len > 0) {
        log("HandleOpenCmd: first window\n");
        win = gWindows[0];
    }
    return win;
}

class ViewerDdeExecutor : public DdeExecutor {
  public:
    void ForgetLastCreated() override {
        if (!gRunningDeferredCommand) {
            gLastCreatedCtrl = nullptr;
        }
    }
    bool MayOpen(HWND hwnd, const char* path) override {
        // The program that sends the command names the file as the user
        // did on a command line: unlike a link in a document, it needs no
        // question, even for a file on another machine. A name no file can
        // have never reaches the file system.
        if (IsPathInBounds(path)) {
            return true;
        }
        logf("HandleOpenCmd: a path of %d characters is too long\n", (int)Utf16Len(path));
        ShowTooLongNotice(FindMainWindowByHwnd(hwnd));
        return false;
    }
    bool Open(HWND, const char* path, int newWindow, int setFocus, int forceRefresh, int) override {
        MainWindow* empty = FindEmptyWindow();
        if (empty) {
            log("HandleOpenCmd: found empty existing window\n");
        }
        MainWindow* target = nullptr;
        bool load = false;
        if (newWindow > 0) {
            target = empty;
            if (target) {
                log("HandleOpenCmd: newWindow > 0, using empty existing window\n");
            } else if ((target = CreateAndShowMainWindow()) != nullptr) {
                log("HandleOpenCmd: newWindow > 0, created new window\n");
            }
            load = target != nullptr;
        }
        MainWindow* win = target;
        if (!load) {
            win = FindWindowOfFile(path, newWindow == 0);
            if (win) {
                logf("HandleOpenCmd: found existing window with file '%s'\n", path);
                if (!win->IsDocLoaded()) {
                    ReloadDocumentOnLoadingThread(win, false);
                    forceRefresh = 0;
                    log("HandleOpenCmd: existing tab was not loaded, so reloaded, set forceRefresh = 0\n");
                }
            } else {
                target = ChooseTargetWindow();
                load = true;
            }
        }
        if (load) {
            LoadArgs args(path, target);
            args.activateExisting = newWindow == 0 && !IsCtrlPressed();
            // the sender's window and ours answer while it loads; commands
            // for the document wait for it
            args.tabWhileLoading = true;
            logf("HandleOpenCmd: calling LoadDocumentAsync(), activateExisting: %d\n", args.activateExisting);
            win = LoadDocumentAsync(&args);
            if (!win) {
                logf("HandleOpenCmd: LoadDocument() for '%s' failed\n", path);
            }
        }
        if (win) {
            if (forceRefresh) {
                log("HandleOpenCmd: forceRefresh != 0, reloading on the loading thread\n");
                ReloadDocumentOnLoadingThread(win, true);
            }
            if (setFocus) {
                log("HandleOpenCmd: setFocus != 0 so calling win->Focus()\n");
                win->Focus();
            }
        }
        return true;
    }
    bool GotoNamedDest(const char* path, const char* name) override {
        if (DeferWhileLoading(this, path, str::Format("[GotoNamedDest(\"%s\", \"%s\")]", path, name))) {
            return true;
        }
        MainWindow* win = FindLoadedWindowByFile(path);
        if (!win) {
            return false;
        }
        // a name no destination has may still be an outline title or a
        // page label, as for a link
        win->linkHandler->GotoNamedDest(name);
        win->Focus();
        return true;
    }
    bool GotoPage(const char* path, int page) override {
        if (DeferWhileLoading(this, path, str::Format("[GotoPage(\"%s\", %d)]", path, page))) {
            return true;
        }
        MainWindow* win = FindLoadedWindowByFile(path);
        if (!win || !win->ctrl->ValidPageNo(page)) {
            return false;
        }
        win->ctrl->GoToPage(page, true);
        win->Focus();
        return true;
    }
    bool SetView(const char* path, const char* mode, float zoom, int scrollX, int scrollY) override {
        char* cmd = str::Format("[SetView(\"%s\", \"%s\", %f, %d, %d)]", path, mode ? mode : "", zoom, scrollX,
                                scrollY);
        if (DeferWhileLoading(this, path, cmd)) {
            return true;
        }
        MainWindow* win = FindLoadedWindowByFile(path);
        if (!win) {
            return false;
        }
        DisplayMode dm = DisplayModeFromString(mode, DisplayMode::Automatic);
        if (dm != DisplayMode::Automatic) {
            SwitchToDisplayMode(win, dm, false);
        }
        if (zoom != kDdeNoZoom) {
            SmartZoom(win, zoom, nullptr, false);
        }
        DisplayModel* fixed = win->AsFixed();
        if (fixed && (scrollX != -1 || scrollY != -1)) {
            ScrollState ss = fixed->GetScrollState();
            ss.x = scrollX;
            ss.y = scrollY;
            fixed->SetScrollState(ss);
        }
        return true;
    }
    bool Search(const char* path, const char* text) override {
        if (str::IsEmpty(text)) {
            return false;
        }
        if (DeferWhileLoading(this, path, str::Format("[Search(\"%s\",\"%s\")]", path, text))) {
            return true;
        }
        MainWindow* win = FindLoadedWindowByFile(path);
        if (!win) {
            return false;
        }
        SetFindBoxText(win, text);
        FindTextOnThread(win, true, text, true, true);
        win->Focus();
        return true;
    }
    bool ForwardSearch(const char* pdfPath, const char* sourcePath, int line, int col, int newWindow,
                       int setFocus) override {
        if (pdfPath && !MayOpen(gLastActiveFrameHwnd, pdfPath)) {
            return false;
        }
        MainWindow* win = nullptr;
        if (pdfPath) {
            auto deferred = [&] {
                return DeferWhileLoading(this, pdfPath,
                                         str::Format("[ForwardSearch(\"%s\", \"%s\", %d, %d, 0, %d)]", pdfPath,
                                                     sourcePath, line, col, setFocus));
            };
            if (!newWindow && deferred()) {
                return true;
            }
            win = newWindow ? nullptr : FindLoadedWindowByFile(pdfPath);
            if (!win) {
                // the editor names a document not shown yet: it is opened,
                // and the search runs once it is in
                LoadArgs args(pdfPath, nullptr);
                args.tabWhileLoading = true;
                win = LoadDocumentAsync(&args);
                if (win && deferred()) {
                    return true;
                }
            }
        } else {
            win = FindWindowForSource(sourcePath, line, col);
            if (win && newWindow) {
                // the document of the source again, in a frame of its own;
                // the search runs once it is in
                const char* shownPath = win->CurrentTab() ? win->CurrentTab()->filePath : nullptr;
                char* path = str::DupTemp(shownPath);
                MainWindow* newWin = path ? CreateAndShowMainWindow() : nullptr;
                if (!newWin) {
                    return false;
                }
                LoadArgs args(path, newWin);
                args.tabWhileLoading = true;
                win = LoadDocumentAsync(&args);
                if (win && DeferWhileLoading(this, path,
                                             str::Format("[ForwardSearch(\"%s\", \"%s\", %d, %d, 0, %d)]", path,
                                                         sourcePath, line, col, setFocus))) {
                    return true;
                }
            }
        }
        if (!win || !ForwardSearchInWindow(win, sourcePath, line, col)) {
            logf("HandleSyncCmd: no document to search '%s':%d in\n", sourcePath, line);
            return false;
        }
        if (setFocus) {
            win->Focus();
        }
        return true;
    }
    bool RunNamedCommand(HWND hwnd, const char* name) override {
        int cmdId = GetCommandIdByName(name);
        if (cmdId < 0) {
            logf("HandleCmdCommand: '%s' is not a command\n", name);
            return false;
        }
        MainWindow* win = FindMainWindowByHwnd(hwnd);
        if (!win) {
            logf("HandleCmdCommand: not executing DDE because MainWindow for hwnd 0x%p not found\n", (void*)hwnd);
            return false;
        }
        logf("HandleCmdCommand: sending %d (%s) command\n", cmdId, name);
        SendMessageW(win->hwndFrame, WM_COMMAND, cmdId, 0);
        return true;
    }
    bool NewWindow() override {
        return CreateAndShowMainWindow() != nullptr;
    }
    bool IsFileLoaded(const char* path) override {
        // a tab whose document is on its way counts: it comes without a
        // further command
        StartLoadOfUnloadedTab(path);
        return FindLoadedWindowByFile(path) != nullptr || IsFileLoading(path);
    }
};

} // namespace

void InstallDdeServer() {
    static ViewerDdeExecutor executor;
    SetDdeExecutor(&executor);
}
