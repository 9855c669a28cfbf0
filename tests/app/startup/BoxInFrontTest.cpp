// A question the viewer asks (a message box, a dialog) comes in front of
// its frame, which owns it, whoever asked for it: the command palette, a
// command of the frame (menu or key) or another program's command. A box
// left behind the frame it disables makes the viewer look frozen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "../../base/TempFolder.h"
#include "TessaryRun.h"
#include "ui/menus/CommandIds.h"

TEST(BoxInFront, AQuestionComesInFrontOfItsFrameWhoeverAskedForIt) {
    HWND other = CreateWindowExW(0, L"STATIC", L"client", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    // the sender of another program's command, joined however the case ends
    struct JoinedThread {
        std::thread t;
        ~JoinedThread() {
            if (t.joinable()) {
                t.join();
            }
        }
    } sender;
    struct Case {
        const char* road;
        std::function<void(TessaryRun&, HWND)> ask;
        int closeId; // the button that closes the box
    } cases[] = {
        {"command palette", [](TessaryRun& run, HWND frame) {
             ASSERT_TRUE(RunFromCommandPalette(run.pi.dwProcessId, frame, CmdCommandPalette, L"clear hist"));
         },
         IDNO},
        {"menu command", [](TessaryRun&, HWND frame) { PostMessageW(frame, WM_COMMAND, CmdClearHistory, 0); },
         IDNO},
        // with this program's window in front, as a client's would be;
        // (clearing the history is refused to other programs)
        {"another program's command",
         [&](TessaryRun& run, HWND frame) {
             SetForegroundWindow(other);
             WaitUntil([&] { return GetForegroundWindow() == other; }, 3000);
             AllowSetForegroundWindow(run.pi.dwProcessId);
             sender.t = std::thread([frame] { SendCopyData(frame, L"[CmdZoomCustom]"); });
         },
         IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        TempFolder tmp;
        ASSERT_TRUE(WriteBytes(tmp.dir + L"\\doc.pdf", TextPdf({"one", "two"})));
        TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" \"" + tmp.dir + L"\\doc.pdf\"");
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return GetPropW(frame, L"TessaryPagePainted") != nullptr; }));
        c.ask(run, frame);
        HWND box = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            box = FindWindowOfProcess(run.pi.dwProcessId, L"#32770");
            return box && !FindWindowOfProcess(run.pi.dwProcessId, L"TESSARY_COMMAND_PALETTE");
        }));
        EXPECT_EQ(GetWindow(box, GW_OWNER), frame);
        EXPECT_FALSE(IsWindowEnabled(frame));
        // what comes in front settles once the palette is gone
        EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == box; }, 3000))
            << "in front: " << (GetForegroundWindow() == frame ? "the frame" : "another window");
        PostMessageW(box, WM_COMMAND, c.closeId, 0);
        ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(frame) != FALSE; }));
        if (sender.t.joinable()) {
            sender.t.join();
        }
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
    }
    DestroyWindow(other);
}
