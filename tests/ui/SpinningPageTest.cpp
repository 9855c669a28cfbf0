// A page whose render never ends (a damaged page can make the library loop):
// the frame keeps answering while it spins, Ctrl+W closes its tab, another
// document opens and renders, and the frame closes. Both kinds of engine:
// one that stops at its abort and one that never looks at it. With the
// library's own engine: what reads every page (the annotation editor, the
// fonts of the properties) never runs the endless one, and a save while it
// draws waits with the window answering until the user gives up.
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "../TestWatchdog.h"
#include "../TestFixtures.h"
#include "../TypedKeys.h"
#include "../WindowAnswer.h"
#include "../view/FakeEngine.h"
#include "../view/PdfMaker.h"
#include "DialogTestUtil.h"
#include "DocWindowTest.h"
#include "HeldDocument.h"
#include "KeyboardInput.h"
#include "UiCommandTestUtil.h"
#include "PrintTestUtil.h"
#include "ViewerProcess.h"
#include "app/dde/DdeServer.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "core/DisplayMode.h"
#include "core/GlobalPrefs.h"
#include "engines/EngineCreate.h"
#include "engines/EngineMupdf.h"
#include "ui/annotations/EditAnnotationsWindow.h"
#include "ui/frame/Frame.h"
#include "ui/menus/CommandIds.h"
#include "ui/properties/Properties.h"
#include "ui/thumbnails/ThumbnailsPanel.h"
#include "toolkit/TreeViewCtrl.h"
#include "view/Annotations.h"
#include "view/RenderCache.h"

namespace {

// the page that spins, of kSpinDocPages: far enough from page 1 not to
// render before Page Down comes near it
constexpr int kSpinPage = 4;
constexpr int kSpinDocPages = 5;
// a frame that takes longer than this to answer a message is frozen
constexpr DWORD kAnswerMs = kFrozenWindowMs;
// how often the pinger asks the frame
constexpr DWORD kPingEveryMs = 50;
// Closing does not wait for a page that never ends (that would be forever):
// it takes a second or two on a quiet machine and was seen at 9 s under a
// load of nine times the cores. A guard against a hang only.
constexpr DWORD kCloseMs = 120000;

// renders of the spinning page still inside the engine, of every test
std::atomic<int> gSpinning{0};

// forms nested this deep on the endless page, each drawing the next ten times
constexpr int kEndlessFormDepth = 12;

// How the endless page takes for ever: through nested forms, between which
// the library looks at its abort, or through the glyph of a Type 3 font,
// which the library draws as it loads the font, never looking at its abort.
enum class Endless { Forms, Glyph };

// nPages pages, one of which (endlessPage) draws 10^12 squares through
// nested forms: no library draws it in a lifetime. The others show a line of
// text.
std::string MakeEndlessPagePdf(int endlessPage, Endless kind, int nPages = 2) {
    const int kGoodContents = 3 + nPages;
    const int kEndlessContents = kGoodContents + 1;
    const int kFirstForm = kEndlessContents + 1;
    const int kFont = kFirstForm + kEndlessFormDepth;
    const int kGlyph = kFont + 1;
    auto ref = [](int obj) { return std::to_string(obj) + " 0 R"; };
    auto stream = [](const std::string& dict, const std::string& body) {
        return "<< " + dict + "/Length " + std::to_string(body.size()) + " >>\nstream\n" + body + "endstream";
    };
    std::string goodPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 << "
                           "/Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> /Contents " +
                           ref(kGoodContents) + " >>";
    std::string endlessRes = kind == Endless::Forms ? "<< /XObject << /X " + ref(kFirstForm) + " >> >>"
                                                    : "<< /Font << /F9 " + ref(kFont) + " >> >>";
    std::string endlessPageObj = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + endlessRes +
                                 " /Contents " + ref(kEndlessContents) + " >>";
    std::string kids;
    for (int i = 0; i < nPages; i++) {
        kids += (i > 0 ? " " : "") + ref(3 + i);
    }
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(nPages) + " >>");
    for (int i = 1; i <= nPages; i++) {
        objects.push_back(i == endlessPage ? endlessPageObj : goodPage);
    }
    objects.push_back(stream("", "BT /F1 24 Tf 72 700 Td (A page that ends) Tj ET\n"));
    objects.push_back(stream("", kind == Endless::Forms ? "/X Do\n" : "BT /F9 24 Tf 72 700 Td (a) Tj ET\n"));
    for (int i = 0; i < kEndlessFormDepth; i++) {
        bool leaf = i == kEndlessFormDepth - 1;
        std::string body;
        if (leaf) {
            body = "0 0 1 1 re f\n";
        } else {
            for (int k = 0; k < 10; k++) {
                body += "q 0.9 0 0 0.9 1 1 cm /X Do Q\n";
            }
        }
        std::string res = leaf ? "" : "/Resources << /XObject << /X " + ref(kFirstForm + i + 1) + " >> >> ";
        objects.push_back(stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] " + res, body));
    }
    objects.push_back("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                      "/CharProcs << /a " +
                      ref(kGlyph) +
                      " >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                      "/Widths [1000] /Resources << /XObject << /X " +
                      ref(kFirstForm) + " >> >> >>");
    objects.push_back(stream("", "1000 0 d0\n/X Do\n"));
    return AssemblePdf(objects);
}

