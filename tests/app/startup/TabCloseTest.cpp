// Closing the tab of a long document in the real program: the window keeps
// answering while the tab goes and its document is freed.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "../../TypedKeys.h"
#include "../../base/TempFolder.h"
#include "TessaryRun.h"

namespace {

// long enough that freeing it (every page goes) takes a while
constexpr int kLongDocPages = 100000;
// a 100,000-page load under Wine on a busy machine
constexpr DWORD kLongDocLoadMs = 150000;

// the frame's tab strip (a common tab control), or null
HWND FindTabStrip(HWND frame) {
    HWND found = nullptr;
    EnumChildWindows(
        frame,
        [](HWND hwnd, LPARAM lp) -> BOOL {
            WCHAR cls[64] = {};
            GetClassNameW(hwnd, cls, 64);
            if (_wcsicmp(cls, WC_TABCONTROLW) == 0) {
                *(HWND*)lp = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        (LPARAM)&found);
    return found;
}

int TabCount(HWND strip) {
    DWORD_PTR n = 0;
    SendMessageTimeoutW(strip, TCM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &n);
    return (int)n;
}

} // namespace

// Ctrl+W on the tab of a 100,000-page document, with a short one open
// beside it: the window answers all through, the tab goes, the short
// document shows at once, the long one is remembered in the history and its
// document is freed in the process.
TEST(TabClose, CtrlWOnALongDocumentClosesItsTabWhileTheWindowAnswers) {
    TempFolder tmp;
    std::wstring large = tmp.dir + L"\\large.pdf";
    std::wstring small = tmp.dir + L"\\small.pdf";
    ASSERT_TRUE(WriteBytes(large, ManyPagesPdf(kLongDocPages)));
    ASSERT_TRUE(WriteBytes(small, TextPdf({"one", "two", "three"})));
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log \"" + small + L"\" \"" + large + L"\"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    HWND pageBox = FindToolbarEdit(frame, true);
    ASSERT_TRUE(WaitUntil(
        [&] { return WindowTitle(frame) == L"large.pdf - Tessary" && WindowText(pageBox) == L"1"; }, kLongDocLoadMs))
        << "the long document never showed";
    HWND strip = FindTabStrip(frame);
    ASSERT_NE(strip, nullptr);
    int tabsBefore = TabCount(strip);
    ASSERT_GE(tabsBefore, 2);

    AnswerGauge gauge(frame);
    WindowAnswer slowest;
    SetForegroundWindow(frame);
    Type({VK_CONTROL, 'W'});
    EXPECT_TRUE(WaitUntil([&] {
        slowest = Slower(slowest, gauge.Ask(frame));
        return WindowTitle(frame) == L"small.pdf - Tessary";
    })) << "the tab did not close";
    EXPECT_EQ(TabCount(strip), tabsBefore - 1);
    EXPECT_EQ(WindowText(pageBox), L"1");
    // the model of the long document is deleted (its engine then goes on a
    // thread of its own); the window answers meanwhile
    std::string log = ReadLogFile(tmp.dir);
    size_t closed = log.find("CloseTab: ");
    ASSERT_NE(closed, std::string::npos) << log;
    size_t dmAt = log.find("dm: ", closed);
    ASSERT_NE(dmAt, std::string::npos) << log;
    std::string model = log.substr(dmAt + 4, log.find_first_of(",\r\n", dmAt) - dmAt - 4);
    bool freed = WaitUntil(
        [&] {
            slowest = Slower(slowest, gauge.Ask(frame));
            log = ReadLogFile(tmp.dir);
            return log.find("~DisplayModel: " + model) != std::string::npos;
        },
        kLongDocLoadMs);
    EXPECT_TRUE(freed) << "the closed document stays in the process: " << log;
    printf("the slowest answer: %s\n", slowest.Describe().c_str());
    EXPECT_LT(slowest.blamedMs, kFrozenWindowMs) << "the window kept its user waiting: " << slowest.Describe();

    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
    // the closed document is in the history, the short one in the session
    std::string settings = ReadFileText(tmp.dir + L"\\Tessary-settings.txt");
    EXPECT_NE(settings.find("large.pdf"), std::string::npos) << settings;
    EXPECT_NE(settings.find("small.pdf"), std::string::npos) << settings;
}
