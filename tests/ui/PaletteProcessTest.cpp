// The command palette of the real program: opened from the frame with a
// document and a history, it reports no failed check in the log.
#include <gtest/gtest.h>

#include "../view/PdfMaker.h"
#include "ViewerProcess.h"
#include "ui/menus/CommandIds.h"

TEST(PaletteProcess, OpensWithoutFailedChecks) {
    TempFolder docs;
    std::string a = docs.Utf8(L"palette-a.pdf");
    std::string b = docs.Utf8(L"palette-b.pdf");
    ASSERT_TRUE(WriteTextPdf(a.c_str(), {{"Page one", "WWWW"}, {"Page two", "WWWW"}}));
    ASSERT_TRUE(WriteTextPdf(b.c_str(), {{"Other", "WWWW"}}));
    // a history with another document in it
    ViewerProcess first(b, {}, L"-log");
    ASSERT_TRUE(first.started);
    ASSERT_NE(nullptr, first.WaitForPaintedFrame());
    PostMessageW(FindProcessWindow(first.pi.dwProcessId, kFrameClassName), WM_COMMAND, CmdExit, 0);
    DWORD code = 0;
    ASSERT_TRUE(first.WaitForExit(&code));

    ViewerProcess viewer(a, first.dataDir.dir, L"-log");
    ASSERT_TRUE(viewer.started);
    HWND frame = viewer.WaitForPaintedFrame();
    ASSERT_NE(nullptr, frame);
    PostMessageW(frame, WM_COMMAND, CmdCommandPalette, 0);
    HWND palette = nullptr;
    EXPECT_TRUE(PumpUntil([&] {
        palette = FindProcessWindow(viewer.pi.dwProcessId, L"TESSARY_COMMAND_PALETTE");
        return palette != nullptr;
    }));
    // the list is drawn before the log is read
    RedrawWindow(palette, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PostMessageW(frame, WM_COMMAND, CmdExit, 0);
    EXPECT_TRUE(viewer.WaitForExit(&code));
    std::string log = first.ReadLog();
    ASSERT_NE(std::string::npos, log.find("gCommandPaletteHwnd")) << "the palette's run is in the log";
    EXPECT_EQ(std::string::npos, log.find("_uploadDebugReport")) << log;
}
