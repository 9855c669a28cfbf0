// What loading a document shows and remembers beyond the page: warnings of
// the document, parameters after the path, files that failed to open.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <winioctl.h>
#include <commctrl.h>

#include "DocWindowTest.h"
#include "UiCommandTestUtil.h"
#include "ViewerProcess.h"
#include "../WindowAnswer.h"
#include "../engines/PdbBuilder.h"
#include "core/SettingsFile.h"
#include "base/File.h"
#include "base/Launch.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "core/FileHistory.h"
#include "ui/commands/Commands.h"
#include "ui/frame/Frame.h"
#include "ui/frame/ShellRecentDocs.h"
#include "view/Thumbnails.h"
#include "ui/menus/CommandIds.h"

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace {

class FrameLoadingTest : public DocWindowTest {
  protected:
    void SetUp() override {
        EnsureDefaultPolicies();
    }
    static std::string Title(MainWindow* win) {
        return HwndGetTextTemp(win->hwndFrame);
    }
};

} // namespace

TEST_F(FrameLoadingTest, WarnsOfUnsupportedFeaturesAndOpensAtAPageGivenAfterThePath) {
    std::string pdf = MakeTextPdf({{"form"}, {"two"}, {"three"}});
    std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    pdf.replace(pdf.find(catalog), catalog.size(),
                "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /XFA [] >> >>");
    std::string path = WriteRaw("tessary-loading-xfa.pdf", pdf);

    MainWindow* win = Load(path + "?page=3");
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(win->IsDocLoaded());
    EXPECT_TRUE(str::StartsWith(Title(win).c_str(), "tessary-loading-xfa.pdf")) << Title(win);
    EXPECT_TRUE(PumpUntil([&] { return str::Eq(HwndGetTextTemp(win->hwndPageEdit), "3"); }));
    std::string warning = "This document uses unsupported features (XFA) and might not render properly";
    EXPECT_TRUE(PumpUntil([&] { return !ChildTextsStartingWith(win->hwndCanvas, warning.c_str()).empty(); }));
}

// drops the file on the canvas as the shell does
static void DropOnCanvas(MainWindow* win, const std::string& path) {
    PostMessageW(win->hwndCanvas, WM_DROPFILES, (WPARAM)FileDropOf(path), 0);
}

TEST_F(FrameLoadingTest, NextFileInFolderStepsOverAFileThatFailedToOpen) {
    struct Case {
        const char* folder;
        bool dropped;
    } cases[] = {
        {"tessary-loading-folder", false},
        // a drop loads on a thread of its own
        {"tessary-loading-drop", true},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.folder);
        // a folder of its own, so that no other file of the temporary
        // folder comes between
        std::string dir = TempPdfPath(cs.folder);
        CreateDirectoryA(dir.c_str(), nullptr);
        std::string a = dir + "\\a.pdf";
        std::string b = dir + "\\b.pdf";
        std::string c = dir + "\\c.pdf";
        ASSERT_TRUE(WriteTextPdf(a.c_str(), {{"first"}}));
        ASSERT_TRUE(file::WriteFile(b.c_str(), ByteSlice("not a document")));
        ASSERT_TRUE(WriteTextPdf(c.c_str(), {{"third"}}));
        files.insert(files.end(), {a, b, c});

        MainWindow* win = Load(a);
        ASSERT_NE(nullptr, win);
        // b fails once: from then on moving through the folder passes it by
        if (cs.dropped) {
            DropOnCanvas(win, b);
            ASSERT_TRUE(PumpUntil([&] { return CanvasShowsNotice(win->hwndCanvas, "Error loading "); }));
        } else {
            EXPECT_EQ(win, Load(b, win));
        }
        ASSERT_TRUE(str::StartsWith(Title(win).c_str(), "a.pdf")) << Title(win);
        PostMessageW(win->hwndFrame, WM_COMMAND, CmdOpenNextFileInFolder, 0);
        EXPECT_TRUE(PumpUntil([&] { return str::StartsWith(Title(win).c_str(), "c.pdf"); })) << Title(win);
        TearDown();
        files.clear();
        RemoveDirectoryA(dir.c_str());
    }
}

