// Reading a compiled HTML help file: load (metadata from "/#WINDOWS",
// "/#SYSTEM" and the file header), object lookup and topic ids. Every number
// read from the file is checked against the object it came from.
#include "base/BaseUtil.h"
#include "base/File.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/Utf8.h"
#include "view/ChmFile.h"

#include <chm_lib.h>

namespace {

// the part of the file header that holds its locale id
constexpr size_t kChmHeaderSize = 24;
// The id takes bytes 20 to 23 and so ends exactly at kChmHeaderSize: a file of at least that size
// can be read here without a further check.
constexpr size_t kChmHeaderLcidOffset = 20;
// field offsets within one "/#WINDOWS" entry
constexpr uint32_t kWinTitleOffset = 28;
constexpr uint32_t kWinTocOffset = 104;
constexpr uint32_t kWinIndexOffset = 108;
constexpr uint32_t kWinHomeOffset = 112;

struct LcidCodepage {
    uint32_t lcid;
    UINT codepage;
};

// Searched from the top for an exact match; an id that is not listed gets kDefaultCodepage, so a
// lookup never yields 0.
const LcidCodepage gLcidCodepages[] = {
    {1025, 1256}, {2052, 936},  {1028, 950},  {1029, 1250}, {1032, 1253}, {1037, 1255},
    {1038, 1250}, {1041, 932},  {1042, 949},  {1045, 1250}, {1049, 1251}, {1051, 1250},
    {1060, 1250}, {1055, 1254}, {1026, 1251}, {4, 936},
};

constexpr UINT kDefaultCodepage = 1252;

// Little-endian, byte by byte, so d needs no alignment, but the caller must have checked that four
// bytes are there. The bytes 19 04 00 00 give 0x0419, which is 1049. The casts come before the
// shifts because a byte of 0x80 or more shifted by 24 would not fit an int.
uint32_t ReadU32(const u8* d) {
    return (uint32_t)d[0] | ((uint32_t)d[1] << 8) | ((uint32_t)d[2] << 16) | ((uint32_t)d[3] << 24);
}

uint16_t ReadU16(const u8* d) {
    return (uint16_t)(d[0] | (d[1] << 8));
}

// the zero-terminated text at off; data must have a zero byte after its size
// (GetData adds one); null for an offset outside, a missing terminator or an
// empty text; caller frees
char* GetCharZ(const ByteSlice& data, size_t off) {
    // Also covers an object that could not be read: its size is 0, so every offset is outside and
    // the null pointer is never touched.
    if (off >= data.size) {
        return nullptr;
    }
    const char* s = (const char*)data.d + off;
    // The + 1 takes in the zero byte GetData appends, so text running up to the object's end still
    // counts as terminated. With 10 bytes and offset 8, bytes 8, 9 and the appended one are
    // searched.
    if (ReportIfCond(!memchr(s, '\0', data.size - off + 1), "!memchr(data + off, '\\0', len - off + 1)", true)) {
        return nullptr;
    }
    // Null rather than an empty copy, so that SetIfEmpty leaves the field open for a later source.
    if (!*s) {
        return nullptr;
    }
    return str::Dup(s);
}

// sets *field from the text at off unless it already has a value
void SetIfEmpty(char** field, char* value) {
    // Takes ownership of value either way: it is stored or freed here, and callers must not use it
    // afterwards. The first non-null value wins.
    if (*field || !value) {
        str::Free(value);
        return;
    }
    *field = value;
}

// Gives the leading slash that lookups use: "a.htm" becomes "/a.htm" and "///a.htm" becomes
// "/a.htm". The result may point into path itself, so it must not be freed or outlive path.
const char* NormalizedPathTemp(const char* path) {
    if (str::StartsWith(path, "///")) {
        return path + 2;
    }
    if (!str::StartsWith(path, "/")) {
        return str::JoinTemp("/", path, nullptr);
    }
    return path;
}

} // namespace

UINT ChmLcidToCodepage(uint32_t lcid) {
    for (const LcidCodepage& e : gLcidCodepages) {
        if (e.lcid == lcid) {
            return e.codepage;
        }
    }
    return kDefaultCodepage;
}

ChmFile::~ChmFile() {
    // Closed before the copy is removed, since CHMLib holds that file open until then. The
    // destructor also runs after a Load that stopped halfway, so any member may still be null.
    if (chmHandle) {
        chm_close(chmHandle);
    }
    if (copyPath) {
        file::Remove(copyPath);
        str::Free(copyPath);
    }
    str::Free(title);
    str::Free(tocPath);
    str::Free(indexPath);
    str::Free(homePath);
    str::Free(creator);
}

