// Entry points of the frame area: creating and laying out frame windows,
// loading documents into their tabs, reloading, switching and closing.
// Everything here runs on the UI thread.
#pragma once

#include "ui/frame/MainWindow.h"

struct FileState;
struct FileArgs;

// --- window classes and creation (FrameWindow.cpp)
constexpr const WCHAR* kFrameClassName = L"TESSARY_FRAME";
constexpr const WCHAR* kCanvasClassName = L"TESSARY_CANVAS";
constexpr const char* kAppName = "Tessary";

bool RegisterFrameWindowClass();
MainWindow* CreateAndShowMainWindow();
// A frame made and shown in the state a load will give it, so that it
// never passes through another: maximized, or normal at normalPos (empty:
// the settings' WindowPos). CreateAndShowMainWindow is the maximized one.
MainWindow* CreateAndShowMainWindowAs(bool maximized, Rect normalPos);
// a frame that is not shown (its caller shows it, or it works unseen)
MainWindow* CreateHiddenMainWindow();
// As CreateAndShowMainWindowAs, but the frame is shown by ShowMadeMainWindow:
// its caller fills it first, so that its first paint is already the right
// one (a second full paint of a new frame costs a start-up ~100 ms).
MainWindow* CreateMainWindowToShowLater(bool maximized, Rect normalPos);
// shows a frame of CreateMainWindowToShowLater; nothing for any other
void ShowMadeMainWindow(MainWindow* win);
void RelayoutWindow(MainWindow* win);
// While held, RelayoutWindow only notes that a layout is due; the release of
// the last hold lays the frame out once if one is. Holds nest. UI thread.
void HoldLayout(MainWindow* win);
void ReleaseLayout(MainWindow* win);
// the held layout of a frame not yet shown, done now; nothing after that
void LayOutBeforeFirstShow(MainWindow* win);
void RememberWindowState(MainWindow* win);
// the panes, then the bars, as the current tab wants them
void MainWindowUpdateUiForCurrentTab(MainWindow* win);
// title, menus and toolbar only: for a tab whose panes are laid out already
void MainWindowUpdateBarsForCurrentTab(MainWindow* win);
// the sidebar and thumbnails as the current tab wants them, in one layout
void LayOutPanesForCurrentTab(MainWindow* win);
// the smallest frame width a sidebar of sidebarDx leaves usable, DPI-scaled
int FrameMinTrackWidth(HWND hwndFrame, int sidebarDx);
constexpr int kFrameMinCanvasDx = 350;
constexpr int kFrameMinDy = 320;
// lo..hi, where hi wins over lo when they cross and nothing goes below 0
int ClampCrossing(int v, int lo, int hi);
// How full screen and presentation ask the system to keep the display on
// (SetThreadExecutionState): a seam for tests, which read the requests back.
extern EXECUTION_STATE(WINAPI* gSetThreadExecutionState)(EXECUTION_STATE flags);
void EnterFullScreen(MainWindow* win, bool presentation);
void ExitFullScreen(MainWindow* win);
void ToggleFullScreen(MainWindow* win, bool presentation);
bool SwitchToDisplayMode(MainWindow* win, DisplayMode mode, bool keepContinuous);
bool SmartZoom(MainWindow* win, float zoom, Point* fixPt, bool smart);
void MainWindowRerender(MainWindow* win, bool canvasOnly);

