// The find and copy commands where the toolbar's boxes are concerned: Find
// asks through its dialog when the find box is out of sight, and Copy and
// Select All act on a box that has the focus instead of the document.
#include <windows.h>

#include "DialogTestUtil.h"
#include "DocWindowTest.h"
#include "KeyboardInput.h"
#include "UiCommandTestUtil.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsFile.h"
#include "base/StrConv.h"
#include "base/WinUtil.h"
#include "ui/canvas/Selection.h"
#include "ui/commands/Commands.h"
#include "ui/dialogs/DialogIds.h"
#include "ui/find/Find.h"
#include "ui/toolbar/Toolbar.h"

#include <commctrl.h>

namespace {

// Drives a real frame with command messages and typed keys, then reads the outcome back from the
// edit controls, the clipboard and the tab's selection. The test documents are laid out so that
// the page number of the selected hit tells which search ran. The toolbar setting is global to the
// process and the toggle command changes it, so the fixture puts it back after each test. Commands
// are sent synchronously but a search ends later on its own, so the result is looked at only after
// pumping messages until it is over.
class FindBoxCommandsTest : public DocWindowTest {
  protected:
    bool prevShowToolbar = true;

    void SetUp() override {
        EnsureDefaultPolicies();
        prevShowToolbar = gGlobalPrefs->ShowToolbar;
        // the toolbar toggle saves the settings: not the user's file
        gDontSaveSettings = true;
    }

    void TearDown() override {
        gGlobalPrefs->ShowToolbar = prevShowToolbar;
        gDontSaveSettings = false;
        DocWindowTest::TearDown();
    }

    static void Command(MainWindow* win, int cmdId) {
        SendMessageW(win->hwndFrame, WM_COMMAND, cmdId, 0);
    }

    // Page of the first selected piece, or 0 when there is no tab or nothing is selected. Pages
    // count from 1, so 0 cannot be mistaken for a hit.
    static int SelectedPage(MainWindow* win) {
        WindowTab* tab = win->CurrentTab();
        if (!tab || !tab->selectionOnPage || tab->selectionOnPage->len == 0) {
            return 0;
        }
        return (*tab->selectionOnPage)[0].pageNo;
    }
};

// ToolbarOff changes the global setting and has to be toggled back after the round; FullScreen is
// state of the window and goes with it.
enum class HiddenBy { ToolbarOff, FullScreen };

} // namespace

TEST_F(FindBoxCommandsTest, FindAsksThroughTheDialogWhenTheFindBoxIsOutOfSight) {
    // only a case-sensitive search for "needle" skips page 2
    std::string path = WriteDoc("tessary-find-dialog.pdf", {"plain", "a Needle here", "plain", "a needle there"});
    struct Case {
        const char* name;
        HiddenBy hiddenBy;
    };
    Case cases[] = {{"toolbar off", HiddenBy::ToolbarOff}, {"full screen", HiddenBy::FullScreen}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be on before the window loads: the command below is a toggle and would otherwise
        // show the toolbar instead of hiding it.
        gGlobalPrefs->ShowToolbar = true;
        MainWindow* win = LoadShown(path);
        ASSERT_NE(nullptr, win);
        ASSERT_NE(nullptr, win->hwndFindEdit);
        SetWindowTextW(win->hwndFindEdit, L"Needle");
        SendMessageW(win->hwndFindEdit, EM_SETMODIFY, FALSE, 0);
        if (c.hiddenBy == HiddenBy::ToolbarOff) {
            Command(win, CmdToggleToolbar);
            ASSERT_FALSE(gGlobalPrefs->ShowToolbar);
        } else {
            Command(win, CmdToggleFullscreen);
            ASSERT_TRUE(win->isFullScreen);
        }

        std::string initial;
        // Starts as the opposite of what is expected, so a value the driver never read fails the
        // check.
        bool initialMatchCase = true;
        // The driver has to exist before the command is sent, because SendMessage does not return
        // while the modal dialog is open. What it stores in the captured locals is read only after
        // Join.
        ModalDialogDriver drive([&](HWND dlg) {
            initial = DlgItemTextUtf8(dlg, IDC_FIND_EDIT);
            initialMatchCase = IsDlgButtonChecked(dlg, IDC_MATCH_CASE) == BST_CHECKED;
            SetDlgItemTextW(dlg, IDC_FIND_EDIT, L"needle");
            CheckDlgButton(dlg, IDC_MATCH_CASE, BST_CHECKED);
            PressDialogButton(dlg, IDOK);
        });
        Command(win, CmdFindFirst);
        ASSERT_TRUE(drive.Join()) << "no Find dialog";
        EXPECT_EQ("Needle", initial);
        EXPECT_FALSE(initialMatchCase);
        ASSERT_TRUE(PumpUntil([&] { return !IsFindRunning(win) && SelectedPage(win) != 0; }));
        // From the first page, a search that ignored case would stop at "Needle" on page 2; only
        // the box ticked in the dialog carries it on to page 4.
        EXPECT_EQ(4, SelectedPage(win));
        EXPECT_EQ("needle", std::string(HwndGetTextTemp(win->hwndFindEdit)));
        EXPECT_TRUE(win->findMatchCase);
        EXPECT_NE(0, SendMessageW(win->hwndToolbar, TB_ISBUTTONCHECKED, CmdFindToggleMatchCase, 0));

        // a cancelled dialog changes nothing and searches nothing
        ModalDialogDriver cancel([](HWND dlg) {
            // Both inputs differ from the current state, and "plain" is on pages 1 and 3, so
            // anything taken over from the cancelled dialog would show in the box, the flag or the
            // selected page.
            SetDlgItemTextW(dlg, IDC_FIND_EDIT, L"plain");
            CheckDlgButton(dlg, IDC_MATCH_CASE, BST_UNCHECKED);
            PressDialogButton(dlg, IDCANCEL);
        });
        Command(win, CmdFindFirst);
        ASSERT_TRUE(cancel.Join());
        EXPECT_FALSE(IsFindRunning(win));
        EXPECT_EQ("needle", std::string(HwndGetTextTemp(win->hwndFindEdit)));
        EXPECT_TRUE(win->findMatchCase);
        EXPECT_EQ(4, SelectedPage(win));

        if (c.hiddenBy == HiddenBy::ToolbarOff) {
            Command(win, CmdToggleToolbar);
        }
        // Takes the first window each time because the list shrinks as frames are destroyed; the
        // next round then loads the document into a new window.
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
    }
}

