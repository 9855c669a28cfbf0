/*
 * Wraps common window calls, mostly as messages or style-bit changes, with UTF-8 text converted
 * through the temporary allocator. Two pieces of state outlive a call and need care: the main
 * thread's id, which must be recorded before IsMainThread can answer true, and the cursor cache,
 * which FillWndClassEx also uses. Text and class names returned live only as long as the temporary
 * allocator keeps them, so callers copy what they want to hold.
 */
#include "base/WinUtil.h"

#include "base/Atomic.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/TempAllocator.h"
#include "base/WindowPlacement.h"

#include <commctrl.h>

// Zero is no valid thread id, so IsMainThread is false on every thread until RememberMainThreadId
// has run.
static DWORD gMainThreadId = 0;
static int gNextSubclassId = 0;

// GetClassNameW fills at most this many characters
constexpr int kMaxClassNameCch = 512;

void RememberMainThreadId() {
    gMainThreadId = GetCurrentThreadId();
}

bool IsMainThread() {
    return GetCurrentThreadId() == gMainThreadId;
}

int NextSubclassId() {
    return AtomicIntInc(&gNextSubclassId);
}

HINSTANCE GetInstance() {
    return GetModuleHandleW(nullptr);
}

void InitAllCommonControls() {
    INITCOMMONCONTROLSEX cex{};
    cex.dwSize = sizeof(cex);
    // every class that comctl32 registers (ICC_WIN95_CLASSES through ICC_PAGESCROLLER_CLASS)
    cex.dwICC = 0x7FF;
    InitCommonControlsEx(&cex);
}

void HwndSetText(HWND hwnd, const char* s) {
    if (!hwnd) {
        return;
    }
    const WCHAR* ws = str::IsEmpty(s) ? L"" : ToWStrTemp(s);
    SendMessageW(hwnd, WM_SETTEXT, 0, (LPARAM)ws);
}

int HwndGetTextLength(HWND hwnd) {
    return (int)SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
}

WCHAR* HwndGetTextWTemp(HWND hwnd) {
    int cch = HwndGetTextLength(hwnd);
    // For a text of 12 characters the buffer has 14 and WM_GETTEXT may fill 13, its terminator
    // included. The zeroed spare keeps the text terminated even when the window copies nothing.
    // The cast to size_t makes the multiplication wide.
    WCHAR* buf = (WCHAR*)Allocator::AllocZero(GetTempAllocator(), ((size_t)cch + 2) * sizeof(WCHAR));
    if (!buf) {
        return nullptr;
    }
    SendMessageW(hwnd, WM_GETTEXT, (WPARAM)cch + 1, (LPARAM)buf);
    return buf;
}

char* HwndGetTextTemp(HWND hwnd) {
    return ToUtf8Temp(HwndGetTextWTemp(hwnd));
}

void DlgItemSetText(HWND dlg, int id, const char* s) {
    SetDlgItemTextW(dlg, id, ToWStrTemp(s));
}

char* HwndGetClassNameTemp(HWND hwnd) {
    WCHAR buf[kMaxClassNameCch];
    int n = GetClassNameW(hwnd, buf, dimof(buf));
    if (ReportIf(n == 0)) {
        return str::DupTemp("");
    }
    return ToUtf8Temp(buf, n);
}

static DWORD SetWindowLongBits(HWND hwnd, int which, DWORD bits, bool set) {
    DWORD before = (DWORD)GetWindowLongW(hwnd, which);
    DWORD after = set ? (before | bits) : (before & ~bits);
    // Writing a style sends the window change messages even for an equal value, so an unchanged
    // one is skipped.
    if (after != before) {
        SetWindowLongW(hwnd, which, (LONG)after);
    }
    return before;
}

DWORD SetWindowStyle(HWND hwnd, DWORD bits, bool set) {
    return SetWindowLongBits(hwnd, GWL_STYLE, bits, set);
}

