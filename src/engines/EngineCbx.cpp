// EngineCbx: comic books in ZIP, RAR, 7z and TAR archives.
#include "engines/EngineCbx.h"

#include "base/Archive.h"
#include "base/ComStream.h"
#include "base/File.h"
#include "base/FileKinds.h"
#include "base/HtmlPullParser.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/ScopedCritSec.h"
#include "base/StrParse.h"
#include "base/StrTemp.h"
#include "base/StrUtil.h"
#include "base/Timing.h"

#include <algorithm>

using FileInfo = MultiFormatArchive::FileInfo;

// the first bytes of a file that tell its archive format
constexpr int kArchiveSniffLen = 2048;
static const char* kComicInfoName = "ComicInfo.xml";
static const char* kCbiCredits = "/ComicBookInfo/1.0/credits[";

// --- metadata

ComicBookInfoVisitor::~ComicBookInfoVisitor() {
    str::Free(title);
    str::Free(modDate);
    str::Free(appID);
    str::Free(summary);
    str::Free(person);
    str::Free(date);
}

// Any earlier text is freed and nulled first, so with neither part known date stays null. Year
// 2012 and month 5 give "5/2012", the year alone gives "/2012" and the month alone "5"; the
// leading slash tells a lone year from a lone month. FinishLoading calls this once both metadata
// sources have been read, because either one may supply a part.
void ComicBookInfoVisitor::ComposeDate() {
    str::FreePtr(&date);
    if (year > 0 && month > 0) {
        date = str::Format("%d/%d", month, year);
    } else if (year > 0) {
        date = str::Format("/%d", year);
    } else if (month > 0) {
        date = str::Format("%d", month);
    }
}

// Takes one value at a time, addressed by its path; strings are copied, so the caller's buffers
// may go away afterwards. A later value for the same path replaces the earlier one, while authors
// accumulate. The result is true while more values are wanted and false once title, an author,
// appID, year and month are all there.
bool ComicBookInfoVisitor::Visit(const char* path, const char* value, json::Type type) {
    // A credit arrives as two values: "person" is remembered, and the following "primary" turns it
    // into an author. The person therefore has to come before its "primary", and a "primary" with
    // no person seen so far adds nothing. The index is parsed just to get past it to the field
    // name.
    if (str::StartsWith(path, kCbiCredits)) {
        int idx = 0;
        const char* field = str::Parse(path, "/ComicBookInfo/1.0/credits[%d]/", &idx);
        if (field && type == json::Type::String && str::Eq(field, "person")) {
            str::ReplaceWithCopy(&person, value);
        } else if (field && type == json::Type::Bool && str::Eq(field, "primary") && person) {
            // a credit counts whether or not it is marked primary
            authors.AppendIfNotExists(person);
        }
        return true;
    }
    if (type == json::Type::String) {
        if (str::Eq(path, "/ComicBookInfo/1.0/title")) {
            str::ReplaceWithCopy(&title, value);
        } else if (str::Eq(path, "/appID")) {
            str::ReplaceWithCopy(&appID, value);
        } else if (str::Eq(path, "/lastModified")) {
            str::ReplaceWithCopy(&modDate, value);
        } else if (str::Eq(path, "/X-summary")) {
            str::ReplaceWithCopy(&summary, value);
        }
    } else if (type == json::Type::Number) {
        if (str::Eq(path, "/ComicBookInfo/1.0/publicationYear")) {
            // Text that is no number gives 0 here, which the tests for > 0 treat as unknown.
            year = atoi(value);
        } else if (str::Eq(path, "/ComicBookInfo/1.0/publicationMonth")) {
            month = atoi(value);
        }
    }
    // the date counts as known only with both parts: a month after the year
    // still completes it
    bool complete = title && !authors.IsEmpty() && appID && year > 0 && month > 0;
    return !complete;
}

// The fields of ComicInfo.xml we show, as ComicBookInfo paths.
struct ComicInfoTag {
    const char* tag;
    const char* path;
    json::Type type;
    // set for a credit: its "primary" path
    const char* primaryPath;
};

