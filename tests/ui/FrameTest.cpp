// Frame windows, tabs, loading, reloading and closing, in this process with
// real windows (under Xvfb when run by ctest).
#include <gtest/gtest.h>

#include "../base/TempFolder.h"
#include "../view/FakeEngine.h"
#include "../view/PdfMaker.h"
#include "TestFixtures.h"
#include "UiCommandTestUtil.h"
#include "UiTestUtil.h"
#include "ViewerProcess.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsFile.h"
#include "base/Dpi.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/StrUtil.h"
#include "base/StructSerializer.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/TempAllocator.h"
#include "base/WinUtil.h"
#include "engines/EngineMupdf.h"
#include "view/DisplayModel.h"
#include "ui/canvas/Canvas.h"
#include "ui/commands/Commands.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/frame/Frame.h"
#include "ui/notifications/Notifications.h"
#include "ui/ViewerUi.h"

#include <commctrl.h>

#include <algorithm>
#include <functional>

namespace {

constexpr int kIdTaskDiscard = 100;

class FrameTest : public testing::Test {
  protected:
    std::vector<std::string> files;

    std::string MakePdf(const char* name, int nPages) {
        std::vector<PdfPageLines> pages;
        for (int i = 1; i <= nPages; i++) {
            pages.push_back({"Page " + std::to_string(i) + " of " + name, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"});
        }
        std::string path = TempPdfPath(name);
        EXPECT_TRUE(WriteTextPdf(path.c_str(), pages));
        files.push_back(path);
        return path;
    }

    MainWindow* Load(const std::string& path, MainWindow* win = nullptr) {
        return LoadPath(path, win);
    }

    static bool PagePainted(MainWindow* win) {
        return GetPropW(win->hwndFrame, kPagePaintedProp) != nullptr;
    }

    void TearDown() override {
        while (gWindows.len > 0) {
            MainWindow* win = gWindows[0];
            for (WindowTab* tab : win->tabs) {
                if (DisplayModel* dm = tab->AsFixed()) {
                    // nothing asks about annotations at the end of a test
                    if (dm->GetEngine()->kind == kindEngineMupdf) {
                        ((EngineMupdf*)dm->GetEngine())->modifiedAnnotations = false;
                    }
                }
            }
            DestroyWindow(win->hwndFrame);
        }
        // the quit message CloseWindow posts belongs to no loop here
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        for (const std::string& f : files) {
            SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(f.c_str());
        }
    }
};

void MarkUnsaved(WindowTab* tab) {
    ((EngineMupdf*)tab->GetEngine())->modifiedAnnotations = true;
}

// the titles of windows made over a canvas of this thread while it is hooked
// (a notice that shows only while a load blocks the window is gone before a
// test could look at it)
class CanvasTextRecorder {
  public:
    explicit CanvasTextRecorder(HWND canvas) {
        gCanvas = canvas;
        gTexts.clear();
        hook = SetWindowsHookExW(WH_CBT, Record, nullptr, GetCurrentThreadId());
    }
    ~CanvasTextRecorder() {
        UnhookWindowsHookEx(hook);
        gCanvas = nullptr;
    }
    bool Saw(const char* text) const {
        return std::find(gTexts.begin(), gTexts.end(), text) != gTexts.end();
    }
    bool SawStartingWith(const char* prefix) const {
        for (const std::string& text : gTexts) {
            if (text.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }

  private:
    HHOOK hook = nullptr;
    static inline HWND gCanvas = nullptr;
    static inline std::vector<std::string> gTexts;
    static LRESULT CALLBACK Record(int code, WPARAM wp, LPARAM lp) {
        if (code == HCBT_CREATEWND) {
            CREATESTRUCTW* cs = ((CBT_CREATEWNDW*)lp)->lpcs;
            if (cs->hwndParent == gCanvas && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
                gTexts.push_back(ToUtf8Temp(cs->lpszName));
            }
        }
        return CallNextHookEx(nullptr, code, wp, lp);
    }
};

void ClickTaskDialogButton(HWND dlg, int id) {
    SendMessageW(dlg, TDM_CLICK_BUTTON, id, 0);
}

} // namespace

TEST_F(FrameTest, OpensPdfAndPaintsItsFirstPage) {
    MainWindow* win = Load(MakePdf("tessary-ui-paint.pdf", 2));
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(1, win->TabCount());
    ASSERT_NE(nullptr, win->AsFixed());
    EXPECT_EQ(2, win->ctrl->PageCount());
    EXPECT_TRUE(str::StartsWith(win->CurrentTab()->frameTitle, "tessary-ui-paint.pdf - Tessary"))
        << win->CurrentTab()->frameTitle;
    ASSERT_TRUE(PumpUntil([&] { return PagePainted(win); }));

    RECT rc;
    GetWindowRect(win->hwndCanvas, &rc);
    PageInfo* pi = win->AsFixed()->GetPageInfo(1);
    Rect page = pi->pageOnScreen;
    // background around the page, white page, dark text in its top part;
    // checked until it shows, as windows of other test programs on the same
    // display may briefly cover the frame
    Capture c;
    auto showsPage = [&] {
        c = CaptureScreenRect(rc);
        // the page must lie inside the capture before its pixels are read
        if (page.x + page.dx > c.dx || page.y + page.dy > c.dy) {
            return false;
        }
        if (c.dx <= 100 || c.At(2, c.dy / 2) != ThemeBackgroundRgb() ||
            Brightness(c.At(page.x + page.dx / 2, page.y + page.dy - 5)) <= 240) {
            return false;
        }
        int dark = 0;
        for (int y = page.y; y < page.y + page.dy / 8 && y < c.dy; y++) {
            for (int x = page.x; x < page.x + page.dx / 2; x++) {
                dark += Brightness(c.At(x, y)) < 80;
            }
        }
        return dark > 20;
    };
    bool shown = PumpUntil(showsPage);
    SaveCaptureBmp(c, "tessary-ui-paint.bmp");
    EXPECT_TRUE(shown) << "see tessary-ui-paint.bmp";
}

TEST_F(FrameTest, ScrollsAndZoomsWithScrollBarsWheelAndKeys) {
    MainWindow* win = Load(MakePdf("tessary-ui-scroll.pdf", 5));
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    ASSERT_NE(nullptr, dm);
    ASSERT_TRUE(PumpUntil([&] { return PagePainted(win); }));
    EXPECT_EQ(0, dm->GetViewPort().y);

    SendMessageW(win->hwndCanvas, WM_VSCROLL, SB_PAGEDOWN, 0);
    int afterPage = dm->GetViewPort().y;
    EXPECT_GT(afterPage, 0);
    SendMessageW(win->hwndCanvas, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)-WHEEL_DELTA), 0);
    EXPECT_GT(dm->GetViewPort().y, afterPage);
    SendMessageW(win->hwndCanvas, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(0, dm->GetViewPort().y);
    EXPECT_EQ(1, dm->CurrentPageNo());

    float zoom = dm->GetZoomVirtual(true);
    SendMessageW(win->hwndFrame, WM_CHAR, '+', 0);
    EXPECT_GT(dm->GetZoomVirtual(true), zoom);
    SendMessageW(win->hwndFrame, WM_CHAR, '-', 0);
    SendMessageW(win->hwndFrame, WM_CHAR, '-', 0);
    EXPECT_LT(dm->GetZoomVirtual(true), zoom);
    SendMessageW(win->hwndFrame, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(5, dm->CurrentPageNo());
    // the pages shown after all this are painted again
    RemovePropW(win->hwndFrame, kPagePaintedProp);
    InvalidateRect(win->hwndCanvas, nullptr, FALSE);
    EXPECT_TRUE(PumpUntil([&] { return PagePainted(win); }));
}

// Page Down keeps the last twentieth of the screen in view, so that a line
// cut at its bottom comes again at the top; at fit page, where the pages
// lie a screen apart, it moves one whole screen to the next page.
TEST_F(FrameTest, PageDownKeepsALittleOfTheScreenExceptAtFitPage) {
    MainWindow* win = Load(MakePdf("tessary-ui-page-down.pdf", 8));
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    ASSERT_NE(nullptr, dm);
    ASSERT_TRUE(IsContinuous(dm->GetDisplayMode()));
    struct Case {
        const char* name;
        int zoomCmd;
        bool wholeScreen;
    } cases[] = {
        {"actual size", CmdZoomActualSize, false},
        {"fit width", CmdZoomFitWidth, false},
        {"fit page", CmdZoomFitPage, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendMessageW(win->hwndFrame, WM_COMMAND, c.zoomCmd, 0);
        SendMessageW(win->hwndFrame, WM_KEYDOWN, VK_HOME, 0);
        ASSERT_TRUE(PumpUntil([&] { return dm->GetViewPort().y == 0; }));
        int screen = dm->GetViewPort().dy;
        int expected = c.wholeScreen ? screen : (int)(screen * 0.95);
        SCROLLINFO si = {sizeof(si), SIF_PAGE};
        GetScrollInfo(win->hwndCanvas, SB_VERT, &si);
        EXPECT_EQ(expected, (int)si.nPage);
        PostMessageW(win->hwndFrame, WM_KEYDOWN, VK_NEXT, 0);
        EXPECT_TRUE(PumpUntil([&] { return dm->GetViewPort().y == expected; }))
            << dm->GetViewPort().y << " after a Page Down, " << expected << " expected of " << screen;
    }
}

// the notice a load failure leaves over the canvas (group "responseToAction")
struct LoadFailureNotice {
    std::string text;
    bool warning = false;
    int timeoutMs = -1;
};

bool ReadLoadFailureNotice(MainWindow* win, LoadFailureNotice* out) {
    NotificationWnd* notice = GetNotificationForGroup(win->hwndCanvas, kNotifGroupResponseToAction);
    if (!notice || !IsWindowVisible(notice->hwnd)) {
        return false;
    }
    WCHAR text[1024] = {};
    GetWindowTextW(notice->hwnd, text, (int)std::size(text));
    out->text = ToUtf8Temp(text);
    out->warning = notice->warning;
    out->timeoutMs = notice->timeoutMs;
    return true;
}

// A failed load warns over the canvas for five seconds and the window keeps
// what it showed: the start page of a frame made for the file, the document
// of a frame that showed one. A missing file is named until the user closes
// the warning.
TEST_F(FrameTest, FailedLoadsWarnOverTheCanvasAndTheWindowKeepsWhatItShowed) {
    std::string broken = TempPdfPath("tessary-ui-broken.pdf");
    ASSERT_TRUE(file::WriteFile(broken.c_str(), ByteSlice("this is not a PDF document")));
    files.push_back(broken);

    MainWindow* win = Load(broken);
    ASSERT_NE(nullptr, win);
    EXPECT_EQ(0, win->TabCount());
    LoadFailureNotice notice;
    ASSERT_TRUE(PumpUntil([&] { return ReadLoadFailureNotice(win, &notice); }));
    EXPECT_EQ("Error loading " + broken, notice.text);
    EXPECT_TRUE(notice.warning);
    EXPECT_EQ(5000, notice.timeoutMs);
    // the start page is drawn under the warning, its links answer
    InvalidateRect(win->hwndCanvas, nullptr, FALSE);
    EXPECT_TRUE(PumpUntil([&] { return win->staticLinks.Size() > 0; })) << "no start page under the warning";
    RECT rc;
    GetWindowRect(win->hwndCanvas, &rc);
    SaveCaptureBmp(CaptureScreenRect(rc), "tessary-ui-load-error.bmp");

    ASSERT_EQ(win, Load(MakePdf("tessary-ui-good.pdf", 1), win));
    ASSERT_TRUE(PumpUntil([&] { return PagePainted(win); }));

    // over a shown document the warning goes by itself, the document stays
    ASSERT_EQ(win, Load(broken, win));
    EXPECT_EQ(1, win->TabCount());
    EXPECT_NE(nullptr, win->AsFixed());
    ASSERT_TRUE(PumpUntil([&] { return ReadLoadFailureNotice(win, &notice); }));
    EXPECT_EQ("Error loading " + broken, notice.text);
    EXPECT_TRUE(PumpUntil([&] { return !ReadLoadFailureNotice(win, &notice); }, 15000))
        << "the warning stayed past its five seconds";
    EXPECT_NE(nullptr, win->AsFixed());

    // a missing file asked for in a frame is named until the warning is closed
    std::string missing = TempPdfPath("tessary-ui-no-such-file.pdf");
    EXPECT_EQ(nullptr, Load(missing, win));
    ASSERT_TRUE(PumpUntil([&] { return ReadLoadFailureNotice(win, &notice); }));
    EXPECT_EQ("File " + missing + " not found", notice.text);
    EXPECT_TRUE(notice.warning);
    EXPECT_EQ(0, notice.timeoutMs);
    EXPECT_NE(nullptr, win->AsFixed());
}

// A path given in its long form ("\\?\C:\...") is named in the messages as
// the user knows it.
TEST_F(FrameTest, FailureMessagesNameThePathWithoutItsLongFormPrefix) {
    std::string broken = TempPdfPath("tessary-ui-long-broken.pdf");
    ASSERT_TRUE(file::WriteFile(broken.c_str(), ByteSlice("this is not a PDF document")));
    files.push_back(broken);
    std::string missing = TempPdfPath("tessary-ui-long-missing.pdf");
    MainWindow* win = Load(MakePdf("tessary-ui-long-shown.pdf", 1));
    ASSERT_NE(nullptr, win);
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {broken, "Error loading " + broken},
        {missing, "File " + missing + " not found"},
    };
    for (const Case& c : cases) {
        Load("\\\\?\\" + c.path, win);
        LoadFailureNotice notice;
        ASSERT_TRUE(PumpUntil([&] { return ReadLoadFailureNotice(win, &notice); }));
        EXPECT_EQ(c.message, notice.text);
    }
}

TEST_F(FrameTest, TabsOpenSwitchAndClose) {
    std::string a = MakePdf("tessary-ui-a.pdf", 1);
    std::string b = MakePdf("tessary-ui-b.pdf", 2);
    std::string c = MakePdf("tessary-ui-c.pdf", 3);
    MainWindow* win = Load(a);
    ASSERT_NE(nullptr, win);
    EXPECT_EQ(win, Load(b));
    EXPECT_EQ(win, Load(c));
    ASSERT_EQ(3, win->TabCount());
    EXPECT_EQ(3, win->ctrl->PageCount());

    TabsSelect(win, 0);
    EXPECT_EQ(win->GetTab(0), win->CurrentTab());
    EXPECT_EQ(win->GetTab(0)->ctrl, win->ctrl);
    EXPECT_EQ(1, win->ctrl->PageCount());
    EXPECT_TRUE(str::StartsWith(HwndGetTextTemp(win->hwndFrame), "tessary-ui-a.pdf"));

    // opening a file that is shown selects its tab
    LoadArgs again(b.c_str(), nullptr);
    again.activateExisting = true;
    EXPECT_EQ(win, LoadDocument(&again));
    EXPECT_EQ(3, win->TabCount());
    EXPECT_EQ(2, win->ctrl->PageCount());

    // closing the current tab selects the tab that takes its place, or the
    // new last one
    CloseCurrentTab(win, false);
    ASSERT_EQ(2, win->TabCount());
    EXPECT_EQ(3, win->ctrl->PageCount());
    CloseCurrentTab(win, false);
    ASSERT_EQ(1, win->TabCount());
    EXPECT_EQ(1, win->ctrl->PageCount());
    // the last tab of the only window leaves the window open and empty
    CloseCurrentTab(win, false);
    ASSERT_TRUE(IsMainWindowValid(win));
    EXPECT_EQ(0, win->TabCount());
    EXPECT_EQ(nullptr, win->ctrl);
}

TEST_F(FrameTest, LazyTabsLoadWhenFirstShownWithTheirSavedState) {
    std::string a = MakePdf("tessary-ui-lazy-a.pdf", 3);
    std::string b = MakePdf("tessary-ui-lazy-b.pdf", 4);
    bool lazyBefore = gGlobalPrefs->LazyLoading;
    gGlobalPrefs->LazyLoading = true;
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    TabState* stateA = NewTabState(nullptr);
    str::ReplaceWithCopy(&stateA->FilePath, a.c_str());
    stateA->PageNo = 2;
    TabState* stateB = NewTabState(nullptr);
    str::ReplaceWithCopy(&stateB->FilePath, b.c_str());
    stateB->PageNo = 4;
    EXPECT_TRUE(RestoreTabInFrame(win->hwndFrame, stateA, true));
    EXPECT_TRUE(RestoreTabInFrame(win->hwndFrame, stateB, true));
    ASSERT_EQ(2, win->TabCount());
    EXPECT_EQ(nullptr, win->GetTab(0)->ctrl);
    EXPECT_EQ(nullptr, win->GetTab(1)->ctrl);

    // each loads on the loading thread once shown
    TabsSelect(win, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->GetTab(0)->ctrl != nullptr; }));
    EXPECT_EQ(win->GetTab(0)->ctrl, win->ctrl);
    EXPECT_EQ(2, win->ctrl->CurrentPageNo());
    EXPECT_EQ(nullptr, win->GetTab(1)->ctrl);
    TabsSelect(win, 1);
    ASSERT_TRUE(PumpUntil([&] { return win->GetTab(1)->ctrl != nullptr; }));
    ASSERT_NE(nullptr, win->ctrl);
    EXPECT_EQ(4, win->ctrl->PageCount());
    EXPECT_EQ(4, win->ctrl->CurrentPageNo());
    gGlobalPrefs->LazyLoading = lazyBefore;
    TearDown();
    FreeStruct(&gTabStateInfo, stateA);
    FreeStruct(&gTabStateInfo, stateB);
}

// A restored tab loads when the user first goes to it from a document: the
// window warns to wait while it loads, and says nothing of it afterwards,
// loaded or not.
TEST_F(FrameTest, LazyTabSaysItLoadsWhileItLoads) {
    std::string shown = MakePdf("tessary-ui-wait-shown.pdf", 1);
    std::string lazy = MakePdf("tessary-ui-wait-lazy.pdf", 4);
    std::string broken = TempPdfPath("tessary-ui-wait-broken.pdf");
    ASSERT_TRUE(file::WriteFile(broken.c_str(), ByteSlice("this is not a PDF document")));
    files.push_back(broken);
    bool lazyBefore = gGlobalPrefs->LazyLoading;
    gGlobalPrefs->LazyLoading = true;
    MainWindow* win = Load(shown);
    ASSERT_NE(nullptr, win);
    std::vector<TabState*> states;
    for (const std::string& path : {lazy, broken}) {
        TabState* state = NewTabState(nullptr);
        str::ReplaceWithCopy(&state->FilePath, path.c_str());
        states.push_back(state);
        EXPECT_TRUE(RestoreTabInFrame(win->hwndFrame, state, true));
    }
    TabsSelect(win, 0);
    ASSERT_EQ(3, win->TabCount());
    const char* wait = "Please wait - loading...";
    struct Case {
        const char* name;
        std::function<bool()> loaded;
    } cases[] = {
        {"a document", [&] { return win->ctrl && win->ctrl->PageCount() == 4; }},
        {"a file that does not open",
         [&] { return win->CurrentTab() == win->GetTab(2) && CanvasShowsNotice(win->hwndCanvas, "Error loading "); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasTextRecorder recorder(win->hwndCanvas);
        PostMessageW(win->hwndFrame, WM_COMMAND, MAKEWPARAM(CmdNextTab, 0), 0);
        ASSERT_TRUE(PumpUntil(c.loaded));
        EXPECT_TRUE(recorder.SawStartingWith(wait));
        EXPECT_FALSE(recorder.SawStartingWith("Loading ")) << "the path that loads shows instead of the warning";
        EXPECT_TRUE(PumpUntil([&] { return ChildTextsStartingWith(win->hwndCanvas, wait).empty(); }))
            << "the window still says it is loading";
    }
    EXPECT_TRUE(CanvasShowsNotice(win->hwndCanvas, "Error loading ")) << CanvasNoticeText(win->hwndCanvas);
    gGlobalPrefs->LazyLoading = lazyBefore;
    TearDown();
    for (TabState* state : states) {
        FreeStruct(&gTabStateInfo, state);
    }
}

// Alt with a digit picks a tab; tabs closed one after another come back
// last closed first.
TEST_F(FrameTest, AltDigitsSelectTabsAndClosedTabsReopenLastFirst) {
    EnsureDefaultPolicies();
    MainWindow* win = nullptr;
    for (const char* name : {"tessary-ui-keys-1.pdf", "tessary-ui-keys-2.pdf", "tessary-ui-keys-3.pdf",
                             "tessary-ui-keys-4.pdf", "tessary-ui-keys-5.pdf"}) {
        win = Load(MakePdf(name, 1), win);
        ASSERT_NE(nullptr, win);
    }
    ASSERT_EQ(5, win->TabCount());
    auto title = [&] { return std::string(HwndGetTextTemp(win->hwndFrame)); };
    struct Key {
        WPARAM ch;
        const char* shows;
    } keys[] = {{'3', "tessary-ui-keys-3.pdf"}, {'1', "tessary-ui-keys-1.pdf"}, {'9', "tessary-ui-keys-5.pdf"}};
    for (const Key& k : keys) {
        PostMessageW(win->hwndFrame, WM_SYSCHAR, k.ch, 1u << 29);
        EXPECT_TRUE(PumpUntil([&] { return title().rfind(k.shows, 0) == 0; })) << k.shows << ": " << title();
    }

    std::vector<std::string> closed;
    for (int i = 0; i < 3; i++) {
        closed.push_back(title().substr(0, title().find(' ')));
        int tabs = win->TabCount();
        PostMessageW(win->hwndFrame, WM_COMMAND, CmdClose, 0);
        ASSERT_TRUE(PumpUntil([&] { return win->TabCount() == tabs - 1; }));
    }
    for (int i = 2; i >= 1; i--) {
        PostMessageW(win->hwndFrame, WM_COMMAND, CmdReopenLastClosedFile, 0);
        EXPECT_TRUE(PumpUntil([&] { return title().rfind(closed[i], 0) == 0; })) << closed[i] << ": " << title();
    }
    EXPECT_EQ(4, win->TabCount());
}

// Duplicating a document into a new tab or window and reopening a closed
// one give the tab at once and read the file on a loading thread: the
// command returns before the document is in, and the window answers.
TEST_F(FrameTest, DuplicatesAndReopenedTabsLoadOnALoadingThread) {
    EnsureDefaultPolicies();
    std::string path = MakePdf("tessary-ui-duplicate.pdf", 3);
    MainWindow* win = Load(path);
    ASSERT_NE(nullptr, win);
    auto loadsAfter = [&](MainWindow* w, int cmd) {
        SendMessageW(win->hwndFrame, WM_COMMAND, cmd, 0);
        WindowTab* tab = w ? w->CurrentTab() : nullptr;
        EXPECT_TRUE(tab && IsTabLoading(tab) && !tab->ctrl) << "the command waited for the document";
        EXPECT_TRUE(PumpUntil([&] { return tab && tab->ctrl; }));
        EXPECT_TRUE(tab && tab->filePath && path::IsSame(tab->filePath, path.c_str()));
    };
    int tabs = win->TabCount();
    loadsAfter(win, CmdDuplicateInNewTab);
    EXPECT_EQ(tabs + 1, win->TabCount());

    SendMessageW(win->hwndFrame, WM_COMMAND, CmdDuplicateInNewWindow, 0);
    ASSERT_EQ(2u, gWindows.len);
    MainWindow* other = gWindows[1];
    WindowTab* tab = other->CurrentTab();
    EXPECT_TRUE(tab && IsTabLoading(tab) && !tab->ctrl) << "the command waited for the document";
    EXPECT_TRUE(PumpUntil([&] { return other->IsDocLoaded(); }));
    DestroyWindow(other->hwndFrame);

    // a file no other tab shows, closed and opened again
    std::string closed = MakePdf("tessary-ui-reopen.pdf", 2);
    ASSERT_EQ(win, Load(closed, win));
    tabs = win->TabCount();
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdClose, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->TabCount() == tabs - 1; }));
    path = closed;
    loadsAfter(win, CmdReopenLastClosedFile);
    EXPECT_EQ(tabs, win->TabCount());
}

// The frame's title names the file and, after it, the document's own title
// with its blanks collapsed; a title of blanks only adds nothing.
TEST_F(FrameTest, TheFrameTitleNamesTheFileAndTheDocumentsTitle) {
    struct Case {
        const char* info;
        bool fullPathInTitle;
        const char* afterName;
    } cases[] = {
        {"(  Quarterly\t\tReport )", false, " - [Quarterly Report] - Tessary"},
        {"(   )", false, " - Tessary"},
        {"(Report)", true, " - [Report] - Tessary"},
    };
    bool prevFullPath = gGlobalPrefs->FullPathInTitle;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        gGlobalPrefs->FullPathInTitle = c.fullPathInTitle;
        std::string pdf = MakeTextPdf({{"one"}});
        std::string root = "/Root 1 0 R";
        pdf.replace(pdf.find(root), root.size(), root + " /Info << /Title " + c.info + " >>");
        std::string path = TempPdfPath("tessary-ui-titled.pdf");
        ASSERT_TRUE(WritePdf(path.c_str(), pdf));
        files.push_back(path);
        MainWindow* win = Load(path);
        ASSERT_NE(nullptr, win);
        std::string name = c.fullPathInTitle ? std::string(win->CurrentTab()->filePath) : "tessary-ui-titled.pdf";
        EXPECT_EQ(name + c.afterName, std::string(HwndGetTextTemp(win->hwndFrame)));
        TearDown();
    }
    gGlobalPrefs->FullPathInTitle = prevFullPath;
}

