/*
 * Tests the HTML host from two sides: what it passes to its owner, and what it answers to urlmon
 * and the browser control. An "its" URL carries a window id followed by a page path; the protocol
 * finds the window by that id and asks its owner for the bytes. Most checks call the COM
 * interfaces directly, so they need no rendered page. The scheme's factory is registered only
 * while a host window exists, so a test has to create its window first and delete it before it
 * ends.
 */
#include <gtest/gtest.h>

#include <exdispid.h>
#include <olectl.h>
#include <urlmon.h>

#include <map>
#include <string>
#include <vector>

#include "../base/ReportWatch.h"
#include "ToolkitTestUtil.h"
#include "toolkit/HtmlSite.h"
#include "toolkit/HtmlWindow.h"
#include "toolkit/ItsProtocol.h"

// an owner that serves pages from a table and records what it heard
struct FakeOwner : HtmlWindowCallback {
    // Keyed by the path after the window id, such as "dir/page.htm", not by the whole URL.
    std::map<std::string, std::string> pages;
    std::vector<std::string> navigations;
    std::vector<std::string> completed;
    std::vector<std::string> downloads;
    std::vector<std::string> requests;
    bool allow = true;

    bool OnBeforeNavigate(const char* url, bool) override {
        // Recorded before the answer is given, so refused navigations are listed too.
        navigations.push_back(url);
        return allow;
    }
    void OnDocumentComplete(const char* url) override {
        completed.push_back(url ? url : "");
    }
    ByteSlice GetDataForUrl(const char* url) override {
        requests.push_back(url);
        auto it = pages.find(url);
        if (it == pages.end()) {
            return {};
        }
        // The slice points into the string held by the map, so it is good only until that entry is
        // changed or removed. An unknown page gives an empty slice, which the protocol turns into
        // INET_E_DATA_NOT_AVAILABLE.
        return ByteSlice((const u8*)it->second.data(), it->second.size());
    }
    void OnLButtonDown() override {
    }
    void DownloadData(const char* url, const ByteSlice&) override {
        downloads.push_back(url);
    }
};

// records what a protocol reports to the browser
struct RecordingSink : IInternetProtocolSink {
    std::vector<ULONG> progress;
    std::wstring mimeType;
    DWORD dataFlags = 0;
    ULONG dataMax = 0;
    // Starts as E_PENDING so that a missing ReportResult call cannot pass for S_OK.
    HRESULT result = E_PENDING;
    DWORD error = 0;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IInternetProtocolSink) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        // The sink lives on the stack, so the counts are constants and Release() deletes nothing.
        // A protocol that was started with it must be released before the sink goes out of scope.
        return 2;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        return 1;
    }
    STDMETHODIMP Switch(PROTOCOLDATA*) override {
        return S_OK;
    }
    STDMETHODIMP ReportProgress(ULONG status, LPCWSTR text) override {
        progress.push_back(status);
        if (status == BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE) {
            // Copies the text, since the pointer belongs to the caller. Other status codes leave
            // only their number in progress.
            mimeType = text;
        }
        return S_OK;
    }
    STDMETHODIMP ReportData(DWORD flags, ULONG, ULONG max) override {
        dataFlags = flags;
        dataMax = max;
        return S_OK;
    }
    STDMETHODIMP ReportResult(HRESULT hr, DWORD err, LPCWSTR) override {
        result = hr;
        error = err;
        return S_OK;
    }
};

struct HtmlHost : ::testing::Test {
    RecordingWnd parent;
    FakeOwner owner;

    void SetUp() override {
        // Embedding a control and drag and drop need OLE on this thread, not just COM. TearDown
        // makes the matching call.
        OleInitialize(nullptr);
        ASSERT_TRUE(parent.CreateTopLevel(Rect(10, 10, 300, 200), true));
        // Catches a host window left behind by an earlier test.
        ASSERT_EQ(HtmlWindowsCount(), 0);
    }
    void TearDown() override {
        OleUninitialize();
    }
    // Returns null when no host window exists, because there is no factory then. The caller
    // releases the protocol it gets.
    IInternetProtocol* NewProtocol() {
        IClassFactory* f = GetItsProtocolFactory();
        if (!f) {
            return nullptr;
        }
        IInternetProtocol* p = nullptr;
        f->CreateInstance(nullptr, IID_IInternetProtocol, (void**)&p);
        return p;
    }
    static std::wstring Url(int id, const char* path) {
        std::string s = "its://" + std::to_string(id) + "/" + path;
        return std::wstring(s.begin(), s.end());
    }
};

