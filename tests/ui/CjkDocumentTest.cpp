// A PDF whose CJK font is not embedded, in the real frame: the system-font
// layer answers with a CJK font of the Windows font folder, so the page shows
// and copies the characters, not the stray Latin letters of a Latin font.
#include <windows.h>

#include "DocWindowTest.h"
#include "core/Permissions.h"
#include "ui/commands/Commands.h"

#include "../TestFixtures.h"

namespace {

class CjkDocumentTest : public DocWindowTest {
  protected:
    static void SetUpTestSuite() {
        // copying is allowed to a program without a policy file
        ResetPoliciesForTests();
        InitializePoliciesFromFile(false, nullptr);
    }
};

} // namespace

// U+3042 U+4E00 in a Type0 font named "Ryumin-Light" (Adobe-Japan1)
TEST_F(CjkDocumentTest, NonEmbeddedJapaneseFontShowsAndCopiesTheCharacters) {
    std::string pdf = ReadFixture("fonts\\cjk-mincho.pdf");
    ASSERT_FALSE(pdf.empty());
    MainWindow* win = LoadShown(WriteRaw("tessary-cjk.pdf", pdf));
    ASSERT_NE(nullptr, win);

    // both characters are drawn: ink in the left and the right half of the text
    Rect page = win->AsFixed()->GetPageInfo(1)->pageOnScreen;
    POINT tl = {page.x, page.y};
    ClientToScreen(win->hwndCanvas, &tl);
    // the text runs from 20 to 164 points of the 200 x 100 page, 72 points high
    auto inkIn = [&](double x0, double x1) {
        RECT r = {tl.x + (int)(page.dx * x0 / 200), tl.y + (int)(page.dy * 10 / 100),
                  tl.x + (int)(page.dx * x1 / 200), tl.y + (int)(page.dy * 80 / 100)};
        Capture c = CaptureScreenRect(r);
        int dark = 0;
        for (unsigned px : c.px) {
            dark += Brightness(px) < 100 ? 1 : 0;
        }
        return dark;
    };
    EXPECT_GT(inkIn(20, 92), 20);
    EXPECT_GT(inkIn(92, 164), 20);

    // the text is the characters themselves
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdSelectAll, 0);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdCopySelection, 0);
    // a render still reading the page holds the document: the copy is
    // made once it is free
    EXPECT_TRUE(PumpUntil([] { return ClipboardText().find("\xE3\x81\x82\xE4\xB8\x80") != std::string::npos; }))
        << ClipboardText();
}
