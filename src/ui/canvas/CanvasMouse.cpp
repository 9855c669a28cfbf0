// Mouse buttons, pointer movement and the cursor over a fixed-page canvas:
// scrolling by dragging, middle-button auto-scroll, moving and resizing the
// selected annotation, following links, starting selections, presentation
// clicks and the context menu.
#include <windowsx.h>

#include <cmath>

#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "base/BaseUtil.h"
#include "base/Log.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "engines/Annotation.h"
#include "view/Annotations.h"
#include "view/DisplayModel.h"
#include "view/ViewSettings.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/CanvasInput.h"
#include "ui/canvas/CanvasTooltip.h"
#include "ui/toolbar/Toolbar.h"
#include "ui/canvas/Selection.h"
#include "ui/annotations/EditAnnotations.h"
#include "ui/commands/CommandOps.h"
#include "ui/commands/LinkHandler.h"
#include "ui/frame/Frame.h"
#include "ui/integration/SourceSync.h"
#include "ui/menus/Menus.h"
#include "ui/notifications/Notifications.h"
#include "ui/services/CursorPosition.h"
#include "ui/services/DocumentWork.h"
#include "view/Synchronizer.h"

namespace {

constexpr int kDragCursorResId = 132;
// dragPrevPos right after entering presentation: the cursor hides at once
const Point kPresentationEnteredPos(-2, -3);

// Loaded on first use by DragCursor() and then shared by every window that this code serves.
HCURSOR gDragCursor = nullptr;
// set while the canvas gives up the capture itself: the capture change
// that follows is no loss
bool gReleasingCapture = false;

// Only marks the annotation as the current tab's selection and asks for a repaint; it opens no
// window itself. With no current tab just the repaint is left.
void DefaultAnnotationEditorOpener(MainWindow* win, Annotation* annot) {
    if (WindowTab* tab = win->CurrentTab()) {
        tab->selectedAnnotation = annot;
        tab->scrolledToSelectedAnnotation = false;
    }
    ScheduleRepaint(win, 0);
}

// every kind of link goes through the window's link handler, which checks
// addresses and files before anything leaves the viewer
void DefaultLinkFollower(MainWindow* win, IPageDestination* dest) {
    if (win->linkHandler && dest) {
        win->linkHandler->GotoLink(dest);
    }
}

// the annotation hover notification
constexpr int kAnnotationNotifTimeoutMs = 3000;
constexpr int kAnnotationNotifDelayMs = 1000;

// A failed load is not remembered: gDragCursor stays null, the system's size-all cursor stands in,
// and the next call tries again. LoadCursorW returns shared cursors, so the handle must not be
// destroyed.
HCURSOR DragCursor() {
    if (!gDragCursor) {
        gDragCursor = LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kDragCursorResId));
    }
    return gDragCursor ? gDragCursor : LoadCursorW(nullptr, IDC_SIZEALL);
}

// This code hides the pointer with SetCursor(nullptr), so a null cursor handle is the sign that it
// is hidden. Callers ask before setting a cursor, so that a drag does not bring back one that a
// presentation has hidden.
bool IsCursorShown() {
    return GetCursor() != nullptr;
}

