// Inverse and forward search in a frame window over a generated PDF and a
// pdfsync or SyncTeX file beside it; the editor is started through a
// recording launcher.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "../base/GzipForTests.h"
#include "../base/LogCapture.h"
#include "../base/TempFolder.h"
#include "../view/PdfMaker.h"
#include "CanvasInputTestUtil.h"
#include "CmdLineSplit.h"
#include "PrintTestUtil.h"
#include "UiTestUtil.h"
#include "ViewerProcess.h"
#include "app/dde/DdeServer.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsStructs.h"
#include "base/File.h"
#include "base/StrUtil.h"
#include "view/DisplayModel.h"
#include "view/Synchronizer.h"
#include "ui/commands/Commands.h"
#include "ui/frame/Frame.h"
#include "ui/integration/SourceSync.h"

namespace {

constexpr int kPageDy = 792;

std::string Sp(int units) {
    return std::to_string((long long)(units * kScaledPointsPerUnit + 0.5));
}

std::vector<std::string> gLaunched;
std::vector<std::string> gMessages;

bool RecordLaunch(const char* cmdLine, const char*) {
    gLaunched.push_back(cmdLine);
    return true;
}

void RecordMessage(MainWindow*, const char* msg) {
    gMessages.push_back(msg);
}

void Write(const std::string& path, const std::string& s) {
    ASSERT_TRUE(file::WriteFile(path.c_str(), ByteSlice((const u8*)s.data(), s.size())));
}

// Under Wine, "\\?\unix\" and "\\.\unix\" before a Unix path reach that
// file without a drive letter; empty elsewhere. The Unix path's "/" become
// "\", as in a synchronisation file's names.
std::string WineUnixPath(const char* prefix, const std::string& winPath) {
    using UnixFileName = char*(CDECL*)(const WCHAR*);
    auto toUnix = (UnixFileName)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (!toUnix) {
        return {};
    }
    char* unixPath = toUnix(ToWStrTemp(winPath.c_str()));
    if (!unixPath) {
        return {};
    }
    std::string res = std::string(prefix) + unixPath;
    HeapFree(GetProcessHeap(), 0, unixPath);
    for (char& c : res) {
        c = c == '/' ? '\\' : c;
    }
    // Wine names the drive through its link "dosdevices\c:": the colon
    // alone would refuse the path. The folder the link points to has none.
    const std::string driveLink = "\\dosdevices\\c:\\";
    size_t at = res.find(driveLink);
    if (at != std::string::npos) {
        res.replace(at, driveLink.size(), "\\drive_c\\");
    }
    return res;
}

class SourceSyncTest : public testing::Test {
  protected:
    GrantAllPermissions grant;
    TempFolder tmp;
    std::string pdf;
    bool texBefore = false;
    char* cmdBefore = nullptr;

