// Where and in which state a new frame window comes up, read back from the
// real window.
#include <gtest/gtest.h>

#include "../view/PdfMaker.h"
#include "UiTestUtil.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsFile.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "ui/frame/Frame.h"

#include <vector>

namespace {

// every size the canvas is given while the frame is made
std::vector<Size>* gCanvasSizes = nullptr;
// the kinds of every WM_SIZE the frame gets (SIZE_RESTORED, SIZE_MAXIMIZED)
std::vector<WPARAM>* gFrameSizeKinds = nullptr;

LRESULT CALLBACK RecordSizes(int code, WPARAM wp, LPARAM lp) {
    auto* m = (CWPRETSTRUCT*)lp;
    WCHAR cls[64];
    if (code == HC_ACTION && m->message == WM_SIZE && GetClassNameW(m->hwnd, cls, 64)) {
        Size sz(LOWORD(m->lParam), HIWORD(m->lParam));
        if (gCanvasSizes && lstrcmpW(cls, kCanvasClassName) == 0 && !sz.IsEmpty()) {
            gCanvasSizes->push_back(sz);
        }
        if (gFrameSizeKinds && lstrcmpW(cls, kFrameClassName) == 0) {
            gFrameSizeKinds->push_back(m->wParam);
        }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

// the settings' window state and position come back after each test
class FramePlacementTest : public testing::Test {
  protected:
    SettingsRect prevPos{};
    int prevState = 0;

    void SetUp() override {
        prevPos = gGlobalPrefs->WindowPos;
        prevState = gGlobalPrefs->WindowState;
    }

    void TearDown() override {
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        gGlobalPrefs->WindowPos = prevPos;
        gGlobalPrefs->WindowState = prevState;
    }
};

} // namespace

TEST_F(FramePlacementTest, ShownMaximizedAndLaidOutOnlyAtThatSizeKeepingTheSavedPlace) {
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    Rect saved(work.left + 60, work.top + 50, 640, 480);
    gGlobalPrefs->WindowPos = SettingsRect{saved.x, saved.y, saved.dx, saved.dy};
    gGlobalPrefs->WindowState = 1;

    std::vector<Size> sizes;
    gCanvasSizes = &sizes;
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROCRET, RecordSizes, nullptr, GetCurrentThreadId());
    MainWindow* win = CreateAndShowMainWindow();
    UnhookWindowsHookEx(hook);
    gCanvasSizes = nullptr;
    ASSERT_NE(nullptr, win);

    EXPECT_TRUE(IsZoomed(win->hwndFrame));
    Size canvas = ClientRect(win->hwndCanvas).Size();
    ASSERT_FALSE(canvas.IsEmpty());
    // its height changes as the bars above it come; its width follows the
    // frame's
    for (const Size& sz : sizes) {
        EXPECT_EQ(canvas.dx, sz.dx) << "the canvas was laid out for a frame width it is not shown at";
    }

    // the saved position is where the frame goes when restored
    WINDOWPLACEMENT wp{sizeof(wp)};
    ASSERT_TRUE(GetWindowPlacement(win->hwndFrame, &wp));
    EXPECT_EQ(SW_SHOWMAXIMIZED, (int)wp.showCmd);
    ShowWindow(win->hwndFrame, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(win->hwndFrame));
    EXPECT_EQ(saved, WindowRect(win->hwndFrame));
}

// a place saved on a taller screen: the frame's caption stays on this one
TEST_F(FramePlacementTest, ASavedPlaceTallerThanTheScreenKeepsTheCaptionOnIt) {
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int workDy = work.bottom - work.top;
    gGlobalPrefs->WindowPos = SettingsRect{work.left + 40, work.top + 10, 640, workDy + 30};
    gGlobalPrefs->WindowState = 1;
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    ShowWindow(win->hwndFrame, SW_RESTORE);
    ASSERT_FALSE(IsZoomed(win->hwndFrame));
    Rect r = WindowRect(win->hwndFrame);
    EXPECT_EQ(work.top, r.y);
    EXPECT_EQ(work.left + 40, r.x);
}

TEST_F(FramePlacementTest, AFrameMadeForADocumentComesUpInTheStateTheDocumentShowsItIn) {
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    Rect saved(work.left + 60, work.top + 50, 640, 480);
    Rect docPos(work.left + 90, work.top + 70, 600, 420);
    struct Case {
        const char* name;
        int settingsState;
        int docState; // 0: the document has no saved state of its own
        bool wantMaximized;
        Rect wantPos;
    };
    Case cases[] = {
        {"normal", 1, 0, false, saved},
        {"maximized", 2, 0, true, saved},
        {"full screen opens maximized", 3, 0, true, saved},
        {"the document's own normal state and place", 2, 1, false, docPos},
        {"the document's own maximized state", 1, 2, true, docPos},
    };
    // the test's own history, so that no earlier load decides the state
    SmallArray<FileState*>* prevStates = gGlobalPrefs->FileStates;
    bool prevPerDoc = gGlobalPrefs->RememberStatePerDocument;
    gDontSaveSettings = true;
    std::string path = TempPdfPath("tessary-frame-state.pdf");
    ASSERT_TRUE(WritePdf(path.c_str(), MakeTextPdf({{"one", "two"}})));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (gWindows.len != 0) {
            ADD_FAILURE() << "a frame of the previous case is still open";
            break;
        }
        gGlobalPrefs->FileStates = new SmallArray<FileState*>();
        gGlobalPrefs->RememberStatePerDocument = c.docState != 0;
        if (c.docState != 0) {
            FileState* fs = NewFileState(path.c_str());
            fs->WindowState = c.docState;
            fs->WindowPos = SettingsRect{docPos.x, docPos.y, docPos.dx, docPos.dy};
            gGlobalPrefs->FileStates->Append(fs);
        }
        gGlobalPrefs->WindowPos = SettingsRect{saved.x, saved.y, saved.dx, saved.dy};
        gGlobalPrefs->WindowState = c.settingsState;

        std::vector<WPARAM> kinds;
        gFrameSizeKinds = &kinds;
        HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROCRET, RecordSizes, nullptr, GetCurrentThreadId());
        MainWindow* win = LoadPath(path);
        UnhookWindowsHookEx(hook);
        gFrameSizeKinds = nullptr;

