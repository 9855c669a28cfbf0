/*
 * Catches unhandled exceptions, heap corruption and aborts, writes a minidump and a text report,
 * and tells the user. InstallCrashHandler gathers paths, system information, modules and settings
 * while the process is healthy and starts a thread that sleeps on gDumpEvent. On a crash
 * ReportCrashAndExit stores the exception, wakes that thread and waits for it, so dump and report
 * are made on a fresh stack instead of the crashed one. SubmitCrashReport builds the text and
 * saves it. UninstallCrashHandler takes the handlers off before it ends the thread.
 */
#include "base/BaseUtil.h"
#include "base/DynamicFunctions.h"
#include "base/File.h"
#include "base/HeapAllocator.h"
#include "base/InputBounds.h"
#include "core/AppDataDir.h"
#include "core/DebugReport.h"
#include "base/NumberFormat.h"
#include "base/FileSignature.h"
#include "base/Log.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/RegistryUtil.h"
#include "base/SysInfo.h"
#include "core/Permissions.h"
#include "core/SettingsStructs.h"
#include "core/Translations.h"
#include "toolkit/WebViewCtrl.h"
#include "app/crash/CallStacks.h"
#include "app/crash/CrashHandler.h"

#include <shellapi.h>
#include <signal.h>
#include <tlhelp32.h>

// All state is set up by InstallCrashHandler so that the crash path itself
// allocates only from its private heap.
static char* gCrashDumpPath = nullptr;
static char* gCrashFilePath = nullptr;
// UTF-16 copies made at install, so opening the files during a crash needs no conversion.
static WCHAR* gCrashDumpPathW = nullptr;
static WCHAR* gCrashFilePathW = nullptr;
static char* gSymbolsDir = nullptr;
// The modules present at install. A report copies this text and then has GetModules list only what
// it does not contain.
static Str* gModulesInfo = nullptr;
static Str* gSystemInfo = nullptr;
// Null when no settings could be read; the report then has no settings section.
static char* gCrashSettingsText = nullptr;
static HeapAllocator* gCrashHandlerAllocator = nullptr;
// Wakes CrashDumpThread for two reasons, told apart by gCrashed: 1 means a crash, 0 means
// uninstall.
static HANDLE gDumpEvent = nullptr;
static HANDLE gDumpThread = nullptr;
// Set before the event is signalled and never put back, since the process ends after a crash.
static volatile LONG gCrashed = 0;
// Written by the crashing thread and read by the dump thread. ExceptionPointers refers to records
// that last only while the crashing thread is still inside its handler, one more reason for it to
// wait there.
static MINIDUMP_EXCEPTION_INFORMATION gMinidumpExceptionInfo{};
// Kept only to be put back by UninstallCrashHandler; our own filter does not call it.
static LPTOP_LEVEL_EXCEPTION_FILTER gPrevExceptionFilter = nullptr;
static void* gVectoredHandler = nullptr;
static void (*gPrevSigAbrt)(int) = SIG_DFL;
static bool gSigAbrtInstalled = false;

// once-flags, set with an interlocked exchange: two threads crashing at
// once must not both report
static volatile LONG gExceptionHandlerWasHere = 0;
static volatile LONG gVectoredHandlerWasHere = 0;
// Covers SubmitCrashReport for the whole run: the first caller to get there takes it, and later
// ones return without a report.
static volatile LONG gReportWasHere = 0;

static int ShowCrashMessageBox(const WCHAR* text, const WCHAR* caption, UINT flags) {
    return MessageBoxW(nullptr, text, caption, flags);
}

static void ShellOpen(const WCHAR* what) {
    ShellExecuteW(nullptr, L"open", what, nullptr, nullptr, SW_SHOWNORMAL);
}

