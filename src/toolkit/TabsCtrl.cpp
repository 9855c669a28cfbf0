/*
 * Runs and paints a tab strip on top of the Windows tab control. The control keeps the item count
 * and the selection, while tabs holds the records at the same indexes, so inserts and deletions go
 * to both. After the set or order of tabs changes, LayoutTabs computes the rectangles that
 * painting, hit testing and tooltips share, and UpdateAfterChange then drops mouse state with old
 * indexes. Mouse messages go through OnMouseMsg, which selects, drags and closes and tells the
 * owner through callbacks. Closing or dropping a tab may destroy the strip, so those paths check
 * that it lives before going on.
 */
#include "toolkit/TabsCtrl.h"

#include <commctrl.h>
#include <windowsx.h>

#include "base/Colors.h"
#include "base/DoubleBuffer.h"
#include "base/Dpi.h"
#include "base/DynamicFunctions.h"
#include "base/GdiPlusTextMeasure.h"
#include "base/GdiplusFontWarmUp.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "base/WinUtil.h"
#include "toolkit/TooltipCtrl.h"
#include "toolkit/UiHooks.h"

using Gdiplus::Color;
using Gdiplus::Graphics;
using Gdiplus::SolidBrush;

const char* kindTabs = "tabs";

// the close box's side at 96 DPI
constexpr int kCloseBoxDx = 12;
// the close box's distance from the tab's edge (not scaled)
constexpr int kCloseBoxMargin = 8;
// the close box reacts this much (DPI-scaled) beyond its drawn square
constexpr int kCloseHitSlop = 4;
// the red square behind a hot close box reaches this far beyond it
constexpr int kCloseHotInflate = 3;
// the titles keep this far from the tab's edges
constexpr int kTitlePadding = 8;
// the strip keeps this many pixels free right of its tabs
constexpr int kStripRightSpace = 5;
constexpr COLORREF kCloseHotColor = RGB(193, 53, 53);

// The record owns both strings. userData is left alone here; RemoveTab hands it back to its
// caller.
TabInfo::~TabInfo() {
    free(text);
    free(tooltip);
}

TabsCtrl::TabsCtrl() {
    kind = kindTabs;
}

TabsCtrl::~TabsCtrl() {
    delete titleFont;
}

// Keeps one GDI+ font and rebuilds it only when GetFont() gives another HFONT than the one it was
// made from. The strip owns the result, and the next rebuild deletes it, so callers use it at once
// and don't keep it.
Gdiplus::Font* TabsCtrl::TitleFont(HDC hdc) {
    HFONT hfont = GetFont();
    if (titleFont && titleFontOf == hfont) {
        return titleFont;
    }
    delete titleFont;
    WaitForGdiplusFontWarmUp();
    titleFont = new Gdiplus::Font(hdc, hfont);
    titleFontOf = hfont;
    return titleFont;
}

HWND TabsCtrl::Create(const TabsCreateArgs& args) {
    withToolTips = args.withToolTips;
    tabDefaultDx = args.tabDefaultDx;
    CreateControlArgs cargs;
    cargs.parent = args.parent;
    cargs.className = WC_TABCONTROLW;
    // TCS_FIXEDWIDTH lets LayoutTabs set one width for all the items, and TCS_FOCUSNEVER keeps a
    // click on the strip from taking the keyboard focus.
    cargs.style = WS_CHILD | WS_CLIPSIBLINGS | TCS_FOCUSNEVER | TCS_FIXEDWIDTH | TCS_FORCELABELLEFT;
    if (withToolTips) {
        cargs.style |= TCS_TOOLTIPS;
    }
    cargs.visible = args.visible;
    cargs.font = args.font;
    cargs.isRtl = args.isRtl;
    if (!CreateControl(cargs)) {
        return nullptr;
    }
    // titles are file names: an ampersand in one is a character, not a mnemonic
    if (HWND tt = withToolTips ? GetToolTipsHwnd() : nullptr) {
        SetWindowLongW(tt, GWL_STYLE, GetWindowLongW(tt, GWL_STYLE) | TTS_NOPREFIX);
    }
    return hwnd;
}

Size TabsCtrl::GetIdealSize() {
    return Size(32, 128);
}

