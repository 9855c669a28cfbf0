/*
 * Turns a text file into one HTML string and later reads the table of contents back out of that
 * string. Load converts the bytes to UTF-8, decides from the file name whether the text is an RFC,
 * and passes it to TextToHtml, which copies it character by character and inserts tags for links,
 * page breaks and headings. The link helpers write only the opening tag and return where the link
 * ends; TextToHtml closes it there. ParseToc relies on the heading tags that TextToHtml writes, so
 * the two have to change together.
 */
#include "engines/TxtDoc.h"

#include "base/File.h"
#include "base/HtmlParser.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrParse.h"
#include "base/StrTemp.h"
#include "engines/EbookText.h"

// where links to other RFCs point ("%d": the RFC's number)
static const char kRfcUrlFormat[] = "https://www.rfc-editor.org/rfc/rfc%d.txt";

TxtDoc::TxtDoc(const char* fileName) {
    this->fileName = str::Dup(fileName);
}

TxtDoc::~TxtDoc() {
    str::Free(fileName);
}

TxtDoc* TxtDoc::CreateFromFile(const char* path) {
    TxtDoc* doc = new TxtDoc(path);
    if (!doc->Load()) {
        delete doc;
        return nullptr;
    }
    return doc;
}

bool TxtDoc::IsSupportedFileType(Kind kind) {
    return kind == kindFileTxt;
}

bool IsRfcFileName(const char* path) {
    int n;
    return path && str::Parse(path::GetBaseNameNoFree(path), "rfc%d.txt%$", &n) != nullptr;
}

bool TxtDoc::Load() {
    ByteSlice data = file::ReadFile(fileName);
    if (!data.d) {
        logf("TxtDoc::Load: cannot read '%s'\n", fileName);
        return false;
    }
    char* text = TextFileBytesToUtf8(fileName, (const char*)data.d, data.size);
    free(data.d);
    if (!text) {
        logf("TxtDoc::Load: cannot convert '%s'\n", fileName);
        return false;
    }
    isRfc = IsRfcFileName(fileName);
    TextToHtml(text, isRfc, htmlData);
    return true;
}

static void AppendHtmlEscapedChar(Str& out, char c) {
    switch (c) {
        // Quotes are escaped because the same function also fills double-quoted attributes such as
        // href and title.
        case '"':
            out.Append("&quot;");
            break;
        case '&':
            out.Append("&amp;");
            break;
        case '<':
            out.Append("&lt;");
            break;
        default:
            out.AppendChar(c);
    }
}

static void AppendHtmlEscaped(Str& out, const char* s, const char* end) {
    for (; s < end; s++) {
        AppendHtmlEscapedChar(out, *s);
    }
}

// The bytes of multi-byte UTF-8 characters lie above the ASCII range and therefore never count,
// whatever the locale.
static bool IsAsciiAlNum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

static bool IsEmailUsernameChar(char c) {
    // strchr also matches the terminator, so without the check for zero the scan in
    // AppendEmailLink could leave the text.
    return IsAsciiAlNum(c) || (c && strchr(".!#$%&'*+=?^_`{|}~-", c));
}

static bool IsUrlHostChar(char c) {
    return IsAsciiAlNum(c) || c == '-';
}

// Opens the link of the web address at s; delimiter is the byte before it.
// The end of the address, or null when it makes no link.
static const char* AppendUrlLink(Str& out, const char* s, char delimiter, bool isWww) {
    const char* end = s;
    while (*end && !str::IsWhitespace(*end)) {
        end++;
    }
    if (end > s && strchr("!,.?", end[-1])) {
        end--;
    }
    if (end > s && end[-1] == ')') {
        bool hasOpen = false;
        for (const char* p = s; p < end - 1; p++) {
            hasOpen |= *p == '(';
        }
        if (!hasOpen) {
            end--;
        }
    }
    if (delimiter == '"' || delimiter == '\'') {
        for (const char* p = s; p < end; p++) {
            if (*p == delimiter) {
                end = p;
                break;
            }
        }
    }
    if (isWww) {
        bool hasDot = false;
        for (const char* p = s + 5; p < end; p++) {
            hasDot |= *p == '.';
        }
        if (end - s <= 4 || !hasDot) {
            return nullptr;
        }
    }
    out.Append("<a href=\"");
    if (isWww) {
        out.Append("http://");
    }
    AppendHtmlEscaped(out, s, end);
    out.Append("\">");
    return end;
}

