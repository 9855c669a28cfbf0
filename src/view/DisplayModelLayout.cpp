// DisplayModel: construction, page layout and zoom.
#include <math.h>

#include "base/Log.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"
#include "base/Timing.h"
#include "engines/DocumentHold.h"
#include "view/DisplayModel.h"
#include "view/PageAnnotationsCache.h"
#include "view/Synchronizer.h"
#include "view/ViewSettings.h"

// default page sizes in inches, for pages without a media box
constexpr float kLetterDx = 8.5f;
constexpr float kLetterDy = 11.f;
// 210 mm and 297 mm divided by 25.4. ReadPageBoxes multiplies these inches by the file DPI to get
// page units.
constexpr float kA4Dx = 8.26771653543307f;
constexpr float kA4Dy = 11.69291338582677f;
// fit content never magnifies more than this
constexpr float kMaxFitContentZoom = 8.0f;
// a larger fit-content zoom is taken only beyond this ratio, so that turning
// pages does not make the zoom jitter upwards
constexpr float kFitContentHysteresis = 0.95f;

// Percentages in ascending order. GetNextZoomStep scans from either end and takes the first level
// past the current zoom, so an entry out of order would make it skip levels. A list in the
// settings replaces this one.
const float kDefaultZoomLevels[24] = {8.33f, 12.5f, 18,   25,   33.33f, 50,   66.67f, 75,
                                           100,   125,   150,  200,  300,    400,  600,    800,
                                           1000,  1200,  1600, 2000, 2400,   3200, 4800,   6400};

// Reads no page boxes: pagesInfo stays null until TakePageBoxes or SetInitialViewSettings fills
// it, and GetPageInfo gives null until then.
DisplayModel::DisplayModel(EngineBase* engine, ControllerCallback* cb) : DocController(cb), engine(engine) {
    ReportIf(!engine || engine->PageCount() <= 0);
    engineKind = engine ? engine->kind : nullptr;
    SetMarginsFromSettings();
    // Created before the selection and the search, as both are handed this pointer.
    textCache = new PageTextCache(engine);
    // the user's selection lives on the UI thread, the search on the find thread
    textSelection = new TextSelection(engine, textCache, true);
    textSearch = new TextSearch(engine, textCache);
    annotationsCache = new PageAnnotationsCache(engine);
}

DisplayModel::~DisplayModel() {
    logf("~DisplayModel: 0x%p\n", (void*)this);
    // Set before any member goes away, so that the render thread can drop this model's requests
    // while they still point at a whole object.
    dontRenderFlag = true;
    if (cb) {
        // The window cleans up while the engine and the caches still exist.
        cb->CleanUp(this);
    }
    // The order matters: the search and the selection were given the text cache, and the caches
    // were given the engine, so the users go first and the engine reference last.
    delete pdfSync;
    delete textSearch;
    delete textSelection;
    delete textCache;
    delete annotationsCache;
    SafeEngineRelease(&engine);
    // The records come from calloc in ReadPageBoxes, so they go back with free, not delete.
    free(pagesInfo);
}

// image collections (comics) have their own margins and spacing
void DisplayModel::SetMarginsFromSettings() {
    GlobalPrefs* prefs = ViewSettings();
    // Needs engine to be set, which the constructor's initialiser list sees to.
    // SetPresentationMode calls this again to bring the margins back.
    bool comic = engine && engine->IsImageCollection();
    const SettingsMargin& m = comic ? prefs->ComicBookUI.WindowMargin : prefs->FixedPageUI.WindowMargin;
    const SettingsSize& s = comic ? prefs->ComicBookUI.PageSpacing : prefs->FixedPageUI.PageSpacing;
    windowMargin = WindowMargin{m.Top, m.Right, m.Bottom, m.Left};
    pageSpacing = Size(s.Dx, s.Dy);
}

// --- forwarding to the engine

const char* DisplayModel::FilePath() {
    return engine ? engine->FilePath() : nullptr;
}

const char* DisplayModel::DefaultFileExt() {
    return engine ? engine->defaultExt : nullptr;
}

int DisplayModel::PageCount() {
    return engine ? engine->PageCount() : 0;
}

char* DisplayModel::GetProperty(DocumentProperty prop) {
    // The caller gets its own copy of the engine's string.
    return engine ? str::Dup(engine->GetProperty(prop)) : nullptr;
}

TocTree* DisplayModel::GetToc() {
    return engine ? engine->GetToc() : nullptr;
}

IPageDestination* DisplayModel::GetNamedDest(const char* name) {
    return engine ? engine->GetNamedDest(name) : nullptr;
}

bool DisplayModel::HasPageLabels() {
    return engine && engine->HasPageLabels();
}

char* DisplayModel::GetPageLabel(int pageNo) {
    if (!engine) {
        // Without an engine the base class makes up the label.
        return DocController::GetPageLabel(pageNo);
    }
    // the engine keeps its label; the copy outlives a later engine call
    return str::DupTemp(engine->GetPageLabel(pageNo));
}

int DisplayModel::GetPageByLabel(const char* label) {
    return engine ? engine->GetPageByLabel(label) : -1;
}

bool DisplayModel::HandleLink(IPageDestination* dest, ILinkHandler* linkHandler) {
    return engine && engine->HandleLink(dest, linkHandler);
}

