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
class EditAnnotationsWindow;
class StressTest;
class DoubleBuffer;
struct WatchedFile;
struct ScrollBarParts;
struct TabState;
struct MainWindow;
class TabsCtrl;
struct CaptionInfo;
struct SelectionOnPage;
struct AsyncLoad;
struct StaticLinkInfo;
class StrVec;
class TreeViewCtrl;
class LabelWithCloseWnd;
class SplitterCtrl;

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
    // for a file dropped with others: LoadArgs' dropSerial and dropIndex
    u32 dropSerial = 0;
    int dropIndex = 0;
    // the file changed on disk; reload when the tab is (or becomes) current
    bool reloadOnFocus = false;
    WatchedFile* watcher = nullptr;
    float prevZoomVirtual = -99.f;
    DisplayMode prevDisplayMode = DisplayMode::Automatic;
    // the tab's annotation editor (owned), null when closed
    EditAnnotationsWindow* editAnnotsWindow = nullptr;
    Rect editAnnotsWindowPos;
    // the save-annotations question was answered during the close under way
    bool askedToSaveAnnotations = false;
    TabState* tabState = nullptr; // not owned
    Annotation* selectedAnnotation = nullptr;
    bool scrolledToSelectedAnnotation = false;
    bool hideAnnotations = false;
    // what our own last save left the file as (size -1: none): a change
    // notice that finds the file so is no change to reload, however late
    // it comes
    i64 ownWriteSize = -1;
    FILETIME ownWriteTime{};
    // the tab's selection in page coordinates; owned, null without one
    SmallArray<SelectionOnPage>* selectionOnPage = nullptr;
    // the load under way into this tab (not owned); null once the document
    // is in, or when the tab was not made for a load
    AsyncLoad* load = nullptr;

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
    // deletes the tab's annotation editor; true when there was one
    static bool CloseEditAnnotsWindow(WindowTab* tab);
};

bool IsAboutTab(WindowTab* tab);
// the tabs of the window that hold a document (not the start page)
int DocumentTabCount(MainWindow* win);