// The macros keep the sign of both halves. While the canvas has the capture the pointer may be
// left of or above it: x = -5 arrives as 0xFFFB, and a plain LOWORD would turn that into 65531.
Point PointFromLParam(LPARAM lp) {
    return Point(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
}

void SetArrowCursor() {
    SetCursorCached(IDC_ARROW);
}

void SetTextOrArrowCursor(DisplayModel* dm, Point pt) {
    SetCursorCached(dm->IsOverText(pt) ? IDC_IBEAM : IDC_ARROW);
}

// The speeds are cleared together with the timer because OnMiddleButtonDown starts the timer
// without setting them: an old speed would scroll the page before the pointer has moved.
// mouseAction is left alone, so callers that end the scrolling reset it themselves.
void StopAutoScroll(MainWindow* win) {
    KillTimer(win->hwndCanvas, kAutoScrollTimerId);
    win->xScrollSpeed = 0;
    win->yScrollSpeed = 0;
}

// Brush and bitmap are made once and stay with the window for all later moves. If the brush could
// not be made, DrawMovePattern draws nothing and the move still works, only without its outline.
void CreateMovePattern(MainWindow* win) {
    if (win->brMovePattern) {
        return;
    }
    // a 50 % checkerboard: XOR-ed twice at one place it is gone again
    static const WORD bits[8] = {0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555};
    // CreateBitmap expects each row padded to 16 bits, so the eight pixels of a row take one WORD.
    win->bmpMovePattern = CreateBitmap(8, 8, 1, 1, bits);
    ReportIf(!win->bmpMovePattern);
    win->brMovePattern = CreatePatternBrush(win->bmpMovePattern);
    ReportIf(!win->brMovePattern);
}

// Calls come in pairs with the same point and size: the first shows the outline, the second wipes
// it. StartAnnotationMove draws at the press, OnMouseMove wipes at dragPrevPos and draws at the
// new point, EndAnnotationDrag wipes the last one. annotationMoveOffset must not change in
// between, and the canvas must not be repainted under the outline, or remains stay on the screen.
void DrawMovePattern(MainWindow* win, Point pt, Size size) {
    if (!win->brMovePattern) {
        return;
    }
    HDC hdc = GetDC(win->hwndCanvas);
    HGDIOBJ prev = SelectObject(hdc, win->brMovePattern);
    pt.x += win->annotationMoveOffset.x;
    pt.y += win->annotationMoveOffset.y;
    PatBlt(hdc, pt.x, pt.y, size.dx, size.dy, PATINVERT);
    SelectObject(hdc, prev);
    ReleaseDC(win->hwndCanvas, hdc);
}

const char* kAnnotationRectWork = "annotation rectangle";

// The rectangle a move or a resize gives an annotation, set once no render
// has the document; a newer one of the same drag replaces it while it waits.
class AnnotationRectWork : public DocumentWork {
  public:
    WindowTab* tab;
    Annotation* annot;
    RectF rect;
    // Tells AfterRun whether Run really changed the annotation; when the tab was switched or the
    // annotation is gone, nothing is rendered again.
    bool set = false;
    AnnotationRectWork(WindowTab* tab, Annotation* annot, RectF rect) : tab(tab), annot(annot), rect(rect) {
    }
    void Run(MainWindow* win, DocController*) override {
        // the annotation may have been deleted meanwhile
        if (win->CurrentTab() == tab && IsAnnotationInDocument(tab, annot)) {
            SetRect(annot, rect);
            set = true;
        }
    }
    // the pages are drawn again without the document held: that waits for
    // a render under way
    void AfterRun(MainWindow* win) override {
        if (set) {
            MainWindowRerender(win, false);
            // the document has changes to save now: the toolbar says so
            ToolbarUpdateStateForWindow(win, true);
        }
    }
};

// The rectangle the user last gave the annotation: one still waiting for
// the document (a render has it) is where a further move or resize starts,
// else that further one, which replaces the waiting one, would undo it.
RectF RectAsLastSet(MainWindow* win, Annotation* annot) {
    // The cast relies on the key: work queued under kAnnotationRectWork has to be an
    // AnnotationRectWork, as SetRectWhenDocumentFree makes it. Other work needs a key of its own.
    auto* waiting = (AnnotationRectWork*)WaitingDocumentWork(win, kAnnotationRectWork);
    return waiting && waiting->tab == win->CurrentTab() && waiting->annot == annot ? waiting->rect
                                                                                  : annot->GetRect();
}

void SetRectWhenDocumentFree(MainWindow* win, Annotation* annot, RectF rect) {
    // The tab is noted now, not when the work runs. If the user switches tabs while it waits, Run
    // sees a different current tab and drops the rectangle.
    RunWhenDocumentFree(win, kAnnotationRectWork, new AnnotationRectWork(win->CurrentTab(), annot, rect));
}

// the annotation of a resize or move puts its rectangle back (or keeps it)
// and the drag state is cleared
void EndAnnotationDrag(MainWindow* win, bool restore) {
    Annotation* annot = win->annotationBeingMoved;
    bool resizing = win->annotationResizing;
    // During a move the annotation itself is not touched, only its outline travels. Drawing that
    // once more at dragPrevPos, where it was last drawn, removes it.
    if (annot && !resizing) {
        DrawMovePattern(win, win->dragPrevPos, win->annotationMoveSize);
    }
    win->annotationBeingMoved = nullptr;
    win->annotationResizing = false;
    // A resize has been setting rectangles on every pointer movement, so giving it up means
    // setting the original again. A move that is given up has changed nothing yet, so restore has
    // no effect on it.
    if (annot && resizing && restore) {
        SetRectWhenDocumentFree(win, annot, win->annotationOrigRect);
    }
}

// Each step starts from the original rectangle and the point of the press, not from the step
// before. Rounding to pixels therefore does not add up, and an edge held at the minimum size
// follows the pointer again as soon as it comes back.
void ResizeAnnotation(MainWindow* win, Point pt) {
    Annotation* annot = win->annotationBeingMoved;
    DisplayModel* dm = win->AsFixed();
    RectF r = ResizedAnnotationRect(dm, annot->PageNo(), win->annotationOrigRect, win->annotationResizeHandle,
                                    win->dragStart, pt);
    SetRectWhenDocumentFree(win, annot, r);
}

// Called when the button goes up, after EndAnnotationDrag has cleared annotationBeingMoved; that
// is why the annotation is a parameter. dragStart and annotationMoveOffset still hold the values
// of the press.
void MoveAnnotation(MainWindow* win, Annotation* annot, Point pt) {
    DisplayModel* dm = win->AsFixed();
    // The corner decides about the page, not the pointer. With an offset of (-30, -10) a release
    // at (200, 100) tests the point (170, 90); if that is on another page or on none, the
    // annotation stays where it was.
    Point topLeft(pt.x + win->annotationMoveOffset.x, pt.y + win->annotationMoveOffset.y);
    // onto another page an annotation does not move
    if (dm->GetPageNoByPoint(topLeft) != annot->PageNo()) {
        return;
    }
    // the pointer's way in page units moves the rectangle: its size stays
    // exact (a size taken from whole pixels would shrink it a little on
    // every move) and on a rotated page the axes follow the rotation
    int pageNo = annot->PageNo();
    // Only the difference of the two points counts. With two pixels to a page unit on an unrotated
    // page, dragging 100 pixels to the right adds 50 to r.x.
    PointF from = dm->CvtFromScreen(win->dragStart, pageNo);
    PointF to = dm->CvtFromScreen(pt, pageNo);
    RectF r = RectAsLastSet(win, annot);
    r.x += to.x - from.x;
    r.y += to.y - from.y;
    SetRectWhenDocumentFree(win, annot, r);
}

// Works from the selected annotation and not from the one under the pointer, because a handle
// reaches a little beyond the rectangle. On success it sets up the whole drag, capture included:
// OnMouseLeftButtonDown returns then without calling OnDraggingStart.
bool StartAnnotationResize(MainWindow* win, Point pt) {
    WindowTab* tab = win->CurrentTab();
    Annotation* sel = tab ? tab->selectedAnnotation : nullptr;
    if (!sel || !IsResizeableAnnotation(sel->Type())) {
        return false;
    }
    int handle = GetAnnotationResizeHandleAt(win, pt, sel);
    if (handle == 0) {
        return false;
    }
    win->annotationResizeHandle = handle;
    win->annotationResizing = true;
    win->annotationBeingMoved = sel;
    win->dragStart = pt;
    // EndAnnotationDrag returns to this rectangle when the resize is cancelled, and every step is
    // computed from it, so it must not change during the drag.
    win->annotationOrigRect = RectAsLastSet(win, sel);
    SetCapture(win->hwndCanvas);
    win->mouseAction = MouseAction::Dragging;
    win->dragRightClick = false;
    win->dragPrevPos = pt;
    return true;
}

// Prepares the outline only; capture, mouseAction and dragPrevPos follow in OnDraggingStart, which
// OnMouseLeftButtonDown calls next with the same point. That keeps dragPrevPos equal to where the
// outline was first drawn.
void StartAnnotationMove(MainWindow* win, Annotation* annot, Point pt) {
    DisplayModel* dm = win->AsFixed();
    win->annotationBeingMoved = annot;
    CreateMovePattern(win);
    Rect r = dm->CvtToScreen(annot->PageNo(), RectAsLastSet(win, annot));
    win->annotationMoveSize = r.Size();
    // The way from the pointer to the top left corner, mostly negative: a corner at (170, 90)
    // pressed at (200, 100) gives (-30, -10). It has to be set before DrawMovePattern, which adds
    // it to the point.
    win->annotationMoveOffset = Point(r.x - pt.x, r.y - pt.y);
    DrawMovePattern(win, pt, win->annotationMoveSize);
}

void ShowContextMenuAt(MainWindow* win, int x, int y) {
    gCanvasContextMenuHandler(win, x, y);
}

void OnPresentationMouseMove(MainWindow* win, Point pt) {
    if (win->presentation == PresentationMode::BlackScreen || win->presentation == PresentationMode::WhiteScreen) {
        SetCursor(nullptr);
        return;
    }
    // Windows also sends WM_MOUSEMOVE when the pointer has not moved, for instance after windows
    // change beneath it. Without this test such a message would bring the hidden cursor back.
    if (pt == win->dragPrevPos) {
        return;
    }
    if (!IsCursorShown()) {
        // While the mouse is captured Windows sends no WM_SETCURSOR, so it is sent here by hand
        // and OnSetCursor picks the cursor that belongs to the action.
        if (win->mouseAction != MouseAction::None) {
            SendMessageW(win->hwndCanvas, WM_SETCURSOR, (WPARAM)win->hwndCanvas, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        } else {
            SetArrowCursor();
        }
    }
    // Setting a running timer again restarts it, so the cursor hides only after the pointer has
    // rested for the whole delay. The special start value is still in dragPrevPos at the first
    // movement because OnMouseMove overwrites it only at its end.
    UINT delay = win->dragPrevPos == kPresentationEnteredPos ? 1 : kHideCursorDelayMs;
    SetTimer(win->hwndCanvas, kHideCursorTimerId, delay, nullptr);
}

// Resting over an annotation tells, after a second, how to edit it.
void OnMouseMoveIdle(MainWindow* win, DisplayModel* dm, Point pt) {
    Annotation* annot = dm->GetAnnotationAtPos(pt, nullptr);
    // Despite its name the field follows the annotation under the pointer while no button action
    // runs; OnMouseLeftButtonUp reads it to know what was clicked. Returning when it is unchanged
    // keeps the notification from starting anew on every movement.
    if (annot == win->annotationOnLastButtonDown) {
        return;
    }
    RemoveNotificationsForGroup(win->hwndCanvas, kNotifGroupAnnotation);
    if (annot) {
        NotificationCreateArgs args;
        args.hwndParent = win->hwndCanvas;
        args.groupId = kNotifGroupAnnotation;
        args.noClose = true;
        args.timeoutMs = kAnnotationNotifTimeoutMs;
        args.delayInMs = kAnnotationNotifDelayMs;
        const char* typeName = AnnotationTypeName(annot->Type());
        args.msg = str::FormatTemp(GetTranslation("%s annotation. Ctrl+click to edit."), typeName);
        ShowNotification(args);
    }
    win->annotationOnLastButtonDown = annot;
}

// the element's rectangle on the screen; links found in the page text have
// no page of their own, pageNo is the page they were found on
Rect ElementScreenRect(DisplayModel* dm, IPageElement* el, int pageNo) {
    return dm->CvtToScreen(el->pageNo > 0 ? el->pageNo : pageNo, el->rect);
}

// A web address or a file is about to leave the viewer: the link is shown
// as the selection first, so the user sees what was clicked.
void FollowLinkOnButtonUp(MainWindow* win, IPageElement* link, int pageNo) {
    IPageDestination* dest = link->AsLink();
    Kind kind = dest ? dest->GetKind() : nullptr;
    if (kind == kindDestinationLaunchURL || kind == kindDestinationLaunchFile) {
        SelectScreenRect(win, ElementScreenRect(win->AsFixed(), link, pageNo));
    }
    SetArrowCursor();
    // it named this place: the pointer that stays where it is would keep
    // it over whatever the link shows next
    HideCanvasTooltip(win->hwndCanvas);
    gCanvasLinkFollower(win, dest);
}

// the permanent forward-search marks go with a plain click; true when
// there were some
bool HidePermanentForwardSearchMarks(MainWindow* win) {
    if (!win->forwardSearchMark.show || !gGlobalPrefs->ForwardSearch.HighlightPermanent) {
        return false;
    }
    win->forwardSearchMark.show = false;
    ScheduleRepaint(win, 0);
    return true;
}

// inverse search took the double click unless the document has no
// synchronisation file or nothing was tried
bool InverseSearchOnDoubleClick(MainWindow* win, int x, int y, WPARAM key) {
    if (!gGlobalPrefs->EnableTeXEnhancements || gNoInverseSearch || !(key & MK_LBUTTON)) {
        return false;
    }
    int res = OnInverseSearch(win, x, y);
    // Every other result counts as taken, error codes included: a search that failed for another
    // reason does not go on to select a word.
    return res != -1 && res != PDFSYNCERR_SYNCFILE_NOTFOUND;
}

// The first step that applies wins: inverse search, leaving full screen by the corner, selecting a
// word, then the link or image under the pointer. Windows sends this message in place of the
// second press, so OnMouseLeftButtonDown does not run for it by itself.
void OnMouseLeftButtonDblClk(MainWindow* win, int x, int y, WPARAM key) {
    DisplayModel* dm = win->AsFixed();
    Point pt(x, y);
    bool leftDown = (key & MK_LBUTTON) != 0;
    if (InverseSearchOnDoubleClick(win, x, y, key)) {
        return;
    }
    if ((win->InPresentation() || win->isFullScreen) && leftDown) {
        // The corner is the top right one. Were its size 50 on a canvas 1920 wide, x from 1870 and
        // y up to 49 would hit it. Text there takes precedence, so words in the corner can still
        // be selected.
        bool inCorner = x >= win->canvasRc.dx - kExitFullScreenCornerSize && y < kExitFullScreenCornerSize;
        if (inCorner && !dm->IsOverText(pt)) {
            ExitFullScreen(win);
            return;
        }
    }
    // a selected word is not copied: copying asks for its permission itself
    if (SelectWordAt(win, x, y)) {
        return;
    }
    int pageNo = -1;
    IPageElement* el = dm->GetElementAtPos(pt, &pageNo);
    if (el && el->Is(kindPageElementDest)) {
        // a double click on a link acts as a second press
        OnMouseLeftButtonDown(win, x, y, key);
    } else if (el && el->Is(kindPageElementImage) && dm->ValidPageNo(pageNo)) {
        SelectScreenRect(win, ElementScreenRect(dm, el, pageNo));
    }
}

void OnRightButtonUp(MainWindow* win, int x, int y, WPARAM key) {
    if (!win->IsRightDragging()) {
        return;
    }
    // dragStartPending is cleared once the pointer has gone far enough. A drag that ends where it
    // began therefore still counts as one and opens no menu.
    bool moved = IsDragDistance(x, win->dragStart.x, y, win->dragStart.y) || !win->dragStartPending;
    OnDraggingStop(win, x, y, !moved);
    // The action ends before a menu opens or a page turns, so that a change of focus or capture
    // during either finds nothing left to cancel.
    win->mouseAction = MouseAction::None;
    if (moved) {
        return;
    }
    bool ctrl = (key & MK_CONTROL) != 0;
    bool shift = (key & MK_SHIFT) != 0;
    // In a presentation the right button mirrors the left one: a plain click goes back and Shift
    // goes forward, while the menu needs Ctrl. On a black or white screen the click only brings
    // the pages back.
    switch (win->presentation) {
        case PresentationMode::Enabled:
            if (ctrl) {
                ShowContextMenuAt(win, x, y);
            } else if (shift) {
                win->ctrl->GoToNextPage();
            } else {
                win->ctrl->GoToPrevPage(false);
            }
            break;
        case PresentationMode::BlackScreen:
        case PresentationMode::WhiteScreen:
            win->SetPresentationMode(PresentationMode::Enabled);
            break;
        default:
            ShowContextMenuAt(win, x, y);
            break;
    }
}

// The press point becomes the centre from which OnMouseMove derives the speed. A second press ends
// the scrolling. During a left or right drag the timer is started as well, but its first tick in
// OnAutoScrollTimer stops it.
void OnMiddleButtonDown(MainWindow* win, int x, int y) {
    SetTimer(win->hwndCanvas, kAutoScrollTimerId, kAutoScrollPeriodMs, nullptr);
    if (win->mouseAction == MouseAction::None) {
        win->dragStartPending = true;
        win->mouseAction = MouseAction::Scrolling;
        win->dragStart = Point(x, y);
        SetCursorCached(IDC_SIZEALL);
    } else if (win->mouseAction == MouseAction::Scrolling) {
        win->mouseAction = MouseAction::None;
        StopAutoScroll(win);
    }
}

// There are two ways to scroll. Hold the button and drag: the movement has cleared
// dragStartPending, so the release ends it. Click without moving: dragStartPending is still set,
// the release does nothing, and scrolling lasts until another button press.
void OnMiddleButtonUp(MainWindow* win) {
    if (win->mouseAction == MouseAction::Scrolling && !win->dragStartPending) {
        win->mouseAction = MouseAction::None;
        StopAutoScroll(win);
        SetArrowCursor();
    }
}

// From the keyboard the menu opens where the pointer is, in canvas
// coordinates; a point left of or above the canvas is pulled to its edge.
void OnContextMenuMessage(MainWindow* win, LPARAM lp) {
    // only (-1, -1) comes from the keyboard; any other point is in screen
    // coordinates, also a negative one on a monitor left of the primary
    POINT pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    // Both tests are needed: a 64-bit lp of 0xFFFFFFFF is not equal to -1, but both of its 16-bit
    // halves are.
    if (lp == -1 || (pt.x == -1 && pt.y == -1)) {
        Point cur = HwndGetCursorPos(win->hwndCanvas);
        pt = {cur.x, cur.y};
    } else {
        ScreenToClient(win->hwndCanvas, &pt);
    }
    ShowContextMenuAt(win, std::max(0, (int)pt.x), std::max(0, (int)pt.y));
}

// A link within the document has no address to show: the page it goes to
// (by its label) stands in. Null when there is neither.
const char* LinkTargetPageTextTemp(DisplayModel* dm, IPageElement* el) {
    IPageDestination* dest = el->AsLink();
    Kind kind = dest ? dest->GetKind() : nullptr;
    bool inside = kind == kindDestinationScrollTo || kind == kindDestinationMupdf;
    // inside can be true only when there is a destination, as kind is null otherwise; so dest is
    // not read here when it is null.
    if (!inside || !dm->ValidPageNo(dest->pageNo)) {
        return nullptr;
    }
    return str::FormatTemp(GetTranslation("Page %s"), dm->GetPageLabel(dest->pageNo));
}

// the page element's text over its rectangle
void ShowElementTooltip(MainWindow* win, DisplayModel* dm, IPageElement* el, int pageNo) {
    const char* text = el->GetValue();
    if (!text || !*text) {
        text = LinkTargetPageTextTemp(dm, el);
    }
    // An element without text must take the tooltip away, or the text of the element visited
    // before would stay.
    if (!text || !*text) {
        HideCanvasTooltip(win->hwndCanvas);
        return;
    }
    ShowCanvasTooltip(win->hwndCanvas, text, ElementScreenRect(dm, el, pageNo));
}

// The checks run from the most specific to the most general: position helper, resize handle,
// annotation, page element, text. Handles come before the annotation because they lie partly
// inside it. False leaves the cursor to the default handling.
bool OnSetCursorMouseIdle(MainWindow* win, DisplayModel* dm) {
    Point pt = HwndGetCursorPos(win->hwndCanvas);
    if (!IsCursorShown() || (pt.x == 0 && pt.y == 0)) {
        HideCanvasTooltip(win->hwndCanvas);
        return false;
    }
    if (GetNotificationForGroup(win->hwndCanvas, kNotifGroupCursorPosHelper)) {
        SetCursorCached(IDC_CROSS);
        return true;
    }
    WindowTab* tab = win->CurrentTab();
    Annotation* sel = tab ? tab->selectedAnnotation : nullptr;
    if (sel && IsResizeableAnnotation(sel->Type())) {
        int handle = GetAnnotationResizeHandleAt(win, pt, sel);
        if (handle != 0) {
            SetCursorCached(ResizeHandleCursor(handle));
            return true;
        }
    }
    // Annotations get the hand only while one is selected or the editor is open. Otherwise the
    // search goes on, and a link beneath an annotation shows its own cursor and tooltip.
    bool editing = sel || (tab && tab->editAnnotsWindow);
    if (editing && dm->GetAnnotationAtPos(pt, nullptr)) {
        SetCursorCached(IDC_HAND);
        return true;
    }
    int pageNo = -1;
    IPageElement* el = dm->GetElementAtPos(pt, &pageNo);
    if (!el) {
        SetTextOrArrowCursor(dm, pt);
        HideCanvasTooltip(win->hwndCanvas);
        return true;
    }
    if (!dm->ValidPageNo(pageNo)) {
        const char* value = el->GetValue();
        logf("OnSetCursorMouseIdle: page element '%s' of kind '%s' on invalid page %d\n", value ? value : "",
             el->GetKind() ? el->GetKind() : "", pageNo);
        ReportIf(true);
        return true;
    }
    ShowElementTooltip(win, dm, el, pageNo);
    // Only links get the hand. Other elements, such as images, may show a tooltip but keep the
    // text or arrow cursor.
    if (el->Is(kindPageElementDest)) {
        SetCursorCached(IDC_HAND);
    } else {
        SetTextOrArrowCursor(dm, pt);
    }
    return true;
}

// Returning true with *res set to TRUE tells Windows that the cursor is settled; false hands the
// message to the default handling.
bool OnSetCursor(MainWindow* win, HWND hwnd, LRESULT* res) {
    if (ReportIf(win->hwndCanvas != hwnd)) {
        return false;
    }
    DisplayModel* dm = win->AsFixed();
    if (win->mouseAction != MouseAction::None) {
        HideCanvasTooltip(win->hwndCanvas);
    }
    switch (win->mouseAction) {
        case MouseAction::Dragging:
            if (win->annotationResizing) {
                SetCursorCached(ResizeHandleCursor(win->annotationResizeHandle));
            } else {
                SetCursor(DragCursor());
            }
            break;
        case MouseAction::Scrolling:
            SetCursorCached(IDC_SIZEALL);
            break;
        case MouseAction::SelectingText:
            SetCursorCached(IDC_IBEAM);
            break;
        case MouseAction::SelectingRect:
            // In a presentation the message is claimed without setting a cursor, which leaves the
            // present one, or none, as it is.
            if (!win->InPresentation()) {
                return false;
            }
            break;
        case MouseAction::None:
            if (!OnSetCursorMouseIdle(win, dm)) {
                return false;
            }
            break;
    }
    *res = TRUE;
    return true;
}

} // namespace

// F10 is a system key and so comes as WM_SYSKEYDOWN, the menu key as an ordinary WM_KEYDOWN. Both
// are turned into the (-1, -1) message that OnContextMenuMessage knows as coming from the
// keyboard. While a mouse action runs the key is not taken.
bool CanvasOnContextMenuKey(MainWindow* win, UINT msg, WPARAM key) {
    bool shiftF10 = msg == WM_SYSKEYDOWN && key == VK_F10 && IsShiftPressed();
    bool menuKey = msg == WM_KEYDOWN && key == VK_APPS;
    if (!(shiftF10 || menuKey) || !win->AsFixed() || win->mouseAction != MouseAction::None) {
        return false;
    }
    SendMessageW(win->hwndCanvas, WM_CONTEXTMENU, (WPARAM)win->hwndCanvas, (LPARAM)-1);
    return true;
}

// ReleaseCapture sends WM_CAPTURECHANGED before it returns, so the flag has to be set only around
// the call. Without it the message would reach CancelDrag, which clears annotationBeingMoved, and
// a move being finished in OnDraggingStop would be lost.
void ReleaseCanvasCapture(MainWindow* win) {
    if (GetCapture() != win->hwndCanvas) {
        return;
    }
    gReleasingCapture = true;
    ReleaseCapture();
    gReleasingCapture = false;
}


// These three can be pointed at other functions, but must not be null: they are called without a
// check. A link follower must also accept a null destination, which FollowLinkOnButtonUp passes on
// when the element has none.
void (*gCanvasContextMenuHandler)(MainWindow* win, int x, int y) = OnCanvasContextMenu;
void (*gOpenAnnotationEditor)(MainWindow* win, Annotation* annot) = DefaultAnnotationEditorOpener;
void (*gCanvasLinkFollower)(MainWindow* win, IPageDestination* dest) = DefaultLinkFollower;

// Mind the order of the arguments: both x values first, then both y values. One axis is enough,
// and the limit itself does not count: with a system value of 4, a way of 4 pixels is still a
// click and 5 is a drag.
bool IsDragDistance(int x1, int x2, int y1, int y2) {
    int dx = std::abs(x1 - x2);
    int dy = std::abs(y1 - y2);
    return dx > GetSystemMetrics(SM_CXDRAG) || dy > GetSystemMetrics(SM_CYDRAG);
}

// Handles are numbered clockwise from the top left corner: 1 top left, 2 top, 3 top right, 4
// right, 5 bottom right, 6 bottom, 7 bottom left, 8 left. Opposite handles differ by 4 and share a
// cursor. Anything else, 0 included, gets the arrow.
LPCWSTR ResizeHandleCursor(int handle) {
    switch (handle) {
        case 1:
        case 5:
            return IDC_SIZENWSE;
        case 2:
        case 6:
            return IDC_SIZENS;
        case 3:
        case 7:
            return IDC_SIZENESW;
        case 4:
        case 8:
            return IDC_SIZEWE;
    }
    return IDC_ARROW;
}

// Gives the handle number as in ResizeHandleCursor, or 0 for none. An edge can be gripped along
// its whole length between the corners. Were the reach 5 and the rectangle 100 to 200 by 50 to 80,
// (103, 48) would give 1 and (150, 83) would give 6.
int GetAnnotationResizeHandleAt(MainWindow* win, Point pt, Annotation* annot) {
    DisplayModel* dm = win->AsFixed();
    if (!dm || !annot || !dm->PageShown(annot->PageNo())) {
        return 0;
    }
    Rect r = dm->CvtToScreen(annot->PageNo(), annot->GetRect());
    int l = r.x;
    int t = r.y;
    int rt = r.x + r.dx;
    int b = r.y + r.dy;
    int x = pt.x;
    int y = pt.y;
    auto isNear = [](int a, int c) { return std::abs(a - c) <= kResizeHandleReach; };
    // In a rectangle narrower than twice the reach no x satisfies this, so only its corners can be
    // gripped; betweenY does the same for the height.
    bool betweenX = l + kResizeHandleReach <= x && x <= rt - kResizeHandleReach;
    bool betweenY = t + kResizeHandleReach <= y && y <= b - kResizeHandleReach;
    // Corners are tested before edges, as they overlap at the exact distance of the reach. In a
    // tiny rectangle several corners may be near; the first one tested wins.
    if (isNear(x, l) && isNear(y, t)) {
        return 1;
    }
    if (isNear(x, rt)) {
        if (isNear(y, t)) {
            return 3;
        }
        if (isNear(y, b)) {
            return 5;
        }
    }
    if (isNear(y, b) && isNear(x, l)) {
        return 7;
    }
    if (betweenX && isNear(y, t)) {
        return 2;
    }
    if (isNear(x, rt) && betweenY) {
        return 4;
    }
    if (isNear(y, b) && betweenX) {
        return 6;
    }
    if (isNear(x, l) && betweenY) {
        return 8;
    }
    return 0;
}

// Works on the screen, moving only the edges that belong to the handle, and converts back to page
// units at the end. Handle 4 on a rectangle from x = 100 to 200, dragged from 200 to 230, moves
// the right edge to 230 and leaves the other three.
RectF ResizedAnnotationRect(DisplayModel* dm, int pageNo, RectF orig, int handle, Point dragStart, Point pt) {
    Rect s = dm->CvtToScreen(pageNo, orig);
    int l = s.x;
    int t = s.y;
    int r = s.x + s.dx;
    int b = s.y + s.dy;
    int dx = pt.x - dragStart.x;
    int dy = pt.y - dragStart.y;
    float zoom = dm->GetZoomReal(pageNo);
    // Rounded up, so that the pixel size is not below the minimum in page units: a minimum of 5 at
    // zoom 1.5 gives 7.5 and so 8 pixels. A zoom of 0 or less counts as 1.
    int minPx = std::max(1, (int)std::ceil(kMinAnnotationSize * (zoom > 0 ? zoom : 1.f)));
    bool left = handle == 7 || handle == 8 || handle == 1;
    bool right = handle == 3 || handle == 4 || handle == 5;
    bool top = handle == 1 || handle == 2 || handle == 3;
    bool bottom = handle == 5 || handle == 6 || handle == 7;
    if (left) {
        // The edge stops minPx short of the opposite one, so the rectangle never turns inside out.
        // With edges at 100 and 200, minPx = 10 and dx = 150, the left edge goes to 190 and not to
        // 250.
        l = std::min(l + dx, r - minPx);
    }
    if (right) {
        r = std::max(r + dx, l + minPx);
    }
    if (top) {
        t = std::min(t + dy, b - minPx);
    }
    if (bottom) {
        b = std::max(b + dy, t + minPx);
    }
    return dm->CvtFromScreen(Rect(l, t, r - l, b - t), pageNo);
}

// The capture keeps movements and the release coming while the pointer is outside the canvas.
// dragStart and dragStartPending are not set here; the button handlers do that before the call.
void OnDraggingStart(MainWindow* win, int x, int y, bool rightButton) {
    SetCapture(win->hwndCanvas);
    win->dragRightClick = rightButton;
    win->mouseAction = MouseAction::Dragging;
    win->dragPrevPos = Point(x, y);
    if (IsCursorShown()) {
        SetCursor(DragCursor());
    }
}

// aborted means a click or a cancelled drag: the capture is given up and an outline is wiped, but
// nothing moves. Without the capture the drag has already ended elsewhere, and there is nothing to
// do.
void OnDraggingStop(MainWindow* win, int x, int y, bool aborted) {
    if (GetCapture() != win->hwndCanvas) {
        return;
    }
    if (IsCursorShown()) {
        SetArrowCursor();
    }
    ReleaseCanvasCapture(win);
    if (Annotation* annot = win->annotationBeingMoved) {
        // The outline goes first: once the annotation is moved the canvas is drawn again, and a
        // second XOR over changed pixels would leave the pattern behind instead of removing it.
        EndAnnotationDrag(win, false);
        if (!aborted) {
            MoveAnnotation(win, annot, Point(x, y));
        }
        return;
    }
    if (!aborted) {
        // the same move as every pointer movement of the drag
        win->MoveDocBy(win->dragPrevPos.x - x, win->dragPrevPos.y - y);
    }
}

void CancelDrag(MainWindow* win) {
    if (win->annotationBeingMoved) {
        // also without the capture (it may be lost already): a resize puts
        // the rectangle back, a move erases its outline
        ReleaseCanvasCapture(win);
        EndAnnotationDrag(win, true);
    } else {
        OnDraggingStop(win, win->dragPrevPos.x, win->dragPrevPos.y, true);
    }
    ReleaseCanvasCapture(win);
    StopAutoScroll(win);
    win->mouseAction = MouseAction::None;
    // A link kept from the cancelled press would be reported as an error by the next
    // OnMouseLeftButtonDown, which expects none.
    win->linkOnLastButtonDown = nullptr;
    win->annotationBeingMoved = nullptr;
    win->annotationResizing = false;
    SetArrowCursor();
}

// Reached when the capture or the focus goes away or Windows cancels the mode. With no action
// running it must do nothing: CancelDrag sets the arrow, which would show a cursor hidden in a
// presentation. Selections are stopped as aborted at the last known point first, then the common
// state is reset.
void CanvasMouseActionLost(MainWindow* win) {
    switch (win->mouseAction) {
        case MouseAction::None:
            return;
        case MouseAction::SelectingRect:
        case MouseAction::SelectingText:
            ReleaseCanvasCapture(win);
            OnSelectionStop(win, win->dragPrevPos.x, win->dragPrevPos.y, true);
            break;
        default:
            break;
    }
    CancelDrag(win);
}

void OnRightButtonDown(MainWindow* win, int x, int y) {
    // a press while auto-scrolling only ends it: no drag, no context menu
    if (win->mouseAction == MouseAction::Scrolling) {
        win->mouseAction = MouseAction::None;
        StopAutoScroll(win);
        return;
    }
    if (win->mouseAction != MouseAction::None) {
        return;
    }
    // The focus moves while mouseAction is still None. If the canvas had it, it gets WM_KILLFOCUS
    // now, and CanvasMouseActionLost would cancel a drag that had already begun.
    SetFocus(win->hwndFrame);
    win->dragStartPending = true;
    win->dragStart = Point(x, y);
    OnDraggingStart(win, x, y, true);
}

// Decides what the press begins: resizing, moving an annotation, selecting or dragging the page.
// Links are only remembered here; OnMouseLeftButtonUp follows them, once it is known that the
// press did not become a drag.
void OnMouseLeftButtonDown(MainWindow* win, int x, int y, WPARAM key) {
    if (win->IsRightDragging()) {
        return;
    }
    if (win->mouseAction == MouseAction::Scrolling) {
        win->mouseAction = MouseAction::None;
        StopAutoScroll(win);
        return;
    }
    if (win->mouseAction != MouseAction::None) {
        logf("OnMouseLeftButtonDown: win->mouseAction=%d\n", (int)win->mouseAction);
        win->mouseAction = MouseAction::None;
        return;
    }
    DisplayModel* dm = win->AsFixed();
    WindowTab* tab = win->CurrentTab();
    Point pt(x, y);
    SetFocus(win->hwndFrame);

    Annotation* selected = tab ? tab->selectedAnnotation : nullptr;
    Annotation* annot = dm->GetAnnotationAtPos(pt, nullptr);
    bool annotationHit = false;
    if (annot && IsMoveableAnnotation(annot->Type())) {
        if (annot == selected) {
            annotationHit = true;
        } else if (tab && (selected || tab->editAnnotsWindow)) {
            SetSelectedAnnotation(tab, annot, false, kEditorFocusDefault);
            tab->scrolledToSelectedAnnotation = true;
            annotationHit = true;
            ScheduleRepaint(win, 0);
        }
    }

    // Tried even when no annotation was hit, and before a move: a handle wins over the body of the
    // annotation it lies on.
    bool handleHit = StartAnnotationResize(win, pt);
    if (!handleHit) {
        if (annotationHit) {
            StartAnnotationMove(win, annot, pt);
        } else {
            ReportIf(win->linkOnLastButtonDown);
            int pageNo = -1;
            IPageElement* el = dm->GetElementAtPos(pt, &pageNo);
            win->linkOnLastButtonDown = el && el->Is(kindPageElementDest) ? el : nullptr;
        }
    }
    // Until the pointer has gone the drag distance from dragStart, OnMouseMove ignores it and the
    // release counts as a click.
    win->dragStartPending = true;
    win->dragStart = pt;
    if (handleHit) {
        return;
    }
    bool ctrl = (key & MK_CONTROL) != 0;
    bool shift = (key & MK_SHIFT) != 0;
    // Ctrl selects anywhere, also off the text. Without Ctrl a press on text selects, unless Shift
    // is held, which drags the page instead. Without the permission to copy, each of these becomes
    // a page drag.
    if (!annotationHit && HasPermission(Perm::CopySelection) && (ctrl || (!shift && dm->IsOverText(pt)))) {
        OnSelectionStart(win, x, y, key);
        return;
    }
    OnDraggingStart(win, x, y, false);
}

void OnMouseLeftButtonUp(MainWindow* win, int x, int y, WPARAM key) {
    // A release without an action belongs to a press that was cancelled or only stopped the
    // scrolling; acting on it would follow a link or turn a page by mistake.
    if (win->mouseAction == MouseAction::None || win->IsRightDragging()) {
        return;
    }
    if (win->mouseAction == MouseAction::Scrolling) {
        win->mouseAction = MouseAction::None;
        StopAutoScroll(win);
        return;
    }
    DisplayModel* dm = win->AsFixed();
    bool dragged = !win->dragStartPending || IsDragDistance(x, win->dragStart.x, y, win->dragStart.y);
    // The rectangle was set by the movements already, so the release adds no last step; it only
    // updates the editor's list and draws the pages again.
    if (win->mouseAction == MouseAction::Dragging && win->annotationResizing) {
        win->annotationResizing = false;
        win->annotationBeingMoved = nullptr;
        ReleaseCanvasCapture(win);
        SetArrowCursor();
        if (dragged) {
            if (WindowTab* tab = win->CurrentTab()) {
                UpdateAnnotationsList(tab->editAnnotsWindow);
            }
            MainWindowRerender(win, false);
        }
        SendMessageW(win->hwndCanvas, WM_SETCURSOR, (WPARAM)win->hwndCanvas, MAKELPARAM(HTCLIENT, WM_LBUTTONUP));
    } else if (win->mouseAction == MouseAction::Dragging) {
        OnDraggingStop(win, x, y, !dragged);
    } else {
        bool rect = win->mouseAction == MouseAction::SelectingRect;
        OnSelectionStop(win, x, y, !dragged);
        if (rect) {
            UpdateSelectionMeasure(win);
        }
    }
    win->mouseAction = MouseAction::None;

    Point pt(x, y);
    int pageNo = dm->GetPageNoByPoint(pt);
    PointF pagePt = dm->CvtFromScreen(pt, pageNo);
    IPageElement* link = win->linkOnLastButtonDown;
    // Cleared before any of the returns below, so that the next press finds it empty, also after a
    // drag.
    win->linkOnLastButtonDown = nullptr;
    if (dragged) {
        return;
    }
    if (win->presentation == PresentationMode::BlackScreen || win->presentation == PresentationMode::WhiteScreen) {
        win->SetPresentationMode(PresentationMode::Enabled);
    }
    WindowTab* tab = win->CurrentTab();
    Annotation* annotUnder = win->annotationOnLastButtonDown;
    if (annotUnder && (key & MK_CONTROL)) {
        gOpenAnnotationEditor(win, annotUnder);
        return;
    }
    if (annotUnder && tab && (tab->selectedAnnotation || tab->editAnnotsWindow)) {
        SetSelectedAnnotation(tab, annotUnder, false, kEditorFocusDefault);
        ScheduleRepaint(win, 0);
        return;
    }
    // The pointer may have slid off a narrow link without reaching the drag distance; then the
    // link is not followed. Its rectangle is in page units, hence the converted point.
    if (link && link->rect.Contains(pagePt)) {
        FollowLinkOnButtonUp(win, link, pageNo);
    } else if (win->showSelection) {
        ClearSelectionAndRepaint(win);
    } else if (HidePermanentForwardSearchMarks(win)) {
        // the click only hid them
    } else if (win->presentation == PresentationMode::Enabled) {
        if (key & MK_SHIFT) {
            win->ctrl->GoToPrevPage(false);
        } else {
            win->ctrl->GoToNextPage();
        }
    }
}

void OnMouseMove(MainWindow* win, int x, int y) {
    DisplayModel* dm = win->AsFixed();
    Point pt(x, y);
    if (win->InPresentation()) {
        OnPresentationMouseMove(win, pt);
        if (win->presentation != PresentationMode::Enabled) {
            return;
        }
    }
    // Small movements are dropped whole, dragPrevPos included, so the first step that counts makes
    // up for them. Press at 100 with a limit of 4: 103 is ignored, 106 scrolls by 100 - 106 = -6,
    // and the page is level with the pointer again.
    if (win->dragStartPending) {
        if (!IsDragDistance(x, win->dragStart.x, y, win->dragStart.y)) {
            return;
        }
        win->dragStartPending = false;
        win->linkOnLastButtonDown = nullptr;
    }
    switch (win->mouseAction) {
        case MouseAction::None:
            OnMouseMoveIdle(win, dm, pt);
            break;
        case MouseAction::Dragging:
            if (!win->annotationBeingMoved) {
                win->MoveDocBy(win->dragPrevPos.x - x, win->dragPrevPos.y - y);
            } else if (win->annotationResizing) {
                win->dragPrevPos = pt;
                // No WM_SETCURSOR comes while the canvas has the capture, so the cursor is set
                // with each movement.
                SetCursorCached(ResizeHandleCursor(win->annotationResizeHandle));
                ResizeAnnotation(win, pt);
            } else {
                // Wipes the old outline, then draws the new one. dragPrevPos is updated only at
                // the end of this method and so still names the place of the old one.
                DrawMovePattern(win, win->dragPrevPos, win->annotationMoveSize);
                DrawMovePattern(win, pt, win->annotationMoveSize);
            }
            break;
        case MouseAction::SelectingText:
        case MouseAction::SelectingRect:
            if (win->mouseAction == MouseAction::SelectingText && IsCursorShown()) {
                SetCursorCached(IDC_IBEAM);
            }
            win->annotationOnLastButtonDown = nullptr;
            // The corner where the selection began stays fixed, and the size may become negative:
            // begun at x = 300, a pointer at 250 gives dx = -50.
            win->selectionRect.dx = x - win->selectionRect.x;
            win->selectionRect.dy = y - win->selectionRect.y;
            UpdateSelectionMeasure(win);
            OnSelectionEdgeAutoscroll(win, x, y);
            ScheduleRepaint(win, 0);
            break;
        case MouseAction::Scrolling:
            win->annotationOnLastButtonDown = nullptr;
            // integer division truncates toward zero: a small offset is a stop
            win->xScrollSpeed = (x - win->dragStart.x) / 10;
            // The speed is a distance in pixels for each tick of OnAutoScrollTimer: 35 pixels
            // below the press point give 3, 35 above give -3, and up to 9 either way give 0.
            win->yScrollSpeed = (y - win->dragStart.y) / 10;
            break;
    }
    if (NotificationWnd* posHelper = GetNotificationForGroup(win->hwndCanvas, kNotifGroupCursorPosHelper)) {
        UpdateCursorPositionHelper(win, pt, posHelper);
    }
    win->dragPrevPos = pt;
}

void OnAutoScrollTimer(MainWindow* win) {
    switch (win->mouseAction) {
        case MouseAction::Scrolling:
            win->MoveDocBy(win->xScrollSpeed, win->yScrollSpeed);
            break;
        case MouseAction::SelectingRect:
        case MouseAction::SelectingText: {
            Point pt = HwndGetCursorPos(win->hwndCanvas);
            // A pointer resting at the edge sends no movements, so the timer repeats the last one.
            // OnMouseMove then extends the selection and scrolls on, for as long as the pointer
            // stays there.
            if (NeedsSelectionEdgeAutoscroll(win, pt.x, pt.y)) {
                OnMouseMove(win, pt.x, pt.y);
            }
            break;
        }
        default:
            // The action has ended without its timer being stopped; the next tick cleans up here.
            StopAutoScroll(win);
            break;
    }
}

void OnHideCursorTimer(MainWindow* win) {
    // A window timer keeps firing until it is killed, but hiding is wanted once for each rest of
    // the pointer. If the presentation has ended meanwhile, the cursor stays visible.
    KillTimer(win->hwndCanvas, kHideCursorTimerId);
    if (win->InPresentation()) {
        SetCursor(nullptr);
    }
}

// True means that the message is dealt with and *res is its result; false passes it on to the
// default handling, even if something was done here.
bool CanvasOnMouseMessage(MainWindow* win, UINT msg, WPARAM wp, LPARAM lp, LRESULT* res) {
    Point pt = PointFromLParam(lp);
    *res = 0;
    switch (msg) {
        case WM_SETCURSOR:
            return OnSetCursor(win, (HWND)wp, res);
        case WM_CONTEXTMENU:
            OnContextMenuMessage(win, lp);
            return true;
        case WM_MOUSEMOVE:
            OnMouseMove(win, pt.x, pt.y);
            return true;
        case WM_LBUTTONDOWN:
            OnMouseLeftButtonDown(win, pt.x, pt.y, wp);
            return true;
        case WM_LBUTTONUP:
            OnMouseLeftButtonUp(win, pt.x, pt.y, wp);
            return true;
        case WM_LBUTTONDBLCLK:
            OnMouseLeftButtonDblClk(win, pt.x, pt.y, wp);
            return true;
        case WM_RBUTTONDOWN:
            OnRightButtonDown(win, pt.x, pt.y);
            return true;
        case WM_RBUTTONDBLCLK:
            // The second of two quick right presses comes as a double click. In a presentation it
            // counts as a press, so that each click turns a page, but not with Ctrl, Shift or
            // another button held. Elsewhere it starts nothing, and its release opens no second
            // menu.
            if (win->InPresentation() && (wp & ~MK_RBUTTON) == 0) {
                OnRightButtonDown(win, pt.x, pt.y);
            }
            return true;
        case WM_RBUTTONUP:
            OnRightButtonUp(win, pt.x, pt.y, wp);
            return true;
        case WM_MBUTTONDOWN:
            SetFocus(win->hwndFrame);
            OnMiddleButtonDown(win, pt.x, pt.y);
            return true;
        case WM_MBUTTONUP:
            OnMiddleButtonUp(win);
            return true;
        case WM_CAPTURECHANGED:
            // lp names the window that gets the capture. It is no loss when the canvas gives it up
            // itself or gets it again.
            if (!gReleasingCapture && (HWND)lp != win->hwndCanvas) {
                CanvasMouseActionLost(win);
            }
            return true;
        case WM_CANCELMODE:
            CanvasMouseActionLost(win);
            return false;
        case WM_KILLFOCUS:
            CanvasMouseActionLost(win);
            return false;
    }
    return false;
}
