// DisplayModel: visibility, the current page, coordinates, hit tests, going
// to pages and destinations, and scrolling.
#include "core/Permissions.h"
#include "base/Log.h"
#include "engines/Annotation.h"
#include "engines/EngineCreate.h"
#include "view/DisplayModel.h"
#include "view/PageAnnotationsCache.h"

bool gPredictiveRender = true;

int FirstPageInARowNo(int pageNo, int columns, bool showCover) {
    int d = (showCover && columns == 2) ? 1 : 0;
    int p = pageNo + d - ((pageNo + d - 1) % columns);
    return (d == 1 && p > 1) ? p - 1 : p;
}

int DisplayModel::RowFirstPage(int pageNo) const {
    return FirstPageInARowNo(pageNo, ColumnsFromDisplayMode(displayMode), IsBookView(displayMode));
}

void DisplayModel::RecalcVisibleParts() {
    if (ReportIf(!pagesInfo)) {
        return;
    }
    int main = 0;
    for (int p = 1; p <= PageCount(); p++) {
        PageInfo* pageInfo = &pagesInfo[p - 1];
        if (!pageInfo->shown) {
            ReportIfQuick(0.0 != pageInfo->visibleRatio);
            continue;
        }
        Rect pageRect = pageInfo->pos;
        Rect visible = pageRect.Intersect(viewPort);
        pageInfo->visibleRatio = 0;
        if (ReportIfQuick(pageRect.dx <= 0 || pageRect.dy <= 0)) {
            // an empty page shows nothing
        } else if (!visible.IsEmpty()) {
            // in 64 bits: a page at a large zoom has more pixels than an int counts
            pageInfo->visibleRatio = (float)(((double)visible.dx * visible.dy) / ((double)pageRect.dx * pageRect.dy));
        }
        if (pageInfo->visibleRatio > 0 && (!main || pageInfo->visibleRatio > pagesInfo[main - 1].visibleRatio)) {
            main = p;
        }
        pageInfo->pageOnScreen = pageRect;
        pageInfo->pageOnScreen.Offset(-viewPort.x, -viewPort.y);
    }
    mainPageNo = main;
}

// The page a user looks at: the one that fills most of the view, the first
// of equals. 0 when no page is on screen.
static int MostShownPage(PageInfo* pagesInfo, int first, int last) {
    int best = 0;
    for (int p = first; p <= last; p++) {
        if (!best || pagesInfo[p - 1].visibleRatio > pagesInfo[best - 1].visibleRatio) {
            best = p;
        }
    }
    return best;
}

// The render queue serves the page that fills the view first, then the
// other pages on screen, then their neighbours, and renders the newest
// request of a kind first; an idle render thread takes the first request at
// once. So the page that fills the view is asked for first (an idle thread
// starts on it instead of on a sliver of the page above or on a neighbour),
// then the other pages on screen (an idle thread starts on the first one
// missing, and never on a neighbour that a page on screen would stop half
// drawn), then the neighbours, then the pages on screen once more from the
// last up, and the main page last, which keeps it the newest of its kind.
void DisplayModel::RenderVisibleParts() {
    int first = 0;
    int last = 0;
    for (int p = 1; p <= PageCount(); p++) {
        PageInfo* pageInfo = &pagesInfo[p - 1];
        if (pageInfo->visibleRatio > 0) {
            ReportIfQuick(!pageInfo->shown);
            first = first ? first : p;
            last = p;
        }
    }
    if (!first) {
        return;
    }
    int main = MostShownPage(pagesInfo, first, last);
    cb->RequestRendering(main);
    for (int p = first; p <= last; p++) {
        if (p != main) {
            cb->RequestRendering(p);
        }
    }
    if (gPredictiveRender) {
        if (ColumnsFromDisplayMode(displayMode) == 2) {
            if (first > 2) {
                cb->RequestRendering(first - 2);
            }
            if (last + 1 < PageCount()) {
                cb->RequestRendering(last + 2);
            }
        }
        if (first != 1) {
            cb->RequestRendering(first - 1);
        }
        if (last < PageCount()) {
            cb->RequestRendering(last + 1);
        }
    }
    for (int p = last; p >= first; p--) {
        if (p != main) {
            cb->RequestRendering(p);
        }
    }
    if (main != first || last != first) {
        cb->RequestRendering(main);
    }
}

