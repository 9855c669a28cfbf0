#include "toolkit/TreeViewCtrl.h"

#include "base/Colors.h"
#include "base/ControlUtil.h"
#include "base/DynamicFunctions.h"
#include "base/StrConv.h"
#include "base/TempAllocator.h"
#include "base/WinUtil.h"
#include "toolkit/TooltipCtrl.h"

// how far the selected row of an unfocused tree is shaded from its background
constexpr float kSelectedRowShade = 30.0f;

const char* kindTreeView = "treeView";

TreeViewCtrl::TreeViewCtrl() {
    kind = kindTreeView;
}

TreeViewCtrl::~TreeViewCtrl() {
    ForgetModel();
}

static void ForgetModelOfView(void* view) {
    ((TreeViewCtrl*)view)->Clear();
}

// Top-level rows still to be inserted by SetTreeModelInSteps.
struct TreeFill {
    SmallArray<TreeItem> top;
    int next = 0;
    // the last top-level row inserted: the next goes after it
    HTREEITEM lastRow = nullptr;
    FnCallback<void()> onFilled;
};

// Wine inserts a row of the outline pane in 0.06 ms and deletes one in
// 0.03 to 0.06 ms on a quiet machine, ten times that on a busy one: a slice
// takes tens of milliseconds, a few hundred on a busy machine
constexpr int kTreeRowsPerStep = 500;
// posted to the tree itself: the next slice of rows goes or comes
constexpr UINT kMsgTreeStep = WM_APP + 0x21;

// the model no longer points back at this view, and no fill goes on
void TreeViewCtrl::ForgetModel() {
    if (treeModel && treeModel->shownBy == this) {
        treeModel->shownBy = nullptr;
        treeModel->forgetModel = nullptr;
    }
    treeModel = nullptr;
    delete fill;
    fill = nullptr;
}

static bool IsWindowsVistaOrLater() {
    OSVERSIONINFOEXW osvi{};
    osvi.dwOSVersionInfoSize = sizeof(osvi);
    osvi.dwMajorVersion = 6;
    osvi.dwMinorVersion = 0;
    osvi.wServicePackMajor = 0;
    DWORDLONG mask = 0;
    mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    DWORD type = VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR;
    return VerifyVersionInfoW(&osvi, type, mask) != FALSE;
}

HWND TreeViewCtrl::Create(const TreeViewCreateArgs& args) {
    fullRowSelect = args.fullRowSelect;
    CreateControlArgs cargs;
    cargs.className = WC_TREEVIEWW;
    cargs.parent = args.parent;
    cargs.font = args.font;
    cargs.isRtl = args.isRtl;
    cargs.exStyle = args.exStyle | WS_EX_NOPARENTNOTIFY;
    cargs.style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_NOHSCROLL | TVS_INFOTIP | TVS_TRACKSELECT |
                  TVS_SHOWSELALWAYS | TVS_LINESATROOT | TVS_HASLINES | TVS_HASBUTTONS;
    if (fullRowSelect) {
        cargs.style &= ~TVS_HASLINES;
        cargs.style |= TVS_FULLROWSELECT;
    }
    idealSize = Size(48, 120);
    if (!CreateControl(cargs)) {
        return nullptr;
    }
    if (IsWindowsVistaOrLater()) {
        SendMessageW(hwnd, TVM_SETEXTENDEDSTYLE, TVS_EX_DOUBLEBUFFER, TVS_EX_DOUBLEBUFFER);
    }
    if (DynSetWindowTheme) {
        DynSetWindowTheme(hwnd, L"Explorer", nullptr);
    }
    SendMessageW(hwnd, CCM_SETUNICODEFORMAT, TRUE, 0);
    SetToolTipsDelayTime(TTDT_AUTOPOP, kMaxTooltipDelayMs);
    return hwnd;
}

Size TreeViewCtrl::GetIdealSize() {
    return idealSize;
}

static int InsertChildren(TreeViewCtrl* w, TreeItem parentItem, HTREEITEM parentRow);

