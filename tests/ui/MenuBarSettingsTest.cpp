// The real program follows ShowMenubar and ShowToolbar from its settings
// file: at start, after the file was changed from outside, and F8 then
// toggles from the state the window shows.
#include <gtest/gtest.h>

#include "../view/PdfMaker.h"
#include "CanvasInputTestUtil.h"
#include "DocWindowTest.h"
#include "UiCommandTestUtil.h"
#include "ViewerProcess.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsStructs.h"
#include "base/File.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "core/Translations.h"
#include "toolkit/LabelWithCloseWnd.h"
#include "ui/chrome/Theme.h"
#include "ui/commands/Accelerators.h"
#include "ui/commands/CustomCommands.h"
#include "ui/find/Find.h"
#include "ui/menus/CommandIds.h"

#include <commctrl.h>

#include <functional>

namespace {

HWND ReBarOf(HWND frame) {
    return FindWindowExW(frame, nullptr, REBARCLASSNAMEW, nullptr);
}

bool ToolbarShown(HWND frame) {
    HWND rebar = ReBarOf(frame);
    return rebar && IsWindowVisible(rebar);
}

} // namespace

TEST(MenuBarSettings, HiddenAtStartByTheSettingsFile) {
    TempFolder data;
    TempFolder docs;
    std::string pdf = docs.Utf8(L"settings-doc.pdf");
    ASSERT_TRUE(WriteTextPdf(pdf.c_str(), {{"Page one", "WWWWWWWW"}}));
    ASSERT_TRUE(WriteSettingsFile(data.dir, "ShowMenubar = false\nShowToolbar = false\n"));
    ViewerProcess viewer(pdf, data.dir);
    ASSERT_TRUE(viewer.started);
    HWND frame = viewer.WaitForPaintedFrame();
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(nullptr, GetMenu(frame)) << "ShowMenubar = false at start";
    EXPECT_FALSE(ToolbarShown(frame)) << "ShowToolbar = false at start";

    // F8 shows the toolbar the user does not see (not hides it a second time)
    PostMessageW(frame, WM_KEYDOWN, VK_F8, 0);
    PostMessageW(frame, WM_KEYUP, VK_F8, 0xC0000001);
    EXPECT_TRUE(PumpUntil([&] { return ToolbarShown(frame); }));
    // F9 brings the menu bar back
    PostMessageW(frame, WM_KEYDOWN, VK_F9, 0);
    PostMessageW(frame, WM_KEYUP, VK_F9, 0xC0000001);
    EXPECT_TRUE(PumpUntil([&] { return GetMenu(frame) != nullptr; }));
}

// The settings file of this test program changed from outside, with the
// watcher of the program running: the frames follow it.
class SettingsReloadTest : public DocWindowTest {
  protected:
    std::string path;
    std::string original;
    bool hadFile = false;

    void SetUp() override {
        EnsureDefaultPolicies();
        path = GetSettingsPathTemp();
        hadFile = file::Exists(path.c_str());
        ByteSlice text = SerializeGlobalPrefs(gGlobalPrefs, nullptr);
        original.assign((const char*)text.d, text.size);
        free(text.d);
        ASSERT_TRUE(WriteAll(original));
        StartWatchingSettingsFile();
    }
    void TearDown() override {
        StopWatchingSettingsFile();
        DocWindowTest::TearDown();
        // the reload replaced the process's settings: the tests after this
        // one get them as the test program first made them
        GlobalPrefs* reloaded = gGlobalPrefs;
        gGlobalPrefs = ParseGlobalPrefs(nullptr);
        NormalizeLoadedPrefs(gGlobalPrefs, GetWeeksSince2011());
        gGlobalPrefs->NoHomeTab = true;
        LoadThemes(gGlobalPrefs);
        ApplyPrefsTheme(gGlobalPrefs);
        DeleteGlobalPrefs(reloaded);
        SetCurrentLangByCode("en");
        // the tests after this one find the folder as it was
        if (!hadFile) {
            DeleteFileA(path.c_str());
        }
    }