int DisplayModel::CurrentPageNo() {
    // a row of two stands for both its pages: the first one is current
    if (!IsContinuous(displayMode) || !pagesInfo) {
        return startPage;
    }
    bool placedValid = ValidPageNo(placedPage);
    int best = 0;
    float bestRatio = 0;
    for (int p = 1; p <= PageCount(); p++) {
        if (pagesInfo[p - 1].visibleRatio > bestRatio) {
            best = p;
            bestRatio = pagesInfo[p - 1].visibleRatio;
        }
    }
    if (!best) {
        // scrolled past either end of the document
        const Rect& first = pagesInfo[0].pos;
        return first.y + first.dy < viewPort.y ? PageCount() : 1;
    }
    // Among pages shown as fully as any: the page last gone to, else,
    // scrolled to the end of a document longer than the view, the last page
    // (End shows it, and so does the same place later), else the first.
    if (placedValid && pagesInfo[placedPage - 1].visibleRatio >= bestRatio) {
        return placedPage;
    }
    bool atEnd = canvasSize.dy > viewPort.dy && viewPort.y + viewPort.dy >= canvasSize.dy;
    if (atEnd && pagesInfo[PageCount() - 1].visibleRatio >= bestRatio) {
        return PageCount();
    }
    return best;
}

int DisplayModel::FirstVisiblePageNo() const {
    if (ReportIf(!pagesInfo)) {
        return -1;
    }
    for (int p = 1; p <= engine->PageCount(); p++) {
        if (pagesInfo[p - 1].visibleRatio > 0) {
            return p;
        }
    }
    return -1;
}

int DisplayModel::GetPageNoByPoint(Point screen) const {
    if (zoomReal <= 0 || !pagesInfo) {
        return -1;
    }
    for (int p = 1; p <= engine->PageCount(); p++) {
        PageInfo* pageInfo = &pagesInfo[p - 1];
        if (ReportIfQuick(!(0.0 == pageInfo->visibleRatio || pageInfo->shown)) || !pageInfo->shown) {
            continue;
        }
        if (pageInfo->pageOnScreen.ContainsPoint(screen)) {
            return p;
        }
    }
    return -1;
}

int DisplayModel::GetPageNextToPoint(Point screen) const {
    if (zoomReal <= 0 || !pagesInfo) {
        return startPage;
    }
    int onPage = GetPageNoByPoint(screen);
    if (onPage > 0) {
        return onPage;
    }
    unsigned best = UINT_MAX;
    int result = startPage;
    for (int p = 1; p <= engine->PageCount(); p++) {
        const PageInfo& pi = pagesInfo[p - 1];
        if (!pi.shown) {
            continue;
        }
        int dx = screen.x - (pi.pageOnScreen.x + pi.pageOnScreen.dx / 2);
        int dy = screen.y - (pi.pageOnScreen.y + pi.pageOnScreen.dy / 2);
        unsigned dist = (unsigned)(dx * dx) + (unsigned)(dy * dy);
        if (dist < best) {
            best = dist;
            result = p;
        }
    }
    return result;
}

Point DisplayModel::CvtToScreen(int pageNo, PointF pagePt) {
    PageInfo* pageInfo = GetPageInfo(pageNo);
    if (!pageInfo) {
        logf("DisplayModel::CvtToScreen: GetPageInfo(%d) failed, is valid page: %s\n", pageNo,
             ValidPageNo(pageNo) ? "yes" : "no");
    }
    if (ReportIf(!pageInfo)) {
        return {};
    }
    float zoom = GetZoomSafe(pageNo, pageInfo);
    PointF p = engine->TransformPoint(pagePt, pageNo, zoom, rotation);
    // rounding that survives the way back through CvtFromScreen
    double x = pageInfo->pageOnScreen.x + 0.499 + p.x;
    double y = pageInfo->pageOnScreen.y + 0.499 + p.y;
    return Point((int)x, (int)y);
}

Rect DisplayModel::CvtToScreen(int pageNo, RectF pageRect) {
    Point tl = CvtToScreen(pageNo, pageRect.TL());
    Point br = CvtToScreen(pageNo, pageRect.BR());
    return Rect::FromXY(tl.x, tl.y, br.x, br.y);
}

