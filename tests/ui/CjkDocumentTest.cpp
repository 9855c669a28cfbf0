// A PDF whose CJK font is not embedded, in the real frame: the system-font
// layer answers with a CJK font of the Windows font folder, so the page shows
// and copies the characters, not the stray Latin letters of a Latin font.
// Which font stood in is read from the log: with the folder's CJK fonts, the
// one of the collection's fallback table, both for a name no font has and
// for a name a Latin font has; without them (the entry
// ui_tests_without_cjk_fonts), the library's own CJK font.
#include <windows.h>

#include <string>

#include "DocWindowTest.h"
#include "core/Permissions.h"
#include "ui/commands/Commands.h"

#include "../TestFixtures.h"
#include "../TestWatchdog.h"
#include "../base/LogCapture.h"

namespace {

class CjkDocumentTest : public DocWindowTest {
  protected:
    static void SetUpTestSuite() {
        // copying is allowed to a program without a policy file
        ResetPoliciesForTests();
        InitializePoliciesFromFile(false, nullptr);
    }
};

// whether the Windows font folder has the Japanese serif font of the
// fallback table (the test prefix's copy of a Debian CJK font)
bool FontFolderHasMincho() {
    WCHAR dir[MAX_PATH] = {};
    GetWindowsDirectoryW(dir, MAX_PATH);
    std::wstring path = std::wstring(dir) + L"\\Fonts\\msmincho.ttf";
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

// U+3042 U+4E00 in a Type0 font of the Adobe-Japan1 collection
TEST_F(CjkDocumentTest, NonEmbeddedJapaneseFontShowsAndCopiesTheCharacters) {
    bool haveMincho = FontFolderHasMincho();
    const char* standIn = haveMincho ? "drawn with 'MS-Mincho'" : "drawn with the library's own CJK font";
    struct {
        const char* fixture;
        const char* fontName;
        const char* file;
    } cases[] = {
        // no font of the folder has this name
        {"fonts\\cjk-mincho.pdf", "Ryumin-Light", "tessary-cjk-unknown-name.pdf"},
        // a Latin font has it: drawn by glyph number it would show stray letters
        {"fonts\\cjk-latin-name.pdf", "DejaVuSans", "tessary-cjk-latin-name.pdf"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.fontName);
        WatchdogCase(c.fontName);
        std::string pdf = ReadFixture(c.fixture);
        ASSERT_FALSE(pdf.empty());
        LogCapture log;
        MainWindow* win = LoadShown(WriteRaw(c.file, pdf));
        ASSERT_NE(nullptr, win);

        // both characters are drawn: ink in the left and the right half of the text
        Rect page = win->AsFixed()->GetPageInfo(1)->pageOnScreen;
        POINT tl = {page.x, page.y};
        ClientToScreen(win->hwndCanvas, &tl);
        // the text runs from 20 to 164 points of the 200 x 100 page, 72 points high
        auto inkIn = [&](double x0, double x1) {
            RECT r = {tl.x + (int)(page.dx * x0 / 200), tl.y + (int)(page.dy * 10 / 100),
                      tl.x + (int)(page.dx * x1 / 200), tl.y + (int)(page.dy * 80 / 100)};
            Capture cap = CaptureScreenRect(r);
            int dark = 0;
            for (unsigned px : cap.px) {
                dark += Brightness(px) < 100 ? 1 : 0;
            }
            return dark;
        };
        EXPECT_GT(inkIn(20, 92), 20);
        EXPECT_GT(inkIn(92, 164), 20);
        std::string expected = std::string("LoadSystemCjkFont: '") + c.fontName + "' (ordering 2) " + standIn;
        EXPECT_TRUE(log.Has(expected)) << "expected \"" << expected << "\"; the log:\n" << log.Text();

        // the text is the characters themselves
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdSelectAll, 0);
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdCopySelection, 0);
        // a render still reading the page holds the document: the copy is
        // made once it is free
        EXPECT_TRUE(PumpUntil([] { return ClipboardText().find("\xE3\x81\x82\xE4\xB8\x80") != std::string::npos; }))
            << ClipboardText();
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
    }
}