TEST_F(HtmlHost, ItsSchemeServesPagesThroughUrlmon) {
    owner.pages["dir/page.htm"] = "<html>hello</html>";
    auto* win = new HtmlWindow(parent.hwnd, &owner);
    EXPECT_EQ(HtmlWindowsCount(), 1);
    ASSERT_TRUE(GetItsProtocolFactory());
    // Kept apart from the window, which is deleted before the id is compared with the next one.
    int id = win->windowId;

    // urlmon hands "its" URLs to the registered scheme, which asks the owner
    // (Wine's urlmon then fails the blocking read itself, so only the
    // request is checked here; the protocol's reads are tested below)
    IStream* stream = nullptr;
    HRESULT hr = URLOpenBlockingStreamW(nullptr, Url(id, "dir/page.htm").c_str(), &stream, 0, nullptr);
    if (SUCCEEDED(hr) && stream) {
        // Zeroed and read one byte short, so the text is terminated however much arrives.
        char buf[64]{};
        ULONG n = 0;
        stream->Read(buf, sizeof(buf) - 1, &n);
        stream->Release();
        EXPECT_STREQ(buf, "<html>hello</html>");
    }
    // The exact list shows that the owner was asked once, and with the path instead of the full
    // URL.
    EXPECT_EQ(owner.requests, std::vector<std::string>({"dir/page.htm"}));

    delete win;
    EXPECT_EQ(HtmlWindowsCount(), 0);
    EXPECT_EQ(GetItsProtocolFactory(), nullptr);

    // a new host registers afresh under a new id
    win = new HtmlWindow(parent.hwnd, &owner);
    // A higher id means that a URL made for the old host cannot reach the new one.
    EXPECT_GT(win->windowId, id);
    EXPECT_TRUE(GetItsProtocolFactory());
    delete win;
}

TEST_F(HtmlHost, ProtocolStartAndRead) {
    owner.pages["ten.txt"] = "0123456789";
    auto* win = new HtmlWindow(parent.hwnd, &owner);
    int id = win->windowId;
    IInternetProtocol* p = NewProtocol();
    ASSERT_TRUE(p);
    RecordingSink sink;
    // Start() delivers its reports before it returns, so the sink can be checked without pumping
    // messages.
    ASSERT_EQ(p->Start(Url(id, "ten.txt").c_str(), &sink, nullptr, 0, 0), S_OK);
    EXPECT_EQ(sink.mimeType, L"text/plain");
    // 13 is 1 + 4 + 8, the BSCF bits for first notification, last notification and data fully
    // available: the page is announced in a single report.
    EXPECT_EQ(sink.dataFlags, 13u);
    EXPECT_EQ(sink.dataMax, 10u);
    EXPECT_EQ(sink.result, S_OK);
    EXPECT_EQ(sink.error, 200u);
    EXPECT_EQ(sink.progress.front(), (ULONG)BINDSTATUS_FINDINGRESOURCE);

    // the protocol keeps its own copy: the owner's bytes may change or go
    owner.pages["ten.txt"] = "XXXXXXXXXX";
    std::string got;
    std::vector<ULONG> sizes;
    // Smaller than the page on purpose: 10 bytes have to arrive as 4, 4 and 2, and the next read
    // reports the end.
    char buf[4];
    for (;;) {
        // The odd starting value shows that Read() itself sets the count to 0 at the end.
        ULONG n = 77;
        HRESULT hr = p->Read(buf, sizeof(buf), &n);
        // Any result but S_OK leaves the loop, so a failing read cannot make it run forever.
        if (hr != S_OK) {
            EXPECT_EQ(hr, S_FALSE);
            EXPECT_EQ(n, 0u);
            break;
        }
        sizes.push_back(n);
        got.append(buf, n);
    }
    EXPECT_EQ(got, "0123456789");
    EXPECT_EQ(sizes, std::vector<ULONG>({4, 4, 2}));
    p->Release();

    struct Case {
        std::wstring url;
        HRESULT expected;
    };
    ReportWatch reports;
    // Three kinds of failure are told apart: the window exists but its owner lacks the page, the
    // URL is not a well-formed "its" URL, or the URL is well formed but its id names no window.
    const Case cases[] = {
        {Url(id, "nothere.htm"), INET_E_DATA_NOT_AVAILABLE},
        {L"its:/nonsense", INET_E_INVALID_URL},
        {L"http://example.invalid/", INET_E_INVALID_URL},
        {Url(id + 1000, "ten.txt"), INET_E_OBJECT_NOT_FOUND},
        {Url(-5, "ten.txt"), INET_E_OBJECT_NOT_FOUND},
    };
    for (const Case& c : cases) {
        p = NewProtocol();
        RecordingSink s;
        EXPECT_EQ(p->Start(c.url.c_str(), &s, nullptr, 0, 0), c.expected);
        p->Release();
    }
    // ids out of range are answered quietly
    EXPECT_EQ(reports.Count(), 0) << reports.Last();

    // a request for a host destroyed meanwhile finds nothing
    auto* other = new HtmlWindow(parent.hwnd, &owner);
    int otherId = other->windowId;
    // The window is looked up in Start(), not when the protocol is created, so deleting it in
    // between has to be noticed. The first window keeps the factory registered meanwhile.
    p = NewProtocol();
    delete other;
    RecordingSink s;
    EXPECT_EQ(p->Start(Url(otherId, "ten.txt").c_str(), &s, nullptr, 0, 0), INET_E_OBJECT_NOT_FOUND);
    p->Release();
    delete win;
}

