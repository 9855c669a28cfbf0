// What the user asks of a document while another thread holds it (as a
// render of a slow page does): the window goes on answering, and what was
// asked for is done once the document is free. Copying a rectangle or an
// image, the properties window, stopping or replacing a search, the
// fit-content zoom, clicking an annotation, making one at a point,
// dragging a selection onto a page not read yet, showing its tab and
// saving an attachment, saving annotations, and edits on the canvas with
// the annotation editor open.
#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

#include "CanvasInputTestUtil.h"
#include "DialogTestUtil.h"
#include "DocWindowTest.h"
#include "HeldDocument.h"
#include "HeldLocks.h"
#include "PrintTestUtil.h"
#include "RecordingLauncher.h"
#include "UiCommandTestUtil.h"
#include "base/StrUtil.h"
#include "engines/EngineCreate.h"
#include "view/Annotations.h"
#include "view/RenderCache.h"
#include "ui/annotations/EditAnnotationsWindow.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/Selection.h"
#include "toolkit/TreeViewCtrl.h"
#include "ui/commands/CommandDispatch.h"
#include "ui/commands/Commands.h"
#include "ui/find/Find.h"
#include "ui/find/FindStatus.h"
#include "ui/notifications/Notifications.h"
#include "engines/Annotation.h"
#include "ui/menus/CommandIds.h"
#include "ui/properties/Properties.h"
#include "ui/services/DocumentWork.h"

namespace {

bool ClipboardHasBitmap() {
    return IsClipboardFormatAvailable(CF_BITMAP) || IsClipboardFormatAvailable(CF_DIB);
}

void EmptyTheClipboard() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

// no render is queued or under way: a hold that starts now keeps none
// waiting (closing a document waits a while for its render under way)
bool RendersIdle() {
    RenderCache* rc = gRenderCache;
    EnterCriticalSection(rc->requestAccess);
    bool idle = rc->requestCount == 0 && !rc->curReq;
    LeaveCriticalSection(rc->requestAccess);
    return idle;
}

// The engine of the window's document, held by another thread until
// Release() or the end of the scope. The test keeps a reference of its
// own: an engine freed while held would wait for the holder.
class Held {
  public:
    explicit Held(MainWindow* win) : Held(win->AsFixed()->GetEngine()) {
    }
    explicit Held(EngineBase* e) : engine(AsEngineMupdf(e)) {
        engine->AddRef();
        busy = std::make_unique<HeldDocument>(engine, [this] { return letGo.load(); });
    }
    ~Held() {
        Release();
        engine->Release();
    }
    void Release() {
        letGo = true;
        busy.reset();
    }

  private:
    EngineMupdf* engine;
    std::atomic<bool> letGo{false};
    std::unique_ptr<HeldDocument> busy;
};

// the left button pressed at from, moved through via to to and let go there
void DragOnCanvas(MainWindow* win, Point from, Point via, Point to) {
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, CanvasLp(from));
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON, CanvasLp(via));
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON, CanvasLp(to));
    SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, CanvasLp(to));
}

class HeldDocumentActionsTest : public DocWindowTest {
  protected:
    void SetUp() override {
        // text is selected and copied only where the policies allow it
        EnsureDefaultPolicies();
    }
    void Command(MainWindow* win, int cmd) {
        SendMessageW(win->hwndFrame, WM_COMMAND, cmd, 0);
    }

    // the lines of a document of kNeedlePages pages with "Needle" on the
    // last only
    static constexpr int kNeedlePages = 30;
    static std::vector<std::string> NeedleLines() {
        std::vector<std::string> lines(kNeedlePages, "nothing here");
        lines.back() = "the Needle at last";
        return lines;
    }
    // that document shown, with the word in the find box and no render
    // under way
    MainWindow* LoadNeedleDoc(const char* name) {
        MainWindow* win = LoadShown(WriteDoc(name, NeedleLines()));
        bool ok = win && win->hwndFindEdit;
        EXPECT_TRUE(ok) << "no window with a find box";
        if (ok) {
            SetWindowTextW(win->hwndFindEdit, L"Needle");
            EXPECT_TRUE(PumpUntil(RendersIdle));
        }
        return ok ? win : nullptr;
    }
};

// the right click's menu starts the hold as it closes and chooses Copy Image
Held* gMenuHold = nullptr;
NullProbe* gMenuProbe = nullptr;
MainWindow* gMenuWin = nullptr;

int HoldAndChooseCopyImage(HMENU, HWND, int, int) {
    gMenuHold = new Held(gMenuWin);
    gMenuProbe = new NullProbe(gMenuWin->hwndFrame);
    return CmdCopyImage;
}

} // namespace

TEST_F(HeldDocumentActionsTest, CopyingARectangleWaitsForTheDocumentNotTheWindow) {
    MainWindow* win = LoadShown(WriteDoc("tessary-held-copy.pdf", {"Alpha beta", "Gamma delta"}));
    ASSERT_NE(nullptr, win);
    Command(win, CmdSelectAll);
    ASSERT_TRUE(win->showSelection);
    EmptyTheClipboard();
    {
        Held held(win);
        NullProbe probe(win->hwndFrame);
        Command(win, CmdCopySelection);
        EXPECT_TRUE(probe.Answered());
        EXPECT_FALSE(ClipboardHasBitmap()) << "the image waits for the document";
    }
    EXPECT_TRUE(PumpUntil(ClipboardHasBitmap));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));

    // a copy still waiting when something else reaches the clipboard is
    // dropped: it must not replace what the user copied since
    {
        Held held(win);
        Command(win, CmdCopySelection);
        EmptyTheClipboard();
    }
    // the waiting copy ran or was dropped
    EXPECT_TRUE(PumpUntilDocumentWorkDone(win));
    EXPECT_FALSE(ClipboardHasBitmap());
}

