// Links of a generated PDF followed through a frame's link handler with a
// recording launcher: a document link never starts a program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../view/PdfMaker.h"
#include "RecordingLauncher.h"
#include "UiCommandTestUtil.h"
#include "UiTestUtil.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsFile.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/StrUtil.h"
#include "view/DisplayModel.h"
#include "ui/commands/LinkHandler.h"
#include "ui/frame/Frame.h"

namespace {

constexpr int kPageDy = 792;
constexpr int kLinkDy = 20;

struct LinkCase {
    const char* action;                 // the link's action dictionary
    std::vector<std::string> expected;  // launcher calls; "%d" is the folder
    const char* shownFile;              // the file the frame shows afterwards
};

std::string Expand(const std::string& s, const std::string& dir) {
    std::string res = s;
    size_t pos = res.find("%d");
    if (pos != std::string::npos) {
        res.replace(pos, 2, dir);
    }
    return res;
}

class LinkHandlerTest : public testing::Test {
  protected:
    std::string tempFile;
    std::string dir;
    std::vector<std::string> made;
    bool useTabs = false;

    void SetUp() override {
        EnsureDefaultPolicies();
        gDontSaveSettings = true;
        useTabs = gGlobalPrefs->UseTabs;
        gGlobalPrefs->UseTabs = true;
        char* tmp = path::GetTempFilePath("tlk");
        ASSERT_NE(nullptr, tmp);
        tempFile = tmp;
        dir = tempFile + ".d";
        CreateDirectoryA(dir.c_str(), nullptr);
        CreateDirectoryA((dir + "\\subdir").c_str(), nullptr);
    }
    void TearDown() override {
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        gGlobalPrefs->UseTabs = useTabs;
        gDontSaveSettings = false;
        for (const std::string& f : made) {
            DeleteFileA(f.c_str());
        }
        RemoveDirectoryA((dir + "\\subdir").c_str());
        RemoveDirectoryA(dir.c_str());
        DeleteFileA(tempFile.c_str());
    }
    std::string Write(const char* name, const std::string& data) {
        std::string p = dir + "\\" + name;
        EXPECT_TRUE(file::WriteFile(p.c_str(), ByteSlice((const u8*)data.data(), data.size())));
        made.push_back(p);
        return p;
    }
};

} // namespace

