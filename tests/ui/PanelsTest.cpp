// The sidebar panes, the home page and the About window on real frames:
// the outline of a generated PDF, favorites, the history kept while
// documents open and close, the home page's links and the About window.
#include <gtest/gtest.h>

#include "../view/PdfMaker.h"
#include "CanvasInputTestUtil.h"
#include "DialogTestUtil.h"
#include "UiTestUtil.h"
#include "core/FavoritesModel.h"
#include "core/FileHistory.h"
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "core/SettingsFile.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/StrUtil.h"
#include "base/StrVec.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "toolkit/LabelWithCloseWnd.h"
#include "toolkit/SplitterCtrl.h"
#include "toolkit/TreeViewCtrl.h"
#include "ui/canvas/Canvas.h"
#include "ui/chrome/Theme.h"
#include "ui/commands/Commands.h"
#include "view/DisplayModel.h"
#include "ui/frame/Frame.h"
#include "ui/home/AboutWindow.h"
#include "ui/home/AuthorNotice.h"
#include "ui/home/HomePage.h"
#include "ui/panels/HistoryChecks.h"
#include "ui/panels/Sidebar.h"
#include "ui/services/SaveRename.h"

#include <commctrl.h>

namespace {

// WM_COMMAND ids the frame received while the recorder is installed
std::vector<int> gFrameCommands;

LRESULT CALLBACK RecordCommands(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    if (msg == WM_COMMAND) {
        gFrameCommands.push_back(LOWORD(wp));
        return 0;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

class PanelsTest : public testing::Test {
  protected:
    int savedPolicies = 0;
    // the settings the tests before had, given back to the tests after:
    // these turn panes on and add favorites
    ByteSlice savedPrefs;
    std::vector<std::string> files;

    void SetUp() override {
        savedPolicies = gPolicyRestrictions;
        savedPrefs = SerializeGlobalPrefs(gGlobalPrefs, nullptr);
        // the home page and favorites need disk access; nothing is written
        gPolicyRestrictions = Perm::All;
        gDontSaveSettings = true;
        DeleteGlobalPrefs(gGlobalPrefs);
        gGlobalPrefs = ParseGlobalPrefs(nullptr);
        // the derived values too, or a later save writes a zoom of 0 as the
        // default for the tests after these
        NormalizeLoadedPrefs(gGlobalPrefs, GetWeeksSince2011());
        // as the environment has it: the other tests count document tabs
        gGlobalPrefs->NoHomeTab = true;
        gFrameCommands.clear();
        // the tabs closed by the tests before, in the same program
        FreeClosedFiles();
    }

    void TearDown() override {
        if (gHwndAbout) {
            DestroyWindow(gHwndAbout);
        }
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        for (const std::string& f : files) {
            DeleteFileA(f.c_str());
        }
        FreeClosedFiles();
        DeleteGlobalPrefs(gGlobalPrefs);
        gGlobalPrefs = ParseGlobalPrefs((const char*)savedPrefs.d);
        NormalizeLoadedPrefs(gGlobalPrefs, GetWeeksSince2011());
        free(savedPrefs.d);
        gDontSaveSettings = false;
        gPolicyRestrictions = savedPolicies;
    }

    std::string WriteOutlinePdf(const char* name) {
        std::string path = TempPdfPath(name);
        EXPECT_TRUE(WritePdf(path.c_str(), MakeOutlinePdf()));
        files.push_back(path);
        return path;
    }

    MainWindow* Load(const std::string& path, MainWindow* win = nullptr) {
        return LoadPath(path, win);
    }

    // the document with its outline shown by the bookmarks command; null
    // when it did not load or show
    MainWindow* LoadShowingOutline(const std::string& path) {
        MainWindow* win = Load(path);
        if (!win) {
            return nullptr;
        }
        if (!win->tocVisible) {
            SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleBookmarks, 0);
        }
        return PumpUntil([&] { return win->tocVisible && win->tocLoaded; }) ? win : nullptr;
    }

    static TocItem* FindItem(MainWindow* win, const char* title) {
        TocTree* toc = win->ctrl->GetToc();
        for (TocItem* it = toc->root->child; it; it = it->next) {
            if (str::Eq(it->title, title)) {
                return it;
            }
            for (TocItem* c = it->child; c; c = c->next) {
                if (str::Eq(c->title, title)) {
                    return c;
                }
            }
        }
        return nullptr;
    }
};

// Below its last row the outline tree shows the theme's control colour, as
// its rows do, in light and dark themes: with the theme it was made in and
// with one chosen while it shows.
TEST_F(PanelsTest, TheOutlineTreeIsFilledWithTheThemeColour) {
    std::string path = WriteOutlinePdf("tessary-panels-outline-theme.pdf");
    int prevTheme = CurrentThemeIndex();
    // the part of the tree under its last row shows only the theme's colour
    auto emptyPartIsThemed = [](MainWindow* win) {
        HWND tree = win->tocTreeView->hwnd;
        COLORREF bg = ThemeControlBackgroundColor();
        unsigned want = (GetRValue(bg) << 16) | (GetGValue(bg) << 8) | GetBValue(bg);
        RECT last{};
        *(HTREEITEM*)&last = TreeView_GetLastVisible(tree);
        EXPECT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, FALSE, (LPARAM)&last));
        Rect client = ClientRect(tree);
        EXPECT_GT(client.dy - last.bottom, 20) << "the tree has no empty part";
        POINT origin = {0, last.bottom + 4};
        ClientToScreen(tree, &origin);
        RECT r = {origin.x, origin.y, origin.x + client.dx - 2, origin.y + client.dy - last.bottom - 8};
        Capture c;
        int others = 0;
        bool ok = PumpUntil([&] {
            UpdateWindow(win->hwndFrame);
            c = CaptureScreenRect(r);
            others = CountPixels(c, [&](unsigned px) { return px != want; });
            return c.dx > 0 && others == 0;
        });
        EXPECT_TRUE(ok) << others << " of " << c.px.size() << " pixels are not the theme's colour " << std::hex
                        << want << ", e.g. " << (c.px.empty() ? 0u : c.At(c.dx / 2, c.dy / 2));
    };
    for (const char* theme : {"Light", "Solarized Light", "Solarized Dark", "Dark"}) {
        SCOPED_TRACE(theme);
        SelectThemeByName(theme);
        ASSERT_STREQ(theme, ThemeName(CurrentThemeIndex()));
        MainWindow* win = LoadShowingOutline(path);
        ASSERT_NE(nullptr, win);
        emptyPartIsThemed(win);
        // another theme chosen while the tree shows
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdSelectNextTheme, 0);
        SCOPED_TRACE(ThemeName(CurrentThemeIndex()));
        emptyPartIsThemed(win);
        DestroyWindow(win->hwndFrame);
    }
    SetTheme(prevTheme);
}

