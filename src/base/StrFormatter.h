// fmt:: formats a text from a format string and a few typed arguments.
// Each argument's type is checked against its directive, and arguments can
// be referred to by position ("{1} {0}"), so translations may reorder them.
// Directives: %c char, %d int (flag ' ' or '0' and a one-digit width: %02d),
// %f float or double (printed as %G), %s UTF-8 or UTF-16 text, %v any type;
// "{N}" argument N of any type; "%%" and "\{" print '%' and '{'.
// Every argument must be used; a wrong format or argument gives null.
#pragma once

#include "base/Str.h"

namespace fmt {

enum class ArgKind : i32 {
    Char = 0,
    Int = 1,
    Float = 2,
    Double = 3,
    Str = 4,
    WStr = 5,
    None = 8,
};

struct Arg {
    ArgKind kind = ArgKind::None;
    union {
        char c;
        i32 i;
        float f;
        double d;
        const char* s;
        const WCHAR* ws;
        i64 raw = 0;
    };

    Arg() = default;
    Arg(char v) : kind(ArgKind::Char), c(v) {}
    Arg(int v) : kind(ArgKind::Int), i(v) {}
    Arg(float v) : kind(ArgKind::Float), f(v) {}
    Arg(double v) : kind(ArgKind::Double), d(v) {}
    Arg(const char* v) : kind(ArgKind::Str), s(v) {}
    Arg(const WCHAR* v) : kind(ArgKind::WStr), ws(v) {}
};

enum class InstType : i32 {
    Char = 0,
    Int = 1,
    Float = 2,
    Str = 4,
    Literal = 6,
    Any = 7,
    Invalid = 8,
};

// one parsed piece of a format: literal text or a directive
struct Inst {
    InstType type = InstType::Invalid;
    i32 width = 0; // one digit, 0 for none
    char flag = 0; // 0, ' ' or '0'
    i32 argNo = -1; // -1 for literal text
    const char* s = nullptr; // literal text only
    i32 len = 0;
};

// instructions one format may hold (literal runs and directives together)
constexpr int kMaxInstructions = 32;
// an argument number in braces above this makes the format invalid
constexpr int kMaxArgNo = 999;

struct Fmt {
    bool isOk = true;
    const char* format = nullptr;
    Inst instructions[kMaxInstructions];
    i32 nInst = 0;
    i32 maxArgNo = 0;
    i32 nextArgNo = 0;
    Str res;
    char buf[256] = {};
};

// on the C heap; a copy of format when no argument is given
char* Format(const char* format, Arg a1 = {}, Arg a2 = {}, Arg a3 = {}, Arg a4 = {}, Arg a5 = {}, Arg a6 = {});
// in the temporary allocator; format itself when no argument is given
char* FormatTemp(const char* format, const Arg* args[], int nArgs);
char* FormatTemp(const char* format, Arg a1);
char* FormatTemp(const char* format, Arg a1, Arg a2);
char* FormatTemp(const char* format, Arg a1, Arg a2, Arg a3);
char* FormatTemp(const char* format, Arg a1, Arg a2, Arg a3, Arg a4, Arg a5 = {}, Arg a6 = {});

} // namespace fmt
