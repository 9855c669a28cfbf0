// A top-level window whose client area, less a margin, is one web view.
// Without a web view runtime it is never created.
#pragma once

#include "toolkit/WebViewCtrl.h"

struct WebViewFrameWndArgs {
    const char* title = nullptr;   // null: "Browser Window"
    Rect pos;                      // all zero: the system's default place and size
    const char* url = nullptr;     // the page to open
    const char* dataDir = nullptr; // null: "webViewData" in the data folder
};

// the web view keeps this far from the frame's client edges
constexpr int kWebViewFrameMargin = 10;

class WebViewFrameWnd : public WindowBase {
  public:
    WebViewCtrl* webView = nullptr; // owned

    WebViewFrameWnd() = default;
    ~WebViewFrameWnd() override;
    bool Create(const WebViewFrameWndArgs& args);
    LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) override;
};

// null when no web view is available or the window cannot be made
WebViewFrameWnd* NewWebViewFrameWnd(const WebViewFrameWndArgs& args);
