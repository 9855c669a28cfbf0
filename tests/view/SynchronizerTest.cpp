// Source synchronisation over pdfsync and SyncTeX files written by the tests:
// which file is chosen, inverse and forward queries, re-reading a changed
// file, the compressed-only case and source names that must be refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../base/GzipForTests.h"
#include "../base/TempFolder.h"
#include "FakeEngine.h"
#include "base/File.h"
#include "base/StrUtil.h"
#include "view/Synchronizer.h"

namespace {

constexpr int kPageDy = 792;

// points in scaled points of page units (x, y from the bottom)
std::string Sp(int units) {
    return std::to_string((long long)(units * kScaledPointsPerUnit + 0.5));
}

// record 1 at (100, 100), 2 at (100, 200), 3 at (200, 200) on page 1; record
// 4 ("my file.tex") and 5 (a name with a quote) on page 2
std::string PdfsyncText(int version = 1) {
    return "main\nversion " + std::to_string(version) +
           "\r\nl 1 4\nl 2 14\nl 3 20 7\n(my*file\nl 4 30\n)\n(\"evil\"q\"\nl 5 1\n)\n"
           "s 1\np 1 " + Sp(100) + " " + Sp(100) + "\np 2 " + Sp(100) + " " + Sp(200) + "\np* 3 " + Sp(200) +
           " " + Sp(200) + "\ns 2\np 4 " + Sp(100) + " " + Sp(100) + "\np 5 " + Sp(300) + " " + Sp(300) + "\n";
}

// one box on page 1 at 72 bp from the left produced by line `line` of x.tex
std::string SynctexText(const std::string& dir, int line) {
    std::string l = std::to_string(line);
    return "SyncTeX Version:1\nInput:1:" + dir + "/x.tex\nOutput:pdf\nMagnification:1000\nUnit:1\n"
           "X Offset:0\nY Offset:0\nContent:\n!128\n{1\n"
           "[1," + l + ":4736286,45874245:26673152,41484288,0\n"
           "(1," + l + ":4736286,5584322:26673152,655360,0\n"
           "h1," + l + ":4736286,5584322:0,0,0\n"
           "x1," + l + ":4736286,5584322\n"
           "g1," + l + ":6000000,5584322\n)\n]\n!140\n}1\n!22\nPostamble:\nCount:6\n!20\nPost scriptum:\n";
}

void Write(const std::string& path, const std::string& s) {
    ASSERT_TRUE(file::WriteFile(path.c_str(), ByteSlice((const u8*)s.data(), s.size())));
}

// a modification time clearly after any the file had before (each call
// moves further ahead)
void Touch(const std::string& path) {
    static int minutes = 0;
    minutes++;
    FILETIME t = file::GetModificationTime(path.c_str());
    ULARGE_INTEGER u{{t.dwLowDateTime, t.dwHighDateTime}};
    u.QuadPart += 10ull * 1000 * 1000 * 60 * minutes;
    t.dwLowDateTime = u.LowPart;
    t.dwHighDateTime = u.HighPart;
    ASSERT_TRUE(file::SetModificationTime(path.c_str(), t));
}

struct SyncFixture {
    TempFolder tmp;
    FakeEngine engine{2, SizeF(612, kPageDy)};
    std::string Path(const wchar_t* name) const {
        return tmp.Utf8(name);
    }
    std::unique_ptr<Synchronizer> Create(int expect = PDFSYNCERR_SUCCESS) {
        Synchronizer* s = nullptr;
        EXPECT_EQ(Synchronizer::Create(Path(L"x.pdf").c_str(), &engine, &s), expect);
        return std::unique_ptr<Synchronizer>(s);
    }
};

// top-left page point of a pdfsync point given from the bottom
Point FromBottom(int x, int y) {
    return Point(x, kPageDy - y);
}

} // namespace

TEST(Synchronizer, CreateChoosesTheFile) {
    SyncFixture f;
    Synchronizer* s = nullptr;
    EXPECT_EQ(Synchronizer::Create(f.Path(L"x.pdf").c_str(), &f.engine, &s), PDFSYNCERR_SYNCFILE_NOTFOUND);
    EXPECT_EQ(Synchronizer::Create(f.Path(L"x.djvu").c_str(), &f.engine, &s), PDFSYNCERR_INVALID_ARGUMENT);
    EXPECT_EQ(Synchronizer::Create(f.Path(L"x.pdf").c_str(), nullptr, &s), PDFSYNCERR_INVALID_ARGUMENT);

    // with both files present, the pdfsync one is read
    Write(f.Path(L"x.synctex"), SynctexText("/nowhere", 5));
    Write(f.Path(L"x.pdfsync"), PdfsyncText());
    auto sync = f.Create();
    ASSERT_TRUE(sync);
    char* file = nullptr;
    int line = 0, col = 0;
    ASSERT_EQ(sync->DocToSource(1, FromBottom(100, 100), &file, &line, &col), PDFSYNCERR_SUCCESS);
    EXPECT_TRUE(str::EndsWithI(file, "\\main.tex")) << file;
    EXPECT_EQ(line, 4);
    str::Free(file);
}

