// The image engines' shared part: the page cache, page boxes, GDI+
// rendering, the content box and the image elements.
#include "engines/EngineImages.h"

#include "base/ComStream.h"
#include "base/File.h"
#include "base/GdiBitmap.h"
#include "base/Log.h"
#include "base/ScopedCritSec.h"
#include "base/Timing.h"

using Gdiplus::Bitmap;
using Gdiplus::BitmapData;
using Gdiplus::Ok;

// The soft assertions here report their condition in the words the reports
// have always used, so that a report reads the same whatever the code's names.

// A pixel's colour for the margin scan: 24-bit, low 3 bits of each
// channel cleared, so that scanner noise does not stop the trimming.
constexpr u32 kMarginColorMask = 0xF8F8F8;
// a side this short is not trimmed
constexpr int kMinTrimmedSide = 10;
// the margin scan looks at about this many rows or columns per side
constexpr int kMarginScanSteps = 200;
// sides shorter than this are scanned pixel by pixel
constexpr int kMarginScanFullBelow = 400;

// Turns decoded pictures into pages: a subclass supplies bitmaps and sizes, and the code here
// caches, places, draws and trims them. A render picks a reduction, takes the bitmap from GetPage,
// maps the page to the screen with GetTransform, draws into a new GDI bitmap and hands the page
// back with DropPage. Each page obtained from GetPage needs one such DropPage, since the count
// keeps a bitmap alive after it leaves the cache. Page boxes and elements are made on first
// request and kept in the page records, which SetPageCount must have created before. Slow reading
// and decoding run outside lock.
ImagePageElement::ImagePageElement(int pageNo_, RectF rect_) {
    kind = kindPageElementImage;
    pageNo = pageNo_;
    rect = rect_;
    imageID = pageNo_;
}

char* ImagePageElement::GetValue() {
    return nullptr;
}

IPageDestination* ImagePageElement::AsLink() {
    return nullptr;
}

// NaN fails the comparison and so is caught with zero and negative values; infinity needs
// isfinite. 300 comes back as 300, 0 as 96.
float BelievableImageDpi(float dpi) {
    // a missing or broken resolution would scale every page absurdly
    if (!(dpi > 0.f) || !isfinite(dpi)) {
        return 96.f;
    }
    return dpi;
}

EngineImages::EngineImages() {
    kind = kindEngineImage;
    fileDPI = 96.f;
    isImageCollection = true;
    preferNonContinuous = true;
    InitializeCriticalSection(&sourceLock);
    InitializeCriticalSection(&lock);
    InitializeCriticalSection(&bitmapLock);
}

EngineImages::~EngineImages() {
    EnterCriticalSection(&lock);
    while (pageCache.Size() > 0) {
        ImagePage* last = *pageCache.Last();
        ReportIfCond(last->refs != 1, "lastPage->refs != 1", true);
        DropPage(last, true);
    }
    for (ImagePageInfo* pi : pages) {
        for (IPageElement* el : pi->allElements) {
            delete el;
        }
        delete pi;
    }
    LeaveCriticalSection(&lock);
    DeleteCriticalSection(&bitmapLock);
    DeleteCriticalSection(&lock);
    DeleteCriticalSection(&sourceLock);
    if (stream) {
        stream->Release();
    }
}

void EngineImages::SetPageCount(int n) {
    for (int i = 0; i < n; i++) {
        pages.Append(new ImagePageInfo());
    }
    pageCount = pages.Isize();
}

// the cached entry of pageNo at reduction, moved to the front; under lock
static ImagePage* FindCachedPage(SmallArray<ImagePage*>& cache, int pageNo, int reduction) {
    for (size_t i = 0; i < cache.Size(); i++) {
        ImagePage* page = cache[i];
        // The reduction is part of the key: page 3 at full size and at 1/4 are two entries.
        if (page->pageNo == pageNo && page->reduction == reduction) {
            // Moving a hit to the front leaves the least recently used page last, where GetPage
            // evicts.
            if (i > 0) {
                cache.RemoveAt(i);
                cache.InsertAt(0, page);
            }
            return page;
        }
    }
    return nullptr;
}

// the entry with one more reference, or null when it has no bitmap; under lock
static ImagePage* HoldPage(ImagePage* page) {
    // The caller of a failed page gets null and no reference, so it has nothing to drop.
    if (!page || !page->bmp) {
        return nullptr;
    }
    page->refs++;
    return page;
}

