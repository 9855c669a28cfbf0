/*
 * Hands a tab's document to another program by one of three routes: a table of known viewers, a
 * command line the user configured, or Simple MAPI. Detection fills the table's paths, normally on
 * its own thread, and look-ups from the UI thread wait for that thread first, so the table needs
 * no lock. Both viewer routes check a filter, build the parameters and end in StartViewer, which
 * launches and reports failure through replaceable function pointers. The mail route loads MAPI on
 * demand.
 */
#include "ui/integration/ExternalViewers.h"

#include <shlobj.h>
#include <mapi.h>

#include "base/CmdLineArgsIter.h"
#include "base/DynamicFunctions.h"
#include "base/File.h"
#include "base/Launch.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/RegistryUtil.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"
#include "base/SysInfo.h"
#include "base/Threading.h"
#include "engines/EngineCreate.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "ui/commands/CommandOps.h"
#include "ui/frame/MainWindow.h"

static bool LaunchWithShell(const char* exe, const char* params) {
    return LaunchFile(exe, params);
}

static void ShowErrorBox(HWND owner, const char* msg) {
    MessageBoxW(owner, ToWStrTemp(msg), ToWStrTemp(GetTranslation("Error")), MB_OK | MB_ICONERROR | MessageBoxRtlFlags());
}

// StartViewer and the missing-executable check go through these pointers, so a test can record a
// launch or a message without starting a process or opening a box.
ViewerLauncher gViewerLauncher = LaunchWithShell;
ViewerErrorFn gShowViewerError = ShowErrorBox;
int gExternalViewersCount = 0;

// One row per place a viewer may be installed, so rows may share a cmd, as the two with 302 do. A
// null exeFullPath is what the look-ups read as not found.
struct KnownExternalViewer {
    const char* name;
    int cmd;
    const char* filter;
    const char* exeRelPath;
    const char* args; // null: the quoted document path
    char* exeFullPath;
};

// Patterns with %d or %1 bring their own quotes here, which is why ViewWithKnownExternalViewer
// expands them with inQuotes set.
static KnownExternalViewer gKnownViewers[] = {
    {"Explorer", 298, "*", "explorer.exe", "/select,\"%1\"", nullptr},
    {"Directory Opus", 299, "*", "GPSoftware\\Directory Opus\\dopus.exe", "\"%d\"", nullptr},
    {"Total Commander", 300, "*", "totalcmd\\TOTALCMD64.EXE", "\"%d\"", nullptr},
    {"Double Commander", 301, "*", "Double Commander\\doublecmd.exe", "--no-splash --client \"%d\"", nullptr},
    {"Acrobat Reader", 302, ".pdf", "Adobe\\Acrobat Reader DC\\Reader\\AcroRd32.exe", "/A page=%p \"%1\"", nullptr},
    {"Acrobat Reader", 302, ".pdf", "Adobe\\Acrobat DC\\Acrobat\\Acrobat.exe", "/A page=%p \"%1\"", nullptr},
    {"Foxit Reader", 303, ".pdf", "Foxit Software\\Foxit Reader\\FoxitReader.exe", "\"%1\" /A page=%p", nullptr},
    {"Foxit PhantomPDF", 304, ".pdf", "Foxit Software\\Foxit PhantomPDF\\FoxitPhantomPDF.exe",
     "\"%1\" /A page=%p", nullptr},
    {"PDF-XChange Editor", 305, ".pdf", "Tracker Software\\PDF Editor\\PDFXEdit.exe", "/A page=%p \"%1\"",
     nullptr},
    {"Pdf & Djvu Bookmarker", 308, ".pdf;.djvu", "Pdf & Djvu Bookmarker\\PdfDjvuBookmarker.exe", nullptr, nullptr},
    {"XPS Viewer", 306, ".xps;.oxps", "xpsrchvw.exe", nullptr, nullptr},
    {"HTML Help", 307, ".chm", "hh.exe", nullptr, nullptr},
};

// The detection of start-up, made on a thread of its own: a dozen file
// and registry look-ups cost the frame's making 20-100 ms under load, and
// nothing asks for a viewer before a menu or a command does. Started and
// waited for on the UI thread only.
static HANDLE gDetectionThread = nullptr;

