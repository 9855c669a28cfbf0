// The tab strip used as a user does: keys typed on the frame and clicks of
// the real mouse on a tab's close box, read back from the tabs and the
// document shown.
#include "../TableCases.h"
#include "DocWindowTest.h"
#include "KeyboardInput.h"
#include "ViewerProcess.h"

#include "base/StrConv.h"
#include "core/GlobalPrefs.h"
#include "core/Translations.h"
#include "engines/EngineMupdf.h"
#include "view/Annotations.h"
#include "toolkit/TabsCtrl.h"
#include "ui/chrome/DocumentTabs.h"
#include "ui/commands/Commands.h"

namespace {

class TabStripUseTest : public QuietDocWindowTest {
  protected:
    bool useTabsBefore = false;
    bool noHomeTabBefore = false;

    void SetUp() override {
        QuietDocWindowTest::SetUp();
        useTabsBefore = gGlobalPrefs->UseTabs;
        noHomeTabBefore = gGlobalPrefs->NoHomeTab;
        gGlobalPrefs->UseTabs = true;
    }
    void TearDown() override {
        QuietDocWindowTest::TearDown();
        gGlobalPrefs->UseTabs = useTabsBefore;
        gGlobalPrefs->NoHomeTab = noHomeTabBefore;
    }

    // one window with a tab per name, in order, the last one current
    MainWindow* LoadTabs(const std::vector<std::string>& names) {
        MainWindow* win = nullptr;
        for (const std::string& name : names) {
            std::string path = WriteDoc(name.c_str(), {name});
            win = win ? Load(path, win) : LoadShown(path);
            if (!win) {
                return nullptr;
            }
        }
        PumpUntilQueuedUiTasksRan();
        return win;
    }

    static std::string ShownName(MainWindow* win) {
        WindowTab* tab = win->CurrentTab();
        if (!tab || !tab->filePath || !win->ctrl || win->ctrl != tab->ctrl) {
            return "";
        }
        const char* slash = strrchr(tab->filePath, '\\');
        return slash ? slash + 1 : tab->filePath;
    }
};

// Closing the current tab shows the tab that moves into its place (the new
// last one when it was last), whichever tab was looked at before it.
TEST_F(TabStripUseTest, ClosingTheCurrentTabShowsTheTabInItsPlace) {
    gGlobalPrefs->NoHomeTab = true;
    struct Case {
        const char* name;
        std::vector<int> selectOrder; // tabs selected in turn; the last is closed
        const char* shownAfter;
    };
    const Case cases[] = {
        {"a middle tab, after the last was looked at", {3, 1}, "tabs-c.pdf"},
        {"the first tab, after the last was looked at", {3, 0}, "tabs-b.pdf"},
        {"the last tab, after the first was looked at", {0, 3}, "tabs-c.pdf"},
    };
    for (const Case& c : cases) {
        RunTableCase(c.name, 120000, [&] {
            MainWindow* win = LoadTabs({"tabs-a.pdf", "tabs-b.pdf", "tabs-c.pdf", "tabs-d.pdf"});
            ASSERT_NE(nullptr, win);
            ASSERT_EQ(4, win->TabCount());
            for (int idx : c.selectOrder) {
                TabsSelect(win, idx);
            }
            ASSERT_TRUE(ForegroundFrame(win));
            Type({VK_CONTROL, 'W'});
            ASSERT_TRUE(PumpWithShortcutsUntil([&] { return win->TabCount() == 3; }));
            EXPECT_EQ(c.shownAfter, ShownName(win));
            EXPECT_EQ(win->GetTabIdx(win->CurrentTab()), win->tabsCtrl->GetSelected());
            TearDown();
            SetUp();
        });
    }
}

// The Home tab stays pinned in front but has a close box like every tab,
// and a click on it closes the Home tab alone.
TEST_F(TabStripUseTest, TheHomeTabClosesByItsCloseBox) {
    gGlobalPrefs->NoHomeTab = false;
    MainWindow* win = LoadTabs({"tabs-a.pdf", "tabs-b.pdf"});
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(3, win->TabCount());
    ASSERT_TRUE(IsAboutTab(win->GetTab(0)));
    TabInfo* home = win->tabsCtrl->GetTab(0);
    EXPECT_TRUE(home->isPinned);
    ASSERT_TRUE(home->canClose);
    ASSERT_FALSE(home->rectClose.IsEmpty());

    ASSERT_TRUE(ForegroundFrame(win));
    Rect box = home->rectClose;
    POINT at = {box.x + box.dx / 2, box.y + box.dy / 2};
    ClientToScreen(win->tabsCtrl->hwnd, &at);
    ClickAtScreenPoint(at);
    ASSERT_TRUE(PumpUntil([&] { return win->TabCount() == 2; }));
    EXPECT_FALSE(IsAboutTab(win->GetTab(0)));
    EXPECT_EQ("tabs-b.pdf", ShownName(win));
}

// Closing the last document of the only window closes its Home tab too:
// the window stays on the home page with an empty, hidden strip.
TEST_F(TabStripUseTest, TheLastDocumentOfTheOnlyWindowTakesTheHomeTabAlong) {
    gGlobalPrefs->NoHomeTab = false;
    MainWindow* win = LoadTabs({"tabs-a.pdf"});
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(2, win->TabCount());
    ASSERT_TRUE(ForegroundFrame(win));
    Type({VK_CONTROL, 'W'});
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return !win->ctrl; }));
    PumpUntilQueuedUiTasksRan();
    ASSERT_TRUE(IsMainWindowValid(win));
    EXPECT_TRUE(IsWindowVisible(win->hwndFrame));
    EXPECT_EQ(0, win->TabCount());
    EXPECT_EQ(0, win->tabsCtrl->TabsCount());
    EXPECT_FALSE(win->tabsVisible);

    // the next document brings the Home tab back in front of it
    Load(WriteDoc("tabs-b.pdf", {"b"}), win);
    ASSERT_EQ(2, win->TabCount());
    EXPECT_TRUE(IsAboutTab(win->GetTab(0)));
}