    std::string ReadAll() {
        ByteSlice d = file::ReadFile(path.c_str());
        std::string text((const char*)d.d, d.size);
        free(d.d);
        return text;
    }
    // The replacing rename fails while the file is open elsewhere (the
    // program reading it back after its own save): the edit is made again,
    // as an editor's user would save again, until it is in.
    bool WriteAll(const std::string& text) {
        DWORD start = GetTickCount();
        for (;;) {
            if (file::WriteFile(path.c_str(), ByteSlice((const u8*)text.data(), text.size()))) {
                return true;
            }
            if (GetTickCount() - start > kUiWaitMs) {
                ADD_FAILURE() << "the settings file could not be written, error " << GetLastError();
                return false;
            }
            PumpUntil([] { return false; }, 50);
        }
    }
    // the original text with key's value replaced
    std::string With(const std::string& text, const char* key, const char* value) {
        std::string res = text;
        size_t at = res.find(std::string("\n") + key + " = ");
        EXPECT_NE(std::string::npos, at) << key;
        if (at != std::string::npos) {
            size_t from = at + 1 + strlen(key) + 3;
            res.replace(from, res.find('\n', from) - from, value);
        }
        return res;
    }
};

TEST_F(SettingsReloadTest, MenuBarAndToolbarFollowTheChangedFile) {
    // the frame's own caption, where the menu bar shows (tabs in the caption
    // keep it hidden)
    original = With(original, "UseTabs", "false");
    ASSERT_TRUE(WriteAll(original));
    gGlobalPrefs->UseTabs = false;
    MainWindow* win = LoadShown(WriteDoc("tessary-settings-reload.pdf", {"one"}));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(GetMenu(win->hwndFrame) != nullptr && ToolbarShown(win->hwndFrame));

    std::string hidden = With(With(original, "ShowMenubar", "false"), "ShowToolbar", "false");
    ASSERT_TRUE(WriteAll(hidden));
    // a save the load queued may still replace the file: the edit is made
    // again until the program has read it
    EXPECT_TRUE(PumpUntil([&] {
        if (ReadAll() != hidden && gGlobalPrefs->ShowToolbar) {
            WriteAll(hidden);
        }
        return !GetMenu(win->hwndFrame) && !ToolbarShown(win->hwndFrame);
    }));
    EXPECT_FALSE(gGlobalPrefs->ShowToolbar);

    // F8 starts from what the window shows
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleToolbar, 0);
    EXPECT_TRUE(ToolbarShown(win->hwndFrame));
    EXPECT_TRUE(gGlobalPrefs->ShowToolbar);

    // F8's own save reaches the file first: an edit written before it would
    // be replaced by it
    EXPECT_TRUE(PumpUntil([&] { return ReadAll().find("\nShowToolbar = true") != std::string::npos; }));
    ASSERT_TRUE(WriteAll(original));
    EXPECT_TRUE(PumpUntil([&] { return GetMenu(win->hwndFrame) && ToolbarShown(win->hwndFrame); }));
}

// UiLanguage changed in the file relabels the open frames as the language
// command does, and changing it back returns them to English.
TEST_F(SettingsReloadTest, LanguageFollowsTheChangedFile) {
    // a document with an outline: its bookmarks pane is made and titled
    MainWindow* win = LoadShown(WriteRaw("tessary-settings-lang.pdf", MakeOutlinePdf()));
    ASSERT_NE(nullptr, win);
    if (!win->tocVisible) {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleBookmarks, 0);
    }
    ASSERT_NE(nullptr, win->tocLabelWithClose);
    auto fileMenu = [&] {
        WCHAR buf[128] = {};
        GetMenuStringW(win->menu, 0, buf, 128, MF_BYPOSITION);
        return std::string(ToUtf8Temp(buf));
    };
    auto pageLabel = [&] { return std::string(HwndGetTextTemp(win->hwndPageLabel)); };
    auto tocTitle = [&] { return std::string(HwndGetTextTemp(win->tocLabelWithClose->hwnd)); };
    ASSERT_EQ("&File", fileMenu());

    struct Case {
        const char* lang;
        const char* fileMenu;
        const char* pageLabel;
        const char* tocTitle;
    } cases[] = {
        {"de", "&Datei", "Seite:", "Lesezeichen"},
        {"en", "&File", "Page:", "Bookmarks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        std::string text = With(original, "UiLanguage", c.lang);
        ASSERT_TRUE(WriteAll(text));
        EXPECT_TRUE(PumpUntil([&] {
            if (ReadAll() != text && !str::Eq(gGlobalPrefs->UiLanguage, c.lang)) {
                WriteAll(text);
            }
            return fileMenu() == c.fileMenu;
        })) << fileMenu();
        EXPECT_EQ(c.pageLabel, pageLabel());
        EXPECT_EQ(c.tocTitle, tocTitle());
    }
}

