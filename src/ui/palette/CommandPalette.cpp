// The command palette window: collecting what it offers, filtering by the
// search words, drawing the list and acting on the choice.
#include "core/FileHistory.h"
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "core/SettingsFile.h"
#include "core/UiFonts.h"
#include "base/Dpi.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/TextDrawing.h"
#include "base/TextLineLayout.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "engines/EngineBase.h"
#include "engines/EngineCreate.h"
#include "toolkit/EditCtrl.h"
#include "toolkit/ListBoxCtrl.h"
#include "toolkit/StaticCtrl.h"
#include "toolkit/TabsCtrl.h"
#include "view/DisplayModel.h"
#include "view/ViewSettings.h"
#include "ui/chrome/DarkModeKit.h"
#include "ui/chrome/DocumentTabs.h"
#include "ui/chrome/Theme.h"
#include "ui/commands/CommandOps.h"
#include "ui/commands/CustomCommands.h"
#include "ui/frame/Frame.h"
#include "ui/frame/RtlLayout.h"
#include "ui/menus/MenuLists.h"
#include "ui/menus/Menus.h"
#include "ui/palette/CommandPalette.h"

#include <commctrl.h>

// Shows a popup over a frame that lists open tabs, files from the history and commands, narrows
// the list as the user types, and carries out the chosen item. ShowCommandPalette builds the
// window; CollectStrings makes the owned items, and FilterAndShow picks pointers to them into
// shown, which the list box draws and indexes by row. ExecuteCurrentSelection turns the selected
// row into a command message, a tab switch or a file load. The global pointer below marks the one
// open palette. Closing goes through SafeDeleteCommandPaletteWnd, which queues DeletePaletteTask
// to free the object and reactivate a frame.
CommandPaletteWnd* gCommandPaletteWnd = nullptr;

