/*
 * Wraps the system LISTBOX control and fills it from a ListBoxModel. The control gets its own copy
 * of the rows, in model order, so a row index is also a model index; changes to the model show
 * only after a refill through SetModel. User actions and owner drawing come back from the parent
 * window through OnCommand and OnMessageReflect, which pass them to the callbacks.
 */
#include "toolkit/ListBoxCtrl.h"

#include "base/Dpi.h"
#include "base/StrConv.h"
#include "base/TextDrawing.h"
#include "base/WinUtil.h"

const char* kindListBox = "listbox";

int ListBoxModelStrings::ItemsCount() {
    return strings.Size();
}

const char* ListBoxModelStrings::Item(int i) {
    return strings.At(i);
}

ListBoxCtrl::ListBoxCtrl() {
    kind = kindListBox;
}

ListBoxCtrl::~ListBoxCtrl() {
    delete model;
}

// an owner-drawn item: the height of "Ag" plus a little room
static int OwnerDrawItemHeight(ListBoxCtrl* w) {
    return HwndMeasureText(w->hwnd, "Ag", w->hfont).dy + DpiScale(w->hwnd, 4);
}

static void ListBoxFillWithItems(ListBoxCtrl* w) {
    HWND h = w->hwnd;
    // Redrawing is off while rows are added one by one, to avoid flicker and repeated painting;
    // the whole list is invalidated once it is on again.
    w->SuspendRedraw();
    SendMessageW(h, LB_RESETCONTENT, 0, 0);
    ListBoxModel* m = w->model;
    if (m) {
        int n = m->ItemsCount();
        // Reserves room for n rows up front; it is only a hint and adds none.
        SendMessageW(h, LB_INITSTORAGE, (WPARAM)n, 0);
        for (int i = 0; i < n; i++) {
            SendMessageW(h, LB_ADDSTRING, 0, (LPARAM)ToWStrTemp(m->Item(i)));
        }
    }
    w->ResumeRedraw();
    InvalidateRect(h, nullptr, TRUE);
}

HWND ListBoxCtrl::Create(const ListBoxCreateArgs& args) {
    idealSizeLines = std::max(args.idealSizeLines, 0);
    CreateControlArgs cargs;
    cargs.className = L"LISTBOX";
    cargs.parent = args.parent;
    cargs.font = args.font;
    cargs.isRtl = args.isRtl;
    cargs.style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_NOTIFY;
    // The draw callback is looked at here because owner drawing is a creation style of the
    // control.
    if (!onDrawItem.IsEmpty()) {
        cargs.style |= LBS_OWNERDRAWFIXED;
    }
    if (!CreateControl(cargs)) {
        return nullptr;
    }
    idealSize = Size(DpiScale(hwnd, 120), DpiScale(hwnd, 32));
    if (!onDrawItem.IsEmpty()) {
        // In a fixed-height owner-drawn list one height serves all rows, hence index 0.
        SendMessageW(hwnd, LB_SETITEMHEIGHT, 0, OwnerDrawItemHeight(this));
    }
    // A model assigned before Create is filled in now, when there is a window to receive it.
    if (model) {
        ListBoxFillWithItems(this);
    }
    SizeToIdealSize(this);
    return hwnd;
}

Size ListBoxCtrl::GetIdealSize() {
    Size res = idealSize;
    if (idealSizeLines > 0) {
        // Height for whole rows plus a small allowance: 5 lines of 18 pixels at 96 DPI give 94.
        res.dy = GetItemHeight(0) * idealSizeLines + DpiScale(hwnd, 4);
    }
    return res;
}

// Returns true only when a callback ran, so a notification without one is reported as not handled.
bool ListBoxCtrl::OnCommand(WPARAM wparam, LPARAM) {
    UINT code = HIWORD(wparam);
    if (code == LBN_SELCHANGE && !onSelectionChanged.IsEmpty()) {
        onSelectionChanged.Call();
        return true;
    }
    if (code == LBN_DBLCLK && !onDoubleClick.IsEmpty()) {
        onDoubleClick.Call();
        return true;
    }
    return false;
}

LRESULT ListBoxCtrl::OnMessageReflect(UINT msg, WPARAM wparam, LPARAM lparam) {
    // Tested before the owner-draw check, since plain lists need their colours as well.
    if (msg == WM_CTLCOLORLISTBOX) {
        return CtlColorAnswer(this, (HDC)wparam, false);
    }
    if (onDrawItem.IsEmpty()) {
        return 0;
    }
    if (msg == WM_MEASUREITEM) {
        MEASUREITEMSTRUCT* mis = (MEASUREITEMSTRUCT*)lparam;
        mis->itemHeight = OwnerDrawItemHeight(this);
        return 1;
    }
    if (msg == WM_DRAWITEM) {
        DRAWITEMSTRUCT* dis = (DRAWITEMSTRUCT*)lparam;
        // -1: an empty list asks for its focus rectangle, there is no item
        if (dis->itemID == (UINT)-1) {
            return 1;
        }
        // The event lives on the stack for the duration of the call; a callback must not keep its
        // address.
        ListBoxDrawItemEvent ev;
        ev.w = this;
        ev.hdc = dis->hDC;
        ev.itemRect = dis->rcItem;
        ev.itemIndex = (int)dis->itemID;
        ev.selected = (dis->itemState & ODS_SELECTED) != 0;
        onDrawItem.Call(&ev);
        return 1;
    }
    return 0;
}

int ListBoxCtrl::GetCount() {
    return (int)SendMessageW(hwnd, LB_GETCOUNT, 0, 0);
}

int ListBoxCtrl::GetCurrentSelection() {
    return (int)SendMessageW(hwnd, LB_GETCURSEL, 0, 0);
}

bool ListBoxCtrl::SetCurrentSelection(int n) {
    if (n < 0) {
        // LB_SETCURSEL returns LB_ERR for -1 even though clearing worked, so the result is not
        // used.
        SendMessageW(hwnd, LB_SETCURSEL, (WPARAM)-1, 0);
        return true;
    }
    // Without a model the count is 0 and any n from 0 up is refused.
    int nItems = model ? model->ItemsCount() : 0;
    if (n >= nItems) {
        return false;
    }
    LRESULT res = SendMessageW(hwnd, LB_SETCURSEL, (WPARAM)n, 0);
    return res != LB_ERR;
}

// Call it after Create, because the refill works on the window. Passing the current model again
// keeps it and just refills the list, which is how changed items are shown. Clearing the selection
// this way sends no LBN_SELCHANGE, so onSelectionChanged is not called.
void ListBoxCtrl::SetModel(ListBoxModel* m) {
    if (m != model) {
        delete model;
        model = m;
    }
    // without a model the list is emptied: no rows of a deleted model stay
    ListBoxFillWithItems(this);
    SetCurrentSelection(-1);
}

int ListBoxCtrl::GetItemHeight(int index) {
    LRESULT res = SendMessageW(hwnd, LB_GETITEMHEIGHT, (WPARAM)index, 0);
    // When the control has no answer for index, the height of a text line stands in.
    if (res == LB_ERR) {
        return HwndMeasureText(hwnd, "Ag", hfont).dy;
    }
    return (int)res;
}