TEST_F(HeldDocumentActionsTest, CopyImageFromTheMenuWaitsForTheDocumentNotTheWindow) {
    std::string content =
        "BT /F1 12 Tf 50 740 Td (An image below) Tj ET\n"
        "q 100 0 0 60 100 300 cm BI /W 2 /H 2 /CS /G /BPC 8 /F /AHx ID 40808040> EI Q\n";
    MainWindow* win = LoadShown(WriteRaw("tessary-held-image.pdf", MakePdf({content})));
    ASSERT_NE(nullptr, win);
    Point image = CanvasPointOnPage(win, 1, 150, 462);
    ASSERT_TRUE(PumpUntil([&] {
        int pageNo = 0;
        IPageElement* el = win->AsFixed()->GetElementAtPos(image, &pageNo);
        return el && el->Is(kindPageElementImage);
    }));
    EmptyTheClipboard();
    auto prevHook = gTrackContextMenuHook;
    gMenuWin = win;
    gTrackContextMenuHook = HoldAndChooseCopyImage;
    RightClick(win, image);
    gTrackContextMenuHook = prevHook;
    ASSERT_NE(nullptr, gMenuHold);
    EXPECT_TRUE(gMenuProbe->Answered());
    EXPECT_FALSE(ClipboardHasBitmap()) << "the image waits for the document";
    delete gMenuProbe;
    delete gMenuHold;
    gMenuProbe = nullptr;
    gMenuHold = nullptr;
    EXPECT_TRUE(PumpUntil(ClipboardHasBitmap));
}

TEST_F(HeldDocumentActionsTest, PropertiesOpenOnceTheDocumentIsFree) {
    MainWindow* win = LoadShown(WriteDoc("tessary-held-props.pdf", {"one", "two", "three"}));
    ASSERT_NE(nullptr, win);
    {
        Held held(win);
        NullProbe probe(win->hwndFrame);
        Command(win, CmdProperties);
        EXPECT_TRUE(probe.Answered());
        EXPECT_EQ(0u, gPropertiesWindows.len) << "its values wait for the document";
    }
    ASSERT_TRUE(PumpUntil([] { return gPropertiesWindows.len == 1; }));
    PropertiesLayout* pl = gPropertiesWindows[0];
    EXPECT_TRUE(IsWindowVisible(pl->hwnd));
    bool pages = false;
    for (int i = 0; i < pl->LineCount(); i++) {
        pages = pages || (str::Eq(pl->Label(i), "Number of Pages:") && str::Eq(pl->Value(i), "3"));
    }
    EXPECT_TRUE(pages);
}

// A search's notice shows at once, and grows when the search reports its
// progress: the page information shown below it meanwhile moves down with
// it and is not drawn over. (The search waits behind a render, so the page
// information comes before the first report.)
TEST_F(HeldDocumentActionsTest, ASearchNoticeThatGrowsMovesTheNoticeBelowIt) {
    MainWindow* win = LoadNeedleDoc("tessary-held-find-notices.pdf");
    ASSERT_NE(nullptr, win);
    {
        Held held(win);
        SendMessageW(win->hwndFindEdit, EM_SETMODIFY, TRUE, 0);
        Command(win, CmdFindNext);
        NotificationWnd* search = GetNotificationForGroup(win->hwndCanvas, kNotifGroupFindProgress);
        ASSERT_NE(nullptr, search);
        Command(win, CmdTogglePageInfo);
        NotificationWnd* info = GetNotificationForGroup(win->hwndCanvas, kNotifGroupPageInfoHelper);
        ASSERT_NE(nullptr, info);
        auto apart = [&] {
            Rect a = WindowRectInParent(search->hwnd);
            Rect b = WindowRectInParent(info->hwnd);
            return a.Intersect(b).IsEmpty() && a.y < b.y;
        };
        EXPECT_TRUE(apart());
        ASSERT_TRUE(PumpUntil([&] { return search->progressPerc >= 0; })) << "the search reported no progress";
        ASSERT_EQ(search, GetNotificationForGroup(win->hwndCanvas, kNotifGroupFindProgress));
        EXPECT_TRUE(apart()) << "the page information is drawn over";
    }
    ASSERT_TRUE(PumpUntil([&] { return !IsFindRunning(win) && win->findThread == nullptr; }));
}

