// DisplayModel: the controller of documents a fixed-page engine opens. It
// places the pages on a virtual canvas in rows of one or two columns at a
// zoom and rotation, keeps the viewport (the part of the canvas the window
// shows), converts between screen and page coordinates, and keeps the
// navigation history. UI thread only, except for the few fields the render
// and find threads read (noted below).
#pragma once

#include <atomic>

#include "base/SmallArray.h"
#include "view/DocController.h"
#include "view/PageTextCache.h"
#include "view/TextSearch.h"
#include "view/TextSelection.h"

class Synchronizer;
struct Annotation;
// MuPDF's annotation kinds, as engines/Annotation.h names them
using AnnotationType = int;

// the navigation history keeps at most this many positions
constexpr size_t MAX_NAV_HISTORY_LEN = 50;
// a coordinate or size of a destination rectangle that is not given
constexpr float kDestCoordNotGiven = kInvalidCoord;

// When set (the default), the pages next to the visible ones are rendered
// ahead of time.
extern bool gPredictiveRender;

// the layout of one page
struct PageInfo {
    // media box in page units (never empty: a default page replaces an empty one)
    RectF page;
    // drawn area in page units, fetched on first use
    RectF contentBox;
    // place on the canvas, in pixels
    Rect pos;
    // visible area / page area; 0 when off screen
    float visibleRatio = 0;
    // pos relative to the viewport
    Rect pageOnScreen;
    float zoomReal = 0;
    // the page belongs to the rows being laid out
    bool shown = false;
    // the media box's size as the engine turns it by rotatedFor degrees,
    // once rotatedKnown (a layout asks for it several times a page)
    bool rotatedKnown = false;
    int rotatedFor = 0;
    SizeF rotatedSize;
};

struct WindowMargin {
    int top = 0;
    int right = 0;
    int bottom = 0;
    int left = 0;
};

// first page of the row that holds pageNo (showCover: book view)
int FirstPageInARowNo(int pageNo, int columns, bool showCover);

class PageAnnotationsCache;

class DisplayModel : public DocController {
  public:
    Kind engineKind = nullptr;
    PageTextCache* textCache = nullptr;     // owned
    TextSelection* textSelection = nullptr; // owned; the UI thread's
    TextSearch* textSearch = nullptr;       // owned; used by the find thread while a search runs
    // the pages' annotations for the hit test, kept while the engine is
    // busy rendering. Owned.
    PageAnnotationsCache* annotationsCache = nullptr;
    // source synchronisation; null until the window finds a synchronisation
    // file for the document. Owned.
    Synchronizer* pdfSync = nullptr;
    EngineBase* engine = nullptr;           // one reference held
    PageInfo* pagesInfo = nullptr;          // PageCount records
    // pages whose content box a layout wanted while the document was busy
    SmallArray<int> contentBoxesWanted;
    DisplayMode displayMode = DisplayMode::Automatic;
    // first page of the shown row in the non-continuous modes
    int startPage = 1;
    // the page last gone to (the first page of its row with two columns):
    // in the continuous modes the current page while the view shows it as
    // fully as any other page
    int placedPage = 0;
    // never smaller than the viewport
    Size canvasSize;
    // x, y: scroll position on the canvas; dx, dy: usable window area
    Rect viewPort;
    // the window area last given, before scroll bars are taken from it
    Size viewPortSize;
    WindowMargin windowMargin;
    // dx: gap between the columns; dy: gap between rows
    Size pageSpacing;
    // screen pixels per page unit (read by the render thread)
    float zoomReal = kInvalidZoom;
    // as set: a percentage or a fit zoom
    float zoomVirtual = kInvalidZoom;
    int rotation = 0;
    // screen DPI / the engine's file DPI
    float dpiFactor = 1.0f;
    // what presentation mode replaced, restored when it ends
    float presZoomVirtual = kInvalidZoom;
    DisplayMode presDisplayMode = DisplayMode::Automatic;
    SmallArray<ScrollState> navHistory;
    // entries before it are "back", entries at and after it "forward"
    size_t navHistoryIdx = 0;
    bool displayR2L = false;
    bool presentationMode = false;
    // set by the destructor; the render thread drops this model's requests
    std::atomic<bool> dontRenderFlag{false};
    // the page that fills most of the view, the first of equals; 0 when none
    // is on screen. Set with the visible parts on the UI thread, read by the
    // render queue on either thread.
    std::atomic<int> mainPageNo{0};

