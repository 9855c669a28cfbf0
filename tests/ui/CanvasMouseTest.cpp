// The mouse on the canvas of a real frame, beyond links and the context
// menu: double clicks (a word, an image, inverse search), a click that ends
// permanent forward-search marks, the measure of a rectangle selection,
// the annotation hover notice, the cross cursor of the position helper,
// the background around the pages, the thumbnails panel following the
// current tab and page, presentation clicks, the full-screen corner, and
// dragging an annotation, also a note kept upright on a rotated page, the
// resize handles' cursors, and the background gradient.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "../TestFixtures.h"
#include "../base/TempFolder.h"
#include "../view/FakeChmHost.h"
#include "../view/PdfMaker.h"
#include "CanvasInputTestUtil.h"
#include "DocWindowTest.h"
#include "HeldDocument.h"
#include "PrintTestUtil.h"
#include "UiCommandTestUtil.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsStructs.h"
#include "core/SettingsFile.h"
#include "base/Dpi.h"
#include "base/File.h"
#include "base/StrUtil.h"
#include "base/WindowPlacement.h"
#include "engines/Annotation.h"
#include "engines/EngineMupdf.h"
#include "view/Annotations.h"
#include "view/Synchronizer.h"
#include "view/ViewSettings.h"
#include "ui/canvas/CanvasInput.h"
#include "ui/chrome/Theme.h"
#include "ui/home/AuthorNotice.h"
#include "ui/home/HomePage.h"
#include "ui/home/StaticLinks.h"
#include "ui/canvas/Selection.h"
#include "ui/commands/CommandOps.h"
#include "ui/integration/SourceSync.h"
#include "ui/menus/CommandIds.h"
#include "ui/notifications/Notifications.h"
#include "ui/thumbnails/ThumbnailsPanel.h"

namespace {

std::vector<std::string> gLaunched;

bool RecordLaunch(const char* cmdLine, const char*) {
    gLaunched.push_back(cmdLine);
    return true;
}

void IgnoreMessage(MainWindow*, const char*) {
}

std::string SelectedText(MainWindow* win) {
    bool textOnly = false;
    char* s = GetSelectedText(win->CurrentTab(), " ", &textOnly);
    return s ? s : "";
}

// the texts of the visible notifications over the canvas that start so
std::vector<std::string> VisibleNotices(MainWindow* win, const char* prefix) {
    std::vector<std::string> res;
    for (const std::string& s : ChildTextsStartingWith(win->hwndCanvas, prefix)) {
        res.push_back(s);
    }
    return res;
}

class CanvasMouseTest : public DocWindowTest {
  protected:
    GrantAllPermissions grant;
    bool savedTex = false;
    bool savedPermanent = false;
    bool savedUseTabs = false;
    char* savedCmdLine = nullptr;
    InverseSearchLauncher savedLauncher = nullptr;
    ActionMessageFn savedMessage = nullptr;

    void SetUp() override {
        EnsureDefaultPolicies();
        gDontSaveSettings = true;
        savedTex = gGlobalPrefs->EnableTeXEnhancements;
        savedPermanent = gGlobalPrefs->ForwardSearch.HighlightPermanent;
        savedUseTabs = gGlobalPrefs->UseTabs;
        savedCmdLine = gGlobalPrefs->InverseSearchCmdLine;
        savedLauncher = gInverseSearchLauncher;
        savedMessage = gShowActionMessage;
        gLaunched.clear();
        gInverseSearchLauncher = RecordLaunch;
        gShowActionMessage = IgnoreMessage;
        gGlobalPrefs->InverseSearchCmdLine = (char*)"\"C:\\editor\\ed.exe\" -n%l \"%f\"";
    }
    void TearDown() override {
        ForgetUnsavedAnnotations();
        DocWindowTest::TearDown();
        gGlobalPrefs->EnableTeXEnhancements = savedTex;
        gGlobalPrefs->ForwardSearch.HighlightPermanent = savedPermanent;
        gGlobalPrefs->UseTabs = savedUseTabs;
        gGlobalPrefs->InverseSearchCmdLine = savedCmdLine;
        gInverseSearchLauncher = savedLauncher;
        gShowActionMessage = savedMessage;
        gNoInverseSearch = false;
        gDontSaveSettings = false;
    }

    // page 1: "Hello wide world" at the top, a grey image below it and a
    // text annotation; page 2: a line
    std::string WriteRichDoc(const std::string& path) {
        std::string content =
            "BT /F1 12 Tf 50 740 Td (Hello wide world) Tj ET\n"
            "q 100 0 0 60 100 300 cm BI /W 2 /H 2 /CS /G /BPC 8 /F /AHx ID 40808040> EI Q\n";
        std::string annots = "/Annots [<< /Type /Annot /Subtype /Text /Rect [100 480 120 500] /Contents (A note) >>]";
        EXPECT_TRUE(WritePdf(path.c_str(), MakePdf({content, "BT /F1 12 Tf 50 740 Td (Two) Tj ET\n"}, annots)));
        return path;
    }
    MainWindow* LoadRichDoc(const char* name) {
        std::string path = TempPdfPath(name);
        files.push_back(path);
        return LoadShown(WriteRichDoc(path));
    }
};

// the word "wide": "Hello " is about 32 points wide at 12 points
Point WordPoint(MainWindow* win) {
    return CanvasPointOnPage(win, 1, 95, 48);
}
Point ImagePoint(MainWindow* win) {
    return CanvasPointOnPage(win, 1, 150, 462);
}
Point NotePoint(MainWindow* win) {
    return CanvasPointOnPage(win, 1, 110, 302);
}
Point EmptyPoint(MainWindow* win) {
    return CanvasPointOnPage(win, 1, 450, 600);
}

} // namespace

TEST_F(CanvasMouseTest, DoubleClickSelectsTheWordOrTheImageUnderThePointer) {
    MainWindow* win = LoadRichDoc("tessary-dblclick.pdf");
    ASSERT_NE(nullptr, win);

    LeftDoubleClick(win, WordPoint(win));
    EXPECT_TRUE(win->showSelection);
    EXPECT_EQ("wide", SelectedText(win));

    LeftDoubleClick(win, ImagePoint(win));
    ASSERT_TRUE(win->showSelection);
    SmallArray<SelectionOnPage>* sel = win->CurrentTab()->selectionOnPage;
    ASSERT_NE(nullptr, sel);
    ASSERT_EQ(1u, sel->len);
    RectF r = (*sel)[0].rect;
    // the image's rectangle, page units from the top (100, 432, 100 x 60)
    EXPECT_NEAR(100, r.x, 2);
    EXPECT_NEAR(432, r.y, 2);
    EXPECT_NEAR(100, r.dx, 2);
    EXPECT_NEAR(60, r.dy, 2);

    // on nothing: the selection stays as the first click left it (cleared)
    LeftDoubleClick(win, EmptyPoint(win));
    EXPECT_FALSE(win->showSelection);

    // where copying is not allowed the word is still selected (not copied)
    int policies = gPolicyRestrictions;
    gPolicyRestrictions = Perm::All & ~Perm::CopySelection;
    LeftDoubleClick(win, WordPoint(win));
    gPolicyRestrictions = policies;
    EXPECT_TRUE(win->showSelection);
    EXPECT_EQ("wide", SelectedText(win));
}

