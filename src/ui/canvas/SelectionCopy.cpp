// Copying a selection to the clipboard. A text selection is copied at once:
// its pages' texts were read when it was made. A rectangle selection may
// cover every page of a long document (Select All in a manual of thousands
// of pages is megabytes of text), so its text and the image of its first
// rectangle are read on a thread of its own: the window goes on answering,
// a copy that takes a while shows its progress over the canvas, and closing
// that notification cancels it. The clipboard is written on the UI thread
// once everything is read, unless something else reached it meanwhile (a
// late copy must not replace what the user copied since).
//
// Thread rules: the copy thread reads only its CopyJob and the job's engine,
// of which the job holds a reference until its end task. It never looks at
// a window: progress and the end go to the UI thread as UI tasks, which
// find their job by its number.
#include "core/Translations.h"
#include "base/BaseUtil.h"
#include "base/Clipboard.h"
#include "base/Log.h"
#include "base/StrUtil.h"
#include "base/Threading.h"
#include "base/UITask.h"
#include "view/DisplayModel.h"
#include "view/PageTextCache.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/Selection.h"
#include "ui/notifications/Notifications.h"
#include "ui/services/DocumentWork.h"

#include <atomic>
#include <cmath>

using SelectionList = SmallArray<SelectionOnPage>;

float CopyImageZoom(RectF pageRect, float zoom) {
    double dx = std::max(1.0, (double)pageRect.dx * zoom);
    double dy = std::max(1.0, (double)pageRect.dy * zoom);
    // the engine rounds the bitmap's sides up: a little room for that
    double scale = 1.0;
    scale = std::min(scale, (kMaxCopyImageSide - 2) / dx);
    scale = std::min(scale, (kMaxCopyImageSide - 2) / dy);
    scale = std::min(scale, std::sqrt(0.99 * (double)kMaxCopyImagePixels / (dx * dy)));
    return (float)(zoom * scale);
}

// empties the clipboard for the text and the image; either may be missing
static void PutOnClipboard(const char* text, RenderedBitmap* bmp) {
    if (!OpenClipboardWhenFree()) {
        logf("CopySelectionToClipboard: the clipboard could not be opened (%d)\n", (int)GetLastError());
        return;
    }
    EmptyClipboard();
    if (!str::IsEmpty(text)) {
        AppendTextToClipboard(text);
    }
    if (bmp && bmp->GetBitmap()) {
        CopyImageToClipboard(bmp->GetBitmap(), true);
    }
    CloseClipboard();
}

namespace {

struct CopyJob {
    // handed back to the UI thread; the copy thread never dereferences it
    MainWindow* win = nullptr;
    int copyNo = 0;
    // one reference, given back by the end task
    EngineBase* engine = nullptr;
    SelectionList sels;
    bool withText = true;
    // the image of the first rectangle: its zoom and the view's rotation
    float imageZoom = 1.f;
    int rotation = 0;
    DWORD clipboardSeq = 0;

    // set by the UI thread, read by the copy thread
    std::atomic<bool> cancelled{false};
    // the rectangles read by now, and whether a report of it waits in the
    // UI queue: at most one at a time and one per kCopyProgressPeriodMs, so
    // that reports never crowd out the user's input
    std::atomic<int> reached{0};
    std::atomic<bool> reportQueued{false};
    DWORD lastReportAt = 0; // copy thread only

    // UI thread only: the progress notification and its serial, which tells
    // it from a later notification at the same address
    NotificationWnd* notice = nullptr;
    int noticeSerial = 0;

    // set by the copy thread before it posts its end
    char* text = nullptr;
    RenderedBitmap* bmp = nullptr;

