// Mirroring a frame window for a right-to-left UI, driven by the debug
// switch so that no right-to-left translation is needed.
#include "DocWindowTest.h"

#include "core/Translations.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "toolkit/LabelWithCloseWnd.h"
#include "ui/commands/CommandDispatch.h"
#include "ui/commands/Commands.h"
#include "ui/frame/RtlLayout.h"
#include "ui/panels/Sidebar.h"

namespace {

// two pages and an outline of one item
std::string MakeOutlinedPdf() {
    std::vector<std::string> objs;
    objs.push_back("<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>");
    objs.push_back("<< /Type /Pages /Kids [6 0 R 8 0 R] /Count 2 >>");
    objs.push_back("<< /Type /Outlines /First 4 0 R /Last 4 0 R /Count 1 >>");
    objs.push_back("<< /Title (Start) /Parent 3 0 R /Dest [6 0 R /Fit] >>");
    objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 1; i <= 2; i++) {
        std::string content = "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i) + ") Tj ET";
        objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
                       "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
        objs.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    return AssemblePdf(objs);
}

std::string ClassName(HWND hwnd) {
    char name[128] = {};
    GetClassNameA(hwnd, name, (int)sizeof(name));
    return name;
}

class RtlLayoutTest : public DocWindowTest {
  protected:
    void SetUp() override {
        if (IsCurrLangRtl()) {
            GTEST_SKIP() << "the UI language already reads right to left";
        }
    }
    void TearDown() override {
        if (gDebugRtl) {
            ToggleDebugRtl();
        }
        DocWindowTest::TearDown();
    }

    static CmdResult ToggleRtl(MainWindow* win) {
        SendMessageW(win->hwndFrame, WM_COMMAND, MAKEWPARAM(CmdDebugToggleRtl, 0), 0);
        return LastCommandResult();
    }

    // every direct child of the frame but the canvas and the page
    // thumbnails has the direction
    static void ExpectMirrored(MainWindow* win, bool rtl) {
        EXPECT_EQ(rtl, IsUIRightToLeft());
        EXPECT_EQ(rtl, HwndIsRtl(win->hwndFrame));
        EXPECT_FALSE(HwndIsRtl(win->hwndCanvas));
        ASSERT_NE(nullptr, win->hwndThumbs);
        EXPECT_FALSE(HwndIsRtl(win->hwndThumbs));
        int n = 0;
        for (HWND h = GetWindow(win->hwndFrame, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
            if (h != win->hwndCanvas && h != win->hwndThumbs) {
                EXPECT_EQ(rtl, HwndIsRtl(h)) << ClassName(h);
                n++;
            }
        }
        EXPECT_GE(n, 3) << "toolbar, splitters and panes are children of the frame";
    }
};

} // namespace

TEST_F(RtlLayoutTest, DebugSwitchMirrorsTheFrameButNotTheCanvasAndBack) {
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    ExpectMirrored(win, false);

    EXPECT_EQ(CmdResult::Done, ToggleRtl(win));
    ExpectMirrored(win, true);
    // asking again for the direction the frame has changes nothing: the
    // toolbar is not made again
    HWND toolbar = win->hwndToolbar;
    UpdateRtlLayout(win);
    EXPECT_EQ(toolbar, win->hwndToolbar);
    ExpectMirrored(win, true);

    EXPECT_EQ(CmdResult::Done, ToggleRtl(win));
    ExpectMirrored(win, false);

    // a window made while the UI reads right to left starts mirrored
    ToggleDebugRtl();
    MainWindow* second = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, second);
    ExpectMirrored(second, true);
}

TEST_F(RtlLayoutTest, ShownOutlineComesBackOnTheOtherSideWithTheDocument) {
    MainWindow* win = LoadShown(WriteRaw("tessary-rtl-outline.pdf", MakeOutlinedPdf()));
    ASSERT_NE(nullptr, win);
    SetSidebarVisibility(win, true, false);
    ASSERT_TRUE(win->tocVisible);
    ASSERT_NE(nullptr, win->tocLabelWithClose);

    for (bool rtl : {true, false}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        EXPECT_EQ(CmdResult::Done, ToggleRtl(win));
        EXPECT_TRUE(PumpUntilQueuedUiTasksRan());
        ExpectMirrored(win, rtl);
        ASSERT_TRUE(IsMainWindowValid(win));
        EXPECT_TRUE(win->IsDocLoaded());
        EXPECT_TRUE(win->tocVisible);
        EXPECT_TRUE(IsWindowVisible(win->hwndTocBox));
        // the close button sits where the heading's text ends: on the left
        // of the screen when mirrored, where the mouse finds it too
        LabelWithCloseWnd* label = win->tocLabelWithClose;
        Rect b = label->closeBtnPos;
        POINT mid = {b.x + b.dx / 2, b.y + b.dy / 2};
        ClientToScreen(label->hwnd, &mid);
        Rect lr = WindowRect(label->hwnd);
        EXPECT_EQ(rtl, mid.x < lr.x + lr.dx / 2) << mid.x << " in " << lr.x << "+" << lr.dx;
        // the outline sits on the reading side of the canvas
        Rect toc = WindowRect(win->hwndTocBox);
        Rect canvas = WindowRect(win->hwndCanvas);
        EXPECT_FALSE(toc.IsEmpty());
        EXPECT_EQ(rtl, toc.x >= canvas.x + canvas.dx) << toc.x << " canvas " << canvas.x << "+" << canvas.dx;
    }
}