TEST_F(CanvasMouseTest, RectangleSelectionKeepsItsMeasureUpToDate) {
    MainWindow* win = LoadRichDoc("tessary-measure.pdf");
    ASSERT_NE(nullptr, win);
    float zoom = win->AsFixed()->GetZoomReal(1);
    Point a = EmptyPoint(win);
    Point b(a.x + 50, a.y + 30);
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, CanvasLp(a));
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, CanvasLp(b));
    EXPECT_NEAR(50 / zoom, win->selectionMeasure.dx, 1);
    EXPECT_NEAR(30 / zoom, win->selectionMeasure.dy, 1);
    Point c(a.x + 80, a.y + 40);
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, CanvasLp(c));
    SendMessageW(win->hwndCanvas, WM_LBUTTONUP, MK_CONTROL, CanvasLp(c));
    ASSERT_TRUE(win->showSelection);
    EXPECT_NEAR(80 / zoom, win->selectionMeasure.dx, 1);
    EXPECT_NEAR(40 / zoom, win->selectionMeasure.dy, 1);
    // a click clears the selection and its measure
    LeftClick(win, EmptyPoint(win));
    EXPECT_FALSE(win->showSelection);
    EXPECT_TRUE(win->selectionMeasure.IsEmpty());
}

TEST_F(CanvasMouseTest, HoveringAnAnnotationTellsHowToEditIt) {
    MainWindow* win = LoadRichDoc("tessary-hover.pdf");
    ASSERT_NE(nullptr, win);
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, 0, CanvasLp(NotePoint(win)));
    EXPECT_TRUE(PumpUntil([&] {
        std::vector<std::string> notices = VisibleNotices(win, "Text annotation");
        return notices.size() == 1 && notices[0] == "Text annotation. Ctrl+click to edit.";
    }));
    // moving off it takes the notice away
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, 0, CanvasLp(EmptyPoint(win)));
    EXPECT_TRUE(PumpUntil([&] { return VisibleNotices(win, "Text annotation").empty(); }));

    // Ctrl+click on it opens the editor
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, 0, CanvasLp(NotePoint(win)));
    LeftClick(win, NotePoint(win), MK_CONTROL);
    // (the editor is made once no render has the document)
    EXPECT_TRUE(PumpUntil([&] { return win->CurrentTab()->editAnnotsWindow != nullptr; }));
}

// The notice of an annotation goes with the tab it was about: the document
// shown next has no such annotation there.
TEST_F(CanvasMouseTest, ClosingATabTakesItsAnnotationNoticeAway) {
    gGlobalPrefs->UseTabs = true;
    MainWindow* other = LoadRichDoc("tessary-hover-other.pdf");
    MainWindow* win = LoadRichDoc("tessary-hover-closed.pdf");
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(other, win);
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, 0, CanvasLp(NotePoint(win)));
    ASSERT_TRUE(PumpUntil([&] { return VisibleNotices(win, "Text annotation").size() == 1; }));
    WindowTab* closed = win->CurrentTab();
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdClose, 0);
    ASSERT_TRUE(IsMainWindowValid(win));
    ASSERT_NE(closed, win->CurrentTab());
    EXPECT_EQ(nullptr, GetNotificationForGroup(win->hwndCanvas, kNotifGroupAnnotation));
}

TEST_F(CanvasMouseTest, TheCursorPositionHelperShowsTheCross) {
    MainWindow* win = LoadRichDoc("tessary-cross.pdf");
    ASSERT_NE(nullptr, win);
    EXPECT_FALSE(IsSystemCursor(CursorAt(win, EmptyPoint(win)), IDC_CROSS));
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleCursorPosition, 0);
    ASSERT_NE(nullptr, GetNotificationForGroup(win->hwndCanvas, kNotifGroupCursorPosHelper));
    EXPECT_TRUE(IsSystemCursor(CursorAt(win, EmptyPoint(win)), IDC_CROSS));
    EXPECT_TRUE(IsSystemCursor(CursorAt(win, WordPoint(win)), IDC_CROSS));
}

TEST_F(CanvasMouseTest, TheBackgroundAroundThePagesIsTheThemeColour) {
    MainWindow* win = LoadRichDoc("tessary-background.pdf");
    ASSERT_NE(nullptr, win);
    // small pages leave the canvas's sides free
    SmartZoom(win, 25.f, nullptr, false);
    UpdateWindow(win->hwndCanvas);
    Rect page = win->AsFixed()->GetPageInfo(1)->pageOnScreen;
    ASSERT_GT(page.x, 10);
    POINT origin = CanvasToScreen(win, Point(0, 0));
    RECT r = {origin.x + 2, origin.y + page.y + 10, origin.x + 6, origin.y + page.y + 14};
    unsigned expected = ThemeBackgroundRgb();
    // the theme's colour, not the grey of old
    EXPECT_NE(0x808080u, expected);
    Capture c;
    EXPECT_TRUE(PumpUntil([&] {
        c = CaptureScreenRect(r);
        return !c.px.empty() && c.At(1, 1) == expected;
    }, 5000)) << std::hex << (c.px.empty() ? 0 : c.At(1, 1)) << " != " << expected;
}

// An image collection (a comic) is shown on black, not on the theme's
// colour of documents.
// An image is shown at its own resolution: at 100% the 300-DPI image,
// 40 pixels wide, is as wide on the screen as 40/300 of an inch there.
TEST_F(CanvasMouseTest, AnImageAtActualSizeTakesTheWidthItsResolutionSays) {
    MainWindow* win = LoadShown(FixturePath("img/green.jpg"));
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    ASSERT_EQ(300.f, dm->GetEngine()->GetFileDPI());
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdZoomActualSize, 0);
    ASSERT_TRUE(PumpUntil([&] { return dm->GetZoomVirtual(false) == 100.f; }));
    int screenDpi = gGlobalPrefs->CustomScreenDPI > 0 ? gGlobalPrefs->CustomScreenDPI : DpiGetForHwnd(win->hwndFrame);
    EXPECT_NEAR(40.0 * screenDpi / 300.0, dm->GetPageInfo(1)->pageOnScreen.dx, 1.0);
}

TEST_F(CanvasMouseTest, AComicIsShownOnBlack) {
    MainWindow* win = LoadShown(FixturePath("comic/comic.cbz"));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(win->AsFixed()->GetEngine()->IsImageCollection());
    SmartZoom(win, 10.f, nullptr, false);
    UpdateWindow(win->hwndCanvas);
    // (the history may bring the comic back at another page)
    Rect page = win->AsFixed()->GetPageInfo(win->ctrl->CurrentPageNo())->pageOnScreen;
    ASSERT_GT(page.x, 10);
    POINT origin = CanvasToScreen(win, Point(0, 0));
    RECT r = {origin.x + 2, origin.y + 10, origin.x + page.x - 2, origin.y + 14};
    Capture c;
    EXPECT_TRUE(PumpUntil([&] {
        UpdateWindow(win->hwndCanvas);
        c = CaptureScreenRect(r);
        for (unsigned px : c.px) {
            if (px != 0) {
                return false;
            }
        }
        return !c.px.empty();
    }, 5000)) << std::hex << (c.px.empty() ? 0 : c.At(0, 0));
}

