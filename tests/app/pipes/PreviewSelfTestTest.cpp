// The "test-preview-pipe" mode end to end: the program starts a child copy of
// itself on a user-only pipe, plays the shell's handler for both protocol
// versions and writes what it got; the client's bounds on a reply.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../../TestFixtures.h"
#include "../../base/ChildProcess.h"
#include "PipeHarness.h"
#include "app/pipes/PreviewPipe.h"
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

// a comic of WebP pages goes through the comic engine of a child copy
TEST(PreviewSelfTest, WebpComicGivesAThumbnailAndEveryPage) {
    std::wstring exe = ViewerExePath();
    ASSERT_FALSE(exe.empty()) << "TESSARY_EXE not set";
    TempFolder work;
    std::wstring path = work.dir + L"\\webp.cbz";
    {
        std::ofstream f(path.c_str(), std::ios::binary);
        f << ReadFixture("comic/webp.cbz");
    }
    ChildProcess selfTest;
    ASSERT_TRUE(selfTest.Start(exe, L"-test-preview-pipe \"" + path + L"\"", work.dir.c_str()));
    DWORD code = 99;
    ASSERT_TRUE(selfTest.WaitForExit(kSelfTestTimeoutMs, &code));
    EXPECT_EQ(code, 0u);
    std::wstring results = work.dir + L"\\pipe-preview-results";
    std::string text = ReadText(results + L"\\result.txt");
    EXPECT_NE(text.find("File type: 6\n"), std::string::npos) << text;
    // 3090 x 2774 at 256 / 3090 - 0.001 encloses to 253 x 228
    EXPECT_NE(text.find("Thumbnail received: 253x228 pixels\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Init SUCCESS: pageCount=3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 3 rendered: 43x29"), std::string::npos) << text;
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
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

// The server is another process: a reply's bitmap is bounded like a
// request's. A long thin bitmap is small in bytes, so only the limit on a
// side refuses it.
TEST(PreviewPipeClient, ReplyBitmapsAreBoundedOnEachSide) {
    struct {
        u32 dx, dy;
        bool accepted;
    } cases[] = {
        {16384, 1, true},
        {16385, 1, false},
        {1, 16385, false},
    };
    TempFolder work;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " x " << c.dy);
        u32 len = c.dx * c.dy * 4;
        std::string reply;
        for (u32 v : {kPreviewReplyMagic, (u32)kPreviewOk, c.dx, c.dy, len}) {
            reply.append((const char*)&v, sizeof(v));
        }
        reply.append(len, '\x7f');
        std::wstring path = work.dir + L"\\reply.bin";
        {
            std::ofstream f(path.c_str(), std::ios::binary | std::ios::trunc);
            f << reply;
        }
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        HBITMAP bmp = ReceivePreviewResponse(h);
        CloseHandle(h);
        EXPECT_EQ(bmp != nullptr, c.accepted);
        if (bmp) {
            BITMAP info{};
            GetObjectW(bmp, sizeof(info), &info);
            EXPECT_EQ(info.bmWidth, (LONG)c.dx);
            DeleteObject(bmp);
        }
    }
}
