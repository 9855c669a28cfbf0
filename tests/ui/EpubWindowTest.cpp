// EPUB books in a real frame: in one whose chapter file holds several
// sections, an outline entry and a link in the text that name a section
// after the first land on that section's heading (its line at the top of
// the view), not on the chapter's start; a book unpacked into a folder opens
// as the book.
#include <gtest/gtest.h>

#include <string>

#include "../ZippedBytes.h"
#include "../base/TempFolder.h"
#include "CanvasInputTestUtil.h"
#include "DocWindowTest.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "core/DisplayMode.h"
#include "core/GlobalPrefs.h"
#include "engines/EngineCreate.h"
#include "toolkit/TreeViewCtrl.h"
#include "ui/panels/Sidebar.h"

#include <commctrl.h>

namespace {

std::string Filler(const char* what, int paragraphs) {
    std::string s;
    for (int i = 1; i <= paragraphs; i++) {
        s += "<p>" + std::string(what) + " paragraph " + std::to_string(i) +
             " holds words enough to fill a line or two of the page.</p>";
    }
    return s;
}

// Chapter one links to the third section of chapter two. Chapter two is
// one <section> holding its heading and three sections of pages each, as
// documentation tools write them: the second's id is on its <section>, the
// third's on an empty anchor in it.
std::vector<std::pair<const char*, std::string>> SectionsEpubFiles() {
    std::string container =
        "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
        "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
        "</rootfiles></container>";
    std::string opf =
        "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" "
        "unique-identifier=\"id\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Sections"
        "</dc:title><dc:identifier id=\"id\">sections</dc:identifier></metadata><manifest>"
        "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
        "<item id=\"c1\" href=\"text/c1.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "<item id=\"c2\" href=\"text/c2.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "</manifest><spine toc=\"ncx\"><itemref idref=\"c1\"/><itemref idref=\"c2\"/></spine></package>";
    std::string points;
    const char* entries[][2] = {{"Opening", "text/c1.xhtml"},
                                {"Chapter Two", "text/c2.xhtml"},
                                {"Second Section", "text/c2.xhtml#second"},
                                {"Third Section", "text/c2.xhtml#third"}};
    int order = 1;
    for (auto& e : entries) {
        points += "<navPoint id=\"n" + std::to_string(order) + "\" playOrder=\"" + std::to_string(order) +
                  "\"><navLabel><text>" + e[0] + "</text></navLabel><content src=\"" + e[1] + "\"/></navPoint>";
        order++;
    }
    std::string ncx = "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">"
                      "<head/><docTitle><text>Sections</text></docTitle><navMap>" +
                      points + "</navMap></ncx>";
    const char* head = "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title>"
                       "</head><body>";
    std::string c1 = std::string(head) +
                     "<h1>Opening</h1><p><a href=\"c2.xhtml#third\">Jump to the third section</a></p>" +
                     Filler("Opening", 10) + "</body></html>";
    std::string c2 = std::string(head) + "<section id=\"two\"><h1>Chapter Two</h1>" + Filler("First", 40) +
                     "<section id=\"second\"><h2>Second Section</h2>" + Filler("Second", 40) +
                     "</section><section><span id=\"third\"></span><h2>Third Section</h2>" + Filler("Third", 40) +
                     "</section></section></body></html>";
    return {{"mimetype", "application/epub+zip"},  {"META-INF/container.xml", container},
            {"OEBPS/content.opf", opf},           {"OEBPS/toc.ncx", ncx},
            {"OEBPS/text/c1.xhtml", c1},          {"OEBPS/text/c2.xhtml", c2}};
}

// where a line of text starts in the document: its page and its top
struct TextPlace {
    int pageNo = 0;
    float top = 0;
};

// the first page whose text holds text, and the top of its first character
TextPlace FindText(EngineBase* engine, const char* text) {
    std::wstring want = ToWStrTemp(text);
    for (int pageNo = 1; pageNo <= engine->PageCount(); pageNo++) {
        PageText pt = engine->ExtractPageText(pageNo);
        std::wstring s(pt.text ? pt.text : L"", (size_t)pt.len);
        size_t at = s.find(want);
        TextPlace res;
        if (at != std::wstring::npos) {
            res.pageNo = pageNo;
            res.top = (float)pt.coords[at].y;
        }
        pt.Free();
        if (res.pageNo) {
            return res;
        }
    }
    return {};
}

class EpubWindowTest : public QuietDocWindowTest {
  protected:
    bool savedShowToc = false;
    char* savedZoom = nullptr;
    char* savedMode = nullptr;
    void SetUp() override {
        QuietDocWindowTest::SetUp();
        GlobalPrefs* p = gGlobalPrefs;
        savedShowToc = p->ShowToc;
        savedZoom = str::Dup(p->DefaultZoom);
        savedMode = str::Dup(p->DefaultDisplayMode);
        p->ShowToc = true;
        // a page taller than the view, scrolled as one strip: any line of
        // it can come to the view's top
        str::ReplaceWithCopy(&p->DefaultZoom, "200");
        str::ReplaceWithCopy(&p->DefaultDisplayMode, DisplayModeToString(DisplayMode::Continuous));
    }
    void TearDown() override {
        QuietDocWindowTest::TearDown();
        GlobalPrefs* p = gGlobalPrefs;
        p->ShowToc = savedShowToc;
        str::ReplacePtr(&p->DefaultZoom, savedZoom);
        str::ReplacePtr(&p->DefaultDisplayMode, savedMode);
    }

