// The outline pane: the current document's table of contents as a tree that
// follows the current page, moves the document when an item is picked, and
// remembers which items the user opened or closed.
#include "core/FavoritesModel.h"
#include "core/GlobalPrefs.h"
#include "core/Translations.h"
#include "core/UiFonts.h"
#include "base/BaseUtil.h"
#include "base/FontCache.h"
#include "base/Log.h"
#include "base/Menus.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "engines/EngineMupdf.h"
#include "toolkit/LabelWithCloseWnd.h"
#include "toolkit/TreeViewCtrl.h"
#include "view/DisplayModel.h"
#include "ui/commands/LinkHandler.h"
#include "ui/frame/Frame.h"
#include "ui/frame/MainWindow.h"
#include "ui/menus/Menus.h"
#include "ui/panels/FocusRing.h"
#include "ui/panels/Sidebar.h"
#include "ui/services/DocumentWork.h"

#include <commctrl.h>

namespace {

// writing direction is decided from at most about this many characters
constexpr int kMaxDirectionChars = 1024;

// context menu commands, local to the menu
enum TocMenuCmd : int {
    kTocExpandAll = 1,
    kTocCollapseAll,
    kTocSaveAttachment,
    kTocFavoriteAdd,
    kTocFavoriteDel,
};

TocTree* CurrentToc(MainWindow* win) {
    return win->ctrl ? win->ctrl->GetToc() : nullptr;
}

TocItem* FirstItem(TocTree* toc) {
    return toc && toc->root ? toc->root->child : nullptr;
}

bool IsLtrChar(WCHAR c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xFB00 && c <= 0xFB06);
}

bool IsRtlChar(WCHAR c) {
    return (c >= 0x0590 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0xFB50 && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFE);
}

struct DirectionCount {
    int ltr = 0;
    int rtl = 0;
};

bool CountDirection(void* data, TocItem* item) {
    auto* dc = (DirectionCount*)data;
    if (dc->ltr + dc->rtl > kMaxDirectionChars) {
        return false;
    }
    if (!item->title) {
        return true;
    }
    for (WCHAR* s = ToWStrTemp(item->title); *s; s++) {
        if (IsLtrChar(*s)) {
            dc->ltr++;
        } else if (IsRtlChar(*s)) {
            dc->rtl++;
        }
    }
    return true;
}

bool IsTitleRtl(TocItem* first) {
    DirectionCount dc;
    VisitTocTree(first, CountDirection, &dc);
    return dc.rtl > dc.ltr;
}

bool RestoreToggled(void* data, TocItem* item) {
    auto* state = (SmallArray<int>*)data;
    item->isOpenToggled = state->Find(item->id) >= 0;
    return true;
}

struct ExpansionCollect {
    SmallArray<int>* state;
    TreeViewCtrl* tree;
};

bool CollectExpansion(void* data, TocItem* item) {
    auto* ec = (ExpansionCollect*)data;
    if (item->child && ec->tree->IsExpanded((TreeItem)item) != item->isOpenDefault) {
        ec->state->Append(item->id);
    }
    return true;
}

struct SelectionWalk {
    int wanted = 0;
    TocItem* best = nullptr;
    int bestPage = 0;
    int visited = 0;
};

bool FindBestForPage(void* data, TocItem* item) {
    auto* w = (SelectionWalk*)data;
    if (!w->best) {
        w->best = item;
    }
    w->visited++;
    if (item->pageNo > 0 && item->pageNo <= w->wanted && item->pageNo >= w->bestPage) {
        w->best = item;
        w->bestPage = item->pageNo;
    }
    return item->pageNo != w->wanted;
}

void OnTocCustomDraw(TreeItemCustomDrawEvent* ev) {
    NMTVCUSTOMDRAW* nm = ev->nm;
    if (nm->nmcd.dwDrawStage == CDDS_PREPAINT) {
        ev->result = CDRF_NOTIFYITEMDRAW;
        return;
    }
    if (nm->nmcd.dwDrawStage != CDDS_ITEMPREPAINT || !ev->treeItem) {
        ev->result = CDRF_DODEFAULT;
        return;
    }
    auto* item = (TocItem*)ev->treeItem;
    if (item->color != kTocColorNone) {
        nm->clrText = item->color;
    }
    ev->result = CDRF_DODEFAULT;
    if (item->fontFlags != 0) {
        bool italic = (item->fontFlags & 1) != 0;
        bool bold = (item->fontFlags & 2) != 0;
        SelectObject(nm->nmcd.hdc, GetDefaultGuiFont(bold, italic));
        ev->result = CDRF_NEWFONT;
    }
}

// --- following a picked item

