/*
 * Gives the embedded browser control the container it expects and passes its events on to an
 * HtmlWindow. The control starts from any one interface and asks for others; each part forwards
 * QueryInterface, AddRef and Release to FrameSite, which picks the part that answers. Much of what
 * the control may ask for is declined or simply accepted. The real work is done in
 * EventSink::Invoke, which turns browser events into HtmlWindow calls, in DropTarget, which turns
 * a drop into a WM_DROPFILES message, and in ServiceProvider, which supplies the download manager.
 * The parts share the site's window, colours and host pointer.
 */
#include "toolkit/HtmlSite.h"

#include <docobj.h>
#include <exdispid.h>
#include <mshtmhst.h>
#include <olectl.h>
#include <servprov.h>

#include "base/Log.h"
#include "toolkit/HtmlWindow.h"
#include "toolkit/ItsProtocol.h"

// {988934A4-064B-11D3-BB80-00104B35E7F9}
static const GUID kSidDownloadManager = {0x988934A4, 0x064B, 0x11D3, {0xBB, 0x80, 0x00, 0x10, 0x4B, 0x35, 0xE7, 0xF9}};

class FrameSite;

// one interface of the site: identity and count are the site's
template <typename I>
class SitePart : public I {
  public:
    // Not counted: the part is a member of the site it points to, so a counted reference would
    // keep the site alive for good. Set in the FrameSite constructor before a caller can see the
    // part.
    FrameSite* site = nullptr;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
};

// Stands for both the frame and the document window, as GetWindowContext hands out this one object
// for the two. It owns no menus, toolbars or status bar, so those calls succeed without doing
// anything.
class InPlaceFrame : public SitePart<IOleInPlaceFrame> {
  public:
    STDMETHODIMP GetWindow(HWND* phwnd) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override {
        return S_OK;
    }
    // Tells an object that wants to put toolbars in the frame that there is no room, so it has to
    // manage without them.
    STDMETHODIMP GetBorder(LPRECT r) override {
        return r ? INPLACE_E_NOTOOLSPACE : E_INVALIDARG;
    }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS w) override {
        return w ? INPLACE_E_NOTOOLSPACE : E_INVALIDARG;
    }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override {
        return S_OK;
    }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override {
        return S_OK;
    }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override {
        return S_OK;
    }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override {
        return S_OK;
    }
    STDMETHODIMP RemoveMenus(HMENU) override {
        return S_OK;
    }
    STDMETHODIMP SetStatusText(LPCOLESTR) override {
        return S_OK;
    }
    STDMETHODIMP EnableModeless(BOOL) override {
        return S_OK;
    }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override {
        return E_NOTIMPL;
    }
};

