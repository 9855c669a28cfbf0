// The toolbar's page box, page count and page information follow every way
// the current page changes: keys, commands and finding text.
#include <gtest/gtest.h>

#include "DocWindowTest.h"
#include "KeyboardInput.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "core/Permissions.h"
#include "ui/menus/CommandIds.h"
#include "ui/find/Find.h"
#include "ui/notifications/Notifications.h"

#include <commctrl.h>

namespace {

class PageBoxTest : public DocWindowTest {
  protected:
    static std::string PageBox(MainWindow* win) {
        return HwndGetTextTemp(win->hwndPageEdit);
    }

    // waits until the page box shows text; false (with the text seen) otherwise
    static testing::AssertionResult BoxShows(MainWindow* win, const std::string& text) {
        if (PumpUntil([&] { return PageBox(win) == text; })) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "page box shows '" << PageBox(win) << "', not '" << text << "'";
    }

    static void PostKey(MainWindow* win, WPARAM vk) {
        PostMessageW(win->hwndFrame, WM_KEYDOWN, vk, 0);
    }
};

} // namespace

TEST_F(PageBoxTest, FollowsKeysCommandsAndFind) {
    std::string path = WriteDoc("tessary-pagebox.pdf", {"one", "two", "three", "the Needle", "five", "six"});
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    EXPECT_TRUE(BoxShows(win, "1"));
    EXPECT_EQ(" / 6", std::string(HwndGetTextTemp(win->hwndPageTotal)));

    struct Step {
        const char* what;
        std::function<void()> input;
        const char* box;
    };
    auto command = [&](int cmd) { PostMessageW(win->hwndFrame, WM_COMMAND, cmd, 0); };
    Step steps[] = {
        {"End", [&] { PostKey(win, VK_END); }, "6"},
        {"first page command", [&] { command(CmdGoToFirstPage); }, "1"},
        {"next page command", [&] { command(CmdGoToNextPage); }, "2"},
        {"scroll bar to the end", [&] { PostMessageW(win->hwndCanvas, WM_VSCROLL, SB_BOTTOM, 0); }, "6"},
        {"previous page command", [&] { command(CmdGoToPrevPage); }, "5"},
        {"find from the find box",
         [&] {
             SetWindowTextW(win->hwndFindEdit, L"Needle");
             SendMessageW(win->hwndFindEdit, EM_SETMODIFY, TRUE, 0);
             PostMessageW(win->hwndFindEdit, WM_CHAR, VK_RETURN, 0);
         },
         "4"},
    };
    for (const Step& s : steps) {
        s.input();
        EXPECT_TRUE(BoxShows(win, s.box)) << s.what;
    }

    // a shown page information follows as well
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePageInfo, 0);
    PostKey(win, VK_END);
    EXPECT_TRUE(PumpUntil([&] { return !ChildTextsStartingWith(win->hwndCanvas, "Page: 6 / 6").empty(); }));
}

TEST_F(PageBoxTest, ShowsPageLabelsAndTheNumberBesideThem) {
    std::string pdf = MakeTextPdf({{"a"}, {"b"}, {"c"}, {"d"}});
    // roman numbers for the first two pages, then 1, 2
    std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    pdf.replace(pdf.find(catalog), catalog.size(),
                "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 2 << /S /D >>] >> >>");
    MainWindow* win = LoadShown(WriteRaw("tessary-pagebox-labels.pdf", pdf));
    ASSERT_NE(nullptr, win);
    EXPECT_TRUE(BoxShows(win, "i"));
    PostMessageW(win->hwndFrame, WM_KEYDOWN, VK_END, 0);
    EXPECT_TRUE(BoxShows(win, "2"));
    EXPECT_EQ("4 / 4", std::string(HwndGetTextTemp(win->hwndPageTotal)));
}

