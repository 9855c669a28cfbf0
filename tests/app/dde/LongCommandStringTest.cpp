// A long command string from another program, by DDE or WM_COPYDATA, runs
// to its end while its frame goes on answering.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../../ScreenCapture.h"
#include "../../WindowAnswer.h"
#include "../../base/TempFolder.h"
#include "../startup/TessaryRun.h"
#include "app/dde/DdeServer.h"
#include "base/DdeClient.h"
#include "ui/menus/CommandIds.h"

namespace {

// how many commands the log says were sent to the frame
size_t SentCommands(const std::string& log) {
    return CountOf(log, "HandleCmdCommand: sending");
}

// How long the run may go without a further command: a guard against a hang
// only. The run as a whole has no bound in time: on a busy machine it takes
// as long as the machine gives it, as long as it goes on.
constexpr DWORD kNoProgressMs = 120000;

// The view's place as the screen shows it: the rows down the middle of the
// canvas where the background shows between and around the pages, whether
// or not the pages are drawn yet. (Another process's scroll bar cannot be
// read under Wine.)
std::vector<int> GapRows(HWND frame) {
    HWND canvas = FindWindowExW(frame, nullptr, L"TESSARY_CANVAS", nullptr);
    Capture c = CaptureClientOnScreen(canvas);
    std::vector<int> rows;
    if (c.dx < 3) {
        return rows;
    }
    // the canvas's left edge, beside the pages
    unsigned background = c.At(0, c.dy / 2);
    for (int y = 0; y < c.dy; y++) {
        if (c.At(c.dx / 2, y) == background) {
            rows.push_back(y);
        }
    }
    return rows;
}

// the view's place once the page box shows page and two readings of the
// screen in a row agree
std::vector<int> SettledPlace(HWND frame, const wchar_t* page) {
    std::vector<int> now, before{-1};
    WaitUntil([&] {
        before = now;
        now = GapRows(frame);
        return now == before && WindowText(FindToolbarEdit(frame, true)) == page;
    });
    return now;
}

} // namespace

// 401 commands: back and forth between the first two pages, then on to the
// second. Many more slices than one, each a page turn the frame paints.
TEST(LongCommandString, RunsToItsEndWhileTheFrameAnswers) {
    std::wstring cmds;
    for (int i = 0; i < 200; i++) {
        cmds += L"[CmdGoToNextPage][CmdGoToPrevPage]";
    }
    cmds += L"[CmdGoToNextPage]";
    const size_t count = 401;
    struct Case {
        const char* road;
        std::function<void(HWND)> send;
    } cases[] = {
        {"dde", [&](HWND) { DDEExecute(kDdeServerName, kDdeTopicName, cmds.c_str()); }},
        {"copy data", [&](HWND frame) { SendCopyData(frame, cmds); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        TempFolder tmp;
        ASSERT_TRUE(WriteBytes(tmp.dir + L"\\doc.pdf", TextPdf({"one", "two", "three"})));
        TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log \"" + tmp.dir + L"\\doc.pdf\"");
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return GetPropW(frame, L"TessaryPagePainted") != nullptr; }));
        const std::vector<int> firstPageView = SettledPlace(frame, L"1");
        AnswerGauge gauge(frame);
        std::thread sender([&] { c.send(frame); });
        WindowAnswer slowest;
        // the log, which grows by a line a command, is read once a second;
        // the wait ends when all ran, the program ended, or nothing more ran
        // for kNoProgressMs
        DWORD lastRead = 0, lastProgress = GetTickCount();
        size_t sent = 0;
        bool stalled = false;
        WaitUntil([&] {
            slowest = Slower(slowest, gauge.Ask(frame));
            if (GetTickCount() - lastRead >= 1000) {
                size_t now = SentCommands(ReadLogFile(tmp.dir));
                if (now != sent) {
                    lastProgress = GetTickCount();
                }
                sent = now;
                lastRead = GetTickCount();
            }
            stalled = GetTickCount() - lastProgress > kNoProgressMs;
            return sent == count || !run.IsRunning() || stalled;
        }, INFINITE);
        sender.join();
        EXPECT_EQ(count, SentCommands(ReadLogFile(tmp.dir))) << (stalled ? "no command ran for a while" : "");
        EXPECT_TRUE(slowest.answered && slowest.blamedMs < kFrozenWindowMs) << slowest.Describe();
        // on the second page, in the place one page turn from the first gives
        EXPECT_EQ(L"2", WindowText(FindToolbarEdit(frame, true)));
        const std::vector<int> endView = SettledPlace(frame, L"2");
        PostMessageW(frame, WM_COMMAND, CmdGoToPrevPage, 0);
        EXPECT_EQ(firstPageView, SettledPlace(frame, L"1"));
        PostMessageW(frame, WM_COMMAND, CmdGoToNextPage, 0);
        EXPECT_EQ(endView, SettledPlace(frame, L"2"));
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
    }
}
