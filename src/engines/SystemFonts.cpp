// Answers MuPDF's requests for fonts a document does not embed from the
// Windows font folder: one scan of the folder's name tables per run, a
// sorted name table, and one read of each font file.
#include "engines/SystemFonts.h"

extern "C" {
#include <mupdf/pdf.h>
}

#include "base/BaseUtil.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/SmallArray.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/ThreadPark.h"

// name records longer than this are not names
constexpr int kMaxNameRecordLen = 511;
// In characters, with the zero. AddMatchingFontFiles also uses it as a size in bytes for the UTF-8
// form of a path, and a path that does not fit is skipped with a warning.
constexpr int kMaxFontPathLen = 260;
// name-record languages: the primary language bits of a Windows LCID
constexpr int kLangPrimaryMask = 0x3FF;
constexpr int kLangChinese = 4;
constexpr int kLangEnglishUs = 0x409;
// font names in Chinese documents are often GBK bytes
constexpr UINT kCodePageGbk = 936;

namespace {

// One entry per name: a font with a PostScript name, a family name and a Chinese name has three
// entries sharing one fileIdx. name is a heap copy owned by the table; collectionIdx is the font's
// place in a .ttc file and 0 for a single font.
struct SystemFontName {
    char* name;
    int collectionIdx;
    int fileIdx;
};

// path is UTF-8 and identifies the file, so all fonts of a collection share one entry. bytes stays
// null until LoadSystemFontByName first needs the file.
struct SystemFontFile {
    char* path;
    u8* bytes; // the whole file once loaded
    size_t size;
};

// guards the scan, the sort and the cached file bytes; searches of the
// sorted table run without it (it no longer changes once filled)
CRITICAL_SECTION gSystemFontLock;
INIT_ONCE gSystemFontInit = INIT_ONCE_STATIC_INIT;
SmallArray<SystemFontName>* gFontNames = nullptr;
SmallArray<SystemFontFile>* gFontFiles = nullptr;

struct Base14Substitute {
    const char* pdfName;
    const char* systemName;
};

// FindFontVariant compares pdfName with exact case. systemName is the PostScript name of the
// Windows font, looked up in the scanned table, so a pair has no effect where that font is not
// installed.
const Base14Substitute kBase14Substitutes[] = {
    {"Courier", "CourierNewPSMT"},
    {"Courier-Bold", "CourierNewPS-BoldMT"},
    {"Courier-Oblique", "CourierNewPS-ItalicMT"},
    {"Courier-BoldOblique", "CourierNewPS-BoldItalicMT"},
    {"Helvetica", "ArialMT"},
    {"Helvetica-Bold", "Arial-BoldMT"},
    {"Helvetica-Oblique", "Arial-ItalicMT"},
    {"Helvetica-BoldOblique", "Arial-BoldItalicMT"},
    {"Times-Roman", "TimesNewRomanPSMT"},
    {"Times-Bold", "TimesNewRomanPS-BoldMT"},
    {"Times-Italic", "TimesNewRomanPS-ItalicMT"},
    {"Times-BoldItalic", "TimesNewRomanPS-BoldItalicMT"},
    {"Symbol", "SymbolMT"},
};

// Runs under INIT_ONCE: threads arriving together wait until the lock and both tables exist.
// Returning TRUE marks the step as done.
BOOL CALLBACK CreateSystemFontTables(PINIT_ONCE, PVOID, PVOID*) {
    InitializeCriticalSection(&gSystemFontLock);
    RegisterParkBlockingLock(&gSystemFontLock);
    gFontNames = new SmallArray<SystemFontName>();
    gFontFiles = new SmallArray<SystemFontFile>();
    return TRUE;
}

// the lock and the empty tables, once per process (again after
// DestroySystemFonts)
void InitSystemFontTables() {
    InitOnceExecuteOnce(&gSystemFontInit, CreateSystemFontTables, nullptr, nullptr);
}

// Finds the file by path, adds it if new, then appends the name with the file's index. That index
// survives sorting, as SortFontNames reorders the names and leaves the files alone. Callers hold
// gSystemFontLock. Equal names from different fonts are all kept.
void AddSystemFontName(const char* name, const char* path, int collectionIdx) {
    int fileIdx = -1;
    for (int i = 0; i < gFontFiles->Isize(); i++) {
        if (str::Eq(gFontFiles->at(i)->path, path)) {
            fileIdx = i;
        }
    }
    if (fileIdx < 0) {
        if (gFontFiles->Isize() >= kMaxSystemFontFiles) {
            return;
        }
        fileIdx = gFontFiles->Isize();
        gFontFiles->Append({str::Dup(path), nullptr, 0});
    }
    if (gFontNames->Isize() >= kMaxSystemFontNames) {
        return;
    }
    gFontNames->Append({str::Dup(name), collectionIdx, fileIdx});
}

// Chinese documents name a font by its Chinese family name, styled like
// "宋体-Bold"; blanks are dropped as they are from requested names.
void AddChineseFamilyName(const char* chinese, const char* style, const char* psName, const char* family,
                          const char* path, int index) {
    if (!chinese[0]) {
        return;
    }
    char name[kMaxFontNameLen];
    // A "Regular" face is stored under the bare family name.
    bool styled = style[0] && !str::EqI(style, "Regular");
    str::BufFmt(name, sizeof(name), styled ? "%s-%s" : "%s", chinese, style);
    // Squeezed in place, as dst cannot overtake src. Bytes of a multi-byte UTF-8 character are
    // 0x80 or above, so none is mistaken for a blank.
    char* dst = name;
    for (const char* src = name; *src; src++) {
        if (*src != ' ') {
            *dst++ = *src;
        }
    }
    *dst = 0;
    // ReadTtfFontNames has registered these two by now; an equal name would just be a second entry
    // for the same font.
    if (CompareFontNames(name, psName) != 0 && CompareFontNames(name, family) != 0) {
        AddSystemFontName(name, path, index);
    }
}

// A short read throws, so callers can parse the buffer without checking how much of it was filled.
void SafeRead(fz_context* ctx, fz_stream* stm, i64 offset, u8* buf, size_t n) {
    fz_seek(ctx, stm, offset, SEEK_SET);
    size_t read = fz_read(ctx, stm, buf, n);
    if (read != n) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "safe_read: read %d, expected %d", (int)read, (int)n);
    }
}

