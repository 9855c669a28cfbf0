/*
 * Collects the focusable parts anew on each call from what the frame shows at that moment, then
 * moves the focus one step from the part that has it. No position is kept between calls, so hidden
 * parts drop out by themselves.
 */
#include "ui/panels/FocusRing.h"

#include "base/BaseUtil.h"
#include "toolkit/TreeViewCtrl.h"
#include "view/ViewSettings.h"
#include "ui/frame/MainWindow.h"
#include "ui/panels/Sidebar.h"
#include "ui/toolbar/Toolbar.h"

namespace {

// Room for the frame, two edit boxes and two trees; another part in FocusRing needs a larger
// array.
constexpr int kMaxRing = 5;

// the parts that take the focus now, in ring order
int FocusRing(MainWindow* win, HWND ring[kMaxRing]) {
    int n = 0;
    ring[n++] = win->hwndFrame;
    bool boxes = win->IsDocLoaded() && ViewSettings()->ShowToolbar && win->hwndReBar &&
                 IsWindowVisible(win->hwndReBar) && !win->isFullScreen && !win->InPresentation();
    if (boxes && win->hwndPageEdit) {
        ring[n++] = win->hwndPageEdit;
    }
    if (boxes && win->hwndFindEdit && FrameHasFindUI(win)) {
        ring[n++] = win->hwndFindEdit;
    }
    if (win->tocLoaded && win->tocVisible && win->tocTreeView) {
        ring[n++] = win->tocTreeView->hwnd;
    }
    if (IsFavoritesPaneShown(win) && win->favTreeView) {
        ring[n++] = win->favTreeView->hwnd;
    }
    return n;
}

} // namespace

void AdvanceFocus(MainWindow* win, bool backwards) {
    HWND ring[kMaxRing];
    int n = FocusRing(win, ring);
    HWND focused = GetFocus();
    int cur = -1;
    for (int i = 0; i < n; i++) {
        if (ring[i] == focused) {
            cur = i;
        }
    }
    if (cur < 0) {
        SetFocus(win->hwndFrame);
        return;
    }
    // Adding n - 1 steps back without a negative remainder: with n = 3 and cur = 0, 2 % 3 gives
    // the last part.
    SetFocus(ring[(cur + (backwards ? n - 1 : 1)) % n]);
}
