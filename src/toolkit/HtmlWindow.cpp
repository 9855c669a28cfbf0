#include "toolkit/HtmlWindow.h"

#include <commctrl.h>
#include <exdispid.h>
#include <mshtml.h>

#include "base/Dpi.h"
#include "base/Log.h"
#include "base/SmallArray.h"
#include "base/StrConv.h"
#include "base/StrParse.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "base/LazyDlls.h"
#include "toolkit/HtmlSite.h"
#include "toolkit/ItsProtocol.h"

// Lock order: gHtmlWindowsLock is the only lock here; the owner's callback
// takes its own locks inside it.
static SRWLOCK gHtmlWindowsLock = SRWLOCK_INIT;
// indexed by windowId; a destroyed host leaves a null slot, ids are never reused
static SmallArray<HtmlWindow*> gHtmlWindows;
// Live hosts only, unlike the size of gHtmlWindows, which also counts the slots of destroyed ones.
// Its steps from 0 to 1 and from 1 to 0 register and unregister the scheme.
static LONG gHtmlWindowsCount = 0;
// Holds one reference while the scheme is registered and is null otherwise.
static IClassFactory* gInternetProtocolFactory = nullptr;

// the scheme's name, registered for this process while a host lives
static const WCHAR* kItsScheme = L"its";

// Holds the table lock for a scope. An SRW lock cannot be taken twice by one thread, so code
// inside the scope must use FindHtmlWindowByIdLocked. The owner's GetDataForUrl and DownloadData
// run inside it too, so they must not create, destroy or look up a host.
struct HtmlWindowsLock {
    HtmlWindowsLock() {
        AcquireSRWLockExclusive(&gHtmlWindowsLock);
    }
    ~HtmlWindowsLock() {
        ReleaseSRWLockExclusive(&gHtmlWindowsLock);
    }
};

bool IsBlankUrl(const char* url) {
    return str::EqI(url, "about:blank");
}

bool IsBlankUrl(const WCHAR* url) {
    return str::EqI(url, L"about:blank");
}

// Scales a zoom to the screen, with 96 DPI as the base: 150 percent at 144 DPI is 150 * 144 / 96 =
// 225.
int ZoomPercentToOptical(int percent, int zoomDPI) {
    return percent * zoomDPI / 96;
}

// The inverse, except that both directions round down: 110 percent at 120 DPI becomes 137, which
// comes back as 109. zoomDPI must not be 0.
int OpticalToZoomPercent(int optical, int zoomDPI) {
    return optical * 96 / zoomDPI;
}

// The caller must hold the lock. Null covers an id out of range, which may come straight from a
// URL, as well as the empty slot of a destroyed host.
static HtmlWindow* FindHtmlWindowByIdLocked(int id) {
    if (id < 0 || id >= gHtmlWindows.Isize()) {
        return nullptr;
    }
    return gHtmlWindows[id];
}

// The lock is gone on return, so the pointer is good only while the caller knows that the host
// lives. Page lookups keep the lock for their whole run instead.
HtmlWindow* FindHtmlWindowById(int id) {
    HtmlWindowsLock lock;
    return FindHtmlWindowByIdLocked(id);
}

int HtmlWindowsCount() {
    // An atomic read: it swaps 0 for 0 at most, so the count does not change.
    return (int)InterlockedCompareExchange(&gHtmlWindowsCount, 0, 0);
}

// No reference is added for the caller. The result is null when no host has registered the scheme.
IClassFactory* GetItsProtocolFactory() {
    return gInternetProtocolFactory;
}

// Finds the host by id and copies its page for the caller. The lock is held until the copy is
// done, so the host's destructor cannot finish while the callback's data is being read. copy is
// set only for Found and then holds a malloc'ed block that the caller must free. An empty page
// counts as NoData.
ItsPageResult CopyItsPage(int windowId, const char* path, ByteSlice& copy) {
    HtmlWindowsLock lock;
    HtmlWindow* win = FindHtmlWindowByIdLocked(windowId);
    if (!win || !win->htmlWinCb) {
        return ItsPageResult::NoHost;
    }
    ByteSlice data = win->htmlWinCb->GetDataForUrl(path);
    if (!data.d || data.size == 0) {
        return ItsPageResult::NoData;
    }
    u8* d = (u8*)malloc(data.size);
    if (!d) {
        logf("CopyItsPage: no memory for %d bytes\n", (int)data.size);
        return ItsPageResult::NoData;
    }
    memcpy(d, data.d, data.size);
    copy = ByteSlice(d, data.size);
    return ItsPageResult::Found;
}