namespace crashhandler {
bool gInstallUnderWineForTests = false;
bool gShowMessageAfterCrash = true;
// Variables, so that the wait, the message box and the shell call can be replaced from outside.
// They are read at the moment of the crash, not at install.
DWORD gDumpWaitMs = kCrashDumpWaitMs;
int (*gShowMessageBox)(const WCHAR* text, const WCHAR* caption, UINT flags) = ShowCrashMessageBox;
void (*gShellOpen)(const WCHAR* what) = ShellOpen;

// Both handles are set or neither is once InstallCrashHandler has returned, because a failed
// thread start closes the event again.
bool IsInstalled() {
    return gDumpEvent && gDumpThread;
}
} // namespace crashhandler

// Exactly one caller gets true: the exchange returns the old value, which is 0 for the first and 1
// for all later ones.
static bool SetOnce(volatile LONG* flag) {
    return InterlockedCompareExchange(flag, 1, 0) == 0;
}

bool CrashHandlerCanUseNet() {
    return HasPermission(Perm::InternetAccess);
}

// "Module: ..." lines of the loaded modules; onlyNew skips those already in
// gModulesInfo.
static void GetModules(Str& s, bool onlyNew) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (snap == INVALID_HANDLE_VALUE) {
        return;
    }
    MODULEENTRY32W me{};
    me.dwSize = sizeof(me);
    for (BOOL ok = Module32FirstW(snap, &me); ok; ok = Module32NextW(snap, &me)) {
        // Three UTF-8 bytes per UTF-16 unit plus one for the null, on the stack, so the conversion
        // itself asks no heap for memory.
        char name[MAX_MODULE_NAME32 * 3 + 1] = {};
        char path[MAX_PATH * 3 + 1] = {};
        WideCharToMultiByte(CP_UTF8, 0, me.szModule, -1, name, (int)sizeof(name) - 1, nullptr, nullptr);
        WideCharToMultiByte(CP_UTF8, 0, me.szExePath, -1, path, (int)sizeof(path) - 1, nullptr, nullptr);
        // Matches the full path, ignoring case, anywhere in the install-time text. A DLL with a
        // known name but from another folder is therefore listed as new.
        if (onlyNew && gModulesInfo && str::ContainsI(gModulesInfo->CStr(), path)) {
            // Needed here too, as continue skips the reset at the end of the loop and the next
            // call expects the full size.
            me.dwSize = sizeof(me);
            continue;
        }
        s.AppendFmt("Module: %p %06X %-16s %s\n", (void*)me.modBaseAddr, (unsigned)me.modBaseSize, name, path);
        me.dwSize = sizeof(me);
    }
    CloseHandle(snap);
}

// Wine's ntdll exports its version; asking costs nothing, where listing the
// modules costs tens of milliseconds of start-up under Wine
bool crashhandler::IsRunningUnderWine() {
    // ntdll is loaded in every Windows process, so looking up its handle is enough and there is no
    // reference to release.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The program is one static executable (no DLL payload) and records neither
// its build date nor its commit, so those lines never appear.
void WriteCrashInfoHeader(Str& s) {
    s.AppendFmt("Crash file: %s\r\n", gCrashFilePath ? gCrashFilePath : "");
    WCHAR exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, dimof(exe));
    // Heap memory, freed below after its last use. The results of the Temp functions are not freed
    // here.
    char* exeUtf8 = ToUtf8(exe);
    s.AppendFmt("Exe: %s %s\r\n", exeUtf8 ? exeUtf8 : "", str::FormatFileSizeTemp(file::GetSize(exeUtf8)));
    const char* signer = exeUtf8 ? GetSignerNameTemp(exeUtf8) : nullptr;
    s.AppendFmt("Signer: %s\r\n", signer ? signer : "(not signed)");
    str::Free(exeUtf8);
    s.AppendFmt("ExeType: static, %s\r\n", IsRunningInPortableMode() ? "portable" : "installed");
    s.AppendFmt("Ver: %s 64-bit\r\n", kCrashVersion);
}

