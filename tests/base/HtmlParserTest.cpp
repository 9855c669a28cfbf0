/*
 * Runs the tree-building HTML parser over tidy, sloppy and randomly damaged markup and checks the
 * linked elements it returns. Elements hang together through up, down and next; one helper
 * flattens them into a string for the tables, another verifies the parent links. Parse leaves the
 * caller's text alone, whereas ParseInPlace writes terminators into it. Tokenizer errors give a
 * null root, with the details left in the parser.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/HtmlParser.h"
#include "base/StrUtil.h"
#include "base/TempAllocator.h"
#include "../Mutations.h"

// the tree as "name(child,child)" in document order
static std::string TreeShape(const HtmlElement* el) {
    std::string s;
    for (; el; el = el->next) {
        if (!s.empty()) {
            s += ",";
        }
        // Elements of known tags have no name here and appear as their tag number. Others keep the
        // spelling of the source, prefix and case included.
        s += el->name ? el->name : std::to_string(el->tag);
        if (el->down) {
            s += '(';
            // Recurses once per level, which suits the shallow trees of the table but not deeply
            // nested input.
            s += TreeShape(el->down);
            s += ')';
        }
    }
    return s;
}

// the number of elements of the tree under root (siblings included), or -1
// when a child does not point back to its parent; walks without recursion
static int SoundTreeSize(HtmlElement* root) {
    // Holds the first element of each sibling chain still to be walked. A chain is walked to its
    // end, and the children found on the way are added as new chains.
    std::vector<HtmlElement*> todo = {root};
    int count = 0;
    while (!todo.empty()) {
        HtmlElement* first = todo.back();
        todo.pop_back();
        for (HtmlElement* el = first; el; el = el->next) {
            // Siblings must agree on their parent. For the top chain this compares with the root's
            // own up, whatever that is.
            if (el->up != first->up) {
                return -1;
            }
            count++;
            if (el->down) {
                if (el->down->up != el) {
                    return -1;
                }
                todo.push_back(el->down);
            }
        }
    }
    return count;
}

static std::string Shape(const char* html) {
    HtmlParser p;
    HtmlElement* root = p.Parse(ByteSlice(html));
    // The tree is turned into a string while p is still alive, so nothing of the parser is used
    // after the call.
    return root ? TreeShape(root) : std::string("null");
}

// Gives a tag in the form TreeShape writes for an element without a name.
#define T(tag) std::to_string(Tag_##tag)

// A second li becomes a sibling of the open one, an end tag without a partner is ignored, and the
// end of an outer element closes what is open inside it. Br, img and hr take no children, so what
// follows them becomes their sibling.
TEST(HtmlParser, BuildsTolerantTrees) {
    struct Case {
        const char* html;
        std::string shape;
    } cases[] = {
        {"", "null"},
        {"just text", "null"},
        {"<ul><li>a<li>b</ul>", T(Ul) + "(" + T(Li) + "," + T(Li) + ")"},
        {"<div><p>x</span></div><b/>", T(Div) + "(" + T(P) + ")"},
        // an element after the closed root has no parent: it is not reachable
        {"<div><p><i>x</div><br>", T(Div) + "(" + T(P) + "(" + T(I) + "))"},
        {"<p><br><img src=x><hr>text</p>", T(P) + "(" + T(Br) + "," + T(Img) + "," + T(Hr) + ")"},
        {"<x:root><x:item/><Item>t</ITEM></x:root>", "x:root(x:item,Item)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Shape(c.html), c.shape) << c.html;
    }
}

TEST(HtmlParser, ReportsTokenizerErrors) {
    struct Case {
        const char* html;
        int error;
        size_t errorAt;
    } cases[] = {
        {"<p><!-- open", 4, 4},
        {"<p></p/>", 3, 4},
        {"<p><a href='x>", 4, 4},
    };
    for (const Case& c : cases) {
        HtmlParser p;
        EXPECT_EQ(p.Parse(ByteSlice(c.html)), nullptr) << c.html;
        EXPECT_EQ(p.error, c.error) << c.html;
        // The offset is measured in the parser's own text, not in c.html. It points just past the
        // "<" of the offending construct, so a tag that opens at 3 is reported at 4.
        EXPECT_EQ(p.errorContext - p.html, (ptrdiff_t)c.errorAt) << c.html;
    }
}

TEST(HtmlParser, AttributesDecodeOnRequest) {
    HtmlParser p;
    HtmlElement* root = p.Parse(ByteSlice("<a href=\"first\" HREF='a&amp;b &#x1F600; &eacute;x' flag>t</a>"), CP_UTF8);
    ASSERT_TRUE(root);
    // U+1F600 does not fit in one UTF-16 unit and comes out as "?" here.
    EXPECT_STREQ(root->GetAttributeTemp("href"), "a&b ? \xC3\xA9x"); // the later value wins
    // An attribute without a value reads as its own name.
    EXPECT_STREQ(root->GetAttributeTemp("flag"), "flag");
    EXPECT_EQ(root->GetAttributeTemp("none"), nullptr);
    // Unlike the Temp form, this string belongs to the caller, who must free it.
    WCHAR* w = root->GetAttribute("href");
    EXPECT_STREQ(w, L"a&b ? \u00E9x");
    str::Free(w);
    EXPECT_EQ(p.ElementsCount(), 1);
    // Both spellings of href are kept and counted, although a lookup returns just one of them.
    EXPECT_EQ(p.TotalAttrCount(), 3);
    WCHAR* numeric = ResolveHtmlEntitiesToWStr("&#-1;&#65;&lt&#65", 17);
    EXPECT_STREQ(numeric, L"?A<&#65"); // "&#65" without ";" is not a reference here
    str::Free(numeric);
    ResetTempAllocator();
}

TEST(HtmlParser, FindsElementsAndLeavesCopiesUntouched) {
    std::string html = "<package><opf:metadata><dc:title>T</dc:title></opf:metadata><spine><itemref/>"
                       "<itemref/></spine></package>";
    std::string original = html;
    HtmlParser p;
    ASSERT_TRUE(p.Parse(ByteSlice(html.c_str())));
    EXPECT_EQ(html, original);
    // This lookup skips the namespace prefix, but the stored name keeps it, which is why the plain
    // lookup for "title" below finds nothing.
    HtmlElement* title = p.FindElementByNameNS("title", true);
    ASSERT_TRUE(title);
    EXPECT_STREQ(title->name, "dc:title");
    EXPECT_EQ(p.FindElementByName("title"), nullptr);
    HtmlElement* item = p.FindElementByName("itemref");
    ASSERT_TRUE(item);
    // The second argument is the element to search after, so passing the last match back in ends
    // the search.
    EXPECT_EQ(p.FindElementByName("ITEMREF", item), item->next);
    EXPECT_EQ(p.FindElementByName("itemref", item->next), nullptr);

    // in place: names and values get their terminators in the caller's buffer
    char buf[] = "<a href=x>t</a>";
    HtmlParser inPlace;
    HtmlElement* a = inPlace.ParseInPlace(ByteSlice((u8*)buf, strlen(buf)));
    ASSERT_TRUE(a);
    EXPECT_STREQ(a->firstAttr->name, "href");
    // Index 9 was the ">" that ended the value x. The terminator takes its place.
    EXPECT_EQ(buf[9], 0);
    EXPECT_EQ(a->GetChildByTag(Tag_B), nullptr);
}

TEST(HtmlParser, DeepMarkupEnds) {
    // many unclosed elements, then end tags that match none of them
    std::string deep;
    for (int i = 0; i < 20000; i++) {
        deep += "<div>";
    }
    for (int i = 0; i < 20000; i++) {
        deep += "</p>";
    }
    HtmlParser p;
    EXPECT_TRUE(p.Parse(ByteSlice(deep.c_str())));
    // Stray end tags add nothing to the count. TreeShape is kept away from this tree, as it would
    // recurse 20000 levels.
    EXPECT_EQ(p.ElementsCount(), 20000);
}

TEST(HtmlParser, SurvivesDamagedInput) {
    std::string fixture = "<html><ul><li>a<li><a href='x&amp;y'>b</a></ul><x:y a=b/><br><p>t</p></html>";
    // The fixed seed repeats the same inputs on each run, and the messages below print the input
    // that failed.
    std::mt19937 rng(kMutationSeed);
    for (int i = 0; i < kMutationsPerFixture; i++) {
        std::string s = MutateInput(fixture, rng);
        HtmlParser parser;
        HtmlElement* root = parser.Parse(ByteSlice((const u8*)s.data(), s.size()));
        if (root) {
            // every element reached is linked both ways; elements after the
            // root's end tag are counted but hang nowhere
            int size = SoundTreeSize(root);
            EXPECT_GE(size, 1) << s;
            EXPECT_LE(size, parser.ElementsCount()) << s;
        }
        // Starts at the root whatever its tag is, then goes on through the "a" elements. The
        // values are dropped, since reading them without harm is the point.
        for (HtmlElement* el = root; el; el = parser.FindElementByName("a", el)) {
            el->GetAttributeTemp("href");
        }
        ResetTempAllocator();
        // Finds heap damage that caused no crash. Checking in each round ties the damage to the
        // input that caused it.
        ASSERT_TRUE(ProcessHeapsValid()) << s;
    }
}