TEST(ItsMimeType, ByExtensionThenContent) {
    const u8 png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0};
    const u8 gif[] = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* path;
        ByteSlice data;
        const char* expected;
    };
    // Recognised content wins over the extension: PNG bytes under a .GIF name give image/png.
    // Otherwise the extension decides, whatever its case and ignoring a part after ';', and an
    // unknown or missing one falls back to text/html.
    const Case cases[] = {
        {"pics/a.GIF", ByteSlice(gif, sizeof(gif)), "image/gif"},
        {"pics/a.GIF", ByteSlice(png, sizeof(png)), "image/png"},
        {"page.htm;frag=1", ByteSlice("x"), "text/html"},
        {"noextension", ByteSlice("x"), "text/html"},
        {"style.CSS", ByteSlice("x"), "text/css"},
        {"a.unknownext123", ByteSlice("x"), "text/html"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(GetItsMimeTypeTemp(c.path, c.data), c.expected) << c.path;
    }
}

TEST(HtmlZoom, PercentAndOpticalZoom) {
    // Optical zoom is the percentage scaled by DPI over 96: 100 * 144 / 96 = 150, and 150 * 96 /
    // 144 = 100 on the way back. At 96 DPI the two are equal.
    EXPECT_EQ(ZoomPercentToOptical(100, 144), 150);
    EXPECT_EQ(OpticalToZoomPercent(150, 144), 100);
    EXPECT_EQ(ZoomPercentToOptical(125, 96), 125);
}

// The variant holds only the address, so what the event handler writes lands in the caller's
// variable, which must outlive the variant.
static VARIANT BoolRef(VARIANT_BOOL* b) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF | VT_BOOL;
    v.pboolVal = b;
    return v;
}

// The variant borrows the string. The caller frees it with SysFreeString, so VariantClear must not
// be called on this variant as well.
static VARIANT Bstr(BSTR s) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = s;
    return v;
}

