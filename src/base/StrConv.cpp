/*
 * Converts text between UTF-8, UTF-16 and Windows code pages. The conversions ask the system for
 * the size first, allocate one zeroed unit more as the terminator, then convert into that block.
 * Functions with Temp in their name return memory from the temp allocator, and a change from one
 * code page to another goes through UTF-16. ToUtf8FromBomTemp works out the encoding from the
 * bytes themselves: a UTF-16 mark, a UTF-8 mark, well-formed UTF-8, and otherwise the ANSI code
 * page.
 */
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/TempAllocator.h"
#include "base/Utf8.h"

#include <limits.h>

// the system conversions count in int
constexpr size_t kMaxConvertLen = INT_MAX - 1;

WCHAR* ToWStr(const char* s, size_t cb, Allocator* a) {
    if (!s) {
        return nullptr;
    }
    if (cb == str::kLenToZero) {
        cb = str::Len(s);
    }
    if (cb > kMaxConvertLen) {
        return nullptr;
    }
    // The system call treats a length of 0 as an error, so the empty string is made here.
    if (cb == 0) {
        return (WCHAR*)Allocator::AllocZero(a, sizeof(WCHAR));
    }
    // An explicit length keeps the terminator out of the count: the two bytes of U+00E9 need 1
    // WCHAR, and 2 are allocated.
    int cchNeeded = MultiByteToWideChar(CP_UTF8, 0, s, (int)cb, nullptr, 0);
    WCHAR* res = (WCHAR*)Allocator::AllocZero(a, ((size_t)cchNeeded + 1) * sizeof(WCHAR));
    if (!res) {
        return nullptr;
    }
    int cchConverted = MultiByteToWideChar(CP_UTF8, 0, s, (int)cb, res, cchNeeded);
    ReportIf(cchConverted != cchNeeded);
    return res;
}

char* ToUtf8(const WCHAR* s, size_t cch, Allocator* a) {
    return WStrToCodePage(CP_UTF8, s, cch, a);
}

WCHAR* ToWStrTemp(const char* s, size_t cb) {
    if (!s) {
        ReportIf((int)cb > 0);
        return nullptr;
    }
    return ToWStr(s, cb, GetTempAllocator());
}

char* ToUtf8Temp(const WCHAR* s, size_t cch) {
    if (!s) {
        ReportIf((int)cch > 0);
        return nullptr;
    }
    return ToUtf8(s, cch, GetTempAllocator());
}

// An empty builder gives null here, where the pointer overload gives an empty string.
WCHAR* ToWStrTemp(const Str& s) {
    if (s.IsEmpty()) {
        return nullptr;
    }
    return ToWStrTemp(s.Get(), s.Size());
}

char* WStrToCodePage(UINT codePage, const WCHAR* s, size_t cch, Allocator* a) {
    if (!s) {
        return nullptr;
    }
    if (cch == str::kLenToZero) {
        cch = str::Len(s);
    }
    if (cch > kMaxConvertLen) {
        return nullptr;
    }
    if (cch == 0) {
        return (char*)Allocator::AllocZero(a, 1);
    }
    // CP_UTF8 requires null for the last two arguments. The size depends on the code page: U+20AC
    // takes 3 bytes in UTF-8 but 1 in code page 1252.
    int cbNeeded = WideCharToMultiByte(codePage, 0, s, (int)cch, nullptr, 0, nullptr, nullptr);
    if (cbNeeded <= 0) {
        return nullptr;
    }
    char* res = (char*)Allocator::AllocZero(a, (size_t)cbNeeded + 1);
    if (!res) {
        return nullptr;
    }
    int cbConverted = WideCharToMultiByte(codePage, 0, s, (int)cch, res, cbNeeded, nullptr, nullptr);
    ReportIf(cbConverted != cbNeeded);
    // a zero WCHAR in the input cuts the text short
    ReportIf((size_t)cbConverted != str::Len(res));
    return res;
}

static WCHAR* CodePageToWStrAlloc(const char* src, UINT codePage, int cb, Allocator* a) {
    if (ReportIf(!src)) {
        return nullptr;
    }
    // A negative cb means zero-terminated text. It is measured here rather than passed on, since
    // the system would then count the terminator too.
    if (cb < 0) {
        size_t n = str::Len(src);
        if (n > kMaxConvertLen) {
            return nullptr;
        }
        cb = (int)n;
    }
    if (cb == 0) {
        return (WCHAR*)Allocator::AllocZero(a, sizeof(WCHAR));
    }
    int cchNeeded = MultiByteToWideChar(codePage, 0, src, cb, nullptr, 0);
    if (cchNeeded <= 0) {
        return nullptr;
    }
    WCHAR* res = (WCHAR*)Allocator::AllocZero(a, ((size_t)cchNeeded + 1) * sizeof(WCHAR));
    if (!res) {
        return nullptr;
    }
    MultiByteToWideChar(codePage, 0, src, cb, res, cchNeeded);
    return res;
}

WCHAR* CodePageToWStr(const char* s, UINT codePage, int cb) {
    return CodePageToWStrAlloc(s, codePage, cb, nullptr);
}

WCHAR* CodePageToWStrTemp(const char* s, UINT codePage, int cb) {
    return CodePageToWStrAlloc(s, codePage, cb, GetTempAllocator());
}

// CP_ACP is the system's own ANSI code page, so the same bytes can read differently on another
// machine.
WCHAR* AnsiToWStrTemp(const char* s, int cb) {
    return CodePageToWStrTemp(s, CP_ACP, cb);
}

