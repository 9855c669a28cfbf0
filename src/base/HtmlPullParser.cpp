/*
 * Splits HTML or XML in memory into tokens, reads the attributes of a tag and decodes character
 * references. Next moves currPos through the input and refills the parser's one token through
 * MakeTag, MakeText or MakeError. Attributes are parsed only on request: NextAttr walks the tag's
 * range and keeps its place in the token, and the lookups by name are built on it. Scans are
 * bounded by an end pointer, so the input needs no terminating zero. Text and attribute values
 * come out with their references undecoded; decoding is a separate step for the caller.
 */
#include "base/HtmlPullParser.h"

#include "base/StrParse.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "base/Utf8.h"

// Numeric references are parsed from at most this many bytes: enough for
// any code point with a few leading zeros, and it keeps each parse on the
// stack however long the rest of the document is.
constexpr size_t kMaxNumericRefLen = 32;
// longest reference name the UTF-16 lookup accepts
constexpr size_t kMaxEntityNameLenW = 8;
// a decoded reference is never longer than its source plus this slack
constexpr size_t kEntityDecodeSlack = 8;
constexpr int kReplacementChar = 0xFFFD;
constexpr int kMaxCodePoint = 0x10FFFF;

// A byte of a multi-byte UTF-8 character falls outside all these ranges, so a name ends there.
// Next also uses this test to tell a tag from a "<" that is text.
bool IsHtmlNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ':' || c == '_';
}

// On success the position is left on c, not after it; callers step over it themselves.
bool SkipUntil(const char** sPtr, const char* end, char c) {
    const char* s = *sPtr;
    while (s < end && *s != c) {
        s++;
    }
    *sPtr = s;
    return s < end;
}

bool SkipUntilStr(const char** sPtr, const char* end, const char* toFind) {
    size_t n = str::Len(toFind);
    // The remaining length is checked before each compare, so memcmp does not read past end. A
    // match leaves the position at its first byte.
    for (const char* s = *sPtr; s < end && (size_t)(end - s) >= n; s++) {
        if (memcmp(s, toFind, n) == 0) {
            *sPtr = s;
            return true;
        }
    }
    *sPtr = end;
    return false;
}

bool SkipWs(const char** sPtr, const char* end) {
    const char* start = *sPtr;
    while (*sPtr < end && str::IsWhitespace(**sPtr)) {
        (*sPtr)++;
    }
    return *sPtr != start;
}

bool SkipNonWs(const char** sPtr, const char* end) {
    const char* start = *sPtr;
    while (*sPtr < end && !str::IsWhitespace(**sPtr)) {
        (*sPtr)++;
    }
    return *sPtr != start;
}

// An empty range counts as space only; Next relies on this when the input ends right after a
// comment.
bool IsSpaceOnly(const char* s, const char* end) {
    SkipWs(&s, end);
    return s == end;
}

void CopyAndAdvance(char** dst, const char** src, size_t n) {
    memcpy(*dst, *src, n);
    *dst += n;
    *src += n;
}

// A null on either side is unequal. Comparing lengths first keeps a name that is only a prefix of
// s from matching.
static bool EqIgnoreCaseCounted(const char* name, size_t len, const char* s) {
    return name && s && str::Len(s) == len && str::EqNI(name, s, len);
}

bool NameEqIgnoreNS(const char* name, size_t len, const char* s) {
    const char* colon = (const char*)memchr(name, ':', len);
    if (colon) {
        size_t prefixLen = (size_t)(colon - name) + 1;
        if (ReportIf(prefixLen > len)) {
            return false;
        }
        // "svg:rect" (8 bytes) drops a prefix of 4 and compares "rect" with s. Only name is
        // stripped; s is compared as given.
        name += prefixLen;
        len -= prefixLen;
    }
    return EqIgnoreCaseCounted(name, len, s);
}

bool AttrInfo::NameIs(const char* s) const {
    return EqIgnoreCaseCounted(name, nameLen, s);
}

bool AttrInfo::ValIs(const char* s) const {
    return EqIgnoreCaseCounted(val, valLen, s);
}

bool AttrInfo::NameIsNS(const char* s) const {
    return NameEqIgnoreNS(name, nameLen, s);
}

bool HtmlToken::NameIs(const char* name) const {
    return EqIgnoreCaseCounted(s, nLen, name);
}

