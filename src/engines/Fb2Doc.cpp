/*
 * Turns FictionBook XML into body text, metadata, images and a cover reference held by one object.
 * The factory functions construct and load in one go: the bytes come from a file or a stream, are
 * unpacked if zipped, and go to LoadFromText, which fills the members in a single pass over the
 * tokens. The getters only hand out what that pass stored, so they have nothing to give before it.
 * ParseToc scans the stored body XML a second time, because loading notes only whether a title
 * exists.
 */
#include "engines/Fb2Doc.h"

#include "base/Archive.h"
#include "base/File.h"
#include "base/HtmlPullParser.h"
#include "base/Log.h"
#include "base/StrTemp.h"
#include "base/Url.h"
#include "engines/EbookText.h"
#include "engines/EngineBase.h"

Fb2Doc::Fb2Doc(const char* fileName) {
    this->fileName = str::Dup(fileName);
}

Fb2Doc::Fb2Doc(IStream* stream) : stream(stream) {
    if (stream) {
        // Balanced by the Release in the destructor.
        stream->AddRef();
    }
}

Fb2Doc::~Fb2Doc() {
    str::Free(fileName);
    str::Free(coverImage);
    if (stream) {
        stream->Release();
    }
}

// Gives the factories their all-or-nothing result: a document that fails to load is deleted here,
// along with whatever it had read so far.
static Fb2Doc* LoadOrDelete(Fb2Doc* doc) {
    if (!doc->Load()) {
        delete doc;
        return nullptr;
    }
    return doc;
}

Fb2Doc* Fb2Doc::CreateFromFile(const char* path) {
    return LoadOrDelete(new Fb2Doc(path));
}

Fb2Doc* Fb2Doc::CreateFromStream(IStream* stream) {
    return LoadOrDelete(new Fb2Doc(stream));
}

// the book inside a zipped FB2: the only entry, or the one ".fb2" entry
// beside ".url" entries; anything else is refused
static ByteSlice ReadZippedBook(MultiFormatArchive* archive) {
    const SmallArray<MultiFormatArchive::FileInfo*>& entries = archive->GetFileInfos();
    if (entries.len == 0) {
        return {};
    }
    // A single entry is taken whatever its name is.
    if (entries.len == 1) {
        return archive->GetFileDataById(0);
    }
    size_t bookId = MultiFormatArchive::kNoFileId;
    for (MultiFormatArchive::FileInfo* fi : entries) {
        // A second ".fb2" entry fails this test because bookId is already set, and then ends in
        // the refusal below. So "a.fb2" with "shop.url" gives a.fb2, while "a.fb2" with "b.fb2"
        // gives nothing.
        if (str::EndsWithI(fi->name, ".fb2") && bookId == MultiFormatArchive::kNoFileId) {
            bookId = fi->fileId;
        } else if (!str::EndsWithI(fi->name, ".url")) {
            logf("Fb2Doc::Load: archive entry '%s' is no single book\n", fi->name);
            return {};
        }
    }
    if (bookId == MultiFormatArchive::kNoFileId) {
        return {};
    }
    return archive->GetFileDataById(bookId);
}

ByteSlice Fb2Doc::ReadFileData() {
    // A file that does not open as a ZIP is taken to be plain XML and read whole.
    MultiFormatArchive* archive = OpenZipArchive(fileName, false);
    if (!archive) {
        return file::ReadFile(fileName);
    }
    isZipped = true;
    ByteSlice data = ReadZippedBook(archive);
    delete archive;
    return data;
}

// Stricter than ReadFileData: the stream has to be a ZIP with exactly one entry. Anything else
// gives an empty slice, which makes Load fail.
ByteSlice Fb2Doc::ReadStreamData() {
    MultiFormatArchive* archive = OpenZipArchiveStream(stream, false);
    if (!archive) {
        return {};
    }
    ByteSlice data;
    if (archive->GetFileInfos().len == 1) {
        isZipped = true;
        data = archive->GetFileDataById(0);
    }
    delete archive;
    return data;
}

bool Fb2Doc::Load() {
    if (ReportIf(!stream && !fileName)) {
        return false;
    }
    ByteSlice data = stream ? ReadStreamData() : ReadFileData();
    if (!data.d) {
        logf("Fb2Doc::Load: no book in '%s'\n", fileName ? fileName : "stream");
        return false;
    }
    bool ok = LoadFromText((const char*)data.d, data.size);
    // The raw bytes belong to this function and are freed whether or not parsing succeeded.
    free(data.d);
    return ok;
}