// Waits at most once per thread: the handle is closed and cleared, so later calls return at once.
// Only the UI thread touches the handle, so it needs no lock.
static void WaitForDetection() {
    if (!gDetectionThread) {
        return;
    }
    WaitForSingleObject(gDetectionThread, INFINITE);
    CloseHandle(gDetectionThread);
    gDetectionThread = nullptr;
}

void StartDetectingKnownExternalViewers() {
    if (gDetectionThread) {
        return;
    }
    gDetectionThread = StartThread(MkFnCallback(DetectKnownExternalViewers));
    // Without a thread the detection runs right here; the handle stays null, so look-ups have
    // nothing to wait for.
    if (!gDetectionThread) {
        DetectKnownExternalViewers();
    }
}

// the first row of cmd, unless only a later row (the second Acrobat) was
// found on this machine
static KnownExternalViewer* FindRowForCmd(int cmd) {
    // If only the second row of 302 has a path, the loop remembers the first row, goes on and
    // returns the second. If neither has one, the first comes back and its null path tells the
    // caller so. An unknown cmd gives null.
    KnownExternalViewer* first = nullptr;
    for (KnownExternalViewer& ev : gKnownViewers) {
        if (ev.cmd != cmd) {
            continue;
        }
        if (ev.exeFullPath) {
            return &ev;
        }
        if (!first) {
            first = &ev;
        }
    }
    return first;
}

// the row of cmd once the detection is done (UI thread)
static KnownExternalViewer* FindKnownViewerForCmd(int cmd) {
    WaitForDetection();
    return FindRowForCmd(cmd);
}

void SetKnownViewerPathForTesting(int cmd, const char* path) {
    if (KnownExternalViewer* ev = FindKnownViewerForCmd(cmd)) {
        str::ReplaceWithCopy(&ev->exeFullPath, path);
    }
}

// on the detection's thread
static void SetKnownViewerPathIfMissing(int cmd, const char* path) {
    // FindKnownViewerForCmd must not be used here: it waits for the detection thread, which on
    // that very thread would never end.
    KnownExternalViewer* ev = FindRowForCmd(cmd);
    // The folder search wins: a registry path only fills a row that is still empty, and only if
    // the file is there, since a removed program can leave its keys behind.
    if (ev && !ev->exeFullPath && path && file::Exists(path)) {
        ev->exeFullPath = str::Dup(path);
    }
}

// Tried in this order for each row: the Program Files folders for installed programs, then the
// Windows and system folders for those that come with Windows, such as explorer.exe.
static const int kViewerFolders[] = {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_WINDOWS, CSIDL_SYSTEM};

static char* JoinedRegValueTemp(const char* key, const char* value, const char* exe) {
    char* dir = ReadRegStrTempNoLog(HKEY_LOCAL_MACHINE, key, value);
    return dir ? path::JoinTemp(dir, exe) : nullptr;
}

static const char* FirstExisting(const char* a, const char* b) {
    if (a && file::Exists(a)) {
        return a;
    }
    return b && file::Exists(b) ? b : nullptr;
}