void DisplayModel::CreateThumbnail(Size size, OnBitmapRendered* onRendered) {
    cb->RenderThumbnail(this, size, onRendered);
}

DisplayModel* DisplayModel::AsFixed() {
    return this;
}

bool DisplayModel::ValidPageNo(int pageNo) {
    // Without an engine PageCount is 0, so no number passes.
    return 1 <= pageNo && pageNo <= PageCount();
}

// --- plain accessors

EngineBase* DisplayModel::GetEngine() const {
    return engine;
}

Kind DisplayModel::GetEngineKind() const {
    return engine ? engine->kind : nullptr;
}

int DisplayModel::GetRotation() const {
    return rotation;
}

Rect DisplayModel::GetViewPort() const {
    return viewPort;
}

Size DisplayModel::GetCanvasSize() const {
    return canvasSize;
}

DisplayMode DisplayModel::GetDisplayMode() {
    return displayMode;
}

PageInfo* DisplayModel::GetPageInfo(int pageNo) const {
    // Page numbers start at 1 and the array at 0; the check keeps pageNo - 1 inside the array.
    if (!engine || pageNo < 1 || pageNo > engine->PageCount()) {
        return nullptr;
    }
    if (ReportIf(!pagesInfo)) {
        return nullptr;
    }
    return &pagesInfo[pageNo - 1];
}

bool DisplayModel::PageShown(int pageNo) const {
    PageInfo* pageInfo = GetPageInfo(pageNo);
    return pageInfo && pageInfo->shown;
}

bool DisplayModel::PageVisible(int pageNo) const {
    PageInfo* pageInfo = GetPageInfo(pageNo);
    return pageInfo && pageInfo->visibleRatio > 0.0;
}

bool DisplayModel::IsMainPage(int pageNo) const {
    // mainPageNo is 0 while no page is on screen; the first test keeps a pageNo of 0 from matching
    // it.
    return pageNo > 0 && pageNo == mainPageNo.load();
}

bool DisplayModel::NeedHScroll() const {
    // Relayout makes the canvas at least as large as the viewport, so equal widths mean there is
    // nothing to scroll.
    return viewPort.dx < canvasSize.dx;
}

bool DisplayModel::NeedVScroll() const {
    return viewPort.dy < canvasSize.dy;
}

bool DisplayModel::CanScrollLeft() const {
    return viewPort.x > 0;
}

bool DisplayModel::CanScrollRight() const {
    return viewPort.x + viewPort.dx < canvasSize.dx;
}

bool DisplayModel::GetDisplayR2L() const {
    return displayR2L;
}

void DisplayModel::SetDisplayR2L(bool r2l) {
    displayR2L = r2l;
}

bool DisplayModel::GetPresentationMode() const {
    return presentationMode;
}

// --- set-up

// the engine's preferred layout: 0 single, 1 facing, 2 book view
static DisplayMode ResolveAutomatic(const EngineBase* engine) {
    static const DisplayMode kContinuous[] = {DisplayMode::Continuous, DisplayMode::ContinuousFacing,
                                              DisplayMode::ContinuousBookView};
    static const DisplayMode kPaged[] = {DisplayMode::SinglePage, DisplayMode::Facing, DisplayMode::BookView};
    int kind = engine->preferredLayout;
    // A layout number outside the tables leaves the mode Automatic.
    if (kind < 0 || kind >= (int)dimof(kContinuous)) {
        return DisplayMode::Automatic;
    }
    return engine->preferNonContinuous ? kPaged[kind] : kContinuous[kind];
}

// Has to come before the first Relayout, which needs the DPI factor and the page records set here.
// Places no page itself.
void DisplayModel::SetInitialViewSettings(DisplayMode mode, int newStartPage, Size newViewPortSize, int screenDPI) {
    viewPortSize = newViewPortSize;
    // Pixels per page unit at 100 %: a 96 DPI screen and a 72 DPI file give 1.33.
    dpiFactor = (float)screenDPI / engine->GetFileDPI();
    // An invalid number leaves startPage as it was, 1 in a new model.
    if (ValidPageNo(newStartPage)) {
        startPage = newStartPage;
    }
    displayR2L = engine->isRightToLeft;
    if (mode == DisplayMode::Automatic) {
        mode = ResolveAutomatic(engine);
    }
    displayMode = mode;
    presDisplayMode = mode;
    BuildPagesInfo();
}

// Touches no model state, so it can run before a model exists. Returns null when the memory cannot
// be had; a document without pages still gets one record, as a request for zero bytes could return
// null too.
PageInfo* DisplayModel::ReadPageBoxes(EngineBase* engine) {
    int n = engine ? engine->PageCount() : 0;
    // The zeroed bytes stand for the field defaults of PageInfo: not shown, not visible, no
    // rotated size known. A field with another default would have to be set here by hand.
    auto* pages = (PageInfo*)calloc(std::max(n, 1), sizeof(PageInfo));
    if (!pages) {
        return nullptr;
    }
    i64 start = TimeStampNow();
    float dpi = engine->GetFileDPI();
    // Inches times file DPI gives page units: at 72 DPI a Letter page is 612 x 792.
    RectF defaultBox = IsMeasurementUS() ? RectF(0, 0, kLetterDx * dpi, kLetterDy * dpi)
                                         : RectF(0, 0, kA4Dx * dpi, kA4Dy * dpi);
    for (int i = 1; i <= n; i++) {
        RectF box = engine->PageMediabox(i);
        // Later code divides by the page size to fit it to the window, so an empty box must not
        // get in.
        pages[i - 1].page = box.IsEmpty() ? defaultBox : box;
    }
    logf("DisplayModel::ReadPageBoxes: %d pages in %.2f ms\n", n, ElapsedMs(start));
    return pages;
}

