// A long PDF shows its first page before the rest of it (the page tree, the
// other pages' boxes, the outline) is read; the window then lays it out
// from every page's own box and keeps the place the user reads.
#include <gtest/gtest.h>

#include "../base/LogCapture.h"
#include "DocWindowTest.h"
#include "HeldDocument.h"
#include "engines/EngineCreate.h"
#include "ui/menus/CommandIds.h"
#include "base/WinUtil.h"
#include "toolkit/TreeViewCtrl.h"

#include <commctrl.h>

namespace {

constexpr int kMixedDocPages = 200;
// A document long enough that its rest is read after its first page (past
// 64 pages) and freed off the window's thread (from 2,000): what more pages
// add is time, and with the heap checks of these tests, on a loaded machine,
// writing and reading 20,000 took minutes.
constexpr int kLongDocPages = 2000;
// the page the user reads when the document opens again
constexpr int kReadPage = 150;

class LongDocumentTest : public DocWindowTest {};

// Dispatches this thread's messages one at a time until cond holds after
// one of them, at kUiWaitMs at the latest. PumpUntil empties the queue
// before it asks, and a short read of the rest, asked for by a message of
// that queue, ends and has its task run in the same pumping.
bool PumpOneAtATimeUntil(const std::function<bool()>& cond) {
    for (DWORD start = GetTickCount(); !cond();) {
        if (GetTickCount() - start > kUiWaitMs) {
            return false;
        }
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    return true;
}

// every page has its own box, and pages lie one below the other
void ExpectExactLayout(DisplayModel* dm) {
    for (int p = 1; p <= kMixedDocPages; p++) {
        const PageInfo* pi = dm->GetPageInfo(p);
        auto [dx, dy] = MixedPageSize(p);
        EXPECT_EQ(pi->page.dx, dx) << "page " << p;
        EXPECT_EQ(pi->page.dy, dy) << "page " << p;
        if (p > 1) {
            const PageInfo* prev = dm->GetPageInfo(p - 1);
            EXPECT_GE(pi->pos.y, prev->pos.y + prev->pos.dy) << "page " << p;
        }
    }
    const PageInfo* last = dm->GetPageInfo(kMixedDocPages);
    EXPECT_GE(dm->GetCanvasSize().dy, last->pos.y + last->pos.dy);
}

} // namespace

TEST_F(LongDocumentTest, FirstPageComesBeforeTheRestAndTheReadPlaceStays) {
    std::string path = WriteRaw("tessary-long-mixed.pdf", MakeMixedSizesPdf(kMixedDocPages));
    LogCapture firstOpen;
    MainWindow* win = LoadShown(path);
    ASSERT_NE(win, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return firstOpen.Has("RenderThread: page 1 at zoom") && firstOpen.Has("page tree"); }))
        << firstOpen.Text();
    // the page was drawn before MuPDF read the page tree
    std::string text = firstOpen.Text();
    EXPECT_LT(text.find("RenderThread: page 1 at zoom"), text.find("page tree")) << text;
    ASSERT_TRUE(PumpUntil([&] { return firstOpen.Has("DisplayModel::TakeReadPageBoxes"); })) << text;
    ExpectExactLayout(win->AsFixed());

    // the user goes to a page well inside, closes the document and opens it
    // again: it comes back there, laid out from estimates until the rest is
    // read, which must not move the page
    HwndSetText(win->hwndPageEdit, std::to_string(kReadPage).c_str());
    PostMessageW(win->hwndPageEdit, WM_CHAR, VK_RETURN, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->ctrl->CurrentPageNo() == kReadPage; }));
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdClose, 0);
    ASSERT_TRUE(PumpUntil([&] { return !FindTabByFile(path.c_str()); }));
    LogCapture reopen;
    ASSERT_EQ(win, Load(path, win));
    DisplayModel* dm = win->AsFixed();
    ASSERT_NE(dm, nullptr);
    ScrollState restored = dm->GetScrollState();
    EXPECT_EQ(restored.page, kReadPage);
    EXPECT_EQ(dm->GetPageInfo(2)->page.dy, MixedPageSize(1).second) << "the rest was read before any paint";
    ASSERT_TRUE(PumpUntil([&] { return reopen.Has("DisplayModel::TakeReadPageBoxes"); })) << reopen.Text();
    ExpectExactLayout(dm);
    dm->RecalcVisibleParts();
    ScrollState now = dm->GetScrollState();
    EXPECT_EQ(now.page, restored.page);
    EXPECT_NEAR(now.y, restored.y, 1.0);
    // the outline came with the rest and fills its pane
    EXPECT_TRUE(PumpUntil([&] { return !win->tocVisible || win->tocLoaded; }));
}

