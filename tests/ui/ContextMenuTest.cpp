// The canvas context menu of a real frame, opened the ways a user opens it
// (right click, Shift+F10, the menu key): where it opens, which items it
// offers and enables, and what each chosen item does to the window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../view/PdfMaker.h"
#include "CanvasInputTestUtil.h"
#include "DocWindowTest.h"
#include "KeyboardInput.h"
#include "PrintTestUtil.h"
#include "RecordingLauncher.h"
#include "UiCommandTestUtil.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsFile.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/File.h"
#include "engines/Annotation.h"
#include "engines/EngineCreate.h"
#include "view/ViewSettings.h"
#include "ui/canvas/CanvasInput.h"
#include "ui/canvas/Selection.h"
#include "view/PageTextCache.h"
#include "ui/menus/CommandIds.h"
#include "ui/commands/CustomCommands.h"
#include "ui/services/SaveRename.h"

namespace {

std::string ReadClipboardText() {
    std::string res;
    if (!OpenClipboard(nullptr)) {
        return res;
    }
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        res = ToUtf8Temp((const WCHAR*)GlobalLock(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return res;
}

void EmptyTheClipboard() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

bool ClipboardHasBitmap() {
    return IsClipboardFormatAvailable(CF_BITMAP) || IsClipboardFormatAvailable(CF_DIB);
}

class ContextMenuTest : public DocWindowTest {
  protected:
    // granted after the policies are read, so that links keep their
    // allowed protocols
    std::unique_ptr<GrantAllPermissions> grant;
    bool savedHideScrollbars = false;
    bool savedShowToolbar = true;

    void SetUp() override {
        EnsureDefaultPolicies();
        grant.reset(new GrantAllPermissions());
        gDontSaveSettings = true;
        savedHideScrollbars = ViewSettings()->FixedPageUI.HideScrollbars;
        savedShowToolbar = ViewSettings()->ShowToolbar;
    }
    void TearDown() override {
        ForgetUnsavedAnnotations();
        DocWindowTest::TearDown();
        ViewSettings()->FixedPageUI.HideScrollbars = savedHideScrollbars;
        ViewSettings()->ShowToolbar = savedShowToolbar;
        gDontSaveSettings = false;
        grant.reset();
    }

    // page 1: a line of text, a link, a commented text annotation and a
    // grey image, each in a band of its own
    MainWindow* LoadRichPage(const char* name) {
        std::string content =
            "BT /F1 12 Tf 50 740 Td (Words on the first page) Tj ET\n"
            "q 100 0 0 60 100 300 cm BI /W 2 /H 2 /CS /G /BPC 8 /F /AHx ID 40808040> EI Q\n";
        std::string annots =
            "/Annots [<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [100 580 400 600] "
            "/A << /S /URI /URI (mailto:menu@example.com) >> >> "
            "<< /Type /Annot /Subtype /Text /Rect [100 480 120 500] /Contents (A note) >>]";
        std::string path = WriteRaw(name, MakePdf({content, "BT /F1 12 Tf 50 740 Td (Two) Tj ET\n"}, annots));
        MainWindow* win = LoadShown(path);
        // A hit test never extracts a page's text, so a word is found under
        // the pointer only once the text is in (on a busy machine that comes
        // a while after the page shows)
        if (win && !PumpUntil([&] { return win->AsFixed()->textCache->HasTextForPage(1); })) {
            ADD_FAILURE() << "the first page's text never came";
        }
        return win;
    }
    static Point TextPoint(MainWindow* win) {
        return CanvasPointOnPage(win, 1, 60, 48);
    }
    static Point LinkPoint(MainWindow* win) {
        return CanvasPointOnPage(win, 1, 250, 202);
    }
    static Point NotePoint(MainWindow* win) {
        return CanvasPointOnPage(win, 1, 110, 302);
    }
    static Point ImagePoint(MainWindow* win) {
        return CanvasPointOnPage(win, 1, 150, 462);
    }
    static Point EmptyPoint(MainWindow* win) {
        return CanvasPointOnPage(win, 1, 450, 400);
    }
};

} // namespace

TEST_F(ContextMenuTest, RightClickOffersWhatIsUnderThePointer) {
    MainWindow* win = LoadRichPage("tessary-ctx-items.pdf");
    ASSERT_NE(nullptr, win);
    ContextMenuCatcher catcher;
    struct Case {
        const char* what;
        Point (*at)(MainWindow*);
        int offered;  // the element's own item, 0 for none
    };
    const Case cases[] = {
        {"link", LinkPoint, CmdCopyLinkTarget},
        {"note", NotePoint, CmdCopyComment},
        {"image", ImagePoint, CmdCopyImage},
        {"empty", EmptyPoint, 0},
    };
    const int elementItems[] = {CmdCopyLinkTarget, CmdCopyComment, CmdCopyImage};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Point pt = c.at(win);
        int before = catcher.menu.count;
        RightClick(win, pt);
        ASSERT_EQ(before + 1, catcher.menu.count);
        POINT screen = CanvasToScreen(win, pt);
        EXPECT_EQ(screen.x, catcher.menu.at.x);
        EXPECT_EQ(screen.y, catcher.menu.at.y);
        for (int id : elementItems) {
            EXPECT_EQ(id == c.offered, catcher.menu.Find(id) != nullptr) << id;
        }
        // the page under the pointer is offered as a favorite
        const TrackedMenuItem* fav = catcher.menu.Find(CmdFavoriteAdd);
        ASSERT_NE(nullptr, fav);
        EXPECT_TRUE(str::StartsWith(fav->text.c_str(), "Add page 1 to favorites")) << fav->text;
        // in a window, not full screen, with the toolbar shown
        EXPECT_EQ(nullptr, catcher.menu.Find(CmdToggleFullscreen));
        EXPECT_NE(nullptr, catcher.menu.Find(CmdEditAnnotations));
    }
    // a right drag scrolls and shows no menu
    int before = catcher.menu.count;
    int scrollY = win->AsFixed()->GetViewPort().y;
    Point pt = EmptyPoint(win);
    SendMessageW(win->hwndCanvas, WM_RBUTTONDOWN, MK_RBUTTON, CanvasLp(pt));
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_RBUTTON, CanvasLp(Point(pt.x, pt.y - 60)));
    SendMessageW(win->hwndCanvas, WM_RBUTTONUP, 0, CanvasLp(Point(pt.x, pt.y - 60)));
    EXPECT_EQ(before, catcher.menu.count);
    EXPECT_EQ(scrollY + 60, win->AsFixed()->GetViewPort().y);
}

