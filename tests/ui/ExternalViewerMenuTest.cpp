// Other programs started from the File menu of a real frame: known viewers
// only when found on this machine, the user's viewers and CmdExec commands,
// and the message that names a program that could not be started. Nothing
// is really started: the launcher records.
#include <gtest/gtest.h>

#include "../base/TempFolder.h"
#include "DocWindowTest.h"
#include "PrintTestUtil.h"
#include "base/File.h"
#include "base/StrConv.h"
#include "ui/commands/CustomCommands.h"
#include "ui/integration/ExternalViewers.h"
#include "ui/menus/Menus.h"

#include <string>
#include <vector>

namespace {

// the program's own error box (other tests put a recorder in its place)
const ViewerErrorFn kShowErrorBox = gShowViewerError;

std::vector<std::pair<std::string, std::string>> gStarts;
bool gStartSucceeds = true;

bool RecordStart(const char* exe, const char* params) {
    gStarts.push_back({exe, params ? params : ""});
    return gStartSucceeds;
}

class ExternalViewerMenuTest : public DocWindowTest {
  protected:
    GrantAllPermissions grant;
    TempFolder tmp;
    std::string exe;
    ViewerLauncher prevLauncher = nullptr;
    ViewerErrorFn prevError = nullptr;

    void SetUp() override {
        gStarts.clear();
        gStartSucceeds = true;
        prevLauncher = gViewerLauncher;
        prevError = gShowViewerError;
        gViewerLauncher = RecordStart;
        gShowViewerError = kShowErrorBox;
        exe = tmp.Utf8(L"viewer.exe");
        ASSERT_TRUE(file::WriteFile(exe.c_str(), ByteSlice((const u8*)"MZ", 2)));
    }
    void TearDown() override {
        gViewerLauncher = prevLauncher;
        gShowViewerError = prevError;
        SetKnownViewerPathForTesting(CmdOpenWithAcrobat, nullptr);
        FreeCustomCommandsFor(CmdViewWithExternalViewer);
        FreeCustomCommandsFor(CmdExec);
        DocWindowTest::TearDown();
    }

    // opens the File menu as the system does
    HMENU OpenFileMenu(MainWindow* win) {
        HMENU file = GetSubMenu(win->menu, 0);
        SendMessageW(win->hwndFrame, WM_INITMENUPOPUP, (WPARAM)file, MAKELPARAM(0, FALSE));
        return file;
    }
};

CustomCommand* AddViewer(const std::string& cmdLine, const char* name) {
    CustomCommand* cmd = CreateCustomCommand("", CmdViewWithExternalViewer, NewStringArg("cmdline", cmdLine.c_str()));
    SetCommandNameAndShortcut(cmd, name, nullptr);
    return cmd;
}

// chooses cmdId and answers the error box it shows, which the frame owns;
// its text, "" for none
std::string ChooseExpectingError(MainWindow* win, int cmdId) {
    std::string text;
    DialogAnswerer ok(L"Error", [&](HWND box) {
        EXPECT_EQ(GetWindow(box, GW_OWNER), win->hwndFrame);
        text = MessageBoxText(box);
        SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    });
    SendMessageW(win->hwndFrame, WM_COMMAND, cmdId, 0);
    ok.Join();
    return text;
}

} // namespace

TEST_F(ExternalViewerMenuTest, KnownViewersAreOfferedOnlyWhenFound) {
    std::string pdf = WriteDoc("tessary-viewers-known.pdf", {"one", "two"});
    MainWindow* win = LoadShown(pdf);
    ASSERT_NE(nullptr, win);
    SetKnownViewerPathForTesting(CmdOpenWithAcrobat, nullptr);
    HMENU file = OpenFileMenu(win);
    EXPECT_EQ((UINT)-1, GetMenuState(file, CmdOpenWithAcrobat, MF_BYCOMMAND));
    EXPECT_EQ((UINT)-1, GetMenuState(file, CmdOpenWithFoxIt, MF_BYCOMMAND));

    SetKnownViewerPathForTesting(CmdOpenWithAcrobat, exe.c_str());
    file = OpenFileMenu(win);
    UINT st = GetMenuState(file, CmdOpenWithAcrobat, MF_BYCOMMAND);
    ASSERT_NE((UINT)-1, st);
    EXPECT_FALSE(st & (MF_DISABLED | MF_GRAYED));
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdOpenWithAcrobat, 0);
    ASSERT_EQ(1u, gStarts.size());
    EXPECT_EQ(exe, gStarts[0].first);
    EXPECT_NE(std::string::npos, gStarts[0].second.find(pdf)) << gStarts[0].second;
}

TEST_F(ExternalViewerMenuTest, UserViewersAndExecCommandsRunOrSayWhyNot) {
    std::string pdf = WriteDoc("tessary-viewers-user.pdf", {"one"});
    CustomCommand* viewer = AddViewer("\"" + exe + "\" -p %p \"%1\"", "My Viewer");
    std::string missing = tmp.Utf8(L"gone.exe");
    CustomCommand* gone = AddViewer("\"" + missing + "\" \"%1\"", "Gone Viewer");
    CustomCommand* exec = CreateCustomCommand("", CmdExec, NewStringArg("exe", exe.c_str()));
    ASSERT_TRUE(viewer && gone && exec);
    MainWindow* win = LoadShown(pdf);
    ASSERT_NE(nullptr, win);

    HMENU file = OpenFileMenu(win);
    WCHAR buf[64] = {};
    GetMenuStringW(file, viewer->id, buf, 64, MF_BYCOMMAND);
    EXPECT_STREQ(L"My Viewer", buf);

    SendMessageW(win->hwndFrame, WM_COMMAND, viewer->id, 0);
    ASSERT_EQ(1u, gStarts.size());
    EXPECT_EQ(exe, gStarts[0].first);
    EXPECT_EQ(0u, gStarts[0].second.find("-p 1 ")) << gStarts[0].second;
    EXPECT_NE(std::string::npos, gStarts[0].second.find(pdf));

    // a command that runs a program with the document
    SendMessageW(win->hwndFrame, WM_COMMAND, exec->id, 0);
    ASSERT_EQ(2u, gStarts.size());
    EXPECT_EQ(exe, gStarts[1].first);
    EXPECT_NE(std::string::npos, gStarts[1].second.find(pdf));

    // a viewer that is not there is named to the user
    std::string text = ChooseExpectingError(win, gone->id);
    EXPECT_NE(std::string::npos, text.find(missing)) << text;
    EXPECT_EQ(2u, gStarts.size());

    // so is one the system could not start
    gStartSucceeds = false;
    text = ChooseExpectingError(win, viewer->id);
    EXPECT_NE(std::string::npos, text.find("Could not start")) << text;
    EXPECT_NE(std::string::npos, text.find(exe)) << text;
}