    void SetUp() override {
        gLaunched.clear();
        gMessages.clear();
        gInverseSearchLauncher = RecordLaunch;
        gShowActionMessage = RecordMessage;
        texBefore = gGlobalPrefs->EnableTeXEnhancements;
        cmdBefore = gGlobalPrefs->InverseSearchCmdLine;
        gGlobalPrefs->EnableTeXEnhancements = false;
        gGlobalPrefs->InverseSearchCmdLine = (char*)"\"C:\\editor\\ed.exe\" -n%l \"%f\"";
        pdf = tmp.Utf8(L"doc.pdf");
        ASSERT_TRUE(WriteTextPdf(pdf.c_str(), {{"one"}, {"two"}}));
    }
    void TearDown() override {
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        gGlobalPrefs->EnableTeXEnhancements = texBefore;
        gGlobalPrefs->InverseSearchCmdLine = cmdBefore;
    }
    // page 1: record 1 (doc.tex line 4) at (100, 100), record 2 (the
    // included file, line 30) at (300, 300), from the bottom
    void WriteSync(const std::string& included) {
        Write(tmp.Utf8(L"doc.pdfsync"), "doc\nversion 1\nl 1 4\n(" + included + "\nl 2 30\n)\ns 1\np 1 " + Sp(100) +
                                            " " + Sp(100) + "\np 2 " + Sp(300) + " " + Sp(300) + "\n");
    }
    MainWindow* Load() {
        LoadArgs args(pdf.c_str(), nullptr);
        return LoadDocument(&args);
    }
    static Point Screen(MainWindow* win, int x, int yFromBottom) {
        return win->AsFixed()->CvtToScreen(1, PointF((float)x, (float)(kPageDy - yFromBottom)));
    }
};

TEST_F(SourceSyncTest, WithoutASyncFileNothingHappens) {
    MainWindow* win = Load();
    ASSERT_NE(nullptr, win);
    EXPECT_FALSE(gGlobalPrefs->EnableTeXEnhancements);
    Point pt = Screen(win, 100, 100);
    EXPECT_EQ(OnInverseSearch(win, pt.x, pt.y), PDFSYNCERR_SYNCFILE_NOTFOUND);
    EXPECT_TRUE(gLaunched.empty());
    EXPECT_TRUE(gMessages.empty());
}

// Opening a PDF with synchronisation data beside it switches TeX support
// on: the first double click on its page already goes to the source line.
TEST_F(SourceSyncTest, APdfWithSyncDataSwitchesTeXSupportOn) {
    Write(tmp.Utf8(L"doc.tex"), "x");
    WriteSync("sub");
    MainWindow* win = Load();
    ASSERT_NE(nullptr, win);
    EXPECT_TRUE(gGlobalPrefs->EnableTeXEnhancements);
    LeftDoubleClick(win, Screen(win, 100, 100));
    ASSERT_EQ(gLaunched.size(), 1u);
    EXPECT_EQ(SplitArgs(gLaunched[0].c_str())[1], "-n4");
}

TEST_F(SourceSyncTest, InverseSearchStartsTheEditorForALocalSource) {
    Write(tmp.Utf8(L"doc.tex"), "x");
    WriteSync("sub");
    MainWindow* win = Load();
    ASSERT_NE(nullptr, win);
    Point pt = Screen(win, 100, 100);
    ASSERT_EQ(OnInverseSearch(win, pt.x, pt.y), PDFSYNCERR_SUCCESS);
    ASSERT_EQ(gLaunched.size(), 1u);
    std::vector<std::string> args = SplitArgs(gLaunched[0].c_str());
    ASSERT_EQ(args.size(), 3u) << gLaunched[0];
    EXPECT_EQ(args[0], "C:\\editor\\ed.exe");
    EXPECT_EQ(args[1], "-n4");
    EXPECT_EQ(args[2], tmp.Utf8(L"doc.tex"));

    // a source that does not exist is never handed to the editor
    pt = Screen(win, 300, 300);
    EXPECT_EQ(OnInverseSearch(win, pt.x, pt.y), PDFSYNCERR_NO_SYNC_AT_LOCATION);
    EXPECT_EQ(gLaunched.size(), 1u);
    ASSERT_FALSE(gMessages.empty());
    EXPECT_EQ(gMessages.back(), "No synchronization info at this position");
}

TEST_F(SourceSyncTest, ASourceFoundByNameBesideThePdf) {
    // the included file names a folder that is gone; its name is beside the PDF
    Write(tmp.Utf8(L"inc.tex"), "x");
    WriteSync("C:\\gone\\folder\\inc");
    MainWindow* win = Load();
    ASSERT_NE(nullptr, win);
    Point pt = Screen(win, 300, 300);
    ASSERT_EQ(OnInverseSearch(win, pt.x, pt.y), PDFSYNCERR_SUCCESS);
    ASSERT_EQ(gLaunched.size(), 1u);
    EXPECT_EQ(SplitArgs(gLaunched[0].c_str()).back(), tmp.Utf8(L"inc.tex"));
}

TEST_F(SourceSyncTest, ForwardSearchHighlightsAndFades) {
    WriteSync("sub");
    MainWindow* win = Load();
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(ForwardSearchInWindow(win, tmp.Utf8(L"doc.tex").c_str(), 4, 0));
    ForwardSearchMark& mark = win->forwardSearchMark;
    EXPECT_TRUE(mark.show);
    EXPECT_EQ(mark.page, 1);
    EXPECT_GT(mark.rects.Size(), 0u);
    for (int i = 0; i < kForwardSearchFadeSteps; i++) {
        OnForwardSearchMarkTimer(win);
    }
    EXPECT_FALSE(mark.show);

    // a search that names no PDF finds the window by its source
    EXPECT_EQ(FindWindowForSource(tmp.Utf8(L"doc.tex").c_str(), 4, 0), win);
    EXPECT_EQ(FindWindowForSource(tmp.Utf8(L"other.tex").c_str(), 4, 0), nullptr);

    ASSERT_TRUE(ForwardSearchInWindow(win, tmp.Utf8(L"doc.tex").c_str(), 999, 0));
    ASSERT_FALSE(gMessages.empty());
    EXPECT_TRUE(str::StartsWith(gMessages.back().c_str(), "No result found around line 999 in file ")) << gMessages.back();
}

// The canvas's own timer fades the mark: its first step after 400 ms, the
// four others 100 ms apart, and then the mark is gone.
TEST_F(SourceSyncTest, TheMarkFadesInQuickStepsAfterTheFirst) {
    WriteSync("sub");
    MainWindow* win = Load();
    ASSERT_NE(nullptr, win);
    ForwardSearchMark& mark = win->forwardSearchMark;
    DWORD start = GetTickCount();
    ASSERT_TRUE(ForwardSearchInWindow(win, tmp.Utf8(L"doc.tex").c_str(), 4, 0));
    ASSERT_TRUE(mark.show);
    ASSERT_TRUE(PumpUntil([&] { return mark.hideStep >= 1; }, 10000));
    DWORD firstStep = GetTickCount();
    ASSERT_TRUE(PumpUntil([&] { return !mark.show; }, 10000));
    DWORD gone = GetTickCount();
    EXPECT_EQ(kForwardSearchFadeSteps, mark.hideStep);
    EXPECT_GE(firstStep - start, 350u);
    // Four steps of 400 ms take 1600 ms at least (a timer never fires
    // early); four of 100 ms stay well below that even on a busy machine,
    // whose delays only add to them.
    EXPECT_LT(gone - firstStep, 1500u) << "the steps after the first are 100 ms apart";
}

// Link frames are drawn over the forward-search mark: a link inside the
// mark keeps its frame's own colour.
TEST_F(SourceSyncTest, LinkFramesAreDrawnOverTheMark) {
    WriteSync("sub");
    MainWindow* win = Load();
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(ForwardSearchInWindow(win, tmp.Utf8(L"doc.tex").c_str(), 4, 0));
    ASSERT_GT(win->forwardSearchMark.rects.Size(), 0u);
    Rect m = win->forwardSearchMark.rects[0];
    DestroyWindow(win->hwndFrame);
    ASSERT_GT(m.dx, 8);
    ASSERT_GT(m.dy, 8);
    // a link well inside the mark (PDF rectangles count from the bottom)
    int x0 = m.x + m.dx / 3, x1 = m.x + m.dx * 2 / 3;
    int y0 = kPageDy - (m.y + m.dy * 2 / 3), y1 = kPageDy - (m.y + m.dy / 3);
    std::string link = "/Annots [<< /Type /Annot /Subtype /Link /Rect [" + std::to_string(x0) + " " +
                       std::to_string(y0) + " " + std::to_string(x1) + " " + std::to_string(y1) +
                       "] /Border [0 0 0] /A << /S /URI /URI (http://example.com/) >> >>]";
    ASSERT_TRUE(WriteTextPdf(pdf.c_str(), {{"one"}, {"two"}}, link));
    bool showLinks = gGlobalPrefs->ShowLinks;
    gGlobalPrefs->ShowLinks = true;
    gGlobalPrefs->ForwardSearch.HighlightPermanent = true;
    win = Load();
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(PumpUntil([&] { return PageElementsRead(win); }));
    ASSERT_TRUE(ForwardSearchInWindow(win, tmp.Utf8(L"doc.tex").c_str(), 4, 0));
    Rect frame = win->AsFixed()->CvtToScreen(1, RectF((float)x0, (float)(kPageDy - y1), (float)(x1 - x0),
                                                      (float)(y1 - y0)));
    frame.Inflate(2, 2);
    Point onFrame(frame.x, frame.y + frame.dy / 2);
    unsigned px = 0;
    EXPECT_TRUE(PumpUntil([&] {
        UpdateWindow(win->hwndCanvas);
        px = CaptureClientOnScreen(win->hwndCanvas).At(onFrame.x, onFrame.y) & 0xffffff;
        return px == 0x0000ff;
    }, 5000)) << std::hex << "the frame's pixel reads " << px;
    gGlobalPrefs->ShowLinks = showLinks;
    gGlobalPrefs->ForwardSearch.HighlightPermanent = false;
}

TEST_F(SourceSyncTest, ASourceOnAnotherMachineIsRefusedBeforeAnyLookAtIt) {
    // its name is beside the PDF too: a look at the remote path that found
    // nothing would fall back to that file and start the editor
    Write(tmp.Utf8(L"inc.tex"), "x");
    std::vector<std::string> sources = {"\\\\tessary-no-such-host\\share\\inc"};
    // a path without a drive letter that does reach the file beside the PDF
    std::string unixLong = WineUnixPath("\\\\?\\unix", tmp.Utf8(L"inc.tex"));
    if (!unixLong.empty()) {
        ASSERT_NE(GetFileAttributesW(ToWStrTemp(unixLong.c_str())), INVALID_FILE_ATTRIBUTES) << unixLong;
        sources.push_back(unixLong);
    }
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        gLaunched.clear();
        gMessages.clear();
        WriteSync(source);
        MainWindow* win = Load();
        ASSERT_NE(nullptr, win);
        gGlobalPrefs->EnableTeXEnhancements = true;
        // the inverse-search command acts where the mouse is
        Point pt = Screen(win, 300, 300);
        POINT onScreen = {pt.x, pt.y};
        ClientToScreen(win->hwndCanvas, &onScreen);
        SetCursorPos(onScreen.x, onScreen.y);
        SendMessageW(win->hwndFrame, WM_COMMAND, MAKEWPARAM(CmdInvokeInverseSearch, 0), 0);
        EXPECT_TRUE(gLaunched.empty());
        ASSERT_FALSE(gMessages.empty());
        EXPECT_EQ(gMessages.back(), "No synchronization info at this position");
        DestroyWindow(win->hwndFrame);
    }
}