TEST_F(ContextMenuTest, TheKeyboardOpensItAtThePointerKeptOffTheCanvasTopAndLeft) {
    MainWindow* win = LoadRichPage("tessary-ctx-keys.pdf");
    ASSERT_NE(nullptr, win);
    ContextMenuCatcher catcher;
    Rect canvas = ClientRect(win->hwndCanvas);

    // the pointer over the canvas: there (Shift+F10)
    Point link = LinkPoint(win);
    POINT linkScreen = CanvasToScreen(win, link);
    SetCursorPos(linkScreen.x, linkScreen.y);
    {
        HeldKeys shift({VK_SHIFT});
        SendMessageW(win->hwndFrame, WM_SYSKEYDOWN, VK_F10, 0);
    }
    ASSERT_EQ(1, catcher.menu.count);
    EXPECT_EQ(linkScreen.x, catcher.menu.at.x);
    EXPECT_EQ(linkScreen.y, catcher.menu.at.y);
    EXPECT_NE(nullptr, catcher.menu.Find(CmdCopyLinkTarget));

    // the pointer right of the canvas: still at the pointer (the menu key);
    // left of and above it: at the canvas's top-left corner
    POINT origin = CanvasToScreen(win, Point(0, 0));
    struct {
        POINT pointer;
        POINT menu;
    } cases[] = {
        {{origin.x + canvas.dx + 5, origin.y + canvas.dy / 2}, {origin.x + canvas.dx + 5, origin.y + canvas.dy / 2}},
        {{origin.x - 20, origin.y - 10}, origin},
    };
    for (const auto& c : cases) {
        int before = catcher.menu.count;
        SetCursorPos(c.pointer.x, c.pointer.y);
        SendMessageW(win->hwndFrame, WM_KEYDOWN, VK_APPS, 0);
        SendMessageW(win->hwndFrame, WM_KEYUP, VK_APPS, 0);
        ASSERT_EQ(before + 1, catcher.menu.count);
        EXPECT_EQ(c.menu.x, catcher.menu.at.x) << c.pointer.x << "," << c.pointer.y;
        EXPECT_EQ(c.menu.y, catcher.menu.at.y) << c.pointer.x << "," << c.pointer.y;
    }
}

