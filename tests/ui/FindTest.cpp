// Find on the real frame: forward, backward and around the end of the
// document through the find box and the find commands; searches stopped by
// a new search, by match case, by closing their tab or their window.
#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

#include "../base/LogCapture.h"
#include "../view/FakeEngine.h"
#include "DocWindowTest.h"
#include "HeldDocument.h"
#include "KeyboardInput.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "ui/canvas/Selection.h"
#include "ui/find/Find.h"
#include "ui/find/FindStatus.h"
#include "ui/chrome/Theme.h"
#include "ui/commands/Commands.h"
#include "ui/notifications/Notifications.h"

namespace {

class FindTest : public DocWindowTest {
  protected:
    // the toolbar's find box, made here when no toolbar made one
    static HWND FindBox(MainWindow* win) {
        if (!win->hwndFindEdit) {
            win->hwndFindEdit = CreateWindowExW(0, L"Edit", L"", WS_CHILD, 0, 0, 100, 20, win->hwndFrame, nullptr,
                                                nullptr, nullptr);
        }
        return win->hwndFindEdit;
    }

    // the user types text into the find box
    static void TypeFindText(MainWindow* win, const wchar_t* text) {
        HWND box = FindBox(win);
        SetWindowTextW(box, text);
        SendMessageW(box, EM_SETMODIFY, TRUE, 0);
    }

    static bool WaitForEnd(MainWindow* win) {
        return PumpUntil([&] { return !IsFindRunning(win) && win->findThread == nullptr; });
    }

    static int SelectedPage(MainWindow* win) {
        WindowTab* tab = win->CurrentTab();
        if (!tab || !tab->selectionOnPage || tab->selectionOnPage->len == 0) {
            return 0;
        }
        return (*tab->selectionOnPage)[0].pageNo;
    }

    // the selected hit lies wholly inside the canvas
    static bool HitInView(MainWindow* win) {
        WindowTab* tab = win->CurrentTab();
        if (!tab || !tab->selectionOnPage || tab->selectionOnPage->len == 0) {
            return false;
        }
        const SelectionOnPage& hit = (*tab->selectionOnPage)[0];
        Rect r = win->AsFixed()->CvtToScreen(hit.pageNo, hit.rect);
        return !r.IsEmpty() && ClientRect(win->hwndCanvas).Intersect(r) == r;
    }

    static std::string StatusText(MainWindow* win) {
        const char* s = FindStatusText(win);
        return s ? s : "";
    }

    // n pages, "Needle" only on the last one
    std::string WriteLongDoc(const char* name, int n) {
        std::vector<std::string> lines(n, "nothing to see on this page");
        lines[n - 1] = "the Needle at last";
        return WriteDoc(name, lines);
    }
};

} // namespace

TEST_F(FindTest, FindsForwardBackwardAndAroundTheEnd) {
    std::string path = WriteDoc("tessary-find.pdf", {"plain", "a Needle here", "plain", "another Needle", "plain",
                                                     "plain"});
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    // zoomed in: a hit shows only where the view goes to it
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdZoom200, 0);
    TypeFindText(win, L"Needle");

    struct Step {
        bool forward;
        int page;
        const char* status;
    };
    Step steps[] = {
        {true, 2, "Found text at page 2"},
        {true, 4, "Found text at page 4"},
        {true, 2, "Found text at page 2 (again)"},
        {false, 4, "Found text at page 4 (again)"},
        {false, 2, "Found text at page 2"},
    };
    for (const Step& s : steps) {
        if (s.forward) {
            FindNext(win);
        } else {
            FindPrev(win);
        }
        ASSERT_TRUE(WaitForEnd(win)) << s.status;
        EXPECT_EQ(s.page, SelectedPage(win)) << s.status;
        EXPECT_EQ(s.status, StatusText(win));
        EXPECT_TRUE(win->showSelection);
        // the view went to the hit: it is in view, its page in the page box
        EXPECT_TRUE(HitInView(win)) << s.status;
        EXPECT_EQ(std::to_string(s.page), HwndGetTextTemp(win->hwndPageEdit)) << s.status;
    }

    // an edited text starts over; a text nowhere in the document clears the
    // selection and says so
    TypeFindText(win, L"Haystack");
    FindNext(win);
    ASSERT_TRUE(WaitForEnd(win));
    EXPECT_EQ(0, SelectedPage(win));
    EXPECT_EQ("No matches were found", StatusText(win));

    // the selected text becomes the text to find
    TypeFindText(win, L"another");
    FindNext(win);
    ASSERT_TRUE(WaitForEnd(win));
    ASSERT_EQ(4, SelectedPage(win));
    SetWindowTextW(FindBox(win), L"");
    FindSelection(win, true);
    ASSERT_TRUE(WaitForEnd(win));
    EXPECT_STREQ(L"another", HwndGetTextWTemp(FindBox(win)));
    EXPECT_EQ(4, SelectedPage(win));
    EXPECT_EQ("Found text at page 4 (again)", StatusText(win));
}