// The outline of a long document comes with the rest of it, and the outline
// pane the user keeps open fills in the window's task that takes the rest.
// A render may hold the document then: the pane fills all the same, from
// what the read made, without waiting for the hold.
TEST_F(LongDocumentTest, TheOutlinePaneFillsWithTheRestWhileARenderHoldsTheDocument) {
    constexpr int kPages = kLongDocPages;
    LogCapture logged;
    std::string path = WriteRaw("tessary-long-outline.pdf", MakeMixedSizesPdf(kPages));
    MainWindow* win = Load(path);
    ASSERT_TRUE(win && win->AsFixed());
    if (!win->tocVisible) {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleBookmarks, 0);
    }
    ASSERT_TRUE(win->tocVisible);
    EngineMupdf* engine = AsEngineMupdf(win->AsFixed()->GetEngine());
    ASSERT_NE(engine, nullptr);
    // the read ends while this thread does not pump: the window's task that
    // takes it waits, and runs only under the hold below
    ASSERT_TRUE(PumpOneAtATimeUntil([&] { return engine->restOfDocumentAsked; }));
    DWORD waitStart = GetTickCount();
    while (engine->restOfDocumentPending && GetTickCount() - waitStart < kHoldLimitMs) {
        Sleep(5);
    }
    ASSERT_FALSE(engine->restOfDocumentPending) << logged.Text();
    ASSERT_FALSE(win->tocLoaded);
    HWND tree = win->tocTreeView ? win->tocTreeView->hwnd : nullptr;
    ASSERT_NE(tree, nullptr);
    std::atomic<bool> filled{false};
    DWORD start = GetTickCount();
    {
        HeldDocument held(engine, [&] { return filled.load(); });
        filled = PumpUntil([&] { return win->tocLoaded && TreeView_GetCount(tree) == 1; });
    }
    EXPECT_TRUE(filled.load());
    EXPECT_LT(GetTickCount() - start, kDidNotWaitForTheHoldMs) << "the outline pane waited for the held document";
}

// A long document whose tab closes while the rest of it is read: the end of
// the read lets go of it last, and must not free it on the window's thread
// (freeing 100,000 pages takes seconds). The read is held while the tab
// closes; once it has ended, the document is held again while the window
// takes the read's result: a window that frees the document waits for the
// hold, one that leaves it to a thread of its own goes on.
TEST_F(LongDocumentTest, ADocumentClosedDuringItsReadIsNotFreedByTheWindow) {
    constexpr int kPages = kLongDocPages;
    LogCapture logged;
    std::string path = WriteRaw("tessary-long-closed.pdf", MakeMixedSizesPdf(kPages));
    MainWindow* win = Load(path);
    ASSERT_TRUE(win && win->AsFixed());
    EngineMupdf* engine = AsEngineMupdf(win->AsFixed()->GetEngine());
    ASSERT_NE(engine, nullptr);
    auto skip = [&] { GTEST_SKIP() << "the rest of " << kPages << " pages was read before the test could hold it"; };
    bool readBeforeTheHold = false;
    {
        // taken the moment the read is asked for, before its thread starts
        std::atomic<bool> closed{false};
        HeldDocument held(
            engine, [&] { return std::atomic_ref<bool>(engine->restOfDocumentAsked).load(); },
            [&] { return closed.load(); });
        ASSERT_TRUE(PumpUntil([&] { return engine->restOfDocumentAsked; }));
        ASSERT_TRUE(held.WaitUntilHeld());
        if (!engine->restOfDocumentPending) {
            closed = true;
            return skip();
        }
        PostMessageW(win->hwndFrame, WM_COMMAND, CmdClose, 0);
        bool gone = PumpUntil([&] { return !FindTabByFile(path.c_str()); });
        // The read leaves the document a moment before it says it is done:
        // one past its last hold went on while the tab closed, and the
        // closed tab's engine is freed once this hold ends (so it is asked
        // while still held: the freeing waits for the hold).
        readBeforeTheHold = !engine->restOfDocumentPending;
        closed = true;
        ASSERT_TRUE(gone);
    }
    if (readBeforeTheHold) {
        return skip();
    }
    // the read goes on and ends; its result waits for this thread to pump
    DWORD waitStart = GetTickCount();
    while (engine->restOfDocumentPending && GetTickCount() - waitStart < kHoldLimitMs) {
        Sleep(5);
    }
    EXPECT_FALSE(engine->restOfDocumentPending) << logged.Text();
    LogCapture taken;
    auto takenByTheWindow = [&] {
        std::string text = taken.Text();
        size_t task = text.find("will execute 'TaskTakeRestOfDocument'");
        return task != std::string::npos && text.find("did execute", task) != std::string::npos;
    };
    DWORD start = GetTickCount();
    {
        HeldDocument held(engine, takenByTheWindow);
        EXPECT_TRUE(PumpUntil(takenByTheWindow));
    }
    EXPECT_LT(GetTickCount() - start, kDidNotWaitForTheHoldMs) << "the window freed the closed document itself";
}
