// Image decoding through MuPDF, TGA/WebP, WIC and GDI+, and the header-only
// image size.
#include "base/ImageDecoding.h"

#include "base/ByteReader.h"
#include "base/ComStream.h"
#include "base/File.h"
#include "base/FileKinds.h"
#include "base/Log.h"

#include <wincodec.h>

extern "C" {
#include <mupdf/fitz.h>
#include <webp/decode.h>
// MuPDF declares these privately
void fz_load_jpeg_info(fz_context* ctx, const unsigned char* data, size_t size, int* w, int* h, int* xres,
                       int* yres, fz_colorspace** cspace, uint8_t* orientation);
void fz_convert_pixmap_samples(fz_context* ctx, const fz_pixmap* src, fz_pixmap* dst, fz_colorspace* prf,
                               const fz_default_colorspaces* default_cs, fz_color_params color_params,
                               int copy_spots);
}

using Gdiplus::ARGB;
using Gdiplus::Bitmap;
using Gdiplus::BitmapData;
using Gdiplus::Color;
using Gdiplus::ImageCodecInfo;
using Gdiplus::ImageLockModeWrite;
using Gdiplus::Ok;
using Gdiplus::PixelFormat;
using Gdiplus::PropertyItem;
using Gdiplus::REAL;
using Gdiplus::RotateFlipType;
using Gdiplus::Status;

namespace {

// EXIF tag of the orientation
constexpr PROPID kPropIdOrientation = 0x0112;
// the buffer the GDI+ orientation property is read into
constexpr UINT kOrientationPropBufSize = 64;
constexpr size_t kMinMupdfImageLen = 12;
// the JP2 signature box that starts a JPEG 2000 file
const u8 kJp2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr size_t kMaxMupdfImageLen = 0x7FFFFFFF;
// GDI+ frame dimensions are GUIDs; a flat 32-bit ARGB copy has one frame
constexpr PixelFormat kArgb = PixelFormat32bppARGB;

template <typename T>
void SafeRelease(T** p) {
    if (*p) {
        (*p)->Release();
        *p = nullptr;
    }
}

bool IsBelievableSide(i64 v) {
    return v > 0 && v <= kMaxImageHeaderSide;
}

// a bitmap locked for writing in one format, unlocked by its destructor
struct LockedBitmap {
    Bitmap* bmp = nullptr;
    BitmapData data{};
    bool locked = false;
    LockedBitmap(Bitmap* b, PixelFormat fmt) : bmp(b) {
        Gdiplus::Rect r(0, 0, (INT)b->GetWidth(), (INT)b->GetHeight());
        locked = b->LockBits(&r, ImageLockModeWrite, fmt, &data) == Ok;
    }
    bool Unlock() {
        if (!locked) {
            return false;
        }
        locked = false;
        return bmp->UnlockBits(&data) == Ok;
    }
    ~LockedBitmap() {
        Unlock();
    }
};

// a new bitmap of that size and format, or null
Bitmap* NewBitmap(int w, int h, PixelFormat fmt) {
    if (w <= 0 || h <= 0 || ExceedsImagePixelBudget(Size(w, h))) {
        return nullptr;
    }
    auto bmp = new Bitmap(w, h, fmt);
    if (!bmp || bmp->GetLastStatus() != Ok) {
        delete bmp;
        return nullptr;
    }
    return bmp;
}

// a copy of the whole bitmap in fmt (dropping extra frames); null on failure
Bitmap* CloneWhole(Bitmap* bmp, PixelFormat fmt) {
    Bitmap* res = bmp->Clone(0, 0, (INT)bmp->GetWidth(), (INT)bmp->GetHeight(), fmt);
    if (res && res->GetLastStatus() != Ok) {
        delete res;
        res = nullptr;
    }
    return res;
}

bool ApplyOrientation(Bitmap* bmp, int orientation) {
    RotateFlipType rf = ExifOrientationRotateFlip(orientation);
    if (rf == Gdiplus::RotateNoneFlipNone) {
        return true;
    }
    return bmp->RotateFlip(rf) == Ok;
}

// the EXIF orientation GDI+ read, 0 when there is none
int GdiplusOrientation(Bitmap* bmp) {
    UINT size = bmp->GetPropertyItemSize(kPropIdOrientation);
    if (size == 0) {
        return 0;
    }
    if (ReportIf(size > kOrientationPropBufSize)) {
        return 0;
    }
    alignas(8) u8 buf[kOrientationPropBufSize];
    auto item = (PropertyItem*)buf;
    if (bmp->GetPropertyItem(kPropIdOrientation, size, item) != Ok || !item->value || item->length < 2) {
        return 0;
    }
    return *(u16*)item->value;
}

// The orientation from WIC's metadata, only from an integer value: another
// variant type would be read as garbage (or a pointer).
int WicOrientation(IWICBitmapFrameDecode* frame) {
    IWICMetadataQueryReader* reader = nullptr;
    if (FAILED(frame->GetMetadataQueryReader(&reader)) || !reader) {
        return 0;
    }
    PROPVARIANT v;
    PropVariantInit(&v);
    int res = 0;
    if (SUCCEEDED(reader->GetMetadataByName(L"/app1/ifd/{ushort=274}", &v))) {
        switch (v.vt) {
            case VT_UI1:
                res = v.bVal;
                break;
            case VT_UI2:
                res = v.uiVal;
                break;
            case VT_I2:
                res = v.iVal;
                break;
            case VT_UI4:
                res = (int)v.ulVal;
                break;
            case VT_I4:
                res = v.lVal;
                break;
            default:
                break;
        }
    }
    PropVariantClear(&v);
    reader->Release();
    return res;
}

struct WicObjects {
    IStream* stream = nullptr;
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    ~WicObjects() {
        SafeRelease(&converter);
        SafeRelease(&frame);
        SafeRelease(&decoder);
        SafeRelease(&factory);
        SafeRelease(&stream);
    }
};

// the first frame through WIC, in 32-bit ARGB
Bitmap* DecodeWithWicInitialized(WicObjects& wic) {
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_ALL, IID_IWICImagingFactory,
                                  (void**)&wic.factory);
    if (FAILED(hr) ||
        FAILED(wic.factory->CreateDecoderFromStream(wic.stream, nullptr, WICDecodeMetadataCacheOnDemand,
                                                    &wic.decoder)) ||
        FAILED(wic.decoder->GetFrame(0, &wic.frame))) {
        return nullptr;
    }
    int orientation = WicOrientation(wic.frame);
    UINT w = 0, h = 0;
    double xres = 0, yres = 0;
    if (FAILED(wic.factory->CreateFormatConverter(&wic.converter)) ||
        FAILED(wic.converter->Initialize(wic.frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                         0.0, WICBitmapPaletteTypeCustom)) ||
        FAILED(wic.converter->GetSize(&w, &h)) || FAILED(wic.converter->GetResolution(&xres, &yres))) {
        return nullptr;
    }
    // before the pixels are decoded or anything is allocated for them
    if (w > (UINT)INT_MAX || h > (UINT)INT_MAX || ExceedsImagePixelBudget(Size((int)w, (int)h))) {
        logf("BitmapFromDataWindows: %ux%u pixels is too large\n", w, h);
        return nullptr;
    }
    Bitmap* bmp = NewBitmap((int)w, (int)h, kArgb);
    if (!bmp) {
        return nullptr;
    }
    bool ok;
    {
        LockedBitmap lock(bmp, kArgb);
        ok = lock.locked &&
             SUCCEEDED(wic.converter->CopyPixels(nullptr, (UINT)lock.data.Stride,
                                                 (UINT)lock.data.Stride * lock.data.Height, (BYTE*)lock.data.Scan0));
        ok = lock.Unlock() && ok;
    }
    ok = ok && ApplyOrientation(bmp, orientation);
    Bitmap* res = ok ? CloneWhole(bmp, kArgb) : nullptr;
    delete bmp;
    // set on the copy: not every GDI+ copies the resolution along
    if (res && res->SetResolution((REAL)xres, (REAL)yres) != Ok) {
        delete res;
        res = nullptr;
    }
    return res;
}