class SpinCookie : public AbortCookie {
  public:
    HANDLE aborted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~SpinCookie() override {
        CloseHandle(aborted);
    }
    void Abort() override {
        SetEvent(aborted);
    }
};

// The render of kSpinPage spins until the test lets it go (its stand-in for
// a loop that never ends); with honoursAbort it also stops at its abort.
// With underDocumentLock, every render and text extraction runs under the
// engine's one document lock, as a library's document is used, so the
// spinning page keeps its document for good; a copy (Clone) opens the
// document anew, under a lock of its own.
class SpinningPageEngine : public FakeEngine {
  public:
    HANDLE letGo;
    bool honoursAbort;
    bool underDocumentLock = false;
    SpinningPageEngine(int nPages, HANDLE letGo, bool honoursAbort, bool underDocumentLock = false)
        : FakeEngine(nPages, SizeF(612, 792)),
          letGo(letGo),
          honoursAbort(honoursAbort),
          underDocumentLock(underDocumentLock) {
    }
    EngineBase* Clone() override {
        auto copy = new SpinningPageEngine(PageCount(), letGo, honoursAbort, underDocumentLock);
        copy->SetFilePath(FilePath());
        return copy;
    }
    RenderedBitmap* RenderPage(RenderPageArgs& args) override {
        if (!underDocumentLock) {
            return RenderPageUnlocked(args);
        }
        EnterCriticalSection(&documentLock);
        RenderedBitmap* bmp = RenderPageUnlocked(args);
        LeaveCriticalSection(&documentLock);
        return bmp;
    }
    PageText ExtractPageText(int pageNo) override {
        if (!underDocumentLock) {
            return FakeEngine::ExtractPageText(pageNo);
        }
        EnterCriticalSection(&documentLock);
        PageText text = FakeEngine::ExtractPageText(pageNo);
        LeaveCriticalSection(&documentLock);
        return text;
    }

  private:
    RenderedBitmap* RenderPageUnlocked(RenderPageArgs& args) {
        if (args.pageNo != kSpinPage) {
            return FakeEngine::RenderPage(args);
        }
        auto cookie = new SpinCookie();
        if (args.cookie_out) {
            *args.cookie_out = cookie;
        }
        gSpinning++;
        SpinUntilSet(letGo, honoursAbort ? cookie->aborted : nullptr, INFINITE);
        gSpinning--;
        if (!args.cookie_out) {
            delete cookie;
        }
        return nullptr;
    }
};

// Asks the frame with WM_NULL from a thread of its own, again and again, and
// counts the times it kept the user waiting too long (not counting a machine
// too busy to run anything). The test's thread meanwhile runs the frame's
// messages.
class Pinger {
  public:
    std::atomic<int> unanswered{0};
    std::atomic<int> answered{0};
    WindowAnswer slowest;
    explicit Pinger(HWND hwnd) : hwnd(hwnd), gauge(hwnd) {
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~Pinger() {
        stop = true;
        // the frame's thread may be the one waiting here: keep its messages going
        PumpUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; });
        CloseHandle(thread);
    }

  private:
    static DWORD WINAPI Run(void* p) {
        auto self = (Pinger*)p;
        while (!self->stop && IsWindow(self->hwnd)) {
            WindowAnswer a = self->gauge.Ask(self->hwnd);
            if (a.answered && a.blamedMs < kAnswerMs) {
                self->answered++;
            } else if (IsWindow(self->hwnd)) {
                self->unanswered++;
                self->slowest = Slower(self->slowest, a);
            }
            Sleep(kPingEveryMs);
        }
        return 0;
    }
    HWND hwnd;
    AnswerGauge gauge;
    std::atomic<bool> stop{false};
    HANDLE thread = nullptr;
};

class SpinningPageTest : public DocWindowTest {
  protected:
    HANDLE letGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool useTabs = true;

