// Shortcuts written in the settings file, in the real program: the commands
// they define with their arguments, the keys they take over from the
// built-in ones, the keys that still fire while the find box has the focus,
// and the lines a bad entry leaves in the log.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "../../TypedKeys.h"
#include "../../base/TempFolder.h"
#include "TessaryRun.h"

namespace {

std::string ShortcutEntry(const std::string& cmd, const std::string& key) {
    std::string s = "\t[\r\n\t\tCmd = " + cmd + "\r\n";
    if (!key.empty()) {
        s += "\t\tKey = " + key + "\r\n";
    }
    return s + "\t]\r\n";
}

void ClickAt(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    INPUT in[2] = {{INPUT_MOUSE}, {INPUT_MOUSE}};
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof(INPUT));
}

HWND FocusOfThreadOf(HWND hwnd) {
    GUITHREADINFO info = {sizeof(info)};
    return GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &info) ? info.hwndFocus : nullptr;
}

// Clicks a control of the frame and waits until the click has given it the
// keyboard: keys typed before that go to whatever had it, which on a busy
// machine is still the frame.
bool ClickToFocus(HWND frame, HWND control) {
    if (!WaitUntil([&] { return GetForegroundWindow() == frame; })) {
        return false;
    }
    ClickAt(control);
    return WaitUntil([&] { return FocusOfThreadOf(frame) == control; });
}

} // namespace

