// Reflowable documents (text, HTML, EPUB, FictionBook) are laid out for the
// reader's EBookUI settings when the window opens them: page size, font
// size, the reader's own style sheet and whether the document's counts.
#include <gtest/gtest.h>

#include <string>

#include "DocWindowTest.h"
#include "core/GlobalPrefs.h"
#include "engines/EngineCreate.h"

namespace {

struct ReflowSettings {
    float fontSize = 0;
    float layoutDx = 0;
    float layoutDy = 0;
    bool ignoreDocumentCss = false;
    const char* customCss = nullptr;
};

class ReflowSettingsTest : public DocWindowTest {
  protected:
    EBookUI saved{};
    void SetUp() override {
        saved = gGlobalPrefs->EBookUI;
        gGlobalPrefs->EBookUI.CustomCSS = nullptr;
    }
    void TearDown() override {
        str::Free(gGlobalPrefs->EBookUI.CustomCSS);
        gGlobalPrefs->EBookUI = saved;
        DocWindowTest::TearDown();
    }

    void Apply(const ReflowSettings& s) {
        EBookUI& ui = gGlobalPrefs->EBookUI;
        ui.FontSize = s.fontSize;
        ui.LayoutDx = s.layoutDx;
        ui.LayoutDy = s.layoutDy;
        ui.IgnoreDocumentCSS = s.ignoreDocumentCss;
        str::ReplaceWithCopy(&ui.CustomCSS, s.customCss);
    }

    // the file opened in a window of its own: its engine's first page box,
    // in points at 96 DPI, and its page count
    struct Layout {
        SizeF page;
        int pages = 0;
    };
    Layout Open(const std::string& path) {
        Layout res;
        MainWindow* win = LoadShown(path);
        EngineMupdf* engine = win && win->AsFixed() ? AsEngineMupdf(win->AsFixed()->GetEngine()) : nullptr;
        if (!engine) {
            ADD_FAILURE() << "not opened: " << path;
            return res;
        }
        float scale = 96.f / (float)engine->displayDPI;
        RectF box = engine->PageMediabox(1);
        res.page = SizeF(box.dx * scale, box.dy * scale);
        res.pages = engine->PageCount();
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        return res;
    }

    std::string WriteText(const char* name, const std::string& text) {
        std::string path = TempPdfPath(name);
        EXPECT_TRUE(WritePdf(path.c_str(), text));
        files.push_back(path);
        return path;
    }
};

// lines enough for several pages at any font size tried
std::string LongText() {
    std::string s;
    for (int i = 1; i <= 300; i++) {
        s += "Line " + std::to_string(i) + " of a text that the window lays out as pages.\n";
    }
    return s;
}

} // namespace

TEST_F(ReflowSettingsTest, PageAndFontSizesComeFromTheSettingsWithinTheirBounds) {
    std::string txt = WriteText("tessary-reflow.txt", LongText());
    Apply({});
    Layout standard = Open(txt);
    EXPECT_FLOAT_EQ(420.f, standard.page.dx);
    EXPECT_FLOAT_EQ(595.f, standard.page.dy);

    // a page size above 100 points is taken, 100 is not
    Apply({0, 300, 400});
    Layout small = Open(txt);
    EXPECT_FLOAT_EQ(300.f, small.page.dx);
    EXPECT_FLOAT_EQ(400.f, small.page.dy);
    Apply({0, 100, 100});
    Layout bounded = Open(txt);
    EXPECT_FLOAT_EQ(420.f, bounded.page.dx);
    EXPECT_FLOAT_EQ(595.f, bounded.page.dy);

    // a font size between 6 and 30 is taken: the text needs more pages
    Apply({12});
    EXPECT_GT(Open(txt).pages, standard.pages);
    Apply({30});
    EXPECT_EQ(standard.pages, Open(txt).pages);
    Apply({6});
    EXPECT_EQ(standard.pages, Open(txt).pages);
}

TEST_F(ReflowSettingsTest, TheReadersStyleSheetAppliesAndTheDocumentsCanBeIgnored) {
    std::string html = "<html><head><style>p { font-size: 40pt }</style></head><body>";
    for (int i = 1; i <= 40; i++) {
        html += "<p>Paragraph " + std::to_string(i) + "</p>";
    }
    html += "</body></html>";
    std::string path = WriteText("tessary-reflow.html", html);
    Apply({});
    int withDocumentCss = Open(path).pages;
    Apply({0, 0, 0, true});
    int withoutDocumentCss = Open(path).pages;
    EXPECT_LT(withoutDocumentCss, withDocumentCss);
    // the reader's own sheet: every paragraph on a page of its own
    Apply({0, 0, 0, true, "p { page-break-before: always }"});
    EXPECT_GE(Open(path).pages, 40);
}
