/*
 * Turns the text of a PalmDoc-style database into HTML in one pass. MobiDoc reads the database,
 * ConvertText brings its text to UTF-8, and PalmDocTextToHtml escapes it character by character,
 * handing each opening angle bracket to the TealDoc code first. Bookmarks go into the table of
 * contents while their anchors are written, so the position in tocEntries is what links ParseToc's
 * urls to the HTML. Loading appends to htmlData and tocEntries without clearing them, so an object
 * is meant to be loaded once.
 */
#include "engines/PalmDoc.h"

#include "base/ComStream.h"
#include "base/HtmlParser.h"
#include "base/StrConv.h"
#include "engines/MobiDoc.h"

// a TealDoc tag is only looked for when more than this many bytes follow "<"
constexpr size_t kMinTealDocTagLen = 8;

static const char* const kTealDocTagPrefixes[] = {
    "<BOOKMARK", "<HEADER", "<HRULE", "<LABEL", "<LINK", "<TEALPAINT",
};

PalmDoc::PalmDoc(const char* path) {
    fileName = str::Dup(path);
}

PalmDoc::~PalmDoc() {
    str::Free(fileName);
}

// A failed load deletes the half-built object, so the caller never has to clean up after null.
PalmDoc* PalmDoc::CreateFromFile(const char* path) {
    PalmDoc* doc = new PalmDoc(path);
    if (!doc->Load()) {
        delete doc;
        return nullptr;
    }
    return doc;
}

bool PalmDoc::Load() {
    return ConvertText(MobiDoc::CreateFromFile(fileName));
}

bool PalmDoc::LoadFromData(ByteSlice data) {
    return ConvertText(MobiDoc::CreateFromData(data, fileName));
}

// MobiDoc may open databases of other types; those are refused here.
static bool IsPalmDocText(PdbDocType type) {
    return type == PdbDocType::PalmDoc || type == PdbDocType::TealDoc || type == PdbDocType::Plucker;
}

// Takes ownership of mobi and deletes it on both paths, including when the type is refused. Null,
// from a failed open, is accepted and gives false.
bool PalmDoc::ConvertText(MobiDoc* mobi) {
    if (!mobi || !IsPalmDocText(mobi->docType)) {
        delete mobi;
        return false;
    }
    ByteSlice text = mobi->GetHtmlData();
    const char* utf8 = "";
    if (text.size > 0) {
        // The text carries no reliable encoding mark, so the code page is guessed from the bytes,
        // with the system's ANSI code page as the fallback.
        UINT codePage = GuessTextCodepage((const char*)text.d, text.size, CP_ACP);
        utf8 = ConvertCodePageTemp((const char*)text.d, codePage, CP_UTF8);
    }
    if (utf8) {
        PalmDocTextToHtml(utf8, str::Len(utf8), htmlData, tocEntries);
    }
    // Only now, because text came from mobi and had to stay valid through the conversion.
    delete mobi;
    return true;
}

ByteSlice PalmDoc::GetHtmlData() const {
    return htmlData.AsByteSlice();
}

const char* PalmDoc::GetFileName() const {
    return fileName;
}

// Always null: the PalmDoc header carries no metadata, and nothing asks a
// PalmDoc for properties - the MuPDF engine opens its HTML and answers for
// the document.
const char* PalmDoc::GetProperty(const char*) const {
    return nullptr;
}

bool PalmDoc::HasToc() const {
    return tocEntries.Size() > 0;
}

bool PalmDoc::ParseToc(EbookTocVisitor* visitor) const {
    for (int i = 0; i < tocEntries.Size(); i++) {
        // Large enough for the 10 fixed characters, 10 digits and the terminator. The buffer is
        // reused for each entry, so the url is valid only during the Visit call.
        char url[64];
        // Numbered from 1 to match ConvertTealDocTag, which writes the anchor after appending the
        // name, when the first bookmark makes the size 1.
        str::BufFmt(url, sizeof(url), "ToC!Entry!%d", i + 1);
        visitor->Visit(tocEntries.At(i), url, 1);
    }
    return true;
}

// A cheap test that spares building a parser for every angle bracket. Only the prefix is compared,
// so a longer name such as LINKS passes here and is turned down by ConvertTealDocTag.
static bool StartsWithTealDocTag(const char* s, size_t left) {
    if (left <= kMinTealDocTagLen) {
        return false;
    }
    for (const char* prefix : kTealDocTagPrefixes) {
        size_t n = str::Len(prefix);
        if (n <= left && str::EqNI(s, prefix, n)) {
            return true;
        }
    }
    return false;
}

