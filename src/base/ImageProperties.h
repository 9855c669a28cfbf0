// The text properties an image file carries in its EXIF block (description,
// artist, date, software, the Windows title and author...), read from the
// file's bytes: the decoders we use hand back bare pixels. JPEG (APP1),
// TIFF, PNG (eXIf) and WebP (EXIF) files are read; every offset is checked
// against the data.
#pragma once

#include "base/ByteSlice.h"
#include "base/SmallArray.h"

// the EXIF value types that can hold text
constexpr u16 kExifTypeBytes = 1;
constexpr u16 kExifTypeAscii = 2;

// one EXIF entry of a text type; value is the item's own copy
struct ImagePropertyItem {
    u32 id = 0;
    u16 type = 0;
    ByteSlice value;
};

class ImageProperties {
  public:
    ImageProperties() = default;
    ImageProperties(const ImageProperties&) = delete;
    ImageProperties& operator=(const ImageProperties&) = delete;
    ~ImageProperties();

    // the entries of the image's first directory and of its EXIF
    // directory; false (and nothing added) when data has no EXIF block
    bool Read(const ByteSlice& data);
    void CopyFrom(const ImageProperties& other);
    // the first entry with id, or null
    const ImagePropertyItem* Find(u32 id) const;
    int Count() const {
        return items.Isize();
    }

  private:
    SmallArray<ImagePropertyItem> items;
    void Append(u32 id, u16 type, const u8* d, size_t len);
    void ReadIfd(const ByteSlice& tiff, size_t off, bool isBE, int depth);
};

// A text value as UTF-8 in the temporary allocator, or null: ASCII (read up
// to its first zero or its length) as UTF-8 when it is valid UTF-8, else in
// the ANSI code page; bytes as UTF-16
// when their length is even, non-zero and the last unit is 0.
char* ImagePropertyTextTemp(u16 type, const u8* value, size_t len);
