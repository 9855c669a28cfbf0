// EXIF text properties straight from an image file's bytes. The block is a
// small TIFF file: a byte-order mark, the offset of its first directory and
// directories of 12-byte entries (tag, type, count, value or its offset).
#include "base/ImageProperties.h"

#include "base/ByteReader.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/Utf8.h"

#include <string.h>

// a damaged file cannot make us keep more than this
constexpr int kMaxImagePropertyItems = 256;
constexpr size_t kMaxImagePropertyLen = 64 * 1024;
// the tag of the entry that points at the EXIF directory
constexpr u16 kExifIfdTag = 0x8769;
constexpr u16 kExifTypeLong = 4;
// the first directory and the EXIF directory it points at
constexpr int kMaxIfdDepth = 1;
constexpr size_t kIfdEntryLen = 12;

static const u8 kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

ImageProperties::~ImageProperties() {
    for (ImagePropertyItem& it : items) {
        free(it.value.d);
    }
}

const ImagePropertyItem* ImageProperties::Find(u32 id) const {
    for (const ImagePropertyItem& it : items) {
        if (it.id == id) {
            return &it;
        }
    }
    return nullptr;
}

void ImageProperties::Append(u32 id, u16 type, const u8* d, size_t len) {
    if (items.Isize() >= kMaxImagePropertyItems || len > kMaxImagePropertyLen) {
        return;
    }
    // two zero bytes after the value, so that text in it always ends
    u8* copy = (u8*)calloc(len + 2, 1);
    if (!copy) {
        return;
    }
    memcpy(copy, d, len);
    ImagePropertyItem it;
    it.id = id;
    it.type = type;
    it.value = ByteSlice(copy, len);
    items.Append(it);
}

void ImageProperties::CopyFrom(const ImageProperties& other) {
    for (const ImagePropertyItem& it : other.items) {
        Append(it.id, it.type, it.value.d, it.value.size);
    }
}

void ImageProperties::ReadIfd(const ByteSlice& tiff, size_t off, bool isBE, int depth) {
    ByteReader r(tiff);
    size_t len = tiff.size;
    if (off < 8 || off > len - 2) {
        return;
    }
    size_t n = r.Word(off, isBE);
    size_t pos = off + 2;
    for (size_t i = 0; i < n && pos <= len - kIfdEntryLen; i++, pos += kIfdEntryLen) {
        u16 tag = r.Word(pos, isBE);
        u16 type = r.Word(pos + 2, isBE);
        u32 count = r.DWord(pos + 4, isBE);
        if (tag == kExifIfdTag && type == kExifTypeLong && count == 1 && depth < kMaxIfdDepth) {
            ReadIfd(tiff, r.DWord(pos + 8, isBE), isBE, depth + 1);
            continue;
        }
        if (type != kExifTypeBytes && type != kExifTypeAscii) {
            continue;
        }
        // one byte per item for both types; short values sit in the entry
        size_t valueOff = count <= 4 ? pos + 8 : r.DWord(pos + 8, isBE);
        if (count > len || valueOff > len - count) {
            continue;
        }
        Append(tag, type, tiff.d + valueOff, count);
    }
}

// the TIFF block at tiff (a whole TIFF file, or the body of an EXIF block)
static bool IsTiffHeader(const ByteSlice& tiff, bool* isBE) {
    if (!tiff.d || tiff.size < 8) {
        return false;
    }
    const u8* d = tiff.d;
    if (d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0) {
        *isBE = false;
        return true;
    }
    if (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42) {
        *isBE = true;
        return true;
    }
    return false;
}

// the block without the "Exif\0\0" that may lead it
static ByteSlice WithoutExifHeader(const u8* d, size_t len) {
    if (len >= sizeof(kExifHeader) && memcmp(d, kExifHeader, sizeof(kExifHeader)) == 0) {
        return ByteSlice((u8*)d + sizeof(kExifHeader), len - sizeof(kExifHeader));
    }
    return ByteSlice((u8*)d, len);
}