TEST(Pdfsync, InverseSearch) {
    SyncFixture f;
    Write(f.Path(L"x.pdfsync"), PdfsyncText());
    auto sync = f.Create();
    ASSERT_TRUE(sync);
    struct {
        int page;
        Point pt;
        int code;
        int line;
        int col;
    } cases[] = {
        {1, FromBottom(100, 100), 0, 4, 0},
        {1, FromBottom(200, 201), 0, 20, 7},
        {1, FromBottom(115, 120), 0, 4, 0},  // 25 units away: 625 < 800
        {1, FromBottom(130, 100), 0, 4, 0},  // 30 units away: the fallback in the row
        {1, FromBottom(400, 400), 4, 0, 0},  // nothing near
        {2, FromBottom(100, 100), 0, 30, 0}, // in the included file
        {2, FromBottom(300, 300), 5, 0, 0},  // its name has quotes: refused
        {0, FromBottom(100, 100), 3, 0, 0},
        {3, FromBottom(100, 100), 3, 0, 0},
    };
    for (auto& c : cases) {
        char* file = nullptr;
        int line = 0, col = 0;
        EXPECT_EQ(sync->DocToSource(c.page, c.pt, &file, &line, &col), c.code) << c.pt.x << "," << c.pt.y;
        if (c.code == 0) {
            EXPECT_EQ(line, c.line) << c.pt.x << "," << c.pt.y;
            EXPECT_EQ(col, c.col);
        }
        if (c.line == 30) {
            EXPECT_TRUE(str::EndsWithI(file, "\\my file.tex")) << file;
        }
        str::Free(file);
    }
}

TEST(Pdfsync, ForwardSearch) {
    SyncFixture f;
    Write(f.Path(L"x.pdfsync"), PdfsyncText());
    auto sync = f.Create();
    ASSERT_TRUE(sync);
    std::string main = f.Path(L"main.tex");
    int page = 0;
    std::vector<Rect> rects;
    // line 10: line 14 is 4 away, line 4 six
    ASSERT_EQ(sync->SourceToDoc(main.c_str(), 10, 0, &page, rects), PDFSYNCERR_SUCCESS);
    EXPECT_EQ(page, 1);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].x, 100);
    EXPECT_EQ(rects[0].y, kPageDy - 210);
    EXPECT_EQ(rects[0].dx, 10);
    // a relative name is beside the synchronisation file
    ASSERT_EQ(sync->SourceToDoc("my file.tex", 30, 0, &page, rects), PDFSYNCERR_SUCCESS);
    EXPECT_EQ(page, 2);

    struct {
        const char* file;
        int line;
        int code;
    } errors[] = {
        {main.c_str(), 9, PDFSYNCERR_NORECORD_FOR_THATLINE}, // 4 and 14 both 5 away
        {"other.tex", 4, PDFSYNCERR_UNKNOWN_SOURCEFILE},
        {nullptr, 4, PDFSYNCERR_INVALID_ARGUMENT},
    };
    for (auto& e : errors) {
        EXPECT_EQ(sync->SourceToDoc(e.file, e.line, 0, &page, rects), e.code) << e.line;
    }
}

TEST(Pdfsync, BadVersionAndRebuildOnChange) {
    SyncFixture f;
    std::string path = f.Path(L"x.pdfsync");
    Write(path, PdfsyncText(2));
    auto sync = f.Create();
    ASSERT_TRUE(sync);
    char* file = nullptr;
    int line = 0, col = 0, page = 0;
    std::vector<Rect> rects;
    EXPECT_EQ(sync->DocToSource(1, FromBottom(100, 100), &file, &line, &col), PDFSYNCERR_SYNCFILE_CANNOT_BE_OPENED);
    EXPECT_EQ(sync->SourceToDoc("main.tex", 4, 0, &page, rects), PDFSYNCERR_SYNCFILE_CANNOT_BE_OPENED);

    // a corrected file is read on the next query
    Write(path, PdfsyncText(1));
    Touch(path);
    EXPECT_EQ(sync->DocToSource(1, FromBottom(100, 100), &file, &line, &col), PDFSYNCERR_SUCCESS);
    EXPECT_EQ(line, 4);
    str::Free(file);
}

