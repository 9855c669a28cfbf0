// Layout: an 18-byte header, the image ID, an optional colour map, the
// pixels (raw or run-length packets), and in TGA 2.0 an extension area and a
// 26-byte footer. TGA stores blue, green, red, alpha: GDI+'s byte order.
#include "base/TgaCodec.h"

#include "base/ByteReader.h"
#include "base/Str.h"
#include "base/StrUtil.h"

constexpr size_t kHeaderSize = 18;
constexpr size_t kFooterSize = 26;
constexpr char kFooterSignature[] = "TRUEVISION-XFILE."; // followed by its zero byte
constexpr size_t kSignatureSize = sizeof(kFooterSignature);
// the header, an extension area offset past it, and the footer
constexpr size_t kMinFooterFileSize = 43;
constexpr u32 kMinExtensionOffset = kHeaderSize;
constexpr size_t kMinExtensionSize = 495;
// bytes the reader touches from the extension area's start (495) plus the footer
constexpr size_t kExtensionNeeds = kMinExtensionSize + kFooterSize;
constexpr u16 kMaxWritableSide = 65535;
// a repeat packet of 1 + pixel bytes stands for at most this many pixels
constexpr u64 kMaxPixelsPerPacket = 128;
constexpr u8 kMaxDescriptor = 63;

enum TgaImageType : u8 {
    kTypeColorMapped = 1,
    kTypeTrueColor = 2,
    kTypeGrey = 3,
    kTypeRleColorMapped = 9,
    kTypeRleTrueColor = 10,
    kTypeRleGrey = 11,
};

enum TgaAlpha : int {
    kAlphaIgnored = 0,
    kAlphaStraight = 3,
    kAlphaPremultiplied = 4,
};

// descriptor bits
constexpr u8 kAlphaBitsMask = 0x0F;
constexpr u8 kRightToLeft = 0x10;
constexpr u8 kTopToBottom = 0x20;
constexpr u8 kRlePacketRepeat = 0x80;

// extension area offsets
constexpr size_t kExtAuthor = 2;
constexpr size_t kExtDateTime = 367;
constexpr size_t kExtSoftwareId = 426;
constexpr size_t kExtSoftwareVersion = 467;
constexpr size_t kExtSoftwareLetter = 469;
constexpr size_t kExtAttributesType = 494;
constexpr size_t kExtTextSize = 41;
constexpr size_t kExtDateTimeSize = 12;
// 40 characters of software name plus the longest version suffix, such as " 655.35a" with 8, make
// 48.
constexpr size_t kMaxSoftwareTextLen = 48;

namespace {
struct TgaHeader {
    u8 idLength;
    u8 colorMapType;
    u8 imageType;
    u16 cmFirstEntry;
    u16 cmLength;
    u8 cmEntrySize;
    u16 width;
    u16 height;
    u8 pixelDepth;
    u8 descriptor;
};
} // namespace

// Reads by byte offset, so the struct's padding does not matter. The caller must have checked that
// 18 bytes are there.
static TgaHeader ReadHeader(const u8* d) {
    TgaHeader h;
    h.idLength = d[0];
    h.colorMapType = d[1];
    h.imageType = d[2];
    h.cmFirstEntry = UInt16LE(d + 3);
    h.cmLength = UInt16LE(d + 5);
    h.cmEntrySize = d[7];
    h.width = UInt16LE(d + 12);
    h.height = UInt16LE(d + 14);
    h.pixelDepth = d[16];
    h.descriptor = d[17];
    return h;
}

static bool IsRle(const TgaHeader& h) {
    return h.imageType >= kTypeRleColorMapped;
}

static bool IsColorMapped(const TgaHeader& h) {
    return h.imageType == kTypeColorMapped || h.imageType == kTypeRleColorMapped;
}

static bool IsGrey(const TgaHeader& h) {
    return h.imageType == kTypeGrey || h.imageType == kTypeRleGrey;
}

