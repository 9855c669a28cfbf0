// Menu bar, self-drawn menus, toolbar and command palette of a real frame
// window (under Xvfb when run by ctest).
#include <gtest/gtest.h>

#include "../TestFixtures.h"
#include "../view/PdfMaker.h"
#include "CanvasInputTestUtil.h"
#include "UiTestUtil.h"
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "base/Clipboard.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/WindowPlacement.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "engines/EngineMupdf.h"
#include "toolkit/TabsCtrl.h"
#include "view/DisplayModel.h"
#include "view/RenderCache.h"
#include "ui/canvas/Canvas.h"
#include "ui/commands/CustomCommands.h"
#include "ui/frame/Frame.h"
#include "ui/menus/Menus.h"
#include "ui/palette/CommandPalette.h"
#include "ui/toolbar/Toolbar.h"
#include "core/FileHistory.h"
#include "base/Path.h"
#include "ui/menus/CommandIds.h"

#include <commctrl.h>

#include <set>
#include <string>
#include <vector>

namespace {

class MenusTest : public testing::Test {
  protected:
    std::vector<std::string> files;

    void SetUp() override {
        ResetPoliciesForTests();
        InitializePoliciesFromFile(false, "Z:\\no-such-folder\\no-policies.ini");
    }

    std::string MakePdf(const char* name, int nPages, bool withLabels = false) {
        std::vector<PdfPageLines> pages;
        for (int i = 1; i <= nPages; i++) {
            pages.push_back({"Page " + std::to_string(i), "WWWWWWWWWWWWWWWWWWWW"});
        }
        std::string pdf = MakeTextPdf(pages);
        if (withLabels) {
            // roman numbers for the first two pages, then 1, 2, ...; the
            // cross-reference offsets move, which the reader repairs
            std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
            std::string labelled =
                "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 2 << /S /D >>] >> >>";
            pdf.replace(pdf.find(catalog), catalog.size(), labelled);
        }
        std::string path = TempPdfPath(name);
        EXPECT_TRUE(WritePdf(path.c_str(), pdf));
        files.push_back(path);
        return path;
    }

    MainWindow* Load(const std::string& path, MainWindow* win = nullptr) {
        return LoadPath(path, win);
    }

    void TearDown() override {
        if (gCommandPaletteWnd) {
            SafeDeleteCommandPaletteWnd();
        }
        uitask::DrainQueue();
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        for (const std::string& f : files) {
            DeleteFileA(f.c_str());
        }
        gMenusOwnerDrawn = false;
        ResetPoliciesForTests();
    }
};

// opens every popup of the bar as the system does before showing it
void OpenAllBarPopups(MainWindow* win) {
    HMENU bar = win->menu;
    for (int i = 0; i < GetMenuItemCount(bar); i++) {
        HMENU popup = GetSubMenu(bar, i);
        SendMessageW(win->hwndFrame, WM_INITMENUPOPUP, (WPARAM)popup, MAKELPARAM(i, FALSE));
    }
}

// -1: not in the menu bar; else the MF_ state bits
int ItemState(MainWindow* win, int cmdId) {
    UINT st = GetMenuState(win->menu, cmdId, MF_BYCOMMAND);
    return st == (UINT)-1 ? -1 : (int)st;
}

bool IsEnabled(MainWindow* win, int cmdId) {
    int st = ItemState(win, cmdId);
    return st >= 0 && !(st & (MF_DISABLED | MF_GRAYED));
}

bool IsChecked(MainWindow* win, int cmdId) {
    int st = ItemState(win, cmdId);
    return st >= 0 && (st & MF_CHECKED);
}

HMENU FindBarPopup(MainWindow* win, int firstCmdId) {
    for (int i = 0; i < GetMenuItemCount(win->menu); i++) {
        HMENU popup = GetSubMenu(win->menu, i);
        for (int j = 0; j < GetMenuItemCount(popup); j++) {
            if ((int)GetMenuItemID(popup, j) == firstCmdId) {
                return popup;
            }
        }
    }
    return nullptr;
}

bool IsSeparatorItem(HMENU m, int pos) {
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_FTYPE;
    return GetMenuItemInfoW(m, pos, TRUE, &mii) && (mii.fType & MFT_SEPARATOR);
}

std::string DumpMenu(HMENU m, int depth = 0) {
    std::string res;
    for (int i = 0; i < GetMenuItemCount(m); i++) {
        WCHAR buf[128] = {};
        GetMenuStringW(m, i, buf, 128, MF_BYPOSITION);
        char* s = ToUtf8(buf);
        bool sep = IsSeparatorItem(m, i);
        res += std::string(depth * 2, ' ') + (sep ? "-----" : s) + "\n";
        str::Free(s);
        if (HMENU sub = GetSubMenu(m, i)) {
            res += DumpMenu(sub, depth + 1);
        }
    }
    return res;
}

// separators at either end or two in a row
bool HasStraySeparators(HMENU m) {
    int n = GetMenuItemCount(m);
    bool prevSep = true;
    for (int i = 0; i < n; i++) {
        bool sep = IsSeparatorItem(m, i);
        if (sep && prevSep) {
            return true;
        }
        prevSep = sep;
        if (HMENU sub = GetSubMenu(m, i); sub && HasStraySeparators(sub)) {
            return true;
        }
    }
    return n > 0 && prevSep;
}

} // namespace

