// HtmlParser: a tolerant builder of an element tree from HTML or XML, for
// reading structured files (tables of contents, package files), not for
// display. Names and values are zero-terminated in place in the parsed
// buffer; character references are decoded only when a value is asked for.
#pragma once

#include "base/ByteSlice.h"
#include "base/HtmlPullParser.h"
#include "base/PoolAllocator.h"

struct HtmlAttr {
    char* name = nullptr;
    char* val = nullptr; // raw: references not decoded
    HtmlAttr* next = nullptr;
};

struct HtmlElement {
    HtmlTag tag = Tag_NotFound;
    char* name = nullptr; // only for tags outside the known list
    HtmlAttr* firstAttr = nullptr;
    HtmlElement* up = nullptr;
    HtmlElement* down = nullptr;
    HtmlElement* next = nullptr;
    int codePage = CP_ACP;

    bool NameIs(const char* name) const;
    bool NameIsNS(const char* name) const;
    // the n-th (from 0) direct child with that tag
    HtmlElement* GetChildByTag(HtmlTag tag, int n = 0) const;
    // the decoded value of the attribute: C heap (caller frees) / temporary
    WCHAR* GetAttribute(const char* name) const;
    char* GetAttributeTemp(const char* name) const;

  private:
    HtmlAttr* FindAttr(const char* name) const;
};

// The tree and every element and attribute live in the parser's pool until
// Reset, the next parse or its destruction.
class HtmlParser : public PoolAllocator {
  public:
    char* html = nullptr;
    bool freeHtml = false;
    int codePage = CP_ACP;
    int elementsCount = 0;
    int totalAttrCount = 0;
    HtmlElement* rootElement = nullptr;
    HtmlElement* currElement = nullptr;
    // 0, or why the last parse failed: 4 unclosed construct, 3 end tag
    // ending in "/", 1 any other tokenizer error
    int error = 0;
    const char* errorContext = nullptr;

    HtmlParser() = default;
    ~HtmlParser() override;

    void Reset();
    // parses a zero-terminated copy of the bytes; the root element or null
    HtmlElement* Parse(const ByteSlice& d, int codePage = CP_ACP);
    // parses in the caller's buffer, writing zeros after names and values
    HtmlElement* ParseInPlace(const ByteSlice& d, int codePage = CP_ACP);

    HtmlElement* FindElementByName(const char* name, HtmlElement* from = nullptr);
    // ns: also match the local name of a "prefix:name" element
    HtmlElement* FindElementByNameNS(const char* name, bool ns, HtmlElement* from = nullptr);

    int ElementsCount() const {
        return elementsCount;
    }
    int TotalAttrCount() const {
        return totalAttrCount;
    }

  private:
    void ClearFields();
    void StartTag(HtmlToken* t);
    void AppendAttr(char* name, char* val);
    void CloseTag(HtmlToken* t);
    HtmlElement* FindParent(HtmlToken* t);
    void AddElementWithAttrs(HtmlToken* t);
};

// the text (in the code page) as a C-heap UTF-16 copy with numeric ("&#233;")
// and named references decoded; "?" for what UTF-16 cannot hold in one unit
WCHAR* HtmlEntitiesToWStr(const char* s, int codePage);
char* HtmlEntitiesToUtf8Temp(const char* s, int codePage);
// len bytes of UTF-8 text decoded as above
WCHAR* ResolveHtmlEntitiesToWStr(const char* s, size_t len);
