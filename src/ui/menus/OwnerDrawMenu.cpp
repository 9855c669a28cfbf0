// Self-drawn menus for themes the system menus cannot show: every item gets
// a record of how it was (text, flags, id, submenu, data) and is drawn in
// the theme's colours. A record lives exactly as long as its item is
// self-drawn: it is reused when a menu is themed again and freed once when
// the item is undone or at exit.
#include "core/Translations.h"
#include "core/UiFonts.h"
#include "base/BaseUtil.h"
#include "base/Dpi.h"
#include "base/Log.h"
#include "base/SmallArray.h"
#include "base/StrUtil.h"
#include "ui/chrome/Theme.h"
#include "ui/frame/RtlLayout.h"
#include "ui/menus/Menus.h"

#include <cwctype>

bool gMenusOwnerDrawn = false;

namespace {

struct OwnerDrawRecord {
    WCHAR* text = nullptr; // owned
    UINT type = 0;
    UINT state = 0;
    UINT id = 0;
    HMENU subMenu = nullptr;
    ULONG_PTR itemData = 0;
};

// every live record, so that a record is recognised (and freed) only once
SmallArray<OwnerDrawRecord*> gRecords;
HBRUSH gMenuBgBrush = nullptr;
COLORREF gMenuBgBrushColor = 0;

constexpr int kMenuTextCapacity = 512;

bool IsOurRecord(ULONG_PTR data) {
    return data != 0 && gRecords.Contains((OwnerDrawRecord*)data);
}

// self-drawn menus exist for the themes the system look cannot show: they
// paint in the theme's colours, never the system's
COLORREF MenuBgColor() {
    return ThemeWindowBackgroundColor();
}

COLORREF MenuTextColor() {
    return ThemeWindowTextColor();
}

COLORREF MenuDisabledTextColor() {
    return ThemeDisabledTextColor();
}

HBRUSH GetMenuBgBrush() {
    COLORREF col = MenuBgColor();
    if (gMenuBgBrush && gMenuBgBrushColor != col) {
        DeleteObject(gMenuBgBrush);
        gMenuBgBrush = nullptr;
    }
    if (!gMenuBgBrush) {
        gMenuBgBrush = CreateSolidBrush(col);
        gMenuBgBrushColor = col;
    }
    return gMenuBgBrush;
}

void FreeRecord(OwnerDrawRecord* r) {
    str::Free(r->text);
    delete r;
}

// the room of the check mark: the system's, or one that grows with the
// menu font the settings ask for
int CheckMarkDx(HWND hwnd) {
    if (IsDefaultUiFontSize()) {
        return DpiScale(hwnd, GetSystemMetrics(SM_CXMENUCHECK));
    }
    return DpiScale(hwnd, GetMenuFontSize() * 15 / 12);
}

// The arrow of an item with a submenu, in the text colour. The system
// draws its own after the item, as a bitmap on white: a light square in a
// dark menu, kept out by the clip (ExcludeClipRect) once the item is drawn.
void DrawSubmenuArrow(HWND hwnd, HDC hdc, RECT rc, COLORREF col) {
    int h = DpiScale(hwnd, 8);
    int w = h / 2;
    int right = rc.right - DpiScale(hwnd, 6);
    int midY = (rc.top + rc.bottom) / 2;
    POINT pts[3] = {{right - w, midY - h / 2}, {right, midY}, {right - w, midY + h / 2}};
    HBRUSH br = CreateSolidBrush(col);
    HPEN pen = CreatePen(PS_SOLID, 1, col);
    HGDIOBJ prevBr = SelectObject(hdc, br);
    HGDIOBJ prevPen = SelectObject(hdc, pen);
    Polygon(hdc, pts, 3);
    SelectObject(hdc, prevPen);
    SelectObject(hdc, prevBr);
    DeleteObject(pen);
    DeleteObject(br);
}

// the mnemonic letter of a menu text ("&File" -> 'f'), 0 when none
WCHAR MnemonicOf(const WCHAR* s) {
    for (; s && *s; s++) {
        if (*s == L'&') {
            if (s[1] == L'&') {
                s++;
                continue;
            }
            return (WCHAR)towlower(s[1]);
        }
    }
    return 0;
}

} // namespace

int OwnerDrawMenuRecordCount() {
    return (int)gRecords.len;
}