struct GoToTocItemData {
    MainWindow* win;
    WindowTab* tab;
    DocController* ctrl;
    TocItem* item;
};

void GoToTocTreeItemTask(GoToTocItemData* d) {
    MainWindow* win = d->win;
    bool valid = IsMainWindowValid(win) && win->CurrentTab() == d->tab && d->tab->ctrl == d->ctrl && win->ctrl;
    if (valid) {
        TocItem* item = d->item;
        IPageDestination* dest = item->GetPageDestination();
        int pageNo = item->pageNo > 0 ? item->pageNo : (dest ? dest->pageNo : 0);
        win->tocNavigating = true;
        if (pageNo > 0 && win->ctrl->ValidPageNo(pageNo)) {
            win->ctrl->GoToPage(pageNo, true);
        } else if (dest) {
            // links outside the document are followed by the link handler
            if (!win->ctrl->HandleLink(dest, nullptr) && win->linkHandler) {
                win->linkHandler->GotoLink(dest);
            }
        }
        win->tocNavigating = false;
    }
    delete d;
}

void OnTocSelectionChanged(MainWindow* win, TreeSelectionChangedEvent* ev) {
    if (!ev->byKeyboard && !ev->byMouse) {
        return;
    }
    auto* item = (TocItem*)ev->selectedItem;
    if (!item || !win->ctrl) {
        return;
    }
    IPageDestination* dest = item->GetPageDestination();
    bool isScrollTo = dest && dest->GetKind() == kindDestinationScrollTo;
    // arrowing through links that leave the document does not follow them
    if (item->pageNo <= 0 && !isScrollTo && !ev->byMouse) {
        return;
    }
    auto* d = new GoToTocItemData{win, win->CurrentTab(), win->ctrl, item};
    if (!uitask::Post(MkFnCallback(GoToTocTreeItemTask, d), "TaskGoToTocTreeItem")) {
        delete d;
    }
}

// The tip's text cut to the buffer, never inside a surrogate pair.
void CopyInfoTip(NMTVGETINFOTIPW* info, const char* text) {
    if (!info->pszText || info->cchTextMax <= 0) {
        return;
    }
    WCHAR* ws = ToWStrTemp(text);
    int n = (int)wcslen(ws);
    int maxUnits = info->cchTextMax - 1;
    if (n > maxUnits) {
        n = maxUnits;
        if (n > 0 && IS_HIGH_SURROGATE(ws[n - 1])) {
            n--;
        }
    }
    memcpy(info->pszText, ws, n * sizeof(WCHAR));
    info->pszText[n] = 0;
}

void OnTocGetInfoTip(TreeGetInfoTipEvent* ev) {
    auto* item = (TocItem*)ev->treeItem;
    IPageDestination* dest = item ? item->GetPageDestination() : nullptr;
    if (!dest) {
        return;
    }
    Kind kind = dest->GetKind();
    if (kind == kindDestinationScrollTo || kind == kindDestinationNone) {
        return;
    }
    const char* text = dest->GetValue();
    if (!text) {
        text = item->title;
    }
    if (!text) {
        return;
    }
    if (kind == kindDestinationLaunchEmbedded || kind == kindDestinationLaunchAttachment) {
        char* tip = str::Format(GetTranslation("Attachment: %s"), text);
        CopyInfoTip(ev->info, tip);
        str::Free(tip);
        return;
    }
    CopyInfoTip(ev->info, text);
}

// An attachment is read from the document, which a render may hold, once
// it is free; the dialog that asks where to save it comes after, when the
// document is no longer held.
class SaveAttachmentWork : public DocumentWork {
  public:
    WindowTab* tab;
    int n;
    char* name;
    ByteSlice data;
    SaveAttachmentWork(WindowTab* tab, int n, const char* name) : tab(tab), n(n), name(str::Dup(name)) {
    }
    ~SaveAttachmentWork() override {
        str::Free(name);
        free(data.d);
    }
    void Run(MainWindow* win, DocController*) override {
        if (win->CurrentTab() == tab) {
            data = EngineMupdfGetAttachment(tab->GetEngine(), n);
        }
    }
    void AfterRun(MainWindow* win) override {
        if (data.d) {
            SaveDataToFileWithDialog(win->hwndFrame, name, data);
        }
    }
};

