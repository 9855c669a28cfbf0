// The table of contents of a CHM file: the .hhc sitemap, an HTML page of
// nested "ul" lists whose "li" items each hold an "object" of "param"s.
#include "base/BaseUtil.h"
#include "base/HtmlParser.h"
#include "base/Log.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "view/ChmFile.h"

#include <string>

namespace {

// reads one sitemap item and visits it; false when it has no title
bool VisitChmTocItem(ChmTocVisitor* visitor, HtmlElement* el, int level) {
    if (ReportIfCond(el->tag != Tag_Object || (level > 1 && (!el->up || el->up->tag != Tag_Li)),
                     "el->tag != Tag_Object || level > 1 && (!el->up || el->up->tag != Tag_Li)", true)) {
        return false;
    }
    const char* name = nullptr;
    const char* local = nullptr;
    for (HtmlElement* p = el->down; p; p = p->next) {
        if (p->tag != Tag_Param) {
            continue;
        }
        char* attrName = p->GetAttributeTemp("name");
        char* attrVal = p->GetAttributeTemp("value");
        if (!attrName || !attrVal) {
            continue;
        }
        if (str::EqI(attrName, "Name")) {
            name = attrVal;
        } else if (str::EqI(attrName, "Local")) {
            // "file.chm::/page.htm" links into another file: keep the page
            const char* sep = str::Find(attrVal, "::/");
            local = sep ? sep + 3 : attrVal;
        }
    }
    if (!name) {
        return false;
    }
    visitor->Visit(name, local, level);
    return true;
}

// Code pages of the charsets sitemaps declare; 0 for one not known here.
UINT CodePageOfCharset(const char* name, size_t len) {
    static const struct {
        const char* name;
        UINT cp;
    } kCharsets[] = {
        {"utf-8", CP_UTF8},     {"utf8", CP_UTF8},       {"iso-8859-1", 28591}, {"iso-8859-2", 28592},
        {"iso-8859-5", 28595},  {"iso-8859-7", 28597},   {"iso-8859-15", 28605}, {"koi8-r", 20866},
        {"shift_jis", 932},     {"gb2312", 936},         {"gbk", 936},           {"big5", 950},
        {"euc-kr", 949},        {"ks_c_5601-1987", 949}, {"us-ascii", 1252},
    };
    for (const auto& c : kCharsets) {
        if (str::Len(c.name) == len && str::EqNI(name, c.name, len)) {
            return c.cp;
        }
    }
    // "windows-1251", "cp1251"
    for (const char* prefix : {"windows-", "cp"}) {
        size_t n = str::Len(prefix);
        if (len > n && len <= n + 5 && str::EqNI(name, prefix, n)) {
            int cp = atoi(std::string(name + n, len - n).c_str());
            return cp >= 874 && cp <= 1258 ? (UINT)cp : 0;
        }
    }
    return 0;
}

// The charset a sitemap that is not valid UTF-8 declares in its head (a
// "meta" Content-Type or charset), which wins over the code page of the
// file's language. 0 when it declares none known.
UINT DeclaredCodePage(ByteSlice html) {
    // the head is short; the declaration is in its first few kilobytes
    size_t n = std::min(html.size, (size_t)4096);
    std::string head((const char*)html.d, n);
    const char* body = str::FindI(head.c_str(), "<body");
    if (body) {
        head.resize(body - head.c_str());
    }
    const char* decl = str::FindI(head.c_str(), "charset=");
    if (!decl) {
        return 0;
    }
    decl += 8;
    while (*decl == '"' || *decl == '\'' || *decl == ' ') {
        decl++;
    }
    size_t len = 0;
    while (isalnum((u8)decl[len]) || decl[len] == '-' || decl[len] == '_') {
        len++;
    }
    return CodePageOfCharset(decl, len);
}

} // namespace

// Lists are walked level by level; the nesting is capped so that a crafted
// sitemap cannot exhaust the stack.
bool ChmFile::WalkTocList(HtmlElement* list, int level, ChmTocVisitor* visitor) {
    if (ReportIf(Tag_Ul != list->tag)) {
        return false;
    }
    if (level > kChmMaxTocDepth) {
        logf("ChmFile::WalkTocList: lists nested deeper than %d are left out\n", kChmMaxTocDepth);
        return false;
    }
    // the list and then its siblings, as long as they are lists too
    for (; list && list->tag == Tag_Ul; list = list->next) {
        for (HtmlElement* el = list->down; el; el = el->next) {
            if (el->tag != Tag_Li) {
                continue;
            }
            HtmlElement* obj = el->GetChildByTag(Tag_Object);
            if (!obj || !VisitChmTocItem(visitor, obj, level)) {
                continue;
            }
            // the nested list sits inside the item or right after it
            HtmlElement* nested = el->GetChildByTag(Tag_Ul);
            if (!nested && el->next && el->next->tag == Tag_Ul) {
                nested = el->next;
            }
            if (nested) {
                WalkTocList(nested, level + 1, visitor);
            }
        }
    }
    return true;
}

bool ChmFile::ParseToc(ChmTocVisitor* visitor) {
    if (!tocPath) {
        return false;
    }
    ByteSlice data = GetData(tocPath);
    if (!data.d) {
        return false;
    }
    // values come out as UTF-8 after a mark or when the sitemap is valid
    // UTF-8 (whatever its head declares), else in the declared code page or
    // the file's
    UINT cp = codepage ? codepage : GetACP();
    ByteSlice html = data;
    if (data.size >= 3 && str::StartsWith((const char*)data.d, "\xEF\xBB\xBF")) {
        html = ByteSlice(data.d + 3, data.size - 3);
        cp = CP_UTF8;
    } else if (IsValidUtf8Text(data)) {
        cp = CP_UTF8;
    } else if (UINT declared = DeclaredCodePage(data)) {
        cp = declared;
    }
    HtmlParser p;
    bool ok = false;
    HtmlElement* root = p.Parse(html, cp);
    HtmlElement* body = root ? p.FindElementByName("body") : nullptr;
    HtmlElement* ul = body ? p.FindElementByName("ul", body) : nullptr;
    if (ul) {
        ok = WalkTocList(ul, 1, visitor);
    } else if (root) {
        for (HtmlElement* el = p.FindElementByName("object", body); el; el = p.FindElementByName("object", el)) {
            char* type = el->GetAttributeTemp("type");
            if (str::EqI(type, "text/sitemap") && VisitChmTocItem(visitor, el, 1)) {
                ok = true;
            }
        }
    }
    free(data.d);
    return ok;
}
