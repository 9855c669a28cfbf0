/*
 * Checks what HtmlDoc reads from a single HTML page and which resources it will fetch for it.
 * Properties come from the head of the page, while images and files are named by URLs, either data
 * URLs that carry their own bytes or paths resolved against the page's folder. GetImageData keeps
 * what it loaded in images, whereas LoadUrl hands out bytes that the caller must free. Much of the
 * table below is about paths that must yield nothing.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/TempAllocator.h"
#include "engines/EngineBase.h"
#include "engines/HtmlDoc.h"
#include "../Mutations.h"
#include "../TestFixtures.h"
#include "EbookTestUtil.h"

TEST(HtmlDoc, ReadsTitleAndMetaBeforeTheBody) {
    HtmlDoc* doc = HtmlDoc::CreateFromFile(FixturePath("ebook/html/page.html").c_str());
    ASSERT_TRUE(doc);
    EXPECT_STREQ(doc->GetProperty(kPropTitle), "Page & Title");
    EXPECT_STREQ(doc->GetProperty(kPropAuthor), "Jane & John");
    EXPECT_STREQ(doc->GetProperty(kPropCreationDate), "2022");
    EXPECT_STREQ(doc->GetProperty(kPropCopyright), "(c) me");
    // An exact count, so a meta element that is wrongly taken for a property also fails the test.
    EXPECT_EQ(doc->props.Count(), 4);
    // The page is handed out byte for byte as it is in the file; reading the properties does not
    // alter it.
    EXPECT_EQ(AsString(doc->GetHtmlData()), ReadFixture("ebook/html/page.html"));
    EXPECT_EQ(doc->GetFileName(), FixturePath("ebook/html/page.html"));
    EXPECT_EQ(HtmlDoc::CreateFromFile(FixturePath("ebook/html/missing.html").c_str()), nullptr);
    delete doc;
}

TEST(HtmlDoc, ImagesComeFromDataUrlsAndFilesBesideThePage) {
    HtmlDoc* doc = HtmlDoc::CreateFromFile(FixturePath("ebook/html/page.html").c_str());
    ASSERT_TRUE(doc);
    ImageData* inline_ = doc->GetImageData("data:image/png;base64,QUJD");
    ASSERT_TRUE(inline_);
    EXPECT_EQ(std::string((const char*)inline_->data, inline_->len), "ABC");
    ImageData* pic = doc->GetImageData("img/pic.png");
    ASSERT_TRUE(pic);
    EXPECT_EQ(std::string((const char*)pic->data, pic->len), "PICTURE");
    // Asking again returns the same pointer, so the image stays owned by the document and must not
    // be freed by the caller.
    EXPECT_EQ(doc->GetImageData("img/pic.png"), pic);
    EXPECT_EQ(doc->GetImageData("data:image/png;base64,QUJD"), inline_);
    // the file above the page's folder exists, but is not the page's to read
    EXPECT_EQ(doc->GetImageData("../secret.png"), nullptr);
    // Two images after five requests: neither the repeats nor the refused path added an entry.
    EXPECT_EQ(doc->images.Size(), 2);
    delete doc;
    ResetTempAllocator();
}

TEST(HtmlDoc, LoadUrlReadsOnlyInsideThePagesFolder) {
    HtmlDoc doc(FixturePath("ebook/html/page.html").c_str());
    // Percent escapes and backslashes are understood, and a fragment is dropped, so several
    // spellings reach the same picture. A path with .. is refused even when it would end inside
    // the folder, as img/../img/pic.png would. Windows device names are refused with an extension,
    // in a subfolder or before a trailing blank.
    struct Case {
        const char* url;
        const char* bytes; // null: nothing is read
    } cases[] = {
        {"data:image/png;base64,QUJD", "ABC"},
        {"data:;base64,QUJD", "ABC"},
        {"data:,hello", "hello"},
        {"data:text/plain;charset=x;base64,QUJD", "ABC"},
        {"data:text/plain,QUJD", "QUJD"},
        {"data:hello", nullptr},
        // only "data:" written so is a data URL; another spelling is another scheme
        {"DATA:,hello", nullptr},
        {"img/pic.png", "PICTURE"},
        {"img\\pic.png", "PICTURE"},
        {"img/pic.png#frag", "PICTURE"},
        {"img%2Fpic.png", "PICTURE"},
        {"../secret.png", nullptr},
        {"%2e%2e/secret.png", nullptr},
        {"img/../../secret.png", nullptr},
        {"img/../img/pic.png", nullptr},
        {"C:/x.png", nullptr},
        {"C:secret.png", nullptr},
        {"/secret.png", nullptr},
        {"\\\\server\\share\\x.png", nullptr},
        {"//server/share/x.png", nullptr},
        {"\\\\?\\C:\\x.png", nullptr},
        {"http://example.com/x.png", nullptr},
        {"CON", nullptr},
        {"img/nul.png", nullptr},
        {"com1.txt", nullptr},
        {"LPT9", nullptr},
        {"con .txt", nullptr},
        {"img/pic.png.", nullptr},
        {"img/huge.bin", nullptr}, // at the size limit
        {"img/missing.png", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        ByteSlice d = doc.LoadUrl(c.url);
        if (!c.bytes) {
            EXPECT_EQ(d.d, nullptr) << c.url;
            // Does nothing for the expected null, but releases the bytes if a URL was read against
            // expectation.
            free(d.d);
            continue;
        }
        EXPECT_EQ(TakeString(d), c.bytes) << c.url;
    }
    EXPECT_EQ(TakeString(doc.GetFileData("img/pic.png")), "PICTURE");
    EXPECT_TRUE(IsSafeRelativePath("a/b.c/d e.png"));
    // Starts with the letters of the device CON but is an ordinary name: the whole name before the
    // dot counts, not its beginning.
    EXPECT_TRUE(IsSafeRelativePath("console.png"));
    ResetTempAllocator();
}

TEST(HtmlDoc, SurvivesDamagedPages) {
    std::string page = ReadFixture("ebook/html/page.html");
    ASSERT_FALSE(page.empty());
    std::mt19937 rng(kMutationSeed);
    for (int i = 0; i < kMutationsPerFixture; i++) {
        std::string damaged = MutateInput(page, rng);
        HtmlDoc doc("Z:\\nowhere\\page.html");
        doc.LoadFromText(damaged.data(), damaged.size());
        // Asked whether or not the damaged page loaded, since a data URL needs nothing from the
        // page.
        doc.GetImageData(MutateInput("data:image/png;base64,QUJD", rng).c_str());
        ResetTempAllocator();
    }
}