TEST(SettingsShortcuts, DefinedCommandsTakeTheirKeysAndBadEntriesAreLogged) {
    TempFolder tmp;
    std::wstring doc = tmp.dir + L"\\ten.pdf";
    ASSERT_TRUE(WriteBytes(doc, TextPdf({"one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
                                         "ten"})));
    std::string shortcuts = "Shortcuts [\r\n" + ShortcutEntry("CmdGoToNextPage 3", "ctrl-shift-f3") +
                            ShortcutEntry("CMDGOTOLASTPAGE", "Ctrl+O") + ShortcutEntry("CmdGoToFirstPage", ":") +
                            ShortcutEntry("CmdBogus", "Ctrl+J") + ShortcutEntry("CmdGoToFirstPage x", "Ctrl+Shift+K") +
                            ShortcutEntry("CmdCreateAnnotText colorful", "Ctrl+Shift+M") +
                            ShortcutEntry("CmdZoomCustom abc", "") + ShortcutEntry("CmdCommandPalette x", "") +
                            ShortcutEntry("CmdGoToNextPage", "Ctrl+") +
                            ShortcutEntry("CmdGoToFirstPage", "Ctrl+Shift+Y") +
                            ShortcutEntry("CmdGoToLastPage", "Ctrl+Shift+Y") +
                            ShortcutEntry("CmdGoToNextPage many", "Ctrl+Shift+U") +
                            ShortcutEntry("CmdGoToNextPage 0", "Ctrl+Shift+I") + "]\r\n";
    ASSERT_TRUE(WriteBytes(tmp.dir + L"\\Tessary-settings.txt", shortcuts));
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log \"" + doc + L"\"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    HWND pageBox = FindToolbarEdit(frame, true);
    HWND findBox = FindToolbarEdit(frame, false);
    ASSERT_TRUE(WaitUntil([&] { return WindowTitle(frame) == L"ten.pdf - Tessary" && WindowText(pageBox) == L"1"; }));
    auto page = [&](const wchar_t* want) { return WaitUntil([&] { return WindowText(pageBox) == want; }); };

    SetForegroundWindow(frame);
    Type({VK_CONTROL, VK_SHIFT, VK_F3});
    EXPECT_TRUE(page(L"4")) << "CmdGoToNextPage 3 on ctrl-shift-f3";
    Type({VK_CONTROL, 'O'});
    EXPECT_TRUE(page(L"10")) << "CMDGOTOLASTPAGE on Ctrl+O";
    Type({VK_SHIFT, VK_OEM_1});
    EXPECT_TRUE(page(L"1")) << "CmdGoToFirstPage on ':'";
    Type({'N'});
    EXPECT_TRUE(page(L"2")) << "N";
    Type({VK_CONTROL, VK_SHIFT, 'K'});
    EXPECT_TRUE(page(L"1")) << "CmdGoToFirstPage x keeps its key";
    Type({VK_END});
    EXPECT_TRUE(page(L"10")) << "End";
    Type({VK_HOME});
    EXPECT_TRUE(page(L"1")) << "Home";
    // a count of 0, also one without digits, repeats the move no time: only
    // the count of 3 typed after them moves
    Type({VK_CONTROL, VK_SHIFT, 'U'});
    Type({VK_CONTROL, VK_SHIFT, 'I'});
    Type({VK_CONTROL, VK_SHIFT, VK_F3});
    EXPECT_TRUE(page(L"4")) << "CmdGoToNextPage many, CmdGoToNextPage 0, then CmdGoToNextPage 3";
    Type({VK_CONTROL, VK_END});
    EXPECT_TRUE(page(L"10")) << "Ctrl+End";
    Type({'P'});
    EXPECT_TRUE(page(L"9")) << "P";
    Type({VK_CONTROL, VK_HOME});
    EXPECT_TRUE(page(L"1")) << "Ctrl+Home";
    Type({VK_CONTROL, VK_SHIFT, 'Y'});
    EXPECT_TRUE(page(L"10")) << "of two shortcuts on one key, the later one";
    Type({VK_HOME});
    EXPECT_TRUE(page(L"1")) << "Home";

    // in the find box plain letters and kept-out keys type, Ctrl shortcuts fire
    ASSERT_TRUE(ClickToFocus(frame, findBox));
    TypeEach({'N', VK_END, VK_SPACE});
    Type({VK_CONTROL, VK_SHIFT, VK_F3});
    EXPECT_TRUE(page(L"4")) << "from the find box";
    EXPECT_EQ(WindowText(findBox), L"n ");

    std::string log = ReadLogFile(tmp.dir);
    const char* lines[] = {
        "Error parsing Shortcuts: unknown cmd name in 'CmdBogus'",
        "Error parsing Shortcuts: cmd 'CmdGoToFirstPage x' doesn't accept arguments",
        "parseArgOfType: invalid color value 'colorful'",
        "Error parsing Shortcuts: failed to parse arguments for 'CmdCreateAnnotText colorful'",
        "CreateCommandFromDefinition: failed to parse arguments in 'CmdZoomCustom abc'",
        "CreateCommandFromDefinition: invalid CmdCommandPalette mode in 'CmdCommandPalette x'",
        "SetCommandNameAndShortcut: 'Ctrl+' is not a valid shortcut for ",
    };
    for (const char* l : lines) {
        EXPECT_NE(log.find(l), std::string::npos) << l;
    }
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

// In the outline tree plain letters stay the tree's, while a Ctrl shortcut
// and F12 (which hides the outline) reach the frame.
TEST(SettingsShortcuts, TheOutlineTreeKeepsLettersAndPassesCtrlKeysAndF12) {
    TempFolder tmp;
    std::wstring doc = tmp.dir + L"\\outlined.pdf";
    std::string outline = "5 0 obj <</Type/Outlines/First 6 0 R/Last 6 0 R/Count 1>> endobj\n"
                          "6 0 obj <</Title(One)/Parent 5 0 R/Dest[10 0 R /Fit]>> endobj\n";
    ASSERT_TRUE(WriteBytes(doc, TextPdf({"one", "two", "three", "four", "five"}, "/Outlines 5 0 R/PageMode/UseOutlines",
                                        outline)));
    ASSERT_TRUE(WriteBytes(tmp.dir + L"\\Tessary-settings.txt",
                           "Shortcuts [\r\n" + ShortcutEntry("CmdGoToNextPage 3", "Ctrl+Shift+F3") + "]\r\n"));
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" \"" + doc + L"\"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    HWND pageBox = FindToolbarEdit(frame, true);
    HWND tree = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        tree = FindChildOfClass(frame, L"SysTreeView32");
        return WindowText(pageBox) == L"1" && tree && IsWindowVisible(tree);
    }));
    SetForegroundWindow(frame);
    ASSERT_TRUE(ClickToFocus(frame, tree));
    TypeEach({'N', 'N'});
    Type({VK_CONTROL, VK_SHIFT, VK_F3});
    EXPECT_TRUE(WaitUntil([&] { return WindowText(pageBox) == L"4"; })) << "letters typed in the tree moved the page";
    TypeEach({VK_F12});
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(tree); })) << "F12 from the tree";
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}
