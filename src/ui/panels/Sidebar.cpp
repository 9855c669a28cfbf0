// The sidebar's frame-level part: creating and freeing its windows, which
// panes show, where they go, and the splitters that size them.
#include "core/FavoritesModel.h"
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "core/UiFonts.h"
#include "base/BaseUtil.h"
#include "base/FontCache.h"
#include "base/Log.h"
#include "base/StrVec.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "toolkit/LabelWithCloseWnd.h"
#include "toolkit/SplitterCtrl.h"
#include "toolkit/TreeViewCtrl.h"
#include "engines/EngineBase.h"
#include "view/DisplayModel.h"
#include "ui/frame/Frame.h"
#include "ui/chrome/DarkModeKit.h"
#include "ui/chrome/Theme.h"
#include "ui/panels/Sidebar.h"

#include <commctrl.h>

namespace {

// the padding of a pane's label, at 96 DPI
constexpr int kPaneLabelPadding = 2;

// a long document's outline still being read counts: its pane is laid
// out with the window and fills when the outline is in
bool OutlineComing(MainWindow* win) {
    DisplayModel* dm = win->IsDocLoaded() ? win->AsFixed() : nullptr;
    EngineBase* engine = dm ? dm->GetEngine() : nullptr;
    return engine && engine->restOfDocumentPending && engine->outlinePending;
}

bool HasToc(MainWindow* win) {
    TocTree* toc = win->IsDocLoaded() ? win->ctrl->GetToc() : nullptr;
    return (toc && toc->root && toc->root->child) || OutlineComing(win);
}

int CurrentTocDx(MainWindow* win) {
    return win->hwndTocBox && IsWindowVisible(win->hwndTocBox) ? ClientRect(win->hwndTocBox).dx : 0;
}

// Where the sidebar starts in the frame: right of the thumbnails column when
// that shows, else at the frame's edge.
int SidebarLeft(MainWindow* win) {
    HWND box = CurrentTocDx(win) > 0 ? win->hwndTocBox : win->hwndFavBox;
    if (!box || !IsWindowVisible(box)) {
        return 0;
    }
    return WindowRectInParent(box).x;
}

void OnSidebarSplitterMoved(MainWindow* win, SplitterMoveEvent* ev) {
    Point pt = HwndGetCursorPos(win->hwndFrame);
    Rect rc = ClientRect(win->hwndFrame);
    int cur = CurrentTocDx(win) > 0 ? CurrentTocDx(win) : (win->hwndFavBox ? ClientRect(win->hwndFavBox).dx : 0);
    // the width that puts the bar under the pointer: taken as the pointer's
    // x alone, the bar would land a thumbnails column right of it
    int dx = pt.x - SidebarLeft(win);
    int lo = std::min(kSidebarMinDx, cur);
    int hi = std::max(rc.dx / 2, cur);
    if (dx < lo || dx > hi) {
        ev->resizeAllowed = false;
        return;
    }
    if (gGlobalPrefs) {
        gGlobalPrefs->SidebarDx = dx;
    }
    RelayoutWindow(win);
}

void OnFavSplitterMoved(MainWindow* win, SplitterMoveEvent* ev) {
    Point pt = HwndGetCursorPos(win->hwndCanvas);
    Rect rc = ClientRect(win->hwndFrame);
    int cur = ClientRect(win->hwndTocBox).dy;
    int lo = std::min(kTocMinDy, cur);
    int hi = std::max(rc.dy - kTocMinDy, cur);
    if (pt.y < lo || pt.y > hi) {
        ev->resizeAllowed = false;
        return;
    }
    if (gGlobalPrefs) {
        gGlobalPrefs->TocDy = pt.y;
    }
    RelayoutWindow(win);
}

SplitterCtrl* MakeSplitter(MainWindow* win, SplitterType type) {
    auto* s = new SplitterCtrl();
    SplitterCreateArgs args;
    args.parent = win->hwndFrame;
    args.type = type;
    args.isLive = true;
    s->Create(args);
    ShowWindow(s->hwnd, SW_HIDE);
    return s;
}

void DeleteTree(TreeViewCtrl* tree, bool ownsModel) {
    if (!tree) {
        return;
    }
    TreeModel* model = tree->treeModel;
    tree->Clear();
    delete tree;
    if (ownsModel) {
        delete model;
    }
}

} // namespace

