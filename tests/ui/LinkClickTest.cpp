// Links clicked on the canvas of a real frame: every kind is followed on the
// button release through the window's link handler (web addresses and files
// reach only the recording launcher), shown as the selection first when it
// leaves the document, with the hand cursor and the link's tooltip.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "../view/PdfMaker.h"
#include "../base/TempFolder.h"
#include "CanvasInputTestUtil.h"
#include "DocWindowTest.h"
#include "HeldLocks.h"
#include "RecordingLauncher.h"
#include "UiCommandTestUtil.h"
#include "UiTestUtil.h"
#include "core/FileHistory.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsFile.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/StrConv.h"
#include "ui/canvas/Selection.h"
#include "ui/menus/CommandIds.h"
#include "ui/notifications/Notifications.h"

#include <commctrl.h>

namespace {

constexpr int kPageDy = 792;

// page objects of the document below: 4, 6 and 8
std::string PageRef(int pageNo) {
    return std::to_string(2 + 2 * pageNo) + " 0 R";
}

// Three pages; the first holds one link per case, each 20 points high,
// the catalog names the destination "chap2" (page 2).
std::string MakeLinkPdf(const std::vector<std::string>& actions) {
    std::string annots = "/Annots [";
    for (size_t i = 0; i < actions.size(); i++) {
        int top = 600 - 40 * (int)i;
        annots += "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [100 " + std::to_string(top - 20) + " 400 " +
                  std::to_string(top) + "] " + actions[i] + " >> ";
    }
    annots += "]";
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R /Dests << /chap2 [" + PageRef(2) + " /XYZ 0 792 0] >> >>");
    objects.push_back("<< /Type /Pages /Kids [" + PageRef(1) + " " + PageRef(2) + " " + PageRef(3) + "] /Count 3 >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < 3; i++) {
        std::string content = "BT /F1 12 Tf 50 740 Td (Page " + std::to_string(i + 1) + ") Tj ET\n";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
                          ">> >> /Contents " +
                          std::to_string(5 + 2 * i) + " 0 R " + (i == 0 ? annots : "") + " >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    return AssemblePdf(objects);
}

class LinkClickTest : public DocWindowTest {
  protected:
    TempFolder tmp;
    std::string dir = tmp.Utf8();
    bool useTabs = false;
    bool rememberState = true;

    void SetUp() override {
        EnsureDefaultPolicies();
        gDontSaveSettings = true;
        useTabs = gGlobalPrefs->UseTabs;
        rememberState = gGlobalPrefs->RememberStatePerDocument;
        gGlobalPrefs->UseTabs = true;
    }
    void TearDown() override {
        DocWindowTest::TearDown();
        gGlobalPrefs->UseTabs = useTabs;
        gGlobalPrefs->RememberStatePerDocument = rememberState;
        gDontSaveSettings = false;
    }
    std::string Write(const char* name, const std::string& data) {
        std::string p = dir + "\\" + name;
        EXPECT_TRUE(file::WriteFile(p.c_str(), ByteSlice((const u8*)data.data(), data.size())));
        return p;
    }
    // the middle of link i on page 1, on the canvas
    static Point LinkPoint(MainWindow* win, int i) {
        return CanvasPointOnPage(win, 1, 250, (float)(kPageDy - 600 + 40 * i + 10));
    }
    // the hand over the first link, and a click on it launches what it names
    static void ExpectFirstLinkFollowed(MainWindow* win, RecordingLauncher& launcher, const char* launched) {
        Point pt = LinkPoint(win, 0);
        EXPECT_TRUE(IsSystemCursor(CursorAt(win, pt), IDC_HAND));
        LeftClick(win, pt);
        EXPECT_TRUE(PumpUntilQueuedUiTasksRan());
        EXPECT_EQ(std::vector<std::string>{launched}, launcher.calls);
    }
};

} // namespace

TEST_F(LinkClickTest, EveryKindIsFollowedOnButtonUpThroughTheLinkHandler) {
    struct Case {
        const char* action;
        int page;                  // the page shown afterwards
        const char* launched;      // the launcher's record, "%d" the folder
        bool selected;             // the link became the selection
        const char* shownFile;     // the file of the current tab afterwards
        const char* message = nullptr;  // the start of the message the canvas shows
    };
    const Case cases[] = {
        {"/A << /S /GoTo /D [8 0 R /XYZ 0 792 0] >>", 3, nullptr, false, "links.pdf"},
        {"/Dest /chap2", 2, nullptr, false, "links.pdf"},
        {"/A << /S /GoTo /D (chap2) >>", 2, nullptr, false, "links.pdf"},
        {"/A << /S /URI /URI (https://example.com/clicked) >>", 1, "url https://example.com/clicked", true,
         "links.pdf"},
        {"/A << /S /Launch /F (tool.exe) >>", 1, "folder %d\\tool.exe", true, "links.pdf"},
        {"/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >>", 1, nullptr, true, "other.pdf"},
        // a script is never run, and the click does nothing else
        {"/A << /S /URI /URI (javascript:app.alert\\(1\\)) >>", 1, nullptr, false, "links.pdf"},
        // a folder is shown in Explorer
        {"/A << /S /Launch /F (sub) >>", 1, "folder %d\\sub", true, "links.pdf"},
        // a file that is not there says so and stays on the page
        {"/A << /S /GoToR /F (missing.pdf) /D [0 /Fit] >>", 1, nullptr, true, "links.pdf", "Error loading"},
    };
    std::vector<std::string> actions;
    for (const Case& c : cases) {
        actions.push_back(c.action);
    }
    std::string links = Write("links.pdf", MakeLinkPdf(actions));
    Write("other.pdf", MakeTextPdf({{"other"}}));
    Write("tool.exe", "MZ not really a program");
    CreateDirectoryA((dir + "\\sub").c_str(), nullptr);
    RecordingLauncher launcher;

    // every case starts on page 1, not where the last one left the document
    gGlobalPrefs->RememberStatePerDocument = false;
    for (int i = 0; i < (int)dimof(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.action);
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        MainWindow* win = LoadShown(links);
        ASSERT_NE(nullptr, win);
        ASSERT_TRUE(PumpUntil([&] { return win->AsFixed()->GetPageInfo(1)->shown; }));
        WindowTab* linkTab = win->CurrentTab();
        launcher.calls.clear();
        Point pt = LinkPoint(win, i);
        ASSERT_TRUE(ClientRect(win->hwndCanvas).ContainsPoint(pt));

        // nothing happens on the press; the release follows the link
        SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, CanvasLp(pt));
        EXPECT_EQ(1, win->ctrl->CurrentPageNo());
        SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, CanvasLp(pt));
        // a named place is looked up once a render lets go of the document
        EXPECT_TRUE(PumpUntilDocumentWorkDone(win));
        EXPECT_TRUE(PumpUntilQueuedUiTasksRan());

