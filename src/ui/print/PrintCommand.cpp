/*
 * Runs the print command from the dialog to the end of the job. PrintCurrentFile asks for the
 * settings, builds a PrintData and either prints at once or hands it to a print thread. The thread
 * talks back only by posting tasks to the UI thread, which first look up their job in gPrintJobs,
 * because the job may have been torn down meanwhile. Cancelling sets a flag and aborts the running
 * render; the window's side of the job is then torn down, and the thread data is freed last. The
 * dialog, printer lookup, notifier and selection are replaceable function pointers or objects.
 */
#include "ui/print/PrintCommand.h"

#include <commdlg.h>

#include "base/ControlUtil.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/Threading.h"
#include "base/UITask.h"
#include "base/LazyDlls.h"
#include "engines/EngineBase.h"
#include "view/ChmModel.h"
#include "view/DisplayModel.h"
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "ui/frame/MainWindow.h"
#include "ui/print/PrintFile.h"

PrintDialogFn gPrintDialog = ShowSystemPrintDialog;
PrinterInfo* (*gPrinterInfoSource)(const char* name) = GetPrinterInfo;
bool (*gTabSelection)(WindowTab* tab, SmallArray<PrintRectOnPage>& out) = nullptr;
PrintNotifier* gPrintNotifier = nullptr;
HPROPSHEETPAGE (*gCreatePrintAdvancedPage)(PrintAdvancedData* data) = nullptr;

PrintDialogResult::~PrintDialogResult() {
    // Both buffers belong to the result, so anything that has to outlive the dialog call must be
    // copied first.
    str::Free(deviceName);
    free(devMode);
}

// One background job. Everything the print thread and the UI thread share
// lives here, not in the window (which may go while the job runs); the UI
// thread frees it once, in "PrintDeleteThread", after the notification.
struct PrintThreadData {
    MainWindow* win = nullptr; // compared, dereferenced only while valid
    PrintData* data = nullptr; // owned
    AbortCookieHolder cookie;
    std::atomic<bool> isCanceled{false};
    void* notification = nullptr;
    HANDLE thread = nullptr; // owned; set by the UI thread right after start
};

// the jobs not yet torn down; UI thread only
static SmallArray<PrintThreadData*> gPrintJobs;

// Compares addresses without reading through td, so it can be asked about a job that is already
// freed.
static bool IsLiveJob(PrintThreadData* td) {
    for (PrintThreadData* j : gPrintJobs) {
        if (j == td) {
            return true;
        }
    }
    return false;
}

// Finds at most one job per window, because StartPrintThread ends the previous job before it lists
// a new one. A cancelled job is still found until it is torn down.
static PrintThreadData* FindJob(MainWindow* win) {
    for (PrintThreadData* j : gPrintJobs) {
        if (j->win == win) {
            return j;
        }
    }
    return nullptr;
}

bool IsPrinting(MainWindow* win) {
    return FindJob(win) != nullptr;
}

// remembered between print commands, not saved
static DEVMODEW* gRememberedDevMode = nullptr;
static PrintScaleAdv gRememberedScale = PrintScaleAdv::Shrink;
static bool gPrintInitialized = false;

static void FreeRememberedDevMode() {
    free(gRememberedDevMode);
    gRememberedDevMode = nullptr;
}

// A device mode is a public part of dmSize bytes followed by dmDriverExtra bytes private to the
// driver, and both must be copied: 220 and 1000 give 1220 bytes. The caller frees the result; null
// comes back for null input or when memory runs out.
static DEVMODEW* CopyDevMode(const DEVMODEW* dm) {
    if (!dm) {
        return nullptr;
    }
    size_t size = (size_t)dm->dmSize + dm->dmDriverExtra;
    auto* copy = (DEVMODEW*)malloc(size);
    if (copy) {
        memcpy(copy, dm, size);
    }
    return copy;
}

// Any text other than "fit" or "none" gives Shrink.
static PrintScaleAdv ScaleFromSettings() {
    const char* s = gGlobalPrefs ? gGlobalPrefs->PrinterDefaults.PrintScale : nullptr;
    if (str::EqI(s, "fit")) {
        return PrintScaleAdv::Fit;
    }
    if (str::EqI(s, "none")) {
        return PrintScaleAdv::None;
    }
    return PrintScaleAdv::Shrink;
}

// --- the print thread and its teardown

struct ProgressTask {
    PrintThreadData* td;
    int current;
    int total;
};

static void UpdateProgressOnUi(ProgressTask* t) {
    // IsLiveJob must come first, since td may not be read before it is known to be listed. The
    // test of total guards the division below.
    if (IsLiveJob(t->td) && t->td->notification && gPrintNotifier && t->total > 0) {
        char* text = str::Format(GetTranslation("Printing page %d of %d..."), t->current, t->total);
        // The percentage counts the page being started: page 3 of 4 shows 75.
        gPrintNotifier->Update(t->td->notification, text, t->current * 100 / t->total);
        str::Free(text);
    }
    // The task is freed here even when its job is gone, as nobody else holds it.
    delete t;
}

