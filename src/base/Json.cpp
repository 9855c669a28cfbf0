/*
 * Walks JSON text once by recursive descent and hands each string, number, bool and null to a
 * visitor together with its path, building no tree. The parsing steps take a pointer into
 * zero-terminated text and return where to go on; null means malformed text and is passed straight
 * up. The path and value buffers are shared by every nesting level. Values are reported as they
 * are met, so the visitor may have seen some before the text proves malformed.
 */
#include "base/Json.h"

#include "base/Str.h"
#include "base/StrParse.h"
#include "base/StrUtil.h"

namespace {

const char* SkipJsonWs(const char* s) {
    while (str::IsWhitespace(*s)) {
        s++;
    }
    return s;
}

const char* SkipDigits(const char* s) {
    while (str::IsDigit(*s)) {
        s++;
    }
    return s;
}

// "\uXXXX": exactly four hex digits, a code unit of 1 to 0xFFFF appended as
// UTF-8 on its own (a surrogate half becomes U+FFFD)
const char* ParseUnicodeEscape(const char* s, Str& out) {
    // The terminator is no hex digit, so an escape cut off by the end of the text fails here
    // without a read past it.
    for (int i = 0; i < 4; i++) {
        if (!isxdigit((u8)s[i])) {
            return nullptr;
        }
    }
    int unit = 0;
    // Zero is refused because it would cut short the zero-terminated text the visitor gets. For
    // 00e9 unit is 0xE9, appended as the two bytes C3 A9.
    if (!str::Parse(s, "%4x", &unit) || unit == 0) {
        return nullptr;
    }
    WCHAR wc = (WCHAR)unit;
    char utf8[8];
    int n = WideCharToMultiByte(CP_UTF8, 0, &wc, 1, utf8, (int)sizeof(utf8), nullptr, nullptr);
    if (n <= 0) {
        return nullptr;
    }
    out.Append(utf8, (size_t)n);
    return s + 4;
}

// the char a one-letter escape stands for, 0 when the letter is no escape
char UnescapeChar(char c) {
    static const char kEscapes[] = "\"\"\\\\//b\bf\fn\nr\rt\t";
    // The table holds pairs of letter and result. A zero c matches no pair, so a backslash that
    // ends the text is refused before the caller steps past it.
    for (size_t i = 0; i + 1 < sizeof(kEscapes); i += 2) {
        if (kEscapes[i] == c) {
            return kEscapes[i + 1];
        }
    }
    return 0;
}

// from the opening quote; the position after the closing one, or null
const char* JsonParseString(const char* s, Str& out) {
    out.Reset();
    s++;
    while (*s != '"') {
        if (*s == 0) {
            return nullptr;
        }
        if (*s != '\\') {
            out.AppendChar(*s++);
            continue;
        }
        s++;
        if (*s == 'u') {
            s = ParseUnicodeEscape(s + 1, out);
            if (!s) {
                return nullptr;
            }
            continue;
        }
        char c = UnescapeChar(*s);
        if (!c) {
            return nullptr;
        }
        out.AppendChar(c);
        s++;
    }
    return s + 1;
}

// -?(0|[1-9][0-9]*)(\.[0-9]*)?([eE][+-]?[0-9]*)? ending in a digit that no
// digit follows
const char* ParseNumberEnd(const char* s) {
    const char* p = s;
    if (*p == '-') {
        p++;
    }
    if (*p == '0') {
        p++;
    } else if (*p >= '1' && *p <= '9') {
        p = SkipDigits(p);
    } else {
        return nullptr;
    }
    if (*p == '.') {
        p = SkipDigits(p + 1);
    }
    if (*p == 'e' || *p == 'E') {
        p++;
        if (*p == '+' || *p == '-') {
            p++;
        }
        p = SkipDigits(p);
    }
    // One test refuses "1." and "1e+", which end in no digit, and "01", where the 0 was taken
    // alone and a digit follows.
    if (!str::IsDigit(p[-1]) || str::IsDigit(*p)) {
        return nullptr;
    }
    return p;
}

// after an element: the next element's position, or the position after the
// container with *closed set; null for anything but ',' and closeChar
const char* SkipSeparator(const char* s, char closeChar, bool* closed) {
    // *closed is written only for closeChar, so the caller clears it first.
    s = SkipJsonWs(s);
    if (*s == closeChar) {
        *closed = true;
        return s + 1;
    }
    return *s == ',' ? s + 1 : nullptr;
}

// For {"a":[5,{"b":true}]} the visitor gets "/a[0]" with "5", then "/a[1]/b" with "true".
class JsonParser {
  public:
    json::ValueVisitor* visitor = nullptr;
    Str path;
    Str value;
    // Set when Visit returns false. The position stays non-null then, so the containers test this
    // as well to unwind.
    bool stopped = false;

