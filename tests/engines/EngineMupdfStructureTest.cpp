// The MuPDF engine's document structure on generated PDFs: outline with
// embedded files, named destinations, page labels, attachments and the
// properties the properties window shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/StrUtil.h"
#include "engines/EngineMupdf.h"

#include "../TestFixtures.h"
#include "GeneratedPdfEngine.h"
#include "../base/LogCapture.h"

namespace {

EngineMupdf* OpenFixture(const char* name, PasswordUI* ui = nullptr) {
    auto e = new EngineMupdf();
    if (!e->Load(FixturePath(name).c_str(), ui)) {
        e->Release();
        return nullptr;
    }
    return e;
}

class UserPassword : public PasswordUI {
  public:
    char* GetPassword(const char*, const u8*, u8*, bool* saveKeyOut) override {
        *saveKeyOut = false;
        return str::Dup("user");
    }
};

std::string Labels(EngineMupdf* e) {
    std::string res;
    for (int i = 1; i <= e->PageCount(); i++) {
        res += std::string(i > 1 ? "," : "") + e->GetPageLabel(i);
    }
    return res;
}

} // namespace

// nested items, then the two embedded files as top-level items
TEST(EngineMupdfToc, OutlineWithAttachments) {
    EngineMupdf* e = OpenFixture("structure.pdf");
    ASSERT_TRUE(e);
    TocTree* toc = e->GetToc();
    ASSERT_TRUE(toc);
    EXPECT_EQ(toc, e->GetToc());
    TocItem* one = toc->root->child;
    ASSERT_TRUE(one);
    EXPECT_STREQ("One", one->title);
    EXPECT_EQ(1, one->pageNo);
    ASSERT_TRUE(one->child);
    EXPECT_STREQ("One.a", one->child->title);
    EXPECT_EQ(2, one->child->pageNo);
    TocItem* two = one->next;
    ASSERT_TRUE(two);
    EXPECT_STREQ("Two Tab", two->title);
    EXPECT_EQ(3, two->pageNo);
    TocItem* three = two->next;
    ASSERT_TRUE(three);
    EXPECT_STREQ("Three", three->title);
    EXPECT_EQ(5, three->pageNo);

    const char* names[] = {"a.txt", "b.txt"};
    TocItem* att = three->next;
    for (int i = 0; i < 2; i++) {
        ASSERT_TRUE(att);
        EXPECT_STREQ(names[i], att->title);
        IPageDestination* dest = att->GetPageDestination();
        ASSERT_TRUE(dest);
        EXPECT_EQ(kindDestinationLaunchAttachment, dest->GetKind());
        EXPECT_EQ(i + 1, dest->pageNo);
        // the position is not written as a ":N" suffix, which would name an object
        EXPECT_STREQ(e->FilePath(), dest->GetValue());
        att = att->next;
    }
    EXPECT_FALSE(att);
    e->Release();
}

// MuPDF refuses an outline whose Next chain loops: no outline, no hang
TEST(EngineMupdfToc, OutlineCycle) {
    EngineMupdf* e = OpenFixture("outline-cycle.pdf");
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->GetToc());
    e->Release();
}

TEST(EngineMupdfToc, NamedDestinations) {
    EngineMupdf* e = OpenFixture("structure.pdf");
    ASSERT_TRUE(e);
    IPageDestination* dest = e->GetNamedDest("chap3");
    ASSERT_TRUE(dest);
    EXPECT_EQ(kindDestinationScrollTo, dest->GetKind());
    EXPECT_EQ(3, dest->pageNo);
    EXPECT_FLOAT_EQ(10.f, dest->GetRect().x);
    EXPECT_FLOAT_EQ(50.f, dest->GetRect().y);
    delete dest;
    EXPECT_FALSE(e->GetNamedDest("nosuch"));
    e->Release();
}