        std::vector<std::string> expected;
        if (c.launched) {
            std::string s = c.launched;
            size_t pos = s.find("%d");
            if (pos != std::string::npos) {
                s.replace(pos, 2, dir);
            }
            expected.push_back(s);
        }
        EXPECT_EQ(expected, launcher.calls);
        ASSERT_TRUE(IsMainWindowValid(win));
        if (c.message) {
            EXPECT_TRUE(CanvasShowsNotice(win->hwndCanvas, c.message)) << CanvasNoticeText(win->hwndCanvas);
        }
        EXPECT_STREQ(c.shownFile, path::GetBaseNameNoFree(win->CurrentTab()->filePath));
        if (win->CurrentTab() == linkTab) {
            EXPECT_EQ(c.page, win->ctrl->CurrentPageNo());
            EXPECT_EQ(c.selected, win->showSelection);
        } else {
            // the link's tab kept the link as its selection
            EXPECT_EQ(c.selected, linkTab->selectionOnPage != nullptr);
        }
    }
}

namespace {

// holds the render thread as it starts reading the links of a page, until
// gLinksLetGo is set (at most kHeldLinksLimitMs: a guard against a hung
// test, never a timing)
constexpr DWORD kHeldLinksLimitMs = 20000;
HANDLE gLinksReading = nullptr;
HANDLE gLinksLetGo = nullptr;

void HoldReadingOfLinks(int) {
    SetEvent(gLinksReading);
    WaitForSingleObject(gLinksLetGo, kHeldLinksLimitMs);
}

} // namespace

