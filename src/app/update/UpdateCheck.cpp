/*
 * Asks an update endpoint for the latest version, downloads a newer executable, verifies it and
 * starts it so that it replaces the running one. CheckForUpdate begins on the UI thread and hands
 * a request to a worker; UpdateCheckFinish takes the answer back on the UI thread and either ends
 * quietly, shows a message or starts the download on a second worker. ShowAutoUpdateDialogTask
 * then returns to the UI thread to make the offer. The request and the UpdateInfo are each passed
 * along from step to step, and the step that ends the chain deletes them. An installer path in
 * UpdateInfo means the file passed verification; without one the offer leads to the download page.
 */
#include "app/update/UpdateCheck.h"

#include "core/FileHelpers.h"
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/SettingsStructs.h"
#include "core/Translations.h"
#include "base/CryptoUtil.h"
#include "base/StrConv.h"
#include "base/File.h"
#include "base/FileSignature.h"
#include "base/HttpUtil.h"
#include "base/Launch.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/ProgramVersion.h"
#include "base/SettingsText.h"
#include "base/Str.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"
#include "base/SysInfo.h"
#include "base/TempAllocator.h"
#include "base/Threading.h"
#include "base/UITask.h"

// Placeholders under a reserved domain until the product's server exists:
// a check against them fails like an offline machine.
static const char* gUpdateCheckURL = "https://www.tessary.example/update-check.txt";
// A download address must share this address's scheme, host and port, see IsFromWebsite; it is
// also the link shown when one does not.
static const char* gWebsiteURL = "https://www.tessary.example";
static const char* gDownloadPageURL = "https://www.tessary.example/download.html";

// Windows' own error codes of the three ways a check fails
constexpr DWORD kErrBadAnswer = 12005;  // ERROR_INTERNET_INVALID_URL
constexpr DWORD kErrEmptyAnswer = 12030; // ERROR_INTERNET_CONNECTION_ABORTED
constexpr DWORD kErrUnreadable = 12027;  // ERROR_INTERNET_INCORRECT_FORMAT

constexpr i64 kSecsPerDay = 86400;
constexpr int kLatestVersionMsgMs = 5000;

// Set by CheckForUpdate and again by OfferNewerVersion for the download, cleared by the UI task
// that ends either stage. These places run on the UI thread, so a plain bool is enough.
bool gUpdateCheckInProgress = false;
static UpdateUi* gUpdateUi = nullptr;

// Frees the strings only. The file that installerPath names stays on disk, so a path that drops
// the update has to remove it before deleting the info.
UpdateInfo::~UpdateInfo() {
    str::Free(latestVer);
    str::Free(installer64);
    str::Free(portableExe64);
    str::Free(installer32);
    str::Free(portableExe32);
    str::Free(installerArm64);
    str::Free(portableExeArm64);
    str::Free(sha256);
    str::Free(dlURL);
    str::Free(installerPath);
}

// The pointer is kept, not owned: ui has to outlive every check still running. While it is null,
// UpdateCheckFinish finds no window and drops the answer.
void SetUpdateUi(UpdateUi* ui) {
    gUpdateUi = ui;
}

void SetUpdateAddresses(const char* checkURL, const char* website, const char* downloadPage) {
    // kept for the rest of the run, like the built-in ones
    gUpdateCheckURL = str::Dup(checkURL);
    gWebsiteURL = str::Dup(website);
    gDownloadPageURL = str::Dup(downloadPage);
}

// --- the request ---

// Query values are escaped: the system and language names are not ours.
static void AppendQueryValue(Str& s, const char* v) {
    // Null is treated as an empty value, so the key still appears in the query with nothing after
    // its equals sign.
    for (const char* c = v ? v : ""; *c; c++) {
        // Through u8 a byte above 127 stays positive: the two UTF-8 bytes of an e with acute
        // accent give "%C3%A9". A signed char would be widened to a negative int and print as
        // eight hexadecimal digits.
        u8 b = (u8)*c;
        bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                     b == '.' || b == '_' || b == '~';
        if (plain) {
            s.AppendChar((char)b);
        } else {
            s.AppendFmt("%%%02X", b);
        }
    }
}