// ti's row under parentRow after the row after (or TVI_FIRST), with its
// subtree; the number of rows inserted. *row gets its handle.
static int InsertRow(TreeViewCtrl* w, TreeItem ti, HTREEITEM parentRow, HTREEITEM after, HTREEITEM* row) {
    TreeModel* tm = w->treeModel;
    TVINSERTSTRUCTW ins{};
    ins.hParent = parentRow;
    ins.hInsertAfter = after;
    TVITEMW& it = ins.item;
    it.mask = TVIF_TEXT | TVIF_STATE | TVIF_PARAM;
    it.pszText = ToWStrTemp(tm->Text(ti));
    it.state = tm->IsExpanded(ti) ? TVIS_EXPANDED : 0;
    it.stateMask = TVIS_EXPANDED;
    it.lParam = (LPARAM)ti;
    HTREEITEM h = (HTREEITEM)SendMessageW(w->hwnd, TVM_INSERTITEMW, 0, (LPARAM)&ins);
    tm->SetHandle(ti, h);
    *row = h;
    return 1 + InsertChildren(w, ti, h);
}

// the children's rows and their subtrees; the number of rows inserted
static int InsertChildren(TreeViewCtrl* w, TreeItem parentItem, HTREEITEM parentRow) {
    TreeModel* tm = w->treeModel;
    int n = tm->ChildCount(parentItem);
    if (n <= 0) {
        return 0;
    }
    // asked in order (a model may walk a list for any other), inserted at
    // the first position in reverse: no insertion walks the siblings, and
    // the rows end in model order
    SmallArray<TreeItem> children((size_t)n);
    for (int i = 0; i < n; i++) {
        children.Append(tm->ChildAt(parentItem, i));
    }
    int rows = 0;
    for (int i = n - 1; i >= 0; i--) {
        TreeItem ti = children[i];
        if (ReportIf(ti == 0)) {
            continue;
        }
        HTREEITEM row = nullptr;
        rows += InsertRow(w, ti, parentRow, TVI_FIRST, &row);
    }
    return rows;
}