// Takes ownership either way. Called before SetInitialViewSettings it spares BuildPagesInfo the
// reading; once the model has boxes, the new ones are freed and the old ones stay.
void DisplayModel::TakePageBoxes(PageInfo* boxes) {
    if (ReportIf(pagesInfo)) {
        free(boxes);
        return;
    }
    pagesInfo = boxes;
}

void DisplayModel::TakeReadPageBoxes(SmallArray<int>& changedPages) {
    if (!pagesInfo) {
        return;
    }
    int n = PageCount();
    for (int i = 1; i <= n; i++) {
        RectF box = engine->PageMediabox(i);
        PageInfo& pi = pagesInfo[i - 1];
        // An empty box is passed over, so the default size put in by ReadPageBoxes stays.
        if (!box.IsEmpty() && box != pi.page) {
            pi.page = box;
            // Both cached values derive from the old box. An empty content box and a cleared
            // rotatedKnown make the next layout work them out again.
            pi.contentBox = {};
            pi.rotatedKnown = false;
            changedPages.Append(i);
        }
    }
    logf("DisplayModel::TakeReadPageBoxes: %d of %d pages changed\n", changedPages.Isize(), n);
    // Without a valid zoom there is no layout to redo; the first one will use the new boxes. The
    // test counts what is in changedPages, so the caller passes it in empty.
    if (changedPages.Isize() == 0 || !IsValidZoom(zoomVirtual)) {
        return;
    }
    // Taken before Relayout moves the pages, because the scroll state is worked out from the
    // current positions.
    ScrollState ss = GetScrollState();
    Relayout(zoomVirtual, rotation);
    SetScrollState(ss);
}

void DisplayModel::BuildPagesInfo() {
    // Boxes handed over by TakePageBoxes are used as they are.
    if (!pagesInfo) {
        pagesInfo = ReadPageBoxes(engine);
    }
    if (!pagesInfo) {
        return;
    }
    i64 start = TimeStampNow();
    int n = PageCount();
    int columns = ColumnsFromDisplayMode(displayMode);
    // Page 1 of book view stands alone. Starting at 0 makes the row 0 and 1, of which just page 1
    // exists. In facing mode startPage 3 gives first = 3 and shows pages 3 and 4.
    int first = (IsBookView(displayMode) && columns == 2 && startPage == 1) ? 0 : startPage;
    bool continuous = IsContinuous(displayMode);
    // Goes with the visible ratios cleared below: nothing counts as on screen until the visible
    // parts are worked out again.
    mainPageNo = 0;
    for (int i = 1; i <= n; i++) {
        PageInfo& pi = pagesInfo[i - 1];
        pi.visibleRatio = 0;
        pi.shown = continuous || (first <= i && i < first + columns);
    }
    logf("DisplayModel::BuildPagesInfo took %.2f ms\n", ElapsedMs(start));
}

// --- zoom

bool DisplayModel::ReadContentBox(int pageNo) {
    PageInfo* pageInfo = GetPageInfo(pageNo);
    if (!pageInfo) {
        return false;
    }
    // A known box is returned without asking for the document, so a render in progress does not
    // matter here.
    if (!pageInfo->contentBox.IsEmpty()) {
        return true;
    }
    // the box is found by running the page: not while a render (possibly
    // of a page that never ends) has the document, which would freeze the
    // window until it ends
    DocumentHold hold(engine);
    if (hold.Busy()) {
        logf("DisplayModel::ReadContentBox: page %d waits for the document\n", pageNo);
        // A layout asks for the same page several times; the check lists it once.
        // ReadWantedContentBoxes also relies on this, see there.
        if (!contentBoxesWanted.Contains(pageNo)) {
            contentBoxesWanted.Append(pageNo);
        }
        cb->ContentBoxesWanted(this);
        return false;
    }
    // An empty result is stored as it is, and since empty means unknown, the next call asks the
    // engine again. The return value is true even so.
    pageInfo->contentBox = engine->PageContentBox(pageNo);
    return true;
}

// Walks the list while ReadContentBox may want to add to it. That works because a page refused
// again is already listed, so the list does not grow under the loop. It is emptied afterwards; a
// refused page gets back in when a layout next asks for it.
bool DisplayModel::ReadWantedContentBoxes() {
    bool read = false;
    for (int pageNo : contentBoxesWanted) {
        read |= ReadContentBox(pageNo);
    }
    contentBoxesWanted.Reset();
    return read;
}

RectF DisplayModel::ContentBox(int pageNo) {
    PageInfo* pageInfo = GetPageInfo(pageNo);
    if (!pageInfo) {
        return {};
    }
    // The result can be ignored: when the read was put off, the box is still empty and the next
    // line falls back.
    ReadContentBox(pageNo);
    // the media box stands in until the content box is known
    return pageInfo->contentBox.IsEmpty() ? pageInfo->page : pageInfo->contentBox;
}

