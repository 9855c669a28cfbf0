// Choosing another language in the language dialog: every text the frame
// shows follows at once (menu bar, toolbar, sidebar panes, tab titles), and
// a right-to-left language mirrors the frame but not the page thumbnails.
#include <gtest/gtest.h>

#include "../view/PdfMaker.h"
#include "CanvasInputTestUtil.h"
#include "DialogTestUtil.h"
#include "DocWindowTest.h"
#include "RtlTestUtil.h"
#include "UiCommandTestUtil.h"
#include "core/GlobalPrefs.h"
#include "core/Languages.h"
#include "core/Translations.h"
#include "core/SettingsFile.h"
#include "base/DataResource.h"
#include "base/Dpi.h"
#include "base/StrConv.h"
#include "../base/LogCapture.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "toolkit/LabelWithCloseWnd.h"
#include "toolkit/TabsCtrl.h"
#include "toolkit/TreeViewCtrl.h"
#include "ui/canvas/PreviewCache.h"
#include "ui/commands/Commands.h"
#include "ui/dialogs/DialogIds.h"
#include "ui/home/AboutWindow.h"
#include "ui/chrome/Theme.h"
#include "ui/commands/CustomCommands.h"
#include "ui/menus/CommandIds.h"
#include "ui/notifications/Notifications.h"
#include "ui/palette/CommandPalette.h"
#include "ui/services/Language.h"
#include "ui/thumbnails/ThumbnailsPanel.h"
#include "KeyboardInput.h"

#include <commctrl.h>

#include <algorithm>
#include <map>

namespace {

class LanguageSwitchTest : public DocWindowTest {
  protected:
    bool prevNoHomeTab = false;
    bool prevUseTabs = true;