// The two credits use different indexes but end up in the same author list. If Writer and
// Penciller name the same person, AppendIfNotExists keeps one entry. An element with several names
// in its text becomes a single author string.
static const ComicInfoTag gComicInfoTags[] = {
    {"Title", "/ComicBookInfo/1.0/title", json::Type::String, nullptr},
    {"Year", "/ComicBookInfo/1.0/publicationYear", json::Type::Number, nullptr},
    {"Month", "/ComicBookInfo/1.0/publicationMonth", json::Type::Number, nullptr},
    {"Summary", "/X-summary", json::Type::String, nullptr},
    {"Writer", "/ComicBookInfo/1.0/credits[0]/person", json::Type::String, "/ComicBookInfo/1.0/credits[0]/primary"},
    {"Penciller", "/ComicBookInfo/1.0/credits[1]/person", json::Type::String,
     "/ComicBookInfo/1.0/credits[1]/primary"},
};

// The token's name is given by pointer and length, so lengths are compared before the bytes; this
// also keeps "Titles" from matching "Title". The match is case-sensitive. Null means the element
// is of no interest.
static const ComicInfoTag* FindComicInfoTag(const HtmlToken* t) {
    for (const ComicInfoTag& ct : gComicInfoTags) {
        if (t->nLen == str::Len(ct.tag) && memcmp(t->s, ct.tag, t->nLen) == 0) {
            return &ct;
        }
    }
    return nullptr;
}

// Looks for a known start tag directly followed by text and hands that text to the visitor. The
// visitor's result is ignored, so the whole XML is read even when the metadata is already
// complete. Parsing stops at the end or at the first error token, and values found before it are
// kept.
void ParseComicInfoXml(ComicBookInfoVisitor* visitor, const ByteSlice& xml) {
    HtmlPullParser parser((const char*)xml.d, xml.size);
    HtmlToken* t = parser.Next();
    while (t && !t->IsError()) {
        const ComicInfoTag* ct = t->IsStartTag() ? FindComicInfoTag(t) : nullptr;
        t = parser.Next();
        // The token just fetched is not consumed here: it may itself be a start tag. In
        // "<Title><Year>2012" the token after Title is Year, and the next round still sees it and
        // reads 2012. A null or error token ends the loop through its condition.
        if (!ct || !t || !t->IsText()) {
            continue;
        }
        char* text = ResolveHtmlEntitiesTemp(t->s, t->sLen);
        visitor->Visit(ct->path, text, ct->type);
        // The XML has no primary flag, so one is made up after the person: without it Visit would
        // remember the name and not add it to authors.
        if (ct->primaryPath) {
            visitor->Visit(ct->primaryPath, "true", json::Type::Bool);
        }
        t = parser.Next();
    }
}

// --- the engine

class EngineCbx : public EngineImages {
  public:
    // Owned by the engine. FinishLoading sets it to null when it deletes the archive early, so the
    // destructor does not delete it twice. Reads go through sourceLock once the engine is loaded.
    MultiFormatArchive* cbxFile = nullptr;
    // the page entries in page order; the records belong to the archive
    SmallArray<FileInfo*> files;
    TocTree* toc = nullptr;
    ComicBookInfoVisitor metadata;
    // every page's box was read from the archive (under sourceLock)
    bool allBoxesRead = false;

    explicit EngineCbx(MultiFormatArchive* archive) : cbxFile(archive) {
        kind = kindEngineComicBooks;
    }
    // The entries in files point into the archive and die with it, so they are not freed one by
    // one.
    ~EngineCbx() override {
        delete toc;
        delete cbxFile;
    }

    EngineBase* Clone() override;
    char* GetProperty(DocumentProperty name) override;
    TocTree* GetToc() override {
        return toc;
    }
    ByteSlice GetFileData() override {
        // the archive reads the same stream
        ScopedCritSec scope(&sourceLock);
        return EngineImages::GetFileData();
    }
    Gdiplus::Bitmap* LoadBitmapForPage(int pageNo, bool* ownsBmp) override;
    RectF LoadMediabox(int pageNo) override;

