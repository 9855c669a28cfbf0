// Crashes on purpose with the crash handler installed, for the crash tests.
// crash_child <how> <folder> [option]: how is write, abort or heap; the
// dump, the report and the settings copy go to (and come from) folder. The
// option deny-net takes the network permission away; message shows the
// user's message after the crash, message-rtl shows it with a right-to-left
// language chosen. With a message, the box's flags and what the handler
// opens afterwards are written to after-crash.txt in folder (the system's
// box is still shown; nothing is opened).
#include <stdlib.h>
#include <windows.h>
#include <shellapi.h>
#include <string.h>

#include "base/BaseUtil.h"
#include "base/DynamicFunctions.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "app/crash/CrashHandler.h"

static WCHAR* gAfterCrashPath = nullptr;

static void AppendAfterCrash(const WCHAR* line) {
    HANDLE h = CreateFileW(gAfterCrashPath, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return;
    }
    char buf[1024];
    int n = WideCharToMultiByte(CP_UTF8, 0, line, -1, buf, sizeof(buf) - 1, nullptr, nullptr);
    if (n > 0) {
        buf[n - 1] = '\n';
        DWORD written = 0;
        WriteFile(h, buf, (DWORD)n, &written, nullptr);
    }
    CloseHandle(h);
}

static int RecordMessageBox(const WCHAR* text, const WCHAR* caption, UINT flags) {
    WCHAR line[64];
    wsprintfW(line, L"box %08x", flags);
    AppendAfterCrash(line);
    return MessageBoxW(nullptr, text, caption, flags);
}

static void RecordShellOpen(const WCHAR* what) {
    WCHAR line[600];
    wsprintfW(line, L"open %.500s", what);
    AppendAfterCrash(line);
}

int main() {
    int argc = 0;
    WCHAR** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3) {
        return 3;
    }
    SetErrorMode(SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS);
    LoadDynamicFunctions();
    InitializePoliciesFromFile(false, nullptr);
    const WCHAR* option = argc > 3 ? argv[3] : L"";
    if (wcscmp(option, L"deny-net") == 0) {
        RestrictPolicies(Perm::InternetAccess);
    }
    log("crash child: before the crash\n");
    char* dir = ToUtf8(argv[2]);
    char* dump = path::Join(dir, kCrashDumpFileName);
    char* text = path::Join(dir, kCrashTextFileName);
    char* settings = path::Join(dir, "settings.txt");
    // the handler is installed under Wine only for this test program
    crashhandler::gInstallUnderWineForTests = true;
    bool rtl = wcscmp(option, L"message-rtl") == 0;
    crashhandler::gShowMessageAfterCrash = rtl || wcscmp(option, L"message") == 0;
    if (crashhandler::gShowMessageAfterCrash) {
        gAfterCrashPath = ToWStr(path::Join(dir, "after-crash.txt"));
        crashhandler::gShowMessageBox = RecordMessageBox;
        crashhandler::gShellOpen = RecordShellOpen;
    }
    if (rtl) {
        SetCurrentLangByCode("ar");
    }
    // three children report side by side under Wine: on a loaded machine a
    // report took longer than a user's crash waits for it (the test bounds
    // each child at 240 s)
    crashhandler::gDumpWaitMs = 200 * 1000;
    InstallCrashHandler(dump, text, dir, settings);
    if (!crashhandler::IsInstalled()) {
        return 4;
    }
    if (wcscmp(argv[1], L"write") == 0) {
        // Wine leaves page zero writable, so the write goes to reserved
        // memory with no access instead of to a null pointer
        void* reserved = VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_NOACCESS);
        int* volatile p = (int*)reserved;
        *p = 42;
    } else if (wcscmp(argv[1], L"abort") == 0) {
        abort();
    } else if (wcscmp(argv[1], L"heap") == 0) {
        RaiseException(kStatusHeapCorruption, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    }
    return 5;
}