void OnTocContextMenu(MainWindow* win, ContextMenuEvent* ev) {
    TreeViewCtrl* tree = win->tocTreeView;
    Point pt;
    auto* item = (TocItem*)GetTreeItemForContextMenu(tree, ev, &pt);
    IPageDestination* dest = item ? item->GetPageDestination() : nullptr;
    int pageNo = dest ? dest->pageNo : 0;
    WindowTab* tab = win->CurrentTab();
    const char* path = tab ? tab->filePath : nullptr;

    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, kTocExpandAll, ToWStrTemp(GetTranslation("Expand All")));
    AppendMenuW(menu, MF_STRING, kTocCollapseAll, ToWStrTemp(GetTranslation("Collapse All")));
    bool isAttachment = dest && dest->GetKind() == kindDestinationLaunchAttachment && tab && tab->GetEngine() &&
                        tab->GetEngine()->kind == kindEngineMupdf;
    bool canFavorite = pageNo > 0 && path && win->ctrl;
    if (isAttachment || canFavorite) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
    if (isAttachment) {
        AppendMenuW(menu, MF_STRING, kTocSaveAttachment, ToWStrTemp(GetTranslation("Save Attachment...")));
    }
    // a copy: the label is used again after the menu's modal loop
    char* label = canFavorite ? str::Dup(win->ctrl->GetPageLabel(pageNo)) : nullptr;
    if (canFavorite && HasFavorite(path, pageNo)) {
        char* s = str::Format(GetTranslation("Remove page %s from favorites"), label ? label : "");
        AppendMenuW(menu, MF_STRING, kTocFavoriteDel, ToWStrTemp(s));
        str::Free(s);
    } else if (canFavorite) {
        char* s = str::Format(GetTranslation("Add page %s to favorites"), label ? label : "");
        AppendMenuW(menu, MF_STRING, kTocFavoriteAdd, ToWStrTemp(s));
        str::Free(s);
    }
    UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON;
    int cmd = gTrackContextMenuHook ? gTrackContextMenuHook(menu, win->hwndFrame, pt.x, pt.y)
                                    : TrackPopupMenu(menu, flags, pt.x, pt.y, 0, win->hwndFrame, nullptr);
    DestroyMenu(menu);

    switch (cmd) {
        case kTocExpandAll:
            tree->ExpandAll();
            break;
        case kTocCollapseAll:
            tree->CollapseAll();
            break;
        case kTocSaveAttachment: {
            // the document names the file: only its bare, cleaned name is offered
            const char* name = dest->GetName() ? dest->GetName() : item->title;
            RunSoonWhenDocumentFree(win, nullptr, new SaveAttachmentWork(tab, dest->pageNo, name));
            break;
        }
        case kTocFavoriteAdd:
            AddFavoriteWithLabelAndName(win, pageNo, label, item->title);
            break;
        case kTocFavoriteDel:
            DelFavoriteAndUpdate(path, pageNo);
            break;
    }
    str::Free(label);
}

void OnTocKeyDown(MainWindow* win, TreeKeyDownEvent* ev);

} // namespace

// shared with the favorites pane: Tab moves between tabs (with Ctrl) or panes
void TocTreeKeyDown(MainWindow* win, TreeKeyDownEvent* ev) {
    if (ev->keyCode != VK_TAB) {
        return;
    }
    bool backwards = IsShiftPressed();
    if (win->tabsVisible && IsCtrlPressed()) {
        int n = win->TabCount();
        if (n > 1) {
            int idx = win->GetTabIdx(win->CurrentTab());
            TabsSelect(win, (idx + (backwards ? n - 1 : 1)) % n);
        }
        return;
    }
    AdvanceFocus(win, backwards);
}

namespace {
void OnTocKeyDown(MainWindow* win, TreeKeyDownEvent* ev) {
    TocTreeKeyDown(win, ev);
}
void OnTocSelectionChangedCb(MainWindow* win, TreeSelectionChangedEvent* ev) {
    OnTocSelectionChanged(win, ev);
}
void OnTocContextMenuCb(MainWindow* win, ContextMenuEvent* ev) {
    OnTocContextMenu(win, ev);
}
} // namespace

void LayoutTocBox(LabelWithCloseWnd* label, TreeViewCtrl* tree) {
    if (!label || !tree || !label->hwnd || !tree->hwnd) {
        return;
    }
    Rect rc = ClientRect(GetParent(label->hwnd));
    Size ideal = label->GetIdealSize();
    int labelDy = std::min(ideal.dy, rc.dy);
    MoveWindow(label->hwnd, 0, 0, rc.dx, labelDy, TRUE);
    MoveWindow(tree->hwnd, 0, labelDy, rc.dx, rc.dy - labelDy, TRUE);
}

