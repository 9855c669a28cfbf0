// Painting and message handling of the author notice.
#include "ui/home/AuthorNotice.h"

#include "base/BaseUtil.h"
#include "base/Dpi.h"
#include "base/Log.h"
#include "base/WinUtil.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/WindowPlacement.h"
#include "core/Translations.h"
#include "engines/EngineCreate.h"
#include "ui/frame/MainWindow.h"
#include "ui/home/HomePage.h"

#include <windowsx.h>

// Shows a page of fixed text in a pop-up window that closes on a click on its button, Escape or
// Enter. ShowAuthorNotice registers the window class, then either raises the window held in
// gHwndAuthorNotice or creates one where AuthorNoticeRect puts it. The handle is stored after
// creation and cleared in WM_DESTROY, which lets a later call open a fresh window. Painting walks
// gNoticeLines from top to bottom into an off-screen bitmap. NoticeCloseButtonRect places the
// button both for drawing and for the click test, so the two agree.
HWND gHwndAuthorNotice = nullptr;

// The statement under the last heading is not part of this build's text:
// the notice ends with that heading.
const NoticeLine gNoticeLines[] = {
    {L"技术路线", NoticeLineKind::Heading},
    {L"· 以 Tessary 为基础裁剪，渲染引擎为 MuPDF %s", NoticeLineKind::Line},
    {L"· 只保留 PDF 阅读核心：打开、连续滚动、缩放、搜索、打印", NoticeLineKind::Line},
    {L"· 移除电子书、DjVu、漫画、HEIC 等与 PDF 无关的格式", NoticeLineKind::Line},
    {L"· 自绘标题栏与「全部标签页」总览面板，按浏览器方式管理多文档", NoticeLineKind::Line},
    {L"· 渲染质量三档：极速（关抗锯齿保线宽）、标准（默认）、精细（1.5 倍超采样）", NoticeLineKind::Line},
    {L"· 细线最小线宽补偿，改善 A0/A1 图纸缩放后细线发虚的问题", NoticeLineKind::Line},
    {L"· 单个静态编译的可执行文件，不依赖任何运行库，全程不联网", NoticeLineKind::Line},
    {L"", NoticeLineKind::Gap},
    {L"开源组件", NoticeLineKind::Heading},
    {L"MuPDF %s（AGPL-3.0）、Tessary", NoticeLineKind::Line},
    {L"FreeType（FTL）、zlib（zlib）、libjpeg-turbo（IJG/BSD）", NoticeLineKind::Line},
    {L"libpng（libpng）、OpenJPEG（BSD-2）、LittleCMS 2（MIT）", NoticeLineKind::Line},
    {L"HarfBuzz（MIT）、gumbo-parser（Apache-2.0）、mujs（ISC）", NoticeLineKind::Line},
    {L"Synctex（MIT）、darkmodelib（MIT）", NoticeLineKind::Line},
    {L"", NoticeLineKind::Gap},
    {L"声明", NoticeLineKind::Heading},
};
// The header declares the array without a size, so dimof can only be applied here, where the
// initialiser is visible.
const int gNoticeLinesCount = (int)dimof(gNoticeLines);

