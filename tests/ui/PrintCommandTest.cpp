// Printing from the command line and from a frame window: the failures Wine
// really has (no printers), and the print command with its print thread over
// a canned dialog, a hand-made printer and a recording device.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "../view/FakeEngine.h"
#include "../view/PdfMaker.h"
#include "../TestFixtures.h"
#include "CanvasInputTestUtil.h"
#include "HeldDocument.h"
#include "PrintTestUtil.h"
#include "UiTestUtil.h"
#include "base/Log.h"
#include "base/StrUtil.h"
#include "base/SysInfo.h"
#include "engines/EngineCreate.h"
#include "ui/commands/Commands.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/frame/Frame.h"
#include "ui/print/PrintCommand.h"
#include "ui/print/PrintFile.h"
#include "ui/canvas/Selection.h"
#include "view/DisplayModel.h"
#include "view/PageTextCache.h"
#include "base/Dpi.h"
#include "base/WinUtil.h"

namespace {

bool LogContains(const char* s) {
    EnterCriticalSection(&gLogCS);
    bool found = gLogBuf && str::Contains(gLogBuf->Get(), s);
    LeaveCriticalSection(&gLogCS);
    return found;
}

// Empties the buffer under the lock LogContains takes, so a later search sees only what was logged
// after this point. Without it a message left by an earlier call could satisfy a check, or spoil
// one that expects a message to be absent. Before the log exists there is nothing to empty.
void ClearLog() {
    EnterCriticalSection(&gLogCS);
    if (gLogBuf) {
        gLogBuf->Reset();
    }
    LeaveCriticalSection(&gLogCS);
}

// Writes one line of text per page, numbered from 1: nPages 2 gives "Page 1" and "Page 2". A
// failed write is reported as a test failure but the path is still returned, and the caller has to
// delete the file.
std::string MakeTempPdf(const char* name, int nPages) {
    std::vector<PdfPageLines> pages;
    for (int i = 1; i <= nPages; i++) {
        pages.push_back({"Page " + std::to_string(i)});
    }
    std::string path = TempPdfPath(name);
    EXPECT_TRUE(WriteTextPdf(path.c_str(), pages));
    return path;
}

// With displayErrors off nothing may block the caller: a message box here
// would hang the test.
TEST(PrintFileTest, FailuresAreLoggedWithoutMessages) {
    GrantAllPermissions grant;
    ClearLog();
    EXPECT_FALSE(PrintFile("C:\\no\\such\\file.pdf", "Any Printer", false, nullptr));
    EXPECT_TRUE(LogContains("Couldn't open file 'C:\\no\\such\\file.pdf' for printing"));

    std::string pdf = MakeTempPdf("tessary-print-file.pdf", 2);
    ClearLog();
    EXPECT_FALSE(PrintFile(pdf.c_str(), "No Such Printer", false, "1-2,fit"));
    EXPECT_TRUE(LogContains("Printer with given name doesn't exist"));

    // without the printer permission no printer is even looked for
    gPolicyRestrictions = Perm::All & ~Perm::PrinterAccess;
    // The check below is for a message that must be absent, so leftovers of the calls above have
    // to go first.
    ClearLog();
    EXPECT_FALSE(PrintFile(pdf.c_str(), "No Such Printer", false, nullptr));
    EXPECT_FALSE(LogContains("PrintFile2:"));
    // Given back before the next case, which is about a missing default printer and not about a
    // missing permission.
    gPolicyRestrictions = Perm::All;

    // A null printer name falls back to the default printer, so this failure shows only where
    // there is none; with one installed the call could start a real print.
    if (GetDefaultPrinterNameTemp()) {
        GTEST_SKIP() << "this Wine prefix has a default printer";
    }
    ClearLog();
    EXPECT_FALSE(PrintFile(pdf.c_str(), nullptr, false, nullptr));
    EXPECT_TRUE(LogContains("PrintFile: GetDefaultPrinterName() failed"));
    DeleteFileA(pdf.c_str());
}

TEST(PrintFileTest, NoEngineOrNoPagesIsAnError) {
    ClearLog();
    EXPECT_FALSE(PrintFile2(nullptr, "Any Printer", false, nullptr));
    EXPECT_TRUE(LogContains("PrintFile2: engine is null"));
    auto* empty = new FakeEngine(0, SizeF(612, 792));
    ClearLog();
    EXPECT_FALSE(PrintFile2(empty, "Any Printer", false, nullptr));
    EXPECT_TRUE(LogContains("the document has no pages"));
    // The test still owns its reference after PrintFile2 has refused the engine, so it has to
    // release it itself.
    empty->Release();
}

// --- the print command

struct Recorder {
    // Step names in the order the device reported them. The print thread appends while the test
    // polls, so go through Add and Has while a job runs; reading the vector directly is for when
    // the job has ended.
    std::vector<std::string> calls;
    // Counts destroyed devices instead of keeping a flag, so that 1 means released exactly once
    // and a second release would show as 2. The tests read it after the job is over.
    int deleted = 0;
    CRITICAL_SECTION lock;
    Recorder() {
        InitializeCriticalSection(&lock);
    }
    ~Recorder() {
        DeleteCriticalSection(&lock);
    }
    void Add(const char* s) {
        EnterCriticalSection(&lock);
        calls.push_back(s);
        LeaveCriticalSection(&lock);
    }
    // Takes the lock because it is polled from PumpUntil while the print thread may be inside Add,
    // where push_back can move the vector's storage.
    bool Has(const char* s) {
        EnterCriticalSection(&lock);
        bool res = std::find(calls.begin(), calls.end(), s) != calls.end();
        LeaveCriticalSection(&lock);
        return res;
    }
};
// The device factory's signature has no room for a context, so devices find their recorder here.
// It must stay set until the last device is destroyed, since even the destructor writes through
// it.
Recorder* gRec = nullptr;

// A printer whose steps succeed at once, so an "abort" in the record doesn't come from a device
// step that failed. It notes just the steps the tests ask about; StartDoc, Blit and EndPage leave
// no trace.
class ThreadDevice : public PrintDevice {
  public:
    ~ThreadDevice() override {
        gRec->deleted++;
    }
    bool Create() override {
        gRec->Add("create");
        return true;
    }
    int StartDoc(const char*, const char*) override {
        return 1;
    }
    // Paper of 850 x 1100 at 100 dpi is 8.5 x 11 inches, the same as the fake engine's 612 x 792
    // page at 72 units per inch. The printable area covers the whole sheet, so margins play no
    // part here.
    PrintMetrics GetMetrics() override {
        PrintMetrics m;
        m.paper = Size(850, 1100);
        m.printable = Rect(0, 0, 850, 1100);
        m.dpiX = m.dpiY = 100;
        return m;
    }
    int StartPage() override {
        gRec->Add("page");
        return 1;
    }
    bool Blit(RenderedBitmap*, Rect) override {
        return true;
    }
    int EndPage() override {
        return 1;
    }
    int EndDoc() override {
        gRec->Add("enddoc");
        return 1;
    }
    void AbortDoc() override {
        gRec->Add("abort");
    }
};

// The new device belongs to whoever called the factory; rec.deleted is how the tests notice
// whether it was released.
PrintDevice* MakeThreadDevice(PrinterInfo*) {
    return new ThreadDevice();
}

// Answers at once, without a window, as a user who confirms a page range covering the whole
// document: a pageCount of 3 gives the range 1 to 3. The device name is a heap copy made with
// str::Dup, not a pointer to the literal.
bool CannedDialog(const PrintDialogArgs& args, PrintDialogResult& res) {
    res.print = true;
    res.deviceName = str::Dup("Test Printer");
    res.flags = PD_PAGENUMS;
    res.ranges.Append(PRINTPAGERANGE{1, (DWORD)args.pageCount});
    res.adv = args.adv;
    return true;
}

// Ignores the name asked for, so no installed printer is needed.
PrinterInfo* TestPrinterSource(const char*) {
    return MakeTestPrinter();
}

// renders of its clones wait until the test opens the gate or the job
// aborts them
class GatedCloneEngine : public FakeEngine {
  public:
    // The clone made last, without a reference of its own: use it only while the job keeps the
    // clone alive. It is atomic because Clone need not run on the thread that polls it.
    static std::atomic<FakeEngine*> lastClone;
    using FakeEngine::FakeEngine;
    // The clone is a plain FakeEngine with the same page count and the first page's size. Only the
    // clone is gated, so the window can still render the document it shows. The gate is set before
    // the pointer is published in lastClone, so a thread that finds the clone there finds it
    // already gated.
    EngineBase* Clone() override {
        auto* c = new FakeEngine(pageCount, boxes[0].Size());
        c->gateRenders = true;
        lastClone = c;
        return c;
    }
};
std::atomic<FakeEngine*> GatedCloneEngine::lastClone{nullptr};

// Keeps the close callback instead of showing a button, so a test cancels the job by calling
// onClose. The object returns itself as the handle, which Update and Remove ignore.
class RecordingNotifier : public PrintNotifier {
  public:
    FnCallback<void()> onClose;
    std::vector<std::string> texts;
    int removed = 0;
    void* Show(MainWindow*, const FnCallback<void()>& cb) override {
        onClose = cb;
        return this;
    }
    void Update(void*, const char* text, int) override {
        texts.push_back(text);
    }
    void Remove(MainWindow*, void*) override {
        removed++;
    }
};

class PrintCommandTest : public testing::Test {
  protected:
    GrantAllPermissions grant;
    Recorder rec;
    RecordingNotifier notifier;
    // the program's own notifier, put back after each test
    PrintNotifier* programNotifier = nullptr;
    // Path of the current test's temporary document. TearDown deletes it when it is set, so a test
    // that changes it midway has to delete the previous file itself.
    std::string pdf;

