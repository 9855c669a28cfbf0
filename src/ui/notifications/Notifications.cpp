// Notifications are stacked per canvas in the order of one shared array.
// Removal on close and on time-out goes through a UI task that finds its
// notification again by serial number, so a notification removed meanwhile
// (by its group, by its owner, with its canvas) is never touched again.
#include "core/Translations.h"
#include "core/UiFonts.h"
#include "base/Dpi.h"
#include "base/DoubleBuffer.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/UITask.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "toolkit/CloseButton.h"
#include "ui/chrome/Theme.h"
#include "ui/frame/MainWindow.h"
#include "ui/notifications/Notifications.h"

#include <windowsx.h>

#include <stdarg.h>

const char* kNotifGroupResponseToAction = "responseToAction";
const char* kNotifGroupPageInfoHelper = "pageInfoHelper";
const char* kNotifGroupCursorPosHelper = "cursorPosHelper";
const char* kNotifGroupZoom = "zoom";
const char* kNotifGroupFindProgress = "findProgress";
const char* kNotifGroupCopyProgress = "copyProgress";
const char* kNotifGroupPersistentWarning = "persistentWarning";
const char* kNotifGroupUpdateCheck = "notifUpdateCheckInProgress";
const char* kNotifGroupAnnotation = "notifAnnotation";
const char* kNotifGroupClearHistory = "clearHistry";
const char* kNotifGroupStressTestSummary = "stressTestSummary";
const char* kNotifGroupStressTestBenchmark = "stressTestBenchmark";
const char* kNotifGroupAdHoc = "notifAdHoc";

namespace {

SmallArray<NotificationWnd*> gNotifications;
int gNextSerial = 1;

struct QueuedWarning {
    QueuedWarning* next = nullptr;
    char* msg = nullptr; // owned
    bool standing = false;
};
QueuedWarning* gQueuedWarnings = nullptr;

// from the canvas's edges to its stack (DPI-scaled)
constexpr int kNotifMargin = 8;
// the narrowest a text gets when its canvas is narrower still
constexpr int kNotifMinTextDx = 120;

constexpr COLORREF kCloseHoverBg = 0x3535c1;
constexpr COLORREF kCloseX = 0xa0a0a0;
constexpr COLORREF kCloseXHover = 0xebebf9;

int IndexOf(NotificationWnd* wnd) {
    for (int i = 0; i < (int)gNotifications.len; i++) {
        if (gNotifications[i] == wnd) {
            return i;
        }
    }
    return -1;
}

NotificationWnd* FindBySerial(int serial) {
    for (NotificationWnd* wnd : gNotifications) {
        if (wnd->serial == serial) {
            return wnd;
        }
    }
    return nullptr;
}

// the array entry moves out; the last entry takes its place
void TakeOut(int idx) {
    int last = (int)gNotifications.len - 1;
    gNotifications[idx] = gNotifications[last];
    gNotifications.RemoveAt(last);
}

// Entries whose window is gone (destroyed with its canvas) hold slots that
// nobody frees otherwise.
void DropDeadNotifications() {
    for (int i = (int)gNotifications.len - 1; i >= 0; i--) {
        NotificationWnd* wnd = gNotifications[i];
        if (!wnd->hwnd || !IsWindow(wnd->hwnd)) {
            TakeOut(i);
            delete wnd;
        }
    }
}

bool IsRtl() {
    return IsCurrLangRtl();
}

// the callback runs later, on the UI thread, while the notification lives
void RunOnRemovedTask(void* serialAsPtr) {
    NotificationWnd* wnd = FindBySerial((int)(intptr_t)serialAsPtr);
    if (!wnd) {
        return;
    }
    wnd->onRemoved.Call(wnd);
}

void PostOnRemoved(NotificationWnd* wnd, const char* taskName) {
    UITaskFunc fn;
    fn.fn = (void*)RunOnRemovedTask;
    fn.userData = (uintptr_t)wnd->serial;
    uitask::Post(fn, taskName);
}

void DefaultOnRemoved(NotificationWnd* wnd) {
    RemoveNotification(wnd);
}

bool AddNotification(NotificationWnd* wnd, const char* groupId) {
    HWND canvas = wnd->hwndCanvas;
    if (groupId && groupId != kNotifGroupAdHoc) {
        for (int i = (int)gNotifications.len - 1; i >= 0; i--) {
            if (i < (int)gNotifications.len && gNotifications[i]->hwndCanvas == canvas &&
                gNotifications[i]->groupId == groupId) {
                RemoveNotification(gNotifications[i]);
            }
        }
    }
    DropDeadNotifications();
    if ((int)gNotifications.len >= kMaxNotifications) {
        logf("AddNotification: already %d notifications\n", (int)gNotifications.len);
        return false;
    }
    wnd->groupId = groupId;
    gNotifications.Append(wnd);
    RelayoutNotifications(canvas);
    return true;
}

} // namespace