TEST_F(CanvasMouseTest, TheThumbnailsPanelFollowsTheCurrentTab) {
    ChmBrowserHostFactory oldFactory = SetChmBrowserHostFactory(MakeFakeHost);
    gGlobalPrefs->UseTabs = true;
    MainWindow* win = LoadRichDoc("tessary-thumbs-tab.pdf");
    ASSERT_NE(nullptr, win);
    if (!win->thumbsVisible) {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleThumbs, 0);
    }
    ASSERT_TRUE(PumpUntil([&] {
        ThumbsPanelState s;
        return GetThumbsPanelState(win, &s) && s.count == 2 && s.bitmaps > 0;
    }));

    ASSERT_EQ(win, LoadPath(FixturePath("chm/links.chm"), win));
    ASSERT_NE(nullptr, win->AsChm());
    UpdateWindow(win->hwndThumbs);
    ThumbsPanelState s;
    if (IsWindowVisible(win->hwndThumbs)) {
        // shown, it shows no page of the other tab's document
        ASSERT_TRUE(GetThumbsPanelState(win, &s));
        EXPECT_EQ(0, s.count);
        EXPECT_EQ(0, s.bitmaps);
        RECT rc;
        GetClientRect(win->hwndThumbs, &rc);
        MapWindowPoints(win->hwndThumbs, nullptr, (POINT*)&rc, 2);
        // the pane's repaint and the window's flush to the screen can come a
        // little later on a loaded machine: wait for a blank pane
        Capture c;
        int differing = -1;
        PumpUntil([&] {
            UpdateWindow(win->hwndThumbs);
            c = CaptureScreenRect(rc);
            if (c.px.empty()) {
                return false;
            }
            unsigned first = c.At(0, 0);
            differing = 0;
            for (unsigned p : c.px) {
                differing += p != first;
            }
            return differing == 0;
        }, 5000);
        ASSERT_FALSE(c.px.empty());
        SaveCaptureBmp(c, "tessary-thumbs-tab.bmp");
        EXPECT_EQ(0, differing) << "the panel still shows thumbnails: see tessary-thumbs-tab.bmp";
    }

    // back on the PDF's tab its thumbnails come back
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdNextTab, 0);
    ASSERT_NE(nullptr, win->AsFixed());
    EXPECT_TRUE(PumpUntil([&] {
        UpdateWindow(win->hwndThumbs);
        return GetThumbsPanelState(win, &s) && s.count == 2 && s.bitmaps > 0;
    }));
    SetChmBrowserHostFactory(oldFactory);
}

// A PDF with a pdfsync file beside it: double clicks go to the editor when
// TeX support is on, and a click ends permanent forward-search marks.
class CanvasSyncTest : public CanvasMouseTest {
  protected:
    TempFolder tmp;
    std::string pdf;

    // record 1 (doc.tex line 4) at (100, 100) from the bottom of page 1
    MainWindow* LoadSynced() {
        pdf = tmp.Utf8(L"doc.pdf");
        EXPECT_TRUE(WriteTextPdf(pdf.c_str(), {{"one"}, {"two"}}));
        std::string tex = tmp.Utf8(L"doc.tex");
        EXPECT_TRUE(file::WriteFile(tex.c_str(), ByteSlice((const u8*)"x", 1)));
        auto sp = [](int units) { return std::to_string((long long)(units * kScaledPointsPerUnit + 0.5)); };
        std::string sync = "doc\nversion 1\nl 1 4\ns 1\np 1 " + sp(100) + " " + sp(100) + "\n";
        std::string syncPath = tmp.Utf8(L"doc.pdfsync");
        EXPECT_TRUE(file::WriteFile(syncPath.c_str(), ByteSlice((const u8*)sync.data(), sync.size())));
        return LoadShown(pdf);
    }
    static Point SyncPoint(MainWindow* win) {
        return CanvasPointOnPage(win, 1, 100, 792 - 100);
    }
};

TEST_F(CanvasSyncTest, DoubleClickRunsInverseSearchOnlyWhenItIsOn) {
    MainWindow* win = LoadSynced();
    ASSERT_NE(nullptr, win);
    struct Case {
        bool tex;
        bool off;  // switched off by its command
        size_t launched;
    };
    const Case cases[] = {{false, false, 0}, {true, true, 0}, {true, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tex " << c.tex << " off " << c.off);
        gLaunched.clear();
        gGlobalPrefs->EnableTeXEnhancements = c.tex;
        if (gNoInverseSearch != c.off) {
            SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleInverseSearch, 0);
        }
        ASSERT_EQ(c.off, gNoInverseSearch);
        LeftDoubleClick(win, SyncPoint(win));
        ASSERT_EQ(c.launched, gLaunched.size());
        if (c.launched) {
            EXPECT_TRUE(str::Contains(gLaunched[0].c_str(), "-n4")) << gLaunched[0];
        }
    }
}

TEST_F(CanvasSyncTest, AClickHidesPermanentForwardSearchMarks) {
    MainWindow* win = LoadSynced();
    ASSERT_NE(nullptr, win);
    for (bool permanent : {false, true}) {
        SCOPED_TRACE(permanent ? "permanent" : "fading");
        gGlobalPrefs->ForwardSearch.HighlightPermanent = permanent;
        ASSERT_TRUE(ForwardSearchInWindow(win, tmp.Utf8(L"doc.tex").c_str(), 4, 0));
        ASSERT_TRUE(win->forwardSearchMark.show);
        LeftClick(win, CanvasPointOnPage(win, 1, 450, 600));
        // fading marks go by their timer, not by the click
        EXPECT_EQ(!permanent, win->forwardSearchMark.show);
        KillTimer(win->hwndCanvas, kForwardSearchTimerId);
    }
}

// presentation: a left click goes forward, Shift+left back, a right click
// back, Shift+right forward, Ctrl+right opens the context menu
TEST_F(CanvasMouseTest, PresentationClicksTurnPages) {
    std::string path = TempPdfPath("tessary-present-clicks.pdf");
    files.push_back(path);
    ASSERT_TRUE(WriteTextPdf(path.c_str(), {{"one"}, {"two"}, {"three"}, {"four"}}));
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePresentationMode, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->InPresentation(); }));
    win->ctrl->GoToPage(2, false);
    ContextMenuCatcher catcher;
    auto at = [&] { return CanvasPointOnPage(win, win->ctrl->CurrentPageNo(), 300, 600); };
    struct Case {
        const char* what;
        bool right;
        WPARAM keys;
        int page;
    };
    const Case cases[] = {
        {"left", false, 0, 3},           {"shift+left", false, MK_SHIFT, 2},
        {"right", true, 0, 1},           {"shift+right", true, MK_SHIFT, 2},
        {"ctrl+right", true, MK_CONTROL, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int menus = catcher.menu.count;
        Point pt = at();
        if (c.right) {
            SendMessageW(win->hwndCanvas, WM_RBUTTONDOWN, MK_RBUTTON | c.keys, CanvasLp(pt));
            SendMessageW(win->hwndCanvas, WM_RBUTTONUP, c.keys, CanvasLp(pt));
        } else {
            HeldKeys held(c.keys & MK_SHIFT ? std::vector<int>{VK_SHIFT} : std::vector<int>{});
            LeftClick(win, pt, c.keys);
        }
        EXPECT_TRUE(PumpUntil([&] { return win->ctrl->CurrentPageNo() == c.page; }));
        EXPECT_EQ(c.keys == MK_CONTROL ? menus + 1 : menus, catcher.menu.count);
    }
    EXPECT_TRUE(win->InPresentation());
}