// Same lookup as CopyItsPage, but the data goes straight to the owner without a copy, so
// DownloadData also runs under the lock.
ItsPageResult DownloadItsPage(int windowId, const char* path) {
    HtmlWindowsLock lock;
    HtmlWindow* win = FindHtmlWindowByIdLocked(windowId);
    if (!win || !win->htmlWinCb) {
        return ItsPageResult::NoHost;
    }
    ByteSlice data = win->htmlWinCb->GetDataForUrl(path);
    if (!data.d || data.size == 0) {
        return ItsPageResult::NoData;
    }
    win->htmlWinCb->DownloadData(path, data);
    return ItsPageResult::Found;
}

static void RegisterItsScheme() {
    IInternetSession* session = nullptr;
    HRESULT hr = lazydll::CoInternetGetSession(0, &session, 0);
    if (ReportIf(FAILED(hr))) {
        return;
    }
    // The previous factory must have been given up by UnregisterItsScheme, or overwriting the
    // pointer would leak it.
    ReportIf(nullptr != gInternetProtocolFactory);
    gInternetProtocolFactory = NewItsProtocolFactory();
    hr = session->RegisterNameSpace(gInternetProtocolFactory, kItsProtocolClsid, kItsScheme, 0, nullptr, 0);
    ReportIf(FAILED(hr));
    session->Release();
}

static void UnregisterItsScheme() {
    IInternetSession* session = nullptr;
    HRESULT hr = lazydll::CoInternetGetSession(0, &session, 0);
    if (SUCCEEDED(hr)) {
        session->UnregisterNameSpace(gInternetProtocolFactory, kItsScheme);
        session->Release();
    }
    if (gInternetProtocolFactory) {
        // The scheme was unregistered first so that the session lets go of its reference. A count
        // above 0 is reported because something else then still holds the factory.
        ULONG refCount = gInternetProtocolFactory->Release();
        ReportIf(refCount != 0);
        gInternetProtocolFactory = nullptr;
    }
}

HtmlWindow::HtmlWindow(HWND parent, HtmlWindowCallback* cb) {
    ReportIf(!parent);
    hwndParent = parent;
    htmlWinCb = cb;
    if (InterlockedIncrement(&gHtmlWindowsCount) == 1) {
        RegisterItsScheme();
    }
    {
        HtmlWindowsLock lock;
        gHtmlWindows.Append(this);
        // The slot's index is the id. Slots are not removed, so after hosts 0 and 1 the next is 2
        // even if both are gone, and an old URL cannot reach a newer host.
        windowId = gHtmlWindows.Isize() - 1;
    }
    // Has to be outside the block above, as FindHtmlWindowById takes the same lock.
    ReportIf(this != FindHtmlWindowById(windowId));
    // At least 96, which also keeps OpticalToZoomPercent from dividing by zero.
    zoomDPI = std::max(DpiGetRounded(parent), 96);
}

HtmlWindow* HtmlWindow::Create(HWND parent, HtmlWindowCallback* cb) {
    auto* res = new HtmlWindow(parent, cb);
    if (!res->CreateBrowser()) {
        // The destructor tests each interface before using it, so it can also clean up a host
        // whose browser was only partly built.
        delete res;
        return nullptr;
    }
    return res;
}

