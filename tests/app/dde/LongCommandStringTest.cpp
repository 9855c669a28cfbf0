// A long command string from another program, by DDE or WM_COPYDATA, runs
// to its end while its frame goes on answering.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "../../WindowAnswer.h"
#include "../../base/TempFolder.h"
#include "../startup/TessaryRun.h"
#include "app/dde/DdeServer.h"
#include "base/DdeClient.h"

namespace {

// how many commands the log says were sent to the frame
size_t SentCommands(const std::string& log) {
    return CountOf(log, "HandleCmdCommand: sending");
}

// the run of all commands, some 50 s on a quiet machine: a guard against a
// hang only
constexpr DWORD kAllCommandsRunMs = 480000;

} // namespace

// 3,801 commands, 64,617 characters (within the 64 K a string may have):
// back and forth between the first two pages, then on to the second.
TEST(LongCommandString, RunsToItsEndWhileTheFrameAnswers) {
    std::wstring cmds;
    for (int i = 0; i < 1900; i++) {
        cmds += L"[CmdGoToNextPage][CmdGoToPrevPage]";
    }
    cmds += L"[CmdGoToNextPage]";
    const size_t count = 3801;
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
        ASSERT_TRUE(WaitUntil([&] { return WindowText(FindToolbarEdit(frame, true)) == L"1"; }));
        AnswerGauge gauge(frame);
        std::thread sender([&] { c.send(frame); });
        WindowAnswer slowest;
        // the log, which grows by a line a command, is read once a second
        DWORD lastRead = 0;
        size_t sent = 0;
        bool allRan = WaitUntil([&] {
            slowest = Slower(slowest, gauge.Ask(frame));
            if (GetTickCount() - lastRead >= 1000) {
                sent = SentCommands(ReadLogFile(tmp.dir));
                lastRead = GetTickCount();
            }
            return sent == count || !run.IsRunning();
        }, kAllCommandsRunMs);
        sender.join();
        EXPECT_TRUE(allRan) << SentCommands(ReadLogFile(tmp.dir)) << " of " << count << " commands ran";
        EXPECT_TRUE(slowest.answered && slowest.blamedMs < kFrozenWindowMs) << slowest.Describe();
        EXPECT_TRUE(WaitUntil([&] { return WindowText(FindToolbarEdit(frame, true)) == L"2"; }))
            << "not on the second page";
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
    }
}