// Answers the control's questions about where it lives. Activation is allowed and needs no
// bookkeeping here; the methods with real work are GetWindow, GetWindowContext and InvalidateRect.
class InPlaceSite : public SitePart<IOleInPlaceSiteWindowless> {
  public:
    STDMETHODIMP GetWindow(HWND* phwnd) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override {
        return S_OK;
    }
    STDMETHODIMP CanInPlaceActivate() override {
        return S_OK;
    }
    STDMETHODIMP OnInPlaceActivate() override {
        return S_OK;
    }
    STDMETHODIMP OnUIActivate() override {
        return S_OK;
    }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos, LPRECT clip,
                                  LPOLEINPLACEFRAMEINFO info) override;
    STDMETHODIMP Scroll(SIZE) override {
        return S_OK;
    }
    STDMETHODIMP OnUIDeactivate(BOOL) override {
        return S_OK;
    }
    STDMETHODIMP OnInPlaceDeactivate() override {
        return S_OK;
    }
    STDMETHODIMP DiscardUndoState() override {
        return S_OK;
    }
    STDMETHODIMP DeactivateAndUndo() override {
        return S_OK;
    }
    STDMETHODIMP OnPosRectChange(LPCRECT) override {
        return S_OK;
    }
    // FALSE tells the control that it still has to redraw itself after activation.
    STDMETHODIMP OnInPlaceActivateEx(BOOL* noRedraw, DWORD) override {
        if (noRedraw) {
            *noRedraw = FALSE;
        }
        return S_OK;
    }
    STDMETHODIMP OnInPlaceDeactivateEx(BOOL) override {
        return S_OK;
    }
    // S_FALSE turns the request down, while the plain OnUIActivate notification above is accepted.
    STDMETHODIMP RequestUIActivate() override {
        return S_FALSE;
    }
    STDMETHODIMP CanWindowlessActivate() override {
        return S_OK;
    }
    // S_FALSE here and in SetCapture means that a windowless object does not have the mouse
    // capture and is not given it.
    STDMETHODIMP GetCapture() override {
        return S_FALSE;
    }
    STDMETHODIMP SetCapture(BOOL) override {
        return S_FALSE;
    }
    STDMETHODIMP GetFocus() override {
        return S_OK;
    }
    STDMETHODIMP SetFocus(BOOL) override {
        return S_OK;
    }
    STDMETHODIMP GetDC(LPCRECT, DWORD, HDC* phdc) override {
        return phdc ? E_NOTIMPL : E_INVALIDARG;
    }
    STDMETHODIMP ReleaseDC(HDC) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP InvalidateRect(LPCRECT, BOOL erase) override;
    STDMETHODIMP InvalidateRgn(HRGN, BOOL) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP ScrollRect(INT, INT, LPCRECT, LPCRECT) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP AdjustRect(LPRECT) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP OnDefWindowMessage(UINT, WPARAM, LPARAM, LRESULT*) override {
        return E_NOTIMPL;
    }
};

class ClientSite : public SitePart<IOleClientSite> {
  public:
    STDMETHODIMP SaveObject() override {
        return S_OK;
    }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override {
        return E_NOTIMPL;
    }
    // Asks the site itself for the container, so the caller gets itemContainer with a reference it
    // must release.
    STDMETHODIMP GetContainer(LPOLECONTAINER* ppContainer) override {
        if (!ppContainer) {
            return E_INVALIDARG;
        }
        return QueryInterface(IID_IOleContainer, (void**)ppContainer);
    }
    STDMETHODIMP ShowObject() override {
        return S_OK;
    }
    STDMETHODIMP OnShowWindow(BOOL) override {
        return S_OK;
    }
    STDMETHODIMP RequestNewObjectLayout() override {
        return E_NOTIMPL;
    }
};

class ControlSite : public SitePart<IOleControlSite> {
  public:
    STDMETHODIMP OnControlInfoChanged() override {
        return S_OK;
    }
    STDMETHODIMP LockInPlaceActive(BOOL) override {
        return S_OK;
    }
    STDMETHODIMP GetExtendedControl(IDispatch**) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP TransformCoords(POINTL* himetric, POINTF* container, DWORD) override {
        return (himetric && container) ? S_OK : E_INVALIDARG;
    }
    STDMETHODIMP TranslateAccelerator(LPMSG, DWORD) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP OnFocus(BOOL) override {
        return S_OK;
    }
    STDMETHODIMP ShowPropertyFrame() override {
        return E_NOTIMPL;
    }
};

// Knows no command group: QueryStatus reports the group as unknown and Exec reports the command as
// not supported, which leaves the sender to handle the command by itself.
class CommandTarget : public SitePart<IOleCommandTarget> {
  public:
    STDMETHODIMP QueryStatus(const GUID*, ULONG, OLECMD cmds[], OLECMDTEXT*) override {
        return cmds ? OLECMDERR_E_UNKNOWNGROUP : E_INVALIDARG;
    }
    STDMETHODIMP Exec(const GUID*, DWORD, DWORD, VARIANTARG*, VARIANTARG*) override {
        return OLECMDERR_E_NOTSUPPORTED;
    }
};

