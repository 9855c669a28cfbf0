// The windows Tessary's frame has at its first paint, made with no code of
// Tessary's: the same classes, styles and order, laid out once, then shown
// and painted. What this costs is what these kinds of windows cost on the
// platform whatever program makes them; what our frame takes above it is
// our code's. Kept in step with the frame by hand: a pane, bar or strip the
// frame gains at start-up belongs here too.
#include "BareFrameWindows.h"

#include <commctrl.h>
#include <ole2.h>
// after the OLE headers: they declare the property ids GDI+ uses
#include <gdiplus.h>

#include <stdio.h>

namespace {

// the frame's defaults for a new user: toolbar size 18 (icons a multiple
// of 4), tab width 300, tabs in the caption, menu bar shown
constexpr int kIconSize = 20;
constexpr int kTabDx = 300;
constexpr int kToolbarButtons = 16;
constexpr int kCaptionButtons = 7;
constexpr int kToolbarId = 0x1f4;
constexpr int kReBarId = 0x1f5;
constexpr int kFirstCaptionButtonId = 100;

const WCHAR* const kCanvasClass = L"TESSARY_CANVAS";
const WCHAR* const kThumbsClass = L"TESSARY_THUMBS";
const WCHAR* const kCaptionClass = L"CustomCaption";
const WCHAR* const kDefaultClass = L"TessaryWgDefaultWinClass";

struct FrameWindows {
    HWND frame = nullptr;
    HWND canvas = nullptr;
    HWND thumbs = nullptr;
    HWND splitter = nullptr;
    HWND caption = nullptr;
    HWND captionButtons[kCaptionButtons] = {};
    HWND tabs = nullptr;
    HWND rebar = nullptr;
    HWND toolbar = nullptr;
    HFONT uiFont = nullptr;
    // the page as the render thread hands it over: a bitmap the canvas blits
    HBITMAP page = nullptr;
    SIZE pageSize = {};
    bool captionInClient = false;
    // the client area the children were last laid out for
    RECT laidOut = {};
    // the first paint of the canvas notes its moment, as Tessary's log does
    Steps* steps = nullptr;
};

FrameWindows gFw;
WNDPROC gTabsProc = nullptr;
WNDPROC gButtonProc = nullptr;

// menu bar: a popup per string, items split by '\n', "-" a separator,
// "Name>A|B|C" a submenu of A, B and C
const char* const kMenus[][2] = {
    {"&File",
     "New &window\tCtrl+N\n&Open...\tCtrl+O\n&Close\tCtrl+W\nShow in &folder\nOpen Next File In Folder\n"
     "Open Previous File In Folder\n&Save As...\tCtrl+S\nSave Annotations to existing PDF\nRe&name...\tF2\nDelete\n"
     "&Print...\tCtrl+P\n-\nOpen Directory in &Explorer\n-\nSend by &E-mail...\n-\nP&roperties\tCtrl+D\n-\n"
     "E&xit\tCtrl+Q"},
    {"&View",
     "Command Palette\tCtrl+K\n&Single Page\tCtrl+6\n&Facing\tCtrl+7\n&Book View\tCtrl+8\n"
     "Show &Pages Continuously\nMan&ga Mode\n-\nRotate &Left\tCtrl+Shift+-\nRotate &Right\tCtrl+Shift++\n-\n"
     "Pr&esentation\tF5\nF&ullscreen\tF11\n-\nShow Thumbnails\nShow Book&marks\tF12\nShow &Toolbar\tF8\n"
     "Show Scr&ollbars\n-\nRender Quality>Fast - quickest page turning (default)|Standard - smoother "
     "anti-aliasing|Fine - smoothest text"},
    {"&Go To",
     "&Next Page\tRight Arrow\n&Previous Page\tLeft Arrow\n&First Page\tHome\n&Last Page\tEnd\nPa&ge...\tCtrl+G\n-\n"
     "&Back\tAlt+Left Arrow\nF&orward\tAlt+Right Arrow\n-\nFin&d...\tCtrl+F"},
    {"&Zoom",
     "Fit &Page\tCtrl+0\n&Actual Size\tCtrl+1\nFit &Width\tCtrl+2\nFit &Content\tCtrl+3\nCustom &Zoom...\tCtrl+Y\n-\n"
     "6400%\n3200%\n1600%\n800%\n400%\n200%\n150%\n125%\n100%\n50%\n25%\n12.5%\n8.33%"},
    {"S&election",
     "&Copy To Clipboard\tCtrl+C\n&Translate With Google\nTranslate with &DeepL\n&Search With Google\n"
     "Search With &Bing\nSearch with &Wikipedia\nSearch with &Google Scholar\nSelect &All\tCtrl+A"},
    {"F&avorites", "Add to favorites\nRemove from favorites\nShow Favorites"},
    {"&Settings", "Change Language\n&Options...\n&Advanced Options...\n&Theme>Light|Dark|Darker"},
    {"&Help",
     "&Manual\n&Keyboard Shortcuts\nManual On Website\nVisit &Website\nCheck for &Updates\n-\n&About"},
};

const WCHAR* WideTemp(const char* s, int n) {
    static WCHAR buf[256];
    int len = MultiByteToWideChar(CP_UTF8, 0, s, n, buf, 255);
    buf[len] = 0;
    return buf;
}

void AppendItems(HMENU menu, const char* items, char itemEnd, int* nextId) {
    const char* s = items;
    while (*s) {
        const char* end = s;
        while (*end && *end != itemEnd) {
            end++;
        }
        const char* sub = (const char*)memchr(s, '>', end - s);
        if (end - s == 1 && *s == '-') {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else if (sub) {
            HMENU popup = CreatePopupMenu();
            char subItems[256];
            snprintf(subItems, sizeof(subItems), "%.*s", (int)(end - sub - 1), sub + 1);
            AppendItems(popup, subItems, '|', nextId);
            AppendMenuW(menu, MF_POPUP | MF_STRING, (UINT_PTR)popup, WideTemp(s, (int)(sub - s)));
        } else {
            AppendMenuW(menu, MF_STRING, (UINT_PTR)(*nextId)++, WideTemp(s, (int)(end - s)));
        }
        s = *end ? end + 1 : end;
    }
}

HMENU BuildMenuBar() {
    HMENU bar = CreateMenu();
    int nextId = 200;
    for (auto& m : kMenus) {
        HMENU popup = CreatePopupMenu();
        AppendItems(popup, m[1], '\n', &nextId);
        AppendMenuW(bar, MF_POPUP | MF_STRING, (UINT_PTR)popup, WideTemp(m[0], -1));
    }
    return bar;
}

HFONT MessageFont() {
    NONCLIENTMETRICSW ncm = {sizeof(ncm)};
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0);
    return CreateFontIndirectW(&ncm.lfMessageFont);
}

// the height of the tab strip: 32 px, or the font's line and a little
int TabStripHeight(HWND hwnd) {
    HDC hdc = GetDC(hwnd);
    HGDIOBJ prev = SelectObject(hdc, gFw.uiFont);
    SIZE sz = {};
    GetTextExtentPoint32W(hdc, L"A", 1, &sz);
    SelectObject(hdc, prev);
    ReleaseDC(hwnd, hdc);
    return sz.cy + 2 > 32 ? sz.cy + 2 : 32;
}

// Under Wine the first GDI+ font of a process reads the installed fonts:
// made on a thread while the frame is made, as Tessary does
DWORD WINAPI WarmUpGdiplusFont(void*) {
    HDC hdc = GetDC(nullptr);
    {
        Gdiplus::Font font(hdc, gFw.uiFont);
    }
    ReleaseDC(nullptr, hdc);
    return 0;
}
HANDLE gWarmUp = nullptr;

void PaintTabs(HWND hwnd, HDC hdc, RECT rc) {
    WaitForSingleObject(gWarmUp, INFINITE);
    {
        Gdiplus::Graphics gfx(hdc);
        gfx.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
        gfx.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
        gfx.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
        gfx.SetPageUnit(Gdiplus::UnitPixel);
        Gdiplus::SolidBrush bg(Gdiplus::Color(255, 240, 240, 240));
        gfx.FillRectangle(&bg, Gdiplus::Rect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top));
        Gdiplus::Font font(hdc, gFw.uiFont);
        Gdiplus::StringFormat sf(Gdiplus::StringFormat::GenericDefault());
        sf.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
        sf.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        sf.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
        int n = (int)SendMessageW(hwnd, TCM_GETITEMCOUNT, 0, 0);
        for (int i = 0; i < n; i++) {
            RECT r;
            SendMessageW(hwnd, TCM_GETITEMRECT, i, (LPARAM)&r);
            Gdiplus::SolidBrush tabBg(Gdiplus::Color(255, 255, 255, 255));
            gfx.FillRectangle(&tabBg, Gdiplus::Rect(r.left, r.top, r.right - r.left, r.bottom - r.top));
            Gdiplus::SolidBrush text(Gdiplus::Color(255, 0, 0, 0));
            Gdiplus::RectF rt((float)r.left + 8, (float)r.top, (float)(r.right - r.left - 32), (float)(r.bottom - r.top));
            WCHAR title[64] = {};
            TCITEMW item = {TCIF_TEXT};
            item.pszText = title;
            item.cchTextMax = 63;
            SendMessageW(hwnd, TCM_GETITEMW, i, (LPARAM)&item);
            gfx.DrawString(title, -1, &font, rt, &sf, &text);
            Gdiplus::Pen pen(Gdiplus::Color(255, 0, 0, 0), 1.0f);
            int cx = r.right - 16, cy = (r.top + r.bottom) / 2;
            gfx.DrawLine(&pen, cx - 4, cy - 4, cx + 4, cy + 4);
            gfx.DrawLine(&pen, cx + 4, cy - 4, cx - 4, cy + 4);
        }
    }
}



