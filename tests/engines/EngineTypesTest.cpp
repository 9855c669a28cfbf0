// Engine value types: the outline tree, URL classes, address detection and
// font-name matching.
#include <gtest/gtest.h>

#include "base/StrUtil.h"
#include "engines/EngineMupdf.h"
#include "engines/SystemFonts.h"

namespace {
// counts its own deletion, so a test sees that every item of a tree went
struct CountedDest : IPageDestination {
    // The counter belongs to the test and must outlive the tree, since each destructor writes
    // through this pointer.
    int* deleted;
    explicit CountedDest(int* deleted) : deleted(deleted) {
    }
    ~CountedDest() override {
        (*deleted)++;
    }
};

constexpr int kDeepLevels = 200000;
constexpr int kLongSiblings = 100000;

// kDeepLevels children below root, then kLongSiblings siblings after it;
// every item carries a CountedDest
TocItem* DeepAndLongTree(int* deleted) {
    // Page numbers tell the two chains apart. The root is 0, the children count up from 1 to
    // 200000, and the siblings get -1 down to -100000, so a visitor can recognise a sibling by its
    // sign.
    auto root = new TocItem(nullptr, "root", 0);
    root->dest = new CountedDest(deleted);
    TocItem* cur = root;
    for (int i = 1; i <= kDeepLevels; i++) {
        cur->child = new TocItem(cur, "c", i);
        cur->child->dest = new CountedDest(deleted);
        cur = cur->child;
    }
    // Back to the root, so the siblings hang beside it and not beside the deepest child.
    cur = root;
    for (int i = 1; i <= kLongSiblings; i++) {
        cur->next = new TocItem(nullptr, "s", -i);
        cur->next->dest = new CountedDest(deleted);
        cur = cur->next;
    }
    return root;
}
} // namespace

// 200,000 levels deep and 100,000 siblings long: either would exhaust the
// stack if a walk recursed per item
TEST(TocItem, DeepAndLongTreesDeleteWithoutRecursion) {
    int deleted = 0;
    // One destination for the root, 200000 for the children and 100000 for the siblings: 300001
    // deletions. A lower count means that part of the tree leaked.
    delete DeepAndLongTree(&deleted);
    EXPECT_EQ(deleted, 1 + kDeepLevels + kLongSiblings);
}

TEST(TocItem, DeepAndLongTreesAreVisitedWithoutRecursion) {
    int deleted = 0;
    TocItem* root = DeepAndLongTree(&deleted);
    struct Walk {
        int visits = 0;
        int nextDepth = 0; // the child chain comes in order, depth-first
        bool inOrder = true;
        // The count is at least 1 when it is compared, so -1 matches no visit and the walk runs to
        // its end.
        int stopAt = -1;
    } walk;
    auto visit = [](void* data, TocItem* item) {
        auto w = (Walk*)data;
        w->visits++;
        if (item->pageNo >= 0) {
            // The root must come with 0, its child with 1, and so on. One mismatch leaves inOrder
            // false for the rest of the walk, because &= cannot set it back to true.
            w->inOrder &= item->pageNo == w->nextDepth;
            w->nextDepth++;
        }
        // The visit is counted before the comparison, so with stopAt at 1000 the 1000th item is
        // still counted and then ends the walk.
        return w->visits != w->stopAt;
    };
    EXPECT_TRUE(VisitTocTree(root, visit, &walk));
    EXPECT_EQ(walk.visits, 1 + kDeepLevels + kLongSiblings);
    EXPECT_TRUE(walk.inOrder);

    // a visitor that answers false ends the walk there
    walk = Walk();
    walk.stopAt = 1000;
    EXPECT_FALSE(VisitTocTree(root, visit, &walk));
    EXPECT_EQ(walk.visits, 1000);
    delete root;
}

TEST(TocItem, ChildAtInSequenceAndOutOfOrder) {
    TocItem root(nullptr, "root", 0);
    const char* names[] = {"a", "b", "c", "d"};
    for (const char* n : names) {
        auto it = new TocItem(&root, n, 1);
        if (root.child) {
            // AddSiblingAtEnd needs an existing child to start from, so the first item is linked
            // by hand.
            root.child->AddSiblingAtEnd(it);
        } else {
            root.child = it;
        }
    }
    EXPECT_EQ(root.ChildCount(), 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(root.ChildAt(i)->title, names[i]);
    }
    // After the run from 0 to 3, the same index is asked again and then a lower one. An answer
    // that leaned on the preceding call would go wrong here.
    EXPECT_STREQ(root.ChildAt(3)->title, "d");
    EXPECT_STREQ(root.ChildAt(1)->title, "b");
    TocTree tree(new TocItem(nullptr, "top", 0));
    int visits = 0;
    // The plus sign turns the lambda into a plain function pointer. The address of visits comes
    // back as n. The tree holds a single item, so a count of 1 shows that the root itself is
    // visited.
    auto visitor = MkFnCallback(+[](int* n, TreeItemVisitEvent* ev) {
        (*n)++;
        (void)ev;
    }, &visits);
    EXPECT_TRUE(VisitTreeModelItems(&tree, visitor));
    EXPECT_EQ(visits, 1);
}

