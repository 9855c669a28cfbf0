/*
 * Shows the program's name, version and a table of links in one small window, and makes the same
 * facts into text for the clipboard. Layout writes each row's position into the shared row table,
 * and drawing reads them from there, so a layout for the same window has to come right before a
 * draw. Drawing also rebuilds the list of clickable areas, which the cursor and mouse handling
 * then search; until the first paint that list has nothing to hit. The window handle is kept in a
 * global from creation to destruction, which limits the window to one at a time.
 */
#include "ui/home/AboutWindow.h"

#include "toolkit/AppIcon.h"
#include "core/Permissions.h"
#include "core/TessaryVersion.h"
#include "core/Translations.h"
#include "core/UiFonts.h"
#include "base/BaseUtil.h"
#include "base/Clipboard.h"
#include "base/Dpi.h"
#include "base/FontCache.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/TextDrawing.h"
#include "base/Utf8.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "toolkit/TooltipCtrl.h"
#include "ui/chrome/Theme.h"
#include "ui/commands/Accelerators.h"
#include "ui/commands/ShellLauncher.h"
#include "ui/frame/MainWindow.h"

#include <windowsx.h>

constexpr const WCHAR* kAboutClassName = L"TESSARY_ABOUT";
constexpr const char* kAboutTitle = "Tessary";
constexpr const char* kWebsite = "https://www.example.com/tessary/";
constexpr const char* kAuthorsPage = "https://www.example.com/tessary/authors";

// The loops stop at the row whose left text is null, so new rows go before it. The empty boxes at
// the end of each row are filled by LayoutAboutWindow.
AboutRow gAboutRows[] = {
    {"customized by", "Quorin", nullptr, {}, {}},
    {"website", "Tessary website", kWebsite, {}, {}},
    {"manual", "Tessary manual", "https://www.example.com/tessary/manual", {}, {}},
    {"forums", "Tessary forums", "https://www.example.com/tessary/forums", {}, {}},
    {"programming", "The Programmers", kAuthorsPage, {}, {}},
    {"licenses", "Various Open Source", kAuthorsPage, {}, {}},
    {nullptr, nullptr, nullptr, {}, {}},
};

// the row's texts as the user reads them, in the UI language
static const char* RowLabel(const AboutRow* el) {
    return GetTranslation(el->leftText);
}
static const char* RowValue(const AboutRow* el) {
    return GetTranslation(el->rightText);
}

// Set from creation until WM_DESTROY; non-null means the window is open.
HWND gHwndAbout = nullptr;
// The link areas of the latest paint, in the coordinates the layout gave them.
StaticLinks gAboutLinks;
// Non-zero once the window class is registered; closing the window keeps the class for the next
// opening.
static ATOM gAtomAbout = 0;
static TooltipCtrl* gAboutTooltip = nullptr;
// Our own copy of the link under the latest button press, compared when the button is released.
static char* gClickedURL = nullptr;

// the letters of the title take these colours in turn
static const COLORREF kTitleColors[] = {
    RGB(0xC4, 0x40, 0x32), RGB(0xE3, 0x6B, 0x23), RGB(0x5D, 0xA0, 0x28), RGB(0x45, 0x84, 0xBE),
    RGB(0x70, 0x73, 0xCF), RGB(0x70, 0x73, 0xCF), RGB(0x45, 0x84, 0xBE), RGB(0x5D, 0xA0, 0x28),
    RGB(0xE3, 0x6B, 0x23), RGB(0xC4, 0x40, 0x32),
};

// the theme's colours: its link colour is chosen to be readable on its
// background, which the system's link colour is not on a dark theme
static COLORREF AboutBackgroundColor() {
    return ThemeWindowBackgroundColor();
}
static COLORREF AboutTextColor() {
    return ThemeWindowTextColor();
}
static COLORREF AboutLinkColor() {
    return ThemeWindowLinkColor();
}

const char* AboutVersionText() {
    // The size of a pointer tells the 64-bit build. Both results are literals joined at compile
    // time, so the caller frees nothing.
    return sizeof(void*) == 8 ? "v" TESSARY_VERSION " 64-bit" : "v" TESSARY_VERSION;
}

