/*
 * Builds a top-level window and fits one web view into it. NewWebViewFrameWnd asks for
 * availability first; Create then makes the frame, the web view object and its child window in
 * that order. WM_SIZE refits the child with the same WebViewBounds that first placed it.
 */
#include "toolkit/WebViewFrameWnd.h"

#include "core/AppDataDir.h"
#include "base/StrUtil.h"

WebViewFrameWnd::~WebViewFrameWnd() {
    if (webView) {
        free((void*)webView->dataDir);
        delete webView;
    }
}

static Rect WebViewBounds(const RECT& rc) {
    // The margin comes off both sides: a client area of 800 x 600 gives (10, 10) with size 780 x
    // 580.
    int m = kWebViewFrameMargin;
    return Rect(rc.left + m, rc.top + m, (rc.right - rc.left) - 2 * m, (rc.bottom - rc.top) - 2 * m);
}

bool WebViewFrameWnd::Create(const WebViewFrameWndArgs& args) {
    CreateCustomArgs cargs;
    cargs.visible = true;
    cargs.title = args.title ? args.title : "Browser Window";
    // an empty position leaves the place and size to the system
    cargs.pos = args.pos;
    if (!CreateCustom(cargs)) {
        ReportIf(!hwnd);
        return false;
    }
    RECT rc{};
    GetClientRect(hwnd, &rc);
    webView = new WebViewCtrl();
    const char* dataDir = args.dataDir ? args.dataDir : PathInAppDataDir("webViewData");
    webView->dataDir = str::Dup(dataDir);
    CreateCustomArgs wargs;
    wargs.parent = hwnd;
    wargs.pos = WebViewBounds(rc);
    wargs.style = WS_CHILD;
    HWND h = webView->Create(wargs);
    // The frame and webView stay set here; NewWebViewFrameWnd deletes the object, which releases
    // both.
    if (!h) {
        return false;
    }
    webView->SetIsVisible(true);
    webView->Navigate(args.url);
    SetIsVisible(true);
    return true;
}

LRESULT WebViewFrameWnd::WndProc(HWND h, UINT msg, WPARAM wparam, LPARAM lparam) {
    // WM_SIZE can arrive while CreateCustom still runs, before webView is assigned.
    if (msg == WM_SIZE && webView && webView->hwnd) {
        RECT rc{};
        GetClientRect(hwnd, &rc);
        webView->SetBounds(WebViewBounds(rc));
    }
    return WndProcDefault(h, msg, wparam, lparam);
}

WebViewFrameWnd* NewWebViewFrameWnd(const WebViewFrameWndArgs& args) {
    if (!IsWebViewAvailable()) {
        return nullptr;
    }
    auto* res = new WebViewFrameWnd();
    if (!res->Create(args)) {
        ReportIf(!res->hwnd);
        delete res;
        return nullptr;
    }
    return res;
}