static void AppendOsVersion(Str& s) {
    OSVERSIONINFOEXW ver;
    if (!GetOsVersion(&ver)) {
        return;
    }
    const char* name = OsNameTemp(ver);
    int build = (int)ver.dwBuildNumber;
    // The service pack shows only when there is one: major 1, minor 0 gives SP1, while major 3,
    // minor 2 gives 3.2.
    if (ver.wServicePackMajor == 0) {
        s.AppendFmt("OS: Windows %s build %d %s\n", name, build, "64-bit");
    } else if (ver.wServicePackMinor == 0) {
        s.AppendFmt("OS: Windows %s SP%d build %d %s\n", name, (int)ver.wServicePackMajor, build, "64-bit");
    } else {
        s.AppendFmt("OS: Windows %s %d.%d build %d %s\n", name, (int)ver.wServicePackMajor,
                    (int)ver.wServicePackMinor, build, "64-bit");
    }
}

static void AppendProcessorName(Str& s) {
    const char* name = ReadRegStrTempNoLog(HKEY_LOCAL_MACHINE, kCpuKey, "ProcessorNameString");
    if (!name) {
        name = ReadRegStrTempNoLog(HKEY_LOCAL_MACHINE, kFirstCpuKey, "ProcessorNameString");
    }
    if (name) {
        s.AppendFmt("Processor: %s\n", name);
    }
}

static void AppendMachine(Str& s) {
    const char* family = ReadRegStrTempNoLog(HKEY_LOCAL_MACHINE, kBiosKey, "SystemFamily");
    const char* version = ReadRegStrTempNoLog(HKEY_LOCAL_MACHINE, kBiosKey, "SystemVersion");
    // Family and version that are the same text, ignoring case, are written once.
    if (family && version && !str::EqI(family, version)) {
        s.AppendFmt("Machine: %s %s\n", family, version);
    } else if (family || version) {
        s.AppendFmt("Machine: %s\n", family ? family : version);
    }
}

// one block per display adapter the device classes list
static void AppendGraphicsDrivers(Str& s) {
    // The subkeys are numbered 0000, 0001 and so on; the first one without a DriverDesc ends the
    // list.
    for (int n = 0;; n++) {
        char* key = str::FormatTemp("%s\\%04d", kDisplayClassKey, n);
        const char* desc = ReadRegStrTempNoLog(HKEY_LOCAL_MACHINE, key, "DriverDesc");
        if (!desc) {
            return;
        }
        s.AppendFmt("Graphics driver %d\n", n);
        s.AppendFmt("  DriverDesc:         %s\n", desc);
        if (const char* v = ReadRegStrTempNoLog(HKEY_LOCAL_MACHINE, key, "DriverVersion")) {
            s.AppendFmt("  DriverVersion:      %s\n", v);
        }
        if (const char* v = ReadRegStrTempNoLog(HKEY_LOCAL_MACHINE, key, "UserModeDriverName")) {
            s.AppendFmt("  UserModeDriverName: %s\n", v);
        }
    }
}

// Runs at install because it asks the registry, the file system and the locale, calls best made
// while the process is still healthy. A later report just copies the finished text.
static void BuildSystemInfo(Str& s) {
    WriteCrashInfoHeader(s);

    AppendOsVersion(s);
    SYSTEM_INFO si{};
    GetNativeSystemInfo(&si);
    s.AppendFmt("Number Of Processors: %d\n", (int)si.dwNumberOfProcessors);
    AppendProcessorName(s);
    MEMORYSTATUSEX ms{};
    ms.dwLength = sizeof(ms);
    if (GlobalMemoryStatusEx(&ms)) {
        // Turns bytes into units of 2^30: 17179869184 bytes are printed as 16.00 GB.
        const float gb = 1.0f / (1024.0f * 1024.0f * 1024.0f);
        s.AppendFmt("Physical Memory: %.2f GB\nCommit Charge Limit: %.2f GB\nMemory Used: %d%%\n",
                    (double)((float)ms.ullTotalPhys * gb), (double)((float)ms.ullTotalPageFile * gb),
                    (int)ms.dwMemoryLoad);
    }
    const char* webView2 = GetWebView2Version();
    s.AppendFmt("WebView2: %s\n", str::IsEmpty(webView2) ? "no WebView2 installed" : webView2);
    AppendMachine(s);
    char lang[32] = {}, country[32] = {};
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, lang, (int)dimof(lang) - 1);
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, country, (int)dimof(country) - 1);
    s.AppendFmt("Lang: %s %s\n", lang, country);
    AppendGraphicsDrivers(s);

    static const struct {
        int bit;
        const char* words;
    } cpuWords[] = {{2, "MMX "},      {4, "SSE SSE2 "}, {8, "SSE3 "},    {16, "SSE41 "},
                    {32, "SSE42 "},   {64, "AVX "},     {128, "AVX2 "},  {256, "NEON "},
                    {512, "Crypto "}, {1024, "Atomics "}, {2048, "DotProd "}};
    int features = GetCpuFeatures();
    s.Append("CPU: ");
    for (auto& w : cpuWords) {
        // Each bit that is set adds its words in table order: features 6, which is 2 + 4, gives
        // "MMX SSE SSE2 ".
        if (features & w.bit) {
            s.Append(w.words);
        }
    }
}

