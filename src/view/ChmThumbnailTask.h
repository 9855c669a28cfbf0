// ChmThumbnailTask: a thumbnail of a CHM file's home page, taken from a
// hidden browser once the page has loaded. Exactly one bitmap (null when none
// can be made, also after the time-out) reaches the receiver. UI thread; the
// task lives until its posted deletion runs.
#pragma once

#include "base/SmallArray.h"
#include "toolkit/HtmlWindow.h"
#include "view/DocController.h"

class ChmFile;
class ChmBrowserHost;

// a page that never finishes loading gives no thumbnail after this long
constexpr UINT kChmThumbnailTimeoutMs = 15000;

class ChmThumbnailTask : public HtmlWindowCallback {
  public:
    ChmFile* doc = nullptr;
    HWND hwnd = nullptr;
    ChmBrowserHost* host = nullptr;
    Size size;
    OnBitmapRendered* onRendered = nullptr; // not owned
    // the home page as the browser reports it (no leading '/')
    char* homeUrl = nullptr;
    // every buffer handed to the browser, kept until the task goes
    SmallArray<u8*> handedOut;
    // guards doc and handedOut against the browser's data requests
    CRITICAL_SECTION docAccess;
    bool finished = false;

    ChmThumbnailTask();
    ~ChmThumbnailTask() override;

    // hands bmp (owned by the receiver) to onRendered unless a result went
    // there already, and schedules the task's deletion
    void Finish(RenderedBitmap* bmp);
    void OnTimeOut();

    bool OnBeforeNavigate(const char* url, bool newWindow) override;
    void OnDocumentComplete(const char* url) override;
    ByteSlice GetDataForUrl(const char* url) override;
    void OnLButtonDown() override;
    void DownloadData(const char* url, const ByteSlice& data) override;
};

// starts the task; onRendered gets null at once when it cannot start
void StartChmThumbnailTask(const char* path, Size size, OnBitmapRendered* onRendered);