// Except for grey, picks the GDI+ format whose memory layout matches the stored pixels, so that
// decoding copies bytes without converting colours. A return of 0 rejects the image, which makes
// this the check of type, depth and alpha bits together.
static Gdiplus::PixelFormat TgaPixelFormat(const TgaHeader& h, int alphaMode) {
    u8 t = h.imageType;
    bool known = t == kTypeColorMapped || t == kTypeTrueColor || t == kTypeGrey || t == kTypeRleColorMapped ||
                 t == kTypeRleTrueColor || t == kTypeRleGrey;
    if (!known) {
        return 0;
    }
    int alphaBits = h.descriptor & kAlphaBitsMask;
    if (IsGrey(h)) {
        // grey is widened to three equal bytes
        return h.pixelDepth == 8 && alphaBits == 0 ? PixelFormat24bppRGB : 0;
    }
    int bits = h.pixelDepth;
    if (IsColorMapped(h)) {
        // A mapped image must carry a map; DecodePixel relies on this when it reads colorMap
        // without a null check.
        if (h.colorMapType != 1 || (h.pixelDepth != 8 && h.pixelDepth != 16)) {
            return 0;
        }
        // The pixels are only indexes here, so the map's entry size decides the output: 8-bit
        // pixels with 24-bit entries give a 24-bit bitmap.
        bits = h.cmEntrySize;
    }
    bool useAlpha = alphaMode != kAlphaIgnored && alphaBits != 0;
    switch (bits) {
        case 15:
            return alphaBits == 0 ? PixelFormat16bppRGB555 : 0;
        case 16:
            if (!useAlpha) {
                return PixelFormat16bppRGB555;
            }
            return alphaBits == 1 ? PixelFormat16bppARGB1555 : 0;
        case 24:
            return alphaBits == 0 ? PixelFormat24bppRGB : 0;
        case 32:
            if (!useAlpha) {
                return PixelFormat32bppRGB;
            }
            if (alphaBits != 8) {
                return 0;
            }
            return alphaMode == kAlphaStraight ? PixelFormat32bppARGB : PixelFormat32bppPARGB;
    }
    return 0;
}

static bool HasFooter(const u8* d, size_t n) {
    return n > kMinFooterFileSize && memcmp(d + n - kSignatureSize, kFooterSignature, kSignatureSize) == 0;
}

// the extension area inside the data, or null
static const u8* TgaExtensionArea(const u8* d, size_t n) {
    if (!HasFooter(d, n)) {
        return nullptr;
    }
    // The footer opens with the extension area's offset from the start of the file; 0 means none
    // and fails the next test. The smallest accepted offset, 19, needs a file of at least 19 + 495
    // + 26 = 540 bytes.
    u32 offset = UInt32LE(d + n - kFooterSize);
    if (offset <= kMinExtensionOffset || n < (size_t)offset + kExtensionNeeds) {
        return nullptr;
    }
    const u8* ext = d + offset;
    return UInt16LE(ext) < kMinExtensionSize ? nullptr : ext;
}

// A footer alone is enough, so true does not promise that BitmapFromTgaData can decode the image.
// Without a footer there is no signature, and the header's values are judged instead.
bool IsTga(const ByteSlice& data) {
    if (HasFooter(data.d, data.size)) {
        return true;
    }
    if (data.size <= kHeaderSize - 1) {
        return false;
    }
    TgaHeader h = ReadHeader(data.d);
    return h.colorMapType <= 1 && h.descriptor <= kMaxDescriptor && TgaPixelFormat(h, kAlphaStraight) != 0;
}

// Without an extension area the descriptor's alpha bits are taken as straight alpha. With one, a
// value other than 3 or 4 turns alpha off, so a 32-bit image opens as opaque RGB.
static int AlphaModeFromExtension(const u8* ext) {
    if (!ext) {
        return kAlphaStraight;
    }
    switch (ext[kExtAttributesType]) {
        case kAlphaStraight:
            return kAlphaStraight;
        case kAlphaPremultiplied:
            return kAlphaPremultiplied;
    }
    return kAlphaIgnored;
}

