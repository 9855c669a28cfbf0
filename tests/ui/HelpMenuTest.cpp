// Help > Manual, Help > Keyboard Shortcuts and Settings > Advanced Options
// chosen from the menu of a real frame; what they open is read back from
// the shell requests (nothing is really started) and the files written.
#include <gtest/gtest.h>

#include "DocWindowTest.h"
#include "KeyboardInput.h"
#include "RecordingLauncher.h"
#include "UiCommandTestUtil.h"
#include "core/SettingsFile.h"
#include "base/File.h"
#include "base/StrConv.h"
#include "ui/home/AboutWindow.h"
#include "ui/menus/CommandIds.h"

#include <string>

namespace {

// the shell has no program for any file
class NoEditorLauncher : public RecordingLauncher {
  public:
    bool OpenFile(const char* path) override {
        RecordingLauncher::OpenFile(path);
        return false;
    }
};

class HelpMenuTest : public DocWindowTest {
  protected:
    void SetUp() override {
        EnsureDefaultPolicies();
    }
};

// the file the launcher was asked to open, "" when none
std::string OpenedFile(const RecordingLauncher& l) {
    for (const std::string& c : l.calls) {
        if (c.rfind("file ", 0) == 0) {
            return c.substr(5);
        }
    }
    return "";
}

std::string ReadText(const std::string& path) {
    ByteSlice d = file::ReadFile(path.c_str());
    std::string s = d.d ? std::string((const char*)d.d, d.size) : "";
    free(d.d);
    return s;
}

// the tooltip window of this process with a tool over owner's client area
HWND TooltipServing(HWND owner) {
    HWND tip = nullptr;
    while ((tip = FindWindowExW(nullptr, tip, TOOLTIPS_CLASSW, nullptr)) != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(tip, &pid);
        TOOLINFOW ti = {sizeof(ti)};
        if (pid == GetCurrentProcessId() && SendMessageW(tip, TTM_ENUMTOOLSW, 0, (LPARAM)&ti) && ti.hwnd == owner) {
            return tip;
        }
    }
    return nullptr;
}

} // namespace

TEST_F(HelpMenuTest, ManualAndShortcutPagesOpenFromTheBuiltInManual) {
    MainWindow* win = LoadShown(WriteDoc("tessary-help.pdf", {"one"}));
    ASSERT_NE(nullptr, win);
    struct Case {
        int cmd;
        const char* page;
        std::vector<const char*> says;
    } cases[] = {
        {CmdHelpOpenManual, "Tessary-documentation.html", {"<title>Tessary manual</title>", "Keyboard-shortcuts.html"}},
        // the shortcuts are the program's own
        {CmdHelpOpenKeyboardShortcuts, "Keyboard-shortcuts.html", {"<td>Ctrl + B</td><td>Add Favorite</td>", "<td>F1</td>"}},
    };
    for (const Case& c : cases) {
        RecordingLauncher launcher;
        SendMessageW(win->hwndFrame, WM_COMMAND, c.cmd, 0);
        std::string opened = OpenedFile(launcher);
        ASSERT_TRUE(str::EndsWith(opened.c_str(), c.page)) << opened;
        std::string text = ReadText(opened);
        for (const char* s : c.says) {
            EXPECT_NE(std::string::npos, text.find(s)) << c.page << " lacks " << s;
        }
    }
}

TEST_F(HelpMenuTest, ManualThatCannotBeShownSaysSo) {
    MainWindow* win = LoadShown(WriteDoc("tessary-help-fail.pdf", {"one"}));
    ASSERT_NE(nullptr, win);
    NoEditorLauncher launcher;
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdHelpOpenManual, 0);
    EXPECT_FALSE(OpenedFile(launcher).empty());
    EXPECT_EQ(1u, ChildTextsStartingWith(win->hwndCanvas, "The manual could not be opened.").size());
}