TEST(EngineMupdfToc, Attachments) {
    EngineMupdf* e = OpenFixture("structure.pdf");
    ASSERT_TRUE(e);
    const char* expected[] = {nullptr, "first file", "second file!", nullptr};
    for (int n = 0; n <= 3; n++) {
        EmbeddedFileData f = EngineMupdfGetAttachment(e, n);
        ByteSlice d = f.data;
        if (expected[n]) {
            EXPECT_EQ(EmbeddedFileStatus::Ok, f.status) << n;
            EXPECT_EQ(std::string(expected[n]), std::string((char*)d.d, d.size)) << n;
        } else {
            EXPECT_EQ(EmbeddedFileStatus::Missing, f.status) << n;
            EXPECT_FALSE(d.d) << n;
        }
        free(d.d);
    }
    e->Release();
}

namespace {

// a deflate stream whose header check fails at once
const char* kNotDeflate = "this is no deflate data, only text that claims to be";

// the object number of an embedded file's row ("path:N"), -1 when none
int StreamNoOf(EngineMupdf* e, TocItem* item) {
    IPageDestination* dest = item ? item->GetPageDestination() : nullptr;
    if (!dest || dest->GetKind() != kindDestinationLaunchEmbedded) {
        return -1;
    }
    int n = -1;
    char* plain = SplitObjectNumberSuffix(dest->GetValue(), &n);
    EXPECT_STREQ(e->FilePath(), plain);
    str::Free(plain);
    return n;
}

struct EmbeddedSizeLimit {
    i64 prev = gMaxEmbeddedFileSize;
    explicit EmbeddedSizeLimit(i64 limit) {
        gMaxEmbeddedFileSize = limit;
    }
    ~EmbeddedSizeLimit() {
        gMaxEmbeddedFileSize = prev;
    }
};

// the status of reading the one annotation file of a document with it
EmbeddedFileStatus ReadOnlyAnnotationFile(const PdfEmbeddedFile& file, std::string* bytes) {
    EngineMupdf* e = OpenPdfText("tessary-embedded-one.pdf", MakePdfWithEmbeddedFiles({}, {file}));
    if (!e) {
        ADD_FAILURE() << "not opened";
        return EmbeddedFileStatus::Missing;
    }
    TocTree* toc = e->GetToc();
    int streamNo = StreamNoOf(e, toc ? toc->root->child : nullptr);
    EmbeddedFileData f = EngineMupdfGetEmbeddedFile(e, streamNo);
    EXPECT_EQ(f.status == EmbeddedFileStatus::Ok, f.data.d != nullptr);
    *bytes = f.data.d ? std::string((char*)f.data.d, f.data.size) : std::string();
    free(f.data.d);
    e->Release();
    return f.status;
}

} // namespace

// The files of annotations come after the name tree's, each once: a file
// the tree holds and a file two annotations share are not listed again.
// Their rows lead to no page and name the file's stream.
TEST(EngineMupdfEmbedded, AnnotationFilesFollowTheAttachmentsOnce) {
    std::string bin;
    for (int i = 0; i < 256; i++) {
        bin += (char)i;
    }
    EngineMupdf* e = OpenPdfText("tessary-embedded-list.pdf",
                                 MakePdfWithEmbeddedFiles({{"tree.txt", "tree data", ""}},
                                                          {{"report.bin", bin, ""},
                                                           {"broken.txt", kNotDeflate, "/Filter /FlateDecode"}}));
    ASSERT_TRUE(e);
    TocTree* toc = e->GetToc();
    ASSERT_TRUE(toc);
    std::vector<TocItem*> rows;
    for (TocItem* it = toc->root->child; it; it = it->next) {
        rows.push_back(it);
    }
    ASSERT_EQ(3u, rows.size());
    EXPECT_STREQ("tree.txt", rows[0]->title);
    EXPECT_EQ(kindDestinationLaunchAttachment, rows[0]->GetPageDestination()->GetKind());
    EXPECT_STREQ("report.bin", rows[1]->title);
    EXPECT_STREQ("broken.txt", rows[2]->title);
    for (TocItem* row : rows) {
        EXPECT_EQ(0, row->pageNo) << row->title;
    }
    EXPECT_STREQ("report.bin", rows[1]->GetPageDestination()->GetName());

    EmbeddedFileData report = EngineMupdfGetEmbeddedFile(e, StreamNoOf(e, rows[1]));
    EXPECT_EQ(EmbeddedFileStatus::Ok, report.status);
    EXPECT_EQ(bin, std::string((char*)report.data.d, report.data.size));
    free(report.data.d);
    EmbeddedFileData broken = EngineMupdfGetEmbeddedFile(e, StreamNoOf(e, rows[2]));
    EXPECT_EQ(EmbeddedFileStatus::Damaged, broken.status);
    EXPECT_FALSE(broken.data.d);
    // the page's content stream is no file of the document
    EmbeddedFileData content = EngineMupdfGetEmbeddedFile(e, 5);
    EXPECT_EQ(EmbeddedFileStatus::Missing, content.status);
    EXPECT_FALSE(content.data.d);
    EmbeddedFileData tree = EngineMupdfGetAttachment(e, 1);
    EXPECT_EQ(EmbeddedFileStatus::Ok, tree.status);
    EXPECT_EQ("tree data", std::string((char*)tree.data.d, tree.data.size));
    free(tree.data.d);
    e->Release();
}