// Opens the mail link of the address at s ('@' or "mailto:"); the end of
// the address, or null when it makes no link.
static const char* AppendEmailLink(Str& out, const char* s) {
    size_t userLen = 0;
    const char* at = s;
    bool hasPrefix = *s != '@';
    if (hasPrefix) {
        const char* user = s + 7; // after "mailto:"
        at = user;
        while (IsEmailUsernameChar(*at) && *at != '@') {
            at++;
        }
        if (at == user || *at != '@') {
            return nullptr;
        }
    } else {
        // The user name has already been copied to out, so it is found by walking back from the
        // end of out. An escaped character stops the walk at its ';', which means that the name
        // found contains nothing that would need escaping again.
        while (userLen < out.Size() && IsEmailUsernameChar(out.Get()[out.Size() - userLen - 1])) {
            userLen++;
        }
        if (userLen == 0) {
            return nullptr;
        }
    }
    const char* end = at + 1;
    if (!IsUrlHostChar(*end)) {
        return nullptr;
    }
    bool hasDot = false;
    while (IsUrlHostChar(*end) || (*end == '.' && IsUrlHostChar(end[1]))) {
        hasDot |= *end == '.';
        end++;
    }
    if (!hasDot) {
        return nullptr;
    }
    char* user = nullptr;
    if (!hasPrefix) {
        user = str::DupTemp(out.Get() + out.Size() - userLen, userLen);
        out.RemoveAt(out.Size() - userLen, userLen);
    }
    out.Append("<a href=\"mailto:");
    if (user) {
        out.Append(user);
    }
    AppendHtmlEscaped(out, hasPrefix ? s + 7 : at, end);
    out.Append("\">");
    if (user) {
        out.Append(user);
    }
    return end;
}

// the link that starts at curr (written to out), null when none
static const char* AppendLinkAt(Str& out, const char* text, const char* curr, bool isRfc) {
    // This has to come before the test of the preceding character, since a mail address normally
    // has a letter or digit in front of its '@'.
    if (*curr == '@') {
        return AppendEmailLink(out, curr);
    }
    if (curr > text && (curr[-1] == '/' || IsAsciiAlNum(curr[-1]))) {
        return nullptr;
    }
    char delimiter = curr > text ? curr[-1] : ' ';
    if (str::Parse(curr, "http%?s://")) {
        return AppendUrlLink(out, curr, delimiter, false);
    }
    if (str::StartsWith(curr, "www.")) {
        return AppendUrlLink(out, curr, delimiter, true);
    }
    if (str::StartsWith(curr, "mailto:")) {
        return AppendEmailLink(out, curr);
    }
    int rfcNo;
    const char* end = isRfc && curr > text ? str::Parse(curr, "RFC %d", &rfcNo) : nullptr;
    if (end) {
        out.Append("<a href='");
        out.AppendFmt(kRfcUrlFormat, rfcNo);
        out.Append("'>");
    }
    return end;
}

// the end of a section heading line starting at s: a line starting with a
// digit or "APPENDIX", followed by an empty line; null when s starts none
static const char* RfcHeadingEnd(const char* s) {
    if (!str::IsDigit(*s) && !str::StartsWith(s, "APPENDIX")) {
        return nullptr;
    }
    const char* end = s;
    while (*end && *end != '\r' && *end != '\n') {
        end++;
    }
    // Asks for two line breaks in a row, each with or without a '\r'.
    return str::Parse(end, "%?\r\n%?\r\n") ? end : nullptr;
}