SizeF DisplayModel::PageSizeAfterRotation(int pageNo, bool fitToContent) {
    PageInfo* pageInfo = GetPageInfo(pageNo);
    if (!pageInfo) {
        return {};
    }
    // Not cached: the content box may still be the media box standing in, and may change once the
    // document is free.
    if (fitToContent) {
        return engine->Transform(ContentBox(pageNo), pageNo, 1.0f, rotation).Size();
    }
    // A layout asks for every page's size for the zoom, again for the rows
    // and all of it once more when a scroll bar takes room: on a long
    // document the engine's transform was most of the layout's time.
    if (!pageInfo->rotatedKnown || pageInfo->rotatedFor != rotation) {
        pageInfo->rotatedSize = engine->Transform(pageInfo->page, pageNo, 1.0f, rotation).Size();
        pageInfo->rotatedFor = rotation;
        pageInfo->rotatedKnown = true;
    }
    return pageInfo->rotatedSize;
}

// The content boxes of a facing row, side by side as the pages are.
SizeF DisplayModel::FitContentRowSize(int pageNo) {
    bool cover = IsBookView(displayMode);
    int first = FirstPageInARowNo(pageNo, 2, cover);
    // The cover has no partner, and neither has a last page that starts a row; std::min keeps the
    // range inside the document.
    int last = (first == 1 && cover) ? first : std::min(first + 1, PageCount());
    RectF row;
    float offX = 0;
    for (int p = first; p <= last; p++) {
        PageInfo* pageInfo = GetPageInfo(p);
        if (!pageInfo) {
            continue;
        }
        // The second box is shifted by the full width of the first page, not of its content, so
        // the space between the two contents counts. With pages 600 wide, contents from 50 to 550
        // and spacing 4, the second content lies at 654 to 1154 and the row is 1104 wide.
        RectF media = engine->Transform(pageInfo->page, p, 1.0f, rotation);
        RectF content = engine->Transform(ContentBox(p), p, 1.0f, rotation);
        content.x += offX;
        row = row.Union(content);
        offX += media.dx + pageSpacing.dx;
    }
    return row.Size();
}

float DisplayModel::ZoomRealFromVirtualForPage(float zoom, int pageNo) {
    // Positive zooms are percentages and need no page: 150 with a DPI factor of 1.33 gives about 2
    // pixels per unit. What follows handles the fit zooms.
    if (zoom > 0) {
        return dpiFactor * (zoom * 0.01f);
    }
    int columns = ColumnsFromDisplayMode(displayMode);
    bool fitContent = zoom == kZoomFitContent;
    SizeF row;
    // the gap between columns is screen pixels: it takes its room from the
    // window, not from the zoomed pages, or a fitted row of two pages came
    // out a few pixels wider than the window and took a scroll bar
    int gapDx = 0;
    if (columns == 2 && fitContent) {
        row = FitContentRowSize(pageNo);
    } else {
        SizeF s = PageSizeAfterRotation(pageNo, fitContent);
        // Takes the other page of the row to be as wide as this one. Rows of unequal pages come
        // right because callers take the smaller zoom of the pages.
        row = SizeF(columns * s.dx, s.dy);
        gapDx = pageSpacing.dx * (columns - 1);
    }
    if (ReportIf(RectF::RectFromPosSize(PointF(), row).IsEmpty())) {
        return 0;
    }
    // With a viewport 1000 wide, margins of 4 on each side and a gap of 4, two columns share 988
    // pixels; pages 612 units wide then get 988 / 1224 = 0.807. For a fit-content row gapDx is 0,
    // as FitContentRowSize has counted the spacing already.
    int areaDx = viewPort.dx - windowMargin.left - windowMargin.right - gapDx;
    int areaDy = viewPort.dy - windowMargin.top - windowMargin.bottom;
    // A window smaller than its margins gives 0, which GetZoomSafe later replaces for the
    // coordinate conversions.
    if (areaDx <= 0 || areaDy <= 0) {
        return 0;
    }
    float zoomX = areaDx / row.dx;
    float zoomY = areaDy / row.dy;
    if (zoom == kZoomFitWidth) {
        return zoomX;
    }
    // The smaller zoom makes both width and height fit.
    return zoomX < zoomY ? zoomX : zoomY;
}

