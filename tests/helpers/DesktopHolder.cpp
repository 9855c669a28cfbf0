// Starts Wine's desktop process for a test entry and keeps it running until
// the entry's Wine is shut down.
//
// The first program that needs a window starts the desktop process itself
// and gives it 10 s to come up. On a loaded machine it can take longer, and
// that program's windows then cannot be made at all (CreateWindowEx fails
// with no error code): every test of the entry failed from the first one.
// The desktop also ends a while after its last program, so a test starting
// one program after another paid for that start, and its risk, each time.
// This program starts the desktop and waits for it as long as it takes,
// then stays attached to it.
//
// Writes "desktop ready" (or why not) to standard output, then runs until
// it is ended.
#include <windows.h>

#include <stdio.h>

namespace {

// only a guard: the entry's runner ends everything long before
constexpr DWORD kDesktopStartLimitMs = 600000;

bool StartDesktopAndWait() {
    wchar_t cmdLine[] = L"C:\\windows\\system32\\explorer.exe /desktop";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, cmdLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        printf("desktop not started: error %lu\n", GetLastError());
        return false;
    }
    // the desktop process is idle once its window is made and it waits for
    // messages; one that finds a desktop already running ends at once
    HANDLE waits[] = {pi.hProcess};
    DWORD idle = WaitForInputIdle(pi.hProcess, kDesktopStartLimitMs);
    bool ended = WaitForMultipleObjects(1, waits, FALSE, 0) == WAIT_OBJECT_0;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (idle != 0 && !ended) {
        printf("desktop not idle within %lu ms (%lu)\n", kDesktopStartLimitMs, idle);
        return false;
    }
    return true;
}

} // namespace

int main() {
    if (!StartDesktopAndWait()) {
        fflush(stdout);
        return 1;
    }
    // a message-only window attaches this thread to the desktop and proves
    // windows can be made
    HWND attached = CreateWindowExW(0, L"Static", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!attached) {
        printf("desktop not usable: no window (error %lu)\n", GetLastError());
        fflush(stdout);
        return 2;
    }
    printf("desktop ready\n");
    fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageW(&msg);
    }
    return 0;
}
