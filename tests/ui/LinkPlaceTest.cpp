// Links and outline items land on their place: the point, line or
// rectangle a destination names comes to the top of the view (below the
// window's margin), read back from the canvas and the page box, in the
// continuous, single-page and facing layouts of a frame with its
// thumbnails and bookmarks shown. A destination that names no height
// shows its page from the top.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../view/PdfMaker.h"
#include "CanvasInputTestUtil.h"
#include "DocWindowTest.h"
#include "UiCommandTestUtil.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsFile.h"
#include "core/DisplayMode.h"
#include "base/StrUtil.h"
#include "base/Path.h"
#include "base/WinUtil.h"
#include "toolkit/TreeViewCtrl.h"
#include "ui/panels/Sidebar.h"

#include <commctrl.h>

namespace {

constexpr int kPages = 12;
constexpr int kTargetPage = 7;
constexpr float kPageDy = 792;
constexpr const char* kOtherFile = "tessary-link-place-other.pdf";
// pages taller than the view, so that any place can come to its top
constexpr float kDefaultZoom = 200;
// a link or outline click moves the view at once, or loads a small file:
// a bound for a click that did nothing, well above what a busy machine takes
constexpr DWORD kArrivalWaitMs = 30000;

// one destination: what it says in the file, and where its place is on
// the target page (points from the page's top-left; x -1: none given)
struct DestKind {
    const char* name;
    // "%P" is the target page's reference (or its index in another file)
    const char* dest;
    float x;
    float yFromTop;
    // the zoom it shows the place at; 0: the reader's zoom stays
    float zoom = 0;
};

// the kinds the outline and the links of the document share
const DestKind kInternalKinds[] = {
    {"Fit", "[%P /Fit]", -1, 0},
    {"XYZ with top", "[%P /XYZ 72 500 null]", 72, kPageDy - 500},
    {"XYZ without top", "[%P /XYZ 72 null null]", 72, 0},
    {"XYZ with zoom", "[%P /XYZ 72 500 1.5]", 72, kPageDy - 500, 150},
    // a zoom of 0 keeps the reader's zoom
    {"XYZ with zoom 0", "[%P /XYZ 72 500 0]", 72, kPageDy - 500},
    {"FitH", "[%P /FitH 400]", -1, kPageDy - 400},
    {"FitH without top", "[%P /FitH null]", -1, 0},
    {"FitR", "[%P /FitR 72 500 300 700]", 72, kPageDy - 700},
    // the catalog's /Dests says: [page 7 /XYZ 0 600 null]
    {"named", "/mid", 0, kPageDy - 600},
};

std::string Replaced(std::string s, const char* what, const std::string& with) {
    for (size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size())) {
        s.replace(pos, strlen(what), with);
    }
    return s;
}

// Twelve pages. Page 1 holds one link per action (20 points high, one
// below the other from the top); the outline has an item to page 1, then
// one per internal kind; the catalog names "mid" (page 7, 600 points up).
std::string MakePlacePdf(const std::vector<std::string>& linkActions) {
    auto pageRef = [](int pageNo) { return std::to_string(100 + 2 * (pageNo - 1)) + " 0 R"; };
    std::string target = pageRef(kTargetPage);
    // the first item leads to page 1: the one the tree selects at the start
    std::vector<std::pair<std::string, std::string>> items = {{"Start", "[" + pageRef(1) + " /Fit]"}};
    for (const DestKind& k : kInternalKinds) {
        items.push_back({k.name, Replaced(k.dest, "%P", target)});
    }
    int nItems = (int)items.size();
    // objects: 1 catalog, 2 pages, 3 outline, 4.. items, 99 font, 100.. pages
    std::vector<std::string> objs(99 + 2 * kPages);
    std::string kids;
    for (int i = 1; i <= kPages; i++) {
        kids += pageRef(i) + " ";
    }
    objs[0] = "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /Dests << /mid [" + target +
              " /XYZ 0 600 null] >> >>";
    objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>";
    objs[2] = "<< /Type /Outlines /First 4 0 R /Last " + std::to_string(3 + nItems) + " 0 R /Count " +
              std::to_string(nItems) + " >>";
    for (int i = 0; i < nItems; i++) {
        int num = 4 + i;
        std::string item = "<< /Title (" + items[i].first + ") /Parent 3 0 R";
        if (i > 0) {
            item += " /Prev " + std::to_string(num - 1) + " 0 R";
        }
        if (i + 1 < nItems) {
            item += " /Next " + std::to_string(num + 1) + " 0 R";
        }
        item += " /Dest " + items[i].second + " >>";
        objs[num - 1] = item;
    }
    for (int i = nItems + 3; i < 98; i++) {
        objs[i] = "<< >>";
    }
    objs[98] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    std::string annots = "/Annots [";
    for (size_t i = 0; i < linkActions.size(); i++) {
        int top = 780 - 25 * (int)i;
        annots += "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [20 " + std::to_string(top - 20) + " 180 " +
                  std::to_string(top) + "] " + Replaced(linkActions[i], "%P", target) + " >> ";
    }
    annots += "]";
    for (int i = 1; i <= kPages; i++) {
        // a line at the top of every page and one at its bottom
        std::string content = "BT /F1 24 Tf 200 740 Td (Page " + std::to_string(i) + ") Tj ET BT /F1 24 Tf 200 40 Td " +
                              "(End of page " + std::to_string(i) + ") Tj ET";
        int num = 100 + 2 * (i - 1);
        objs[num - 1] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 99 0 R >> "
                        ">> /Contents " +
                        std::to_string(num + 1) + " 0 R " + (i == 1 ? annots : "") + " >>";
        objs[num] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    }
    return AssemblePdf(objs);
}