void TextToHtml(const char* text, bool isRfc, Str& html) {
    html.Append("<pre>");
    const char* linkEnd = nullptr;
    bool inHeading = false;
    int sectionNo = 0;
    for (const char* curr = text; *curr; curr++) {
        // Closing the link comes before everything else done for this character, so a link that
        // ends together with its heading is closed first and the tags stay properly nested. It
        // also precedes the form feed branch, which skips the rest of the loop.
        if (curr == linkEnd) {
            html.Append("</a>");
            linkEnd = nullptr;
        } else if (!linkEnd) {
            linkEnd = AppendLinkAt(html, text, curr, isRfc);
        }

        bool atLineStart = curr == text || curr[-1] == '\n';
        // The form feed itself is dropped whether or not a page break is written. Each later byte
        // is read only after the one before it proved not to be zero, which keeps the look-ahead
        // inside the text.
        if (*curr == '\f' && atLineStart && (!curr[1] || curr[1] == '\n' || curr[1] == '\r')) {
            // a form feed alone on its line separates pages, unless nothing
            // comes before or after it
            bool atEnd = !curr[1] || !curr[2] || (curr[2] == '\n' && !curr[3]);
            if (curr != text && !atEnd) {
                html.Append("<pagebreak />");
            }
            continue;
        }
        // The very first line of the text is never taken as a heading.
        const char* headingEnd = isRfc && curr > text && curr[-1] == '\n' ? RfcHeadingEnd(curr) : nullptr;
        if (headingEnd) {
            // The number counts headings and has nothing to do with the section's own number: if
            // "2.1 Scope" is the third heading found, its id is "section3". ParseToc reads both id
            // and title back.
            sectionNo++;
            html.AppendFmt("<b id='section%d' title=\"", sectionNo);
            AppendHtmlEscaped(html, curr, headingEnd);
            html.Append("\">");
            inHeading = true;
        }
        // RfcHeadingEnd has already seen a line break after the heading, so an opened heading is
        // sure to be closed here.
        if (inHeading && (*curr == '\r' || *curr == '\n')) {
            html.Append("</b>");
            inHeading = false;
        }
        AppendHtmlEscapedChar(html, *curr);
    }
    // A link that reaches the end of the text is still open, because the loop stops at the
    // terminating zero before comparing it with linkEnd.
    if (linkEnd) {
        html.Append("</a>");
    }
    html.Append("</pre>");
}

ByteSlice TxtDoc::GetHtmlData() const {
    return htmlData.AsByteSlice();
}

const char* TxtDoc::GetProperty(const char*) const {
    return nullptr;
}

const char* TxtDoc::GetFileName() const {
    return fileName;
}

bool TxtDoc::IsRfc() const {
    return isRfc;
}

bool TxtDoc::HasToc() const {
    return isRfc;
}

// 1 plus the ".<digits>" groups after a heading's leading number
static int HeadingLevel(const char* title) {
    if (!str::IsDigit(*title)) {
        return 1;
    }
    const char* s = title;
    while (str::IsDigit(*s)) {
        s++;
    }
    int level = 1;
    // "3.2.1 Scope" gives 3, while "4. Scope" gives 1 because no digit follows its dot.
    while (s[0] == '.' && str::IsDigit(s[1])) {
        level++;
        s++;
        while (str::IsDigit(*s)) {
            s++;
        }
    }
    return level;
}

// TextToHtml escapes every '<' of the text, so the b elements found here are the ones it wrote for
// headings. When parsing fails the visitor is simply not called, and the result is still isRfc.
bool TxtDoc::ParseToc(EbookTocVisitor* visitor) const {
    if (!isRfc) {
        return false;
    }
    HtmlParser parser;
    if (!parser.Parse(htmlData.AsByteSlice(), CP_UTF8)) {
        return isRfc;
    }
    HtmlElement* el = nullptr;
    while ((el = parser.FindElementByName("b", el)) != nullptr) {
        char* title = el->GetAttributeTemp("title");
        char* id = el->GetAttributeTemp("id");
        if (title && id) {
            visitor->Visit(title, id, HeadingLevel(title));
        }
    }
    return isRfc;
}
