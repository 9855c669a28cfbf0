// The window chrome on real frames: themes, the tab strip with its Home
// tab, moving tabs between windows, notifications, the self-drawn caption
// and the all-tabs popup.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "../view/PdfMaker.h"
#include "CanvasInputTestUtil.h"
#include "KeyboardInput.h"
#include "PrintTestUtil.h"
#include "RecordingLauncher.h"
#include "RtlTestUtil.h"
#include "UiTestUtil.h"
#include "core/GlobalPrefs.h"
#include "core/Translations.h"
#include "base/Dpi.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "engines/EngineMupdf.h"
#include "toolkit/TabsCtrl.h"
#include "view/DisplayModel.h"
#include "ui/toolbar/Toolbar.h"
#include "ui/chrome/AllTabsPopup.h"
#include "ui/chrome/Caption.h"
#include "ui/chrome/CaptionColors.h"
#include "ui/chrome/DocumentTabs.h"
#include "ui/chrome/Theme.h"
#include "ui/frame/Frame.h"
#include "ui/menus/CommandIds.h"
#include "ui/menus/Menus.h"
#include "ui/notifications/Notifications.h"
#include "ui/properties/Properties.h"
#include "ui/menus/CommandIds.h"
#include "ui/palette/CommandPalette.h"

namespace {

// Frames made by a test go at its end; the settings it changes come back.
class ChromeTest : public testing::Test {
  protected:
    std::vector<std::string> files;
    bool prevNoHomeTab = false;
    bool prevUseTabs = true;

    void SetUp() override {
        prevNoHomeTab = gGlobalPrefs->NoHomeTab;
        prevUseTabs = gGlobalPrefs->UseTabs;
        gGlobalPrefs->NoHomeTab = false;
        gGlobalPrefs->UseTabs = true;
    }

    void TearDown() override {
        CloseAllTabsPopup();
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        gGlobalPrefs->NoHomeTab = prevNoHomeTab;
        gGlobalPrefs->UseTabs = prevUseTabs;
        for (const std::string& f : files) {
            DeleteFileA(f.c_str());
        }
    }

    std::string MakePdf(const char* name, int nPages = 1) {
        std::vector<PdfPageLines> pages;
        for (int i = 1; i <= nPages; i++) {
            pages.push_back({std::string("Page of ") + name, "WWWWWWWWWWWW"});
        }
        std::string path = TempPdfPath(name);
        EXPECT_TRUE(WriteTextPdf(path.c_str(), pages));
        files.push_back(path);
        return path;
    }

    MainWindow* Load(const std::string& path, MainWindow* win = nullptr) {
        return LoadPath(path, win);
    }

    // a frame whose tabs are in the caption, in front so that keys reach it
    MainWindow* LoadCaptionFrameInFront(const char* name) {
        MainWindow* win = Load(MakePdf(name));
        bool ok = win && win->tabsInTitlebar && ForegroundFrame(win);
        EXPECT_TRUE(ok) << "no frame in front with its tabs in the caption";
        return ok ? win : nullptr;
    }
};

// the strip shows exactly the window's tabs, in order, with its selection
void ExpectStripMatches(MainWindow* win) {
    TabsCtrl* strip = win->tabsCtrl;
    ASSERT_NE(nullptr, strip);
    ASSERT_EQ(win->TabCount(), strip->TabsCount());
    for (int i = 0; i < win->TabCount(); i++) {
        EXPECT_EQ((void*)win->GetTab(i), strip->GetTab(i)->userData) << "tab " << i;
    }
    EXPECT_EQ(win->selectedTabIdx, strip->GetSelected());
}

const char* CurrentName(MainWindow* win) {
    WindowTab* tab = win->CurrentTab();
    return tab && tab->filePath ? path::GetBaseNameNoFree(tab->filePath) : "Home";
}

} // namespace

// --- themes

namespace {

int gNextThemeCmd = 0;
int MakeThemeCommand(const char*, const char*) {
    return gNextThemeCmd++;
}

// A settings record with two user themes (one named like a built-in one,
// one without a name) made current for the test; the program's own comes
// back at the end.
class ThemeTest : public testing::Test {
  protected:
    GlobalPrefs* saved = nullptr;
    GlobalPrefs* prefs = nullptr;
    int (*prevCreate)(const char*, const char*) = nullptr;
    void (*prevDrop)() = nullptr;

    void SetUp() override {
        saved = gGlobalPrefs;
        prefs = ParseGlobalPrefs(
            "Theme = Darker\n"
            "Themes [\n"
            "  [\n    Name = Dark\n    TextColor = #123456\n    BackgroundColor = #010203\n"
            "    ControlBackgroundColor = not-a-colour\n    LinkColor = #00ff00\n    ColorizeControls = true\n  ]\n"
            "  [\n    TextColor = #ffffff\n  ]\n"
            "]\n");
        ASSERT_NE(nullptr, prefs);
        gGlobalPrefs = prefs;
        gNextThemeCmd = 1000;
        prevCreate = gCreateThemeCommand;
        prevDrop = gDropThemeCommands;
        gCreateThemeCommand = MakeThemeCommand;
        // the program's theme commands stay: these ids are made up
        gDropThemeCommands = nullptr;
        LoadThemes(prefs);
        ApplyPrefsTheme(prefs);
    }

    void TearDown() override {
        gCreateThemeCommand = prevCreate;
        gDropThemeCommands = prevDrop;
        FreeThemes();
        gGlobalPrefs = saved;
        DeleteGlobalPrefs(prefs);
        LoadThemes(gGlobalPrefs);
        SetTheme(0);
        ApplyPrefsTheme(gGlobalPrefs);
    }
};

} // namespace

TEST_F(ThemeTest, SelectsByIndexAndByName) {
    // the unnamed user theme is skipped; the named one comes after Purpy
    ASSERT_EQ(kBuiltInThemeCount + 1, ThemeCount());
    EXPECT_EQ(1000, FirstThemeCmdId());
    EXPECT_EQ(1000 + kBuiltInThemeCount, LastThemeCmdId());
    EXPECT_EQ(2, CurrentThemeIndex()) << "Theme = Darker at load";

    struct Case {
        const char* what;
        std::function<void()> act;
        int idx;
        COLORREF text;
    };
    Case cases[] = {
        // a user theme named like a built-in one is still its own theme
        {"user 'Dark' by command", [] { SetThemeByCmdId(1000 + kBuiltInThemeCount); }, kBuiltInThemeCount,
         RGB(0x12, 0x34, 0x56)},
        {"built-in 'Dark' by command", [] { SetThemeByCmdId(1003); }, 3, RGB(0xF9, 0xFA, 0xFB)},
        {"name ignoring case", [] { SelectThemeByName("darker"); }, 2, RGB(0xc3, 0xc3, 0xc6)},
        {"unknown name", [] { SelectThemeByName("No such theme"); }, 0, RGB(0, 0, 0)},
        {"index out of range", [] { SetTheme(99); }, 0, RGB(0, 0, 0)},
        {"next after the last", [] { SetTheme(kBuiltInThemeCount); SelectNextTheme(); }, 0, RGB(0, 0, 0)},
        {"next", [] { SetTheme(0); SelectNextTheme(); }, 1, RGB(0xba, 0xc9, 0xd0)},
    };
    for (Case& c : cases) {
        c.act();
        EXPECT_EQ(c.idx, CurrentThemeIndex()) << c.what;
        EXPECT_EQ(c.text, ThemeWindowTextColor()) << c.what;
        EXPECT_STREQ(ThemeName(c.idx), prefs->Theme) << c.what;
        EXPECT_EQ(FirstThemeCmdId() + c.idx, CurrentThemeCmdId()) << c.what;
    }
    EXPECT_FALSE(SetThemeByCmdId(999));
    EXPECT_FALSE(SetThemeByCmdId(1001 + kBuiltInThemeCount));

    // a colour that does not parse paints red
    SetTheme(kBuiltInThemeCount);
    EXPECT_EQ(kThemeFallbackColor, ThemeControlBackgroundColor());
    EXPECT_TRUE(ThemeNeedsOwnerDraw());
}

TEST_F(ThemeTest, MainWindowBackgroundColoursTheFirstTheme) {
    str::ReplaceWithCopy(&prefs->Theme, "Light");
    ApplyPrefsTheme(prefs);
    ASSERT_EQ(0, CurrentThemeIndex());
    EXPECT_EQ(RGB(0xff, 0xff, 0xff), ThemeControlBackgroundColor());
    EXPECT_FALSE(ThemeNeedsOwnerDraw()) << "the default background leaves menus alone";

    str::ReplaceWithCopy(&prefs->MainWindowBackground, "#ffffff");
    prefs->mainWindowBackgroundParsed = ParsedColor();
    ApplyPrefsTheme(prefs);
    EXPECT_EQ(RGB(0xff, 0xff, 0xff), ThemeControlBackgroundColor());
    EXPECT_EQ(RGB(0xff, 0xff, 0xff), ThemeWindowBackgroundColor());
    EXPECT_TRUE(ThemeNeedsOwnerDraw());

    str::ReplaceWithCopy(&prefs->MainWindowBackground, "nonsense");
    prefs->mainWindowBackgroundParsed = ParsedColor();
    ApplyPrefsTheme(prefs);
    EXPECT_EQ(RGB(0, 0, 0), ThemeControlBackgroundColor());
    EXPECT_EQ(RGB(0, 0, 0), ThemeWindowBackgroundColor());
}

