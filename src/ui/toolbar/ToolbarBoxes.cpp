// The page box and the find box of the toolbar: their layout, their look
// by document state, and typing in them.
#include "toolkit/EditCtrlFilter.h"
#include "core/Translations.h"
#include "base/Dpi.h"
#include "base/DynamicFunctions.h"
#include "base/GdiHelpers.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "view/DisplayModel.h"
#include "view/ViewSettings.h"
#include "ui/chrome/Theme.h"
#include "ui/frame/Frame.h"
#include "ui/menus/CommandIds.h"
#include "ui/find/Find.h"
#include "ui/panels/FocusRing.h"
#include "ui/toolbar/Toolbar.h"
#include "ui/toolbar/ToolbarInternal.h"

#include <commctrl.h>

namespace {

constexpr UINT_PTR kPageBoxSubclassId = 0x7001;
constexpr UINT_PTR kFindBoxSubclassId = 0x7002;
constexpr UINT_PTR kToolbarSubclassId = 0x7003;
constexpr UINT_PTR kReBarSubclassId = 0x7004;

// The text the program last put into each page box. A page change compares
// with it instead of reading the box back (a round trip through the edit
// control at every key); any other change of the text (the user typing, a
// clearing) forgets it, so that the next page shown is put in again.
struct PageBoxText {
    HWND hwnd = nullptr;
    char* text = nullptr; // owned
};
SmallArray<PageBoxText*> gPageBoxTexts;
// the page box's text is being set from ShowPageInPageBox
bool gSettingPageBox = false;
// the find box's text is being set by the program: no search as you type
bool gSettingFindBox = false;

PageBoxText* FindPageBoxText(HWND hwnd) {
    for (PageBoxText* t : gPageBoxTexts) {
        if (t->hwnd == hwnd) {
            return t;
        }
    }
    return nullptr;
}

void ForgetPageBoxText(HWND hwnd, bool destroyed) {
    PageBoxText* t = FindPageBoxText(hwnd);
    if (!t) {
        return;
    }
    str::FreePtr(&t->text);
    if (destroyed) {
        gPageBoxTexts.Remove(t);
        delete t;
    }
}

MainWindow* WinOf(DWORD_PTR data) {
    auto* win = (MainWindow*)data;
    return IsMainWindowValid(win) ? win : nullptr;
}

int TextDx(HWND hwnd, const char* s) {
    HDC hdc = GetDC(hwnd);
    HGDIOBJ prev = SelectObject(hdc, (HFONT)SendMessageW(hwnd, WM_GETFONT, 0, 0));
    SIZE sz{};
    WCHAR* ws = ToWStrTemp(s);
    GetTextExtentPoint32W(hdc, ws, str::Leni(ws), &sz);
    SelectObject(hdc, prev);
    ReleaseDC(hwnd, hdc);
    return sz.cx;
}

int TextDy(HWND hwnd) {
    HDC hdc = GetDC(hwnd);
    HGDIOBJ prev = SelectObject(hdc, (HFONT)SendMessageW(hwnd, WM_GETFONT, 0, 0));
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    SelectObject(hdc, prev);
    ReleaseDC(hwnd, hdc);
    return tm.tmHeight;
}

RECT ButtonRect(HWND hwndTb, int cmdId) {
    RECT r{};
    SendMessageW(hwndTb, TB_GETRECT, cmdId, (LPARAM)&r);
    return r;
}

// true when the width changed
bool SetSeparatorDx(HWND hwndTb, int cmdId, int dx) {
    TBBUTTONINFOW bi{};
    bi.cbSize = sizeof(bi);
    bi.dwMask = TBIF_SIZE;
    SendMessageW(hwndTb, TB_GETBUTTONINFOW, cmdId, (LPARAM)&bi);
    if (bi.cx == dx) {
        return false;
    }
    bi.cx = (WORD)dx;
    SendMessageW(hwndTb, TB_SETBUTTONINFOW, cmdId, (LPARAM)&bi);
    return true;
}

// true when the window was shown or hidden
bool ShowIfChanged(HWND hwnd, bool show) {
    // its own style: a hidden toolbar hides its boxes without changing it
    if (HwndHasStyle(hwnd, WS_VISIBLE) == show) {
        return false;
    }
    ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
    return true;
}

// the first erase of an edit: room around the text inside its frame
void FixEditFormattingRect(HWND hwnd) {
    RECT r{};
    SendMessageW(hwnd, EM_GETRECT, 0, (LPARAM)&r);
    if (r.left == 0 && r.top == 0) {
        r.left = 4;
        r.top = 3;
        r.right -= 2;
        r.bottom += 3;
        SendMessageW(hwnd, EM_SETRECT, 0, (LPARAM)&r);
    }
}

// The cursor over a box follows the document: an I-beam where typing goes
// somewhere, the arrow otherwise. Answered per control, so other edit
// fields of the process keep theirs.
bool SetBoxCursor(MainWindow* win, LPARAM lp) {
    if (LOWORD(lp) != HTCLIENT) {
        return false;
    }
    SetCursor(LoadCursorW(nullptr, win->IsDocLoaded() ? IDC_IBEAM : IDC_ARROW));
    return true;
}

// What the page box and the find box handle alike: without a document
// they only show their cursor; editing keys go to the edit control; the
// cursor and the text's vertical placement. True when msg is answered.
bool BoxCommonMessage(MainWindow* win, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* res) {
    if (msg == WM_SETCURSOR && win && SetBoxCursor(win, lp)) {
        *res = TRUE;
        return true;
    }
    if (!win || !win->IsDocLoaded() || EditCtrlFilterMessage(hwnd, msg, wp)) {
        *res = DefSubclassProc(hwnd, msg, wp, lp);
        return true;
    }
    if (msg == WM_ERASEBKGND) {
        FixEditFormattingRect(hwnd);
    }
    return false;
}

LRESULT CALLBACK PageBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    if (msg == WM_DESTROY || (msg == WM_SETTEXT && !gSettingPageBox)) {
        ForgetPageBoxText(hwnd, msg == WM_DESTROY);
    }
    MainWindow* win = WinOf(data);
    LRESULT res = 0;
    if (BoxCommonMessage(win, hwnd, msg, wp, lp, &res)) {
        return res;
    }
    switch (msg) {
        case WM_CHAR:
            if (wp == VK_RETURN) {
                char* text = HwndGetTextTemp(hwnd);
                int page = PageBoxTextToPage(win, text);
                if (page > 0) {
                    win->ctrl->GoToPage(page, true);
                    SetFocus(win->hwndFrame);
                }
                return 0;
            }
            if (wp == VK_ESCAPE) {
                SetFocus(win->hwndFrame);
                return 0;
            }
            if (wp == VK_TAB) {
                AdvanceFocus(win, IsShiftPressed());
                return 0;
            }
            break;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK FindBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    MainWindow* win = WinOf(data);
    LRESULT res = 0;
    if (BoxCommonMessage(win, hwnd, msg, wp, lp, &res)) {
        return res;
    }
    bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (msg) {
        case WM_CHAR:
            if (wp == VK_RETURN) {
                PostMessageW(win->hwndFrame, WM_COMMAND, shift ? CmdFindPrev : CmdFindNext, 0);
                return 0;
            }
            if (wp == VK_TAB) {
                AdvanceFocus(win, shift);
                return 0;
            }
            if (wp == VK_ESCAPE) {
                // Escape stops a running search first; the next one leaves
                if (IsFindRunning(win)) {
                    AboftFinding(win, true);
                } else {
                    SetFocus(win->hwndFrame);
                }
                return 0;
            }
            break;
        case WM_KEYDOWN:
            if (wp == VK_F3) {
                PostMessageW(win->hwndFrame, WM_COMMAND, shift ? CmdFindPrev : CmdFindNext, 0);
                return 0;
            }
            break;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK ToolbarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    MainWindow* win = WinOf(data);
    switch (msg) {
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT: {
            if (!win) {
                break;
            }
            auto hdc = (HDC)wp;
            if ((HWND)lp == win->hwndTbInfoText) {
                SetTextColor(hdc, RGB(255, 0, 0));
                SetBkMode(hdc, TRANSPARENT);
                return (LRESULT)GetStockObject(NULL_BRUSH);
            }
            // the boxes' framed backgrounds take the theme only where the
            // system draws them themed
            bool framed = (HWND)lp == win->hwndPageBg || (HWND)lp == win->hwndFindBg;
            if (!framed || dynamic::IsAppThemed()) {
                SetTextColor(hdc, ThemeWindowTextColor());
                SetBkMode(hdc, TRANSPARENT);
                return (LRESULT)ToolbarControlBgBrush();
            }
            break;
        }
        case WM_COMMAND:
            if (win && (HWND)lp == win->hwndFindEdit && HIWORD(wp) == EN_UPDATE && !gSettingFindBox &&
                ViewSettings()->ShowToolbar) {
                // searched as it is typed, without the progress display: a
                // search that has not found it by its first report ends
                FindTextFromFindBox(win, true, false);
            }
            if (win && (HWND)lp == win->hwndFindEdit && HIWORD(wp) == EN_CHANGE && !AreFindButtonsHeld(win)) {
                // a text to find makes Find Next and Previous usable (a
                // running search keeps them off until it ends)
                bool hasText = GetWindowTextLengthW(win->hwndFindEdit) > 0;
                ToolbarButtonEnable(win, CmdFindNext, hasText);
                ToolbarButtonEnable(win, CmdFindPrev, hasText);
            }
            if (win && (HWND)lp == win->hwndPageEdit) {
                if (HIWORD(wp) == EN_CHANGE && !gSettingPageBox) {
                    ForgetPageBoxText(win->hwndPageEdit, false);
                }
                // the frame has no use for the page box's notices: the
                // toolbar's own handling would pass each one on to it
                return 0;
            }
            // the toolbar's buttons and boxes talk to the frame
            if (win && (HWND)lp != win->hwndFindEdit) {
                return SendMessageW(win->hwndFrame, msg, wp, lp);
            }
            break;
        case WM_DESTROY: {
            ForgetToolbarButtons(hwnd);
            // the toolbar does not destroy its image list itself
            auto list = (HIMAGELIST)SendMessageW(hwnd, TB_SETIMAGELIST, 0, 0);
            if (list) {
                ImageList_Destroy(list);
            }
            break;
        }
        case WM_NCDESTROY:
            RemoveWindowSubclass(hwnd, ToolbarProc, kToolbarSubclassId);
            break;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK ReBarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    MainWindow* win = WinOf(data);
    if (msg == WM_COMMAND && win) {
        return SendMessageW(win->hwndFrame, msg, wp, lp);
    }
    if (msg == WM_ERASEBKGND && ThemeNeedsOwnerDraw()) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRectWithColor((HDC)wp, Rect::FromRECT(rc), ToolbarControlBgColor());
        return TRUE;
    }
    if (msg == WM_NOTIFY && win && ThemeNeedsOwnerDraw()) {
        auto* cd = (NMTBCUSTOMDRAW*)lp;
        if (cd->nmcd.hdr.hwndFrom == win->hwndToolbar && cd->nmcd.hdr.code == NM_CUSTOMDRAW) {
            if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
                return CDRF_NOTIFYITEMDRAW;
            }
            if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
                bool disabled = cd->nmcd.uItemState & (CDIS_DISABLED | CDIS_GRAYED);
                cd->clrText = disabled ? ThemeDisabledTextColor() : ThemeWindowTextColor();
                return CDRF_DODEFAULT;
            }
        }
    }
    if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, ReBarProc, kReBarSubclassId);
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

} // namespace