PointF DisplayModel::CvtFromScreen(Point screen, int pageNo) {
    if (!ValidPageNo(pageNo)) {
        pageNo = GetPageNextToPoint(screen);
    }
    PageInfo* pageInfo = GetPageInfo(pageNo);
    if (ReportIf(!pageInfo)) {
        return {};
    }
    float zoom = GetZoomSafe(pageNo, pageInfo);
    double x = screen.x - 0.499 - pageInfo->pageOnScreen.x;
    double y = screen.y - 0.499 - pageInfo->pageOnScreen.y;
    return engine->TransformPoint(PointF((float)x, (float)y), pageNo, zoom, rotation, true);
}

RectF DisplayModel::CvtFromScreen(Rect screen, int pageNo) {
    if (!ValidPageNo(pageNo)) {
        pageNo = GetPageNextToPoint(screen.TL());
    }
    PointF tl = CvtFromScreen(screen.TL(), pageNo);
    PointF br = CvtFromScreen(screen.BR(), pageNo);
    return RectF::FromXY(tl.x, tl.y, br.x, br.y);
}

IPageElement* DisplayModel::GetElementAtPos(Point screen, int* pageNoOut) {
    int pageNo = GetPageNoByPoint(screen);
    if (!ValidPageNo(pageNo) || !Rect(0, 0, viewPort.dx, viewPort.dy).ContainsPoint(screen)) {
        return nullptr;
    }
    if (pageNoOut) {
        *pageNoOut = pageNo;
    }
    return engine->GetElementAtPos(pageNo, CvtFromScreen(screen, pageNo));
}

Annotation* DisplayModel::GetAnnotationAtPos(Point screen, const SmallArray<AnnotationType>* kinds) {
    int pageNo = GetPageNoByPoint(screen);
    if (!ValidPageNo(pageNo) || !Rect(0, 0, viewPort.dx, viewPort.dy).ContainsPoint(screen)) {
        return nullptr;
    }
    if (!CanAccessDisk()) {
        return nullptr;
    }
    // the innermost annotation wins; one of another kind hides those under
    // it, as it hides them on screen. Answered also while the page renders.
    Annotation* annot = annotationsCache->At(pageNo, CvtFromScreen(screen, pageNo));
    if (!annot || !kinds || kinds->Contains(annot->type)) {
        return annot;
    }
    return nullptr;
}

bool DisplayModel::IsOverText(Point screen) {
    int pageNo = GetPageNoByPoint(screen);
    if (!ValidPageNo(pageNo) || !Rect(0, 0, viewPort.dx, viewPort.dy).ContainsPoint(screen)) {
        return false;
    }
    // a hit test never extracts text: that would stall the mouse
    if (!textCache->HasTextForPage(pageNo)) {
        return false;
    }
    PointF pt = CvtFromScreen(screen, pageNo);
    return textSelection->IsOverGlyph(pageNo, pt.x, pt.y);
}

// --- going to pages

void DisplayModel::GoToPage(int pageNo, bool addNavPoint) {
    GoToPage(pageNo, 0, addNavPoint, -1);
}

// the top-left of the page's content box at its zoom; (0, 0) when it has none
Point DisplayModel::GetContentStart(int pageNo) {
    PageInfo* pageInfo = GetPageInfo(pageNo);
    if (!pageInfo) {
        return {};
    }
    ReadContentBox(pageNo);
    if (pageInfo->contentBox.IsEmpty()) {
        return {};
    }
    RectF r = engine->Transform(pageInfo->contentBox, pageNo, GetZoomReal(pageNo), rotation);
    return Point((int)r.x, (int)r.y);
}

void DisplayModel::ClampViewPort() {
    viewPort.x = std::max(0, std::min(viewPort.x, canvasSize.dx - viewPort.dx));
    viewPort.y = std::max(0, std::min(viewPort.y, canvasSize.dy - viewPort.dy));
}

void DisplayModel::SetStartPage(int newStartPage) {
    ReportIf(!ValidPageNo(newStartPage));
    ReportIf(IsContinuous(GetDisplayMode()));
    startPage = newStartPage;
    int columns = ColumnsFromDisplayMode(displayMode);
    int first = (columns == 2 && IsBookView(displayMode) && newStartPage == 1) ? 0 : newStartPage;
    for (int p = 1; p <= PageCount(); p++) {
        pagesInfo[p - 1].shown = first <= p && p < first + columns;
        pagesInfo[p - 1].visibleRatio = 0;
    }
    Relayout(zoomVirtual, rotation);
}

