// What the benchmarks that drive the real viewer from another process share:
// the names it gives its windows, finding them, and starting it quietly.
#pragma once

#include <windows.h>

#include <string.h>

// what the viewer names its frame and canvas, and sets once a page is on screen
constexpr const wchar_t* kViewerFrameClass = L"TESSARY_FRAME";
constexpr const wchar_t* kViewerCanvasClass = L"TESSARY_CANVAS";
constexpr const wchar_t* kViewerPaintedProp = L"TessaryPagePainted";

// The first visible window of class `cls` owned by process `pid`: a
// top-level one, or a descendant of `parent`. Null while there is none.
inline HWND FindProcessWindow(DWORD pid, const wchar_t* cls, HWND parent = nullptr) {
    struct Find {
        DWORD pid;
        const wchar_t* cls;
        HWND hwnd;
    } find{pid, cls, nullptr};
    WNDENUMPROC match = [](HWND hwnd, LPARAM lp) -> BOOL {
        auto* f = (Find*)lp;
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        if (owner == f->pid && wcscmp(name, f->cls) == 0 && IsWindowVisible(hwnd)) {
            f->hwnd = hwnd;
            return FALSE;
        }
        return TRUE;
    };
    if (parent) {
        EnumChildWindows(parent, match, (LPARAM)&find);
    } else {
        EnumWindows(match, (LPARAM)&find);
    }
    return find.hwnd;
}

// Output goes nowhere, as for a program started from the shell: the
// viewer's log written through Wine's console would cost time of its own.
// Pass TRUE for inheriting handles to CreateProcess with it.
inline STARTUPINFOW QuietStartup() {
    static HANDLE nul = INVALID_HANDLE_VALUE;
    if (nul == INVALID_HANDLE_VALUE) {
        SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
        nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    }
    STARTUPINFOW si = {sizeof(si)};
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul;
    return si;
}
