// Work that waits for a window's document: a list on the UI thread and one
// thread timer that tries the list again while it is not empty.
#include "ui/services/DocumentWork.h"

#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/SmallArray.h"
#include "engines/DocumentHold.h"
#include "view/DisplayModel.h"
#include "ui/frame/MainWindow.h"

namespace {

struct WaitingWork {
    MainWindow* win = nullptr;
    DocController* ctrl = nullptr;
    const char* kind = nullptr;
    DocumentWork* work = nullptr; // owned
};

SmallArray<WaitingWork> gWaiting;
UINT_PTR gRetryTimer = 0;
unsigned gRetryRounds = 0;

EngineBase* EngineOf(DocController* ctrl) {
    DisplayModel* dm = ctrl ? ctrl->AsFixed() : nullptr;
    return dm ? dm->GetEngine() : nullptr;
}

// runs the work when the document is free; false when it is busy
bool TryRun(MainWindow* win, DocController* ctrl, DocumentWork* work) {
    {
        DocumentHold hold(EngineOf(ctrl));
        if (hold.Busy()) {
            return false;
        }
        work->Run(win, ctrl);
    }
    if (IsMainWindowValid(win)) {
        work->AfterRun(win);
    }
    return true;
}

void StopTimerWhenIdle() {
    if (gWaiting.IsEmpty() && gRetryTimer) {
        KillTimer(nullptr, gRetryTimer);
        gRetryTimer = 0;
    }
}

void RetryWaiting(HWND, UINT, UINT_PTR, DWORD) {
    // a run may add work: the list is taken before any runs, and newer work
    // of a kind replaces what is still to try
    SmallArray<WaitingWork> due = gWaiting;
    gWaiting.Reset();
    gRetryRounds++;
    for (WaitingWork& w : due) {
        bool gone = !IsMainWindowValid(w.win) || w.win->ctrl != w.ctrl;
        if (gone) {
            logf("RetryWaiting: '%s' dropped, its document is gone\n", w.kind ? w.kind : "");
        }
        bool replaced = w.kind && IsDocumentWorkWaiting(w.win, w.kind);
        // the work of one window runs in the order it was asked for
        bool behindOther = IsAnyDocumentWorkWaiting(w.win);
        if (gone || replaced || (!behindOther && TryRun(w.win, w.ctrl, w.work))) {
            delete w.work;
            continue;
        }
        gWaiting.Append(w);
    }
    StopTimerWhenIdle();
}

} // namespace

unsigned DocumentWorkRetryRounds() {
    return gRetryRounds;
}

bool IsAnyDocumentWorkWaiting(MainWindow* win) {
    for (const WaitingWork& w : gWaiting) {
        if (w.win == win) {
            return true;
        }
    }
    return false;
}

static void Queue(MainWindow* win, const char* kind, DocumentWork* work, bool tryNow) {
    for (size_t i = 0; kind && i < gWaiting.len; i++) {
        if (gWaiting[i].win == win && gWaiting[i].kind == kind) {
            delete gWaiting[i].work;
            gWaiting.RemoveAt(i);
            break;
        }
    }
    StopTimerWhenIdle();
    if (!IsMainWindowValid(win) || !win->ctrl) {
        delete work;
        return;
    }
    if (tryNow && !IsAnyDocumentWorkWaiting(win) && TryRun(win, win->ctrl, work)) {
        delete work;
        return;
    }
    logf("RunWhenDocumentFree: '%s' waits for the document\n", kind ? kind : "");
    gWaiting.Append({win, win->ctrl, kind, work});
    if (!gRetryTimer) {
        gRetryTimer = SetTimer(nullptr, 0, kDocumentWorkRetryMs, RetryWaiting);
    }
}

void RunWhenDocumentFree(MainWindow* win, const char* kind, DocumentWork* work) {
    Queue(win, kind, work, true);
}

void RunOnceDocumentFree(MainWindow* win, const char* kind, DocumentWork* work) {
    Queue(win, kind, work, false);
}

bool RunSoonWhenDocumentFree(MainWindow* win, const char* kind, DocumentWork* work) {
    bool inOrder = IsMainWindowValid(win) && win->ctrl && !IsAnyDocumentWorkWaiting(win);
    for (DWORD start = GetTickCount(); inOrder && GetTickCount() - start < kBriefDocumentWaitMs; Sleep(1)) {
        if (TryRun(win, win->ctrl, work)) {
            delete work;
            return true;
        }
    }
    Queue(win, kind, work, false);
    return false;
}

bool IsDocumentWorkWaiting(MainWindow* win, const char* kind) {
    return WaitingDocumentWork(win, kind) != nullptr;
}

DocumentWork* WaitingDocumentWork(MainWindow* win, const char* kind) {
    for (const WaitingWork& w : gWaiting) {
        if (w.win == win && w.kind == kind) {
            return w.work;
        }
    }
    return nullptr;
}
