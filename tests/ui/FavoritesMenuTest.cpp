// The Favorites menu of a real frame: opened as the system opens it, its
// items chosen as menu commands, the name asked by the real dialog.
#include <gtest/gtest.h>

#include "DialogTestUtil.h"
#include "DocWindowTest.h"
#include "UiCommandTestUtil.h"
#include "core/FavoritesModel.h"
#include "core/FileHistory.h"
#include "core/GlobalPrefs.h"
#include "base/StrConv.h"
#include "ui/dialogs/DialogIds.h"
#include "ui/menus/Menus.h"
#include "ui/palette/CommandPalette.h"
#include "ui/panels/Sidebar.h"
#include "toolkit/TreeViewCtrl.h"
#include "KeyboardInput.h"

#include <commctrl.h>

namespace {

class FavoritesMenuTest : public DocWindowTest {
  protected:
    void SetUp() override {
        EnsureDefaultPolicies();
    }
    void TearDown() override {
        // favorites live in the history, which outlives the windows
        for (int i = 0; i < gFileHistory.Count(); i++) {
            FileState* fs = gFileHistory.Get(i);
            while (fs->Favorites && fs->Favorites->len > 0) {
                DelFavoriteAndUpdate(fs->FilePath, (*fs->Favorites)[0]->PageNo);
            }
        }
        DocWindowTest::TearDown();
    }
};

// opens the Favorites popup as the system does and returns it
HMENU OpenFavoritesMenu(MainWindow* win) {
    for (int i = 0; i < GetMenuItemCount(win->menu); i++) {
        HMENU popup = GetSubMenu(win->menu, i);
        WCHAR buf[64] = {};
        GetMenuStringW(win->menu, i, buf, 64, MF_BYPOSITION);
        if (wcscmp(buf, L"F&avorites") == 0) {
            SendMessageW(win->hwndFrame, WM_INITMENUPOPUP, (WPARAM)popup, MAKELPARAM(i, FALSE));
            return popup;
        }
    }
    return nullptr;
}

std::string ItemText(HMENU m, UINT idOrPos, UINT flag) {
    WCHAR buf[256] = {};
    if (GetMenuStringW(m, idOrPos, buf, 256, flag) <= 0) {
        return "<none>";
    }
    char* s = ToUtf8(buf);
    std::string res = s;
    str::Free(s);
    return res;
}

bool Enabled(HMENU m, int id) {
    UINT st = GetMenuState(m, id, MF_BYCOMMAND);
    return st != (UINT)-1 && !(st & (MF_DISABLED | MF_GRAYED));
}

// chooses CmdFavoriteAdd from the menu and names the favorite in the dialog
void AddFavoriteThroughMenu(MainWindow* win, const wchar_t* name) {
    ModalDialogDriver drive([&](HWND dlg) {
        SetDlgItemTextW(dlg, IDC_FAV_NAME_EDIT, name);
        PressDialogButton(dlg, IDOK);
    });
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdFavoriteAdd, 0);
    EXPECT_TRUE(drive.Join());
}

void GoTo(MainWindow* win, int pageNo) {
    win->ctrl->GoToPage(pageNo, false);
    EXPECT_TRUE(PumpUntil([&] { return win->currPageNo == pageNo; }));
}

} // namespace

