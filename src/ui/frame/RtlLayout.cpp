// Mirroring a frame window. The document is never mirrored: the canvas and
// what it holds (notifications set their own direction) and the page
// thumbnails keep left to right.
#include "base/BaseUtil.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "core/GlobalPrefs.h"
#include "core/Translations.h"
#include "toolkit/LabelWithCloseWnd.h"
#include "toolkit/TabsCtrl.h"
#include "ui/chrome/Caption.h"
#include "ui/frame/Frame.h"
#include "ui/frame/RtlLayout.h"
#include "ui/notifications/Notifications.h"
#include "ui/panels/Sidebar.h"
#include "ui/toolbar/Toolbar.h"

namespace {

// Travels through EnumChildWindows as its LPARAM. It may live on the caller's stack because the
// enumeration ends before that call returns.
struct MirrorArgs {
    HWND hwndCanvas;
    HWND hwndThumbs;
    bool rtl;
};

// IsChild reaches descendants at every depth. A null parent matches nothing, so a frame lacking
// one of the two windows has its other children mirrored as usual.
bool IsSelfOrChild(HWND parent, HWND hwnd) {
    return parent && (hwnd == parent || IsChild(parent, hwnd));
}

BOOL CALLBACK MirrorChild(HWND hwnd, LPARAM lp) {
    auto* args = (MirrorArgs*)lp;
    if (IsSelfOrChild(args->hwndCanvas, hwnd) || IsSelfOrChild(args->hwndThumbs, hwnd)) {
        // TRUE goes on with the enumeration. EnumChildWindows visits grandchildren too, so
        // skipping the canvas alone would not spare what lies inside it; each window is tested by
        // itself.
        return TRUE;
    }
    SetWindowExStyle(hwnd, WS_EX_LAYOUTRTL, args->rtl);
    return TRUE;
}

void MovePaneCloseButton(LabelWithCloseWnd* label) {
    if (label && label->hwnd) {
        label->UpdateCloseButtonPos();
    }
}

} // namespace

bool IsUIRightToLeft() {
    return IsCurrLangRtl();
}

void UpdateRtlLayout(MainWindow* win) {
    if (!win || !win->hwndFrame) {
        return;
    }
    bool rtl = IsUIRightToLeft();
    // The frame's own style is the record of the direction in force, so a call without a change
    // ends here before anything is hidden or rebuilt.
    if (HwndIsRtl(win->hwndFrame) == rtl) {
        return;
    }
    SetWindowExStyle(win->hwndFrame, WS_EX_LAYOUTRTL, rtl);
    MirrorArgs args{win->hwndCanvas, win->hwndThumbs, rtl};
    EnumChildWindows(win->hwndFrame, MirrorChild, (LPARAM)&args);

    // the sidebar's panes are laid out for the old direction: hide them
    // and show them again so their boxes lay out anew
    bool tocWasVisible = win->tocVisible;
    // Read before the hide below, which passes false for both panes; the show further down needs
    // both earlier states.
    bool favWasShown = gGlobalPrefs && gGlobalPrefs->ShowFavorites;
    bool sidebarShown = tocWasVisible || IsFavoritesPaneShown(win);
    if (sidebarShown) {
        SetSidebarVisibility(win, false, false);
    }
    if (win->tabsCtrl) {
        win->tabsCtrl->LayoutTabs();
    }
    if (win->caption) {
        win->caption->SetRtl(rtl);
    }
    SendMessageW(win->hwndFrame, WM_DWMCOMPOSITIONCHANGED, 0, 0);
    LayoutCaption(win);
    MovePaneCloseButton(win->tocLabelWithClose);
    MovePaneCloseButton(win->favLabelWithClose);
    RelayoutNotifications(win->hwndCanvas);
    if (sidebarShown) {
        SetSidebarVisibility(win, tocWasVisible, favWasShown);
        for (HWND box : {win->hwndTocBox, win->hwndFavBox}) {
            if (box && IsWindowVisible(box)) {
                // Windows sends no WM_SIZE to a box that comes back at its old size, so one is
                // sent by hand to make its contents lay out again.
                Rect rc = ClientRect(box);
                SendMessageW(box, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.dx, rc.dy));
            }
        }
    }
    ReCreateToolbar(win);
    RelayoutWindow(win);
    win->RedrawEverySurface();
}

void ToggleDebugRtl() {
    gDebugRtl = !gDebugRtl;
    for (MainWindow* win : gWindows) {
        UpdateRtlLayout(win);
    }
}