namespace {

// a file attachment annotation written in the page's /Annots, its file in
// stream object streamNo
std::string InlineFileAnnot(const std::string& name, int streamNo) {
    return "<< /Type /Annot /Subtype /FileAttachment /Rect [50 600 70 620] /FS << /Type /Filespec /F (" + name +
           ") /EF << /F " + std::to_string(streamNo) + " 0 R >> >> >> ";
}

// one page with annots (a /Annots array's entries) and the streams of
// files, objects 4 on (the catalog, the page node and the page come first)
std::string OnePagePdf(const std::string& annots, const std::vector<std::string>& objectsFrom4) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>",
    };
    objects.insert(objects.end(), objectsFrom4.begin(), objectsFrom4.end());
    return AssemblePdf(objects);
}

const char* kFileStream = "<< /Type /EmbeddedFile /Length 1 >>\nstream\nx\nendstream";

std::vector<std::string> OutlineTitles(EngineMupdf* e) {
    std::vector<std::string> titles;
    TocTree* toc = e->GetToc();
    for (TocItem* it = toc ? toc->root->child : nullptr; it; it = it->next) {
        titles.push_back(it->title ? it->title : "");
    }
    return titles;
}

} // namespace

// A document can name any number of files in its annotations: the outline
// lists the first kMaxAnnotationFiles files, looked for in the first
// kMaxScannedAnnotations annotations, and no more (each document made
// small: one page, the annotations a few bytes each).
TEST(EngineMupdfEmbedded, AnnotationFilesAreListedUpToTheirCaps) {
    // one file past the files' cap
    std::string annots;
    std::vector<std::string> streams;
    for (int i = 1; i <= kMaxAnnotationFiles + 1; i++) {
        annots += InlineFileAnnot("f" + std::to_string(i) + ".txt", 3 + i);
        streams.push_back(kFileStream);
    }
    EngineMupdf* e = OpenPdfText("tessary-embedded-files-cap.pdf", OnePagePdf(annots, streams));
    ASSERT_TRUE(e);
    std::vector<std::string> titles = OutlineTitles(e);
    ASSERT_EQ((size_t)kMaxAnnotationFiles, titles.size());
    EXPECT_EQ("f1.txt", titles.front());
    EXPECT_EQ("f" + std::to_string(kMaxAnnotationFiles) + ".txt", titles.back());
    e->Release();

    // A file in the last annotation looked at and one in the next: the
    // annotations between them are one link, named again and again.
    annots = InlineFileAnnot("first.txt", 5);
    for (int i = 2; i < kMaxScannedAnnotations; i++) {
        annots += "4 0 R ";
    }
    annots += InlineFileAnnot("last-looked-at.txt", 6) + InlineFileAnnot("past-the-cap.txt", 7);
    std::string link = "<< /Type /Annot /Subtype /Link /Rect [50 50 100 60] /Border [0 0 0] >>";
    e = OpenPdfText("tessary-embedded-annots-cap.pdf",
                    OnePagePdf(annots, {link, kFileStream, kFileStream, kFileStream}));
    ASSERT_TRUE(e);
    EXPECT_EQ((std::vector<std::string>{"first.txt", "last-looked-at.txt"}), OutlineTitles(e));
    e->Release();
}