TEST_F(MenusTest, MenuBarStatesFollowTheDocumentAndThePolicies) {
    struct Case {
        const char* name;
        bool loadPdf;
        int deniedPerms;
    };
    const Case cases[] = {
        {"home page", false, 0},
        {"pdf", true, 0},
        {"pdf without internet", true, Perm::InternetAccess},
        {"pdf without disk", true, Perm::DiskAccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPoliciesForTests();
        InitializePoliciesFromFile(false, "Z:\\no-such-folder\\no-policies.ini");
        RestrictPolicies(c.deniedPerms);
        MainWindow* win = c.loadPdf ? Load(MakePdf("tessary-menus-states.pdf", 3)) : CreateAndShowMainWindow();
        ASSERT_NE(nullptr, win);
        ASSERT_NE(nullptr, win->menu);
        OpenAllBarPopups(win);

        EXPECT_EQ(c.loadPdf, IsEnabled(win, CmdGoToNextPage));
        EXPECT_EQ(c.loadPdf, IsEnabled(win, CmdZoomFitWidth));
        EXPECT_EQ(c.loadPdf, IsEnabled(win, CmdPrint));
        EXPECT_EQ(c.loadPdf, IsEnabled(win, CmdSinglePageView));
        // selection items wait for a selection
        EXPECT_FALSE(IsEnabled(win, CmdCopySelection));
        // only comic books have a manga mode
        EXPECT_EQ(-1, ItemState(win, CmdToggleMangaMode));
        // the home page marks the default zoom, "fit page"
        if (!c.loadPdf) {
            EXPECT_TRUE(IsChecked(win, CmdZoomFitPage));
        }
        EXPECT_TRUE(IsChecked(win, CmdRenderQualityFast) || IsChecked(win, CmdRenderQualityStandard) ||
                    IsChecked(win, CmdRenderQualityHigh));

        bool internet = !(c.deniedPerms & Perm::InternetAccess);
        EXPECT_EQ(internet, ItemState(win, CmdHelpVisitWebsite) >= 0);
        EXPECT_EQ(internet, ItemState(win, CmdCheckUpdate) >= 0);
        bool disk = !(c.deniedPerms & Perm::DiskAccess);
        EXPECT_EQ(disk, ItemState(win, CmdOpenFile) >= 0);
        EXPECT_EQ(disk, ItemState(win, CmdFavoriteAdd) >= 0);
        if (!disk) {
            EXPECT_EQ(-1, ItemState(win, CmdOpenWithExplorer));
        }
        EXPECT_FALSE(HasStraySeparators(win->menu)) << DumpMenu(win->menu);
        DestroyWindow(win->hwndFrame);
    }
}

// The bar stays when a document arrives or another tab is shown; each popup
// the user then opens holds the items of the document shown.
TEST_F(MenusTest, BarPopupsHoldTheShownDocumentsItemsWhenTheyOpen) {
    MainWindow* win = Load(MakePdf("tessary-menus-arrive.pdf", 2));
    ASSERT_NE(nullptr, win);
    OpenAllBarPopups(win);
    EXPECT_EQ(-1, ItemState(win, CmdToggleMangaMode));
    HMENU bar = win->menu;

    ASSERT_EQ(win, Load(FixturePath("comic/comic.cbz"), win));
    ASSERT_EQ(2, (int)win->TabCount());
    EXPECT_EQ(bar, win->menu) << "the bar is not made again for an arriving document";
    OpenAllBarPopups(win);
    EXPECT_TRUE(IsEnabled(win, CmdToggleMangaMode)) << DumpMenu(win->menu);
    EXPECT_TRUE(IsEnabled(win, CmdGoToNextPage));

    // Ctrl+Shift+Tab reaches the frame as this command
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdPrevTab, 0);
    ASSERT_EQ(win->GetTab(0), win->CurrentTab());
    OpenAllBarPopups(win);
    EXPECT_EQ(-1, ItemState(win, CmdToggleMangaMode)) << DumpMenu(win->menu);
    EXPECT_TRUE(IsEnabled(win, CmdZoomFitWidth));
    EXPECT_FALSE(HasStraySeparators(win->menu)) << DumpMenu(win->menu);

    // a popup opened twice with nothing changed in between keeps its items
    HMENU view = FindBarPopup(win, CmdToggleBookmarks);
    ASSERT_NE(nullptr, view);
    std::string before = DumpMenu(view);
    OpenAllBarPopups(win);
    EXPECT_EQ(before, DumpMenu(view));
}

TEST_F(MenusTest, ZoomRadioMarksActualSizeAndHundredTogether) {
    MainWindow* win = Load(MakePdf("tessary-menus-zoom.pdf", 1));
    ASSERT_NE(nullptr, win);
    win->ctrl->SetZoomVirtual(100.f, nullptr);
    OpenAllBarPopups(win);
    EXPECT_TRUE(IsChecked(win, CmdZoomActualSize));
    EXPECT_TRUE(IsChecked(win, CmdZoom100));
    win->ctrl->SetZoomVirtual(37.f, nullptr);
    OpenAllBarPopups(win);
    EXPECT_TRUE(IsChecked(win, CmdZoomCustom));
    EXPECT_FALSE(IsChecked(win, CmdZoom100));
    EXPECT_EQ(CmdZoomCustom, ZoomToMenuCmd(37.f));
    EXPECT_EQ(CmdZoomFitWidth, ZoomToMenuCmd(-2.f));
}

// The render-quality item the View menu calls the default is the one it
// marks for a settings file without RenderQuality: Standard.
TEST_F(MenusTest, TheRenderQualityCalledDefaultIsTheDefault) {
    GlobalPrefs* defaults = ParseGlobalPrefs("");
    int defaultQuality = defaults->RenderQuality;
    DeleteGlobalPrefs(defaults);
    EXPECT_EQ(kRenderQualityStandard, defaultQuality);
    int prevQuality = gGlobalPrefs->RenderQuality;
    gGlobalPrefs->RenderQuality = defaultQuality;
    MainWindow* win = Load(MakePdf("tessary-menus-quality.pdf", 1));
    ASSERT_NE(nullptr, win);
    OpenAllBarPopups(win);
    int calledDefault = 0;
    for (int cmd : {CmdRenderQualityFast, CmdRenderQualityStandard, CmdRenderQualityHigh}) {
        WCHAR buf[256] = {};
        GetMenuStringW(win->menu, cmd, buf, dimof(buf), MF_BYCOMMAND);
        std::string text = ToUtf8Temp(buf);
        text = text.substr(0, text.find('\t'));
        SCOPED_TRACE(text);
        bool saysDefault = str::EndsWith(text.c_str(), "(default)");
        calledDefault += saysDefault;
        EXPECT_EQ(saysDefault, IsChecked(win, cmd));
    }
    EXPECT_EQ(1, calledDefault);
    gGlobalPrefs->RenderQuality = prevQuality;
}

TEST_F(MenusTest, HistoryNamesAreShortenedOnWholeCharacters) {
    // 100 characters of three bytes each: a cut by bytes would split one
    std::string name;
    for (int i = 0; i < 100; i++) {
        name += "\xE4\xB8\xAD";
    }
    char* s = ShortenMiddleUtf8(name.c_str(), 70);
    WCHAR* ws = ToWStr(s);
    EXPECT_EQ(70, str::Leni(ws));
    EXPECT_NE(nullptr, str::Find(s, "..."));
    char* back = ToUtf8(ws);
    EXPECT_STREQ(s, back) << "the shortened name is valid UTF-8";
    str::Free(back);
    str::Free(ws);
    str::Free(s);
    s = ShortenMiddleUtf8("short.pdf", 70);
    EXPECT_STREQ("short.pdf", s);
    str::Free(s);
}