bool HtmlToken::NameIsNS(const char* name) const {
    return NameEqIgnoreNS(s, nLen, name);
}

// after "=": a quoted value, or one that runs to white space; false when a
// quote is never closed
static bool ParseAttrValue(const char** sPtr, const char* end, AttrInfo* attr) {
    const char* s = *sPtr;
    if (s < end && (*s == '"' || *s == '\'')) {
        char quote = *s++;
        attr->val = s;
        // On failure the caller's position is unchanged, though attr->val is already set; NextAttr
        // then returns null instead of the attribute.
        if (!SkipUntil(&s, end, quote)) {
            return false;
        }
        attr->valLen = (size_t)(s - attr->val);
        *sPtr = s + 1;
        return true;
    }
    // An unquoted value may be empty, and it may contain any byte but white space, even "/" or a
    // quote.
    attr->val = s;
    SkipNonWs(&s, end);
    attr->valLen = (size_t)(s - attr->val);
    *sPtr = s;
    return true;
}

// Parses one attribute between nextAttr and the end of the tag. The result lives in the token's
// single attr, so each call overwrites the previous one.
AttrInfo* HtmlToken::NextAttr() {
    if (!IsTag()) {
        return nullptr;
    }
    const char* curr = nextAttr ? nextAttr : s + nLen;
    const char* end = s + sLen;
    SkipWs(&curr, end);
    if (curr >= end) {
        // Clearing the position makes a further call start again at the first attribute, so a loop
        // has to stop at the first null.
        nextAttr = nullptr;
        return nullptr;
    }
    attr.name = curr;
    while (curr < end && IsHtmlNameChar(*curr)) {
        curr++;
    }
    attr.nameLen = (size_t)(curr - attr.name);
    // A byte that cannot start a name ends the scan. nextAttr stays as it was, so asking again
    // gives null again.
    if (attr.nameLen == 0) {
        return nullptr;
    }
    SkipWs(&curr, end);
    if (curr >= end || *curr != '=') {
        // a name without a value stands for itself (<option selected>)
        attr.val = attr.name;
        attr.valLen = attr.nameLen;
        nextAttr = curr;
        return &attr;
    }
    curr++;
    SkipWs(&curr, end);
    if (!ParseAttrValue(&curr, end, &attr)) {
        return nullptr;
    }
    nextAttr = curr;
    return &attr;
}

AttrInfo* HtmlToken::FindAttr(const char* name, bool (AttrInfo::*matches)(const char*) const) {
    // The search shares nextAttr with NextAttr: a lookup inside a NextAttr loop moves that loop's
    // position to just after the match, or back to the start when there is none.
    nextAttr = nullptr;
    for (AttrInfo* a = NextAttr(); a; a = NextAttr()) {
        if ((a->*matches)(name)) {
            return a;
        }
    }
    return nullptr;
}

AttrInfo* HtmlToken::GetAttrByName(const char* name) {
    return FindAttr(name, &AttrInfo::NameIs);
}

AttrInfo* HtmlToken::GetAttrByNameNS(const char* name) {
    return FindAttr(name, &AttrInfo::NameIsNS);
}

const char* HtmlToken::StartPos() const {
    // Undoes the offset Next applied when it set s: one byte for "<", two for "</".
    switch (type) {
        case StartTag:
        case EmptyElementTag:
            return s - 1;
        case EndTag:
            return s - 2;
        case Text:
            return s;
        default:
            ReportIf(true);
            return nullptr;
    }
}

HtmlPullParser::HtmlPullParser(const char* s, size_t len) {
    currPos = s;
    start = s;
    end = s + len;
    this->len = len;
}

HtmlToken* HtmlPullParser::MakeError(HtmlToken::ParsingError err, const char* errContext) {
    // Starting from a fresh token clears the attribute position and name length left by the
    // previous one. sLen stays 0, so an error carries a position but no range.
    token = HtmlToken();
    token.type = HtmlToken::Error;
    token.error = err;
    token.s = errContext;
    return &token;
}

HtmlToken* HtmlPullParser::MakeTag(HtmlToken::TokenType type, const char* s, const char* sEnd) {
    token = HtmlToken();
    token.type = type;
    token.s = s;
    token.sLen = (size_t)(sEnd - s);
    while (token.nLen < token.sLen && IsHtmlNameChar(s[token.nLen])) {
        token.nLen++;
    }
    token.tag = FindHtmlTag(s, token.nLen);
    return &token;
}

