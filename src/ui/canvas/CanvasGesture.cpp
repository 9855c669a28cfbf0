// Touch gestures over a fixed-page canvas: pinch zoom, panning with page
// flicks, rotation, two-finger tap and press-and-tap.
#include "base/BaseUtil.h"
#include "base/DynamicFunctions.h"
#include "view/DisplayModel.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/CanvasInput.h"
#include "ui/frame/Frame.h"

namespace {

// a horizontal flick this fast (pixels per message) turns a page
constexpr int kFlickMinDx = 26;

// Each message zooms by the ratio to the previous message's distance, because startArg is replaced
// at the end: fingers going from 200 to 220 apart give a factor of 1.1, and from 220 to 242
// another 1.1 on top of the current zoom.
void OnGestureZoom(MainWindow* win, const GESTUREINFO& gi, double arg) {
    // a pinch whose start distance is unknown or 0 gives no factor
    if (!(gi.dwFlags & GF_BEGIN) && win->touchState.startArg > 0) {
        // Gesture positions are in screen coordinates; the fixed point of the zoom is given in the
        // canvas's own.
        POINT pt = {gi.ptsLocation.x, gi.ptsLocation.y};
        ScreenToClient(win->hwndCanvas, &pt);
        Point fix(pt.x, pt.y);
        float factor = (float)(arg / win->touchState.startArg);
        SmartZoom(win, ScaledCurrentZoom(win, factor), &fix, false);
    }
    win->touchState.startArg = arg;
}

// A positive dx moves the view right. A page without horizontal scrolling counts as blocked in
// both directions, so a flick can turn it at once.
bool PanBlocked(DisplayModel* dm, int dx) {
    if (dx > 0) {
        return !(dm->NeedHScroll() && dm->CanScrollRight());
    }
    if (dx < 0) {
        return !(dm->NeedHScroll() && dm->CanScrollLeft());
    }
    return !dm->NeedHScroll();
}

void OnGesturePan(MainWindow* win, DisplayModel* dm, const GESTUREINFO& gi) {
    auto& ts = win->touchState;
    Point pt(gi.ptsLocation.x, gi.ptsLocation.y);
    if (gi.dwFlags == GF_BEGIN) {
        ts.panStarted = true;
        ts.panPos = pt;
        ts.panScrollOrigX = GetScrollPos(win->hwndCanvas, SB_HORZ);
        return;
    }
    if (!ts.panStarted) {
        return;
    }
    // Previous minus current position: a finger going left from 300 to 260 gives dx 40 and moves
    // the view right.
    int dx = ts.panPos.x - pt.x;
    int dy = ts.panPos.y - pt.y;
    ts.panPos = pt;
    // The movement must be mainly horizontal: in an inertia message dx 30 with dy 10 is a flick,
    // dx 30 with dy 40 is not.
    bool flick = (gi.dwFlags & GF_INERTIA) && std::abs(dx) > std::max(kFlickMinDx, std::abs(dy));
    if (PanBlocked(dm, dx) && flick) {
        if (dx < 0) {
            win->ctrl->GoToPrevPage(false);
            // Going back lands on the right edge of the previous page, going forward on the left
            // edge of the next.
            dm->ScrollXTo(dm->GetCanvasSize().dx - dm->GetViewPort().dx);
        } else if (dx > 0) {
            win->ctrl->GoToNextPage();
            dm->ScrollXTo(0);
        }
        // The inertia messages still to come are ignored until the next GF_BEGIN, so one flick
        // turns one page.
        ts.panStarted = false;
        return;
    }
    bool couldLeft = dm->CanScrollLeft();
    bool couldRight = dm->CanScrollRight();
    win->MoveDocBy(dx, dy);
    // Reaching or leaving a horizontal edge ends the pan, so its remaining inertia cannot go on to
    // turn the page.
    if (couldLeft != dm->CanScrollLeft() || couldRight != dm->CanScrollRight()) {
        ts.panStarted = false;
    }
}

// Acts once, when the fingers lift. The argument 0 to 65535 spans -2π to 2π, and the sign is then
// flipped: 40960 comes out near -90 degrees and rotates by -90. Up to 45 degrees either way
// nothing happens.
void OnGestureRotate(DisplayModel* dm, const GESTUREINFO& gi, double arg) {
    if (gi.dwFlags != GF_END) {
        return;
    }
    constexpr double kPi = 3.14159265358979;
    double degrees = -(arg / 65535.0 * 4 * 3.14159265 - 6.2831853) * 180 / kPi;
    if (degrees > 120 || degrees < -120) {
        dm->RotateBy(180);
    } else if (degrees < -45) {
        dm->RotateBy(-90);
    } else if (degrees > 45) {
        dm->RotateBy(90);
    }
}

} // namespace

void AskForAllGestures(HWND hwndCanvas) {
    // a system without gestures has no such call to make
    if (!DynSetGestureConfig) {
        return;
    }
    // A single entry with id 0 stands for all gestures at once.
    GESTURECONFIG gc = {0, GC_ALLGESTURES, 0};
    dynamic::SetGestureConfig(hwndCanvas, 0, 1, &gc, sizeof(gc));
}

void OnGestureInfo(MainWindow* win, const GESTUREINFO& gi) {
    DisplayModel* dm = win->AsFixed();
    if (!dm) {
        return;
    }
    double arg = (double)(u32)(gi.ullArguments & 0xFFFFFFFF);
    switch (gi.dwID) {
        case GID_ZOOM:
            OnGestureZoom(win, gi, arg);
            break;
        case GID_PAN:
            OnGesturePan(win, dm, gi);
            break;
        case GID_ROTATE:
            OnGestureRotate(dm, gi, arg);
            break;
        case GID_TWOFINGERTAP:
            ToggleFullScreen(win, false);
            break;
        case GID_PRESSANDTAP:
            // Only the first message of the gesture toggles, or later ones would switch the zoom
            // back.
            if (gi.dwFlags == GF_BEGIN) {
                win->ToggleZoom();
            }
            break;
    }
}

LRESULT OnGesture(MainWindow* win, UINT msg, WPARAM wp, LPARAM lp) {
    if (!dynamic::HasGestureApi()) {
        return DefWindowProcW(win->hwndFrame, msg, wp, lp);
    }
    auto hgi = (HGESTUREINFO)lp;
    GESTUREINFO gi = {};
    gi.cbSize = sizeof(GESTUREINFO);
    if (dynamic::GetGestureInfo(hgi, &gi)) {
        OnGestureInfo(win, gi);
    }
    // A handled gesture message leaves its handle to the receiver to close, even when reading its
    // information failed.
    dynamic::CloseGestureInfoHandle(hgi);
    return 0;
}