// In a presentation the pointer hides while it rests (at once after the
// presentation starts, else after three seconds) and shows when it moves.
TEST_F(CanvasMouseTest, ThePointerHidesWhileItRestsInAPresentation) {
    std::string path = TempPdfPath("tessary-present-cursor.pdf");
    files.push_back(path);
    ASSERT_TRUE(WriteTextPdf(path.c_str(), {{"one"}, {"two"}}));
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePresentationMode, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->InPresentation(); }));
    auto move = [&](int x, int y) { SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); };
    move(100, 100);
    EXPECT_TRUE(PumpUntil([] { return GetCursor() == nullptr; })) << "hidden right after the start";
    move(120, 110);
    EXPECT_NE(nullptr, GetCursor()) << "a move shows it";
    DWORD shown = GetTickCount();
    EXPECT_TRUE(PumpUntil([] { return GetCursor() == nullptr; }));
    EXPECT_GE(GetTickCount() - shown, kHideCursorDelayMs - 100) << "it rests a while first";
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePresentationMode, 0);
    ASSERT_TRUE(PumpUntil([&] { return !win->InPresentation(); }));
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    move(140, 120);
    SendMessageW(win->hwndCanvas, WM_TIMER, kHideCursorTimerId, 0);
    EXPECT_NE(nullptr, GetCursor()) << "outside a presentation the pointer stays";
}

// a double click in the top-right corner leaves full screen
TEST_F(CanvasMouseTest, DoubleClickInTheCornerLeavesFullScreen) {
    MainWindow* win = LoadRichDoc("tessary-fs-corner.pdf");
    ASSERT_NE(nullptr, win);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleFullscreen, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->isFullScreen; }));
    Rect rc = ClientRect(win->hwndCanvas);
    // elsewhere: full screen stays
    LeftDoubleClick(win, Point(rc.dx / 2, rc.dy - 20));
    EXPECT_TRUE(win->isFullScreen);
    LeftDoubleClick(win, Point(rc.dx - 10, 10));
    EXPECT_TRUE(PumpUntil([&] { return !win->isFullScreen; }));
}

// the left button pressed at from, the pointer moved by way of a point
// beyond the drag threshold to to, and released there
static void DragWithLeftButton(MainWindow* win, Point from, Point to) {
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, CanvasLp(from));
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON, CanvasLp(Point(from.x + 20, from.y + 10)));
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON, CanvasLp(to));
    SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, CanvasLp(to));
}

// with the annotation editor open, an annotation is dragged to a new place:
// it ends under the pointer with its size kept over several moves
TEST_F(CanvasMouseTest, DraggingAnAnnotationMovesIt) {
    MainWindow* win = LoadRichDoc("tessary-annot-move.pdf");
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    Point note = NotePoint(win);
    // the hit test gives way while the render thread holds the document: a
    // click finds the note once its page's annotations are read
    Annotation* annot = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (annot = dm->GetAnnotationAtPos(note, nullptr)) != nullptr; }));
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, 0, CanvasLp(note));
    LeftClick(win, note, MK_CONTROL);
    // (the editor is made once no render has the document)
    ASSERT_TRUE(PumpUntil([&] { return win->CurrentTab()->editAnnotsWindow != nullptr; }));
    const RectF orig = annot->GetRect();
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        Rect on = dm->CvtToScreen(1, annot->GetRect());
        Point from(on.x + on.dx / 2, on.y + on.dy / 2);
        Point to(from.x + 37, from.y + 23);
        ASSERT_TRUE(PumpUntil([&] { return dm->GetAnnotationAtPos(from, nullptr) == annot; }));
        DragWithLeftButton(win, from, to);
        EXPECT_EQ(MouseAction::None, win->mouseAction);
        // found there once the page shows it moved
        EXPECT_TRUE(PumpUntil([&] { return dm->GetAnnotationAtPos(to, nullptr) == annot; }));
        Rect moved = dm->CvtToScreen(1, annot->GetRect());
        EXPECT_NEAR(to.x, moved.x + moved.dx / 2, 2);
        EXPECT_NEAR(to.y, moved.y + moved.dy / 2, 2);
    }
    // the size is kept exactly: no pixel rounding eats into it
    EXPECT_NEAR(orig.dx, annot->GetRect().dx, 0.01);
    EXPECT_NEAR(orig.dy, annot->GetRect().dy, 0.01);
}

// A line dragged three times keeps its length and its direction: it was
// drawn upwards, and its end points only move with the pointer. The last two
// drags are made while a render has the document, from where the page still
// shows the line: both moves count once the document is free.
TEST_F(CanvasMouseTest, DraggingALineKeepsItsLengthAndDirection) {
    std::string path = TempPdfPath("tessary-line-move.pdf");
    files.push_back(path);
    // from (100, 500) up to (200, 550) in PDF units, y upwards
    std::string annots = "/Annots [<< /Type /Annot /Subtype /Line /L [100 500 200 550] /Rect [95 495 205 555] "
                         "/C [1 0 0] >>]";
    ASSERT_TRUE(WritePdf(path.c_str(), MakePdf({"", ""}, annots)));
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    auto engine = (EngineMupdf*)dm->GetEngine();
    // the line's end points as MuPDF holds them (y downwards)
    auto ends = [&](Annotation* a, fz_point* p0, fz_point* p1) {
        EnterCriticalSection(engine->docLock);
        pdf_annot_line(engine->CtxForCurrentThread(), a->pdfannot, p0, p1);
        LeaveCriticalSection(engine->docLock);
    };
    Point middle = CanvasPointOnPage(win, 1, 150, 792 - 525);
    Annotation* annot = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (annot = dm->GetAnnotationAtPos(middle, nullptr)) != nullptr; }));
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, 0, CanvasLp(middle));
    LeftClick(win, middle, MK_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return win->CurrentTab()->editAnnotsWindow != nullptr; }));
    fz_point a0, a1;
    ends(annot, &a0, &a1);
    const Point step(37, 23);
    auto drag = [&](Point from) { DragWithLeftButton(win, from, Point(from.x + step.x, from.y + step.y)); };
    // how far the pointer's way over that many drags is in page units
    auto movedBy = [&](int drags) {
        PointF start = dm->CvtFromScreen(middle, 1);
        PointF end = dm->CvtFromScreen(Point(middle.x + drags * step.x, middle.y + drags * step.y), 1);
        return PointF(end.x - start.x, end.y - start.y);
    };
    const RectF orig = annot->GetRect();
    drag(middle);
    ASSERT_TRUE(PumpUntil([&] { return std::abs(annot->GetRect().x - orig.x - movedBy(1).x) < 0.5; }));
    Rect shown = dm->CvtToScreen(1, annot->GetRect());
    Point onLine(shown.x + shown.dx / 2, shown.y + shown.dy / 2);
    {
        bool dragged = false;
        HeldDocument busy(engine, [&] { return dragged; });
        drag(onLine);
        drag(onLine);
        dragged = true;
    }
    EXPECT_TRUE(PumpUntil([&] { return std::abs(annot->GetRect().x - orig.x - movedBy(3).x) < 0.5; }))
        << annot->GetRect().x - orig.x << " of " << movedBy(3).x;
    fz_point b0, b1;
    ends(annot, &b0, &b1);
    // the same line, drawn from its lower-left end upwards
    EXPECT_NEAR(a1.x - a0.x, b1.x - b0.x, 0.01);
    EXPECT_NEAR(a1.y - a0.y, b1.y - b0.y, 0.01);
    // moved as far as the pointer went in all
    EXPECT_NEAR(movedBy(3).x, b0.x - a0.x, 0.5);
    EXPECT_NEAR(movedBy(3).y, b0.y - a0.y, 0.5);
    ForgetUnsavedAnnotations();
}