TEST_F(PanelsTest, OutlinePaneFollowsThePageAndMovesTheDocument) {
    MainWindow* win = Load(WriteOutlinePdf("tessary-panels-outline.pdf"));
    ASSERT_NE(nullptr, win);
    ASSERT_NE(nullptr, win->AsFixed());
    SetSidebarVisibility(win, true, false);
    ASSERT_TRUE(win->tocVisible);
    ASSERT_TRUE(win->tocLoaded);
    EXPECT_TRUE(IsWindowVisible(win->hwndTocBox));
    // the canvas moved right of the sidebar
    EXPECT_GT(WindowRectInParent(win->hwndCanvas).x, WindowRectInParent(win->hwndTocBox).dx);
    TreeViewCtrl* tree = win->tocTreeView;
    EXPECT_EQ(4u, TreeView_GetCount(tree->hwnd));
    // three chapters: a closed one stays closed
    EXPECT_FALSE(tree->IsExpanded((TreeItem)FindItem(win, "Chapter A")));

    // page 7: Section A1 (page 6) is the item, shown by its closed chapter
    win->ctrl->GoToPage(7, false);
    ASSERT_TRUE(PumpUntil([&] { return win->currPageNo == 7; }));
    EXPECT_EQ((TreeItem)FindItem(win, "Chapter A"), tree->GetSelection());
    TreeView_Expand(tree->hwnd, FindItem(win, "Chapter A")->hItem, TVE_EXPAND);
    SidebarOnPageChanged(win, 7);
    EXPECT_EQ((TreeItem)FindItem(win, "Section A1"), tree->GetSelection());

    // moving through the tree with the keyboard moves the document
    tree->SelectItem((TreeItem)FindItem(win, "Intro"));
    SetFocus(tree->hwnd);
    SendMessageW(tree->hwnd, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_TRUE(PumpUntil([&] { return win->ctrl->CurrentPageNo() == 5; })) << win->ctrl->CurrentPageNo();

    // the user's expansion is kept in the tab when the document goes
    WindowTab* tab = win->CurrentTab();
    UpdateTocExpansionState(tab->tocState, tree, win->ctrl->GetToc());
    ASSERT_EQ(1, (int)tab->tocState.len);
    EXPECT_EQ(FindItem(win, "Chapter A")->id, tab->tocState[0]);

    // to look at: the frame with its sidebar
    RedrawWindow(win->hwndFrame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT rc, rcCanvas;
    GetWindowRect(win->hwndTocBox, &rc);
    GetWindowRect(win->hwndCanvas, &rcCanvas);
    rc.right = rcCanvas.right;
    SaveCaptureBmp(CaptureScreenRect(rc), "tessary-outline-pane.bmp");

    ToggleTocBox(win);
    EXPECT_FALSE(win->tocVisible);
    EXPECT_FALSE(IsWindowVisible(win->hwndTocBox));
    // the canvas takes the outline's place (the thumbnails, when shown, stay)
    int left = IsWindowVisible(win->hwndThumbs) ? WindowRectInParent(win->hwndThumbs).dx : 0;
    EXPECT_EQ(left, WindowRectInParent(win->hwndCanvas).x);
}

// What the user opens and closes in the outline is what the document's
// history entry keeps (and the next open shows), read again at each save:
// by a key on the row, by the keypad's star and Enter (the tree opens the
// rows itself, without telling), by a click on the row's button. Reading the
// rows one by one is slow on a long outline, so a save that follows no
// change reads the document's own outline instead; it must still be the
// rows' state.
TEST_F(PanelsTest, TheOutlineRowsTheUserOpensAreWhatTheHistoryKeeps) {
    std::string path = WriteOutlinePdf("tessary-panels-outline-state.pdf");
    MainWindow* win = LoadShowingOutline(path);
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(win->tocLoaded);
    TreeViewCtrl* tree = win->tocTreeView;
    TocItem* chapterA = FindItem(win, "Chapter A");
    ASSERT_NE(nullptr, chapterA);
    HWND hwndTree = tree->hwnd;
    WindowTab* tab = win->CurrentTab();
    // the ids of the rows whose state differs from the document's default,
    // as a save records them
    auto kept = [&] {
        UpdateTabFileDisplayState(tab);
        FileState* fs = gFileHistory.Find(path.c_str());
        std::vector<int> ids;
        for (int id : *fs->TocState) {
            ids.push_back(id);
        }
        return ids;
    };
    const std::vector<int> none;
    const std::vector<int> aOpen = {chapterA->id};
    EXPECT_EQ(none, kept());
    EXPECT_EQ(none, kept()) << "a save without a change";

    tree->SelectItem((TreeItem)chapterA);
    SetFocus(hwndTree);
    auto clickButton = [&] {
        RECT text{};
        ASSERT_TRUE(tree->GetItemRect((TreeItem)chapterA, true, &text));
        TVHITTESTINFO ht{};
        ht.pt.y = (text.top + text.bottom) / 2;
        for (ht.pt.x = 0; ht.pt.x < text.left; ht.pt.x++) {
            SendMessageW(hwndTree, TVM_HITTEST, 0, (LPARAM)&ht);
            if (ht.flags & TVHT_ONITEMBUTTON) {
                break;
            }
        }
        ASSERT_TRUE(ht.flags & TVHT_ONITEMBUTTON) << "no button left of the row's text";
        PostMessageW(hwndTree, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(ht.pt.x, ht.pt.y));
        PostMessageW(hwndTree, WM_LBUTTONUP, 0, MAKELPARAM(ht.pt.x, ht.pt.y));
    };
    struct Step {
        const char* what;
        WORD key; // 0: a click on the row's button
        bool open;
    };
    const Step steps[] = {
        {"the plus key", VK_ADD, true},     {"the minus key", VK_SUBTRACT, false},
        {"the keypad star", VK_MULTIPLY, true}, {"the keypad slash", VK_DIVIDE, false},
        {"Enter", VK_RETURN, true},         {"Enter again", VK_RETURN, false},
        {"a click on the button", 0, true}, {"another click on the button", 0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.key) {
            PostMessageW(hwndTree, WM_KEYDOWN, step.key, 0);
            PostMessageW(hwndTree, WM_KEYUP, step.key, 0xC0000001);
        } else {
            clickButton();
        }
        ASSERT_TRUE(PumpUntil([&] { return tree->IsExpanded((TreeItem)chapterA) == step.open; }));
        EXPECT_EQ(step.open ? aOpen : none, kept());
        EXPECT_EQ(step.open ? aOpen : none, kept()) << "a save without a change";
    }
}

// Going to a page, the outline shows the page's entry right after the
// canvas's first paint of the new place, while the canvas still draws the
// page: its paint left for later came after every paint of the canvas, and
// the window went on changing once the page was sharp. The canvas goes
// first: the outline's selection and paint would hold the page back.
TEST_F(PanelsTest, TheOutlineShowsThePageGoneToWithoutWaitingForThePageToBeDrawn) {
    MainWindow* win = Load(WriteOutlinePdf("tessary-panels-outline-at-once.pdf"));
    ASSERT_NE(nullptr, win);
    ASSERT_NE(nullptr, win->AsFixed());
    SetSidebarVisibility(win, true, false);
    ASSERT_TRUE(win->tocVisible && win->tocLoaded);
    TreeViewCtrl* tree = win->tocTreeView;
    ASSERT_TRUE(PumpUntil([&] { return !GetUpdateRect(tree->hwnd, nullptr, FALSE); }));
    TreeItem before = tree->GetSelection();
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdGoToLastPage, 0);
    ASSERT_EQ(win->ctrl->PageCount(), win->currPageNo);
    EXPECT_EQ(before, tree->GetSelection()) << "the outline moved before the canvas painted";
    ASSERT_TRUE(PumpUntil([&] { return before != tree->GetSelection(); }));
    EXPECT_FALSE(GetUpdateRect(tree->hwnd, nullptr, FALSE)) << "the outline waits for the canvas's paints";
}

// The bookmarks pane is made when a document first has it shown, not with
// the frame: a frame that never shows bookmarks has no windows for them.
TEST_F(PanelsTest, TheBookmarksPaneIsMadeWhenFirstShownAndFollowsItsCommand) {
    std::string plain = TempPdfPath("tessary-panels-no-outline.pdf");
    files.push_back(plain);
    ASSERT_TRUE(WriteTextPdf(plain.c_str(), {{"no bookmarks here"}, {"page two"}}));
    MainWindow* win = Load(plain);
    ASSERT_NE(nullptr, win);
    auto bookmarkTrees = [&] {
        int n = 0;
        for (HWND h = FindWindowExW(win->hwndFrame, nullptr, nullptr, nullptr); h;
             h = FindWindowExW(win->hwndFrame, h, nullptr, nullptr)) {
            n += FindWindowExW(h, nullptr, WC_TREEVIEWW, nullptr) != nullptr;
        }
        return n;
    };
    auto canvasX = [&] { return WindowRectInParent(win->hwndCanvas).x; };
    int besideThumbs = canvasX();
    EXPECT_EQ(0, bookmarkTrees());
    // the user's command on a document without bookmarks shows nothing
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleBookmarks, 0);
    EXPECT_FALSE(win->tocVisible);
    EXPECT_EQ(0, bookmarkTrees());
    EXPECT_EQ(besideThumbs, canvasX());

    // a document with bookmarks in a new tab shows them at once, filled,
    // with the page beside them
    ASSERT_EQ(win, Load(WriteOutlinePdf("tessary-panels-outline-later.pdf"), win));
    ASSERT_TRUE(PumpUntil([&] { return win->tocVisible && IsWindowVisible(win->hwndTocBox); }));
    EXPECT_EQ(1, bookmarkTrees());
    EXPECT_EQ(4u, TreeView_GetCount(win->tocTreeView->hwnd));
    int besideToc = canvasX();
    EXPECT_GT(besideToc, besideThumbs);
    EXPECT_GE(besideToc, WindowRectInParent(win->hwndTocBox).x + WindowRectInParent(win->hwndTocBox).dx);

    // the command hides the pane and shows it again, the same one
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleBookmarks, 0);
    EXPECT_FALSE(IsWindowVisible(win->hwndTocBox));
    EXPECT_EQ(besideThumbs, canvasX());
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleBookmarks, 0);
    EXPECT_TRUE(IsWindowVisible(win->hwndTocBox));
    EXPECT_EQ(4u, TreeView_GetCount(win->tocTreeView->hwnd));
    EXPECT_EQ(besideToc, canvasX());
    EXPECT_EQ(1, bookmarkTrees());
}

// A long outline takes longer to put into its tree than the first page
// takes to render: a document's page is painted first, its outline right
// after.
TEST_F(PanelsTest, TheFirstPageIsPaintedBeforeTheOutlineFills) {
    gGlobalPrefs->ShowToc = true;
    MainWindow* win = Load(WriteOutlinePdf("tessary-panels-toc-after-page.pdf"));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(win->tocTreeView);
    HWND tree = win->tocTreeView->hwnd;
    // one message at a time, so that the tree is read right after the paint
    // that showed the page, before anything queued behind it ran
    int itemsAtFirstPaint = -1;
    DWORD start = GetTickCount();
    while (itemsAtFirstPaint < 0 && GetTickCount() - start < 10000) {
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (GetPropW(win->hwndFrame, kPagePaintedProp)) {
            itemsAtFirstPaint = (int)TreeView_GetCount(tree);
        }
    }
    ASSERT_GE(itemsAtFirstPaint, 0) << "the first page was never painted";
    EXPECT_EQ(0, itemsAtFirstPaint);
    EXPECT_TRUE(IsWindowVisible(win->hwndTocBox));
    EXPECT_TRUE(PumpUntil([&] { return TreeView_GetCount(tree) == 4; }));
}