namespace {

HWND gCommandPaletteHwnd = nullptr;
// the frame to activate again when the palette goes
MainWindow* gPaletteActivateWin = nullptr;
// a delete task is queued: later requests add nothing
bool gPaletteDeletePending = false;

constexpr const WCHAR* kPaletteClassName = L"TESSARY_COMMAND_PALETTE";
constexpr UINT_PTR kPaletteEditSubclassId = 0x7101;

// Ids that are not offered as they stand. IsCommandAvailable looks here before the policies and
// before the list of commands that need no document. A command the settings made from CmdSetTheme
// is let through ahead of this list, so a theme can be offered while the bare CmdSetTheme is not.
const int kNeverListed[] = {CmdNone,
                            CmdOpenWithKnownExternalViewerFirst,
                            CmdOpenWithKnownExternalViewerLast,
                            CmdCommandPalette,
                            CmdNextTabSmart,
                            CmdPrevTabSmart,
                            CmdSetTheme,
                            CmdOpenSelectedDocument,
                            CmdPinSelectedDocument,
                            CmdForgetSelectedDocument,
                            CmdExpandAll,
                            CmdCollapseAll,
                            CmdMoveFrameFocus,
                            CmdFavoriteDel,
                            CmdPresentationWhiteBackground,
                            CmdPresentationBlackBackground,
                            CmdSaveEmbeddedFile,
                            CmdOpenEmbeddedPDF,
                            CmdSaveAttachment,
                            CmdOpenAttachment,
                            CmdCreateShortcutToFile,
                            CmdDebugCorruptMemory,
                            CmdDebugCrashMe,
                            CmdDebugDownloadSymbols,
                            CmdDebugTestApp,
                            CmdDebugShowNotif,
                            CmdDebugStartStressTest,
                            0};

// Commands offered even when no document is loaded. The administrator's policies are asked before
// this list, so an entry here can still be missing from the palette. New entries go before the
// closing 0.
const int kAlwaysListed[] = {CmdOpenFile,
                             CmdExit,
                             CmdNewWindow,
                             CmdContributeTranslation,
                             CmdOptions,
                             CmdAdvancedOptions,
                             CmdAdvancedSettings,
                             CmdChangeLanguage,
                             CmdCheckUpdate,
                             CmdHelpOpenManual,
                             CmdHelpOpenManualOnWebsite,
                             CmdHelpOpenKeyboardShortcuts,
                             CmdHelpVisitWebsite,
                             CmdHelpAbout,
                             CmdDebugTogglePredictiveRender,
                             CmdDebugToggleRtl,
                             CmdFavoriteToggle,
                             CmdToggleFullscreen,
                             CmdToggleMenuBar,
                             CmdToggleToolbar,
                             CmdShowLog,
                             CmdClearHistory,
                             CmdSelectNextTheme,
                             CmdToggleFrequentlyRead,
                             0};

// Commands after which the palette must not bring its frame back to the front.
// ExecuteCurrentSelection clears gPaletteActivateWin for them, and DeletePaletteTask then leaves
// the activation as the command made it.
const int kNoReactivation[] = {CmdOptions,
                               CmdChangeLanguage,
                               CmdHelpAbout,
                               CmdHelpOpenManual,
                               CmdHelpOpenManualOnWebsite,
                               CmdHelpOpenKeyboardShortcuts,
                               CmdHelpVisitWebsite,
                               CmdOpenFile,
                               CmdProperties,
                               CmdNewWindow,
                               CmdDuplicateInNewWindow,
                               0};

// the prefixes that the texts under the search box put into it, in the
// order of the texts (made with the palette)
const char* kPrefixLinkPrefixes[] = {"#", ">", "@", ":"};
// OnPrefixLinkClicked finds the prefix by the index of the clicked text, so both arrays need the
// same length; CreatePaletteControls asserts the same for its captions.
static_assert(dimof(kPrefixLinkPrefixes) == dimof(CommandPaletteWnd::prefixLinks));

// what CollectStrings learns about the window once
struct PaletteContext {
    bool docLoaded = false;
    bool hasSelection = false;
    bool canSendEmail = false;
    bool isChm = false;
    bool otherTabs = false;
    bool tabsRight = false;
    bool tabsLeft = false;
    bool supportsAnnots = false;
    bool unsavedAnnots = false;
    bool annotUnderCursor = false;
    Kind elementUnderCursor = nullptr;
    bool hasToc = false;
    const char* filePath = nullptr;
    WindowTab* tab = nullptr;
};

// Reads the state of the window at the moment of the call, including what lies under the mouse, so
// the result is good for one pass over the commands and is not kept. The tab and path in it are
// borrowed from the window. A window whose view is not a fixed-page one keeps the defaults for
// annotations and cursor, and the commands that depend on them drop out.
PaletteContext GetContext(MainWindow* win) {
    PaletteContext c;
    WindowTab* tab = win->CurrentTab();
    c.tab = tab;
    c.docLoaded = win->IsDocLoaded();
    c.filePath = tab ? tab->filePath : nullptr;
    c.hasSelection = win->showSelection && c.docLoaded;
    c.canSendEmail = CanSendTabByEmail(tab);
    c.isChm = win->AsChm() != nullptr;
    int idx = tab ? win->GetTabIdx(tab) : -1;
    // The start tab does not count as another tab, nor as one to the left when it is first. With
    // the tabs Home, A, B and C and B current (idx 2), A makes otherTabs and tabsLeft true and C
    // makes tabsRight true. With Home and A and A current, the three flags stay false.
    for (int i = 0; i < win->TabCount(); i++) {
        WindowTab* t = win->GetTab(i);
        if (i != idx && !IsAboutTab(t)) {
            c.otherTabs = true;
        }
        if (i > idx) {
            c.tabsRight = true;
        }
        if (i < idx && !(i == 0 && IsAboutTab(t))) {
            c.tabsLeft = true;
        }
    }
    DisplayModel* dm = win->AsFixed();
    if (dm) {
        EngineBase* engine = dm->GetEngine();
        bool disk = CanAccessDisk();
        c.supportsAnnots = disk && EngineSupportsAnnotations(engine);
        c.unsavedAnnots = disk && EngineHasUnsavedAnnotations(engine);
        // The mouse position comes in screen coordinates, while the display model is asked in
        // those of the canvas. A point outside the pages gives no page number above 0, and then
        // neither an annotation nor an element is looked for.
        POINT pt{};
        GetCursorPos(&pt);
        ScreenToClient(win->hwndCanvas, &pt);
        Point p(pt.x, pt.y);
        if (dm->GetPageNoByPoint(p) > 0) {
            c.annotUnderCursor = c.supportsAnnots && dm->GetAnnotationAtPos(p, nullptr) != nullptr;
            int pageNo = 0;
            IPageElement* el = dm->GetElementAtPos(p, &pageNo);
            c.elementUnderCursor = el ? el->GetKind() : nullptr;
        }
    }
    c.hasToc = win->ctrl && win->ctrl->GetToc() != nullptr;
    return c;
}

// Decides by the first rule that applies, so the order of the tests matters: themes, the unlisted
// ids, policies, tab and closed-file commands, the commands that need no document, and then those
// that do. A command from the settings has an id of its own and keeps the command it stands for in
// origId; a built-in id leaves origin at 0. What no rule refuses is offered once a document is
// loaded.
bool IsCommandAvailable(const PaletteContext& c, int id) {
    CustomCommand* custom = id >= kFirstCustomCmdId ? FindCustomCommand(id) : nullptr;
    int origin = custom ? custom->origId : 0;
    if (origin == CmdSetTheme) {
        return true;
    }
    if (CmdInList(kNeverListed, id)) {
        return false;
    }
    // the administrator's policies come first: a command they remove is not
    // offered, whichever list it is on
    int policyId = origin ? origin : id;
    if (IsRemovedByPolicy(policyId, nullptr)) {
        return false;
    }
    // These four depend on the tabs or the closed files and not on a document, so they are settled
    // before the docLoaded test below.
    switch (id) {
        case CmdCloseOtherTabs:
            return c.otherTabs;
        case CmdCloseTabsToTheRight:
            return c.tabsRight;
        case CmdCloseTabsToTheLeft:
            return c.tabsLeft;
        case CmdReopenLastClosedFile:
            return ClosedFilesCount() > 0;
    }
    if (CmdInList(kAlwaysListed, id)) {
        return true;
    }
    if (!c.docLoaded) {
        return false;
    }
    // Viewer ids form one contiguous range. Its two bounds are on kNeverListed and have been
    // refused by now, so just the ids between them are asked about here.
    if (id >= CmdOpenWithKnownExternalViewerFirst && id <= CmdOpenWithKnownExternalViewerLast) {
        return CanViewWithKnownViewer(c.tab, id);
    }
    // Without a filter the viewer is offered for whatever document is loaded. With one, the
    // document needs a path and the path must match.
    if (origin == CmdViewWithExternalViewer) {
        const char* filter = GetCommandStringArg(custom, "filter", nullptr);
        return !filter || (c.filePath && path::MatchFilter(c.filePath, filter));
    }
    // a command the settings made with arguments applies where the command
    // it stands for does
    if (origin) {
        // From here on the tests see the id of the original command. The tests above saw the
        // custom one, which is why the external viewer is recognised by origin there.
        id = origin;
    }
    if (origin == CmdSelectionHandler || CmdInList(kCmdsNeedSelection, id)) {
        return c.hasSelection;
    }
    // The commands that create annotations are recognised by their range, so a new one has to be
    // numbered between these two ids to be held back where annotations are not supported.
    bool annotCreate = id >= CmdCreateAnnotText && id <= CmdCreateAnnotFileAttachment;
    if (!c.supportsAnnots && (annotCreate || CmdInList(kCmdsAnnotations, id))) {
        return false;
    }
    if (c.isChm && CmdInList(kCmdsNotForChm, id)) {
        return false;
    }
    if (id == CmdSendByEmail && !c.canSendEmail) {
        return false;
    }
    if (id == CmdDeleteAnnotation && !c.annotUnderCursor) {
        return false;
    }
    if (id == CmdSaveAnnotations || id == CmdSaveAnnotationsNewFile) {
        return c.unsavedAnnots;
    }
    if (id == CmdCopyLinkTarget) {
        return c.elementUnderCursor == kindPageElementDest;
    }
    if (id == CmdCopyComment) {
        return c.elementUnderCursor == kindPageElementComment;
    }
    if (id == CmdCopyImage) {
        return c.elementUnderCursor == kindPageElementImage;
    }
    if (id == CmdToggleBookmarks || id == CmdToggleTableOfContents) {
        return c.hasToc;
    }
    if (id == CmdToggleScrollbars) {
        return ViewSettings()->FixedPageUI.HideScrollbars;
    }
    return true;
}

// ": on" / ": off": the state the command will produce, except for inverse
// search, whose item names the state it is in
const char* ToggleSuffix(MainWindow* win, int id) {
    GlobalPrefs* prefs = ViewSettings();
    auto onOff = [](bool on) { return str::FormatTemp(": %s", on ? GetTranslation("on") : GetTranslation("off")); };
    switch (id) {
        case CmdToggleContinuousView:
            return win->ctrl ? onOff(!IsContinuous(win->ctrl->GetDisplayMode())) : nullptr;
        case CmdToggleMangaMode:
            return win->AsFixed() ? onOff(!win->AsFixed()->GetDisplayR2L()) : nullptr;
        case CmdToggleBookmarks:
        case CmdToggleTableOfContents:
            return onOff(!win->tocVisible);
        case CmdToggleFullscreen:
            return onOff(!(win->isFullScreen || win->InPresentation()));
        case CmdTogglePresentationMode:
            return onOff(!win->InPresentation());
        case CmdToggleToolbar:
            return onOff(!prefs->ShowToolbar);
        case CmdToggleScrollbars:
            return onOff(prefs->FixedPageUI.HideScrollbars);
        case CmdToggleMenuBar:
            return onOff(win->isMenuHidden);
        case CmdFavoriteToggle:
            return onOff(!prefs->ShowFavorites);
        case CmdToggleLinks:
            return onOff(!prefs->ShowLinks);
        case CmdToggleShowAnnotations:
            return win->CurrentTab() ? onOff(win->CurrentTab()->hideAnnotations) : nullptr;
        case CmdToggleFrequentlyRead:
            return onOff(!prefs->ShowStartPage);
        case CmdFindToggleMatchCase:
            return onOff(!win->findMatchCase);
        case CmdTogglePageInfo:
            return onOff(!IsPageInfoShown(win));
        case CmdToggleInverseSearch:
            return onOff(!gNoInverseSearch);
    }
    return nullptr;
}

// The item owns a copy of text, so temporary strings can be passed. The caller then sets one of
// tab, filePath or cmdId, and that field later tells ExecuteCurrentSelection what to do with the
// item.
PaletteItem* NewItem(const char* text) {
    auto* it = new PaletteItem();
    it->text = str::Dup(text);
    return it;
}

// Frees the items with their strings, but not the tab they point to, which belongs to its window.
// The list in shown holds the same pointers, so it has to be emptied first, as FreeCollections
// does.
void FreeItems(SmallArray<PaletteItem*>& items) {
    for (PaletteItem* it : items) {
        str::Free(it->text);
        str::Free(it->filePath);
        delete it;
    }
    items.Reset();
}

bool ContainsI(const char* s, const char* word) {
    return str::FindI(s, word) != nullptr;
}

// the window (among live ones) that holds tab, or null when it has gone
MainWindow* FindLiveWindowOfTab(WindowTab* tab) {
    for (MainWindow* w : gWindows) {
        if (w->GetTabIdx(tab) >= 0) {
            return w;
        }
    }
    return nullptr;
}

// the tab-switch highlight goes from every strip but keep's
void ClearTabHighlights(MainWindow* keep) {
    for (MainWindow* w : gWindows) {
        if (w != keep && w->tabsCtrl && w->tabsCtrl->tabHighlighted >= 0) {
            w->tabsCtrl->SetHighlighted(-1);
        }
    }
}

// An item named exactly as typed (ignoring case and the blanks around it)
// is what the user asked for: it goes first, the others keep their order.
void MoveExactMatchesFirst(SmallArray<PaletteItem*>& items, const char* search) {
    while (str::IsWhitespace(*search)) {
        search++;
    }
    const char* end = search + str::Len(search);
    while (end > search && str::IsWhitespace(end[-1])) {
        end--;
    }
    if (end == search) {
        return;
    }
    char* want = str::DupTemp(search, end - search);
    std::stable_partition(items.begin(), items.end(), [want](PaletteItem* it) { return str::EqI(it->text, want); });
}

// Used for the commands, which come in id order followed by the settings' own. Tabs and files are
// not sorted: they keep the order of the windows and of the history.
void SortByTextI(SmallArray<PaletteItem*>& items) {
    std::sort(items.begin(), items.end(),
              [](PaletteItem* a, PaletteItem* b) { return CompareUiText(a->text, b->text) < 0; });
}

// the search text with leading whitespace skipped (temporary)
const char* SearchTextTemp(HWND hwndEdit) {
    const char* s = HwndGetTextTemp(hwndEdit);
    while (s && str::IsWhitespace(*s)) {
        s++;
    }
    return s ? s : "";
}

// Delete in the file list takes the selected file out of the history; true
// when the key was handled here
bool OnDeleteKey(CommandPaletteWnd* p) {
    const char* text = SearchTextTemp(p->hwndEdit);
    if (text[0] != '#') {
        // only files can be deleted; the key must not edit the search text
        return true;
    }
    if (p->shown.len == 0) {
        return false;
    }
    int idx = p->CurrentSelection();
    if (idx < 0 || idx >= (int)p->shown.len || !gGlobalPrefs || !gGlobalPrefs->FileStates) {
        return true;
    }
    const char* path = p->shown[idx]->filePath;
    if (!path) {
        return true;
    }
    SmallArray<FileState*>* states = gGlobalPrefs->FileStates;
    // The path belongs to the item and CollectStrings frees the items, so the history entry has to
    // be found and removed before the lists are made again. The entry leaves the array before it
    // is freed, and the loop stops there because RemoveAt shifts the ones behind it.
    for (size_t i = 0; i < states->len; i++) {
        FileState* fs = (*states)[i];
        if (fs->FilePath && str::EqI(fs->FilePath, path)) {
            states->RemoveAt(i);
            DeleteFileState(fs);
            break;
        }
    }
    SaveSettings();
    // CollectStrings also clears the search words, so the same text is filtered again to rebuild
    // them. It is copied first, since collecting makes temporary strings of its own.
    char* search = str::Dup(text);
    p->CollectStrings(p->win);
    p->FilterAndShow(search);
    str::Free(search);
    int n = (int)p->shown.len;
    if (n > 0) {
        // FilterAndShow has gone back to row 0, so the old place is restored. With 5 files and the
        // last one deleted, idx is 4 and n is 4, which selects row 3; deleting row 1 selects the
        // file that moved up into it.
        p->SetSelection(std::min(idx, n - 1));
    }
    return true;
}

// Gives the keys that steer the list to the palette while the focus stays in the search box. Once
// deletion is pending the messages go straight to the edit box, so a second Enter before the
// queued task runs cannot carry out the choice again.
LRESULT CALLBACK PaletteEditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    CommandPaletteWnd* p = gCommandPaletteWnd;
    if (!p || gPaletteDeletePending) {
        return DefSubclassProc(hwnd, msg, wp, lp);
    }
    if (msg == WM_KEYDOWN) {
        bool ctrl = GetKeyState(VK_CONTROL) < 0;
        bool shift = GetKeyState(VK_SHIFT) < 0;
        switch (wp) {
            case VK_ESCAPE:
                SafeDeleteCommandPaletteWnd();
                return 0;
            case VK_RETURN:
                p->ExecuteCurrentSelection();
                return 0;
            case VK_UP:
                p->MoveSelection(-1);
                return 0;
            case VK_DOWN:
                p->MoveSelection(1);
                return 0;
            case VK_TAB:
                if (ctrl) {
                    p->MoveSelection(shift ? -1 : 1);
                    return 0;
                }
                break;
            case VK_DELETE:
                if (OnDeleteKey(p)) {
                    return 0;
                }
                break;
        }
    }
    // In tab-switch mode letting go of Ctrl makes the choice. Once something follows the @, even a
    // single space, typed is set by FilterAndShow, and the palette stays open until Enter or Esc.
    if (msg == WM_KEYUP && wp == VK_CONTROL && p->smartTabMode && !p->typed) {
        p->ExecuteCurrentSelection();
        return 0;
    }
    // A key handled at WM_KEYDOWN still produces a WM_CHAR. While the palette stays open these
    // three are dropped here, as a single-line edit box has no use for them and would answer with
    // a beep.
    if (msg == WM_CHAR && (wp == VK_RETURN || wp == VK_ESCAPE || wp == VK_TAB)) {
        return 0;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

// search-word runs underlaid in one item, at most
constexpr int kMaxHighlightRuns = 16;

// the UTF-16 length of the first n bytes of s
int Utf16Len(const char* s, size_t n) {
    return str::Leni(ToWStrTemp(str::DupTemp(s, n)));
}

// Every occurrence of every search word gets a yellow background under the
// characters the line shows for it. rtl: the DC is mirrored and the line
// reads right to left from r.left, which is the right edge on the screen.
void HighlightWords(CommandPaletteWnd* p, HDC hdc, const char* text, RECT r, bool rtl) {
    // The layout and the text metrics both depend on the font selected into hdc, so the caller
    // must select the list's font before this.
    WCHAR* ws = ToWStrTemp(text);
    TextLineLayout line(hdc, ws, str::Leni(ws), rtl);
    if (!line.IsValid()) {
        return;
    }
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    int top = r.top + (r.bottom - r.top - tm.tmHeight) / 2;
    // The limit is shared by the words of one item: once 16 runs are painted, the words still to
    // come get none.
    int nRuns = 0;
    for (char* w : p->words) {
        size_t wLen = str::Len(w);
        for (const char* s = str::FindI(text, w); s && nRuns < kMaxHighlightRuns; s = str::FindI(s + wLen, w)) {
            int from = Utf16Len(text, s - text);
            int to = Utf16Len(text, s - text + wLen);
            // one character at a time: the bidi order may split the word
            for (int i = from; i < to; i++) {
                int x0 = 0, x1 = 0;
                if (!line.CharSpan(i, &x0, &x1)) {
                    continue;
                }
                // seen from the line's right end in a mirrored DC
                RECT hr = {r.left + x0, top, r.left + x1, top + tm.tmHeight};
                if (rtl) {
                    hr.left = r.left + line.Width() - x1;
                    hr.right = r.left + line.Width() - x0;
                }
                FillRect(hdc, &hr, yellow);
            }
            nRuns++;
            // An empty word would be found again at the same place without end. FilterAndShow
            // makes no empty words, and this keeps the loop finite if one should come from
            // elsewhere.
            if (wLen == 0) {
                break;
            }
        }
    }
    DeleteObject(yellow);
}

// The text, and a command's shortcut text on the far side. In a mirrored
// list the near side (DT_LEFT) is the right one on the screen, and the text
// reads right to left.
void DrawItem(CommandPaletteWnd* p, ListBoxDrawItemEvent* ev) {
    if (ev->itemIndex < 0 || ev->itemIndex >= (int)p->shown.len) {
        return;
    }
    PaletteItem* it = p->shown[ev->itemIndex];
    HDC hdc = ev->hdc;
    bool rtl = HwndIsRtl(ev->w->hwnd);
    bool selected = ev->selected;
    HGDIOBJ prevFont = SelectObject(hdc, p->font);
    COLORREF bg = selected ? GetSysColor(COLOR_HIGHLIGHT) : ThemeControlBackgroundColor();
    COLORREF fg = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ThemeWindowTextColor();
    HBRUSH br = CreateSolidBrush(bg);
    FillRect(hdc, &ev->itemRect, br);
    DeleteObject(br);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, fg);
    RECT r = ev->itemRect;
    int pad = DpiScale(p->hwnd, 4);
    r.left += pad;
    r.right -= pad;

    WCHAR* ws = ToWStrTemp(it->text);
    // The yellow goes on before the text, or it would cover it, and the transparent background
    // mode set above keeps the text from painting over the yellow. A selected row has its own
    // colours and gets no yellow.
    if (!selected) {
        HighlightWords(p, hdc, it->text, r, rtl);
    }
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    DrawTextW(hdc, ws, -1, &r, format | DT_LEFT | (rtl ? DT_RTLREADING : 0));
    if (it->cmdId) {
        const char* sc = ShortcutTextTemp(it->cmdId);
        if (!str::IsEmpty(sc)) {
            // the keys read in the order they are pressed
            r.right -= DpiScale(p->hwnd, 8) - pad;
            DrawTextW(hdc, ToWStrTemp(sc), -1, &r, format | DT_RIGHT);
        }
    }
    SelectObject(hdc, prevFont);
}

void OnListDoubleClick(CommandPaletteWnd* p) {
    p->ExecuteCurrentSelection();
}

// Comes from the user's own selection in the list. A list box does not send this notification for
// LB_SETCURSEL, so SetSelection updates the tab highlight by itself.
void OnListSelectionChanged(CommandPaletteWnd* p) {
    p->HighlightSelectedTab();
}

void OnSearchTextChanged(CommandPaletteWnd* p) {
    p->FilterAndShow(HwndGetTextTemp(p->hwndEdit));
}

// a prefix text puts its prefix into the search box, ready for more typing
void OnPrefixLinkClicked(StaticCtrl* link) {
    CommandPaletteWnd* p = gCommandPaletteWnd;
    for (int i = 0; p && i < (int)dimof(kPrefixLinkPrefixes); i++) {
        if (p->prefixLinks[i] == link) {
            SetWindowTextW(p->hwndEdit, ToWStrTemp(kPrefixLinkPrefixes[i]));
            SendMessageW(p->hwndEdit, EM_SETSEL, 0x7fff, 0x7fff);
            SetFocus(p->hwndEdit);
            return;
        }
    }
}

// The globals are cleared before the object is deleted: destroying its window sends WM_DESTROY,
// whose handler calls SafeDeleteCommandPaletteWnd, and that must find no palette, or it would
// queue a second delete.
void DeletePaletteTask() {
    CommandPaletteWnd* p = gCommandPaletteWnd;
    gCommandPaletteWnd = nullptr;
    gCommandPaletteHwnd = nullptr;
    gPaletteDeletePending = false;
    // its window goes with it
    delete p;
    MainWindow* activate = gPaletteActivateWin;
    gPaletteActivateWin = nullptr;
    // The frame may have been closed between the request and this task, so it is checked among the
    // live ones before its window handle is read.
    if (activate && IsMainWindowValid(activate)) {
        // A command run from the palette may have asked a question by now:
        // the frame it disables must not come over its box.
        HWND hwnd = activate->hwndFrame;
        HWND popup = GetLastActivePopup(hwnd);
        if (!IsWindowEnabled(hwnd) && popup && popup != hwnd && IsWindowVisible(popup)) {
            hwnd = popup;
        }
        SetActiveWindow(hwnd);
    }
}

} // namespace

