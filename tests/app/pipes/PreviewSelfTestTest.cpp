// The "test-preview-pipe" mode end to end: the program starts a child copy of
// itself on a user-only pipe, plays the shell's handler for both protocol
// versions and writes what it got; the client's bounds on a reply.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "../../TestFixtures.h"
#include "../../base/ChildProcess.h"
#include "../../base/HelperPrograms.h"
#include "PipeHarness.h"
#include "app/pipes/PreviewPipe.h"
#include "app/pipes/PreviewPipeClient.h"
#include "base/Log.h"
#include "base/StrConv.h"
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

// A PDF goes through the PDF engine of a child copy, a comic of WebP pages
// (the first of a scan's size) through its comic engine.
TEST(PreviewSelfTest, RunsBothVersionsAgainstAChildAndSavesBitmaps) {
    std::wstring exe = ViewerExePath();
    ASSERT_FALSE(exe.empty()) << "TESSARY_EXE not set";
    struct Case {
        const wchar_t* name;
        std::string bytes;
        std::vector<std::string> lines;
        std::vector<const wchar_t*> pngs;
    } cases[] = {
        {L"doc.pdf",
         MakeLandscapePdf({{"one"}, {"two"}}),
         {"Preview Pipe Test Results\n", "File type: 1\n", "Thumbnail received: 256x181 pixels\n",
          "Init SUCCESS: pageCount=2\n", "Page 2: 842.00 x 595.00 points\n", "Page 2 rendered: 842x595",
          "Shutdown command sent\n"},
         {L"\\thumbnail.png", L"\\page1.png", L"\\page2.png"}},
        // 3090 x 2774 at 256 / 3090 - 0.001 encloses to 253 x 228
        {L"webp.cbz",
         ReadFixture("comic/webp.cbz"),
         {"File type: 6\n", "Thumbnail received: 253x228 pixels\n", "Init SUCCESS: pageCount=3\n",
          "Page 3 rendered: 43x29"},
         {L"\\thumbnail.png", L"\\page3.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8Temp(c.name));
        TempFolder work;
        std::wstring path = work.dir + L"\\" + c.name;
        {
            std::ofstream f(path.c_str(), std::ios::binary);
            f << c.bytes;
        }
        ChildProcess selfTest;
        ASSERT_TRUE(selfTest.Start(exe, L"-test-preview-pipe \"" + path + L"\"", work.dir.c_str()));
        DWORD code = 99;
        ASSERT_TRUE(selfTest.WaitForExit(kSelfTestTimeoutMs, &code));
        EXPECT_EQ(code, 0u);
        std::wstring results = work.dir + L"\\pipe-preview-results";
        std::string text = ReadText(results + L"\\result.txt");
        for (const std::string& line : c.lines) {
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        }
        EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
        for (const wchar_t* png : c.pngs) {
            EXPECT_EQ(ReadText(results + png).substr(0, 4), "\x89PNG") << ToUtf8Temp(png);
        }
    }
}

// A page the server refuses to render (a side past its bitmap bound) is
// named with the status the server answered; the session goes on.
TEST(PreviewSelfTest, APageTheServerCannotRenderIsNamedWithItsStatus) {
    std::wstring exe = ViewerExePath();
    ASSERT_FALSE(exe.empty()) << "TESSARY_EXE not set";
    std::string pdf = MakeTextPdf({{"wide"}, {"letter"}});
    // the same length, so the cross-reference offsets stay right
    const std::string letter = "/MediaBox [0 0 612 792]";
    size_t at = pdf.find(letter);
    ASSERT_NE(at, std::string::npos);
    pdf.replace(at, letter.size(), "/MediaBox [0 0 20000 9]");
    TempFolder work;
    std::wstring path = work.dir + L"\\wide.pdf";
    {
        std::ofstream f(path.c_str(), std::ios::binary);
        f << pdf;
    }
    ChildProcess selfTest;
    ASSERT_TRUE(selfTest.Start(exe, L"-test-preview-pipe \"" + path + L"\"", work.dir.c_str()));
    DWORD code = 99;
    ASSERT_TRUE(selfTest.WaitForExit(kSelfTestTimeoutMs, &code));
    EXPECT_EQ(code, 0u);
    std::string text = ReadText(work.dir + L"\\pipe-preview-results\\result.txt");
    for (const char* line : {"Page 1: 20000.00 x 9.00 points\n", "Page 1 Render ERROR: status=2\n",
                             "Page 2 rendered: 612x792", "Shutdown command sent\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

// A server that reads the request and ends without a reply crashed on it:
// both protocol versions say so with its exit code.
TEST(PreviewSelfTest, AChildThatEndsWithoutAReplyIsReportedAsCrashed) {
    std::wstring exe = ViewerExePath();
    ASSERT_FALSE(exe.empty()) << "TESSARY_EXE not set";
    TempFolder work;
    // the self-test starts the Tessary.exe beside itself: here the quitter
    ASSERT_TRUE(CopyFileW(exe.c_str(), (work.dir + L"\\viewer.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(HelperProgramPath(L"preview_child_that_quits.exe").c_str(),
                          (work.dir + L"\\Tessary.exe").c_str(), FALSE));
    std::wstring path = work.dir + L"\\doc.pdf";
    {
        std::ofstream f(path.c_str(), std::ios::binary);
        f << MakeLandscapePdf({{"one"}});
    }
    ChildProcess selfTest;
    ASSERT_TRUE(selfTest.Start(work.dir + L"\\viewer.exe", L"-test-preview-pipe \"" + path + L"\"", work.dir.c_str()));
    DWORD code = 99;
    ASSERT_TRUE(selfTest.WaitForExit(kSelfTestTimeoutMs, &code));
    EXPECT_EQ(code, 0u);
    std::string text = ReadText(work.dir + L"\\pipe-preview-results\\result.txt");
    for (const char* line : {"ERROR: Child process crashed with code 3\n", "Init ERROR: Child process crashed with code 3\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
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

// A reply that ends early is logged by the number it lacks, or by how many
// of its pixel bytes came.
TEST(PreviewPipeClient, AShortReplyIsLoggedByWhatItLacks) {
    const u32 magic = kPreviewReplyMagic, ok = kPreviewOk;
    struct {
        std::vector<u32> words;
        size_t pixelBytes;
        const char* line;
    } cases[] = {
        {{magic, ok}, 0, "ReceivePreviewResponse: failed to read width\n"},
        {{magic, ok, 2}, 0, "ReceivePreviewResponse: failed to read height\n"},
        {{magic, ok, 2, 3}, 0, "ReceivePreviewResponse: failed to read bmpDataLen\n"},
        {{magic, ok, 2, 3, 24}, 10, "ReceivePreviewResponse: failed to read bitmap data at offset 10\n"},
    };
    TempFolder work;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string reply;
        for (u32 v : c.words) {
            reply.append((const char*)&v, sizeof(v));
        }
        reply.append(c.pixelBytes, '\x7f');
        std::wstring path = work.dir + L"\\reply.bin";
        {
            std::ofstream f(path.c_str(), std::ios::binary | std::ios::trunc);
            f << reply;
        }
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        size_t logStart = gLogBuf ? gLogBuf->len : 0;
        EXPECT_EQ(ReceivePreviewResponse(h), nullptr);
        CloseHandle(h);
        std::string logged = gLogBuf ? std::string(gLogBuf->Get() + logStart, gLogBuf->len - logStart) : "";
        EXPECT_NE(logged.find(c.line), std::string::npos) << logged;
    }
}
