// MainWindow: one frame window of the viewer; WindowTab: one document (or the
// start page) shown in it. Plain records: the frame and canvas procedures and
// the panes read and write their members directly. UI thread only.
#pragma once

#include "base/Geometry.h"
#include "base/SmallArray.h"
#include "view/DocController.h"

class DisplayModel;
class ChmModel;
class LinkHandler;
class Annotation;
class StressTest;
class DoubleBuffer;
struct WatchedFile;
struct TabState;
struct MainWindow;

enum class MouseAction : int { None = 0, Dragging, SelectingRect, Scrolling, SelectingText };

enum class PresentationMode : int { Disabled = 0, Enabled, BlackScreen, WhiteScreen };

struct WindowTab {
    enum class Type : int { None = 0, About, Document };

    Type type = Type::None;
    char* filePath = nullptr; // owned; null for the start page
    MainWindow* win = nullptr;
    DocController* ctrl = nullptr; // owned; null before a lazy load or after a failed one
    char* frameTitle = nullptr;    // owned
    bool showToc = false;
    bool showTocPresentation = false;
    SmallArray<int> tocState;
    Rect canvasRc;
    // the file changed on disk; reload when the tab is (or becomes) current
    bool reloadOnFocus = false;
    WatchedFile* watcher = nullptr;
    float prevZoomVirtual = -99.f;
    DisplayMode prevDisplayMode = DisplayMode::Automatic;
    Rect editAnnotsWindowPos;
    // the save-annotations question was answered during the close under way
    bool askedToSaveAnnotations = false;
    TabState* tabState = nullptr; // not owned
    Annotation* selectedAnnotation = nullptr;
    bool scrolledToSelectedAnnotation = false;
    bool hideAnnotations = false;
    // the next change notification comes from our own save
    bool ignoreNextAutoReload = false;

    explicit WindowTab(MainWindow* win);
    ~WindowTab();
    WindowTab(const WindowTab&) = delete;
    WindowTab& operator=(const WindowTab&) = delete;

    void SetDocumentPath(const char* path);
    bool IsDocLoaded() const;
    DisplayModel* AsFixed() const;
    ChmModel* AsChm() const;
    EngineBase* GetEngine() const;
    Kind GetEngineKind() const;
    // full path or file name, as FullPathInTitle says; temporary string
    const char* GetTabTitle() const;
    void MoveDocBy(int dx, int dy);
    void ToggleZoom();
    // the window title while this tab is current; refreshMarker wraps it
    void UpdateFrameTitle(bool refreshMarker);
};

bool IsAboutTab(WindowTab* tab);

struct MainWindow {
    DocController* ctrl = nullptr; // belongs to the current tab
    // forced as current while a tab is being installed
    WindowTab* currentTab = nullptr;
    HWND hwndFrame = nullptr;
    HWND hwndCanvas = nullptr;

    // The tabs in strip order and the selected one. The visible tab strip
    // reads and changes these through the Tabs* functions of TabList.h.
    SmallArray<WindowTab*> tabs;
    int selectedTabIdx = -1;
    bool tabsVisible = false;
    SmallArray<WindowTab*> tabSelectionHistory;

    HMENU menu = nullptr;
    bool isMenuHidden = false;

    // the toolbar in its rebar, with the page box, find box and info text
    // (children of the toolbar); made by CreateToolbar
    HWND hwndReBar = nullptr;
    HWND hwndToolbar = nullptr;
    HWND hwndPageLabel = nullptr;
    HWND hwndPageEdit = nullptr;
    HWND hwndPageBg = nullptr;
    HWND hwndPageTotal = nullptr;
    HWND hwndFindLabel = nullptr;
    HWND hwndFindEdit = nullptr;
    HWND hwndFindBg = nullptr;
    HWND hwndTbInfoText = nullptr;
    HBRUSH brControlBgColor = nullptr;
    // the page and find boxes were last set up for a loaded document (-1:
    // not yet set up)
    int findPageBoxesLoaded = -1;
    // off-screen buffer of the canvas, remade when the canvas size changes
    DoubleBuffer* buffer = nullptr;

    MouseAction mouseAction = MouseAction::None;
    bool dragRightClick = false;
    Point dragPrevPos;
    Point dragStart;
    bool showSelection = false;
    Rect selectionRect;
    bool thumbsVisible = true;
    bool tocVisible = false;

    bool isFullScreen = false;
    PresentationMode presentation = PresentationMode::Disabled;
    int windowStateBeforePresentation = 0;
    LONG nonFullScreenWindowStyle = 0;
    Rect nonFullScreenFrameRect;
    // the frame holds a keep-awake request (fullscreen or presentation)
    bool keepAwakeRequested = false;

    Rect canvasRc;
    int currPageNo = 0;
    int wheelAccumDelta = 0;
    UINT_PTR delayedRepaintTimer = 0;
    HANDLE printThread = nullptr;
    bool printCanceled = false;
    HANDLE findThread = nullptr;
    bool findCancelled = false;
    LinkHandler* linkHandler = nullptr;
    IPageElement* linkOnLastButtonDown = nullptr;
    Annotation* annotationOnLastButtonDown = nullptr;
    ControllerCallback* cbHandler = nullptr; // owned, made on the first load
    int scrollTargetY = 0;
    StressTest* stressTest = nullptr;
    // CloseWindow runs for this window: commands and keys are ignored
    bool isBeingClosed = false;
    // owned: a load failure the canvas shows over whatever it shows, until
    // its timer ends it (or for good); null when there is none
    char* canvasMessage = nullptr;

    explicit MainWindow(HWND hwndFrame);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    int TabCount() const;
    WindowTab* GetTab(int idx) const;
    int GetTabIdx(WindowTab* tab) const;
    WindowTab* CurrentTab() const;
    bool IsCurrentTabAbout() const;
    bool IsDocLoaded() const;
    DisplayModel* AsFixed() const;
    ChmModel* AsChm() const;
    // false only when every tab (at least one) is a start page
    bool IsNotEmpty() const;
    bool InPresentation() const;
    bool IsRightDragging() const;
    Size GetViewPortSize() const;
    void UpdateCanvasSize();
    void RedrawAll(bool update);
    void RedrawCanvasAndFrame();
    void Focus();
    void ToggleZoom();
    void MoveDocBy(int dx, int dy);
    void SetPresentationMode(PresentationMode mode);
    void ClearMouseState();
};

// every live frame window, in creation order
extern SmallArray<MainWindow*> gWindows;

MainWindow* FindMainWindowByHwnd(HWND hwnd);
MainWindow* FindMainWindowByTab(WindowTab* tab);
bool IsMainWindowValid(MainWindow* win);
bool IsMainWindowNotClosing(HWND hwnd);
HWND GetFirstWindowCanvas();
// removes win from gWindows and frees it; a second call for the same window
// only logs
void DeleteMainWindow(MainWindow* win);

// A file name from document data (an embedded file, a URL) made safe to offer
// in a save dialog: the last path component, invalid characters replaced,
// at most kMaxSuggestedFileNameLen characters, never empty. Heap string.
char* MakeSafeSuggestedFileName(const char* name);
constexpr int kMaxSuggestedFileNameLen = 200;

// a save dialog for bytes; false when cancelled, not permitted or not written
bool SaveDataToFileWithDialog(HWND hwndOwner, const char* suggestedName, ByteSlice data);