// A page gone to that fits across the view is shown whole across it, so
// that the page the place shows is the page asked for; a wider one of which
// nothing shows across (the other page of a row zoomed in) is shown from its
// left edge.
void DisplayModel::ShowPlacedPageAcross() {
    PageInfo* pageInfo = GetPageInfo(placedPage);
    if (!pageInfo) {
        return;
    }
    const Rect& pos = pageInfo->pos;
    if (pos.dx > viewPort.dx) {
        if (viewPort.x + viewPort.dx <= pos.x || viewPort.x >= pos.x + pos.dx) {
            viewPort.x = pos.x - windowMargin.left;
        }
        return;
    }
    if (viewPort.x > pos.x) {
        viewPort.x = pos.x;
    } else if (viewPort.x + viewPort.dx < pos.x + pos.dx) {
        viewPort.x = pos.x + pos.dx - viewPort.dx;
    }
}

int DisplayModel::PlacePage(int pageNo, int scrollY, int scrollX) {
    int columns = ColumnsFromDisplayMode(displayMode);
    bool cover = IsBookView(displayMode);
    bool secondInRow = false;
    if (columns > 1) {
        int first = FirstPageInARowNo(pageNo, columns, cover);
        secondInRow = pageNo == first + 1;
        pageNo = first;
    }
    placedPage = pageNo;
    bool fitContent = zoomVirtual == kZoomFitContent;
    if (!IsContinuous(displayMode)) {
        SetStartPage(pageNo);
    } else if (fitContent) {
        // the fit-content zoom is taken from this page
        for (int p = 1; p <= PageCount(); p++) {
            pagesInfo[p - 1].visibleRatio = p == pageNo ? 1.0f : 0.0f;
        }
        Relayout(zoomVirtual, rotation);
    }
    PageInfo* pageInfo = GetPageInfo(pageNo);
    if (fitContent) {
        Point start = GetContentStart(pageNo);
        if (columns == 2) {
            int second = (pageNo == 1 && cover) ? pageNo : std::min(pageNo + 1, PageCount());
            start.y = std::min(start.y, GetContentStart(second).y);
        }
        viewPort.x = start.x + pageInfo->pos.x - windowMargin.left;
        scrollY = start.y;
        scrollX = start.x;
    } else if (scrollX != -1) {
        viewPort.x = scrollX;
    } else if (pageNo == 1 && cover) {
        viewPort.x = pageInfo->pos.x - windowMargin.left;
    } else if (viewPort.x >= pageInfo->pos.x + pageInfo->pos.dx) {
        // the page lies left of the view
        viewPort.x = pageInfo->pos.x;
    } else {
        ShowPlacedPageAcross();
    }
    if (scrollX != -1 && secondInRow) {
        viewPort.x += pageInfo->pos.dx;
    }
    viewPort.y = scrollY;
    if (IsContinuous(displayMode)) {
        viewPort.y = scrollY + pageInfo->pos.y - windowMargin.top;
    }
    ClampViewPort();
    RecalcVisibleParts();
    return pageNo;
}

void DisplayModel::GoToPage(int pageNo, int scrollY, bool addNavPoint, int scrollX) {
    if (!ValidPageNo(pageNo)) {
        logf("DisplayModel::GoToPage: invalid pageNo: %d, nPages: %d\n", pageNo, PageCount());
        ReportIf(true);
        return;
    }
    if (addNavPoint) {
        AddNavPoint();
    }
    PlacePage(pageNo, scrollY, scrollX);
    AfterPlace();
}

// Once the place alone makes a page of another row current, the page gone
// to is forgotten: the current page then follows from the place, and the
// same place shown again (going back, reopening) names the same page.
void DisplayModel::KeepPlacedPageInItsRow() {
    if (ValidPageNo(placedPage) && !PlacedPageInRowOfPlace()) {
        placedPage = 0;
    }
}