char* ConvertCodePageTemp(const char* src, UINT fromCodePage, UINT toCodePage) {
    if (ReportIf(!src)) {
        return nullptr;
    }
    // US-ASCII is a subset of UTF-8
    bool same = fromCodePage == toCodePage || (fromCodePage == kCodePageUsAscii && toCodePage == CP_UTF8);
    // Even without a conversion the result is a temp copy, not src itself.
    if (same) {
        return str::DupTemp(src);
    }
    WCHAR* ws = CodePageToWStrTemp(src, fromCodePage);
    if (!ws) {
        return nullptr;
    }
    return WStrToCodePage(toCodePage, ws, str::kLenToZero, GetTempAllocator());
}

char* CodePageToUtf8Temp(const char* s, UINT codePage) {
    return ConvertCodePageTemp(s, codePage, CP_UTF8);
}

char* WStrToAnsi(const WCHAR* s) {
    return WStrToCodePage(CP_ACP, s);
}

char* Utf8ToAnsi(const char* s) {
    return WStrToAnsi(ToWStrTemp(s));
}

char* AnsiToUtf8(const char* s, int cb) {
    if (!s) {
        return nullptr;
    }
    return ToUtf8(AnsiToWStrTemp(s, cb));
}

// UTF-16 text after a byte-order mark, up to a zero WCHAR or the end of
// maxBytes (kLenToZero: no bound but the zero WCHAR); bytes are swapped for
// big-endian text
static char* Utf16ToUtf8Temp(const char* data, size_t maxBytes, bool bigEndian) {
    size_t cch = 0;
    // Only whole WCHARs count: with maxBytes 5 and no zero WCHAR the loop stops at cch 2 and the
    // odd byte is ignored.
    while (maxBytes == str::kLenToZero || (cch + 1) * 2 <= maxBytes) {
        if (data[cch * 2] == 0 && data[cch * 2 + 1] == 0) {
            break;
        }
        cch++;
    }
    if (cch > kMaxConvertLen) {
        return nullptr;
    }
    // copied so the WCHARs are aligned whatever the block's alignment
    WCHAR* ws = (WCHAR*)Allocator::AllocZero(GetTempAllocator(), (cch + 1) * sizeof(WCHAR));
    if (!ws) {
        return nullptr;
    }
    memcpy(ws, data, cch * sizeof(WCHAR));
    // 'A' as big-endian bytes 00 41 loads as 0x4100 and is swapped to 0x0041.
    if (bigEndian) {
        for (size_t i = 0; i < cch; i++) {
            ws[i] = (WCHAR)((ws[i] >> 8) | (ws[i] << 8));
        }
    }
    return ToUtf8Temp(ws, cch);
}

// the UTF-16 mark is followed by a zero WCHAR (or by less than one WCHAR)
static bool NothingAfterUtf16Mark(const char* data, size_t maxBytes) {
    if (maxBytes != str::kLenToZero && maxBytes < 4) {
        return true;
    }
    return data[2] == 0 && data[3] == 0;
}

// n: bytes up to the first zero; maxBytes: what may be read at all
static char* FromBomTemp(const char* data, size_t n, size_t maxBytes) {
    // UTF-16 text of ASCII chars has a zero byte right after the mark, so the
    // marks are tested before the short-text rule
    bool isUtf16Le = n >= 2 && str::StartsWith(data, "\xFF\xFE");
    bool isUtf16Be = n >= 2 && str::StartsWith(data, "\xFE\xFF");
    // n == 2 alone does not settle it: FE FF 00 41 has a zero right after the mark, yet holds "A".
    // A mark with nothing after it is left to the short-text rule and returned unchanged.
    if ((isUtf16Le || isUtf16Be) && (n > 2 || !NothingAfterUtf16Mark(data, maxBytes))) {
        // The sentinel must stay as it is; a real bound shrinks by the mark's 2 bytes.
        size_t rest = maxBytes == str::kLenToZero ? maxBytes : maxBytes - 2;
        return Utf16ToUtf8Temp(data + 2, rest, isUtf16Be);
    }
    if (n <= 2) {
        return str::DupTemp(data, n);
    }
    if (str::StartsWith(data, "\xEF\xBB\xBF")) {
        return str::DupTemp(data + 3, n - 3);
    }
    const char* cursor = data;
    // Validation comes before the ANSI fallback, which would garble non-ASCII UTF-8.
    if (ValidateUtf8(&cursor, data + n)) {
        return str::DupTemp(data, n);
    }
    if (n > kMaxConvertLen) {
        return nullptr;
    }
    return ToUtf8Temp(AnsiToWStrTemp(data, (int)n));
}

char* ToUtf8FromBomTemp(const char* data) {
    if (!data) {
        return nullptr;
    }
    return FromBomTemp(data, str::Len(data), str::kLenToZero);
}

char* ToUtf8FromBomTemp(const ByteSlice& data) {
    if (!data.d) {
        return nullptr;
    }
    const char* s = (const char*)data.d;
    // The slice need not be zero-terminated, so the search is bounded by its size. UTF-16 text may
    // run past this first zero, which is why the full size is passed on too.
    const char* zero = (const char*)memchr(s, 0, data.size);
    size_t n = zero ? (size_t)(zero - s) : data.size;
    return FromBomTemp(s, n, data.size);
}
