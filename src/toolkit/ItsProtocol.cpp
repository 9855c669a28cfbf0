/*
 * Serves "its" URLs to the system's browser machinery and feeds it HTML held in memory. The
 * factory creates one protocol object per request; its Start splits the URL into a host id and a
 * path, takes a private copy of the page through CopyItsPage and announces it as complete, after
 * which Read hands the bytes out in pieces. Downloads follow the same URL parsing but end in
 * DownloadItsPage, which passes the page to the host instead of back to the caller. HtmlMoniker
 * stands apart from the scheme: SetHtml must come before the browser binds to it, because
 * BindToStorage fails without a stream.
 */
#include "toolkit/ItsProtocol.h"

#include <downloadmgr.h>
#include <limits.h>

#include "base/ComStream.h"
#include "base/FileKinds.h"
#include "base/Log.h"
#include "base/RegistryUtil.h"
#include "base/StrConv.h"
#include "base/StrParse.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "toolkit/HtmlWindow.h"

// {F1EC293F-DBBD-4A4B-94F4-FA52BA0BA6EE}
const CLSID kItsProtocolClsid = {0xF1EC293F, 0xDBBD, 0x4A4B, {0x94, 0xF4, 0xFA, 0x52, 0xBA, 0x0B, 0xA6, 0xEE}};

// IDownloadManager's interface id, which MinGW's libraries lack (the same
// GUID names the download-manager service)
static const IID kIidDownloadManager = {0x988934A4, 0x064B, 0x11D3, {0xBB, 0x80, 0x00, 0x10, 0x4B, 0x35, 0xE7, 0xF9}};

// Returns the value the decrement itself produced. Callers must decide on deletion from that value
// and not read the count again, since another thread may have dropped the last reference by then.
// A count of -1 comes back as 0xFFFFFFFF, so a surplus release does not look like zero and delete
// a second time.
ULONG ComReleaseCount(LONG* refCount) {
    LONG res = InterlockedDecrement(refCount);
    ReportIf(res < 0);
    return (ULONG)res;
}

// parses "its://<id>/<path>"; the path is a heap copy the caller frees
static bool ParseItsUrl(const WCHAR* url, int* windowId, WCHAR** path) {
    *path = nullptr;
    if (!url) {
        return false;
    }
    const WCHAR* end = str::Parse(url, L"its://%d/%S", windowId, path);
    if (!end) {
        // The parse may have filled the path before it failed, so it is freed here; callers have
        // nothing to free after false.
        free(*path);
        *path = nullptr;
        return false;
    }
    return true;
}

struct MimeForExt {
    const char* ext;
    const char* mimeType;
};

// The extensions carry their dot and are lower case, which the case-sensitive lookup relies on. An
// entry whose type starts with "image/" also becomes subject to the content check in
// GetItsMimeTypeTemp.
static const MimeForExt gMimeTypes[] = {
    {".html", "text/html"}, {".htm", "text/html"},  {".gif", "image/gif"},  {".png", "image/png"},
    {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".bmp", "image/bmp"}, {".css", "text/css"},
    {".txt", "text/plain"},
};

// Null means the extension is not in the table. Extensions taken from a page's path are matched
// without regard to case, those detected from image bytes exactly.
static const char* MimeFromTable(const char* ext, bool ignoreCase) {
    for (const MimeForExt& m : gMimeTypes) {
        if (ignoreCase ? str::EqI(ext, m.ext) : str::Eq(ext, m.ext)) {
            return m.mimeType;
        }
    }
    return nullptr;
}

