// The caption is a child window laid over the top of the frame's client
// area; the frame's non-client area shrinks to its side and bottom borders
// (WM_NCCALCSIZE) and the caption answers hit-tests as the title bar would.
#include "core/GlobalPrefs.h"
#include "core/Translations.h"
#include "base/Dpi.h"
#include "base/DynamicFunctions.h"
#include "base/GdiPlusTextMeasure.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "toolkit/TabsCtrl.h"
#include "view/ViewSettings.h"
#include "ui/chrome/AllTabsPopup.h"
#include "ui/chrome/Caption.h"
#include "ui/chrome/CaptionColors.h"
#include "ui/chrome/DocumentTabs.h"
#include "ui/chrome/Theme.h"
#include "ui/commands/Commands.h"
#include "ui/frame/Frame.h"
#include "ui/menus/Menus.h"

#include <dwmapi.h>
#include <windowsx.h>

namespace {

// CreateCaption saves this when it subclasses the first button. One value serves all the buttons,
// since they share the system's BUTTON class. CaptionButtonProc hands on to it what it doesn't
// answer itself.
WNDPROC gButtonClassProc = nullptr;

// parts, states and properties of the visual-styles class "WINDOW"
constexpr int kWpCaption = 1;
constexpr int kTmtFillColorHint = 3821;
constexpr int kTmtBorderColorHint = 3822;
constexpr int kTmtCaptionText = 1610;
constexpr int kTmtInactiveCaptionText = 1620;
// the system's themed caption and frame drawing
constexpr UINT kMsgNcUahDrawCaption = 0xAE;
constexpr UINT kMsgNcUahDrawFrame = 0xAF;
constexpr UINT kMsgSetIconUnknown = 0x313;

MainWindow* WinOfCaptionChild(HWND hwnd) {
    return FindMainWindowByHwnd(hwnd);
}

// The ids run without gaps from kCbMinimize to kCbAllTabs, and CreateCaption gives child i the id
// kCbMinimize + i, so the difference is the index. A foreign id or a window without a caption
// yields null, which callers must check.
CaptionButton* ButtonOf(MainWindow* win, int id) {
    if (!win || !win->caption || id < kCbMinimize || id > kCbAllTabs) {
        return nullptr;
    }
    return &win->caption->btn[id - kCbMinimize];
}

void FillWithColor(HDC hdc, const RECT& rc, COLORREF col) {
    HBRUSH br = CreateSolidBrush(col);
    FillRect(hdc, &rc, br);
    DeleteObject(br);
}

// the non-client frame around the client area in the caption colour
void PaintNonClientFrame(HWND hwnd, COLORREF col, bool withEdge) {
    // A window DC has its origin at the window's top left corner, borders included, so the
    // rectangles below are in window coordinates, not client ones.
    HDC hdc = GetWindowDC(hwnd);
    Rect wr = WindowRect(hwnd);
    RECT rc = {0, 0, wr.dx, wr.dy};
    POINT origin = {0, 0};
    ClientToScreen(hwnd, &origin);
    Rect cr = ClientRect(hwnd);
    // The client area's offset inside the window: with the window at (100, 50) and the client
    // origin at screen (108, 50), cx is 8 and cy is 0. Excluding that rectangle keeps the fill off
    // the client area.
    int cx = origin.x - wr.x;
    int cy = origin.y - wr.y;
    ExcludeClipRect(hdc, cx, cy, cx + cr.dx, cy + cr.dy);
    FillWithColor(hdc, rc, col);
    if (withEdge) {
        DrawEdge(hdc, &rc, EDGE_RAISED, BF_FLAT | BF_RECT);
    }
    ReleaseDC(hwnd, hdc);
}

// A COLORREF holds its channels in the order blue, green, red from the top, unlike the GDI+
// colour, so they are taken out one by one.
Gdiplus::Color GpColor(COLORREF c, BYTE alpha = 255) {
    return Gdiplus::Color(alpha, GetRValue(c), GetGValue(c), GetBValue(c));
}

// The glyphs are drawn around the centre (cx, cy) in fixed pixel offsets, about ten pixels across
// whatever the button's size.
void DrawWindowButtonGlyph(Gdiplus::Graphics& g, int id, int cx, int cy, COLORREF col) {
    Gdiplus::Pen pen(GpColor(col), 1.f);
    switch (id) {
        case kCbMinimize:
            g.DrawLine(&pen, cx - 5, cy, cx + 5, cy);
            break;
        case kCbMaximize:
            g.DrawRectangle(&pen, cx - 5, cy - 5, 10, 10);
            break;
        case kCbRestore: {
            g.DrawRectangle(&pen, cx - 5, cy - 2, 7, 7);
            Gdiplus::Point pts[] = {{cx - 2, cy - 2}, {cx - 2, cy - 5}, {cx + 4, cy - 5}, {cx + 4, cy - 2}};
            g.DrawLines(&pen, pts, 4);
            break;
        }
        case kCbClose:
            g.DrawLine(&pen, cx - 5, cy - 5, cx + 4, cy + 4);
            g.DrawLine(&pen, cx + 4, cy - 5, cx - 5, cy + 4);
            break;
    }
}

// Answers the WM_DRAWITEM of one button. CaptionButtonProc suppresses background erasing, so this
// must cover the whole item. It draws into a memory bitmap and copies that in one step, which
// avoids flicker.
void DrawCaptionButton(MainWindow* win, DRAWITEMSTRUCT* dis) {
    CaptionInfo* ci = win->caption;
    int id = (int)dis->CtlID;
    CaptionButton* b = ButtonOf(win, id);
    if (!b) {
        return;
    }
    RECT rcItem = dis->rcItem;
    int dx = rcItem.right - rcItem.left;
    int dy = rcItem.bottom - rcItem.top;
    HDC memDC = CreateCompatibleDC(dis->hDC);
    // Made from the target DC, as a new memory DC holds a monochrome bitmap and would give another
    // one. The buttons are created with no size, hence the minimum of one pixel.
    HBITMAP bmp = CreateCompatibleBitmap(dis->hDC, std::max(dx, 1), std::max(dy, 1));
    HGDIOBJ prevBmp = SelectObject(memDC, bmp);
    RECT full = {0, 0, dx, dy};
    FillWithColor(memDC, full, ci->bgColor);

    // The face is the part that shows hover and press. The margins outside it still belong to the
    // button and take clicks: LayoutCaption uses them in a maximized window to stretch buttons to
    // the screen edge without moving the visible face.
    Rect face(b->marginLeft, b->marginTop, dx - b->marginLeft - b->marginRight, dy - b->marginTop - b->marginBottom);
    // The system's selected state ends with the click, so the menu button takes its pressed look
    // from isMenuOpen for as long as its menu shows.
    bool pressed = (dis->itemState & ODS_SELECTED) || (id == kCbMenu && ci->isMenuOpen);
    bool hot = b->highlighted;
    bool focused = (dis->itemState & ODS_FOCUS) != 0;
    int cx = face.x + face.dx / 2;
    int cy = face.y + face.dy / 2;
    COLORREF textCol = ci->textColor;
    {
        // The block ends the life of this Graphics object before plain GDI draws the icon and
        // copies the bitmap, so no GDI+ output is still pending on memDC by then.
        Gdiplus::Graphics g(memDC);
        if (id >= kCbMinimize && id <= kCbClose) {
            COLORREF glyph = textCol;
            if (hot || pressed) {
                if (id == kCbClose) {
                    Gdiplus::SolidBrush br(Gdiplus::Color(0xFF, 0xE8, 0x11, 0x23));
                    g.FillRectangle(&br, face.x, face.y, face.dx, face.dy);
                    glyph = RGB(255, 255, 255);
                } else {
                    Gdiplus::SolidBrush br(Gdiplus::Color(pressed ? 0x30 : 0x16, 0, 0, 0));
                    g.FillRectangle(&br, face.x, face.y, face.dx, face.dy);
                }
            }
            DrawWindowButtonGlyph(g, id, cx, cy, glyph);
        } else if (id == kCbMenu || id == kCbAllTabs) {
            if (hot || pressed || focused) {
                BYTE grey = CaptionOverlayGrey(textCol, ci->bgColor, pressed);
                BYTE alpha = CaptionOverlayAlpha(ci->bgColor, grey);
                Gdiplus::SolidBrush br(Gdiplus::Color(alpha, grey, grey, grey));
                g.FillRectangle(&br, face.x, face.y, face.dx, face.dy);
            }
            g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
            if (id == kCbMenu) {
                // Three bars. A 30 by 30 face gives insets of 6 and 9 and a pen of 3: lines from x
                // 6 to 24 at y 9, 15 and 21, relative to the face.
                float penDx = (float)std::max(1, face.dy / 8);
                Gdiplus::Pen pen(GpColor(textCol), penDx);
                int insetX = (int)(face.dx * 0.2f + 0.5f);
                int insetY = (int)(face.dy * 0.3f + 0.5f);
                Rect in(face.x + insetX, face.y + insetY, face.dx - 2 * insetX, face.dy - 2 * insetY);
                for (int y : {in.y, in.y + in.dy / 2, in.y + in.dy}) {
                    g.DrawLine(&pen, in.x, y, in.x + in.dx, y);
                }
            } else {
                // A chevron pointing down: t is half its width and a half its height. For a face
                // 30 wide, t is 8 and a is 2, so it spans 16 by 4 pixels around the centre.
                int t = (int)(face.dx * 0.26f + 0.5f);
                int a = (int)(t * 0.55f + 0.5f) / 2;
                Gdiplus::Pen pen(GpColor(textCol), (float)std::max(1, face.dy / 10));
                Gdiplus::Point pts[] = {{cx - t, cy - a}, {cx, cy + a}, {cx + t, cy - a}};
                g.DrawLines(&pen, pts, 3);
            }
        }
    }
    if (id == kCbSystemIcon) {
        // The icon belongs to the frame's window class, so it is not destroyed here. A class
        // without a small icon falls back to the large one, which DrawIconEx scales down to the
        // small size.
        HICON icon = (HICON)GetClassLongPtrW(win->hwndFrame, GCLP_HICONSM);
        if (!icon) {
            icon = (HICON)GetClassLongPtrW(win->hwndFrame, GCLP_HICON);
        }
        int ix = GetSystemMetrics(SM_CXSMICON);
        int iy = GetSystemMetrics(SM_CYSMICON);
        if (icon) {
            DrawIconEx(memDC, face.x + (face.dx - ix) / 2, face.y + (face.dy - iy) / 2, icon, ix, iy, 0, nullptr,
                       DI_NORMAL);
        }
    }
    BitBlt(dis->hDC, rcItem.left, rcItem.top, dx, dy, memDC, 0, 0, SRCCOPY);
    // The bitmap has to be out of the DC before it can be deleted.
    SelectObject(memDC, prevBmp);
    DeleteObject(bmp);
    DeleteDC(memDC);
}

// Shows the menu bar's submenus as one popup under the menu button and returns when it has closed.
// fromButton is true for a click and false for the command the frame posts on a menu key.
void OpenWindowMenu(MainWindow* win, bool fromButton) {
    CaptionInfo* ci = win->caption;
    // KillTimer succeeds only while the timer still exists, so this one call both asks whether the
    // menu closed just now and clears that state.
    if (fromButton && KillTimer(ci->hwnd, kCaptionMenuTimerId)) {
        // the click that closed the menu a moment ago (a key that asks for
        // the menu right after it closed is no such click)
        log("OpenWindowMenu: the menu just closed, not reopening\n");
        return;
    }
    // Tracking runs its own message loop, so a second request can arrive while the first call is
    // still inside TrackPopupMenu.
    if (ci->isMenuOpen) {
        return;
    }
    HMENU bar = win->menu;
    HMENU popup = CreatePopupMenu();
    // Without a menu bar the count is 0 and the popup stays empty. It is then not shown, but the
    // clean-up below still runs.
    int n = bar ? GetMenuItemCount(bar) : 0;
    for (int i = 0; i < n; i++) {
        WCHAR text[256] = {};
        MENUITEMINFOW mii = {sizeof(mii)};
        mii.fMask = MIIM_SUBMENU | MIIM_STRING;
        mii.dwTypeData = text;
        mii.cch = dimof(text);
        // Items without a submenu or without text, such as separators, have no place in the popup.
        if (!GetMenuItemInfoW(bar, i, TRUE, &mii) || !mii.hSubMenu || !text[0]) {
            continue;
        }
        // shared with the bar, not copied: removed by position afterwards
        AppendMenuW(popup, MF_POPUP | MF_STRING, (UINT_PTR)mii.hSubMenu, text);
    }
    // Set before the menu opens: the button then draws as pressed, and RebuildMenuBarWhenSafe puts
    // off rebuilding while the submenus are in use.
    ci->isMenuOpen = true;
    HWND hwndBtn = ci->btn[kCbMenu - kCbMinimize].hwnd;
    // A key press doesn't change the button's own state, so its repaint has to be asked for, here
    // and again after the menu has closed.
    if (!fromButton) {
        InvalidateRect(hwndBtn, nullptr, FALSE);
    }
    if (GetMenuItemCount(popup) > 0) {
        Rect br = WindowRect(hwndBtn);
        bool rtl = IsCurrLangRtl();
        int x = rtl ? br.Right() : br.x;
        // a right-to-left menu opens mirrored, as the frame is
        UINT flags = TPM_LEFTBUTTON | (rtl ? TPM_RIGHTALIGN | TPM_LAYOUTRTL : 0);
        // themed as every menu is: its own items are new, only the shared
        // submenus were themed with the bar
        ApplyMenuTheme(popup);
        // Blocks until the menu closes. The frame gets WM_INITMENUPOPUP meanwhile, which is where
        // a pending menu key is used, and a chosen item reaches it as WM_COMMAND.
        TrackPopupMenu(popup, flags, x, br.Bottom(), 0, win->hwndFrame, nullptr);
    }
    // Messages handled during the menu's loop may have closed the window and freed win, so nothing
    // is read through it or ci before this check.
    if (!IsMainWindowValid(win) || !win->caption) {
        return;
    }
    // The records of the popup's items go with it. Those of the shared
    // submenus go too; the bar themes them again before any of them opens.
    UndoOwnerDrawMenu(popup);
    // DestroyMenu also destroys the submenus still attached, which would take them from the bar.
    // RemoveMenu only detaches them. Position 0 is right each time, as the remaining items move
    // up.
    while (GetMenuItemCount(popup) > 0) {
        RemoveMenu(popup, 0, MF_BYPOSITION);
    }
    DestroyMenu(popup);
    ci->isMenuOpen = false;
    // A popup that never opened has not used up the key. Left in place, it would be typed into the
    // next menu the frame opens.
    ci->pendingMenuKey = 0;
    if (!fromButton) {
        InvalidateRect(hwndBtn, nullptr, FALSE);
    }
    // Timer messages are delivered after other input in the queue, so a click on the button that
    // closed the menu is handled while the timer still exists and OpenWindowMenu drops it. Once
    // the queue is empty the timer fires and clicks open the menu again.
    SetTimer(ci->hwnd, kCaptionMenuTimerId, 1, nullptr);
    if (ci->deferredMenuRebuild) {
        // Runs last, when the popup has let go of the bar's submenus and isMenuOpen is false. The
        // pointer is cleared first, so a request is carried out once.
        auto rebuild = ci->deferredMenuRebuild;
        ci->deferredMenuRebuild = nullptr;
        rebuild(win);
    }
}

void OnCaptionCommand(MainWindow* win, WPARAM wp, LPARAM lp) {
    // A click has notification code 0, and so has the command the frame posts for a menu key.
    // Other notifications are ignored.
    if (HIWORD(wp) != 0) {
        return;
    }
    switch (LOWORD(wp)) {
        case kCbMinimize:
            // Posted, like the other commands here, so that the button finishes handling its click
            // before the frame changes size or closes.
            PostMessageW(win->hwndFrame, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            break;
        case kCbMaximize:
            PostMessageW(win->hwndFrame, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
            break;
        case kCbRestore:
            PostMessageW(win->hwndFrame, WM_SYSCOMMAND, SC_RESTORE, 0);
            break;
        case kCbClose:
            PostMessageW(win->hwndFrame, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case kCbAllTabs:
            // the frame's own command, as from a key or the palette
            PostMessageW(win->hwndFrame, WM_COMMAND, CmdShowAllTabs, 0);
            break;
        case kCbMenu:
            // lp is the button's window handle for a real click and 0 for the message posted on
            // SC_KEYMENU.
            OpenWindowMenu(win, lp != 0);
            // The window may have been closed from the menu. Otherwise the focus goes back from
            // the button to the frame.
            if (IsMainWindowValid(win)) {
                SetFocus(win->hwndFrame);
            }
            break;
    }
}

LRESULT CALLBACK CaptionWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    MainWindow* win = WinOfCaptionChild(hwnd);
    CaptionInfo* ci = win ? win->caption : nullptr;
    // Messages sent while the caption is being created, before CreateCaption has stored its
    // CaptionInfo, and those after DeleteCaption get the default handling.
    if (!ci || ci->hwnd != hwnd) {
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    switch (msg) {
        case WM_SIZE:
            LayoutCaption(win);
            break;
        case WM_ERASEBKGND: {
            RECT rc;
            // Only the part that needs repainting is filled. The buttons are not in it, since the
            // caption is created with WS_CLIPCHILDREN.
            GetClipBox((HDC)wp, &rc);
            FillWithColor((HDC)wp, rc, ci->bgColor);
            return 1;
        }
        case WM_NCHITTEST:
            // Passes the hit test on to the frame below, whose CaptionHitTest answers HTCAPTION,
            // so the system does the dragging and double-click. The buttons are windows of their
            // own and still get their mouse messages.
            return HTTRANSPARENT;
        case WM_THEMECHANGED:
            ci->UpdateTheme();
            break;
        case WM_TIMER:
            if (wp == kCaptionMenuTimerId) {
                // A timer repeats until it is killed; this one marks a single short moment after
                // the menu closed.
                KillTimer(hwnd, kCaptionMenuTimerId);
            }
            return 0;
        case WM_COMMAND:
            OnCaptionCommand(win, wp, lp);
            return 0;
        case WM_DRAWITEM:
            DrawCaptionButton(win, (DRAWITEMSTRUCT*)lp);
            return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// the frame's system menu under the caption's icon, where the system
// places its own; a chosen command goes to the frame
void TrackSystemMenuBelowIcon(MainWindow* win, bool forIcon) {
    Rect r = WindowRect(win->caption->btn[kCbSystemIcon - kCbMinimize].hwnd);
    HMENU menu = UpdateSystemMenu(win->hwndFrame, forIcon);
    // TPM_RETURNCMD makes the call return the chosen command, 0 if none, instead of sending it as
    // WM_COMMAND: system menu commands have to arrive as WM_SYSCOMMAND.
    int cmd = TrackPopupMenu(menu, TPM_LEFTBUTTON | TPM_RETURNCMD, r.x, r.Bottom(), 0, win->hwndFrame, nullptr);
    if (cmd) {
        PostMessageW(win->hwndFrame, WM_SYSCOMMAND, cmd, 0);
    }
}

// Adds hover tracking, the menu button's early opening and the system icon's behaviour to the
// standard button. What it doesn't answer goes on to the class procedure, which turns presses into
// the WM_COMMAND that OnCaptionCommand handles.
LRESULT CALLBACK CaptionButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    int id = GetDlgCtrlID(hwnd);
    MainWindow* win = WinOfCaptionChild(hwnd);
    CaptionButton* b = ButtonOf(win, id);
    if (!b) {
        return CallWindowProcW(gButtonClassProc, hwnd, msg, wp, lp);
    }
    switch (msg) {
        case WM_ERASEBKGND:
            // DrawCaptionButton covers the whole button, so erasing first would only flicker.
            return 1;
        case WM_KEYDOWN:
            // A standard button doesn't react to Return or the arrow keys by clicking. The posted
            // click takes the same route as the mouse, so it counts as coming from the button.
            if (id == kCbMenu && !win->caption->isMenuOpen &&
                (wp == VK_RETURN || wp == VK_SPACE || wp == VK_UP || wp == VK_DOWN)) {
                PostMessageW(hwnd, BM_CLICK, 0, 0);
                return 0;
            }
            break;
        case WM_LBUTTONDOWN:
            // The release is posted, not sent, so the class procedure below handles the press
            // first. The release then completes the click while the mouse button is still down.
            if (id == kCbMenu) {
                // the menu opens on the press, as a menu bar's would
                PostMessageW(hwnd, WM_LBUTTONUP, wp, lp);
            }
            break;
        case WM_MOUSEMOVE: {
            if (id == kCbSystemIcon && (wp & MK_LBUTTON)) {
                // The press gave the button the mouse capture, which must go before the frame's
                // move loop can follow the mouse. The SendMessageW returns when the move has
                // ended.
                ReleaseCapture();
                SendMessageW(win->hwndFrame, WM_SYSCOMMAND, SC_MOVE + 2, 0);
                return 0;
            }
            // Under capture the pointer can be left of or above the button. These macros keep the
            // sign of such coordinates, which LOWORD and HIWORD would lose.
            POINT pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            RECT rc;
            GetClientRect(hwnd, &rc);
            if (PtInRect(&rc, pt)) {
                // WM_MOUSELEAVE comes once per request, and without it the highlight would stay on
                // after the pointer has left, so it is asked for on each move inside.
                TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, hwnd, 0};
                TrackMouseEvent(&tme);
                if (!b->highlighted) {
                    b->highlighted = true;
                    InvalidateRect(hwnd, nullptr, FALSE);
                }
            } else if (GetCapture() == hwnd) {
                // Dragging off the button with the mouse held gives up the capture, which also
                // abandons the press.
                ReleaseCapture();
            }
            break;
        }
        case WM_MOUSELEAVE:
            b->highlighted = false;
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            // Either mouse button opens the system menu on the icon, on release, so that a press
            // followed by a move can drag the window instead.
            if (id == kCbSystemIcon) {
                TrackSystemMenuBelowIcon(win, true);
                return 0;
            }
            break;
        case WM_LBUTTONDBLCLK:
            if (id == kCbSystemIcon) {
                PostMessageW(win->hwndFrame, WM_SYSCOMMAND, SC_CLOSE, 0);
                return 0;
            }
            break;
    }
    return CallWindowProcW(gButtonClassProc, hwnd, msg, wp, lp);
}

// lParam of WM_NCHITTEST and WM_NCRBUTTONUP: screen coordinates
Point PointFromLParam(LPARAM lp) {
    // The coordinates are signed: monitors to the left of or above the primary one have negative
    // positions.
    return Point(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
}

void OnNcCalcSize(HWND hwnd, WPARAM wp, LPARAM lp, bool composition) {
    // Both forms pass the window rectangle in and take the client rectangle back in the same
    // place. With wp set it is the first entry of a larger structure.
    RECT* r = wp ? &((NCCALCSIZE_PARAMS*)lp)->rgrc[0] : (RECT*)lp;
    RECT before = *r;
    DefWindowProcW(hwnd, WM_NCCALCSIZE, wp, lp);
    // The default handling supplies the side and bottom borders, and the top is then set anew. For
    // a window from 0 to 600 whose client bottom becomes 592, the border is 8: the client top is 0
    // with composition and 8 without.
    int bottomBorder = before.bottom - r->bottom;
    r->top = composition ? before.top : before.top + bottomBorder;
    LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    // The row taken here becomes non-client area, so PaintNonClientFrame covers it.
    if (IsZoomed(hwnd) && (style & WS_CAPTION) == WS_CAPTION) {
        r->bottom -= 1;
    }
}

} // namespace

// --- CaptionInfo

CaptionInfo::CaptionInfo(HWND hwnd) : hwnd(hwnd) {
    UpdateTheme();
}

// The theme handle is what this object owns. The caption and button windows are not destroyed
// here.
CaptionInfo::~CaptionInfo() {
    if (theme) {
        dynamic::CloseThemeData(theme);
    }
}

// A handle opened before a theme change is out of date, so it is closed and opened again. A null
// theme means drawing without visual styles, which LayoutCaption, UpdateColors and
// CustomCaptionFrameProc test for.
void CaptionInfo::UpdateTheme() {
    if (theme) {
        dynamic::CloseThemeData(theme);
        theme = nullptr;
    }
    if (dynamic::IsAppThemed()) {
        theme = dynamic::OpenThemeData(hwnd, L"WINDOW");
    }
}

// Takes the background from the colorization colour, else the theme, else the system colours. It
// only stores the colours; repainting the caption is up to the caller.
void CaptionInfo::UpdateColors(bool activeWindow) {
    DWORD argb = 0;
    bool composition = dynamic::IsCompositionEnabled();
    if (composition && ReadColorizationColor(&argb)) {
        bgColor = ColorizationOverWhite(argb, activeWindow);
    } else {
        COLORREF col = 0;
        int prop = activeWindow ? kTmtFillColorHint : kTmtBorderColorHint;
        if (!theme || FAILED(dynamic::GetThemeColor(theme, kWpCaption, 0, prop, &col))) {
            col = GetSysColor(activeWindow ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
        }
        bgColor = col;
    }
    // With composition the text keeps the active colour in an inactive window too, and the state
    // shows in the background alone.
    bool activeText = activeWindow || composition;
    COLORREF text = 0;
    int textProp = activeText ? kTmtCaptionText : kTmtInactiveCaptionText;
    if (!theme || FAILED(dynamic::GetThemeColor(theme, kWpCaption, 0, textProp, &text))) {
        text = GetSysColor(activeText ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT);
    }
    textColor = text;
    if (ViewSettings()->UseTabs) {
        // the caption then reads as part of the tab strip: its colours too
        bgColor = ThemeControlBackgroundColor();
        textColor = ThemeWindowTextColor();
        HWND frame = GetParent(hwnd);
        if (frame) {
            DwmSetCaptionColor(frame, bgColor);
        }
    }
}

void CaptionInfo::SetRtl(bool isRtl) {
    for (CaptionButton& b : btn) {
        SetWindowExStyle(b.hwnd, WS_EX_LAYOUTRTL | WS_EX_NOINHERITLAYOUT, isRtl);
    }
}

// --- creation and layout

bool RegisterCaptionWndClass() {
    WNDCLASSEXW wcex = {sizeof(wcex)};
    wcex.style = CS_HREDRAW | CS_VREDRAW;
    wcex.lpfnWndProc = CaptionWndProc;
    wcex.hInstance = GetModuleHandleW(nullptr);
    wcex.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wcex.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wcex.lpszClassName = kCaptionClassName;
    // A class that is already registered counts as success, so a repeated call does no harm.
    return RegisterClassExW(&wcex) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Does nothing when the caption exists. The new window is hidden and has no size, and so have its
// buttons until LayoutCaption places them.
void CreateCaption(MainWindow* win) {
    if (win->hwndCaption) {
        return;
    }
    HINSTANCE inst = GetModuleHandleW(nullptr);
    HWND hwnd = CreateWindowExW(0, kCaptionClassName, L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0, win->hwndFrame,
                                nullptr, inst, nullptr);
    if (!hwnd) {
        logf("CreateCaption: the caption was not created: %d\n", (int)GetLastError());
        return;
    }
    // The window must exist first, since the constructor opens the theme for it. The pointers are
    // stored before the buttons are made, so that ButtonOf can find a button as soon as it is
    // subclassed.
    auto* ci = new CaptionInfo(hwnd);
    win->caption = ci;
    win->hwndCaption = hwnd;
    ci->UpdateColors(GetForegroundWindow() == win->hwndFrame);
    for (int i = 0; i < kCaptionButtonCount; i++) {
        // For a child window the menu argument carries its control id, here matched to the index
        // in btn.
        HWND b = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 0, 0, 0, hwnd,
                                 (HMENU)(INT_PTR)(kCbMinimize + i), inst, nullptr);
        ci->btn[i].hwnd = b;
        WNDPROC prev = (WNDPROC)SetWindowLongPtrW(b, GWLP_WNDPROC, (LONG_PTR)CaptionButtonProc);
        if (!gButtonClassProc) {
            gButtonClassProc = prev;
        }
    }
}

// Frees the CaptionInfo but destroys no window. Afterwards the window procedures here find no
// caption and fall back to their default handling. A second call is harmless.
void DeleteCaption(MainWindow* win) {
    delete win->caption;
    win->caption = nullptr;
    win->hwndCaption = nullptr;
}

// Puts the window buttons at the top right, and the system icon, menu button, all-tabs button and
// tabs in a row along the bottom. It runs on each size change of the caption and when the system's
// non-client metrics change.
void LayoutCaption(MainWindow* win) {
    CaptionInfo* ci = win->caption;
    if (!ci) {
        return;
    }
    Rect rc = ClientRect(ci->hwnd);
    int x = rc.x;
    int y = rc.y;
    int w = rc.dx;
    int h = rc.dy;
    int cxEdge = GetSystemMetrics(SM_CXEDGE);
    int cyEdge = GetSystemMetrics(SM_CYEDGE);
    bool maximized = IsZoomed(win->hwndFrame) != 0;
    bool themed = ci->theme != nullptr;
    // bw is a button's width and m the distance from one to the next. With SM_CXSIZE 36 and an
    // edge of 2, a themed button is 32 wide with a step of 34, an unthemed one 34 with a step of
    // 36.
    int bw = GetSystemMetrics(SM_CXSIZE) - (themed ? 2 : 1) * cxEdge;
    int m = bw + cxEdge;
    // A maximized window's buttons start at the very top, so a pointer pushed against the screen
    // edge hits them, and t is added to height and top margin. With SM_CYSIZE 22 and an edge of 2,
    // the face covers y 2 to 20 in both states.
    int top = y + (maximized ? 0 : cyEdge);
    int t = maximized ? cyEdge : 0;
    int bh = GetSystemMetrics(SM_CYSIZE) + t - 2 * cyEdge;

    // Each call may return a new handle, which must be passed to the next one. All the moves then
    // take effect together in EndDeferWindowPos.
    auto place = [&](HDWP dwp, int id, int bx, int by, int bdx, int bdy, bool visible) {
        CaptionButton* b = &ci->btn[id - kCbMinimize];
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
        return DeferWindowPos(dwp, b->hwnd, nullptr, bx, by, bdx, bdy, flags);
    };
    auto margins = [&](int id, int l, int tp, int r, int bt) {
        CaptionButton* b = &ci->btn[id - kCbMinimize];
        b->marginLeft = l;
        b->marginTop = tp;
        b->marginRight = r;
        b->marginBottom = bt;
    };
    // Room for the seven buttons and the tabs control.
    HDWP dwp = BeginDeferWindowPos(8);
    // When maximized, the button reaches the right edge of the caption, and the margin keeps the
    // face at its normal width. Otherwise an edge stays free beside it.
    dwp = place(dwp, kCbClose, x + w - m, top, maximized ? m : bw, bh, true);
    margins(kCbClose, 0, t, maximized ? cxEdge : 0, 0);
    // Restore and maximize share one place, and the window's state decides which of them shows.
    dwp = place(dwp, kCbRestore, x + w - 2 * m, top, bw, bh, maximized);
    dwp = place(dwp, kCbMaximize, x + w - 2 * m, top, bw, bh, !maximized);
    margins(kCbRestore, 0, t, 0, 0);
    margins(kCbMaximize, 0, t, 0, 0);
    // Themed and 1000 wide, with the step of 34 from above: close is at 966, maximize at 932 and
    // minimize at 898. Unthemed, minimize touches its neighbour, as it moves by bw only.
    int minX = x + w - 2 * m - (themed ? m : bw);
    dwp = place(dwp, kCbMinimize, minX, top, bw, bh, true);
    margins(kCbMinimize, 0, t, 0, 0);

    // The buttons of the lower row are squares with the tab bar's height as their side.
    int e = GetTabbarHeight(win->hwndFrame, 1.f);
    int rowY = y + h - e;
    dwp = place(dwp, kCbSystemIcon, x, rowY, e, e, true);
    dwp = place(dwp, kCbMenu, x + e, rowY, e, e, true);
    dwp = place(dwp, kCbAllTabs, x + 2 * e, rowY, e, e, true);
    margins(kCbSystemIcon, 0, 0, 0, 0);
    margins(kCbMenu, 0, 0, 0, 0);
    margins(kCbAllTabs, 0, 0, 0, 0);
    // The tabs control is placed here only while it is a child of the caption; under another
    // parent these coordinates would be wrong.
    if (win->tabsCtrl && win->tabsCtrl->hwnd && GetParent(win->tabsCtrl->hwnd) == ci->hwnd) {
        // The tabs fill the space between the three square buttons and minimize: with e 30 and
        // minX 898 that is 808 pixels. In a very narrow window the difference is negative and
        // becomes 0.
        int tabsDx = std::max(0, minX - (x + 3 * e));
        dwp = DeferWindowPos(dwp, win->tabsCtrl->hwnd, nullptr, x + 3 * e, rowY, tabsDx, e,
                             SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The handle is null when one of the deferred moves failed, and then there is nothing to carry
    // out.
    if (dwp) {
        EndDeferWindowPos(dwp);
    }
    if (win->tabsCtrl) {
        UpdateTabsVisibility(win);
    }
}

void UpdateCaptionColors(MainWindow* win) {
    if (!win || !win->caption) {
        return;
    }
    // The theme is renewed first, since UpdateColors reads from it.
    win->caption->UpdateTheme();
    win->caption->UpdateColors(GetForegroundWindow() == win->hwndFrame);
    InvalidateRect(win->hwndCaption, nullptr, TRUE);
    // Invalidating the caption doesn't reach its child windows, so the buttons are invalidated one
    // by one.
    for (CaptionButton& b : win->caption->btn) {
        InvalidateRect(b.hwnd, nullptr, FALSE);
    }
}

// In screen coordinates. An empty rectangle means the button is not in use: no caption, or tabs
// outside the title bar.
Rect GetAllTabsButtonRect(MainWindow* win) {
    if (!win || !win->caption || !win->tabsInTitlebar) {
        return Rect();
    }
    return WindowRect(win->caption->btn[kCbAllTabs - kCbMinimize].hwnd);
}

void OpenCaptionSystemMenu(MainWindow* win) {
    if (win && win->caption) {
        TrackSystemMenuBelowIcon(win, false);
    }
}

bool IsCaptionMenuOpen(MainWindow* win) {
    return win && win->caption && win->caption->isMenuOpen;
}

// The open popup borrows the bar's submenus, so the bar must not be rebuilt beneath it.
// OpenWindowMenu then runs the rebuild after the menu has closed. One request is kept, and a later
// one replaces it.
void RebuildMenuBarWhenSafe(MainWindow* win, void (*rebuild)(MainWindow* win)) {
    if (IsCaptionMenuOpen(win)) {
        win->caption->deferredMenuRebuild = rebuild;
        return;
    }
    rebuild(win);
}

HMENU UpdateSystemMenu(HWND hwndFrame, bool forIcon) {
    // This is the window's own copy of the system menu. It belongs to the window, so callers must
    // not destroy it.
    HMENU menu = GetSystemMenu(hwndFrame, FALSE);
    // the system repaints its own caption when the menu changes: not while
    // the frame counts as invisible
    bool wasVisible = HwndHasStyle(hwndFrame, WS_VISIBLE);
    if (wasVisible) {
        SetWindowStyle(hwndFrame, WS_VISIBLE, false);
    }
    bool maximized = IsZoomed(hwndFrame) != 0;
    EnableMenuItem(menu, SC_MINIMIZE, MF_BYCOMMAND | MF_ENABLED);
    EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    // A maximized window can be neither sized, moved nor maximized again, while restore makes
    // sense only there.
    UINT maxState = maximized ? MF_GRAYED : MF_ENABLED;
    EnableMenuItem(menu, SC_SIZE, MF_BYCOMMAND | maxState);
    EnableMenuItem(menu, SC_MOVE, MF_BYCOMMAND | maxState);
    EnableMenuItem(menu, SC_MAXIMIZE, MF_BYCOMMAND | maxState);
    EnableMenuItem(menu, SC_RESTORE, MF_BYCOMMAND | (maximized ? MF_ENABLED : MF_GRAYED));
    // The default item is the one a double-click would carry out: close on the icon, maximize or
    // restore on the caption.
    UINT def = forIcon ? SC_CLOSE : (maximized ? SC_RESTORE : SC_MAXIMIZE);
    SetMenuDefaultItem(menu, def, FALSE);
    if (wasVisible) {
        SetWindowStyle(hwndFrame, WS_VISIBLE, true);
    }
    return menu;
}

// Takes a screen point. HTNOWHERE means the caption has no say and the usual hit test should
// decide, as for the side and bottom borders.
int CaptionHitTest(MainWindow* win, Point pt) {
    if (!win || !win->hwndCaption || !win->tabsInTitlebar) {
        return HTNOWHERE;
    }
    POINT origin = {0, 0};
    ClientToScreen(win->hwndFrame, &origin);
    Rect client = ClientRect(win->hwndFrame);
    client.Offset(origin.x, origin.y);
    Rect cap = WindowRect(win->hwndCaption);
    if (!client.Contains(pt.x, pt.y) || pt.y >= cap.Bottom()) {
        return HTNOWHERE;
    }
    // A strip of client area above the caption acts as the top resize border. With the client top
    // at 100 and the caption from 104 to 134, y 102 gives HTTOP, 120 gives HTCAPTION and 134 is
    // already outside.
    return pt.y < cap.y ? HTTOP : HTCAPTION;
}

// Handles the frame's messages for the caption. The result counts only when cont comes back false.
// Messages first pass a part for composition on or off, and those not answered there reach the
// common switch at the end.
LRESULT CustomCaptionFrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool* cont, MainWindow* win) {
    *cont = true;
    CaptionInfo* ci = win ? win->caption : nullptr;
    if (!ci) {
        return 0;
    }
    // Asked again for each message, since composition can change while the window is open.
    bool composition = dynamic::IsCompositionEnabled();
    LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    bool hasCaptionStyle = (style & WS_CAPTION) == WS_CAPTION;
    if (composition) {
        LRESULT res = 0;
        // With composition on, this gets the message first. If it answers, neither switch below
        // sees the message.
        if (dynamic::DefWindowProc(hwnd, msg, wp, lp, &res)) {
            *cont = false;
            return res;
        }
        switch (msg) {
            case WM_NCPAINT:
                if (IsZoomed(hwnd) && hasCaptionStyle) {
                    PaintNonClientFrame(hwnd, RGB(0, 0, 0), false);
                }
                break;
            case WM_SIZE:
                if (wp == SIZE_RESTORED || wp == SIZE_MAXIMIZED) {
                    MARGINS margins = {1, 1, (style & WS_THICKFRAME) ? 1 : 0,
                                       (IsZoomed(hwnd) && hasCaptionStyle) ? 1 : 0};
                    dynamic::ExtendFrameIntoClientArea(hwnd, &margins);
                    // WM_ERASEBKGND needs this height to know which strip at the top of the client
                    // area belongs to the extended frame.
                    win->extendFrameHeight = margins.cyTopHeight;
                }
                break;
            case WM_ERASEBKGND: {
                *cont = false;
                // Only the strip under the extended frame is erased. Without one, the message is
                // reported as done and nothing is painted.
                if (win->extendFrameHeight == 0) {
                    return 1;
                }
                Rect rc = ClientRect(hwnd);
                HDC hdc = (HDC)wp;
                // The DC is the sender's, so the narrower clip region is undone after the erase.
                int saved = SaveDC(hdc);
                IntersectClipRect(hdc, 0, 0, rc.dx, win->extendFrameHeight);
                LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
                RestoreDC(hdc, saved);
                return r;
            }
            case WM_NCACTIVATE:
                // cont stays true, so the activation message still gets its further handling. The
                // colours must be set before the redraw below uses them.
                ci->UpdateColors(wp != 0);
                if (!IsIconic(hwnd)) {
                    // at once: the caption shows the new state as the frame
                    // gains or loses the activation
                    RedrawWindow(ci->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                }
                break;
        }
    } else {
        switch (msg) {
            case WM_SETTEXT:
            case WM_SETCURSOR:
            case WM_SETICON:
            case kMsgSetIconUnknown:
                // The default procedure still has to run, as it stores the new text or icon. With
                // a theme, the system's own drawing comes as the two messages handled further
                // down.
                if (!ci->theme && IsWindowVisible(hwnd)) {
                    // the system would draw its own caption over ours
                    SetWindowStyle(hwnd, WS_VISIBLE, false);
                    LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
                    SetWindowStyle(hwnd, WS_VISIBLE, true);
                    *cont = false;
                    return r;
                }
                break;
            case WM_SETTINGCHANGE:
                // The button sizes in LayoutCaption come from these metrics.
                if (wp == SPI_SETNONCLIENTMETRICS) {
                    LayoutCaption(win);
                }
                break;
            case WM_NCPAINT:
                PaintNonClientFrame(hwnd, ci->bgColor, true);
                *cont = false;
                return 0;
            case WM_NCACTIVATE:
                // The default handling would paint the system's caption, so it is skipped and the
                // frame painted here. The result 1 lets the change of activation go ahead. A
                // minimized window has nothing to paint and goes on to the common part.
                ci->UpdateColors(wp != 0);
                for (CaptionButton& b : ci->btn) {
                    b.inactive = wp == 0;
                }
                if (IsIconic(hwnd)) {
                    break;
                }
                PaintNonClientFrame(hwnd, ci->bgColor, true);
                // the buttons' inactive look shows with the frame's
                RedrawWindow(ci->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                *cont = false;
                return 1;
            case kMsgNcUahDrawCaption:
            case kMsgNcUahDrawFrame:
                PaintNonClientFrame(hwnd, ci->bgColor, true);
                *cont = false;
                return 1;
        }
    }
    switch (msg) {
        case WM_SYSCOMMAND:
            // the low four bits of the command are the system's own
            if ((wp & 0xFFF0) == SC_KEYMENU) {
                // The low word is the character pressed with Alt, or 0 for Alt alone, and then the
                // menu opens with no key pending.
                WPARAM key = LOWORD(lp);
                if (key == ' ') {
                    // Alt+Space stands for the Window menu, so the space is replaced by that
                    // label's mnemonic: "&Window" gives W. A translation without an ampersand, or
                    // with nothing after it, keeps the space.
                    const char* label = GetTranslation("&Window");
                    const char* amp = str::FindChar(label, '&');
                    key = amp && amp[1] ? (WPARAM)(unsigned char)amp[1] : key;
                }
                // Stored before the menu is asked for. The posted command has no button handle, so
                // OpenWindowMenu takes it as a key, and the frame's WM_INITMENUPOPUP below picks
                // the character up.
                ci->pendingMenuKey = key;
                PostMessageW(ci->hwnd, WM_COMMAND, kCbMenu, 0);
                *cont = false;
                return 0;
            }
            break;
        case WM_INITMENUPOPUP:
            if (ci->pendingMenuKey) {
                // The popup's window shows only after this message: the key
                // goes into the queue, where the menu's loop takes every
                // keyboard message of this thread once the popup shows.
                WPARAM key = ci->pendingMenuKey;
                // Cleared before posting, so that a submenu opened by this key doesn't receive it
                // a second time.
                ci->pendingMenuKey = 0;
                // Virtual key codes of letters equal the capitals, so 'f' is posted as 'F'. Other
                // characters have no such simple code and go in as WM_CHAR.
                if (key >= 'a' && key <= 'z') {
                    PostMessageW(hwnd, WM_KEYDOWN, key - 'a' + 'A', 0);
                } else if (key >= 'A' && key <= 'Z') {
                    PostMessageW(hwnd, WM_KEYDOWN, key, 0);
                } else {
                    PostMessageW(hwnd, WM_CHAR, key, 0);
                }
            }
            break;
        case WM_NCHITTEST: {
            int ht = CaptionHitTest(win, PointFromLParam(lp));
            if (ht != HTNOWHERE) {
                *cont = false;
                return ht;
            }
            break;
        }
        case WM_NCRBUTTONUP:
            if (wp == HTCAPTION) {
                Point pt = PointFromLParam(lp);
                HMENU menu = UpdateSystemMenu(hwnd, false);
                UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON;
                // Where the system is set to drop menus to the left, the menu's right edge goes to
                // the pointer.
                if (GetSystemMetrics(SM_MENUDROPALIGNMENT)) {
                    flags |= TPM_RIGHTALIGN;
                }
                int cmd = TrackPopupMenu(menu, flags, pt.x, pt.y, 0, hwnd, nullptr);
                if (cmd) {
                    PostMessageW(hwnd, WM_SYSCOMMAND, cmd, 0);
                }
                *cont = false;
                return 0;
            }
            break;
        case WM_SYSCOLORCHANGE:
            ci->UpdateColors(GetForegroundWindow() == hwnd);
            break;
        case WM_NCCALCSIZE:
            OnNcCalcSize(hwnd, wp, lp, composition);
            *cont = false;
            return 0;
        case WM_DWMCOMPOSITIONCHANGED: {
            ci->bgAlpha = 255;
            Rect before = ClientRect(hwnd);
            // Nothing moves, but SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE, and
            // OnNcCalcSize places the client top differently with and without composition.
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            Rect after = ClientRect(hwnd);
            // A changed client area needs a new layout, so the size message is sent by hand. With
            // composition on, it also extends the frame again.
            if (after != before) {
                SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELONG(after.dx, after.dy));
            }
            *cont = false;
            return 0;
        }
        case WM_DWMCOLORIZATIONCOLORCHANGED:
            ci->UpdateColors(GetForegroundWindow() == hwnd);
            if (!IsIconic(hwnd)) {
                // Without RDW_UPDATENOW the repaint waits for the next paint message, unlike the
                // one on activation.
                RedrawWindow(ci->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
            }
            break;
    }
    return 0;
}
