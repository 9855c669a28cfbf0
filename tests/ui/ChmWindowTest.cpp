// A compiled help file in a real frame window. The browser host is replaced by
// a recording one (no browser engine runs here), so the tests check what the
// window asks the host to show: pages from the outline, the page box and the
// page commands, and the history.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../TestFixtures.h"
#include "../base/TempFolder.h"
#include "../view/FakeChmHost.h"
#include "../view/PdfMaker.h"
#include "RecordingLauncher.h"
#include "UiTestUtil.h"
#include "ViewerProcess.h"
#include "core/Permissions.h"
#include "base/RenderedBitmap.h"
#include "ui/frame/HistoryThumbnail.h"
#include "view/Thumbnails.h"
#include "core/SettingsStructs.h"
#include "core/SettingsFile.h"
#include "core/GlobalPrefs.h"
#include "core/FileHistory.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "toolkit/TreeViewCtrl.h"
#include "ui/commands/Commands.h"
#include "ui/frame/Frame.h"
#include "ui/frame/MainWindow.h"
#include "ui/panels/Sidebar.h"
#include "ui/properties/Properties.h"
#include "ui/chrome/Theme.h"
#include "ui/thumbnails/ThumbnailsPanel.h"

#include <commctrl.h>

namespace {

// The hidden browser a help file's history picture is taken from: it has the
// home page at once and draws it grey. It is not the test's last host.
class CaptureHost : public FakeHost {
  public:
    HtmlWindowCallback* cb = nullptr;
    static inline int made = 0;
    void NavigateToDataUrl(const char* path) override {
        FakeHost::NavigateToDataUrl(path);
        cb->OnDocumentComplete(path);
    }
    HBITMAP TakeScreenshot(Rect, Size size) override {
        HDC hdc = GetDC(nullptr);
        HBITMAP bmp = CreateCompatibleBitmap(hdc, size.dx, size.dy);
        ReleaseDC(nullptr, hdc);
        return bmp;
    }
};

bool IsCaptureWindow(HWND hwnd) {
    WCHAR text[32] = {};
    GetWindowTextW(hwnd, text, dimof(text));
    return str::Eq(text, L"BrowserCapture");
}

ChmBrowserHost* MakeHostOrCaptureHost(HWND parent, HtmlWindowCallback* cb) {
    if (IsCaptureWindow(parent)) {
        auto* host = new CaptureHost();
        host->cb = cb;
        CaptureHost::made++;
        return host;
    }
    return MakeFakeHost(parent, cb);
}

class ChmWindowTest : public testing::Test {
  protected:
    ChmBrowserHostFactory oldFactory = nullptr;

    void SetUp() override {
        oldFactory = SetChmBrowserHostFactory(MakeHostOrCaptureHost);
        gRefuseHost = false;
        // the default policies: web links may be launched
        ResetPoliciesForTests();
        InitializePoliciesFromFile(false, "Z:\\no-such-folder\\no-policies.ini");
    }
    void TearDown() override {
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        SetChmBrowserHostFactory(oldFactory);
        ResetPoliciesForTests();
    }
    MainWindow* Load(const char* name) {
        std::string path = FixturePath((std::string("chm/") + name).c_str());
        LoadArgs args(path.c_str(), nullptr);
        return LoadDocument(&args);
    }
};

} // namespace