bool TabsCtrl::IsRtl() {
    return (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
}

int TabsCtrl::TabsCount() {
    return (int)SendMessageW(hwnd, TCM_GETITEMCOUNT, 0, 0);
}

int TabsCtrl::GetSelected() {
    return (int)SendMessageW(hwnd, TCM_GETCURSEL, 0, 0);
}

void TabsCtrl::SetSelected(int idx) {
    int nTabs = TabsCount();
    if (idx < 0 || idx >= nTabs) {
        logf("TabsCtrl::SetSelected(): idx: %d, TabsCount(): %d\n", idx, nTabs);
        ReportIf(idx < 0 || idx >= nTabs);
    }
    // This message sends neither TCN_SELCHANGING nor TCN_SELCHANGE, so selecting from code runs no
    // selection callback. The click handling in OnMouseMsg calls them itself for that reason.
    SendMessageW(hwnd, TCM_SETCURSEL, (WPARAM)idx, 0);
}

// Makes Paint show tab idx as the selected one while the control's selection stays as it is. An
// index outside the strip, such as -1, shows the real selection again.
void TabsCtrl::SetHighlighted(int idx) {
    tabHighlighted = idx;
    PaintNow();
}

bool TabsCtrl::IsValidIdx(int idx) {
    return idx >= 0 && idx < TabsCount();
}

TabInfo* TabsCtrl::GetTab(int idx) {
    TabInfo** t = tabs.at(idx);
    return t ? *t : nullptr;
}

HWND TabsCtrl::GetToolTipsHwnd() {
    return (HWND)SendMessageW(hwnd, TCM_GETTOOLTIPS, 0, 0);
}

void TabsCtrl::ScheduleRepaint() {
    InvalidateRect(hwnd, nullptr, FALSE);
}

// UpdateWindow has WM_PAINT handled before this returns, whereas ScheduleRepaint only marks the
// strip dirty and lets the message loop get to it.
void TabsCtrl::PaintNow() {
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

// Adds the tab to the control and then to tabs at the same index. A negative result means that
// tabs is unchanged and the record still belongs to the caller. It neither lays out nor selects,
// so SetAllTabs can add many tabs and pay for one layout.
int TabsCtrl::InsertItem(int idx, TabInfo* tab) {
    ReportIf(idx < 0);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = ToWStrTemp(tab->text ? tab->text : "");
    int res = (int)SendMessageW(hwnd, TCM_INSERTITEMW, (WPARAM)idx, (LPARAM)&item);
    if (res >= 0) {
        // the control may put the item elsewhere than asked (past the end: last)
        tabs.InsertAt((size_t)res, tab);
    }
    return res;
}

// Inserts one tab and selects it, without running the selection callbacks. The result is the index
// really used: asking for 10 in a strip of 3 tabs gives 3. If it is negative, nothing was added
// and the caller still owns tab.
int TabsCtrl::InsertTab(int idx, TabInfo* tab) {
    int res = InsertItem(idx, tab);
    if (res < 0) {
        return res;
    }
    LayoutTabs();
    SetSelected(res);
    UpdateAfterChange();
    return res;
}

// Deletes the records as well, so pointers got from GetTab are dangling afterwards. Their userData
// is not handed back; a caller who needs it has to read it first. Layout and mouse state are left
// to the callers.
void TabsCtrl::DeleteAllItems() {
    SendMessageW(hwnd, TCM_DELETEALLITEMS, 0, 0);
    for (TabInfo* tab : tabs) {
        delete tab;
    }
    tabs.Reset();
}

// Takes over the records, even one that can't be inserted, which is deleted. The old records are
// deleted before the new ones are read, so the list must not contain tabs that are in the strip
// now. With selected out of range, no selection is made here.
void TabsCtrl::SetAllTabs(const SmallArray<TabInfo*>& records, int selected) {
    DeleteAllItems();
    for (TabInfo* tab : records) {
        // The index is the present end of tabs, so the order holds and no gap is left when an
        // earlier record failed.
        if (ReportIf(InsertItem(tabs.Isize(), tab) < 0)) {
            delete tab;
        }
    }
    LayoutTabs();
    if (IsValidIdx(selected)) {
        SetSelected(selected);
    }
    UpdateAfterChange();
}

// Deletes the tab and returns its userData, which the record did not own. Null means a bad index
// or a tab that had no userData.
void* TabsCtrl::RemoveTab(int idx) {
    int nTabs = TabsCount();
    // reports are matched by their text, which names the count TabCount()
    if (ReportIf(idx < 0) || ReportIfCond(idx >= nTabs, "idx >= TabCount()", true)) {
        return nullptr;
    }
    // read before deleting: the control moves its own selection on deletion
    int selected = GetSelected();
    BOOL ok = (BOOL)SendMessageW(hwnd, TCM_DELETEITEM, (WPARAM)idx, 0);
    ReportIf(!ok);
    TabInfo* tab = tabs.PopAt((size_t)idx);
    void* userData = tab->userData;
    delete tab;
    if (TabsCount() > 0) {
        // Keeps the same tab selected where possible. With tab 3 selected, removing tab 1 selects
        // 2, which is the same tab moved down; removing tab 3 itself selects 0; removing tab 4
        // needs no change.
        if (idx < selected) {
            SetSelected(selected - 1);
        } else if (idx == selected) {
            SetSelected(0);
        }
    }
    LayoutTabs();
    UpdateAfterChange();
    return userData;
}

void TabsCtrl::RemoveAllTabs() {
    DeleteAllItems();
    LayoutTabs();
    UpdateAfterChange();
}

// Copies what changed. A new title needs only a repaint, since Paint reads it from the record, but
// a new tooltip needs LayoutTabs, because that is where the tooltip control gets its texts. Null
// is allowed for both and clears them.
void TabsCtrl::SetTextAndTooltip(int idx, const char* text, const char* tooltip) {
    TabInfo* tab = GetTab(idx);
    if (!tab) {
        return;
    }
    bool textChanged = !str::Eq(tab->text, text);
    bool tooltipChanged = !str::Eq(tab->tooltip, tooltip);
    if (textChanged) {
        free(tab->text);
        tab->text = text ? str::Dup(text) : nullptr;
        ScheduleRepaint();
    }
    if (tooltipChanged) {
        free(tab->tooltip);
        tab->tooltip = tooltip ? str::Dup(tooltip) : nullptr;
        LayoutTabs();
    }
}

// tabIdxTo is a slot between tabs, counted before the move, so it may equal the number of tabs,
// meaning the end. With tabs A B C D, moving 0 to 3 takes A out, lowers 3 to 2 and inserts there,
// giving B C A D. The moved tab ends up selected.
void TabsCtrl::MoveTab(int tabIdxFrom, int tabIdxTo) {
    int nTabs = TabsCount();
    bool bad = tabIdxFrom < 0 || tabIdxTo < 0 || tabIdxFrom == tabIdxTo || tabIdxFrom >= nTabs || tabIdxTo > nTabs;
    if (bad) {
        logf("tabIdxFrom: %d, tabIdxTo: %d, nTabs: %d\n", tabIdxFrom, tabIdxTo, nTabs);
        return;
    }
    TabInfo* tab = tabs.PopAt((size_t)tabIdxFrom);
    if (tabIdxFrom < tabIdxTo) {
        tabIdxTo--;
    }
    tabs.InsertAt((size_t)tabIdxTo, tab);
    SetSelected(tabIdxTo);
    LayoutTabs();
    UpdateAfterChange();
}

void TabsCtrl::SwapTabs(int a, int b) {
    if (!IsValidIdx(a) || !IsValidIdx(b)) {
        logf("TabsCtrl::SwapTabs: a: %d, b: %d, nTabs: %d\n", a, b, TabsCount());
        return;
    }
    std::swap(tabs[a], tabs[b]);
}

// Gives all tabs one width, at most tabDefaultDx, and the full client height. In a client 1000
// wide with a default of 300, four tabs get (1000 - 5) / 4 = 248 each, while two would get 497 and
// are held to 300. It has to run again whenever the client size, the number or order of tabs, or a
// tooltip changes.
void TabsCtrl::LayoutTabs() {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    int dxClient = rc.right - rc.left;
    int dyClient = rc.bottom - rc.top;
    int nTabs = TabsCount();
    HWND tt = withToolTips ? GetToolTipsHwnd() : nullptr;
    if (nTabs == 0) {
        // no tooltip of a removed tab stays behind
        if (tt) {
            TooltipDeleteAllTools(tt);
        }
        ScheduleRepaint();
        return;
    }
    // a strip narrower than its margin gives empty tabs, never negative ones
    int dx = std::max(0, std::min((dxClient - kStripRightSpace) / nTabs, tabDefaultDx));
    int dy = dyClient;
    tabSize = Size(dx, dy);
    int closeDx = DpiScale(hwnd, kCloseBoxDx);
    int closeY = (dy - closeDx) / 2;
    bool isRtl = IsRtl();
    // InsertItem adds to the control before it adds to tabs, so the counts can differ for a
    // moment; the smaller one keeps the index inside tabs.
    int n = std::min(nTabs, tabs.Isize());
    for (int i = 0; i < n; i++) {
        TabInfo* tab = tabs[i];
        // Right to left, tab 0 is at the right edge: with a client of 1000 and tabs of 200 it gets
        // x 800, and tab 1 gets 600. These are places as seen on the screen, not mirrored
        // coordinates.
        int x = isRtl ? dxClient - (i + 1) * dx : i * dx;
        tab->rect = Rect(x, 0, dx, dy);
        // At 96 DPI a tab at x 0 and 200 wide has its close box at 200 - 12 - 8 = 180. Right to
        // left the box goes to the tab's left side, at 8.
        int closeX = isRtl ? x + kCloseBoxMargin : x + dx - closeDx - kCloseBoxMargin;
        tab->rectClose = Rect(closeX, closeY, closeDx, closeDx);
    }
    if (tt) {
        // The tools are replaced as a whole, since their rectangles, texts and ids (the tab's
        // index) all follow from this layout. If the allocation below fails, the strip has no
        // tooltips until the next layout.
        TooltipDeleteAllTools(tt);
        auto* tools = (TooltipInfo*)Allocator::Alloc(GetTempAllocator(), sizeof(TooltipInfo) * n);
        if (tools) {
            for (int i = 0; i < n; i++) {
                tools[i] = TooltipInfo{};
                tools[i].text = tabs[i]->tooltip;
                tools[i].rect = tabs[i]->rect;
                tools[i].id = i;
            }
            TooltipAddTools(tt, hwnd, tools, n);
        }
    }
    SendMessageW(hwnd, TCM_SETITEMSIZE, 0, MAKELPARAM(dx, dy));
    ScheduleRepaint();
}

// Finds the tab at a point in client coordinates. In a right-to-left window those count from the
// right edge while the tabs' rectangles are as seen, so x is flipped first: in a client 1000 wide,
// 0 becomes 999, which lies in tab 0 when the tabs fill the strip from the right. Where there is
// no tab, the result keeps its default values.
TabMouseState TabsCtrl::TabFromMousePosition(const Point& pIn) {
    TabMouseState res;
    Point p = pIn;
    if (IsRtl()) {
        RECT rc{};
        GetClientRect(hwnd, &rc);
        p.x = rc.right - 1 - p.x;
    }
    if (p.x < 0 || p.y < 0) {
        return res;
    }
    int slop = DpiScale(hwnd, kCloseHitSlop);
    int n = tabs.Isize();
    for (int i = 0; i < n; i++) {
        TabInfo* tab = tabs[i];
        const Rect& r = tab->rect;
        if (!r.ContainsPoint(p)) {
            continue;
        }
        res.tabIdx = i;
        res.tabInfo = tab;
        // At 96 DPI the 12 pixel box reacts over 12 + 2 * 4 = 20 pixels. The tab itself was
        // matched first, so the extra margin does not reach into a neighbour.
        Rect hitClose = tab->rectClose;
        hitClose.x -= slop;
        hitClose.y -= slop;
        hitClose.dx += 2 * slop;
        hitClose.dy += 2 * slop;
        res.overClose = tab->canClose && hitClose.ContainsPoint(p);
        // Tells on which side of this tab a drop lands; OnLButtonUp adds 1 to the index for the
        // right half.
        Rect rightHalf(r.x + r.dx / 2, r.y, r.dx / 2, r.dy);
        res.inRightHalf = rightHalf.ContainsPoint(p);
        return res;
    }
    return res;
}

// Drops a drag without telling the owner: neither onTabDragged nor onTabDraggedOut is called.
// Without a drag it does nothing, so it can be called on each loss of the capture.
void TabsCtrl::EndDrag() {
    if (!isDragging) {
        return;
    }
    isDragging = false;
    ImageList_DragLeave(nullptr);
    ImageList_EndDrag();
}

// Indexes held in the mouse state may now name other tabs, so a press, a drag or a pending close
// is given up, and the tab under the mouse is found anew from the real cursor position. LayoutTabs
// has to run before this, because the hit test reads its rectangles.
void TabsCtrl::UpdateAfterChange() {
    if (GetCapture() == hwnd) {
        ReleaseCapture();
    }
    tabBeingClosed = -1;
    POINT pt{};
    GetCursorPos(&pt);
    ScreenToClient(hwnd, &pt);
    TabMouseState st = TabFromMousePosition(Point(pt.x, pt.y));
    tabUnderMouse = st.tabIdx;
    tabHighlightedClose = st.overClose ? st.tabIdx : -1;
    EndDrag();
}

// Paints the tab's title, without a close box, in the drag colours on a bitmap of the tab's size.
// Returns null for an unknown index, an empty rectangle or a failed conversion. Otherwise the
// caller owns the bitmap and has to delete it.
HBITMAP TabsCtrl::RenderForDragging(int idx) {
    TabInfo* tab = GetTab(idx);
    if (!tab) {
        return nullptr;
    }
    int dx = tab->rect.dx;
    int dy = tab->rect.dy;
    if (dx <= 0 || dy <= 0) {
        return nullptr;
    }
    Gdiplus::Bitmap bmp(dx, dy, PixelFormat32bppARGB);
    Graphics gfx(&bmp);
    gfx.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
    gfx.SetCompositingQuality(Gdiplus::CompositingQualityHighQuality);
    gfx.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    gfx.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    gfx.SetPageUnit(Gdiplus::UnitPixel);

    Color bg;
    bg.SetFromCOLORREF(dragBgColor);
    SolidBrush bgBrush(bg);
    gfx.FillRectangle(&bgBrush, 0, 0, dx, dy);

    Gdiplus::StringFormat sf(Gdiplus::StringFormat::GenericDefault());
    sf.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    sf.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    sf.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);

    HDC hdc = GetDC(hwnd);
    Gdiplus::Font* font = TitleFont(hdc);
    ReleaseDC(hwnd, hdc);
    Color tc;
    tc.SetFromCOLORREF(dragTextColor);
    SolidBrush textBrush(tc);
    Gdiplus::RectF rTxt(kTitlePadding, 0, (float)(dx - 2 * kTitlePadding), (float)dy);
    const WCHAR* ws = ToWStrTemp(tab->text ? tab->text : "");
    gfx.DrawString(ws, -1, font, rTxt, &sf, &textBrush);

    HBITMAP res = nullptr;
    if (bmp.GetHBITMAP(Color(255, 255, 255, 255), &res) != Gdiplus::Ok) {
        return nullptr;
    }
    return res;
}

// COLORREF and GDI+ order the colour channels differently, so they are passed one by one, with
// full alpha.
static Color OpaqueColor(COLORREF c) {
    return Color(255, GetRValue(c), GetGValue(c), GetBValue(c));
}

// Draws the whole strip from the records. The hover comes from lastMousePos, which OnMouseMsg
// stores, so it is as recent as the last mouse message handled there. The selected look wins over
// the hovered one, and the selected tab has the strip's own background colour.
void TabsCtrl::Paint(HDC hdc, const RECT& rc) {
    TabMouseState hover = TabFromMousePosition(lastMousePos);
    int hovered = hover.tabIdx;
    bool closeHot = hover.overClose && hover.tabInfo && hover.tabInfo->canClose;

    int selected = GetSelected();
    if (IsValidIdx(tabHighlighted)) {
        selected = tabHighlighted;
    }

    if (inTitleBar && dynamic::IsCompositionEnabled()) {
        // the caption's own background shows through the strip
        HWND parent = GetParent(hwnd);
        POINT pt{0, 0};
        MapWindowPoints(hwnd, parent, &pt, 1);
        POINT prev{};
        // The parent paints as if into its own client area, so the origin is shifted to make the
        // right piece land here. For a strip at (40, 6) the shift is (-40, -6), and the parent's
        // point (40, 6) falls on our (0, 0). The old origin is put back before the tabs are drawn.
        SetViewportOrgEx(hdc, -pt.x, -pt.y, &prev);
        SendMessageW(parent, WM_ERASEBKGND, (WPARAM)hdc, 0);
        SetViewportOrgEx(hdc, prev.x, prev.y, nullptr);
        InvalidateRect(parent, nullptr, TRUE);
    }

    Graphics gfx(hdc);
    gfx.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    gfx.SetCompositingQuality(Gdiplus::CompositingQualityHighQuality);
    gfx.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    gfx.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    gfx.SetPageUnit(Gdiplus::UnitPixel);

    COLORREF bgCol = UiControlBackgroundColor();
    COLORREF textCol = UiWindowTextColor();
    COLORREF otherCol, hoverCol;
    if (IsLightColor(bgCol)) {
        otherCol = AdjustLightness2(bgCol, -25);
        hoverCol = AdjustLightness2(bgCol, -35);
    } else {
        otherCol = AdjustLightness2(bgCol, 25);
        hoverCol = AdjustLightness2(bgCol, 35);
    }

    SolidBrush br(OpaqueColor(bgCol));
    Gdiplus::Rect rClient(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    gfx.FillRectangle(&br, rClient);

    Gdiplus::Font* font = TitleFont(hdc);
    Gdiplus::StringFormat sf(Gdiplus::StringFormat::GenericDefault());
    sf.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    sf.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    sf.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
    bool isRtl = IsRtl();
    if (isRtl) {
        sf.SetAlignment(Gdiplus::StringAlignmentFar);
    }

    Gdiplus::Pen pen(OpaqueColor(textCol), 1.0f);
    int n = tabs.Isize();
    for (int i = 0; i < n; i++) {
        TabInfo* tab = tabs[i];
        const Rect& r = tab->rect;
        // Set again for each tab, because drawing the title of the one before left the mode at
        // SourceOver.
        gfx.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
        COLORREF fill = (i == selected) ? bgCol : (i == hovered ? hoverCol : otherCol);
        br.SetColor(OpaqueColor(fill));
        gfx.FillRectangle(&br, ToGdipRect(r));

        int closeDx = 0;
        if (tab->canClose) {
            const Rect& c = tab->rectClose;
            closeDx = c.dx;
            if (i == hovered && closeHot) {
                br.SetColor(OpaqueColor(kCloseHotColor));
                Rect hot(c.x - kCloseHotInflate, c.y - kCloseHotInflate, c.dx + 2 * kCloseHotInflate,
                         c.dy + 2 * kCloseHotInflate);
                gfx.FillRectangle(&br, ToGdipRect(hot));
            }
            gfx.DrawLine(&pen, c.x, c.y, c.x + c.dx, c.y + c.dy);
            gfx.DrawLine(&pen, c.x + c.dx, c.y, c.x, c.y + c.dy);
        }

        // The smoothed edges of the letters have to blend with the fill beneath them, which
        // SourceCopy would not do.
        gfx.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
        Gdiplus::RectF rTxt((float)r.x, (float)r.y, (float)r.dx, (float)r.dy);
        // closeDx is 0 for a tab that can't be closed, so its title gets that room too. With a 12
        // pixel box, a tab 200 wide leaves 200 - 12 - 16 = 172 for the title, starting at 8, or at
        // 20 right to left, where the box is on the left.
        float shift = isRtl ? (float)(closeDx + kTitlePadding) : (float)kTitlePadding;
        rTxt.X += shift;
        rTxt.Width -= (float)(closeDx + 2 * kTitlePadding);
        br.SetColor(OpaqueColor(textCol));
        const WCHAR* ws = ToWStrTemp(tab->text ? tab->text : "");
        gfx.DrawString(ws, -1, font, rTxt, &sf, &br);
    }
}

// Serves selection changes that the control makes by itself; a left press is handled fully in
// OnMouseMsg and does not reach the control. Returning 1 for TCN_SELCHANGING makes the control
// keep its old selection.
LRESULT TabsCtrl::OnNotifyReflect(WPARAM, NMHDR* hdr) {
    if (hdr->code == TCN_SELCHANGING) {
        TabsSelectionChangingEvent ev;
        ev.tabs = this;
        if (onSelectionChanging.IsEmpty()) {
            return 0;
        }
        onSelectionChanging.Call(&ev);
        return ev.preventChange ? 1 : 0;
    }
    if (hdr->code == TCN_SELCHANGE) {
        TabsSelectionChangedEvent ev;
        ev.tabs = this;
        onSelectionChanged.Call(&ev);
    }
    return 0;
}

// The caller has checked that the strip holds the capture and that tabUnderMouse is a tab.
// isDragging is set before the picture is made, so a drag whose picture fails still goes on and
// ends in a drop. grabOffset makes the picture hang from the point where the tab was grabbed.
void TabsCtrl::StartDrag(const Point& mousePos) {
    isDragging = true;
    HBITMAP bmp = RenderForDragging(tabUnderMouse);
    if (!bmp) {
        logf("TabsCtrl::WndProc: RenderForDragging failed for tab %d\n", tabUnderMouse);
        return;
    }
    HIMAGELIST il = ImageList_Create(tabSize.dx, tabSize.dy, ILC_COLOR32, 1, 0);
    if (il) {
        ImageList_Add(il, bmp, nullptr);
        ImageList_BeginDrag(il, 0, grabOffset.x, grabOffset.y);
    }
    // ImageList_Add copied the bitmap and ImageList_BeginDrag made its own drag image, so the
    // bitmap and the list can both go now.
    DeleteObject(bmp);
    if (il) {
        ImageList_Destroy(il);
    }
    POINT pt{mousePos.x, mousePos.y};
    ClientToScreen(hwnd, &pt);
    // Without a window the image is drawn over the whole screen and the position is in screen
    // coordinates, hence the conversion above.
    ImageList_DragEnter(nullptr, pt.x, pt.y);
}

// Calls onTabClosed, which may destroy the frame and this strip: afterwards
// only locals are used. True when the strip still lives in its frame.
static bool NotifyTabClosed(TabsCtrl* tabs, int tabIdx) {
    HWND hwndStrip = tabs->hwnd;
    TabClosedEvent ev;
    ev.tabs = tabs;
    ev.tabIdx = tabIdx;
    tabs->onTabClosed.Call(&ev);
    // tabs is only compared here, not followed, since it may point to a deleted strip. The handle
    // copied before the call has to lead back to the same object.
    return UiMainWindowExists(hwndStrip) && WndListFindByHwnd(hwndStrip) == tabs;
}

// Runs the drop or the close of a button release. Calls out last: a callback
// may destroy the strip, so nothing of it is touched afterwards.
LRESULT TabsCtrl::OnLButtonUp(const Point& mousePos, const TabMouseState& tabState) {
    // the capture goes first; losing it must not end the drop handled here
    bool wasDragging = isDragging;
    isDragging = false;
    if (wasDragging) {
        ImageList_DragLeave(nullptr);
        ImageList_EndDrag();
    }
    if (GetCapture() == hwnd) {
        ReleaseCapture();
    }
    if (tabBeingClosed != -1) {
        // The release has to be over the close box of the very tab noted in tabBeingClosed;
        // slipping off the box before letting go closes nothing.
        bool sameClose = tabState.tabIdx == tabBeingClosed && tabState.overClose;
        if (sameClose) {
            TabsCtrl* self = this;
            if (NotifyTabClosed(self, tabBeingClosed)) {
                self->tabBeingClosed = -1;
                self->PaintNow();
            }
            return 0;
        }
    }
    tabUnderMouse = tabState.tabIdx;
    if (!wasDragging) {
        return 0;
    }
    // The press selected its tab before taking the capture, so the selected tab is the one being
    // dragged.
    int from = GetSelected();
    // A drop on no tab counts as dragged out, even when it lands on the free part of the strip.
    if (tabState.tabIdx < 0) {
        POINT pt{mousePos.x, mousePos.y};
        ClientToScreen(hwnd, &pt);
        TabDraggedOutEvent ev;
        ev.tabs = this;
        ev.tabIdx = from;
        ev.screenPos = Point(pt.x, pt.y);
        onTabDraggedOut.Call(&ev);
        return 0;
    }
    // A slot as MoveTab takes it: the left half of tab 2 gives 2 and the right half gives 3.
    // Nothing happens if the slot is the tab's own index or if a pinned tab stands there, so no
    // tab is dropped in front of a pinned one.
    int to = tabState.tabIdx + (tabState.inRightHalf ? 1 : 0);
    int nTabs = TabsCount();
    if (to == from || (to < nTabs && tabs[to]->isPinned)) {
        return 0;
    }
    HWND hwndStrip = hwnd;
    TabsCtrl* self = this;
    TabDraggedEvent ev;
    ev.tabs = this;
    ev.tabIdxFrom = from;
    ev.tabIdxTo = to;
    // Called before the move, so the indexes in the event fit the order the tabs still have.
    onTabDragged.Call(&ev);
    if (WndListFindByHwnd(hwndStrip) != self) {
        return 0;
    }
    MoveTab(from, to);
    PaintNow();
    return 0;
}

LRESULT TabsCtrl::OnMouseMsg(UINT msg, WPARAM wparam, LPARAM lparam) {
    if (!UiMainWindowStillOpen(hwnd)) {
        return 0;
    }
    Point mousePos;
    // WM_MOUSELEAVE carries no position, so the cursor is asked for it.
    if (msg == WM_MOUSELEAVE) {
        POINT pt{};
        GetCursorPos(&pt);
        ScreenToClient(hwnd, &pt);
        mousePos = Point(pt.x, pt.y);
    } else {
        mousePos = Point(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
    }
    TabMouseState tabState = TabFromMousePosition(mousePos);
    lastMousePos = mousePos;
    int tabIdx = tabState.tabIdx;
    bool overEnabledClose = tabState.overClose;

    switch (msg) {
        case WM_MOUSEMOVE: {
            if (isDragging) {
                POINT pt{mousePos.x, mousePos.y};
                ClientToScreen(hwnd, &pt);
                ImageList_DragMove(pt.x, pt.y);
                return 0;
            }
            // Such a request is used up by one WM_MOUSELEAVE, so it is made again with each move.
            TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, hwnd, 0};
            TrackMouseEvent(&tme);
            // The capture is taken only by a left press on a tab that isn't pinned, so a move
            // while holding it means a drag. There is no least distance: the first move starts it.
            if (GetCapture() == hwnd && tabUnderMouse >= 0) {
                StartDrag(mousePos);
                return 0;
            }
            if (tabIdx != tabUnderMouse) {
                tabUnderMouse = tabIdx;
                tabHighlightedClose = overEnabledClose ? tabIdx : -1;
                ScheduleRepaint();
                return 0;
            }
            int hl = overEnabledClose ? tabIdx : -1;
            if (hl != tabHighlightedClose) {
                tabHighlightedClose = hl;
                ScheduleRepaint();
            }
            return 0;
        }
        case WM_LBUTTONDOWN: {
            tabUnderMouse = tabIdx;
            // A press on a close box neither selects nor drags. It only notes the tab, and
            // OnLButtonUp decides.
            if (overEnabledClose) {
                tabBeingClosed = tabIdx;
                ScheduleRepaint();
                return 0;
            }
            if (tabIdx < 0) {
                return 0;
            }
            if (tabIdx != GetSelected()) {
                // The control does not see this press and SetSelected sends no notification, so
                // both callbacks are called from here. A refusal leaves the selection alone and
                // returns before the capture is taken, so no drag can follow.
                if (!onSelectionChanging.IsEmpty()) {
                    TabsSelectionChangingEvent ev;
                    ev.tabs = this;
                    onSelectionChanging.Call(&ev);
                    if (ev.preventChange) {
                        return 0;
                    }
                }
                SetSelected(tabIdx);
                TabsSelectionChangedEvent ev;
                ev.tabs = this;
                onSelectionChanged.Call(&ev);
            }
            // Asked again rather than taken from tabIdx, since the callback may have changed the
            // selection. A pinned tab can be selected but gets no capture and so can't be dragged.
            TabInfo* sel = GetTab(GetSelected());
            if (sel && !sel->isPinned) {
                Point p = mousePos;
                if (IsRtl()) {
                    RECT rc{};
                    GetClientRect(hwnd, &rc);
                    p.x = rc.right - 1 - p.x;
                }
                // For a press at (230, 10) on a tab whose x is 200 the offset is (30, 10). Both
                // sides have to be as seen on the screen, which is why x was flipped for a
                // right-to-left strip.
                grabOffset = Point(p.x - sel->rect.x, p.y - sel->rect.y);
                SetCapture(hwnd);
            }
            return 0;
        }
        case WM_LBUTTONUP:
            return OnLButtonUp(mousePos, tabState);
        case WM_MBUTTONDOWN: {
            tabBeingClosed = tabIdx;
            // The middle button closes on the press, anywhere on a tab that can be closed, without
            // waiting for the release.
            if (tabIdx >= 0 && tabState.tabInfo && tabState.tabInfo->canClose) {
                TabsCtrl* self = this;
                if (NotifyTabClosed(self, tabIdx)) {
                    self->PaintNow();
                }
            }
            return 0;
        }
        case WM_MOUSELEAVE:
            if (tabIdx != tabUnderMouse) {
                tabUnderMouse = tabIdx;
                ScheduleRepaint();
            }
            break;
    }
    return WndProcDefault(hwnd, msg, wparam, lparam);
}

LRESULT TabsCtrl::WndProc(HWND hwndIn, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_SIZE:
            LayoutTabs();
            break;
        case WM_ERASEBKGND:
            // Paint fills the whole client area through the buffer, so erasing first would only
            // add flicker.
            return 1;
        case WM_PAINT: {
            RECT rc{};
            GetClientRect(hwnd, &rc);
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(hwnd, &ps);
            DoubleBuffer buffer(hwnd, Rect(0, 0, rc.right, rc.bottom));
            // the tabs' rectangles are where the user sees them (mirrored
            // already in a right-to-left strip): a mirroring DC would turn
            // the strip, titles and all, around a second time
            SetLayout(buffer.GetDC(), 0);
            SetLayout(hdc, 0);
            Paint(buffer.GetDC(), rc);
            buffer.Flush(hdc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_NCHITTEST: {
            // In a title bar the space beside the tabs answers HTTRANSPARENT, which passes the hit
            // on to the window beneath. While the strip holds the capture, all of it is client
            // area, so a drag is not cut short there.
            if (!inTitleBar || GetCapture() == hwnd) {
                return HTCLIENT;
            }
            POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            ScreenToClient(hwnd, &pt);
            TabMouseState st = TabFromMousePosition(Point(pt.x, pt.y));
            return st.tabIdx >= 0 ? HTCLIENT : HTTRANSPARENT;
        }
        case WM_CAPTURECHANGED:
            // losing the mouse to someone else ends a drag and its image
            if ((HWND)lparam != hwnd) {
                EndDrag();
            }
            break;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MOUSELEAVE:
            return OnMouseMsg(msg, wparam, lparam);
        // The strip gives a double click no meaning of its own: its second
        // press is a press. Closing tab after tab by clicking the close box
        // where the next tab slides in is such a double click, and would
        // otherwise close only every other tab.
        case WM_LBUTTONDBLCLK:
            return OnMouseMsg(WM_LBUTTONDOWN, wparam, lparam);
        case WM_MBUTTONDBLCLK:
            return OnMouseMsg(WM_MBUTTONDOWN, wparam, lparam);
        default:
            // The remaining mouse messages meet the same test that OnMouseMsg makes for its own,
            // and are dropped once the main window is no longer open.
            if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && !UiMainWindowStillOpen(hwnd)) {
                return 0;
            }
            break;
    }
    return WndProcDefault(hwndIn, msg, wparam, lparam);
}
