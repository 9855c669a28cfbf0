/*
 * Opens CHM documents in two steps, so that the file can be read away from the UI thread and the
 * browser window made on it afterwards. CreateChmController runs both steps in one call. The
 * remaining functions take a general controller and turn it into a ChmModel first; for null or
 * another document type they do nothing, or return false or 0.
 */
#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/WinUtil.h"
#include "view/ChmModel.h"
#include "ui/frame/ChmDocument.h"
#include "ui/frame/Frame.h"
#include "ui/frame/MainWindow.h"

DocController* ReadChmDocument(const char* path, ControllerCallback* cb) {
    if (ReportIf(!cb)) {
        return nullptr;
    }
    return ChmModel::Create(path, cb);
}

bool EmbedChmHost(MainWindow* win, DocController* ctrl) {
    // the browser host is a window: it can only be made on the UI thread
    ChmModel* chm = ctrl ? ctrl->AsChm() : nullptr;
    if (ReportIf(!IsMainThread() || !chm)) {
        return false;
    }
    if (!chm->CreateHtmlWindow(win->hwndCanvas)) {
        logf("EmbedChmHost: no browser host for '%s'\n", chm->FilePath());
        return false;
    }
    // shown when its tab is
    chm->ShowHtmlWindow(false);
    return true;
}

DocController* CreateChmController(MainWindow* win, const char* path) {
    DocController* chm = ReadChmDocument(path, win->cbHandler);
    // A failed embedding leaves the controller with its caller, so it is deleted here; a null from
    // the read skips the embedding and is returned as it is.
    if (chm && !EmbedChmHost(win, chm)) {
        delete chm;
        return nullptr;
    }
    return chm;
}

void AttachChmHost(DocController* ctrl) {
    ChmModel* chm = ctrl ? ctrl->AsChm() : nullptr;
    if (chm) {
        chm->ShowHtmlWindow(true);
    }
}

void DetachChmHost(DocController* ctrl) {
    ChmModel* chm = ctrl ? ctrl->AsChm() : nullptr;
    if (chm) {
        chm->ShowHtmlWindow(false);
    }
}

void ShowChmStartPage(DocController* ctrl, int pageNo, float zoom) {
    ChmModel* chm = ctrl ? ctrl->AsChm() : nullptr;
    if (!chm) {
        return;
    }
    chm->SetZoomVirtual(zoom, nullptr);
    // With 20 pages, 0 becomes 1 and 35 becomes 20; std::clamp needs a page count of at least 1.
    chm->GoToPage(std::clamp(pageNo, 1, chm->PageCount()), false);
}

// keys the browser moves through its page with
static const WPARAM kBrowserKeys[] = {VK_PRIOR, VK_NEXT, VK_END,  VK_HOME,     VK_LEFT,
                                      VK_UP,    VK_RIGHT, VK_DOWN, VK_MULTIPLY, VK_DIVIDE};

bool PassKeyToChmDocument(DocController* ctrl, WPARAM key) {
    ChmModel* chm = ctrl ? ctrl->AsChm() : nullptr;
    if (!chm) {
        return false;
    }
    for (WPARAM k : kBrowserKeys) {
        if (k == key) {
            // Only the key code is passed on: the zero lParam carries no repeat count or scan
            // code.
            chm->PassUIMsg(WM_KEYDOWN, key, 0);
            return true;
        }
    }
    return false;
}

LRESULT PassMessageToChmDocument(DocController* ctrl, UINT msg, WPARAM wp, LPARAM lp) {
    ChmModel* chm = ctrl ? ctrl->AsChm() : nullptr;
    // A 0 can also be the browser's own answer, so it does not tell the caller that the message
    // went nowhere.
    return chm ? chm->PassUIMsg(msg, wp, lp) : 0;
}
