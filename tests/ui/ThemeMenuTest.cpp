// Themes chosen the way a user chooses them (the Theme menu, the palette,
// Shift+I), with the effect read back from the real frame: menu marks, the
// colours of panes and toolbar, and the screen's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "../base/ReportWatch.h"
#include "DocWindowTest.h"
#include "RtlTestUtil.h"
#include "UiCommandTestUtil.h"
#include "core/GlobalPrefs.h"
#include "core/UiFonts.h"
#include "base/Colors.h"
#include "base/StrConv.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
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

namespace {

// the share of c's pixels that are exactly rgb
double ShareOf(const Capture& c, unsigned rgb) {
    if (c.px.empty()) {
        return 0;
    }
    return CountPixels(c, [&](unsigned px) { return px == rgb; }) / (double)c.px.size();
}

RECT ScreenClientRect(HWND hwnd) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    MapWindowPoints(hwnd, nullptr, (POINT*)&rc, 2);
    return rc;
}

void ChooseTheme(MainWindow* win, const char* name) {
    HMENU themes = OpenThemeMenu(win);
    ASSERT_NE(nullptr, themes);
    int pos = ThemeItemPos(themes, name);
    ASSERT_GE(pos, 0) << name;
    SendMessageW(win->hwndFrame, WM_COMMAND, GetMenuItemID(themes, pos), 0);
}

// the client area of the modal dialog titled title, captured from a helper
// thread while the window shows it once it shows the look wanted (or, when
// it never does, after a long while: the capture then shows what it had);
// the dialog is then cancelled
Capture CaptureDialog(const wchar_t* title, const std::function<void()>& open,
                      const std::function<bool(const Capture&)>& looksDone, WPARAM close = IDCANCEL) {
    Capture c;
    DialogAnswerer answer(title, [&](HWND dlg) {
        // what the dialog paints first may still be the system's, and on a
        // busy machine it may stand unpainted for a while: wait for the look
        // and for the client area to settle on it
        DWORD start = GetTickCount();
        while (GetTickCount() - start < kDialogWaitMs / 2) {
            Sleep(50);
            Capture now = CaptureScreenRect(ScreenClientRect(dlg));
            bool settled = !now.px.empty() && now.px == c.px;
            c = now;
            if (settled && looksDone(c)) {
                break;
            }
        }
        PostMessageW(dlg, WM_COMMAND, close, 0);
    });
    open();
    EXPECT_TRUE(answer.Join());
    return c;
}

// the canvas's context menu as the screen shows it
Capture CaptureContextMenu(MainWindow* win) {
    static Capture seen;
    static int ticks;
    seen = Capture();
    ticks = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) {
        HWND menu = FindWindowW(L"#32768", nullptr);
        if (menu && IsWindowVisible(menu) && ++ticks > 2) {
            seen = CaptureScreenRect(ScreenClientRect(menu));
        }
        if (!seen.px.empty() || ticks > 200) {
            EndMenu();
        }
    });
    RECT rc = ScreenClientRect(win->hwndCanvas);
    POINT pt = {(rc.right - rc.left) / 2, (rc.bottom - rc.top) / 2};
    SendMessageW(win->hwndCanvas, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(pt.x, pt.y));
    SendMessageW(win->hwndCanvas, WM_RBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    KillTimer(nullptr, timer);
    return seen;
}

} // namespace