// While a render keeps the engine busy, hovering an annotation still tells
// how to edit it and a click on it still selects it.
TEST_F(CanvasMouseTest, AnnotationsAreHitWhileTheirPageRenders) {
    std::string path = TempPdfPath("tessary-annot-busy.pdf");
    files.push_back(path);
    std::string annots =
        "/Annots [<< /Type /Annot /Subtype /Text /Rect [100 480 120 500] /Contents (A note) >> "
        "<< /Type /Annot /Subtype /Square /Rect [300 480 360 540] /C [1 0 0] >>]";
    ASSERT_TRUE(WritePdf(path.c_str(), MakePdf({"", ""}, annots)));
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    Point note = NotePoint(win);
    Point square = CanvasPointOnPage(win, 1, 330, 792 - 510);
    // the page's annotations were seen once while the engine was free
    ASSERT_TRUE(PumpUntil([&] { return dm->GetAnnotationAtPos(note, nullptr) != nullptr; }));
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, 0, CanvasLp(note));
    LeftClick(win, note, MK_CONTROL);
    WindowTab* tab = win->CurrentTab();
    // (the editor is made once no render has the document)
    ASSERT_TRUE(PumpUntil([&] { return tab->editAnnotsWindow != nullptr; }));
    Annotation* first = tab->selectedAnnotation;
    ASSERT_NE(nullptr, first);
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, 0, CanvasLp(EmptyPoint(win)));
    ASSERT_TRUE(PumpUntil([&] { return VisibleNotices(win, "Square annotation").empty(); }));

    // (the selection's look in the editor waits for the engine: the hold
    // ends once the click selected the square)
    HeldDocument busy((EngineMupdf*)dm->GetEngine(),
                                 [&] { return tab->selectedAnnotation != first; });
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, 0, CanvasLp(square));
    EXPECT_TRUE(PumpUntil([&] { return VisibleNotices(win, "Square annotation").size() == 1; }, 5000));
    LeftClick(win, square);
    ASSERT_NE(nullptr, tab->selectedAnnotation);
    EXPECT_NE(first, tab->selectedAnnotation);
    EXPECT_EQ(PDF_ANNOT_SQUARE, tab->selectedAnnotation->Type());
}

// A page's annotations are copied when the page is first painted: a hover
// while a render holds the document finds them also on a page that nothing
// but the user's scrolling ever touched.
TEST_F(CanvasMouseTest, AnnotationsAreKnownFromTheFirstPaintOfTheirPage) {
    std::string path = TempPdfPath("tessary-annot-first-paint.pdf");
    files.push_back(path);
    std::string annots = "/Annots [<< /Type /Annot /Subtype /Text /Rect [100 480 120 500] /Contents (A note) >>]";
    ASSERT_TRUE(WritePdf(path.c_str(), MakePdf({"", "", "", "", ""}, annots, 5)));
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    ASSERT_FALSE(dm->PageVisible(5));
    SendMessageW(win->hwndFrame, WM_KEYDOWN, VK_END, 0);
    ASSERT_TRUE(PumpUntil([&] { return dm->PageVisible(5) && gRenderCache->Exists(dm, 5, dm->GetRotation()); }));
    // the page painted from its bitmap
    RedrawWindow(win->hwndCanvas, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);

    std::atomic<bool> seen = false;
    HeldDocument busy((EngineMupdf*)dm->GetEngine(), [&] { return seen.load(); });
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, 0, CanvasLp(CanvasPointOnPage(win, 5, 110, 302)));
    EXPECT_TRUE(PumpUntil([&] { return VisibleNotices(win, "Text annotation").size() == 1; }, 5000));
    seen = true;
}

// the thumbnails panel marks and shows the page the canvas went to
TEST_F(CanvasMouseTest, TheThumbnailsPanelFollowsThePage) {
    std::vector<PdfPageLines> pages(40, PdfPageLines{"a page"});
    std::string path = TempPdfPath("tessary-thumbs-follow.pdf");
    files.push_back(path);
    ASSERT_TRUE(WriteTextPdf(path.c_str(), pages));
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(IsWindowVisible(win->hwndThumbs));
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdGoToLastPage, 0);
    ASSERT_EQ(40, win->ctrl->CurrentPageNo());
    ThumbsPanelState s;
    EXPECT_TRUE(PumpUntil([&] { return GetThumbsPanelState(win, &s) && s.currentPage == 40; }));
    Rect r = GetThumbEntryRect(win, 40);
    RECT client;
    GetClientRect(win->hwndThumbs, &client);
    EXPECT_LE(s.scrollPos, r.y);
    EXPECT_GE(s.scrollPos + client.bottom, r.y + r.dy);
}

namespace {

// drops the files on the canvas as the shell does (the drop hands the
// memory over)
bool DropFiles(MainWindow* win, const std::vector<std::wstring>& paths) {
    size_t chars = 1;
    for (const std::wstring& p : paths) {
        chars += p.size() + 1;
    }
    HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(WCHAR));
    if (!mem) {
        return false;
    }
    auto* df = (DROPFILES*)GlobalLock(mem);
    df->pFiles = sizeof(DROPFILES);
    df->fWide = TRUE;
    WCHAR* dst = (WCHAR*)(df + 1);
    for (const std::wstring& p : paths) {
        memcpy(dst, p.c_str(), (p.size() + 1) * sizeof(WCHAR));
        dst += p.size() + 1;
    }
    GlobalUnlock(mem);
    SendMessageW(win->hwndCanvas, WM_DROPFILES, (WPARAM)mem, 0);
    return true;
}

// a shell shortcut at lnk to target, made as the shell makes one
bool MakeShortcut(const std::wstring& lnk, const std::wstring& target) {
    CoInitialize(nullptr);
    IShellLinkW* link = nullptr;
    bool ok = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void**)&link))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->SetPath(target.c_str())) &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file))) {
            ok = SUCCEEDED(file->Save(lnk.c_str(), TRUE));
            file->Release();
        }
        link->Release();
    }
    return ok;
}

std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

} // namespace

// Files dropped on the canvas open in drop order, each in a tab, although
// they load side by side: the first one here takes longer to load, so its
// load usually ends last.
TEST_F(CanvasMouseTest, DroppedFilesOpenInDropOrder) {
    gGlobalPrefs->UseTabs = true;
    MainWindow* win = LoadRichDoc("tessary-drop-target.pdf");
    ASSERT_NE(nullptr, win);
    std::vector<std::wstring> dropped;
    for (const char* name : {"tessary-drop-b.pdf", "tessary-drop-a.pdf"}) {
        std::string path = TempPdfPath(name);
        files.push_back(path);
        std::vector<PdfPageLines> pages(dropped.empty() ? 3000 : 1, PdfPageLines{name});
        ASSERT_TRUE(WriteTextPdf(path.c_str(), pages));
        dropped.push_back(std::wstring(path.begin(), path.end()));
    }
    int tabs = win->TabCount();
    ASSERT_TRUE(DropFiles(win, dropped));
    ASSERT_TRUE(PumpUntil([&] { return win->TabCount() == tabs + 2 && win->IsDocLoaded(); }));
    for (int i = 0; i < 2; i++) {
        const char* path = win->tabs[tabs + i]->filePath;
        ASSERT_NE(nullptr, path);
        std::string expected(dropped[i].begin(), dropped[i].end());
        EXPECT_TRUE(str::EqI(expected.c_str(), path)) << path;
    }
}

