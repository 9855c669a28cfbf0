/*
 * Measures, copies, compares, searches and edits zero-terminated char and WCHAR text, keeping no
 * state between calls. Small helpers such as Len, Eq and Find deal with null, and the larger
 * functions build on them. Where both widths share an algorithm, a static template holds it and
 * overloads of Len, Find or FindChar fit it to the type. Join and Replace measure first, allocate
 * once and then fill the block; their forms without an allocator pass a null one down.
 */
#include "base/StrUtil.h"
#include "base/StrConv.h"
#include "base/TempAllocator.h"

#include <ctype.h>
#include <wctype.h>

namespace str {

size_t Len(const char* s) {
    return s ? strlen(s) : 0;
}

size_t Len(const WCHAR* s) {
    return s ? wcslen(s) : 0;
}

int Leni(const char* s) {
    return (int)Len(s);
}

int Leni(const WCHAR* s) {
    return (int)Len(s);
}

void Free(const char* s) {
    free((void*)s);
}

void Free(const WCHAR* s) {
    free((void*)s);
}

void Free(const void* s) {
    free((void*)s);
}

void FreePtr(char** s) {
    free(*s);
    *s = nullptr;
}

void FreePtr(const char** s) {
    free((void*)*s);
    *s = nullptr;
}

void FreePtr(WCHAR** s) {
    free(*s);
    *s = nullptr;
}

void FreePtr(const WCHAR** s) {
    free((void*)*s);
    *s = nullptr;
}

void FreePtr(void** s) {
    free(*s);
    *s = nullptr;
}

// A null s gives null, not an empty copy. Only kLenToZero is turned into the measured length;
// another n is used as it is, so s must have at least n readable chars.
char* Dup(Allocator* a, const char* s, size_t n) {
    if (!s) {
        return nullptr;
    }
    if (n == kLenToZero) {
        n = Len(s);
    }
    return (char*)Allocator::MemDup(a, s, n, sizeof(char));
}

char* Dup(const char* s, size_t n) {
    return Dup(nullptr, s, n);
}

char* Dup(const ByteSlice& d) {
    if (!d.d) {
        return nullptr;
    }
    return Dup(nullptr, (const char*)d.d, d.size);
}

WCHAR* Dup(Allocator* a, const WCHAR* s, size_t n) {
    if (!s) {
        return nullptr;
    }
    if (n == kLenToZero) {
        n = Len(s);
    }
    return (WCHAR*)Allocator::MemDup(a, s, n * sizeof(WCHAR), sizeof(WCHAR));
}

WCHAR* Dup(const WCHAR* s, size_t n) {
    return Dup(nullptr, s, n);
}

void ReplacePtr(char** var, char* s) {
    // Storing the pointer the variable already holds must do nothing: the free below would leave
    // the variable pointing at released memory.
    if (*var == s) {
        return;
    }
    free(*var);
    *var = s;
}

void ReplaceWithCopy(char** var, const char* s) {
    if (*var == s) {
        return;
    }
    free(*var);
    *var = Dup(s);
}

void ReplaceWithCopy(char** var, const ByteSlice& s) {
    if (*var == (char*)s.d) {
        return;
    }
    free(*var);
    *var = Dup(s);
}

// comparison

bool Eq(const char* a, const char* b) {
    if (a == b) {
        return true;
    }
    return a && b && strcmp(a, b) == 0;
}

bool Eq(const WCHAR* a, const WCHAR* b) {
    if (a == b) {
        return true;
    }
    return a && b && wcscmp(a, b) == 0;
}

bool EqI(const char* a, const char* b) {
    if (a == b) {
        return true;
    }
    return a && b && _stricmp(a, b) == 0;
}

bool EqI(const WCHAR* a, const WCHAR* b) {
    if (a == b) {
        return true;
    }
    return a && b && _wcsicmp(a, b) == 0;
}

// Compares at most n chars and stops earlier at a shared terminator, so n may exceed both lengths.
// With n 0, two non-null texts are equal whatever they hold.
bool EqN(const char* a, const char* b, size_t n) {
    if (a == b) {
        return true;
    }
    return a && b && strncmp(a, b, n) == 0;
}

bool EqN(const WCHAR* a, const WCHAR* b, size_t n) {
    if (a == b) {
        return true;
    }
    return a && b && wcsncmp(a, b, n) == 0;
}

bool EqNI(const char* a, const char* b, size_t n) {
    if (a == b) {
        return true;
    }
    return a && b && _strnicmp(a, b, n) == 0;
}

static bool EqNI(const WCHAR* a, const WCHAR* b, size_t n) {
    if (a == b) {
        return true;
    }
    return a && b && _wcsnicmp(a, b, n) == 0;
}

bool IsEmpty(const char* s) {
    return !s || !*s;
}

bool IsEmpty(const WCHAR* s) {
    return !s || !*s;
}

// The prefix's length limits the comparison, so only the first 3 chars of "report" are compared
// with "rep". An empty prefix matches a non-null s; a null prefix matches only a null s.
bool StartsWith(const char* s, const char* prefix) {
    return EqN(s, prefix, Len(prefix));
}

bool StartsWith(const WCHAR* s, const WCHAR* prefix) {
    return EqN(s, prefix, Len(prefix));
}

bool StartsWithI(const char* s, const char* prefix) {
    return EqNI(s, prefix, Len(prefix));
}

bool StartsWithI(const WCHAR* s, const WCHAR* prefix) {
    return EqNI(s, prefix, Len(prefix));
}

// Returns where suffix would have to begin in s, or null when either is null or the suffix is
// longer than s. For "file.txt" and ".txt" that is index 8 - 4 = 4; the callers then compare the
// whole tail.
template <typename T>
static const T* SuffixStart(const T* s, const T* suffix) {
    if (!s || !suffix) {
        return nullptr;
    }
    size_t n = Len(s);
    size_t nSuffix = Len(suffix);
    if (nSuffix > n) {
        return nullptr;
    }
    return s + n - nSuffix;
}

bool EndsWith(const char* s, const char* suffix) {
    const char* tail = SuffixStart(s, suffix);
    return tail && Eq(tail, suffix);
}

bool EndsWith(const WCHAR* s, const WCHAR* suffix) {
    const WCHAR* tail = SuffixStart(s, suffix);
    return tail && Eq(tail, suffix);
}

bool EndsWithI(const char* s, const char* suffix) {
    const char* tail = SuffixStart(s, suffix);
    return tail && EqI(tail, suffix);
}

bool EndsWithI(const WCHAR* s, const WCHAR* suffix) {
    const WCHAR* tail = SuffixStart(s, suffix);
    return tail && EqI(tail, suffix);
}

// The length test is needed because StartsWithI alone would accept a longer text. Once n equals
// Len(s), no more than n chars of text are read, so text needs no terminator.
bool EqIWithLen(const char* text, size_t n, const char* s) {
    return n == Len(s) && StartsWithI(text, s);
}

// tolower is defined only for EOF and unsigned char values, so the cast keeps bytes from 0x80 up
// from arriving as negative numbers.
static int ToLowerChar(char c) {
    return tolower((u8)c);
}

static const char* SkipWhitespace(const char* s) {
    while (IsWhitespace(*s)) {
        s++;
    }
    return s;
}

bool EqIIgnoreWhitespace(const char* a, const char* b) {
    if (a == b) {
        return true;
    }
    if (!a || !b) {
        return false;
    }
    // Each turn skips whitespace on both sides and compares one char, so "A  b" equals "ab".
    // Skipping needs both texts to have something left: whitespace that remains after the other
    // text has ended makes them differ.
    for (;;) {
        if (!*a) {
            return !*b;
        }
        if (!*b) {
            return false;
        }
        a = SkipWhitespace(a);
        b = SkipWhitespace(b);
        if (ToLowerChar(*a) != ToLowerChar(*b)) {
            return false;
        }
        // equal ends stop here; the loop's first test then ends it
        if (*a) {
            a++;
        }
        if (*b) {
            b++;
        }
    }
}

// Compares the digit runs at *a and *b by value and moves both past them.
// Returns 0 when the numbers are equal.
static int CmpDigitRuns(const char** aPtr, const char** bPtr) {
    const char* a = *aPtr;
    const char* b = *bPtr;
    // Leading zeros carry no value; without them, the longer run is the larger number.
    while (*a == '0') {
        a++;
    }
    while (*b == '0') {
        b++;
    }
    // The first differing digit decides only if both runs end together. For 19 against 123 it is 9
    // - 2 = 7, but 123 still has a digit when 19 ends, so the result is -1. No integer is built,
    // so long runs can't overflow.
    int firstDiff = 0;
    for (;;) {
        bool aDigit = IsDigit(*a);
        bool bDigit = IsDigit(*b);
        if (!aDigit || !bDigit) {
            if (aDigit) {
                return 1;
            }
            if (bDigit) {
                return -1;
            }
            break;
        }
        if (firstDiff == 0) {
            firstDiff = *a - *b;
        }
        a++;
        b++;
    }
    *aPtr = a;
    *bPtr = b;
    return firstDiff;
}

int CmpNatural(const char* a, const char* b) {
    if (ReportIf(!a || !b)) {
        // order nulls first so sorting stays consistent
        return (a ? 1 : 0) - (b ? 1 : 0);
    }
    // Kept for the tie-break at the end: texts that differ only in case, spacing or leading zeros
    // still get a fixed order.
    const char* aStart = a;
    const char* bStart = b;
    a = SkipWhitespace(a);
    b = SkipWhitespace(b);
    for (;;) {
        // Whitespace runs match each other whatever their length, and trailing whitespace is
        // dropped once one text has ended. A blank against a letter is not skipped but compared
        // below, so "a b" sorts before "ab".
        if ((IsWhitespace(*a) && IsWhitespace(*b)) || !*a || !*b) {
            a = SkipWhitespace(a);
            b = SkipWhitespace(b);
        }
        if (!*a && !*b) {
            return strcmp(aStart, bStart);
        }
        int diff;
        if (IsDigit(*a) && IsDigit(*b)) {
            // A nonzero result ends the comparison, so "img9" sorts before "img10". On 0 both
            // pointers already stand behind the digits and must not be advanced again.
            diff = CmpDigitRuns(&a, &b);
            if (diff != 0) {
                return diff;
            }
            continue;
        }
        bool aAlNum = IsAlNum(*a);
        bool bAlNum = IsAlNum(*b);
        // Whatever is not an ASCII letter or digit sorts before those that are. The terminator
        // belongs to that group, which puts "ab" before "abc".
        if (aAlNum && !bAlNum) {
            return 1;
        }
        if (!aAlNum && bAlNum) {
            return -1;
        }
        if (aAlNum) {
            diff = ToLowerChar(*a) - ToLowerChar(*b);
        } else {
            diff = (signed char)*a - (signed char)*b;
        }
        if (diff != 0) {
            return diff;
        }
        a++;
        b++;
    }
}

bool IsWhitespaceOnly(const char* s) {
    if (!s) {
        return true;
    }
    return *SkipWhitespace(s) == 0;
}

// searching

const char* FindChar(const char* s, char c) {
    return s ? strchr(s, c) : nullptr;
}

const WCHAR* FindChar(const WCHAR* s, WCHAR c) {
    return s ? wcschr(s, c) : nullptr;
}

const char* FindCharLast(const char* s, char c) {
    return s ? strrchr(s, c) : nullptr;
}

const char* Find(const char* s, const char* find) {
    if (!s || !find) {
        return nullptr;
    }
    return strstr(s, find);
}

const WCHAR* Find(const WCHAR* s, const WCHAR* find) {
    if (!s || !find) {
        return nullptr;
    }
    return wcsstr(s, find);
}

bool Contains(const char* s, const char* find) {
    return Find(s, find) != nullptr;
}

int IndexOfChar(const char* s, char c) {
    if (!s) {
        return -1;
    }
    // The terminator ends the scan before it is compared, so looking for 0 gives -1, whereas
    // FindChar returns the terminator's address.
    for (int i = 0; s[i]; i++) {
        if (s[i] == c) {
            return i;
        }
    }
    return -1;
}

const char* FindI(const char* s, const char* find) {
    if (!s || !find) {
        return nullptr;
    }
    if (!*find) {
        return s;
    }
    // Lowering the first char once lets the loop reject a position with one comparison before it
    // calls StartsWithI.
    int first = ToLowerChar(*find);
    for (; *s; s++) {
        if (ToLowerChar(*s) == first && StartsWithI(s, find)) {
            return s;
        }
    }
    return nullptr;
}

bool ContainsI(const char* s, const char* find) {
    return FindI(s, find) != nullptr;
}

int IndexOfInBytes(const u8* data, int n, const char* s) {
    if (!data || !s) {
        return -1;
    }
    int sLen = Leni(s);
    // The last start that fits is n - sLen: for n 5 and sLen 3 that is index 2, which keeps memcmp
    // inside the data. When s is longer than n, the limit is negative and the loop doesn't run.
    for (int i = 0; i <= n - sLen; i++) {
        if (memcmp(data + i, s, (size_t)sLen) == 0) {
            return i;
        }
    }
    return -1;
}

// case and character classes

char* ToLowerInPlace(char* s) {
    // The null test lets a null s pass through, so ToLower can hand over the result of Dup
    // unchecked.
    for (char* p = s; p && *p; p++) {
        *p = (char)tolower((u8)*p);
    }
    return s;
}

char* ToUpperInPlace(char* s) {
    for (char* p = s; p && *p; p++) {
        *p = (char)toupper((u8)*p);
    }
    return s;
}

char* ToLower(const char* s) {
    return ToLowerInPlace(Dup(s));
}

WCHAR* ToLowerInPlace(WCHAR* s) {
    for (WCHAR* p = s; p && *p; p++) {
        *p = (WCHAR)towlower(*p);
    }
    return s;
}

WCHAR* ToLower(const WCHAR* s) {
    return ToLowerInPlace(Dup(s));
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsDigit(WCHAR c) {
    return c >= L'0' && c <= L'9';
}

bool IsWhitespace(char c) {
    // The range holds tab, line feed, vertical tab, form feed and carriage return. It doesn't
    // depend on the locale, unlike iswspace in the WCHAR form.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsWhitespace(WCHAR c) {
    return iswspace(c) != 0;
}

bool IsAlNum(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// U+FDD0..U+FDEF: the contiguous block of non-characters in the BMP
static bool IsInNonCharacterBlock(u32 cp) {
    return cp >= 0xFDD0 && cp <= 0xFDEF;
}

bool IsNonCharacter(WCHAR c) {
    return IsInNonCharacterBlock(c) || c == 0xFFFE || c == 0xFFFF;
}

bool IsNonCharacterCodePoint(u32 cp) {
    constexpr u32 kMaxCodePoint = 0x10FFFF;
    // Needed before the mask test, which looks only at the low 16 bits and would accept 0x11FFFF.
    // Within the range, 0x1FFFE and 0x1FFFF both give 0xFFFE once the plane bits and the lowest
    // bit are masked off.
    if (cp > kMaxCodePoint) {
        return false;
    }
    // the last two code points of every plane
    return IsInNonCharacterBlock(cp) || (cp & 0xFFFE) == 0xFFFE;
}

bool IsRightToLeft(const WCHAR* s) {
    // the first few chars tell the direction well enough
    constexpr int kMaxCharsToCheck = 40;
    if (IsEmpty(s)) {
        return false;
    }
    int n = std::min(Leni(s), kMaxCharsToCheck);
    // CT_CTYPE2 yields one WORD per char. The array comes from the temporary allocator, so the
    // returns below have nothing to free.
    WORD* types = (WORD*)Allocator::AllocZero(GetTempAllocator(), (size_t)n * sizeof(WORD));
    if (!types || !GetStringTypeExW(LOCALE_INVARIANT, CT_CTYPE2, s, n, types)) {
        return false;
    }
    // Only the two strong directions are counted; digits and blanks belong to neither. Three
    // right-to-left letters against two left-to-right ones give true, while a tie, such as 0 to 0
    // for digits alone, gives false.
    int nRtl = 0;
    int nLtr = 0;
    for (int i = 0; i < n; i++) {
        if (types[i] == C2_RIGHTTOLEFT) {
            nRtl++;
        } else if (types[i] == C2_LEFTTORIGHT) {
            nLtr++;
        }
    }
    return nRtl > nLtr;
}

bool IsRightToLeft(const char* s) {
    return IsRightToLeft(ToWStrTemp(s));
}

// edits in place

template <typename T>
static size_t ReplaceCharsInPlaceT(T* s, const T* oldChars, const T* newChars) {
    if (!s || !oldChars || !newChars) {
        return 0;
    }
    size_t nNew = Len(newChars);
    size_t nReplaced = 0;
    for (T* p = s; *p; p++) {
        // The char's position in oldChars picks its replacement: with "ab" and "xy", "cab" becomes
        // "cxy" and the result is 2.
        const T* found = FindChar(oldChars, *p);
        if (!found) {
            continue;
        }
        size_t idx = (size_t)(found - oldChars);
        // a missing replacement counts as a zero: it cuts the text
        T c = idx < nNew ? newChars[idx] : 0;
        *p = c;
        nReplaced++;
        if (c == 0) {
            break;
        }
    }
    return nReplaced;
}

size_t ReplaceCharsInPlace(char* s, const char* oldChars, const char* newChars) {
    return ReplaceCharsInPlaceT(s, oldChars, newChars);
}

size_t ReplaceCharsInPlace(WCHAR* s, const WCHAR* oldChars, const WCHAR* newChars) {
    return ReplaceCharsInPlaceT(s, oldChars, newChars);
}

template <typename T>
static size_t RemoveCharsInPlaceT(T* s, const T* toRemove) {
    if (!s || !toRemove) {
        return 0;
    }
    // dst trails src by the number of chars removed so far, so a write can't overtake the read.
    T* dst = s;
    size_t nRemoved = 0;
    for (T* src = s; *src; src++) {
        if (FindChar(toRemove, *src)) {
            nRemoved++;
        } else {
            *dst++ = *src;
        }
    }
    *dst = 0;
    return nRemoved;
}

size_t RemoveCharsInPlace(char* s, const char* toRemove) {
    return RemoveCharsInPlaceT(s, toRemove);
}

size_t RemoveCharsInPlace(WCHAR* s, const WCHAR* toRemove) {
    return RemoveCharsInPlaceT(s, toRemove);
}

size_t TrimWhitespaceInPlace(char* s, TrimOpt opt) {
    if (!s) {
        return 0;
    }
    size_t n = Len(s);
    char* end = s + n;
    char* start = s;
    if (opt == TrimOpt::Left || opt == TrimOpt::Both) {
        while (start < end && IsWhitespace(*start)) {
            start++;
        }
    }
    if (opt == TrimOpt::Right || opt == TrimOpt::Both) {
        // The end > start test stops the scan in text that is only whitespace, which then becomes
        // empty.
        while (end > start && IsWhitespace(end[-1])) {
            end--;
        }
    }
    size_t newLen = (size_t)(end - start);
    // The ranges overlap when leading whitespace was cut, hence memmove. The terminator is written
    // separately: "  ab " keeps 2 chars and returns 5 - 2 = 3.
    memmove(s, start, newLen);
    s[newLen] = 0;
    return n - newLen;
}

template <typename T, typename IsWs>
static size_t NormalizeWhitespaceInPlaceT(T* s, IsWs isWs) {
    if (!s) {
        return 0;
    }
    T* src = s;
    T* dst = s;
    // A blank is written only once another non-blank char follows, so a run shrinks to one blank
    // and trailing whitespace disappears. Leading whitespace is passed over before the flag can be
    // set.
    bool pendingBlank = false;
    while (isWs(*src)) {
        src++;
    }
    for (; *src; src++) {
        if (isWs(*src)) {
            pendingBlank = true;
            continue;
        }
        if (pendingBlank) {
            *dst++ = ' ';
            pendingBlank = false;
        }
        *dst++ = *src;
    }
    // src is on the old terminator and dst at the new one: for "  a  b ", which becomes "a b",
    // that is 7 - 3 = 4.
    size_t nRemoved = (size_t)(src - dst);
    *dst = 0;
    return nRemoved;
}

size_t NormalizeWhitespaceInPlace(char* s) {
    // IsWhitespace is overloaded, so its bare name can't be deduced as the template's argument;
    // the lambda picks the char form.
    return NormalizeWhitespaceInPlaceT(s, [](char c) { return IsWhitespace(c); });
}

size_t NormalizeWhitespaceInPlace(WCHAR* s) {
    return NormalizeWhitespaceInPlaceT(s, [](WCHAR c) { return IsWhitespace(c); });
}

static bool IsNewline(char c) {
    return c == '\r' || c == '\n';
}

// Works on the chars from s up to end, which need no terminator; end itself is not written.
// Returns the new length, not the number removed: "\r\na\r\n\r\nb\n" becomes "a\nb" and gives 3.
size_t NormalizeNewlinesInPlace(char* s, char* end) {
    if (!s || end < s) {
        return 0;
    }
    char* src = s;
    char* dst = s;
    while (src < end && IsNewline(*src)) {
        src++;
    }
    while (src < end) {
        if (IsNewline(*src)) {
            *dst++ = '\n';
            while (src < end && IsNewline(*src)) {
                src++;
            }
        } else {
            *dst++ = *src++;
        }
    }
    // A block that kept its full size has no room for a terminator, so the caller must go by the
    // returned length.
    if (dst < end) {
        *dst = 0;
    }
    while (dst > s && dst[-1] == '\n') {
        dst--;
        *dst = 0;
    }
    return (size_t)(dst - s);
}

size_t NormalizeNewlinesInPlace(char* s) {
    return NormalizeNewlinesInPlace(s, s + Len(s));
}

// The cursor moves only on a match, so a caller can try several prefixes in turn from the same
// place.
bool SkipPrefix(const char** s, const char* prefix) {
    if (!StartsWith(*s, prefix)) {
        return false;
    }
    *s += Len(prefix);
    return true;
}

bool SkipPrefix(char** s, const char* prefix) {
    return SkipPrefix((const char**)s, prefix);
}

const char* SkipChar(const char* s, char c) {
    // c must not be zero, because the loop relies on the terminator to stop it.
    while (s && *s == c) {
        s++;
    }
    return s;
}

char* SkipChar(char* s, char c) {
    return (char*)SkipChar((const char*)s, c);
}

void SkipWhitespaceBack(const char* start, const char** cursor) {
    const char* s = *cursor;
    // start bounds the walk, so s[-1] is not read before the text. The cursor ends just behind the
    // last non-blank char, or at start.
    while (s > start && IsWhitespace(s[-1])) {
        s--;
    }
    *cursor = s;
}

// joining and copying

template <typename T>
static T* JoinT(Allocator* a, const T* const* parts, int nParts) {
    size_t total = 0;
    // The first pass sizes the block and the second fills it. Len gives 0 for a null part in both,
    // so "ab", null and "c" need 3 chars and a terminator.
    for (int i = 0; i < nParts; i++) {
        total += Len(parts[i]);
    }
    T* res = (T*)Allocator::Alloc(a, (total + 1) * sizeof(T));
    if (!res) {
        return nullptr;
    }
    T* dst = res;
    for (int i = 0; i < nParts; i++) {
        size_t n = Len(parts[i]);
        memcpy(dst, parts[i], n * sizeof(T));
        dst += n;
    }
    *dst = 0;
    return res;
}

char* Join(Allocator* a, const char* s1, const char* s2, const char* s3, const char* s4, const char* s5) {
    const char* parts[] = {s1, s2, s3, s4, s5};
    return JoinT(a, parts, (int)dimof(parts));
}

char* Join(const char* s1, const char* s2, const char* s3) {
    return Join(nullptr, s1, s2, s3);
}

WCHAR* Join(Allocator* a, const WCHAR* s1, const WCHAR* s2, const WCHAR* s3) {
    const WCHAR* parts[] = {s1, s2, s3};
    return JoinT(a, parts, (int)dimof(parts));
}

WCHAR* Join(const WCHAR* s1, const WCHAR* s2, const WCHAR* s3) {
    return Join(nullptr, s1, s2, s3);
}

// counts first so the result is allocated once, at its final size
template <typename T>
static T* ReplaceT(Allocator* a, const T* s, const T* find, const T* replacement) {
    if (!s || IsEmpty(find) || !replacement) {
        return nullptr;
    }
    size_t findLen = Len(find);
    size_t replLen = Len(replacement);
    size_t count = 0;
    // The search resumes behind the whole match, so "aaa" holds "aa" once. The copying loop below
    // must step the same way, since the block is sized by this count.
    for (const T* p = Find(s, find); p; p = Find(p + findLen, find)) {
        count++;
    }
    size_t len = Len(s);
    // Only a longer replacement makes the text grow. Dividing the room that is left by the growth
    // per match avoids a multiplication that could itself wrap around.
    if (replLen > findLen && count > (SIZE_MAX / sizeof(T) - len - 1) / (replLen - findLen)) {
        return nullptr; // the result's size would overflow
    }
    // For "aXbX" with "X" replaced by "--" this is 4 - 2 * 1 + 2 * 2 = 6. The matches don't
    // overlap, so the subtraction can't go below zero.
    size_t resLen = len - count * findLen + count * replLen;
    T* res = (T*)Allocator::Alloc(a, (resLen + 1) * sizeof(T));
    if (!res) {
        return nullptr;
    }
    T* dst = res;
    const T* src = s;
    // src stays just behind the last match; each turn copies the gap before the next match, then
    // the replacement. Without a match, the tail copy below duplicates all of s.
    for (const T* p = Find(src, find); p; p = Find(src, find)) {
        size_t n = (size_t)(p - src);
        memcpy(dst, src, n * sizeof(T));
        dst += n;
        memcpy(dst, replacement, replLen * sizeof(T));
        dst += replLen;
        src = p + findLen;
    }
    size_t rest = Len(src);
    // The extra char is the terminator of s, which ends the result as well.
    memcpy(dst, src, (rest + 1) * sizeof(T));
    return res;
}

WCHAR* Replace(const WCHAR* s, const WCHAR* find, const WCHAR* replacement) {
    return ReplaceT<WCHAR>(nullptr, s, find, replacement);
}

char* Replace(Allocator* a, const char* s, const char* find, const char* replacement) {
    return ReplaceT<char>(a, s, find, replacement);
}

int CopyToBuffer(char* dst, int cchDst, const char* src) {
    if (ReportIf(0 == cchDst || !dst) || ReportIf(cchDst < 0)) {
        return 0;
    }
    if (!src) {
        src = "";
    }
    // One place is kept for the terminator: a buffer of 4 takes "abc" from "abcdef" and the result
    // is 3.
    int toCopy = std::min(cchDst - 1, Leni(src));
    errno_t err = strncpy_s(dst, (size_t)cchDst, src, (size_t)toCopy);
    ReportIf(err || dst[toCopy] != '\0');
    return toCopy;
}

int CopyToBuffer(WCHAR* dst, int cchDst, const WCHAR* src) {
    if (ReportIf(0 == cchDst || !dst) || ReportIf(cchDst < 0)) {
        return 0;
    }
    // The zero fill supplies the terminator, which the memcpy below doesn't copy, and leaves an
    // empty text for a null src.
    memset(dst, 0, (size_t)cchDst * sizeof(WCHAR));
    if (!src) {
        return 0;
    }
    int toCopy = std::min(cchDst - 1, Leni(src));
    memcpy(dst, src, (size_t)toCopy * sizeof(WCHAR));
    return toCopy;
}

int CopyToBuffer(WCHAR* dst, int cchDst, const char* src) {
    return CopyToBuffer(dst, cchDst, ToWStrTemp(src));
}

int AppendToBuffer(char* dst, int dstCch, const char* src) {
    if (ReportIf(0 == dstCch) || ReportIf(!dst || dstCch < 0)) {
        return 0;
    }
    // strnlen stops at the buffer's size, so a buffer of 8 without a terminator counts as full:
    // room is 8 - 1 - 8 = -1 and nothing is written. With "abc" in it, 4 more chars fit.
    int currDstCchLen = (int)strnlen(dst, (size_t)dstCch);
    int room = dstCch - 1 - currDstCchLen;
    if (room <= 0 || !src) {
        return 0;
    }
    int toCopy = std::min(room, Leni(src));
    errno_t err = strncat_s(dst, (size_t)dstCch, src, (size_t)toCopy);
    ReportIf(err || dst[currDstCchLen + toCopy] != '\0');
    return toCopy;
}

// hex

char* BytesToHex(const u8* data, size_t n) {
    static const char kHexDigits[] = "0123456789abcdef";
    // Two digits for each byte and the terminator. The high half comes first, so 0x4F is written
    // as "4f".
    char* res = (char*)malloc(2 * n + 1);
    if (!res) {
        return nullptr;
    }
    for (size_t i = 0; i < n; i++) {
        res[2 * i] = kHexDigits[data[i] >> 4];
        res[2 * i + 1] = kHexDigits[data[i] & 0xF];
    }
    res[2 * n] = 0;
    return res;
}

bool HexToBytes(const char* text, u8* out, size_t n) {
    if (!text) {
        return false;
    }
    for (size_t i = 0; i < n; i++) {
        // each byte takes two chars; stepping over a lone last char would
        // step past the terminator
        if (!text[0] || !text[1]) {
            return false;
        }
        unsigned int v;
        // The width of 2 keeps sscanf from reading into the next byte's digits. Bytes stored
        // before a failure stay in out.
        if (sscanf(text, "%02x", &v) != 1) {
            return false;
        }
        out[i] = (u8)v;
        text += 2;
    }
    // Text left over fails too: "4f00" with n 1 gives false.
    return *text == 0;
}

} // namespace str

char* ReplaceStrCopy(char** var, const char* s) {
    str::FreePtr(var);
    // FreePtr has already left the variable null, so a null s needs no branch of its own.
    if (s) {
        *var = str::Dup(s);
    }
    return *var;
}