static void TgaCopyPixel(u8* dst, const u8* src, int n) {
    if (n < 2 || n > 4) {
        ReportIf(true);
        return;
    }
    memcpy(dst, src, (size_t)n);
}

// The pixels, the colour map and the decoding state: source position, the
// packet being decoded, and whether the data ran out.
namespace {
// colorMap, curr and end point into the caller's data and own nothing. curr must not pass end,
// because the bytes left are found by subtraction. Once truncated is set it stays set, and no more
// pixels are written.
struct TgaDecoder {
    TgaHeader h;
    const u8* colorMap = nullptr;
    size_t cmEntryBytes = 0;
    const u8* curr = nullptr;
    const u8* end = nullptr;
    int srcBytes = 0; // bytes per source pixel
    int outBytes = 0; // bytes per output pixel
    int packetLeft = 0;
    bool packetRepeats = false;
    bool truncated = false;
};
} // namespace

// Writes at most one output pixel per call and keeps the packet state in dec, so a packet may run
// on into the next row. For the packet byte 0x82 the count is 2 + 1 = 3: three calls read the same
// source pixel, and only the third moves curr past it.
static void DecodePixel(TgaDecoder& dec, u8* dst) {
    const TgaHeader& h = dec.h;
    if (IsRle(h) && dec.packetLeft == 0 && dec.curr < dec.end) {
        u8 packet = *dec.curr++;
        dec.packetRepeats = (packet & kRlePacketRepeat) != 0;
        dec.packetLeft = (packet & ~kRlePacketRepeat) + 1;
    }
    if (dec.truncated || (size_t)(dec.end - dec.curr) < (size_t)dec.srcBytes) {
        dec.truncated = true;
        return;
    }
    if (IsGrey(h)) {
        dst[0] = dst[1] = dst[2] = dec.curr[0];
    } else if (IsColorMapped(h)) {
        int value = dec.srcBytes == 2 ? UInt16LE(dec.curr) : dec.curr[0];
        // Stored values count from cmFirstEntry: with a first entry of 16, the value 18 picks
        // entry 2. An index outside the map leaves dst untouched, but the source still advances so
        // that later pixels stay in step.
        int idx = value - h.cmFirstEntry;
        if (idx >= 0 && idx < h.cmLength) {
            TgaCopyPixel(dst, dec.colorMap + (size_t)idx * dec.cmEntryBytes, dec.outBytes);
        }
    } else {
        TgaCopyPixel(dst, dec.curr, dec.srcBytes);
    }
    if (IsRle(h)) {
        dec.packetLeft--;
        if (dec.packetRepeats && dec.packetLeft > 0) {
            return;
        }
    }
    dec.curr += dec.srcBytes;
}

// The fewest bytes that can hold every pixel: with run-length packets, one
// repeat packet per 128 pixels. Lets a tiny file fail before a huge bitmap
// is created for it.
static bool PixelDataCanFit(const TgaDecoder& dec) {
    // The 64-bit product holds even 65535 x 65535. A 100 x 100 image of 24 bits needs 30000 bytes
    // raw, but only (10000 + 127) / 128 = 79 repeat packets of 4 bytes, 316 in all. Passing is no
    // proof that the data suffices, so DecodePixel still checks as it reads.
    u64 pixels = (u64)dec.h.width * dec.h.height;
    u64 needed = IsRle(dec.h) ? (pixels + kMaxPixelsPerPacket - 1) / kMaxPixelsPerPacket * (1 + dec.srcBytes)
                              : pixels * dec.srcBytes;
    return needed <= (u64)(dec.end - dec.curr);
}