Bitmap* BitmapFromDataWic(const ByteSlice& data) {
    IStream* stream = CreateStreamFromData(data);
    if (!stream) {
        return nullptr;
    }
    // COM may already be up on this thread in another mode: then we use it
    // as it is and must not uninitialize it
    HRESULT hrInit = CoInitialize(nullptr);
    Bitmap* res;
    {
        WicObjects wic;
        wic.stream = stream;
        res = DecodeWithWicInitialized(wic);
    }
    if (hrInit == S_OK || hrInit == S_FALSE) {
        CoUninitialize();
    }
    return res;
}

// --- MuPDF

struct MupdfContextLocks {
    MupdfContextLocks* self = nullptr;
    void (*lock)(void* user, int lock) = nullptr;
    void (*unlock)(void* user, int lock) = nullptr;
    CRITICAL_SECTION cs[FZ_LOCK_MAX];
    fz_context* ctx = nullptr;
};

void LockMupdfContext(void* user, int lock) {
    EnterCriticalSection(&((MupdfContextLocks*)user)->cs[lock]);
}

void UnlockMupdfContext(void* user, int lock) {
    LeaveCriticalSection(&((MupdfContextLocks*)user)->cs[lock]);
}

// A copy of a decoded pixmap in premultiplied 32-bit ARGB; throws on failure.
Bitmap* BitmapFromPixmap(fz_context* ctx, fz_pixmap* pix) {
    Bitmap* volatile res = nullptr;
    fz_pixmap* volatile bgr = nullptr;
    fz_try(ctx) {
        // MuPDF's alpha is premultiplied: GDI+ gets it as such, and a
        // pixmap without alpha comes out opaque
        bgr = fz_new_pixmap(ctx, fz_device_bgr(ctx), pix->w, pix->h, nullptr, 1);
        bgr->xres = pix->xres;
        bgr->yres = pix->yres;
        fz_convert_pixmap_samples(ctx, pix, bgr, nullptr, nullptr, fz_default_color_params, 1);
        Bitmap* bmp = NewBitmap(bgr->w, bgr->h, PixelFormat32bppPARGB);
        if (!bmp) {
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot create a %dx%d bitmap", bgr->w, bgr->h);
        }
        bmp->SetResolution((REAL)bgr->xres, (REAL)bgr->yres);
        LockedBitmap lock(bmp, PixelFormat32bppPARGB);
        if (lock.locked) {
            for (int y = 0; y < bgr->h; y++) {
                memcpy((u8*)lock.data.Scan0 + (size_t)y * (size_t)lock.data.Stride,
                       bgr->samples + (size_t)y * (size_t)bgr->stride, (size_t)bgr->w * 4);
            }
        }
        if (lock.Unlock()) {
            res = bmp;
        } else {
            delete bmp;
        }
    }
    fz_always(ctx) {
        fz_drop_pixmap(ctx, bgr);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    return res;
}

// MuPDF numbers the EXIF orientations its own way (by turns counter-clockwise,
// then the same after a flip); the EXIF value of each, 0 for none
int ExifOrientationFromMupdf(int orientation) {
    static const int kExif[9] = {0, 1, 8, 3, 6, 2, 5, 4, 7};
    return orientation >= 0 && orientation <= 8 ? kExif[orientation] : 0;
}

void ThrowIfOverBudget(fz_context* ctx, int w, int h) {
    if (w <= 0 || h <= 0 || ExceedsImagePixelBudget(Size(w, h))) {
        fz_throw(ctx, FZ_ERROR_LIMIT, "a %dx%d image is too large", w, h);
    }
}

// Any format MuPDF recognizes but JPEG: the header is read first and its size
// judged before the pixels are decoded.
Bitmap* BitmapFromImageDataMupdf(fz_context* ctx, const ByteSlice& data) {
    Bitmap* volatile res = nullptr;
    fz_buffer* volatile buf = nullptr;
    fz_image* volatile img = nullptr;
    fz_pixmap* volatile pix = nullptr;
    fz_try(ctx) {
        buf = fz_new_buffer_from_copied_data(ctx, data.d, data.size);
        img = fz_new_image_from_buffer(ctx, buf);
        ThrowIfOverBudget(ctx, img->w, img->h);
        pix = fz_get_pixmap_from_image(ctx, img, nullptr, nullptr, nullptr, nullptr);
        ThrowIfOverBudget(ctx, pix->w, pix->h);
        res = BitmapFromPixmap(ctx, pix);
    }
    fz_always(ctx) {
        fz_drop_pixmap(ctx, pix);
        fz_drop_image(ctx, img);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
    }
    return res;
}

// whether the EXIF orientation (as EXIF numbers it) turns the image by a
// quarter, so that its sides swap
bool OrientationSwapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

} // namespace