void MarkMenuOwnerDrawn(HMENU menu) {
    if (!menu) {
        return;
    }
    MENUINFO mi{};
    mi.cbSize = sizeof(mi);
    mi.fMask = MIM_BACKGROUND;
    mi.hbrBack = GetMenuBgBrush();
    SetMenuInfo(menu, &mi);

    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        WCHAR buf[kMenuTextCapacity];
        MENUITEMINFOW mii{};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA | MIIM_STRING;
        mii.dwTypeData = buf;
        mii.cch = dimof(buf);
        buf[0] = 0;
        if (!GetMenuItemInfoW(menu, i, TRUE, &mii)) {
            continue;
        }
        if (mii.hSubMenu) {
            MarkMenuOwnerDrawn(mii.hSubMenu);
        }
        if ((mii.fType & MFT_OWNERDRAW) && IsOurRecord(mii.dwItemData)) {
            // themed before: the record stands, only the state and the kind
            // of its mark may differ (a radio mark set since)
            auto* rec = (OwnerDrawRecord*)mii.dwItemData;
            rec->state = mii.fState;
            rec->type = mii.fType & ~MFT_OWNERDRAW;
            continue;
        }
        auto* r = new OwnerDrawRecord();
        r->text = str::Dup(buf);
        r->type = mii.fType;
        r->state = mii.fState;
        r->id = mii.wID;
        r->subMenu = mii.hSubMenu;
        r->itemData = mii.dwItemData;
        gRecords.Append(r);

        MENUITEMINFOW set{};
        set.cbSize = sizeof(set);
        set.fMask = MIIM_FTYPE | MIIM_DATA;
        set.fType = mii.fType | MFT_OWNERDRAW;
        set.dwItemData = (ULONG_PTR)r;
        SetMenuItemInfoW(menu, i, TRUE, &set);
    }
}

void UndoOwnerDrawMenu(HMENU menu) {
    if (!menu) {
        return;
    }
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        MENUITEMINFOW mii{};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_FTYPE | MIIM_SUBMENU | MIIM_DATA;
        if (!GetMenuItemInfoW(menu, i, TRUE, &mii)) {
            continue;
        }
        if (mii.hSubMenu) {
            UndoOwnerDrawMenu(mii.hSubMenu);
        }
        if (!(mii.fType & MFT_OWNERDRAW) || !IsOurRecord(mii.dwItemData)) {
            continue;
        }
        auto* r = (OwnerDrawRecord*)mii.dwItemData;
        MENUITEMINFOW set{};
        set.cbSize = sizeof(set);
        set.fMask = MIIM_FTYPE | MIIM_DATA;
        set.fType = r->type & ~MFT_OWNERDRAW;
        set.dwItemData = r->itemData;
        if (!(r->type & MFT_SEPARATOR)) {
            set.fMask |= MIIM_STRING;
            set.dwTypeData = r->text;
        }
        SetMenuItemInfoW(menu, i, TRUE, &set);
        gRecords.Remove(r);
        FreeRecord(r);
    }
}

void FreeAllOwnerDrawMenuItems() {
    for (OwnerDrawRecord* r : gRecords) {
        FreeRecord(r);
    }
    gRecords.Reset();
    if (gMenuBgBrush) {
        DeleteObject(gMenuBgBrush);
        gMenuBgBrush = nullptr;
    }
}

void ApplyMenuTheme(HMENU menu) {
    if (gMenusOwnerDrawn || ThemeNeedsOwnerDraw()) {
        MarkMenuOwnerDrawn(menu);
    }
}

void MenuMeasureItem(HWND hwnd, MEASUREITEMSTRUCT* mis) {
    auto* r = (OwnerDrawRecord*)mis->itemData;
    if (!IsOurRecord(mis->itemData)) {
        return;
    }
    if (r->type & MFT_SEPARATOR) {
        mis->itemHeight = DpiScale(hwnd, 7);
        mis->itemWidth = 33;
        return;
    }
    HDC hdc = GetDC(hwnd);
    HGDIOBJ prev = SelectObject(hdc, GetMenuFont());
    const WCHAR* text = str::IsEmpty(r->text) ? L"Dummy" : r->text;
    RECT rc{};
    DrawTextW(hdc, text, -1, &rc, DT_SINGLELINE | DT_CALCRECT | DT_EXPANDTABS);
    int dx = rc.right - rc.left;
    if (str::FindChar(text, L'\t')) {
        SIZE sz{};
        GetTextExtentPoint32W(hdc, L"    ", 4, &sz);
        dx += sz.cx;
    }
    SelectObject(hdc, prev);
    ReleaseDC(hwnd, hdc);
    int pad = DpiScale(hwnd, 4);
    mis->itemHeight = (rc.bottom - rc.top) + 2 * pad;
    mis->itemWidth = dx + CheckMarkDx(hwnd) + 2 * DpiScale(hwnd, 8);
}