TEST_F(FindBoxCommandsTest, CopyAndSelectAllActOnTheFocusedBoxNotOnTheDocument) {
    MainWindow* win = LoadShown(WriteDoc("tessary-box-copy.pdf", {"Alpha words of the page", "more"}));
    ASSERT_NE(nullptr, win);
    struct Case {
        const char* name;
        HWND box;
        const wchar_t* text;
    };
    Case cases[] = {{"find box", win->hwndFindEdit, L"box words"}, {"page box", win->hwndPageEdit, L"2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, c.box);
        // the document has a selection the commands must leave alone
        SelectAll(win, false);
        ASSERT_NE(0, SelectedPage(win));
        SetWindowTextW(c.box, c.text);
        SetFocus(c.box);
        if (GetFocus() != c.box) {
            GTEST_SKIP() << "the box did not take the focus (no window manager activates the frame)";
        }
        // Puts the caret at the start with nothing selected, so the full selection read below can
        // come only from the command.
        SendMessageW(c.box, EM_SETSEL, 0, 0);

        Command(win, CmdSelectAll);
        // Seeded with values that match neither expectation; for "box words" the range must come
        // back as 0 to 9.
        DWORD selStart = 1, selEnd = 0;
        SendMessageW(c.box, EM_GETSEL, (WPARAM)&selStart, (LPARAM)&selEnd);
        EXPECT_EQ(0u, selStart);
        EXPECT_EQ((DWORD)wcslen(c.text), selEnd);

        ASSERT_TRUE(OpenClipboard(nullptr));
        // Emptied first, so that text found afterwards was put there by the copy command and not
        // left from the round before.
        EmptyClipboard();
        CloseClipboard();
        Command(win, CmdCopySelection);
        EXPECT_EQ(ToUtf8Temp(c.text), ClipboardText());
        EXPECT_NE(0, SelectedPage(win));
    }
}

// Ctrl+Backspace typed in the find box deletes the word before the caret
// with the blanks after it, as in the system's other text fields, instead
// of putting the control character the edit control makes of it.
TEST_F(FindBoxCommandsTest, CtrlBackspaceInTheFindBoxDeletesTheWordBeforeTheCaret) {
    MainWindow* win = LoadShown(WriteDoc("tessary-box-ctrl-back.pdf", {"one page"}));
    ASSERT_NE(nullptr, win);
    // Typed keys go to the foreground window, so the frame must be in front before its box can
    // receive them.
    ASSERT_TRUE(ForegroundFrame(win));
    SetFocus(win->hwndFindEdit);
    if (GetFocus() != win->hwndFindEdit) {
        GTEST_SKIP() << "the box did not take the focus (no window manager activates the frame)";
    }
    TypeEach({'O', 'N', 'E', VK_SPACE, 'T', 'W', 'O', VK_SPACE, VK_SPACE});
    // Waits for all the typed text, both trailing blanks included, before the shortcut is tried.
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return WindowTextUtf8(win->hwndFindEdit) == "one two  "; }))
        << "find box: '" << WindowTextUtf8(win->hwndFindEdit) << "'";
    // The caret is at the end: "two" and its two blanks go together, while the blank after "one"
    // stays.
    Type({VK_CONTROL, VK_BACK});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return WindowTextUtf8(win->hwndFindEdit) == "one "; }))
        << "find box: '" << WindowTextUtf8(win->hwndFindEdit) << "'";
    Type({VK_CONTROL, VK_BACK});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return WindowTextUtf8(win->hwndFindEdit).empty(); }))
        << "find box: '" << WindowTextUtf8(win->hwndFindEdit) << "'";
}
