/*
 * Checks how plain text turns into HTML, and how TCR data is expanded back to text on the way
 * there. Tables of short strings go through ToHtml and are compared whole, while fixture files are
 * loaded with TxtDoc::CreateFromFile and their HTML and table of contents are searched. TcrData
 * builds compressed input by hand, so that DecodeTcr can be tried at its limits. The last test
 * feeds mutated input to both converters and passes as long as they return.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/TempAllocator.h"
#include "engines/TcrDecoder.h"
#include "engines/TxtDoc.h"
#include "../Mutations.h"
#include "../TestFixtures.h"
#include "EbookTestUtil.h"

using Strs = std::vector<std::string>;

// The input is a C string, so it ends at its first zero byte, while the result is copied by its
// size. Passing isRfc by hand turns the RFC rules on without a file of a matching name.
static std::string ToHtml(const char* text, bool isRfc = false) {
    Str html;
    TextToHtml(text, isRfc, html);
    return std::string(html.Get(), html.Size());
}

TEST(TxtDoc, AddressesBecomeLinks) {
    struct Case {
        const char* text;
        const char* html; // without <pre> and </pre>
    } cases[] = {
        {"see http://example.com/a.", "see <a href=\"http://example.com/a\">http://example.com/a</a>."},
        {"x https://e.org/p? y", "x <a href=\"https://e.org/p\">https://e.org/p</a>? y"},
        {"(https://x.org/p)", "(<a href=\"https://x.org/p\">https://x.org/p</a>)"},
        {"http://x.org/A_(b)", "<a href=\"http://x.org/A_(b)\">http://x.org/A_(b)</a>"},
        {"go www.example.com now", "go <a href=\"http://www.example.com\">www.example.com</a> now"},
        {"www.example", "www.example"},
        {"www.", "www."},
        {"/http://x.org a", "/http://x.org a"},
        {"ahttp://x.org", "ahttp://x.org"},
        {"say \"http://x.org/a\"b\" ok",
         "say &quot;<a href=\"http://x.org/a\">http://x.org/a</a>&quot;b&quot; ok"},
        {"mail a.b@example.com!", "mail <a href=\"mailto:a.b@example.com\">a.b@example.com</a>!"},
        {"mailto:joe@x.org", "<a href=\"mailto:joe@x.org\">mailto:joe@x.org</a>"},
        {"mailto:@x.org", "mailto:@x.org"},
        {"@x.org", "@x.org"},
        {"joe@localhost", "joe@localhost"},
        {"joe@.org", "joe@.org"},
        {"a<b & \"c\">", "a&lt;b &amp; &quot;c&quot;>"},
        // RFC references only count in RFC texts
        {"see RFC 2068", "see RFC 2068"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToHtml(c.text), std::string("<pre>") + c.html + "</pre>") << c.text;
    }
}

// A form feed becomes a page break only when it is alone on its line and has text both before and
// after it; the line end that follows is kept. At the start of the text, or with nothing but line
// ends after it, it is dropped. Within a line it stays as it is.
TEST(TxtDoc, FormFeedsOnTheirOwnLineBreakPages) {
    struct Case {
        const char* text;
        const char* html;
    } cases[] = {
        {"\f\nabc", "\nabc"},
        {"a\n\f\nb", "a\n<pagebreak />\nb"},
        {"a\n\f\r\nb", "a\n<pagebreak />\r\nb"},
        {"a\f b", "a\f b"},
        {"a\n\f\n", "a\n\n"},
        {"a\n\f\n\n", "a\n\n\n"},
        {"a\n\f", "a\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToHtml(c.text), std::string("<pre>") + c.html + "</pre>") << c.text;
    }
}

TEST(TxtDoc, RfcTextsLinkRfcsAndMarkHeadings) {
    TxtDoc* doc = TxtDoc::CreateFromFile(FixturePath("ebook/text/rfc2616.txt").c_str());
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->IsRfc());
    std::string html = AsString(doc->GetHtmlData());
    // RFC links use single quotes around the href, unlike address links, so the searched strings
    // must keep that difference.
    EXPECT_NE(html.find("see <a href='https://www.rfc-editor.org/rfc/rfc2068.txt'>RFC 2068</a> for"), std::string::npos);
    // Without a space between RFC and the number the reference stays plain text.
    EXPECT_NE(html.find(" or RFC2068, <a href=\"http://www.example.com\">"), std::string::npos);
    EXPECT_NE(html.find("<b id='section1' title=\"1 Introduction\">1 Introduction</b>\n\n"), std::string::npos);
    EXPECT_NE(html.find("\n<pagebreak />\n<b id='section2' title=\"3.2.1 General Syntax\">3.2.1 General Syntax</b>\r\n"),
              std::string::npos);
    // A number at the start of a line is not enough to make a heading.
    EXPECT_NE(html.find("\n4 Not a heading\n"), std::string::npos);
    EXPECT_EQ(doc->GetProperty("title"), nullptr);
    ASSERT_TRUE(doc->HasToc());
    TocEntries toc;
    EXPECT_TRUE(doc->ParseToc(&toc));
    // Each entry is title, id and level. The ids count the headings in order of appearance, so
    // 3.2.1 is section2, the same id as in the HTML above; its level is 3, for its three number
    // parts.
    EXPECT_EQ(toc.entries,
              (Strs{"1 Introduction|section1|1", "3.2.1 General Syntax|section2|3", "APPENDIX A|section3|1"}));
    delete doc;

    // the name must be lower case
    doc = TxtDoc::CreateFromFile(FixturePath("ebook/text/upper/RFC2616.TXT").c_str());
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->HasToc());
    html = AsString(doc->GetHtmlData());
    EXPECT_EQ(html.find("<b "), std::string::npos);
    EXPECT_EQ(html.find("rfc-editor"), std::string::npos);
    TocEntries none;
    // Without headings ParseToc fails and the visitor receives no entry.
    EXPECT_FALSE(doc->ParseToc(&none));
    EXPECT_TRUE(none.entries.empty());
    delete doc;

    EXPECT_TRUE(IsRfcFileName("C:\\docs\\rfc1.txt"));
    EXPECT_FALSE(IsRfcFileName("rfc1.txt.bak"));
    EXPECT_FALSE(IsRfcFileName("myrfc1.txt"));
    EXPECT_TRUE(TxtDoc::IsSupportedFileType(kindFileTxt));
    EXPECT_FALSE(TxtDoc::IsSupportedFileType(kindFileHTML));
    EXPECT_EQ(TxtDoc::CreateFromFile(FixturePath("ebook/text/missing.txt").c_str()), nullptr);
    ResetTempAllocator();
}

TEST(TxtDoc, TcrFilesExpandToTheirText) {
    TxtDoc* plain = TxtDoc::CreateFromFile(FixturePath("ebook/text/book.txt").c_str());
    TxtDoc* tcr = TxtDoc::CreateFromFile(FixturePath("ebook/text/book.tcr").c_str());
    ASSERT_TRUE(plain && tcr);
    EXPECT_EQ(AsString(tcr->GetHtmlData()), AsString(plain->GetHtmlData()));
    // The comparison above would also hold for two empty texts; this shows that there is content
    // and that links are made in expanded text too.
    EXPECT_NE(AsString(tcr->GetHtmlData()).find("<a href=\"mailto:someone@example.com\">"), std::string::npos);
    delete plain;
    delete tcr;

    // a dictionary cut short: the bytes are the text
    TxtDoc* cut = TxtDoc::CreateFromFile(FixturePath("ebook/text/cut.tcr").c_str());
    ASSERT_TRUE(cut);
    // The literal is split because a hex escape takes in every hex digit after it: \x03abc would
    // be read as one character.
    EXPECT_EQ(AsString(cut->GetHtmlData()), "<pre>!!8-Bit!!\x03" "abc\x02" "de</pre>");
    delete cut;
    ResetTempAllocator();
}

// header, then entry 0 = first, every other entry = fill
static std::string TcrData(const std::string& first, const std::string& fill, const std::string& codes) {
    std::string s = TCR_HEADER;
    // A single byte holds the length, so an entry can have at most 255 characters.
    s += (char)first.size() + first;
    for (int i = 1; i < 256; i++) {
        s += (char)fill.size() + fill;
    }
    return s + codes;
}

TEST(TxtDoc, DecodeTcrIsBounded) {
    // The length is given because the codes contain zero bytes. Codes 0, 1, 0 expand to "hello ",
    // nothing and "hello ".
    std::string data = TcrData("hello ", "", std::string("\0\x01\0", 3));
    size_t len = 0;
    char* text = DecodeTcr(data.data(), data.size(), &len);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text, len), "hello hello ");

    // the last dictionary entry cut short: the bytes are the text
    std::string cut = TcrData("", "", "");
    // With all entries empty, the last byte is the length of entry 255. It now promises 5 bytes
    // where only 2 follow.
    cut.back() = '\x05';
    cut += "ab";
    text = DecodeTcr(cut.data(), cut.size(), &len);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text, len), cut);

    // each byte expands to 255: just past the limit is refused
    std::string fill(255, 'x');
    // The division rounds down, so one more code always passes the limit: for a limit of 1000 it
    // would be 3 + 1 codes, or 1020 characters.
    std::string big = TcrData(fill, fill, std::string(kMaxTcrTextSize / 255 + 1, '\x07'));
    EXPECT_EQ(DecodeTcr(big.data(), big.size()), nullptr);
    std::string fits = TcrData(fill, fill, std::string(kMaxTcrTextSize / 255 / 64, '\x07'));
    EXPECT_TRUE(DecodeTcr(fits.data(), fits.size(), &len));
    EXPECT_EQ(len, kMaxTcrTextSize / 255 / 64 * 255);
    ResetTempAllocator();
}

TEST(TxtDoc, SurvivesDamagedText) {
    std::string rfc = ReadFixture("ebook/text/rfc2616.txt");
    std::string tcr = ReadFixture("ebook/text/book.tcr");
    std::string mixed = "a@b.c mailto:x@y.z www.q.r.s http://u/v (https://w/x) \"http://a\" RFC 1\n1 H\n\n\f\n@";
    ASSERT_FALSE(rfc.empty());
    // A fixed seed gives the same mutations on each run, so a failure can be repeated.
    std::mt19937 rng(kMutationSeed);
    for (int i = 0; i < kMutationsPerFixture; i++) {
        ToHtml(MutateInput(rfc, rng).c_str(), true);
        ToHtml(MutateInput(mixed, rng).c_str(), i % 2 == 0);
        // The header is left out of the mutation and put back whole, so that the damage lands in
        // the dictionary and the codes instead of making the data unrecognizable as TCR.
        std::string damaged = TCR_HEADER + MutateInput(tcr.substr(9), rng);
        DecodeTcr(damaged.data(), damaged.size());
        ResetTempAllocator();
    }
}
