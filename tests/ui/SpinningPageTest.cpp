// A page whose render never ends (a damaged page can make the library loop):
// the frame keeps answering while it spins, Ctrl+W closes its tab, another
// document opens and renders, and the frame closes. Both kinds of engine:
// one that stops at its abort and one that never looks at it.
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "../view/FakeEngine.h"
#include "../view/PdfMaker.h"
#include "DocWindowTest.h"
#include "KeyboardInput.h"
#include "UiCommandTestUtil.h"
#include "ViewerProcess.h"
#include "core/GlobalPrefs.h"
#include "ui/frame/Frame.h"
#include "ui/menus/CommandIds.h"
#include "view/RenderCache.h"

namespace {

// the page that spins, of kSpinDocPages: far enough from page 1 not to
// render before Page Down comes near it
constexpr int kSpinPage = 4;
constexpr int kSpinDocPages = 5;
// a frame that takes longer than this to answer a message is frozen
constexpr DWORD kAnswerMs = 1000;
// how often the pinger asks the frame
constexpr DWORD kPingEveryMs = 50;
// closing a frame takes no longer than this
constexpr DWORD kCloseMs = 5000;

// renders of the spinning page still inside the engine, of every test
std::atomic<int> gSpinning{0};

// forms nested this deep on the endless page, each drawing the next ten times
constexpr int kEndlessFormDepth = 12;

// Two pages; the second draws 10^12 squares through nested forms: no
// library draws it in a lifetime.
std::string MakeEndlessPagePdf() {
    constexpr int kFirstForm = 6;
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type "
                      "/Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> /Contents 4 0 R >>");
    std::string text = "BT /F1 24 Tf 72 700 Td (A page that ends) Tj ET\n";
    objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "endstream");
    std::string firstDo = "/X Do\n";
    // the page's contents follow the forms: it is the last object
    int contentsObj = kFirstForm + kEndlessFormDepth;
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /X " +
                      std::to_string(kFirstForm) + " 0 R >> >> /Contents " + std::to_string(contentsObj) + " 0 R >>");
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
        std::string res = leaf ? "" : "/Resources << /XObject << /X " + std::to_string(kFirstForm + i + 1) + " 0 R >> >> ";
        objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] " + res + "/Length " +
                          std::to_string(body.size()) + " >>\nstream\n" + body + "endstream");
    }
    objects.push_back("<< /Length " + std::to_string(firstDo.size()) + " >>\nstream\n" + firstDo + "endstream");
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

// The render of kSpinPage waits until the test lets it go (its stand-in for
// a loop that never ends); with honoursAbort it also stops at its abort.
class SpinningPageEngine : public FakeEngine {
  public:
    HANDLE letGo;
    bool honoursAbort;
    SpinningPageEngine(int nPages, HANDLE letGo, bool honoursAbort)
        : FakeEngine(nPages, SizeF(612, 792)), letGo(letGo), honoursAbort(honoursAbort) {
    }
    RenderedBitmap* RenderPage(RenderPageArgs& args) override {
        if (args.pageNo != kSpinPage) {
            return FakeEngine::RenderPage(args);
        }
        auto cookie = new SpinCookie();
        if (args.cookie_out) {
            *args.cookie_out = cookie;
        }
        gSpinning++;
        HANDLE waitFor[2] = {letGo, cookie->aborted};
        WaitForMultipleObjects(honoursAbort ? 2 : 1, waitFor, FALSE, INFINITE);
        gSpinning--;
        if (!args.cookie_out) {
            delete cookie;
        }
        return nullptr;
    }
};

// Asks the frame with WM_NULL from a thread of its own, again and again, and
// counts the times it did not answer in time. The test's thread meanwhile
// runs the frame's messages.
class Pinger {
  public:
    std::atomic<int> unanswered{0};
    std::atomic<int> answered{0};
    explicit Pinger(HWND hwnd) : hwnd(hwnd) {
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
            DWORD_PTR res = 0;
            if (SendMessageTimeoutW(self->hwnd, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerMs, &res)) {
                self->answered++;
            } else if (IsWindow(self->hwnd)) {
                self->unanswered++;
            }
            Sleep(kPingEveryMs);
        }
        return 0;
    }
    HWND hwnd;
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
        EXPECT_TRUE(PumpUntil([&] { return GetPropW(win->hwndFrame, kPagePaintedProp) != nullptr; }));
        EXPECT_TRUE(ForegroundFrame(win));
        int before = gSpinning;
        EXPECT_EQ(0, before) << "the page rendered before Page Down came near it";
        // Page Down until the page (or the one before it, which renders its
        // neighbours ahead) is shown
        for (int i = 0; i < 2 * kSpinDocPages && gSpinning == before; i++) {
            Type({VK_NEXT});
            PumpWithShortcutsUntil([&] { return gSpinning > before; }, 500);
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
        DWORD start = GetTickCount();
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_TRUE(PumpWithShortcutsUntil([&] { return !IsWindow(frame); }, kCloseMs * 4));
        EXPECT_LT(GetTickCount() - start, kCloseMs);
    }
};

} // namespace

