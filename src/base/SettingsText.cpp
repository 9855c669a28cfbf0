// The parser reads line by line: every line is classified once (block,
// closing bracket, section header, stray bracket, plain entry) and the
// levels of blocks recurse. It cuts keys and values in place by writing
// zero bytes into its own temporary copy of the text.
#include "base/SettingsText.h"

#include "base/Log.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"

SettingsNode::~SettingsNode() {
    for (SettingsEntry& e : entries) {
        delete e.child;
    }
}

// a cheap test before the full comparison: lookups walk every entry of a
// level once per field of a record
static bool FirstCharMayMatch(const char* key, const char* name) {
    u8 a = (u8)key[0];
    u8 b = (u8)name[0];
    if (a >= 0x80 || b >= 0x80) {
        return true;
    }
    return (a | 0x20) == (b | 0x20);
}

int SettingsNode::FindEntry(const char* name, size_t start, bool isBlock) const {
    for (size_t i = start; i < entries.len; i++) {
        const SettingsEntry& e = entries.els[i];
        if ((e.child != nullptr) == isBlock && FirstCharMayMatch(e.key, name) && str::EqI(e.key, name)) {
            return (int)i;
        }
    }
    return -1;
}

const char* SettingsNode::GetValue(const char* name, size_t* pos) const {
    int idx = FindEntry(name, pos ? *pos : 0, false);
    if (idx < 0) {
        return nullptr;
    }
    if (pos) {
        *pos = (size_t)idx + 1;
    }
    return entries.els[idx].value;
}

SettingsNode* SettingsNode::GetChild(const char* name, size_t* pos) const {
    int idx = FindEntry(name, pos ? *pos : 0, true);
    if (idx < 0) {
        return nullptr;
    }
    if (pos) {
        *pos = (size_t)idx + 1;
    }
    return entries.els[idx].child;
}

void SettingsNode::AppendEntry(const SettingsEntry& entry) {
    entries.Append(entry);
}

void AppendSettingsNode(Str& out, const SettingsNode* node, int depth, const char* indent, const char* lineEnd) {
    for (const SettingsEntry& e : node->entries) {
        for (int i = 0; i < depth; i++) {
            out.Append(indent);
        }
        out.Append(e.key);
        if (e.child) {
            out.Append(" [");
            out.Append(lineEnd);
            AppendSettingsNode(out, e.child, depth + 1, indent, lineEnd);
            for (int i = 0; i < depth; i++) {
                out.Append(indent);
            }
            out.AppendChar(']');
        } else {
            out.Append(" = ");
            out.Append(e.value);
        }
        out.Append(lineEnd);
    }
}

void SettingsNode::ToText(Str& out, int depth) const {
    AppendSettingsNode(out, this, depth, "  ", "\n");
}

char* SettingsNodeToText(const SettingsNode* node) {
    if (!node) {
        return nullptr;
    }
    Str out;
    node->ToText(out, 0);
    return out.StealData();
}

namespace {

enum class LineKind {
    Block,   // a name, then "[" at the end of its line or alone on a following line
    Close,   // starts with "]"
    Section, // "[name]" alone on its line
    Stray,   // a "[" or "]" where neither fits: the line is dropped
    Plain,   // key, separator, value
};

struct SettingsLine {
    LineKind kind = LineKind::Plain;
    char* start = nullptr;      // first char of the line
    char* sep = nullptr;        // separator, or the first white space
    char* valueStart = nullptr; // value after the separator and blanks
    char* end = nullptr;        // the line feed or the terminating zero
    char* bracket = nullptr;    // Block: the "[" that opens it
    char* lastChar = nullptr;   // Section: its closing "]"
};

struct ParseState {
    char* cursor = nullptr;
    int entriesLeft = kMaxSettingsEntries;
    int blocksLeft = kMaxSettingsBlocks;
    bool exhausted = false;
    bool droppedDeepBlock = false;
};

} // namespace

static bool IsWs(char c) {
    return str::IsWhitespace(c);
}

static bool IsSeparator(char c) {
    return c == '=' || c == ':' || c == '[' || c == ']';
}

static char* LineEnd(char* s) {
    while (*s && *s != '\n') {
        s++;
    }
    return s;
}

static char* NextLine(char* lineEnd) {
    return *lineEnd == '\n' ? lineEnd + 1 : lineEnd;
}

// comments are whole lines starting with '#' or ';'
static char* SkipBlanksAndComments(char* s) {
    for (;;) {
        while (IsWs(*s)) {
            s++;
        }
        if (*s != '#' && *s != ';') {
            return s;
        }
        while (*s && *s != '\n') {
            s++;
        }
    }
}

// "[" followed only by blanks up to a line feed, a comment or the end
static bool IsBracketLine(const char* s) {
    if (*s != '[') {
        return false;
    }
    s++;
    while (*s != '\n' && IsWs(*s)) {
        s++;
    }
    return !*s || *s == '\n' || *s == '#' || *s == ';';
}

