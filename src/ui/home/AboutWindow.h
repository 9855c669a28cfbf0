// The About window: one small top-level window per process with the product
// name in coloured letters, the version and a table of labels and links.
#pragma once

#include "ui/commands/Commands.h"

#include "base/Geometry.h"
#include "ui/home/StaticLinks.h"

struct MainWindow;

struct AboutRow {
    const char* leftText;  // null ends the table
    const char* rightText;
    const char* url; // null: not a link
    Rect leftPos;    // set by LayoutAboutWindow
    Rect rightPos;
};

extern AboutRow gAboutRows[];
// the window, null while there is none
extern HWND gHwndAbout;
extern StaticLinks gAboutLinks;

// the command that copies the About information
constexpr int kCmdIdCopySelection = CmdCopySelection;

// opens it (centred over win's frame) or activates the one that exists
void ShowAboutWindow(MainWindow* win);
LRESULT CALLBACK AboutWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// "v" and the program version, with " 64-bit" in a 64-bit process
const char* AboutVersionText();
Size AboutTitleSize(HDC hdc);
// fills the rows' positions; the rectangle of title and table, centred in
// the client area
Rect LayoutAboutWindow(HWND hwnd, HDC hdc);
void DrawAbout(HWND hwnd, HDC hdc, Rect rect, StaticLinks& links);
// the text CmdCopySelection puts on the clipboard; heap string
char* AboutInfoText();
