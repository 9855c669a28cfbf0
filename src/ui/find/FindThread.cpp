// Running a search: the start on the UI thread, the thread body, progress
// and cancellation, stopping, and the end task that shows the result.
//
// Thread rules: the find thread reads only its FindThreadData and the
// model's TextSearch and page texts. Everything it needs from the window
// (current page, whether the search may continue) is copied before it
// starts; it never looks at gWindows or a MainWindow. Its stop flag is an
// atomic of its own, which it also asks while it waits for a page behind a
// render. The UI thread waits for a stopped search at most
// kFindStopWaitMs: a search that has not ended by then is left to end on
// its own; until it has, its model is never freed (DeleteController keeps
// it) and no other search or command touches its TextSearch. Every search
// has a number so that the end task of an older search never touches the
// window.
#include "core/Translations.h"
#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "base/Threading.h"
#include "base/Timing.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "view/DisplayModel.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/Selection.h"
#include "ui/find/Find.h"
#include "ui/find/FindStatus.h"

#include <atomic>

double gFindProgressUiMs = 0;
int gFindProgressShown = 0;

namespace {

struct FindThreadData {
    // handed back to the UI thread; the find thread never dereferences it
    MainWindow* win = nullptr;
    // the model searched, null once it is to be freed; the UI thread's
    DisplayModel* dm = nullptr;
    // the model's search, which the thread owns while it runs
    TextSearch* ts = nullptr;
    // one reference, held from the start until the end task
    EngineBase* engine = nullptr;
    int searchNo = 0;
    bool forward = true;
    bool wasModified = false;
    // shows its progress (Find, Find Next): holds the find buttons until it
    // ends; a search as the find box is typed in holds nothing
    bool showProgress = false;
    WCHAR* text = nullptr; // owned
    HANDLE thread = nullptr;
    // copied from the window before the start
    int currentPageNo = 1;
    int pageCount = 0;
    bool continueSearch = false;

    // set by the UI thread, read by the find thread
    std::atomic<bool> cancelled{false};
    // the window is being deleted: the thread's stop question says so in
    // the log, without looking at the window list or the window
    std::atomic<bool> windowGone{false};
    // Progress: the page the thread reached, and whether a report of it
    // waits in the UI queue. The thread queues at most one at a time and
    // not more often than kFindProgressPeriodMs: a report per page would
    // fill the queue faster than a busy UI thread empties it, and posted
    // tasks go before the user's input.
    std::atomic<int> reachedPage{0};
    // the page of the first question whether to stop: the one the search
    // started on; find thread only
    int startPage = 0;
    std::atomic<bool> reportQueued{false};
    // find thread only
    DWORD lastReportAt = 0;
    // UI thread only: the page and page count the display shows
    int shownPage = 0;
    int shownTotal = 0;
    // the search was stopped or replaced: its end only frees it
    bool superseded = false;

    // the result, set by the thread before it posts its end
    TextSel* result = nullptr;
    bool first = false;
    bool loopedAround = false;

