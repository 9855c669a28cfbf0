/*
 * Computes where the parts of the start page go and which areas can be clicked; of the page
 * itself, only the about variant is drawn here. LayoutStartPage sizes the grid from the window,
 * places the heading and the open link, then gives each document a cell, a caption and a link.
 * Positions are worked out from left to right and mirrored for right-to-left interfaces. Both
 * entry points clear the StartPageLinks they are given before filling it, so link pointers from an
 * earlier call are no longer valid.
 */
#include "engines/StartPageLayout.h"

#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/Translations.h"
#include "base/Dpi.h"
#include "base/FontCache.h"
#include "base/RenderedBitmap.h"
#include "base/StrUtil.h"
#include "base/TextDrawing.h"

static const char kFontName[] = "MS Shell Dlg";
// font sizes at 96 DPI
constexpr int kCaptionFontSize = 14;
constexpr int kHeadingFontSize = 24;
constexpr int kShowListFontSize = 16;
// distances at 96 DPI
constexpr int kGridMarginX = 40;
constexpr int kGridMarginTop = 50;
constexpr int kGridMarginBottom = 40;
constexpr int kGridMinLeft = 8;
constexpr int kCellGapX = 38;
constexpr int kCellGapY = 58;
constexpr int kCaptionIndent = 20;
constexpr int kCaptionDy = 20;
constexpr int kOpenIconGap = 16;
constexpr int kShowListMargin = 8;
// distances in pixels
constexpr int kTitleMarginRight = 3;
constexpr int kOpenTextGap = 3;
constexpr int kOpenIconRaise = 4;
constexpr int kOpenTextRaise = 7;
constexpr int kOpenLinkMargin = 10;
constexpr int kCaptionGap = 3;

StartPageLinks::~StartPageLinks() {
    Clear();
}

void StartPageLinks::Clear() {
    for (StartPageLink* link : links_) {
        str::Free(link->target);
        str::Free(link->tooltip);
        delete link;
    }
    links_.Reset();
}

// The list owns the link and the copies of both strings. When it cannot grow, they are freed here
// and the link is left out.
void StartPageLinks::Add(Rect rect, const char* target, const char* tooltip) {
    StartPageLink* link = new StartPageLink();
    link->rect = rect;
    link->target = str::Dup(target);
    link->tooltip = str::Dup(tooltip);
    if (!links_.Append(link)) {
        str::Free(link->target);
        str::Free(link->tooltip);
        delete link;
    }
}

int StartPageLinks::Size() const {
    return (int)links_.len;
}

StartPageLink* StartPageLinks::At(int i) const {
    if (ReportIf(i < 0 || (size_t)i >= links_.len)) {
        return nullptr;
    }
    return links_.els[i];
}

// Frees the text before the assignment overwrites the pointer to it with the default.
static void ResetText(StartPageText& t) {
    str::FreePtr(&t.text);
    t = StartPageText();
}

StartPageLayout::~StartPageLayout() {
    ResetText(heading);
    ResetText(openLink);
}

// Sets only the size of the rectangle; the caller needs that size to work out x and y.
static void SetText(StartPageText& t, HDC hdc, const char* text, HFONT font, bool isLink) {
    str::ReplaceWithCopy(&t.text, text);
    t.font = font;
    t.isLink = isLink;
    Size size = HdcMeasureText(hdc, text, DT_NOPREFIX | DT_SINGLELINE, font);
    t.rect.dx = size.dx;
    t.rect.dy = size.dy;
}

// Also stores the toolbar's image list in the layout. Without a toolbar or an image list the size
// is 0 x 0, and the open link is laid out without room for an icon.
static Size ToolbarIconSize(StartPageLayout& l) {
    HWND toolbar = l.host->GetToolbar();
    l.toolbarImages = toolbar ? (HIMAGELIST)SendMessageW(toolbar, TB_GETIMAGELIST, 0, 0) : nullptr;
    int dx = 0, dy = 0;
    if (l.toolbarImages) {
        ImageList_GetIconSize(l.toolbarImages, &dx, &dy);
    }
    return Size(dx, dy);
}