// A document that comes into a running window (dropped on it, as a second
// start or Ctrl+O bring one) shows its outline like the first one did, and
// keeps that choice when it closes.
TEST_F(PanelsTest, EveryDocumentOpenedIntoARunningWindowShowsItsOutline) {
    gGlobalPrefs->ShowToc = true;
    MainWindow* win = Load(WriteOutlinePdf("tessary-panels-toc-first.pdf"));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(PumpUntil([&] { return win->tocVisible; }));
    for (const char* name : {"tessary-panels-toc-second.pdf", "tessary-panels-toc-third.pdf"}) {
        SCOPED_TRACE(name);
        std::string path = WriteOutlinePdf(name);
        PostMessageW(win->hwndCanvas, WM_DROPFILES, (WPARAM)FileDropOf(path), 0);
        ASSERT_TRUE(PumpUntil([&] { return win->ctrl && str::Eq(win->ctrl->FilePath(), path.c_str()); }));
        ASSERT_TRUE(PumpUntilQueuedUiTasksRan());
        EXPECT_TRUE(win->tocVisible);
        EXPECT_TRUE(IsWindowVisible(win->hwndTocBox));
        ASSERT_TRUE(win->tocTreeView);
        // the tree fills once the page was painted
        EXPECT_TRUE(PumpUntil([&] { return TreeView_GetCount(win->tocTreeView->hwnd) == 4; }));

        SendMessageW(win->hwndFrame, WM_COMMAND, CmdClose, 0);
        FileState* fs = gFileHistory.Find(path.c_str());
        ASSERT_NE(nullptr, fs);
        EXPECT_TRUE(fs->ShowToc);
    }
}

TEST_F(PanelsTest, FavoritesPaneListsAndGoesToFavorites) {
    std::string path = WriteOutlinePdf("tessary-panels-fav.pdf");
    MainWindow* win = Load(path);
    ASSERT_NE(nullptr, win);
    gGlobalPrefs->ShowFavorites = true;
    // named after the outline item of the page
    win->ctrl->GoToPage(6, false);
    ASSERT_TRUE(PumpUntil([&] { return win->currPageNo == 6; }));
    // the name is not asked here (the name dialog has tests of its own)
    auto prevAsk = gAskFavoriteName;
    gAskFavoriteName = nullptr;
    AddFavoriteForCurrentPage(win);
    gAskFavoriteName = prevAsk;
    ASSERT_TRUE(HasFavorite(path.c_str(), 6));
    EXPECT_TRUE(IsFavoritesPaneShown(win));
    TreeViewCtrl* tree = win->favTreeView;
    ASSERT_EQ(1, (int)TreeView_GetCount(tree->hwnd));
    TreeItem top = tree->treeModel->ChildAt(tree->treeModel->Root(), 0);
    EXPECT_STREQ("tessary-panels-fav.pdf : Section A1 (page 6)", tree->GetItemTextTemp(top));

    // a second favorite makes the file an open item with two children
    AddFavoriteWithLabelAndName(win, 2, nullptr, nullptr);
    ASSERT_EQ(3, (int)TreeView_GetCount(tree->hwnd));
    top = tree->treeModel->ChildAt(tree->treeModel->Root(), 0);
    EXPECT_STREQ("tessary-panels-fav.pdf", tree->GetItemTextTemp(top));
    EXPECT_TRUE(tree->IsExpanded(top));

    // the settings read again (another instance saved them): new records,
    // the same open file item
    RememberFavTreeExpansionStateForAllWindows();
    ByteSlice text = SerializeGlobalPrefs(gGlobalPrefs, nullptr);
    DeleteGlobalPrefs(gGlobalPrefs);
    gGlobalPrefs = ParseGlobalPrefs((const char*)text.d);
    NormalizeLoadedPrefs(gGlobalPrefs, GetWeeksSince2011());
    free(text.d);
    UpdateFavoritesTreeForAllWindows();
    ASSERT_EQ(3, (int)TreeView_GetCount(tree->hwnd));
    top = tree->treeModel->ChildAt(tree->treeModel->Root(), 0);
    EXPECT_TRUE(tree->IsExpanded(top));

    // the menu numbers them from 428; its command goes to the page
    HMENU menu = CreatePopupMenu();
    AppendFavMenus(menu, path.c_str());
    HMENU sub = GetSubMenu(menu, 1);
    ASSERT_NE(nullptr, sub);
    EXPECT_EQ(kFirstFavoriteMenuId, (int)GetMenuItemID(sub, 0));
    DestroyMenu(menu);
    EXPECT_TRUE(GoToFavoriteByMenuId(win, kFirstFavoriteMenuId));
    EXPECT_TRUE(PumpUntil([&] { return win->ctrl->CurrentPageNo() == 2; }));

    DelFavoriteAndUpdate(path.c_str(), 2);
    DelFavoriteAndUpdate(path.c_str(), 6);
    EXPECT_FALSE(HasFavorites());
    EXPECT_FALSE(IsFavoritesPaneShown(win));
}

TEST_F(PanelsTest, HistoryFollowsLoadingAndClosing) {
    std::string a = WriteOutlinePdf("tessary-panels-hist-a.pdf");
    std::string b = WriteOutlinePdf("tessary-panels-hist-b.pdf");
    MainWindow* win = Load(a);
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(win, Load(b, win));
    ASSERT_EQ(2, gFileHistory.Count());
    EXPECT_EQ(gFileHistory.Find(b.c_str()), gFileHistory.Get(0));
    ASSERT_EQ(win, Load(a, win));
    EXPECT_EQ(gFileHistory.Find(a.c_str()), gFileHistory.Get(0));
    EXPECT_EQ(2, gFileHistory.Get(0)->OpenCount);

    CloseTab(win->CurrentTab(), false);
    ASSERT_EQ(1, ClosedFilesCount());
    char* reopen = PopLastClosedFile();
    EXPECT_STREQ(a.c_str(), reopen);
    str::Free(reopen);
}

LPARAM PointParam(Rect r) {
    return MAKELPARAM(r.x + r.dx / 2, r.y + r.dy / 2);
}

// A click on the home page's footer link opens the author notice titled in
// the UI language (the statement in it is the author's own, as written)
TEST_F(PanelsTest, TheAuthorNoticeLinkOpensItTitledInTheUiLanguage) {
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    struct Case {
        const char* lang;
        const char* title;
    } cases[] = {{"en", "Author's Notice"}, {"de", "Hinweis des Autors"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        SetCurrentLangByCode(c.lang);
        InvalidateRect(win->hwndCanvas, nullptr, FALSE);
        ASSERT_TRUE(PumpUntil([&] { return !StartPageLinkRect(win, kLinkAuthorNotice).IsEmpty(); }));
        LPARAM at = PointParam(StartPageLinkRect(win, kLinkAuthorNotice));
        SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, at);
        ASSERT_TRUE(PumpUntil([] { return gHwndAuthorNotice != nullptr; }));
        EXPECT_EQ(c.title, WindowTextUtf8(gHwndAuthorNotice));
        SendMessageW(gHwndAuthorNotice, WM_CLOSE, 0, 0);
        EXPECT_EQ(nullptr, gHwndAuthorNotice);
    }
    SetCurrentLangByCode("en");
}

TEST_F(PanelsTest, HomePageLinksActOnlyWhereShown) {
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    InvalidateRect(win->hwndCanvas, nullptr, FALSE);
    ASSERT_TRUE(PumpUntil([&] { return win->staticLinks.len == 2; }));
    Rect button = StartPageLinkRect(win, kLinkOpenFile);
    Rect notice = StartPageLinkRect(win, kLinkAuthorNotice);
    ASSERT_FALSE(button.IsEmpty());
    ASSERT_FALSE(notice.IsEmpty());
    EXPECT_GE(button.dy, 34);

    // the page as painted: its light background and the dark button
    RECT rc;
    GetWindowRect(win->hwndCanvas, &rc);
    Capture c;
    bool looksRight = PumpUntil([&] {
        c = CaptureScreenRect(rc);
        return c.dx > button.x + button.dx && c.At(2, 2) == 0xF4F5F7u && c.At(button.x + 3, button.y + button.dy / 2) == 0x343C47u;
    });
    SaveCaptureBmp(c, "tessary-home-page.bmp");
    EXPECT_TRUE(looksRight) << "see tessary-home-page.bmp";

    SetWindowSubclass(win->hwndFrame, RecordCommands, 1, 0);
    // pressed on the button, released on the footer: nothing
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(button));
    SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, PointParam(notice));
    EXPECT_TRUE(gFrameCommands.empty());
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(button));
    SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, PointParam(button));
    ASSERT_EQ(1u, gFrameCommands.size());
    EXPECT_EQ(kCmdIdOpenFile, gFrameCommands[0]);
    RemoveWindowSubclass(win->hwndFrame, RecordCommands, 1);

    // a page no longer painted leaves no link behind; its command repaints
    // the window at once
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdToggleFrequentlyRead, 0);
    EXPECT_TRUE(PumpUntil([&] { return win->staticLinks.len == 0; }));
    EXPECT_FALSE(gGlobalPrefs->ShowStartPage);
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdToggleFrequentlyRead, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->staticLinks.len == 2; }));
    EXPECT_TRUE(gGlobalPrefs->ShowStartPage);
    ASSERT_EQ(win, Load(WriteOutlinePdf("tessary-panels-home.pdf"), win));
    InvalidateRect(win->hwndCanvas, nullptr, FALSE);
    EXPECT_TRUE(PumpUntil([&] { return win->staticLinks.len == 0; }));
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(button));
    EXPECT_EQ(nullptr, win->urlOnLastButtonDown);
}

TEST_F(PanelsTest, HomePageSizesFollowTheHeightWithMinimums) {
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    ShowWindow(win->hwndFrame, SW_RESTORE);
    for (int dy : {120, 900}) {
        SetWindowPos(win->hwndCanvas, nullptr, 0, 0, 800, dy, SWP_NOZORDER | SWP_NOMOVE);
        HDC hdc = GetDC(win->hwndCanvas);
        DrawHomePage(win, hdc);
        ReleaseDC(win->hwndCanvas, hdc);
        Rect button = StartPageLinkRect(win, kLinkOpenFile);
        int want = std::max(34, (int)(0.066 * dy + 0.5));
        EXPECT_EQ(want, button.dy) << dy;
        // the top margin never goes below its minimum, even past the bottom
        EXPECT_GE(button.y, 10) << dy;
    }
}