// Each new window keeps the saved place, 15 pixels further right for every
// window already open, so that none hides another exactly.
TEST_F(FrameTest, NewWindowsOpenFifteenPixelsApart) {
    SettingsRect saved = gGlobalPrefs->WindowPos;
    gGlobalPrefs->WindowPos = SettingsRect{60, 40, 600, 500};
    MainWindow* first = Load(MakePdf("tessary-ui-new-windows.pdf", 1));
    ASSERT_NE(nullptr, first);
    for (int i = 0; i < 2; i++) {
        SendMessageW(first->hwndFrame, WM_COMMAND, CmdNewWindow, 0);
    }
    ASSERT_EQ(3u, gWindows.len);
    auto normalX = [](MainWindow* w) {
        WINDOWPLACEMENT wp = {sizeof(wp)};
        GetWindowPlacement(w->hwndFrame, &wp);
        return (int)wp.rcNormalPosition.left;
    };
    EXPECT_EQ(normalX(gWindows[1]) + 15, normalX(gWindows[2]));
    EXPECT_EQ(60 + 2 * 15, normalX(gWindows[2]));
    gGlobalPrefs->WindowPos = saved;
}

// The fit toggles switch to their zoom and mode, and the same toggle again
// brings back the zoom and mode from before.
TEST_F(FrameTest, AFitToggleTwiceGivesBackTheViewFromBefore) {
    MainWindow* win = Load(MakePdf("tessary-ui-fit-toggle.pdf", 3));
    ASSERT_NE(nullptr, win);
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdZoom125, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->ctrl->GetZoomVirtual(false) == 125.f; }));
    DisplayMode modeBefore = win->ctrl->GetDisplayMode();
    ASSERT_NE(DisplayMode::SinglePage, modeBefore);
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdZoomFitPageAndSinglePage, 0);
    EXPECT_TRUE(PumpUntil([&] {
        return win->ctrl->GetDisplayMode() == DisplayMode::SinglePage && win->ctrl->GetZoomVirtual(false) == kZoomFitPage;
    }));
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdZoomFitPageAndSinglePage, 0);
    EXPECT_TRUE(PumpUntil([&] {
        return win->ctrl->GetDisplayMode() == modeBefore && win->ctrl->GetZoomVirtual(false) == 125.f;
    })) << (int)win->ctrl->GetDisplayMode() << " " << win->ctrl->GetZoomVirtual(false);
}

