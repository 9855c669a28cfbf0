/*
 * Creates, draws, recolours, reads and serialises bitmaps, choosing the method by how a bitmap
 * stores its pixels. UpdateBitmapColors changes 24 and 32-bit DIB sections in their own memory,
 * sections of 1 to 8 bits through their colour table, and the rest through a 32-bit copy that is
 * fetched, mapped and written back. GetBitmapPixels makes the same split but refuses palette
 * sections. FinishBitmapPixels must follow it, while the bitmap still exists, because it may write
 * to that bitmap. Byte counts are computed in 64 bits and checked before they are narrowed to
 * 32-bit header fields.
 */
#include "base/GdiBitmap.h"

#include "base/MemUtil.h"

// .bmp layout: the pixel rows start at 58, after the 14-byte file header,
// the 40-byte info header and 4 zero bytes
constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kBmpPixelsOffset = 58;
// bfSize is a 32-bit field
constexpr u64 kMaxBmpFileSize = 0xFFFFFFFFull;
constexpr int kMaxColorTableEntries = 256;

u64 BitmapPixelBytes(Size size, int bytesPerPixel) {
    // Callers test the result for 0, so a negative size is refused in the same way as an empty
    // one.
    if (size.dx < 0 || size.dy < 0 || bytesPerPixel < 0) {
        return 0;
    }
    // two factors below 2^31 and one below 2^3 cannot overflow 64 bits
    return (u64)size.dx * (u64)size.dy * (u64)bytesPerPixel;
}

Size GetBitmapSize(HBITMAP hbmp) {
    // Zeroed first, so a failed GetObjectW gives the size 0 x 0.
    BITMAP bmp{};
    GetObjectW(hbmp, sizeof(bmp), &bmp);
    return Size(bmp.bmWidth, bmp.bmHeight);
}

bool BlitHBITMAP(HBITMAP hbmp, HDC hdc, Rect target) {
    HDC memDC = CreateCompatibleDC(hdc);
    if (!memDC) {
        return false;
    }
    // the source is always the whole bitmap, whatever size its owner recorded
    Size src = GetBitmapSize(hbmp);
    HGDIOBJ prev = SelectObject(memDC, hbmp);
    // Selection fails, for example, when the bitmap is already selected into another DC.
    if (!prev || prev == HGDI_ERROR) {
        DeleteDC(memDC);
        return false;
    }
    SetStretchBltMode(hdc, HALFTONE);
    BOOL ok = StretchBlt(hdc, target.x, target.y, target.dx, target.dy, memDC, 0, 0, src.dx, src.dy, SRCCOPY);
    // The old bitmap goes back in first, so hbmp is no longer selected anywhere when the DC is
    // deleted.
    SelectObject(memDC, prev);
    DeleteDC(memDC);
    return ok != FALSE;
}

static BITMAPINFOHEADER MakeInfoHeader(int dx, int dy, WORD bitCount, DWORD imageSize) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = dx;
    h.biHeight = dy;
    h.biPlanes = 1;
    h.biBitCount = bitCount;
    h.biCompression = BI_RGB;
    h.biSizeImage = imageSize;
    return h;
}

HBITMAP CreateMemoryBitmap(Size size, HANDLE* hMap) {
    u64 nBytes = BitmapPixelBytes(size, 4);
    // At 4 bytes per pixel, 40000 x 30000 needs 4,800,000,000 bytes, above the limit of
    // 4,294,967,295, and is refused. Past this check the casts of nBytes to DWORD lose nothing.
    if (nBytes == 0 || nBytes > kMaxBitmapBytes) {
        return nullptr;
    }
    BITMAPINFO bmi{};
    // negative height: rows top-down
    bmi.bmiHeader = MakeInfoHeader(size.dx, -size.dy, 32, (DWORD)nBytes);
    HANDLE section = nullptr;
    if (hMap) {
        if (!*hMap) {
            *hMap = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, (DWORD)nBytes, nullptr);
        }
        // If the mapping could not be made, section is null and CreateDIBSection allocates the
        // pixels itself. *hMap then stays null, so a returned bitmap does not prove that a mapping
        // exists.
        section = *hMap;
    }
    void* pixels = nullptr;
    return CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pixels, section, 0);
}

