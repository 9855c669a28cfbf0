// Runs the built Tessary.exe the way a user starts it and checks what the
// run leaves behind: its window, its exit code, its settings file.
#include <gtest/gtest.h>

#include <string>

#include "../../base/TempFolder.h"

namespace {

// build/tests/startup_tests.exe -> build/src/Tessary.exe
std::wstring TessaryExePath() {
    WCHAR self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir = self;
    dir = dir.substr(0, dir.find_last_of(L'\\'));
    dir = dir.substr(0, dir.find_last_of(L'\\'));
    return dir + L"\\src\\Tessary.exe";
}

bool Exists(const std::wstring& path) {
    DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

struct FindFrame {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindFrameOfProcess(HWND hwnd, LPARAM lp) {
    auto* ff = (FindFrame*)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    WCHAR cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    if (pid == ff->pid && wcscmp(cls, L"TESSARY_FRAME") == 0) {
        ff->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// bounds that only keep a broken program from hanging the test run
constexpr DWORD kStartTimeoutMs = 60000;
constexpr DWORD kExitTimeoutMs = 60000;

class TessaryRun {
  public:
    PROCESS_INFORMATION pi{};
    bool started = false;

    TessaryRun(const std::wstring& exe, const std::wstring& args) {
        std::wstring cmd = L"\"" + exe + L"\" " + args;
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        started = CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    }
    ~TessaryRun() {
        if (started) {
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(pi.hProcess, 99);
            }
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
    // the frame once the program waits for input, or null when it ended
    // without one
    HWND WaitForFrame() {
        DWORD idle = WaitForInputIdle(pi.hProcess, kStartTimeoutMs);
        FindFrame ff{pi.dwProcessId, nullptr};
        for (int i = 0; idle == 0 && !ff.found && i < 100; i++) {
            EnumWindows(FindFrameOfProcess, (LPARAM)&ff);
            if (!ff.found && WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) {
                break;
            }
        }
        return ff.found;
    }
    DWORD ExitCode() {
        if (WaitForSingleObject(pi.hProcess, kExitTimeoutMs) != WAIT_OBJECT_0) {
            return (DWORD)-1;
        }
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        return code;
    }
};

std::wstring WindowTitle(HWND hwnd) {
    WCHAR title[256] = {};
    GetWindowTextW(hwnd, title, 256);
    return title;
}

} // namespace

TEST(ProgramRun, NoArgumentsShowsAWindowAndWritesItsSettings) {
    TempFolder tmp;
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\\data\"");
    ASSERT_TRUE(run.started);
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(Exists(tmp.dir + L"\\data\\Tessary-settings.txt"));
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

// a one-page PDF (its missing cross-reference table is rebuilt on load)
void WriteOnePagePdf(const std::wstring& path) {
    const char* pdf = "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
                      "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
                      "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>> endobj\n"
                      "trailer <</Root 1 0 R>>\n%%EOF\n";
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    DWORD n;
    WriteFile(h, pdf, (DWORD)strlen(pdf), &n, nullptr);
    CloseHandle(h);
}

TEST(ProgramRun, WithAFileShowsIt) {
    TempFolder tmp;
    WriteOnePagePdf(tmp.dir + L"\\my doc.pdf");
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" \"" + tmp.dir + L"\\my doc.pdf\"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(WindowTitle(frame), L"my doc.pdf - Tessary");
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

TEST(ProgramRun, TheSessionIsRestoredOnTheNextStart) {
    TempFolder tmp;
    WriteOnePagePdf(tmp.dir + L"\\kept.pdf");
    std::wstring appdata = L"-appdata \"" + tmp.dir + L"\" ";
    {
        TessaryRun run(TessaryExePath(), appdata + L"\"" + tmp.dir + L"\\kept.pdf\"");
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
    }
    // no file given: the saved session brings the document back
    TessaryRun run(TessaryExePath(), appdata);
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(WindowTitle(frame), L"kept.pdf - Tessary");
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

TEST(ProgramRun, BadFlagsAreFilesThatFailToOpen) {
    TempFolder tmp;
    const struct {
        const wchar_t* args;
        // a frame stays and says what failed; the message loop then gives
        // the exit code
        bool showsFrame;
        DWORD exitCode;
    } cases[] = {
        // unknown and incomplete options become documents, which fail to open
        {L"-no-such-option", true, 0},
        {L"-page", true, 0},
        {L"-zoom 50 missing.pdf -forward-search", true, 0},
        // without the message loop: 1 plus one per failed document
        {L"-print-dialog -exit-when-done missing.pdf other.pdf", false, 3},
        // -x extracts an installer's files; this executable carries none
        {L"-x", false, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.args);
        TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" " + c.args);
        ASSERT_TRUE(run.started);
        if (c.showsFrame) {
            HWND frame = run.WaitForFrame();
            ASSERT_NE(frame, nullptr);
            PostMessageW(frame, WM_CLOSE, 0, 0);
        }
        EXPECT_EQ(run.ExitCode(), c.exitCode);
    }
}

TEST(ProgramRun, PortableCopyKeepsItsSettingsNextToItself) {
    TempFolder tmp;
    std::wstring usb = tmp.dir + L"\\usb";
    CreateDirectoryW(usb.c_str(), nullptr);
    std::wstring exe = usb + L"\\Tessary.exe";
    ASSERT_TRUE(CopyFileW(TessaryExePath().c_str(), exe.c_str(), FALSE));
    TessaryRun run(exe, L"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(Exists(usb + L"\\Tessary-settings.txt"));
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}
