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
// Entries (plain lines and blocks) of one parse; the rest of the text is ignored.
constexpr int kMaxSettingsEntries = 1000000;
// Blocks of one parse; each costs a node, so they are bounded separately.
constexpr int kMaxSettingsBlocks = 100000;

class SettingsNode;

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

// Parses text (UTF-8, UTF-16 or ANSI, by its byte-order mark) into a tree
// whose keys and values live in this thread's temporary allocator: read it
// at once, then delete it. Null text gives null; any other text gives a node.
SettingsNode* ParseSettingsText(const char* text);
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