    void SetUp() override {
        EnsureDefaultPolicies();
        useTabs = gGlobalPrefs->UseTabs;
        gGlobalPrefs->UseTabs = true;
    }
    void TearDown() override {
        DocWindowTest::TearDown();
        gGlobalPrefs->UseTabs = useTabs;
        // the renders given up on end now; their threads must not touch
        // anything of the cache when they do
        SetEvent(letGo);
        EXPECT_TRUE(PumpUntil([] { return gSpinning == 0; }));
        CloseHandle(letGo);
    }

    // a frame with the spinning document, Page Down pressed onto kSpinPage
    MainWindow* OpenAndSpin(bool honoursAbort) {
        std::string path = WriteDoc(honoursAbort ? "tessary-spin-stops.pdf" : "tessary-spin-never.pdf", {"a"});
        LoadArgs args(path.c_str(), nullptr);
        args.engine = new SpinningPageEngine(kSpinDocPages, letGo, honoursAbort);
        MainWindow* win = LoadDocument(&args);
        if (!win || !win->AsFixed()) {
            ADD_FAILURE() << "not loaded";
            return nullptr;
        }
        // the thumbnails pane asks for the pages' pictures one by one: on a
        // busy machine it reached the spinning page before the canvas had
        // painted page 1. Only Page Down may take the canvas there, so the
        // pane is closed the way a user closes it, before it asks for any.
        if (win->thumbsVisible) {
            SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleThumbs, 0);
        }
        EXPECT_FALSE(win->thumbsVisible);
        EXPECT_TRUE(PumpUntil([&] { return GetPropW(win->hwndFrame, kPagePaintedProp) != nullptr; }));
        EXPECT_TRUE(ForegroundFrame(win));
        int before = gSpinning;
        EXPECT_EQ(0, before) << "the page rendered before Page Down came near it";
        // Page Down until the page (or the one before it, which renders its
        // neighbours ahead) is shown
        // (each press waits until the page turned and what it asked for is
        // drawn, or the page started spinning)
        DisplayModel* dm = win->AsFixed();
        for (int i = 0; i < 2 * kSpinDocPages && gSpinning == before; i++) {
            int page = dm->CurrentPageNo();
            Type({VK_NEXT});
            PumpWithShortcutsUntil(
                [&] { return gSpinning > before || (dm->CurrentPageNo() != page && RenderThreadIdle()); });
        }
        EXPECT_GT(gSpinning, before) << "the page did not start rendering";
        return win;
    }

    // another document opened in a tab of win is rendered and painted
    void OpenAnotherAndSeeItRendered(MainWindow* win, const char* name) {
        std::string other = WriteDoc(name, {"other"});
        ASSERT_EQ(win, Load(other, win));
        DisplayModel* dm = win->AsFixed();
        ASSERT_NE(nullptr, dm);
        EXPECT_TRUE(PumpWithShortcutsUntil([&] { return gRenderCache->Exists(dm, 1, dm->GetRotation()); }))
            << "the other document never rendered";
    }

    void CloseAndSeeItGone(MainWindow* win) {
        HWND frame = win->hwndFrame;
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_TRUE(PumpWithShortcutsUntil([&] { return !IsWindow(frame); }));
    }
};

} // namespace

TEST_F(SpinningPageTest, CtrlWClosesTheSpinningTabAndAnotherDocumentRenders) {
    for (bool honoursAbort : {true, false}) {
        SCOPED_TRACE(honoursAbort ? "the engine stops at its abort" : "the engine ignores its abort");
        WatchdogCase(honoursAbort ? "the engine stops at its abort" : "the engine ignores its abort");
        int abandonedBefore = gRenderCache ? gRenderCache->abandonedThreads : 0;
        MainWindow* win = OpenAndSpin(honoursAbort);
        ASSERT_NE(nullptr, win);
        Pinger pinger(win->hwndFrame);
        ASSERT_TRUE(PumpWithShortcutsUntil([&] { return pinger.answered >= 3; }));

        DisplayModel* spinning = win->AsFixed();
        Type({VK_CONTROL, 'W'});
        EXPECT_TRUE(PumpWithShortcutsUntil([&] { return win->AsFixed() != spinning; })) << "Ctrl+W did nothing";
        OpenAnotherAndSeeItRendered(win, "tessary-spin-other.pdf");

        EXPECT_EQ(honoursAbort ? abandonedBefore : abandonedBefore + 1, gRenderCache->abandonedThreads);
        EXPECT_EQ(0, pinger.unanswered) << "the frame stopped answering: " << pinger.slowest.Describe();
        CloseAndSeeItGone(win);
    }
}