// the options of the settings file without the opened files, session,
// passwords or keys
static char* ReadSettingsForReport(const char* settingsPath) {
    if (!settingsPath) {
        return nullptr;
    }
    ByteSlice text = file::ReadFile(settingsPath);
    if (!text.d) {
        return nullptr;
    }
    // The text is not copied but written anew by SerializeGlobalPrefsForReport, so only what that
    // function puts out can reach the report. The original is freed right after; the result
    // belongs to the caller.
    ByteSlice clean = SerializeGlobalPrefsForReport((const char*)text.d);
    str::Free(text.d);
    return (char*)clean.d;
}

// the in-memory log, unless another thread holds its lock: the holder may
// be the crashed thread, so we never wait for it
static void AppendLog(Str& s) {
    if (!TryEnterCriticalSection(&gLogCS)) {
        s.Append("(log is locked by another thread - not included)\n");
        return;
    }
    if (gLogBuf && gLogBuf->CStr()) {
        // Copied while the lock is held, so no thread that respects it can change the buffer
        // meanwhile.
        s.Append(gLogBuf->CStr(), gLogBuf->Size());
    } else {
        s.Append("(no log - crashed before initializing logging)\n");
    }
    LeaveCriticalSection(&gLogCS);
}

// Joins the text prepared at install with what can only be found out now: the exception, the log,
// modules loaded since and the thread stacks. A part that was never prepared is left out. The
// result lives in the crash heap, so the caller does not free it.
static char* BuildCrashInfoText(const char* condition, bool isCrash, bool captureCallstack) {
    auto* s = new Str(kCrashReportCapHint, gCrashHandlerAllocator);
    if (!isCrash) {
        s->Append("Type: debug report (not crash)\n");
        // A debug report is about where the program stands, so the stacks go in whatever the
        // caller asked for.
        captureCallstack = true;
    }
    if (condition) {
        s->AppendFmt("Cond: %s\n", condition);
    }
    if (gSystemInfo) {
        s->Append(*gSystemInfo);
        s->Append("\n");
    }
    // With an exception the stack comes from its own context. The current thread's stack would
    // show the reporting thread instead, so it serves only when there is no exception.
    if (gMinidumpExceptionInfo.ExceptionPointers) {
        GetExceptionInfo(*s, gMinidumpExceptionInfo.ExceptionPointers);
        s->Append("\n");
    } else if (captureCallstack) {
        s->Append("\nCrashed thread:\n");
        GetCurrentThreadCallstack(*s);
        s->Append("\n");
    }
    s->Append("\n-------- Log -----------------\n\n");
    AppendLog(*s);
    if (gCrashSettingsText) {
        s->Append("\n\n----- Settings file ----------\n\n");
        s->Append(gCrashSettingsText);
        s->Append("\n\n");
    }
    s->Append("\n-------- Modules   ----------\n\n");
    if (gModulesInfo) {
        s->Append(*gModulesInfo);
    }
    s->Append("\nModules loaded later:\n");
    GetModules(*s, true);
    if (captureCallstack) {
        s->Append("\n-------- All Threads ----------\n\n");
        // Leaves out the thread that runs this. On the crash dump thread that means the crashed
        // thread appears here as well, waiting inside its handler.
        GetAllThreadsCallstacks(*s);
        s->Append("\n");
    }
    // hand the text over; the builder object itself is not freed, the crash
    // heap goes with the process
    char* res = s->CStr();
    if (!res || s->IsEmpty()) {
        return nullptr;
    }
    return res;
}