// A frame is never made lower than its minimum height.
TEST_F(FrameTest, AFrameKeepsItsMinimumHeight) {
    MainWindow* win = Load(MakePdf("tessary-ui-min-height.pdf", 1));
    ASSERT_NE(nullptr, win);
    // the place is put back: the next frames start where this one ends
    WINDOWPLACEMENT before = {sizeof(before)};
    GetWindowPlacement(win->hwndFrame, &before);
    ShowWindow(win->hwndFrame, SW_RESTORE);
    SetWindowPos(win->hwndFrame, nullptr, 0, 0, 800, 100, SWP_NOMOVE | SWP_NOZORDER);
    RECT rc;
    GetWindowRect(win->hwndFrame, &rc);
    EXPECT_GE(rc.bottom - rc.top, DpiScale(win->hwndFrame, kFrameMinDy));
    SetWindowPlacement(win->hwndFrame, &before);
}

// With UseSysColors a change of the system's colours applies the document
// colours again (here: inverted meanwhile); without it the frame leaves them.
TEST_F(FrameTest, ASystemColourChangeReappliesDocumentColoursWhenAsked) {
    MainWindow* win = Load(MakePdf("tessary-ui-syscolors.pdf", 1));
    ASSERT_NE(nullptr, win);
    ASSERT_NE(nullptr, gRenderCache);
    bool prevUse = gGlobalPrefs->UseSysColors;
    bool prevInvert = gGlobalPrefs->FixedPageUI.InvertColors;
    COLORREF before = gRenderCache->textColor;
    gGlobalPrefs->FixedPageUI.InvertColors = !prevInvert;
    gGlobalPrefs->UseSysColors = false;
    SendMessageW(win->hwndFrame, WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_EQ(before, gRenderCache->textColor);
    gGlobalPrefs->UseSysColors = true;
    SendMessageW(win->hwndFrame, WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_NE(before, gRenderCache->textColor);
    gGlobalPrefs->FixedPageUI.InvertColors = prevInvert;
    SendMessageW(win->hwndFrame, WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_EQ(before, gRenderCache->textColor);
    gGlobalPrefs->UseSysColors = prevUse;
}

TEST_F(FrameTest, ReloadsAChangedFileKeepingThePage) {
    std::string path = MakePdf("tessary-ui-reload.pdf", 2);
    MainWindow* win = Load(path);
    ASSERT_NE(nullptr, win);
    win->ctrl->GoToPage(2, false);
    DocController* before = win->ctrl;

    std::vector<PdfPageLines> pages = {{"new 1"}, {"new 2"}, {"new 3"}};
    ASSERT_TRUE(WriteTextPdf(path.c_str(), pages));
    ASSERT_TRUE(PumpUntil([&] { return win->ctrl && win->ctrl->PageCount() == 3; }));
    EXPECT_NE(before, win->ctrl);
    EXPECT_EQ(2, win->ctrl->CurrentPageNo());
    EXPECT_FALSE(win->CurrentTab()->reloadOnFocus);
}

// A file emptied by another program (a copy that truncates first, a sync
// tool) is no document: the pages shown stay, and the canvas says why.
// The file's next change is read.
TEST_F(FrameTest, AReloadThatFindsNoDocumentKeepsThePagesAndSaysWhy) {
    std::string path = MakePdf("tessary-ui-reload-emptied.pdf", 2);
    MainWindow* win = Load(path);
    ASSERT_NE(nullptr, win);
    DocController* before = win->ctrl;
    ASSERT_TRUE(file::WriteFile(path.c_str(), ByteSlice()));
    ASSERT_TRUE(PumpUntil([&] {
        return CanvasNoticeText(win->hwndCanvas).find("tessary-ui-reload-emptied.pdf was emptied on disk") !=
               std::string::npos;
    })) << "the failed reload says: " << CanvasNoticeText(win->hwndCanvas);
    EXPECT_EQ(before, win->ctrl);
    EXPECT_EQ(2, win->ctrl->PageCount());

    std::vector<PdfPageLines> pages = {{"new 1"}, {"new 2"}, {"new 3"}};
    ASSERT_TRUE(WriteTextPdf(path.c_str(), pages));
    EXPECT_TRUE(PumpUntil([&] { return win->ctrl && win->ctrl->PageCount() == 3; }));
}

TEST_F(FrameTest, AutomaticReloadWaitsWhileAnnotationsAreUnsaved) {
    std::string path = MakePdf("tessary-ui-reload-annots.pdf", 2);
    MainWindow* win = Load(path);
    ASSERT_NE(nullptr, win);
    WindowTab* tab = win->CurrentTab();
    MarkUnsaved(tab);
    DocController* before = win->ctrl;

    std::vector<PdfPageLines> pages = {{"changed"}};
    ASSERT_TRUE(WriteTextPdf(path.c_str(), pages));
    ASSERT_TRUE(PumpUntil([&] { return str::StartsWith(tab->frameTitle, "[Changes detected; refreshing]"); }));
    EXPECT_EQ(before, win->ctrl);
    EXPECT_EQ(2, win->ctrl->PageCount());
    EXPECT_TRUE(tab->reloadOnFocus);
    EXPECT_TRUE(HasUnsavedAnnotations(tab));
}

TEST_F(FrameTest, CancelOnUnsavedAnnotationsKeepsWindowAndTabs) {
    std::string a = MakePdf("tessary-ui-annots-a.pdf", 1);
    std::string b = MakePdf("tessary-ui-annots-b.pdf", 1);
    MainWindow* win = Load(a);
    ASSERT_NE(nullptr, win);
    Load(b);
    ASSERT_EQ(2, win->TabCount());
    WindowTab* first = win->GetTab(0);
    WindowTab* shown = win->CurrentTab();
    MarkUnsaved(first);
    DocController* ctrl = first->ctrl;

    DialogAnswerer cancel(L"Unsaved annotations", [](HWND dlg) { ClickTaskDialogButton(dlg, IDCANCEL); });
    CloseWindow(win, true, false);
    ASSERT_TRUE(cancel.Join());
    ASSERT_TRUE(IsMainWindowValid(win));
    EXPECT_FALSE(win->isBeingClosed);
    EXPECT_EQ(2, win->TabCount());
    EXPECT_EQ(ctrl, first->ctrl);
    EXPECT_TRUE(HasUnsavedAnnotations(first));
    // the question leaves the tab shown as it was; a later close asks again
    EXPECT_EQ(shown, win->CurrentTab());
    EXPECT_FALSE(first->askedToSaveAnnotations);

    DialogAnswerer discard(L"Unsaved annotations", [](HWND dlg) { ClickTaskDialogButton(dlg, kIdTaskDiscard); });
    CloseWindow(win, true, false);
    ASSERT_TRUE(discard.Join());
    EXPECT_FALSE(IsMainWindowValid(win));
}

TEST_F(FrameTest, ManualReloadAndReplacingAskFirst) {
    std::string path = MakePdf("tessary-ui-manual-reload.pdf", 2);
    std::string other = MakePdf("tessary-ui-replacement.pdf", 3);
    MainWindow* win = Load(path);
    ASSERT_NE(nullptr, win);
    WindowTab* tab = win->CurrentTab();
    MarkUnsaved(tab);
    DocController* ctrl = win->ctrl;

    DialogAnswerer cancelReload(L"Unsaved annotations", [](HWND dlg) { ClickTaskDialogButton(dlg, IDCANCEL); });
    EXPECT_FALSE(ReloadDocument(win, false));
    ASSERT_TRUE(cancelReload.Join());
    EXPECT_EQ(ctrl, win->ctrl);

    DialogAnswerer cancelReplace(L"Unsaved annotations", [](HWND dlg) { ClickTaskDialogButton(dlg, IDCANCEL); });
    LoadArgs args(other.c_str(), win);
    args.replaceCurrentTab = true;
    LoadDocument(&args);
    ASSERT_TRUE(cancelReplace.Join());
    EXPECT_EQ(ctrl, win->ctrl);
    EXPECT_EQ(2, win->ctrl->PageCount());
    EXPECT_TRUE(HasUnsavedAnnotations(tab));
    EXPECT_FALSE(tab->askedToSaveAnnotations);
}

// A window being closed takes no commands: one that comes while the close
// asks about unsaved annotations does nothing, and once the close is
// cancelled the same command acts again.
TEST_F(FrameTest, CommandsWaitOutAWindowClose) {
    MainWindow* win = Load(MakePdf("tessary-ui-closing.pdf", 3));
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(1, win->ctrl->CurrentPageNo());
    MarkUnsaved(win->CurrentTab());
    bool closing = false;
    DialogAnswerer cancel(L"Unsaved annotations", [&](HWND dlg) {
        closing = win->isBeingClosed;
        SendMessageW(win->hwndFrame, WM_COMMAND, MAKEWPARAM(CmdGoToLastPage, 0), 0);
        ClickTaskDialogButton(dlg, IDCANCEL);
    });
    PostMessageW(win->hwndFrame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return cancel.answered; }));
    ASSERT_TRUE(cancel.Join());
    ASSERT_TRUE(PumpUntilQueuedUiTasksRan());
    ASSERT_TRUE(IsMainWindowValid(win));
    EXPECT_TRUE(closing);
    EXPECT_EQ(1, win->ctrl->CurrentPageNo());
    EXPECT_FALSE(win->isBeingClosed);
    SendMessageW(win->hwndFrame, WM_COMMAND, MAKEWPARAM(CmdGoToLastPage, 0), 0);
    EXPECT_EQ(3, win->ctrl->CurrentPageNo());
    ((EngineMupdf*)win->CurrentTab()->GetEngine())->modifiedAnnotations = false;
}

TEST_F(FrameTest, VanishedFileStillAsksAboutItsAnnotations) {
    std::string path = MakePdf("tessary-ui-vanished.pdf", 1);
    MainWindow* win = Load(path);
    ASSERT_NE(nullptr, win);
    MarkUnsaved(win->CurrentTab());
    ASSERT_TRUE(DeleteFileA(path.c_str()));

    bool sawDialog = false;
    DialogAnswerer cancel(L"Unsaved annotations", [&](HWND dlg) {
        sawDialog = true;
        ClickTaskDialogButton(dlg, IDCANCEL);
    });
    CloseCurrentTab(win, false);
    cancel.Join();
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(1, win->TabCount());
}

// The normalised path is made in the thread's temporary pool; the load
// arguments must own a copy that outlives the pool's next reset (a kept pool
// pointer would also reach free() on destruction).
TEST_F(FrameTest, LoadArgumentsOwnTheirNormalisedPath) {
    std::string expected = MakePdf("tessary-ui-args.pdf", 1);
    std::string path = TempPdfPath("sub\\..\\tessary-ui-args.pdf");
    auto* args = new LoadArgs(path.c_str(), nullptr);
    EXPECT_TRUE(str::EqI(args->fileName, expected.c_str())) << args->fileName;
    ResetTempAllocator();
    for (int i = 0; i < 100; i++) {
        str::DupTemp("overwrites what the pool handed out before its reset");
    }
    EXPECT_TRUE(str::EqI(args->fileName, expected.c_str())) << args->fileName;
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
    delete args;
}

TEST_F(FrameTest, ViewStateIsFoundByPathNotByFileName) {
    std::string dirA = TempPdfPath("tessary-ui-dir-a");
    std::string dirB = TempPdfPath("tessary-ui-dir-b");
    CreateDirectoryA(dirA.c_str(), nullptr);
    CreateDirectoryA(dirB.c_str(), nullptr);
    std::string inA = dirA + "\\report.pdf";
    std::string inB = dirB + "\\report.pdf";
    std::vector<PdfPageLines> pages = {{"one"}, {"two"}, {"three"}};
    ASSERT_TRUE(WriteTextPdf(inA.c_str(), pages));
    ASSERT_TRUE(WriteTextPdf(inB.c_str(), pages));
    files.push_back(inA);
    files.push_back(inB);

    FileState* fs = NewFileState(inA.c_str());
    fs->PageNo = 3;
    gGlobalPrefs->FileStates->Append(fs);
    MainWindow* win = Load(inB);
    ASSERT_NE(nullptr, win);
    EXPECT_EQ(1, win->ctrl->CurrentPageNo());
    Load(inA);
    EXPECT_EQ(3, win->ctrl->CurrentPageNo());

    gGlobalPrefs->FileStates->Remove(fs);
    DeleteFileState(fs);
    TearDown();
    RemoveDirectoryA(dirA.c_str());
    RemoveDirectoryA(dirB.c_str());
}

namespace {

// an engine whose page renders never return until released, as MuPDF
// does on some damaged pages
class HangingEngine : public FakeEngine {
  public:
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HangingEngine() : FakeEngine(3, SizeF(612, 792)) {
    }
    RenderedBitmap* RenderPage(RenderPageArgs&) override {
        SetEvent(entered);
        WaitForSingleObject(release, INFINITE);
        return nullptr;
    }
};

} // namespace

TEST_F(FrameTest, HangingPageRenderLeavesTheWindowUsableAndClosable) {
    std::string path = MakePdf("tessary-ui-hang.pdf", 1);
    auto* engine = new HangingEngine();
    HANDLE release = engine->release;
    HANDLE entered = engine->entered;
    // the render thread is freed whatever happens in this test
    struct Releaser {
        HANDLE ev;
        ~Releaser() {
            SetEvent(ev);
        }
    } releaser{release};
    LoadArgs args(path.c_str(), nullptr);
    args.engine = engine;
    MainWindow* win = LoadDocument(&args);
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(entered, 0) == WAIT_OBJECT_0; }));

    // the frame answers messages while the render hangs
    DWORD_PTR res = 0;
    EXPECT_NE(0, SendMessageTimeoutW(win->hwndFrame, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &res));
    Load(MakePdf("tessary-ui-after-hang.pdf", 1));
    ASSERT_EQ(2, win->TabCount());
    TabsSelect(win, 0);

    // closing the tab returns although the engine never does, and the
    // window goes on answering
    CloseCurrentTab(win, false);
    EXPECT_EQ(1, win->TabCount());
    EXPECT_EQ(1, win->ctrl->PageCount());
    EXPECT_NE(0, SendMessageTimeoutW(win->hwndFrame, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &res));
    // the whole window closes too
    DestroyWindow(win->hwndFrame);
    EXPECT_FALSE(IsMainWindowValid(win));
}