// whether the page gone to shares its row with the page the place alone
// makes current
bool DisplayModel::PlacedPageInRowOfPlace() {
    int placed = placedPage;
    placedPage = 0;
    int ofPlace = CurrentPageNo();
    placedPage = placed;
    int columns = ColumnsFromDisplayMode(displayMode);
    bool cover = IsBookView(displayMode);
    return FirstPageInARowNo(ofPlace, columns, cover) == FirstPageInARowNo(placed, columns, cover);
}

// The window is told of the page the place shows: where clamping to the
// canvas leaves another page in view more fully than the one asked for (the
// last pages), that page is current.
void DisplayModel::AfterPlace() {
    logf("DisplayModel::AfterPlace: placed at page %d\n", CurrentPageNo());
    RenderVisibleParts();
    cb->UpdateScrollbars(canvasSize);
    cb->PageNoChanged(this, CurrentPageNo());
    cb->Repaint();
}

bool DisplayModel::GoToNextPage() {
    int columns = ColumnsFromDisplayMode(displayMode);
    int current = CurrentPageNo();
    PageInfo* pageInfo = GetPageInfo(current);
    // the current page is only partly shown below the previous row: align it first
    if (ValidPageNo(current - columns) && PageVisible(current - columns) && pageInfo &&
        pageInfo->visibleRatio < 1.0) {
        GoToPage(current, false);
        return true;
    }
    int next = FirstPageInARowNo(current + columns, columns, IsBookView(displayMode));
    if (next > PageCount()) {
        return false;
    }
    GoToPage(next, false);
    return true;
}

bool DisplayModel::GoToPrevPage(bool toBottom) {
    return GoToPrevRow(toBottom ? -1 : 0);
}

bool DisplayModel::GoToPrevRow(int scrollY) {
    int columns = ColumnsFromDisplayMode(displayMode);
    int current = CurrentPageNo();
    int top = 0;
    bool fitContent = zoomVirtual == kZoomFitContent;
    if ((scrollY == 0 || scrollY == -1) && fitContent) {
        current = FirstVisiblePageNo();
        top = GetContentStart(current).y;
    }
    PageInfo* pageInfo = GetPageInfo(current);
    if (!pageInfo) {
        return false;
    }
    // how far the page's top is scrolled out of view
    int above = -pageInfo->pageOnScreen.y;
    if (fitContent && top >= above) {
        scrollY = 0;
    } else if (scrollY < std::max(above, 0) && IsContinuous(displayMode)) {
        GoToPage(current, scrollY, false, -1);
        return true;
    }
    int prev = FirstPageInARowNo(current - columns, columns, IsBookView(displayMode));
    if (prev <= 0 || current == 1) {
        return false;
    }
    if (scrollY == -1) {
        scrollY = PageDyOnCanvas(prev);
    }
    GoToPage(prev, scrollY, false, -1);
    return true;
}

bool DisplayModel::GoToFirstPage() {
    if (IsContinuous(displayMode)) {
        if (viewPort.y == 0) {
            return false;
        }
    } else {
        ReportIf(!PageShown(startPage));
        if (startPage == 1) {
            return false;
        }
    }
    GoToPage(1, 0, true, -1);
    return true;
}

bool DisplayModel::GoToLastPage() {
    // the last row, named by its first page as every row is
    int last = RowFirstPage(PageCount());
    if (CurrentPageNo() == last) {
        return false;
    }
    GoToPage(last, 0, true, -1);
    return true;
}

// --- scrolling

// the height a page gets on the canvas at its zoom; computed because a page
// outside the shown row has no current layout
int DisplayModel::PageDyOnCanvas(int pageNo) {
    return (int)(PageSizeAfterRotation(pageNo).dy * GetZoomReal(pageNo) + 0.499);
}

void DisplayModel::AfterScroll(int prevPage, bool updateScrollbars, bool render) {
    RecalcVisibleParts();
    KeepPlacedPageInItsRow();
    if (render) {
        RenderVisibleParts();
    }
    if (updateScrollbars) {
        cb->UpdateScrollbars(canvasSize);
    }
    int current = CurrentPageNo();
    if (current != prevPage) {
        cb->PageNoChanged(this, current);
    }
    cb->Repaint();
}

void DisplayModel::ScrollXTo(int x) {
    int prevPage = CurrentPageNo();
    viewPort.x = x;
    AfterScroll(prevPage, true, false);
}