    // takes over the caller's reference to engine
    DisplayModel(EngineBase* engine, ControllerCallback* cb);
    // The pages' boxes read from the engine, on any thread: a loading thread
    // reads them so that the UI thread does not walk every page of a long
    // document. Owned by the caller until a model takes them (free()).
    static PageInfo* ReadPageBoxes(EngineBase* engine);
    // takes boxes read for this engine before the first layout
    void TakePageBoxes(PageInfo* boxes);
    ~DisplayModel() override;

    // --- DocController
    const char* FilePath() override;
    const char* DefaultFileExt() override;
    int PageCount() override;
    char* GetProperty(DocumentProperty prop) override;
    int CurrentPageNo() override;
    void GoToPage(int pageNo, bool addNavPoint) override;
    bool CanNavigate(int dir) override;
    void Navigate(int dir) override;
    void SetDisplayMode(DisplayMode mode, bool keepContinuous) override;
    DisplayMode GetDisplayMode() override;
    void SetPresentationMode(bool enable) override;
    void SetZoomVirtual(float zoom, Point* fixPt) override;
    float GetZoomVirtual(bool absolute) override;
    float GetNextZoomStep(float towardsLevel) override;
    void SetViewPortSize(Size size) override;
    TocTree* GetToc() override;
    void ScrollTo(int pageNo, RectF rect, float zoom) override;
    IPageDestination* GetNamedDest(const char* name) override;
    void GetDisplayState(FileState* fs) override;
    void CreateThumbnail(Size size, OnBitmapRendered* onRendered) override;
    bool HasPageLabels() override;
    char* GetPageLabel(int pageNo) override;
    int GetPageByLabel(const char* label) override;
    bool ValidPageNo(int pageNo) override;
    bool GoToNextPage() override;
    bool GoToPrevPage(bool toBottom) override;
    bool GoToFirstPage() override;
    bool GoToLastPage() override;
    bool HandleLink(IPageDestination* dest, ILinkHandler* linkHandler) override;
    DisplayModel* AsFixed() override;

    // --- set-up and layout (DisplayModelLayout.cpp)
    void SetInitialViewSettings(DisplayMode mode, int newStartPage, Size newViewPortSize, int screenDPI);
    EngineBase* GetEngine() const;
    Kind GetEngineKind() const;
    int GetRotation() const;
    Rect GetViewPort() const;
    Size GetCanvasSize() const;
    // null for an invalid page
    PageInfo* GetPageInfo(int pageNo) const;
    bool PageShown(int pageNo) const;
    bool PageVisible(int pageNo) const;
    // the page a user looks at: it renders before the others on screen
    bool IsMainPage(int pageNo) const;
    bool NeedHScroll() const;
    bool NeedVScroll() const;
    bool CanScrollLeft() const;
    bool CanScrollRight() const;
    bool GetDisplayR2L() const;
    // only stores the flag; the caller lays out again
    void SetDisplayR2L(bool r2l);
    bool GetPresentationMode() const;
    // read by the render thread
    float GetZoomReal(int pageNo);
    void RotateBy(int delta);
    // places every shown page; notifies nobody
    void Relayout(float newZoomVirtual, int newRotation);
    SizeF PageSizeAfterRotation(int pageNo, bool fitToContent = false);
    float ZoomRealFromVirtualForPage(float zoomVirtual, int pageNo);
    void UpdateZoomReal(float newZoomVirtual);