TEST_F(FrameTest, PasswordPromptOfALoadingThreadRunsOnTheUiThread) {
    std::string path = FixturePath("encrypted-aes.pdf");
    ASSERT_FALSE(path.empty());
    DWORD dialogThread = 0;
    DialogAnswerer answer(L"Enter password", [&](HWND dlg) {
        dialogThread = GetWindowThreadProcessId(dlg, nullptr);
        SetDlgItemTextW(dlg, kIdPasswordEdit, L"user");
        PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    });
    auto* args = new LoadArgs(path.c_str(), nullptr);
    LoadDocumentAsync(args);
    delete args;
    ASSERT_TRUE(PumpUntil([&] { return gWindows.len > 0 && gWindows[0]->ctrl != nullptr; }));
    EXPECT_TRUE(answer.Join());
    EXPECT_EQ(GetCurrentThreadId(), dialogThread);
    EXPECT_GT(gWindows[0]->ctrl->PageCount(), 0);
}

// the window says what it loads while the loading thread works, and says no
// more once the document is in
TEST_F(FrameTest, AsyncLoadShowsLoadingUntilTheDocumentIsIn) {
    std::string path = MakePdf("tessary-ui-loading.pdf", 1);
    auto* args = new LoadArgs(path.c_str(), nullptr);
    LoadDocumentAsync(args);
    delete args;
    ASSERT_EQ(1u, gWindows.len);
    HWND canvas = gWindows[0]->hwndCanvas;
    std::vector<std::string> expected = {"Loading " + path + " ..."};
    EXPECT_EQ(expected, ChildTextsStartingWith(canvas, "Loading "));
    ASSERT_TRUE(PumpUntil([&] { return gWindows[0]->ctrl != nullptr; }));
    EXPECT_TRUE(ChildTextsStartingWith(canvas, "Loading ").empty());
}

