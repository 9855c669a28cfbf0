// Canvas tooltips, kept in a small table by canvas window: the canvas's
// state lives in its MainWindow, but a tooltip is needed only by the
// canvases the pointer visited.
#include "base/BaseUtil.h"
#include "base/FontCache.h"
#include "base/SmallArray.h"
#include "toolkit/TooltipCtrl.h"
#include "ui/canvas/CanvasTooltip.h"
#include "ui/frame/RtlLayout.h"

namespace {

// A row pairs a canvas window with the tooltip it owns. ShowCanvasTooltip adds the row on first
// use, hiding keeps it for the next text, and DeleteCanvasTooltip removes it; a row left behind
// could match a later window given the same handle.
struct CanvasTooltip {
    HWND hwndCanvas = nullptr;
    TooltipCtrl* tooltip = nullptr;
};

SmallArray<CanvasTooltip> gCanvasTooltips;

// The index holds only until the table changes; -1 means the canvas has no tooltip yet.
int FindCanvasTooltip(HWND hwndCanvas) {
    for (int i = 0; i < (int)gCanvasTooltips.len; i++) {
        if (gCanvasTooltips[i].hwndCanvas == hwndCanvas) {
            return i;
        }
    }
    return -1;
}

TooltipCtrl* GetOrCreateTooltip(HWND hwndCanvas) {
    int idx = FindCanvasTooltip(hwndCanvas);
    if (idx >= 0) {
        return gCanvasTooltips[idx].tooltip;
    }
    auto* tooltip = new TooltipCtrl();
    TooltipCreateArgs args;
    args.parent = hwndCanvas;
    args.font = GetDefaultGuiFont();
    args.isRtl = IsUIRightToLeft();
    // A failed creation leaves no row, so the next call tries again.
    if (!tooltip->Create(args)) {
        delete tooltip;
        return nullptr;
    }
    gCanvasTooltips.Append(CanvasTooltip{hwndCanvas, tooltip});
    return tooltip;
}

} // namespace

void ShowCanvasTooltip(HWND hwndCanvas, const char* text, Rect rc) {
    // Null or empty text hides the tooltip without creating one.
    if (!text || !*text) {
        HideCanvasTooltip(hwndCanvas);
        return;
    }
    if (TooltipCtrl* tooltip = GetOrCreateTooltip(hwndCanvas)) {
        tooltip->SetSingle(text, rc, true);
    }
}

void HideCanvasTooltip(HWND hwndCanvas) {
    int idx = FindCanvasTooltip(hwndCanvas);
    if (idx >= 0) {
        gCanvasTooltips[idx].tooltip->Delete();
    }
}

void DeleteCanvasTooltip(HWND hwndCanvas) {
    int idx = FindCanvasTooltip(hwndCanvas);
    if (idx < 0) {
        return;
    }
    // Take the pointer before RemoveAt, after which idx no longer refers to this row.
    TooltipCtrl* tooltip = gCanvasTooltips[idx].tooltip;
    gCanvasTooltips.RemoveAt(idx);
    tooltip->Destroy();
    delete tooltip;
}