// the windows that paint all of themselves, with no background erased
bool PaintsItself(HWND hwnd, UINT msg, void (*paint)(HWND, HDC, RECT), LRESULT* res) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        paint(hwnd, hdc, rc);
        EndPaint(hwnd, &ps);
        *res = 0;
        return true;
    }
    if (msg == WM_ERASEBKGND) {
        *res = 1;
        return true;
    }
    return false;
}

LRESULT CALLBACK TabsProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT res;
    return PaintsItself(hwnd, msg, PaintTabs, &res) ? res : CallWindowProcW(gTabsProc, hwnd, msg, wp, lp);
}

LRESULT CALLBACK CaptionButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return CallWindowProcW(gButtonProc, hwnd, msg, wp, lp);
}

LRESULT CALLBACK CaptionProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DRAWITEM) {
        // a caption button: its background and a glyph drawn with GDI+
        auto* di = (DRAWITEMSTRUCT*)lp;
        FillRect(di->hDC, &di->rcItem, GetSysColorBrush(COLOR_BTNFACE));
        int cx = (di->rcItem.left + di->rcItem.right) / 2, cy = (di->rcItem.top + di->rcItem.bottom) / 2;
        Gdiplus::Graphics gfx(di->hDC);
        Gdiplus::Pen pen(Gdiplus::Color(255, 0, 0, 0), 1.f);
        gfx.DrawRectangle(&pen, cx - 5, cy - 5, 10, 10);
        return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void PaintCanvas(HWND hwnd, HDC hdc, RECT rc) {
    FillRect(hdc, &rc, GetSysColorBrush(COLOR_APPWORKSPACE));
    if (gFw.page) {
        HDC mem = CreateCompatibleDC(hdc);
        HGDIOBJ prev = SelectObject(mem, gFw.page);
        int x = (rc.right - gFw.pageSize.cx) / 2;
        // continuous pages: the first and the top of the second
        for (int y = 4; y < rc.bottom; y += gFw.pageSize.cy + 8) {
            BitBlt(hdc, x > 0 ? x : 0, y, gFw.pageSize.cx, gFw.pageSize.cy, mem, 0, 0, SRCCOPY);
        }
        if (gFw.steps) {
            gFw.steps->Note("first page painted");
            gFw.steps = nullptr;
        }
        SelectObject(mem, prev);
        DeleteDC(mem);
    }
}

void PaintThumbs(HWND hwnd, HDC hdc, RECT rc) {
    FillRect(hdc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ prevFont = SelectObject(hdc, gFw.uiFont);
    SetBkMode(hdc, TRANSPARENT);
    int dx = rc.right - 24;
    int dy = dx * 11 / 8;
    for (int i = 0, y = 8; i < 3 && y < rc.bottom; i++, y += dy + 28) {
        RECT thumb = {12, y, 12 + dx, y + dy};
        FillRect(hdc, &thumb, (HBRUSH)GetStockObject(WHITE_BRUSH));
        FrameRect(hdc, &thumb, GetSysColorBrush(COLOR_BTNSHADOW));
        RECT label = {12, y + dy + 4, 12 + dx, y + dy + 24};
        WCHAR no[8];
        wsprintfW(no, L"%d", i + 1);
        DrawTextW(hdc, no, -1, &label, DT_CENTER | DT_SINGLELINE);
    }
    SelectObject(hdc, prevFont);
}





LRESULT CALLBACK CanvasProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT res;
    return PaintsItself(hwnd, msg, PaintCanvas, &res) ? res : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK ThumbsProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT res;
    return PaintsItself(hwnd, msg, PaintThumbs, &res) ? res : DefWindowProcW(hwnd, msg, wp, lp);
}

// the caption lies over the top of the client area: the frame keeps only
// its side and bottom borders
void CaptionNcCalcSize(HWND hwnd, WPARAM wp, LPARAM lp) {
    RECT* r = wp ? &((NCCALCSIZE_PARAMS*)lp)->rgrc[0] : (RECT*)lp;
    RECT before = *r;
    DefWindowProcW(hwnd, WM_NCCALCSIZE, wp, lp);
    r->top = before.top + (before.bottom - r->bottom);
}

// the frame's non-client area (its borders) in one colour, with an edge
void PaintBorders(HWND hwnd) {
    HDC hdc = GetWindowDC(hwnd);
    RECT wr;
    GetWindowRect(hwnd, &wr);
    RECT rc = {0, 0, wr.right - wr.left, wr.bottom - wr.top};
    POINT origin = {0, 0};
    ClientToScreen(hwnd, &origin);
    RECT cr;
    GetClientRect(hwnd, &cr);
    int cx = origin.x - wr.left, cy = origin.y - wr.top;
    ExcludeClipRect(hdc, cx, cy, cx + cr.right, cy + cr.bottom);
    FillRect(hdc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(hdc, &rc, EDGE_RAISED, BF_FLAT | BF_RECT);
    ReleaseDC(hwnd, hdc);
}

void LayOut(HWND frame);

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_NCCALCSIZE:
            if (gFw.captionInClient) {
                CaptionNcCalcSize(hwnd, wp, lp);
                return 0;
            }
            break;
        // with the caption in the client area the frame paints its own
        // borders: the system's caption and menu bar would be drawn under it
        case WM_NCPAINT:
            if (gFw.captionInClient) {
                PaintBorders(hwnd);
                return 0;
            }
            break;
        case WM_NCACTIVATE:
            if (gFw.captionInClient && !IsIconic(hwnd)) {
                PaintBorders(hwnd);
                RedrawWindow(gFw.caption, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
                return 1;
            }
            break;
        case WM_SIZE: {
            // the first show sends the size the frame was laid out for
            // before it: laid out again, the rebar would lay out and paint
            // its bands a second time inside ShowWindow
            RECT rc;
            GetClientRect(hwnd, &rc);
            if (gFw.canvas && !EqualRect(&rc, &gFw.laidOut)) {
                LayOut(hwnd);
            }
            return 0;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// the frame's default place: the work area's height, 17/22 as wide, centred
RECT DefaultFrameRect() {
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int dx = work.right - work.left, dy = work.bottom - work.top;
    int w = MulDiv(dy, 17, 22) < dx ? MulDiv(dy, 17, 22) : dx;
    return RECT{work.left + (dx - w) / 2, work.top, work.left + (dx - w) / 2 + w, work.bottom};
}

void RegisterClasses(HINSTANCE inst) {
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpfnWndProc = FrameProc;
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.lpszClassName = L"TESSARY_FRAME";
    RegisterClassExW(&wc);
    wc.hIcon = nullptr;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = CanvasProc;
    wc.lpszClassName = kCanvasClass;
    RegisterClassExW(&wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ThumbsProc;
    wc.lpszClassName = kThumbsClass;
    RegisterClassExW(&wc);
    wc.lpfnWndProc = CaptionProc;
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = kCaptionClass;
    RegisterClassExW(&wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = kDefaultClass;
    RegisterClassExW(&wc);
}

HWND Child(const WCHAR* cls, DWORD style, DWORD exStyle, HWND parent, int id = 0) {
    HWND h = CreateWindowExW(exStyle, cls, L"", WS_CHILD | style, 0, 0, 0, 0, parent, (HMENU)(INT_PTR)id,
                             GetModuleHandleW(nullptr), nullptr);
    if (gFw.uiFont) {
        SendMessageW(h, WM_SETFONT, (WPARAM)gFw.uiFont, FALSE);
    }
    return h;
}

// the splitter's brush: a checkerboard of single pixels
void MakeSplitter(HWND frame) {
    static const WORD pattern[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    HBITMAP bmp = CreateBitmap(8, 8, 1, 1, pattern);
    CreatePatternBrush(bmp);
    gFw.splitter = Child(kDefaultClass, WS_VISIBLE, 0, frame);
    ShowWindow(gFw.splitter, SW_HIDE);
}

void MakeTabStripInCaption(HWND frame) {
    DWORD style = WS_VISIBLE | WS_CLIPSIBLINGS | TCS_FOCUSNEVER | TCS_FIXEDWIDTH | TCS_FORCELABELLEFT | TCS_TOOLTIPS;
    gFw.tabs = Child(WC_TABCONTROLW, style, 0, frame);
    gTabsProc = (WNDPROC)SetWindowLongPtrW(gFw.tabs, GWLP_WNDPROC, (LONG_PTR)TabsProc);
    if (HWND tt = (HWND)SendMessageW(gFw.tabs, TCM_GETTOOLTIPS, 0, 0)) {
        SetWindowLongW(tt, GWL_STYLE, GetWindowLongW(tt, GWL_STYLE) | TTS_NOPREFIX);
    }
    ShowWindow(gFw.tabs, SW_HIDE);

    gFw.caption = Child(kCaptionClass, WS_CLIPCHILDREN, 0, frame);
    for (int i = 0; i < kCaptionButtons; i++) {
        HWND b = Child(L"BUTTON", WS_VISIBLE | BS_OWNERDRAW, 0, gFw.caption, kFirstCaptionButtonId + i);
        gFw.captionButtons[i] = b;
        WNDPROC prev = (WNDPROC)SetWindowLongPtrW(b, GWLP_WNDPROC, (LONG_PTR)CaptionButtonProc);
        if (!gButtonProc) {
            gButtonProc = prev;
        }
    }
    SetParent(gFw.tabs, gFw.caption);
    ShowWindow(gFw.caption, SW_SHOW);
    SetMenu(frame, nullptr);
    gFw.captionInClient = true;
    SetWindowPos(frame, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // the home page's tab and the document's
    const WCHAR* titles[] = {L"Home", L"sample.pdf"};
    for (int i = 0; i < 2; i++) {
        TCITEMW item = {TCIF_TEXT};
        item.pszText = (WCHAR*)titles[i];
        SendMessageW(gFw.tabs, TCM_INSERTITEMW, i, (LPARAM)&item);
    }
    SendMessageW(gFw.tabs, TCM_SETITEMSIZE, 0, MAKELPARAM(kTabDx, TabStripHeight(frame)));
    ShowWindow(gFw.tabs, SW_SHOW);
}

// a top-down 32-bit bitmap whose pixels are at *bits
HBITMAP MakeDib(int dx, int dy, void** bits) {
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = dx;
    bmi.bmiHeader.biHeight = -dy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, bits, nullptr, 0);
}

// Widens the toolbar's separator at index to hold the boxes, then places
// them in it left to right: a label, a bordered background, the edit that
// lies on that background, and what follows
void PlaceInSeparator(HWND tb, int index, HWND* boxes, const int* widths, int n) {
    int total = 8;
    for (int i = 0; i < n; i++) {
        total += i == 2 ? 0 : widths[i];
    }
    TBBUTTONINFOW bi = {sizeof(bi), TBIF_SIZE | TBIF_BYINDEX};
    bi.cx = (WORD)total;
    SendMessageW(tb, TB_SETBUTTONINFOW, index, (LPARAM)&bi);
    RECT r = {};
    SendMessageW(tb, TB_GETITEMRECT, index, (LPARAM)&r);
    int x = r.left + 4;
    int y = r.top + (r.bottom - r.top - kIconSize) / 2;
    for (int i = 0; i < n; i++) {
        // the edit (index 2) lies on its background (index 1)
        int bx = i == 2 ? x - widths[1] + 2 : x;
        SetWindowPos(boxes[i], nullptr, bx, y, widths[i], kIconSize, SWP_NOZORDER | SWP_NOACTIVATE);
        if (i != 2) {
            x += widths[i];
        }
    }
}

HIMAGELIST MakeToolbarIcons() {
    void* bits = nullptr;
    HBITMAP dib = MakeDib(kIconSize * kToolbarButtons, kIconSize, &bits);
    // a dark square in each icon's cell
    auto* px = (DWORD*)bits;
    for (int y = 4; y < kIconSize - 4; y++) {
        for (int x = 0; x < kIconSize * kToolbarButtons; x++) {
            if (x % kIconSize >= 4 && x % kIconSize < kIconSize - 4) {
                px[y * kIconSize * kToolbarButtons + x] = 0xff404040;
            }
        }
    }
    HIMAGELIST list = ImageList_Create(kIconSize, kIconSize, ILC_COLOR32, kToolbarButtons, 0);
    ImageList_Add(list, dib, nullptr);
    DeleteObject(dib);
    return list;
}

void MakeToolbar(HWND frame) {
    DWORD rebarStyle = WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER | RBS_BANDBORDERS | RBS_VARHEIGHT | CCS_NODIVIDER |
                       CCS_NOPARENTALIGN;
    gFw.rebar = Child(REBARCLASSNAMEW, rebarStyle, WS_EX_TOOLWINDOW, frame, kReBarId);
    REBARINFO rbi = {sizeof(rbi)};
    SendMessageW(gFw.rebar, RB_SETBARINFO, 0, (LPARAM)&rbi);
    DWORD tbStyle = WS_CLIPSIBLINGS | TBSTYLE_LIST | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NOPARENTALIGN;
    HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | tbStyle, 0, 0, 0, 0, gFw.rebar,
                              (HMENU)(INT_PTR)kToolbarId, GetModuleHandleW(nullptr), nullptr);
    gFw.toolbar = tb;
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(tb, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS);
    SendMessageW(tb, TB_SETBITMAPSIZE, 0, MAKELPARAM(kIconSize, kIconSize));
    SendMessageW(tb, TB_SETIMAGELIST, 0, (LPARAM)MakeToolbarIcons());

    // 13 icons, 3 separators (one of them the page box's room), then the
    // room of the information text
    static const int kSeparatorsAt[] = {2, 5, 12};
    TBBUTTON buttons[kToolbarButtons + 1] = {};
    for (int i = 0, icon = 0; i < kToolbarButtons; i++) {
        TBBUTTON& b = buttons[i];
        b.idCommand = 300 + i;
        bool sep = i == kSeparatorsAt[0] || i == kSeparatorsAt[1] || i == kSeparatorsAt[2];
        if (sep) {
            b.fsStyle = BTNS_SEP;
            continue;
        }
        b.iBitmap = icon++;
        b.fsState = TBSTATE_ENABLED;
        b.fsStyle = BTNS_BUTTON;
        b.iString = (INT_PTR)L"Button (Ctrl+X)";
    }
    buttons[kToolbarButtons].fsStyle = BTNS_SEP;
    buttons[kToolbarButtons].idCommand = 400;
    SendMessageW(tb, TB_ADDBUTTONSW, kToolbarButtons, (LPARAM)buttons);
    SendMessageW(tb, TB_ADDBUTTONSW, 1, (LPARAM)&buttons[kToolbarButtons]);
    SendMessageW(tb, TB_SETBUTTONSIZE, 0, MAKELPARAM(kIconSize + 12, kIconSize + 6));
    ShowWindow(tb, SW_SHOW);

    RECT r = {};
    SendMessageW(tb, TB_GETITEMRECT, 0, (LPARAM)&r);
    REBARBANDINFOW band = {sizeof(band)};
    band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE;
    band.fStyle = RBBS_FIXEDSIZE;
    band.hwndChild = tb;
    band.cxMinChild = (r.right - r.left) * kToolbarButtons;
    band.cyMinChild = r.top + r.bottom;
    SendMessageW(gFw.rebar, RB_INSERTBANDW, (WPARAM)-1, (LPARAM)&band);
    SendMessageW(tb, WM_SETFONT, (WPARAM)gFw.uiFont, FALSE);

    // the page box and the find box, each on a bordered background, with
    // their labels, in the room of their separators; the information text
    HWND pageLabel = Child(L"Static", WS_VISIBLE, 0, tb);
    SetWindowTextW(pageLabel, L"Page:");
    HWND pageBg = Child(L"Static", WS_VISIBLE | SS_ETCHEDFRAME | WS_BORDER, 0, tb);
    HWND pageEdit = Child(L"Edit", WS_VISIBLE | ES_NUMBER | ES_AUTOHSCROLL | ES_RIGHT, 0, tb);
    SetWindowTextW(pageEdit, L"1");
    HWND pageTotal = Child(L"Static", WS_VISIBLE, 0, tb);
    SetWindowTextW(pageTotal, L"/ 3");
    HWND pageBox[] = {pageLabel, pageBg, pageEdit, pageTotal};
    const int pageDx[] = {36, 40, 36, 28};
    PlaceInSeparator(tb, kSeparatorsAt[0], pageBox, pageDx, 4);
    HWND findLabel = Child(L"Static", WS_VISIBLE, 0, tb);
    SetWindowTextW(findLabel, L"Find:");
    HWND findBg = Child(L"Static", WS_VISIBLE | SS_ETCHEDFRAME | WS_BORDER, 0, tb);
    HWND findEdit = Child(L"Edit", WS_VISIBLE | ES_AUTOHSCROLL, 0, tb);
    HWND findBox[] = {findLabel, findBg, findEdit};
    const int findDx[] = {36, 140, 136};
    PlaceInSeparator(tb, kSeparatorsAt[2], findBox, findDx, 3);
    Child(L"Static", WS_VISIBLE, 0, tb);
}

// the caption and its strip, the rebar, the thumbnails and the canvas,
// top to bottom and left to right
void LayOut(HWND frame) {
    RECT rc;
    GetClientRect(frame, &rc);
    gFw.laidOut = rc;
    int x = 0, y = 0, dx = rc.right, dy = rc.bottom;
    if (gFw.caption) {
        int tabsDy = TabStripHeight(frame);
        int captionDy = tabsDy * 5 / 4;
        MoveWindow(gFw.caption, x, y, dx, captionDy, TRUE);
        int bw = GetSystemMetrics(SM_CXSIZE);
        int bh = GetSystemMetrics(SM_CYSIZE);
        HDWP dwp = BeginDeferWindowPos(kCaptionButtons);
        for (int i = 0; i < kCaptionButtons; i++) {
            // minimize, maximize and close at the right, the menu and the
            // icon at the left; restore and one more hidden until needed
            bool shown = i < 5;
            int bx = i < 3 ? dx - (i + 1) * bw : (i - 3) * tabsDy;
            UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
            dwp = DeferWindowPos(dwp, gFw.captionButtons[i], nullptr, bx, 0, i < 3 ? bw : tabsDy, i < 3 ? bh : tabsDy,
                                 flags);
        }
        EndDeferWindowPos(dwp);
        MoveWindow(gFw.tabs, 2 * tabsDy, captionDy - tabsDy, dx - 3 * bw - 2 * tabsDy - 8, tabsDy, TRUE);
        y += captionDy;
        dy -= captionDy;
    }
    if (gFw.rebar) {
        int barDy = (int)SendMessageW(gFw.rebar, RB_GETBARHEIGHT, 0, 0);
        MoveWindow(gFw.rebar, x, y, dx, barDy, TRUE);
        y += barDy;
        dy -= barDy;
    }
    if (gFw.thumbs) {
        int thumbsDx = dx / 3 < 190 ? dx / 3 : 190;
        thumbsDx = thumbsDx < 120 ? 120 : thumbsDx;
        MoveWindow(gFw.thumbs, x, y, thumbsDx, dy, TRUE);
        ShowWindow(gFw.thumbs, SW_SHOWNA);
        SCROLLINFO si = {sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL};
        si.nMax = 3 * thumbsDx * 2;
        si.nPage = (UINT)dy;
        SetScrollInfo(gFw.thumbs, SB_VERT, &si, TRUE);
        x += thumbsDx;
        dx -= thumbsDx;
    }
    MoveWindow(gFw.canvas, x, y, dx, dy, TRUE);
    // a document of pages of this width, taller than the canvas
    SCROLLINFO si = {sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS};
    si.nMax = dy * 3;
    si.nPage = (UINT)dy;
    SetScrollInfo(gFw.canvas, SB_VERT, &si, TRUE);
    ShowScrollBar(gFw.canvas, SB_VERT, TRUE);
}

// the first page as a rendered bitmap the size the canvas shows it
void MakePageBitmap(HWND canvas) {
    RECT rc;
    GetClientRect(canvas, &rc);
    gFw.pageSize.cx = rc.right - 8;
    gFw.pageSize.cy = gFw.pageSize.cx * 11 / 8;
    void* bits = nullptr;
    gFw.page = MakeDib(gFw.pageSize.cx, gFw.pageSize.cy, &bits);
    if (bits) {
        memset(bits, 0xff, (size_t)gFw.pageSize.cx * gFw.pageSize.cy * 4);
    }
}

} // namespace

void StartFrameWindowsPlatform() {
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_COOL_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&icc);
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    gFw.uiFont = MessageFont();
    gWarmUp = CreateThread(nullptr, 0, WarmUpGdiplusFont, nullptr, 0, nullptr);
}

HWND MakeAndShowFrameWindows(HINSTANCE inst, Steps* steps) {
    RegisterClasses(inst);
    gFw.steps = steps;
    steps->Note("frame: making");
    RECT pos = DefaultFrameRect();
    HWND frame = CreateWindowExW(0, L"TESSARY_FRAME", L"Tessary", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, pos.left,
                                 pos.top, pos.right - pos.left, pos.bottom - pos.top, nullptr, nullptr, inst, nullptr);
    gFw.frame = frame;
    steps->Note("frame: window made");
    HWND canvas = Child(kCanvasClass, WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL, 0, frame);
    ShowScrollBar(canvas, SB_BOTH, FALSE);
    steps->Note("frame: canvas made");
    gFw.thumbs = Child(kThumbsClass, WS_CLIPCHILDREN | WS_VSCROLL, 0, frame);
    ShowWindow(canvas, SW_SHOW);
    steps->Note("frame: thumbnails made");
    MakeSplitter(frame);
    steps->Note("frame: sidebar made");
    MakeTabStripInCaption(frame);
    steps->Note("frame: caption and tabs made");
    SetMenu(frame, BuildMenuBar());
    steps->Note("frame: menu bar built");
    MakeToolbar(frame);
    steps->Note("frame: toolbar made");
    // laid out once, at the size it is shown at
    gFw.canvas = canvas;
    LayOut(frame);
    MakePageBitmap(canvas);
    steps->Note("frame: laid out");
    steps->Note("frame: showing");
    ShowWindow(frame, SW_SHOWNORMAL);
    steps->Note("frame: shown");
    UpdateWindow(frame);
    steps->Note("frame: painted");
    return frame;
}