    // Only the notifier is saved, because the other three hooks have named defaults that TearDown
    // can assign directly.
    void SetUp() override {
        programNotifier = gPrintNotifier;
        gRec = &rec;
        gPrintDeviceFactory = MakeThreadDevice;
        gPrintDialog = CannedDialog;
        gPrinterInfoSource = TestPrinterSource;
        gPrintNotifier = &notifier;
    }
    void TearDown() override {
        // Windows go first: closing one stops its running job, and that job still needs the
        // recorder and the hooks put back below. The loop ends because destroying a frame takes
        // its window out of gWindows.
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        MSG msg;
        // A WM_QUIT left behind by closing the windows would end the message loop of the next
        // test, so it is taken out of the queue here.
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        gPrintDeviceFactory = NewGdiPrintDevice;
        gPrintDialog = ShowSystemPrintDialog;
        gPrinterInfoSource = GetPrinterInfo;
        gPrintNotifier = programNotifier;
        gRec = nullptr;
        // Deleted last, after the windows that had the document open are gone.
        if (!pdf.empty()) {
            DeleteFileA(pdf.c_str());
        }
    }
    // Writes a real file and hands the loader an engine with the same page count, so the window
    // has a valid path while its pages come from the fake. What is printed then depends on Clone,
    // which supplies the gated engine.
    MainWindow* LoadGated(int nPages) {
        pdf = MakeTempPdf("tessary-print-cmd.pdf", nPages);
        LoadArgs args(pdf.c_str(), nullptr);
        args.engine = new GatedCloneEngine(nPages, SizeF(612, 792));
        return LoadDocument(&args);
    }
    // Polls with a zero timeout so the message pump keeps running between looks. Once it returns
    // true, a render of the clone has begun and is held at its gate. Set lastClone to null before
    // starting the print, or a clone from earlier could be taken for the job's.
    static bool WaitRenderStarted() {
        return PumpUntil([] {
            FakeEngine* c = GatedCloneEngine::lastClone;
            return c && WaitForSingleObject(c->renderStarted, 0) == WAIT_OBJECT_0;
        });
    }
};

TEST_F(PrintCommandTest, PrintsOnAThreadAndTearsTheJobDown) {
    MainWindow* win = LoadGated(3);
    ASSERT_NE(nullptr, win);
    // Loading may already have made a clone; after this reset the pointer can only name one made
    // from here on.
    GatedCloneEngine::lastClone = nullptr;
    PrintCurrentFile(win, false);
    ASSERT_TRUE(IsPrinting(win));
    EXPECT_NE(nullptr, win->printThread);
    ASSERT_TRUE(WaitRenderStarted());
    // The gate is opened once for the whole job, and pages 2 and 3 have to pass through it as
    // well, as the last progress text below shows.
    SetEvent(GatedCloneEngine::lastClone.load()->renderGate);
    // Messages are pumped while waiting, because the window has to take part in tearing the job
    // down; a plain wait on the thread would keep it from doing so.
    ASSERT_TRUE(PumpUntil([&] { return !IsPrinting(win); }));
    EXPECT_EQ(nullptr, win->printThread);
    EXPECT_TRUE(rec.Has("enddoc"));
    EXPECT_EQ(rec.deleted, 1);
    EXPECT_EQ(notifier.removed, 1);
    ASSERT_FALSE(notifier.texts.empty());
    EXPECT_EQ(notifier.texts.back(), "Printing page 3 of 3...");
}

TEST_F(PrintCommandTest, ClosingTheNotificationAbortsTheRenderAndTheJob) {
    MainWindow* win = LoadGated(3);
    ASSERT_NE(nullptr, win);
    GatedCloneEngine::lastClone = nullptr;
    PrintCurrentFile(win, false);
    ASSERT_TRUE(WaitRenderStarted());
    FakeEngine* clone = GatedCloneEngine::lastClone;
    // The gate is still shut, so the job can end only if cancelling also aborts the render that is
    // waiting there.
    notifier.onClose.Call();
    ASSERT_TRUE(PumpUntil([&] { return !IsPrinting(win); }));
    EXPECT_TRUE(rec.Has("abort"));
    EXPECT_FALSE(rec.Has("enddoc"));
    (void)clone;
    // a close queued before the teardown finds no job
    notifier.onClose.Call();
    // Still 1 after the second close, so the late call did not release the device again.
    EXPECT_EQ(rec.deleted, 1);
}

TEST_F(PrintCommandTest, SecondPrintAsksAndNoKeepsTheRunningJob) {
    MainWindow* win = LoadGated(2);
    ASSERT_NE(nullptr, win);
    GatedCloneEngine::lastClone = nullptr;
    PrintCurrentFile(win, false);
    ASSERT_TRUE(WaitRenderStarted());
    // Kept to compare after the second request: the same handle means the first job was neither
    // replaced nor stopped.
    HANDLE running = win->printThread;
    // Has to exist before the second print is asked for, since the question blocks the caller
    // until something answers it.
    DialogAnswerer no(L"Printing in progress.", [](HWND dlg) { PostMessageW(dlg, WM_COMMAND, IDNO, 0); });
    PrintCurrentFile(win, false);
    EXPECT_TRUE(no.Join());
    EXPECT_TRUE(no.answered);
    EXPECT_EQ(running, win->printThread);
    EXPECT_TRUE(IsPrinting(win));

    // closing the window stops the job first
    DestroyWindow(win->hwndFrame);
    // The window object may be gone by now, so win is only asked about by its pointer and not read
    // again.
    EXPECT_FALSE(IsMainWindowValid(win));
    EXPECT_TRUE(rec.Has("abort"));
    EXPECT_EQ(rec.deleted, 1);
}

// Closing the window while its job prints asks first: No keeps window and
// job, Yes stops the job and then closes.
TEST_F(PrintCommandTest, ClosingTheWindowWhilePrintingAsksFirst) {
    MainWindow* win = LoadGated(2);
    ASSERT_NE(nullptr, win);
    GatedCloneEngine::lastClone = nullptr;
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdPrint, 0);
    ASSERT_TRUE(WaitRenderStarted());
    ASSERT_TRUE(IsPrinting(win));