// Font files are big-endian. The cast comes before the shift so that a first byte of 0x80 or more
// does not overflow a signed int.
u32 BE32(const u8* p) {
    return ((u32)p[0] << 24) | ((u32)p[1] << 16) | ((u32)p[2] << 8) | p[3];
}

u16 BE16(const u8* p) {
    return (u16)((p[0] << 8) | p[1]);
}

// An empty or overlong record returns with out unchanged; an unsupported encoding throws. The
// caller catches that for each record, so one bad record does not cost the font its other names.
void DecodeFontNameRecord(fz_context* ctx, fz_stream* stm, i64 offset, int platform, int encoding, int len,
                          char* out) {
    if (len == 0 || len > kMaxNameRecordLen) {
        return;
    }
    u8 buf[kMaxNameRecordLen + 1];
    SafeRead(ctx, stm, offset, buf, (size_t)len);
    if (platform == 1 && encoding == 0) {
        if (len >= kMaxFontNameLen) {
            buf[len] = 0;
            fz_throw(ctx, FZ_ERROR_GENERIC, "fonterror : overlong fontname: %s", (char*)buf);
        }
        memcpy(out, buf, (size_t)len);
        out[len] = 0;
        return;
    }
    bool unicode = (platform == 3 && (encoding == 0 || encoding == 1 || encoding == 10)) ||
                   (platform == 0 && (encoding == 0 || encoding == 3));
    if (!unicode) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "fonterror : unsupported encoding (%d/%d)", platform, encoding);
    }
    Utf16BeToUtf8(ctx, buf, len, out);
}

