// The session the settings file keeps, through the real program: the tab
// that was selected when the program closed is the one selected when it
// starts again.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "../base/ChildProcess.h"
#include "../base/TempFolder.h"
#include "../view/PdfMaker.h"
#include "UiTestUtil.h"
#include "ViewerProcess.h"
#include "ui/commands/Commands.h"
#include "ui/frame/Frame.h"

namespace {

// a viewer on its own data folder, with the documents given (none: the
// saved session comes back)
struct SessionRun {
    ChildProcess process;
    HWND frame = nullptr;

    SessionRun(const std::wstring& dataDir, const std::wstring& docs) {
        if (!process.Start(ViewerExePath(), L"-appdata \"" + dataDir + L"\" " + docs)) {
            return;
        }
        PumpUntil([&] { return (frame = FindProcessWindow(process.pi.dwProcessId, kFrameClassName)) != nullptr; });
    }
    bool TitleStartsWith(const std::string& name) {
        return PumpUntil([&] { return WindowTextOf(frame).rfind(name + " - ", 0) == 0; });
    }
    bool Close() {
        PostMessageW(frame, WM_CLOSE, 0, 0);
        DWORD code = 1;
        return process.WaitForExit(kUiWaitMs, &code) && code == 0;
    }
};

std::string SessionText(std::initializer_list<std::string> files, int tabIndex) {
    std::string s = "SessionData [\n[\nTabStates [\n";
    for (const std::string& f : files) {
        s += "[\nFilePath = " + f + "\n]\n";
    }
    return s + "]\nTabIndex = " + std::to_string(tabIndex) + "\n]\n]\n";
}

} // namespace

TEST(FrameSession, TheSelectedTabComesBackSelected) {
    TempFolder tmp;
    std::string a = tmp.Utf8(L"a.pdf");
    std::string b = tmp.Utf8(L"b.pdf");
    ASSERT_TRUE(WriteTextPdf(a.c_str(), {{"A"}}));
    ASSERT_TRUE(WriteTextPdf(b.c_str(), {{"B"}}));
    TempFolder data;
    {
        SessionRun run(data.dir, L"\"" + tmp.dir + L"\\a.pdf\" \"" + tmp.dir + L"\\b.pdf\"");
        ASSERT_NE(nullptr, run.frame);
        ASSERT_TRUE(run.TitleStartsWith("b.pdf"));
        PostMessageW(run.frame, WM_COMMAND, CmdPrevTab, 0);
        ASSERT_TRUE(run.TitleStartsWith("a.pdf")) << WindowTextOf(run.frame);
        ASSERT_TRUE(run.Close());
    }
    // the first of the two saved documents, whatever else the strip held
    std::string settings = ReadSettingsFile(data.dir);
    size_t at = settings.find("TabIndex = ");
    ASSERT_NE(std::string::npos, at) << settings;
    EXPECT_EQ(1, atoi(settings.c_str() + at + 11)) << settings;
    {
        SessionRun run(data.dir, L"");
        ASSERT_NE(nullptr, run.frame);
        EXPECT_TRUE(run.TitleStartsWith("a.pdf")) << WindowTextOf(run.frame);
        ASSERT_TRUE(run.Close());
    }

    // saved tabs whose files are gone open no tab: the selection still
    // goes to the document it named
    ASSERT_TRUE(WriteSettingsFile(data.dir, SessionText({tmp.Utf8(L"gone1.pdf"), tmp.Utf8(L"gone2.pdf"), a, b}, 3)));
    SessionRun run(data.dir, L"");
    ASSERT_NE(nullptr, run.frame);
    EXPECT_TRUE(run.TitleStartsWith("a.pdf")) << WindowTextOf(run.frame);
    ASSERT_TRUE(run.Close());
}