// the heading and, beside it, the open link with the toolbar's icon
static void LayoutHeading(StartPageLayout& l, int x0, bool byFrequency, bool isRtl) {
    HDC hdc = l.hdc;
    int width = l.rc.dx;
    const char* title = GetTranslation(byFrequency ? "Frequently Read" : "Recently Opened");
    SetText(l.heading, hdc, title, l.headingFont, false);
    Rect& h = l.heading.rect;
    // Mirrored, the heading ends x0 short of the right edge: width 1000, x0 40 and a text 200 wide
    // give x = 760.
    h.x = isRtl ? width - x0 - h.dx : x0;
    // Centres the heading in the top margin: 50 pixels with a text 30 high give y = 10.
    h.y = (DpiScaleDC(hdc, kGridMarginTop) - h.dy) / 2;

    Size icon = ToolbarIconSize(l);
    int gap = DpiScaleDC(hdc, kOpenIconGap);
    l.openIconRect = Rect(isRtl ? h.x - gap - icon.dx : h.x + h.dx + gap, h.y + h.dy - kOpenIconRaise - icon.dy,
                          icon.dx, icon.dy);
    SetText(l.openLink, hdc, GetTranslation("Open a document..."), l.captionFont, true);
    Rect& t = l.openLink.rect;
    const Rect& ir = l.openIconRect;
    t.x = isRtl ? ir.x - kOpenTextGap - t.dx : ir.x + ir.dx + kOpenTextGap;
    t.y = h.y + h.dy - kOpenTextRaise - t.dy;
    // One link covers icon and text, widened on all sides to be easier to hit.
    Rect linkRect = ir.Union(t);
    linkRect.Inflate(kOpenLinkMargin, kOpenLinkMargin);
    l.links->Add(linkRect, "<File,Open>", nullptr);
}

// the cell shrinks to a thumbnail of another shape, at the cell's bottom;
// one taller than the cell is cut to the cell's height
static void FitThumbnail(Rect& cell, Size image) {
    // An image without a size, or one that has the cell's exact size, leaves the cell as it is.
    if (image.dx <= 0 || image.dy <= 0 || (image.dx == kThumbnailDx && image.dy == kThumbnailDy)) {
        return;
    }
    // Scales the height to the cell's full width, in 64 bits so that the product cannot overflow.
    // An image half as high as it is wide gets kThumbnailDx / 2, unless the cell's height is less.
    int dy = (int)std::min<i64>((i64)image.dy * kThumbnailDx / image.dx, kThumbnailDy);
    cell.y += kThumbnailDy - dy;
    cell.dy = dy;
}

void LayoutStartPage(StartPageLayout& l, HWND hwnd, HDC hdc, StartPageHost* host, StartPageLinks* links) {
    l.hwnd = hwnd;
    l.hdc = hdc;
    l.host = host;
    l.links = links;
    // The thumbnails point at entries of links, so both lists are emptied together.
    links->Clear();
    l.thumbnails.Reset();

    bool byFrequency = gGlobalPrefs && gGlobalPrefs->HomePageSortByFrequentlyRead;
    SmallArray<FileState*> docs;
    host->GetDocuments(byFrequency, docs);

    l.captionFont = CreateSimpleFont(hdc, kFontName, kCaptionFontSize);
    l.headingFont = CreateSimpleFont(hdc, kFontName, kHeadingFontSize);
    bool isRtl = host->IsUIRightToLeft();

    RECT client{};
    GetClientRect(hwnd, &client);
    l.rc = Rect(0, 0, client.right - client.left, client.bottom - client.top);
    Size title = host->AboutTitleSize(hdc);
    l.titleRect = Rect(l.rc.dx - title.dx - kTitleMarginRight, 0, title.dx, title.dy);
    l.lineRect = Rect(0, title.dy, l.rc.dx, 0);
    // The title's strip comes off the height before the rows are counted.
    l.rc.dy -= title.dy;
    l.rc.y = 0;

    auto S = [hdc](int n) { return DpiScaleDC(hdc, n); };
    int width = l.rc.dx;
    int height = l.rc.dy;
    int cellDx = S(kCellGapX) + kThumbnailDx;
    int cellDy = S(kCellGapY) + kThumbnailDy;
    // The last column has no gap after it, so one gap is added to the width before dividing. At 96
    // DPI two columns need 2 * 40 + 38 pixels plus two thumbnails. A narrow window still gets one
    // column.
    l.columns = std::clamp((width - 2 * S(kGridMarginX) + S(kCellGapX)) / cellDx, 1, kMaxStartPageColumns);
    // Zero or less in a low window, in which case the loop below places no documents.
    l.rows = (height - S(kGridMarginTop) - S(kGridMarginBottom) + S(kCellGapY)) / cellDy;
    l.rows = std::min(l.rows, kMaxStartPageThumbnails / l.columns);
    int gridDx = l.columns * kThumbnailDx + S(kCellGapX) * (l.columns - 1);
    // Centres the grid: with width 1000, a grid of 700 and margins of 40, x0 is 40 + 220 / 2 =
    // 150. When the grid is wider than the window, the minimum below keeps its left edge visible.
    int x0 = S(kGridMarginX) + (width - gridDx - 2 * S(kGridMarginX)) / 2;
    x0 = std::max(x0, S(kGridMinLeft));
    // With no documents there is no grid to line up with, so the heading starts at the plain
    // margin.
    if (docs.len == 0) {
        x0 = S(kGridMarginX);
    }
    int y0 = S(kGridMarginTop);

    LayoutHeading(l, x0, byFrequency, isRtl);

    int rowsBegun = 0;
    int idx = 0;
    size_t len = docs.len;
    for (int row = 0; row < l.rows && (size_t)idx < len; row++) {
        rowsBegun++;
        for (int col = 0; col < l.columns && (size_t)idx < len; col++, idx++) {
            if (ReportIf(idx >= (int)len)) {
                break;
            }
            FileState* fs = docs.els[idx];
            Rect cell(x0 + col * cellDx, y0 + row * cellDy, kThumbnailDx, kThumbnailDy);
            if (isRtl) {
                // Mirrors the column. This can come before FitThumbnail, which changes only y and
                // dy.
                cell.x = width - cell.x - kThumbnailDx;
            }
            StartPageThumbnail thumb;
            thumb.fs = fs;
            RenderedBitmap* bmp = host->LoadThumbnail(fs);
            // Without a stored picture the cell keeps its full size.
            if (bmp) {
                thumb.imageSize = bmp->GetSize();
                FitThumbnail(cell, thumb.imageSize);
            }
            thumb.thumbnail = cell;
            Rect& cap = thumb.caption;
            // Placed below the fitted cell and narrowed by the indent, which is on the left here
            // and moves to the right for right-to-left.
            cap = Rect(cell.x + S(kCaptionIndent), cell.y + cell.dy + kCaptionGap, cell.dx - S(kCaptionIndent),
                       S(kCaptionDy));
            if (isRtl) {
                cap.x -= S(kCaptionIndent);
            }
            const char* path = fs->FilePath;
            // Cell and caption form one link, with the file's path as both target and tooltip.
            links->Add(cell.Union(cap), path, path);
            thumb.link = links->Size() > 0 ? links->At(links->Size() - 1) : nullptr;
            l.thumbnails.Append(thumb);
        }
    }
    // From here on rows is the number of rows actually used, which may be less than what fits.
    l.rows = rowsBegun;
}