    void SetUp() override {
        EnsureDefaultPolicies();
        gDontSaveSettings = true;
        prevNoHomeTab = gGlobalPrefs->NoHomeTab;
        prevUseTabs = gGlobalPrefs->UseTabs;
        gGlobalPrefs->NoHomeTab = false;
        gGlobalPrefs->UseTabs = true;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    void TearDown() override {
        ChangeLanguage("en");
        DocWindowTest::TearDown();
        gGlobalPrefs->NoHomeTab = prevNoHomeTab;
        gGlobalPrefs->UseTabs = prevUseTabs;
        gDontSaveSettings = false;
    }

    void Choose(MainWindow* win, const char* code) {
        ChooseLanguageInDialog(win, code);
    }
};

// what a user reads in the frame
struct FrameTexts {
    std::string fileMenu;
    std::string settingsMenu;
    std::string openButton;
    std::string pageLabel;
    std::string pageTotal;
    std::string tocTitle;
    std::string homeTab;
    bool mirrored = false;
    bool thumbsMirrored = false;
};

// the bar's menus, also while tabs in the caption keep the bar hidden
std::string MenuBarText(MainWindow* win, int pos) {
    WCHAR buf[256] = {};
    GetMenuStringW(win->menu, pos, buf, dimof(buf), MF_BYPOSITION);
    return ToUtf8Temp(buf);
}

std::string ToolbarButtonText(HWND toolbar, int cmd) {
    WCHAR buf[256] = {};
    SendMessageW(toolbar, TB_GETBUTTONTEXTW, cmd, (LPARAM)buf);
    return ToUtf8Temp(buf);
}

FrameTexts ReadFrame(MainWindow* win) {
    FrameTexts t;
    t.fileMenu = MenuBarText(win, 0);
    t.settingsMenu = MenuBarText(win, GetMenuItemCount(win->menu) - 2);
    t.openButton = ToolbarButtonText(win->hwndToolbar, CmdOpenFile);
    t.pageLabel = WindowTextUtf8(win->hwndPageLabel);
    t.pageTotal = WindowTextUtf8(win->hwndPageTotal);
    t.tocTitle = WindowTextUtf8(win->tocLabelWithClose->hwnd);
    t.homeTab = win->tabsCtrl && win->tabsCtrl->TabsCount() > 0 ? win->tabsCtrl->GetTab(0)->text : "";
    t.mirrored = (GetWindowLongW(win->hwndFrame, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    t.thumbsMirrored = (GetWindowLongW(win->hwndThumbs, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    return t;
}

TEST_F(LanguageSwitchTest, EveryFrameTextFollowsTheChosenLanguage) {
    // a document with an outline: its bookmarks pane is made and titled
    MainWindow* win = LoadShown(WriteRaw("tessary-lang-switch.pdf", MakeOutlinePdf()));
    ASSERT_NE(nullptr, win);
    if (!win->tocVisible) {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleBookmarks, 0);
    }
    ASSERT_NE(nullptr, win->tocLabelWithClose);
    // the pinned home tab first, then the document
    ASSERT_EQ(2, win->TabCount());
    ASSERT_STREQ("en", GetCurrentLangCode());
    FrameTexts en = ReadFrame(win);
    EXPECT_EQ("&File", en.fileMenu);
    EXPECT_EQ("Page:", en.pageLabel);
    EXPECT_EQ("Bookmarks", en.tocTitle);
    EXPECT_EQ("Home", en.homeTab);
    ASSERT_NE(nullptr, win->hwndThumbs);

    struct Case {
        const char* lang;
        const char* fileMenu;
        const char* settingsMenu;
        const char* openButton; // the start of the button's text
        const char* pageLabel;
        const char* tocTitle;
        const char* homeTab;
        bool mirrored;
    } cases[] = {
        {"de", "&Datei", "&Einstellungen", "\xc3\x96" "ffnen", "Seite:", "Lesezeichen", "Startseite", false},
        {"ar", "&\xd9\x85\xd9\x84\xd9\x81", "\xd8\xa7\xd9\x84\xd8\xa5&\xd8\xb9\xd8\xaf\xd8\xa7\xd8\xaf\xd8\xa7\xd8\xaa",
         "\xd9\x81\xd8\xaa\xd8\xad", "\xd8\xa7\xd9\x84\xd8\xb5\xd9\x81\xd8\xad\xd8\xa9:",
         "\xd8\xa7\xd9\x84\xd8\xa5\xd8\xb4\xd8\xa7\xd8\xb1\xd8\xa7\xd8\xaa \xd8\xa7\xd9\x84\xd9\x85\xd8\xb1\xd8\xac\xd8\xb9"
         "\xd9\x8a\xd8\xa9",
         "\xd8\xa7\xd9\x84\xd8\xb1\xd8\xa6\xd9\x8a\xd8\xb3\xd9\x8a\xd8\xa9", true},
        {"ja", "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab(&F)", "\xe8\xa8\xad\xe5\xae\x9a(&S)",
         "\xe9\x96\x8b\xe3\x81\x8f", "\xe3\x83\x9a\xe3\x83\xbc\xe3\x82\xb8:", "\xe3\x81\x97\xe3\x81\x8a\xe3\x82\x8a",
         "\xe3\x83\x9b\xe3\x83\xbc\xe3\x83\xa0", false},
        {"he", "&\xd7\xa7\xd7\x95\xd7\x91\xd7\xa5", "\xd7\x94&\xd7\x92\xd7\x93\xd7\xa8\xd7\x95\xd7\xaa",
         "\xd7\xa4\xd7\xaa\xd7\x99\xd7\x97\xd7\x94", "\xd7\xa2\xd7\x9e\xd7\x95\xd7\x93:",
         "\xd7\xa1\xd7\x99\xd7\x9e\xd7\xa0\xd7\x99\xd7\x95\xd7\xaa", "\xd7\x91\xd7\x99\xd7\xaa", true},
        {"en", "&File", "&Settings", "Open", "Page:", "Bookmarks", "Home", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        Choose(win, c.lang);
        FrameTexts t = ReadFrame(win);
        EXPECT_EQ(c.fileMenu, t.fileMenu);
        EXPECT_EQ(c.settingsMenu, t.settingsMenu);
        EXPECT_EQ(0u, t.openButton.find(c.openButton)) << t.openButton;
        EXPECT_EQ(c.pageLabel, t.pageLabel);
        EXPECT_EQ(c.tocTitle, t.tocTitle);
        EXPECT_EQ(c.homeTab, t.homeTab);
        EXPECT_EQ(c.mirrored, t.mirrored);
        // page images are never shown mirrored
        EXPECT_FALSE(t.thumbsMirrored);
        // the document's own state survives the rebuilt toolbar
        EXPECT_EQ(en.pageTotal, t.pageTotal);
    }
}

// The dark pixels of a tab's title as the screen shows them, cropped to
// their bounding box; the close box is left out.
Ink TitleInk(TabsCtrl* strip, int idx) {
    TabInfo* tab = strip->GetTab(idx);
    RECT sr;
    GetWindowRect(strip->hwnd, &sr);
    // the tab rectangles are where the user sees them, from the strip's
    // left edge on the screen
    Rect r = tab->rect;
    RECT onScreen = {sr.left + r.x, sr.top + r.y, sr.left + r.x + r.dx, sr.top + r.y + r.dy};
    Capture c = CaptureScreenRect(onScreen);
    Rect close = tab->rectClose;
    close.x -= r.x + 4;
    close.y -= r.y + 4;
    close.dx += 8;
    close.dy += 8;
    return CropInk(c.dx, c.dy, [&](int x, int y) { return !close.Contains(x, y) && Brightness(c.At(x, y)) < 100; });
}

// A right-to-left language mirrors the order of the tabs, not the letters
// of their titles, and turns the frame title's order around.
TEST_F(LanguageSwitchTest, RightToLeftTabTitlesReadAsInEnglish) {
    MainWindow* win = LoadShown(WriteDoc("tessary-rtl-Tab.pdf", {"one"}));
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(2, win->TabCount());
    TabsCtrl* strip = win->tabsCtrl;
    UpdateWindow(strip->hwnd);
    Ink ltr = TitleInk(strip, 1);
    ASSERT_GT(ltr.dx, 20) << "no title seen";

    Choose(win, "he");
    ASSERT_TRUE(IsCurrLangRtl());
    strip = win->tabsCtrl;
    RedrawWindow(strip->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Ink rtl = TitleInk(strip, 1);
    ASSERT_EQ(ltr.dx, rtl.dx);
    int same = InkDifference(rtl, ltr, false);
    int mirrored = InkDifference(rtl, ltr, true);
    EXPECT_LT(same * 4, mirrored) << "the title is drawn mirrored";

    // the frame's title reads from the program's name on in that direction
    EXPECT_EQ("Tessary - tessary-rtl-Tab.pdf", WindowTextUtf8(win->hwndFrame));
    Choose(win, "en");
    EXPECT_EQ("tessary-rtl-Tab.pdf - Tessary", WindowTextUtf8(win->hwndFrame));
}

// The home page and the About window speak the chosen language too: the
// About rows (read back through its copy command) and the painted home page.
TEST_F(LanguageSwitchTest, HomePageAndAboutWindowFollowTheChosenLanguage) {
    gGlobalPrefs->NoHomeTab = true;
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    auto homePage = [&] {
        RedrawWindow(win->hwndCanvas, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        EXPECT_TRUE(PumpUntil([&] { return win->staticLinks.len > 0; })) << "the home page was not painted";
        RECT r;
        GetWindowRect(win->hwndCanvas, &r);
        return CaptureScreenRect(r);
    };
    auto aboutText = [&] {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdHelpAbout, 0);
        EXPECT_TRUE(PumpUntil([] { return gHwndAbout != nullptr; }));
        HWND about = gHwndAbout;
        SendMessageW(about, WM_COMMAND, CmdCopySelection, 0);
        std::string text = ClipboardText();
        SendMessageW(about, WM_CHAR, VK_ESCAPE, 0);
        return text;
    };
    Capture en = homePage();
    std::string enAbout = aboutText();
    EXPECT_NE(std::string::npos, enAbout.find("licenses: ")) << enAbout;

    Choose(win, "de");
    Capture de = homePage();
    std::string deAbout = aboutText();
    EXPECT_NE(std::string::npos, deAbout.find("angepasst von: Quorin\r\n")) << deAbout;
    EXPECT_NE(std::string::npos, deAbout.find("Lizenzen: ")) << deAbout;

    Choose(win, "en");
    Capture en2 = homePage();
    ASSERT_EQ(en.px.size(), de.px.size());
    ASSERT_EQ(en.px.size(), en2.px.size());
    auto differing = [](const Capture& a, const Capture& b) {
        int n = 0;
        for (size_t i = 0; i < a.px.size(); i++) {
            n += a.px[i] != b.px[i];
        }
        return n;
    };
    EXPECT_EQ(0, differing(en, en2)) << "the home page does not paint the same twice";
    EXPECT_GT(differing(en, de), 0) << "the home page stayed in the first language";
}

// the text of a menu item up to its shortcut, found by its command
std::string MenuItemText(HMENU menu, int cmd) {
    WCHAR buf[256] = {};
    GetMenuStringW(menu, cmd, buf, dimof(buf), MF_BYCOMMAND);
    std::string s = ToUtf8Temp(buf);
    return s.substr(0, s.find('\t'));
}

// the label of the submenu (at any depth) that holds the command
std::string SubmenuLabelHolding(HMENU menu, int cmd) {
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        HMENU sub = GetSubMenu(menu, i);
        if (!sub) {
            continue;
        }
        for (int j = 0; j < GetMenuItemCount(sub); j++) {
            if ((int)GetMenuItemID(sub, j) == cmd) {
                WCHAR buf[256] = {};
                GetMenuStringW(menu, i, buf, dimof(buf), MF_BYPOSITION);
                return ToUtf8Temp(buf);
            }
        }
        std::string deeper = SubmenuLabelHolding(sub, cmd);
        if (!deeper.empty()) {
            return deeper;
        }
    }
    return "";
}

// English shows English and Chinese shows Chinese in the texts that first
// came with Chinese keys: the render quality menu and the About window
TEST_F(LanguageSwitchTest, EnglishAndChineseEachShowTheirOwnTexts) {
    gGlobalPrefs->NoHomeTab = true;
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    struct Case {
        const char* lang;
        const char* qualityMenu;
        const char* fastItem;
        const char* standardItem;
        const char* thumbsItem;
        const char* aboutRow;
    } cases[] = {
        {"cn", "\xe6\xb8\xb2\xe6\x9f\x93\xe8\xb4\xa8\xe9\x87\x8f",
         "\xe6\x9e\x81\xe9\x80\x9f - \xe7\xbf\xbb\xe9\xa1\xb5\xe6\x9c\x80\xe5\xbf\xab",
         "\xe6\xa0\x87\xe5\x87\x86 - \xe6\x8a\x97\xe9\x94\xaf\xe9\xbd\xbf\xe6\x9b\xb4\xe5\xb9\xb3\xe6\xbb\x91"
         "\xef\xbc\x88\xe9\xbb\x98\xe8\xae\xa4\xef\xbc\x89",
         "\xe6\x98\xbe\xe7\xa4\xba\xe7\xbc\xa9\xe7\x95\xa5\xe5\x9b\xbe", "\xe5\xae\x9a\xe5\x88\xb6: Quorin\r\n"},
        {"en", "Render Quality", "Fast - quickest page turning", "Standard - smoother anti-aliasing (default)",
         "Show Thumbnails",
         "customized by: Quorin\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        Choose(win, c.lang);
        HMENU bar = win->menu;
        EXPECT_EQ(c.qualityMenu, SubmenuLabelHolding(bar, CmdRenderQualityFast));
        EXPECT_EQ(c.fastItem, MenuItemText(bar, CmdRenderQualityFast));
        EXPECT_EQ(c.standardItem, MenuItemText(bar, CmdRenderQualityStandard));
        EXPECT_EQ(c.thumbsItem, MenuItemText(bar, CmdToggleThumbs));
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdHelpAbout, 0);
        ASSERT_TRUE(PumpUntil([] { return gHwndAbout != nullptr; }));
        SendMessageW(gHwndAbout, WM_COMMAND, CmdCopySelection, 0);
        std::string about = ClipboardText();
        SendMessageW(gHwndAbout, WM_CHAR, VK_ESCAPE, 0);
        EXPECT_NE(std::string::npos, about.find(c.aboutRow)) << about;
    }
}

// Records the style of every MessageBoxW call this program makes, passing
// the call on. Wine draws a message box the same with and without the
// right-to-left flags, so they are read where the program hands them to the
// system: its import of MessageBoxW is pointed here while this lives.
class MessageBoxStyleRecorder {
  public:
    MessageBoxStyleRecorder() {
        slot = FindImportSlot("user32.dll", "MessageBoxW");
        if (slot) {
            real = (MessageBoxFn)*slot;
            Patch((void*)&Record);
        }
    }
    ~MessageBoxStyleRecorder() {
        if (slot) {
            Patch((void*)real);
        }
    }
    bool Hooked() const {
        return slot != nullptr;
    }
    static UINT lastStyle;
    static int calls;

  private:
    using MessageBoxFn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
    static MessageBoxFn real;
    void** slot = nullptr;

    static int WINAPI Record(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
        lastStyle = style;
        calls++;
        return real(owner, text, caption, style);
    }

    void Patch(void* fn) {
        DWORD prot = 0;
        VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &prot);
        *slot = fn;
        VirtualProtect(slot, sizeof(void*), prot, &prot);
    }

    // the import address table entry of dll!name in this executable
    static void** FindImportSlot(const char* dll, const char* name) {
        auto base = (BYTE*)GetModuleHandleW(nullptr);
        auto dos = (IMAGE_DOS_HEADER*)base;
        auto nt = (IMAGE_NT_HEADERS*)(base + dos->e_lfanew);
        IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto imp = (IMAGE_IMPORT_DESCRIPTOR*)(base + dir.VirtualAddress); dir.VirtualAddress && imp->Name;
             imp++) {
            if (_stricmp((const char*)(base + imp->Name), dll) != 0) {
                continue;
            }
            auto names = (IMAGE_THUNK_DATA*)(base + imp->OriginalFirstThunk);
            auto slots = (IMAGE_THUNK_DATA*)(base + imp->FirstThunk);
            for (; names->u1.AddressOfData; names++, slots++) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                    continue;
                }
                auto byName = (IMAGE_IMPORT_BY_NAME*)(base + names->u1.AddressOfData);
                if (strcmp((const char*)byName->Name, name) == 0) {
                    return (void**)&slots->u1.Function;
                }
            }
        }
        return nullptr;
    }
};
UINT MessageBoxStyleRecorder::lastStyle = 0;
int MessageBoxStyleRecorder::calls = 0;
MessageBoxStyleRecorder::MessageBoxFn MessageBoxStyleRecorder::real = nullptr;

// A message box the user brings up reads and aligns right to left in a
// right-to-left language and left to right otherwise. The clear-history
// question is answered No, so nothing is cleared.
TEST_F(LanguageSwitchTest, MessageBoxesReadRightToLeftInARightToLeftLanguage) {
    gGlobalPrefs->NoHomeTab = true;
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    MessageBoxStyleRecorder recorder;
    ASSERT_TRUE(recorder.Hooked());
    struct Case {
        const char* lang;
        bool rtl;
    } cases[] = {{"he", true}, {"ar", true}, {"fa", true}, {"ku", true}, {"de", false}, {"en", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        Choose(win, c.lang);
        std::string text;
        ModalDialogDriver answer([&](HWND dlg) {
            // the message text is the box's static control 0xffff
            text = WindowTextUtf8(GetDlgItem(dlg, 0xffff));
            PressDialogButton(dlg, IDNO);
        });
        int calls = MessageBoxStyleRecorder::calls;
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdClearHistory, 0);
        ASSERT_TRUE(answer.Join());
        ASSERT_EQ(calls + 1, MessageBoxStyleRecorder::calls);
        EXPECT_EQ(GetTranslation("Clear the history of opened files and their thumbnails? Favorites are kept."), text);
        UINT style = MessageBoxStyleRecorder::lastStyle;
        EXPECT_EQ(c.rtl, (style & MB_RTLREADING) != 0) << std::hex << style;
        EXPECT_EQ(c.rtl, (style & MB_RIGHT) != 0) << std::hex << style;
        EXPECT_EQ((UINT)(MB_YESNO | MB_ICONQUESTION), style & (MB_TYPEMASK | MB_ICONMASK));
    }
}

// The notifications of a canvas hang from its top right corner in a
// right-to-left language, left of where the scroll bar goes, and read right
// to left; when the frame is resized they keep to the new edge. In a
// left-to-right language they start at the top left.
TEST_F(LanguageSwitchTest, NotificationsStackFromTheRightInARightToLeftLanguage) {
    MainWindow* win = LoadShown(WriteDoc("tessary-rtl-notifications.pdf", {"one"}));
    ASSERT_NE(nullptr, win);
    HWND canvas = win->hwndCanvas;
    // the place is put back: the next frames start where this one ends
    WINDOWPLACEMENT before = {sizeof(before)};
    GetWindowPlacement(win->hwndFrame, &before);
    const char* groups[] = {kNotifGroupPageInfoHelper, kNotifGroupCursorPosHelper};
    struct Case {
        const char* lang;
        bool rtl;
    } cases[] = {{"ar", true}, {"he", true}, {"en", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        Choose(win, c.lang);
        // shown by the user's page-information and cursor-position commands
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePageInfo, 0);
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleCursorPosition, 0);
        for (int dx : {900, 700}) {
            SCOPED_TRACE(dx);
            ShowWindow(win->hwndFrame, SW_RESTORE);
            MoveWindow(win->hwndFrame, 20, 20, dx, 600, TRUE);
            int margin = DpiScale(canvas, 8);
            int rightEdge = ClientRect(canvas).dx - margin - GetSystemMetrics(SM_CXVSCROLL);
            int prevBottom = 0;
            for (const char* group : groups) {
                NotificationWnd* wnd = GetNotificationForGroup(canvas, group);
                ASSERT_NE(nullptr, wnd) << group;
                Rect r = WindowRectInParent(wnd->hwnd);
                EXPECT_EQ(c.rtl, HwndIsRtl(wnd->hwnd)) << group;
                if (c.rtl) {
                    EXPECT_EQ(rightEdge, r.Right()) << group;
                } else {
                    EXPECT_EQ(margin, r.x) << group;
                }
                EXPECT_GT(r.y, prevBottom) << group << ": stacked below the one before";
                prevBottom = r.Bottom();
            }
        }
        for (const char* group : groups) {
            RemoveNotificationsForGroup(canvas, group);
        }
    }
    SetWindowPlacement(win->hwndFrame, &before);
}

// the text of the menu-bar item with that id; empty when there is none
std::string BarItemText(MainWindow* win, int id) {
    for (const TrackedMenuItem& it : OpenedMenuBarItems(win)) {
        if (it.id == id) {
            return it.text;
        }
    }
    return {};
}

// The theme commands, named when the settings were loaded, and the
// palette's own texts (its cue, its hint, the on/off of its toggles) follow
// the chosen language too.
TEST_F(LanguageSwitchTest, PaletteAndThemeNamesFollowTheChosenLanguage) {
    // as a settings load makes them, in English
    RebuildCustomCommands(gGlobalPrefs);
    MainWindow* win = LoadShown(WriteDoc("tessary-lang-palette.pdf", {"one"}));
    ASSERT_NE(nullptr, win);
    int firstTheme = FirstThemeCmdId();
    ASSERT_NE(0, firstTheme);
    ASSERT_EQ("Set theme 'Light'", BarItemText(win, firstTheme));

    Choose(win, "de");
    std::string themeItem = BarItemText(win, firstTheme);
    EXPECT_EQ(str::FormatTemp(GetTranslation("Set theme '%s'"), "Light"), themeItem);
    EXPECT_NE("Set theme 'Light'", themeItem);

    SendMessageW(win->hwndFrame, WM_COMMAND, CmdCommandPalette, 0);
    ASSERT_TRUE(PumpUntil([] { return gCommandPaletteWnd && gCommandPaletteWnd->hwndEdit; }));
    CommandPaletteWnd* p = gCommandPaletteWnd;
    WCHAR cue[128] = {};
    SendMessageW(p->hwndEdit, EM_GETCUEBANNER, (WPARAM)cue, dimof(cue));
    EXPECT_EQ("Suchbegriff eingeben", std::string(ToUtf8Temp(cue)));
    EXPECT_EQ(0u, WindowTextUtf8(p->hwndHint).find("\xe2\x86\x91 \xe2\x86\x93 zum Navigieren")) << WindowTextUtf8(p->hwndHint);
    int translatedToggles = 0;
    for (PaletteItem* it : p->shown) {
        std::string text = it->text;
        EXPECT_FALSE(str::EndsWith(text.c_str(), ": on") || str::EndsWith(text.c_str(), ": off")) << text;
        translatedToggles += str::EndsWith(text.c_str(), ": ein") || str::EndsWith(text.c_str(), ": aus");
    }
    EXPECT_GE(translatedToggles, 5);
    SafeDeleteCommandPaletteWnd();
}

// The shortcuts the menus show name their modifiers and keys as the
// language's keyboards label them, never with the English names.
TEST_F(LanguageSwitchTest, MenuShortcutsNameKeysInTheLanguage) {
    MainWindow* win = LoadShown(WriteDoc("tessary-lang-keys.pdf", {"one", "two"}));
    ASSERT_NE(nullptr, win);
    const struct {
        const char* lang;
        int cmd;
        const char* shortcut; // after the tab
    } cases[] = {
        {"de", CmdRotateLeft, "Strg + Umschalt + Num -"},
        {"de", CmdGoToFirstPage, "Pos1"},
        {"de", CmdNavigateBack, "R\xc3\xbc" "cktaste"},
        {"fr", CmdRotateLeft, "Ctrl + Maj + Num -"},
        {"es", CmdGoToLastPage, "Fin"},
        {"ru", CmdGoToFirstPage, "Home"},
        {"de", CmdRotateRight, "Strg + Umschalt + Num +"},
        {"cn", CmdRotateRight, "Ctrl + Shift + \xe5\xb0\x8f\xe9\x94\xae\xe7\x9b\x98 +"},
        {"en", CmdRotateLeft, "Ctrl + Shift + Num -"},
        {"en", CmdRotateRight, "Ctrl + Shift + Num +"},
        {"en", CmdNavigateBack, "Backspace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        if (!str::Eq(GetCurrentLangCode(), c.lang)) {
            Choose(win, c.lang);
        }
        std::string text = BarItemText(win, c.cmd);
        size_t tab = text.find('\t');
        ASSERT_NE(std::string::npos, tab) << text;
        EXPECT_EQ(c.shortcut, text.substr(tab + 1));
    }
}

// a text as a user reads it: without its shortcut, "&" marks and ends
std::string Readable(std::string s) {
    s = s.substr(0, s.find('\t'));
    std::string res;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '&' && i + 1 < s.size() && s[i + 1] != '&') {
            continue;
        }
        res += s[i];
    }
    size_t a = res.find_first_not_of(" .:");
    size_t b = res.find_last_not_of(" .:");
    return a == std::string::npos ? std::string() : res.substr(a, b - a + 1);
}

