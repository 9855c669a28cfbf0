// The real Tessary.exe as a child process of a test, with a data folder
// of its own, and the settings file it reads.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>

#include "../base/TempFolder.h"
#include "UiTestUtil.h"
#include "app/startup/SettingsFile.h"
#include "base/StrConv.h"
#include "ui/canvas/Canvas.h"
#include "ui/frame/Frame.h"

// the Windows path of the viewer the build made (TESSARY_EXE from ctest)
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

struct ViewerProcess {
    PROCESS_INFORMATION pi = {};
    bool started = false;
    // a data folder of its own: no settings or session of another run
    TempFolder dataDir;

    // sharedDataDir: the data folder of another instance to run beside
    // extraArgs: options put before the document
    explicit ViewerProcess(const std::string& doc, const std::wstring& sharedDataDir = {},
                           const std::wstring& extraArgs = {}) {
        std::wstring exe = ViewerExePath();
        const std::wstring& dir = sharedDataDir.empty() ? dataDir.dir : sharedDataDir;
        std::wstring cmd = L"\"" + exe + L"\" -appdata \"" + dir + L"\" " + extraArgs + L" \"" +
                           std::wstring(doc.begin(), doc.end()) + L"\"";
        STARTUPINFOW si = {sizeof(si)};
        started = !exe.empty() && CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                                 nullptr, &si, &pi);
    }
    ~ViewerProcess() {
        if (started && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(pi.hProcess, 1);
        }
        if (started) {
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
    // the frame once its canvas painted a page
    HWND WaitForPaintedFrame() {
        HWND frame = nullptr;
        PumpUntil([&] {
            frame = FindProcessWindow(pi.dwProcessId, kFrameClassName);
            return frame && GetPropW(frame, kPagePaintedProp) != nullptr;
        });
        return frame && GetPropW(frame, kPagePaintedProp) ? frame : nullptr;
    }
    // the log file of a run started with -log
    std::string ReadLog() {
        HANDLE f = CreateFileW((dataDir.dir + L"\\tessary-log.txt").c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) {
            return {};
        }
        char buf[65536];
        DWORD n = 0;
        ReadFile(f, buf, sizeof(buf), &n, nullptr);
        CloseHandle(f);
        return std::string(buf, n);
    }
    bool WaitForExit(DWORD* exitCode) {
        if (WaitForSingleObject(pi.hProcess, kUiWaitMs) != WAIT_OBJECT_0) {
            return false;
        }
        return GetExitCodeProcess(pi.hProcess, exitCode) != 0;
    }
};

// a settings file of the given text in the data folder dir
inline bool WriteSettingsFile(const std::wstring& dir, const std::string& text) {
    std::wstring path = dir + L"\\" + ToWStrTemp(kSettingsFileName);
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    bool ok = WriteFile(f, text.data(), (DWORD)text.size(), &written, nullptr) && written == text.size();
    CloseHandle(f);
    return ok;
}

