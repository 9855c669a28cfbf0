// The frames' side of the update check: its dialogs, and leaving the program
// the way the Exit command does when the user installs an update.
#include "app/update/UpdateUiWin.h"

#include "base/BaseUtil.h"

#include <commctrl.h>

#include "core/Permissions.h"
#include "core/Translations.h"
#include "core/SettingsFile.h"
#include "app/update/UpdateCheck.h"
#include "base/Launch.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "ui/commands/ServiceCommands.h"
#include "ui/frame/Frame.h"
#include "ui/frame/MainWindow.h"
#include "ui/notifications/Notifications.h"

namespace {

// The two values of 100 belong to different dialogs and do not meet. All three lie above the
// system's own button numbers, such as IDCANCEL (2) and IDCLOSE (8), so closing a dialog is not
// taken for one of these choices.
constexpr int kIdVisitWebsite = 100;
constexpr int kIdDontInstall = 100;
constexpr int kIdInstall = 101;

// only web addresses, and only when the policies let the program go online
void OpenWebUrl(const char* url) {
    if (!url || !HasPermission(Perm::InternetAccess)) {
        return;
    }
    if (!str::StartsWithI(url, "https://") && !str::StartsWithI(url, "http://")) {
        logf("OpenWebUrl: '%s' is not a web address\n", url);
        return;
    }
    OpenFileOrUrl(url);
}

// A task dialog only reports a click on a link, with the address from its href in lp; opening it
// is left to this callback. Returning S_OK keeps the dialog open.
HRESULT CALLBACK HyperlinkCallback(HWND, UINT msg, WPARAM, LPARAM lp, LONG_PTR) {
    if (msg == TDN_HYPERLINK_CLICKED) {
        OpenWebUrl(ToUtf8Temp((const WCHAR*)lp));
    }
    return S_OK;
}

DWORD RtlFlag() {
    return IsCurrLangRtl() ? TDF_RTL_LAYOUT : 0;
}

// Notifications hang on the canvas, not the frame. Null when the frame is no longer known, which
// the progress methods take as nothing to do.
HWND CanvasOf(HWND hwndFrame) {
    MainWindow* win = FindMainWindowByHwnd(hwndFrame);
    return win ? win->hwndCanvas : nullptr;
}

class FrameUpdateUi : public UpdateUi {
  public:
    HWND LiveWindowOr(HWND hwnd) override {
        if (hwnd && FindMainWindowByHwnd(hwnd) && IsMainWindowNotClosing(hwnd)) {
            return hwnd;
        }
        // A window being closed is passed over here as it is above, so that no dialog gets a
        // parent about to vanish.
        for (MainWindow* win : gWindows) {
            if (!win->isBeingClosed) {
                return win->hwndFrame;
            }
        }
        return nullptr;
    }

    // the progress of a check lives in one notification over the canvas
    void ShowProgress(HWND hwnd, const char* text) override {
        HWND canvas = CanvasOf(hwnd);
        if (!canvas) {
            return;
        }
        // Reusing the notification of the group makes "Checking for update..." turn into the
        // download progress in place, instead of stacking a new one for each report.
        NotificationWnd* wnd = GetNotificationForGroup(canvas, kNotifGroupUpdateCheck);
        if (wnd) {
            wnd->UpdateMessage(text);
            return;
        }
        NotificationCreateArgs args;
        args.hwndParent = canvas;
        args.groupId = kNotifGroupUpdateCheck;
        args.msg = text;
        ShowNotification(args);
    }
    void ShowProgressResult(HWND hwnd, const char* text, int ms) override {
        HWND canvas = CanvasOf(hwnd);
        // The progress notification may be gone by the time the result arrives; the result is then
        // shown as a temporary one, so a manual check still gets its answer.
        NotificationWnd* wnd = canvas ? GetNotificationForGroup(canvas, kNotifGroupUpdateCheck) : nullptr;
        if (wnd) {
            wnd->UpdateMessage(text, ms);
        } else if (canvas) {
            ShowTemporaryNotification(canvas, text, ms);
        }
    }
    void RemoveProgress(HWND hwnd) override {
        if (HWND canvas = CanvasOf(hwnd)) {
            RemoveNotificationsForGroup(canvas, kNotifGroupUpdateCheck);
        }
    }

    void ShowSuspiciousUpdate(HWND hwnd, const char* website, const char* dlURL) override {
        // The arguments fill the places in order, so a translation has to keep five of them with
        // the refused address third.
        char* content = str::Format(GetTranslation("Suspicious update.\n\nDownload link should come from <a "
                                                   "href=\"%s\">%s</a> but is %s.\n\nVisit <a href=\"%s\">%s</a> "
                                                   "to download the latest version."),
                                    website, website, dlURL, website, website);
        TASKDIALOG_BUTTON buttons[] = {{kIdVisitWebsite, ToWStrTemp(GetTranslation("Visit &Website"))}};
        TASKDIALOGCONFIG cfg{};
        cfg.cbSize = sizeof(cfg);
        cfg.hwndParent = hwnd;
        cfg.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION | RtlFlag();
        cfg.dwCommonButtons = TDCBF_CLOSE_BUTTON;
        cfg.pszWindowTitle = ToWStrTemp(GetTranslation("Tessary Update"));
        cfg.pszMainIcon = TD_WARNING_ICON;
        cfg.pszContent = ToWStrTemp(content);
        cfg.pButtons = buttons;
        cfg.cButtons = dimof(buttons);
        cfg.nDefaultButton = kIdVisitWebsite;
        cfg.pfCallback = HyperlinkCallback;
        int button = 0;
        HRESULT hr = TaskDialogIndirect(&cfg, &button, nullptr, nullptr);
        // The button and the links in the text both end in OpenWebUrl, so the same limits apply to
        // them. Closing the dialog opens nothing.
        if (SUCCEEDED(hr) && button == kIdVisitWebsite) {
            OpenWebUrl(website);
        }
        str::Free(content);
    }