namespace {
LRESULT CALLBACK CountPaints(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR counter) {
    if (msg == WM_PAINT) {
        ++*(int*)counter;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}
} // namespace

// Beside page labels the count shows the current page's number, so it
// changes with every page. Only the page box and the count paint again for
// it: the toolbar does not clip its boxes, and painting it again painted
// every button and box on each Page Down.
TEST_F(PageBoxTest, APageDownBesideLabelsPaintsOnlyThePageBoxAndTheCount) {
    std::string pdf = MakeTextPdf(std::vector<PdfPageLines>(12, PdfPageLines{"page"}));
    std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    pdf.replace(pdf.find(catalog), catalog.size(),
                "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 2 << /S /D >>] >> >>");
    MainWindow* win = LoadShown(WriteRaw("tessary-pagebox-labels-paints.pdf", pdf));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(ForegroundFrame(win));
    HWND still[] = {win->hwndToolbar, win->hwndPageLabel, win->hwndPageBg, win->hwndFindLabel, win->hwndFindBg,
                    win->hwndFindEdit};
    auto nothingDue = [&] {
        for (HWND h : still) {
            if (GetUpdateRect(h, nullptr, FALSE)) {
                return false;
            }
        }
        return !GetUpdateRect(win->hwndPageTotal, nullptr, FALSE) && !GetUpdateRect(win->hwndPageEdit, nullptr, FALSE);
    };
    // (a static paints its new text at once, without a WM_PAINT: the
    // screen tells that the count changed)
    // off the first page first: that enables the toolbar's Previous Page
    TypeEach({VK_NEXT});
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return PageBox(win) != "i" && nothingDue(); })) << PageBox(win);
    std::string count = HwndGetTextTemp(win->hwndPageTotal);
    std::string box = PageBox(win);
    Capture countBefore = CaptureScreenRect(ToRECT(WindowRect(win->hwndPageTotal)));

    int paints[std::size(still)] = {};
    for (size_t i = 0; i < std::size(still); i++) {
        ASSERT_TRUE(SetWindowSubclass(still[i], CountPaints, 77, (DWORD_PTR)&paints[i]));
    }
    TypeEach({VK_NEXT});
    bool followed = PumpWithShortcutsUntil([&] {
        return HwndGetTextTemp(win->hwndPageTotal) != count && PageBox(win) != box && nothingDue();
    });
    for (HWND h : still) {
        RemoveWindowSubclass(h, CountPaints, 77);
    }
    ASSERT_TRUE(followed) << "count '" << HwndGetTextTemp(win->hwndPageTotal) << "', box '" << PageBox(win) << "'";
    const char* names[] = {"toolbar", "page label", "page box outline", "find label", "find box outline", "find box"};
    for (size_t i = 0; i < std::size(still); i++) {
        EXPECT_EQ(0, paints[i]) << "the " << names[i] << " was painted again";
    }
    Capture countAfter = CaptureScreenRect(ToRECT(WindowRect(win->hwndPageTotal)));
    EXPECT_NE(countBefore.px, countAfter.px) << "the screen still shows the count '" << count << "'";
}

// The labels and the page number are read on the screen as a user reads
// them: dark text, not blurred into faint grey.
TEST_F(PageBoxTest, LabelsAndPageNumberAreDrawnInDarkText) {
    MainWindow* win = LoadShown(WriteDoc("tessary-pagebox-ink.pdf", {"one", "two"}));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(BoxShows(win, "1"));
    UpdateWindow(win->hwndToolbar);
    HWND boxes[] = {win->hwndPageLabel, win->hwndPageEdit, win->hwndPageTotal, win->hwndFindLabel};
    for (HWND h : boxes) {
        std::string text = HwndGetTextTemp(h);
        RECT r;
        GetWindowRect(h, &r);
        Capture c = CaptureScreenRect(r);
        int darkest = 255;
        for (unsigned px : c.px) {
            darkest = std::min(darkest, Brightness(px));
        }
        EXPECT_LT(darkest, 0x50) << "'" << text << "' is drawn faint";
    }
}

// The page and find boxes show where to type: their outline stands out from
// the toolbar around them.
TEST_F(PageBoxTest, BoxesStandOutFromTheToolbar) {
    MainWindow* win = LoadShown(WriteDoc("tessary-pagebox-outline.pdf", {"one"}));
    ASSERT_NE(nullptr, win);
    UpdateWindow(win->hwndToolbar);
    for (HWND bg : {win->hwndPageBg, win->hwndFindBg}) {
        RECT r;
        GetWindowRect(bg, &r);
        // a column of toolbar left of the box, then the box's own left edge
        RECT strip = {r.left - 3, r.top + 2, r.left + 1, r.bottom - 2};
        Capture c = CaptureScreenRect(strip);
        int outside = 0, edge = 0;
        for (int y = 0; y < c.dy; y++) {
            outside += Brightness(c.At(0, y));
            edge += Brightness(c.At(3, y));
        }
        EXPECT_GT(std::abs(outside - edge) / c.dy, 40) << "the box's outline cannot be seen";
    }
}

// Without the printer the Print button goes: the page box moves up to the
// Open button, beside it and not over it.
TEST_F(PageBoxTest, FollowsTheOpenButtonWhenPrintIsRestricted) {
    int prev = gPolicyRestrictions;
    gPolicyRestrictions = Perm::All & ~Perm::PrinterAccess;
    MainWindow* win = LoadShown(WriteDoc("tessary-pagebox-noprint.pdf", {"one"}));
    gPolicyRestrictions = prev;
    ASSERT_NE(nullptr, win);
    HWND tb = win->hwndToolbar;
    TBBUTTONINFOW bi{sizeof(bi), TBIF_STATE};
    SendMessageW(tb, TB_GETBUTTONINFOW, CmdPrint, (LPARAM)&bi);
    if (!(bi.fsState & TBSTATE_HIDDEN)) {
        GTEST_SKIP() << "the Print button stays here";
    }
    RECT open{};
    SendMessageW(tb, TB_GETRECT, CmdOpenFile, (LPARAM)&open);
    MapWindowPoints(tb, nullptr, (POINT*)&open, 2);
    RECT label;
    GetWindowRect(win->hwndPageLabel, &label);
    EXPECT_GE(label.left, open.right) << "the page box is drawn over the Open button";
    EXPECT_LT(label.left - open.right, 2 * (open.right - open.left)) << "a gap where the Print button was";
}
