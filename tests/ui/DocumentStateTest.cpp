// What a document remembers: the view a tab leaves when it closes or the
// program exits comes back when the document opens again.
#include <gtest/gtest.h>

#include "DocWindowTest.h"
#include "UiCommandTestUtil.h"
#include "ViewerProcess.h"
#include "TestFixtures.h"
#include "base/WinUtil.h"
#include "core/FileHistory.h"
#include "ui/menus/CommandIds.h"

namespace {

class DocumentStateTest : public DocWindowTest {
  protected:
    void SetUp() override {
        EnsureDefaultPolicies();
    }
};

bool BoxShows(HWND pageBox, const std::string& text) {
    return PumpUntil([&] { return WindowTextOf(pageBox) == text; });
}

// the lines of the FileStates entry of path in a settings text
std::string FileStateText(const std::string& settings, const std::string& path) {
    size_t at = settings.find("FilePath = " + path);
    if (at == std::string::npos) {
        return {};
    }
    size_t end = settings.find("\n\t]", at);
    return settings.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

} // namespace

TEST_F(DocumentStateTest, ClosedTabReopensWithItsPageViewAndOutline) {
    std::string outlined = WriteRaw("tessary-docstate-outline.pdf", MakeOutlinePdf());
    std::string other = WriteDoc("tessary-docstate-other.pdf", {"one", "two"});
    ASSERT_NE(nullptr, LoadShown(other));
    MainWindow* win = Load(outlined);
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(win, FindMainWindowByFile(other.c_str(), false));
    // the user changes the view and the outline from how they came up
    bool showToc = win->tocVisible;
    DisplayMode modeBefore = win->ctrl->GetDisplayMode();
    struct Input {
        UINT msg;
        WPARAM wp;
    } inputs[] = {
        {WM_COMMAND, CmdRotateRight},
        {WM_COMMAND, CmdToggleContinuousView},
        {WM_COMMAND, CmdToggleBookmarks},
        {WM_KEYDOWN, VK_END},
    };
    for (const Input& in : inputs) {
        PostMessageW(win->hwndFrame, in.msg, in.wp, 0);
    }
    ASSERT_TRUE(PumpUntil([&] {
        return win->tocVisible != showToc && win->ctrl->CurrentPageNo() == 9 &&
               win->ctrl->GetDisplayMode() != modeBefore;
    }));
    DisplayMode modeLeft = win->ctrl->GetDisplayMode();
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdClose, 0);
    ASSERT_TRUE(PumpUntil([&] { return !FindTabByFile(outlined.c_str()); }));

    // opened again (as the history, the palette or a link would)
    ASSERT_EQ(win, Load(outlined, win));
    EXPECT_TRUE(BoxShows(win->hwndPageEdit, "9"));
    DisplayModel* dm = win->AsFixed();
    ASSERT_NE(nullptr, dm);
    EXPECT_EQ(90, dm->GetRotation());
    EXPECT_EQ(modeLeft, dm->GetDisplayMode());
    EXPECT_NE(showToc, win->tocVisible);
    EXPECT_NE(showToc, IsWindowVisible(win->hwndTocBox) != 0);
}

