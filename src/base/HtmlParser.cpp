#include "base/HtmlParser.h"

#include <new>
#include <wctype.h>

#include "base/StrConv.h"
#include "base/StrParse.h"
#include "base/StrTemp.h"

// Closing a tag and placing a list item walk up the open elements. Broken
// markup can leave thousands of them open; looking at most this far up keeps
// a parse linear in the input (an end tag whose element lies deeper is
// ignored like any unmatched end tag).
constexpr int kMaxOpenElementsSearched = 1024;

// in UTF-16 text decoding: what stands for a reference that needs more
// than one UTF-16 unit or is no character at all
constexpr WCHAR kUnrepresentableChar = L'?';

bool HtmlElement::NameIs(const char* s) const {
    if (name) {
        return str::EqI(name, s);
    }
    ReportIf(Tag_NotFound == tag);
    return tag == FindHtmlTag(s, str::Len(s));
}

bool HtmlElement::NameIsNS(const char* s) const {
    if (name) {
        return NameEqIgnoreNS(name, str::Len(name), s);
    }
    return NameIs(s);
}

HtmlElement* HtmlElement::GetChildByTag(HtmlTag wanted, int n) const {
    for (HtmlElement* child = down; child; child = child->next) {
        if (child->tag == wanted && n-- == 0) {
            return child;
        }
    }
    return nullptr;
}

HtmlAttr* HtmlElement::FindAttr(const char* attrName) const {
    for (HtmlAttr* a = firstAttr; a; a = a->next) {
        if (str::EqI(a->name, attrName)) {
            return a;
        }
    }
    return nullptr;
}

WCHAR* HtmlElement::GetAttribute(const char* attrName) const {
    HtmlAttr* a = FindAttr(attrName);
    return a ? HtmlEntitiesToWStr(a->val, codePage) : nullptr;
}

char* HtmlElement::GetAttributeTemp(const char* attrName) const {
    HtmlAttr* a = FindAttr(attrName);
    return a ? HtmlEntitiesToUtf8Temp(a->val, codePage) : nullptr;
}

HtmlParser::~HtmlParser() {
    if (freeHtml) {
        free(html);
    }
}

void HtmlParser::ClearFields() {
    html = nullptr;
    freeHtml = false;
    codePage = CP_ACP;
    elementsCount = 0;
    totalAttrCount = 0;
    rootElement = nullptr;
    currElement = nullptr;
    error = 0;
    errorContext = nullptr;
}

void HtmlParser::Reset() {
    if (freeHtml) {
        free(html);
    }
    ClearFields();
    FreeAll();
}

HtmlElement* HtmlParser::Parse(const ByteSlice& d, int cp) {
    char* copy = (char*)Allocator::MemDup(nullptr, d.d, d.size, 1);
    if (!copy) {
        return nullptr;
    }
    HtmlElement* root = ParseInPlace(ByteSlice((u8*)copy, d.size), cp);
    freeHtml = true;
    return root;
}

// the parser's error number for a tokenizer error
static int ParserErrorOf(const HtmlToken* t) {
    switch (t->error) {
        case HtmlToken::UnclosedConstruct:
            return 4;
        case HtmlToken::EndTagWithSlash:
            return 3;
        default:
            return 1;
    }
}

HtmlElement* HtmlParser::ParseInPlace(const ByteSlice& d, int cp) {
    if (html) {
        Reset();
    }
    codePage = cp;
    html = (char*)d.d;
    HtmlPullParser parser(html, d.size);
    for (HtmlToken* t = parser.Next(); t; t = parser.Next()) {
        if (t->IsError()) {
            errorContext = t->s;
            error = ParserErrorOf(t);
            return nullptr;
        }
        if (t->IsStartTag() || t->IsEmptyElementEndTag()) {
            AddElementWithAttrs(t);
            if (t->IsEmptyElementEndTag() || IsTagSelfClosing(t->tag)) {
                CloseTag(t);
            }
        } else if (t->IsEndTag()) {
            CloseTag(t);
        }
    }
    return rootElement;
}

void HtmlParser::AddElementWithAttrs(HtmlToken* t) {
    // the name's terminator overwrites what follows it: read the first
    // attribute before it is written, and each next one before the zeros of
    // the current one
    AttrInfo* a = t->NextAttr();
    StartTag(t);
    while (a) {
        AttrInfo curr = *a;
        a = t->NextAttr();
        char* name = (char*)curr.name;
        char* val = (char*)curr.val;
        val[curr.valLen] = 0;
        name[curr.nameLen] = 0;
        AppendAttr(name, val);
    }
}

HtmlElement* HtmlParser::FindParent(HtmlToken* t) {
    if (t->tag != Tag_Li) {
        return currElement;
    }
    // an unclosed <li> is closed by the next one: it goes under the list
    HtmlElement* el = currElement;
    for (int i = 0; el && i < kMaxOpenElementsSearched; i++, el = el->up) {
        if (el->tag == Tag_Ul || el->tag == Tag_Ol) {
            return el;
        }
    }
    return currElement;
}

