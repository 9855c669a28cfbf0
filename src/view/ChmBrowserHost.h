// ChmBrowserHost: the web-browser host a CHM document is shown in, reduced to
// what the CHM controller and its thumbnail task ask of it. The program's host
// is the toolkit's HtmlWindow; tests put a recording host in its place through
// SetChmBrowserHostFactory. UI thread only.
#pragma once

#include "base/Geometry.h"

class HtmlWindowCallback;

class ChmBrowserHost {
  public:
    virtual ~ChmBrowserHost() = default;
    // a path inside the document, loaded through the host's own URL scheme
    virtual void NavigateToDataUrl(const char* path) = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual bool CanGoBack() = 0;
    virtual bool CanGoForward() = 0;
    virtual float GetZoomPercent() = 0;
    virtual void SetZoomPercent(float percent) = 0;
    virtual void PrintCurrentPage(bool showUI) = 0;
    virtual void FindInCurrentPage() = 0;
    virtual void SelectAll() = 0;
    virtual void CopySelection() = 0;
    virtual LRESULT SendMsg(UINT msg, WPARAM wp, LPARAM lp) = 0;
    // the area scaled to size, owned by the caller; null when it cannot be taken
    virtual HBITMAP TakeScreenshot(Rect area, Size size) = 0;
    // shown while its tab is the current one of the window
    virtual void SetVisible(bool visible) = 0;
};

// Makes a host under parent that calls cb (not owned); null when none can be
// embedded.
using ChmBrowserHostFactory = ChmBrowserHost* (*)(HWND parent, HtmlWindowCallback* cb);
ChmBrowserHost* NewChmBrowserHost(HWND parent, HtmlWindowCallback* cb);
// replaces the factory (null restores the toolkit's host); returns the old one
ChmBrowserHostFactory SetChmBrowserHostFactory(ChmBrowserHostFactory factory);