CommandPaletteWnd::~CommandPaletteWnd() {
    // the controls' windows go before the palette's
    delete edit;
    delete list;
    delete hint;
    for (StaticCtrl* link : prefixLinks) {
        delete link;
    }
    FreeCollections();
}

LRESULT CommandPaletteWnd::WndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
            // the tab-switch keys come as the accelerators' commands
            if (lp == 0 && (LOWORD(wp) == CmdNextTabSmart || LOWORD(wp) == CmdPrevTabSmart)) {
                MoveSelection(LOWORD(wp) == CmdNextTabSmart ? 1 : -1);
                return 0;
            }
            break;
        case WM_ERASEBKGND: {
            RECT rc;
            GetClientRect(h, &rc);
            FillRect((HDC)wp, &rc, DarkModeBackgroundBrush());
            return 1;
        }
        // Clicking elsewhere closes the palette. The palette also loses activation when a command
        // it started opens a window; a delete is pending by then, and the request has no further
        // effect.
        case WM_ACTIVATE:
            if (LOWORD(wp) == WA_INACTIVE) {
                SafeDeleteCommandPaletteWnd();
            }
            break;
        case WM_DESTROY:
            // destroyed with its frame
            SafeDeleteCommandPaletteWnd();
            break;
    }
    return WndProcDefault(h, msg, wp, lp);
}