// The home page's hint and the author notice name the render quality a new
// settings file starts with as the default one.
TEST_F(PanelsTest, TheHomePageAndTheNoticeNameTheDefaultRenderQuality) {
    GlobalPrefs* fresh = ParseGlobalPrefs(nullptr);
    ASSERT_NE(nullptr, fresh);
    int level = fresh->RenderQuality;
    DeleteGlobalPrefs(fresh);
    ASSERT_GE(level, 0);
    ASSERT_LE(level, 2);
    const char* english[] = {"fast by default", "standard by default", "high by default"};
    EXPECT_NE(nullptr, str::Find(HomePageHint(), english[level])) << HomePageHint();
    // the notice's line on the three levels marks the default one
    const wchar_t* marked[] = {L"极速（默认", L"标准（默认", L"精细（默认"};
    int lines = 0;
    for (int i = 0; i < gNoticeLinesCount; i++) {
        if (wcsstr(gNoticeLines[i].text, L"渲染质量")) {
            lines++;
            EXPECT_NE(nullptr, wcsstr(gNoticeLines[i].text, marked[level]));
        }
    }
    EXPECT_EQ(1, lines);
}

// The footer's tagline, author line and notice link never run into each
// other: in the size the frame opens with, narrower and wider. Read from the
// layout the page is painted with and from the pixels painted.
TEST_F(PanelsTest, TheHomePageFooterLinesNeverOverlap) {
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    ShowWindow(win->hwndFrame, SW_RESTORE);
    Rect opened = WindowRect(win->hwndFrame);
    constexpr unsigned kHomeBackground = 0xF4F5F7;
    for (int dx : {0, 480, 1200}) {
        SCOPED_TRACE(dx);
        if (dx > 0) {
            // on the screen, for its pixels to be read
            SetWindowPos(win->hwndFrame, nullptr, 0, opened.y, dx, opened.dy, SWP_NOZORDER);
        }
        RedrawWindow(win->hwndCanvas, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        Rect rc = ClientRect(win->hwndCanvas);
        HDC hdc = GetDC(win->hwndCanvas);
        HomeFooterLayout l = LayoutHomeFooter(hdc, rc);
        ReleaseDC(win->hwndCanvas, hdc);
        EXPECT_LT(l.author.x + l.author.dx, l.notice.x);
        EXPECT_GE(l.tagline.x, rc.x);
        EXPECT_LT(l.tagline.x + l.tagline.dx, l.author.x) << "the tagline runs under the author line";
        EXPECT_GE(l.taglineFontDy, 8);
        if (dx == 0) {
            // two lines fit there: the tagline keeps the footer's font
            EXPECT_EQ(std::max(9, (int)(0.0135 * rc.dy + 0.5)), l.taglineFontDy);
        }

        // nothing but the background between the tagline and the author
        Capture c = CaptureClientDrawing(win->hwndCanvas);
        ASSERT_EQ(rc.dx, c.dx);
        int inkInTagline = 0;
        int inkBetween = 0;
        for (int y = l.separatorY + 1; y < c.dy; y++) {
            for (int x = std::max(0, l.tagline.x); x < std::min(c.dx, l.author.x); x++) {
                bool ink = c.At(x, y) != kHomeBackground;
                if (x < l.tagline.x + l.tagline.dx) {
                    inkInTagline += ink;
                } else {
                    inkBetween += ink;
                }
            }
        }
        EXPECT_GT(inkInTagline, 20) << "no tagline drawn";
        EXPECT_EQ(0, inkBetween);
    }
}

TEST_F(PanelsTest, AboutWindowOpensOnceAndCloses) {
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    ShowAboutWindow(win);
    HWND first = gHwndAbout;
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(IsWindowVisible(first));
    ShowAboutWindow(win);
    EXPECT_EQ(first, gHwndAbout);
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), [](HWND h, LPARAM lp) -> BOOL {
        WCHAR cls[64] = {};
        GetClassNameW(h, cls, 64);
        *(int*)lp += wcscmp(cls, L"TESSARY_ABOUT") == 0;
        return TRUE;
    }, (LPARAM)&count);
    EXPECT_EQ(1, count);

    UpdateWindow(first);
    // the first row is never a link; two rows share the authors page
    ASSERT_TRUE(PumpUntil([&] { return gAboutLinks.len == 5; }));
    for (StaticLinkInfo* link : gAboutLinks) {
        EXPECT_FALSE(link->rect.IsEmpty());
    }
    EXPECT_STREQ(gAboutLinks[3]->target, gAboutLinks[4]->target);

    char* text = AboutInfoText();
    std::string s = text;
    str::Free(text);
    std::string firstLine = std::string("Tessary ") + AboutVersionText();
    EXPECT_EQ(0u, s.find(firstLine + "\r\n" + std::string(firstLine.size(), '-') + "\r\n"));
    // labels padded to the longest one
    EXPECT_NE(std::string::npos, s.find("\r\ncustomized by: Quorin\r\n"));
    EXPECT_NE(std::string::npos, s.find("\r\n     licenses: "));

    SendMessageW(first, WM_CHAR, VK_ESCAPE, 0);
    EXPECT_EQ(nullptr, gHwndAbout);
    EXPECT_FALSE(IsWindow(first));
}

// The panes and the About window read right to left in a right-to-left
// UI language, and left to right again in another.
TEST_F(PanelsTest, PanesAndAboutWindowFollowTheUiWritingDirection) {
    struct {
        const char* lang;
        bool rtl;
    } cases[] = {{"he", true}, {"en", false}};
    struct EnglishAfterwards {
        ~EnglishAfterwards() {
            SetCurrentLangByCode("en");
        }
    } english;
    for (auto& c : cases) {
        SetCurrentLangByCode(c.lang);
        ASSERT_EQ(c.rtl, IsCurrLangRtl()) << c.lang;
        MainWindow* win = CreateAndShowMainWindow();
        ASSERT_NE(nullptr, win);
        // the panes are made when first shown: a frame without a document
        // has no bookmarks to show, the favorites command shows its pane
        EXPECT_EQ(nullptr, win->tocTreeView);
        bool showFavorites = gGlobalPrefs->ShowFavorites;
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdFavoriteToggle, 0);
        ASSERT_NE(nullptr, win->favTreeView);
        HWND panes[] = {win->favLabelWithClose->hwnd, win->favTreeView->hwnd};
        for (HWND h : panes) {
            EXPECT_EQ(c.rtl, HwndHasExStyle(h, WS_EX_LAYOUTRTL)) << c.lang;
        }
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdFavoriteToggle, 0);
        EXPECT_EQ(showFavorites, gGlobalPrefs->ShowFavorites);
        ShowAboutWindow(win);
        ASSERT_NE(nullptr, gHwndAbout);
        EXPECT_EQ(c.rtl, HwndHasExStyle(gHwndAbout, WS_EX_LAYOUTRTL)) << c.lang;
        DestroyWindow(gHwndAbout);
        DestroyWindow(win->hwndFrame);
    }
}

} // namespace

TEST(HistoryChecks, PathsExistAsFilesFoldersOrFilesInsideADocument) {
    char tmp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, tmp);
    std::string doc = TempPdfPath("tessary-panels-exists.pdf");
    ASSERT_TRUE(WritePdf(doc.c_str(), "%PDF-1.4\n"));
    struct Case {
        std::string path;
        bool exists;
    } cases[] = {
        {doc, true},
        {tmp, true},
        {doc + ":3", true},
        {doc + ".gone", false},
        {doc + ".gone:3", false},
        {"C:\\no-such-dir\\x.pdf:2", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.exists, HistoryPathExists(c.path.c_str())) << c.path;
    }
    DeleteFileA(doc.c_str());
}

TEST_F(PanelsTest, StartUpCheckHidesMissingLocalFiles) {
    std::string here = WriteOutlinePdf("tessary-panels-here.pdf");
    std::string gone = TempPdfPath("tessary-panels-gone.pdf");
    gFileHistory.MarkFileLoaded(gone.c_str());
    gFileHistory.MarkFileLoaded(here.c_str());
    // a share that cannot be reached is never taken for missing
    gFileHistory.MarkFileLoaded("\\\\nosuchserver\\share\\away.pdf");
    RemoveNonExistentFilesAsync();
    ASSERT_TRUE(PumpUntil([&] { return gFileHistory.Find(gone.c_str())->IsMissing; }));
    EXPECT_EQ(gFileHistory.Find(gone.c_str()), gFileHistory.Get(2));
    EXPECT_FALSE(gFileHistory.Find(here.c_str())->IsMissing);
    EXPECT_FALSE(gFileHistory.Find("\\\\nosuchserver\\share\\away.pdf")->IsMissing);
}

// the tip of an attached file's row, cut to the tree's buffer: its value
// names the document, as the engine's rows have it
std::wstring AttachmentTip(MainWindow* win, Kind kind, const char* fileName, int bufUnits) {
    TocItem item(nullptr, "title", 0);
    auto* dest = new PageDestination();
    dest->kind = kind;
    dest->value = str::Dup("C:\\docs\\outer.pdf:12");
    dest->name = str::Dup(fileName);
    item.dest = dest;
    std::vector<WCHAR> buf(bufUnits + 1, L'#');
    NMTVGETINFOTIPW info{};
    info.pszText = buf.data();
    info.cchTextMax = bufUnits;
    TreeGetInfoTipEvent ev;
    ev.w = win->tocTreeView;
    ev.treeItem = (TreeItem)&item;
    ev.info = &info;
    win->tocTreeView->onGetInfoTip.Call(&ev);
    return std::wstring(buf.data());
}

