// Helper of the installer tests, in two roles:
//   install_probe run OUT.TXT EXE [ARGS...]
//     starts EXE with ARGS, waits for its message box or window, writes the
//     box's title and text and the exit code to OUT.TXT (UTF-8) and closes
//     the box or window.
//   install_probe click OUT.TXT EXE [ARGS...]
//     the same, but clicks the window's button first, as a user does, and
//     closes the window once the button was replaced (the work is done).
//   install_probe payload EXE FILE
//     stores FILE's bytes as EXE's data resource 1, the installer's payload.
//   install_probe hold DLL [READY]
//     loads DLL (a module of a fake installation) and waits to be ended,
//     as a program that uses the installation does.
#include <windows.h>

#include <stdio.h>
#include <string>

#include "../../base/ChildProcess.h"

namespace {

constexpr DWORD kWaitLimitMs = 180000;
constexpr DWORD kPollMs = 50;
// a holder ends on its own after this, should its test fail to end it,
// with its own exit code: one that another process ended says 0
constexpr DWORD kHoldLimitMs = 600000;
constexpr int kHoldEndedByItself = 7;
constexpr int kBoxTextId = 0xFFFF;

// the uninstaller's window is shown by a copy of the program it starts
constexpr const wchar_t* kInstallerWindowClass = L"TESSARY_PDF_INSTALLER_FRAME";

struct WindowSearch {
    DWORD pid;
    HWND found;
    bool anyInstallerWindow = false;
};

std::wstring ClassName(HWND hwnd);

BOOL CALLBACK FindTopWindow(HWND hwnd, LPARAM lp) {
    auto* s = (WindowSearch*)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    bool mine = s->anyInstallerWindow ? ClassName(hwnd) == kInstallerWindowClass : pid == s->pid;
    if (mine && IsWindowVisible(hwnd)) {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

std::string Utf8(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n : 0, '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), s.data(), n, nullptr, nullptr);
    }
    return s;
}

std::wstring WindowText(HWND hwnd) {
    WCHAR buf[2048] = {};
    GetWindowTextW(hwnd, buf, 2048);
    return buf;
}

std::wstring ClassName(HWND hwnd) {
    WCHAR buf[256] = {};
    GetClassNameW(hwnd, buf, 256);
    return buf;
}

// the first visible button of the window
HWND FindButton(HWND top) {
    HWND found = nullptr;
    EnumChildWindows(
        top,
        [](HWND hwnd, LPARAM lp) -> BOOL {
            if (_wcsicmp(ClassName(hwnd).c_str(), L"Button") == 0 && IsWindowVisible(hwnd)) {
                *(HWND*)lp = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        (LPARAM)&found);
    return found;
}

// clicks the window's button and waits until another button took its place,
// or the button says something else (or the process ended); what the
// buttons said, and the process's exit code when it ended
std::string ClickThrough(HWND top, HANDLE process) {
    HWND button = nullptr;
    for (DWORD start = GetTickCount(); !button && GetTickCount() - start < kWaitLimitMs;) {
        button = FindButton(top);
        Sleep(kPollMs);
    }
    if (!button) {
        return "clicked=(no button)\n";
    }
    std::wstring before = WindowText(button);
    PostMessageW(button, BM_CLICK, 0, 0);
    std::wstring after;
    std::string ended;
    for (DWORD start = GetTickCount(); GetTickCount() - start < kWaitLimitMs;) {
        if (WaitForSingleObject(process, kPollMs) == WAIT_OBJECT_0) {
            // how it ended tells a crash from an exit
            DWORD code = 0;
            GetExitCodeProcess(process, &code);
            char buf[32];
            snprintf(buf, sizeof(buf), "0x%lx", code);
            ended = buf;
            break;
        }
        // a button is made with no text and labelled after: one seen
        // between the two is not yet the one that took the old one's place
        HWND now = FindButton(top);
        std::wstring text = now ? WindowText(now) : L"";
        if (now && !text.empty() && (now != button || text != before)) {
            after = text;
            break;
        }
    }
    return "clicked=" + Utf8(before) + "\nthen=" + Utf8(after) + "\nended=" + ended + "\n";
}

std::wstring Quote(const wchar_t* s) {
    return L"\"" + std::wstring(s) + L"\"";
}

int Run(int argc, wchar_t** argv, bool click) {
    std::wstring args;
    for (int i = 4; i < argc; i++) {
        args += (i > 4 ? L" " : L"") + Quote(argv[i]);
    }
    ChildProcess child;
    if (!child.Start(argv[3], args)) {
        fprintf(stderr, "install_probe: cannot start the program (%lu)\n", GetLastError());
        return 2;
    }
    const PROCESS_INFORMATION& pi = child.pi;
    WindowSearch search = {pi.dwProcessId, nullptr, click};
    // Timed on the clock: with click, the program may end at once (the
    // uninstaller hands its window to a copy it starts), and a count of
    // rounds then ran out in a moment, before the copy's window showed.
    for (DWORD start = GetTickCount(); !search.found && GetTickCount() - start < kWaitLimitMs;) {
        if (WaitForSingleObject(pi.hProcess, kPollMs) == WAIT_OBJECT_0) {
            if (!click) {
                break;
            }
            Sleep(kPollMs);
        }
        EnumWindows(FindTopWindow, (LPARAM)&search);
    }
    std::string out;
    std::string clickInfo;
    if (search.found) {
        std::wstring cls = ClassName(search.found);
        out += "class=" + Utf8(cls) + "\n";
        out += "title=" + Utf8(WindowText(search.found)) + "\n";
        if (cls == L"#32770") {
            out += "text=" + Utf8(WindowText(GetDlgItem(search.found, kBoxTextId))) + "\n";
            PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        } else {
            out += "text=\n";
            if (click) {
                // before the text, which runs to the end of the result
                DWORD pid = 0;
                GetWindowThreadProcessId(search.found, &pid);
                HANDLE owner = OpenProcess(SYNCHRONIZE, FALSE, pid);
                clickInfo = ClickThrough(search.found, owner ? owner : pi.hProcess);
                if (owner) {
                    PostMessageW(search.found, WM_CLOSE, 0, 0);
                    WaitForSingleObject(owner, kWaitLimitMs);
                    CloseHandle(owner);
                }
            }
            PostMessageW(search.found, WM_CLOSE, 0, 0);
        }
    } else {
        out += "class=\ntitle=\ntext=(no window)\n";
    }
    // still running after the wait: it is ended (a hung box fails the case)
    DWORD code = 259;
    child.WaitForExit(kWaitLimitMs, &code);
    child.End();
    out = "exit=" + std::to_string(code) + "\n" + clickInfo + out;
    FILE* f = _wfopen(argv[2], L"wb");
    if (!f) {
        return 2;
    }
    fwrite(out.data(), 1, out.size(), f);
    fclose(f);
    return 0;
}

// READY, when given, is created once the module is loaded: the driver waits
// for it instead of guessing how long a start takes on a busy machine.
int Hold(const wchar_t* dll, const wchar_t* ready) {
    if (!LoadLibraryW(dll)) {
        fprintf(stderr, "install_probe: cannot load the module (%lu)\n", GetLastError());
        return 2;
    }
    if (ready) {
        HANDLE f = CreateFileW(ready, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) {
            return 2;
        }
        CloseHandle(f);
    }
    Sleep(kHoldLimitMs);
    return kHoldEndedByItself;
}

int AddPayload(const wchar_t* exe, const wchar_t* file) {
    HANDLE f = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        return 2;
    }
    std::string data(GetFileSize(f, nullptr), '\0');
    DWORD n = 0;
    bool ok = ReadFile(f, data.data(), (DWORD)data.size(), &n, nullptr) && n == data.size();
    CloseHandle(f);
    HANDLE upd = ok ? BeginUpdateResourceW(exe, FALSE) : nullptr;
    if (!upd) {
        return 2;
    }
    ok = UpdateResourceW(upd, RT_RCDATA, MAKEINTRESOURCEW(1), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                         data.data(), (DWORD)data.size());
    return EndUpdateResourceW(upd, !ok) && ok ? 0 : 2;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 4 && (wcscmp(argv[1], L"run") == 0 || wcscmp(argv[1], L"click") == 0)) {
        return Run(argc, argv, wcscmp(argv[1], L"click") == 0);
    }
    if (argc == 4 && wcscmp(argv[1], L"payload") == 0) {
        return AddPayload(argv[2], argv[3]);
    }
    if ((argc == 3 || argc == 4) && wcscmp(argv[1], L"hold") == 0) {
        return Hold(argv[2], argc == 4 ? argv[3] : nullptr);
    }
    fprintf(stderr, "usage: install_probe run OUT.TXT EXE [ARGS...] | payload EXE FILE | hold DLL [READY]\n");
    return 2;
}
