// The larger actions of the command dispatch, each a function of its own:
// dialogs that open or make files, deleting, exiting, the render quality,
// the files of a folder, and the seams through which other parts of the
// window (selection, external programs) take their commands. UI thread.
#pragma once

#include "base/Geometry.h"

struct MainWindow;
struct WindowTab;

// half-page scroll codes of the canvas's WM_VSCROLL
constexpr WPARAM kSbHalfPageUp = 1126;
constexpr WPARAM kSbHalfPageDown = 1127;

// how long a response to a command stays over the canvas
constexpr unsigned kResponseToActionMs = 3000;

// the product's web pages
constexpr const char* kWebsiteUrl = "https://www.tessary.example/";
constexpr const char* kManualOnWebsiteUrl = "https://www.tessary.example/docs/";
constexpr const char* kTranslationPageUrl = "https://www.tessary.example/translations/";

// inverse search is switched off for this run
extern bool gNoInverseSearch;

// Opens the selection's web search or translation: urlTemplate with
// "${selection}" and "${userlang}" filled in. Set by the selection code.
extern bool (*gLaunchBrowserWithSelection)(MainWindow* win, const char* urlTemplate);
// Runs program (CmdExec: an executable, else an external viewer's command
// line) for the tab's file when it matches filter. Set by the code of
// external programs; the dispatch has checked the permissions.
extern bool (*gRunExternalForTab)(WindowTab* tab, const char* program, const char* filter, bool isExe);

// the zoom of CmdZoomFitPage..CmdZoomFitContent
float ZoomForPresetCommand(int cmdId);
// the address template of a selection-search command, or null
const char* SelectionUrlTemplate(int cmdId);
// ids without an action of the frame (context-menu commands, debug ones)
bool IsWithoutFrameAction(int cmdId);
// the mouse position in the canvas's client coordinates
Point MousePosInCanvas(MainWindow* win);

// the level into the settings, into the engine of every document tab of
// every window (the old level's bitmaps dropped) and the settings saved
void ApplyRenderQuality(int level);
// every window with a fixed-page document renders again
void RerenderAllWindows();

// the tab's document in a new frame; false when it did not open
bool OpenTabInNewWindow(WindowTab* tab);
// closes every window; false when one refused (printing, unsaved
// annotations), and then saving stays on
bool ExitAllWindows();
// the open-file dialog; the chosen files load into win. False: cancelled.
bool OpenFilesWithDialog(MainWindow* win);
// asks, closes the tab, moves the file to the recycle bin; false when the
// user declined or the file could not go there (it then stays)
bool DeleteCurrentFile(MainWindow* win);
// the save dialog for a .lnk shortcut to the current page; false: cancelled
bool CreateShortcutWithDialog(MainWindow* win);
// the next (dir 1) or previous (dir -1) file of the document's folder,
// replacing the current tab; false when there is none
bool OpenFileInFolderBy(MainWindow* win, int dir);

// The question before deleting; Yes is true. A seam for tests.
extern bool (*gConfirmDeleteFile)(HWND hwndOwner, const char* path);