// A double click goes to the line of the page clicked, whatever order the
// pdfsync file lists its pages in, also a page listed twice.
TEST_F(SourceSyncTest, DoubleClickFindsTheLineOfPagesListedOutOfOrder) {
    ASSERT_TRUE(WriteTextPdf(pdf.c_str(), {{"one"}, {"two"}, {"three"}, {"four"}}));
    Write(tmp.Utf8(L"doc.tex"), "x");
    Write(tmp.Utf8(L"doc.pdfsync"), "doc\nversion 1\nl 1 40\nl 2 10\nl 3 70\ns 4\np 1 " + Sp(100) + " " +
                                        Sp(100) + "\ns 1\np 2 " + Sp(100) + " " + Sp(100) + "\ns 4\np 3 " +
                                        Sp(300) + " " + Sp(300) + "\n");
    MainWindow* win = Load();
    ASSERT_NE(nullptr, win);
    gGlobalPrefs->EnableTeXEnhancements = true;
    LeftDoubleClick(win, Screen(win, 100, 100));
    ASSERT_EQ(gLaunched.size(), 1u);
    EXPECT_EQ(SplitArgs(gLaunched[0].c_str())[1], "-n10");

    SendMessageW(win->hwndFrame, WM_KEYDOWN, VK_END, 0);
    ASSERT_EQ(4, win->ctrl->CurrentPageNo());
    Point pt = win->AsFixed()->CvtToScreen(4, PointF(100.f, (float)(kPageDy - 100)));
    LeftDoubleClick(win, pt);
    ASSERT_EQ(gLaunched.size(), 2u);
    EXPECT_EQ(SplitArgs(gLaunched[1].c_str())[1], "-n40");
    // the point of the page's second listing
    LeftDoubleClick(win, win->AsFixed()->CvtToScreen(4, PointF(300.f, (float)(kPageDy - 300))));
    ASSERT_EQ(gLaunched.size(), 3u);
    EXPECT_EQ(SplitArgs(gLaunched[2].c_str())[1], "-n70");
}