TEST_F(ThemeTest, ReloadRefreshesWindowsOnlyWhenTheLookChanged) {
    int before = ThemeRefreshCount();
    // the same settings loaded again: same theme, same colours
    LoadThemes(prefs);
    EXPECT_FALSE(ApplyPrefsTheme(prefs));
    EXPECT_EQ(before, ThemeRefreshCount());

    str::ReplaceWithCopy(&prefs->Theme, "Dracula");
    EXPECT_TRUE(ApplyPrefsTheme(prefs));
    EXPECT_EQ(before + 1, ThemeRefreshCount());

    // the same name with another colour is a change too
    SetTheme(kBuiltInThemeCount);
    int afterSet = ThemeRefreshCount();
    str::ReplaceWithCopy(&prefs->Theme, "dark");
    (*prefs->Themes)[0]->textColorParsed = ParsedColor();
    str::ReplaceWithCopy(&(*prefs->Themes)[0]->TextColor, "#654321");
    // "dark" finds the built-in theme first: a change of theme
    EXPECT_TRUE(ApplyPrefsTheme(prefs));
    EXPECT_EQ(afterSet + 1, ThemeRefreshCount());
}

// --- document tabs

TEST_F(ChromeTest, TabsOpenSwitchMoveAndCloseWithAPinnedHomeTab) {
    MainWindow* win = Load(MakePdf("tessary-chrome-a.pdf"));
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(win, Load(MakePdf("tessary-chrome-b.pdf")));
    ASSERT_EQ(win, Load(MakePdf("tessary-chrome-c.pdf")));
    ASSERT_EQ(4, win->TabCount());
    EXPECT_TRUE(IsAboutTab(win->GetTab(0)));
    EXPECT_TRUE(win->tabsCtrl->GetTab(0)->isPinned);
    EXPECT_TRUE(win->tabsCtrl->GetTab(0)->canClose);
    EXPECT_STREQ("Home", win->tabsCtrl->GetTab(0)->text);
    EXPECT_STREQ("tessary-chrome-b.pdf", win->tabsCtrl->GetTab(2)->text);
    EXPECT_TRUE(win->tabsVisible);
    ExpectStripMatches(win);

    // next and previous wrap around
    SelectNextTab(win, false);
    EXPECT_STREQ("Home", CurrentName(win));
    SelectNextTab(win, true);
    EXPECT_STREQ("tessary-chrome-c.pdf", CurrentName(win));
    ExpectStripMatches(win);
    TabsSelect(win, 99);
    EXPECT_STREQ("Home", CurrentName(win)) << "an index past the end selects the first tab";

    // a shown page information follows the newly shown tab
    static int pageInfoCalls;
    pageInfoCalls = 0;
    gTabHooks.showPageInfoAgain = [](MainWindow*) { pageInfoCalls++; };
    TabsSelect(win, 1);
    EXPECT_EQ(0, pageInfoCalls);
    NotificationCreateArgs info;
    info.hwndParent = win->hwndCanvas;
    info.groupId = kNotifGroupPageInfoHelper;
    info.msg = "Page 1 / 1";
    ASSERT_NE(nullptr, ShowNotification(info));
    TabsSelect(win, 2);
    EXPECT_EQ(1, pageInfoCalls);
    gTabHooks.showPageInfoAgain = nullptr;
    RemoveNotificationsForGroup(win->hwndCanvas, kNotifGroupPageInfoHelper);

    // the first document tab never swaps with Home; the last moves only left
    TabsSelect(win, 1);
    MoveTab(win, -1);
    EXPECT_STREQ("tessary-chrome-a.pdf", CurrentName(win));
    EXPECT_EQ(1, win->selectedTabIdx);
    TabsSelect(win, 3);
    MoveTab(win, +1);
    EXPECT_EQ(3, win->selectedTabIdx);
    MoveTab(win, -1);
    EXPECT_EQ(2, win->selectedTabIdx);
    EXPECT_STREQ("tessary-chrome-c.pdf", CurrentName(win));
    EXPECT_TRUE(IsAboutTab(win->GetTab(0)));
    ExpectStripMatches(win);

    // a click on another tab in the strip selects it
    win->tabsCtrl->SetSelected(1);
    TabsSelectionChangedEvent ev;
    ev.tabs = win->tabsCtrl;
    win->tabsCtrl->onSelectionChanged.Call(&ev);
    EXPECT_STREQ("tessary-chrome-a.pdf", CurrentName(win));

    // the group closes count no Home tab
    SmallArray<WindowTab*> others, right, left;
    CollectTabsForClose(win, win->GetTab(1), others, right, left);
    EXPECT_EQ(2u, others.len);
    EXPECT_EQ(2u, right.len);
    EXPECT_EQ(0u, left.len);
    // the menu of the first document tab: nothing to its left (Home does
    // not count)
    struct MenuCase {
        int tabIdx;
        int cmd;
        bool enabled;
    } menuCases[] = {
        {1, CmdCloseTabsToTheLeft, false}, {1, CmdCloseTabsToTheRight, true}, {1, CmdCloseOtherTabs, true},
        {3, CmdCloseTabsToTheRight, false}, {3, CmdCloseTabsToTheLeft, true}, {2, CmdClose, true},
    };
    GrantAllPermissions grant;
    for (const MenuCase& c : menuCases) {
        HMENU menu = BuildTabMenu(win, win->GetTab(c.tabIdx));
        UINT state = GetMenuState(menu, c.cmd, MF_BYCOMMAND);
        EXPECT_EQ(c.enabled, !(state & MF_GRAYED)) << "tab " << c.tabIdx << " cmd " << c.cmd;
        DestroyMenu(menu);
    }
    CloseOtherTabs(win, win->GetTab(1));
    ASSERT_EQ(2, win->TabCount());
    ExpectStripMatches(win);
    // the last document of the only window takes its Home tab along
    CloseAllTabs(win);
    ASSERT_TRUE(IsMainWindowValid(win));
    EXPECT_EQ(0, win->TabCount());
    ExpectStripMatches(win);
}

namespace {

// the names the strip shows, in its order
std::vector<std::string> StripNames(MainWindow* win) {
    std::vector<std::string> names;
    for (int i = 0; i < win->tabsCtrl->TabsCount(); i++) {
        names.push_back(win->tabsCtrl->GetTab(i)->text);
    }
    return names;
}

std::vector<std::string> TabNames(MainWindow* win) {
    std::vector<std::string> names;
    for (int i = 0; i < win->TabCount(); i++) {
        WindowTab* tab = win->GetTab(i);
        names.push_back(tab->filePath ? path::GetBaseNameNoFree(tab->filePath) : "Home");
    }
    return names;
}

LPARAM StripTabLp(MainWindow* win, int idx) {
    Rect r = win->tabsCtrl->GetTab(idx)->rect;
    return MAKELPARAM(r.x + r.dx / 2, r.y + r.dy / 2);
}

// a click on the idx-th tab the strip shows, as the mouse makes it
void ClickStripTab(MainWindow* win, int idx) {
    HWND strip = win->tabsCtrl->hwnd;
    LPARAM lp = StripTabLp(win, idx);
    SendMessageW(strip, WM_LBUTTONDOWN, MK_LBUTTON, lp);
    SendMessageW(strip, WM_LBUTTONUP, 0, lp);
}

} // namespace

// Every move of a tab, by its keys, from the palette or by dragging it in
// the strip, leaves the strip in the tabs' order: each tab the strip shows
// shows its own document when clicked, and Home stays first.
TEST_F(ChromeTest, MovedTabsKeepTheStripInTheTabsOrder) {
    MainWindow* win = Load(MakePdf("tessary-move-a.pdf"));
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(win, Load(MakePdf("tessary-move-b.pdf")));
    ASSERT_EQ(win, Load(MakePdf("tessary-move-c.pdf")));
    ASSERT_EQ(4, win->TabCount());
    auto expectStripIsTheTabs = [&](const std::vector<std::string>& order) {
        EXPECT_EQ(order, TabNames(win));
        EXPECT_EQ(order, StripNames(win));
        ExpectStripMatches(win);
        // every tab shows its own document when clicked, the one moved last
        // clicked last so that it stays the current tab
        int moved = win->selectedTabIdx;
        for (int i = 0; i < win->tabsCtrl->TabsCount(); i++) {
            int idx = (moved + 1 + i) % win->tabsCtrl->TabsCount();
            std::string name = win->tabsCtrl->GetTab(idx)->text;
            ClickStripTab(win, idx);
            EXPECT_TRUE(PumpUntil([&] { return name == CurrentName(win); }))
                << "the tab shown as " << name << " shows " << CurrentName(win);
        }
    };
    // Ctrl+Shift and the keys, each in turn, as the keyboard gives them;
    // then the tabs are in order
    auto keys = [&](const std::vector<WORD>& vks, const std::vector<std::string>& order) {
        ASSERT_TRUE(ForegroundFrame(win));
        for (WORD vk : vks) {
            Type({VK_CONTROL, VK_SHIFT, vk});
        }
        EXPECT_TRUE(PumpWithShortcutsUntil([&] { return TabNames(win) == order; }));
    };
    auto palette = [&](const wchar_t* command) {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdCommandPalette, 0);
        ASSERT_TRUE(PumpUntil([] { return gCommandPaletteWnd && gCommandPaletteWnd->hwndEdit; }));
        SetWindowTextW(gCommandPaletteWnd->hwndEdit, command);
        ASSERT_EQ(1u, gCommandPaletteWnd->shown.len);
        SendMessageW(gCommandPaletteWnd->hwndEdit, WM_KEYDOWN, VK_RETURN, 0);
        EXPECT_TRUE(PumpUntil([] { return !gCommandPaletteWnd; }));
        PumpUntilQueuedUiTasksRan();
    };
    const char* a = "tessary-move-a.pdf";
    const char* b = "tessary-move-b.pdf";
    const char* c = "tessary-move-c.pdf";

    ClickStripTab(win, 1);
    ASSERT_STREQ(a, CurrentName(win));
    keys({VK_NEXT}, {"Home", b, a, c});
    EXPECT_STREQ(a, CurrentName(win));
    expectStripIsTheTabs({"Home", b, a, c});

    palette(L"move tab right");
    EXPECT_STREQ(a, CurrentName(win));
    expectStripIsTheTabs({"Home", b, c, a});

    keys({VK_PRIOR}, {"Home", b, a, c});
    expectStripIsTheTabs({"Home", b, a, c});
    palette(L"move tab left");
    expectStripIsTheTabs({"Home", a, b, c});
    // the first document tab never takes Home's place: left does nothing,
    // right then moves it once
    keys({VK_PRIOR, VK_NEXT}, {"Home", b, a, c});
    expectStripIsTheTabs({"Home", b, a, c});
    palette(L"move tab left");
    palette(L"move tab left");
    expectStripIsTheTabs({"Home", a, b, c});

    // dragged from the second place onto the right half of the last tab
    HWND strip = win->tabsCtrl->hwnd;
    Rect last = win->tabsCtrl->GetTab(3)->rect;
    LPARAM to = MAKELPARAM(last.x + last.dx * 3 / 4, last.y + last.dy / 2);
    SendMessageW(strip, WM_LBUTTONDOWN, MK_LBUTTON, StripTabLp(win, 1));
    SendMessageW(strip, WM_MOUSEMOVE, MK_LBUTTON, to);
    SendMessageW(strip, WM_LBUTTONUP, 0, to);
    EXPECT_STREQ(a, CurrentName(win));
    expectStripIsTheTabs({"Home", b, c, a});
}