// The result is a heap string the caller frees; ~UpdateCheckRequest does so for the check. The
// 64bit and arm values are fixed text, not detected, in line with ParseUpdateInfo, which picks the
// 64-bit portable executable. A manual check differs from an automatic one by the added "&force".
char* BuildUpdateCheckURL(bool automatic) {
    Str url(gUpdateCheckURL);
    url.Append("?v=");
    AppendQueryValue(url, kUpdateMyVersion);
    url.Append("&os=");
    AppendQueryValue(url, GetWindowsVersionTemp());
    url.Append("&64bit=yes&arm=no&lang=");
    AppendQueryValue(url, GetCurrentLangCode());
    url.Append("&simd=");
    AppendQueryValue(url, GetBestCpuFeatureName());
    url.Append("&withPromo");
    if (!automatic) {
        url.Append("&force");
    }
    return url.StealData();
}

// A FILETIME counts units of 100 nanoseconds, 10,000,000 to the second. The two halves are joined
// by shifting because the struct is only aligned for 32-bit access. The signed result lets the
// caller subtract two times in either order.
static i64 FileTimeToSecs(const FILETIME& ft) {
    u64 v = ((u64)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    return (i64)(v / 10000000ULL);
}

bool IsAutoUpdateCheckDue(bool checkForUpdates, const FILETIME& lastCheck, const FILETIME& now) {
    if (!checkForUpdates) {
        return false;
    }
    if (lastCheck.dwHighDateTime == 0 && lastCheck.dwLowDateTime == 0) {
        // never checked by hand: the first check is the user's choice
        return false;
    }
    // Exactly 86400 seconds is not yet due, 86401 is. When the clock was set back and lastCheck
    // lies in the future, the difference is negative and no check is due until the clock has
    // passed it by a day.
    return FileTimeToSecs(now) - FileTimeToSecs(lastCheck) > kSecsPerDay;
}

// --- the answer ---

static char* DupValue(const SettingsNode* node, const char* key) {
    const char* v = node->GetValue(key);
    return (v && *v) ? str::Dup(v) : nullptr;
}

// The caller owns the result. Null covers a wrong start, a missing section and an invalid
// "Latest"; EvaluateAnswer checks the start itself first, to tell the first case from the others.
UpdateInfo* ParseUpdateInfo(const char* text) {
    if (!text) {
        return nullptr;
    }
    const char* s = text;
    // a byte-order mark is not part of the required start
    if (str::StartsWith(s, "\xEF\xBB\xBF")) {
        s += 3;
    }
    // This is a test of the prefix alone: text starting with "TessaryX" passes here and then fails
    // below, because no child named "Tessary" is found.
    if (!str::StartsWith(s, "[Tessary]") && !str::StartsWith(s, "Tessary")) {
        return nullptr;
    }
    SettingsNode* root = ParseSettingsText(s);
    SettingsNode* node = root ? root->GetChild("Tessary") : nullptr;
    UpdateInfo* info = nullptr;
    const char* latest = node ? node->GetValue("Latest") : nullptr;
    // A version that passes here is what UpdateCheckFinish later gives to CompareProgramVersion,
    // so latestVer is set and well formed in every UpdateInfo made here.
    if (latest && IsValidProgramVersion(latest)) {
        info = new UpdateInfo();
        info->latestVer = str::Dup(latest);
        info->installer64 = DupValue(node, "Installer64");
        info->portableExe64 = DupValue(node, "PortableExe64");
        info->installer32 = DupValue(node, "Installer32");
        info->portableExe32 = DupValue(node, "PortableExe32");
        info->installerArm64 = DupValue(node, "InstallerArm64");
        info->portableExeArm64 = DupValue(node, "PortableExeArm64");
        info->sha256 = DupValue(node, "Sha256");
        // this executable carries no installer: it replaces itself
        info->dlURL = str::Dup(info->portableExe64);
    }
    // The info holds its own copies of the values, so the tree can go now, whether or not an info
    // was made.
    delete root;
    return info;
}

// --- where a download may come from ---

struct UrlOrigin {
    Str scheme;
    Str host;
    int port = 0;
};

// scheme://host[:port]; false for anything else, and for a user part
// ("https://site@elsewhere"), which would hide the real host
static bool ParseOrigin(const char* url, UrlOrigin& o) {
    // o must be newly made: the host is appended to what is there, and a port is set only once the
    // address has been read that far. After a false result its contents mean nothing.
    const char* sep = url ? str::Find(url, "://") : nullptr;
    if (!sep || sep == url) {
        return false;
    }
    o.scheme.Reset();
    o.scheme.Append(url, sep - url);
    const char* host = sep + 3;
    const char* end = host;
    // The authority ends at the first '/', '?' or '#', so an '@' or ':' further on, in a path or
    // query, does not count as part of the host.
    while (*end && *end != '/' && *end != '?' && *end != '#') {
        end++;
    }
    Str authority;
    authority.Append(host, end - host);
    // A backslash is refused because some readers of addresses treat it as '/', and would then see
    // a different end of the host than this loop does.
    if (authority.Size() == 0 || str::FindChar(authority.CStr(), '@') || str::FindChar(authority.CStr(), '\\')) {
        return false;
    }
    const char* colon = str::FindChar(authority.CStr(), ':');
    if (colon) {
        o.host.Append(authority.CStr(), colon - authority.CStr());
        const char* p = colon + 1;
        if (!*p) {
            return false;
        }
        int port = 0;
        for (; *p; p++) {
            // The limit is tested before the next digit is added, so port never grows beyond
            // 655359 and cannot overflow. For "655360" the value is 65536 after five digits and
            // the sixth is refused; "65536" leaves the loop and is caught by the test after it.
            if (*p < '0' || *p > '9' || port > 65535) {
                return false;
            }
            port = port * 10 + (*p - '0');
        }
        if (port > 65535) {
            return false;
        }
        o.port = port;
    } else {
        o.host.Append(authority.CStr());
        o.port = str::EqI(o.scheme.CStr(), "https") ? 443 : str::EqI(o.scheme.CStr(), "http") ? 80 : 0;
    }
    return o.host.Size() > 0;
}

bool IsFromWebsite(const char* url, const char* website) {
    UrlOrigin a, b;
    if (!ParseOrigin(url, a) || !ParseOrigin(website, b)) {
        return false;
    }
    return str::EqI(a.scheme.CStr(), b.scheme.CStr()) && str::EqI(a.host.CStr(), b.host.CStr()) && a.port == b.port;
}

// --- the downloaded file ---

static bool FileSha256Equals(const char* path, const char* expectedHex) {
    ByteSlice data = file::ReadFile(path);
    if (!data.d) {
        return false;
    }
    u8 digest[kSHA256DigestSize];
    bool ok = CalcSHA2Digest(data.d, data.size, digest);
    str::Free(data.d);
    // The length is checked first, so a shortened digest cannot match: SHA-256 has 32 bytes, hence
    // 64 digits.
    if (!ok || str::Len(expectedHex) != kSHA256DigestSize * 2) {
        return false;
    }
    char hex[kSHA256DigestSize * 2 + 1];
    for (DWORD i = 0; i < kSHA256DigestSize; i++) {
        // Each call writes two digits and a terminator, and the next call overwrites that
        // terminator. The last one, for byte 31, fills positions 62 to 64, the end of the 65-byte
        // buffer.
        snprintf(hex + i * 2, 3, "%02x", digest[i]);
    }
    return str::EqI(hex, expectedHex);
}

// Both files need a valid signature before the names count. The names are compared, not the
// certificates, so a renewed certificate under the same name still matches; a name that cannot be
// read gives false.
static bool SameSigner(const char* path, const char* referenceExe) {
    if (!IsSignedFile(path) || !IsSignedFile(referenceExe)) {
        return false;
    }
    const char* a = GetSignerNameTemp(path);
    const char* b = GetSignerNameTemp(referenceExe);
    return a && b && str::Eq(a, b);
}

bool VerifyUpdateFile(const char* path, const char* expectedSha256, const char* referenceExe) {
    if (!path || !file::Exists(path)) {
        return false;
    }
    // A given hash decides alone: on a mismatch the signature is not tried instead. This runs
    // twice for a download, once when it arrives and again in InstallAndRelaunch just before the
    // start.
    if (expectedSha256 && *expectedSha256) {
        return FileSha256Equals(path, expectedSha256);
    }
    return referenceExe && SameSigner(path, referenceExe);
}

// The waiting time lets this program exit before its file is replaced. If it takes longer,
// ReplaceFileWithRetries goes on trying: 40 retries of 250 ms give it about 10 seconds more.
void BuildUpdateSelfArgs(const char* ownExe, StrVec& args) {
    args.Append("-sleep-ms");
    args.Append("500");
    args.Append("-exit-when-done");
    args.Append("-update-self-to");
    args.Append(ownExe);
}

// --- the check ---

struct UpdateCheckRequest {
    HWND hwnd = nullptr;
    bool automatic = false;
    HttpRsp rsp;
    ~UpdateCheckRequest() {
        str::Free(rsp.url);
    }
};

static void UpdateCheckFinish(UpdateCheckRequest* req);

static void UpdateCheckAsync(UpdateCheckRequest* req) {
    req->rsp.url = BuildUpdateCheckURL(req->automatic);
    if (!HttpGet(req->rsp.url, &req->rsp)) {
        // one more try: a first request after waking up often fails
        str::Free(req->rsp.url);
        // A fresh response keeps the error, status and partial data of the first try from mixing
        // with the second. The result of the second try is not tested here, because EvaluateAnswer
        // reads it from rsp.
        req->rsp = HttpRsp();
        req->rsp.url = BuildUpdateCheckURL(req->automatic);
        HttpGet(req->rsp.url, &req->rsp);
    }
    if (!uitask::Post(MkFnCallback(UpdateCheckFinish, req), "TaskUpdateCheckFinish")) {
        // No task will run to free the request, so it is freed here.
        delete req;
    }
}

// The order of the tests matters: a check that is refused must neither show progress nor change
// the time of the last check. Without a registered UpdateUi a manual check still sends its
// request, but the answer is dropped.
void CheckForUpdate(HWND hwnd, bool automatic) {
    if (gUpdateCheckInProgress) {
        log("CheckForUpdate: skipping because gUpdateCheckInProgress\n");
        return;
    }
    if (!HasPermission(Perm::InternetAccess)) {
        log("CheckForUpdate: skipping because no internet access\n");
        return;
    }
    GlobalPrefs* prefs = gGlobalPrefs;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    if (automatic) {
        if (!HasPermission(Perm::SavePreferences)) {
            log("CheckForUpdate: skipping auto check because no prefs access\n");
            return;
        }
        if (!prefs || !IsAutoUpdateCheckDue(prefs->CheckForUpdates, prefs->TimeOfLastUpdateCheck, now)) {
            return;
        }
    } else if (gUpdateUi) {
        gUpdateUi->ShowProgress(hwnd, GetTranslation("Checking for update..."));
    }
    if (prefs) {
        // The time is recorded at the start, whatever comes of the check: an automatic check that
        // fails is not repeated for a day. For a manual check this first non-zero time is also
        // what lets automatic checks begin.
        prefs->TimeOfLastUpdateCheck = now;
    }
    gUpdateCheckInProgress = true;
    auto* req = new UpdateCheckRequest();
    req->hwnd = hwnd;
    req->automatic = automatic;
    RunAsync(MkFnCallback(UpdateCheckAsync, req), "UpdateCheckAsync");
}

static void LogUnreadableAnswer(const char* url, const char* body) {
    // The copy is cut to kMaxLoggedUpdateAnswer bytes, so a large page sent in place of an answer
    // does not flood the log.
    char* shown = str::Dup(body, std::min(str::Len(body), kMaxLoggedUpdateAnswer));
    logf("ShowAutoUpdateDialog: ParseUpdateInfo() failed. URL: '%s'\nAuto update data:\n%s\n", url, shown);
    str::Free(shown);
}

// the error of a failed check (0 when the answer could be read), and the
// parsed answer when there is one
static DWORD EvaluateAnswer(const HttpRsp& rsp, UpdateInfo** infoOut) {
    *infoOut = nullptr;
    const char* url = rsp.url ? rsp.url : "";
    if (rsp.error != 0) {
        logf("ShowAutoUpdateDialog: http get of '%s' failed with %d\n", url, (int)rsp.error);
        return rsp.error;
    }
    if (rsp.httpStatusCode != 200) {
        logf("ShowAutoUpdateDialog: http get of '%s' failed with code %d\n", url, (int)rsp.httpStatusCode);
        return kErrBadAnswer;
    }
    if (!str::StartsWith(url, gUpdateCheckURL)) {
        logf("ShowAutoUpdateDialog: '%s' is not a valid url\n", url);
        return kErrBadAnswer;
    }
    const char* body = rsp.data.CStr();
    if (!body || !*body) {
        logf("ShowAutoUpdateDialog: empty response from url '%s'\n", url);
        return kErrEmptyAnswer;
    }
    // The start is tested here as well as in ParseUpdateInfo, to keep two results apart: text of
    // another kind is an error the user may see, while a proper answer without a usable version
    // returns 0 with a null info.
    const char* s = str::StartsWith(body, "\xEF\xBB\xBF") ? body + 3 : body;
    if (!str::StartsWith(s, "[Tessary]") && !str::StartsWith(s, "Tessary")) {
        LogUnreadableAnswer(url, body);
        return kErrUnreadable;
    }
    *infoOut = ParseUpdateInfo(body);
    return 0;
}

static void StartDownload(UpdateInfo* info);
static void NotifyUserOfUpdate(UpdateInfo* info);

// Takes over info: each path deletes it, passes it to NotifyUserOfUpdate, which deletes it, or
// gives it to the download. gUpdateUi is not tested because the caller got its window from it.
// body is used only for the log.
static void OfferNewerVersion(UpdateInfo* info, const char* body) {
    HWND hwnd = info->hwnd;
    if (!info->dlURL) {
        char* shown = str::Dup(body ? body : "", std::min(str::Len(body ? body : ""), kMaxLoggedUpdateAnswer));
        logf("ShowAutoUpdateDialog: didn't find download url. Auto update data:\n%s\n", shown);
        str::Free(shown);
        gUpdateUi->RemoveProgress(hwnd);
        NotifyUserOfUpdate(info);
        return;
    }
    if (!IsFromWebsite(info->dlURL, gWebsiteURL)) {
        gUpdateUi->RemoveProgress(hwnd);
        logf("NotifySuspiciousUpdate: suspicious download url '%s'\n", info->dlURL);
        ReportIf(true);
        gUpdateUi->ShowSuspiciousUpdate(hwnd, gWebsiteURL, info->dlURL);
        delete info;
        return;
    }
    // The same two ways VerifyUpdateFile knows: a hash from the server, or a signature on this
    // program to compare signers with. With neither, a finished download would be refused in any
    // case, so it is not started.
    bool canVerify = (info->sha256 && *info->sha256) || IsSignedFile(GetExePathTemp());
    if (!canVerify) {
        // nothing to check a download against: only the download page is offered
        log("ShowAutoUpdateDialog: unsigned build, offering the download page\n");
        str::FreePtr(&info->dlURL);
        gUpdateUi->RemoveProgress(hwnd);
        NotifyUserOfUpdate(info);
        return;
    }
    logf("ShowAutoUpdateDialog: starting to download '%s'\n", info->dlURL);
    // UpdateCheckFinish has already cleared the flag; it is set again so that no second check
    // starts during the download. ShowAutoUpdateDialogTask clears it.
    gUpdateCheckInProgress = true;
    StartDownload(info);
}

static void UpdateCheckFinish(UpdateCheckRequest* req) {
    log("UpdateCheckFinish\n");
    gUpdateCheckInProgress = false;
    // The window that asked may have closed during the request; another live frame then takes
    // over. With none left, there is nobody to tell.
    HWND hwnd = gUpdateUi ? gUpdateUi->LiveWindowOr(req->hwnd) : nullptr;
    if (!hwnd) {
        delete req;
        return;
    }
    UpdateInfo* info = nullptr;
    DWORD error = EvaluateAnswer(req->rsp, &info);
    if (error != 0) {
        // A failed automatic check stays silent: the user did not ask for it, and no progress was
        // shown that would need removing.
        if (!req->automatic) {
            gUpdateUi->RemoveProgress(hwnd);
            gUpdateUi->ShowCantConnect(hwnd, error);
        }
        delete req;
        return;
    }
    if (!info) {
        // an answer without a version: nothing to tell
        if (!req->automatic) {
            gUpdateUi->RemoveProgress(hwnd);
        }
        delete req;
        return;
    }
    info->hwnd = hwnd;
    // Equal versions count as up to date, and so does a build newer than the published one; only a
    // lower own version goes on to the offer.
    if (CompareProgramVersion(kUpdateMyVersion, info->latestVer) >= 0) {
        logf("ShowAutoUpdateDialog: myVer >= latestVer ('%s' >= '%s')\n", kUpdateMyVersion, info->latestVer);
        if (!req->automatic) {
            gUpdateUi->ShowProgressResult(hwnd, GetTranslation("You have the latest version."), kLatestVersionMsgMs);
        }
        delete info;
        delete req;
        return;
    }
    OfferNewerVersion(info, req->rsp.data.CStr());
    // The request goes last, since the body passed to OfferNewerVersion is its data.
    delete req;
}

// --- the download ---

struct DownloadProgress {
    HWND hwnd;
    i64 n;
};

static void UpdateDownloadProgressNotif(DownloadProgress* p) {
    HWND hwnd = gUpdateUi ? gUpdateUi->LiveWindowOr(p->hwnd) : nullptr;
    // Progress is shown only in the window that started the check; when that one is gone, a
    // substitute frame gets the final offer but no progress.
    if (hwnd != p->hwnd || !hwnd) {
        log("UpdateDownloadProgressNotif: no wnd\n");
    } else {
        char* size = FormatFileSize(p->n);
        char* msg = str::Format(GetTranslation("Downloading update: %s\n"), size);
        logf("UpdateDownloadProgressNotif: %s\n", size);
        gUpdateUi->ShowProgress(hwnd, msg);
        str::Free(msg);
    }
    delete p;
}

// Runs during HttpGetToFile on behalf of the worker, so it does not touch the window itself but
// posts a task that does.
static void UpdateProgressCb(UpdateInfo* info, i64* n) {
    logf("UpdateProgressCb: n: %d\n", (int)*n);
    auto* p = new DownloadProgress{info->hwnd, *n};
    if (!uitask::Post(MkFnCallback(UpdateDownloadProgressNotif, p), "TaskUpdateProgress")) {
        delete p;
    }
}

static void ShowAutoUpdateDialogTask(UpdateInfo* info) {
    HWND hwnd = gUpdateUi ? gUpdateUi->LiveWindowOr(info->hwnd) : nullptr;
    gUpdateCheckInProgress = false;
    if (!hwnd) {
        // Without a window nobody can accept the offer, so the downloaded file is removed along
        // with the info.
        if (info->installerPath) {
            file::Remove(info->installerPath);
        }
        delete info;
        return;
    }
    info->hwnd = hwnd;
    gUpdateUi->RemoveProgress(hwnd);
    NotifyUserOfUpdate(info);
}

// a new unique "….exe" name in the temporary folder
static char* MakeDownloadPath() {
    char* base = path::GetTempFilePath("tessary-installer");
    if (!base) {
        return nullptr;
    }
    // GetTempFilePath made an empty file of that name to reserve it
    char* res = str::Join(base, ".exe");
    file::Remove(base);
    return res;
}

static void DownloadUpdateAsync(UpdateInfo* info) {
    char* dlPath = MakeDownloadPath();
    bool ok = dlPath && HttpGetToFile(info->dlURL, dlPath, MkFnCallback(UpdateProgressCb, info));
    logf("ShowAutoUpdateDialog: HttpGetToFile(): ok=%d, downloaded to '%s'\n", ok, dlPath ? dlPath : "");
    // Verified before installerPath is set: the later steps take a set path to mean a file that
    // may be offered.
    if (ok && !VerifyUpdateFile(dlPath, info->sha256, GetExePathTemp())) {
        logf("ShowAutoUpdateDialog: '%s' failed verification, not offered\n", dlPath);
        ok = false;
    }
    if (ok) {
        // The info owns the path from here on, and its destructor frees it.
        info->installerPath = dlPath;
    } else {
        if (dlPath) {
            file::Remove(dlPath);
        }
        str::Free(dlPath);
        // what cannot be verified is never run: the download page instead
        str::FreePtr(&info->dlURL);
    }
    // The info holds heap strings only, so nothing temporary is needed after this point.
    ResetTempAllocator();
    if (!uitask::Post(MkFnCallback(ShowAutoUpdateDialogTask, info), "TaskShowAutoUpdateDialog")) {
        if (info->installerPath) {
            file::Remove(info->installerPath);
        }
        delete info;
    }
}

static void StartDownload(UpdateInfo* info) {
    RunAsync(MkFnCallback(DownloadUpdateAsync, info), "DownloadUpdateAsync");
}

// --- the offer ---

static void InstallAndRelaunch(UpdateInfo* info) {
    // Asked before the new program is started: once started, it will try to replace this
    // executable. On every return the info stays with NotifyUserOfUpdate, which deletes it.
    if (!gUpdateUi->ConfirmExit(info->hwnd)) {
        log("NotifyUserOfUpdate: exit cancelled, update not installed\n");
        file::Remove(info->installerPath);
        return;
    }
    // The file lay in the temporary folder since its check, where others
    // may write: it is held open against writes, renames and deletes, and
    // checked again, until the program started from it.
    HANDLE held = CreateFileW(ToWStrTemp(info->installerPath), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // The handle is opened before the check, so the file that was checked is the file that is
    // started. FILE_SHARE_READ still lets the check read the file and the system load it.
    if (held == INVALID_HANDLE_VALUE || !VerifyUpdateFile(info->installerPath, info->sha256, GetExePathTemp())) {
        logf("NotifyUserOfUpdate: '%s' changed since it was checked, not started\n", info->installerPath);
        if (held != INVALID_HANDLE_VALUE) {
            CloseHandle(held);
        }
        file::Remove(info->installerPath);
        return;
    }
    StrVec args;
    BuildUpdateSelfArgs(GetExePathTemp(), args);
    char* cmd = BuildCmdLineTemp(info->installerPath, args);
    logf("NotifyUserOfUpdate: installer cmd: '%s'\n", cmd);
    bool started = LaunchExe(info->installerPath, args);
    CloseHandle(held);
    if (!started) {
        logf("NotifyUserOfUpdate: failed to start '%s'\n", info->installerPath);
        file::Remove(info->installerPath);
        return;
    }
    // Reached only after a successful start; when the start fails, this program keeps running and
    // the user loses nothing.
    gUpdateUi->ExitProgram();
}

// The last step for an UpdateInfo, which it deletes. installerPath alone decides what a yes means:
// with a file it is installed, without one the download page opens.
static void NotifyUserOfUpdate(UpdateInfo* info) {
    bool install = gUpdateUi->AskToInstall(info->hwnd, kUpdateMyVersion, info->latestVer);
    // Saved whatever the answer, and before InstallAndRelaunch may end the program, so the check
    // time set by CheckForUpdate is not lost.
    gUpdateUi->SaveSettings();
    if (!install) {
        if (info->installerPath) {
            file::Remove(info->installerPath);
        }
    } else if (info->installerPath) {
        InstallAndRelaunch(info);
    } else {
        gUpdateUi->OpenUrl(gDownloadPageURL);
    }
    delete info;
}