// the highlight of a forward search: rectangles on one page (page units),
// fading out in steps unless permanent
struct ForwardSearchMark {
    bool show = false;
    SmallArray<Rect> rects;
    int page = 0;
    int hideStep = 0;
};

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
    // the visible tab strip (owned), in the self-drawn caption while
    // tabsInTitlebar is set
    TabsCtrl* tabsCtrl = nullptr;
    bool tabsInTitlebar = false;
    HWND hwndCaption = nullptr;
    CaptionInfo* caption = nullptr; // owned
    // rows of the frame's glass extended into the client area
    int extendFrameHeight = 0;

    HMENU menu = nullptr;
    // one bit per popup of the bar (by position) made for a document or tab
    // no longer shown: rebuilt when it next opens (ui/menus)
    u32 staleMenuPopups = 0;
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
    // page-unit size of the rectangle being dragged
    SizeF selectionMeasure;
    bool thumbsVisible = true;
    bool tocVisible = false;
    // the sidebar (ui/panels): the outline pane above the favorites pane,
    // each made the first time it is to show (null until then)
    HWND hwndTocBox = nullptr;
    UINT_PTR tocBoxSubclassId = 0;
    LabelWithCloseWnd* tocLabelWithClose = nullptr; // owned
    TreeViewCtrl* tocTreeView = nullptr;            // owned
    bool tocLoaded = false;
    // A long outline (thousands of items) takes longer to put into the tree
    // than the first page takes to render: the outline of a document being
    // put into its tab (set while its panes are laid out) fills once a page
    // of it was painted (tocTreeWaitsForPage until then, the pane empty).
    bool tocTreeAfterFirstPage = false;
    bool tocTreeWaitsForPage = false;
    // a tree click moves the document: the page change leaves the tree alone
    bool tocNavigating = false;
    HWND hwndFavBox = nullptr;
    LabelWithCloseWnd* favLabelWithClose = nullptr; // owned
    TreeViewCtrl* favTreeView = nullptr;            // owned, and so its model
    // paths of the files whose favorites item is expanded (owned): paths,
    // not history records, which a reload of the settings frees
    StrVec* expandedFavorites = nullptr;
    SplitterCtrl* sidebarSplitter = nullptr; // owned
    SplitterCtrl* favSplitter = nullptr;     // owned

    bool isFullScreen = false;
    PresentationMode presentation = PresentationMode::Disabled;
    int windowStateBeforePresentation = 0;
    // the panes a black or white screen hid, shown again when it ends
    bool tocBeforeBlankScreen = false;
    bool favoritesBeforeBlankScreen = false;
    LONG nonFullScreenWindowStyle = 0;
    Rect nonFullScreenFrameRect;
    // the frame holds a keep-awake request (fullscreen or presentation)
    bool keepAwakeRequested = false;
    // how the frame is shown the first time; pending while a frame made to
    // be shown later waits for its caller (ShowMadeMainWindow)
    struct {
        bool pending = false;
        bool maximized = false;
        // the settings' WindowState when it was made (3: full screen)
        int windowState = 0;
        // the frame's layout waits for its first show (LayOutBeforeFirstShow)
        bool layoutHeld = false;
    } firstShow;
    // While layout is held (the frame being made and filled before its
    // first show, a document arriving), RelayoutWindow only notes that a
    // layout is due: the children are laid out once, when the last hold
    // ends, at the size and with the panes they are shown with.
    int layoutHolds = 0;
    bool layoutDue = false;
    // the client area the children were last laid out for: a WM_SIZE of the
    // same size (the first show) has nothing to lay out anew
    Rect laidOutClient;

    Rect canvasRc;
    // A document just put into the current tab, whose pages are laid out
    // once the panes have taken their room: meanwhile a canvas resize lays
    // none of them out and the canvas paints none of them, so that its
    // first layout and its first render are at the size it is shown at.
    DocController* ctrlAwaitingLayout = nullptr;
    int currPageNo = 0;
    int wheelAccumDelta = 0;
    UINT_PTR delayedRepaintTimer = 0;
    // a scroll moved the canvas's scroll bars without drawing them: the next
    // repaint draws them with the canvas (UI thread)
    bool canvasScrollBarsUndrawn = false;
    // what the canvas's vertical and horizontal scroll bars showed when its
    // frame was last drawn (GetScrollBarInfo): a move that leaves them the
    // same draws nothing
    SCROLLBARINFO drawnScrollBars[2] = {};
    // the theme's parts the canvas's scroll bar is copied from (UI thread)
    ScrollBarParts* scrollBarParts = nullptr;
    HANDLE printThread = nullptr;
    bool printCanceled = false;
    HANDLE findThread = nullptr;
    bool findCancelled = false;
    bool findMatchCase = false;
    HWND hwndThumbs = nullptr;
    LinkHandler* linkHandler = nullptr;
    IPageElement* linkOnLastButtonDown = nullptr;
    // the home page's links, refilled by every paint of it (owned)
    SmallArray<StaticLinkInfo*> staticLinks;
    char* urlOnLastButtonDown = nullptr; // owned
    Annotation* annotationOnLastButtonDown = nullptr;
    ControllerCallback* cbHandler = nullptr; // owned, made on the first load
    int scrollTargetY = 0;
    // where the last smooth-scroll tick left the document
    int smoothScrollPrevY = 0;
    // --- canvas mouse input (ui/canvas/CanvasMouse.cpp)
    // a button went down and the pointer has not yet moved a drag distance
    bool dragStartPending = false;
    Annotation* annotationBeingMoved = nullptr; // borrowed from the engine
    bool annotationResizing = false;
    int annotationResizeHandle = 0;
    // page units; put back when a resize is cancelled
    RectF annotationOrigRect;
    Size annotationMoveSize;
    Point annotationMoveOffset;
    HBITMAP bmpMovePattern = nullptr; // owned
    HBRUSH brMovePattern = nullptr;   // owned
    int xScrollSpeed = 0;
    int yScrollSpeed = 0;
    // --- touch gestures (ui/canvas/CanvasGesture.cpp)
    struct TouchState {
        bool panStarted = false;
        Point panPos;
        int panScrollOrigX = 0;
        double startArg = 0;
    } touchState;
    StressTest* stressTest = nullptr;
    // CloseWindow runs for this window: commands and keys are ignored
    bool isBeingClosed = false;
    ForwardSearchMark forwardSearchMark;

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
    // find applies: no document, or one whose engine is not an image collection
    bool HasFindUI() const;
    bool IsRightDragging() const;
    Size GetViewPortSize() const;
    void UpdateCanvasSize();
    void RedrawAll(bool update);
    // every window of the frame (caption, tab strip, toolbar, panes,
    // canvas) painted anew now: after a change all of them show, such as the
    // UI language or its writing direction
    void RedrawEverySurface();
    void RedrawCanvasAndFrame();
    void Focus();
    void ToggleZoom();
    void MoveDocBy(int dx, int dy);
    void SetPresentationMode(PresentationMode mode);
    void ClearMouseState();
};

// every live frame window, in creation order
extern SmallArray<MainWindow*> gWindows;

// What a frame asks of the stress test that drives it (a developer tool of
// the program's top floor); set when a stress test starts.
struct StressTestHooks {
    // true when timerId was the test's timer
    bool (*onTimer)(MainWindow* win, UINT_PTR timerId) = nullptr;
    // the window goes away while its test still runs
    void (*destroy)(StressTest* test) = nullptr;
};
extern StressTestHooks gStressTestHooks;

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