// A file is read only up to the size limit, and only as the document
// declares it: its size and its checksum.
TEST(EngineMupdfEmbedded, FilesAreBoundedAndCheckedAgainstWhatTheDocumentDeclares) {
    EmbeddedSizeLimit limit(1000);
    struct Case {
        PdfEmbeddedFile file;
        EmbeddedFileStatus status;
    } cases[] = {
        {{"a.txt", "hello", ""}, EmbeddedFileStatus::Ok},
        {{"a.txt", "", ""}, EmbeddedFileStatus::Ok},
        {{"a.txt", "hello", "/Params << /Size 5 >>"}, EmbeddedFileStatus::Ok},
        {{"a.txt", "hello", "/Params << /Size 9 >>"}, EmbeddedFileStatus::Damaged},
        {{"a.txt", "hello", "/Params << /CheckSum <5d41402abc4b2a76b9719d911017c592> >>"}, EmbeddedFileStatus::Ok},
        {{"a.txt", "hello", "/Params << /CheckSum <00000000000000000000000000000000> >>"},
         EmbeddedFileStatus::Damaged},
        {{"a.txt", kNotDeflate, "/Filter /FlateDecode"}, EmbeddedFileStatus::Damaged},
        {{"a.txt", std::string(1000, 'x'), ""}, EmbeddedFileStatus::Ok},
        {{"a.txt", std::string(1001, 'x'), ""}, EmbeddedFileStatus::TooLarge},
        // refused before it is read
        {{"a.txt", "hello", "/Params << /Size 5000000000 >>"}, EmbeddedFileStatus::TooLarge},
    };
    for (const Case& c : cases) {
        std::string bytes;
        EmbeddedFileStatus status = ReadOnlyAnnotationFile(c.file, &bytes);
        std::string what = c.file.streamKeys + " (" + std::to_string(c.file.data.size()) + " bytes)";
        EXPECT_EQ((int)c.status, (int)status) << what;
        if (c.status == EmbeddedFileStatus::Ok) {
            EXPECT_EQ(c.file.data, bytes) << what;
        }
    }
}

// An embedded PDF opens as a document of its own, named by the outer
// file's path and its stream's object number, and is read as a file to
// save is: one over the size limit does not open.
TEST(EngineMupdfEmbedded, AnEmbeddedPdfOpensByItsStreamWithinTheLimit) {
    std::string inner = MakeTextPdf({{"Inner one"}, {"Inner two"}});
    std::string path = TempPdfPath("tessary-embedded-open.pdf");
    ASSERT_TRUE(WritePdf(path.c_str(), MakePdfWithEmbeddedFiles({}, {{"inner.pdf", inner, ""}})));
    EngineMupdf* outer = new EngineMupdf();
    ASSERT_TRUE(outer->Load(path.c_str(), nullptr));
    TocTree* toc = outer->GetToc();
    int streamNo = StreamNoOf(outer, toc ? toc->root->child : nullptr);
    outer->Release();
    ASSERT_GT(streamNo, 0);
    std::string named = path + ":" + std::to_string(streamNo);
    struct Case {
        i64 limit;
        bool opens;
    } cases[] = {{kMaxEmbeddedFileSize, true}, {(i64)inner.size() - 1, false}};
    for (const Case& c : cases) {
        EmbeddedSizeLimit limit(c.limit);
        auto e = new EngineMupdf();
        EXPECT_EQ(c.opens, e->Load(named.c_str(), nullptr)) << c.limit;
        if (c.opens) {
            EXPECT_EQ(2, e->PageCount());
        }
        e->Release();
    }
    DeleteFileW(ToWStrTemp(path.c_str()));
}