TEST_F(ChmWindowTest, OpensWithOutlineAndPagesShownByTheHost) {
    MainWindow* win = Load("links.chm");
    ASSERT_TRUE(win);
    ASSERT_TRUE(win->AsChm());
    FakeHost* host = gLastHost;
    ASSERT_TRUE(host);
    EXPECT_EQ(win->ctrl->PageCount(), 3);
    // the first page is asked for as soon as the tab shows the document
    ASSERT_FALSE(host->navigated.empty());
    EXPECT_EQ(host->navigated.back(), "index.htm");

    SetSidebarVisibility(win, true, false);
    ASSERT_TRUE(win->tocLoaded);
    HWND tree = win->tocTreeView->hwnd;
    HTREEITEM first = TreeView_GetRoot(tree);
    ASSERT_TRUE(first);
    EXPECT_EQ(TreeItemText(tree, first), "Home");
    EXPECT_EQ(TreeItemText(tree, TreeView_GetNextSibling(tree, first)), "Page A");

    // an outline entry that leaves the document is the link handler's to
    // follow, not the browser's
    RecordingLauncher launcher;
    size_t shown = host->navigated.size();
    // a click, as the tree reports it (a click sent to Wine's tree waits for
    // a real button release)
    TreeSelectionChangedEvent ev;
    ev.w = win->tocTreeView;
    TocItem* webItem = win->ctrl->GetToc()->root->child->next->next->next;
    ASSERT_STREQ(webItem->title, "Web");
    ev.selectedItem = (TreeItem)webItem;
    ev.byMouse = true;
    win->tocTreeView->onTreeSelectionChanged.Call(&ev);
    EXPECT_TRUE(PumpUntil([&] { return !launcher.calls.empty(); }));
    EXPECT_EQ(launcher.calls, std::vector<std::string>{"url http://www.example.org/help"});
    EXPECT_EQ(host->navigated.size(), shown);

    // page commands and the page box go through the host
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdGoToNextPage, 0);
    EXPECT_EQ(host->navigated.back(), "page.htm");
    HwndSetText(win->hwndPageEdit, "3");
    SendMessageW(win->hwndPageEdit, WM_CHAR, VK_RETURN, 0);
    EXPECT_EQ(host->navigated.back(), "child.htm");

    // the page shown follows the browser
    gLastHostCb->OnDocumentComplete("child.htm");
    EXPECT_EQ(win->currPageNo, 3);

    // the browser scrolls with the paging keys and the wheel; other keys
    // stay with the window
    SendMessageW(win->hwndFrame, WM_KEYDOWN, VK_NEXT, 0);
    SendMessageW(win->hwndFrame, WM_KEYDOWN, 'Q', 0);
    SendMessageW(win->hwndFrame, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    std::vector<std::pair<UINT, WPARAM>> sent = {{WM_KEYDOWN, VK_NEXT},
                                                {WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA)}};
    EXPECT_EQ(host->sent, sent);

    // back and forward use the browser's history
    host->canBack = true;
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdNavigateBack, 0);
    EXPECT_EQ(host->backs, 1);
}

// The outline's rows and the title in Properties read as the help file
// wrote them: text that is valid UTF-8 as UTF-8, whatever charset the sitemap
// declares (none, a wrong one, either way HTML has), and other text in its
// declared code page or else the file's, which is the header's when only
// that one resolves the home page's name.
TEST_F(ChmWindowTest, OutlineAndTitleReadAsWritten) {
    const std::string chapter = "Chapter\u00a01.\u00a0Getting started";
    const std::string cafe = "Caf\u00e9 \u2014 \u00fcber";
    const std::string guide = "Maintainers\u2019 Guide";
    const struct {
        const char* file;
        std::string first, second, title;
    } cases[] = {
        {"utf8toc.chm", chapter, cafe, "(none)"},
        {"utf8toc5.chm", chapter, cafe, "(none)"},
        {"utf8nocharset.chm", chapter, cafe, guide},
        {"utf8wrongcharset.chm", chapter, cafe, guide},
        {"ansitoc.chm", "Caf\u00e9 \u00fcber", "Stra\u00dfe\u00a02", "Caf\u00e9 Guide"},
        {"cp1251toc.chm", "\u0413\u043b\u0430\u0432\u0430 1", "\u041e\u0431\u0437\u043e\u0440", "(none)"},
        // the home page's name resolves only in the header's code page, which
        // then becomes the file's
        {"headercp.chm", "\u041e\u0431\u0437\u043e\u0440", "\u0421\u0442\u0440\u0430\u043d\u0438\u0446\u0430",
         "\u0421\u043f\u0440\u0430\u0432\u043a\u0430"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        MainWindow* win = Load(c.file);
        ASSERT_TRUE(win);
        ASSERT_TRUE(win->AsChm());
        if (!win->tocVisible) {
            SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleBookmarks, 0);
        }
        ASSERT_TRUE(win->tocLoaded);
        HWND tree = win->tocTreeView->hwnd;
        HTREEITEM first = TreeView_GetRoot(tree);
        ASSERT_TRUE(first);
        EXPECT_EQ(TreeItemText(tree, first), c.first);
        EXPECT_EQ(TreeItemText(tree, TreeView_GetNextSibling(tree, first)), c.second);

        SendMessageW(win->hwndFrame, WM_COMMAND, CmdProperties, 0);
        PropertiesLayout* pl = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (pl = FindPropertiesWindow(win->hwndFrame)) != nullptr; }));
        std::string title = "(none)";
        for (int i = 0; i < pl->LineCount(); i++) {
            if (str::Eq(pl->Label(i), "Title:")) {
                title = pl->Value(i);
            }
        }
        EXPECT_EQ(title, c.title);
        DestroyWindow(win->hwndFrame);
    }
}