int JpegScanCount(const ByteSlice& data) {
    const u8* d = data.d;
    size_t n = data.size;
    if (!d || n < 4 || d[0] != 0xFF || d[1] != 0xD8) {
        return 0;
    }
    int scans = 0;
    size_t pos = 2;
    while (pos + 1 < n) {
        if (d[pos] != 0xFF || d[pos + 1] == 0xFF) {
            // a fill byte, or bytes a damaged file has between segments
            pos++;
            continue;
        }
        u8 marker = d[pos + 1];
        if (marker == 0xD9) {
            break; // end of image
        }
        bool standalone = marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
        if (standalone || marker == 0x00) {
            pos += 2;
            continue;
        }
        if (pos + 4 > n) {
            break;
        }
        size_t len = ((size_t)d[pos + 2] << 8) | d[pos + 3];
        if (len < 2 || len > n - pos - 2) {
            break;
        }
        pos += 2 + len;
        if (marker != 0xDA) {
            continue;
        }
        scans++;
        // the scan's data ends at the first marker that is neither a stuffed
        // 0xFF nor a restart
        while (pos + 1 < n) {
            u8 next = d[pos + 1];
            if (d[pos] == 0xFF && next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) {
                break;
            }
            pos++;
        }
    }
    return scans;
}

namespace {

// A baseline or progressive JPEG: the rows come out of MuPDF's DCT decoder,
// which reduces by 2^reduction (0..kMaxJpegReduction) while it decodes.
// fullSize, when given, gets the turned size at no reduction.
Bitmap* BitmapFromJpegDataMupdf(fz_context* ctx, const ByteSlice& data, int reduction, Size* fullSize) {
    Bitmap* volatile res = nullptr;
    fz_stream* volatile stm = nullptr;
    fz_colorspace* volatile cs = nullptr;
    Bitmap* volatile bmp = nullptr;
    u8* volatile row = nullptr;
    volatile bool locked = false;
    volatile int orientation = 0;
    BitmapData lockData{};
    fz_try(ctx) {
        int w = 0, h = 0, xres = 0, yres = 0;
        fz_colorspace* csOut = nullptr;
        uint8_t orientationOut = 0;
        fz_load_jpeg_info(ctx, data.d, data.size, &w, &h, &xres, &yres, &csOut, &orientationOut);
        orientation = ExifOrientationFromMupdf(orientationOut);
        cs = csOut;
        int n = fz_colorspace_n(ctx, cs);
        PixelFormat fmt = n == 4 ? PixelFormat32bppCMYK : PixelFormat24bppRGB;
        if ((n != 1 && n != 3 && n != 4) || w <= 0 || h <= 0) {
            fz_throw(ctx, FZ_ERROR_GENERIC, "unsupported JPEG");
        }
        // the budget holds for the whole image: a smaller view of it must not
        // open what the full view would refuse
        if (ExceedsImagePixelBudget(Size(w, h))) {
            fz_throw(ctx, FZ_ERROR_GENERIC, "%dx%d pixels is too large", w, h);
        }
        int scans = JpegScanCount(data);
        if (scans > kMaxJpegScans) {
            fz_throw(ctx, FZ_ERROR_LIMIT, "%d scans are too many", scans);
        }
        if (fullSize) {
            *fullSize = OrientationSwapsSides(orientation) ? Size(h, w) : Size(w, h);
        }
        // libjpeg rounds a reduced side up
        int divisor = 1 << reduction;
        w = (w + divisor - 1) / divisor;
        h = (h + divisor - 1) / divisor;
        if (gJpegDecodeHook) {
            gJpegDecodeHook(reduction, Size(w, h));
        }
        bmp = NewBitmap(w, h, fmt);
        if (!bmp) {
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot create a %dx%d bitmap", w, h);
        }
        bmp->SetResolution((REAL)xres, (REAL)yres);
        stm = fz_open_dctd(ctx, fz_open_memory(ctx, data.d, data.size), -1, 1, reduction, nullptr);
        row = (u8*)fz_malloc(ctx, (size_t)w * (size_t)n);
        Gdiplus::Rect all(0, 0, w, h);
        if (bmp->LockBits(&all, ImageLockModeWrite, fmt, (BitmapData*)&lockData) != Ok) {
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot lock the bitmap");
        }
        locked = true;
        int outBpp = n == 4 ? 4 : 3;
        for (int y = 0; y < h; y++) {
            size_t rowLen = (size_t)w * (size_t)n;
            if (fz_read(ctx, stm, row, rowLen) < rowLen) {
                fz_throw(ctx, FZ_ERROR_GENERIC, "insufficient data for image");
            }
            u8* dst = (u8*)lockData.Scan0 + (size_t)y * (size_t)lockData.Stride;
            for (int x = 0; x < w; x++) {
                const u8* s = row + (size_t)x * (size_t)n;
                u8* d = dst + (size_t)x * (size_t)outBpp;
                if (n == 3) {
                    d[0] = s[2];
                    d[1] = s[1];
                    d[2] = s[0];
                } else if (n == 1) {
                    d[0] = d[1] = d[2] = s[0];
                } else {
                    for (int i = 0; i < 4; i++) {
                        d[i] = 255 - s[i];
                    }
                }
            }
        }
        locked = false;
        if (bmp->UnlockBits((BitmapData*)&lockData) != Ok) {
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot unlock the bitmap");
        }
        if (!ApplyOrientation(bmp, orientation)) {
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot turn the bitmap");
        }
        res = bmp;
        bmp = nullptr;
    }
    fz_always(ctx) {
        if (locked) {
            bmp->UnlockBits(&lockData);
        }
        fz_free(ctx, row);
        fz_drop_stream(ctx, stm);
        fz_drop_colorspace(ctx, cs);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
    }
    delete bmp;
    return res;
}

// --- header sizes

Size BmpSize(const ByteReader& r, size_t len) {
    if (len <= 53) {
        return {};
    }
    return Size((int)(i32)r.DWordLE(18), (int)abs((i32)r.DWordLE(22)));
}

Size GifSize(const ByteReader& r, size_t len) {
    if (len <= 12) {
        return {};
    }
    size_t pos = 13;
    u8 flags = r.Byte(10);
    if (flags & 0x80) {
        pos += 3 * ((size_t)1 << ((flags & 7) + 1));
    }
    // the first zero byte at or after from, then the position after it
    auto afterZero = [&](size_t from, size_t* next) {
        const u8* z = r.FindByte(from, 0);
        if (!z) {
            return false;
        }
        *next = (size_t)(z - r.d) + 1;
        return true;
    };
    while (pos + 8 < len) {
        u8 b = r.Byte(pos);
        u8 b2 = r.Byte(pos + 1);
        if (b == 0x2C) {
            return Size(r.WordLE(pos + 5), r.WordLE(pos + 7));
        }
        if (b != 0x21) {
            break;
        }
        if (b2 == 0xF9) {
            pos += 8;
        } else if (b2 == 0xFE) {
            if (!afterZero(pos + 2, &pos)) {
                break;
            }
        } else if (b2 == 0x01 && pos + 15 < len) {
            if (!afterZero(pos + 15, &pos)) {
                break;
            }
        } else if (b2 == 0xFF && pos + 14 < len) {
            if (!afterZero(pos + 14, &pos)) {
                break;
            }
        } else {
            break;
        }
    }
    return {};
}

Size JpegSize(const ByteReader& r, size_t len) {
    size_t pos = 2;
    while (pos + 9 < len && r.Byte(pos) == 0xFF) {
        u8 m = r.Byte(pos + 1);
        if ((m >= 0xC0 && m <= 0xC3) || (m >= 0xC9 && m <= 0xCB)) {
            return Size(r.WordBE(pos + 7), r.WordBE(pos + 5));
        }
        pos += 2 + r.WordBE(pos + 2);
    }
    return {};
}

// The width and height tags of the IFD at idx; *next gets the offset of
// the following IFD (0 when there is none), *orientation (when given) the
// EXIF orientation tag (0 when there is none).
Size IfdSize(const ByteReader& r, size_t len, size_t idx, bool isBE, bool isJXR, size_t* next,
             int* orientation = nullptr) {
    u16 widthTag = isJXR ? 0xBC80 : 0x100;
    u16 heightTag = isJXR ? 0xBC81 : 0x101;
    u16 count = len >= 2 && idx <= len - 2 ? r.Word(idx, isBE) : 0;
    *next = len >= 4 && idx + 2 + (size_t)count * 12 <= len - 4 ? r.DWord(idx + 2 + (size_t)count * 12, isBE) : 0;
    Size res;
    for (idx += 2; count > 0 && idx <= len - 12; count--, idx += 12) {
        u16 tag = r.Word(idx, isBE);
        u16 type = r.Word(idx + 2, isBE);
        if (orientation && tag == kPropIdOrientation && type == 3 && r.DWord(idx + 4, isBE) == 1) {
            *orientation = r.Word(idx + 8, isBE);
        }
        if (r.DWord(idx + 4, isBE) != 1 || (tag != widthTag && tag != heightTag)) {
            continue;
        }
        int v = 0;
        if (type == 4) {
            v = (int)r.DWord(idx + 8, isBE);
        } else if (type == 3) {
            v = r.Word(idx + 8, isBE);
        } else if (type == 1) {
            v = r.Byte(idx + 8);
        }
        (tag == widthTag ? res.dx : res.dy) = v;
    }
    return res;
}

Size TiffOrJxrSize(const ByteReader& r, size_t len) {
    if (len <= 9) {
        return {};
    }
    bool isBE = r.Byte(0) == 'M';
    bool isJXR = r.Byte(2) == 0xBC;
    ReportIf((!isBE && r.Byte(0) != 'I') || (isJXR && isBE));
    size_t next = 0;
    return IfdSize(r, len, r.DWord(4, isBE), isBE, isJXR, &next);
}

Size Jp2Size(const ByteReader& r, size_t len) {
    if (len <= 31) {
        return {};
    }
    size_t pos = 0;
    while (pos < len - 32) {
        u32 boxLen = r.DWordBE(pos);
        if (r.DWordBE(pos + 4) == 0x6A703268 /* jp2h */) {
            if (r.DWordBE(pos + 12) != 0x69686472 /* ihdr */ || r.DWordBE(pos + 8) > boxLen - 8) {
                return {};
            }
            return Size((int)r.DWordBE(pos + 20), (int)r.DWordBE(pos + 16));
        }
        if (boxLen == 0 || pos + boxLen < pos) {
            break;
        }
        pos += boxLen;
    }
    return {};
}

Size HeaderSizeForKind(Kind kind, const ByteSlice& data) {
    ByteReader r(data);
    size_t len = data.size;
    if (kind == kindFileBmp) {
        return BmpSize(r, len);
    }
    if (kind == kindFileGif) {
        return GifSize(r, len);
    }
    if (kind == kindFileJpeg) {
        return JpegSize(r, len);
    }
    if (kind == kindFileJxr || kind == kindFileTiff) {
        return TiffOrJxrSize(r, len);
    }
    if (kind == kindFilePng) {
        if (len > 23 && r.DWordBE(12) == 0x49484452 /* IHDR */) {
            return Size((int)r.DWordBE(16), (int)r.DWordBE(20));
        }
        return {};
    }
    if (kind == kindFileTga) {
        return len > 15 ? Size(r.WordLE(12), r.WordLE(14)) : Size();
    }
    if (kind == kindFileWebp) {
        if (len > 29 && r.DWordBE(12) == 0x56503820 /* "VP8 " */) {
            return Size(r.WordLE(26) & 0x3FFF, r.WordLE(28) & 0x3FFF);
        }
        return WebpSizeFromData(data);
    }
    if (kind == kindFileJp2) {
        return Jp2Size(r, len);
    }
    return {};
}

// MuPDF's FZ_IMAGE_ type of data, FZ_IMAGE_UNKNOWN for what it does not read
// or leaves to the system: JPEG XR, and GIF, whose animations MuPDF
// composes into their last frame (the first is the one shown)
int MupdfImageFormat(const ByteSlice& data) {
    if (!data.d || data.size < kMinMupdfImageLen || data.size > kMaxMupdfImageLen) {
        return FZ_IMAGE_UNKNOWN;
    }
    // the signatures MuPDF matches are fixed bytes: no context is needed, but
    // the call wants one, and the cheapest is a bare one of our own
    static fz_context* ctx = NewMupdfContext(0);
    if (!ctx) {
        return FZ_IMAGE_UNKNOWN;
    }
    u8 head[8];
    memcpy(head, data.d, sizeof(head));
    int format = fz_recognize_image_format(ctx, head);
    switch (format) {
        case FZ_IMAGE_BMP:
        case FZ_IMAGE_JBIG2:
        case FZ_IMAGE_JPEG:
        case FZ_IMAGE_JPX:
        case FZ_IMAGE_PNG:
        case FZ_IMAGE_PNM:
        case FZ_IMAGE_TIFF:
        case FZ_IMAGE_PSD:
            return format;
        default:
            return FZ_IMAGE_UNKNOWN;
    }
}

// the EXIF orientation of page pageIdx of a TIFF, 0 when it has none
int TiffPageOrientation(const ByteSlice& data, int pageIdx) {
    ByteReader r(data);
    bool isBE = r.Byte(0) == 'M';
    size_t idx = r.DWord(4, isBE);
    size_t last = 0;
    for (int i = 0; idx > last && idx < data.size; i++) {
        size_t next = 0;
        int orientation = 0;
        IfdSize(r, data.size, idx, isBE, false, &next, &orientation);
        if (i == pageIdx) {
            return orientation;
        }
        last = idx;
        idx = next;
    }
    return 0;
}

void NoteDecoderEntered() {
    if (gImageDecoderEnteredHook) {
        gImageDecoderEnteredHook();
    }
}

// refuses images whose header says they are too large to decode
bool HeaderWithinBudget(const ByteSlice& data, const char* fnName) {
    Size s = HeaderSizeForKind(GuessFileTypeFromContent(data), data);
    if (ExceedsImagePixelBudget(s)) {
        logf("%s: a %dx%d image is too large\n", fnName, s.dx, s.dy);
        return false;
    }
    return true;
}

} // namespace