DWORD SetWindowExStyle(HWND hwnd, DWORD bits, bool set) {
    return SetWindowLongBits(hwnd, GWL_EXSTYLE, bits, set);
}

void HwndSetRtl(HWND hwnd, bool isRtl) {
    // WS_EX_NOINHERITLAYOUT keeps the mirrored layout from passing on to child windows.
    SetWindowExStyle(hwnd, WS_EX_LAYOUTRTL | WS_EX_NOINHERITLAYOUT, isRtl);
}

bool HwndHasStyle(HWND hwnd, DWORD bits) {
    // One common bit is enough for true when bits holds several.
    return ((DWORD)GetWindowLongW(hwnd, GWL_STYLE) & bits) != 0;
}

bool HwndHasExStyle(HWND hwnd, DWORD bits) {
    return ((DWORD)GetWindowLongW(hwnd, GWL_EXSTYLE) & bits) != 0;
}

bool HwndIsRtl(HWND hwnd) {
    return HwndHasExStyle(hwnd, WS_EX_LAYOUTRTL);
}

void MirrorXForRtl(HWND hwnd, int* x) {
    // In a client area 100 wide, 0 becomes 99 and 99 becomes 0; mirroring twice gives back the
    // first value. Other windows leave x as it is.
    if (HwndIsRtl(hwnd)) {
        *x = GetClientRECT(hwnd).right - *x - 1;
    }
}

bool HwndHasThickFrame(HWND hwnd) {
    return HwndHasStyle(hwnd, WS_THICKFRAME);
}

bool HwndHasCaption(HWND hwnd) {
    return HwndHasStyle(hwnd, WS_CAPTION);
}

void HwndSetVisibility(HWND hwnd, bool visible) {
    ShowWindow(hwnd, visible ? SW_SHOW : SW_HIDE);
}

void HwndToForeground(HWND hwnd) {
    // Activating a minimized window does not restore it, so that comes first.
    if (IsIconic(hwnd)) {
        ShowWindow(hwnd, SW_RESTORE);
    }
    SetForegroundWindow(hwnd);
}

void HwndSetFocus(HWND hwnd) {
    SetFocus(hwnd);
}

bool HwndIsFocused(HWND hwnd) {
    return GetFocus() == hwnd;
}

HWND HwndGetParent(HWND hwnd) {
    return GetParent(hwnd);
}

void HwndScheduleRepaint(HWND hwnd) {
    if (hwnd && IsWindow(hwnd)) {
        InvalidateRect(hwnd, nullptr, FALSE);
    }
}

void HwndRepaintNow(HWND hwnd) {
    if (hwnd && IsWindow(hwnd)) {
        InvalidateRect(hwnd, nullptr, FALSE);
        // UpdateWindow has WM_PAINT handled before it returns, where HwndScheduleRepaint leaves it
        // to the message loop.
        UpdateWindow(hwnd);
    }
}

void HwndSetFont(HWND hwnd, HFONT font) {
    if (hwnd && font) {
        SendMessageW(hwnd, WM_SETFONT, (WPARAM)font, TRUE);
    }
}

void DlgItemSetFont(HWND dlg, int id, HFONT font) {
    HwndSetFont(GetDlgItem(dlg, id), font);
}

HFONT HwndGetFont(HWND hwnd) {
    if (!hwnd) {
        return nullptr;
    }
    return (HFONT)SendMessageW(hwnd, WM_GETFONT, 0, 0);
}

void HwndSetIcon(HWND hwnd, HICON icon) {
    if (hwnd && icon) {
        SendMessageW(hwnd, WM_SETICON, ICON_BIG, (LPARAM)icon);
    }
}

HICON HwndGetIcon(HWND hwnd) {
    return (HICON)SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0);
}

LRESULT HwndSendCommand(HWND hwnd, int id, LPARAM lp) {
    // The high word of WPARAM stays zero for an id that fits 16 bits, so the window sees the
    // command as if a menu had sent it.
    return SendMessageW(hwnd, WM_COMMAND, (WPARAM)id, lp);
}