TEST_F(MenusTest, OwnerDrawnRecordsAreReusedAndFreedOnce) {
    gMenusOwnerDrawn = true;
    int before = OwnerDrawMenuRecordCount();
    MainWindow* win = Load(MakePdf("tessary-menus-owner.pdf", 2));
    ASSERT_NE(nullptr, win);
    int afterBuild = OwnerDrawMenuRecordCount();
    EXPECT_GT(afterBuild, before);
    // theming again and opening popups that are rebuilt keeps one record
    // per item
    ApplyMenuTheme(win->menu);
    OpenAllBarPopups(win);
    // the first opening adds what the load brought (the file's history entry)
    int afterOpen = OwnerDrawMenuRecordCount();
    OpenAllBarPopups(win);
    EXPECT_EQ(afterOpen, OwnerDrawMenuRecordCount());
    RebuildMenuBar(win);
    EXPECT_EQ(afterOpen, OwnerDrawMenuRecordCount());

    // a self-drawn item's mnemonic is found by the frame
    HMENU file = FindBarPopup(win, CmdNewWindow);
    ASSERT_NE(nullptr, file);
    LRESULT r = SendMessageW(win->hwndFrame, WM_MENUCHAR, MAKEWPARAM('x', MF_POPUP), (LPARAM)file);
    EXPECT_EQ(MNC_EXECUTE, HIWORD(r));
    EXPECT_EQ(CmdExit, (int)GetMenuItemID(file, LOWORD(r)));
    r = SendMessageW(win->hwndFrame, WM_MENUCHAR, MAKEWPARAM('q', MF_POPUP), (LPARAM)file);
    EXPECT_NE(MNC_EXECUTE, HIWORD(r));

    // undoing gives the items back their texts
    UndoOwnerDrawMenu(win->menu);
    EXPECT_EQ(before, OwnerDrawMenuRecordCount());
    WCHAR buf[64] = {};
    GetMenuStringW(win->menu, CmdExit, buf, 64, MF_BYCOMMAND);
    EXPECT_TRUE(str::StartsWith(buf, L"E&xit")) << buf;
    ApplyMenuTheme(win->menu);
    DestroyWindow(win->hwndFrame);
    EXPECT_EQ(before, OwnerDrawMenuRecordCount());
}

TEST_F(MenusTest, NoGdiOrUserHandleGrowthOverRebuilds) {
    gMenusOwnerDrawn = true;
    MainWindow* win = Load(MakePdf("tessary-menus-handles.pdf", 2));
    ASSERT_NE(nullptr, win);
    auto rebuild = [&] {
        RebuildMenuBar(win);
        OpenAllBarPopups(win);
        ReCreateToolbar(win);
        RebuildToolbarIcons(win);
    };
    // the first rounds fill caches (fonts, brushes)
    for (int i = 0; i < 3; i++) {
        rebuild();
    }
    DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    DWORD user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    if (gdi == 0 && user == 0) {
        GTEST_SKIP() << "GetGuiResources reports no handles here";
    }
    for (int i = 0; i < 100; i++) {
        rebuild();
    }
    EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdi + 5);
    EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), user + 5);
}

TEST_F(MenusTest, ToolbarButtonsFollowTheDocument) {
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    ASSERT_NE(nullptr, win->hwndToolbar);
    ToolbarUpdateStateForWindow(win, true);
    HWND tb = win->hwndToolbar;
    EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONENABLED, CmdOpenFile, 0));
    EXPECT_FALSE(SendMessageW(tb, TB_ISBUTTONENABLED, CmdPrint, 0));
    EXPECT_FALSE(SendMessageW(tb, TB_ISBUTTONENABLED, CmdGoToNextPage, 0));

    ASSERT_EQ(win, Load(MakePdf("tessary-menus-toolbar.pdf", 3), win));
    EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONENABLED, CmdPrint, 0));
    EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONENABLED, CmdGoToNextPage, 0));
    EXPECT_FALSE(SendMessageW(tb, TB_ISBUTTONENABLED, CmdGoToPrevPage, 0));
    EXPECT_FALSE(SendMessageW(tb, TB_ISBUTTONHIDDEN, CmdFindNext, 0));
    // the canvas starts below the toolbar
    EXPECT_GT(ToolbarHeight(win), 0);
    EXPECT_EQ(WindowRectInParent(win->hwndReBar).y + ToolbarHeight(win), WindowRectInParent(win->hwndCanvas).y);
}

TEST_F(MenusTest, PageBoxAcceptsPageLabels) {
    MainWindow* win = Load(MakePdf("tessary-menus-labels.pdf", 4, true));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(win->ctrl->HasPageLabels());
    // labels are typed as text: the box must not take digits only
    EXPECT_FALSE(GetWindowLongW(win->hwndPageEdit, GWL_STYLE) & ES_NUMBER);

    struct Case {
        const char* text;
        int page;
    };
    const Case cases[] = {{"ii", 2}, {"1", 3}, {"2", 4}, {"iv", -1}, {"", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.page, PageBoxTextToPage(win, c.text)) << c.text;
    }
    HwndSetText(win->hwndPageEdit, "ii");
    SendMessageW(win->hwndPageEdit, WM_CHAR, VK_RETURN, 0);
    EXPECT_EQ(2, win->ctrl->CurrentPageNo());
    // a label of no page leaves the document where it is
    HwndSetText(win->hwndPageEdit, "xiv");
    SendMessageW(win->hwndPageEdit, WM_CHAR, VK_RETURN, 0);
    EXPECT_EQ(2, win->ctrl->CurrentPageNo());

    // a document without labels takes numbers only
    ASSERT_EQ(win, Load(MakePdf("tessary-menus-nolabels.pdf", 2), win));
    EXPECT_TRUE(GetWindowLongW(win->hwndPageEdit, GWL_STYLE) & ES_NUMBER);
}

namespace {

std::vector<std::string> ShownTexts() {
    std::vector<std::string> res;
    for (PaletteItem* it : gCommandPaletteWnd->shown) {
        res.push_back(it->text);
    }
    return res;
}

int ShownIndexOfTab(WindowTab* tab) {
    for (size_t i = 0; i < gCommandPaletteWnd->shown.len; i++) {
        if (gCommandPaletteWnd->shown[i]->tab == tab) {
            return (int)i;
        }
    }
    return -1;
}

} // namespace

TEST_F(MenusTest, CommandPaletteFiltersByPrefixAndWords) {
    MainWindow* win = Load(MakePdf("tessary-menus-palette.pdf", 2));
    ASSERT_NE(nullptr, win);
    ShowCommandPalette(win, ">", 0);
    ASSERT_NE(nullptr, gCommandPaletteWnd);
    CommandPaletteWnd* p = gCommandPaletteWnd;
    size_t allCommands = p->shown.len;
    EXPECT_GT(allCommands, 20u);

    p->FilterAndShow(">zoom fit page");
    ASSERT_GT(p->shown.len, 0u);
    for (const std::string& t : ShownTexts()) {
        EXPECT_NE(nullptr, str::FindI(t.c_str(), "zoom")) << t;
        EXPECT_NE(nullptr, str::FindI(t.c_str(), "fit")) << t;
        EXPECT_NE(nullptr, str::FindI(t.c_str(), "page")) << t;
    }
    p->FilterAndShow("@");
    EXPECT_EQ(1u, p->shown.len);
    EXPECT_EQ(win->CurrentTab(), p->shown[0]->tab);
    p->FilterAndShow(":");
    EXPECT_EQ(p->tabs.len + p->files.len + p->commands.len, p->shown.len);
    // unselected items show the search words on yellow
    p->FilterAndShow(">zoom");
    RECT listRc;
    GetWindowRect(p->hwndList, &listRc);
    auto yellowPixels = [&] {
        return CountPixels(CaptureScreenRect(listRc), [](unsigned px) { return px == 0xFFFF00u; }) > 20;
    };
    EXPECT_TRUE(PumpUntil(yellowPixels));
    p->FilterAndShow(">no such command anywhere");
    EXPECT_EQ(0u, p->shown.len);

    // the policies come before the commands that are always listed
    RestrictPolicies(Perm::DiskAccess | Perm::InternetAccess);
    EXPECT_FALSE(IsCommandAvailableInPalette(win, CmdOpenFile));
    EXPECT_FALSE(IsCommandAvailableInPalette(win, CmdCheckUpdate));
    EXPECT_TRUE(IsCommandAvailableInPalette(win, CmdHelpAbout));

    // closing twice queues one deletion
    SafeDeleteCommandPaletteWnd();
    SafeDeleteCommandPaletteWnd();
    uitask::DrainQueue();
    EXPECT_EQ(nullptr, gCommandPaletteWnd);
    SafeDeleteCommandPaletteWnd();
}

