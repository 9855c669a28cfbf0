// A program a test starts. It is always ended when the test lets go of it,
// however the test went (killed and waited for, so that no window, marker
// or file of it outlives the test and trips the next one). Header only:
// the standalone probes of the installer and setup tests use it too.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>

// Wine's process start fails now and then with ERROR_INTERNAL_ERROR on a
// busy machine; another try a moment later works.
constexpr int kChildStartTries = 5;
constexpr DWORD kChildStartRetryMs = 200;
// how long a killed program may take to be gone
constexpr DWORD kChildEndWaitMs = 10000;

class ChildProcess {
  public:
    PROCESS_INFORMATION pi{};

    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        End();
    }

    // exe with the command line args (after the quoted exe), in workDir
    // (or the test's own folder); false when it did not start
    bool Start(const std::wstring& exe, const std::wstring& args, const wchar_t* workDir = nullptr) {
        End();
        std::wstring cmd = L"\"" + exe + L"\" " + args;
        for (int i = 0; i < kChildStartTries; i++) {
            STARTUPINFOW si{};
            si.cb = sizeof(si);
            std::wstring buf = cmd; // CreateProcessW may write into it
            if (CreateProcessW(exe.c_str(), buf.data(), nullptr, nullptr, FALSE, 0, nullptr, workDir, &si, &pi)) {
                return true;
            }
            pi = {};
            if (GetLastError() != ERROR_INTERNAL_ERROR) {
                return false;
            }
            Sleep(kChildStartRetryMs * (i + 1));
        }
        return false;
    }

    bool Started() const {
        return pi.hProcess != nullptr;
    }
    bool IsRunning() const {
        return Started() && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT;
    }

    // Waits up to ms for the program to end; its exit code in *code. The
    // test thread's windows are served meanwhile: a program that sends to
    // every top-level window (a DDE client looking for its server) would
    // otherwise wait for this thread while this thread waits for it.
    bool WaitForExit(DWORD ms, DWORD* code = nullptr) {
        if (!Started()) {
            return false;
        }
        DWORD start = GetTickCount();
        for (;;) {
            DWORD waited = GetTickCount() - start;
            DWORD left = waited >= ms ? 0 : ms - waited;
            DWORD res = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, left, QS_ALLINPUT);
            if (res == WAIT_OBJECT_0) {
                break;
            }
            if (res != WAIT_OBJECT_0 + 1) {
                return false;
            }
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        DWORD exitCode = 0;
        if (!GetExitCodeProcess(pi.hProcess, &exitCode)) {
            return false;
        }
        if (code) {
            *code = exitCode;
        }
        return true;
    }

    // kills the program when it still runs, waits until it is gone and lets
    // go of it
    void End() {
        if (!Started()) {
            return;
        }
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(pi.hProcess, 99);
            WaitForSingleObject(pi.hProcess, kChildEndWaitMs);
        }
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        pi = {};
    }
};

// Starts exe with the command line args (after the quoted exe) in workDir
// (or the test's own folder), its standard output and error written to the
// file outPath; false when it did not start. The caller ends it with
// WaitForOutputProgram.
inline bool StartWithOutputToFile(const std::wstring& exe, const std::wstring& args, const std::wstring& outPath,
                                  const wchar_t* workDir, PROCESS_INFORMATION* pi) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE file = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = file;
    *pi = {};
    std::wstring cmd = L"\"" + exe + L"\" " + args;
    bool started = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, workDir, &si, pi);
    CloseHandle(file);
    return started;
}

// Waits up to ms for a program StartWithOutputToFile started (ended when it
// still runs) and lets go of it; its exit code.
inline DWORD WaitForOutputProgram(PROCESS_INFORMATION* pi, DWORD ms) {
    if (WaitForSingleObject(pi->hProcess, ms) != WAIT_OBJECT_0) {
        TerminateProcess(pi->hProcess, 1);
        WaitForSingleObject(pi->hProcess, ms);
    }
    DWORD code = (DWORD)-1;
    GetExitCodeProcess(pi->hProcess, &code);
    CloseHandle(pi->hProcess);
    CloseHandle(pi->hThread);
    *pi = {};
    return code;
}

// Runs exe with the command line args (after the quoted exe) in workDir (or
// the test's own folder) to its end, its standard output and error written
// to the file outPath; ended when still running after ms. Its exit code, or
// (DWORD)-1 when it did not start.
inline DWORD RunWithOutputToFile(const std::wstring& exe, const std::wstring& args, const std::wstring& outPath,
                                 DWORD ms, const wchar_t* workDir = nullptr) {
    PROCESS_INFORMATION pi{};
    if (!StartWithOutputToFile(exe, args, outPath, workDir, &pi)) {
        return (DWORD)-1;
    }
    return WaitForOutputProgram(&pi, ms);
}

// the Windows path of the viewer the build made (TESSARY_EXE from ctest),
// or "" when not set
inline std::wstring ViewerExePath() {
    const char* p = getenv("TESSARY_EXE");
    if (!p || !*p) {
        return {};
    }
    std::string s = p;
    if (s[0] == '/') {
        s = "Z:" + s;
    }
    for (char& c : s) {
        if (c == '/') {
            c = '\\';
        }
    }
    return std::wstring(s.begin(), s.end());
}
