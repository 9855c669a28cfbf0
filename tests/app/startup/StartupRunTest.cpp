#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "core/Permissions.h"
#include "core/SettingsStructs.h"
#include "app/startup/Flags.h"
#include "app/startup/PluginMode.h"
#include "core/SettingsFile.h"
#include "app/startup/StartupDocuments.h"
#include "app/startup/StartupRun.h"
#include "app/startup/StartupWindows.h"
#include "../../base/ChildProcess.h"
#include "../../base/HelperPrograms.h"

namespace {

// Frames are fake handles; every call is recorded.
class FakeWindows : public StartupWindows {
  public:
    std::vector<std::string> calls;
    std::vector<std::string> failing;
    int nFrames = 0;
    int tabs = 0;
    bool quitWhenShown = false;

    HWND Frame(int i) {
        return (HWND)(uintptr_t)(0x1000 + i);
    }
    void RegisterWindowClasses() override {
        calls.push_back(std::string("register startup=") + (gIsStartup ? "1" : "0"));
    }
    HWND LoadOnStartup(const char* path, Flags&, bool isFirst) override {
        calls.push_back(std::string("load ") + path + (isFirst ? " first" : ""));
        for (auto& f : failing) {
            if (f == path) {
                return nullptr;
            }
        }
        if (nFrames == 0) {
            nFrames = 1;
        }
        return Frame(0);
    }
    HWND CreateEmptyFrame() override {
        calls.push_back("empty frame");
        nFrames++;
        if (quitWhenShown) {
            PostQuitMessage(7);
        }
        return Frame(nFrames - 1);
    }
    HWND FirstFrame() override {
        return nFrames > 0 ? Frame(0) : nullptr;
    }
    HWND CreateFrameForSession(SessionData*) override {
        calls.push_back("session frame");
        tabs = 0;
        return Frame(nFrames++);
    }
    bool RestoreTab(HWND, TabState* state, bool lazy) override {
        calls.push_back(std::string("restore ") + state->FilePath + (lazy ? " lazy" : ""));
        tabs++;
        return true;
    }
    int TabCount(HWND) override {
        return tabs;
    }
    void SelectTab(HWND, int idx, bool) override {
        calls.push_back("select " + std::to_string(idx));
    }
    HWND SelectTabShowingFile(const char* path) override {
        for (auto& r : restored) {
            if (r == path) {
                calls.push_back(std::string("show ") + path);
                return Frame(0);
            }
        }
        return nullptr;
    }
    void ApplyDocumentOptions(HWND, Flags&) override {
        calls.push_back("options");
    }
    void PrintCurrentFile(HWND, bool) override {
        calls.push_back("print");
    }
    // the files the restored tabs show
    std::vector<std::string> restored;
};

SessionData* SessionWithTabs(std::initializer_list<const char*> paths, int tabIndex) {
    SessionData* s = NewSessionData();
    for (const char* p : paths) {
        FileState* fs = NewFileState(p);
        s->TabStates->Append(NewTabState(fs));
        DeleteFileState(fs);
    }
    s->TabIndex = tabIndex;
    return s;
}

class StartupRunTest : public testing::Test {
  protected:
    Flags flags;
    FakeWindows windows;

    void SetUp() override {
        ResetPoliciesForTests();
        // no settings file is written or watched by these tests
        InitializePoliciesFromFile(false, "C:\\no\\such\\policies.ini");
        RestrictPolicies(Perm::SavePreferences);
        gGlobalPrefs = ParseGlobalPrefs(nullptr);
    }
    void TearDown() override {
        FreeSettings();
        if (gRestoredSession) {
            ResetSessionData(gRestoredSession);
            delete gRestoredSession;
            gRestoredSession = nullptr;
        }
        DeleteFlags(flags);
        ResetPoliciesForTests();
        ResetTempAllocator();
    }
    int Run() {
        return RunWithWindows(flags, windows);
    }
};

} // namespace

