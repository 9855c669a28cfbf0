// Small GDI bitmap helpers: create, draw, recolour, read pixels of and
// serialise HBITMAPs.
#pragma once

#include "base/ByteSlice.h"
#include "base/Geometry.h"

// The largest pixel block of a 32-bit bitmap we create: its size goes into
// 32-bit header and file-mapping fields.
constexpr u64 kMaxBitmapBytes = 0xFFFFFFFFull;

// dx * dy * bytesPerPixel computed without overflow; 0 for a negative extent
u64 BitmapPixelBytes(Size size, int bytesPerPixel);

// {bmWidth, bmHeight} of the bitmap
Size GetBitmapSize(HBITMAP hbmp);

// Stretches the whole bitmap into target (HALFTONE stretch mode, left set on
// hdc). True when StretchBlt succeeded.
bool BlitHBITMAP(HBITMAP hbmp, HDC hdc, Rect target);

// A 32-bit top-down DIB section. When hMap points at a null handle, a
// page-file-backed mapping is made for the pixels and stored there (the
// caller owns it, usually by handing it to a RenderedBitmap); a handle
// already there is used as is. Null for an empty size or one whose pixels
// would exceed kMaxBitmapBytes.
HBITMAP CreateMemoryBitmap(Size size, HANDLE* hMap = nullptr);

// The bytes of a 24-bit bottom-up .bmp file (the caller frees d); empty when
// the pixels cannot be read or the file would be too large.
ByteSlice CreateBmpFileData(HBITMAP hbmp);

// Maps black to textColor and white to bgColor, channel by channel, in place.
void UpdateBitmapColors(HBITMAP hbmp, COLORREF textColor, COLORREF bgColor);

// Direct access to the pixels of a bitmap: its own memory for 24 and 32-bit
// DIB sections, otherwise a fetched 32-bit copy that FinishBitmapPixels
// writes back.
struct BitmapPixels {
    u8* data = nullptr;
    Size size;
    size_t nBytes = 0;
    int bytesPerPixel = 0;
    size_t nBytesPerRow = 0;
    HBITMAP hbmp = nullptr;
    BITMAPINFO bmi{};
    // set only for a fetched copy (data is then ours to free)
    HDC hdc = nullptr;
};

BitmapPixels* GetBitmapPixels(HBITMAP hbmp);
COLORREF GetPixelColor(BitmapPixels* bitmap, int x, int y);
void FinishBitmapPixels(BitmapPixels* bitmap);