void DisplayModel::UpdateZoomReal(float newZoomVirtual) {
    ReportIf(!IsValidZoom(newZoomVirtual));
    zoomVirtual = newZoomVirtual;
    int n = PageCount();
    if (newZoomVirtual == kZoomFitPage || newZoomVirtual == kZoomFitWidth) {
        // Starts above any real zoom; if it is still there after the loop, no page was shown and
        // zoomReal keeps its old value.
        float minZoom = (float)HUGE_VAL;
        for (int p = 1; p <= n; p++) {
            PageInfo& pi = pagesInfo[p - 1];
            if (pi.shown) {
                // Pages of different sizes get different zooms here, while the model's zoomReal
                // becomes the smallest of them.
                pi.zoomReal = ZoomRealFromVirtualForPage(newZoomVirtual, p);
                minZoom = std::min(minZoom, pi.zoomReal);
            }
        }
        if (!ReportIf(minZoom == (float)HUGE_VAL)) {
            zoomReal = minZoom;
        }
    } else if (newZoomVirtual == kZoomFitContent) {
        // The current page alone decides, and its zoom goes to every page.
        int current = CurrentPageNo();
        float z = std::min(ZoomRealFromVirtualForPage(kZoomFitContent, current), kMaxFitContentZoom);
        float fitPage = ZoomRealFromVirtualForPage(kZoomFitPage, current);
        // A smaller zoom is taken at once, a larger one beyond the threshold. From 1.0, a new 1.04
        // is ignored (1.0 / 1.04 = 0.96), while 1.10 is taken (0.91). The last test keeps the zoom
        // from staying below what shows the whole page.
        if (zoomReal > z || zoomReal / z < kFitContentHysteresis || fitPage > zoomReal) {
            zoomReal = z;
        }
        for (int p = 1; p <= n; p++) {
            pagesInfo[p - 1].zoomReal = zoomReal;
        }
    } else {
        zoomReal = newZoomVirtual * 0.01f * dpiFactor;
        for (int p = 1; p <= n; p++) {
            pagesInfo[p - 1].zoomReal = zoomReal;
        }
    }
    ReportIf(zoomReal < 0.01f);
}

float DisplayModel::GetZoomReal(int pageNo) {
    PageInfo* pageInfo = GetPageInfo(pageNo);
    if (!pageInfo) {
        return zoomReal;
    }
    // The continuous modes lay out every page, so each has its zoom stored by UpdateZoomReal. The
    // other modes compute it, as a page outside the shown row may have none or an old one.
    if (IsContinuous(displayMode)) {
        return pageInfo->zoomReal;
    }
    if (IsSingle(displayMode)) {
        return ZoomRealFromVirtualForPage(zoomVirtual, pageNo);
    }
    // Both pages of a row get the same zoom, the smaller of the two, so that neither outgrows its
    // column.
    bool cover = IsBookView(displayMode);
    int first = FirstPageInARowNo(pageNo, 2, cover);
    float zoom = ZoomRealFromVirtualForPage(zoomVirtual, first);
    // A row of one page has no partner to compare with; on the last page first + 1 would be past
    // the end.
    if (first == PageCount() || (first == 1 && cover)) {
        return zoom;
    }
    return std::min(zoom, ZoomRealFromVirtualForPage(zoomVirtual, first + 1));
}

// what the coordinate conversions use: never 0 or negative
float DisplayModel::GetZoomSafe(int pageNo, const PageInfo* pageInfo) const {
    if (pageInfo->zoomReal > 0) {
        return pageInfo->zoomReal;
    }
    logf("getZoomSafe: invalid zoom in doc: %s\npageNo: %d\npageInfo->zoomReal\n%.2f\ndm->zoomReal: %.2f\n"
         "dm->zoomVirtual: %.2f\n",
         engine->FilePath() ? engine->FilePath() : "", pageNo, pageInfo->zoomReal, zoomReal, zoomVirtual);
    // A page's zoom is 0 until a layout sets it, and with a fit zoom UpdateZoomReal skips pages
    // that are not shown; the model's zoom stands in.
    if (zoomReal > 0) {
        return zoomReal;
    }
    if (zoomVirtual > 0) {
        return zoomVirtual;
    }
    return 1.0f;
}

// --- layout

