// Paths of documents as users and other programs give them to the real
// Tessary.exe (a file: URL, the "\\?\" long form, a path past 260
// characters, a folder): each opens its document, and the history keeps one
// entry per file, under its long path, read back from the settings file the
// run wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../base/TempFolder.h"
#include "TessaryRun.h"
#include "base/StrConv.h"

namespace {

// the forward slashes and escapes a browser or another program writes
std::wstring FileUrl(const std::wstring& path) {
    std::wstring url = L"file:///";
    for (WCHAR c : path) {
        if (c == L'\\') {
            url += L'/';
        } else if (c == L' ') {
            url += L"%20";
        } else {
            url += c;
        }
    }
    return url;
}

// the history's file paths in the settings text (not the session's)
std::vector<std::string> HistoryPaths(const std::string& text) {
    std::vector<std::string> paths;
    size_t start = text.find("\nFileStates [");
    if (start == std::string::npos) {
        return paths;
    }
    // the list ends with the first "]" at the start of a line
    std::string settings = text.substr(start, text.find("\n]", start + 1) - start);
    const std::string key = "FilePath = ";
    for (size_t pos = settings.find(key); pos != std::string::npos; pos = settings.find(key, pos + 1)) {
        size_t start = pos + key.size();
        paths.push_back(settings.substr(start, settings.find_first_of("\r\n", start) - start));
    }
    return paths;
}

std::string Joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& e : v) {
        s += "\n  " + e;
    }
    return s;
}

// a 4 x 4 grey picture, 24 bits, 72 dots per inch
std::string SmallBmp() {
    const int side = 4;
    const int rowSize = (side * 3 + 3) & ~3;
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + sizeof(ih);
    fh.bfSize = fh.bfOffBits + rowSize * side;
    ih.biSize = sizeof(ih);
    ih.biWidth = side;
    ih.biHeight = side;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    ih.biXPelsPerMeter = ih.biYPelsPerMeter = 2835;
    std::string bmp((const char*)&fh, sizeof(fh));
    bmp.append((const char*)&ih, sizeof(ih));
    bmp.append((size_t)rowSize * side, (char)0x80);
    return bmp;
}

// the frame shows the document loaded: its title, and its page count (the
// title shows as soon as its tab starts to load, the count once it has)
bool Shows(HWND frame, const std::wstring& title, const std::wstring& pageCount) {
    return WaitUntil([&] { return WindowTitle(frame) == title && ShowsPageCount(frame, pageCount); });
}

} // namespace