ImagePage* EngineImages::GetPage(int pageNo, bool tryOnly, int reduction) {
    {
        ScopedCritSec scope(&lock);
        ImagePage* page = FindCachedPage(pageCache, pageNo, reduction);
        if (page || tryOnly) {
            return HoldPage(page);
        }
    }
    bool ownsBmp = true;
    Bitmap* bmp = reduction > 0 ? LoadReducedBitmapForPage(pageNo, reduction, &ownsBmp)
                                : LoadBitmapForPage(pageNo, &ownsBmp);
    Size size;
    if (bmp) {
        // The bitmap may be one the engine keeps and another thread is using, so even its size is
        // read under bitmapLock. That is left again before lock is taken below.
        ScopedCritSec bmpScope(&bitmapLock);
        size = Size((int)bmp->GetWidth(), (int)bmp->GetHeight());
    }
    ImagePage* res = nullptr;
    bool decodedElsewhere = false;
    {
        ScopedCritSec scope(&lock);
        // Looked up again because lock was free during the decode; inserting blindly could give
        // the page two entries.
        ImagePage* page = FindCachedPage(pageCache, pageNo, reduction);
        // another thread may have decoded the page meanwhile: its entry serves
        decodedElsewhere = page != nullptr;
        if (!page) {
            if (pageCache.Size() >= (size_t)kMaxImagePageCache) {
                ReportIfCond(pageCache.Size() != (size_t)kMaxImagePageCache, "pageCache.size() != MAX_IMAGE_PAGE_CACHE",
                             true);
                // Only the cache's hold goes: with one user left, refs falls from 2 to 1 and the
                // bitmap lives until that user's DropPage.
                DropPage(*pageCache.Last(), true);
            }
            page = new ImagePage();
            page->pageNo = pageNo;
            page->reduction = reduction;
            page->bmp = bmp;
            page->ownsBmp = ownsBmp;
            page->size = size;
            // a page that fails to decode stays cached: it is not decoded
            // again until it is evicted
            pageCache.InsertAt(0, page);
        }
        res = HoldPage(page);
    }
    // This thread's copy was never put in the cache, so nobody else would free it; a bitmap the
    // engine keeps must not be deleted here.
    if (decodedElsewhere && ownsBmp) {
        delete bmp;
    }
    return res;
}

void EngineImages::DropPage(ImagePage* page, bool forceRemove) {
    ScopedCritSec scope(&lock);
    page->refs--;
    ReportIf(page->refs < 0);
    // An ordinary return takes refs from 2 to 1 and the page stays cached.
    if (page->refs == 0 || forceRemove) {
        pageCache.Remove(page);
    }
    if (page->refs == 0) {
        if (page->ownsBmp) {
            delete page->bmp;
        }
        delete page;
    }
}

RectF EngineImages::PageMediabox(int pageNo) {
    if (ReportIfCond(pageNo < 1 || pageNo > pageCount, "(pageNo < 1) || (pageNo > pageCount)", true)) {
        return {};
    }
    ImagePageInfo* pi = pages[pageNo - 1];
    {
        ScopedCritSec scope(&lock);
        if (pi->mediaboxKnown) {
            return pi->mediabox;
        }
    }
    // read with no lock held: a box known already is never kept waiting
    RectF box = LoadMediabox(pageNo);
    ScopedCritSec scope(&lock);
    // Two threads may have read the box at once; the first result stays, so both callers see the
    // same one.
    if (!pi->mediaboxKnown) {
        pi->mediabox = box;
        pi->mediaboxKnown = true;
    }
    return pi->mediabox;
}

void EngineImages::GetTransform(Gdiplus::Matrix& m, int pageNo, float zoom, int rotation) {
    RectF box = PageMediabox(pageNo);
    int r = rotation % 360;
    if (r < 0) {
        r += 360;
    }
    // Rotating about the origin would put the page at negative coordinates; the shift beforehand
    // makes up for it. For a 600 x 800 page at 90 and zoom 1, (x, y) ends at (800 - y, x), so the
    // page fills 800 x 600 from the origin.
    if (r == 90) {
        m.Translate(0, -box.dy, Gdiplus::MatrixOrderAppend);
    } else if (r == 180) {
        m.Translate(-box.dx, -box.dy, Gdiplus::MatrixOrderAppend);
    } else if (r == 270) {
        m.Translate(-box.dx, 0, Gdiplus::MatrixOrderAppend);
    } else if (r != 0) {
        // a rotation that is not a quarter turn: nothing is translated
        ReportIfCond(true, "true", true);
    }
    m.Scale(zoom, zoom, Gdiplus::MatrixOrderAppend);
    m.Rotate((float)r, Gdiplus::MatrixOrderAppend);
}

