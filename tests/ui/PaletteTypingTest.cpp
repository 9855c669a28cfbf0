// The command palette as a user works it: opened by its key on the frame,
// searched by typing, acted on by its keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocWindowTest.h"
#include "KeyboardInput.h"
#include "base/StrConv.h"
#include "core/FileHistory.h"
#include "ui/commands/CommandOps.h"
#include "ui/menus/CommandIds.h"

namespace {

// characters typed as the keyboard delivers them to the focused window
void TypeChars(const wchar_t* s) {
    std::vector<INPUT> in;
    for (; *s; s++) {
        INPUT down = {INPUT_KEYBOARD};
        down.ki.wScan = *s;
        down.ki.dwFlags = KEYEVENTF_UNICODE;
        INPUT up = down;
        up.ki.dwFlags |= KEYEVENTF_KEYUP;
        in.push_back(down);
        in.push_back(up);
    }
    SendInput((UINT)in.size(), in.data(), sizeof(INPUT));
}

// Ctrl+K on the frame, then the search typed into the palette's box; the
// palette once its list shows what the search keeps
CommandPaletteWnd* OpenAndType(MainWindow* win, const wchar_t* search) {
    if (!ForegroundFrame(win)) {
        return nullptr;
    }
    Type({VK_CONTROL, 'K'});
    if (!PumpWithShortcutsUntil([] { return gCommandPaletteWnd && GetFocus() == gCommandPaletteWnd->hwndEdit; })) {
        return nullptr;
    }
    TypeChars(search);
    std::string want(ToUtf8Temp(search));
    PumpWithShortcutsUntil([&] { return gCommandPaletteWnd && want == HwndGetTextTemp(gCommandPaletteWnd->hwndEdit); });
    return gCommandPaletteWnd;
}

std::vector<std::string> ShownTexts(CommandPaletteWnd* p) {
    std::vector<std::string> res;
    for (PaletteItem* it : p->shown) {
        res.push_back(it->text);
    }
    return res;
}

bool CloseByEscape() {
    TypeEach({VK_ESCAPE});
    return PumpWithShortcutsUntil([] { return gCommandPaletteWnd == nullptr; }) && PumpUntilQueuedUiTasksRan();
}

bool InHistory(const std::string& path) {
    return gFileHistory.Find(path.c_str()) != nullptr;
}

} // namespace

class PaletteTypingTest : public QuietDocWindowTest {};

// The inverse-search item names the state inverse search is in: on while
// double clicks search back, off after the command turned them off.
TEST_F(PaletteTypingTest, InverseSearchItemNamesItsCurrentState) {
    MainWindow* win = LoadShown(WriteDoc("tessary-palette-inverse.pdf", {"one"}));
    ASSERT_TRUE(win);
    ASSERT_FALSE(gNoInverseSearch) << "inverse search starts switched on";
    const std::vector<std::string> states = {"Toggle Inverse Search: on", "Toggle Inverse Search: off"};
    for (const std::string& want : states) {
        CommandPaletteWnd* p = OpenAndType(win, L">toggle inverse search");
        ASSERT_TRUE(p);
        EXPECT_EQ(std::vector<std::string>{want}, ShownTexts(p));
        ASSERT_TRUE(CloseByEscape());
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleInverseSearch, 0);
    }
    EXPECT_FALSE(gNoInverseSearch) << "toggled twice: on again";
}

// Delete in the file list takes the selected entry out of the history, also
// the entry of a document that is open: its tab stays and closes as usual.
TEST_F(PaletteTypingTest, DeleteTakesAnOpenDocumentOutOfTheHistory) {
    std::string open = WriteDoc("tessary-palette-forget-open.pdf", {"one"});
    std::string kept = WriteDoc("tessary-palette-forget-kept.pdf", {"one"});
    MainWindow* win = LoadShown(open);
    ASSERT_TRUE(win);
    ASSERT_EQ(win, Load(kept, win));
    ASSERT_TRUE(InHistory(open) && InHistory(kept));

    CommandPaletteWnd* p = OpenAndType(win, L"#tessary-palette-forget");
    ASSERT_TRUE(p);
    std::vector<std::string> both = ShownTexts(p);
    ASSERT_EQ(2u, both.size());
    // the most recent first: the second item is the first document
    TypeEach({VK_DOWN, VK_DELETE});
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return gCommandPaletteWnd && gCommandPaletteWnd->shown.len == 1; }, 10000))
        << "the open document's entry stayed in the list";
    EXPECT_EQ(std::vector<std::string>{both[0]}, ShownTexts(gCommandPaletteWnd));
    EXPECT_EQ(0, gCommandPaletteWnd->CurrentSelection()) << "the selection moves to the last item";
    EXPECT_FALSE(InHistory(open));
    EXPECT_TRUE(InHistory(kept));
    ASSERT_TRUE(CloseByEscape());

    // both documents still open; closing the forgotten one brings nothing back
    ASSERT_EQ(2, win->TabCount());
    TabsSelect(win, 0);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdCloseCurrentDocument, 0);
    PumpUntilQueuedUiTasksRan();
    EXPECT_EQ(1, win->TabCount());
    EXPECT_FALSE(InHistory(open));
}