void DisplayModel::ScrollXBy(int dx) {
    int newX = std::max(0, std::min(viewPort.x + dx, canvasSize.dx - viewPort.dx));
    if (newX != viewPort.x) {
        ScrollXTo(newX);
    }
}

// the canvas has already set its scroll bars
void DisplayModel::ScrollYTo(int y) {
    int prevPage = CurrentPageNo();
    viewPort.y = y;
    AfterScroll(prevPage, false, true);
}

void DisplayModel::ScrollYBy(int dy, bool changePage) {
    if (ReportIf(0 == dy)) {
        return;
    }
    if (!IsContinuous(displayMode) && changePage) {
        if (dy < 0 && viewPort.y == 0 && startPage > 1) {
            // show the previous page scrolled to its bottom
            int newPageNo = startPage - 1;
            ReportIf(!ValidPageNo(newPageNo));
            GoToPrevRow(std::max(PageDyOnCanvas(newPageNo) - viewPort.dy, 0));
            return;
        }
        if (dy > 0 && startPage < PageCount() && viewPort.y + viewPort.dy >= canvasSize.dy) {
            GoToNextPage();
            return;
        }
    }
    int newY = std::max(0, std::min(viewPort.y + dy, canvasSize.dy - viewPort.dy));
    if (newY == viewPort.y) {
        return;
    }
    int prevPage = CurrentPageNo();
    viewPort.y = newY;
    AfterScroll(prevPage, true, true);
}

int DisplayModel::GetScrollY() const {
    return viewPort.y;
}

bool DisplayModel::ShowRectOnPage(int pageNo, Rect r) {
    int h = viewPort.dy;
    int w = viewPort.dx;
    Rect view(0, 0, w, h);
    if (view.Intersect(r) == r && !r.IsEmpty()) {
        return false;
    }
    PageInfo* pageInfo = GetPageInfo(pageNo);
    Rect onScreen = pageInfo ? pageInfo->pageOnScreen : Rect();
    // the top of the rectangle comes to two fifths of the height
    int sy = 0;
    if (r.y < 2 * h / 5) {
        sy = r.y - 2 * h / 5;
    } else if (r.y + r.dy > 3 * h / 5) {
        sy = std::min(r.y + r.dy / 2 - 2 * h / 5, r.y + r.dy - 3 * h / 5);
    }
    int sx = 0;
    if (r.x < 0) {
        sx = std::max(r.x + r.dx / 2 - w / 2, onScreen.x);
    } else if (r.x + r.dx >= w) {
        sx = std::min(onScreen.x + onScreen.dx - w, r.x + r.dx / 2 - w / 2);
    }
    if (sx != 0) {
        ScrollXBy(sx);
    }
    if (sy != 0) {
        ScrollYBy(sy, false);
    }
    return sx != 0 || sy != 0;
}

bool DisplayModel::ShowSelectionResult(TextSel* sel) {
    if (!sel || sel->len == 0) {
        return false;
    }
    Rect all;
    for (int i = 0; i < sel->len; i++) {
        all = all.Union(CvtToScreen(sel->pages[i], RectF::FromRect(sel->rects[i])));
    }
    return ShowRectOnPage(sel->pages[0], all);
}

void DisplayModel::ScrollTo(int pageNo, RectF rect, float zoom) {
    Point scroll(-1, 0);
    bool noDx = rect.dx == kDestCoordNotGiven;
    bool noDy = rect.dy == kDestCoordNotGiven;
    if (rect.IsEmpty() || (noDx && noDy)) {
        // a point destination
        if (zoom != 0) {
            SetZoomVirtual(zoom * 100, nullptr);
            UpdateZoomReal(zoomVirtual);
        }
        scroll = Point::FromPointF(engine->TransformPoint(rect.TL(), pageNo, zoomReal, rotation));
        if (rect.x == kDestCoordNotGiven) {
            scroll.x = -1;
        }
        if (rect.y == kDestCoordNotGiven) {
            // keep the vertical position relative to the page
            PageInfo* pageInfo = GetPageInfo(CurrentPageNo());
            scroll.y = pageInfo ? windowMargin.top - pageInfo->pageOnScreen.y : 0;
        }
    } else if (!noDx && !noDy) {
        RectF r = engine->Transform(rect, pageNo, zoomReal, rotation);
        scroll = Point((int)r.x, (int)r.y);
    } else if (rect.y != kDestCoordNotGiven) {
        RectF r = engine->Transform(rect, pageNo, zoomReal, rotation);
        scroll.y = (int)r.y;
    }
    if (scroll.y < 0) {
        scroll.y = 0;
    }
    GoToPage(pageNo, scroll.y, true, scroll.x);
}