// The boxes are laid out again after every page change and arrival, mostly
// to where they already are. Under Wine each move, text change and toolbar
// repaint is a round trip to its server and a redraw of the toolbar with
// all its boxes, so only what changed is set. True when something was.
bool SetTextIfChanged(HWND hwnd, const char* text) {
    if (str::Eq(HwndGetTextTemp(hwnd), text)) {
        return false;
    }
    HwndSetText(hwnd, text);
    return true;
}

bool MoveIfMoved(HWND hwnd, int x, int y, int dx, int dy) {
    // mapped as a rectangle: in a right-to-left toolbar x runs mirrored
    if (MapRectToWindow(WindowRect(hwnd), HWND_DESKTOP, GetParent(hwnd)) == Rect(x, y, dx, dy)) {
        return false;
    }
    MoveWindow(hwnd, x, y, dx, dy, FALSE);
    return true;
}

void SubclassReBar(MainWindow* win) {
    SetWindowSubclass(win->hwndReBar, ReBarProc, kReBarSubclassId, (DWORD_PTR)win);
}

void SubclassToolbar(MainWindow* win) {
    SetWindowSubclass(win->hwndToolbar, ToolbarProc, kToolbarSubclassId, (DWORD_PTR)win);
}

void SubclassPageBox(MainWindow* win) {
    SetWindowSubclass(win->hwndPageEdit, PageBoxProc, kPageBoxSubclassId, (DWORD_PTR)win);
}

