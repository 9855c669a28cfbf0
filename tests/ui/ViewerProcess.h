// A real Tessary.exe started for a test: its own data folder, its frame
// found once a page was painted, its log and settings file read back.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>

#include "../base/ChildProcess.h"
#include "../base/SharedFileText.h"
#include "../base/TempFolder.h"
#include "UiTestUtil.h"
#include "core/SettingsFile.h"
#include "base/Geometry.h"
#include "base/StrConv.h"
#include "ui/canvas/Canvas.h"
#include "ui/frame/Frame.h"

// the log file a run started with -log wrote in the data folder dir
inline std::string ReadViewerLog(const std::wstring& dir) {
    return ReadSharedFile(dir + L"\\tessary-log.txt");
}

struct ViewerProcess {
    // a data folder of its own: no settings or session of another run
    // (declared before the process: the process ends before it goes)
    TempFolder dataDir;
    ChildProcess process;
    bool started = false;
    const PROCESS_INFORMATION& pi = process.pi;

    // doc: none when empty (the home page shows)
    // sharedDataDir: the data folder of another instance to run beside
    // extraArgs: options put before the document
    explicit ViewerProcess(const std::string& doc, const std::wstring& sharedDataDir = {},
                           const std::wstring& extraArgs = {}) {
        std::wstring exe = ViewerExePath();
        const std::wstring& dir = sharedDataDir.empty() ? dataDir.dir : sharedDataDir;
        std::wstring args = L"-appdata \"" + dir + L"\" " + extraArgs;
        if (!doc.empty()) {
            args += L" \"" + std::wstring(doc.begin(), doc.end()) + L"\"";
        }
        started = !exe.empty() && process.Start(exe, args);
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
        return ReadViewerLog(dataDir.dir);
    }
    bool WaitForExit(DWORD* exitCode) {
        return process.WaitForExit(kUiWaitMs, exitCode);
    }
};

// a file of exactly these bytes, made anew
inline bool WriteWholeFile(const std::wstring& path, const std::string& data) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    bool ok = WriteFile(f, data.data(), (DWORD)data.size(), &written, nullptr) && written == data.size();
    CloseHandle(f);
    return ok;
}

// a settings file of the given text in the data folder dir
inline bool WriteSettingsFile(const std::wstring& dir, const std::string& text) {
    return WriteWholeFile(dir + L"\\" + ToWStrTemp(kSettingsFileName), text);
}

// a rectangle as a settings value ("x y dx dy")
inline std::string SettingsRectText(const Rect& r) {
    return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.dx) + " " + std::to_string(r.dy);
}

// a place inside the work area, away from its corner
inline Rect PlaceInWorkArea(int dx, int dy) {
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return Rect(work.left + 40, work.top + 30, dx, dy);
}


// the settings file the viewer wrote in the data folder dir ("" when none)
inline std::string ReadSettingsFile(const std::wstring& dir) {
    return ReadSharedFile(dir + L"\\" + ToWStrTemp(kSettingsFileName));
}

// the first child window of a frame of any process that pred accepts, or null
inline HWND FindChildWindow(HWND frame, bool (*pred)(HWND)) {
    struct Search {
        bool (*pred)(HWND);
        HWND found;
    } search{pred, nullptr};
    EnumChildWindows(
        frame,
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto s = (Search*)lp;
            if (s->pred(hwnd)) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        (LPARAM)&search);
    return search.found;
}

inline bool HasWindowClass(HWND hwnd, const wchar_t* cls) {
    wchar_t name[32] = {};
    GetClassNameW(hwnd, name, 32);
    return _wcsicmp(name, cls) == 0;
}

// the toolbar's page box of a frame of any process: the right-aligned edit
inline HWND FindPageBox(HWND frame) {
    return FindChildWindow(frame, [](HWND hwnd) {
        return HasWindowClass(hwnd, L"Edit") && (GetWindowLongW(hwnd, GWL_STYLE) & ES_RIGHT) != 0;
    });
}

// the shown outline tree of a frame of any process
inline HWND FindTocTree(HWND frame) {
    return FindChildWindow(frame,
                           [](HWND hwnd) { return HasWindowClass(hwnd, L"SysTreeView32") && IsWindowVisible(hwnd) != 0; });
}

// the text of a window of any process (WM_GETTEXT crosses processes)
inline std::string WindowTextOf(HWND hwnd) {
    wchar_t text[256] = {};
    SendMessageTimeoutW(hwnd, WM_GETTEXT, 256, (LPARAM)text, SMTO_BLOCK, kUiWaitMs, nullptr);
    std::string res;
    for (wchar_t* c = text; *c; c++) {
        res += (char)*c;
    }
    return res;
}