HtmlToken* HtmlPullParser::MakeText(const char* s, const char* sEnd) {
    token = HtmlToken();
    token.type = HtmlToken::Text;
    token.s = s;
    token.sLen = (size_t)(sEnd - s);
    return &token;
}

// from after "<" to the first ">" outside quotes; false when the input
// ends first
static bool SkipToTagEnd(const char** sPtr, const char* end) {
    // Quotes are honoured so that <a title="x>y"> ends at its last ">", not at the one inside the
    // value.
    const char* s = *sPtr;
    while (s < end && *s != '>') {
        if (*s == '"' || *s == '\'') {
            char quote = *s++;
            if (!SkipUntil(&s, end, quote)) {
                *sPtr = end;
                return false;
            }
        }
        // Steps over an ordinary byte or, after a quoted part, over the closing quote.
        s++;
    }
    *sPtr = s;
    return s < end;
}

// Each round of the loop handles one "<": comments, declarations and "</>" are skipped and the
// loop goes on, while a tag or an error returns at once. Anything else falls through to the text
// code at the bottom.
HtmlToken* HtmlPullParser::Next() {
    if (currPos >= end) {
        return nullptr;
    }
    const char* textStart = currPos;
    while (currPos < end && *currPos == '<') {
        const char* p = currPos;
        textStart = p;
        if (p + 1 >= end) {
            currPos = end; // a "<" that ends the input is text
            break;
        }
        // Moving past the "<" now lets the text scan below look for the next one; otherwise it
        // would stop on this same byte and make no progress.
        currPos = p + 1;
        char c = *currPos;
        if (c != '!' && c != '/' && c != '?' && !IsHtmlNameChar(c)) {
            break; // "a < b": the "<" is text
        }
        // Must come before the general "!" case, which would end a comment at the first ">" inside
        // it.
        if (end - p >= 4 && memcmp(p + 1, "!--", 3) == 0) {
            // The search starts at the "!", so "<!-->" counts as a closed comment. When nothing
            // closes it, currPos is at end and the error is the last token.
            if (!SkipUntilStr(&currPos, end, "-->")) {
                return MakeError(HtmlToken::UnclosedConstruct, p + 1);
            }
            currPos += 3;
            textStart = currPos;
            continue;
        }
        if (c == '!' || c == '?') {
            // declarations and processing instructions carry nothing we read
            if (!SkipUntil(&currPos, end, '>')) {
                return MakeError(HtmlToken::UnclosedConstruct, p + 1);
            }
            currPos++;
            textStart = currPos;
            continue;
        }
        if (!SkipToTagEnd(&currPos, end)) {
            return MakeError(HtmlToken::UnclosedConstruct, p + 1);
        }
        ReportIf('>' != *currPos);
        const char* tagEnd = currPos;
        currPos++;
        bool isEndTag = c == '/';
        const char* nameStart = isEndTag ? p + 2 : p + 1;
        if (tagEnd == nameStart) {
            textStart = currPos; // "</>" says nothing
            continue;
        }
        bool endsWithSlash = tagEnd[-1] == '/';
        if (isEndTag) {
            if (endsWithSlash) {
                // currPos is already past the ">", so the next call carries on after the faulty
                // tag.
                return MakeError(HtmlToken::EndTagWithSlash, p + 1);
            }
            return MakeTag(HtmlToken::EndTag, nameStart, tagEnd);
        }
        if (endsWithSlash) {
            // The range leaves out the "/", so that <a href=x/> yields the value "x" and not "x/".
            return MakeTag(HtmlToken::EmptyElementTag, nameStart, tagEnd - 1);
        }
        return MakeTag(HtmlToken::StartTag, nameStart, tagEnd);
    }
    // a "<" that is text was passed already: the text runs to the next "<"
    SkipUntil(&currPos, end, '<');
    // White space is dropped only at the end of the input; between two tags it is returned as
    // text.
    if (currPos >= end && IsSpaceOnly(textStart, end)) {
        return nullptr;
    }
    return MakeText(textStart, currPos);
}

static bool IsNumericRef(const char* s, size_t len) {
    return len >= 2 && s[0] == '#';
}