    ~FindThreadData() {
        str::Free(text);
        if (thread) {
            CloseHandle(thread);
        }
    }
};

struct FindProgressData {
    MainWindow* win = nullptr;
    int searchNo = 0;
    int current = 0;
    int total = 0;
};

// A search asked for while a stopped one of the same model had not ended:
// it starts when that one ends. At most one per window, the latest.
struct DeferredSearch {
    MainWindow* win = nullptr;
    DisplayModel* dm = nullptr;
    bool forward = true;
    char* text = nullptr; // owned
    bool wasModified = false;
    bool showProgress = false;
};

// searches whose end task has not run yet; UI thread
SmallArray<FindThreadData*> gSearches;
SmallArray<DeferredSearch> gDeferredSearches;
int gNextSearchNo = 1;

FindThreadData* FindSearch(int searchNo) {
    for (FindThreadData* ftd : gSearches) {
        if (ftd->searchNo == searchNo) {
            return ftd;
        }
    }
    return nullptr;
}

// the window's search that still counts
FindThreadData* CurrentSearch(MainWindow* win) {
    for (FindThreadData* ftd : gSearches) {
        if (ftd->win == win && !ftd->superseded) {
            return ftd;
        }
    }
    return nullptr;
}

void RemoveSearch(FindThreadData* ftd) {
    for (size_t i = 0; i < gSearches.len; i++) {
        if (gSearches[i] == ftd) {
            gSearches.RemoveAt(i);
            return;
        }
    }
}

// the search's thread has ended (or never started)
bool HasEnded(FindThreadData* ftd) {
    return !ftd->thread || WaitForSingleObject(ftd->thread, 0) == WAIT_OBJECT_0;
}

// waits a bounded time for the search's thread; true when it has ended
bool WaitForEnd(FindThreadData* ftd) {
    if (!ftd->thread || WaitForSingleObject(ftd->thread, kFindStopWaitMs) == WAIT_OBJECT_0) {
        return true;
    }
    logf("AboftFinding: search %d did not stop in %d ms, left to end on its own\n", ftd->searchNo,
         (int)kFindStopWaitMs);
    return false;
}

// cancels the search and waits a bounded time for its thread; its result is
// dropped by its end task
bool StopSearch(FindThreadData* ftd) {
    logf("AboftFinding: stopping search %d\n", ftd->searchNo);
    ftd->cancelled = true;
    ftd->superseded = true;
    return WaitForEnd(ftd);
}

// A report the find thread left out (one came less than
// kFindProgressPeriodMs before) is shown by a timer on the UI thread: the
// thread may stop right after it, waiting for a document, and the display
// would go on naming a page it has left. WM_TIMER comes after input.
UINT_PTR gProgressRefreshTimer = 0;

void UpdateFindStatus(FindProgressData* data);

void CALLBACK RefreshFindProgress(HWND, UINT, UINT_PTR, DWORD) {
    KillTimer(nullptr, gProgressRefreshTimer);
    gProgressRefreshTimer = 0;
    for (FindThreadData* ftd : gSearches) {
        int reached = ftd->reachedPage;
        if (ftd->reportQueued || ftd->shownPage == 0 || reached == ftd->shownPage || ftd->superseded ||
            ftd->cancelled) {
            continue;
        }
        UpdateFindStatus(new FindProgressData{ftd->win, ftd->searchNo, reached, ftd->shownTotal});
    }
}

void ArmFindProgressRefresh() {
    if (!gProgressRefreshTimer) {
        gProgressRefreshTimer = SetTimer(nullptr, 0, kFindProgressPeriodMs, RefreshFindProgress);
    }
}

void UpdateFindStatus(FindProgressData* data) {
    i64 start = TimeStampNow();
    MainWindow* win = data->win;
    FindThreadData* ftd = FindSearch(data->searchNo);
    if (ftd) {
        // the page reached by now, not the one of the moment it was queued
        data->current = ftd->reachedPage;
        ftd->reportQueued = false;
    }
    if (IsMainWindowValid(win) && ftd && !ftd->superseded && !ftd->cancelled && !win->findCancelled) {
        if (FindStatusIsShown(win)) {
            int perc = data->total > 0 ? (int)((i64)data->current * 100 / data->total) : 0;
            char* msg = str::Format(GetTranslation("Searching %d of %d..."), data->current, data->total);
            if (!FindStatusUpdateProgress(win, msg, perc)) {
                log("UpdateFindStatus: UpdateNotificationProgress() returned false, setting win->findCancelled to "
                    "true\n");
                win->findCancelled = true;
                ftd->cancelled = true;
            }
            str::Free(msg);
            ftd->shownPage = data->current;
            ftd->shownTotal = data->total;
            ArmFindProgressRefresh();
        } else if (ftd->showProgress) {
            // a closed display stops the search (one as the find box is
            // typed in stops by itself past the page it started on)
            log("UpdateFindStatus: no wnd, setting win->findCancelled to true\n");
            win->findCancelled = true;
            ftd->cancelled = true;
        }
    }
    delete data;
    gFindProgressUiMs += ElapsedMs(start);
    gFindProgressShown++;
}

// find thread
void OnFindProgress(FindThreadData* ftd, FindProgress* progress) {
    if (progress->wasCancelled) {
        if (ftd->startPage == 0) {
            ftd->startPage = progress->current;
        }
        // a search as the find box is typed in searches the page it starts
        // on (the one shown) and no other
        if (!ftd->showProgress && progress->current != ftd->startPage) {
            ftd->cancelled = true;
        }
        if (ftd->cancelled) {
            logf("FindThreadData: WasCanceled() returns true, isMainWindowValid: %d, win->findCancelled: %d\n",
                 ftd->windowGone ? 0 : 1, ftd->cancelled ? 1 : 0);
            *progress->wasCancelled = true;
        }
        return;
    }
    ftd->reachedPage = progress->current;
    DWORD now = GetTickCount();
    bool first = ftd->lastReportAt == 0;
    if (ftd->reportQueued || (!first && now - ftd->lastReportAt < kFindProgressPeriodMs)) {
        return;
    }
    ftd->lastReportAt = now ? now : 1;
    ftd->reportQueued = true;
    auto* data = new FindProgressData{ftd->win, ftd->searchNo, progress->current, progress->total};
    if (!uitask::Post(MkFnCallback(UpdateFindStatus, data), nullptr)) {
        ftd->reportQueued = false;
        delete data;
    }
}

void ShowFindResult(FindThreadData* ftd, bool found, bool flag) {
    MainWindow* win = ftd->win;
    EnableFindButtons(win, true);
    if (!FindStatusIsShown(win)) {
        return;
    }
    if (!found) {
        if (flag) {
            FindStatusRemove(win);
        } else {
            FindStatusSetResult(win, GetTranslation("No matches were found"), false);
        }
        return;
    }
    const char* label = ftd->dm->GetPageLabel(ftd->dm->textSearch->GetCurrentPageNo());
    const char* fmt = flag ? GetTranslation("Found text at page %s (again)") : GetTranslation("Found text at page %s");
    char* msg = str::Format(fmt, label ? label : "");
    FindStatusSetResult(win, msg, flag);
    str::Free(msg);
    if (flag) {
        MessageBeep(MB_ICONINFORMATION);
    }
}

void ShowFoundText(FindThreadData* ftd) {
    MainWindow* win = ftd->win;
    DisplayModel* dm = ftd->dm;
    TextSel* result = ftd->result;
    if (ReportIf(0 == result->len || !result->pages || !result->rects)) {
        ShowFindResult(ftd, true, ftd->loopedAround);
        return;
    }
    int pageNo = result->pages[0];
    float zoom = dm->GetZoomVirtual(false);
    if (ftd->first || !dm->PageShown(pageNo) || zoom == kZoomFitPage || zoom == kZoomFitContent) {
        dm->GoToPage(pageNo, ftd->first);
    }
    dm->textSelection->CopyFrom(dm->textSearch);
    UpdateTextSelection(win, false);
    dm->ShowSelectionResult(&dm->textSelection->result);
    ScheduleRepaint(win, 0);
    ShowFindResult(ftd, true, ftd->loopedAround);
}

// the deferred search of win, still in the list; null when none
const DeferredSearch* FindDeferredSearch(MainWindow* win) {
    for (const DeferredSearch& d : gDeferredSearches) {
        if (d.win == win) {
            return &d;
        }
    }
    return nullptr;
}

// the deferred search of win, taken out of the list; false when none
bool TakeDeferredSearch(MainWindow* win, DeferredSearch* out) {
    for (size_t i = 0; i < gDeferredSearches.len; i++) {
        if (gDeferredSearches[i].win == win) {
            *out = gDeferredSearches[i];
            gDeferredSearches.RemoveAt(i);
            return true;
        }
    }
    return false;
}

void DeferSearch(const DeferredSearch& search) {
    DeferredSearch old;
    if (TakeDeferredSearch(search.win, &old)) {
        str::Free(old.text);
    }
    gDeferredSearches.Append(search);
}

// a search deferred behind the one that just ended starts now, if its
// window still shows that model
void StartDeferredSearch(MainWindow* win) {
    DeferredSearch d;
    if (!TakeDeferredSearch(win, &d)) {
        return;
    }
    if (IsMainWindowValid(win) && win->AsFixed() == d.dm) {
        FindTextOnThread(win, d.forward, d.text, d.wasModified, d.showProgress);
    }
    str::Free(d.text);
}

void FindEndTask(FindThreadData* ftd) {
    MainWindow* win = ftd->win;
    RemoveSearch(ftd);
    bool current = !ftd->superseded && ftd->dm && IsMainWindowValid(win) && win->findThread == ftd->thread &&
                   win->AsFixed() == ftd->dm;
    if (current) {
        if (ftd->result) {
            ShowFoundText(ftd);
        } else {
            ClearSelectionAndRepaint(win);
            ShowFindResult(ftd, false, ftd->first);
        }
    } else if (IsMainWindowValid(win) && !CurrentSearch(win)) {
        // a stopped search gives the buttons back once nothing runs
        EnableFindButtons(win, true);
    }
    if (IsMainWindowValid(win) && win->findThread == ftd->thread) {
        win->findThread = nullptr;
    }
    ftd->engine->Release();
    delete ftd;
    StartDeferredSearch(win);
}

void FindThread(FindThreadData* ftd) {
    TextSearch* ts = ftd->ts;
    TextSel* result = nullptr;
    if (ftd->continueSearch) {
        result = ts->FindNext();
    } else {
        result = ts->FindFirst(ftd->currentPageNo, ftd->text);
    }
    bool loopedAround = !result && !ftd->cancelled;
    if (loopedAround) {
        int startPage = ftd->forward ? 1 : ftd->pageCount;
        if (ftd->wasModified && startPage == ftd->currentPageNo) {
            // that page was searched already
            loopedAround = false;
        } else {
            result = ts->FindFirst(startPage, ftd->text);
        }
    }
    if (!ftd->cancelled && result) {
        ftd->result = result;
        ftd->loopedAround = loopedAround;
        ftd->first = ftd->wasModified;
    } else {
        ftd->result = nullptr;
        ftd->first = ftd->cancelled;
    }
    // the callback points at this search's data, which the end task frees
    ts->progress = FindProgressCb();
    // the start already returned by now: the end task finds the handle set
    if (!uitask::Post(MkFnCallback(FindEndTask, ftd), "TaskFindEnd")) {
        log("FindThread: the end of the search could not be posted\n");
    }
}

} // namespace