TEST_F(HtmlHost, NavigationEventsReachTheOwner) {
    auto* win = new HtmlWindow(parent.hwnd, &owner);
    std::wstring own = Url(win->windowId, "a/b.htm");
    EXPECT_TRUE(win->OnBeforeNavigate(own.c_str(), false));
    EXPECT_TRUE(win->OnBeforeNavigate(L"about:blank", false));
    EXPECT_TRUE(win->OnBeforeNavigate(L"https://example.invalid/x", false));
    // The host's own URL is cut down to its path, a foreign one is passed on whole, and
    // about:blank is allowed without asking the owner.
    EXPECT_EQ(owner.navigations, std::vector<std::string>({"a/b.htm", "https://example.invalid/x"}));
    win->OnDocumentComplete(own.c_str());
    ASSERT_TRUE(win->currentURL);
    EXPECT_STREQ(win->currentURL, "a/b.htm");
    EXPECT_EQ(owner.completed.back(), "a/b.htm");
    // a navigation clears the URL until its page completes
    win->OnBeforeNavigate(L"about:blank", false);
    EXPECT_EQ(win->currentURL, nullptr);

    // through the site's event sink, as the browser calls it
    IUnknown* site = NewFrameSite(win);
    IDispatch* sink = nullptr;
    ASSERT_EQ(site->QueryInterface(DIID_DWebBrowserEvents2, (void**)&sink), S_OK);
    // The owner now refuses, and cancel starts as false, so a true value afterwards can only come
    // from the handler.
    owner.allow = false;
    BSTR url = SysAllocString(own.c_str());
    VARIANT_BOOL cancel = VARIANT_FALSE;
    // BeforeNavigate2(pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel), last first
    VARIANT args[7];
    for (VARIANT& a : args) {
        VariantInit(&a);
    }
    args[0] = BoolRef(&cancel);
    // With the arguments reversed, the second of seven stands at index 7 - 2 = 5, and Cancel, the
    // seventh, at 0.
    args[5] = Bstr(url);
    DISPPARAMS params{args, nullptr, 7, 0};
    EXPECT_EQ(sink->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(cancel, VARIANT_TRUE);
    // a new-window request of the old kind is never cancelled
    cancel = VARIANT_TRUE;
    VARIANT nw[2];
    VariantInit(&nw[1]);
    // Cancel is the last parameter here too, hence index 0. It starts as true so that the handler
    // has to write false itself.
    nw[0] = BoolRef(&cancel);
    DISPPARAMS nwParams{nw, nullptr, 2, 0};
    sink->Invoke(DISPID_NEWWINDOW2, IID_NULL, 0, DISPATCH_METHOD, &nwParams, nullptr, nullptr, nullptr);
    EXPECT_EQ(cancel, VARIANT_FALSE);
    // CommandStateChange(Command, Enable) keeps the back and forward flags
    VARIANT cs[2];
    VariantInit(&cs[0]);
    VariantInit(&cs[1]);
    // Reversed again: index 1 is the command and index 0 is whether it is enabled.
    cs[1].vt = VT_I4;
    cs[1].lVal = CSC_NAVIGATEBACK;
    cs[0].vt = VT_BOOL;
    cs[0].boolVal = VARIANT_TRUE;
    DISPPARAMS csParams{cs, nullptr, 2, 0};
    sink->Invoke(DISPID_COMMANDSTATECHANGE, IID_NULL, 0, DISPATCH_METHOD, &csParams, nullptr, nullptr, nullptr);
    EXPECT_TRUE(win->canGoBack);
    // A report changes only the flag its command names, so forward stays off until its own report
    // arrives.
    EXPECT_FALSE(win->canGoForward);
    cs[1].lVal = CSC_NAVIGATEFORWARD;
    sink->Invoke(DISPID_COMMANDSTATECHANGE, IID_NULL, 0, DISPATCH_METHOD, &csParams, nullptr, nullptr, nullptr);
    EXPECT_TRUE(win->canGoForward);
    // an ambient property
    VARIANT res;
    VariantInit(&res);
    EXPECT_EQ(sink->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, &res, nullptr,
                           nullptr),
              S_OK);
    EXPECT_EQ(res.vt, VT_BOOL);
    SysFreeString(url);
    sink->Release();
    // A count of 0 proves that the references taken above were given back. The site is released
    // before the window it was made for.
    EXPECT_EQ(site->Release(), 0u);
    delete win;
}

TEST_F(HtmlHost, SubclassPassesOtherMessagesOn) {
    // Installed before the host subclasses the window. The newest subclass is called first, so the
    // recorder sees only the messages that the host passes on.
    MessageRecorder rec;
    rec.Install(parent.hwnd);
    SetWindowLongPtrW(parent.hwnd, GWLP_USERDATA, 0x1234);
    auto* win = new HtmlWindow(parent.hwnd, &owner);
    win->SubclassHwnd();
    // WM_SIZE is the host's, wheels are swallowed
    SendMessageW(parent.hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(200, 100));
    SendMessageW(parent.hwnd, WM_MOUSEWHEEL, 0, 0);
    EXPECT_FALSE(rec.Saw(WM_SIZE));
    EXPECT_FALSE(rec.Saw(WM_MOUSEWHEEL));
    // Deleting the host takes its subclass off, so the same wheel message now gets through.
    delete win;
    SendMessageW(parent.hwnd, WM_MOUSEWHEEL, 0, 0);
    EXPECT_TRUE(rec.Saw(WM_MOUSEWHEEL));
    // the window's own user data is not the host's
    EXPECT_EQ(GetWindowLongPtrW(parent.hwnd, GWLP_USERDATA), 0x1234);
    rec.Remove();
}