// A help file gets its picture on the home page like any document: taken
// from its home page in a hidden browser window and kept in the data folder.
TEST_F(ChmWindowTest, HistoryPictureComesFromTheHomePage) {
    bool showStartPage = gGlobalPrefs->ShowStartPage;
    gGlobalPrefs->ShowStartPage = true;
    gDontSaveSettings = true;
    std::string path = path::Normalize(FixturePath("chm/links.chm").c_str());
    DeleteThumbnailForFile(path.c_str());
    FileState* old = gFileHistory.Find(path.c_str());
    if (old) {
        delete old->thumbnail;
        old->thumbnail = nullptr;
    }
    int made = CaptureHost::made;
    MainWindow* win = Load("links.chm");
    ASSERT_TRUE(win && win->AsChm());
    char* png = GetThumbnailPath(path.c_str());
    ASSERT_TRUE(png);
    EXPECT_TRUE(PumpUntil([&] { return file::Exists(png); }));
    EXPECT_EQ(CaptureHost::made, made + 1);
    FileState* fs = gFileHistory.Find(path.c_str());
    ASSERT_TRUE(fs);
    EXPECT_TRUE(PumpUntil([&] { return fs->thumbnail != nullptr; }));
    if (fs->thumbnail) {
        EXPECT_EQ(fs->thumbnail->GetSize(), Size(kHistoryThumbnailDx, kHistoryThumbnailDy));
    }
    DeleteThumbnail(fs);
    gGlobalPrefs->ShowStartPage = showStartPage;
    gDontSaveSettings = false;
}

// A help file whose home page has a name that is not ASCII opens on that
// page, and its outline entry is page 1.
TEST_F(ChmWindowTest, ANonAsciiHomePageIsShown) {
    MainWindow* win = Load("nonasciihome.chm");
    ASSERT_TRUE(win && win->AsChm());
    FakeHost* host = gLastHost;
    ASSERT_TRUE(host);
    ASSERT_FALSE(host->navigated.empty());
    EXPECT_EQ(host->navigated.front(), "\u00dcbersicht.htm");
    EXPECT_NE(gLastHostCb->GetDataForUrl(host->navigated.front().c_str()).d, nullptr);
    EXPECT_EQ(HwndGetTextTemp(win->hwndPageTotal), std::string(" / 2"));
    gLastHostCb->OnDocumentComplete(host->navigated.front().c_str());
    EXPECT_EQ(win->currPageNo, 1);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdGoToNextPage, 0);
    EXPECT_EQ(host->navigated.back(), "page.htm");
}

void MarkEnded(bool* ended) {
    *ended = true;
}