// every English text of the translations with a letter: as a user reads it,
// and as the table holds it
std::map<std::string, std::string> EnglishTexts() {
    std::map<std::string, std::string> res;
    ByteSlice data = LoadDataResource(kTranslationsResourceId);
    std::string text = data.d ? std::string((const char*)data.d, data.size) : std::string();
    free(data.d);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end;
        if (text[pos] == ':') {
            char* en = UnescapeTranslation(text.c_str() + pos + 1, end - pos - 1);
            std::string readable = Readable(en);
            // "400%" and the like need no translation
            if (std::any_of(readable.begin(), readable.end(), [](char c) { return isalpha((unsigned char)c); })) {
                res[readable] = en;
            }
            str::Free(en);
        }
        pos = end + 1;
    }
    return res;
}

// English shown in a language: a text of the English table that the
// language does not translate, or translates otherwise. A translation may
// read like the English ("Zoom" in Dutch): the language's table says so.
bool IsEnglishLeft(const std::map<std::string, std::string>& english, const std::string& shown) {
    std::string readable = Readable(shown);
    auto it = english.find(readable);
    if (it == english.end()) {
        return false;
    }
    const char* en = it->second.c_str();
    const char* tr = GetTranslation(en);
    return tr == en || Readable(tr) != readable;
}