TEST_F(HtmlHost, SubclassSeesTimersAndMinimizedSizes) {
    MessageRecorder rec;
    rec.Install(parent.hwnd);
    auto* win = new HtmlWindow(parent.hwnd, &owner);
    win->SubclassHwnd();
    SendMessageW(parent.hwnd, WM_TIMER, 77, 0);
    SendMessageW(parent.hwnd, WM_USER + 5, 0, 0);
    // Unlike the restored size in the test above, a minimized one gives the host nothing to lay
    // out and is passed on.
    SendMessageW(parent.hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_TRUE(rec.Saw(WM_TIMER));
    EXPECT_TRUE(rec.Saw(WM_USER + 5));
    EXPECT_TRUE(rec.Saw(WM_SIZE));
    delete win;
    rec.Remove();
}

// Wine embeds its browser control even without an engine to show pages;
// either way nothing stays registered after the host goes.
TEST_F(HtmlHost, CreateEmbedsOrFailsCleanly) {
    HtmlWindow* win = HtmlWindow::Create(parent.hwnd, &owner);
    if (win) {
        EXPECT_TRUE(win->webBrowser);
        EXPECT_TRUE(win->connectionPoint);
        // Create() hooks the parent window as well, whereas the tests that use the constructor
        // call SubclassHwnd() themselves.
        EXPECT_NE(win->subclassId, 0u);
        EXPECT_GT(win->GetZoomPercent(), 0);
        delete win;
    }
    EXPECT_EQ(HtmlWindowsCount(), 0);
    EXPECT_EQ(GetItsProtocolFactory(), nullptr);
}

#include <docobj.h>
#include <downloadmgr.h>
#include <mshtmhst.h>
#include <servprov.h>

// What the site answers the browser control, interface by interface: the
// fixed results the control relies on, ambient properties, services and
// dropped files.
TEST_F(HtmlHost, SiteAnswersTheControl) {
    auto* win = new HtmlWindow(parent.hwnd, &owner);
    IUnknown* site = NewFrameSite(win);
    ASSERT_TRUE(site);
    // Gives the reference back at once and returns only the result code, so the final count of the
    // site is not disturbed.
    auto query = [&](REFIID iid) {
        void* p = nullptr;
        HRESULT hr = site->QueryInterface(iid, &p);
        if (p) {
            ((IUnknown*)p)->Release();
        }
        return hr;
    };
    const IID* known[] = {&IID_IUnknown, &IID_IOleWindow, &IID_IOleInPlaceUIWindow, &IID_IOleInPlaceFrame,
                          &IID_IOleInPlaceSite, &IID_IOleInPlaceSiteEx, &IID_IOleInPlaceSiteWindowless,
                          &IID_IOleClientSite, &IID_IOleControlSite, &IID_IOleCommandTarget, &IID_IParseDisplayName,
                          &IID_IOleContainer, &IID_IOleItemContainer, &IID_IDispatch, &DIID_DWebBrowserEvents2,
                          &IID_IAdviseSink, &IID_IAdviseSink2, &IID_IAdviseSinkEx, &IID_IDocHostUIHandler,
                          &IID_IDropTarget, &IID_IServiceProvider};
    for (const IID* iid : known) {
        EXPECT_EQ(query(*iid), S_OK);
    }
    EXPECT_EQ(query(IID_IPersistStream), E_NOINTERFACE);
    EXPECT_EQ(site->QueryInterface(IID_IUnknown, nullptr), E_INVALIDARG);

    IOleInPlaceFrame* frame = nullptr;
    ASSERT_EQ(site->QueryInterface(IID_IOleInPlaceFrame, (void**)&frame), S_OK);
    HWND hwnd = nullptr;
    EXPECT_EQ(frame->GetWindow(&hwnd), S_OK);
    EXPECT_EQ(hwnd, parent.hwnd);
    EXPECT_EQ(frame->GetWindow(nullptr), E_INVALIDARG);
    RECT r{};
    // The site grants no border space, so the control cannot place toolbars in the frame.
    EXPECT_EQ(frame->GetBorder(&r), INPLACE_E_NOTOOLSPACE);
    EXPECT_EQ(frame->GetBorder(nullptr), E_INVALIDARG);
    EXPECT_EQ(frame->RequestBorderSpace(&r), INPLACE_E_NOTOOLSPACE);
    EXPECT_EQ(frame->TranslateAccelerator(nullptr, 0), E_NOTIMPL);
    EXPECT_EQ(frame->SetStatusText(L"x"), S_OK);
    frame->Release();

    IOleInPlaceSiteWindowless* ips = nullptr;
    ASSERT_EQ(site->QueryInterface(IID_IOleInPlaceSiteWindowless, (void**)&ips), S_OK);
    // S_FALSE still passes SUCCEEDED(), so a refusal has to be compared by its exact value.
    EXPECT_EQ(ips->RequestUIActivate(), S_FALSE);
    EXPECT_EQ(ips->GetCapture(), S_FALSE);
    EXPECT_EQ(ips->SetCapture(TRUE), S_FALSE);
    HDC dc = nullptr;
    EXPECT_EQ(ips->GetDC(nullptr, 0, &dc), E_NOTIMPL);
    EXPECT_EQ(ips->GetDC(nullptr, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(ips->CanInPlaceActivate(), S_OK);
    // Starts as true to show that the call writes false.
    BOOL noRedraw = TRUE;
    EXPECT_EQ(ips->OnInPlaceActivateEx(&noRedraw, 0), S_OK);
    EXPECT_FALSE(noRedraw);
    IOleInPlaceFrame* f2 = nullptr;
    IOleInPlaceUIWindow* doc = nullptr;
    RECT pos{}, clip{};
    OLEINPLACEFRAMEINFO info{sizeof(info)};
    EXPECT_EQ(ips->GetWindowContext(&f2, &doc, &pos, &clip, &info), S_OK);
    EXPECT_TRUE(f2 && doc);
    EXPECT_FALSE(info.fMDIApp);
    EXPECT_EQ(info.hwndFrame, parent.hwnd);
    EXPECT_EQ(info.cAccelEntries, 0u);
    // Both pointers come with a reference of their own; keeping one would leave the site's last
    // count above 0.
    if (f2) f2->Release();
    if (doc) doc->Release();
    // f2 and doc still hold the old addresses here, so the null checks below show that a failing
    // call clears its outputs.
    EXPECT_EQ(ips->GetWindowContext(&f2, &doc, nullptr, &clip, &info), E_INVALIDARG);
    EXPECT_EQ(f2, nullptr);
    EXPECT_EQ(doc, nullptr);
    ips->Release();

    IOleCommandTarget* cmd = nullptr;
    ASSERT_EQ(site->QueryInterface(IID_IOleCommandTarget, (void**)&cmd), S_OK);
    OLECMD c{OLECMDID_PRINT, 0};
    // A null group means the standard OLE commands. QueryStatus turns down the group, while Exec
    // answers that the command is not supported.
    EXPECT_EQ(cmd->QueryStatus(nullptr, 1, &c, nullptr), OLECMDERR_E_UNKNOWNGROUP);
    EXPECT_EQ(cmd->QueryStatus(nullptr, 1, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(cmd->Exec(nullptr, OLECMDID_PRINT, 0, nullptr, nullptr), OLECMDERR_E_NOTSUPPORTED);
    cmd->Release();

    IOleItemContainer* cont = nullptr;
    ASSERT_EQ(site->QueryInterface(IID_IOleItemContainer, (void**)&cont), S_OK);
    // A non-null start value shows that the failing call clears the output itself.
    void* obj = (void*)1;
    EXPECT_EQ(cont->GetObject((LPOLESTR)L"x", 0, nullptr, IID_IUnknown, &obj), MK_E_NOOBJECT);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(cont->IsRunning((LPOLESTR)L"x"), MK_E_NOOBJECT);
    EXPECT_EQ(cont->IsRunning(nullptr), E_INVALIDARG);
    EXPECT_EQ(cont->EnumObjects(0, nullptr), E_NOTIMPL);
    EXPECT_EQ(cont->LockContainer(TRUE), S_OK);
    cont->Release();

    IDocHostUIHandler* ui = nullptr;
    ASSERT_EQ(site->QueryInterface(IID_IDocHostUIHandler, (void**)&ui), S_OK);
    DOCHOSTUIINFO hi{sizeof(hi)};
    EXPECT_EQ(ui->GetHostInfo(&hi), S_OK);
    // Compared as a whole, so an extra flag would fail the test just as a missing one would.
    EXPECT_EQ(hi.dwFlags, (DWORD)(DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_NO3DOUTERBORDER));
    EXPECT_EQ(hi.dwDoubleClick, (DWORD)DOCHOSTUIDBLCLK_DEFAULT);
    EXPECT_EQ(ui->GetHostInfo(nullptr), S_FALSE);
    POINT pt{};
    // S_FALSE tells the control that the host showed no menu, which leaves the control to show its
    // own.
    EXPECT_EQ(ui->ShowContextMenu(0, &pt, nullptr, nullptr), S_FALSE);
    EXPECT_EQ(ui->TranslateAccelerator(nullptr, nullptr, 0), S_FALSE);
    IDispatch* ext = (IDispatch*)1;
    EXPECT_EQ(ui->GetExternal(&ext), S_FALSE);
    EXPECT_EQ(ext, nullptr);
    IDropTarget* dt = nullptr;
    EXPECT_EQ(ui->GetDropTarget(nullptr, &dt), S_OK);
    EXPECT_TRUE(dt);
    if (dt) dt->Release();
    EXPECT_EQ(ui->HideUI(), E_NOTIMPL);
    ui->Release();

    // ambient properties, asked as property gets
    IDispatch* disp = nullptr;
    ASSERT_EQ(site->QueryInterface(IID_IDispatch, (void**)&disp), S_OK);
    struct Ambient {
        DISPID id;
        VARTYPE vt;
        LONG value;
    };
    const Ambient ambients[] = {
        {DISPID_AMBIENT_APPEARANCE, VT_BOOL, VARIANT_TRUE},    {DISPID_AMBIENT_SHOWHATCHING, VT_BOOL, VARIANT_TRUE},
        {DISPID_AMBIENT_SHOWGRABHANDLES, VT_BOOL, VARIANT_TRUE}, {DISPID_AMBIENT_USERMODE, VT_BOOL, VARIANT_TRUE},
        {DISPID_AMBIENT_LOCALEID, VT_I4, 0},
        {DISPID_AMBIENT_FORECOLOR, VT_I4, (LONG)GetSysColor(COLOR_WINDOWTEXT)},
        {DISPID_AMBIENT_BACKCOLOR, VT_I4, (LONG)GetSysColor(COLOR_WINDOW)},
    };
    for (const Ambient& a : ambients) {
        VARIANT v;
        VariantInit(&v);
        EXPECT_EQ(disp->Invoke(a.id, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, &v, nullptr, nullptr), S_OK) << a.id;
        EXPECT_EQ(v.vt, a.vt) << a.id;
        // A VT_BOOL fills only 16 bits of the union. boolVal widens to -1, which equals
        // VARIANT_TRUE, while lVal would read the same bits as 65535.
        EXPECT_EQ(a.vt == VT_BOOL ? (LONG)v.boolVal : v.lVal, a.value) << a.id;
    }
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(disp->Invoke(DISPID_AMBIENT_FONT, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, &v, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(disp->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, nullptr, nullptr,
                           nullptr),
              E_INVALIDARG);
    EXPECT_EQ(disp->GetTypeInfoCount(nullptr), E_NOTIMPL);
    disp->Release();

    // the download-manager service, and nothing else
    IServiceProvider* sp = nullptr;
    ASSERT_EQ(site->QueryInterface(IID_IServiceProvider, (void**)&sp), S_OK);
    // Serves as the service id here and as the interface id when the download manager is queried
    // below.
    const GUID sidDownload = {0x988934A4, 0x064B, 0x11D3, {0xBB, 0x80, 0x00, 0x10, 0x4B, 0x35, 0xE7, 0xF9}};
    IUnknown* dm = nullptr;
    EXPECT_EQ(sp->QueryService(sidDownload, IID_IUnknown, (void**)&dm), S_OK);
    ASSERT_TRUE(dm);
    IUnknown* other = nullptr;
    EXPECT_EQ(sp->QueryService(IID_IUnknown, IID_IUnknown, (void**)&other), E_NOINTERFACE);
    sp->Release();

    // the download manager hands an "its" page to the owner
    owner.pages["doc/file.pdf"] = "%PDF";
    IDownloadManager* dl = nullptr;
    ASSERT_EQ(dm->QueryInterface(sidDownload, (void**)&dl), S_OK);
    struct Case {
        std::wstring url;
        HRESULT expected;
    };
    // The codes match those of the protocol's Start(): missing page, unknown window, URL of
    // another scheme. Only the first case may reach the owner's DownloadData().
    const Case cases[] = {
        {Url(win->windowId, "doc/file.pdf"), S_OK},
        {Url(win->windowId, "none.pdf"), INET_E_DATA_NOT_AVAILABLE},
        {Url(win->windowId + 50, "doc/file.pdf"), INET_E_OBJECT_NOT_FOUND},
        {L"https://example.invalid/file.pdf", INET_E_INVALID_URL},
    };
    for (const Case& cs : cases) {
        IMoniker* mk = nullptr;
        ASSERT_EQ(CreateURLMonikerEx(nullptr, cs.url.c_str(), &mk, URL_MK_UNIFORM), S_OK);
        EXPECT_EQ(dl->Download(mk, nullptr, 0, 0, nullptr, nullptr, nullptr, 0), cs.expected);
        mk->Release();
    }
    EXPECT_EQ(owner.downloads, std::vector<std::string>({"doc/file.pdf"}));
    dl->Release();
    dm->Release();

    EXPECT_EQ(site->Release(), 0u);
    delete win;
}

// The scheme's factory and its URL-information object.
TEST_F(HtmlHost, ProtocolFactoryAndInfo) {
    // Made directly, so no host window is needed, and the count of 0 at the end shows that the
    // test held the only reference.
    IClassFactory* f = NewItsProtocolFactory();
    ASSERT_TRUE(f);
    IUnknown* p = nullptr;
    // The factory is passed merely as some non-null outer object; aggregation is refused whichever
    // object it is.
    EXPECT_EQ(f->CreateInstance((IUnknown*)f, IID_IInternetProtocol, (void**)&p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IStream, (void**)&p), E_NOINTERFACE);
    IInternetProtocolInfo* info = nullptr;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IInternetProtocolInfo, (void**)&info), S_OK);
    WCHAR out[64];
    DWORD n = 0;
    // This result tells urlmon to apply its own default handling to the URL.
    EXPECT_EQ(info->ParseUrl(L"its://1/a.htm", PARSE_CANONICALIZE, 0, out, 64, &n, 0), INET_E_DEFAULT_ACTION);
    EXPECT_EQ(info->CombineUrl(L"its://1/", L"a.htm", 0, out, 64, &n, 0), INET_E_DEFAULT_ACTION);
    EXPECT_EQ(info->CompareUrl(L"its://1/a", L"its://1/a", 0), INET_E_DEFAULT_ACTION);
    info->Release();
    IInternetProtocolRoot* root = nullptr;
    // IInternetProtocol derives from this interface, yet the factory does not accept the base id,
    // so callers have to ask for the derived one.
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IInternetProtocolRoot, (void**)&root), E_NOINTERFACE);
    IInternetProtocol* proto = nullptr;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IInternetProtocol, (void**)&proto), S_OK);
    EXPECT_EQ(proto->Suspend(), E_NOTIMPL);
    EXPECT_EQ(proto->Seek({}, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(proto->Abort(S_OK, 0), S_OK);
    EXPECT_EQ(proto->LockRequest(0), S_OK);
    proto->Release();
    EXPECT_EQ(f->LockServer(TRUE), S_OK);
    EXPECT_EQ(f->Release(), 0u);
}

// A page from HTML held in memory: the moniker binds to a stream of it and
// names its base URL.
TEST(HtmlMonikerTest, BindsToTheHtmlAndNamesItsBase) {
    auto* mk = new HtmlMoniker();
    LPOLESTR name = nullptr;
    EXPECT_EQ(mk->GetDisplayName(nullptr, nullptr, &name), S_OK);
    ASSERT_TRUE(name);
    // Without a base URL the name is an empty string, not null. It is allocated for the caller,
    // who frees it with CoTaskMemFree.
    EXPECT_STREQ(name, L"");
    CoTaskMemFree(name);
    EXPECT_EQ(mk->GetDisplayName(nullptr, nullptr, nullptr), E_POINTER);
    mk->SetHtml(ByteSlice("<p>hi</p>"));
    mk->SetBaseUrl(L"its://4/");
    EXPECT_EQ(mk->GetDisplayName(nullptr, nullptr, &name), S_OK);
    EXPECT_STREQ(name, L"its://4/");
    CoTaskMemFree(name);
    DWORD sys = 99;
    EXPECT_EQ(mk->IsSystemMoniker(&sys), S_OK);
    EXPECT_EQ(sys, (DWORD)MKSYS_NONE);
    EXPECT_EQ(mk->IsSystemMoniker(nullptr), E_POINTER);
    // Binding twice shows that each stream starts at the beginning; a shared read position would
    // leave the second one with nothing to read.
    for (int i = 0; i < 2; i++) {
        IStream* st = nullptr;
        ASSERT_EQ(mk->BindToStorage(nullptr, nullptr, IID_IStream, (void**)&st), S_OK);
        char buf[32]{};
        ULONG n = 0;
        st->Read(buf, sizeof(buf) - 1, &n);
        EXPECT_STREQ(buf, "<p>hi</p>") << i;
        st->Release();
    }
    EXPECT_EQ(mk->Reduce(nullptr, 0, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(mk->IsDirty(), E_NOTIMPL);
    IPersistStream* ps = nullptr;
    // The interface is available because IMoniker derives from it, even though IsDirty() is not
    // implemented.
    EXPECT_EQ(mk->QueryInterface(IID_IPersistStream, (void**)&ps), S_OK);
    if (ps) ps->Release();
    EXPECT_EQ(mk->Release(), 0u);
}
