// The toolbar's icons: SVG drawings rendered by MuPDF in the theme's text
// colour, with the control background colour made transparent.
extern "C" {
#include <mupdf/fitz.h>
}

#include "base/BaseUtil.h"
#include "base/Dpi.h"
#include "base/ImageDecoding.h"
#include "base/Log.h"
#include "base/Str.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/Threading.h"
#include "view/ViewSettings.h"
#include "ui/chrome/Theme.h"
#include "ui/frame/MainWindow.h"
#include "ui/toolbar/Toolbar.h"

#include <commctrl.h>

namespace {

#define SVG_HEAD                                                                                                      \
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" stroke-width=\"1\" " \
    "stroke=\"currentColor\" fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"                       \
    "<path stroke=\"none\" d=\"M0 0h24v24H0z\" fill=\"none\"/>"
#define SVG_TAIL "</svg>"

const char* gIcons[kTbBuiltInButtons] = {
    // 0 folder
    SVG_HEAD "<path d=\"M5 4h4l3 3h7a2 2 0 0 1 2 2v8a2 2 0 0 1 -2 2h-14a2 2 0 0 1 -2 -2v-11a2 2 0 0 1 2 -2\"/>" SVG_TAIL,
    // 1 printer
    SVG_HEAD "<path d=\"M17 17h2a2 2 0 0 0 2 -2v-4a2 2 0 0 0 -2 -2h-14a2 2 0 0 0 -2 2v4a2 2 0 0 0 2 2h2\"/>"
             "<path d=\"M17 9v-4a2 2 0 0 0 -2 -2h-6a2 2 0 0 0 -2 2v4\"/>"
             "<rect x=\"7\" y=\"13\" width=\"10\" height=\"8\" rx=\"2\"/>" SVG_TAIL,
    // 2 arrow left
    SVG_HEAD "<line x1=\"5\" y1=\"12\" x2=\"19\" y2=\"12\"/><line x1=\"5\" y1=\"12\" x2=\"11\" y2=\"18\"/>"
             "<line x1=\"5\" y1=\"12\" x2=\"11\" y2=\"6\"/>" SVG_TAIL,
    // 3 arrow right
    SVG_HEAD "<line x1=\"5\" y1=\"12\" x2=\"19\" y2=\"12\"/><line x1=\"13\" y1=\"18\" x2=\"19\" y2=\"12\"/>"
             "<line x1=\"13\" y1=\"6\" x2=\"19\" y2=\"12\"/>" SVG_TAIL,
    // 4 square split by a horizontal line
    SVG_HEAD "<rect x=\"3\" y=\"3\" width=\"18\" height=\"18\" rx=\"2\"/><line x1=\"3\" y1=\"12\" x2=\"21\" y2=\"12\"/>" SVG_TAIL,
    // 5 square
    SVG_HEAD "<rect x=\"4\" y=\"4\" width=\"16\" height=\"16\" rx=\"2\"/>" SVG_TAIL,
    // 6 magnifier with minus
    SVG_HEAD "<circle cx=\"10\" cy=\"10\" r=\"7\"/><line x1=\"7\" y1=\"10\" x2=\"13\" y2=\"10\"/>"
             "<line x1=\"21\" y1=\"21\" x2=\"15\" y2=\"15\"/>" SVG_TAIL,
    // 7 magnifier with plus
    SVG_HEAD "<circle cx=\"10\" cy=\"10\" r=\"7\"/><line x1=\"7\" y1=\"10\" x2=\"13\" y2=\"10\"/>"
             "<line x1=\"10\" y1=\"7\" x2=\"10\" y2=\"13\"/><line x1=\"21\" y1=\"21\" x2=\"15\" y2=\"15\"/>" SVG_TAIL,
    // 8 chevron left
    SVG_HEAD "<polyline points=\"15 6 9 12 15 18\"/>" SVG_TAIL,
    // 9 chevron right
    SVG_HEAD "<polyline points=\"9 6 15 12 9 18\"/>" SVG_TAIL,
    // 10 match case
    SVG_HEAD "<path d=\"M3 19l5 -13l5 13\"/><line x1=\"5\" y1=\"14\" x2=\"11\" y2=\"14\"/>"
             "<circle cx=\"18\" cy=\"16\" r=\"3\"/><line x1=\"21\" y1=\"13\" x2=\"21\" y2=\"19\"/>" SVG_TAIL,
    // 11 match case (unused)
    SVG_HEAD "<path d=\"M3 19l5 -13l5 13\"/><line x1=\"5\" y1=\"14\" x2=\"11\" y2=\"14\"/>"
             "<circle cx=\"18\" cy=\"16\" r=\"3\"/><line x1=\"21\" y1=\"13\" x2=\"21\" y2=\"19\"/>" SVG_TAIL,
    // 12 floppy disk (unused)
    SVG_HEAD "<path d=\"M6 4h10l4 4v10a2 2 0 0 1 -2 2h-12a2 2 0 0 1 -2 -2v-12a2 2 0 0 1 2 -2\"/>"
             "<circle cx=\"12\" cy=\"14\" r=\"2\"/><polyline points=\"14 4 14 8 8 8 8 4\"/>" SVG_TAIL,
    // 13 rotate counter-clockwise
    SVG_HEAD "<path d=\"M19.95 11a8 8 0 1 0 -.5 4m.5 5v-5h-5\"/>"
             "<circle cx=\"12\" cy=\"4\" r=\".15\"/><circle cx=\"8\" cy=\"5\" r=\".15\"/><circle cx=\"5\" cy=\"8\" r=\".15\"/>"
             "<circle cx=\"4\" cy=\"12\" r=\".15\"/><circle cx=\"5\" cy=\"16\" r=\".15\"/>" SVG_TAIL,
    // 14 rotate clockwise
    SVG_HEAD "<path d=\"M4.05 11a8 8 0 1 1 .5 4m-.5 5v-5h5\"/>"
             "<circle cx=\"12\" cy=\"4\" r=\".15\"/><circle cx=\"16\" cy=\"5\" r=\".15\"/><circle cx=\"19\" cy=\"8\" r=\".15\"/>"
             "<circle cx=\"20\" cy=\"12\" r=\".15\"/><circle cx=\"19\" cy=\"16\" r=\".15\"/>" SVG_TAIL,
    // 15 four squares (unused)
    SVG_HEAD "<rect x=\"4\" y=\"4\" width=\"6\" height=\"6\" rx=\"1\"/><rect x=\"14\" y=\"4\" width=\"6\" height=\"6\" rx=\"1\"/>"
             "<rect x=\"4\" y=\"14\" width=\"6\" height=\"6\" rx=\"1\"/><rect x=\"14\" y=\"14\" width=\"6\" height=\"6\" rx=\"1\"/>" SVG_TAIL,
};

// the store of a short-lived context; icons are tiny
constexpr size_t kIconContextStoreLimit = 1 << 20;

// the icon size for a toolbar of a frame on a screen of dpi
int IconSizeForDpi(int dpi, int toolbarSize) {
    int size = toolbarSize;
    if (size == 24) {
        size = DpiScaleForDpi(dpi, size);
    }
    // image lists and the button metrics want a multiple of 4
    return (size + 3) / 4 * 4;
}

void FormatColor(Str& s, COLORREF c) {
    s.AppendFmt("#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
}

char* ThemedSvg(const char* svg, COLORREF text, COLORREF bg) {
    Str textCol;
    FormatColor(textCol, text);
    Str fill("fill=\"");
    FormatColor(fill, bg);
    fill.Append("\"");
    char* a = str::ReplaceTemp(svg, "currentColor", textCol.Get());
    return str::ReplaceTemp(a, "fill=\"none\"", fill.Get());
}

// renders one icon into the DIB's pixels at column idx; false on failure
bool RenderIcon(fz_context* ctx, const char* svg, int size, COLORREF bg, u8* bits, int stride, int idx) {
    fz_buffer* buf = nullptr;
    fz_image* img = nullptr;
    fz_pixmap* pix = nullptr;
    bool ok = false;
    fz_var(buf);
    fz_var(img);
    fz_var(pix);
    fz_try(ctx) {
        buf = fz_new_buffer_from_copied_data(ctx, (const unsigned char*)svg, str::Len(svg));
        img = fz_new_image_from_svg(ctx, buf, nullptr, nullptr);
        img->w = size;
        img->h = size;
        pix = fz_get_pixmap_from_image(ctx, img, nullptr, nullptr, nullptr, nullptr);
    }
    fz_catch(ctx) {
        logf("BuildToolbarIcons: icon %d failed: %s\n", idx, fz_caught_message(ctx));
    }
    if (pix) {
        int w = std::min(pix->w, size);
        int h = std::min(pix->h, size);
        int n = pix->n;
        for (int y = 0; y < h; y++) {
            const u8* src = pix->samples + (size_t)y * pix->stride;
            u8* dst = bits + (size_t)y * stride + (size_t)idx * size * 4;
            for (int x = 0; x < w; x++) {
                u8 r = src[x * n];
                u8 g = n >= 3 ? src[x * n + 1] : r;
                u8 b = n >= 3 ? src[x * n + 2] : r;
                dst[x * 4 + 0] = b;
                dst[x * 4 + 1] = g;
                dst[x * 4 + 2] = r;
                bool isBg = RGB(r, g, b) == bg;
                dst[x * 4 + 3] = isBg ? 0 : 255;
            }
        }
        ok = true;
    }
    fz_drop_pixmap(ctx, pix);
    fz_drop_image(ctx, img);
    fz_drop_buffer(ctx, buf);
    return ok;
}

// --- icons rendered ahead of the first frame

// Start-up renders the icons of its first frame on a thread of their own
// while the UI thread makes the frame's windows; the toolbar then only
// copies them. They serve a toolbar of the same size and colours only.
struct IconsAhead {
    int size = 0;
    COLORREF text = 0;
    COLORREF bg = 0;
    // size * kTbBuiltInButtons x size pixels, BGRA, top-down; written by
    // the thread until done is set
    u8* bits = nullptr;
    HANDLE done = nullptr;
};

// made and taken on the UI thread; the thread only writes bits
IconsAhead* gIconsAhead = nullptr;

// the icons take a few ms; a thread that takes this long (a machine under
// heavy load) is not waited for: the toolbar renders its own
constexpr DWORD kIconsAheadMaxWaitMs = 1000;

int IconsStride(int size) {
    return size * kTbBuiltInButtons * 4;
}

// all icons into bits (zeroed, IconsStride(size) wide); any thread
void RenderIcons(int size, COLORREF text, COLORREF bg, u8* bits) {
    fz_context* ctx = NewMupdfContext(kIconContextStoreLimit);
    for (int i = 0; ctx && i < kTbBuiltInButtons; i++) {
        RenderIcon(ctx, ThemedSvg(gIcons[i], text, bg), size, bg, bits, IconsStride(size), i);
    }
    if (ctx) {
        FreeMupdfContext(ctx);
    }
}

// the icons thread; owns nothing, signals done
void RenderIconsAhead(IconsAhead* ahead) {
    RenderIcons(ahead->size, ahead->text, ahead->bg, ahead->bits);
    SetEvent(ahead->done);
}

// copies the icons rendered ahead into bits when they are of this size and
// these colours; the rendering ahead is over either way. False when the
// caller must render them.
bool TakeIconsAhead(int size, COLORREF text, COLORREF bg, u8* bits) {
    IconsAhead* ahead = gIconsAhead;
    if (!ahead) {
        return false;
    }
    gIconsAhead = nullptr;
    if (WaitForSingleObject(ahead->done, kIconsAheadMaxWaitMs) != WAIT_OBJECT_0) {
        // the thread may still write: its record stays with it
        log("BuildToolbarIcons: the icons rendered ahead are late\n");
        return false;
    }
    bool fits = ahead->size == size && ahead->text == text && ahead->bg == bg;
    if (fits) {
        memcpy(bits, ahead->bits, (size_t)IconsStride(size) * size);
    }
    CloseHandle(ahead->done);
    free(ahead->bits);
    delete ahead;
    return fits;
}

} // namespace

void StartRenderingToolbarIconsAhead() {
    if (gIconsAhead) {
        return;
    }
    // the frame is not made yet: the screen's DPI stands for it
    int size = IconSizeForDpi(DpiGetForHwnd(nullptr), ViewSettings()->ToolbarSize);
    auto* ahead = new IconsAhead();
    ahead->size = size;
    ahead->text = ToolbarTextColor();
    ahead->bg = ToolbarControlBgColor();
    ahead->bits = (u8*)calloc((size_t)IconsStride(size), (size_t)size);
    ahead->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!ahead->bits || !ahead->done) {
        free(ahead->bits);
        if (ahead->done) {
            CloseHandle(ahead->done);
        }
        delete ahead;
        return;
    }
    gIconsAhead = ahead;
    RunAsync(MkFnCallback(RenderIconsAhead, ahead), "ToolbarIconsAhead");
}