TEST(EngineMupdfLabels, Styles) {
    struct {
        const char* file;
        bool hasLabels;
        const char* labels;
    } cases[] = {
        // the label tree's Kids name the tree itself
        {"structure.pdf", true, "i,ii,iii,iv,1,2"},
        {"labels-letters.pdf", true, "AA,BB,CC"},
        {"labels-lower.pdf", true, "aa,bb"},
        {"labels-prefix.pdf", true, "A-1,A-2"},
        {"labels-plain.pdf", false, "1,2"},
        {"labels-st5.pdf", true, "5,6"},
        // page 1 has no range; the range from page 10 lies beyond the end
        {"labels-late.pdf", true, ",I,II"},
        // The tree's bounds. Read once, the cycle's one plain range is no
        // labelling; read again through the cycle it would be several.
        {"labels-cycle.pdf", false, "1,2"},
        // depth stops 32 levels below the root
        {"labels-depth32.pdf", true, "I,II"},
        {"labels-depth33.pdf", false, "1,2"},
        // the range for page 1 comes after 10,000 others and is not read
        {"labels-many.pdf", true, ",,1"},
    };
    for (auto& c : cases) {
        EngineMupdf* e = OpenFixture(c.file);
        ASSERT_TRUE(e) << c.file;
        EXPECT_EQ(c.hasLabels, e->HasPageLabels()) << c.file;
        EXPECT_EQ(std::string(c.labels), Labels(e)) << c.file;
        e->Release();
    }
}

TEST(EngineMupdfLabels, PageByLabel) {
    EngineMupdf* e = OpenFixture("structure.pdf");
    ASSERT_TRUE(e);
    EXPECT_EQ(3, e->GetPageByLabel("iii"));
    EXPECT_EQ(6, e->GetPageByLabel("2"));
    // no page carries it: read as a number
    EXPECT_EQ(7, e->GetPageByLabel("7"));
    e->Release();
}

// letters for a start value near the int limit: bounded, and the number
// after the limit does not wrap around
TEST(EngineMupdfLabels, HugeStartValueIsBounded) {
    EngineMupdf* e = OpenFixture("labels-huge.pdf");
    ASSERT_TRUE(e);
    EXPECT_EQ(kMaxPageLabelLen, (int)str::Len(e->GetPageLabel(1)));
    // (2147483647 - 1) mod 26 is 22
    EXPECT_EQ('W', e->GetPageLabel(1)[0]);
    EXPECT_STREQ("", e->GetPageLabel(2));
    e->Release();
}

TEST(EngineMupdfProps, InfoAndFileStructure) {
    EngineMupdf* e = OpenFixture("structure.pdf");
    ASSERT_TRUE(e);
    EXPECT_STREQ("Structure test", e->GetProperty(kPropTitle));
    // an indirect Info value, its line break made a space
    EXPECT_STREQ("Copyright line", e->GetProperty(kPropCopyright));
    EXPECT_FALSE(e->GetProperty(kPropAuthor));
    EXPECT_STREQ("1.7", e->GetProperty(kPropPdfVersion));
    EXPECT_STREQ("tagged,PDFA1", e->GetProperty(kPropPdfFileStructure));
    EXPECT_STREQ("XFA", e->GetProperty(kPropUnsupportedFeatures));
    EXPECT_STREQ("Helvetica (Type1; Ansi)", e->GetProperty(kPropFontList));
    EXPECT_FALSE(e->IsLinearized());
    e->Release();

    e = OpenFixture("linearized.pdf");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->IsLinearized());
    EXPECT_STREQ("linearized,tagged,PDFA1", e->GetProperty(kPropPdfFileStructure));
    e->Release();
}

TEST(EngineMupdfProps, Aes256ExtensionLevel) {
    UserPassword ui;
    EngineMupdf* e = OpenFixture("aes256.pdf", &ui);
    ASSERT_TRUE(e);
    EXPECT_STREQ("1.7 Adobe Extension Level 8", e->GetProperty(kPropPdfVersion));
    EXPECT_FALSE(e->GetProperty(kPropPdfFileStructure));
    e->Release();
}

// A label cut at its length limit ends on a whole character.
TEST(EngineMupdfLabels, CutOnACharacterBoundary) {
    EngineMupdf* e = OpenFixture("labels-utf8.pdf");
    ASSERT_TRUE(e);
    std::string euros;
    for (int i = 0; i < 42; i++) {
        euros += "\xE2\x82\xAC";
    }
    // 128 bytes would end inside the 43rd euro sign
    EXPECT_EQ(euros, std::string(e->GetPageLabel(1)));
    e->Release();
}