TEST_F(MenusTest, CommandPaletteRefusesATabClosedMeanwhile) {
    MainWindow* win = Load(MakePdf("tessary-menus-tab1.pdf", 1));
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(win, Load(MakePdf("tessary-menus-tab2.pdf", 1), win));
    ASSERT_EQ(2, win->TabCount());
    WindowTab* first = win->GetTab(0);
    WindowTab* second = win->GetTab(1);
    ASSERT_EQ(second, win->CurrentTab());

    ShowCommandPalette(win, "@", 0);
    ASSERT_NE(nullptr, gCommandPaletteWnd);
    int idxFirst = ShownIndexOfTab(first);
    ASSERT_GE(idxFirst, 0);
    // a live tab is switched to
    gCommandPaletteWnd->SetSelection(idxFirst);
    gCommandPaletteWnd->ExecuteCurrentSelection();
    uitask::DrainQueue();
    EXPECT_EQ(first, win->CurrentTab());

    ShowCommandPalette(win, "@", 0);
    ASSERT_NE(nullptr, gCommandPaletteWnd);
    int idxSecond = ShownIndexOfTab(second);
    ASSERT_GE(idxSecond, 0);
    CloseTab(second, false);
    ASSERT_EQ(1, win->TabCount());
    gCommandPaletteWnd->SetSelection(idxSecond);
    gCommandPaletteWnd->ExecuteCurrentSelection();
    uitask::DrainQueue();
    EXPECT_EQ(nullptr, gCommandPaletteWnd);
    EXPECT_EQ(1, win->TabCount());
    EXPECT_EQ(first, win->CurrentTab());
}

TEST_F(MenusTest, ScreenshotOfFrameWithMenuBarAndToolbar) {
    MainWindow* win = Load(MakePdf("tessary-menus-shot.pdf", 3));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(win->hwndToolbar) != 0; }));
    // a maximized frame reaches past the screen's edges
    RECT rc;
    GetWindowRect(win->hwndFrame, &rc);
    rc.left = std::max(rc.left, 0L);
    rc.top = std::max(rc.top, 0L);
    rc.right = std::min(rc.right, (LONG)GetSystemMetrics(SM_CXSCREEN));
    rc.bottom = std::min(rc.bottom, (LONG)GetSystemMetrics(SM_CYSCREEN));
    // the toolbar's row is not one flat colour once it is painted: it has
    // its icons (read until the paint is there)
    Capture c;
    std::set<unsigned> colors;
    PumpUntil([&] {
        c = CaptureScreenRect(rc);
        Rect tb = WindowRect(win->hwndToolbar);
        int y = tb.y + tb.dy / 2 - rc.top;
        colors.clear();
        for (int x = 0; x < std::min(c.dx, 300) && y >= 0 && y < c.dy; x++) {
            colors.insert(c.At(x, y));
        }
        return colors.size() > 2;
    });
    SaveCaptureBmp(c, "tessary-menus-frame.bmp");
    EXPECT_GT(colors.size(), 2u) << "see tessary-menus-frame.bmp";
}

namespace {

// what the context-menu hook does while "the menu is open"
MainWindow* gMenuWin = nullptr;
bool gCloseTabWhileMenuOpen = false;
bool gLinkItemOffered = false;

int ChooseCopyLink(HMENU menu, HWND, int, int) {
    gLinkItemOffered = GetMenuState(menu, CmdCopyLinkTarget, MF_BYCOMMAND) != (UINT)-1;
    if (gCloseTabWhileMenuOpen) {
        // the menu's message loop ran a close of the tab it was made for
        CloseTab(gMenuWin->CurrentTab(), false);
    }
    return CmdCopyLinkTarget;
}

void SetClipboardTextForTest(const char* s) {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    CopyTextToClipboard(s);
}

} // namespace

TEST_F(MenusTest, ContextMenuActsOnlyOnTheTabItWasMadeFor) {
    std::vector<PdfPageLines> pages = {{"Page with a link", "WWWWWWWWWWWWWWWWWW"}};
    std::string pdf = MakeTextPdf(
        pages, "/Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 2000 2000] /Border [0 0 0] "
               "/A << /S /URI /URI (https://example.com/menu-test) >> >>]");
    std::string path = TempPdfPath("tessary-menus-link.pdf");
    ASSERT_TRUE(WritePdf(path.c_str(), pdf));
    files.push_back(path);

    gTrackContextMenuHook = ChooseCopyLink;
    struct Case {
        bool closeTab;
        const char* clipboard;
    };
    const Case cases[] = {{false, "https://example.com/menu-test"}, {true, "untouched"}};
    for (const Case& c : cases) {
        MainWindow* win = Load(path);
        ASSERT_NE(nullptr, win);
        ASSERT_EQ(win, Load(MakePdf("tessary-menus-other.pdf", 1), win));
        TabsSelect(win, 0);
        DisplayModel* dm = win->AsFixed();
        ASSERT_NE(nullptr, dm);
        // The menu finds the link under the pointer only while no render
        // holds the page (a lookup of the UI thread never waits for the
        // document): the click comes once the page is drawn and the renders
        // are over, as on a page a user sees.
        Point at;
        ASSERT_TRUE(PumpUntil([&] {
            Rect page = dm->GetPageInfo(1)->pageOnScreen;
            at = Point(page.x + page.dx / 2, page.y + page.dy / 2);
            if (!RenderThreadIdle() || !gRenderCache->Exists(dm, 1, dm->GetRotation())) {
                return false;
            }
            int pageNo = 0;
            IPageElement* el = dm->GetElementAtPos(at, &pageNo);
            return el && el->Is(kindPageElementDest);
        }));
        SetClipboardTextForTest("untouched");
        gMenuWin = win;
        gCloseTabWhileMenuOpen = c.closeTab;
        gLinkItemOffered = false;
        // a right click as the canvas reports it: screen coordinates
        POINT pt = {at.x, at.y};
        ClientToScreen(win->hwndCanvas, &pt);
        SendMessageW(win->hwndFrame, WM_CONTEXTMENU, (WPARAM)win->hwndCanvas, MAKELPARAM(pt.x, pt.y));
        EXPECT_TRUE(gLinkItemOffered);
        EXPECT_EQ(c.clipboard, ClipboardText()) << (c.closeTab ? "tab closed" : "tab kept");
        if (!c.closeTab) {
            // from the keyboard (lParam -1) the menu is made for the canvas
            // centre, which lies on the linked page
            gLinkItemOffered = false;
            SendMessageW(win->hwndFrame, WM_CONTEXTMENU, (WPARAM)win->hwndCanvas, (LPARAM)-1);
            EXPECT_TRUE(gLinkItemOffered);
        }
        DestroyWindow(win->hwndFrame);
    }
    gTrackContextMenuHook = nullptr;
}

