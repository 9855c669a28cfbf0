// Selections of a fixed-page document: starting, growing and ending them
// with the mouse, their page rectangles, edge auto-scroll, painting, their
// text and Select All. Copying them is SelectionCopy.cpp.
#include "core/Permissions.h"
#include "base/BaseUtil.h"
#include "base/Dpi.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "view/ChmModel.h"
#include "view/DisplayModel.h"
#include "view/ViewSettings.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/CanvasInput.h"
#include "ui/canvas/Selection.h"
#include "ui/services/DocumentWork.h"

#include <objidl.h>

#include <gdiplus.h>

using SelectionList = SmallArray<SelectionOnPage>;

namespace {

// Select All's rectangle: every page position lies inside; its right and
// bottom edges (x + dx) stay within int
constexpr int kSelectAllOrigin = -(1 << 30);
// With the origin at -1073741824, an extent of 2147483647 puts the far edge at 1073741823. A
// larger extent is not possible in an int, and a larger origin could push x + dx past its range.
constexpr int kSelectAllExtent = 0x7FFFFFFF;

Rect SelectAllRect() {
    return Rect(kSelectAllOrigin, kSelectAllOrigin, kSelectAllExtent, kSelectAllExtent);
}

// the selection colour of the settings
COLORREF SelectionColor() {
    FixedPageUI& ui = ViewSettings()->FixedPageUI;
    return ParseColorOrDefault(ui.SelectionColor, RGB(0xf5, 0xfc, 0x0c));
}

// A drag up or to the left leaves dx or dy negative, so the rectangle is rebuilt from its two
// corners: x 100 with dx -40 hands over the corners 100 and 60.
Rect Normalized(Rect r) {
    return Rect::FromXY(r.x, r.y, r.x + r.dx, r.y + r.dy);
}

// The tab owns its list: the old one is freed here and sel is taken over, so sel must not be the
// list the tab already holds. Null leaves the tab without a selection.
void SetTabSelection(WindowTab* tab, SmallArray<SelectionOnPage>* sel) {
    DeleteSelectionOnPage(tab->selectionOnPage);
    tab->selectionOnPage = sel;
}

} // namespace

SelectionOnPage::SelectionOnPage(int pageNo, const RectF* rect) : pageNo(pageNo) {
    if (rect) {
        this->rect = *rect;
    }
}

// Worked out anew from page coordinates on every call, so the result follows scrolling and
// zooming. A page out of view gives an empty rectangle, which PaintTransparentRectangles drops.
Rect SelectionOnPage::GetRect(DisplayModel* dm) const {
    PageInfo* pageInfo = dm->GetPageInfo(pageNo);
    if (!pageInfo || pageInfo->visibleRatio <= 0.0) {
        return Rect();
    }
    return dm->CvtToScreen(pageNo, rect);
}

// Splits a canvas rectangle into one part per page it touches. The caller owns the returned list;
// null, not an empty list, means that no page was touched.
SmallArray<SelectionOnPage>* SelectionOnPage::FromRectangle(DisplayModel* dm, Rect rect) {
    auto* sel = new SmallArray<SelectionOnPage>();
    for (int pageNo = dm->GetEngine()->PageCount(); pageNo >= 1; --pageNo) {
        PageInfo* pageInfo = dm->GetPageInfo(pageNo);
        if (!pageInfo) {
            continue;
        }
        bool skip = 0.0 == pageInfo->visibleRatio && !pageInfo->shown;
        if (skip) {
            continue;
        }
        // pageInfo is known to be set here, so this catches a page that has a visible ratio
        // without being shown. It is reported and left out.
        if (ReportIf(!(!pageInfo || 0.0 == pageInfo->visibleRatio || pageInfo->shown))) {
            continue;
        }
        Rect intersect = rect.Intersect(pageInfo->pageOnScreen);
        if (intersect.IsEmpty()) {
            continue;
        }
        // Kept in page coordinates: the view may scroll or zoom before the selection is painted or
        // copied.
        RectF pageRect = dm->CvtFromScreen(intersect, pageNo);
        sel->Append(SelectionOnPage(pageNo, &pageRect));
    }
    // The loop ran from the last page to the first; callers get the parts in ascending page order,
    // which is also the order their text is joined in.
    sel->Reverse();
    if (sel->len == 0) {
        delete sel;
        return nullptr;
    }
    return sel;
}