namespace {
int CountTocItems(TocItem* item) {
    int n = 0;
    VisitTocTree(
        item, [](void* data, TocItem*) {
            (*(int*)data)++;
            return true;
        },
        &n);
    return n;
}
} // namespace

// An outline 70 levels deep keeps its first 64 levels; one of 100,010
// items keeps its first 100,000.
TEST(EngineMupdfToc, DepthAndLengthAreBounded) {
    EngineMupdf* e = OpenFixture("outline-deep.pdf");
    ASSERT_TRUE(e);
    TocTree* toc = e->GetToc();
    ASSERT_TRUE(toc);
    int depth = 0;
    TocItem* last = nullptr;
    for (TocItem* it = toc->root->child; it; it = it->child) {
        depth++;
        last = it;
    }
    EXPECT_EQ(64, depth);
    ASSERT_TRUE(last);
    EXPECT_STREQ("L64", last->title);
    e->Release();

    e = OpenFixture("outline-long.pdf");
    ASSERT_TRUE(e);
    toc = e->GetToc();
    ASSERT_TRUE(toc);
    EXPECT_EQ(100000, CountTocItems(toc->root->child));
    EXPECT_EQ(2, toc->root->child->pageNo);
    e->Release();
}

// the objects MuPDF holds parsed in memory, of the document's xref
static int ResidentObjects(EngineMupdf* e, int* totalOut) {
    fz_context* ctx = e->CtxForCurrentThread();
    int resident = 0;
    *totalOut = 0;
    EnterCriticalSection(e->docLock);
    fz_try(ctx) {
        *totalOut = pdf_xref_len(ctx, e->pdfdoc);
        for (int i = 1; i < *totalOut; i++) {
            resident += pdf_get_xref_entry_no_null(ctx, e->pdfdoc, i)->obj ? 1 : 0;
        }
    }
    fz_catch(ctx) {
        ADD_FAILURE() << fz_caught_message(ctx);
    }
    LeaveCriticalSection(e->docLock);
    return resident;
}

// The open reads the whole outline (100,010 items here) and every page's
// box. MuPDF would keep each object it parsed for the document's life;
// they go once the open has read them, and the outline, the pages and
// their text are all there as before.
TEST(EngineMupdfToc, ObjectsReadByTheOpenDoNotStayInMemory) {
    EngineMupdf* e = OpenFixture("outline-long.pdf");
    ASSERT_TRUE(e);
    int total = 0;
    int resident = ResidentObjects(e, &total);
    EXPECT_GT(total, 100000);
    EXPECT_LT(resident, 50) << "of " << total;

    TocTree* toc = e->GetToc();
    ASSERT_TRUE(toc);
    EXPECT_EQ(100000, CountTocItems(toc->root->child));
    EXPECT_EQ(2, toc->root->child->pageNo);
    EXPECT_FALSE(e->PageMediabox(2).IsEmpty());
    PageText text = e->ExtractPageText(2);
    EXPECT_TRUE(text.text);
    text.Free();
    e->Release();
}

