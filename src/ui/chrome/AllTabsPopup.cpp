// The popup holds the mouse capture so that a click anywhere else closes
// it; its own scroll bar is outside its client area and gets the click
// handed over instead.
#include "core/Translations.h"
#include "base/Colors.h"
#include "base/Dpi.h"
#include "base/DoubleBuffer.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "ui/chrome/AllTabsPopup.h"
#include "ui/chrome/Caption.h"
#include "ui/chrome/Theme.h"
#include "ui/frame/Frame.h"

#include <windowsx.h>

namespace {

// Shows a window's tabs as a scrolling list under the tab button, where a row can be picked or its
// tab closed. ShowAllTabsPopup creates the window and hangs this state on it; from then on
// AllTabsWndProc turns keys, mouse and scroll messages into changes of the state and a repaint.
// Painting and hit testing both derive a row's place from the padding, the row height and scroll,
// so these must change together. The state is freed in WM_DESTROY, so code that may close the
// popup must not touch it afterwards without checking that the window is still there.
struct AllTabsState {
    MainWindow* win = nullptr;
    // Row under the mouse or reached by the keys, -1 for none.
    int highlighted = -1;
    int closeHover = -1;
    // Pixels of the list hidden above the client area; UpdateScrollBar brings it into range.
    int scroll = 0;
    // Set by the first activation; a deactivation before that does not close the popup.
    bool activated = false;
    // the scroll bar is being used: the capture goes to it for a while
    bool inScrollBar = false;
};

// The open popup or null. Handlers compare it with their own window to tell a live popup from one
// being torn down.
HWND gAllTabsHwnd = nullptr;
DWORD gLastCloseTick = 0;
bool gClassRegistered = false;

constexpr DWORD kPopupStyle = WS_POPUP | WS_CLIPCHILDREN | WS_BORDER | WS_VSCROLL;
constexpr DWORD kPopupExStyle = WS_EX_TOOLWINDOW;
constexpr COLORREF kCurrentRowLight = RGB(0xE6, 0xF2, 0xFD);
constexpr COLORREF kHighlightRowLight = RGB(0xF1, 0xF1, 0xF1);
constexpr COLORREF kAccentColor = RGB(0x1A, 0x7F, 0xD4);
constexpr COLORREF kCloseHotColor = RGB(0xC1, 0x35, 0x35);
constexpr int kWheelStep = 60;

AllTabsState* StateOf(HWND hwnd) {
    return (AllTabsState*)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
}

int Scaled(HWND hwnd, int v) {
    return DpiScale(hwnd, v);
}

// Gives 0 for a window that is gone, so loops and row checks built on it find no rows.
int TabCountOf(AllTabsState* st) {
    return st && IsMainWindowValid(st->win) ? st->win->TabCount() : 0;
}

// Rows plus a padding above and below: with rows of 30 and a padding of 5, 4 tabs need 130.
int ContentDy(HWND hwnd, int nTabs) {
    return nTabs * Scaled(hwnd, kAllTabsRowDy) + 2 * Scaled(hwnd, kAllTabsPadding);
}

const char* RowTitle(WindowTab* tab) {
    const char* title = IsAboutTab(tab) ? nullptr : tab->GetTabTitle();
    return str::IsEmpty(title) ? GetTranslation("Home") : title;
}

// Callers may leave scroll out of range, as it is clamped here against the current tab count and
// client height. Showing or hiding the bar can send WM_SIZE and come back here, but it changes
// only the client width, so the nested call computes the same values.
void UpdateScrollBar(HWND hwnd) {
    AllTabsState* st = StateOf(hwnd);
    if (!st) {
        return;
    }
    int content = ContentDy(hwnd, TabCountOf(st));
    int clientDy = ClientRect(hwnd).dy;
    int maxScroll = std::max(0, content - clientDy);
    st->scroll = std::clamp(st->scroll, 0, maxScroll);
    SCROLLINFO si = {sizeof(si)};
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The range is inclusive and the largest position is nMax - nPage + 1: for a content of 500 in
    // a client height of 300, nMax is 499 and the bar stops at 200, the same as maxScroll.
    si.nMax = std::max(0, content - 1);
    si.nPage = (UINT)clientDy;
    si.nPos = st->scroll;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    ShowScrollBar(hwnd, SB_VERT, clientDy < content);
}

// Takes any position, also negative or past the end, since UpdateScrollBar clamps it. The window
// must still have its state.
void ScrollTo(HWND hwnd, int pos) {
    AllTabsState* st = StateOf(hwnd);
    st->scroll = pos;
    UpdateScrollBar(hwnd);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Draws the whole client area into a buffer, background included, which is why WM_ERASEBKGND can
// skip erasing. The caller has checked that the main window is valid.
void Paint(HWND hwnd, AllTabsState* st) {
    PAINTSTRUCT ps;
    HDC hdcWnd = BeginPaint(hwnd, &ps);
    Rect rc = ClientRect(hwnd);
    {
        DoubleBuffer buffer(hwnd, rc);
        HDC hdc = buffer.GetDC();
        COLORREF bg = ThemeControlBackgroundColor();
        COLORREF text = ThemeWindowTextColor();
        bool light = IsLightColor(bg);
        // The mask keeps only the three colour bytes of the adjusted value.
        COLORREF currentRow = light ? kCurrentRowLight : (AdjustLightness2(bg, 22) & 0xFFFFFF);
        COLORREF highlightRow = light ? kHighlightRowLight : (AdjustLightness2(bg, 12) & 0xFFFFFF);
        auto fill = [hdc](RECT r, COLORREF c) {
            HBRUSH br = CreateSolidBrush(c);
            FillRect(hdc, &r, br);
            DeleteObject(br);
        };
        fill(ToRECT(rc), bg);

        NONCLIENTMETRICSW ncm = {sizeof(ncm)};
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0);
        HFONT font = CreateFontIndirectW(&ncm.lfMessageFont);
        HGDIOBJ prevFont = SelectObject(hdc, font);
        SetBkMode(hdc, TRANSPARENT);

        int pad = Scaled(hwnd, kAllTabsPadding);
        int rowDy = Scaled(hwnd, kAllTabsRowDy);
        int current = CurrentTabIndex(st->win);
        int n = TabCountOf(st);
        for (int i = 0; i < n; i++) {
            // From list to client coordinates. With a padding of 5, rows of 30 and a scroll of 40,
            // row 0 ends at -5 and is skipped, while row 1 spans -5 to 25 and is drawn cut off.
            Rect row(pad, pad + i * rowDy - st->scroll, rc.dx - 2 * pad, rowDy);
            if (row.Bottom() < 0 || row.y > rc.dy) {
                continue;
            }
            // The current tab's colour wins over the highlight when both fall on one row.
            if (i == current) {
                fill(ToRECT(row), currentRow);
                fill(ToRECT(Rect(row.x, row.y, Scaled(hwnd, 3), row.dy)), kAccentColor);
            } else if (i == st->highlighted) {
                fill(ToRECT(row), highlightRow);
            }
            int textX = row.x + Scaled(hwnd, 14);
            // The title ends 8 units before the close area, so a long one gets its ellipsis before
            // the cross; the minimum of 40 applies only to very narrow rows.
            int textDx = std::max(Scaled(hwnd, 40), row.dx - Scaled(hwnd, 14 + kAllTabsCloseArea + 8));
            RECT tr = {textX, row.y, textX + textDx, row.Bottom()};
            SetTextColor(hdc, text);
            DrawTextW(hdc, ToWStrTemp(RowTitle(st->win->GetTab(i))), -1, &tr,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);

            int cx = row.Right() - Scaled(hwnd, 12 + 13);
            int cy = row.y + row.dy / 2;
            int h = Scaled(hwnd, 5);
            HPEN pen = CreatePen(PS_SOLID, 1, i == st->closeHover ? kCloseHotColor : text);
            HGDIOBJ prevPen = SelectObject(hdc, pen);
            MoveToEx(hdc, cx - h, cy - h, nullptr);
            // LineTo leaves out its end point, hence the extra pixel on both strokes.
            LineTo(hdc, cx + h + 1, cy + h + 1);
            MoveToEx(hdc, cx + h, cy - h, nullptr);
            LineTo(hdc, cx - h - 1, cy + h + 1);
            // A pen must be out of the device context before it is deleted; the font below follows
            // the same rule.
            SelectObject(hdc, prevPen);
            DeleteObject(pen);
        }
        SelectObject(hdc, prevFont);
        DeleteObject(font);
        buffer.Flush(hdcWnd);
    }
    EndPaint(hwnd, &ps);
}

// Scrolls just far enough to show the highlighted row with the padding beside it. With a padding
// of 5, rows of 30, a client height of 100 and no scroll, row 3 spans 95 to 125, so scroll becomes
// 30 and the row shows at 65 to 95.
void EnsureRowVisible(HWND hwnd, AllTabsState* st) {
    if (st->highlighted < 0) {
        return;
    }
    int pad = Scaled(hwnd, kAllTabsPadding);
    int rowDy = Scaled(hwnd, kAllTabsRowDy);
    int top = pad + st->highlighted * rowDy;
    int bottom = top + rowDy;
    int clientDy = ClientRect(hwnd).dy;
    if (top < st->scroll) {
        st->scroll = st->highlighted * rowDy;
    } else if (bottom > st->scroll + clientDy) {
        st->scroll = pad + bottom - clientDy;
    }
    st->scroll = std::max(0, st->scroll);
    ScrollTo(hwnd, st->scroll);
}

// Closing frees the popup's state, so the window and the index come in as values. The popup goes
// first, giving back the capture before the tab switch, and the index is checked again after it.
void SelectAndClose(MainWindow* win, int idx) {
    CloseAllTabsPopup();
    if (IsMainWindowValid(win) && idx >= 0 && idx < win->TabCount()) {
        TabsSelect(win, idx);
    }
}

// the popup's height follows the tab count, within its maximum
void FitHeight(HWND hwnd, AllTabsState* st) {
    int want = std::min(DpiScale(st->win->hwndFrame, kAllTabsMaxDy), ContentDy(hwnd, TabCountOf(st)));
    Rect cr = ClientRect(hwnd);
    if (want != cr.dy) {
        RECT r = {0, 0, cr.dx, want};
        AdjustWindowRectEx(&r, kPopupStyle, FALSE, kPopupExStyle);
        Rect wr = WindowRect(hwnd);
        // The outer width is kept as it is, because AdjustWindowRectEx does not count a vertical
        // scroll bar. The top edge stays too, so the popup shrinks from below.
        SetWindowPos(hwnd, nullptr, 0, 0, wr.dx, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    UpdateScrollBar(hwnd);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void OnCloseRow(HWND hwnd, AllTabsState* st, int row) {
    // Copied now because CloseTab may destroy the popup and with it st; st is read again only
    // after the checks below have passed.
    MainWindow* win = st->win;
    WindowTab* tab = win->GetTab(row);
    if (!tab) {
        return;
    }
    CloseTab(tab, false);
    // closing may ask a question (the popup lost the capture and went) or
    // take the frame with its last tab
    if (!IsWindow(hwnd) || gAllTabsHwnd != hwnd || !IsMainWindowValid(win)) {
        if (IsWindow(hwnd) && gAllTabsHwnd == hwnd) {
            CloseAllTabsPopup();
        }
        return;
    }
    if (win->TabCount() == 0) {
        CloseAllTabsPopup();
        return;
    }
    // Closing the last of 5 tabs with row 4 highlighted moves the highlight to row 3; -1 stays -1.
    st->highlighted = std::min(st->highlighted, win->TabCount() - 1);
    st->closeHover = -1;
    FitHeight(hwnd, st);
    // Without the capture, a press outside the popup would not arrive here to close it.
    if (GetCapture() != hwnd) {
        SetCapture(hwnd);
    }
}

// A press with the capture held: outside the popup it closes; on the
// popup's own scroll bar the scroll bar gets it.
bool OnButtonDownOutsideClient(HWND hwnd, AllTabsState* st, POINT ptClient) {
    POINT screen = ptClient;
    // The window rectangle, the hit test and the non-client message all use screen coordinates.
    ClientToScreen(hwnd, &screen);
    Rect wr = WindowRect(hwnd);
    if (!wr.Contains(screen.x, screen.y)) {
        CloseAllTabsPopup();
        return true;
    }
    LRESULT ht = SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    if (ht == HTVSCROLL) {
        // Must be set before the release: ReleaseCapture sends WM_CAPTURECHANGED, which would
        // otherwise post a close.
        st->inScrollBar = true;
        ReleaseCapture();
        // runs the scroll bar's own tracking loop until the button goes up
        SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTVSCROLL, MAKELPARAM(screen.x, screen.y));
        // The popup may have been closed during the tracking loop, and st freed with it.
        if (IsWindow(hwnd) && gAllTabsHwnd == hwnd) {
            st->inScrollBar = false;
            SetCapture(hwnd);
        }
    }
    return true;
}

LRESULT CALLBACK AllTabsWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    AllTabsState* st = StateOf(hwnd);
    // No state is attached while the window is being created, nor after WM_DESTROY.
    if (!st) {
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    switch (msg) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            if (!IsMainWindowValid(st->win)) {
                // The default handling validates the area, so the paint request does not come back
                // endlessly.
                break;
            }
            Paint(hwnd, st);
            return 0;
        case WM_SIZE:
            UpdateScrollBar(hwnd);
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wp) != WA_INACTIVE) {
                st->activated = true;
            } else if (st->activated && gAllTabsHwnd == hwnd) {
                CloseAllTabsPopup();
            }
            return 0;
        case WM_CAPTURECHANGED:
            // another window took the mouse (a dialog, a menu): the popup
            // would no longer see the click that should close it
            if ((HWND)lp != hwnd && !st->inScrollBar && gAllTabsHwnd == hwnd) {
                // Posted rather than closed directly, so that the code that lost the capture can
                // finish with the state before it is freed.
                PostMessageW(hwnd, WM_CLOSE, 0, 0);
            }
            return 0;
        case WM_CLOSE:
            if (gAllTabsHwnd == hwnd) {
                CloseAllTabsPopup();
            }
            return 0;
        case WM_KEYDOWN: {
            int n = TabCountOf(st);
            switch (wp) {
                case VK_ESCAPE:
                    CloseAllTabsPopup();
                    return 0;
                case VK_DOWN:
                case VK_UP:
                    // With no tabs the clamp below would get an upper bound of -1, under its lower
                    // bound.
                    if (n == 0) {
                        return 0;
                    }
                    if (st->highlighted < 0) {
                        // With nothing highlighted, Down starts at the first row and Up at the
                        // last; after that the keys stop at the ends.
                        st->highlighted = wp == VK_DOWN ? 0 : n - 1;
                    } else {
                        st->highlighted = std::clamp(st->highlighted + (wp == VK_DOWN ? 1 : -1), 0, n - 1);
                    }
                    EnsureRowVisible(hwnd, st);
                    InvalidateRect(hwnd, nullptr, FALSE);
                    return 0;
                case VK_RETURN:
                    if (st->highlighted >= 0 && st->highlighted < n) {
                        SelectAndClose(st->win, st->highlighted);
                    }
                    return 0;
            }
            break;
        }
        case WM_MOUSEMOVE: {
            // The signed macros matter: with the capture held, positions left of or above the
            // popup arrive as negative numbers.
            int x = GET_X_LPARAM(lp);
            int y = GET_Y_LPARAM(lp);
            int row = AllTabsRowAt(hwnd, x, y);
            int closeRow = AllTabsIsOverClose(hwnd, x, y) ? row : -1;
            if (row != st->highlighted || closeRow != st->closeHover) {
                st->highlighted = row;
                st->closeHover = closeRow;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            // A leave request is used up once it fires, so each move asks again.
            TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, hwnd, 0};
            TrackMouseEvent(&tme);
            return 0;
        }
        case WM_MOUSELEAVE:
            st->highlighted = -1;
            st->closeHover = -1;
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_LBUTTONDOWN: {
            POINT pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            Rect cr = ClientRect(hwnd);
            // The capture also brings in presses outside the client area.
            if (!cr.Contains(pt.x, pt.y)) {
                OnButtonDownOutsideClient(hwnd, st, pt);
                return 0;
            }
            int row = AllTabsRowAt(hwnd, pt.x, pt.y);
            if (row < 0) {
                return 0;
            }
            if (AllTabsIsOverClose(hwnd, pt.x, pt.y)) {
                // Either branch may free st, so nothing may use it after them.
                OnCloseRow(hwnd, st, row);
            } else {
                SelectAndClose(st->win, row);
            }
            return 0;
        }
        case WM_MOUSEWHEEL: {
            int notches = GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA;
            // Turning towards the user gives a negative delta: two notches down are -2 and add 120
            // units before DPI scaling.
            ScrollTo(hwnd, st->scroll - notches * Scaled(hwnd, kWheelStep));
            return 0;
        }
        case WM_VSCROLL: {
            int clientDy = ClientRect(hwnd).dy;
            int pos = st->scroll;
            SCROLLINFO si = {sizeof(si)};
            // The tracking position is read from the bar because the message itself carries only
            // 16 bits of it.
            si.fMask = SIF_TRACKPOS | SIF_POS;
            GetScrollInfo(hwnd, SB_VERT, &si);
            switch (LOWORD(wp)) {
                case SB_LINEUP: pos -= Scaled(hwnd, kWheelStep); break;
                case SB_LINEDOWN: pos += Scaled(hwnd, kWheelStep); break;
                case SB_PAGEUP: pos -= clientDy; break;
                case SB_PAGEDOWN: pos += clientDy; break;
                case SB_TOP: pos = 0; break;
                // Past the end on purpose; ScrollTo clamps it to the last full page.
                case SB_BOTTOM: pos = ContentDy(hwnd, TabCountOf(st)); break;
                case SB_THUMBPOSITION:
                case SB_THUMBTRACK: pos = si.nTrackPos; break;
            }
            ScrollTo(hwnd, pos);
            return 0;
        }
        case WM_DESTROY:
            // Cleared before the delete, so messages that still follow find no state and take the
            // default path.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            delete st;
            // Still set when the window was destroyed without CloseAllTabsPopup, for instance
            // along with its owner frame.
            if (gAllTabsHwnd == hwnd) {
                gAllTabsHwnd = nullptr;
            }
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool RegisterAllTabsClass() {
    if (gClassRegistered) {
        return true;
    }
    WNDCLASSEXW wcex = {sizeof(wcex)};
    wcex.style = CS_HREDRAW | CS_VREDRAW;
    wcex.lpfnWndProc = AllTabsWndProc;
    wcex.hInstance = GetModuleHandleW(nullptr);
    wcex.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wcex.lpszClassName = kAllTabsClassName;
    // A class that is already registered counts as success; after another failure the next call
    // tries again.
    gClassRegistered = RegisterClassExW(&wcex) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return gClassRegistered;
}

} // namespace

int CurrentTabIndex(MainWindow* win) {
    if (!win) {
        return -1;
    }
    return win->GetTabIdx(win->CurrentTab());
}

HWND GetAllTabsPopup() {
    return gAllTabsHwnd;
}

// The inverse of the row placement in Paint: with a padding of 5, rows of 30 and a scroll of 40, y
// 20 gives 55 and so row 1. The side paddings and the space below the last row give -1.
int AllTabsRowAt(HWND hwnd, int x, int y) {
    AllTabsState* st = StateOf(hwnd);
    if (!st) {
        return -1;
    }
    int pad = Scaled(hwnd, kAllTabsPadding);
    Rect cr = ClientRect(hwnd);
    if (x < pad || x >= cr.dx - pad) {
        return -1;
    }
    int rel = y + st->scroll - pad;
    // Division rounds towards zero, so without this check the top padding would count as row 0.
    if (rel < 0) {
        return -1;
    }
    int row = rel / Scaled(hwnd, kAllTabsRowDy);
    return row < TabCountOf(st) ? row : -1;
}

// The close area is a strip at the row's right end, as high as the row: in a client width of 300
// with a padding of 5 and an area of 30, x from 265 to 294.
bool AllTabsIsOverClose(HWND hwnd, int x, int y) {
    if (AllTabsRowAt(hwnd, x, y) < 0) {
        return false;
    }
    int right = ClientRect(hwnd).dx - Scaled(hwnd, kAllTabsPadding);
    return x >= right - Scaled(hwnd, kAllTabsCloseArea) && x < right;
}

void CloseAllTabsPopup() {
    HWND hwnd = gAllTabsHwnd;
    if (!hwnd) {
        return;
    }
    // Cleared before the capture is released and the window destroyed: both send messages whose
    // handlers would otherwise start a second close.
    gAllTabsHwnd = nullptr;
    gLastCloseTick = GetTickCount();
    if (GetCapture() == hwnd) {
        ReleaseCapture();
    }
    DestroyWindow(hwnd);
}

// Works as a toggle: a call while the popup is open closes it.
void ShowAllTabsPopup(MainWindow* win) {
    if (!win) {
        return;
    }
    if (gAllTabsHwnd) {
        CloseAllTabsPopup();
        return;
    }
    // Keeps a click that has just closed the popup from opening it again. The unsigned difference
    // stays right when the tick count wraps around.
    if (GetTickCount() - gLastCloseTick < kAllTabsReopenDelayMs || win->TabCount() == 0) {
        return;
    }
    if (!RegisterAllTabsClass()) {
        return;
    }
    HWND frame = win->hwndFrame;
    // Same sum as ContentDy, scaled by the frame since the popup does not exist yet.
    int content = win->TabCount() * DpiScale(frame, kAllTabsRowDy) + 2 * DpiScale(frame, kAllTabsPadding);
    int clientDx = DpiScale(frame, kAllTabsDx);
    int clientDy = std::min(DpiScale(frame, kAllTabsMaxDy), content);
    RECT r = {0, 0, clientDx, clientDy};
    AdjustWindowRectEx(&r, kPopupStyle, FALSE, kPopupExStyle);
    int dx = r.right - r.left;
    int dy = r.bottom - r.top;

    Rect btn = GetAllTabsButtonRect(win);
    bool anchored = !btn.IsEmpty();
    int x, y;
    if (anchored) {
        x = btn.x;
        y = btn.Bottom() + DpiScale(frame, 2);
    } else {
        Rect fr = WindowRect(frame);
        x = fr.x + DpiScale(frame, 8);
        y = fr.y + DpiScale(frame, 120);
    }
    MONITORINFO mi = {sizeof(mi)};
    GetMonitorInfoW(MonitorFromWindow(frame, MONITOR_DEFAULTTONEAREST), &mi);
    RECT work = mi.rcWork;
    if (x + dx > work.right) {
        x = work.right - dx;
    }
    // Applied after the shift to the left, so a popup wider than the work area keeps its left edge
    // visible.
    x = std::max(x, (int)work.left);
    if (y + dy > work.bottom) {
        if (anchored) {
            // No room below the button, so the popup goes above it with the same gap of 2.
            y = btn.y - dy - DpiScale(frame, 2);
        }
        y = std::max(y, (int)work.top);
    }

    auto* st = new AllTabsState();
    st->win = win;
    st->highlighted = CurrentTabIndex(win);
    // The frame is the owner: the popup stays above it and is destroyed with it.
    HWND hwnd = CreateWindowExW(kPopupExStyle, kAllTabsClassName, L"", kPopupStyle, x, y, dx, dy, frame, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) {
        logf("ShowAllTabsPopup: the popup was not created: %d\n", (int)GetLastError());
        // The window does not own the state yet; once attached below, it is freed by WM_DESTROY
        // alone.
        delete st;
        return;
    }
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)st);
    gAllTabsHwnd = hwnd;
    // the list opens at its top; the keys scroll to the highlighted row
    UpdateScrollBar(hwnd);
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    SetCapture(hwnd);
}