// Works in two passes: the folder search over the whole table, then registry look-ups for 302, 303
// and 305 in case they are installed elsewhere. Only the first pass adds to gExternalViewersCount.
void DetectKnownExternalViewers() {
    if (!CanAccessDisk()) {
        return;
    }
    // A count above zero means the table is already filled; a second run would overwrite the owned
    // paths and leak them.
    if (ReportIf(gExternalViewersCount > 0)) {
        return;
    }
    for (KnownExternalViewer& ev : gKnownViewers) {
        for (int csidl : kViewerFolders) {
            char* dir = GetSpecialFolderTemp(csidl);
            char* path = dir ? path::JoinTemp(dir, ev.exeRelPath) : nullptr;
            if (path && file::Exists(path)) {
                ev.exeFullPath = str::Dup(path);
                gExternalViewersCount++;
                break;
            }
        }
    }
    const char* appPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
    char* acro = ReadRegStrTempNoLog(HKEY_LOCAL_MACHINE, str::FormatTemp("%s%s", appPaths, "AcroRd32.exe"), nullptr);
    if (!acro) {
        acro = ReadRegStrTempNoLog(HKEY_LOCAL_MACHINE, str::FormatTemp("%s%s", appPaths, "Acrobat.exe"), nullptr);
    }
    SetKnownViewerPathIfMissing(302, acro);

    const char* uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    // DisplayIcon is taken as the program's own path; a value that is not the path of an existing
    // file is dropped, and the next source is tried.
    const char* foxit = FirstExisting(
        ReadRegStrTempNoLog(HKEY_LOCAL_MACHINE, str::FormatTemp("%s%s", uninstall, "Foxit Reader"), "DisplayIcon"),
        ReadRegStrTempNoLog(HKEY_LOCAL_MACHINE, str::FormatTemp("%s%s", uninstall, "Foxit Reader_is1"), "DisplayIcon"));
    if (!foxit) {
        foxit = FirstExisting(
            JoinedRegValueTemp("Software\\Foxit Software\\Foxit Reader", "InstallPath", "Foxit Reader.exe"),
            JoinedRegValueTemp("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\FoxitPDFReader.exe", "Path",
                               "FoxitPDFReader.exe"));
    }
    SetKnownViewerPathIfMissing(303, foxit);

    char* xchange = ReadRegStrTempMachineOrUserNoLog("Software\\Tracker Software\\PDFViewer", "InstallPath");
    SetKnownViewerPathIfMissing(305, xchange ? path::JoinTemp(xchange, "PDFXCview.exe") : nullptr);
}

// CmdExec names an executable, CmdViewWithExternalViewer a command line
static bool RunExternalForTab(WindowTab* tab, const char* program, const char* filter, bool isExe) {
    if (!isExe) {
        return ViewWithExternalViewer(tab, program, filter);
    }
    // The quotes keep a path with blanks in one piece when the command line is parsed again: C:\My
    // Tools\v.exe stays one argument, and the document path is then added as the only parameter.
    char* cmdLine = str::Format("\"%s\"", program);
    bool ok = ViewWithExternalViewer(tab, cmdLine, filter);
    str::Free(cmdLine);
    return ok;
}

void InitializeExternalViewers() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    gRunExternalForTab = RunExternalForTab;
}

bool HasKnownExternalViewerForCmd(int cmd) {
    KnownExternalViewer* ev = FindKnownViewerForCmd(cmd);
    return ev && ev->exeFullPath;
}

bool ExtensionMatchesViewerFilter(const char* path, const char* filter) {
    if (str::IsEmpty(filter) || str::Eq(filter, "*")) {
        return true;
    }
    const char* ext = path::FindExt(path);
    if (!ext) {
        return false;
    }
    StrVec exts;
    exts.Split(filter, ";", true);
    for (char* e : exts) {
        if (str::EqI(e, ext)) {
            return true;
        }
    }
    return false;
}

static bool TabFileExists(WindowTab* tab) {
    return tab && tab->filePath && file::Exists(tab->filePath);
}

bool CanViewWithKnownExternalViewer(WindowTab* tab, int cmd) {
    // These tests come before the look-up because that may have to wait for the detection thread.
    if (!tab || !CanAccessDisk() || !TabFileExists(tab)) {
        return false;
    }
    KnownExternalViewer* ev = FindKnownViewerForCmd(cmd);
    if (!ev || !ev->exeFullPath) {
        return false;
    }
    return ExtensionMatchesViewerFilter(tab->filePath, ev->filter);
}

static int TabPageNo(WindowTab* tab) {
    return tab->ctrl ? tab->ctrl->CurrentPageNo() : 1;
}

// the value as it may stand before a closing quote: a trailing backslash
// doubled, so that it does not escape the quote ("C:\" would)
static char* QuotableTemp(const char* v) {
    if (str::EndsWith(v, "\\")) {
        return str::FormatTemp("%s%s", v, "\\");
    }
    return (char*)v;
}