// print thread: reads only the thread data
static void OnPrintProgress(PrintThreadData* td, PrintProgress* p) {
    // One callback serves two purposes. With canceled set it is a question, answered at once on
    // the print thread from the atomic flag; otherwise it is a report, which is posted because the
    // notification belongs to the UI thread.
    if (p->canceled) {
        *p->canceled = td->isCanceled.load();
        return;
    }
    auto* t = new ProgressTask{td, p->current, p->total};
    uitask::Post(MkFnCallback(UpdateProgressOnUi, t), nullptr);
}

// UI thread; also when the user closes the notification
static void AbortPrintJob(PrintThreadData* td) {
    if (!IsLiveJob(td)) {
        // a close that was queued before the job was torn down
        return;
    }
    td->isCanceled = true;
    // The flag alone is noticed only between pages or render attempts; the cookie also interrupts
    // a page that is being rendered.
    td->cookie.Abort();
    void* n = td->notification;
    // Cleared before Remove, so that a close callback arriving from inside that call, or a later
    // teardown, does not remove the same notification twice.
    td->notification = nullptr;
    if (n && gPrintNotifier && IsMainWindowValid(td->win)) {
        gPrintNotifier->Remove(td->win, n);
    }
}

// Ends the job's life for the window: no longer listed, the notification
// and the job freed, the handle closed. The thread must have ended. Runs
// once per job; the thread data itself is freed only by "PrintDeleteThread".
static void TearDownJob(PrintThreadData* td) {
    if (!IsLiveJob(td)) {
        return;
    }
    // Has to run before the job leaves the list, because AbortPrintJob ignores jobs that are not
    // listed.
    AbortPrintJob(td);
    gPrintJobs.Remove(td);
    // The handle is compared so that only this job's own entry in the window is cleared, and that
    // happens before the handle is closed.
    if (IsMainWindowValid(td->win) && td->win->printThread == td->thread) {
        td->win->printThread = nullptr;
    }
    if (td->thread) {
        CloseHandle(td->thread);
        td->thread = nullptr;
    }
    // Frees the printer record and releases the engine, both of which the print thread uses until
    // it ends.
    delete td->data;
    td->data = nullptr;
}

// posted once, as the print thread's last act
static void PrintDeleteThread(PrintThreadData* td) {
    // The thread posts this task just before it returns, so it may still be finishing. The handle
    // is null when AbortPrinting has already waited and torn the job down; then only the thread
    // data is left to free.
    if (td->thread) {
        WaitForSingleObject(td->thread, INFINITE);
    }
    TearDownJob(td);
    delete td;
}

static void PrintThread(PrintThreadData* td) {
    // These two links make a job cancellable. A job printed on the calling thread has neither, so
    // it runs to its end without progress.
    td->data->progress = MkFnCallback(OnPrintProgress, td);
    td->data->abortCookie = &td->cookie;
    PrintToDevice(*td->data);
    uitask::Post(MkFnCallback(PrintDeleteThread, td), "PrintDeleteThread");
}

// Blocks the UI thread until the print thread has ended. The thread data is not freed here, since
// the PrintDeleteThread task the thread posted still points to it and frees it when it runs.
void AbortPrinting(MainWindow* win) {
    if (PrintThreadData* td = FindJob(win)) {
        td->isCanceled = true;
        td->cookie.Abort();
        if (td->thread) {
            WaitForSingleObject(td->thread, INFINITE);
        }
        TearDownJob(td);
    }
    if (win) {
        win->printCanceled = false;
    }
}

// --- the command

static void ShowPrintProblem(MainWindow* win, const char* msg) {
    const char* caption = GetTranslation("Printing problem.");
    logf("%s: %s\n", caption, msg);
    MessageBoxWarningW(win->hwndFrame, ToWStrTemp(msg), ToWStrTemp(caption), MessageBoxRtlFlags());
}