// a theme that colours its controls paints the toolbar too
COLORREF ToolbarTextColor() {
    return ThemeWindowTextColor();
}

COLORREF ToolbarControlBgColor() {
    return ThemeControlBackgroundColor();
}

HBRUSH ToolbarControlBgBrush() {
    // one brush for all windows, made again when the colour changes
    static HBRUSH brush = nullptr;
    static COLORREF brushColor = 0;
    COLORREF col = ToolbarControlBgColor();
    if (!brush || col != brushColor) {
        if (brush) {
            DeleteObject(brush);
        }
        brush = CreateSolidBrush(col);
        brushColor = col;
    }
    return brush;
}

bool ToolbarSizeChanged(MainWindow* win) {
    if (!win->hwndToolbar) {
        return false;
    }
    int want = IconSizeForDpi(DpiGetForHwnd(win->hwndFrame), ViewSettings()->ToolbarSize);
    auto list = (HIMAGELIST)SendMessageW(win->hwndToolbar, TB_GETIMAGELIST, 0, 0);
    int dx = 0;
    int dy = 0;
    // without icons (their building failed) making it anew would not help
    if (!list || !ImageList_GetIconSize(list, &dx, &dy)) {
        return false;
    }
    return dx != want;
}

void UpdateToolbarColors(MainWindow* win) {
    if (!win->hwndReBar) {
        return;
    }
    if (ToolbarSizeChanged(win)) {
        ReCreateToolbar(win);
        return;
    }
    RebuildToolbarIcons(win);
    UpdateFindPageBoxes(win);
    RedrawWindow(win->hwndReBar, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

int BuildToolbarIcons(MainWindow* win) {
    int size = IconSizeForDpi(DpiGetForHwnd(win->hwndFrame), ViewSettings()->ToolbarSize);
    HWND hwndTb = win->hwndToolbar;
    SendMessageW(hwndTb, TB_SETBITMAPSIZE, 0, MAKELPARAM(size, size));

    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = size * kTbBuiltInButtons;
    bmi.bmiHeader.biHeight = -size;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32, kTbBuiltInButtons, 0);
    if (!dib || !list) {
        log("BuildToolbarIcons: no bitmap or image list\n");
        if (dib) {
            DeleteObject(dib);
        }
        if (list) {
            ImageList_Destroy(list);
        }
        return size;
    }
    COLORREF text = ToolbarTextColor();
    COLORREF bg = ToolbarControlBgColor();
    if (!TakeIconsAhead(size, text, bg, (u8*)bits)) {
        ZeroMemory(bits, (size_t)IconsStride(size) * size);
        RenderIcons(size, text, bg, (u8*)bits);
    }
    ImageList_Add(list, dib, nullptr);
    DeleteObject(dib);
    // the toolbar does not own its image list: the one it had goes here,
    // or every theme change and settings load would leak one
    auto old = (HIMAGELIST)SendMessageW(hwndTb, TB_SETIMAGELIST, 0, (LPARAM)list);
    if (old && old != list) {
        ImageList_Destroy(old);
    }
    return size;
}

void RebuildToolbarIcons(MainWindow* win) {
    if (!win->hwndToolbar) {
        return;
    }
    BuildToolbarIcons(win);
    InvalidateRect(win->hwndToolbar, nullptr, TRUE);
}
