// Forward and inverse search reached as an editor and a user reach them: the
// command line, WM_COPYDATA and a double click on the page, over pdfsync and
// SyncTeX files written here.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../../base/TempFolder.h"
#include "TessaryRun.h"

namespace {

// a position in PDF units (origin bottom left) in TeX scaled points
std::string Sp(double units) {
    return std::to_string((long long)(units * 65781.76 + 0.5));
}

std::wstring PageBoxText(HWND frame) {
    return WindowText(FindToolbarEdit(frame, true));
}

// an editor's forward search for line of source in pdf, by WM_COPYDATA
void SendForwardSearch(HWND frame, const std::wstring& pdf, const std::wstring& source, int line) {
    SendCopyData(frame, L"[ForwardSearch(\"" + pdf + L"\",\"" + source + L"\"," + std::to_wstring(line) + L",0)]");
}

// true once the page box shows page
bool WaitForPageBox(HWND frame, const wchar_t* page) {
    return WaitUntil([&] { return PageBoxText(frame) == page; }, 20000);
}

// three pages; doc.tex lines 4, 14 and 20 and sub.tex line 7 are on pages
// 1, 2, 2 and 3
std::string ThreePagePdfsync() {
    return "doc\nversion 1\nl 1 4 0\nl 2 14 3\nl 3 20\n(sub\nl 4 7\n)\n"
           "s 1\np 1 " + Sp(100) + " " + Sp(692) + "\n"
           "s 2\np 2 " + Sp(100) + " " + Sp(400) + "\np* 3 " + Sp(200) + " " + Sp(300) + "\n"
           "s 3\np 4 " + Sp(300) + " " + Sp(100) + "\n";
}

// gzip of data in one stored deflate block
std::string Gzipped(const std::string& data) {
    unsigned crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; k++) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    crc ^= 0xFFFFFFFFu;
    auto le = [](unsigned v, int n) {
        std::string r;
        for (int i = 0; i < n; i++) r += (char)((v >> (8 * i)) & 0xff);
        return r;
    };
    std::string res("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    res += '\x01';
    res += le((unsigned)data.size(), 2) + le(~(unsigned)data.size() & 0xffff, 2) + data;
    return res + le(crc, 4) + le((unsigned)data.size(), 4);
}

// doc.pdf of three pages with its doc.pdfsync in dir
bool WriteThreePagesWithPdfsync(const std::wstring& dir) {
    return WriteBytes(dir + L"\\doc.pdf", TextPdf({"one", "two", "three"})) &&
           WriteBytes(dir + L"\\doc.pdfsync", ThreePagePdfsync());
}

// SyncTeX of three pages: doc.tex line 5 on page 1, line 14 on page 2 (a box
// 100 units from the left, 300 from the top), line 30 on page 3
std::string ThreePageSynctex() {
    auto box = [](int line, double x, double y, double w, double h) {
        std::string l = std::to_string(line);
        std::string at = Sp(x) + "," + Sp(y);
        return "[1," + l + ":" + at + ":" + Sp(w) + "," + Sp(h) + ",0\n(1," + l + ":" + at + ":" + Sp(w) + "," +
               Sp(h) + ",0\nx1," + l + ":" + at + "\nk1," + l + ":" + Sp(x + w) + "," + Sp(y) + ":" + Sp(1) +
               "\n)\n]\n";
    };
    return "SyncTeX Version:1\nInput:1:./doc.tex\nOutput:pdf\nMagnification:1000\nUnit:1\nX Offset:0\n"
           "Y Offset:0\nContent:\n!100\n{1\n" + box(5, 72, 100, 300, 12) + "}1\n!10\n{2\n" +
           box(14, 100, 300, 200, 12) + "}2\n!10\n{3\n" + box(30, 72, 500, 300, 12) +
           "}3\n!10\nPostamble:\nCount:9\n!10\nPost scriptum:\n";
}

} // namespace

