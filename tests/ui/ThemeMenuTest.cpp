// Themes chosen the way a user chooses them (the Theme menu, the palette,
// Shift+I), with the effect read back from the real frame: menu marks, the
// colours of panes and toolbar, and the screen's pixels.
#include <gtest/gtest.h>

#include "../base/ReportWatch.h"
#include "DocWindowTest.h"
#include "UiCommandTestUtil.h"
#include "core/GlobalPrefs.h"
#include "base/StrConv.h"
#include "toolkit/TreeViewCtrl.h"
#include "ui/chrome/Theme.h"
#include "ui/commands/CustomCommands.h"
#include "ui/home/AboutWindow.h"
#include "ui/menus/Menus.h"
#include "ui/palette/CommandPalette.h"
#include "view/RenderCache.h"

#include <commctrl.h>

namespace {

constexpr COLORREF kDarkerBg = RGB(0x2d, 0x2d, 0x30);

class ThemeMenuTest : public DocWindowTest {
  protected:
    void SetUp() override {
        EnsureDefaultPolicies();
        // as a settings load makes them (other tests free the custom commands)
        RebuildCustomCommands(gGlobalPrefs);
    }
    void TearDown() override {
        if (gCommandPaletteWnd) {
            SafeDeleteCommandPaletteWnd();
        }
        gGlobalPrefs->FixedPageUI.InvertColors = false;
        SetTheme(0);
        DocWindowTest::TearDown();
    }

