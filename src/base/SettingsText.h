// The settings text: lines of "key = value" (or "key: value", or "key value"),
// blocks of a name followed by "[" and closed by "]", top-level "[Section]"
// headers, and "#" or ";" comment lines. The parser turns such a text into a
// tree of SettingsNode; values that would not survive it are escaped with '$'.
#pragma once

#include "base/SmallArray.h"

class Str;

// Bounds on outside input (settings files, policy files and the update
// check's answer from the network all go through this parser).
// Blocks nested deeper than this are dropped with everything inside them.
constexpr int kMaxSettingsNesting = 32;
// Text beyond this many bytes is ignored (cut at the last line before it).
constexpr size_t kMaxSettingsTextSize = 32 * 1024 * 1024;
// A text read with a schema may be this long: what it knows is looked for
// past the first bound too (the entries kept stay bounded as below).
constexpr size_t kMaxSchemaSettingsTextSize = 8 * kMaxSettingsTextSize;
// Entries (plain lines and blocks) of one parse; the rest of the text is ignored.
constexpr int kMaxSettingsEntries = 1000000;
// Blocks of one parse; each costs a node, so they are bounded separately.
constexpr int kMaxSettingsBlocks = 100000;
// With a schema, entries it knows have a budget of their own, so that junk
// before them cannot use up theirs.
constexpr int kMaxKnownSettingsEntries = 1000000;
constexpr int kMaxKnownSettingsBlocks = 100000;

class SettingsNode;

// A cheap test before comparing two keys ignoring case: false when their
// first characters differ. Lookups walk every entry of a level once per
// field of a record, and every line of a damaged text is looked up among a
// record's fields, where the full comparison costs the most.
bool KeyFirstCharsMayMatch(const char* key, const char* name);

// One line or block. Exactly one of value and child is non-null. key and
// value point into the parsed text and are not owned; child is.
struct SettingsEntry {
    char* key = nullptr;
    char* value = nullptr;
    SettingsNode* child = nullptr;
};

// The entries of one level in text order; keys may repeat.
class SettingsNode {
  public:
    SmallArray<SettingsEntry> entries;

    SettingsNode() = default;
    ~SettingsNode();
    SettingsNode(const SettingsNode&) = delete;
    SettingsNode& operator=(const SettingsNode&) = delete;

    // The first plain entry named name (ignoring case) at or after *pos
    // (0 without pos); on a hit *pos moves past it so repeated keys can be walked.
    const char* GetValue(const char* name, size_t* pos = nullptr) const;
    // the same over blocks
    SettingsNode* GetChild(const char* name, size_t* pos = nullptr) const;
    // index of the first plain entry (or block) named name at or after start, or -1
    int FindEntry(const char* name, size_t start, bool isBlock) const;
    void AppendEntry(const SettingsEntry& entry);
    // debug text: two blanks of indentation per depth, "key = value" lines
    void ToText(Str& out, int depth) const;
};

// What a reader knows of the records a text holds, so that the parser can
// put the entries of a damaged text (a bracket missing or one too many, a
// flood of junk) back where they belong. Levels are the reader's own
// handles; null is a level the reader does not know.
struct SettingsSchema {
    const void* root = nullptr;
    // the level inside a block named key of level ("": an anonymous block)
    const void* (*blockLevel)(const void* level, const char* key) = nullptr;
    // whether level has an entry named key: a block (isBlock) or a plain entry
    bool (*hasEntry)(const void* level, const char* key, bool isBlock) = nullptr;
};

// What reading a text found wrong with it; all false for a text as the
// writer makes it.
struct SettingsTextDamage {
    // its blocks do not close as written (a bracket missing or one too
    // many), a section header stands where a schema has no section, or it
    // is past the bounds: with a schema it was read again by what is known
    bool damaged = false;
    // text that was dropped unread (a line no entry could be made of, text
    // past the bounds), or cut off (a block open at the end of the text)
    bool dropped = false;
    // lines that are not UTF-8, read in the system's code page
    bool reencoded = false;
};

// Parses text (UTF-16 by its byte-order mark, else UTF-8 line by line: a
// line that is not UTF-8 is read in the system's code page, and costs no
// other line) into a tree whose keys and values live in this thread's
// temporary allocator: read it at once, then delete it. Null text gives
// null; any other text gives a node. Lines may end in LF, CRLF or CR alone.
// With a schema, a section header ("[name]") that the schema does not know
// at the top level takes the lines after it up to the first entry the top
// level knows (which stays at the top), and a damaged text (a block left open or closed twice, a stray bracket, too
// deep, too long, too many entries) is read again so that an entry the
// schema knows closes the blocks it is not part of, a block name whose "["
// is missing still opens its block, and junk beyond the bounds is skipped
// rather than everything after it; *damage (when given) tells what was
// wrong with the text.
SettingsNode* ParseSettingsText(const char* text, const SettingsSchema* schema = nullptr,
                                SettingsTextDamage* damage = nullptr);
// The text read once as it stands, never placed by what the schema knows
// (only an entry the top level knows ends a section the schema does not
// know): what the text itself says, to compare with what a save of it writes.
SettingsNode* ParseSettingsTextAsWritten(const char* text, const SettingsSchema* schema);
// writes the entries of node as settings text: indent per depth level and
// lineEnd after each line; blocks as "key [" ... "]"
void AppendSettingsNode(Str& out, const SettingsNode* node, int depth, const char* indent, const char* lineEnd);
// the debug text of a tree in a C-heap string; null for null
char* SettingsNodeToText(const SettingsNode* node);

// '$' escaping of values: a leading or trailing blank, line breaks and '$'
bool NeedsEscaping(const char* s);
void AppendEscapedStr(Str& out, const char* s);
// a C-heap copy of s with the escapes undone
char* UnescapeStr(const char* s);
