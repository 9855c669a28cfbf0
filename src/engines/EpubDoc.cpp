#include "engines/EpubDoc.h"

#include "base/HtmlParser.h"
#include "base/Log.h"
#include "base/StrConv.h"
#include "base/StrTemp.h"
#include "base/Url.h"
#include "engines/EbookText.h"
#include "engines/EngineBase.h"

static const char* const kImageMediaTypes[] = {"image/png", "image/jpeg", "image/gif"};
static const char* const kPageMediaTypes[] = {
    "application/xhtml+xml", "application/html+xml", "application/x-dtbncx+xml", "text/html", "text/xml",
};

template <size_t N>
static bool IsOneOf(const char* s, const char* const (&list)[N]) {
    for (const char* el : list) {
        if (str::Eq(s, el)) {
            return true;
        }
    }
    return false;
}

EpubDoc::EpubDoc(MultiFormatArchive* archive, const char* fileName) : archive(archive) {
    this->fileName = str::Dup(fileName);
    InitializeCriticalSection(&lock);
}

EpubDoc::~EpubDoc() {
    EnterCriticalSection(&lock);
    delete archive;
    str::Free(tocPath);
    str::Free(fileName);
    LeaveCriticalSection(&lock);
    DeleteCriticalSection(&lock);
}

static EpubDoc* LoadOrDelete(EpubDoc* doc) {
    if (!doc->Load()) {
        delete doc;
        return nullptr;
    }
    return doc;
}

EpubDoc* EpubDoc::CreateFromFile(const char* path) {
    return LoadOrDelete(new EpubDoc(OpenZipArchive(path, true), path));
}

EpubDoc* EpubDoc::CreateFromStream(IStream* stream) {
    return LoadOrDelete(new EpubDoc(OpenZipArchiveStream(stream, true), nullptr));
}

// an attribute's value, entities resolved and percent-decoded (temporary)
static char* GetUrlAttrTemp(const HtmlElement* el, const char* name) {
    char* val = el->GetAttributeTemp(name);
    if (val) {
        url::DecodeInPlace(val);
    }
    return val;
}

static void ReadEncryptedPaths(MultiFormatArchive* archive, StrVec& encrypted) {
    ByteSlice data = archive->GetFileDataByName("META-INF/encryption.xml");
    if (!data.d) {
        return;
    }
    HtmlParser parser;
    if (parser.Parse(data, CP_UTF8)) {
        HtmlElement* el = nullptr;
        while ((el = parser.FindElementByNameNS("CipherReference", true, el)) != nullptr) {
            char* uri = GetUrlAttrTemp(el, "URI");
            if (uri) {
                encrypted.Append(uri);
            }
        }
    }
    free(data.d);
}

char* EpubPackagePathTemp(MultiFormatArchive* archive) {
    ByteSlice data = archive->GetFileDataByName("META-INF/container.xml");
    if (!data.d) {
        logf("EpubDoc::Load: no META-INF/container.xml\n");
        return nullptr;
    }
    char* path = nullptr;
    HtmlParser parser;
    if (parser.Parse(data, CP_UTF8)) {
        HtmlElement* rootfile = parser.FindElementByNameNS("rootfile", true);
        if (rootfile) {
            path = GetUrlAttrTemp(rootfile, "full-path");
        }
    }
    free(data.d);
    return path;
}