bool ChmFile::IsSupportedFileType(Kind kind) {
    return kind == kindFileChm;
}

// Only looks the name up. The size limits and the backslash retry belong to GetData, so a true
// result does not promise that GetData returns bytes.
bool ChmFile::HasData(const char* path) {
    if (!path || !chmHandle) {
        return false;
    }
    chmUnitInfo info;
    return chm_resolve_object(chmHandle, NormalizedPathTemp(path), &info) == CHM_RESOLVE_SUCCESS;
}

ByteSlice ChmFile::GetData(const char* path) {
    if (!path || !chmHandle) {
        return {};
    }
    const char* p = NormalizedPathTemp(path);
    chmUnitInfo info;
    if (chm_resolve_object(chmHandle, p, &info) != CHM_RESOLVE_SUCCESS) {
        if (!str::FindChar(p, '\\')) {
            return {};
        }
        // Second try for names written with backslashes: "html\a.htm" was looked up as
        // "/html\a.htm" and is now looked up as "/html/a.htm".
        p = str::ReplaceTemp(p, "\\", "/");
        if (chm_resolve_object(chmHandle, p, &info) != CHM_RESOLVE_SUCCESS) {
            return {};
        }
    }
    // Checked while the length is still 64 bits wide; below this limit the cast to size_t loses
    // nothing and len + 1 cannot wrap.
    if (info.length > kChmMaxObjectSize) {
        logf("ChmFile::GetData: '%s' of %llu bytes is too large\n", p, (unsigned long long)info.length);
        return {};
    }
    // the section's bytes in the file bound the object: a damaged entry
    // claiming more gets no buffer of its size
    uint64_t sectionLen = info.space == CHM_UNCOMPRESSED ? bounds.contentLen : bounds.compressedLen;
    // Written as a subtraction because start + length could wrap. In a section of 1000 bytes, an
    // object at 900 with 200 bytes fails, as only 100 remain.
    if (info.start > sectionLen || info.length > sectionLen - info.start) {
        logf("ChmFile::GetData: '%s' of %llu bytes at %llu lies past its section\n", p,
             (unsigned long long)info.length, (unsigned long long)info.start);
        return {};
    }
    size_t len = (size_t)info.length;
    // calloc supplies the terminating zero GetCharZ relies on. An object of length 0 still gets a
    // buffer, so a non-null d with size 0 means present but empty.
    u8* d = (u8*)calloc(len + 1, 1);
    if (!d) {
        return {};
    }
    // A short read counts as a failure; callers never see a partly filled buffer.
    if (len > 0 && chm_retrieve_object(chmHandle, &info, d, 0, len) != (LONGINT64)len) {
        logf("ChmFile::GetData: '%s' could not be read\n", p);
        free(d);
        return {};
    }
    return {d, len};
}

char* ChmFile::ToUtf8(const char* text, UINT cp) {
    if (!text) {
        return nullptr;
    }
    if (str::StartsWith(text, "\xEF\xBB\xBF")) {
        return str::DupTemp(text + 3);
    }
    // Load stores 0 when the file's code page equals the system's ANSI one, so 0 in both places
    // ends at GetACP().
    if (cp == 0) {
        cp = codepage ? codepage : GetACP();
    }
    // Valid UTF-8 is kept even if the caller named another code page; the conversion is only for
    // text that fails this test.
    if (cp == CP_UTF8 || IsValidUtf8Text(ByteSlice((u8*)text, str::Len(text)))) {
        return str::DupTemp(text);
    }
    return CodePageToUtf8Temp(text, cp);
}

char* ChmPathToUtf8Temp(const char* path) {
    if (!path || IsValidUtf8Text(ByteSlice((u8*)path, str::Len(path)))) {
        return str::DupTemp(path);
    }
    return CodePageToUtf8Temp(path, CP_ACP);
}

bool IsValidUtf8Text(const ByteSlice& text) {
    const char* p = (const char*)text.d;
    return !p || ValidateUtf8(&p, p + text.size);
}

char* ChmFile::GetProperty(DocumentProperty prop) {
    const char* value = nullptr;
    if (str::Eq(prop, kPropTitle)) {
        value = title;
    } else if (str::Eq(prop, kPropCreatorApp)) {
        value = creator;
    }
    if (!value) {
        return nullptr;
    }
    // The members keep the file's raw bytes and are converted on each request. ToUtf8 returns
    // temporary memory, hence the copy the caller can own.
    char* res = str::Dup(ToUtf8(value));
    if (res) {
        str::NormalizeWhitespaceInPlace(res);
    }
    return res;
}

