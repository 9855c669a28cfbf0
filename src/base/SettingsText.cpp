// The parser reads line by line: every line is classified once (block,
// closing bracket, section header, stray bracket, plain entry) and the
// levels of blocks recurse. It cuts keys and values in place by writing
// zero bytes into its own temporary copy of the text.
#include "base/SettingsText.h"

#include "base/Log.h"
#include "base/Str.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "base/Utf8.h"

SettingsNode::~SettingsNode() {
    for (SettingsEntry& e : entries) {
        delete e.child;
    }
}

bool KeyFirstCharsMayMatch(const char* key, const char* name) {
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
        if ((e.child != nullptr) == isBlock && KeyFirstCharsMayMatch(e.key, name) && str::EqI(e.key, name)) {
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

// Where the reading of a damaged text puts a line, by what the schema knows
enum class Placement {
    Here,         // in the level being read
    OpensBlock,   // a block name whose "[" is missing
    OpensElement, // an element's entry whose "[" is missing
    ClosesLevels, // it belongs to an enclosing level: the levels up to it end
};

struct ParseState {
    char* cursor = nullptr;
    int entriesLeft = kMaxSettingsEntries;
    int blocksLeft = kMaxSettingsBlocks;
    int knownEntriesLeft = kMaxKnownSettingsEntries;
    int knownBlocksLeft = kMaxKnownSettingsBlocks;
    bool exhausted = false;
    bool budgetLogged = false;
    bool droppedDeepBlock = false;
    // what the text was seen to lack or have too much of
    bool damaged = false;
    // text dropped unread
    bool dropped = false;
    // what the reader knows, in both readings: a section header it does not
    // know takes no entry its top level knows, and a name it does not know
    // among the elements of a list takes none of them
    const SettingsSchema* known = nullptr;
    // only when a damaged text is read again: the level of each depth
    const SettingsSchema* schema = nullptr;
    const void* levels[kMaxSettingsNesting + 2] = {};
    // the depth the levels being read end up to, or -1
    int closeTo = -1;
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

// Keys the schema knows are short; a longer key is never one of them.
constexpr size_t kMaxSchemaKeyLen = 128;

// the key of a Plain or Block line, trimmed, into buf; false when too long
static bool CopyLineKey(const SettingsLine& line, char (&buf)[kMaxSchemaKeyLen]) {
    char* end = line.sep;
    while (end > line.start && IsWs(end[-1])) {
        end--;
    }
    size_t len = (size_t)(end - line.start);
    if (len >= kMaxSchemaKeyLen) {
        return false;
    }
    memcpy(buf, line.start, len);
    buf[len] = 0;
    return true;
}

static bool LevelHas(const ParseState& st, const void* level, const char* key, bool isBlock) {
    return level && st.known->hasEntry(level, key, isBlock);
}

static const void* BlockLevel(const ParseState& st, const void* level, const char* key) {
    return st.known && level ? st.known->blockLevel(level, key) : nullptr;
}

// whether the key of a Plain or Block line is one the level at depth knows
static bool IsKnownHere(const ParseState& st, const SettingsLine& line, int depth) {
    char key[kMaxSchemaKeyLen];
    return st.schema && CopyLineKey(line, key) && LevelHas(st, st.levels[depth], key, line.kind == LineKind::Block);
}

// A name the reader does not know among the elements of a list (a line of
// junk, another version's block): the bracketed groups after it are the
// list's elements, never more blocks of that name, or one stray line would
// take every element after it.
static bool IsUnknownNameInList(const ParseState& st, const SettingsLine& line, int depth) {
    const void* level = st.levels[depth];
    if (!st.known || !LevelHas(st, level, "", true)) {
        return false;
    }
    char key[kMaxSchemaKeyLen];
    if (!CopyLineKey(line, key)) {
        return true; // longer than any name it knows
    }
    return *key && !LevelHas(st, level, key, true);
}

// Reading a damaged text: an entry the level knows stays; a block name
// alone on its line whose "[" is missing opens its block; in an array an
// entry of its elements opens an element; an entry that only an enclosing
// level knows ends the levels up to that one. Anything else stays.
static Placement PlaceLine(ParseState& st, const SettingsLine& line, int depth) {
    char key[kMaxSchemaKeyLen];
    if (!st.schema || !CopyLineKey(line, key)) {
        return Placement::Here;
    }
    bool isBlock = line.kind == LineKind::Block;
    const void* level = st.levels[depth];
    if (LevelHas(st, level, key, isBlock)) {
        return Placement::Here;
    }
    // a block opened here reads this line or the next: none is opened past
    // the nesting bound, where it would be dropped
    bool mayOpen = depth + 1 <= kMaxSettingsNesting;
    bool noValue = line.valueStart == line.end;
    if (mayOpen && !isBlock && noValue && LevelHas(st, level, key, true)) {
        return Placement::OpensBlock;
    }
    if (mayOpen && *key && LevelHas(st, level, "", true) && LevelHas(st, BlockLevel(st, level, ""), key, isBlock)) {
        return Placement::OpensElement;
    }
    for (int d = depth - 1; d >= 0; d--) {
        if (LevelHas(st, st.levels[d], key, isBlock)) {
            st.closeTo = d;
            return Placement::ClosesLevels;
        }
    }
    return Placement::Here;
}

// false once the budget of entries or blocks is used up. Without a schema
// the rest of the text is then ignored; with one, only entries it does not
// know are, and those it knows go on from a budget of their own.
static bool TakeEntry(ParseState& st, bool isBlock, bool known) {
    if (st.entriesLeft > 0 && (!isBlock || st.blocksLeft > 0)) {
        st.entriesLeft--;
        if (isBlock) {
            st.blocksLeft--;
        }
        return true;
    }
    if (!st.budgetLogged) {
        st.budgetLogged = true;
        logf("ParseSettingsText: more than %d entries or %d blocks, the rest is ignored\n", kMaxSettingsEntries,
             kMaxSettingsBlocks);
    }
    st.damaged = true;
    st.dropped = true;
    if (!st.schema) {
        st.exhausted = true;
        return false;
    }
    if (!known || st.knownEntriesLeft <= 0 || (isBlock && st.knownBlocksLeft <= 0)) {
        return false;
    }
    st.knownEntriesLeft--;
    if (isBlock) {
        st.knownBlocksLeft--;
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

// the level of a "[name]" header, which the end of the text ends; Unknown:
// one whose name the schema's top level has no block of
enum class SectionKind { None, Known, Unknown };

static SettingsNode* ParseSettingsNodeRec(ParseState& st, bool isTopLevel, int depth,
                                          SectionKind section = SectionKind::None);

// one block named key at depth + 1, read from the cursor on
static bool ParseOneBlock(ParseState& st, SettingsNode* node, char* key, int depth, bool known) {
    if (depth + 1 > kMaxSettingsNesting) {
        if (!st.droppedDeepBlock) {
            logf("ParseSettingsText: blocks nested deeper than %d dropped\n", kMaxSettingsNesting);
        }
        st.droppedDeepBlock = true;
        st.damaged = true;
        if (!st.schema) {
            st.dropped = true;
            st.cursor = SkipNestedBlock(st.cursor);
        }
        // reading a damaged text, the block's lines are read where it stands
        return true;
    }
    if (!TakeEntry(st, true, known)) {
        if (st.exhausted) {
            return false;
        }
        st.cursor = SkipNestedBlock(st.cursor);
        return true;
    }
    st.levels[depth + 1] = BlockLevel(st, st.levels[depth], key);
    SettingsNode* child = ParseSettingsNodeRec(st, false, depth + 1);
    node->AppendEntry({key, nullptr, child});
    return true;
}

// a name followed by one or more bracketed groups: one block entry per group
static void ParseBlocks(ParseState& st, SettingsNode* node, const SettingsLine& line, int depth) {
    bool known = IsKnownHere(st, line, depth);
    bool strayInList = IsUnknownNameInList(st, line, depth);
    char* bracket = line.bracket;
    TrimEndInPlace(line.start, line.sep);
    char* key = line.start;
    st.cursor = bracket + 1;
    for (;;) {
        if (!ParseOneBlock(st, node, key, depth, known) || st.closeTo >= 0 || strayInList) {
            return;
        }
        char* next = SkipBlanksAndComments(st.cursor);
        if (!IsBracketLine(next)) {
            return;
        }
        st.cursor = next + 1;
    }
}

// a block name alone on its line whose "[" is missing: the block starts on
// the next line
static void ParseBlockWithoutBracket(ParseState& st, SettingsNode* node, const SettingsLine& line, int depth) {
    st.cursor = NextLine(line.end);
    TrimEndInPlace(line.start, line.sep);
    ParseOneBlock(st, node, line.start, depth, true);
}

// an element's entry whose "[" is missing: the element starts at its line
static void ParseElementWithoutBracket(ParseState& st, SettingsNode* node, const SettingsLine& line, int depth) {
    st.cursor = line.start;
    static char emptyKey[] = "";
    ParseOneBlock(st, node, emptyKey, depth, true);
}

// "[name]" at top level: the lines up to a "]" line, the next header or the
// end. unknown: the schema has no block of that name, so an entry its top
// level knows ends the section too.
static void ParseSection(ParseState& st, SettingsNode* node, const SettingsLine& line, bool unknown) {
    char* name = line.start + 1;
    while (IsWs(*name)) {
        name++;
    }
    st.cursor = line.end;
    TrimEndInPlace(name, line.lastChar);
    if (!TakeEntry(st, true, LevelHas(st, st.levels[0], name, true))) {
        if (!st.exhausted) {
            st.cursor = SkipNestedBlock(st.cursor);
        }
        return;
    }
    st.levels[1] = BlockLevel(st, st.levels[0], name);
    SettingsNode* child = ParseSettingsNodeRec(st, false, 1, unknown ? SectionKind::Unknown : SectionKind::Known);
    node->AppendEntry({name, nullptr, child});
}

static void ParsePlain(ParseState& st, SettingsNode* node, const SettingsLine& line, int depth) {
    bool known = IsKnownHere(st, line, depth);
    st.cursor = NextLine(line.end);
    TrimEndInPlace(line.start, line.sep);
    TrimEndInPlace(line.valueStart, line.end);
    if (TakeEntry(st, false, known)) {
        node->AppendEntry({line.start, line.valueStart, nullptr});
    }
}

// a Block or Plain line, where the schema puts it
static void ParseEntryLine(ParseState& st, SettingsNode* node, const SettingsLine& line, int depth) {
    switch (PlaceLine(st, line, depth)) {
        case Placement::OpensBlock:
            ParseBlockWithoutBracket(st, node, line, depth);
            return;
        case Placement::OpensElement:
            ParseElementWithoutBracket(st, node, line, depth);
            return;
        case Placement::ClosesLevels:
            // the cursor stays at the line: an enclosing level reads it
            st.cursor = line.start;
            return;
        case Placement::Here:
            break;
    }
    // a stray name in a list whose "[" stands on a later line: that "[" opens
    // the list's next element, the name is a line of its own
    bool bracketOnLaterLine = line.kind == LineKind::Block && line.bracket > line.end;
    if (bracketOnLaterLine && IsUnknownNameInList(st, line, depth)) {
        ParsePlain(st, node, line, depth);
    } else if (line.kind == LineKind::Block) {
        ParseBlocks(st, node, line, depth);
    } else {
        ParsePlain(st, node, line, depth);
    }
}

// a "[name]" line whose name the schema's top level does not know as a block
static bool IsUnknownSection(const ParseState& st, const SettingsLine& line) {
    if (!st.known) {
        return false;
    }
    const char* name = line.start + 1;
    while (name < line.lastChar && IsWs(*name)) {
        name++;
    }
    const char* end = line.lastChar;
    while (end > name && IsWs(end[-1])) {
        end--;
    }
    char key[kMaxSchemaKeyLen];
    size_t len = (size_t)(end - name);
    if (len >= kMaxSchemaKeyLen) {
        return true;
    }
    memcpy(key, name, len);
    key[len] = 0;
    return !st.known->hasEntry(st.known->root, key, true);
}

// a line dropped for its brackets holds more than brackets and blanks
static bool HasTextBesideBrackets(const SettingsLine& line) {
    for (const char* c = line.start; c < line.end; c++) {
        if (*c != '[' && *c != ']' && !IsWs(*c)) {
            return true;
        }
    }
    return false;
}

// whether the top level knows the key of a Plain or Block line
static bool IsKnownAtTop(const ParseState& st, const SettingsLine& line) {
    char key[kMaxSchemaKeyLen];
    return st.known && CopyLineKey(line, key) && LevelHas(st, st.levels[0], key, line.kind == LineKind::Block);
}

static SettingsNode* ParseSettingsNodeRec(ParseState& st, bool isTopLevel, int depth, SectionKind section) {
    SettingsNode* node = new SettingsNode();
    bool isSection = section != SectionKind::None;
    while (!st.exhausted) {
        if (st.closeTo >= 0) {
            if (st.closeTo < depth) {
                return node;
            }
            st.closeTo = -1;
        }
        char* start = SkipBlanksAndComments(st.cursor);
        st.cursor = start;
        if (!*start) {
            if (!isTopLevel && !isSection) {
                // a block left open: the text was cut short, its last
                // entry may be cut too
                st.damaged = true;
                st.dropped = true;
            }
            break;
        }
        SettingsLine line = ClassifyLine(start);
        switch (line.kind) {
            case LineKind::Block:
            case LineKind::Plain:
                if (section == SectionKind::Unknown && IsKnownAtTop(st, line)) {
                    // a header of another file or version before the
                    // settings: what they know stays theirs, and the
                    // section keeps only the lines it has up to there
                    return node;
                }
                ParseEntryLine(st, node, line, depth);
                break;
            case LineKind::Close:
                st.cursor = start + 1;
                if (!isTopLevel) {
                    return node;
                }
                // a "]" with no block open
                st.damaged = true;
                break;
            case LineKind::Section:
                if (!isTopLevel && !isSection && st.levels[depth] && IsUnknownSection(st, line)) {
                    // a line of another file pasted into a block the schema
                    // knows: it ends nothing and is the only thing lost
                    st.damaged = true;
                    st.dropped = true;
                    st.cursor = NextLine(line.end);
                    break;
                }
                if (!isTopLevel) {
                    // the enclosing levels return up to the top, which reads the header
                    return node;
                }
                if (IsUnknownSection(st, line)) {
                    // a section no block of the schema has: kept as the
                    // text gives it, so that a save writes it back
                    ParseSection(st, node, line, true);
                    break;
                }
                if (st.known) {
                    // a text of blocks is not written with sections: what
                    // follows is placed by what the schema knows
                    st.damaged = true;
                }
                ParseSection(st, node, line, false);
                break;
            case LineKind::Stray:
                st.damaged = true;
                st.dropped |= HasTextBesideBrackets(line);
                st.cursor = NextLine(line.end);
                break;
        }
    }
    return node;
}

static bool HasUtf16Mark(const char* text) {
    u8 b0 = (u8)text[0];
    return (b0 == 0xFF && (u8)text[1] == 0xFE) || (b0 == 0xFE && (u8)text[1] == 0xFF);
}

// the bytes of text that are parsed: all of it up to maxSize
static size_t ParsedTextSize(const char* text, size_t maxSize) {
    if (HasUtf16Mark(text)) {
        // UTF-16 text holds zero bytes: it ends at a zero WCHAR
        size_t n = 2;
        while (n < maxSize && (text[n] || text[n + 1])) {
            n += 2;
        }
        return n;
    }
    size_t n = strnlen(text, maxSize + 1);
    if (n <= maxSize) {
        return n;
    }
    // keep whole lines, of a text that has lines
    n = maxSize;
    while (n > 0 && text[n - 1] != '\n' && text[n - 1] != '\r') {
        n--;
    }
    return n > 0 ? n : maxSize;
}

// A carriage return alone ends a line as a line feed does (a file saved by
// a program that writes such lines); before a line feed it is white space.
// A UTF-8 byte-order mark that starts a line inside the text (two files
// joined, a line put before the mark) would glue itself to the key after
// it: it reads as blanks. Anywhere else it is a character of a value (a
// file name may hold U+FEFF) and stays, or the value would change.
static void CleanLineEndsAndMarks(char* s) {
    bool lineStart = true;
    for (; *s; s++) {
        if (*s == '\r' && s[1] != '\n') {
            *s = '\n';
        }
        if (*s == '\n') {
            lineStart = true;
            continue;
        }
        if (lineStart && (u8)s[0] == 0xEF && (u8)s[1] == 0xBB && (u8)s[2] == 0xBF) {
            s[0] = s[1] = s[2] = ' ';
            s += 2;
            continue;
        }
        lineStart = lineStart && (*s == ' ' || *s == '\t');
    }
}

// The text as UTF-8. UTF-16 goes by its mark. Anything else is read line by
// line: a line that is UTF-8 stays as it is, one that is not (typed in an
// editor of the system's code page, or damaged) is read in that code page,
// so that one wrong byte never changes another line. *reencoded tells
// whether a line was.
static char* SettingsTextToUtf8Temp(const char* text, size_t n, bool* reencoded) {
    if (HasUtf16Mark(text)) {
        return ToUtf8FromBomTemp(ByteSlice((const u8*)text, n));
    }
    if (n >= 3 && str::StartsWith(text, "\xEF\xBB\xBF")) {
        text += 3;
        n -= 3;
    }
    const char* end = text + n;
    const char* cursor = text;
    if (ValidateUtf8(&cursor, end)) {
        return str::DupTemp(text, n);
    }
    *reencoded = true;
    // on the heap: a converted line may be longer than it was, and the
    // temporary allocator cannot grow a block
    Str out(n + n / 2);
    for (const char* line = text; line < end;) {
        const char* lf = (const char*)memchr(line, '\n', (size_t)(end - line));
        const char* next = lf ? lf + 1 : end;
        const char* check = line;
        if (ValidateUtf8(&check, next)) {
            out.Append(line, (size_t)(next - line));
        } else if (char* converted = ToUtf8Temp(AnsiToWStrTemp(line, (int)(next - line)))) {
            out.Append(converted);
        }
        line = next;
    }
    return str::DupTemp(out.Get(), out.Size());
}

// schema: where misplaced entries go (null: the text is read as it stands);
// known: what the reader knows of the text's levels (null: nothing)
static SettingsNode* ParseOnce(const char* text, size_t maxSize, const SettingsSchema* schema,
                               const SettingsSchema* known, SettingsTextDamage* damage) {
    size_t n = ParsedTextSize(text, maxSize);
    bool cut = text[n] != 0 || (HasUtf16Mark(text) && text[n + 1] != 0);
    char* s = SettingsTextToUtf8Temp(text, n, &damage->reencoded);
    if (!s) {
        return new SettingsNode();
    }
    CleanLineEndsAndMarks(s);
    ParseState st;
    st.cursor = s;
    st.schema = schema;
    st.known = known;
    st.levels[0] = known ? known->root : nullptr;
    st.damaged = cut;
    st.dropped = cut;
    SettingsNode* root = ParseSettingsNodeRec(st, true, 0);
    damage->damaged = st.damaged;
    damage->dropped = st.dropped;
    return root;
}

SettingsNode* ParseSettingsText(const char* text, const SettingsSchema* schema, SettingsTextDamage* damage) {
    if (damage) {
        *damage = SettingsTextDamage();
    }
    if (!text) {
        return nullptr;
    }
    SettingsTextDamage first;
    SettingsNode* root = ParseOnce(text, kMaxSettingsTextSize, nullptr, schema, &first);
    if (first.damaged) {
        logf("ParseSettingsText: the text is damaged%s\n", schema ? ", reading it again by what is known" : "");
    }
    SettingsTextDamage found = first;
    if (first.damaged && schema) {
        // a text read whole is read the same way again: the tree of the
        // first reading is not used. What the second reading drops is
        // dropped (it reads past the first one's bounds).
        delete root;
        SettingsTextDamage again;
        root = ParseOnce(text, kMaxSchemaSettingsTextSize, schema, schema, &again);
        found.dropped = again.dropped;
    }
    if (damage) {
        *damage = found;
    }
    return root;
}

SettingsNode* ParseSettingsTextAsWritten(const char* text, const SettingsSchema* schema) {
    if (!text) {
        return nullptr;
    }
    SettingsTextDamage ignored;
    return ParseOnce(text, kMaxSettingsTextSize, nullptr, schema, &ignored);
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