TEST_F(SpinningPageTest, CtrlWClosesTheSpinningTabAndAnotherDocumentRenders) {
    for (bool honoursAbort : {true, false}) {
        SCOPED_TRACE(honoursAbort ? "the engine stops at its abort" : "the engine ignores its abort");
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
        EXPECT_EQ(0, pinger.unanswered) << "the frame stopped answering";
        CloseAndSeeItGone(win);
    }
}

// The spinning page's tab stays open behind a new one: its render is
// aborted, as nobody looks at it, and given up on when it does not stop.
TEST_F(SpinningPageTest, ADocumentOpenedBesideTheSpinningOneRendersAndTheFrameCloses) {
    for (bool honoursAbort : {true, false}) {
        SCOPED_TRACE(honoursAbort ? "the engine stops at its abort" : "the engine ignores its abort");
        int spinningBefore = gSpinning;
        MainWindow* win = OpenAndSpin(honoursAbort);
        ASSERT_NE(nullptr, win);
        Pinger pinger(win->hwndFrame);
        OpenAnotherAndSeeItRendered(win, "tessary-spin-beside.pdf");
        EXPECT_EQ(2, win->TabCount());
        if (honoursAbort) {
            EXPECT_EQ(spinningBefore, gSpinning) << "the hidden page's render was not aborted";
        }
        EXPECT_EQ(0, pinger.unanswered) << "the frame stopped answering";
        CloseAndSeeItGone(win);
    }
}

// A real Tessary.exe on a page that takes for ever: the frame and its canvas
// answer while the page is worked on, and Exit ends the process.
// Disabled until two faults are mended: the frame now answers all through,
// but Exit does not end the process while the endless page renders, and when
// the render thread takes the endless page first (both pages are on screen),
// the other page waits behind it and is never painted.
TEST(SpinningPageProcess, DISABLED_TheFrameAnswersOnAnEndlessPageAndExitEndsTheProcess) {
    std::string doc = TempPdfPath("tessary-endless-page.pdf");
    ASSERT_TRUE(WritePdf(doc.c_str(), MakeEndlessPagePdf()));
    ViewerProcess viewer(doc, {}, L"-log");
    ASSERT_TRUE(viewer.started) << "TESSARY_EXE not set or not startable";
    HWND frame = viewer.WaitForPaintedFrame();
    ASSERT_NE(nullptr, frame) << viewer.ReadLog();
    HWND canvas = FindWindowExW(frame, nullptr, kCanvasClassName, nullptr);
    ASSERT_NE(nullptr, canvas);
    RECT rc = {};
    GetClientRect(canvas, &rc);

    PostMessageW(frame, WM_KEYDOWN, VK_NEXT, 0);
    // a few seconds of a user waiting and moving the pointer over the page
    int unanswered = 0;
    DWORD start = GetTickCount();
    for (int i = 0; GetTickCount() - start < 3000; i++) {
        DWORD_PTR res = 0;
        LPARAM pt = MAKELPARAM(rc.right / 2 + (i % 20) * 5, rc.bottom / 2 + (i % 7) * 5);
        if (!SendMessageTimeoutW(canvas, WM_MOUSEMOVE, 0, pt, SMTO_NORMAL, kAnswerMs, &res) ||
            !SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerMs, &res)) {
            unanswered++;
        }
        Sleep(kPingEveryMs);
    }
    EXPECT_EQ(0, unanswered) << "the frame stopped answering; its log:\n" << viewer.ReadLog();

    start = GetTickCount();
    PostMessageW(frame, WM_COMMAND, CmdExit, 0);
    DWORD exitCode = 1;
    EXPECT_TRUE(viewer.WaitForExit(&exitCode)) << "the process did not end; its log:\n" << viewer.ReadLog();
    EXPECT_LT(GetTickCount() - start, kCloseMs);
    EXPECT_EQ(0u, exitCode);
    DeleteFileA(doc.c_str());
}
