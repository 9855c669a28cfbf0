// The stress test in a real frame window: it walks a folder of generated
// documents with a fixed seed, renders their pages and closes its frame.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>

#include "../base/TempFolder.h"
#include "../view/PdfMaker.h"
#include "TestFixtures.h"
#include "UiTestUtil.h"
#include "core/GlobalPrefs.h"
#include "app/devtools/StressTest.h"
#include "ui/frame/StressTesting.h"
#include "app/startup/Flags.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "ui/frame/Frame.h"
#include "ui/notifications/Notifications.h"

namespace {

// Cancels every password prompt that shows while it lives and remembers
// that one did: a prompt nobody answers would hold the test forever.
class PasswordPromptWatch {
  public:
    PasswordPromptWatch() {
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~PasswordPromptWatch() {
        done = true;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    std::atomic<bool> prompted{false};

  private:
    std::atomic<bool> done{false};
    HANDLE thread = nullptr;

    static DWORD WINAPI Run(void* p) {
        auto* self = (PasswordPromptWatch*)p;
        while (!self->done) {
            HWND dlg = FindWindowW(nullptr, L"Enter password");
            if (dlg && IsWindowVisible(dlg)) {
                self->prompted = true;
                PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
            }
            Sleep(20);
        }
        return 0;
    }
};

bool CopyFixture(const char* name, const std::wstring& dst) {
    std::string src = FixturePath(name);
    return !src.empty() && CopyFileA(src.c_str(), ToUtf8Temp(dst.c_str()), FALSE);
}

class StressTestWindowTest : public testing::Test {
  protected:
    TempFolder dir;
    Flags flags;
    bool prevUseTabs = false;
    bool prevFixedChm = false;

    void SetUp() override {
        prevUseTabs = gGlobalPrefs->UseTabs;
        prevFixedChm = gGlobalPrefs->ChmUI.UseFixedPageUI;
    }
    void TearDown() override {
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        SetStressTesting(false);
        gGlobalPrefs->UseTabs = prevUseTabs;
        gGlobalPrefs->ChmUI.UseFixedPageUI = prevFixedChm;
        str::Free(flags.stressTestPath);
        flags.stressTestPath = nullptr;
    }
};

} // namespace

TEST_F(StressTestWindowTest, RendersEveryDocumentOfAFolderInEachCycleAndClosesItsFrame) {
    ASSERT_TRUE(WriteTextPdf(dir.Utf8(L"three.pdf").c_str(), {{"one"}, {"two words"}, {"three"}}));
    ASSERT_TRUE(CopyFixture("img/blue.bmp", dir.dir + L"\\blue.bmp"));
    CreateDirectoryW((dir.dir + L"\\comics").c_str(), nullptr);
    ASSERT_TRUE(CopyFixture("comic/comic.cbz", dir.dir + L"\\comics\\comic.cbz"));
    // asks for a password, which a stress test never does: it is passed over
    ASSERT_TRUE(CopyFixture("encrypted-aes.pdf", dir.dir + L"\\locked.pdf"));

    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(win, nullptr);
    flags.stressTestPath = str::Dup(dir.Utf8().c_str());
    flags.stressTestCycles = 2;
    flags.exitWhenDone = true;
    StressTestTally tally;
    PasswordPromptWatch prompts;
    // a busy machine may take more than the usual limit for a page
    gStressPageTimeoutMs = kUiWaitMs;
    StartStressTest(win, flags, 20261213, &tally);
    ASSERT_NE(win->stressTest, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return gWindows.len == 0; }, 4 * kUiWaitMs)) << "the frame never closed";
    gStressPageTimeoutMs = kStressPageTimeoutMs;

    EXPECT_FALSE(prompts.prompted);
    EXPECT_TRUE(tally.completed);
    std::map<std::string, int> opened;
    for (char* path : tally.filesOpened) {
        opened[path::GetBaseNameNoFree(path)]++;
    }
    EXPECT_EQ(opened, (std::map<std::string, int>{{"three.pdf", 2}, {"blue.bmp", 2}, {"comic.cbz", 2}}));
    // every page came from the renderer, none was given up on
    EXPECT_EQ(tally.pagesTimedOut, 0);
    EXPECT_GE(tally.pagesRendered, 2 * (3 + 1 + 1));
}