namespace {

// The program makes its custom commands and key tables again after every
// settings load; its entry installs that, this test program does it here.
class CommandsRebuiltOnLoad {
  public:
    CommandsRebuiltOnLoad() {
        prev = gSettingsHooks.afterLoad;
        gSettingsHooks.afterLoad = [](GlobalPrefs* prefs) {
            if (prev) {
                prev(prefs);
            }
            RebuildCustomCommands(prefs);
            DestroyAcceleratorTables();
        };
    }
    ~CommandsRebuiltOnLoad() {
        gSettingsHooks.afterLoad = prev;
        FreeCustomCommands();
        DestroyAcceleratorTables();
    }

  private:
    static inline void (*prev)(GlobalPrefs*) = nullptr;
};

// the id of the menu-bar item whose text starts with text; 0 when none
int MenuItemIdByText(MainWindow* win, const char* text) {
    for (const TrackedMenuItem& it : OpenedMenuBarItems(win)) {
        if (str::StartsWith(it.text.c_str(), text)) {
            return it.id;
        }
    }
    return 0;
}

} // namespace

// A zoom item of the menu made before the settings changed (a menu still
// open, a command on its way) no longer matches any command after the
// reload: it must not run one of the new ones.
TEST_F(SettingsReloadTest, AnOldCustomCommandIdRunsNothingAfterAReload) {
    CommandsRebuiltOnLoad rebuild;
    MainWindow* win = LoadShown(WriteDoc("tessary-settings-ids.pdf", {"one"}));
    ASSERT_NE(nullptr, win);
    auto reloadWith = [&](const char* levels, float first) {
        // the settings in force may name zoom levels already
        std::string text = original.find("\nZoomLevels = ") != std::string::npos
                               ? With(original, "ZoomLevels", levels)
                               : original + "\nZoomLevels = " + levels + "\n";
        ASSERT_TRUE(WriteAll(text));
        EXPECT_TRUE(PumpUntil([&] {
            SmallArray<float>* z = gGlobalPrefs->ZoomLevels;
            bool loaded = z && z->len > 0 && (*z)[0] == first;
            if (!loaded && ReadAll() != text) {
                WriteAll(text);
            }
            return loaded;
        }));
    };
    auto zoom = [&] { return win->ctrl->GetZoomVirtual(false); };

    ASSERT_NO_FATAL_FAILURE(reloadWith("25 50", 25.f));
    int oldId = MenuItemIdByText(win, "25%");
    ASSERT_GE(oldId, kFirstCustomCmdId);
    SendMessageW(win->hwndFrame, WM_COMMAND, oldId, 0);
    ASSERT_EQ(25.f, zoom());

    ASSERT_NO_FATAL_FAILURE(reloadWith("300 400", 300.f));
    SendMessageW(win->hwndFrame, WM_COMMAND, oldId, 0);
    EXPECT_EQ(25.f, zoom()) << "the old item ran a command of the new settings";
    EXPECT_EQ(0, MenuItemIdByText(win, "25%"));
    // the new items run their own levels
    int newId = MenuItemIdByText(win, "400%");
    ASSERT_GT(newId, oldId);
    SendMessageW(win->hwndFrame, WM_COMMAND, newId, 0);
    EXPECT_EQ(400.f, zoom());
}

namespace {

// the toolbar's icon size, 0 without icons
int ToolbarIconSize(MainWindow* win) {
    auto list = (HIMAGELIST)SendMessageW(win->hwndToolbar, TB_GETIMAGELIST, 0, 0);
    int dx = 0;
    int dy = 0;
    return list && ImageList_GetIconSize(list, &dx, &dy) ? dx : 0;
}

// the command of the toolbar's text button reading text; 0 when none
int ToolbarTextButtonCmd(MainWindow* win, const char* text) {
    int n = (int)SendMessageW(win->hwndToolbar, TB_BUTTONCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        // by its place: the command of a text button may be a built-in
        // button's too
        WCHAR buf[128] = {};
        TBBUTTONINFOW bi{};
        bi.cbSize = sizeof(bi);
        bi.dwMask = TBIF_BYINDEX | TBIF_TEXT | TBIF_COMMAND;
        bi.pszText = buf;
        bi.cchText = (int)dimof(buf);
        if (SendMessageW(win->hwndToolbar, TB_GETBUTTONINFOW, i, (LPARAM)&bi) >= 0 && bi.idCommand > 0 &&
            str::Eq(ToUtf8Temp(buf), text)) {
            return bi.idCommand;
        }
    }
    return 0;
}

} // namespace