// The spinning page's tab stays open behind a new one: its render is
// aborted, as nobody looks at it, and given up on when it does not stop.
TEST_F(SpinningPageTest, ADocumentOpenedBesideTheSpinningOneRendersAndTheFrameCloses) {
    for (bool honoursAbort : {true, false}) {
        SCOPED_TRACE(honoursAbort ? "the engine stops at its abort" : "the engine ignores its abort");
        WatchdogCase(honoursAbort ? "the engine stops at its abort" : "the engine ignores its abort");
        int spinningBefore = gSpinning;
        MainWindow* win = OpenAndSpin(honoursAbort);
        ASSERT_NE(nullptr, win);
        Pinger pinger(win->hwndFrame);
        OpenAnotherAndSeeItRendered(win, "tessary-spin-beside.pdf");
        EXPECT_EQ(2, win->TabCount());
        if (honoursAbort) {
            EXPECT_EQ(spinningBefore, gSpinning) << "the hidden page's render was not aborted";
        }
        EXPECT_EQ(0, pinger.unanswered) << "the frame stopped answering: " << pinger.slowest.Describe();
        CloseAndSeeItGone(win);
    }
}

// A page that keeps its document for good (its render spins inside the
// document's lock and ignores its abort): every other page of the document
// is still drawn on the canvas and in the thumbnails, which are shown from
// the start; after Ctrl+W, a document opened in the same window shows its
// pages, thumbnails and bookmarks.
TEST_F(SpinningPageTest, APageThatKeepsItsDocumentCostsOnlyItselfAndTheNextDocumentRenders) {
    constexpr int kPages = 7;
    std::string path = WriteDoc("tessary-spin-keeps-document.pdf", {"a"});
    LoadArgs args(path.c_str(), nullptr);
    auto engine = new SpinningPageEngine(kPages, letGo, false, true);
    args.engine = engine;
    MainWindow* win = LoadDocument(&args);
    ASSERT_TRUE(win && win->AsFixed());
    if (!win->thumbsVisible) {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleThumbs, 0);
    }
    ASSERT_TRUE(win->thumbsVisible);
    ASSERT_TRUE(ForegroundFrame(win));
    Pinger pinger(win->hwndFrame);
    DisplayModel* dm = win->AsFixed();
    int abandonedBefore = gRenderCache->abandonedThreads;
    for (int p = 1; p <= kPages; p++) {
        SCOPED_TRACE("page " + std::to_string(p));
        if (p > 1) {
            PostMessageW(win->hwndFrame, WM_COMMAND, CmdGoToNextPage, 0);
        }
        ASSERT_TRUE(PumpWithShortcutsUntil([&] { return dm->CurrentPageNo() == p; }));
        if (p != kSpinPage) {
            EXPECT_TRUE(PumpWithShortcutsUntil([&] { return gRenderCache->Exists(dm, p, dm->GetRotation()); }))
                << "the page was never drawn";
        }
    }
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return gRenderCache->abandonedThreads == abandonedBefore + 1; }))
        << "the spinning page was not given up";
    for (int p = kSpinPage + 1; p <= kPages; p++) {
        EXPECT_TRUE(PumpWithShortcutsUntil([&] { return IsThumbRendered(win, p); }))
            << "no thumbnail of page " << p;
    }

    Type({VK_CONTROL, 'W'});
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return win->AsFixed() != dm; })) << "Ctrl+W did nothing";
    std::string outlined = WriteRaw("tessary-spin-next-outline.pdf", MakeOutlinePdf());
    ASSERT_EQ(win, Load(outlined, win));
    DisplayModel* next = win->AsFixed();
    ASSERT_NE(nullptr, next);
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return gRenderCache->Exists(next, 1, next->GetRotation()); }))
        << "the next document's page was never drawn";
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return IsThumbRendered(win, 1) && IsThumbRendered(win, 2); }))
        << "the next document's thumbnails were never drawn";
    EXPECT_TRUE(PumpWithShortcutsUntil(
        [&] { return win->tocVisible && win->tocTreeView && TreeView_GetCount(win->tocTreeView->hwnd) > 0; }))
        << "the next document's bookmarks were never shown";
    EXPECT_EQ(0, pinger.unanswered) << "the frame stopped answering: " << pinger.slowest.Describe();
    CloseAndSeeItGone(win);
}

