/*
 * Measures and draws text on a GDI+ Graphics behind one interface with three implementations: GDI+
 * itself, GDI on the Graphics' own DC, and GDI on a private bitmap that is copied to the Graphics.
 * CreateTextRender picks one; the caller sets a font and puts its Draw calls between Lock and
 * Unlock. That pairing matters for the GDI kinds: one holds its target DC only while locked, the
 * other clears its bitmap at Lock and shows it at Unlock. Fonts are kept as plain pointers and not
 * deleted here, so they must outlive their use. The width helpers at the end need nothing but
 * Measure.
 */
#include "toolkit/TextRender.h"

#include "base/Log.h"
#include "base/StrConv.h"

#include <algorithm>

using Gdiplus::Graphics;
using Gdiplus::Ok;

// text drawn before a colour is chosen shows red, so that it is noticed
constexpr ARGB kInitialTextColor = 0xFFFF0000;
constexpr ARGB kOpaqueBlack = 0xFF000000;

// Drops the alpha and swaps the byte order, as a COLORREF keeps red in its lowest byte: 0xFFFF0000
// becomes 0x000000FF.
static COLORREF ToColorRef(ARGB c) {
    u8 r = (u8)(c >> 16);
    u8 g = (u8)(c >> 8);
    u8 b = (u8)c;
    return RGB(r, g, b);
}

RectF ITextRender::Measure(const char* s, size_t sLen) {
    // sLen counts the units of s; the wide text may have a different count, so its length is taken
    // again after the conversion.
    WCHAR* ws = ToWStrTemp(s, sLen);
    return Measure(ws, str::Len(ws));
}

void ITextRender::Draw(const char* s, size_t sLen, const RectF& bb, bool isRtl) {
    WCHAR* ws = ToWStrTemp(s, sLen);
    Draw(ws, str::Len(ws), bb, isRtl);
}

// a bottom-up 32-bit uncompressed DIB of dx x dy
static void SetDib32Header(BITMAPINFOHEADER& h, int dx, int dy) {
    h.biSize = sizeof(h);
    h.biWidth = dx;
    // A positive height is what makes the rows bottom-up; TextRenderHdc::Unlock relies on it when
    // it walks the rows backwards.
    h.biHeight = dy;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
}

// GDI text extents as a rectangle at (0, 0)
static RectF HdcMeasureExtent(HDC hdc, const WCHAR* s, size_t sLen) {
    // Stays zero if the call fails, which gives an empty rectangle.
    SIZE sz{};
    GetTextExtentPoint32W(hdc, s, (int)sLen, &sz);
    return RectF(0, 0, (float)sz.cx, (float)sz.cy);
}

// TextRenderGdiplus

TextRenderGdiplus* TextRenderGdiplus::Create(Graphics* gfx, TextMeasureAlgorithm measureAlgo) {
    auto* res = new TextRenderGdiplus();
    res->textRenderMethod = TextRenderMethod::Gdiplus;
    res->gfx = gfx;
    res->measureAlgo = measureAlgo ? measureAlgo : MeasureTextAccurate;
    // Black differs from the initial colour, so the SetTextColor call below gets past its equality
    // test and builds the matching brush.
    res->textColor = kOpaqueBlack;
    res->textColorBrush = new Gdiplus::SolidBrush(Gdiplus::Color(kOpaqueBlack));
    res->SetTextColor(kInitialTextColor);
    return res;
}

TextRenderGdiplus::~TextRenderGdiplus() {
    delete textColorBrush;
}

void TextRenderGdiplus::SetFont(CachedFont* font) {
    if (ReportIf(!font || !font->font)) {
        return;
    }
    currFont = font;
}

void TextRenderGdiplus::SetTextColor(ARGB col) {
    if (textColor == col) {
        return;
    }
    // A GDI+ brush is made per colour, so the old one must be deleted before it is replaced; the
    // early return above spares this for a repeated colour.
    textColor = col;
    delete textColorBrush;
    textColorBrush = new Gdiplus::SolidBrush(Gdiplus::Color(col));
}

// Nothing to keep: DrawString paints the glyphs only and fills no background.
void TextRenderGdiplus::SetTextBgColor(ARGB) {
}

float TextRenderGdiplus::GetCurrFontLineSpacing() {
    if (ReportIf(!currFont)) {
        return 0;
    }
    return currFont->font->GetHeight(gfx);
}

RectF TextRenderGdiplus::Measure(const WCHAR* s, size_t sLen) {
    if (ReportIf(!currFont)) {
        return {};
    }
    return MeasureText(gfx, currFont->font, s, (int)sLen, measureAlgo);
}