// A page found not to hold a word start (" ategory") may still hold the
// same letters inside a word: the next search for them finds it.
TEST_F(FindTest, PagesWithoutAWordStartAreSearchedAgainForThePlainText) {
    MainWindow* win = LoadShown(WriteDoc("tessary-find-word-start.pdf", {"plain", "a Category here", "plain"}));
    ASSERT_NE(nullptr, win);
    struct Step {
        const wchar_t* text;
        int page;
    };
    // a trailing blank asks for a word end the same way
    const Step steps[] = {{L" ategory", 0}, {L"ategory", 2}, {L"ategor ", 0}, {L"ategor", 2}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "'" << s.text << "'");
        TypeFindText(win, s.text);
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdFindNext, 0);
        ASSERT_TRUE(WaitForEnd(win));
        EXPECT_EQ(s.page, SelectedPage(win));
        if (s.page == 0) {
            EXPECT_EQ("No matches were found", StatusText(win));
        }
    }
}

TEST_F(FindTest, StoppedAndReplacedSearchesLeaveNoResultBehind) {
    MainWindow* win = LoadShown(WriteLongDoc("tessary-find-long.pdf", 300));
    ASSERT_NE(nullptr, win);

    // match case stops the running search before it changes the search
    FindTextOnThread(win, true, "Needle", true, true);
    HANDLE h = nullptr;
    DuplicateHandle(GetCurrentProcess(), win->findThread, GetCurrentProcess(), &h, 0, FALSE, DUPLICATE_SAME_ACCESS);
    ASSERT_TRUE(FindToggleMatchCase(win));
    EXPECT_TRUE(win->findMatchCase);
    // the toggle waits a moment for the stopped search, then leaves its
    // thread to end on its own (on a busy machine it may not have run yet)
    EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }));
    CloseHandle(h);
    EXPECT_FALSE(IsFindRunning(win));
    ASSERT_TRUE(WaitForEnd(win));
    EXPECT_EQ(0, SelectedPage(win));

    // a new search replaces the running one; only its result is shown
    FindTextOnThread(win, true, "Needle", true, true);
    FindTextOnThread(win, true, "Page 2", true, true);
    ASSERT_TRUE(WaitForEnd(win));
    EXPECT_EQ(2, SelectedPage(win));
    // nothing of the first search arrives later: it ended before the
    // second started, so all it queued ran before a task queued now
    EXPECT_TRUE(PumpUntilQueuedUiTasksRan());
    EXPECT_EQ(2, SelectedPage(win));
    EXPECT_EQ("Found text at page 2", StatusText(win));
}

TEST_F(FindTest, ClosingTheTabOrWindowOfARunningSearch) {
    std::string small = WriteDoc("tessary-find-small.pdf", {"Needle right here"});
    std::string big = WriteLongDoc("tessary-find-big.pdf", 300);

    // the tab of the search goes; the tab left shows no trace of it
    MainWindow* win = LoadShown(small);
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(win, Load(big, win));
    ASSERT_EQ(2, win->TabCount());
    WindowTab* bigTab = win->CurrentTab();
    ASSERT_TRUE(str::EndsWith(bigTab->filePath, "tessary-find-big.pdf"));
    FindTextOnThread(win, true, "Needle", true, true);
    CloseTab(bigTab, false);
    ASSERT_EQ(1, win->TabCount());
    ASSERT_TRUE(WaitForEnd(win));
    EXPECT_EQ(0, SelectedPage(win));
    EXPECT_EQ(std::string::npos, StatusText(win).find("Found")) << StatusText(win);

    // the window goes while its search runs
    MainWindow* win2 = LoadShown(big);
    ASSERT_NE(nullptr, win2);
    FindTextOnThread(win2, true, "Needle", true, true);
    HANDLE thread2 = nullptr;
    DuplicateHandle(GetCurrentProcess(), win2->findThread, GetCurrentProcess(), &thread2, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    ASSERT_NE(nullptr, thread2);
    DestroyWindow(win2->hwndFrame);
    EXPECT_FALSE(IsMainWindowValid(win2));
    // the end of that search finds no window and only frees its data: the
    // thread queued its end before it ended
    EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(thread2, 0) == WAIT_OBJECT_0; }));
    CloseHandle(thread2);
    EXPECT_TRUE(PumpUntilQueuedUiTasksRan());
    EXPECT_FALSE(IsFindRunning(win2));
}

