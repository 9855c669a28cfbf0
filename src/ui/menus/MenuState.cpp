// Which commands a menu, the toolbar or the command palette offers: the
// restriction policies and the current document decide per command.
#include "core/Permissions.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrUtil.h"
#include "engines/EngineBase.h"
#include "engines/EngineCreate.h"
#include "view/DisplayModel.h"
#include "ui/frame/Frame.h"
#include "ui/menus/MenuLists.h"
#include "ui/integration/ExternalViewers.h"
#include "ui/menus/Menus.h"

namespace {

// Walks the list up to its 0 terminator. The loop ends before it compares that 0, so id 0 is found
// in no list; a submenu entry, whose cmdId is 0, has to be recognised by its sub pointer instead.
bool InList(const int* list, int id) {
    for (const int* p = list; *p; p++) {
        if (*p == id) {
            return true;
        }
    }
    return false;
}

// Both bounds are exclusive: the First and Last ids only mark the ends of the range and are no
// viewers themselves.
bool IsKnownViewer(int id) {
    return id > CmdOpenWithKnownExternalViewerFirst && id < CmdOpenWithKnownExternalViewerLast;
}

// Compares addresses, not contents, so a copy of a definition would not match. A null sub is no
// submenu, even if target were null too.
bool IsSubmenu(const MenuDef* sub, const MenuDef* target) {
    return sub && sub == target;
}

} // namespace

// Like every list here it must end with 0, or InList reads past the array. A command may stand in
// several lists: the translate and search commands are also in kCmdsNeedCopySelection and
// kCmdsNeedSelection, and each list is tested on its own.
const int kCmdsNeedInternet[] = {CmdCheckUpdate,
                                 CmdTranslateSelectionWithGoogle,
                                 CmdTranslateSelectionWithDeepL,
                                 CmdSearchSelectionWithGoogle,
                                 CmdSearchSelectionWithBing,
                                 CmdSearchSelectionWithWikipedia,
                                 CmdSearchSelectionWithGoogleScholar,
                                 CmdHelpVisitWebsite,
                                 CmdHelpOpenManualOnWebsite,
                                 CmdHelpOpenKeyboardShortcuts,
                                 CmdContributeTranslation,
                                 0};

const int kCmdsNeedFullscreen[] = {CmdTogglePresentationMode, CmdToggleFullscreen, 0};

const int kCmdsNeedSavePrefs[] = {CmdOptions,     CmdAdvancedOptions, CmdPinSelectedDocument, CmdForgetSelectedDocument,
                                  CmdFavoriteAdd, CmdFavoriteDel,     CmdFavoriteToggle,      0};

const int kCmdsNeedDiskAccess[] = {CmdNewWindow,
                                   CmdOpenFile,
                                   CmdOpenNextFileInFolder,
                                   CmdOpenPrevFileInFolder,
                                   CmdClose,
                                   CmdShowInFolder,
                                   CmdSaveAs,
                                   CmdRenameFile,
                                   CmdDeleteFile,
                                   CmdSendByEmail,
                                   CmdContributeTranslation,
                                   CmdAdvancedOptions,
                                   CmdAdvancedSettings,
                                   CmdFavoriteAdd,
                                   CmdFavoriteDel,
                                   CmdFavoriteToggle,
                                   CmdOpenSelectedDocument,
                                   CmdPinSelectedDocument,
                                   CmdForgetSelectedDocument,
                                   CmdInvokeInverseSearch,
                                   CmdCreateShortcutToFile,
                                   CmdSaveEmbeddedFile,
                                   CmdShowLog,
                                   0};

// Serves two tests: IsRemovedByPolicy drops these commands without disk access, GetMenuCmdState
// drops them when the document does not support annotations.
const int kCmdsAnnotations[] = {CmdSaveAnnotations,  CmdSaveAnnotationsNewFile, CmdEditAnnotations,       CmdDeleteAnnotation,
                                CmdShowAnnotations,  CmdHideAnnotations,        CmdToggleShowAnnotations, 0};

// Concerns the permission to copy, not whether something is selected; that is kCmdsNeedSelection.
// So CmdSelectAll and CmdCopyImage are here but not there.
const int kCmdsNeedCopySelection[] = {CmdTranslateSelectionWithGoogle,
                                      CmdTranslateSelectionWithDeepL,
                                      CmdSearchSelectionWithGoogle,
                                      CmdSearchSelectionWithBing,
                                      CmdSearchSelectionWithWikipedia,
                                      CmdSearchSelectionWithGoogleScholar,
                                      CmdSelectAll,
                                      CmdCopySelection,
                                      CmdCopyLinkTarget,
                                      CmdCopyComment,
                                      CmdCopyImage,
                                      0};