static void PagesToPrint(MainWindow* win, DisplayModel* dm, PrintDialogResult& res, PageRanges& ranges) {
    int nPages = dm->PageCount();
    // The dialog's ranges start out as the whole document, so they count for "current page" only
    // when they hold exactly one single page. With 1..20 returned while page 7 is shown, 7..7 is
    // printed.
    if (res.flags & PD_CURRENTPAGE) {
        if (res.ranges.Size() == 1 && res.ranges[0].nFromPage == res.ranges[0].nToPage) {
            ranges.Append(res.ranges[0]);
        } else {
            DWORD cur = (DWORD)dm->CurrentPageNo();
            ranges.Append(PRINTPAGERANGE{cur, cur});
        }
    } else if (res.flags & PD_PAGENUMS) {
        ReportIf(res.ranges.Size() == 0);
        for (const PRINTPAGERANGE& r : res.ranges) {
            // the dialog keeps ranges within 1..nPages; a canned answer may not
            DWORD from = std::clamp<DWORD>(r.nFromPage, 1, (DWORD)nPages);
            // In a document of 20 pages, 5..99 becomes 5..20 and 0..3 becomes 1..3. A range with
            // its ends reversed stays reversed and prints backwards.
            DWORD to = std::clamp<DWORD>(r.nToPage, 1, (DWORD)nPages);
            ranges.Append(PRINTPAGERANGE{from, to});
        }
    } else {
        ranges.Append(PRINTPAGERANGE{1, (DWORD)nPages});
    }
    (void)win;
}

// Takes ownership of pd, which is freed in TearDownJob, also when the thread can't be started.
static void StartPrintThread(MainWindow* win, PrintData* pd) {
    AbortPrinting(win);
    auto* td = new PrintThreadData();
    td->win = win;
    td->data = pd;
    // Listed before the notification is shown and the thread starts, because the callbacks of both
    // act only on listed jobs.
    gPrintJobs.Append(td);
    if (gPrintNotifier) {
        td->notification = gPrintNotifier->Show(win, MkFnCallback(AbortPrintJob, td));
    }
    win->printThread = nullptr;
    // The thread may finish before this assignment, but its PrintDeleteThread task runs on the UI
    // thread, which is still busy here, so that task sees the handle.
    td->thread = StartThread(MkFnCallback(PrintThread, td));
    if (!td->thread) {
        log("PrintCurrentFile: StartThread failed\n");
        TearDownJob(td);
        // No thread ran, so no PrintDeleteThread task will come to free the thread data.
        delete td;
        return;
    }
    win->printThread = td->thread;
}

static bool AskAbortRunningJob(MainWindow* win) {
    if (!IsPrinting(win)) {
        return true;
    }
    int res = MessageBoxW(win->hwndFrame, ToWStrTemp(GetTranslation("Printing is still in progress. Abort and start over?")),
                          ToWStrTemp(GetTranslation("Printing in progress.")), MB_ICONWARNING | MB_YESNO | MessageBoxRtlFlags());
    if (res == IDNO) {
        return false;
    }
    AbortPrinting(win);
    return true;
}

void PrintCurrentFile(MainWindow* win, bool waitForCompletion) {
    if (!win) {
        return;
    }
    if (!gPrintInitialized) {
        gPrintInitialized = true;
        // Registered once, on the first print command, so that the remembered device mode is freed
        // at exit.
        atexit(FreeRememberedDevMode);
        gRememberedScale = ScaleFromSettings();
    }
    if (!HasPermission(Perm::PrinterAccess) || !win->IsDocLoaded()) {
        return;
    }
    if (ChmModel* chm = win->AsChm()) {
        // the browser lays out HTML pages for the printer itself
        chm->Print(true);
        return;
    }
    DisplayModel* dm = win->AsFixed();
    if (ReportIf(!dm)) {
        return;
    }
    EngineBase* engine = dm->GetEngine();
    if (ReportIf(!engine)) {
        return;
    }
    if (!AskAbortRunningJob(win)) {
        return;
    }

    SmallArray<PrintRectOnPage> sel;
    bool hasSelection = gTabSelection && gTabSelection(win->CurrentTab(), sel) && sel.Size() > 0;
    PrintDialogArgs args;
    args.owner = win->hwndFrame;
    args.pageCount = dm->PageCount();
    args.hasSelection = hasSelection;
    // Lent to the dialog only; the remembered copy is replaced further down, after the dialog has
    // closed.
    args.devMode = gRememberedDevMode;
    args.adv.scale = gRememberedScale;
    PrintDialogResult res;
    if (!gPrintDialog(args, res)) {
        log("PrintCurrentFile: PrintDlgEx failed\n");
        ShowPrintProblem(win, GetTranslation("Couldn't initialize printer"));
        return;
    }
    if (!res.print) {
        return;
    }
    if (!res.deviceName) {
        ShowPrintProblem(win, GetTranslation("Couldn't get printer name"));
        return;
    }
    PrinterInfo* printer = gPrinterInfoSource(res.deviceName);
    if (!printer) {
        ShowPrintProblem(win, GetTranslation("Couldn't initialize printer"));
        return;
    }
    if (res.devMode) {
        FreeRememberedDevMode();
        // A separate copy is kept because res frees its own buffer when this function returns.
        gRememberedDevMode = CopyDevMode(res.devMode);
        printer->SetDevMode(res.devMode);
    }
    gRememberedScale = res.adv.scale;

    PrintData* pd = nullptr;
    // From here the PrintData owns the printer record. A selection flag without an actual
    // selection falls through to the page ranges.
    if ((res.flags & PD_SELECTION) && hasSelection) {
        pd = new PrintData(engine, printer, nullptr, res.adv, dm->GetRotation(), &sel);
    } else {
        PageRanges ranges;
        PagesToPrint(win, dm, res, ranges);
        pd = new PrintData(engine, printer, &ranges, res.adv, dm->GetRotation());
    }
    // Without a clone the job shares the window's engine, so it prints on this thread instead of
    // using that engine from two threads at once.
    if (waitForCompletion || pd->failedEngineClone) {
        PrintToDevice(*pd);
        delete pd;
        return;
    }
    StartPrintThread(win, pd);
}

