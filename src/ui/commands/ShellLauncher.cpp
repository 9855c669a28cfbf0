// The real shell launcher and the policy checks in front of it.
#include "base/BaseUtil.h"
#include "base/InputBounds.h"
#include "base/Launch.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/RegistryUtil.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "ui/ViewerUi.h"
#include "ui/commands/ShellLauncher.h"
#include "ui/frame/MainWindow.h"
#include "ui/notifications/Notifications.h"

#include <shlwapi.h>

namespace {

// dwData of the WM_COPYDATA that hands a URL to the plug-in host
constexpr ULONG_PTR kPluginUrlCopyDataId = 0x4C5255;
// longest URL handed to a plug-in host
constexpr size_t kMaxPluginUrlLen = 4096;

// extensions the shell runs as programs or scripts, also when the policies
// would allow every file type
const char* kExecutableExts[] = {
    ".exe", ".com", ".bat", ".cmd", ".pif", ".scr", ".lnk", ".url", ".msi", ".msp", ".msc",
    ".cpl", ".hta", ".js",  ".jse", ".vbs", ".vbe", ".wsf", ".wsh", ".ps1", ".reg", ".inf",
    ".jar", ".dll", ".sys", ".appref-ms", ".application", ".settingcontent-ms", ".library-ms",
};

// Static storage keeps this object alive for the whole run, so gLauncher has a target from the
// start and SetShellLauncher can fall back to it.
ShellLauncher gRealLauncher;
ShellLauncher* gLauncher = &gRealLauncher;

// The host is the parent of the first window's frame. Its nonzero answer to the message is the
// result, so false also means that the host declined. WM_COPYDATA has to be sent, not posted: the
// bytes of url are lent only for the length of the call.
bool SendUrlToPluginHost(const char* url) {
    if (ReportIf(gWindows.len == 0)) {
        return false;
    }
    HWND parent = GetAncestor(gWindows[0]->hwndFrame, GA_PARENT);
    size_t len = str::Len(url);
    if (!parent || len == 0 || len > kMaxPluginUrlLen) {
        return false;
    }
    // The count includes the ending zero: a URL of 20 bytes goes out as 21. The bound checked
    // above keeps the cast to DWORD from losing anything.
    COPYDATASTRUCT cds{kPluginUrlCopyDataId, (DWORD)len + 1, (void*)url};
    return SendMessageW(parent, WM_COPYDATA, (WPARAM)gWindows[0]->hwndFrame, (LPARAM)&cds) != 0;
}

// "PerceivedType" of the extension's class, lower case; web pages by
// extension; "" when there is none (temporary)
char* PerceivedTypeTemp(const char* path) {
    const char* ext = path::FindExt(path);
    if (str::IsEmpty(ext)) {
        return (char*)"";
    }
    // Answered before the registry is asked, so "webpage" in the policy list covers these three
    // whatever the machine has registered for them.
    if (str::EqI(ext, ".htm") || str::EqI(ext, ".html") || str::EqI(ext, ".xhtml")) {
        return (char*)"webpage";
    }
    char* type = ReadRegStrTempNoLog(HKEY_CLASSES_ROOT, ext, "PerceivedType");
    if (!type) {
        return (char*)"";
    }
    // Changes the temporary string from the registry; the paths that return literals have left by
    // now, and those must not be written to.
    str::ToLowerInPlace(type);
    return type;
}

// A file without a known type is refused before the list is read, so even "*" does not admit it:
// with the list "*", "audio" passes and "" does not.
bool IsSafeFileType(const char* type) {
    if (str::IsEmpty(type)) {
        return false;
    }
    for (char* allowed : gAllowedFileTypes) {
        if (str::Eq(allowed, "*") || str::EqI(allowed, type)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool ShellLauncher::OpenUrl(const char* url) {
    return LaunchFile(url, nullptr, "open");
}

bool ShellLauncher::OpenFile(const char* path) {
    return LaunchFile(path, nullptr, "open");
}

void ShellLauncher::ShowInFolder(const char* path) {
    SelectFileInExplorer(path);
}

bool ShellLauncher::RunCommandLine(const char* cmdLine) {
    HANDLE h = LaunchProcess(cmdLine);
    if (!h) {
        return false;
    }
    // Gives up the handle only; the process runs on. True therefore means started, and nothing
    // here waits for its end or its exit code.
    CloseHandle(h);
    return true;
}

bool ShellLauncher::ConfirmRemotePath(HWND hwndOwner, const char* path) {
    // The translation itself is the format string, so each one has to keep the single %s for the
    // path.
    char* msg = str::Format(GetTranslation("The link leads to another computer:\n%s\n\nOpen it?"), path);
    // MB_DEFBUTTON2 puts the default on No: pressing Enter without reading does not open the path.
    int res = MessageBoxW(hwndOwner, ToWStrTemp(msg), L"Tessary", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 | MessageBoxRtlFlags());
    str::Free(msg);
    return res == IDYES;
}

ShellLauncher* GetShellLauncher() {
    return gLauncher;
}

// Handing the returned pointer to a later call undoes the replacement. The launcher must stay
// alive for as long as it is installed.
ShellLauncher* SetShellLauncher(ShellLauncher* launcher) {
    ShellLauncher* prev = gLauncher;
    gLauncher = launcher ? launcher : &gRealLauncher;
    return prev;
}

bool IsPluginMode() {
    return gPluginURL != nullptr;
}

bool IsUrlInBoundsToOpen(const char* url) {
    // The plug-in bound is the one SendUrlToPluginHost applies, so this answer and the later send
    // agree: 4096 passes, 4097 does not. An empty URL passes here, though OpenUrlIfAllowed refuses
    // it.
    return IsPluginMode() ? str::Len(url) <= kMaxPluginUrlLen : IsUrlInBounds(url);
}

size_t MaxUrlLenToOpen() {
    return IsPluginMode() ? kMaxPluginUrlLen : kMaxShellNameCch;
}

bool OpenUrlIfAllowed(const char* url) {
    if (str::IsEmpty(url)) {
        return false;
    }
    // Decided before the permissions and the protocol list, which govern the local shell; in this
    // mode SendUrlToPluginHost's own checks are the ones that count.
    if (IsPluginMode()) {
        return SendUrlToPluginHost(url);
    }
    if (!HasPermission(Perm::DiskAccess)) {
        return false;
    }
    if (!IsUrlInBounds(url)) {
        logf("OpenUrlIfAllowed: an address of %d characters is too long\n", (int)Utf16Len(url));
        return false;
    }
    const char* colon = str::FindChar(url, ':');
    // A colon in first place, as in ":abc", leaves an empty scheme and is refused like a missing
    // one.
    if (!colon || colon == url) {
        logf("OpenUrlIfAllowed: no scheme in '%s'\n", url);
        return false;
    }
    char* scheme = str::Dup(url, colon - url);
    str::ToLowerInPlace(scheme);
    // a web address reaches the Internet: the policies must grant that too
    bool web = str::Eq(scheme, "http") || str::Eq(scheme, "https");
    // "file" is refused even when the policy list names it. A scheme such as "mailto" needs only
    // its place in the list; the two web schemes need InternetAccess as well.
    bool allowed = !str::Eq(scheme, "file") && gAllowedLinkProtocols.Contains(scheme) &&
                   (!web || HasPermission(Perm::InternetAccess));
    str::Free(scheme);
    if (!allowed) {
        logf("OpenUrlIfAllowed: '%s' refused\n", url);
        return false;
    }
    return gLauncher->OpenUrl(url);
}

bool ShowInFolderIfAllowed(const char* path) {
    if (IsPluginMode() || !HasPermission(Perm::DiskAccess) || str::IsEmpty(path)) {
        return false;
    }
    // The launcher reports nothing back, so true means that the request was passed on, not that a
    // folder appeared.
    gLauncher->ShowInFolder(path);
    return true;
}

bool IsExecutableFile(const char* path) {
    const char* ext = path::FindExt(path);
    if (str::IsEmpty(ext)) {
        return false;
    }
    for (const char* e : kExecutableExts) {
        if (str::EqI(ext, e)) {
            return true;
        }
    }
    // The table is asked first; for extensions it lacks, Windows gives its own verdict on the
    // type. Only the name counts here, the file is not opened.
    return AssocIsDangerous(ToWStrTemp(ext));
}

void ShowTooLongNotice(MainWindow* win) {
    // The window may have closed since the caller got hold of it. With no window left at all the
    // notice is dropped.
    if (!IsMainWindowValid(win)) {
        win = gWindows.len > 0 ? gWindows[0] : nullptr;
    }
    if (!win) {
        return;
    }
    const char* msg = GetTranslation("Not opened: the path or web address is too long.");
    // a frame that shows nothing else keeps it, so it is never left empty
    if (win->IsDocLoaded()) {
        ShowWarningNotification(win->hwndCanvas, msg);
    } else {
        ShowPersistentWarning(win->hwndCanvas, msg);
    }
}

bool PathReachesOtherMachine(const char* path) {
    if (str::IsEmpty(path)) {
        return false;
    }
    // the long-path form of a local path: judge the path it wraps
    if (str::StartsWith(path, "\\\\?\\") && !str::StartsWithI(path, "\\\\?\\UNC\\")) {
        // "\\?\C:\a.pdf" becomes "C:\a.pdf" by skipping the four characters of the prefix, so a
        // drive letter mapped to a share is still recognized. This has to come before the test for
        // two separators, which would call every path in this form remote.
        return path::IsNetworkPath(path + 4);
    }
    // "\\server\share", "\\?\UNC\...", "\\.\device" and the like
    if (path::IsSep(path[0]) && path::IsSep(path[1])) {
        return true;
    }
    return path::IsNetworkPath(path);
}

bool OpenFileExternally(const char* path) {
    if (IsPluginMode() || !HasPermission(Perm::DiskAccess)) {
        return false;
    }
    // Comes before the type check so that a "*" in the policy list cannot let a program through.
    if (IsExecutableFile(path)) {
        logf("OpenFileExternally: '%s' is a program, not opened\n", path);
        return false;
    }
    char* type = PerceivedTypeTemp(path);
    if (!IsSafeFileType(type)) {
        logf("OpenFileExternally: type '%s' of '%s' is not allowed\n", type, path);
        return false;
    }
    return gLauncher->OpenFile(path);
}
