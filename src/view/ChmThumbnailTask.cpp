/*
 * Renders a help file's home page in a browser inside an undecorated popup window and passes the
 * picture to a receiver. The start function opens the file, creates window and host, arms a timer
 * and navigates; the browser then fetches its data through the task. Either the home page's
 * completion or the timer leads to Finish, which reports the result and posts the deletion. The
 * finished flag makes the first outcome count, and a lock covers the data requests.
 */
#include "base/Log.h"
#include "base/ScopedCritSec.h"
#include "base/StrUtil.h"
#include "base/UITask.h"
#include "base/Url.h"
#include "view/ChmBrowserHost.h"
#include "view/ChmFile.h"
#include "view/ChmThumbnailTask.h"

constexpr UINT_PTR kTimeOutTimerId = 1;

ChmThumbnailTask::ChmThumbnailTask() {
    InitializeCriticalSection(&docAccess);
}

// The host goes first and outside docAccess: it waits for the browser's data
// requests, which take docAccess.
ChmThumbnailTask::~ChmThumbnailTask() {
    delete host;
    host = nullptr;
    {
        ScopedCritSec lock(&docAccess);
        if (hwnd) {
            DestroyWindow(hwnd);
        }
        delete doc;
        for (u8* d : handedOut) {
            free(d);
        }
        handedOut.Reset();
    }
    DeleteCriticalSection(&docAccess);
    str::Free(homeUrl);
}

static void SafeDeleteChmThumbnailTask(ChmThumbnailTask* task) {
    logf("SafeDeleteChmThumbnailTask: about to delete ChmThumbnailTask: 0x%p\n", (void*)task);
    delete task;
}

void ChmThumbnailTask::Finish(RenderedBitmap* bmp) {
    // The receiver has its result already, so a further bitmap is freed here instead of leaking.
    if (finished) {
        delete bmp;
        return;
    }
    finished = true;
    // Stops the time-out from firing between now and the posted deletion.
    if (hwnd) {
        KillTimer(hwnd, kTimeOutTimerId);
    }
    onRendered->Call(bmp);
    // the browser is still inside its callback: it goes later
    uitask::Post(MkFnCallback(SafeDeleteChmThumbnailTask, this), "SafeDeleteChmThumbnailTask");
}

void ChmThumbnailTask::OnTimeOut() {
    logf("ChmThumbnailTask::OnTimeOut: '%s' did not load\n", homeUrl ? homeUrl : "");
    Finish(nullptr);
}

static void CALLBACK ThumbnailTimerProc(HWND hwnd, UINT, UINT_PTR, DWORD) {
    auto* task = (ChmThumbnailTask*)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    if (task) {
        task->OnTimeOut();
    }
}

bool ChmThumbnailTask::OnBeforeNavigate(const char*, bool newWindow) {
    return !newWindow;
}

void ChmThumbnailTask::OnDocumentComplete(const char* url) {
    if (!url || finished) {
        return;
    }
    if (*url == '/') {
        url++;
    }
    // Completion of any other URL is ignored; the task goes on waiting for the home page or the
    // timer.
    if (!str::Eq(url, homeUrl)) {
        return;
    }
    logf("ChmThumbnailTask::OnDocumentComplete: '%s'\n", url);
    // Captures twice the wanted size in each direction: for a 200 by 100 thumbnail the area is 400
    // by 200.
    Rect area(0, 0, size.dx * 2, size.dy * 2);
    HBITMAP hbmp = host ? host->TakeScreenshot(area, size) : nullptr;
    Finish(hbmp ? new RenderedBitmap(hbmp, size) : nullptr);
}

ByteSlice ChmThumbnailTask::GetDataForUrl(const char* url) {
    ScopedCritSec lock(&docAccess);
    if (!url || !doc) {
        return {};
    }
    ByteSlice data = doc->GetData(url::GetFullPathTemp(url));
    // The browser uses the buffer after this returns, so it is only recorded here and freed with
    // the task. Each request adds its own buffer, even for a repeated URL.
    if (data.d) {
        handedOut.Append(data.d);
    }
    return data;
}

void ChmThumbnailTask::OnLButtonDown() {
}

void ChmThumbnailTask::DownloadData(const char*, const ByteSlice&) {
}

void StartChmThumbnailTask(const char* path, Size size, OnBitmapRendered* onRendered) {
    ChmFile* doc = CreateChmFile(path);
    if (!doc) {
        onRendered->Call(nullptr);
        return;
    }
    auto* task = new ChmThumbnailTask();
    task->doc = doc;
    task->size = size;
    task->onRendered = onRendered;
    const char* home = ChmPathToUtf8Temp(doc->GetHomePath());
    // Stored without the leading '/', the form OnDocumentComplete compares with.
    task->homeUrl = str::Dup(*home == '/' ? home + 1 : home);

    // The scroll bars get extra room, so that the captured area stays clear of them.
    int dx = size.dx * 2 + GetSystemMetrics(SM_CXVSCROLL);
    int dy = size.dy * 2 + GetSystemMetrics(SM_CYHSCROLL);
    task->hwnd = CreateWindowExW(0, L"Static", L"BrowserCapture", WS_POPUP, 0, 0, dx, dy, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (task->hwnd) {
        SetWindowLongPtrW(task->hwnd, GWLP_USERDATA, (LONG_PTR)task);
        task->host = NewChmBrowserHost(task->hwnd, task);
    }
    // Covers a failed window as well, since the host is only created when there is one.
    if (!task->host) {
        // no browser calls into the task yet: it can go at once
        delete task;
        onRendered->Call(nullptr);
        return;
    }
    // Armed before navigating, so that Finish has a timer to stop however early the page
    // completes.
    SetTimer(task->hwnd, kTimeOutTimerId, kChmThumbnailTimeoutMs, ThumbnailTimerProc);
    task->host->SetVisible(true);
    task->host->NavigateToDataUrl(task->homeUrl);
}
