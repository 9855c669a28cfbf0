// The window-side services: selection searches, history clearing, markup
// from the selection, the cursor-position text and the guards of commands
// that start other programs.
#include <gtest/gtest.h>

#include <string>

#include "DocWindowTest.h"
#include "RecordingLauncher.h"
#include "UiCommandTestUtil.h"
#include "base/InputBounds.h"
#include "core/AppDataDir.h"
#include "core/FavoritesModel.h"
#include "core/FileHistory.h"
#include "core/SettingsFile.h"
#include "app/startup/StartupRun.h"
#include "core/GlobalPrefs.h"
#include "core/Translations.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/StrUtil.h"
#include "view/Annotations.h"
#include "view/Thumbnails.h"
#include "ui/canvas/Selection.h"
#include "ui/commands/CommandDispatch.h"
#include "ui/commands/Commands.h"
#include "ui/commands/CustomCommands.h"
#include "ui/notifications/Notifications.h"
#include "ui/services/ClearHistory.h"
#include "ui/services/CursorPosition.h"
#include "ui/services/HelpAndLog.h"
#include "ui/services/Language.h"
#include "ui/services/PageInfo.h"
#include "base/WinUtil.h"
#include "ui/services/SelectionSearch.h"
#include "ui/services/TextMarkup.h"

namespace {

bool gClearAnswer = false;
int gClearAsked = 0;
bool AnswerClear(HWND) {
    gClearAsked++;
    return gClearAnswer;
}

// makes the second page's annotation fail
int gMarkupCalls = 0;
Annotation* FailSecondMarkup(EngineBase* engine, int pageNo, PointF pos, AnnotCreateArgs* args) {
    if (++gMarkupCalls == 2) {
        return nullptr;
    }
    return EngineMupdfCreateAnnotation(engine, pageNo, pos, args);
}

class ServicesTest : public DocWindowTest {
  protected:
    void SetUp() override {
        EnsureDefaultPolicies();
        gDontSaveSettings = true;
    }
    void TearDown() override {
        ForgetUnsavedAnnotations();
        DocWindowTest::TearDown();
        FreeCustomCommands();
        gDontSaveSettings = false;
    }