    DialogAnswerer no(L"Printing in progress.", [](HWND dlg) { PostMessageW(dlg, WM_COMMAND, IDNO, 0); });
    // Posted rather than sent, so that the pump below dispatches it and the test can watch for the
    // answer.
    PostMessageW(win->hwndFrame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return no.answered; }));
    EXPECT_TRUE(no.Join());
    ASSERT_TRUE(IsMainWindowValid(win));
    // A refused close has to leave this flag off, as the window stays in use and is closed again
    // below.
    EXPECT_FALSE(win->isBeingClosed);
    EXPECT_TRUE(IsPrinting(win));

    DialogAnswerer yes(L"Printing in progress.", [](HWND dlg) { PostMessageW(dlg, WM_COMMAND, IDYES, 0); });
    PostMessageW(win->hwndFrame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsMainWindowValid(win); }));
    EXPECT_TRUE(yes.Join());
    EXPECT_TRUE(rec.Has("abort"));
    EXPECT_FALSE(rec.Has("enddoc"));
    EXPECT_EQ(rec.deleted, 1);
}

// The print prints from a copy of the document, opened from its file: a
// render that holds the document shown (a page that never ends does so for
// ever) keeps neither the window waiting when Print is chosen nor the
// print from coming out. An encrypted document's copy opens with the key
// read when the document was opened, not from the document held.
TEST_F(PrintCommandTest, PrintingADocumentARenderHoldsWaitsForNeither) {
    struct Case {
        const char* what;
        bool encrypted;
    };
    for (const Case& c : {Case{"a plain document", false}, Case{"an encrypted document", true}}) {
        SCOPED_TRACE(c.what);
        // The previous round's window has to go before the next load, because the new window is
        // looked up as gWindows[0].
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        if (!pdf.empty()) {
            DeleteFileA(pdf.c_str());
        }
        // An "enddoc" left over from the plain document would make the encrypted one look printed
        // at once.
        EnterCriticalSection(&rec.lock);
        rec.calls.clear();
        LeaveCriticalSection(&rec.lock);
        if (c.encrypted) {
            pdf = TempPdfPath("tessary-print-held-locked.pdf");
            ASSERT_TRUE(CopyFileA(FixturePath("encrypted-aes.pdf").c_str(), pdf.c_str(), FALSE));
        } else {
            pdf = MakeTempPdf("tessary-print-held.pdf", 2);
        }
        // Set up before the load starts, since the password is asked for while the document opens.
        // It stays null for the plain document, where no such dialog is expected.
        std::unique_ptr<DialogAnswerer> password;
        if (c.encrypted) {
            password = std::make_unique<DialogAnswerer>(L"Enter password", [](HWND dlg) {
                SetDlgItemTextW(dlg, kIdPasswordEdit, L"user");
                PostMessageW(dlg, WM_COMMAND, IDOK, 0);
            });
        }
        auto* args = new LoadArgs(pdf.c_str(), nullptr);
        LoadDocumentAsync(args);
        delete args;
        ASSERT_TRUE(PumpUntil([&] { return gWindows.len > 0 && gWindows[0]->IsDocLoaded(); }));
        MainWindow* win = gWindows[0];
        if (password) {
            ASSERT_TRUE(password->Join());
        }
        EngineMupdf* engine = AsEngineMupdf(win->AsFixed()->GetEngine());
        ASSERT_NE(nullptr, engine);
        // Makes sure the two cases really differ: only the encrypted file may have a crypt object.
        ASSERT_EQ(c.encrypted, engine->pdfdoc->crypt != nullptr);
        // Keeps the engine alive for the whole hold, whatever the window does with its own
        // reference. The matching Release comes after the inner scope, when the hold is over.
        engine->AddRef();
        std::atomic<bool> printed{false};
        {
            // The hold lasts until printed turns true, so the print has to get through while the
            // shown document is still held.
            HeldDocument held(engine, [&] { return printed.load(); });
            DWORD start = GetTickCount();
            NullProbe probe(win->hwndFrame);
            SendMessageW(win->hwndFrame, WM_COMMAND, CmdPrint, 0);
            EXPECT_TRUE(probe.Answered());
            // Both the end of the document and the end of the job are awaited: "enddoc" is
            // recorded before the window has cleared its job.
            printed = PumpUntil([&] { return rec.Has("enddoc") && !IsPrinting(win); }, kDidNotWaitForTheHoldMs);
            EXPECT_TRUE(printed.load()) << "the print waited for the document shown";
            EXPECT_LT(GetTickCount() - start, kDidNotWaitForTheHoldMs);
            // Set even if the print timed out, so that the hold lets go and the test can fail
            // instead of hanging.
            printed = true;
        }
        engine->Release();
    }
}

} // namespace