    bool FinishLoading();
    void ReadAllMediaboxes();
};

// Goes by the name alone, without reading the entry. The check for a leading dot looks at the base
// name, so "ch1/._x.jpg" is refused even though its path starts with a letter.
static bool IsPageCandidate(const char* name) {
    if (!IsEngineImageSupportedFileType(GuessFileTypeFromName(name))) {
        return false;
    }
    // "._x.jpg" and other hidden files are no pages
    return path::GetBaseNameNoFree(name)[0] != '.';
}

static const char* DefaultExtForFormat(ArchiveFormat format) {
    switch (format) {
        case ArchiveFormat::Zip:
            return ".cbz";
        case ArchiveFormat::Rar:
            return ".cbr";
        case ArchiveFormat::SevenZip:
            return ".cb7";
        case ArchiveFormat::Tar:
            return ".cbt";
    }
    ReportIf(true);
    return nullptr;
}

// Chooses the pages, gathers metadata and builds the table of contents. On false the engine is
// unusable and the caller has to release it, as FinishEngine does. The order counts: files must be
// filtered and sorted before the page count and titles are taken from it, since page n is files[n
// - 1] from then on.
bool EngineCbx::FinishLoading() {
    if (ReportIf(!cbxFile)) {
        return false;
    }
    i64 start = TimeStampNow();
    fileDPI = 96.f;
    const char* ext = DefaultExtForFormat(cbxFile->format);
    if (ext) {
        str::ReplaceWithCopy(&defaultExt, ext);
    }
    for (FileInfo* fi : cbxFile->GetFileInfos()) {
        const char* name = fi->name;
        if (str::IsEmpty(name)) {
            continue;
        }
        if (cbxFile->format == ArchiveFormat::Zip && str::StartsWithI(name, "_rels/.rels")) {
            // an OPC package (XPS and the like), not a comic
            logf("EngineCbx::FinisHLoading() in %.2f ms\n", ElapsedMs(start));
            return false;
        }
        if (!IsPageCandidate(name)) {
            continue;
        }
        // an entry past what the archive reads can never show: a comic whose
        // every page is one is refused, not opened as blank pages
        if (fi->fileSizeUncompressed > MultiFormatArchive::kMaxEntryDataSize) {
            logf("EngineCbx: skipping page '%s' of %lld bytes\n", name, (long long)fi->fileSizeUncompressed);
            continue;
        }
        files.Append(fi);
    }
    // The XML goes first and the archive comment second, so where both give a title, year, month
    // or summary the comment's value wins. Authors from both are merged. The bytes returned by the
    // archive are ours to free.
    ByteSlice info = cbxFile->GetFileDataByName(kComicInfoName);
    if (info.d) {
        ParseComicInfoXml(&metadata, info);
        free(info.d);
    }
    const char* comment = cbxFile->GetComment();
    if (comment) {
        json::Parse(comment, &metadata);
    }
    metadata.ComposeDate();
    if (files.IsEmpty()) {
        delete cbxFile;
        cbxFile = nullptr;
        logf("EngineCbx::FinisHLoading() in %.2f ms\n", ElapsedMs(start));
        return false;
    }
    // Natural order compares runs of digits as numbers, so "page2.jpg" comes before "page10.jpg";
    // plain byte order would swap them.
    std::sort(files.begin(), files.end(),
              [](const FileInfo* a, const FileInfo* b) { return str::CmpNatural(a->name, b->name) < 0; });
    SetPageCount(files.Isize());
    StrVec titles;
    for (FileInfo* fi : files) {
        titles.Append(path::GetBaseNameNoFree(fi->name));
    }
    toc = NewFlatPageToc(titles);
    logf("EngineCbx::FinisHLoading() in %.2f ms\n", ElapsedMs(start));
    return true;
}

