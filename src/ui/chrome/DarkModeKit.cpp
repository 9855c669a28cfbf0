// The kit's dialog theming: a thread hook sees each dialog window as it is
// made and subclasses it; the subclass answers the colour messages of the
// dialog and its controls from the current theme at the time they paint, so
// a theme changed while a dialog is open shows at its next repaint.
#include "ui/chrome/DarkModeKit.h"

#include "base/Colors.h"
#include "base/DynamicFunctions.h"
#include "base/Log.h"
#include "ui/chrome/Theme.h"

#include <commctrl.h>

namespace {

constexpr UINT_PTR kDialogSubclassId = 0x7e55a1;

HHOOK gCreateHook = nullptr;
DWORD gHookThread = 0;
HBRUSH gBgBrush = nullptr;
COLORREF gBgBrushColor = 0;

bool IsDialogClass(HWND hwnd) {
    WCHAR cls[16] = {};
    GetClassNameW(hwnd, cls, (int)dimof(cls));
    return str::Eq(cls, L"#32770");
}

LRESULT CALLBACK DialogSubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR) {
    switch (msg) {
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX: {
            // the dialog procedure may colour its own controls first
            LRESULT own = DefSubclassProc(hwnd, msg, wp, lp);
            HBRUSH themed = DarkModeCtlColor(msg, (HDC)wp);
            return themed ? (LRESULT)themed : own;
        }
        case WM_NCDESTROY:
            RemoveWindowSubclass(hwnd, DialogSubclassProc, id);
            break;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK CreateWindowHook(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_CREATEWND && IsDialogClass((HWND)wp)) {
        DarkModeThemeDialog((HWND)wp);
    }
    return CallNextHookEx(gCreateHook, code, wp, lp);
}

} // namespace

bool InitDarkModeKit() {
    if (gCreateHook) {
        ReportIf(gHookThread != GetCurrentThreadId());
        return true;
    }
    gCreateHook = SetWindowsHookExW(WH_CBT, CreateWindowHook, nullptr, GetCurrentThreadId());
    if (!gCreateHook) {
        logf("InitDarkModeKit: SetWindowsHookExW failed (%u)\n", (unsigned)GetLastError());
        return false;
    }
    gHookThread = GetCurrentThreadId();
    return true;
}

bool IsDarkModeKitActive() {
    return gCreateHook != nullptr;
}

bool DarkModeKitColorsControls() {
    return !IsFirstThemeActive();
}

HBRUSH DarkModeBackgroundBrush() {
    COLORREF col = ThemeControlBackgroundColor();
    if (gBgBrush && gBgBrushColor != col) {
        DeleteObject(gBgBrush);
        gBgBrush = nullptr;
    }
    if (!gBgBrush) {
        gBgBrush = CreateSolidBrush(col);
        gBgBrushColor = col;
    }
    return gBgBrush;
}

HBRUSH ThemeCtlColor(HDC hdc) {
    SetTextColor(hdc, ThemeWindowTextColor());
    SetBkColor(hdc, ThemeControlBackgroundColor());
    return DarkModeBackgroundBrush();
}

HBRUSH DarkModeCtlColor(UINT msg, HDC hdc) {
    if (!DarkModeKitColorsControls()) {
        return nullptr;
    }
    // dialog, statics, buttons, edits and lists alike: one surface
    (void)msg;
    return ThemeCtlColor(hdc);
}

void DarkModeThemeDialog(HWND dlg) {
    SetWindowSubclass(dlg, DialogSubclassProc, kDialogSubclassId, 0);
}

void DarkModeThemeScrollBars(HWND hwnd) {
    if (!hwnd || !DynSetWindowTheme) {
        return;
    }
    bool dark = DarkModeKitColorsControls() && !IsLightColor(ThemeControlBackgroundColor());
    DynSetWindowTheme(hwnd, dark ? L"DarkMode_Explorer" : L"Explorer", nullptr);
}