// Closing a window asks about each tab's unsaved annotations over the tab
// the user is looking at: the questions do not switch tabs. In a
// right-to-left UI the question reads right to left.
TEST_F(TabStripUseTest, TheAnnotationQuestionsLeaveTheCurrentTab) {
    gGlobalPrefs->NoHomeTab = true;
    MainWindow* win = LoadTabs({"tabs-a.pdf", "tabs-b.pdf"});
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(2, win->TabCount());
    for (int i = 0; i < 2; i++) {
        DisplayModel* dm = win->GetTab(i)->AsFixed();
        ASSERT_NE(nullptr, dm);
        AnnotCreateArgs args;
        args.type = PDF_ANNOT_SQUARE;
        ASSERT_NE(nullptr, EngineMupdfCreateAnnotation((EngineMupdf*)dm->GetEngine(), 1, PointF(100, 100), &args));
    }
    TabsSelect(win, 0);
    WindowTab* looked = win->CurrentTab();

    // each question is answered "Cancel", and says which tab was current
    static WindowTab* currentWhenAsked[2];
    static MainWindow* asking;
    static volatile LONG asked;
    static bool mirrored[2];
    currentWhenAsked[0] = currentWhenAsked[1] = nullptr;
    mirrored[0] = mirrored[1] = false;
    asking = win;
    asked = 0;
    HANDLE answerer = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
            HWND answered = nullptr;
            DWORD start = GetTickCount();
            while (asked < 2 && GetTickCount() - start < kDialogWaitMs) {
                HWND dlg = FindWindowW(nullptr, L"Unsaved annotations");
                if (dlg && dlg != answered && IsWindowVisible(dlg)) {
                    // the UI thread sits in the question's own loop now
                    currentWhenAsked[asked] = asking->CurrentTab();
                    mirrored[asked] = (GetWindowLongW(dlg, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
                    answered = dlg;
                    InterlockedIncrement(&asked);
                    SendMessageW(dlg, TDM_CLICK_BUTTON, IDCANCEL, 0);
                }
                Sleep(20);
            }
            return 0;
        },
        nullptr, 0, nullptr);
    // the program's own switch for a mirrored UI without a translation
    gDebugRtl = true;
    PostMessageW(win->hwndFrame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(answerer, 0) == WAIT_OBJECT_0; }, kDialogWaitMs + 5000));
    gDebugRtl = false;
    CloseHandle(answerer);
    PumpUntilQueuedUiTasksRan();
    ASSERT_EQ(2, asked);
    EXPECT_EQ(looked, currentWhenAsked[0]);
    EXPECT_EQ(looked, currentWhenAsked[1]);
    EXPECT_TRUE(mirrored[0]);
    EXPECT_TRUE(mirrored[1]);
    ASSERT_TRUE(IsMainWindowValid(win));
    EXPECT_EQ(2, win->TabCount());
    EXPECT_EQ(looked, win->CurrentTab());
    ForgetUnsavedAnnotations();
}