// These are removed for a CHM document, not greyed out.
const int kCmdsNotForChm[] = {CmdSinglePageView,  CmdFacingView,     CmdBookView,     CmdToggleContinuousView,
                              CmdRotateLeft,      CmdRotateRight,    CmdTogglePresentationMode,
                              CmdToggleScrollbars, CmdZoomFitPage,   CmdZoomActualSize, CmdZoomFitWidth,
                              CmdZoomFitContent,  CmdZoom6400,       CmdZoom3200,     CmdZoom1600,
                              CmdZoom800,         CmdZoom12_5,       CmdZoom8_33,     CmdInvokeInverseSearch,
                              0};

// Without a selection these are only disabled, so they keep their place in the menu.
const int kCmdsNeedSelection[] = {CmdCopySelection,
                                  CmdTranslateSelectionWithGoogle,
                                  CmdTranslateSelectionWithDeepL,
                                  CmdSearchSelectionWithGoogle,
                                  CmdSearchSelectionWithBing,
                                  CmdSearchSelectionWithWikipedia,
                                  CmdSearchSelectionWithGoogleScholar,
                                  CmdCreateAnnotHighlight,
                                  CmdCreateAnnotSquiggly,
                                  CmdCreateAnnotStrikeOut,
                                  CmdCreateAnnotUnderline,
                                  0};

// GetMenuCmdState does not consult this list: a state without a tab does not by itself remove or
// disable, say, CmdGoToPage. A caller that wants that has to test the list, for instance through
// CmdInList.
const int kCmdsNeedDocument[] = {CmdRotateLeft,
                                 CmdRotateRight,
                                 CmdGoToNextPage,
                                 CmdGoToPrevPage,
                                 CmdGoToFirstPage,
                                 CmdGoToLastPage,
                                 CmdNavigateBack,
                                 CmdNavigateForward,
                                 CmdGoToPage,
                                 CmdFindFirst,
                                 CmdSaveAs,
                                 CmdCreateShortcutToFile,
                                 CmdSendByEmail,
                                 CmdSelectAll,
                                 CmdProperties,
                                 CmdTogglePresentationMode,
                                 CmdRenameFile,
                                 CmdDeleteFile,
                                 CmdShowInFolder,
                                 CmdOpenNextFileInFolder,
                                 CmdOpenPrevFileInFolder,
                                 CmdToggleInverseSearch,
                                 CmdInvokeInverseSearch,
                                 0};

const int kCmdsFileItems[] = {CmdRenameFile,      CmdDeleteFile,         CmdSendByEmail, CmdOpenWithAcrobat,
                              CmdOpenWithFoxIt, CmdOpenWithPdfXchange, CmdShowInFolder, 0};

// Makes the file-local InList callable from other files, under the same rules: the list ends with
// 0, and id 0 gives false.
bool CmdInList(const int* list, int id) {
    return InList(list, id);
}

static bool IsAnnotationsSubmenu(const MenuDef* sub) {
    return IsSubmenu(sub, gCreateAnnotFromSelectionMenu) || IsSubmenu(sub, gCreateAnnotUnderCursorMenu);
}

static bool IsSelectionSubmenu(const MenuDef* sub) {
    return IsSubmenu(sub, gSelectionMenu) || IsSubmenu(sub, gCanvasSelectionMenu);
}

// Each test can only add a reason to remove, so their order does not change the result. One
// missing permission is enough: CmdSearchSelectionWithBing passes the internet test when access is
// granted, but still goes at the last test if CopySelection is denied.
bool IsRemovedByPolicy(int id, const MenuDef* sub) {
    bool annot = InList(kCmdsAnnotations, id) || IsAnnotationsSubmenu(sub);
    if (!HasPermission(Perm::InternetAccess) && InList(kCmdsNeedInternet, id)) {
        return true;
    }
    if (!HasPermission(Perm::FullscreenAccess) && InList(kCmdsNeedFullscreen, id)) {
        return true;
    }
    if (!HasPermission(Perm::SavePreferences) && InList(kCmdsNeedSavePrefs, id)) {
        return true;
    }
    if (!HasPermission(Perm::PrinterAccess) && id == CmdPrint) {
        return true;
    }
    // Inclusive at both ends, unlike IsKnownViewer, so the two marker ids are removed along with
    // the viewers.
    bool knownViewerRange = id >= CmdOpenWithKnownExternalViewerFirst && id <= CmdOpenWithKnownExternalViewerLast;
    if (!CanAccessDisk() && (InList(kCmdsNeedDiskAccess, id) || annot || knownViewerRange)) {
        return true;
    }
    if (!HasPermission(Perm::CopySelection) && (InList(kCmdsNeedCopySelection, id) || IsSelectionSubmenu(sub))) {
        return true;
    }
    return false;
}