TEST_F(PanelsTest, OutlineTipsNameAttachmentsAndNeverSplitACharacter) {
    // the outline's tree is made when a document's outline is first shown
    MainWindow* win = Load(WriteOutlinePdf("tessary-panels-tips.pdf"));
    ASSERT_NE(nullptr, win);
    SetSidebarVisibility(win, true, false);
    ASSERT_NE(nullptr, win->tocTreeView);
    EXPECT_EQ(L"Attachment: a.txt", AttachmentTip(win, kindDestinationLaunchAttachment, "a.txt", 64));
    EXPECT_EQ(L"Attachment: b.bin", AttachmentTip(win, kindDestinationLaunchEmbedded, "b.bin", 64));
    // "Attachment: " is 12 units; each face is a surrogate pair
    const char* faces = "\xF0\x9F\x98\x80\xF0\x9F\x98\x80";
    EXPECT_EQ(14u, AttachmentTip(win, kindDestinationLaunchAttachment, faces, 15).size());
    std::wstring cut = AttachmentTip(win, kindDestinationLaunchAttachment, faces, 16);
    ASSERT_EQ(14u, cut.size());
    EXPECT_TRUE(IS_LOW_SURROGATE(cut.back()));
}

namespace {

// Two pages with the outline items "One" and "Two", and two attached files:
// "inner.pdf" (a one-page document) and "note.txt".
std::string OutlinePdfWithAttachments() {
    std::string inner = MakeTextPdf({{"Inner document"}});
    std::string note = "hello";
    auto page = [](int contentsObj) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 6 0 R >> >> "
               "/Contents " +
               std::to_string(contentsObj) + " 0 R >>";
    };
    auto contents = [](const char* text) {
        std::string s = std::string("BT /F1 24 Tf 72 700 Td (") + text + ") Tj ET";
        return "<< /Length " + std::to_string(s.size()) + " >>\nstream\n" + s + "\nendstream";
    };
    auto embedded = [](const std::string& data) {
        return "<< /Type /EmbeddedFile /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
               "\nendstream";
    };
    return AssemblePdf({
        "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R "
        "/Names << /EmbeddedFiles << /Names [(inner.pdf) 7 0 R (note.txt) 9 0 R] >> >> >>",
        "<< /Type /Pages /Kids [11 0 R 13 0 R] /Count 2 >>",
        "<< /Type /Outlines /First 4 0 R /Last 5 0 R /Count 2 >>",
        "<< /Title (One) /Parent 3 0 R /Next 5 0 R /Dest [11 0 R /Fit] >>",
        "<< /Title (Two) /Parent 3 0 R /Prev 4 0 R /Dest [13 0 R /Fit] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Filespec /F (inner.pdf) /UF (inner.pdf) /EF << /F 8 0 R /UF 8 0 R >> >>",
        embedded(inner),
        "<< /Type /Filespec /F (note.txt) /UF (note.txt) /EF << /F 10 0 R /UF 10 0 R >> >>",
        embedded(note),
        page(12),
        contents("Outer page 1"),
        page(14),
        contents("Outer page 2"),
    });
}

// a right click on the tree at a client point, as the mouse makes it
void RightClickTree(TreeViewCtrl* tree, Point pt) {
    LPARAM lp = MAKELPARAM(pt.x, pt.y);
    SendMessageW(tree->hwnd, WM_RBUTTONDOWN, MK_RBUTTON, lp);
    SendMessageW(tree->hwnd, WM_RBUTTONUP, 0, lp);
}

// beside the row's text, inside the tree
Point BesideRowText(TreeViewCtrl* tree, TreeItem item) {
    RECT r{};
    EXPECT_TRUE(tree->GetItemRect(item, true, &r));
    int right = ClientRect(tree->hwnd).dx;
    return Point(std::min((int)r.right + 12, right - 4), (r.top + r.bottom) / 2);
}

Point BesideRowText(TreeViewCtrl* tree, TocItem* item) {
    return BesideRowText(tree, (TreeItem)item);
}

bool MenuHas(const TrackedContextMenu& m, int id) {
    return m.Find(id) != nullptr;
}

} // namespace

namespace {

// Two pages with two chapters of one section each; the titles are UTF-16 hex
// strings of the PDF
std::string TwoChapterOutlinePdf(const char* chapter1, const char* section1, const char* chapter2,
                                 const char* section2) {
    auto page = [](int contentsObj) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(contentsObj) +
               " 0 R >>";
    };
    std::string c = "0 0 1 rg 10 10 50 50 re f";
    std::string contents = "<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream";
    return AssemblePdf({
        "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>",
        "<< /Type /Pages /Kids [8 0 R 10 0 R] /Count 2 >>",
        "<< /Type /Outlines /First 4 0 R /Last 6 0 R /Count 4 >>",
        std::string("<< /Title <") + chapter1 + "> /Parent 3 0 R /Next 6 0 R /First 5 0 R /Last 5 0 R /Count -1 "
        "/Dest [8 0 R /Fit] >>",
        std::string("<< /Title <") + section1 + "> /Parent 4 0 R /Dest [8 0 R /Fit] >>",
        std::string("<< /Title <") + chapter2 + "> /Parent 3 0 R /Prev 4 0 R /First 7 0 R /Last 7 0 R /Count -1 "
        "/Dest [10 0 R /Fit] >>",
        std::string("<< /Title <") + section2 + "> /Parent 6 0 R /Dest [10 0 R /Fit] >>",
        page(9),
        contents,
        page(11),
        contents,
    });
}

} // namespace

