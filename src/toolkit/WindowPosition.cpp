#include "toolkit/WindowPosition.h"

#include "base/WindowPlacement.h"

// width to height of a portrait page (an 8.5 x 11 inch sheet)
static int PageWidthForHeight(int height) {
    return (int)(height * 17.0 / 22.0);
}

void EnsureWindowRectVisible(Rect& r) {
    Rect work = GetWorkAreaRect(r, nullptr);
    if (r.dx < kMinWindowExtent || r.dx > work.dx) {
        r.dx = std::min(work.dx, PageWidthForHeight(work.dy));
    }
    if (r.dy < kMinWindowExtent || r.dy > work.dy) {
        r.dy = work.dy;
    }
    // the upper half of the caption must be reachable to move the window
    int halfCaption = GetSystemMetrics(SM_CYCAPTION) / 2;
    Rect captionStrip(r.x, r.y + halfCaption, r.dx, halfCaption);
    if (captionStrip.Intersect(work).IsEmpty()) {
        r.x = work.x;
        r.y = work.y;
    }
}

// centred within the work area, also where a task bar on the left makes it
// start right of the screen's edge
Rect GetDefaultWindowPos() {
    Rect work = GetWorkAreaRect(Rect(), nullptr);
    int dx = std::min(work.dx, PageWidthForHeight(work.dy));
    return Rect(work.x + (work.dx - dx) / 2, work.y, dx, work.dy);
}