// A search waiting for a page behind a render stops when asked (match case,
// closing the tab; a new search stops it the same way) instead of keeping the window waiting for
// the render; a search started after the render finds the text.
TEST_F(HeldDocumentActionsTest, ASearchWaitingForTheDocumentStopsAtOnce) {
    MainWindow* win = LoadNeedleDoc("tessary-held-find.pdf");
    ASSERT_NE(nullptr, win);
    auto searchWaits = [&] {
        // it reached a page whose text needs the document
        return PumpUntil([&] { return IsFindRunning(win) && SearchedPage(win) > 1; });
    };
    // Find Next, once a stopped search has given the button back
    auto startSearch = [&] {
        EXPECT_TRUE(PumpUntil(
            [&] { return SendMessageW(win->hwndToolbar, TB_ISBUTTONENABLED, CmdFindNext, 0) != 0; }));
        SendMessageW(win->hwndFindEdit, EM_SETMODIFY, TRUE, 0);
        Command(win, CmdFindNext);
        return searchWaits();
    };
    {
        Held held(win);
        ASSERT_TRUE(startSearch());
        NullProbe probe(win->hwndFrame);
        Command(win, CmdFindToggleMatchCase);
        EXPECT_TRUE(probe.Answered());
        EXPECT_TRUE(win->findMatchCase);

        // the next search waits in its place
        ASSERT_TRUE(startSearch());
    }
    ASSERT_TRUE(PumpUntil([&] { return !IsFindRunning(win) && win->findThread == nullptr; }));
    Command(win, CmdFindToggleMatchCase);
    EXPECT_FALSE(win->findMatchCase);
    SendMessageW(win->hwndFindEdit, EM_SETMODIFY, TRUE, 0);
    Command(win, CmdFindNext);
    ASSERT_TRUE(PumpUntil([&] { return !IsFindRunning(win) && win->findThread == nullptr; }));
    const char* status = FindStatusText(win);
    EXPECT_STREQ("Found text at page 30", status ? status : "");

    // closing the tab while its search waits (in a document of its own: the
    // first one's texts are all read by now)
    Load(WriteDoc("tessary-held-find-close.pdf", NeedleLines()));
    ASSERT_EQ(2, win->TabCount());
    ASSERT_TRUE(PumpUntil([&] { return win->ctrl && win->ctrl->PageCount() == kNeedlePages; }));
    // the pages and their thumbnails are all drawn: closing then has no
    // render of its own to wait for. The pane asks for its pictures one at
    // a time, so the renders look idle between two of them: it is done once
    // it holds pictures and asks for none. The text of page 1 is read, so
    // the search goes on to a page that needs the document (on a busy
    // machine the renders could look idle before page 1 was even drawn).
    DisplayModel* closing = win->AsFixed();
    ASSERT_NE(nullptr, closing);
    DWORD idleSince = 0;
    ASSERT_TRUE(PumpUntil([&] {
        if (!RendersIdle() || !ThumbsPanelDone(win) || !closing->textCache->HasTextForPage(1)) {
            idleSince = 0;
            return false;
        }
        idleSince = idleSince ? idleSince : GetTickCount();
        return GetTickCount() - idleSince > 1000;
    })) << "page 1's text or a thumbnail was never made";
    {
        Held held(win);
        ASSERT_TRUE(startSearch());
        NullProbe probe(win->hwndFrame);
        Command(win, CmdClose);
        EXPECT_TRUE(probe.Answered());
        EXPECT_EQ(1, win->TabCount());
    }
}

// Fit Content runs the page to find what is drawn on it: chosen while a
// render has the document, the window answers at once and the zoom fits the
// content once the document is free.
TEST_F(HeldDocumentActionsTest, FitContentFitsOnceTheDocumentIsFree) {
    // a short line in a corner: its content is a small part of the page
    std::string content = "BT /F1 12 Tf 60 700 Td (A small corner) Tj ET\n";
    MainWindow* win = LoadShown(WriteRaw("tessary-held-fit.pdf", MakePdf({content})));
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    Command(win, CmdZoomFitPage);
    float fitPage = dm->GetZoomReal(1);
    ASSERT_GT(fitPage, 0.f);
    {
        Held held(win);
        NullProbe probe(win->hwndFrame);
        Command(win, CmdZoomFitContent);
        EXPECT_TRUE(probe.Answered());
        EXPECT_EQ(kZoomFitContent, dm->GetZoomVirtual(false));
    }
    EXPECT_TRUE(PumpUntil([&] { return dm->GetZoomReal(1) > 2 * fitPage; }))
        << "fit page " << fitPage << ", now " << dm->GetZoomReal(1);
}

namespace {

// kPagesBeforeTheSquare pages, then one with a square annotation: that
// one is far from the first page's screen
constexpr int kPagesBeforeTheSquare = 9;

std::string PdfWithSquareOnTheLastPage() {
    std::string content = "BT /F1 12 Tf 50 740 Td (Page) Tj ET\n";
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                       "/Contents 5 0 R";
    int pages = kPagesBeforeTheSquare + 1;
    int annotObj = 5 + pages;
    std::string kids;
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        page + " >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    kids = "4 0 R ";
    for (int i = 1; i < pages; i++) {
        bool last = i == pages - 1;
        objs.push_back(page + (last ? " /Annots [" + std::to_string(annotObj) + " 0 R]" : "") + " >>");
        kids += std::to_string(5 + i) + " 0 R ";
    }
    objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    objs.push_back("<< /Type /Annot /Subtype /Square /Rect [100 300 400 600] /C [1 0 0] >>");
    return AssemblePdf(objs);
}

} // namespace

