// The command palette of the real program: opened from the frame with a
// document and a history, it reports no failed check in the log; its
// windows and keys are those of the toolkit's.
#include <gtest/gtest.h>

#include "../view/PdfMaker.h"
#include "../TypedKeys.h"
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

// The palette is a top-level toolkit window over the toolkit's controls,
// with their styles: its search box deletes the word before the caret on
// Ctrl+Backspace, as every edit field of the program does.
TEST(PaletteProcess, IsAToolkitWindowWhoseSearchBoxDeletesWords) {
    TempFolder docs;
    std::string doc = docs.Utf8(L"palette-keys.pdf");
    ASSERT_TRUE(WriteTextPdf(doc.c_str(), {{"one"}}));
    ViewerProcess viewer(doc);
    ASSERT_TRUE(viewer.started);
    HWND frame = viewer.WaitForPaintedFrame();
    ASSERT_NE(nullptr, frame);
    SetForegroundWindow(frame);
    PostMessageW(frame, WM_COMMAND, CmdCommandPalette, 0);
    HWND palette = nullptr, edit = nullptr, list = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        palette = FindProcessWindow(viewer.pi.dwProcessId, L"TESSARY_COMMAND_PALETTE");
        edit = palette ? FindWindowExW(palette, nullptr, L"Edit", nullptr) : nullptr;
        list = palette ? FindWindowExW(palette, nullptr, L"ListBox", nullptr) : nullptr;
        return edit && list && IsWindowVisible(palette);
    }));
    DWORD paletteStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | WS_SYSMENU;
    EXPECT_EQ((DWORD)GetWindowLongW(palette, GWL_STYLE), paletteStyle);
    EXPECT_EQ(GetClassLongW(palette, GCL_STYLE), (DWORD)CS_DBLCLKS);
    DWORD editStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
    EXPECT_EQ((DWORD)GetWindowLongW(edit, GWL_STYLE) & (editStyle | WS_BORDER | ES_MULTILINE), editStyle);
    // (the scroll bars' bits come and go with the bars)
    DWORD listStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | LBS_NOTIFY | LBS_OWNERDRAWFIXED;
    EXPECT_EQ((DWORD)GetWindowLongW(list, GWL_STYLE) & (listStyle | LBS_NOINTEGRALHEIGHT), listStyle);

    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == palette; })) << "the palette did not come to the front";
    TypeEach({'Z', 'O', 'O', 'M', VK_SPACE, 'F', 'I', 'T'});
    ASSERT_TRUE(PumpUntil([&] { return WindowTextOf(edit) == "zoom fit"; })) << WindowTextOf(edit);
    Type({VK_CONTROL, VK_BACK});
    EXPECT_TRUE(PumpUntil([&] { return WindowTextOf(edit) == "zoom "; })) << WindowTextOf(edit);
    // the message the key leaves for the box, answered as done
    EXPECT_EQ(1, SendMessageW(edit, WM_APP + 0x301, 0, 0));
    EXPECT_TRUE(PumpUntil([&] { return WindowTextOf(edit).empty(); })) << WindowTextOf(edit);

    PostMessageW(frame, WM_COMMAND, CmdExit, 0);
    DWORD code = 0;
    EXPECT_TRUE(viewer.WaitForExit(&code));
}
