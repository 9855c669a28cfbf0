// What a search typed in the find box finds on made pages, and what a drag or
// a double click on the text selects, read back from the window: the find
// notification and the clipboard after Ctrl+C.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CanvasInputTestUtil.h"
#include "DocWindowTest.h"
#include "KeyboardInput.h"
#include "../TableCases.h"
#include "ui/commands/Commands.h"

namespace {

// one page of Helvetica 12 pt lines, 14 pt apart, the first baseline 92 pt
// from the top (raw PDF string bodies, standard encoding)
std::string PageOfLines(const std::vector<std::string>& lines) {
    std::string s = "BT /F1 12 Tf 14 TL 72 700 Td";
    for (size_t i = 0; i < lines.size(); i++) {
        s += (i == 0 ? " (" : " T* (") + lines[i] + ") Tj";
    }
    return s + " ET";
}

class PageTextWindowTest : public QuietDocWindowTest {
  protected:
    MainWindow* ShowPages(const std::vector<std::vector<std::string>>& pages) {
        std::vector<std::string> contents;
        for (auto& p : pages) {
            contents.push_back(PageOfLines(p));
        }
        MainWindow* win = LoadShown(WriteRaw("textsearch", MakePdf(contents)));
        if (win) {
            EXPECT_TRUE(ForegroundFrame(win));
        }
        return win;
    }

    static std::string FindNotice(MainWindow* win) {
        for (const char* prefix : {"Found text", "No matches"}) {
            auto texts = ChildTextsStartingWith(win->hwndCanvas, prefix);
            if (!texts.empty()) {
                return texts[0];
            }
        }
        return "";
    }

    // types the text into the find box and searches with F3 (Shift+F3
    // backwards); the notice the search ends with
    std::string Find(MainWindow* win, const std::wstring& text, bool forward = true) {
        Type({VK_CONTROL, 'F'});
        EXPECT_TRUE(PumpWithShortcutsUntil([&] { return GetFocus() == win->hwndFindEdit; }));
        // The box searches as it is typed in, which may move the view and
        // clears the box's modified flag: go back to the first page and set
        // the flag again, as further typing would, so that F3 starts over
        // from page 1.
        SetWindowTextW(win->hwndFindEdit, text.c_str());
        EXPECT_TRUE(PumpWithShortcutsUntil([&] { return win->findThread == nullptr; }));
        EXPECT_TRUE(ForegroundFrame(win));
        Type({VK_HOME});
        EXPECT_TRUE(PumpWithShortcutsUntil([&] { return win->AsFixed()->CurrentPageNo() == 1; }));
        PumpUntilQueuedUiTasksRan();
        SendMessageW(win->hwndFindEdit, EM_SETMODIFY, TRUE, 0);
        if (forward) {
            Type({VK_F3});
        } else {
            Type({VK_SHIFT, VK_F3});
        }
        EXPECT_TRUE(PumpWithShortcutsUntil([&] { return win->findThread == nullptr && !FindNotice(win).empty(); }));
        return FindNotice(win);
    }

    // Ctrl+C on the frame, the clipboard's text after it
    std::string CopiedSelection(MainWindow* win) {
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        EXPECT_TRUE(ForegroundFrame(win));
        Type({VK_CONTROL, 'C'});
        std::string copied;
        PumpWithShortcutsUntil(
            [&] {
                copied = ClipboardText();
                return !copied.empty();
            },
            5000);
        return copied;
    }
};

struct FindCase {
    const char* name;
    std::vector<std::vector<std::string>> pages;
    std::wstring findText;
    bool matchCase;
    bool forward;
    const char* notice;
    const char* copied;
};

} // namespace