// Locks the bitmap in its own format, so GDI+ has nothing to convert. Truncated data does not end
// the loops: the remaining DecodePixel calls return at once, and the bitmap is unlocked before the
// failure is reported.
static bool DecodePixels(TgaDecoder& dec, Gdiplus::Bitmap& bmp) {
    const TgaHeader& h = dec.h;
    Gdiplus::Rect all(0, 0, h.width, h.height);
    Gdiplus::BitmapData locked;
    if (bmp.LockBits(&all, Gdiplus::ImageLockModeWrite, bmp.GetPixelFormat(), &locked) != Gdiplus::Ok) {
        return false;
    }
    u8* scan0 = (u8*)locked.Scan0;
    for (int r = 0; r < h.height; r++) {
        // Without the top-to-bottom bit the first stored row is the bottom one: with a height of
        // 3, r = 0 goes to row 2.
        int row = (h.descriptor & kTopToBottom) ? r : h.height - 1 - r;
        u8* line = scan0 + (i64)row * locked.Stride;
        for (int i = 0; i < h.width; i++) {
            int col = (h.descriptor & kRightToLeft) ? h.width - 1 - i : i;
            DecodePixel(dec, line + (size_t)col * dec.outBytes);
        }
    }
    bmp.UnlockBits(&locked);
    return !dec.truncated;
}

static void SetAsciiProperty(Gdiplus::Bitmap& bmp, PROPID id, const char* text) {
    if (!*text) {
        return;
    }
    Gdiplus::PropertyItem item;
    item.id = id;
    item.type = PropertyTagTypeASCII;
    item.length = (ULONG)str::Len(text) + 1;
    item.value = (void*)text;
    Gdiplus::Status ok = bmp.SetPropertyItem(&item);
    ReportIf(ok != Gdiplus::Ok);
}

// a zero-terminated text field that holds more than blanks
static bool HasText(const u8* field) {
    bool text = false;
    for (size_t i = 0; i < kExtTextSize; i++) {
        text = text || (field[i] != 0 && field[i] != ' ');
    }
    // The last byte must be zero, so that the field can be read as a C string ending within its 41
    // bytes.
    return text && field[kExtTextSize - 1] == 0;
}

static void ExtensionTexts(const u8* ext, TgaExtensionTexts* t) {
    *t = {};
    static_assert(sizeof(t->author) == kExtTextSize, "the author field whole");
    if (HasText(ext + kExtAuthor)) {
        memcpy(t->author, ext + kExtAuthor, kExtTextSize);
    }
    const u8* dt = ext + kExtDateTime;
    bool hasDate = false;
    for (size_t i = 0; i < kExtDateTimeSize; i++) {
        hasDate = hasDate || dt[i] != 0;
    }
    if (hasDate) {
        char date[64];
        // month, day, year, hour, minute, second
        snprintf(date, sizeof(date), "%04u-%02u-%02u %02u:%02u:%02u", UInt16LE(dt + 4), UInt16LE(dt), UInt16LE(dt + 2),
                 UInt16LE(dt + 6), UInt16LE(dt + 8), UInt16LE(dt + 10));
        // Only a text that exactly fills dateTime with its zero is kept. A number too wide for its
        // place, such as a day of 100, makes the text longer.
        if (str::Len(date) == sizeof(t->dateTime) - 1) {
            memcpy(t->dateTime, date, sizeof(t->dateTime));
        }
    }
    if (HasText(ext + kExtSoftwareId)) {
        Str software;
        software.Append((const char*)ext + kExtSoftwareId);
        u16 version = UInt16LE(ext + kExtSoftwareVersion);
        if (version != 0) {
            char letter = (char)ext[kExtSoftwareLetter];
            char suffix[16];
            // Version 213 with the letter b gives " 2.13b". A blank letter is written as a zero,
            // which ends the suffix there when Append reads it as a C string.
            snprintf(suffix, sizeof(suffix), " %d.%d%c", version / 100, version % 100, letter == ' ' ? 0 : letter);
            software.Append(suffix);
        }
        static_assert(sizeof(t->software) == kMaxSoftwareTextLen + 1, "the software text and its zero");
        str::CopyToBuffer(t->software, (int)sizeof(t->software), software.Get());
    }
}