TEST_F(ChromeTest, ClosingAllTabsStopsWhenTheWindowGoes) {
    gGlobalPrefs->NoHomeTab = true;
    MainWindow* first = Load(MakePdf("tessary-chrome-keep.pdf"));
    ASSERT_NE(nullptr, first);
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(win, Load(MakePdf("tessary-chrome-x.pdf"), win));
    ASSERT_EQ(win, Load(MakePdf("tessary-chrome-y.pdf"), win));
    ASSERT_EQ(win, Load(MakePdf("tessary-chrome-z.pdf"), win));
    ASSERT_EQ(3, win->TabCount());
    // the last close takes the window (and its list) away mid-loop
    CloseAllTabs(win);
    EXPECT_TRUE(PumpUntil([&] { return !IsMainWindowValid(win); }));
    EXPECT_TRUE(IsMainWindowValid(first));
    EXPECT_EQ(1, first->TabCount());
}

// Closing a frame takes its tab strip's window at once and the strip itself
// only once the messages of the moment have run (the close may come from
// inside the strip's own window procedure); the log says both.
TEST_F(ChromeTest, AClosedFrameDeletesItsTabStripAfterItsWindow) {
    MainWindow* keep = Load(MakePdf("tessary-chrome-stay.pdf"));
    ASSERT_NE(nullptr, keep);
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(win, Load(MakePdf("tessary-chrome-strip.pdf"), win));
    ASSERT_NE(nullptr, win->tabsCtrl);
    void* strip = win->tabsCtrl;
    HWND stripHwnd = win->tabsCtrl->hwnd;
    ASSERT_TRUE(IsWindow(stripHwnd));
    char buf[128];
    snprintf(buf, sizeof(buf), "~MainWindow: destroy tabsCtrl: 0x%p, HWND: 0x%p\n", strip, (void*)stripHwnd);
    std::string destroyLine = buf;
    snprintf(buf, sizeof(buf), "SafeDeleteTabsCtrl: 0x%p\n", strip);
    std::string deleteLine = buf;

    size_t logFrom = LogSize();
    PostMessageW(win->hwndFrame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !IsMainWindowValid(win); }));
    EXPECT_FALSE(IsWindow(stripHwnd));
    ASSERT_TRUE(PumpUntilQueuedUiTasksRan());
    std::string log = LogSince(logFrom);
    size_t destroyed = log.find(destroyLine);
    size_t deleted = log.find(deleteLine);
    ASSERT_NE(std::string::npos, destroyed) << log;
    ASSERT_NE(std::string::npos, deleted) << log;
    EXPECT_GT(destroyed, log.find("DeleteMainWindow: win:")) << "the record's end takes the strip";
    EXPECT_GT(deleted, destroyed);
    EXPECT_TRUE(IsMainWindowValid(keep));
}

TEST_F(ChromeTest, TabMovesToAnotherWindowOnlyWhenItLoadsThere) {
    std::string a = MakePdf("tessary-chrome-move-a.pdf", 3);
    std::string b = MakePdf("tessary-chrome-move-b.pdf");
    std::string gone = MakePdf("tessary-chrome-move-gone.pdf");
    MainWindow* src = Load(a);
    ASSERT_NE(nullptr, src);
    ASSERT_EQ(src, Load(b, src));
    ASSERT_EQ(src, Load(gone, src));
    MainWindow* dst = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, dst);

    WindowTab* tabA = src->GetTab(1);
    TabsSelect(src, 1);
    src->ctrl->GoToPage(3, false);
    ASSERT_TRUE(MigrateTabTo(src, tabA, dst));
    EXPECT_EQ(3, src->TabCount()) << "Home and two documents stay";
    WindowTab* moved = dst->CurrentTab();
    ASSERT_NE(nullptr, moved);
    ASSERT_NE(nullptr, moved->ctrl);
    EXPECT_TRUE(str::EndsWith(moved->filePath, "tessary-chrome-move-a.pdf"));
    EXPECT_EQ(3, moved->ctrl->CurrentPageNo()) << "the page the user was on goes along";
    ExpectStripMatches(src);
    ExpectStripMatches(dst);

    // the file went away meanwhile: the tab stays where it is
    WindowTab* tabGone = src->GetTab(2);
    ASSERT_TRUE(str::EndsWith(tabGone->filePath, "tessary-chrome-move-gone.pdf"));
    if (!DeleteFileA(gone.c_str())) {
        GTEST_SKIP() << "the open document's file cannot be deleted here";
    }
    int dstTabs = dst->TabCount();
    EXPECT_FALSE(MigrateTabTo(src, tabGone, dst));
    EXPECT_EQ(src, FindMainWindowByTab(tabGone));
    EXPECT_EQ(dstTabs, dst->TabCount());
    size_t windows = gWindows.len;
    EXPECT_FALSE(MigrateTabTo(src, tabGone, nullptr));
    EXPECT_EQ(src, FindMainWindowByTab(tabGone));
    EXPECT_EQ(windows, gWindows.len) << "a window made for the tab goes again";

    // the only document tab dropped on no window stays
    WindowTab* only = dst->CurrentTab();
    EXPECT_FALSE(MigrateTab(dst, only, Point(-30000, -30000)));
    EXPECT_EQ(dst, FindMainWindowByTab(only));
}

// --- notifications

namespace {

int gRemovedCalls = 0;
void CountRemoved(NotificationWnd*) {
    gRemovedCalls++;
}

NotificationWnd* ShowIn(HWND canvas, const char* group, const char* msg = "a notification") {
    NotificationCreateArgs args;
    args.hwndParent = canvas;
    args.groupId = group;
    args.msg = msg;
    return ShowNotification(args);
}

} // namespace

TEST_F(ChromeTest, NotificationsOfClosedFramesFreeTheirSlots) {
    MainWindow* keep = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, keep);
    int base = NotificationCount();
    // more notifications than the limit, over frames that close while they
    // show: slots a closed frame kept would run out
    constexpr int kFrames = 5;
    constexpr int kPerFrame = kMaxNotifications / kFrames + 10;
    for (int i = 0; i < kFrames; i++) {
        MainWindow* win = CreateAndShowMainWindow();
        ASSERT_NE(nullptr, win);
        for (int j = 0; j < kPerFrame; j++) {
            ASSERT_NE(nullptr, ShowIn(win->hwndCanvas, nullptr)) << i << "/" << j;
        }
        DestroyWindow(win->hwndFrame);
    }
    EXPECT_EQ(base, NotificationCount());

    // the limit holds over one canvas: the 129th is refused
    for (int i = NotificationCount(); i < kMaxNotifications; i++) {
        ASSERT_NE(nullptr, ShowIn(keep->hwndCanvas, nullptr)) << i;
    }
    EXPECT_EQ(nullptr, ShowIn(keep->hwndCanvas, nullptr));
    RemoveNotificationsForCanvas(keep->hwndCanvas);
    EXPECT_EQ(0, NotificationCount());
}

TEST_F(ChromeTest, WarningsBeforeTheFirstWindowWaitForIt) {
    ASSERT_EQ(0u, gWindows.len);
    ShowOrQueueStandingWarning("the file's own problem");
    ShowOrQueueWarning("first problem: %d", 1);
    ShowOrQueueWarning("second problem: %d", 2);
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    // shown in order as answers to an action: the last stays alone, until
    // closed, beside the one about the settings file itself
    EXPECT_EQ(2, NotificationCount());
    EXPECT_NE(nullptr, FindWindowExW(win->hwndCanvas, nullptr, nullptr, L"the file's own problem"));
    EXPECT_EQ(nullptr, FindWindowExW(win->hwndCanvas, nullptr, nullptr, L"first problem: 1"));
    NotificationWnd* wnd = GetNotificationForGroup(win->hwndCanvas, kNotifGroupResponseToAction);
    ASSERT_NE(nullptr, wnd);
    EXPECT_EQ(FindWindowExW(win->hwndCanvas, nullptr, nullptr, L"second problem: 2"), wnd->hwnd);
    EXPECT_TRUE(wnd->warning);
    EXPECT_EQ(0, wnd->timeoutMs) << "stays until closed";
}