// A container that lists and names no objects. It exists so that ClientSite::GetContainer has
// something to return.
class ItemContainer : public SitePart<IOleItemContainer> {
  public:
    STDMETHODIMP ParseDisplayName(IBindCtx*, LPOLESTR, ULONG*, IMoniker**) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP EnumObjects(DWORD, IEnumUnknown**) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP LockContainer(BOOL) override {
        return S_OK;
    }
    // The output is nulled before the failure is returned, because COM callers may look at the
    // pointer even when the call fails. GetObjectStorage does the same.
    STDMETHODIMP GetObject(LPOLESTR item, DWORD, IBindCtx*, REFIID, void** ppv) override {
        if (!item || !ppv) {
            return E_INVALIDARG;
        }
        *ppv = nullptr;
        return MK_E_NOOBJECT;
    }
    STDMETHODIMP GetObjectStorage(LPOLESTR item, IBindCtx*, REFIID, void** ppv) override {
        if (!item || !ppv) {
            return E_INVALIDARG;
        }
        *ppv = nullptr;
        return MK_E_NOOBJECT;
    }
    STDMETHODIMP IsRunning(LPOLESTR item) override {
        return item ? MK_E_NOOBJECT : E_INVALIDARG;
    }
};

// Receives two kinds of calls through one Invoke: reads of ambient properties and the browser's
// events. There is no type information, so callers have to use the fixed dispatch ids.
class EventSink : public SitePart<IDispatch> {
  public:
    STDMETHODIMP GetTypeInfoCount(UINT*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                        UINT*) override;
};

// Only a change of view matters here, and it leads to a repaint. The other notifications are
// ignored.
class AdviseSink : public SitePart<IAdviseSinkEx> {
  public:
    void STDMETHODCALLTYPE OnDataChange(FORMATETC*, STGMEDIUM*) override {
    }
    void STDMETHODCALLTYPE OnViewChange(DWORD, LONG) override;
    void STDMETHODCALLTYPE OnRename(IMoniker*) override {
    }
    void STDMETHODCALLTYPE OnSave() override {
    }
    void STDMETHODCALLTYPE OnClose() override {
    }
    // in the slot of IAdviseSink2::OnLinkSrcChange as well: both do nothing
    void STDMETHODCALLTYPE OnViewStatusChange(DWORD) override {
    }
};

class DocHostUIHandler : public SitePart<IDocHostUIHandler> {
  public:
    // S_FALSE says that the host showed no menu, so the browser shows its own.
    STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
        return S_FALSE;
    }
    STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
        if (!info) {
            return S_FALSE;
        }
        // The flags remove the browser's inner and outer 3D borders, so the page fills the control
        // to its edges. The null CSS and namespace pointers mean that the host adds neither to the
        // page.
        info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_NO3DOUTERBORDER;
        info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
        info->pchHostCss = nullptr;
        info->pchHostNS = nullptr;
        return S_OK;
    }
    // S_FALSE says that the host put up no menus or toolbars of its own, which leaves that to the
    // browser.
    STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                        IOleInPlaceUIWindow*) override {
        return S_FALSE;
    }
    STDMETHODIMP HideUI() override {
        return E_NOTIMPL;
    }
    STDMETHODIMP UpdateUI() override {
        return E_NOTIMPL;
    }
    STDMETHODIMP EnableModeless(BOOL) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP OnDocWindowActivate(BOOL) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP TranslateAccelerator(LPMSG, const GUID*, DWORD) override {
        return S_FALSE;
    }
    STDMETHODIMP GetOptionKeyPath(LPOLESTR*, DWORD) override {
        return S_FALSE;
    }
    // Replaces the drop target the browser proposes with the site's own DropTarget, so dropped
    // files reach the host window. A null output pointer is caught by FrameSite::QueryInterface.
    STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** ppDropTarget) override {
        return QueryInterface(IID_IDropTarget, (void**)ppDropTarget);
    }
    STDMETHODIMP GetExternal(IDispatch** ppDispatch) override {
        if (ppDispatch) {
            *ppDispatch = nullptr;
        }
        return S_FALSE;
    }
    // S_FALSE means that the URL was not changed. Navigation is decided later, in the event
    // handling of EventSink::Invoke.
    STDMETHODIMP TranslateUrl(DWORD, OLECHAR*, OLECHAR**) override {
        return S_FALSE;
    }
    STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** ppDORet) override {
        if (ppDORet) {
            *ppDORet = nullptr;
        }
        return S_FALSE;
    }
};

