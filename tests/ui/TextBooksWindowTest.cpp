// Books of text in a real frame: a TealDoc book opens with its text and its
// headings, its tags, escapes and line ends become the page text, its links
// go to their labels, damaged Palm databases are refused while a damaged
// record costs only its own text, a Mobipocket database named ".pdb" does not
// open, a Psion TCR file shows its expanded text and a plain text file its
// markup characters as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../TestFixtures.h"
#include "../engines/PdbBuilder.h"
#include "CanvasInputTestUtil.h"
#include "DocWindowTest.h"
#include "KeyboardInput.h"
#include "UiCommandTestUtil.h"
#include "base/File.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"

namespace {

class TextBooksWindowTest : public QuietDocWindowTest {};

// the document's whole text, as Ctrl+A and Ctrl+C copy it once it holds end
std::string CopiedText(MainWindow* win, const char* end) {
    EXPECT_TRUE(ForegroundFrame(win));
    Type({VK_CONTROL, 'A'});
    Type({VK_CONTROL, 'C'});
    std::string copied;
    EXPECT_TRUE(PumpWithShortcutsUntil([&] {
        copied = ClipboardText();
        return copied.find(end) != std::string::npos;
    })) << copied.substr(0, 200);
    return copied;
}

bool Has(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

// the height of the first glyph of word in the page text of page 1
int GlyphHeight(MainWindow* win, const char* word) {
    PageText pt = win->AsFixed()->GetEngine()->ExtractPageText(1);
    std::wstring text(pt.text ? pt.text : L"", pt.len);
    size_t at = text.find(ToWStrTemp(word));
    int dy = at == std::wstring::npos ? -1 : pt.coords[at].dy;
    pt.Free();
    return dy;
}

// the text of page 1 of the window's document, without its line ends
std::string PageOneText(MainWindow* win) {
    PageText pt = win->AsFixed()->GetEngine()->ExtractPageText(1);
    std::string text = pt.text ? ToUtf8Temp(pt.text, pt.len) : "";
    pt.Free();
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
    return text;
}

} // namespace

TEST_F(TextBooksWindowTest, ATealDocBookShowsItsTextAndAMobiDatabaseDoesNotOpen) {
    // LZ77: 'A' and a back reference of distance 1 and length 6 give seven
    // 'A'; the tags become a heading and an anchor
    std::string text = "<HEADER TEXT=Intro FONT=2>\nBody & more ";
    text += std::string("A\x80\x0B", 3);
    text += "\n<BOOKMARK NAME=Mark>End of text\n";
    std::string teal = BuildPdb("TEXtTlDc", {PalmDocHeader(2, 64, 1), text});
    std::string book = WriteRaw("tessary-teal.pdb", teal);

    MainWindow* win = LoadShown(book);
    ASSERT_NE(nullptr, win);
    std::string copied = CopiedText(win, "End of text");
    EXPECT_NE(std::string::npos, copied.find("Intro")) << copied;
    EXPECT_NE(std::string::npos, copied.find("Body & more AAAAAAA")) << copied;
    EXPECT_EQ(std::string::npos, copied.find("HEADER")) << copied;
    EXPECT_EQ(std::string::npos, copied.find("BOOKMARK")) << copied;

    MobiHeaderFields f;
    f.compression = 1;
    f.textLength = 4;
    std::string mobi = WriteRaw("tessary-mobi.pdb", BuildPdb("BOOKMOBI", {MobiRecord0(f), "text"}));
    // the load fails and says so; the book stays shown
    EXPECT_EQ(win, Load(mobi, win));
    EXPECT_TRUE(CanvasShowsNotice(win->hwndCanvas, "Error loading ")) << CanvasNoticeText(win->hwndCanvas);
    ASSERT_NE(nullptr, win->ctrl);
    EXPECT_STREQ(book.c_str(), win->ctrl->FilePath());
}

// The text of a PalmDoc book is plain text: what reads like a character
// reference in it shows as written.
TEST_F(TextBooksWindowTest, APalmDocBookShowsItsCharacterReferencesAsWritten) {
    const char* lines[] = {"ENT1 [&amp;] ENT2 [&lt;]", "ENT3 [&#65;] ENT4 [&copy;]", "a & b < c", "End of references"};
    std::string text;
    for (const char* line : lines) {
        text += std::string(line) + "\n";
    }
    std::string book = WriteRaw("tessary-entities.pdb",
                                BuildPdb("TEXtREAd", {PalmDocHeader(1, (uint32_t)text.size(), 1), text}));
    MainWindow* win = LoadShown(book);
    ASSERT_NE(nullptr, win);
    std::string copied = CopiedText(win, "End of references");
    for (const char* line : lines) {
        EXPECT_TRUE(Has(copied, line)) << line << " in: " << copied;
    }
}

TEST_F(TextBooksWindowTest, ATcrFileShowsItsExpandedText) {
    MainWindow* win = LoadShown(FixturePath("ebook/text/book.tcr"));
    ASSERT_NE(nullptr, win);
    std::string copied = CopiedText(win, "The quick brown fox jumps over the lazy dog.");
    EXPECT_EQ(std::string::npos, copied.find("8-Bit")) << copied.substr(0, 200);
}

TEST_F(TextBooksWindowTest, ATextFileShowsItsMarkupCharactersAsWritten) {
    const char* lines[] = {"a &lt; b &amp;&amp; c", "x < y & z > w", "&#65; &nbsp; <b>bold</b>", "End of text"};
    std::string text;
    for (const char* line : lines) {
        text += std::string(line) + "\n";
    }
    std::string path = WriteRaw("tessary-markup.txt", text);
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    std::string copied = CopiedText(win, "End of text");
    for (const char* line : lines) {
        EXPECT_NE(std::string::npos, copied.find(line)) << line << " in: " << copied;
    }
}

// A text file shows its words whatever encoding wrote them: UTF-8 with or
// without its byte-order mark, UTF-16 of either byte order with its mark,
// and the system's code page.
TEST_F(TextBooksWindowTest, ATextFileShowsItsWordsInEveryEncodingItsMarkOrTheSystemNames) {
    auto utf16 = [](const std::wstring& w, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (wchar_t c : w) {
            char lo = (char)(c & 0xFF), hi = (char)(c >> 8);
            bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
        }
        return bytes;
    };
    const std::wstring words = L"Gr\u00FC\u00DFe aus K\u00F6ln\nEnd of text\n";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"utf8.txt", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\nEnd of text\n"},
        {"utf8-bom.txt", "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\nEnd of text\n"},
        {"utf16le.txt", utf16(words, false)},
        {"utf16be.txt", utf16(words, true)},
        {"cp1252.txt", "Gr\xFC\xDF" "e aus K\xF6ln\nEnd of text\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // the last case's words are not taken for this one's
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        MainWindow* win = LoadShown(WriteRaw(c.name, c.bytes));
        ASSERT_NE(nullptr, win);
        std::string copied = CopiedText(win, "End of text");
        EXPECT_NE(std::string::npos, copied.find("Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln")) << copied;
        DestroyWindow(win->hwndFrame);
    }
}

TEST_F(TextBooksWindowTest, TealDocTagsEscapesAndLineEndsBecomeThePageText) {
    std::string text =
        "c1 a<b\n"
        "c2 x&y\n"
        "c3 <HEADER TEXT=Hone FONT=2>"
        "<HEADER TEXT=Htwo><HEADER TEXT=Hthree FONT=1><HEADER TEXT=Hfive FONT=0>\n"
        "c4 <HRULE>\n"
        "c5 <bookmark name=x>after5\n"
        "c6 <BOOKMARK NAME=x/>\n"
        "c7 <LINKS TAG=a TEXT=b>\n"
        "c8 <LINK TAG=t TEXT=go FILE=other>|\n"
        "c9 <LINK TAG=t TEXT=golink>|\n"
        "c10 <TEALPAINT SRC=1>|\n"
        "c11 <LABEL NAME=t>lab\n"
        "c12 <HEADER FONT=0>\n"
        "c13 </HEADER>\n"
        "c14 q\"u\" 1>0\n"
        "c15 one\rtwo\r\nthree\n"
        "c16 <BOOKMARK NAME=>\n"
        "end <HRULE>";
    std::string book = WriteRaw("tessary-tags.pdb", BuildPdb("TEXtTlDc", {PalmDocHeader(1, 4096, 1), text}));
    MainWindow* win = LoadShown(book);
    ASSERT_NE(nullptr, win);
    // a tag in the last 8 bytes stays text
    std::string copied = CopiedText(win, "end <HRULE>");
    copied.erase(std::remove(copied.begin(), copied.end(), '\r'), copied.end());
    struct Case {
        const char* part;
        bool shown;
    } cases[] = {
        {"c1 a<b", true},
        {"c2 x&y", true},
        {"Hone", true},
        {"HEADER TEXT", false},
        {"c4 <HRULE>", false},
        {"c5 after5", true},
        {"c6 <BOOKMARK NAME=x/>", true},   // an empty-element tag
        {"c7 <LINKS TAG=a TEXT=b>", true}, // only begins like LINK
        {"c8 |", true},                    // a link into another file
        {"c9 golink|", true},
        {"c10 |", true},
        {"c11 lab", true},
        {"c12 <HEADER FONT=0>", true}, // no TEXT
        {"c13 </HEADER>", true},
        {"c14 q\"u\" 1>0", true},
        {"c15 one\ntwo\nthree\n", true},
        {"c16 <BOOKMARK NAME=>", true}, // an empty NAME
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shown, Has(copied, c.part)) << c.part << "\n" << copied;
    }
    // FONT 2 makes the largest heading, none the next, 1 the next, 0 the smallest
    int h1 = GlyphHeight(win, "Hone"), h2 = GlyphHeight(win, "Htwo");
    int h3 = GlyphHeight(win, "Hthree"), h5 = GlyphHeight(win, "Hfive");
    EXPECT_GT(h1, h2);
    EXPECT_GT(h2, h3);
    EXPECT_GT(h3, h5);
    EXPECT_GT(h5, 0);
}