// The page a user waits for is shown first; its links (and text) are read
// right after, from what its render recorded: the page is on the screen
// while they are read, and the link is followed once they are.
TEST_F(LinkClickTest, APageIsShownBeforeItsLinksAreReadAndTheLinkWorksAfter) {
    std::string links = Write("links.pdf", MakeLinkPdf({"/A << /S /URI /URI (https://example.com/after) >>"}));
    RecordingLauncher launcher;
    gLinksReading = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    gLinksLetGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    gOnReadingPageElements = HoldReadingOfLinks;
    MainWindow* win = Load(links);
    ASSERT_NE(nullptr, win);
    bool reading = PumpUntil([&] { return WaitForSingleObject(gLinksReading, 0) == WAIT_OBJECT_0; });
    bool painted = PumpUntil([&] { return GetPropW(win->hwndFrame, kPagePaintedProp) != nullptr; });
    bool readMeanwhile = win->AsFixed() && win->AsFixed()->GetEngine()->PageAwaitingElements() == 0;
    SetEvent(gLinksLetGo);
    gOnReadingPageElements = nullptr;
    EXPECT_TRUE(reading) << "the links were not read after the render";
    EXPECT_TRUE(painted) << "the page was not shown while its links were read";
    EXPECT_FALSE(readMeanwhile);
    ASSERT_TRUE(PumpUntil([&] { return PageElementsRead(win); }));
    CloseHandle(gLinksReading);
    CloseHandle(gLinksLetGo);

    ExpectFirstLinkFollowed(win, launcher, "url https://example.com/after");
}

namespace {

HANDLE gFirstDrawing = nullptr;
HANDLE gFirstDrawingLetGo = nullptr;
LONG gFirstDrawingHeld = 0;

// holds the first drawing of a page's recording until gFirstDrawingLetGo
void HoldFirstDrawing(int) {
    if (InterlockedExchange(&gFirstDrawingHeld, 1) == 0) {
        SetEvent(gFirstDrawing);
        WaitForSingleObject(gFirstDrawingLetGo, kHeldLinksLimitMs);
    }
}

} // namespace

// A window whose page was drawn while another window's page already waited
// has its links read too: the render that follows, of the other document,
// reads only its own, and the first window's paint asks for the rest.
TEST_F(LinkClickTest, TheLinksOfAPageDrawnWhileAnotherWindowWaitedAreReadToo) {
    std::string links = Write("links.pdf", MakeLinkPdf({"/A << /S /URI /URI (https://example.com/both) >>"}));
    std::string other = Write("other.pdf", MakeTextPdf({{"other"}}));
    RecordingLauncher launcher;
    gFirstDrawing = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    gFirstDrawingLetGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    gFirstDrawingHeld = 0;
    gOnDrawingPageRecording = HoldFirstDrawing;
    MainWindow* win = Load(links);
    ASSERT_NE(nullptr, win);
    bool drawing = PumpUntil([&] { return WaitForSingleObject(gFirstDrawing, 0) == WAIT_OBJECT_0; });
    // the second window's page queues behind the first one's render
    MainWindow* second = CreateAndShowMainWindow();
    MainWindow* loaded = second ? LoadPath(other, second) : nullptr;
    SetEvent(gFirstDrawingLetGo);
    gOnDrawingPageRecording = nullptr;
    ASSERT_TRUE(drawing);
    ASSERT_EQ(second, loaded);
    DisplayModel* dm = win->AsFixed();
    ASSERT_TRUE(PumpUntil([&] { return gRenderCache->Exists(dm, 1, dm->GetRotation()); }));
    EXPECT_TRUE(PumpUntil([&] { return PageElementsRead(win) && PageElementsRead(second); }));
    CloseHandle(gFirstDrawing);
    CloseHandle(gFirstDrawingLetGo);

    ExpectFirstLinkFollowed(win, launcher, "url https://example.com/both");
}

