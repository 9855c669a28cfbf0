// The layout of an earlier start page: a heading, an "Open a document..."
// link and a grid of document thumbnails with their file names, each
// registered as a clickable link; and the About block painted inside the
// start page with a "Show frequently read" link in its corner. The main
// window supplies what the page shows through StartPageHost.
#pragma once

#include "base/Geometry.h"
#include "base/SmallArray.h"

#include <commctrl.h>

class RenderedBitmap;
struct FileState;

// the thumbnail cell, in pixels at any DPI
constexpr int kThumbnailDx = 212;
constexpr int kThumbnailDy = 150;
// at most this many thumbnails are laid out
constexpr int kMaxStartPageThumbnails = 30;
constexpr int kMaxStartPageColumns = 5;

// a clickable area: the target runs when it is clicked
struct StartPageLink {
    Rect rect;
    char* target = nullptr;  // heap, owned: a command such as "<File,Open>" or a file path
    char* tooltip = nullptr; // heap, owned, may be null
};

// the clickable areas of the page, owned
class StartPageLinks {
  public:
    StartPageLinks() = default;
    ~StartPageLinks();
    StartPageLinks(const StartPageLinks&) = delete;
    StartPageLinks& operator=(const StartPageLinks&) = delete;

    void Clear();
    void Add(Rect rect, const char* target, const char* tooltip);
    int Size() const;
    StartPageLink* At(int i) const;

  private:
    SmallArray<StartPageLink*> links_;
};

// What the page needs of the main window and the file history.
class StartPageHost {
  public:
    virtual ~StartPageHost() = default;
    // the toolbar, for the size of its icons; may be null
    virtual HWND GetToolbar() = 0;
    // fills an empty list with the documents to show, by open count or by recency
    virtual void GetDocuments(bool byFrequency, SmallArray<FileState*>& list) = 0;
    // the document's thumbnail (owned by its FileState), or null
    virtual RenderedBitmap* LoadThumbnail(FileState* fs) = 0;
    virtual bool IsUIRightToLeft() = 0;
    virtual COLORREF GetLinkColor() = 0;
    // the size of the About title block
    virtual Size AboutTitleSize(HDC hdc) = 0;
    // lays out and paints the About block in the window's client area,
    // adding its links
    virtual void DrawAbout(HWND hwnd, HDC hdc, StartPageLinks& links) = 0;
};

// a text placed on the page
struct StartPageText {
    char* text = nullptr; // heap, owned
    HFONT font = nullptr; // not owned
    bool isLink = false;
    Rect rect; // position and measured size
};

struct StartPageThumbnail {
    Rect thumbnail;
    Size imageSize; // empty without a thumbnail image
    Rect caption;
    FileState* fs = nullptr;
    StartPageLink* link = nullptr; // owned by the link list
};

struct StartPageLayout {
    HWND hwnd = nullptr;
    HDC hdc = nullptr;
    Rect rc; // the client area; the title's height is taken off its top
    StartPageHost* host = nullptr;
    StartPageLinks* links = nullptr;
    Rect titleRect;
    Rect lineRect; // the line under the title
    Rect openIconRect;
    HIMAGELIST toolbarImages = nullptr;
    StartPageText heading;
    StartPageText openLink;
    SmallArray<StartPageThumbnail> thumbnails;
    int columns = 0;
    int rows = 0;
    // from the font cache, not owned
    HFONT captionFont = nullptr;
    HFONT headingFont = nullptr;

    StartPageLayout() = default;
    ~StartPageLayout();
    StartPageLayout(const StartPageLayout&) = delete;
    StartPageLayout& operator=(const StartPageLayout&) = delete;
};

// Fills the layout for hwnd's client area; the link list is emptied first,
// then gets the open link and one link per thumbnail.
void LayoutStartPage(StartPageLayout& l, HWND hwnd, HDC hdc, StartPageHost* host, StartPageLinks* links);
// Paints the About block over hwnd's client area and, when documents are
// remembered, the "Show frequently read" link; the link list is refilled.
void DrawStartPageAbout(HWND hwnd, HDC hdc, StartPageHost* host, StartPageLinks* links);