// a search waiting for a stopped one to end counts as running: Escape and
// closing the tab must stop it before it starts
bool IsFindRunning(MainWindow* win) {
    return CurrentSearch(win) || FindDeferredSearch(win);
}

bool AreFindButtonsHeld(MainWindow* win) {
    FindThreadData* ftd = CurrentSearch(win);
    if (ftd && ftd->showProgress) {
        return true;
    }
    const DeferredSearch* waiting = FindDeferredSearch(win);
    return waiting && waiting->showProgress;
}

bool AboftFinding(MainWindow* win, bool removeProgress) {
    bool stopped = false;
    for (FindThreadData* ftd : gSearches) {
        if (ftd->win == win && !ftd->superseded) {
            log("AboftFinding: setting win->findCancelled to true\n");
            win->findCancelled = true;
            StopSearch(ftd);
            stopped = true;
        }
    }
    DeferredSearch waiting;
    if (TakeDeferredSearch(win, &waiting)) {
        log("AboftFinding: the search waiting to start is dropped\n");
        str::Free(waiting.text);
        stopped = true;
    }
    win->findCancelled = false;
    if (removeProgress && FindStatusRemove(win)) {
        stopped = true;
    }
    return stopped;
}

void StopFindingInWindow(MainWindow* win) {
    for (FindThreadData* ftd : gSearches) {
        if (ftd->win == win) {
            ftd->windowGone = true;
            ftd->cancelled = true;
        }
    }
}