namespace {

constexpr int kLongPages = 200;
// pages with a file attachment, in the first, a middle and the last of the
// chunks the rest of a long document is read in
const std::vector<int> kFilePages = {3, 70, 150, 200};

// the PDF at path opened as the viewer opens it, its rest still to read
EngineMupdf* OpenWithTheRestLater(const std::string& path) {
    EngineMupdfSetOpenRestLater(true);
    auto e = new EngineMupdf();
    bool loaded = e->Load(path.c_str(), nullptr);
    EngineMupdfSetOpenRestLater(false);
    if (!loaded || !e->restOfDocumentPending) {
        ADD_FAILURE() << "not opened with its rest to read: " << path;
        e->Release();
        return nullptr;
    }
    return e;
}

// The outline of a MakeLongPdfWithAnnotationFiles document with files on
// filePages once its rest is read: its item, then each page's file, in
// page order, with its bytes.
void ExpectLongPdfOutline(EngineMupdf* e, const std::vector<int>& filePages) {
    TocTree* toc = e->GetToc();
    ASSERT_TRUE(toc);
    std::vector<TocItem*> rows;
    for (TocItem* it = toc->root->child; it; it = it->next) {
        rows.push_back(it);
    }
    ASSERT_EQ(filePages.size() + 1, rows.size());
    EXPECT_STREQ(kLongPdfOutlineTitle, rows[0]->title);
    for (size_t i = 0; i < filePages.size(); i++) {
        TocItem* row = rows[i + 1];
        EXPECT_EQ(LongPdfFileName(filePages[i]), row->title);
        EmbeddedFileData f = EngineMupdfGetEmbeddedFile(e, StreamNoOf(e, row));
        EXPECT_EQ(EmbeddedFileStatus::Ok, f.status) << row->title;
        EXPECT_EQ(LongPdfFileData(filePages[i]), std::string((char*)f.data.d, f.data.size)) << row->title;
        free(f.data.d);
    }
}

} // namespace

// A long document opened as the viewer opens it lists the files of its
// pages' annotations once the rest is read, after its outline: each file
// once, in page order, its bytes still readable after the objects read on
// the way were dropped. Also when the page tree is one the rest's walk
// cannot read (a page with its type blanked out), and MuPDF's lookups find
// the pages.
TEST(EngineMupdfEmbedded, ALongDocumentListsItsAnnotationFilesWithTheRest) {
    for (bool walkable : {true, false}) {
        std::string pdf = MakeLongPdfWithAnnotationFiles(kLongPages, kFilePages);
        if (!walkable) {
            ASSERT_TRUE(BlankPageType(pdf, 50));
        }
        std::string path = TempPdfPath("tessary-long-annotation-files.pdf");
        ASSERT_TRUE(WritePdf(path.c_str(), pdf));
        EngineMupdf* e = OpenWithTheRestLater(path);
        ASSERT_TRUE(e);
        EngineMupdfReadRestOfDocument(e);
        SCOPED_TRACE(walkable ? "walkable" : "not walkable");
        ExpectLongPdfOutline(e, kFilePages);
        e->Release();
        DeleteFileA(path.c_str());
    }
}

namespace {

// how often the rest's read dropped what it parsed, as its log line says
// (-1 when the line is not there)
int RestReadDrops(const std::string& log) {
    const char* marker = "parsed dropped ";
    size_t at = log.find(marker);
    return at == std::string::npos ? -1 : atoi(log.c_str() + at + strlen(marker));
}

} // namespace

// Each drop of what the read parsed walks all of the document's objects, so
// a document of many chunks (5,000 pages: 79 chunks of 64) drops no more
// than 64 times: one drop a chunk made a 100,000-page read walk its objects
// 1,563 times. Its pages and files come whole all the same: files in the
// first chunk, in a chunk between two drops, far down and in the last.
TEST(EngineMupdfEmbedded, AReadOfManyChunksDropsWhatItParsedAtMost64Times) {
    const int pages = 5000;
    const std::vector<int> filePages = {3, 150, 2500, pages};
    std::string path = TempPdfPath("tessary-many-chunks.pdf");
    ASSERT_TRUE(WritePdf(path.c_str(), MakeLongPdfWithAnnotationFiles(pages, filePages)));
    EngineMupdf* e = OpenWithTheRestLater(path);
    ASSERT_TRUE(e);
    LogCapture log;
    EngineMupdfReadRestOfDocument(e);
    int drops = RestReadDrops(log.Text());
    EXPECT_GE(drops, 1) << log.Text();
    EXPECT_LE(drops, 64);

    EXPECT_EQ(pages, e->PageCount());
    for (int pageNo : {1, 64, 65, 2500, pages}) {
        RectF box = e->PageMediabox(pageNo);
        EXPECT_EQ(RectF(0, 0, 612, 792), box) << "page " << pageNo;
    }
    ExpectLongPdfOutline(e, filePages);
    e->Release();
    DeleteFileA(path.c_str());
}