void HwndDestroyWindowSafe(HWND* hwnd) {
    // DestroyWindow runs window procedures before it returns; code there that looks at *hwnd
    // already finds null and cannot destroy the window again.
    HWND old = *hwnd;
    *hwnd = nullptr;
    if (old && IsWindow(old)) {
        DestroyWindow(old);
    }
}

bool TrackMouseLeave(HWND hwnd) {
    TRACKMOUSEEVENT tme{};
    tme.cbSize = sizeof(tme);
    tme.dwFlags = TME_QUERY;
    TrackMouseEvent(&tme);
    if (tme.dwFlags & TME_LEAVE) {
        return false;
    }
    // The query overwrote the structure with the current tracking state, so it is set up afresh
    // for the request. Windows ends the tracking once it has posted WM_MOUSELEAVE, so callers ask
    // again after each one.
    tme = {};
    tme.cbSize = sizeof(tme);
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = hwnd;
    TrackMouseEvent(&tme);
    return true;
}

bool IsKeyPressed(int key) {
    // The high bit means the key is down; the low bit is the toggle state and is ignored.
    // GetKeyState follows the messages this thread has taken from its queue, not the keyboard at
    // this instant.
    return (GetKeyState(key) & 0x8000) != 0;
}

bool IsShiftPressed() {
    return IsKeyPressed(VK_SHIFT);
}

bool IsAltPressed() {
    return IsKeyPressed(VK_MENU);
}

bool IsCtrlPressed() {
    return IsKeyPressed(VK_CONTROL);
}

// The slot of each cursor in gCachedCursors. Touched on the UI thread only.
static LPCWSTR kCachedCursorIds[] = {IDC_ARROW,  IDC_IBEAM,    IDC_HAND,     IDC_SIZEALL, IDC_SIZEWE,
                                     IDC_SIZENS, IDC_SIZENWSE, IDC_SIZENESW, IDC_NO,      IDC_CROSS};
// Runs parallel to kCachedCursorIds: a cursor added there gets its slot here through dimof.
static HCURSOR gCachedCursors[dimof(kCachedCursorIds)];

static int CachedCursorSlot(LPCWSTR id) {
    for (int i = 0; i < (int)dimof(kCachedCursorIds); i++) {
        // The IDC_ values are small integers cast to pointers, not texts, so they are compared as
        // pointers and must never be read through.
        if (kCachedCursorIds[i] == id) {
            return i;
        }
    }
    return -1;
}

HCURSOR GetCachedCursor(LPCWSTR id) {
    int i = CachedCursorSlot(id);
    if (ReportIf(i < 0)) {
        return nullptr;
    }
    // A failed load leaves the slot null, so the next call tries again.
    if (!gCachedCursors[i]) {
        gCachedCursors[i] = LoadCursorW(nullptr, id);
        ReportIfCond(gCachedCursors[i] == nullptr, "cachedCursors[i] == nullptr", true);
    }
    return gCachedCursors[i];
}

void SetCursorCached(LPCWSTR id) {
    HCURSOR cursor = GetCachedCursor(id);
    if (cursor != GetCursor()) {
        SetCursor(cursor);
    }
}

void DestroyCachedCursors() {
    for (HCURSOR& cursor : gCachedCursors) {
        if (cursor) {
            DestroyCursor(cursor);
        }
        cursor = nullptr;
    }
}

void FillWndClassEx(WNDCLASSEXW& wcex, const WCHAR* className, WNDPROC wndProc) {
    // Fields not set below stay zero, such as icon, menu and background. The caller may fill them
    // in before registering the class.
    wcex = {};
    wcex.cbSize = sizeof(wcex);
    wcex.style = CS_HREDRAW | CS_VREDRAW;
    wcex.hInstance = GetInstance();
    wcex.hCursor = GetCachedCursor(IDC_ARROW);
    wcex.lpszClassName = className;
    wcex.lpfnWndProc = wndProc;
}