// Fetches the page's bytes under sourceLock and decodes them after letting it go, so other threads
// can read the archive during a slow decode. Null means that the page number is out of range, the
// entry could not be read or the data did not decode.
Gdiplus::Bitmap* EngineCbx::LoadBitmapForPage(int pageNo, bool*) {
    if (ReportIfCond(pageNo < 1 || pageNo > PageCount(), "(pageNo < 1) || (pageNo > PageCount())", true)) {
        return nullptr;
    }
    i64 start = TimeStampNow();
    Gdiplus::Bitmap* bmp = nullptr;
    ByteSlice data;
    {
        // the archive has one cursor; the decode needs no lock
        ScopedCritSec scope(&sourceLock);
        data = cbxFile->GetFileDataById(files[pageNo - 1]->fileId);
    }
    if (data.d) {
        bmp = BitmapFromData(data);
        free(data.d);
    }
    logf("EngineCbx::LoadBitmapForPage(page: %d) took %.2f ms\n", pageNo, ElapsedMs(start));
    return bmp;
}

// Reads every page's size from its header in one pass in archive order:
// asked page by page in name order, an archive that reads forward only
// would start over for every page. Under sourceLock; the sizes go into the
// pages under lock.
void EngineCbx::ReadAllMediaboxes() {
    // Set before the work, so the pass is made once even if some entries fail. Those pages keep
    // mediaboxKnown false, and LoadMediabox falls back to decoding them.
    allBoxesRead = true;
    SmallArray<int> order;
    for (int i = 0; i < files.Isize(); i++) {
        order.Append(i);
    }
    // Sorts page indexes, not the entries, so the page order in files stays as it is. If "page10"
    // has fileId 0 and "page2" has fileId 1, files holds page2, page10 and order becomes 1, 0:
    // page10 is read first, yet its size still lands in pages[1].
    std::sort(order.begin(), order.end(), [this](int a, int b) { return files[a]->fileId < files[b]->fileId; });
    for (int i : order) {
        {
            // Held just for the check and again for the store, not during the archive read between
            // them, so threads needing the page state do not wait for I/O. The nesting is
            // sourceLock outside and lock inside; taking them the other way round elsewhere could
            // deadlock.
            ScopedCritSec scope(&lock);
            if (pages[i]->mediaboxKnown) {
                continue;
            }
        }
        ByteSlice data = cbxFile->GetFileDataById(files[i]->fileId);
        if (!data.d) {
            continue;
        }
        Size size = BitmapSizeFromData(data);
        free(data.d);
        if (size.IsEmpty()) {
            logf("EngineCbx::LoadMediabox: empty media box for page: %d\n", i + 1);
        }
        ScopedCritSec scope(&lock);
        pages[i]->mediabox = RectF(0, 0, (float)size.dx, (float)size.dy);
        pages[i]->mediaboxKnown = true;
    }
}

// The first call pays for the sizes of all pages; later calls find them stored. A second thread
// arriving during that pass waits on sourceLock and then sees allBoxesRead set. pageNo counts from
// 1 and is not checked here.
RectF EngineCbx::LoadMediabox(int pageNo) {
    {
        ScopedCritSec scope(&sourceLock);
        if (!allBoxesRead) {
            ReadAllMediaboxes();
        }
    }
    ImagePageInfo* pi = pages[pageNo - 1];
    bool full;
    {
        ScopedCritSec scope(&lock);
        if (pi->mediaboxKnown) {
            return pi->mediabox;
        }
        // pageCache is shared, so its size is taken under lock. Both locks are released before
        // GetPage, which may have to load the page and so need sourceLock itself.
        full = pageCache.Size() >= (size_t)kMaxImagePageCache;
    }
    // the entry cannot be read: a decoded page still knows its size
    if (ImagePage* page = GetPage(pageNo, full)) {
        // The size is copied before DropPage gives the page back, since the page may not outlive
        // that call.
        RectF res(0, 0, (float)page->size.dx, (float)page->size.dy);
        DropPage(page, false);
        return res;
    }
    return {};
}