// A comic opens right to left as the user last read it, and a comic never
// read before as the settings read comics.
TEST_F(DocumentStateTest, ComicsReopenInTheirReadingOrder) {
    bool mangaBefore = gGlobalPrefs->ComicBookUI.CbxMangaMode;
    struct Case {
        bool mangaSetting;
        const char* name;
    } cases[] = {
        {true, "tessary-docstate-manga.cbz"},
        {false, "tessary-docstate-western.cbz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gGlobalPrefs->ComicBookUI.CbxMangaMode = c.mangaSetting;
        std::string path = TempPdfPath(c.name);
        files.push_back(path);
        ASSERT_TRUE(CopyFileA(FixturePath("comic/comic.cbz").c_str(), path.c_str(), FALSE));
        // beside another document: closing the comic's tab keeps the window
        MainWindow* win = LoadShown(WriteDoc("tessary-docstate-beside.pdf", {"beside"}));
        ASSERT_NE(nullptr, win);
        ASSERT_EQ(win, Load(path, win));
        ASSERT_NE(nullptr, win->AsFixed());
        EXPECT_EQ(c.mangaSetting, win->AsFixed()->GetDisplayR2L());

        // the user turns the reading order round and closes the tab
        PostMessageW(win->hwndFrame, WM_COMMAND, CmdToggleMangaMode, 0);
        ASSERT_TRUE(PumpUntil([&] { return win->AsFixed()->GetDisplayR2L() != c.mangaSetting; }));
        PostMessageW(win->hwndFrame, WM_COMMAND, CmdClose, 0);
        ASSERT_TRUE(PumpUntil([&] { return !FindTabByFile(path.c_str()); }));

        win = Load(path, win);
        ASSERT_NE(nullptr, win);
        ASSERT_NE(nullptr, win->AsFixed());
        EXPECT_EQ(!c.mangaSetting, win->AsFixed()->GetDisplayR2L()) << "the setting beat the comic's own order";
        TearDown();
        files.clear();
    }
    gGlobalPrefs->ComicBookUI.CbxMangaMode = mangaBefore;
}

// A document left at a zoom of its own opens again at the same spot of its
// page; one left at fit content opens again at its page as that zoom shows
// a page, not at the spot the content was scrolled to.
TEST_F(DocumentStateTest, FitContentReopensAtThePageButNotAtTheSpotLeft) {
    std::string doc = WriteDoc("tessary-docstate-fit-content.pdf", {"one", "two", "three", "four", "five"});
    MainWindow* win = LoadShown(WriteDoc("tessary-docstate-fit-content-beside.pdf", {"beside"}));
    ASSERT_NE(nullptr, win);
    struct Case {
        const char* name;
        int zoomCmd;
        bool spotKept;
    } cases[] = {
        {"actual size", CmdZoomActualSize, true},
        {"fit content", CmdZoomFitContent, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(win, Load(doc, win));
        DisplayModel* dm = win->AsFixed();
        ASSERT_NE(nullptr, dm);
        SendMessageW(win->hwndFrame, WM_COMMAND, c.zoomCmd, 0);
        // fit content reads the pages' content once a render lets go of the
        // document, and places the view again then
        ASSERT_TRUE(PumpUntilDocumentWorkDone(win));
        // as it shows page 3 from its top
        SendMessageW(win->hwndFrame, WM_KEYDOWN, VK_HOME, 0);
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdGoToNextPage, 0);
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdGoToNextPage, 0);
        ASSERT_EQ(3, dm->CurrentPageNo());
        ScrollState top = dm->GetScrollState();
        // then a few lines further down
        for (int i = 0; i < 3; i++) {
            SendMessageW(win->hwndFrame, WM_KEYDOWN, VK_DOWN, 0);
        }
        ScrollState left = dm->GetScrollState();
        ASSERT_EQ(3, left.page);
        ASSERT_GT(left.y, top.y + 5);
        PostMessageW(win->hwndFrame, WM_COMMAND, CmdClose, 0);
        ASSERT_TRUE(PumpUntil([&] { return !FindTabByFile(doc.c_str()); }));
        FileState* fs = gFileHistory.Find(doc.c_str());
        ASSERT_NE(nullptr, fs);
        EXPECT_NEAR(left.y, fs->ScrollPos.Y, 1.0) << "the spot is remembered either way";

        ASSERT_EQ(win, Load(doc, win));
        dm = win->AsFixed();
        ASSERT_NE(nullptr, dm);
        ASSERT_TRUE(PumpUntilDocumentWorkDone(win));
        EXPECT_TRUE(BoxShows(win->hwndPageEdit, "3"));
        ScrollState back = dm->GetScrollState();
        EXPECT_EQ(3, back.page);
        EXPECT_NEAR(c.spotKept ? left.y : top.y, back.y, 1.0);
        PostMessageW(win->hwndFrame, WM_COMMAND, CmdClose, 0);
        ASSERT_TRUE(PumpUntil([&] { return !FindTabByFile(doc.c_str()); }));
    }
}