bool StopFindingInController(DocController* ctrl) {
    if (!ctrl) {
        return true;
    }
    bool ended = true;
    for (FindThreadData* ftd : gSearches) {
        if (ftd->dm && (DocController*)ftd->dm == ctrl) {
            bool stopped = ftd->superseded ? WaitForEnd(ftd) : StopSearch(ftd);
            ended = ended && stopped;
            ftd->dm = nullptr;
        }
    }
    return ended;
}

bool IsSearchOfModelRunning(DisplayModel* dm) {
    for (FindThreadData* ftd : gSearches) {
        if (ftd->ts == dm->textSearch && !HasEnded(ftd)) {
            return true;
        }
    }
    return false;
}

void FindTextOnThread(MainWindow* win, bool forward, const char* text, bool wasModified, bool showProgress) {
    AboftFinding(win, false);
    DisplayModel* dm = win->AsFixed();
    if (str::IsEmpty(text) || !dm) {
        return;
    }
    if (IsSearchOfModelRunning(dm)) {
        // a stopped search that has not ended still reads the model's
        // search: this one starts when it ends
        log("FindTextOnThread: the previous search has not ended yet, this one waits for it\n");
        DeferSearch({win, dm, forward, str::Dup(text), wasModified, showProgress});
        EnableFindButtons(win, !AreFindButtonsHeld(win));
        return;
    }
    auto* ftd = new FindThreadData();
    ftd->win = win;
    ftd->dm = dm;
    ftd->ts = dm->textSearch;
    ftd->engine = dm->GetEngine();
    ftd->engine->AddRef();
    ftd->searchNo = gNextSearchNo++;
    ftd->forward = forward;
    ftd->wasModified = wasModified;
    ftd->showProgress = showProgress;
    ftd->text = ToWStr(text);
    ftd->currentPageNo = dm->CurrentPageNo();
    ftd->pageCount = dm->PageCount();
    TextSearch* ts = dm->textSearch;
    int searchPage = ts->GetCurrentPageNo();
    PageInfo* pi = dm->GetPageInfo(searchPage);
    ftd->continueSearch = !wasModified && pi && pi->visibleRatio != 0.0 && ts->findText;
    ts->SetDirection(forward);
    ts->SetSensitive(win->findMatchCase);
    ts->progress = MkFnCallback(OnFindProgress, ftd);

    if (showProgress && !FindStatusIsShown(win)) {
        FindStatusShow(win);
    }
    gSearches.Append(ftd);
    EnableFindButtons(win, !AreFindButtonsHeld(win));
    win->findThread = nullptr;
    HANDLE h = StartThread(MkFnCallback(FindThread, ftd));
    if (!h) {
        log("FindTextOnThread: the search thread could not be started\n");
        ts->progress = FindProgressCb();
        RemoveSearch(ftd);
        ftd->engine->Release();
        delete ftd;
        EnableFindButtons(win, true);
        return;
    }
    ftd->thread = h;
    win->findThread = h;
}
