// What the print command shows and hands over in a running program: the
// progress notification of a background job over the frame's canvas (its
// close button cancels the job), and the tab's text selection for the
// dialog's "Selection" choice.
#include "ui/print/PrintCommand.h"

#include "base/Log.h"
#include "ui/canvas/Selection.h"
#include "ui/frame/MainWindow.h"
#include "ui/notifications/Notifications.h"

namespace {

// one job's notification; the serial tells it from a later notification at
// the same address once the canvas took this one down
struct PrintNotice {
    NotificationWnd* wnd = nullptr;
    int serial = 0;
    FnCallback<void()> onClose;
};

bool IsShown(PrintNotice* n) {
    return n && NotificationExists(n->wnd) && n->wnd->serial == n->serial;
}

// the user closed the notification: the job is cancelled, and the job's
// teardown removes the notification (Remove)
void OnNoticeClosed(PrintNotice* n, NotificationWnd*) {
    n->onClose.Call();
}

class NotificationPrintNotifier : public PrintNotifier {
  public:
    void* Show(MainWindow* win, const FnCallback<void()>& onClose) override {
        if (!win || !win->hwndCanvas) {
            return nullptr;
        }
        auto* n = new PrintNotice();
        n->onClose = onClose;
        NotificationCreateArgs args;
        args.hwndParent = win->hwndCanvas;
        // until the job ends; text and progress come with its first page
        args.timeoutMs = 0;
        args.msg = "";
        args.onRemoved = MkFnCallback(OnNoticeClosed, n);
        n->wnd = ShowNotification(args);
        if (!n->wnd) {
            delete n;
            return nullptr;
        }
        n->serial = n->wnd->serial;
        return n;
    }

    void Update(void* notification, const char* text, int percent) override {
        auto* n = (PrintNotice*)notification;
        if (IsShown(n)) {
            UpdateNotificationProgress(n->wnd, text, std::clamp(percent, 0, 100));
        }
    }

    void Remove(MainWindow*, void* notification) override {
        auto* n = (PrintNotice*)notification;
        if (IsShown(n)) {
            RemoveNotification(n->wnd);
        }
        delete n;
    }
};

NotificationPrintNotifier gNotificationPrintNotifier;

// the selection the tab shows, in page units
bool ShownTabSelection(WindowTab* tab, SmallArray<PrintRectOnPage>& out) {
    MainWindow* win = tab ? tab->win : nullptr;
    if (!win || win->CurrentTab() != tab || !win->showSelection || !tab->selectionOnPage) {
        return false;
    }
    for (const SelectionOnPage& s : *tab->selectionOnPage) {
        PrintRectOnPage r;
        r.pageNo = s.pageNo;
        r.rect = s.rect;
        out.Append(r);
    }
    return out.Size() > 0;
}

} // namespace

void InstallPrintProgressAndSelection() {
    gPrintNotifier = &gNotificationPrintNotifier;
    gTabSelection = ShownTabSelection;
}