// Walks the table directory to the name table, collects the wanted records, then registers up to
// three names under this path and index. fontOffset is 0 for a single font and the font's start
// within a collection.
void ReadTtfFontNames(fz_context* ctx, fz_stream* stm, i64 fontOffset, int index, const char* path) {
    u8 hdr[12];
    SafeRead(ctx, stm, fontOffset, hdr, 12);
    u32 version = BE32(hdr);
    if (version != 0x00010000 && version != 0x4F54544F) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "fonterror : invalid font '%s', invalid version %x", path, version);
    }
    int numTables = BE16(hdr + 4);
    i64 nameOffset = -1;
    for (int i = 0; i < numTables && nameOffset < 0; i++) {
        u8 rec[16];
        // The directory follows the 12-byte header in 16-byte records: the third is at fontOffset
        // + 12 + 32 = fontOffset + 44.
        SafeRead(ctx, stm, fontOffset + 12 + 16 * i, rec, 16);
        if (BE32(rec) == 0) {
            break;
        }
        if (memcmp(rec, "name", 4) == 0) {
            // Counted from the start of the file, in a collection too, so fontOffset is not added.
            // Setting it also ends the loop.
            nameOffset = BE32(rec + 8);
        }
    }
    if (nameOffset < 0) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "fonterror : nameless font");
    }
    u8 nh[6];
    SafeRead(ctx, stm, nameOffset, nh, 6);
    int count = BE16(nh + 2);
    i64 strings = nameOffset + BE16(nh + 4);
    char psName[kMaxFontNameLen] = {};
    char family[kMaxFontNameLen] = {};
    char style[kMaxFontNameLen] = {};
    char chineseFamily[kMaxFontNameLen] = {};
    for (int i = 0; i < count; i++) {
        u8 r[12];
        SafeRead(ctx, stm, nameOffset + 6 + 12 * i, r, 12);
        int platform = BE16(r), encoding = BE16(r + 2), lang = BE16(r + 4), id = BE16(r + 6);
        int len = BE16(r + 8), off = BE16(r + 10);
        char* out = nullptr;
        // Language 0x804 and 0x404 both give 4 under the mask, so simplified and traditional
        // Chinese names share one buffer, and a later record that decodes replaces an earlier one.
        if (id == 1 && (lang & kLangPrimaryMask) == kLangChinese) {
            out = chineseFamily;
        } else if (lang == 0 || lang == kLangEnglishUs) {
            // Name id 1 is the family, 2 the style and 6 the PostScript name. Records with other
            // ids are skipped without reading their text.
            out = id == 1 ? family : id == 2 ? style : id == 6 ? psName : nullptr;
        }
        if (!out) {
            continue;
        }
        fz_var(out);
        fz_try(ctx) {
            DecodeFontNameRecord(ctx, stm, strings + off, platform, encoding, len, out);
        }
        fz_catch(ctx) {
            fz_report_error(ctx);
            fz_warn(ctx, "ignoring face name decoding fonterror");
        }
    }
    if (str::Eq(psName, "ArialMT")) {
        // Nothing is registered yet at this point, so throwing keeps the font out of the table
        // altogether.
        if (str::Eq(family, "Arial") && (str::Contains(path, "caps") || str::Contains(path, "Caps"))) {
            fz_throw(ctx, FZ_ERROR_GENERIC, "ignore %s, as it can't be distinguished from Arial,Regular", path);
        }
        if (!str::Eq(family, "Arial")) {
            psName[0] = 0; // a fake Arial must not hide the real one
        }
    }
    if (psName[0]) {
        AddSystemFontName(psName, path, index);
    }
    if (family[0] && CompareFontNames(family, psName) != 0) {
        AddSystemFontName(family, path, index);
    }
    AddChineseFamilyName(chineseFamily, style, psName, family, path, index);
}

