/*
 * Lays out the start page in a hidden 800 x 1000 window and checks the rectangles, captions and
 * click targets that come out. FakeHost answers the page's questions with fixed values, so the
 * positions follow from the window size and the number of documents. LayoutStartPage fills a
 * StartPageLayout and the link list together; DrawStartPageAbout paints the other form of the page
 * and fills the same list. The preferences are a global that the fixture sets before each test and
 * removes afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "base/RenderedBitmap.h"
#include "base/TempAllocator.h"
#include "engines/StartPageLayout.h"

#include <commctrl.h>

// the file history and the window's pieces the page asks for
struct FakeHost : StartPageHost {
    // Owned by the tests: GetDocuments hands out the bare pointers and TearDown deletes them.
    std::vector<FileState*> docs;
    HWND toolbar = nullptr;
    bool rtl = false;
    // Keeps the order last asked for, so that a test can tell whether the sort preference reached
    // the host.
    bool askedByFrequency = false;
    // A fixed size makes the title predictable: in an 800 pixel window it starts at 800 - 100 - 3
    // = 697, and the page below it is 1000 - 40 high.
    Size title = Size(100, 40);

    HWND GetToolbar() override {
        return toolbar;
    }
    void GetDocuments(bool byFrequency, SmallArray<FileState*>& list) override {
        askedByFrequency = byFrequency;
        for (FileState* fs : docs) {
            list.Append(fs);
        }
    }
    RenderedBitmap* LoadThumbnail(FileState* fs) override {
        return fs->thumbnail;
    }
    bool IsUIRightToLeft() override {
        return rtl;
    }
    COLORREF GetLinkColor() override {
        return RGB(0, 0, 255);
    }
    Size AboutTitleSize(HDC) override {
        return title;
    }
    // Paints nothing and adds one recognisable link, so whatever else is in the list or on the
    // bitmap came from the page itself.
    void DrawAbout(HWND, HDC, StartPageLinks& links) override {
        links.Add(Rect(1, 1, 5, 5), "about", nullptr);
    }
};

class StartPageLayoutTest : public ::testing::Test {
  protected:
    HWND hwnd = nullptr;
    HDC hdc = nullptr;
    FakeHost host;
    StartPageLinks links;

    void SetUp() override {
        gGlobalPrefs = ParseGlobalPrefs("");
        // A popup with no border or caption has a client area as large as the window, so the sizes
        // given here and in Resize are the page's own.
        hwnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 800, 1000, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(hwnd);
        hdc = GetDC(hwnd);
        if (GetDeviceCaps(hdc, LOGPIXELSY) != 96) {
            GTEST_SKIP() << "the expected positions are given for 96 DPI";
        }
    }
    // Runs even when SetUp failed or skipped the test, hence the check of hdc, which is still null
    // if the window could not be created.
    void TearDown() override {
        for (FileState* fs : host.docs) {
            DeleteFileState(fs);
        }
        if (hdc) {
            ReleaseDC(hwnd, hdc);
        }
        DestroyWindow(hwnd);
        DeleteGlobalPrefs(gGlobalPrefs);
        gGlobalPrefs = nullptr;
        ResetTempAllocator();
    }
    // Appends to the documents already there, but numbering starts at doc0 again on each call.
    void AddDocs(int n) {
        for (int i = 0; i < n; i++) {
            host.docs.push_back(NewFileState(("C:\\docs\\doc" + std::to_string(i) + ".pdf").c_str()));
        }
    }
    void Resize(int dx, int dy) {
        SetWindowPos(hwnd, nullptr, 0, 0, dx, dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Passes the same link list each time, so a second layout in one test also shows what happens
    // to the links of the first.
    void Layout(StartPageLayout& l) {
        LayoutStartPage(l, hwnd, hdc, &host, &links);
    }
};

static std::string RectStr(const Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.dx) + "," + std::to_string(r.dy);
}

// Forty documents are more than any case can show, so the window alone decides the grid. Rows are
// 208 pixels apart, so 5000 pixels would hold more than twenty of them if the limit of 30
// thumbnails did not stop at ten.
TEST_F(StartPageLayoutTest, GridColumnsRowsAndCells) {
    AddDocs(40);
    struct Case {
        int dx, dy;
        int columns, rows, thumbnails;
    } cases[] = {
        {200, 1000, 1, 4, 4},    // narrower than one column: still one
        {2000, 1000, 5, 4, 20},  // room for seven: five
        {800, 5000, 3, 10, 30},  // at most 30 / 3 rows, whatever the height
        {800, 200, 3, 0, 0},     // no room for a row
    };
    for (const Case& c : cases) {
        Resize(c.dx, c.dy);
        StartPageLayout l;
        Layout(l);
        EXPECT_EQ(l.columns, c.columns) << c.dx;
        EXPECT_EQ(l.rows, c.rows) << c.dx;
        EXPECT_EQ((int)l.thumbnails.len, c.thumbnails) << c.dx;
        // The extra link is the one that opens a file; it is there even when no row fits.
        EXPECT_EQ(links.Size(), 1 + c.thumbnails) << c.dx;
    }

    // too narrow for the margins: the grid starts 8 pixels in
    Resize(200, 1000);
    StartPageLayout narrow;
    Layout(narrow);
    EXPECT_EQ(narrow.thumbnails.els[0].thumbnail.x, 8);
}

// Three 212 pixel thumbnails with gaps of 38 take 712 pixels, which centred in 800 leaves 44 at
// the left. The seventh document is in row 2, column 0, so its y is 50 + 2 * 208 = 466. Its
// caption starts 3 below the thumbnail, and the link covers both: 150 + 3 + 20 = 173.
TEST_F(StartPageLayoutTest, SevenDocumentsInThreeColumns) {
    AddDocs(7);
    StartPageLayout l;
    Layout(l);
    EXPECT_EQ(l.columns, 3);
    EXPECT_EQ(l.rows, 3); // 3, 3 and 1
    ASSERT_EQ(l.thumbnails.len, 7u);
    EXPECT_EQ(l.rc.dy, 1000 - host.title.dy);
    EXPECT_EQ(RectStr(l.titleRect), "697,0,100,40");
    EXPECT_EQ(RectStr(l.thumbnails.els[0].thumbnail), "44,50,212,150");
    EXPECT_EQ(RectStr(l.thumbnails.els[2].thumbnail), "544,50,212,150");
    StartPageThumbnail& last = l.thumbnails.els[6];
    EXPECT_EQ(RectStr(last.thumbnail), "44,466,212,150");
    EXPECT_EQ(RectStr(last.caption), "64,619,192,20");
    EXPECT_EQ(last.fs, host.docs[6]);
    ASSERT_TRUE(last.link);
    EXPECT_EQ(RectStr(last.link->rect), "44,466,212,173");
    EXPECT_STREQ(last.link->target, "C:\\docs\\doc6.pdf");
    EXPECT_STREQ(last.link->tooltip, "C:\\docs\\doc6.pdf");
    // Link 0 opens a file, so document i has link i + 1.
    EXPECT_EQ(links.At(7), last.link);
    EXPECT_FALSE(host.askedByFrequency);
    EXPECT_STREQ(l.heading.text, "Recently Opened");
    EXPECT_EQ(l.heading.rect.x, 44);
    EXPECT_EQ(l.heading.rect.y, (50 - l.heading.rect.dy) / 2);

    // a new layout replaces the links of the last one
    StartPageLayout again;
    Layout(again);
    EXPECT_EQ(links.Size(), 8);
    EXPECT_STREQ(links.At(0)->target, "<File,Open>");
}

TEST_F(StartPageLayoutTest, ThumbnailsOfOtherShapesSitAtTheCellBottom) {
    AddDocs(3);
    // Twice as wide as the cell: scaled to 212 it is 75 high, so it starts at 50 + 150 - 75 = 125
    // and its caption stays level with its neighbours'. The layout goes by the size given here,
    // not by the 1 x 1 bitmap.
    host.docs[0]->thumbnail = new RenderedBitmap(CreateBitmap(1, 1, 1, 32, nullptr), Size(424, 150));
    // taller than the cell: cut to the cell
    host.docs[1]->thumbnail = new RenderedBitmap(CreateBitmap(1, 1, 1, 32, nullptr), Size(212, 600));
    host.docs[2]->thumbnail = new RenderedBitmap(CreateBitmap(1, 1, 1, 32, nullptr), Size(212, 150));
    StartPageLayout l;
    Layout(l);
    ASSERT_EQ(l.thumbnails.len, 3u);
    EXPECT_EQ(RectStr(l.thumbnails.els[0].thumbnail), "44,125,212,75");
    EXPECT_EQ(RectStr(l.thumbnails.els[0].caption), "64,203,192,20");
    EXPECT_EQ(l.thumbnails.els[0].imageSize.dx, 424);
    EXPECT_EQ(RectStr(l.thumbnails.els[1].thumbnail), "294,50,212,150");
    EXPECT_EQ(RectStr(l.thumbnails.els[2].thumbnail), "544,50,212,150");
}

TEST_F(StartPageLayoutTest, HeadingOpenLinkAndMirroring) {
    // Registers the toolbar window class, without which the next call cannot create the window.
    InitCommonControls();
    host.toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"", WS_CHILD, 0, 0, 100, 30, hwnd, nullptr, nullptr, nullptr);
    ASSERT_TRUE(host.toolbar);
    // Width and height differ, so an icon rectangle with the two swapped would not match.
    HIMAGELIST images = ImageList_Create(24, 20, ILC_COLOR32, 1, 1);
    SendMessageW(host.toolbar, TB_SETIMAGELIST, 0, (LPARAM)images);

    // no documents: the heading starts at the margin
    StartPageLayout empty;
    Layout(empty);
    EXPECT_EQ(empty.thumbnails.len, 0u);
    const Rect& h = empty.heading.rect;
    EXPECT_EQ(h.x, 40);
    EXPECT_GT(h.dx, 0);
    EXPECT_EQ(RectStr(empty.openIconRect),
              RectStr(Rect(h.x + h.dx + 16, h.y + h.dy - 4 - 20, 24, 20)));
    const Rect& t = empty.openLink.rect;
    EXPECT_EQ(t.x, h.x + h.dx + 16 + 24 + 3);
    EXPECT_EQ(t.y + t.dy, h.y + h.dy - 7);
    EXPECT_TRUE(empty.openLink.isLink);
    ASSERT_EQ(links.Size(), 1);
    Rect expected = empty.openIconRect.Union(t);
    expected.Inflate(10, 10);
    EXPECT_EQ(RectStr(links.At(0)->rect), RectStr(expected));
    EXPECT_EQ(links.At(0)->tooltip, nullptr);

    // right to left: the first thumbnail in the top-right cell
    AddDocs(2);
    host.rtl = true;
    gGlobalPrefs->HomePageSortByFrequentlyRead = true;
    StartPageLayout rtl;
    Layout(rtl);
    EXPECT_TRUE(host.askedByFrequency);
    EXPECT_STREQ(rtl.heading.text, "Frequently Read");
    // Mirrored from the left edge 44: 800 - 44 - 212 = 544. The 20 pixels a caption leaves free
    // are now at its right.
    EXPECT_EQ(RectStr(rtl.thumbnails.els[0].thumbnail), "544,50,212,150");
    EXPECT_EQ(RectStr(rtl.thumbnails.els[0].caption), "544,203,192,20");
    EXPECT_EQ(RectStr(rtl.thumbnails.els[1].thumbnail), "294,50,212,150");
    const Rect& rh = rtl.heading.rect;
    EXPECT_EQ(rh.x + rh.dx, 800 - 44);
    EXPECT_EQ(rtl.openIconRect.x + rtl.openIconRect.dx, rh.x - 16);
    EXPECT_EQ(rtl.openLink.rect.x + rtl.openLink.rect.dx, rtl.openIconRect.x - 3);
    // A toolbar does not own its image list, so the list is destroyed separately, once nothing
    // uses it.
    DestroyWindow(host.toolbar);
    ImageList_Destroy(images);
}

TEST_F(StartPageLayoutTest, AboutWithShowListLink) {
    const int dx = 800, dy = 1000;
    HDC mem = CreateCompatibleDC(hdc);
    // Made for the window's DC because a new memory DC holds a monochrome bitmap, and one
    // compatible with that could not show the link colour.
    HBITMAP bmp = CreateCompatibleBitmap(hdc, dx, dy);
    HGDIOBJ prev = SelectObject(mem, bmp);
    RECT all = {0, 0, dx, dy};
    FillRect(mem, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));

    DrawStartPageAbout(hwnd, mem, &host, &links);
    // Drawn twice on purpose: links left from the first call would make four instead of two.
    DrawStartPageAbout(hwnd, mem, &host, &links);
    ASSERT_EQ(links.Size(), 2);
    EXPECT_STREQ(links.At(0)->target, "about");
    StartPageLink* show = links.At(1);
    EXPECT_STREQ(show->target, "<View,ShowList>");
    EXPECT_EQ(show->tooltip, nullptr);
    // in the bottom-right corner, 8 pixels in, and grown by 8 again
    EXPECT_EQ(show->rect.x + show->rect.dx, dx);
    EXPECT_EQ(show->rect.y + show->rect.dy, dy);
    Rect text = show->rect;
    text.Inflate(-8, -8);
    EXPECT_GT(text.dx, 0);
    // the underline, in the link colour
    int underlineY = text.y + text.dy - 1;
    EXPECT_EQ(GetPixel(mem, text.x + 1, underlineY), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(mem, text.x + text.dx - 1, underlineY), RGB(0, 0, 255));
    // Counts pixels of any colour but white, since smoothed text has shades besides the link
    // colour. The underline's row is left out, so it cannot pass for text.
    int blue = 0;
    for (int y = text.y; y < underlineY; y++) {
        for (int x = text.x; x < text.x + text.dx; x++) {
            blue += GetPixel(mem, x, y) != RGB(255, 255, 255);
        }
    }
    EXPECT_GT(blue, 10) << "the text is painted";
    EXPECT_EQ(GetPixel(mem, text.x - 2, underlineY), RGB(255, 255, 255));

    // documents are not remembered, or the settings may not be saved: no
    // link to their list
    gGlobalPrefs->RememberOpenedFiles = false;
    DrawStartPageAbout(hwnd, mem, &host, &links);
    ASSERT_EQ(links.Size(), 1);
    EXPECT_STREQ(links.At(0)->target, "about");
    // Set back first, so that the missing permission alone can account for the missing link below.
    gGlobalPrefs->RememberOpenedFiles = true;
    // The restrictions are global to the test program; without putting the old value back, later
    // tests would run without this permission.
    int granted = gPolicyRestrictions;
    RestrictPolicies(Perm::SavePreferences);
    DrawStartPageAbout(hwnd, mem, &host, &links);
    gPolicyRestrictions = granted;
    EXPECT_EQ(links.Size(), 1);

    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(mem, prev);
    DeleteObject(bmp);
    DeleteDC(mem);
}
