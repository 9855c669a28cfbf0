// Helpers of the window-side tests: a message pump that waits for a
// condition, screen captures and pixel checks, and a helper thread that
// answers a modal dialog the way a user would.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "../ScreenCapture.h"
#include "base/Geometry.h"

// generous: Wine under a loaded machine is slow, and these only bound a wait
constexpr DWORD kUiWaitMs = 120000;
// A modal dialog nobody answers blocks its test for good, and on a loaded
// machine a dialog can come late: the answerers look for theirs this long.
// They end as soon as it shows, so this only costs time when a test fails.
constexpr DWORD kDialogWaitMs = 150000;

// dispatches messages until cond() holds or ms have passed
bool PumpUntil(const std::function<bool()>& cond, DWORD ms = kUiWaitMs);
// the texts of parent's direct child windows whose text starts with prefix
// (the notifications over a canvas)
std::vector<std::string> ChildTextsStartingWith(HWND parent, const char* prefix);
// the popup menu windows (class "#32768") of this thread that show now, in
// the order the system lists them
std::vector<HWND> ShownMenuWindows();
struct MainWindow;
// dispatches messages until no work waits for win's document (what a
// command does in the document once a render lets go of it) and no copy of
// its selection runs
bool PumpUntilDocumentWorkDone(MainWindow* win);
// Dispatches messages until a UI task queued now has run, so every task
// queued before it ran too: what a check that something does not happen
// waits for, in place of a fixed time.
bool PumpUntilQueuedUiTasksRan();
// no page render is queued or running, nor a preview's
bool RenderThreadIdle();
// The thumbnails pane, when shown, holds pictures and asks for none. It asks
// for them one at a time, so the render thread looks idle between two.
bool ThumbsPanelDone(MainWindow* win);
// The render thread is idle and has read the links and text of every page
// it drew for the screen (it reads them just after the page is shown).
bool PageElementsRead(MainWindow* win);
// opens path as the program does (into win, or a new frame when null)
MainWindow* LoadPath(const std::string& path, MainWindow* win = nullptr);
// the file as the shell hands a drop over (WM_DROPFILES): the window's
// handler frees it
HGLOBAL FileDropOf(const std::string& path);
// marks every open PDF's annotations as saved, so that closing the windows
// at the end of a test asks nothing
void ForgetUnsavedAnnotations();
// the annotations of the PDF shown in win (0 for any other document)
int AnnotationCount(MainWindow* win);

// writes the capture as a 24-bit BMP (to look at by hand)
bool SaveCaptureBmp(const Capture& c, const char* path);
int Brightness(unsigned rgb);
// the canvas background of the current theme as a capture reads it
unsigned ThemeBackgroundRgb();
// the texts of the notifications shown over a canvas (its visible child
// windows), top to bottom; works for another process's canvas too
std::vector<std::string> CanvasNoticeTexts(HWND canvas);
// true when one of them starts with prefix
bool CanvasShowsNotice(HWND canvas, const char* prefix);
// all of them, a line each (for messages and substrings)
std::string CanvasNoticeText(HWND canvas);

// A popup menu as it shows over frame, captured inside its own loop by a
// thread timer (the popup holds its drawing: the screen may still show
// another); popup is null when it did not open.
struct PopupShot {
    HMENU menu = nullptr;
    HWND popup = nullptr;
    Capture shot;
    Rect rect;               // the popup on the screen
    std::vector<Rect> items; // by position, relative to the capture
    int tries = 0;
};
PopupShot ShootPopup(HWND frame, HMENU menu);

// the clipboard's Unicode text as UTF-8, empty when there is none
std::string ClipboardText();

// a click of the real left mouse button at a screen point: the pointer
// moves there, then the button goes down and up as hardware input
void ClickAtScreenPoint(POINT screen);

// the in-memory log's length, and what it gained since it was `from` bytes long
size_t LogSize();
std::string LogSince(size_t from);

// the text a tree view shows for item, as UTF-8
std::string TreeItemText(HWND tree, HTREEITEM item);
// the texts of a tree view's top-level rows, in order
std::vector<std::string> TreeTopRows(HWND tree);
// the first row reading text among item, its siblings after it and their
// rows below them, depth first; null when none reads so
HTREEITEM FindTreeItem(HWND tree, HTREEITEM item, const char* text);

// the control of a system message box that holds its text
constexpr int kMessageBoxTextId = 0xFFFF;
// the text a system message box shows, as UTF-8
std::string MessageBoxText(HWND box);

// Finds the top-level window titled title (of any process) within ms and
// runs answer on it from a helper thread. Join() waits for the helper.
class DialogAnswerer {
  public:
    DialogAnswerer(const wchar_t* title, std::function<void(HWND)> answer, DWORD ms = kDialogWaitMs);
    ~DialogAnswerer();
    bool Join();
    // stops looking for the dialog (it did not come when it would have) and
    // says whether it was answered
    bool Stop();
    bool answered = false;

  private:
    static DWORD WINAPI Run(void* self);
    std::wstring title;
    std::function<void(HWND)> answer;
    DWORD ms;
    HANDLE thread = nullptr;
    volatile LONG stopped = 0;
};

// the visible top-level window with that class of process pid, or null
HWND FindProcessWindow(DWORD pid, const wchar_t* cls);
