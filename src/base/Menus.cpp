/*
 * Wraps the Win32 menu calls that check, enable, remove, empty and rename items. Items are found
 * by command id, except when a menu is emptied, which works by position. Text given as UTF-8 is
 * widened and passed to the WCHAR overload, which logs and reports a failed change.
 */
#include "base/Menus.h"

#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/SysInfo.h"

void MenuSetChecked(HMENU m, int id, bool isChecked) {
    ReportIf(id < 0);
    CheckMenuItem(m, (UINT)id, MF_BYCOMMAND | (isChecked ? MF_CHECKED : MF_UNCHECKED));
}

bool MenuSetEnabled(HMENU m, int id, bool isEnabled) {
    ReportIf(id < 0);
    DWORD res = EnableMenuItem(m, (UINT)id, MF_BYCOMMAND | (isEnabled ? MF_ENABLED : MF_GRAYED));
    // EnableMenuItem returns the item's previous state, or -1 when no item has the id.
    return res != (DWORD)-1;
}

void MenuRemove(HMENU m, int id) {
    ReportIf(id < 0);
    RemoveMenu(m, (UINT)id, MF_BYCOMMAND);
}

static bool IsKept(HMENU sub, const HMENU* keep, int nKeep) {
    for (int i = 0; i < nKeep; i++) {
        if (keep[i] == sub) {
            return true;
        }
    }
    return false;
}

// Menus are rebuilt often: a sub-menu only removed from its parent would stay
// alive, one leaked handle per rebuild.
void MenuEmpty(HMENU m, const HMENU* keep, int nKeep) {
    // Position 0 is taken each time because the remaining items move down; on an empty menu the
    // removal fails, which ends the loop.
    for (;;) {
        HMENU sub = GetSubMenu(m, 0);
        BOOL ok;
        if (sub && !IsKept(sub, keep, nKeep)) {
            ok = DeleteMenu(m, 0, MF_BYPOSITION);
        } else {
            // RemoveMenu detaches a kept sub-menu without destroying its handle; plain items,
            // which have no sub-menu, also go this way.
            ok = RemoveMenu(m, 0, MF_BYPOSITION);
        }
        if (!ok) {
            return;
        }
    }
}

void MenuSetText(HMENU m, int id, const WCHAR* s) {
    ReportIf(id < 0);
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof(mii);
    // Only the text is replaced; the item's id, state and sub-menu stay as they are.
    mii.fMask = MIIM_STRING;
    mii.dwTypeData = (WCHAR*)s;
    mii.cch = (UINT)str::Len(s);
    if (!SetMenuItemInfoW(m, (UINT)id, FALSE, &mii)) {
        logf("MenuSetText(): id=%d, s='%s'\n", id, s ? ToUtf8Temp(s) : "(null)");
        LogLastError(0);
        ReportIf(true);
    }
}

void MenuSetText(HMENU m, int id, const char* s) {
    MenuSetText(m, id, ToWStrTemp(s));
}

char* EscapeMenuAmpersandsTemp(const char* s) {
    return str::ReplaceTemp(s, "&", "&&");
}