// The boxes hand the trees' notifications back to them, lay out label and
// tree, and turn the close buttons into toggles.
static LRESULT CALLBACK PaneBoxSubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    auto* win = (MainWindow*)data;
    bool handled = false;
    LRESULT res = TryReflectMessages(hwnd, msg, wp, lp, &handled);
    if (handled) {
        return res;
    }
    bool isToc = hwnd == win->hwndTocBox;
    if (msg == WM_ERASEBKGND || msg == WM_PRINTCLIENT) {
        // A themed tree view draws its part below the last row as its
        // parent's background: the box shows the theme's control colour,
        // not the system's face colour a static would take.
        RECT rc;
        GetClientRect(hwnd, &rc);
        HBRUSH br = CreateSolidBrush(ThemeControlBackgroundColor());
        FillRect((HDC)wp, &rc, br);
        DeleteObject(br);
        return msg == WM_ERASEBKGND ? 1 : 0;
    }
    if (msg == WM_SIZE) {
        LayoutTocBox(isToc ? win->tocLabelWithClose : win->favLabelWithClose,
                     isToc ? win->tocTreeView : win->favTreeView);
    } else if (msg == WM_COMMAND && LOWORD(wp) == (isToc ? kTocBoxCloseCmd : kFavBoxCloseCmd)) {
        if (isToc) {
            ToggleTocBox(win);
        } else {
            ToggleFavorites(win);
        }
        return 0;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

HWND CreatePaneBox(MainWindow* win, int closeCmd, const char* title, LabelWithCloseWnd** labelOut,
                   TreeViewCtrl* tree) {
    int dx = gGlobalPrefs ? gGlobalPrefs->SidebarDx : 0;
    HWND box = CreateWindowExW(0, WC_STATICW, L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, dx, 0, win->hwndFrame, nullptr,
                               GetInstance(), nullptr);
    auto* label = new LabelWithCloseWnd();
    LabelWithCloseCreateArgs largs;
    largs.parent = box;
    largs.cmd = closeCmd;
    largs.font = GetDefaultGuiFont(true, false);
    largs.isRtl = IsCurrLangRtl();
    label->Create(largs);
    label->SetPaddingXY(kPaneLabelPadding, kPaneLabelPadding);
    label->SetLabel(title);
    *labelOut = label;

    TreeViewCreateArgs targs;
    targs.parent = box;
    targs.font = GetTreeFont();
    targs.exStyle = WS_EX_STATICEDGE;
    targs.fullRowSelect = true;
    targs.isRtl = IsCurrLangRtl();
    tree->Create(targs);
    ReportIf(!tree->hwnd);
    if (!win->tocBoxSubclassId) {
        win->tocBoxSubclassId = NextSubclassId();
    }
    bool ok = SetWindowSubclass(box, PaneBoxSubclassProc, win->tocBoxSubclassId, (DWORD_PTR)win);
    ReportIf(!ok);
    return box;
}

void RemoveTocBoxSubclass(MainWindow* win) {
    if (win->hwndTocBox && win->tocBoxSubclassId) {
        RemoveWindowSubclass(win->hwndTocBox, PaneBoxSubclassProc, win->tocBoxSubclassId);
    }
}

// The bookmarks pane and the favorites pane (with the splitter above it)
// are made the first time they are to show: most documents have no
// bookmarks and favorites are hidden by default, and each pane's half a
// dozen windows would only add to the time the frame takes to come up.
void CreateSidebar(MainWindow* win) {
    win->sidebarSplitter = MakeSplitter(win, SplitterType::Vert);
    win->sidebarSplitter->onDrag = MkFnCallback(OnSidebarSplitterMoved, win);
}

static void EnsureTocPane(MainWindow* win) {
    if (win->hwndTocBox) {
        return;
    }
    CreateToc(win);
    UpdateTreeCtrlColors(win);
}

static void EnsureFavoritesPane(MainWindow* win) {
    if (win->hwndFavBox) {
        return;
    }
    win->favSplitter = MakeSplitter(win, SplitterType::Horiz);
    win->favSplitter->onDrag = MkFnCallback(OnFavSplitterMoved, win);
    CreateFavorites(win);
    UpdateTreeCtrlColors(win);
}

void UpdateTreeCtrlColors(MainWindow* win) {
    COLORREF text = ThemeWindowTextColor();
    COLORREF bg = ThemeControlBackgroundColor();
    for (TreeViewCtrl* tree : {win->tocTreeView, win->favTreeView}) {
        if (!tree || !tree->hwnd) {
            continue;
        }
        tree->SetColors(text, bg);
        DarkModeThemeScrollBars(tree->hwnd);
        // a sunken edge draws in system colours, light in every theme
        SetWindowExStyle(tree->hwnd, WS_EX_CLIENTEDGE, false);
        SetWindowPos(tree->hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    for (LabelWithCloseWnd* label : {win->tocLabelWithClose, win->favLabelWithClose}) {
        if (label) {
            label->SetColors(text, bg);
        }
    }
    for (SplitterCtrl* splitter : {win->sidebarSplitter, win->favSplitter}) {
        if (splitter) {
            splitter->SetColors(kColorNoChange, bg);
        }
    }
}

void DeleteSidebar(MainWindow* win) {
    RemoveTocBoxSubclass(win);
    if (win->hwndFavBox) {
        RemoveWindowSubclass(win->hwndFavBox, PaneBoxSubclassProc, win->tocBoxSubclassId);
    }
    // the outline belongs to the document; the favorites model to the tree
    DeleteTree(win->tocTreeView, false);
    DeleteTree(win->favTreeView, true);
    win->tocTreeView = nullptr;
    win->favTreeView = nullptr;
    delete win->tocLabelWithClose;
    delete win->favLabelWithClose;
    delete win->sidebarSplitter;
    delete win->favSplitter;
    delete win->expandedFavorites;
    win->tocLabelWithClose = nullptr;
    win->favLabelWithClose = nullptr;
    win->sidebarSplitter = nullptr;
    win->favSplitter = nullptr;
    win->expandedFavorites = nullptr;
}

bool IsFavoritesPaneShown(MainWindow* win) {
    return win->hwndFavBox && HwndHasStyle(win->hwndFavBox, WS_VISIBLE);
}

void SetSidebarVisibility(MainWindow* win, bool tocVisible, bool showFavorites) {
    if (!win->sidebarSplitter) {
        // the frame's panes are gone
        return;
    }
    showFavorites = showFavorites && CanAccessDisk();
    tocVisible = tocVisible && HasToc(win);
    bool blank = win->presentation == PresentationMode::BlackScreen ||
                 win->presentation == PresentationMode::WhiteScreen;
    if (blank) {
        tocVisible = false;
        showFavorites = false;
    }
    if (tocVisible) {
        EnsureTocPane(win);
        if ((win->tocTreeAfterFirstPage || OutlineComing(win)) && !win->tocLoaded) {
            win->tocTreeWaitsForPage = true;
        } else {
            LoadTocTree(win);
            ReportIf(!win->tocLoaded);
        }
    }
    if (showFavorites) {
        EnsureFavoritesPane(win);
        PopulateFavTreeIfNeeded(win);
    }
    // A tab still loading has no outline to show yet; its choice (from the
    // settings or the file's saved state) stays for the document to come.
    WindowTab* tab = win->CurrentTab();
    bool tabHasDocument = tab && tab->ctrl;
    if (tabHasDocument && !win->InPresentation()) {
        tab->showToc = tocVisible;
    } else if (tabHasDocument && win->presentation == PresentationMode::Enabled) {
        tab->showTocPresentation = tocVisible;
    }
    win->tocVisible = tocVisible;
    if (gGlobalPrefs && !blank && CanAccessDisk()) {
        gGlobalPrefs->ShowFavorites = showFavorites;
    }
    // the favorites pane shows only when there are favorites to show
    bool favShown = showFavorites && HasFavorites();
    HWND focused = GetFocus();
    if ((!tocVisible && focused && win->hwndTocBox && IsChild(win->hwndTocBox, focused)) ||
        (!favShown && focused && win->hwndFavBox && IsChild(win->hwndFavBox, focused))) {
        SetFocus(win->hwndFrame);
    }
    ShowWindow(win->sidebarSplitter->hwnd, tocVisible || favShown ? SW_SHOW : SW_HIDE);
    if (win->hwndTocBox) {
        ShowWindow(win->hwndTocBox, tocVisible ? SW_SHOW : SW_HIDE);
    }
    if (win->hwndFavBox) {
        ShowWindow(win->favSplitter->hwnd, tocVisible && favShown ? SW_SHOW : SW_HIDE);
        ShowWindow(win->hwndFavBox, favShown ? SW_SHOW : SW_HIDE);
    }
    RelayoutWindow(win);
    if (tocVisible) {
        UpdateTocSelection(win, win->currPageNo);
    }
}

Rect LayoutSidebar(MainWindow* win, Rect rc) {
    bool tocShown = win->hwndTocBox && HwndHasStyle(win->hwndTocBox, WS_VISIBLE);
    bool favShown = IsFavoritesPaneShown(win);
    if (!tocShown && !favShown) {
        return rc;
    }
    int dx = gGlobalPrefs && gGlobalPrefs->SidebarDx > 0 ? gGlobalPrefs->SidebarDx : rc.dx / 4;
    dx = ClampCrossing(dx, kSidebarMinDx, rc.dx / 2);
    if (tocShown && favShown) {
        int tocDy = gGlobalPrefs && gGlobalPrefs->TocDy > 0 ? std::min(gGlobalPrefs->TocDy, rc.dy) : rc.dy / 2;
        tocDy = ClampCrossing(tocDy, kTocMinDy, rc.dy - kTocMinDy);
        MoveWindow(win->hwndTocBox, rc.x, rc.y, dx, tocDy, TRUE);
        MoveWindow(win->favSplitter->hwnd, rc.x, rc.y + tocDy, dx, kFavSplitterDy, TRUE);
        int favY = tocDy + kFavSplitterDy;
        MoveWindow(win->hwndFavBox, rc.x, rc.y + favY, dx, std::max(0, rc.dy - favY), TRUE);
    } else {
        MoveWindow(tocShown ? win->hwndTocBox : win->hwndFavBox, rc.x, rc.y, dx, rc.dy, TRUE);
    }
    MoveWindow(win->sidebarSplitter->hwnd, rc.x + dx, rc.y, kSidebarSplitterDx, rc.dy, TRUE);
    // a box moved down (the toolbar coming back) can get its titles' old
    // pixels copied from where the toolbar now is: the boxes paint anew
    for (HWND box : {win->hwndTocBox, win->hwndFavBox}) {
        if (box && IsWindowVisible(box)) {
            RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        }
    }
    int used = dx + kSidebarSplitterDx;
    return Rect(rc.x + used, rc.y, std::max(0, rc.dx - used), rc.dy);
}

void SidebarOnDocumentClosing(MainWindow* win) {
    WindowTab* tab = win->CurrentTab();
    if (tab && tab->ctrl && win->tocLoaded) {
        UpdateTocExpansionState(tab->tocState, win->tocTreeView, tab->ctrl->GetToc());
    }
    ClearTocBox(win);
}

void SidebarOnTabShown(MainWindow* win) {
    if (!win->sidebarSplitter) {
        return;
    }
    WindowTab* tab = win->CurrentTab();
    bool wantToc = tab && tab->ctrl && (win->presentation == PresentationMode::Enabled ? tab->showTocPresentation
                                                                                      : tab->showToc);
    if (win->tocLoaded && win->tocTreeView->treeModel != (win->ctrl ? win->ctrl->GetToc() : nullptr)) {
        ClearTocBox(win);
    }
    SetSidebarVisibility(win, wantToc, gGlobalPrefs && gGlobalPrefs->ShowFavorites);
}

void SidebarOnPageChanged(MainWindow* win, int pageNo) {
    UpdateTocSelection(win, pageNo);
}