// One pass over the rows. False when room for a scroll bar had to be taken
// from the viewport: the caller starts the pass again.
bool DisplayModel::LayOutRows(bool* needHScroll, bool* needVScroll, int columnMaxWidth[2], Size* canvas) {
    bool hideBars = ViewSettings()->FixedPageUI.HideScrollbars;
    int y = windowMargin.top;
    float oldZoom = zoomReal;
    UpdateZoomReal(zoomVirtual);
    // the horizontal position follows the zoom
    if (oldZoom == 0 || oldZoom == kInvalidZoom) {
        viewPort.x = 0;
    } else {
        // Scrolled to 200 at zoom 1.0, the view goes to 300 at 1.5. When a scroll bar forces
        // another pass, zoomReal holds the previous pass's zoom, so the steps multiply up to the
        // right total.
        viewPort.x = (int)(viewPort.x * zoomReal / oldZoom);
    }
    int columns = ColumnsFromDisplayMode(displayMode);
    columnMaxWidth[0] = columnMaxWidth[1] = 0;
    int pageInARow = 0;
    int rowMaxPageDy = 0;
    auto rowsDx = [&]() {
        int dx = windowMargin.left + columnMaxWidth[0] + windowMargin.right;
        return columns == 2 ? dx + columnMaxWidth[1] + pageSpacing.dx : dx;
    };
    for (int p = 1; p <= PageCount(); p++) {
        PageInfo& pi = pagesInfo[p - 1];
        if (!pi.shown) {
            // Code that hides a page has to clear its visibleRatio as well, as BuildPagesInfo
            // does.
            ReportIfQuick(0.0 != pi.visibleRatio);
            continue;
        }
        SizeF s = PageSizeAfterRotation(p);
        float zoom = GetZoomReal(p);
        // Rounds to the nearest pixel with an exact half going down: 791.5 becomes 791 and 791.6
        // becomes 792.
        int pageDy = (int)(s.dy * zoom + 0.499);
        rowMaxPageDy = std::max(rowMaxPageDy, pageDy);
        // Tested at each page so that a long document gives up at the first row that does not fit,
        // instead of placing all pages for nothing. A narrower viewport can change the fit zooms,
        // hence the new pass.
        if (!hideBars && !*needVScroll && viewPort.dy < y + rowMaxPageDy) {
            viewPort.dx -= GetSystemMetrics(SM_CXVSCROLL);
            *needVScroll = true;
            return false;
        }
        int pageDx = (int)(s.dx * zoom + 0.499);
        // page 1 of book view stands in the second column
        if (p == 1 && IsBookView(displayMode) && columns - pageInARow > 1) {
            pageInARow = 1;
        }
        columnMaxWidth[pageInARow] = std::max(columnMaxWidth[pageInARow], pageDx);
        if (!hideBars && !*needHScroll && viewPort.dx < rowsDx()) {
            viewPort.dy -= GetSystemMetrics(SM_CYHSCROLL);
            *needHScroll = true;
            return false;
        }
        // x stays 0 until PlaceColumns, which needs the final column widths. Pages of a row share
        // their top edge.
        pi.pos = Rect(0, y, pageDx, pageDy);
        pageInARow++;
        ReportIf(pageInARow > columns);
        if (pageInARow == columns) {
            pageInARow = 0;
            y += rowMaxPageDy + pageSpacing.dy;
            rowMaxPageDy = 0;
        }
    }
    // A last row left incomplete still moves y on, so exactly one spacing too many has been added
    // whichever way the loop ended.
    if (pageInARow > 0) {
        y += rowMaxPageDy + pageSpacing.dy;
    }
    // Margins of 2, two rows of 100 and spacing 4: y ends at 210, and 210 + 2 - 4 = 208.
    canvas->dy = y + windowMargin.bottom - pageSpacing.dy;
    // The test in the loop left out the bottom margin, which alone can make the canvas too high.
    if (!hideBars && !*needVScroll && canvas->dy > viewPort.dy) {
        viewPort.dx -= GetSystemMetrics(SM_CXVSCROLL);
        *needVScroll = true;
        return false;
    }
    // a lone page still gets two equal columns
    if (columns == 2 && PageCount() == 1) {
        // In book view page 1 was measured in the second column, so its width is found there.
        int w = IsBookView(displayMode) ? columnMaxWidth[1] : columnMaxWidth[0];
        columnMaxWidth[0] = columnMaxWidth[1] = w;
    }
    canvas->dx = rowsDx();
    // Giving a lone page two equal columns may have widened the canvas since the test in the loop.
    if (!hideBars && !*needHScroll && canvas->dx > viewPort.dx) {
        viewPort.dy -= GetSystemMetrics(SM_CYHSCROLL);
        *needHScroll = true;
        return false;
    }
    return true;
}

void DisplayModel::PlaceColumns(int columnMaxWidth[2], int canvasDx, int offX) {
    int columns = ColumnsFromDisplayMode(displayMode);
    int pageOffX = windowMargin.left + offX;
    int pageInARow = 0;
    for (int p = 1; p <= PageCount(); p++) {
        PageInfo& pi = pagesInfo[p - 1];
        if (!pi.shown) {
            continue;
        }
        // Steps over the empty first column, as LayOutRows did when measuring.
        if (p == 1 && IsBookView(displayMode)) {
            pageOffX += pageSpacing.dx + columnMaxWidth[0];
            pageInARow = 1;
        }
        int x;
        if (columns == 1) {
            // A page 500 wide in a column of 600 moves in by 50.
            x = pageOffX + (columnMaxWidth[0] - pi.pos.dx) / 2;
        } else if (pageInARow == 0) {
            // the first column is right-aligned to the gap, the second left-aligned
            x = pageOffX + columnMaxWidth[0] - pi.pos.dx;
        } else {
            x = pageOffX;
        }
        // Shown by itself, the cover is centred over both columns. In the continuous book view it
        // keeps its place in the second column, above the right-hand pages.
        if (p == 1 && displayMode == DisplayMode::BookView) {
            x = (pageSpacing.dx + columnMaxWidth[0] + columnMaxWidth[1] - pi.pos.dx) / 2 + windowMargin.left + offX;
        }
        if (displayR2L && columns == 2) {
            // Mirrors the row, so the first page comes to stand on the right: on a canvas 1000
            // wide, a page 400 wide at 100 goes to 500.
            x = canvasDx - x - pi.pos.dx;
        }
        pi.pos.x = x;
        // Has to precede the increment, which moves the index on to the next column.
        pageOffX += pageSpacing.dx + columnMaxWidth[pageInARow];
        pageInARow++;
        ReportIf(!(pageOffX >= 0 && pi.pos.x >= 0));
        if (pageInARow >= columns) {
            pageOffX = windowMargin.left + offX;
            pageInARow = 0;
        }
    }
}