// Accepts dropped files only. DragEnter tests whether the data object has a file list, DragOver
// shows the copy cursor without testing again, and Drop passes the list to the host window.
class DropTarget : public SitePart<IDropTarget> {
  public:
    STDMETHODIMP DragEnter(IDataObject* obj, DWORD, POINTL, DWORD* effect) override;
    STDMETHODIMP DragOver(DWORD, POINTL, DWORD* effect) override {
        if (effect) {
            *effect = DROPEFFECT_COPY;
        }
        return S_OK;
    }
    STDMETHODIMP DragLeave() override {
        return S_OK;
    }
    STDMETHODIMP Drop(IDataObject* obj, DWORD, POINTL, DWORD* effect) override;
};

class ServiceProvider : public SitePart<IServiceProvider> {
  public:
    // Offers a single service, the download manager; other service ids get E_NOINTERFACE with a
    // null output.
    STDMETHODIMP QueryService(REFGUID sid, REFIID riid, void** ppv) override {
        if (!ppv) {
            return E_INVALIDARG;
        }
        *ppv = nullptr;
        if (sid != kSidDownloadManager) {
            return E_NOINTERFACE;
        }
        IUnknown* dm = NewItsDownloadManager();
        // QueryInterface takes a reference for the caller, so the one from creation is released
        // right after. If the interface is refused, that release also gives up the object.
        HRESULT hr = dm->QueryInterface(riid, ppv);
        dm->Release();
        return hr;
    }
};

// The COM object behind all parts. Asking any part for IUnknown gives this object's address, which
// is how COM callers tell that two interfaces belong to the same object.
class FrameSite : public IUnknown {
  public:
    // Not owned and not counted. The host's destructor detaches the site from the control with
    // SetClientSite(nullptr). It may be null, so Invoke tests it before passing an event on.
    HtmlWindow* htmlWindow = nullptr;
    // Copied from the host once, at construction; a later change of the host's parent window would
    // not be seen here.
    HWND hwnd = nullptr;
    // The system window colours as they were at construction, reported to the control as ambient
    // properties. A later theme change does not update them.
    COLORREF foreColor = 0;
    COLORREF backColor = 0;

    InPlaceFrame inPlaceFrame;
    InPlaceSite inPlaceSite;
    ClientSite clientSite;
    ControlSite controlSite;
    CommandTarget commandTarget;
    ItemContainer itemContainer;
    EventSink eventSink;
    AdviseSink adviseSink;
    DocHostUIHandler docHostUIHandler;
    DropTarget dropTarget;
    ServiceProvider serviceProvider;

    explicit FrameSite(HtmlWindow* win) {
        htmlWindow = win;
        hwnd = win ? win->hwndParent : nullptr;
        foreColor = GetSysColor(COLOR_WINDOWTEXT);
        backColor = GetSysColor(COLOR_WINDOW);
        // Each part needs its back pointer before use, since even AddRef goes through it. A new
        // part must be added here and in QueryInterface, or it crashes or cannot be reached.
        inPlaceFrame.site = this;
        inPlaceSite.site = this;
        clientSite.site = this;
        controlSite.site = this;
        commandTarget.site = this;
        itemContainer.site = this;
        eventSink.site = this;
        adviseSink.site = this;
        docHostUIHandler.site = this;
        dropTarget.site = this;
        serviceProvider.site = this;
    }
    virtual ~FrameSite() = default;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override {
        return InterlockedIncrement(&refCount);
    }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because refCount is gone once the object has deleted
        // itself.
        ULONG res = ComReleaseCount(&refCount);
        if (res == 0) {
            delete this;
        }
        return res;
    }

  private:
    // Starts at 1 for the creator, so the result of NewFrameSite must be released even if
    // QueryInterface was called on it.
    LONG refCount = 1;
};