// a key named in a shortcut as the parser or the system knows it, not as
// a keyboard shows it: "Subtract", "KP_Add", an untranslated "Del key"
bool HasRawKeyName(const std::string& shortcut) {
    static const char* const kRaw[] = {"Subtract", "Add", "Multiply", "Divide", "Decimal", "Separator", "PageDown",
                                       "PageUp", "Back", "Return", "numpad", "NoConvert", "ModeChange", "XButton"};
    for (size_t pos = 0; pos <= shortcut.size();) {
        size_t end = shortcut.find(" + ", pos);
        end = end == std::string::npos ? shortcut.size() : end;
        std::string key = shortcut.substr(pos, end - pos);
        if (key.rfind("KP_", 0) == 0 || (key.size() > 4 && key.substr(key.size() - 4) == " key")) {
            return true;
        }
        for (const char* raw : kRaw) {
            if (key == raw || key.rfind(std::string(raw) + "_", 0) == 0) {
                return true;
            }
        }
        pos = end + 3;
    }
    return false;
}

// names and formats that read the same in every language
const char* const kSameInEveryLanguage[] = {"PDF", "Tessary", "DjVu"};

// The texts a user reads in the menus, the toolbar's tooltips, the palette,
// a notification and the About window, in every language offered: none is
// left in English.
TEST_F(LanguageSwitchTest, EveryOfferedLanguageLeavesNoEnglishText) {
    MainWindow* win = LoadShown(WriteDoc("tessary-lang-every.pdf", {"one", "two"}));
    ASSERT_NE(nullptr, win);
    std::map<std::string, std::string> english = EnglishTexts();
    ASSERT_GT(english.size(), 400u);
    for (const char* same : kSameInEveryLanguage) {
        english.erase(same);
    }
    english.erase("");
    for (int lang = 1; lang < GetLangsCount(); lang++) {
        const char* code = GetLangCodeByIndex(lang);
        SCOPED_TRACE(code);
        Choose(win, code);
        std::vector<std::pair<std::string, std::string>> shown; // where, text
        for (const TrackedMenuItem& it : OpenedMenuBarItems(win)) {
            shown.push_back({"menu", it.text});
        }
        int buttons = (int)SendMessageW(win->hwndToolbar, TB_BUTTONCOUNT, 0, 0);
        for (int i = 0; i < buttons; i++) {
            TBBUTTON b{};
            SendMessageW(win->hwndToolbar, TB_GETBUTTON, i, (LPARAM)&b);
            if (b.idCommand > 0) {
                shown.push_back({"toolbar", ToolbarButtonText(win->hwndToolbar, b.idCommand)});
            }
        }
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdCommandPalette, 0);
        ASSERT_TRUE(PumpUntil([] { return gCommandPaletteWnd && gCommandPaletteWnd->hwndList; }));
        for (PaletteItem* it : gCommandPaletteWnd->shown) {
            shown.push_back({"palette", it->text});
        }
        SafeDeleteCommandPaletteWnd();
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePageInfo, 0);
        NotificationWnd* notif = GetNotificationForGroup(win->hwndCanvas, kNotifGroupPageInfoHelper);
        ASSERT_NE(nullptr, notif);
        shown.push_back({"notification", WindowTextUtf8(notif->hwnd)});
        RemoveNotificationsForGroup(win->hwndCanvas, kNotifGroupPageInfoHelper);
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdHelpAbout, 0);
        ASSERT_TRUE(PumpUntil([] { return gHwndAbout != nullptr; }));
        SendMessageW(gHwndAbout, WM_COMMAND, CmdCopySelection, 0);
        std::string about = ClipboardText();
        SendMessageW(gHwndAbout, WM_CHAR, VK_ESCAPE, 0);
        ASSERT_FALSE(about.empty());
        for (size_t pos = 0; pos < about.size();) {
            size_t end = about.find_first_of("\r\n", pos);
            end = end == std::string::npos ? about.size() : end;
            std::string line = about.substr(pos, end - pos);
            shown.push_back({"about", line.substr(0, line.find(": "))});
            pos = end + 1;
        }
        for (const TrackedMenuItem& it : OpenedMenuBarItems(win)) {
            size_t tab = it.text.find('\t');
            if (tab != std::string::npos) {
                std::string shortcut = it.text.substr(tab + 1);
                EXPECT_FALSE(HasRawKeyName(shortcut)) << it.text;
            }
        }
        int english_left = 0;
        for (const auto& [where, text] : shown) {
            if (IsEnglishLeft(english, text)) {
                ADD_FAILURE() << where << ": " << text;
                english_left++;
            }
        }
        EXPECT_GT(shown.size(), 100u);
        if (english_left > 0) {
            break;
        }
    }
}

