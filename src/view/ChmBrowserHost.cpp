// The browser control hides and shows the window it is embedded in, so each
// host gets a child window of its own that covers the parent's client area:
// several documents can share one canvas and be shown in turn.
#include "base/BaseUtil.h"

#include <commctrl.h>

#include "toolkit/HtmlWindow.h"
#include "view/ChmBrowserHost.h"

namespace {

// keeps the host's window as large as the parent's client area
LRESULT CALLBACK FollowParentSizeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    if (msg == WM_SIZE) {
        MoveWindow((HWND)data, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

// the toolkit's web-browser control behind the host interface
class HtmlWindowHost : public ChmBrowserHost {
  public:
    HWND parent = nullptr;
    HWND hwnd = nullptr; // owned
    HtmlWindow* win = nullptr; // owned

    ~HtmlWindowHost() override {
        delete win;
        if (hwnd) {
            RemoveWindowSubclass(parent, FollowParentSizeProc, (UINT_PTR)this);
            DestroyWindow(hwnd);
        }
    }
    void NavigateToDataUrl(const char* path) override {
        win->NavigateToDataUrl(path);
    }
    void GoBack() override {
        win->GoBack();
    }
    void GoForward() override {
        win->GoForward();
    }
    bool CanGoBack() override {
        return win->canGoBack;
    }
    bool CanGoForward() override {
        return win->canGoForward;
    }
    float GetZoomPercent() override {
        return (float)win->GetZoomPercent();
    }
    void SetZoomPercent(float percent) override {
        win->SetZoomPercent((int)percent);
    }
    void PrintCurrentPage(bool showUI) override {
        win->PrintCurrentPage(showUI);
    }
    void FindInCurrentPage() override {
        win->FindInCurrentPage();
    }
    void SelectAll() override {
        win->SelectAll();
    }
    void CopySelection() override {
        win->CopySelection();
    }
    LRESULT SendMsg(UINT msg, WPARAM wp, LPARAM lp) override {
        return win->SendMsg(msg, wp, lp);
    }
    HBITMAP TakeScreenshot(Rect area, Size size) override {
        return win->TakeScreenshot(area, size);
    }
    void SetVisible(bool visible) override {
        win->SetVisible(visible);
    }
};

ChmBrowserHost* NewHtmlWindowHost(HWND parent, HtmlWindowCallback* cb) {
    RECT rc{};
    GetClientRect(parent, &rc);
    auto* host = new HtmlWindowHost();
    host->parent = parent;
    host->hwnd = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
                                 rc.right - rc.left, rc.bottom - rc.top, parent, nullptr, GetModuleHandleW(nullptr),
                                 nullptr);
    if (!host->hwnd) {
        delete host;
        return nullptr;
    }
    SetWindowSubclass(parent, FollowParentSizeProc, (UINT_PTR)host, (DWORD_PTR)host->hwnd);
    host->win = HtmlWindow::Create(host->hwnd, cb);
    if (!host->win) {
        delete host;
        return nullptr;
    }
    return host;
}

ChmBrowserHostFactory gHostFactory = NewHtmlWindowHost;

} // namespace

ChmBrowserHost* NewChmBrowserHost(HWND parent, HtmlWindowCallback* cb) {
    return gHostFactory(parent, cb);
}

ChmBrowserHostFactory SetChmBrowserHostFactory(ChmBrowserHostFactory factory) {
    ChmBrowserHostFactory old = gHostFactory;
    gHostFactory = factory ? factory : NewHtmlWindowHost;
    return old;
}