// Still owned by this object and not converted. After a successful Load it is never null, because
// Load requires it to name an existing object.
const char* ChmFile::GetHomePath() const {
    return homePath;
}

char* ChmFile::ResolveTopicID(uint32_t id) {
    ByteSlice ivb = GetData("/#IVB");
    size_t n = ivb.size;
    char* res = nullptr;
    // The object must be a length of the rest followed by 8-byte pairs of id and offset into
    // "/#STRINGS". With two pairs it has 20 bytes and starts with 16; anything else resolves no
    // id.
    if (n >= 4 && n % 8 == 4 && ReadU32(ivb.d) == n - 4) {
        ByteSlice strings = GetData("/#STRINGS");
        for (size_t off = 4; off + 8 <= n; off += 8) {
            if (ReadU32(ivb.d + off) == id) {
                res = GetCharZ(strings, ReadU32(ivb.d + off + 4));
                break;
            }
        }
        free(strings.d);
    }
    free(ivb.d);
    return res;
}

void ChmFile::ReadWindowsData() {
    ByteSlice windows = GetData("/#WINDOWS");
    ByteSlice strings = GetData("/#STRINGS");
    if (windows.size > 8 && strings.d) {
        uint32_t entries = ReadU32(windows.d);
        uint32_t entrySize = ReadU32(windows.d + 4);
        if (entrySize >= kChmMinWindowEntrySize) {
            // 64-bit products: a huge count or size never wraps past the check
            for (uint64_t i = 0; i < entries && (i + 1) * (uint64_t)entrySize <= windows.size; i++) {
                // Entries are stepped from the object's first byte, so the field offsets already
                // count the eight bytes of the two leading numbers. The last field read ends at
                // byte 116 of an entry, inside the 188-byte minimum.
                const u8* e = windows.d + i * entrySize;
                // Each field is filled on its own from the first entry that has text for it, so
                // the title and the home page can come from different entries.
                SetIfEmpty(&title, GetCharZ(strings, ReadU32(e + kWinTitleOffset)));
                SetIfEmpty(&tocPath, GetCharZ(strings, ReadU32(e + kWinTocOffset)));
                SetIfEmpty(&indexPath, GetCharZ(strings, ReadU32(e + kWinIndexOffset)));
                SetIfEmpty(&homePath, GetCharZ(strings, ReadU32(e + kWinHomeOffset)));
            }
        }
    }
    free(windows.d);
    free(strings.d);
}

// False only when the object is absent; a damaged list still returns true and keeps the records
// before the damage.
bool ChmFile::ReadSystemData() {
    ByteSlice sys = GetData("/#SYSTEM");
    if (!sys.d) {
        return false;
    }
    // records {u16 code, u16 length, data} from offset 4; the first record
    // that does not fit ends the list
    size_t off = 4;
    while (off + 4 <= sys.size) {
        uint16_t code = ReadU16(sys.d + off);
        size_t len = ReadU16(sys.d + off + 2);
        size_t dataOff = off + 4;
        // dataOff is at most sys.size by the loop condition, so the subtraction cannot wrap. With
        // 20 bytes, a record at 4 has its data at 8, and a length of 13 exceeds the 12 left.
        if (len > sys.size - dataOff) {
            logf("ChmFile::ReadSystemData: record %u of %u bytes overruns the data\n", code, (unsigned)len);
            break;
        }
        // Moved on before the empty-record test, so even a record of length 0 advances by four
        // bytes and the loop ends.
        off = dataOff + len;
        if (len == 0) {
            continue;
        }
        ByteSlice rec(sys.d + dataOff, len);
        // the record's text must end within the record
        auto text = [&]() -> char* {
            const char* s = (const char*)rec.d;
            const char* end = (const char*)memchr(s, '\0', len);
            return str::Dup(s, end ? (size_t)(end - s) : len);
        };
        char* v = nullptr;
        switch (code) {
            case 0:
                v = text();
                // Empty text is freed and passed as null, so it does not block a later record. A
                // value already found in "/#WINDOWS" stays.
                SetIfEmpty(&tocPath, str::IsEmpty(v) ? (str::Free(v), nullptr) : v);
                break;
            case 1:
                v = text();
                SetIfEmpty(&indexPath, str::IsEmpty(v) ? (str::Free(v), nullptr) : v);
                break;
            case 2:
                v = text();
                SetIfEmpty(&homePath, str::IsEmpty(v) ? (str::Free(v), nullptr) : v);
                break;
            case 3:
                v = text();
                SetIfEmpty(&title, str::IsEmpty(v) ? (str::Free(v), nullptr) : v);
                break;
            case 4:
                // The first usable record decides: ChmLcidToCodepage never returns 0, so later
                // ones are skipped.
                if (!codepage && len >= 4) {
                    codepage = ChmLcidToCodepage(ReadU32(rec.d));
                }
                break;
            case 9:
                v = text();
                SetIfEmpty(&creator, str::IsEmpty(v) ? (str::Free(v), nullptr) : v);
                break;
            default:
                break;
        }
    }
    free(sys.d);
    return true;
}