// Lock and Unlock have no work here because Draw goes straight to the Graphics.
void TextRenderGdiplus::Lock() {
}

void TextRenderGdiplus::Unlock() {
}

void TextRenderGdiplus::Draw(const WCHAR* s, size_t sLen, const RectF& bb, bool isRtl) {
    if (ReportIf(!currFont)) {
        return;
    }
    if (isRtl) {
        Gdiplus::StringFormat rtl(Gdiplus::StringFormatFlagsDirectionRightToLeft);
        // With the right-to-left flag GDI+ takes the point as the right end of the text, so a box
        // at x 10 with width 90 draws leftwards from 100.
        Gdiplus::PointF pos(bb.x + bb.dx, bb.y);
        gfx->DrawString(s, (int)sLen, currFont->font, pos, &rtl, textColorBrush);
        return;
    }
    // A layout of zero width and height turns off wrapping and clipping; only the top left corner
    // of the bounds counts.
    Gdiplus::RectF layout(bb.x, bb.y, 0, 0);
    gfx->DrawString(s, (int)sLen, currFont->font, layout, nullptr, textColorBrush);
}

// TextRenderGdi

TextRenderGdi* TextRenderGdi::Create(Graphics* gfx) {
    auto* res = new TextRenderGdi();
    res->textRenderMethod = TextRenderMethod::Gdi;
    res->gfx = gfx;
    res->textColor = kOpaqueBlack;
    res->textBgColor = kOpaqueBlack;
    // The DC is borrowed just to make a compatible one and given back at once, since the Graphics
    // cannot be used while its DC is out. The private DC lets Measure work without Lock.
    HDC hdc = gfx->GetHDC();
    res->hdcForTextMeasure = CreateCompatibleDC(hdc);
    gfx->ReleaseHDC(hdc);
    res->SetTextColor(kInitialTextColor);
    return res;
}

TextRenderGdi::~TextRenderGdi() {
    ReportIf(hdcGfxLocked);
    // The borrowed DC must go back to the Graphics even if the owner left out Unlock.
    if (hdcGfxLocked) {
        Unlock();
    }
    if (hdcTransparent) {
        // The original font and bitmap go back in first: GDI does not delete a bitmap that is
        // still selected into a DC.
        if (hdcTransparentPrevFont) {
            SelectObject(hdcTransparent, hdcTransparentPrevFont);
        }
        if (hdcTransparentPrevBmp) {
            SelectObject(hdcTransparent, hdcTransparentPrevBmp);
        }
        DeleteDC(hdcTransparent);
    }
    if (bmpTransparent) {
        DeleteObject(bmpTransparent);
    }
    if (hdcForTextMeasure) {
        if (hdcForTextMeasurePrevFont) {
            SelectObject(hdcForTextMeasure, hdcForTextMeasurePrevFont);
        }
        DeleteDC(hdcForTextMeasure);
    }
}

void TextRenderGdi::SetFont(CachedFont* font) {
    if (ReportIf(!font) || currFont == font) {
        return;
    }
    currFont = font;
    // Without an HFONT the new font still becomes the current one, but the DCs keep the font they
    // had.
    HFONT hf = font->GetHFont();
    if (!hf) {
        return;
    }
    if (hdcGfxLocked) {
        SelectObject(hdcGfxLocked, hf);
    }
    HGDIOBJ prev = SelectObject(hdcForTextMeasure, hf);
    // Only the first font replaced is the DC's own; later ones are fonts set through here, so they
    // must not overwrite it.
    if (!hdcForTextMeasurePrevFont) {
        hdcForTextMeasurePrevFont = prev;
    }
}

void TextRenderGdi::SetTextColor(ARGB col) {
    if (textColor == col) {
        return;
    }
    textColor = col;
    // Outside a lock the colour is only remembered; Lock applies it to the fresh DC.
    if (hdcGfxLocked) {
        ::SetTextColor(hdcGfxLocked, ToColorRef(col));
    }
}

void TextRenderGdi::SetTextBgColor(ARGB col) {
    if (textBgColor == col) {
        return;
    }
    textBgColor = col;
    if (hdcGfxLocked) {
        SetBkColor(hdcGfxLocked, ToColorRef(col));
    }
}

float TextRenderGdi::GetCurrFontLineSpacing() {
    if (ReportIf(!currFont)) {
        return 0;
    }
    return currFont->font->GetHeight(gfx);
}