// the names of a TrueType or OpenType file
void AddTtfFontNames(fz_context* ctx, const char* path) {
    // Opened before fz_try: if this throws, there is no stream to drop yet.
    fz_stream* stm = fz_open_file(ctx, path);
    fz_try(ctx) {
        ReadTtfFontNames(ctx, stm, 0, 0, path);
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

// the names of every font of a TrueType collection, each with its index;
// a broken font ends the collection
void AddTtcFontNames(fz_context* ctx, const char* path) {
    fz_stream* stm = fz_open_file(ctx, path);
    fz_try(ctx) {
        u8 hdr[12];
        SafeRead(ctx, stm, 0, hdr, 12);
        if (memcmp(hdr, "ttcf", 4) != 0) {
            fz_throw(ctx, FZ_ERROR_GENERIC, "fonterror : wrong format %x", BE32(hdr));
        }
        u32 version = BE32(hdr + 4);
        if (version != 0x00010000 && version != 0x00020000) {
            fz_throw(ctx, FZ_ERROR_GENERIC, "fonterror : invalid version %x", version);
        }
        // more fonts than names fit in the table are not read
        int n = (int)BE32(hdr + 8);
        // A count of 0x80000000 or more is negative as an int and reads no font. The offsets
        // follow the 12-byte header, four bytes each, so that of font 2 is at 20.
        for (int i = 0; i < n && i < kMaxSystemFontNames; i++) {
            u8 off[4];
            SafeRead(ctx, stm, 12 + 4 * i, off, 4);
            ReadTtfFontNames(ctx, stm, BE32(off), i, path);
        }
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

// Registers the names of the .ttf, .otf and .ttc files a pattern matches. The caller holds
// gSystemFontLock and sorts the table afterwards.
void AddMatchingFontFiles(fz_context* ctx, const WCHAR* pattern) {
    WCHAR dir[kMaxFontPathLen];
    WCHAR* filePart = nullptr;
    // filePart points into dir, at the part after the last backslash. FindFirstFileW needs the
    // whole pattern; the loop then cuts dir at filePart, leaving the folder with its backslash to
    // put before each file name.
    DWORD n = GetFullPathNameW(pattern, kMaxFontPathLen, dir, &filePart);
    if (n == 0 || n >= (DWORD)kMaxFontPathLen || !filePart) {
        return;
    }
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(dir, &fd);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        // No match is an ordinary empty result; other failures, such as a missing folder, are
        // thrown.
        if (err == ERROR_FILE_NOT_FOUND) {
            return;
        }
        fz_throw(ctx, FZ_ERROR_GENERIC, "extend_system_font_list: unknown error %d", (int)err);
    }
    do {
        // continue goes to the FindNextFileW condition, so a skipped entry still moves the search
        // on.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            continue;
        }
        WCHAR full[kMaxFontPathLen];
        *filePart = 0;
        if (_snwprintf(full, kMaxFontPathLen, L"%s%s", dir, fd.cFileName) < 0) {
            continue;
        }
        char path[kMaxFontPathLen];
        if (!WideCharToMultiByte(CP_UTF8, 0, full, -1, path, kMaxFontPathLen, nullptr, nullptr)) {
            fz_warn(ctx, "WideCharToMultiByte failed");
            continue;
        }
        bool ttc = str::EndsWithI(path, ".ttc");
        if (!ttc && !str::EndsWithI(path, ".ttf") && !str::EndsWithI(path, ".otf")) {
            continue;
        }
        fz_try(ctx) {
            if (ttc) {
                AddTtcFontNames(ctx, path);
            } else {
                AddTtfFontNames(ctx, path);
            }
        }
        // Catching per file lets the scan go on past a broken font, and keeps the error from
        // jumping over FindClose.
        fz_catch(ctx) {
            fz_report_error(ctx);
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

int CompareNameEntries(const void* a, const void* b) {
    return CompareFontNames(((const SystemFontName*)a)->name, ((const SystemFontName*)b)->name);
}

// under gSystemFontLock
void SortFontNames() {
    if (!gFontNames->IsEmpty()) {
        qsort(gFontNames->at(0), gFontNames->Size(), sizeof(SystemFontName), CompareNameEntries);
    }
}

// The emptiness test is made under the lock, so threads that waited for the scan find the table
// filled and leave. Names added earlier by ExtendSystemFontList count as well: the Windows folder
// is then not read. If nothing was found, the next request scans again.
void ScanFontsOnce(fz_context* ctx) {
    EnterCriticalSection(&gSystemFontLock);
    if (gFontNames->IsEmpty()) {
        WCHAR dir[MAX_PATH];
        // The limit leaves room for the pattern: 247 characters of folder, 12 of pattern and the
        // zero make 260, which is MAX_PATH.
        UINT n = GetWindowsDirectoryW(dir, 248);
        if (n > 0 && n < 248) {
            wcscat(dir, L"\\Fonts\\*.?t?");
            fz_try(ctx) {
                AddMatchingFontFiles(ctx, dir);
            }
            fz_catch(ctx) {
                fz_report_error(ctx);
            }
        }
        if (gFontNames->IsEmpty()) {
            fz_warn(ctx, "couldn't find any usable system fonts");
        }
        SortFontNames();
    }
    LeaveCriticalSection(&gSystemFontLock);
}

// Needs a sorted table; both functions that fill it sort before they release the lock. The result
// points into the table and belongs to it. key borrows name for the comparisons.
SystemFontName* FindSystemFontName(const char* name) {
    SystemFontName key{(char*)name, 0, 0};
    if (gFontNames->IsEmpty()) {
        return nullptr;
    }
    return (SystemFontName*)bsearch(&key, gFontNames->at(0), gFontNames->Size(), sizeof(SystemFontName),
                                    CompareNameEntries);
}

// false when s is not valid GBK or its UTF-8 form does not fit
bool GbkToUtf8(const char* s, char (&utf8)[kMaxFontNameLen]) {
    WCHAR w[kMaxFontNameLen];
    int n = MultiByteToWideChar(kCodePageGbk, MB_ERR_INVALID_CHARS, s, -1, w, kMaxFontNameLen);
    if (n <= 0) {
        return false;
    }
    return WideCharToMultiByte(CP_UTF8, 0, w, -1, utf8, kMaxFontNameLen, nullptr, nullptr) > 0;
}

// The name variants documents use for one font: "Arial,Bold",
// "Arial-Bold", "ArialBold", base-14 names, GBK-encoded names.
SystemFontName* FindFontVariant(char* s) {
    SystemFontName* found = nullptr;
    char* comma = (char*)str::FindChar(s, ',');
    if (comma) {
        *comma = '-';
        // The hyphen form goes first because CompareFontNames treats "Arial,Bold" as equal to
        // "Arial": searched as it stands, it could return the regular face.
        found = FindSystemFontName(s);
        *comma = ',';
    } else {
        for (const Base14Substitute& sub : kBase14Substitutes) {
            if (str::Eq(s, sub.pdfName)) {
                found = FindSystemFontName(sub.systemName);
            }
        }
    }
    if (!found) {
        found = FindSystemFontName(s);
    }
    if (!found && !comma) {
        size_t len = str::Len(s);
        // "BoldItalic" is tested before "Italic", else "ArialBoldItalic" would be split as
        // "ArialBold-Italic". For "ArialBold", len is 9 and n is 4, which gives "Arial-Bold" and
        // then, with buf[5] changed, "Arial,Bold".
        size_t n = str::EndsWith(s, "BoldItalic") ? 10 : str::EndsWith(s, "Bold") ? 4 : str::EndsWith(s, "Italic") ? 6 : 0;
        if (n > 0 && len > n) {
            char buf[kMaxFontNameLen + 2];
            if ((int)str::BufFmt(buf, sizeof(buf), "%.*s-%s", (int)(len - n), s, s + len - n)) {
                found = FindSystemFontName(buf);
                if (!found) {
                    buf[len - n] = ',';
                    found = FindSystemFontName(buf);
                }
            }
        }
    }
    // A first byte above 0x7F means the name is not ASCII. It was already searched as it stands,
    // which covers UTF-8, so now it is read as GBK.
    if (!found && ((u8)s[0] & 0x80)) {
        char utf8[kMaxFontNameLen];
        if (GbkToUtf8(s, utf8)) {
            char* utf8Comma = (char*)str::FindChar(utf8, ',');
            if (utf8Comma) {
                *utf8Comma = '-';
                found = FindSystemFontName(utf8);
                *utf8Comma = ',';
            }
            if (!found) {
                found = FindSystemFontName(utf8);
            }
        }
    }
    return found;
}

// Called by MuPDF for a font that is not embedded; null lets MuPDF go on with its own fonts.
fz_font* LoadSystemFont(fz_context* ctx, const char* name, int, int, int needsExactMetrics) {
    const char* clean = pdf_clean_font_name(name);
    bool isStandard = clean != name;
    // pdf_clean_font_name returns its argument unless the name is a known form of a base-14 name,
    // so a different pointer marks a standard font. The Times, Helvetica and Courier families are
    // left to MuPDF.
    if (isStandard &&
        (str::StartsWith(clean, "Times") || str::StartsWith(clean, "Helvetica") || str::StartsWith(clean, "Courier"))) {
        return nullptr;
    }
    int size = 0;
    // Where exact metrics are needed, a name MuPDF has a built-in base-14 font for is left to that
    // font.
    if (needsExactMetrics && fz_lookup_base14_font(ctx, name, &size)) {
        return nullptr;
    }
    fz_font* font = LoadSystemFontByName(ctx, name);
    // LoadSystemFontByName marks every font it creates as a substitute; a standard font is to
    // count as the real one.
    if (font && isStandard) {
        font->flags.ft_substitute = 0;
    }
    return font;
}

// A character every font of a CJK character collection has (orderings
// Adobe-CNS1, Adobe-GB1, Adobe-Japan1, Adobe-Korea1).
const int kCjkProbeChars[] = {0x4E00, 0x4E00, 0x3042, 0xAC00};

// A font found by a name variant may be a Latin font: drawn with CIDs as
// glyph numbers it shows stray letters, so such a font is refused and
// MuPDF's own CJK font is used instead.
fz_font* KeepIfCjk(fz_context* ctx, fz_font* font, int ordering) {
    // Glyph 0 means the character is missing. Null passes through, so a failed lookup can be
    // handed in directly. A refused font is dropped here, and ordering must be 0 to 3, as it
    // indexes the probe table.
    if (!font || fz_encode_character(ctx, font, kCjkProbeChars[ordering]) != 0) {
        return font;
    }
    fz_warn(ctx, "system font '%s' has no CJK glyphs", fz_font_name(ctx, font));
    fz_drop_font(ctx, font);
    return nullptr;
}

// The requested name goes first, then the default face for the ordering. With an ordering outside
// 0 to 3, a font found by name is returned unprobed, and without one the call throws. Null means
// no installed font passed the probe.
fz_font* FindSystemCjkFont(fz_context* ctx, const char* name, int ordering, int serif) {
    static const char* const kSerif[] = {"MingLiU", "SimSun", "MS-Mincho", "Batang"};
    static const char* const kSans[] = {"DFKaiShu-SB-Estd-BF", "KaiTi", "MS-Gothic", "Gulim"};
    bool validOrdering = ordering >= 0 && ordering < (int)dimof(kSerif);
    fz_font* font = LoadSystemFontByName(ctx, name);
    if (font && validOrdering) {
        font = KeepIfCjk(ctx, font, ordering);
    }
    if (font) {
        return font;
    }
    if (!validOrdering) {
        fz_throw(ctx, FZ_ERROR_GENERIC, serif ? "invalid serif ros" : "invalid sans-serif ros");
    }
    font = KeepIfCjk(ctx, LoadSystemFontByName(ctx, serif ? kSerif[ordering] : kSans[ordering]), ordering);
    // For ordering 1 without serifs, "KaiTi" was tried just before; this is a second name to look
    // for.
    if (!font && !serif && ordering == 1) {
        font = KeepIfCjk(ctx, LoadSystemFontByName(ctx, "KaiTi_GB2312"), ordering);
    }
    return font;
}

// Which font stands in for a CJK font a document does not embed is logged:
// it decides whether the page shows the characters or stray letters.
fz_font* LoadSystemCjkFont(fz_context* ctx, const char* name, int ordering, int serif) {
    fz_font* font = FindSystemCjkFont(ctx, name, ordering, serif);
    if (font) {
        logf("LoadSystemCjkFont: '%.80s' (ordering %d) drawn with '%s'\n", name ? name : "", ordering,
             fz_font_name(ctx, font));
    } else {
        logf("LoadSystemCjkFont: '%.80s' (ordering %d) drawn with the library's own CJK font\n", name ? name : "",
             ordering);
    }
    return font;
}

// Maps a script number to one font name and looks that up. Null comes back both for a script
// without an entry and for a font that is not installed.
fz_font* LoadSystemFallbackFont(fz_context* ctx, int script, int language, int, int bold, int italic) {
    const char* name = nullptr;
    if (script == 0 || script == 1 || script == 40 || script == 102) {
        static const char* const kTimes[] = {"TimesNewRomanPSMT", "TimesNewRomanPS-ItalicMT", "TimesNewRomanPS-BoldMT",
                                             "TimesNewRomanPS-BoldItalicMT"};
        // Bold adds 2 and italic 1, so bold italic gives index 3, "TimesNewRomanPS-BoldItalicMT".
        // The order of kTimes must match.
        name = kTimes[(bold ? 2 : 0) + (italic ? 1 : 0)];
    } else if (script == 2 || script == 3 || script == 4 || script == 23) {
        name = "Sylfaen";
    } else if (script == 5) {
        name = bold ? "SegoeUI-Bold" : "SegoeUI";
    } else if ((script >= 9 && script <= 18) || script == 68 || script == 100) {
        name = bold ? "NirmalaUI-Bold" : "NirmalaUI";
    }
    if (!name) {
        fz_warn(ctx, "couldn't find windows system font for script %d, language: %d, bold: %d, italic: %d", script,
                language, bold, italic);
        return nullptr;
    }
    return LoadSystemFontByName(ctx, name);
}

} // namespace

void Utf16BeToUtf8(fz_context* ctx, const unsigned char* bytes, int len, char* out) {
    if (len % 2 != 0 || len < 0 || len > kMaxNameRecordLen) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "fonterror : invalid unicode string");
    }
    // len is even and at most 510 here, so n is at most 255 and the zero fits into the 256
    // elements.
    WCHAR w[kMaxNameRecordLen / 2 + 1];
    int n = len / 2;
    for (int i = 0; i < n; i++) {
        w[i] = (WCHAR)BE16(bytes + 2 * i);
    }
    w[n] = 0;
    // written to a buffer of its own: a failed conversion leaves out as it was
    char utf8[kMaxFontNameLen];
    // The size includes the zero: 85 characters of three bytes each take 256 bytes and fit, 86 do
    // not.
    if (WideCharToMultiByte(CP_UTF8, 0, w, -1, utf8, kMaxFontNameLen, nullptr, nullptr) == 0) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "fonterror : invalid unicode string");
    }
    // Copies the whole buffer whatever the name's length, so out must really have kMaxFontNameLen
    // bytes.
    memcpy(out, utf8, kMaxFontNameLen);
}

