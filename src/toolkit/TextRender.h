// Drawing and measuring text through one interface over three back ends:
// GDI+ (TextRenderGdiplus), GDI into a GDI+ graphics' device context
// (TextRenderGdi) and GDI into an off-screen bitmap painted onto a GDI+
// graphics (TextRenderHdc). Fonts come from the GDI+ font cache. A renderer
// belongs to the thread that draws with it. Colours are ARGB (0xAARRGGBB).
#pragma once

#include "toolkit/TextRenderFontCache.h"

enum class TextRenderMethod {
    Gdiplus = 0,      // GDI+ measured with MeasureTextAccurate
    GdiplusQuick = 1, // GDI+ measured with MeasureTextQuick
    Gdi = 2,
    Hdc = 3,
};

using ARGB = Gdiplus::ARGB;

class ITextRender {
  public:
    TextRenderMethod textRenderMethod = TextRenderMethod::Gdiplus;

    virtual ~ITextRender() = default;
    virtual void SetFont(CachedFont* font) = 0;
    virtual void SetTextColor(ARGB col) = 0;
    virtual void SetTextBgColor(ARGB col) = 0;
    virtual float GetCurrFontLineSpacing() = 0;
    // the UTF-8 forms convert and call the UTF-16 ones
    virtual RectF Measure(const char* s, size_t sLen);
    virtual RectF Measure(const WCHAR* s, size_t sLen) = 0;
    // GDI drawing happens between Lock and Unlock
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual void Draw(const char* s, size_t sLen, const RectF& bb, bool isRtl = false);
    virtual void Draw(const WCHAR* s, size_t sLen, const RectF& bb, bool isRtl = false) = 0;
};

class TextRenderGdiplus : public ITextRender {
  public:
    TextMeasureAlgorithm measureAlgo = nullptr;
    Gdiplus::Graphics* gfx = nullptr; // not owned
    CachedFont* currFont = nullptr;
    ARGB textColor = 0;
    Gdiplus::Brush* textColorBrush = nullptr; // owned

    // measureAlgo null: MeasureTextAccurate
    static TextRenderGdiplus* Create(Gdiplus::Graphics* gfx, TextMeasureAlgorithm measureAlgo = nullptr);
    ~TextRenderGdiplus() override;

    void SetFont(CachedFont* font) override;
    void SetTextColor(ARGB col) override;
    void SetTextBgColor(ARGB col) override;
    float GetCurrFontLineSpacing() override;
    using ITextRender::Draw;
    using ITextRender::Measure;
    RectF Measure(const WCHAR* s, size_t sLen) override;
    void Lock() override;
    void Unlock() override;
    void Draw(const WCHAR* s, size_t sLen, const RectF& bb, bool isRtl = false) override;
};

class TextRenderGdi : public ITextRender {
  public:
    HDC hdcGfxLocked = nullptr; // gfx's DC between Lock and Unlock
    HDC hdcForTextMeasure = nullptr;
    HGDIOBJ hdcForTextMeasurePrevFont = nullptr;
    CachedFont* currFont = nullptr;
    Gdiplus::Graphics* gfx = nullptr; // not owned
    ARGB textColor = 0;
    ARGB textBgColor = 0;
    // DrawTransparent's off-screen 32-bit bitmap, kept for the next text
    HDC hdcTransparent = nullptr;
    HBITMAP bmpTransparent = nullptr;
    HGDIOBJ hdcTransparentPrevBmp = nullptr;
    HGDIOBJ hdcTransparentPrevFont = nullptr;
    int transparentDx = 0;
    int transparentDy = 0;

    static TextRenderGdi* Create(Gdiplus::Graphics* gfx);
    ~TextRenderGdi() override;

    void SetFont(CachedFont* font) override;
    void SetTextColor(ARGB col) override;
    void SetTextBgColor(ARGB col) override;
    float GetCurrFontLineSpacing() override;
    using ITextRender::Draw;
    using ITextRender::Measure;
    RectF Measure(const WCHAR* s, size_t sLen) override;
    void Lock() override;
    void Unlock() override;
    void Draw(const WCHAR* s, size_t sLen, const RectF& bb, bool isRtl = false) override;
    // Draw without filling the text's background: what is under the bounds
    // stays. Needs the lock, as Draw does.
    void DrawTransparent(const char* s, size_t sLen, const RectF& bb, bool isRtl = false);
    void DrawTransparent(const WCHAR* s, size_t sLen, const RectF& bb, bool isRtl = false);

  private:
    bool EnsureTransparentBitmap(int dx, int dy);
};

class TextRenderHdc : public ITextRender {
  public:
    BITMAPINFO bmi{};
    HDC hdc = nullptr;        // owned
    HBITMAP bmp = nullptr;    // owned, selected into hdc
    HGDIOBJ prevBmp = nullptr;
    void* bmpData = nullptr;
    Gdiplus::Graphics* gfx = nullptr; // not owned
    CachedFont* currFont = nullptr;
    ARGB textColor = 0;
    ARGB textBgColor = 0;

    // null when the bitmap cannot be made
    static TextRenderHdc* Create(Gdiplus::Graphics* gfx, int dx, int dy);
    ~TextRenderHdc() override;

    void SetFont(CachedFont* font) override;
    void SetTextColor(ARGB col) override;
    void SetTextBgColor(ARGB col) override;
    float GetCurrFontLineSpacing() override;
    using ITextRender::Draw;
    using ITextRender::Measure;
    RectF Measure(const WCHAR* s, size_t sLen) override;
    void Lock() override;
    void Unlock() override;
    void Draw(const WCHAR* s, size_t sLen, const RectF& bb, bool isRtl = false) override;
};

// null (after a soft assertion) for an unknown method or a failed Hdc renderer
ITextRender* CreateTextRender(TextRenderMethod method, Gdiplus::Graphics* gfx, int dx, int dy);
// how many leading characters of s fit into dx; never more than len
size_t StringLenForWidth(ITextRender* textRender, const WCHAR* s, size_t len, float dx);
// the width of one blank in the current font
float GetSpaceDx(ITextRender* textRender);
