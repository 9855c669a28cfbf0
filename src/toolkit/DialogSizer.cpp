/*
 * Resizes a dialog's controls by subclassing the dialog. DialogSizer::Set copies the anchor table,
 * records the starting sizes and stores a DialogSizerData as a window property, where the subclass
 * procedure looks it up. On WM_SIZE, PlaceControls shifts or stretches the controls by the change
 * since lastClientSize, so positions build up step by step and not from a stored layout. The data
 * lives until WM_DESTROY or another Set on the same window, and its destructor undoes the
 * subclassing and the property.
 */
#include "toolkit/DialogSizer.h"

#include <commctrl.h>
#include <vssym32.h>

#include "base/DynamicFunctions.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"

static const WCHAR* kDialogSizerProp = L"TessaryDialogSizerData";

static DeferWindowPosFn gDeferWindowPos = DeferWindowPos;

void SetDialogSizerDeferForTests(DeferWindowPosFn fn) {
    gDeferWindowPos = fn ? fn : DeferWindowPos;
}

static LRESULT CALLBACK DialogSizerProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR);

DialogSizerData* DialogSizerGetData(HWND hwnd) {
    return (DialogSizerData*)GetPropW(hwnd, kDialogSizerProp);
}

DialogSizerData::~DialogSizerData() {
    if (theme && DynCloseThemeData) {
        DynCloseThemeData(theme);
    }
    // hwnd is set late in Set, so data dropped before that skips this step, as nothing was
    // attached yet.
    if (hwnd) {
        RemoveWindowSubclass(hwnd, DialogSizerProc, subclassId);
        RemovePropW(hwnd, kDialogSizerProp);
    }
    free(anchors);
}

static Rect GripRect(Size client) {
    int w = GetSystemMetrics(SM_CXVSCROLL);
    int h = GetSystemMetrics(SM_CYHSCROLL);
    return Rect(client.dx - w, client.dy - h, w, h);
}

struct ControlMove {
    HWND ctrl;
    Rect r;
};

static void PlaceControls(DialogSizerData* d, int cx, int cy) {
    // When the client area goes from 300x200 to 340x190, dx is 40 and dy is -10: a control at
    // (200, 150) with DS_MoveX | DS_MoveY goes to (240, 140), and one 100 wide with DS_SizeX
    // becomes 140 wide.
    int dx = cx - d->lastClientSize.dx;
    int dy = cy - d->lastClientSize.dy;
    ControlMove* moves = (ControlMove*)calloc((size_t)std::max(d->count, 1), sizeof(ControlMove));
    if (!moves) {
        // lastClientSize stays as it was, so the next WM_SIZE makes up for this change too.
        return;
    }
    int n = 0;
    for (int i = 0; i < d->count; i++) {
        const DialogSizerAnchor& a = d->anchors[i];
        HWND ctrl = GetDlgItem(d->hwnd, a.ctrlId);
        // a control the dialog does not have is skipped, not the whole batch
        if (!ctrl) {
            continue;
        }
        Rect r = WindowRectInParent(ctrl);
        if (a.flags & DS_MoveX) {
            r.x += dx;
        }
        if (a.flags & DS_MoveY) {
            r.y += dy;
        }
        if (a.flags & DS_SizeX) {
            r.dx += dx;
        }
        if (a.flags & DS_SizeY) {
            r.dy += dy;
        }
        moves[n++] = {ctrl, r};
    }
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    HDWP hdwp = BeginDeferWindowPos(n);
    for (int i = 0; i < n && hdwp; i++) {
        const Rect& r = moves[i].r;
        // DeferWindowPos returns null on failure and the batch must then be abandoned, so the loop
        // stops and EndDeferWindowPos isn't called.
        hdwp = gDeferWindowPos(hdwp, moves[i].ctrl, nullptr, r.x, r.y, r.dx, r.dy, flags);
    }
    bool ok = hdwp && EndDeferWindowPos(hdwp);
    if (!ok) {
        // a failed batch is gone as a whole: move each control by itself
        for (int i = 0; i < n; i++) {
            const Rect& r = moves[i].r;
            SetWindowPos(moves[i].ctrl, nullptr, r.x, r.y, r.dx, r.dy, flags);
        }
    }
    free(moves);
    d->lastClientSize = Size(cx, cy);
    if (d->showGrip) {
        Rect old = d->gripRect;
        d->gripRect = GripRect(d->lastClientSize);
        // The old place is repainted as well, or a grip drawn there would remain after the dialog
        // grows.
        RECT u = ToRECT(old.Union(d->gripRect));
        InvalidateRect(d->hwnd, &u, TRUE);
    }
}

