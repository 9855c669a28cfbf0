/*
 * Turns a format into a short instruction list and then replays that list over typed arguments.
 * FormatInto runs Parse, which cuts the format into literal runs and directives held in a Fmt, and
 * then Eval, which checks argument kinds and appends to the builder in the same Fmt. Literal
 * instructions point into the caller's format, so it must stay alive and unchanged during the
 * call. A false from either step makes the public functions return null, and partial output goes
 * away with the Fmt.
 */
#include "base/StrFormatter.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"

namespace fmt {

// A full table fails the whole parse rather than cutting the output short: a 33rd piece gives
// null.
static bool AddInst(Fmt& fmt, const Inst& inst) {
    // spelled out so the report reads like the check
    bool full = fmt.nInst >= (int)dimof(fmt.instructions);
    if (ReportIfCond(full, "fmt.nInst >= dimof(fmt.instructions)", true)) {
        return false;
    }
    fmt.instructions[fmt.nInst++] = inst;
    return true;
}

// closes the literal run [start, end); an empty run adds nothing
static bool AddLiteral(Fmt& fmt, const char* start, const char* end) {
    // Happens when directives touch, as in "%d%d", or when one opens or ends the format.
    if (end <= start) {
        return true;
    }
    Inst inst;
    inst.type = InstType::Literal;
    inst.s = start;
    inst.len = (i32)(end - start);
    return AddInst(fmt, inst);
}

// Both "{N}" and '%' directives report here, so AllArgsUsed knows the highest number from either
// form.
static void NoteArgNo(Fmt& fmt, int argNo) {
    fmt.maxArgNo = std::max(fmt.maxArgNo, argNo);
}

// "{N}" at s; returns the position after '}', or null for a bad one
static const char* ParseArgInBraces(Fmt& fmt, const char* s) {
    s++; // '{'
    int argNo = 0;
    int nDigits = 0;
    for (; *s != '}'; s++) {
        if (*s == 0) {
            return nullptr; // never closed
        }
        if (ReportIf(!str::IsDigit(*s))) {
            return nullptr;
        }
        argNo = argNo * 10 + (*s - '0');
        // Stopping at the fourth digit keeps argNo from overflowing: "{12}" goes 1, 12, while
        // "{0001}" is refused.
        if (++nDigits > 3 || argNo > kMaxArgNo) {
            return nullptr;
        }
    }
    // "{}" names no argument and is refused.
    if (nDigits == 0) {
        return nullptr;
    }
    Inst inst;
    inst.type = InstType::Any;
    inst.argNo = argNo;
    NoteArgNo(fmt, argNo);
    return AddInst(fmt, inst) ? s + 1 : nullptr;
}

// An unknown letter yields Invalid, which is still stored as an instruction; KindFitsType refuses
// it later, in Eval.
static InstType TypeOfDirective(char c) {
    switch (c) {
        case 'c':
            return InstType::Char;
        case 'd':
            return InstType::Int;
        case 'f':
            return InstType::Float;
        case 's':
            return InstType::Str;
        case 'v':
            return InstType::Any;
        default:
            return InstType::Invalid;
    }
}

static bool IsFlagOrWidthChar(char c) {
    return c == ' ' || c == '.' || str::IsDigit(c);
}

// '%' directive at s (not "%%"); returns the position after it, or null
static const char* ParseDirective(Fmt& fmt, const char* s) {
    s++; // '%'
    const char* flagsStart = s;
    while (IsFlagOrWidthChar(*s)) {
        s++;
    }
    if (*s == 0) {
        return nullptr; // no directive char before the end
    }
    Inst inst;
    const char* w = flagsStart;
    // A leading '0' is the flag, not the width: "%02d" gives flag '0' and width 2, "%5d" gives
    // width 5 and no flag.
    if (w < s && (*w == ' ' || *w == '0')) {
        inst.flag = *w++;
    }
    int n = (int)(s - w);
    if (n > 0) {
        if (str::IsDigit(*w)) {
            inst.width = *w - '0';
        } else {
            ReportIf(true);
        }
    }
    ReportIf(n > 1);
    inst.type = TypeOfDirective(*s);
    // Only '%' directives advance this counter, "{N}" does not: in "{1} %s" the %s is argument 0.
    inst.argNo = fmt.nextArgNo++;
    NoteArgNo(fmt, inst.argNo);
    return AddInst(fmt, inst) ? s + 1 : nullptr;
}

// every argument number from 0 through the highest must be used
static bool AllArgsUsed(const Fmt& fmt) {
    // "{0} {2}" fails on the missing 1. Because maxArgNo starts at 0, a format without directives
    // fails too once arguments are given. Literals carry -1 and match no number.
    for (int argNo = 0; argNo <= fmt.maxArgNo; argNo++) {
        bool used = false;
        for (int i = 0; i < fmt.nInst && !used; i++) {
            used = fmt.instructions[i].argNo == argNo;
        }
        if (!used) {
            return false;
        }
    }
    return true;
}

// [runStart, s) is literal text not stored yet. A special char first flushes that run, then the
// position after its directive becomes both the scan position and the start of the next run.
static bool Parse(Fmt& fmt) {
    const char* s = fmt.format;
    const char* runStart = s;
    while (*s) {
        const char* next = nullptr;
        if (s[0] == '\\' && s[1] == '{') {
            // the backslash is dropped; '{' starts the next run
            next = AddLiteral(fmt, runStart, s) ? s + 1 : nullptr;
            // The scan steps over the '{' so that it stays text: "\{0}" prints "{0}".
            if (next) {
                runStart = next;
                s = next + 1;
                continue;
            }
        } else if (*s == '{') {
            next = AddLiteral(fmt, runStart, s) ? ParseArgInBraces(fmt, s) : nullptr;
        } else if (s[0] == '%' && s[1] == '%') {
            // the second '%' starts the next run
            next = AddLiteral(fmt, runStart, s) ? s + 1 : nullptr;
            // Without stepping over the second '%' it would be read as a directive of its own.
            // "5%%" is stored as the runs "5" and "%".
            if (next) {
                runStart = next;
                s = next + 1;
                continue;
            }
        } else if (*s == '%') {
            next = AddLiteral(fmt, runStart, s) ? ParseDirective(fmt, s) : nullptr;
        } else {
            s++;
            continue;
        }
        if (!next) {
            return false;
        }
        s = runStart = next;
    }
    // The text after the last directive has nothing behind it to flush it.
    if (!AddLiteral(fmt, runStart, s)) {
        return false;
    }
    bool isOk = AllArgsUsed(fmt);
    fmt.isOk = isOk;
    ReportIf(!isOk);
    return isOk;
}

static bool KindFitsType(ArgKind kind, InstType type) {
    switch (type) {
        case InstType::Char:
            return kind == ArgKind::Char;
        case InstType::Int:
            return kind == ArgKind::Int;
        case InstType::Float:
            return kind == ArgKind::Float || kind == ArgKind::Double;
        case InstType::Str:
            return kind == ArgKind::Str || kind == ArgKind::WStr;
        case InstType::Any:
            return true;
        default:
            return false;
    }
}

// The argument's kind picks the output, not the directive, so %v and "{N}" print a value by its
// own type.
static void AppendArg(Fmt& fmt, const Inst& inst, const Arg& arg) {
    switch (arg.kind) {
        case ArgKind::Char:
            fmt.res.AppendChar(arg.c);
            break;
        case ArgKind::Int: {
            // Rebuilds the printf format from the parsed parts: flag '0', width 2 and value 7 give
            // "%02d" and then "07".
            char intFormat[8] = "%";
            char* p = intFormat + 1;
            if (inst.flag) {
                *p++ = inst.flag;
            }
            if (inst.width) {
                *p++ = (char)('0' + inst.width);
            }
            *p = 'd';
            snprintf(fmt.buf, sizeof(fmt.buf), intFormat, arg.i);
            fmt.res.Append(fmt.buf);
            break;
        }
        case ArgKind::Float:
        case ArgKind::Double:
            // %G keeps six significant digits and drops trailing zeros: 0.5 prints as "0.5",
            // 1234567.0 as "1.23457E+06".
            snprintf(fmt.buf, sizeof(fmt.buf), "%G", arg.kind == ArgKind::Float ? (double)arg.f : arg.d);
            fmt.res.Append(fmt.buf);
            break;
        case ArgKind::Str:
            fmt.res.Append(arg.s);
            break;
        case ArgKind::WStr:
            fmt.res.Append(ToUtf8Temp(arg.ws));
            break;
        default:
            ReportIf(true);
            break;
    }
}

static bool Eval(Fmt& fmt, const Arg** args, int nArgs) {
    for (int i = 0; i < fmt.nInst; i++) {
        const Inst& inst = fmt.instructions[i];
        if (inst.type == InstType::Literal) {
            fmt.res.Append(inst.s, (size_t)inst.len);
            continue;
        }
        int argNo = inst.argNo;
        // Parse does not know how many arguments there are, so "%d %d" with one value is caught
        // here.
        if (ReportIf(argNo >= nArgs)) {
            return false;
        }
        const Arg& arg = *args[argNo];
        bool isOk = KindFitsType(arg.kind, inst.type);
        fmt.isOk = isOk;
        if (ReportIf(!isOk)) {
            return false;
        }
        AppendArg(fmt, inst, arg);
    }
    return true;
}

// trailing empty argument slots do not count
static int CountUsedArgs(const Arg** args, int nArgs) {
    // Cutting at the tail alone keeps positions stable: an empty slot before a used one still
    // counts.
    while (nArgs > 0 && (!args[nArgs - 1] || args[nArgs - 1]->kind == ArgKind::None)) {
        nArgs--;
    }
    return nArgs;
}

// the formatted text in the builder of fmt; false on a wrong format or argument
static bool FormatInto(Fmt& fmt, const char* format, const Arg** args, int nArgs) {
    fmt.format = format;
    // Eval dereferences these pointers without a check, so a null left between used ones is
    // refused up front.
    for (int i = 0; i < nArgs; i++) {
        if (!args[i]) {
            return false;
        }
    }
    return Parse(fmt) && Eval(fmt, args, nArgs);
}

char* Format(const char* format, Arg a1, Arg a2, Arg a3, Arg a4, Arg a5, Arg a6) {
    if (!format) {
        return nullptr;
    }
    const Arg* args[] = {&a1, &a2, &a3, &a4, &a5, &a6};
    int nArgs = CountUsedArgs(args, (int)dimof(args));
    // The format is copied without being parsed, so "%%" stays two chars on this path.
    if (nArgs == 0) {
        return str::Dup(format);
    }
    Fmt fmt;
    // The builder gives up its buffer here, before fmt is destroyed, and the caller then owns it.
    return FormatInto(fmt, format, args, nArgs) ? fmt.res.StealData() : nullptr;
}

char* FormatTemp(const char* format, const Arg* args[], int nArgs) {
    if (!format || !args || nArgs < 0) {
        return nullptr;
    }
    nArgs = CountUsedArgs(args, nArgs);
    if (nArgs == 0) {
        // This is the caller's own pointer with const cast away: it must not be written to or
        // freed as a result, and it lives as long as format does.
        return (char*)format;
    }
    Fmt fmt;
    if (!FormatInto(fmt, format, args, nArgs)) {
        return nullptr;
    }
    // Copied out because fmt and its builder end with this call.
    return str::DupTemp(fmt.res.Get(), fmt.res.Size());
}

char* FormatTemp(const char* format, Arg a1) {
    const Arg* args[] = {&a1};
    return FormatTemp(format, args, 1);
}

char* FormatTemp(const char* format, Arg a1, Arg a2) {
    const Arg* args[] = {&a1, &a2};
    return FormatTemp(format, args, 2);
}

char* FormatTemp(const char* format, Arg a1, Arg a2, Arg a3) {
    const Arg* args[] = {&a1, &a2, &a3};
    return FormatTemp(format, args, 3);
}

// Also serves four and five arguments: the defaulted a5 and a6 are empty and CountUsedArgs trims
// them.
char* FormatTemp(const char* format, Arg a1, Arg a2, Arg a3, Arg a4, Arg a5, Arg a6) {
    const Arg* args[] = {&a1, &a2, &a3, &a4, &a5, &a6};
    return FormatTemp(format, args, 6);
}

} // namespace fmt