// A document named by a file: URL opens, on the command line and handed to
// the running instance; given again in the "\\?\" form, or deeper than 260
// characters, it is the same file: one history entry each, under the long
// path (no folder in its short 8.3 name). The documents differ in their
// page counts, so that each one's count shows it loaded.
TEST(GivenPaths, EveryFormOfAPathOpensItsDocumentAndKeepsOneHistoryEntry) {
    TempFolder tmp;
    std::wstring first = tmp.dir + L"\\first doc.pdf";
    std::wstring second = tmp.dir + L"\\second doc.pdf";
    WriteBytes(first, TextPdf({"first"}));
    WriteBytes(second, TextPdf({"second", "second 2"}));
    std::wstring deepDir = tmp.MakeNestedFolders(11, L"a folder name long enough ");
    ASSERT_FALSE(deepDir.empty());
    std::wstring deep = deepDir + L"\\deep document.pdf";
    ASSERT_GT(deep.size(), 300u);
    ASSERT_TRUE(WriteBytes(L"\\\\?\\" + deep, TextPdf({"deep", "deep 2", "deep 3"})));

    std::wstring appdata = L"-appdata \"" + tmp.dir + L"\" -log ";
    TessaryRun run(TessaryExePath(), appdata + L"\"" + FileUrl(first) + L"\"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(Shows(frame, L"first doc.pdf - Tessary", L" / 1")) << "a file: URL on the command line";

    // each start hands its file to the running instance and ends
    auto forward = [&](const std::wstring& given) {
        TessaryRun forwarder(TessaryExePath(), appdata + L"\"" + given + L"\"");
        EXPECT_EQ(forwarder.ExitCode(), 1u) << "the second start hands over and ends";
    };
    forward(FileUrl(second));
    EXPECT_TRUE(Shows(frame, L"second doc.pdf - Tessary", L" / 2")) << "a file: URL handed over";
    forward(L"\\\\?\\" + first);
    EXPECT_TRUE(Shows(frame, L"first doc.pdf - Tessary", L" / 1")) << "the \\\\?\\ form selects the tab of the file";
    forward(deep);
    EXPECT_TRUE(Shows(frame, L"deep document.pdf - Tessary", L" / 3")) << "a path past 260 characters";
    std::string log = ReadLogFile(tmp.dir);
    EXPECT_EQ(std::string::npos, log.find("ShowErrorLoading")) << log;
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);

    std::vector<std::string> paths = HistoryPaths(ReadFileText(tmp.dir + L"\\Tessary-settings.txt"));
    std::string firstU = ToUtf8Temp(first.c_str());
    std::string secondU = ToUtf8Temp(second.c_str());
    std::string deepU = ToUtf8Temp(deep.c_str());
    auto count = [&](const std::string& path) {
        size_t n = 0;
        for (const std::string& p : paths) {
            n += p == path || p == "\\\\?\\" + path ? 1 : 0;
        }
        return n;
    };
    EXPECT_EQ(1u, count(firstU)) << Joined(paths);
    EXPECT_EQ(1u, count(secondU)) << Joined(paths);
    EXPECT_EQ(1u, count(deepU)) << "the long path, as given" << Joined(paths);
    EXPECT_EQ(3u, paths.size()) << Joined(paths);
    for (const std::string& p : paths) {
        EXPECT_EQ(0u, CountOf(p, "~")) << p;
    }
}

// Another program's Open of a folder: a folder of images opens as one
// document of its pictures; a folder without any says it cannot be opened
// and leaves the frame as it was.
TEST(GivenPaths, AnOpenOfAFolderOpensItsImagesOrSaysItCannot) {
    TempFolder tmp;
    std::wstring doc = tmp.dir + L"\\doc.pdf";
    WriteBytes(doc, TextPdf({"doc"}));
    std::wstring pictures = tmp.dir + L"\\pictures";
    std::wstring empty = tmp.dir + L"\\no pictures";
    ASSERT_TRUE(CreateDirectoryW(pictures.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(empty.c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(pictures + L"\\1.bmp", SmallBmp()));
    ASSERT_TRUE(WriteBytes(pictures + L"\\2.bmp", SmallBmp()));
    ASSERT_TRUE(WriteBytes(empty + L"\\notes.txt", "no picture here"));

    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\" -log \"" + doc + L"\"");
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(Shows(frame, L"doc.pdf - Tessary", L" / 1"));
    HWND findBox = FindToolbarEdit(frame, false);
    ASSERT_NE(findBox, nullptr);
    SendMessageTimeoutW(findBox, WM_SETTEXT, 0, (LPARAM)L"kept", SMTO_ABORTIFHUNG, 5000, nullptr);

    EXPECT_NE(0, SendCopyData(frame, L"[Open(\"" + empty + L"\")]"));
    EXPECT_TRUE(WaitUntil([&] {
        return ReadLogFile(tmp.dir).find("ShowErrorLoading: " + std::string(ToUtf8Temp(empty.c_str()))) !=
               std::string::npos;
    })) << "no error for a folder without pictures";
    EXPECT_EQ(WindowTitle(frame), L"doc.pdf - Tessary");
    EXPECT_EQ(WindowText(findBox), L"kept");

    EXPECT_NE(0, SendCopyData(frame, L"[Open(\"" + pictures + L"\")]"));
    // its pages are labelled with the pictures' names
    EXPECT_TRUE(Shows(frame, L"pictures - Tessary", L"1 / 2")) << "the folder of pictures is not shown";
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}