TEST_F(FavoritesMenuTest, MenuOffersThePageAndListsTheFavorites) {
    std::string other = WriteDoc("tessary-favmenu-other.pdf", {"a", "b"});
    std::string path = WriteDoc("tessary-favmenu.pdf", {"one", "two", "three", "four"});
    MainWindow* win = LoadShown(other);
    ASSERT_NE(nullptr, win);
    AddFavoriteThroughMenu(win, L"Elsewhere");
    ASSERT_TRUE(HasFavorite(other.c_str(), 1));
    ASSERT_EQ(win, Load(path, win));
    ASSERT_TRUE(PumpUntil([&] { return win->IsDocLoaded() && win->ctrl->PageCount() == 4; }));

    // no favorite on this page yet: only adding is offered, with its shortcut
    GoTo(win, 3);
    HMENU menu = OpenFavoritesMenu(win);
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ("Add page 3 to favorites\tCtrl + B", ItemText(menu, CmdFavoriteAdd, MF_BYCOMMAND));
    EXPECT_TRUE(Enabled(menu, CmdFavoriteAdd));
    EXPECT_FALSE(Enabled(menu, CmdFavoriteDel));
    EXPECT_TRUE(Enabled(menu, CmdFavoriteToggle));
    // the other document's favorite, by file name, from the first favorite id
    int n = GetMenuItemCount(menu);
    EXPECT_EQ("tessary-favmenu-other.pdf : Elsewhere (page 1)", ItemText(menu, n - 1, MF_BYPOSITION));
    EXPECT_EQ(kFirstFavoriteMenuId, (int)GetMenuItemID(menu, n - 1));

    AddFavoriteThroughMenu(win, L"Third");
    menu = OpenFavoritesMenu(win);
    EXPECT_EQ("Remove page 3 from favorites", ItemText(menu, CmdFavoriteDel, MF_BYCOMMAND));
    EXPECT_TRUE(Enabled(menu, CmdFavoriteDel));
    // adding again renames it (and keeps Ctrl+B working)
    EXPECT_TRUE(Enabled(menu, CmdFavoriteAdd));
    // the current document comes first
    n = GetMenuItemCount(menu);
    EXPECT_EQ("Current file : Third (page 3)", ItemText(menu, n - 2, MF_BYPOSITION));

    // a second favorite of the document: a submenu of both
    GoTo(win, 1);
    AddFavoriteThroughMenu(win, L"A & B");
    menu = OpenFavoritesMenu(win);
    n = GetMenuItemCount(menu);
    HMENU sub = GetSubMenu(menu, n - 2);
    ASSERT_NE(nullptr, sub);
    EXPECT_EQ("Current file", ItemText(menu, n - 2, MF_BYPOSITION));
    ASSERT_EQ(2, GetMenuItemCount(sub));
    EXPECT_EQ("A && B (page 1)", ItemText(sub, 0, MF_BYPOSITION));
    EXPECT_EQ("Third (page 3)", ItemText(sub, 1, MF_BYPOSITION));

    // choosing a favorite goes to its page
    int thirdId = (int)GetMenuItemID(sub, 1);
    SendMessageW(win->hwndFrame, WM_COMMAND, thirdId, 0);
    EXPECT_TRUE(PumpUntil([&] { return win->currPageNo == 3; })) << win->currPageNo;

    // choosing the other document's favorite opens it
    menu = OpenFavoritesMenu(win);
    n = GetMenuItemCount(menu);
    SendMessageW(win->hwndFrame, WM_COMMAND, GetMenuItemID(menu, n - 1), 0);
    EXPECT_TRUE(PumpUntil([&] {
        return win->IsDocLoaded() && win->CurrentTab() && str::Eq(win->CurrentTab()->filePath, other.c_str());
    }));

    // removing through the menu: the page is offered for adding again
    ASSERT_EQ(win, Load(path, win));
    ASSERT_TRUE(PumpUntil([&] { return win->IsDocLoaded() && win->ctrl->PageCount() == 4; }));
    GoTo(win, 3);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdFavoriteDel, 0);
    EXPECT_FALSE(HasFavorite(path.c_str(), 3));
    menu = OpenFavoritesMenu(win);
    EXPECT_EQ("Add page 3 to favorites\tCtrl + B", ItemText(menu, CmdFavoriteAdd, MF_BYCOMMAND));
}

TEST_F(FavoritesMenuTest, HomePageDisablesBothPageItems) {
    std::string path = WriteDoc("tessary-favmenu-home.pdf", {"one"});
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    AddFavoriteThroughMenu(win, L"Kept");
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdClose, 0);
    ASSERT_TRUE(PumpUntil([&] { return !win->IsDocLoaded(); }));
    HMENU menu = OpenFavoritesMenu(win);
    ASSERT_NE(nullptr, menu);
    EXPECT_FALSE(Enabled(menu, CmdFavoriteAdd));
    EXPECT_FALSE(Enabled(menu, CmdFavoriteDel));
    int n = GetMenuItemCount(menu);
    EXPECT_EQ("tessary-favmenu-home.pdf : Kept (page 1)", ItemText(menu, n - 1, MF_BYPOSITION));
}