static HFONT TitleFont(HDC hdc) {
    return CreateSimpleFont(hdc, "Arial Black", 24);
}
static HFONT VersionFont(HDC hdc) {
    return CreateSimpleFont(hdc, "Arial Black", 12);
}

Size AboutTitleSize(HDC hdc) {
    Size title = HdcMeasureText(hdc, kAboutTitle, TitleFont(hdc));
    Size version = HdcMeasureText(hdc, AboutVersionText(), VersionFont(hdc));
    // Room for the version is counted on both sides so that the name stays centred with the
    // version to its right. With a name 100 wide, a version 40 wide and a scaled gap of 8, the
    // width is 100 + 2 * (40 + 16) = 212: the name starts at 56, the version at 164, and 8 remain
    // after it.
    int dx = title.dx + 2 * (version.dx + 2 * DpiScaleDC(hdc, 8));
    return Size(dx, title.dy + DpiScaleDC(hdc, 12));
}

Rect LayoutAboutWindow(HWND hwnd, HDC hdc) {
    HFONT leftFont = CreateSimpleFont(hdc, "Arial", 14);
    HFONT rightFont = CreateSimpleFont(hdc, "Arial Black", 14);
    int leftDx = 0, rightDx = 0, leftDy = 0, rightDy = 0, n = 0;
    for (AboutRow* el = gAboutRows; el->leftText; el++, n++) {
        Size l = HdcMeasureText(hdc, RowLabel(el), leftFont);
        Size r = HdcMeasureText(hdc, RowValue(el), rightFont);
        el->leftPos = Rect(0, 0, l.dx, l.dy);
        el->rightPos = Rect(0, 0, r.dx, r.dy);
        // The first row sets the height for the whole table, as rows are placed at a fixed step.
        // The checks below report a row that measures differently.
        if (n == 0) {
            leftDy = l.dy;
            rightDy = r.dy;
        }
        ReportIf(leftDy != el->leftPos.dy);
        ReportIf(rightDy != el->rightPos.dy);
        leftDx = std::max(leftDx, l.dx);
        rightDx = std::max(rightDx, r.dx);
    }
    Size title = AboutTitleSize(hdc);
    int f = DpiScale(hwnd, 8);
    int g = DpiScale(hwnd, 10) + 2;
    int h = DpiScale(hwnd, 6);
    Rect rect;
    // At 96 dpi f is 8, g is 12 and h is 6. With labels up to 80 wide, values up to 150 and a
    // narrower title, the width is 80 + 16 + 150 + 1 + 24 = 271.
    rect.dx = std::max(leftDx + 2 * f + rightDx + 1, title.dx) + 2 * g;
    // With a title 50 high and six rows of 20, the height is 50 + 6 * 26 + 8 = 214. The rows start
    // 4 below the title, so the last one spans 184 to 204.
    rect.dy = title.dy + n * (rightDy + h) + 8;
    Rect client = ClientRect(hwnd);
    // Centred in the client area. The offset goes negative when the window is smaller than the
    // content, which is then cut on both sides.
    rect.x = client.x + (client.dx - rect.dx) / 2;
    rect.y = client.y + (client.dy - rect.dy) / 2;
    int i = 0;
    for (AboutRow* el = gAboutRows; el->leftText; el++, i++) {
        int top = rect.y + title.dy + 4 + i * (rightDy + h);
        el->rightPos.x = rect.x + g + leftDx + 2 * f;
        el->rightPos.y = top;
        // Labels end at a common right edge, values start 2 * f after it, and a label of another
        // height is centred against its value.
        el->leftPos.x = rect.x + g + leftDx - el->leftPos.dx;
        el->leftPos.y = top + (rightDy - el->leftPos.dy) / 2;
    }
    return rect;
}

static void DrawRect(HDC hdc, int x1, int y1, int x2, int y2) {
    Rectangle(hdc, x1, y1, x2, y2);
}