// A long search stops when the user closes its progress notification with
// its close button, or presses Esc, right after it started: it selects
// nothing (the only match is on the last page), and its display goes.
TEST_F(FindTest, ClosingTheProgressOrEscStopsTheSearch) {
    MainWindow* win = LoadShown(WriteLongDoc("tessary-find-close.pdf", 3000));
    ASSERT_NE(nullptr, win);
    struct Case {
        const char* what;
        bool esc;
    };
    const Case cases[] = {{"close button", false}, {"Esc", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TypeFindText(win, L"Needle");
        // The text set searches as it is typed, until its first report: on a
        // busy machine that search had not ended when Find Next came, and
        // Find Next's search (and its display) waited for it. Its end is not
        // what is looked at here.
        ASSERT_TRUE(WaitForEnd(win));
        LogCapture log;
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdFindNext, 0);
        ASSERT_TRUE(IsFindRunning(win));
        if (c.esc) {
            SendMessageW(win->hwndFrame, WM_CHAR, VK_ESCAPE, 0);
        } else {
            NotificationWnd* wnd = GetNotificationForGroup(win->hwndCanvas, kNotifGroupFindProgress);
            ASSERT_NE(nullptr, wnd);
            ASSERT_TRUE(IsWindowVisible(wnd->hwnd));
            ASSERT_FALSE(wnd->rClose.IsEmpty());
            Point at(wnd->rClose.x + wnd->rClose.dx / 2, wnd->rClose.y + wnd->rClose.dy / 2);
            SendMessageW(wnd->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
            SendMessageW(wnd->hwnd, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        }
        ASSERT_TRUE(WaitForEnd(win));
        EXPECT_EQ(0, SelectedPage(win)) << "the search ran to the end";
        EXPECT_EQ(nullptr, FindStatusText(win)) << FindStatusText(win);
        // the search's own answer to whether it stops, with what it knew
        EXPECT_TRUE(log.Has("FindThreadData: WasCanceled() returns true, isMainWindowValid: 1, win->findCancelled: 1\n"))
            << log.Text();
    }
}

namespace {

unsigned RgbOf(COLORREF c) {
    return ((unsigned)GetRValue(c) << 16) | ((unsigned)GetGValue(c) << 8) | GetBValue(c);
}

} // namespace

// The search's answer as the screen shows it: no progress bar left once the
// search is over, and only over the tab that was searched.
TEST_F(FindTest, TheAnswerDropsItsProgressBarAndStaysWithItsTab) {
    MainWindow* win = LoadShown(WriteLongDoc("tessary-find-answer.pdf", 150));
    ASSERT_NE(nullptr, win);
    TypeFindText(win, L"Needle");
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdFindNext, 0);
    ASSERT_TRUE(WaitForEnd(win));
    ASSERT_EQ("Found text at page 150", StatusText(win));
    NotificationWnd* wnd = GetNotificationForGroup(win->hwndCanvas, kNotifGroupFindProgress);
    ASSERT_NE(nullptr, wnd);
    unsigned bar = RgbOf(ThemeNotificationProgressColor());
    Capture c;
    int barPixels = 0;
    PumpUntil([&] {
        UpdateWindow(wnd->hwnd);
        c = CaptureWindow(wnd->hwnd);
        barPixels = CountPixels(c, [&](unsigned px) { return px == bar; });
        return !c.px.empty() && barPixels == 0;
    });
    SaveCaptureBmp(c, "tessary-find-answer.bmp");
    EXPECT_EQ(0, barPixels) << "a progress bar stays: see tessary-find-answer.bmp";

    // not found: said over this tab, not over the next one
    TypeFindText(win, L"Haystack");
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdFindNext, 0);
    ASSERT_TRUE(WaitForEnd(win));
    ASSERT_EQ("No matches were found", StatusText(win));
    wnd = GetNotificationForGroup(win->hwndCanvas, kNotifGroupFindProgress);
    ASSERT_TRUE(wnd && IsWindowVisible(wnd->hwnd));
    ASSERT_EQ(win, Load(WriteDoc("tessary-find-other.pdf", {"other"}), win));
    ASSERT_EQ(2, win->TabCount());
    EXPECT_TRUE(PumpUntil([&] { return NotificationExists(wnd) && !IsWindowVisible(wnd->hwnd); }))
        << "the answer shows over another document";
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePresentationMode, 0);
    EXPECT_FALSE(NotificationExists(wnd) && IsWindowVisible(wnd->hwnd)) << "the answer shows over a presentation";
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePresentationMode, 0);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdPrevTab, 0);
    EXPECT_TRUE(PumpUntil([&] { return NotificationExists(wnd) && IsWindowVisible(wnd->hwnd); }));
    EXPECT_EQ("No matches were found", StatusText(win));
}