// A notification in a right-to-left language hangs its text from the right
// and draws the glyphs the right way round: the text on the screen matches
// the same text drawn into a plain bitmap, not its mirror image.
TEST_F(LanguageSwitchTest, RightToLeftNotificationsDrawTheirTextUnmirrored) {
    MainWindow* win = LoadShown(WriteDoc("tessary-rtl-glyphs.pdf", {"one", "two"}));
    ASSERT_NE(nullptr, win);
    for (const char* lang : {"ar", "he"}) {
        SCOPED_TRACE(lang);
        Choose(win, lang);
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePageInfo, 0);
        NotificationWnd* wnd = GetNotificationForGroup(win->hwndCanvas, kNotifGroupPageInfoHelper);
        ASSERT_NE(nullptr, wnd);
        // the text's box, seen from the screen's left in the mirrored window
        Rect t = wnd->rTxt;
        Ink screen;
        // the screen shows the notice once the frame, just made anew in the
        // language, has drawn over what the language dialog left
        PumpUntil([&] {
            RedrawWindow(wnd->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            Capture shot = CaptureWindow(wnd->hwnd);
            int left = shot.dx - t.Right();
            Capture text;
            text.dx = t.dx;
            text.dy = t.dy;
            for (int y = t.y; y < t.Bottom(); y++) {
                for (int x = left; x < left + t.dx; x++) {
                    text.px.push_back(shot.At(x, y));
                }
            }
            screen = InkOf(text, shot.At(1, 1));
            return screen.dx > 10;
        });
        ASSERT_GT(screen.dx, 10) << "no text where the notification's text goes";

        // the same text into a plain bitmap
        std::wstring msg = ToWStrTemp(WindowTextUtf8(wnd->hwnd).c_str());
        Capture ref = DrawTextPlain(wnd->GetFont(), msg, t.dx, t.dy, DT_SINGLELINE | DT_NOPREFIX | DT_RTLREADING);
        Ink drawn = InkOf(ref, 0xffffff);
        EXPECT_NEAR(drawn.dx, screen.dx, 2) << "the text is cut or stretched";
        EXPECT_LT(InkDifference(screen, drawn, false), InkDifference(screen, drawn, true)) << WindowTextUtf8(wnd->hwnd);
        RemoveNotificationsForGroup(win->hwndCanvas, kNotifGroupPageInfoHelper);
    }
}