TEST_F(FrameTest, DestroyingOneOfTwoWindowsKeepsSavingOn) {
    gGlobalPrefs->UseTabs = false;
    MainWindow* w1 = Load(MakePdf("tessary-ui-win1.pdf", 1));
    MainWindow* w2 = Load(MakePdf("tessary-ui-win2.pdf", 1));
    gGlobalPrefs->UseTabs = true;
    ASSERT_NE(nullptr, w1);
    ASSERT_NE(w1, w2);
    ASSERT_EQ(2u, gWindows.len);
    DestroyWindow(w1->hwndFrame);
    EXPECT_EQ(1u, gWindows.len);
    EXPECT_FALSE(gDontSaveSettings);
}

namespace {

// the document paths the session of a settings file text lists, in order
std::vector<std::string> SessionPaths(const std::string& settings) {
    std::vector<std::string> paths;
    GlobalPrefs* prefs = ParseGlobalPrefs(settings.c_str());
    if (!prefs) {
        return paths;
    }
    for (SessionData* window : *prefs->SessionData) {
        for (TabState* tab : *window->TabStates) {
            paths.push_back(tab->FilePath ? tab->FilePath : "");
        }
    }
    DeleteGlobalPrefs(prefs);
    return paths;
}

// Esc typed where the viewer has its keyboard focus, as a user types it
void TypeEscTo(HWND frame) {
    GUITHREADINFO gui{sizeof(gui)};
    HWND focus = GetGUIThreadInfo(GetWindowThreadProcessId(frame, nullptr), &gui) && gui.hwndFocus ? gui.hwndFocus
                                                                                                  : frame;
    PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageW(focus, WM_KEYUP, VK_ESCAPE, 0xC0000001);
}

} // namespace

