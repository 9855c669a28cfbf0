// Helper of the installer tests, in two roles:
//   install_probe run OUT.TXT EXE [ARGS...]
//     starts EXE with ARGS, waits for its message box or window, writes the
//     box's title and text and the exit code to OUT.TXT (UTF-8) and closes
//     the box or window.
//   install_probe click OUT.TXT EXE [ARGS...]
//     the same, but clicks the window's button first, as a user does, and
//     closes the window once the button was replaced (the work is done).
//   install_probe drive OUT.TXT ACTIONS EXE [ARGS...]
//     starts EXE with ARGS, waits for the installer's or uninstaller's
//     window and acts on it as a user does, one action after the other
//     (ACTIONS is a ';'-separated list), writing what it saw to OUT.TXT:
//       press=TEXT  clicks the visible button or check box labelled TEXT
//       post=TEXT   clicks the button labelled TEXT without waiting for its
//                   work (one that opens a dialog of its own)
//       dialog=NAME waits for a dialog of the window's program (the folder
//                   picker), and for the item NAME selected in its tree,
//                   writes its title and presses its OK button
//       wait=TEXT   waits until a visible button labelled TEXT shows
//       settext=T   puts T into the folder edit box
//       escape      presses Escape in the control that has the focus
//       read        writes the client size and every visible control
//                   ("ctrl=class|text|left,top,right,bottom|enabled|checked")
//       shot=FILE   waits until the window's pixels settle (the title's
//                   animation) and saves its client area as a 24-bit BMP
//       shotcolour=RRGGBB,FILE
//                   the same once pixels of that colour show
//       gone        waits until the window is gone
//       found=CLASS waits for a visible top-level window of that class (the
//                   program the installer starts), writes its title and
//                   closes it
//       image       writes the executable of the window's process (the
//                   uninstaller's temporary copy)
//       logged=FILE|TEXT
//                   waits until FILE holds TEXT (a line the program logs)
//     then closes the window if it is still there and writes the exit code.
//   install_probe payload EXE FILE
//     stores FILE's bytes as EXE's data resource 1, the installer's payload.
//   install_probe hold DLL [READY]
//     loads DLL (a module of a fake installation) and waits to be ended,
//     as a program that uses the installation does.
#include <windows.h>

#include <commctrl.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "../../ScreenCapture.h"
#include "../../base/ChildProcess.h"
#include "../../base/SharedFileText.h"