TEST_F(StartupRunTest, FailedDocumentsCountIntoTheExitCode) {
    flags.fileNames.Append("a.pdf");
    flags.fileNames.Append("missing.pdf");
    flags.fileNames.Append("b.pdf");
    windows.failing = {"a.pdf", "missing.pdf", "b.pdf", "queued.pdf"};
    // a DDE command queued a file while start-up ran
    gDdeOpenOnStartup.Append("queued.pdf");
    EXPECT_EQ(Run(), 5);
    EXPECT_FALSE(gIsStartup);
    EXPECT_EQ(gDdeOpenOnStartup.Size(), 0);
    std::vector<std::string> want = {"register startup=1", "load a.pdf first", "load missing.pdf first",
                                     "load b.pdf first", "load queued.pdf first"};
    EXPECT_EQ(windows.calls, want);
}

TEST_F(StartupRunTest, MessageLoopRunsWithAWindowAndGivesTheQuitCode) {
    windows.quitWhenShown = true;
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    EXPECT_EQ(Run(), 7);
    SetCurrentDirectoryW(cwd);
    EXPECT_EQ(windows.calls.back(), "empty frame");
    EXPECT_FALSE(gIsStartup);
}

TEST_F(StartupRunTest, PrintDialogWithExitWhenDoneRunsNoLoop) {
    flags.fileNames.Append("a.pdf");
    flags.printDialog = true;
    flags.exitWhenDone = true;
    EXPECT_EQ(Run(), 1);
}

TEST_F(StartupRunTest, SessionRestoreClampsTheTabIndex) {
    gGlobalPrefs->RestoreSession = true;
    gGlobalPrefs->LazyLoading = true;
    gGlobalPrefs->SessionData->Append(SessionWithTabs({"C:\\a.pdf", "", "C:\\b.pdf"}, 9));
    gGlobalPrefs->SessionData->Append(SessionWithTabs({"C:\\c.pdf"}, -4));
    gGlobalPrefs->SessionData->Append(SessionWithTabs({}, 1));
    flags.fileNames.Append("d.pdf");
    // a window exists, so the message loop runs: it ends at once
    PostQuitMessage(3);
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    EXPECT_EQ(Run(), 3);
    SetCurrentDirectoryW(cwd);
    std::vector<std::string> want = {
        "register startup=1", "session frame", "restore C:\\a.pdf lazy", "restore C:\\b.pdf lazy", "select 1",
        "session frame", "restore C:\\c.pdf lazy", "select 0", "session frame", "load d.pdf first",
    };
    EXPECT_EQ(windows.calls, want);
    // the saved session moved out of the settings, which start a new one
    ASSERT_NE(gRestoredSession, nullptr);
    EXPECT_EQ(gRestoredSession->len, 3u);
    EXPECT_EQ(gGlobalPrefs->SessionData->len, 0u);
}

// The options are for the first file of the command line even when a
// restored tab shows it: that tab is shown again once the files after it
// are open, and takes them (and the print dialog) there.
TEST_F(StartupRunTest, OptionsGoToTheRestoredTabOfTheFirstFile) {
    gGlobalPrefs->RestoreSession = true;
    gGlobalPrefs->SessionData->Append(SessionWithTabs({"C:\\a.pdf"}, 1));
    windows.restored = {"C:\\a.pdf"};
    flags.fileNames.Append("C:\\a.pdf");
    flags.fileNames.Append("b.pdf");
    flags.printDialog = true;
    PostQuitMessage(0);
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    Run();
    SetCurrentDirectoryW(cwd);
    std::vector<std::string> want = {
        "register startup=1", "session frame", "restore C:\\a.pdf", "select 0", "show C:\\a.pdf",
        "load b.pdf",         "print",         "show C:\\a.pdf",    "options",  "print",
    };
    EXPECT_EQ(windows.calls, want);
}

TEST_F(StartupRunTest, PluginHandleThatIsNoWindowEndsTheRun) {
    flags.pluginParent = (HWND)(uintptr_t)0x7ffffff0;
    flags.fileNames.Append("a.pdf");
    // the message box would wait for a click: answer it from a timer
    UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        HWND box = FindWindowW(L"#32770", nullptr);
        if (box) {
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    });
    EXPECT_EQ(Run(), 1);
    KillTimer(nullptr, timer);
    EXPECT_FALSE(gIsStartup);
    EXPECT_EQ(windows.calls.size(), 1u);
}