// The rules of the find text as a user meets them: blanks at its ends ask for
// word boundaries, plain dashes and quotes find typographic ones, blanks
// after punctuation and line breaks do not matter, and case only when asked.
TEST_F(PageTextWindowTest, FindTextRules) {
    const std::vector<FindCase> cases = {
        {"a leading blank asks for a word start", {{"\\(catalog"}, {"x cat"}}, L" cat", false, true,
         "Found text at page 1", "cat"},
        {"without it any place", {{"concatenate"}, {"x cat"}}, L"cat", false, true, "Found text at page 1", "cat"},
        {"a leading blank not at a word start", {{"concatenate"}, {"x cat"}}, L" cat", false, true,
         "Found text at page 2", "cat"},
        {"two leading blanks keep one blank to find", {{"\\(catalog"}, {"x cat"}}, L"  cat", false, true,
         "Found text at page 2", " cat"},
        {"a trailing blank asks for a word end", {{"catalog"}, {"a cat."}}, L"cat ", false, true,
         "Found text at page 2", "cat"},
        {"a hyphen finds an en dash", {{"well\\261known"}}, L"well-known", false, true, "Found text at page 1",
         "well\xE2\x80\x93known"},
        {"a hyphen finds an em dash", {{"well\\320known"}}, L"well-known", false, true, "Found text at page 1",
         "well\xE2\x80\x94known"},
        {"an apostrophe finds a typographic one", {{"don't"}}, L"don't", false, true, "Found text at page 1",
         "don\xE2\x80\x99t"},
        {"a double quote finds typographic ones", {{"say \\252hi\\272 now"}}, L"\"hi\"", false, true,
         "Found text at page 1", "\xE2\x80\x9Chi\xE2\x80\x9D"},
        {"a blank after a comma the page lacks", {{"red,green"}}, L"red, green", false, true,
         "Found text at page 1", "red,green"},
        {"no blank after a comma the page has", {{"red, green"}}, L"red,green", false, true,
         "Found text at page 1", "red, green"},
        {"a line break where the phrase has a blank", {{"say hello", "world now"}}, L"hello world", false, true,
         "Found text at page 1", "hello\r\nworld"},
        {"match case forward", {{"Apple"}, {"apple"}}, L"apple", true, true, "Found text at page 2", "apple"},
        {"no case forward", {{"Apple"}, {"apple"}}, L"apple", false, true, "Found text at page 1", "Apple"},
        {"match case backward", {{"apple"}, {"APPLE"}, {"Apple"}}, L"APPLE", true, false,
         "Found text at page 2 (again)", "APPLE"},
        {"a phrase on from a full stop that ends a page", {{"the end."}, {"Next one"}}, L"end. Next", false, true,
         "Found text at page 2", "end.\r\nNext"},
        {"nothing", {{"apple"}}, L"pear", false, true, "No matches were found", ""},
    };
    for (const FindCase& c : cases) {
        RunTableCase(c.name, 60000, [&] {
            MainWindow* win = ShowPages(c.pages);
            ASSERT_TRUE(win);
            if (c.matchCase) {
                SendMessageW(win->hwndFrame, WM_COMMAND, CmdFindToggleMatchCase, 0);
            }
            EXPECT_EQ(Find(win, c.findText, c.forward), c.notice);
            EXPECT_EQ(CopiedSelection(win), c.copied);
        });
        TearDown();
    }
}

struct ClickCase {
    const char* name;
    const char* line; // the page's one line, from 72 pt
    float x;          // the click, 4 pt above the baseline
    const char* copied;
};

// A double click selects the word under it, a number with its decimal point.
TEST_F(PageTextWindowTest, DoubleClickSelectsWordOrNumber) {
    // Helvetica 12 pt: a digit is 6.672 pt wide, a point 3.336, a blank 3.336
    const std::vector<ClickCase> cases = {
        {"the digits after the point of a number that begins the page", "3.14 x", 84.0f, "3.14"},
        {"the digits before the point", "3.14 x", 74.0f, "3.14"},
        {"a number inside the line", "pi 3.14 x", 96.7f, "3.14"},
        {"a word before a full stop", "word. x", 82.7f, "word"},
        {"a digit after a letter and a point", "v.2 x", 83.3f, "2"},
        {"digits after a point that begins the page", ".5 x", 77.3f, "5"},
    };
    for (const ClickCase& c : cases) {
        RunTableCase(c.name, 60000, [&] {
            MainWindow* win = ShowPages({{c.line}});
            ASSERT_TRUE(win);
            LeftDoubleClick(win, CanvasPointOnPage(win, 1, c.x, 88.0f));
            EXPECT_EQ(CopiedSelection(win), c.copied);
        });
        TearDown();
    }
}