// The palette's list reads in the order of the language's dictionary:
// German "Ã" sorts with "U", not after "Z" or before "A" as its bytes
// or code points would put it.
TEST_F(LanguageSwitchTest, PaletteSortsByTheLanguagesCollation) {
    MainWindow* win = LoadShown(WriteDoc("tessary-lang-collation.pdf", {"one"}));
    ASSERT_NE(nullptr, win);
    Choose(win, "de");
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdCommandPalette, 0);
    ASSERT_TRUE(PumpUntil([] { return gCommandPaletteWnd && gCommandPaletteWnd->hwndList; }));
    // the owner-drawn list holds the index of each row's item
    CommandPaletteWnd* p = gCommandPaletteWnd;
    std::vector<std::string> rows;
    int n = (int)SendMessageW(p->hwndList, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        size_t idx = (size_t)SendMessageW(p->hwndList, LB_GETITEMDATA, i, 0);
        ASSERT_LT(idx, p->shown.len);
        rows.push_back(p->shown[idx]->text);
    }
    SafeDeleteCommandPaletteWnd();
    ASSERT_GT(rows.size(), 20u);
    auto first = [](const std::string& s) { return (unsigned char)s[0]; };
    int ue = -1;
    for (int i = 0; i < (int)rows.size(); i++) {
        if (rows[i].rfind("\xc3\x9c" "bersetzung", 0) == 0) {
            ue = i;
        }
    }
    ASSERT_GE(ue, 0) << "no \xc3\x9c" "bersetzung in the palette, first: " << rows[0] << ", last: " << rows.back();
    // texts before it start with letters up to U, texts after it from U on
    for (int i = 0; i < (int)rows.size(); i++) {
        unsigned char c = (unsigned char)toupper(first(rows[i]));
        if (c < 'A' || c > 'Z') {
            continue;
        }
        if (i < ue) {
            EXPECT_LE(c, 'U') << rows[i];
        } else if (i > ue) {
            EXPECT_GE(c, 'U') << rows[i];
        }
    }
}