ByteSlice CreateBmpFileData(HBITMAP hbmp) {
    Size size = GetBitmapSize(hbmp);
    if (size.dx <= 0 || size.dy <= 0) {
        return {};
    }
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16, so a
    // 5 x 2 bitmap gives a file of 58 + 2 * 16 = 90 bytes.
    u64 stride = ((3 * (u64)size.dx + 3) / 4) * 4;
    u64 fileSize = kBmpPixelsOffset + (u64)size.dy * stride;
    if (fileSize > kMaxBmpFileSize) {
        return {};
    }
    u8* bmpData = (u8*)AllocArray((size_t)fileSize, 1);
    if (!bmpData) {
        return {};
    }
    // positive height: rows bottom-up, as .bmp files store them
    BITMAPINFO bmi{};
    bmi.bmiHeader = MakeInfoHeader(size.dx, size.dy, 24, 0);
    // Copied before GetDIBits, which may write to the header it is given; the file gets the values
    // asked for.
    BITMAPINFOHEADER fileInfoHeader = bmi.bmiHeader;
    HDC screenDC = GetDC(nullptr);
    int nLines = GetDIBits(screenDC, hbmp, 0, (UINT)size.dy, bmpData + kBmpPixelsOffset, &bmi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screenDC);
    if (nLines == 0) {
        free(bmpData);
        return {};
    }
    BITMAPFILEHEADER fileHeader{};
    fileHeader.bfType = 0x4D42; // "BM"
    fileHeader.bfSize = (DWORD)fileSize;
    fileHeader.bfOffBits = (DWORD)kBmpPixelsOffset;
    static_assert(sizeof(fileHeader) == kBmpFileHeaderSize);
    memcpy(bmpData, &fileHeader, kBmpFileHeaderSize);
    memcpy(bmpData + kBmpFileHeaderSize, &fileInfoHeader, sizeof(fileInfoHeader));
    return ByteSlice(bmpData, (size_t)fileSize);
}

// Per channel (blue, green, red, fourth byte) a table that maps a value v to
// base + diff * v / 255, rounded: black becomes the text colour, white the
// background colour.
struct ColorMap {
    u8 channels[4][256];
};

static void BuildColorMap(ColorMap& map, COLORREF textColor, COLORREF bgColor) {
    // Listed blue first, in the byte order of the pixels, while a COLORREF holds red in its lowest
    // byte. The fourth channel runs from 0 over 255, which maps each value to itself.
    int base[4] = {GetBValue(textColor), GetGValue(textColor), GetRValue(textColor), 0};
    int diff[4] = {GetBValue(bgColor) - base[0], GetGValue(bgColor) - base[1], GetRValue(bgColor) - base[2], 255};
    for (int ch = 0; ch < 4; ch++) {
        for (int v = 0; v < 256; v++) {
            int x = v * diff[ch];
            // Divides by 255 with shifts. With base 32, diff 192 and v 128, x is 24576, the inner
            // shift gives 96 and the outer one 24800 >> 8 = 96, so the result is 128. diff is
            // negative where the background is darker than the text; the shifts must then round
            // down: base 255, diff -255 and v 255 give 0.
            map.channels[ch][v] = (u8)(base[ch] + ((x + ((x + 128) >> 8) + 128) >> 8));
        }
    }
}

// channel = byte index mod bytesPerPixel
static void MapBytes(const ColorMap& map, u8* data, size_t n, int bytesPerPixel) {
    for (size_t i = 0; i < n; i++) {
        // data must start at the first byte of a pixel and hold no row padding, or the channels
        // shift.
        data[i] = map.channels[i % bytesPerPixel][data[i]];
    }
}

static bool MapOwnPixels(const ColorMap& map, const DIBSECTION& info) {
    const BITMAP& bm = info.dsBm;
    u8* bits = (u8*)bm.bmBits;
    // bmBits is null for a bitmap that is not a DIB section; false sends the caller on to another
    // method.
    if (!bits || bm.bmWidth <= 0 || bm.bmHeight <= 0) {
        return false;
    }
    size_t rowBytes32 = (size_t)bm.bmWidth * 4;
    size_t rowBytes24 = (size_t)bm.bmWidth * 3;
    // Rows without gaps, so the whole block can be mapped in one pass.
    if (bm.bmBitsPixel == 32 && (size_t)bm.bmWidthBytes == rowBytes32) {
        MapBytes(map, bits, rowBytes32 * (size_t)bm.bmHeight, 4);
        return true;
    }
    if (bm.bmBitsPixel == 24 && (size_t)bm.bmWidthBytes >= rowBytes24) {
        // Row by row, because a 24-bit row can end in padding: the channel count has to start
        // again at 0 with each row.
        for (int y = 0; y < bm.bmHeight; y++) {
            MapBytes(map, bits + (size_t)y * (size_t)bm.bmWidthBytes, rowBytes24, 3);
        }
        return true;
    }
    return false;
}

