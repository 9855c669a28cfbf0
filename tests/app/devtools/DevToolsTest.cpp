// The headless render tool and benchmark on generated documents.
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "../../base/ChildProcess.h"
#include "app/devtools/Benchmark.h"
#include "app/devtools/RenderTool.h"
#include "base/StrConv.h"
#include "base/StrVec.h"
#include "base/TempFolder.h"
#include "view/PdfMaker.h"

namespace {

// Returns a std::string that holds its own copy of the characters, so a path can be kept for the
// whole test.
std::string Utf8(const std::wstring& s) {
    return ToUtf8Temp(s.c_str());
}

// Copied into a std::vector so that EXPECT_EQ can compare whole page lists and print their
// elements when they differ.
std::vector<int> ToVector(const SmallArray<int>& a) {
    std::vector<int> v;
    for (size_t i = 0; i < a.Size(); i++) {
        v.push_back(a[i]);
    }
    return v;
}

} // namespace

// Positive arguments are divided by 100, so 150 gives 1.5. The listed negative modes give 1, while
// 0, -7 and NaN give 0.
TEST(RenderTool, ZoomIsAPercentageAndFitModesRenderAt100) {
    struct Case {
        float arg, factor;
    } cases[] = {
        {150.f, 1.5f}, {100.f, 1.f}, {25.f, 0.25f}, {-1.f, 1.f}, {-2.f, 1.f},
        {-3.f, 1.f},   {-99.f, 1.f}, {0.f, 0.f},    {-7.f, 0.f}, {NAN, 0.f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(RenderToolZoomFactor(c.arg), c.factor) << c.arg;
    }
}

TEST(RenderTool, ReportsEveryFailureInItsExitCode) {
    TempFolder dir;
    std::string pdf = Utf8(dir.dir + L"\\two.pdf");
    // Asserted, not just expected: without this file the rows that want exit code 1 would pass for
    // the wrong reason. With two pages, page 2 is the last that renders and page 3 the first that
    // fails.
    ASSERT_TRUE(WriteTextPdf(pdf.c_str(), {{"one"}, {"two"}}));
    std::string missing = Utf8(dir.dir + L"\\missing.pdf");
    struct Case {
        const char* what;
        std::vector<std::string> files;
        int pageNo;
        float zoom;
        int exitCode;
    } cases[] = {
        {"page 2 at 150 %", {pdf}, 2, 150.f, 0},
        {"fit width", {pdf}, 1, -2.f, 0},
        {"page past the end", {pdf}, 3, 100.f, 1},
        {"page 0", {pdf}, 0, 100.f, 1},
        {"no page given", {pdf}, -1, 100.f, 1},
        {"one missing file among good ones", {pdf, missing}, 1, 100.f, 1},
        {"no files", {}, 1, 100.f, 1},
        {"bad zoom", {pdf}, 1, -50.f, 1},
    };
    // One bad file is enough for exit code 1: the row with the good and the missing file fails
    // although page 1 of the good one exists.
    for (const Case& c : cases) {
        StrVec files;
        for (const std::string& f : c.files) {
            files.Append(f.c_str());
        }
        EXPECT_EQ(RenderPageOfFiles(files, c.pageNo, c.zoom), c.exitCode) << c.what;
    }
}

// Ranges are 1-based and include both ends. Each is clipped to the document, and pages named twice
// stay twice: {2, 2}, {1, 3}, {3, 3} on three pages gives 2, then 1 2 3, then 3.
TEST(Benchmark, PagesAreClippedToTheDocumentAndVisitedAsGiven) {
    struct Case {
        const char* what;
        std::vector<BenchPageRange> ranges;
        bool all;
        int pageCount;
        std::vector<int> pages;
    } cases[] = {
        {"all pages", {}, true, 3, {1, 2, 3}},
        {"overlapping ranges, each in turn", {{2, 2}, {1, 3}, {3, 3}}, false, 3, {2, 1, 2, 3, 3}},
        {"open end", {{2, INT_MAX}}, false, 3, {2, 3}},
        {"all past the end", {{5, INT_MAX}}, false, 3, {}},
        {"from before the start", {{-4, 1}}, false, 3, {1}},
        {"empty document", {}, true, 0, {}},
    };
    for (const Case& c : cases) {
        SmallArray<BenchPageRange> ranges;
        for (const BenchPageRange& r : c.ranges) {
            ranges.Append(r);
        }
        // Null in place of a list asks for the whole document.
        EXPECT_EQ(ToVector(BenchPagesToVisit(c.all ? nullptr : &ranges, c.pageCount)), c.pages) << c.what;
    }
}

TEST(Benchmark, BenchmarksFilesAndFoldersAndCountsMissingPathsAsNone) {
    TempFolder dir;
    std::string a = Utf8(dir.dir + L"\\a.pdf");
    ASSERT_TRUE(WriteTextPdf(a.c_str(), {{"one"}, {"two"}, {"three"}}));
    CreateDirectoryW((dir.dir + L"\\sub").c_str(), nullptr);
    std::string b = Utf8(dir.dir + L"\\sub\\b.pdf");
    ASSERT_TRUE(WriteTextPdf(b.c_str(), {{"only"}}));
    std::string junk = Utf8(dir.dir + L"\\sub\\junk.bin");
    // The length is given explicitly: 2 control bytes and 15 characters of text, without the
    // terminating zero.
    ASSERT_TRUE(WritePdf(junk.c_str(), std::string("\x01\x02 not a document", 17)));

    // The result is the number of pages rendered. Loading only gives 0, which still differs from
    // the -1 for a file that is no document.
    EXPECT_EQ(BenchmarkFile(a.c_str(), nullptr, false), 3);
    EXPECT_EQ(BenchmarkFile(a.c_str(), nullptr, true), 0);
    SmallArray<BenchPageRange> ranges;
    ranges.Append({2, INT_MAX});
    // Pages 2 and 3 of three are left once the open end is clipped.
    EXPECT_EQ(BenchmarkFile(a.c_str(), &ranges, false), 2);
    EXPECT_EQ(BenchmarkFile(junk.c_str(), nullptr, false), -1);

    // BenchmarkPath counts files, not pages: a.pdf and sub\b.pdf make 2, so subfolders are walked
    // and junk.bin is not counted.
    EXPECT_EQ(BenchmarkPath(Utf8(dir.dir).c_str(), nullptr, false), 2);
    EXPECT_EQ(BenchmarkPath(a.c_str(), nullptr, true), 1);
    EXPECT_EQ(BenchmarkPath(Utf8(dir.dir + L"\\missing.pdf").c_str(), nullptr, false), 0);
    EXPECT_EQ(BenchmarkPath(junk.c_str(), nullptr, false), 0);
}

// The real program's -bench: a file that is no document gets no line of its
// own; a document is timed; a path that does not exist is named.
TEST(Benchmark, TheProgramLogsOnlyWhatItBenchmarksAndMissingPaths) {
    std::wstring exe = ViewerExePath();
    ASSERT_FALSE(exe.empty()) << "TESSARY_EXE not set";
    TempFolder dir;
    std::string doc = Utf8(dir.dir + L"\\doc.pdf");
    ASSERT_TRUE(WriteTextPdf(doc.c_str(), {{"one"}}));
    std::string junk = Utf8(dir.dir + L"\\junk.bin");
    ASSERT_TRUE(WritePdf(junk.c_str(), std::string("\x01\x02 not a document", 17)));
    // The paths are quoted because the temporary folder's path may hold spaces. The log is read
    // back below from the folder given to -appdata.
    std::wstring args = L"-appdata \"" + dir.dir + L"\\data\" -log -bench \"" + dir.dir + L"\\junk.bin\" -bench \"" +
                        dir.dir + L"\\doc.pdf\" loadonly -bench \"" + dir.dir + L"\\gone.pdf\"";
    EXPECT_EQ(RunWithOutputToFile(exe, args, dir.dir + L"\\out.txt", 120000), 1u);
    std::string log;
    {
        std::ifstream f((dir.dir + L"\\data\\tessary-log.txt").c_str(), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        log = ss.str();
    }
    EXPECT_NE(log.find("Starting: " + doc), std::string::npos) << log;
    EXPECT_NE(log.find("page count: 1"), std::string::npos) << log;
    EXPECT_NE(log.find("Error: file or dir " + Utf8(dir.dir + L"\\gone.pdf") + " doesn't exist"), std::string::npos)
        << log;
    // named only on the command line it started with
    size_t first = log.find("junk.bin");
    // Has to stop the test here: npos + 1 wraps to 0, so the next search would start over from the
    // beginning.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("junk.bin", first + 1), std::string::npos) << log;
}