TEST(EngineTypes, ExternalUrlsAndScrollToDestinations) {
    EXPECT_TRUE(IsExternalUrl("HTTPS://example.com"));
    EXPECT_TRUE(IsExternalUrl("mailto:a@b.c"));
    EXPECT_FALSE(IsExternalUrl("ftp://example.com"));
    EXPECT_FALSE(IsExternalUrl("file:///c:/x.pdf"));
    IPageDestination* d = NewScrollToDestination(3, RectF(1, 2, 3, 4), 0, nullptr);
    EXPECT_EQ(d->GetKind(), kindDestinationScrollTo);
    EXPECT_EQ(d->pageNo, 3);
    delete d;
    // With a URL the same function gives a launch destination instead, and the page number 3 is
    // dropped for -1.
    d = NewScrollToDestination(3, RectF(), 0, "https://x.org");
    EXPECT_EQ(d->GetKind(), kindDestinationLaunchURL);
    EXPECT_EQ(d->pageNo, -1);
    delete d;
}

// Lays text out in a monospace grid: 10 units per character, 12 per line.
static Rect* GridRects(const WCHAR* text) {
    int n = (int)wcslen(text);
    // One element more than the text has characters, so the array is not empty even for empty
    // text. The caller frees it with delete[].
    Rect* rects = new Rect[n + 1];
    int x = 0, y = 0;
    for (int i = 0; i < n; i++) {
        if (text[i] == '\n') {
            // A line break keeps its place in the array with an empty rectangle, so rects[i] still
            // belongs to text[i]. In "a\nb" the b lands at x 0, y 12.
            rects[i] = Rect();
            x = 0;
            y += 12;
        } else {
            rects[i] = Rect(x, y, 10, 10);
            x += 10;
        }
    }
    return rects;
}

// A full stop at the end and an unpaired closing bracket are left out of a link, while a paired
// bracket stays in. A URL broken over two lines gives one link per line, each with the whole
// address, which is why it is expected twice. If the second line starts with its own scheme, the
// two stay separate.
TEST(TextLinks, AddressDetectionTable) {
    struct {
        const WCHAR* text;
        const char* expected; // links joined with "|"
    } cases[] = {
        {L"see http://example.com/x.", "http://example.com/x"},
        {L"see http://en.wiki.org/A_(b).", "http://en.wiki.org/A_(b)"},
        {L"(http://example.com/a)", "http://example.com/a"},
        {L"(www.example.com)", "http://www.example.com"},
        {L"www.x", ""},
        {L"www.ab.c", "http://www.ab.c"},
        {L"mail joe.doe@example.org now", "mailto:joe.doe@example.org"},
        {L"joe@localhost", ""},
        {L"xhttp://example.com /http://example.com", ""},
        {L"go https://example.com/a/\nlong/path.html end", "https://example.com/a/long/path.html|https://example.com/a/long/path.html"},
        {L"go https://example.com/a/\nhttps://other.org", "https://example.com/a/|https://other.org"},
    };
    for (auto& c : cases) {
        Rect* rects = GridRects(c.text);
        SmallArray<TextLink> links = FindTextLinks(c.text, rects);
        std::string got;
        for (TextLink& l : links) {
            if (!got.empty()) {
                got += '|';
            }
            got += l.url;
            // The caller owns each url, so it is freed here, after its text has been copied into
            // got.
            str::Free(l.url);
        }
        EXPECT_EQ(got, c.expected);
        delete[] rects;
    }
}

// A style after a comma and the tail "-Roman" do not count, nor does case, but "-Bold" still makes
// a different name. The result also gives an order, with Arial before Courier.
TEST(SystemFonts, CompareFontNamesIgnoresStyleTails) {
    EXPECT_EQ(CompareFontNames("Arial,Bold", "Arial"), 0);
    EXPECT_EQ(CompareFontNames("Times-Roman", "times"), 0);
    EXPECT_NE(CompareFontNames("Arial-Bold", "Arial"), 0);
    EXPECT_LT(CompareFontNames("Arial", "Courier"), 0);
}
