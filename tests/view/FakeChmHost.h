// A browser host that records what a CHM controller asks of it, for tests
// (no browser engine runs under test): installed as the host factory, it
// keeps the last host made and the callback the host was given.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "view/ChmBrowserHost.h"
#include "view/ChmModel.h"

namespace {

class FakeHost;
FakeHost* gLastHost = nullptr;
HtmlWindowCallback* gLastHostCb = nullptr;
// the factory gives no host, as when no browser control can be embedded
bool gRefuseHost = false;

class FakeHost : public ChmBrowserHost {
  public:
    std::vector<std::string> navigated;
    // messages forwarded to the browser: {message, wParam}
    std::vector<std::pair<UINT, WPARAM>> sent;
    bool canBack = false;
    bool canForward = false;
    int backs = 0;
    int forwards = 0;
    float zoom = 100;
    // the browser's own commands, in the order asked: "print", "print-ui",
    // "find", "select-all", "copy"
    std::vector<std::string> commands;
    // run by the destructor: what the real host waits for while it goes
    void (*onDestroy)(FakeHost*) = nullptr;
    ChmModel* model = nullptr;

    ~FakeHost() override {
        if (onDestroy) {
            onDestroy(this);
        }
        if (gLastHost == this) {
            gLastHost = nullptr;
        }
    }
    void NavigateToDataUrl(const char* path) override {
        navigated.push_back(path);
        zoom = 100; // a browser starts every page at its own zoom
    }
    void GoBack() override {
        backs++;
        canBack = backs < 2;
    }
    void GoForward() override {
        forwards++;
    }
    bool CanGoBack() override {
        return canBack;
    }
    bool CanGoForward() override {
        return canForward;
    }
    float GetZoomPercent() override {
        return zoom;
    }
    void SetZoomPercent(float percent) override {
        zoom = percent;
    }
    void PrintCurrentPage(bool showUI) override {
        commands.push_back(showUI ? "print-ui" : "print");
    }
    void FindInCurrentPage() override {
        commands.push_back("find");
    }
    void SelectAll() override {
        commands.push_back("select-all");
    }
    void CopySelection() override {
        commands.push_back("copy");
    }
    LRESULT SendMsg(UINT msg, WPARAM wp, LPARAM) override {
        sent.push_back({msg, wp});
        return 0;
    }
    HBITMAP TakeScreenshot(Rect, Size) override {
        return nullptr; // nothing is drawn without a browser engine
    }
    void SetVisible(bool) override {
    }
};

ChmBrowserHost* MakeFakeHost(HWND, HtmlWindowCallback* cb) {
    if (gRefuseHost) {
        return nullptr;
    }
    gLastHost = new FakeHost();
    gLastHostCb = cb;
    return gLastHost;
}

} // namespace