namespace {

constexpr DWORD kWaitLimitMs = 180000;
constexpr DWORD kPollMs = 50;
// a holder ends on its own after this, should its test fail to end it,
// with its own exit code: one that another process ended says 0
constexpr DWORD kHoldLimitMs = 600000;
constexpr int kHoldEndedByItself = 7;
constexpr int kBoxTextId = 0xFFFF;

template <typename T, size_t N>
constexpr size_t dimof(T (&)[N]) {
    return N;
}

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

// WM_GETTEXT, which reaches the controls of another process (GetWindowText
// answers with their caption only)
std::wstring WindowText(HWND hwnd) {
    WCHAR buf[2048] = {};
    DWORD_PTR res = 0;
    SendMessageTimeoutW(hwnd, WM_GETTEXT, dimof(buf), (LPARAM)buf, SMTO_ABORTIFHUNG, 10000, &res);
    buf[dimof(buf) - 1] = 0;
    return buf;
}

// A top-level window's title. A window may show before its title is set,
// and a program busy on a loaded machine may not answer WM_GETTEXT in
// time: read again until the title is there or the window is gone.
std::wstring TitleOnceSet(HWND hwnd) {
    std::wstring title = WindowText(hwnd);
    for (DWORD start = GetTickCount(); title.empty() && IsWindow(hwnd) && GetTickCount() - start < kWaitLimitMs;) {
        Sleep(kPollMs);
        title = WindowText(hwnd);
    }
    return title;
}

std::wstring ClassName(HWND hwnd) {
    WCHAR buf[256] = {};
    GetClassNameW(hwnd, buf, 256);
    return buf;
}

// A message box's text, or a task dialog's: the texts of its visible
// static and link controls (a link's with its markup), one a line.
std::wstring BoxText(HWND box) {
    if (HWND text = GetDlgItem(box, kBoxTextId)) {
        return WindowText(text);
    }
    std::wstring res;
    EnumChildWindows(
        box,
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* texts = (std::wstring*)lp;
            std::wstring cls = ClassName(hwnd);
            bool shown = _wcsicmp(cls.c_str(), L"Static") == 0 || _wcsicmp(cls.c_str(), L"SysLink") == 0;
            if (shown && IsWindowVisible(hwnd)) {
                std::wstring t = WindowText(hwnd);
                if (!t.empty()) {
                    *texts += (texts->empty() ? L"" : L"\n") + t;
                }
            }
            return TRUE;
        },
        (LPARAM)&res);
    return res;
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

// the program's arguments, from argv[first] on, quoted
std::wstring ArgsFrom(int argc, wchar_t** argv, int first) {
    std::wstring args;
    for (int i = first; i < argc; i++) {
        args += (i > first ? L" " : L"") + Quote(argv[i]);
    }
    return args;
}

// closes the window and waits for the process that shows it to end
void CloseAndWait(HWND top) {
    DWORD pid = 0;
    GetWindowThreadProcessId(top, &pid);
    HANDLE owner = OpenProcess(SYNCHRONIZE, FALSE, pid);
    PostMessageW(top, WM_CLOSE, 0, 0);
    if (owner) {
        WaitForSingleObject(owner, kWaitLimitMs);
        CloseHandle(owner);
    }
}

// Waits for the program to end (still running after the wait: it is ended,
// a hung window fails the case) and writes its exit code, then the result,
// to outPath.
int WriteResult(ChildProcess& child, const wchar_t* outPath, const std::string& result) {
    DWORD code = 259;
    child.WaitForExit(kWaitLimitMs, &code);
    child.End();
    std::string out = "exit=" + std::to_string(code) + "\n" + result;
    FILE* f = _wfopen(outPath, L"wb");
    if (!f) {
        return 2;
    }
    fwrite(out.data(), 1, out.size(), f);
    fclose(f);
    return 0;
}

int Run(int argc, wchar_t** argv, bool click) {
    ChildProcess child;
    if (!child.Start(argv[3], ArgsFrom(argc, argv, 4))) {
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
        out += "title=" + Utf8(TitleOnceSet(search.found)) + "\n";
        if (cls == L"#32770") {
            out += "text=" + Utf8(BoxText(search.found)) + "\n";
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
    return WriteResult(child, argv[2], clickInfo + out);
}

// --- drive: acting on the installer's window as a user does

// the visible children of the window, in Z order
std::vector<HWND> VisibleChildren(HWND top) {
    std::vector<HWND> res;
    EnumChildWindows(
        top,
        [](HWND hwnd, LPARAM lp) -> BOOL {
            if (IsWindowVisible(hwnd)) {
                ((std::vector<HWND>*)lp)->push_back(hwnd);
            }
            return TRUE;
        },
        (LPARAM)&res);
    return res;
}

HWND FindVisibleChild(HWND top, const wchar_t* cls, const std::wstring* text) {
    for (HWND h : VisibleChildren(top)) {
        if (_wcsicmp(ClassName(h).c_str(), cls) == 0 && (!text || WindowText(h) == *text)) {
            return h;
        }
    }
    return nullptr;
}

// waits for a visible button (or check box) labelled text
HWND WaitForButton(HWND top, const std::wstring& text) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < kWaitLimitMs && IsWindow(top);) {
        if (HWND h = FindVisibleChild(top, L"Button", &text)) {
            return h;
        }
        Sleep(kPollMs);
    }
    return nullptr;
}


bool SaveBmp(const wchar_t* path, const Capture& c) {
    int stride = (c.dx * 3 + 3) & ~3;
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    ih.biSize = sizeof(ih);
    ih.biWidth = c.dx;
    ih.biHeight = c.dy;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    ih.biSizeImage = (DWORD)(stride * c.dy);
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + sizeof(ih);
    fh.bfSize = fh.bfOffBits + ih.biSizeImage;
    std::string data((size_t)ih.biSizeImage, '\0');
    for (int y = 0; y < c.dy; y++) {
        // bottom-up rows of blue, green, red
        char* row = data.data() + (size_t)(c.dy - 1 - y) * stride;
        for (int x = 0; x < c.dx; x++) {
            unsigned p = c.At(x, y);
            row[x * 3] = (char)(p & 0xff);
            row[x * 3 + 1] = (char)((p >> 8) & 0xff);
            row[x * 3 + 2] = (char)((p >> 16) & 0xff);
        }
    }
    FILE* f = _wfopen(path, L"wb");
    if (!f) {
        return false;
    }
    fwrite(&fh, sizeof(fh), 1, f);
    fwrite(&ih, sizeof(ih), 1, f);
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    return true;
}

// The pixels once they stay the same for a while: the title's letters
// appear one by one for two seconds after the first paint.
constexpr DWORD kSettledMs = 800;

Capture CaptureSettled(HWND top) {
    // a program started beside it (a viewer that holds the installation)
    // may show its window later, over this one: the capture is of the
    // screen, so the window is kept above the others while it is taken
    SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Capture last = CaptureClientOnScreen(top);
    DWORD stableSince = GetTickCount();
    for (DWORD start = GetTickCount(); GetTickCount() - start < kWaitLimitMs && IsWindow(top);) {
        Sleep(kPollMs);
        Capture now = CaptureClientOnScreen(top);
        if (now.px != last.px) {
            last = now;
            stableSince = GetTickCount();
        } else if (GetTickCount() - stableSince >= kSettledMs) {
            break;
        }
    }
    SetWindowPos(top, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return last;
}

// pixels within 0x30 of rgb in every channel
int CountNear(const Capture& c, unsigned rgb) {
    int n = 0;
    for (unsigned px : c.px) {
        bool alike = true;
        for (int shift : {16, 8, 0}) {
            alike = alike && abs((int)(px >> shift & 0xff) - (int)(rgb >> shift & 0xff)) <= 0x30;
        }
        n += alike;
    }
    return n;
}

std::string DescribeControls(HWND top) {
    RECT client{};
    GetClientRect(top, &client);
    std::string out = "client=" + std::to_string(client.right) + "x" + std::to_string(client.bottom) + "\n";
    for (HWND h : VisibleChildren(top)) {
        RECT r{};
        GetWindowRect(h, &r);
        MapWindowPoints(nullptr, top, (POINT*)&r, 2);
        bool checked = SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
        out += "ctrl=" + Utf8(ClassName(h)) + "|" + Utf8(WindowText(h)) + "|" + std::to_string(r.left) + "," +
               std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom) + "|" +
               (IsWindowEnabled(h) ? "1" : "0") + "|" +
               (_wcsicmp(ClassName(h).c_str(), L"Button") == 0 && checked ? "1" : "0") + "\n";
    }
    return out;
}

// The text of a tree view's selected item in another process: the item is
// read through memory of that process.
std::wstring SelectedTreeItemText(HWND tree, DWORD pid) {
    auto item = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    HANDLE proc = item ? OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid) : nullptr;
    if (!proc) {
        return L"";
    }
    constexpr int kTextChars = 260;
    SIZE_T size = sizeof(TVITEMW) + kTextChars * sizeof(WCHAR);
    auto* remote = (char*)VirtualAllocEx(proc, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    std::wstring res;
    if (remote) {
        TVITEMW tvi{};
        tvi.mask = TVIF_TEXT;
        tvi.hItem = item;
        tvi.pszText = (WCHAR*)(remote + sizeof(TVITEMW));
        tvi.cchTextMax = kTextChars;
        WCHAR text[kTextChars] = {};
        if (WriteProcessMemory(proc, remote, &tvi, sizeof(tvi), nullptr) &&
            SendMessageW(tree, TVM_GETITEMW, 0, (LPARAM)remote) &&
            ReadProcessMemory(proc, remote + sizeof(TVITEMW), text, sizeof(text), nullptr)) {
            text[kTextChars - 1] = 0;
            res = text;
        }
        VirtualFreeEx(proc, remote, 0, MEM_RELEASE);
    }
    CloseHandle(proc);
    return res;
}

// the executable of the process that owns the window
std::wstring ProcessImage(HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    WCHAR image[MAX_PATH] = {};
    DWORD cch = MAX_PATH;
    if (HANDLE owner = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
        QueryFullProcessImageNameW(owner, 0, image, &cch);
        CloseHandle(owner);
    }
    return image;
}

// Escape as the user presses it: to the control that has the focus, which
// the window's message loop hands to its dialog navigation.
void PressEscape(HWND top) {
    GUITHREADINFO gui{};
    gui.cbSize = sizeof(gui);
    DWORD tid = GetWindowThreadProcessId(top, nullptr);
    HWND target = GetGUIThreadInfo(tid, &gui) && gui.hwndFocus ? gui.hwndFocus : top;
    PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageW(target, WM_KEYUP, VK_ESCAPE, 0xC0000001);
}

std::string DoAction(HWND top, const std::wstring& action, const std::wstring& outFolder) {
    size_t eq = action.find(L'=');
    std::wstring verb = action.substr(0, eq);
    std::wstring arg = eq == std::wstring::npos ? L"" : action.substr(eq + 1);
    std::string line = Utf8(action) + " ";
    if (verb == L"press") {
        HWND b = WaitForButton(top, arg);
        if (!b) {
            return line + "missing\n";
        }
        // sent, so that the click's work is done when the next action looks
        DWORD_PTR res = 0;
        SendMessageTimeoutW(b, BM_CLICK, 0, 0, SMTO_NORMAL, kWaitLimitMs, &res);
        return line + "ok\n";
    }
    if (verb == L"post") {
        HWND b = WaitForButton(top, arg);
        if (!b) {
            return line + "missing\n";
        }
        PostMessageW(b, BM_CLICK, 0, 0);
        return line + "ok\n";
    }
    if (verb == L"dialog") {
        DWORD pid = 0;
        GetWindowThreadProcessId(top, &pid);
        WindowSearch dlg = {pid, nullptr, false};
        for (DWORD start = GetTickCount(); GetTickCount() - start < kWaitLimitMs;) {
            dlg.found = nullptr;
            EnumWindows(FindTopWindow, (LPARAM)&dlg);
            if (dlg.found && ClassName(dlg.found) == L"#32770") {
                break;
            }
            dlg.found = nullptr;
            Sleep(kPollMs);
        }
        if (!dlg.found) {
            return line + "missing\n";
        }
        std::string title = Utf8(TitleOnceSet(dlg.found));
        // the dialog selects its first folder after it shows
        HWND tree = FindWindowExW(dlg.found, nullptr, L"SysTreeView32", nullptr);
        std::wstring selected;
        for (DWORD start = GetTickCount(); tree && GetTickCount() - start < kWaitLimitMs;) {
            selected = SelectedTreeItemText(tree, pid);
            if (selected == arg) {
                break;
            }
            Sleep(kPollMs);
        }
        if (selected != arg) {
            return line + "selected '" + Utf8(selected) + "'\n";
        }
        HWND ok = GetDlgItem(dlg.found, IDOK);
        PostMessageW(dlg.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)ok);
        for (DWORD start = GetTickCount(); IsWindow(dlg.found) && GetTickCount() - start < kWaitLimitMs;) {
            Sleep(kPollMs);
        }
        return line + "ok " + title + "\n";
    }
    if (verb == L"wait") {
        return line + (WaitForButton(top, arg) ? "ok\n" : "missing\n");
    }
    if (verb == L"settext") {
        HWND edit = FindVisibleChild(top, L"Edit", nullptr);
        if (!edit) {
            return line + "missing\n";
        }
        DWORD_PTR res = 0;
        SendMessageTimeoutW(edit, WM_SETTEXT, 0, (LPARAM)arg.c_str(), SMTO_NORMAL, kWaitLimitMs, &res);
        return line + "ok\n";
    }
    if (verb == L"escape") {
        PressEscape(top);
        return line + "ok\n";
    }
    if (verb == L"read") {
        return DescribeControls(top);
    }
    if (verb == L"shotcolour") {
        // "RRGGBB,FILE": a message drawn once the click's work is done may
        // come after the window looked settled, so its colour is waited for
        size_t comma = arg.find(L',');
        bool given = comma != std::wstring::npos;
        unsigned colour = given ? (unsigned)wcstoul(arg.substr(0, comma).c_str(), nullptr, 16) : 0;
        SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        for (DWORD start = GetTickCount(); GetTickCount() - start < kWaitLimitMs && IsWindow(top);) {
            if (CountNear(CaptureClientOnScreen(top), colour) > 50) {
                break;
            }
            Sleep(kPollMs);
        }
        Capture c = CaptureSettled(top);
        bool ok = given && !c.px.empty() && SaveBmp((outFolder + arg.substr(comma + 1)).c_str(), c);
        return line + (ok ? "ok\n" : "failed\n");
    }
    if (verb == L"shot") {
        Capture c = CaptureSettled(top);
        bool ok = !c.px.empty() && SaveBmp((outFolder + arg).c_str(), c);
        return line + (ok ? "ok\n" : "failed\n");
    }
    if (verb == L"found") {
        HWND other = nullptr;
        for (DWORD start = GetTickCount(); !other && GetTickCount() - start < kWaitLimitMs;) {
            HWND h = FindWindowW(arg.c_str(), nullptr);
            other = h && IsWindowVisible(h) ? h : nullptr;
            Sleep(other ? 0 : kPollMs);
        }
        if (!other) {
            return line + "missing\n";
        }
        std::string title = Utf8(TitleOnceSet(other));
        std::wstring image = ProcessImage(other);
        CloseAndWait(other);
        return line + "ok " + title + "|" + Utf8(image) + "\n";
    }
    if (verb == L"image") {
        return line + "ok " + Utf8(ProcessImage(top)) + "\n";
    }
    if (verb == L"logged") {
        size_t bar = arg.find(L'|');
        std::wstring file = arg.substr(0, bar);
        std::string text = bar == std::wstring::npos ? "" : Utf8(arg.substr(bar + 1));
        bool found = false;
        for (DWORD start = GetTickCount(); !found && GetTickCount() - start < kWaitLimitMs;) {
            found = !text.empty() && ReadSharedFile(file).find(text) != std::string::npos;
            Sleep(found ? 0 : kPollMs);
        }
        return line + (found ? "ok\n" : "missing\n");
    }
    if (verb == L"gone") {
        for (DWORD start = GetTickCount(); IsWindow(top) && GetTickCount() - start < kWaitLimitMs;) {
            Sleep(kPollMs);
        }
        return line + (IsWindow(top) ? "still there\n" : "ok\n");
    }
    return line + "unknown\n";
}