// drops trailing white space of start..end by writing a zero after the last kept char
static void TrimEndInPlace(char* start, char* end) {
    while (end > start && IsWs(end[-1])) {
        end--;
    }
    *end = 0;
}

static SettingsLine ClassifyLine(char* start) {
    SettingsLine line;
    line.start = start;
    char* sep = start;
    while (*sep && *sep != '\n' && !IsSeparator(*sep)) {
        sep++;
    }
    if (!IsSeparator(*sep)) {
        // no separator: the first word is the key, the rest the value
        sep = start;
        while (*sep && !IsWs(*sep)) {
            sep++;
        }
    }
    line.sep = sep;
    char* v = sep;
    if (*v && *v != '\n') {
        v++;
        while (*v != '\n' && IsWs(*v)) {
            v++;
        }
    }
    line.valueStart = v;
    line.end = LineEnd(v);

    if (*sep == '[' && IsBracketLine(sep)) {
        line.kind = LineKind::Block;
        line.bracket = sep;
        return line;
    }
    if (IsWs(*sep) && *v == '\n') {
        char* next = SkipBlanksAndComments(v);
        if (IsBracketLine(next)) {
            line.kind = LineKind::Block;
            line.bracket = next;
            return line;
        }
    }
    if (*start == ']') {
        line.kind = LineKind::Close;
        return line;
    }
    if (*start == '[') {
        char* last = line.end;
        while (last > start && IsWs(last[-1])) {
            last--;
        }
        if (last - 1 > start && last[-1] == ']') {
            line.kind = LineKind::Section;
            line.lastChar = last - 1;
            return line;
        }
    }
    line.kind = (*sep == '[' || *sep == ']') ? LineKind::Stray : LineKind::Plain;
    return line;
}

// false once the budget of entries or blocks is used up: the rest of the
// text is then ignored
static bool TakeEntry(ParseState& st, bool isBlock) {
    if (st.entriesLeft <= 0 || (isBlock && st.blocksLeft <= 0)) {
        if (!st.exhausted) {
            logf("ParseSettingsText: more than %d entries or %d blocks, the rest is ignored\n", kMaxSettingsEntries,
                 kMaxSettingsBlocks);
        }
        st.exhausted = true;
        return false;
    }
    st.entriesLeft--;
    if (isBlock) {
        st.blocksLeft--;
    }
    return true;
}

// Moves past a block that is nested too deeply, counting brackets without
// recursion. Returns where the enclosing level goes on.
static char* SkipNestedBlock(char* cursor) {
    int open = 1;
    for (;;) {
        char* start = SkipBlanksAndComments(cursor);
        if (!*start) {
            return start;
        }
        SettingsLine line = ClassifyLine(start);
        switch (line.kind) {
            case LineKind::Block:
                open++;
                cursor = line.bracket + 1;
                break;
            case LineKind::Close:
                cursor = start + 1;
                if (--open == 0) {
                    return cursor;
                }
                break;
            case LineKind::Section:
                // a section header ends every open level
                return start;
            default:
                cursor = NextLine(line.end);
                break;
        }
    }
}

static SettingsNode* ParseSettingsNodeRec(ParseState& st, bool isTopLevel, int depth);

// a name followed by one or more bracketed groups: one block entry per group
static void ParseBlocks(ParseState& st, SettingsNode* node, const SettingsLine& line, int depth) {
    char* bracket = line.bracket;
    TrimEndInPlace(line.start, line.sep);
    char* key = line.start;
    st.cursor = bracket + 1;
    for (;;) {
        if (depth + 1 > kMaxSettingsNesting) {
            if (!st.droppedDeepBlock) {
                logf("ParseSettingsText: blocks nested deeper than %d dropped\n", kMaxSettingsNesting);
            }
            st.droppedDeepBlock = true;
            st.cursor = SkipNestedBlock(st.cursor);
        } else {
            if (!TakeEntry(st, true)) {
                return;
            }
            SettingsNode* child = ParseSettingsNodeRec(st, false, depth + 1);
            node->AppendEntry({key, nullptr, child});
        }
        char* next = SkipBlanksAndComments(st.cursor);
        if (!IsBracketLine(next)) {
            return;
        }
        st.cursor = next + 1;
    }
}

// "[name]" at top level: the lines up to a "]" line, the next header or the end
static void ParseSection(ParseState& st, SettingsNode* node, const SettingsLine& line) {
    char* name = line.start + 1;
    while (IsWs(*name)) {
        name++;
    }
    st.cursor = line.end;
    TrimEndInPlace(name, line.lastChar);
    if (!TakeEntry(st, true)) {
        return;
    }
    SettingsNode* child = ParseSettingsNodeRec(st, false, 1);
    node->AppendEntry({name, nullptr, child});
}

