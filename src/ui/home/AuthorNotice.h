// The author notice: a fixed page about how the viewer was made and what it
// contains, opened from the home page's footer. One borderless pop-up per
// process, drawn by its own window procedure; its texts are not translated.
#pragma once

#include "base/Geometry.h"

struct MainWindow;

// the open notice, null while there is none
extern HWND gHwndAuthorNotice;

enum class NoticeLineKind : int {
    Heading = 0,
    Line = 1,
    Gap = 2,
};

struct NoticeLine {
    const WCHAR* text;
    NoticeLineKind kind;
};

extern const NoticeLine gNoticeLines[];
extern const int gNoticeLinesCount;

// opens the notice over win's frame (or the screen for null), or brings the
// open one forward
void ShowAuthorNotice(MainWindow* win);
LRESULT CALLBACK AuthorNoticeWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// the close button's rectangle in client coordinates
Rect NoticeCloseButtonRect(HWND hwnd, Rect client);
// where a notice of size goes: centred over parent (the primary work area
// without one), held inside the work area of that monitor
Rect AuthorNoticeRect(HWND parent, Size size);