RotateFlipType ExifOrientationRotateFlip(int orientation) {
    using namespace Gdiplus;
    static const RotateFlipType kRotateFlip[] = {
        RotateNoneFlipX, Rotate180FlipNone, Rotate180FlipX,   Rotate90FlipX,
        Rotate90FlipNone, Rotate270FlipX,   Rotate270FlipNone,
    };
    if (orientation < 2 || orientation > 8) {
        return RotateNoneFlipNone;
    }
    return kRotateFlip[orientation - 2];
}

bool ExceedsImagePixelBudget(Size size) {
    // a negative side comes from a 32-bit header value above INT_MAX
    if (size.dx < 0 || size.dy < 0) {
        return true;
    }
    return (i64)size.dx * (i64)size.dy > MaxImagePixels();
}

i64 MaxImagePixels() {
    // One image may take 1/64 of the machine's memory as 32-bit pixels (a
    // pixel per 256 bytes): 2^26 pixels up to 16 GB, 2^28 from 64 GB on.
    // Asked once, the answer does not change.
    static i64 budget = [] {
        constexpr i64 kMinPixels = 1LL << 26;
        constexpr i64 kMaxPixels = 1LL << 28;
        MEMORYSTATUSEX ms{};
        ms.dwLength = sizeof(ms);
        if (!GlobalMemoryStatusEx(&ms)) {
            return kMinPixels;
        }
        i64 pixels = (i64)(ms.ullTotalPhys / 256);
        return std::clamp(pixels, kMinPixels, kMaxPixels);
    }();
    return budget;
}