static void RedrawTree(HWND hwnd) {
    RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

// the first top-level row
static HTREEITEM TreeRoot(HWND hwnd);

// Rows of a model let go of are deleted a slice at a time too (all when
// maxRows is kAllRows). They point into that model, which may be gone: the
// tree is hidden, and no row selected, until the last of them went.
constexpr int kAllRows = INT_MAX;

void TreeViewCtrl::DeleteOldRows(int maxRows) {
    if (maxRows == kAllRows) {
        SendMessageW(hwnd, TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT);
    }
    for (int i = 0; i < maxRows; i++) {
        HTREEITEM row = TreeRoot(hwnd);
        if (!row) {
            break;
        }
        SendMessageW(hwnd, TVM_DELETEITEM, 0, (LPARAM)row);
    }
    if (emptying && !TreeRoot(hwnd)) {
        emptying = false;
        if (shownBeforeEmptying) {
            ShowWindow(hwnd, SW_SHOWNA);
        }
    }
}

void TreeViewCtrl::StartDeletingRows() {
    ForgetModel();
    // a selection that moves from row to row as they go would be told
    SendMessageW(hwnd, TVM_SELECTITEM, TVGN_CARET, 0);
    LRESULT rows = SendMessageW(hwnd, TVM_GETCOUNT, 0, 0);
    if (!emptying && rows <= kTreeRowsPerStep) {
        DeleteOldRows(kAllRows);
        return;
    }
    if (!emptying) {
        emptying = true;
        shownBeforeEmptying = (GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
        ShowWindow(hwnd, SW_HIDE);
    }
    DeleteOldRows(kTreeRowsPerStep);
    if (emptying) {
        PostStep();
    }
}

void TreeViewCtrl::PostStep() {
    if (!stepPosted) {
        stepPosted = PostMessageW(hwnd, kMsgTreeStep, 0, 0) != FALSE;
    }
}

void TreeViewCtrl::TakeModel(TreeModel* tm) {
    // a model shown at once has no old rows left beside it
    StartDeletingRows();
    DeleteOldRows(kAllRows);
    treeModel = tm;
    tm->shownBy = this;
    tm->forgetModel = ForgetModelOfView;
}

void TreeViewCtrl::SetTreeModel(TreeModel* tm) {
    if (ReportIf(!tm)) {
        return;
    }
    SuspendRedraw();
    TakeModel(tm);
    InsertChildren(this, tm->Root(), TVI_ROOT);
    expansionFollowsModel = true;
    ResumeRedraw();
    RedrawTree(hwnd);
}

// no item keeps the handle of a row shown before: a row still to come in
// a fill must not look like one that is there
static void ForgetRowHandles(TreeModel* tm, TreeItem parent) {
    int n = tm->ChildCount(parent);
    for (int i = 0; i < n; i++) {
        TreeItem ti = tm->ChildAt(parent, i);
        tm->SetHandle(ti, nullptr);
        ForgetRowHandles(tm, ti);
    }
}

void TreeViewCtrl::SetTreeModelInSteps(TreeModel* tm, const FnCallback<void()>& onFilled) {
    if (ReportIf(!tm)) {
        return;
    }
    // the old rows go first, a slice at a time when they are many
    StartDeletingRows();
    treeModel = tm;
    tm->shownBy = this;
    tm->forgetModel = ForgetModelOfView;
    ForgetRowHandles(tm, tm->Root());
    fill = new TreeFill();
    fill->onFilled = onFilled;
    TreeItem root = tm->Root();
    int n = tm->ChildCount(root);
    for (int i = 0; i < n; i++) {
        fill->top.Append(tm->ChildAt(root, i));
    }
    if (!emptying) {
        Step();
    }
}

bool TreeViewCtrl::IsFilling() const {
    return fill != nullptr || emptying;
}

void TreeViewCtrl::Step() {
    if (emptying) {
        DeleteOldRows(kTreeRowsPerStep);
        if (emptying || fill) {
            PostStep();
        }
        return;
    }
    TreeFill* f = fill;
    if (!f) {
        return;
    }
    SuspendRedraw();
    int rows = 0;
    while (f->next < f->top.Isize() && rows < kTreeRowsPerStep) {
        TreeItem ti = f->top[f->next++];
        if (ReportIf(ti == 0)) {
            continue;
        }
        rows += InsertRow(this, ti, TVI_ROOT, f->lastRow ? f->lastRow : TVI_FIRST, &f->lastRow);
    }
    // the inserts themselves look like changes of the rows' state
    expansionFollowsModel = true;
    ResumeRedraw();
    RedrawTree(hwnd);
    if (f->next < f->top.Isize()) {
        PostStep();
        return;
    }
    FnCallback<void()> onFilled = f->onFilled;
    delete f;
    fill = nullptr;
    onFilled.Call();
}

void TreeViewCtrl::MarkExpansionFollowsModel() {
    expansionFollowsModel = true;
}

// Selecting a row, or scrolling it into view, opens the rows above it that
// are closed.
static bool HasClosedParent(HWND hwnd, HTREEITEM h) {
    if (!h || h == TVI_ROOT) {
        return false;
    }
    for (h = (HTREEITEM)SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)h); h;
         h = (HTREEITEM)SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)h)) {
        if (!(SendMessageW(hwnd, TVM_GETITEMSTATE, (WPARAM)h, TVIS_EXPANDED) & TVIS_EXPANDED)) {
            return true;
        }
    }
    return false;
}

static bool SetsExpandedState(const TVITEMW* it) {
    return it && (it->mask & TVIF_STATE) && (it->stateMask & TVIS_EXPANDED);
}

// Messages that may open or close rows without telling the parent (a user's
// click or key on a row's button is told by TVN_ITEMEXPANDED). Typing in
// the tree may select, and so open, a hidden row.
static bool MayChangeExpansion(HWND hwnd, UINT msg, LPARAM lparam) {
    switch (msg) {
        case TVM_EXPAND:
        case TVM_INSERTITEMW:
        case TVM_INSERTITEMA:
        case TVM_DELETEITEM:
        case WM_KEYDOWN:
        case WM_CHAR:
            return true;
        case TVM_SETITEMW:
        case TVM_SETITEMA:
            return SetsExpandedState((const TVITEMW*)lparam);
        case TVM_SELECTITEM:
        case TVM_ENSUREVISIBLE:
            return HasClosedParent(hwnd, (HTREEITEM)lparam);
    }
    return false;
}