// While a long search for a word that is nowhere runs, Page Down, the wheel
// and a tab switch answer, none of them waiting on the search: during each
// input the search's progress is shown at most twice every
// kFindProgressPeriodMs (its own report and the refresh of one it left
// out), not once a page, and the UI thread waits less than 100 ms for the
// page texts it shares with the search. (Counted, not timed: the UI time
// each showing takes grows with the machine's load. 2,000 pages: a search
// of them outlasts the inputs tenfold on an idle machine, and one that
// ended all the same starts again; on a loaded one, with the heap checks of
// these tests, writing and searching 8,000 took minutes.)
TEST_F(FindTest, TheWindowAnswersWhileALongSearchRuns) {
    std::string other = WriteDoc("tessary-find-other-tab.pdf", {"another document"});
    std::string big = WriteLongDoc("tessary-find-busy.pdf", 2000);
    MainWindow* win = LoadShown(other);
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(win, Load(big, win));
    DisplayModel* dm = win->AsFixed();
    ASSERT_TRUE(dm && str::EndsWith(dm->FilePath(), "tessary-find-busy.pdf"));
    ASSERT_TRUE(ForegroundFrame(win));
    Rect canvas = ClientRect(win->hwndCanvas);
    POINT mid = {canvas.dx / 2, canvas.dy / 2};
    ClientToScreen(win->hwndCanvas, &mid);
    SetCursorPos(mid.x, mid.y);

    TypeFindText(win, L"Haystack");
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdFindNext, 0);
    ASSERT_TRUE(IsFindRunning(win));
    auto lockWaitMs = [&] { return dm->textCache->uiLockWaitMs; };
    auto place = [&] { return std::make_pair(dm->CurrentPageNo(), dm->GetViewPort().y); };
    std::pair<int, int> before;
    struct Action {
        const char* what;
        std::function<void()> input;
        std::function<bool()> answered;
    } actions[] = {
        {"Page Down", [&] { Type({VK_NEXT}); }, [&] { return place() != before; }},
        {"wheel",
         [&] { PostMessageW(win->hwndFrame, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-WHEEL_DELTA), MAKELPARAM(mid.x, mid.y)); },
         [&] { return place() != before; }},
        {"tab switch", [&] { Type({VK_CONTROL, VK_TAB}); },
         [&] { return win->ctrl && str::EndsWith(win->ctrl->FilePath(), "tessary-find-other-tab.pdf"); }},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.what);
        before = place();
        double waitedBefore = lockWaitMs();
        int shownBefore = gFindProgressShown;
        DWORD start = GetTickCount();
        // the search runs on while the input waits: no action came after it
        if (!IsFindRunning(win)) {
            SendMessageW(win->hwndFrame, WM_COMMAND, CmdFindNext, 0);
        }
        ASSERT_TRUE(IsFindRunning(win));
        a.input();
        ASSERT_TRUE(PumpWithShortcutsUntil(a.answered));
        DWORD tookMs = GetTickCount() - start;
        int shown = gFindProgressShown - shownBefore;
        EXPECT_LE(shown, 2 * (int)(tookMs / kFindProgressPeriodMs) + 2) << "progress shown in " << tookMs << " ms";
        EXPECT_LT(lockWaitMs() - waitedBefore, 100.0) << "waited for the page texts";
    }
    // The search of the tab left goes on (its answer shows when the tab is
    // back), for as long as its pages take on this machine: back on its tab,
    // Esc stops it.
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdPrevTab, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->AsFixed() == dm; }));
    SendMessageW(win->hwndFrame, WM_CHAR, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitForEnd(win));
}