// A dropped shortcut opens the document it points to.
TEST_F(CanvasMouseTest, ADroppedShortcutOpensItsTarget) {
    gGlobalPrefs->UseTabs = true;
    MainWindow* win = LoadRichDoc("tessary-drop-lnk-window.pdf");
    ASSERT_NE(nullptr, win);
    std::string target = TempPdfPath("tessary-drop-lnk-target.pdf");
    files.push_back(target);
    ASSERT_TRUE(WriteTextPdf(target.c_str(), {{"the target"}}));
    std::string lnk = TempPdfPath("tessary-drop-lnk-target.pdf.lnk");
    files.push_back(lnk);
    ASSERT_TRUE(MakeShortcut(Wide(lnk), Wide(target)));
    int tabs = win->TabCount();
    ASSERT_TRUE(DropFiles(win, {Wide(lnk)}));
    ASSERT_TRUE(PumpUntil([&] { return win->TabCount() == tabs + 1 && win->IsDocLoaded(); }));
    const char* shown = win->CurrentTab()->filePath;
    ASSERT_NE(nullptr, shown);
    EXPECT_TRUE(str::EqI(target.c_str(), shown)) << shown;
}

namespace {

// the bounding box (canvas pixels) of the yellow drawn on page 1: the note's
// icon on an otherwise empty page
bool FindYellow(MainWindow* win, Rect* found) {
    Rect page = win->AsFixed()->GetPageInfo(1)->pageOnScreen.Intersect(win->canvasRc);
    POINT o = CanvasToScreen(win, Point(0, 0));
    Capture c = CaptureScreenRect({o.x + page.x, o.y + page.y, o.x + page.x + page.dx, o.y + page.y + page.dy});
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = 0; y < c.dy; y++) {
        for (int x = 0; x < c.dx; x++) {
            unsigned px = c.At(x, y);
            bool yellow = (px >> 16 & 0xff) > 200 && (px >> 8 & 0xff) > 200 && (px & 0xff) < 100;
            if (yellow) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0) {
        return false;
    }
    *found = Rect(page.x + x0, page.y + y0, x1 - x0 + 1, y1 - y0 + 1);
    return true;
}

Point Center(Rect r) {
    return Point(r.x + r.dx / 2, r.y + r.dy / 2);
}

} // namespace

// A note keeps its icon upright on a rotated page: it is found, edited and
// dragged where it is drawn, before and after a move.
TEST_F(CanvasMouseTest, ANoteOnARotatedPageIsHitWhereItIsDrawn) {
    struct Case {
        const char* pageExtra;
        bool rotateView;
    } cases[] = {{"/Rotate 90 ", false}, {"/Rotate 270 ", false}, {"", true}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.pageExtra);
        std::string path = TempPdfPath("tessary-rotated-note.pdf");
        files.push_back(path);
        // flags 28: print, no zoom, no rotation (as notes are usually made)
        std::string annots = std::string(tc.pageExtra) +
                             "/Annots [<< /Type /Annot /Subtype /Text /Rect [100 480 120 500] /F 28 /C [1 1 0] "
                             "/Contents (A note) >>]";
        ASSERT_TRUE(WritePdf(path.c_str(), MakePdf({"", ""}, annots)));
        MainWindow* win = LoadShown(path);
        ASSERT_NE(nullptr, win);
        if (tc.rotateView) {
            SendMessageW(win->hwndFrame, WM_COMMAND, CmdRotateRight, 0);
        }
        Rect drawn;
        ASSERT_TRUE(PumpUntil([&] { return FindYellow(win, &drawn); }));

        // Until the rotated page's render arrives the old one is shown
        // turned, its note where the new render will not draw it: the pointer
        // follows the note as drawn now, as a user's hand would.
        EXPECT_TRUE(PumpUntil([&] {
            FindYellow(win, &drawn);
            SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, 0, CanvasLp(Center(drawn)));
            return VisibleNotices(win, "Text annotation").size() == 1;
        }));
        LeftClick(win, Center(drawn), MK_CONTROL);
        // (the editor opens once no render of the turned page has the document)
        ASSERT_TRUE(PumpUntil([&] { return win->CurrentTab()->editAnnotsWindow != nullptr; }));
        ASSERT_NE(nullptr, win->CurrentTab()->selectedAnnotation);
        // the editor, which stays above its frame, leaves the note in sight
        POINT noteTopLeft = CanvasToScreen(win, Point(drawn.x, drawn.y));
        Rect noteOnScreen(noteTopLeft.x, noteTopLeft.y, drawn.dx, drawn.dy);
        EXPECT_TRUE(WindowRect(win->CurrentTab()->editAnnotsWindow->hwnd).Intersect(noteOnScreen).IsEmpty());

        Point from = Center(drawn);
        Point to(from.x + 37, from.y + 23);
        // the hit test gives way while the render thread holds the document
        ASSERT_TRUE(PumpUntil([&] { return win->AsFixed()->GetAnnotationAtPos(from, nullptr) != nullptr; }));
        DragWithLeftButton(win, from, to);
        // drawn where it was dropped
        Rect moved;
        EXPECT_TRUE(PumpUntil([&] {
            return FindYellow(win, &moved) && abs(Center(moved).x - to.x) <= 3 && abs(Center(moved).y - to.y) <= 3;
        })) << "drawn at " << Center(moved).x << "," << Center(moved).y << " dropped at " << to.x << "," << to.y;
        // and found there: off it and back on it the notice shows again
        SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, 0, CanvasLp(Point(5, 5)));
        EXPECT_TRUE(PumpUntil([&] { return VisibleNotices(win, "Text annotation").empty(); }));
        SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, 0, CanvasLp(Center(moved)));
        EXPECT_TRUE(PumpUntil([&] { return VisibleNotices(win, "Text annotation").size() == 1; }));
        ForgetUnsavedAnnotations();
        DestroyWindow(win->hwndFrame);
    }
}

namespace {

// the size the document stores for an annotation: what bounds it, where it
// is hit and drawn, and what its editor shows
SizeF StoredSize(Annotation* annot) {
    RectF r = GetBounds(annot);
    return SizeF(r.dx, r.dy);
}

} // namespace