void SubclassFindBox(MainWindow* win) {
    SetWindowSubclass(win->hwndFindEdit, FindBoxProc, kFindBoxSubclassId, (DWORD_PTR)win);
}

int PageBoxTextToPage(MainWindow* win, const char* text) {
    if (!win->IsDocLoaded() || str::IsEmpty(text)) {
        return -1;
    }
    int page = win->ctrl->GetPageByLabel(text);
    return win->ctrl->ValidPageNo(page) ? page : -1;
}

void ShowPageInPageBox(MainWindow* win, int pageNo) {
    if (!win->hwndPageEdit || !win->IsDocLoaded() || !win->ctrl->ValidPageNo(pageNo)) {
        return;
    }
    DocController* ctrl = win->ctrl;
    // the label is the controller's temporary string: not freed here
    char* label = ctrl->HasPageLabels() ? ctrl->GetPageLabel(pageNo) : nullptr;
    const char* text = !str::IsEmpty(label) ? label : str::FormatTemp("%d", pageNo);
    // the text is left alone while it is what the box shows: setting it
    // again would move the caret of a user typing there
    // (read back only when something else changed it since the program did)
    PageBoxText* shown = FindPageBoxText(win->hwndPageEdit);
    if (!shown) {
        shown = new PageBoxText{win->hwndPageEdit};
        gPageBoxTexts.Append(shown);
    }
    const char* inBox = shown->text ? shown->text : HwndGetTextTemp(win->hwndPageEdit);
    if (!str::Eq(inBox, text)) {
        gSettingPageBox = true;
        HwndSetText(win->hwndPageEdit, text);
        gSettingPageBox = false;
    }
    str::ReplaceWithCopy(&shown->text, text);
}