TEST_F(ChromeTest, NotificationGroupsReplaceOnlyOverTheSameCanvas) {
    MainWindow* w1 = CreateAndShowMainWindow();
    MainWindow* w2 = CreateAndShowMainWindow();
    ASSERT_TRUE(w1 && w2);
    NotificationWnd* f1 = ShowIn(w1->hwndCanvas, kNotifGroupFindProgress);
    NotificationWnd* f2 = ShowIn(w2->hwndCanvas, kNotifGroupFindProgress);
    NotificationWnd* f3 = ShowIn(w1->hwndCanvas, kNotifGroupFindProgress);
    EXPECT_FALSE(NotificationExists(f1));
    EXPECT_TRUE(NotificationExists(f2));
    EXPECT_EQ(f3, GetNotificationForGroup(w1->hwndCanvas, kNotifGroupFindProgress));
    NotificationWnd* h1 = ShowIn(w1->hwndCanvas, kNotifGroupAdHoc);
    NotificationWnd* h2 = ShowIn(w1->hwndCanvas, kNotifGroupAdHoc);
    EXPECT_TRUE(NotificationExists(h1) && NotificationExists(h2));
    // stacked from the top in array order
    Rect r3 = WindowRectInParent(f3->hwnd);
    Rect rh1 = WindowRectInParent(h1->hwnd);
    EXPECT_LT(r3.y, rh1.y);
    RemoveNotification(f3);
    EXPECT_EQ(WindowRectInParent(h2->hwnd).y, r3.y) << "the last one moves into the freed place";
    EXPECT_TRUE(RemoveNotificationsForGroup(w1->hwndCanvas, kNotifGroupAdHoc));
    EXPECT_FALSE(RemoveNotificationsForGroup(w1->hwndCanvas, kNotifGroupAdHoc));
}

// With the page information shown, a reload of the file, now shorter,
// counts the new pages although the page stays.
TEST_F(ChromeTest, PageInfoCountsThePagesOfTheReloadedFile) {
    std::string path = MakePdf("tessary-chrome-pageinfo-reload.pdf", 20);
    MainWindow* win = Load(path);
    ASSERT_NE(nullptr, win);
    win->ctrl->GoToPage(7, false);
    ASSERT_TRUE(PumpUntil([&] { return win->currPageNo == 7; }));
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePageInfo, 0);
    NotificationWnd* info = GetNotificationForGroup(win->hwndCanvas, kNotifGroupPageInfoHelper);
    ASSERT_NE(nullptr, info);
    EXPECT_TRUE(str::StartsWith(HwndGetTextTemp(info->hwnd), "Page: 7 / 20 ")) << HwndGetTextTemp(info->hwnd);

    std::vector<PdfPageLines> pages;
    for (int i = 1; i <= 12; i++) {
        pages.push_back({"Shorter now", "WWWWWWWWWWWW"});
    }
    ASSERT_TRUE(WriteTextPdf(path.c_str(), pages));
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdReloadDocument, 0);
    EXPECT_TRUE(PumpUntil([&] { return win->ctrl && win->ctrl->PageCount() == 12; }));
    info = GetNotificationForGroup(win->hwndCanvas, kNotifGroupPageInfoHelper);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(7, win->currPageNo);
    EXPECT_TRUE(str::StartsWith(HwndGetTextTemp(info->hwnd), "Page: 7 / 12 ")) << HwndGetTextTemp(info->hwnd);
}

TEST_F(ChromeTest, NotificationRemovalCallbacksAndProgress) {
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    gRemovedCalls = 0;
    NotificationCreateArgs args;
    args.hwndParent = win->hwndCanvas;
    args.msg = "Printing page 1 of 10 with a long message";
    args.timeoutMs = 60000;
    args.onRemoved = MkFnCallback(CountRemoved);
    NotificationWnd* wnd = ShowNotification(args);
    ASSERT_NE(nullptr, wnd);

    // the time-out fires once: its timer stops at the first tick
    SendMessageW(wnd->hwnd, WM_TIMER, kNotifTimerTimeoutId, 0);
    EXPECT_FALSE(KillTimer(wnd->hwnd, kNotifTimerTimeoutId)) << "timer 1 still runs";
    uitask::DrainQueue();
    EXPECT_EQ(1, gRemovedCalls);

    // a click on the close button after which the owner removed it: the
    // callback no longer runs
    Rect rc = wnd->rClose;
    SendMessageW(wnd->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rc.x + 2, rc.y + 2));
    RemoveNotification(wnd);
    uitask::DrainQueue();
    EXPECT_EQ(1, gRemovedCalls);

    // progress stays within 0..100 and ends with the notification
    NotificationWnd* p = ShowIn(win->hwndCanvas, kNotifGroupFindProgress, "Searching 10 of 100 pages");
    ASSERT_NE(nullptr, p);
    int dyBefore = WindowRect(p->hwnd).dy;
    int dxBefore = WindowRect(p->hwnd).dx;
    EXPECT_TRUE(UpdateNotificationProgress(p, "Searching", 150));
    EXPECT_EQ(100, p->progressPerc);
    EXPECT_TRUE(UpdateNotificationProgress(p, "Searching", -20));
    EXPECT_EQ(0, p->progressPerc);
    EXPECT_GT(WindowRect(p->hwnd).dy, dyBefore) << "the bar adds to the height";
    EXPECT_EQ(dxBefore, WindowRect(p->hwnd).dx) << "a shorter message keeps the width";
    EXPECT_EQ(dxBefore - p->rClose.Right(), DpiScale(p->hwnd, 12)) << "the close button stays at the right";
    RemoveNotification(p);
    EXPECT_FALSE(UpdateNotificationProgress(p, "Searching", 50));
    EXPECT_EQ(50, CalcPerc(1, 2));
    EXPECT_EQ(100, CalcPerc(5, 2));
    EXPECT_EQ(100, CalcPerc(1, 0)) << "no total counts as 1";

    // no close button and no time-out would stay for good: it gets a button
    NotificationCreateArgs stuck;
    stuck.hwndParent = win->hwndCanvas;
    stuck.msg = "stuck";
    stuck.noClose = true;
    NotificationWnd* s = ShowNotification(stuck);
    ASSERT_NE(nullptr, s);
    EXPECT_FALSE(s->noClose);
    EXPECT_FALSE(s->rClose.IsEmpty());
}

// --- caption

TEST_F(ChromeTest, CaptionHitTestingAndKeyMenu) {
    MainWindow* win = Load(MakePdf("tessary-chrome-caption.pdf"));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(win->tabsInTitlebar);
    ShowWindow(win->hwndFrame, SW_RESTORE);
    MoveWindow(win->hwndFrame, 40, 40, 900, 600, TRUE);
    Rect cap = WindowRect(win->hwndCaption);
    Rect canvas = WindowRect(win->hwndCanvas);
    Rect frame = WindowRect(win->hwndFrame);
    ASSERT_FALSE(cap.IsEmpty());
    int toolbarDy = win->hwndReBar && IsWindowVisible(win->hwndReBar) ? ToolbarHeight(win) : 0;
    EXPECT_EQ(cap.Bottom() + toolbarDy, canvas.y) << "the canvas starts below the caption and the toolbar";
    EXPECT_LE(cap.y - frame.y, GetSystemMetrics(SM_CYFRAME) + 2) << "no system caption above ours";

    Rect strip = WindowRect(win->tabsCtrl->hwnd);
    Rect allTabs = GetAllTabsButtonRect(win);
    struct Case {
        const char* what;
        Point pt;
        int ht;
    } cases[] = {
        {"caption left of the window buttons, above the tabs", Point(cap.x + cap.dx / 2, cap.y + 2), HTCAPTION},
        {"strip right of the tabs", Point(strip.Right() - 3, strip.y + strip.dy / 2), HTCAPTION},
        {"canvas", Point(canvas.x + 50, canvas.y + 50), HTNOWHERE},
        {"outside the frame", Point(frame.x - 20, frame.y + 50), HTNOWHERE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ht, CaptionHitTest(win, c.pt)) << c.what;
    }
    // through the frame procedure, the caption area drags the window and
    // the borders still size it
    LRESULT ht = SendMessageW(win->hwndFrame, WM_NCHITTEST, 0, MAKELPARAM(cap.x + cap.dx / 2, cap.y + 2));
    EXPECT_EQ(HTCAPTION, ht);
    ht = SendMessageW(win->hwndFrame, WM_NCHITTEST, 0, MAKELPARAM(frame.x + 1, frame.y + frame.dy / 2));
    EXPECT_EQ(HTLEFT, ht);
    EXPECT_FALSE(allTabs.IsEmpty());

    // Alt+F arrives with system bits in the low four bits of the command
    win->caption->pendingMenuKey = 0;
    SendMessageW(win->hwndFrame, WM_SYSCOMMAND, SC_KEYMENU | 0x3, 'f');
    EXPECT_EQ((WPARAM)'f', win->caption->pendingMenuKey);
    win->caption->pendingMenuKey = 0;
    MSG msg;
    while (PeekMessageW(&msg, win->hwndCaption, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
    }

    // the colorization colour over white, halved alpha when inactive
    EXPECT_EQ(RGB(255, 191, 191), ColorizationOverWhite(0x80FF0000, false));
    EXPECT_EQ(RGB(255, 127, 127), ColorizationOverWhite(0x80FF0000, true));
}

namespace {

// The menus open while a menu loop runs, read by a thread timer inside the
// loop, which closes them once the one wanted showed (or after a while:
// never a hang).
struct OpenMenus {
    std::vector<HMENU> seen;
    HMENU want = nullptr;
    int ticks = 0;
    bool done = false;
};
OpenMenus gOpenMenus;

void CALLBACK ReadOpenMenus(HWND, UINT, UINT_PTR, DWORD) {
    std::vector<HMENU>& seen = gOpenMenus.seen;
    for (HWND hwnd : ShownMenuWindows()) {
        auto menu = (HMENU)SendMessageW(hwnd, MN_GETHMENU, 0, 0);
        if (menu && std::find(seen.begin(), seen.end(), menu) == seen.end()) {
            seen.push_back(menu);
        }
    }
    if (std::find(seen.begin(), seen.end(), gOpenMenus.want) != seen.end() || ++gOpenMenus.ticks > 100) {
        gOpenMenus.done = true;
        EndMenu();
    }
}

} // namespace

// Alt and a letter of the menu bar, on a frame whose tabs are in the
// caption (the bar hidden), open the Window menu and in it the submenu of
// that letter: File for Alt+F, View for Alt+V.
TEST_F(ChromeTest, AltAndAMenuLetterOpenThatSubmenuOfTheWindowMenu) {
    MainWindow* win = LoadCaptionFrameInFront("tessary-chrome-altkey.pdf");
    ASSERT_NE(nullptr, win);
    struct Case {
        WORD key;
        int barPos; // the submenu's place in the menu bar
    } cases[] = {{'F', 0}, {'V', 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, (char)c.key));
        gOpenMenus = OpenMenus();
        gOpenMenus.want = GetSubMenu(win->menu, c.barPos);
        ASSERT_NE(nullptr, gOpenMenus.want);
        UINT_PTR timer = SetTimer(nullptr, 0, 30, ReadOpenMenus);
        Type({VK_MENU, c.key});
        EXPECT_TRUE(PumpWithShortcutsUntil([] { return gOpenMenus.done; }));
        KillTimer(nullptr, timer);
        std::vector<HMENU>& seen = gOpenMenus.seen;
        ASSERT_FALSE(seen.empty()) << "no menu opened";
        EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), gOpenMenus.want))
            << "the submenu did not open; menus open: " << seen.size();
        // the menu closed and the caption's button took it back
        EXPECT_TRUE(PumpUntil([&] { return !IsCaptionMenuOpen(win); }));
    }
}