// The real program: closing the last document leaves the window open on the
// home page; closing it as the last document (quit if last: the command, or
// Esc with -esc-to-exit) ends the program, and the session it saves no
// longer holds the document just closed (the next start does not reopen it).
TEST(FrameProcess, ClosingTheLastDocumentKeepsTheWindowUnlessItQuits) {
    std::string doc = TempPdfPath("tessary-ui-close-last.pdf");
    ASSERT_TRUE(WriteTextPdf(doc.c_str(), {{"last"}}));
    struct Case {
        const char* what;
        std::function<void(HWND)> close;
        const wchar_t* options;
        bool quits;
    } cases[] = {
        {"CmdClose", [](HWND f) { PostMessageW(f, WM_COMMAND, CmdClose, 0); }, L"", false},
        {"CmdCloseCurrentDocument", [](HWND f) { PostMessageW(f, WM_COMMAND, CmdCloseCurrentDocument, 0); }, L"", true},
        {"Esc", TypeEscTo, L"-esc-to-exit", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewerProcess viewer(doc, {}, c.options);
        ASSERT_TRUE(viewer.started);
        HWND frame = viewer.WaitForPaintedFrame();
        ASSERT_NE(nullptr, frame);
        c.close(frame);
        DWORD exitCode = 1;
        if (c.quits) {
            EXPECT_TRUE(viewer.WaitForExit(&exitCode));
            EXPECT_EQ(0u, exitCode);
            std::string settings = ReadSettingsFile(viewer.dataDir.dir);
            EXPECT_NE(std::string::npos, settings.find("FilePath = " + doc)) << "not in the history:\n" << settings;
            EXPECT_EQ(std::vector<std::string>{}, SessionPaths(settings)) << settings;
            continue;
        }
        EXPECT_TRUE(PumpUntil([&] { return WindowTextOf(frame) == "Tessary"; })) << WindowTextOf(frame);
        EXPECT_TRUE(IsWindowVisible(frame));
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_TRUE(viewer.WaitForExit(&exitCode));
    }
    DeleteFileA(doc.c_str());
}

// The keyboard's browser keys: back and forward move through the
// navigation history, search goes to the find box.
TEST_F(FrameTest, BrowserKeysOfTheKeyboardNavigate) {
    MainWindow* win = Load(MakePdf("tessary-ui-appcommand.pdf", 5));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(PumpUntil([&] { return PagePainted(win); }));
    auto pageBox = [&] { return std::string(HwndGetTextTemp(win->hwndPageEdit)); };
    auto key = [&](int appCommand) {
        return SendMessageW(win->hwndFrame, WM_APPCOMMAND, (WPARAM)win->hwndFrame,
                            MAKELPARAM(0, FAPPCOMMAND_KEY | appCommand));
    };
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdGoToLastPage, 0);
    ASSERT_TRUE(PumpUntil([&] { return pageBox() == "5"; })) << pageBox();

    EXPECT_EQ(TRUE, key(APPCOMMAND_BROWSER_BACKWARD));
    EXPECT_TRUE(PumpUntil([&] { return pageBox() == "1"; })) << pageBox();
    // forward goes ahead again, to the end of the document
    EXPECT_EQ(TRUE, key(APPCOMMAND_BROWSER_FORWARD));
    EXPECT_TRUE(PumpUntil([&] { return atoi(pageBox().c_str()) >= 4; })) << pageBox();
    EXPECT_EQ(TRUE, key(APPCOMMAND_BROWSER_SEARCH));
    EXPECT_TRUE(PumpUntil([&] { return GetFocus() == win->hwndFindEdit; }));
    // a key the viewer has no use for is the system's
    EXPECT_EQ(FALSE, key(APPCOMMAND_MEDIA_PLAY));
}