void OnMenuPrint(MainWindow* win, bool waitForCompletion) {
    PrintCurrentFile(win, waitForCompletion);
}

// --- the system dialog

constexpr int kMaxPrintDialogRanges = 10;

// Returns true also when the user cancels; only res.print tells that printing was chosen.
bool ShowSystemPrintDialog(const PrintDialogArgs& args, PrintDialogResult& res) {
    PRINTPAGERANGE ranges[kMaxPrintDialogRanges] = {{1, (DWORD)args.pageCount}};
    PRINTDLGEXW pdex{};
    pdex.lStructSize = sizeof(pdex);
    pdex.hwndOwner = args.owner;
    // Copies and collation are left to the driver through the device mode, which is why the print
    // loop has no loop over copies.
    pdex.Flags = PD_USEDEVMODECOPIESANDCOLLATE | PD_COLLATE;
    if (!args.hasSelection) {
        pdex.Flags |= PD_NOSELECTION;
    }
    pdex.nCopies = 1;
    pdex.nPageRanges = 1;
    pdex.nMaxPageRanges = kMaxPrintDialogRanges;
    // The dialog writes the chosen ranges back into this array, at most nMaxPageRanges of them,
    // and sets nPageRanges to their number.
    pdex.lpPageRanges = ranges;
    pdex.nMinPage = 1;
    pdex.nMaxPage = (DWORD)args.pageCount;
    pdex.nStartPage = START_PAGE_GENERAL;
    res.adv = args.adv;
    // The page edits res.adv directly, so its address has to stay valid until the dialog returns.
    HPROPSHEETPAGE advancedPage = gCreatePrintAdvancedPage ? gCreatePrintAdvancedPage(&res.adv) : nullptr;
    if (advancedPage) {
        pdex.nPropertyPages = 1;
        pdex.lphPropertyPages = &advancedPage;
    }
    if (args.devMode) {
        size_t size = (size_t)args.devMode->dmSize + args.devMode->dmDriverExtra;
        // The dialog takes the device mode as a movable global block and may replace the handle,
        // so what is read and freed afterwards is whatever pdex holds then.
        pdex.hDevMode = GlobalAlloc(GMEM_MOVEABLE, size);
        if (void* p = pdex.hDevMode ? GlobalLock(pdex.hDevMode) : nullptr) {
            memcpy(p, args.devMode, size);
            GlobalUnlock(pdex.hDevMode);
        }
    }
    HRESULT hr = lazydll::PrintDlgExW(&pdex);
    bool ok = hr == S_OK;
    if (ok && pdex.dwResultAction == PD_RESULT_PRINT) {
        res.print = true;
        res.flags = pdex.Flags;
        if (pdex.hDevNames) {
            auto* names = (DEVNAMES*)GlobalLock(pdex.hDevNames);
            if (names) {
                // wDeviceOffset counts characters, not bytes, hence the cast before the addition.
                res.deviceName = ToUtf8((const WCHAR*)names + names->wDeviceOffset);
                GlobalUnlock(pdex.hDevNames);
            }
        }
        if (pdex.hDevMode) {
            auto* dm = (DEVMODEW*)GlobalLock(pdex.hDevMode);
            if (dm) {
                // the buffer's own size: a driver's private part may follow
                SIZE_T size = GlobalSize(pdex.hDevMode);
                // A block smaller than the sizes it claims is not copied. devMode then stays null,
                // and the command keeps the device mode the printer record came with.
                if (size >= (SIZE_T)dm->dmSize + dm->dmDriverExtra) {
                    res.devMode = CopyDevMode(dm);
                }
                GlobalUnlock(pdex.hDevMode);
            }
        }
        for (DWORD i = 0; i < pdex.nPageRanges; i++) {
            res.ranges.Append(ranges[i]);
        }
    }
    if (pdex.hDevMode) {
        GlobalFree(pdex.hDevMode);
    }
    if (pdex.hDevNames) {
        GlobalFree(pdex.hDevNames);
    }
    return ok;
}