// A help file is read on a loading thread, like any document: its tab and
// "Loading" notice are there while it loads, and only its browser host is
// made on the window's thread when it arrives, the notice gone by then. A
// tab closed while its help file loads closes at once, and the file read
// for it is dropped: no host is ever made for it.
TEST_F(ChmWindowTest, LoadsOnALoadingThreadWithItsNotice) {
    static std::vector<std::string> noticesAtHost;
    static DWORD hostThread = 0;
    static int hosts = 0;
    noticesAtHost.clear();
    hosts = 0;
    SetChmBrowserHostFactory([](HWND canvas, HtmlWindowCallback* cb) {
        if (IsCaptureWindow(canvas)) {
            // the history picture's hidden browser, not the document's
            return MakeHostOrCaptureHost(canvas, cb);
        }
        noticesAtHost = ChildTextsStartingWith(canvas, "Loading ");
        hostThread = GetCurrentThreadId();
        hosts++;
        return MakeFakeHost(canvas, cb);
    });
    std::string path = FixturePath("chm/links.chm");
    for (bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed while loading" : "loaded");
        LoadArgs args(path.c_str(), gWindows.len > 0 ? gWindows[0] : nullptr);
        args.tabWhileLoading = true;
        MainWindow* win = LoadDocumentAsync(&args);
        ASSERT_TRUE(win);
        // the tab is there at once, its document not yet
        WindowTab* tab = win->CurrentTab();
        ASSERT_TRUE(IsTabLoading(tab));
        EXPECT_FALSE(win->AsChm());
        EXPECT_EQ(ChildTextsStartingWith(win->hwndCanvas, "Loading ").size(), 1u);
        if (closed) {
            bool ended = false;
            ASSERT_TRUE(RunWhenTabLoaded(tab, MkFnCallback(MarkEnded, &ended)));
            SendMessageW(win->hwndFrame, WM_COMMAND, CmdClose, 0);
            EXPECT_TRUE(ChildTextsStartingWith(win->hwndCanvas, "Loading ").empty());
            ASSERT_TRUE(PumpUntil([&] { return ended; }));
            EXPECT_FALSE(win->AsChm());
            EXPECT_EQ(hosts, 0);
            continue;
        }
        ASSERT_TRUE(PumpUntil([&] { return IsMainWindowValid(win) && win->AsChm(); }));
        EXPECT_EQ(hosts, 1);
        EXPECT_EQ(hostThread, GetCurrentThreadId());
        EXPECT_TRUE(noticesAtHost.empty());
        EXPECT_TRUE(ChildTextsStartingWith(win->hwndCanvas, "Loading ").empty());
        EXPECT_EQ(win->ctrl->PageCount(), 3);
    }
}

TEST_F(ChmWindowTest, NoBrowserHostMeansNoDocument) {
    gRefuseHost = true;
    MainWindow* win = Load("links.chm");
    ASSERT_TRUE(win);
    EXPECT_FALSE(win->ctrl);
}

// the browser prints, finds, selects and copies in its own page; find next,
// previous and match case have nothing to continue there
TEST_F(ChmWindowTest, BrowserCommandsReachTheHostOnce) {
    MainWindow* win = Load("links.chm");
    ASSERT_TRUE(win);
    FakeHost* host = gLastHost;
    ASSERT_TRUE(host);
    // the focus outside the toolbar's boxes, so Select All is the page's
    SetFocus(win->hwndFrame);
    for (int id : {CmdPrint, CmdFindFirst, CmdFindNext, CmdFindPrev, CmdFindNextSel, CmdFindToggleMatchCase,
                   CmdSelectAll, CmdCopySelection}) {
        SendMessageW(win->hwndFrame, WM_COMMAND, id, 0);
    }
    std::vector<std::string> expected = {"print-ui", "find", "select-all", "copy"};
    EXPECT_EQ(host->commands, expected);
    EXPECT_FALSE(win->findThread);
}

// Reload reads the help file again on a loading thread, and the window
// shows the new document.
TEST_F(ChmWindowTest, ReloadShowsTheHelpFileAgain) {
    MainWindow* win = Load("links.chm");
    ASSERT_NE(nullptr, win);
    DocController* before = win->ctrl;
    ASSERT_NE(nullptr, win->AsChm());
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdReloadDocument, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->ctrl && win->ctrl != before; }));
    EXPECT_NE(nullptr, win->AsChm());
    EXPECT_FALSE(CanvasShowsNotice(win->hwndCanvas, "Error loading ")) << CanvasNoticeText(win->hwndCanvas);
}

