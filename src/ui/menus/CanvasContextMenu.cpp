// The context menus of the document canvas and of the home page: built for
// one use, tracked modally and destroyed; the choice is acted on only when
// the window still shows what the menu was built for.
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "base/Clipboard.h"
#include "base/Log.h"
#include "base/Menus.h"
#include "base/RenderedBitmap.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "engines/Annotation.h"
#include "engines/EngineBase.h"
#include "view/Annotations.h"
#include "view/DisplayModel.h"
#include "view/ViewSettings.h"
#include "ui/canvas/Selection.h"
#include "ui/commands/CustomCommands.h"
#include "ui/frame/Frame.h"
#include "ui/menus/MenuLists.h"
#include "ui/menus/Menus.h"
#include "ui/panels/Sidebar.h"
#include "ui/services/DocumentWork.h"

namespace {

bool IsAnnotCreateCmd(int id) {
    return id >= CmdCreateAnnotText && id <= CmdCreateAnnotFileAttachment;
}

// a handler of the selection made from the settings ("S&election" lists them)
bool IsSelectionHandlerCmd(int id) {
    CustomCommand* cmd = FindCustomCommand(id);
    return cmd && cmd->origId == CmdSelectionHandler;
}

// commands the frame carries out with lParam 0
const int kCmdsSentToFrame[] = {CmdSaveAs,
                                CmdPrint,
                                CmdProperties,
                                CmdToggleBookmarks,
                                CmdToggleTableOfContents,
                                CmdToggleFullscreen,
                                CmdToggleToolbar,
                                CmdToggleScrollbars,
                                CmdCopySelection,
                                CmdTranslateSelectionWithGoogle,
                                CmdTranslateSelectionWithDeepL,
                                CmdSearchSelectionWithGoogle,
                                CmdSearchSelectionWithBing,
                                CmdSearchSelectionWithWikipedia,
                                CmdSearchSelectionWithGoogleScholar,
                                CmdSelectAll,
                                CmdSaveAnnotations,
                                CmdSaveAnnotationsNewFile,
                                CmdFavoriteToggle,
                                0};

FileState* FindFileState(const char* path) {
    if (!path || !gGlobalPrefs || !gGlobalPrefs->FileStates) {
        return nullptr;
    }
    for (FileState* fs : *gGlobalPrefs->FileStates) {
        if (fs->FilePath && str::EqI(fs->FilePath, path)) {
            return fs;
        }
    }
    return nullptr;
}

bool HasFavoritePage(const char* path, int pageNo) {
    FileState* fs = FindFileState(path);
    if (!fs || !fs->Favorites) {
        return false;
    }
    for (Favorite* f : *fs->Favorites) {
        if (f->PageNo == pageNo) {
            return true;
        }
    }
    return false;
}

bool AnyFavorites() {
    if (!gGlobalPrefs || !gGlobalPrefs->FileStates) {
        return false;
    }
    for (FileState* fs : *gGlobalPrefs->FileStates) {
        if (fs->Favorites && fs->Favorites->len > 0) {
            return true;
        }
    }
    return false;
}

void AdjustFavoriteItems(HMENU menu, WindowTab* tab, DisplayModel* dm, int pageNo) {
    if (!HasPermission(Perm::SavePreferences) || !CanAccessDisk()) {
        return;
    }
    if (pageNo <= 0) {
        MenuRemove(menu, CmdFavoriteAdd);
        MenuRemove(menu, CmdFavoriteDel);
        return;
    }
    char* label = dm->GetPageLabel(pageNo);
    const char* shown = label ? label : str::FormatTemp("%d", pageNo);
    if (HasFavoritePage(tab->filePath, pageNo)) {
        MenuRemove(menu, CmdFavoriteAdd);
        MenuSetText(menu, CmdFavoriteDel, str::FormatTemp(GetTranslation("Remove page %s from favorites"), shown));
    } else {
        MenuRemove(menu, CmdFavoriteDel);
        const char* text = str::FormatTemp(GetTranslation("Add page %s to favorites"), shown);
        MenuSetText(menu, CmdFavoriteAdd, AppendShortcutTextTemp(text, CmdFavoriteAdd));
    }
}

// "file:" and then "mailto:" are not part of what a user copies as address
const char* StripLinkScheme(const char* s) {
    if (str::StartsWithI(s, "file:")) {
        s += 5;
    }
    if (str::StartsWithI(s, "mailto:")) {
        s += 7;
    }
    return s;
}

// The favorite items name the page under the pointer, which need not be
// the current page: the command acts on that page.
void ActOnFavoriteOfPage(MainWindow* win, int cmd, int pageNo) {
    if (cmd == CmdFavoriteDel) {
        DelFavoriteAndUpdate(win->CurrentTab()->filePath, pageNo);
        return;
    }
    // the frame's command adds the page the window names as current
    win->currPageNo = pageNo;
    SendMessageW(win->hwndFrame, WM_COMMAND, cmd, 0);
    if (IsMainWindowValid(win) && win->ctrl) {
        win->currPageNo = win->ctrl->CurrentPageNo();
    }
}

} // namespace

// the window still shows the tab and document the menu was built for
bool ContextMenuTargetUnchanged(MainWindow* win, WindowTab* tab, DocController* ctrl) {
    if (!IsMainWindowValid(win) || win->isBeingClosed) {
        return false;
    }
    if (win->GetTabIdx(tab) < 0 || win->CurrentTab() != tab) {
        return false;
    }
    return tab->ctrl == ctrl && ctrl != nullptr;
}