// --- frame window procedure (FrameProc.cpp)
LRESULT CALLBACK WndProcFrame(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// The command server of other processes (DDE, WM_COPYDATA) the frames hand
// those messages to: true when msg was one of them, *res then holds the
// answer. Set when the program starts its server; null: none is answered.
extern bool (*gFrameDdeMessageHandler)(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* res);

// --- tabs without a visible strip yet (TabList.cpp)
void TabsAdd(MainWindow* win, WindowTab* tab);
// selects the tab at idx and shows its document
void TabsSelect(MainWindow* win, int idx);
// takes the tab out of the window (not freed); selects a neighbour
void TabsRemove(MainWindow* win, WindowTab* tab);

// --- loading (LoadDocument.cpp)
struct LoadArgs {
    EngineBase* engine = nullptr; // owned until the load takes it over
    MainWindow* win = nullptr;
    bool showFrame = true;
    bool replaceCurrentTab = false;
    bool noPlaceWindow = false;
    bool isNewWindow = false;
    bool placeWindow = true;
    bool noSavePrefs = false;
    bool lazyLoad = false;
    bool activateExisting = false;
    DocController* ctrl = nullptr;
    FileArgs* fileArgs = nullptr; // owned
    // a restored tab's saved view, the document arrives in it (not owned)
    TabState* tabState = nullptr;
    char* fileName = nullptr;     // owned, normalised path
    // Files dropped together load side by side and end in any order; their
    // tabs keep the drop's order: the drop's serial (0: not one of several
    // files dropped together) and this file's place in it.
    u32 dropSerial = 0;
    int dropIndex = 0;
    // an asynchronous load into a new tab makes the tab at once: it names
    // the file while it loads, and closing it cancels the load
    bool tabWhileLoading = false;
    // with tabWhileLoading: the load waits until no other such load runs
    // (the tabs of a restored session load one after another, a tab shown
    // first)
    bool loadInTurn = false;

    LoadArgs(const char* path, MainWindow* win);
    ~LoadArgs();
    LoadArgs(const LoadArgs&) = delete;
    LoadArgs& operator=(const LoadArgs&) = delete;
    // a full copy that takes over engine (this one's becomes null)
    LoadArgs* Clone();
};

MainWindow* LoadDocument(LoadArgs* args);
// "Error loading" over win, and path moves down the history as after a
// failed load; the settings are saved later
void ShowErrorLoadingNoSave(MainWindow* win, const char* path);
// The document is opened on a loading thread; the window shows it when
// ready. The window it goes to (an existing one showing the file with
// activateExisting), or null when none.
MainWindow* LoadDocumentAsync(LoadArgs* args);
// a load into the tab is under way (its document is not opened yet)
bool IsTabLoading(WindowTab* tab);
// a load of the file into a tab is under way
bool IsFileLoading(const char* path);
// a load into the window is under way
bool IsWindowLoading(MainWindow* win);
// When a load of path into a tab (or into tab) is under way: fn runs on the
// UI thread once that load ended, however it ended (fn finds out whether
// the document is there), in the order given; true then. False, and fn is
// not kept, when no such load is under way.
bool RunWhenFileLoaded(const char* path, const FnCallback<void()>& fn);
bool RunWhenTabLoaded(WindowTab* tab, const FnCallback<void()>& fn);
// the document a tab's load opened while another tab was shown goes into
// the tab, now shown
void FinishLoadOfShownTab(WindowTab* tab);
// a tab or a window that goes cancels the loads into it
void ForgetTabLoad(WindowTab* tab);
void ForgetLoadsOfWindow(MainWindow* win);
// Any thread; the callback handler of win must exist (made on the UI thread
// by EnsureControllerCallback) and no window is touched. renderQuality: a
// level the UI thread read (kRenderQualityFromSettings on the UI thread).
DocController* CreateControllerForEngineOrFile(EngineBase* engine, const char* path, PasswordUI* pwdUI,
                                               MainWindow* win, int renderQuality = -1);
ControllerCallback* EnsureControllerCallback(MainWindow* win);
MainWindow* LoadDocumentFinish(LoadArgs* args);
void ReplaceDocumentInCurrentTab(LoadArgs* args, DocController* ctrl, FileState* fs);
void CloseDocumentInCurrentTab(MainWindow* win, bool keepUI, bool deleteModel);
// false when a manual reload was refused (unsaved annotations kept)
bool ReloadDocument(MainWindow* win, bool autoRefresh);
void LoadModelIntoTab(WindowTab* tab);
MainWindow* FindMainWindowByFile(const char* path, bool selectTab);
WindowTab* FindTabByFile(const char* path);
void ScheduleReloadTab(WindowTab* tab);
// after our own save of the tab's file: its change notices are not reloaded
// while the file is as the save left it
void NoteOwnWriteOfTabFile(WindowTab* tab);

// the controller most recently created; a hint compared by pointer
extern DocController* gLastCreatedCtrl;
// deletes a controller of a tab and forgets it wherever it is remembered
void DeleteController(DocController* ctrl);

// --- closing (CloseWindow.cpp)
void CloseCurrentTab(MainWindow* win, bool quitIfLast);
void CloseTab(WindowTab* tab, bool quitIfLast);
void CloseWindow(MainWindow* win, bool quitIfLast, bool forceClose);
// false when the close must stop
bool MaybeSaveAnnotations(WindowTab* tab);
enum class SaveChoice : int { Discard = 0, SaveNew = 1, SaveExisting = 2, Cancel = 3 };
SaveChoice AskSaveAnnotations(HWND hwndOwner, const char* path, bool fileExists);
// a save dialog for an annotated copy of filePath into dst; false when cancelled
bool AskAnnotatedCopyPath(HWND hwndOwner, const char* filePath, WCHAR* dst, int dstLen);
bool CanCloseWhilePrinting(MainWindow* win);
bool HasUnsavedAnnotations(WindowTab* tab);

// DeleteMainWindow waits this long for a find or print thread to stop
constexpr DWORD kThreadStopWaitMs = 2000;