// HEADER's FONT: '0' the smallest heading, '2' the largest
static int HeadingLevel(const AttrInfo* font) {
    if (!font || font->valLen == 0) {
        return 2;
    }
    switch (font->val[0]) {
        case '0':
            return 5;
        case '2':
            return 1;
        default:
            return 3;
    }
}

static bool HasValue(const AttrInfo* a) {
    return a && a->valLen > 0;
}

// the HTML for one TealDoc tag; false when the tag is not one we convert
// (its "<" is then escaped as text)
static bool ConvertTealDocTag(HtmlToken* t, Str& html, StrVec& toc) {
    if (t->NameIs("BOOKMARK")) {
        AttrInfo* name = t->GetAttrByName("NAME");
        if (!HasValue(name)) {
            return false;
        }
        WCHAR* ws = ResolveHtmlEntitiesToWStr(name->val, name->valLen);
        // Entities are resolved for the contents entry because it is shown as plain text, not
        // parsed as HTML.
        toc.Append(ToUtf8Temp(ws));
        str::Free(ws);
        html.AppendFmt("<a name=ToC!Entry!%d>", toc.Size());
        return true;
    }
    if (t->NameIs("HEADER")) {
        AttrInfo* textAttr = t->GetAttrByName("TEXT");
        if (!textAttr) {
            return false;
        }
        AttrInfo text = *textAttr; // the next lookup reuses the token's record
        int level = HeadingLevel(t->GetAttrByName("FONT"));
        html.AppendFmt("<h%d>", level);
        html.Append(text.val, text.valLen);
        html.AppendFmt("</h%d>", level);
        return true;
    }
    if (t->NameIs("HRULE")) {
        html.Append("<hr>");
        return true;
    }
    if (t->NameIs("LABEL")) {
        AttrInfo* name = t->GetAttrByName("NAME");
        if (!HasValue(name)) {
            return false;
        }
        html.Append("<a name=\"");
        html.Append(name->val, name->valLen);
        html.Append("\">");
        return true;
    }
    if (t->NameIs("LINK")) {
        AttrInfo* tagAttr = t->GetAttrByName("TAG");
        // Copied before TEXT is looked up, since that lookup would overwrite the record tagAttr
        // points to.
        AttrInfo tag = tagAttr ? *tagAttr : AttrInfo();
        AttrInfo* textAttr = t->GetAttrByName("TEXT");
        if (!tagAttr || !textAttr) {
            return false;
        }
        AttrInfo text = *textAttr;
        if (t->GetAttrByName("FILE")) {
            return true; // links into other files lead nowhere here
        }
        // The fragment is the bare TAG value, which matches the anchor name that a LABEL of the
        // same name produces.
        html.Append("<a href=\"#");
        html.Append(tag.val, tag.valLen);
        html.Append("\">");
        html.Append(text.val, text.valLen);
        html.Append("</a>");
        return true;
    }
    // TEALPAINT counts as converted but adds nothing, so the tag disappears from the output.
    return t->NameIs("TEALPAINT");
}

// at "<": converts a TealDoc tag and returns the position after it, or null
// when the "<" is plain text
static const char* TryTealDocTag(const char* s, const char* end, Str& html, StrVec& toc) {
    if (!StartsWithTealDocTag(s, (size_t)(end - s))) {
        return nullptr;
    }
    HtmlPullParser parser(s, (size_t)(end - s));
    HtmlToken* t = parser.Next();
    if (!t || !t->IsStartTag() || !ConvertTealDocTag(t, html, toc)) {
        return nullptr;
    }
    // The parser started at s, so this is the position just past the one tag it read, where plain
    // text copying resumes.
    return parser.currPos;
}

void PalmDocTextToHtml(const char* text, size_t len, Str& html, StrVec& toc) {
    const char* end = text + len;
    for (const char* s = text; s < end;) {
        char c = *s;
        if (c == '<') {
            const char* after = TryTealDocTag(s, end, html, toc);
            if (after) {
                s = after;
                continue;
            }
            html.Append("&lt;");
        } else if (c == '&') {
            html.Append("&amp;");
        } else if (c == '\n') {
            // In a CR LF pair the CR is copied as it is and only the LF makes a break, so the pair
            // gives one break and not two.
            html.Append("\n<br>");
        } else if (c == '\r' && s + 1 < end && s[1] != '\n') {
            html.Append("\n<br>");
        } else {
            html.AppendChar(c);
        }
        s++;
    }
}