// Each "s N" names its page: sheets listed out of order or with a gap, and
// line entries not in record order, still map every point to its own page
// and line.
TEST(Pdfsync, SheetsInAnyOrderAndWithGaps) {
    TempFolder tmp;
    FakeEngine engine{4, SizeF(612, kPageDy)};
    std::string sync = "main\nversion 1\nl 7 40\nl 2 10\nl 5 25\n"
                       "s 3\np 7 " + Sp(100) + " " + Sp(100) +
                       "\ns 1\np 2 " + Sp(200) + " " + Sp(200) +
                       "\ns 4\np 5 " + Sp(300) + " " + Sp(300) + "\n";
    Write(tmp.Utf8(L"x.pdfsync"), sync);
    Synchronizer* raw = nullptr;
    ASSERT_EQ(Synchronizer::Create(tmp.Utf8(L"x.pdf").c_str(), &engine, &raw), PDFSYNCERR_SUCCESS);
    std::unique_ptr<Synchronizer> s(raw);
    struct {
        int page;
        Point pt;
        int code;
        int line;
    } cases[] = {
        {3, FromBottom(100, 100), 0, 40},
        {1, FromBottom(200, 200), 0, 10},
        {4, FromBottom(300, 300), 0, 25},
        // page 2 has no sheet: nothing there, and no other page's point
        {2, FromBottom(100, 100), PDFSYNCERR_NO_SYNC_AT_LOCATION, 0},
        // page 1's point is not taken for the same place on page 3
        {3, FromBottom(200, 200), PDFSYNCERR_NO_SYNC_AT_LOCATION, 0},
        {5, FromBottom(100, 100), PDFSYNCERR_INVALID_PAGE_NUMBER, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.page);
        char* file = nullptr;
        int line = 0, col = 0;
        EXPECT_EQ(s->DocToSource(c.page, c.pt, &file, &line, &col), c.code);
        if (c.code == 0) {
            EXPECT_EQ(line, c.line);
        }
        str::Free(file);
    }
    int page = 0;
    std::vector<Rect> rects;
    std::string main = tmp.Utf8(L"main.tex");
    ASSERT_EQ(s->SourceToDoc(main.c_str(), 40, 0, &page, rects), PDFSYNCERR_SUCCESS);
    EXPECT_EQ(page, 3);
    ASSERT_EQ(s->SourceToDoc(main.c_str(), 25, 0, &page, rects), PDFSYNCERR_SUCCESS);
    EXPECT_EQ(page, 4);
}

TEST(SyncTex, QueriesAndRebuildOnChange) {
    SyncFixture f;
    std::string dir = f.Path(nullptr);
    for (char& c : dir) {
        c = c == '\\' ? '/' : c;
    }
    std::string path = f.Path(L"x.synctex");
    Write(path, SynctexText(dir, 5));
    Write(f.Path(L"x.tex"), "\\relax\n");
    auto sync = f.Create();
    ASSERT_TRUE(sync);

    char* file = nullptr;
    int line = 0, col = 0, page = 0;
    ASSERT_EQ(sync->DocToSource(1, Point(100, 100), &file, &line, &col), PDFSYNCERR_SUCCESS);
    EXPECT_EQ(line, 5);
    EXPECT_TRUE(str::EndsWithI(file, "\\x.tex")) << file;
    std::vector<Rect> rects;
    ASSERT_EQ(sync->SourceToDoc(f.Path(L"x.tex").c_str(), 5, 0, &page, rects), PDFSYNCERR_SUCCESS);
    EXPECT_EQ(page, 1);
    EXPECT_FALSE(rects.empty());
    // a source the file does not name, with or without its folder
    EXPECT_EQ(sync->SourceToDoc(f.Path(L"nowhere.tex").c_str(), 5, 0, &page, rects), PDFSYNCERR_UNKNOWN_SOURCEFILE);
    EXPECT_EQ(sync->SourceToDoc("nowhere.tex", 5, 0, &page, rects), PDFSYNCERR_UNKNOWN_SOURCEFILE);

    Write(path, SynctexText(dir, 9));
    Touch(path);
    ASSERT_EQ(sync->DocToSource(1, Point(100, 100), &file, &line, &col), PDFSYNCERR_SUCCESS);
    EXPECT_EQ(line, 9);
    str::Free(file);
}

TEST(SyncTex, CompressedOnly) {
    SyncFixture f;
    std::string dir = f.Path(nullptr);
    for (char& c : dir) {
        c = c == '\\' ? '/' : c;
    }
    std::string gz = f.Path(L"x.synctex.gz");
    Write(gz, GzipForTests(SynctexText(dir, 5)));
    auto sync = f.Create();
    ASSERT_TRUE(sync);
    char* file = nullptr;
    int line = 0, col = 0;
    ASSERT_EQ(sync->DocToSource(1, Point(100, 100), &file, &line, &col), PDFSYNCERR_SUCCESS);
    EXPECT_EQ(line, 5);
    // freshness follows the compressed file, the only one there is
    Write(gz, GzipForTests(SynctexText(dir, 7)));
    Touch(gz);
    ASSERT_EQ(sync->DocToSource(1, Point(100, 100), &file, &line, &col), PDFSYNCERR_SUCCESS);
    EXPECT_EQ(line, 7);
    str::Free(file);

    // a damaged compressed file is a failure, not an empty index
    Write(gz, "\x1f\x8b not really compressed");
    Touch(gz);
    EXPECT_EQ(sync->DocToSource(1, Point(100, 100), &file, &line, &col), PDFSYNCERR_SYNCFILE_NOTFOUND);
}