// the text of the next token when it is text (entities resolved,
// temporary), else null; the token is consumed either way
static char* NextTextTemp(HtmlPullParser& parser) {
    HtmlToken* t = parser.Next();
    if (!t || !t->IsText()) {
        return nullptr;
    }
    return ResolveHtmlEntitiesTemp(t->s, t->sLen);
}

// all text up to the end tag "author", joined with blanks and normalised;
// null when empty
static char* AuthorTemp(HtmlPullParser& parser) {
    // The parser must stand just after the author start tag; the end tag is consumed too. Name
    // parts in separate elements are joined, so "Ann" and "Lee" become "Ann Lee", and normalising
    // removes the surplus blanks left by whitespace between the elements.
    Str text;
    HtmlToken* t;
    while ((t = parser.Next()) != nullptr && !t->IsError()) {
        if (t->IsEndTag() && t->NameIsNS("author")) {
            break;
        }
        if (t->IsText()) {
            if (!text.IsEmpty()) {
                text.AppendChar(' ');
            }
            text.Append(ResolveHtmlEntitiesTemp(t->s, t->sLen));
        }
    }
    char* s = str::DupTemp(text.Get());
    str::NormalizeWhitespaceInPlace(s);
    return str::IsEmpty(s) ? nullptr : s;
}

static char* AttrValueTemp(HtmlToken* t, const char* name) {
    AttrInfo* attr = t->GetAttrByNameNS(name);
    return attr ? ResolveHtmlEntitiesTemp(attr->val, attr->valLen) : nullptr;
}

void Fb2Doc::ExtractImage(HtmlPullParser* parser, HtmlToken* tok) {
    // The id has to be read before the parser moves on to the token with the Base64 text.
    char* id = AttrValueTemp(tok, "id");
    if (!id) {
        return;
    }
    url::DecodeInPlace(id);
    HtmlToken* t = parser->Next();
    if (!t || !t->IsText()) {
        return;
    }
    ByteSlice bytes = Base64Decode(t->s, t->sLen);
    if (bytes.d) {
        // The "#" makes the key look like a reference within the book, so an href such as
        // "#cover.jpg" finds the binary with the id "cover.jpg" without being changed.
        images.Append(bytes.d, bytes.size, str::JoinTemp("#", id, nullptr), (size_t)images.Size());
    }
}

// the href of the image tag that follows "coverpage", after at most one text
static char* CoverHrefTemp(HtmlPullParser& parser) {
    HtmlToken* t = parser.Next();
    if (t && t->IsText()) {
        t = parser.Next();
    }
    if (!t || !t->IsEmptyElementEndTag() || !t->NameIsNS("image")) {
        return nullptr;
    }
    AttrInfo* href = t->GetAttrByNameNS("href");
    return href ? str::DupTemp(href->val, href->valLen) : nullptr;
}

