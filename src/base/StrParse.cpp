/*
 * Matches a text against a format and stores the pieces through the pointers passed along. ParseVT
 * walks both strings for 8-bit and UTF-16 text alike, and the overloads at the top pick the C
 * runtime function by char type. ParseV and the Parse functions reach it through ParseAndTidy,
 * which takes back the string copies of a failed match. ParseInt stands apart and shares none of
 * this.
 */
#include "base/StrParse.h"
#include "base/SmallArray.h"
#include "base/StrUtil.h"

#include <limits.h>
#include <type_traits>

// texts up to this length are parsed from a stack copy in Parse (text, len)
constexpr size_t kParseStackBufSize = 128;

static long ToLong(const char* s, char** end, int base) {
    return strtol(s, end, base);
}
static long ToLong(const WCHAR* s, WCHAR** end, int base) {
    return wcstol(s, end, base);
}
static unsigned long ToULong(const char* s, char** end, int base) {
    return strtoul(s, end, base);
}
static unsigned long ToULong(const WCHAR* s, WCHAR** end, int base) {
    return wcstoul(s, end, base);
}
static double ToDouble(const char* s, char** end) {
    return strtod(s, end);
}
static double ToDouble(const WCHAR* s, WCHAR** end) {
    return wcstod(s, end);
}

// %d, %u or %x at s into *out; the position after it, or null
template <typename T>
static const T* ParseIntDirective(const T* s, T directive, int* out) {
    // The C functions skip leading whitespace and accept a sign, so " -5" matches %d. *out is
    // written before the check: without digits it becomes 0 and the match fails.
    T* end = nullptr;
    if (directive == 'd') {
        *out = (int)ToLong(s, &end, 10);
    } else {
        // stored as 32 bits
        *out = (int)(u32)ToULong(s, &end, directive == 'x' ? 16 : 10);
    }
    return end == s ? nullptr : end;
}

// %Nd, %Nu or %Nx: exactly width chars that parse completely
template <typename T>
static const T* ParseFixedWidthInt(const T* s, T directive, int width, int* out) {
    // Parsing a copy ends the number after width chars: "%2d%2d" on "1234" gives 12 and 34.
    // ParseVT limits width to kMaxParseWidth, so the closing zero fits.
    T buf[kMaxParseWidth + 1] = {};
    for (int i = 0; i < width; i++) {
        if (!s[i]) {
            return nullptr; // too short
        }
        buf[i] = s[i];
    }
    const T* end = ParseIntDirective((const T*)buf, directive, out);
    // "%4d" on "12ab" stops after two chars instead of four and fails. A null end fails the same
    // test.
    if (end != buf + width) {
        return nullptr;
    }
    return s + width;
}

// the variables %s and %S filled, so a failed match can take the copies back
template <typename T>
using CopiesMade = SmallArray<T**>;

// %s or %S at s; the format char after the directive ends the text
template <typename T>
static const T* ParseStrDirective(const T* s, T directive, T endChar, T** out, CopiesMade<T>& copies) {
    // %S needs a variable that is already initialized, as its old text is freed; %s overwrites the
    // variable without reading it.
    if (directive == 'S') {
        str::Free(*out);
    }
    *out = nullptr;
    // For "%s:%d" on "ab:7" the end char is ':': the copy is "ab" and the result points at the
    // ':', which the format then matches itself. A missing end char or an empty piece fails.
    const T* end = endChar ? str::FindChar(s, endChar) : s + str::Len(s);
    if (!end || end == s) {
        return nullptr;
    }
    *out = str::Dup(s, (size_t)(end - s));
    copies.Append(out);
    return end;
}

