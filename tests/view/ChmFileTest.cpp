// The CHM reader over files compiled from small HTML trees: metadata, object
// lookup, the table of contents with both ways of nesting, the home page
// fallback, and crafted or damaged files that must fail cleanly.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../Mutations.h"
#include "../TestFixtures.h"
#include "../base/TempFolder.h"
#include "base/File.h"
#include "base/StrUtil.h"
#include "view/ChmFile.h"

namespace {

struct TocEntry {
    std::string title;
    std::string url;
    int level;
};

class CollectToc : public ChmTocVisitor {
  public:
    std::vector<TocEntry> entries;
    void Visit(const char* title, const char* url, int level) override {
        entries.push_back({title, url ? url : "(null)", level});
    }
};

std::unique_ptr<ChmFile> OpenChm(const char* name) {
    std::string path = FixturePath((std::string("chm/") + name).c_str());
    return std::unique_ptr<ChmFile>(CreateChmFile(path.c_str()));
}

std::string DataOf(ChmFile* chm, const char* path) {
    ByteSlice d = chm->GetData(path);
    std::string s((const char*)d.d, d.size);
    free(d.d);
    return s;
}

} // namespace

TEST(ChmFile, MetadataAndObjects) {
    auto chm = OpenChm("basic.chm");
    ASSERT_TRUE(chm);
    EXPECT_TRUE(ChmFile::IsSupportedFileType(kindFileChm));
    // the window's title wins over the project's; whitespace is normalised
    char* title = chm->GetProperty(kPropTitle);
    EXPECT_STREQ(title, "Window Title");
    str::Free(title);
    EXPECT_EQ(chm->GetProperty(kPropAuthor), nullptr);
    EXPECT_STREQ(chm->GetHomePath(), "ch1.htm");

    // paths with and without a leading slash, "///" and backslashes
    EXPECT_TRUE(chm->HasData("index.htm"));
    EXPECT_TRUE(chm->HasData("/index.htm"));
    EXPECT_TRUE(chm->HasData("///index.htm"));
    EXPECT_FALSE(chm->HasData("/missing.htm"));
    EXPECT_NE(DataOf(chm.get(), "sub\\ch2.htm").find("Section 2.1"), std::string::npos);
    ByteSlice none = chm->GetData("/missing.htm");
    EXPECT_EQ(none.d, nullptr);
    ByteSlice page = chm->GetData("index.htm");
    ASSERT_NE(page.d, nullptr);
    EXPECT_EQ(page.d[page.size], 0);
    free(page.d);
}

TEST(ChmFile, TocNestedInsideAndAfterItems) {
    auto chm = OpenChm("basic.chm");
    ASSERT_TRUE(chm);
    CollectToc toc;
    ASSERT_TRUE(chm->ParseToc(&toc));
    std::vector<TocEntry> want = {
        {"Chapter 1", "ch1.htm", 1},
        {"Section 1.1", "ch1.htm#s1", 2},
        {"Chapter 2", "ch2.htm", 1},
        {"Section 2.1", "sub/ch2.htm", 2},
        {"Part 2.1.1", "p.htm", 3},
    };
    ASSERT_EQ(toc.entries.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(toc.entries[i].title, want[i].title) << i;
        EXPECT_EQ(toc.entries[i].url, want[i].url) << i;
        EXPECT_EQ(toc.entries[i].level, want[i].level) << i;
    }
}

TEST(ChmFile, HomePageFallsBackToKnownNames) {
    auto chm = OpenChm("nohome.chm");
    ASSERT_TRUE(chm);
    // the last of the known names that exists wins
    EXPECT_STREQ(chm->GetHomePath(), "/default.htm");
    CollectToc toc;
    EXPECT_FALSE(chm->ParseToc(&toc));
}

TEST(ChmFile, DeepTocIsCapped) {
    auto chm = OpenChm("deeptoc.chm");
    ASSERT_TRUE(chm);
    CollectToc toc;
    EXPECT_TRUE(chm->ParseToc(&toc));
    ASSERT_EQ((int)toc.entries.size(), kChmMaxTocDepth);
    EXPECT_EQ(toc.entries.back().level, kChmMaxTocDepth);
}