static void MapColorTable(const ColorMap& map, HBITMAP hbmp) {
    HDC hdc = CreateCompatibleDC(nullptr);
    // The colour table can only be reached through a DC that has the DIB section selected.
    HGDIOBJ prev = SelectObject(hdc, hbmp);
    RGBQUAD colors[kMaxColorTableEntries];
    UINT n = GetDIBColorTable(hdc, 0, kMaxColorTableEntries, colors);
    // Only the table changes; the pixels keep their indexes and so take on the new colours.
    for (UINT i = 0; i < n; i++) {
        colors[i].rgbBlue = map.channels[0][colors[i].rgbBlue];
        colors[i].rgbGreen = map.channels[1][colors[i].rgbGreen];
        colors[i].rgbRed = map.channels[2][colors[i].rgbRed];
    }
    if (n > 0) {
        SetDIBColorTable(hdc, 0, n, colors);
    }
    SelectObject(hdc, prev);
    DeleteDC(hdc);
}

// a 32-bit, bottom-up request for GetDIBits / SetDIBits
static BITMAPINFO Make32BitInfo(Size size) {
    BITMAPINFO bmi{};
    bmi.bmiHeader = MakeInfoHeader(size.dx, size.dy, 32, 0);
    return bmi;
}

static void MapFetchedPixels(const ColorMap& map, HBITMAP hbmp, Size size) {
    u64 nBytes = BitmapPixelBytes(size, 4);
    if (nBytes == 0 || nBytes > kMaxBitmapBytes) {
        return;
    }
    BITMAPINFO bmi = Make32BitInfo(size);
    u8* bmpData = (u8*)malloc((size_t)nBytes);
    if (ReportIf(!bmpData)) {
        return;
    }
    HDC hdc = CreateCompatibleDC(nullptr);
    // When the fetch fails nothing is written back, and the bitmap keeps its colours.
    if (GetDIBits(hdc, hbmp, 0, (UINT)size.dy, bmpData, &bmi, DIB_RGB_COLORS)) {
        MapBytes(map, bmpData, (size_t)nBytes, 4);
        SetDIBits(hdc, hbmp, 0, (UINT)size.dy, bmpData, &bmi, DIB_RGB_COLORS);
    }
    DeleteDC(hdc);
    free(bmpData);
}

void UpdateBitmapColors(HBITMAP hbmp, COLORREF textColor, COLORREF bgColor) {
    // Black on white maps each value to itself. The mask leaves out the top byte, which is no part
    // of the colour.
    if ((textColor & 0xFFFFFF) == 0 && (bgColor & 0xFFFFFF) == 0xFFFFFF) {
        return;
    }
    ColorMap map;
    BuildColorMap(map, textColor, bgColor);

    DIBSECTION info{};
    // GetObjectW never returns a negative count
    size_t ret = (size_t)GetObjectW(hbmp, sizeof(info), &info);
    // For a bitmap that is not a DIB section GetObjectW fills only the BITMAP part, which is
    // enough here; dsBmih then stays zero.
    if (ReportIf(ret < sizeof(info.dsBm))) {
        return;
    }
    if (MapOwnPixels(map, info)) {
        return;
    }
    bool isDibSection = ret == sizeof(info);
    WORD bitCount = info.dsBmih.biBitCount;
    // These sections have their bits in memory too, but as indexes into the table, so mapping
    // bytes as colours would be wrong.
    if (isDibSection && bitCount >= 1 && bitCount <= 8) {
        ReportIf(info.dsBmih.biBitCount != 8);
        MapColorTable(map, hbmp);
        return;
    }
    // Reached, for example, by device-dependent bitmaps and 16-bit sections, which GDI converts to
    // 32 bits and back.
    MapFetchedPixels(map, hbmp, Size(info.dsBm.bmWidth, info.dsBm.bmHeight));
}

