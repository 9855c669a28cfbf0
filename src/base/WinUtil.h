// Small UTF-8, null-tolerant wrappers for talking to windows: the main-thread
// check, window text, styles and right-to-left layout, focus and visibility,
// keyboard state, cached standard cursors and window classes. Texts returned
// are in the thread's temporary allocator.
#pragma once

#include "base/Geometry.h"

// Threads and instance

// records the calling thread as the UI thread; called once at start-up
void RememberMainThreadId();
// the calling thread is the UI thread. UI-only functions soft-assert it.
bool IsMainThread();
// a new id for SetWindowSubclass, unique in the process
int NextSubclassId();
HINSTANCE GetInstance();
void InitAllCommonControls();
inline bool ToBool(BOOL b) {
    return b != FALSE;
}

// Window text

// a null or empty text empties the window's text; a null window is ignored
void HwndSetText(HWND hwnd, const char* s);
int HwndGetTextLength(HWND hwnd);
WCHAR* HwndGetTextWTemp(HWND hwnd);
char* HwndGetTextTemp(HWND hwnd);
void DlgItemSetText(HWND dlg, int id, const char* s);
char* HwndGetClassNameTemp(HWND hwnd);

// Styles and layout

// the bits set or cleared; the window is changed only when the value changes.
// Returns the value before.
DWORD SetWindowStyle(HWND hwnd, DWORD bits, bool set);
DWORD SetWindowExStyle(HWND hwnd, DWORD bits, bool set);
void HwndSetRtl(HWND hwnd, bool isRtl);
bool HwndIsRtl(HWND hwnd);
// x mirrored in the client area of a right-to-left window
void MirrorXForRtl(HWND hwnd, int* x);
bool HwndHasStyle(HWND hwnd, DWORD bits);
bool HwndHasExStyle(HWND hwnd, DWORD bits);
bool HwndHasThickFrame(HWND hwnd);
bool HwndHasCaption(HWND hwnd);

// State

void HwndSetVisibility(HWND hwnd, bool visible);
void HwndToForeground(HWND hwnd);
void HwndSetFocus(HWND hwnd);
bool HwndIsFocused(HWND hwnd);
HWND HwndGetParent(HWND hwnd);
void HwndScheduleRepaint(HWND hwnd);
void HwndRepaintNow(HWND hwnd);
void HwndSetFont(HWND hwnd, HFONT font);
void DlgItemSetFont(HWND dlg, int id, HFONT font);
HFONT HwndGetFont(HWND hwnd);
void HwndSetIcon(HWND hwnd, HICON icon);
HICON HwndGetIcon(HWND hwnd);
LRESULT HwndSendCommand(HWND hwnd, int id, LPARAM lp = 0);
// clears *hwnd first, then destroys the window it held (when it still exists)
void HwndDestroyWindowSafe(HWND* hwnd);
// asks for WM_MOUSELEAVE; false when it is already asked for
bool TrackMouseLeave(HWND hwnd);

// Keyboard and cursors

bool IsKeyPressed(int key);
bool IsShiftPressed();
bool IsAltPressed();
bool IsCtrlPressed();
// one of IDC_ARROW, IDC_IBEAM, IDC_HAND, IDC_SIZEALL, IDC_SIZEWE, IDC_SIZENS,
// IDC_SIZENWSE, IDC_SIZENESW, IDC_NO, IDC_CROSS, loaded once; null otherwise
HCURSOR GetCachedCursor(LPCWSTR id);
void SetCursorCached(LPCWSTR id);
// at exit
void DestroyCachedCursors();

// a window class of this executable with the arrow cursor and redraw on resize
void FillWndClassEx(WNDCLASSEXW& wcex, const WCHAR* className, WNDPROC wndProc);