// s marks how far the text has matched. Storing directives take their pointers from args in format
// order, so the types passed must agree with the directives.
template <typename T>
static const T* ParseVT(const T* s, const T* fmt, va_list args, CopiesMade<T>& copies) {
    for (; *fmt; fmt++) {
        if (*fmt != '%') {
            // At the end of the text *s is 0 and differs from *fmt, which keeps s from running
            // past the zero.
            if (*s != *fmt) {
                return nullptr;
            }
            s++;
            continue;
        }
        fmt++;
        int width = 0;
        // "%12d" gives width 12. A width of 0, as in "%0d", counts as none.
        for (; str::IsDigit(*fmt); fmt++) {
            width = width * 10 + (*fmt - '0');
            if (width > kMaxParseWidth) {
                return nullptr;
            }
        }
        // A lone '%' at the end of the format makes this 0, which matches no branch and fails
        // before the loop could step past the zero.
        T directive = *fmt;
        bool isIntDirective = directive == 'd' || directive == 'u' || directive == 'x';
        if (width > 0 && !isIntDirective) {
            return nullptr;
        }
        if (isIntDirective) {
            int* out = va_arg(args, int*);
            s = width > 0 ? ParseFixedWidthInt(s, directive, width, out) : ParseIntDirective(s, directive, out);
        } else if (directive == 'f' || (directive == 'g' && std::is_same_v<T, char>)) {
            float* out = va_arg(args, float*);
            T* end = nullptr;
            *out = (float)ToDouble(s, &end);
            s = end == s ? nullptr : end;
        } else if (directive == 'c') {
            T* out = va_arg(args, T*);
            if (!*s) {
                return nullptr;
            }
            *out = *s++;
        } else if (directive == 's' || directive == 'S') {
            s = ParseStrDirective(s, directive, fmt[1], va_arg(args, T**), copies);
        } else if (directive == '?') {
            fmt++;
            if (!*fmt) {
                return nullptr;
            }
            // A missing optional char is no failure; s just stays where it is.
            if (*s == *fmt) {
                s++;
            }
        } else if (directive == '_') {
            while (str::IsWhitespace(*s)) {
                s++;
            }
        } else if (directive == ' ') {
            if (!str::IsWhitespace(*s)) {
                return nullptr;
            }
            s++;
        } else if (directive == '$') {
            if (*s) {
                return nullptr;
            }
        } else if (directive == '%') {
            if (*s != '%') {
                return nullptr;
            }
            s++;
        } else {
            return nullptr;
        }
        // Catches the null that the number and string branches leave in s.
        if (!s) {
            return nullptr;
        }
    }
    return s;
}

// runs the match; on failure the copies it made are freed and nulled
template <typename T>
static const T* ParseAndTidy(const T* text, const T* fmt, va_list args) {
    if (!text || !fmt) {
        return nullptr;
    }
    CopiesMade<T> copies;
    const T* res = ParseVT(text, fmt, args, copies);
    // Spares the caller any cleanup of strings. Numbers and chars stored before the failure keep
    // their new values.
    if (!res) {
        for (T** var : copies) {
            str::FreePtr(var);
        }
    }
    return res;
}

namespace str {

const char* ParseV(const char* text, const char* fmt, va_list args) {
    return ParseAndTidy(text, fmt, args);
}

const char* Parse(const char* text, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const char* res = ParseV(text, fmt, args);
    va_end(args);
    return res;
}

const char* Parse(const char* text, size_t len, const char* fmt, ...) {
    if (!text || !fmt) {
        return nullptr;
    }
    // never past a zero inside the first len chars
    const char* zero = (const char*)memchr(text, 0, len);
    if (zero) {
        len = (size_t)(zero - text);
    }
    // The parser needs a terminated text, hence the copy: 127 chars and the zero fit on the stack,
    // 128 go to the heap.
    char stackBuf[kParseStackBufSize];
    char* buf = len < kParseStackBufSize ? stackBuf : (char*)malloc(len + 1);
    if (!buf) {
        return nullptr;
    }
    memcpy(buf, text, len);
    buf[len] = 0;
    va_list args;
    va_start(args, fmt);
    const char* end = ParseV(buf, fmt, args);
    va_end(args);
    // The match ended inside the copy, so its offset is carried over to text, before buf is freed.
    const char* res = end ? text + (end - buf) : nullptr;
    if (buf != stackBuf) {
        free(buf);
    }
    return res;
}

const WCHAR* Parse(const WCHAR* text, const WCHAR* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const WCHAR* res = ParseAndTidy(text, fmt, args);
    va_end(args);
    return res;
}

int ParseInt(const char* s) {
    if (!s) {
        return 0;
    }
    // Whitespace and '+' are not skipped: " 5" gives 0.
    bool negative = *s == '-';
    if (negative) {
        s++;
    }
    i64 v = 0;
    for (; IsDigit(*s); s++) {
        // saturates instead of wrapping
        v = std::min(v * 10 + (*s - '0'), (i64)INT_MAX + 1);
    }
    // v can reach INT_MAX + 1, 2147483648, which negated is exactly INT_MIN; the positive path
    // caps it at 2147483647.
    if (negative) {
        return (int)-v;
    }
    return (int)std::min(v, (i64)INT_MAX);
}

} // namespace str
