// The program's own "its" URL scheme: pages addressed as "its://<id>/<path>"
// are answered from the HtmlWindow with that id through its callback's
// GetDataForUrl. The objects here may be called by the system's URL
// machinery on any thread; they only read the host table under its lock.
// Also the moniker that loads a page from HTML held in memory.
#pragma once

#include <objidl.h>
#include <urlmon.h>

#include "base/ByteSlice.h"

// the class id the scheme's factory is registered under
extern const CLSID kItsProtocolClsid;

// the MIME type a page is served as: by its extension, an image by its
// bytes, else the registry's "Content Type" of the extension or "text/html"
const char* GetItsMimeTypeTemp(const char* path, const ByteSlice& data);

// the IClassFactory of the scheme (reference count 1)
IClassFactory* NewItsProtocolFactory();
// the download manager the browser asks the site for
IUnknown* NewItsDownloadManager();

class HtmlMoniker : public IMoniker {
  public:
    HtmlMoniker();
    virtual ~HtmlMoniker();

    void SetHtml(const ByteSlice& html);
    void SetBaseUrl(const WCHAR* baseUrl);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IPersist, IPersistStream
    STDMETHODIMP GetClassID(CLSID*) override;
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(IStream*) override;
    STDMETHODIMP Save(IStream*, BOOL) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override;
    // IMoniker
    STDMETHODIMP BindToObject(IBindCtx*, IMoniker*, REFIID, void**) override;
    STDMETHODIMP BindToStorage(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppvObj) override;
    STDMETHODIMP Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker**) override;
    STDMETHODIMP ComposeWith(IMoniker*, BOOL, IMoniker**) override;
    STDMETHODIMP Enum(BOOL, IEnumMoniker**) override;
    STDMETHODIMP IsEqual(IMoniker*) override;
    STDMETHODIMP Hash(DWORD*) override;
    STDMETHODIMP IsRunning(IBindCtx*, IMoniker*, IMoniker*) override;
    STDMETHODIMP GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override;
    STDMETHODIMP Inverse(IMoniker**) override;
    STDMETHODIMP CommonPrefixWith(IMoniker*, IMoniker**) override;
    STDMETHODIMP RelativePathTo(IMoniker*, IMoniker**) override;
    STDMETHODIMP GetDisplayName(IBindCtx* pbc, IMoniker* pmkToLeft, LPOLESTR* ppszDisplayName) override;
    STDMETHODIMP ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker**) override;
    STDMETHODIMP IsSystemMoniker(DWORD* pdwMksys) override;

  private:
    LONG refCount = 1;
    char* htmlData = nullptr;
    IStream* htmlStream = nullptr;
    WCHAR* baseUrl = nullptr;
};

// the reference count rule of the program's COM objects: a count below zero
// is reported, zero deletes
ULONG ComReleaseCount(LONG* refCount);