TEST_F(HelpMenuTest, SettingsFileWithoutEditorOffersItsFolder) {
    MainWindow* win = LoadShown(WriteDoc("tessary-help-settings.pdf", {"one"}));
    ASSERT_NE(nullptr, win);
    std::string settings = GetSettingsPathTemp();
    bool made = !file::Exists(settings.c_str());
    if (made) {
        ASSERT_TRUE(file::WriteFile(settings.c_str(), ByteSlice((const u8*)"\n", 1)));
    }
    NoEditorLauncher launcher;
    std::string asked;
    DialogAnswerer yes(L"Advanced Options", [&](HWND box) {
        asked = MessageBoxText(box);
        SendMessageW(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
    });
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdAdvancedOptions, 0);
    EXPECT_TRUE(yes.Join());
    ASSERT_EQ(2u, launcher.calls.size());
    EXPECT_EQ("file " + settings, launcher.calls[0]);
    EXPECT_EQ("folder " + settings, launcher.calls[1]);
    EXPECT_NE(std::string::npos, asked.find(settings)) << asked;
    if (made) {
        DeleteFileA(settings.c_str());
    }
}

// Help > About opens the About window; Ctrl+C typed there copies what it
// shows, and Escape closes it.
TEST_F(HelpMenuTest, CtrlCInTheAboutWindowCopiesItsText) {
    MainWindow* win = LoadShown(WriteDoc("tessary-help-about.pdf", {"one"}));
    ASSERT_NE(nullptr, win);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdHelpAbout, 0);
    HWND about = gHwndAbout;
    ASSERT_NE(nullptr, about);
    SetForegroundWindow(about);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == about; }));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    Type({VK_CONTROL, 'C'});
    std::string want = std::string("Tessary ") + AboutVersionText() + "\r\n";
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return ClipboardText().rfind(want, 0) == 0; })) << ClipboardText();
    Type({VK_ESCAPE});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return gHwndAbout == nullptr; }));
}

// A press and a release on the same link of the About window open its page
// through the shell (as the policies allow links); a release on another
// link opens nothing. Over a link the pointer is a hand and its text shows.
TEST_F(HelpMenuTest, TheAboutWindowsLinksOpenOnPressAndReleaseOnTheSameLink) {
    MainWindow* win = LoadShown(WriteDoc("tessary-help-about-links.pdf", {"one"}));
    ASSERT_NE(nullptr, win);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdHelpAbout, 0);
    HWND about = gHwndAbout;
    ASSERT_NE(nullptr, about);
    UpdateWindow(about);
    ASSERT_TRUE(PumpUntil([] { return gAboutLinks.len == 5; }));
    auto center = [](StaticLinkInfo* l) { return MAKELPARAM(l->rect.x + l->rect.dx / 2, l->rect.y + l->rect.dy / 2); };
    RecordingLauncher launcher;
    StaticLinkInfo* first = gAboutLinks[0];
    std::string target = first->target;
    SendMessageW(about, WM_LBUTTONDOWN, MK_LBUTTON, center(first));
    SendMessageW(about, WM_LBUTTONUP, 0, center(gAboutLinks[1]));
    EXPECT_TRUE(launcher.calls.empty()) << "released on another link";
    SendMessageW(about, WM_LBUTTONDOWN, MK_LBUTTON, center(gAboutLinks[0]));
    SendMessageW(about, WM_LBUTTONUP, 0, center(gAboutLinks[0]));
    ASSERT_EQ(1u, launcher.calls.size());
    EXPECT_EQ("url " + target, launcher.calls[0]);

    POINT pt = {first->rect.x + first->rect.dx / 2, first->rect.y + first->rect.dy / 2};
    ClientToScreen(about, &pt);
    SetCursorPos(pt.x, pt.y);
    SendMessageW(about, WM_SETCURSOR, (WPARAM)about, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(LoadCursorW(nullptr, IDC_HAND), GetCursor());
    // the link's hover text: a tooltip serving the About window, itself a
    // popup of no window
    HWND tip = TooltipServing(about);
    ASSERT_NE(nullptr, tip);
    EXPECT_EQ(nullptr, GetWindow(tip, GW_OWNER));
    DestroyWindow(about);
}
