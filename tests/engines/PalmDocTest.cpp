/*
 * Turns PalmDoc and TealDoc text into HTML and compares the markup, the table of contents and the
 * loading of whole databases, then compares file kinds by pointer. ToHtml runs the bare converter
 * on a string, while TealDocFile supplies a database for PalmDoc, which goes through the record
 * reading as well. The last test sends damaged versions of both through the same two paths and
 * checks markup, size and heaps.
 */
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "base/StrConv.h"
#include "base/TempAllocator.h"
#include "engines/EbookKinds.h"
#include "engines/PalmDoc.h"
#include "../Mutations.h"
#include "../base/TempFolder.h"
#include "PdbBuilder.h"

using Strs = std::vector<std::string>;

// Titles are copied into toc because the local tocEntries ends with this function. The n-th title
// belongs to the anchor ToC!Entry!n.
static std::string ToHtml(const std::string& text, Strs* toc = nullptr) {
    Str html;
    StrVec tocEntries;
    PalmDocTextToHtml(text.data(), text.size(), html, tocEntries);
    if (toc) {
        for (char* s : tocEntries) {
            toc->push_back(s);
        }
    }
    // Passing the size keeps zero bytes, which damaged text may contain, from cutting the result
    // short.
    return std::string(html.Get(), html.Size());
}

// Heading levels do not follow FONT in order: 2 gives h1, a missing FONT h2, 1 gives h3 and 0
// gives h5. A lone \r becomes a line break except as the last character, where it stays as it is.
TEST(PalmDoc, TextBecomesHtml) {
    struct Case {
        const char* text;
        const char* html;
    } cases[] = {
        {"a&b<c>\"d\"", "a&amp;b&lt;c>\"d\""},
        {"l1\nl2", "l1\n<br>l2"},
        {"a\r\nb", "a\r\n<br>b"},
        {"a\rb", "a\n<br>b"},
        {"end\r", "end\r"},
        {"<HEADER TEXT=\"Title\" FONT=2>", "<h1>Title</h1>"},
        {"<header text='T'>", "<h2>T</h2>"},
        {"<HEADER TEXT=T FONT=0>", "<h5>T</h5>"},
        {"<HEADER TEXT=T FONT=1>", "<h3>T</h3>"},
        {"<HRULE>abc", "<hr>abc"},
        {"<LABEL NAME=\"n1\">", "<a name=\"n1\">"},
        {"<LINK TAG=\"n1\" TEXT=\"go\">", "<a href=\"#n1\">go</a>"},
        {"<LINK TAG=n1 TEXT=go FILE=other>x", "x"},
        {"<TEALPAINT SRC=pic>x", "x"},
        // kept as text: unknown, incomplete, too short or not a start tag
        {"<HEADERX TEXT=a>", "&lt;HEADERX TEXT=a>"},
        {"<HEADER FONT=1>", "&lt;HEADER FONT=1>"},
        {"<LABEL NAME=\"\">", "&lt;LABEL NAME=\"\">"},
        {"<LINK TAG=n1>", "&lt;LINK TAG=n1>"},
        {"<HRULE>", "&lt;HRULE>"},
        {"</HEADER TEXT=a>", "&lt;/HEADER TEXT=a>"},
        {"<HRULE/>and", "&lt;HRULE/>and"},
        {"<BOOKMARK NAME=\"unclosed>", "&lt;BOOKMARK NAME=\"unclosed>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToHtml(c.text), c.html) << c.text;
    }
}

TEST(PalmDoc, BookmarksMakeTheTableOfContents) {
    Strs toc;
    // Titles are stored with entities decoded, so "Ch &amp; 1" becomes "Ch & 1". The last BOOKMARK
    // has no NAME: it stays text and adds no entry.
    EXPECT_EQ(ToHtml("<BOOKMARK NAME=\"Ch &amp; 1\">one<BOOKMARK NAME=Two>two<BOOKMARK>", &toc),
                     "<a name=ToC!Entry!1>one<a name=ToC!Entry!2>two&lt;BOOKMARK>");
    EXPECT_EQ(toc, (Strs{"Ch & 1", "Two"}));
}

// One uncompressed text record (compression 1), with the header's length taken from the text so
// that the two agree.
static std::string TealDocFile() {
    std::string text = "Intro\n<BOOKMARK NAME=\"Start\">Cafe & more";
    return BuildPdb("TEXtTlDc", {PalmDocHeader(1, (uint32_t)text.size(), 1), text});
}

TEST(PalmDoc, LoadsDatabases) {
    PalmDoc doc("book.pdb");
    ASSERT_TRUE(doc.LoadFromData(HeapCopy(TealDocFile())));
    ByteSlice html = doc.GetHtmlData();
    EXPECT_EQ(std::string((const char*)html.d, html.size),
              "Intro\n<br><a name=ToC!Entry!1>Cafe &amp; more");
    EXPECT_STREQ(doc.GetFileName(), "book.pdb");
    EXPECT_EQ(doc.GetProperty("title"), nullptr);
    ASSERT_TRUE(doc.HasToc());
    TocRecorder rec;
    EXPECT_TRUE(doc.ParseToc(&rec));
    EXPECT_EQ(rec.entries, Strs{"Start|ToC!Entry!1|1"});

    // a Mobipocket book is decoded, then refused
    MobiHeaderFields f;
    // Replaces the default 2, since the text record holds plain bytes.
    f.compression = 1;
    PalmDoc mobi("book.pdb");
    EXPECT_FALSE(mobi.LoadFromData(HeapCopy(BuildPdb("BOOKMOBI", {MobiRecord0(f), "text"}))));
    PalmDoc garbage("x.pdb");
    EXPECT_FALSE(garbage.LoadFromData(HeapCopy("not a database at all, not even close to one")));

    TempFolder dir;
    std::wstring path = dir.dir + L"\\book.pdb";
    std::string file = TealDocFile();
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, file.data(), (DWORD)file.size(), &written, nullptr);
    // The file was opened without sharing, so it must be closed before CreateFromFile can open it.
    CloseHandle(h);
    PalmDoc* fromFile = PalmDoc::CreateFromFile(ToUtf8Temp(path.c_str()));
    ASSERT_TRUE(fromFile);
    EXPECT_TRUE(fromFile->HasToc());
    delete fromFile;
    EXPECT_EQ(PalmDoc::CreateFromFile(ToUtf8Temp((dir.dir + L"\\missing.pdb").c_str())), nullptr);
    ResetTempAllocator();
}