// Ebooks are files of the folder whether or not they open here: a Mobi
// book (either extension) is tried, and once it failed it is passed by.
TEST_F(FrameLoadingTest, NextFileInFolderTriesTheEbooksOfTheFolder) {
    std::string dir = TempPdfPath("tessary-loading-ebooks");
    CreateDirectoryA(dir.c_str(), nullptr);
    std::string a = dir + "\\a.pdf";
    std::string b = dir + "\\b.azw3";
    std::string c = dir + "\\c.mobi";
    std::string d = dir + "\\d.pdb";
    const char* text = "the book's text";
    ASSERT_TRUE(WriteTextPdf(a.c_str(), {{"first"}}));
    ASSERT_TRUE(file::WriteFile(b.c_str(), ByteSlice("not a book")));
    ASSERT_TRUE(file::WriteFile(c.c_str(), ByteSlice("not a book either")));
    std::string pdb = BuildPdb("TEXtREAd", {PalmDocHeader(1, (uint32_t)str::Len(text), 1), text});
    ASSERT_TRUE(file::WriteFile(d.c_str(), ByteSlice((const u8*)pdb.data(), pdb.size())));
    files.insert(files.end(), {a, b, c, d});

    MainWindow* win = Load(a);
    ASSERT_NE(nullptr, win);
    for (const char* failing : {"b.azw3", "c.mobi"}) {
        SCOPED_TRACE(failing);
        PostMessageW(win->hwndFrame, WM_COMMAND, CmdOpenNextFileInFolder, 0);
        // the error's notice, not the "Loading" one that names the file too:
        // a Next pressed while a load runs is not taken
        auto errorShown = [&] {
            for (const std::string& notice : CanvasNoticeTexts(win->hwndCanvas)) {
                if (str::StartsWith(notice.c_str(), "Error loading ") && notice.find(failing) != std::string::npos) {
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(PumpUntil(errorShown))
            << CanvasNoticeText(win->hwndCanvas) << " / " << Title(win);
    }
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdOpenNextFileInFolder, 0);
    EXPECT_TRUE(PumpUntil([&] { return str::StartsWith(Title(win).c_str(), "d.pdb") && win->IsDocLoaded(); }))
        << Title(win);
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdOpenPrevFileInFolder, 0);
    EXPECT_TRUE(PumpUntil([&] { return str::StartsWith(Title(win).c_str(), "a.pdf") && win->IsDocLoaded(); }))
        << Title(win);

    TearDown();
    files.clear();
    RemoveDirectoryA(dir.c_str());
}

// Moving to the next file of the folder and back finds the first document
// where the user left it.
TEST_F(FrameLoadingTest, TheNextFileInFolderAndBackKeepsThePageLeft) {
    bool remember = gGlobalPrefs->RememberOpenedFiles;
    bool perDocument = gGlobalPrefs->RememberStatePerDocument;
    gGlobalPrefs->RememberOpenedFiles = true;
    gGlobalPrefs->RememberStatePerDocument = true;
    std::string dir = TempPdfPath("tessary-loading-folder-back");
    CreateDirectoryA(dir.c_str(), nullptr);
    std::string a = dir + "\\a.pdf";
    std::string b = dir + "\\b.pdf";
    ASSERT_TRUE(WriteTextPdf(a.c_str(), {{"one"}, {"two"}, {"three"}}));
    ASSERT_TRUE(WriteTextPdf(b.c_str(), {{"other"}}));
    files.insert(files.end(), {a, b});

    MainWindow* win = Load(a);
    ASSERT_NE(nullptr, win);
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdGoToLastPage, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->ctrl->CurrentPageNo() == 3; }));
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdOpenNextFileInFolder, 0);
    ASSERT_TRUE(PumpUntil([&] { return str::StartsWith(Title(win).c_str(), "b.pdf") && win->IsDocLoaded(); }));
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdOpenPrevFileInFolder, 0);
    ASSERT_TRUE(PumpUntil([&] { return str::StartsWith(Title(win).c_str(), "a.pdf") && win->IsDocLoaded(); }));
    EXPECT_EQ(3, win->ctrl->CurrentPageNo());

    TearDown();
    files.clear();
    RemoveDirectoryA(dir.c_str());
    gGlobalPrefs->RememberOpenedFiles = remember;
    gGlobalPrefs->RememberStatePerDocument = perDocument;
}

// A dropped name longer than any file's, a shortcut's too, never reaches
// the file system: the window says so and keeps its document.
TEST_F(FrameLoadingTest, ADroppedPathPastItsBoundIsRefusedInTheWindow) {
    std::string a = TempPdfPath("tessary-drop-shown.pdf");
    ASSERT_TRUE(WriteTextPdf(a.c_str(), {{"first"}}));
    files.push_back(a);
    MainWindow* win = Load(a);
    ASSERT_NE(nullptr, win);
    std::string dir = a.substr(0, a.rfind('\\') + 1);
    for (const char* ext : {".pdf", ".lnk"}) {
        SCOPED_TRACE(ext);
        DropOnCanvas(win, dir + std::string(5000, 'a') + ext);
        EXPECT_TRUE(PumpUntil([&] {
            return !ChildTextsStartingWith(win->hwndCanvas, "Not opened: the path or web address is too long").empty();
        }));
        ASSERT_TRUE(IsMainWindowValid(win));
        EXPECT_EQ(1, win->TabCount());
        EXPECT_TRUE(str::StartsWith(Title(win).c_str(), "tessary-drop-shown.pdf")) << Title(win);
    }
}

