// ChmModel: the document controller of a CHM help file. Its pages are the
// home page and every further document URL of the table of contents, shown in
// a web-browser host that fetches every URL of the document through the model.
// UI thread, except GetDataForUrl (the browser's threads, under docAccess).
#pragma once

#include "base/PoolAllocator.h"
#include "base/SmallArray.h"
#include "base/StrVec.h"
#include "toolkit/HtmlWindow.h"
#include "view/DocController.h"

class ChmFile;
class ChmBrowserHost;

// one entry of the table of contents; strings live in the model's pool
struct ChmTocTraceItem {
    const char* title = nullptr;
    const char* url = nullptr; // may be null
    int level = 0;
    int pageNo = 0; // 0 for an entry without a page of the document
};

// a page handed to the browser; kept until the model goes
struct ChmCachedData {
    const char* url = nullptr; // in the pool
    u8* data = nullptr;
    size_t size = 0;
};

class ChmModel : public DocController {
  public:
    char* fileName = nullptr;
    ChmFile* doc = nullptr;
    // page n is entry n - 1
    StrVec pages;
    SmallArray<ChmTocTraceItem> tocTrace;
    TocTree* tocTree = nullptr; // owned; built on first request
    int currentPageNo = 1;
    // null until CreateHtmlWindow
    ChmBrowserHost* htmlWindow = nullptr;
    HtmlWindowCallback* htmlWindowCb = nullptr;
    // the last zoom set, applied again when a page has loaded
    float initZoom = kInvalidZoom;
    SmallArray<ChmCachedData> urlDataCache;
    // guards doc and urlDataCache; taken by the browser's data requests
    CRITICAL_SECTION docAccess;
    PoolAllocator pool;

    // null when the file is no readable CHM
    static ChmModel* Create(const char* path, ControllerCallback* cb);
    explicit ChmModel(ControllerCallback* cb);
    ~ChmModel() override;

    // the browser host under parent; false when none can be embedded
    bool CreateHtmlWindow(HWND parent);
    void DestroyHtmlWindow();
    // a tab shows its host while it is the current tab of the window
    void ShowHtmlWindow(bool show);

    // false without a browser host or for a URL that is no page of the list
    bool DisplayPage(const char* url);
    void Print(bool showUI);
    void FindInCurrentPage();
    void SelectAll();
    void CopySelection();
    LRESULT PassUIMsg(UINT msg, WPARAM wp, LPARAM lp);

    // browser callbacks
    bool OnBeforeNavigate(const char* url, bool newWindow);
    void OnDocumentComplete(const char* url);
    ByteSlice GetDataForUrl(const char* url);
    void OnLButtonDown();
    void DownloadData(const char* url, const ByteSlice& data);

    // DocController
    const char* FilePath() override;
    const char* DefaultFileExt() override;
    int PageCount() override;
    char* GetProperty(DocumentProperty prop) override;
    int CurrentPageNo() override;
    void GoToPage(int pageNo, bool addNavPoint) override;
    bool CanNavigate(int dir) override;
    void Navigate(int dir) override;
    void SetDisplayMode(DisplayMode mode, bool keepContinuous) override;
    DisplayMode GetDisplayMode() override;
    void SetPresentationMode(bool enable) override;
    void SetZoomVirtual(float zoom, Point* fixPt) override;
    float GetZoomVirtual(bool absolute) override;
    float GetNextZoomStep(float towardsLevel) override;
    void SetViewPortSize(Size size) override;
    TocTree* GetToc() override;
    void ScrollTo(int pageNo, RectF rect, float zoom) override;
    IPageDestination* GetNamedDest(const char* name) override;
    void GetDisplayState(FileState* fs) override;
    void CreateThumbnail(Size size, OnBitmapRendered* onRendered) override;
    bool HandleLink(IPageDestination* dest, ILinkHandler* linkHandler) override;
    ChmModel* AsChm() override;

  private:
    bool Load(const char* path);
    // 1-based, 0 when the URL is no page of the list
    int PageNoOfUrl(const char* url);
    IPageDestination* NewDestination(const char* url, int pageNo);
};
