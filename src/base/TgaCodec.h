// Truevision TGA images: the decoder the system imaging components lack,
// and a writer of 24-bit run-length TGA 2.0 files.
#pragma once

#include "base/ByteSlice.h"

#include <objidl.h>

#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>

// true for data that ends in the TGA 2.0 footer or starts with a header we decode
bool IsTga(const ByteSlice& data);
// a new bitmap the caller owns, or null for unsupported, short or truncated data
Gdiplus::Bitmap* BitmapFromTgaData(const ByteSlice& data);
// a complete 24-bit TGA file on the heap (the caller frees d); empty on failure
ByteSlice SerializeBitmapAsTga(HBITMAP hbmp);

// The texts of a TGA 2.0 extension area that the decoder gives the image as
// its artist, date and software properties; an empty text gives none.
struct TgaExtensionTexts {
    char author[41];
    char dateTime[20]; // "YYYY-MM-DD hh:mm:ss"
    char software[49];
};
// false when the data has no extension area
bool GetTgaExtensionTexts(const ByteSlice& data, TgaExtensionTexts* texts);