namespace {

// the shell's recent-documents calls, seen on the thread that makes them
std::mutex gRecentDocsLock;
std::vector<std::pair<std::string, DWORD>> gRecentDocsCalls;

void RecordRecentDoc(const char* path) {
    {
        std::lock_guard<std::mutex> lock(gRecentDocsLock);
        gRecentDocsCalls.push_back({path, GetCurrentThreadId()});
    }
    AddToRecentDocs(path);
}

// the thread of the recorded call for path, 0 while there is none
DWORD RecentDocsCallThread(const std::string& path) {
    std::lock_guard<std::mutex> lock(gRecentDocsLock);
    for (auto& call : gRecentDocsCalls) {
        if (call.first == path) {
            return call.second;
        }
    }
    return 0;
}

struct RecentDocsRecorder {
    AddToShellRecentDocsFn saved = gAddToShellRecentDocs;
    RecentDocsRecorder() {
        gRecentDocsCalls.clear();
        gAddToShellRecentDocs = RecordRecentDoc;
    }
    ~RecentDocsRecorder() {
        gAddToShellRecentDocs = saved;
    }
};

} // namespace

// The shell's call runs window messages: it runs on a thread of its own
// once the load is done, and the document shows as the load left it.
TEST_F(FrameLoadingTest, ADroppedDocumentJoinsTheShellsRecentDocumentsOffTheWindowsThread) {
    RecentDocsRecorder recorder;
    std::string path = WriteDoc("tessary-loading-recent.pdf", {"one", "two"});
    WCHAR recent[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_RECENT, nullptr, 0, recent)));
    std::wstring link = std::wstring(recent) + L"\\tessary-loading-recent.pdf.lnk";
    DeleteFileW(link.c_str());

    MainWindow* win = LoadShown(WriteDoc("tessary-loading-before.pdf", {"before"}));
    ASSERT_NE(nullptr, win);
    DropOnCanvas(win, path);
    ASSERT_TRUE(PumpUntil([&] { return RecentDocsCallThread(path) != 0; }));
    EXPECT_NE(GetCurrentThreadId(), RecentDocsCallThread(path));
    EXPECT_TRUE(PumpUntil([&] { return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; }));
    DeleteFileW(link.c_str());

    WindowTab* tab = FindTabByFile(path.c_str());
    ASSERT_NE(nullptr, tab);
    EXPECT_EQ(tab, win->CurrentTab());
    EXPECT_EQ(tab->ctrl, win->ctrl);
    EXPECT_TRUE(str::StartsWith(Title(win).c_str(), "tessary-loading-recent.pdf")) << Title(win);
    EXPECT_STREQ("1", HwndGetTextTemp(win->hwndPageEdit));
}

namespace {

// the FilePath values of a settings text, in the order of the history
std::vector<std::string> HistoryPaths(const std::string& settings) {
    std::vector<std::string> paths;
    const std::string key = "FilePath = ";
    size_t states = settings.find("FileStates [");
    size_t end = settings.find("\nSessionData", states);
    for (size_t at = settings.find(key, states); at != std::string::npos && at < end;
         at = settings.find(key, at + 1)) {
        size_t eol = settings.find_first_of("\r\n", at);
        paths.push_back(settings.substr(at + key.size(), eol - at - key.size()));
    }
    return paths;
}

// A history of first (opened count times) and after it nOthers empty files
// f0.pdf, f1.pdf... made in docs (opened othersCount times, or never for 0),
// all counted this week so that none is aged on load.
std::string HistorySettings(const TempFolder& docs, const std::string& first, int count, int nOthers,
                            int othersCount) {
    auto entry = [](const std::string& path, int n) {
        std::string e = "\t[\n\t\tFilePath = " + path + "\n";
        if (n > 0) {
            e += "\t\tOpenCount = " + std::to_string(n) + "\n";
        }
        return e + "\t]\n";
    };
    std::string history = "FileStates [\n" + entry(first, count);
    for (int i = 0; i < nOthers; i++) {
        std::wstring name = L"f" + std::to_wstring(i) + L".pdf";
        docs.MakeFile(name.c_str());
        history += entry(docs.Utf8(name.c_str()), othersCount);
    }
    return history + "]\nOpenCountWeek = " + std::to_string(GetWeeksSince2011()) + "\n";
}

} // namespace