// These bodies stand after FrameSite because they call its methods and need its full definition.
template <typename I>
STDMETHODIMP SitePart<I>::QueryInterface(REFIID riid, void** ppv) {
    return site->QueryInterface(riid, ppv);
}
template <typename I>
ULONG STDMETHODCALLTYPE SitePart<I>::AddRef() {
    return site->AddRef();
}
template <typename I>
ULONG STDMETHODCALLTYPE SitePart<I>::Release() {
    return site->Release();
}

// Picks the part for an interface id. Ids of base interfaces lead to the part with the derived
// interface: IOleWindow, for example, gives inPlaceFrame, whose method table begins with the
// methods of IOleWindow.
STDMETHODIMP FrameSite::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_INVALIDARG;
    }
    IUnknown* res = nullptr;
    if (riid == IID_IUnknown) {
        res = this;
    } else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame) {
        res = &inPlaceFrame;
    } else if (riid == IID_IOleInPlaceSite || riid == IID_IOleInPlaceSiteEx ||
               riid == IID_IOleInPlaceSiteWindowless) {
        res = &inPlaceSite;
    } else if (riid == IID_IOleClientSite) {
        res = &clientSite;
    } else if (riid == IID_IOleControlSite) {
        res = &controlSite;
    } else if (riid == IID_IOleCommandTarget) {
        res = &commandTarget;
    } else if (riid == IID_IParseDisplayName || riid == IID_IOleContainer || riid == IID_IOleItemContainer) {
        res = &itemContainer;
    } else if (riid == IID_IDispatch || riid == DIID_DWebBrowserEvents2) {
        // The browser asks for its event interface by its own id, but events arrive through
        // IDispatch::Invoke, so the same part serves both ids.
        res = &eventSink;
    } else if (riid == IID_IAdviseSink || riid == IID_IAdviseSink2 || riid == IID_IAdviseSinkEx) {
        res = &adviseSink;
    } else if (riid == IID_IDocHostUIHandler) {
        res = &docHostUIHandler;
    } else if (riid == IID_IDropTarget) {
        res = &dropTarget;
    } else if (riid == IID_IServiceProvider) {
        res = &serviceProvider;
    }
    *ppv = res;
    // By now the output is already null for an unknown id, and no reference has been taken.
    if (!res) {
        return E_NOINTERFACE;
    }
    // One count for the whole site, whichever part was handed out.
    AddRef();
    return S_OK;
}

// Gives the host's parent window. With a site made for a null host the handle is null, yet the
// call still succeeds.
STDMETHODIMP InPlaceFrame::GetWindow(HWND* phwnd) {
    if (!phwnd) {
        return E_INVALIDARG;
    }
    *phwnd = site->hwnd;
    return S_OK;
}

STDMETHODIMP InPlaceSite::GetWindow(HWND* phwnd) {
    return site->inPlaceFrame.GetWindow(phwnd);
}

// Fills in the frame, the document window and the accelerator data for activation. Both output
// pointers are nulled on bad arguments, so a failing call leaves no stale pointer behind.
STDMETHODIMP InPlaceSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos,
                                           LPRECT clip, LPOLEINPLACEFRAMEINFO info) {
    if (!frame || !doc) {
        if (frame) {
            *frame = nullptr;
        }
        if (doc) {
            *doc = nullptr;
        }
        return E_INVALIDARG;
    }
    if (!pos || !clip || !info) {
        *frame = nullptr;
        *doc = nullptr;
        return E_INVALIDARG;
    }
    *frame = &site->inPlaceFrame;
    (*frame)->AddRef();
    *doc = &site->inPlaceFrame;
    (*doc)->AddRef();
    // Not an MDI application, and the frame has no accelerator table, hence the null handle and
    // the zero count. The rectangles are checked but not filled in.
    info->fMDIApp = FALSE;
    info->hwndFrame = site->hwnd;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
}