// Alt+Space opens the frame's system menu (Restore, Move, Size, Minimize,
// Maximize, Close), also where the caption's Window menu takes the other
// Alt keys.
TEST_F(ChromeTest, AltSpaceOpensTheSystemMenu) {
    for (bool useTabs : {true, false}) {
        SCOPED_TRACE(useTabs ? "tabs in the caption" : "no tabs");
        gGlobalPrefs->UseTabs = useTabs;
        MainWindow* win = Load(MakePdf(useTabs ? "tessary-chrome-altspace.pdf" : "tessary-chrome-altspace-bare.pdf"));
        ASSERT_NE(nullptr, win);
        ASSERT_EQ(useTabs, win->tabsInTitlebar);
        ASSERT_TRUE(ForegroundFrame(win));
        gOpenMenus = OpenMenus();
        gOpenMenus.want = GetSystemMenu(win->hwndFrame, FALSE);
        ASSERT_NE(nullptr, gOpenMenus.want);
        UINT_PTR timer = SetTimer(nullptr, 0, 30, ReadOpenMenus);
        Type({VK_MENU, VK_SPACE});
        EXPECT_TRUE(PumpWithShortcutsUntil([] { return gOpenMenus.done; }));
        KillTimer(nullptr, timer);
        std::vector<HMENU>& seen = gOpenMenus.seen;
        EXPECT_EQ(std::vector<HMENU>{gOpenMenus.want}, seen) << "menus open: " << seen.size();
        for (HMENU menu : seen) {
            for (UINT sc : {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE}) {
                EXPECT_NE((UINT)-1, GetMenuState(menu, sc, MF_BYCOMMAND)) << std::hex << sc;
            }
        }
        EXPECT_FALSE(IsCaptionMenuOpen(win));
        DestroyWindow(win->hwndFrame);
    }
}

namespace {

// The Window menu and its File submenu as the screen shows them, captured
// by a thread timer inside the menu loop once both have shown for a while
// (then closed; closed anyway after a while: never a hang).
struct ShownWindowMenus {
    HMENU file = nullptr;
    Capture popup;
    Capture sub;
    int bothTicks = 0;
    int ticks = 0;
    bool done = false;
};
ShownWindowMenus gShownWindowMenus;

void CALLBACK CaptureShownWindowMenus(HWND, UINT, UINT_PTR, DWORD) {
    HWND popup = nullptr;
    HWND sub = nullptr;
    ShownWindowMenus& s = gShownWindowMenus;
    for (HWND hwnd : ShownMenuWindows()) {
        bool isFile = (HMENU)SendMessageW(hwnd, MN_GETHMENU, 0, 0) == s.file;
        (isFile ? sub : popup) = hwnd;
    }
    if (popup && sub && ++s.bothTicks > 3) {
        s.popup = CaptureClientOnScreen(popup);
        s.sub = CaptureClientOnScreen(sub);
        s.done = true;
    }
    if (s.done || ++s.ticks > 200) {
        s.done = true;
        EndMenu();
    }
}

double ShareOfColor(const Capture& c, COLORREF col) {
    unsigned rgb = (GetRValue(col) << 16) | (GetGValue(col) << 8) | GetBValue(col);
    return c.px.empty() ? 0 : CountPixels(c, [&](unsigned px) { return px == rgb; }) / (double)c.px.size();
}

} // namespace

// In every theme that paints its own menus, the Window menu (Alt+F, on a
// frame whose tabs are in the caption) is painted in the theme's colours
// as its File submenu is: both captured from the screen.
TEST_F(ChromeTest, TheWindowMenuTakesTheThemeAsItsSubmenusDo) {
    MainWindow* win = LoadCaptionFrameInFront("tessary-chrome-windowmenu-theme.pdf");
    ASSERT_NE(nullptr, win);
    int prevTheme = CurrentThemeIndex();
    int checked = 0;
    for (int theme = 1; theme < ThemeCount(); theme++) {
        SetTheme(theme);
        if (!ThemeNeedsOwnerDraw()) {
            continue;
        }
        SCOPED_TRACE(ThemeName(theme));
        checked++;
        gShownWindowMenus = ShownWindowMenus();
        gShownWindowMenus.file = GetSubMenu(win->menu, 0);
        UINT_PTR timer = SetTimer(nullptr, 0, 30, CaptureShownWindowMenus);
        Type({VK_MENU, 'F'});
        EXPECT_TRUE(PumpWithShortcutsUntil([] { return gShownWindowMenus.done; }));
        KillTimer(nullptr, timer);
        EXPECT_TRUE(PumpUntil([&] { return !IsCaptionMenuOpen(win); }));
        std::string name = std::string("tessary-chrome-windowmenu-") + std::to_string(theme);
        SaveCaptureBmp(gShownWindowMenus.popup, (name + ".bmp").c_str());
        SaveCaptureBmp(gShownWindowMenus.sub, (name + "-file.bmp").c_str());
        COLORREF bg = ThemeWindowBackgroundColor();
        EXPECT_GT(ShareOfColor(gShownWindowMenus.sub, bg), 0.5) << "see " << name << "-file.bmp";
        EXPECT_GT(ShareOfColor(gShownWindowMenus.popup, bg), 0.5) << "see " << name << ".bmp";
    }
    SetTheme(prevTheme);
    EXPECT_GE(checked, 10);
}

namespace {

// the default item of the menu that shows while a menu loop runs, read by
// a thread timer inside the loop, which then closes the menu
UINT gShownMenuDefault = (UINT)-2;
int gShownMenuTicks = 0;

void CALLBACK ReadShownMenuDefault(HWND, UINT, UINT_PTR, DWORD) {
    std::vector<HWND> shown = ShownMenuWindows();
    HWND popup = shown.empty() ? nullptr : shown[0];
    if (popup) {
        auto menu = (HMENU)SendMessageW(popup, MN_GETHMENU, 0, 0);
        gShownMenuDefault = GetMenuDefaultItem(menu, FALSE, 0);
    }
    if (popup || ++gShownMenuTicks > 100) {
        EndMenu();
    }
}

// the default item of the menu open() shows (-1: none; -2: no menu)
UINT ShownMenuDefault(const std::function<void()>& open) {
    gShownMenuDefault = (UINT)-2;
    gShownMenuTicks = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 30, ReadShownMenuDefault);
    open();
    PumpUntil([] { return gShownMenuDefault != (UINT)-2 || gShownMenuTicks > 100; });
    KillTimer(nullptr, timer);
    return gShownMenuDefault;
}

} // namespace