// The toolbar is made anew by every load of the settings: a button added to
// Shortcuts shows at once and runs its command, a new ToolbarSize gives new
// icons, and each time the page box, the page count and the find box's text
// stay what they were.
TEST_F(SettingsReloadTest, ToolbarMadeAnewKeepsWhatItShowedAndShowsTheNewButtons) {
    CommandsRebuiltOnLoad rebuild;
    std::vector<std::string> pages;
    for (int i = 1; i <= 12; i++) {
        pages.push_back("page text " + std::to_string(i));
    }
    MainWindow* win = LoadShown(WriteDoc("tessary-settings-toolbar.pdf", pages));
    ASSERT_NE(nullptr, win);
    win->ctrl->GoToPage(5, false);
    // typed in the find box (found nowhere, so the view stays)
    SetFocus(win->hwndFindEdit);
    for (char c : std::string("zqx")) {
        SendMessageW(win->hwndFindEdit, WM_CHAR, c, 0);
    }
    ASSERT_TRUE(PumpUntil([&] { return !IsFindRunning(win); }));
    auto showsItsPlace = [&] {
        return std::string(HwndGetTextTemp(win->hwndPageEdit)) == "5" &&
               std::string(HwndGetTextTemp(win->hwndPageTotal)) == " / 12" &&
               std::string(HwndGetTextTemp(win->hwndFindEdit)) == "zqx" && GetFocus() == win->hwndFindEdit;
    };
    ASSERT_TRUE(showsItsPlace());
    int size = ToolbarIconSize(win);
    ASSERT_GT(size, 0);
    auto reloadWith = [&](const std::string& text, const std::function<bool()>& loaded) {
        ASSERT_TRUE(WriteAll(text));
        EXPECT_TRUE(PumpUntil([&] {
            if (!loaded() && ReadAll() != text) {
                WriteAll(text);
            }
            return loaded();
        }));
    };

    // a button put first into Shortcuts (the file writes it with its lines)
    const char* button = "[\r\nCmd = CmdZoomIn\r\nToolbarText = Bigger\r\n]\r\n";
    size_t at = original.find("\nShortcuts [");
    std::string withButton = original;
    if (at == std::string::npos) {
        withButton += std::string("\r\nShortcuts [\r\n") + button + "]\r\n";
    } else {
        withButton.insert(original.find('\n', at + 1) + 1, button);
    }
    reloadWith(withButton, [&] { return ToolbarTextButtonCmd(win, "Bigger") != 0; });
    EXPECT_TRUE(showsItsPlace()) << "page box '" << HwndGetTextTemp(win->hwndPageEdit) << "', count '"
                                 << HwndGetTextTemp(win->hwndPageTotal) << "'";
    float zoom = win->ctrl->GetZoomVirtual(true);
    SendMessageW(win->hwndFrame, WM_COMMAND, ToolbarTextButtonCmd(win, "Bigger"), 0);
    EXPECT_GT(win->ctrl->GetZoomVirtual(true), zoom) << "the new button runs its command";

    int bigger = size + 8;
    reloadWith(With(withButton, "ToolbarSize", std::to_string(bigger).c_str()),
               [&] { return ToolbarIconSize(win) == bigger; });
    EXPECT_TRUE(showsItsPlace()) << "page box '" << HwndGetTextTemp(win->hwndPageEdit) << "', count '"
                                 << HwndGetTextTemp(win->hwndPageTotal) << "'";
    EXPECT_NE(0, ToolbarTextButtonCmd(win, "Bigger"));
}

// A reloaded FullPathInTitle names the document by its whole path in the
// frame's title as in its tab.
TEST_F(SettingsReloadTest, TheFrameTitleFollowsFullPathInTitle) {
    std::string path = WriteDoc("tessary-settings-title.pdf", {"one"});
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    auto title = [&] { return std::string(HwndGetTextTemp(win->hwndFrame)); };
    ASSERT_EQ(0u, title().rfind("tessary-settings-title.pdf", 0)) << title();
    std::string text = With(original, "FullPathInTitle", "true");
    ASSERT_TRUE(WriteAll(text));
    EXPECT_TRUE(PumpUntil([&] {
        if (!gGlobalPrefs->FullPathInTitle && ReadAll() != text) {
            WriteAll(text);
        }
        return gGlobalPrefs->FullPathInTitle;
    }));
    std::string fullPath = win->CurrentTab()->filePath;
    EXPECT_EQ(0u, title().rfind(fullPath, 0)) << title();
}