namespace {

// the child window of the canvas whose text starts with prefix
HWND CanvasChildWithText(MainWindow* win, const char* prefix) {
    // Looks at direct children only and skips hidden ones. Null means not there yet, which lets
    // callers use it as a PumpUntil condition.
    for (HWND child = GetWindow(win->hwndCanvas, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char* text = HwndGetTextTemp(child);
        if (text && str::StartsWith(text, prefix) && IsWindowVisible(child)) {
            return child;
        }
    }
    return nullptr;
}

// Copy of the arguments of the latest dialog, kept so a test can look at them after the print is
// over. Each new dialog overwrites it.
PrintDialogArgs gSeenDialogArgs;

// what the dialog was offered; the user picks "Selection" when offered
bool SelectionDialog(const PrintDialogArgs& args, PrintDialogResult& res) {
    gSeenDialogArgs = args;
    // Starts from the whole-document answer and changes it only when a selection is on offer. The
    // page range is then dropped, so that the selection alone decides what prints.
    CannedDialog(args, res);
    if (args.hasSelection) {
        res.flags = PD_SELECTION;
        res.ranges.Reset();
    }
    return true;
}

} // namespace

// The program's own progress notification: the job's pages counted over the
// canvas, and its close button (clicked as a user clicks it) cancels the job.
TEST_F(PrintCommandTest, TheJobShowsItsProgressAndItsCloseButtonCancelsIt) {
    // SetUp installed the recording notifier; this test needs the real notification window.
    gPrintNotifier = programNotifier;
    ASSERT_NE(nullptr, gPrintNotifier);
    MainWindow* win = LoadGated(3);
    ASSERT_NE(nullptr, win);
    GatedCloneEngine::lastClone = nullptr;
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdPrint, 0);
    ASSERT_TRUE(WaitRenderStarted());
    HWND notice = nullptr;
    // The gate stays shut, so the text can't move on from page 1 while the test looks for it and
    // clicks.
    ASSERT_TRUE(PumpUntil([&] { return (notice = CanvasChildWithText(win, "Printing page 1 of 3...")) != nullptr; }));
    RECT rc{};
    GetClientRect(notice, &rc);
    // the close button sits at the notification's right end
    LPARAM at = MAKELPARAM(rc.right - DpiScale(notice, 20), rc.bottom / 2);
    PostMessageW(notice, WM_MOUSEMOVE, 0, at);
    PostMessageW(notice, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(notice, WM_LBUTTONUP, 0, at);
    ASSERT_TRUE(PumpUntil([&] { return !IsPrinting(win); }));
    EXPECT_TRUE(rec.Has("abort"));
    EXPECT_FALSE(rec.Has("enddoc"));
    EXPECT_FALSE(IsWindow(notice));
}

// The dialog is offered "Selection" when the tab shows a text selection, and
// choosing it prints the selected pages only.
TEST_F(PrintCommandTest, TheTabsSelectionIsOfferedAndPrinted) {
    gPrintDialog = SelectionDialog;
    pdf = TempPdfPath("tessary-print-selection.pdf");
    // text on the middle page only: a selection of all of it is that page
    ASSERT_TRUE(WritePdf(pdf.c_str(), MakePdf({"", "BT /F1 12 Tf 72 700 Td (selected words) Tj ET\n", ""})));
    MainWindow* win = LoadPath(pdf);
    ASSERT_NE(nullptr, win);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdPrint, 0);
    ASSERT_TRUE(PumpUntil([&] { return !IsPrinting(win); }));
    EXPECT_FALSE(gSeenDialogArgs.hasSelection) << "no selection yet";
    // With no selection the canned range 1 to 3 applies, and the two pages without text are
    // printed too.
    EXPECT_EQ(3, (int)std::count(rec.calls.begin(), rec.calls.end(), std::string("page")));