int Drive(int argc, wchar_t** argv) {
    std::wstring outPath = argv[2];
    size_t sep = outPath.find_last_of(L"\\/");
    std::wstring outFolder = sep == std::wstring::npos ? L"" : outPath.substr(0, sep + 1);
    std::wstring actions = argv[3];
    ChildProcess child;
    if (!child.Start(argv[4], ArgsFrom(argc, argv, 5))) {
        fprintf(stderr, "install_probe: cannot start the program (%lu)\n", GetLastError());
        return 2;
    }
    // the uninstaller shows its window from a copy it starts: any process's;
    // a message box in its place is the program's own
    WindowSearch search = {child.pi.dwProcessId, nullptr, true};
    WindowSearch box = {child.pi.dwProcessId, nullptr, false};
    for (DWORD start = GetTickCount(); !search.found && GetTickCount() - start < kWaitLimitMs;) {
        Sleep(kPollMs);
        EnumWindows(FindTopWindow, (LPARAM)&search);
        box.found = nullptr;
        EnumWindows(FindTopWindow, (LPARAM)&box);
        if (!search.found && box.found && ClassName(box.found) == L"#32770") {
            break;
        }
    }
    std::string out;
    HWND top = search.found;
    if (!top && box.found) {
        out += "title=(a box: " + Utf8(WindowText(box.found)) + ")\n";
        out += "box=" + Utf8(BoxText(box.found)) + "\n";
        PostMessageW(box.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    } else if (top) {
        out += "title=" + Utf8(TitleOnceSet(top)) + "\n";
        for (size_t pos = 0; pos <= actions.size();) {
            size_t end = actions.find(L';', pos);
            if (end == std::wstring::npos) {
                end = actions.size();
            }
            std::wstring action = actions.substr(pos, end - pos);
            if (!action.empty()) {
                out += DoAction(top, action, outFolder);
            }
            pos = end + 1;
        }
        if (IsWindow(top)) {
            CloseAndWait(top);
        }
    } else {
        out += "title=(no window)\n";
    }
    return WriteResult(child, outPath.c_str(), out);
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
    if (argc >= 5 && wcscmp(argv[1], L"drive") == 0) {
        return Drive(argc, argv);
    }
    if (argc == 4 && wcscmp(argv[1], L"payload") == 0) {
        return AddPayload(argv[2], argv[3]);
    }
    if ((argc == 3 || argc == 4) && wcscmp(argv[1], L"hold") == 0) {
        return Hold(argv[2], argc == 4 ? argv[3] : nullptr);
    }
    fprintf(stderr, "usage: install_probe run OUT.TXT EXE [ARGS...] | drive OUT.TXT ACTIONS EXE [ARGS...] | payload EXE FILE | hold DLL [READY]\n");
    return 2;
}