static void SaveCrashInfo(const char* text) {
    if (!gCrashFilePathW) {
        log("SaveCrashInfo: skipping because !gCrashFilePath");
        return;
    }
    logf("SaveCrashInfo: gCrashFilePath='%s'\n", gCrashFilePath);
    // CreateFileW makes no folders, so the report's folder has to exist before the call below.
    dir::CreateForFile(gCrashFilePath);
    HANDLE h = CreateFileW(gCrashFilePathW, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        logf("SaveCrashInfo: CreateFileW failed, error %u\n", (unsigned)GetLastError());
        return;
    }
    DWORD written = 0;
    WriteFile(h, text, (DWORD)strlen(text), &written, nullptr);
    CloseHandle(h);
}

// The report is never sent: this build has no crash-report server, and
// without one (and the user's consent) nothing leaves the machine.
static void UploadCrashReport(const char* text) {
    log("UploadCrashReport()\n");
    if (str::IsEmpty(text)) {
        return;
    }
    log("UploadCrashReport: skipping because no crash-report server is configured\n");
}

// MinGW builds carry no PDB symbols and none are published, so nothing is
// downloaded; dbghelp still gives module, section and offset per frame.
static bool InitializeSymbols() {
    logf("DownloadSymbolsIfNeeded(), gSymbolsDir: '%s'\n", gSymbolsDir ? gSymbolsDir : "");
    WCHAR* symPath = gSymbolsDir ? ToWStr(gSymbolsDir) : nullptr;
    bool ok = dbghelp::Initialize(symPath, false);
    str::Free(symPath);
    if (!ok) {
        logf("InitializeDbgHelp: dbghelp::Initialize('%s'), force: 0 failed\n", gSymbolsDir ? gSymbolsDir : "");
        return false;
    }
    // A false from here is not fatal: SubmitCrashReport ignores it and goes on, and frames are
    // then given by module, section and offset.
    if (!dbghelp::HasSymbols()) {
        logf("InitializeDbgHelp(): dbghelp::HasSymbols(), symPath: '%s' force: 0 failed\n",
             gSymbolsDir ? gSymbolsDir : "");
        return false;
    }
    logf("InitializeDbgHelp(): did initialize ok, symPath: '%s'\n", gSymbolsDir ? gSymbolsDir : "");
    return true;
}

// Handed to debugreport as the crash reporter at install. captureCallstack decides whether symbols
// are set up and whether the stacks of all threads are added; the exception itself is described in
// either case.
void SubmitCrashReport(const char* condition, bool captureCallstack) {
    // Tested before the once-flag is taken, so under a debugger each report stops at DebugBreak
    // and none uses the flag up.
    if (IsDebuggerPresent()) {
        log("_uploadDebugReport skipping because IsDebuggerPresent\n");
        DebugBreak();
        return;
    }
    if (!SetOnce(&gReportWasHere)) {
        return;
    }
    // Without this permission no report file is written either, although nothing is sent.
    if (!CrashHandlerCanUseNet()) {
        log("_uploadDebugReport skipping because !CrashHandlerCanUseNet()\n");
        return;
    }
    logf("_uploadDebugReport: isCrash: %d, captureCallstack: %d, gSymbolsDir: '%s'\n", 1, (int)captureCallstack,
         gSymbolsDir ? gSymbolsDir : "");
    if (captureCallstack) {
        InitializeSymbols();
    }
    char* text = BuildCrashInfoText(condition, true, captureCallstack);
    if (!text) {
        log("_uploadDebugReport(): skipping because !BuildCrashInfoText()\n");
        return;
    }
    // Saved before the whole text goes to the log, so the file is already there if logging that
    // much should fail.
    SaveCrashInfo(text);
    UploadCrashReport(text);
    log(text);
    log("_uploadDebugReport() finished\n");
}

