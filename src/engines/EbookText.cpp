/*
 * Turns the bytes of text files into UTF-8, resolves link paths and decodes embedded Base64. Text
 * decoding goes from the surest evidence to the weakest: byte-order mark, XML declaration, a check
 * for UTF-8, and last a guessed code page. Code-page text passes through UTF-16 on its way to
 * UTF-8.
 */
#include "engines/EbookText.h"

#include "base/ComStream.h"
#include "base/HtmlPullParser.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "engines/TcrDecoder.h"

static const char kUtf8Bom[] = "\xEF\xBB\xBF";

// UTF-16 text of cb bytes (an odd last byte ignored, ending at the first zero
// unit) to UTF-8; bigEndian: the units are read swapped, into a copy
static char* Utf16ToUtf8Temp(const u8* s, size_t cb, bool bigEndian) {
    size_t n = cb / 2;
    // One unit more than the text can fill, so the zero written after the loop fits even when no
    // zero unit ends it early.
    WCHAR* units = (WCHAR*)GetTempAllocator()->Alloc((n + 1) * sizeof(WCHAR));
    if (!units) {
        return nullptr;
    }
    size_t i = 0;
    for (; i < n; i++) {
        // The bytes 0x20 0xAC read big-endian give hi 0x20 and lo 0xAC, so the unit 0x20AC, the
        // euro sign.
        u8 lo = bigEndian ? s[2 * i + 1] : s[2 * i];
        u8 hi = bigEndian ? s[2 * i] : s[2 * i + 1];
        units[i] = (WCHAR)(lo | (hi << 8));
        if (units[i] == 0) {
            break;
        }
    }
    units[i] = 0;
    return ToUtf8Temp(units, i);
}

static char* FromCodePageTemp(const char* s, size_t len, UINT codePage) {
    if (len == 0) {
        return str::DupTemp("");
    }
    // The length is passed on as an int, so a larger one would be cut by the cast.
    if (len > (size_t)INT_MAX) {
        logf("DecodeTextToUtf8: text of %d MB too large\n", (int)(len >> 20));
        return nullptr;
    }
    WCHAR* ws = CodePageToWStrTemp(s, codePage, (int)len);
    if (!ws) {
        return nullptr;
    }
    return ToUtf8Temp(ws);
}

// the code page the XML declaration names, 0 when it names none we know
static UINT XmlDeclCodePage(const char* s, size_t len) {
    if (len < 5 || !str::EqN(s, "<?xml", 5)) {
        return 0;
    }
    const char* declEnd = nullptr;
    for (const char* p = s + 5; p + 1 < s + len; p++) {
        if (p[0] == '?' && p[1] == '>') {
            declEnd = p;
            break;
        }
    }
    if (!declEnd) {
        return 0;
    }
    // "<?xml a=b?>" is read as the tag "<xml a=b>"
    char* tag = str::JoinTemp("<", str::DupTemp(s + 2, declEnd - (s + 2)), ">");
    HtmlPullParser parser(tag, str::Len(tag));
    HtmlToken* t = parser.Next();
    if (!t || !t->IsTag()) {
        return 0;
    }
    AttrInfo* enc = t->GetAttrByName("encoding");
    if (!enc) {
        return 0;
    }
    char* val = str::DupTemp(enc->val, enc->valLen);
    // A marker may stand anywhere in the name: "windows-1252" matches "1252". A name such as
    // "UTF-16" also counts as UTF-8, because "<?xml" was just read as single bytes, which UTF-16
    // text would not match.
    static const struct {
        const char* marker;
        UINT codePage;
    } kEncodings[] = {{"UTF", CP_UTF8}, {"utf", CP_UTF8}, {"1252", 1252}, {"1251", 1251}};
    for (const auto& e : kEncodings) {
        if (str::Find(val, e.marker)) {
            return e.codePage;
        }
    }
    return 0;
}

// Checks the lead bytes and the number of continuation bytes, not the characters they spell. For
// 0xE2 0x82 0xAC the lead byte asks for two more, both have the top bits 10, and i moves on by 3.
// Empty and plain ASCII text pass.
static bool IsValidUtf8(const u8* s, size_t len) {
    size_t i = 0;
    while (i < len) {
        u8 c = s[i];
        size_t follow = 0;
        if (c < 0x80) {
            follow = 0;
        } else if (c >= 0xC0 && c <= 0xDF) {
            follow = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
        } else {
            return false;
        }
        // i is below len here, so the subtraction cannot wrap. A sequence cut off by the end of
        // the text is invalid.
        if (follow > len - i - 1) {
            return false;
        }
        for (size_t k = 1; k <= follow; k++) {
            if ((s[i + k] & 0xC0) != 0x80) {
                return false;
            }
        }
        i += follow + 1;
    }
    return true;
}