    void ShowCantConnect(HWND hwnd, DWORD error) override {
        // The number appears in hexadecimal: 12030, used for an empty answer, reads 0x2efe.
        char* msg = str::Format(GetTranslation("Can't connect to the Internet (error %#x)."), (unsigned)error);
        MessageBoxW(hwnd, ToWStrTemp(msg), ToWStrTemp(GetTranslation("Tessary Update")), MB_OK | MB_ICONWARNING | MessageBoxRtlFlags());
        str::Free(msg);
    }

    bool AskToInstall(HWND hwnd, const char* myVer, const char* latestVer) override {
        char* content = str::Format(
            GetTranslation("You have version '%s' and version '%s' is available.\nDo you want to install new version?"),
            myVer, latestVer);
        TASKDIALOG_BUTTON buttons[] = {{kIdDontInstall, ToWStrTemp(GetTranslation("Don't install"))},
                                       {kIdInstall, ToWStrTemp(GetTranslation("Install and relaunch"))}};
        TASKDIALOGCONFIG cfg{};
        cfg.cbSize = sizeof(cfg);
        cfg.hwndParent = hwnd;
        cfg.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | RtlFlag();
        cfg.pszWindowTitle = ToWStrTemp(GetTranslation("Tessary Update"));
        cfg.pszMainIcon = TD_INFORMATION_ICON;
        cfg.pszMainInstruction = ToWStrTemp(GetTranslation("New version available"));
        cfg.pszContent = ToWStrTemp(content);
        cfg.pButtons = buttons;
        cfg.cButtons = dimof(buttons);
        // Enter accepts the offer. Escape or the close box gives IDCANCEL, which is not kIdInstall
        // and therefore counts as no.
        cfg.nDefaultButton = kIdInstall;
        int button = 0;
        HRESULT hr = TaskDialogIndirect(&cfg, &button, nullptr, nullptr);
        // Can be freed now because the dialog has returned and used its own wide copy of the text.
        str::Free(content);
        if (hr == E_INVALIDARG) {
            // This error means the configuration above is malformed, a mistake in the code and not
            // a state of the user's machine, so it is reported and treated as a no.
            ReportIf(hr == E_INVALIDARG);
            return false;
        }
        return SUCCEEDED(hr) && button == kIdInstall;
    }

    // Asks without closing anything, so a no at the last window still leaves all of them open. The
    // lists of windows and tabs are copied first, because a question to the user may run for a
    // while and the originals may change under the loop.
    bool ConfirmExit(HWND) override {
        SmallArray<MainWindow*> windows;
        for (MainWindow* win : gWindows) {
            windows.Append(win);
        }
        for (MainWindow* win : windows) {
            if (!IsMainWindowValid(win) || !CanCloseWhilePrinting(win)) {
                return !IsMainWindowValid(win) ? true : Cancelled(windows);
            }
            SmallArray<WindowTab*> tabs;
            for (WindowTab* tab : win->tabs) {
                tabs.Append(tab);
            }
            for (WindowTab* tab : tabs) {
                if (!MaybeSaveAnnotations(tab)) {
                    return Cancelled(windows);
                }
            }
        }
        return true;
    }

    void ExitProgram() override {
        // Destroying a frame changes gWindows, so the loop walks a copy and tests each window
        // again before using it.
        SmallArray<MainWindow*> windows;
        for (MainWindow* win : gWindows) {
            windows.Append(win);
        }
        for (MainWindow* win : windows) {
            // destroying the frame closes its record with force, after
            // its children are gone
            if (IsMainWindowValid(win)) {
                DestroyWindow(win->hwndFrame);
            }
        }
        // This only queues the quit message: control returns to the caller, which still frees its
        // UpdateInfo before the message loop ends.
        PostQuitMessage(0);
    }

    void OpenUrl(const char* url) override {
        OpenWebUrl(url);
    }

    void SaveSettings() override {
        ::SaveSettings();
    }

  private:
    // a cancelled exit asks again next time
    static bool Cancelled(SmallArray<MainWindow*>& windows) {
        // MaybeSaveAnnotations was already answered for the tabs before the cancelled one;
        // clearing the mark on every tab makes the next exit put the question again for all of
        // them.
        for (MainWindow* win : windows) {
            if (!IsMainWindowValid(win)) {
                continue;
            }
            for (WindowTab* tab : win->tabs) {
                tab->askedToSaveAnnotations = false;
            }
        }
        // The constant result lets ConfirmExit reset the marks and report the cancellation in one
        // return.
        return false;
    }
};

} // namespace

// Gives CheckForUpdate the one-argument form the command hook takes; false makes it a manual
// check, which shows its progress and its errors.
static void CheckForUpdateManually(HWND hwndFrame) {
    CheckForUpdate(hwndFrame, false);
}

// Has to run before the first check, or its result finds no window side and is dropped. The object
// is static because SetUpdateUi keeps only its address, and a worker's task may use it at any
// later time.
void InstallFrameUpdateUi() {
    static FrameUpdateUi ui;
    SetUpdateUi(&ui);
    gStartUpdateCheck = CheckForUpdateManually;
}