bool GetTgaExtensionTexts(const ByteSlice& data, TgaExtensionTexts* texts) {
    const u8* ext = TgaExtensionArea(data.d, data.size);
    if (!ext) {
        return false;
    }
    ExtensionTexts(ext, texts);
    return true;
}

static void SetExtensionProperties(Gdiplus::Bitmap& bmp, const u8* ext) {
    TgaExtensionTexts t;
    ExtensionTexts(ext, &t);
    SetAsciiProperty(bmp, PropertyTagArtist, t.author);
    SetAsciiProperty(bmp, PropertyTagDateTime, t.dateTime);
    SetAsciiProperty(bmp, PropertyTagSoftwareUsed, t.software);
}

// The header, map size and format are checked before the bitmap is created, so a bad header costs
// no large allocation. The caller owns the returned bitmap; failures give null.
Gdiplus::Bitmap* BitmapFromTgaData(const ByteSlice& data) {
    const u8* d = data.d;
    size_t n = data.size;
    if (!d || n <= kHeaderSize - 1) {
        return nullptr;
    }
    TgaDecoder dec;
    dec.h = ReadHeader(d);
    dec.curr = d + kHeaderSize + dec.h.idLength;
    dec.end = d + n;
    // The checks below cast end - curr to an unsigned type, where a negative difference would pass
    // for a huge amount of data.
    if (dec.curr > dec.end) {
        return nullptr;
    }
    // The map is stepped over even when the image type does not use it, since it lies before the
    // pixels. Entries round up to whole bytes: 256 entries of 15 bits take 256 * 2 = 512 bytes.
    if (dec.h.colorMapType == 1) {
        // the whole colour map must lie inside the data before any entry is read
        dec.cmEntryBytes = ((size_t)dec.h.cmEntrySize + 7) / 8;
        size_t mapSize = (size_t)dec.h.cmLength * dec.cmEntryBytes;
        if (mapSize > (size_t)(dec.end - dec.curr)) {
            return nullptr;
        }
        dec.colorMap = dec.curr;
        dec.curr += mapSize;
    }
    const u8* ext = TgaExtensionArea(d, n);
    Gdiplus::PixelFormat format = TgaPixelFormat(dec.h, AlphaModeFromExtension(ext));
    if (format == 0 || dec.h.width == 0 || dec.h.height == 0) {
        return nullptr;
    }
    dec.srcBytes = (dec.h.pixelDepth + 7) / 8;
    dec.outBytes = (int)Gdiplus::GetPixelFormatSize(format) / 8;
    // a colour map entry is copied whole into the output pixel
    if ((dec.colorMap && dec.cmEntryBytes != (size_t)dec.outBytes) || !PixelDataCanFit(dec)) {
        return nullptr;
    }
    Gdiplus::Bitmap work(dec.h.width, dec.h.height, format);
    if (work.GetLastStatus() != Gdiplus::Ok || !DecodePixels(dec, work)) {
        return nullptr;
    }
    Gdiplus::Bitmap* res = work.Clone(0, 0, (INT)dec.h.width, (INT)dec.h.height, format);
    // on the copy: a copy does not take the property items along
    if (res && ext) {
        SetExtensionProperties(*res, ext);
    }
    return res;
}

// --- writing

// bytes of a 24-bit pixel
constexpr int kOutPixelBytes = 3;
constexpr int kMaxRunPixels = 128;
// a raw packet looks one pixel past its 128 for the start of a run
constexpr int kMaxRawScan = 129;

static bool SamePixel(const u8* row, int a, int b) {
    return memcmp(row + a * kOutPixelBytes, row + b * kOutPixelBytes, kOutPixelBytes) == 0;
}