TEST_F(TextBooksWindowTest, DatabasesOpenWithTheirDecodedTextOrAreRefused) {
    MobiHeaderFields trailers;
    trailers.compression = 1;
    trailers.extraFlags = 3;
    MobiHeaderFields drm;
    drm.drmOffset = 0;
    MobiHeaderFields lz;
    lz.textRecords = 3;
    MobiHeaderFields huff;
    huff.compression = 17480;
    huff.textRecords = 3;
    huff.huffRec = 4;
    huff.huffRecCount = 2;
    // entries 0 and 1 are words, 2 expands to both, 3 to itself
    std::string cdic = CdicRecord(2, {{true, "Huff"},
                                      {true, " text"},
                                      {false, std::string(1, HuffCode(0)) + HuffCode(1)},
                                      {false, std::string(1, HuffCode(3))}});
    std::string notMobi = MobiRecord0(drm);
    notMobi[19] = 'X';
    std::string tooBig = MobiRecord0(trailers);
    PutBE32(tooBig, 20, 300);
    std::string text = "x end";
    std::string header = PalmDocHeader(1, 4096, 1);
    // record 1's offset is at 86, past the table's end at 94
    std::string inTable = BuildPdb("TEXtREAd", {header, text});
    PutBE32(inTable, 86, 80);
    std::string pastEnd = BuildPdb("TEXtREAd", {header, text});
    PutBE32(pastEnd, 86, (uint32_t)pastEnd.size() + 1);
    std::string oddHuff = HuffRecord();
    PutBE32(oddHuff, 4, 25);
    std::string decreasing = BuildPdb("TEXtREAd", {header, text});
    PutBE32(decreasing, 78, 110);
    PutBE32(decreasing, 86, 94);
    struct Case {
        const char* name;
        std::string pdb;
        const char* text; // null: refused
        const char* logged = "";
    } cases[] = {
        // 'A' and a back reference of distance 1, length 6; 0xC1; two bytes
        // as they are; a back reference into the record before; a zero byte
        {"lz77.pdb",
         BuildPdb("TEXtREAd", {PalmDocHeader(2, 4096, 3), std::string("A\x80\x0B\xC1\x02xy", 7),
                               std::string("\x80\x0Bq", 3), std::string("a\0b end", 7)}),
         "AAAAAAA Axyyyyyyyqa b end"},
        // the second record fails after its first word: none of it is kept
        {"lz77-damaged.pdb", BuildPdb("TEXtREAd", {MobiRecord0(lz), "one ", "partial\x05" "ab", "three end"}),
         "one three end", "PalmDoc decompression failed\n"},
        {"lz77-half-damaged.pdb",
         BuildPdb("TEXtREAd", {PalmDocHeader(2, 4096, 3), "first ", std::string("\x80\x03", 2), "\x05x"}), nullptr,
         "PalmDoc decompression failed\n"},
        {"huffdic.pdb",
         BuildPdb("TEXtREAd", {MobiRecord0(huff), std::string(1, HuffCode(2)) + HuffCode(0),
                               std::string(1, HuffCode(0)) + HuffCode(3), std::string(1, HuffCode(1)), HuffRecord(),
                               cdic}),
         "Huff textHuff text", "infinite recursion\n"},
        {"huffdic-odd-header.pdb",
         BuildPdb("TEXtREAd", {MobiRecord0(huff), std::string(1, HuffCode(0)), "", std::string(1, HuffCode(1)), oddHuff,
                               cdic}),
         "Huff text", "huffHdr.hdrLen != kHuffHeaderLen"},
        {"trailers.pdb", BuildPdb("TEXtREAd", {MobiRecord0(trailers), std::string("hello end\0XY\x83", 13)}),
         "hello end"},
        // a locked book's text is the decoder's "&nbsp;", shown as the text it is
        {"drm.pdb", BuildPdb("TEXtREAd", {MobiRecord0(drm), "secret end"}), "&nbsp;", "DRM is unsupported\n"},
        {"plucker.pdb", BuildPdb("DataPlkr", {header, "plucker end"}), "plucker end"},
        {"UPPER.PDB", BuildPdb("TEXtREAd", {header, "upper <HRULE> end"}), "upperend"},
        {"only-header.pdb", BuildPdb("TEXtREAd", {header}), ""},
        {"last-record-empty.pdb", BuildPdb("TEXtREAd", {header, text, ""}), "x end"},
        {"unknown-type.pdb", BuildPdb("TEXtXXXX", {header, text}), nullptr, "unknown pdb type/creator\n"},
        {"no-records.pdb", BuildPdb("TEXtREAd", {}) + header + text, nullptr},
        {"offset-in-table.pdb", inTable, nullptr},
        {"offset-past-end.pdb", pastEnd, nullptr},
        {"offsets-decrease.pdb", decreasing, nullptr},
        {"short-header.pdb", BuildPdb("TEXtREAd", {header.substr(0, 10), text}), nullptr, "failed to read record 0\n"},
        {"header-of-20.pdb", BuildPdb("TEXtREAd", {header + "abcd", text}), nullptr,
         "not enough data for decoding MobiHeader\n"},
        {"compression-3.pdb", BuildPdb("TEXtREAd", {PalmDocHeader(3, 4096, 1), text}), nullptr,
         "MobiDoc::ParseHeader: unknown compression type 3\n"},
        {"huffdic-without-tables.pdb", BuildPdb("TEXtREAd", {PalmDocHeader(17480, 4096, 1), text}), nullptr},
        {"not-mobi.pdb", BuildPdb("TEXtREAd", {notMobi, text}), nullptr, "MobiHeader.id is not 'MOBI'\n"},
        {"mobi-header-too-big.pdb", BuildPdb("TEXtREAd", {tooBig, text}), nullptr, "MobiHeader too big\n"},
        {"not-a-database.pdb", std::string(200, 'x'), nullptr},
    };
    for (const Case& c : cases) {
        std::string path = WriteRaw(c.name, c.pdb);
        size_t logFrom = LogSize();
        MainWindow* win = Load(path);
        ASSERT_NE(nullptr, win) << c.name;
        EXPECT_TRUE(Has(LogSince(logFrom), c.logged)) << c.name << ": " << LogSince(logFrom);
        if (!c.text) {
            EXPECT_EQ(nullptr, win->AsFixed()) << c.name;
            EXPECT_TRUE(CanvasShowsNotice(win->hwndCanvas, "Error loading ")) << c.name;
        } else if (win->AsFixed()) {
            EXPECT_EQ(1, win->AsFixed()->PageCount()) << c.name;
            EXPECT_EQ(c.text, PageOneText(win)) << c.name;
        } else {
            ADD_FAILURE() << "refused: " << c.name;
        }
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
    }
}