// An outline of Hebrew titles with a Latin word reads right to left, a Latin
// one left to right; with two chapters both show open even where the
// document closes them; Expand All and Collapse All of the outline's menu act
// on every row; Ctrl+Tab in the tree goes to the next tab, Ctrl+Shift+Tab
// back.
TEST_F(PanelsTest, OutlineDirectionChaptersMenuAndTabKeys) {
    struct {
        const char* name;
        const char* titles[4];
        bool rtl;
    } docs[] = {
        // "פרק 1", "סעיף A", "פרק 2", "סעיף B"
        {"tessary-panels-hebrew.pdf",
         {"FEFF05E405E805E700200031", "FEFF05E105E205D905E300200041", "FEFF05E405E805E700200032",
          "FEFF05E105E205D905E300200042"},
         true},
        // "Part 1", "Section A", "Part 2", "Section B"
        {"tessary-panels-latin.pdf",
         {"FEFF005000610072007400200031", "FEFF00530065006300740069006F006E00200041", "FEFF005000610072007400200032",
          "FEFF00530065006300740069006F006E00200042"},
         false},
    };
    bool prevUseTabs = gGlobalPrefs->UseTabs;
    gGlobalPrefs->UseTabs = true;
    MainWindow* win = nullptr;
    for (auto& d : docs) {
        SCOPED_TRACE(d.name);
        std::string path = TempPdfPath(d.name);
        files.push_back(path);
        ASSERT_TRUE(WritePdf(path.c_str(), TwoChapterOutlinePdf(d.titles[0], d.titles[1], d.titles[2], d.titles[3])));
        win = LoadShowingOutline(path);
        ASSERT_NE(nullptr, win);
        HWND tree = win->tocTreeView->hwnd;
        EXPECT_EQ(d.rtl, HwndHasExStyle(tree, WS_EX_LAYOUTRTL));
        EXPECT_EQ(4u, TreeView_GetCount(tree));
        auto expandedRows = [&] {
            int n = 0;
            for (HTREEITEM h = TreeView_GetRoot(tree); h; h = TreeView_GetNextSibling(tree, h)) {
                n += (TreeView_GetItemState(tree, h, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
            }
            return n;
        };
        EXPECT_EQ(2, expandedRows()) << "two chapters show open";

        ContextMenuCatcher catcher;
        Point pt = BesideRowText(win->tocTreeView, (TreeItem)win->ctrl->GetToc()->root->child);
        catcher.menu.choose = CmdCollapseAll;
        RightClickTree(win->tocTreeView, pt);
        EXPECT_EQ(0, expandedRows());
        catcher.menu.choose = CmdExpandAll;
        RightClickTree(win->tocTreeView, pt);
        EXPECT_EQ(2, expandedRows());
    }
    // both documents are tabs of the one window
    ASSERT_EQ(2, win->TabCount());
    ASSERT_TRUE(win->tabsVisible);
    HWND tree = win->tocTreeView->hwnd;
    WindowTab* second = win->CurrentTab();
    {
        HeldKeys ctrl({VK_CONTROL});
        SendMessageW(tree, WM_KEYDOWN, VK_TAB, 0);
    }
    EXPECT_EQ(win->GetTab(0), win->CurrentTab()) << "Ctrl+Tab cycles to the first tab";
    {
        HeldKeys ctrlShift({VK_CONTROL, VK_SHIFT});
        SendMessageW(win->tocTreeView->hwnd, WM_KEYDOWN, VK_TAB, 0);
    }
    EXPECT_EQ(second, win->CurrentTab()) << "Ctrl+Shift+Tab cycles back";
    gGlobalPrefs->UseTabs = prevUseTabs;
}

// The outline's menu opens where the click was, on a row or beside one, and
// offers what the row points to: a page's favorite, an attachment to open
// (a PDF) or to save.
TEST_F(PanelsTest, OutlineMenuOpensAtTheClickAndOffersWhatTheRowPointsTo) {
    std::string path = TempPdfPath("tessary-panels-attach.pdf");
    files.push_back(path);
    ASSERT_TRUE(WritePdf(path.c_str(), OutlinePdfWithAttachments()));
    MainWindow* win = Load(path);
    ASSERT_NE(nullptr, win);
    SetSidebarVisibility(win, true, false);
    ASSERT_TRUE(win->tocLoaded);
    TreeViewCtrl* tree = win->tocTreeView;
    ASSERT_NE(nullptr, FindItem(win, "inner.pdf"));
    ContextMenuCatcher catcher;

    // the menu key without a selected row: at the tree's corner, not at the
    // screen's
    ASSERT_EQ(nullptr, (void*)tree->GetSelection());
    SendMessageW(tree->hwnd, WM_CONTEXTMENU, (WPARAM)tree->hwnd, MAKELPARAM(-1, -1));
    ASSERT_EQ(1, catcher.menu.count);
    POINT corner = {0, 0};
    ClientToScreen(tree->hwnd, &corner);
    EXPECT_EQ(corner.x, catcher.menu.at.x);
    EXPECT_EQ(corner.y, catcher.menu.at.y);

    struct RowCase {
        const char* title;
        std::vector<int> offered;
        std::vector<int> notOffered;
    } cases[] = {
        {"One",
         {CmdExpandAll, CmdCollapseAll, CmdFavoriteAdd},
         {CmdFavoriteDel, CmdOpenAttachment, CmdSaveAttachment, CmdOpenEmbeddedPDF, CmdSaveEmbeddedFile}},
        {"inner.pdf",
         {CmdExpandAll, CmdOpenAttachment, CmdSaveAttachment},
         {CmdFavoriteAdd, CmdFavoriteDel, CmdOpenEmbeddedPDF, CmdSaveEmbeddedFile}},
        {"note.txt", {CmdSaveAttachment}, {CmdOpenAttachment, CmdFavoriteAdd, CmdOpenEmbeddedPDF}},
    };
    for (const RowCase& c : cases) {
        Point pt = BesideRowText(tree, FindItem(win, c.title));
        int before = catcher.menu.count;
        RightClickTree(tree, pt);
        ASSERT_EQ(before + 1, catcher.menu.count) << c.title;
        POINT screen = {pt.x, pt.y};
        ClientToScreen(tree->hwnd, &screen);
        EXPECT_EQ(screen.x, catcher.menu.at.x) << c.title;
        EXPECT_EQ(screen.y, catcher.menu.at.y) << c.title;
        std::string shown;
        for (const TrackedMenuItem& it : catcher.menu.items) {
            shown += " [" + std::to_string(it.id) + " " + it.text + "]";
        }
        for (int id : c.offered) {
            EXPECT_TRUE(MenuHas(catcher.menu, id)) << c.title << " lacks " << id << ":" << shown;
        }
        for (int id : c.notOffered) {
            EXPECT_FALSE(MenuHas(catcher.menu, id)) << c.title << " offers " << id;
        }
    }
    // the favorite names the page and shows the shortcut Ctrl+B has
    RightClickTree(tree, BesideRowText(tree, FindItem(win, "Two")));
    const TrackedMenuItem* add = catcher.menu.Find(CmdFavoriteAdd);
    ASSERT_NE(nullptr, add);
    EXPECT_EQ(0u, add->text.find("Add page 2 to favorites\t")) << add->text;
    EXPECT_NE(std::string::npos, add->text.find("Ctrl")) << add->text;

    // below the last row: no row, the menu still opens at the click
    Rect rc = ClientRect(tree->hwnd);
    Point below(rc.dx / 2, rc.dy - 6);
    RightClickTree(tree, below);
    POINT screen = {below.x, below.y};
    ClientToScreen(tree->hwnd, &screen);
    EXPECT_EQ(screen.x, catcher.menu.at.x);
    EXPECT_EQ(screen.y, catcher.menu.at.y);
    EXPECT_FALSE(MenuHas(catcher.menu, CmdFavoriteAdd));

    // a theme that draws menus draws this one too
    gMenusOwnerDrawn = true;
    RightClickTree(tree, BesideRowText(tree, FindItem(win, "One")));
    gMenusOwnerDrawn = false;
    ASSERT_FALSE(catcher.menu.items.empty());
    for (const TrackedMenuItem& it : catcher.menu.items) {
        EXPECT_TRUE(it.ownerDrawn) << it.id;
    }

    // the attached document opens as another tab of the window
    catcher.menu.choose = CmdOpenAttachment;
    RightClickTree(tree, BesideRowText(tree, FindItem(win, "inner.pdf")));
    ASSERT_TRUE(PumpUntil([&] { return win->TabCount() == 2 && win->IsDocLoaded(); }));
    EXPECT_EQ(1, win->ctrl->PageCount());
    EXPECT_TRUE(path::IsSame(path.c_str(), win->CurrentTab()->filePath));
}

// A row of an attached file leads to no page: its number is its place
// among the files. Arrowing onto the second file stays on page 1.
TEST_F(PanelsTest, RowsOfAttachedFilesLeadToNoPage) {
    std::string path = TempPdfPath("tessary-panels-attach-rows.pdf");
    files.push_back(path);
    ASSERT_TRUE(WritePdf(path.c_str(), OutlinePdfWithAttachments()));
    MainWindow* win = LoadShowingOutline(path);
    ASSERT_NE(nullptr, win);
    TreeViewCtrl* tree = win->tocTreeView;
    ASSERT_EQ(1, win->ctrl->CurrentPageNo());
    tree->SelectItem((TreeItem)FindItem(win, "inner.pdf"));
    SetFocus(tree->hwnd);
    SendMessageW(tree->hwnd, WM_KEYDOWN, VK_DOWN, 0);
    ASSERT_EQ((TreeItem)FindItem(win, "note.txt"), tree->GetSelection());
    ASSERT_TRUE(PumpUntilQueuedUiTasksRan());
    EXPECT_EQ(1, win->ctrl->CurrentPageNo());
}

namespace {

// what the save dialog and the warnings were asked while the answers are set
struct EmbeddedSaveAnswers {
    int asked = 0;
    std::string suggested;
    std::string answer;
    std::vector<std::string> warnings;
};
EmbeddedSaveAnswers gEmbeddedSave;

char* AnswerEmbeddedSaveDialog(const SaveDialogArgs& args) {
    gEmbeddedSave.asked++;
    gEmbeddedSave.suggested = args.suggested ? args.suggested : "";
    return str::Dup(gEmbeddedSave.answer.c_str());
}

void RecordEmbeddedWarning(HWND, const char* msg) {
    gEmbeddedSave.warnings.push_back(msg ? msg : "");
}

// the save dialog and the warnings answered from gEmbeddedSave while it lives
struct EmbeddedSaveSeams {
    char* (*dialog)(const SaveDialogArgs&) = gShowSaveDialog;
    void (*warning)(HWND, const char*) = gShowWarningBox;
    explicit EmbeddedSaveSeams(const std::string& answer) {
        gShowSaveDialog = AnswerEmbeddedSaveDialog;
        gShowWarningBox = RecordEmbeddedWarning;
        gEmbeddedSave = EmbeddedSaveAnswers();
        gEmbeddedSave.answer = answer;
    }
    ~EmbeddedSaveSeams() {
        gShowSaveDialog = dialog;
        gShowWarningBox = warning;
    }
};

// the other files whose names start with path's name, in its folder (the
// temporary files of a write to path)
std::vector<std::string> FilesBeside(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((path + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        return names;
    }
    std::string own = path.substr(path.find_last_of('\\') + 1);
    do {
        if (own != fd.cFileName) {
            names.push_back(fd.cFileName);
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

// a deflate stream whose header check fails at once
const char* kNotDeflateData = "this is no deflate data, only text that claims to be";

} // namespace

// A file of an annotation is saved from its outline row: the menu offers
// "Save Embedded File...", the save dialog suggests the file's own name,
// made safe, in the document's folder, and the chosen file gets its bytes.
// A damaged file is said so and nothing is written. A PDF among them opens
// as a tab of its own.
TEST_F(PanelsTest, EmbeddedFileIsSavedFromTheOutlineMenu) {
    std::string bin;
    for (int i = 0; i < 256; i++) {
        bin += (char)(255 - i);
    }
    std::string path = TempPdfPath("tessary-panels-embedded.pdf");
    files.push_back(path);
    std::string inner = MakeTextPdf({{"Inner document"}});
    ASSERT_TRUE(WritePdf(path.c_str(), MakePdfWithEmbeddedFiles(
                                           {}, {{"..\\dir/re:port?.bin", bin, "/Params << /Size 256 >>"},
                                                {"broken.txt", kNotDeflateData, "/Filter /FlateDecode"},
                                                {"inner.pdf", inner, ""}})));
    std::string out = TempPdfPath("tessary-panels-embedded-out.bin");
    files.push_back(out);
    DeleteFileA(out.c_str());

    MainWindow* win = LoadShowingOutline(path);
    ASSERT_NE(nullptr, win);
    TreeViewCtrl* tree = win->tocTreeView;
    ASSERT_NE(nullptr, FindItem(win, "..\\dir/re:port?.bin"));
    ASSERT_NE(nullptr, FindItem(win, "broken.txt"));

    EmbeddedSaveSeams seams(out);
    ContextMenuCatcher catcher;
    catcher.menu.choose = CmdSaveEmbeddedFile;
    RightClickTree(tree, BesideRowText(tree, FindItem(win, "..\\dir/re:port?.bin")));
    const TrackedMenuItem* save = catcher.menu.Find(CmdSaveEmbeddedFile);
    ASSERT_NE(nullptr, save);
    EXPECT_EQ("Save Embedded File...", save->text);
    EXPECT_FALSE(MenuHas(catcher.menu, CmdOpenEmbeddedPDF)) << "not a PDF";
    EXPECT_FALSE(MenuHas(catcher.menu, CmdSaveAttachment));
    ASSERT_TRUE(PumpUntil([&] { return gEmbeddedSave.asked == 1 && file::Exists(out.c_str()); }));
    std::string folder = path::GetDirTemp(path.c_str());
    EXPECT_EQ(folder + "\\re_port_.bin", gEmbeddedSave.suggested);
    ByteSlice written = file::ReadFile(out.c_str());
    EXPECT_EQ(bin, std::string(written.d ? (const char*)written.d : "", written.size));
    free(written.d);
    EXPECT_TRUE(gEmbeddedSave.warnings.empty());

    // A write that fails half-way (a full disk) is said so and leaves the
    // chosen file as it was, with nothing of the attempt beside it.
    const std::string kept = "what the chosen file held before";
    ASSERT_TRUE(file::WriteFile(out.c_str(), {(u8*)kept.data(), kept.size()}));
    file::gWriteFailsAfterBytesForTesting = 100;
    RightClickTree(tree, BesideRowText(tree, FindItem(win, "..\\dir/re:port?.bin")));
    bool warned = PumpUntil([&] { return !gEmbeddedSave.warnings.empty(); });
    file::gWriteFailsAfterBytesForTesting = -1;
    ASSERT_TRUE(warned);
    EXPECT_EQ("Failed to save a file", gEmbeddedSave.warnings[0]);
    written = file::ReadFile(out.c_str());
    EXPECT_EQ(kept, std::string(written.d ? (const char*)written.d : "", written.size));
    free(written.d);
    EXPECT_EQ(std::vector<std::string>{}, FilesBeside(out));
    gEmbeddedSave.warnings.clear();

    // a place that cannot be written is said so
    gEmbeddedSave.answer = path + ".missing-folder\\re_port_.bin";
    RightClickTree(tree, BesideRowText(tree, FindItem(win, "..\\dir/re:port?.bin")));
    ASSERT_TRUE(PumpUntil([&] { return !gEmbeddedSave.warnings.empty(); }));
    EXPECT_EQ("Failed to save a file", gEmbeddedSave.warnings[0]);
    EXPECT_EQ(3, gEmbeddedSave.asked);
    gEmbeddedSave.warnings.clear();

    // damaged: said so, no dialog, nothing written
    DeleteFileA(out.c_str());
    RightClickTree(tree, BesideRowText(tree, FindItem(win, "broken.txt")));
    ASSERT_NE(nullptr, catcher.menu.Find(CmdSaveEmbeddedFile));
    ASSERT_TRUE(PumpUntil([&] { return !gEmbeddedSave.warnings.empty(); }));
    EXPECT_EQ("The embedded file broken.txt is damaged and could not be read.", gEmbeddedSave.warnings[0]);
    EXPECT_EQ(3, gEmbeddedSave.asked);
    EXPECT_FALSE(file::Exists(out.c_str()));
    EXPECT_TRUE(IsWindow(win->hwndFrame));

    // the embedded PDF opens as another tab of the window
    catcher.menu.choose = CmdOpenEmbeddedPDF;
    RightClickTree(tree, BesideRowText(tree, FindItem(win, "inner.pdf")));
    ASSERT_TRUE(PumpUntil([&] { return win->TabCount() == 2 && win->IsDocLoaded(); }));
    EXPECT_EQ(1, win->ctrl->PageCount());
}

// A long document shows its first page before the rest of it is read; the
// files of its pages' annotations come with the rest, in the outline pane
// after the outline, and one from far down the document (whose objects the
// read let go of on the way) saves from its row with its bytes.
TEST_F(PanelsTest, ALongDocumentsAnnotationFilesComeWithTheRestAndSave) {
    const std::vector<int> filePages = {3, 70, 150, 200};
    std::string path = TempPdfPath("tessary-panels-long-files.pdf");
    files.push_back(path);
    ASSERT_TRUE(WritePdf(path.c_str(), MakeLongPdfWithAnnotationFiles(200, filePages)));
    std::string out = TempPdfPath("tessary-panels-long-files-out.txt");
    files.push_back(out);
    DeleteFileA(out.c_str());

    MainWindow* win = LoadShowingOutline(path);
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(win->AsFixed());
    EXPECT_FALSE(win->AsFixed()->GetEngine()->restOfDocumentPending);
    TreeViewCtrl* tree = win->tocTreeView;
    std::vector<std::string> expected = {kLongPdfOutlineTitle};
    for (int p : filePages) {
        expected.push_back(LongPdfFileName(p));
    }
    EXPECT_EQ(expected, TreeTopRows(tree->hwnd));

    EmbeddedSaveSeams seams(out);
    ContextMenuCatcher catcher;
    catcher.menu.choose = CmdSaveEmbeddedFile;
    RightClickTree(tree, BesideRowText(tree, FindItem(win, LongPdfFileName(150).c_str())));
    ASSERT_TRUE(PumpUntil([&] { return gEmbeddedSave.asked == 1 && file::Exists(out.c_str()); }));
    ByteSlice written = file::ReadFile(out.c_str());
    EXPECT_EQ(LongPdfFileData(150), std::string(written.d ? (const char*)written.d : "", written.size));
    free(written.d);
    EXPECT_TRUE(gEmbeddedSave.warnings.empty());
}

namespace {

struct FavoriteAsk {
    int count = 0;
    std::string label;
    std::string suggested;
    const char* answer = nullptr; // null: the user cancels
};
FavoriteAsk gFavoriteAsk;

bool AnswerFavoriteName(MainWindow*, const char* pageLabel, char** name) {
    gFavoriteAsk.count++;
    gFavoriteAsk.label = pageLabel ? pageLabel : "";
    gFavoriteAsk.suggested = *name ? *name : "";
    if (!gFavoriteAsk.answer) {
        return false;
    }
    str::Free(*name);
    *name = str::Dup(gFavoriteAsk.answer);
    return true;
}

} // namespace

// Adding a favorite from the outline asks for its name as Ctrl+B does,
// suggesting the row's title; a cancelled question adds nothing.
TEST_F(PanelsTest, OutlineFavoriteIsNamedInTheDialogCtrlBShows) {
    std::string path = WriteOutlinePdf("tessary-panels-toc-fav.pdf");
    MainWindow* win = Load(path);
    ASSERT_NE(nullptr, win);
    SetSidebarVisibility(win, true, false);
    ASSERT_TRUE(win->tocLoaded);
    TreeViewCtrl* tree = win->tocTreeView;
    struct AskRestorer {
        bool (*prev)(MainWindow*, const char*, char**) = gAskFavoriteName;
        ~AskRestorer() {
            gAskFavoriteName = prev;
        }
    } restorer;
    gAskFavoriteName = AnswerFavoriteName;
    gFavoriteAsk = FavoriteAsk();
    gGlobalPrefs->ShowFavorites = true;
    ContextMenuCatcher catcher;
    catcher.menu.choose = CmdFavoriteAdd;

    RightClickTree(tree, BesideRowText(tree, FindItem(win, "Chapter B")));
    EXPECT_EQ(1, gFavoriteAsk.count);
    EXPECT_FALSE(HasFavorite(path.c_str(), 9)) << "a cancelled name adds nothing";

    gFavoriteAsk.answer = "Picked name";
    RightClickTree(tree, BesideRowText(tree, FindItem(win, "Chapter B")));
    EXPECT_EQ(2, gFavoriteAsk.count);
    EXPECT_EQ("9", gFavoriteAsk.label);
    EXPECT_EQ("Chapter B", gFavoriteAsk.suggested);
    Favorite* fav = FindFavorite(GetFavoritesFileState(path.c_str()), 9);
    ASSERT_NE(nullptr, fav);
    EXPECT_STREQ("Picked name", fav->Name);

    // now a favorite: only its removal is offered, naming the page
    catcher.menu.choose = CmdFavoriteDel;
    RightClickTree(tree, BesideRowText(tree, FindItem(win, "Chapter B")));
    EXPECT_FALSE(MenuHas(catcher.menu, CmdFavoriteAdd));
    const TrackedMenuItem* del = catcher.menu.Find(CmdFavoriteDel);
    ASSERT_NE(nullptr, del);
    EXPECT_EQ("Remove page 9 from favorites", del->text);
    EXPECT_FALSE(HasFavorite(path.c_str(), 9));

    // the favorites pane's menu, drawn as a theme that draws menus wants
    AddFavoriteWithLabelAndName(win, 2, nullptr, "Kept");
    ASSERT_TRUE(IsFavoritesPaneShown(win));
    TreeViewCtrl* favTree = win->favTreeView;
    TreeItem row = favTree->treeModel->ChildAt(favTree->treeModel->Root(), 0);
    gMenusOwnerDrawn = true;
    RightClickTree(favTree, BesideRowText(favTree, row));
    gMenusOwnerDrawn = false;
    ASSERT_EQ(1u, catcher.menu.items.size());
    EXPECT_TRUE(catcher.menu.items[0].ownerDrawn);
    EXPECT_FALSE(HasFavorite(path.c_str(), 2));
}

// the mouse as the user moves it: to a screen point, pressed or released
static void MouseTo(POINT screen, DWORD buttonFlag) {
    SetCursorPos(screen.x, screen.y);
    INPUT in = {INPUT_MOUSE};
    in.mi.dwFlags = buttonFlag;
    if (buttonFlag) {
        SendInput(1, &in, sizeof(in));
    } else {
        // a move to where the cursor already is, so the window hears of it
        in.mi.dwFlags = MOUSEEVENTF_MOVE;
        SendInput(1, &in, sizeof(in));
    }
}

// Dragging the bar between the outline and the document resizes the pane
// as the mouse moves, the bar staying under the pointer whether or not the
// thumbnails column stands left of the outline, and keeps the width for the
// next windows; a drag past half the window is refused and leaves the last
// width.
TEST_F(PanelsTest, DraggingTheSidebarSplitterResizesTheOutline) {
    MainWindow* win = LoadShowingOutline(WriteOutlinePdf("tessary-panels-splitter.pdf"));
    ASSERT_NE(nullptr, win);
    SetForegroundWindow(win->hwndFrame);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(win->sidebarSplitter->hwnd); }));
    // wide enough for the drag to stay within half of the window
    ShowWindow(win->hwndFrame, SW_RESTORE);
    MoveWindow(win->hwndFrame, 0, 0, 1200, 600, TRUE);
    ASSERT_TRUE(PumpUntil([&] { return ClientRect(win->hwndFrame).dx > 1100; }));
    PumpUntilQueuedUiTasksRan();
    for (bool thumbs : {false, true}) {
        SCOPED_TRACE(thumbs ? "beside the thumbnails" : "alone");
        if (win->thumbsVisible != thumbs) {
            SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleThumbs, 0);
        }
        ASSERT_TRUE(PumpUntil([&] { return (win->hwndThumbs && IsWindowVisible(win->hwndThumbs)) == thumbs; }));
        PumpUntilQueuedUiTasksRan();
        int before = ClientRect(win->hwndTocBox).dx;
        Rect bar = WindowRect(win->sidebarSplitter->hwnd);
        POINT at = {bar.x + bar.dx / 2, bar.y + bar.dy / 2};
        MouseTo(at, 0);
        MouseTo(at, MOUSEEVENTF_LEFTDOWN);
        ASSERT_TRUE(PumpUntil([&] { return GetCapture() == win->sidebarSplitter->hwnd; }));
        POINT wider = {at.x + 80, at.y};
        MouseTo(wider, 0);
        // live: the pane follows while the button is still down, the bar
        // under the pointer
        EXPECT_TRUE(PumpUntil([&] { return ClientRect(win->hwndTocBox).dx >= before + 70; }))
            << ClientRect(win->hwndTocBox).dx << " from " << before;
        Rect moved = WindowRect(win->sidebarSplitter->hwnd);
        EXPECT_LE(std::abs(moved.x + moved.dx / 2 - wider.x), moved.dx) << "the bar at " << moved.x
                                                                           << ", the pointer at " << wider.x;
        // past half the window: refused, the pane keeps its width
        int kept = ClientRect(win->hwndTocBox).dx;
        POINT tooFar = {at.x + ClientRect(win->hwndFrame).dx, at.y};
        MouseTo(tooFar, 0);
        EXPECT_TRUE(PumpUntil([&] { return GetCursor() == LoadCursorW(nullptr, IDC_NO); }));
        EXPECT_EQ(kept, ClientRect(win->hwndTocBox).dx);
        MouseTo(wider, 0);
        MouseTo(wider, MOUSEEVENTF_LEFTUP);
        EXPECT_TRUE(PumpUntil([&] { return GetCapture() == nullptr; }));
        int after = ClientRect(win->hwndTocBox).dx;
        EXPECT_GE(after, before + 70);
        // the settings keep the width the bar was let go at
        EXPECT_EQ(gGlobalPrefs->SidebarDx, after);
    }
}

// Dragging the bar between the outline and the favorites gives the outline
// the height the mouse shows as it moves, the favorites the rest, and keeps
// that height for the next windows; a drag that would leave the outline
// less than 100 pixels high is refused and leaves the last height.
TEST_F(PanelsTest, DraggingTheFavoritesSplitterSharesTheSidebarHeight) {
    MainWindow* win = LoadShowingOutline(WriteOutlinePdf("tessary-panels-fav-splitter.pdf"));
    ASSERT_NE(nullptr, win);
    SetForegroundWindow(win->hwndFrame);
    // the favorites show once there is one (its name is not asked here)
    auto prevAsk = gAskFavoriteName;
    gAskFavoriteName = nullptr;
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdFavoriteAdd, 0);
    gAskFavoriteName = prevAsk;
    if (!gGlobalPrefs->ShowFavorites) {
        PostMessageW(win->hwndFrame, WM_COMMAND, CmdFavoriteToggle, 0);
    }
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(win->favSplitter->hwnd); }));
    ShowWindow(win->hwndFrame, SW_RESTORE);
    MoveWindow(win->hwndFrame, 0, 0, 900, 700, TRUE);
    ASSERT_TRUE(PumpUntil([&] { return ClientRect(win->hwndFrame).dy > 600; }));
    PumpUntilQueuedUiTasksRan();
    auto outlineDy = [&] { return WindowRect(win->hwndTocBox).dy; };
    int before = outlineDy();
    Rect bar = WindowRect(win->favSplitter->hwnd);
    POINT at = {bar.x + bar.dx / 2, bar.y + bar.dy / 2};
    MouseTo(at, 0);
    MouseTo(at, MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(PumpUntil([&] { return GetCapture() == win->favSplitter->hwnd; }));
    POINT lower = {at.x, at.y + 60};
    MouseTo(lower, 0);
    // live: the outline follows while the button is still down
    EXPECT_TRUE(PumpUntil([&] { return outlineDy() >= before + 50; })) << outlineDy() << " from " << before;
    // 50 pixels below the top of the sidebar: refused
    int kept = outlineDy();
    POINT tooHigh = {at.x, WindowRect(win->hwndCanvas).y + 50};
    MouseTo(tooHigh, 0);
    EXPECT_TRUE(PumpUntil([&] { return GetCursor() == LoadCursorW(nullptr, IDC_NO); }));
    EXPECT_EQ(kept, outlineDy());
    MouseTo(lower, 0);
    MouseTo(lower, MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(PumpUntil([&] { return GetCapture() == nullptr; }));
    // the settings keep where the bar was let go, from the top of the canvas
    POINT released = lower;
    ScreenToClient(win->hwndCanvas, &released);
    EXPECT_EQ(released.y, gGlobalPrefs->TocDy);
    EXPECT_EQ(released.y, outlineDy());
    // the favorites take the rest of the sidebar below the bar
    Rect fav = WindowRect(win->hwndFavBox);
    EXPECT_EQ(WindowRect(win->favSplitter->hwnd).y + WindowRect(win->favSplitter->hwnd).dy, fav.y);
    EXPECT_EQ(WindowRect(win->sidebarSplitter->hwnd).y + WindowRect(win->sidebarSplitter->hwnd).dy, fav.y + fav.dy);
}

// The cross in the outline's heading: it turns red under the mouse, and the
// button let go over it closes the pane as the Bookmarks command does; let
// go elsewhere, it closes nothing.
TEST_F(PanelsTest, TheCrossInThePaneHeadingClosesIt) {
    MainWindow* win = LoadShowingOutline(WriteOutlinePdf("tessary-panels-close-cross.pdf"));
    ASSERT_NE(nullptr, win);
    SetForegroundWindow(win->hwndFrame);
    LabelWithCloseWnd* label = win->tocLabelWithClose;
    ASSERT_NE(nullptr, label);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(label->hwnd) && !label->closeBtnPos.IsEmpty(); }));
    Rect cross = label->closeBtnPos;
    POINT at = {cross.x + cross.dx / 2, cross.y + cross.dy / 2};
    ClientToScreen(label->hwnd, &at);
    MouseTo(at, 0);
    // hovered: a red disc behind the cross
    auto redPixels = [&] {
        RedrawWindow(label->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        Capture shot = CaptureWindow(label->hwnd);
        int n = 0;
        for (int y = cross.y; y < cross.y + cross.dy && y < shot.dy; y++) {
            for (int x = cross.x; x < cross.x + cross.dx && x < shot.dx; x++) {
                unsigned px = shot.At(x, y);
                n += ((px >> 16) & 0xff) > 150 && ((px >> 8) & 0xff) < 100 && (px & 0xff) < 100;
            }
        }
        return n;
    };
    EXPECT_TRUE(PumpUntil([&] { return redPixels() > 10; }));
    // pressed on the cross and let go over the heading's text: still shown
    POINT text = {2, cross.y + cross.dy / 2};
    ClientToScreen(label->hwnd, &text);
    MouseTo(at, MOUSEEVENTF_LEFTDOWN);
    MouseTo(text, 0);
    MouseTo(text, MOUSEEVENTF_LEFTUP);
    PumpUntilQueuedUiTasksRan();
    EXPECT_TRUE(win->tocVisible);
    // let go over the cross, wherever the press was: closed
    MouseTo(text, MOUSEEVENTF_LEFTDOWN);
    MouseTo(at, 0);
    MouseTo(at, MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(PumpUntil([&] { return !win->tocVisible; }));
    EXPECT_FALSE(IsWindowVisible(win->hwndTocBox));
    EXPECT_FALSE(gGlobalPrefs->ShowToc);
}