void ClearPageAndFindBoxes(MainWindow* win) {
    HWND boxes[] = {win->hwndPageEdit, win->hwndFindEdit};
    for (HWND h : boxes) {
        if (h && GetWindowTextLengthW(h) > 0) {
            SetWindowTextW(h, L"");
        }
    }
}

void UpdateToolbarPageText(MainWindow* win, int pageCount, bool keepLabel) {
    HWND hwndTb = win->hwndToolbar;
    if (!hwndTb) {
        return;
    }
    HWND hwndFrame = win->hwndFrame;
    // Only a box that moved leaves the toolbar to paint again: a label
    // whose text alone changed paints itself, and the toolbar, which does
    // not clip its children, would paint every box and button with it (on
    // each page of a document with page labels, whose count text shows the
    // current page).
    bool changed = false;
    if (!keepLabel) {
        SetTextIfChanged(win->hwndPageLabel, GetTranslation("Page:"));
    }
    int labelDx = DpiScale(hwndFrame, 6) + TextDx(win->hwndPageLabel, GetTranslation("Page:"));
    bool hasLabels = win->IsDocLoaded() && win->ctrl->HasPageLabels();
    // page labels ("iv", "A-1") are typed as text, numbers alone otherwise
    LONG style = GetWindowLongW(win->hwndPageEdit, GWL_STYLE);
    LONG wantStyle = hasLabels ? (style & ~ES_NUMBER) : (style | ES_NUMBER);
    if (wantStyle != style) {
        SetWindowLongW(win->hwndPageEdit, GWL_STYLE, wantStyle);
        changed = true;
    }

    const char* countText = "";
    if (pageCount != -1 && pageCount != 0) {
        if (hasLabels) {
            countText = str::FormatTemp("%d / %d", win->ctrl->CurrentPageNo(), pageCount);
        } else {
            countText = str::FormatTemp(" / %d", pageCount);
        }
    }
    SetTextIfChanged(win->hwndPageTotal, countText);
    int countDx = TextDx(win->hwndPageTotal, countText);
    if (hasLabels) {
        countDx = std::max(countDx, TextDx(win->hwndPageTotal, "999 / 999") + DpiScale(hwndFrame, 6));
    }
    int countShare = countDx + DpiScale(hwndFrame, 6);

    // the box's own separator follows the last shown button before it: the
    // Print button, or the Open button when printing is not allowed
    RECT print = ButtonRect(hwndTb, kTbPageBoxSepId);
    int x = print.left + DpiScale(hwndFrame, 10);
    int tbDy = print.bottom - print.top;
    Rect bg = WindowRect(win->hwndPageBg);
    Rect edit = WindowRect(win->hwndPageEdit);
    int textDy = TextDy(win->hwndPageLabel);
    int bgY = print.top + (tbDy - bg.dy) / 2;
    int textY = print.top + (tbDy - textDy) / 2;
    int edgeDx = GetSystemMetrics(SM_CXEDGE);

    changed |= MoveIfMoved(win->hwndPageLabel, x, textY, labelDx, textDy);
    int bgX = x + labelDx;
    changed |= MoveIfMoved(win->hwndPageBg, bgX, bgY, bg.dx, bg.dy);
    // a single-line edit draws its text at its top: as tall as the text and
    // level with the labels, its digits sit on their baseline
    changed |= MoveIfMoved(win->hwndPageEdit, bgX + edgeDx, textY, edit.dx, textDy);
    changed |= MoveIfMoved(win->hwndPageTotal, bgX + bg.dx + (countShare - countDx) / 2, textY, countDx, textDy);

    bool buttonsMoved = SetSeparatorDx(hwndTb, kTbPageBoxSepId, labelDx + bg.dx + countShare + 12);
    if (changed || buttonsMoved) {
        InvalidateRect(hwndTb, nullptr, TRUE);
    }
    // a wider page box (page labels) moves the buttons after it, the zoom
    // buttons the find box is placed by among them
    if (buttonsMoved && FrameHasFindUI(win)) {
        UpdateToolbarFindText(win);
    }
}