// Builds the control in the order OLE asks for: create, set the site, initialize, size, activate,
// then connect the events. Interfaces kept in members are released by the destructor, also after a
// failure; only the local references are released here.
bool HtmlWindow::CreateBrowser() {
    IUnknown* unk = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_ALL, IID_IUnknown, (void**)&unk);
    if (FAILED(hr) || !unk) {
        logf("HtmlWindow::CreateBrowser: CoCreateInstance failed: 0x%x\n", (unsigned)hr);
        return false;
    }
    unk->QueryInterface(IID_IViewObject, (void**)&viewObject);
    hr = unk->QueryInterface(IID_IOleObject, (void**)&oleObject);
    if (FAILED(hr) || !oleObject) {
        unk->Release();
        return false;
    }
    DWORD status = 0;
    oleObject->GetMiscStatus(DVASPECT_CONTENT, &status);
    // Comes with one reference for this method. SetClientSite lets the control take its own, and
    // once the local ones are released below, the site lives as long as the control holds it.
    IUnknown* siteUnk = NewFrameSite(this);
    IOleClientSite* clientSite = nullptr;
    siteUnk->QueryInterface(IID_IOleClientSite, (void**)&clientSite);
    // Some controls read ambient properties while initializing and so need their site before
    // InitNew. For the others it is set after activation.
    bool setClientSiteFirst = (status & OLEMISC_SETCLIENTSITEFIRST) != 0;
    if (setClientSiteFirst) {
        oleObject->SetClientSite(clientSite);
    }
    IPersistStreamInit* psInit = nullptr;
    if (SUCCEEDED(unk->QueryInterface(IID_IPersistStreamInit, (void**)&psInit))) {
        hr = psInit->InitNew();
        ReportIf(!SUCCEEDED(hr));
        psInit->Release();
    }
    bool ok = false;
    hr = unk->QueryInterface(IID_IOleInPlaceObject, (void**)&oleInPlaceObject);
    if (SUCCEEDED(hr) && oleInPlaceObject) {
        hr = oleInPlaceObject->GetWindow(&oleObjectHwnd);
        ok = SUCCEEDED(hr) && oleObjectHwnd;
    }
    if (ok) {
        ::SetActiveWindow(oleObjectHwnd);
        // The control starts out filling the parent's client area; OnSize keeps it that way later.
        RECT rc{};
        GetClientRect(hwndParent, &rc);
        oleInPlaceObject->SetObjectRects(&rc, &rc);
        // A control that is invisible at run time has nothing to activate, and that does not count
        // as a failure.
        if (!(status & OLEMISC_INVISIBLEATRUNTIME)) {
            hr = oleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, clientSite, 0, hwndParent, &rc);
            ok = SUCCEEDED(hr);
        }
    }
    if (ok && !setClientSiteFirst) {
        oleObject->SetClientSite(clientSite);
    }
    if (ok) {
        hr = unk->QueryInterface(IID_IWebBrowser2, (void**)&webBrowser);
        ok = SUCCEEDED(hr) && webBrowser;
    }
    if (ok) {
        IConnectionPointContainer* cpc = nullptr;
        hr = unk->QueryInterface(IID_IConnectionPointContainer, (void**)&cpc);
        ok = SUCCEEDED(hr) && cpc;
        if (ok) {
            hr = cpc->FindConnectionPoint(DIID_DWebBrowserEvents2, &connectionPoint);
            ok = SUCCEEDED(hr) && connectionPoint;
            cpc->Release();
        }
        if (ok) {
            IDispatch* sink = nullptr;
            // The site's EventSink. The connection point keeps its own reference, so this one can
            // go, and adviseCookie is what the destructor needs to end the connection.
            siteUnk->QueryInterface(IID_IDispatch, (void**)&sink);
            hr = connectionPoint->Advise(sink, &adviseCookie);
            ok = SUCCEEDED(hr);
            sink->Release();
        }
    }
    if (ok) {
        // These settings hide the browser's own bars and suppress its dialogs, since it is a part
        // of another window here.
        webBrowser->put_MenuBar(VARIANT_FALSE);
        webBrowser->put_AddressBar(VARIANT_FALSE);
        webBrowser->put_StatusBar(VARIANT_FALSE);
        webBrowser->put_ToolBar(VARIANT_FALSE);
        webBrowser->put_Silent(VARIANT_TRUE);
        webBrowser->put_RegisterAsBrowser(VARIANT_FALSE);
        webBrowser->put_RegisterAsDropTarget(VARIANT_TRUE);
        // Last, so that the parent's messages reach this object only when the browser is complete.
        SubclassHwnd();
    }
    if (clientSite) {
        clientSite->Release();
    }
    siteUnk->Release();
    unk->Release();
    return ok;
}

