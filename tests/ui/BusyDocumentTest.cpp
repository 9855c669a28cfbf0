// The window while a page's text waits for its document (as it does while a
// render of a slow page holds it): the search that needs that text waits on
// its own thread, and meanwhile the pointer over the text already read,
// clicks and drags on it are answered at once. The search ends once the
// text comes.
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "../view/FakeEngine.h"
#include "CanvasInputTestUtil.h"
#include "DocWindowTest.h"
#include "HeldDocument.h"
#include "../WindowAnswer.h"
#include "UiCommandTestUtil.h"
#include "ui/canvas/Selection.h"
#include "ui/commands/Commands.h"
#include "ui/find/Find.h"
#include "ui/find/FindStatus.h"

namespace {

// the input handlers are answered well within this while the text waits
constexpr DWORD kAnswerMs = kFrozenWindowMs;

// the last page's text comes only once the gate opens
class SlowLastPageEngine : public FakeEngine {
  public:
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> waiting{false};
    explicit SlowLastPageEngine(int nPages) : FakeEngine(nPages, SizeF(612, 792)) {
    }
    ~SlowLastPageEngine() override {
        CloseHandle(gate);
    }
    PageText ExtractPageText(int pageNo) override {
        if (pageNo == PageCount()) {
            waiting = true;
            WaitForSingleObject(gate, kFakeGateTimeoutMs);
            waiting = false;
        }
        return FakeEngine::ExtractPageText(pageNo);
    }
};

// the centre of character i of the first line of a page, on the canvas
Point CharPoint(DisplayModel* dm, int pageNo, int i) {
    PointF pt(kFakeTextOrigin + i * kFakeCharDx + kFakeCharDx / 2.f, kFakeTextOrigin + kFakeCharDy / 2.f);
    return dm->CvtToScreen(pageNo, pt);
}

class BusyDocumentTest : public DocWindowTest {
  protected:
    void SetUp() override {
        // text is selected only where the policies allow copying it
        EnsureDefaultPolicies();
    }
};

} // namespace

TEST_F(BusyDocumentTest, TextUnderThePointerAnswersWhileASearchWaitsForAPage) {
    constexpr int kPages = 40;
    auto* engine = new SlowLastPageEngine(kPages);
    for (int i = 1; i < kPages; i++) {
        engine->SetPageText(i, L"nothing to see on this page");
    }
    engine->SetPageText(kPages, L"the Needle at last");
    HANDLE gate = engine->gate;
    // the search's thread is freed whatever happens in this test
    struct Opener {
        HANDLE ev;
        ~Opener() {
            SetEvent(ev);
        }
    } opener{gate};
    std::string path = WriteDoc("tessary-busy-find.pdf", {"stand-in"});
    LoadArgs args(path.c_str(), nullptr);
    args.engine = engine;
    MainWindow* win = LoadDocument(&args);
    ASSERT_NE(nullptr, win);
    ASSERT_NE(nullptr, win->hwndFindEdit);
    DisplayModel* dm = win->AsFixed();
    ASSERT_NE(nullptr, dm);
    ASSERT_TRUE(PumpUntil([&] { return dm->textCache->HasTextForPage(1); }));

    SetWindowTextW(win->hwndFindEdit, L"Needle");
    SendMessageW(win->hwndFindEdit, EM_SETMODIFY, TRUE, 0);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdFindNext, 0);
    // the search waits for the last page's text
    ASSERT_TRUE(PumpUntil([&] { return engine->waiting && SearchedPage(win) == kPages; }));

    Point word = CharPoint(dm, 1, 0);
    Point wordEnd = CharPoint(dm, 1, 6);
    DWORD start = GetTickCount();
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, 0, CanvasLp(word));
    EXPECT_TRUE(IsSystemCursor(CursorAt(win, word), IDC_IBEAM));
    LeftClick(win, word);
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, CanvasLp(word));
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON, CanvasLp(CharPoint(dm, 1, 3)));
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON, CanvasLp(wordEnd));
    SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, CanvasLp(wordEnd));
    EXPECT_LT(GetTickCount() - start, kAnswerMs);
    EXPECT_TRUE(engine->waiting) << "answered only once the text came";
    WindowTab* tab = win->CurrentTab();
    ASSERT_NE(nullptr, tab->selectionOnPage) << "the drag selected text";
    EXPECT_EQ(1, (*tab->selectionOnPage)[0].pageNo);
    EXPECT_TRUE(IsFindRunning(win));

    SetEvent(gate);
    ASSERT_TRUE(PumpUntil([&] { return !IsFindRunning(win) && win->findThread == nullptr; }));
    const char* status = FindStatusText(win);
    EXPECT_STREQ("Found text at page 40", status ? status : "");
    ASSERT_NE(nullptr, tab->selectionOnPage);
    EXPECT_EQ(kPages, (*tab->selectionOnPage)[0].pageNo);
}