static void ShowCrashHandlerMessage() {
    log("ShowCrashHandlerMessage\n");
    if (!crashhandler::gShowMessageAfterCrash) {
        return;
    }
    if (!CanAccessDisk()) {
        log("ShowCrashHandlerMessage: skipping beacuse !CanAccessDisk()\n");
        return;
    }
    // the message is not translated, but reads in the UI's direction
    UINT flags = MB_ICONERROR | MB_OKCANCEL | MB_SETFOREGROUND | MB_TOPMOST | (IsCurrLangRtl() ? MB_RTLREADING : 0);
    int res = crashhandler::gShowMessageBox(
        L"We're sorry, Tessary crashed.\n\nPress 'Cancel' to see crash report.", L"Tessary crashed", flags);
    // The button that opens the report is Cancel, as the text says. Pressing Esc or closing the
    // box also returns IDCANCEL.
    if (res != IDCANCEL) {
        log("ShowCrashHandlerMessage: res != IDCANCEL\n");
        return;
    }
    if (!gCrashFilePathW) {
        log("ShowCrashHandlerMessage: !gCrashFilePath\n");
        return;
    }
    // the data folder may be given on the command line: a path the shell's
    // open cannot hold is not handed to it
    if (!IsPathInBoundsW(gCrashFilePathW, kMaxShortPathCch)) {
        log("ShowCrashHandlerMessage: the crash file's path is too long to open\n");
        return;
    }
    // the report, and the page that says what to do with it
    crashhandler::gShellOpen(gCrashFilePathW);
    crashhandler::gShellOpen(kCrashReportHelpUrl);
}

static DWORD WINAPI CrashDumpThread(void*) {
    // The thread spends the life of a healthy process here. UninstallCrashHandler wakes it with
    // gCrashed still 0, and it returns without a dump.
    WaitForSingleObject(gDumpEvent, INFINITE);
    if (!gCrashed) {
        return 0;
    }
    log("CrashDumpThread\n");
    // the dump first: it needs no network and must not wait on the report
    SetLastError(0);
    // Only the variable's presence counts, not its value. The error was cleared above so that an
    // old ERROR_ENVVAR_NOT_FOUND is not taken for this call's answer.
    DWORD envLen = GetEnvironmentVariableW(kFullDumpEnvVar, nullptr, 0);
    bool fullDump = envLen > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    dbghelp::WriteMiniDump(gCrashDumpPathW, &gMinidumpExceptionInfo, fullDump);
    _uploadDebugReport(nullptr, true, true);
    return 0;
}

// the crashing thread: hand over to CrashDumpThread, wait for it (bounded),
// tell the user, end
static void ReportCrashAndExit(EXCEPTION_POINTERS* ep) {
    // The flag and the exception data must be complete before SetEvent. The dump thread reads them
    // as soon as it wakes, and with gCrashed at 0 it would leave without a report.
    InterlockedExchange(&gCrashed, 1);
    gMinidumpExceptionInfo.ThreadId = GetCurrentThreadId();
    gMinidumpExceptionInfo.ExceptionPointers = ep;
    gMinidumpExceptionInfo.ClientPointers = FALSE;
    SetEvent(gDumpEvent);
    // The thread's handle is signalled when CrashDumpThread returns, so success means that dump
    // and report are finished. The limit keeps a hung dump from holding the process forever.
    if (WaitForSingleObject(gDumpThread, crashhandler::gDumpWaitMs) != WAIT_OBJECT_0) {
        log("CrashDumpExceptionHandler: timed out waiting for the crash dump thread\n");
    }
    ShowCrashHandlerMessage();
    // Ends the process without running destructors or exit handlers, which could crash again on
    // damaged data. The return statements after the calls to this function are there for the
    // compiler and the handler signature.
    TerminateProcess(GetCurrentProcess(), kCrashExitCode);
}

