// Putting a document into a frame window: the load arguments, creating the
// controller (on the UI thread or on a loading thread), installing it in a
// tab with the view state saved for the file, reloading, switching tabs.
#include "core/FileHistory.h"
#include "core/GlobalPrefs.h"
#include "ui/frame/StressTesting.h"
#include "core/FileArgs.h"
#include "core/FileHelpers.h"
#include "core/SettingsFile.h"
#include "ui/ViewerUi.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "base/StartupSteps.h"
#include "base/Atomic.h"
#include "base/BaseUtil.h"
#include "base/Dpi.h"
#include "base/File.h"
#include "base/FileWatcher.h"
#include "base/InputBounds.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"
#include "base/Threading.h"
#include "base/Timing.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "engines/EngineCreate.h"
#include "view/DisplayModel.h"
#include "view/ViewSettings.h"
#include "ui/canvas/Canvas.h"
#include "ui/find/Find.h"
#include "ui/frame/ChmDocument.h"
#include "ui/frame/ControllerCallbackHandler.h"
#include "ui/frame/EarlyOpen.h"
#include "ui/frame/EngineBridge.h"
#include "ui/chrome/DocumentTabs.h"
#include "ui/commands/ShellLauncher.h"
#include "ui/frame/Frame.h"
#include "ui/frame/HistoryThumbnail.h"
#include "ui/frame/LoadIntoTab.h"
#include "ui/frame/OpenRecords.h"
#include "ui/frame/FailedFiles.h"
#include "ui/annotations/EditAnnotations.h"
#include "ui/frame/PasswordPrompt.h"
#include "ui/integration/SourceSync.h"
#include "ui/notifications/Notifications.h"
#include "ui/thumbnails/ThumbnailsPanel.h"
#include "ui/toolbar/Toolbar.h"
#include "ui/panels/Sidebar.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/properties/Properties.h"
#include "ui/services/DocumentWork.h"
#include "ui/services/PageInfo.h"
#include "ui/services/SaveRename.h"

#include <ctype.h>

DocController* gLastCreatedCtrl = nullptr;
// paths whose load failed in this run: moving through a folder steps over them
static StrVec gFailedFiles;

bool IsFailedFile(const char* path) {
    for (char* failed : gFailedFiles) {
        if (path::IsSame(failed, path)) {
            return true;
        }
    }
    return false;
}

// --- LoadArgs

LoadArgs::LoadArgs(const char* path, MainWindow* win) : win(win) {
    // "file.pdf?page=3": the document is the part before the parameters
    fileArgs = path ? ParsePathWithParams(path) : nullptr;
    if (fileArgs) {
        logf("LoadArgs: origPath='%s', cleanPath='%s'\n", path, fileArgs->cleanPath);
        path = fileArgs->cleanPath;
    }
    // the first file of the command line was normalized by its early open
    const char* early = EarlyOpenNameTemp(path);
    const char* normalized = early ? early : (path ? path::NormalizeGivenPath(path) : nullptr);
    if (normalized && path && !str::Eq(normalized, path)) {
        logf("LoadArgs: cleanPath='%s', path='%s'\n", path, normalized);
    }
    // Normalize's result lives in the temporary allocator: keep a copy
    fileName = str::Dup(normalized ? normalized : (path ? path : ""));
}

LoadArgs::~LoadArgs() {
    SafeEngineRelease(&engine);
    delete fileArgs;
    str::Free(fileName);
}

LoadArgs* LoadArgs::Clone() {
    auto* res = new LoadArgs(fileName, win);
    res->engine = engine;
    engine = nullptr;
    res->showFrame = showFrame;
    res->replaceCurrentTab = replaceCurrentTab;
    res->noPlaceWindow = noPlaceWindow;
    res->isNewWindow = isNewWindow;
    res->placeWindow = placeWindow;
    res->noSavePrefs = noSavePrefs;
    res->lazyLoad = lazyLoad;
    res->activateExisting = activateExisting;
    res->ctrl = ctrl;
    res->tabState = tabState;
    res->dropSerial = dropSerial;
    res->dropIndex = dropIndex;
    res->tabWhileLoading = tabWhileLoading;
    res->loadInTurn = loadInTurn;
    // the parameters stay with the first record: the copy has the clean path
    return res;
}

// --- controllers

// from this many pages an engine takes long to free (~40 µs a page)
constexpr int kPagesFreedOnAThread = 2000;

static void ReleaseEngineOfClosedDocument(EngineBase* engine) {
    SafeEngineRelease(&engine);
}

void DeleteController(DocController* ctrl) {
    if (!ctrl) {
        return;
    }
    if (gLastCreatedCtrl == ctrl) {
        gLastCreatedCtrl = nullptr;
    }
    // no search or thumbnail may outlive the document it reads
    bool searchesEnded = StopFindingInController(ctrl);
    ThumbsForgetController(ctrl);
    DisplayModel* dm = ctrl->AsFixed();
    if (dm && !CancelPageRendering(dm)) {
        // its engine does not return from a render: the render thread still
        // uses the model, which therefore stays (it reports to nobody now)
        logf("DeleteController: keeping dm 0x%p alive for its stuck render\n", (void*)dm);
        return;
    }
    if (!searchesEnded) {
        // a search that did not stop in time still reads the model
        logf("DeleteController: keeping ctrl 0x%p alive for its search\n", (void*)ctrl);
        return;
    }
    // Freeing a long document takes seconds (every page of 100,000 goes):
    // its engine goes on a thread of its own once the model is gone, so
    // that a reload or a closed tab does not stop the window meanwhile. A
    // short one goes at once, its file free for the next step of the user.
    EngineBase* engine = dm ? dm->GetEngine() : nullptr;
    if (engine && engine->PageCount() < kPagesFreedOnAThread) {
        engine = nullptr;
    }
    if (engine) {
        engine->AddRef();
    }
    delete ctrl;
    if (engine) {
        RunAsync(MkFnCallback(ReleaseEngineOfClosedDocument, engine), "ReleaseEngineThread");
    }
}

ControllerCallback* EnsureControllerCallback(MainWindow* win) {
    if (!win->cbHandler) {
        win->cbHandler = new ControllerCallbackHandler(win);
    }
    return win->cbHandler;
}

DocController* CreateControllerForEngineOrFile(EngineBase* engine, const char* path, PasswordUI* pwdUI,
                                               MainWindow* win, int renderQuality) {
    ControllerCallback* cb = win->cbHandler;
    if (ReportIf(!cb)) {
        return nullptr;
    }
    i64 start = TimeStampNow();
    if (!engine) {
        engine = OpenEngineForFile(path, pwdUI, renderQuality);
    }
    if (!engine) {
        // a help file loaded here, on the UI thread; a load on a loading
        // thread reads it there (OpenDocumentOfLoad)
        return IsChmFile(path) ? CreateChmController(win, path) : nullptr;
    }
    int nPages = engine->PageCount();
    logf("CreateControllerForEngineOrFile: '%s', %d pages, took %2.f ms\n", path, nPages, ElapsedMs(start));
    if (nPages <= 0) {
        SafeEngineRelease(&engine);
        return nullptr;
    }
    auto* dm = new DisplayModel(engine, cb);
    return dm;
}

// --- password prompt marshalled to the UI thread

namespace {

class PasswordUIImpl : public PasswordUI {
  public:
    MainWindow* win = nullptr;
    int defaultPasswordsTried = 0;

    explicit PasswordUIImpl(MainWindow* win) : win(win) {
    }
    char* GetPassword(const char* fileName, const u8* fileDigest, u8* decryptionKeyOut, bool* saveKeyOut) override;
};

FileState* FindFileStateByPath(const char* path) {
    if (!gGlobalPrefs || !gGlobalPrefs->FileStates || !path) {
        return nullptr;
    }
    for (FileState* fs : *gGlobalPrefs->FileStates) {
        if (fs->FilePath && path::IsSame(fs->FilePath, path)) {
            return fs;
        }
    }
    return nullptr;
}

char* PasswordUIImpl::GetPassword(const char* fileName, const u8* fileDigest, u8* decryptionKeyOut,
                                  bool* saveKeyOut) {
    // the settings are read on the UI thread only; a loading thread asks
    // the prompt, which runs there
    PasswordPromptArgs args;
    args.win = win;
    args.fileName = fileName;
    args.fileDigest = fileDigest;
    args.decryptionKeyOut = decryptionKeyOut;
    args.defaultPasswordsTried = &defaultPasswordsTried;
    char* pwd = RunPasswordPromptOnUiThread(&args);
    *saveKeyOut = args.saveKey;
    return pwd;
}

} // namespace