// Repaints the whole window whatever rectangle was asked for; only the erase flag is passed on.
STDMETHODIMP InPlaceSite::InvalidateRect(LPCRECT, BOOL erase) {
    ::InvalidateRect(site->hwnd, nullptr, erase);
    return S_OK;
}

// Reuses the site's repaint without erasing the background first, which avoids a flash between two
// views.
void STDMETHODCALLTYPE AdviseSink::OnViewChange(DWORD, LONG) {
    site->inPlaceSite.InvalidateRect(nullptr, FALSE);
}

// the URL of an event argument, which may hold its string by reference
static const WCHAR* VariantUrl(const VARIANT& v) {
    // BeforeNavigate2 wraps its URL in a variant that points to another variant, so the inner one
    // is looked at in turn. The result points into the argument and must not be freed or kept
    // after the event. Other types give null.
    if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) {
        return VariantUrl(*v.pvarVal);
    }
    if (v.vt == VT_BSTR) {
        return v.bstrVal;
    }
    if (v.vt == (VT_BYREF | VT_BSTR) && v.pbstrVal) {
        return *v.pbstrVal;
    }
    return nullptr;
}

// Writes through the event's by-reference flag, which is how the browser learns the decision.
// VARIANT_TRUE is -1 and not 1, so a plain bool must not be stored. An argument of another type is
// left alone.
static void SetCancel(const VARIANT& v, bool cancel) {
    if (v.vt == (VT_BYREF | VT_BOOL) && v.pboolVal) {
        *v.pboolVal = cancel ? VARIANT_TRUE : VARIANT_FALSE;
    }
}

// the n-th argument counted from the first (they arrive last-first)
static const VARIANT* Arg(DISPPARAMS* params, UINT n) {
    if (!params || n >= params->cArgs) {
        return nullptr;
    }
    // With the seven arguments of BeforeNavigate2, n = 1 (the URL) is rgvarg[5] and n = 6 (the
    // cancel flag) is rgvarg[0]. The test above keeps this subtraction from wrapping round.
    return &params->rgvarg[params->cArgs - 1 - n];
}