// A drag that starts on the right half of a character starts after it.
TEST_F(PageTextWindowTest, DragFromRightHalfStartsAfterTheCharacter) {
    MainWindow* win = ShowPages({{"abcd"}});
    ASSERT_TRUE(win);
    Point from = CanvasPointOnPage(win, 1, 72 + 5.0f, 88.0f);
    Point to = CanvasPointOnPage(win, 1, 72 + 2 * 6.672f + 5.0f, 88.0f);
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, CanvasLp(from));
    for (int i = 1; i <= 4; i++) {
        Point p = {from.x + (to.x - from.x) * i / 4, from.y};
        SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON, CanvasLp(p));
    }
    SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, CanvasLp(to));
    EXPECT_EQ(CopiedSelection(win), "bc");
}

// A drag from the third page back to the first selects the three pages'
// text, copied in page order.
TEST_F(PageTextWindowTest, DragBackAcrossPagesCopiesInPageOrder) {
    MainWindow* win = ShowPages({{"one"}, {"two"}, {"three"}});
    ASSERT_TRUE(win);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdZoom25, 0);
    EXPECT_TRUE(PumpUntil([&] { return win->AsFixed()->GetZoomVirtual(false) == 25.0f; }));
    Point from = CanvasPointOnPage(win, 3, 72 + 26.0f, 88.0f);
    Point to = CanvasPointOnPage(win, 1, 72 + 1.0f, 88.0f);
    Rect client = ClientRect(win->hwndCanvas);
    ASSERT_TRUE(client.ContainsPoint(from) && client.ContainsPoint(to)) << from.y << " " << to.y;
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, CanvasLp(from));
    for (int i = 1; i <= 8; i++) {
        Point p = {from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8};
        SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON, CanvasLp(p));
    }
    SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, CanvasLp(to));
    EXPECT_EQ(CopiedSelection(win), "one\r\ntwo\r\nthree");
}

// F3 and Shift+F3 step through the hits of one line and turn back at once.
TEST_F(PageTextWindowTest, NextAndPreviousStepThroughHits) {
    MainWindow* win = ShowPages({{"cat cat cat"}});
    ASSERT_TRUE(win);
    EXPECT_EQ(Find(win, L"cat"), "Found text at page 1");
    auto hitX = [&] {
        TextSel& r = win->AsFixed()->textSelection->result;
        return r.len == 1 ? (int)r.rects[0].x : -1;
    };
    std::vector<int> xs = {hitX()};
    for (bool forward : {true, true, false, false}) {
        Type(forward ? std::vector<WORD>{VK_F3} : std::vector<WORD>{VK_SHIFT, VK_F3});
        EXPECT_TRUE(PumpWithShortcutsUntil([&] { return win->findThread == nullptr; }));
        PumpUntilQueuedUiTasksRan();
        xs.push_back(hitX());
    }
    ASSERT_EQ(xs.size(), 5u);
    EXPECT_LT(xs[0], xs[1]);
    EXPECT_LT(xs[1], xs[2]);
    EXPECT_EQ(xs[3], xs[1]);
    EXPECT_EQ(xs[4], xs[0]);
}

// Ctrl+drag selects a rectangle; its text keeps a character half inside
// and drops one a quarter inside, and the line break after them ends the
// text.
TEST_F(PageTextWindowTest, RectangleKeepsHalfAndDropsQuarterCharacters) {
    // four W of 48 pt, each 45.312 pt wide, baseline 192 pt from the top
    MainWindow* win = LoadShown(WriteRaw("rectsel", MakePdf({"BT /F1 48 Tf 72 600 Td (WWWW) Tj ET"})));
    ASSERT_TRUE(win);
    EXPECT_TRUE(ForegroundFrame(win));
    const float w = 45.312f;
    Point from = CanvasPointOnPage(win, 1, 72 + w * 0.5f, 130.0f);
    Point to = CanvasPointOnPage(win, 1, 72 + w * 3.25f, 220.0f);
    {
        HeldKeys ctrl({VK_CONTROL});
        SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, CanvasLp(from));
        for (int i = 1; i <= 4; i++) {
            Point p = {from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4};
            SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, CanvasLp(p));
        }
        SendMessageW(win->hwndCanvas, WM_LBUTTONUP, MK_CONTROL, CanvasLp(to));
    }
    EXPECT_EQ(CopiedSelection(win), "WWW\r\n");
}
