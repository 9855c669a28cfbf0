/*
 * Opens EPUB books from fixture files and from archives built in memory, and checks the joined
 * HTML, properties, table of contents, images and single files read from them. A book comes from
 * CreateFromFile or CreateFromStream, which give null for input they refuse, and the test deletes
 * it at the end. Image records belong to the book, so their bytes are compared before that.
 * Further tests load images from several threads, watch for reports, and feed in damaged books
 * that merely have to be survived.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>

#include "base/ComStream.h"
#include "base/TempAllocator.h"
#include "engines/EngineBase.h"
#include "engines/EpubDoc.h"
#include "../Mutations.h"
#include "../TestFixtures.h"
#include "../base/ReportWatch.h"
#include "EbookTestUtil.h"

using Strs = std::vector<std::string>;

// Gives null if the fixture cannot be opened as a book. Otherwise the caller must delete the
// result.
static EpubDoc* OpenFixture(const char* name) {
    return EpubDoc::CreateFromFile(FixturePath(name).c_str());
}

TEST(EpubDoc, ReadsSpineMetadataAndNavigationDocument) {
    EpubDoc* doc = OpenFixture("ebook/nav.epub");
    ASSERT_TRUE(doc);
    std::string html = AsString(doc->GetHtmlData());
    const char* ch1 = "<pagebreak page_path=\"OEBPS/text/ch1.xhtml\" page_marker />";
    const char* ch2 = "<pagebreak page_path=\"OEBPS/text/ch 2.xhtml\" page_marker />";
    // the page named 200 more times in the spine is read once
    EXPECT_EQ(CountOf(html, ch1), 1u);
    // Both positions are real ones: the first marker was counted above, and a missing first marker
    // could not pass as an early one.
    EXPECT_LT(html.find(ch1), html.find(ch2));
    EXPECT_NE(html.find("Chapter one"), std::string::npos);
    // The two bytes are the UTF-8 form of an accented e, which windows-1252 stores as the single
    // byte E9, so the page was converted on loading.
    EXPECT_NE(html.find("caf\xC3\xA9"), std::string::npos); // declared windows-1252
    EXPECT_EQ(html.find("LOCKED"), std::string::npos);     // listed in encryption.xml
    // One marker for each of the two chapters. The locked page leaves no marker behind either.
    EXPECT_EQ(CountOf(html, "page_marker"), 2u);

    EXPECT_STREQ(doc->GetProperty(kPropTitle), "First & Title"); // the first title wins
    EXPECT_STREQ(doc->GetProperty(kPropAuthor), "Ann Author");
    EXPECT_STREQ(doc->GetProperty(kPropCreationDate), "2020-02-03");
    EXPECT_STREQ(doc->GetProperty(kPropModificationDate), "2024-01-02");
    EXPECT_STREQ(doc->GetProperty(kPropCopyright), "Free");
    // A property the book lacks is null, not an empty string.
    EXPECT_EQ(doc->GetProperty(kPropSubject), nullptr);
    EXPECT_TRUE(doc->IsRTL());
    EXPECT_EQ(doc->GetFileName(), FixturePath("ebook/nav.epub"));

    // the navigation document wins over the spine's NCX
    ASSERT_TRUE(doc->HasToc());
    EXPECT_FALSE(doc->isNcxToc);
    TocEntries toc;
    EXPECT_TRUE(doc->ParseToc(&toc));
    // Each entry reads title, link and level. The link keeps its %20, while the page marker above
    // has a plain space in the same path. An entry without a link is still reported, with a null
    // link.
    EXPECT_EQ(toc.entries, (Strs{"Chapter One|OEBPS/text/ch1.xhtml|1", "Section 1|OEBPS/text/ch%202.xhtml#s1|2",
                                 "Part without link|(null)|1"}));
    delete doc;
}

TEST(EpubDoc, ImagesLoadOnFirstUseAndStayPut) {
    EpubDoc* doc = OpenFixture("ebook/nav.epub");
    ASSERT_TRUE(doc);
    Strs ids;
    for (int i = 0; i < doc->images.Size(); i++) {
        ids.push_back(doc->images.At(i)->id);
        // Loading the book makes the records from the manifest but reads no image bytes. Those
        // come with the first GetImageData call.
        EXPECT_EQ(doc->images.At(i)->data, nullptr);
    }
    // the encrypted image gets no record
    EXPECT_EQ(ids, (Strs{"OEBPS/img/a.png", "OEBPS/img/b.gif"}));

    const char* page = "OEBPS/text/ch1.xhtml";
    // The source is resolved against the folder of the page: "../img/a.png" from OEBPS/text/
    // becomes OEBPS/img/a.png, the id of the first record.
    ImageData* a = doc->GetImageData("../img/a.png", page);
    ASSERT_TRUE(a);
    EXPECT_EQ(std::string((const char*)a->data, a->len), "PNG-A");
    // files outside the manifest are found in the archive and added
    for (int i = 0; i < 20; i++) {
        std::string src = "../img/more" + std::to_string(i) + ".png";
        ImageData* more = doc->GetImageData(src.c_str(), page);
        ASSERT_TRUE(more) << src;
        EXPECT_EQ(std::string((const char*)more->data, more->len), "PNG-MORE" + std::to_string(i));
    }
    // Twenty records were added since the first call. The same pointer must come back, and its
    // bytes must still be there, because callers hold on to a record while others are added.
    EXPECT_EQ(doc->GetImageData("../img/a.png", page), a);
    EXPECT_EQ(std::string((const char*)a->data, a->len), "PNG-A");
    EXPECT_EQ(doc->GetImageData("../img/none.png", page), nullptr);
    // '\\' turns into '/' once the source is resolved: it names a folder,
    // while "..\\" is no step up
    EXPECT_EQ(doc->GetImageData("img\\a.png", "OEBPS/other.xhtml"), a);
    EXPECT_EQ(doc->GetImageData("..\\img\\a.png", page), nullptr);

    EXPECT_EQ(TakeString(doc->GetFileData("../img/b.gif", page)), "GIF-B");
    EXPECT_EQ(doc->GetFileData("missing.css", page).d, nullptr);
    delete doc;
    ResetTempAllocator();
}

// threads that find and add images at the same time each get the right
// bytes, and one record per image
TEST(EpubDoc, ImagesFromSeveralThreads) {
    EpubDoc* doc = OpenFixture("ebook/nav.epub");
    ASSERT_TRUE(doc);
    std::vector<std::thread> threads;
    // Each thread writes to its own element, so the counters need no lock.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; t++) {
        // The thread number is copied, because the loop goes on changing t while the thread runs.
        threads.emplace_back([doc, t, &wrong] {
            for (int i = 0; i < 20; i++) {
                // All four threads ask for the same 20 images but start 5 apart. Thread 3 begins
                // at 15 and wraps round to 0 at i = 5, so images are both added and looked up
                // while other threads are at work.
                int n = (i + 5 * t) % 20;
                std::string src = "../img/more" + std::to_string(n) + ".png";
                ImageData* img = doc->GetImageData(src.c_str(), "OEBPS/text/ch1.xhtml");
                std::string want = "PNG-MORE" + std::to_string(n);
                wrong[t] += !img || std::string((const char*)img->data, img->len) != want;
            }
            DestroyTempAllocator();
        });
    }
    for (std::thread& th : threads) {
        // All threads must have ended before the counters are read and the book is deleted.
        th.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
    // Two records from the manifest and 20 added ones. The 80 requests must not leave a second
    // record for an image.
    EXPECT_EQ(doc->images.Size(), 2 + 20);
    delete doc;
}

TEST(EpubDoc, ReadsNcxTableOfContents) {
    EpubDoc* doc = OpenFixture("ebook/ncx.epub");
    ASSERT_TRUE(doc);
    std::string html = AsString(doc->GetHtmlData());
    // The whole text is compared, so this also shows that the pages follow each other in order
    // with nothing in between. The bytes D0 B6 are one Cyrillic letter in UTF-8.
    EXPECT_EQ(html,
              "<pagebreak page_path=\"p1.html\" page_marker /><html><body>Page \xD0\xB6 one</body></html>"
              "<pagebreak page_path=\"p2.html\" page_marker /><html><body>Page two</body></html>");
    EXPECT_STREQ(doc->GetProperty(kPropTitle), "Old Book");
    EXPECT_FALSE(doc->IsRTL());
    EXPECT_TRUE(doc->isNcxToc);
    TocEntries toc;
    EXPECT_TRUE(doc->ParseToc(&toc));
    EXPECT_EQ(toc.entries, (Strs{"Part & One|p1.html|1", "Sub|p1.html#sub|2", "Two|p2.html|1"}));
    delete doc;
}

TEST(EpubDoc, RefusesWhatIsNoBook) {
    EXPECT_EQ(OpenFixture("ebook/nocontainer.epub"), nullptr);
    EXPECT_EQ(OpenFixture("ebook/book.fb2"), nullptr);
    EXPECT_EQ(OpenFixture("ebook/missing.epub"), nullptr);
    EXPECT_EQ(EpubDoc::CreateFromStream(nullptr), nullptr);
    // A book without an archive can be constructed, but Load must refuse it, and HasToc must still
    // answer afterwards.
    EpubDoc noArchive(nullptr, nullptr);
    EXPECT_FALSE(noArchive.Load());
    EXPECT_FALSE(noArchive.HasToc());

    std::string bytes = ReadFixture("ebook/nav.epub");
    IStream* stream = CreateStreamFromData(ByteSlice((const u8*)bytes.data(), bytes.size()));
    EpubDoc* doc = EpubDoc::CreateFromStream(stream);
    // The test gives up its own reference at once. The book has to work without it, as the HasToc
    // call below shows.
    stream->Release();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->GetFileName(), nullptr);
    EXPECT_TRUE(doc->HasToc());
    delete doc;
    ResetTempAllocator();
}

// A page whose path holds a double quote is kept with a single quote in its
// marker, and reported; a file asked for without the page it belongs to is
// reported and not read.
TEST(EpubDoc, ReportsAQuotedPagePathAndAFileWithoutItsPage) {
    // The href holds the quote as %22, which is decoded to find the archive entry a"b.xhtml.
    std::string opf = "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\"><metadata/><manifest>"
                      "<item id=\"p\" href=\"a%22b.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
                      "<spine><itemref idref=\"p\"/></spine></package>";
    // Set up before the book is opened, since the first report is expected by the time its HTML
    // has been read.
    ReportWatch reports;
    IStream* stream = ZipStream({{"META-INF/container.xml", ReadFixture("ebook/parts/container.xml")},
                                 {"OEBPS/content file.opf", opf},
                                 {"OEBPS/a\"b.xhtml", "<p>quoted</p>"}});
    EpubDoc* doc = EpubDoc::CreateFromStream(stream);
    stream->Release();
    ASSERT_TRUE(doc);
    // A double quote in the path would end the page_path attribute early, hence the single quote
    // in the marker.
    EXPECT_EQ(AsString(doc->GetHtmlData()), "<pagebreak page_path=\"OEBPS/a'b.xhtml\" page_marker /><p>quoted</p>");
    EXPECT_EQ(reports.Count(), 1);
    EXPECT_EQ(reports.Last(), "str::FindChar(fullPath, '\"')");

    EXPECT_EQ(doc->GetFileData("a\"b.xhtml", nullptr).d, nullptr);
    EXPECT_EQ(reports.Count(), 2);
    // The report carries the text of the condition that raised it, which is the plain word true
    // here.
    EXPECT_EQ(reports.Last(), "true");
    delete doc;
    ResetTempAllocator();
}

TEST(EpubDoc, SurvivesDamagedBooks) {
    std::string container = ReadFixture("ebook/parts/container.xml");
    std::string opf = ReadFixture("ebook/parts/content.opf");
    std::string nav = ReadFixture("ebook/parts/nav.xhtml");
    std::string ncx = ReadFixture("ebook/parts/toc.ncx");
    std::string book = ReadFixture("ebook/nav.epub");
    ASSERT_FALSE(opf.empty());
    // A fixed seed gives the same damage on each run. All mutations draw from this one generator,
    // so adding, removing or moving a MutateInput call changes the input of those that follow.
    std::mt19937 rng(kMutationSeed);
    for (int i = 0; i < kMutationsPerFixture; i++) {
        TocEntries toc;
        std::string damagedNav = MutateInput(nav, rng);
        ParseEpubNavToc(damagedNav.c_str(), damagedNav.size(), "OEBPS/nav.xhtml", &toc);
        std::string damagedNcx = MutateInput(ncx, rng);
        ParseEpubNcxToc(damagedNcx.c_str(), damagedNcx.size(), "toc.ncx", &toc);

        // building the archive is the slow part: every fourth round
        if (i % 4 == 0) {
            // The container is damaged when i is a multiple of 32, one in eight of these rounds,
            // so that the other rounds get past it to the damaged package file. The braced lists
            // are evaluated from left to right, which keeps the order of the draws fixed.
            IStream* stream = ZipStream({
                {"META-INF/container.xml", i % 32 == 0 ? MutateInput(container, rng) : container},
                {"OEBPS/content file.opf", MutateInput(opf, rng)},
                {"OEBPS/nav.xhtml", MutateInput(nav, rng)},
                {"OEBPS/text/ch1.xhtml", "<p>x</p>"},
            });
            EpubDoc* doc = EpubDoc::CreateFromStream(stream);
            stream->Release();
            // Null is a valid outcome for a damaged book. One that does open must also get through
            // its contents and an image lookup.
            if (doc) {
                doc->ParseToc(&toc);
                doc->GetImageData("../img/a.png", "OEBPS/text/ch1.xhtml");
                delete doc;
            }
        }
        if (i % 4 == 2) {
            std::string damaged = MutateInput(book, rng);
            IStream* s = CreateStreamFromData(ByteSlice((const u8*)damaged.data(), damaged.size()));
            // CreateFromStream answers null for a null stream, and deleting null does nothing, so
            // the check for null is needed just for Release.
            delete EpubDoc::CreateFromStream(s);
            if (s) {
                s->Release();
            }
        }
        // Done in each round, so temporary memory does not pile up over the whole loop.
        ResetTempAllocator();
    }
}