char* AskPasswordOnUiThread(PasswordPromptArgs* args) {
    ReportIf(!IsMainThread());
    args->saveKey = false;
    // a stress test has nobody to type a password: the document fails
    if (IsStressTesting()) {
        return nullptr;
    }
    FileState* fs = FindFileStateByPath(args->fileName);
    const char* key = fs ? fs->DecryptionKey : nullptr;
    // the file's digest in 32 hex digits, then the document key in 64
    if (key && args->fileDigest && str::Len(key) == 2 * (kFileDigestSize + kDocumentKeySize)) {
        u8 digest[kFileDigestSize];
        const char* digestHex = str::DupTemp(key, 2 * kFileDigestSize);
        if (str::HexToBytes(digestHex, digest, kFileDigestSize) && memcmp(digest, args->fileDigest, kFileDigestSize) == 0) {
            args->saveKey = true;
            if (args->decryptionKeyOut &&
                str::HexToBytes(key + 2 * kFileDigestSize, args->decryptionKeyOut, kDocumentKeySize)) {
                return nullptr;
            }
        }
    }
    args->saveKey = false;
    GlobalPrefs* prefs = gGlobalPrefs;
    if (prefs && prefs->DefaultPasswords && *args->defaultPasswordsTried < (int)prefs->DefaultPasswords->len) {
        return str::Dup((*prefs->DefaultPasswords)[(*args->defaultPasswordsTried)++]);
    }
    // an owner that has gone is replaced by no owner, never by whatever
    // window of another program is in the foreground
    HWND owner = IsMainWindowValid(args->win) ? args->win->hwndFrame : nullptr;
    if (owner) {
        HwndToForeground(owner);
    }
    bool remember = prefs && prefs->RememberOpenedFiles;
    bool rememberOut = false;
    char* pwd = Dialog_GetPassword(owner, path::GetBaseNameNoFree(args->fileName ? args->fileName : ""),
                                   remember ? &rememberOut : nullptr);
    args->saveKey = rememberOut;
    return pwd;
}

// --- failure display

static void HandleLoadFailure(MainWindow* win, const char* path, bool noSavePrefs = false) {
    // it stays in the history, behind the documents that open
    bool inHistory = gFileHistory.Find(path) != nullptr;
    gFileHistory.MarkFileInexistent(path, false);
    ShowWindow(win->hwndFrame, IsWindowVisible(win->hwndFrame) ? SW_SHOWNA : SW_SHOW);
    win->RedrawAll(false);
    if (inHistory && !noSavePrefs) {
        // the moved entry is what the next start's list shows
        SaveSettings();
    }
}

// the path as the user knows it: without the long-path prefix the loader
// may have put before it
static const char* PathForDisplay(const char* path) {
    if (str::StartsWith(path, "\\\\?\\UNC\\")) {
        return str::JoinTemp("\\\\", path + 8, nullptr);
    }
    if (str::StartsWith(path, "\\\\?\\")) {
        return path + 4;
    }
    return path;
}

static void ShowErrorLoading(MainWindow* win, const char* path, bool noSavePrefs = false) {
    logf("ShowErrorLoading: %s\n", path);
    char* msg = str::Format(GetTranslation("Error loading %s"), PathForDisplay(path));
    // the window keeps what it showed under the warning
    ShowWarningNotification(win->hwndCanvas, msg, kErrorLoadingMessageMs);
    str::Free(msg);
    HandleLoadFailure(win, path, noSavePrefs);
}

void ShowErrorLoadingNoSave(MainWindow* win, const char* path) {
    ShowErrorLoading(win, path, true);
}

