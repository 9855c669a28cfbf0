// HtmlWindow: hosts the system web-browser control inside a window someone
// else created and shows pages the program supplies through the "its" URL
// scheme ("its://<windowId>/<path>"). The owner answers through an
// HtmlWindowCallback. UI thread only, apart from the page lookups of the
// scheme, which run under the host table's lock.
#pragma once

#include <exdisp.h>
#include <ocidl.h>

#include "base/ByteSlice.h"
#include "base/Geometry.h"

class HtmlMoniker;

// the owner of an HtmlWindow; urls are UTF-8, for the program's own pages
// the path after "its://<windowId>/"
class HtmlWindowCallback {
  public:
    // false cancels the navigation
    virtual bool OnBeforeNavigate(const char* url, bool newWindow) = 0;
    virtual void OnDocumentComplete(const char* url) = 0;
    // empty when the path is unknown; may be called on the browser's
    // threads (the host table's lock is held meanwhile)
    virtual ByteSlice GetDataForUrl(const char* url) = 0;
    virtual void OnLButtonDown() = 0;
    virtual void DownloadData(const char* url, const ByteSlice& data) = 0;
    virtual ~HtmlWindowCallback() = default;
};

class HtmlWindow {
  public:
    int windowId = -1;
    HWND hwndParent = nullptr;
    IWebBrowser2* webBrowser = nullptr;
    IOleObject* oleObject = nullptr;
    IOleInPlaceObject* oleInPlaceObject = nullptr;
    IViewObject* viewObject = nullptr;
    IConnectionPoint* connectionPoint = nullptr;
    DWORD adviseCookie = 0;
    HtmlMoniker* htmlMoniker = nullptr;
    HWND oleObjectHwnd = nullptr;
    int zoomDPI = 96;
    char* htmlSetInProgress = nullptr;
    char* htmlSetInProgressUrl = nullptr;
    char* currentURL = nullptr;
    HtmlWindowCallback* htmlWinCb = nullptr; // not owned
    UINT_PTR subclassId = 0;
    // from the browser's command-state events
    bool canGoBack = false;
    bool canGoForward = false;

    // null when the browser control cannot be embedded
    static HtmlWindow* Create(HWND parent, HtmlWindowCallback* cb);
    // registers the host (and, for the first, the "its" scheme); no browser yet
    HtmlWindow(HWND parent, HtmlWindowCallback* cb);
    ~HtmlWindow();
    HtmlWindow(const HtmlWindow&) = delete;
    HtmlWindow& operator=(const HtmlWindow&) = delete;

    bool CreateBrowser();
    void SubclassHwnd();
    void UnsubclassHwnd();

    void NavigateToUrl(const char* url);
    void NavigateToDataUrl(const char* url);
    void SetHtml(const char* html, const char* url);
    void GoBack();
    void GoForward();
    int GetZoomPercent();
    void SetZoomPercent(int percent);
    void PrintCurrentPage(bool showUI);
    void FindInCurrentPage();
    void SelectAll();
    void CopySelection();
    LRESULT SendMsg(UINT msg, WPARAM wparam, LPARAM lparam);
    HBITMAP TakeScreenshot(Rect area, Size size);
    void SetVisible(bool visible);

    // from the site's event sink and the subclass procedure
    bool OnBeforeNavigate(const WCHAR* url, bool newWindow);
    void OnDocumentComplete(const WCHAR* url);
    void OnCommandStateChange(long command, bool enabled);
    void OnLButtonDown();
    void OnSize(Size size);

  private:
    void SetScrollbarToAuto();
    void LoadPendingHtml(const char* html);
    // the url as the callback sees it (temporary UTF-8)
    char* UrlForCallbackTemp(const WCHAR* url);
};

// the live host with that id; null for a destroyed host or an id no host
// ever had (ids come from URLs: no report)
HtmlWindow* FindHtmlWindowById(int id);
int HtmlWindowsCount();
bool IsBlankUrl(const char* url);
bool IsBlankUrl(const WCHAR* url);

// the optical zoom the browser is asked for, and the percent it stands for
int ZoomPercentToOptical(int percent, int zoomDPI);
int OpticalToZoomPercent(int optical, int zoomDPI);

enum class ItsPageResult { Found, NoHost, NoData };
// Under the host table's lock: the host's page as a heap copy (ownership
// passes to the caller), so a host destroyed meanwhile is never touched.
ItsPageResult CopyItsPage(int windowId, const char* path, ByteSlice& copy);
// under the same lock: hands the page to the host's DownloadData
ItsPageResult DownloadItsPage(int windowId, const char* path);
// the registered factory of the scheme, null while no host lives
IClassFactory* GetItsProtocolFactory();