TEST_F(TextBooksWindowTest, ALinkGoesToItsLabelOnALaterPage) {
    std::string text = "top <LINK TAG=far TEXT=golink> line\n";
    for (int i = 0; i < 120; i++) {
        text += "filler line " + std::to_string(i) + "\n";
    }
    text += "<LABEL NAME=far>target here\n";
    // pages after the label's, so the view can put its line at the top in
    // any window height
    for (int i = 0; i < 120; i++) {
        text += "more filler " + std::to_string(i) + "\n";
    }
    text += "end";
    std::string book = WriteRaw("tessary-link.pdb", BuildPdb("TEXtREAd", {PalmDocHeader(1, 4096, 1), text}));
    MainWindow* win = LoadShown(book);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    ASSERT_GT(dm->PageCount(), 3);
    ASSERT_EQ(1, dm->CurrentPageNo());
    // the link's word on page 1
    PageText pt = dm->GetEngine()->ExtractPageText(1);
    std::wstring page(pt.text, pt.len);
    size_t at = page.find(L"golink");
    ASSERT_NE(std::wstring::npos, at);
    Rect word = pt.coords[at + 2];
    pt.Free();
    LeftClick(win, CanvasPointOnPage(win, 1, word.x + word.dx / 2.f, word.y + word.dy / 2.f));
    ASSERT_TRUE(PumpUntil([&] { return dm->CurrentPageNo() == 3; })) << dm->CurrentPageNo();
    // the label's line is at the top of the view
    pt = dm->GetEngine()->ExtractPageText(3);
    page.assign(pt.text, pt.len);
    at = page.find(L"target here");
    ASSERT_NE(std::wstring::npos, at);
    Rect target = pt.coords[at];
    pt.Free();
    Point shown = CanvasPointOnPage(win, 3, (float)target.x, (float)target.y);
    RECT client;
    GetClientRect(win->hwndCanvas, &client);
    EXPECT_GE(shown.y, -2);
    EXPECT_LT(shown.y, client.bottom / 4) << shown.y;
}