// the EXIF block of a JPEG: the first APP1 segment that starts with "Exif"
static ByteSlice JpegExifBlock(const ByteSlice& data) {
    ByteReader r(data);
    size_t len = data.size;
    size_t pos = 2;
    while (pos + 4 <= len && r.Byte(pos) == 0xFF) {
        u8 marker = r.Byte(pos + 1);
        // start of the image data or its end: no more headers
        if (marker == 0xDA || marker == 0xD9) {
            break;
        }
        size_t segLen = r.WordBE(pos + 2);
        if (segLen < 2 || segLen > len - pos - 2) {
            break;
        }
        const u8* body = data.d + pos + 4;
        size_t bodyLen = segLen - 2;
        if (marker == 0xE1 && bodyLen > sizeof(kExifHeader) && memcmp(body, kExifHeader, sizeof(kExifHeader)) == 0) {
            return WithoutExifHeader(body, bodyLen);
        }
        pos += 2 + segLen;
    }
    return {};
}

// the body of a PNG's eXIf chunk
static ByteSlice PngExifBlock(const ByteSlice& data) {
    ByteReader r(data);
    size_t len = data.size;
    for (size_t pos = 8; pos + 12 <= len;) {
        size_t chunkLen = r.DWordBE(pos);
        if (chunkLen > len - pos - 12) {
            break;
        }
        if (memcmp(data.d + pos + 4, "eXIf", 4) == 0) {
            return WithoutExifHeader(data.d + pos + 8, chunkLen);
        }
        if (memcmp(data.d + pos + 4, "IDAT", 4) == 0) {
            break;
        }
        pos += 12 + chunkLen;
    }
    return {};
}

// the body of a WebP's EXIF chunk
static ByteSlice WebpExifBlock(const ByteSlice& data) {
    ByteReader r(data);
    size_t len = data.size;
    for (size_t pos = 12; pos + 8 <= len;) {
        size_t chunkLen = r.DWordLE(pos + 4);
        if (chunkLen > len - pos - 8) {
            break;
        }
        if (memcmp(data.d + pos, "EXIF", 4) == 0) {
            return WithoutExifHeader(data.d + pos + 8, chunkLen);
        }
        // chunks are padded to an even length
        pos += 8 + chunkLen + (chunkLen & 1);
    }
    return {};
}

static ByteSlice ExifBlock(const ByteSlice& data) {
    if (!data.d || data.size < 12) {
        return {};
    }
    const u8* d = data.d;
    if (d[0] == 0xFF && d[1] == 0xD8) {
        return JpegExifBlock(data);
    }
    if (memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) {
        return PngExifBlock(data);
    }
    if (memcmp(d, "RIFF", 4) == 0 && memcmp(d + 8, "WEBP", 4) == 0) {
        return WebpExifBlock(data);
    }
    return data;
}

bool ImageProperties::Read(const ByteSlice& data) {
    ByteSlice tiff = ExifBlock(data);
    bool isBE = false;
    if (!IsTiffHeader(tiff, &isBE)) {
        return false;
    }
    ByteReader r(tiff);
    ReadIfd(tiff, r.DWord(4, isBE), isBE, 0);
    return true;
}

char* ImagePropertyTextTemp(u16 type, const u8* value, size_t len) {
    if (!value || len == 0) {
        return nullptr;
    }
    if (type == kExifTypeAscii) {
        size_t n = strnlen((const char*)value, len);
        char* text = str::DupTemp((const char*)value, n);
        // cameras and editors write UTF-8 into this "ASCII" type: text that
        // is valid UTF-8 is taken as such, other text is in the code page
        const char* p = text;
        if (text && ValidateUtf8(&p, text + n)) {
            return text;
        }
        return CodePageToUtf8Temp(text, CP_ACP);
    }
    if (type != kExifTypeBytes || len % 2 != 0 || value[len - 1] != 0 || value[len - 2] != 0) {
        return nullptr;
    }
    // a copy in the temporary allocator is aligned for WCHAR; the text ends
    // at its first zero unit, at the latest the last one
    auto w = (const WCHAR*)str::DupTemp((const char*)value, len);
    return ToUtf8Temp(w);
}