RectF EngineImages::Transform(const RectF& rect, int pageNo, float zoom, int rotation, bool inverse) {
    Gdiplus::PointF pts[2] = {{rect.x, rect.y}, {rect.x + rect.dx, rect.y + rect.dy}};
    Gdiplus::Matrix m;
    GetTransform(m, pageNo, zoom, rotation);
    if (inverse) {
        m.Invert();
    }
    m.TransformPoints(pts, 2);
    RectF res = RectF::FromXY(pts[0].X, pts[0].Y, pts[1].X, pts[1].Y);
    // RenderPage rounds outwards: a side at 600.0001 would become 601 pixels, while 599.99 gives
    // 600.
    if (rotation != 0) {
        // rounding errors of the rotation must not add a pixel row
        res.Inflate(-0.01f, -0.01f);
    }
    return res;
}

// Draws bmp (of bmpSize, the whole page at any reduction) into a new DIB
// section of size; null when any GDI or GDI+ step fails. bitmapLock is taken
// around the draw only.
static RenderedBitmap* DrawPageBitmap(EngineImages* engine, Bitmap* bmp, Size bmpSize, RectF pageBox, Rect screen,
                                      Gdiplus::Matrix& m) {
    Size size = screen.Size();
    HANDLE hMap = nullptr;
    // CreateMemoryBitmap refuses sizes whose pixels overflow 32 bits
    HBITMAP hbmp = CreateMemoryBitmap(size, &hMap);
    if (!hbmp) {
        logf("EngineImages::RenderPage: no %dx%d bitmap\n", size.dx, size.dy);
        return nullptr;
    }
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ prev = hdc ? SelectObject(hdc, hbmp) : nullptr;
    bool ok = false;
    if (prev && prev != HGDI_ERROR) {
        Gdiplus::Graphics g(hdc);
        g.SetCompositingQuality(Gdiplus::CompositingQualityHighQuality);
        g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        g.SetPageUnit(Gdiplus::UnitPixel);
        Gdiplus::SolidBrush white(Gdiplus::Color(0xFF, 0xFF, 0xFF, 0xFF));
        // Drawn before the transform is set, so in bitmap pixels, and one pixel over each edge so
        // that smoothing leaves no edge pixel partly unfilled.
        g.FillRectangle(&white, -1, -1, size.dx + 2, size.dy + 2);
        // Moves the wanted area to the bitmap's corner: with screen at (100, 200), that point is
        // drawn at (0, 0). The caller's matrix is changed.
        m.Translate((float)-screen.x, (float)-screen.y, Gdiplus::MatrixOrderAppend);
        g.SetTransform(&m);
        Gdiplus::ImageAttributes attrs;
        // Bicubic sampling reaches past the image's edge; mirrored pixels there keep the border
        // from blending with emptiness.
        attrs.SetWrapMode(Gdiplus::WrapModeTileFlipXY, Gdiplus::Color(0xFF000000));
        Rect box = pageBox.ToEnclosingRect();
        Gdiplus::Rect dst(box.x, box.y, box.dx, box.dy);
        EnterCriticalSection(&engine->bitmapLock);
        // The source is the whole bitmap and dst the whole page in page units, so a 1000 x 750
        // bitmap of a 4000 x 3000 page is stretched to the same place as the full one.
        Gdiplus::Status st = g.DrawImage(bmp, dst, 0, 0, bmpSize.dx, bmpSize.dy, Gdiplus::UnitPixel, &attrs);
        LeaveCriticalSection(&engine->bitmapLock);
        ok = g.GetLastStatus() == Ok && st == Ok;
        g.Flush(Gdiplus::FlushIntentionSync);
        SelectObject(hdc, prev);
    }
    if (hdc) {
        DeleteDC(hdc);
    }
    if (!ok) {
        DeleteObject(hbmp);
        CloseHandle(hMap);
        return nullptr;
    }
    return new RenderedBitmap(hbmp, size, hMap);
}