// The real program: a document of the history that no longer opens moves
// behind the first nine, and the settings say so at once, not only on exit.
TEST(FrameLoadingProcess, AFailedLoadMovesItsFileDownTheHistoryAndSavesThat) {
    TempFolder docs;
    std::string broken = docs.Utf8(L"broken.pdf");
    ASSERT_TRUE(file::WriteFile(broken.c_str(), ByteSlice("this is not a document")));
    TempFolder dataDir;
    ASSERT_TRUE(WriteSettingsFile(dataDir.dir, HistorySettings(docs, broken, 8, 11, 0)));

    ViewerProcess viewer(broken, dataDir.dir);
    ASSERT_TRUE(viewer.started);
    std::vector<std::string> paths;
    EXPECT_TRUE(PumpUntil([&] {
        paths = HistoryPaths(ReadSettingsFile(dataDir.dir));
        return paths.size() == 12 && paths[9] == broken;
    })) << ReadSettingsFile(dataDir.dir);
    EXPECT_EQ(docs.Utf8(L"f0.pdf"), paths.empty() ? "" : paths[0]);
    EXPECT_NE(std::string::npos, ReadSettingsFile(dataDir.dir).find("OpenCount = 2"))
        << "the open count of a file that failed is divided by 4";

    HWND frame = FindProcessWindow(viewer.pi.dwProcessId, kFrameClassName);
    ASSERT_NE(nullptr, frame);
    PostMessageW(frame, WM_CLOSE, 0, 0);
    DWORD exitCode = 1;
    EXPECT_TRUE(viewer.WaitForExit(&exitCode));
}

// The real program: Delete File moves the document to the recycle bin and its
// history entry to the end, marked missing, with a quarter of its open count;
// the settings file written on exit says so.
TEST(FrameLoadingProcess, DeleteFileHidesItsEntryAtTheEndWithAQuarterOfItsCount) {
    TempFolder docs;
    std::string doc = docs.Utf8(L"deleted.pdf");
    ASSERT_TRUE(WriteTextPdf(doc.c_str(), {{"one"}, {"two"}}));
    // opened again, its count of 11 becomes 12, and a quarter of that 3
    TempFolder dataDir;
    ASSERT_TRUE(WriteSettingsFile(dataDir.dir, HistorySettings(docs, doc, 11, 3, 5)));
    {
        ViewerProcess viewer(doc, dataDir.dir);
        ASSERT_TRUE(viewer.started);
        HWND frame = viewer.WaitForPaintedFrame();
        ASSERT_NE(nullptr, frame);
        DialogAnswerer yes(L"Tessary", [](HWND box) { PostMessageW(box, WM_COMMAND, IDYES, 0); });
        PostMessageW(frame, WM_COMMAND, CmdDeleteFile, 0);
        EXPECT_TRUE(yes.Join());
        bool gone = PumpUntil([&] { return !file::Exists(doc.c_str()); });
        PostMessageW(frame, WM_COMMAND, CmdExit, 0);
        DWORD exitCode = 1;
        ASSERT_TRUE(viewer.WaitForExit(&exitCode));
        if (!gone) {
            GTEST_SKIP() << "no recycle bin for the temporary folder in this Wine prefix";
        }
    }
    std::string settings = ReadSettingsFile(dataDir.dir);
    std::vector<std::string> paths = HistoryPaths(settings);
    ASSERT_EQ(4u, paths.size()) << settings;
    EXPECT_EQ(doc, paths.back()) << settings;
    size_t at = settings.find("FilePath = " + doc);
    std::string entry = settings.substr(at, settings.find("\n\t]", at) - at);
    EXPECT_NE(std::string::npos, entry.find("IsMissing = true")) << entry;
    EXPECT_NE(std::string::npos, entry.find("OpenCount = 3")) << entry;
}

