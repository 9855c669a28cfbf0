// Keys typed on a frame as the keyboard delivers them (hardware input, with
// the frame's shortcuts translated as the program's message loop does):
// Alt+Left and Alt+Right go back and forward, and the Alt release that ends
// them leaves the menu bar closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocWindowTest.h"
#include "UiTestUtil.h"
#include "ui/commands/Accelerators.h"

namespace {

void Type(std::vector<WORD> down) {
    std::vector<INPUT> inputs;
    for (WORD vk : down) {
        INPUT in = {INPUT_KEYBOARD};
        in.ki.wVk = vk;
        inputs.push_back(in);
    }
    for (auto it = down.rbegin(); it != down.rend(); ++it) {
        INPUT in = {INPUT_KEYBOARD};
        in.ki.wVk = *it;
        in.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(in);
    }
    SendInput((UINT)inputs.size(), inputs.data(), sizeof(INPUT));
}

// the program's message loop: shortcuts first, then the usual dispatch
bool PumpWithShortcutsUntil(const std::function<bool()>& cond) {
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            HWND target = msg.hwnd;
            HACCEL accel = AcceleratorTableForMessage(&msg, &target);
            if (accel && TranslateAcceleratorW(target, accel, &msg)) {
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (cond()) {
            return true;
        }
        if (GetTickCount() - start > kUiWaitMs) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

bool InMenuMode() {
    GUITHREADINFO gti = {sizeof(gti)};
    return GetGUIThreadInfo(GetCurrentThreadId(), &gti) && ((gti.flags & GUI_INMENUMODE) || gti.hwndMenuOwner);
}

class CanvasKeyboardTest : public DocWindowTest {};

} // namespace

TEST_F(CanvasKeyboardTest, AltArrowsNavigateWithoutOpeningTheMenuBar) {
    MainWindow* win = LoadShown(WriteDoc("tessary-alt-keys.pdf", {"one", "two", "three", "four", "five"}));
    ASSERT_NE(nullptr, win);
    SetForegroundWindow(win->hwndFrame);
    SetFocus(win->hwndFrame);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == win->hwndFrame; }));
    auto pageIs = [&](int page) { return PumpWithShortcutsUntil([&] { return win->ctrl->CurrentPageNo() == page; }); };

    Type({VK_END});
    ASSERT_TRUE(pageIs(5)) << "no keyboard input reaches the frame";
    Type({VK_MENU, VK_LEFT});
    EXPECT_TRUE(pageIs(1));
    Type({VK_MENU, VK_RIGHT});
    EXPECT_TRUE(pageIs(5));
    EXPECT_FALSE(InMenuMode());
    // the next key reaches the document, not an opened menu bar
    Type({VK_HOME});
    EXPECT_TRUE(pageIs(1));
    EXPECT_FALSE(InMenuMode());
}