// Why a reload of the file at path found no document, for the user: the
// pages shown stay as they were before the change.
static const char* FailedReloadTextTemp(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA attrs{};
    bool looked = GetFileAttributesExW(ToWStrTemp(path), GetFileExInfoStandard, &attrs);
    if (!looked) {
        return GetTranslation("File %s not found");
    }
    if (attrs.nFileSizeHigh == 0 && attrs.nFileSizeLow == 0) {
        return GetTranslation("%s was emptied on disk: the pages shown are as they were before.");
    }
    // an open that another program's hold refuses fails at once
    HANDLE h = CreateFileW(ToWStrTemp(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return GetTranslation("%s changed on disk but cannot be read now: the pages shown are as they were before.");
    }
    CloseHandle(h);
    return GetTranslation("%s changed on disk and can no longer be opened: the pages shown are as they were before.");
}

// a reload that failed keeps the document shown and says why
static void ShowFailedReloadReason(MainWindow* win, const char* path) {
    logf("ReloadDocument: '%s' could not be opened again, the document shown stays\n", path);
    const char* msg = str::FormatTemp(FailedReloadTextTemp(path), PathForDisplay(path));
    ShowWarningNotification(win->hwndCanvas, msg, kErrorLoadingMessageMs);
}

static void ShowFileNotFound(MainWindow* win, const char* path) {
    logf("ShowFileNotFound: %s\n", path);
    char* msg = str::Format(GetTranslation("File %s not found"), PathForDisplay(path));
    // stays until the user closes it
    ShowWarningNotification(win->hwndCanvas, msg, 0);
    str::Free(msg);
    HandleLoadFailure(win, path);
}

// A frame made for a load comes up where its document would be shown; when
// the document does not come, it is the frame a new window is: maximized.
static void MaximizeFrameOfFailedLoad(MainWindow* win, LoadArgs* args) {
    if (!args->isNewWindow || !args->showFrame || win->IsDocLoaded()) {
        return;
    }
    if (win->firstShow.pending) {
        win->firstShow.maximized = true;
    } else if (!IsZoomed(win->hwndFrame)) {
        ShowWindow(win->hwndFrame, SW_SHOWMAXIMIZED);
    }
}

// --- choosing the window

static bool ExistsAsFileOrFolder(const char* path) {
    return file::Exists(path) || path::IsDirectory(path);
}

static bool CheckMissingFile(LoadArgs* args) {
    if (ExistsAsFileOrFolder(args->fileName)) {
        return false;
    }
    // "file.chm:page.html", "file.pdf:12" (a file inside the document):
    // the part before the colon after the drive, also in the "\\?\" form a
    // name that is no file on its own is normalized to
    const char* name = args->fileName;
    const char* drive = str::StartsWith(name, "\\\\?\\") ? name + 4 : name;
    const char* colon = str::Len(drive) > 2 ? str::FindChar(drive + 2, ':') : nullptr;
    if (colon && file::Exists(str::DupTemp(name, colon - name))) {
        return false;
    }
    if (!args->win || args->replaceCurrentTab || args->engine) {
        return false;
    }
    // a known document on a removable drive that now has another letter
    // opens from there; one found nowhere is reported as not found, which is
    // what it is
    if (!gFileHistory.Find(args->fileName)) {
        return true;
    }
    char* moved = str::Dup(args->fileName);
    if (!FindFileOnOtherDrive(moved)) {
        str::Free(moved);
        return true;
    }
    RenameFileInHistory(args->fileName, moved);
    str::Free(args->fileName);
    args->fileName = moved;
    return false;
}

// the document's own saved view and window state, when the settings keep
// one per document and it is to be used
static FileState* SavedFileStateFor(const char* path) {
    FileState* fs = ViewSettings()->RememberStatePerDocument ? FindFileStateByPath(path) : nullptr;
    return fs && !fs->UseDefaultState ? fs : nullptr;
}

// A load shows the frame maximized for the WindowState 2 (maximized) and 3
// (full screen) of the document's saved state, or of the settings when the
// document has none (0 is "not set").
static bool IsShownMaximized(FileState* fs) {
    int state = fs && fs->WindowState != 0 ? fs->WindowState : ViewSettings()->WindowState;
    return state == 2 || state == 3;
}

// WindowState 3 of the document's saved state, or of the settings when the
// document has none
static bool IsSavedFullScreen(FileState* fs) {
    int state = fs && fs->WindowState != 0 ? fs->WindowState : ViewSettings()->WindowState;
    return state == 3;
}

// A frame made for a load comes up in the state the load shows it in: a
// document shown normal gets a frame made normal at its saved place, never
// one shown maximized, laid out and then restored.
// showLater: the caller shows it (ShowMadeMainWindow) once it has filled it.
static MainWindow* CreateWindowForLoad(LoadArgs* args, bool showLater) {
    if (!args->showFrame) {
        return CreateHiddenMainWindow();
    }
    auto make = showLater ? CreateMainWindowToShowLater : CreateAndShowMainWindowAs;
    if (args->noPlaceWindow || args->lazyLoad) {
        return make(true, Rect());
    }
    FileState* fs = SavedFileStateFor(args->fileName);
    if (IsShownMaximized(fs)) {
        return make(true, Rect());
    }
    Rect pos;
    if (fs) {
        pos = Rect(fs->WindowPos.X, fs->WindowPos.Y, fs->WindowPos.Dx, fs->WindowPos.Dy);
    }
    return make(false, pos);
}

static MainWindow* PickWindowForLoad(LoadArgs* args, bool showNewLater = false) {
    bool useTabs = ViewSettings()->UseTabs;
    MainWindow* win = args->win;
    if (win && !IsMainWindowValid(win)) {
        win = nullptr;
    }
    if (useTabs) {
        if (!win && !args->replaceCurrentTab && gWindows.len > 0) {
            win = *gWindows.Last();
        }
    } else if (win && !args->replaceCurrentTab && (win->IsDocLoaded() || IsTabLoading(win->CurrentTab()))) {
        // a window without tabs shows one document, or the one it loads
        win = nullptr;
        args->win = nullptr;
        goto newWindow;
    }
    if (!win && gWindows.len == 1 && gWindows[0]->IsCurrentTabAbout()) {
        win = gWindows[0];
    }
newWindow:
    if (!win) {
        win = CreateWindowForLoad(args, showNewLater);
        args->isNewWindow = win != nullptr;
    }
    args->win = win;
    return win;
}

// A path no file can have (from the command line, another program, a drop
// or the settings) is refused before it reaches the file system, in the
// window it was meant for, else in any, else in a new one.
static bool RefuseTooLongPath(LoadArgs* args) {
    if (IsPathInBounds(args->fileName)) {
        return false;
    }
    logf("LoadDocument: a path of %d characters is too long\n", (int)Utf16Len(args->fileName));
    MainWindow* win = IsMainWindowValid(args->win) ? args->win : nullptr;
    if (!win && gWindows.len > 0) {
        win = gWindows[0];
    }
    if (!win) {
        // no document comes: the window is the one a start without a file
        // shows, with its home page
        win = CreateAndShowMainWindow();
    }
    ShowTooLongNotice(win);
    return true;
}

// --- the synchronous road

// Replacing the current tab's document drops its unsaved annotations unless
// the user saves them first: false when the user keeps the document.
static bool MayReplaceCurrentDocument(LoadArgs* args) {
    MainWindow* win = args->win;
    WindowTab* tab = win ? win->CurrentTab() : nullptr;
    if (!args->replaceCurrentTab || !tab || !HasUnsavedAnnotations(tab)) {
        return true;
    }
    bool ok = MaybeSaveAnnotations(tab);
    if (IsMainWindowValid(win) && win->GetTabIdx(tab) >= 0) {
        tab->askedToSaveAnnotations = false;
    }
    return ok;
}

MainWindow* LoadDocument(LoadArgs* args) {
    if (gCrashOnOpen) {
        log("LoadDocument: about to call CrashMe()\n");
        gCrashOnOpen();
    }
    if (RefuseTooLongPath(args)) {
        return nullptr;
    }
    if (args->activateExisting) {
        MainWindow* existing = FindMainWindowByFile(args->fileName, true);
        if (existing) {
            existing->Focus();
            return existing;
        }
    }
    if (CheckMissingFile(args)) {
        ShowFileNotFound(args->win, args->fileName);
        return nullptr;
    }
    MainWindow* win = PickWindowForLoad(args);
    if (!win) {
        return nullptr;
    }
    if (!MayReplaceCurrentDocument(args)) {
        return win;
    }
    if (!args->lazyLoad) {
        EnsureControllerCallback(win);
        i64 start = TimeStampNow();
        PasswordUIImpl pwdUI(win);
        EngineBase* engine = args->engine;
        args->engine = nullptr;
        DocController* ctrl = CreateControllerForEngineOrFile(engine, args->fileName, &pwdUI, win);
        if (!IsMainWindowValid(win)) {
            DeleteController(ctrl);
            return nullptr;
        }
        if (!ctrl) {
            logf("LoadDocument: failed to load '%s' in %.2f ms\n", args->fileName, ElapsedMs(start));
            gFailedFiles.Append(args->fileName);
            MaximizeFrameOfFailedLoad(win, args);
            ShowErrorLoading(win, args->fileName);
            WindowTab* tab = win->CurrentTab();
            win->ctrl = tab ? tab->ctrl : nullptr;
            return win;
        }
        gLastCreatedCtrl = ctrl;
        logf("LoadDocument: %.2f ms, %d pages for '%s'\n", ElapsedMs(start), ctrl->PageCount(), args->fileName);
        args->ctrl = ctrl;
    }
    return LoadDocumentFinish(args);
}

// --- the loading thread

namespace {

// "Loading ..." over the canvas while a file loads. The canvas, and with it
// the notice, may be gone when the load ends, and a later notice may reuse
// the address: the serial tells them apart.
struct LoadingNotice {
    NotificationWnd* wnd = nullptr;
    int serial = 0;
};

// shown over the canvas until the load ends
static LoadingNotice ShowNoticeUntilLoadEnds(MainWindow* win, NotificationCreateArgs& nargs) {
    LoadingNotice notice;
    if (!win->hwndCanvas) {
        return notice;
    }
    nargs.hwndParent = win->hwndCanvas;
    nargs.timeoutMs = 0;
    notice.wnd = ShowNotification(nargs);
    notice.serial = notice.wnd ? notice.wnd->serial : 0;
    return notice;
}

// groupPath must live until the notice is removed
LoadingNotice ShowLoadingNotice(MainWindow* win, const char* groupPath) {
    char* msg = str::Format(GetTranslation("Loading %s ..."), groupPath);
    NotificationCreateArgs nargs;
    nargs.groupId = groupPath;
    nargs.msg = msg;
    LoadingNotice notice = ShowNoticeUntilLoadEnds(win, nargs);
    str::Free(msg);
    return notice;
}

// the warning over a tab restored without its document, which the user
// went to from a document: it loads now
LoadingNotice ShowPleaseWaitNotice(MainWindow* win) {
    NotificationCreateArgs nargs;
    nargs.groupId = kNotifGroupResponseToAction;
    nargs.warning = true;
    nargs.msg = GetTranslation("Please wait - loading...");
    return ShowNoticeUntilLoadEnds(win, nargs);
}

void RemoveLoadingNotice(const LoadingNotice& notice) {
    if (NotificationExists(notice.wnd) && notice.wnd->serial == notice.serial) {
        RemoveNotification(notice.wnd);
    }
}

} // namespace

// A load under way on a loading thread. The UI thread owns the record; the
// loading thread reads args and pwdUI, writes engine and reads cancelled,
// then hands the record back through a UI task.
struct AsyncLoad {
    LoadArgs* args = nullptr; // owned
    LoadingNotice notice;
    // the first load of a restored tab the user went to from a document:
    // its notice is the warning to wait, not the path that loads
    bool pleaseWait = false;
    // the tab shown before the load's own tab came, and what the find box
    // held then (owned): a load that fails gives both back
    WindowTab* tabBefore = nullptr;
    char* findTextBefore = nullptr;
    bool findModifiedBefore = false;
    PasswordUIImpl* pwdUI = nullptr; // owned
    // read from the settings on the UI thread before the thread starts
    int renderQuality = 1;
    // opened by the loading thread; owned by the record
    EngineBase* engine = nullptr;
    // a help file read by the loading thread, its browser host not made
    // yet; owned by the record
    DocController* chm = nullptr;
    // the window's callback handler, which a help file read on the loading
    // thread keeps (made on the UI thread before the thread starts)
    ControllerCallback* cb = nullptr;
    // the engine's page boxes, read by the loading thread too: the model
    // made on the UI thread takes them (free())
    PageInfo* pageBoxes = nullptr;
    // set on the UI thread once nothing will show the document: the loading
    // thread then drops what it opened itself
    int cancelled = 0;
    // the window and the tab made for the load; each becomes null when it
    // goes, so the finish never reaches a freed one (UI thread)
    MainWindow* win = nullptr;
    WindowTab* tab = nullptr;
    // a controller ready while its tab was not shown; installed once it is
    DocController* ctrl = nullptr;
    // run on the UI thread, in order, once the load ended however it ended
    SmallArray<FnCallback<void()>> afterLoad;
    // one of the loads that take turns (restored session tabs): its thread
    // starts when no other such thread runs
    bool inTurn = false;
    // into a tab that was there before the load: the tab stays whatever
    // the load's end, showing its document (if any) until the new one is in
    bool intoExistingTab = false;
    // the tab's own file again: its view is kept
    bool reload = false;
    bool autoRefresh = false;
    // the file changed again while it was read: read once more
    bool changedAgain = false;
    // its loading thread was started, and has handed the record back
    bool threadStarted = false;
    bool threadDone = false;
};

// every load under way (UI thread)
static SmallArray<AsyncLoad*> gAsyncLoads;

static void EndAsyncLoad(AsyncLoad* load, bool runAfterLoadLater);

// Nothing will show the document. A load still on its thread ends there
// (the thread drops what it opened); one whose controller waits for its
// tab to be shown, or whose thread never started, ends now. The record may
// be gone on return.
static void CancelAsyncLoad(AsyncLoad* load) {
    AtomicBoolSet(&load->cancelled, true);
    RemoveLoadingNotice(load->notice);
    load->notice = LoadingNotice();
    if (load->tab) {
        load->tab->load = nullptr;
        load->tab = nullptr;
    }
    if (load->ctrl || !load->threadStarted) {
        // called while a tab or a window goes: what waited runs later
        EndAsyncLoad(load, true);
    }
}

void ForgetLoadsOfWindow(MainWindow* win) {
    // a cancel may end a load, which takes it out of the list
    SmallArray<AsyncLoad*> loads;
    for (AsyncLoad* load : gAsyncLoads) {
        loads.Append(load);
    }
    for (AsyncLoad* load : loads) {
        if (load->win == win) {
            logf("ForgetLoadsOfWindow: the load of '%s' is cancelled with its window\n", load->args->fileName);
            // the cancel may free the record
            load->win = nullptr;
            CancelAsyncLoad(load);
        }
    }
}

void ForgetTabLoad(WindowTab* tab) {
    AsyncLoad* load = tab->load;
    if (!load) {
        return;
    }
    logf("ForgetTabLoad: the load of '%s' is cancelled with its tab\n", load->args->fileName);
    CancelAsyncLoad(load);
}

// "Loading ..." is over the canvas while the tab shown loads: the loads
// into other tabs of the window say so when their tab is shown. A load
// that waits for its turn says so too; a load without a tab of its own
// keeps its notice until it ends.
static void ShowLoadNoticesFor(MainWindow* win, WindowTab* shown) {
    for (AsyncLoad* load : gAsyncLoads) {
        if (load->win != win || !load->tab || load->ctrl) {
            // a load whose document is ready goes into its tab now
            continue;
        }
        bool wanted = load->tab == shown;
        bool has = NotificationExists(load->notice.wnd) && load->notice.wnd->serial == load->notice.serial;
        if (wanted && !has) {
            load->notice = load->pleaseWait ? ShowPleaseWaitNotice(win) : ShowLoadingNotice(win, load->args->fileName);
        } else if (!wanted && has) {
            RemoveLoadingNotice(load->notice);
            load->notice = LoadingNotice();
        }
    }
}

bool IsTabLoading(WindowTab* tab) {
    return tab && tab->load;
}

bool IsWindowLoading(MainWindow* win) {
    for (AsyncLoad* load : gAsyncLoads) {
        if (load->win == win) {
            return true;
        }
    }
    return false;
}

// the load into a tab whose document is not opened yet (a document opened
// for a tab not shown is there: selecting the tab shows it)
static AsyncLoad* FindLoadOfFile(const char* path) {
    for (AsyncLoad* load : gAsyncLoads) {
        if (load->tab && !load->ctrl && path && path::IsSame(load->args->fileName, path)) {
            return load;
        }
    }
    return nullptr;
}

bool IsFileLoading(const char* path) {
    if (!path) {
        return false;
    }
    char* normalized = path::Normalize(path);
    return FindLoadOfFile(normalized ? normalized : path) != nullptr;
}

bool RunWhenFileLoaded(const char* path, const FnCallback<void()>& fn) {
    char* normalized = path ? path::Normalize(path) : nullptr;
    AsyncLoad* load = FindLoadOfFile(normalized ? normalized : path);
    if (!load) {
        return false;
    }
    load->afterLoad.Append(fn);
    return true;
}

bool RunWhenTabLoaded(WindowTab* tab, const FnCallback<void()>& fn) {
    if (!tab || !tab->load) {
        return false;
    }
    tab->load->afterLoad.Append(fn);
    return true;
}

namespace {

// The loads of one drop end in any order: the tab just made for one of them
// goes before the tabs of the files dropped after it.
void PlaceTabInDropOrder(MainWindow* win, const LoadArgs* args) {
    WindowTab* tab = win->CurrentTab();
    if (!args->dropSerial || !tab || tab->type != WindowTab::Type::Document) {
        return;
    }
    tab->dropSerial = args->dropSerial;
    tab->dropIndex = args->dropIndex;
    int idx = win->GetTabIdx(tab);
    int target = idx;
    while (target > 0) {
        WindowTab* prev = win->GetTab(target - 1);
        if (prev->dropSerial != tab->dropSerial || prev->dropIndex < tab->dropIndex) {
            break;
        }
        target--;
    }
    if (idx < 0 || target == idx) {
        return;
    }
    win->tabs.RemoveAt(idx);
    win->tabs.InsertAt(target, tab);
    win->selectedTabIdx = target;
    SyncTabStrip(win);
}

// The tab a load goes into, made at once: the user sees the document's name
// and "Loading ..." while it loads, and closing the tab cancels the load.
// It is the load's before the window is laid out for it: a loading tab keeps
// the panes' room. A frame not shown yet whose document goes in before the
// show (filledBeforeShow) never shows the loading tab: the document's
// install lays out the panes and sets the bars, once, for what is seen.
WindowTab* AddTabForLoad(MainWindow* win, AsyncLoad* load, bool filledBeforeShow) {
    LoadArgs* args = load->args;
    WindowTab* current = win->CurrentTab();
    if (win->hwndFindEdit) {
        load->tabBefore = current;
        load->findTextBefore = str::Dup(HwndGetTextTemp(win->hwndFindEdit));
        load->findModifiedBefore = SendMessageW(win->hwndFindEdit, EM_GETMODIFY, 0, 0) != 0;
    }
    if (current && !IsAboutTab(current)) {
        // the shown document stays in its tab, as for any new tab
        CloseDocumentInCurrentTab(win, true, false);
    }
    auto* tab = new WindowTab(win);
    tab->SetDocumentPath(args->fileName);
    tab->showToc = ViewSettings()->ShowToc;
    tab->load = load;
    // the strip shows the new tab from here on: its text is the path's
    TabsAdd(win, tab);
    win->ctrl = nullptr;
    tab->UpdateFrameTitle(false);
    if (!filledBeforeShow) {
        MainWindowUpdateUiForCurrentTab(win);
        win->RedrawAll(true);
    }
    return tab;
}

// The tab shown before the failed load's tab is shown again: the find box,
// emptied for the loading tab, holds again what was searched or typed.
void RestoreFindBoxOfTabBefore(MainWindow* win, AsyncLoad* load) {
    HWND findBox = win->hwndFindEdit;
    bool shownAgain = load->tabBefore && win->CurrentTab() == load->tabBefore;
    if (!findBox || !shownAgain || !load->findTextBefore || str::Eq(HwndGetTextTemp(findBox), load->findTextBefore)) {
        return;
    }
    HwndSetText(findBox, load->findTextBefore);
    SendMessageW(findBox, EM_SETMODIFY, load->findModifiedBefore ? TRUE : FALSE, 0);
}

// a tab made for a load that failed goes; an empty frame keeps the message
void RemoveTabOfFailedLoad(MainWindow* win, WindowTab* tab) {
    if (!tab) {
        return;
    }
    TabsRemove(win, tab);
    delete tab;
    if (win->TabCount() == 0) {
        CloseDocumentInCurrentTab(win, false, false);
    }
}

} // namespace

static void InstallReload(MainWindow* win, WindowTab* tab, DocController* ctrl, bool changedAgain);

namespace {

// the load's document into its tab, which is the window's current one
void InstallIntoLoadingTab(AsyncLoad* load) {
    LoadArgs* args = load->args;
    WindowTab* tab = load->tab;
    tab->load = nullptr;
    load->tab = nullptr;
    if (load->reload && tab->ctrl) {
        DocController* ctrl = load->ctrl;
        load->ctrl = nullptr;
        InstallReload(load->win, tab, ctrl, load->changedAgain);
        return;
    }
    if (gCrashOnOpen) {
        log("LoadDocument: about to call CrashMe()\n");
        gCrashOnOpen();
    }
    gLastCreatedCtrl = load->ctrl;
    args->ctrl = load->ctrl;
    load->ctrl = nullptr;
    args->replaceCurrentTab = true;
    args->activateExisting = false;
    LoadDocumentFinish(args);
}

} // namespace

static void EndAsyncLoad(AsyncLoad* load, bool runAfterLoadLater) {
    gAsyncLoads.Remove(load);
    RemoveLoadingNotice(load->notice);
    if (load->tab) {
        load->tab->load = nullptr;
    }
    // what waited for the document acts on it now (or finds it missing)
    for (auto& fn : load->afterLoad) {
        if (!runAfterLoadLater || !uitask::Post(fn, "TaskAfterLoad")) {
            fn.Call();
        }
    }
    DeleteController(load->ctrl);
    delete load->chm;
    SafeEngineRelease(&load->engine);
    free(load->pageBoxes);
    delete load->pwdUI;
    delete load->args;
    str::Free(load->findTextBefore);
    delete load;
}

namespace {

// Showing the tab installs its document (and ends the load); then the tab
// shown before comes back. The find box is the frame's: showing a tab
// without its document empties it, which this passing visit, no choice of
// the user's, must not do to what was searched or typed there.
void InstallIntoTabNotShown(MainWindow* win, AsyncLoad* load) {
    WindowTab* shown = win->CurrentTab();
    HWND findBox = win->hwndFindEdit;
    char* findText = findBox ? str::Dup(HwndGetTextTemp(findBox)) : nullptr;
    bool findModified = findBox && SendMessageW(findBox, EM_GETMODIFY, 0, 0) != 0;
    TabsSelect(win, win->GetTabIdx(load->tab));
    int back = shown ? win->GetTabIdx(shown) : -1;
    if (back >= 0) {
        TabsSelect(win, back);
    }
    bool sameBox = findBox && win->hwndFindEdit == findBox;
    if (back >= 0 && sameBox && !str::Eq(HwndGetTextTemp(findBox), findText)) {
        HwndSetText(findBox, findText);
        SendMessageW(findBox, EM_SETMODIFY, findModified ? TRUE : FALSE, 0);
    }
    str::Free(findText);
}

// A reload that fails leaves the document as it was and says so: an
// automatic one marks the title (the file may still be written), a manual
// one shows the error over the document.
void ShowFailedReload(MainWindow* win, AsyncLoad* load, WindowTab* tab) {
    logf("ReloadDocument: '%s' failed to load, auto refresh: %d\n", load->args->fileName, load->autoRefresh);
    if (win->CurrentTab() != tab) {
        return;
    }
    if (tab->ctrl) {
        if (load->autoRefresh) {
            // the file may still be written: its next change reads it again
            tab->UpdateFrameTitle(true);
            MainWindowUpdateUiForCurrentTab(win);
        }
        ShowFailedReloadReason(win, load->args->fileName);
        if (!load->autoRefresh) {
            // the user's reload: the history learns of the file as after a failed load
            HandleLoadFailure(win, load->args->fileName);
        }
        return;
    }
    ShowErrorLoading(win, load->args->fileName);
}

void ShowFailedLoad(MainWindow* win, AsyncLoad* load) {
    LoadArgs* args = load->args;
    WindowTab* loadingTab = load->tab;
    if (loadingTab) {
        loadingTab->load = nullptr;
        load->tab = nullptr;
    }
    if (load->reload && loadingTab) {
        ShowFailedReload(win, load, loadingTab);
        return;
    }
    if (!load->intoExistingTab) {
        RemoveTabOfFailedLoad(win, loadingTab);
        RestoreFindBoxOfTabBefore(win, load);
    }
    // moving through the folder steps over it, however it was opened
    gFailedFiles.Append(args->fileName);
    MaximizeFrameOfFailedLoad(win, args);
    ShowErrorLoading(win, args->fileName);
    WindowTab* tab = win->CurrentTab();
    win->ctrl = tab ? tab->ctrl : nullptr;
}

void InstallAsyncLoad(MainWindow* win, AsyncLoad* load) {
    LoadArgs* args = load->args;
    if (!load->ctrl) {
        ShowFailedLoad(win, load);
    } else if (load->tab) {
        if (win->CurrentTab() != load->tab) {
            // another tab is shown: the document goes into its own tab now
            // all the same, as a load on this thread put it there, so that
            // forward searches and commands find it before it is shown
            InstallIntoTabNotShown(win, load);
            return;
        }
        InstallIntoLoadingTab(load);
    } else if (!MayReplaceCurrentDocument(args)) {
        // the user kept the shown document
    } else {
        gLastCreatedCtrl = load->ctrl;
        args->ctrl = load->ctrl;
        load->ctrl = nullptr;
        args->activateExisting = false;
        if (LoadDocumentFinish(args) == win) {
            PlaceTabInDropOrder(win, args);
        }
    }
    EndAsyncLoad(load, false);
}

void FinishAsyncLoad(AsyncLoad* load) {
    RemoveLoadingNotice(load->notice);
    LoadArgs* args = load->args;
    MainWindow* win = load->win;
    if (!win || AtomicBoolGet(&load->cancelled)) {
        // the window or the tab went while the file loaded: nothing shows it
        logf("LoadDocumentAsync: '%s' is not shown, its load was cancelled\n", args->fileName);
        EndAsyncLoad(load, false);
        return;
    }
    EngineBase* engine = load->engine;
    load->engine = nullptr;
    // the controller is made here, where the window's callback is known to live
    if (engine) {
        load->ctrl = CreateControllerForEngineOrFile(engine, args->fileName, load->pwdUI, win, load->renderQuality);
    }
    // a help file's browser host is a window of this thread
    if (DocController* chm = load->chm) {
        load->chm = nullptr;
        if (EmbedChmHost(win, chm)) {
            load->ctrl = chm;
        } else {
            delete chm;
        }
    }
    DisplayModel* dm = load->ctrl ? load->ctrl->AsFixed() : nullptr;
    if (dm && load->pageBoxes) {
        dm->TakePageBoxes(load->pageBoxes);
        load->pageBoxes = nullptr;
    }
    // the record is gone after the install: the name is kept for the log
    char* name = str::DupTemp(args->fileName);
    i64 start = TimeStampNow();
    NoteStartupStep("document: into its tab");
    InstallAsyncLoad(win, load);
    NoteStartupStep("document: in its tab");
    logf("LoadDocumentAsync: '%s' into its tab in %.2f ms\n", name, ElapsedMs(start));
}

void ScheduleNextLoadInTurn();

void LoadDocumentAsyncFinishTask(AsyncLoad* load) {
    load->threadDone = true;
    bool inTurn = load->inTurn;
    FinishAsyncLoad(load);
    if (inTurn) {
        ScheduleNextLoadInTurn();
    }
}

// The loading thread's part of a load (or the UI thread's, for a document
// already opened early, whose open read it too): no window is touched here,
// and no window is read. The controller is made on the UI thread, and the
// password prompt runs there.
void OpenDocumentOfLoad(AsyncLoad* load) {
    LoadArgs* args = load->args;
    EngineBase* engine = args->engine;
    args->engine = nullptr;
    PageInfo* pageBoxes = nullptr;
    if (!engine && !AtomicBoolGet(&load->cancelled)) {
        engine = OpenEngineForLoad(args->fileName, load->pwdUI, load->renderQuality, &pageBoxes);
    }
    if (engine && AtomicBoolGet(&load->cancelled)) {
        // nobody waits for it: it is freed here, not on the UI thread
        SafeEngineRelease(&engine);
        free(pageBoxes);
        pageBoxes = nullptr;
    }
    // an engine opened early had its boxes, outline and title read then
    if (engine && !pageBoxes) {
        pageBoxes = ReadDocumentAhead(engine);
    }
    load->pageBoxes = pageBoxes;
    load->engine = engine;
    if (!engine && !AtomicBoolGet(&load->cancelled) && IsChmFile(args->fileName)) {
        // A help file is read and checked here, however long a damaged one
        // takes; only its browser host is made on the UI thread.
        load->chm = ReadChmDocument(args->fileName, load->cb);
        if (load->chm && AtomicBoolGet(&load->cancelled)) {
            delete load->chm;
            load->chm = nullptr;
        }
    }
}

void LoadDocumentThread(AsyncLoad* load) {
    OpenDocumentOfLoad(load);
    if (!uitask::Post(MkFnCallback(LoadDocumentAsyncFinishTask, load), "TaskLoadDocumentAsyncFinish")) {
        // no UI to hand it to: the program is ending
        SafeEngineRelease(&load->engine);
    }
}

void StartLoadThread(AsyncLoad* load) {
    load->threadStarted = true;
    RunAsync(MkFnCallback(LoadDocumentThread, load), "LoadDocumentThread");
}

// --- loads that take turns

// A restored session opens every tab at once: their documents load one
// after another, so that the one the user looks at does not share the disk
// and the processor with all the others. A tab shown goes first.

bool IsTurnTaken() {
    for (AsyncLoad* load : gAsyncLoads) {
        if (load->inTurn && load->threadStarted && !load->threadDone) {
            return true;
        }
    }
    return false;
}

AsyncLoad* NextLoadInTurn() {
    AsyncLoad* next = nullptr;
    for (AsyncLoad* load : gAsyncLoads) {
        if (!load->inTurn || load->threadStarted) {
            continue;
        }
        bool shown = load->win && load->tab && load->win->CurrentTab() == load->tab;
        if (shown) {
            return load;
        }
        next = next ? next : load;
    }
    return next;
}

bool gNextLoadInTurnPosted = false;

void StartNextLoadInTurnTask() {
    gNextLoadInTurnPosted = false;
    if (IsTurnTaken()) {
        return;
    }
    if (AsyncLoad* next = NextLoadInTurn()) {
        StartLoadThread(next);
    }
}

// Runs once the UI thread is free again: the tabs restored together are all
// there and the one to show is selected by then.
void ScheduleNextLoadInTurn() {
    if (gNextLoadInTurnPosted) {
        return;
    }
    gNextLoadInTurnPosted = uitask::Post(MkFnCallback(StartNextLoadInTurnTask), "TaskStartNextLoadInTurn");
}

} // namespace

// the record of a load into win (UI thread), its thread not started
static AsyncLoad* NewAsyncLoad(MainWindow* win, LoadArgs* args) {
    auto* load = new AsyncLoad();
    load->cb = EnsureControllerCallback(win);
    load->args = args->Clone();
    // "file.pdf?page=3": the page is for the document the load shows
    load->args->fileArgs = args->fileArgs;
    args->fileArgs = nullptr;
    load->win = win;
    load->pwdUI = new PasswordUIImpl(win);
    load->renderQuality = ResolveRenderQuality(kRenderQualityFromSettings);
    return load;
}

void FinishLoadOfShownTab(WindowTab* tab) {
    AsyncLoad* load = tab ? tab->load : nullptr;
    if (!load || !load->ctrl || !load->win || load->win->CurrentTab() != tab) {
        return;
    }
    InstallIntoLoadingTab(load);
    EndAsyncLoad(load, false);
}

// A new frame's document that opened while the frame was made: there is
// nothing to wait for on a loading thread. A load in turn (a restored tab)
// goes so only as the first of its frame: no tab before it waits.
static bool FinishesBeforeFirstShow(MainWindow* win, AsyncLoad* load, bool withTab) {
    bool firstOfFrame = !load->inTurn || win->TabCount() == 0;
    return win->firstShow.pending && withTab && firstOfFrame &&
           EarlyOpenReady(load->args->fileName, load->renderQuality);
}

// The document goes into its tab before the frame is first shown: its page
// is asked for first and renders while the frame is shown and painted, and
// the frame is painted once, with the document's bars, instead of empty and
// then again.
static void FinishLoadBeforeFirstShow(MainWindow* win, AsyncLoad* load) {
    // the document is placed in the page area the frame is shown with
    LayOutBeforeFirstShow(win);
    load->threadStarted = true;
    OpenDocumentOfLoad(load);
    load->threadDone = true;
    FinishAsyncLoad(load);
    // a load that failed leaves the frame to show its message
    ShowMadeMainWindow(win);
}

MainWindow* LoadDocumentAsync(LoadArgs* args) {
    if (gCrashOnOpen && !args->tabWhileLoading) {
        log("LoadDocumentAsync: about to call CrashMe()\n");
        gCrashOnOpen();
    }
    if (RefuseTooLongPath(args)) {
        return nullptr;
    }
    if (CheckMissingFile(args)) {
        ShowFileNotFound(args->win, args->fileName);
        return nullptr;
    }
    NoteStartupStep("load: file found");
    if (args->activateExisting) {
        MainWindow* existing = FindMainWindowByFile(args->fileName, true);
        if (existing) {
            existing->Focus();
            return existing;
        }
    }
    // a new frame comes up with the load's tab and notice in it: shown
    // before them, it would be painted whole twice
    bool withTab = args->tabWhileLoading && !args->replaceCurrentTab;
    MainWindow* win = PickWindowForLoad(args, withTab);
    if (!win) {
        return nullptr;
    }
    AsyncLoad* load = NewAsyncLoad(win, args);
    // only a load with a tab of its own can wait: the tab says it loads
    load->inTurn = args->loadInTurn && withTab;
    bool beforeShow = FinishesBeforeFirstShow(win, load, withTab);
    if (withTab) {
        load->tab = AddTabForLoad(win, load, beforeShow);
    }
    NoteStartupStep("load: tab added");
    gAsyncLoads.Append(load);
    if (beforeShow) {
        FinishLoadBeforeFirstShow(win, load);
        return win;
    }
    if (load->tab) {
        ShowLoadNoticesFor(win, load->tab);
    } else {
        load->notice = ShowLoadingNotice(win, load->args->fileName);
    }
    ShowMadeMainWindow(win);
    if (load->inTurn) {
        ScheduleNextLoadInTurn();
    } else {
        StartLoadThread(load);
    }
    return win;
}

// --- installing a controller

static void OnFileChanged(WindowTab* tab) {
    // the watcher thread only posts; the task finds out whether the tab lives
    ScheduleReloadTab(tab);
}

// the file's size and time from one look, without opening it; false when
// it cannot be looked at
static bool LookAtFile(const char* path, i64* size, FILETIME* time) {
    WIN32_FILE_ATTRIBUTE_DATA attrs{};
    if (!path || !GetFileAttributesExW(ToWStrTemp(path), GetFileExInfoStandard, &attrs)) {
        return false;
    }
    *size = ((i64)attrs.nFileSizeHigh << 32) | attrs.nFileSizeLow;
    *time = attrs.ftLastWriteTime;
    return true;
}

void NoteOwnWriteOfTabFile(WindowTab* tab) {
    if (!LookAtFile(tab->filePath, &tab->ownWriteSize, &tab->ownWriteTime)) {
        tab->ownWriteSize = -1;
    }
}

// the file is as our own last save left it
static bool IsAsOwnWriteLeftIt(WindowTab* tab) {
    i64 size = 0;
    FILETIME time{};
    if (tab->ownWriteSize < 0 || !LookAtFile(tab->filePath, &size, &time)) {
        return false;
    }
    return size == tab->ownWriteSize && CompareFileTime(&time, &tab->ownWriteTime) == 0;
}

static void ReloadTabTask(WindowTab* tab) {
    MainWindow* win = FindMainWindowByTab(tab);
    if (!win) {
        return;
    }
    if (IsAsOwnWriteLeftIt(tab)) {
        // the notice of our own save, which the save showed already
        logf("ReloadTab: '%s' is as our own save left it\n", tab->filePath);
        return;
    }
    // another writer's change: a later notice is never taken for ours
    tab->ownWriteSize = -1;
    tab->reloadOnFocus = true;
    if (tab == win->CurrentTab()) {
        SetTimer(win->hwndCanvas, kAutoReloadTimerId, kAutoReloadDelayMs, nullptr);
    }
}

void ScheduleReloadTab(WindowTab* tab) {
    uitask::Post(MkFnCallback(ReloadTabTask, tab), "ReloadTab");
}

// A document the engine shows only in part says so until the user closes
// the note. The engine is asked once the document is free: a render of the
// new document may already hold it (for ever, on a page that never ends).
class WarnOfUnsupportedFeaturesWork : public DocumentWork {
  public:
    void Run(MainWindow* win, DocController* ctrl) override {
        char* features = ctrl->GetProperty(kPropUnsupportedFeatures);
        if (!str::IsEmpty(features)) {
            char* msg = str::Format(
                GetTranslation("This document uses unsupported features (%s) and might not render properly"),
                features);
            ShowPersistentWarning(win->hwndCanvas, msg);
            str::Free(msg);
        }
        str::Free(features);
    }
};
static const char* kWarnOfUnsupportedFeaturesWork = "WarnOfUnsupportedFeatures";

MainWindow* LoadDocumentFinish(LoadArgs* args) {
    MainWindow* win = args->win;
    GlobalPrefs* prefs = ViewSettings();
    bool newTab = prefs->UseTabs && !args->replaceCurrentTab;
    WindowTab* tab = win->CurrentTab();
    if (!tab || IsAboutTab(tab)) {
        args->replaceCurrentTab = false;
        newTab = true;
    } else {
        bool otherFile = tab->filePath && !path::IsSame(tab->filePath, args->fileName);
        if (args->replaceCurrentTab && otherFile) {
            // the document the tab gives up opens where the user left it
            UpdateTabFileDisplayState(tab);
        }
        CloseDocumentInCurrentTab(win, true, args->replaceCurrentTab);
        if (args->replaceCurrentTab) {
            tab->SetDocumentPath(args->fileName);
            newTab = false;
        } else {
            newTab = true;
        }
    }
    if (newTab) {
        tab = new WindowTab(win);
        tab->SetDocumentPath(args->fileName);
        tab->showToc = prefs->ShowToc;
        TabsAdd(win, tab);
        win->currentTab = tab;
    }
    args->placeWindow = !prefs->UseTabs;
    if (!args->lazyLoad) {
        ReplaceDocumentInCurrentTab(args, args->ctrl, nullptr);
    }
    i64 start = TimeStampNow();
    win->currentTab = nullptr;
    tab = win->CurrentTab();
    if (tab && !tab->ctrl && !tab->tabState) {
        // a lazy or failed load: the state waits for the document
        tab->tabState = args->tabState;
    } else if (tab && tab->ctrl && args->tabState) {
        // the arrival placed the document in it
        tab->tabState = nullptr;
    }
    ReportIf(tab && tab->watcher);
    if (tab && !tab->watcher && prefs->ReloadModifiedDocuments) {
        tab->watcher = FileWatcherSubscribe(tab->filePath, MkFnCallback(OnFileChanged, tab));
    }
    TabsOnChangeDoc(win);
    if (tab && tab->ctrl) {
        RunWhenDocumentFree(win, kWarnOfUnsupportedFeaturesWork, new WarnOfUnsupportedFeaturesWork());
    }
    double tabMs = ElapsedMs(start);
    if (prefs->RememberOpenedFiles && tab && tab->filePath) {
        gFileHistory.MarkFileLoaded(args->fileName);
    }
    // the picture, the settings file and the shell's list wait for the paint
    RecordOpenAfterPaint(win, tab, args);
    logf("LoadDocumentFinish: after the document was in its tab %.2f ms (tab and watcher %.2f ms, history %.2f ms)\n",
         ElapsedMs(start), tabMs, ElapsedMs(start) - tabMs);
    return win;
}

// A frame made hidden for the load is shown here, and painted at once: it
// appears with its page. A frame already on screen (the loading tab showed
// it) is shown in its state and activated as before, but paints with its next
// WM_PAINT, after this step, so that the input that waited meanwhile is
// answered first.
static void ShowPlacedFrame(MainWindow* win, bool maximized) {
    HWND hwndFrame = win->hwndFrame;
    if (win->firstShow.pending) {
        // made for this load and filled before its first show
        ShowMadeMainWindow(win);
        return;
    }
    bool onScreen = IsWindowVisible(hwndFrame) && !IsIconic(hwndFrame);
    ShowWindow(hwndFrame, maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    if (!onScreen) {
        UpdateWindow(hwndFrame);
    }
}

void ReplaceDocumentInCurrentTab(LoadArgs* args, DocController* ctrl, FileState* fs) {
    MainWindow* win = args->win;
    if (ReportIf(!win)) {
        return;
    }
    WindowTab* tab = win->CurrentTab();
    if (ReportIf(!tab)) {
        return;
    }
    GlobalPrefs* prefs = ViewSettings();
    if (!fs) {
        // by path only: two files of the same name in two folders are two
        // documents
        fs = SavedFileStateFor(args->fileName);
    }
    if (fs && fs->UseDefaultState) {
        fs = nullptr;
    }
    DisplayMode displayMode = DisplayModeFromString(prefs->DefaultDisplayMode, DisplayMode::Automatic);
    float zoom = ZoomFromString(prefs->DefaultZoom, kZoomFitPage);
    int pageNo = 1;
    ScrollState ss;
    int rotation = 0;
    if (fs) {
        pageNo = fs->PageNo;
        displayMode = DisplayModeFromString(fs->DisplayMode, DisplayMode::Automatic);
        zoom = ZoomFromString(fs->Zoom, kZoomFitPage);
        rotation = fs->Rotation;
    }
    // A restored tab's saved view: the document is laid out and placed once,
    // in it, instead of at the file's last view and then again at the tab's.
    TabState* state = ctrl ? args->tabState : nullptr;
    SettingsPointF savedScroll = fs ? fs->ScrollPos : SettingsPointF{-1, -1};
    if (state) {
        DisplayMode savedMode = DisplayModeFromString(state->DisplayMode, DisplayMode::Automatic);
        displayMode = savedMode != DisplayMode::Automatic ? savedMode : displayMode;
        zoom = ZoomFromString(state->Zoom, zoom);
        rotation = state->Rotation;
        pageNo = state->PageNo;
        savedScroll = state->ScrollPos;
        if (pageNo < 1 || pageNo > ctrl->PageCount()) {
            // a page that is gone: its scroll position is of no use either
            pageNo = pageNo > 0 ? ctrl->PageCount() : 1;
            savedScroll = {-1, -1};
        }
    }
    // "file.pdf?page=3": the document is placed at the page asked for, once,
    // not at its saved view and then again
    int askedPage = ctrl && args->fileArgs ? args->fileArgs->page : 0;
    bool pageAsked = askedPage > 0 && ctrl->ValidPageNo(askedPage);
    if (pageAsked) {
        pageNo = askedPage;
    }

    i64 start = TimeStampNow();
    SidebarOnDocumentClosing(win);
    DocController* prevCtrl = win->ctrl;
    if (prevCtrl && prevCtrl != tab->ctrl) {
        prevCtrl = nullptr;
    }
    tab->ctrl = ctrl;
    win->ctrl = ctrl;
    win->ClearMouseState();
    if (!ctrl) {
        fs = nullptr;
    }
    if (fs || state) {
        // a window in presentation keeps the outline choice made for it
        if (win->presentation == PresentationMode::Disabled) {
            tab->showToc = state ? state->ShowToc : fs->ShowToc;
        }
        tab->tocState = state ? *state->TocState : *fs->TocState;
    }

    // The panes take their room before the pages are placed: a long
    // document is laid out once, at the size it is shown at, and nothing is
    // rendered for a page area the panes then take from.
    DisplayModel* dm = ctrl ? ctrl->AsFixed() : nullptr;
    win->ctrlAwaitingLayout = dm;
    win->tocTreeAfterFirstPage = dm != nullptr;
    LayOutPanesForCurrentTab(win);
    win->tocTreeAfterFirstPage = false;
    win->ctrlAwaitingLayout = nullptr;
    double panesMs = ElapsedMs(start);
    if (dm) {
        dm->GetEngine()->hideAnnotations = tab->hideAnnotations;
        int dpi = prefs->CustomScreenDPI > 0 ? prefs->CustomScreenDPI : DpiGetForHwnd(win->hwndFrame);
        dm->SetInitialViewSettings(displayMode, pageNo, win->GetViewPortSize(), dpi);
        // comic books and image folders keep the page order they were last
        // read in; new ones follow the manga-mode setting
        Kind kind = dm->GetEngine()->kind;
        if (kind == kindEngineComicBooks || kind == kindEngineImageDir) {
            dm->SetDisplayR2L(fs ? fs->DisplayR2L : prefs->ComicBookUI.CbxMangaMode);
        }
        DisplayModel* prevDm = prevCtrl ? prevCtrl->AsFixed() : nullptr;
        if (prevDm && str::Eq(prevDm->FilePath(), dm->FilePath())) {
            // a reload: the old bitmaps stand in until the new ones arrive
            KeepPageBitmapsFor(prevDm, dm);
            dm->CopyNavHistory(prevDm);
        }
    } else if (ctrl && ctrl->AsChm()) {
        AttachChmHost(ctrl);
    } else if (ctrl) {
        ReportIf(true);
    }
    if (prevCtrl) {
        DeleteController(prevCtrl);
    }
    // the editor's list held the old controller's annotations
    UpdateAnnotationsList(tab->editAnnotsWindow);
    if ((fs || state) && !pageAsked) {
        if (dm && pageNo >= 1 && pageNo <= dm->PageCount() && zoom != kZoomFitContent) {
            ss.page = pageNo;
            ss.x = savedScroll.X;
            ss.y = savedScroll.Y;
        } else if (dm && dm->PageCount() > 0) {
            pageNo = std::clamp(pageNo, 1, dm->PageCount());
        }
    }
    if (dm) {
        dm->Relayout(zoom, rotation);
    }
    double layoutMs = ElapsedMs(start);
    tab->UpdateFrameTitle(false);
    // the panes were laid out for this document above
    MainWindowUpdateBarsForCurrentTab(win);
    if (dm) {
        LookForSynchronizer(win);
    }
    double uiMs = ElapsedMs(start);

    // read before the frame is shown, which may tell the settings otherwise
    bool savedFullScreen = IsSavedFullScreen(fs);
    bool placing = !args->noPlaceWindow && (args->isNewWindow || (fs && args->placeWindow));
    // a frame not shown yet is shown after its page is asked for, which
    // then renders while the frame is shown and painted
    bool showFirst = !win->firstShow.pending;
    if (placing && args->showFrame && showFirst) {
        ShowPlacedFrame(win, IsShownMaximized(fs));
    }
    double shownMs = ElapsedMs(start);
    if (dm && (args->showFrame || pageNo != 1)) {
        if (ss.page > 0) {
            dm->SetScrollState(ss);
        } else {
            dm->GoToPage(pageNo, false);
        }
    }
    if (placing && args->showFrame && !showFirst) {
        ShowPlacedFrame(win, IsShownMaximized(fs));
    }
    ShowChmStartPage(ctrl, pageNo, zoom);
    ScheduleRepaint(win, 0);
    logf("ReplaceDocumentInCurrentTab: panes %.2f ms, laid out in %.2f ms, bars %.2f ms, frame shown %.2f ms, placed "
         "at its page %.2f ms\n",
         panesMs, layoutMs - panesMs, uiMs - layoutMs, shownMs - uiMs, ElapsedMs(start) - shownMs);
    bool placed = !args->noPlaceWindow && (args->isNewWindow || args->placeWindow);
    if (ctrl && placed && args->showFrame && savedFullScreen) {
        EnterFullScreen(win, false);
    } else if (ctrl && !args->isNewWindow && win->InPresentation()) {
        ctrl->SetPresentationMode(true);
    }
}

void CloseDocumentInCurrentTab(MainWindow* win, bool keepUI, bool deleteModel) {
    DetachChmHost(win->ctrl);
    SidebarOnDocumentClosing(win);
    // its lines describe the document that goes
    ClosePropertiesWindow(win->hwndFrame);
    win->ClearMouseState();
    win->ctrl = nullptr;
    WindowTab* tab = win->CurrentTab();
    if (tab) {
        tab->selectedAnnotation = nullptr;
        if (deleteModel) {
            DeleteController(tab->ctrl);
            tab->ctrl = nullptr;
            FileWatcherUnsubscribe(tab->watcher);
            tab->watcher = nullptr;
        } else {
            win->currentTab = nullptr;
        }
    } else if (!deleteModel) {
        win->currentTab = nullptr;
    }
    // what they say is about the document that goes; the page information
    // stays for the document that comes (the window without one drops it)
    const char* groups[] = {kNotifGroupResponseToAction, kNotifGroupCursorPosHelper, kNotifGroupZoom,
                            kNotifGroupAnnotation};
    for (const char* group : groups) {
        RemoveNotificationsForGroup(win->hwndCanvas, group);
    }
    win->mouseAction = MouseAction::None;
    win->showSelection = false;
    if (keepUI) {
        return;
    }
    ShowScrollBar(win->hwndCanvas, SB_BOTH, FALSE);
    win->RedrawAll(false);
    HwndSetText(win->hwndFrame, kAppName);
}

// --- reloading

// a changed file gets a new picture, and a remembered key follows the one
// the engine now holds
static void UpdateHistoryAfterReload(MainWindow* win, WindowTab* tab) {
    FileState* fs = gFileHistory.Find(tab->filePath);
    if (!fs) {
        return;
    }
    if (ViewSettings()->ShowStartPage && tab->ctrl) {
        CreateThumbnailForFile(tab->ctrl, fs);
    }
    EngineBase* engine = tab->GetEngine();
    char* key = engine ? engine->GetDecryptionKey() : nullptr;
    // the engine holds a key only when the user chose to keep it
    if (key && !str::Eq(key, fs->DecryptionKey)) {
        str::ReplaceWithCopy(&fs->DecryptionKey, key);
    }
    str::Free(key);
}

// Reloading drops the tab's unsaved annotations: an automatic reload waits
// until they are saved or discarded, a manual one asks first. False when
// the document stays as it is.
static bool MayReloadOverAnnotations(MainWindow* win, WindowTab* tab, bool autoRefresh) {
    if (!HasUnsavedAnnotations(tab)) {
        return true;
    }
    if (autoRefresh) {
        log("ReloadDocument: unsaved annotations, automatic reload postponed\n");
        tab->reloadOnFocus = true;
        tab->UpdateFrameTitle(true);
        MainWindowUpdateUiForCurrentTab(win);
        return false;
    }
    if (!MaybeSaveAnnotations(tab)) {
        return false;
    }
    tab->askedToSaveAnnotations = false;
    return true;
}

// The reloaded document in place of the tab's, shown the way the tab shows
// its document now (the user may have moved while the file was read).
static void ReplaceWithReloaded(MainWindow* win, WindowTab* tab, DocController* ctrl) {
    FileState* fs = NewFileState(tab->filePath);
    if (tab->ctrl) {
        tab->ctrl->GetDisplayState(fs);
    }
    // the reloaded document keeps its outline as shown
    SaveTocStateToFileState(tab, fs);
    fs->UseDefaultState = false;
    LoadArgs args(tab->filePath, win);
    args.showFrame = true;
    args.placeWindow = false;
    args.noPlaceWindow = true;
    ReplaceDocumentInCurrentTab(&args, ctrl, fs);
    DeleteFileState(fs);
    // The page may stay what it was while the page count changed: the
    // shown page information counts the pages of the reloaded file.
    if (IsMainWindowValid(win) && win->ctrl == ctrl) {
        RefreshPageInfoHelper(win, win->currPageNo);
    }
}

static void InstallReload(MainWindow* win, WindowTab* tab, DocController* ctrl, bool changedAgain) {
    gLastCreatedCtrl = ctrl;
    ReplaceWithReloaded(win, tab, ctrl);
    tab->reloadOnFocus = false;
    UpdateHistoryAfterReload(win, tab);
    if (changedAgain) {
        // what was read may be older than the file now
        ScheduleReloadTab(tab);
    }
}

// A load into a tab of the window that stays what it is until the
// document is in; closing the tab cancels it.
static void StartLoadIntoTab(MainWindow* win, WindowTab* tab, LoadArgs* args, bool reload, bool autoRefresh,
                             bool pleaseWait = false) {
    AsyncLoad* load = NewAsyncLoad(win, args);
    load->pleaseWait = pleaseWait;
    load->tab = tab;
    tab->load = load;
    load->intoExistingTab = true;
    load->reload = reload;
    load->autoRefresh = autoRefresh;
    gAsyncLoads.Append(load);
    if (tab == win->CurrentTab() && ThumbsPanelNeedsLayout(win)) {
        // a restored tab's first load keeps the thumbnails' room
        RelayoutWindow(win);
    }
    ShowLoadNoticesFor(win, win->CurrentTab());
    StartLoadThread(load);
}

bool ReloadDocumentOnLoadingThread(MainWindow* win, bool autoRefresh, bool pleaseWait) {
    WindowTab* tab = win->CurrentTab();
    if (!tab || IsAboutTab(tab)) {
        return false;
    }
    if (IsTabLoading(tab)) {
        // its document comes with the load under way; a second would race it
        logf("ReloadDocument: '%s' is still loading\n", tab->filePath);
        if (autoRefresh && tab->load->reload) {
            tab->load->changedAgain = true;
        }
        return false;
    }
    if (str::IsEmpty(tab->filePath) || (!tab->ctrl && autoRefresh)) {
        return ReloadDocument(win, autoRefresh);
    }
    tab->selectedAnnotation = nullptr;
    LoadArgs args(tab->filePath, win);
    args.replaceCurrentTab = true;
    args.noSavePrefs = true;
    if (!tab->ctrl) {
        // a restored tab shown for the first time
        args.tabState = tab->tabState;
        StartLoadIntoTab(win, tab, &args, false, false, pleaseWait);
        return true;
    }
    if (!MayReloadOverAnnotations(win, tab, autoRefresh)) {
        return false;
    }
    logf("ReloadDocument: %s, auto refresh: %d, on the loading thread\n", tab->filePath, autoRefresh);
    StartLoadIntoTab(win, tab, &args, true, autoRefresh);
    return true;
}

bool LoadIntoCurrentTab(MainWindow* win, const char* path) {
    WindowTab* tab = win->CurrentTab();
    if (!tab || IsAboutTab(tab) || IsTabLoading(tab)) {
        return false;
    }
    LoadArgs args(path, win);
    args.replaceCurrentTab = true;
    if (CheckMissingFile(&args)) {
        ShowFileNotFound(win, args.fileName);
        return false;
    }
    if (!MayReplaceCurrentDocument(&args)) {
        return false;
    }
    StartLoadIntoTab(win, tab, &args, false, false);
    return true;
}

bool LoadIntoTab(MainWindow* win, WindowTab* tab, const char* path) {
    if (tab == win->CurrentTab() || IsChmFile(path)) {
        // a help file's browser window is made on this thread, for the tab shown
        if (tab != win->CurrentTab()) {
            TabsSelect(win, win->GetTabIdx(tab));
        }
        return LoadIntoCurrentTab(win, path);
    }
    if (!tab || IsAboutTab(tab) || IsTabLoading(tab)) {
        return false;
    }
    LoadArgs args(path, win);
    args.replaceCurrentTab = true;
    args.noSavePrefs = true;
    StartLoadIntoTab(win, tab, &args, false, false);
    return true;
}

bool ReloadDocument(MainWindow* win, bool autoRefresh) {
    WindowTab* tab = win->CurrentTab();
    if (!tab || IsAboutTab(tab)) {
        return false;
    }
    tab->selectedAnnotation = nullptr;
    if (IsTabLoading(tab)) {
        // its document comes with the load under way; a second would race it
        logf("ReloadDocument: '%s' is still loading\n", tab->filePath);
        return false;
    }
    if (!tab->ctrl) {
        if (autoRefresh) {
            return false;
        }
        if (str::IsEmpty(tab->filePath)) {
            log("ReloadDocument: tab->filePath is empty, can't reload\n");
            return false;
        }
        LoadArgs args(tab->filePath, win);
        args.replaceCurrentTab = true;
        args.noSavePrefs = true;
        args.tabState = tab->tabState;
        return LoadDocument(&args) != nullptr;
    }
    if (str::IsEmpty(tab->filePath)) {
        logf("ReloadDocument: tab->filePath is empty, auto refresh: %d\n", autoRefresh);
        return false;
    }
    if (!MayReloadOverAnnotations(win, tab, autoRefresh)) {
        return false;
    }
    logf("ReloadDocument: %s, auto refresh: %d\n", tab->filePath, autoRefresh);
    PasswordUIImpl pwdUI(win);
    DocController* ctrl = CreateControllerForEngineOrFile(nullptr, tab->filePath, &pwdUI, win);
    if (!IsMainWindowValid(win) || win->CurrentTab() != tab) {
        DeleteController(ctrl);
        return false;
    }
    // read now, while nothing renders the new document: read once it is
    // shown, they would wait for its first render
    DisplayModel* readAhead = ctrl ? ctrl->AsFixed() : nullptr;
    ReadOutlineAndTitleAhead(readAhead ? readAhead->GetEngine() : nullptr);
    if (!ctrl && autoRefresh) {
        tab->UpdateFrameTitle(true);
        MainWindowUpdateUiForCurrentTab(win);
        ShowFailedReloadReason(win, tab->filePath);
        return false;
    }
    ReplaceWithReloaded(win, tab, ctrl);
    if (ctrl) {
        tab->reloadOnFocus = false;
        UpdateHistoryAfterReload(win, tab);
    }
    return ctrl != nullptr;
}

// --- switching tabs

void LoadModelIntoTab(WindowTab* tab) {
    MainWindow* win = tab ? tab->win : nullptr;
    if (!win || !IsMainWindowValid(win)) {
        return;
    }
    // a restored tab gone to from a document: the pages the user saw go,
    // and the window says to wait for the tab's own
    bool pleaseWait = ViewSettings()->LazyLoading && win->IsDocLoaded() && !tab->ctrl && !tab->load &&
                      tab->type == WindowTab::Type::Document;
    CloseDocumentInCurrentTab(win, true, false);
    win->currentTab = tab;
    win->ctrl = tab->ctrl;
    AttachChmHost(tab->ctrl);
    tab->UpdateFrameTitle(false);
    MainWindowUpdateUiForCurrentTab(win);
    if (DisplayModel* dm = tab->AsFixed()) {
        if (tab->canvasRc != win->canvasRc) {
            dm->SetViewPortSize(win->GetViewPortSize());
        } else {
            dm->SetScrollState(dm->GetScrollState());
        }
        UpdateCanvasScrollbars(win, dm->GetCanvasSize());
    } else {
        ShowScrollBar(win->hwndCanvas, SB_BOTH, FALSE);
    }
    if (tab->ctrl) {
        // the page as the tab's viewport shows it now, not as it was while
        // the window was laid out for the previous tab
        ShowPageInPageBox(win, tab->ctrl->CurrentPageNo());
    }
    tab->canvasRc = win->canvasRc;
    // the tab's selection comes back with it: shown, and what Copy takes
    win->showSelection = tab->selectionOnPage != nullptr;
    win->currentTab = nullptr;
    ShowLoadNoticesFor(win, tab);
    if (tab->load) {
        // a document opened while the tab was not shown goes in now; one
        // still loading comes when its load ends
        FinishLoadOfShownTab(tab);
    } else if (tab->type == WindowTab::Type::None) {
        logf("LoadModelIntoTab: tab 0x%p has Type::None, skipping reload\n", (void*)tab);
    } else if (tab->type == WindowTab::Type::Document) {
        if (!tab->ctrl && ViewSettings()->LazyLoading) {
            // its first load, with its notice over the tab
            ReloadDocumentOnLoadingThread(win, false, pleaseWait);
        } else if (tab->reloadOnFocus) {
            tab->reloadOnFocus = false;
            ReloadDocumentOnLoadingThread(win, true);
        }
    }
    win->RedrawAll(true);
}

// --- lookups

WindowTab* FindTabByFile(const char* path) {
    if (!path) {
        return nullptr;
    }
    char* normalized = path::Normalize(path);
    WindowTab* res = nullptr;
    for (MainWindow* win : gWindows) {
        for (WindowTab* tab : win->tabs) {
            if (!res && tab->filePath && path::IsSame(tab->filePath, normalized)) {
                res = tab;
            }
        }
    }
    return res;
}

MainWindow* FindMainWindowByFile(const char* path, bool selectTab) {
    WindowTab* tab = FindTabByFile(path);
    if (!tab) {
        return nullptr;
    }
    MainWindow* win = tab->win;
    if (selectTab && win->CurrentTab() != tab) {
        TabsSelect(win, win->GetTabIdx(tab));
    }
    return win;
}