// the title one code point at a time, each in the next colour of the cycle
static void DrawColoredTitle(HDC hdc, HFONT font, int x, int y) {
    HGDIOBJ prev = SelectObject(hdc, font);
    WCHAR* ws = ToWStrTemp(kAboutTitle);
    int n = (int)wcslen(ws);
    int colorIdx = 0;
    for (int i = 0; i < n;) {
        // A surrogate pair is drawn as one unit, since half of it is no character. A lone high
        // surrogate at the end counts as one, so the loop never reads past the text.
        int units = IS_HIGH_SURROGATE(ws[i]) && i + 1 < n ? 2 : 1;
        SetTextColor(hdc, kTitleColors[colorIdx % dimof(kTitleColors)]);
        TextOutW(hdc, x, y, ws + i, units);
        SIZE sz{};
        GetTextExtentPoint32W(hdc, ws + i, units, &sz);
        // Advances by the width measured in the font still selected, so the letters follow one
        // another without gaps.
        x += sz.cx;
        i += units;
        colorIdx++;
    }
    SelectObject(hdc, prev);
}

void DrawAbout(HWND hwnd, HDC hdc, Rect rect, StaticLinks& links) {
    COLORREF textColor = AboutTextColor();
    HBRUSH bgBrush = CreateSolidBrush(AboutBackgroundColor());
    RECT client = ToRECT(ClientRect(hwnd));
    FillRect(hdc, &client, bgBrush);
    HPEN penBorder = CreatePen(PS_SOLID, 2, textColor);
    HPEN penDivide = CreatePen(PS_SOLID, 1, textColor);
    HPEN penLink = CreatePen(PS_SOLID, 1, AboutLinkColor());
    SetBkMode(hdc, TRANSPARENT);
    HGDIOBJ prevPen = SelectObject(hdc, penBorder);
    // The boxes drawn with Rectangle are filled with this brush, the same colour as the window
    // behind them.
    HGDIOBJ prevBrush = SelectObject(hdc, bgBrush);

    Size titleSize = AboutTitleSize(hdc);
    DrawRect(hdc, rect.x, rect.y + 2, rect.x + rect.dx, rect.y + titleSize.dy + 2);

    HFONT titleFont = TitleFont(hdc);
    Size titleText = HdcMeasureText(hdc, kAboutTitle, titleFont);
    Rect titleBox(rect.x + (rect.dx - titleSize.dx) / 2, rect.y, titleSize.dx, titleSize.dy);
    int titleX = titleBox.x + (titleBox.dx - titleText.dx) / 2;
    int titleY = titleBox.y + (titleBox.dy - titleText.dy) / 2;
    DrawColoredTitle(hdc, titleFont, titleX, titleY);
    SetTextColor(hdc, textColor);
    HdcDrawText(hdc, AboutVersionText(), Point(titleX + titleText.dx + DpiScaleDC(hdc, 8), titleY),
                DT_NOCLIP | DT_NOPREFIX, VersionFont(hdc));

    // Starts two pixels above the end of the title's box, the width of the border pen, so that the
    // two boxes share one edge.
    DrawRect(hdc, rect.x, rect.y + titleSize.dy, rect.x + rect.dx, rect.y + rect.dy);

    HFONT leftFont = CreateSimpleFont(hdc, "Arial", 14);
    HFONT rightFont = CreateSimpleFont(hdc, "Arial Black", 14);
    for (AboutRow* el = gAboutRows; el->leftText; el++) {
        SetTextColor(hdc, textColor);
        HdcDrawText(hdc, RowLabel(el), el->leftPos.TL(), DT_NOCLIP | DT_NOPREFIX, leftFont);
    }
    // The list is made anew on each paint; otherwise links would pile up and old ones would stay
    // at positions from an earlier layout.
    DeleteStaticLinks(links);
    bool canAccessDisk = CanAccessDisk();
    for (AboutRow* el = gAboutRows; el->leftText; el++) {
        // Without disk access a value is drawn as plain text and gets no entry in the list, so it
        // has no hand cursor, tooltip or click either.
        bool isLink = canAccessDisk && el->url;
        SetTextColor(hdc, isLink ? AboutLinkColor() : textColor);
        HdcDrawText(hdc, RowValue(el), el->rightPos.TL(), DT_NOCLIP | DT_NOPREFIX, rightFont);
        if (!isLink) {
            continue;
        }
        SelectObject(hdc, penLink);
        int underY = el->rightPos.y + el->rightPos.dy - 3;
        MoveToEx(hdc, el->rightPos.x, underY, nullptr);
        LineTo(hdc, el->rightPos.x + el->rightPos.dx, underY);
        links.Append(new StaticLinkInfo(el->rightPos, el->url, el->url));
    }

    SelectObject(hdc, penDivide);
    // The value column starts two gaps of 8 (scaled) after the labels, so one gap to the left of
    // it is the middle between the columns.
    int lineX = gAboutRows[0].rightPos.x - DpiScale(hwnd, 8);
    MoveToEx(hdc, lineX, gAboutRows[0].rightPos.y, nullptr);
    LineTo(hdc, lineX, rect.y + rect.dy - 4);

    // The first pen and brush go back into the DC before the deletes below: a GDI object must not
    // be deleted while it is selected.
    SelectObject(hdc, prevPen);
    SelectObject(hdc, prevBrush);
    DeleteObject(penBorder);
    DeleteObject(penDivide);
    DeleteObject(penLink);
    DeleteObject(bgBrush);
}