// shown is emptied first because it borrows the items freed below it. Afterwards the palette has
// neither items nor search words.
void CommandPaletteWnd::FreeCollections() {
    shown.Reset();
    FreeItems(tabs);
    FreeItems(files);
    FreeItems(commands);
    for (char* w : words) {
        str::Free(w);
    }
    words.Reset();
}

// Makes the items anew and leaves shown and words empty, so FilterAndShow has to follow before the
// list is of use. It needs no window of its own and runs before the palette's is created; Delete
// in the file list runs it again.
void CommandPaletteWnd::CollectStrings(MainWindow* w) {
    FreeCollections();
    win = w;
    PaletteContext c = GetContext(w);
    currTabIdx = -1;
    // Tabs of all frames go into one list, so currTabIdx is a position in that list and not in the
    // frame's own strip. In a second frame whose current tab is its first, after a frame with 3
    // tabs, it is 3. It stays -1 when the frame has no current tab.
    for (MainWindow* mw : gWindows) {
        for (WindowTab* tab : mw->tabs) {
            const char* text = IsAboutTab(tab) || !tab->filePath ? GetTranslation("Home")
                                                                  : path::GetBaseNameNoFree(tab->filePath);
            PaletteItem* it = NewItem(text);
            it->tab = tab;
            if (tab == c.tab) {
                currTabIdx = (int)tabs.len;
            }
            tabs.Append(it);
        }
    }
    logf("currTabIdx: %d\n", currTabIdx);
    GlobalPrefs* prefs = gGlobalPrefs;
    if (prefs && prefs->FileStates) {
        for (FileState* fs : *prefs->FileStates) {
            if (!fs->FilePath) {
                continue;
            }
            // The folder is part of the text, so search words can match it as well as the file
            // name. The full path is kept apart for loading and for finding the history entry.
            const char* text = str::FormatTemp("%s  (%s)", path::GetBaseNameNoFree(fs->FilePath),
                                               path::GetDirTemp(fs->FilePath));
            PaletteItem* it = NewItem(text);
            it->filePath = str::Dup(fs->FilePath);
            files.Append(it);
        }
    }
    for (int id = kFirstNamedCmdId; id <= kLastNamedCmdId; id++) {
        if (!IsCommandAvailable(c, id)) {
            continue;
        }
        const char* desc = GetTranslation(GetCommandDescription(id));
        const char* suffix = ToggleSuffix(w, id);
        PaletteItem* it = NewItem(suffix ? str::JoinTemp(desc, suffix, nullptr) : desc);
        it->cmdId = id;
        commands.Append(it);
    }
    // every command the settings named, also one that names a command
    // without arguments and so shares its id
    for (CustomCommand* cmd = gCustomCommands; cmd; cmd = cmd->next) {
        if (cmd->id <= 200 || str::IsEmpty(cmd->name) || !IsCommandAvailable(c, cmd->id)) {
            continue;
        }
        Str name;
        // The & that marks a menu's access key is left out, so a command named Open &Log is shown,
        // searched and sorted as Open Log.
        for (const char* s = cmd->name; *s; s++) {
            if (*s != '&') {
                name.AppendChar(*s);
            }
        }
        PaletteItem* it = NewItem(name.Get());
        it->cmdId = cmd->id;
        commands.Append(it);
    }
    SortByTextI(commands);
}

