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
#include "base/StrUtil.h"
#include "base/StrVec.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "toolkit/LabelWithCloseWnd.h"
#include "toolkit/TreeViewCtrl.h"
#include "ui/commands/Commands.h"
#include "view/DisplayModel.h"
#include "ui/frame/Frame.h"
#include "ui/home/AboutWindow.h"
#include "ui/home/AuthorNotice.h"
#include "ui/home/HomePage.h"
#include "ui/panels/HistoryChecks.h"
#include "ui/panels/Sidebar.h"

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
        EXPECT_EQ(4u, TreeView_GetCount(win->tocTreeView->hwnd));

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

    // a page no longer painted leaves no link behind
    gGlobalPrefs->ShowStartPage = false;
    InvalidateRect(win->hwndCanvas, nullptr, FALSE);
    EXPECT_TRUE(PumpUntil([&] { return win->staticLinks.len == 0; }));
    gGlobalPrefs->ShowStartPage = true;
    InvalidateRect(win->hwndCanvas, nullptr, FALSE);
    ASSERT_TRUE(PumpUntil([&] { return win->staticLinks.len == 2; }));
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

// the tip of an attachment, cut to the tree's buffer
std::wstring AttachmentTip(MainWindow* win, const char* fileName, int bufUnits) {
    TocItem item(nullptr, "title", 0);
    auto* dest = new PageDestination();
    dest->kind = kindDestinationLaunchAttachment;
    dest->value = str::Dup(fileName);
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
    EXPECT_EQ(L"Attachment: a.txt", AttachmentTip(win, "a.txt", 64));
    // "Attachment: " is 12 units; each face is a surrogate pair
    const char* faces = "\xF0\x9F\x98\x80\xF0\x9F\x98\x80";
    EXPECT_EQ(14u, AttachmentTip(win, faces, 15).size());
    std::wstring cut = AttachmentTip(win, faces, 16);
    ASSERT_EQ(14u, cut.size());
    EXPECT_TRUE(IS_LOW_SURROGATE(cut.back()));
}
