// The thumbnails panel: a child window of the frame beside the canvas with a
// vertical strip of small page renderings, each with its page number, the
// current page outlined; a click goes to that page. Thumbnails are rendered
// by the render thread, one at a time and only for visible entries, and
// dropped again when they scroll far away. UI thread only.
#pragma once

#include "ui/frame/MainWindow.h"

constexpr const WCHAR* kThumbsClassName = L"TESSARY_THUMBS";
// renders the next missing visible thumbnail
constexpr UINT_PTR kThumbsRenderTimerId = 17;
constexpr UINT kThumbsRenderPeriodMs = 10;
// outlines the current page once the canvas painted a page change
constexpr UINT_PTR kThumbsPageTimerId = 18;
// a thumbnail is at most this many times as high as it is wide (a page of
// 1 x 14,400 points would otherwise ask for a bitmap of millions of rows)
constexpr int kMaxThumbAspect = 4;
// bitmaps further than this many panel heights from the visible part go
constexpr int kThumbsKeepScreens = 2;
// a thumbnail whose render came back empty is asked again this often
constexpr int kMaxThumbRenderAttempts = 3;

// with the frame; false leaves the frame without a panel
bool CreateThumbsPanel(MainWindow* win);
// drops every thumbnail (the next paint lays out and renders anew)
void ThumbsPanelReset(MainWindow* win);
// the command: shows or hides the panel
void ToggleThumbs(MainWindow* win);
// Places the panel at the left of rc when it is to be shown (else hides it)
// and returns what is left for the canvas.
Rect LayoutThumbsPanel(MainWindow* win, Rect rc);
// the panel is shown but should not be, or the other way round
bool ThumbsPanelNeedsLayout(MainWindow* win);
// A panel left in place that lists another document than the current tab's
// drops its list; the next paint lists the tab's document. A new document
// of the same tab takes no layout of the frame.
void ThumbsPanelFollowDocument(MainWindow* win);
// the current page changed: the panel outlines (and scrolls to) it, after
// the canvas painted
void ThumbsPanelPageChanged(MainWindow* win);
// The document was turned: a panel in view that shows it otherwise lays its
// list out and renders it anew (a hidden one does when it is shown). Nothing
// else paints the panel then; the place may stay on the same page.
void ThumbsPanelFollowRotation(MainWindow* win);
// Forgets every thumbnail of ctrl: called before a controller is freed, so
// that a later document at the same address starts afresh.
void ThumbsForgetController(DocController* ctrl);

// what the panel holds, for tests and the log
struct ThumbsPanelState {
    int count = 0;
    int bitmaps = 0;
    int contentHeight = 0;
    int scrollPos = 0;
    int currentPage = -1;
    int thumbWidth = 0;
    // strip coordinates of the first and last entry that hold a bitmap
    int firstBitmapY = -1;
    int lastBitmapY = -1;
    int maxBitmapDy = 0;
    // the narrowest and widest bitmap (0 without bitmaps)
    int minBitmapDx = 0;
    int maxBitmapDx = 0;
    // a thumbnail is being rendered or about to be asked for
    bool rendering = false;
    // of which: a thumbnail's render is out
    bool renderPending = false;
};
bool GetThumbsPanelState(MainWindow* win, ThumbsPanelState* state);
// strip rectangle of a page's entry (bitmap, label and gap); empty when none
Rect GetThumbEntryRect(MainWindow* win, int pageNo);
// pixels the panels painted since the start, for tests: a page change paints
// only what changed
i64 ThumbsPaintedArea();
// times the panels gave their scroll bars a range, for tests: each draws the bar
int ThumbsScrollbarSets();
// the page's thumbnail holds a bitmap
bool IsThumbRendered(MainWindow* win, int pageNo);
