/*
 * Loads one HTML page, keeps its text as UTF-8 along with the title and a few meta values, and
 * fetches the resources the page refers to. LoadFromText fills htmlData and pagePath and then
 * scans the tags ahead of the body for properties; until it has run, GetImageData returns null.
 * GetImageData looks in the image list first and turns to LoadUrl on a miss, while GetFileData
 * goes to LoadUrl directly. LoadUrl unpacks data: URLs in memory and lets a path reach the disk
 * only after IsSafeRelativePath has accepted it.
 */
#include "engines/HtmlDoc.h"

#include "base/File.h"
#include "base/HtmlPullParser.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/StrTemp.h"
#include "base/Url.h"
#include "engines/EbookText.h"
#include "engines/EngineBase.h"

// a data: URL is Base64 when the part before its ',' is longer than this
// and ends with ";base64"
constexpr size_t kMinBase64DataUrlPrefix = 11;

static const struct {
    const char* name;
    DocumentProperty* prop;
} kHtmlMetaNames[] = {
    {"author", &kPropAuthor},
    {"date", &kPropCreationDate},
    {"copyright", &kPropCopyright},
};

// names Windows gives to devices in every folder, with any extension
static const char* const kDeviceNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};

HtmlDoc::HtmlDoc(const char* fileName) {
    this->fileName = str::Dup(fileName);
}

HtmlDoc::~HtmlDoc() {
    str::Free(fileName);
    str::Free(htmlData);
    str::Free(pagePath);
}

HtmlDoc* HtmlDoc::CreateFromFile(const char* path) {
    HtmlDoc* doc = new HtmlDoc(path);
    if (!doc->Load()) {
        delete doc;
        return nullptr;
    }
    return doc;
}

// Needs both a name and a content attribute. Names match without regard to case, so "Author" sets
// kPropAuthor, and a name outside kHtmlMetaNames is ignored.
static void SetMetaProperty(PropertyList& props, HtmlToken* t) {
    AttrInfo* name = t->GetAttrByName("name");
    if (!name) {
        return;
    }
    char* nameText = str::DupTemp(name->val, name->valLen);
    AttrInfo* content = t->GetAttrByName("content");
    if (!content) {
        return;
    }
    for (const auto& meta : kHtmlMetaNames) {
        if (str::EqI(nameText, meta.name)) {
            props.Set(*meta.prop, ResolveHtmlEntitiesTemp(content->val, content->valLen), false);
            return;
        }
    }
}

bool HtmlDoc::Load() {
    ByteSlice data = file::ReadFile(fileName);
    if (!data.d) {
        logf("HtmlDoc::Load: cannot read '%s'\n", fileName);
        return false;
    }
    bool ok = LoadFromText((const char*)data.d, data.size);
    // The bytes can go now because LoadFromText keeps a duplicate of the converted text, not a
    // pointer into them.
    free(data.d);
    return ok;
}

bool HtmlDoc::LoadFromText(const char* data, size_t len) {
    char* text = DecodeTextToUtf8(data, len, true);
    if (!text) {
        logf("HtmlDoc::Load: cannot convert '%s'\n", fileName);
        return false;
    }
    htmlDataLen = str::Len(text);
    str::Free(htmlData);
    htmlData = str::Dup(text, htmlDataLen);
    str::ReplaceWithCopy(&pagePath, fileName);
    if (pagePath) {
        str::ReplaceCharsInPlace(pagePath, "\\", "/");
    }

    HtmlPullParser parser(htmlData, htmlDataLen);
    HtmlToken* t;
    while ((t = parser.Next()) != nullptr && !t->IsError()) {
        // Title and meta tags come before the content, so the scan stops here; the p test ends it
        // for pages that leave out the body tag.
        if (t->IsTag() && (t->NameIs("body") || t->NameIs("p"))) {
            break;
        }
        if (t->IsStartTag() && t->NameIs("title")) {
            // The text must be the very next token: an empty title yields its end tag here and
            // sets no property.
            t = parser.Next();
            if (t && t->IsText()) {
                props.Set(kPropTitle, ResolveHtmlEntitiesTemp(t->s, t->sLen), false);
            }
        } else if ((t->IsStartTag() || t->IsEmptyElementEndTag()) && t->NameIs("meta")) {
            SetMetaProperty(props, t);
        }
    }
    return true;
}

ByteSlice HtmlDoc::GetHtmlData() const {
    return ByteSlice((const u8*)htmlData, htmlDataLen);
}