TEST_F(MenusTest, ExternalViewersAreListedByTheirFilter) {
    auto addViewer = [](const char* cmdLine, const char* filter) {
        CommandArg* args = nullptr;
        PrependArg(args, NewStringArg("cmdline", cmdLine));
        PrependArg(args, NewStringArg("filter", filter));
        return CreateCustomCommand("", CmdViewWithExternalViewer, args);
    };
    CustomCommand* pdfViewer = addViewer("\"C:\\Tools\\pdfview.exe\" \"%1\"", "*.pdf");
    CustomCommand* xpsViewer = addViewer("xpsview.exe %1", "*.xps");
    ASSERT_NE(nullptr, pdfViewer);
    ASSERT_NE(nullptr, xpsViewer);
    std::string path = MakePdf("tessary-menus-viewers.pdf", 1);
    MainWindow* win = Load(path);
    ASSERT_NE(nullptr, win);
    OpenAllBarPopups(win);
    EXPECT_TRUE(IsEnabled(win, pdfViewer->id));
    EXPECT_EQ(-1, ItemState(win, xpsViewer->id));
    WCHAR buf[64] = {};
    GetMenuStringW(win->menu, pdfViewer->id, buf, 64, MF_BYCOMMAND);
    EXPECT_STREQ(L"pdfview", buf) << "a viewer without a name shows its program";

    // with the tab's file gone no external viewer is offered
    ASSERT_TRUE(DeleteFileA(path.c_str()));
    OpenAllBarPopups(win);
    EXPECT_EQ(-1, ItemState(win, pdfViewer->id));
    FreeCustomCommandsFor(CmdViewWithExternalViewer);
}

TEST_F(MenusTest, CustomToolbarButtonFollowsItsCommand) {
    // a Shortcuts entry with a toolbar text for Zoom In
    auto* sc = new Shortcut{};
    sc->Cmd = str::Dup("CmdZoomIn");
    sc->ToolbarText = str::Dup("Bigger");
    sc->cmdId = CmdZoomIn;
    bool ownArray = !gGlobalPrefs->Shortcuts;
    if (ownArray) {
        gGlobalPrefs->Shortcuts = new SmallArray<Shortcut*>();
    }
    gGlobalPrefs->Shortcuts->Append(sc);

    MainWindow* win = Load(MakePdf("tessary-menus-custombtn.pdf", 2));
    ASSERT_NE(nullptr, win);
    HWND tb = win->hwndToolbar;
    int n = (int)SendMessageW(tb, TB_BUTTONCOUNT, 0, 0);
    EXPECT_EQ(kTbBuiltInButtons + 2, n) << "the custom button and the info-text separator follow";
    std::vector<int> zoomInIdx;
    for (int i = 0; i < n; i++) {
        TBBUTTON b{};
        SendMessageW(tb, TB_GETBUTTON, i, (LPARAM)&b);
        if (b.idCommand == CmdZoomIn) {
            zoomInIdx.push_back(i);
        }
    }
    ASSERT_EQ(2u, zoomInIdx.size());
    auto state = [&](int idx) {
        TBBUTTON b{};
        SendMessageW(tb, TB_GETBUTTON, idx, (LPARAM)&b);
        return b.fsState;
    };
    ToolbarButtonCheck(win, CmdZoomIn, true);
    ToolbarButtonEnable(win, CmdZoomIn, false);
    for (int idx : zoomInIdx) {
        EXPECT_TRUE(state(idx) & TBSTATE_CHECKED) << idx;
        EXPECT_FALSE(state(idx) & TBSTATE_ENABLED) << idx;
    }
    ToolbarUpdateStateForWindow(win, true);
    for (int idx : zoomInIdx) {
        EXPECT_TRUE(state(idx) & TBSTATE_ENABLED) << idx;
    }

    gGlobalPrefs->Shortcuts->Remove(sc);
    str::Free(sc->Cmd);
    str::Free(sc->ToolbarText);
    delete sc;
    if (ownArray) {
        delete gGlobalPrefs->Shortcuts;
        gGlobalPrefs->Shortcuts = nullptr;
    }
}