void UpdateToolbarFindText(MainWindow* win) {
    HWND hwndTb = win->hwndToolbar;
    if (!hwndTb) {
        return;
    }
    bool show = FrameHasFindUI(win);
    bool changed = false;
    changed |= ShowIfChanged(win->hwndFindLabel, show);
    changed |= ShowIfChanged(win->hwndFindBg, show);
    changed |= ShowIfChanged(win->hwndFindEdit, show);
    if (!show) {
        return;
    }
    HWND hwndFrame = win->hwndFrame;
    changed |= SetTextIfChanged(win->hwndFindLabel, GetTranslation("Find:"));
    int labelDx = DpiScale(hwndFrame, 6) + TextDx(win->hwndFindLabel, GetTranslation("Find:"));
    RECT zoomIn = ButtonRect(hwndTb, CmdZoomIn);
    int x = zoomIn.right + DpiScale(hwndFrame, 10);
    int tbDy = zoomIn.bottom - zoomIn.top;
    Rect bg = WindowRect(win->hwndFindBg);
    Rect edit = WindowRect(win->hwndFindEdit);
    int textDy = TextDy(win->hwndFindLabel);
    int textY = zoomIn.top + (tbDy - textDy) / 2;
    changed |= MoveIfMoved(win->hwndFindLabel, x, textY, labelDx, textDy);
    int bgY = zoomIn.top + (tbDy - bg.dy) / 2;
    changed |= MoveIfMoved(win->hwndFindBg, x + labelDx, bgY, bg.dx, bg.dy);
    changed |= MoveIfMoved(win->hwndFindEdit, x + labelDx + GetSystemMetrics(SM_CXEDGE), textY, edit.dx, textDy);
    changed |= SetSeparatorDx(hwndTb, CmdFindFirst, bg.dx + labelDx + 12);
    if (changed) {
        InvalidateRect(hwndTb, nullptr, TRUE);
    }
}