TEST_F(LinkHandlerTest, DocumentLinksNeverStartAProgram) {
    const LinkCase cases[] = {
        {"/S /URI /URI (http://example.com/a)", {"url http://example.com/a"}, "links.pdf"},
        {"/S /URI /URI (mailto:someone@example.com)", {"url mailto:someone@example.com"}, "links.pdf"},
        {"/S /URI /URI (javascript:app.alert\\(1\\))", {}, "links.pdf"},
        {"/S /URI /URI (foo:bar)", {}, "links.pdf"},
        {"/S /URI /URI (file:other.pdf)", {}, "other.pdf"},
        {"/S /URI /URI (other.pdf)", {}, "other.pdf"},
        {"/S /URI /URI (file:missing.pdf)", {}, "links.pdf"},
        {"/S /URI /URI (file:../" "escaped-missing.pdf)", {}, "links.pdf"},
        // the engine reads a host after "file://" as a folder of this drive
        {"/S /URI /URI (file://///server/share/x.pdf)", {}, "links.pdf"},
        // programs and folders are shown in Explorer, never run
        {"/S /URI /URI (file:tool.exe)", {"folder %d\\tool.exe"}, "links.pdf"},
        {"/S /Launch /F (tool.exe)", {"folder %d\\tool.exe"}, "links.pdf"},
        {"/S /URI /URI (file:run.bat)", {"folder %d\\run.bat"}, "links.pdf"},
        {"/S /URI /URI (file:subdir)", {"folder %d\\subdir"}, "links.pdf"},
        // a document the viewer fails to read is not handed to the shell,
        // and the tab that showed the link stays
        {"/S /URI /URI (file:broken.pdf)", {}, "links.pdf"},
        // a file that looks like a document inside but is named as something
        // else never reaches the shell, which would go by its name
        {"/S /URI /URI (file:page.html)", {}, "links.pdf"},
        {"/S /URI /URI (file:notes.txt)", {}, "links.pdf"},
    };
    std::string annots = "/Annots [";
    int n = (int)dimof(cases);
    for (int i = 0; i < n; i++) {
        int top = kPageDy - 10 - i * kLinkDy;
        annots += "<< /Type /Annot /Subtype /Link /Rect [10 " + std::to_string(top - 15) + " 200 " +
                  std::to_string(top) + "] /Border [0 0 0] /A << " + cases[i].action + " >> >> ";
    }
    annots += "]";
    std::string links = Write("links.pdf", MakeTextPdf({{"links"}}, annots));
    Write("other.pdf", MakeTextPdf({{"other"}}));
    Write("tool.exe", "MZ not really a program");
    Write("run.bat", "echo never\r\n");
    Write("broken.pdf", "%PDF-1.4 this is not a PDF");
    Write("page.html", "%PDF-1.4 <script>not a PDF</script>");
    Write("notes.txt", "%PDF-1.4 this is not a PDF either");

    RecordingLauncher launcher;
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(cases[i].action);
        // the document with the links shown again
        MainWindow* win = nullptr;
        if (WindowTab* tab = FindTabByFile(links.c_str())) {
            win = tab->win;
            TabsSelect(win, win->GetTabIdx(tab));
        } else {
            LoadArgs args(links.c_str(), nullptr);
            win = LoadDocument(&args);
        }
        ASSERT_NE(nullptr, win);
        DisplayModel* dm = win->AsFixed();
        ASSERT_NE(nullptr, dm);
        ASSERT_TRUE(dm->GetEngine()->BenchLoadPage(1));
        PointF at(50, (float)(10 + i * kLinkDy + 7));
        IPageElement* el = dm->GetEngine()->GetElementAtPos(1, at);
        ASSERT_NE(nullptr, el);
        IPageDestination* dest = el->AsLink();
        ASSERT_NE(nullptr, dest);
        launcher.calls.clear();
        // the way the canvas hands a clicked link to its window
        win->cbHandler->GotoLink(dest);
        PumpUntil([] { return true; }, 0);

        std::vector<std::string> expected;
        for (const std::string& e : cases[i].expected) {
            expected.push_back(Expand(e, dir));
        }
        EXPECT_EQ(expected, launcher.calls);
        MainWindow* shown = gWindows[0];
        ASSERT_NE(nullptr, shown->CurrentTab());
        ASSERT_NE(nullptr, shown->CurrentTab()->filePath);
        EXPECT_STREQ(cases[i].shownFile, path::GetBaseNameNoFree(shown->CurrentTab()->filePath));
    }
    EXPECT_EQ(nullptr, FindTabByFile((dir + "\\broken.pdf").c_str()));
}

TEST_F(LinkHandlerTest, FileUrlsFromOtherCallersAreCheckedAsPaths) {
    std::string doc = Write("doc.pdf", MakeTextPdf({{"doc"}}));
    Write("tool.exe", "MZ");
    LoadArgs args(doc.c_str(), nullptr);
    MainWindow* win = LoadDocument(&args);
    ASSERT_NE(nullptr, win);
    RecordingLauncher launcher;
    std::string fileUrl = "file:///" + dir + "\\tool.exe";
    win->linkHandler->LaunchURL(fileUrl.c_str());
    win->linkHandler->LaunchURL("FILE:tool.exe");
    win->linkHandler->LaunchURL("tool.exe#frag");
    std::string folder = "folder " + dir + "\\tool.exe";
    EXPECT_EQ(std::vector<std::string>({folder, folder, folder}), launcher.calls);

    // a missing file says so in the first window
    launcher.calls.clear();
    win->linkHandler->LaunchURL("no%20such.pdf");
    EXPECT_TRUE(launcher.calls.empty()) << launcher.calls[0];
    std::string told = CanvasNoticeText(gWindows[0]->hwndCanvas);
    EXPECT_NE(std::string::npos, told.find("no such.pdf")) << told;

    // with the user's consent a remote path is looked at (and is missing)
    launcher.calls.clear();
    launcher.allowRemote = true;
    win->linkHandler->LaunchFile("\\\\nohost\\share\\x.pdf", nullptr);
    EXPECT_EQ(std::vector<std::string>({"ask \\\\nohost\\share\\x.pdf"}), launcher.calls);

    // blank names lead nowhere
    int page = win->ctrl->CurrentPageNo();
    win->linkHandler->GotoNamedDest("");
    win->linkHandler->GotoNamedDest("   ");
    EXPECT_EQ(page, win->ctrl->CurrentPageNo());
}