// A dark theme reaches the surfaces that used to keep the system's light
// look: each is captured from the screen and must show mostly the theme's
// background.
TEST_F(ThemeMenuTest, DarkThemeReachesThumbnailsMenusPaletteAndDialogs) {
    MainWindow* win = LoadDoc();
    ASSERT_NE(nullptr, win);
    ChooseTheme(win, "Darker");
    ASSERT_STREQ("Darker", gGlobalPrefs->Theme);
    unsigned dark = Rgb(kDarkerBg);
    // a dialog counts as dark once most of it shows the theme's background
    const double kDialogDarkShare = 0.5;
    auto mostlyDark = [&](const Capture& c) { return ShareOf(c, dark) > kDialogDarkShare; };

    struct Surface {
        const char* name;
        std::function<Capture()> capture;
        double minShare;
    };
    Surface surfaces[] = {
        {"thumbnails",
         [&] {
             EXPECT_TRUE(win->hwndThumbs && IsWindowVisible(win->hwndThumbs));
             Capture c;
             PumpUntil([&] {
                 c = CaptureScreenRect(ScreenClientRect(win->hwndThumbs));
                 return ShareOf(c, dark) > 0.3;
             });
             return c;
         },
         0.3},
        {"context-menu", [&] { return CaptureContextMenu(win); }, 0.6},
        {"palette",
         [&] {
             SendMessageW(win->hwndFrame, WM_COMMAND, CmdCommandPalette, 0);
             EXPECT_TRUE(PumpUntil([] { return gCommandPaletteWnd && gCommandPaletteWnd->hwndList; }));
             Capture c;
             if (gCommandPaletteWnd) {
                 HWND h = gCommandPaletteWnd->hwnd;
                 PumpUntil([&] {
                     c = CaptureScreenRect(ScreenClientRect(h));
                     return ShareOf(c, dark) > 0.6;
                 });
                 SafeDeleteCommandPaletteWnd();
                 PumpUntil([] { return !gCommandPaletteWnd; });
             }
             return c;
         },
         0.6},
        {"add-favorite",
         [&] {
             return CaptureDialog(
                 L"Add Favorite", [&] { SendMessageW(win->hwndFrame, WM_COMMAND, CmdFavoriteAdd, 0); }, mostlyDark);
         },
         kDialogDarkShare},
        {"change-language",
         [&] {
             return CaptureDialog(
                 L"Change Language", [&] { SendMessageW(win->hwndFrame, WM_COMMAND, CmdChangeLanguage, 0); },
                 mostlyDark);
         },
         kDialogDarkShare},
        {"message-box",
         [&] {
             return CaptureDialog(
                 L"Tessary", [&] { SendMessageW(win->hwndFrame, WM_COMMAND, CmdClearHistory, 0); }, mostlyDark,
                 IDNO);
         },
         kDialogDarkShare},
    };
    for (Surface& s : surfaces) {
        Capture c = s.capture();
        std::string file = std::string("tessary-theme-") + s.name + ".bmp";
        SaveCaptureBmp(c, file.c_str());
        EXPECT_GT(ShareOf(c, dark), s.minShare) << s.name << ": see " << file;
    }
}