    static CmdResult Send(MainWindow* win, int id) {
        SendMessageW(win->hwndFrame, WM_COMMAND, MAKEWPARAM(id, 0), 0);
        return LastCommandResult();
    }
};

std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += (char)std::stoi(s.substr(i + 1, 2), nullptr, 16);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

TEST(UrlEscapeSelection, EscapesWholeCharactersWithinTheLimit) {
    struct Case {
        const char* text;
        size_t limit;
        const char* want;
    } cases[] = {
        {"a b&c=d#e", 100, "a%20b%26c%3Dd%23e"},
        {"Ünï", 100, "%C3%9Cn%C3%AF"},
        // a cut never splits an escape or a character
        {"ab cd", 4, "ab"},
        {"\xE4\xB8\xAD\xE6\x96\x87", 17, "%E4%B8%AD"},
        {"", 10, ""},
    };
    for (const Case& c : cases) {
        char* got = UrlEscapeSelection(c.text, c.limit);
        EXPECT_STREQ(c.want, got) << c.text;
        str::Free(got);
    }

    // a long Chinese selection still gives a search: the longest prefix of
    // whole characters that fits
    std::string chinese;
    for (int i = 0; i < 5000; i++) {
        chinese += "\xE4\xB8\xAD";
    }
    char* got = UrlEscapeSelection(chinese.c_str());
    ASSERT_NE(nullptr, got);
    std::string s(got);
    str::Free(got);
    EXPECT_GT(s.size(), kMaxEscapedSelectionLen - 9);
    EXPECT_LE(s.size(), kMaxEscapedSelectionLen);
    EXPECT_EQ(0u, s.size() % 9);
    EXPECT_EQ(chinese.substr(0, s.size() / 3), Unescape(s));
}

// The escaped selection gets the room the shell leaves in the address:
// every "${selection}" place an equal part, none when the rest of the
// address already takes it all.
TEST(UrlEscapeSelection, RoomLeftByTheAddressForTheShell) {
    std::string longTemplate = "https://example.com/" + std::string(kMaxShellNameCch, 'a') + "?q=${selection}";
    struct Case {
        std::string tmpl;
        size_t want;
    } cases[] = {
        {"https://www.google.com/search?q=${selection}", kMaxShellNameCch - 32},
        {"https://x.example/?a=${selection}&b=${selection}", (kMaxShellNameCch - 24) / 2},
        {"https://${userlang}.example/?q=${selection}", kMaxShellNameCch - 22},
        {"https://x.example/", 0},
        {longTemplate, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.want, EscapedSelectionRoom(c.tmpl.c_str(), "ko")) << c.tmpl.substr(0, 60);
    }
}

TEST(UrlEscapeSelection, WebLanguageCodes) {
    const char* pairs[][2] = {{"kr", "ko"}, {"cn", "zh-CN"}, {"tw", "zh-TW"}, {"cz", "cs"}, {"de", "de"}};
    for (auto& p : pairs) {
        EXPECT_STREQ(p[1], WebLangCode(p[0]));
    }
}

TEST_F(ServicesTest, SelectionSearchesGoThroughTheLinkPolicy) {
    // select all takes in the pages shown
    MainWindow* win = LoadShown(WriteDoc("tessary-svc-search.pdf", {"Hello world"}));
    ASSERT_NE(nullptr, win);
    RecordingLauncher launcher;
    // nothing selected: nothing opens
    EXPECT_EQ(CmdResult::Refused, Send(win, CmdSearchSelectionWithGoogle));
    SelectAll(win, true);
    // the page's text may wait for a render to let go of the document
    ASSERT_TRUE(PumpUntil([&] { return win->showSelection; }));
    EXPECT_TRUE(PumpUntilDocumentWorkDone(win));
    EXPECT_EQ(CmdResult::Done, Send(win, CmdSearchSelectionWithGoogle));
    // a render holding the document for longer than a moment puts it off
    EXPECT_TRUE(PumpUntilDocumentWorkDone(win));
    ASSERT_EQ(1u, launcher.calls.size());
    EXPECT_TRUE(str::StartsWith(launcher.calls[0].c_str(), "url https://www.google.com/search?q=Page%201"))
        << launcher.calls[0];

    // a scheme the policies do not allow never reaches the shell
    CustomCommand* ftp = CreateCustomCommand("ftp", CmdSelectionHandler, NewStringArg("url", "ftp://h/?q=${selection}"));
    ASSERT_NE(nullptr, ftp);
    SendMessageW(win->hwndFrame, WM_COMMAND, MAKEWPARAM(ftp->id, 0), 0);
    EXPECT_EQ(CmdResult::Refused, LastCommandResult());
    EXPECT_EQ(1u, launcher.calls.size());
}

TEST_F(ServicesTest, ProgramsNeedDiskAccessAndNoPluginMode) {
    std::string doc = WriteDoc("tessary-svc-exec.pdf", {"x"});
    MainWindow* win = Load(doc);
    ASSERT_NE(nullptr, win);
    RecordingLauncher launcher;
    CustomCommand* exec = CreateCustomCommand("exec", CmdExec, NewStringArg("exe", "C:\\windows\\notepad.exe"));
    ASSERT_NE(nullptr, exec);
    int saved = gPolicyRestrictions;
    gPolicyRestrictions &= ~Perm::DiskAccess;
    SendMessageW(win->hwndFrame, WM_COMMAND, MAKEWPARAM(exec->id, 0), 0);
    EXPECT_EQ(CmdResult::Refused, LastCommandResult());
    gPolicyRestrictions = saved;
    char* prevPlugin = gPluginURL;
    gPluginURL = (char*)"https://example.org/doc.pdf";
    SendMessageW(win->hwndFrame, WM_COMMAND, MAKEWPARAM(exec->id, 0), 0);
    EXPECT_EQ(CmdResult::Refused, LastCommandResult());
    gPluginURL = prevPlugin;
    EXPECT_TRUE(launcher.calls.empty());
}

TEST(ClearHistoryWorker, DeletesOnlyFoldersInsideTheDataFolder) {
    char tmp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, tmp);
    std::string data = std::string(tmp) + "tessary-svc-data";
    std::string inside = data + "\\crashinfo-x";
    std::string outside = std::string(tmp) + "tessary-svc-outside";
    for (const std::string& d : {data, inside, outside}) {
        CreateDirectoryA(d.c_str(), nullptr);
    }
    struct Case {
        std::string dir;
    } refused[] = {
        {data}, {data + "\\"}, {outside}, {data + "\\..\\tessary-svc-outside"}, {"crashinfo-x"},
        {data + "\\*"}, {data + "-other\\x"},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(ClearHistoryWorker(data.c_str(), c.dir.c_str())) << c.dir;
    }
    EXPECT_TRUE(dir::Exists(data.c_str()));
    EXPECT_TRUE(dir::Exists(outside.c_str()));
    EXPECT_TRUE(dir::Exists(inside.c_str()));
    EXPECT_TRUE(ClearHistoryWorker(data.c_str(), inside.c_str()));
    EXPECT_FALSE(dir::Exists(inside.c_str()));
    // nothing to delete is no failure
    EXPECT_TRUE(ClearHistoryWorker(data.c_str(), inside.c_str()));
    RemoveDirectoryA(data.c_str());
    RemoveDirectoryA(outside.c_str());
}

