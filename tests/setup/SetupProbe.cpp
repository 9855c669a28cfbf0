// Runs the setup program, waits for its final box, writes the box's icon,
// title and text with the program's exit code to a UTF-8 file and presses OK.
// With --hold PATH it keeps PATH open without write sharing meanwhile, as a
// running viewer does with its executable. With --volatile KEY it makes the
// key volatile first, so that the setup program cannot write below it.
//
// Usage: setup_probe SETUP.EXE OUT.TXT [--hold PATH] [--volatile HKCU-SUBKEY]
#include <windows.h>

#include <stdio.h>
#include <string>

#include "../base/ChildProcess.h"

namespace {

// The setup program answers in seconds; far beyond that it hangs.
constexpr DWORD kWaitLimitMs = 180000;
constexpr DWORD kPollMs = 50;
// The message text's control in the system's message box.
constexpr int kBoxTextId = 0xFFFF;

struct BoxSearch {
    DWORD pid;
    HWND box;
};

BOOL CALLBACK FindBox(HWND hwnd, LPARAM lp) {
    auto* s = (BoxSearch*)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    WCHAR cls[32] = {};
    GetClassNameW(hwnd, cls, 32);
    if (pid == s->pid && IsWindowVisible(hwnd) && wcscmp(cls, L"#32770") == 0) {
        s->box = hwnd;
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
    int n = GetWindowTextLengthW(hwnd);
    std::wstring s(n + 1, L'\0');
    n = GetWindowTextW(hwnd, s.data(), n + 1);
    s.resize(n > 0 ? n : 0);
    return s;
}

BOOL CALLBACK FindIconControl(HWND hwnd, LPARAM lp) {
    if ((GetWindowLongW(hwnd, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        *(HWND*)lp = hwnd;
        return FALSE;
    }
    return TRUE;
}

// The box's icon by its colour as shown on the screen: the system's error
// icon is red, the warning icon yellow and the information icon blue. Empty
// while the box has not painted it yet.
std::string IconKind(HWND box) {
    HWND icon = nullptr;
    EnumChildWindows(box, FindIconControl, (LPARAM)&icon);
    RECT rc;
    if (!icon || !GetWindowRect(icon, &rc) || rc.right <= rc.left || rc.bottom <= rc.top) {
        return "none";
    }
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    BITMAPINFO bmi = {};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY);
    GdiFlush();
    int red = 0, yellow = 0, blue = 0;
    for (int i = 0; i < w * h; i++) {
        DWORD px = ((DWORD*)bits)[i];
        int r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
        red += r > 160 && g < 90 && b < 90;
        yellow += r > 180 && g > 150 && b < 90;
        blue += b > 150 && r < 110;
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    if (red > yellow && red > blue) {
        return "error";
    }
    if (yellow > red && yellow > blue) {
        return "warning";
    }
    if (blue > red && blue > yellow) {
        return "information";
    }
    return {};
}

// Replaces the key under HKEY_CURRENT_USER by an empty volatile one: the
// system refuses to create a lasting key below it, so writes below it fail.
bool MakeVolatileKey(const wchar_t* subKey) {
    RegDeleteTreeW(HKEY_CURRENT_USER, subKey);
    RegDeleteKeyW(HKEY_CURRENT_USER, subKey);
    HKEY key = nullptr;
    LSTATUS res = RegCreateKeyExW(HKEY_CURRENT_USER, subKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE, nullptr,
                                  &key, nullptr);
    if (res != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    bool usageOk = argc >= 3 && argc % 2 == 1;
    HANDLE held = INVALID_HANDLE_VALUE;
    for (int i = 3; usageOk && i + 1 < argc; i += 2) {
        if (wcscmp(argv[i], L"--hold") == 0) {
            held = CreateFileW(argv[i + 1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            if (held == INVALID_HANDLE_VALUE) {
                fprintf(stderr, "setup_probe: cannot hold the file open (%lu)\n", GetLastError());
                return 2;
            }
        } else if (wcscmp(argv[i], L"--volatile") == 0) {
            if (!MakeVolatileKey(argv[i + 1])) {
                fprintf(stderr, "setup_probe: cannot make the volatile key\n");
                return 2;
            }
        } else {
            usageOk = false;
        }
    }
    if (!usageOk) {
        fprintf(stderr, "usage: setup_probe SETUP.EXE OUT.TXT [--hold PATH] [--volatile HKCU-SUBKEY]\n");
        return 2;
    }
    // Started in C:\ (inside the prefix) so that anything written relative to
    // the current drive's root stays in the prefix where the test looks.
    ChildProcess setup;
    if (!setup.Start(argv[1], L"", L"C:\\")) {
        fprintf(stderr, "setup_probe: cannot start the setup program (%lu)\n", GetLastError());
        return 2;
    }
    const PROCESS_INFORMATION& pi = setup.pi;
    BoxSearch search = {pi.dwProcessId, nullptr};
    for (DWORD waited = 0; !search.box && waited < kWaitLimitMs; waited += kPollMs) {
        if (WaitForSingleObject(pi.hProcess, kPollMs) == WAIT_OBJECT_0) {
            break;
        }
        EnumWindows(FindBox, (LPARAM)&search);
    }
    std::string out;
    if (search.box) {
        std::string icon;
        for (DWORD waited = 0; icon.empty() && waited < kWaitLimitMs; waited += kPollMs) {
            icon = IconKind(search.box);
            if (icon.empty()) {
                Sleep(kPollMs);
            }
        }
        out += "icon=" + icon + "\n";
        out += "title=" + Utf8(WindowText(search.box)) + "\n";
        out += "text=" + Utf8(WindowText(GetDlgItem(search.box, kBoxTextId))) + "\n";
        PostMessageW(search.box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    } else {
        out += "title=\ntext=(no box)\n";
    }
    // still running after the wait: it is ended (a hung box fails the case)
    DWORD code = 259;
    setup.WaitForExit(kWaitLimitMs, &code);
    setup.End();
    out = "exit=" + std::to_string(code) + "\n" + out;
    if (held != INVALID_HANDLE_VALUE) {
        CloseHandle(held);
    }
    FILE* f = _wfopen(argv[2], L"wb");
    if (!f) {
        fprintf(stderr, "setup_probe: cannot write the result\n");
        return 2;
    }
    fwrite(out.data(), 1, out.size(), f);
    fclose(f);
    return 0;
}