// A help file has no use for the rotate, fit and find buttons: they go,
// with the find box, when it follows a PDF in the window, and come back
// with a PDF after it.
TEST_F(ChmWindowTest, TheToolbarHidesWhatAHelpFileHasNoUseFor) {
    std::string pdf = TempPdfPath("tessary-chm-then-pdf.pdf");
    ASSERT_TRUE(WriteTextPdf(pdf.c_str(), {{"one"}, {"two"}}));
    auto loadInto = [](const std::string& path, MainWindow* win) {
        LoadArgs args(path.c_str(), win);
        return LoadDocument(&args);
    };
    MainWindow* win = loadInto(pdf, nullptr);
    ASSERT_NE(nullptr, win);
    ASSERT_NE(nullptr, win->AsFixed());
    auto hidden = [&](int cmd) { return SendMessageW(win->hwndToolbar, TB_ISBUTTONHIDDEN, cmd, 0) != 0; };
    const int gone[] = {CmdRotateLeft,   CmdRotateRight, CmdZoomFitWidthAndContinuous, CmdZoomFitPageAndSinglePage,
                        CmdFindPrev,     CmdFindNext,    CmdFindToggleMatchCase};
    struct {
        std::string path;
        bool isChm;
    } steps[] = {{FixturePath("chm/links.chm"), true}, {pdf, false}};
    for (auto& step : steps) {
        SCOPED_TRACE(step.path);
        ASSERT_EQ(win, loadInto(step.path, win));
        ASSERT_EQ(step.isChm, win->AsChm() != nullptr);
        for (int cmd : gone) {
            EXPECT_EQ(step.isChm, hidden(cmd)) << cmd;
        }
        EXPECT_EQ(!step.isChm, (bool)IsWindowVisible(win->hwndFindEdit));
        EXPECT_FALSE(hidden(CmdOpenFile));
        EXPECT_FALSE(hidden(CmdGoToNextPage));
    }
    DeleteFileA(pdf.c_str());
}

// A help file has no pages to list: the thumbnails column shows only its
// background, without a scroll bar; a PDF in the same window lists its
// pages again with the bar.
TEST_F(ChmWindowTest, TheThumbnailsColumnShowsOnlyItsBackground) {
    MainWindow* win = Load("links.chm");
    ASSERT_NE(nullptr, win);
    ASSERT_NE(nullptr, win->AsChm());
    ShowWindow(win->hwndFrame, SW_SHOW);
    ASSERT_TRUE(win->hwndThumbs);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(win->hwndThumbs) != FALSE; }));
    auto barShown = [&] {
        SCROLLBARINFO sbi = {sizeof(sbi)};
        return GetScrollBarInfo(win->hwndThumbs, OBJID_VSCROLL, &sbi) &&
               !(sbi.rgstate[0] & STATE_SYSTEM_INVISIBLE);
    };
    UpdateWindow(win->hwndThumbs);
    EXPECT_FALSE(barShown());
    RECT wr;
    GetWindowRect(win->hwndThumbs, &wr);
    HDC screen = GetDC(nullptr);
    Capture c = CaptureDcRect(screen, wr);
    ReleaseDC(nullptr, screen);
    ASSERT_GT(c.dx, 0);
    unsigned bg = ThemeControlBackgroundColor();
    unsigned want = ((bg & 0xFF) << 16) | (bg & 0xFF00) | ((bg >> 16) & 0xFF);
    int other = 0;
    for (unsigned px : c.px) {
        other += px != want;
    }
    EXPECT_EQ(0, other) << "the whole column is the theme's background";

    std::string pdf = TempPdfPath("tessary-chm-then-thumbs.pdf");
    ASSERT_TRUE(WriteTextPdf(pdf.c_str(), {{"one"}, {"two"}}));
    LoadArgs args(pdf.c_str(), win);
    ASSERT_EQ(win, LoadDocument(&args));
    ASSERT_NE(nullptr, win->AsFixed());
    ThumbsPanelState state;
    EXPECT_TRUE(PumpUntil([&] { return GetThumbsPanelState(win, &state) && state.count == 2; }));
    EXPECT_TRUE(barShown());
    DeleteFileA(pdf.c_str());
}

