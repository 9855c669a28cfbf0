// HtmlPullParser: a forgiving tokenizer of HTML and XML in memory. The caller
// pulls start tags, end tags, empty-element tags, text and errors one at a
// time; attributes are read from a tag token on request. It never copies,
// changes or allocates: every pointer it hands out points into the input.
// Also here: decoding of character references ("&amp;", "&#233;") to UTF-8.
#pragma once

#include "base/Allocator.h"
#include "base/HtmlLookups.h"

// an attribute of a tag token: ranges into the input, not zero-terminated
struct AttrInfo {
    const char* name = nullptr;
    size_t nameLen = 0;
    const char* val = nullptr;
    size_t valLen = 0;

    // equal ignoring ASCII case
    bool NameIs(const char* s) const;
    bool ValIs(const char* s) const;
    // compares only the local name after a "prefix:"
    bool NameIsNS(const char* s) const;
};

struct HtmlToken {
    enum TokenType {
        StartTag = 0,
        EndTag = 1,
        EmptyElementTag = 2,
        Text = 3,
        Error = 4,
    };
    enum ParsingError {
        NoError = 0,
        UnclosedConstruct = 2, // a comment, tag or quote still open at the end
        EndTagWithSlash = 3,   // "</name/>"
    };

    TokenType type = Error;
    ParsingError error = NoError;
    // tags: the name (after "<" or "</"); text: the text; errors: after "<"
    const char* s = nullptr;
    // tags: up to the ">" (an empty-element tag: up to its "/"); text: its length
    size_t sLen = 0;
    HtmlTag tag = Tag_NotFound;
    // length of the name at s
    size_t nLen = 0;
    // where NextAttr goes on; null: right after the name
    const char* nextAttr = nullptr;
    AttrInfo attr;

    bool IsStartTag() const {
        return type == StartTag;
    }
    bool IsEndTag() const {
        return type == EndTag;
    }
    bool IsEmptyElementEndTag() const {
        return type == EmptyElementTag;
    }
    bool IsTag() const {
        return type == StartTag || type == EndTag || type == EmptyElementTag;
    }
    bool IsText() const {
        return type == Text;
    }
    bool IsError() const {
        return type == Error;
    }

    bool NameIs(const char* name) const;
    bool NameIsNS(const char* name) const;
    // the next attribute (in `attr`), or null when there are no more
    AttrInfo* NextAttr();
    // restarts the attribute scan: the first attribute named so, ignoring case
    AttrInfo* GetAttrByName(const char* name);
    AttrInfo* GetAttrByNameNS(const char* name);
    // where the token starts in the input ("<" of a tag); null for errors
    const char* StartPos() const;

  private:
    AttrInfo* FindAttr(const char* name, bool (AttrInfo::*matches)(const char*) const);
};

class HtmlPullParser {
  public:
    const char* currPos = nullptr;
    const char* end = nullptr;
    const char* start = nullptr;
    size_t len = 0;
    HtmlToken token;

    HtmlPullParser(const char* s, size_t len);
    // the next token (owned by the parser, overwritten by the next call), or
    // null at the end of the input
    HtmlToken* Next();

  private:
    HtmlToken* MakeError(HtmlToken::ParsingError err, const char* errContext);
    HtmlToken* MakeTag(HtmlToken::TokenType type, const char* s, const char* sEnd);
    HtmlToken* MakeText(const char* s, const char* sEnd);
};

// ASCII letters, digits and "-.:_"
bool IsHtmlNameChar(char c);
// name (len bytes) equals s ignoring case, comparing only what follows the
// first ":" of name when it has one
bool NameEqIgnoreNS(const char* name, size_t len, const char* s);

// scanning primitives over [*sPtr, end)
bool SkipUntil(const char** sPtr, const char* end, char c);
bool SkipUntilStr(const char** sPtr, const char* end, const char* s);
bool SkipWs(const char** sPtr, const char* end);
bool SkipNonWs(const char** sPtr, const char* end);
bool IsSpaceOnly(const char* s, const char* end);
void CopyAndAdvance(char** dst, const char** src, size_t n);

// Decodes one character reference from the text after "&" (len bytes): the
// position after it and its code point, or null when there is none. Numbers
// that are no Unicode scalar value (0, negative, surrogates, beyond
// U+10FFFF) decode as U+FFFD.
const char* ResolveHtmlEntity(const char* s, size_t len, int* rune);
// every reference in [s, end) decoded to UTF-8 in a zero-terminated copy from
// the allocator (null: the C heap); s itself when it holds no "&"
const char* ResolveHtmlEntitiesAlloc(const char* s, const char* end, Allocator* alloc);
// always a new zero-terminated copy: the C heap / the temporary allocator
char* ResolveHtmlEntities(const char* s, size_t len);
char* ResolveHtmlEntitiesTemp(const char* s, size_t len);
// the code point of a reference name, or -1
int HtmlEntityNameToRune(const char* name, size_t len);
int HtmlEntityNameToRuneW(const WCHAR* name, size_t len);
