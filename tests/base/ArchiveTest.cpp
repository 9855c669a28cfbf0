// The archive reader over fixtures made by tests/fixtures/make_archive_fixtures.py:
// the same four entries as ZIP, 7z, TAR and RAR (RAR 4, stored, built by hand).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Archive.h"
#include "base/ComStream.h"

#include "../TestFixtures.h"
#include "ReportWatch.h"

namespace {

const std::string kHello = [] {
    std::string s;
    for (int i = 0; i < 20; i++) {
        s += "Hello from an archive\n";
    }
    return s;
}();

using ArchivePtr = std::unique_ptr<MultiFormatArchive>;

// Keeps the order in which the archive lists its entries, so comparing the result with a list
// checks the order as well as the names.
std::vector<std::string> EntryNames(MultiFormatArchive* archive) {
    std::vector<std::string> names;
    for (auto* fi : archive->GetFileInfos()) {
        names.push_back(fi->name);
    }
    return names;
}

// the entry as text; checks the 3 zero bytes that follow non-empty data
std::string EntryText(MultiFormatArchive* archive, const char* name) {
    ByteSlice d = archive->GetFileDataByName(name);
    if (!d.d) {
        return "<none>";
    }
    EXPECT_EQ(d.d[d.size], 0);
    EXPECT_EQ(d.d[d.size + 1], 0);
    EXPECT_EQ(d.d[d.size + 2], 0);
    // The explicit length keeps zero bytes inside the data; a copy as a C string would stop at the
    // first one.
    std::string s((const char*)d.d, d.size);
    free(d.d);
    return s;
}

MultiFormatArchive* OpenFixtureStream(MultiFormatArchive* (*open)(IStream*), const char* name) {
    std::string data = ReadFixture(name);
    IStream* stream = CreateStreamFromData(ByteSlice((const u8*)data.data(), data.size()));
    MultiFormatArchive* archive = stream ? open(stream) : nullptr;
    if (stream) {
        // The test's own reference goes here whether or not the archive opened. Entries are read
        // after this function returns, so the archive can't count on this reference to keep the
        // stream alive.
        stream->Release();
    }
    return archive;
}

// Fixes the second argument to false, which lists every entry, so that ZIP has the same
// one-argument form as the other openers and fits the function pointers of FormatCase.
MultiFormatArchive* OpenZipStream(IStream* s) {
    return OpenZipArchiveStream(s, false);
}
MultiFormatArchive* OpenZipFile(const char* path) {
    return OpenZipArchive(path, false);
}

// One fixture with its two ways of being opened and the entry order its listing must have.
struct FormatCase {
    const char* fixture;
    MultiFormatArchive* (*openFile)(const char*);
    MultiFormatArchive* (*openStream)(IStream*);
    std::vector<std::string> order;
};

const std::vector<std::string> kWrittenOrder = {"Hello.txt", "stored.bin", "dir/Sub.TXT", "empty.txt"};

const FormatCase kFormats[] = {
    {"archive.zip", OpenZipFile, OpenZipStream, kWrittenOrder},
    {"archive.tar", OpenTarArchive, OpenTarArchiveStream, kWrittenOrder},
    // path: through UnRAR; stream: through libarchive
    {"archive.rar", OpenRarArchive, OpenRarArchiveStream, kWrittenOrder},
    // 7z puts empty files first and sorts the rest by name
    {"archive.7z", Open7zArchive, Open7zArchiveStream, {"empty.txt", "Hello.txt", "dir/Sub.TXT", "stored.bin"}},
};

void CheckEntries(MultiFormatArchive* archive, const FormatCase& fc) {
    EXPECT_EQ(EntryNames(archive), fc.order);
    // Upper case on purpose: the lookup by name ignores case, so HELLO.txt must find Hello.txt.
    size_t id = archive->GetFileId("HELLO.txt");
    // Has to stop here on failure, since the id is used as an index on the next line. ASSERT only
    // leaves this helper; the calling test goes on with its next step.
    ASSERT_NE(id, MultiFormatArchive::kNoFileId);
    EXPECT_EQ(archive->GetFileInfos()[id]->fileSizeUncompressed, (i64)kHello.size());
    EXPECT_EQ(archive->GetFileId("missing.txt"), MultiFormatArchive::kNoFileId);
    // out of archive order: the reader has to go back
    EXPECT_EQ(EntryText(archive, "dir/sub.txt"), "sub-folder text");
    EXPECT_EQ(EntryText(archive, "hello.txt"), kHello);
    std::string stored = EntryText(archive, "stored.bin");
    ASSERT_EQ(stored.size(), 256u);
    // Without the cast a signed char would turn the byte 0xFF into -1 and the comparison would
    // fail.
    EXPECT_EQ((u8)stored[255], 255);
    // an empty entry gives the empty slice
    EXPECT_EQ(EntryText(archive, "empty.txt"), "<none>");
    // reading again works (for TAR the first read handed over the preloaded bytes)
    EXPECT_EQ(EntryText(archive, "Hello.txt"), kHello);
}

// Runs the same checks twice for each format, as the path and stream openers may go through
// different code. The trace adds the fixture name to a failure inside CheckEntries, which would
// otherwise not show the format.
TEST(Archive, ListsAndReadsEveryFormatFromFileAndStream) {
    for (const FormatCase& fc : kFormats) {
        SCOPED_TRACE(fc.fixture);
        ArchivePtr fromFile(fc.openFile(FixturePath(fc.fixture).c_str()));
        ASSERT_TRUE(fromFile);
        CheckEntries(fromFile.get(), fc);
        ArchivePtr fromStream(OpenFixtureStream(fc.openStream, fc.fixture));
        ASSERT_TRUE(fromStream);
        CheckEntries(fromStream.get(), fc);
    }
}

TEST(Archive, EntryTimes) {
    // 1980-01-01 00:00:00 (ZIP and RAR hold local MS-DOS times; TAR 315532800 s after 1970, UTC)
    ArchivePtr tar(OpenTarArchive(FixturePath("archive.tar").c_str()));
    ASSERT_TRUE(tar);
    FILETIME ft = tar->GetFileInfos()[0]->GetWinFileTime();
    SYSTEMTIME st{};
    // The conversion applies no time zone, so the date is the same on every machine. 315532800 s
    // are 3652 days: ten years of 365 days plus the leap days of 1972 and 1976, which gives
    // 1980-01-01.
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(st.wYear, 1980);
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_EQ(st.wDay, 1);
    ArchivePtr rar(OpenRarArchive(FixturePath("archive.rar").c_str()));
    ASSERT_TRUE(rar);
    // Only the presence of a time is checked, because the stored value is local time and not a
    // fixed moment in UTC.
    EXPECT_NE(rar->GetFileInfos()[0]->fileTime, 0);
}

TEST(Archive, ZipComment) {
    ArchivePtr zip(OpenZipFile(FixturePath("archive.zip").c_str()));
    ASSERT_TRUE(zip);
    ASSERT_NE(zip->GetComment(), nullptr);
    EXPECT_STREQ(zip->GetComment(), "archive comment");
    ArchivePtr rar(OpenRarArchive(FixturePath("archive.rar").c_str()));
    ASSERT_TRUE(rar);
    // An archive without a comment gives null, not an empty string, so callers have to test for
    // it.
    EXPECT_EQ(rar->GetComment(), nullptr);
}

// Opens one file twice. With false both entries are listed and Hello.txt can be read; with true
// Hello.txt is left out of the listing, although the reader is able to unpack it.
TEST(Archive, DeflatedOnlyListsStoredAndDeflatedEntries) {
    std::string path = FixturePath("archive-bzip2.zip");
    ArchivePtr all(OpenZipArchive(path.c_str(), false));
    ASSERT_TRUE(all);
    EXPECT_EQ(EntryNames(all.get()), (std::vector<std::string>{"Hello.txt", "stored.bin"}));
    EXPECT_EQ(EntryText(all.get(), "Hello.txt"), kHello);
    ArchivePtr deflatedOnly(OpenZipArchive(path.c_str(), true));
    ASSERT_TRUE(deflatedOnly);
    EXPECT_EQ(EntryNames(deflatedOnly.get()), (std::vector<std::string>{"stored.bin"}));
}

TEST(Archive, DamagedArchivesFailCleanly) {
    // not archives at all, or cut in half: nothing opens
    EXPECT_FALSE(ArchivePtr(OpenZipFile(FixturePath("archive-truncated.zip").c_str())));
    EXPECT_FALSE(ArchivePtr(OpenZipFile(FixturePath("missing.zip").c_str())));
    EXPECT_FALSE(ArchivePtr(OpenZipFile(FixturePath("good.lzsa").c_str())));
    EXPECT_FALSE(ArchivePtr(Open7zArchive(FixturePath("archive.zip").c_str())));
    EXPECT_FALSE(ArchivePtr(OpenRarArchive(FixturePath("archive.zip").c_str())));
    EXPECT_FALSE(ArchivePtr(OpenTarArchive(FixturePath("good.lzsa").c_str())));
    EXPECT_FALSE(ArchivePtr(OpenZipArchiveStream(nullptr, false)));
    // The first 100 bytes of a 7z file go to all four stream openers: cut short for one of them,
    // the wrong format for the others. The smart pointer frees an archive that opens against
    // expectation, while the stream stays the test's to release.
    for (auto open : {OpenZipStream, Open7zArchiveStream, OpenTarArchiveStream, OpenRarArchiveStream}) {
        std::string cut = ReadFixture("archive.7z").substr(0, 100);
        IStream* s = CreateStreamFromData(ByteSlice((const u8*)cut.data(), cut.size()));
        EXPECT_FALSE(ArchivePtr(open(s)));
        s->Release();
    }

    // damaged deflate data: that entry fails, the others still read
    ArchivePtr damaged(OpenZipFile(FixturePath("archive-damaged.zip").c_str()));
    ASSERT_TRUE(damaged);
    EXPECT_EQ(EntryText(damaged.get(), "Hello.txt"), "<none>");
    EXPECT_EQ(EntryText(damaged.get(), "dir/Sub.TXT"), "sub-folder text");

    // an entry claiming ~4 GB is refused instead of allocated
    ArchivePtr huge(OpenZipFile(FixturePath("archive-huge-entry.zip").c_str()));
    // Opening must still succeed, since the bad size concerns only stored.bin and is met when that
    // entry is read.
    ASSERT_TRUE(huge);
    EXPECT_EQ(EntryText(huge.get(), "stored.bin"), "<none>");
    EXPECT_EQ(EntryText(huge.get(), "Hello.txt"), kHello);
}

TEST(Archive, BadIdsAreReported) {
    ArchivePtr zip(OpenZipFile(FixturePath("archive.zip").c_str()));
    ASSERT_TRUE(zip);
    // kNoFileId is what a failed name lookup returns, so passing it on gives null data without a
    // report. The fixture has ids 0 to 3, so 4 is the first one out of range and counts as a
    // caller's mistake.
    ReportWatch watch;
    EXPECT_EQ(zip->GetFileDataById(MultiFormatArchive::kNoFileId).d, nullptr);
    EXPECT_EQ(watch.Count(), 0);
    EXPECT_EQ(zip->GetFileDataById(4).d, nullptr);
    EXPECT_EQ(watch.Count(), 1);
    EXPECT_EQ(watch.Last(), "fileId >= fileInfos_.size()");
}

} // namespace
