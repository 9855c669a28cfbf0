// Full screen and presentation show the page alone: no menu, toolbar, tab
// strip, thumbnails or (in presentation) outline; leaving them brings all
// back as it was.
#include <gtest/gtest.h>

#include "../ScreenCapture.h"
#include "DocWindowTest.h"
#include "UiCommandTestUtil.h"
#include "core/GlobalPrefs.h"
#include "base/Path.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "toolkit/TabsCtrl.h"
#include "ui/menus/CommandIds.h"

#include <functional>
#include <vector>

namespace {

class FullScreenTest : public DocWindowTest {
  protected:
    void SetUp() override {
        EnsureDefaultPolicies();
    }
    static bool InEither(MainWindow* win) {
        return win->isFullScreen || win->InPresentation();
    }
    static bool Shown(HWND hwnd) {
        return hwnd && IsWindowVisible(hwnd);
    }
};

} // namespace

TEST_F(FullScreenTest, ShowThePageAloneAndRestoreTheFrame) {
    std::string doc = WriteRaw("tessary-fullscreen.pdf", MakeOutlinePdf());
    std::string other = WriteDoc("tessary-fullscreen-other.pdf", {"other"});
    ASSERT_NE(nullptr, LoadShown(other));
    MainWindow* win = Load(doc);
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(2, win->TabCount());
    if (!win->tocVisible) {
        PostMessageW(win->hwndFrame, WM_COMMAND, CmdToggleBookmarks, 0);
    }
    ASSERT_TRUE(PumpUntil([&] { return win->tocVisible && Shown(win->hwndTocBox); }));
    if (!win->thumbsVisible) {
        PostMessageW(win->hwndFrame, WM_COMMAND, CmdToggleThumbs, 0);
    }
    ASSERT_TRUE(PumpUntil([&] { return Shown(win->hwndThumbs); }));
    HWND tabStrip = win->tabsCtrl ? win->tabsCtrl->hwnd : nullptr;
    ASSERT_TRUE(Shown(tabStrip));
    ASSERT_TRUE(Shown(win->hwndReBar));
    // tabs in the caption keep the menu bar hidden: it comes back as it was
    bool menuShown = GetMenu(win->hwndFrame) != nullptr;
    Rect frameBefore = WindowRect(win->hwndFrame);
    LONG styleBefore = GetWindowLongW(win->hwndFrame, GWL_STYLE);

    struct Case {
        const char* name;
        int cmd;
        bool outlineStays;
    } cases[] = {
        {"full screen", CmdToggleFullscreen, true},
        {"presentation", CmdTogglePresentationMode, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostMessageW(win->hwndFrame, WM_COMMAND, c.cmd, 0);
        ASSERT_TRUE(PumpUntil([&] { return InEither(win); }));
        EXPECT_EQ(nullptr, GetMenu(win->hwndFrame));
        EXPECT_FALSE(Shown(win->hwndReBar));
        EXPECT_FALSE(Shown(tabStrip));
        EXPECT_EQ(c.outlineStays, Shown(win->hwndTocBox));
        EXPECT_FALSE(Shown(win->hwndThumbs));
        // the canvas reaches the top of the frame: nothing is painted over it
        Rect canvas = WindowRect(win->hwndCanvas);
        Rect client = ClientRect(win->hwndFrame);
        POINT origin = {0, 0};
        ClientToScreen(win->hwndFrame, &origin);
        EXPECT_EQ(origin.y, canvas.y);
        if (!c.outlineStays) {
            EXPECT_EQ(client.dx, canvas.dx);
        }

        PostMessageW(win->hwndFrame, WM_COMMAND, c.cmd, 0);
        ASSERT_TRUE(PumpUntil([&] { return !InEither(win); }));
        // the bars come back as they were
        EXPECT_TRUE(PumpUntil([&] {
            return (GetMenu(win->hwndFrame) != nullptr) == menuShown && Shown(win->hwndReBar) && Shown(tabStrip) && Shown(win->hwndTocBox) &&
                   Shown(win->hwndThumbs);
        })) << "menu " << (GetMenu(win->hwndFrame) != nullptr) << ", toolbar " << Shown(win->hwndReBar)
            << ", tabs " << Shown(tabStrip) << ", outline " << Shown(win->hwndTocBox) << ", thumbnails "
            << Shown(win->hwndThumbs);
        EXPECT_EQ(frameBefore, WindowRect(win->hwndFrame));
        EXPECT_EQ(styleBefore, GetWindowLongW(win->hwndFrame, GWL_STYLE));
        EXPECT_GT(WindowRect(win->hwndCanvas).y, WindowRect(win->hwndReBar).y);
    }
}


// A presentation asked for in full screen takes the place of the full
// screen: when it ends, the frame is back as it was before the full screen.
TEST_F(FullScreenTest, PresentationFromFullScreenEndsInTheFrameFromBeforeFullScreen) {
    MainWindow* win = LoadShown(WriteDoc("tessary-fullscreen-present.pdf", {"one", "two"}));
    ASSERT_NE(nullptr, win);
    HWND frame = win->hwndFrame;
    Rect frameBefore = WindowRect(frame);
    LONG styleBefore = GetWindowLongW(frame, GWL_STYLE);
    HMENU menuBefore = GetMenu(frame);
    MONITORINFO mi{sizeof(mi)};
    GetMonitorInfoW(MonitorFromWindow(frame, MONITOR_DEFAULTTONEAREST), &mi);
    Rect monitor = ToRect(mi.rcMonitor);

    PostMessageW(frame, WM_COMMAND, CmdToggleFullscreen, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->isFullScreen; }));
    PostMessageW(frame, WM_COMMAND, CmdTogglePresentationMode, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->InPresentation(); }));
    EXPECT_FALSE(win->isFullScreen);
    EXPECT_TRUE(win->AsFixed()->GetPresentationMode());
    EXPECT_EQ(monitor, WindowRect(frame));

    // Escape ends the presentation, and the full screen with it
    PostMessageW(frame, WM_CHAR, VK_ESCAPE, 0);
    ASSERT_TRUE(PumpUntil([&] { return !win->InPresentation(); }));
    EXPECT_FALSE(win->isFullScreen);
    EXPECT_FALSE(win->AsFixed()->GetPresentationMode());
    EXPECT_TRUE(PumpUntil([&] { return GetMenu(frame) == menuBefore && Shown(win->hwndReBar); }));
    EXPECT_EQ(frameBefore, WindowRect(frame));
    EXPECT_EQ(styleBefore, GetWindowLongW(frame, GWL_STYLE));
}