// A render that loads a page holds the page records for a moment, and one
// that draws holds the document, which the annotations of a page already
// read do not need: a click on a page whose annotations the hit test had not
// seen yet selects the one under it, and a drag while a page draws moves it
// once the document is free.
TEST_F(HeldDocumentActionsTest, AnAnnotationIsSelectedAndMovedWhileAPageDraws) {
    GrantAllPermissions grant;
    MainWindow* win = LoadShown(WriteRaw("tessary-held-annot-click.pdf", PdfWithSquareOnTheLastPage()));
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    WindowTab* tab = win->CurrentTab();
    // one page at a time: the last is not painted before the click
    Command(win, CmdSinglePageView);
    ASSERT_EQ(1, dm->CurrentPageNo());
    // the editor lists the annotations of every page (off every page: none
    // is selected)
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdEditAnnotations, MAKELPARAM((WORD)-5, (WORD)-5));
    ASSERT_TRUE(PumpUntil([&] { return tab->editAnnotsWindow != nullptr; }));
    ASSERT_EQ(nullptr, tab->selectedAnnotation);

    auto* engine = (EngineMupdf*)dm->GetEngine();
    int last = kPagesBeforeTheSquare + 1;
    // a page loads (for a moment: the page records and the document) while
    // the user goes to the last page and clicks the square
    {
        DWORD start = GetTickCount();
        HeldLocks load({&engine->pagesLock, engine->docLock}, [&] { return GetTickCount() - start > 200; });
        NullProbe probe(win->hwndFrame);
        Command(win, CmdGoToLastPage);
        ASSERT_EQ(last, dm->CurrentPageNo());
        LeftClick(win, CanvasPointOnPage(win, last, 250, 792 - 450));
        EXPECT_TRUE(probe.Answered());
    }
    ASSERT_TRUE(PumpUntil([&] { return tab->selectedAnnotation != nullptr; })) << "the click found no annotation";
    Annotation* square = tab->selectedAnnotation;
    EXPECT_EQ(PDF_ANNOT_SQUARE, square->Type());

    // dragged while a page draws, it lands where it was dropped once the
    // document is free
    // (the page drawn: no render of it waits for the page records)
    ASSERT_TRUE(PumpUntil(RendersIdle));
    RectF before = square->GetRect();
    Point from = CanvasPointOnPage(win, last, 250, 792 - 450);
    Point to(from.x + 40, from.y + 30);
    std::atomic<bool> dropped{false};
    {
        HeldLocks draw({engine->docLock}, [&] { return dropped.load(); });
        NullProbe probe(win->hwndFrame);
        DragOnCanvas(win, from, Point(from.x + 20, from.y + 10), to);
        EXPECT_TRUE(probe.Answered());
        EXPECT_EQ(before.x, square->GetRect().x) << "the move waits for the document";
        dropped = true;
    }
    EXPECT_TRUE(PumpUntil([&] { return square->GetRect().x > before.x + 10; }))
        << before.x << " -> " << square->GetRect().x;
}

