// The real program follows ShowMenubar and ShowToolbar from its settings
// file: at start, after the file was changed from outside, and F8 then
// toggles from the state the window shows.
#include <gtest/gtest.h>

#include "../view/PdfMaker.h"
#include "ViewerProcess.h"

#include <commctrl.h>

namespace {

HWND ReBarOf(HWND frame) {
    return FindWindowExW(frame, nullptr, REBARCLASSNAMEW, nullptr);
}

bool ToolbarShown(HWND frame) {
    HWND rebar = ReBarOf(frame);
    return rebar && IsWindowVisible(rebar);
}

} // namespace

TEST(MenuBarSettings, MenuBarAndToolbarFollowTheSettingsFile) {
    TempFolder data;
    TempFolder docs;
    std::string pdf = docs.Utf8(L"settings-doc.pdf");
    ASSERT_TRUE(WriteTextPdf(pdf.c_str(), {{"Page one", "WWWWWWWW"}}));
    ASSERT_TRUE(WriteSettingsFile(data.dir, "ShowMenubar = false\nShowToolbar = false\n"));
    ViewerProcess viewer(pdf, data.dir);
    ASSERT_TRUE(viewer.started);
    HWND frame = viewer.WaitForPaintedFrame();
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(nullptr, GetMenu(frame)) << "ShowMenubar = false at start";
    EXPECT_FALSE(ToolbarShown(frame)) << "ShowToolbar = false at start";

    // the file changed by another program: both come back
    ASSERT_TRUE(WriteSettingsFile(data.dir, "ShowMenubar = true\nShowToolbar = true\n"));
    EXPECT_TRUE(PumpUntil([&] { return GetMenu(frame) != nullptr && ToolbarShown(frame); }))
        << "menu " << GetMenu(frame) << " toolbar " << ToolbarShown(frame);

    // F8 hides the toolbar the user sees (not shows it a second time)
    PostMessageW(frame, WM_KEYDOWN, VK_F8, 0);
    PostMessageW(frame, WM_KEYUP, VK_F8, 0xC0000001);
    EXPECT_TRUE(PumpUntil([&] { return !ToolbarShown(frame); }));
}