// The pages and rects arrays run in parallel, one entry per rectangle, so a page can occur several
// times in the list. As with FromRectangle, the caller owns the result and null stands for no
// selection.
SmallArray<SelectionOnPage>* SelectionOnPage::FromTextSelect(TextSel* textSel) {
    if (!textSel || textSel->len <= 0) {
        return nullptr;
    }
    auto* sel = new SmallArray<SelectionOnPage>();
    for (int i = 0; i < textSel->len; i++) {
        RectF r = RectF::FromRect(textSel->rects[i]);
        sel->Append(SelectionOnPage(textSel->pages[i], &r));
    }
    return sel;
}

void DeleteSelectionOnPage(SmallArray<SelectionOnPage>* sel) {
    delete sel;
}

// With resetTextSelection false the model's text selection survives, which UpdateTextSelection
// needs because it builds the new list from it. selectionRect and mouseAction are left as they
// are, and nothing is repainted.
void ClearSelectionInfo(MainWindow* win, bool resetTextSelection) {
    win->showSelection = false;
    win->selectionMeasure = SizeF();
    WindowTab* tab = win->CurrentTab();
    if (!tab) {
        return;
    }
    SetTabSelection(tab, nullptr);
    DisplayModel* dm = tab->AsFixed();
    if (resetTextSelection && dm) {
        dm->textSelection->Reset();
    }
}

void ClearSelectionAndRepaint(MainWindow* win) {
    ClearSelectionInfo(win, true);
    ScheduleRepaint(win, 0);
}

void SelectScreenRect(MainWindow* win, Rect rect) {
    WindowTab* tab = win->CurrentTab();
    DisplayModel* dm = win->AsFixed();
    ClearSelectionInfo(win, true);
    if (tab && dm) {
        SetTabSelection(tab, SelectionOnPage::FromRectangle(dm, rect));
        // The rectangle may lie beside every page; the list is null then, and no selection is
        // shown.
        win->showSelection = tab->selectionOnPage != nullptr;
    }
    ScheduleRepaint(win, 0);
}

// Every check comes before the first change, so a false return leaves the present selection as it
// was.
bool SelectWordAt(MainWindow* win, int x, int y) {
    DisplayModel* dm = win->AsFixed();
    Point pt(x, y);
    if (!dm || !dm->IsOverText(pt)) {
        return false;
    }
    int pageNo = dm->GetPageNoByPoint(pt);
    if (!dm->ValidPageNo(pageNo)) {
        return false;
    }
    PointF pagePt = dm->CvtFromScreen(pt, pageNo);
    dm->textSelection->SelectWordAt(pageNo, pagePt.x, pagePt.y);
    // False, because selectionRect belongs to an earlier drag here and would stretch the word to
    // wherever that one ended.
    UpdateTextSelection(win, false);
    ScheduleRepaint(win, 0);
    return true;
}

void UpdateSelectionMeasure(MainWindow* win) {
    DisplayModel* dm = win->AsFixed();
    if (!dm || !win->showSelection) {
        win->selectionMeasure = SizeF();
        return;
    }
    Rect r = Normalized(win->selectionRect);
    RectF page = dm->CvtFromScreen(r, -1);
    win->selectionMeasure = SizeF(page.dx, page.dy);
}

