// The search's display over the canvas: which windows show one, and its text.
#include "base/BaseUtil.h"
#include "ui/canvas/Canvas.h"
#include "ui/find/FindStatus.h"

namespace {

// windows whose canvas shows the display; a window that went is dropped on
// the next look
SmallArray<MainWindow*> gShownIn;

int ShownIdx(MainWindow* win) {
    for (size_t i = 0; i < gShownIn.len; i++) {
        if (!IsMainWindowValid(gShownIn[i])) {
            gShownIn.RemoveAt(i--);
            continue;
        }
        if (gShownIn[i] == win) {
            return (int)i;
        }
    }
    return -1;
}

} // namespace

bool FindStatusIsShown(MainWindow* win) {
    return ShownIdx(win) >= 0;
}

void FindStatusShow(MainWindow* win) {
    if (ShownIdx(win) < 0) {
        gShownIn.Append(win);
    }
    ShowCanvasMessage(win, nullptr, 0);
}

bool FindStatusUpdateProgress(MainWindow* win, const char* msg, int perc) {
    (void)perc;
    if (ShownIdx(win) < 0) {
        return false;
    }
    ShowCanvasMessage(win, msg, 0);
    return true;
}

void FindStatusSetResult(MainWindow* win, const char* msg, bool highlight) {
    (void)highlight;
    if (ShownIdx(win) >= 0) {
        ShowCanvasMessage(win, msg, 0);
    }
}

bool FindStatusRemove(MainWindow* win) {
    int idx = ShownIdx(win);
    if (idx < 0) {
        return false;
    }
    gShownIn.RemoveAt(idx);
    ShowCanvasMessage(win, nullptr, 0);
    return true;
}

const char* FindStatusText(MainWindow* win) {
    return ShownIdx(win) >= 0 ? win->canvasMessage : nullptr;
}