Size WebpSizeFromData(const ByteSlice& data) {
    int w = 0, h = 0;
    if (!data.d || !WebPGetInfo(data.d, data.size, &w, &h)) {
        return {};
    }
    return Size(w, h);
}

Bitmap* BitmapFromWebpData(const ByteSlice& data) {
    Size size = WebpSizeFromData(data);
    if (size.IsEmpty() || ExceedsImagePixelBudget(size)) {
        return nullptr;
    }
    Bitmap* bmp = NewBitmap(size.dx, size.dy, kArgb);
    if (!bmp) {
        return nullptr;
    }
    bool ok;
    {
        LockedBitmap lock(bmp, kArgb);
        size_t bufSize = (size_t)lock.data.Stride * (size_t)size.dy;
        ok = lock.locked &&
             WebPDecodeBGRAInto(data.d, data.size, (u8*)lock.data.Scan0, bufSize, lock.data.Stride) != nullptr;
        ok = lock.Unlock() && ok;
    }
    Bitmap* res = ok ? CloneWhole(bmp, kArgb) : nullptr;
    delete bmp;
    return res;
}

Bitmap* GdiplusBitmapFromStream(IStream* stream) {
    Bitmap* bmp = stream ? Bitmap::FromStream(stream) : nullptr;
    if (!bmp || bmp->GetLastStatus() != Ok) {
        delete bmp;
        return nullptr;
    }
    if (!ApplyOrientation(bmp, GdiplusOrientation(bmp))) {
        delete bmp;
        return nullptr;
    }
    // a missing orientation property leaves a failure status behind
    bmp->GetLastStatus();
    return bmp;
}