TEST_F(ServicesTest, ClearHistoryAsksAndKeepsFavorites) {
    MainWindow* win = Load(WriteDoc("tessary-svc-hist.pdf", {"one", "two"}));
    ASSERT_NE(nullptr, win);
    auto prev = gConfirmClearHistory;
    gConfirmClearHistory = AnswerClear;
    // counted afresh: an earlier run of this test (a repeated run) asked too
    gClearAsked = 0;
    FileState* plain = NewFileState("C:\\tessary-svc\\plain.pdf");
    gFileHistory.Append(plain);
    AddFavorite("C:\\tessary-svc\\fav.pdf", 2, nullptr, "kept");
    std::string crashDir = GetCrashInfoDirTemp();
    dir::CreateAll(crashDir.c_str());
    std::string crashFile = crashDir + "\\manual.html";
    file::WriteFile(crashFile.c_str(), {(u8*)"x", 1});
    // a picture of the history in the data folder
    std::string thumbsDir = ThumbnailCacheDir();
    dir::CreateAll(thumbsDir.c_str());
    std::string thumbFile = thumbsDir + "\\0123456789abcdef0123456789abcdef.png";
    file::WriteFile(thumbFile.c_str(), {(u8*)"x", 1});

    gClearAnswer = false;
    EXPECT_EQ(CmdResult::Refused, Send(win, CmdClearHistory));
    EXPECT_EQ(1, gClearAsked);
    EXPECT_EQ(plain, gFileHistory.Find("C:\\tessary-svc\\plain.pdf"));

    gClearAnswer = true;
    EXPECT_EQ(CmdResult::Done, Send(win, CmdClearHistory));
    EXPECT_EQ(nullptr, gFileHistory.Find("C:\\tessary-svc\\plain.pdf"));
    EXPECT_NE(nullptr, gFileHistory.Find("C:\\tessary-svc\\fav.pdf"));
    // the worker deletes the crash folder (and the manual in it) and the
    // pictures' folder, then says so
    EXPECT_TRUE(PumpUntil([&] { return !file::Exists(crashFile.c_str()); }));
    // (a picture whose writer thread finishes late may make the folder
    // again: the one put there must be gone)
    EXPECT_TRUE(PumpUntil([&] { return !file::Exists(thumbFile.c_str()); }));
    EXPECT_TRUE(PumpUntil([&] { return !GetNotificationForGroup(win->hwndCanvas, kNotifGroupClearHistory); }));
    DelAllFavorites("C:\\tessary-svc\\fav.pdf");
    if (FileState* fs = gFileHistory.Find("C:\\tessary-svc\\fav.pdf")) {
        gFileHistory.Remove(fs);
        DeleteFileState(fs);
    }
    gConfirmClearHistory = prev;
}

TEST_F(ServicesTest, MarkupThatFailsOnALaterPageKeepsWhatWasMade) {
    MainWindow* win = LoadShown(WriteDoc("tessary-svc-markup.pdf", {"first page words", "second page words"}));
    ASSERT_NE(nullptr, win);
    SmartZoom(win, kZoomFitPage, nullptr, false);
    SwitchToDisplayMode(win, DisplayMode::Continuous, false);
    SelectAll(win, true);
    // the text of a page a render holds is read once it is free
    EXPECT_TRUE(PumpUntilDocumentWorkDone(win));
    ASSERT_TRUE(win->showSelection);
    auto prev = gCreateMarkupAnnotation;
    gCreateMarkupAnnotation = FailSecondMarkup;
    gMarkupCalls = 0;
    EXPECT_EQ(CmdResult::Done, Send(win, CmdCreateAnnotHighlight));
    // the markup is made once a render lets go of the document
    EXPECT_TRUE(PumpUntilDocumentWorkDone(win));
    gCreateMarkupAnnotation = prev;
    EXPECT_EQ(2, gMarkupCalls);
    // the first page's highlight stays, is unsaved, and the selection is gone
    EXPECT_TRUE(HasUnsavedAnnotations(win->CurrentTab()));
    EXPECT_FALSE(win->showSelection);
}

TEST_F(ServicesTest, CursorPositionTextAndUnits) {
    MainWindow* win = Load(WriteDoc("tessary-svc-cursor.pdf", {"x"}));
    ASSERT_NE(nullptr, win);
    EngineBase* engine = win->AsFixed()->GetEngine();
    gCursorPosUnit = "pt";
    EXPECT_STREQ("100.3 x 0.0 pt", FormatPointSize(engine, 100.25, -4));
    gCursorPosUnit = "in";
    EXPECT_STREQ("1.0 x 0.5 in", FormatPointSize(engine, 72, 36));
    gCursorPosUnit = "mm";
    EXPECT_STREQ("25.4 x 12.7 mm", FormatPointSize(engine, 72, 36));

    // the command cycles points, millimetres, inches, then hides it
    const char* units[] = {"pt", "mm", "in"};
    for (const char* u : units) {
        EXPECT_EQ(CmdResult::Done, Send(win, CmdToggleCursorPosition));
        EXPECT_STREQ(u, gCursorPosUnit);
        EXPECT_NE(nullptr, GetNotificationForGroup(win->hwndCanvas, kNotifGroupCursorPosHelper));
    }
    EXPECT_EQ(CmdResult::Done, Send(win, CmdToggleCursorPosition));
    EXPECT_EQ(nullptr, GetNotificationForGroup(win->hwndCanvas, kNotifGroupCursorPosHelper));
    EXPECT_STREQ("pt", gCursorPosUnit);
}