void HtmlParser::StartTag(HtmlToken* t) {
    char* name = nullptr;
    if (t->tag == Tag_NotFound) {
        name = (char*)t->s;
        name[t->nLen] = 0;
    }
    HtmlElement* parent = FindParent(t);
    void* mem = Alloc(sizeof(HtmlElement));
    if (!mem) {
        return;
    }
    HtmlElement* el = new (mem) HtmlElement();
    el->tag = t->tag;
    el->name = name;
    el->up = parent;
    el->codePage = codePage;
    elementsCount++;
    currElement = el;
    if (!rootElement) {
        rootElement = el;
    }
    if (!parent) {
        return;
    }
    if (!parent->down) {
        parent->down = el;
        return;
    }
    HtmlElement* last = parent->down;
    while (last->next) {
        last = last->next;
    }
    last->next = el;
}

void HtmlParser::AppendAttr(char* name, char* val) {
    if (!currElement) {
        return;
    }
    void* mem = Alloc(sizeof(HtmlAttr));
    if (!mem) {
        return;
    }
    HtmlAttr* attr = new (mem) HtmlAttr();
    attr->name = name;
    attr->val = val;
    // the list runs newest first, so a repeated name finds its last value
    attr->next = currElement->firstAttr;
    currElement->firstAttr = attr;
    totalAttrCount++;
}

void HtmlParser::CloseTag(HtmlToken* t) {
    const char* name = nullptr;
    if (t->tag == Tag_NotFound) {
        char* s = (char*)t->s;
        s[t->nLen] = 0;
        name = s;
    }
    HtmlElement* el = currElement;
    for (int i = 0; el && i < kMaxOpenElementsSearched; i++, el = el->up) {
        bool matches = name ? (el->name && str::EqI(el->name, name)) : el->tag == t->tag;
        if (matches) {
            currElement = el->up;
            return;
        }
    }
}

// the element after el in document order (pre-order)
static HtmlElement* NextInDocumentOrder(HtmlElement* el) {
    if (el->down) {
        return el->down;
    }
    for (; el; el = el->up) {
        if (el->next) {
            return el->next;
        }
    }
    return nullptr;
}

static bool ElementMatches(const HtmlElement* el, const char* name, bool ns) {
    return ns ? el->NameIsNS(name) : el->NameIs(name);
}

HtmlElement* HtmlParser::FindElementByNameNS(const char* name, bool ns, HtmlElement* from) {
    HtmlElement* el = from ? NextInDocumentOrder(from) : rootElement;
    for (; el; el = NextInDocumentOrder(el)) {
        if (ElementMatches(el, name, ns)) {
            return el;
        }
    }
    return nullptr;
}

HtmlElement* HtmlParser::FindElementByName(const char* name, HtmlElement* from) {
    return FindElementByNameNS(name, false, from);
}

// one UTF-16 unit for a decoded code point
static WCHAR ToSingleUnit(int cp) {
    bool isSurrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (cp < 1 || cp > 0xFFFF || isSurrogate) {
        return kUnrepresentableChar;
    }
    return (WCHAR)cp;
}

// decodes the reference after "&" at *src; false (nothing consumed) when
// there is none
static bool DecodeReferenceW(const WCHAR** src, WCHAR** dst) {
    const WCHAR* s = *src + 1;
    int n = 0;
    const WCHAR* after = str::Parse(s, L"#%d;", &n);
    if (!after) {
        after = str::Parse(s, L"#x%x;", &n);
    }
    if (!after) {
        const WCHAR* nameEnd = s;
        while (*nameEnd && iswalnum(*nameEnd)) {
            nameEnd++;
        }
        n = nameEnd > s ? HtmlEntityNameToRuneW(s, (size_t)(nameEnd - s)) : -1;
        if (n == -1) {
            return false;
        }
        after = *nameEnd == ';' ? nameEnd + 1 : nameEnd;
    }
    *(*dst)++ = ToSingleUnit(n);
    *src = after;
    return true;
}

WCHAR* HtmlEntitiesToWStr(const char* s, int cp) {
    WCHAR* res = str::Dup(CodePageToWStrTemp(s, (UINT)cp));
    if (!res) {
        return nullptr;
    }
    // decoding only shortens the text, so it runs in place
    const WCHAR* src = res;
    WCHAR* dst = res;
    while (*src) {
        if (*src == '&' && DecodeReferenceW(&src, &dst)) {
            continue;
        }
        *dst++ = *src++;
    }
    *dst = 0;
    return res;
}

char* HtmlEntitiesToUtf8Temp(const char* s, int cp) {
    WCHAR* ws = HtmlEntitiesToWStr(s, cp);
    char* res = ToUtf8Temp(ws);
    str::Free(ws);
    return res;
}

WCHAR* ResolveHtmlEntitiesToWStr(const char* s, size_t len) {
    return HtmlEntitiesToWStr(str::DupTemp(s, len), CP_UTF8);
}
