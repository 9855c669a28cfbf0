// DocController: the one interface through which a window drives the document
// of a tab, and ControllerCallback: the way a controller calls back into its
// window. Both live on the UI thread.
#pragma once

#include "base/ByteSlice.h"
#include "base/FnCallback.h"
#include "base/Geometry.h"
#include "engines/EngineBase.h"
#include "core/DisplayMode.h"

class DocController;
class DisplayModel;
class ChmModel;
struct FileState;

// receives a rendered bitmap (owned by the receiver) or null on failure
using OnBitmapRendered = FnCallback<void(RenderedBitmap*)>;

// an axis of a ScrollState that is not given: the view keeps its position
// on it (as saved in the settings' ScrollPos)
constexpr double kScrollNotGiven = -1;

// A view position: the point of page that lies at the view's top-left, in
// page coordinates. A coordinate may be negative (the view reaches past the
// page's top or left edge, into the margin or over a page beside it); only
// kScrollNotGiven keeps that axis.
struct ScrollState {
    double x = kScrollNotGiven;
    double y = kScrollNotGiven;
    int page = 0;

    bool HasX() const {
        return x != kScrollNotGiven;
    }
    bool HasY() const {
        return y != kScrollNotGiven;
    }
    bool operator==(const ScrollState& other) const {
        return page == other.page && x == other.x && y == other.y;
    }
};

// Implemented by the window that shows a controller.
class ControllerCallback {
  public:
    virtual ~ControllerCallback() = default;
    virtual void PageNoChanged(DocController* ctrl, int pageNo) = 0;
    // the last step of every zoom change
    virtual void UpdatePageInfoHelper(DocController* ctrl, float zoomVirtual) = 0;
    virtual void GotoLink(IPageDestination* dest) = 0;
    // may be called often; the window repaints soon
    virtual void Repaint() = 0;
    virtual void UpdateScrollbars(Size canvas) = 0;
    // may be called for pages that are not visible
    virtual void RequestRendering(int pageNo) = 0;
    // on return no render of dm is queued or running and none of its bitmaps is cached
    virtual void CleanUp(DisplayModel* dm) = 0;
    // a bitmap of the first page reaches onRendered later, on the render thread
    virtual void RenderThumbnail(DisplayModel* dm, Size size, OnBitmapRendered* onRendered) = 0;
    virtual void FocusFrame(bool always) = 0;
    virtual void SaveDownload(const char* url, ByteSlice data) = 0;
    // A fit-content layout used a page's media box because another thread
    // had the document: the window lays dm out again once it is free.
    virtual void ContentBoxesWanted(DisplayModel* dm) {
    }
};

class DocController {
  public:
    // the window's callback; never null
    ControllerCallback* cb = nullptr;

    explicit DocController(ControllerCallback* cb);
    virtual ~DocController() = default;
    DocController(const DocController&) = delete;
    DocController& operator=(const DocController&) = delete;

    virtual const char* FilePath() = 0;
    // with its dot
    virtual const char* DefaultFileExt() = 0;
    virtual int PageCount() = 0;
    // heap text owned by the caller, or null
    virtual char* GetProperty(DocumentProperty prop) = 0;

    virtual int CurrentPageNo() = 0;
    // with addNavPoint the position left is recorded in the navigation history
    virtual void GoToPage(int pageNo, bool addNavPoint) = 0;
    // dir -1 is back, +1 forward
    virtual bool CanNavigate(int dir) = 0;
    virtual void Navigate(int dir) = 0;

    virtual void SetDisplayMode(DisplayMode mode, bool keepContinuous) = 0;
    virtual DisplayMode GetDisplayMode() = 0;
    virtual void SetPresentationMode(bool enable) = 0;
    // fixPt, when given, is a screen point that keeps showing the same page point
    virtual void SetZoomVirtual(float zoom, Point* fixPt) = 0;
    // absolute: the effective zoom in percent, also under the fit zooms
    virtual float GetZoomVirtual(bool absolute) = 0;
    virtual float GetNextZoomStep(float towardsLevel) = 0;
    virtual void SetViewPortSize(Size size) = 0;

    // the engine keeps ownership
    virtual TocTree* GetToc() = 0;
    virtual void ScrollTo(int pageNo, RectF rect, float zoom) = 0;
    // the caller owns the destination
    virtual IPageDestination* GetNamedDest(const char* name) = 0;
    virtual void GetDisplayState(FileState* fs) = 0;
    virtual void CreateThumbnail(Size size, OnBitmapRendered* onRendered) = 0;

    virtual bool HasPageLabels();
    // temporary string
    virtual char* GetPageLabel(int pageNo);
    virtual int GetPageByLabel(const char* label);
    virtual bool ValidPageNo(int pageNo);
    virtual bool GoToNextPage();
    virtual bool GoToPrevPage(bool toBottom);
    virtual bool GoToFirstPage();
    virtual bool GoToLastPage();
    // false leaves the link to the window's link handler
    virtual bool HandleLink(IPageDestination* dest, ILinkHandler* linkHandler);
    virtual DisplayModel* AsFixed();
    virtual ChmModel* AsChm();
};