// When Windows ends the session, the settings and the page each document
// shows are saved before the program goes.
TEST(FrameProcess, TheEndOfTheWindowsSessionSavesTheDocumentsState) {
    TempFolder tmp;
    std::string doc = tmp.Utf8(L"session-end.pdf");
    ASSERT_TRUE(WriteTextPdf(doc.c_str(), {{"one"}, {"two"}, {"three"}}));
    ViewerProcess viewer(doc);
    ASSERT_TRUE(viewer.started);
    HWND frame = viewer.WaitForPaintedFrame();
    ASSERT_NE(nullptr, frame);
    PostMessageW(frame, WM_COMMAND, CmdGoToNextPage, 0);
    ASSERT_TRUE(PumpUntil([&] { return WindowTextOf(FindPageBox(frame)) == "2"; }));

    DWORD_PTR res = 0;
    ASSERT_TRUE(SendMessageTimeoutW(frame, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, kUiWaitMs, &res));
    EXPECT_EQ(TRUE, res);
    // the session goes on after all: saved, and the window stays
    SendMessageTimeoutW(frame, WM_ENDSESSION, FALSE, 0, SMTO_ABORTIFHUNG, kUiWaitMs, &res);
    std::string settings = ReadSettingsFile(viewer.dataDir.dir);
    size_t at = settings.find("FilePath = " + doc);
    ASSERT_NE(std::string::npos, at) << settings;
    EXPECT_NE(std::string::npos, settings.find("PageNo = 2", at)) << settings;
    EXPECT_TRUE(IsWindow(frame));

    // it ends: the program saves once more and goes
    PostMessageW(frame, WM_COMMAND, CmdGoToFirstPage, 0);
    ASSERT_TRUE(PumpUntil([&] { return WindowTextOf(FindPageBox(frame)) == "1"; }));
    SendMessageTimeoutW(frame, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, kUiWaitMs, &res);
    DWORD exitCode = 1;
    EXPECT_TRUE(viewer.WaitForExit(&exitCode));
    settings = ReadSettingsFile(viewer.dataDir.dir);
    at = settings.find("FilePath = " + doc);
    ASSERT_NE(std::string::npos, at) << settings;
    EXPECT_NE(std::string::npos, settings.find("PageNo = 1", at)) << settings;
}