// The real program: the page a document is left at is written on exit, and
// the next start shows it there, from its own state or from the restored
// session.
TEST(DocumentStateProcess, ReopensWhereItWasLeftAfterExit) {
    std::string doc = TempPdfPath("tessary-docstate-exit.pdf");
    ASSERT_TRUE(WriteTextPdf(doc.c_str(), {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}, {"7"}, {"8"}}));
    struct Case {
        const char* name;
        const char* settings;
    } cases[] = {
        {"the document's own state", "RestoreSession = false\n"},
        {"the restored session", "RestoreSession = true\n"},
    };
    // one page at a time: the page left is the page shown, whatever the
    // frame's size on the next start
    const std::string view = "DefaultDisplayMode = single page\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dataDir;
        ASSERT_TRUE(WriteSettingsFile(dataDir.dir, view + c.settings));
        {
            ViewerProcess viewer(doc, dataDir.dir);
            ASSERT_TRUE(viewer.started);
            HWND frame = viewer.WaitForPaintedFrame();
            ASSERT_NE(nullptr, frame);
            HWND pageBox = FindPageBox(frame);
            ASSERT_NE(nullptr, pageBox);
            EXPECT_TRUE(BoxShows(pageBox, "1"));
            PostMessageW(frame, WM_KEYDOWN, VK_END, 0);
            EXPECT_TRUE(BoxShows(pageBox, "8"));
            PostMessageW(frame, WM_CLOSE, 0, 0);
            DWORD exitCode = 1;
            ASSERT_TRUE(viewer.WaitForExit(&exitCode));
        }
        std::string settings = ReadSettingsFile(dataDir.dir);
        std::string state = FileStateText(settings, doc);
        EXPECT_NE(std::string::npos, state.find("UseDefaultState = false")) << settings;
        EXPECT_NE(std::string::npos, state.find("PageNo = 8")) << state;

        ViewerProcess again(doc, dataDir.dir);
        ASSERT_TRUE(again.started);
        HWND frame = again.WaitForPaintedFrame();
        ASSERT_NE(nullptr, frame);
        EXPECT_TRUE(BoxShows(FindPageBox(frame), "8"));
        PostMessageW(frame, WM_CLOSE, 0, 0);
        DWORD exitCode = 1;
        EXPECT_TRUE(again.WaitForExit(&exitCode));
    }
    DeleteFileA(doc.c_str());
}

// A PDF that asks for pages two by two from a single first page, read right
// to left, opens so in a window whose default layout is automatic; one that
// asks nothing opens as one continuous column, read left to right.
TEST_F(DocumentStateTest, APdfOpensInTheLayoutAndReadingOrderItAsksFor) {
    struct Case {
        const char* name;
        const char* catalogExtra;
        DisplayMode mode;
        bool r2l;
    } cases[] = {
        {"tessary-docstate-bookview.pdf", "/PageLayout /TwoColumnRight /ViewerPreferences << /Direction /R2L >>",
         DisplayMode::ContinuousBookView, true},
        {"tessary-docstate-facing.pdf", "/PageLayout /TwoPageLeft", DisplayMode::ContinuousFacing, false},
        {"tessary-docstate-plain.pdf", "", DisplayMode::Continuous, false},
    };
    ASSERT_EQ(DisplayMode::Automatic, (DisplayMode)gGlobalPrefs->defaultDisplayModeEnum);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pdf = MakeTextPdf({{"one"}, {"two"}, {"three"}});
        size_t catalog = pdf.find("/Type /Catalog");
        ASSERT_NE(std::string::npos, catalog);
        // MuPDF repairs the offsets the longer catalog moves
        pdf.insert(catalog, std::string(c.catalogExtra) + " ");
        MainWindow* win = LoadShown(WriteRaw(c.name, pdf));
        ASSERT_NE(nullptr, win);
        ASSERT_NE(nullptr, win->AsFixed());
        EXPECT_EQ(c.mode, win->ctrl->GetDisplayMode());
        EXPECT_EQ(c.r2l, win->AsFixed()->GetDisplayR2L());
        TearDown();
        files.clear();
    }
}
