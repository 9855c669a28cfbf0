// Starts the built Tessary.exe as a user or another program would, finds
// its frame window and reads back what the frame shows (title, page box,
// find box). For the tests of the program's entry and its commands.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../../WindowAnswer.h"
#include "../../base/ChildProcess.h"
#include "app/dde/DdeServer.h"
#include "base/StrConv.h"

// bounds that only keep a broken program from hanging the test run
constexpr DWORD kStartTimeoutMs = 300000;
constexpr DWORD kExitTimeoutMs = 300000;
constexpr DWORD kConditionTimeoutMs = 120000;
// how long a click goes unanswered before it is made again
constexpr DWORD kClickAgainMs = 3000;

// build/tests/startup_tests.exe -> build/src/Tessary.exe
inline std::wstring TessaryExePath() {
    WCHAR self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir = self;
    dir = dir.substr(0, dir.find_last_of(L'\\'));
    dir = dir.substr(0, dir.find_last_of(L'\\'));
    return dir + L"\\src\\Tessary.exe";
}

inline bool FileExists(const std::wstring& path) {
    DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// true once done() holds; false after the time-out
inline bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = kConditionTimeoutMs) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

// the text of a window of any process (WM_GETTEXT crosses processes)
inline std::wstring WindowText(HWND hwnd) {
    WCHAR text[512] = {};
    DWORD_PTR res = 0;
    SendMessageTimeoutW(hwnd, WM_GETTEXT, 512, (LPARAM)text, SMTO_ABORTIFHUNG, 5000, &res);
    return text;
}

// the texts of all of parent's descendant windows (any process)
inline std::vector<std::wstring> ChildWindowTexts(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(
        parent,
        [](HWND hwnd, LPARAM lp) -> BOOL {
            ((std::vector<HWND>*)lp)->push_back(hwnd);
            return TRUE;
        },
        (LPARAM)&children);
    std::vector<std::wstring> texts;
    for (HWND h : children) {
        texts.push_back(WindowText(h));
    }
    return texts;
}

// the toolbar's page count next to the page box, e.g. " / 3": shown once a
// document has loaded (a tab still loading shows none)
inline bool ShowsPageCount(HWND frame, const std::wstring& count) {
    for (const std::wstring& text : ChildWindowTexts(frame)) {
        if (text == count) {
            return true;
        }
    }
    return false;
}

// the top-level windows of class cls of the process, in window order
inline std::vector<HWND> FindWindowsOfProcess(DWORD pid, const WCHAR* cls) {
    struct Search {
        DWORD pid;
        const WCHAR* cls;
        std::vector<HWND> found;
    } s{pid, cls, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* s = (Search*)lp;
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            WCHAR cls[64] = {};
            GetClassNameW(hwnd, cls, 64);
            if (pid == s->pid && wcscmp(cls, s->cls) == 0) {
                s->found.push_back(hwnd);
            }
            return TRUE;
        },
        (LPARAM)&s);
    return s.found;
}

// the top-level window of class cls of the process, or null
inline HWND FindWindowOfProcess(DWORD pid, const WCHAR* cls) {
    std::vector<HWND> found = FindWindowsOfProcess(pid, cls);
    return found.empty() ? nullptr : found[0];
}

// the first descendant of parent (any process) for which match holds, or null
inline HWND FindChildWhere(HWND parent, const std::function<bool(HWND)>& match) {
    struct Search {
        const std::function<bool(HWND)>* match;
        HWND found;
    } s{&match, nullptr};
    EnumChildWindows(
        parent,
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* s = (Search*)lp;
            if ((*s->match)(hwnd)) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        (LPARAM)&s);
    return s.found;
}

inline bool IsOfClass(HWND hwnd, const WCHAR* cls) {
    WCHAR name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return _wcsicmp(name, cls) == 0;
}

// the first descendant of parent of window class cls (any process), or null
inline HWND FindChildOfClass(HWND parent, const WCHAR* cls) {
    return FindChildWhere(parent, [cls](HWND hwnd) { return IsOfClass(hwnd, cls); });
}

// the toolbar's edit fields of a frame: the page box is right-aligned, the
// find box is not
inline HWND FindToolbarEdit(HWND frame, bool pageBox) {
    return FindChildWhere(frame, [pageBox](HWND hwnd) {
        bool right = (GetWindowLongW(hwnd, GWL_STYLE) & ES_RIGHT) != 0;
        return IsOfClass(hwnd, L"Edit") && right == pageBox;
    });
}

// WM_COPYDATA of a command as another program sends it; the frame's answer
inline LRESULT SendCopyData(HWND frame, const std::wstring& cmd) {
    COPYDATASTRUCT cds{kCopyDataCommandTag, (DWORD)((cmd.size() + 1) * sizeof(WCHAR)), (void*)cmd.c_str()};
    DWORD_PTR res = 0;
    SendMessageTimeoutW(frame, WM_COPYDATA, 0, (LPARAM)&cds, SMTO_ABORTIFHUNG, 10000, &res);
    return (LRESULT)res;
}