void MenuDrawItem(HWND hwnd, DRAWITEMSTRUCT* dis) {
    if (!IsOurRecord(dis->itemData)) {
        return;
    }
    auto* r = (OwnerDrawRecord*)dis->itemData;
    HDC hdc = dis->hDC;
    RECT rc = dis->rcItem;
    COLORREF bg = MenuBgColor();
    COLORREF fg = MenuTextColor();
    if (dis->itemState & (ODS_DISABLED | ODS_GRAYED)) {
        fg = MenuDisabledTextColor();
    }
    if (dis->itemState & ODS_SELECTED) {
        std::swap(bg, fg);
    }
    HBRUSH br = CreateSolidBrush(bg);
    FillRect(hdc, &rc, br);
    DeleteObject(br);

    int checkDx = CheckMarkDx(hwnd);
    if (r->type & MFT_SEPARATOR) {
        HPEN pen = CreatePen(PS_SOLID, 1, fg);
        HGDIOBJ prevPen = SelectObject(hdc, pen);
        int y = (rc.top + rc.bottom) / 2;
        MoveToEx(hdc, rc.left + checkDx, y, nullptr);
        LineTo(hdc, rc.right - DpiScale(hwnd, 8), y);
        SelectObject(hdc, prevPen);
        DeleteObject(pen);
        return;
    }
    HGDIOBJ prevFont = SelectObject(hdc, GetMenuFont());
    SetTextColor(hdc, fg);
    SetBkMode(hdc, TRANSPARENT);
    UINT hidePrefix = (dis->itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0;
    WCHAR* text = str::Dup(r->text ? r->text : L"");
    WCHAR* shortcut = (WCHAR*)str::FindChar(text, L'\t');
    if (shortcut) {
        *shortcut++ = 0;
    }
    RECT rt = rc;
    rt.left += checkDx;
    rt.top += DpiScale(hwnd, 4);
    // A right-to-left menu opens mirrored: its near side (DT_LEFT) is the
    // right one on the screen, the shortcut's the left one. The text reads
    // right to left; the keys in the order they are pressed.
    UINT reading = IsUIRightToLeft() ? DT_RTLREADING : 0;
    DrawTextW(hdc, text, -1, &rt, DT_SINGLELINE | DT_LEFT | DT_TOP | hidePrefix | reading);
    if (shortcut) {
        RECT rs = rt;
        rs.right -= checkDx / 2 + DpiScale(hwnd, 8);
        // not clipped at the rectangle's right: its last glyph may reach a
        // pixel beyond the width it measured
        DrawTextW(hdc, shortcut, -1, &rs, DT_SINGLELINE | DT_RIGHT | DT_TOP | DT_NOCLIP | hidePrefix);
    }
    str::Free(text);
    SelectObject(hdc, prevFont);

    if (dis->itemState & ODS_CHECKED) {
        int midY = (rc.top + rc.bottom) / 2;
        if (r->type & MFT_RADIOCHECK) {
            HBRUSH dot = CreateSolidBrush(fg);
            HGDIOBJ prevBr = SelectObject(hdc, dot);
            HGDIOBJ prevPen = SelectObject(hdc, GetStockObject(NULL_PEN));
            int d = DpiScale(hwnd, 6);
            int cx = rc.left + checkDx / 2 + DpiScale(hwnd, 1);
            Ellipse(hdc, cx - d / 2, midY - d / 2, cx + d / 2 + 1, midY + d / 2 + 1);
            SelectObject(hdc, prevPen);
            SelectObject(hdc, prevBr);
            DeleteObject(dot);
        } else {
            HPEN pen = CreatePen(PS_SOLID, 2, fg);
            HGDIOBJ prevPen = SelectObject(hdc, pen);
            // a tick as wide as a third of the check's room, centred on the
            // row: fixed insets from the row's edges leave only a dash
            // between them on a row of one line of text
            int half = std::max(DpiScale(hwnd, 3), checkDx * 3 / 10);
            int cx = rc.left + checkDx / 2;
            POINT pts[3] = {{cx - half, midY}, {cx - half / 3, midY + half * 2 / 3}, {cx + half, midY - half * 2 / 3}};
            Polyline(hdc, pts, 3);
            SelectObject(hdc, prevPen);
            DeleteObject(pen);
        }
    }
    if (r->subMenu) {
        DrawSubmenuArrow(hwnd, hdc, rc, fg);
        ExcludeClipRect(hdc, rc.left, rc.top, rc.right, rc.bottom);
    }
}

LRESULT MenuOnMenuChar(WCHAR ch, HMENU menu) {
    // the system finds mnemonics only in item texts it draws itself
    WCHAR want = (WCHAR)towlower(ch);
    int n = GetMenuItemCount(menu);
    int found = -1;
    int nFound = 0;
    for (int i = 0; i < n; i++) {
        MENUITEMINFOW mii{};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_STATE;
        if (!GetMenuItemInfoW(menu, i, TRUE, &mii) || !(mii.fType & MFT_OWNERDRAW) || !IsOurRecord(mii.dwItemData)) {
            continue;
        }
        if (mii.fState & MFS_DISABLED) {
            continue;
        }
        auto* r = (OwnerDrawRecord*)mii.dwItemData;
        if (MnemonicOf(r->text) == want) {
            if (found < 0) {
                found = i;
            }
            nFound++;
        }
    }
    if (found < 0) {
        return MAKELRESULT(0, MNC_IGNORE);
    }
    // a letter shared by several items only moves the highlight
    return MAKELRESULT(found, nFound == 1 ? MNC_EXECUTE : MNC_SELECT);
}
