// Books of text in a real frame: a TealDoc book opens with its text and its
// headings, a Mobipocket database named ".pdb" does not open, a Psion TCR
// file shows its expanded text and a plain text file its markup characters
// as written.
#include <gtest/gtest.h>

#include <string>

#include "../TestFixtures.h"
#include "../engines/PdbBuilder.h"
#include "DocWindowTest.h"
#include "KeyboardInput.h"
#include "UiCommandTestUtil.h"
#include "base/File.h"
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