    ~CopyJob() {
        str::Free(text);
        delete bmp;
    }
};

struct CopyProgress {
    int copyNo = 0;
};

constexpr DWORD kCopyProgressPeriodMs = 100;
// a copy that ends sooner shows no notification
constexpr int kCopyNoticeDelayMs = 300;

// copies whose end task has not run yet; UI thread
SmallArray<CopyJob*> gCopies;
int gNextCopyNo = 1;

CopyJob* FindCopy(int copyNo) {
    for (CopyJob* job : gCopies) {
        if (job->copyNo == copyNo) {
            return job;
        }
    }
    return nullptr;
}

bool NoticeShown(CopyJob* job) {
    return job->notice && NotificationExists(job->notice) && job->notice->serial == job->noticeSerial;
}

void RemoveNotice(CopyJob* job) {
    if (NoticeShown(job)) {
        RemoveNotification(job->notice);
    }
    job->notice = nullptr;
}

void Cancel(CopyJob* job, const char* why) {
    if (!job->cancelled) {
        logf("CopySelection: copy %d cancelled (%s)\n", job->copyNo, why);
    }
    job->cancelled = true;
    RemoveNotice(job);
}

// the window still shows the document the copy reads
bool WindowShowsJobDocument(CopyJob* job) {
    if (!IsMainWindowValid(job->win)) {
        return false;
    }
    DisplayModel* dm = job->win->AsFixed();
    return dm && dm->GetEngine() == job->engine;
}

// the user closed the notification: the copy stops. The copy's number is
// the callback's data: the job may have ended by then.
void OnNoticeClosed(void* copyNoData, NotificationWnd* wnd) {
    if (CopyJob* job = FindCopy((int)(intptr_t)copyNoData)) {
        job->notice = nullptr;
        Cancel(job, "its notification was closed");
    }
    RemoveNotification(wnd);
}

void ShowNotice(CopyJob* job) {
    NotificationCreateArgs args;
    args.hwndParent = job->win->hwndCanvas;
    args.groupId = kNotifGroupCopyProgress;
    args.timeoutMs = 0;
    args.delayInMs = kCopyNoticeDelayMs;
    args.msg = "";
    args.onRemoved = MkFnCallback(OnNoticeClosed, (void*)(intptr_t)job->copyNo);
    args.tab = job->win->CurrentTab();
    job->notice = ShowNotification(args);
    job->noticeSerial = job->notice ? job->notice->serial : 0;
}

void UpdateCopyProgress(CopyProgress* data) {
    CopyJob* job = FindCopy(data->copyNo);
    delete data;
    if (!job) {
        return;
    }
    job->reportQueued = false;
    if (job->cancelled) {
        return;
    }
    if (!WindowShowsJobDocument(job)) {
        Cancel(job, "its document is no longer shown");
        return;
    }
    if (NoticeShown(job)) {
        int total = job->sels.Isize();
        int current = std::min((int)job->reached, total);
        char* msg = str::Format(GetTranslation("Copying page %d of %d..."), current, total);
        UpdateNotificationProgress(job->notice, msg, CalcPerc(current, total));
        str::Free(msg);
    }
}

// copy thread
void ReportCopyProgress(CopyJob* job) {
    DWORD now = GetTickCount();
    bool first = job->lastReportAt == 0;
    if (job->reportQueued || (!first && now - job->lastReportAt < kCopyProgressPeriodMs)) {
        return;
    }
    job->lastReportAt = now ? now : 1;
    job->reportQueued = true;
    if (!uitask::Post(MkFnCallback(UpdateCopyProgress, new CopyProgress{job->copyNo}), nullptr)) {
        job->reportQueued = false;
    }
}

void ReleaseEngine(EngineBase* engine) {
    engine->Release();
}

void CopyEndTask(CopyJob* job) {
    gCopies.Remove(job);
    RemoveNotice(job);
    bool shown = WindowShowsJobDocument(job);
    if (job->cancelled || !shown) {
        logf("CopySelection: copy %d ended without writing the clipboard\n", job->copyNo);
    } else if (GetClipboardSequenceNumber() != job->clipboardSeq) {
        logf("CopySelection: copy %d dropped, something else reached the clipboard meanwhile\n", job->copyNo);
    } else {
        PutOnClipboard(job->text, job->bmp);
    }
    if (shown) {
        // the window's model holds the engine too
        job->engine->Release();
    } else {
        // maybe the last reference of a closed document, which takes a while
        // to free when it is long
        RunAsync(MkFnCallback(ReleaseEngine, job->engine), "ReleaseEngineThread");
    }
    delete job;
}

// copy thread: the characters of the page inside the rectangle
char* RectangleText(EngineBase* engine, const SelectionOnPage& sel) {
    PageText pt = engine->ExtractPageText(sel.pageNo);
    PackedPageBoxes* packed = PackPageBoxes(pt.coords, pt.len);
    char* text = PageTextInRegion(pt.text, pt.len, PageBoxes(packed), sel.rect);
    free(packed);
    pt.Free();
    return text;
}

void CopyThread(CopyJob* job) {
    Str text;
    int n = job->sels.Isize();
    for (int i = 0; i < n && !job->cancelled; i++) {
        char* s = job->withText ? RectangleText(job->engine, job->sels[i]) : nullptr;
        if (!str::IsEmpty(s)) {
            if (text.Size() > 0) {
                text.Append("\r\n");
            }
            text.Append(s);
        }
        str::Free(s);
        job->reached = i + 1;
        ReportCopyProgress(job);
    }
    if (!job->cancelled && n > 0) {
        RectF rect = job->sels[0].rect;
        RenderPageArgs args(job->sels[0].pageNo, job->imageZoom, job->rotation, &rect, RenderTarget::Export);
        job->bmp = job->engine->RenderPage(args);
    }
    if (text.Size() > 0) {
        job->text = text.StealData();
    }
    int copyNo = job->copyNo;
    if (!uitask::Post(MkFnCallback(CopyEndTask, job), "TaskCopySelectionEnd")) {
        logf("CopySelection: the end of copy %d could not be posted\n", copyNo);
    }
}

} // namespace