// Uses the private DC, so it works locked or unlocked and gives whole pixels.
RectF TextRenderGdi::Measure(const WCHAR* s, size_t sLen) {
    return HdcMeasureExtent(hdcForTextMeasure, s, sLen);
}

void TextRenderGdi::Lock() {
    if (ReportIf(hdcGfxLocked)) {
        return;
    }
    Gdiplus::Region clip;
    // The clip must be read before GetHDC, as the Graphics refuses calls while its DC is out. The
    // DC does not carry the GDI+ clip over, so without this text could be drawn outside it.
    Gdiplus::Status st = gfx->GetClip(&clip);
    ReportIf(st != Ok);
    HRGN hrgn = clip.GetHRGN(gfx);
    hdcGfxLocked = gfx->GetHDC();
    // Null means an infinite region, so there is nothing to clip to. SelectClipRgn copies the
    // region, which is why it can be deleted right away.
    if (hrgn) {
        SelectClipRgn(hdcGfxLocked, hrgn);
        DeleteObject(hrgn);
    }
    // The DC is a new loan on each Lock, so the font and both colours set earlier have to be
    // applied again.
    if (currFont) {
        if (HFONT hf = currFont->GetHFont()) {
            SelectObject(hdcGfxLocked, hf);
        }
    }
    ::SetTextColor(hdcGfxLocked, ToColorRef(textColor));
    SetBkColor(hdcGfxLocked, ToColorRef(textBgColor));
}

void TextRenderGdi::Unlock() {
    if (ReportIf(!hdcGfxLocked)) {
        return;
    }
    gfx->ReleaseHDC(hdcGfxLocked);
    hdcGfxLocked = nullptr;
}

void TextRenderGdi::Draw(const WCHAR* s, size_t sLen, const RectF& bb, bool isRtl) {
    if (ReportIf(!hdcGfxLocked)) {
        return;
    }
    UINT opts = ETO_OPAQUE;
    if (isRtl) {
        opts |= ETO_RTLREADING;
    }
    ExtTextOutW(hdcGfxLocked, (int)bb.x, (int)bb.y, opts, nullptr, s, (UINT)sLen, nullptr);
}

// DrawTransparent's bitmap is at least this large, so that most texts reuse it
constexpr int kTransparentMinDx = 128;
constexpr int kTransparentMinDy = 48;

// a bitmap of at least dx x dy selected into hdcTransparent
bool TextRenderGdi::EnsureTransparentBitmap(int dx, int dy) {
    // The bitmap is replaced when either side is too small, and sized for the new request alone:
    // 200 x 20 makes 200 x 48, then 150 x 40 reuses it, then 100 x 60 makes 128 x 60.
    if (bmpTransparent && transparentDx >= dx && transparentDy >= dy) {
        return true;
    }
    if (!hdcTransparent) {
        hdcTransparent = CreateCompatibleDC(hdcGfxLocked);
        if (!hdcTransparent) {
            log("TextRenderGdi::EnsureTransparentBitmap: no memory DC\n");
            return false;
        }
    }
    if (bmpTransparent) {
        SelectObject(hdcTransparent, hdcTransparentPrevBmp);
        DeleteObject(bmpTransparent);
        // If the creation below fails, this null makes the next call try again in spite of the old
        // sizes still stored.
        bmpTransparent = nullptr;
    }
    int bmpDx = std::max(dx, kTransparentMinDx);
    int bmpDy = std::max(dy, kTransparentMinDy);
    BITMAPINFO bmi{};
    SetDib32Header(bmi.bmiHeader, bmpDx, bmpDy);
    void* pixels = nullptr;
    bmpTransparent = CreateDIBSection(hdcTransparent, &bmi, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!bmpTransparent) {
        logf("TextRenderGdi::EnsureTransparentBitmap: no %d x %d bitmap\n", bmpDx, bmpDy);
        return false;
    }
    transparentDx = bmpDx;
    transparentDy = bmpDy;
    HGDIOBJ prev = SelectObject(hdcTransparent, bmpTransparent);
    // Keeps the DC's own bitmap from the first selection, to be put back before a bitmap is
    // deleted.
    if (!hdcTransparentPrevBmp) {
        hdcTransparentPrevBmp = prev;
    }
    return true;
}

void TextRenderGdi::DrawTransparent(const char* s, size_t sLen, const RectF& bb, bool isRtl) {
    WCHAR* ws = ToWStrTemp(s, sLen);
    DrawTransparent(ws, str::Len(ws), bb, isRtl);
}