namespace {

// the columns of a part of a capture that hold ink (pixels apart from bg,
// also a disabled item's dim text)
std::vector<bool> InkColumns(const Capture& c, Rect r, unsigned bg) {
    std::vector<bool> cols(std::max(0, r.dx), false);
    for (int y = std::max(0, r.y); y < std::min(r.y + r.dy, c.dy); y++) {
        for (int x = 0; x < r.dx && r.x + x < c.dx; x++) {
            if (std::abs(Brightness(c.At(r.x + x, y)) - Brightness(bg)) > 20) {
                cols[x] = true;
            }
        }
    }
    return cols;
}

// the width of text drawn in font
int TextDx(HFONT font, const WCHAR* text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ prev = SelectObject(dc, font);
    RECT rc{};
    DrawTextW(dc, text, -1, &rc, DT_SINGLELINE | DT_CALCRECT);
    SelectObject(dc, prev);
    DeleteDC(dc);
    return rc.right - rc.left;
}

// the bounding box of the ink in a part of a capture
Rect InkBox(const Capture& c, Rect r, unsigned bg) {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = std::max(0, r.y); y < std::min(r.y + r.dy, c.dy); y++) {
        for (int x = std::max(0, r.x); x < std::min(r.x + r.dx, c.dx); x++) {
            if (std::abs(Brightness(c.At(x, y)) - Brightness(bg)) > 80) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        }
    }
    return x1 < 0 ? Rect() : Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// the ink of text drawn in font on a plain bitmap: its bounding box
Rect TextInkBox(HFONT font, const WCHAR* text) {
    Capture c = DrawTextPlain(font, text, 400, 100, DT_SINGLELINE | DT_NOPREFIX);
    return InkBox(c, Rect(0, 0, c.dx, c.dy), 0xffffff);
}

// The View menu's first item is written in the menu font; its checked
// display mode shows a round dot and a checked toggle a tick, told apart by
// their shapes: a dot is as high as it is wide, a tick wider than high.
void ExpectViewMenuFontAndMarks(MainWindow* win, unsigned bg) {
    HMENU view = GetSubMenu(win->menu, 1);
    SendMessageW(win->hwndFrame, WM_INITMENUPOPUP, (WPARAM)view, MAKELPARAM(1, FALSE));
    PopupShot m = ShootPopup(win->hwndFrame, view);
    ASSERT_NE(nullptr, m.popup);
    // the labels start right of the marks' column
    int labelX = INT_MAX;
    for (int k = 0; k < (int)m.items.size(); k++) {
        Rect ink = InkBox(m.shot, m.items[k], bg);
        if (!(GetMenuState(view, k, MF_BYPOSITION) & (MF_CHECKED | MF_SEPARATOR)) && !ink.IsEmpty()) {
            labelX = std::min(labelX, ink.x);
        }
    }
    ASSERT_EQ(CmdCommandPalette, (int)GetMenuItemID(view, 0));
    Rect shown = InkBox(m.shot, m.items[0], bg);
    Rect drawn = TextInkBox(GetMenuFont(), L"Command Palette");
    EXPECT_NEAR(drawn.dy, shown.dy, 1) << "not the menu font of the settings";
    int nDots = 0;
    int nTicks = 0;
    for (int k = 0; k < (int)m.items.size(); k++) {
        MENUITEMINFOW mii{};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_FTYPE | MIIM_STATE;
        GetMenuItemInfoW(view, k, TRUE, &mii);
        if (!(mii.fState & MFS_CHECKED)) {
            continue;
        }
        Rect item = m.items[k];
        Rect mark = InkBox(m.shot, Rect(item.x, item.y, labelX - item.x - 1, item.dy), bg);
        ASSERT_FALSE(mark.IsEmpty()) << "item " << k << " shows no mark";
        if (mii.fType & MFT_RADIOCHECK) {
            nDots++;
            EXPECT_LE(std::abs(mark.dx - mark.dy), 2) << "item " << k << ": not a dot";
        } else {
            nTicks++;
            EXPECT_GE(mark.dx, mark.dy + 2) << "item " << k << ": not a tick";
        }
    }
    EXPECT_EQ(1, nDots);
    EXPECT_GT(nTicks, 0);
}

} // namespace