void TreeViewCtrl::Clear() {
    SuspendRedraw();
    StartDeletingRows();
    ResumeRedraw();
    RedrawTree(hwnd);
}

TreeItem TreeViewCtrl::GetTreeItemByHandle(HTREEITEM h) {
    if (!h) {
        return kTreeItemNone;
    }
    TVITEMW* it = GetTVITEM(h);
    if (!it) {
        return kTreeItemNone;
    }
    return (TreeItem)it->lParam;
}

TreeItem TreeViewCtrl::GetSelection() {
    HTREEITEM h = (HTREEITEM)SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_CARET, 0);
    return GetTreeItemByHandle(h);
}

bool TreeViewCtrl::SelectItem(TreeItem ti) {
    HTREEITEM h = ti ? GetHandle(ti) : nullptr;
    return SendMessageW(hwnd, TVM_SELECTITEM, TVGN_CARET, (LPARAM)h) != FALSE;
}

TreeItem TreeViewCtrl::GetItemAt(int x, int y) {
    TVHITTESTINFO ht{};
    ht.pt = {x, y};
    SendMessageW(hwnd, TVM_HITTEST, 0, (LPARAM)&ht);
    // a tree that selects whole rows is clicked on a row anywhere along it
    UINT onRow = TVHT_ONITEM;
    if (fullRowSelect) {
        onRow |= TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT;
    }
    if ((ht.flags & onRow) == 0) {
        return kTreeItemNone;
    }
    return GetTreeItemByHandle(ht.hItem);
}

bool TreeViewCtrl::GetItemRect(TreeItem ti, bool justText, RECT* r) {
    HTREEITEM h = GetHandle(ti);
    if (!h) {
        return false;
    }
    // TVM_GETITEMRECT takes the handle in the rectangle
    *(HTREEITEM*)r = h;
    return SendMessageW(hwnd, TVM_GETITEMRECT, justText ? TRUE : FALSE, (LPARAM)r) != FALSE;
}

HTREEITEM TreeViewCtrl::GetHandle(TreeItem ti) {
    if (!treeModel || !ti) {
        return nullptr;
    }
    return treeModel->GetHandle(ti);
}

TVITEMW* TreeViewCtrl::GetTVITEM(HTREEITEM h) {
    item = {};
    item.hItem = h;
    item.mask = TVIF_IMAGE | TVIF_PARAM | TVIF_STATE | TVIF_HANDLE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    item.stateMask = 0xF03E;
    if (!SendMessageW(hwnd, TVM_GETITEMW, 0, (LPARAM)&item)) {
        return nullptr;
    }
    return &item;
}

static int StateImageIndex(UINT state) {
    return (int)((state & TVIS_STATEIMAGEMASK) >> 12);
}

TreeItemState TreeViewCtrl::GetItemState(TreeItem ti) {
    TreeItemState res;
    TVITEMW* it = GetTVITEM(GetHandle(ti));
    if (ReportIf(!it)) {
        return res;
    }
    res.isSelected = (it->state & TVIS_SELECTED) != 0;
    res.isExpanded = (it->state & TVIS_EXPANDED) != 0;
    res.isChecked = StateImageIndex(it->state) == kTreeStateChecked;
    res.nChildren = it->cChildren;
    return res;
}

bool TreeViewCtrl::IsExpanded(TreeItem ti) {
    return GetItemState(ti).isExpanded;
}

void TreeViewCtrl::SetCheckState(TreeItem ti, bool checked) {
    HTREEITEM hi = GetHandle(ti);
    if (ReportIf(!hi)) {
        return;
    }
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_STATE;
    it.hItem = hi;
    it.stateMask = TVIS_STATEIMAGEMASK;
    it.state = INDEXTOSTATEIMAGEMASK(checked ? kTreeStateChecked : kTreeStateUnchecked);
    SendMessageW(hwnd, TVM_SETITEMW, 0, (LPARAM)&it);
}