const char* GetItsMimeTypeTemp(const char* path, const ByteSlice& data) {
    // Works on a temporary copy because the loop cuts the string at a semicolon; a null path
    // counts as an empty one and ends as "text/html".
    char* p = str::DupTemp(path ? path : "");
    for (;;) {
        char* dot = (char*)strrchr(p, '.');
        if (!dot) {
            return "text/html";
        }
        // "page.htm;frag=1": the part after the semicolon is no extension
        char* semi = strchr(dot, ';');
        if (semi) {
            *semi = 0;
            // The search starts over on the shortened string: "page.htm;frag=1" becomes
            // "page.htm", and the second pass finds ".htm" with no semicolon left.
            continue;
        }
        const char* res = MimeFromTable(dot, true);
        if (res && str::StartsWith(res, "image/")) {
            // an image is served by its content when its name says otherwise
            const char* realExt = GetImageExtFromData(data);
            // If the bytes of "a.png" are detected as ".jpg", the page goes out as image/jpeg. A
            // detected kind that the table lacks leaves the type chosen by name. ".PNG" against
            // ".png" also counts as different here, but the lookup then yields the same type.
            if (realExt && !str::Eq(realExt, dot)) {
                if (const char* real = MimeFromTable(realExt, false)) {
                    res = real;
                }
            }
        }
        if (res) {
            return res;
        }
        // Reached only for extensions outside the table, so the registry cannot override a type
        // listed there.
        char* fromReg = ReadRegStrTempNoLog(HKEY_CLASSES_ROOT, dot, "Content Type");
        return fromReg ? fromReg : "text/html";
    }
}

// ItsProtocol: one request; keeps its own copy of the page
// The IUnknown part of an object that offers one interface besides IUnknown.
template <typename Iface, const IID* kIid>
class SingleInterfaceObject : public Iface {
  public:
    // Virtual so that the delete in Release, which sees only this base, also runs the derived
    // class's destructor.
    virtual ~SingleInterfaceObject() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) {
            return E_INVALIDARG;
        }
        // The interface id is a template parameter by pointer, as a GUID structure cannot be
        // passed by value there; hence the dereference.
        if (riid == IID_IUnknown || riid == *kIid) {
            *ppv = (Iface*)this;
            this->AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return InterlockedIncrement(&refCount);
    }
    ULONG STDMETHODCALLTYPE Release() override {
        // The result is kept in a local because the members are gone once the object has deleted
        // itself.
        ULONG res = ComReleaseCount(&refCount);
        if (res == 0) {
            delete this;
        }
        return res;
    }

  private:
    // Starts at 1: whoever calls new owns that reference and must release it.
    LONG refCount = 1;
};

class ItsProtocol : public IInternetProtocol {
  public:
    ItsProtocol() = default;
    virtual ~ItsProtocol() {
        free(data.d);
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) {
            return E_INVALIDARG;
        }
        // IInternetProtocol derives from IInternetProtocolRoot, so one pointer serves all three
        // ids. Three ids are also more than SingleInterfaceObject can answer, which is why the
        // IUnknown methods are written out here.
        if (riid == IID_IUnknown || riid == IID_IInternetProtocol || riid == IID_IInternetProtocolRoot) {
            *ppv = (IInternetProtocol*)this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return InterlockedIncrement(&refCount);
    }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG res = ComReleaseCount(&refCount);
        if (res == 0) {
            delete this;
        }
        return res;
    }

    STDMETHODIMP Start(LPCWSTR szUrl, IInternetProtocolSink* sink, IInternetBindInfo*, DWORD, HANDLE_PTR) override;
    // Start delivers the whole page before it returns, so there is no pending work for Continue,
    // Abort or Terminate to act on.
    STDMETHODIMP Continue(PROTOCOLDATA*) override {
        return S_OK;
    }
    STDMETHODIMP Abort(HRESULT, DWORD) override {
        return S_OK;
    }
    STDMETHODIMP Terminate(DWORD) override {
        return S_OK;
    }
    STDMETHODIMP Suspend() override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Resume() override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    // Nothing needs locking: the page is this object's own copy and stays until the next Start or
    // the destructor.
    STDMETHODIMP LockRequest(DWORD) override {
        return S_OK;
    }
    STDMETHODIMP UnlockRequest() override {
        return S_OK;
    }

  private:
    LONG refCount = 1;
    ByteSlice data; // owned copy
    // Offset of the next byte to read; never beyond data.size, since Read advances it by at most
    // what is left.
    u64 dataCurrPos = 0;
};