// Keeps no reading position: viewPort.y is left as it was, and callers restore the place with
// SetScrollState or GoToPage. A fit-content zoom may need content boxes that are put off until the
// document is free.
void DisplayModel::Relayout(float newZoomVirtual, int newRotation) {
    if (ReportIf(!pagesInfo)) {
        return;
    }
    rotation = NormalizeRotation(newRotation);
    zoomVirtual = newZoomVirtual;
    // Starts from the full window again, as the last layout may have taken scroll bars from it.
    viewPort = Rect(viewPort.x, viewPort.y, viewPortSize.dx, viewPortSize.dy);
    bool needHScroll = false;
    bool needVScroll = false;
    int columnMaxWidth[2] = {0, 0};
    Size canvas;
    // The two flags outlive a pass and each failing pass sets one of them, so room for each bar is
    // taken once and the third pass at the latest succeeds.
    while (!LayOutRows(&needHScroll, &needVScroll, columnMaxWidth, &canvas)) {
        // a scroll bar took room from the viewport: lay out again
    }
    // The position already follows the new zoom; it is kept because centring sets viewPort.x to 0.
    int zoomedX = viewPort.x;

    int offX = 0;
    if (canvas.dx < viewPort.dx) {
        // a narrow canvas is centred
        viewPort.x = 0;
        offX = (viewPort.dx - canvas.dx) >> 1;
        canvas.dx = viewPort.dx;
    }
    PlaceColumns(columnMaxWidth, canvas.dx, offX);
    // Keeps the view from running past the right edge: canvas 1200, viewport 800 and position 500
    // give 400.
    if (canvas.dx - zoomedX < viewPort.dx) {
        viewPort.x = canvas.dx - viewPort.dx;
    }
    if (canvas.dy < viewPort.dy) {
        // a low canvas is centred; the top margin counts twice here
        int offY = ((viewPort.dy - canvas.dy) >> 1) + windowMargin.top;
        ReportIf(offY < 0.0);
        for (int p = 1; p <= PageCount(); p++) {
            if (pagesInfo[p - 1].shown) {
                pagesInfo[p - 1].pos.y += offY;
            }
        }
    }
    // NeedHScroll and NeedVScroll rely on the canvas not being smaller than the viewport.
    canvasSize = Size(std::max(canvas.dx, viewPort.dx), std::max(canvas.dy, viewPort.dy));
}

// --- zoom, modes, rotation

void DisplayModel::SetZoomVirtual(float zoom, Point* fixPt) {
    // The fit zooms are not positive and must not be clamped.
    if (zoom > 0) {
        zoom = std::clamp(zoom, kZoomMin, kZoomMax);
    }
    if (!IsValidZoom(zoom)) {
        return;
    }
    // fit page and fit content depend on the window and the current page
    bool recompute = (zoom == kZoomFitPage || zoom == kZoomFitContent) && !fixPt;
    if (zoom == zoomVirtual && !recompute) {
        return;
    }
    ScrollState ss = GetScrollState();
    int fixPage = -1;
    PointF fixPagePt;
    if (fixPt) {
        // Turned into page units under the old layout, since these stay the same when the zoom
        // changes.
        fixPage = GetPageNoByPoint(*fixPt);
        if (ValidPageNo(fixPage)) {
            fixPagePt = CvtFromScreen(*fixPt, fixPage);
        } else {
            // With no page under the point, the zoom goes on as if no point had been given.
            fixPt = nullptr;
        }
    }
    if (zoom == kZoomFitPage || zoom == kZoomFitContent) {
        // the view starts again at the top of the current page
        ss = ScrollState{-1, -1, CurrentPageNo()};
    }
    Relayout(zoom, rotation);
    SetScrollState(ss);
    if (fixPt) {
        // the point under the mouse stays under the mouse
        Point now = CvtToScreen(fixPage, fixPagePt);
        // If the point moved from x 300 to 450, scrolling by 150 brings it back.
        if (now.x != fixPt->x) {
            ScrollXBy(now.x - fixPt->x);
        }
        if (now.y != fixPt->y) {
            ScrollYBy(now.y - fixPt->y, false);
        }
    }
    cb->UpdatePageInfoHelper(this, zoom);
}

float DisplayModel::GetZoomVirtual(bool absolute) {
    if (absolute) {
        // Undoes the percentage formula: a real zoom of 2 with a DPI factor of 1.33 gives 150.
        return 100 * zoomReal / dpiFactor;
    }
    return zoomVirtual;
}

// the smallest fit-page and fit-width zooms of the shown pages, in percent
static void FitZoomsOfShownPages(DisplayModel* dm, float* pageZoom, float* widthZoom) {
    *pageZoom = *widthZoom = (float)HUGE_VAL;
    for (int p = 1; p <= dm->PageCount(); p++) {
        if (dm->PageShown(p)) {
            *pageZoom = std::min(*pageZoom, dm->ZoomRealFromVirtualForPage(kZoomFitPage, p));
            *widthZoom = std::min(*widthZoom, dm->ZoomRealFromVirtualForPage(kZoomFitWidth, p));
        }
    }
    ReportIf(*pageZoom == (float)HUGE_VAL || *widthZoom == (float)HUGE_VAL);
    // Fit page is the smaller of the width and height zooms, so it cannot exceed fit width;
    // GetNextZoomStep builds its order of tests on that.
    ReportIf(*pageZoom > *widthZoom);
    *pageZoom *= 100 / dm->dpiFactor;
    *widthZoom *= 100 / dm->dpiFactor;
}