    // Waits until place's line shows near the view's top: below the
    // window's margin, in the top third of the view (the heading's margins
    // and the page's stand between the place and the letters); else says
    // what shows.
    static testing::AssertionResult ShowsAtTop(MainWindow* win, const TextPlace& place) {
        DisplayModel* dm = win->AsFixed();
        auto atTop = [&] {
            Point pt = dm->CvtToScreen(place.pageNo, PointF(0, place.top));
            int below = pt.y - dm->windowMargin.top;
            return below >= -2 && below <= dm->viewPort.dy / 3;
        };
        if (PumpUntil(atTop) && PumpUntilDocumentWorkDone(win) && PumpUntilQueuedUiTasksRan() && atTop()) {
            return testing::AssertionSuccess();
        }
        Point pt = dm->CvtToScreen(place.pageNo, PointF(0, place.top));
        return testing::AssertionFailure() << "page " << dm->CurrentPageNo() << " shows, the page box reads '"
                                           << HwndGetTextTemp(win->hwndPageEdit) << "', the line of page "
                                           << place.pageNo << " is at y " << pt.y << " of a view "
                                           << dm->viewPort.dy << " high, whose margin is " << dm->windowMargin.top;
    }
};

} // namespace

TEST_F(EpubWindowTest, OutlineEntriesAndLinksLandOnTheirSection) {
    std::string path = WriteRaw("tessary-sections.epub", Zipped(SectionsEpubFiles()));
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    EngineBase* engine = win->AsFixed()->GetEngine();
    TextPlace chapter = FindText(engine, "Chapter Two");
    TextPlace second = FindText(engine, "Second Section");
    TextPlace third = FindText(engine, "Third Section");
    ASSERT_TRUE(chapter.pageNo > 0 && second.pageNo > chapter.pageNo && third.pageNo > second.pageNo)
        << chapter.pageNo << " " << second.pageNo << " " << third.pageNo;

    if (!win->tocVisible) {
        SetSidebarVisibility(win, true, false);
    }
    HWND tree = win->tocTreeView->hwnd;
    ASSERT_TRUE(PumpUntil([&] { return TreeView_GetRoot(tree) != nullptr; }));
    struct Entry {
        const char* row;
        TextPlace place;
    } entries[] = {{"Third Section", third}, {"Second Section", second}};
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.row);
        HTREEITEM item = FindTreeItem(tree, TreeView_GetRoot(tree), e.row);
        ASSERT_NE(nullptr, item);
        // a click as the mouse makes it: the tree follows the button from
        // its press to its release
        RECT rc{};
        TreeView_GetItemRect(tree, item, &rc, TRUE);
        LPARAM lp = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        PostMessageW(tree, WM_LBUTTONUP, 0, lp);
        SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, lp);
        EXPECT_TRUE(ShowsAtTop(win, e.place));
    }

    // the link on the first page, clicked where its text is
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdGoToFirstPage, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->ctrl->CurrentPageNo() == 1; }));
    TextPlace link = FindText(engine, "Jump to the third section");
    ASSERT_EQ(1, link.pageNo);
    ASSERT_TRUE(PumpUntil([&] { return PageElementsRead(win); }));
    LeftClick(win, CanvasPointOnPage(win, 1, 40, link.top + 4));
    EXPECT_TRUE(ShowsAtTop(win, third));
}

// A book unpacked into a folder (its "mimetype" file says EPUB) opens as the
// book: its pages, its text and its outline.
TEST_F(EpubWindowTest, AnUnpackedBookFolderOpensAsTheBook) {
    TempFolder folder;
    for (auto& [name, data] : SectionsEpubFiles()) {
        std::string path = folder.Utf8() + "\\" + str::ReplaceTemp(name, "/", "\\");
        ASSERT_TRUE(dir::CreateAll(path::GetDirTemp(path.c_str())));
        ASSERT_TRUE(file::WriteFile(path.c_str(), ByteSlice((const u8*)data.data(), data.size())));
    }
    MainWindow* win = LoadShown(folder.Utf8());
    ASSERT_NE(nullptr, win);
    EngineBase* engine = win->AsFixed()->GetEngine();
    ASSERT_NE(nullptr, AsEngineMupdf(engine)) << engine->kind;
    EXPECT_EQ(1, FindText(engine, "Jump to the third section").pageNo);
    EXPECT_GT(FindText(engine, "Third Section").pageNo, 1);
    if (!win->tocVisible) {
        SetSidebarVisibility(win, true, false);
    }
    HWND tree = win->tocTreeView->hwnd;
    ASSERT_TRUE(PumpUntil([&] { return TreeView_GetRoot(tree) != nullptr; }));
    EXPECT_NE(nullptr, FindTreeItem(tree, TreeView_GetRoot(tree), "Third Section"));
}