TEST_F(ServicesTest, PageInfoFollowsPageZoomAndTabUntilToggledOff) {
    MainWindow* win = Load(WriteDoc("tessary-svc-pageinfo.pdf", {"a", "b", "c", "d", "e"}));
    ASSERT_NE(nullptr, win);
    auto text = [win]() -> std::string {
        NotificationWnd* wnd = GetNotificationForGroup(win->hwndCanvas, kNotifGroupPageInfoHelper);
        return wnd ? HwndGetTextTemp(wnd->hwnd) : "(none)";
    };
    win->ctrl->SetZoomVirtual(kZoomFitPage, nullptr);
    win->ctrl->GoToPage(2, false);
    EXPECT_EQ(CmdResult::Done, Send(win, CmdTogglePageInfo));
    EXPECT_EQ("Page: 2 / 5 Zoom: Fit Page", text());

    // it stays (no timeout) and follows the page and the zoom (a page in
    // the middle, so that no zoom scrolls it out of first place)
    win->ctrl->GoToPage(3, false);
    EXPECT_EQ("Page: 3 / 5 Zoom: Fit Page", text());
    win->ctrl->SetZoomVirtual(100.f, nullptr);
    EXPECT_EQ("Page: 3 / 5 Zoom: 100%", text());

    // switching tabs carries it over to the other document
    WindowTab* first = win->CurrentTab();
    ASSERT_EQ(win, Load(WriteDoc("tessary-svc-pageinfo2.pdf", {"x"}), win));
    WindowTab* second = win->CurrentTab();
    TabsSelect(win, win->GetTabIdx(first));
    ASSERT_EQ(first, win->CurrentTab());
    EXPECT_EQ("Page: 3 / 5 Zoom: 100%", text());
    TabsSelect(win, win->GetTabIdx(second));
    EXPECT_EQ(0u, text().find("Page: 1 / 1 Zoom: ")) << text();

    EXPECT_EQ(CmdResult::Done, Send(win, CmdTogglePageInfo));
    EXPECT_EQ("(none)", text());
}

TEST_F(ServicesTest, ChangingTheLanguageRebuildsTheMenus) {
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    const char* before = GetCurrentLangCode();
    std::string prev = before ? before : "en";
    EXPECT_FALSE(ChangeLanguage(prev.c_str()));
    HMENU menu = win->menu;
    ASSERT_TRUE(ChangeLanguage(prev == "de" ? "fr" : "de"));
    EXPECT_STREQ(prev == "de" ? "fr" : "de", GetCurrentLangCode());
    EXPECT_STREQ(GetCurrentLangCode(), gGlobalPrefs->UiLanguage);
    EXPECT_NE(menu, win->menu);
    ChangeLanguage(prev.c_str());
    EXPECT_STREQ(prev.c_str(), GetCurrentLangCode());
}

TEST_F(ServicesTest, ManualAndLogOpenWithTheirPrograms) {
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    RecordingLauncher launcher;
    // an extracted manual page is opened as it is
    std::string dir = GetCrashInfoDirTemp();
    dir::CreateAll(dir.c_str());
    std::string page = dir + "\\" + kManualShortcutsPage;
    ASSERT_TRUE(file::WriteFile(page.c_str(), {(u8*)"<html>", 6}));
    EXPECT_EQ(CmdResult::Done, Send(win, CmdHelpOpenKeyboardShortcuts));
    ASSERT_EQ(1u, launcher.calls.size());
    EXPECT_EQ("file " + page, launcher.calls[0]);
    file::Remove(page.c_str());
    // the manual comes out of the program's resources
    EXPECT_EQ(CmdResult::Done, Send(win, CmdHelpOpenManual));
    ASSERT_EQ(2u, launcher.calls.size());
    EXPECT_TRUE(str::EndsWith(launcher.calls[1].c_str(), kManualMainPage)) << launcher.calls[1];

    EXPECT_EQ(CmdResult::Done, Send(win, CmdShowLog));
    ASSERT_EQ(3u, launcher.calls.size());
    EXPECT_TRUE(str::EndsWithI(launcher.calls[2].c_str(), "tessary-log.txt")) << launcher.calls[2];
}