static LRESULT CALLBACK HtmlWindowWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                          DWORD_PTR refData) {
    // the host comes from the subclass's data: the window's own user data
    // belongs to whoever made the window
    auto* win = (HtmlWindow*)refData;
    switch (msg) {
        // Resizing is handled here in full and not passed on. A minimized window is skipped, as
        // its size would shrink the page to nothing. For a client area of 800 by 600, lparam is
        // 0x02580320: width in the low word, height in the high one.
        case WM_SIZE:
            if (wparam != SIZE_MINIMIZED) {
                win->OnSize(Size(LOWORD(lparam), HIWORD(lparam)));
                return 0;
            }
            break;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
            // the browser scrolls itself
            return 0;
        case WM_VSCROLL:
            // Scroll messages sent to the parent are forwarded to the browser's inner window,
            // which does the scrolling.
            win->SendMsg(msg, wparam, lparam);
            return 0;
        case WM_PARENTNOTIFY:
            // A click on the page goes to a child window, so the parent learns of it only through
            // this notification.
            if (LOWORD(wparam) == WM_LBUTTONDOWN) {
                win->OnLButtonDown();
            }
            break;
    }
    // dropped files, timers and the rest still reach the window's own procedure
    return DefSubclassProc(hwnd, msg, wparam, lparam);
}

void HtmlWindow::SubclassHwnd() {
    // One subclass per host. An id of 0 means none is installed, so it is reset below if the call
    // fails, and UnsubclassHwnd then has nothing to remove.
    if (ReportIf(subclassId)) {
        return;
    }
    subclassId = (UINT_PTR)NextSubclassId();
    BOOL ok = SetWindowSubclass(hwndParent, HtmlWindowWndProc, subclassId, (DWORD_PTR)this);
    if (ReportIf(!ok)) {
        subclassId = 0;
    }
}

void HtmlWindow::UnsubclassHwnd() {
    if (!subclassId) {
        return;
    }
    RemoveWindowSubclass(hwndParent, HtmlWindowWndProc, subclassId);
    subclassId = 0;
}

// Tears down in steps that stop calls into this object before its state goes. The subclass is
// removed first, then the control is deactivated, events are disconnected, and the control drops
// its site, which holds a plain pointer to this host. Until the table slot is cleared another
// thread may still ask the callback for a page, so the callback must outlive this destructor.
HtmlWindow::~HtmlWindow() {
    UnsubclassHwnd();
    if (oleInPlaceObject) {
        oleInPlaceObject->InPlaceDeactivate();
        oleInPlaceObject->UIDeactivate();
        oleInPlaceObject->Release();
        oleInPlaceObject = nullptr;
    }
    if (connectionPoint) {
        connectionPoint->Unadvise(adviseCookie);
        connectionPoint->Release();
        connectionPoint = nullptr;
    }
    if (oleObject) {
        oleObject->Close(OLECLOSE_NOSAVE);
        // Makes the control let go of the FrameSite.
        oleObject->SetClientSite(nullptr);
        oleObject->Release();
        oleObject = nullptr;
    }
    if (viewObject) {
        viewObject->Release();
    }
    if (htmlMoniker) {
        htmlMoniker->Release();
    }
    if (webBrowser) {
        webBrowser->Release();
    }
    {
        // waits for a page lookup of this host on another thread
        HtmlWindowsLock lock;
        HtmlWindow** slot = gHtmlWindows.at(windowId);
        if (slot) {
            ReportIf(nullptr == *slot);
            *slot = nullptr;
        }
    }
    // After the slot is cleared, so the scheme outlasts the last host that could be looked up.
    if (InterlockedDecrement(&gHtmlWindowsCount) == 0) {
        UnregisterItsScheme();
    }
    free(htmlSetInProgress);
    free(htmlSetInProgressUrl);
    free(currentURL);
}

