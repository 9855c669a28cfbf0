// The MuPDF engine's document structure on generated PDFs: outline with
// embedded files, named destinations, page labels, attachments and the
// properties the properties window shows.
#include <gtest/gtest.h>

#include <string>

#include "base/StrUtil.h"
#include "engines/EngineMupdf.h"

#include "../TestFixtures.h"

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
        ByteSlice d = EngineMupdfGetAttachment(e, n);
        if (expected[n]) {
            EXPECT_EQ(std::string(expected[n]), std::string((char*)d.d, d.size)) << n;
        } else {
            EXPECT_FALSE(d.d) << n;
        }
        free(d.d);
    }
    e->Release();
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