// Runs the request to its end within the call. The sink is optional, and each report to it is
// skipped when it is null.
STDMETHODIMP ItsProtocol::Start(LPCWSTR szUrl, IInternetProtocolSink* sink, IInternetBindInfo*, DWORD, HANDLE_PTR) {
    int windowId = -1;
    WCHAR* path = nullptr;
    if (!ParseItsUrl(szUrl, &windowId, &path)) {
        return INET_E_INVALID_URL;
    }
    if (sink) {
        sink->ReportProgress(BINDSTATUS_FINDINGRESOURCE, path);
        sink->ReportProgress(BINDSTATUS_CONNECTING, path);
        sink->ReportProgress(BINDSTATUS_SENDINGREQUEST, path);
    }
    // The reports above still needed the wide path; from here on the temporary UTF-8 copy replaces
    // it, so the heap string can go.
    char* pathUtf8 = ToUtf8Temp(path);
    free(path);
    // A repeated Start on the same object drops the earlier page and rewinds, so Read cannot mix
    // the two.
    free(data.d);
    data = ByteSlice();
    dataCurrPos = 0;
    // On Found the copy belongs to this object, and the host may be destroyed while the browser is
    // still reading.
    ItsPageResult res = CopyItsPage(windowId, pathUtf8, data);
    if (res == ItsPageResult::NoHost) {
        return INET_E_OBJECT_NOT_FOUND;
    }
    if (res == ItsPageResult::NoData) {
        return INET_E_DATA_NOT_AVAILABLE;
    }
    const char* mime = GetItsMimeTypeTemp(pathUtf8, data);
    if (sink) {
        // The type has to be reported before the data, so that the receiver knows how to treat the
        // bytes when they are announced.
        sink->ReportProgress(BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE, ToWStrTemp(mime));
    }
    // The sink takes 32-bit sizes, so a larger page would be cut by the cast below.
    ReportIf(data.size > ULONG_MAX);
    ULONG size = (ULONG)data.size;
    if (sink) {
        DWORD flags = BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE;
        // First, last and complete at once: one notification covers the whole page. The sink may
        // call Read from inside this call, so data and dataCurrPos must be final by now.
        sink->ReportData(flags, size, size);
        sink->ReportResult(S_OK, 200, nullptr);
    }
    return S_OK;
}

// Copies the next piece of the page. With 10 bytes and a buffer of 4, successive calls give 4, 4
// and 2 bytes with S_OK, and the fourth gives none with S_FALSE. The end is thus signalled by a
// call of its own, not together with the last bytes.
STDMETHODIMP ItsProtocol::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    if (pcbRead) {
        // the end of the data reads as nothing
        *pcbRead = 0;
    }
    // No page yet, or Start failed: treated like the end of the data.
    if (!data.d) {
        return S_FALSE;
    }
    u64 left = data.size - dataCurrPos;
    if (left == 0) {
        return S_FALSE;
    }
    ULONG n = (ULONG)std::min<u64>(cb, left);
    memcpy(pv, data.d + dataCurrPos, n);
    dataCurrPos += n;
    if (pcbRead) {
        *pcbRead = n;
    }
    return S_OK;
}

class ItsProtocolInfo : public SingleInterfaceObject<IInternetProtocolInfo, &IID_IInternetProtocolInfo> {
  public:
    // URL handling stays with the system
    STDMETHODIMP ParseUrl(LPCWSTR, PARSEACTION, DWORD, LPWSTR, DWORD, DWORD*, DWORD) override {
        // This code tells the system to apply its default handling, as do the three methods below.
        return INET_E_DEFAULT_ACTION;
    }
    STDMETHODIMP CombineUrl(LPCWSTR, LPCWSTR, DWORD, LPWSTR, DWORD, DWORD*, DWORD) override {
        return INET_E_DEFAULT_ACTION;
    }
    STDMETHODIMP CompareUrl(LPCWSTR, LPCWSTR, DWORD) override {
        return INET_E_DEFAULT_ACTION;
    }
    STDMETHODIMP QueryInfo(LPCWSTR, QUERYOPTION, DWORD, LPVOID, DWORD, DWORD*, DWORD) override {
        return INET_E_DEFAULT_ACTION;
    }
};