NotificationWnd::~NotificationWnd() {
    if (delayTimer && hwnd) {
        KillTimer(hwnd, kNotifTimerDelayId);
    }
    delayTimer = 0;
    Destroy();
}

HWND NotificationWnd::Create(const NotificationCreateArgs& args) {
    warning = args.warning;
    noClose = args.noClose;
    if (ReportIf(noClose && args.timeoutMs <= 0)) {
        // a notification that neither goes by itself nor can be closed would
        // stay for good: it gets its close button
        noClose = false;
    }
    onRemoved = args.onRemoved;
    if (onRemoved.IsEmpty()) {
        onRemoved = MkFnCallback(DefaultOnRemoved);
    }
    timeoutMs = args.timeoutMs;
    hwndCanvas = args.hwndParent;
    serial = gNextSerial++;
    tab = args.tab;
    // a tab's notice that comes while another tab is shown waits for it
    MainWindow* win = FindMainWindowByHwnd(hwndCanvas);
    hiddenForTab = tab && win && win->CurrentTab() != tab;
    standing = args.standing;

    CreateCustomArgs cargs;
    cargs.parent = args.hwndParent;
    cargs.style = WS_CHILD | WS_CLIPSIBLINGS;
    cargs.exStyle = WS_EX_TOPMOST;
    if (IsRtl()) {
        cargs.exStyle |= WS_EX_LAYOUTRTL | WS_EX_NOINHERITLAYOUT;
    }
    cargs.title = args.msg ? args.msg : "";
    cargs.pos = Rect(0, 0, 0, 0);
    cargs.font = args.font ? args.font : GetLargeUiFont();
    cargs.visible = args.delayInMs <= 0 && ShouldShow();
    if (!CreateCustom(cargs)) {
        return nullptr;
    }
    Layout(args.msg ? args.msg : "");
    delayInMs = args.delayInMs;
    if (delayInMs > 0) {
        delayTimer = SetTimer(hwnd, kNotifTimerDelayId, (UINT)delayInMs, nullptr);
    } else {
        if (ShouldShow()) {
            ShowWindow(hwnd, SW_SHOW);
        }
        if (timeoutMs != 0) {
            SetTimer(hwnd, kNotifTimerTimeoutId, (UINT)timeoutMs, nullptr);
        }
    }
    return hwnd;
}

bool NotificationWnd::ShouldShow() const {
    if (delayTimer || hiddenForTab) {
        return false;
    }
    MainWindow* win = FindMainWindowByHwnd(hwndCanvas);
    PresentationMode mode = win ? win->presentation : PresentationMode::Disabled;
    // a black or white screen shows nothing; a presented document no
    // warning about the settings, which waits for its end
    if (mode == PresentationMode::BlackScreen || mode == PresentationMode::WhiteScreen) {
        return false;
    }
    return mode == PresentationMode::Disabled || !standing;
}