TEST_F(LinkClickTest, ADragThatStartsOnALinkDoesNotFollowIt) {
    std::string links = Write("links.pdf", MakeLinkPdf({"/A << /S /URI /URI (https://example.com/drag) >>"}));
    RecordingLauncher launcher;
    MainWindow* win = LoadShown(links);
    ASSERT_NE(nullptr, win);
    Point pt = LinkPoint(win, 0);
    Point end(pt.x + 40, pt.y + 40);
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, CanvasLp(pt));
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON, CanvasLp(end));
    SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, CanvasLp(end));
    EXPECT_TRUE(launcher.calls.empty());
    EXPECT_FALSE(win->showSelection);
}

// Each link names where it goes: its address, or the page of the document
TEST_F(LinkClickTest, TheHandAndTheTooltipShowOverALinkOnly) {
    struct Case {
        std::string action;
        const char* tip;
    } cases[] = {
        {"/A << /S /URI /URI (https://example.com/tip) >>", "https://example.com/tip"},
        {"/Dest [" + PageRef(3) + " /XYZ 0 792 0]", "Page 3"},
        {"/Dest /chap2", "Page 2"},
    };
    std::vector<std::string> actions;
    for (const Case& c : cases) {
        actions.push_back(c.action);
    }
    MainWindow* win = LoadShown(Write("links.pdf", MakeLinkPdf(actions)));
    ASSERT_NE(nullptr, win);
    for (int i = 0; i < (int)actions.size(); i++) {
        SCOPED_TRACE(cases[i].tip);
        Point onLink = LinkPoint(win, i);
        EXPECT_TRUE(IsSystemCursor(CursorAt(win, onLink), IDC_HAND));
        EXPECT_EQ(cases[i].tip, CanvasTooltipText(win));
    }

    // beside the link, on the page without text: the arrow and no tooltip
    Point beside = CanvasPointOnPage(win, 1, 50, 400);
    EXPECT_TRUE(IsSystemCursor(CursorAt(win, beside), IDC_ARROW));
    EXPECT_EQ("", CanvasTooltipText(win));
    // over the page's text: the I-beam
    Point text = CanvasPointOnPage(win, 1, 60, 48);
    EXPECT_TRUE(IsSystemCursor(CursorAt(win, text), IDC_IBEAM));
}

// Counts the WM_PAINT messages some windows of this thread are sent while it
// lives (it watches, the windows' own procedures paint).
namespace {

class PaintWatch {
  public:
    explicit PaintWatch(std::vector<HWND> windows) {
        gWatched = std::move(windows);
        gCounts.assign(gWatched.size(), 0);
        hook = SetWindowsHookExW(WH_CALLWNDPROC, Watch, nullptr, GetCurrentThreadId());
    }
    ~PaintWatch() {
        UnhookWindowsHookEx(hook);
        gWatched.clear();
    }
    // at most one per window: a window painted is painted
    std::vector<int> Counts() const {
        std::vector<int> res;
        for (int n : gCounts) {
            res.push_back(std::min(n, 1));
        }
        return res;
    }

  private:
    HHOOK hook = nullptr;
    static inline std::vector<HWND> gWatched;
    static inline std::vector<int> gCounts;
    static LRESULT CALLBACK Watch(int code, WPARAM wp, LPARAM lp) {
        auto* msg = (CWPSTRUCT*)lp;
        if (code == HC_ACTION && msg->message == WM_PAINT) {
            for (size_t i = 0; i < gWatched.size(); i++) {
                gCounts[i] += gWatched[i] == msg->hwnd;
            }
        }
        return CallNextHookEx(nullptr, code, wp, lp);
    }
};

} // namespace