static void ParsePlain(ParseState& st, SettingsNode* node, const SettingsLine& line) {
    st.cursor = NextLine(line.end);
    TrimEndInPlace(line.start, line.sep);
    TrimEndInPlace(line.valueStart, line.end);
    if (TakeEntry(st, false)) {
        node->AppendEntry({line.start, line.valueStart, nullptr});
    }
}

static SettingsNode* ParseSettingsNodeRec(ParseState& st, bool isTopLevel, int depth) {
    SettingsNode* node = new SettingsNode();
    while (!st.exhausted) {
        char* start = SkipBlanksAndComments(st.cursor);
        st.cursor = start;
        if (!*start) {
            break;
        }
        SettingsLine line = ClassifyLine(start);
        switch (line.kind) {
            case LineKind::Block:
                ParseBlocks(st, node, line, depth);
                break;
            case LineKind::Close:
                st.cursor = start + 1;
                if (!isTopLevel) {
                    return node;
                }
                break;
            case LineKind::Section:
                if (!isTopLevel) {
                    // the enclosing levels return up to the top, which reads the header
                    return node;
                }
                ParseSection(st, node, line);
                break;
            case LineKind::Stray:
                st.cursor = NextLine(line.end);
                break;
            case LineKind::Plain:
                ParsePlain(st, node, line);
                break;
        }
    }
    return node;
}

static bool HasUtf16Mark(const char* text) {
    u8 b0 = (u8)text[0];
    return (b0 == 0xFF && (u8)text[1] == 0xFE) || (b0 == 0xFE && (u8)text[1] == 0xFF);
}

// the bytes of text that are parsed: all of it up to kMaxSettingsTextSize
static size_t ParsedTextSize(const char* text) {
    if (HasUtf16Mark(text)) {
        // UTF-16 text holds zero bytes: it ends at a zero WCHAR
        size_t n = 2;
        while (n < kMaxSettingsTextSize && (text[n] || text[n + 1])) {
            n += 2;
        }
        return n;
    }
    size_t n = strnlen(text, kMaxSettingsTextSize + 1);
    if (n <= kMaxSettingsTextSize) {
        return n;
    }
    // keep whole lines
    n = kMaxSettingsTextSize;
    while (n > 0 && text[n - 1] != '\n') {
        n--;
    }
    return n;
}

SettingsNode* ParseSettingsText(const char* text) {
    if (!text) {
        return nullptr;
    }
    size_t n = ParsedTextSize(text);
    if (n >= kMaxSettingsTextSize) {
        logf("ParseSettingsText: text longer than %d bytes, the rest is ignored\n", (int)kMaxSettingsTextSize);
    }
    char* s = ToUtf8FromBomTemp(ByteSlice((const u8*)text, n));
    if (!s) {
        return new SettingsNode();
    }
    ParseState st;
    st.cursor = s;
    return ParseSettingsNodeRec(st, true, 0);
}

bool NeedsEscaping(const char* s) {
    if (str::IsEmpty(s)) {
        return false;
    }
    size_t n = str::Len(s);
    if (IsWs(s[0]) || IsWs(s[n - 1])) {
        return true;
    }
    return strpbrk(s, "\r\n$") != nullptr;
}

void AppendEscapedStr(Str& out, const char* s) {
    ReportIf(!NeedsEscaping(s));
    if (str::IsEmpty(s)) {
        return;
    }
    if (IsWs(s[0]) && s[0] != '\r' && s[0] != '\n') {
        out.AppendChar('$');
    }
    for (const char* c = s; *c; c++) {
        switch (*c) {
            case '\r':
                out.Append("$r");
                break;
            case '\n':
                out.Append("$n");
                break;
            case '$':
                out.Append("$$");
                break;
            default:
                out.AppendChar(*c);
                break;
        }
    }
    if (IsWs(s[str::Len(s) - 1])) {
        out.AppendChar('$');
    }
}

char* UnescapeStr(const char* s) {
    if (!s) {
        return nullptr;
    }
    if (!str::FindChar(s, '$')) {
        return str::Dup(s);
    }
    Str out;
    if (s[0] == '$' && IsWs(s[1])) {
        s++;
    }
    for (const char* c = s; *c; c++) {
        if (*c != '$') {
            out.AppendChar(*c);
            continue;
        }
        char next = c[1];
        if (next == 0) {
            break; // a final '$' guards a trailing blank
        }
        c++;
        if (next == '$') {
            out.AppendChar('$');
        } else if (next == 'n') {
            out.AppendChar('\n');
        } else if (next == 'r') {
            out.AppendChar('\r');
        } else {
            out.AppendChar('$');
            out.AppendChar(next);
        }
    }
    return out.StealData();
}