// The pass is always in one of four states: in a body, in title-info, in document-info or outside
// them all. Each state handles its own tags and then continues, so a tag such as author or date is
// read according to the block it stands in.
bool Fb2Doc::LoadFromText(const char* data, size_t len) {
    char* text = DecodeTextToUtf8(data, len, true);
    if (!text) {
        return false;
    }
    HtmlPullParser parser(text, str::Len(text));
    int bodyDepth = 0;
    const char* bodyStart = nullptr;
    bool inTitleInfo = false;
    bool inDocInfo = false;
    HtmlToken* t;
    while ((t = parser.Next()) != nullptr && !t->IsError()) {
        if (!t->IsTag()) {
            continue;
        }
        bool isStart = t->IsStartTag();
        bool isEnd = t->IsEndTag();
        if (t->NameIsNS("body") && !inTitleInfo && !inDocInfo) {
            if (isStart) {
                // Only the outermost body is recorded. With one nested in another, depth goes 1,
                // 2, 1, 0, and the text is copied once, at 0, with the inner body included.
                if (bodyDepth++ == 0) {
                    bodyStart = t->StartPos();
                }
            } else if (isEnd && bodyDepth > 0) {
                // a stray end tag outside every body is passed over
                if (--bodyDepth == 0) {
                    if (!xmlData.IsEmpty()) {
                        xmlData.Append("<pagebreak />");
                    }
                    // Copies from the start tag through the end tag, which currPos has just
                    // passed. A body that is never closed adds nothing.
                    xmlData.Append(bodyStart, parser.currPos - bodyStart);
                }
            }
            continue;
        }
        if (bodyDepth > 0) {
            if (isStart && t->NameIsNS("title")) {
                hasToc = true;
            }
            continue;
        }
        if (inTitleInfo) {
            if (isEnd && t->NameIsNS("title-info")) {
                inTitleInfo = false;
            } else if (isStart && t->NameIsNS("book-title")) {
                char* s = NextTextTemp(parser);
                if (s) {
                    props.Set(kPropTitle, s, false);
                }
            } else if (isStart && t->NameIsNS("author")) {
                char* s = AuthorTemp(parser);
                if (s) {
                    props.Set(kPropAuthor, s, true);
                }
            } else if ((isStart || t->IsEmptyElementEndTag()) && t->NameIsNS("date")) {
                // The date is taken from the value attribute alone; the element's text is not
                // used.
                char* s = AttrValueTemp(t, "value");
                if (s) {
                    props.Set(kPropCreationDate, s, false);
                }
            } else if (isStart && t->NameIsNS("coverpage")) {
                char* href = CoverHrefTemp(parser);
                if (href) {
                    // The href is temporary, so the document keeps its own copy. A later coverpage
                    // replaces an earlier one.
                    str::ReplaceWithCopy(&coverImage, href);
                }
            }
            continue;
        }
        if (inDocInfo) {
            if (isEnd && t->NameIsNS("document-info")) {
                inDocInfo = false;
            } else if (isStart && t->NameIsNS("author")) {
                char* s = AuthorTemp(parser);
                // The author in document-info is that of the file rather than of the book, so it
                // only fills in when none has been set by then.
                if (s && !props.Get(kPropAuthor)) {
                    props.Set(kPropAuthor, s, false);
                }
            } else if ((isStart || t->IsEmptyElementEndTag()) && t->NameIsNS("date")) {
                char* s = AttrValueTemp(t, "value");
                if (s) {
                    props.Set(kPropModificationDate, s, false);
                }
            } else if (isStart && t->NameIsNS("program-used")) {
                char* s = NextTextTemp(parser);
                if (s) {
                    props.Set(kPropCreatorApp, s, false);
                }
            }
            continue;
        }
        if (!isStart) {
            continue;
        }
        if (t->NameIsNS("title-info")) {
            inTitleInfo = true;
        } else if (t->NameIsNS("document-info")) {
            inDocInfo = true;
        } else if (t->NameIsNS("binary")) {
            ExtractImage(&parser, t);
        }
    }
    // A parse error ends the loop without failing the load, provided a complete body was read
    // before it.
    return !xmlData.IsEmpty();
}

ByteSlice Fb2Doc::GetXmlData() const {
    return xmlData.AsByteSlice();
}

ImageData* Fb2Doc::GetImageData(const char* id) const {
    return images.FindById(id);
}

ImageData* Fb2Doc::GetCoverImage() const {
    // Null also when the cover's href matches no stored image.
    return coverImage ? GetImageData(coverImage) : nullptr;
}

const char* Fb2Doc::GetProperty(const char* name) const {
    return props.Get(name);
}

const char* Fb2Doc::GetFileName() const {
    return fileName;
}

bool Fb2Doc::IsZipped() const {
    return isZipped;
}

bool Fb2Doc::HasToc() const {
    return hasToc;
}

// Level is the number of open sections, so a title directly in a body is reported at 0 and that of
// a top-level section at 1.
bool Fb2Doc::ParseToc(EbookTocVisitor* visitor) const {
    HtmlPullParser parser(xmlData.Get(), xmlData.Size());
    int level = 0;
    int titleCount = 0;
    bool inTitle = false;
    Str title;
    HtmlToken* t;
    while ((t = parser.Next()) != nullptr && !t->IsError()) {
        if (t->IsText()) {
            if (inTitle) {
                // Keeps the paragraphs of a title apart: "Part" and "One" become "Part One".
                if (!title.IsEmpty()) {
                    title.AppendChar(' ');
                }
                title.Append(ResolveHtmlEntitiesTemp(t->s, t->sLen));
            }
            continue;
        }
        if (t->NameIsNS("section")) {
            if (t->IsStartTag()) {
                level++;
            } else if (t->IsEndTag() && level > 0) {
                level--;
            }
        } else if (t->NameIsNS("title")) {
            if (t->IsStartTag()) {
                // Every title start tag counts, including titles that are not reported. If the
                // second of three is blank, the entries are "ToC!Entry!1" and "ToC!Entry!3", so
                // the number remains the title's position among all titles in the XML.
                titleCount++;
                inTitle = true;
                title.Reset();
            } else if (t->IsEndTag() && inTitle) {
                inTitle = false;
                char* name = str::DupTemp(title.Get());
                str::NormalizeWhitespaceInPlace(name);
                if (!str::IsEmpty(name)) {
                    visitor->Visit(name, str::FormatTemp("ToC!Entry!%d", titleCount), level);
                }
            }
        }
    }
    return true;
}