namespace {

// the room a notification's text has across its canvas: the canvas's
// width less the stack's margins and what the notification puts beside
// its text
int MaxTextDx(NotificationWnd* wnd) {
    int canvasDx = IsWindow(wnd->hwndCanvas) ? ClientRect(wnd->hwndCanvas).dx : 0;
    int margins = 2 * DpiScale(wnd->hwndCanvas, kNotifMargin) + (IsRtl() ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    int padX = DpiScale(wnd->hwnd, 12);
    int beside = wnd->noClose ? 3 * padX : 2 * padX + DpiScale(wnd->hwnd, 16) + DpiScale(wnd->hwnd, 16);
    // a canvas too narrow for any text still gets a column of some words
    return std::max(canvasDx - margins - beside, DpiScale(wnd->hwnd, kNotifMinTextDx));
}

// Long words (a path) are broken too: a text is never cut.
constexpr UINT kWrappedTextFormat = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;

} // namespace

void NotificationWnd::Layout(const char* message) {
    HDC hdc = GetDC(hwnd);
    HGDIOBJ prevFont = SelectObject(hdc, GetFont());
    RECT rc = {};
    WCHAR* ws = ToWStrTemp(message ? message : "");
    // measured as it is drawn: the reading order changes the shapes
    UINT reading = IsRtl() ? DT_RTLREADING : 0;
    DrawTextW(hdc, ws, -1, &rc, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT | reading);
    // wider than its canvas: on as many lines as it takes
    maxTextDx = MaxTextDx(this);
    wrapped = rc.right - rc.left > maxTextDx;
    if (wrapped) {
        rc = RECT{0, 0, maxTextDx, 0};
        DrawTextW(hdc, ws, -1, &rc, kWrappedTextFormat | DT_CALCRECT | reading);
        rc.right = std::min((int)rc.right, maxTextDx);
    }
    SelectObject(hdc, prevFont);
    ReleaseDC(hwnd, hdc);
    int tw = rc.right - rc.left;
    int th = rc.bottom - rc.top;

    int padX = DpiScale(hwnd, 12);
    int padY = DpiScale(hwnd, 8);
    rTxt = Rect(padX, padY, tw, th);
    int dx;
    if (!noClose) {
        int closeSize = DpiScale(hwnd, 16);
        rClose = Rect(padX + tw + DpiScale(hwnd, 16), padY, closeSize, closeSize + 2);
        dx = rClose.x + closeSize + padX;
    } else {
        rClose = Rect();
        dx = tw + 3 * padX;
    }
    int progressDy = DpiScale(hwnd, 5);
    rProgress = Rect(padX, th + 2 * padY, tw, progressDy);
    int dy = th + 2 * padY;
    if (progressPerc >= 0) {
        dy = th + 4 * padY + progressDy;
    }
    Rect cur = WindowRect(hwnd);
    int maxDx = maxTextDx + (dx - tw);
    if (dx < cur.dx && cur.dx <= maxDx) {
        // never narrower, while it fits: the close button stays at the
        // right edge
        rClose.x += cur.dx - dx;
        dx = cur.dx;
    }
    if (!noClose) {
        rClose.y = (dy - rClose.dy) / 2 + 1;
    }
    if (dx != cur.dx || dy != cur.dy) {
        SetWindowPos(hwnd, nullptr, 0, 0, dx, dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (IsRtl()) {
            HWND parent = GetParent(hwnd);
            Rect pr = ClientRect(parent);
            Rect pos = WindowRectInParent(hwnd);
            int x = pr.dx - dx - DpiScale(hwnd, 8) - GetSystemMetrics(SM_CXVSCROLL);
            SetWindowPos(hwnd, nullptr, x, pos.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
}

void NotificationWnd::SetMessage(const char* msg, bool highlight) {
    HwndSetText(hwnd, msg ? msg : "");
    warning = highlight;
    SetWindowExStyle(hwnd, WS_EX_LAYOUTRTL | WS_EX_NOINHERITLAYOUT, IsRtl());
    int prevDy = WindowRect(hwnd).dy;
    Layout(msg);
    InvalidateRect(hwnd, nullptr, FALSE);
    // Taller now (another line, a progress bar): the notifications below
    // it move down, or it would be drawn over the first line of the next.
    if (WindowRect(hwnd).dy != prevDy && gNotifications.Contains(this)) {
        RelayoutNotifications(hwndCanvas);
    }
}

void NotificationWnd::UpdateMessage(const char* msg, int newTimeoutMs, bool highlight) {
    SetMessage(msg, highlight);
    UpdateWindow(hwnd);
    if (newTimeoutMs != 0) {
        timeoutMs = newTimeoutMs;
        SetTimer(hwnd, kNotifTimerTimeoutId, (UINT)newTimeoutMs, nullptr);
    }
}

void NotificationWnd::OnPaint(HDC hdcIn, PAINTSTRUCT*) {
    if (IsRtl()) {
        // A buffer copied into the mirrored window is mirrored with all it
        // holds, glyphs too; the window's own mirrored DC draws text the
        // right way round.
        PaintContent(hdcIn);
        return;
    }
    DoubleBuffer buffer(hwnd, ClientRect(hwnd));
    PaintContent(buffer.GetDC());
    buffer.Flush(hdcIn);
}

void NotificationWnd::PaintContent(HDC hdc) {
    Rect rc = ClientRect(hwnd);
    COLORREF bg = warning ? ThemeNotificationHighlightBackgroundColor() : ThemeNotificationBackgroundColor();
    COLORREF fg = warning ? ThemeNotificationHighlightTextColor() : ThemeNotificationTextColor();
    HBRUSH br = CreateSolidBrush(bg);
    RECT r = ToRECT(rc);
    FillRect(hdc, &r, br);
    DeleteObject(br);

    HGDIOBJ prevFont = SelectObject(hdc, GetFont());
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, fg);
    RECT rt = ToRECT(rTxt);
    UINT format = (wrapped ? kWrappedTextFormat : DT_SINGLELINE | DT_NOPREFIX) | (IsRtl() ? DT_RTLREADING : 0);
    DrawTextW(hdc, HwndGetTextWTemp(hwnd), -1, &rt, format);
    SelectObject(hdc, prevFont);

    if (!noClose) {
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(hwnd, &pt);
        DrawCloseButtonArgs args;
        args.hdc = hdc;
        args.r = rClose;
        args.isHover = rClose.Contains(pt.x, pt.y);
        args.colHoverBg = kCloseHoverBg;
        args.colX = kCloseX;
        args.colXHover = kCloseXHover;
        // the cross is drawn with GDI+, which does not follow the mirrored
        // DC: told the window's width, it lands left of the text as the
        // text itself does
        args.isRtl = IsRtl();
        args.mirrorDx = rc.dx;
        DrawCloseButton(args);
    }
    if (progressPerc >= 0) {
        COLORREF col = ThemeNotificationProgressColor();
        HPEN pen = CreatePen(PS_SOLID, 1, col);
        HGDIOBJ prevPen = SelectObject(hdc, pen);
        HGDIOBJ prevBrush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
        Rectangle(hdc, rProgress.x, rProgress.y, rProgress.Right(), rProgress.Bottom());
        SelectObject(hdc, prevBrush);
        SelectObject(hdc, prevPen);
        DeleteObject(pen);
        int fillDx = (rProgress.dx - 3) * progressPerc / 100;
        RECT fill = {rProgress.x + 2, rProgress.y + 2, rProgress.x + 2 + fillDx, rProgress.y + 2 + rProgress.dy - 3};
        HBRUSH fb = CreateSolidBrush(col);
        FillRect(hdc, &fill, fb);
        DeleteObject(fb);
    }
}

void NotificationWnd::OnTimer(UINT_PTR timerId) {
    if (timerId == kNotifTimerDelayId) {
        KillTimer(hwnd, kNotifTimerDelayId);
        delayTimer = 0;
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        if (ShouldShow()) {
            ShowWindow(hwnd, SW_SHOW);
        }
        RelayoutNotifications(hwndCanvas);
        if (timeoutMs != 0) {
            SetTimer(hwnd, kNotifTimerTimeoutId, (UINT)timeoutMs, nullptr);
        }
        return;
    }
    ReportIf(kNotifTimerTimeoutId != timerId);
    // one removal per time-out: the timer would fire again until the task ran
    KillTimer(hwnd, timerId);
    PostOnRemoved(this, "TaskNotifOnTimerRemove");
}

LRESULT NotificationWnd::WndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_SETCURSOR:
            if (!noClose) {
                POINT pt;
                GetCursorPos(&pt);
                ScreenToClient(hwnd, &pt);
                if (rClose.Contains(pt.x, pt.y)) {
                    SetCursor(LoadCursorW(nullptr, IDC_HAND));
                    return 1;
                }
            }
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_MOUSEMOVE: {
            InvalidateRect(hwnd, nullptr, FALSE);
            int x = GET_X_LPARAM(lparam);
            int y = GET_Y_LPARAM(lparam);
            if (!noClose && rClose.Contains(x, y)) {
                TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, hwnd, 0};
                TrackMouseEvent(&tme);
            }
            break;
        }
        case WM_MOUSELEAVE:
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            int x = GET_X_LPARAM(lparam);
            int y = GET_Y_LPARAM(lparam);
            if (!noClose && rClose.Contains(x, y)) {
                PostOnRemoved(this, "TaskNotifWndProcRemove");
                return 0;
            }
            break;
        }
    }
    return WndProcDefault(hwnd, msg, wparam, lparam);
}