// "nul.txt" gives n = 3, and "COM1 .log" gives n = 4 once the blank is cut, so both count as
// devices; "COM10" has n = 5 and does not.
static bool IsDeviceName(const char* component, size_t len) {
    // the name counts up to its first '.', without trailing blanks
    size_t n = 0;
    while (n < len && component[n] != '.') {
        n++;
    }
    while (n > 0 && component[n - 1] == ' ') {
        n--;
    }
    for (const char* dev : kDeviceNames) {
        if (str::EqIWithLen(component, n, dev)) {
            return true;
        }
    }
    bool isPort = n == 4 && (str::StartsWithI(component, "COM") || str::StartsWithI(component, "LPT"));
    return isPort && str::IsDigit(component[3]);
}

// Both separators are accepted, so "img/a.png" passes. "img/../a.png" and "./a.png" fail, because
// no component may end in a dot.
bool IsSafeRelativePath(const char* path) {
    if (str::IsEmpty(path) || path[0] == '/' || path[0] == '\\') {
        return false; // absolute, UNC or rooted at the drive
    }
    for (const char* s = path; *s; s++) {
        if (*s == ':' || *s == '*' || *s == '?' || *s == '"' || *s == '<' || *s == '>' || *s == '|' ||
            (u8)*s < 0x20) {
            return false; // drives, streams, wildcards, prefixes
        }
    }
    const char* comp = path;
    // A doubled separator gives a component of length 0, which passes; the len > 0 tests keep
    // comp[len - 1] from reading in front of it.
    while (*comp) {
        const char* end = comp;
        while (*end && *end != '/' && *end != '\\') {
            end++;
        }
        size_t len = end - comp;
        // Windows drops trailing dots and blanks: "..", "..." or "a." are ambiguous
        if (len > 0 && (comp[len - 1] == '.' || comp[len - 1] == ' ')) {
            return false;
        }
        if (len > 0 && IsDeviceName(comp, len)) {
            return false;
        }
        comp = *end ? end + 1 : end;
    }
    return true;
}

static ByteSlice DataUrlBytes(const char* url) {
    const char* comma = str::FindChar(url, ',');
    if (!comma) {
        return {};
    }
    const char* data = comma + 1;
    size_t prefixLen = comma - url;
    // The length test also keeps comma - 7 inside the string: the shortest Base64 form,
    // "data:;base64,", has a prefix of 12. "data:text/plain,Hi" has 15 but lacks the suffix, so
    // "Hi" is copied as it stands, without percent-decoding.
    if (prefixLen > kMinBase64DataUrlPrefix && str::EqN(comma - 7, ";base64", 7)) {
        return Base64Decode(data, str::Len(data));
    }
    size_t len = str::Len(data);
    u8* copy = (u8*)calloc(len + kFileZeroPadding, 1);
    if (!copy) {
        return {};
    }
    memcpy(copy, data, len);
    return {copy, len};
}

ByteSlice HtmlDoc::LoadUrl(const char* url) {
    if (!url) {
        return {};
    }
    if (str::StartsWith(url, "data:")) {
        return DataUrlBytes(url);
    }
    char* rel = url::GetFullPathTemp(url);
    // The string checked here is the one joined to the page's folder below, so nothing but its
    // separators may change in between.
    if (!IsSafeRelativePath(rel)) {
        logf("HtmlDoc::LoadUrl: '%s' is not a file beside the page\n", url);
        return {};
    }
    str::ReplaceCharsInPlace(rel, "/", "\\");
    char* path = path::JoinTemp(path::GetDirTemp(fileName), rel);
    // The size is tested before reading, so that an oversized file is never loaded into memory.
    i64 size = file::GetSize(path);
    if (size < 0 || size >= kMaxHtmlResourceSize) {
        logf("HtmlDoc::LoadUrl: '%s' is missing or too large\n", path);
        return {};
    }
    return file::ReadFile(path);
}

ImageData* HtmlDoc::GetImageData(const char* source) {
    if (!source || !pagePath) {
        return nullptr;
    }
    // The normalized URL is the cache key, so different spellings of one address can share an
    // entry. LoadUrl still gets the source as written, since apart from data: URLs it accepts
    // relative paths only. A failed load adds no entry and is tried again on the next request.
    char* id = NormalizeURL(source, pagePath);
    ImageData* img = images.FindById(id);
    if (!img) {
        ByteSlice data = LoadUrl(source);
        if (data.d) {
            img = images.Append(data.d, data.size, id, (size_t)images.Size());
        }
    }
    str::Free(id);
    return img;
}

ByteSlice HtmlDoc::GetFileData(const char* url) {
    return LoadUrl(url);
}

const char* HtmlDoc::GetProperty(const char* name) const {
    return props.Get(name);
}

const char* HtmlDoc::GetFileName() const {
    return fileName;
}