// A document opened into a window that presents is presented too: one page
// at a time, fitted to the screen, in a new tab or in place of the one shown.
TEST_F(FullScreenTest, ADocumentOpenedIntoAPresentationIsPresented) {
    std::string dir = TempPdfPath("tessary-fullscreen-present-folder");
    CreateDirectoryA(dir.c_str(), nullptr);
    std::string first = WriteDoc("tessary-fullscreen-present-folder\\a.pdf", {"one", "two"});
    std::string next = WriteDoc("tessary-fullscreen-present-folder\\b.pdf", {"one", "two"});
    std::string dropped = WriteDoc("tessary-fullscreen-present-dropped.pdf", {"one", "two"});
    MainWindow* win = LoadShown(first);
    ASSERT_NE(nullptr, win);
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePresentationMode, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->InPresentation(); }));
    struct Case {
        const char* road;
        std::string path;
        std::function<void()> open;
    } cases[] = {
        {"the next file in the folder", next,
         [&] { PostMessageW(win->hwndFrame, WM_COMMAND, CmdOpenNextFileInFolder, 0); }},
        {"dropped on the window", dropped,
         [&] { PostMessageW(win->hwndCanvas, WM_DROPFILES, (WPARAM)FileDropOf(dropped), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        c.open();
        ASSERT_TRUE(PumpUntil([&] {
            DocController* ctrl = win->ctrl;
            return ctrl && path::IsSame(ctrl->FilePath(), c.path.c_str());
        }));
        EXPECT_TRUE(win->InPresentation());
        DisplayModel* dm = win->AsFixed();
        ASSERT_NE(nullptr, dm);
        EXPECT_TRUE(dm->GetPresentationMode());
        EXPECT_EQ(DisplayMode::SinglePage, dm->GetDisplayMode());
        EXPECT_EQ(kZoomFitPage, dm->GetZoomVirtual(false));
    }
    TearDown();
    files.clear();
    RemoveDirectoryA(dir.c_str());
}

namespace {

std::vector<EXECUTION_STATE> gKeepAwakeRequests;

EXECUTION_STATE WINAPI RecordKeepAwake(EXECUTION_STATE flags) {
    gKeepAwakeRequests.push_back(flags);
    return ES_CONTINUOUS;
}

} // namespace

// Full screen and presentation keep the display and the system awake while
// they last, unless the settings say otherwise; leaving them ends that.
TEST_F(FullScreenTest, FullScreenAndPresentationKeepTheSystemAwakeWhileTheyLast) {
    MainWindow* win = LoadShown(WriteDoc("tessary-fullscreen-awake.pdf", {"one", "two"}));
    ASSERT_NE(nullptr, win);
    auto prevSeam = gSetThreadExecutionState;
    gSetThreadExecutionState = RecordKeepAwake;
    bool prevSetting = gGlobalPrefs->PreventSleepInFullscreen;
    const EXECUTION_STATE awake = ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED;
    struct Case {
        int cmd;
        bool preventSleep;
    } cases[] = {
        {CmdToggleFullscreen, true},
        {CmdTogglePresentationMode, true},
        {CmdToggleFullscreen, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.cmd == CmdToggleFullscreen ? "full screen" : "presentation")
                                        << (c.preventSleep ? "" : ", sleep allowed"));
        gGlobalPrefs->PreventSleepInFullscreen = c.preventSleep;
        gKeepAwakeRequests.clear();
        PostMessageW(win->hwndFrame, WM_COMMAND, c.cmd, 0);
        ASSERT_TRUE(PumpUntil([&] { return InEither(win); }));
        EXPECT_EQ(c.preventSleep ? std::vector<EXECUTION_STATE>{awake} : std::vector<EXECUTION_STATE>{},
                  gKeepAwakeRequests);
        PostMessageW(win->hwndFrame, WM_COMMAND, c.cmd, 0);
        ASSERT_TRUE(PumpUntil([&] { return !InEither(win); }));
        std::vector<EXECUTION_STATE> all = {awake, ES_CONTINUOUS};
        EXPECT_EQ(c.preventSleep ? all : std::vector<EXECUTION_STATE>{}, gKeepAwakeRequests);
    }
    gGlobalPrefs->PreventSleepInFullscreen = prevSetting;
    gSetThreadExecutionState = prevSeam;
}

// A full screen or presentation frame that something else makes smaller
// (a snap key, another program) goes back over its whole monitor.
TEST_F(FullScreenTest, AFrameResizedInFullScreenCoversItsMonitorAgain) {
    MainWindow* win = LoadShown(WriteDoc("tessary-fullscreen-resized.pdf", {"one", "two"}));
    ASSERT_NE(nullptr, win);
    for (int cmd : {CmdToggleFullscreen, CmdTogglePresentationMode}) {
        SCOPED_TRACE(cmd == CmdToggleFullscreen ? "full screen" : "presentation");
        PostMessageW(win->hwndFrame, WM_COMMAND, cmd, 0);
        ASSERT_TRUE(PumpUntil([&] { return InEither(win); }));
        Rect monitor = GetFullscreenRect(win->hwndFrame);
        ASSERT_EQ(monitor, WindowRect(win->hwndFrame));
        SetWindowPos(win->hwndFrame, nullptr, monitor.x + 40, monitor.y + 30, monitor.dx / 2, monitor.dy / 2,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_TRUE(PumpUntil([&] { return WindowRect(win->hwndFrame) == monitor; }, 5000))
            << "the frame stays at " << WindowRect(win->hwndFrame).dx << "x" << WindowRect(win->hwndFrame).dy;
        PostMessageW(win->hwndFrame, WM_COMMAND, cmd, 0);
        ASSERT_TRUE(PumpUntil([&] { return !InEither(win); }));
    }
}

// In a presentation the click that brings the viewer back to the front only
// does that; the next click turns the page.
TEST_F(FullScreenTest, AClickThatActivatesAPresentationTurnsNoPage) {
    MainWindow* win = LoadShown(WriteDoc("tessary-present-activate.pdf", {"one", "two", "three"}));
    ASSERT_NE(nullptr, win);
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePresentationMode, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->InPresentation() && win->ctrl->CurrentPageNo() == 1; }));
    // another program's window in front, off the canvas's middle
    HWND other = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, other);
    SetForegroundWindow(other);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == other; }));
    Rect canvas = WindowRect(win->hwndCanvas);
    // the second click lands where it makes no double click with the first
    int clicks = 0;
    auto click = [&] {
        int dx = clicks++ * 4 * GetSystemMetrics(SM_CXDOUBLECLK);
        ClickAtScreenPoint({canvas.x + canvas.dx / 2 + dx, canvas.y + canvas.dy / 2});
    };
    click();
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == win->hwndFrame; }));
    ASSERT_TRUE(PumpUntilQueuedUiTasksRan());
    EXPECT_EQ(1, win->ctrl->CurrentPageNo()) << "the activating click turned the page";
    DestroyWindow(other);
    click();
    EXPECT_TRUE(PumpUntil([&] { return win->ctrl->CurrentPageNo() == 2; }));
}