// A web search for the selection and markup made from it read the page's
// text, which a page not read yet has to get from the engine: asked while a
// render has the document, the window answers and they are done once it is
// free.
TEST_F(HeldDocumentActionsTest, SelectionSearchAndMarkupWaitForTheDocumentNotTheWindow) {
    GrantAllPermissions grant;
    RecordingLauncher launcher;
    struct Case {
        const char* what;
        const char* file;
        int cmd;
        // read while the document is held: must not ask the engine
        std::function<bool(MainWindow*)> waiting;
        std::function<bool(MainWindow*)> done;
    };
    const Case cases[] = {
        {"web search", "tessary-held-search.pdf", CmdSearchSelectionWithGoogle, [&](MainWindow*) { return launcher.calls.empty(); },
         [&](MainWindow*) {
             // the selection takes in every page, the last one too
             return launcher.calls.size() == 1 &&
                    str::StartsWith(launcher.calls[0].c_str(), "url https://www.google.com/search?q=Page%201") &&
                    str::Contains(launcher.calls[0].c_str(), "Page%2012%0D%0Awords");
         }},
        // the selection goes once the markup is made from it
        {"highlight", "tessary-held-markup.pdf", CmdCreateAnnotHighlight, [](MainWindow* win) { return win->showSelection; },
         [](MainWindow* win) {
             SmallArray<Annotation*> annots;
             // one for each page
             return !win->showSelection && EngineGetAnnotations(win->AsFixed()->GetEngine(), annots) &&
                    annots.len == 12;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        // the last page's text is read only once it is shown
        std::vector<std::string> lines(12, "words");
        MainWindow* win = LoadShown(WriteDoc(c.file, lines));
        ASSERT_NE(nullptr, win);
        Command(win, CmdSinglePageView);
        launcher.calls.clear();
        {
            Held held(win);
            NullProbe probe(win->hwndFrame);
            Command(win, CmdGoToLastPage);
            Command(win, CmdSelectAll);
            ASSERT_TRUE(win->showSelection);
            ASSERT_FALSE(win->AsFixed()->textCache->HasTextForPage(12));
            Command(win, c.cmd);
            EXPECT_TRUE(probe.Answered());
            EXPECT_TRUE(c.waiting(win)) << "it waits for the document";
        }
        EXPECT_TRUE(PumpUntil([&] { return c.done(win); })) << (launcher.calls.empty() ? "" : launcher.calls[0]);
    }
}

// With nothing selected there is nothing to mark or search for: the
// commands are refused at once, also while a render holds the document
// (they used to wait for it and report the work as queued).
TEST_F(HeldDocumentActionsTest, SelectionCommandsWithoutASelectionAreRefusedWhileTheDocumentIsHeld) {
    GrantAllPermissions grant;
    RecordingLauncher launcher;
    std::vector<std::string> lines(3, "words");
    MainWindow* win = LoadShown(WriteDoc("tessary-held-no-selection.pdf", lines));
    ASSERT_NE(nullptr, win);
    ASSERT_FALSE(win->showSelection);
    for (int cmd : {CmdCreateAnnotHighlight, CmdCreateAnnotStrikeOut, CmdSearchSelectionWithGoogle}) {
        SCOPED_TRACE(GetCommandName(cmd));
        {
            Held held(win);
            NullProbe probe(win->hwndFrame);
            Command(win, cmd);
            EXPECT_STREQ(CmdResultName(CmdResult::Refused), CmdResultName(LastCommandResult()));
            EXPECT_TRUE(probe.Answered());
        }
        // and nothing was left to be done once the document is free
        ASSERT_TRUE(PumpUntilQueuedUiTasksRan());
        SmallArray<Annotation*> annots;
        EXPECT_TRUE(EngineGetAnnotations(win->AsFixed()->GetEngine(), annots));
        EXPECT_EQ(0, annots.len);
        EXPECT_TRUE(launcher.calls.empty());
    }
}

// An annotation made at the point the user clicked loads its page and
// changes the document: chosen from the canvas's menu while a render has
// the document, the window answers and the annotation is made at that point
// once the document is free.
TEST_F(HeldDocumentActionsTest, AnAnnotationMadeAtAPointWaitsForTheDocumentNotTheWindow) {
    GrantAllPermissions grant;
    MainWindow* win = LoadShown(WriteDoc("tessary-held-annot-point.pdf", {"one"}));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(PumpUntil(RendersIdle));
    WindowTab* tab = win->CurrentTab();
    Point at = CanvasPointOnPage(win, 1, 300, 300);
    {
        Held held(win);
        NullProbe probe(win->hwndFrame);
        ContextMenuCatcher catcher;
        catcher.menu.choose = CmdCreateAnnotSquare;
        RightClick(win, at);
        EXPECT_TRUE(probe.Answered());
        ASSERT_EQ(1, catcher.menu.count);
        EXPECT_EQ(nullptr, tab->selectedAnnotation) << "it waits for the document";
    }
    SmallArray<Annotation*> annots;
    ASSERT_TRUE(PumpUntil([&] {
        annots.Reset();
        return EngineGetAnnotations(win->AsFixed()->GetEngine(), annots) && annots.len == 1;
    }));
    EXPECT_EQ(PDF_ANNOT_SQUARE, annots[0]->Type());
    // made where the menu was opened, not where the pointer is by then
    RectF r = annots[0]->GetRect();
    EXPECT_TRUE(r.Contains(PointF(300, 300))) << r.x << "," << r.y << " " << r.dx << "x" << r.dy;
}

// A text selection dragged from a page onto one whose text is not read yet
// (a render holds the document) does not wait for the text: the window
// answers, and the selection takes in that page once the document is free;
// copied meanwhile, the copy takes that page's text in too.
TEST_F(HeldDocumentActionsTest, ASelectionDraggedOntoAPageNotReadYetTakesItInOnceFree) {
    // only what is shown is drawn (and read), never the next page ahead
    struct NoPrediction {
        bool was = gPredictiveRender;
        NoPrediction() {
            gPredictiveRender = false;
        }
        ~NoPrediction() {
            gPredictiveRender = was;
        }
    } noPrediction;
    // a first page far taller than the window: the second is never on
    // screen before the drag
    std::string line = "BT /F1 24 Tf 50 740 Td (Alpha beta gamma) Tj ET\n";
    std::string font = "/Resources << /Font << /F1 3 0 R >> >>";
    std::string stream = "<< /Length " + std::to_string(line.size()) + " >>\nstream\n" + line + "endstream";
    std::string pdf = AssemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 -7208 612 792] " + font + " /Contents 5 0 R >>",
        stream,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + font + " /Contents 5 0 R >>",
    });
    MainWindow* win = LoadShown(WriteRaw("tessary-held-drag.pdf", pdf));
    ASSERT_NE(nullptr, win);
    Command(win, CmdZoomFitWidthAndContinuous);
    DisplayModel* dm = win->AsFixed();
    ASSERT_TRUE(PumpUntil([&] { return RendersIdle() && dm->textCache->HasTextForPage(1); }));
    ASSERT_FALSE(dm->PageVisible(2)) << "the second page must be off screen";
    ASSERT_FALSE(dm->textCache->HasTextForPage(2));
    Point from = CanvasPointOnPage(win, 1, 52, 792 - 748);
    ASSERT_TRUE(dm->IsOverText(from));
    Point to = CanvasPointOnPage(win, 2, 200, 792 - 748);
    auto pagesSelected = [&] {
        WindowTab* tab = win->CurrentTab();
        int pages = 0;
        for (int i = 0; tab->selectionOnPage && i < (int)tab->selectionOnPage->len; i++) {
            pages |= 1 << (*tab->selectionOnPage)[i].pageNo;
        }
        return pages;
    };
    // each page's line begins with it
    auto alphasCopied = [] {
        std::string text = ClipboardText();
        int n = 0;
        for (size_t at = text.find("Alpha"); at != std::string::npos; at = text.find("Alpha", at + 1)) {
            n++;
        }
        return n;
    };
    EmptyTheClipboard();
    {
        Held held(win);
        NullProbe probe(win->hwndFrame);
        DragOnCanvas(win, from, Point(from.x + 30, from.y + 5), to);
        // copied at once, before the selection has the second page
        Command(win, CmdCopySelection);
        EXPECT_TRUE(probe.Answered());
        EXPECT_EQ(0, pagesSelected() & (1 << 2)) << "the second page's text waits for the document";
        EXPECT_EQ(0, alphasCopied()) << "the copy waits for the second page's text";
    }
    EXPECT_TRUE(PumpUntil([&] { return pagesSelected() == ((1 << 1) | (1 << 2)); })) << pagesSelected();
    EXPECT_TRUE(win->showSelection);
    EXPECT_TRUE(PumpUntil([&] { return alphasCopied() == 2; })) << "copied: " << ClipboardText();
}