// "Show links" from the menu outlines every link on the page in blue, two
// pixels out from its rectangle; off again, the page shows none
TEST_F(LinkClickTest, ShownLinksAreOutlined) {
    std::string path = Write("outlined.pdf", MakeLinkPdf({"/Dest [" + PageRef(2) + " /XYZ 0 792 0]"}));
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    Point mid = LinkPoint(win, 0);
    Rect link = win->AsFixed()->CvtToScreen(1, RectF(100, (float)(kPageDy - 600), 300, 20));
    POINT origin = {0, 0};
    ClientToScreen(win->hwndCanvas, &origin);
    // a strip across the left edge of the outline
    RECT strip = {origin.x + link.x - 6, origin.y + mid.y, origin.x + link.x + 3, origin.y + mid.y + 1};
    auto outlined = [&] {
        Capture c = CaptureScreenRect(strip);
        for (int x = 0; !c.px.empty() && x < c.dx; x++) {
            if (c.At(x, 0) == 0x0000FFu) {
                return true;
            }
        }
        return false;
    };
    bool shown = gGlobalPrefs->ShowLinks;
    for (bool on : {!shown, shown}) {
        SCOPED_TRACE(on);
        {
            // the whole frame is drawn again at once, the toolbar and the
            // thumbnails with the canvas
            PaintWatch paints({win->hwndToolbar, win->hwndThumbs});
            SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleLinks, 0);
            EXPECT_EQ(std::vector<int>({1, 1}), paints.Counts());
        }
        ASSERT_EQ(on, gGlobalPrefs->ShowLinks);
        EXPECT_TRUE(PumpUntil([&] {
            UpdateWindow(win->hwndCanvas);
            return outlined() == on;
        }, 5000));
    }
}