static LONG WINAPI CrashDumpExceptionHandler(EXCEPTION_POINTERS* ep) {
    // Breakpoints are passed on, so a DebugBreak takes the system's usual course and makes no
    // report.
    if (!ep || !ep->ExceptionRecord || EXCEPTION_BREAKPOINT == ep->ExceptionRecord->ExceptionCode) {
        log("CrashDumpExceptionHandler: exiting because !exceptionInfo || EXCEPTION_BREAKPOINT == "
            "exceptionInfo->ExceptionRecord->ExceptionCode\n");
        return EXCEPTION_CONTINUE_SEARCH;
    }
    log("CrashDumpExceptionHandler\n");
    if (!SetOnce(&gExceptionHandlerWasHere)) {
        log("CrashDumpExceptionHandler: wasHere set\n");
        return EXCEPTION_CONTINUE_SEARCH;
    }
    ReportCrashAndExit(ep);
    return EXCEPTION_CONTINUE_SEARCH;
}

static LONG WINAPI CrashDumpVectoredExceptionHandler(EXCEPTION_POINTERS* ep) {
    // A vectored handler sees exceptions before the frame-based handlers do, also those the
    // program goes on to handle itself. All codes but heap corruption must therefore pass through
    // untouched.
    if (!ep || !ep->ExceptionRecord || ep->ExceptionRecord->ExceptionCode != kStatusHeapCorruption) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    log("CrashDumpVectoredExceptionHandler\n");
    if (!SetOnce(&gVectoredHandlerWasHere)) {
        log("CrashDumpVectoredExceptionHandler: wasHere set\n");
        return EXCEPTION_CONTINUE_SEARCH;
    }
    ReportCrashAndExit(ep);
    return EXCEPTION_CONTINUE_SEARCH;
}

// An abort becomes an access violation, reported like any other crash. It
// is raised, not provoked: a write through a null pointer may be compiled
// into an illegal instruction.
static void CrashOnSignal(int) {
    // The C runtime puts the default action back before it calls a handler, so the handler is set
    // again first.
    signal(SIGABRT, CrashOnSignal);
    // Laid out like a real access violation: 1 stands for a write and 0 is the address, so
    // GetExceptionInfo prints "Fault writing address" with a null pointer.
    ULONG_PTR info[2] = {1, 0};
    RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 2, info);
}

static WCHAR* ToWStrOrNull(const char* s) {
    return s ? ToWStr(s) : nullptr;
}

// Our own copy, replaced by the next install and freed by uninstall, so callers neither free it
// nor hold on to it. Null before the first install.
const char* CrashHandlerSymbolsDir() {
    return gSymbolsDir;
}

