/*
 * Runs the control helpers on real edit, list box, combo box and button windows. The state is
 * mostly set up or read back with the controls' own messages, so a helper is checked against
 * Windows and not just against its counterpart. Each test makes its own windows and shares nothing
 * with the others.
 */
#include <gtest/gtest.h>

#include "base/ControlUtil.h"
#include "base/StrConv.h"
#include "TestWindow.h"

TEST(ControlUtil, EditCtrlDeletePrevWord) {
    struct Case {
        const WCHAR* text;
        int caret;
        const WCHAR* expected;
    };
    const Case cases[] = {
        {L"foo bar  ", 9, L"foo "},          // the word and the blanks after it
        {L"foo bar", 0, L"foo bar"},         // nothing before the caret
        {L"foo bar\x7f", 8, L"foo "},        // the DEL of Ctrl+Backspace goes too
        {L"foo bar baz", 7, L"foo  baz"},    // caret inside the text
        {L"   ", 3, L""},                    // blanks only
        {L"one", 3, L""},
    };
    TestWindow edit(L"EDIT", WS_POPUP | ES_AUTOHSCROLL);
    ASSERT_TRUE(edit.hwnd);
    for (const Case& c : cases) {
        SetWindowTextW(edit.hwnd, c.text);
        // Equal start and end select nothing and just place the caret. In "foo bar baz" with the
        // caret at 7, "bar" goes and the blanks on both sides stay.
        SendMessageW(edit.hwnd, EM_SETSEL, (WPARAM)c.caret, (LPARAM)c.caret);
        EditCtrlDeletePrevWord(edit.hwnd);
        EXPECT_STREQ(HwndGetTextWTemp(edit.hwnd), c.expected) << ToUtf8Temp(c.text) << " @" << c.caret;
    }
}

TEST(ControlUtil, ListAndCombo) {
    // The list is too low for its 20 items, so it can scroll and item 5 can become the top one.
    TestWindow list(L"LISTBOX", WS_POPUP | LBS_NOINTEGRALHEIGHT, 0, 0, 100, 40);
    for (int i = 0; i < 20; i++) {
        ListBoxAppendString(list.hwnd, L"item");
    }
    EXPECT_EQ(SendMessageW(list.hwnd, LB_GETCOUNT, 0, 0), 20);
    EXPECT_TRUE(ListBoxSetTopIndex(list.hwnd, 5));
    EXPECT_EQ(ListBoxGetTopIndex(list.hwnd), 5);

    TestWindow combo(L"COMBOBOX", WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 100, 200);
    CbAddString(combo.hwnd, "first");
    // The literal is split because a hex escape takes in all hex digits that follow, and the "c"
    // of "cond" is one.
    CbAddString(combo.hwnd, "s\xC3\xA9" "cond");
    CbSetCurrentSelection(combo.hwnd, 1);
    EXPECT_STREQ(HwndGetTextTemp(combo.hwnd), "s\xC3\xA9" "cond");
}

TEST(ControlUtil, ButtonIdealSizeHasPadding) {
    // BCM_GETIDEALSIZE needs the version 6 controls of the manifest
    TestWindow button(L"BUTTON", WS_POPUP | BS_PUSHBUTTON, 0, 0, 10, 10);
    HwndSetText(button.hwnd, "A longer caption");
    SIZE ideal{};
    SendMessageW(button.hwnd, BCM_GETIDEALSIZE, 0, (LPARAM)&ideal);
    Size s = ButtonGetIdealSize(button.hwnd);
    EXPECT_GT(ideal.cx, 0);
    EXPECT_GT(s.dx, (int)ideal.cx);
    EXPECT_GT(s.dy, (int)ideal.cy);
}