// The frame's title shows the title of the document in the tab shown: a
// switch to the tab of a document a render holds does not wait for it.
TEST_F(HeldDocumentActionsTest, TheTabOfAHeldDocumentIsShownAtOnce) {
    MainWindow* win = LoadShown(WriteDoc("tessary-held-tab.pdf", {"one", "two"}));
    ASSERT_NE(nullptr, win);
    EngineBase* heldEngine = win->AsFixed()->GetEngine();
    DocController* heldCtrl = win->ctrl;
    Load(WriteDoc("tessary-held-tab-other.pdf", {"other"}), win);
    ASSERT_TRUE(PumpUntil([&] { return win->TabCount() == 2 && win->ctrl != heldCtrl && win->IsDocLoaded(); }));
    {
        Held held(heldEngine);
        NullProbe probe(win->hwndFrame);
        Command(win, CmdPrevTab);
        EXPECT_TRUE(probe.Answered());
        EXPECT_EQ(heldCtrl, win->ctrl);
    }
}

namespace {

// one page and an attached "note.txt"
std::string PdfWithAttachment() {
    std::string content = "BT /F1 12 Tf 50 740 Td (Page) Tj ET\n";
    std::string note = "hello";
    return AssemblePdf({
        "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(note.txt) 6 0 R] >> >> >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Filespec /F (note.txt) /UF (note.txt) /EF << /F 7 0 R /UF 7 0 R >> >>",
        "<< /Type /EmbeddedFile /Length 5 >>\nstream\n" + note + "\nendstream",
    });
}

// the context menus choose their item labelled "Save Attachment..."
int ChooseSaveAttachment(HMENU menu, HWND, int, int) {
    std::vector<TrackedMenuItem> items;
    CollectMenuItems(menu, &items);
    for (const TrackedMenuItem& it : items) {
        if (it.text == "Save Attachment...") {
            return it.id;
        }
    }
    return 0;
}

} // namespace

// Saving an attachment from the bookmarks pane reads it from the document,
// which a render may hold: the window answers, and the dialog asking where
// to save it comes once the document is free.
TEST_F(HeldDocumentActionsTest, AnAttachmentIsSavedOnceTheDocumentIsFree) {
    GrantAllPermissions grant;
    MainWindow* win = LoadShown(WriteRaw("tessary-held-attachment.pdf", PdfWithAttachment()));
    ASSERT_NE(nullptr, win);
    if (!win->tocVisible) {
        Command(win, CmdToggleBookmarks);
    }
    ASSERT_TRUE(PumpUntil([&] { return win->tocVisible && TreeView_GetRoot(win->tocTreeView->hwnd) != nullptr; }));
    HWND tree = win->tocTreeView->hwnd;
    TreeView_SelectItem(tree, TreeView_GetRoot(tree));
    auto prevHook = gTrackContextMenuHook;
    gTrackContextMenuHook = ChooseSaveAttachment;
    std::atomic<bool> asked{false};
    std::unique_ptr<ModalDialogDriver> dialog;
    {
        Held held(win);
        NullProbe probe(win->hwndFrame);
        SendMessageW(tree, WM_CONTEXTMENU, (WPARAM)tree, MAKELPARAM(-1, -1));
        gTrackContextMenuHook = prevHook;
        EXPECT_TRUE(probe.Answered());
        // the dialog comes once the document is free: it is cancelled then
        dialog = std::make_unique<ModalDialogDriver>([&](HWND dlg) {
            asked = true;
            PressDialogButton(dlg, IDCANCEL);
        });
        // tried again a few times while the document stays held
        EXPECT_TRUE(IsAnyDocumentWorkWaiting(win));
        unsigned rounds = DocumentWorkRetryRounds();
        EXPECT_TRUE(PumpUntil([&] { return DocumentWorkRetryRounds() >= rounds + 3; }));
        EXPECT_FALSE(asked.load()) << "the attachment waits for the document";
    }
    EXPECT_TRUE(PumpUntil([&] { return asked.load(); })) << "no dialog to save the attachment";
    EXPECT_TRUE(dialog->Join());
}

namespace {

// The document held by another thread until the "Saving ..." notice shows;
// then that thread asks whether the frame answers, presses Esc when the
// user gives up, and lets go (once the notice is gone, when given up).
class HeldWhileSaving {
  public:
    HeldWhileSaving(MainWindow* win, bool giveUp) : engine(AsEngineMupdf(win->AsFixed()->GetEngine())) {
        HWND canvas = win->hwndCanvas;
        HWND frame = win->hwndFrame;
        engine->AddRef();
        held = std::make_unique<HeldDocument>(engine, [this, canvas, frame, giveUp] {
            if (!noticeSeen) {
                if (!SavingNoticeShown(canvas)) {
                    return false;
                }
                noticeSeen = true;
                WindowAnswer a = AnswerGauge(frame).Ask(frame);
                answered = a.answered && a.blamedMs < kAnswerWithinMs;
                if (!answered) {
                    printf("HeldWhileSaving: %s\n", a.Describe().c_str());
                }
                if (giveUp) {
                    PostMessageW(canvas, WM_KEYDOWN, VK_ESCAPE, 0);
                }
            }
            return !giveUp || !SavingNoticeShown(canvas);
        });
    }
    ~HeldWhileSaving() {
        held.reset();
        engine->Release();
    }
    std::atomic<bool> noticeSeen{false};
    std::atomic<bool> answered{false};