TEST_F(MenusTest, CommandPaletteDeletesOnlyHistoryEntries) {
    MainWindow* win = Load(MakePdf("tessary-menus-history-open.pdf", 1));
    ASSERT_NE(nullptr, win);
    SmallArray<FileState*>* states = gGlobalPrefs->FileStates;
    ASSERT_NE(nullptr, states);
    states->Append(NewFileState("C:\\docs\\tessary-report-one.pdf"));
    states->Append(NewFileState("C:\\docs\\tessary-report-two.pdf"));
    size_t nStates = states->len;

    ShowCommandPalette(win, "#tessary-report", 0);
    ASSERT_NE(nullptr, gCommandPaletteWnd);
    CommandPaletteWnd* p = gCommandPaletteWnd;
    ASSERT_EQ(2u, p->shown.len);
    p->SetSelection(1);
    SendMessageW(p->hwndEdit, WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(nStates - 1, states->len);
    ASSERT_EQ(1u, p->shown.len);
    EXPECT_EQ(0, p->CurrentSelection()) << "the selection moves to the last item";
    EXPECT_STREQ("#tessary-report", HwndGetTextTemp(p->hwndEdit));

    // outside the file list the key deletes nothing, not even in the edit
    HwndSetText(p->hwndEdit, ">zoom");
    SendMessageW(p->hwndEdit, EM_SETSEL, 0, 0);
    SendMessageW(p->hwndEdit, WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(nStates - 1, states->len);
    EXPECT_STREQ(">zoom", HwndGetTextTemp(p->hwndEdit));
}

TEST_F(MenusTest, TabSwitcherSelectsTheNextTabWhenCtrlIsReleased) {
    MainWindow* win = Load(MakePdf("tessary-menus-smart1.pdf", 1));
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(win, Load(MakePdf("tessary-menus-smart2.pdf", 1), win));
    WindowTab* first = win->GetTab(0);
    ASSERT_NE(first, win->CurrentTab());

    // Ctrl+Tab reaches the frame as this command
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdNextTabSmart, 0);
    ASSERT_NE(nullptr, gCommandPaletteWnd);
    EXPECT_TRUE(gCommandPaletteWnd->smartTabMode);
    int sel = gCommandPaletteWnd->CurrentSelection();
    ASSERT_GE(sel, 0);
    EXPECT_EQ(first, gCommandPaletteWnd->shown[sel]->tab) << "the tab after the current one, wrapping";
    SendMessageW(gCommandPaletteWnd->hwndEdit, WM_KEYUP, VK_CONTROL, 0);
    uitask::DrainQueue();
    EXPECT_EQ(nullptr, gCommandPaletteWnd);
    EXPECT_EQ(first, win->CurrentTab());

    // once a filter is typed, releasing Ctrl no longer chooses
    ShowCommandPalette(win, "@", 1);
    ASSERT_NE(nullptr, gCommandPaletteWnd);
    HwndSetText(gCommandPaletteWnd->hwndEdit, "@tessary");
    EXPECT_TRUE(gCommandPaletteWnd->typed);
    SendMessageW(gCommandPaletteWnd->hwndEdit, WM_KEYUP, VK_CONTROL, 0);
    uitask::DrainQueue();
    EXPECT_NE(nullptr, gCommandPaletteWnd);
    EXPECT_EQ(first, win->CurrentTab());
}

TEST_F(MenusTest, MenuBarAndToolbarCanBeHidden) {
    MainWindow* win = Load(MakePdf("tessary-menus-hide.pdf", 1));
    ASSERT_NE(nullptr, win);
    // tabs in the caption take the bar's place; the command brings it back
    ASSERT_TRUE(win->tabsInTitlebar);
    EXPECT_EQ(nullptr, GetMenu(win->hwndFrame));
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleMenuBar, 0);
    EXPECT_EQ(win->menu, GetMenu(win->hwndFrame));
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleMenuBar, 0);
    EXPECT_EQ(nullptr, GetMenu(win->hwndFrame));
    EXPECT_TRUE(win->isMenuHidden);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleMenuBar, 0);
    EXPECT_EQ(win->menu, GetMenu(win->hwndFrame));
    EXPECT_FALSE(win->isMenuHidden);

    // without the toolbar the canvas takes the top of the frame
    GlobalPrefs* prefs = gGlobalPrefs;
    bool prev = prefs->ShowToolbar;
    prefs->ShowToolbar = true;
    int toolbarDy = ToolbarHeight(win);
    int canvasY = WindowRectInParent(win->hwndCanvas).y;
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleToolbar, 0);
    EXPECT_FALSE(prefs->ShowToolbar);
    EXPECT_EQ(0, ToolbarHeight(win));
    EXPECT_EQ(canvasY - toolbarDy, WindowRectInParent(win->hwndCanvas).y);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleToolbar, 0);
    EXPECT_GT(WindowRectInParent(win->hwndCanvas).y, 0);
    prefs->ShowToolbar = prev;
    // a hidden menu bar is freed with its window too
    ToggleMenuBar(win, false);
    DestroyWindow(win->hwndFrame);
}

// The File menu lists the ten most recent documents numbered 1 to 9 and 0,
// and choosing an entry opens that document.
TEST_F(MenusTest, FileMenuNumbersTheHistoryUpToZeroAndOpensAnEntry) {
    std::vector<std::string> docs;
    for (int i = 0; i < 11; i++) {
        docs.push_back(MakePdf(("tessary-menus-hist-" + std::to_string(i) + ".pdf").c_str(), 1));
    }
    // opened one after another: the last is the most recent
    for (size_t i = 0; i + 1 < docs.size(); i++) {
        gFileHistory.MarkFileLoaded(docs[i].c_str());
    }
    MainWindow* win = Load(docs.back());
    ASSERT_NE(nullptr, win);
    HMENU bar = win->menu;
    // the File menu opens as a click on it opens it
    HMENU file = GetSubMenu(bar, 0);
    SendMessageW(win->hwndFrame, WM_INITMENUPOPUP, (WPARAM)file, MAKELPARAM(0, FALSE));
    std::vector<std::string> texts;
    for (int i = 0; i < 11; i++) {
        WCHAR buf[256] = {};
        if (GetMenuStringW(bar, kCmdFileHistoryFirst + i, buf, dimof(buf), MF_BYCOMMAND) > 0) {
            texts.push_back(ToUtf8Temp(buf));
        }
    }
    ASSERT_EQ(10u, texts.size()) << "ten entries at most";
    EXPECT_EQ("&1) tessary-menus-hist-10.pdf", texts[0]);
    EXPECT_EQ("&2) tessary-menus-hist-9.pdf", texts[1]);
    EXPECT_EQ("&0) tessary-menus-hist-1.pdf", texts[9]);

    SendMessageW(win->hwndFrame, WM_COMMAND, kCmdFileHistoryFirst + 9, 0);
    EXPECT_TRUE(PumpUntil([&] {
        WindowTab* tab = win->CurrentTab();
        return tab && win->IsDocLoaded() && path::IsSame(tab->filePath, docs[1].c_str());
    })) << "the tenth entry did not open";
}

// A file name with an ampersand shows it in the File menu's history instead
// of underlining the letter after it.
TEST_F(MenusTest, FileMenuHistoryShowsAmpersandsInNames) {
    std::string amp = MakePdf("tessary-menus-tom&jerry.pdf", 1);
    gFileHistory.MarkFileLoaded(amp.c_str());
    MainWindow* win = Load(MakePdf("tessary-menus-plain.pdf", 1));
    ASSERT_NE(nullptr, win);
    HMENU bar = win->menu;
    SendMessageW(win->hwndFrame, WM_INITMENUPOPUP, (WPARAM)GetSubMenu(bar, 0), MAKELPARAM(0, FALSE));
    WCHAR buf[256] = {};
    ASSERT_GT(GetMenuStringW(bar, kCmdFileHistoryFirst + 1, buf, dimof(buf), MF_BYCOMMAND), 0);
    EXPECT_EQ("&2) tessary-menus-tom&&jerry.pdf", std::string(ToUtf8Temp(buf)));
}

// Typed into the palette: a toggle is named by what it will do and Return
// runs it; a history entry chosen with Return opens as a new tab.
TEST_F(MenusTest, PaletteNamesTogglesByTheirEffectAndOpensAHistoryFile) {
    std::string other = MakePdf("tessary-menus-pal-other.pdf", 1);
    gFileHistory.MarkFileLoaded(other.c_str());
    MainWindow* win = Load(MakePdf("tessary-menus-pal-current.pdf", 2));
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(1, win->TabCount());
    auto openPalette = [&] {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdCommandPalette, 0);
        EXPECT_TRUE(PumpUntil([] { return gCommandPaletteWnd && gCommandPaletteWnd->hwndEdit; }));
        return gCommandPaletteWnd;
    };
    auto shown = [](CommandPaletteWnd* p) {
        std::vector<std::string> res;
        for (PaletteItem* it : p->shown) {
            res.push_back(it->text);
        }
        return res;
    };
    auto runSelection = [](CommandPaletteWnd* p) {
        SendMessageW(p->hwndEdit, WM_KEYDOWN, VK_RETURN, 0);
        EXPECT_TRUE(PumpUntil([] { return !gCommandPaletteWnd; }));
    };

    bool toolbar = gGlobalPrefs->ShowToolbar;
    for (int i = 0; i < 2; i++) {
        CommandPaletteWnd* p = openPalette();
        ASSERT_NE(nullptr, p);
        SetWindowTextW(p->hwndEdit, L">toggle toolbar");
        std::string want = toolbar ? "Toggle Toolbar: off" : "Toggle Toolbar: on";
        ASSERT_EQ(std::vector<std::string>{want}, shown(p));
        runSelection(p);
        EXPECT_NE(toolbar, (bool)gGlobalPrefs->ShowToolbar);
        toolbar = gGlobalPrefs->ShowToolbar;
    }

    CommandPaletteWnd* p = openPalette();
    ASSERT_NE(nullptr, p);
    SetWindowTextW(p->hwndEdit, L"#tessary-menus-pal-other");
    ASSERT_EQ(1u, p->shown.len);
    EXPECT_EQ(0u, shown(p)[0].find("tessary-menus-pal-other.pdf  (")) << shown(p)[0];
    runSelection(p);
    EXPECT_TRUE(PumpUntil([&] {
        return win->TabCount() == 2 && win->IsDocLoaded() && path::IsSame(win->CurrentTab()->filePath, other.c_str());
    })) << "the history file did not open as a new tab";
}