// Returns a heap string that the caller frees with str::Free, as the copy command does.
char* AboutInfoText() {
    Str s;
    s.AppendFmt("%s %s", kAboutTitle, AboutVersionText());
    // Taken before the line break is added, so the dashes match the first line's length in bytes.
    size_t firstLen = s.Size();
    s.Append("\r\n");
    for (size_t i = 0; i < firstLen; i++) {
        s.AppendChar('-');
    }
    s.Append("\r\n");
    size_t leftMax = 0;
    for (AboutRow* el = gAboutRows; el->leftText; el++) {
        // The longest label sets the column. In English "customized by" has 13 bytes, so "website"
        // with 7 gets six blanks before it and the colons line up.
        leftMax = std::max(leftMax, str::Len(RowLabel(el)));
    }
    for (AboutRow* el = gAboutRows; el->leftText; el++) {
        // padded by bytes: a label of multi-byte characters gets fewer blanks
        for (size_t i = str::Len(RowLabel(el)); i < leftMax; i++) {
            s.AppendChar(' ');
        }
        // A row with a link gives its address, since a label alone would be no use in plain text.
        s.AppendFmt("%s: %s\r\n", RowLabel(el), el->url ? el->url : RowValue(el));
    }
    return s.StealData();
}

// May be called with no tooltip there. The pointer is cleared so that the next link hovered over
// makes a new one.
static void DeleteAboutTooltip() {
    if (gAboutTooltip) {
        gAboutTooltip->Destroy();
        delete gAboutTooltip;
        gAboutTooltip = nullptr;
    }
}

static bool OnAboutSetCursor(HWND hwnd) {
    Point pt = HwndGetCursorPos(hwnd);
    StaticLinkInfo* link = nullptr;
    // A cursor position of exactly 0,0 is treated like one outside the links.
    if ((pt.x == 0 && pt.y == 0) || !GetStaticLinkAt(gAboutLinks, pt.x, pt.y, &link)) {
        DeleteAboutTooltip();
        return false;
    }
    if (!gAboutTooltip) {
        gAboutTooltip = new TooltipCtrl();
        TooltipCreateArgs args;
        args.parent = hwnd;
        args.font = GetDefaultUiFont();
        gAboutTooltip->Create(args);
    }
    // Set on each call, because the pointer can pass straight from one link to another while the
    // tooltip exists.
    gAboutTooltip->SetSingle(link->infotip, link->rect, false);
    SetCursorCached(IDC_HAND);
    return true;
}

// web pages: the Internet must be allowed, and the link as the policies
// allow every link (its protocol, the plug-in host's hand-off)
static void OpenAboutLink(const char* url) {
    if (!HasPermission(Perm::InternetAccess)) {
        return;
    }
    OpenUrlIfAllowed(url);
}