        if (win != nullptr && win->IsDocLoaded()) {
            EXPECT_EQ(c.wantMaximized, IsZoomed(win->hwndFrame) != 0);
            // a frame to be maximized may be sized once before it is
            // maximized, but is never restored after that
            bool maximizedSeen = false;
            for (WPARAM kind : kinds) {
                if (c.wantMaximized) {
                    EXPECT_FALSE(maximizedSeen && kind != SIZE_MAXIMIZED) << "restored after being maximized";
                } else {
                    EXPECT_NE(SIZE_MAXIMIZED, kind) << "maximized before being shown normal";
                }
                maximizedSeen |= kind == SIZE_MAXIMIZED;
            }
            EXPECT_EQ(c.wantMaximized, maximizedSeen);
            if (!c.wantMaximized) {
                EXPECT_EQ(c.wantPos, WindowRect(win->hwndFrame));
            }
        } else {
            ADD_FAILURE() << "not loaded: " << path;
        }
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        DeleteFileStates(gGlobalPrefs->FileStates);
    }
    gGlobalPrefs->FileStates = prevStates;
    gGlobalPrefs->RememberStatePerDocument = prevPerDoc;
    gDontSaveSettings = false;
    DeleteFileA(path.c_str());
}

namespace {

// the order in which a new frame's canvas paints and the frame is activated
struct ShowOrder {
    HWND frame = nullptr;
    int firstCanvasPaint = -1;
    int activation = -1;
    int seen = 0;
};
ShowOrder* gShowOrder = nullptr;

LRESULT CALLBACK RecordShowOrder(int code, WPARAM wp, LPARAM lp) {
    auto* m = (CWPSTRUCT*)lp;
    WCHAR cls[64];
    if (code == HC_ACTION && gShowOrder && GetClassNameW(m->hwnd, cls, 64)) {
        ShowOrder& o = *gShowOrder;
        if (m->message == WM_PAINT && lstrcmpW(cls, kCanvasClassName) == 0 && o.firstCanvasPaint < 0) {
            o.firstCanvasPaint = o.seen;
        }
        bool activates = (m->message == WM_ACTIVATE && LOWORD(m->wParam) != WA_INACTIVE) ||
                         (m->message == WM_NCACTIVATE && m->wParam != FALSE);
        if (activates && lstrcmpW(cls, kFrameClassName) == 0 && o.activation < 0) {
            o.activation = o.seen;
        }
        o.seen++;
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

} // namespace

// A new frame paints its page before it is activated: activating draws the
// caption, the menu bar and the input method's window, which came between
// the frame appearing and its page. It is the active window all the same
// once the load returns.
TEST_F(FramePlacementTest, ANewFramePaintsItsPageBeforeItIsActivated) {
    gGlobalPrefs->WindowState = 1;
    std::string path = TempPdfPath("tessary-frame-activation.pdf");
    ASSERT_TRUE(WritePdf(path.c_str(), MakeTextPdf({{"one", "two"}})));
    ShowOrder order;
    gShowOrder = &order;
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, RecordShowOrder, nullptr, GetCurrentThreadId());
    MainWindow* win = LoadPath(path);
    UnhookWindowsHookEx(hook);
    gShowOrder = nullptr;
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(win->IsDocLoaded());
    ASSERT_GE(order.firstCanvasPaint, 0) << "the canvas did not paint while the frame was shown";
    ASSERT_GE(order.activation, 0) << "the frame was not activated";
    EXPECT_LT(order.firstCanvasPaint, order.activation) << "the frame was activated before its page was painted";
    EXPECT_EQ(win->hwndFrame, GetActiveWindow());
    DeleteFileA(path.c_str());
}