bool EpubDoc::Load() {
    if (!archive) {
        return false;
    }
    char* fullPath = EpubPackagePathTemp(archive);
    if (!fullPath) {
        return false;
    }
    StrVec encrypted;
    ReadEncryptedPaths(archive, encrypted);

    ByteSlice opf = archive->GetFileDataByName(fullPath);
    if (!opf.d) {
        logf("EpubDoc::Load: no package file '%s'\n", fullPath);
        return false;
    }
    char* opfText = DecodeTextToUtf8((const char*)opf.d, opf.size, true);
    free(opf.d);
    if (!opfText) {
        return false;
    }
    ParseMetadata(opfText);
    HtmlParser parser;
    parser.Parse(ByteSlice(opfText), CP_UTF8);
    HtmlElement* manifest = parser.FindElementByNameNS("manifest", true);
    if (!manifest) {
        logf("EpubDoc::Load: no manifest in '%s'\n", fullPath);
        return false;
    }

    const char* lastSlash = str::FindCharLast(fullPath, '/');
    char* base = str::DupTemp(fullPath, lastSlash ? lastSlash + 1 - fullPath : 0);

    // manifest ids of the pages and their hrefs, at the same index
    StrVec idList, hrefList;
    for (HtmlElement* item = manifest->down; item; item = item->next) {
        char* mediaType = item->GetAttributeTemp("media-type");
        char* href = GetUrlAttrTemp(item, "href");
        if (!mediaType || !href) {
            continue;
        }
        char* path = str::JoinTemp(base, href, nullptr);
        bool isEncrypted = encrypted.Contains(path);
        if (IsOneOf(mediaType, kImageMediaTypes)) {
            if (!isEncrypted) {
                images.Append(nullptr, 0, path, archive->GetFileId(path));
            }
            continue;
        }
        if (!IsOneOf(mediaType, kPageMediaTypes)) {
            continue;
        }
        char* props = item->GetAttributeTemp("properties");
        if (props && str::Find(props, "nav") && str::Eq(mediaType, "application/xhtml+xml")) {
            str::ReplaceWithCopy(&tocPath, path);
        }
        char* id = item->GetAttributeTemp("id");
        if (!isEncrypted && id) {
            idList.Append(id);
            hrefList.Append(href);
        }
    }

    HtmlElement* spine = parser.FindElementByNameNS("spine", true);
    if (!spine) {
        logf("EpubDoc::Load: no spine in '%s'\n", fullPath);
        return false;
    }
    char* tocId = spine->GetAttributeTemp("toc");
    if (tocId && !tocPath) {
        int idx = idList.Find(tocId);
        if (idx >= 0) {
            tocPath = str::Join(base, hrefList[idx]);
            isNcxToc = true;
        }
    }
    char* direction = spine->GetAttributeTemp("page-progression-direction");
    isRTL = str::EqI(direction, "rtl");

    // a page listed again in the spine is read once: repeats could
    // otherwise multiply one large page without bound
    StrVec pagesRead;
    for (HtmlElement* itemref = spine->down; itemref; itemref = itemref->next) {
        if (!itemref->NameIsNS("itemref")) {
            continue;
        }
        char* idref = itemref->GetAttributeTemp("idref");
        int idx = idref ? idList.Find(idref) : -1;
        if (idx < 0 || pagesRead.Contains(idref)) {
            continue;
        }
        pagesRead.Append(idref);
        char* pagePath = str::JoinTemp(base, hrefList[idx], nullptr);
        ByteSlice page = archive->GetFileDataByName(pagePath);
        if (!page.d) {
            continue;
        }
        char* html = DecodeTextToUtf8((const char*)page.d, page.size, true);
        free(page.d);
        if (!html) {
            continue;
        }
        size_t htmlLen = str::Len(html);
        if (htmlData.Size() + htmlLen > kMaxEpubHtmlSize) {
            logf("EpubDoc::Load: pages beyond %d MB left out\n", (int)(kMaxEpubHtmlSize >> 20));
            break;
        }
        // a quote would end the marker's attribute: it is replaced, and reported
        ReportIfCond(str::FindChar(pagePath, '"') != nullptr, "str::FindChar(fullPath, '\"')", true);
        char* markerPath = str::DupTemp(pagePath);
        str::ReplaceCharsInPlace(markerPath, "\"", "'");
        htmlData.AppendFmt("<pagebreak page_path=\"%s\" page_marker />", markerPath);
        htmlData.Append(html, htmlLen);
    }
    return !htmlData.IsEmpty();
}

// the property for a metadata start tag: by its name, or by the "property"
// attribute of a "meta" tag; null when it is none of the table's
static DocumentProperty MetadataProperty(HtmlToken* t) {
    for (const PropertyKeyPair* p = gEpubPropertyNames; p->prop; p++) {
        if (str::EqIWithLen(t->s, t->nLen, p->key)) {
            return p->prop;
        }
        if (t->NameIs("meta")) {
            AttrInfo* attr = t->GetAttrByName("property");
            if (attr && attr->ValIs(p->key)) {
                return p->prop;
            }
        }
    }
    return nullptr;
}