bool TreeViewCtrl::GetCheckState(TreeItem ti) {
    HTREEITEM hi = GetHandle(ti);
    if (ReportIf(!hi)) {
        return false;
    }
    UINT state = (UINT)SendMessageW(hwnd, TVM_GETITEMSTATE, (WPARAM)hi, TVIS_STATEIMAGEMASK);
    return StateImageIndex(state) == kTreeStateChecked;
}

bool TreeViewCtrl::UpdateItem(TreeItem ti) {
    HTREEITEM ht = GetHandle(ti);
    if (ReportIf(!ht)) {
        return false;
    }
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE | TVIF_PARAM;
    it.hItem = ht;
    it.pszText = ToWStrTemp(treeModel->Text(ti));
    it.state = treeModel->IsExpanded(ti) ? TVIS_EXPANDED : 0;
    it.stateMask = TVIS_EXPANDED;
    it.lParam = (LPARAM)ti;
    return SendMessageW(hwnd, TVM_SETITEMW, 0, (LPARAM)&it) != FALSE;
}

char* TreeViewCtrl::GetItemTextTemp(TreeItem ti) {
    WCHAR buf[kMaxTreeItemTextUnits] = {};
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_TEXT;
    it.hItem = GetHandle(ti);
    it.pszText = buf;
    it.cchTextMax = kMaxTreeItemTextUnits;
    if (!it.hItem || !SendMessageW(hwnd, TVM_GETITEMW, 0, (LPARAM)&it)) {
        return nullptr;
    }
    buf[kMaxTreeItemTextUnits - 1] = 0;
    return ToUtf8Temp(buf);
}

static HTREEITEM TreeRoot(HWND hwnd) {
    return (HTREEITEM)SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_ROOT, 0);
}

void TreeViewCtrl::ExpandAll() {
    SuspendRedraw();
    TreeViewExpandRecursively(hwnd, TreeRoot(hwnd), TVE_EXPAND, false);
    ResumeRedraw();
    RedrawTree(hwnd);
}

void TreeViewCtrl::CollapseAll() {
    SuspendRedraw();
    TreeViewExpandRecursively(hwnd, TreeRoot(hwnd), TVE_COLLAPSE, false);
    ResumeRedraw();
    RedrawTree(hwnd);
}

void TreeViewCtrl::SetToolTipsDelayTime(int type, int timeInMs) {
    ReportIf(!IsValidDelayType(type));
    ReportIf(timeInMs < 0);
    ReportIfCond(timeInMs > kMaxTooltipDelayMs, "timeInMs > 32767", true);
    HWND tooltip = (HWND)SendMessageW(hwnd, TVM_GETTOOLTIPS, 0, 0);
    SendMessageW(tooltip, TTM_SETDELAYTIME, (WPARAM)type, (LPARAM)timeInMs);
}

void TreeViewCtrl::SetColors(COLORREF text, COLORREF bg) {
    WindowBase::SetColors(text, bg);
    if (!IsSpecialColor(text)) {
        SendMessageW(hwnd, TVM_SETTEXTCOLOR, 0, (LPARAM)text);
    } else if (textColor == kColorUnset) {
        SendMessageW(hwnd, TVM_SETTEXTCOLOR, 0, (LPARAM)CLR_DEFAULT);
    }
    if (!IsSpecialColor(bg)) {
        SendMessageW(hwnd, TVM_SETBKCOLOR, 0, (LPARAM)bg);
    } else if (bg == kColorUnset) {
        SendMessageW(hwnd, TVM_SETBKCOLOR, 0, (LPARAM)CLR_DEFAULT);
    }
}

static HTREEITEM SelectedRow(HWND hwnd) {
    return (HTREEITEM)SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_CARET, 0);
}

static void CollapseFromTop(HWND hwnd) {
    HTREEITEM h = TreeRoot(hwnd);
    // a single top-level row stays open: its children collapse
    if (h && !SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)h)) {
        h = (HTREEITEM)SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)h);
    }
    TreeViewExpandRecursively(hwnd, h, TVE_COLLAPSE, false);
}

