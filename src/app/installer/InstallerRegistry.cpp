/*
 * Writes, removes and queries the registry entries of an installation: the uninstall entry, the
 * file associations, the preview classes and the search filter. Writers and removers build the
 * same key paths from shared tables and helpers, so a path changed on one side must change on the
 * other. Writers work under one root, the machine's or the user's, while the preview and filter
 * removers clean both. Extension keys are shared with other programs, so handler values there are
 * compared with our class ids before they are deleted. Both association routines end by telling
 * the shell to reload.
 */
#include "app/installer/InstallerRegistry.h"

#include <shlobj.h>
#include <versionhelpers.h>

#include "base/DirIter.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/RegistryUtil.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"

// clang-format off
const char* const kInstalledExtensions =
    ".pdf\0.xps\0.oxps\0.cbz\0.cbr\0.cb7\0.cbt\0.djvu\0.chm\0.mobi\0.epub\0.azw\0.azw3\0.azw4\0"
    ".fb2\0.fb2z\0.prc\0.tif\0.tiff\0.jp2\0.png\0.jpg\0.jpeg\0.tga\0.gif\0.avif\0.heic\0.heif\0"
    ".jfif\0.webp\0";

// Each row ties a class id to one or two extensions; a null second extension is skipped. A class
// id may occur in two rows, as for .cbz/.cbr and .cb7/.cbt, and then both rows write the same
// CLSID key and the later row's display name stays. The .pdf row must remain first, because
// IsPreviewInstalled reads its class id from index 0.
const PreviewerClass kPreviewerClasses[kPreviewerClassCount] = {
    {"{380DCA93-A82B-4C17-8107-643B5C1C9FD8}", ".pdf", nullptr},
    {"{5FD9E67D-A477-496C-91AE-979E212F0BD4}", ".cbz", ".cbr"},
    {"{5FD9E67D-A477-496C-91AE-979E212F0BD4}", ".cb7", ".cbt"},
    {"{9AF06794-6098-44D0-9B13-C0C22C683816}", ".tga", nullptr},
    {"{487B2586-6A4F-48C9-8340-908F493072C4}", ".djvu", nullptr},
    {"{72ABC099-84D3-4106-942F-A66D809C9956}", ".xps", ".oxps"},
    {"{7684DA11-FD7A-419E-B4A6-B9347BF9AC49}", ".epub", nullptr},
    {"{72ABC099-84D3-4106-942F-A66D809C9956}", ".fb2", ".fb2z"},
    {"{572114C5-589D-475B-B2AA-5546EA177987}", ".mobi", nullptr},
};
// clang-format on

// left to us: the publisher and the company of the ProgIDs; no web address
// is recorded (the program names no host)
static const char* kPublisher = "QUORIN";
static const char* kUrlInfoAbout = "";
static const char* kUrlUpdateInfo = "";

static const char* kRegPathFileExtsPdf = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.pdf";
static const char* kRegPathPreviewHandlers = "Software\\Microsoft\\Windows\\CurrentVersion\\PreviewHandlers";
// Ends with a backslash because the executable's name is appended directly.
static const char* kRegPathAppPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

