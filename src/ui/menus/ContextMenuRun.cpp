// One way for every context menu to reach the user: themed as the menu bar
// is, tracked modally, and freed with its owner-drawn records.
#include "base/BaseUtil.h"
#include "base/Geometry.h"
#include "ui/frame/RtlLayout.h"
#include "ui/menus/Menus.h"

int (*gTrackContextMenuHook)(HMENU menu, HWND owner, int x, int y) = nullptr;

int RunContextMenu(HMENU menu, HWND owner, Point screenPt) {
    if (!menu) {
        return 0;
    }
    ApplyMenuTheme(menu);
    int cmd = 0;
    if (gTrackContextMenuHook) {
        cmd = gTrackContextMenuHook(menu, owner, screenPt.x, screenPt.y);
    } else {
        UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON;
        if (IsUIRightToLeft()) {
            flags |= TPM_LAYOUTRTL;
        }
        cmd = (int)TrackPopupMenu(menu, flags, screenPt.x, screenPt.y, 0, owner, nullptr);
    }
    UndoOwnerDrawMenu(menu);
    DestroyMenu(menu);
    return cmd;
}