// While a help file is shown, another program may rewrite, rename or delete
// it (a help compiler building it anew): the window reads its own copy, and
// leaves no copy behind when the tab goes.
TEST_F(ChmWindowTest, TheHelpFileStaysFreeWhileItIsShown) {
    TempFolder tmp;
    std::wstring file = tmp.dir + L"\\shown.chm";
    ASSERT_TRUE(CopyFileW(ToWStrTemp(FixturePath("chm/basic.chm").c_str()), file.c_str(), FALSE));
    // the copy of a window closed just before goes when its document is
    // freed, a while after the window: it is not counted as this one's
    PumpUntil([] { return TempFolder::CountSystemTempFiles(L"Chm") == 0; }, 5000);
    int copiesBefore = TempFolder::CountSystemTempFiles(L"Chm");
    LoadArgs args(ToUtf8Temp(file.c_str()), nullptr);
    MainWindow* win = LoadDocument(&args);
    ASSERT_TRUE(win && win->AsChm());

    HANDLE w = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, w) << "error " << GetLastError();
    if (w != INVALID_HANDLE_VALUE) {
        CloseHandle(w);
    }
    std::wstring moved = tmp.dir + L"\\moved.chm";
    ASSERT_TRUE(MoveFileW(file.c_str(), moved.c_str())) << "error " << GetLastError();
    // the pages still come, from the copy the window read
    ByteSlice page = gLastHostCb->GetDataForUrl("ch2.htm");
    EXPECT_NE(std::string((const char*)page.d, page.size).find("Chapter 2"), std::string::npos);

    DestroyWindow(win->hwndFrame);
    EXPECT_TRUE(PumpUntil([&] { return DeleteFileW(moved.c_str()) != 0; }, 5000)) << "error " << GetLastError();
    EXPECT_TRUE(PumpUntil([&] { return TempFolder::CountSystemTempFiles(L"Chm") == copiesBefore; }, 5000));
}

// The real program on a help file: a named destination of the command line
// picks the page (the document's own page, a file of the archive that is no
// page, or the page of a URL with an anchor), and the file's state in the
// settings after the window closed is the page shown, in single-page mode,
// at no scroll position. The page commands are posted before the close, so
// they are done when the window goes.
TEST(ChmViewerProcess, NamedDestinationsAndTheStateKeptAfterClosing) {
    struct Case {
        const wchar_t* args;
        int nextPages;
        int pageNo;
    } cases[] = {
        {L"", 2, 3},
        {L"-named-dest ch2.htm", 0, 2},
        {L"-named-dest \"sub/ch2.htm#part\"", 0, 3},
        {L"-named-dest index.htm", 0, 1},
        {L"-named-dest no-such-page.htm", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8Temp(c.args));
        ViewerProcess viewer(FixturePath("chm/basic.chm"), {}, c.args);
        ASSERT_TRUE(viewer.started);
        HWND frame = nullptr;
        HWND box = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            frame = FindProcessWindow(viewer.pi.dwProcessId, kFrameClassName);
            box = frame ? FindPageBox(frame) : nullptr;
            return box && !WindowTextOf(box).empty();
        }));
        for (int i = 0; i < c.nextPages; i++) {
            PostMessageW(frame, WM_COMMAND, CmdGoToNextPage, 0);
        }
        PostMessageW(frame, WM_CLOSE, 0, 0);
        DWORD exitCode = 1;
        ASSERT_TRUE(viewer.WaitForExit(&exitCode));
        std::string settings = ReadSettingsFile(viewer.dataDir.dir);
        size_t at = settings.find("FileStates [");
        ASSERT_NE(std::string::npos, at) << settings;
        std::string state = settings.substr(at, settings.find("SessionData", at) - at);
        state.erase(std::remove(state.begin(), state.end(), '\r'), state.end());
        for (const std::string& line : std::vector<std::string>{"UseDefaultState = false", "DisplayMode = single page", "ScrollPos = 0 0",
                                 "Zoom = 100", "PageNo = " + std::to_string(c.pageNo)}) {
            EXPECT_NE(std::string::npos, state.find("\t" + line + "\n")) << line << "\n" << state;
        }
    }
}