// the lines of a -log run's log that say a page's render ended with a bitmap
static int CountRendersOfPage(const std::string& log, int pageNo) {
    std::string line = "RenderThread: page " + std::to_string(pageNo) + " at zoom ";
    int n = 0;
    for (size_t pos = log.find(line); pos != std::string::npos; pos = log.find(line, pos + 1)) {
        size_t end = log.find('\n', pos);
        if (log.substr(pos, end - pos).find("aborted") == std::string::npos) {
            n++;
        }
    }
    return n;
}

// A real Tessary.exe on a page that takes for ever: the frame and its canvas
// answer while the page is worked on, the other page on screen is rendered
// and painted, and Exit ends the process, also when the library
// never stops the endless page (its thread is given up on).
TEST(SpinningPageProcess, TheFrameAnswersOnAnEndlessPageAndExitEndsTheProcess) {
    struct {
        const char* what;
        int endlessPage;
        Endless kind;
        // with -zoom 30 both pages are on screen and the endless one, the
        // current page, is asked for first
        const wchar_t* args;
    } cases[] = {
        {"both pages on screen, the endless one first", 1, Endless::Forms, L"-log -zoom 30"},
        {"Page Down onto the endless page", 2, Endless::Forms, L"-log"},
        {"Page Down onto a page that never looks at its abort", 2, Endless::Glyph, L"-log"},
        // page 1 goes first: once the other page starts, nothing else renders
        {"both pages on screen, the second never looks at its abort", 2, Endless::Glyph, L"-log -zoom 30"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        WatchdogCase(c.what);
        std::string doc = TempPdfPath("tessary-endless-page.pdf");
        ASSERT_TRUE(WritePdf(doc.c_str(), MakeEndlessPagePdf(c.endlessPage, c.kind)));
        ViewerProcess viewer(doc, {}, c.args);
        ASSERT_TRUE(viewer.started) << "TESSARY_EXE not set or not startable";
        // with the endless page first, only the other page can be painted:
        // the endless one has to make way for it
        HWND frame = viewer.WaitForPaintedFrame();
        ASSERT_NE(nullptr, frame) << viewer.ReadLog();
        HWND canvas = FindWindowExW(frame, nullptr, kCanvasClassName, nullptr);
        ASSERT_NE(nullptr, canvas);
        RECT rc = {};
        GetClientRect(canvas, &rc);
        if (c.endlessPage == 1) {
            EXPECT_GE(CountRendersOfPage(viewer.ReadLog(), 2), 1) << viewer.ReadLog();
        }

        PostMessageW(frame, WM_KEYDOWN, VK_NEXT, 0);
        // a few seconds of a user waiting and moving the pointer over the page
        int unanswered = 0;
        WindowAnswer slowest;
        AnswerGauge gauge(frame);
        DWORD start = GetTickCount();
        for (int i = 0; GetTickCount() - start < 3000; i++) {
            LPARAM pt = MAKELPARAM(rc.right / 2 + (i % 20) * 5, rc.bottom / 2 + (i % 7) * 5);
            for (const WindowAnswer& a : {gauge.Ask(canvas, WM_MOUSEMOVE, 0, pt), gauge.Ask(frame)}) {
                if (!a.answered || a.blamedMs >= kAnswerMs) {
                    unanswered++;
                    slowest = Slower(slowest, a);
                }
            }
            Sleep(kPingEveryMs);
        }
        EXPECT_EQ(0, unanswered) << "the frame stopped answering: " << slowest.Describe() << "; its log:\n"
                                 << viewer.ReadLog();
        if (c.endlessPage == 1) {
            EXPECT_GE(CountRendersOfPage(viewer.ReadLog(), 2), 1) << viewer.ReadLog();
        }

        PostMessageW(frame, WM_COMMAND, CmdExit, 0);
        DWORD exitCode = 1;
        EXPECT_TRUE(viewer.WaitForExit(&exitCode)) << "the process did not end; its log:\n" << viewer.ReadLog();
        EXPECT_EQ(0u, exitCode);
        DeleteFileA(doc.c_str());
    }
}

namespace {

// "RenderThread: page N at zoom" lines of a -log run's log from `from` on:
// renders for the canvas (thumbnail false) or for the thumbnails, ended with
// a bitmap or failed, not aborted
int CountEndedRenders(const std::string& log, size_t from, int pageNo, bool thumbnail) {
    std::string line = "RenderThread: page " + std::to_string(pageNo) + " at zoom ";
    int n = 0;
    for (size_t pos = log.find(line, from); pos != std::string::npos; pos = log.find(line, pos + 1)) {
        std::string text = log.substr(pos, log.find('\n', pos) - pos);
        bool isThumbnail = text.find("(thumbnail)") != std::string::npos;
        if (text.find("aborted") == std::string::npos && isThumbnail == thumbnail) {
            n++;
        }
    }
    return n;
}

} // namespace

// A real Tessary.exe on a document one page of which the library never ends
// drawing, in a call that never looks at its abort and keeps the document
// for good: every other page is drawn (or fails, as a damaged one does)
// once shown, and so are their thumbnails; after Ctrl+W, a PDF opened in the
// same window shows its pages, thumbnails and bookmarks.
TEST(SpinningPageProcess, APageThatNeverEndsCostsOnlyItselfAndTheNextDocumentRenders) {
    constexpr int kEndlessPage = 4;
    std::string pdf = TempPdfPath("tessary-endless-in-document.pdf");
    ASSERT_TRUE(WritePdf(pdf.c_str(), MakeEndlessPagePdf(kEndlessPage, Endless::Glyph, 7)));
    std::string next = TempPdfPath("tessary-endless-next-outline.pdf");
    ASSERT_TRUE(WritePdf(next.c_str(), MakeOutlinePdf()));
    struct {
        const char* what;
        std::string path;
        int pages;
    } cases[] = {
        {"a PDF page drawing a glyph for ever", pdf, 7},
        // page 4 never ends, pages 3 and 10 cannot be read
        {"a damaged XPS", FixturePath("spinning-page-4-of-10.xps"), 10},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        WatchdogCase(c.what);
        ViewerProcess viewer(c.path, {}, L"-log");
        ASSERT_TRUE(viewer.started) << "TESSARY_EXE not set or not startable";
        HWND frame = viewer.WaitForPaintedFrame();
        ASSERT_NE(nullptr, frame) << viewer.ReadLog();
        HWND pageBox = FindPageBox(frame);
        ASSERT_NE(nullptr, pageBox);
        for (int p = 2; p <= c.pages; p++) {
            SCOPED_TRACE("page " + std::to_string(p));
            PostMessageW(frame, WM_COMMAND, CmdGoToNextPage, 0);
            ASSERT_TRUE(PumpUntil([&] { return WindowTextOf(pageBox) == std::to_string(p); }))
                << WindowTextOf(pageBox);
            if (p != kEndlessPage) {
                EXPECT_TRUE(PumpUntil([&] { return CountEndedRenders(viewer.ReadLog(), 0, p, false) > 0; }))
                    << "the page was never drawn; the log:\n"
                    << viewer.ReadLog();
            }
        }
        // the thumbnails pane, shown from the start, follows to the last page
        for (int p : {c.pages - 1, c.pages}) {
            EXPECT_TRUE(
                PumpUntil([&] { return CountEndedRenders(viewer.ReadLog(), 0, p, true) > 0; }))
                << "no thumbnail of page " << p;
        }
        EXPECT_NE(std::string::npos, viewer.ReadLog().find("ignored its abort")) << "the endless page was not given up";

        SetForegroundWindow(frame);
        Type({VK_CONTROL, 'W'});
        std::string name = c.path.substr(c.path.find_last_of("\\/") + 1);
        ASSERT_TRUE(PumpUntil([&] { return WindowTextOf(frame).find(name) == std::string::npos; }))
            << "Ctrl+W did nothing: " << WindowTextOf(frame);
        size_t mark = viewer.ReadLog().size();
        std::wstring open = std::wstring(L"[Open(\"") + ToWStrTemp(next.c_str()) + L"\")]";
        COPYDATASTRUCT cds{kCopyDataCommandTag, (DWORD)((open.size() + 1) * sizeof(WCHAR)), (void*)open.c_str()};
        DWORD_PTR res = 0;
        SendMessageTimeoutW(frame, WM_COPYDATA, 0, (LPARAM)&cds, SMTO_ABORTIFHUNG, kUiWaitMs, &res);
        EXPECT_TRUE(PumpUntil([&] { return CountEndedRenders(viewer.ReadLog(), mark, 1, false) > 0; }))
            << "the next document's page was never drawn; the log:\n"
            << viewer.ReadLog().substr(mark);
        EXPECT_TRUE(PumpUntil(
            [&] {
                std::string log = viewer.ReadLog();
                return CountEndedRenders(log, mark, 1, true) > 0 && CountEndedRenders(log, mark, 2, true) > 0;
            }))
            << "the next document's thumbnails were never drawn";
        EXPECT_TRUE(PumpUntil(
            [&] {
                HWND tree = FindTocTree(frame);
                return tree && SendMessageW(tree, TVM_GETCOUNT, 0, 0) > 0;
            }))
            << "the next document's bookmarks were never shown";

        PostMessageW(frame, WM_COMMAND, CmdExit, 0);
        DWORD exitCode = 1;
        EXPECT_TRUE(viewer.WaitForExit(&exitCode)) << "the process did not end; its log:\n" << viewer.ReadLog();
    }
    DeleteFileA(pdf.c_str());
    DeleteFileA(next.c_str());
}

namespace {

// true while another thread (the render) has the document
bool DocumentBusy(EngineMupdf* engine) {
    if (!TryEnterCriticalSection(engine->docLock)) {
        return true;
    }
    LeaveCriticalSection(engine->docLock);
    return false;
}

// A real document whose page 2 never ends drawing (it stops at its abort),
// with a note on page 1, shown alone with no page drawn ahead.
class EndlessPageActionsTest : public DocWindowTest {
  protected:
    bool predictive = gPredictiveRender;
    char* displayMode = gGlobalPrefs->DefaultDisplayMode;
    GrantAllPermissions grant;

    void SetUp() override {
        EnsureDefaultPolicies();
        gPredictiveRender = false;
        // (the settings own their strings: a reload of them frees this one)
        gGlobalPrefs->DefaultDisplayMode = str::Dup(DisplayModeToString(DisplayMode::SinglePage));
    }
    void TearDown() override {
        DocWindowTest::TearDown();
        gPredictiveRender = predictive;
        str::Free(gGlobalPrefs->DefaultDisplayMode);
        gGlobalPrefs->DefaultDisplayMode = displayMode;
    }
    // in a tab of a frame whose thumbnails are hidden: the endless page's
    // thumbnail is never drawn
    MainWindow* OpenWithNote(const char* name) {
        MainWindow* win = LoadShown(WriteDoc("tessary-endless-first.pdf", {"first"}));
        if (!win) {
            return nullptr;
        }
        if (win->thumbsVisible) {
            SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleThumbs, 0);
        }
        std::string path = WriteRaw(name, MakeEndlessPagePdf(2, Endless::Forms));
        if (Load(path, win) != win || !win->AsFixed()) {
            ADD_FAILURE() << "not loaded: " << path;
            return nullptr;
        }
        DisplayModel* dm = win->AsFixed();
        EXPECT_TRUE(PumpUntil([&] { return gRenderCache->Exists(dm, 1, dm->GetRotation()); }));
        // (a render of page 1 may still be under way)
        auto* engine = AsEngineMupdf(win->AsFixed()->GetEngine());
        if (!PumpUntil([&] { return !DocumentBusy(engine); })) {
            ADD_FAILURE() << "the endless page is drawing";
            return nullptr;
        }
        AnnotCreateArgs args;
        args.type = 0; // a text note
        EXPECT_NE(nullptr, EngineMupdfCreateAnnotation(win->AsFixed()->GetEngine(), 1, PointF(100, 100), &args));
        return win;
    }
};

// Waits (up to kHoldLimitMs) for the "Saving ..." notice over canvas, asks
// the frame whether it answers, presses Esc and waits for the notice to go.
class SaveWatch {
  public:
    std::atomic<bool> noticeSeen{false};
    std::atomic<bool> answered{false};
    SaveWatch(HWND canvas, HWND frame) : canvas(canvas), frame(frame) {
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~SaveWatch() {
        PumpUntil([&] { return Done(); }, kHoldLimitMs * 2);
        CloseHandle(thread);
    }
    bool Done() {
        return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    }

  private:
    static DWORD WINAPI Run(void* p) {
        auto* self = (SaveWatch*)p;
        DWORD start = GetTickCount();
        while (!SavingNoticeShown(self->canvas) && GetTickCount() - start < kHoldLimitMs) {
            Sleep(10);
        }
        if (!SavingNoticeShown(self->canvas)) {
            return 0;
        }
        self->noticeSeen = true;
        WindowAnswer a = AnswerGauge(self->frame).Ask(self->frame);
        self->answered = a.answered && a.blamedMs < kAnswerWithinMs;
        if (!self->answered) {
            printf("SaveWatch: %s\n", a.Describe().c_str());
        }
        PostMessageW(self->canvas, WM_KEYDOWN, VK_ESCAPE, 0);
        while (SavingNoticeShown(self->canvas) && GetTickCount() - start < 2 * kHoldLimitMs) {
            Sleep(10);
        }
        return 0;
    }
    HWND canvas;
    HWND frame;
    HANDLE thread = nullptr;
};

// the properties window of win's frame, once open
PropertiesLayout* PropertiesOf(MainWindow* win) {
    for (PropertiesLayout* pl : gPropertiesWindows) {
        if (pl->hwndParent == win->hwndFrame) {
            return pl;
        }
    }
    return nullptr;
}

const char* PropertyValue(PropertiesLayout* pl, const char* label) {
    for (int i = 0; pl && i < pl->LineCount(); i++) {
        if (str::Eq(pl->Label(i), label)) {
            return pl->Value(i);
        }
    }
    return nullptr;
}

} // namespace

// The annotation editor lists the annotations of every page, and the
// properties' "Get Fonts Info" reads every page's fonts: neither needs a
// page's contents, so neither runs the endless page (on the UI thread, for
// ever).
TEST_F(EndlessPageActionsTest, WhatReadsEveryPageDoesNotRunTheEndlessOne) {
    struct Case {
        const char* what;
        std::function<void(MainWindow*)> act;
        std::function<bool(MainWindow*)> done;
    };
    const Case cases[] = {
        {"the annotation editor",
         [](MainWindow* win) {
             // off every page: the editor opens with none selected
             PostMessageW(win->hwndFrame, WM_COMMAND, CmdEditAnnotations, MAKELPARAM((WORD)-5, (WORD)-5));
         },
         [](MainWindow* win) {
             EditAnnotationsWindow* ew = win->CurrentTab()->editAnnotsWindow;
             return ew && ew->annotations.len == 1;
         }},
        {"the fonts of the properties",
         [](MainWindow* win) { PostMessageW(PropertiesOf(win)->hwnd, WM_COMMAND, CmdProperties, 0); },
         [](MainWindow* win) {
             const char* fonts = PropertyValue(PropertiesOf(win), "Fonts:");
             return fonts && str::Contains(fonts, "Helvetica");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchdogCase(c.what);
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        MainWindow* win = OpenWithNote("tessary-endless-every-page.pdf");
        ASSERT_NE(nullptr, win);
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdProperties, 0);
        ASSERT_TRUE(PumpUntil([&] { return PropertiesOf(win) != nullptr; }));
        // (a render of page 1 may still be under way)
        auto* engine = AsEngineMupdf(win->AsFixed()->GetEngine());
        ASSERT_TRUE(PumpUntil([&] { return !DocumentBusy(engine); })) << "the endless page is drawing";
        NullProbe probe(win->hwndFrame);
        c.act(win);
        EXPECT_TRUE(probe.Answered());
        EXPECT_TRUE(PumpUntil([&] { return c.done(win); }));
    }
}

// Saving while the endless page draws: "Saving ..." over the page, the frame
// answers, Esc gives up with the usual warning (the note stays unsaved), and
// the frame still closes.
TEST_F(EndlessPageActionsTest, ASaveWhileTheEndlessPageDrawsIsGivenUpWithEscAndTheFrameCloses) {
    MainWindow* win = OpenWithNote("tessary-endless-save.pdf");
    ASSERT_NE(nullptr, win);
    std::string path = win->CurrentTab()->filePath;
    auto* engine = AsEngineMupdf(win->AsFixed()->GetEngine());
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdGoToNextPage, 0);
    ASSERT_EQ(2, win->AsFixed()->CurrentPageNo());
    ASSERT_TRUE(PumpUntil([&] { return DocumentBusy(engine); })) << "the endless page is not drawing";

    HWND frame = win->hwndFrame;
    HWND canvas = win->hwndCanvas;
    // the save waits inside the command: the notice is watched, the frame
    // asked and Esc pressed from a thread of its own
    SaveWatch watch(canvas, frame);
    PostMessageW(frame, WM_COMMAND, CmdSaveAnnotations, 0);
    ASSERT_TRUE(PumpUntil([&] { return watch.Done(); }, kHoldLimitMs * 2));
    EXPECT_TRUE(watch.noticeSeen.load()) << "no \"Saving ...\" notice";
    EXPECT_TRUE(watch.answered.load());
    EXPECT_TRUE(PumpUntil([&] { return CanvasNoticeShown(canvas, L"Saving of ", L"'"); }))
        << "no warning that the save failed";
    EXPECT_FALSE(SavingNoticeShown(canvas));
    EXPECT_TRUE(HasUnsavedAnnotations(win->CurrentTab()));
    EXPECT_EQ(std::string::npos, FileText(path).find("/Annots"));

    // the close asks about the note; its Discard closes the frame
    DialogAnswerer discard(L"Unsaved annotations", [](HWND dlg) { SendMessageW(dlg, TDM_CLICK_BUTTON, 100, 0); });
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(frame); }, kCloseMs));
    EXPECT_TRUE(discard.Join());
}