class ItsProtocolFactory : public SingleInterfaceObject<IClassFactory, &IID_IClassFactory> {
  public:
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) {
            return E_INVALIDARG;
        }
        *ppv = nullptr;
        // Aggregation is refused; *ppv is already null at this point, as it is for an unsupported
        // id.
        if (outer) {
            return CLASS_E_NOAGGREGATION;
        }
        IUnknown* obj = nullptr;
        if (riid == IID_IInternetProtocol) {
            obj = (IInternetProtocol*)new ItsProtocol();
        } else if (riid == IID_IInternetProtocolInfo) {
            obj = (IInternetProtocolInfo*)new ItsProtocolInfo();
        } else {
            return E_NOINTERFACE;
        }
        // The new object starts with count 1, QueryInterface raises it to 2 and the Release brings
        // it back to 1, held by the caller. Had QueryInterface failed, the same Release would
        // delete the object.
        HRESULT hr = obj->QueryInterface(riid, ppv);
        obj->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override {
        return S_OK;
    }
};

IClassFactory* NewItsProtocolFactory() {
    return new ItsProtocolFactory();
}

class ItsDownloadManager : public SingleInterfaceObject<IDownloadManager, &kIidDownloadManager> {
  public:
    // Gets the address from the moniker's display name and lets the host that owns the page take
    // the data; the remaining arguments play no part.
    STDMETHODIMP Download(IMoniker* pmk, IBindCtx* pbc, DWORD, LONG, BINDINFO*, LPCOLESTR, LPCOLESTR, UINT) override {
        LPOLESTR name = nullptr;
        HRESULT hr = pmk->GetDisplayName(pbc, nullptr, &name);
        if (FAILED(hr)) {
            return hr;
        }
        int windowId = -1;
        WCHAR* path = nullptr;
        bool ok = ParseItsUrl(name, &windowId, &path);
        // The name was allocated by the moniker for the caller to free. It is released before the
        // result is checked, so both outcomes are covered; the path is a separate copy.
        CoTaskMemFree(name);
        if (!ok) {
            return INET_E_INVALID_URL;
        }
        char* pathUtf8 = ToUtf8Temp(path);
        free(path);
        ItsPageResult res = DownloadItsPage(windowId, pathUtf8);
        if (res == ItsPageResult::NoHost) {
            return INET_E_OBJECT_NOT_FOUND;
        }
        if (res == ItsPageResult::NoData) {
            return INET_E_DATA_NOT_AVAILABLE;
        }
        return S_OK;
    }
};

IUnknown* NewItsDownloadManager() {
    // Cast to the interface first, so the pointer returned is the one QueryInterface gives for
    // IUnknown.
    return (IDownloadManager*)new ItsDownloadManager();
}

// HtmlMoniker

HtmlMoniker::HtmlMoniker() = default;

HtmlMoniker::~HtmlMoniker() {
    if (htmlStream) {
        htmlStream->Release();
    }
    free(htmlData);
    free(baseUrl);
}

// Replaces the page. The old copy is freed before the new one is made, so html must not point into
// this moniker's own data.
void HtmlMoniker::SetHtml(const ByteSlice& html) {
    free(htmlData);
    htmlData = str::Dup((const char*)html.d, html.size);
    if (htmlStream) {
        htmlStream->Release();
    }
    htmlStream = CreateStreamFromData(html);
}

void HtmlMoniker::SetBaseUrl(const WCHAR* url) {
    free(baseUrl);
    // Null clears the address, and GetDisplayName then returns an empty string.
    baseUrl = url ? str::Dup(url) : nullptr;
}