namespace {
// The image under the pointer, decoded once no render or search is in the
// document; dropped when something else reached the clipboard meanwhile.
// The element belongs to the engine of the document the work waits for.
class CopyPageImageWork : public DocumentWork {
  public:
    IPageElement* image = nullptr;
    DWORD clipboardSeq = GetClipboardSequenceNumber();
    explicit CopyPageImageWork(IPageElement* image) : image(image) {
    }
    void Run(MainWindow* win, DocController*) override {
        DisplayModel* dm = win->AsFixed();
        if (!dm || GetClipboardSequenceNumber() != clipboardSeq) {
            return;
        }
        RenderedBitmap* bmp = dm->GetEngine()->GetImageForPageElement(image);
        if (bmp) {
            CopyImageToClipboard(bmp->GetBitmap(), false);
        }
        delete bmp;
    }
};
} // namespace

void OnCanvasContextMenu(MainWindow* win, int x, int y) {
    DisplayModel* dm = win->AsFixed();
    if (ReportIf(!dm)) {
        return;
    }
    WindowTab* tab = win->CurrentTab();
    DocController* ctrl = win->ctrl;
    Point pt(x, y);
    int pageNo = -1;
    IPageElement* el = dm->GetElementAtPos(pt, &pageNo);
    // the element and its value are the engine's; the value is copied as the
    // menu's message loop may outlive them
    char* value = el && el->GetValue() ? str::Dup(el->GetValue()) : nullptr;
    Kind elKind = el ? el->GetKind() : nullptr;

    MenuState* state = NewMenuState(win, pt);
    HMENU popup = BuildMenuFromDef(gCanvasContextMenu, CreatePopupMenu(), state);

    if (!(elKind == kindPageElementDest && value)) {
        MenuRemove(popup, CmdCopyLinkTarget);
    }
    if (!(elKind == kindPageElementComment && value)) {
        MenuRemove(popup, CmdCopyComment);
    }
    if (elKind != kindPageElementImage) {
        MenuRemove(popup, CmdCopyImage);
    }
    if (!win->isFullScreen && !win->InPresentation()) {
        MenuRemove(popup, CmdToggleFullscreen);
    }
    GlobalPrefs* prefs = ViewSettings();
    if (prefs->ShowToolbar) {
        MenuRemove(popup, CmdToggleToolbar);
    }
    for (const int* p = kCmdsNeedSelection; *p; p++) {
        MenuSetEnabled(popup, *p, win->showSelection);
    }
    MenuSetEnabled(popup, CmdPrint, win->IsDocLoaded());
    MenuSetEnabled(popup, CmdToggleBookmarks, ctrl->GetToc() != nullptr);
    MenuSetChecked(popup, CmdToggleBookmarks, win->tocVisible);
    MenuSetChecked(popup, CmdToggleScrollbars, !prefs->FixedPageUI.HideScrollbars);
    MenuSetEnabled(popup, CmdFavoriteToggle, AnyFavorites());
    MenuSetChecked(popup, CmdFavoriteToggle, prefs->ShowFavorites);
    if (state->annotationUnderPoint) {
        const char* typeName = AnnotationTypeName(state->annotationUnderPoint->Type());
        MenuSetText(popup, CmdEditAnnotations, str::FormatTemp(GetTranslation("Edit %s Annotation"), typeName));
    }
    int pageUnderPoint = dm->GetPageNoByPoint(pt);
    AdjustFavoriteItems(popup, tab, dm, pageUnderPoint);
    delete state;

    MenuCleanSeparators(popup);
    POINT screen = {x, y};
    ClientToScreen(win->hwndCanvas, &screen);
    int cmd = RunContextMenu(popup, win->hwndFrame, Point(screen.x, screen.y));

    // the menu ran a message loop: the tab may be closed or reloaded now,
    // and the element and its value belong to the old document
    if (cmd > 0 && ContextMenuTargetUnchanged(win, tab, ctrl)) {
        HWND hwnd = win->hwndFrame;
        if (IsAnnotCreateCmd(cmd) || cmd == CmdEditAnnotations || cmd == CmdDeleteAnnotation) {
            SendMessageW(hwnd, WM_COMMAND, cmd, MAKELPARAM(x, y));
        } else if (cmd == CmdFavoriteAdd || cmd == CmdFavoriteDel) {
            ActOnFavoriteOfPage(win, cmd, pageUnderPoint);
        } else if (CmdInList(kCmdsSentToFrame, cmd) || IsSelectionHandlerCmd(cmd)) {
            SendMessageW(hwnd, WM_COMMAND, cmd, 0);
        } else if (cmd == CmdCopyLinkTarget && value) {
            CopyTextToClipboard(StripLinkScheme(value));
        } else if (cmd == CmdCopyComment && value) {
            CopyTextToClipboard(value);
        } else if (cmd == CmdCopyImage && el) {
            RunWhenDocumentFree(win, kCopyToClipboardWork, new CopyPageImageWork(el));
        }
    }
    str::Free(value);
}

void OnHomePageContextMenu(MainWindow*, int, int) {
    // the home page registers only command links, which have no menu; a
    // right click there shows nothing
}