// Rebuilds shown and the list box from the search text. The first character picks the sources: @
// tabs, # files, > commands, : the three together, and anything else commands. The rest is split
// at blanks into words, and an item stays if its text contains them all, in whatever order and
// case. Without words the chosen sources are shown whole.
void CommandPaletteWnd::FilterAndShow(const char* text) {
    while (text && str::IsWhitespace(*text)) {
        text++;
    }
    text = text ? text : "";
    // the first filter typed after "@" in tab-switch mode keeps the tab the
    // user had moved to, while the list stays the same
    int notedSel = -1;
    size_t prevCount = shown.len;
    // Typing a space after the @ gives a text of length 2: typed is set, there are no words, and
    // the count stays the same, so the noted row is selected again below. The selection must be
    // read before the list box is emptied, which loses it.
    if (smartTabMode && !typed && str::Len(text) > 1) {
        typed = true;
        notedSel = CurrentSelection();
    }
    bool useTabs = false, useFiles = false, useCmds = false;
    char first = *text;
    if (first == ':') {
        useTabs = useFiles = useCmds = true;
        text++;
    } else if (first == '@') {
        useTabs = true;
        text++;
    } else if (first == '#') {
        useFiles = true;
        text++;
    } else if (first == '>') {
        useCmds = true;
        text++;
    } else {
        useCmds = true;
    }
    for (char* w : words) {
        str::Free(w);
    }
    words.Reset();
    const char* s = text;
    while (*s) {
        while (*s && str::IsWhitespace(*s)) {
            s++;
        }
        const char* start = s;
        while (*s && !str::IsWhitespace(*s)) {
            s++;
        }
        if (s > start) {
            char* w = str::Dup(start, s - start);
            // A repeated word would filter nothing more and would use up highlight runs on spots
            // already painted. The comparison minds case, so Pdf and pdf both stay.
            bool dup = false;
            for (char* o : words) {
                dup = dup || str::Eq(o, w);
            }
            if (dup) {
                str::Free(w);
            } else {
                words.Append(w);
            }
        }
    }
    shown.Reset();
    auto addMatching = [this](SmallArray<PaletteItem*>& items) {
        for (PaletteItem* it : items) {
            bool all = true;
            for (char* w : words) {
                all = all && ContainsI(it->text, w);
            }
            if (all) {
                shown.Append(it);
            }
        }
    };
    if (useTabs) {
        addMatching(tabs);
    }
    if (useFiles) {
        addMatching(files);
    }
    if (useCmds) {
        addMatching(commands);
    }
    MoveExactMatchesFirst(shown, text);
    // Before the list box exists the filtering is done all the same, and shown can be used without
    // a window.
    if (!hwndList) {
        return;
    }
    SendMessageW(hwndList, WM_SETREDRAW, FALSE, 0);
    SendMessageW(hwndList, LB_RESETCONTENT, 0, 0);
    // Rows are added in the order of shown, so that row i stands for shown[i]. DrawItem and
    // ExecuteCurrentSelection rely on this and read the text and the action from there.
    for (size_t i = 0; i < shown.len; i++) {
        SendMessageW(hwndList, LB_ADDSTRING, 0, (LPARAM)i);
    }
    SendMessageW(hwndList, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwndList, nullptr, TRUE);
    if (shown.len > 0) {
        bool keep = notedSel >= 0 && shown.len == prevCount;
        SetSelection(keep ? notedSel : 0);
    }
    // The number of rows sets the height of the window, so the layout follows each filtering, also
    // one that found nothing.
    Layout();
}