namespace {

std::string FavoriteName(const std::string& path, int pageNo) {
    FileState* fs = GetFavoritesFileState(path.c_str());
    Favorite* fav = fs ? FindFavorite(fs, pageNo) : nullptr;
    return fav && fav->Name ? fav->Name : "<none>";
}

// the name the dialog offers, replaced by newName
struct RenameInDialog {
    std::string offered = "<no dialog>";
    ModalDialogDriver driver;
    explicit RenameInDialog(const wchar_t* newName)
        : driver([this, newName](HWND dlg) {
              WCHAR buf[128] = {};
              GetDlgItemTextW(dlg, IDC_FAV_NAME_EDIT, buf, 128);
              char* s = ToUtf8(buf);
              offered = s;
              str::Free(s);
              SetDlgItemTextW(dlg, IDC_FAV_NAME_EDIT, newName);
              PressDialogButton(dlg, IDOK);
          }) {
    }
};

} // namespace

// Adding a page that is a favorite already renames it: Ctrl+B and the
// palette both offer its current name. A new window opens the favorites'
// file items the first window has open.
TEST_F(FavoritesMenuTest, AFavoritePageIsRenamedAndANewWindowKeepsTheTreeOpen) {
    std::string path = WriteDoc("tessary-fav-rename.pdf", {"one", "two", "three"});
    std::string other = WriteDoc("tessary-fav-rename-other.pdf", {"other"});
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    AddFavoriteThroughMenu(win, L"First");
    ASSERT_EQ("First", FavoriteName(path, 1));
    // the menu as it was last opened decides whether the shortcut works
    ASSERT_NE(nullptr, OpenFavoritesMenu(win));
    ASSERT_TRUE(ForegroundFrame(win));
    {
        RenameInDialog rename(L"Renamed");
        Type({VK_CONTROL, 'B'});
        PumpWithShortcutsUntil([&] { return FavoriteName(path, 1) == "Renamed"; }, 60000);
        EXPECT_TRUE(rename.driver.Join());
        EXPECT_EQ("First", rename.offered) << "Ctrl+B";
    }
    EXPECT_EQ("Renamed", FavoriteName(path, 1));
    {
        RenameInDialog rename(L"From the palette");
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdCommandPalette, 0);
        ASSERT_TRUE(PumpUntil([] { return gCommandPaletteWnd && gCommandPaletteWnd->hwndEdit; }));
        SetWindowTextW(gCommandPaletteWnd->hwndEdit, L">add favorite");
        ASSERT_EQ(1u, gCommandPaletteWnd->shown.len);
        SendMessageW(gCommandPaletteWnd->hwndEdit, WM_KEYDOWN, VK_RETURN, 0);
        EXPECT_TRUE(rename.driver.Join());
        EXPECT_EQ("Renamed", rename.offered) << "the palette";
    }
    EXPECT_EQ("From the palette", FavoriteName(path, 1));
    FileState* fs = GetFavoritesFileState(path.c_str());
    ASSERT_TRUE(fs && fs->Favorites && fs->Favorites->len == 1);

    // a second favorite opens the file's item in this window; a new window
    // shows it open too
    GoTo(win, 3);
    AddFavoriteThroughMenu(win, L"Third");
    if (!gGlobalPrefs->ShowFavorites) {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdFavoriteToggle, 0);
    }
    auto fileItemOpen = [](MainWindow* w) {
        if (!w->favTreeView || !w->favTreeView->hwnd) {
            return false;
        }
        HTREEITEM root = TreeView_GetRoot(w->favTreeView->hwnd);
        return root && (TreeView_GetItemState(w->favTreeView->hwnd, root, TVIS_EXPANDED) & TVIS_EXPANDED);
    };
    ASSERT_TRUE(fileItemOpen(win));
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdNewWindow, 0);
    ASSERT_EQ(2u, gWindows.len);
    MainWindow* second = gWindows[1];
    ASSERT_EQ(second, Load(other, second));
    EXPECT_TRUE(PumpUntil([&] { return fileItemOpen(second); })) << "the new window shows the file item closed";
}
