// Image decoding: the bytes of an image file become a GDI+ bitmap, through
// our own decoders (TGA, WebP) and the system's (GDI+ for GIF, the Windows
// Imaging Component, GDI+ again) first, and MuPDF for the JPEG and JPEG 2000
// images they refuse. A TIFF goes to MuPDF alone, its pages found by our own
// walk of its page chain: the system's decoder walks a chain that loops back
// for ever. Also
// the header-only size query, loading a file as a RenderedBitmap, GDI+
// encoder lookup and the private MuPDF contexts that decoders outside the
// engines use.
// Every operation is reentrant and may run on any thread.
#pragma once

#include "base/ByteSlice.h"
#include "base/Geometry.h"
#include "base/RenderedBitmap.h"
#include "base/SmallArray.h"
#include "base/TgaCodec.h"

struct fz_context;

// GDI+ knows this format; MinGW's headers do not name it
#ifndef PixelFormat32bppCMYK
#define PixelFormat32bppCMYK (15 | (32 << 8))
#endif

// No decoder allocates for an image with more pixels than this; the size is
// judged from the header first. 2^26 pixels (256 MB as 32-bit pixels), more
// only on a machine with plenty of memory (2^28 from 64 GB on).
i64 MaxImagePixels();
// a side longer than this in a header is not believed
constexpr int kMaxImageHeaderSide = 65536;

// Each returns a new bitmap the caller owns, or null.
// BitmapFromDataWindows, and when that gives null, BitmapFromDataMupdf; a
// TIFF's first page through BitmapFromTiffPage; null for a JPEG of more than
// kMaxJpegScans scans
Gdiplus::Bitmap* BitmapFromData(const ByteSlice& data);
// TGA, WebP, GDI+ for TIFF and GIF, WIC, then GDI+ for the rest
Gdiplus::Bitmap* BitmapFromDataWindows(const ByteSlice& data);
// true for the JPEG and JPEG 2000 bytes BitmapFromDataMupdf takes
bool IsMupdfImageFormat(const ByteSlice& data);
// Through a private MuPDF context: a JPEG in 24-bit RGB or CMYK, turned by
// its EXIF orientation; a JPEG 2000 file (with its JP2 signature box) in
// premultiplied 32-bit ARGB. Null for anything else.
Gdiplus::Bitmap* BitmapFromDataMupdf(const ByteSlice& data);
// A JPEG is decoded at 1/2^reduction of its size, for 0 to kMaxJpegReduction:
// the DCT decoder then does a fraction of the work and memory. A reduced
// side is rounded up. fullSize, when given, gets the size at no reduction,
// turned by the EXIF orientation as the bitmap is. Null for anything else
// than a JPEG or over the pixel budget (judged at full size).
constexpr int kMaxJpegReduction = 3;
// A JPEG of more scans than this is refused before it is decoded: each scan
// is a pass over every block of the image, and a damaged file that repeats a
// scan a thousand times took minutes. A progressive JPEG has about ten.
constexpr int kMaxJpegScans = 500;
// the scans (start-of-scan segments) of a JPEG, counted by walking its
// segments and the entropy-coded data between them; stops at the first
// segment that does not fit
int JpegScanCount(const ByteSlice& data);
Gdiplus::Bitmap* BitmapFromJpegData(const ByteSlice& data, int reduction, Size* fullSize);
// the largest reduction whose sides are still at least scale of the full ones
int JpegReductionForScale(float scale);
// when set, told of every JPEG decode: its reduction and the size decoded
extern void (*gJpegDecodeHook)(int reduction, Size decoded);
// when set, told each time an image's bytes are handed to a decoder (MuPDF's
// or the system's), which happens only after the header's size was judged
extern void (*gImageDecoderEnteredHook)();
// page pageIdx (from 0) of a TIFF through MuPDF; null for a page past the
// end, a damaged one or one over the pixel budget
Gdiplus::Bitmap* BitmapFromTiffPage(const ByteSlice& data, int pageIdx);
// any format GDI+ reads, turned by its EXIF orientation
Gdiplus::Bitmap* GdiplusBitmapFromData(const ByteSlice& data);
// the same over a stream positioned at the image's start; the bitmap keeps
// its own reference to the stream
Gdiplus::Bitmap* GdiplusBitmapFromStream(IStream* stream);
Gdiplus::Bitmap* BitmapFromWebpData(const ByteSlice& data);

// (0, 0) when libwebp cannot read the header
Size WebpSizeFromData(const ByteSlice& data);
// From the header for BMP, GIF, JPEG, JPEG XR, TIFF, PNG, TGA, WebP and JP2;
// otherwise, or when the header gives no believable size, by decoding.
// Empty when neither works.
Size BitmapSizeFromData(const ByteSlice& data);
// the header rule alone: empty when the kind has none or it fails
Size BitmapSizeFromHeader(const ByteSlice& data);
// The size of each page of a TIFF (at most maxPages) from its chain of
// IFDs, appended to sizes; the number read. Stops at the first page
// without a believable size.
int TiffPageSizes(const ByteSlice& data, int maxPages, SmallArray<Size>* sizes);
// true when size holds more pixels than MaxImagePixels()
bool ExceedsImagePixelBudget(Size size);

// the file decoded with BitmapFromData, transparent parts white; null on failure
RenderedBitmap* LoadRenderedBitmap(const char* path);
RenderedBitmap* LoadRenderedBitmapWindows(const char* path);

// the encoder for the MIME type (exact, case-sensitive); all zero when none
CLSID GetEncoderClsid(const WCHAR* mime);

// GDI+'s RotateFlipType for an EXIF orientation; RotateNoneFlipNone for 1
// and for values outside 2..8
Gdiplus::RotateFlipType ExifOrientationRotateFlip(int orientation);

// A MuPDF context with its own three locks; storeLimit 0 is unlimited. Free
// it with FreeMupdfContext; its clones are dropped with fz_drop_context (or
// FreeMupdfContext, which then leaves the shared lock record alone).
fz_context* NewMupdfContext(size_t storeLimit);
void FreeMupdfContext(fz_context* ctx);
