/*
 * Turns a command line into a list of UTF-8 arguments and back into quoted text. CmdLineArgsIter
 * parses everything in its constructor and then moves one index, curr, through the list: NextArg
 * and EatParam both advance it, while AdditionalParam only looks ahead.
 */
#include "base/CmdLineArgsIter.h"

#include <shellapi.h>

#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"

void ParseCmdLine(const WCHAR* cmdLine, StrVec& args) {
    int nArgs = 0;
    WCHAR** argsW = CommandLineToArgvW(cmdLine, &nArgs);
    if (!argsW) {
        return;
    }
    for (int i = 0; i < nArgs; i++) {
        char* arg = ToUtf8Temp(argsW[i]);
        // Dropped arguments leave no gap: in prog "" a, the a gets index 1.
        if (!str::IsEmpty(arg)) {
            args.Append(arg);
        }
    }
    // The array and its strings are one block, released by this single call.
    LocalFree(argsW);
}

void ParseCmdLineUtf8(const char* cmdLine, StrVec& args) {
    ParseCmdLine(ToWStrTemp(cmdLine), args);
}

static bool NeedsQuotes(const char* arg) {
    return *arg == 0 || strpbrk(arg, " \t\n\v\"") != nullptr;
}

// "...", with no quote inside and no backslash escaping the closing one
static bool IsAlreadyQuoted(const char* arg) {
    size_t len = str::Len(arg);
    if (len < 2 || arg[0] != '"' || arg[len - 1] != '"') {
        return false;
    }
    const char* inner = arg + 1;
    size_t innerLen = len - 2;
    bool quoteInside = memchr(inner, '"', innerLen) != nullptr;
    // A backslash before the last quote would make it a literal quote and leave the text open.
    bool escapedEnd = innerLen > 0 && inner[innerLen - 1] == '\\';
    return !quoteInside && !escapedEnd;
}

static void AppendBackslashes(Str& s, size_t n) {
    for (size_t i = 0; i < n; i++) {
        s.AppendChar('\\');
    }
}

// The rules CommandLineToArgvW splits by: 2n backslashes before a quote are
// n backslashes, 2n+1 are n and a literal quote; other backslashes are
// literal.
const char* QuoteCmdLineArg(const char* arg) {
    if (!arg) {
        return nullptr;
    }
    if (!NeedsQuotes(arg) || IsAlreadyQuoted(arg)) {
        return arg;
    }
    Str s;
    s.AppendChar('"');
    size_t nBackslashes = 0;
    for (const char* c = arg; *c; c++) {
        if (*c == '\\') {
            // Backslashes are held back, since how many to write depends on the character that
            // ends the run.
            nBackslashes++;
            continue;
        }
        if (*c == '"') {
            // One backslash before a quote becomes three and the quote, which split back into one
            // backslash and a literal quote.
            AppendBackslashes(s, 2 * nBackslashes + 1);
        } else {
            AppendBackslashes(s, nBackslashes);
        }
        nBackslashes = 0;
        s.AppendChar(*c);
    }
    // the closing quote must not be escaped
    AppendBackslashes(s, 2 * nBackslashes);
    s.AppendChar('"');
    return s.StealData();
}

bool IsArgName(const char* arg) {
    return arg && (arg[0] == '-' || arg[0] == '/');
}

CmdLineArgsIter::CmdLineArgsIter(const WCHAR* cmdLine) {
    ParseCmdLine(cmdLine, args);
    nArgs = args.Size();
}

const char* CmdLineArgsIter::NextArg() {
    if (curr >= nArgs) {
        return nullptr;
    }
    currArg = args.At(curr++);
    return currArg;
}

const char* CmdLineArgsIter::EatParam() {
    if (curr >= nArgs) {
        return nullptr;
    }
    // currArg stays as it is, so it still names the option whose parameter is taken.
    return args.At(curr++);
}

void CmdLineArgsIter::RewindParam() {
    curr--;
    if (ReportIf(curr < 1)) {
        // Index 0 is the program, so stepping back stops at the first real argument.
        curr = 1;
    }
}

const char* CmdLineArgsIter::AdditionalParam(int n) const {
    if (ReportIf(n < 1)) {
        return nullptr;
    }
    for (int i = 0; i < n; i++) {
        // With curr at 3 and n = 2, arguments 3 and 4 are checked and 4 is returned; curr does not
        // move.
        const char* arg = At(curr + i);
        if (!arg || IsArgName(arg)) {
            return nullptr;
        }
    }
    return At(curr + n - 1);
}

const char* CmdLineArgsIter::At(int i) const {
    if (i < 0 || i >= nArgs) {
        return nullptr;
    }
    return args.At(i);
}

char* CmdLineArgsIter::ParamsTemp() const {
    if (nArgs < 2) {
        return nullptr;
    }
    if (nArgs == 2) {
        return args.At(1);
    }
    Str s;
    for (int i = 1; i < nArgs; i++) {
        if (i > 1) {
            s.AppendChar(' ');
        }
        s.Append(args.At(i));
    }
    // The text is duplicated because s is destroyed on return.
    return str::DupTemp(s.Get(), s.len);
}