// Menus drawn by the program (a dark theme, or a UI font size of the
// settings) show every item whole: in the menu font of the settings, the
// label and its shortcut apart and inside the item, an item with a submenu
// its arrow in the theme's colours (in a dark menu the system's arrow was a
// light square), a checked display mode its dot and a checked toggle its
// tick.
TEST_F(ThemeMenuTest, SelfDrawnMenusShowLabelsShortcutsAndArrowsWhole) {
    MainWindow* win = LoadDoc();
    ASSERT_NE(nullptr, win);
    struct Case {
        const char* theme;
        int uiFontSize;
    } cases[] = {{"Darker", 0}, {"Light", 16}};
    int prevFontSize = gGlobalPrefs->UIFontSize;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        gGlobalPrefs->UIFontSize = c.uiFontSize;
        ForgetUiFonts();
        ChooseTheme(win, c.theme);
        bool dark = !IsLightColor(ThemeWindowBackgroundColor());
        unsigned bg = Rgb(ThemeWindowBackgroundColor());
        HFONT font = GetMenuFont();
        int minGap = TextDx(font, L"  ");
        int textDy = GetMenuFontSize();
        int nShortcuts = 0;
        int nArrows = 0;
        for (int i = 0; i < GetMenuItemCount(win->menu); i++) {
            HMENU sub = GetSubMenu(win->menu, i);
            if (!sub) {
                continue;
            }
            SendMessageW(win->hwndFrame, WM_INITMENUPOPUP, (WPARAM)sub, MAKELPARAM(i, FALSE));
            ASSERT_TRUE(IsOwnerDrawn(sub, 0));
            PopupShot m = ShootPopup(win->hwndFrame, sub);
            if (!m.popup) {
                ADD_FAILURE() << "menu " << i << " did not open";
                continue;
            }
            std::string file = std::string("tessary-menu-") + c.theme + "-" + std::to_string(i) + ".bmp";
            SaveCaptureBmp(m.shot, file.c_str());
            for (int k = 0; k < GetMenuItemCount(sub) && k < (int)m.items.size(); k++) {
                WCHAR buf[512] = {};
                if (GetMenuStringW(sub, k, buf, dimof(buf), MF_BYPOSITION) <= 0) {
                    continue; // a separator
                }
                Rect item = m.items[k];
                std::string what = file + ": " + ToUtf8Temp(buf);
                EXPECT_GE(item.dy, textDy) << what << ": lower than its font";
                // a row of the item through its text, away from its edges
                Rect row(item.x, item.y + 2, item.dx, std::max(1, item.dy - 4));
                std::vector<bool> cols = InkColumns(m.shot, row, bg);
                if (GetSubMenu(sub, k)) {
                    // its arrow: ink in the row's last third, and no light
                    // block in a dark menu
                    nArrows++;
                    EXPECT_NE(cols.end(), std::find(cols.begin() + cols.size() * 2 / 3, cols.end(), true))
                        << what << ": no arrow";
                    int light = 0;
                    for (int y = row.y; y < row.y + row.dy && y < m.shot.dy; y++) {
                        for (int x = item.x + item.dx * 2 / 3; x < item.x + item.dx && x < m.shot.dx; x++) {
                            light += Brightness(m.shot.At(x, y)) > 200;
                        }
                    }
                    EXPECT_TRUE(!dark || light < 20) << what << ": a light block where the arrow is";
                    continue;
                }
                std::wstring text = buf;
                if (text.find(L'\t') == std::wstring::npos) {
                    continue;
                }
                nShortcuts++;
                // the label's ink, then the shortcut's ending the row: the
                // widest run without ink between them is the gap that parts
                // them
                int first = 0;
                int last = (int)cols.size() - 1;
                while (first < (int)cols.size() && !cols[first]) {
                    first++;
                }
                while (last >= 0 && !cols[last]) {
                    last--;
                }
                ASSERT_LT(first, last) << what << ": nothing drawn";
                EXPECT_LT(last, (int)cols.size() - 2) << what << ": the shortcut reaches the item's edge";
                int gap = 0;
                for (int x = first, run = 0; x <= last; x++) {
                    run = cols[x] ? 0 : run + 1;
                    gap = std::max(gap, run);
                }
                EXPECT_GE(gap, minGap) << what << ": the label runs into the shortcut";
            }
        }
        EXPECT_GT(nShortcuts, 10);
        EXPECT_GT(nArrows, 0);
        ExpectViewMenuFontAndMarks(win, bg);
    }
    gGlobalPrefs->UIFontSize = prevFontSize;
    ForgetUiFonts();
}

// The selected row of a tree that lost the focus keeps the tree's colours
// (shaded), so its light text does not sit on the system's light grey.
TEST_F(ThemeMenuTest, SelectedTreeRowReadsInADarkTheme) {
    MainWindow* win = LoadShown(WriteRaw("tessary-theme-outline.pdf", MakeOutlinePdf()));
    ASSERT_NE(nullptr, win);
    ChooseTheme(win, "Darker");
    if (!win->tocVisible) {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleBookmarks, 0);
    }
    ASSERT_TRUE(win->tocTreeView && IsWindowVisible(win->tocTreeView->hwnd));
    HWND tree = win->tocTreeView->hwnd;
    HTREEITEM first = TreeView_GetRoot(tree);
    ASSERT_NE(nullptr, first);
    SetFocus(tree);
    TreeView_SelectItem(tree, first);
    SetFocus(win->hwndCanvas);
    RECT row{};
    ASSERT_TRUE(TreeView_GetItemRect(tree, first, &row, TRUE));
    MapWindowPoints(tree, nullptr, (POINT*)&row, 2);
    unsigned face = Rgb(GetSysColor(COLOR_BTNFACE));
    Capture c;
    bool readable = PumpUntil([&] {
        RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        c = CaptureScreenRect(row);
        int light = CountPixels(c, [](unsigned px) { return Brightness(px) > 160; });
        return c.dx > 4 && ShareOf(c, face) < 0.05 && ShareOf(c, Rgb(kDarkerBg)) < 0.5 && light > 5 &&
               Brightness(c.At(1, c.dy / 2)) < 100;
    });
    SaveCaptureBmp(c, "tessary-theme-tree-selected.bmp");
    EXPECT_TRUE(readable) << "see tessary-theme-tree-selected.bmp: row edge " << std::hex << c.At(1, c.dy / 2);
}
