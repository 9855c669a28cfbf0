// The home page: what a frame's canvas shows while its current tab is the
// start page and no document is loaded. It paints a fixed page (title, an
// open-file button, four feature icons, a hint and a footer) that scales
// with the canvas height, and makes its two links work.
#pragma once

#include "ui/commands/Commands.h"

#include "ui/frame/MainWindow.h"

// the two link targets the page registers
constexpr const char* kLinkOpenFile = "<File,Open>";
constexpr const char* kLinkAuthorNotice = "<Help,AuthorNotice>";
// the command the open-file button sends to the frame
constexpr int kCmdIdOpenFile = CmdOpenFile;

// paints into hdc over the canvas client area and refills win->staticLinks
void DrawHomePage(MainWindow* win, HDC hdc);
// the one-line hint under the feature icons, in the UI language
const char* HomePageHint();
// Where the footer's three items go on a canvas rectangle: the tagline
// (drawn in a font of taglineFontDy pixels), the author line and the framed
// notice link, with the separator line above them.
struct HomeFooterLayout {
    int separatorY = 0;
    Rect tagline;
    int taglineFontDy = 0;
    // 0, or the byte offset of the separator the tagline breaks at
    int taglineBreak = 0;
    Rect author;
    Rect notice;
};
HomeFooterLayout LayoutHomeFooter(HDC hdc, Rect canvas);
// "Microsoft YaHei" of max(8, pixelHeight) pixels; the caller deletes it
HFONT CreateHomePageFont(int pixelHeight, int weight);
// the canvas procedure while the start page shows (messages the canvas does
// not handle itself)
LRESULT CanvasStartPageWndProc(MainWindow* win, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// remembers the link target under the point at a button press; the stored
// copy, or null
const char* RememberStartPageLinkAt(MainWindow* win, int x, int y);
// The links of a page that is not on screen must not react: every paint
// that does not paint the home page drops them.
void ClearHomePageLinks(MainWindow* win);

// Opens the author-notice window; set by the code that owns it. Unset, the
// footer's link only logs.
extern void (*gShowAuthorNotice)(MainWindow* win);
