// Clearing the history on the UI thread and deleting its folders on a
// worker.
#include "base/BaseUtil.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/Threading.h"
#include "base/UITask.h"
#include "core/AppDataDir.h"
#include "core/FileHistory.h"
#include "core/Translations.h"
#include "core/AppDataDir.h"
#include "core/SettingsFile.h"
#include "view/Thumbnails.h"
#include "ui/canvas/Canvas.h"
#include "ui/frame/Frame.h"
#include "ui/notifications/Notifications.h"
#include "ui/services/ClearHistory.h"

namespace {

// Clears the file history after a confirmation and deletes the thumbnails and the crash folder in
// the background. ClearHistoryAsync empties and saves the history on the UI thread, then hands a
// ClearHistoryData record to ClearHistoryThread. That does the slow deletion and posts
// ClearHistoryFinishTask back to the UI thread, which reports the result. The record changes hands
// at each step, and the last holder frees it.
constexpr int kClearHistoryNotifMs = 5000;

bool AskClearHistory(HWND hwndOwner) {
    const char* msg = GetTranslation("Clear the history of opened files and their thumbnails? Favorites are kept.");
    // No is the default button, and a message box that could not be shown returns 0, which also
    // counts as no.
    int res = MessageBoxW(hwndOwner, ToWStrTemp(msg), L"Tessary", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MessageBoxRtlFlags());
    return res == IDYES;
}

// Owns the two path copies. The window may close while the worker runs, so win is tested with
// IsMainWindowValid before it is used.
struct ClearHistoryData {
    MainWindow* win = nullptr;
    int count = 0;
    char* dataDir = nullptr;
    char* crashDir = nullptr;
    bool ok = false;
};

// Looks for a whole part: "C:\a\..\b" has one, "C:\a..b" does not.
bool HasDotDotPart(const char* path) {
    const char* s = path;
    while (*s) {
        const char* end = s;
        while (*end && !path::IsSep(*end)) {
            end++;
        }
        if (end - s == 2 && s[0] == '.' && s[1] == '.') {
            return true;
        }
        s = *end ? end + 1 : end;
    }
    return false;
}

// Accepts "C:\x" and "\\server\share", but not "C:x" or "\x", which depend on the current
// directory or drive.
bool IsAbsolutePath(const char* path) {
    bool drive = str::Len(path) >= 3 && path[1] == ':' && path::IsSep(path[2]);
    bool unc = path::IsSep(path[0]) && path::IsSep(path[1]);
    return drive || unc;
}

void ClearHistoryFinishTask(ClearHistoryData* d) {
    if (IsMainWindowValid(d->win)) {
        HWND canvas = d->win->hwndCanvas;
        RemoveNotificationsForGroup(canvas, kNotifGroupClearHistory);
        ScheduleRepaint(d->win, 0);
        char* msg = d->ok ? str::Format(GetTranslation("Cleared history of %d files, deleted thumbnails."), d->count)
                          : str::Format(GetTranslation("Cleared history of %d files, but not every file could be "
                                                       "deleted."),
                                        d->count);
        if (d->ok) {
            ShowTemporaryNotification(canvas, msg, kClearHistoryNotifMs);
        } else {
            ShowWarningNotification(canvas, msg, kClearHistoryNotifMs);
        }
        str::Free(msg);
    }
    str::Free(d->dataDir);
    str::Free(d->crashDir);
    delete d;
}

void ClearHistoryThread(ClearHistoryData* d) {
    DeleteAllThumbnails();
    d->ok = ClearHistoryWorker(d->dataDir, d->crashDir);
    // After a successful post the record belongs to the finish task and must not be touched here.
    if (!uitask::Post(MkFnCallback(ClearHistoryFinishTask, d), "TaksClearHistoryAsyncPart")) {
        str::Free(d->dataDir);
        str::Free(d->crashDir);
        delete d;
    }
}

} // namespace

bool (*gConfirmClearHistory)(HWND hwndOwner) = AskClearHistory;

bool ClearHistoryWorker(const char* dataDir, const char* dir) {
    if (str::IsEmpty(dataDir) || str::IsEmpty(dir)) {
        return false;
    }
    // a folder handed in wrong must never take anything else with it
    size_t n = str::Len(dataDir);
    while (n > 0 && path::IsSep(dataDir[n - 1])) {
        n--;
    }
    // dir has to lie below dataDir: for "C:\Data\" n is 7, so "C:\Data\crash" passes, while
    // "C:\Database" and "C:\Data" itself do not. The tests run in this order so that dir is not
    // read past its end.
    bool inside = n > 0 && str::StartsWithI(dir, dataDir) && path::IsSep(dir[n]) && dir[n + 1] != 0 &&
                  !path::IsSep(dir[n + 1]);
    // "C:\Data\..\x" passes the prefix test yet leads out of the folder, so a ".." part is
    // refused.
    if (!inside || !IsAbsolutePath(dir) || HasDotDotPart(dir) || str::FindChar(dir, '*') ||
        str::FindChar(dir, '?')) {
        logf("ClearHistoryWorker: refusing to delete '%s'\n", dir);
        return false;
    }
    // A folder that does not exist counts as deleted.
    if (!dir::Exists(dir)) {
        return true;
    }
    if (!dir::RemoveAll(dir)) {
        logf("ClearHistoryWorker: deleting '%s' failed\n", dir);
        return false;
    }
    return true;
}

bool ClearHistoryAsync(MainWindow* win) {
    if (!gConfirmClearHistory(win ? win->hwndFrame : nullptr)) {
        return false;
    }
    auto d = new ClearHistoryData();
    d->win = win;
    // Read before Clear empties the list; the final message shows it.
    d->count = gFileHistory.Count();
    // favorites are the user's own work, not history
    gFileHistory.Clear(true);
    SaveSettings();
    // The temporary strings are duplicated because the worker uses them later, on another thread.
    d->dataDir = str::Dup(GetAppDataDirTemp());
    d->crashDir = str::Dup(GetCrashInfoDirTemp());
    if (win && IsMainWindowValid(win)) {
        NotificationCreateArgs args;
        args.hwndParent = win->hwndCanvas;
        args.groupId = kNotifGroupClearHistory;
        args.timeoutMs = kClearHistoryNotifMs;
        args.msg = GetTranslation("Clearing history...");
        ShowNotification(args);
        win->RedrawAll(true);
    }
    // From here on d belongs to the worker.
    RunAsync(MkFnCallback(ClearHistoryThread, d), "ClearHistoryAsync");
    return true;
}