// a link of every kind: the internal ones, then two into another file
struct LinkCase {
    DestKind kind;
    std::string action;
    const char* shownFile;
};

std::vector<LinkCase> LinkCases(const char* file) {
    std::vector<LinkCase> cases;
    for (const DestKind& k : kInternalKinds) {
        cases.push_back({k, std::string("/Dest ") + k.dest, file});
    }
    // a page of another file is its index there, its place in its own units
    cases.push_back({{"other file, FitH", "", -1, kPageDy - 400},
                     "/A << /S /GoToR /F (" + std::string(kOtherFile) + ") /D [6 /FitH 400] >>", kOtherFile});
    cases.push_back({{"other file, XYZ", "", 72, kPageDy - 650},
                     "/A << /S /GoToR /F (" + std::string(kOtherFile) + ") /D [6 /XYZ 72 650 null] >>", kOtherFile});
    cases.push_back({{"other file, FitR", "", 72, kPageDy - 700},
                     "/A << /S /GoToR /F (" + std::string(kOtherFile) + ") /D [6 /FitR 72 500 300 700] >>", kOtherFile});
    cases.push_back({{"other file, named", "", 0, kPageDy - 600},
                     "/A << /S /GoToR /F (" + std::string(kOtherFile) + ") /D (mid) >>", kOtherFile});
    return cases;
}

struct LayoutCase {
    const char* name;
    DisplayMode mode;
};

const LayoutCase kLayouts[] = {
    {"continuous", DisplayMode::Continuous},
    {"single page", DisplayMode::SinglePage},
    {"facing", DisplayMode::Facing},
};

class LinkPlaceTest : public DocWindowTest {
  protected:
    GlobalPrefs saved{};

    void SetUp() override {
        EnsureDefaultPolicies();
        gDontSaveSettings = true;
        // the fields changed below, put back afterwards
        saved.UseTabs = gGlobalPrefs->UseTabs;
        saved.RememberStatePerDocument = gGlobalPrefs->RememberStatePerDocument;
        saved.ShowToc = gGlobalPrefs->ShowToc;
        saved.DefaultZoom = str::Dup(gGlobalPrefs->DefaultZoom);
        saved.DefaultDisplayMode = str::Dup(gGlobalPrefs->DefaultDisplayMode);
        saved.WindowPos = gGlobalPrefs->WindowPos;
        saved.WindowState = gGlobalPrefs->WindowState;
        gGlobalPrefs->UseTabs = true;
        // every open starts on page 1, in the layout under test
        gGlobalPrefs->RememberStatePerDocument = false;
        gGlobalPrefs->ShowToc = true;
        str::ReplaceWithCopy(&gGlobalPrefs->DefaultZoom, std::to_string((int)kDefaultZoom).c_str());
        // a frame of the default size, not maximized
        gGlobalPrefs->WindowPos = SettingsRect{};
        gGlobalPrefs->WindowState = 1;
    }
    void TearDown() override {
        DocWindowTest::TearDown();
        GlobalPrefs* p = gGlobalPrefs;
        p->UseTabs = saved.UseTabs;
        p->RememberStatePerDocument = saved.RememberStatePerDocument;
        p->ShowToc = saved.ShowToc;
        str::ReplacePtr(&p->DefaultZoom, saved.DefaultZoom);
        str::ReplacePtr(&p->DefaultDisplayMode, saved.DefaultDisplayMode);
        p->WindowPos = saved.WindowPos;
        p->WindowState = saved.WindowState;
        gDontSaveSettings = false;
    }

    // the frame in the layout, on page 1, with its thumbnails and bookmarks
    MainWindow* Open(const std::string& path, const LayoutCase& layout) {
        while (gWindows.len > 0) {
            DestroyWindow(gWindows[0]->hwndFrame);
        }
        str::ReplaceWithCopy(&gGlobalPrefs->DefaultDisplayMode, DisplayModeToString(layout.mode));
        MainWindow* win = LoadShown(path);
        if (!win) {
            return nullptr;
        }
        if (!win->tocVisible) {
            SetSidebarVisibility(win, true, false);
        }
        EXPECT_TRUE(win->tocVisible);
        EXPECT_TRUE(IsWindowVisible(win->hwndThumbs));
        EXPECT_EQ(layout.mode, win->AsFixed()->GetDisplayMode());
        EXPECT_EQ(1, win->ctrl->CurrentPageNo());
        return win;
    }