// The command palette of frame (of process pid) filtered by text, with the
// first item of its list run by Enter, as a user types it; false when the
// palette or its list did not come.
inline bool RunFromCommandPalette(DWORD pid, HWND frame, int paletteCmd, const wchar_t* text) {
    PostMessageW(frame, WM_COMMAND, paletteCmd, 0);
    HWND edit = nullptr;
    bool shown = WaitUntil([&] {
        HWND palette = FindWindowOfProcess(pid, L"TESSARY_COMMAND_PALETTE");
        edit = palette ? FindChildOfClass(palette, L"Edit") : nullptr;
        HWND list = palette ? FindChildOfClass(palette, L"ListBox") : nullptr;
        return edit && list && SendMessageW(list, LB_GETCOUNT, 0, 0) > 0;
    });
    if (!shown) {
        return false;
    }
    SendMessageW(edit, WM_SETTEXT, 0, (LPARAM)text);
    PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    return true;
}

class TessaryRun {
  public:
    ChildProcess process;
    const PROCESS_INFORMATION& pi = process.pi;
    bool started = false;

    TessaryRun(const std::wstring& exe, const std::wstring& args) {
        started = process.Start(exe, args);
    }
    // the frame once the program waits for input, or null when it ended
    // without one
    HWND WaitForFrame() {
        DWORD idle = WaitForInputIdle(pi.hProcess, kStartTimeoutMs);
        HWND found = nullptr;
        for (int i = 0; idle == 0 && !found && i < 100; i++) {
            found = FindWindowOfProcess(pi.dwProcessId, L"TESSARY_FRAME");
            if (!found && WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) {
                break;
            }
        }
        return found;
    }
    // the frame once its first page has been painted, or null
    HWND WaitForFrameWithPage() {
        HWND frame = WaitForFrame();
        if (!frame || !WaitUntil([&] { return GetPropW(frame, L"TessaryPagePainted") != nullptr; })) {
            return nullptr;
        }
        return frame;
    }
    bool IsRunning() {
        return process.IsRunning();
    }
    DWORD ExitCode(DWORD timeoutMs = kExitTimeoutMs) {
        DWORD code = 0;
        return process.WaitForExit(timeoutMs, &code) ? code : (DWORD)-1;
    }
};

// the clipboard's text, "" when it holds none
inline std::string ClipboardText() {
    std::string text;
    if (!OpenClipboard(nullptr)) {
        return text;
    }
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* s = (const WCHAR*)GlobalLock(h)) {
            text = ToUtf8Temp(s);
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return text;
}

// Empties the clipboard before a copy the program makes and returns the
// clipboard's change count then. CopiedTextSince opens the clipboard only
// once it changed: a reading never holds the clipboard just when the
// program wants to put its copy there.
inline DWORD EmptyClipboardForCopy() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    return GetClipboardSequenceNumber();
}
inline std::string CopiedTextSince(DWORD changeCount) {
    return GetClipboardSequenceNumber() == changeCount ? std::string() : ClipboardText();
}

// how many times what occurs in s (overlapping ones too)
inline size_t CountOf(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) {
        n++;
    }
    return n;
}

// the whole content of a file, "" when it cannot be read; a file another
// process still writes is read too
inline std::string ReadFileText(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    std::string res;
    char buf[8192];
    DWORD n = 0;
    while (f != INVALID_HANDLE_VALUE && ReadFile(f, buf, sizeof(buf), &n, nullptr) && n > 0) {
        res.append(buf, n);
    }
    if (f != INVALID_HANDLE_VALUE) {
        CloseHandle(f);
    }
    return res;
}

// the log a run with "-log" wrote into its data folder
inline std::string ReadLogFile(const std::wstring& dataDir) {
    return ReadFileText(dataDir + L"\\tessary-log.txt");
}

inline std::wstring WindowTitle(HWND hwnd) {
    WCHAR title[256] = {};
    GetWindowTextW(hwnd, title, 256);
    return title;
}

inline bool WriteBytes(const std::wstring& path, const std::string& data) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD n = 0;
    bool ok = WriteFile(h, data.data(), (DWORD)data.size(), &n, nullptr) && n == data.size();
    CloseHandle(h);
    return ok;
}

