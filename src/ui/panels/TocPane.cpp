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
#include "base/Timing.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "engines/EngineCreate.h"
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
#include "ui/services/SaveRename.h"

#include <commctrl.h>

namespace {

// writing direction is decided from at most about this many characters
constexpr int kMaxDirectionChars = 1024;

TocTree* CurrentToc(MainWindow* win) {
    return win->ctrl ? win->ctrl->GetToc() : nullptr;
}

TocItem* FirstItem(TocTree* toc) {
    return toc && toc->root ? toc->root->child : nullptr;
}

bool IsLtrChar(WCHAR c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xFB00 && c <= 0xFB06);
}

// rows of files embedded in the document
bool IsEmbeddedFileKind(Kind kind) {
    return kind == kindDestinationLaunchEmbedded || kind == kindDestinationLaunchAttachment;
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

// from the rows; the model is made to say the same, so that the next
// collection needs no row
bool CollectExpansion(void* data, TocItem* item) {
    auto* ec = (ExpansionCollect*)data;
    // a row still to come in a long outline's fill shows what the model says
    if (!item->child || !ec->tree->GetHandle((TreeItem)item)) {
        return true;
    }
    item->isOpenToggled = ec->tree->IsExpanded((TreeItem)item) != item->isOpenDefault;
    if (item->isOpenToggled) {
        ec->state->Append(item->id);
    }
    return true;
}

// from the model, while the rows show what it says
bool CollectToggled(void* data, TocItem* item) {
    auto* state = (SmallArray<int>*)data;
    if (item->child && item->isOpenToggled) {
        state->Append(item->id);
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

// a destination the link handler shows at its place in the fixed-page
// document (an HTML page goes to its own item)
bool IsPlaceInDocument(MainWindow* win, IPageDestination* dest) {
    if (!dest || !win->linkHandler || !win->AsFixed() || !win->ctrl->ValidPageNo(dest->pageNo)) {
        return false;
    }
    Kind kind = dest->GetKind();
    return kind == kindDestinationMupdf || kind == kindDestinationScrollTo;
}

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
        // an attachment's number is its place in the list of files, no page
        bool isFile = dest && IsEmbeddedFileKind(dest->GetKind());
        int pageNo = item->pageNo > 0 ? item->pageNo : (dest && !isFile ? dest->pageNo : 0);
        win->tocNavigating = true;
        if (IsPlaceInDocument(win, dest)) {
            // the item's point or rectangle comes to the top of the view
            win->linkHandler->ScrollTo(dest);
        } else if (pageNo > 0 && win->ctrl->ValidPageNo(pageNo)) {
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
    // a file's value names the document it is in (and where): its own
    // name says which file it is
    bool isFile = IsEmbeddedFileKind(kind);
    const char* text = isFile && dest->GetName() ? dest->GetName() : dest->GetValue();
    if (!text) {
        text = item->title;
    }
    if (!text) {
        return;
    }
    if (isFile) {
        char* tip = str::Format(GetTranslation("Attachment: %s"), text);
        CopyInfoTip(ev->info, tip);
        str::Free(tip);
        return;
    }
    CopyInfoTip(ev->info, text);
}

// where an embedded file is read from: an attachment by its position in
// the document's list of files, a file of an annotation by its stream
enum class EmbeddedFileSource {
    Attachment,
    AnnotationStream,
};

// The message for a file that could not be read; null when it was.
const char* EmbeddedFileErrorTemp(EmbeddedFileStatus status, const char* name) {
    const char* fmt = nullptr;
    switch (status) {
        case EmbeddedFileStatus::Ok:
            return nullptr;
        case EmbeddedFileStatus::Missing:
            fmt = "The embedded file %s was not found in the document.";
            break;
        case EmbeddedFileStatus::TooLarge:
            fmt = "The embedded file %s is too large to be read.";
            break;
        case EmbeddedFileStatus::Damaged:
            fmt = "The embedded file %s is damaged and could not be read.";
            break;
    }
    // the name comes from the document
    char* safeName = MakeSafeSuggestedFileName(name);
    const char* msg = str::FormatTemp(GetTranslation(fmt), safeName);
    str::Free(safeName);
    return msg;
}

// An embedded file is read from the document, which a render may hold, once
// it is free; what is done with it (a save dialog, another tab, a message)
// comes after, when the document is no longer held.
class EmbeddedFileWork : public DocumentWork {
  public:
    WindowTab* tab;
    EmbeddedFileSource source;
    int number;
    char* name;
    bool open;
    // false when the tab no longer shows a PDF: nothing to say then
    bool read = false;
    EmbeddedFileData file;
    EmbeddedFileWork(WindowTab* tab, EmbeddedFileSource source, int number, const char* name, bool open)
        : tab(tab), source(source), number(number), name(str::Dup(name)), open(open) {
    }
    ~EmbeddedFileWork() override {
        str::Free(name);
        free(file.data.d);
    }
    void Run(MainWindow* win, DocController*) override {
        EngineBase* engine = win->CurrentTab() == tab ? tab->GetEngine() : nullptr;
        if (!engine || engine->kind != kindEngineMupdf) {
            return;
        }
        if (source == EmbeddedFileSource::Attachment) {
            file = EngineMupdfGetAttachment(engine, number);
        } else {
            file = EngineMupdfGetEmbeddedFile(engine, number);
        }
        read = true;
    }
    void AfterRun(MainWindow* win) override {
        if (!read) {
            return;
        }
        if (const char* err = EmbeddedFileErrorTemp(file.status, name)) {
            gShowWarningBox(win->hwndFrame, err);
            return;
        }
        if (!open) {
            char* folder = tab->filePath ? str::Dup(path::GetDirTemp(tab->filePath)) : nullptr;
            SaveDataToFileWithDialog(win->hwndFrame, name, file.data, folder);
            str::Free(folder);
            return;
        }
        // a new tab of this window under the document's own path
        EngineBase* engine = CreateEngineMupdfFromData(file.data, name, nullptr);
        if (!engine || win->GetTabIdx(tab) < 0) {
            delete engine;
            return;
        }
        LoadArgs args(tab->filePath, win);
        args.engine = engine;
        LoadDocument(&args);
    }
};

// the stream number of an embedded file's destination when it names a file
// of this tab's document ("path:N"), else -1
int EmbeddedFileStreamNo(WindowTab* tab, IPageDestination* dest) {
    const char* value = dest ? dest->GetValue() : nullptr;
    if (!value || !tab->filePath) {
        return -1;
    }
    int streamNo = -1;
    char* plainPath = SplitObjectNumberSuffix(value, &streamNo);
    bool ours = plainPath && str::Eq(plainPath, tab->filePath);
    str::Free(plainPath);
    return ours ? streamNo : -1;
}

bool IsPdfName(const char* name) {
    return name && str::EndsWithI(name, ".pdf");
}

// what the outline menu offers for an item: entries of another kind of
// destination go, and the favorite entries name the item's page
void AdjustTocMenu(HMENU menu, MainWindow* win, IPageDestination* dest, int pageNo, const char* pageLabel) {
    Kind kind = dest ? dest->GetKind() : nullptr;
    const char* name = dest ? dest->GetName() : nullptr;
    if (kind != kindDestinationLaunchEmbedded) {
        MenuRemove(menu, CmdOpenEmbeddedPDF);
        MenuRemove(menu, CmdSaveEmbeddedFile);
    }
    if (kind != kindDestinationLaunchAttachment) {
        MenuRemove(menu, CmdOpenAttachment);
        MenuRemove(menu, CmdSaveAttachment);
    }
    if (!IsPdfName(name)) {
        MenuRemove(menu, CmdOpenEmbeddedPDF);
        MenuRemove(menu, CmdOpenAttachment);
    }
    WindowTab* tab = win->CurrentTab();
    const char* path = tab ? tab->filePath : nullptr;
    if (pageNo <= 0 || !path) {
        MenuRemove(menu, CmdFavoriteAdd);
        MenuRemove(menu, CmdFavoriteDel);
        return;
    }
    if (HasFavorite(path, pageNo)) {
        MenuRemove(menu, CmdFavoriteAdd);
        MenuSetText(menu, CmdFavoriteDel, str::FormatTemp(GetTranslation("Remove page %s from favorites"), pageLabel));
        return;
    }
    MenuRemove(menu, CmdFavoriteDel);
    const char* text = str::FormatTemp(GetTranslation("Add page %s to favorites"), pageLabel);
    MenuSetText(menu, CmdFavoriteAdd, AppendShortcutTextTemp(text, CmdFavoriteAdd));
}

// the page an outline item's favorite is for; an attachment's number is
// not a page
int TocItemFavoritePage(MainWindow* win, IPageDestination* dest) {
    if (!dest || !win->ctrl) {
        return 0;
    }
    if (IsEmbeddedFileKind(dest->GetKind())) {
        return 0;
    }
    return win->ctrl->ValidPageNo(dest->pageNo) ? dest->pageNo : 0;
}

void OpenEmbeddedPdf(MainWindow* win, IPageDestination* dest) {
    WindowTab* tab = win->CurrentTab();
    if (ReportIf(!tab || !dest)) {
        return;
    }
    // only a file inside this document, named by its path and object
    const char* value = dest->GetValue();
    if (!value || !tab->filePath || !str::StartsWith(value, tab->filePath)) {
        return;
    }
    LoadArgs args(value, win);
    args.activateExisting = true;
    // its tab comes at once; the file is read out of the document on a
    // loading thread
    args.tabWhileLoading = true;
    LoadDocumentAsync(&args);
}

void OnTocContextMenu(MainWindow* win, ContextMenuEvent* ev) {
    TreeViewCtrl* tree = win->tocTreeView;
    Point pt;
    auto* item = (TocItem*)GetTreeItemForContextMenu(tree, ev, &pt);
    IPageDestination* dest = item ? item->GetPageDestination() : nullptr;
    int pageNo = TocItemFavoritePage(win, dest);
    WindowTab* tab = win->CurrentTab();
    DocController* ctrl = win->ctrl;
    // a copy: the label is used again after the menu's modal loop
    char* label = pageNo > 0 ? str::Dup(ctrl->GetPageLabel(pageNo)) : nullptr;
    if (pageNo > 0 && !label) {
        label = str::Format("%d", pageNo);
    }

    HMENU menu = BuildMenuFromDef(gTocContextMenu, CreatePopupMenu(), nullptr);
    AdjustTocMenu(menu, win, dest, pageNo, label);
    MenuCleanSeparators(menu);
    int cmd = RunContextMenu(menu, win->hwndFrame, pt);

    // the menu ran a message loop: the outline may belong to another
    // document by now
    bool sameDoc = IsMainWindowValid(win) && win->CurrentTab() == tab && tab && tab->ctrl == ctrl && ctrl;
    if (cmd == CmdExpandAll || cmd == CmdCollapseAll) {
        if (IsMainWindowValid(win)) {
            cmd == CmdExpandAll ? tree->ExpandAll() : tree->CollapseAll();
        }
    } else if (sameDoc) {
        const char* name = dest && dest->GetName() ? dest->GetName() : (item ? item->title : nullptr);
        switch (cmd) {
            case CmdOpenEmbeddedPDF:
                OpenEmbeddedPdf(win, dest);
                break;
            case CmdOpenAttachment:
            case CmdSaveAttachment:
                // the document names the file: only its bare, cleaned name is offered
                RunSoonWhenDocumentFree(win, nullptr,
                                        new EmbeddedFileWork(tab, EmbeddedFileSource::Attachment, dest->pageNo, name,
                                                             cmd == CmdOpenAttachment));
                break;
            case CmdSaveEmbeddedFile: {
                int streamNo = EmbeddedFileStreamNo(tab, dest);
                if (streamNo > 0) {
                    RunSoonWhenDocumentFree(
                        win, nullptr,
                        new EmbeddedFileWork(tab, EmbeddedFileSource::AnnotationStream, streamNo, name, false));
                }
                break;
            }
            case CmdFavoriteAdd:
                AddFavoriteAskingName(win, pageNo, label, item->title);
                break;
            case CmdFavoriteDel:
                DelFavoriteAndUpdate(tab->filePath, pageNo);
                break;
        }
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

// the last rows of a long outline are in: the current page's row is there now
static void OnTocTreeFilled(MainWindow* win) {
    if (IsMainWindowValid(win) && win->tocLoaded && win->ctrl) {
        UpdateTocSelection(win, win->ctrl->CurrentPageNo());
    }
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
    win->tocTreeWaitsForPage = false;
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
    // thousands of rows (a comic's pages) go in a slice at a time, the
    // window answering between slices
    win->tocTreeView->SetTreeModelInSteps(toc, MkFnCallback(OnTocTreeFilled, win));
    if (tab->GetEngineKind() == kindEngineMupdf) {
        win->tocTreeView->onTreeItemCustomDraw = MkFnCallback(OnTocCustomDraw);
    } else {
        win->tocTreeView->onTreeItemCustomDraw = {};
    }
    LayoutTocBox(win->tocLabelWithClose, win->tocTreeView);
}

namespace {
void FillTocTreeTask(MainWindow* win) {
    if (!IsMainWindowValid(win) || win->tocLoaded || !win->tocVisible || !win->ctrl) {
        return;
    }
    i64 start = TimeStampNow();
    LoadTocTree(win);
    UpdateTocSelection(win, win->ctrl->CurrentPageNo());
    logf("FillTocTreeTask: the outline filled in %.2f ms\n", ElapsedMs(start));
}
} // namespace

void FillTocTreeAfterPagePainted(MainWindow* win) {
    if (!win->tocTreeWaitsForPage) {
        return;
    }
    win->tocTreeWaitsForPage = false;
    // not inside the paint: the page is on the screen before the tree fills
    if (!uitask::Post(MkFnCallback(FillTocTreeTask, win), "TaskFillTocTree")) {
        FillTocTreeTask(win);
    }
}

void ClearTocBox(MainWindow* win) {
    win->tocTreeWaitsForPage = false;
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
    if (!win->tocTreeView->GetHandle((TreeItem)w.best)) {
        // its row is still to come: the fill selects it when it ends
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
    if (treeView->expansionFollowsModel) {
        VisitTocTree(FirstItem(docToc), CollectToggled, &tocState);
        return;
    }
    ExpansionCollect ec{&tocState, treeView};
    VisitTocTree(FirstItem(docToc), CollectExpansion, &ec);
    treeView->MarkExpansionFollowsModel();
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
