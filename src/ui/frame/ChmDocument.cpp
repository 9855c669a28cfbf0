#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/WinUtil.h"
#include "view/ChmModel.h"
#include "ui/frame/ChmDocument.h"
#include "ui/frame/Frame.h"
#include "ui/frame/MainWindow.h"

DocController* CreateChmController(MainWindow* win, const char* path) {
    // the browser host is a window: it can only be made on the UI thread
    if (ReportIf(!IsMainThread() || !win->cbHandler)) {
        return nullptr;
    }
    ChmModel* chm = ChmModel::Create(path, win->cbHandler);
    if (!chm) {
        return nullptr;
    }
    if (!chm->CreateHtmlWindow(win->hwndCanvas)) {
        logf("CreateChmController: no browser host for '%s'\n", path);
        delete chm;
        return nullptr;
    }
    // shown when its tab is
    chm->ShowHtmlWindow(false);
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
            chm->PassUIMsg(WM_KEYDOWN, key, 0);
            return true;
        }
    }
    return false;
}

LRESULT PassMessageToChmDocument(DocController* ctrl, UINT msg, WPARAM wp, LPARAM lp) {
    ChmModel* chm = ctrl ? ctrl->AsChm() : nullptr;
    return chm ? chm->PassUIMsg(msg, wp, lp) : 0;
}
