// Reflection: a parent hands the messages it gets about a child (commands,
// notifications, owner drawing, scrolling, colours) to the child's object.
#include "toolkit/WindowBase.h"

#include <commctrl.h>

static bool IsCtlColorMsg(UINT msg) {
    // The colour messages have consecutive numbers from edit to static, with list boxes, buttons,
    // dialogs and scroll bars between them.
    return msg >= WM_CTLCOLOREDIT && msg <= WM_CTLCOLORSTATIC;
}

// WM_COMMAND and WM_NOTIFY are not listed because TryReflectMessages deals with them before it
// asks here.
bool IsReflectedMsg(UINT msg) {
    switch (msg) {
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_DELETEITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_COMPAREITEM:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_PARENTNOTIFY:
            return true;
    }
    return IsCtlColorMsg(msg);
}

// the child a parent's message is about; null when none
static HWND ChildOfMessage(HWND parent, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_DRAWITEM:
            // The structure names the window itself; wparam holds only the control's id.
            return ((DRAWITEMSTRUCT*)lparam)->hwndItem;
        case WM_MEASUREITEM: {
            HWND h = GetDlgItem(parent, (int)wparam);
            // MEASUREITEMSTRUCT carries no window, only the id in wparam. If id 0 finds no child,
            // the first list box directly under parent is taken.
            if (!h && wparam == 0) {
                h = FindWindowExW(parent, nullptr, L"LISTBOX", nullptr);
            }
            return h;
        }
        case WM_DELETEITEM:
        case WM_COMPAREITEM:
            return GetDlgItem(parent, (int)wparam);
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_COMMAND:
        case WM_HSCROLL:
        case WM_VSCROLL:
            return (HWND)lparam;
        case WM_PARENTNOTIFY: {
            UINT event = LOWORD(wparam);
            // Only for these two events is lparam a window; for mouse buttons it holds the cursor
            // position.
            if (event == WM_CREATE || event == WM_DESTROY) {
                return (HWND)lparam;
            }
            return nullptr;
        }
    }
    if (IsCtlColorMsg(msg)) {
        return (HWND)lparam;
    }
    return nullptr;
}

static LRESULT ReflectMessage(HWND parent, UINT msg, WPARAM wparam, LPARAM lparam, bool* handled) {
    HWND child = ChildOfMessage(parent, msg, wparam, lparam);
    WindowBase* w = WndListFindByHwnd(child);
    if (!w) {
        return 0;
    }
    // Set as soon as the child has an object, whatever its OnMessageReflect returns: a result of 0
    // still counts as handled.
    if (handled) {
        *handled = true;
    }
    return w->OnMessageReflect(msg, wparam, lparam);
}

LRESULT WindowBase::ReflectToChild(UINT msg, WPARAM wparam, LPARAM lparam) {
    // Here this window is the parent. The caller gets only the result, so it can't tell a missing
    // child from a child that answered 0.
    return ReflectMessage(hwnd, msg, wparam, lparam, nullptr);
}

// With handled false the caller should go on with its own processing; the returned 0 alone does
// not say so. The pointer may be null.
LRESULT TryReflectMessages(HWND parent, UINT msg, WPARAM wparam, LPARAM lparam, bool* handled) {
    if (handled) {
        *handled = false;
    }
    if (msg == WM_COMMAND) {
        // For menus and accelerators lparam is 0, as no control sent the command.
        WindowBase* w = WndListFindByHwnd((HWND)lparam);
        if (!w) {
            return 0;
        }
        // Unlike the reflected messages, a command counts as handled only if the child says so.
        bool didHandle = w->OnCommand(wparam, lparam);
        if (handled) {
            *handled = didHandle;
        }
        return didHandle ? 1 : 0;
    }
    if (msg == WM_NOTIFY) {
        NMHDR* hdr = (NMHDR*)lparam;
        WindowBase* w = WndListFindByHwnd(hdr->hwndFrom);
        // Only direct children are served. A notification can also come from a window deeper down
        // or owned elsewhere, and that one is left to the caller.
        if (!w || GetParent(w->hwnd) != parent) {
            return 0;
        }
        if (handled) {
            *handled = true;
        }
        return w->OnNotifyReflect(wparam, hdr);
    }
    if (!IsReflectedMsg(msg)) {
        return 0;
    }
    // the child named by lparam takes the parent's place; for the
    // owner-draw messages lparam is no window and nothing is found
    WindowBase* w = WndListFindByHwnd((HWND)lparam);
    if (!w) {
        return 0;
    }
    return ReflectMessage(w->hwnd, msg, wparam, lparam, handled);
}