// crashDumpPath and symDir are required; a null crashFilePath means no report file and a null
// settingsPath no settings section. The order counts: data first, then event and thread, the
// handlers last, since a handler that fired earlier would find no thread to do its work. Uninstall
// before installing again.
void InstallCrashHandler(const char* crashDumpPath, const char* crashFilePath, const char* symDir,
                         const char* settingsPath) {
    ReportIf(gDumpEvent || gDumpThread);
    if (!crashDumpPath) {
        log("InstallCrashHandler: skipping because !crashDumpPath\n");
        return;
    }
    if (!symDir) {
        log("InstallCrashHandler: skipping because !SetSymbolsDir()\n");
        return;
    }
    str::ReplaceWithCopy(&gSymbolsDir, symDir);
    logf("InstallCrashHandler:\n  crashDumpPath: '%s'\n  crashFilePath: '%s'\n  symDir: '%s'\n", crashDumpPath,
         crashFilePath ? crashFilePath : "", symDir);
    str::ReplaceWithCopy(&gCrashDumpPath, crashDumpPath);
    str::ReplaceWithCopy(&gCrashFilePath, crashFilePath);
    str::Free(gCrashDumpPathW);
    str::Free(gCrashFilePathW);
    gCrashDumpPathW = ToWStrOrNull(crashDumpPath);
    gCrashFilePathW = ToWStrOrNull(crashFilePath);

    // The paths are copied by now, so CrashHandlerSymbolsDir has an answer under Wine too, though
    // no thread or handler is set up there.
    if (crashhandler::IsRunningUnderWine() && !crashhandler::gInstallUnderWineForTests) {
        log("InstallCrashHandler: skipping because isWine\n");
        return;
    }
    // the crash dump thread reports through _uploadDebugReport
    debugreport::Install();
    debugreport::SetCrashReporter(SubmitCrashReport);
    delete gModulesInfo;
    gModulesInfo = new Str(kCrashInfoCapHint);
    GetModules(*gModulesInfo, false);
    delete gSystemInfo;
    gSystemInfo = new Str(kCrashInfoCapHint);
    // Must follow the copying of the paths, because the header it writes names gCrashFilePath.
    BuildSystemInfo(*gSystemInfo);
    if (!gCrashHandlerAllocator) {
        gCrashHandlerAllocator = new HeapAllocator(kCrashHeapInitialSize);
    }
    str::Free(gCrashSettingsText);
    gCrashSettingsText = ReadSettingsForReport(settingsPath);

    gDumpEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!gDumpEvent) {
        log("InstallCrashHandler: skipping because !gDumpEvent\n");
        return;
    }
    gDumpThread = CreateThread(nullptr, 0, CrashDumpThread, nullptr, 0, nullptr);
    if (!gDumpThread) {
        log("InstallCrashHandler: skipping because !gDumpThread\n");
        // An event without a thread would be of no use; with both null, IsInstalled is false and
        // UninstallCrashHandler only frees the strings.
        CloseHandle(gDumpEvent);
        gDumpEvent = nullptr;
        return;
    }
    gPrevExceptionFilter = SetUnhandledExceptionFilter(CrashDumpExceptionHandler);
    // The 1 puts this handler at the front of the vectored handlers.
    gVectoredHandler = AddVectoredExceptionHandler(1, CrashDumpVectoredExceptionHandler);
    gPrevSigAbrt = signal(SIGABRT, CrashOnSignal);
    gSigAbrtInstalled = true;
}

// The pointers are set to null as well as freed, since a later install frees or replaces whatever
// they hold.
static void FreeStrings() {
    str::FreePtr(&gCrashDumpPath);
    str::FreePtr(&gCrashFilePath);
    str::Free(gCrashDumpPathW);
    gCrashDumpPathW = nullptr;
    str::Free(gCrashFilePathW);
    gCrashFilePathW = nullptr;
    str::FreePtr(&gSymbolsDir);
    str::FreePtr(&gCrashSettingsText);
    delete gModulesInfo;
    gModulesInfo = nullptr;
    delete gSystemInfo;
    gSystemInfo = nullptr;
}

void UninstallCrashHandler() {
    // An install that stopped early, under Wine for instance, may still have copied its strings,
    // so they are freed here too.
    if (!gDumpEvent || !gDumpThread) {
        FreeStrings();
        return;
    }
    // The handlers come off first: once the thread has been told to end, a crash would find nobody
    // to write its dump.
    SetUnhandledExceptionFilter(gPrevExceptionFilter);
    gPrevExceptionFilter = nullptr;
    if (gVectoredHandler) {
        RemoveVectoredExceptionHandler(gVectoredHandler);
        gVectoredHandler = nullptr;
    }
    if (gSigAbrtInstalled) {
        signal(SIGABRT, gPrevSigAbrt);
        gSigAbrtInstalled = false;
    }
    SetEvent(gDumpEvent);
    // The thread gets time to end before its handles, the paths and the crash heap go. The wait is
    // bounded, so uninstall cannot hang here.
    WaitForSingleObject(gDumpThread, kCrashUninstallWaitMs);
    CloseHandle(gDumpThread);
    CloseHandle(gDumpEvent);
    gDumpThread = nullptr;
    gDumpEvent = nullptr;
    FreeStrings();
    delete gCrashHandlerAllocator;
    gCrashHandlerAllocator = nullptr;
}

void CrashMe() {
    // a write through a null pointer the compiler cannot see through
    volatile int* volatile p = nullptr;
    *p = 0;
    // an access violation that was somehow handled must still end here
    RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    // Reached only if both attempts above were survived. The exit code is the one
    // ReportCrashAndExit uses, so the process ends with the same code either way.
    ExitProcess(kCrashExitCode);
}