Bitmap* GdiplusBitmapFromData(const ByteSlice& data) {
    IStream* stream = CreateStreamFromData(data);
    Bitmap* bmp = GdiplusBitmapFromStream(stream);
    if (stream) {
        stream->Release();
    }
    return bmp;
}

Bitmap* BitmapFromDataWindows(const ByteSlice& data) {
    if (!data.d || data.size == 0 || !HeaderWithinBudget(data, "BitmapFromDataWindows")) {
        return nullptr;
    }
    NoteDecoderEntered();
    Kind kind = GuessFileTypeFromContent(data);
    if (kind == kindFileTga) {
        if (Bitmap* bmp = BitmapFromTgaData(data)) {
            return bmp;
        }
    }
    if (kind == kindFileWebp) {
        if (Bitmap* bmp = BitmapFromWebpData(data)) {
            return bmp;
        }
    }
    bool triedGdiplus = false;
    if (kind == kindFileTiff || kind == kindFileGif) {
        if (Bitmap* bmp = GdiplusBitmapFromData(data)) {
            return bmp;
        }
        triedGdiplus = true;
    }
    if (Bitmap* bmp = BitmapFromDataWic(data)) {
        return bmp;
    }
    return triedGdiplus ? nullptr : GdiplusBitmapFromData(data);
}