TEST(StartupDecisions, TabIndexAndSessionAndForwarding) {
    EXPECT_EQ(ClampedTabIndex(2, 3), 1);
    EXPECT_EQ(ClampedTabIndex(0, 3), 0);
    EXPECT_EQ(ClampedTabIndex(-5, 3), 0);
    EXPECT_EQ(ClampedTabIndex(99, 3), 2);
    EXPECT_EQ(ClampedTabIndex(1, 0), -1);

    GlobalPrefs* prefs = ParseGlobalPrefs(nullptr);
    SmallArray<SessionData*> session;
    session.Append(NewSessionData());
    gRestoredSession = &session;
    prefs->RestoreSession = true;
    prefs->UseTabs = true;
    EXPECT_TRUE(ShouldRestoreSession(prefs, false, false));
    EXPECT_TRUE(ShouldRestoreSession(prefs, false, true));
    EXPECT_FALSE(ShouldRestoreSession(prefs, true, false));
    prefs->UseTabs = false;
    EXPECT_FALSE(ShouldRestoreSession(prefs, false, true));
    prefs->RestoreSession = false;
    EXPECT_FALSE(ShouldRestoreSession(prefs, false, false));
    ResetSessionData(&session);
    gRestoredSession = nullptr;

    Flags flags;
    HWND running = (HWND)(uintptr_t)0x1234;
    prefs->ReuseInstance = false;
    prefs->UseTabs = false;
    EXPECT_EQ(ChooseInstanceToForwardTo(flags, prefs, false, running), nullptr);
    prefs->UseTabs = true;
    EXPECT_EQ(ChooseInstanceToForwardTo(flags, prefs, false, running), running);
    EXPECT_EQ(ChooseInstanceToForwardTo(flags, prefs, true, running), nullptr);
    flags.printDialog = true;
    EXPECT_EQ(ChooseInstanceToForwardTo(flags, prefs, false, running), nullptr);
    DeleteGlobalPrefs(prefs);

    // our own process can always be asked about
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"StartupTestWindow";
    RegisterClassW(&wc);
    HWND own = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(CanQueryWindowProcess(own));
    DestroyWindow(own);
    EXPECT_FALSE(CanQueryWindowProcess(nullptr));
}

TEST(PluginMode, AddressFragment) {
    const struct {
        const char* url;
        int page;
        const char* dest;
    } cases[] = {
        {"http://h/doc.pdf#page=4", 4, nullptr},
        {"http://h/doc.pdf#page=2;nameddest=intro", 2, "intro"},
        {"http://h/doc.pdf#chapter3", -1, "chapter3"},
        {"http://h/doc.pdf#page=0&nameddest=&zoom=50", -1, nullptr},
        {"http://h/doc.pdf", -1, nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        Flags flags;
        ParsePluginUrlFragment(c.url, flags);
        EXPECT_EQ(flags.pageNumber, c.page);
        EXPECT_STREQ(flags.destName, c.dest);
        DeleteFlags(flags);
    }
}

// The end of a run ends the process at once, whatever its other threads
// hold: here one holds the loader's lock, which the system's usual exit takes
// first (and a thread that starts or ends at that moment holds).
// (an exit that waits for the lock never ends: the bound only keeps a loaded
// machine from failing it)
constexpr DWORD kEndRunGoneMs = 30000;

// runs exit_child with the argument; false when it did not end in time
static bool RunExitChild(const WCHAR* arg, DWORD* exitCode) {
    ChildProcess child;
    return child.Start(HelperProgramPath(L"exit_child.exe"), arg) && child.WaitForExit(kEndRunGoneMs, exitCode);
}

TEST(EndRun, EndsTheProcessAtOnceWhileAnotherThreadHoldsTheLoadersLock) {
    DWORD exitCode = 0;
    ASSERT_TRUE(RunExitChild(L"7", &exitCode)) << "the process did not end";
    EXPECT_EQ(7u, exitCode);
}

// A run that returns from its entry (the tool modes) releases the main
// thread's temporary memory on the way, as every worker thread does at its end.
TEST(EndRun, AShutdownRunReleasesTheTemporaryMemory) {
    DWORD exitCode = 0;
    ASSERT_TRUE(RunExitChild(L"shutdown", &exitCode)) << "the process did not end";
    EXPECT_EQ(0u, exitCode);
}