// The null tests come first because the final call is given the tab; an id outside the viewer
// range is refused before that call.
bool CanViewWithKnownViewer(WindowTab* tab, int id) {
    // only the viewers found on this machine, for a file on disk of a kind
    // they take
    if (!tab || !tab->filePath || !tab->ctrl || !IsKnownViewer(id)) {
        return false;
    }
    return CanViewWithKnownExternalViewer(tab, id);
}

// The tests only ever set flags and never clear them, so both can end up true: CmdDeleteAnnotation
// in a document without annotation support is removed and disabled.
MenuCmdState GetMenuCmdState(const MenuState* state, int id, const MenuDef* sub) {
    MenuCmdState res;
    res.remove = IsRemovedByPolicy(id, sub);
    // Without a state only the policies count, and nothing is disabled.
    if (!state) {
        return res;
    }
    // Viewer commands are settled here and skip the tests below, so they are removed or kept but
    // never disabled. The Last marker falls into this range too, and since IsKnownViewer refuses
    // it, it comes out removed.
    if (id >= CmdOpenWithExplorer && id <= CmdOpenWithKnownExternalViewerLast) {
        // the policies still apply: without disk access no viewer is started
        res.remove = res.remove || !CanViewWithKnownViewer(state->tab, id);
        return res;
    }
    if (id == CmdToggleMangaMode && !state->isComicBook) {
        res.remove = true;
    }
    if (id == CmdSendByEmail && !state->canSendByEmail) {
        res.remove = true;
    }
    if (state->isChm && InList(kCmdsNotForChm, id)) {
        res.remove = true;
    }
    // The submenus count as well, so an annotation submenu disappears as a whole. NewMenuState
    // reports no support in full screen, which hides all of these there too.
    bool annot = InList(kCmdsAnnotations, id) || IsAnnotationsSubmenu(sub);
    if (annot && !state->supportsAnnotations) {
        res.remove = true;
    }
    if (!state->hasSelection && InList(kCmdsNeedSelection, id)) {
        res.disable = true;
    }
    // The pointer is also null when the point is on no page or the document is not shown by a
    // DisplayModel.
    if (id == CmdDeleteAnnotation && !state->annotationUnderPoint) {
        res.disable = true;
    }
    if (id == CmdSaveAnnotations && !state->hasUnsavedAnnotations) {
        res.disable = true;
    }
    return res;
}

// The tests run from left to right, so the file system is asked only once there is a path and disk
// access is permitted.
bool CanSendTabByEmail(WindowTab* tab) {
    // MAPI mail needs a file that exists to attach
    return tab && tab->filePath && CanAccessDisk() && file::Exists(tab->filePath);
}

// Never returns null: with no window or no current tab the caller gets the defaults, all flags
// false and pageUnderPoint -1, and still has to free it.
MenuState* NewMenuState(MainWindow* win, Point pt) {
    auto* s = new MenuState();
    WindowTab* tab = win ? win->CurrentTab() : nullptr;
    s->tab = tab;
    // Past this point win is known to be non-null as well, since the tab came from it.
    if (!tab) {
        return s;
    }
    // The engine may be null, hence the check before each use; those flags then stay false.
    EngineBase* engine = tab->GetEngine();
    s->isComicBook = engine && engine->kind == kindEngineComicBooks;
    s->isChm = tab->AsChm() != nullptr;
    s->hasSelection = win->showSelection && tab->IsDocLoaded();
    s->supportsAnnotations = engine && EngineSupportsAnnotations(engine) && !win->isFullScreen;
    s->hasUnsavedAnnotations = engine && EngineHasUnsavedAnnotations(engine);
    s->canSendByEmail = CanSendTabByEmail(tab);
    DisplayModel* dm = tab->AsFixed();
    // Relies on supportsAnnotations being set above. When it is false the point is not looked up
    // at all, and pageUnderPoint stays -1 even if pt lies on a page.
    if (s->supportsAnnotations && dm) {
        s->pageUnderPoint = dm->GetPageNoByPoint(pt);
        // Only a positive number is a page; for 0 or less no annotation is looked for and the
        // pointer stays null.
        if (s->pageUnderPoint > 0) {
            s->annotationUnderPoint = dm->GetAnnotationAtPos(pt, nullptr);
        }
    }
    return s;
}