fz_context* NewMupdfContext(size_t storeLimit) {
    auto locks = (MupdfContextLocks*)calloc(1, sizeof(MupdfContextLocks));
    if (!locks) {
        return nullptr;
    }
    for (CRITICAL_SECTION& cs : locks->cs) {
        InitializeCriticalSection(&cs);
    }
    locks->self = locks;
    locks->lock = LockMupdfContext;
    locks->unlock = UnlockMupdfContext;
    fz_locks_context lc{locks, LockMupdfContext, UnlockMupdfContext};
    // the version of the headers we were built with: MuPDF refuses another
    locks->ctx = fz_new_context(nullptr, &lc, storeLimit);
    if (!locks->ctx) {
        logf("NewMupdfContext: fz_new_context failed\n");
        for (CRITICAL_SECTION& cs : locks->cs) {
            DeleteCriticalSection(&cs);
        }
        free(locks);
        return nullptr;
    }
    return locks->ctx;
}

void FreeMupdfContext(fz_context* ctx) {
    if (!ctx) {
        return;
    }
    auto locks = (MupdfContextLocks*)ctx->locks.user;
    // a clone shares the record with its base context, which frees it
    bool isClone = ReportIf(ctx != locks->ctx);
    fz_drop_context(ctx);
    if (isClone) {
        return;
    }
    for (CRITICAL_SECTION& cs : locks->cs) {
        DeleteCriticalSection(&cs);
    }
    free(locks);
}

bool IsMupdfImageFormat(const ByteSlice& data) {
    int format = MupdfImageFormat(data);
    return format == FZ_IMAGE_JPEG || format == FZ_IMAGE_JPX;
}

Bitmap* BitmapFromDataMupdf(const ByteSlice& data) {
    int format = MupdfImageFormat(data);
    // a raw JPEG 2000 codestream, without the JP2 signature box, is not read here
    bool isJp2 = format == FZ_IMAGE_JPX && data.size >= sizeof(kJp2Signature) &&
                 memcmp(data.d, kJp2Signature, sizeof(kJp2Signature)) == 0;
    if ((format != FZ_IMAGE_JPEG && !isJp2) || !HeaderWithinBudget(data, "BitmapFromDataMupdf")) {
        return nullptr;
    }
    NoteDecoderEntered();
    fz_context* ctx = NewMupdfContext(0);
    if (!ctx) {
        return nullptr;
    }
    Bitmap* res = nullptr;
    if (format == FZ_IMAGE_JPEG) {
        res = BitmapFromJpegDataMupdf(ctx, data, 0, nullptr);
    } else {
        res = BitmapFromImageDataMupdf(ctx, data);
    }
    FreeMupdfContext(ctx);
    return res;
}

Bitmap* BitmapFromTiffPage(const ByteSlice& data, int pageIdx) {
    if (pageIdx < 0 || MupdfImageFormat(data) != FZ_IMAGE_TIFF) {
        return nullptr;
    }
    SmallArray<Size> sizes;
    // the page must be in the chain and within the budget before MuPDF walks
    // to it and decodes it
    if (TiffPageSizes(data, pageIdx + 1, &sizes) <= pageIdx || ExceedsImagePixelBudget(sizes[pageIdx])) {
        return nullptr;
    }
    fz_context* ctx = NewMupdfContext(0);
    if (!ctx) {
        return nullptr;
    }
    Bitmap* volatile res = nullptr;
    fz_pixmap* volatile pix = nullptr;
    fz_try(ctx) {
        pix = fz_load_tiff_subimage(ctx, data.d, data.size, pageIdx);
        ThrowIfOverBudget(ctx, pix->w, pix->h);
        res = BitmapFromPixmap(ctx, pix);
    }
    fz_always(ctx) {
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
    }
    FreeMupdfContext(ctx);
    Bitmap* bmp = res;
    if (bmp && !ApplyOrientation(bmp, TiffPageOrientation(data, pageIdx))) {
        delete bmp;
        bmp = nullptr;
    }
    return bmp;
}

void (*gJpegDecodeHook)(int reduction, Size decoded) = nullptr;
void (*gImageDecoderEnteredHook)() = nullptr;

int JpegReductionForScale(float scale) {
    int reduction = 0;
    // a reduced side is rounded up, so a divisor of at most 1/scale never
    // gives fewer pixels than asked for
    while (reduction < kMaxJpegReduction && scale > 0 && (float)(2 << reduction) * scale <= 1.0f) {
        reduction++;
    }
    return reduction;
}