char* DecodeTextToUtf8(const char* text, size_t len, bool isXml) {
    if (!text) {
        return nullptr;
    }
    const u8* s = (const u8*)text;
    if (len >= 3 && str::EqN(text, kUtf8Bom, 3)) {
        return str::DupTemp(text + 3, len - 3);
    }
    if (len >= 2 && s[0] == 0xFF && s[1] == 0xFE) {
        return Utf16ToUtf8Temp(s + 2, len - 2, false);
    }
    if (len >= 2 && s[0] == 0xFE && s[1] == 0xFF) {
        return Utf16ToUtf8Temp(s + 2, len - 2, true);
    }
    if (isXml) {
        // A code page of 0 is no failure: the text goes on to the checks below.
        UINT codePage = XmlDeclCodePage(text, len);
        if (codePage != 0) {
            return FromCodePageTemp(text, len, codePage);
        }
    }
    // Tested before guessing, because accented text in a single-byte code page seldom forms proper
    // UTF-8 sequences.
    if (IsValidUtf8(s, len)) {
        return str::DupTemp(text, len);
    }
    UINT codePage = GuessTextCodepage(text, len, CP_ACP);
    return FromCodePageTemp(text, len, codePage);
}

char* TextFileBytesToUtf8(const char* path, const char* bytes, size_t len) {
    // a Psion TCR file is compressed text: it is read expanded
    if (bytes && str::EndsWithI(path, ".tcr") && str::StartsWith(bytes, TCR_HEADER)) {
        // len is this function's own copy, so DecodeTcr can replace it with the expanded length
        // without touching the caller's.
        bytes = DecodeTcr(bytes, len, &len);
    }
    return bytes ? DecodeTextToUtf8(bytes, len, false) : nullptr;
}

// folds "/./" to "/" and "x/../" to "" in place
static void CollapseDotSegments(char* s) {
    char* p;
    // This pass must come first: in "a/./../b" the second loop would otherwise take "." for the
    // previous component and leave "a/b" instead of "b". The search restarts each time because
    // "/././" leaves another "/./" behind.
    while ((p = (char*)str::Find(s, "/./")) != nullptr) {
        memmove(p, p + 2, str::Len(p + 2) + 1);
    }
    // In "a/b/../c" p is the slash before "..", prev moves back to "b", and "c" is copied over it,
    // which gives "a/c".
    while ((p = (char*)str::Find(s, "/../")) != nullptr) {
        char* prev = p;
        while (prev > s && prev[-1] != '/') {
            prev--;
        }
        // remove from the start of the previous component through "/../"
        memmove(prev, p + 4, str::Len(p + 4) + 1);
    }
}

char* NormalizeURL(const char* url, const char* base) {
    if (ReportIf(!url || !base)) {
        return nullptr;
    }
    if (*url == '/' || str::FindChar(url, ':')) {
        return str::Dup(url);
    }
    const char* hash = str::FindChar(base, '#');
    size_t prefixLen;
    // A bare fragment replaces the one in base: "#b" against "ch1.html#a" gives "ch1.html#b".
    if (*url == '#') {
        prefixLen = hash ? (size_t)(hash - base) : str::Len(base);
    } else {
        size_t limit = hash ? (size_t)(hash - base) : str::Len(base);
        prefixLen = 0;
        // Keeps base up to its last slash, ignoring slashes after the "#". With base
        // "text/ch1.html#p" and url "../img/a.png" the prefix is "text/", and folding the joined
        // path gives "img/a.png". Without a slash the prefix is empty.
        for (size_t i = 0; i < limit; i++) {
            if (base[i] == '/') {
                prefixLen = i + 1;
            }
        }
    }
    char* res = str::Join(str::DupTemp(base, prefixLen), url);
    CollapseDotSegments(res);
    return res;
}

static int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// decoded data is followed by zero bytes, as file reads are
constexpr size_t kBase64ZeroPadding = 3;

ByteSlice Base64Decode(const char* text, size_t len) {
    if (!text) {
        return {};
    }
    // calloc supplies the zero bytes that follow the data. For 7 characters the buffer has 9 bytes
    // and at most 5 are written: 3 from the full group and 2 from the three characters left over.
    u8* out = (u8*)calloc(len / 4 * 3 + kBase64ZeroPadding + 3, 1);
    if (!out) {
        return {};
    }
    size_t n = 0;
    u32 group = 0;
    int inGroup = 0;
    for (size_t i = 0; i < len && text[i] != '='; i++) {
        char c = text[i];
        if (str::IsWhitespace(c)) {
            continue;
        }
        int v = Base64Value(c);
        if (v < 0) {
            free(out);
            return {};
        }
        // Each character adds 6 bits, so four make three bytes: "TWFu" has the values 19, 22, 5
        // and 46, together 0x4D616E, which is "Man".
        group = (group << 6) | (u32)v;
        if (++inGroup == 4) {
            out[n++] = (u8)(group >> 16);
            out[n++] = (u8)(group >> 8);
            out[n++] = (u8)group;
            group = 0;
            inGroup = 0;
        }
    }
    // Two leftover characters hold 12 bits, of which the low 4 are filler; three hold 18 with 2 of
    // filler. "TQ==" gives 1232, and shifted right by 4 that is 77, "M". A single leftover
    // character has too few bits for a byte and adds nothing.
    if (inGroup == 2) {
        out[n++] = (u8)(group >> 4);
    } else if (inGroup == 3) {
        out[n++] = (u8)(group >> 10);
        out[n++] = (u8)(group >> 2);
    }
    if (n == 0) {
        free(out);
        return {};
    }
    return {out, n};
}