static void DrawGrip(DialogSizerData* d, HDC hdc) {
    RECT r = ToRECT(d->gripRect);
    if (d->theme && DynDrawThemeBackground) {
        DynDrawThemeBackground(d->theme, hdc, SBP_SIZEBOX, 0, &r, nullptr);
    } else {
        DrawFrameControl(hdc, &r, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    }
}

static LRESULT CALLBACK DialogSizerProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
    DialogSizerData* d = DialogSizerGetData(hwnd);
    if (!d) {
        return DefSubclassProc(hwnd, msg, wparam, lparam);
    }
    switch (msg) {
        case WM_SIZE:
            // A minimized window's client size would collapse the stretched controls; skipping it
            // keeps lastClientSize for the restore.
            if (wparam != SIZE_MINIMIZED) {
                d->isMaximized = wparam == SIZE_MAXIMIZED;
                PlaceControls(d, LOWORD(lparam), HIWORD(lparam));
            }
            break;
        case WM_GETMINMAXINFO: {
            MINMAXINFO* mmi = (MINMAXINFO*)lparam;
            mmi->ptMinTrackSize.x = d->minSize.dx;
            mmi->ptMinTrackSize.y = d->minSize.dy;
            return 0;
        }
        case WM_ERASEBKGND: {
            // The default erase comes first, or it would paint over the grip.
            LRESULT res = DefSubclassProc(hwnd, msg, wparam, lparam);
            if (d->showGrip && !d->isMaximized) {
                DrawGrip(d, (HDC)wparam);
            }
            return res;
        }
        case WM_NCHITTEST: {
            POINT pt = {(short)LOWORD(lparam), (short)HIWORD(lparam)};
            ScreenToClient(hwnd, &pt);
            if (d->showGrip && d->gripRect.Contains(pt.x, pt.y)) {
                return HTBOTTOMRIGHT;
            }
            break;
        }
        case WM_DESTROY: {
            // The rest of the chain runs while d still exists; its result is kept in a local so it
            // can be returned after the delete.
            LRESULT res = DefSubclassProc(hwnd, msg, wparam, lparam);
            delete d;
            return res;
        }
    }
    return DefSubclassProc(hwnd, msg, wparam, lparam);
}

bool DialogSizer::Set(HWND hwnd, const DialogSizerAnchor* anchors, bool showGrip) {
    // Done before the new data is stored: the old destructor removes the property by name and
    // would take the new one with it.
    delete DialogSizerGetData(hwnd);

    DialogSizerData* d = new DialogSizerData();
    int count = 0;
    while (anchors && count < kMaxDialogSizerAnchors && anchors[count].flags != -1) {
        count++;
    }
    d->anchors = (DialogSizerAnchor*)calloc((size_t)std::max(count, 1), sizeof(DialogSizerAnchor));
    if (!d->anchors) {
        delete d;
        return false;
    }
    if (count > 0) {
        memcpy(d->anchors, anchors, (size_t)count * sizeof(DialogSizerAnchor));
    }
    d->count = count;
    d->showGrip = showGrip;
    // The present outer size becomes the minimum, since ptMinTrackSize counts the whole window and
    // not the client area.
    d->minSize = WindowRect(hwnd).Size();
    if (DynOpenThemeData) {
        d->theme = DynOpenThemeData(hwnd, L"ScrollBar");
    }
    d->lastClientSize = ClientRect(hwnd).Size();
    d->gripRect = GripRect(d->lastClientSize);
    d->hwnd = hwnd;
    d->subclassId = (UINT_PTR)NextSubclassId();
    SetPropW(hwnd, kDialogSizerProp, (HANDLE)d);
    if (!SetWindowSubclass(hwnd, DialogSizerProc, d->subclassId, 0)) {
        delete d;
        return false;
    }
    return true;
}