// The real program: an open is recorded while the document stays open (the
// settings file names it, the home page's picture of it is in the
// thumbnail cache), although that work now waits until the window has
// painted; a close then saves the place the document was left at.
TEST(FrameLoadingProcess, AnOpenIsRecordedWhileItsDocumentStaysOpen) {
    TempFolder docs;
    std::string doc = docs.Utf8(L"recorded.pdf");
    ASSERT_TRUE(WriteTextPdf(doc.c_str(), {{"one"}, {"two"}, {"three"}, {"four"}, {"five"}}));
    ViewerProcess viewer(doc);
    ASSERT_TRUE(viewer.started);
    HWND frame = viewer.WaitForPaintedFrame();
    ASSERT_NE(nullptr, frame);
    auto remembered = [&] {
        std::vector<std::string> paths = HistoryPaths(ReadSettingsFile(viewer.dataDir.dir));
        return !paths.empty() && paths[0] == doc;
    };
    EXPECT_TRUE(PumpUntil(remembered)) << ReadSettingsFile(viewer.dataDir.dir);
    std::wstring pictures = viewer.dataDir.dir + L"\\" + ToWStrTemp(kThumbnailCacheDirName) + L"\\*.png";
    EXPECT_TRUE(PumpUntil([&] {
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW(pictures.c_str(), &found);
        if (h == INVALID_HANDLE_VALUE) {
            return false;
        }
        FindClose(h);
        return true;
    })) << "no picture of the document for the home page";

    HWND pageBox = FindPageBox(frame);
    PostMessageW(frame, WM_COMMAND, CmdGoToNextPage, 0);
    EXPECT_TRUE(PumpUntil([&] { return WindowTextOf(pageBox) == "2"; })) << WindowTextOf(pageBox);
    PostMessageW(frame, WM_CLOSE, 0, 0);
    DWORD exitCode = 1;
    EXPECT_TRUE(viewer.WaitForExit(&exitCode));
    EXPECT_EQ(0u, exitCode);
    std::string settings = ReadSettingsFile(viewer.dataDir.dir);
    EXPECT_TRUE(remembered()) << settings;
    size_t entry = settings.find("FilePath = " + doc);
    ASSERT_NE(std::string::npos, entry) << settings;
    size_t page = settings.find("PageNo = ", entry);
    ASSERT_NE(std::string::npos, page) << settings;
    EXPECT_EQ("PageNo = 2", settings.substr(page, settings.find_first_of("\r\n", page) - page));
}

// The real program: parameters after the path of a command line open the
// document at that page, also when the history keeps another page and a
// scroll position of it.
TEST(FrameLoadingProcess, APageGivenAfterThePathOnTheCommandLineIsShown) {
    TempFolder docs;
    std::string doc = docs.Utf8(L"params.pdf");
    ASSERT_TRUE(WriteTextPdf(doc.c_str(), {{"one"}, {"two"}, {"three"}, {"four"}, {"five"}}));
    std::string savedView = "FileStates [\n\t[\n\t\tFilePath = " + doc +
                            "\n\t\tPageNo = 5\n\t\tScrollPos = 10 40\n\t]\n]\n";
    for (const std::string& settings : {std::string(), savedView}) {
        SCOPED_TRACE(settings.empty() ? "no saved view" : "saved at page 5");
        TempFolder dataDir;
        if (!settings.empty()) {
            ASSERT_TRUE(WriteSettingsFile(dataDir.dir, settings));
        }
        ViewerProcess viewer(doc + "?page=3", dataDir.dir);
        ASSERT_TRUE(viewer.started);
        HWND frame = viewer.WaitForPaintedFrame();
        ASSERT_NE(nullptr, frame);
        EXPECT_TRUE(PumpUntil([&] { return WindowTextOf(frame).rfind("params.pdf", 0) == 0; }))
            << WindowTextOf(frame);
        HWND pageBox = FindPageBox(frame);
        EXPECT_TRUE(PumpUntil([&] { return WindowTextOf(pageBox) == "3"; })) << WindowTextOf(pageBox);
        PostMessageW(frame, WM_CLOSE, 0, 0);
        DWORD exitCode = 1;
        EXPECT_TRUE(viewer.WaitForExit(&exitCode));
    }
}

namespace {

// the page a settings text keeps for path ("" when it keeps none)
std::string SavedPageOf(const std::string& settings, const std::string& path) {
    size_t entry = settings.find("FilePath = " + path + "\r\n");
    size_t page = entry == std::string::npos ? entry : settings.find("PageNo = ", entry);
    if (page == std::string::npos) {
        return "";
    }
    return settings.substr(page + 9, settings.find_first_of("\r\n", page) - page - 9);
}

// Another program's write of a file, straight into it; the file stays
// open, unreadable to others, until Release: a writer not done yet.
struct HeldWrite {
    HANDLE h = INVALID_HANDLE_VALUE;
    bool Write(const std::wstring& path, const std::string& text) {
        // again while the program holds the file for a moment
        PumpUntil([&] {
            h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            return h != INVALID_HANDLE_VALUE;
        });
        DWORD written = 0;
        return h != INVALID_HANDLE_VALUE && WriteFile(h, text.data(), (DWORD)text.size(), &written, nullptr) &&
               written == text.size();
    }
    void Release() {
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            h = INVALID_HANDLE_VALUE;
        }
    }
    ~HeldWrite() {
        Release();
    }
};

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