// The text is drawn onto a copy of what lies under the bounds and the copy
// goes back: GDI's anti-aliased edges then blend with the real background,
// and the alpha of a GDI+ target, which GDI text does not write, stays whole.
void TextRenderGdi::DrawTransparent(const WCHAR* s, size_t sLen, const RectF& bb, bool isRtl) {
    if (ReportIf(!hdcGfxLocked)) {
        return;
    }
    int x = (int)bb.x;
    int y = (int)bb.y;
    int dx = (int)bb.dx;
    int dy = (int)bb.dy;
    // Sizes are cut to whole pixels, so a box 0.8 wide draws nothing. Text reaching past the box
    // is lost, because just dx x dy goes back.
    if (dx <= 0 || dy <= 0 || !EnsureTransparentBitmap(dx, dy)) {
        return;
    }
    // The background must be copied before the text is drawn; the bitmap still holds the previous
    // text.
    BitBlt(hdcTransparent, 0, 0, dx, dy, hdcGfxLocked, x, y, SRCCOPY);
    SetBkMode(hdcTransparent, TRANSPARENT);
    if (HFONT hf = currFont ? currFont->GetHFont() : nullptr) {
        HGDIOBJ prev = SelectObject(hdcTransparent, hf);
        if (!hdcTransparentPrevFont) {
            hdcTransparentPrevFont = prev;
        }
    }
    ::SetTextColor(hdcTransparent, ToColorRef(textColor));
    UINT opts = isRtl ? ETO_RTLREADING : 0;
    ExtTextOutW(hdcTransparent, 0, 0, opts, nullptr, s, (UINT)sLen, nullptr);
    // Full constant alpha without AC_SRC_ALPHA: the copy replaces the target pixels and its own
    // alpha bytes are ignored.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, 0};
    AlphaBlend(hdcGfxLocked, x, y, dx, dy, hdcTransparent, 0, 0, dx, dy, bf);
}

// TextRenderHdc

TextRenderHdc* TextRenderHdc::Create(Graphics* gfx, int dx, int dy) {
    if (dx <= 0 || dy <= 0) {
        logf("TextRenderHdc::Create: bad size %d x %d\n", dx, dy);
        return nullptr;
    }
    auto* res = new TextRenderHdc();
    res->textRenderMethod = TextRenderMethod::Hdc;
    res->gfx = gfx;
    res->textColor = kOpaqueBlack;
    res->textBgColor = kOpaqueBlack;
    HDC gfxDC = gfx->GetHDC();
    res->hdc = CreateCompatibleDC(gfxDC);
    gfx->ReleaseHDC(gfxDC);
    BITMAPINFOHEADER& h = res->bmi.bmiHeader;
    SetDib32Header(h, dx, dy);
    // Four bytes per pixel, so 100 x 50 gives 20000. Lock clears this many bytes, so the field
    // must be set even though GDI allows zero for BI_RGB.
    h.biSizeImage = (DWORD)dx * dy * 4;
    res->bmp = CreateDIBSection(res->hdc, &res->bmi, DIB_RGB_COLORS, &res->bmpData, nullptr, 0);
    // The destructor tests each handle, so it can also clean up a half-built object.
    if (!res->bmp || !res->hdc) {
        logf("TextRenderHdc::Create: no %d x %d bitmap\n", dx, dy);
        delete res;
        return nullptr;
    }
    memset(res->bmpData, 0, h.biSizeImage);
    res->prevBmp = SelectObject(res->hdc, res->bmp);
    res->SetTextColor(kInitialTextColor);
    return res;
}

TextRenderHdc::~TextRenderHdc() {
    if (hdc && prevBmp) {
        SelectObject(hdc, prevBmp);
    }
    if (bmp) {
        DeleteObject(bmp);
    }
    if (hdc) {
        DeleteDC(hdc);
    }
}

void TextRenderHdc::SetFont(CachedFont* font) {
    if (ReportIf(!hdc) || ReportIf(!font) || currFont == font) {
        return;
    }
    currFont = font;
    if (HFONT hf = font->GetHFont()) {
        SelectObject(hdc, hf);
    }
}

void TextRenderHdc::SetTextColor(ARGB col) {
    if (ReportIf(!hdc) || textColor == col) {
        return;
    }
    textColor = col;
    ::SetTextColor(hdc, ToColorRef(col));
}

void TextRenderHdc::SetTextBgColor(ARGB col) {
    if (ReportIf(!hdc) || textBgColor == col) {
        return;
    }
    textBgColor = col;
    SetBkColor(hdc, ToColorRef(col));
}