    // the words dragged over with the mouse
    DisplayModel* dm = win->AsFixed();
    dm->SetZoomVirtual(25.f, nullptr);
    win->ctrl->GoToPage(2, false);
    PageBoxes glyphs;
    int len = 0;
    dm->textCache->GetTextForPage(2, &len, &glyphs);
    // Glyph 8 is the end of the drag. In "selected words" indexes 0 to 7 are the first word and 8
    // is the space after it, so at least nine glyphs are needed.
    ASSERT_GT(len, 8);
    // Turns a glyph's box on page 2 into the screen point at its middle, so the drag follows the
    // current zoom and scroll position instead of fixed coordinates.
    auto glyphCenter = [&](int i) {
        Rect r = glyphs.At(i);
        return dm->CvtToScreen(2, PointF(r.x + r.dx / 2.0, r.y + r.dy / 2.0));
    };
    Point from = glyphCenter(0);
    Point to = glyphCenter(8);
    Point mid((from.x + to.x) / 2, (from.y + to.y) / 2);
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, CanvasLp(from));
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON, CanvasLp(mid));
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON, CanvasLp(to));
    SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, CanvasLp(to));
    ASSERT_TRUE(PumpUntil([&] {
        WindowTab* tab = win->CurrentTab();
        return win->showSelection && tab->selectionOnPage && tab->selectionOnPage->Size() > 0;
    }));
    // Drops the three pages of the first print so the count below is about the second alone. No
    // job is running, so the lock isn't needed.
    rec.calls.clear();
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdPrint, 0);
    ASSERT_TRUE(PumpUntil([&] { return !IsPrinting(win); }));
    EXPECT_TRUE(gSeenDialogArgs.hasSelection);
    EXPECT_EQ(1, (int)std::count(rec.calls.begin(), rec.calls.end(), std::string("page")));
}