static void ToggleSelected(HWND hwnd, bool recursive) {
    HTREEITEM h = SelectedRow(hwnd);
    if (!h || !SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)h)) {
        return;
    }
    UINT state = (UINT)SendMessageW(hwnd, TVM_GETITEMSTATE, (WPARAM)h, TVIS_EXPANDED);
    UINT action = (state & TVIS_EXPANDED) ? TVE_COLLAPSE : TVE_EXPAND;
    if (recursive) {
        TreeViewExpandRecursively(hwnd, h, action, false);
    } else {
        SendMessageW(hwnd, TVM_EXPAND, action, (LPARAM)h);
    }
}

LRESULT TreeViewCtrl::WndProc(HWND h, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_ERASEBKGND) {
        return 0;
    }
    if (msg == kMsgTreeStep) {
        stepPosted = false;
        Step();
        return 0;
    }
    if (expansionFollowsModel && MayChangeExpansion(h, msg, lparam)) {
        expansionFollowsModel = false;
    }
    if (msg == WM_RBUTTONDOWN) {
        return DefWindowProcW(h, msg, wparam, lparam);
    }
    if (msg == WM_KEYDOWN && (wparam == VK_MULTIPLY || wparam == VK_DIVIDE || wparam == VK_RETURN)) {
        bool shift = IsShiftPressed();
        if (wparam == VK_MULTIPLY) {
            if (shift) {
                TreeViewExpandRecursively(h, TreeRoot(h), TVE_EXPAND, false);
            } else {
                TreeViewExpandRecursively(h, SelectedRow(h), TVE_EXPAND, true);
            }
        } else if (wparam == VK_DIVIDE) {
            if (shift) {
                CollapseFromTop(h);
            } else {
                TreeViewExpandRecursively(h, SelectedRow(h), TVE_COLLAPSE, true);
            }
        } else {
            ToggleSelected(h, shift);
        }
        SendMessageW(h, TVM_ENSUREVISIBLE, 0, (LPARAM)SelectedRow(h));
        return 0;
    }
    return WndProcDefault(h, msg, wparam, lparam);
}

static bool HasOwnColors(TreeViewCtrl* w) {
    return !IsSpecialColor(w->textColor) && !IsSpecialColor(w->bgColor);
}

// The control draws the selected row of an unfocused tree on the system's
// button face with the tree's own text colour: near-white text on light grey
// once the tree has light text. The row takes a shade of the tree's own
// background instead, so it reads in every colour set.
// Returns whether the colours changed (the control then wants CDRF_NEWFONT).
static bool ColorSelectedRow(TreeViewCtrl* w, NMTVCUSTOMDRAW* nm) {
    bool selected = (nm->nmcd.uItemState & CDIS_SELECTED) != 0;
    if (!selected || GetFocus() == w->hwnd) {
        return false;
    }
    float delta = IsLightColor(w->bgColor) ? -kSelectedRowShade : kSelectedRowShade;
    nm->clrTextBk = AdjustLightness2(w->bgColor, delta) & 0xFFFFFF;
    nm->clrText = w->textColor;
    return true;
}

static LRESULT OnCustomDraw(TreeViewCtrl* w, NMTVCUSTOMDRAW* nm) {
    bool ownColors = HasOwnColors(w);
    if (w->onTreeItemCustomDraw.IsEmpty() && !ownColors) {
        return 0;
    }
    // without asking for item notifications at prepaint none would come
    if (nm->nmcd.dwDrawStage == CDDS_PREPAINT) {
        return CDRF_NOTIFYITEMDRAW;
    }
    bool recolored = nm->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && ownColors && ColorSelectedRow(w, nm);
    LRESULT plain = recolored ? CDRF_NEWFONT : CDRF_DODEFAULT;
    TreeItem ti = w->GetTreeItemByHandle((HTREEITEM)nm->nmcd.dwItemSpec);
    if (!ti || w->onTreeItemCustomDraw.IsEmpty()) {
        return plain;
    }
    TreeItemCustomDrawEvent ev;
    ev.w = w;
    ev.treeItem = ti;
    ev.nm = nm;
    w->onTreeItemCustomDraw.Call(&ev);
    return ev.result < 0 ? plain : (ev.result | plain);
}