// The SyncTeX parser's own reports reach the log; a compressed file that
// cannot be inflated is read once, not again at every double click.
TEST_F(SourceSyncTest, SyncTexReportsAreLoggedAndABrokenArchiveIsReadOnce) {
    struct Case {
        const wchar_t* file;
        const char* content;
        const char* logged;
        bool once;
    } cases[] = {
        {L"doc.synctex", "SyncTeX Version:1\nInput:x:doc.tex\n", "Bad format of input node", false},
        {L"doc.synctex.gz", "not compressed at all", "trying to uncompress", true},
    };
    gGlobalPrefs->EnableTeXEnhancements = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        std::string sync = tmp.Utf8(c.file);
        Write(sync, c.content);
        LogCapture logged;
        MainWindow* win = Load();
        ASSERT_NE(nullptr, win);
        for (int i = 0; i < 3; i++) {
            LeftDoubleClick(win, Screen(win, 100, 100));
        }
        EXPECT_TRUE(gLaunched.empty());
        std::string text = logged.Text();
        int n = 0;
        for (size_t at = text.find(c.logged); at != std::string::npos; at = text.find(c.logged, at + 1)) {
            n++;
        }
        if (c.once) {
            EXPECT_EQ(1, n) << text;
        } else {
            EXPECT_LE(1, n) << text;
        }
        DestroyWindow(win->hwndFrame);
        DeleteFileW(ToWStrTemp(sync.c_str()));
    }
}

