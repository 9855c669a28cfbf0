/*
 * Supplies the defaults a controller inherits: no labels, no link handling, no concrete type, and
 * page stepping built on the virtual CurrentPageNo, PageCount and GoToPage. Steps to a
 * neighbouring page record no navigation point, while jumps to the first or last page do. Each of
 * these moves returns false, without calling GoToPage, when the view is already at that end.
 */
#include "view/DocController.h"

#include "base/StrTemp.h"
#include "base/StrUtil.h"

DocController::DocController(ControllerCallback* cb) : cb(cb) {
    ReportIf(!cb);
}

bool DocController::HasPageLabels() {
    return false;
}

char* DocController::GetPageLabel(int pageNo) {
    return str::FormatTemp("%d", pageNo);
}

int DocController::GetPageByLabel(const char* label) {
    // Text that does not start with a number gives 0, as null does, and ValidPageNo rejects 0.
    return label ? atoi(label) : 0;
}

bool DocController::ValidPageNo(int pageNo) {
    return 1 <= pageNo && pageNo <= PageCount();
}

bool DocController::GoToNextPage() {
    int current = CurrentPageNo();
    if (current == PageCount()) {
        return false;
    }
    GoToPage(current + 1, false);
    return true;
}

bool DocController::GoToPrevPage(bool) {
    int current = CurrentPageNo();
    if (current == 1) {
        return false;
    }
    GoToPage(current - 1, false);
    return true;
}

bool DocController::GoToFirstPage() {
    if (CurrentPageNo() == 1) {
        return false;
    }
    GoToPage(1, true);
    return true;
}

bool DocController::GoToLastPage() {
    if (CurrentPageNo() == PageCount()) {
        return false;
    }
    GoToPage(PageCount(), true);
    return true;
}

bool DocController::HandleLink(IPageDestination*, ILinkHandler*) {
    return false;
}

DisplayModel* DocController::AsFixed() {
    return nullptr;
}

ChmModel* DocController::AsChm() {
    return nullptr;
}