void OnSelectionStart(MainWindow* win, int x, int y, WPARAM keys) {
    ClearSelectionInfo(win, true);
    // x and y are the anchor of the drag; dx and dy are the signed way from there to the pointer,
    // so x + dx and y + dy give the pointer again.
    win->selectionRect = Rect(x, y, 0, 0);
    win->showSelection = true;
    win->mouseAction = MouseAction::SelectingRect;

    // Ctrl alone forces a rectangle; a drag over a page selects its text
    bool isCtrl = (keys & MK_CONTROL) != 0;
    bool isShift = (keys & MK_SHIFT) != 0;
    DisplayModel* dm = win->AsFixed();
    // Text is selected without Ctrl or with Ctrl+Shift. A drag that starts beside the pages stays
    // a rectangle whatever the keys, since no page can hold its first point.
    if (dm && (!isCtrl || isShift)) {
        int pageNo = dm->GetPageNoByPoint(Point(x, y));
        if (dm->ValidPageNo(pageNo)) {
            PointF pt = dm->CvtFromScreen(Point(x, y), pageNo);
            dm->textSelection->StartAt(pageNo, pt.x, pt.y);
            win->mouseAction = MouseAction::SelectingText;
        }
    }
    // Mouse messages keep coming while the pointer is outside the canvas, which the edge scrolling
    // relies on. OnSelectionStop releases the capture and ends the timer.
    SetCapture(win->hwndCanvas);
    // the canvas's auto-scroll timer moves the selection's edge
    SetTimer(win->hwndCanvas, kAutoScrollTimerId, kAutoScrollPeriodMs, nullptr);
    ScheduleRepaint(win, 0);
}

// Rebuilds the tab's list from the model's text selection, after moving its end to the pointer if
// asked. The caller schedules the repaint.
void UpdateTextSelection(MainWindow* win, bool extendToPointer) {
    DisplayModel* dm = win->AsFixed();
    WindowTab* tab = win->CurrentTab();
    if (!dm || !tab) {
        return;
    }
    if (extendToPointer) {
        // The corner opposite the anchor: an anchor at (100, 50) with dx -30 and dy 20 puts the
        // pointer at (70, 70).
        Point pt(win->selectionRect.x + win->selectionRect.dx, win->selectionRect.y + win->selectionRect.dy);
        int pageNo = dm->GetPageNoByPoint(pt);
        // Over no page the end of the selection stays where the last valid point left it.
        if (dm->ValidPageNo(pageNo)) {
            PointF ptPage = dm->CvtFromScreen(pt, pageNo);
            dm->textSelection->SelectUpToPoint(pageNo, ptPage.x, ptPage.y);
        }
    }
    ClearSelectionInfo(win, false);
    SetTabSelection(tab, SelectionOnPage::FromTextSelect(&dm->textSelection->result));
    win->showSelection = tab->selectionOnPage != nullptr;
}

namespace {
// A text selection that went over a page whose text was not ready (a render
// held the document): made again once the document is free, unless the
// user has started another or cleared it since.
class RedoTextSelectionWork : public DocumentWork {
  public:
    // Only compared with the current tab, never dereferenced.
    WindowTab* tab;
    explicit RedoTextSelectionWork(WindowTab* tab) : tab(tab) {
    }
    void Run(MainWindow* win, DocController*) override {
        DisplayModel* dm = win->AsFixed();
        // A text drag in progress is left alone: it rebuilds its selection at each paint, and
        // OnSelectionStop asks for this work again if text is still missing.
        bool current = win->CurrentTab() == tab && dm && win->mouseAction != MouseAction::SelectingText;
        if (!current || !dm->textSelection->MissedText()) {
            return;
        }
        dm->textSelection->Redo();
        UpdateTextSelection(win, false);
    }
    void AfterRun(MainWindow* win) override {
        ScheduleRepaint(win, 0);
    }
};
} // namespace

// the selection just made lacks the text of a page a render holds
static void RedoTextSelectionWhenFree(MainWindow* win) {
    DisplayModel* dm = win->AsFixed();
    if (dm && dm->textSelection->MissedText()) {
        RunOnceDocumentFree(win, kTextSelectionWork, new RedoTextSelectionWork(win->CurrentTab()));
    }
}