// Asks the window again and again until done() or the limit; the slowest
// answer meanwhile
bool AskUntil(AnswerGauge& gauge, HWND frame, const std::function<bool()>& done, WindowAnswer* slowest) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > kUiWaitMs) {
            return false;
        }
        *slowest = Slower(*slowest, gauge.Ask(frame));
        PumpUntil([] { return false; }, 20);
    }
    return true;
}

} // namespace

// The settings file of the running program: a tab's close writes it while
// the window goes on, another program's change of it is read once that
// program is done while the window answers meanwhile, and the end of the run
// leaves every document at its page and the other program's change in.
TEST(FrameLoadingProcess, TheSettingsFileIsWrittenAndReadWhileTheWindowAnswers) {
    TempFolder docs;
    std::string first = docs.Utf8(L"first.pdf");
    std::string second = docs.Utf8(L"second.pdf");
    ASSERT_TRUE(WriteTextPdf(first.c_str(), {{"one"}, {"two"}, {"three"}}));
    ASSERT_TRUE(WriteTextPdf(second.c_str(), {{"one"}, {"two"}, {"three"}}));
    ViewerProcess viewer(second, {}, L"-log \"" + std::wstring(first.begin(), first.end()) + L"\"");
    ASSERT_TRUE(viewer.started);
    HWND frame = viewer.WaitForPaintedFrame();
    ASSERT_NE(nullptr, frame);
    // the program watches its settings file once its first page is up
    ASSERT_TRUE(PumpUntil(
        [&] { return viewer.ReadLog().find("housekeeping after the first page") != std::string::npos; }));
    ASSERT_TRUE(PumpUntil([&] { return WindowTextOf(frame).rfind("second.pdf", 0) == 0; })) << WindowTextOf(frame);
    HWND pageBox = FindPageBox(frame);
    PostMessageW(frame, WM_COMMAND, CmdGoToNextPage, 0);
    ASSERT_TRUE(PumpUntil([&] { return WindowTextOf(pageBox) == "2"; })) << WindowTextOf(pageBox);

    AnswerGauge gauge(frame);
    WindowAnswer slowest;
    PostMessageW(frame, WM_COMMAND, CmdClose, 0);
    std::string settings;
    EXPECT_TRUE(AskUntil(gauge, frame, [&] {
        settings = ReadSettingsFile(viewer.dataDir.dir);
        return WindowTextOf(frame).rfind("first.pdf", 0) == 0 && SavedPageOf(settings, second) == "2";
    }, &slowest)) << "the closed tab's page is not in the settings:\n" << settings;

    size_t shown = settings.find("ShowToolbar = true");
    ASSERT_NE(std::string::npos, shown) << settings;
    settings.replace(shown, 18, "ShowToolbar = false");
    // The other program is not done when the change is noticed: the
    // window answers while it waits to read the file, and reads it after.
    const std::string noticed = "will execute 'TaskReloadSettings'";
    size_t noticesBefore = CountOf(viewer.ReadLog(), noticed);
    HeldWrite outside;
    ASSERT_TRUE(outside.Write(viewer.dataDir.dir + L"\\" + ToWStrTemp(kSettingsFileName), settings));
    ASSERT_TRUE(PumpUntil([&] { return CountOf(viewer.ReadLog(), noticed) > noticesBefore; }))
        << "the change was not noticed";
    int answers = 0;
    slowest = WindowAnswer();
    EXPECT_TRUE(AskUntil(gauge, frame, [&] { return ++answers > 2; }, &slowest));
    // meanwhile the window has nothing to do but look at the file now and then
    EXPECT_LT(slowest.blamedMs, kFrozenWindowMs) << "the window waited for the other program: " << slowest.Describe();
    outside.Release();
    HWND rebar = FindWindowExW(frame, nullptr, REBARCLASSNAMEW, nullptr);
    ASSERT_NE(nullptr, rebar);
    EXPECT_TRUE(AskUntil(gauge, frame, [&] { return !IsWindowVisible(rebar); }, &slowest))
        << "the toolbar stays after the settings file said otherwise";

    PostMessageW(frame, WM_CLOSE, 0, 0);
    DWORD exitCode = 1;
    EXPECT_TRUE(viewer.WaitForExit(&exitCode));
    EXPECT_EQ(0u, exitCode);
    settings = ReadSettingsFile(viewer.dataDir.dir);
    EXPECT_EQ("1", SavedPageOf(settings, first)) << settings;
    EXPECT_EQ("2", SavedPageOf(settings, second)) << settings;
    EXPECT_NE(std::string::npos, settings.find("ShowToolbar = false")) << settings;
}