// One box on page 2 made by line 5 of doc.tex: a line of 405 by 10 units
// whose top left is 72 units from the page's left and 690 from its top, out
// of view while page 1 is shown whole.
std::string SynctexText(const std::string& texPath) {
    return "SyncTeX Version:1\nInput:1:" + texPath + "\nOutput:pdf\nMagnification:1000\nUnit:1\n"
           "X Offset:0\nY Offset:0\nContent:\n!128\n{1\n[1,1:4736286,45874245:26673152,41484288,0\n]\n}1\n"
           "{2\n[1,5:4736286,46705050:26673152,41484288,0\n"
           "(1,5:4736286,46047232:26673152,655360,0\n"
           "h1,5:4736286,46047232:0,0,0\n"
           "x1,5:4736286,46047232\n"
           "g1,5:6000000,46047232\n)\n]\n!140\n}2\n!22\nPostamble:\nCount:8\n!20\nPost scriptum:\n";
}

// A SyncTeX file beside the PDF, plain or compressed only, serves both ways:
// a forward search shows the line's page with its mark over the line, and a
// double click on that line starts the editor at it.
TEST_F(SourceSyncTest, SyncTexFilesServeBothDirections) {
    ASSERT_TRUE(WriteTextPdf(pdf.c_str(), {{"one"}, {"two"}, {"three"}}));
    std::string tex = tmp.Utf8(L"doc.tex");
    Write(tex, "x");
    std::string texForSync = tex;
    for (char& c : texForSync) {
        c = c == '\\' ? '/' : c;
    }
    gGlobalPrefs->EnableTeXEnhancements = true;
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "doc.synctex.gz" : "doc.synctex");
        std::string sync = tmp.Utf8(compressed ? L"doc.synctex.gz" : L"doc.synctex");
        Write(sync, compressed ? GzipForTests(SynctexText(texForSync)) : SynctexText(texForSync));
        gLaunched.clear();
        MainWindow* win = Load();
        ASSERT_NE(nullptr, win);
        DisplayModel* dm = win->AsFixed();
        ASSERT_NE(nullptr, dm);

        ASSERT_TRUE(ForwardSearchInWindow(win, tex.c_str(), 5, 0));
        EXPECT_TRUE(PumpUntil([&] { return win->forwardSearchMark.show; }));
        EXPECT_EQ(win->forwardSearchMark.page, 2);
        ASSERT_GT(win->forwardSearchMark.rects.Size(), 0u);
        Rect mark = win->forwardSearchMark.rects[0];
        EXPECT_NEAR(mark.x, 72, 1);
        EXPECT_NEAR(mark.y, 690, 1);
        EXPECT_EQ(dm->CurrentPageNo(), 2);
        EXPECT_EQ(HwndGetTextTemp(win->hwndPageEdit), std::string("2"));
        // the mark's line is in view
        Point onLine = dm->CvtToScreen(2, PointF(200, 695));
        EXPECT_TRUE(ClientRect(win->hwndCanvas).ContainsPoint(onLine));

        LeftDoubleClick(win, onLine);
        ASSERT_EQ(gLaunched.size(), 1u);
        std::vector<std::string> args = SplitArgs(gLaunched[0].c_str());
        ASSERT_EQ(args.size(), 3u) << gLaunched[0];
        EXPECT_EQ(args[1], "-n5");
        EXPECT_EQ(args[2], tex);
        DestroyWindow(win->hwndFrame);
        DeleteFileW(ToWStrTemp(sync.c_str()));
    }
}