void UpdateFindPageBoxes(MainWindow* win) {
    if (!win->hwndToolbar) {
        return;
    }
    int loaded = win->IsDocLoaded() ? 1 : 0;
    // white writing areas suit the first theme's system colours; on another
    // theme's toolbar they would stand out as white bands round the boxes
    LONG bgStyle = loaded && IsFirstThemeActive() ? SS_WHITERECT : SS_ETCHEDFRAME;
    bool changed = false;
    HWND boxes[] = {win->hwndPageBg, win->hwndFindBg};
    for (HWND h : boxes) {
        LONG prev = GetWindowLongW(h, GWL_STYLE);
        LONG style = (prev & ~(SS_WHITERECT | SS_ETCHEDFRAME)) | bgStyle;
        if (style != prev) {
            SetWindowLongW(h, GWL_STYLE, style);
            changed = true;
        }
    }
    // the caret follows the state; showing or hiding it again would unbalance
    // the system's show count
    if (loaded != win->findPageBoxesLoaded) {
        HWND focus = GetFocus();
        if (focus == win->hwndPageEdit || focus == win->hwndFindEdit) {
            if (loaded) {
                ShowCaret(focus);
            } else if (win->findPageBoxesLoaded == 1) {
                HideCaret(focus);
            }
        }
        win->findPageBoxesLoaded = loaded;
        changed = true;
    }
    if (changed) {
        InvalidateRect(win->hwndToolbar, nullptr, TRUE);
    }
}

void SetFindBoxTextKept(MainWindow* win, const char* text, bool modified) {
    if (!win->hwndFindEdit) {
        return;
    }
    gSettingFindBox = true;
    HwndSetText(win->hwndFindEdit, text);
    gSettingFindBox = false;
    SendMessageW(win->hwndFindEdit, EM_SETMODIFY, modified ? TRUE : FALSE, 0);
}

void RestoreToolbarViewState(MainWindow* win, const char* findText, bool findModified) {
    if (win->hwndFindEdit && !str::IsEmpty(findText)) {
        SetFindBoxTextKept(win, findText, findModified);
    }
    if (win->IsDocLoaded()) {
        ShowPageInPageBox(win, win->ctrl->CurrentPageNo());
    }
    UpdateFindPageBoxes(win);
    // the page count, the buttons' states and the info text
    ToolbarUpdateForCurrentTab(win);
    UpdateToolbarFitButtons(win);
    ToolbarButtonCheck(win, CmdFindToggleMatchCase, win->findMatchCase);
    if (AreFindButtonsHeld(win)) {
        EnableFindButtons(win, false);
    }
}