// The find box as a user types in it: each change searches from the page
// shown without the progress display, and Escape stops a running search
// (the focus stays) before it leaves the box.
TEST_F(FindTest, TheFindBoxSearchesAsItIsTypedAndEscapeStopsTheSearch) {
    MainWindow* win = LoadShown(WriteDoc("tessary-find-typed.pdf", {"a Needle on the first page", "plain"}));
    ASSERT_NE(nullptr, win);
    ASSERT_NE(nullptr, win->hwndFindEdit);
    ASSERT_TRUE(ForegroundFrame(win));
    SetFocus(win->hwndFindEdit);
    for (char c : std::string("Need")) {
        SendMessageW(win->hwndFindEdit, WM_CHAR, c, 0);
    }
    EXPECT_TRUE(PumpUntil([&] { return SelectedPage(win) == 1 && !IsFindRunning(win); }))
        << "typing found nothing";
    EXPECT_EQ(nullptr, FindStatusText(win)) << "searched as typed, with no progress shown";

    win = LoadShown(WriteLongDoc("tessary-find-typed-esc.pdf", 3000));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(ForegroundFrame(win));
    TypeFindText(win, L"Needle");
    ASSERT_TRUE(WaitForEnd(win));
    SetFocus(win->hwndFindEdit);
    SendMessageW(win->hwndFindEdit, WM_CHAR, VK_RETURN, 0);
    ASSERT_TRUE(PumpUntil([&] { return IsFindRunning(win) && FindStatusText(win); }));
    SendMessageW(win->hwndFindEdit, WM_CHAR, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitForEnd(win));
    EXPECT_EQ(0, SelectedPage(win)) << "the search ran on to the end";
    EXPECT_EQ(nullptr, FindStatusText(win)) << FindStatusText(win);
    EXPECT_EQ(win->hwndFindEdit, GetFocus()) << "Escape that stopped a search also left the box";
    SendMessageW(win->hwndFindEdit, WM_CHAR, VK_ESCAPE, 0);
    EXPECT_EQ(win->hwndFrame, GetFocus());
}

namespace {

// A document whose first page's text takes long to read, and whose reading
// does not look at a stop (as the library reads one long page): a search
// stopped while it reads the page ends only once the page is read.
class SlowFirstPageEngine : public FakeEngine {
  public:
    HANDLE readOn = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> reading{0};
    SlowFirstPageEngine() : FakeEngine(2, SizeF(612, 792)) {
        SetPageText(1, L"plain");
        SetPageText(2, L"a Needle on the second page");
    }
    ~SlowFirstPageEngine() override {
        CloseHandle(readOn);
    }
    PageText ExtractPageText(int pageNo) override {
        if (pageNo == 1) {
            reading++;
            WaitForSingleObject(readOn, kHoldLimitMs);
            reading--;
        }
        return FakeEngine::ExtractPageText(pageNo);
    }
};

} // namespace

// Enter in the find box while the search as typed cannot end yet: the new
// search waits for it to end, and Escape stops the waiting one too. Once
// the page is read nothing is searched: no hit selected, no answer shown.
TEST_F(FindTest, EscapeStopsASearchWaitingForTheOneBeforeItToEnd) {
    std::string path = WriteDoc("tessary-find-waiting.pdf", {"a"});
    LoadArgs args(path.c_str(), nullptr);
    auto* engine = new SlowFirstPageEngine();
    engine->AddRef();
    args.engine = engine;
    MainWindow* win = LoadDocument(&args);
    ASSERT_TRUE(win && win->AsFixed() && win->hwndFindEdit);
    ASSERT_TRUE(ForegroundFrame(win));
    LogCapture log;
    SetFocus(win->hwndFindEdit);
    TypeFindText(win, L"Needle");
    ASSERT_TRUE(PumpUntil([&] { return engine->reading > 0 && win->findThread; })) << "no search as typed";
    // while it waits for the page, the search's thread gets no time, as on
    // a busy machine: stopped, it cannot end at once
    HANDLE typed = win->findThread;
    ASSERT_NE((DWORD)-1, SuspendThread(typed));
    SendMessageW(win->hwndFindEdit, WM_CHAR, VK_RETURN, 0);
    EXPECT_TRUE(PumpUntil([&] { return log.Has("this one waits for it"); })) << log.Text();
    EXPECT_TRUE(IsFindRunning(win)) << "a search waiting to start does not count";
    SendMessageW(win->hwndFindEdit, WM_CHAR, VK_ESCAPE, 0);
    EXPECT_EQ(win->hwndFindEdit, GetFocus()) << "Escape left the box instead of stopping the search";
    ResumeThread(typed);
    SetEvent(engine->readOn);
    ASSERT_TRUE(WaitForEnd(win));
    EXPECT_EQ(0, SelectedPage(win)) << "the search stopped by Escape ran once the page was read";
    EXPECT_EQ(nullptr, FindStatusText(win)) << FindStatusText(win);
    TearDown();
    engine->Release();
}

