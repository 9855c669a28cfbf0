// Menu items addressed by command id, for the menu bar and context menus.
// A negative id is a programming error and is reported.
#pragma once

#include "base/BaseUtil.h"

void MenuSetChecked(HMENU m, int id, bool isChecked);
// true when the menu has an item with the id
bool MenuSetEnabled(HMENU m, int id, bool isEnabled);
void MenuRemove(HMENU m, int id);
// Removes every item. Sub-menus are destroyed with their items, except those
// listed in keep, which the caller goes on using: they are only detached.
void MenuEmpty(HMENU m, const HMENU* keep = nullptr, int nKeep = 0);
void MenuSetText(HMENU m, int id, const WCHAR* s);
void MenuSetText(HMENU m, int id, const char* s);
// a copy with "&" doubled, so that it shows as itself in a menu (temporary)
char* EscapeMenuAmpersandsTemp(const char* s);