// The strings belong to metadata or, for the joined authors, to temporary storage, so callers must
// not free them. A property the comic lacks gives null, as does one not handled here.
char* EngineCbx::GetProperty(DocumentProperty name) {
    if (name == kPropTitle) {
        return metadata.title;
    }
    if (name == kPropAuthor) {
        return metadata.authors.IsEmpty() ? nullptr : metadata.authors.JoinTemp(", ");
    }
    if (name == kPropCreationDate) {
        return metadata.date;
    }
    if (name == kPropModificationDate) {
        return metadata.modDate;
    }
    if (name == kPropCreatorApp) {
        return metadata.appID;
    }
    if (name == kPropSubject) {
        return metadata.summary;
    }
    return nullptr;
}

// Takes over the engine: it is either returned ready for use or released, which also frees its
// archive.
static EngineBase* FinishEngine(EngineCbx* engine) {
    if (!engine->FinishLoading()) {
        engine->Release();
        return nullptr;
    }
    return engine;
}

// Chooses the opener by the first bytes, so a RAR file named ".cbz" still opens as RAR. A file
// that cannot be read has no content kind and gets no further than the TAR check by name.
EngineBase* CreateEngineCbxFromFile(const char* path) {
    if (!path) {
        return nullptr;
    }
    i64 start = TimeStampNow();
    // The extra zeroed byte leaves a terminator after the data even when the full 2048 bytes are
    // read.
    u8 head[kArchiveSniffLen + 1] = {};
    int n = file::ReadN(path, head, kArchiveSniffLen);
    Kind kind = n > 0 ? GuessFileTypeFromContent(ByteSlice(head, (size_t)n)) : nullptr;
    MultiFormatArchive* archive = nullptr;
    if (kind == kindFileZip) {
        archive = OpenZipArchive(path, false);
    } else if (kind == kindFileRar) {
        archive = OpenRarArchive(path);
    } else if (kind == kindFile7Z) {
        archive = Open7zArchive(path);
    }
    if (!archive) {
        // TAR has no signature of its own: only its names say so
        Kind byName = GuessFileTypeFromName(path);
        if (byName == kindFileCbt || byName == kindFileTar) {
            archive = OpenTarArchive(path);
        }
    }
    if (!archive) {
        return nullptr;
    }
    logf("EngineCbx::CreateFromFile(): opening archive took %.2f\n", ElapsedMs(start));
    auto engine = new EngineCbx(archive);
    engine->SetFilePath(path);
    return FinishEngine(engine);
}

// With no name to go by, each format is tried in turn. An archive that opens but holds no usable
// pages does not end the search; its engine is released and the next opener gets the stream.
EngineBase* CreateEngineCbxFromStream(IStream* stream) {
    if (!stream) {
        return nullptr;
    }
    using Opener = MultiFormatArchive* (*)(IStream*);
    Opener openers[] = {
        [](IStream* s) { return OpenZipArchiveStream(s, false); },
        OpenRarArchiveStream,
        Open7zArchiveStream,
        OpenTarArchiveStream,
    };
    for (Opener open : openers) {
        MultiFormatArchive* archive = open(stream);
        if (!archive) {
            continue;
        }
        auto engine = new EngineCbx(archive);
        engine->stream = stream;
        // The engine keeps its own reference, so the caller remains responsible for releasing the
        // one it passed in.
        stream->AddRef();
        if (EngineBase* res = FinishEngine(engine)) {
            return res;
        }
    }
    return nullptr;
}

// Reopens the comic instead of sharing the archive, so the copy has its own cursor and lock. A
// cloned stream has its own seek position; the local reference is released because the new engine
// took one. If the stream cannot be cloned, the file path is used when there is one.
EngineBase* EngineCbx::Clone() {
    if (stream) {
        IStream* clone = nullptr;
        if (SUCCEEDED(stream->Clone(&clone)) && clone) {
            EngineBase* res = CreateEngineCbxFromStream(clone);
            clone->Release();
            return res;
        }
    }
    return FilePath() ? CreateEngineCbxFromFile(FilePath()) : nullptr;
}