namespace {

CommandPaletteWnd* OpenPalette(MainWindow* win, int cmd = CmdCommandPalette) {
    SendMessageW(win->hwndFrame, WM_COMMAND, cmd, 0);
    EXPECT_TRUE(PumpUntil([] { return gCommandPaletteWnd && gCommandPaletteWnd->hwndEdit; }));
    return gCommandPaletteWnd;
}

// Enter in the search box, and the palette gone
void RunPaletteSelection(CommandPaletteWnd* p) {
    SendMessageW(p->hwndEdit, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(PumpUntil([] { return !gCommandPaletteWnd; }));
}

// the one command item the search shows, "" when not exactly one
std::string OnlyShownText(CommandPaletteWnd* p, const char* search) {
    SetWindowTextW(p->hwndEdit, ToWStrTemp(search));
    return p->shown.len == 1 ? p->shown[0]->text : std::string();
}

} // namespace

// Under the search box a row of texts chooses a collection: a click puts
// its prefix into the box. The window grows with what the list holds.
TEST_F(MenusTest, PalettePrefixTextsChooseACollectionAndTheWindowFitsTheList) {
    std::string other = MakePdf("tessary-menus-pal-hist.pdf", 1);
    gFileHistory.MarkFileLoaded(other.c_str());
    MainWindow* win = Load(MakePdf("tessary-menus-pal-fit.pdf", 2));
    ASSERT_NE(nullptr, win);
    CommandPaletteWnd* p = OpenPalette(win);
    ASSERT_NE(nullptr, p);

    struct LinkCase {
        const WCHAR* text;
        const char* prefix;
    } links[] = {{L"# File History", "#"}, {L"> Commands", ">"}, {L"@ Tabs", "@"}, {L": Everything", ":"}};
    for (const LinkCase& c : links) {
        HWND link = FindWindowExW(p->hwnd, nullptr, L"Static", c.text);
        ASSERT_NE(nullptr, link) << c.prefix;
        ASSERT_TRUE(IsWindowVisible(link)) << c.prefix;
        Rect r = ClientRect(link);
        LPARAM lp = MAKELPARAM(r.dx / 2, r.dy / 2);
        SendMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, lp);
        SendMessageW(link, WM_LBUTTONUP, 0, lp);
        EXPECT_STREQ(c.prefix, HwndGetTextTemp(p->hwndEdit));
        EXPECT_EQ(p->hwndEdit, GetFocus()) << c.prefix;
    }
    SetWindowTextW(p->hwndEdit, L"#");
    ASSERT_GT(p->files.len, 0u);
    EXPECT_EQ(p->files.len, p->shown.len);

    // one match: a small window; every command: as high as allowed
    ASSERT_EQ("Toggle Toolbar: off", OnlyShownText(p, ">toggle toolbar"));
    int oneDy = WindowRect(p->hwnd).dy;
    SetWindowTextW(p->hwndEdit, L">");
    int allDy = WindowRect(p->hwnd).dy;
    Rect frame = ClientRect(win->hwndFrame);
    EXPECT_LT(oneDy, 240);
    EXPECT_GT(allDy, oneDy + 100);
    EXPECT_LE(allDy, std::max(frame.dy - 72, 480));
    // the hint stays inside the window below the list
    EXPECT_LE(WindowRect(p->hwndHint).y + WindowRect(p->hwndHint).dy, WindowRect(p->hwnd).y + allDy);
    EXPECT_GE(WindowRect(p->hwndHint).y, WindowRect(p->hwndList).y + WindowRect(p->hwndList).dy);
    // to look at
    auto capture = [&](const char* name) {
        RedrawWindow(p->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        SaveCaptureBmp(CaptureScreenRect(ToRECT(WindowRect(p->hwnd))), name);
    };
    capture("tessary-palette-all.bmp");
    SetWindowTextW(p->hwndEdit, L">toggle toolbar");
    capture("tessary-palette-one.bmp");
}

// Toggles name the state they will produce; a closed file can be reopened
// from the palette.
TEST_F(MenusTest, PaletteNamesMoreTogglesAndReopensTheLastClosedFile) {
    // the tabs closed by the tests before, in the same program
    FreeClosedFiles();
    std::string first = MakePdf("tessary-menus-pal-closed.pdf", 1);
    MainWindow* win = Load(first);
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(win, Load(MakePdf("tessary-menus-pal-stays.pdf", 2), win));

    const char* toggles[] = {">toggle match case", ">toggle page info", ">toggle inverse search"};
    for (const char* search : toggles) {
        std::string before = OnlyShownText(OpenPalette(win), search);
        bool on = before.size() > 4 && before.compare(before.size() - 4, 4, ": on") == 0;
        bool off = before.size() > 5 && before.compare(before.size() - 5, 5, ": off") == 0;
        ASSERT_TRUE(on || off) << search << ": '" << before << "'";
        // twice: each run turns the name around, and the state ends as it was
        for (int i = 0; i < 2; i++) {
            RunPaletteSelection(gCommandPaletteWnd);
            on = !on;
            std::string after = OnlyShownText(OpenPalette(win), search);
            EXPECT_EQ(before.substr(0, before.rfind(':')) + (on ? ": on" : ": off"), after) << search;
        }
        SafeDeleteCommandPaletteWnd();
        uitask::DrainQueue();
    }

    CommandPaletteWnd* p = OpenPalette(win);
    EXPECT_EQ("", OnlyShownText(p, ">reopen last closed")) << "nothing closed yet";
    SafeDeleteCommandPaletteWnd();
    uitask::DrainQueue();
    TabsSelect(win, 0);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdClose, 0);
    ASSERT_EQ(1, win->TabCount());
    p = OpenPalette(win);
    ASSERT_EQ("Reopen Last Closed", OnlyShownText(p, ">reopen last closed"));
    RunPaletteSelection(p);
    EXPECT_TRUE(PumpUntil([&] {
        return win->TabCount() == 2 && win->IsDocLoaded() && path::IsSame(win->CurrentTab()->filePath, first.c_str());
    })) << "the closed file did not open again";
}