TEST_F(ContextMenuTest, SelectionItemsAreEnabledOnlyWithASelection) {
    MainWindow* win = LoadRichPage("tessary-ctx-enabled.pdf");
    ASSERT_NE(nullptr, win);
    ContextMenuCatcher catcher;
    const int selectionItems[] = {CmdCopySelection, CmdCreateAnnotHighlight, CmdCreateAnnotUnderline,
                                  CmdCreateAnnotStrikeOut, CmdCreateAnnotSquiggly, CmdSearchSelectionWithGoogle};
    for (bool withSelection : {false, true}) {
        SCOPED_TRACE(withSelection ? "with a selection" : "without");
        if (withSelection) {
            HeldKeys ctrl({VK_CONTROL});
            SendMessageW(win->hwndFrame, WM_KEYDOWN, 'A', 0);
            ASSERT_TRUE(win->showSelection);
        }
        RightClick(win, EmptyPoint(win));
        // without a selection an item is left out or disabled
        for (int id : selectionItems) {
            const TrackedMenuItem* it = catcher.menu.Find(id);
            EXPECT_EQ(withSelection, it && it->enabled) << id;
        }
        // always there: Select All, and the bookmarks toggle disabled for a
        // document without an outline
        ASSERT_NE(nullptr, catcher.menu.Find(CmdSelectAll));
        EXPECT_TRUE(catcher.menu.Find(CmdSelectAll)->enabled);
        ASSERT_NE(nullptr, catcher.menu.Find(CmdToggleBookmarks));
        EXPECT_FALSE(catcher.menu.Find(CmdToggleBookmarks)->enabled);
    }
}

TEST_F(ContextMenuTest, EachChosenItemActs) {
    MainWindow* win = LoadRichPage("tessary-ctx-act.pdf");
    ASSERT_NE(nullptr, win);
    ContextMenuCatcher catcher;
    auto choose = [&](int cmd, Point pt) {
        catcher.menu.choose = cmd;
        RightClick(win, pt);
        catcher.menu.choose = 0;
        const TrackedMenuItem* it = catcher.menu.Find(cmd);
        EXPECT_TRUE(it && it->enabled) << "item " << cmd << " not offered";
        // what an item does in the document waits for a render to let go
        EXPECT_TRUE(PumpUntilDocumentWorkDone(win));
    };

    EmptyTheClipboard();
    choose(CmdCopyLinkTarget, LinkPoint(win));
    EXPECT_EQ("menu@example.com", ReadClipboardText());
    choose(CmdCopyComment, NotePoint(win));
    EXPECT_EQ("A note", ReadClipboardText());
    EmptyTheClipboard();
    choose(CmdCopyImage, ImagePoint(win));
    EXPECT_TRUE(ClipboardHasBitmap());

    choose(CmdSelectAll, EmptyPoint(win));
    EXPECT_TRUE(win->showSelection);
    choose(CmdCopySelection, EmptyPoint(win));
    EXPECT_TRUE(str::Contains(ReadClipboardText().c_str(), "Words on the first page")) << ReadClipboardText();
    // one highlight on each of the two selected pages
    int annots = AnnotationCount(win);
    choose(CmdCreateAnnotHighlight, EmptyPoint(win));
    EXPECT_EQ(annots + 2, AnnotationCount(win));
    annots = AnnotationCount(win);

    // an annotation made under the pointer, then edited and deleted there
    Point at = EmptyPoint(win);
    choose(CmdCreateAnnotSquare, at);
    EXPECT_EQ(annots + 1, AnnotationCount(win));
    ASSERT_NE(nullptr, win->AsFixed()->GetAnnotationAtPos(at, nullptr));
    choose(CmdEditAnnotations, at);
    EXPECT_NE(nullptr, win->CurrentTab()->editAnnotsWindow);
    EXPECT_TRUE(str::StartsWith(catcher.menu.Find(CmdEditAnnotations)->text.c_str(), "Edit Square Annotation"))
        << catcher.menu.Find(CmdEditAnnotations)->text;
    choose(CmdDeleteAnnotation, at);
    EXPECT_EQ(annots, AnnotationCount(win));

    bool hidden = ViewSettings()->FixedPageUI.HideScrollbars;
    choose(CmdToggleScrollbars, EmptyPoint(win));
    EXPECT_NE(hidden, ViewSettings()->FixedPageUI.HideScrollbars);

    // a favorite of the page under the pointer (page 2, not the current
    // page), named in the dialog that asks for it
    SmartZoom(win, 30.f, nullptr, false);
    Point second = CanvasPointOnPage(win, 2, 450, 400);
    ASSERT_EQ(1, win->ctrl->CurrentPageNo());
    ASSERT_TRUE(ClientRect(win->hwndCanvas).ContainsPoint(second));
    {
        DialogAnswerer ok(L"Add Favorite", [](HWND dlg) { PostMessageW(dlg, WM_COMMAND, IDOK, 0); });
        choose(CmdFavoriteAdd, second);
        EXPECT_TRUE(ok.Join());
    }
    // (the favorites pane may show now, when an earlier test left it on: the
    // pages move)
    second = CanvasPointOnPage(win, 2, 450, 400);
    RightClick(win, second);
    EXPECT_EQ(nullptr, catcher.menu.Find(CmdFavoriteAdd));
    ASSERT_NE(nullptr, catcher.menu.Find(CmdFavoriteDel));
    EXPECT_TRUE(str::StartsWith(catcher.menu.Find(CmdFavoriteDel)->text.c_str(), "Remove page 2 from favorites"));
    // the current page is no favorite
    RightClick(win, EmptyPoint(win));
    EXPECT_NE(nullptr, catcher.menu.Find(CmdFavoriteAdd));
    choose(CmdFavoriteDel, second);
    RightClick(win, second);
    EXPECT_NE(nullptr, catcher.menu.Find(CmdFavoriteAdd));
}