// code points outside the Unicode scalar values become U+FFFD, so decoding
// never writes a zero byte, a surrogate or a sequence longer than 4 bytes
static int SanitizeCodePoint(int cp) {
    bool isSurrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (cp <= 0 || cp > kMaxCodePoint || isSurrogate) {
        return kReplacementChar;
    }
    return cp;
}

// Tries a decimal number, then a hexadecimal one, then a name. The name is the whole run of
// letters and digits, and a ";" after it is consumed but not required: both "amp;" and "amp"
// followed by a space decode. Callers must test the returned pointer, as rune is not set on every
// failure.
const char* ResolveHtmlEntity(const char* s, size_t len, int* rune) {
    if (IsNumericRef(s, len)) {
        size_t numLen = std::min(len, kMaxNumericRefLen);
        int n = 0;
        const char* after = str::Parse(s, numLen, "#%d%?;", &n);
        if (!after) {
            after = str::Parse(s, numLen, "#x%x%?;", &n);
        }
        if (after) {
            *rune = SanitizeCodePoint(n);
            return after;
        }
    }
    size_t nameLen = 0;
    while (nameLen < len && str::IsAlNum(s[nameLen])) {
        nameLen++;
    }
    if (nameLen == 0) {
        *rune = -1;
        return nullptr;
    }
    int cp = FindHtmlEntityRune(s, nameLen);
    if (cp < 0) {
        return nullptr;
    }
    *rune = cp;
    const char* after = s + nameLen;
    if (nameLen < len && *after == ';') {
        after++;
    }
    return after;
}

const char* ResolveHtmlEntitiesAlloc(const char* s, const char* end, Allocator* alloc) {
    const char* amp = (const char*)memchr(s, '&', (size_t)(end - s));
    if (!amp) {
        return s;
    }
    size_t resLen = (size_t)(end - s) + kEntityDecodeSlack;
    char* res = (char*)Allocator::Alloc(alloc, resLen);
    if (!res) {
        return nullptr;
    }
    char* dst = res;
    const char* src = s;
    // Each round copies the text before an "&", then decodes or keeps that "&". Output is not
    // scanned again, so "&amp;lt;" becomes "&lt;". After a failed reference the scan resumes right
    // behind its "&", so "&&amp;" becomes "&&".
    while (amp) {
        CopyAndAdvance(&dst, &src, (size_t)(amp - src));
        src++; // the "&"
        int rune = -1;
        const char* after = ResolveHtmlEntity(src, (size_t)(end - src), &rune);
        if (after) {
            str::Utf8Encode(&dst, rune);
            src = after;
        } else {
            *dst++ = '&';
        }
        amp = (const char*)memchr(src, '&', (size_t)(end - src));
    }
    // Equality is refused too, because the terminating zero needs one more byte.
    if (ReportIf(dst + (end - src) >= res + resLen)) {
        // cannot happen: no reference is shorter than its UTF-8
        *res = 0;
        return res;
    }
    CopyAndAdvance(&dst, &src, (size_t)(end - src));
    *dst = 0;
    return res;
}

static char* ResolveHtmlEntitiesWith(const char* s, size_t len, Allocator* alloc) {
    const char* res = ResolveHtmlEntitiesAlloc(s, s + len, alloc);
    // Getting s back means there was no "&" and nothing was allocated, so a copy is made here. A
    // null from a failed allocation is passed on.
    if (res == s) {
        return str::Dup(alloc, s, len);
    }
    return (char*)res;
}

char* ResolveHtmlEntities(const char* s, size_t len) {
    return ResolveHtmlEntitiesWith(s, len, nullptr);
}

char* ResolveHtmlEntitiesTemp(const char* s, size_t len) {
    return ResolveHtmlEntitiesWith(s, len, GetTempAllocator());
}

int HtmlEntityNameToRune(const char* name, size_t len) {
    return FindHtmlEntityRune(name, len);
}

int HtmlEntityNameToRuneW(const WCHAR* name, size_t len) {
    // Also keeps the loop below within asciiName.
    if (len > kMaxEntityNameLenW) {
        return -1;
    }
    char asciiName[kMaxEntityNameLenW];
    for (size_t i = 0; i < len; i++) {
        // Without this test the narrowing cast could turn another character into a letter: U+0161
        // would become 0x61, "a".
        if (name[i] >= 128) {
            return -1;
        }
        asciiName[i] = (char)name[i];
    }
    return FindHtmlEntityRune(asciiName, len);
}
