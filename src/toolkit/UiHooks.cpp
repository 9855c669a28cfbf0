/*
 * Each function asks its hook in gToolkitUiHooks on every call and caches nothing, so a hook set
 * or changed later takes effect at the next call.
 */
#include "toolkit/UiHooks.h"

ToolkitUiHooks gToolkitUiHooks;

bool UiMainWindowStillOpen(HWND hwnd) {
    if (gToolkitUiHooks.mainWindowStillOpen) {
        return gToolkitUiHooks.mainWindowStillOpen(hwnd);
    }
    // IsWindow is false for a null handle, so without a hook null counts as closed.
    return IsWindow(hwnd);
}

bool UiMainWindowExists(HWND hwnd) {
    if (gToolkitUiHooks.mainWindowExists) {
        return gToolkitUiHooks.mainWindowExists(hwnd);
    }
    return IsWindow(hwnd);
}

COLORREF UiControlBackgroundColor() {
    if (gToolkitUiHooks.controlBackgroundColor) {
        return gToolkitUiHooks.controlBackgroundColor();
    }
    return GetSysColor(COLOR_BTNFACE);
}

COLORREF UiWindowTextColor() {
    if (gToolkitUiHooks.windowTextColor) {
        return gToolkitUiHooks.windowTextColor();
    }
    return GetSysColor(COLOR_WINDOWTEXT);
}
