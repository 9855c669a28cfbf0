// Painting of the home page and its message handling. All its texts are
// fixed and not translated; every length follows the canvas height.
#include "ui/home/HomePage.h"

#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "base/BaseUtil.h"
#include "core/Translations.h"
#include "base/DoubleBuffer.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/TextDrawing.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "engines/EngineCreate.h"
#include "ui/chrome/Theme.h"
#include "ui/home/StaticLinks.h"

#include <objidl.h>

#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>
#include <windowsx.h>

// Draws the start page on the canvas of a window without a document and turns clicks on it into
// actions. Each paint empties win->staticLinks and fills it again with the rectangles just drawn,
// so hit testing follows what is on screen. A press stores a copy of the link under the mouse, and
// the release acts only if it finds an equal one. The open button sends a command to the frame,
// while the notice link calls the function pointer below, which may be null. Sizes derive from the
// canvas height through HomeMetrics, and LayoutHomeFooter computes the footer that DrawFooter then
// paints.
void (*gShowAuthorNotice)(MainWindow* win) = nullptr;

namespace {

// Swaps red and blue from 0xRRGGBB into COLORREF order: Hex(0x343C47) gives 0x473C34.
constexpr COLORREF Hex(u32 rgb) {
    return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

constexpr COLORREF kBackground = Hex(0xF4F5F7);
constexpr COLORREF kTitleColor = Hex(0x1A1A1E);
constexpr COLORREF kGreyText = Hex(0x8A8E96);
constexpr COLORREF kButtonColor = Hex(0x343C47);
constexpr COLORREF kFooterLine = Hex(0xDDDFE4);
constexpr COLORREF kFooterText = Hex(0x92969E);
// GDI+ takes alpha, red, green, blue, so this value does not pass through Hex.
constexpr u32 kIconPenArgb = 0xFF555B64;
// Has no DT_SINGLELINE, so a line break in the text counts and the two-line tagline is measured at
// its full height.
constexpr UINT kMeasureFormat = DT_NOCLIP | DT_NOPREFIX;
constexpr UINT kCenteredFormat = DT_CENTER | DT_SINGLELINE | DT_NOPREFIX;
// the hint shrinks while wider than this share of its box, down to 8 px
constexpr int kHintWidthPercent = 93;
constexpr int kMinFontHeight = 8;

const char* kTitle = "Tessary PDF";
const char* kSubtitle = "TESSARY PDF";
const char* kButtonText = "Open File";
const char* kCaptions[4] = {"Opens fast", "Very light", "Made for drawings", "No distractions"};
const char* kHint = "Three render qualities, standard by default: View → Render Quality";
const char* kNoticeText = "Author's Notice";
// %s: the MuPDF version of this build
const char* kTaglineFmt =
    "MuPDF %s rendering  ·  Tuned for construction drawings  ·  Lossless vector zoom  ·  Tiled rendering  ·  "
    "Works offline";
// %s: the author's name, which stays as it is in every language
const char* kAuthorFmt = "Author: %s";
const char* kAuthorName = "Quorin";

// every length of the page, from the canvas height
struct HomeMetrics {
    // Canvas height in pixels; the methods below scale from it.
    int H;
    // A share of the height, rounded to the nearest pixel. The methods below add a minimum: at H =
    // 1000 iconSize is 42, at H = 500 the share is only 21 and the minimum of 24 applies.
    int R(double k) const {
        return (int)(k * H + 0.5);
    }
    int iconSize() const { return std::max(24, R(0.042)); }
    int captionFont() const { return std::max(10, R(0.0155)); }
    // The height of a caption row: the font height plus a little slack. DrawHomePage also reserves
    // one such row for the hint.
    int captionLine() const { return std::max(2, R(0.004)) + captionFont(); }
    int buttonDy() const { return std::max(34, R(0.066)); }
    int gapTitle() const { return std::max(4, R(0.01)); }
    int gapSubtitle() const { return std::max(20, R(0.051)); }
    int gapButton() const { return std::max(24, R(0.06)); }
    int gapIcon() const { return std::max(4, R(0.009)); }
    int cellDx() const { return std::max(70, R(0.135)); }
    int footerDy() const { return std::max(26, R(0.042)); }
    int gapHint() const { return std::max(14, R(0.028)); }
    int buttonPad() const { return std::max(30, R(0.075)); }
    int minTop() const { return std::max(10, R(0.02)); }
    int buttonCorner() const { return std::max(6, R(0.008)); }
};

void FillColor(HDC hdc, Rect r, COLORREF col) {
    HBRUSH br = CreateSolidBrush(col);
    RECT rc = ToRECT(r);
    FillRect(hdc, &rc, br);
    DeleteObject(br);
}

void DrawTextIn(HDC hdc, const char* s, Rect r, UINT format, HFONT font, COLORREF col) {
    SetTextColor(hdc, col);
    HdcDrawText(hdc, s, r, format, font);
}

// one icon of the feature row: shapes in a 24 x 24 grid scaled by s
void DrawFeatureIcon(Gdiplus::Graphics& g, Gdiplus::Pen& pen, int idx, float x, float y, float s) {
    auto P = [=](float px, float py) { return Gdiplus::PointF(x + px * s, y + py * s); };
    auto line = [&](float x1, float y1, float x2, float y2) { g.DrawLine(&pen, P(x1, y1), P(x2, y2)); };
    switch (idx) {
        case 0: {
            Gdiplus::PointF pts[] = {P(13.5f, 2.5f), P(6, 13), P(11, 13), P(9.5f, 21.5f), P(17.5f, 10.5f), P(12.5f, 10.5f)};
            g.DrawPolygon(&pen, pts, (INT)dimof(pts));
            break;
        }
        case 1:
            g.DrawRectangle(&pen, x + 5 * s, y + 3 * s, 14 * s, 18 * s);
            for (int j = 0; j < 3; j++) {
                // The three text lines of the page sit at 8.5, 12.7 and 16.9 on the grid.
                float ly = 8.5f + 4.2f * j;
                line(8.5f, ly, 15.5f, ly);
            }
            break;
        case 2:
            g.DrawRectangle(&pen, x + 3 * s, y + 3 * s, 18 * s, 18 * s);
            // Lines at 9 and 15 divide the square from 3 to 21 into three equal parts each way.
            for (float v : {9.f, 15.f}) {
                line(v, 3, v, 21);
                line(3, v, 21, v);
            }
            break;
        case 3: {
            Gdiplus::PointF pts[] = {P(3.5f, 9), P(7, 9), P(12, 4.5f), P(12, 19.5f), P(7, 15), P(3.5f, 15)};
            g.DrawPolygon(&pen, pts, (INT)dimof(pts));
            line(16, 9.5f, 20.5f, 14.5f);
            line(20.5f, 9.5f, 16, 14.5f);
            break;
        }
    }
}

// GDI+ must have been started before this runs. The pen width scales with the icon, 1.5 grid
// units, so strokes keep their weight relative to the shape.
void DrawFeatureIcons(HDC hdc, const HomeMetrics& m, int rowX, int rowY) {
    Gdiplus::Graphics g(hdc);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    float s = (float)m.iconSize() / 24.f;
    Gdiplus::Pen pen(Gdiplus::Color(kIconPenArgb), 1.5f * s);
    pen.SetLineJoin(Gdiplus::LineJoinRound);
    pen.SetStartCap(Gdiplus::LineCapRound);
    pen.SetEndCap(Gdiplus::LineCapRound);
    int cell = m.cellDx();
    for (int i = 0; i < 4; i++) {
        // Centres the icon in its cell; DrawHomePage centres the caption in a cell of the same
        // width, which lines the two up.
        int x = rowX + i * cell + cell / 2 - m.iconSize() / 2;
        DrawFeatureIcon(g, pen, i, (float)x, (float)rowY, s);
    }
}

// the hint's font height: one pixel less at a time while too wide
int FitHintFontHeight(HDC hdc, int startHeight, int boxDx) {
    WCHAR* ws = ToWStrTemp(HomePageHint());
    int len = (int)wcslen(ws);
    int height = startHeight;
    while (true) {
        HFONT font = CreateHomePageFont(height, FW_NORMAL);
        HGDIOBJ prev = SelectObject(hdc, font);
        SIZE sz{};
        GetTextExtentPoint32W(hdc, ws, len, &sz);
        SelectObject(hdc, prev);
        DeleteObject(font);
        // The second condition ends the loop. CreateHomePageFont goes no lower than 8 pixels, so
        // smaller heights would measure the same forever. At 8 the height is returned even if the
        // text is still too wide.
        if (sz.cx <= boxDx * kHintWidthPercent / 100 || height <= kMinFontHeight) {
            return height;
        }
        height--;
    }
}

// the tagline's items are joined by this; a break goes in its place
const char* kTaglineSeparator = "  \xC2\xB7  ";

// the byte offset of the separator nearest the tagline's middle, or 0
int TaglineMiddleSeparator(const char* tagline) {
    int len = (int)str::Len(tagline);
    int best = 0;
    int sepLen = (int)str::Len(kTaglineSeparator);
    for (const char* p = str::Find(tagline, kTaglineSeparator); p; p = str::Find(p + sepLen, kTaglineSeparator)) {
        int at = (int)(p - tagline);
        // Compares doubled distances between the separator's centre and the text's centre, which
        // avoids halves. With len 100 and sepLen 6, a separator at 40 scores |80 + 6 - 100| = 14
        // and one at 60 scores 26, so 40 wins. On a tie the earlier one stays.
        if (best == 0 || std::abs(2 * at + sepLen - len) < std::abs(2 * best + sepLen - len)) {
            best = at;
        }
    }
    return best;
}

// the tagline as drawn: on one line, or (lineBreak > 0) on two, the
// separator at that offset replaced by the break
const char* TaglineTextTemp(const char* tagline, int lineBreak) {
    if (lineBreak <= 0) {
        return tagline;
    }
    const char* rest = tagline + lineBreak + str::Len(kTaglineSeparator);
    return str::FormatTemp("%.*s\n%s", lineBreak, tagline, rest);
}

// Creates and deletes its own font, so the fitting loop in LayoutHomeFooter can call it with one
// height after another.
Size MeasureTagline(HDC hdc, const char* tagline, int lineBreak, int fontDy) {
    HFONT f = CreateHomePageFont(fontDy, FW_NORMAL);
    Size sz = HdcMeasureText(hdc, TaglineTextTemp(tagline, lineBreak), kMeasureFormat, f);
    DeleteObject(f);
    return sz;
}


// Shared by LayoutHomeFooter and DrawFooter: the boxes are measured with this height, so the text
// has to be drawn with it too.
int FooterFontDy(const HomeMetrics& m) {
    return std::max(9, m.R(0.0135));
}

// Expects l to be laid out for the same rc and the same language, because the texts are built
// again here and taglineBreak is an offset into the tagline.
void DrawFooter(MainWindow* win, HDC hdc, const HomeFooterLayout& l, Rect rc) {
    FillColor(hdc, Rect(rc.x, l.separatorY, rc.dx, 1), kFooterLine);
    HomeMetrics m{rc.dy};
    HFONT font = CreateHomePageFont(FooterFontDy(m), FW_NORMAL);
    HFONT taglineFont = CreateHomePageFont(l.taglineFontDy, FW_NORMAL);
    const char* tagline = str::FormatTemp(GetTranslation(kTaglineFmt), MupdfVersion());
    if (l.taglineBreak > 0) {
        // Leaves out DT_SINGLELINE, which would ignore the line break and run both halves
        // together.
        DrawTextIn(hdc, TaglineTextTemp(tagline, l.taglineBreak), l.tagline, DT_CENTER | DT_NOPREFIX, taglineFont,
                   kFooterText);
    } else {
        DrawTextIn(hdc, tagline, l.tagline, kCenteredFormat | DT_END_ELLIPSIS, taglineFont, kFooterText);
    }

    const char* authorLine = str::FormatTemp(GetTranslation(kAuthorFmt), kAuthorName);
    DrawTextIn(hdc, authorLine, l.author, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX, font, kFooterText);

    HPEN pen = CreatePen(PS_SOLID, 1, kFooterLine);
    HGDIOBJ prevPen = SelectObject(hdc, pen);
    // RoundRect also fills its shape; the null brush leaves just the outline.
    HGDIOBJ prevBrush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
    int corner = std::max(3, m.R(0.004));
    Rect box = l.notice;
    RoundRect(hdc, box.x, box.y, box.x + box.dx, box.y + box.dy, corner, corner);
    SelectObject(hdc, prevBrush);
    SelectObject(hdc, prevPen);
    DeleteObject(pen);
    const char* noticeText = GetTranslation(kNoticeText);
    Size notice = HdcMeasureText(hdc, noticeText, kMeasureFormat, font);
    // The same value LayoutHomeFooter adds to the text height for the box, so half of it above the
    // text centres the text vertically.
    int pad = std::max(2, m.R(0.003));
    DrawTextIn(hdc, noticeText, Rect(box.x, box.y + pad / 2, box.dx, notice.dy), kCenteredFormat, font, kFooterText);
    // The whole box is clickable, not just the text in it.
    win->staticLinks.Append(new StaticLinkInfo(box, kLinkAuthorNotice, nullptr));
    DeleteObject(taglineFont);
    DeleteObject(font);
}

// Missing preferences count as not allowed, so the page is not shown before they exist.
bool IsHomePageAllowed() {
    GlobalPrefs* prefs = gGlobalPrefs;
    return HasPermission(Perm::DiskAccess | Perm::SavePreferences) && prefs && prefs->ShowStartPage;
}

void OnStartPagePaint(MainWindow* win, HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    // Comes before the buffer is looked up, so that painting uses the buffer as it is after the
    // size update.
    win->UpdateCanvasSize();
    HDC target = win->buffer ? win->buffer->GetDC() : hdc;
    if (IsHomePageAllowed()) {
        DrawHomePage(win, target);
    } else {
        // The links of an earlier paint have to go as well, or the blank canvas would still react
        // to clicks where they were.
        ClearHomePageLinks(win);
        FillColor(target, ClientRect(hwnd), ThemeWindowBackgroundColor());
    }
    if (win->buffer) {
        win->buffer->Flush(hdc);
    }
    EndPaint(hwnd, &ps);
}

void OnStartPageLButtonUp(MainWindow* win, int x, int y) {
    char* url = GetStaticLinkAt(win->staticLinks, x, y);
    char* pressed = win->urlOnLastButtonDown;
    // Takes over the string and clears the field first, so each press is used up by one release
    // and the string is freed once, whichever way the function ends.
    win->urlOnLastButtonDown = nullptr;
    // only a press and a release on the same link act
    bool same = url && pressed && str::Eq(url, pressed);
    str::Free(pressed);
    if (!same) {
        return;
    }
    if (str::Eq(url, kLinkOpenFile)) {
        SendMessageW(win->hwndFrame, WM_COMMAND, kCmdIdOpenFile, 0);
    } else if (str::Eq(url, kLinkAuthorNotice)) {
        if (gShowAuthorNotice) {
            gShowAuthorNotice(win);
        } else {
            log("CanvasStartPageWndProc: no author notice to show\n");
        }
    }
}

} // namespace

// The negative height asks for the size of the characters without internal leading, not of the
// whole line cell. Heights under 8 are raised to 8. The caller owns the font and must delete it.
HFONT CreateHomePageFont(int pixelHeight, int weight) {
    LOGFONTW lf{};
    lf.lfHeight = -std::max(kMinFontHeight, pixelHeight);
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(lf.lfFaceName, L"Microsoft YaHei", LF_FACESIZE);
    return CreateFontIndirectW(&lf);
}

void ClearHomePageLinks(MainWindow* win) {
    DeleteStaticLinks(win->staticLinks);
}

// Stacks title, subtitle, button, feature row and hint downwards from top, then adds the footer at
// the bottom edge. The links are cleared first because each paint appends its own.
void DrawHomePage(MainWindow* win, HDC hdc) {
    Rect rc = ClientRect(win->hwndCanvas);
    HomeMetrics m{rc.dy};
    int x0 = rc.x;
    int W = rc.dx;

    ClearHomePageLinks(win);
    FillColor(hdc, rc, kBackground);
    SetBkMode(hdc, TRANSPARENT);

    HFONT titleFont = CreateHomePageFont(std::max(22, m.R(0.04)), FW_BOLD);
    HFONT subtitleFont = CreateHomePageFont(std::max(10, m.R(0.016)), FW_NORMAL);
    HFONT buttonFont = CreateHomePageFont(std::max(12, m.R(0.021)), FW_MEDIUM);
    HFONT captionFont = CreateHomePageFont(m.captionFont(), FW_NORMAL);

    Size title = HdcMeasureText(hdc, kTitle, kMeasureFormat, titleFont);
    Size subtitle = HdcMeasureText(hdc, kSubtitle, kMeasureFormat, subtitleFont);
    const char* buttonText = GetTranslation(kButtonText);
    Size button = HdcMeasureText(hdc, buttonText, kMeasureFormat, buttonFont);
    int buttonDx = button.dx + 2 * m.buttonPad();

    // Has to name the same heights and gaps as the drawing below, or the block drifts off centre.
    // Counting the footer in moves the block up by half the footer's height.
    int total = title.dy + m.gapTitle() + subtitle.dy + m.gapSubtitle() + m.buttonDy() + m.gapButton() +
                (m.gapIcon() + m.iconSize() + m.captionLine()) + m.gapHint() + m.captionLine() + m.footerDy();
    // On a low canvas the difference turns negative and minTop takes over: the page then starts
    // near the top edge and is not cut off there.
    int top = rc.y + std::max((rc.dy - total) / 2, m.minTop());

    DrawTextIn(hdc, kTitle, Rect(x0, top, W, title.dy), kCenteredFormat, titleFont, kTitleColor);
    int subtitleY = top + title.dy + m.gapTitle();
    DrawTextIn(hdc, kSubtitle, Rect(x0, subtitleY, W, subtitle.dy), kCenteredFormat, subtitleFont, kGreyText);

    Rect btn(x0 + (W - buttonDx) / 2, subtitleY + subtitle.dy + m.gapSubtitle(), buttonDx, m.buttonDy());
    HBRUSH btnBrush = CreateSolidBrush(kButtonColor);
    HGDIOBJ prevBrush = SelectObject(hdc, btnBrush);
    HGDIOBJ prevPen = SelectObject(hdc, GetStockObject(NULL_PEN));
    RoundRect(hdc, btn.x, btn.y, btn.x + btn.dx, btn.y + btn.dy, m.buttonCorner(), m.buttonCorner());
    SelectObject(hdc, prevPen);
    SelectObject(hdc, prevBrush);
    DeleteObject(btnBrush);
    // The format centres sideways only, so the rectangle is moved down by half the spare height.
    DrawTextIn(hdc, buttonText, Rect(btn.x, btn.y + (btn.dy - button.dy) / 2, btn.dx, button.dy), kCenteredFormat,
               buttonFont, RGB(0xff, 0xff, 0xff));
    win->staticLinks.Append(new StaticLinkInfo(btn, kLinkOpenFile, nullptr));

    int cell = m.cellDx();
    int rowY = btn.y + btn.dy + m.gapButton();
    int rowX = x0 + (W - 4 * cell) / 2;
    DrawFeatureIcons(hdc, m, rowX, rowY);
    for (int i = 0; i < 4; i++) {
        Rect r(rowX + i * cell, rowY + m.iconSize() + m.gapIcon(), cell, m.captionLine());
        DrawTextIn(hdc, GetTranslation(kCaptions[i]), r, kCenteredFormat, captionFont, kGreyText);
    }

    // The hint spans from the left edge of the first icon to the right edge of the last. With
    // cells of 135, icons of 42 and W = 1600, rowX is 530, so hintX is 576 and the width 447,
    // ending at 1023.
    int hintX = rowX + (cell - m.iconSize()) / 2;
    int hintDx = 3 * cell + m.iconSize();
    int hintY = rowY + m.gapIcon() + m.iconSize() + m.captionLine() + m.gapHint();
    HFONT hintFont = CreateHomePageFont(FitHintFontHeight(hdc, m.captionFont(), hintDx), FW_NORMAL);
    const char* hintText = HomePageHint();
    Size hint = HdcMeasureText(hdc, hintText, kMeasureFormat, hintFont);
    DrawTextIn(hdc, hintText, Rect(hintX, hintY, hintDx, hint.dy), kCenteredFormat, hintFont, kGreyText);

    // The layout is computed afresh on each paint, so it follows the current size and language.
    DrawFooter(win, hdc, LayoutHomeFooter(hdc, rc), rc);

    for (HFONT f : {titleFont, subtitleFont, buttonFont, captionFont, hintFont}) {
        DeleteObject(f);
    }
}


const char* HomePageHint() {
    return GetTranslation(kHint);
}

// Works from right to left, because each part limits the next: the notice box at the right margin,
// the author line beside it, the tagline in what remains. It only measures; painting and link
// registration are left to DrawFooter.
HomeFooterLayout LayoutHomeFooter(HDC hdc, Rect rc) {
    HomeMetrics m{rc.dy};
    HomeFooterLayout l;
    int footerDy = m.footerDy();
    l.separatorY = rc.y + rc.dy - footerDy;
    int fontDy = FooterFontDy(m);
    HFONT font = CreateHomePageFont(fontDy, FW_NORMAL);

    Size notice = HdcMeasureText(hdc, GetTranslation(kNoticeText), kMeasureFormat, font);
    int boxDx = notice.dx + 2 * std::max(8, m.R(0.006));
    int boxDy = notice.dy + std::max(2, m.R(0.003));
    // For rc.dx = 1600 and a height of 1000 the margin is 22; a box 106 wide then starts at 1600 -
    // 22 - 106 = 1472.
    int boxX = rc.x + rc.dx - std::max(16, m.R(0.022)) - boxDx;
    l.notice = Rect(boxX, l.separatorY + (footerDy - boxDy) / 2, boxDx, boxDy);

    const char* authorLine = str::FormatTemp(GetTranslation(kAuthorFmt), kAuthorName);
    Size author = HdcMeasureText(hdc, authorLine, kMeasureFormat, font);
    int gap = std::max(8, m.R(0.01));
    int authorRight = boxX - gap;
    int textY = l.separatorY + (footerDy - author.dy) / 2;
    l.author = Rect(authorRight - author.dx, textY, author.dx, author.dy);
    DeleteObject(font);

    // The tagline is centred over the whole width while that keeps it clear
    // of the author line. Otherwise it takes the room left of the author
    // line: on one line, else broken in two at the separator nearest its
    // middle, else on one line in a smaller font (down to 8 pixels), cut
    // short with an ellipsis as the last resort. It never runs under the
    // author line or the link.
    const char* tagline = str::FormatTemp(GetTranslation(kTaglineFmt), MupdfVersion());
    int roomLeft = rc.x + std::max(16, m.R(0.022));
    int room = std::max(0, l.author.x - gap - roomLeft);
    l.taglineFontDy = fontDy;
    Size tag = MeasureTagline(hdc, tagline, 0, fontDy);
    int x = rc.x + (rc.dx - tag.dx) / 2;
    // In that example a tagline of 600 ends at 1100 and stays centred. One of 1200 would end at
    // 1400, past 1352, but fits the room of 1330 and moves to x = 22 + 65 = 87.
    if (x + tag.dx > l.author.x - gap) {
        int split = TaglineMiddleSeparator(tagline);
        Size two = split > 0 ? MeasureTagline(hdc, tagline, split, fontDy) : Size();
        if (tag.dx <= room) {
            // one line in the room
        } else if (split > 0 && two.dx <= room && two.dy <= footerDy - 2) {
            l.taglineBreak = split;
            tag = two;
        } else {
            while (tag.dx > room && l.taglineFontDy > kMinFontHeight) {
                l.taglineFontDy--;
                tag = MeasureTagline(hdc, tagline, 0, l.taglineFontDy);
            }
            // Still too wide at the smallest font: the box is cut to the room, and DT_END_ELLIPSIS
            // in DrawFooter shortens the text to match.
            tag.dx = std::min(tag.dx, room);
        }
        x = roomLeft + (room - tag.dx) / 2;
    }
    l.tagline = Rect(x, l.separatorY + (footerDy - tag.dy) / 2, tag.dx, tag.dy);
    return l;
}

// Stores a copy because the next paint deletes the links. The window keeps ownership of the
// returned string, which is valid only until the next press or release.
const char* RememberStartPageLinkAt(MainWindow* win, int x, int y) {
    str::Free(win->urlOnLastButtonDown);
    win->urlOnLastButtonDown = str::Dup(GetStaticLinkAt(win->staticLinks, x, y));
    return win->urlOnLastButtonDown;
}

LRESULT CanvasStartPageWndProc(MainWindow* win, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Meaningful for the mouse button messages only. In WM_SETCURSOR lp carries a hit-test code,
    // so that case asks for the cursor position itself.
    int x = GET_X_LPARAM(lp);
    int y = GET_Y_LPARAM(lp);
    switch (msg) {
        case WM_PAINT:
            OnStartPagePaint(win, hwnd);
            return 0;
        case WM_SETCURSOR: {
            Point pt = HwndGetCursorPos(hwnd);
            // Exactly (0, 0) is left to default processing, not looked up among the links.
            if (pt.x == 0 && pt.y == 0) {
                break;
            }
            StaticLinkInfo* link = nullptr;
            if (GetStaticLinkAt(win->staticLinks, pt.x, pt.y, &link)) {
                SetCursorCached(IDC_HAND);
            } else {
                SetCursorCached(IDC_ARROW);
            }
            // TRUE stops further processing, which would otherwise set the class cursor again.
            return TRUE;
        }
        // Handled here because DefWindowProc would pass the message on to the parent window.
        case WM_CONTEXTMENU:
            return 0;
        case WM_LBUTTONDOWN:
        // In a window class that receives double clicks, the second of two quick presses arrives
        // as this message. Without it the second release would find no stored link and do nothing.
        case WM_LBUTTONDBLCLK:
            RememberStartPageLinkAt(win, x, y);
            return 0;
        case WM_LBUTTONUP:
            OnStartPageLButtonUp(win, x, y);
            return 0;
        case WM_RBUTTONDOWN:
            SetFocus(win->hwndFrame);
            win->dragStart = Point(x, y);
            return 0;
        case WM_RBUTTONUP:
            // the start page has no context menu of its own
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}