NotificationWnd* ShowNotification(const NotificationCreateArgs& args) {
    if (ReportIf(!args.hwndParent)) {
        return nullptr;
    }
    auto* wnd = new NotificationWnd();
    HWND hwnd = wnd->Create(args);
    if (hwnd && args.delayInMs <= 0) {
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    if (!hwnd || !AddNotification(wnd, args.groupId)) {
        delete wnd;
        return nullptr;
    }
    return wnd;
}

NotificationWnd* ShowTemporaryNotification(HWND hwndCanvas, const char* msg, int timeoutMs) {
    NotificationCreateArgs args;
    args.hwndParent = hwndCanvas;
    args.msg = msg;
    args.groupId = kNotifGroupResponseToAction;
    args.timeoutMs = timeoutMs > 0 ? timeoutMs : kNotifDefaultTimeoutMs;
    return ShowNotification(args);
}

NotificationWnd* ShowWarningNotification(HWND hwndCanvas, const char* msg, int timeoutMs) {
    NotificationCreateArgs args;
    args.hwndParent = hwndCanvas;
    args.msg = msg;
    args.groupId = kNotifGroupResponseToAction;
    args.warning = true;
    args.timeoutMs = timeoutMs < 0 ? kNotifDefaultTimeoutMs : timeoutMs;
    return ShowNotification(args);
}

NotificationWnd* ShowPersistentWarning(HWND hwndCanvas, const char* msg, const void* tab) {
    NotificationCreateArgs args;
    args.hwndParent = hwndCanvas;
    args.tab = tab;
    args.groupId = kNotifGroupPersistentWarning;
    args.warning = true;
    args.timeoutMs = 0;
    args.msg = msg;
    return ShowNotification(args);
}

bool UpdateNotificationProgress(NotificationWnd* wnd, const char* msg, int perc) {
    if (!NotificationExists(wnd)) {
        return false;
    }
    ReportIf(perc < 0 || perc > 100);
    wnd->progressPerc = std::clamp(perc, 0, 100);
    // painted with the window's next paint, which waits for the user's input
    wnd->SetMessage(msg, false);
    return true;
}

int CalcPerc(int current, int total) {
    ReportIf(total <= 0 || current < 0);
    ReportIf(total < current);
    if (total <= 0) {
        total = 1;
    }
    i64 perc = (i64)current * 100 / total;
    return (int)std::clamp(perc, (i64)0, (i64)100);
}

void RemoveNotification(NotificationWnd* wnd) {
    int idx = IndexOf(wnd);
    if (idx < 0) {
        return;
    }
    HWND canvas = wnd->hwndCanvas;
    TakeOut(idx);
    RelayoutNotifications(canvas);
    delete wnd;
}

bool RemoveNotificationsForGroup(HWND hwndCanvas, const char* groupId) {
    ReportIf(groupId == nullptr);
    bool removed = false;
    for (int i = (int)gNotifications.len - 1; i >= 0; i--) {
        if (i >= (int)gNotifications.len) {
            continue;
        }
        NotificationWnd* wnd = gNotifications[i];
        if (wnd->hwndCanvas == hwndCanvas && wnd->groupId == groupId) {
            RemoveNotification(wnd);
            removed = true;
        }
    }
    return removed;
}

NotificationWnd* GetNotificationForGroup(HWND hwndCanvas, const char* groupId) {
    ReportIf(!groupId);
    for (NotificationWnd* wnd : gNotifications) {
        if (wnd->hwndCanvas == hwndCanvas && wnd->groupId == groupId) {
            return wnd;
        }
    }
    return nullptr;
}

void RemoveNotificationsForCanvas(HWND hwndCanvas) {
    for (int i = (int)gNotifications.len - 1; i >= 0; i--) {
        if (i >= (int)gNotifications.len) {
            continue;
        }
        NotificationWnd* wnd = gNotifications[i];
        if (wnd->hwndCanvas == hwndCanvas) {
            TakeOut(i);
            delete wnd;
        }
    }
}

bool NotificationExists(NotificationWnd* wnd) {
    return wnd && IndexOf(wnd) >= 0;
}

int NotificationCount() {
    return (int)gNotifications.len;
}

void ShowNotificationsForTab(HWND hwndCanvas, const void* tab) {
    for (NotificationWnd* wnd : gNotifications) {
        if (wnd->hwndCanvas != hwndCanvas || !wnd->tab || !wnd->hwnd) {
            continue;
        }
        wnd->hiddenForTab = wnd->tab != tab;
        // one still waiting for its delay shows when that ends
        if (!wnd->delayTimer) {
            ShowWindow(wnd->hwnd, wnd->ShouldShow() ? SW_SHOWNA : SW_HIDE);
        }
    }
    RelayoutNotifications(hwndCanvas);
}

void RemoveNotificationsForTab(const void* tab) {
    if (!tab) {
        return;
    }
    for (int i = (int)gNotifications.len - 1; i >= 0; i--) {
        if (i < (int)gNotifications.len && gNotifications[i]->tab == tab) {
            RemoveNotification(gNotifications[i]);
        }
    }
}

void RelayoutNotifications(HWND hwndCanvas) {
    if (!IsWindow(hwndCanvas)) {
        return;
    }
    int margin = DpiScale(hwndCanvas, kNotifMargin);
    int spacing = DpiScale(hwndCanvas, 6);
    int y = margin;
    Rect canvasRc = ClientRect(hwndCanvas);
    for (NotificationWnd* wnd : gNotifications) {
        if (wnd->hwndCanvas != hwndCanvas || wnd->delayTimer || !wnd->hwnd) {
            continue;
        }
        bool show = wnd->ShouldShow();
        if (HwndHasStyle(wnd->hwnd, WS_VISIBLE) != show) {
            ShowWindow(wnd->hwnd, show ? SW_SHOWNA : SW_HIDE);
        }
        if (!show) {
            continue;
        }
        // the canvas changed its width: the text fits it again
        if (MaxTextDx(wnd) != wnd->maxTextDx) {
            wnd->Layout(HwndGetTextTemp(wnd->hwnd));
        }
        Rect r = WindowRect(wnd->hwnd);
        int x = margin;
        if (IsRtl()) {
            x = canvasRc.dx - r.dx - margin - GetSystemMetrics(SM_CXVSCROLL);
        }
        SetWindowPos(wnd->hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        y += r.dy + spacing;
    }
}

// Warnings about what the user wrote (settings, themes) stand one below the
// other until closed: one never hides another, and no message in answer to
// an action replaces them.
static void ShowStandingWarning(HWND hwndCanvas, const char* msg) {
    NotificationCreateArgs args;
    args.hwndParent = hwndCanvas;
    args.msg = msg;
    args.groupId = kNotifGroupAdHoc;
    args.warning = true;
    args.timeoutMs = 0;
    args.standing = true;
    ShowNotification(args);
}

// msg: owned, freed here
static void ShowOrQueue(char* msg, bool standing) {
    logf("%s\n", msg);
    HWND canvas = GetFirstWindowCanvas();
    if (canvas) {
        ShowStandingWarning(canvas, msg);
        str::Free(msg);
        return;
    }
    auto* node = new QueuedWarning();
    node->msg = msg;
    node->standing = standing;
    node->next = gQueuedWarnings;
    gQueuedWarnings = node;
}

void ShowOrQueueWarning(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char* msg = str::FormatV(fmt, args);
    va_end(args);
    if (msg) {
        ShowOrQueue(msg, false);
    }
}

void ShowOrQueueStandingWarning(const char* msg) {
    if (msg) {
        ShowOrQueue(str::Dup(msg), true);
    }
}

void ShowQueuedWarnings(HWND hwndCanvas) {
    // newest first in the list: reverse to show the oldest first
    QueuedWarning* rev = nullptr;
    while (gQueuedWarnings) {
        QueuedWarning* n = gQueuedWarnings;
        gQueuedWarnings = n->next;
        n->next = rev;
        rev = n;
    }
    // one group for the others: each replaces the one before, and the last
    // stays until closed (the log keeps every one)
    while (rev) {
        QueuedWarning* n = rev;
        rev = n->next;
        if (n->standing) {
            ShowStandingWarning(hwndCanvas, n->msg);
        } else {
            ShowWarningNotification(hwndCanvas, n->msg, 0);
        }
        str::Free(n->msg);
        delete n;
    }
}