// Find Next and Previous of the selection put its text in the find box and
// go on after it, each its own way.
TEST_F(FindTest, FindNextAndPreviousOfTheSelectionSearchItsText) {
    // selecting needs the policies of a program without a policy file
    EnsureDefaultPolicies();
    std::vector<std::string> lines = {"before Needle after", "before Needle after", "nothing here",
                                      "before Needle after"};
    MainWindow* win = LoadShown(WriteDoc("tessary-find-sel.pdf", lines));
    ASSERT_NE(nullptr, win);
    FindBox(win);
    win->ctrl->GoToPage(2, false);
    // its text is read once the page is drawn
    ASSERT_TRUE(PumpUntil([&] { return PageElementsRead(win); }));
    Point a = win->AsFixed()->CvtToScreen(2, PointF(52, 64));
    Point b = win->AsFixed()->CvtToScreen(2, PointF(130, 64));
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.x, a.y));
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(b.x, b.y));
    ASSERT_TRUE(PumpUntilQueuedUiTasksRan());
    SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, MAKELPARAM(b.x, b.y));
    ASSERT_EQ(2, SelectedPage(win));

    SendMessageW(win->hwndFrame, WM_COMMAND, CmdFindNextSel, 0);
    ASSERT_TRUE(WaitForEnd(win));
    EXPECT_STREQ("before Needle", HwndGetTextTemp(win->hwndFindEdit));
    EXPECT_EQ(4, SelectedPage(win));
    EXPECT_EQ("Found text at page 4", StatusText(win));

    SendMessageW(win->hwndFrame, WM_COMMAND, CmdFindPrevSel, 0);
    ASSERT_TRUE(WaitForEnd(win));
    EXPECT_EQ(2, SelectedPage(win));
    EXPECT_EQ("Found text at page 2", StatusText(win));
}

// A running search shows how far it got, holds its three buttons, and a
// Find Next meanwhile starts nothing.
TEST_F(FindTest, ARunningSearchShowsItsProgressAndHoldsFindNext) {
    MainWindow* win = LoadShown(WriteLongDoc("tessary-find-progress.pdf", 6000));
    ASSERT_NE(nullptr, win);
    TypeFindText(win, L"Needle");
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdFindNext, 0);
    ASSERT_TRUE(PumpUntil([&] { return str::StartsWith(StatusText(win).c_str(), "Searching "); }));
    int current = 0, total = 0;
    EXPECT_EQ(2, sscanf(StatusText(win).c_str(), "Searching %d of %d...", &current, &total)) << StatusText(win);
    EXPECT_EQ(6000, total);
    HANDLE running = win->findThread;
    ASSERT_NE(nullptr, running);
    for (int cmd : {CmdFindPrev, CmdFindNext, CmdFindToggleMatchCase}) {
        EXPECT_EQ(0, SendMessageW(win->hwndToolbar, TB_ISBUTTONENABLED, cmd, 0)) << cmd;
    }
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdFindNext, 0);
    EXPECT_EQ(running, win->findThread);
    SendMessageW(win->hwndFrame, WM_CHAR, VK_ESCAPE, 0);
    ASSERT_TRUE(WaitForEnd(win));
    EXPECT_NE(0, SendMessageW(win->hwndToolbar, TB_ISBUTTONENABLED, CmdFindNext, 0));
}