// For page 5 of C:\docs\a.pdf, the pattern /A page=%p "%1" becomes /A page=5 "C:\docs\a.pdf", and
// "%d" becomes the folder in quotes. Each replacement makes a new string, so the one before it is
// freed.
char* ExpandViewerArgs(const char* pattern, const char* docPath, int pageNo, bool inQuotes) {
    char page[16];
    snprintf(page, sizeof(page), "%d", pageNo);
    char* dir = path::GetDirTemp(docPath);
    const char* doc = docPath;
    // ViewWithExternalViewer passes false, since it quotes each whole argument after the
    // expansion.
    if (inQuotes) {
        dir = QuotableTemp(dir);
        doc = QuotableTemp(docPath);
    }
    char* s = str::Replace(nullptr, pattern, "%p", page);
    char* t = str::Replace(nullptr, s, "%d", dir);
    str::Free(s);
    s = str::Replace(nullptr, t, "%1", doc);
    str::Free(t);
    return s;
}

// the document path as one argument
static char* QuotedPath(const char* path) {
    // QuoteCmdLineArg can return its own argument; that case is duplicated so that the caller may
    // free the result either way.
    const char* q = QuoteCmdLineArg(path);
    return q == path ? str::Dup(path) : (char*)q;
}

// the frame of tab, which owns the viewer's error boxes
static HWND OwnerFrameOf(WindowTab* tab) {
    return tab && tab->win ? tab->win->hwndFrame : nullptr;
}

// a program that did not start is named to the user, who chose it
static bool StartViewer(WindowTab* tab, const char* exe, const char* params) {
    if (gViewerLauncher(exe, params)) {
        return true;
    }
    char* msg = str::Format(GetTranslation("Could not start the external viewer %s."), exe);
    gShowViewerError(OwnerFrameOf(tab), msg);
    str::Free(msg);
    return false;
}

bool ViewWithKnownExternalViewer(WindowTab* tab, int cmd) {
    if (!CanViewWithKnownExternalViewer(tab, cmd)) {
        logf("ViewWithKnownExternalViewer cmd: %d\n", cmd);
        return false;
    }
    // The check above has made sure that the tab, its file path, the row and the row's exeFullPath
    // are not null.
    KnownExternalViewer* ev = FindKnownViewerForCmd(cmd);
    char* params = ev->args ? ExpandViewerArgs(ev->args, tab->filePath, TabPageNo(tab), true) : QuotedPath(tab->filePath);
    bool ok = StartViewer(tab, ev->exeFullPath, params);
    str::Free(params);
    return ok;
}

bool PathMatchesViewerFilter(const char* path, const char* filter) {
    if (str::IsEmpty(filter) || str::Eq(filter, "*")) {
        return true;
    }
    return path::MatchFilter(path, filter);
}

bool ViewWithExternalViewer(WindowTab* tab, const char* cmdLine, const char* filter) {
    if (!tab || !tab->filePath || !cmdLine || !PathMatchesViewerFilter(tab->filePath, filter)) {
        return false;
    }
    StrVec args;
    ParseCmdLineUtf8(cmdLine, args);
    if (args.Size() == 0) {
        return false;
    }
    const char* exe = args.At(0);
    if (!file::Exists(exe)) {
        char* msg = str::Format(GetTranslation("External viewer executable not found: %s. Fix ExternalViewers in advanced settings."),
                                exe);
        gShowViewerError(OwnerFrameOf(tab), msg);
        str::Free(msg);
        return false;
    }
    Str params;
    // A command line with the program alone gets the document path as its parameter. Once it has
    // arguments of its own, the path is passed only where a placeholder asks for it.
    if (args.Size() == 1) {
        char* q = QuotedPath(tab->filePath);
        params.Append(q);
        str::Free(q);
    }
    for (int i = 1; i < args.Size(); i++) {
        // each argument is whole after expansion: a blank or quote inside a
        // path never splits it or ends it early
        char* expanded = ExpandViewerArgs(args.At(i), tab->filePath, TabPageNo(tab), false);
        const char* q = QuoteCmdLineArg(expanded);
        if (i > 1) {
            params.Append(" ");
        }
        params.Append(q);
        // When nothing needed quoting, q is expanded itself, and freeing both would free it twice.
        if (q != expanded) {
            str::Free(q);
        }
        str::Free(expanded);
    }
    return StartViewer(tab, exe, params.Get());
}