    explicit JsonParser(json::ValueVisitor* v) : visitor(v) {}

    const char* ParseValue(const char* s, int depth);

  private:
    const char* Report(const char* end, const char* val, size_t len, json::Type type);
    const char* ParseToken(const char* s, const char* literal, json::Type type);
    const char* ParseArray(const char* s, int depth);
    const char* ParseObject(const char* s, int depth);
};

const char* JsonParser::Report(const char* end, const char* val, size_t len, json::Type type) {
    // val may be the value builder itself: copy before reusing it
    if (val != value.Get()) {
        value.Reset();
        value.Append(val, len);
    }
    // Both pointers lead into buffers that the next value reuses, so a visitor must copy what it
    // keeps.
    if (!visitor->Visit(path.Get() ? path.Get() : "", value.Get() ? value.Get() : "", type)) {
        stopped = true;
    }
    return end;
}

const char* JsonParser::ParseToken(const char* s, const char* literal, json::Type type) {
    size_t n = str::Len(literal);
    // Only the prefix is compared: "truex" is reported as true and refused afterwards, at the x.
    if (!str::EqN(s, literal, n)) {
        return nullptr;
    }
    return Report(s + n, literal, n, type);
}

const char* JsonParser::ParseArray(const char* s, int depth) {
    s = SkipJsonWs(s + 1);
    // An empty array is accepted without a visit. The loop below demands a value each time, which
    // also refuses "[1,]".
    if (*s == ']') {
        return s + 1;
    }
    for (int idx = 0;; idx++) {
        size_t pathLen = path.Size();
        path.AppendFmt("[%d]", idx);
        s = ParseValue(s, depth + 1);
        // Cut back on failure and stop too, so that the next index follows the parent's path.
        path.RemoveAt(pathLen, path.Size() - pathLen);
        if (!s || stopped) {
            return s;
        }
        bool closed = false;
        s = SkipSeparator(s, ']', &closed);
        if (!s || closed) {
            return s;
        }
    }
}

const char* JsonParser::ParseObject(const char* s, int depth) {
    s = SkipJsonWs(s + 1);
    if (*s == '}') {
        return s + 1;
    }
    for (;;) {
        s = SkipJsonWs(s);
        if (*s != '"') {
            return nullptr;
        }
        size_t pathLen = path.Size();
        path.AppendChar('/');
        // The key borrows the value buffer and must be in path before ParseValue overwrites it.
        s = JsonParseString(s, value);
        if (s) {
            path.Append(value);
            s = SkipJsonWs(s);
            s = *s == ':' ? ParseValue(s + 1, depth + 1) : nullptr;
        }
        path.RemoveAt(pathLen, path.Size() - pathLen);
        if (!s || stopped) {
            return s;
        }
        bool closed = false;
        s = SkipSeparator(s, '}', &closed);
        if (!s || closed) {
            return s;
        }
    }
}

const char* JsonParser::ParseValue(const char* s, int depth) {
    // Bounds the recursion, and with it the stack that nested input can use.
    if (depth > json::kMaxNesting) {
        return nullptr;
    }
    s = SkipJsonWs(s);
    switch (*s) {
        case '"': {
            const char* end = JsonParseString(s, value);
            return end ? Report(end, value.Get(), value.Size(), json::Type::String) : nullptr;
        }
        case 't':
            return ParseToken(s, "true", json::Type::Bool);
        case 'f':
            return ParseToken(s, "false", json::Type::Bool);
        case 'n':
            return ParseToken(s, "null", json::Type::Null);
        case '[':
            return ParseArray(s, depth);
        case '{':
            return ParseObject(s, depth);
        default:
            break;
    }
    const char* end = ParseNumberEnd(s);
    return end ? Report(end, s, (size_t)(end - s), json::Type::Number) : nullptr;
}

} // namespace

namespace json {

bool Parse(const char* text, ValueVisitor* visitor) {
    if (!text || !visitor) {
        return false;
    }
    str::SkipPrefix(&text, "\xEF\xBB\xBF");
    JsonParser parser(visitor);
    const char* end = parser.ParseValue(text, 0);
    if (!end) {
        return false;
    }
    // A stop by the visitor counts as success with the rest unread; otherwise only whitespace may
    // follow, so "1 2" gives false.
    return parser.stopped || *SkipJsonWs(end) == 0;
}

} // namespace json