// SyncTeX, plain and compressed: a forward search goes to the line's page.
TEST(SourceSyncRun, SynctexForwardSearch) {
    for (bool gz : {false, true}) {
        SCOPED_TRACE(gz);
        TempFolder tmp;
        ASSERT_TRUE(WriteBytes(tmp.dir + L"\\doc.pdf", TextPdf({"one", "two", "three"})));
        std::string sync = ThreePageSynctex();
        ASSERT_TRUE(WriteBytes(tmp.dir + (gz ? L"\\doc.synctex.gz" : L"\\doc.synctex"), gz ? Gzipped(sync) : sync));
        std::wstring pdf = tmp.dir + L"\\doc.pdf";
        TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\\data\" -log \"" + pdf + L"\"");
        HWND frame = run.WaitForFrameWithPage();
        ASSERT_NE(frame, nullptr);
        const struct {
            int line;
            const wchar_t* page;
        } cases[] = {{14, L"2"}, {30, L"3"}, {5, L"1"}};
        for (auto& c : cases) {
            SendForwardSearch(frame, pdf, tmp.dir + L"\\doc.tex", c.line);
            EXPECT_TRUE(WaitForPageBox(frame, c.page)) << c.line << " " << ToUtf8Temp(PageBoxText(frame).c_str());
        }
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.ExitCode(), 0u);
    }
}

// An editor's forward search by WM_COPYDATA goes to the page of the nearest
// source line less than five lines away and names the failures.
TEST(SourceSyncRun, ForwardSearchByCopyDataGoesToTheLinesPage) {
    TempFolder tmp;
    ASSERT_TRUE(WriteThreePagesWithPdfsync(tmp.dir));
    std::wstring pdf = tmp.dir + L"\\doc.pdf";
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\\data\" -log \"" + pdf + L"\"");
    HWND frame = run.WaitForFrameWithPage();
    ASSERT_NE(frame, nullptr);
    const struct {
        const wchar_t* source;
        int line;
        const wchar_t* page;    // the page box after the search, or null
        const wchar_t* message; // the notification, or null
    } cases[] = {
        {L"doc.tex", 10, L"2", nullptr},  {L"doc.tex", 4, L"1", nullptr},  {L"sub.tex", 7, L"3", nullptr},
        {L"doc.tex", 20, L"2", nullptr},
        {L"doc.tex", 30, nullptr, L"No result found around line 30 in file "},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(ToUtf8Temp(c.source));
        SCOPED_TRACE(c.line);
        std::wstring src = tmp.dir + L"\\" + c.source;
        SendForwardSearch(frame, pdf, src, c.line);
        if (c.page) {
            EXPECT_TRUE(WaitForPageBox(frame, c.page)) << ToUtf8Temp(PageBoxText(frame).c_str());
        } else {
            // the notification's text, as the log keeps it
            std::string want = "SourceSync: " + std::string(ToUtf8Temp(c.message)) + ToUtf8Temp(src.c_str());
            EXPECT_TRUE(WaitUntil([&] { return ReadLogFile(tmp.dir + L"\\data").find(want) != std::string::npos; }, 20000))
                << want;
        }
    }
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

// The command line's forward search opens the document on the line's page.
TEST(SourceSyncRun, ForwardSearchFromTheCommandLine) {
    TempFolder tmp;
    ASSERT_TRUE(WriteThreePagesWithPdfsync(tmp.dir));
    ASSERT_TRUE(WriteBytes(tmp.dir + L"\\doc.synctex", "garbage\n"));
    std::wstring pdf = tmp.dir + L"\\doc.pdf";
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\\data\" -log \"" + pdf +
                                         L"\" -forward-search \"" + tmp.dir + L"\\sub.tex\" 7");
    HWND frame = run.WaitForFrameWithPage();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(WaitForPageBox(frame, L"3")) << ToUtf8Temp(PageBoxText(frame).c_str());
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

