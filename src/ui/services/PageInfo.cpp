// The page-information helper.
#include "base/BaseUtil.h"
#include "base/StrUtil.h"
#include "core/Translations.h"
#include "view/DocController.h"
#include "ui/dialogs/ZoomCombo.h"
#include "ui/frame/MainWindow.h"
#include "ui/notifications/Notifications.h"
#include "ui/services/PageInfo.h"

// Builds the page and zoom text and shows it in a notification, at most one per canvas as toggling
// removes a shown one. Toggling on creates it empty and then fills it through the same refresh
// that later updates use. The refresh does nothing when no helper is shown, so it can be called on
// any page or zoom change.
char* ZoomNotificationText(float zoomVirtual) {
    return str::FormatTemp("%s: %s", GetTranslation("Zoom"), ZoomValueName(zoomVirtual));
}

char* PageInfoText(DocController* ctrl, int pageNo) {
    // Checked before the label is fetched, so a caller can pass -1 to mean the current page.
    if (!ctrl->ValidPageNo(pageNo)) {
        pageNo = ctrl->CurrentPageNo();
    }
    int count = ctrl->PageCount();
    char* page;
    if (ctrl->HasPageLabels()) {
        // the label is the controller's temporary string: not freed here
        page = str::FormatTemp("%s %s (%d / %d)", GetTranslation("Page:"), ctrl->GetPageLabel(pageNo), pageNo, count);
    } else {
        page = str::FormatTemp("%s %d / %d", GetTranslation("Page:"), pageNo, count);
    }
    return str::FormatTemp("%s %s", page, ZoomNotificationText(ctrl->GetZoomVirtual(false)));
}

void RefreshPageInfoHelper(MainWindow* win, int pageNo) {
    if (!win || !win->IsDocLoaded()) {
        return;
    }
    NotificationWnd* wnd = GetNotificationForGroup(win->hwndCanvas, kNotifGroupPageInfoHelper);
    if (wnd) {
        wnd->UpdateMessage(PageInfoText(win->ctrl, pageNo));
    }
}

bool TogglePageInfoHelper(MainWindow* win) {
    if (!win || !win->IsDocLoaded()) {
        return false;
    }
    // Removal doubles as the test for a shown helper: true means one was there and is now gone.
    if (RemoveNotificationsForGroup(win->hwndCanvas, kNotifGroupPageInfoHelper)) {
        return true;
    }
    NotificationCreateArgs args;
    args.hwndParent = win->hwndCanvas;
    args.groupId = kNotifGroupPageInfoHelper;
    args.msg = "";
    ShowNotification(args);
    RefreshPageInfoHelper(win, -1);
    return true;
}
