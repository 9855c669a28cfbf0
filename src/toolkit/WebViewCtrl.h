// The embedded web view: no web view runtime is used in this program, so
// nothing is created and every operation does nothing.
#pragma once

#include "toolkit/WindowBase.h"

extern const char* kindWebView;

class WebViewCtrl : public WindowBase {
  public:
    const char* dataDir = nullptr; // the folder for the web view's data, owned by the owner

    WebViewCtrl();
    ~WebViewCtrl() override;
    // null: nothing is created
    HWND Create(const CreateCustomArgs& args);
    void Navigate(const char* url);
    LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) override;
    virtual void UpdateWebViewSize();
    void Eval(const char* js);
    void SetHtml(const char* html);
};

// null: no web view runtime is reported
const char* GetWebView2Version();
bool IsWebViewAvailable();