// without a stand-in: the real popup menu comes up over the canvas, and Esc
// closes it without acting
TEST_F(ContextMenuTest, ARightClickShowsARealPopupMenu) {
    MainWindow* win = LoadRichPage("tessary-ctx-popup.pdf");
    ASSERT_NE(nullptr, win);
    static bool seen;
    static int ticks;
    seen = false;
    ticks = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        HWND menu = FindWindowW(L"#32768", nullptr);
        seen = seen || (menu && IsWindowVisible(menu));
        // closed once seen, and in any case after a while: never a hang
        if (seen || ++ticks > 200) {
            EndMenu();
        }
    });
    struct TimerKiller {
        UINT_PTR id;
        ~TimerKiller() {
            KillTimer(nullptr, id);
        }
    } killer{timer};
    bool selection = win->showSelection;
    RightClick(win, EmptyPoint(win));
    EXPECT_TRUE(seen);
    EXPECT_EQ(selection, win->showSelection);
}

// the items that act on the window rather than on what is under the pointer
TEST_F(ContextMenuTest, WindowItemsActFromThePopup) {
    std::string path = WriteRaw("tessary-ctx-window.pdf", MakeOutlinePdf());
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    // the menu bar as the frame shows it (tabs in the caption keep it hidden)
    HMENU menuBefore = GetMenu(win->hwndFrame);
    ContextMenuCatcher catcher;
    Point at = Point(ClientRect(win->hwndCanvas).dx / 2, ClientRect(win->hwndCanvas).dy / 2);
    auto choose = [&](int cmd) {
        catcher.menu.choose = cmd;
        RightClick(win, at);
        catcher.menu.choose = 0;
        const TrackedMenuItem* it = catcher.menu.Find(cmd);
        EXPECT_TRUE(it && it->enabled) << "item " << cmd << " not offered";
    };

    // the outline is shown and hidden again from the menu
    bool toc = win->tocVisible;
    choose(CmdToggleBookmarks);
    ASSERT_TRUE(PumpUntil([&] { return win->tocVisible != toc; }));
    EXPECT_EQ(win->tocVisible, IsWindowVisible(win->hwndTocBox) != 0);
    choose(CmdToggleBookmarks);
    ASSERT_TRUE(PumpUntil([&] { return win->tocVisible == toc; }));

    // a hidden toolbar is offered back
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleToolbar, 0);
    ASSERT_FALSE(ViewSettings()->ShowToolbar);
    ASSERT_FALSE(IsWindowVisible(win->hwndReBar));
    choose(CmdToggleToolbar);
    EXPECT_TRUE(ViewSettings()->ShowToolbar);
    EXPECT_TRUE(IsWindowVisible(win->hwndReBar));
    RightClick(win, at);
    EXPECT_EQ(nullptr, catcher.menu.Find(CmdToggleToolbar));

    // full screen is left from the menu
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleFullscreen, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->isFullScreen; }));
    at = Point(ClientRect(win->hwndCanvas).dx / 2, ClientRect(win->hwndCanvas).dy / 2);
    choose(CmdToggleFullscreen);
    ASSERT_TRUE(PumpUntil([&] { return !win->isFullScreen; }));
    EXPECT_EQ(menuBefore, GetMenu(win->hwndFrame));
}