// A PDF of one line of text per page (letters and blanks only); extra
// entries of its catalog (an outline, page labels) may point at the pages,
// which are objects 10, 11, ... Without a cross-reference table: the viewer
// rebuilds it on load.
// A PDF of n pages that share one content stream, without a
// cross-reference table: opening it walks the whole file, which for 100,000
// pages takes seconds.
inline std::string ManyPagesPdf(int n) {
    std::string kids, pages;
    for (int i = 0; i < n; i++) {
        std::string obj = std::to_string(10 + i);
        kids += obj + " 0 R ";
        pages += obj + " 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 3 0 R>> endobj\n";
    }
    std::string content = "0 0 1 rg 100 100 400 600 re f";
    return "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n2 0 obj <</Type/Pages/Kids[" + kids +
           "]/Count " + std::to_string(n) + ">> endobj\n3 0 obj <</Length " + std::to_string(content.size()) +
           ">>\nstream\n" + content + "\nendstream endobj\n" + pages + "trailer <</Root 1 0 R>>\n%%EOF\n";
}

inline std::string TextPdf(const std::vector<std::string>& pageTexts, const std::string& catalogExtra = {},
                           const std::string& extraObjects = {}) {
    std::string kids, pages;
    for (size_t i = 0; i < pageTexts.size(); i++) {
        int page = 10 + (int)i * 2;
        std::string content = "BT /F1 24 Tf 72 700 Td (" + pageTexts[i] + ") Tj ET";
        kids += std::to_string(page) + " 0 R ";
        pages += std::to_string(page) + " 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]" +
                 "/Resources<</Font<</F1 3 0 R>>>>/Contents " + std::to_string(page + 1) + " 0 R>> endobj\n" +
                 std::to_string(page + 1) + " 0 obj <</Length " + std::to_string(content.size()) + ">>\nstream\n" +
                 content + "\nendstream endobj\n";
    }
    return "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R" + catalogExtra + ">> endobj\n" +
           "2 0 obj <</Type/Pages/Kids[" + kids + "]/Count " + std::to_string(pageTexts.size()) + ">> endobj\n" +
           "3 0 obj <</Type/Font/Subtype/Type1/BaseFont/Helvetica>> endobj\n" + pages + extraObjects +
           "trailer <</Root 1 0 R>>\n%%EOF\n";
}

// a document whose one page is covered by one link doing action
inline std::string LinkPdf(const std::string& action) {
    std::string content = "BT /F1 24 Tf 72 700 Td (link) Tj ET";
    return "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
           "2 0 obj <</Type/Pages/Kids[10 0 R]/Count 1>> endobj\n"
           "3 0 obj <</Type/Font/Subtype/Type1/BaseFont/Helvetica>> endobj\n"
           "10 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</Font<</F1 3 0 R>>>>"
           "/Contents 11 0 R/Annots[<</Type/Annot/Subtype/Link/Border[0 0 0]/Rect[0 0 612 792]" +
           action + ">>]>> endobj\n11 0 obj <</Length " + std::to_string(content.size()) + ">>\nstream\n" +
           content + "\nendstream endobj\ntrailer <</Root 1 0 R>>\n%%EOF\n";
}

inline std::string Trimmed(const std::string& s) {
    size_t start = s.find_first_not_of(" \t\r");
    size_t end = s.find_last_not_of(" \t\r");
    return start == std::string::npos ? std::string() : s.substr(start, end - start + 1);
}

// The value of key in the file history entry of doc in a settings text, or
// "<none>": the entry's lines follow its FilePath up to its closing bracket,
// with blocks of their own (its favorites) inside.
inline std::string SavedStateOf(const std::string& settings, const std::wstring& doc, const std::string& key) {
    std::string entry = "FilePath = " + std::string(ToUtf8Temp(doc.c_str()));
    size_t at = settings.find(entry);
    while (at != std::string::npos && settings.find_first_of("\r\n", at) != at + entry.size()) {
        at = settings.find(entry, at + 1);
    }
    if (at == std::string::npos) {
        return "<none>";
    }
    int depth = 0; // of the blocks inside the entry
    for (size_t line = settings.find('\n', at) + 1; line < settings.size();) {
        size_t end = settings.find('\n', line);
        std::string text = Trimmed(settings.substr(line, end - line));
        if (text == "]" && --depth < 0) {
            break;
        }
        if (!text.empty() && text.back() == '[') {
            depth++;
        } else if (depth == 0 && text.compare(0, key.size() + 3, key + " = ") == 0) {
            return text.substr(key.size() + 3);
        }
        if (end == std::string::npos) {
            break;
        }
        line = end + 1;
    }
    return "<none>";
}

// "29.8 399.9" -> "30 400": a scroll position goes through screen pixels
inline std::string RoundedNumbers(const std::string& text) {
    std::string res;
    const char* s = text.c_str();
    while (*s) {
        char* end = nullptr;
        double v = strtod(s, &end);
        if (end == s) {
            return text; // not a list of numbers
        }
        res += (res.empty() ? "" : " ") + std::to_string((long)(v < 0 ? v - 0.5 : v + 0.5));
        s = end;
        while (*s == ' ') {
            s++;
        }
    }
    return res;
}