  private:
    EngineMupdf* engine;
    std::unique_ptr<HeldDocument> held;
};

} // namespace

// Saving annotations writes the document, which a render may hold (a page
// that never ends holds it for ever): the window answers with "Saving ..."
// over the canvas, the file is written once the document is free, and the
// user may give up the wait, which keeps the annotations and the window.
TEST_F(HeldDocumentActionsTest, SavingAnnotationsWaitsForTheDocumentNotTheWindow) {
    GrantAllPermissions grant;
    struct Case {
        const char* what;
        bool closePrompt; // else the menu command
        bool giveUp;
    };
    const Case cases[] = {
        {"menu command", false, false},
        {"the close prompt's Save", true, false},
        {"the close prompt's Save, given up with Esc", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        std::string path = WriteDoc("tessary-held-save.pdf", {"one", "two"});
        MainWindow* win = LoadShown(path);
        ASSERT_NE(nullptr, win);
        ASSERT_TRUE(PumpUntil(RendersIdle));
        AnnotCreateArgs args;
        args.type = 0; // a text note
        ASSERT_NE(nullptr, EngineMupdfCreateAnnotation(win->AsFixed()->GetEngine(), 1, PointF(100, 100), &args));
        ASSERT_TRUE(HasUnsavedAnnotations(win->CurrentTab()));
        std::unique_ptr<DialogAnswerer> save;
        std::unique_ptr<DialogAnswerer> failed;
        {
            HeldWhileSaving held(win, c.giveUp);
            if (c.closePrompt) {
                // "Save to existing PDF"
                save = std::make_unique<DialogAnswerer>(
                    L"Unsaved annotations", [](HWND dlg) { SendMessageW(dlg, TDM_CLICK_BUTTON, 101, 0); });
                if (c.giveUp) {
                    // the failed save says so
                    failed = std::make_unique<DialogAnswerer>(
                        L"Warning", [](HWND dlg) { PostMessageW(dlg, WM_COMMAND, IDOK, 0); });
                }
                PostMessageW(win->hwndFrame, WM_CLOSE, 0, 0);
            } else {
                PostMessageW(win->hwndFrame, WM_COMMAND, CmdSaveAnnotations, 0);
            }
            EXPECT_TRUE(PumpUntil([&] { return held.noticeSeen.load(); })) << "no \"Saving ...\" notice";
            if (c.closePrompt) {
                EXPECT_TRUE(save->Join());
            }
            EXPECT_TRUE(held.answered.load());
        }
        if (c.giveUp) {
            ASSERT_TRUE(failed->Join());
            // the close goes on once its warning is gone
            EXPECT_TRUE(PumpUntil([] { return FindWindowW(nullptr, L"Warning") == nullptr; }));
            EXPECT_TRUE(PumpUntilQueuedUiTasksRan());
            ASSERT_TRUE(IsMainWindowValid(win)) << "a close whose save was given up keeps the window";
            EXPECT_TRUE(HasUnsavedAnnotations(win->CurrentTab()));
            EXPECT_EQ(std::string::npos, FileText(path).find("/Annots"));
            continue;
        }
        EXPECT_TRUE(PumpUntil([&] { return FileText(path).find("/Annots") != std::string::npos; }));
        if (c.closePrompt) {
            EXPECT_TRUE(PumpUntil([&] { return !IsMainWindowValid(win); })) << "the window closes once saved";
        } else {
            EXPECT_TRUE(PumpUntil([&] { return win->IsDocLoaded() && !HasUnsavedAnnotations(win->CurrentTab()); }));
        }
    }
}

namespace {

// three pages, the third one named "chap3"
std::string PdfWithNamedThirdPage() {
    std::string content = "BT /F1 12 Tf 50 740 Td (Page) Tj ET\n";
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                       "/Contents 4 0 R >>";
    return AssemblePdf({
        "<< /Type /Catalog /Pages 2 0 R /Dests << /chap3 [7 0 R /Fit] >> >>",
        "<< /Type /Pages /Kids [5 0 R 6 0 R 7 0 R] /Count 3 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        page,
        page,
        page,
    });
}

// one page whose link, over page point (50..300, 600..700), leads to dest
// (a name or a page array) in the file named target
std::string PdfLinkingTo(const std::string& target, const std::string& dest) {
    std::string content = "BT /F1 12 Tf 60 650 Td (To chapter three) Tj ET\n";
    return AssemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents 5 0 R /Annots [6 0 R] >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Annot /Subtype /Link /Rect [50 600 300 700] /Border [0 0 0] /A << /S /GoToR /F (" + target +
            ") /D " + dest + " >> >>",
    });
}

} // namespace