void OnSelectionStop(MainWindow* win, int x, int y, bool aborted) {
    ReleaseCanvasCapture(win);
    KillTimer(win->hwndCanvas, kAutoScrollTimerId);
    bool isText = win->mouseAction == MouseAction::SelectingText;
    if (isText) {
        // Must come before selectionRect is rebuilt from its corners below: from then on x + dx
        // and y + dy need not be the pointer's end of the drag.
        UpdateTextSelection(win, true);
    }
    win->selectionRect = Rect::FromXY(win->selectionRect.x, win->selectionRect.y, x, y);
    WindowTab* tab = win->CurrentTab();
    DisplayModel* dm = win->AsFixed();
    // a text selection over text not ready yet is kept to be made again
    bool textToCome = isText && !aborted && dm && dm->textSelection->MissedText();
    // A click without a drag ends here too, as its rectangle is empty, and so clears the
    // selection. Text still to come is not nothing, even though the tab has no list yet.
    bool nothing = !tab || !dm || aborted || (isText && !tab->selectionOnPage && !textToCome) ||
                   (!isText && win->selectionRect.IsEmpty());
    // A complete text selection matches none of these branches, because UpdateTextSelection has
    // stored it above.
    if (nothing) {
        ClearSelectionInfo(win, true);
    } else if (textToCome) {
        RedoTextSelectionWhenFree(win);
    } else if (!isText) {
        // Only now is the rectangle split by page; during the drag PaintSelection draws
        // selectionRect itself.
        SetTabSelection(tab, SelectionOnPage::FromRectangle(dm, win->selectionRect));
        win->showSelection = tab->selectionOnPage != nullptr;
    }
    ScheduleRepaint(win, 0);
}

bool NeedsSelectionEdgeAutoscroll(MainWindow* win, int x, int y) {
    int margin = DpiScale(win->hwndFrame, kSelectionEdgeMargin);
    Rect rc = win->canvasRc;
    // x and y count from the canvas's own corner. With a margin of 15 and a canvas 800 wide, x
    // below 15 or above 785 qualifies, and so does -30, a captured pointer outside the canvas.
    return x < margin || x > rc.dx - margin || y < margin || y > rc.dy - margin;
}

// whether moving the document by (dx, dy) would show more of it
static bool CanMoveDocToward(DisplayModel* dm, int dx, int dy) {
    // One axis with room is enough. A viewport at x 0 that is 800 wide on a canvas 800 wide has
    // none either way, but may still move up or down.
    Rect vp = dm->GetViewPort();
    Size canvas = dm->GetCanvasSize();
    return (dx < 0 && vp.x > 0) || (dx > 0 && vp.x + vp.dx < canvas.dx) || (dy < 0 && vp.y > 0) ||
           (dy > 0 && vp.y + vp.dy < canvas.dy);
}

void OnSelectionEdgeAutoscroll(MainWindow* win, int x, int y) {
    int margin = DpiScale(win->hwndFrame, kSelectionEdgeMargin);
    int step = DpiScale(win->hwndFrame, kSelectionEdgeStep);
    Rect rc = win->canvasRc;
    int dx = x < margin ? -step : x > rc.dx - margin ? step : 0;
    int dy = y < margin ? -step : y > rc.dy - margin ? step : 0;
    // The tests above repeat those of NeedsSelectionEdgeAutoscroll; this reports when a change to
    // one is not made to the other.
    ReportIf(NeedsSelectionEdgeAutoscroll(win, x, y) != (dx != 0 || dy != 0));
    DisplayModel* dm = win->AsFixed();
    if ((dx == 0 && dy == 0) || !dm) {
        return;
    }
    // The distance is measured, not taken from dx and dy, since near the document's end the view
    // may move less than asked.
    Point before = dm->GetViewPort().TL();
    win->MoveDocBy(dx, dy);
    Point after = dm->GetViewPort().TL();
    // the anchor stays on the same document point
    int movedX = after.x - before.x;
    int movedY = after.y - before.y;
    // With the anchor at 300, dx 100 and a move of 20, the anchor becomes 280 and dx 120: the
    // pointer's end stays at 400.
    win->selectionRect.x -= movedX;
    win->selectionRect.dx += movedX;
    win->selectionRect.y -= movedY;
    win->selectionRect.dy += movedY;
    // At the document's end the auto-scroll timer would only repaint the
    // same view every tick for as long as the button is held: it stops, and
    // a pointer move toward an edge that can scroll starts it again.
    if (CanMoveDocToward(dm, dx, dy)) {
        // Setting a timer with the same window and id replaces the running one, so no second timer
        // piles up.
        SetTimer(win->hwndCanvas, kAutoScrollTimerId, kAutoScrollPeriodMs, nullptr);
    } else {
        KillTimer(win->hwndCanvas, kAutoScrollTimerId);
    }
}