// the text in the link colour, underlined with a 1-pixel pen of that colour
static void DrawLinkText(HDC hdc, const char* text, HFONT font, Rect r, COLORREF color) {
    COLORREF prevColor = SetTextColor(hdc, color);
    int prevMode = SetBkMode(hdc, TRANSPARENT);
    HdcDrawText(hdc, text, r, DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE, font);
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ prevPen = SelectObject(hdc, pen);
    // The line runs along the bottom pixel row of the rectangle: y = 100 and dy = 20 put it at
    // 119.
    MoveToEx(hdc, r.x, r.y + r.dy - 1, nullptr);
    LineTo(hdc, r.x + r.dx, r.y + r.dy - 1);
    // The pen has to be out of the DC before it is deleted; mode and colour are put back for the
    // caller as well.
    SelectObject(hdc, prevPen);
    DeleteObject(pen);
    SetBkMode(hdc, prevMode);
    SetTextColor(hdc, prevColor);
}

// Lets the host draw the about page, then adds a link to the list of documents. That link appears
// only when disk access and saving preferences are permitted and opened files are remembered; a
// missing gGlobalPrefs counts as not remembered.
void DrawStartPageAbout(HWND hwnd, HDC hdc, StartPageHost* host, StartPageLinks* links) {
    links->Clear();
    host->DrawAbout(hwnd, hdc, *links);
    bool remember = gGlobalPrefs && gGlobalPrefs->RememberOpenedFiles;
    if (!HasPermission(Perm::DiskAccess | Perm::SavePreferences) || !remember) {
        return;
    }
    RECT client{};
    GetClientRect(hwnd, &client);
    HFONT font = CreateSimpleFont(hdc, kFontName, kShowListFontSize);
    const char* text = GetTranslation("Show frequently read");
    Size size = HdcMeasureText(hdc, text, DT_NOPREFIX | DT_SINGLELINE, font);
    int margin = DpiScale(hwnd, kShowListMargin);
    // in the bottom-right corner, moved in by the margin
    Rect r(client.right - size.dx - margin, client.bottom - size.dy - margin, size.dx, size.dy);
    DrawLinkText(hdc, text, font, r, host->GetLinkColor());
    // Widened only after drawing, so the clickable area reaches into the window's corner while the
    // text keeps its margin.
    r.Inflate(margin, margin);
    links->Add(r, "<View,ShowList>", nullptr);
}