Bitmap* BitmapFromJpegData(const ByteSlice& data, int reduction, Size* fullSize) {
    if (MupdfImageFormat(data) != FZ_IMAGE_JPEG || reduction < 0 || reduction > kMaxJpegReduction ||
        !HeaderWithinBudget(data, "BitmapFromJpegData")) {
        return nullptr;
    }
    NoteDecoderEntered();
    fz_context* ctx = NewMupdfContext(0);
    if (!ctx) {
        return nullptr;
    }
    Bitmap* res = BitmapFromJpegDataMupdf(ctx, data, reduction, fullSize);
    FreeMupdfContext(ctx);
    return res;
}

Bitmap* BitmapFromData(const ByteSlice& data) {
    Kind kind = GuessFileTypeFromContent(data);
    // a damaged JPEG that repeats its scans keeps any decoder busy for
    // minutes: refused before one starts
    if (kind == kindFileJpeg) {
        int scans = JpegScanCount(data);
        if (scans > kMaxJpegScans) {
            logf("BitmapFromData: a JPEG of %d scans is refused\n", scans);
            return nullptr;
        }
    }
    // The system's TIFF decoder walks a page chain that loops back for ever,
    // or faults: a TIFF is decoded by MuPDF from our own walk of the chain,
    // which stops at the loop.
    if (kind == kindFileTiff) {
        return BitmapFromTiffPage(data, 0);
    }
    // the system's decoders first; MuPDF reads the JPEG and JPEG 2000 images
    // they refuse
    if (Bitmap* bmp = BitmapFromDataWindows(data)) {
        return bmp;
    }
    return BitmapFromDataMupdf(data);
}

int TiffPageSizes(const ByteSlice& data, int maxPages, SmallArray<Size>* sizes) {
    if (!data.d || data.size <= 9 || GuessFileTypeFromContent(data) != kindFileTiff) {
        return 0;
    }
    ByteReader r(data);
    bool isBE = r.Byte(0) == 'M';
    size_t idx = r.DWord(4, isBE);
    // offsets must grow: a chain that loops back ends here
    size_t last = 0;
    while (idx > last && idx < data.size && sizes->Isize() < maxPages) {
        size_t next = 0;
        Size s = IfdSize(r, data.size, idx, isBE, false, &next);
        if (!IsBelievableSide(s.dx) || !IsBelievableSide(s.dy)) {
            break;
        }
        sizes->Append(s);
        last = idx;
        idx = next;
    }
    return sizes->Isize();
}

Size BitmapSizeFromHeader(const ByteSlice& data) {
    if (!data.d) {
        return {};
    }
    Size s = HeaderSizeForKind(GuessFileTypeFromContent(data), data);
    if (!IsBelievableSide(s.dx) || !IsBelievableSide(s.dy)) {
        return {};
    }
    return s;
}

Size BitmapSizeFromData(const ByteSlice& data) {
    Size s = BitmapSizeFromHeader(data);
    if (!s.IsEmpty()) {
        return s;
    }
    Bitmap* bmp = BitmapFromData(data);
    if (!bmp) {
        return {};
    }
    s = Size((int)bmp->GetWidth(), (int)bmp->GetHeight());
    delete bmp;
    // a decoder that reads a damaged file leniently is held to the same rule
    // as the header
    if (!IsBelievableSide(s.dx) || !IsBelievableSide(s.dy)) {
        return {};
    }
    return s;
}

static RenderedBitmap* LoadRenderedBitmapWith(const char* path, Bitmap* (*decode)(const ByteSlice&)) {
    if (!path || !*path) {
        return nullptr;
    }
    ByteSlice data = file::ReadFile(path);
    if (!data.d) {
        return nullptr;
    }
    Bitmap* bmp = decode(data);
    free(data.d);
    if (!bmp) {
        return nullptr;
    }
    HBITMAP hbmp = nullptr;
    Size size((int)bmp->GetWidth(), (int)bmp->GetHeight());
    Status st = bmp->GetHBITMAP((ARGB)Color::White, &hbmp);
    delete bmp;
    if (st != Ok || !hbmp) {
        return nullptr;
    }
    return new RenderedBitmap(hbmp, size);
}

RenderedBitmap* LoadRenderedBitmap(const char* path) {
    return LoadRenderedBitmapWith(path, BitmapFromData);
}

RenderedBitmap* LoadRenderedBitmapWindows(const char* path) {
    return LoadRenderedBitmapWith(path, BitmapFromDataWindows);
}

CLSID GetEncoderClsid(const WCHAR* mime) {
    CLSID none{};
    UINT n = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&n, &size) != Ok || size == 0) {
        return none;
    }
    auto codecs = (ImageCodecInfo*)malloc(size);
    if (!codecs) {
        return none;
    }
    CLSID res = none;
    if (Gdiplus::GetImageEncoders(n, size, codecs) == Ok) {
        for (UINT i = 0; i < n; i++) {
            if (codecs[i].MimeType && wcscmp(codecs[i].MimeType, mime) == 0) {
                res = codecs[i].Clsid;
                break;
            }
        }
    }
    free(codecs);
    return res;
}