RenderedBitmap* EngineImages::RenderPage(RenderPageArgs& args) {
    int reduction = ReductionForZoom(args.pageNo, args.zoom);
    ImagePage* page = GetPage(args.pageNo, false, reduction);
    // A reduced decode can fail; the full-size page is then tried before giving up.
    if (!page && reduction > 0) {
        page = GetPage(args.pageNo);
    }
    if (!page) {
        return nullptr;
    }
    i64 start = TimeStampNow();
    RectF pageBox = PageMediabox(args.pageNo);
    RectF area = args.pageRect ? *args.pageRect : pageBox;
    // A 600 x 800 page at zoom 0.5 turned by 90 gives 400 x 300 pixels.
    Rect screen = Transform(area, args.pageNo, args.zoom, args.rotation).ToEnclosingRect();
    Gdiplus::Matrix m;
    GetTransform(m, args.pageNo, args.zoom, args.rotation);
    RenderedBitmap* res = nullptr;
    if (!screen.IsEmpty() && screen.dx > 0 && screen.dy > 0) {
        res = DrawPageBitmap(this, page->bmp, page->size, pageBox, screen, m);
    }
    // Not before the draw: another thread may evict the page meanwhile, and this reference keeps
    // its bitmap.
    DropPage(page, false);
    double ms = ElapsedMs(start);
    if (ms > kSlowImageRenderMs) {
        logf("EngineImages::RenderPage() in %.2f ms\n", ms);
    }
    return res;
}

namespace {

// reads 24-bit colours of a locked bitmap for the margin scan
struct MarginScan {
    BitmapData& d;
    int bpp;
    u32 At(int x, int y) const {
        if (ReportIfCond(x < 0 || x >= (int)d.Width || y < 0 || y >= (int)d.Height,
                         "x < 0 || x >= (int)bmpData.Width || y < 0 || y >= (int)bmpData.Height", true)) {
            return 0;
        }
        const u8* p = (const u8*)d.Scan0 + (size_t)y * (size_t)d.Stride + (size_t)x * (size_t)bpp;
        // The bytes lie blue, green, red. With the mask, 0xFFFFFF and 0xFAFBFC both read as
        // 0xF8F8F8 and count as one colour.
        return ((u32)p[2] << 16 | (u32)p[1] << 8 | p[0]) & kMarginColorMask;
    }
    bool ColumnIs(int x, int h, int sy, u32 c) const {
        for (int y = 0; y <= h - sy; y += sy) {
            if (At(x, y) != c) {
                return false;
            }
        }
        return true;
    }
    bool RowIs(int y, int x0, int x1, int sx, u32 c) const {
        for (int x = x0; x <= x1; x += sx) {
            if (At(x, y) != c) {
                return false;
            }
        }
        return true;
    }
};

// the part of the page that is not margin of one colour, in pixels
Rect TrimMargins(BitmapData& d, int bpp) {
    int w = (int)d.Width, h = (int)d.Height;
    // 399 columns give a step of 1, 400 a step of 2, 1000 a step of 5.
    int sx = w < kMarginScanFullBelow ? 1 : w / kMarginScanSteps;
    int sy = h < kMarginScanFullBelow ? 1 : h / kMarginScanSteps;
    MarginScan s{d, bpp};
    Rect r(0, 0, w, h);
    // Each side is compared with the colour at the middle of its own edge, so the margins may
    // differ in colour.
    u32 c = s.At(0, h / 2);
    // The next column is tested before the box moves onto it, so the last matching column stays
    // inside. At w 1000, r.x stops at 250 at the latest.
    while (r.x < w / 4 && r.dx > w / 2 && s.ColumnIs(r.x + sx, h, sy, c)) {
        r.x += sx;
        r.dx -= sx;
    }
    c = s.At(w - 1, h / 2);
    while (r.dx > w / 2 && s.ColumnIs(r.x + r.dx - sx - 1, h, sy, c)) {
        r.dx -= sx;
    }
    c = s.At(w / 2, 0);
    // Only the columns left by the side trimming are compared, so coloured bands removed there no
    // longer stop a row.
    while (r.y < h / 4 && r.dy > h / 2 && s.RowIs(r.y + sy, r.x, r.x + r.dx - sx, sx, c)) {
        r.y += sy;
        r.dy -= sy;
    }
    c = s.At(w / 2, h - 1);
    while (r.dy > h / 2 && s.RowIs(r.y + r.dy - sy - 1, r.x, r.x + r.dx - sx, sx, c)) {
        r.dy -= sy;
    }
    return r;
}

} // namespace