void CreateToc(MainWindow* win) {
    auto* tree = new TreeViewCtrl();
    tree->onContextMenu = MkFnCallback(OnTocContextMenuCb, win);
    tree->onTreeSelectionChanged = MkFnCallback(OnTocSelectionChangedCb, win);
    tree->onTreeKeyDown = MkFnCallback(OnTocKeyDown, win);
    tree->onGetInfoTip = MkFnCallback(OnTocGetInfoTip);
    win->hwndTocBox = CreatePaneBox(win, kTocBoxCloseCmd, GetTranslation("Bookmarks"), &win->tocLabelWithClose, tree);
    win->tocTreeView = tree;
}

void LoadTocTree(MainWindow* win) {
    WindowTab* tab = win->CurrentTab();
    if (ReportIf(!tab) || win->tocLoaded) {
        return;
    }
    TocTree* toc = CurrentToc(win);
    TocItem* first = FirstItem(toc);
    if (!first || !win->tocTreeView) {
        return;
    }
    win->tocLoaded = true;
    HwndSetRtl(win->tocTreeView->hwnd, IsTitleRtl(first));

    VisitTocTree(first, RestoreToggled, &tab->tocState);
    int nTop = 0;
    for (TocItem* it = first; it; it = it->next) {
        nTop++;
    }
    if (nTop <= 2) {
        // one or two chapters: their contents are what the user looks for
        for (TocItem* it = first; it; it = it->next) {
            if (it->child && !it->IsExpanded()) {
                it->isOpenToggled = !it->isOpenToggled;
            }
        }
    }
    win->tocTreeView->SetTreeModel(toc);
    if (tab->GetEngineKind() == kindEngineMupdf) {
        win->tocTreeView->onTreeItemCustomDraw = MkFnCallback(OnTocCustomDraw);
    } else {
        win->tocTreeView->onTreeItemCustomDraw = {};
    }
    LayoutTocBox(win->tocLabelWithClose, win->tocTreeView);
}

void ClearTocBox(MainWindow* win) {
    if (!win->tocLoaded) {
        return;
    }
    if (win->tocTreeView) {
        win->tocTreeView->Clear();
    }
    win->tocLoaded = false;
    win->currPageNo = 0;
}

void ToggleTocBox(MainWindow* win) {
    if (!win->IsDocLoaded()) {
        return;
    }
    bool showFavorites = gGlobalPrefs && gGlobalPrefs->ShowFavorites;
    if (gGlobalPrefs) {
        // the choice carries over to documents opened later
        gGlobalPrefs->ShowToc = !win->tocVisible;
    }
    if (!win->tocVisible) {
        SetSidebarVisibility(win, true, showFavorites);
        if (win->tocVisible && win->tocTreeView) {
            SetFocus(win->tocTreeView->hwnd);
        }
        return;
    }
    SetSidebarVisibility(win, false, showFavorites);
}

void UpdateTocSelection(MainWindow* win, int currPageNo) {
    if (!win->tocLoaded || !win->tocVisible || win->tocNavigating || !win->tocTreeView) {
        return;
    }
    TocTree* toc = win->tocTreeView->treeModel == CurrentToc(win) ? CurrentToc(win) : nullptr;
    TocItem* first = FirstItem(toc);
    SelectionWalk w;
    w.wanted = currPageNo;
    VisitTocTree(first, FindBestForPage, &w);
    if (w.visited < 2 || !w.best) {
        TreeView_SelectItem(win->tocTreeView->hwnd, nullptr);
        return;
    }
    // an item inside a closed chapter shows as its chapter
    TocItem* item = w.best;
    while (item->parent && item->parent != toc->root && !win->tocTreeView->IsExpanded((TreeItem)item->parent)) {
        item = item->parent;
    }
    win->tocTreeView->SelectItem((TreeItem)item);
}

void UpdateTocExpansionState(SmallArray<int>& tocState, TreeViewCtrl* treeView, TocTree* docToc) {
    if (!treeView || !docToc || treeView->treeModel != docToc) {
        return;
    }
    tocState.Reset();
    ExpansionCollect ec{&tocState, treeView};
    VisitTocTree(FirstItem(docToc), CollectExpansion, &ec);
}

namespace {
struct PageSearch {
    int pageNo;
    TocItem* found;
};
bool FindForPage(void* data, TocItem* item) {
    auto* ps = (PageSearch*)data;
    if (item->pageNo >= ps->pageNo) {
        if (item->pageNo == ps->pageNo) {
            ps->found = item;
        }
        return false;
    }
    if (item->pageNo > 0) {
        ps->found = item;
    }
    return true;
}
} // namespace

TocItem* FindTocItemForPage(TocItem* first, int pageNo) {
    // the last item in outline order before the page, or the first on it
    PageSearch ps{pageNo, nullptr};
    VisitTocTree(first, FindForPage, &ps);
    return ps.found;
}