STDMETHODIMP HtmlMoniker::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_INVALIDARG;
    }
    // IMoniker extends IPersistStream and IPersist, so the same pointer answers for all of them.
    if (riid == IID_IUnknown || riid == IID_IMoniker || riid == IID_IPersistStream || riid == IID_IPersist) {
        *ppv = (IMoniker*)this;
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE HtmlMoniker::AddRef() {
    return InterlockedIncrement(&refCount);
}

ULONG STDMETHODCALLTYPE HtmlMoniker::Release() {
    ULONG res = ComReleaseCount(&refCount);
    if (res == 0) {
        delete this;
    }
    return res;
}

STDMETHODIMP HtmlMoniker::BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppvObj) {
    if (!htmlStream) {
        return E_FAIL;
    }
    LARGE_INTEGER zero{};
    // The one stream is reused for every bind, and an earlier reader may have left it at its end;
    // without the rewind the next bind would find no data.
    htmlStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    // The stream decides which interfaces it offers and adds the reference that the caller must
    // release.
    return htmlStream->QueryInterface(riid, ppvObj);
}

STDMETHODIMP HtmlMoniker::GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* ppszDisplayName) {
    if (!ppszDisplayName) {
        return E_POINTER;
    }
    const WCHAR* s = baseUrl ? baseUrl : L"";
    // Bytes including the terminator: an 8-character address takes (8 + 1) * 2 = 18. The COM task
    // allocator is required because the caller frees the name with CoTaskMemFree, as Download does
    // above.
    size_t cb = (str::Len(s) + 1) * sizeof(WCHAR);
    *ppszDisplayName = (LPOLESTR)CoTaskMemAlloc(cb);
    if (!*ppszDisplayName) {
        return E_OUTOFMEMORY;
    }
    memcpy(*ppszDisplayName, s, cb);
    return S_OK;
}

STDMETHODIMP HtmlMoniker::IsSystemMoniker(DWORD* pdwMksys) {
    if (!pdwMksys) {
        return E_POINTER;
    }
    *pdwMksys = MKSYS_NONE;
    return S_OK;
}

// From here on the operations are refused: this moniker supports binding to its stream and giving
// its name, but not being saved, combined or compared.
STDMETHODIMP HtmlMoniker::GetClassID(CLSID*) {
    return E_NOTIMPL;
}
STDMETHODIMP HtmlMoniker::IsDirty() {
    return E_NOTIMPL;
}
STDMETHODIMP HtmlMoniker::Load(IStream*) {
    return E_NOTIMPL;
}
STDMETHODIMP HtmlMoniker::Save(IStream*, BOOL) {
    return E_NOTIMPL;
}
STDMETHODIMP HtmlMoniker::GetSizeMax(ULARGE_INTEGER*) {
    return E_NOTIMPL;
}
STDMETHODIMP HtmlMoniker::BindToObject(IBindCtx*, IMoniker*, REFIID, void**) {
    return E_NOTIMPL;
}
STDMETHODIMP HtmlMoniker::Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker**) {
    return E_NOTIMPL;
}
STDMETHODIMP HtmlMoniker::ComposeWith(IMoniker*, BOOL, IMoniker**) {
    return E_NOTIMPL;
}
STDMETHODIMP HtmlMoniker::Enum(BOOL, IEnumMoniker**) {
    return E_NOTIMPL;
}
STDMETHODIMP HtmlMoniker::IsEqual(IMoniker*) {
    return E_NOTIMPL;
}
STDMETHODIMP HtmlMoniker::Hash(DWORD*) {
    return E_NOTIMPL;
}
STDMETHODIMP HtmlMoniker::IsRunning(IBindCtx*, IMoniker*, IMoniker*) {
    return E_NOTIMPL;
}
STDMETHODIMP HtmlMoniker::GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) {
    return E_NOTIMPL;
}
STDMETHODIMP HtmlMoniker::Inverse(IMoniker**) {
    return E_NOTIMPL;
}
STDMETHODIMP HtmlMoniker::CommonPrefixWith(IMoniker*, IMoniker**) {
    return E_NOTIMPL;
}
STDMETHODIMP HtmlMoniker::RelativePathTo(IMoniker*, IMoniker**) {
    return E_NOTIMPL;
}
STDMETHODIMP HtmlMoniker::ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker**) {
    return E_NOTIMPL;
}