// Starts a navigation and returns; the result arrives through OnBeforeNavigate and
// OnDocumentComplete. currentURL is cleared first and stays null until a page is complete, so url
// must not be currentURL itself.
void HtmlWindow::NavigateToUrl(const char* url) {
    str::FreePtr(&currentURL);
    if (!webBrowser) {
        return;
    }
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(ToWStrTemp(url));
    webBrowser->Navigate2(&v, nullptr, nullptr, nullptr, nullptr);
    // Frees the string as well, because the variant owns it.
    VariantClear(&v);
}

void HtmlWindow::NavigateToDataUrl(const char* url) {
    char* fullUrl = str::Format("its://%d/%s", windowId, url);
    NavigateToUrl(fullUrl);
    free(fullUrl);
}

// Shows HTML from memory. The browser needs a document to load it into, so the text is copied and
// kept while about:blank loads, and OnDocumentComplete does the rest. A second call before that
// replaces the first text. url may be null; it is only what the owner gets reported.
void HtmlWindow::SetHtml(const char* html, const char* url) {
    free(htmlSetInProgress);
    free(htmlSetInProgressUrl);
    htmlSetInProgress = str::Dup(html);
    htmlSetInProgressUrl = url ? str::Dup(url) : nullptr;
    NavigateToUrl("about:blank");
}

void HtmlWindow::GoBack() {
    if (webBrowser) {
        webBrowser->GoBack();
    }
}

void HtmlWindow::GoForward() {
    if (webBrowser) {
        webBrowser->GoForward();
    }
}

// Gives 100 when there is no browser or it does not report a number, so callers need no error
// path.
int HtmlWindow::GetZoomPercent() {
    ReportIf(zoomDPI < 96);
    if (!webBrowser) {
        return 100;
    }
    VARIANT vOut;
    VariantInit(&vOut);
    HRESULT hr = webBrowser->ExecWB(OLECMDID_OPTICAL_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, &vOut);
    if (FAILED(hr) || vOut.vt != VT_I4) {
        return 100;
    }
    return OpticalToZoomPercent(vOut.lVal, zoomDPI);
}

void HtmlWindow::SetZoomPercent(int percent) {
    ReportIf(zoomDPI < 96);
    if (!webBrowser) {
        return;
    }
    VARIANT vIn;
    VariantInit(&vIn);
    vIn.vt = VT_I4;
    // The browser's zoom does not take the screen's DPI into account, so it is mixed in here and
    // taken out again in GetZoomPercent. The percentage is not checked for a range.
    vIn.lVal = ZoomPercentToOptical(percent, zoomDPI);
    webBrowser->ExecWB(OLECMDID_OPTICAL_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &vIn, nullptr);
}

// Does nothing without a browser and drops the result, so callers do not learn whether the command
// ran.
static void ExecCommand(IWebBrowser2* wb, OLECMDID cmd, OLECMDEXECOPT opt) {
    if (wb) {
        wb->ExecWB(cmd, opt, nullptr, nullptr);
    }
}

void HtmlWindow::PrintCurrentPage(bool showUI) {
    ExecCommand(webBrowser, OLECMDID_PRINT, showUI ? OLECMDEXECOPT_PROMPTUSER : OLECMDEXECOPT_DONTPROMPTUSER);
}

void HtmlWindow::FindInCurrentPage() {
    ExecCommand(webBrowser, OLECMDID_FIND, OLECMDEXECOPT_PROMPTUSER);
}

void HtmlWindow::SelectAll() {
    ExecCommand(webBrowser, OLECMDID_SELECTALL, OLECMDEXECOPT_DODEFAULT);
}

void HtmlWindow::CopySelection() {
    ExecCommand(webBrowser, OLECMDID_COPY, OLECMDEXECOPT_DODEFAULT);
}

// The window that takes input lies three levels below the parent, so the first child is followed
// three times. If the chain is shorter, as before a document exists, the message is dropped and 0
// returned.
LRESULT HtmlWindow::SendMsg(UINT msg, WPARAM wparam, LPARAM lparam) {
    HWND h = GetWindow(hwndParent, GW_CHILD);
    h = h ? GetWindow(h, GW_CHILD) : nullptr;
    h = h ? GetWindow(h, GW_CHILD) : nullptr;
    if (!h) {
        return 0;
    }
    return SendMessageW(h, msg, wparam, lparam);
}