TEST(EbookKinds, CompareKindsByPointer) {
    EXPECT_TRUE(IsEpubKind(kindFileEpub));
    EXPECT_TRUE(IsFb2Kind(kindFileFb2));
    EXPECT_TRUE(IsFb2Kind(kindFileFb2z));
    EXPECT_TRUE(IsMobiKind(kindFileMobi));
    EXPECT_TRUE(IsPalmDocFileKind(GetKindByFileExt("book.PDB")));
    EXPECT_FALSE(IsMobiKind(kindFilePalmDoc));
    char copy[64];
    strcpy(copy, kindFileEpub); // the same text elsewhere is another kind
    EXPECT_FALSE(IsEpubKind(copy));
    EXPECT_FALSE(IsFb2Kind(nullptr));
}

// True when every '<' of html starts markup the conversion writes: the text
// in between has its '<' escaped. Tag values are copied as they stand, so the
// checker skips over them.
static bool OnlyOwnMarkup(const std::string& html) {
    struct Own {
        std::regex start;
        const char* valueEnd; // where the copied value ends; empty: no value
        size_t tail;          // bytes after valueEnd that close the markup
    };
    // Static, so the expressions are compiled once and not for each damaged text. The quote after
    // name= keeps LABEL anchors apart from contents anchors.
    static const Own kOwn[] = {
        {std::regex("^<(br|hr)>"), "", 0},
        {std::regex("^<a name=ToC!Entry![0-9]+>"), "", 0},
        {std::regex("^<h[1-6]>"), "</h", 2},
        {std::regex("^<a name=\""), "\">", 0},
        {std::regex("^<a href=\"#"), "</a>", 0},
    };
    size_t at = html.find('<');
    while (at != std::string::npos) {
        // 24 bytes hold the longest start: 18 for "<a name=ToC!Entry!", up to five digits and the
        // '>'.
        std::string rest = html.substr(at, 24);
        bool known = false;
        for (const Own& own : kOwn) {
            std::smatch m;
            if (!std::regex_search(rest, m, own.start)) {
                continue;
            }
            known = true;
            at += m.length(0);
            if (*own.valueEnd) {
                size_t end = html.find(own.valueEnd, at);
                if (end == std::string::npos) {
                    return false;
                }
                // For "<h1>T</h1>" the start ends at 4, "</h" is found at 5, and 3 + 2 more bytes
                // skip the level digit and '>', giving 10.
                at = end + strlen(own.valueEnd) + own.tail;
            }
            break;
        }
        if (!known) {
            return false;
        }
        at = html.find('<', at);
    }
    return true;
}

TEST(PalmDoc, SurvivesDamagedText) {
    std::string fixture = "<HEADER TEXT=\"T\" FONT=2>\r\n<BOOKMARK NAME='b&amp;'><LINK TAG=a TEXT=b><LABEL NAME=a>"
                          "<HRULE>&<TEALPAINT x>";
    // Both mutations in each round draw from this one generator, so an added draw changes every
    // later input.
    std::mt19937 rng(kMutationSeed);
    int loaded = 0;
    for (int i = 0; i < kMutationsPerFixture; i++) {
        std::string text = MutateInput(fixture, rng);
        std::string html = ToHtml(text);
        EXPECT_TRUE(OnlyOwnMarkup(html)) << html << " from " << text;
        // "&amp;" for '&' is the largest growth of plain text
        EXPECT_LE(html.size(), 5 * text.size() + 64) << text;
        PalmDoc doc("x.pdb");
        std::string file = MutateInput(TealDocFile(), rng);
        if (doc.LoadFromData(HeapCopy(file))) {
            loaded++;
            ByteSlice h = doc.GetHtmlData();
            EXPECT_TRUE(h.size == 0 || h.d != nullptr);
            EXPECT_LE(h.size, 16 * file.size() + 64);
            EXPECT_TRUE(ProcessHeapsValid());
        }
        ResetTempAllocator();
        // Stops at the first damaged heap, as later rounds would no longer show which text caused
        // it.
        ASSERT_TRUE(ProcessHeapsValid()) << text;
    }
    // Some files must load and some must be refused, or the loop would have exercised just one of
    // the two outcomes.
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, kMutationsPerFixture);
}