// The caption's window buttons: the close button turns red under the
// pointer, maximize and restore change the window and the caption's system
// menu (a right click on the caption) defaults to the one that applies;
// the icon's menu defaults to Close, and a double click on the icon closes
// the window.
TEST_F(ChromeTest, TheCaptionsWindowButtonsAndSystemMenus) {
    MainWindow* win = Load(MakePdf("tessary-chrome-buttons.pdf"));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(win->tabsInTitlebar);
    ShowWindow(win->hwndFrame, SW_RESTORE);
    MoveWindow(win->hwndFrame, 40, 40, 900, 600, TRUE);
    CaptionInfo* ci = win->caption;
    HWND close = ci->btn[kCbClose - kCbMinimize].hwnd;
    HWND maximize = ci->btn[kCbMaximize - kCbMinimize].hwnd;
    HWND restore = ci->btn[kCbRestore - kCbMinimize].hwnd;
    HWND icon = ci->btn[kCbSystemIcon - kCbMinimize].hwnd;

    Rect cr = ClientRect(close);
    PostMessageW(close, WM_MOUSEMOVE, 0, MAKELPARAM(cr.dx / 2, cr.dy / 2));
    Capture face;
    EXPECT_TRUE(PumpUntil([&] {
        RedrawWindow(close, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        Rect r = WindowRect(close);
        face = CaptureScreenRect(RECT{r.x, r.y, r.x + r.dx, r.y + r.dy});
        return !face.px.empty() && face.At(2, face.dy / 2) == 0xE81123;
    })) << std::hex << (face.px.empty() ? 0 : face.At(2, face.dy / 2));
    SendMessageW(close, WM_MOUSELEAVE, 0, 0);

    Rect cap = WindowRect(win->hwndCaption);
    LPARAM onCaption = MAKELPARAM(cap.x + cap.dx / 2, cap.y + 3);
    auto captionMenu = [&] { SendMessageW(win->hwndFrame, WM_NCRBUTTONUP, HTCAPTION, onCaption); };
    EXPECT_EQ((UINT)SC_MAXIMIZE, ShownMenuDefault(captionMenu));
    SendMessageW(maximize, BM_CLICK, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return IsZoomed(win->hwndFrame) && IsWindowVisible(restore); }));
    EXPECT_FALSE(IsWindowVisible(maximize));
    cap = WindowRect(win->hwndCaption);
    onCaption = MAKELPARAM(cap.x + cap.dx / 2, cap.y + 3);
    EXPECT_EQ((UINT)SC_RESTORE, ShownMenuDefault(captionMenu));
    SendMessageW(restore, BM_CLICK, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsZoomed(win->hwndFrame) && IsWindowVisible(maximize); }));

    Rect ir = ClientRect(icon);
    LPARAM mid = MAKELPARAM(ir.dx / 2, ir.dy / 2);
    EXPECT_EQ((UINT)SC_CLOSE, ShownMenuDefault([&] { PostMessageW(icon, WM_LBUTTONUP, 0, mid); }));
    HWND frame = win->hwndFrame;
    PostMessageW(icon, WM_LBUTTONDBLCLK, MK_LBUTTON, mid);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(frame); }));
}

namespace {
// the commands posted to a frame, as its message loop takes them
std::vector<int>* gPostedCommands = nullptr;
HWND gPostedTo = nullptr;
LRESULT CALLBACK RecordPostedCommands(int code, WPARAM wp, LPARAM lp) {
    auto* m = (MSG*)lp;
    if (code == HC_ACTION && wp == PM_REMOVE && gPostedCommands && m->hwnd == gPostedTo && m->message == WM_COMMAND) {
        gPostedCommands->push_back(LOWORD(m->wParam));
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}
} // namespace

// The caption's all-tabs button asks the frame for its Show All Tabs
// command, which opens the popup under the button.
TEST_F(ChromeTest, TheAllTabsButtonRunsTheFramesShowAllTabsCommand) {
    MainWindow* win = Load(MakePdf("tessary-chrome-alltabs-btn.pdf"));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(win->tabsInTitlebar);
    std::vector<int> posted;
    gPostedCommands = &posted;
    gPostedTo = win->hwndFrame;
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, RecordPostedCommands, nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    PostMessageW(win->caption->btn[kCbAllTabs - kCbMinimize].hwnd, BM_CLICK, 0, 0);
    bool shown = PumpUntil([&] { return GetAllTabsPopup() && IsWindowVisible(GetAllTabsPopup()); });
    UnhookWindowsHookEx(hook);
    gPostedCommands = nullptr;
    EXPECT_TRUE(shown);
    EXPECT_EQ(std::vector<int>{CmdShowAllTabs}, posted);
    if (GetAllTabsPopup()) {
        EXPECT_EQ(GetAllTabsButtonRect(win).x, WindowRect(GetAllTabsPopup()).x);
    }
    CloseAllTabsPopup();
    PumpUntil([] { return GetAllTabsPopup() == nullptr; });
}

// Activation repaints the caption and its buttons at once: when the
// activation message returns, the buttons show the frame's new state.
TEST_F(ChromeTest, ActivationRepaintsTheCaptionAtOnce) {
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(win->tabsInTitlebar);
    HWND button = win->caption->btn[kCbClose - kCbMinimize].hwnd;
    auto paintAll = [&] { RedrawWindow(win->hwndFrame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); };
    for (BOOL active : {FALSE, TRUE}) {
        paintAll();
        ASSERT_FALSE(GetUpdateRect(win->hwndCaption, nullptr, FALSE));
        SendMessageW(win->hwndFrame, WM_NCACTIVATE, active, 0);
        EXPECT_FALSE(GetUpdateRect(win->hwndCaption, nullptr, FALSE)) << "active " << active;
        EXPECT_FALSE(GetUpdateRect(button, nullptr, FALSE)) << "active " << active;
    }
}

namespace {

MainWindow* gMenuWin = nullptr;
int gRebuilds = 0;
bool gRebuiltWhileOpen = false;
bool gTimerRan = false;

void CountRebuild(MainWindow* win) {
    gRebuilds++;
    gRebuiltWhileOpen = IsCaptionMenuOpen(win);
}

void CALLBACK AskRebuildInMenu(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    gTimerRan = true;
    RebuildMenuBarWhenSafe(gMenuWin, CountRebuild);
    EndMenu();
}

} // namespace

TEST_F(ChromeTest, MenuBarRebuildWaitsForTheWindowMenu) {
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(win->tabsInTitlebar);
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, 1, L"&Open");
    AppendMenuW(bar, MF_POPUP | MF_STRING, (UINT_PTR)file, L"&File");
    HMENU prevMenu = win->menu;
    win->menu = bar;
    gMenuWin = win;
    gRebuilds = 0;
    gTimerRan = false;
    SetTimer(nullptr, 0, 50, AskRebuildInMenu);
    SendMessageW(win->hwndCaption, WM_COMMAND, kCbMenu, 0);
    win->menu = prevMenu;
    if (!gTimerRan) {
        DestroyMenu(bar);
        GTEST_SKIP() << "the menu did not open here (no menu loop ran)";
    }
    EXPECT_EQ(1, gRebuilds);
    EXPECT_FALSE(gRebuiltWhileOpen);
    EXPECT_EQ(1, GetMenuItemCount(bar)) << "the bar's submenus survive the Window menu";
    EXPECT_TRUE(IsMenu(file));
    DestroyMenu(bar);
}

// The frame carries the program's own icon (the shell, the taskbar and the
// caption show it): the caption's system-icon button draws it, with the
// icon's orange tile among its pixels.
TEST_F(ChromeTest, TheCaptionShowsTheProgramsIcon) {
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(win->tabsInTitlebar);
    HICON own = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    ASSERT_NE(nullptr, own) << "no icon resource";
    ASSERT_NE(0, GetClassLongPtrW(win->hwndFrame, GCLP_HICON));
    HWND button = win->caption->btn[kCbSystemIcon - kCbMinimize].hwnd;
    ASSERT_TRUE(IsWindowVisible(button));
    auto orange = [](unsigned px) {
        int r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
        return r > 200 && g > 100 && g < 170 && b < 90;
    };
    Capture shot;
    bool found = PumpUntil([&] {
        RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        shot = CaptureWindow(button);
        for (unsigned px : shot.px) {
            if (orange(px)) {
                return true;
            }
        }
        return false;
    });
    SaveCaptureBmp(shot, "tessary-caption-icon.bmp");
    EXPECT_TRUE(found) << "the caption's icon shows none of the icon's colours";
}

// the caption's background shows the theme colour; the captures are kept
// to be looked at
TEST_F(ChromeTest, CaptionWithTabsInLightAndDarkThemes) {
    MainWindow* win = Load(MakePdf("tessary-chrome-shot-a.pdf"));
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(win, Load(MakePdf("tessary-chrome-shot-b.pdf")));
    int prevTheme = CurrentThemeIndex();
    struct Shot {
        int theme;
        const char* file;
    } shots[] = {{0, "tessary-chrome-light.bmp"}, {6, "tessary-chrome-dark.bmp"}};
    for (const Shot& s : shots) {
        SetTheme(s.theme);
        COLORREF bg = ThemeControlBackgroundColor();
        unsigned want = (GetRValue(bg) << 16) | (GetGValue(bg) << 8) | GetBValue(bg);
        Rect cap = WindowRect(win->hwndCaption);
        RECT r = {cap.x, cap.y, cap.Right(), cap.Bottom() + 40};
        Capture c;
        bool ok = PumpUntil([&] {
            UpdateWindow(win->hwndFrame);
            c = CaptureScreenRect(r);
            // under the close button: the caption itself (the tab strip
            // paints its own shades)
            return c.dx > 0 && c.At(c.dx - 3, cap.dy - 3) == want;
        });
        SaveCaptureBmp(c, s.file);
        EXPECT_TRUE(ok) << "see " << s.file;
    }
    SetTheme(prevTheme);
}

// --- all-tabs popup