// The real program: an editor's forward search that names no PDF finds the
// document of the source in a tab behind the current one and shows it there;
// one for a source no open document knows is not handled and leaves the
// user's tab as it is.
TEST(SourceSyncProcess, ForwardSearchFindsTheSourceInATabBehindTheCurrentOne) {
    // line 5 of doc.tex is on page 2 of doc.pdf, in each kind of file
    const struct {
        const wchar_t* name;
        bool synctex;
        bool compressed;
    } kinds[] = {{L"doc.pdfsync", false, false}, {L"doc.synctex", true, false}, {L"doc.synctex.gz", true, true}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(ToUtf8Temp(kind.name));
        TempFolder tmp;
        std::string doc = tmp.Utf8(L"doc.pdf");
        std::string other = tmp.Utf8(L"other.pdf");
        ASSERT_TRUE(WriteTextPdf(doc.c_str(), {{"one"}, {"two"}, {"three"}}));
        ASSERT_TRUE(WriteTextPdf(other.c_str(), {{"other"}}));
        std::string tex = tmp.Utf8(L"doc.tex");
        Write(tex, "x");
        std::string sync = "doc\nversion 1\nl 1 5\ns 2\np 1 " + Sp(100) + " " + Sp(100) + "\n";
        if (kind.synctex) {
            std::string texForSync = tex;
            for (char& c : texForSync) {
                c = c == '\\' ? '/' : c;
            }
            sync = kind.compressed ? GzipForTests(SynctexText(texForSync)) : SynctexText(texForSync);
        }
        Write(tmp.Utf8(kind.name), sync);

        ViewerProcess viewer(other, {}, L"\"" + tmp.dir + L"\\doc.pdf\"");
        ASSERT_TRUE(viewer.started);
        HWND frame = viewer.WaitForPaintedFrame();
        ASSERT_NE(nullptr, frame);
        ASSERT_TRUE(PumpUntil([&] { return WindowTextOf(frame).rfind("other.pdf", 0) == 0; })) << WindowTextOf(frame);

        auto send = [&](const std::wstring& cmd) {
            COPYDATASTRUCT cds{kCopyDataCommandTag, (DWORD)((cmd.size() + 1) * sizeof(WCHAR)), (void*)cmd.c_str()};
            DWORD_PTR res = 0;
            SendMessageTimeoutW(frame, WM_COPYDATA, 0, (LPARAM)&cds, SMTO_ABORTIFHUNG, kUiWaitMs, &res);
            return res;
        };
        // a source that no open document knows: nothing is handled, and the
        // tab the user looks at stays
        EXPECT_EQ(0u, send(L"[ForwardSearch(\"" + tmp.dir + L"\\nowhere.tex\",5,0)]"));
        ASSERT_TRUE(PumpUntilQueuedUiTasksRan());
        EXPECT_EQ(0u, WindowTextOf(frame).rfind("other.pdf", 0)) << WindowTextOf(frame);

        EXPECT_NE(0u, send(L"[ForwardSearch(\"" + tmp.dir + L"\\doc.tex\",5,0)]"));
        EXPECT_TRUE(PumpUntil([&] { return WindowTextOf(frame).rfind("doc.pdf", 0) == 0; })) << WindowTextOf(frame);
        HWND pageBox = FindPageBox(frame);
        EXPECT_TRUE(PumpUntil([&] { return WindowTextOf(pageBox) == "2"; })) << WindowTextOf(pageBox);

        PostMessageW(frame, WM_CLOSE, 0, 0);
        DWORD exitCode = 1;
        EXPECT_TRUE(viewer.WaitForExit(&exitCode));
    }
}

