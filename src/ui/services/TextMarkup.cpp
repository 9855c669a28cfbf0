// Markup annotations from a selection.
#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/StrUtil.h"
#include "engines/EngineCreate.h"
#include "view/Annotations.h"
#include "view/DisplayModel.h"
#include "ui/canvas/Selection.h"
#include "ui/commands/AnnotationCommands.h"
#include "ui/frame/Frame.h"
#include "ui/toolbar/Toolbar.h"
#include "ui/services/TextMarkup.h"

// Groups the rectangles of a tab's selection by page and turns each group into one markup
// annotation. The tab and window state is checked first, then the valid pages are collected, and
// each page's annotation is created through this replaceable pointer before it gets its quad
// points. Rerendering and the toolbar update form a separate last step, run only when something
// was made.
Annotation* (*gCreateMarkupAnnotation)(EngineBase* engine, int pageNo, PointF pos,
                                       AnnotCreateArgs* args) = EngineMupdfCreateAnnotation;

namespace {

// the pages of the selection in order of first appearance, each once
void CollectPages(DisplayModel* dm, const SmallArray<SelectionOnPage>& sel, SmallArray<int>& pages) {
    for (const SelectionOnPage& s : sel) {
        if (!dm->ValidPageNo(s.pageNo)) {
            continue;
        }
        // A linear search keeps the order: rectangles on pages 3, 4, 3 give the list 3, 4.
        bool seen = false;
        for (int p : pages) {
            seen = seen || p == s.pageNo;
        }
        if (!seen) {
            pages.Append(s.pageNo);
        }
    }
}

} // namespace

bool HasSelectionToMark(WindowTab* tab) {
    DisplayModel* dm = tab ? tab->AsFixed() : nullptr;
    MainWindow* win = tab ? tab->win : nullptr;
    if (!dm || !EngineSupportsAnnotations(dm->GetEngine()) || !win || !win->showSelection ||
        !tab->selectionOnPage) {
        return false;
    }
    // One valid page is enough; rectangles with invalid page numbers are skipped here and in
    // CollectPages alike, so a true result means its list is not empty.
    for (const SelectionOnPage& s : *tab->selectionOnPage) {
        if (dm->ValidPageNo(s.pageNo)) {
            return true;
        }
    }
    return false;
}

Annotation* MakeTextMarkupFromSelection(WindowTab* tab, AnnotCreateArgs* args) {
    if (!HasSelectionToMark(tab)) {
        return nullptr;
    }
    // Neither pointer needs a null check here, because HasSelectionToMark has already refused a
    // tab without them.
    DisplayModel* dm = tab->AsFixed();
    MainWindow* win = tab->win;
    SmallArray<int> pages;
    CollectPages(dm, *tab->selectionOnPage, pages);
    if (args->setContent) {
        bool textOnly = false;
        args->content = GetSelectedText(tab, "\r\n", &textOnly);
    }
    Annotation* last = nullptr;
    int made = 0;
    for (int pageNo : pages) {
        SmallArray<RectF> rects;
        for (const SelectionOnPage& s : *tab->selectionOnPage) {
            if (s.pageNo == pageNo) {
                rects.Append(s.rect);
            }
        }
        Annotation* annot = gCreateMarkupAnnotation(dm->GetEngine(), pageNo, PointF(), args);
        if (!annot) {
            logf("CreateTextMarkupFromSelection: creation failed on page %d\n", pageNo);
            break;
        }
        // a text markup annotation has no Rect of its own to set: MuPDF
        // derives it from the quad points
        SetQuadPointsAsRect(annot, rects);
        last = annot;
        made++;
    }
    args->content = nullptr;
    // With nothing made, the selection stays on screen and the clipboard is untouched.
    if (!last) {
        return nullptr;
    }
    logf("CreateTextMarkupFromSelection: made on %d pages\n", made);
    // what was made is on the pages now, also when a later page failed
    if (args->copyToClipboard) {
        CopySelectionToClipboard(win);
    }
    // Comes after the copy, which still needs the selection.
    ClearSelectionAndRepaint(win);
    return last;
}

void ShowTextMarkupMade(MainWindow* win) {
    MainWindowRerender(win, false);
    ToolbarUpdateStateForWindow(win, false);
}

Annotation* CreateTextMarkupFromSelection(WindowTab* tab, AnnotCreateArgs* args) {
    Annotation* annot = MakeTextMarkupFromSelection(tab, args);
    // A non-null annotation also proves that tab and tab->win are set.
    if (annot) {
        ShowTextMarkupMade(tab->win);
    }
    return annot;
}