// A link to a named place in another open document goes to that
// document's tab, which a render may hold: the window answers, and the
// named page is shown once the document is free. A link to a page number
// goes there at once.
TEST_F(HeldDocumentActionsTest, ALinkToANamedPlaceInAHeldDocumentGoesThereOnceFree) {
    GrantAllPermissions grant;
    const struct {
        const char* what;
        const char* dest;
        // a file of its own: the history keeps the page each was left at
        const char* target;
    } cases[] = {
        {"a named place", "(chap3)", "tessary-held-dest-named.pdf"},
        {"a page", "[2 /Fit]", "tessary-held-dest-page.pdf"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        std::string target = WriteRaw(c.target, PdfWithNamedThirdPage());
        MainWindow* win = LoadShown(target);
        ASSERT_NE(nullptr, win);
        DocController* targetCtrl = win->ctrl;
        EngineBase* targetEngine = win->AsFixed()->GetEngine();
        ASSERT_EQ(1, targetCtrl->CurrentPageNo());
        Load(WriteRaw("tessary-held-dest-link.pdf", PdfLinkingTo(c.target, c.dest)), win);
        ASSERT_TRUE(PumpUntil([&] { return win->TabCount() == 2 && win->ctrl != targetCtrl && win->IsDocLoaded(); }));
        ASSERT_TRUE(PumpUntil(RendersIdle));
        Point link = CanvasPointOnPage(win, 1, 100, 792 - 650);
        {
            Held held(targetEngine);
            NullProbe probe(win->hwndFrame);
            LeftClick(win, link);
            EXPECT_TRUE(probe.Answered());
            EXPECT_EQ(targetCtrl, win->ctrl) << "the link shows the document it leads to";
        }
        EXPECT_TRUE(PumpUntil([&] { return win->ctrl == targetCtrl && targetCtrl->CurrentPageNo() == 3; }))
            << "at page " << targetCtrl->CurrentPageNo();
    }
}

namespace {

// the editor of win's tab lists n annotations
bool EditorLists(MainWindow* win, int n) {
    EditAnnotationsWindow* ew = win->CurrentTab()->editAnnotsWindow;
    return ew && ew->annotations.Isize() == n;
}

} // namespace

// With the annotation editor open, an edit made on the canvas while a
// render has the document is done once it is free, and the editor's list
// follows it; the window answers all through. (A resize ends by listing
// the annotations again, which waited for the document.)
TEST_F(HeldDocumentActionsTest, EditsOnTheCanvasWithTheEditorOpenWaitForTheDocumentNotTheWindow) {
    GrantAllPermissions grant;
    struct Case {
        const char* what;
        // acts on the square selected; r is where it is on screen
        std::function<void(MainWindow*, Rect r)> act;
        std::function<bool(MainWindow*, Annotation* square)> done;
    };
    const RectF squareRect(100, 480, 120, 80);
    const Case cases[] = {
        {"a resize by the bottom-right handle",
         [](MainWindow* win, Rect r) {
             Point corner(r.x + r.dx, r.y + r.dy);
             DragOnCanvas(win, corner, Point(corner.x + 20, corner.y + 20), Point(corner.x + 40, corner.y + 40));
         },
         [&](MainWindow* win, Annotation* square) {
             return square->GetRect().dx > squareRect.dx + 20 && EditorLists(win, 1);
         }},
        {"Delete",
         [](MainWindow* win, Rect) { SendMessageW(win->hwndFrame, WM_KEYDOWN, VK_DELETE, 0); },
         [](MainWindow* win, Annotation*) { return EditorLists(win, 0) && !win->CurrentTab()->selectedAnnotation; }},
        {"a new square from the canvas's menu",
         [](MainWindow* win, Rect r) {
             ContextMenuCatcher catcher;
             catcher.menu.choose = CmdCreateAnnotSquare;
             RightClick(win, Point(r.x + r.dx + 100, r.y));
             EXPECT_EQ(1, catcher.menu.count);
         },
         [](MainWindow* win, Annotation* square) {
             Annotation* sel = win->CurrentTab()->selectedAnnotation;
             return EditorLists(win, 2) && sel && sel != square;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        std::string annots = "/Annots [<< /Type /Annot /Subtype /Square /Rect [100 480 220 560] /C [1 0 0] >>]";
        MainWindow* win = LoadShown(WriteRaw("tessary-held-editor-open.pdf", MakePdf({""}, annots)));
        ASSERT_NE(nullptr, win);
        DisplayModel* dm = win->AsFixed();
        WindowTab* tab = win->CurrentTab();
        // the editor open, the square selected on the canvas
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdEditAnnotations, MAKELPARAM((WORD)-5, (WORD)-5));
        ASSERT_TRUE(PumpUntil([&] { return EditorLists(win, 1); }));
        Point inside = CanvasPointOnPage(win, 1, 160, 792 - 520);
        ASSERT_TRUE(PumpUntil([&] { return dm->GetAnnotationAtPos(inside, nullptr) != nullptr; }));
        LeftClick(win, inside);
        ASSERT_TRUE(PumpUntil([&] { return tab->selectedAnnotation != nullptr; }));
        Annotation* square = tab->selectedAnnotation;
        ASSERT_TRUE(PumpUntil(RendersIdle));
        Rect onScreen = dm->CvtToScreen(1, square->GetRect());
        {
            Held held(win);
            NullProbe probe(win->hwndFrame);
            c.act(win, onScreen);
            EXPECT_TRUE(probe.Answered());
        }
        EXPECT_TRUE(PumpUntil([&] { return c.done(win, square); }));
        ForgetUnsavedAnnotations();
    }
}