namespace {

constexpr const WCHAR* kNoticeClassName = L"TESSARY_AUTHORNOTICE";
// the title and the button speak the UI language; the statement itself is
// the author's own words and stays as written
constexpr const char* kNoticeTitle = "Author's Notice";
constexpr const WCHAR* kNoticeSubtitle = L"Tessary PDF  ·  基于开源软件定制  ·  作者：Quorin";
constexpr const char* kCloseText = "Close";
// Size at 100% scaling. Nothing scrolls, so the height has to hold the whole table: with the
// present lines the text ends at 102 + 452 = 554, above the separator near 584. A longer table
// needs a larger height.
constexpr int kNoticeDx = 800;
constexpr int kNoticeDy = 660;

// Turns 0xRRGGBB into a COLORREF, which keeps red in the lowest byte: Hex(0x1A2B3C) gives
// 0x3C2B1A.
constexpr COLORREF Hex(u32 rgb) {
    return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

constexpr COLORREF kBackground = Hex(0xFAFAFB);
constexpr COLORREF kTitleColor = Hex(0x1A1A1E);
constexpr COLORREF kSubtitleColor = Hex(0x92969E);
constexpr COLORREF kBodyColor = Hex(0x44474E);
constexpr COLORREF kLineColor = Hex(0xDDDFE4);
constexpr COLORREF kButtonColor = Hex(0x2B2D33);
constexpr UINT kTextFormat = DT_SINGLELINE | DT_NOPREFIX;

bool gNoticeClassRegistered = false;

// The flag is set only when registration succeeds, so a failure is retried on the next call, while
// a success is not repeated: Windows refuses a second registration of the same class name.
bool RegisterNoticeClass() {
    if (gNoticeClassRegistered) {
        return true;
    }
    WNDCLASSEXW wcex{};
    wcex.cbSize = sizeof(wcex);
    wcex.style = CS_HREDRAW | CS_VREDRAW;
    wcex.lpfnWndProc = AuthorNoticeWndProc;
    wcex.hInstance = GetInstance();
    wcex.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wcex.lpszClassName = kNoticeClassName;
    gNoticeClassRegistered = RegisterClassExW(&wcex) != 0;
    return gNoticeClassRegistered;
}

// a line with %s names the MuPDF version this program was built with
const WCHAR* NoticeLineTextTemp(const NoticeLine& line) {
    if (!wcsstr(line.text, L"%s")) {
        return line.text;
    }
    const WCHAR* version = ToWStrTemp(MupdfVersion());
    WStr out;
    const WCHAR* at = wcsstr(line.text, L"%s");
    out.Append(line.text, at - line.text);
    out.Append(version);
    out.Append(at + 2);
    return str::DupTemp(out.Get());
}

// Leaves its font selected in hdc. The caller has to select another font before deleting this one.
// Text starts at the top of the box, as no vertical centring is asked for.
void DrawRow(HDC hdc, const WCHAR* text, int x, int y, int dx, int dy, HFONT font, COLORREF col, UINT extra = 0) {
    SelectObject(hdc, font);
    SetTextColor(hdc, col);
    RECT r = {x, y, x + dx, y + dy};
    DrawTextW(hdc, text, -1, &r, kTextFormat | extra);
}

// Lays out and draws in one pass, with p as the running top edge of the next line. Distances go
// through S, so they follow the DPI of hwnd.
void PaintNotice(HWND hwnd, HDC hdc, Rect rc) {
    auto S = [hwnd](int v) { return DpiScale(hwnd, v); };
    HBRUSH bg = CreateSolidBrush(kBackground);
    RECT full = ToRECT(rc);
    FillRect(hdc, &full, bg);
    DeleteObject(bg);
    SetBkMode(hdc, TRANSPARENT);

    HFONT titleFont = CreateHomePageFont(S(22), 700);
    HFONT headingFont = CreateHomePageFont(S(15), 700);
    HFONT bodyFont = CreateHomePageFont(S(14), 400);
    HFONT buttonFont = CreateHomePageFont(S(14), 500);
    // Remembers the DC's own font, so that none of the four fonts is still selected when they are
    // deleted below.
    HGDIOBJ prevFont = SelectObject(hdc, bodyFont);

    int m = S(28);
    int x = rc.x + m;
    int colDx = rc.dx - 2 * m;
    DrawRow(hdc, ToWStrTemp(GetTranslation(kNoticeTitle)), x, rc.y + m, colDx, S(34), titleFont, kTitleColor);
    DrawRow(hdc, kNoticeSubtitle, x, rc.y + m + S(40), colDx, S(22), bodyFont, kSubtitleColor);
    int p = rc.y + m + S(40) + S(34);
    int l = S(26);
    for (const NoticeLine& line : gNoticeLines) {
        switch (line.kind) {
            case NoticeLineKind::Gap:
                p += S(10);
                break;
            case NoticeLineKind::Heading:
                // A heading moves p by 8 + 26 + 6 = 40 at 100% scaling and a plain line by 26,
                // which leaves headings some air on both sides.
                p += S(8);
                DrawRow(hdc, line.text, x, p, colDx, l, headingFont, kTitleColor);
                p += S(6) + l;
                break;
            case NoticeLineKind::Line:
                // Only plain lines go through the %s replacement; a heading is drawn exactly as it
                // stands in the table.
                DrawRow(hdc, NoticeLineTextTemp(line), x, p, colDx, l, bodyFont, kBodyColor);
                p += l;
                break;
        }
    }

    HPEN linePen = CreatePen(PS_SOLID, 1, kLineColor);
    HGDIOBJ prevPen = SelectObject(hdc, linePen);
    int lineY = rc.y + rc.dy - S(76);
    MoveToEx(hdc, x, lineY, nullptr);
    LineTo(hdc, x + colDx, lineY);

    Rect btn = NoticeCloseButtonRect(hwnd, rc);
    HBRUSH btnBrush = CreateSolidBrush(kButtonColor);
    HGDIOBJ prevBrush = SelectObject(hdc, btnBrush);
    // RoundRect outlines with the current pen, so the null pen keeps the separator's grey off the
    // button's edge. It also releases linePen, while prevPen still holds the original pen.
    SelectObject(hdc, GetStockObject(NULL_PEN));
    RoundRect(hdc, btn.x, btn.y, btn.x + btn.dx, btn.y + btn.dy, S(6), S(6));
    DrawRow(hdc, ToWStrTemp(GetTranslation(kCloseText)), btn.x, btn.y + S(7), btn.dx, btn.dy - S(7), buttonFont,
            RGB(255, 255, 255), DT_CENTER);

    // GDI objects must be out of the DC before they are deleted, hence the restoring first.
    SelectObject(hdc, prevBrush);
    SelectObject(hdc, prevPen);
    SelectObject(hdc, prevFont);
    DeleteObject(btnBrush);
    DeleteObject(linePen);
    DeleteObject(titleFont);
    DeleteObject(headingFont);
    DeleteObject(bodyFont);
    DeleteObject(buttonFont);
}

// Paints into a memory bitmap and copies it over in one go, so the window never shows a half-drawn
// page.
void OnPaint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    Rect rc = ClientRect(hwnd);
    HDC mem = CreateCompatibleDC(hdc);
    // The bitmap is made from the window's DC because a new memory DC is monochrome. The minimum
    // of 1 keeps the size valid when the client area is empty.
    HBITMAP bmp = CreateCompatibleBitmap(hdc, std::max(1, rc.dx), std::max(1, rc.dy));
    HGDIOBJ prevBmp = SelectObject(mem, bmp);
    PaintNotice(hwnd, mem, rc);
    BitBlt(hdc, 0, 0, rc.dx, rc.dy, mem, 0, 0, SRCCOPY);
    SelectObject(mem, prevBmp);
    DeleteObject(bmp);
    DeleteDC(mem);
    EndPaint(hwnd, &ps);
}

void BringForward(HWND hwnd) {
    ShowWindow(hwnd, SW_SHOWNORMAL);
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
}

} // namespace