void EpubDoc::ParseMetadata(const char* opfText) {
    HtmlPullParser parser(opfText, str::Len(opfText));
    int insideMetadata = 0;
    DocumentProperty pending = nullptr;
    HtmlToken* t;
    while ((t = parser.Next()) != nullptr && !t->IsError()) {
        DocumentProperty prop = pending;
        pending = nullptr;
        if (t->IsText()) {
            if (prop) {
                props.Set(prop, ResolveHtmlEntitiesTemp(t->s, t->sLen), false);
            }
            continue;
        }
        if (t->NameIsNS("metadata")) {
            if (t->IsStartTag()) {
                insideMetadata++;
            } else if (t->IsEndTag() && insideMetadata > 0) {
                insideMetadata--;
            }
            continue;
        }
        if (insideMetadata > 0 && t->IsStartTag()) {
            pending = MetadataProperty(t);
        }
    }
}

ByteSlice EpubDoc::GetHtmlData() const {
    return htmlData.AsByteSlice();
}

ByteSlice EpubDoc::GetFileData(const char* relPath, const char* pagePath) {
    if (!pagePath) {
        ReportIf(true);
        return {};
    }
    if (!relPath) {
        return {};
    }
    char* path = NormalizeURL(relPath, pagePath);
    EnterCriticalSection(&lock);
    ByteSlice data = archive->GetFileDataByName(path);
    LeaveCriticalSection(&lock);
    str::Free(path);
    return data;
}

bool EpubDoc::LoadImageBytes(ImageData* img) {
    if (img->data) {
        return true;
    }
    if (img->idx == MultiFormatArchive::kNoFileId) {
        return false;
    }
    ByteSlice d = archive->GetFileDataById(img->idx);
    if (!d.d) {
        return false;
    }
    img->data = d.d;
    img->len = d.size;
    return true;
}

ImageData* EpubDoc::GetImageData(const char* source, const char* pagePath) {
    if (!source) {
        return nullptr;
    }
    ImageData* found = nullptr;
    EnterCriticalSection(&lock);
    if (!pagePath) {
        ReportIf(true);
        for (int i = 0; i < images.Size() && !found; i++) {
            ImageData* img = images.At(i);
            if (str::EndsWithI(img->id, source) && LoadImageBytes(img)) {
                found = img;
            }
        }
        LeaveCriticalSection(&lock);
        return found;
    }
    // a URL's separator is '/': a '\\' only becomes one once the source is
    // resolved, so "..\\" is no step up
    char* path = NormalizeURL(source, pagePath);
    str::ReplaceCharsInPlace(path, "\\", "/");
    for (int i = 0; i < images.Size() && !found; i++) {
        ImageData* img = images.At(i);
        if (str::Eq(img->id, path) && LoadImageBytes(img)) {
            found = img;
        }
    }
    if (!found) {
        size_t fileId = archive->GetFileId(path);
        ByteSlice d = fileId == MultiFormatArchive::kNoFileId ? ByteSlice() : archive->GetFileDataById(fileId);
        if (d.d) {
            found = images.Append(d.d, d.size, path, fileId);
        }
    }
    LeaveCriticalSection(&lock);
    str::Free(path);
    return found;
}

const char* EpubDoc::GetProperty(const char* name) const {
    return props.Get(name);
}

const char* EpubDoc::GetFileName() const {
    return fileName;
}

bool EpubDoc::IsRTL() const {
    return isRTL;
}

bool EpubDoc::HasToc() const {
    return tocPath != nullptr;
}

bool EpubDoc::ParseToc(EbookTocVisitor* visitor) {
    if (!tocPath) {
        return false;
    }
    EnterCriticalSection(&lock);
    ByteSlice data = archive->GetFileDataByName(tocPath);
    LeaveCriticalSection(&lock);
    if (!data.d) {
        return false;
    }
    char* text = DecodeTextToUtf8((const char*)data.d, data.size, true);
    free(data.d);
    if (!text) {
        return false;
    }
    size_t len = str::Len(text);
    if (isNcxToc) {
        return ParseEpubNcxToc(text, len, tocPath, visitor);
    }
    return ParseEpubNavToc(text, len, tocPath, visitor);
}