    // --- visibility, coordinates, scrolling (DisplayModelNavigation.cpp)
    void RecalcVisibleParts();
    void RenderVisibleParts();
    // -1 when no page is visible
    int FirstVisiblePageNo() const;
    // -1 when no page lies under the point
    int GetPageNoByPoint(Point screen) const;
    int GetPageNextToPoint(Point screen) const;
    Point CvtToScreen(int pageNo, PointF pagePt);
    Rect CvtToScreen(int pageNo, RectF pageRect);
    // an invalid pageNo means the page next to the point
    PointF CvtFromScreen(Point screen, int pageNo = -1);
    RectF CvtFromScreen(Rect screen, int pageNo = -1);
    // borrowed from the engine, or null
    IPageElement* GetElementAtPos(Point screen, int* pageNoOut);
    // the annotation under the point (borrowed from the engine), among the
    // given kinds (all kinds when null); null when the policy denies disk
    // access, as annotations are only shown to be edited and saved
    Annotation* GetAnnotationAtPos(Point screen, const SmallArray<AnnotationType>* kinds);
    // never extracts text for the test
    bool IsOverText(Point screen);
    void GoToPage(int pageNo, int scrollY, bool addNavPoint, int scrollX);
    bool GoToPrevRow(int scrollY);
    void ScrollXTo(int x);
    void ScrollXBy(int dx);
    void ScrollYTo(int y);
    void ScrollYBy(int dy, bool changePage);
    int GetScrollY() const;
    bool ShowRectOnPage(int pageNo, Rect screenRect);
    bool ShowSelectionResult(TextSel* sel);
    ScrollState GetScrollState();
    void SetScrollState(const ScrollState& state);
    bool PageVisibleNearby(int pageNo) const;
    bool IsCoverPageCurrent();
    bool IsLastPageShownAlone();
    // always true: every page's renders go through the render cache, which
    // splits large pages into tiles itself
    bool IsPageCacheable(int pageNo) const;

    // --- history and saved state (DisplayModelHistory.cpp)
    void AddNavPoint();
    // takes over the history of the model being replaced on reload
    void CopyNavHistory(DisplayModel* other);

    // the UTF-8 text of the characters at least 30 % inside region (page
    // units); heap string owned by the caller, null when the page has no text
    char* GetTextInRegion(int pageNo, RectF region);

    // Reads the content boxes that layouts went without while another
    // thread had the document; the caller holds it (DocumentHold). True when
    // one was read: laying out again then gives the fit-content zoom.
    bool ReadWantedContentBoxes();
    // The engine has read the page boxes its open only estimated: the
    // layout takes them and the place shown stays where it was. Appends
    // the pages whose box changed (their bitmaps have the wrong size).
    void TakeReadPageBoxes(SmallArray<int>& changedPages);

  private:
    void BuildPagesInfo();
    void SetMarginsFromSettings();
    // Reads the page's content box unless a render has the document: false
    // then, and the window is asked to lay out again once it is free.
    bool ReadContentBox(int pageNo);
    RectF ContentBox(int pageNo);
    float GetZoomSafe(int pageNo, const PageInfo* pageInfo) const;
    SizeF FitContentRowSize(int pageNo);
    bool LayOutRows(bool* needHScroll, bool* needVScroll, int columnMaxWidth[2], Size* canvas);
    void PlaceColumns(int columnMaxWidth[2], int canvasDx, int offX);
    void SetStartPage(int newStartPage);
    Point GetContentStart(int pageNo);
    int PageDyOnCanvas(int pageNo);
    void ClampViewPort();
    void AfterScroll(int prevPage, bool updateScrollbars, bool render);
    // GoToPage's placing: the row of pageNo in view at the offsets, its
    // visible parts worked out; tells the window nothing and asks for no
    // render. Returns the page placed, the first of its row.
    int PlacePage(int pageNo, int scrollY, int scrollX);
    // the first page of the row that holds the page in the current layout
    int RowFirstPage(int pageNo) const;
    // asks for renders of the place and tells the window of it
    void AfterPlace();
    // whether the page's axes lie across the screen's (a quarter turn)
    bool AxesSwapped() const;
    bool SharesRowInView(int firstVisible, int current);
    bool PlacedPageCurrentBelow(int firstVisible, int current);
    void KeepPlacedPageInItsRow();
    bool PlacedPageInRowOfPlace();
    void ShowPlacedPageAcross();
};