static const CLSID kClsidSendMail = {0x9E56BE60, 0xC50F, 0x11CF, {0x9A, 0x2C, 0x00, 0xA0, 0xC9, 0x0A, 0x90, 0xCE}};

bool CanSendAsEmailAttachment(WindowTab* tab) {
    if (!CanAccessDisk() || !TabFileExists(tab)) {
        return false;
    }
    // Creating the object is the whole test: it is released at once, and the sending goes through
    // MAPI instead. COM must be initialised on this thread, or the answer is false.
    IDropTarget* target = nullptr;
    HRESULT hr = CoCreateInstance(kClsidSendMail, nullptr, CLSCTX_ALL, IID_IDropTarget, (void**)&target);
    if (FAILED(hr) || !target) {
        return false;
    }
    target->Release();
    return true;
}

// Simple MAPI's wide-character records (not in every SDK's headers)
struct MapiFileDescW {
    ULONG ulReserved;
    ULONG flFlags;
    ULONG nPosition;
    PWSTR lpszPathName;
    PWSTR lpszFileName;
    PVOID lpFileType;
};
// An incomplete type is enough, because both recipient pointers stay null and the user picks the
// recipients in the mail dialog.
struct MapiRecipDescW;
// Order and types of the fields must match MAPI's binary layout: the function is found by name at
// run time, so the compiler cannot check the record.
struct MapiMessageW {
    ULONG ulReserved;
    PWSTR lpszSubject;
    PWSTR lpszNoteText;
    PWSTR lpszMessageType;
    PWSTR lpszDateReceived;
    PWSTR lpszConversationID;
    FLAGS flFlags;
    MapiRecipDescW* lpOriginator;
    ULONG nRecipCount;
    MapiRecipDescW* lpRecips;
    ULONG nFileCount;
    MapiFileDescW* lpFiles;
};
using MapiSendMailWFn = ULONG(WINAPI*)(LHANDLE, ULONG_PTR, MapiMessageW*, FLAGS, ULONG);

bool SendAsEmailAttachment(MainWindow* win, const char* path) {
    if (!path) {
        return false;
    }
    // from the system folder only, never a "mapi32.dll" beside a document
    HMODULE lib = SafeLoadLibrary("mapi32.dll");
    auto sendMail = lib ? (MapiSendMailWFn)(void*)GetProcAddress(lib, "MAPISendMailW") : nullptr;
    if (!sendMail) {
        if (lib) {
            FreeLibrary(lib);
        }
        log("SendAsEmailAttachment: no MAPISendMailW\n");
        return false;
    }
    WCHAR* wpath = ToWStr(path);
    WCHAR* wname = ToWStr(path::GetBaseNameNoFree(path));
    MapiFileDescW fd{};
    // Minus one tells MAPI that the attachment has no position in the message text.
    fd.nPosition = (ULONG)-1;
    fd.lpszPathName = wpath;
    fd.lpszFileName = wname;
    MapiMessageW msg{};
    msg.nFileCount = 1;
    msg.lpFiles = &fd;
    ULONG_PTR owner = win ? (ULONG_PTR)win->hwndFrame : 0;
    // The records and both strings must live until this call returns, so they are freed only after
    // it.
    ULONG res = sendMail(0, owner, &msg, MAPI_LOGON_UI | MAPI_DIALOG, 0);
    FreeLibrary(lib);
    str::Free(wpath);
    str::Free(wname);
    // Closing the mail dialog is the user's choice, so it does not count as a failure.
    return res == SUCCESS_SUCCESS || res == MAPI_USER_ABORT;
}

bool SendCurrentFileAsEmail(WindowTab* tab) {
    if (!CanSendAsEmailAttachment(tab)) {
        return false;
    }
    return SendAsEmailAttachment(tab->win, tab->filePath);
}

bool IsPdfOrNoDocument(WindowTab* tab) {
    if (!tab || !tab->IsDocLoaded()) {
        return true;
    }
    // The engine decides here, not the file's extension.
    return AsEngineMupdf(tab->GetEngine()) != nullptr;
}