namespace {

// the stack the outline search is left with: little, so that a chain
// deeper than it allows for recursion is a short one to build. Each node is
// an allocation, and under the heap checking of the UI tests' runs a chain
// for the whole 2 MB stack (50,000 nodes) took 17 s instead of 0.2 s.
constexpr size_t kTocSearchStackBytes = 64 * 1024;

struct TocSearchCase {
    const char* text;
    bool partially;
    int page; // 0: none
};

const TocSearchCase kTocSearchCases[] = {
    {"chapter one", false, 2}, {"one", true, 2},     {"second chapter", true, 3}, {"hapter", true, 0},
    {"chapter", false, 0},     {"chapter", true, 2}, {"deepest", false, 4},       {"", true, 0},
};

struct TocSearchRun {
    int depth = 0;
    int found[ARRAYSIZE(kTocSearchCases)] = {};
};

TocItem* WithDest(TocItem* item, int page) {
    auto d = new PageDestination();
    d->pageNo = page;
    item->dest = d;
    return item;
}

// Builds an outline with a chain deeper than the stack left to this call
// allows for recursion, searches it for every case and frees it: a
// recursive search or free overflows the stack.
__attribute__((noinline)) void SearchDeepTocWithStackLeft(TocSearchRun* run) {
    ULONG_PTR low = 0, high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    char here = 0;
    // a call frame takes at least 48 bytes on x64
    run->depth = (int)(((ULONG_PTR)&here - low) / 48) + 1000;

    LinkHandler handler(nullptr);
    TocItem* root = WithDest(new TocItem(nullptr, "Overview", 1), 1);
    TocItem* one = WithDest(new TocItem(root, "Chapter   One", 2), 2);
    root->AddChild(one);
    TocItem* two = WithDest(new TocItem(nullptr, "The  Second Chapter", 3), 3);
    root->AddSibling(two);
    TocItem* deep = two;
    for (int i = 0; i < run->depth; i++) {
        TocItem* c = new TocItem(deep, i == run->depth - 1 ? "Deepest" : "x", 4);
        deep->AddChild(c);
        deep = c;
    }
    WithDest(deep, 4);
    for (size_t i = 0; i < ARRAYSIZE(kTocSearchCases); i++) {
        const TocSearchCase& c = kTocSearchCases[i];
        IPageDestination* d = handler.FindTocItem(root, c.text, c.partially);
        run->found[i] = d ? d->pageNo : 0;
    }
    delete root;
}

// Takes all of the thread's stack but kTocSearchStackBytes before the search.
DWORD WINAPI SearchDeepToc(void* arg) {
    ULONG_PTR low = 0, high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    char here = 0;
    size_t left = (ULONG_PTR)&here - low;
    size_t taken = left > 2 * kTocSearchStackBytes ? left - kTocSearchStackBytes : 0;
    // every page of it is touched on the way down, as the stack grows
    volatile char* buf = (volatile char*)__builtin_alloca(taken + 1);
    buf[0] = 1;
    SearchDeepTocWithStackLeft((TocSearchRun*)arg);
    return buf[0] == 1 ? 0 : 1;
}

} // namespace

TEST(LinkHandlerToc, FindsTitlesExactlyOrAtAWordStartWithoutRecursion) {
    TocSearchRun run;
    HANDLE thread = CreateThread(nullptr, 0, SearchDeepToc, &run, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 60000));
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    EXPECT_EQ(0u, code);
    EXPECT_GT(run.depth, 1000);
    for (size_t i = 0; i < ARRAYSIZE(kTocSearchCases); i++) {
        SCOPED_TRACE(kTocSearchCases[i].text);
        EXPECT_EQ(kTocSearchCases[i].page, run.found[i]);
    }
    EXPECT_EQ(nullptr, NormalizeTocTitle(" \t "));
    char* norm = NormalizeTocTitle("  The  Second\tChapter ");
    EXPECT_STREQ("the second chapter", norm);
    str::Free(norm);
}