TEST_F(ChromeTest, AllTabsPopupListsSelectsAndClosesTabs) {
    MainWindow* win = Load(MakePdf("tessary-chrome-pop-a.pdf"));
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(win, Load(MakePdf("tessary-chrome-pop-b.pdf")));
    ASSERT_EQ(3, win->TabCount());
    ShowAllTabsPopup(win);
    HWND pop = GetAllTabsPopup();
    ASSERT_NE(nullptr, pop);
    int rowDy = DpiScale(win->hwndFrame, kAllTabsRowDy);
    int pad = DpiScale(win->hwndFrame, kAllTabsPadding);
    EXPECT_EQ(3 * rowDy + 2 * pad, ClientRect(pop).dy);
    Rect btn = GetAllTabsButtonRect(win);
    EXPECT_EQ(btn.x, WindowRect(pop).x);

    // the start page's row reads "Home", as that text reads drawn alone in
    // the system's message font
    SendMessageW(pop, WM_MOUSELEAVE, 0, 0);
    Rect title(pad + DpiScale(pop, 14), pad, ClientRect(pop).dx - 2 * pad - DpiScale(pop, 14 + kAllTabsCloseArea + 8),
               rowDy);
    NONCLIENTMETRICSW ncm = {sizeof(ncm)};
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0);
    HFONT messageFont = CreateFontIndirectW(&ncm.lfMessageFont);
    Ink home = InkOf(DrawTextPlain(messageFont, ToWStrTemp(GetTranslation("Home")), title.dx, title.dy,
                                   DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS),
                     0xffffff);
    DeleteObject(messageFont);
    ASSERT_GT(home.Count(), 20);
    Ink row0;
    EXPECT_TRUE(PumpUntil([&] {
        RedrawWindow(pop, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        Capture c = CropCapture(CaptureClientDrawing(pop), title.x, title.y, title.dx, title.dy);
        row0 = InkOf(c, c.At(1, 1));
        return row0.dx == home.dx && row0.dy == home.dy && InkDifference(row0, home, false) * 4 < home.Count();
    })) << "the start page's row reads otherwise: " << row0.dx << "x" << row0.dy << " ink, \"Home\" is " << home.dx
        << "x" << home.dy;

    int dx = ClientRect(pop).dx;
    EXPECT_EQ(0, AllTabsRowAt(pop, pad + 1, pad + 1));
    EXPECT_EQ(2, AllTabsRowAt(pop, dx / 2, pad + 2 * rowDy + 1));
    EXPECT_EQ(-1, AllTabsRowAt(pop, 2, pad + 1)) << "the padding is no row";
    EXPECT_EQ(-1, AllTabsRowAt(pop, dx / 2, pad + 3 * rowDy + 1));
    EXPECT_TRUE(AllTabsIsOverClose(pop, dx - pad - 3, pad + rowDy + 5));
    EXPECT_FALSE(AllTabsIsOverClose(pop, dx / 2, pad + rowDy + 5));

    // the cross of row 1 closes that tab; the popup stays and shrinks
    SendMessageW(pop, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(dx - pad - 5, pad + rowDy + rowDy / 2));
    ASSERT_EQ(pop, GetAllTabsPopup());
    EXPECT_EQ(2, win->TabCount());
    EXPECT_EQ(2 * rowDy + 2 * pad, ClientRect(pop).dy);

    // Up with no highlight starts at the last row; Enter selects it
    SendMessageW(pop, WM_MOUSELEAVE, 0, 0);
    SendMessageW(pop, WM_KEYDOWN, VK_UP, 0);
    DWORD closedAt = GetTickCount();
    SendMessageW(pop, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(nullptr, GetAllTabsPopup());
    EXPECT_EQ(1, win->selectedTabIdx);

    // reopening right after a close is refused; later it works (a busy
    // machine may take longer than the delay to get here: then the refusal
    // cannot be seen)
    ShowAllTabsPopup(win);
    if (GetTickCount() - closedAt < kAllTabsReopenDelayMs) {
        EXPECT_EQ(nullptr, GetAllTabsPopup());
    } else {
        CloseAllTabsPopup();
    }
    Sleep(kAllTabsReopenDelayMs + 10);
    ShowAllTabsPopup(win);
    pop = GetAllTabsPopup();
    ASSERT_NE(nullptr, pop);

    // closing the last tab of a second window takes the window: the popup
    // goes with it and nothing of it is touched afterwards
    gGlobalPrefs->NoHomeTab = true;
    MainWindow* other = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, other);
    ASSERT_EQ(other, Load(MakePdf("tessary-chrome-pop-c.pdf"), other));
    CloseAllTabsPopup();
    Sleep(kAllTabsReopenDelayMs + 10);
    ShowAllTabsPopup(other);
    HWND pop2 = GetAllTabsPopup();
    ASSERT_NE(nullptr, pop2);
    SendMessageW(pop2, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(dx - pad - 5, pad + rowDy / 2));
    EXPECT_TRUE(PumpUntil([&] { return !IsMainWindowValid(other); }));
    EXPECT_EQ(nullptr, GetAllTabsPopup());
    EXPECT_FALSE(IsWindow(pop2));
    Sleep(kAllTabsReopenDelayMs + 10);
    ShowAllTabsPopup(win);
    pop = GetAllTabsPopup();
    ASSERT_NE(nullptr, pop);

    // losing the mouse capture (a dialog, a menu) closes it
    SetCapture(win->hwndFrame);
    EXPECT_TRUE(PumpUntil([&] { return GetAllTabsPopup() == nullptr; }));
    ReleaseCapture();
}

TEST_F(ChromeTest, AllTabsPopupScrollsAndKeepsOpenOnItsScrollBar) {
    MainWindow* win = nullptr;
    for (int i = 0; i < 20; i++) {
        std::string name = "tessary-chrome-many-" + std::to_string(i) + ".pdf";
        win = Load(MakePdf(name.c_str()));
        ASSERT_NE(nullptr, win);
    }
    Sleep(kAllTabsReopenDelayMs + 10);
    ShowAllTabsPopup(win);
    HWND pop = GetAllTabsPopup();
    ASSERT_NE(nullptr, pop);
    EXPECT_EQ(DpiScale(win->hwndFrame, kAllTabsMaxDy), ClientRect(pop).dy);
    EXPECT_TRUE(GetWindowLongW(pop, GWL_STYLE) & WS_VSCROLL);
    SCROLLINFO si = {sizeof(si), SIF_ALL};
    ASSERT_TRUE(GetScrollInfo(pop, SB_VERT, &si));
    EXPECT_EQ(0, si.nPos) << "the list opens at its top, also with the current tab last";

    // a press on the popup's own scroll bar (outside its client area while
    // it holds the capture) keeps it open
    Rect wr = WindowRect(pop);
    Rect cr = ClientRect(pop);
    POINT onBar = {wr.Right() - GetSystemMetrics(SM_CXVSCROLL) / 2 - 1, wr.y + wr.dy / 2};
    ScreenToClient(pop, &onBar);
    ASSERT_GE(onBar.x, cr.dx);
    PostMessageW(pop, WM_LBUTTONUP, 0, MAKELPARAM(onBar.x, onBar.y));
    SendMessageW(pop, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(onBar.x, onBar.y));
    EXPECT_EQ(pop, GetAllTabsPopup());

    SendMessageW(pop, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(0, AllTabsRowAt(pop, cr.dx / 2, DpiScale(pop, kAllTabsPadding) + 1));
    SendMessageW(pop, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)-WHEEL_DELTA), 0);
    si.fMask = SIF_POS;
    GetScrollInfo(pop, SB_VERT, &si);
    EXPECT_EQ(DpiScale(pop, 60), si.nPos);

    // a press outside closes it
    POINT outside = {wr.x - 30, wr.y - 30};
    ScreenToClient(pop, &outside);
    SendMessageW(pop, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((short)outside.x, (short)outside.y));
    EXPECT_EQ(nullptr, GetAllTabsPopup());
}

