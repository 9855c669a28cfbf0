/*
 * Checks how Fb2Doc turns a FictionBook file into the markup, properties, images and table of
 * contents that the rest of the program reads. Books come in by path, by stream or as text in
 * memory, and each way ends in the same getters. Loading has to succeed before those are asked:
 * the factories return null for a refused book, while LoadFromText returns false on an object the
 * test already owns. The last test feeds damaged copies of a fixture through the same calls and
 * only requires that they return.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/ComStream.h"
#include "base/TempAllocator.h"
#include "engines/EngineBase.h"
#include "engines/Fb2Doc.h"
#include "../Mutations.h"
#include "../TestFixtures.h"
#include "EbookTestUtil.h"

using Strs = std::vector<std::string>;

// What GetXmlData gives for the fixture book, plain or zipped: the body elements alone, joined by
// a pagebreak element, with description and binaries left out.
static const char kBodies[] =
    "<body><title><p>Chapter 1</p></title><section><title><p>One</p></title><p>Text</p><section><title><p>Deep</p>"
    "</title></section></section></body><pagebreak /><body name=\"notes\"><section><title><p>Note</p><p>two</p>"
    "</title></section></body>";

TEST(Fb2Doc, ReadsBodiesMetadataImagesAndTitles) {
    Fb2Doc* doc = Fb2Doc::CreateFromFile(FixturePath("ebook/book.fb2").c_str());
    ASSERT_TRUE(doc);
    EXPECT_EQ(AsString(doc->GetXmlData()), kBodies);
    EXPECT_FALSE(doc->IsZipped());
    // declared windows-1251
    EXPECT_STREQ(doc->GetProperty(kPropTitle), "\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0 & Title");
    // title-info's author wins over document-info's, which came first
    EXPECT_STREQ(doc->GetProperty(kPropAuthor), "Ivan Petrov");
    EXPECT_STREQ(doc->GetProperty(kPropCreationDate), "1999-01-01");
    EXPECT_STREQ(doc->GetProperty(kPropModificationDate), "2021-05-05");
    EXPECT_STREQ(doc->GetProperty(kPropCreatorApp), "FB Tool");

    ImageData* cover = doc->GetCoverImage();
    ASSERT_TRUE(cover);
    // The id carries a leading #, the form in which a link inside the book names its image, so
    // lookups by GetImageData need it too.
    EXPECT_STREQ(cover->id, "#cover.jpg");
    EXPECT_EQ(std::string((const char*)cover->data, cover->len), "COVER");
    EXPECT_EQ(doc->images.Size(), 1); // the binary that is no Base64 adds nothing
    EXPECT_EQ(doc->GetImageData("#bad.png"), nullptr);

    ASSERT_TRUE(doc->HasToc());
    TocEntries toc;
    EXPECT_TRUE(doc->ParseToc(&toc));
    // Each entry reads title, target and depth. Depth follows the nesting, not the presence of
    // titles: the notes body has no title of its own, yet its section still sits at depth 1. The
    // two paragraphs of that title are joined by a blank, and the numbering runs on from one body
    // to the next.
    EXPECT_EQ(toc.entries, (Strs{"Chapter 1|ToC!Entry!1|0", "One|ToC!Entry!2|1", "Deep|ToC!Entry!3|2",
                                 "Note two|ToC!Entry!4|1"}));
    delete doc;
    ResetTempAllocator();
}

TEST(Fb2Doc, ZippedBookIsTheOnlyBookInside) {
    struct Case {
        const char* name;
        bool loads;
    } cases[] = {
        {"ebook/book.fb2.zip", true}, // one entry
        {"ebook/withurl.fbz", true},  // a book beside a .url file
        {"ebook/notes.fbz", true},    // the one entry, whatever its name
        {"ebook/two.fbz", false},     // two books
        {"ebook/other.fbz", false},   // a book beside another file
        {"ebook/missing.fbz", false},
    };
    for (const Case& c : cases) {
        Fb2Doc* doc = Fb2Doc::CreateFromFile(FixturePath(c.name).c_str());
        // Compares success itself, so a book that loads against expectation fails the test just as
        // a refused one does.
        EXPECT_EQ(doc != nullptr, c.loads) << c.name;
        if (doc) {
            EXPECT_TRUE(doc->IsZipped());
            EXPECT_EQ(AsString(doc->GetXmlData()), kBodies);
            EXPECT_TRUE(doc->GetCoverImage());
        }
        delete doc;
    }

    // from a stream only a one-entry archive is taken
    for (const char* name : {"ebook/book.fb2.zip", "ebook/book.fb2", "ebook/withurl.fbz"}) {
        std::string bytes = ReadFixture(name);
        IStream* stream = CreateStreamFromData(ByteSlice((const u8*)bytes.data(), bytes.size()));
        Fb2Doc* doc = Fb2Doc::CreateFromStream(stream);
        stream->Release();
        // withurl.fbz loads by path above but not here, and the unzipped book is refused as a
        // stream as well.
        EXPECT_EQ(doc != nullptr, std::string(name) == "ebook/book.fb2.zip") << name;
        delete doc;
    }
    ResetTempAllocator();
}

TEST(Fb2Doc, BodyNestingAndDescriptionEdges) {
    // A null author means that the property is absent. An empty body element adds neither text nor
    // a pagebreak, as the case with <body/> shows, and the author's markup is dropped with its
    // runs of blanks collapsed: " Only  <b>Doc</b> " becomes "Only Doc".
    struct Case {
        const char* text;
        const char* xml;
        const char* author;
    } cases[] = {
        // stray end tags outside a body change nothing
        {"<FictionBook></body><body><p>a</p></body></body><body><p>b</p></body>",
         "<body><p>a</p></body><pagebreak /><body><p>b</p></body>", nullptr},
        {"<body><body>in</body></body><body>next</body>", "<body><body>in</body></body><pagebreak /><body>next</body>",
         nullptr},
        {"<fb:body xmlns:fb='x'>ns</fb:body>", "<fb:body xmlns:fb='x'>ns</fb:body>", nullptr},
        // document-info's author counts when title-info has none
        {"<document-info><author> Only  <b>Doc</b> </author></document-info><body/><body>x</body>", "<body>x</body>",
         "Only Doc"},
        {"<title-info><author>T</author></title-info><document-info><author>D</author></document-info><body>x</body>",
         "<body>x</body>", "T"},
        {"<title-info><author> </author></title-info><body>x</body>", "<body>x</body>", nullptr},
    };
    for (const Case& c : cases) {
        Fb2Doc doc("test.fb2");
        EXPECT_TRUE(doc.LoadFromText(c.text, strlen(c.text))) << c.text;
        EXPECT_EQ(AsString(doc.GetXmlData()), c.xml) << c.text;
        // EXPECT_STREQ accepts null on both sides, and a null matches only a null, so an empty
        // string in place of a missing author would fail.
        EXPECT_STREQ(doc.GetProperty(kPropAuthor), c.author) << c.text;
        EXPECT_FALSE(doc.HasToc());
    }
    Fb2Doc empty("test.fb2");
    // 21 is the full length of the text. A stray end tag is no body, and without any body the load
    // fails.
    EXPECT_FALSE(empty.LoadFromText("<description/></body>", 21));
    ResetTempAllocator();
}

TEST(Fb2Doc, SurvivesDamagedBooks) {
    std::string book = ReadFixture("ebook/book.fb2");
    ASSERT_FALSE(book.empty());
    std::mt19937 rng(kMutationSeed);
    for (int i = 0; i < kMutationsPerFixture; i++) {
        std::string damaged = MutateInput(book, rng);
        Fb2Doc doc("damaged.fb2");
        // Only a book that loaded is asked for its contents and cover; a refusal is an equally
        // good outcome here.
        if (doc.LoadFromText(damaged.data(), damaged.size())) {
            TocEntries toc;
            doc.ParseToc(&toc);
            doc.GetCoverImage();
        }
        // Reset on each round, so that temporary strings do not pile up over the whole run.
        ResetTempAllocator();
    }
}