// The page information shown over a document goes with its tab: the tab
// shown next starts without it.
TEST_F(TabStripUseTest, ClosingATabTakesThePageInformationAlong) {
    gGlobalPrefs->NoHomeTab = true;
    MainWindow* win = LoadTabs({"tabs-a.pdf", "tabs-b.pdf"});
    ASSERT_NE(nullptr, win);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePageInfo, 0);
    ASSERT_TRUE(PumpUntil([&] { return IsPageInfoShown(win); }));
    ASSERT_TRUE(ForegroundFrame(win));
    Type({VK_CONTROL, 'W'});
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return win->TabCount() == 1; }));
    ASSERT_TRUE(PumpUntilQueuedUiTasksRan());
    EXPECT_EQ("tabs-a.pdf", ShownName(win));
    EXPECT_FALSE(IsPageInfoShown(win));
}

} // namespace

// Each tab's tooltip is its document's path, ready before the mouse ever
// comes over the strip, and an ampersand in it shows as itself.
TEST_F(TabStripUseTest, EachTabsTooltipIsItsPath) {
    MainWindow* win = LoadTabs({"tessary-tips-a&b.pdf", "tessary-tips-c.pdf"});
    ASSERT_TRUE(win && win->tabsCtrl);
    TabsCtrl* strip = win->tabsCtrl;
    HWND tt = strip->GetToolTipsHwnd();
    ASSERT_TRUE(tt);
    EXPECT_TRUE(GetWindowLongW(strip->hwnd, GWL_STYLE) & TCS_TOOLTIPS);
    EXPECT_TRUE(GetWindowLongW(tt, GWL_STYLE) & TTS_NOPREFIX);
    ASSERT_EQ(strip->TabsCount(), 2);
    ASSERT_EQ((int)SendMessageW(tt, TTM_GETTOOLCOUNT, 0, 0), 2);
    for (int i = 0; i < 2; i++) {
        wchar_t text[300] = {};
        TOOLINFOW ti = {sizeof(ti)};
        ti.hwnd = strip->hwnd;
        ti.uId = (UINT_PTR)i;
        ti.lpszText = text;
        SendMessageW(tt, TTM_GETTEXTW, 300, (LPARAM)&ti);
        EXPECT_EQ(ToUtf8Temp(text), std::string(files[i].c_str())) << i;
    }
}

// Tabs in the caption take the menu bar's place: the program as a user
// starts it shows no bar over its tabs (the caption's Window button holds
// the menus), the menu bar command brings it back, and without tabs in the
// caption the bar is there.
TEST(TabsInTheCaption, TakeTheMenuBarsPlace) {
    std::string doc = TempPdfPath("tessary-caption-menu.pdf");
    ASSERT_TRUE(WritePdf(doc.c_str(), MakeTextPdf({{"Page 1", "menu"}})));
    for (bool useTabs : {true, false}) {
        SCOPED_TRACE(useTabs ? "tabs in the caption" : "no tabs");
        TempFolder data;
        ASSERT_TRUE(WriteSettingsFile(data.dir, useTabs ? "UseTabs = true\n" : "UseTabs = false\n"));
        ViewerProcess run(doc, data.dir);
        ASSERT_TRUE(run.started);
        HWND frame = run.WaitForPaintedFrame();
        ASSERT_NE(nullptr, frame);
        if (useTabs) {
            EXPECT_EQ(nullptr, GetMenu(frame));
            PostMessageW(frame, WM_COMMAND, MAKEWPARAM(CmdToggleMenuBar, 0), 0);
            EXPECT_TRUE(PumpUntil([&] { return GetMenu(frame) != nullptr; }));
        } else {
            EXPECT_NE(nullptr, GetMenu(frame));
        }
        PostMessageW(frame, WM_CLOSE, 0, 0);
        DWORD code = 0;
        EXPECT_TRUE(run.WaitForExit(&code));
    }
    DeleteFileA(doc.c_str());
}

// Taking the tabs out of the caption (no user command does it; the window
// code may) puts the strip back in the frame and the menu bar with it, and
// putting them back hides the bar again. The frame's extension into the
// client area is removed only under desktop composition, which Wine lacks.
TEST_F(TabStripUseTest, TabsLeavingTheCaptionBringTheMenuBarBack) {
    MainWindow* win = LoadTabs({"tessary-caption-out.pdf"});
    ASSERT_TRUE(win && win->tabsInTitlebar);
    ASSERT_EQ(nullptr, GetMenu(win->hwndFrame));
    SetTabsInTitlebar(win, false);
    EXPECT_EQ(win->hwndFrame, GetParent(win->tabsCtrl->hwnd));
    EXPECT_FALSE(IsWindowVisible(win->hwndCaption));
    EXPECT_EQ(win->menu, GetMenu(win->hwndFrame));
    SetTabsInTitlebar(win, true);
    EXPECT_EQ(win->hwndCaption, GetParent(win->tabsCtrl->hwnd));
    EXPECT_EQ(nullptr, GetMenu(win->hwndFrame));
}