// A double click at the page's middle (fit page) with points at given
// distances: what the inverse-search command is started with, or nothing.
TEST(SourceSyncRun, InverseSearchNearestPointAndFallback) {
    TempFolder tmp;
    ASSERT_TRUE(WriteBytes(tmp.dir + L"\\doc.pdf", TextPdf({"one"})));
    ASSERT_TRUE(WriteBytes(tmp.dir + L"\\doc.tex", "x"));
    std::wstring echo = TessaryExePath();
    echo = echo.substr(0, echo.find_last_of(L'\\'));
    echo = echo.substr(0, echo.find_last_of(L'\\')) + L"\\tests\\args_echo.exe";
    std::wstring out = tmp.dir + L"\\launched.txt";
    SetEnvironmentVariableW(L"TESSARY_ARGS_ECHO_OUT", out.c_str());
    CreateDirectoryW((tmp.dir + L"\\data").c_str(), nullptr);
    ASSERT_TRUE(WriteBytes(tmp.dir + L"\\data\\Tessary-settings.txt",
                           "InverseSearchCmdLine = \"" + std::string(ToUtf8Temp(echo.c_str())) + "\" \"%f\" %l %c\n"));
    const struct {
        const char* name;
        std::string sync; // points around the middle (306, 396)
        const char* launched; // line and column, or null
    } cases[] = {
        {"hit 25 below beats fallback", "l 1 10\nl 2 20\ns 1\np 1 " + Sp(336) + " " + Sp(396) + "\np 2 " + Sp(306) + " " + Sp(371) + "\n", "20\n0\n"},
        {"fallback 30 right", "l 1 10\nl 2 20\ns 1\np 1 " + Sp(336) + " " + Sp(396) + "\np 2 " + Sp(306) + " " + Sp(600) + "\n", "10\n0\n"},
        {"fallback smaller dy wins", "l 1 10\nl 2 20\ns 1\np 1 " + Sp(346) + " " + Sp(411) + "\np 2 " + Sp(366) + " " + Sp(401) + "\n", "20\n0\n"},
        {"nothing within", "l 1 10\ns 1\np 1 " + Sp(306) + " " + Sp(436) + "\n", nullptr},
    };
    std::wstring pdf = tmp.dir + L"\\doc.pdf";
    ASSERT_TRUE(WriteBytes(tmp.dir + L"\\doc.pdfsync", "doc\nversion 1\n" + cases[0].sync));
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\\data\" -log -zoom \"fit page\" \"" + pdf + L"\"");
    HWND frame = run.WaitForFrameWithPage();
    ASSERT_NE(frame, nullptr);
    HWND canvas = FindWindowExW(frame, nullptr, L"TESSARY_CANVAS", nullptr);
    RECT rc{};
    GetClientRect(canvas, &rc);
    LPARAM lp = MAKELPARAM(rc.right / 2, rc.bottom / 2);
    int n = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteBytes(tmp.dir + L"\\doc.pdfsync", "doc\nversion 1\n" + c.sync));
        HANDLE f = CreateFileW((tmp.dir + L"\\doc.pdfsync").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        FILETIME ft;
        GetSystemTimeAsFileTime(&ft);
        ULARGE_INTEGER u{{ft.dwLowDateTime, ft.dwHighDateTime}};
        u.QuadPart += 50000000ULL * (++n);
        ft = {u.LowPart, u.HighPart};
        SetFileTime(f, nullptr, nullptr, &ft);
        CloseHandle(f);
        DeleteFileW(out.c_str());
        size_t before = ReadLogFile(tmp.dir + L"\\data").size();
        PostMessageW(canvas, WM_LBUTTONDOWN, MK_LBUTTON, lp);
        PostMessageW(canvas, WM_LBUTTONUP, 0, lp);
        PostMessageW(canvas, WM_LBUTTONDBLCLK, MK_LBUTTON, lp);
        PostMessageW(canvas, WM_LBUTTONUP, 0, lp);
        if (c.launched) {
            EXPECT_TRUE(WaitUntil([&] { return !ReadFileText(out).empty(); }, 20000));
            EXPECT_EQ(ReadFileText(out), std::string(ToUtf8Temp(tmp.dir.c_str())) + "\\doc.tex\n" + c.launched);
        } else {
            EXPECT_TRUE(WaitUntil([&] {
                return ReadLogFile(tmp.dir + L"\\data").find("No synchronization info at this position", before) != std::string::npos;
            }, 20000));
            WaitUntil([&] { return !ReadFileText(out).empty(); }, 3000);
            EXPECT_TRUE(ReadFileText(out).empty()) << ReadFileText(out);
        }
    }
    SetEnvironmentVariableW(L"TESSARY_ARGS_ECHO_OUT", nullptr);
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}

// A document in a folder whose name the system's code page cannot spell: the
// SyncTeX file is read from a temporary copy, and a forward search for its
// source beside it still goes to the line's page.
TEST(SourceSyncRun, SynctexInAFolderOfOtherScripts) {
    TempFolder tmp;
    std::wstring dir = tmp.dir + L"\\t\u00ebst\u4e2d";
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(dir + L"\\doc.pdf", TextPdf({"one", "two", "three"})));
    ASSERT_TRUE(WriteBytes(dir + L"\\doc.synctex", ThreePageSynctex()));
    std::wstring pdf = dir + L"\\doc.pdf";
    TessaryRun run(TessaryExePath(), L"-appdata \"" + tmp.dir + L"\\data\" -log \"" + pdf + L"\"");
    HWND frame = run.WaitForFrameWithPage();
    ASSERT_NE(frame, nullptr);
    SendForwardSearch(frame, pdf, dir + L"\\doc.tex", 14);
    EXPECT_TRUE(WaitForPageBox(frame, L"2")) << ToUtf8Temp(PageBoxText(frame).c_str());
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.ExitCode(), 0u);
}
