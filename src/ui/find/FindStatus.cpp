// The search's display over the canvas: a "findProgress" notification with
// a close button; closing it stops the search at its next progress report.
#include "base/BaseUtil.h"
#include "base/WinUtil.h"
#include "ui/find/FindStatus.h"
#include "ui/notifications/Notifications.h"

namespace {

NotificationWnd* FindStatusWnd(MainWindow* win) {
    if (!win || !win->hwndCanvas) {
        return nullptr;
    }
    return GetNotificationForGroup(win->hwndCanvas, kNotifGroupFindProgress);
}

} // namespace

bool FindStatusIsShown(MainWindow* win) {
    return FindStatusWnd(win) != nullptr;
}

void FindStatusShow(MainWindow* win) {
    NotificationCreateArgs args;
    args.hwndParent = win->hwndCanvas;
    args.groupId = kNotifGroupFindProgress;
    // stays until the user closes it or the next search replaces it
    args.timeoutMs = 0;
    args.msg = "";
    // the search's answer concerns its document only
    args.tab = win->CurrentTab();
    ShowNotification(args);
}

bool FindStatusUpdateProgress(MainWindow* win, const char* msg, int perc) {
    NotificationWnd* wnd = FindStatusWnd(win);
    return wnd && UpdateNotificationProgress(wnd, msg, perc);
}

void FindStatusSetResult(MainWindow* win, const char* msg, bool highlight) {
    if (NotificationWnd* wnd = FindStatusWnd(win)) {
        // the search is over: its progress bar goes
        wnd->progressPerc = -1;
        wnd->UpdateMessage(msg, 0, highlight);
    }
}

bool FindStatusRemove(MainWindow* win) {
    return win && win->hwndCanvas && RemoveNotificationsForGroup(win->hwndCanvas, kNotifGroupFindProgress);
}

const char* FindStatusText(MainWindow* win) {
    NotificationWnd* wnd = FindStatusWnd(win);
    return wnd ? HwndGetTextTemp(wnd->hwnd) : nullptr;
}