// Encodes one row by itself, so no packet crosses a row's end. The pixels A A B C become 0x81 A
// for the run of two, then 0x01 B C for two raw pixels.
static void EncodeRow(Str& out, const u8* row, int width) {
    int c = 0;
    while (c < width) {
        int run = 1;
        while (run < kMaxRunPixels && c + run < width && SamePixel(row, c, c + run)) {
            run++;
        }
        if (run >= 2) {
            out.AppendChar((char)(kRlePacketRepeat | (run - 1)));
            out.Append(row + c * kOutPixelBytes, (size_t)kOutPixelBytes);
            c += run;
            continue;
        }
        // a raw packet ends before the first pixel that starts a run
        int count = 0;
        bool pairFound = false;
        while (count < kMaxRawScan && c + count < width) {
            count++;
            int j = c + count - 1;
            if (j + 1 < width && SamePixel(row, j, j + 1)) {
                pairFound = true;
                break;
            }
        }
        // The last scanned pixel is left to the next packet when it starts a run or is the 129th.
        // For B C C the scan stops at count 2 and B is written alone. At least one pixel is
        // written, since a pair at the first pixel would have been taken as a run above.
        int pixels = pairFound || count == kMaxRawScan ? count - 1 : count;
        out.AppendChar((char)(pixels - 1));
        out.Append(row + c * kOutPixelBytes, (size_t)pixels * kOutPixelBytes);
        c += pixels;
    }
}

// The bytes left at zero mean no image ID, no colour map, no alpha bits and rows stored from the
// bottom up. Both sides must be at most 65535 to fit their two bytes.
static void AppendHeader(Str& out, u8 imageType, int width, int height) {
    u8 h[kHeaderSize] = {};
    h[2] = imageType;
    h[12] = (u8)(width & 0xFF);
    h[13] = (u8)(width >> 8);
    h[14] = (u8)(height & 0xFF);
    h[15] = (u8)(height >> 8);
    h[16] = 24;
    out.Append(h, sizeof(h));
}

static void AppendFooter(Str& out) {
    u8 offsets[8] = {}; // no extension area, no developer directory
    out.Append(offsets, sizeof(offsets));
    out.Append(kFooterSignature, kSignatureSize);
}

// Encodes with run-length packets first and falls back to raw pixels when those take less room.
// The caller owns the returned bytes; a failure gives an empty slice.
ByteSlice SerializeBitmapAsTga(HBITMAP hbmp) {
    BITMAP info{};
    if (!GetObjectW(hbmp, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight <= 0 ||
        info.bmWidth > kMaxWritableSide || info.bmHeight > kMaxWritableSide) {
        return {};
    }
    int w = info.bmWidth;
    int h = info.bmHeight;
    // GetDIBits pads each row to a multiple of 4 bytes: a width of 5 needs 15 and gets (15 + 3) &
    // ~3 = 16.
    size_t stride = ((size_t)w * kOutPixelBytes + 3) & ~(size_t)3;
    u8* pixels = (u8*)malloc(stride * h);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = h; // positive: bottom row first, TGA's default order
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    HDC hdc = GetDC(nullptr);
    // lines is 0 when malloc failed, and h is at least 1, so the one comparison below covers both
    // failures; free accepts the null.
    int lines = pixels ? GetDIBits(hdc, hbmp, 0, (UINT)h, pixels, &bmi, DIB_RGB_COLORS) : 0;
    ReleaseDC(nullptr, hdc);
    if (lines != h) {
        free(pixels);
        return {};
    }
    Str out;
    AppendHeader(out, kTypeRleTrueColor, w, h);
    for (int y = 0; y < h; y++) {
        EncodeRow(out, pixels + y * stride, w);
    }
    AppendFooter(out);
    // Packets can make noisy images larger: 128 pixels with no two neighbours alike take 1 + 384
    // bytes instead of 384. On a tie the packet form is kept.
    size_t rawSize = (size_t)w * h * kOutPixelBytes + kHeaderSize + kFooterSize;
    if (rawSize < out.Size()) {
        out.Reset();
        AppendHeader(out, kTypeTrueColor, w, h);
        for (int y = 0; y < h; y++) {
            // Copies only the width * 3 pixel bytes, as TGA rows have no padding.
            out.Append(pixels + y * stride, (size_t)w * kOutPixelBytes);
        }
        AppendFooter(out);
    }
    free(pixels);
    return out.StealAsByteSlice();
}