float TextRenderHdc::GetCurrFontLineSpacing() {
    if (ReportIf(!currFont)) {
        return 0;
    }
    return currFont->font->GetHeight(gfx);
}

RectF TextRenderHdc::Measure(const WCHAR* s, size_t sLen) {
    if (ReportIf(!hdc)) {
        return {};
    }
    return HdcMeasureExtent(hdc, s, sLen);
}

// Wipes the whole bitmap to black, so text drawn before Lock never reaches the Graphics.
void TextRenderHdc::Lock() {
    memset(bmpData, 0, bmi.bmiHeader.biSizeImage);
}

void TextRenderHdc::Unlock() {
    int dx = bmi.bmiHeader.biWidth;
    int dy = bmi.bmiHeader.biHeight;
    // For 100 x 50 the stride is 400 and the last row starts at byte 19600. The Bitmap reads
    // bmpData in place, without a copy.
    int stride = dx * 4;
    // the DIB is bottom-up: start at its last row and step backwards
    u8* lastRow = (u8*)bmpData + (size_t)stride * (dy - 1);
    Gdiplus::Bitmap b(dx, dy, -stride, PixelFormat32bppRGB, lastRow);
    // The 32bppRGB format has no alpha, so the whole dx x dy area at the origin is overwritten,
    // black where no text was drawn.
    gfx->DrawImage(&b, 0, 0, dx, dy);
}

// Draws into the private bitmap in the coordinates of the Graphics; nothing shows until Unlock.
// The right-to-left flag is ignored.
void TextRenderHdc::Draw(const WCHAR* s, size_t sLen, const RectF& bb, bool) {
    if (ReportIf(!hdc)) {
        return;
    }
    ExtTextOutW(hdc, (int)bb.x, (int)bb.y, ETO_OPAQUE, nullptr, s, (UINT)sLen, nullptr);
}

// dx and dy matter only to the Hdc method, which returns null for a size that is not positive; the
// result is then null here too.
ITextRender* CreateTextRender(TextRenderMethod method, Graphics* gfx, int dx, int dy) {
    ITextRender* res = nullptr;
    switch (method) {
        case TextRenderMethod::Gdiplus:
            res = TextRenderGdiplus::Create(gfx, MeasureTextAccurate);
            break;
        case TextRenderMethod::GdiplusQuick:
            res = TextRenderGdiplus::Create(gfx, MeasureTextQuick);
            break;
        case TextRenderMethod::Gdi:
            res = TextRenderGdi::Create(gfx);
            break;
        case TextRenderMethod::Hdc:
            res = TextRenderHdc::Create(gfx, dx, dy);
            break;
    }
    if (ReportIf(!res)) {
        return nullptr;
    }
    // Needed for GdiplusQuick: its Create call stores plain Gdiplus as the method.
    res->textRenderMethod = method;
    return res;
}

// Finds how many leading characters fit into dx by a guess and then steps of one. With 10
// characters 100 wide and dx 45 the guess is 4; if that measures 40 the search goes up, 5 measures
// 50, and the result is 4.
size_t StringLenForWidth(ITextRender* textRender, const WCHAR* s, size_t len, float dx) {
    RectF r = textRender->Measure(s, len);
    if (r.dx <= dx) {
        return len;
    }
    // the first guess assumes characters of equal width
    size_t n = (size_t)((dx / r.dx) * (float)len);
    if (ReportIf(n > len)) {
        n = len;
    }
    r = textRender->Measure(s, n);
    // The direction is fixed once: down from a guess that is too wide, up from one that fits.
    int step = (r.dx > dx) ? -1 : 1;
    for (;;) {
        if (n <= 1) {
            return 0;
        }
        // a prefix may measure differently from the whole text: never go past it
        if (step > 0 && n >= len) {
            return len;
        }
        n += step;
        r = textRender->Measure(s, n);
        if (step > 0 && r.dx > dx) {
            // This prefix is the first one too wide, so the one before it was the last to fit.
            return n - 1;
        }
        if (step < 0 && r.dx < dx) {
            return n;
        }
    }
}

// Measures the space between two letters and subtracts the letters alone, so padding that a method
// adds around a text cancels out: 25 for "w a" less 20 for "wa" gives 5.
float GetSpaceDx(ITextRender* textRender) {
    RectF bbox = textRender->Measure(L"w a", 3);
    float spaceDx1 = bbox.dx;
    bbox = textRender->Measure(L"wa", 2);
    float spaceDx2 = bbox.dx;
    return spaceDx1 - spaceDx2;
}
