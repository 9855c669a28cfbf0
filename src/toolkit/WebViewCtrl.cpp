/*
 * Each operation here returns at once or with a constant; the false from IsWebViewAvailable makes
 * NewWebViewFrameWnd stop before it builds a window.
 */
#include "toolkit/WebViewCtrl.h"

const char* kindWebView = "webView";

WebViewCtrl::WebViewCtrl() {
    kind = kindWebView;
}

WebViewCtrl::~WebViewCtrl() = default;

HWND WebViewCtrl::Create(const CreateCustomArgs&) {
    return nullptr;
}

void WebViewCtrl::Navigate(const char*) {
}

LRESULT WebViewCtrl::WndProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

void WebViewCtrl::UpdateWebViewSize() {
}

void WebViewCtrl::Eval(const char*) {
}

void WebViewCtrl::SetHtml(const char*) {
}

const char* GetWebView2Version() {
    return nullptr;
}

bool IsWebViewAvailable() {
    return false;
}