// A web link needs the Internet as well as the disk: with the policies
// withdrawing the Internet a click on it opens nothing.
TEST_F(LinkClickTest, AWebLinkOpensOnlyWhenThePoliciesGrantTheInternet) {
    std::string links = Write("web.pdf", MakeLinkPdf({"/A << /S /URI /URI (https://example.com/web) >>"}));
    MainWindow* win = LoadShown(links);
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(PumpUntil([&] { return GetPropW(win->hwndFrame, kPagePaintedProp) != nullptr; }));
    ASSERT_TRUE(PumpUntil([&] { return PageElementsRead(win); }));
    RecordingLauncher launcher;
    const struct {
        const char* name;
        int denied;
        std::vector<std::string> launched;
    } cases[] = {
        {"every permission", 0, {"url https://example.com/web"}},
        {"no Internet", Perm::InternetAccess, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnsureDefaultPolicies();
        if (c.denied) {
            RestrictPolicies(c.denied);
        }
        launcher.calls.clear();
        LeftClick(win, LinkPoint(win, 0));
        EXPECT_TRUE(PumpUntilQueuedUiTasksRan());
        EXPECT_EQ(c.launched, launcher.calls);
    }
    EnsureDefaultPolicies();
}

// A document that does not open says so in the window where the user asked
// for it, through a link or the File menu's history, not in the first one.
TEST_F(LinkClickTest, ErrorLoadingShowsInTheWindowWhereTheUserActed) {
    std::string links = Write("links.pdf", MakeLinkPdf({"/A << /S /GoToR /F (missing.pdf) /D [0 /Fit] >>"}));
    std::string damaged = Write("damaged.pdf", "not a document at all");
    MainWindow* first = LoadShown(Write("first.pdf", MakeTextPdf({{"first"}})));
    ASSERT_NE(nullptr, first);
    MainWindow* second = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, second);
    ASSERT_EQ(second, LoadPath(links, second));
    ASSERT_TRUE(PumpUntil([&] { return GetPropW(second->hwndFrame, kPagePaintedProp) != nullptr; }));
    ASSERT_TRUE(PumpUntil([&] { return PageElementsRead(second); }));

    struct Case {
        const char* what;
        std::function<void()> act;
        MainWindow* told;
        MainWindow* notTold;
    };
    const Case cases[] = {
        {"link", [&] { LeftClick(second, LinkPoint(second, 0)); }, second, first},
        {"history",
         [&] {
             gFileHistory.MarkFileLoaded(damaged.c_str());
             SendMessageW(second->hwndFrame, WM_COMMAND, kCmdFileHistoryFirst, 0);
         },
         second, first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveNotificationsForGroup(first->hwndCanvas, kNotifGroupResponseToAction);
        RemoveNotificationsForGroup(second->hwndCanvas, kNotifGroupResponseToAction);
        c.act();
        EXPECT_TRUE(PumpUntil([&] { return CanvasShowsNotice(c.told->hwndCanvas, "Error loading "); }));
        EXPECT_FALSE(CanvasShowsNotice(c.notTold->hwndCanvas, "Error loading "));
    }
    if (FileState* fs = gFileHistory.Find(damaged.c_str())) {
        gFileHistory.Remove(fs);
    }
}

// A link to a file that is gone shows the error as a failed load does, and
// the file moves down the history as after one: behind the first nine
// entries, its open count quartered, still listed.
TEST_F(LinkClickTest, ALinkToAMissingFileMovesItDownTheHistory) {
    std::string links = Write("links.pdf", MakeLinkPdf({"/A << /S /GoToR /F (missing.pdf) /D [0 /Fit] >>"}));
    MainWindow* win = LoadShown(links);
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(PumpUntil([&] { return GetPropW(win->hwndFrame, kPagePaintedProp) != nullptr; }));
    ASSERT_TRUE(PumpUntil([&] { return PageElementsRead(win); }));
    std::string missing = path::NormalizeGivenPath((dir + "\\missing.pdf").c_str());
    FileState* fs = gFileHistory.MarkFileLoaded(missing.c_str());
    ASSERT_NE(nullptr, fs);
    fs->OpenCount = 8;
    ASSERT_EQ(fs, gFileHistory.Get(0));

    RemoveNotificationsForGroup(win->hwndCanvas, kNotifGroupResponseToAction);
    LeftClick(win, LinkPoint(win, 0));
    EXPECT_TRUE(PumpUntil([&] { return CanvasShowsNotice(win->hwndCanvas, "Error loading "); }));
    EXPECT_EQ(fs, gFileHistory.Find(missing.c_str()));
    EXPECT_NE(fs, gFileHistory.Get(0)) << "the missing file stays first in the history";
    EXPECT_EQ(2, fs->OpenCount);
    EXPECT_FALSE(fs->IsMissing);
    gFileHistory.Remove(fs);
}

// A render holds the engine's locks while it loads a page (the page records
// and the document, a thumbnail for a few ms) and while it draws (the
// document): a click meanwhile still follows the link.
TEST_F(LinkClickTest, AClickWhileAPageRendersFollowsTheLink) {
    std::string links = Write("links.pdf", MakeLinkPdf({"/Dest /chap2"}));
    gGlobalPrefs->RememberStatePerDocument = false;
    struct Case {
        const char* render;
        bool pageRecords;
        DWORD holdMs;  // until the click ends when 0
    } cases[] = {
        {"a page loads", true, 150},
        {"a page draws", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.render);
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        MainWindow* win = LoadShown(links);
        ASSERT_NE(nullptr, win);
        ASSERT_TRUE(PumpUntil([&] { return win->AsFixed()->GetPageInfo(1)->shown; }));
        auto engine = (EngineMupdf*)win->AsFixed()->GetEngine();
        std::vector<CRITICAL_SECTION*> locks = {engine->docLock};
        if (c.pageRecords) {
            locks.insert(locks.begin(), &engine->pagesLock);
        }
        Point pt = LinkPoint(win, 0);
        std::atomic<bool> clicked{false};
        DWORD start = GetTickCount();
        {
            HeldLocks render(locks, [&] { return clicked || (c.holdMs && GetTickCount() - start > c.holdMs); });
            SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, CanvasLp(pt));
            SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, CanvasLp(pt));
            clicked = true;
        }
        EXPECT_TRUE(PumpUntil([&] { return win->ctrl->CurrentPageNo() == 2; })) << "the link was not followed";
    }
}