void PaintTransparentRectangles(HDC hdc, Rect screenRect, const SmallArray<Rect>& rects, COLORREF colour, u8 alpha,
                                int margin) {
    // Cut edges land just outside the canvas, so no outline is drawn along its border where a
    // selection merely continues out of view.
    screenRect.Inflate(margin, margin);
    Gdiplus::GraphicsPath path(Gdiplus::FillModeWinding);
    int n = 0;
    for (const Rect& r : rects) {
        Rect clipped = r.Intersect(screenRect);
        if (clipped.IsEmpty()) {
            continue;
        }
        path.AddRectangle(Gdiplus::Rect(clipped.x, clipped.y, clipped.dx, clipped.dy));
        n++;
    }
    if (n == 0) {
        return;
    }
    Gdiplus::Graphics gs(hdc);
    Gdiplus::SolidBrush brush(Gdiplus::Color(alpha, GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    // All rectangles are filled as one winding path: overlaps are neither blended twice, which
    // would darken them, nor left as holes, as alternate filling would do.
    gs.FillPath(&brush, &path);
    if (margin != 0) {
        // overlapping rectangles get one contour
        path.Outline(nullptr, 0.2f);
        Gdiplus::Pen pen(Gdiplus::Color(alpha, 0, 0, 0), (Gdiplus::REAL)margin);
        gs.DrawPath(&pen, &path);
    }
}

void PaintSelection(MainWindow* win, HDC hdc) {
    SmallArray<Rect> rects;
    if (win->mouseAction == MouseAction::SelectingRect) {
        rects.Append(Normalized(win->selectionRect));
    } else {
        WindowTab* tab = win->CurrentTab();
        DisplayModel* dm = win->AsFixed();
        if (!tab || !dm) {
            return;
        }
        if (win->mouseAction == MouseAction::SelectingText) {
            // The text selection grows here, at paint time, from the pointer position held in
            // selectionRect.
            UpdateTextSelection(win, true);
            if (!tab->selectionOnPage) {
                // While the drag covers no text yet, an empty list keeps showSelection on. It
                // paints nothing, and the next UpdateTextSelection replaces it.
                tab->selectionOnPage = new SmallArray<SelectionOnPage>();
                win->showSelection = true;
            }
        }
        if (!tab->selectionOnPage) {
            return;
        }
        for (const SelectionOnPage& sel : *tab->selectionOnPage) {
            rects.Append(sel.GetRect(dm));
        }
    }
    // An alpha of 95 out of 255 covers about 37 percent, so the page stays readable beneath; the
    // margin of 1 also gives the outline its width.
    PaintTransparentRectangles(hdc, win->canvasRc, rects, SelectionColor(), 95, 1);
}

// the text inside each rectangle, joined by lineSeparator; temporary, or
// null when there is none
static char* RectanglesTextTemp(DisplayModel* dm, const SelectionList& sels, const char* lineSeparator) {
    Str res;
    for (const SelectionOnPage& sel : sels) {
        char* text = dm->GetTextInRegion(sel.pageNo, sel.rect);
        if (!str::IsEmpty(text)) {
            // The separator goes only between texts that exist: "a", an empty rectangle and "b"
            // give "a", one separator and "b".
            if (res.Size() > 0) {
                res.Append(lineSeparator);
            }
            res.Append(text);
        }
        str::Free(text);
    }
    if (res.Size() == 0) {
        return nullptr;
    }
    return str::DupTemp(res.Get());
}

// The result is temporary, so the caller must not free it. isTextOnly is written on every path and
// must not be null; it is true only for a text selection, not for text gathered from rectangles.
char* GetSelectedText(WindowTab* tab, const char* lineSeparator, bool* isTextOnly) {
    *isTextOnly = false;
    if (!tab || !tab->selectionOnPage || tab->selectionOnPage->len == 0) {
        return nullptr;
    }
    DisplayModel* dm = tab->AsFixed();
    if (ReportIf(!dm)) {
        return nullptr;
    }
    if (dm->GetEngine()->IsImageCollection()) {
        return nullptr;
    }
    // A text selection wins over the rectangles. This relies on rectangle selections resetting the
    // model's text selection first, or stale text would be returned for them.
    if (dm->textSelection->result.len > 0) {
        *isTextOnly = true;
        WCHAR* text = dm->textSelection->ExtractText(lineSeparator);
        char* res = ToUtf8Temp(text);
        str::Free(text);
        return res;
    }
    return RectanglesTextTemp(dm, *tab->selectionOnPage, lineSeparator);
}

// the focus is in an edit box of this frame (the find box, the page box)
static HWND FocusedEditOfFrame(MainWindow* win) {
    HWND focus = GetFocus();
    if (!focus || !IsChild(win->hwndFrame, focus)) {
        return nullptr;
    }
    WCHAR cls[32] = {};
    // A longer class name is cut to 31 characters, which cannot turn it into a match.
    GetClassNameW(focus, cls, dimof(cls));
    return _wcsicmp(cls, L"Edit") == 0 ? focus : nullptr;
}

void SelectAll(MainWindow* win, bool textOnly) {
    if (!HasPermission(Perm::CopySelection)) {
        return;
    }
    if (HWND edit = FocusedEditOfFrame(win)) {
        // The range 0 to -1 selects the whole text of an edit control.
        SendMessageW(edit, EM_SETSEL, 0, -1);
        return;
    }
    if (ChmModel* chm = win->AsChm()) {
        // the browser keeps the selection of an HTML page
        chm->SelectAll();
        return;
    }
    DisplayModel* dm = win->AsFixed();
    WindowTab* tab = win->CurrentTab();
    if (!dm || !tab) {
        return;
    }
    if (textOnly) {
        int first = 0;
        int last = 0;
        for (int pageNo = 1; pageNo <= dm->PageCount(); pageNo++) {
            if (dm->PageShown(pageNo)) {
                // Zero means none found yet, as page numbers start at 1. With pages 4 and 5 shown,
                // first stays 4 while last moves on to 5.
                first = first ? first : pageNo;
                last = pageNo;
            }
        }
        if (first == 0) {
            return;
        }
        dm->textSelection->StartAt(first, 0);
        dm->textSelection->SelectUpTo(last, -1);
        // Set before the update, which reads the far corner of selectionRect as the pointer.
        win->selectionRect = SelectAllRect();
        UpdateTextSelection(win, true);
        RedoTextSelectionWhenFree(win);
    } else {
        // The full reset drops an earlier text selection, which GetSelectedText would otherwise
        // prefer to the new rectangles.
        ClearSelectionInfo(win, true);
        win->selectionRect = SelectAllRect();
        SetTabSelection(tab, SelectionOnPage::FromRectangle(dm, win->selectionRect));
    }
    win->showSelection = tab->selectionOnPage != nullptr;
    ScheduleRepaint(win, 0);
}