// the selection handed to the web search and translation: the address the
// launcher gets carries the escaped selected text
TEST_F(ContextMenuTest, WebSearchHandsTheSelectionToTheLauncher) {
    MainWindow* win = LoadRichPage("tessary-ctx-search.pdf");
    ASSERT_NE(nullptr, win);
    ContextMenuCatcher catcher;
    RecordingLauncher launcher;
    // a double click selects the first word
    LeftDoubleClick(win, CanvasPointOnPage(win, 1, 60, 48));
    // the word's text may wait for a render to let go of the document
    EXPECT_TRUE(PumpUntilDocumentWorkDone(win));
    ASSERT_TRUE(win->showSelection);
    struct Case {
        int cmd;
        const char* url;
    };
    const Case cases[] = {
        {CmdSearchSelectionWithGoogle, "url https://www.google.com/search?q=Words"},
        {CmdSearchSelectionWithBing, "url https://www.bing.com/search?q=Words"},
        {CmdSearchSelectionWithGoogleScholar, "url https://scholar.google.com/scholar?q=Words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        launcher.calls.clear();
        catcher.menu.choose = c.cmd;
        RightClick(win, EmptyPoint(win));
        catcher.menu.choose = 0;
        // a render holding the document for longer than a moment puts it off
        EXPECT_TRUE(PumpUntilDocumentWorkDone(win));
        ASSERT_EQ(1u, launcher.calls.size());
        EXPECT_EQ(c.url, launcher.calls[0]);
    }
    // several words: spaces and the line break are escaped
    {
        HeldKeys ctrl({VK_CONTROL});
        SendMessageW(win->hwndFrame, WM_KEYDOWN, 'A', 0);
    }
    EXPECT_TRUE(PumpUntilDocumentWorkDone(win));
    launcher.calls.clear();
    catcher.menu.choose = CmdSearchSelectionWithGoogle;
    RightClick(win, EmptyPoint(win));
    catcher.menu.choose = 0;
    EXPECT_TRUE(PumpUntilDocumentWorkDone(win));
    ASSERT_EQ(1u, launcher.calls.size());
    EXPECT_TRUE(str::StartsWith(launcher.calls[0].c_str(), "url https://www.google.com/search?q=Words%20on%20the%20first%20page"))
        << launcher.calls[0];
    EXPECT_EQ(std::string::npos, launcher.calls[0].find(' ', 4)) << launcher.calls[0];
}

// an annotation made from the menu is saved into the file from the menu
TEST_F(ContextMenuTest, SaveAnnotationsWritesTheFile) {
    MainWindow* win = LoadRichPage("tessary-ctx-save.pdf");
    ASSERT_NE(nullptr, win);
    std::string path = win->CurrentTab()->filePath;
    static std::string warning;
    warning.clear();
    auto prevWarning = gShowWarningBox;
    gShowWarningBox = [](HWND, const char* msg) { warning = msg; };
    ContextMenuCatcher catcher;
    RightClick(win, EmptyPoint(win));
    const TrackedMenuItem* save = catcher.menu.Find(CmdSaveAnnotations);
    EXPECT_TRUE(!save || !save->enabled) << "nothing to save yet";

    catcher.menu.choose = CmdCreateAnnotSquare;
    RightClick(win, EmptyPoint(win));
    // the square is made once a render lets go of the document
    ASSERT_TRUE(PumpUntil([&] { return HasUnsavedAnnotations(win->CurrentTab()); }));
    catcher.menu.choose = CmdSaveAnnotations;
    RightClick(win, EmptyPoint(win));
    catcher.menu.choose = 0;
    save = catcher.menu.Find(CmdSaveAnnotations);
    EXPECT_TRUE(save && save->enabled);
    EXPECT_TRUE(PumpUntil([&] { return win->IsDocLoaded() && !HasUnsavedAnnotations(win->CurrentTab()); }));
    gShowWarningBox = prevWarning;
    EXPECT_EQ("", warning);
    ByteSlice d = file::ReadFile(path.c_str());
    std::string bytes(d.d ? (const char*)d.d : "", d.size);
    free(d.d);
    EXPECT_NE(std::string::npos, bytes.find("/Square")) << "the square is in the saved file";
}

// Show Scrollbars: unchecked, a document larger than the canvas shows none
TEST_F(ContextMenuTest, HiddenScrollbarsStayHiddenOverALargeDocument) {
    MainWindow* win = LoadRichPage("tessary-ctx-scrollbars.pdf");
    ASSERT_NE(nullptr, win);
    ViewSettings()->FixedPageUI.HideScrollbars = false;
    SmartZoom(win, 300.f, nullptr, false);
    auto bars = [&] {
        RedrawWindow(win->hwndCanvas, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        return GetWindowLongW(win->hwndCanvas, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL);
    };
    EXPECT_EQ(WS_VSCROLL | WS_HSCROLL, bars());
    ContextMenuCatcher catcher;
    for (bool hide : {true, false}) {
        SCOPED_TRACE(hide);
        catcher.menu.choose = CmdToggleScrollbars;
        RightClick(win, EmptyPoint(win));
        catcher.menu.choose = 0;
        EXPECT_EQ(hide, ViewSettings()->FixedPageUI.HideScrollbars);
        EXPECT_EQ(hide ? 0 : (WS_VSCROLL | WS_HSCROLL), bars());
        // offered again either way
        RightClick(win, EmptyPoint(win));
        ASSERT_NE(nullptr, catcher.menu.Find(CmdToggleScrollbars));
    }
}

// A highlight or underline made from a selection is hit where it is drawn,
// at once: far from it no hover notice names it, the menu offers neither to
// edit it nor to delete it, and Ctrl+Del deletes nothing; over it all three
// find it.
TEST_F(ContextMenuTest, ANewMarkupIsHitOnlyWhereItIsDrawn) {
    ContextMenuCatcher catcher;
    const struct {
        int cmd;
        const char* type;
    } cases[] = {{CmdCreateAnnotHighlight, "Highlight"}, {CmdCreateAnnotUnderline, "Underline"}};
    int n = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.type);
        // one line at the foot of the page
        std::string name = "tessary-markup-hit-" + std::to_string(n++) + ".pdf";
        std::string path = WriteRaw(name.c_str(), MakePdf({"BT /F1 12 Tf 50 60 Td (The last line of the page) Tj ET\n"}, ""));
        MainWindow* win = LoadShown(path);
        ASSERT_NE(nullptr, win);
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdZoomFitPage, 0);
        ASSERT_TRUE(PumpUntil([&] { return win->AsFixed()->textCache->HasTextForPage(1); }));
        // the line selected by a drag across it
        Point from = CanvasPointOnPage(win, 1, 52, 792 - 60 - 4);
        Point to = CanvasPointOnPage(win, 1, 260, 792 - 60 - 4);
        SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, CanvasLp(from));
        SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON, CanvasLp(to));
        SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, CanvasLp(to));
        ASSERT_TRUE(PumpUntil([&] { return win->showSelection; }));
        SendMessageW(win->hwndFrame, WM_COMMAND, c.cmd, 0);
        ASSERT_TRUE(PumpUntil([&] { return AnnotationCount(win) == 1; }));
        const Point over = CanvasPointOnPage(win, 1, 100, 792 - 60 - 4);
        const Point away = CanvasPointOnPage(win, 1, 300, 100);
        std::string notice = std::string(c.type) + " annotation. Ctrl+click to edit.";
        for (const Point& pt : {away, over, away}) {
            bool isOver = pt.y == over.y;
            SCOPED_TRACE(isOver ? "over it" : "away from it");
            SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, 0, CanvasLp(pt));
            // (made at once, shown after a moment)
            std::vector<std::string> notices = ChildTextsStartingWith(win->hwndCanvas, c.type);
            EXPECT_EQ(notices.size(), isOver ? 1u : 0u);
            if (!notices.empty()) {
                EXPECT_EQ(notices[0], notice);
            }
            RightClick(win, pt);
            const TrackedMenuItem* edit = catcher.menu.Find(CmdEditAnnotations);
            const TrackedMenuItem* del = catcher.menu.Find(CmdDeleteAnnotation);
            ASSERT_NE(nullptr, edit);
            EXPECT_EQ(edit->text.find(std::string("Edit ") + c.type) == 0, isOver) << edit->text;
            EXPECT_EQ(del && del->enabled, isOver);
        }
        // Ctrl+Del away from it keeps it, over it deletes it
        ASSERT_TRUE(ForegroundFrame(win));
        for (const Point& pt : {away, over}) {
            POINT screen = CanvasToScreen(win, pt);
            SetCursorPos(screen.x, screen.y);
            Type({VK_CONTROL, VK_DELETE});
            bool isOver = pt.y == over.y;
            // over it: until it goes; away: until the keys were handled
            PumpWithShortcutsUntil([&] {
                MSG msg;
                bool keysHandled = GetAsyncKeyState(VK_CONTROL) >= 0 &&
                                   !PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE);
                return isOver ? AnnotationCount(win) == 0 : keysHandled;
            });
            EXPECT_EQ(AnnotationCount(win), isOver ? 0 : 1);
        }
    }
}