// A page that never ends loading holds the page records for good: the first
// click waits a little for them and finds nothing, later ones do not wait
// at all, and once the records are free again links work as before.
TEST_F(LinkClickTest, APageThatNeverEndsLoadingCostsOneShortWaitOnly) {
    std::string links = Write("links.pdf", MakeLinkPdf({"/Dest /chap2"}));
    MainWindow* win = LoadShown(links);
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(PumpUntil([&] { return win->AsFixed()->GetPageInfo(1)->shown; }));
    auto engine = (EngineMupdf*)win->AsFixed()->GetEngine();
    Point pt = LinkPoint(win, 0);
    auto click = [&] {
        DWORD start = GetTickCount();
        SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, CanvasLp(pt));
        SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, CanvasLp(pt));
        return GetTickCount() - start;
    };
    std::atomic<bool> done{false};
    {
        HeldLocks spinning({&engine->pagesLock, engine->docLock}, [&] { return done.load(); });
        DWORD first = click();
        EXPECT_GE(first, kLookupLockWaitMs - 20);
        EXPECT_LT(first, 1000u) << "the click waited for the page for good";
        // the pointer moving over the link asks as well
        DWORD later = click();
        EXPECT_LT(later, kLookupLockWaitMs / 2) << "the second click waited again";
        EXPECT_EQ(1, win->ctrl->CurrentPageNo());
        done = true;
    }
    click();
    EXPECT_TRUE(PumpUntil([&] { return win->ctrl->CurrentPageNo() == 2; })) << "links stayed dead";
}

// The tooltip of a followed link goes with the click: it named a place of
// the page left, over another document or another part of this one.
TEST_F(LinkClickTest, AFollowedLinksTooltipGoesWithTheClick) {
    Write("tip-other.pdf", MakeTextPdf({{"other"}}));
    struct Case {
        std::string action;
        const char* shownFile;
    } cases[] = {
        {"/A << /S /GoToR /F (tip-other.pdf) /D [0 /Fit] >>", "tip-other.pdf"},
        {"/Dest [" + PageRef(3) + " /XYZ 0 792 0]", "tip-links.pdf"},
    };
    std::vector<std::string> actions;
    for (const Case& c : cases) {
        actions.push_back(c.action);
    }
    std::string links = Write("tip-links.pdf", MakeLinkPdf(actions));
    gGlobalPrefs->RememberStatePerDocument = false;
    for (int i = 0; i < (int)dimof(cases); i++) {
        SCOPED_TRACE(cases[i].action);
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        MainWindow* win = LoadShown(links);
        ASSERT_NE(nullptr, win);
        Point pt = LinkPoint(win, i);
        ASSERT_TRUE(IsSystemCursor(CursorAt(win, pt), IDC_HAND));
        ASSERT_NE("", CanvasTooltipText(win));
        // the click itself takes it away: the pointer that stays where it
        // was tells the canvas nothing
        LeftClick(win, pt);
        EXPECT_EQ("", CanvasTooltipText(win));
        EXPECT_TRUE(PumpUntil([&] {
            WindowTab* tab = win->CurrentTab();
            bool moved = i == 0 || (win->ctrl && win->ctrl->CurrentPageNo() == 3);
            return tab && tab->filePath && str::Eq(path::GetBaseNameNoFree(tab->filePath), cases[i].shownFile) &&
                   win->ctrl && moved;
        }));
        EXPECT_TRUE(PumpUntilDocumentWorkDone(win));
        EXPECT_EQ("", CanvasTooltipText(win));
    }
}

// A black or white screen in a presentation hides the document, and the
// tooltip of the link under the pointer with it.
TEST_F(LinkClickTest, ABlackOrWhiteScreenTakesTheLinkTooltipAway) {
    MainWindow* win = LoadShown(Write("present-tip.pdf", MakeLinkPdf({"/A << /S /URI /URI (https://example.com/tip) >>"})));
    ASSERT_NE(nullptr, win);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePresentationMode, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->InPresentation(); }));
    for (int cmd : {CmdPresentationBlackBackground, CmdPresentationWhiteBackground}) {
        SCOPED_TRACE(cmd == CmdPresentationBlackBackground ? "black" : "white");
        win->SetPresentationMode(PresentationMode::Enabled);
        CursorAt(win, LinkPoint(win, 0));
        ASSERT_EQ("https://example.com/tip", CanvasTooltipText(win));
        SendMessageW(win->hwndFrame, WM_COMMAND, cmd, 0);
        EXPECT_EQ("", CanvasTooltipText(win));
    }
}