char* GetRegPathUninstTemp(const char* name) {
    return str::JoinTemp("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\", name, nullptr);
}

// Appends ".exe" itself, so the name must come without it: "abc" gives
// "Software\Classes\Applications\abc.exe".
char* GetRegClassesAppTemp(const char* name) {
    return str::JoinTemp("Software\\Classes\\Applications\\", name, ".exe");
}

// The total is kept in 64 bits, so folders beyond 4 GB do not wrap; EstimatedSizeKb does the
// narrowing to what the registry value can hold.
i64 GetDirSize(const char* folder) {
    logf("GetDirSize(%s)\n", folder);
    i64 total = 0;
    DirTraverse walk{folder, true, false, true};
    for (DirIter it = walk.begin(); it != walk.end(); ++it) {
        total += it.GetFileSize();
    }
    return total;
}

// Whole kilobytes, rounded down: 1535 bytes give 1, 1023 give 0. EstimatedSize is a 32-bit value,
// so a larger count is held at 0xFFFFFFFF instead of wrapping to a small number.
DWORD EstimatedSizeKb(i64 bytes) {
    i64 kb = bytes >> 10;
    return kb > (i64)0xFFFFFFFF ? 0xFFFFFFFF : (DWORD)kb;
}

// Keeps a path with spaces together as one argument on a command line. Nothing is escaped, which
// is enough for paths, since Windows file names cannot contain a quote.
static char* QuotedTemp(const char* s) {
    return str::JoinTemp("\"", s, "\"");
}

// The all-users switch is recorded in the command itself, so the uninstaller started from the list
// of programs learns which kind of installation it is to remove.
char* UninstallCommandTemp(const char* exePath, bool allUsers) {
    return str::JoinTemp(QuotedTemp(exePath), " -uninstall", allUsers ? " -all-users" : nullptr);
}

// Builds an icon location, the quoted path followed by an index: ".epub" ends in ",2", ".cbz" in
// ",3" and ".png" in ",1". The index counts the executable's icons in order, so reordering its
// icon resources changes what the file types show. The comparison is exact, which suits the
// lower-case extension table.
char* ExtensionIconTemp(const char* exePath, const char* ext) {
    const char* idx = ",1";
    if (str::Eq(ext, ".epub")) {
        idx = ",2";
    } else if (str::Eq(ext, ".cbr") || str::Eq(ext, ".cbz") || str::Eq(ext, ".cbt") || str::Eq(ext, ".cb7")) {
        idx = ",3";
    }
    return str::JoinTemp(QuotedTemp(exePath), idx, nullptr);
}

// The year, month and day without separators, padded with zeros so that the text is always eight
// digits for a four-digit year. GetSystemTime gives UTC, so near midnight the day can differ from
// the local one.
static char* TodayTemp() {
    SYSTEMTIME t;
    GetSystemTime(&t);
    return str::FormatTemp("%04d%02d%02d", t.wYear, t.wMonth, t.wDay);
}

// Every value is attempted even after one fails, since &= does not short-circuit. False therefore
// means that at least one write failed, not that the entry is absent; nothing written is taken
// back.
bool WriteUninstallerRegistryInfo(HKEY root, bool allUsers, const char* installDir) {
    logf("WriteUninstallerRegistryInfo(hKey: %s, allUsers: %d, installDir: '%s')\n", RegKeyName(root), allUsers,
         installDir);
    // the entry is what the uninstaller and the installed-copy test trust:
    // always an absolute, normalised folder
    char* dir = path::Normalize(installDir);
    char* exePath = path::JoinTemp(dir, kInstalledExeName);
    char* uninstallCmd = UninstallCommandTemp(exePath, allUsers);
    char* key = GetRegPathUninstTemp(kRegAppName);
    bool ok = true;
    ok &= WriteRegStr(root, key, "DisplayIcon", exePath);
    // the list of programs before Vista shows the name alone: the version
    // goes into it there
    const char* displayName =
        IsWindowsVistaOrGreater() ? kRegAppName : str::JoinTemp(kRegAppName, " ", kInstallerVersion);
    ok &= WriteRegStr(root, key, "DisplayName", displayName);
    ok &= WriteRegStr(root, key, "DisplayVersion", kInstallerVersion);
    // The size is measured from the folder as it is now, so the files must already be in place for
    // them to be counted.
    ok &= WriteRegDWORD(root, key, "EstimatedSize", EstimatedSizeKb(GetDirSize(dir)));
    ok &= WriteRegStr(root, key, "InstallDate", TodayTemp());
    ok &= WriteRegStr(root, key, "InstallLocation", dir);
    ok &= WriteRegDWORD(root, key, "NoModify", 1);
    ok &= WriteRegDWORD(root, key, "NoRepair", 1);
    ok &= WriteRegStr(root, key, "Publisher", kPublisher);
    ok &= WriteRegStr(root, key, "UninstallString", uninstallCmd);
    // The quiet command is the normal one with the silent switch added, so it keeps the all-users
    // switch when there is one.
    ok &= WriteRegStr(root, key, "QuietUninstallString", str::JoinTemp(uninstallCmd, " -silent", nullptr));
    ok &= WriteRegStr(root, key, "URLInfoAbout", kUrlInfoAbout);
    ok &= WriteRegStr(root, key, "URLUpdateInfo", kUrlUpdateInfo);
    if (!ok) {
        log("WriteUninstallerRegistryInfo() failed\n");
    }
    return ok;
}

// The extension keeps its dot, so an application name "App" and ".pdf" give "App.pdf".
// Registration, capabilities and removal all take the name from here and so agree on the keys.
static char* ProgIdTemp(const char* ext) {
    return str::JoinTemp(kRegAppName, ext, nullptr);
}

// "PDF File" for ".pdf"
static char* ExtensionTypeNameTemp(const char* ext) {
    // Skips the leading dot, so ext must not be empty.
    char* name = str::DupTemp(ext + 1);
    str::ToUpperInPlace(name);
    return str::JoinTemp(name, " File", nullptr);
}

// Lists the application among those Windows offers as default programs. Each extension is mapped
// to a ProgID whose own key is written later, by the loop in WriteExtendedFileExtensionInfo.
static bool WriteCapabilities(HKEY root) {
    bool ok = true;
    ok &= WriteRegStr(root, kRegPathCapabilities, "ApplicationDescription", "Tessary is a PDF reader.");
    ok &= WriteRegStr(root, kRegPathCapabilities, "ApplicationName", "Tessary Reader");
    char* assocKey = str::JoinTemp(kRegPathCapabilities, "\\FileAssociations", nullptr);
    // The list is a run of zero-terminated strings; multisz::Next moves ext to the following one
    // and the loop ends when it becomes null.
    for (const char* ext = kInstalledExtensions; ext; multisz::Next(&ext)) {
        ok &= WriteRegStr(root, assocKey, ext, ProgIdTemp(ext));
    }
    // The value holds a key path that Windows resolves under the same root, so both must be
    // written to one root.
    ok &= WriteRegStr(root, "SOFTWARE\\RegisteredApplications", kRegAppName, kRegPathCapabilities);
    return ok;
}

// Registers a ProgID for each extension and offers it in "Open with", without making it the
// extension's default. As with the uninstall entry, a failed write does not stop the others, and
// the result is false if one failed.
bool WriteExtendedFileExtensionInfo(HKEY root, const char* exePath) {
    logf("WriteExtendedFileExtensionInfo('%s')\n", RegKeyName(root));
    bool ok = true;
    // The version helpers report Windows 10 only to a program whose manifest declares support for
    // it; without that this branch is not taken.
    if (IsWindowsVersionOrGreater(10, 0, 0)) {
        ok &= WriteCapabilities(root);
    }
    char* quoted = QuotedTemp(exePath);
    char* openCmd = str::JoinTemp(quoted, " \"%1\" \"%2\" \"%3\" \"%4\"", nullptr);
    char* printCmd = str::JoinTemp(quoted, " -print-to-default \"%1\"", nullptr);
    // The shell passes the document as %1 and the printer's name as %2, while the command line
    // takes the printer first, hence the swapped order.
    char* printToCmd = str::JoinTemp(quoted, " -print-to \"%2\" \"%1\"", nullptr);
    for (const char* ext = kInstalledExtensions; ext; multisz::Next(&ext)) {
        char* progId = ProgIdTemp(ext);
        char* key = str::JoinTemp("Software\\Classes\\", progId, nullptr);
        char* icon = ExtensionIconTemp(exePath, ext);
        ok &= WriteRegStr(root, key, nullptr, ExtensionTypeNameTemp(ext));
        char* appKey = str::JoinTemp(key, "\\Application", nullptr);
        ok &= WriteRegStr(root, appKey, "ApplicationCompany", kPublisher);
        ok &= WriteRegStr(root, appKey, "ApplicationName", kRegAppName);
        ok &= WriteRegStr(root, str::JoinTemp(key, "\\DefaultIcon", nullptr), nullptr, icon);
        ok &= WriteRegStr(root, str::JoinTemp(key, "\\shell\\open", nullptr), "Icon", icon);
        ok &= WriteRegStr(root, str::JoinTemp(key, "\\shell\\open\\command", nullptr), nullptr, openCmd);
        if (str::Eq(ext, ".pdf")) {
            ok &= WriteRegStr(root, str::JoinTemp(key, "\\shell\\Print\\command", nullptr), nullptr, printCmd);
            ok &= WriteRegStr(root, str::JoinTemp(key, "\\shell\\PrintTo\\command", nullptr), nullptr, printToCmd);
        }
        // The ProgID is added as the name of a value without data. Such a list can hold many
        // programs side by side, so entries of others are not disturbed.
        char* owp = str::JoinTemp("Software\\Classes\\", ext, "\\OpenWithProgids");
        ok &= LoggedWriteRegNone(root, owp, progId);
    }
    // The two writes map both ways: from the extension to its MIME type and from the MIME type
    // back to the extension.
    ok &= WriteRegStr(root, "Software\\Classes\\.pdf", "Content Type", "application/pdf");
    ok &= WriteRegStr(root, "Software\\Classes\\MIME\\Database\\Content Type\\application/pdf", "Extension", ".pdf");
    if (!ok) {
        log("WriteExtendedFileExtensionInfo() failed\n");
    }
    // Explorer caches associations, so it is told after the last write; sent earlier, it could
    // reload a half-written state. It is sent after failures too, since some of the writes may
    // have succeeded.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return ok;
}

// Two separate results, so that the second key is deleted even when deleting the first failed.
bool RemoveUninstallerRegistryInfo(HKEY root) {
    logf("RemoveUninstallerRegistryInfo(%s)\n", RegKeyName(root));
    bool ok1 = LoggedDeleteRegKey(root, GetRegPathUninstTemp(kRegAppName), false);
    bool ok2 = LoggedDeleteRegKey(root, kRegPathProduct, false);
    return ok1 && ok2;
}

// True when the key could not be opened, as when it does not exist, or was found empty; false when
// it holds something or could not be queried. Callers use true as leave to go on to the parent
// key.
bool DeleteEmptyRegKey(HKEY root, const char* keyName) {
    HKEY hkey = nullptr;
    if (RegOpenKeyExW(root, ToWStrTemp(keyName), 0, KEY_READ, &hkey) != ERROR_SUCCESS) {
        return true;
    }
    DWORD subKeys = 0, values = 0;
    LSTATUS res = RegQueryInfoKeyW(hkey, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                                   nullptr, nullptr, nullptr);
    RegCloseKey(hkey);
    // RegDeleteKeyW refuses a key with subkeys but would delete one that has values, so the values
    // have to be counted here. A default value that is set counts as one.
    if (res != ERROR_SUCCESS || subKeys > 0 || values > 0) {
        return false;
    }
    RegDeleteKeyW(root, ToWStrTemp(keyName));
    return true;
}

// Deletes the key only while its default value is our class id, compared without regard to case
// because class ids may be written in either. True also when there was nothing of ours to delete,
// so another program's handler does not make the removal fail.
bool DeleteHandlerKeyIfOurs(HKEY root, const char* keyName, const char* ourClsid) {
    char* val = ReadRegStrTempNoLog(root, keyName, nullptr);
    if (!str::EqI(val, ourClsid)) {
        // absent, or another program's handler
        if (val) {
            logf("DeleteHandlerKeyIfOurs: '%s' names '%s', left alone\n", keyName, val);
        }
        return true;
    }
    return LoggedDeleteRegKey(root, keyName, false);
}

// A user's choice of the default .pdf program is reset only when it names
// us; its key is protected by the system, so its access list goes first.
static void RemoveOwnFileExtsChoice(HKEY root) {
    char* userChoice = str::JoinTemp(kRegPathFileExtsPdf, "\\UserChoice", nullptr);
    char* progId = ReadRegStrTemp(root, userChoice, "ProgId");
    if (str::Eq(progId, kRegAppName)) {
        LoggedDeleteRegKey(root, userChoice, true);
    }
    // Explorer's remembered opener of .pdf: its values are dropped when they
    // name us, the key itself stays (it holds the system's own lists)
    char* fileExtsProgId = ReadRegStrTemp(root, kRegPathFileExtsPdf, "ProgId");
    if (str::Eq(fileExtsProgId, kRegAppName)) {
        LoggedDeleteRegValue(root, kRegPathFileExtsPdf, "ProgId");
    }
    char* app = ReadRegStrTemp(root, kRegPathFileExtsPdf, "Application");
    // Compared without case, as Windows file names are.
    if (str::EqI(app, kInstalledExeName)) {
        LoggedDeleteRegValue(root, kRegPathFileExtsPdf, "Application");
    }
}

// Removes the associations under one root, so a caller that wants both must call it for each. It
// carries on past failures and reports none; the deletions are independent of each other, apart
// from the parent keys of "OpenWithList", which are tried only after our entry there was deleted.
void RemoveInstallRegistryKeys(HKEY root) {
    logf("RemoveInstallRegistryKeys(%s)\n", RegKeyName(root));
    log("UnregisterFromBeingDefaultViewer()\n");
    char* pdfDefault = ReadRegStrTemp(root, "Software\\Classes\\.pdf", nullptr);
    // Another program's default for .pdf is left alone.
    if (str::Eq(pdfDefault, kRegAppName)) {
        LoggedDeleteRegValue(root, "Software\\Classes\\.pdf", nullptr);
    }
    RemoveOwnFileExtsChoice(root);
    LoggedDeleteRegKey(root, str::JoinTemp("Software\\Classes\\", kRegAppName, nullptr), false);
    LoggedDeleteRegKey(root, GetRegClassesAppTemp(kRegAppName), false);
    LoggedDeleteRegValue(root, "Software\\Classes\\.pdf\\OpenWithProgids", kRegAppName);
    // what the setup program registers: its ProgID, offered for ".pdf"
    LoggedDeleteRegKey(root, str::JoinTemp("Software\\Classes\\", kSetupProgId, nullptr), false);
    LoggedDeleteRegValue(root, "Software\\Classes\\.pdf\\OpenWithProgids", kSetupProgId);
    if (root == HKEY_LOCAL_MACHINE) {
        LoggedDeleteRegKey(root, str::JoinTemp(kRegPathAppPaths, kInstalledExeName, nullptr), false);
    }
    // This pass removes entries under the bare application name, the next one those under the
    // per-extension ProgIDs. The order matters: a list that still holds our ProgID is not empty
    // yet and survives the check here, whereas with the passes swapped it could be deleted.
    for (const char* ext = kInstalledExtensions; ext; multisz::Next(&ext)) {
        char* owp = str::JoinTemp("Software\\Classes\\", ext, "\\OpenWithProgids");
        LoggedDeleteRegValue(root, owp, kRegAppName);
        DeleteEmptyRegKey(root, owp);
        char* owl = str::JoinTemp("Software\\Classes\\", ext, "\\OpenWithList\\", kInstalledExeName);
        if (LoggedDeleteRegKey(root, owl, false)) {
            // Climbs two levels, each only if the level below was empty or gone. For .png it tries
            // "Software\Classes\.png\OpenWithList" and then "Software\Classes\.png", which stays
            // if it has a value or another subkey.
            char* owlDir = path::GetDirTemp(owl);
            if (DeleteEmptyRegKey(root, owlDir)) {
                DeleteEmptyRegKey(root, path::GetDirTemp(owlDir));
            }
        }
    }
    for (const char* ext = kInstalledExtensions; ext; multisz::Next(&ext)) {
        char* progId = ProgIdTemp(ext);
        LoggedDeleteRegKey(root, str::JoinTemp("Software\\Classes\\", progId, nullptr), false);
        char* owp = str::JoinTemp("Software\\Classes\\", ext, "\\OpenWithProgids");
        // The association list and the extension's key stay, also when this
        // leaves them empty: other programs and the system may own them, and
        // an empty list is harmless.
        LoggedDeleteRegValue(root, owp, progId);
    }
    // The pointer goes before the key it points to, so Windows is not left with a registered
    // application whose capabilities are gone.
    LoggedDeleteRegValue(root, "SOFTWARE\\RegisteredApplications", kRegAppName);
    LoggedDeleteRegKey(root, kRegPathCapabilities, false);
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

// The place where the shell looks up a handler for an extension: the subkey is named after the
// handler type, and its default value is the class id that serves it.
static char* ShellexKeyTemp(const char* ext, const char* handler) {
    return str::JoinTemp("Software\\Classes\\", ext, "\\shellex\\", handler);
}

// Writes the COM class first, then points the extensions at it, and finally adds it to the list of
// preview handlers. The steps do not depend on each other's success; false means that at least one
// write failed.
static bool WritePreviewerClass(HKEY root, const PreviewerClass& row, const char* dllPath) {
    char* displayName = str::FormatTemp("Tessary Preview (*%s)", row.ext);
    char* clsidKey = str::FormatTemp("Software\\Classes\\CLSID\\%s", row.clsid);
    bool ok = true;
    ok &= WriteRegStr(root, clsidKey, nullptr, displayName);
    ok &= WriteRegStr(root, clsidKey, "AppId", kPreviewSurrogateAppId);
    ok &= WriteRegStr(root, clsidKey, "DisplayName", displayName);
    char* serverKey = str::JoinTemp(clsidKey, "\\InProcServer32", nullptr);
    ok &= WriteRegStr(root, serverKey, nullptr, dllPath);
    ok &= WriteRegStr(root, serverKey, "ThreadingModel", "Apartment");
    const char* exts[2] = {row.ext, row.ext2};
    // Both handler types name the same class, so a row with two extensions writes four keys and a
    // row with one writes two.
    for (const char* handler : {kThumbnailProviderKey, kPreviewHandlerKey}) {
        for (const char* ext : exts) {
            if (ext) {
                ok &= WriteRegStr(root, ShellexKeyTemp(ext, handler), nullptr, row.clsid);
            }
        }
    }
    ok &= WriteRegStr(root, kRegPathPreviewHandlers, row.clsid, displayName);
    return ok;
}

// Stops at the first row with a failed write; that row's other values and the rows before it stay
// registered. UninstallPreviewDll clears such a partial state, as it does not depend on which rows
// were written.
bool InstallPreviewDll(const char* dllPath, bool allUsers) {
    HKEY root = allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    for (const PreviewerClass& row : kPreviewerClasses) {
        if (!WritePreviewerClass(root, row, dllPath)) {
            return false;
        }
    }
    return true;
}

// The class key is ours and goes unconditionally, while the extensions' handler keys may have been
// taken over by another program since and are deleted only if they still name this class.
static bool RemovePreviewerClass(HKEY root, const PreviewerClass& row) {
    bool ok = LoggedDeleteRegKey(root, str::FormatTemp("Software\\Classes\\CLSID\\%s", row.clsid), false);
    const char* exts[2] = {row.ext, row.ext2};
    // One handler type more than WritePreviewerClass registers, so an image extractor entry that
    // names our class is removed as well.
    for (const char* handler : {kThumbnailProviderKey, kImageExtractorKey, kPreviewHandlerKey}) {
        for (const char* ext : exts) {
            if (ext) {
                ok &= DeleteHandlerKeyIfOurs(root, ShellexKeyTemp(ext, handler), row.clsid);
            }
        }
    }
    return ok;
}

// Cleans both roots, so the caller need not know for whom the DLL was registered. Only the
// per-user class removals count in the result; deleting under HKEY_LOCAL_MACHINE normally needs
// elevation, and a failure there does not change it.
bool UninstallPreviewDll() {
    bool ok = true;
    for (const PreviewerClass& row : kPreviewerClasses) {
        LoggedDeleteRegValue(HKEY_LOCAL_MACHINE, kRegPathPreviewHandlers, row.clsid);
        LoggedDeleteRegValue(HKEY_CURRENT_USER, kRegPathPreviewHandlers, row.clsid);
        RemovePreviewerClass(HKEY_LOCAL_MACHINE, row);
        ok &= RemovePreviewerClass(HKEY_CURRENT_USER, row);
        logf("UninstallPreviewDll: removed '%s'\n", row.ext);
    }
    return ok;
}

// A class key's default value names our class as the shell sees it:
// HKEY_CLASSES_ROOT, which on Windows shows the user's classes over the
// machine's. Wine's shows the machine's only, so the user's are asked too
// (on Windows the merged view already holds their answer).
static bool ClassesValueIs(const char* key, const char* clsid) {
    char* val = ReadRegStrTemp(HKEY_CLASSES_ROOT, key, nullptr);
    if (str::EqI(val, clsid)) {
        return true;
    }
    val = ReadRegStrTemp(HKEY_CURRENT_USER, str::JoinTemp("Software\\Classes\\", key, nullptr), nullptr);
    return str::EqI(val, clsid);
}

// The .pdf entry stands for the whole set: the other extensions are not looked at.
bool IsPreviewInstalled() {
    bool isInstalled = ClassesValueIs(".pdf\\shellex\\{8895b1c6-b41f-4c1c-a562-0d564250836f}",
                                      kPreviewerClasses[0].clsid);
    logf("IsPreviewInstalled() isInstalled=%d\n", isInstalled);
    return isInstalled;
}

// The class ids inside these paths must match kSearchFilterClsid and kPersistentHandlerClsid,
// which are written as values: the links between the keys go by id.
static const char* kSearchFilterKey = "Software\\Classes\\CLSID\\{5F06B26D-240E-49D9-B64A-E488E53F1C9F}";
static const char* kPersistentHandlerKey = "Software\\Classes\\CLSID\\{D5E5EE14-F419-4E3F-9363-A03840778BCF}";
static const char* kPdfPersistentHandlerKey = "Software\\Classes\\.pdf\\PersistentHandler";

bool InstallSearchFilter(const char* dllPath, bool allUsers) {
    HKEY root = allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    char* serverKey = str::JoinTemp(kSearchFilterKey, "\\InProcServer32", nullptr);
    char* addins = str::JoinTemp(kPersistentHandlerKey, "\\PersistentAddinsRegistered", nullptr);
    char* addin = str::JoinTemp(addins, "\\{89BCB740-6119-101A-BCB7-00DD010655AF}", nullptr);
    return WriteRegStr(root, kSearchFilterKey, nullptr, "Tessary IFilter") &&
           WriteRegStr(root, serverKey, nullptr, dllPath) && WriteRegStr(root, serverKey, "ThreadingModel", "Both") &&
           WriteRegStr(root, kPersistentHandlerKey, nullptr, "Tessary IFilter Persistent Handler") &&
           WriteRegStr(root, addins, nullptr, "") && WriteRegStr(root, addin, nullptr, kSearchFilterClsid) &&
           WriteRegStr(root, kPdfPersistentHandlerKey, nullptr, kPersistentHandlerClsid);
}

// Our two class keys are deleted outright; the .pdf link only while it still names our handler, so
// a filter installed later by another program keeps working.
static bool RemoveSearchFilter(HKEY root) {
    bool ok = LoggedDeleteRegKey(root, kSearchFilterKey, false);
    ok &= LoggedDeleteRegKey(root, kPersistentHandlerKey, false);
    ok &= DeleteHandlerKeyIfOurs(root, kPdfPersistentHandlerKey, kPersistentHandlerClsid);
    return ok;
}

// Both roots are cleaned, but the result is that of the user's alone, as in UninstallPreviewDll.
bool UninstallSearchFilter() {
    RemoveSearchFilter(HKEY_LOCAL_MACHINE);
    return RemoveSearchFilter(HKEY_CURRENT_USER);
}

// Looks only at the .pdf link, which InstallSearchFilter writes last; whether the DLL it leads to
// exists is not checked.
bool IsSearchFilterInstalled() {
    bool isInstalled = ClassesValueIs(".pdf\\PersistentHandler", kPersistentHandlerClsid);
    logf("IsSearchFilterInstalled() isInstalled=%d\n", isInstalled);
    return isInstalled;
}
