// The window's side of ControllerCallback: what a controller's reports do
// to its frame and canvas.
#pragma once

#include "view/DocController.h"

struct MainWindow;

// The longest the page box and the panes wait for the pages of a new place
// to be drawn: a slow page does not leave them behind for longer.
constexpr DWORD kChromeWaitsForPagesMs = 200;

class ControllerCallbackHandler : public ControllerCallback {
  public:
    MainWindow* win = nullptr;

    explicit ControllerCallbackHandler(MainWindow* win);
    void PageNoChanged(DocController* ctrl, int pageNo) override;
    void UpdatePageInfoHelper(DocController* ctrl, float zoomVirtual) override;
    void GotoLink(IPageDestination* dest) override;
    void Repaint() override;
    void UpdateScrollbars(Size canvas) override;
    void RequestRendering(int pageNo) override;
    void CleanUp(DisplayModel* dm) override;
    void RenderThumbnail(DisplayModel* dm, Size size, OnBitmapRendered* onRendered) override;
    void FocusFrame(bool always) override;
    void SaveDownload(const char* url, ByteSlice data) override;
    void ContentBoxesWanted(DisplayModel* dm) override;

    // While follow holds (a scroll), a page change reaches the page box, the
    // toolbar, the panes and the page info only after the canvas has shown
    // the new place (UI thread).
    void FollowCanvasWithPageChrome(bool follow);
    // The canvas calls this after each paint: the first paint after a
    // change that shows every visible page done starts the wait again from
    // its end; until then the wait lasts at most kChromeWaitsForPagesMs.
    void PageChromeAfterCanvasPaint(bool pagesDone);
    // brings what waits up to date now
    void ApplyPageChrome();

  private:
    // the controller the waiting change is of: another one (a tab switch)
    // reports its own page
    DocController* chromeCtrl = nullptr;
    // the page for the page box and the toolbar, -1 when none is wanted
    int chromeBoxPage = -1;
    // the current page moved: the panes and the page info follow it
    bool chromePageMoved = false;
    bool chromePending = false;
    // no canvas paint with the pages done came since the change
    bool chromeAwaitsPaint = false;
    // GetTickCount() at the change
    DWORD chromeChangedAt = 0;
    bool chromeFollowsCanvas = false;
};