void DisplayModel::SetViewPortSize(Size size) {
    bool keepPosition = ValidPageNo(startPage) && zoomReal != 0;
    ScrollState ss;
    if (keepPosition) {
        ss = GetScrollState();
    }
    viewPortSize = size;
    Relayout(zoomVirtual, rotation);
    if (!keepPosition) {
        RecalcVisibleParts();
        RenderVisibleParts();
        cb->UpdateScrollbars(canvasSize);
    } else if (zoomVirtual == kZoomFitContent) {
        GoToPage(ss.page, 0, false, -1);
    } else {
        SetScrollState(ss);
    }
}

bool DisplayModel::AxesSwapped() const {
    return rotation == 90 || rotation == 270;
}

// whether the current page can stand for the first page in view: both in
// one row, and the view scrolled no further left than the current page's
// left edge (a horizontal offset needs the first page)
bool DisplayModel::SharesRowInView(int firstVisible, int current) {
    int columns = ColumnsFromDisplayMode(displayMode);
    if (columns == 1 || current == firstVisible || !ValidPageNo(firstVisible) || !PageVisible(current)) {
        return false;
    }
    bool cover = IsBookView(displayMode);
    if (FirstPageInARowNo(current, columns, cover) != FirstPageInARowNo(firstVisible, columns, cover)) {
        return false;
    }
    return GetPageInfo(firstVisible)->pageOnScreen.x > 0 || GetPageInfo(current)->pageOnScreen.x <= 0;
}

// whether the page gone to is current in a row below the first row in view
// (the second page of a lower row, as two columns show it): the place alone
// would make the first page of that row current
bool DisplayModel::PlacedPageCurrentBelow(int firstVisible, int current) {
    if (current != placedPage || !ValidPageNo(current) || !ValidPageNo(firstVisible) || !PageVisible(current)) {
        return false;
    }
    int columns = ColumnsFromDisplayMode(displayMode);
    bool cover = IsBookView(displayMode);
    bool sameRow = FirstPageInARowNo(current, columns, cover) == FirstPageInARowNo(firstVisible, columns, cover);
    return !sameRow && PlacedPageInRowOfPlace();
}

// A coordinate that would read as the mark of an axis not given, also once
// saved as a float, is moved off it by far less than a pixel at any zoom.
static double GivenCoord(double v) {
    constexpr double kAside = 1e-3;
    return std::abs(v - kScrollNotGiven) < kAside ? kScrollNotGiven - kAside : v;
}

// The state names the first page in view and the page point at the view's
// top-left, on each axis where the page reaches past that edge (a page that
// starts at the edge or inside the view keeps that axis). Two exceptions
// keep what going back must find again: a view that scrolls across keeps
// its offset across, also into the page's margin; and the page gone to,
// current in a row below the first row in view (the second page of a lower
// row), stands for the view, at the offset of the view's top above it.
// Under a quarter turn the view's top edge runs along the page's x axis.
// The current page stands for its row when it shares one with the first
// page in view, so that going back to the state keeps it current.
ScrollState DisplayModel::GetScrollState() {
    ScrollState state;
    // A page gone to near the end of the document: the view stopped at the
    // canvas's end before the page reached its top, and going to the page
    // again gives the same place, with the page current.
    bool atEnd = viewPort.y + viewPort.dy >= canvasSize.dy;
    if (IsContinuous(displayMode) && atEnd && ValidPageNo(placedPage) && !PlacedPageInRowOfPlace()) {
        state.page = placedPage;
        return state;
    }
    state.page = FirstVisiblePageNo();
    if (!ValidPageNo(state.page)) {
        state.page = CurrentPageNo();
    }
    ReportIf(!ValidPageNo(state.page));
    int current = CurrentPageNo();
    bool currentBelow = PlacedPageCurrentBelow(state.page, current);
    if (currentBelow || SharesRowInView(state.page, current)) {
        state.page = current;
    }
    PageInfo* pageInfo = GetPageInfo(state.page);
    if (!pageInfo) {
        return state;
    }
    Rect screen = pageInfo->pageOnScreen;
    bool scrollsAcross = canvasSize.dx > viewPort.dx;
    if (screen.x > 0 && screen.y > 0 && !scrollsAcross && !currentBelow) {
        return state;
    }
    if (!currentBelow) {
        Rect visible = screen.Intersect(Rect(0, 0, viewPort.dx, viewPort.dy));
        state.page = GetPageNextToPoint(visible.TL());
    }
    // the view's top-left corner as a point of the page (a pixel's corner
    // reads as just above and left of the page's edge)
    PointF pt = CvtFromScreen(Point(0, 0), state.page);
    bool swapped = AxesSwapped();
    double across = swapped ? pt.y : pt.x;
    double down = swapped ? pt.x : pt.y;
    if ((screen.x <= 0 && across >= 0) || scrollsAcross) {
        (swapped ? state.y : state.x) = GivenCoord(across);
    }
    if ((screen.y <= 0 && down >= 0) || currentBelow) {
        (swapped ? state.x : state.y) = GivenCoord(down);
    }
    return state;
}

