// The two forms of an EPUB table of contents: the EPUB 3 navigation
// document (a <nav epub:type="toc"> with nested <ol> lists) and the NCX file
// of EPUB 2 (a <navMap> of nested <navPoint> elements).
#include "base/HtmlPullParser.h"
#include "base/StrTemp.h"
#include "engines/EbookText.h"
#include "engines/EpubDoc.h"

// href resolved against the TOC document, entities resolved (temporary)
static char* ResolveTocLinkTemp(const char* href, size_t hrefLen, const char* tocPath) {
    // The href comes as a pointer and a length, so it is first copied into a string of its own.
    // NormalizeURL's result is freed below; the caller gets a temporary.
    char* resolved = NormalizeURL(str::DupTemp(href, hrefLen), tocPath);
    if (!resolved) {
        return nullptr;
    }
    char* res = ResolveHtmlEntitiesTemp(resolved, str::Len(resolved));
    str::Free(resolved);
    return res;
}

static bool IsTocNav(HtmlToken* t) {
    if (!t->IsStartTag() || !t->NameIs("nav")) {
        return false;
    }
    AttrInfo* type = t->GetAttrByName("epub:type");
    return type && type->ValIs("toc");
}

// Skips to the contents nav, then reports each non-blank a or span with the depth of the ol lists
// around it: 1 for an entry of the outermost list, 2 for one in a list nested in that. False means
// that no such nav was found; one that is empty or breaks off early still gives true.
bool ParseEpubNavToc(const char* data, size_t len, const char* tocPath, EbookTocVisitor* visitor) {
    HtmlPullParser parser(data, len);
    HtmlToken* t;
    while ((t = parser.Next()) != nullptr && !t->IsError() && !IsTocNav(t)) {
    }
    if (!t || t->IsError()) {
        return false;
    }
    int level = 0;
    while ((t = parser.Next()) != nullptr && !t->IsError()) {
        if (t->IsEndTag() && t->NameIs("nav")) {
            break;
        }
        if (t->NameIs("ol")) {
            if (t->IsStartTag()) {
                level++;
            } else if (t->IsEndTag() && level > 0) {
                level--;
            }
            continue;
        }
        if (!t->IsStartTag() || !(t->NameIs("a") || t->NameIs("span"))) {
            continue;
        }
        bool isLink = t->NameIs("a");
        char* href = nullptr;
        if (isLink) {
            AttrInfo* attr = t->GetAttrByName("href");
            if (attr) {
                // Copied now because the loop below moves t on to other tokens.
                href = str::DupTemp(attr->val, attr->valLen);
            }
        }
        const char* entryTag = isLink ? "a" : "span";
        Str text;
        // Text split by inline tags is joined without a separator, so "Bo" and "ok" give "Book". A
        // span inside a link is consumed here and makes no entry of its own.
        while ((t = parser.Next()) != nullptr && !t->IsError()) {
            if (t->IsEndTag() && t->NameIs(entryTag)) {
                break;
            }
            if (t->IsText()) {
                text.Append(t->s, t->sLen);
            }
        }
        char* name = str::DupTemp(text.Get());
        str::NormalizeWhitespaceInPlace(name);
        if (!str::IsEmpty(name)) {
            char* url = href ? ResolveTocLinkTemp(href, str::Len(href), tocPath) : nullptr;
            visitor->Visit(name, url, level);
        }
        // The input ended inside this entry, so there are no more tokens for the outer loop to ask
        // for.
        if (!t || t->IsError()) {
            break;
        }
    }
    return true;
}

// An entry is held back until the next navPoint tag, since its label and target arrive as child
// elements.
bool ParseEpubNcxToc(const char* data, size_t len, const char* tocPath, EbookTocVisitor* visitor) {
    HtmlPullParser parser(data, len);
    HtmlToken* t;
    while ((t = parser.Next()) != nullptr && !t->IsError()) {
        if (t->IsStartTag() && t->NameIsNS("navMap")) {
            break;
        }
    }
    if (!t || t->IsError()) {
        return false;
    }
    int level = 0;
    char* text = nullptr;
    char* source = nullptr;
    while ((t = parser.Next()) != nullptr && !t->IsError()) {
        if (t->IsEndTag() && t->NameIsNS("navMap")) {
            break;
        }
        if (t->IsTag() && t->NameIsNS("navPoint")) {
            // Reported before level changes, so the entry gets its own depth. For A with a child
            // B, B's start tag reports A at level 1, B's end tag reports B at level 2, and A's end
            // tag finds text null and reports nothing.
            if (text) {
                visitor->Visit(text, source, level);
                source = nullptr;
            }
            text = nullptr;
            if (t->IsStartTag()) {
                level++;
            } else if (t->IsEndTag() && level > 0) {
                level--;
            }
        } else if (t->IsStartTag() && t->NameIsNS("text")) {
            t = parser.Next();
            if (!t || t->IsError()) {
                break;
            }
            if (t->IsText()) {
                text = ResolveHtmlEntitiesTemp(t->s, t->sLen);
            }
        } else if ((t->IsStartTag() || t->IsEmptyElementEndTag()) && t->NameIsNS("content")) {
            AttrInfo* src = t->GetAttrByName("src");
            if (src) {
                source = ResolveTocLinkTemp(src->val, src->valLen, tocPath);
            }
        }
    }
    return true;
}