// A black or white screen hides all of the document: an outline shown
// during the presentation goes with the page and comes back with it.
TEST_F(FullScreenTest, ABlackOrWhiteScreenHidesTheOutlineShownInAPresentation) {
    MainWindow* win = Load(WriteRaw("tessary-blank-outline.pdf", MakeOutlinePdf()));
    ASSERT_NE(nullptr, win);
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePresentationMode, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->InPresentation(); }));
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdToggleBookmarks, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->tocVisible && Shown(win->hwndTocBox); }));
    for (int cmd : {CmdPresentationBlackBackground, CmdPresentationWhiteBackground}) {
        SCOPED_TRACE(cmd);
        SendMessageW(win->hwndFrame, WM_COMMAND, cmd, 0);
        ASSERT_NE(PresentationMode::Enabled, win->presentation);
        EXPECT_FALSE(Shown(win->hwndTocBox));
        EXPECT_EQ(ClientRect(win->hwndFrame).dx, WindowRect(win->hwndCanvas).dx) << "the canvas covers the frame";
        // any key brings the page back, and the outline with it
        SendMessageW(win->hwndFrame, WM_CHAR, 'x', 0);
        ASSERT_EQ(PresentationMode::Enabled, win->presentation);
        EXPECT_TRUE(Shown(win->hwndTocBox));
        EXPECT_LT(WindowRect(win->hwndCanvas).dx, ClientRect(win->hwndFrame).dx);
    }
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePresentationMode, 0);
    ASSERT_TRUE(PumpUntil([&] { return !win->InPresentation(); }));
}

