// The comic-book engine on generated archives of every format: page order,
// metadata from ComicInfo.xml and ComicBookInfo JSON, refused archives, and
// renders racing the UI thread's box requests.
#include <string>

#include "base/ComStream.h"
#include "engines/EngineCbx.h"
#include "engines/EngineCreate.h"

#include "../TestFixtures.h"
#include "ImageEngineTestUtil.h"

void RaceBoxesAgainstRenders(const char* fixture, int pages);

namespace {

EngineBase* OpenComic(const char* name) {
    return CreateEngineFromFile(FixturePath(name).c_str(), nullptr);
}

} // namespace

TEST(EngineCbx, EveryFormatHasThePagesInNaturalOrder) {
    struct Case {
        const char* name;
        const char* ext;
    } cases[] = {
        {"comic/comic.cbz", ".cbz"},     {"comic/comic.cbr", ".cbr"},   {"comic/comic.cb7", ".cb7"},
        {"comic/comic.cbt", ".cbt"},     {"comic/comic-tar.tar", ".cbt"},
        // the content decides: a ZIP named .cbr is a ZIP
        {"comic/zip-named.cbr", ".cbz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnginePtr e(OpenComic(c.name));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->kind, kindEngineComicBooks);
        EXPECT_STREQ(e->defaultExt, c.ext);
        // 9.jpg, 10.jpg, cover.png; not "__MACOSX/._9.jpg", not notes.txt
        ASSERT_EQ(e->PageCount(), 3);
        EXPECT_EQ(e->PageMediabox(1), RectF(0, 0, 20, 30));
        EXPECT_EQ(e->PageMediabox(2), RectF(0, 0, 30, 40));
        EXPECT_EQ(e->PageMediabox(3), RectF(0, 0, 50, 60));
        COLORREF c3 = RenderedCenter(e.e, 3);
        EXPECT_EQ(c3, RGB(0, 0, 255));
        COLORREF c1 = RenderedCenter(e.e, 1);
        EXPECT_GT(GetRValue(c1), 240);
        EXPECT_LT(GetGValue(c1), 16);
        TocTree* toc = e->GetToc();
        ASSERT_TRUE(toc);
        EXPECT_STREQ(toc->root->ChildAt(0)->title, "9.jpg");
        EXPECT_STREQ(toc->root->ChildAt(2)->title, "cover.png");
        EnginePtr clone(e->Clone());
        ASSERT_TRUE(clone);
        EXPECT_EQ(clone->PageCount(), 3);
    }
}

TEST(EngineCbx, RefusedArchives) {
    // an OPC package, no images, a TAR under a name that is not a TAR's
    for (const char* name : {"comic/opc.cbz", "comic/noimages.cbz", "comic/tar-named.cbz.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(EnginePtr(CreateEngineCbxFromFile(FixturePath(name).c_str())));
    }
}

TEST(EngineCbx, MetadataFromComicInfoAndJson) {
    EnginePtr e(OpenComic("comic/comic.cbz"));
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->GetProperty(kPropTitle), "Tom & Jerry");
    // Writer and Penciller, then the JSON credit whose "primary" is false
    EXPECT_STREQ(e->GetProperty(kPropAuthor), "Ann Writer, Bob Pencil, Cy Colour");
    // the JSON repeats the year: the date does not grow
    EXPECT_STREQ(e->GetProperty(kPropCreationDate), "3/2010");
    EXPECT_STREQ(e->GetProperty(kPropSubject), "A short story");
    EXPECT_STREQ(e->GetProperty(kPropCreatorApp), "Scanner/1.0");
    EXPECT_STREQ(e->GetProperty(kPropModificationDate), "2011-01-02");
    EXPECT_EQ(e->GetProperty(kPropPdfVersion), nullptr);

    EnginePtr same(OpenComic("comic/same-person.cbz"));
    ASSERT_TRUE(same);
    EXPECT_STREQ(same->GetProperty(kPropAuthor), "Ann Writer");
}

// the date as month and year, the year alone or the month alone; a month
// that comes after the year still counts when everything else is known
TEST(EngineCbx, CreationDateFromMonthAndYear) {
    struct Case {
        const char* name;
        const char* date;
    } cases[] = {
        {"comic/comic.cbz", "3/2010"},
        {"comic/month-only.cbz", "3"},
        {"comic/year-then-month.cbz", "3/2010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnginePtr e(OpenComic(c.name));
        ASSERT_TRUE(e);
        EXPECT_STREQ(e->GetProperty(kPropCreationDate), c.date);
    }
}

TEST(EngineCbx, VisitorComposesTheDateOnce) {
    ComicBookInfoVisitor v;
    v.Visit("/ComicBookInfo/1.0/publicationYear", "2010", json::Type::Number);
    v.ComposeDate();
    EXPECT_STREQ(v.date, "/2010");
    v.Visit("/ComicBookInfo/1.0/publicationMonth", "3", json::Type::Number);
    v.Visit("/ComicBookInfo/1.0/publicationYear", "2010", json::Type::Number);
    v.ComposeDate();
    v.ComposeDate();
    EXPECT_STREQ(v.date, "3/2010");
}

TEST(EngineCbx, OpensFromAStreamAndGivesItsBytesBack) {
    std::string zip = ReadFixture("comic/comic.cbz");
    IStream* stream = CreateStreamFromData(ByteSlice((const u8*)zip.data(), zip.size()));
    ASSERT_TRUE(stream);
    EnginePtr e(CreateEngineCbxFromStream(stream));
    stream->Release();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->PageCount(), 3);
    EXPECT_EQ(e->PageMediabox(3), RectF(0, 0, 50, 60));
    ByteSlice data = e->GetFileData();
    EXPECT_EQ(std::string((const char*)data.d, data.size), zip);
    free(data.d);
    EXPECT_EQ(RenderedCenter(e.e, 3), RGB(0, 0, 255));
}

TEST(EngineCbx, UiThreadAsksBoxesWhileAWorkerRenders) {
    RaceBoxesAgainstRenders("comic/twelve.cbz", 12);
}