// Finds the encoding in which a metadata path names a real object: as it is, then in codepage,
// then in *headerCodepage. A hit makes both code pages the one that worked, so it also guides the
// following paths and ToUtf8. With 1252 and 1251, a path found only through 1251 sets codepage to
// 1251. Without a hit the path stays unchanged.
void ChmFile::FixPathCodepage(char** path, UINT* headerCodepage) {
    if (!*path || HasData(*path)) {
        return;
    }
    char* converted = CodePageToUtf8Temp(*path, codepage);
    if (converted && HasData(converted)) {
        str::ReplaceWithCopy(path, converted);
        *headerCodepage = codepage;
        return;
    }
    if (*headerCodepage == codepage) {
        return;
    }
    converted = CodePageToUtf8Temp(*path, *headerCodepage);
    if (converted && HasData(converted)) {
        str::ReplaceWithCopy(path, converted);
        codepage = *headerCodepage;
    }
}

bool ChmFile::Load(const char* path) {
    ByteSlice data = file::ReadFile(path);
    // Also fills bounds, which GetData needs; with the initial zeros it would reject every object
    // that is not empty.
    bool safe = data.d && IsChmArchiveSafe(data, &bounds);
    if (!safe) {
        free(data.d);
        logf("ChmFile::Load: '%s' is no readable CHM archive\n", path);
        return false;
    }
    // CHMLib reads through a handle it keeps open, sharing the file with
    // readers only: opened on the user's file it would keep others from
    // writing, renaming or deleting it while it is shown. It gets a copy of
    // the bytes just checked instead, which nothing else changes meanwhile.
    // the file header's locale, from the bytes in hand
    bool hasHeader = data.size >= kChmHeaderSize;
    UINT headerLocaleCodepage = hasHeader ? ChmLcidToCodepage(ReadU32(data.d + kChmHeaderLcidOffset)) : 0;
    char* copy = path::GetTempFilePath("Chm");
    // Set before the copy is written, so the destructor also removes a file left by a failed
    // write.
    copyPath = copy ? str::Dup(copy) : nullptr;
    bool copied = copyPath && file::WriteFile(copyPath, data);
    free(data.d);
    if (!copied) {
        logf("ChmFile::Load: no copy of '%s' to read\n", path);
        return false;
    }
    chmHandle = chm_open((BSTR)ToWStrTemp(copyPath));
    if (!chmHandle) {
        logf("ChmFile::Load: '%s' is no CHM archive\n", path);
        return false;
    }
    // Must run before ReadSystemData: SetIfEmpty keeps the first value, which gives "/#WINDOWS"
    // precedence.
    ReadWindowsData();
    if (!ReadSystemData()) {
        logf("ChmFile::Load: '%s' has no system data\n", path);
        return false;
    }
    UINT headerCodepage = hasHeader ? headerLocaleCodepage : codepage;
    if (!codepage) {
        codepage = headerCodepage;
    }
    FixPathCodepage(&homePath, &headerCodepage);
    FixPathCodepage(&tocPath, &headerCodepage);
    FixPathCodepage(&indexPath, &headerCodepage);
    // Only after the path fixes, which hand codepage straight to the conversion and need the real
    // number.
    if (codepage == GetACP()) {
        codepage = 0;
    }
    // HasData is false for null, so a file that names no home page takes this fallback too.
    if (!HasData(homePath)) {
        const char* pathsToTest[] = {"/index.htm", "/index.html", "/default.htm", "/default.html"};
        for (const char* p : pathsToTest) {
            if (HasData(p)) {
                str::ReplaceWithCopy(&homePath, p);
            }
        }
    }
    if (!HasData(homePath)) {
        logf("ChmFile::Load: '%s' has no home page\n", path);
        return false;
    }
    return true;
}

ChmFile* CreateChmFile(const char* path) {
    if (!path) {
        return nullptr;
    }
    ChmFile* chm = new ChmFile();
    if (!chm->Load(path)) {
        // The destructor closes the handle and removes the temporary copy, whichever step of Load
        // failed.
        delete chm;
        return nullptr;
    }
    return chm;
}
