// The "test-preview-pipe" mode end to end: the program starts a child copy of
// itself on a user-only pipe, plays the shell's handler for both protocol
// versions and writes what it got.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../../base/ChildProcess.h"
#include "PipeHarness.h"
#include "app/pipes/PreviewPipeClient.h"
#include "base/TempFolder.h"
#include "view/PdfMaker.h"

namespace {

// keeps a broken program from hanging the run
constexpr DWORD kSelfTestTimeoutMs = 120000;

std::string ReadText(const std::wstring& path) {
    std::ifstream f(path.c_str(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

} // namespace

TEST(PreviewSelfTest, RunsBothVersionsAgainstAChildAndSavesBitmaps) {
    std::wstring exe = ViewerExePath();
    ASSERT_FALSE(exe.empty()) << "TESSARY_EXE not set";
    TempFolder work;
    std::wstring pdfPath = work.dir + L"\\doc.pdf";
    std::string pdf = MakeLandscapePdf({{"one"}, {"two"}});
    {
        std::ofstream f(pdfPath.c_str(), std::ios::binary);
        f << pdf;
    }
    ChildProcess selfTest;
    ASSERT_TRUE(selfTest.Start(exe, L"-test-preview-pipe \"" + pdfPath + L"\"", work.dir.c_str()));
    DWORD code = 99;
    ASSERT_TRUE(selfTest.WaitForExit(kSelfTestTimeoutMs, &code));
    EXPECT_EQ(code, 0u);

    std::wstring results = work.dir + L"\\pipe-preview-results";
    std::string text = ReadText(results + L"\\result.txt");
    EXPECT_NE(text.find("Preview Pipe Test Results\n"), std::string::npos) << text;
    EXPECT_NE(text.find("File type: 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Thumbnail received: 256x181 pixels\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Init SUCCESS: pageCount=2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 2: 842.00 x 595.00 points\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 2 rendered: 842x595"), std::string::npos) << text;
    EXPECT_NE(text.find("Shutdown command sent\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
    for (const wchar_t* png : {L"\\thumbnail.png", L"\\page1.png", L"\\page2.png"}) {
        EXPECT_EQ(ReadText(results + png).substr(0, 4), "\x89PNG") << png;
    }
}

TEST(PreviewSelfTest, FileTypeFromExtension) {
    struct Case {
        const char* path;
        u32 type;
    } cases[] = {
        {"a.PDF", 1}, {"a.djv", 2}, {"a.epub", 3}, {"a.fb2z", 4}, {"a.azw", 5},
        {"a.CBZ", 6}, {"a.tga", 7}, {"a.xps", 8}, {"a.txt", 1},  {"noext", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PreviewFileTypeFromPath(c.path), c.type) << c.path;
    }
}