namespace {

// what the screen shows of a frame in each mode: a presentation the page on
// black, full screen the page on the canvas's grey with its text, the
// normal frame its bars too
enum class FrameLook { Normal, FullScreen, Presentation };

bool ShowsLook(MainWindow* win, FrameLook look) {
    RECT r = ToRECT(WindowRect(win->hwndFrame));
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    IntersectRect(&r, &r, &screen);
    Capture c = CaptureScreenRect(r);
    int all = (int)c.px.size();
    int black = CountPixels(c, [](unsigned px) { return px == 0; });
    int white = CountPixels(c, [](unsigned px) { return px == 0xFFFFFF; });
    int text = CountPixels(c, [](unsigned px) { return px != 0 && (px & 0xFF) < 0x60; });
    int page = all - black - white;
    switch (look) {
        case FrameLook::Presentation:
            return black > all / 10 && white > all / 4;
        case FrameLook::FullScreen:
            return page > all / 10 && white > all / 4 && text > 20 && !IsWindowVisible(win->hwndReBar);
        case FrameLook::Normal:
            // the page fills the width: the bars and the thumbnails show
            return page > all / 50 && text > 20 && IsWindowVisible(win->hwndReBar);
    }
    return false;
}

} // namespace

// Every switch between presentation, full screen and the normal frame is
// drawn at once: the screen shows the new mode within a second. Going
// from a presentation straight into full screen once left the whole screen
// white until the page was moved.
TEST_F(FullScreenTest, EverySwitchIsDrawnAtOnce) {
    MainWindow* win = LoadShown(WriteDoc("tessary-fullscreen-drawn.pdf", {"one", "two", "three"}));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(PumpUntil([&] { return ShowsLook(win, FrameLook::Normal); }, 3000));
    struct Step {
        const char* name;
        int cmd;
        FrameLook look;
    } steps[] = {
        {"F5: presentation", CmdTogglePresentationMode, FrameLook::Presentation},
        {"F11: from presentation to full screen", CmdToggleFullscreen, FrameLook::FullScreen},
        {"F5: from full screen to presentation", CmdTogglePresentationMode, FrameLook::Presentation},
        {"F5: back to the frame from before full screen", CmdTogglePresentationMode, FrameLook::Normal},
        {"F11: full screen", CmdToggleFullscreen, FrameLook::FullScreen},
        {"F11: normal", CmdToggleFullscreen, FrameLook::Normal},
        {"F5 again", CmdTogglePresentationMode, FrameLook::Presentation},
        {"F5: normal", CmdTogglePresentationMode, FrameLook::Normal},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        bool presenting = s.look == FrameLook::Presentation;
        bool full = s.look == FrameLook::FullScreen;
        PostMessageW(win->hwndFrame, WM_COMMAND, s.cmd, 0);
        ASSERT_TRUE(PumpUntil([&] { return win->InPresentation() == presenting && win->isFullScreen == full; }));
        EXPECT_TRUE(PumpUntil([&] { return ShowsLook(win, s.look); }, 1000)) << "not drawn within a second";
    }
}