// Returns a percentage or one of the fit zooms, ready for SetZoomVirtual. towardsLevel gives the
// direction and the limit of a fixed step.
float DisplayModel::GetNextZoomStep(float towardsLevel) {
    float curr = GetZoomVirtual(true);
    if (curr == towardsLevel) {
        return towardsLevel;
    }
    GlobalPrefs* prefs = ViewSettings();
    // An increment of 10 makes the factor 1.1: 100 goes to 110, and dividing leads back to 100.
    if (prefs->ZoomIncrement > 1.0f) {
        // a fixed step replaces the zoom levels
        float factor = 1 + prefs->ZoomIncrement / 100;
        if (towardsLevel > curr) {
            return std::min(towardsLevel, curr * factor);
        }
        return std::max(towardsLevel, curr / factor);
    }
    const float* levels = kDefaultZoomLevels;
    size_t nLevels = dimof(kDefaultZoomLevels);
    if (prefs->ZoomLevels && prefs->ZoomLevels->Size() > 0) {
        levels = prefs->ZoomLevels->begin();
        nLevels = prefs->ZoomLevels->Size();
    }
    float pageZoom, widthZoom;
    FitZoomsOfShownPages(this, &pageZoom, &widthZoom);

    // The 0.01 absorbs float rounding: at 99.995 the level 100 counts as reached, and the next
    // step is 125.
    if (towardsLevel > curr + 0.01f) {
        float next = towardsLevel;
        for (size_t i = 0; i < nLevels; i++) {
            if (levels[i] - 0.01f > curr) {
                next = levels[i];
                break;
            }
        }
        // a fit zoom between the current zoom and the next level comes first
        if (pageZoom > curr + 0.01f && next - 0.01f > pageZoom) {
            return kZoomFitPage;
        }
        if (widthZoom > curr + 0.01f && next - 0.01f > widthZoom) {
            return kZoomFitWidth;
        }
        return next;
    }
    if (curr - 0.01f > towardsLevel) {
        float next = towardsLevel;
        for (size_t i = nLevels; i > 0; i--) {
            if (curr > levels[i - 1] + 0.01f) {
                next = levels[i - 1];
                break;
            }
        }
        // Going down, the larger fit width comes first: from 125 the steps are 120, 110, then 100.
        // When both fits are equal, fit page is the one returned.
        if (widthZoom > next + 0.01f && curr - 0.01f > widthZoom && widthZoom != pageZoom) {
            return kZoomFitWidth;
        }
        if (pageZoom > next + 0.01f && curr - 0.01f > pageZoom) {
            return kZoomFitPage;
        }
        return next;
    }
    return towardsLevel;
}

void DisplayModel::SetDisplayMode(DisplayMode mode, bool keepContinuous) {
    if (keepContinuous && IsContinuous(displayMode) && !IsContinuous(mode) && mode != DisplayMode::Automatic) {
        // Relies on the order of the enum: each continuous mode must stand three places after its
        // paged counterpart.
        mode = (DisplayMode)((int)mode + 3);
    }
    if (mode == displayMode) {
        return;
    }
    // Read before displayMode changes, since what counts as current depends on the mode.
    int page = CurrentPageNo();
    // a book view pairs each page with the one before it, a facing view
    // with the one after it: the next page keeps the pairs the reader saw
    if (IsBookView(displayMode) && IsFacing(mode) && page < PageCount()) {
        // Book view shows 2 and 3 together, facing 3 and 4: from page 2 the view goes to page 3
        // rather than back to the row of 1 and 2.
        page++;
    }
    displayMode = mode;
    if (IsContinuous(mode)) {
        for (int p = 1; p <= PageCount(); p++) {
            // LayOutRows and PlaceColumns skip pages not marked shown, so all are marked before
            // the layout.
            pagesInfo[p - 1].shown = true;
            pagesInfo[p - 1].visibleRatio = 0;
        }
        Relayout(zoomVirtual, rotation);
    }
    GoToPage(page, 0, false, -1);
}

void DisplayModel::SetPresentationMode(bool enable) {
    presentationMode = enable;
    if (enable) {
        // Saved before the calls below overwrite both. GetDisplayState writes these values to the
        // settings while presentation mode is on.
        presZoomVirtual = zoomVirtual;
        presDisplayMode = displayMode;
        windowMargin = WindowMargin{};
        // The mode goes first, as the fit-page zoom depends on the number of columns.
        SetDisplayMode(DisplayMode::SinglePage, false);
        SetZoomVirtual(kZoomFitPage, nullptr);
        return;
    }
    // The margins come back before the layouts below, which subtract them from the window area.
    SetMarginsFromSettings();
    SetDisplayMode(presDisplayMode, false);
    // Presentation mode may have started before any zoom was set; the present zoom is kept then.
    if (!IsValidZoom(presZoomVirtual)) {
        presZoomVirtual = zoomVirtual;
    }
    SetZoomVirtual(presZoomVirtual, nullptr);
}

void DisplayModel::RotateBy(int delta) {
    int newRotation = NormalizeRotation(delta);
    // The turn is normalised by itself first, so that a full turn is caught here whatever the
    // current rotation.
    if (ReportIf(0 == newRotation)) {
        return;
    }
    newRotation = NormalizeRotation(newRotation + rotation);
    // Read under the old layout. The page is then shown from its top, as an offset into the
    // unturned page has no meaning after the turn.
    int page = CurrentPageNo();
    Relayout(zoomVirtual, newRotation);
    GoToPage(page, 0, false, -1);
}