// Anchored to the bottom right corner. At 100% scaling a client area of 800 x 660 gives x = 800 -
// 24 - 96 = 680 and y = 660 - 24 - 32 = 604.
Rect NoticeCloseButtonRect(HWND hwnd, Rect client) {
    int dx = DpiScale(hwnd, 96);
    int dy = DpiScale(hwnd, 32);
    int right = client.x + client.dx - DpiScale(hwnd, 24);
    int bottom = client.y + client.dy - DpiScale(hwnd, 24);
    return Rect(right - dx, bottom - dy, dx, dy);
}

Rect AuthorNoticeRect(HWND parent, Size size) {
    Rect work;
    Rect r;
    if (parent) {
        Rect pr = WindowRect(parent);
        // A parent at (100, 50) of 1200 x 900 and a notice of 800 x 660 give (300, 170). A notice
        // larger than the parent gets a negative offset and hangs over evenly on both sides.
        r = Rect(pr.x + (pr.dx - size.dx) / 2, pr.y + (pr.dy - size.dy) / 2, size.dx, size.dy);
        work = GetWorkAreaRect(pr, parent);
    } else {
        // no window to centre over: the primary monitor's work area
        RECT wa{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
        work = Rect::FromRECT(wa);
        r = Rect(work.x + (work.dx - size.dx) / 2, work.y + (work.dy - size.dy) / 2, size.dx, size.dy);
    }
    // a frame partly off screen must not take the notice (and its only
    // close button) with it
    return ShiftRectIntoArea(r, work, true);
}

void ShowAuthorNotice(MainWindow* win) {
    if (!RegisterNoticeClass()) {
        log("ShowAuthorNotice: the window class could not be registered\n");
        return;
    }
    HWND parent = win ? win->hwndFrame : nullptr;
    // IsWindow guards against a handle whose window is gone, in which case a new notice is
    // created.
    if (gHwndAuthorNotice && IsWindow(gHwndAuthorNotice)) {
        BringForward(gHwndAuthorNotice);
        return;
    }
    Size size(DpiScale(parent, kNoticeDx), DpiScale(parent, kNoticeDy));
    Rect r = AuthorNoticeRect(parent, size);
    const WCHAR* title = ToWStrTemp(GetTranslation(kNoticeTitle));
    // For a pop-up, the parent argument names its owner: the notice stays above that frame and is
    // destroyed along with it. The style has no caption, so PaintNotice draws the title itself.
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, kNoticeClassName, title, WS_POPUP | WS_BORDER, r.x, r.y, r.dx, r.dy,
                                parent, nullptr, GetInstance(), nullptr);
    if (!hwnd) {
        return;
    }
    gHwndAuthorNotice = hwnd;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
}

LRESULT CALLBACK AuthorNoticeWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT:
            OnPaint(hwnd);
            return 0;
        // Claims the background as erased. The class has no brush and OnPaint covers the whole
        // client area, so erasing would only add flicker.
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONUP: {
            Point pt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            if (NoticeCloseButtonRect(hwnd, ClientRect(hwnd)).ContainsPoint(pt)) {
                DestroyWindow(hwnd);
            }
            return 0;
        }
        case WM_KEYDOWN:
            if (wp == VK_ESCAPE || wp == VK_RETURN) {
                DestroyWindow(hwnd);
            }
            return 0;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_ACTIVATE:
            // Default processing stays out, so the focus must be taken back
            // here: without it, coming back from another window leaves the
            // keyboard (Escape, Enter) with no window at all.
            if (LOWORD(wp) != WA_INACTIVE) {
                SetFocus(hwnd);
            }
            return 0;
        case WM_DESTROY:
            // Runs however the window is closed, including when its owner is destroyed, so the
            // handle is reset here and not beside each DestroyWindow call.
            gHwndAuthorNotice = nullptr;
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}
