// Menu items by command id, and emptying menus that hold sub-menus.
#include <gtest/gtest.h>

#include <string>

#include "../base/ReportWatch.h"
#include "base/Menus.h"

namespace {

constexpr int kIdOpen = 101;
constexpr int kIdClose = 102;
constexpr int kIdMissing = 999;

// The struct starts zeroed, so an id that isn't in the menu reads as state 0, which looks the same
// as unchecked and enabled. The EXPECT_TRUE checks on the same item are what show that it was
// found.
UINT ItemState(HMENU m, int id) {
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_STATE;
    GetMenuItemInfoW(m, id, FALSE, &mii);
    return mii.fState;
}

// FALSE-like lookup failures show up as an empty string, because the buffer starts zeroed; text
// past 127 characters is cut.
std::wstring ItemText(HMENU m, int id) {
    WCHAR buf[128]{};
    GetMenuStringW(m, id, buf, dimof(buf), MF_BYCOMMAND);
    return buf;
}

TEST(Menus, ItemsByCommandId) {
    ReportWatch reports;
    HMENU m = CreatePopupMenu();
    AppendMenuW(m, MF_STRING, kIdOpen, L"&Open");
    AppendMenuW(m, MF_STRING, kIdClose, L"&Close");

    MenuSetChecked(m, kIdOpen, true);
    EXPECT_TRUE(ItemState(m, kIdOpen) & MFS_CHECKED);
    MenuSetChecked(m, kIdOpen, false);
    EXPECT_FALSE(ItemState(m, kIdOpen) & MFS_CHECKED);

    EXPECT_TRUE(MenuSetEnabled(m, kIdClose, false));
    EXPECT_TRUE(ItemState(m, kIdClose) & MFS_GRAYED);
    EXPECT_TRUE(MenuSetEnabled(m, kIdClose, true));
    EXPECT_FALSE(ItemState(m, kIdClose) & MFS_GRAYED);
    // The result tells whether the item was found, not its former state: both calls on kIdClose
    // return true, though it was enabled before one and grayed before the other.
    EXPECT_FALSE(MenuSetEnabled(m, kIdMissing, false));

    // The literal is split after \x96 because f is a hex digit and would otherwise be read as part
    // of the escape.
    MenuSetText(m, kIdOpen, "\xC3\x96" "ffnen\tCtrl+O"); // UTF-8 Ö
    EXPECT_EQ(ItemText(m, kIdOpen), L"\u00d6ffnen\tCtrl+O");
    EXPECT_EQ(reports.Count(), 0);
    MenuSetText(m, kIdMissing, "nowhere");
    EXPECT_EQ(reports.Count(), 1);
    EXPECT_EQ(reports.Last(), "true");

    MenuRemove(m, kIdOpen);
    EXPECT_EQ(GetMenuItemCount(m), 1);
    MenuSetChecked(m, -1, true);
    EXPECT_EQ(reports.Last(), "id < 0");
    DestroyMenu(m);
}

TEST(Menus, EmptyDestroysSubMenusNotKept) {
    HMENU m = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    HMENU subSub = CreatePopupMenu();
    HMENU kept = CreatePopupMenu();
    AppendMenuW(subSub, MF_STRING, kIdClose, L"deep");
    AppendMenuW(sub, MF_POPUP, (UINT_PTR)subSub, L"more");
    AppendMenuW(m, MF_STRING, kIdOpen, L"item");
    AppendMenuW(m, MF_POPUP, (UINT_PTR)sub, L"sub");
    AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(m, MF_POPUP, (UINT_PTR)kept, L"kept");

    // Emptying destroys sub, and subSub along with it, but only detaches the menus in the list,
    // here one entry.
    MenuEmpty(m, &kept, 1);
    EXPECT_EQ(GetMenuItemCount(m), 0);
    EXPECT_FALSE(IsMenu(sub));
    EXPECT_FALSE(IsMenu(subSub));
    EXPECT_TRUE(IsMenu(kept));

    // an empty menu is left at once
    MenuEmpty(m);
    EXPECT_EQ(GetMenuItemCount(m), 0);
    // After the detach, destroying m no longer reaches kept, so it needs its own call.
    DestroyMenu(kept);
    DestroyMenu(m);
}

// Each ampersand is doubled by itself, without regard to its neighbours, so "&&" becomes four. In
// menu text a doubled ampersand shows as one, while a single one marks the access key.
TEST(Menus, EscapeAmpersands) {
    struct Case {
        const char* s;
        const char* want;
    } cases[] = {
        {"a&b", "a&&b"},
        {"&&", "&&&&"},
        {"Tom & Jerry & co.pdf", "Tom && Jerry && co.pdf"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(EscapeMenuAmpersandsTemp(c.s), c.want) << c.s;
    }
}

} // namespace
