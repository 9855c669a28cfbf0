// The window's side of ControllerCallback: what a controller's reports do
// to its frame and canvas.
#pragma once

#include "view/DocController.h"

struct MainWindow;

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
};