static LRESULT OnClick(TreeViewCtrl* w, bool isDblClick) {
    if (w->onTreeClick.IsEmpty()) {
        return 0;
    }
    TreeClickEvent ev;
    ev.w = w;
    ev.isDblClick = isDblClick;
    DWORD pos = GetMessagePos();
    POINT pt = {(short)LOWORD(pos), (short)HIWORD(pos)};
    if (pt.x != -1) {
        ScreenToClient(w->hwnd, &pt);
    }
    ev.mouseWindow = Point(pt.x, pt.y);
    ev.treeItem = w->GetItemAt(pt.x, pt.y);
    w->onTreeClick.Call(&ev);
    return ev.result;
}

LRESULT TreeViewCtrl::OnNotifyReflect(WPARAM, NMHDR* hdr) {
    switch (hdr->code) {
        case TVN_GETINFOTIPW: {
            if (onGetInfoTip.IsEmpty()) {
                return 0;
            }
            NMTVGETINFOTIPW* info = (NMTVGETINFOTIPW*)hdr;
            TreeGetInfoTipEvent ev;
            ev.w = this;
            ev.treeItem = GetTreeItemByHandle(info->hItem);
            ev.info = info;
            onGetInfoTip.Call(&ev);
            return 0;
        }
        case NM_CUSTOMDRAW:
            return OnCustomDraw(this, (NMTVCUSTOMDRAW*)hdr);
        case TVN_ITEMEXPANDEDW:
        case TVN_ITEMEXPANDEDA:
            expansionFollowsModel = false;
            return 0;
        case TVN_SELCHANGEDW: {
            if (onTreeSelectionChanged.IsEmpty()) {
                return 0;
            }
            NMTREEVIEWW* nmtv = (NMTREEVIEWW*)hdr;
            TreeSelectionChangedEvent ev;
            ev.w = this;
            ev.nmtv = nmtv;
            ev.prevSelectedItem = (TreeItem)nmtv->itemOld.lParam;
            ev.selectedItem = (TreeItem)nmtv->itemNew.lParam;
            ev.byKeyboard = nmtv->action == TVC_BYKEYBOARD;
            ev.byMouse = nmtv->action == TVC_BYMOUSE;
            onTreeSelectionChanged.Call(&ev);
            return 0;
        }
        case NM_CLICK:
        case NM_DBLCLK:
            return OnClick(this, hdr->code == (UINT)NM_DBLCLK);
        case TVN_KEYDOWN: {
            if (onTreeKeyDown.IsEmpty()) {
                return 0;
            }
            NMTVKEYDOWN* nmkd = (NMTVKEYDOWN*)hdr;
            TreeKeyDownEvent ev;
            ev.w = this;
            ev.nmkd = nmkd;
            ev.keyCode = nmkd->wVKey;
            ev.flags = nmkd->flags;
            onTreeKeyDown.Call(&ev);
            return 0;
        }
    }
    return 0;
}

TreeItem GetTreeItemForContextMenu(TreeViewCtrl* tree, ContextMenuEvent* ev, Point* out) {
    *out = ev->mouseWindow;
    if (ev->mouseWindow.x == -1 || ev->mouseWindow.y == -1) {
        TreeItem ti = tree->GetSelection();
        // without a selected row the menu opens at the tree's corner
        RECT r{};
        if (ti && !tree->GetItemRect(ti, true, &r)) {
            r = {};
        }
        POINT p = {r.left, r.top};
        ClientToScreen(tree->hwnd, &p);
        *out = Point(p.x, p.y);
        return ti;
    }
    // a menu opens where the click was, on an item or beside one
    *out = ev->mouseScreen;
    TreeItem ti = tree->GetItemAt(ev->mouseWindow.x, ev->mouseWindow.y);
    if (ti) {
        tree->SelectItem(ti);
    }
    return ti;
}