namespace {

// a right click on a tab of the strip, as the mouse makes it
void RightClickTab(MainWindow* win, int idx) {
    Rect r = win->tabsCtrl->GetTab(idx)->rect;
    LPARAM lp = MAKELPARAM(r.x + r.dx / 2, r.y + r.dy / 2);
    SendMessageW(win->tabsCtrl->hwnd, WM_RBUTTONDOWN, MK_RBUTTON, lp);
    SendMessageW(win->tabsCtrl->hwnd, WM_RBUTTONUP, 0, lp);
}

bool PropertiesListFile(const char* name) {
    for (PropertiesLayout* layout : gPropertiesWindows) {
        for (int i = 0; i < layout->LineCount(); i++) {
            if (str::FindI(layout->Value(i), name)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// The tab menu acts on the tab that was clicked, not the current one; it is
// built from the menu definitions, so the policies trim it, and it is themed
// as every other menu.
TEST_F(ChromeTest, TheTabMenuActsOnTheClickedTabAndFollowsThePolicies) {
    GrantAllPermissions grant;
    gGlobalPrefs->NoHomeTab = true;
    std::string a = MakePdf("tessary-chrome-menu-a.pdf");
    MainWindow* win = Load(a);
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(win, Load(MakePdf("tessary-chrome-menu-b.pdf"), win));
    ASSERT_EQ(2, win->TabCount());
    ASSERT_EQ(1, win->selectedTabIdx);
    ContextMenuCatcher catcher;
    RecordingLauncher launcher;

    catcher.menu.choose = CmdShowInFolder;
    RightClickTab(win, 0);
    ASSERT_EQ(1, catcher.menu.count);
    EXPECT_EQ(std::vector<std::string>{"folder " + a}, launcher.calls);

    catcher.menu.choose = CmdProperties;
    RightClickTab(win, 0);
    EXPECT_TRUE(PumpUntil([] { return PropertiesListFile("tessary-chrome-menu-a.pdf"); }))
        << "no properties of the clicked tab's document";
    EXPECT_EQ(1, win->selectedTabIdx);
    ClosePropertiesWindow(win->hwndFrame);

    // without disk access the items that reach the disk are gone
    catcher.menu.choose = 0;
    {
        struct Restore {
            int old = gPolicyRestrictions;
            ~Restore() {
                gPolicyRestrictions = old;
            }
        } restore;
        gPolicyRestrictions = Perm::All & ~Perm::DiskAccess;
        RightClickTab(win, 0);
    }
    EXPECT_EQ(nullptr, catcher.menu.Find(CmdShowInFolder));
    EXPECT_NE(nullptr, catcher.menu.Find(CmdProperties));

    // a theme that draws menus draws this one too
    gMenusOwnerDrawn = true;
    RightClickTab(win, 1);
    gMenusOwnerDrawn = false;
    ASSERT_FALSE(catcher.menu.items.empty());
    for (const TrackedMenuItem& it : catcher.menu.items) {
        EXPECT_TRUE(it.ownerDrawn) << it.id;
    }
}

namespace {

// the mouse as the user moves it: to a screen point, with a button change
void MouseAt(POINT screen, DWORD buttonFlags) {
    SetCursorPos(screen.x, screen.y);
    INPUT in = {INPUT_MOUSE};
    in.mi.dwFlags = buttonFlags ? buttonFlags : MOUSEEVENTF_MOVE;
    SendInput(1, &in, sizeof(in));
}

// a point of tab i of the strip (its middle, or its close box), on the screen
POINT TabPoint(MainWindow* win, int i, bool onClose) {
    TabInfo* tab = win->tabsCtrl->GetTab(i);
    Rect r = onClose ? tab->rectClose : tab->rect;
    POINT pt = {r.x + r.dx / 2, r.y + r.dy / 2};
    ClientToScreen(win->tabsCtrl->hwnd, &pt);
    return pt;
}

} // namespace

// The tab strip as the mouse uses it: a click selects a tab, a drag onto
// another tab's right half moves it there, a middle click closes a tab,
// and a click on a close box closes only when the button comes up on it.
TEST_F(ChromeTest, TabsFollowTheMouse) {
    MainWindow* win = Load(MakePdf("tessary-chrome-mouse-a.pdf"));
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(win, Load(MakePdf("tessary-chrome-mouse-b.pdf")));
    ASSERT_EQ(win, Load(MakePdf("tessary-chrome-mouse-c.pdf")));
    ShowWindow(win->hwndFrame, SW_RESTORE);
    // wide enough for three tabs of the largest width: closing one then
    // leaves the others where they were
    MoveWindow(win->hwndFrame, 0, 0, 1250, 600, TRUE);
    SetForegroundWindow(win->hwndFrame);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(win->tabsCtrl->hwnd); }));
    ASSERT_EQ(4, win->TabCount());
    ASSERT_GE(ClientRect(win->tabsCtrl->hwnd).dx, 3 * win->tabsCtrl->tabDefaultDx + 5);
    auto names = [&] {
        std::string s;
        for (int i = 0; i < win->TabCount(); i++) {
            s += std::string(win->tabsCtrl->GetTab(i)->text) + ";";
        }
        return s;
    };

    // a click selects
    MouseAt(TabPoint(win, 1, false), 0);
    MouseAt(TabPoint(win, 1, false), MOUSEEVENTF_LEFTDOWN);
    MouseAt(TabPoint(win, 1, false), MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(PumpUntil([&] { return str::Eq(CurrentName(win), "tessary-chrome-mouse-a.pdf"); }))
        << CurrentName(win);

    // dragged onto the right half of the last tab: it goes to the end
    POINT lastRight = TabPoint(win, 3, false);
    lastRight.x += win->tabsCtrl->GetTab(3)->rect.dx / 4;
    // pressed away from the click before, or the press is a double click
    POINT grab = TabPoint(win, 1, false);
    grab.x -= win->tabsCtrl->GetTab(1)->rect.dx / 4;
    MouseAt(grab, 0);
    MouseAt(grab, MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(PumpUntil([&] { return GetCapture() == win->tabsCtrl->hwnd; }));
    MouseAt(lastRight, 0);
    EXPECT_TRUE(PumpUntil([&] { return win->tabsCtrl->isDragging; }));
    MouseAt(lastRight, MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(PumpUntil([&] {
        return names() == "Home;tessary-chrome-mouse-b.pdf;tessary-chrome-mouse-c.pdf;tessary-chrome-mouse-a.pdf;";
    })) << names();
    ExpectStripMatches(win);

    // a middle click closes at once
    MouseAt(TabPoint(win, 2, false), 0);
    MouseAt(TabPoint(win, 2, false), MOUSEEVENTF_MIDDLEDOWN);
    MouseAt(TabPoint(win, 2, false), MOUSEEVENTF_MIDDLEUP);
    EXPECT_TRUE(PumpUntil([&] { return win->TabCount() == 3; }));
    EXPECT_EQ("Home;tessary-chrome-mouse-b.pdf;tessary-chrome-mouse-a.pdf;", names());

    // pressed on a close box and let go elsewhere: nothing closes
    POINT close2 = TabPoint(win, 2, true);
    MouseAt(close2, 0);
    MouseAt(close2, MOUSEEVENTF_LEFTDOWN);
    MouseAt(TabPoint(win, 1, false), MOUSEEVENTF_LEFTUP);
    PumpUntilQueuedUiTasksRan();
    EXPECT_EQ(3, win->TabCount());
    // Two quick clicks on a close box: the tab closes, and the next tab,
    // which takes its place, closes with the second click (a double click
    // to the system)
    POINT close1 = TabPoint(win, 1, true);
    MouseAt(close1, 0);
    MouseAt(close1, MOUSEEVENTF_LEFTDOWN);
    MouseAt(close1, MOUSEEVENTF_LEFTUP);
    MouseAt(close1, MOUSEEVENTF_LEFTDOWN);
    MouseAt(close1, MOUSEEVENTF_LEFTUP);
    // (the last document of the only window takes its Home tab along)
    EXPECT_TRUE(PumpUntil([&] { return win->TabCount() == 0; })) << names();
    EXPECT_EQ("", names());
    ExpectStripMatches(win);
}

// A warning about the settings, long as the one that names where the
// damaged file went, fits the default window on as many lines as it takes
// (also after the window narrows), waits out a presentation, and a black
// screen shows no notification at all.
TEST_F(ChromeTest, SettingsWarningsFitTheirWindowAndWaitOutAPresentation) {
    GrantAllPermissions grant;
    SettingsRect pos = gGlobalPrefs->WindowPos;
    int state = gGlobalPrefs->WindowState;
    // the frame of a first start: its default size
    gGlobalPrefs->WindowPos = SettingsRect{};
    gGlobalPrefs->WindowState = 1;
    MainWindow* win = Load(MakePdf("tessary-warning-fit.pdf", 3));
    gGlobalPrefs->WindowPos = pos;
    gGlobalPrefs->WindowState = state;
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(PumpUntil([&] { return !IsZoomed(win->hwndFrame); }));
    const char* damaged =
        "C:\\Users\\a-reader-with-a-long-name\\AppData\\Local\\Tessary\\Tessary-settings-damaged-20250101-120000.txt";
    ShowOrQueueWarning(GetTranslation("Tessary could not read all of its settings file. What it could read is kept; "
                                      "the file as it was is saved as %s"),
                       damaged);
    NotificationWnd* warning = GetNotificationForGroup(win->hwndCanvas, kNotifGroupAdHoc);
    ASSERT_NE(nullptr, warning);
    auto fits = [&](const char* when) {
        Rect canvas = ClientRect(win->hwndCanvas);
        Rect r = WindowRectInParent(warning->hwnd);
        EXPECT_TRUE(IsWindowVisible(warning->hwnd)) << when;
        EXPECT_GE(r.x, 0) << when;
        EXPECT_LE(r.x + r.dx, canvas.dx) << when << ": cut off at the right edge of a canvas " << canvas.dx << " wide";
        // every line of the text inside the notification
        HDC hdc = GetDC(warning->hwnd);
        HGDIOBJ prev = SelectObject(hdc, warning->GetFont());
        RECT need = {0, 0, warning->rTxt.dx, 0};
        DrawTextW(hdc, HwndGetTextWTemp(warning->hwnd), -1, &need,
                  DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_CALCRECT);
        SelectObject(hdc, prev);
        ReleaseDC(warning->hwnd, hdc);
        EXPECT_LE(need.right - need.left, warning->rTxt.dx) << when;
        EXPECT_LE(need.bottom - need.top, warning->rTxt.dy) << when;
        EXPECT_LE(warning->rTxt.y + warning->rTxt.dy, r.dy) << when;
        EXPECT_LE(warning->rTxt.x + warning->rTxt.dx, r.dx) << when;
    };
    fits("in the default window");
    EXPECT_GT(warning->rTxt.dy, 2 * GetNotificationForGroup(win->hwndCanvas, kNotifGroupAdHoc)->rTxt.dy / 3);
    RedrawWindow(win->hwndFrame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    SaveCaptureBmp(CaptureWindow(win->hwndFrame), "tessary-warning-fit.bmp");
    Rect frame = WindowRect(win->hwndFrame);
    MoveWindow(win->hwndFrame, frame.x, frame.y, frame.dx * 3 / 4, frame.dy, TRUE);
    ASSERT_TRUE(PumpUntilQueuedUiTasksRan());
    fits("in a narrower window");

    SendMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePresentationMode, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->presentation == PresentationMode::Enabled; }));
    EXPECT_FALSE(IsWindowVisible(warning->hwnd)) << "over the presented document";
    ShowOrQueueWarning("%s", "a warning that comes during the presentation");
    HWND later = FindWindowExW(win->hwndCanvas, nullptr, nullptr, L"a warning that comes during the presentation");
    ASSERT_NE(nullptr, later);
    EXPECT_FALSE(IsWindowVisible(later));
    NotificationWnd* answer = ShowTemporaryNotification(win->hwndCanvas, "an answer to an action", 60000);
    ASSERT_NE(nullptr, answer);
    EXPECT_TRUE(IsWindowVisible(answer->hwnd)) << "an answer shows over the presented document";
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdPresentationBlackBackground, 0);
    ASSERT_EQ(PresentationMode::BlackScreen, win->presentation);
    EXPECT_FALSE(IsWindowVisible(answer->hwnd)) << "over the black screen";
    // a click brings the page back
    LeftClick(win, Point(win->canvasRc.dx / 2, win->canvasRc.dy / 2));
    ASSERT_EQ(PresentationMode::Enabled, win->presentation);
    EXPECT_TRUE(IsWindowVisible(answer->hwnd));
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePresentationMode, 0);
    ASSERT_TRUE(PumpUntil([&] { return !win->InPresentation(); }));
    ASSERT_TRUE(PumpUntilQueuedUiTasksRan());
    EXPECT_TRUE(IsWindowVisible(warning->hwnd));
    EXPECT_TRUE(IsWindowVisible(later));
    fits("after the presentation");
}