// Two windows share one walk of the folder: each document is tested once,
// by whichever window gets to it, and both frames close.
TEST_F(StressTestWindowTest, WindowsShareTheFilesOfOneFolder) {
    for (const wchar_t* name : {L"a.pdf", L"b.pdf", L"c.pdf"}) {
        ASSERT_TRUE(WriteTextPdf(dir.Utf8(name).c_str(), {{"text"}, {"more text"}}));
    }
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(win, nullptr);
    flags.stressTestPath = str::Dup(dir.Utf8().c_str());
    flags.stressTestWindowCount = 2;
    flags.stressTestRandom = true;
    flags.exitWhenDone = true;
    StressTestTally tally;
    StartStressTest(win, flags, 5, &tally);
    EXPECT_EQ(gWindows.len, 2u);
    EXPECT_TRUE(PumpUntil([&] { return gWindows.len == 0; }, 4 * kUiWaitMs)) << "a frame never closed";
    std::map<std::string, int> opened;
    for (char* path : tally.filesOpened) {
        opened[path::GetBaseNameNoFree(path)]++;
    }
    EXPECT_EQ(opened, (std::map<std::string, int>{{"a.pdf", 1}, {"b.pdf", 1}, {"c.pdf", 1}}));
}

// Ranges pick the pages of one file (each existing page of any range, then
// each range's pages as given), or the files of each pass through a folder.
TEST_F(StressTestWindowTest, RangesPickPagesOfAFileOrFilesOfAFolder) {
    ASSERT_TRUE(WriteTextPdf(dir.Utf8(L"five.pdf").c_str(), {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}));
    CreateDirectoryW((dir.dir + L"\\docs").c_str(), nullptr);
    for (const wchar_t* name : {L"docs\\a.pdf", L"docs\\b.pdf", L"docs\\c.pdf"}) {
        ASSERT_TRUE(WriteTextPdf(dir.Utf8(name).c_str(), {{"page"}}));
    }
    struct Case {
        const wchar_t* path;
        const char* ranges;
        size_t filesOpened;
        int pagesVisited;
    } cases[] = {
        // overlapping, repeated and past the end: pages 2, 3, then 3, 2, 3
        {L"five.pdf", "3,2-3,9-", 2, 2 * 5},
        {L"docs", "2-3", 2 * 2, 2 * 2},
    };
    for (const Case& c : cases) {
        MainWindow* win = CreateAndShowMainWindow();
        ASSERT_NE(win, nullptr);
        str::Free(flags.stressTestPath);
        flags.stressTestPath = str::Dup(dir.Utf8(c.path).c_str());
        flags.stressTestRanges = (char*)c.ranges;
        flags.stressTestCycles = 2;
        flags.exitWhenDone = false;
        StressTestTally tally;
        StartStressTest(win, flags, 9, &tally);
        flags.stressTestRanges = nullptr;
        EXPECT_TRUE(PumpUntil([&] { return tally.completed; }, 4 * kUiWaitMs)) << c.ranges;
        EXPECT_EQ(tally.filesOpened.Size(), c.filesOpened) << c.ranges;
        EXPECT_EQ(tally.pagesRendered + tally.pagesTimedOut, c.pagesVisited) << c.ranges;
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
    }
}

// Nothing to test is a failure to report, not a finished run of 0 files.
TEST_F(StressTestWindowTest, APathWithoutDocumentsIsReportedAndTheFrameStays) {
    CreateDirectoryW((dir.dir + L"\\empty").c_str(), nullptr);
    dir.MakeFile(L"empty\\notes.xyz");
    for (const wchar_t* name : {L"no such folder", L"empty"}) {
        MainWindow* win = CreateAndShowMainWindow();
        ASSERT_NE(win, nullptr);
        str::Free(flags.stressTestPath);
        flags.stressTestPath = str::Dup(dir.Utf8(name).c_str());
        StressTestTally tally;
        StartStressTest(win, flags, 1, &tally);
        EXPECT_TRUE(PumpUntil([&] { return win->stressTest == nullptr; }));
        ASSERT_EQ(gWindows.len, 1u);
        NotificationWnd* warning = GetNotificationForGroup(win->hwndCanvas, kNotifGroupStressTestSummary);
        ASSERT_NE(warning, nullptr);
        EXPECT_TRUE(warning->warning);
        EXPECT_FALSE(tally.completed);
        DestroyWindow(win->hwndFrame);
    }
}