TEST(SourceSyncMarkTest, AlphaFadesAndStaysInRange) {
    const int expected[] = {95, 76, 57, 38, 19, 0};
    for (int step = 0; step <= 5; step++) {
        EXPECT_EQ(ForwardSearchMarkAlpha(step), expected[step]) << step;
    }
    // steps past the end (a late timer) or before it never wrap the byte
    EXPECT_EQ(ForwardSearchMarkAlpha(9), 0);
    EXPECT_EQ(ForwardSearchMarkAlpha(-100), 255);
}

TEST(SourceSyncMarkTest, BarsStandAtTheirOffsetFromThePageEdge) {
    Rect text(300, 100, 200, 12);
    EXPECT_EQ(ForwardSearchMarkRect(text, 50, 2.f, 0, 0), text);
    // offset 10 and width 0: 15 units wide, 10 units from the page's edge
    EXPECT_EQ(ForwardSearchMarkRect(text, 50, 2.f, 10, 0), Rect(70, 96, 30, 20));
    EXPECT_EQ(ForwardSearchMarkRect(text, -40, 2.f, 10, 5), Rect(20, 96, 10, 20));
}

TEST(SourceSyncLaunchTest, OnlyExistingLocalRegularFilesAreLaunchable) {
    TempFolder tmp;
    std::string ok = tmp.Utf8(L"a.tex");
    ASSERT_TRUE(file::WriteFile(ok.c_str(), ByteSlice((const u8*)"x", 1)));
    CreateDirectoryW((tmp.dir + L"\\dir.tex").c_str(), nullptr);
    struct {
        std::string path;
        bool launchable;
    } cases[] = {
        {ok, true},
        {tmp.Utf8(L"missing.tex"), false},
        {tmp.Utf8(L"dir.tex"), false},
        {"\\\\server\\share\\a.tex", false},
        {"\\\\?\\" + ok, false},
        {"\\\\.\\COM1", false},
        {"a.tex", false},
        {ok + ":stream", false},
        {ok.substr(0, ok.size() - 5) + "\"a.tex", false},
        {ok.substr(0, ok.size() - 5) + "\na.tex", false},
        // under Wine these reach the file, with no drive letter
        {WineUnixPath("\\\\?\\unix", ok), false},
        {WineUnixPath("\\\\.\\unix", ok), false},
    };
    for (auto& c : cases) {
        if (str::Contains(c.path.c_str(), "\\unix\\")) {
            // the case proves nothing unless the path does reach the file
            ASSERT_NE(GetFileAttributesW(ToWStrTemp(c.path.c_str())), INVALID_FILE_ATTRIBUTES) << c.path;
        }
        EXPECT_EQ(IsLaunchableSourceFile(c.path.c_str()), c.launchable) << c.path;
    }
}

} // namespace