// The page is placed first without telling the window: where it lands
// decides where its point is on screen. The window is told once, of the
// final place: each telling updates the scroll bars and the toolbar, slow
// under Wine, and asks for renders of a place the view does not stay at.
void DisplayModel::SetScrollState(const ScrollState& state) {
    if ((!state.HasX() && !state.HasY()) || !ValidPageNo(state.page)) {
        GoToPage(state.page, false);
        return;
    }
    int rowStart = PlacePage(state.page, 0, -1);
    PointF pagePt((float)(state.HasX() ? state.x : 0), (float)(state.HasY() ? state.y : 0));
    // rounded, not cut: the point was read from a pixel's corner, and a
    // hair of float error must not move the view by a pixel
    PageInfo* pageInfo = GetPageInfo(state.page);
    PointF t = engine->TransformPoint(pagePt, state.page, GetZoomSafe(state.page, pageInfo), rotation);
    Point s((int)lround(pageInfo->pageOnScreen.x + 0.499 + t.x), (int)lround(pageInfo->pageOnScreen.y + 0.499 + t.y));
    bool swapped = AxesSwapped();
    bool topGiven = swapped ? state.HasX() : state.HasY();
    bool leftGiven = swapped ? state.HasY() : state.HasX();
    // puts the page point at the top-left of the view. The x is on the
    // canvas, so the row is placed by its first page: for the second page
    // of a row, GoToPage would add the first page's width to it.
    PlacePage(rowStart, topGiven ? s.y : 0, leftGiven ? viewPort.x + s.x : -1);
    // The state's page was current when it shares its row with the page
    // the place itself makes current: it is again. Otherwise it is only the
    // first page in view, and the place decides.
    placedPage = RowFirstPage(state.page);
    KeepPlacedPageInItsRow();
    AfterPlace();
}

bool DisplayModel::PageVisibleNearby(int pageNo) const {
    int columns = ColumnsFromDisplayMode(displayMode);
    int first = FirstPageInARowNo(pageNo, columns, IsBookView(displayMode));
    for (int p = first - columns; p < first + 2 * columns; p++) {
        if (PageVisible(p)) {
            return true;
        }
    }
    return false;
}

bool DisplayModel::IsCoverPageCurrent() {
    return IsBookView(displayMode) && CurrentPageNo() == 1;
}

bool DisplayModel::IsLastPageShownAlone() {
    if (IsSingle(displayMode)) {
        return false;
    }
    int last = PageCount();
    if (CurrentPageNo() == last) {
        return true;
    }
    PageInfo* pageInfo = GetPageInfo(last);
    if (!pageInfo || pageInfo->visibleRatio < 1.0) {
        return false;
    }
    return FirstPageInARowNo(last, 2, IsBookView(displayMode)) == last;
}

// Every page of every engine is rendered through the render cache; the
// question stays so a page kind that must not be cached has one place to say so.
bool DisplayModel::IsPageCacheable(int) const {
    return true;
}
