// The process-wide list that maps window handles to their toolkit objects.
#include "base/SmallArray.h"
#include "toolkit/WindowBase.h"

// Holds the objects without owning them; the destructor of WindowBase takes its object out through
// Destroy, so no entry outlives its object.
static SmallArray<WindowBase*> gWndList;
// handles that lookups ignore
static SmallArray<HWND> gWndSkipList;

WindowBase* WndListFindByHwnd(HWND hwnd) {
    // A null handle would match a listed object whose hwnd is null, so it is refused first.
    if (!hwnd || gWndSkipList.Find(hwnd) >= 0) {
        return nullptr;
    }
    for (WindowBase* w : gWndList) {
        if (w->hwnd == hwnd) {
            return w;
        }
    }
    return nullptr;
}

static bool RemoveAll(WindowBase* w) {
    bool removed = false;
    int idx;
    // Searches anew after each removal, since removing an entry can move others.
    while ((idx = gWndList.Find(w)) >= 0) {
        gWndList.RemoveAtFast((size_t)idx);
        removed = true;
    }
    return removed;
}

void WndListAdd(WindowBase* w) {
    if (RemoveAll(w)) {
        _uploadDebugReport("report", false, false);
    }
    gWndList.Append(w);
}

bool WndListRemove(WindowBase* w) {
    return RemoveAll(w);
}

void WndListAddToSkipList(HWND hwnd) {
    gWndSkipList.Append(hwnd);
}

int WndListCount() {
    return gWndList.Isize();
}