void HtmlWindow::SetVisible(bool visible) {
    ShowWindow(hwndParent, visible ? SW_SHOW : SW_HIDE);
    if (webBrowser) {
        webBrowser->put_Visible(visible ? VARIANT_TRUE : VARIANT_FALSE);
    }
}

// The caller owns the returned reference and must release it. Null means no browser or no document
// yet.
static IDispatch* GetDocumentDispatch(IWebBrowser2* wb) {
    if (!wb) {
        return nullptr;
    }
    IDispatch* doc = nullptr;
    if (FAILED(wb->get_Document(&doc))) {
        return nullptr;
    }
    return doc;
}

// Draws the document into a bitmap of the parent's size, then scales area, given in that bitmap's
// pixels, to size. An area of 800 by 600 and a size of 200 by 150 shrink it to a quarter each way.
// The caller must delete the returned bitmap; null means that nothing could be drawn.
HBITMAP HtmlWindow::TakeScreenshot(Rect area, Size size) {
    IDispatch* doc = GetDocumentDispatch(webBrowser);
    if (!doc) {
        return nullptr;
    }
    IViewObject2* view = nullptr;
    HRESULT hr = doc->QueryInterface(IID_IViewObject2, (void**)&view);
    doc->Release();
    if (FAILED(hr) || !view) {
        return nullptr;
    }
    RECT wr{};
    GetWindowRect(hwndParent, &wr);
    int dx = wr.right - wr.left;
    int dy = wr.bottom - wr.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP full = CreateCompatibleBitmap(screen, dx, dy);
    HBITMAP res = nullptr;
    if (mem && full) {
        HGDIOBJ prev = SelectObject(mem, full);
        RECTL bounds{0, 0, dx, dy};
        hr = view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, mem, mem, &bounds, nullptr, nullptr, 0);
        if (SUCCEEDED(hr)) {
            HDC memDst = CreateCompatibleDC(screen);
            res = CreateCompatibleBitmap(screen, size.dx, size.dy);
            if (memDst && res) {
                HGDIOBJ prevDst = SelectObject(memDst, res);
                // HALFTONE averages the source pixels, which keeps text in a shrunken page
                // recognizable; the default mode would drop lines.
                SetStretchBltMode(memDst, HALFTONE);
                StretchBlt(memDst, 0, 0, size.dx, size.dy, mem, area.x, area.y, area.dx, area.dy, SRCCOPY);
                // A bitmap can be selected into only one DC at a time, so it is taken out before
                // the caller gets it. The full-size bitmap is likewise deselected before it is
                // deleted.
                SelectObject(memDst, prevDst);
            }
            if (memDst) {
                DeleteDC(memDst);
            }
        }
        SelectObject(mem, prev);
    }
    if (full) {
        DeleteObject(full);
    }
    if (mem) {
        DeleteDC(mem);
    }
    ReleaseDC(nullptr, screen);
    view->Release();
    return res;
}

char* HtmlWindow::UrlForCallbackTemp(const WCHAR* url) {
    char* s = ToUtf8Temp(url ? url : L"");
    int protoWindowId = -1;
    char* path = nullptr;
    const char* ok = str::Parse(s, "its://%d/%S", &protoWindowId, &path);
    if (!ok) {
        return s;
    }
    ReportIf(protoWindowId != windowId);
    char* res = str::DupTemp(path);
    // The parser allocates path, so it is freed once the temporary copy exists.
    free(path);
    return res;
}

// Returns true to let the browser go on. currentURL is cleared even if the owner then refuses. A
// blank page is allowed without asking, because SetHtml uses one as its first step and the owner
// did not request it.
bool HtmlWindow::OnBeforeNavigate(const WCHAR* url, bool newWindow) {
    str::FreePtr(&currentURL);
    if (!htmlWinCb) {
        return true;
    }
    if (IsBlankUrl(url)) {
        return true;
    }
    return htmlWinCb->OnBeforeNavigate(UrlForCallbackTemp(url), newWindow);
}

