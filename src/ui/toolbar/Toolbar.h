// The toolbar of a frame window: a rebar with one band holding the button
// bar, the page box, the find box and the info text. UI thread only.
#pragma once

#include "base/BaseUtil.h"

struct MainWindow;

// identifiers of the rebar and the toolbar among the frame's children
constexpr int kReBarId = 1011;
constexpr int kToolbarId = 1010;
// separators that reserve room for the page box and the info text
constexpr int kTbPageBoxSepId = 700;
constexpr int kTbInfoTextSepId = 701;
constexpr int kTbBuiltInButtons = 16;
// buttons made from the Shortcuts settings, at most
constexpr int kMaxCustomToolbarButtons = 127;

// the rebar, toolbar and boxes, their buttons in the state of the current tab
void CreateToolbar(MainWindow* win);
// destroys the rebar, toolbar and boxes (when they exist) and makes them anew
// Makes the toolbar anew (a new size, new buttons of the settings, another
// writing direction), with what it showed: the page box and count, the
// buttons' states, the find box's text and the keyboard focus.
void ReCreateToolbar(MainWindow* win);
// the state ReCreateToolbar brings back into a toolbar just made
void RestoreToolbarViewState(MainWindow* win, const char* findText, bool findModified);
// puts text into the find box as the program does: no search as you type
// starts; modified is the box's flag afterwards (EM_SETMODIFY)
void SetFindBoxTextKept(MainWindow* win, const char* text, bool modified);
// the toolbar's icons for the current theme; returns the icon size
int BuildToolbarIcons(MainWindow* win);
// Renders the icons of the first frame's toolbar on a thread while start-up
// makes the frame; its first BuildToolbarIcons takes them (or renders its
// own when its size or colours differ). Once, before the first frame.
void StartRenderingToolbarIconsAhead();
void RebuildToolbarIcons(MainWindow* win);
// the colours of the toolbar follow the current theme: new icons, repainted
// (a toolbar whose ToolbarSize changed is made anew)
void UpdateToolbarColors(MainWindow* win);
// whether ToolbarSize (or the frame's DPI) asks for other icons than the
// toolbar has
bool ToolbarSizeChanged(MainWindow* win);
// the toolbar's background and text: the theme's when it colours controls
COLORREF ToolbarTextColor();
COLORREF ToolbarControlBgColor();
HBRUSH ToolbarControlBgBrush();
// the height the rebar takes at the top of the frame (0 when hidden)
int ToolbarHeight(MainWindow* win);
void ShowOrHideToolbar(MainWindow* win);
void ToolbarButtonCheck(MainWindow* win, int cmdId, bool on);
void ToolbarButtonEnable(MainWindow* win, int cmdId, bool on);
void ToolbarUpdateStateForWindow(MainWindow* win, bool setVisibility);
// the buttons' states, the page box with its label and count, and the find
// box for the tab the frame shows now
void ToolbarUpdateForCurrentTab(MainWindow* win);
void UpdateToolbarPageText(MainWindow* win, int pageCount, bool keepLabel);
// the page box shows pageNo of the window's document: its label, or its
// number for a document without labels; nothing for a page it does not have
void ShowPageInPageBox(MainWindow* win, int pageNo);
// empties the page box and the find box (a window without a document)
void ClearPageAndFindBoxes(MainWindow* win);
void UpdateToolbarFindText(MainWindow* win);
void UpdateToolbarFitButtons(MainWindow* win);
void UpdateFindPageBoxes(MainWindow* win);
void SetToolbarInfoText(MainWindow* win, const char* text);
void UpdateToolbarButtonsToolTips(MainWindow* win);
// the page of the page box's text (a number or a page label), or -1 when
// it names no page of the document
int PageBoxTextToPage(MainWindow* win, const char* text);
// the frame shows a find box: for its document, and (disabled) on the home
// page
bool FrameHasFindUI(MainWindow* win);