// A second start hands its file to the running instance. When that one is
// closing (held here by its question about unsaved annotations after
// Exit), it refuses the file and the second start opens it itself.
TEST(FrameProcess, AFileGivenToAClosingInstanceOpensInTheNewStart) {
    TempFolder tmp;
    std::string a = tmp.Utf8(L"closing-a.pdf");
    std::string b = tmp.Utf8(L"handed-b.pdf");
    ASSERT_TRUE(WriteTextPdf(a.c_str(), {{"first document"}}));
    ASSERT_TRUE(WriteTextPdf(b.c_str(), {{"second document"}}));
    ViewerProcess first(a);
    ASSERT_TRUE(first.started);
    HWND frame = first.WaitForPaintedFrame();
    ASSERT_NE(nullptr, frame);
    PostMessageW(frame, WM_COMMAND, CmdSelectAll, 0);
    PostMessageW(frame, WM_COMMAND, CmdCreateAnnotHighlight, 0);
    PostMessageW(frame, WM_COMMAND, CmdExit, 0);
    HWND question = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (question = FindWindowW(nullptr, L"Unsaved annotations")) != nullptr; }));

    ViewerProcess second(b, first.dataDir.dir);
    ASSERT_TRUE(second.started);
    HWND secondFrame = nullptr;
    EXPECT_TRUE(PumpUntil([&] {
        secondFrame = FindProcessWindow(second.pi.dwProcessId, kFrameClassName);
        return secondFrame && WindowTextOf(secondFrame).rfind("handed-b.pdf", 0) == 0;
    })) << "the second start shows no frame with the file";

    SendMessageTimeoutW(question, TDM_CLICK_BUTTON, kIdTaskDiscard, 0, SMTO_ABORTIFHUNG, kUiWaitMs, nullptr);
    DWORD exitCode = 1;
    EXPECT_TRUE(first.WaitForExit(&exitCode));
    EXPECT_EQ(0u, exitCode);
    if (secondFrame) {
        PostMessageW(secondFrame, WM_CLOSE, 0, 0);
    }
    EXPECT_TRUE(second.WaitForExit(&exitCode));
}

TEST(FrameRules, SuggestedFileNamesFromDocumentDataAreSafe) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"..\\..\\Windows\\evil.exe", "evil.exe"},
        {"http://host/dir/a:b*c?.txt", "a_b_c_.txt"},
        {"name.  ", "name"},
        {"", "download"},
        {nullptr, "download"},
        {"tab\there", "tab_here"},
        // device names, whatever their case and extension
        {"nul.txt", "_nul.txt"},
        {"dir/Com1", "_Com1"},
        {"CON .pdf", "_CON .pdf"},
        {"console.txt", "console.txt"},
        {"lpt10", "lpt10"},
    };
    for (const Case& c : cases) {
        char* s = MakeSafeSuggestedFileName(c.in);
        EXPECT_STREQ(c.out, s) << (c.in ? c.in : "(null)");
        free(s);
    }
    std::string longName(5000, 'x');
    char* s = MakeSafeSuggestedFileName(longName.c_str());
    EXPECT_EQ((size_t)kMaxSuggestedFileNameLen, strlen(s));
    free(s);
}

TEST(FrameRules, ClampsWithCrossingBounds) {
    struct Case {
        int v, lo, hi, want;
    } cases[] = {
        {50, 150, 400, 150}, {500, 150, 400, 400}, {200, 150, 400, 200},
        // a frame too small for both bounds: the upper one wins
        {200, 150, 100, 100},
        // and nothing goes below 0
        {10, 100, -40, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.want, ClampCrossing(c.v, c.lo, c.hi)) << c.v << " " << c.lo << " " << c.hi;
    }
}

TEST(FrameRules, LoadArgsCloneKeepsEveryFlagAndTakesTheEngine) {
    LoadArgs args("C:\\docs\\a.pdf", nullptr);
    args.showFrame = false;
    args.replaceCurrentTab = true;
    args.noPlaceWindow = true;
    args.isNewWindow = true;
    args.placeWindow = false;
    args.noSavePrefs = true;
    args.lazyLoad = true;
    args.activateExisting = true;
    args.dropSerial = 7;
    args.dropIndex = 2;
    auto* engine = new FakeEngine(1, SizeF(100, 100));
    args.engine = engine;
    LoadArgs* copy = args.Clone();
    EXPECT_STREQ(args.fileName, copy->fileName);
    EXPECT_FALSE(copy->showFrame);
    EXPECT_TRUE(copy->replaceCurrentTab);
    EXPECT_TRUE(copy->noPlaceWindow);
    EXPECT_TRUE(copy->isNewWindow);
    EXPECT_FALSE(copy->placeWindow);
    EXPECT_TRUE(copy->noSavePrefs);
    EXPECT_TRUE(copy->lazyLoad);
    EXPECT_TRUE(copy->activateExisting);
    EXPECT_EQ(7u, copy->dropSerial);
    EXPECT_EQ(2, copy->dropIndex);
    EXPECT_EQ(engine, copy->engine);
    EXPECT_EQ(nullptr, args.engine);
    delete copy;
}

// A document in folders deeper than the system's 260-character limit opens,
// shows its pages and reloads when it changes on disk.
TEST_F(FrameTest, DocumentPastThePathLimitOpensAndReloads) {
    TempFolder tmp;
    std::wstring dir = tmp.MakeNestedFolders(10, L"a-folder-name-long-enough-");
    ASSERT_FALSE(dir.empty());
    std::wstring pathW = dir + L"\\deep.pdf";
    ASSERT_GT(pathW.size(), (size_t)MAX_PATH);
    std::string path = ToUtf8Temp(pathW.c_str());
    std::string made = MakePdf("tessary-ui-deep.pdf", 2);
    ASSERT_TRUE(CopyFileW(ToWStrTemp(made.c_str()), (L"\\\\?\\" + pathW).c_str(), FALSE));
    MainWindow* win = Load(path);
    ASSERT_NE(nullptr, win);
    ASSERT_NE(nullptr, win->ctrl) << CanvasNoticeText(win->hwndCanvas);
    EXPECT_EQ(2, win->ctrl->PageCount());
    EXPECT_TRUE(str::StartsWith(HwndGetTextTemp(win->hwndFrame), "deep.pdf"));
    EXPECT_TRUE(PumpUntil([&] { return PagePainted(win); }));

    std::string changed = MakePdf("tessary-ui-deep-changed.pdf", 3);
    ASSERT_TRUE(CopyFileW(ToWStrTemp(changed.c_str()), (L"\\\\?\\" + pathW).c_str(), FALSE));
    EXPECT_TRUE(PumpUntil([&] { return win->ctrl && win->ctrl->PageCount() == 3; }));
}