void HtmlWindow::OnDocumentComplete(const WCHAR* url) {
    // Both tests are needed: a blank page with no stored text is an ordinary navigation, and
    // stored text must wait until the blank page is the one that completed.
    if (IsBlankUrl(url) && htmlSetInProgress) {
        LoadPendingHtml(htmlSetInProgress);
        if (htmlWinCb) {
            htmlWinCb->OnDocumentComplete(htmlSetInProgressUrl);
        }
        // Freed only after the callback, which gets the stored URL itself and not a copy. Clearing
        // the text also ends the two-step load, so it is not loaded a second time.
        str::FreePtr(&htmlSetInProgress);
        str::FreePtr(&htmlSetInProgressUrl);
        SetScrollbarToAuto();
        return;
    }
    str::ReplaceWithCopy(&currentURL, UrlForCallbackTemp(url));
    if (htmlWinCb) {
        htmlWinCb->OnDocumentComplete(currentURL);
    }
    SetScrollbarToAuto();
}

// The browser reports here when its back or forward command becomes available or not, and the
// flags keep the last report. Other commands are ignored.
void HtmlWindow::OnCommandStateChange(long command, bool enabled) {
    if (command == CSC_NAVIGATEBACK) {
        canGoBack = enabled;
    } else if (command == CSC_NAVIGATEFORWARD) {
        canGoForward = enabled;
    }
}

void HtmlWindow::OnLButtonDown() {
    if (htmlWinCb) {
        htmlWinCb->OnLButtonDown();
    }
}

// Tells the browser its new size in two ways, through its own width and height and through the
// rectangles of the in-place object. Either interface may be null.
void HtmlWindow::OnSize(Size size) {
    if (webBrowser) {
        webBrowser->put_Width(size.dx);
        webBrowser->put_Height(size.dy);
    }
    if (oleInPlaceObject) {
        RECT r{0, 0, size.dx, size.dy};
        oleInPlaceObject->SetObjectRects(&r, &r);
    }
}

// Lets the page show scrollbars only when it needs them. This is a property of the document, so it
// has to be set again after each page load. The method walks from document to body, releasing each
// interface once the next is obtained. A frameset page has no body element of this type and is
// left as it is.
void HtmlWindow::SetScrollbarToAuto() {
    IDispatch* docDisp = GetDocumentDispatch(webBrowser);
    if (!docDisp) {
        return;
    }
    IHTMLDocument2* doc = nullptr;
    docDisp->QueryInterface(IID_IHTMLDocument2, (void**)&doc);
    docDisp->Release();
    if (!doc) {
        return;
    }
    IHTMLElement* body = nullptr;
    doc->get_body(&body);
    doc->Release();
    if (!body) {
        return;
    }
    IHTMLBodyElement* bodyElem = nullptr;
    body->QueryInterface(IID_IHTMLBodyElement, (void**)&bodyElem);
    body->Release();
    if (!bodyElem) {
        return;
    }
    BSTR s = SysAllocString(L"auto");
    HRESULT hr = bodyElem->put_scroll(s);
    ReportIf(FAILED(hr));
    SysFreeString(s);
    bodyElem->Release();
}

void HtmlWindow::LoadPendingHtml(const char* html) {
    if (htmlMoniker) {
        htmlMoniker->Release();
    }
    // Kept in a member after the load has started, and released by the next load or by the
    // destructor.
    htmlMoniker = new HtmlMoniker();
    htmlMoniker->SetHtml(ByteSlice(html));
    char* baseUrl = str::Format("its://%d/", windowId);
    htmlMoniker->SetBaseUrl(ToWStrTemp(baseUrl));
    free(baseUrl);
    IDispatch* doc = GetDocumentDispatch(webBrowser);
    if (!doc) {
        return;
    }
    IPersistMoniker* pm = nullptr;
    doc->QueryInterface(IID_IPersistMoniker, (void**)&pm);
    doc->Release();
    if (!pm) {
        return;
    }
    // TRUE says that the data is already complete, which holds because the whole text is in
    // memory.
    HRESULT hr = pm->Load(TRUE, htmlMoniker, nullptr, STGM_READ);
    ReportIf(FAILED(hr));
    pm->Release();
}
