/*
 * Measures, validates, encodes and shortens UTF-8 text. Utf8SequenceLen trusts the lead byte
 * alone, so the other functions pair it with IsValidUtf8Sequence before they step over bytes of
 * unknown quality. The truncating functions call Utf8RuneCount first: a count means code points
 * can be skipped without further checks, and -1 switches them to plain byte arithmetic.
 */
#include "base/Utf8.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"

// the shortest n accepted by TruncateMiddleWithEllipsisTemp: room for the
// ellipsis and one code point
constexpr int kMinMiddleTruncateLen = 4;

static constexpr const char* kEllipsis = "...";
constexpr int kEllipsisLen = 3;

int Utf8SequenceLen(const char* p) {
    u8 c = (u8)*p;
    if (c < 0xC0) {
        return 1;
    }
    if (c < 0xE0) {
        return 2;
    }
    if (c < 0xF0) {
        return 3;
    }
    if (c < 0xF8) {
        return 4;
    }
    if (c < 0xFC) {
        return 5;
    }
    return 6;
}

bool IsValidUtf8Sequence(const char* s, int n) {
    if (!s || n < 1 || n != Utf8SequenceLen(s)) {
        return false;
    }
    const u8* p = (const u8*)s;
    u8 lead = p[0];
    if (n == 1) {
        // a zero or a continuation byte standing alone is not a sequence
        return lead != 0 && lead < 0x80;
    }
    // Leads 0xC0 and 0xC1 could only encode ASCII in two bytes, and leads above 0xF4 start beyond
    // U+10FFFF.
    if (n > 4 || lead < 0xC2 || lead > 0xF4) {
        return false;
    }
    for (int i = 1; i < n; i++) {
        u8 lo = 0x80;
        u8 hi = 0xBF;
        if (i == 1) {
            // the second byte rules out overlong forms, surrogates and
            // code points above U+10FFFF
            if (lead == 0xE0) {
                // E0 A0 80 is U+0800, the first code point that needs three bytes.
                lo = 0xA0;
            } else if (lead == 0xED) {
                // ED 9F BF is U+D7FF, the last code point before the surrogates.
                hi = 0x9F;
            } else if (lead == 0xF0) {
                // F0 90 80 80 is U+10000, the first code point that needs four bytes.
                lo = 0x90;
            } else if (lead == 0xF4) {
                // F4 8F BF BF is U+10FFFF.
                hi = 0x8F;
            }
        }
        // a zero byte fails here too, so reading stops at the terminator
        if (p[i] < lo || p[i] > hi) {
            return false;
        }
    }
    return true;
}

bool IsValidUtf8SequenceAt(const char* p, const char* end) {
    if (!p || p >= end) {
        return false;
    }
    int n = Utf8SequenceLen(p);
    // The length is compared before the remaining bytes are read, so a sequence cut by end is
    // refused without touching memory past it.
    if (end - p < n) {
        return false;
    }
    return IsValidUtf8Sequence(p, n);
}

bool ValidateUtf8(const char** p, const char* end) {
    const char* s = *p;
    if (!s) {
        return false;
    }
    // The unsigned subtraction makes one test of two: bytes 1 to 0x7F pass, while zero wraps to a
    // huge value and goes on to the full check, which rejects it.
    while (s < end) {
        // plain ASCII is the common case
        if ((u8)*s - 1u < 0x7Fu) {
            s++;
            continue;
        }
        if (!IsValidUtf8SequenceAt(s, end)) {
            return false;
        }
        s += Utf8SequenceLen(s);
    }
    *p = end;
    return true;
}

int Utf8RuneCount(const char* s) {
    if (!s) {
        return 0;
    }
    int count = 0;
    while (*s) {
        int n = Utf8SequenceLen(s);
        // A sequence cut by the terminator fails here, so the step below cannot jump over the end
        // of the text.
        if (!IsValidUtf8Sequence(s, n)) {
            return -1;
        }
        s += n;
        count++;
    }
    return count;
}

namespace str {

void Utf8Encode(char** p, int codepoint) {
    u8* d = (u8*)*p;
    u32 c = (u32)codepoint;
    // U+20AC takes the three-byte branch: 0x2 goes into E2, the middle six bits into 82 and the
    // low six into AC.
    if (c < 0x80) {
        *d++ = (u8)c;
    } else if (c < 0x800) {
        *d++ = (u8)(0xC0 | (c >> 6));
        *d++ = (u8)(0x80 | (c & 0x3F));
    } else if (c <= 0xFFFF) {
        *d++ = (u8)(0xE0 | (c >> 12));
        *d++ = (u8)(0x80 | ((c >> 6) & 0x3F));
        *d++ = (u8)(0x80 | (c & 0x3F));
    } else {
        *d++ = (u8)(0xF0 | ((c >> 18) & 0x07));
        *d++ = (u8)(0x80 | ((c >> 12) & 0x3F));
        *d++ = (u8)(0x80 | ((c >> 6) & 0x3F));
        *d++ = (u8)(0x80 | (c & 0x3F));
    }
    *p = (char*)d;
}

// address of code point idx of a valid text (its end when idx is the count)
static const char* SkipRunes(const char* s, int idx) {
    // Lengths are not checked against the terminator, so s must already have passed validation.
    for (int i = 0; i < idx && *s; i++) {
        s += Utf8SequenceLen(s);
    }
    return s;
}

// the first nHead bytes, "...", then the text from tail on
static char* JoinWithEllipsisTemp(const char* s, size_t nHead, const char* tail) {
    char* head = DupTemp(s, nHead);
    return JoinTemp(head, kEllipsis, tail);
}

char* TruncateWithEllipsisTemp(const char* s, int n) {
    if (!s) {
        return nullptr;
    }
    // With n = 8 and 12 code points, 5 are kept and the three dots fill up to 8.
    int keep = std::max(n - kEllipsisLen, 0);
    int count = Utf8RuneCount(s);
    if (count >= 0) {
        if (count <= n) {
            // The caller gets its own text back with const cast away, so the result must not be
            // written to or assumed to be a copy.
            return (char*)s;
        }
        return JoinWithEllipsisTemp(s, (size_t)(SkipRunes(s, keep) - s), "");
    }
    if (Len(s) <= (size_t)std::max(n, 0)) {
        return (char*)s;
    }
    return JoinWithEllipsisTemp(s, (size_t)keep, "");
}

char* TruncateMiddleWithEllipsisTemp(const char* s, int n) {
    if (!s) {
        return nullptr;
    }
    n = std::max(n, kMinMiddleTruncateLen);
    int count = Utf8RuneCount(s);
    if (count >= 0) {
        if (count <= n) {
            return (char*)s;
        }
        // With 20 code points and n = 10, removed is 13 and start is 10 - 6 = 4: four in front,
        // three dots and the last three make 10.
        int removed = count - n + kEllipsisLen;
        int start = count / 2 - removed / 2;
        const char* cut = SkipRunes(s, start);
        const char* tail = SkipRunes(cut, removed);
        return JoinWithEllipsisTemp(s, (size_t)(cut - s), tail);
    }
    size_t len = Len(s);
    if (len <= (size_t)n) {
        return (char*)s;
    }
    // Half is the byte count kept at each side: n = 10 gives 3 + 3 + 3 = 9 bytes, and n = 4 gives
    // the dots alone.
    size_t half = (size_t)(n / 2 - 2);
    return JoinWithEllipsisTemp(s, half, s + len - half);
}

} // namespace str