namespace {

// The keys a user presses in the context menu while it shows: the first
// opens S&election, the second picks the item of its letter in the
// submenu. Read by a thread timer inside the menu's loop, which gives up
// (and closes the menu) after a while: never a hang.
struct MenuKeys {
    int menusShown = 0;
    int ticks = 0;
};
MenuKeys gMenuKeys;

void CALLBACK PressSelectionSubmenuKeys(HWND, UINT, UINT_PTR, DWORD) {
    std::vector<HWND> menus = ShownMenuWindows();
    int shown = (int)menus.size();
    // the menu's loop takes the keys of the thread, to whichever of its
    // windows they go: the context menu, then its S&election submenu
    if (shown > gMenuKeys.menusShown) {
        gMenuKeys.menusShown = shown;
        PostMessageW(menus[0], WM_KEYDOWN, shown == 1 ? 'E' : 'K', 0);
    }
    if (++gMenuKeys.ticks > 200) {
        EndMenu();
    }
}

} // namespace

// A handler of the selection from the settings, chosen in the real context
// menu with the keys of its submenu, hands the selected text to the
// browser as its key does.
TEST_F(ContextMenuTest, ASelectionHandlerChosenFromTheMenuRuns) {
    GlobalPrefs* parsed = ParseGlobalPrefs(
        "SelectionHandlers [\n[\nURL = https://kestrel.example/?q=${selection}\nName = Look up in &Kestrel\n]\n]\n");
    std::swap(gGlobalPrefs->SelectionHandlers, parsed->SelectionHandlers);
    RebuildCustomCommands(gGlobalPrefs);
    struct PutBack {
        GlobalPrefs* parsed;
        ~PutBack() {
            std::swap(gGlobalPrefs->SelectionHandlers, parsed->SelectionHandlers);
            DeleteGlobalPrefs(parsed);
            RebuildCustomCommands(gGlobalPrefs);
        }
    } putBack{parsed};

    MainWindow* win = LoadRichPage("tessary-ctx-handler.pdf");
    ASSERT_NE(nullptr, win);
    RecordingLauncher launcher;
    LeftDoubleClick(win, TextPoint(win));
    EXPECT_TRUE(PumpUntilDocumentWorkDone(win));
    ASSERT_TRUE(win->showSelection);

    gMenuKeys = MenuKeys();
    UINT_PTR timer = SetTimer(nullptr, 0, 50, PressSelectionSubmenuKeys);
    RightClick(win, EmptyPoint(win));
    KillTimer(nullptr, timer);
    EXPECT_EQ(2, gMenuKeys.menusShown) << "the menu and its S&election submenu";
    EXPECT_TRUE(PumpUntilDocumentWorkDone(win));
    ASSERT_EQ(1u, launcher.calls.size());
    EXPECT_EQ("url https://kestrel.example/?q=Words", launcher.calls[0]);
}