// whether `font` draws `sample` with glyphs of its own or of a font linked
// to it: text no font of the prefix has comes out as the same boxes as
// characters no font has at all
bool FontDrawsText(HFONT font, const WCHAR* sample) {
    std::wstring none(wcslen(sample), L'\xE000');
    auto draw = [font](const WCHAR* text) {
        return DrawTextPlain(font, text, 200, 40, DT_SINGLELINE | DT_NOPREFIX).px;
    };
    return draw(sample) != draw(none.c_str());
}

// The menus in languages of other scripts show every item whole: each
// item's text and shortcut fit the item, each item is drawn (it has ink),
// and the popup stays on the screen. The captures are kept to be looked
// at. A script the test prefix has no font for is checked by its texts.
TEST_F(LanguageSwitchTest, MenusInOtherScriptsShowEveryItemWhole) {
    MainWindow* win = LoadShown(WriteDoc("tessary-lang-menus.pdf", {"one", "two"}));
    ASSERT_NE(nullptr, win);
    const struct {
        const char* lang;
        const WCHAR* sample; // letters of its script
    } langs[] = {
        {"el", L"\x03a9\x03bb"}, {"hi", L"\x0915\x093e"}, {"th", L"\x0e01\x0e32"}, {"fa", L"\x0628\x06cc"},
        {"vn", L"\x1ebf\x01b0"}, {"ka", L"\x10d0\x10d1"}, {"am", L"\x0531\x0562"}, {"ta", L"\x0b95\x0bbe"},
        {"mm", L"\x1000\x102c"}, {"sat", L"\x1c65\x1c5f"},
    };
    int screenDx = GetSystemMetrics(SM_CXSCREEN);
    for (const auto& l : langs) {
        SCOPED_TRACE(l.lang);
        if (!IsValidLangCode(l.lang)) {
            continue;
        }
        Choose(win, l.lang);
        HDC dc = GetDC(win->hwndFrame);
        NONCLIENTMETRICSW ncm{};
        ncm.cbSize = sizeof(ncm);
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0);
        HFONT font = CreateFontIndirectW(&ncm.lfMenuFont);
        bool pixels = FontDrawsText(font, l.sample);
        if (!pixels) {
            printf("no font for the script of '%s' in the test prefix: its menus are checked by their texts\n", l.lang);
        }
        HGDIOBJ prevFont = SelectObject(dc, font);
        for (int i = 0; i < GetMenuItemCount(win->menu); i++) {
            HMENU sub = GetSubMenu(win->menu, i);
            if (!sub) {
                continue;
            }
            // a popup of the frame's menu bar as the user sees it
            PopupShot m = ShootPopup(win->hwndFrame, sub);
            if (!m.popup) {
                ADD_FAILURE() << "menu " << i << " did not open";
                continue;
            }
            char file[64];
            str::BufFmt(file, sizeof(file), "tessary-menu-%s-%d.bmp", l.lang, i);
            SaveCaptureBmp(m.shot, file);
            EXPECT_LE(m.rect.Right(), screenDx) << file;
            for (int k = 0; k < GetMenuItemCount(sub) && k < (int)m.items.size(); k++) {
                WCHAR buf[512] = {};
                if (GetMenuStringW(sub, k, buf, dimof(buf), MF_BYPOSITION) <= 0) {
                    continue; // a separator
                }
                std::wstring text = buf;
                size_t tab = text.find(L'\t');
                std::wstring label = text.substr(0, tab);
                std::wstring keys = tab == std::wstring::npos ? L"" : text.substr(tab + 1);
                RECT need{};
                DrawTextW(dc, label.c_str(), -1, &need, DT_SINGLELINE | DT_CALCRECT);
                int needDx = need.right - need.left;
                if (!keys.empty()) {
                    RECT kr{};
                    DrawTextW(dc, keys.c_str(), -1, &kr, DT_SINGLELINE | DT_CALCRECT);
                    needDx += kr.right - kr.left + DpiScale(win->hwndFrame, 8);
                }
                const Rect& item = m.items[k];
                EXPECT_LE(needDx, item.dx) << file << ": " << ToUtf8Temp(buf);
                if (!pixels || item.dy <= 2) {
                    continue;
                }
                // ink in the item's row, inside the popup
                int y0 = item.y, y1 = y0 + item.dy;
                unsigned bg = m.shot.At(m.shot.dx - 3, std::min(y0 + 1, m.shot.dy - 1));
                int ink = 0;
                for (int y = std::max(0, y0); y < std::min(y1, m.shot.dy); y++) {
                    for (int x = 0; x < m.shot.dx; x++) {
                        ink += m.shot.At(x, y) != bg;
                    }
                }
                EXPECT_GT(ink, 10) << file << ": nothing drawn for " << ToUtf8Temp(buf);
            }
        }
        SelectObject(dc, prevFont);
        DeleteObject(font);
        ReleaseDC(win->hwndFrame, dc);
    }
}

} // namespace