// The handles of a selected square: each shows its own cursor, inside it
// the hand, and the top-left one dragged past the opposite corner leaves
// the smallest square there. Dragged from inside it moves. Either way the
// document stores the rectangle as dragged: MuPDF grows the rectangle it is
// given by the room of the border (RD), which made every move or resize
// store a square a border wider than the one dragged.
TEST_F(CanvasMouseTest, ResizeHandlesShowTheirCursorsAndResize) {
    std::string path = TempPdfPath("tessary-handles.pdf");
    files.push_back(path);
    std::string annots = "/Annots [<< /Type /Annot /Subtype /Square /Rect [100 480 220 560] /C [1 0 0] >>]";
    ASSERT_TRUE(WritePdf(path.c_str(), MakePdf({""}, annots)));
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    Point inside = CanvasPointOnPage(win, 1, 160, 792 - 520);
    ASSERT_TRUE(PumpUntil([&] { return dm->GetAnnotationAtPos(inside, nullptr) != nullptr; }));
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, 0, CanvasLp(inside));
    LeftClick(win, inside, MK_CONTROL);
    // (the editor that selects it is made once no render has the document)
    ASSERT_TRUE(PumpUntil([&] { return win->CurrentTab()->selectedAnnotation != nullptr; }));
    Annotation* annot = win->CurrentTab()->selectedAnnotation;
    ASSERT_NEAR(120.f, StoredSize(annot).dx, 0.01f);

    // moved by its inside, it keeps its size
    Point moveTo(inside.x + 30, inside.y + 20);
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, CanvasLp(inside));
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON, CanvasLp(Point(inside.x + 10, inside.y + 10)));
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON, CanvasLp(moveTo));
    SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, CanvasLp(moveTo));
    // (a rectangle is set once no render has the document)
    EXPECT_TRUE(PumpUntil([&] {
        Rect now = dm->CvtToScreen(1, annot->GetRect());
        return std::abs(now.x + now.dx / 2 - moveTo.x) <= 2 && std::abs(now.y + now.dy / 2 - moveTo.y) <= 2;
    }));
    EXPECT_NEAR(120.f, StoredSize(annot).dx, 0.01f) << "moved";
    EXPECT_NEAR(80.f, StoredSize(annot).dy, 0.01f) << "moved";

    Rect s = dm->CvtToScreen(1, annot->GetRect());
    int l = s.x, t = s.y, r = s.x + s.dx, b = s.y + s.dy;
    int mx = (l + r) / 2, my = (t + b) / 2;
    struct {
        Point at;
        LPCWSTR cursor;
    } cases[] = {
        {{l, t}, IDC_SIZENWSE}, {{mx, t}, IDC_SIZENS}, {{r, t}, IDC_SIZENESW}, {{r, my}, IDC_SIZEWE},
        {{r, b}, IDC_SIZENWSE}, {{mx, b}, IDC_SIZENS}, {{l, b}, IDC_SIZENESW}, {{l, my}, IDC_SIZEWE},
        {{mx, my}, IDC_HAND},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(IsSystemCursor(CursorAt(win, c.at), c.cursor)) << c.at.x - l << "," << c.at.y - t;
    }

    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, CanvasLp(Point(l, t)));
    ASSERT_TRUE(win->annotationResizing);
    Point past(r + 60, b + 60);
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON, CanvasLp(past));
    // while dragging the handle keeps its cursor wherever the pointer is
    EXPECT_TRUE(IsSystemCursor(CursorAt(win, past), IDC_SIZENWSE));
    SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, CanvasLp(past));
    EXPECT_FALSE(win->annotationResizing);
    // (within the square's border, which the stored rectangle may grow by,
    // and a handle moves by whole pixels: at a small zoom one pixel is more
    // than a point)
    float slack = std::max(1.5f, 1.5f / dm->GetZoomReal(1));
    // (a rectangle is set once no render has the document)
    EXPECT_TRUE(PumpUntil([&] { return std::abs(annot->GetRect().dx - kMinAnnotationSize) <= slack; }));
    RectF small = annot->GetRect();
    EXPECT_NEAR(kMinAnnotationSize, small.dx, slack);
    EXPECT_NEAR(kMinAnnotationSize, small.dy, slack);
    Rect after = dm->CvtToScreen(1, small);
    EXPECT_NEAR(r, after.x + after.dx, 2);
    EXPECT_NEAR(b, after.y + after.dy, 2);
    EXPECT_NEAR(small.dx, StoredSize(annot).dx, 0.01f) << "resized";
    EXPECT_NEAR(small.dy, StoredSize(annot).dy, 0.01f) << "resized";
    // the toolbar says so as soon as the rectangle is set, not at the next
    // change of tab
    ASSERT_TRUE(PumpUntilDocumentWorkDone(win));
    ASSERT_TRUE(PumpUntilQueuedUiTasksRan());
    EXPECT_EQ("You have unsaved annotations", WindowTextUtf8(win->hwndTbInfoText));
    EXPECT_TRUE(IsWindowVisible(win->hwndTbInfoText));
    ForgetUnsavedAnnotations();
}

namespace {

bool NearRgb(unsigned a, unsigned b) {
    for (int shift : {0, 8, 16}) {
        if (abs((int)(a >> shift & 0xff) - (int)(b >> shift & 0xff)) > 12) {
            return false;
        }
    }
    return true;
}

} // namespace

// With two gradient colours the background runs from the first at the
// document's top through their average to the second at its end, and
// scrolling moves along it.
TEST_F(CanvasMouseTest, TheBackgroundGradientSpansTheDocument) {
    SmallArray<char*>* saved = ViewSettings()->FixedPageUI.GradientColors;
    SmallArray<char*> colors;
    colors.Append((char*)"#ff0000");
    colors.Append((char*)"#0000ff");
    ViewSettings()->FixedPageUI.GradientColors = &colors;
    std::vector<std::string> lines(12, "a page");
    MainWindow* win = LoadShown(WriteDoc("tessary-gradient.pdf", lines));
    if (win) {
        SmartZoom(win, 40.f, nullptr, false);
        ASSERT_TRUE(win->AsFixed()->NeedVScroll());
        ASSERT_GT(win->AsFixed()->GetPageInfo(1)->pageOnScreen.x, 10);
        struct {
            int scroll;
            bool top;
            unsigned rgb;
        } cases[] = {
            {SB_TOP, true, 0xff0000},
            {SB_BOTTOM, false, 0x0000ff},
        };
        for (const auto& c : cases) {
            SendMessageW(win->hwndCanvas, WM_VSCROLL, c.scroll, 0);
            int y = c.top ? 1 : win->canvasRc.dy - 2;
            POINT at = CanvasToScreen(win, Point(2, y));
            Capture cap;
            EXPECT_TRUE(PumpUntil([&] {
                UpdateWindow(win->hwndCanvas);
                cap = CaptureScreenRect({at.x, at.y, at.x + 1, at.y + 1});
                return !cap.px.empty() && NearRgb(cap.At(0, 0), c.rgb);
            }, 5000)) << std::hex << (cap.px.empty() ? 0 : cap.At(0, 0)) << " != " << c.rgb;
        }
        // half way down the document: the average
        DisplayModel* dm = win->AsFixed();
        SendMessageW(win->hwndCanvas, WM_VSCROLL, SB_TOP, 0);
        int docMiddle = dm->GetCanvasSize().dy / 2;
        while (dm->GetViewPort().y + dm->GetViewPort().dy < docMiddle + 10) {
            SendMessageW(win->hwndCanvas, WM_VSCROLL, SB_PAGEDOWN, 0);
        }
        int y = docMiddle - dm->GetViewPort().y;
        ASSERT_GT(y, 0);
        POINT mid = CanvasToScreen(win, Point(2, y));
        Capture cap;
        EXPECT_TRUE(PumpUntil([&] {
            UpdateWindow(win->hwndCanvas);
            cap = CaptureScreenRect({mid.x, mid.y, mid.x + 1, mid.y + 1});
            return !cap.px.empty() && NearRgb(cap.At(0, 0), 0x7f007f);
        }, 5000)) << std::hex << (cap.px.empty() ? 0 : cap.At(0, 0));
    }
    ViewSettings()->FixedPageUI.GradientColors = saved;
    ASSERT_NE(nullptr, win);
}