    MainWindow* LoadDoc() {
        return LoadShown(WriteDoc("tessary-theme.pdf", {"WWWWWWWWWWWWWWWWWWWWWWWWWWWW", "two"}));
    }
};

std::string MenuText(HMENU m, int pos) {
    WCHAR buf[128] = {};
    GetMenuStringW(m, pos, buf, 128, MF_BYPOSITION);
    char* s = ToUtf8(buf);
    std::string res = s;
    str::Free(s);
    return res;
}

// the submenu titled title of m (one level down), or null
HMENU SubMenuTitled(HMENU m, const char* title, int* posOut = nullptr) {
    for (int i = 0; i < GetMenuItemCount(m); i++) {
        if (GetSubMenu(m, i) && MenuText(m, i) == title) {
            if (posOut) {
                *posOut = i;
            }
            return GetSubMenu(m, i);
        }
    }
    return nullptr;
}

// opens Settings as the system does and returns its Theme submenu
HMENU OpenThemeMenu(MainWindow* win) {
    int pos = -1;
    HMENU settings = SubMenuTitled(win->menu, "&Settings", &pos);
    if (!settings) {
        return nullptr;
    }
    SendMessageW(win->hwndFrame, WM_INITMENUPOPUP, (WPARAM)settings, MAKELPARAM(pos, FALSE));
    return SubMenuTitled(settings, "&Theme");
}

// the item of the Theme menu for name, -1 when it has none
int ThemeItemPos(HMENU themes, const char* name) {
    std::string want = std::string("Set theme '") + name + "'";
    for (int i = 0; i < GetMenuItemCount(themes); i++) {
        if (MenuText(themes, i) == want) {
            return i;
        }
    }
    return -1;
}

bool IsOwnerDrawn(HMENU m, int pos) {
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_FTYPE;
    return GetMenuItemInfoW(m, pos, TRUE, &mii) && (mii.fType & MFT_OWNERDRAW);
}

unsigned Rgb(COLORREF c) {
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

RECT ScreenRect(HWND hwnd) {
    RECT rc;
    GetWindowRect(hwnd, &rc);
    return rc;
}

} // namespace

TEST_F(ThemeMenuTest, ThemeMenuMarksAndAppliesTheChosenTheme) {
    MainWindow* win = LoadDoc();
    ASSERT_NE(nullptr, win);
    HMENU themes = OpenThemeMenu(win);
    ASSERT_NE(nullptr, themes);
    ASSERT_EQ(kBuiltInThemeCount, GetMenuItemCount(themes));
    int light = ThemeItemPos(themes, "Light");
    int darker = ThemeItemPos(themes, "Darker");
    ASSERT_GE(light, 0);
    ASSERT_GE(darker, 0);
    EXPECT_TRUE(GetMenuState(themes, light, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(themes, darker, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_FALSE(IsOwnerDrawn(win->menu, 0)) << "Light leaves the menus to the system";

    SendMessageW(win->hwndFrame, WM_COMMAND, GetMenuItemID(themes, darker), 0);
    EXPECT_STREQ("Darker", gGlobalPrefs->Theme);

    // the menu bar was made again: the mark moved, the items draw themselves
    themes = OpenThemeMenu(win);
    ASSERT_NE(nullptr, themes);
    EXPECT_TRUE(GetMenuState(themes, darker, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(themes, light, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_TRUE(IsOwnerDrawn(win->menu, 0));
    EXPECT_TRUE(IsOwnerDrawn(themes, darker));

    // panes and their titles take the theme's colours when they are first
    // shown after the change
    bool showFavorites = gGlobalPrefs->ShowFavorites;
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdFavoriteToggle, 0);
    ASSERT_NE(nullptr, win->favTreeView);
    EXPECT_EQ(RGB(0xc3, 0xc3, 0xc6), TreeView_GetTextColor(win->favTreeView->hwnd));
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdFavoriteToggle, 0);
    EXPECT_EQ(showFavorites, gGlobalPrefs->ShowFavorites);

    // on screen: the canvas around the page and the toolbar are dark
    RECT canvas = ScreenRect(win->hwndCanvas);
    RECT rebar = ScreenRect(win->hwndReBar);
    Capture c;
    Capture tb;
    bool dark = PumpUntil([&] {
        c = CaptureScreenRect(canvas);
        tb = CaptureScreenRect(rebar);
        return c.dx > 10 && c.At(2, c.dy / 2) == Rgb(kDarkerBg) && tb.dx > 10 &&
               tb.At(tb.dx - 4, tb.dy / 2) == Rgb(kDarkerBg);
    });
    SaveCaptureBmp(c, "tessary-theme-darker.bmp");
    SaveCaptureBmp(tb, "tessary-theme-darker-toolbar.bmp");
    EXPECT_TRUE(dark) << "see tessary-theme-darker.bmp: canvas " << std::hex << c.At(2, c.dy / 2) << " toolbar "
                      << tb.At(tb.dx - 4, tb.dy / 2);

    // back to Light: system menus again, the light theme's canvas
    themes = OpenThemeMenu(win);
    SendMessageW(win->hwndFrame, WM_COMMAND, GetMenuItemID(themes, light), 0);
    EXPECT_STREQ("Light", gGlobalPrefs->Theme);
    EXPECT_FALSE(IsOwnerDrawn(win->menu, 0));
    EXPECT_TRUE(PumpUntil([&] {
        c = CaptureScreenRect(canvas);
        return c.dx > 10 && c.At(2, c.dy / 2) == ThemeBackgroundRgb();
    }));
}

TEST_F(ThemeMenuTest, InvertColorsInvertsThePage) {
    MainWindow* win = LoadDoc();
    ASSERT_NE(nullptr, win);
    RECT rc = ScreenRect(win->hwndCanvas);
    Rect page = win->AsFixed()->GetPageInfo(1)->pageOnScreen;
    // the page's margin below the text and the darkest pixel of its first line
    auto pageColors = [&](const Capture& c, int* margin, int* textMin, int* textMax) {
        *margin = Brightness(c.At(page.x + page.dx / 2, page.y + page.dy - 5));
        *textMin = 255;
        *textMax = 0;
        for (int y = page.y; y < page.y + page.dy / 6 && y < c.dy; y++) {
            for (int x = page.x; x < page.x + page.dx / 2 && x < c.dx; x++) {
                *textMin = std::min(*textMin, Brightness(c.At(x, y)));
                *textMax = std::max(*textMax, Brightness(c.At(x, y)));
            }
        }
    };
    Capture c;
    int margin = 0, textMin = 0, textMax = 0;
    ASSERT_TRUE(PumpUntil([&] {
        c = CaptureScreenRect(rc);
        pageColors(c, &margin, &textMin, &textMax);
        return margin > 240 && textMin < 60;
    })) << "a white page with dark text to begin with";

    // Shift+I, as typed on the canvas
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdInvertColors, 0);
    EXPECT_TRUE(gGlobalPrefs->FixedPageUI.InvertColors);
    bool inverted = PumpUntil([&] {
        c = CaptureScreenRect(rc);
        pageColors(c, &margin, &textMin, &textMax);
        // a black page whose text is light: the rendered page was mapped,
        // not only the paper behind it
        return margin < 15 && textMax > 200;
    });
    SaveCaptureBmp(c, "tessary-theme-inverted.bmp");
    EXPECT_TRUE(inverted) << "see tessary-theme-inverted.bmp: margin " << margin << " text " << textMax;

    SendMessageW(win->hwndFrame, WM_COMMAND, CmdInvertColors, 0);
    EXPECT_TRUE(PumpUntil([&] {
        c = CaptureScreenRect(rc);
        pageColors(c, &margin, &textMin, &textMax);
        return margin > 240 && textMin < 60;
    }));
}

TEST_F(ThemeMenuTest, PaletteOffersEveryThemeAndPutsTheExactNameFirst) {
    MainWindow* win = LoadDoc();
    ASSERT_NE(nullptr, win);
    ReportWatch reports;
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdCommandPalette, 0);
    ASSERT_TRUE(PumpUntil([] { return gCommandPaletteWnd && gCommandPaletteWnd->hwndEdit; }));
    CommandPaletteWnd* p = gCommandPaletteWnd;
    // opened and drawn without a failed check
    RedrawWindow(p->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_EQ(0, reports.Count()) << reports.Last();

    SetWindowTextW(p->hwndEdit, L"set theme");
    std::vector<std::string> shown;
    for (PaletteItem* it : p->shown) {
        shown.push_back(it->text);
    }
    EXPECT_EQ(kBuiltInThemeCount, (int)shown.size());
    EXPECT_NE(shown.end(), std::find(shown.begin(), shown.end(), "Set theme 'Solarized Dark'"));

    // typed whole, a name goes first even when others sort before it
    SetWindowTextW(p->hwndEdit, L"options...");
    ASSERT_EQ(2u, p->shown.len);
    EXPECT_STREQ("Options...", p->shown[0]->text);
    EXPECT_STREQ("Advanced Options...", p->shown[1]->text);

    // Return runs the chosen theme
    SetWindowTextW(p->hwndEdit, L"'Dracula'");
    ASSERT_EQ(1u, p->shown.len);
    SendMessageW(p->hwndEdit, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(PumpUntil([] { return !gCommandPaletteWnd; }));
    EXPECT_STREQ("Dracula", gGlobalPrefs->Theme);
}

TEST_F(ThemeMenuTest, AboutWindowPaintsInTheThemeColours) {
    MainWindow* win = LoadDoc();
    ASSERT_NE(nullptr, win);
    HMENU themes = OpenThemeMenu(win);
    ASSERT_NE(nullptr, themes);
    SendMessageW(win->hwndFrame, WM_COMMAND, GetMenuItemID(themes, ThemeItemPos(themes, "Darker")), 0);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdHelpAbout, 0);
    ASSERT_TRUE(PumpUntil([] { return gHwndAbout && IsWindowVisible(gHwndAbout); }));
    RECT rc;
    GetClientRect(gHwndAbout, &rc);
    MapWindowPoints(gHwndAbout, nullptr, (POINT*)&rc, 2);
    // the dark background, and links in the theme's light link colour that
    // reads on it
    Capture c;
    int links = 0;
    bool themed = PumpUntil([&] {
        c = CaptureScreenRect(rc);
        links = 0;
        for (unsigned px : c.px) {
            links += px == Rgb(RGB(0x99, 0x99, 0xa0));
        }
        return c.dx > 10 && c.At(3, c.dy - 3) == Rgb(kDarkerBg) && links > 20;
    });
    SaveCaptureBmp(c, "tessary-theme-about.bmp");
    EXPECT_TRUE(themed) << "see tessary-theme-about.bmp: links " << links;
    DestroyWindow(gHwndAbout);
}