TEST(ChmFile, CraftedFilesFailCleanly) {
    for (const char* name : {"truncated.chm", "header-only.chm"}) {
        auto chm = OpenChm(name);
        if (chm) {
            CollectToc toc;
            chm->ParseToc(&toc);
        }
    }
    // a "/#SYSTEM" record longer than the object ends the records: the file
    // still opens on its home page from the window data
    auto chm = OpenChm("system-overrun.chm");
    ASSERT_TRUE(chm);
    EXPECT_STREQ(chm->GetHomePath(), "ch1.htm");
    EXPECT_EQ(OpenChm("missing.chm"), nullptr);
    // compression parameters CHMLib would divide by, start its decompressor
    // with although it cannot, or read more bytes by than its buffers hold:
    // refused before CHMLib reads them
    for (const char* name : {"window-bits.chm", "huge-block.chm", "block-overrun.chm", "past-blocks.chm"}) {
        EXPECT_EQ(OpenChm(name), nullptr) << name;
    }
}

// Lengths, offsets and counts a damaged file declares past itself, and an
// index that leads to itself: refused at once, before CHMLib allocates a
// chunk of 2 GB for every lookup or goes round the index for ever.
TEST(ChmFile, DeclaredPastTheFileOrSelfNestedIsRefused) {
    for (const char* name : {"chunk-2gb.chm", "directory-past-end.chm", "content-past-end.chm", "self-nested.chm",
                             "entry-past-chunk.chm"}) {
        std::string bytes = ReadFixture((std::string("chm/") + name).c_str());
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_FALSE(IsChmArchiveSafe(ByteSlice((const u8*)bytes.data(), bytes.size()))) << name;
        EXPECT_EQ(OpenChm(name), nullptr) << name;
    }
    // the sound file they were made from passes, and bounds its objects by
    // its content section
    std::string basic = ReadFixture("chm/basic.chm");
    ChmArchiveBounds bounds;
    ASSERT_TRUE(IsChmArchiveSafe(ByteSlice((const u8*)basic.data(), basic.size()), &bounds));
    EXPECT_GT(bounds.contentLen, 0u);
    EXPECT_LT(bounds.contentLen, basic.size());
    EXPECT_GT(bounds.compressedLen, 0u);
}

TEST(ChmFile, LcidToCodepage) {
    struct {
        uint32_t lcid;
        UINT cp;
    } cases[] = {{1049, 1251}, {2052, 936}, {4, 936}, {1041, 932}, {1033, 1252}, {0xFFFFFFFF, 1252}};
    for (auto& c : cases) {
        EXPECT_EQ(ChmLcidToCodepage(c.lcid), c.cp) << c.lcid;
    }
}

TEST(ChmFile, MutatedFilesNeverCrash) {
    // damaged compression parameters are refused before CHMLib sees them
    TempFolder tmp;
    std::string path = tmp.Utf8(L"m.chm");
    std::mt19937 rng(kMutationSeed);
    for (const char* name : {"basic.chm", "deeptoc.chm"}) {
        std::string orig = ReadFixture((std::string("chm/") + name).c_str());
        ASSERT_FALSE(orig.empty());
        for (int i = 0; i < kMutationsPerFixture; i++) {
            std::string m = MutateInput(orig, rng);
            ASSERT_TRUE(file::WriteFile(path.c_str(), ByteSlice((const u8*)m.data(), m.size())));
            ChmFile* chm = CreateChmFile(path.c_str());
            if (!chm) {
                continue;
            }
            CollectToc toc;
            chm->ParseToc(&toc);
            free(chm->GetData(chm->GetHomePath()).d);
            str::Free(chm->GetProperty(kPropTitle));
            str::Free(chm->ResolveTopicID(1));
            delete chm;
        }
    }
}