LRESULT CALLBACK AboutWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Signed, since mouse coordinates can be negative. The two values mean something only for the
    // mouse button messages below.
    int x = GET_X_LPARAM(lp);
    int y = GET_Y_LPARAM(lp);
    switch (msg) {
        case WM_CREATE:
            // WM_CREATE arrives inside CreateWindowExW, before ShowAboutWindow stores the handle,
            // so the global must still be null.
            ReportIf(gHwndAbout);
            return 0;
        case WM_SIZE:
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(hwnd, &ps);
            // Draws left to right even when the window itself is mirrored for a right-to-left
            // language. The measuring in ShowAboutWindow does the same.
            SetLayout(hdc, 0);
            Rect rect = LayoutAboutWindow(hwnd, hdc);
            DrawAbout(hwnd, hdc, rect, gAboutLinks);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // Claims the background as erased: DrawAbout fills the client area itself, and erasing
            // it first would flicker.
            return 1;
        case WM_SETCURSOR:
            if (OnAboutSetCursor(hwnd)) {
                // Stops here because DefWindowProcW would put the class cursor back in place of
                // the hand.
                return 1;
            }
            break;
        case WM_LBUTTONDOWN:
            str::ReplaceWithCopy(&gClickedURL, GetStaticLinkAt(gAboutLinks, x, y));
            return 0;
        case WM_LBUTTONUP: {
            char* url = GetStaticLinkAt(gAboutLinks, x, y);
            // A click counts when press and release find the same address. Addresses are compared,
            // not rows: two rows lead to the authors' page, so a press on one and a release on the
            // other still opens it.
            if (url && str::Eq(url, gClickedURL)) {
                OpenAboutLink(url);
            }
            return 0;
        }
        case WM_CHAR:
            // WM_CHAR carries a character code, and the one for Esc equals VK_ESCAPE.
            if (wp == VK_ESCAPE) {
                DestroyWindow(hwnd);
            }
            return 0;
        case WM_COMMAND:
            if (LOWORD(wp) == kCmdIdCopySelection) {
                char* text = AboutInfoText();
                CopyTextToClipboard(text);
                str::Free(text);
            }
            return 0;
        case WM_DESTROY:
            UnregisterTypingToolWindow(hwnd);
            DeleteAboutTooltip();
            ReportIf(!gHwndAbout);
            // From here on ShowAboutWindow makes a new window instead of activating this one.
            gHwndAbout = nullptr;
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void ShowAboutWindow(MainWindow* win) {
    if (gHwndAbout) {
        SetActiveWindow(gHwndAbout);
        return;
    }
    // A class name can be registered only once per process, so later openings skip this.
    if (!gAtomAbout) {
        WNDCLASSEXW wcex;
        FillWndClassEx(wcex, kAboutClassName, AboutWndProc);
        HICON icon = LoadIconW(GetInstance(), MAKEINTRESOURCEW(GetAppIconId()));
        wcex.hIcon = icon;
        wcex.hIconSm = icon;
        gAtomAbout = RegisterClassExW(&wcex);
        ReportIf(!gAtomAbout);
    }
    const char* title = GetTranslation("About Tessary");
    // Made without WS_VISIBLE, so the default size and position are not seen before the real ones
    // are set below.
    HWND hwnd = CreateWindowExW(0, kAboutClassName, ToWStrTemp(title), WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetInstance(), nullptr);
    if (!hwnd) {
        logf("ShowAboutWindow: CreateWindowEx failed: %d\n", (int)GetLastError());
        return;
    }
    // kept at once: the window exists from here on, and a second request
    // must find it
    gHwndAbout = hwnd;
    // its copy command comes from the keys typed in it (Ctrl+C)
    RegisterTypingToolWindow(hwnd, hwnd);
    HwndSetRtl(hwnd, IsCurrLangRtl());

    HDC hdc = GetDC(hwnd);
    SetLayout(hdc, 0);
    // Only the size is used here, as the window still has its default size. The first paint lays
    // the rows out again at their final positions.
    Rect rect = LayoutAboutWindow(hwnd, hdc);
    ReleaseDC(hwnd, hdc);
    int pad = DpiScale(hwnd, 8);
    rect.Inflate(pad, pad);
    Rect wr = WindowRect(hwnd);
    Rect cr = ClientRect(hwnd);
    // The window's outer size less its client size is what the borders and caption take. With
    // content 271 wide, padding of 8 on each side and borders of 16 together, the window becomes
    // 271 + 16 + 16 = 303 wide.
    int dx = rect.dx + wr.dx - cr.dx;
    int dy = rect.dy + wr.dy - cr.dy;
    SetWindowPos(hwnd, nullptr, 0, 0, dx, dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    // Without a frame to centre on, the window stays where Windows placed it. Centring comes after
    // the resize because it depends on the final size.
    if (win && win->hwndFrame) {
        HwndPositionInCenterOf(hwnd, win->hwndFrame);
    }
    ShowWindow(hwnd, SW_SHOW);
}
