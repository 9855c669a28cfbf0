// Creating the rebar and toolbar of a frame, its buttons (built-in and from
// the Shortcuts settings) and keeping their hidden, enabled and checked
// states in step with the current document.
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "ui/ViewerUi.h"
#include "core/UiFonts.h"
#include "base/Dpi.h"
#include "base/DynamicFunctions.h"
#include "base/FontCache.h"
#include "base/Log.h"
#include "base/StartupSteps.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "engines/EngineCreate.h"
#include "view/DisplayModel.h"
#include "view/ViewSettings.h"
#include "ui/commands/CustomCommands.h"
#include "ui/frame/Frame.h"
#include "ui/menus/Menus.h"
#include "ui/toolbar/Toolbar.h"
#include "ui/toolbar/ToolbarInternal.h"

#include <commctrl.h>

namespace {

struct ToolbarButtonInfo {
    int bmpIndex; // -1: a separator that reserves room
    int cmdId;
    const char* toolTip;
};

const ToolbarButtonInfo gToolbarButtons[kTbBuiltInButtons] = {
    {0, CmdOpenFile, "Open"},
    {1, CmdPrint, "Print"},
    {-1, kTbPageBoxSepId, nullptr},
    {2, CmdGoToPrevPage, "Previous Page"},
    {3, CmdGoToNextPage, "Next Page"},
    {-1, 0, nullptr},
    {4, CmdZoomFitWidthAndContinuous, "Fit Width and Show Pages Continuously"},
    {5, CmdZoomFitPageAndSinglePage, "Fit a Single Page"},
    {13, CmdRotateLeft, "Rotate &Left"},
    {14, CmdRotateRight, "Rotate &Right"},
    {6, CmdZoomOut, "Zoom Out"},
    {7, CmdZoomIn, "Zoom In"},
    {-1, CmdFindFirst, nullptr},
    {8, CmdFindPrev, "Find Previous"},
    {9, CmdFindNext, "Find Next"},
    {10, CmdFindToggleMatchCase, "Toggle Match Case"},
};

// a button bound to a custom command counts as bound to its origin command
int OriginCmd(int cmdId) {
    CustomCommand* cmd = FindCustomCommand(cmdId);
    return cmd ? cmd->origId : cmdId;
}

// a button's tooltip: the command's name and its shortcut
const char* ButtonToolTipTemp(const ToolbarButtonInfo& info) {
    const char* text = GetTranslation(info.toolTip);
    const char* shortcut = ShortcutTextTemp(info.cmdId);
    if (!str::IsEmpty(shortcut)) {
        text = str::FormatTemp("%s (%s)", text, shortcut);
    }
    return text;
}

HFONT ToolbarFont(MainWindow* win, int iconSize) {
    int defSize = GetUiFontSize();
    // the text grows and shrinks with the toolbar, 24 being the UI font's size
    int scaled = defSize * ViewSettings()->ToolbarSize / 24;
    int limit = iconSize - 2 * DpiScale(win->hwndFrame, 2) - 2;
    int size = scaled;
    if (limit < scaled) {
        size = limit;
        logf("CreateToolbar: setting toolbar font size to %d (scaled was %d, default size: %d)\n", size, scaled,
             defSize);
    } else {
        logf("CreateToolbar: setting toolbar font size to %d (default size: %d)\n", size, defSize);
    }
    // smoothing greys text smaller than the UI's into faint strokes
    return size < defSize ? GetCrispGuiFontOfSize(size) : GetDefaultGuiFontOfSize(size);
}

// made at its size: a resize afterwards is one more call into the system
HWND CreateChild(const WCHAR* cls, DWORD style, DWORD exStyle, HWND parent, HFONT font, int dx = 0, int dy = 0,
                 const WCHAR* text = L"") {
    HWND h = CreateWindowExW(exStyle, cls, text, WS_CHILD | style, 0, 0, dx, dy, parent, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (h && font) {
        SendMessageW(h, WM_SETFONT, (WPARAM)font, FALSE);
    }
    return h;
}

int TextDx(HWND hwnd, HFONT font, const char* s) {
    HDC hdc = GetDC(hwnd);
    HGDIOBJ prev = SelectObject(hdc, font);
    SIZE sz{};
    WCHAR* ws = ToWStrTemp(s);
    GetTextExtentPoint32W(hdc, ws, str::Leni(ws), &sz);
    SelectObject(hdc, prev);
    ReleaseDC(hwnd, hdc);
    return sz.cx;
}

bool IsSeparatorButton(const TBBUTTON& b) {
    return (b.fsStyle & BTNS_SEP) != 0;
}

// A frame's toolbar buttons as this file last set them, in toolbar order.
// Every message to the toolbar is a call into Wine's window layer and back
// (0.1-0.2 ms each on a busy machine), and the state refresh after every
// page change read all of its buttons to find the one or two that change:
// with the record it sends messages only for those. Only this file changes
// a button's hidden and enabled states; checked and pressed, which the
// toolbar changes itself on a click, are read from it, never recorded.
struct RecordedButton {
    int cmdId = 0;
    bool isSeparator = false;
    // no other button has its id: the messages that take an id reach it
    bool idIsUnique = false;
    BYTE state = 0; // TBSTATE_HIDDEN and TBSTATE_ENABLED as last set
};

struct ToolbarRecord {
    HWND hwndTb = nullptr;
    SmallArray<RecordedButton> buttons;
};

// one per toolbar, made with it and dropped when it is destroyed; UI thread
SmallArray<ToolbarRecord*> gToolbarRecords;

constexpr BYTE kRecordedStates = TBSTATE_HIDDEN | TBSTATE_ENABLED;

ToolbarRecord* FindToolbarRecord(HWND hwndTb) {
    for (ToolbarRecord* rec : gToolbarRecords) {
        if (rec->hwndTb == hwndTb) {
            return rec;
        }
    }
    return nullptr;
}

// from the buttons the toolbar was given, in its order: reading them back
// would be a message per button
void RecordToolbarButtons(HWND hwndTb, const SmallArray<TBBUTTON>& added) {
    auto* rec = new ToolbarRecord();
    rec->hwndTb = hwndTb;
    for (const TBBUTTON& b : added) {
        int sameId = 0;
        for (const TBBUTTON& other : added) {
            sameId += other.idCommand == b.idCommand ? 1 : 0;
        }
        BYTE state = b.fsState & kRecordedStates;
        rec->buttons.Append(RecordedButton{b.idCommand, IsSeparatorButton(b), sameId == 1, state});
    }
    gToolbarRecords.Append(rec);
}

bool CmdEnabledForToolbar(MainWindow* win, int cmdId, const MenuState* state) {
    if (cmdId >= CmdNextTab && cmdId <= CmdPrevTabSmart) {
        return ViewSettings()->UseTabs;
    }
    MenuCmdState cs = GetMenuCmdState(state, cmdId);
    if (cs.remove || cs.disable) {
        return false;
    }
    if (cmdId == CmdOpenFile && !CanAccessDisk()) {
        return false;
    }
    if (cmdId == CmdPrint && !HasPermission(Perm::PrinterAccess)) {
        return false;
    }
    if (!win->IsDocLoaded()) {
        return cmdId == CmdOpenFile;
    }
    int page = win->ctrl->CurrentPageNo();
    switch (cmdId) {
        case CmdOpenFile:
            return gPluginURL == nullptr;
        case CmdGoToNextPage:
            return page < win->ctrl->PageCount();
        case CmdGoToPrevPage:
            return page > 1;
        case CmdFindNext:
        case CmdFindPrev:
            return win->hwndFindEdit && GetWindowTextLengthW(win->hwndFindEdit) > 0;
    }
    return true;
}

bool ButtonHidden(MainWindow* win, int cmdId, const MenuState* state) {
    bool isChm = win->AsChm() != nullptr;
    switch (cmdId) {
        case CmdRotateLeft:
        case CmdRotateRight:
        case CmdZoomFitWidthAndContinuous:
        case CmdZoomFitPageAndSinglePage:
            return isChm;
        case kTbPageBoxSepId:
            return false;
        case CmdFindFirst:
        case CmdFindNext:
        case CmdFindPrev:
        case CmdFindToggleMatchCase:
            return !FrameHasFindUI(win);
    }
    return GetMenuCmdState(state, cmdId).remove;
}

// The hidden and enabled flags a button wants for the current tab (mask:
// the flags decided). Buttons are made enabled or disabled as this says:
// each change afterwards is a message that lays the toolbar out again. Not
// hidden: a toolbar band put into the rebar with hidden buttons is never
// painted and shows no tooltips under Wine, so those are hidden once the
// band is in.
struct ButtonFlags {
    BYTE mask = 0;
    BYTE bits = 0;
};

ButtonFlags WantedButtonFlags(MainWindow* win, int btnCmdId, bool isSeparator, bool setVisibility,
                              const MenuState* state) {
    int cmdId = OriginCmd(btnCmdId);
    ButtonFlags f;
    if (setVisibility && btnCmdId != kTbInfoTextSepId) {
        f.mask |= TBSTATE_HIDDEN;
        f.bits |= ButtonHidden(win, cmdId, state) ? TBSTATE_HIDDEN : 0;
    }
    if (!isSeparator) {
        f.mask |= TBSTATE_ENABLED;
        f.bits |= CmdEnabledForToolbar(win, cmdId, state) ? TBSTATE_ENABLED : 0;
    }
    return f;
}

TBBUTTON BuiltInButton(MainWindow* win, const ToolbarButtonInfo& info, const MenuState* state) {
    TBBUTTON b{};
    b.idCommand = info.cmdId;
    bool isSeparator = info.bmpIndex < 0;
    b.fsState = WantedButtonFlags(win, info.cmdId, isSeparator, false, state).bits;
    if (isSeparator) {
        b.fsStyle = BTNS_SEP;
        b.iBitmap = 0;
        return b;
    }
    b.iBitmap = info.bmpIndex;
    b.fsStyle = info.cmdId == CmdFindToggleMatchCase ? BTNS_CHECK : BTNS_BUTTON;
    // mixed buttons show no text: it is the button's tooltip
    b.iString = (INT_PTR)ToWStrTemp(ButtonToolTipTemp(info));
    return b;
}

// the custom buttons and the info text's separator after the built-in ones
void AppendCustomButtons(MainWindow* win, const MenuState* state, SmallArray<TBBUTTON>& buttons) {
    GlobalPrefs* prefs = ViewSettings();
    int nCustom = 0;
    if (prefs->Shortcuts) {
        for (Shortcut* sc : *prefs->Shortcuts) {
            bool noText = str::IsEmpty(sc->ToolbarText) || str::IsWhitespaceOnly(sc->ToolbarText);
            if (noText || nCustom >= kMaxCustomToolbarButtons) {
                continue;
            }
            TBBUTTON b{};
            b.iBitmap = I_IMAGENONE;
            b.idCommand = sc->cmdId > 0 ? sc->cmdId : 0;
            b.fsState = WantedButtonFlags(win, b.idCommand, false, false, state).bits;
            b.fsStyle = BTNS_AUTOSIZE | BTNS_SHOWTEXT;
            if (OriginCmd(b.idCommand) == CmdFindToggleMatchCase) {
                b.fsStyle |= BTNS_CHECK;
            }
            b.iString = (INT_PTR)ToWStrTemp(sc->ToolbarText);
            buttons.Append(b);
            nCustom++;
        }
    }
    // hidden while there is no info text
    TBBUTTON sep{};
    sep.idCommand = kTbInfoTextSepId;
    sep.fsStyle = BTNS_SEP;
    sep.fsState = TBSTATE_HIDDEN;
    buttons.Append(sep);
}

// Adds the buttons from nBuiltIn on (the settings' text buttons and the
// info text's separator) after the built-in ones. A list toolbar makes its
// buttons of fixed size as wide as its widest text, also one only a text
// button shows: the icons stood apart by the longest text. When there are
// text buttons, the icon buttons first keep the width they have without
// them.
void AddCustomButtons(HWND hwndTb, const SmallArray<TBBUTTON>& buttons, int nBuiltIn) {
    bool hasTextButtons = false;
    for (int i = nBuiltIn; i < buttons.Isize(); i++) {
        hasTextButtons |= (buttons[i].fsStyle & BTNS_SHOWTEXT) != 0;
    }
    RECT r{};
    if (hasTextButtons && SendMessageW(hwndTb, TB_GETITEMRECT, 0, (LPARAM)&r)) {
        for (int i = 0; i < nBuiltIn; i++) {
            if (IsSeparatorButton(buttons[i])) {
                continue;
            }
            TBBUTTONINFOW bi{};
            bi.cbSize = sizeof(bi);
            bi.dwMask = TBIF_BYINDEX | TBIF_SIZE;
            bi.cx = (WORD)(r.right - r.left);
            SendMessageW(hwndTb, TB_SETBUTTONINFOW, i, (LPARAM)&bi);
        }
    }
    int n = buttons.Isize() - nBuiltIn;
    SendMessageW(hwndTb, TB_ADDBUTTONSW, n, (LPARAM)(buttons.els + nBuiltIn));
}

} // namespace

bool FrameHasFindUI(MainWindow* win) {
    return win->HasFindUI();
}

int ToolbarHeight(MainWindow* win) {
    if (!win->hwndReBar || !HwndHasStyle(win->hwndReBar, WS_VISIBLE)) {
        return 0;
    }
    return WindowRect(win->hwndReBar).dy;
}

// by position: a command can sit on several buttons, and the messages that
// take a command id reach only the first of them
static void SetButtonStateByIndex(HWND hwndTb, int idx, BYTE state) {
    TBBUTTONINFOW bi{};
    bi.cbSize = sizeof(bi);
    bi.dwMask = TBIF_BYINDEX | TBIF_STATE;
    bi.fsState = state;
    SendMessageW(hwndTb, TB_SETBUTTONINFOW, idx, (LPARAM)&bi);
}

static BYTE ButtonStateByIndex(HWND hwndTb, int idx) {
    TBBUTTON b{};
    SendMessageW(hwndTb, TB_GETBUTTON, idx, (LPARAM)&b);
    return b.fsState;
}

// sets the flags of mask to bits on button idx, keeping its other flags
static void SetButtonFlags(HWND hwndTb, int idx, BYTE mask, BYTE bits) {
    BYTE state = ButtonStateByIndex(hwndTb, idx);
    BYTE next = (state & ~mask) | (bits & mask);
    if (next != state) {
        SetButtonStateByIndex(hwndTb, idx, next);
    }
}

// as SetButtonFlags for hidden and enabled, which the record knows: no
// message at all when they are already so. Returns the flags that changed.
static BYTE SetRecordedFlags(HWND hwndTb, RecordedButton& btn, int idx, BYTE mask, BYTE bits) {
    BYTE changed = (btn.state ^ bits) & mask;
    if (!changed) {
        return 0;
    }
    if (btn.idIsUnique) {
        // a message per changed flag, none to read the button's others
        if (changed & TBSTATE_HIDDEN) {
            SendMessageW(hwndTb, TB_HIDEBUTTON, btn.cmdId, (bits & TBSTATE_HIDDEN) ? TRUE : FALSE);
        }
        if (changed & TBSTATE_ENABLED) {
            SendMessageW(hwndTb, TB_ENABLEBUTTON, btn.cmdId, (bits & TBSTATE_ENABLED) ? TRUE : FALSE);
        }
    } else {
        SetButtonFlags(hwndTb, idx, mask, bits);
    }
    btn.state ^= changed;
    return changed;
}

static void SetButtonState(HWND hwndTb, int cmdId, BYTE flag, bool on) {
    ToolbarRecord* rec = FindToolbarRecord(hwndTb);
    if (ReportIf(!rec)) {
        return;
    }
    // a command may sit on several buttons: a built-in one and custom ones
    int nChanged = 0;
    for (int i = 0; i < rec->buttons.Isize() && nChanged < 4; i++) {
        RecordedButton& btn = rec->buttons[i];
        if (btn.isSeparator || OriginCmd(btn.cmdId) != OriginCmd(cmdId)) {
            continue;
        }
        BYTE bits = on ? flag : 0;
        if (flag & kRecordedStates) {
            SetRecordedFlags(hwndTb, btn, i, flag, bits);
        } else {
            SetButtonFlags(hwndTb, i, flag, bits);
        }
        nChanged++;
    }
}

void ForgetToolbarButtons(HWND hwndTb) {
    ToolbarRecord* rec = FindToolbarRecord(hwndTb);
    gToolbarRecords.Remove(rec);
    delete rec;
}

static void SetInfoTextButtonHidden(HWND hwndTb, bool hide) {
    ToolbarRecord* rec = FindToolbarRecord(hwndTb);
    if (ReportIf(!rec)) {
        return;
    }
    for (RecordedButton& btn : rec->buttons) {
        if (btn.cmdId == kTbInfoTextSepId && ((btn.state & TBSTATE_HIDDEN) != 0) != hide) {
            SendMessageW(hwndTb, TB_HIDEBUTTON, kTbInfoTextSepId, hide ? TRUE : FALSE);
            btn.state ^= TBSTATE_HIDDEN;
        }
    }
}

void ToolbarButtonCheck(MainWindow* win, int cmdId, bool on) {
    if (win->hwndToolbar) {
        SetButtonState(win->hwndToolbar, cmdId, TBSTATE_CHECKED, on);
    }
}

void ToolbarButtonEnable(MainWindow* win, int cmdId, bool on) {
    if (win->hwndToolbar) {
        SetButtonState(win->hwndToolbar, cmdId, TBSTATE_ENABLED, on);
    }
}

static bool SetButtonStates(MainWindow* win, bool setVisibility, const char** info, bool* shownOrHidden);

void CreateToolbar(MainWindow* win) {
    HWND hwndFrame = win->hwndFrame;
    bool rtl = IsCurrLangRtl();
    DWORD rtlEx = rtl ? WS_EX_LAYOUTRTL : 0;
    DWORD rebarStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER | RBS_BANDBORDERS | RBS_VARHEIGHT |
                       CCS_NODIVIDER | CCS_NOPARENTALIGN;
    win->hwndReBar = CreateWindowExW(WS_EX_TOOLWINDOW | rtlEx, REBARCLASSNAMEW, nullptr, rebarStyle, 0, 0, 0, 0,
                                     hwndFrame, (HMENU)(INT_PTR)kReBarId, GetModuleHandleW(nullptr), nullptr);
    if (!win->hwndReBar) {
        logf("CreateToolbar: no rebar: %d\n", (int)GetLastError());
        return;
    }
    SubclassReBar(win);
    REBARINFO rbi{};
    rbi.cbSize = sizeof(rbi);
    SendMessageW(win->hwndReBar, RB_SETBARINFO, 0, (LPARAM)&rbi);

    DWORD tbStyle =
        WS_CHILD | WS_CLIPSIBLINGS | TBSTYLE_LIST | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NOPARENTALIGN;
    HWND hwndTb = CreateWindowExW(rtlEx, TOOLBARCLASSNAMEW, nullptr, tbStyle, 0, 0, 0, 0, win->hwndReBar,
                                  (HMENU)(INT_PTR)kToolbarId, GetModuleHandleW(nullptr), nullptr);
    win->hwndToolbar = hwndTb;
    SendMessageW(hwndTb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(hwndTb, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS);

    int iconSize = BuildToolbarIcons(win);
    NoteStartupStep("toolbar: icons built");
    // the size first: the toolbar lays its buttons out when they are added
    int btnDx = iconSize + 2 * DpiScale(hwndFrame, 6);
    int btnDy = iconSize + 2 * DpiScale(hwndFrame, 3);
    SendMessageW(hwndTb, TB_SETBUTTONSIZE, 0, MAKELPARAM(btnDx, btnDy));
    // the built-in buttons together, then the settings' ones: each addition
    // lays the toolbar out again
    MenuState* state = NewMenuState(win, Point(0, 0));
    SmallArray<TBBUTTON> buttons;
    for (const ToolbarButtonInfo& info : gToolbarButtons) {
        buttons.Append(BuiltInButton(win, info, state));
    }
    SendMessageW(hwndTb, TB_ADDBUTTONSW, buttons.len, (LPARAM)buttons.els);
    int nBuiltIn = buttons.Isize();
    AppendCustomButtons(win, state, buttons);
    delete state;
    AddCustomButtons(hwndTb, buttons, nBuiltIn);
    RecordToolbarButtons(hwndTb, buttons);
    ShowWindow(hwndTb, SW_SHOW);

    RECT r{};
    if (!SendMessageW(hwndTb, TB_GETITEMRECT, 0, (LPARAM)&r)) {
        r = RECT{};
    }
    REBARBANDINFOW rbBand{};
    rbBand.cbSize = sizeof(rbBand);
    rbBand.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE;
    // a themed band draws its edge round the toolbar
    rbBand.fStyle = RBBS_FIXEDSIZE | (dynamic::IsAppThemed() ? RBBS_CHILDEDGE : 0);
    rbBand.hwndChild = hwndTb;
    rbBand.cxMinChild = (r.right - r.left) * kTbBuiltInButtons;
    rbBand.cyMinChild = r.top + r.bottom;
    SendMessageW(win->hwndReBar, RB_INSERTBANDW, (WPARAM)-1, (LPARAM)&rbBand);
    // the buttons the tab has no use for go before the boxes are laid out,
    // which then need laying out only once
    const char* info = nullptr;
    bool shownOrHidden = false;
    SetButtonStates(win, true, &info, &shownOrHidden);

    HFONT font = ToolbarFont(win, iconSize);
    SendMessageW(hwndTb, WM_SETFONT, (WPARAM)font, FALSE);

    // the backgrounds are bordered: on a toolbar as light as they are, the
    // border is what shows where to type
    int pageBgDx = TextDx(hwndTb, font, "999999");
    win->hwndPageBg =
        CreateChild(L"Static", WS_VISIBLE | SS_ETCHEDFRAME | WS_BORDER, rtlEx, hwndTb, nullptr, pageBgDx, iconSize + 2);
    // the labels are made with their texts: setting one is a repaint of the
    // toolbar
    win->hwndPageLabel = CreateChild(L"Static", WS_VISIBLE, 0, hwndTb, font, 0, 0, ToWStrTemp(GetTranslation("Page:")));
    win->hwndPageTotal = CreateChild(L"Static", WS_VISIBLE, 0, hwndTb, font);
    DWORD pageEditStyle = WS_VISIBLE | ES_NUMBER | ES_AUTOHSCROLL | ES_RIGHT;
    int pageEditDx = pageBgDx - DpiScale(hwndFrame, 4);
    win->hwndPageEdit = CreateChild(L"Edit", pageEditStyle, rtlEx, hwndTb, font, pageEditDx, iconSize, L"0");
    SubclassPageBox(win);

    int findDx = TextDx(hwndTb, font, "this is a story of my");
    // made as shown or hidden for the current tab: hiding them afterwards
    // is three more calls into the system
    DWORD findShown = FrameHasFindUI(win) ? WS_VISIBLE : 0;
    DWORD findBgStyle = findShown | SS_ETCHEDFRAME | WS_BORDER;
    win->hwndFindBg = CreateChild(L"Static", findBgStyle, rtlEx, hwndTb, nullptr, findDx, iconSize + 2);
    win->hwndFindEdit = CreateChild(L"Edit", findShown | ES_AUTOHSCROLL, rtlEx, hwndTb, font, findDx, iconSize);
    win->hwndFindLabel = CreateChild(L"Static", findShown, rtlEx, hwndTb, font, 0, 0, ToWStrTemp(GetTranslation("Find:")));
    SubclassFindBox(win);
    SubclassToolbar(win);

    win->hwndTbInfoText = CreateChild(L"Static", WS_VISIBLE, 0, hwndTb, font);

    win->findPageBoxesLoaded = -1;
    SetToolbarInfoText(win, info);
    UpdateToolbarPageText(win, -1, false);
    UpdateToolbarFindText(win);
    ShowOrHideToolbar(win);
}

namespace {

// What the user sees in a toolbar about to be made anew: the text typed in
// the find box (and whether it changed since the last search), and which
// box had the keyboard.
struct ToolbarViewState {
    char* findText = nullptr; // owned
    bool findModified = false;
    HWND focusedBox = nullptr;

    explicit ToolbarViewState(MainWindow* win) {
        if (win->hwndFindEdit) {
            findText = str::Dup(HwndGetTextTemp(win->hwndFindEdit));
            findModified = SendMessageW(win->hwndFindEdit, EM_GETMODIFY, 0, 0) != 0;
        }
        HWND focus = GetFocus();
        if (focus && (focus == win->hwndFindEdit || focus == win->hwndPageEdit)) {
            focusedBox = focus;
        }
    }
    ~ToolbarViewState() {
        str::Free(findText);
    }
    ToolbarViewState(const ToolbarViewState&) = delete;
    ToolbarViewState& operator=(const ToolbarViewState&) = delete;
};

} // namespace

void ReCreateToolbar(MainWindow* win) {
    ToolbarViewState kept(win);
    bool pageBoxFocused = kept.focusedBox && kept.focusedBox == win->hwndPageEdit;
    if (win->hwndReBar) {
        HWND* wins[] = {&win->hwndPageLabel, &win->hwndPageEdit,  &win->hwndPageBg,     &win->hwndPageTotal,
                        &win->hwndFindLabel, &win->hwndFindEdit,  &win->hwndFindBg,     &win->hwndTbInfoText,
                        &win->hwndToolbar,   &win->hwndReBar};
        for (HWND* h : wins) {
            if (*h) {
                DestroyWindow(*h);
                *h = nullptr;
            }
        }
    }
    CreateToolbar(win);
    if (win->isFullScreen || win->InPresentation()) {
        // made visible, as it is made: the bars stay hidden until the
        // window leaves full screen
        ShowWindow(win->hwndReBar, SW_HIDE);
    }
    RestoreToolbarViewState(win, kept.findText, kept.findModified);
    RelayoutWindow(win);
    if (kept.focusedBox) {
        SetFocus(pageBoxFocused ? win->hwndPageEdit : win->hwndFindEdit);
    }
}

void ShowOrHideToolbar(MainWindow* win) {
    if (!win->hwndReBar || win->isFullScreen || win->InPresentation()) {
        return;
    }
    if (!ViewSettings()->ShowToolbar) {
        HWND focus = GetFocus();
        if (focus && (focus == win->hwndFindEdit || focus == win->hwndPageEdit)) {
            SetFocus(win->hwndFrame);
        }
        ShowWindow(win->hwndReBar, SW_HIDE);
    } else {
        if (ToolbarSizeChanged(win)) {
            // made anew in the current size; that shows it
            ReCreateToolbar(win);
            return;
        }
        ShowWindow(win->hwndReBar, SW_SHOW);
    }
    RelayoutWindow(win);
}

// Sets every button's flags for the current tab and returns the info text
// they call for; *shownOrHidden tells whether a button was shown or hidden
// (the boxes after it move). False without a toolbar.
static bool SetButtonStates(MainWindow* win, bool setVisibility, const char** info, bool* shownOrHidden) {
    HWND hwndTb = win->hwndToolbar;
    if (!hwndTb) {
        return false;
    }
    ToolbarRecord* rec = FindToolbarRecord(hwndTb);
    if (ReportIf(!rec)) {
        return false;
    }
    WindowTab* tab = win->CurrentTab();
    EngineBase* engine = tab ? tab->GetEngine() : nullptr;
    bool unsaved = engine && EngineHasUnsavedAnnotations(engine);
    *info = unsaved ? GetTranslation("You have unsaved annotations") : "";
    *shownOrHidden = false;
    MenuState* state = NewMenuState(win, Point(0, 0));
    for (int i = 0; i < rec->buttons.Isize(); i++) {
        RecordedButton& btn = rec->buttons[i];
        ButtonFlags want = WantedButtonFlags(win, btn.cmdId, btn.isSeparator, setVisibility, state);
        BYTE changed = SetRecordedFlags(hwndTb, btn, i, want.mask, want.bits);
        *shownOrHidden |= (changed & TBSTATE_HIDDEN) != 0;
    }
    delete state;
    return true;
}

static int PageCountOrNone(MainWindow* win) {
    return win->IsDocLoaded() ? win->ctrl->PageCount() : -1;
}

void ToolbarUpdateStateForWindow(MainWindow* win, bool setVisibility) {
    const char* info = nullptr;
    bool shownOrHidden = false;
    if (!SetButtonStates(win, setVisibility, &info, &shownOrHidden)) {
        return;
    }
    // a button hidden or shown before a box moves the box; when none was,
    // the boxes stay where they are (measuring them again takes a dozen
    // calls into the system)
    if (shownOrHidden) {
        UpdateToolbarPageText(win, PageCountOrNone(win), true);
        // also when find does not apply: the box goes with its buttons
        UpdateToolbarFindText(win);
    }
    SetToolbarInfoText(win, info);
}

void ToolbarUpdateForCurrentTab(MainWindow* win) {
    const char* info = nullptr;
    bool shownOrHidden = false;
    if (!SetButtonStates(win, true, &info, &shownOrHidden)) {
        return;
    }
    // the buttons first: the boxes are laid out once, where those leave them
    UpdateToolbarPageText(win, PageCountOrNone(win), false);
    if (shownOrHidden) {
        UpdateToolbarFindText(win);
    }
    SetToolbarInfoText(win, info);
}

void UpdateToolbarFitButtons(MainWindow* win) {
    if (!win->IsDocLoaded()) {
        return;
    }
    DisplayMode mode = win->ctrl->GetDisplayMode();
    float zoom = win->ctrl->GetZoomVirtual(false);
    bool fitWidthContinuous = mode == DisplayMode::Continuous && zoom == kZoomFitWidth;
    ToolbarButtonCheck(win, CmdZoomFitWidthAndContinuous, fitWidthContinuous);
    bool fitPageSingle = mode == DisplayMode::SinglePage && zoom == kZoomFitPage;
    ToolbarButtonCheck(win, CmdZoomFitPageAndSinglePage, fitPageSingle);
    // the view saved by either toggle is kept while one of them holds, so
    // that the second press of either goes back to it
    if (!fitPageSingle && !fitWidthContinuous && win->CurrentTab()) {
        win->CurrentTab()->prevZoomVirtual = kInvalidZoom;
    }
}

void SetToolbarInfoText(MainWindow* win, const char* text) {
    HWND hwndTb = win->hwndToolbar;
    if (!hwndTb) {
        return;
    }
    // the text is set on every refresh, mostly to what it is: hiding or
    // showing its button lays the toolbar out and repaints it whole, and
    // a new text repaints the text, so each is done only on a change
    bool blank = str::IsEmpty(text) || str::IsWhitespaceOnly(text);
    SetInfoTextButtonHidden(hwndTb, blank);
    SetTextIfChanged(win->hwndTbInfoText, blank ? "" : text);
    if (blank) {
        return;
    }
    HFONT font = (HFONT)SendMessageW(win->hwndTbInfoText, WM_GETFONT, 0, 0);
    int dx = TextDx(win->hwndTbInfoText, font, text);
    TBBUTTONINFOW bi{};
    bi.cbSize = sizeof(bi);
    bi.dwMask = TBIF_SIZE;
    SendMessageW(hwndTb, TB_GETBUTTONINFOW, kTbInfoTextSepId, (LPARAM)&bi);
    // the text starts 10 into its button and may run past its end: the
    // toolbar reaches beyond its last button
    WORD sepDx = (WORD)dx;
    if (bi.cx != sepDx) {
        bi.cx = sepDx;
        SendMessageW(hwndTb, TB_SETBUTTONINFOW, kTbInfoTextSepId, (LPARAM)&bi);
    }
    RECT r{};
    SendMessageW(hwndTb, TB_GETRECT, kTbInfoTextSepId, (LPARAM)&r);
    int x = r.left + DpiScale(win->hwndFrame, 10);
    int textDy = 20;
    if (HDC hdc = GetDC(win->hwndTbInfoText)) {
        HGDIOBJ prev = SelectObject(hdc, font);
        TEXTMETRICW tm{};
        GetTextMetricsW(hdc, &tm);
        textDy = tm.tmHeight;
        SelectObject(hdc, prev);
        ReleaseDC(win->hwndTbInfoText, hdc);
    }
    int y = (r.top + r.bottom - textDy) / 2;
    if (MoveIfMoved(win->hwndTbInfoText, x, y, dx, textDy)) {
        InvalidateRect(win->hwndTbInfoText, nullptr, TRUE);
    }
}

void UpdateToolbarButtonsToolTips(MainWindow* win) {
    HWND hwndTb = win->hwndToolbar;
    if (!hwndTb) {
        return;
    }
    for (const ToolbarButtonInfo& info : gToolbarButtons) {
        if (!info.toolTip) {
            continue;
        }
        const char* text = ButtonToolTipTemp(info);
        TBBUTTONINFOW bi{};
        bi.cbSize = sizeof(bi);
        bi.dwMask = TBIF_TEXT;
        bi.pszText = ToWStrTemp(text);
        SendMessageW(hwndTb, TB_SETBUTTONINFOW, info.cmdId, (LPARAM)&bi);
    }
}