RectF EngineImages::PageContentBox(int pageNo, RenderTarget) {
    // tryOnly keeps this from decoding: a page whose full-size bitmap is not cached has an empty
    // box for now.
    ImagePage* page = GetPage(pageNo, true);
    if (!page) {
        return {};
    }
    RectF res;
    {
        ScopedCritSec scope(&bitmapLock);
        Bitmap* bmp = page->bmp;
        int w = page->size.dx, h = page->size.dy;
        if (w < kMinTrimmedSide || h < kMinTrimmedSide) {
            res = RectF(0, 0, (float)w, (float)h);
        } else {
            Gdiplus::PixelFormat fmt = bmp->GetPixelFormat();
            bool is32 = fmt == PixelFormat32bppARGB || fmt == PixelFormat32bppPARGB || fmt == PixelFormat32bppRGB;
            // 32-bit pixels are read as they are; others are converted to 24-bit. Both begin with
            // blue, green, red, so At needs only the pixel size.
            Gdiplus::PixelFormat lockFmt = is32 ? fmt : PixelFormat24bppRGB;
            BitmapData data{};
            Gdiplus::Rect all(0, 0, w, h);
            // a bitmap that cannot be read has no content box
            if (bmp->LockBits(&all, Gdiplus::ImageLockModeRead, lockFmt, &data) == Ok) {
                res = RectF::FromRect(TrimMargins(data, is32 ? 4 : 3));
                bmp->UnlockBits(&data);
            }
        }
    }
    DropPage(page, false);
    return res;
}

SmallArray<IPageElement*> EngineImages::GetElements(int pageNo) {
    if (ReportIf(pageNo < 1 || pageNo > pageCount)) {
        return SmallArray<IPageElement*>();
    }
    // Fetched before lock is taken, as it may have to read the image.
    RectF box = PageMediabox(pageNo);
    ScopedCritSec scope(&lock);
    ImagePageInfo* pi = pages[pageNo - 1];
    if (pi->allElements.IsEmpty()) {
        pi->allElements.Append(new ImagePageElement(pageNo, RectF(0, 0, box.dx, box.dy)));
    }
    // The pointers stay the engine's: later calls return the same elements and the destructor
    // deletes them.
    return pi->allElements;
}

IPageElement* EngineImages::GetElementAtPos(int pageNo, PointF pt) {
    if (!PageMediabox(pageNo).Contains(pt)) {
        return nullptr;
    }
    SmallArray<IPageElement*> els = GetElements(pageNo);
    return els.IsEmpty() ? nullptr : els[0];
}

RenderedBitmap* EngineImages::GetImageForPageElement(IPageElement* el) {
    if (ReportIfCond(!el || el->GetKind() != kindPageElementImage, "pel->GetKind() != kindPageElementImage", true)) {
        return nullptr;
    }
    ImagePage* page = GetPage(el->pageNo);
    if (!page) {
        return nullptr;
    }
    HBITMAP hbmp = nullptr;
    Size size;
    Gdiplus::Status st;
    {
        ScopedCritSec scope(&bitmapLock);
        size = page->size;
        // Makes a separate GDI bitmap, transparent parts against white, so the cached page can be
        // given back.
        st = page->bmp->GetHBITMAP(Gdiplus::Color(0xFF, 0xFF, 0xFF, 0xFF), &hbmp);
    }
    DropPage(page, false);
    if (st != Ok || !hbmp) {
        return nullptr;
    }
    return new RenderedBitmap(hbmp, size);
}

bool EngineImages::BenchLoadPage(int pageNo) {
    ImagePage* page = GetPage(pageNo);
    if (page) {
        DropPage(page, false);
    }
    return page != nullptr;
}

ByteSlice EngineImages::GetFileData() {
    return GetStreamOrFileData(stream, FilePath());
}

bool EngineImages::SaveFileAs(const char* path) {
    // A document opened from a stream has no path and, like a failed copy, goes on to writing its
    // bytes.
    if (FilePath() && file::Copy(path, FilePath(), false)) {
        return true;
    }
    ByteSlice data = GetFileData();
    if (!data.d) {
        return false;
    }
    bool ok = file::WriteFile(path, data);
    free(data.d);
    return ok;
}

PageText EngineImages::ExtractPageText(int) {
    return {};
}

bool EngineImages::HasClipOptimizations(int) {
    return false;
}

TocTree* NewFlatPageToc(const StrVec& titles) {
    // The root carries no title and page 0; without titles it has no children.
    auto root = new TocItem(nullptr, nullptr, 0);
    TocItem* last = nullptr;
    for (int i = 0; i < titles.Size(); i++) {
        auto item = new TocItem(root, titles.At(i), i + 1);
        item->id = i + 1;
        if (last) {
            last->next = item;
        } else {
            root->child = item;
        }
        last = item;
    }
    return new TocTree(root);
}