    // Waits until the shown document is file and its target place is at the
    // top of the view, the page box naming its page; else says what shows.
    static testing::AssertionResult LandsOn(MainWindow* win, const char* file, const DestKind& kind) {
        auto where = [&](std::string* what) {
            if (!IsMainWindowValid(win) || !win->AsFixed() || !win->CurrentTab()->filePath) {
                *what = "no document shown";
                return false;
            }
            DisplayModel* dm = win->AsFixed();
            const char* shown = path::GetBaseNameNoFree(win->CurrentTab()->filePath);
            float x = kind.x < 0 ? 0 : kind.x;
            Point pt = dm->CvtToScreen(kTargetPage, PointF(x, kind.yFromTop));
            std::string box = HwndGetTextTemp(win->hwndPageEdit);
            Size view(dm->viewPort.dx, dm->viewPort.dy);
            *what = std::string(shown) + ", page " + std::to_string(dm->CurrentPageNo()) + ", the place at (" +
                    std::to_string(pt.x) + ", " + std::to_string(pt.y) + ") of a view " + std::to_string(view.dx) +
                    " x " + std::to_string(view.dy) + " whose top margin is " +
                    std::to_string(dm->windowMargin.top) + ", the page box reads '" + box + "'";
            bool top = std::abs(pt.y - dm->windowMargin.top) <= 1;
            bool across = kind.x < 0 || (pt.x >= 0 && pt.x < view.dx);
            float zoom = dm->GetZoomVirtual(false);
            *what += ", the zoom " + std::to_string(zoom);
            bool zoomed = zoom == (kind.zoom != 0 ? kind.zoom : kDefaultZoom);
            return str::Eq(shown, file) && dm->CurrentPageNo() == kTargetPage && top && across && zoomed &&
                   box == std::to_string(kTargetPage);
        };
        // the document arrives (another file loads), then what the move
        // does once the document is free has run
        bool arrived = PumpUntil(
            [&] {
            WindowTab* tab = IsMainWindowValid(win) ? win->CurrentTab() : nullptr;
            return tab && tab->filePath && str::Eq(path::GetBaseNameNoFree(tab->filePath), file) && win->AsFixed() &&
                   win->ctrl->CurrentPageNo() != 1;
            },
            kArrivalWaitMs);
        std::string what;
        if (arrived && PumpUntilDocumentWorkDone(win) && PumpUntilQueuedUiTasksRan() && where(&what)) {
            return testing::AssertionSuccess();
        }
        where(&what);
        return testing::AssertionFailure() << "shows " << what;
    }
};

// a click on the row as the mouse makes it: the tree follows the button
// from its press to its release
void ClickTreeItem(HWND tree, HTREEITEM item) {
    RECT rc{};
    TreeView_GetItemRect(tree, item, &rc, TRUE);
    LPARAM lp = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    PostMessageW(tree, WM_LBUTTONUP, 0, lp);
    SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, lp);
}

} // namespace

TEST_F(LinkPlaceTest, EveryLinkKindLandsOnItsPlaceInEveryLayout) {
    std::string path = TempPdfPath("tessary-link-place.pdf");
    std::string dir = path::GetDirTemp(path.c_str());
    std::vector<LinkCase> cases = LinkCases(path::GetBaseNameNoFree(path.c_str()));
    std::vector<std::string> actions;
    for (const LinkCase& c : cases) {
        actions.push_back(c.action);
    }
    WriteRaw("tessary-link-place.pdf", MakePlacePdf(actions));
    WriteRaw(kOtherFile, MakePlacePdf({}));
    for (const LayoutCase& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        for (int i = 0; i < (int)cases.size(); i++) {
            const LinkCase& c = cases[i];
            SCOPED_TRACE(c.kind.name);
            MainWindow* win = Open(path, layout);
            ASSERT_NE(nullptr, win);
            Point pt = CanvasPointOnPage(win, 1, 100, (float)(22 + 25 * i));
            ASSERT_TRUE(ClientRect(win->hwndCanvas).ContainsPoint(pt)) << "the link is out of view";
            LeftClick(win, pt);
            EXPECT_TRUE(LandsOn(win, c.shownFile, c.kind));
        }
    }
}

TEST_F(LinkPlaceTest, EveryOutlineKindLandsOnItsPlaceInEveryLayout) {
    std::string path = WriteRaw("tessary-outline-place.pdf", MakePlacePdf({}));
    const char* file = path::GetBaseNameNoFree(path.c_str());
    for (const LayoutCase& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        for (const DestKind& kind : kInternalKinds) {
            SCOPED_TRACE(kind.name);
            MainWindow* win = Open(path, layout);
            ASSERT_NE(nullptr, win);
            HWND tree = win->tocTreeView->hwnd;
            HTREEITEM item = FindTreeItem(tree, TreeView_GetRoot(tree), kind.name);
            ASSERT_NE(nullptr, item);
            ClickTreeItem(tree, item);
            EXPECT_TRUE(LandsOn(win, file, kind));
        }
    }
}