// Orders the table for both qsort and bsearch, so a change here affects sorting and searching
// together. Case is ignored.
int CompareFontNames(const char* a, const char* b) {
    size_t la = str::Len(a), lb = str::Len(b);
    if (la != lb) {
        // tail is what the longer name has beyond the shorter one's length. For "Times-Roman" and
        // "Times" it is "-Roman", so five characters are compared and the names are equal;
        // "Arial-Bold" and "Arial" have the tail "-Bold" and are compared in full.
        const char* tail = la > lb ? a + lb : b + la;
        if (*tail == ',' || str::EqI(tail, "-roman")) {
            return _strnicmp(a, b, std::min(la, lb));
        }
    }
    return _stricmp(a, b);
}

void InstallSystemFontCallbacks(fz_context* ctx) {
    InitSystemFontTables();
    fz_install_load_system_font_funcs(ctx, LoadSystemFont, LoadSystemCjkFont, LoadSystemFallbackFont);
}

void ExtendSystemFontList(fz_context* ctx, const wchar_t* pattern) {
    InitSystemFontTables();
    EnterCriticalSection(&gSystemFontLock);
    fz_try(ctx) {
        AddMatchingFontFiles(ctx, pattern);
    }
    // Runs on success and on failure, so an error cannot leave the lock held.
    fz_always(ctx) {
        SortFontNames();
        LeaveCriticalSection(&gSystemFontLock);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

// Finds the entry for the name, makes sure the file's bytes are cached, and creates a new font
// over them, which the caller must drop.
fz_font* LoadSystemFontByName(fz_context* ctx, const char* name) {
    InitSystemFontTables();
    ScanFontsOnce(ctx);
    if (gFontNames->IsEmpty()) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "fonterror: couldn't find any fonts");
    }
    char s[kMaxFontNameLen];
    int n = 0;
    // Cuts the name at 255 bytes and drops blanks. This cannot split a character: second bytes in
    // GBK start at 0x40, continuation bytes in UTF-8 at 0x80.
    for (const char* p = name; *p && n < kMaxFontNameLen - 1; p++) {
        if (*p != ' ') {
            s[n++] = *p;
        }
    }
    s[n] = 0;
    SystemFontName* found = FindFontVariant(s);
    if (!found) {
        fz_warn(ctx, "couldn't find system font '%s'", name);
        return nullptr;
    }
    EnterCriticalSection(&gSystemFontLock);
    // file and path are used after the lock is released. That relies on the file table getting no
    // new entries once font requests have begun.
    SystemFontFile* file = gFontFiles->at(found->fileIdx);
    u8* bytes = file->bytes;
    size_t size = file->size;
    const char* path = file->path;
    LeaveCriticalSection(&gSystemFontLock);

    if (!bytes) {
        // one read of the file's size into the buffer the cache keeps: CJK
        // fonts are several MB, and growing a buffer while reading, then
        // copying it, cost more than drawing the page
        ByteSlice data = file::ReadFile(path);
        if (!data.d) {
            fz_warn(ctx, "couldn't read font file '%s'", path);
            return nullptr;
        }
        EnterCriticalSection(&gSystemFontLock);
        // The file is read outside the lock, so another thread may have stored its copy meanwhile.
        // The first copy stays, as fonts may already point into it.
        if (!file->bytes) {
            // the cache keeps the bytes for the rest of the run
            file->bytes = data.d;
            file->size = data.size;
            data.d = nullptr;
        }
        bytes = file->bytes;
        size = file->size;
        LeaveCriticalSection(&gSystemFontLock);
        // Null if the cache took the bytes, otherwise the spare copy.
        free(data.d);
        fz_warn(ctx, "loaded font '%s' from '%s'", name, path);
    } else {
        fz_warn(ctx, "found cached font '%s' from '%s'", name, path);
    }
    if (!bytes) {
        return nullptr;
    }
    // The buffer refers to the cached bytes without owning them, so they must outlive every font
    // made from them.
    fz_buffer* shared = fz_new_buffer_from_shared_data(ctx, bytes, size);
    fz_font* font = nullptr;
    fz_try(ctx) {
        font = fz_new_font_from_buffer(ctx, name, shared, found->collectionIdx,
                                       !str::Eq(found->name, "DroidSansFallback"));
        font->flags.ft_substitute = 1;
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, shared);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    return font;
}

// Takes no lock and frees bytes that fonts point into, so no other thread may be using the tables
// and the fonts made from them must be gone.
void DestroySystemFonts() {
    if (!gFontNames) {
        return;
    }
    for (SystemFontName& n : *gFontNames) {
        str::Free(n.name);
    }
    for (SystemFontFile& f : *gFontFiles) {
        str::Free(f.path);
        free(f.bytes);
    }
    delete gFontNames;
    delete gFontFiles;
    gFontNames = nullptr;
    gFontFiles = nullptr;
    DeleteCriticalSection(&gSystemFontLock);
    gSystemFontInit = INIT_ONCE_STATIC_INIT;
}