static void CopyRectanglesOnThread(MainWindow* win, DisplayModel* dm, const SelectionList& sels) {
    for (CopyJob* job : gCopies) {
        if (job->win == win) {
            Cancel(job, "a newer copy replaces it");
        }
    }
    auto* job = new CopyJob();
    job->win = win;
    job->copyNo = gNextCopyNo++;
    job->engine = dm->GetEngine();
    job->engine->AddRef();
    job->sels = sels;
    job->withText = !job->engine->IsImageCollection();
    const SelectionOnPage& first = sels[0];
    job->imageZoom = CopyImageZoom(first.rect, dm->GetZoomReal(first.pageNo));
    job->rotation = dm->GetRotation();
    job->clipboardSeq = GetClipboardSequenceNumber();
    ShowNotice(job);
    gCopies.Append(job);
    logf("CopySelection: copy %d of %d rectangles started\n", job->copyNo, sels.Isize());
    RunAsync(MkFnCallback(CopyThread, job), "CopySelectionThread");
}

bool IsCopyingSelection(MainWindow* win) {
    for (CopyJob* job : gCopies) {
        if (job->win == win) {
            return true;
        }
    }
    return false;
}

namespace {
// A text selection that missed the text of a page a render held: copied
// once it is made again with that text (the work of a window runs in the
// order asked, so after a redo still waiting), not without that page.
class CopyTextSelectionWork : public DocumentWork {
  public:
    WindowTab* tab;
    DWORD clipboardSeq = GetClipboardSequenceNumber();
    explicit CopyTextSelectionWork(WindowTab* tab) : tab(tab) {
    }
    void Run(MainWindow* win, DocController*) override {
        DisplayModel* dm = win->AsFixed();
        bool current = win->CurrentTab() == tab && dm && win->mouseAction != MouseAction::SelectingText;
        if (!current || GetClipboardSequenceNumber() != clipboardSeq) {
            return;
        }
        if (dm->textSelection->MissedText()) {
            dm->textSelection->Redo();
            UpdateTextSelection(win, false);
        }
        bool isTextOnly = false;
        PutOnClipboard(GetSelectedText(tab, "\r\n", &isTextOnly), nullptr);
    }
    void AfterRun(MainWindow* win) override {
        ScheduleRepaint(win, 0);
    }
};
} // namespace

void CopySelectionToClipboard(MainWindow* win) {
    WindowTab* tab = win->CurrentTab();
    bool hasSel = tab && tab->selectionOnPage && tab->selectionOnPage->len > 0;
    if (ReportIf(!hasSel && win->mouseAction != MouseAction::SelectingText)) {
        return;
    }
    bool isTextOnly = false;
    DisplayModel* dm = win->AsFixed();
    bool textOnly = dm && dm->textSelection->result.len > 0 && !dm->GetEngine()->IsImageCollection();
    if (dm && hasSel && !textOnly) {
        // the image and the text of pages not read yet need the engine
        CopyRectanglesOnThread(win, dm, *tab->selectionOnPage);
        return;
    }
    if (dm && hasSel && dm->textSelection->MissedText()) {
        RunWhenDocumentFree(win, kCopyToClipboardWork, new CopyTextSelectionWork(tab));
        return;
    }
    char* text = GetSelectedText(tab, "\r\n", &isTextOnly);
    PutOnClipboard(text, nullptr);
}