namespace {

// what keeps the frame from settling, for the failure's message
std::string Unsettled(MainWindow* win) {
    std::string what;
    ThumbsPanelState thumbs;
    if (GetThumbsPanelState(win, &thumbs)) {
        what += "thumbnails: " + std::to_string(thumbs.bitmaps) + " bitmaps of " + std::to_string(thumbs.count) +
                (thumbs.rendering ? ", rendering" : "") + (thumbs.renderPending ? ", a render out" : "") + "; ";
    }
    EnterCriticalSection(gRenderCache->requestAccess);
    what += "render requests " + std::to_string(gRenderCache->requestCount) +
            (gRenderCache->curReq ? ", one rendering" : "") + "; ";
    LeaveCriticalSection(gRenderCache->requestAccess);
    what += PreviewRenderPendingForTests() ? "a stand-in pending; " : "";
    EnumChildWindows(
        win->hwndFrame,
        [](HWND hwnd, LPARAM lp) -> BOOL {
            if (GetUpdateRect(hwnd, nullptr, FALSE)) {
                WCHAR cls[64] = {};
                GetClassNameW(hwnd, cls, dimof(cls));
                *(std::string*)lp += "paint pending in " + std::string(ToUtf8Temp(cls)) + "; ";
            }
            return TRUE;
        },
        (LPARAM)&what);
    return what;
}

// Waits until the frame has nothing left to paint: no paint waits, no
// page or thumbnail render runs. When it does not settle, says what is left
// and what the program logged since logged began (its last 60 KB).
bool Settled(MainWindow* win, const LogCapture& logged) {
    bool settled = PumpUntil([&] {
        return ThumbsPanelDone(win) && RenderThreadIdle() && !GetQueueStatus(QS_PAINT);
    }) && PumpUntilQueuedUiTasksRan() && !GetQueueStatus(QS_PAINT);
    if (!settled) {
        std::string log = logged.Text();
        if (log.size() > 60000) {
            log = log.substr(log.size() - 60000);
        }
        ADD_FAILURE() << "not settled: " << Unsettled(win) << "\n" << log;
    }
    return settled;
}

// how many pixels of two captures of the same place differ
int DifferingPixels(const Capture& a, const Capture& b) {
    if (a.dx != b.dx || a.dy != b.dy) {
        return a.dx * a.dy + b.dx * b.dy;
    }
    int n = 0;
    for (size_t i = 0; i < a.px.size(); i++) {
        n += a.px[i] != b.px[i];
    }
    return n;
}

} // namespace

// A live switch of the language, to Hebrew and back, draws every surface of
// the frame anew: what the screen shows right after it is what the frame
// draws when asked to paint everything again (nothing left blank until the
// pointer passes over it, no glyph of the other direction left behind).
TEST_F(LanguageSwitchTest, EverySurfaceIsDrawnAfterASwitchToHebrewAndBack) {
    LogCapture logged;
    MainWindow* win = LoadShown(WriteRaw("tessary-lang-repaint.pdf", MakeOutlinePdf()));
    ASSERT_NE(nullptr, win);
    if (!win->tocVisible) {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleBookmarks, 0);
    }
    ASSERT_TRUE(win->tocVisible);
    ASSERT_TRUE(IsWindowVisible(win->hwndThumbs));
    ASSERT_TRUE(ForegroundFrame(win));
    // The pointer rests on the page, in the middle of the frame, where the
    // page is in either direction: over a row of the outline it would draw
    // the row hot in one capture and not in the next, once its hover ended.
    RECT frame, canvas;
    GetWindowRect(win->hwndFrame, &frame);
    GetWindowRect(win->hwndCanvas, &canvas);
    POINT onPage = {(frame.left + frame.right) / 2, (canvas.top + canvas.bottom) / 2};
    SetCursorPos(onPage.x, onPage.y);
    struct Surface {
        const char* name;
        HWND hwnd;
    };
    for (const char* lang : {"he", "en"}) {
        SCOPED_TRACE(lang);
        Choose(win, lang);
        ASSERT_TRUE(ForegroundFrame(win));
        ASSERT_EQ(win->hwndCanvas, WindowFromPoint(onPage)) << "the pointer is off the page";
        ASSERT_TRUE(Settled(win, logged));
        Surface surfaces[] = {
            {"toolbar", win->hwndReBar},
            {"outline", win->tocTreeView->hwnd},
            {"thumbnails", win->hwndThumbs},
            {"caption", win->hwndCaption},
        };
        std::vector<Capture> shown;
        for (const Surface& s : surfaces) {
            ASSERT_TRUE(s.hwnd && IsWindowVisible(s.hwnd)) << s.name;
            shown.push_back(CaptureWindow(s.hwnd));
        }
        std::string file = std::string("tessary-lang-repaint-") + lang + ".bmp";
        SaveCaptureBmp(CaptureWindow(win->hwndFrame), file.c_str());
        RedrawWindow(win->hwndFrame, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        ASSERT_TRUE(Settled(win, logged));
        for (size_t i = 0; i < dimof(surfaces); i++) {
            Capture again = CaptureWindow(surfaces[i].hwnd);
            int differing = DifferingPixels(shown[i], again);
            EXPECT_EQ(0, differing) << surfaces[i].name << ": " << differing << " of " << again.dx * again.dy
                                    << " pixels were not drawn by the switch";
            if (differing) {
                SaveCaptureBmp(shown[i], (std::string("tessary-lang-repaint-") + lang + "-" + surfaces[i].name +
                                          "-shown.bmp").c_str());
                SaveCaptureBmp(again, (std::string("tessary-lang-repaint-") + lang + "-" + surfaces[i].name +
                                       "-redrawn.bmp").c_str());
            }
        }
    }
}