// Commands the settings give a name are listed under that name, without the
// "&" of a mnemonic: one that names a command with arguments and one that
// only names a command. Return runs the command.
TEST_F(MenusTest, PaletteListsCommandsTheSettingsName) {
    MainWindow* win = Load(MakePdf("tessary-menus-pal-named.pdf", 4));
    ASSERT_NE(nullptr, win);
    CustomCommand* skip = CreateCommandFromDefinition("CmdGoToNextPage 2");
    CustomCommand* toEnd = CreateCommandFromDefinition("CmdGoToLastPage");
    ASSERT_TRUE(skip && toEnd);
    SetCommandNameAndShortcut(skip, "S&kip a Page", nullptr);
    SetCommandNameAndShortcut(toEnd, "&Jump to the End", nullptr);
    struct {
        const char* search;
        const char* item;
        int pageAfter;
    } cases[] = {
        {">skip a page", "Skip a Page", 3},
        {">jump to the end", "Jump to the End", 4},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.search);
        CommandPaletteWnd* p = OpenPalette(win);
        ASSERT_NE(nullptr, p);
        ASSERT_EQ(c.item, OnlyShownText(p, c.search));
        RunPaletteSelection(p);
        // the view shows that page at its top, and the page box says so
        EXPECT_TRUE(PumpUntil([&] {
            return win->AsFixed()->CurrentPageNo() == c.pageAfter &&
                   HwndGetTextTemp(win->hwndPageEdit) == std::to_string(c.pageAfter);
        })) << HwndGetTextTemp(win->hwndPageEdit);
    }
    FreeCustomCommandsFor(CmdGoToNextPage);
    FreeCustomCommandsFor(CmdGoToLastPage);
}

// A named command is offered only where it applies: an external viewer for
// the files its filter accepts, a command that needs a selection with one.
TEST_F(MenusTest, PaletteOffersNamedCommandsOnlyWhereTheyApply) {
    MainWindow* win = Load(MakePdf("tessary-menus-pal-applies.pdf", 1));
    ASSERT_NE(nullptr, win);
    auto addViewer = [](const char* name, const char* filter) {
        CommandArg* args = nullptr;
        PrependArg(args, NewStringArg("cmdline", "viewer.exe \"%1\""));
        PrependArg(args, NewStringArg("filter", filter));
        CustomCommand* cmd = CreateCustomCommand("", CmdViewWithExternalViewer, args);
        SetCommandNameAndShortcut(cmd, name, nullptr);
    };
    addViewer("Pdf Tool", "*.pdf");
    addViewer("Xps Tool", "*.xps;*.oxps");
    CustomCommand* mark = CreateCommandFromDefinition("CmdCreateAnnotHighlight openedit");
    ASSERT_NE(nullptr, mark);
    SetCommandNameAndShortcut(mark, "Mark and Edit", nullptr);
    ASSERT_FALSE(win->showSelection);
    struct {
        const char* search;
        const char* item; // "" when not offered
    } cases[] = {
        {">pdf tool", "Pdf Tool"},
        {">xps tool", ""},
        {">mark and edit", ""},
    };
    CommandPaletteWnd* p = OpenPalette(win);
    ASSERT_NE(nullptr, p);
    for (auto& c : cases) {
        EXPECT_EQ(c.item, OnlyShownText(p, c.search)) << c.search;
    }
    SafeDeleteCommandPaletteWnd();
    uitask::DrainQueue();
    FreeCustomCommandsFor(CmdViewWithExternalViewer);
    FreeCustomCommandsFor(CmdCreateAnnotHighlight);
}

// The tab switcher shows the tab it would switch to as selected in the
// strip, and typing a filter keeps the tab the user moved to.
TEST_F(MenusTest, TabSwitcherHighlightsItsTabAndKeepsItWhenTyping) {
    MainWindow* win = Load(MakePdf("tessary-menus-hl1.pdf", 1));
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(win, Load(MakePdf("tessary-menus-hl2.pdf", 1), win));
    ASSERT_EQ(win, Load(MakePdf("tessary-menus-hl3.pdf", 1), win));
    ASSERT_EQ(3, win->TabCount());
    TabsSelect(win, 0);
    auto highlightedTab = [&]() -> WindowTab* {
        int idx = win->tabsCtrl->tabHighlighted;
        return idx >= 0 ? win->GetTab(idx) : nullptr;
    };
    auto selectedTab = [&](CommandPaletteWnd* p) -> WindowTab* {
        int sel = p->CurrentSelection();
        return sel >= 0 ? p->shown[sel]->tab : nullptr;
    };

    CommandPaletteWnd* p = OpenPalette(win, CmdNextTabSmart);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(win->GetTab(1), selectedTab(p));
    EXPECT_EQ(win->GetTab(1), highlightedTab());
    {
        HeldKeys ctrl({VK_CONTROL});
        SendMessageW(p->hwndEdit, WM_KEYDOWN, VK_TAB, 0);
    }
    EXPECT_EQ(win->GetTab(2), selectedTab(p));
    EXPECT_EQ(win->GetTab(2), highlightedTab());
    // a click on another row of the list
    RECT row{};
    SendMessageW(p->hwndList, LB_GETITEMRECT, 0, (LPARAM)&row);
    LPARAM lp = MAKELPARAM(row.left + 5, (row.top + row.bottom) / 2);
    SendMessageW(p->hwndList, WM_LBUTTONDOWN, MK_LBUTTON, lp);
    SendMessageW(p->hwndList, WM_LBUTTONUP, 0, lp);
    EXPECT_EQ(win->GetTab(0), selectedTab(p));
    EXPECT_EQ(win->GetTab(0), highlightedTab());
    {
        HeldKeys ctrl({VK_CONTROL});
        SendMessageW(p->hwndEdit, WM_KEYDOWN, VK_TAB, 0);
        SendMessageW(p->hwndEdit, WM_KEYDOWN, VK_TAB, 0);
    }
    ASSERT_EQ(win->GetTab(2), selectedTab(p));

    // the first filter typed keeps the row while the list stays the same
    SendMessageW(p->hwndEdit, WM_CHAR, 't', 0);
    EXPECT_STREQ("@t", HwndGetTextTemp(p->hwndEdit));
    EXPECT_TRUE(p->typed);
    EXPECT_EQ(3u, p->shown.len);
    EXPECT_EQ(win->GetTab(2), selectedTab(p));
    // later ones start at the top
    SendMessageW(p->hwndEdit, WM_CHAR, 'e', 0);
    EXPECT_EQ(0, p->CurrentSelection());

    SendMessageW(p->hwndEdit, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(PumpUntil([] { return !gCommandPaletteWnd; }));
    EXPECT_EQ(-1, win->tabsCtrl->tabHighlighted);
    EXPECT_EQ(win->GetTab(0), win->CurrentTab());
}
