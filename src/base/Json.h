// A streaming JSON reader that builds no tree: it walks the text once and
// hands every scalar value, with the path that leads to it, to a visitor.
// Paths: "/name" for an object member (the name decoded, nothing escaped),
// "[i]" for an array element, "" for the top-level value; so the title of
// the first author is "/authors[0]/title".
#pragma once

#include "base/BaseUtil.h"

namespace json {

enum class Type {
    String = 0,
    Number = 1,
    Bool = 2,
    Null = 3,
};

class ValueVisitor {
  public:
    virtual ~ValueVisitor() = default;
    // value: a decoded string (UTF-8), a number exactly as written, "true",
    // "false" or "null". Path and value live only during the call.
    // Return false to stop the parse.
    virtual bool Visit(const char* path, const char* value, Type type) = 0;
};

// Arrays and objects nested deeper than this make the text invalid: the
// parser descends once per level, and its input comes from untrusted files.
constexpr int kMaxNesting = 256;

// true when one value parsed and only white space follows it, or the visitor
// stopped the parse; values before an error have been visited already
bool Parse(const char* text, ValueVisitor* visitor);

} // namespace json