namespace {

Point Middle(Rect r) {
    return Point(r.x + r.dx / 2, r.y + r.dy / 2);
}

} // namespace

// The start page's links under the pointer: the hand over them, the arrow
// elsewhere; a click on the footer opens the author
// notice; a right click opens no menu; without disk access nothing reacts.
TEST_F(CanvasMouseTest, TheHomePageLinksShowTheHandAndTheFooterOpensTheNotice) {
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    InvalidateRect(win->hwndCanvas, nullptr, FALSE);
    ASSERT_TRUE(PumpUntil([&] { return win->staticLinks.len == 2; }));
    Point footer = Middle(StartPageLinkRect(win, kLinkAuthorNotice));
    Point button = Middle(StartPageLinkRect(win, kLinkOpenFile));

    // (neither link of the start page has a tooltip text)
    EXPECT_TRUE(IsSystemCursor(CursorAt(win, button), IDC_HAND));
    EXPECT_TRUE(IsSystemCursor(CursorAt(win, footer), IDC_HAND));
    EXPECT_EQ("", CanvasTooltipText(win));
    EXPECT_TRUE(IsSystemCursor(CursorAt(win, Point(3, 3)), IDC_ARROW));

    ContextMenuCatcher menus;
    RightClick(win, button);
    SendMessageW(win->hwndCanvas, WM_CONTEXTMENU, (WPARAM)win->hwndCanvas, MAKELPARAM(-1, -1));
    EXPECT_EQ(0, menus.menu.count);

    {
        int old = gPolicyRestrictions;
        gPolicyRestrictions = Perm::All & ~Perm::DiskAccess;
        EXPECT_TRUE(IsSystemCursor(CursorAt(win, button), IDC_ARROW));
        LeftClick(win, footer);
        EXPECT_EQ(nullptr, gHwndAuthorNotice);
        gPolicyRestrictions = old;
    }
    LeftClick(win, footer);
    EXPECT_TRUE(PumpUntil([&] { return gHwndAuthorNotice && IsWindowVisible(gHwndAuthorNotice); }));
    if (gHwndAuthorNotice) {
        DestroyWindow(gHwndAuthorNotice);
    }
}

// Without the start page (ShowStartPage off) the home tab shows the
// theme's background, in a dark theme too, not the system's grey.
TEST_F(CanvasMouseTest, AHomeTabWithoutTheStartPageShowsTheThemeBackground) {
    bool savedShow = gGlobalPrefs->ShowStartPage;
    gGlobalPrefs->ShowStartPage = false;
    for (const char* theme : {"Light", "Darker"}) {
        SCOPED_TRACE(theme);
        SelectThemeByName(theme);
        MainWindow* win = CreateAndShowMainWindow();
        ASSERT_NE(nullptr, win);
        POINT origin = CanvasToScreen(win, Point(0, 0));
        Rect canvas = ClientRect(win->hwndCanvas);
        RECT r = {origin.x + canvas.dx / 2, origin.y + canvas.dy / 2, origin.x + canvas.dx / 2 + 4,
                  origin.y + canvas.dy / 2 + 4};
        unsigned expected = ThemeBackgroundRgb();
        Capture c;
        EXPECT_TRUE(PumpUntil([&] {
            c = CaptureScreenRect(r);
            return !c.px.empty() && c.At(1, 1) == expected;
        }, 5000)) << std::hex << (c.px.empty() ? 0 : c.At(1, 1)) << " != " << expected;
        EXPECT_EQ(0u, win->staticLinks.len) << "no links without the page";
        DestroyWindow(win->hwndFrame);
    }
    SelectThemeByName("Light");
    gGlobalPrefs->ShowStartPage = savedShow;
}

// A blacked-out or whited-out presentation shows only that colour, and a
// click of either button brings the page back.
TEST_F(CanvasMouseTest, ABlankedPresentationComesBackOnAClick) {
    std::string path = TempPdfPath("tessary-present-blank.pdf");
    files.push_back(path);
    ASSERT_TRUE(WriteTextPdf(path.c_str(), {{"one"}, {"two"}, {"three"}}));
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePresentationMode, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->InPresentation(); }));
    win->ctrl->GoToPage(2, false);
    struct {
        int cmd;
        unsigned rgb;
        bool right;
    } cases[] = {
        {CmdPresentationBlackBackground, 0x000000, false},
        {CmdPresentationWhiteBackground, 0xffffff, true},
    };
    Point mid(win->canvasRc.dx / 2, win->canvasRc.dy / 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        int page = win->ctrl->CurrentPageNo();
        SendMessageW(win->hwndFrame, WM_COMMAND, c.cmd, 0);
        POINT o = CanvasToScreen(win, Point(0, 0));
        RECT all = {o.x, o.y, o.x + win->canvasRc.dx, o.y + win->canvasRc.dy};
        EXPECT_TRUE(PumpUntil([&] {
            UpdateWindow(win->hwndCanvas);
            Capture cap = CaptureScreenRect(all);
            for (unsigned px : cap.px) {
                if (px != c.rgb) {
                    return false;
                }
            }
            return !cap.px.empty();
        }, 5000));
        if (c.right) {
            RightClick(win, mid);
        } else {
            LeftClick(win, mid);
        }
        EXPECT_EQ(PresentationMode::Enabled, win->presentation);
        // a right click only brings the page back (a left one goes on to
        // the next page, as any left click in a presentation)
        if (c.right) {
            EXPECT_EQ(page, win->ctrl->CurrentPageNo());
        }
    }
}

// The annotation commands hide the annotations of the shown document and
// show them again: the note's icon goes from the page drawn and comes back.
TEST_F(CanvasMouseTest, AnnotationsAreHiddenAndShownAgainByTheirCommands) {
    MainWindow* win = LoadRichDoc("tessary-hidden-annotations.pdf");
    ASSERT_NE(nullptr, win);
    // the icon is coloured on the white page
    auto noteShown = [&] {
        UpdateWindow(win->hwndCanvas);
        POINT at = CanvasToScreen(win, NotePoint(win));
        Capture c = CaptureScreenRect({at.x - 3, at.y - 3, at.x + 3, at.y + 3});
        return std::any_of(c.px.begin(), c.px.end(), [](unsigned px) { return px != 0xFFFFFF; });
    };
    ASSERT_TRUE(PumpUntil(noteShown));
    struct Step {
        int cmd;
        bool shown;
    } steps[] = {
        {CmdHideAnnotations, false},
        {CmdToggleShowAnnotations, true},
        {CmdToggleShowAnnotations, false},
        {CmdShowAnnotations, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "command " << s.cmd);
        PostMessageW(win->hwndFrame, WM_COMMAND, s.cmd, 0);
        EXPECT_TRUE(PumpUntil([&] { return win->CurrentTab()->hideAnnotations != s.shown && noteShown() == s.shown; }))
            << "hidden " << win->CurrentTab()->hideAnnotations;
    }
}