namespace {

void MarkLoadEnded(bool* ended) {
    *ended = true;
}

int TabsOfFile(MainWindow* win, const std::string& path) {
    int n = 0;
    for (WindowTab* tab : win->tabs) {
        n += tab->filePath && path::IsSame(tab->filePath, path.c_str());
    }
    return n;
}

} // namespace

// A file dropped on the frame or chosen from the File menu's history has
// its tab at once, named and saying it loads, while its document loads on
// a loading thread. Closing that tab cancels the load: when it ends, the
// document shows nowhere; opened again, it comes into one tab.
TEST_F(FrameLoadingTest, AnOpenedFileHasItsTabAtOnceAndClosingTheTabCancelsItsLoad) {
    std::string path = WriteDoc("tessary-loading-tab.pdf", {"one", "two"});
    MainWindow* win = LoadShown(WriteDoc("tessary-loading-tab-before.pdf", {"before"}));
    ASSERT_NE(nullptr, win);
    struct Case {
        const char* road;
        std::function<void()> open;
    } cases[] = {
        {"dropped on the window", [&] { SendMessageW(win->hwndCanvas, WM_DROPFILES, (WPARAM)FileDropOf(path), 0); }},
        {"the history of the File menu",
         [&] {
             gFileHistory.MarkFileLoaded(path.c_str());
             SendMessageW(win->hwndFrame, WM_COMMAND, kCmdFileHistoryFirst, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        for (bool closed : {true, false}) {
            c.open();
            // no message ran since the frame took the input: the document
            // is not in yet
            WindowTab* tab = FindTabByFile(path.c_str());
            ASSERT_NE(nullptr, tab);
            EXPECT_EQ(tab, win->CurrentTab());
            EXPECT_TRUE(IsTabLoading(tab));
            EXPECT_EQ(nullptr, win->ctrl);
            EXPECT_TRUE(str::StartsWith(Title(win).c_str(), "tessary-loading-tab.pdf")) << Title(win);
            EXPECT_EQ(1u, ChildTextsStartingWith(win->hwndCanvas, "Loading ").size());
            if (closed) {
                bool ended = false;
                ASSERT_TRUE(RunWhenTabLoaded(tab, MkFnCallback(MarkLoadEnded, &ended)));
                SendMessageW(win->hwndFrame, WM_COMMAND, CmdClose, 0);
                EXPECT_EQ(0, TabsOfFile(win, path));
                EXPECT_TRUE(ChildTextsStartingWith(win->hwndCanvas, "Loading ").empty());
                ASSERT_TRUE(PumpUntil([&] { return ended; }));
                EXPECT_EQ(0, TabsOfFile(win, path));
                EXPECT_TRUE(str::StartsWith(Title(win).c_str(), "tessary-loading-tab-before.pdf")) << Title(win);
            }
        }
        EXPECT_TRUE(PumpUntil([&] {
            WindowTab* tab = FindTabByFile(path.c_str());
            return tab && tab->ctrl && tab == win->CurrentTab() && win->ctrl == tab->ctrl;
        }));
        EXPECT_EQ(1, TabsOfFile(win, path));
        EXPECT_TRUE(ChildTextsStartingWith(win->hwndCanvas, "Loading ").empty());
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdClose, 0);
    }
}

namespace {

// Wine's mount manager, the one its configuration tool uses to make drives
struct WineUnixDrive {
    ULONG size;
    ULONG type;
    ULONG fsType;
    DWORD serial;
    ULONGLONG unixDev;
    WCHAR letter;
    USHORT mountPointOffset;
    USHORT deviceOffset;
    USHORT labelOffset;
};
constexpr DWORD kIoctlDefineUnixDrive = CTL_CODE('m', 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

// Makes letter a removable drive over a Unix folder, or, without a folder,
// takes the drive away; false where there is no such manager (Windows).
bool DefineWineDrive(char letter, const char* unixFolder) {
    HANDLE mgr = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (mgr == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::string buf(sizeof(WineUnixDrive) + (unixFolder ? str::Len(unixFolder) + 1 : 0), '\0');
    auto* drive = (WineUnixDrive*)buf.data();
    drive->size = (ULONG)buf.size();
    drive->letter = (WCHAR)tolower(letter);
    drive->type = unixFolder ? DRIVE_REMOVABLE : DRIVE_NO_ROOT_DIR;
    if (unixFolder) {
        drive->mountPointOffset = sizeof(WineUnixDrive);
        memcpy(&buf[sizeof(WineUnixDrive)], unixFolder, str::Len(unixFolder));
    }
    BOOL ok = DeviceIoControl(mgr, kIoctlDefineUnixDrive, buf.data(), (DWORD)buf.size(), nullptr, 0, nullptr, nullptr);
    CloseHandle(mgr);
    return ok;
}

// the Unix path of a Windows path under Wine, empty elsewhere
std::string UnixPathOf(const std::string& winPath) {
    using UnixFileName = char*(CDECL*)(const WCHAR*);
    auto toUnix = (UnixFileName)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    char* unixPath = toUnix ? toUnix(ToWStrTemp(winPath.c_str())) : nullptr;
    std::string res = unixPath ? unixPath : "";
    HeapFree(GetProcessHeap(), 0, unixPath);
    return res;
}

// the first letter from "from" on that names no drive
char FreeDriveLetter(char from) {
    DWORD drives = GetLogicalDrives();
    for (char letter = from; letter <= 'Y'; letter++) {
        if (!(drives & (1u << (letter - 'A')))) {
            return letter;
        }
    }
    return 0;
}

// a removable drive for the life of the object
struct RemovableDrive {
    char letter = 0;
    RemovableDrive(char letter, const std::string& unixFolder) {
        if (letter && DefineWineDrive(letter, unixFolder.c_str())) {
            this->letter = letter;
        }
    }
    ~RemovableDrive() {
        if (letter) {
            DefineWineDrive(letter, nullptr);
        }
    }
};

} // namespace

// A document of the history that was on a removable drive, chosen from the
// history while the drive is back under another letter, opens from there,
// and its history entry takes the new place.
TEST_F(FrameLoadingTest, AHistoryDocumentOnARemovableDriveOpensUnderItsNewLetter) {
    std::string dir = TempPdfPath("tessary-loading-stick");
    CreateDirectoryA(dir.c_str(), nullptr);
    std::string onStick = dir + "\\report.pdf";
    ASSERT_TRUE(WriteTextPdf(onStick.c_str(), {{"on the stick"}}));
    files.push_back(onStick);
    std::string unixDir = UnixPathOf(dir);
    if (unixDir.empty()) {
        GTEST_SKIP() << "no Unix folder to make a drive of: not under Wine";
    }
    // the letter it was read under is gone; it comes back under another
    char gone = FreeDriveLetter('P');
    ASSERT_NE(0, gone);
    RemovableDrive stick(FreeDriveLetter(gone + 1), unixDir);
    if (!stick.letter) {
        GTEST_SKIP() << "Wine's mount manager made no removable drive";
    }
    char root[] = {stick.letter, ':', '\\', 0};
    ASSERT_EQ((UINT)DRIVE_REMOVABLE, GetDriveTypeA(root));
    std::string oldPath = std::string(1, gone) + ":\\report.pdf";
    std::string newPath = std::string(1, stick.letter) + ":\\report.pdf";

    MainWindow* win = LoadShown(WriteDoc("tessary-loading-stick-before.pdf", {"before"}));
    ASSERT_NE(nullptr, win);
    gFileHistory.MarkFileLoaded(oldPath.c_str());
    SendMessageW(win->hwndFrame, WM_COMMAND, kCmdFileHistoryFirst, 0);
    EXPECT_TRUE(PumpUntil([&] { return win->ctrl && path::IsSame(win->ctrl->FilePath(), newPath.c_str()); }))
        << (win->ctrl ? win->ctrl->FilePath() : "no document");
    EXPECT_TRUE(str::StartsWith(Title(win).c_str(), "report.pdf")) << Title(win);
    EXPECT_EQ(nullptr, gFileHistory.Find(oldPath.c_str()));
    EXPECT_NE(nullptr, gFileHistory.Find(newPath.c_str()));
    EXPECT_FALSE(CanvasShowsNotice(win->hwndCanvas, "Error loading ") || CanvasShowsNotice(win->hwndCanvas, "File "))
        << CanvasNoticeText(win->hwndCanvas);
    TearDown();
    files.clear();
    RemoveDirectoryA(dir.c_str());
}
