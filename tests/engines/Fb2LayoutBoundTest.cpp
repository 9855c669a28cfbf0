// FictionBook books made to blow up MuPDF's layout (thousands of section
// titles, each starting a page) are refused at once; ordinary books open.
#include <gtest/gtest.h>

#include <string>

#include "base/StrConv.h"
#include "base/ZipWriter.h"
#include "engines/EngineCreate.h"
#include "engines/Fb2Titles.h"

#include "../base/TempFolder.h"
#include "ImageEngineTestUtil.h"

namespace {

// a book of nSections sections, each with a title and a line of text
std::string BookWithSections(int nSections) {
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook "
                    "xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info><book-title>T"
                    "</book-title></title-info></description><body>";
    for (int i = 0; i < nSections; i++) {
        s += "<section><title><p>Chapter " + std::to_string(i) + "</p></title><p>text</p></section>";
    }
    return s + "</body></FictionBook>";
}

bool WriteFile(const std::string& path, const std::string& data) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    return fclose(f) == 0 && ok;
}

bool WriteZipped(const std::string& path, const std::string& book) {
    ZipWriter zip(path.c_str());
    return zip.AddFileData("book.fb2", book.data(), book.size()) && zip.WriteEndOfCentralDir();
}

} // namespace

TEST(Fb2Titles, CountsTheTitlesThatStartPages) {
    struct Case {
        const char* xml;
        int stopAt;
        int expected;
    } cases[] = {
        {"<body><title><p>B</p></title><section>\n  <title><p>S</p></title><section><title/></section></section></body>",
         100, 3},
        // a namespace prefix is the same element
        {"<fb:body><fb:section><fb:title><fb:p>S</fb:p></fb:title></fb:section></fb:body>", 100, 1},
        // the titles of poems and of sections that start with something else
        {"<body><section><poem><title><p>P</p></title></poem><p>x</p><title/></section></body>", 100, 0},
        {"<body><section><title/></section><section><title/></section><section><title/></section></body>", 2, 2},
        {"", 100, 0},
        // a tag cut short is none
        {"<section><title", 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(c.expected, CountFb2SectionTitles(ByteSlice(c.xml), c.stopAt));
    }
}

TEST(Fb2Titles, BookWithTooManySectionTitlesIsRefusedAtOnce) {
    TempFolder tmp;
    std::string blowup = BookWithSections(40000);
    std::string ordinary = BookWithSections(50);
    struct Case {
        const wchar_t* name;
        const std::string& book;
        bool zipped;
        bool opens;
    } cases[] = {
        {L"blowup.fb2", blowup, false, false},
        {L"blowup.fb2z", blowup, true, false},
        {L"ordinary.fb2", ordinary, false, true},
        {L"ordinary.fb2z", ordinary, true, true},
    };
    for (const Case& c : cases) {
        std::string path = tmp.Utf8(c.name);
        SCOPED_TRACE(path);
        ASSERT_TRUE(c.zipped ? WriteZipped(path, c.book) : WriteFile(path, c.book));
        // no clock here: a busy machine stretches any limit, and a book that
        // got through to MuPDF's layout would open rather than be refused
        EnginePtr e(CreateEngineFromFile(path.c_str(), nullptr));
        ASSERT_EQ(c.opens, (bool)e);
        if (e) {
            // a page per section, after the one of the book's title
            EXPECT_GE(e->PageCount(), 50);
        }
    }
}