STDMETHODIMP EventSink::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                               UINT*) {
    // Ambient property reads come first and return from this block, so they cannot be mistaken for
    // events. An unknown property must fail, so that the control falls back to its own default.
    if (flags & DISPATCH_PROPERTYGET) {
        if (!result) {
            return E_INVALIDARG;
        }
        switch (id) {
            case DISPID_AMBIENT_APPEARANCE:
            case DISPID_AMBIENT_SHOWHATCHING:
            case DISPID_AMBIENT_SHOWGRABHANDLES:
            // User mode tells the control that it is running in an application and not being
            // edited in a designer.
            case DISPID_AMBIENT_USERMODE:
                result->vt = VT_BOOL;
                result->boolVal = VARIANT_TRUE;
                return S_OK;
            case DISPID_AMBIENT_LOCALEID:
                result->vt = VT_I4;
                result->lVal = 0;
                return S_OK;
            case DISPID_AMBIENT_FORECOLOR:
                result->vt = VT_I4;
                result->lVal = (LONG)site->foreColor;
                return S_OK;
            case DISPID_AMBIENT_BACKCOLOR:
                result->vt = VT_I4;
                result->lVal = (LONG)site->backColor;
                return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }
    // Events return S_OK even if they are unknown or arrive with unexpected arguments; those are
    // just ignored.
    HtmlWindow* win = site->htmlWindow;
    switch (id) {
        case DISPID_BEFORENAVIGATE2: {
            // (pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel)
            const VARIANT* url = Arg(params, 1);
            const VARIANT* cancel = Arg(params, 6);
            if (win && url && cancel) {
                // The host answers whether to allow the navigation and the browser wants to know
                // whether to cancel it, hence the negation. The first argument is not looked at,
                // so frames inside a page are asked about too.
                bool allow = win->OnBeforeNavigate(VariantUrl(*url), false);
                SetCancel(*cancel, !allow);
            }
            break;
        }
        case DISPID_NEWWINDOW2: {
            // Not cancelled here, because this event carries no URL to judge. The decision is made
            // in DISPID_NEWWINDOW3, which has one.
            const VARIANT* cancel = Arg(params, 1);
            if (cancel) {
                SetCancel(*cancel, false);
            }
            break;
        }
        case DISPID_NEWWINDOW3: {
            // (ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl)
            const VARIANT* cancel = Arg(params, 1);
            const VARIANT* url = Arg(params, 4);
            if (win && url && cancel) {
                // True marks a navigation that would open a new window, so the host can tell it
                // from one in place.
                bool allow = win->OnBeforeNavigate(VariantUrl(*url), true);
                SetCancel(*cancel, !allow);
            }
            break;
        }
        case DISPID_DOCUMENTCOMPLETE: {
            const VARIANT* url = Arg(params, 1);
            if (win && url) {
                win->OnDocumentComplete(VariantUrl(*url));
            }
            break;
        }
        case DISPID_COMMANDSTATECHANGE: {
            // (Command, Enable)
            const VARIANT* cmd = Arg(params, 0);
            const VARIANT* enable = Arg(params, 1);
            // The types are checked before the union members are read, as reading the wrong member
            // would give a meaningless command or state.
            if (win && cmd && enable && cmd->vt == VT_I4 && enable->vt == VT_BOOL) {
                win->OnCommandStateChange(cmd->lVal, enable->boolVal != VARIANT_FALSE);
            }
            break;
        }
    }
    return S_OK;
}

// Asks for a file list in global memory. On success the medium belongs to the caller, who must
// call ReleaseStgMedium on it; on failure there is nothing to release.
static bool GetDropFiles(IDataObject* obj, STGMEDIUM* medium) {
    FORMATETC fe = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return SUCCEEDED(obj->GetData(&fe, medium));
}

STDMETHODIMP DropTarget::DragEnter(IDataObject* obj, DWORD, POINTL, DWORD* effect) {
    if (!obj) {
        return E_INVALIDARG;
    }
    STGMEDIUM medium{};
    if (!GetDropFiles(obj, &medium)) {
        return E_FAIL;
    }
    // The data was fetched only to see whether there are files, so it is released at once. Drop
    // fetches it again.
    ReleaseStgMedium(&medium);
    if (effect) {
        *effect = DROPEFFECT_COPY;
    }
    return S_OK;
}

STDMETHODIMP DropTarget::Drop(IDataObject* obj, DWORD, POINTL, DWORD* effect) {
    if (effect) {
        *effect = DROPEFFECT_COPY;
    }
    if (!obj) {
        return E_INVALIDARG;
    }
    STGMEDIUM medium{};
    if (!GetDropFiles(obj, &medium)) {
        return E_FAIL;
    }
    void* drop = GlobalLock(medium.hGlobal);
    if (!drop) {
        // The medium was filled, so this failure path has to release it too.
        ReleaseStgMedium(&medium);
        return E_FAIL;
    }
    SendMessageW(site->hwnd, WM_DROPFILES, (WPARAM)drop, 1);
    // SendMessageW returns only after the window has handled the message, so the memory stays
    // locked for as long as the receiver reads it. Posting the message would let it be released
    // too early.
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return S_OK;
}

IUnknown* NewFrameSite(HtmlWindow* htmlWindow) {
    return new FrameSite(htmlWindow);
}