BitmapPixels* GetBitmapPixels(HBITMAP hbmp) {
    BitmapPixels* res = AllocArray<BitmapPixels>(1);
    if (!res) {
        return nullptr;
    }
    DIBSECTION info{};
    size_t nBytes = (size_t)GetObjectW(hbmp, sizeof(info), &info);
    ReportIf(nBytes < sizeof(info.dsBm));
    const BITMAP& bm = info.dsBm;
    Size size(bm.bmWidth, bm.bmHeight);
    res->hbmp = hbmp;
    res->size = size;
    res->data = (u8*)bm.bmBits;
    u64 nPixelBytes = BitmapPixelBytes(size, 4);
    if (nPixelBytes == 0 || nPixelBytes > kMaxBitmapBytes) {
        free(res);
        return nullptr;
    }
    res->nBytes = (size_t)nPixelBytes;
    size_t rowBytes32 = (size_t)size.dx * 4;
    // Direct access: data points into the bitmap itself and hdc stays null, which tells
    // FinishBitmapPixels to free only the struct.
    if (res->data) {
        if (bm.bmBitsPixel == 32 && (size_t)bm.bmWidthBytes == rowBytes32) {
            res->bytesPerPixel = 4;
            res->nBytesPerRow = rowBytes32;
            return res;
        }
        if (bm.bmBitsPixel == 24 && (size_t)bm.bmWidthBytes >= (size_t)size.dx * 3) {
            res->bytesPerPixel = 3;
            res->nBytesPerRow = bm.bmWidthBytes;
            return res;
        }
        // palette DIB sections are not supported
        if (bm.bmBitsPixel >= 1 && bm.bmBitsPixel <= 8) {
            free(res);
            return nullptr;
        }
    }
    // Kept in the struct because the write-back must describe the copy just as the fetch did.
    res->bmi = Make32BitInfo(size);
    u8* bmpData = (u8*)malloc(res->nBytes);
    if (ReportIf(!bmpData)) {
        free(res);
        return nullptr;
    }
    HDC hdc = CreateCompatibleDC(nullptr);
    if (!GetDIBits(hdc, hbmp, 0, (UINT)size.dy, bmpData, &res->bmi, DIB_RGB_COLORS)) {
        DeleteDC(hdc);
        free(bmpData);
        free(res);
        return nullptr;
    }
    // From here res owns the copy and the DC, and both live until FinishBitmapPixels. A data
    // pointer into a section of another depth is replaced.
    res->data = bmpData;
    res->bytesPerPixel = 4;
    res->nBytesPerRow = rowBytes32;
    res->hdc = hdc;
    return res;
}

COLORREF GetPixelColor(BitmapPixels* bitmap, int x, int y) {
    // The 0 returned for a bad position is also the value of black, so callers cannot tell the two
    // apart.
    if (ReportIf(x < 0 || x >= bitmap->size.dx)) {
        return 0;
    }
    if (ReportIf(y < 0 || y >= bitmap->size.dy)) {
        return 0;
    }
    int bpp = bitmap->bytesPerPixel;
    if (bpp != 3 && bpp != 4) {
        ReportIf(true);
        return 0;
    }
    // Rows count in memory order: in a fetched copy, asked for with a positive height, row 0 is
    // the bottom one.
    const u8* pixel = bitmap->data + (size_t)y * bitmap->nBytesPerRow + (size_t)x * (size_t)bpp;
    u8 blue = pixel[0], green = pixel[1], red = pixel[2];
    // The bytes 0x10, 0x20, 0x30 are blue, green, red and give 0x102030, with red lowest.
    return (COLORREF)red | ((COLORREF)green << 8) | ((COLORREF)blue << 16);
}

void FinishBitmapPixels(BitmapPixels* bitmap) {
    if (!bitmap) {
        return;
    }
    if (bitmap->hdc) {
        // a fetched copy: write it back, then it is ours to free
        SetDIBits(bitmap->hdc, bitmap->hbmp, 0, (UINT)bitmap->size.dy, bitmap->data, &bitmap->bmi, DIB_RGB_COLORS);
        DeleteDC(bitmap->hdc);
        free(bitmap->data);
    }
    // hbmp itself is not deleted; it stays with the caller.
    free(bitmap);
}