int CommandPaletteWnd::CurrentSelection() {
    if (!hwndList) {
        return -1;
    }
    return (int)SendMessageW(hwndList, LB_GETCURSEL, 0, 0);
}

void CommandPaletteWnd::SetSelection(int idx) {
    if (hwndList) {
        SendMessageW(hwndList, LB_SETCURSEL, idx, 0);
        HighlightSelectedTab();
    }
}

// In tab-switch mode the tab of the selected row is marked in its frame's strip without being
// switched to. If the row is not a tab, or the tab is gone, tabWin is null and the marks of all
// strips are cleared.
void CommandPaletteWnd::HighlightSelectedTab() {
    if (!smartTabMode) {
        return;
    }
    int idx = CurrentSelection();
    WindowTab* tab = idx >= 0 && idx < (int)shown.len ? shown[idx]->tab : nullptr;
    MainWindow* tabWin = tab ? FindLiveWindowOfTab(tab) : nullptr;
    ClearTabHighlights(tabWin);
    if (tabWin && tabWin->tabsCtrl) {
        tabWin->tabsCtrl->SetHighlighted(tabWin->GetTabIdx(tab));
    }
}

// Stacks the controls from the top and then sets the window's height to fit, keeping its width and
// place. It needs the edit box, list and hint to exist already, and is reached through
// FilterAndShow once they do.
void CommandPaletteWnd::Layout() {
    if (!hwnd) {
        return;
    }
    Rect client = ClientRect(hwnd);
    int padX = DpiScale(hwnd, 8);
    int padY = DpiScale(hwnd, 4);
    int inset = DpiScale(hwnd, 4);
    int lineDy = FontHeightInWindow(hwnd, font);
    int editDy = lineDy + DpiScale(hwnd, 8);
    int rowDy = lineDy + DpiScale(hwnd, 4);
    int dx = client.dx - 2 * padX;
    int y = padY;
    MoveWindow(hwndEdit, padX, y, dx, editDy, TRUE);
    y += editDy;
    // Tab-switch mode makes no prefix texts, so the first entry is null there and their row takes
    // no space.
    if (prefixLinks[0]) {
        // each text padded on both sides
        int x = padX;
        for (StaticCtrl* link : prefixLinks) {
            int textDx = HwndMeasureText(link->hwnd, HwndGetTextTemp(link->hwnd), font).dx;
            MoveWindow(link->hwnd, x + padX, y + inset, textDx, rowDy, TRUE);
            x += textDx + 2 * padX;
        }
        y += inset + rowDy;
    }
    // the list shows every item unless the window would grow past maxDy
    int itemDy = (int)SendMessageW(hwndList, LB_GETITEMHEIGHT, 0, 0);
    // What the client area needs besides the list: the part above it, the gap on both sides of it,
    // the hint and the bottom margin. It must agree with the steps added to y below.
    int fixedDy = y + 2 * inset + rowDy + padY;
    RECT frame = {0, 0, 0, 0};
    // Adjusting an empty rectangle yields just the borders, whose height is needed because maxDy
    // and SetWindowPos count the whole window.
    AdjustWindowRectEx(&frame, (DWORD)GetWindowLongW(hwnd, GWL_STYLE), FALSE, (DWORD)GetWindowLongW(hwnd, GWL_EXSTYLE));
    int frameDy = frame.bottom - frame.top;
    // The list gets at least one row's height as its limit. With maxDy 480, borders of 2, fixedDy
    // 100 and rows of 20 the limit is 378: 5 items take 100, and 30 items are cut from 600 to 378
    // and scroll.
    int maxListDy = std::max(maxDy - frameDy - fixedDy, itemDy);
    int listDy = std::min((int)shown.len * itemDy, maxListDy);
    MoveWindow(hwndList, padX, y + inset, dx, listDy, TRUE);
    y += inset + listDy + inset;
    MoveWindow(hwndHint, padX, y, dx, rowDy, TRUE);
    y += rowDy + padY;
    SetWindowPos(hwnd, nullptr, 0, 0, WindowRect(hwnd).dx, y + frameDy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CommandPaletteWnd::MoveSelection(int delta) {
    int n = (int)shown.len;
    if (n == 0) {
        return;
    }
    int cur = CurrentSelection();
    // Wraps at both ends: of 3 rows, row 2 moved by 1 gives 0, and row 0 moved by -1 gives (0 - 1
    // + 3) % 3 = 2. Adding n keeps the dividend from going negative for a step back. No selection
    // counts as row 0.
    int next = ((cur < 0 ? 0 : cur) + delta + n) % n;
    SetSelection(next);
}

// Does nothing, and leaves the palette open, when no row is selected or the frame has gone.
// Otherwise the kind of the item decides, and the palette is closed on each path.
void CommandPaletteWnd::ExecuteCurrentSelection() {
    int idx = CurrentSelection();
    if (idx < 0 || idx >= (int)shown.len || !IsMainWindowValid(win)) {
        return;
    }
    PaletteItem* it = shown[idx];
    if (it->cmdId) {
        if (CmdInList(kNoReactivation, it->cmdId)) {
            gPaletteActivateWin = nullptr;
        }
        // The frame's handle and the id are copied before the delete request, which can free the
        // palette and its items at once when no task can be posted. The request comes before the
        // command because SendMessage returns only after the command has run, and that may include
        // a dialog.
        HWND hwndFrame = win->hwndFrame;
        int cmdId = it->cmdId;
        SafeDeleteCommandPaletteWnd();
        SendMessageW(hwndFrame, WM_COMMAND, cmdId, 0);
        return;
    }
    if (it->tab) {
        // the tab may have been closed since the list was made: only a tab
        // still held by a live window is selected
        MainWindow* tabWin = FindLiveWindowOfTab(it->tab);
        if (!tabWin) {
            log("CommandPaletteWnd::ExecuteCurrentSelection: the chosen tab is gone\n");
        } else {
            int tabIdx = tabWin->GetTabIdx(it->tab);
            if (tabWin->CurrentTab() != it->tab) {
                TabsSelect(tabWin, tabIdx);
            }
            // The tab may be in another frame than the one the palette was opened over, so that
            // frame is the one to activate afterwards.
            gPaletteActivateWin = tabWin;
        }
        SafeDeleteCommandPaletteWnd();
        return;
    }
    if (it->filePath) {
        LoadArgs args(it->filePath, win);
        args.replaceCurrentTab = false;
        args.tabWhileLoading = true;
        // The path belongs to the item, so loading is requested while the palette still exists.
        LoadDocumentAsync(&args);
        SafeDeleteCommandPaletteWnd();
        return;
    }
    logf("CommandPaletteWnd::ExecuteCurrentSelection: no match for selection '%s'\n", it->text);
    ReportIf(true);
    SafeDeleteCommandPaletteWnd();
}

// Gives callers outside the palette the same answer its list would, from a context read afresh.
// For commands on links, images, comments and annotations it therefore depends on where the mouse
// is at the call.
bool IsCommandAvailableInPalette(MainWindow* win, int cmdId) {
    PaletteContext c = GetContext(win);
    return IsCommandAvailable(c, cmdId);
}

// the palette's children read their texts right to left in a mirrored
// palette, and share its colours
static void SetUpChild(WindowBase* w, bool rtl) {
    if (rtl) {
        SetWindowExStyle(w->hwnd, WS_EX_RTLREADING, true);
    }
    w->SetColors(ThemeWindowTextColor(), ThemeControlBackgroundColor());
}

static StaticCtrl* CreatePaletteText(CommandPaletteWnd* p, const char* text, bool rtl) {
    auto* w = new StaticCtrl();
    StaticCreateArgs args;
    args.parent = p->hwnd;
    args.font = p->font;
    args.text = text;
    w->Create(args);
    SetUpChild(w, rtl);
    return w;
}

// the search box, the prefix texts, the list and the hint
static void CreatePaletteControls(CommandPaletteWnd* p, bool rtl) {
    p->edit = new EditCtrl();
    EditCreateArgs ea;
    ea.parent = p->hwnd;
    ea.font = p->font;
    ea.withBorder = true;
    ea.cueText = GetTranslation("enter search term");
    p->hwndEdit = p->edit->Create(ea);
    SetUpChild(p->edit, rtl);
    p->edit->onTextChanged = MkFnCallback(OnSearchTextChanged, p);
    // smartTabMode has to be settled before the controls are made, as it decides on the prefix
    // texts and on the wording of the hint.
    if (!p->smartTabMode) {
        const char* linkTexts[] = {GetTranslation("# File History"), GetTranslation("> Commands"),
                                   GetTranslation("@ Tabs"), GetTranslation(": Everything")};
        static_assert(dimof(linkTexts) == dimof(kPrefixLinkPrefixes));
        for (int i = 0; i < (int)dimof(linkTexts); i++) {
            StaticCtrl* link = CreatePaletteText(p, linkTexts[i], rtl);
            link->onClicked = MkFnCallback(OnPrefixLinkClicked, link);
            p->prefixLinks[i] = link;
        }
    }
    p->list = new ListBoxCtrl();
    // The drawing callback is set before the list box is created, so it is in place for the first
    // drawing.
    p->list->onDrawItem = MkFnCallback(DrawItem, p);
    ListBoxCreateArgs la;
    la.parent = p->hwnd;
    la.font = p->font;
    p->hwndList = p->list->Create(la);
    SetUpChild(p->list, rtl);
    p->list->onDoubleClick = MkFnCallback(OnListDoubleClick, p);
    p->list->onSelectionChanged = MkFnCallback(OnListSelectionChanged, p);
    DarkModeThemeScrollBars(p->hwndList);
    const char* hint = p->smartTabMode
                           ? GetTranslation("Ctrl+Tab to navigate         Release Ctrl to select    Space for sticky mode")
                           : GetTranslation("\xe2\x86\x91 \xe2\x86\x93 to navigate      Enter to select     Esc to close");
    p->hint = CreatePaletteText(p, hint, rtl);
    p->hwndHint = p->hint->hwnd;
}

// Opens one palette at a time; the pointer stays set until the delete task has run. prefix is the
// initial search text and may be null. A direction other than 0 together with @ turns on
// tab-switch mode, and its sign says which way the first step goes.
void ShowCommandPalette(MainWindow* win, const char* prefix, int direction) {
    if (ReportIf(gCommandPaletteWnd) || !win) {
        return;
    }
    auto* p = new CommandPaletteWnd();
    gCommandPaletteWnd = p;
    if (str::Eq(prefix, "@")) {
        p->smartTabMode = direction != 0;
    }
    p->CollectStrings(win);
    p->font = GetLargeUiFont();

    Rect frameClient = ClientRect(win->hwndFrame);
    // A frame 1200 wide gives 944, one of 800 gives the minimum of 640, and one of 2000 is held at
    // 1024. The height is an upper limit: the window is created that tall while hidden, and Layout
    // shrinks it to its rows.
    int dx = std::clamp(frameClient.dx - 256, 640, 1024);
    int maxDy = std::max(frameClient.dy - 72, 480);
    // mirrored as the frame is: the children follow, so the search box,
    // the prefix texts, the list and its scroll bar start on the right
    bool rtl = IsUIRightToLeft();
    CreateCustomArgs args;
    args.className = kPaletteClassName;
    args.title = "";
    args.style = WS_POPUP | WS_BORDER | WS_SYSMENU;
    args.exStyle = WS_EX_TOOLWINDOW | (rtl ? WS_EX_LAYOUTRTL : 0);
    args.pos = Rect(0, 0, dx, maxDy);
    args.visible = false;
    args.font = p->font;
    args.bgColor = ThemeControlBackgroundColor();
    if (!p->CreateCustom(args)) {
        log("ShowCommandPalette: no window\n");
        // The pointer is cleared before the delete, so that nothing done while the object goes can
        // find it or queue another delete for it.
        gCommandPaletteWnd = nullptr;
        delete p;
        return;
    }
    // owned by the frame: it stays in front of it and goes with it
    SetWindowLongPtrW(p->hwnd, GWLP_HWNDPARENT, (LONG_PTR)win->hwndFrame);
    gCommandPaletteHwnd = p->hwnd;
    logf("gCommandPaletteHwnd: 0x%p\n", (void*)p->hwnd);
    gPaletteActivateWin = win;

    p->maxDy = maxDy;
    CreatePaletteControls(p, rtl);
    SetWindowSubclass(p->hwndEdit, PaletteEditProc, kPaletteEditSubclassId, 0);

    // the edit's change notification fills the list
    SetWindowTextW(p->hwndEdit, ToWStrTemp(prefix ? prefix : ""));
    // Fills the list even if setting the text brought no notification. In tab-switch mode the text
    // is a lone @, too short to set typed, so running the filter twice does not end that mode.
    p->FilterAndShow(prefix ? prefix : "");
    SendMessageW(p->hwndEdit, EM_SETSEL, 0x7fff, 0x7fff);

    Rect frameRc = WindowRect(win->hwndFrame);
    Rect placed = WindowRect(p->hwnd);
    Rect r(frameRc.x + (frameRc.dx - dx) / 2, frameRc.y, dx, placed.dy);
    r = ShiftRectToWorkArea(r, win->hwndFrame, true);
    SetWindowPos(p->hwnd, nullptr, r.x, frameRc.y + 42, 0, 0, SWP_NOZORDER | SWP_NOSIZE);

    if (p->smartTabMode && p->shown.len > 0) {
        int n = (int)p->shown.len;
        // Starts on the neighbour of the current tab, wrapping around. With 4 tabs and the last
        // current, (4 + 3 + 1) % 4 gives 0; from the first with -1 it gives 3. With a bare @ shown
        // has the order of tabs, so currTabIdx is valid as a row.
        p->SetSelection(((n + p->currTabIdx + direction) % n + n) % n);
    }
    ShowWindow(p->hwnd, SW_SHOW);
    SetFocus(p->hwndEdit);
}

// Callers are often inside the palette's own window procedures, where deleting the object would
// pull it from under the running code, so the work is posted. Repeated requests are ignored until
// the task has run. Tab highlights go at once, without waiting for the task.
void SafeDeleteCommandPaletteWnd() {
    if (!gCommandPaletteWnd || gPaletteDeletePending) {
        return;
    }
    gPaletteDeletePending = true;
    ClearTabHighlights(nullptr);
    if (!uitask::Post(MkFnCallback(DeletePaletteTask), "SafeDeleteCommandPaletteWnd")) {
        // no dispatch window (tests without one): do it now
        DeletePaletteTask();
    }
}

// Recognises the palette, its search box and its list; for other windows, the prefix texts and the
// hint among them, the answer is null.
HWND GetPaletteHwndFor(HWND hwnd) {
    CommandPaletteWnd* p = gCommandPaletteWnd;
    if (!p || !hwnd) {
        return nullptr;
    }
    if (hwnd == p->hwnd || hwnd == p->hwndEdit || hwnd == p->hwndList) {
        return p->hwnd;
    }
    return nullptr;
}
