// Keys typed on a frame as the keyboard delivers them (hardware input, with
// the frame's shortcuts translated as the program's message loop does):
// Alt+Left and Alt+Right go back and forward, and the Alt release that ends
// them leaves the menu bar closed; the find keys; Esc ending a drag and then
// a selection; and the mouse on the canvas's scroll bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "CanvasInputTestUtil.h"
#include "DocWindowTest.h"
#include "HeldDocument.h"
#include "engines/EngineCreate.h"
#include "KeyboardInput.h"
#include "UiCommandTestUtil.h"
#include "UiTestUtil.h"
#include "ui/commands/Accelerators.h"
#include "ui/find/Find.h"
#include "ui/find/FindStatus.h"
#include "base/Dpi.h"
#include "base/DynamicFunctions.h"
#include "base/StrUtil.h"
#include "view/ViewSettings.h"
#include "ui/canvas/Selection.h"
#include "base/WinUtil.h"
#include "base/WindowPlacement.h"
#include "ui/thumbnails/ThumbnailsPanel.h"
#include "toolkit/TreeViewCtrl.h"
#include "ui/menus/CommandIds.h"
#include "ui/frame/ControllerCallbackHandler.h"

namespace {

// no part of the canvas waits for a paint
bool CanvasHasNothingToPaint(MainWindow* win) {
    return !GetUpdateRect(win->hwndCanvas, nullptr, FALSE);
}

bool InMenuMode() {
    GUITHREADINFO gti = {sizeof(gti)};
    return GetGUIThreadInfo(GetCurrentThreadId(), &gti) && ((gti.flags & GUI_INMENUMODE) || gti.hwndMenuOwner);
}

class CanvasKeyboardTest : public DocWindowTest {
  protected:
    void SetUp() override {
        EnsureDefaultPolicies();
    }
    // a document of pages "page 1" to "page 40", taller than the canvas,
    // shown in the frame in front; null when it is not
    MainWindow* LoadFortyPagesInFront(const char* name) {
        std::vector<std::string> pages;
        for (int i = 1; i <= 40; i++) {
            pages.push_back("page " + std::to_string(i));
        }
        MainWindow* win = LoadShown(WriteDoc(name, pages));
        if (!win || !win->AsFixed()->NeedVScroll() || !ForegroundFrame(win)) {
            return nullptr;
        }
        return win;
    }
};

} // namespace

namespace {

// Keys pressed and released in the order given (a key named twice is
// pressed, then released), as one batch of hardware input.
void PressAndRelease(const std::vector<WORD>& order) {
    std::vector<INPUT> inputs;
    std::vector<WORD> down;
    for (WORD vk : order) {
        INPUT in = {INPUT_KEYBOARD};
        in.ki.wVk = vk;
        bool isDown = std::find(down.begin(), down.end(), vk) != down.end();
        if (isDown) {
            in.ki.dwFlags = KEYEVENTF_KEYUP;
            down.erase(std::find(down.begin(), down.end(), vk));
        } else {
            down.push_back(vk);
        }
        inputs.push_back(in);
    }
    SendInput((UINT)inputs.size(), inputs.data(), sizeof(INPUT));
}

// Notes every menu that opens while it lives and closes it at once: an open
// menu runs a loop of its own that would take the test's next keys.
class MenuWatch {
  public:
    MenuWatch() {
        gOpened = 0;
        timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
            if (InMenuMode()) {
                gOpened++;
                EndMenu();
            }
        });
    }
    ~MenuWatch() {
        KillTimer(nullptr, timer);
    }
    int Opened() const {
        return gOpened;
    }

  private:
    static inline int gOpened = 0;
    UINT_PTR timer = 0;
};

} // namespace

// Alt+Left and Alt+Right go back and forward whichever key the user lets go
// of first, and the Alt release opens no menu: the next key moves the page.
// Alt pressed alone afterwards still opens the menu.
TEST_F(CanvasKeyboardTest, AltArrowsNavigateWithoutOpeningTheMenuBar) {
    MainWindow* win = LoadShown(WriteDoc("tessary-alt-keys.pdf", {"one", "two", "three", "four", "five"}));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(ForegroundFrame(win));
    auto pageIs = [&](int page) { return PumpWithShortcutsUntil([&] { return win->ctrl->CurrentPageNo() == page; }); };
    MenuWatch menus;
    const struct {
        const char* name;
        std::vector<WORD> back;
        std::vector<WORD> forward;
    } orders[] = {
        {"the arrow let go first", {VK_MENU, VK_LEFT, VK_LEFT, VK_MENU}, {VK_MENU, VK_RIGHT, VK_RIGHT, VK_MENU}},
        {"Alt let go first", {VK_MENU, VK_LEFT, VK_MENU, VK_LEFT}, {VK_MENU, VK_RIGHT, VK_MENU, VK_RIGHT}},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.name);
        Type({VK_END});
        ASSERT_TRUE(pageIs(5)) << "no keyboard input reaches the frame";
        PressAndRelease(order.back);
        EXPECT_TRUE(pageIs(1));
        // the next key reaches the document, not an opened menu
        Type({VK_NEXT});
        EXPECT_TRUE(pageIs(2));
        PressAndRelease(order.forward);
        EXPECT_TRUE(pageIs(5));
        Type({VK_HOME});
        EXPECT_TRUE(pageIs(1));
        EXPECT_EQ(0, menus.Opened());
    }
    Type({VK_MENU});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return menus.Opened() > 0; })) << "Alt alone opens no menu";
}

// With the menu bar switched off, Alt still opens it: the bar is there
// while its menu loop runs and gone again after, still switched off.
TEST_F(CanvasKeyboardTest, AltOpensAHiddenMenuBarForItsMenuLoopOnly) {
    // without tabs the frame keeps the system's caption and its menu bar
    // (tabs in the caption open their menus from the caption's own key)
    bool prevUseTabs = gGlobalPrefs->UseTabs;
    gGlobalPrefs->UseTabs = false;
    MainWindow* win = LoadShown(WriteDoc("tessary-alt-hidden-menu.pdf", {"one", "two"}));
    gGlobalPrefs->UseTabs = prevUseTabs;
    ASSERT_NE(nullptr, win);
    ASSERT_FALSE(win->tabsInTitlebar);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleMenuBar, 0);
    ASSERT_TRUE(win->isMenuHidden);
    ASSERT_EQ(nullptr, GetMenu(win->hwndFrame));
    ASSERT_TRUE(ForegroundFrame(win));
    static HWND sFrame;
    static HMENU sShownInLoop;
    sFrame = win->hwndFrame;
    sShownInLoop = nullptr;
    UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
        if (InMenuMode() && !sShownInLoop) {
            sShownInLoop = GetMenu(sFrame);
            EndMenu();
        }
    });
    Type({VK_MENU});
    bool looped = PumpWithShortcutsUntil([&] { return sShownInLoop != nullptr; });
    KillTimer(nullptr, timer);
    EXPECT_TRUE(looped) << "Alt opened no menu bar";
    EXPECT_EQ(win->menu, sShownInLoop);
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return !InMenuMode() && !GetMenu(win->hwndFrame); }))
        << "the bar goes with its menu loop";
    EXPECT_TRUE(win->isMenuHidden);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleMenuBar, 0);
    EXPECT_EQ(win->menu, GetMenu(win->hwndFrame));
}

// "b" moves the pairing of facing pages (book view and back), Shift+B the
// other way; on the cover page of a book view Shift+B has nothing to move
TEST_F(CanvasKeyboardTest, TheBKeyTogglesBookViewPairing) {
    MainWindow* win = LoadShown(WriteDoc("tessary-b-key.pdf", {"one", "two", "three", "four", "five", "six"}));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(ForegroundFrame(win));
    // facing or book view, continuous or not as the view was
    auto bookViewIs = [&](bool book) {
        return PumpWithShortcutsUntil([&] {
            DisplayMode m = win->ctrl->GetDisplayMode();
            return !IsSingle(m) && IsBookView(m) == book;
        });
    };
    Type({VK_CONTROL, '7'});
    ASSERT_TRUE(bookViewIs(false)) << "no keyboard input reaches the frame";
    Type({'B'});
    EXPECT_TRUE(bookViewIs(true));
    Type({VK_SHIFT, 'B'});
    EXPECT_TRUE(bookViewIs(false));
    Type({'B'});
    ASSERT_TRUE(bookViewIs(true));

    Type({VK_HOME});
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return win->ctrl->CurrentPageNo() == 1; }));
    Type({VK_SHIFT, 'B'});
    // a key typed after it has been handled once the next one has
    DisplayModel* dm = win->AsFixed();
    auto place = [&] { return std::make_pair(dm->CurrentPageNo(), dm->GetViewPort().y); };
    auto before = place();
    Type({VK_NEXT});
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return place() != before; }));
    EXPECT_TRUE(IsBookView(win->ctrl->GetDisplayMode()));
}

// The one-letter keys work in any keyboard layout: a Cyrillic letter typed
// on the B key pairs pages as "b" does, and the keys that give "ä" or
// "à" where others have "+" zoom in.
TEST_F(CanvasKeyboardTest, OneLetterKeysWorkInOtherKeyboardLayouts) {
    MainWindow* win = LoadShown(WriteDoc("tessary-b-key-layout.pdf", {"one", "two", "three", "four"}));
    ASSERT_NE(nullptr, win);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdFacingView, 0);
    ASSERT_FALSE(IsBookView(win->ctrl->GetDisplayMode()));
    UINT scanB = MapVirtualKeyW('B', MAPVK_VK_TO_VSC);
    // "и" is what the B key types in a Russian layout
    SendMessageW(win->hwndFrame, WM_CHAR, 0x0438, (LPARAM)(scanB << 16) | 1);
    EXPECT_TRUE(IsBookView(win->ctrl->GetDisplayMode()));
    for (WPARAM ch : {0xE4, 0xE0}) {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdZoom100, 0);
        SendMessageW(win->hwndFrame, WM_CHAR, ch, 1);
        EXPECT_GT(win->ctrl->GetZoomVirtual(false), 100.f) << "character " << ch;
    }
}

namespace {

std::string WindowTextUtf8(HWND hwnd) {
    WCHAR buf[256] = {};
    GetWindowTextW(hwnd, buf, 255);
    char out[512] = {};
    WideCharToMultiByte(CP_UTF8, 0, buf, -1, out, sizeof(out), nullptr, nullptr);
    return out;
}

int SelectedPage(MainWindow* win) {
    WindowTab* tab = win->CurrentTab();
    if (!win->showSelection || !tab || !tab->selectionOnPage || tab->selectionOnPage->len == 0) {
        return 0;
    }
    return (*tab->selectionOnPage)[0].pageNo;
}

} // namespace

// Ctrl+F and "/" lead into the find box, Enter searches from there, F3
// searches again from the document
TEST_F(CanvasKeyboardTest, FindKeysSearchTheDocument) {
    MainWindow* win = LoadShown(WriteDoc("tessary-find-keys.pdf", {"one", "two", "a needle here", "four"}));
    ASSERT_NE(nullptr, win);
    ASSERT_NE(nullptr, win->hwndFindEdit);
    ASSERT_TRUE(ForegroundFrame(win));

    Type({VK_CONTROL, 'F'});
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return GetFocus() == win->hwndFindEdit; }));
    for (WORD vk : {'N', 'E', 'E', 'D', 'L', 'E'}) {
        Type({vk});
    }
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return WindowTextUtf8(win->hwndFindEdit) == "needle"; }))
        << WindowTextUtf8(win->hwndFindEdit);
    Type({VK_RETURN});
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return SelectedPage(win) == 3 && !IsFindRunning(win); }));
    EXPECT_EQ(3, win->ctrl->CurrentPageNo());

    // back in the document: F3 and Shift+F3 find the only match again,
    // around the end and around the start
    ASSERT_TRUE(ForegroundFrame(win));
    struct Case {
        std::vector<WORD> keys;
        const char* status;
    };
    const Case cases[] = {
        {{VK_F3}, "Found text at page 3 (again)"},
        {{VK_SHIFT, VK_F3}, "Found text at page 3 (again)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.size());
        win->ctrl->GoToPage(c.keys.size() == 1 ? 4 : 2, false);
        Type(c.keys);
        EXPECT_TRUE(PumpWithShortcutsUntil([&] {
            const char* status = FindStatusText(win);
            return !IsFindRunning(win) && status && str::Eq(status, c.status);
        })) << (FindStatusText(win) ? FindStatusText(win) : "no status");
        EXPECT_EQ(3, SelectedPage(win));
        EXPECT_EQ(3, win->ctrl->CurrentPageNo());
    }

    // the numeric-pad divide key rotates and leaves the focus in the document
    ASSERT_TRUE(ForegroundFrame(win));
    Type({VK_DIVIDE});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return win->AsFixed()->GetRotation() == 270; }));
    PumpWithShortcutsUntil([] { return false; }, 50);
    EXPECT_EQ(win->hwndFrame, GetFocus());
    // "/" is the short way into the find box
    Type({VK_OEM_2});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return GetFocus() == win->hwndFindEdit; }));
}

// Esc first ends a drag in progress, then clears a shown selection
TEST_F(CanvasKeyboardTest, EscEndsADragThenClearsTheSelection) {
    MainWindow* win = LoadShown(WriteDoc("tessary-esc-keys.pdf", {"one line of text", "two"}));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(ForegroundFrame(win));
    Point empty = win->AsFixed()->CvtToScreen(1, PointF(400, 500));
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(empty.x, empty.y));
    ASSERT_EQ(MouseAction::Dragging, win->mouseAction);
    Type({VK_ESCAPE});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return win->mouseAction == MouseAction::None; }));
    EXPECT_NE(win->hwndCanvas, GetCapture());
    EXPECT_TRUE(IsMainWindowValid(win)) << "Esc ended the drag, not the tab";

    Type({VK_CONTROL, 'A'});
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return win->showSelection; }));
    Type({VK_ESCAPE});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return !win->showSelection; }));
    EXPECT_TRUE(IsMainWindowValid(win));
}

// Alt with the wheel scrolls half a page, and releasing Alt leaves the menu
// bar closed
TEST_F(CanvasKeyboardTest, AltWheelScrollsHalfAPageWithoutOpeningTheMenuBar) {
    MainWindow* win = LoadShown(WriteDoc("tessary-alt-wheel.pdf", {"one", "two", "three"}));
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    SmartZoom(win, 200.f, nullptr, false);
    ASSERT_TRUE(dm->NeedVScroll());
    ASSERT_TRUE(ForegroundFrame(win));
    POINT centre = {ClientRect(win->hwndCanvas).dx / 2, ClientRect(win->hwndCanvas).dy / 2};
    ClientToScreen(win->hwndCanvas, &centre);
    SetCursorPos(centre.x, centre.y);
    int y0 = dm->GetViewPort().y;
    SCROLLINFO si = {sizeof(si), SIF_PAGE};
    GetScrollInfo(win->hwndCanvas, SB_VERT, &si);
    int half = (int)si.nPage / 2;

    INPUT in[3] = {{INPUT_KEYBOARD}, {INPUT_MOUSE}, {INPUT_KEYBOARD}};
    in[0].ki.wVk = VK_MENU;
    in[1].mi.dwFlags = MOUSEEVENTF_WHEEL;
    in[1].mi.mouseData = (DWORD)-WHEEL_DELTA;
    in[2].ki.wVk = VK_MENU;
    in[2].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(3, in, sizeof(INPUT));
    // (smooth scrolling may take a few steps to get there)
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return abs(dm->GetViewPort().y - (y0 + half)) <= 2; }))
        << dm->GetViewPort().y << " != " << y0 << " + " << half;
    PumpWithShortcutsUntil([] { return false; }, 100);
    EXPECT_FALSE(InMenuMode());
    // the next key reaches the document, not an opened menu bar
    Type({VK_END});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return win->ctrl->CurrentPageNo() == 3; }));
}

// the wheel turned over the thumbnails panel scrolls the panel, not the page
TEST_F(CanvasKeyboardTest, WheelOverTheThumbnailsScrollsThem) {
    std::vector<std::string> lines(60, "a page");
    MainWindow* win = LoadShown(WriteDoc("tessary-thumbs-wheel.pdf", lines));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(IsWindowVisible(win->hwndThumbs));
    ASSERT_TRUE(ForegroundFrame(win));
    POINT over = {10, ClientRect(win->hwndThumbs).dy / 2};
    ClientToScreen(win->hwndThumbs, &over);
    SetCursorPos(over.x, over.y);
    int docY = win->AsFixed()->GetViewPort().y;
    ThumbsPanelState s;
    ASSERT_TRUE(GetThumbsPanelState(win, &s));
    int panelY = s.scrollPos;

    INPUT in = {INPUT_MOUSE};
    in.mi.dwFlags = MOUSEEVENTF_WHEEL;
    in.mi.mouseData = (DWORD)-WHEEL_DELTA;
    SendInput(1, &in, sizeof(INPUT));
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return GetThumbsPanelState(win, &s) && s.scrollPos > panelY; }));
    EXPECT_EQ(docY, win->AsFixed()->GetViewPort().y);
}

namespace {

// n pages, each with an outline item "Item i" pointing at it
std::string MakeLongOutlinePdf(int n) {
    int firstPage = 4 + n;
    auto pageRef = [&](int i) { return std::to_string(firstPage + 2 * (i - 1)) + " 0 R"; };
    std::vector<std::string> objs;
    std::string kids;
    for (int i = 1; i <= n; i++) {
        kids += pageRef(i) + " ";
    }
    objs.push_back("<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>");
    objs.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    objs.push_back("<< /Type /Outlines /First 5 0 R /Last " + std::to_string(4 + n) + " 0 R /Count " +
                   std::to_string(n) + " >>");
    objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 1; i <= n; i++) {
        std::string item = "<< /Title (Item " + std::to_string(i) + ") /Parent 3 0 R";
        if (i > 1) {
            item += " /Prev " + std::to_string(4 + i - 1) + " 0 R";
        }
        if (i < n) {
            item += " /Next " + std::to_string(4 + i + 1) + " 0 R";
        }
        objs.push_back(item + " /Dest [" + pageRef(i) + " /Fit] >>");
    }
    for (int i = 1; i <= n; i++) {
        std::string content = "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i) + ") Tj ET";
        objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
                       "/Contents " + std::to_string(firstPage + 2 * (i - 1) + 1) + " 0 R >>");
        objs.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    return AssemblePdf(objs);
}

} // namespace

// The frame keeps the focus, so the wheel comes to it wherever the pointer
// is: over the outline the tree scrolls and the document stays.
TEST_F(CanvasKeyboardTest, WheelOverTheOutlineScrollsTheTree) {
    MainWindow* win = LoadShown(WriteRaw("tessary-toc-wheel.pdf", MakeLongOutlinePdf(80)));
    ASSERT_NE(nullptr, win);
    bool shown = win->tocVisible;
    if (!shown) {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleBookmarks, 0);
    }
    ASSERT_TRUE(win->tocVisible);
    ASSERT_NE(nullptr, win->tocTreeView);
    HWND tree = win->tocTreeView->hwnd;
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tree) && TreeView_GetCount(tree) == 80; }));
    HTREEITEM top = TreeView_GetFirstVisible(tree);
    ASSERT_NE(nullptr, top);
    POINT over = {20, ClientRect(tree).dy / 2};
    ClientToScreen(tree, &over);
    SetCursorPos(over.x, over.y);
    int docY = win->AsFixed()->GetViewPort().y;
    int page = win->ctrl->CurrentPageNo();

    SendMessageW(win->hwndFrame, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-WHEEL_DELTA), MAKELPARAM(over.x, over.y));
    EXPECT_TRUE(PumpUntil([&] { return TreeView_GetFirstVisible(tree) != top; }, 5000));
    EXPECT_EQ(docY, win->AsFixed()->GetViewPort().y);
    EXPECT_EQ(page, win->ctrl->CurrentPageNo());

    // elsewhere the wheel is the document's again
    POINT canvas = CanvasToScreen(win, Point(win->canvasRc.dx / 2, win->canvasRc.dy / 2));
    SetCursorPos(canvas.x, canvas.y);
    HTREEITEM scrolled = TreeView_GetFirstVisible(tree);
    SendMessageW(win->hwndFrame, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-WHEEL_DELTA),
                 MAKELPARAM(canvas.x, canvas.y));
    EXPECT_TRUE(PumpUntil([&] { return win->AsFixed()->GetViewPort().y != docY || win->ctrl->CurrentPageNo() != page; },
                          5000));
    EXPECT_EQ(scrolled, TreeView_GetFirstVisible(tree));

    // the horizontal wheel too: over the tree it leaves a wide page alone
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdZoom400, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->AsFixed()->NeedHScroll(); }));
    int docX = win->AsFixed()->GetViewPort().x;
    SetCursorPos(over.x, over.y);
    SendMessageW(win->hwndFrame, WM_MOUSEHWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(over.x, over.y));
    EXPECT_TRUE(PumpUntilQueuedUiTasksRan());
    EXPECT_EQ(docX, win->AsFixed()->GetViewPort().x);
    SetCursorPos(canvas.x, canvas.y);
    SendMessageW(win->hwndFrame, WM_MOUSEHWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(canvas.x, canvas.y));
    EXPECT_TRUE(PumpUntil([&] { return win->AsFixed()->GetViewPort().x != docX; }, 5000));
    if (!shown) {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleBookmarks, 0);
    }
}

// a word selected in the document is what Ctrl+F3 and Ctrl+F look for,
// from after the selection
TEST_F(CanvasKeyboardTest, FindKeysStartFromTheSelectedWord) {
    MainWindow* win = LoadShown(WriteDoc("tessary-find-sel.pdf", {"alpha beta", "nothing", "beta again"}));
    ASSERT_NE(nullptr, win);
    ASSERT_NE(nullptr, win->hwndFindEdit);
    auto selectWord = [&] {
        win->ctrl->GoToPage(1, false);
        // "beta" on the line below the page's number
        LeftDoubleClick(win, CanvasPointOnPage(win, 1, 95, 64));
        return SelectedPage(win) == 1;
    };
    ASSERT_TRUE(selectWord());
    ASSERT_TRUE(ForegroundFrame(win));
    Type({VK_CONTROL, VK_F3});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return SelectedPage(win) == 3 && !IsFindRunning(win); }));
    EXPECT_EQ("beta", WindowTextUtf8(win->hwndFindEdit));

    SetWindowTextW(win->hwndFindEdit, L"");
    ASSERT_TRUE(selectWord());
    ASSERT_TRUE(ForegroundFrame(win));
    Type({VK_CONTROL, 'F'});
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return GetFocus() == win->hwndFindEdit; }));
    EXPECT_EQ("beta", WindowTextUtf8(win->hwndFindEdit));
    Type({VK_RETURN});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return SelectedPage(win) == 3 && !IsFindRunning(win); }));
}

namespace {

void MouseButton(bool down) {
    INPUT in = {INPUT_MOUSE};
    in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    SendInput(1, &in, sizeof(INPUT));
}

void Wheel(int delta) {
    INPUT in = {INPUT_MOUSE};
    in.mi.dwFlags = MOUSEEVENTF_WHEEL;
    in.mi.mouseData = (DWORD)delta;
    SendInput(1, &in, sizeof(INPUT));
}

int VScrollPage(MainWindow* win) {
    SCROLLINFO si = {sizeof(si), SIF_PAGE};
    GetScrollInfo(win->hwndCanvas, SB_VERT, &si);
    return (int)si.nPage;
}

// Moves the pointer down by dy in steps while the button is held, each step
// once the scroll bar has taken the previous one, then lets go.
class ThumbDragger {
  public:
    ThumbDragger(HWND hwnd, int x, int y, int dy) : hwnd(hwnd), x(x), y(y), dy(dy) {
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~ThumbDragger() {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    bool Done() {
        return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    }

  private:
    static int TrackPos(HWND hwnd) {
        SCROLLINFO si = {sizeof(si), SIF_TRACKPOS};
        GetScrollInfo(hwnd, SB_VERT, &si);
        return si.nTrackPos;
    }
    static DWORD WINAPI Run(void* p) {
        auto* self = (ThumbDragger*)p;
        for (int moved = 10; moved <= self->dy; moved += 10) {
            int before = TrackPos(self->hwnd);
            SetCursorPos(self->x, self->y + moved);
            for (DWORD start = GetTickCount(); TrackPos(self->hwnd) == before && GetTickCount() - start < kUiWaitMs;) {
                Sleep(5);
            }
        }
        MouseButton(false);
        return 0;
    }
    HWND hwnd;
    int x, y, dy;
    HANDLE thread = nullptr;
};

struct SavedScrollSettings {
    bool fast = ViewSettings()->FastScrollOverScrollbar;
    bool smooth = ViewSettings()->SmoothScroll;
    ~SavedScrollSettings() {
        ViewSettings()->FastScrollOverScrollbar = fast;
        ViewSettings()->SmoothScroll = smooth;
    }
};

} // namespace

// The canvas's scroll bar under the real mouse: a click on the track goes a
// page down, the dragged thumb takes the document along, and with fast
// scrolling on, the wheel over the bar moves half a page instead of lines.
TEST_F(CanvasKeyboardTest, TheScrollBarPagesDragsAndScrollsFastUnderTheWheel) {
    SavedScrollSettings saved;
    ViewSettings()->SmoothScroll = false;
    MainWindow* win = LoadShown(WriteDoc("tessary-scrollbar.pdf", {"one", "two", "three", "four"}));
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    SmartZoom(win, 200.f, nullptr, false);
    ASSERT_TRUE(dm->NeedVScroll());
    ASSERT_TRUE(ForegroundFrame(win));
    SCROLLBARINFO bar = {sizeof(bar)};
    ASSERT_TRUE(GetScrollBarInfo(win->hwndCanvas, OBJID_VSCROLL, &bar));
    int x = (bar.rcScrollBar.left + bar.rcScrollBar.right) / 2;
    auto barY = [&](int offset) {
        GetScrollBarInfo(win->hwndCanvas, OBJID_VSCROLL, &bar);
        return bar.rcScrollBar.top + offset;
    };

    int y = dm->GetViewPort().y;
    SetCursorPos(x, barY(bar.xyThumbBottom + 10));
    MouseButton(true);
    MouseButton(false);
    EXPECT_TRUE(PumpUntil([&] { return dm->GetViewPort().y == y + VScrollPage(win); }))
        << dm->GetViewPort().y << " != " << y << " + " << VScrollPage(win);

    y = dm->GetViewPort().y;
    int thumbMid = (barY(bar.xyThumbTop) + barY(bar.xyThumbBottom)) / 2;
    SetCursorPos(x, thumbMid);
    // the bar tracks the thumb in a loop of its own: the hand that moves it
    // is another thread
    ThumbDragger drag(win->hwndCanvas, x, thumbMid, 40);
    MouseButton(true);
    EXPECT_TRUE(PumpUntil([&] { return drag.Done(); }));
    // the document follows the thumb, farther than the pointer went (the
    // bar stands for the whole document)
    EXPECT_TRUE(PumpUntil([&] { return dm->GetViewPort().y > y + 40; })) << dm->GetViewPort().y << " vs " << y;
    EXPECT_TRUE(PumpUntil([&] { return GetScrollPos(win->hwndCanvas, SB_VERT) == dm->GetViewPort().y; }));

    struct {
        bool fast;
        int expected;
    } wheelCases[] = {
        {true, VScrollPage(win) / 2},
        {false, 3 * DpiScale(win->hwndCanvas, 16)},
    };
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    ASSERT_EQ(3u, lines);
    for (const auto& c : wheelCases) {
        SCOPED_TRACE(c.fast);
        ViewSettings()->FastScrollOverScrollbar = c.fast;
        y = dm->GetViewPort().y;
        SetCursorPos(x, barY(bar.xyThumbBottom + 5));
        Wheel(-WHEEL_DELTA);
        EXPECT_TRUE(PumpUntil([&] { return dm->GetViewPort().y != y; }));
        EXPECT_EQ(y + c.expected, dm->GetViewPort().y);
    }
}

namespace {

// the place of the document at each of the canvas's WM_PAINT messages while
// it lives
class PaintRecorder {
  public:
    PaintRecorder(HWND hwnd, DisplayModel* dm) : hwnd(hwnd), dm(dm) {
        gRecorder = this;
        prevProc = (WNDPROC)SetWindowLongPtrW(hwnd, GWLP_WNDPROC, (LONG_PTR)Proc);
    }
    ~PaintRecorder() {
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, (LONG_PTR)prevProc);
        gRecorder = nullptr;
    }
    std::vector<int> paintedAtY;

  private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_PAINT) {
            gRecorder->paintedAtY.push_back(gRecorder->dm->GetViewPort().y);
        }
        return CallWindowProcW(gRecorder->prevProc, hwnd, msg, wp, lp);
    }
    static inline PaintRecorder* gRecorder = nullptr;
    HWND hwnd;
    DisplayModel* dm;
    WNDPROC prevProc = nullptr;
};

Capture CaptureVScrollBar(HWND hwnd) {
    SCROLLBARINFO bar = {sizeof(bar)};
    GetScrollBarInfo(hwnd, OBJID_VSCROLL, &bar);
    return CaptureScreenRect(bar.rcScrollBar);
}

} // namespace

namespace {

// what the screen shows of the canvas's bar moved from barBefore and is what
// a full redraw of it shows
// (the screen shows a window's drawing a moment after it was made: on a busy
// machine, a while after)
void ExpectTheBarMovedAndUpToDate(HWND hwndCanvas, const Capture& barBefore) {
    Capture barAfter;
    EXPECT_TRUE(PumpWithShortcutsUntil([&] {
        barAfter = CaptureVScrollBar(hwndCanvas);
        return barAfter.px != barBefore.px;
    })) << "the scroll bar on screen did not move";
    RedrawWindow(hwndCanvas, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    PumpWithShortcutsUntil([&] { return !GetUpdateRect(hwndCanvas, nullptr, FALSE); });
    Capture redrawn;
    EXPECT_TRUE(PumpWithShortcutsUntil([&] {
        redrawn = CaptureVScrollBar(hwndCanvas);
        return redrawn.px == barAfter.px;
    })) << "the scroll bar on screen was out of date";
}

} // namespace

// Page Down held down: the keys that queue up while the window works all
// move the document before it paints, so the canvas never shows the places
// in between; once in place it paints again only as the pages on screen
// arrive (however the renders fall on a busy machine). The scroll bar,
// drawn with the canvas instead of at each key, shows the final place once
// the window is idle.
TEST_F(CanvasKeyboardTest, QueuedPageDownsMoveTheDocumentWithFewPaints) {
    SavedScrollSettings saved;
    ViewSettings()->SmoothScroll = false;
    MainWindow* win = LoadFortyPagesInFront("tessary-held-pagedown.pdf");
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    ASSERT_TRUE(PumpUntil([&] { return CanvasHasNothingToPaint(win); }));
    Capture barBefore = CaptureVScrollBar(win->hwndCanvas);

    constexpr int kKeys = 12;
    int expectedY = dm->GetViewPort().y + kKeys * VScrollPage(win);
    ASSERT_LT(expectedY + dm->GetViewPort().dy, dm->GetCanvasSize().dy) << "the document is too short";
    PaintRecorder painted(win->hwndCanvas, dm);
    TypeEach(std::vector<WORD>(kKeys, VK_NEXT));
    ASSERT_TRUE(PumpWithShortcutsUntil([&] {
        return dm->GetViewPort().y == expectedY && CanvasHasNothingToPaint(win);
    })) << dm->GetViewPort().y << " != " << expectedY;
    ASSERT_GE(painted.paintedAtY.size(), 1u);
    for (int y : painted.paintedAtY) {
        EXPECT_EQ(expectedY, y) << "the canvas painted a place on the way";
    }
    // the first paint, then each page on screen as its preview and its
    // render come in
    int shownPages = 0;
    for (int i = 1; i <= dm->PageCount(); i++) {
        shownPages += dm->PageVisible(i) ? 1 : 0;
    }
    EXPECT_LE(painted.paintedAtY.size(), 1u + 2 * shownPages);

    int page = dm->CurrentPageNo();
    EXPECT_GT(page, 1);
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return WindowTextUtf8(win->hwndPageEdit) == std::to_string(page); }))
        << WindowTextUtf8(win->hwndPageEdit);
    EXPECT_EQ(expectedY, GetScrollPos(win->hwndCanvas, SB_VERT));

    ExpectTheBarMovedAndUpToDate(win->hwndCanvas, barBefore);
}

namespace {

// What the canvas draws once scrolled: its paints and the paints of its
// frame, where its scroll bars are drawn; with a page box, what that box
// showed as the canvas began its first paint; and, against the canvas's
// drawing before the keys, which paint first changed it and whether the
// frame was drawn in that paint before the pages left the buffer
class FramePaintRecorder {
  public:
    explicit FramePaintRecorder(HWND hwnd, HWND pageEdit = nullptr) : hwnd(hwnd), pageEdit(pageEdit) {
        gRecorder = this;
        prevProc = (WNDPROC)SetWindowLongPtrW(hwnd, GWLP_WNDPROC, (LONG_PTR)Proc);
    }
    ~FramePaintRecorder() {
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, (LONG_PTR)prevProc);
        gRecorder = nullptr;
    }
    // read by the thread that holds the document
    std::atomic<int> paints{0};
    // counted from the first scroll on: what the keys made it draw
    int framePaints = 0;
    // the paint (0 = the first) during which the frame was first drawn,
    // and the paint that first changed the canvas's drawing; -1 for none
    int paintOfFirstFrame = -1;
    int paintThatChangedThePages = -1;
    // the canvas's drawing was still the old one when the frame was first drawn
    bool oldPagesAtFirstFrame = false;
    bool scrolled = false;
    std::string pageBoxAtFirstPaint;

    // records from now on (a jump that is no scroll)
    void StartNow() {
        scrolled = true;
        pagesBefore = CaptureClientDrawing(hwnd);
    }

  private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        FramePaintRecorder* r = gRecorder;
        if (msg == WM_VSCROLL && !r->scrolled) {
            r->StartNow();
        }
        if (msg == WM_NCPAINT && r->scrolled) {
            if (r->framePaints == 0 && r->inPaint) {
                r->paintOfFirstFrame = r->paints;
                r->oldPagesAtFirstFrame = CaptureClientDrawing(hwnd).px == r->pagesBefore.px;
            }
            r->framePaints++;
        }
        if (msg == WM_PAINT && r->scrolled && r->paints == 0 && r->pageEdit) {
            r->pageBoxAtFirstPaint = WindowTextUtf8(r->pageEdit);
        }
        r->inPaint |= msg == WM_PAINT;
        LRESULT res = CallWindowProcW(r->prevProc, hwnd, msg, wp, lp);
        if (msg == WM_PAINT && r->scrolled) {
            r->inPaint = false;
            if (r->paintThatChangedThePages < 0 && CaptureClientDrawing(hwnd).px != r->pagesBefore.px) {
                r->paintThatChangedThePages = r->paints;
            }
            r->paints++;
        }
        return res;
    }
    static inline FramePaintRecorder* gRecorder = nullptr;
    HWND hwnd;
    HWND pageEdit;
    Capture pagesBefore;
    bool inPaint = false;
    WNDPROC prevProc = nullptr;
};

// The bar was drawn in the paint that first changed the pages, before the
// pages left the canvas's buffer: both reach the screen at once.
void ExpectTheBarDrawnWithTheNewPages(const FramePaintRecorder& r) {
    EXPECT_GE(r.paintThatChangedThePages, 0) << "no paint changed the pages";
    EXPECT_EQ(r.paintThatChangedThePages, r.paintOfFirstFrame)
        << "the bar was first drawn in paint " << r.paintOfFirstFrame << " (-1: outside a paint), the pages "
        << "changed in paint " << r.paintThatChangedThePages;
    EXPECT_TRUE(r.oldPagesAtFirstFrame) << "the pages left the buffer before the bar was drawn";
}

} // namespace

// Page Down to pages that are not rendered yet: the canvas paints at once
// and again as their renders arrive, but draws its scroll bar only once,
// with the paint that first shows the new place. What the user sees in the
// end is the same: the page, its number and the bar at its place.
TEST_F(CanvasKeyboardTest, PageDownDrawsTheScrollBarOnceWhateverRendersFollow) {
    SavedScrollSettings saved;
    ViewSettings()->SmoothScroll = false;
    MainWindow* win = LoadFortyPagesInFront("tessary-pagedown-paints.pdf");
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    auto nothingDue = [&] { return CanvasHasNothingToPaint(win); };
    ASSERT_TRUE(PumpUntil([&] { return IsThumbRendered(win, 1) && nothingDue(); }));
    Capture barBefore = CaptureVScrollBar(win->hwndCanvas);

    // two pages down from the first screen, past the pages rendered ahead
    int expectedY = dm->GetViewPort().y + 2 * VScrollPage(win);
    FramePaintRecorder painted(win->hwndCanvas);
    std::atomic<bool> typed{false};
    {
        // the renders of the new screen wait until the canvas painted there
        HeldDocument held(AsEngineMupdf(dm->GetEngine()), [&] { return typed && painted.paints > 0; });
        // what arrived before the hold is drawn before the keys
        ASSERT_TRUE(PumpUntil(nothingDue));
        typed = true;
        TypeEach(std::vector<WORD>(2, VK_NEXT));
        ASSERT_TRUE(PumpWithShortcutsUntil([&] { return dm->GetViewPort().y == expectedY && painted.paints > 0; }))
            << dm->GetViewPort().y << " != " << expectedY;
    }
    int page = dm->CurrentPageNo();
    ASSERT_GT(page, 2);
    ASSERT_TRUE(PumpWithShortcutsUntil([&] {
        return painted.paints >= 2 && painted.framePaints >= 1 && nothingDue();
    })) << "no render came in after the first paint at the new place, or the bar was never drawn";
    EXPECT_EQ(1, painted.framePaints) << "the scroll bar was drawn at " << painted.framePaints << " of "
                                      << painted.paints << " paints";
    ExpectTheBarDrawnWithTheNewPages(painted);
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return WindowTextUtf8(win->hwndPageEdit) == std::to_string(page); }))
        << WindowTextUtf8(win->hwndPageEdit);
    EXPECT_EQ(expectedY, GetScrollPos(win->hwndCanvas, SB_VERT));
    ExpectTheBarMovedAndUpToDate(win->hwndCanvas, barBefore);
}

// The new place is painted before the page box takes the new number (slow
// under Wine: it would go to the screen first and hold the page back), for
// Page Down and End alike; the scroll bar is drawn in the same paint, before
// the pages leave the canvas's buffer, so that both reach the screen at once
// (Wine puts a window on the screen at EndPaint, or at another DC's first
// drawing when the window's last flush is old: a bar drawn after the pages
// came a few ms after them, a bar drawn after the paint tens of ms).
// The box and the bar still end up showing the page.
TEST_F(CanvasKeyboardTest, JumpsDrawTheScrollBarWithThePagesBeforeThePageBox) {
    SavedScrollSettings saved;
    ViewSettings()->SmoothScroll = false;
    for (WORD key : {VK_NEXT, VK_END}) {
        SCOPED_TRACE(key == VK_END ? "End" : "Page Down");
        const char* name = key == VK_END ? "tessary-end-chrome.pdf" : "tessary-pagedown-chrome.pdf";
        MainWindow* win = LoadFortyPagesInFront(name);
        ASSERT_NE(nullptr, win);
        DisplayModel* dm = win->AsFixed();
        auto nothingDue = [&] { return CanvasHasNothingToPaint(win); };
        // a render arriving after the keys' start would change the pages first
        ASSERT_TRUE(PumpUntil([&] { return RenderThreadIdle() && nothingDue(); }));
        std::string before = WindowTextUtf8(win->hwndPageEdit);
        Capture barBefore = CaptureVScrollBar(win->hwndCanvas);
        int pageBefore = dm->CurrentPageNo();

        FramePaintRecorder recorded(win->hwndCanvas, win->hwndPageEdit);
        recorded.StartNow();
        TypeEach(std::vector<WORD>(1, key));
        ASSERT_TRUE(PumpWithShortcutsUntil([&] { return dm->CurrentPageNo() != pageBefore && recorded.paints > 0; }))
            << "the key did not reach another page";
        int page = dm->CurrentPageNo();
        EXPECT_EQ(before, recorded.pageBoxAtFirstPaint) << "the page box changed before the canvas painted";
        EXPECT_TRUE(PumpWithShortcutsUntil([&] {
            bool boxFollowed = WindowTextUtf8(win->hwndPageEdit) == std::to_string(page);
            return boxFollowed && recorded.framePaints > 0 && nothingDue();
        })) << WindowTextUtf8(win->hwndPageEdit) << ", scroll bar drawn " << recorded.framePaints << " times";
        ExpectTheBarDrawnWithTheNewPages(recorded);
        ExpectTheBarMovedAndUpToDate(win->hwndCanvas, barBefore);
    }
}

// The page box and the panes follow a jump once its pages are drawn: under
// Wine they take the UI thread for tens of milliseconds, which the paint of
// a page arriving meanwhile and the render beside it need. Pages that take
// long do not hold them back beyond kChromeWaitsForPagesMs: with the
// document held, the box follows after that bound, without the pages.
TEST_F(CanvasKeyboardTest, ThePageBoxWaitsForThePagesOfAJumpWithinABound) {
    SavedScrollSettings saved;
    ViewSettings()->SmoothScroll = false;
    MainWindow* win = LoadFortyPagesInFront("tessary-end-box-waits.pdf");
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    auto nothingDue = [&] { return CanvasHasNothingToPaint(win); };
    ASSERT_TRUE(PumpUntil([&] { return RenderThreadIdle() && nothingDue(); }));
    std::string before = WindowTextUtf8(win->hwndPageEdit);
    FramePaintRecorder recorded(win->hwndCanvas);
    std::atomic<bool> boxFollowed{false};
    DWORD waitedMs = 0;
    int paintsBeforeTheBox = 0;
    {
        HeldDocument held(AsEngineMupdf(dm->GetEngine()), [&] { return boxFollowed.load(); });
        recorded.StartNow();
        DWORD typedAt = GetTickCount();
        TypeEach(std::vector<WORD>(1, VK_END));
        ASSERT_TRUE(PumpWithShortcutsUntil([&] {
            boxFollowed = WindowTextUtf8(win->hwndPageEdit) != before;
            return boxFollowed.load();
        })) << "the page box did not follow while the pages waited";
        waitedMs = GetTickCount() - typedAt;
        paintsBeforeTheBox = recorded.paints;
    }
    EXPECT_GT(paintsBeforeTheBox, 0) << "the page box changed before the canvas painted";
    // a tick of slack: GetTickCount may be read a tick late at the key
    EXPECT_GE(waitedMs + 16, kChromeWaitsForPagesMs) << "the page box followed while every page still waited";
    int page = dm->CurrentPageNo();
    EXPECT_EQ(dm->PageCount(), page);
    EXPECT_TRUE(PumpWithShortcutsUntil([&] {
        return WindowTextUtf8(win->hwndPageEdit) == std::to_string(page) && RenderThreadIdle() && nothingDue();
    })) << WindowTextUtf8(win->hwndPageEdit);
}

// A paint never waits for the page records: with a page loading (the
// records held) a Page Down to pages drawn ahead paints them at once, and
// their annotation lists are copied by a later paint. The paint used to
// wait for the records up to the pointer's limit.
TEST_F(CanvasKeyboardTest, PaintingPagesDrawnAheadDoesNotWaitForThePageRecords) {
    SavedScrollSettings saved;
    ViewSettings()->SmoothScroll = false;
    MainWindow* win = LoadFortyPagesInFront("tessary-paint-no-wait.pdf");
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    EngineMupdf* engine = AsEngineMupdf(dm->GetEngine());
    auto nothingDue = [&] { return CanvasHasNothingToPaint(win); };
    int lastShown = 0;
    for (int p = 1; p <= dm->PageCount(); p++) {
        lastShown = dm->PageVisible(p) ? p : lastShown;
    }
    ASSERT_TRUE(PumpUntil([&] {
        return RenderThreadIdle() && nothingDue() && gRenderCache->Exists(dm, lastShown + 1, dm->GetRotation());
    })) << "page " << lastShown + 1 << " was not drawn ahead";
    int y = dm->GetViewPort().y;
    FramePaintRecorder painted(win->hwndCanvas);
    {
        std::atomic<bool> done{false};
        HeldDocument held(engine, [&] { return done.load(); });
        TypeEach(std::vector<WORD>(1, VK_NEXT));
        bool paintedThere = PumpWithShortcutsUntil([&] { return dm->GetViewPort().y != y && painted.paints > 0; });
        done = true;
        ASSERT_TRUE(paintedThere);
    }
    EXPECT_FALSE(engine->lookupWaitRanOut) << "a paint waited for the page records";
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return RenderThreadIdle() && nothingDue(); }));
}

// On a long document a Page Down moves the scroll bar's thumb by less than
// a pixel: the bar is not drawn again for it (drawing it is slow under
// Wine), yet what it shows stays what a full redraw shows. The first key,
// which enables the bar's up arrow, draws it.
TEST_F(CanvasKeyboardTest, APageDownThatLeavesTheScrollBarAsItWasDoesNotDrawIt) {
    SavedScrollSettings saved;
    ViewSettings()->SmoothScroll = false;
    MainWindow* win = LoadShown(WriteDoc("tessary-long-pagedown.pdf", std::vector<std::string>(3000, "line")));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(ForegroundFrame(win));
    DisplayModel* dm = win->AsFixed();
    // a key whose pages still render leaves its bar for the paint that shows them
    auto nothingDue = [&] {
        return CanvasHasNothingToPaint(win) && !win->canvasScrollBarsUndrawn;
    };
    ASSERT_TRUE(PumpUntil(nothingDue));
    Capture barBefore = CaptureVScrollBar(win->hwndCanvas);
    FramePaintRecorder recorded(win->hwndCanvas);
    recorded.StartNow();
    constexpr int kKeys = 6;
    for (int k = 0; k < kKeys; k++) {
        int y = dm->GetViewPort().y;
        TypeEach(std::vector<WORD>(1, VK_NEXT));
        ASSERT_TRUE(PumpWithShortcutsUntil([&] { return dm->GetViewPort().y != y && nothingDue(); })) << "key " << k;
    }
    EXPECT_GE(recorded.framePaints, 1) << "the up arrow was never drawn enabled";
    EXPECT_LE(recorded.framePaints, kKeys / 2) << "the bar was drawn at " << recorded.framePaints << " of " << kKeys
                                               << " keys";
    ExpectTheBarMovedAndUpToDate(win->hwndCanvas, barBefore);
}

namespace {

LRESULT CALLBACK PlainWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(hwnd, msg, wp, lp);
}

Capture BarAsDrawn(HWND hwnd, int bar);

// What the system draws for a window's bar: a window of its size and place,
// over it, with the same bar, the same theme and the same scroll position,
// drawn by the system alone.
Capture SystemDrawnBarLike(HWND hwndOurs, int bar) {
    static ATOM cls = [] {
        WNDCLASSEXW wc = {sizeof(wc)};
        wc.lpfnWndProc = PlainWndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TessaryTestPlainBarWindow";
        wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
        return RegisterClassExW(&wc);
    }();
    RECT rc;
    GetWindowRect(hwndOurs, &rc);
    DWORD style = WS_POPUP | (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL);
    HWND ref = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST, MAKEINTATOM(cls), nullptr, style,
                               rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    // the canvas's bar has the file manager's look, as in the program (the
    // thumbnails pane's is the plain one, the same under the themes here)
    if (DynSetWindowTheme) {
        DynSetWindowTheme(ref, L"Explorer", nullptr);
    }
    SCROLLINFO si = {sizeof(si), SIF_ALL};
    GetScrollInfo(hwndOurs, bar, &si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    SetScrollInfo(ref, bar, &si, FALSE);
    ShowWindow(ref, SW_SHOWNOACTIVATE);
    RedrawWindow(ref, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    PumpUntil([&] { return !GetUpdateRect(ref, nullptr, FALSE); });
    Capture c = BarAsDrawn(ref, bar);
    DestroyWindow(ref);
    return c;
}

// What the window holds of its bar: what was drawn into it, whether or not
// Wine has put it on the screen yet (that comes at its next wait).
Capture BarAsDrawn(HWND hwnd, int bar) {
    SCROLLBARINFO sbi = {sizeof(sbi)};
    GetScrollBarInfo(hwnd, bar == SB_VERT ? OBJID_VSCROLL : OBJID_HSCROLL, &sbi);
    RECT win;
    GetWindowRect(hwnd, &win);
    OffsetRect(&sbi.rcScrollBar, -win.left, -win.top);
    HDC dc = GetWindowDC(hwnd);
    Capture c = CaptureDcRect(dc, sbi.rcScrollBar);
    ReleaseDC(hwnd, dc);
    return c;
}

// The window's bar, as the program drew it after the last move, is what the
// system draws for the same bar.
void ExpectBarAsTheSystemDrawsIt(HWND hwnd, int bar) {
    Capture ours = BarAsDrawn(hwnd, bar);
    Capture system = SystemDrawnBarLike(hwnd, bar);
    ASSERT_FALSE(ours.px.empty());
    if (ours.px != system.px) {
        SaveCaptureBmp(ours, "tessary-bar-ours.bmp");
        SaveCaptureBmp(system, "tessary-bar-system.bmp");
        ADD_FAILURE() << "the bar differs from the system's (tessary-bar-ours.bmp, tessary-bar-system.bmp)";
    }
}

// one page as wide as a banner: zoomed in, only the horizontal bar shows
std::string BannerPdf() {
    return AssemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1000 40] >>"});
}

} // namespace

// The canvas copies its scroll bar from theme parts it drew once, the thumb
// put in its place for each move: after each key that moves the document
// (a zoom among them, which gives the thumb another length), the bar on the
// screen is what the system draws for the same bar, pixel for pixel, for the
// vertical bar and the horizontal one.
TEST_F(CanvasKeyboardTest, TheScrollBarCopiedFromItsPartsIsWhatTheSystemDraws) {
    if (!dynamic::IsAppThemed()) {
        GTEST_SKIP() << "no visual theme: the system draws the canvas's bars itself";
    }
    SavedScrollSettings saved;
    ViewSettings()->SmoothScroll = false;
    struct Case {
        const char* name;
        std::string path;
        float zoom;
        int bar;
        std::vector<std::vector<WORD>> keys;
    };
    const Case cases[] = {
        {"vertical", WriteDoc("tessary-bar-looks.pdf", std::vector<std::string>(40, "line")), 0.f, SB_VERT,
         {{VK_NEXT}, {VK_NEXT}, {VK_CONTROL, VK_SUBTRACT}, {VK_END}, {VK_HOME}}},
        {"horizontal", WriteRaw("tessary-bar-looks-wide.pdf", BannerPdf()), 400.f, SB_HORZ,
         {{VK_SHIFT, VK_RIGHT}, {VK_SHIFT, VK_RIGHT}, {VK_SHIFT, VK_LEFT}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow* win = LoadShown(c.path);
        ASSERT_NE(nullptr, win);
        DisplayModel* dm = win->AsFixed();
        if (c.zoom > 0) {
            SmartZoom(win, c.zoom, nullptr, false);
        }
        ASSERT_TRUE(ForegroundFrame(win));
        // a part under the mouse is drawn hot, by the system: the mouse is
        // over the page
        RECT canvas;
        GetWindowRect(win->hwndCanvas, &canvas);
        SetCursorPos(canvas.left + 20, canvas.top + 20);
        LONG style = GetWindowLongW(win->hwndCanvas, GWL_STYLE);
        ASSERT_EQ(c.bar == SB_VERT, (style & WS_VSCROLL) != 0);
        ASSERT_EQ(c.bar == SB_HORZ, (style & WS_HSCROLL) != 0);
        for (size_t k = 0; k < c.keys.size(); k++) {
            SCOPED_TRACE(k);
            Point at = dm->GetViewPort().TL();
            Type(c.keys[k]);
            ASSERT_TRUE(PumpWithShortcutsUntil([&] {
                return dm->GetViewPort().TL() != at && CanvasHasNothingToPaint(win) && !win->canvasScrollBarsUndrawn;
            }));
            ExpectBarAsTheSystemDrawsIt(win->hwndCanvas, c.bar);
            ASSERT_NE(nullptr, win->scrollBarParts) << "the canvas's bar was not copied from its parts";
            // the thumbnails pane beside it follows the page with a bar of
            // its own, drawn the same way
            if (c.bar == SB_VERT) {
                ASSERT_TRUE(win->hwndThumbs && IsWindowVisible(win->hwndThumbs));
                ExpectBarAsTheSystemDrawsIt(win->hwndThumbs, SB_VERT);
            }
        }
        DestroyWindow(win->hwndFrame);
    }
}

namespace {
// renders of pages ahead the render thread had started when the canvas's
// first paint after the key began; -1 before it (thumbnails are left out:
// the pane may ask for one of its own at any time)
std::atomic<int> gPagesAheadAtFirstPaint{-1};

LRESULT CALLBACK RecordFirstPaint(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    if (msg == WM_PAINT && gPagesAheadAtFirstPaint < 0) {
        gPagesAheadAtFirstPaint = gRenderCache->pagesAheadStarted.load();
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

// the render cache's longest hold for the test's time
struct LongOffScreenHold {
    DWORD saved = gRenderCache->offScreenHoldMaxMs;
    LongOffScreenHold() {
        // a loaded machine may take long to paint: the hold must not end first
        gRenderCache->offScreenHoldMaxMs = 60000;
    }
    ~LongOffScreenHold() {
        gRenderCache->offScreenHoldMaxMs = saved;
    }
};
} // namespace

// A Page Down onto pages drawn ahead paints at once, and the pages it
// brings next to the screen are drawn after that paint: drawn during it,
// they took the cores the paint and Wine under it need, and the new place
// reached the screen later.
TEST_F(CanvasKeyboardTest, APageDownIsPaintedBeforeAnyPageOffTheScreenIsDrawn) {
    SavedScrollSettings saved;
    ViewSettings()->SmoothScroll = false;
    MainWindow* win = LoadFortyPagesInFront("tessary-pagedown-offscreen.pdf");
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(PumpUntil([&] { return RenderThreadIdle() && CanvasHasNothingToPaint(win); }));
    LongOffScreenHold hold;
    int before = gRenderCache->pagesAheadStarted;
    gPagesAheadAtFirstPaint = -1;
    ASSERT_TRUE(SetWindowSubclass(win->hwndCanvas, RecordFirstPaint, 1, 0));
    TypeEach(std::vector<WORD>(1, VK_NEXT));
    bool painted = PumpWithShortcutsUntil([&] { return gPagesAheadAtFirstPaint >= 0; });
    RemoveWindowSubclass(win->hwndCanvas, RecordFirstPaint, 1);
    ASSERT_TRUE(painted) << "the canvas did not paint after the key";
    EXPECT_EQ(before, gPagesAheadAtFirstPaint) << "a page ahead was drawn before the new place was painted";
    EXPECT_TRUE(PumpUntil([&] { return gRenderCache->pagesAheadStarted > before && RenderThreadIdle(); }))
        << "the pages next to the new place were not drawn after the paint";
}

namespace {

// the pages of the tiles queued in the render cache, oldest first
std::vector<int> QueuedTilePages() {
    std::vector<int> pages;
    EnterCriticalSection(gRenderCache->requestAccess);
    for (int i = 0; i < gRenderCache->requestCount; i++) {
        const PageRenderRequest& req = gRenderCache->requests[i];
        if (!req.renderCb && !req.readElementsOnly) {
            pages.push_back(req.pageNo);
        }
    }
    LeaveCriticalSection(gRenderCache->requestAccess);
    return pages;
}

// the page of the tile the render thread draws now, 0 when none
int TileBeingRendered() {
    EnterCriticalSection(gRenderCache->requestAccess);
    PageRenderRequest* cur = gRenderCache->curReq;
    int pageNo = cur && !cur->renderCb && !cur->readElementsOnly ? cur->pageNo : 0;
    LeaveCriticalSection(gRenderCache->requestAccess);
    return pageNo;
}

// the pages whose tiles the render thread drew, in the order the log tells
std::vector<int> TilesRenderedIn(const std::string& log) {
    const std::string mark = "RenderThread: page ";
    std::vector<int> pages;
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        std::string line = log.substr(at, log.find('\n', at) - at);
        if (line.find("(thumbnail)") == std::string::npos && line.find(" aborted") == std::string::npos) {
            pages.push_back(atoi(line.c_str() + mark.size()));
        }
    }
    return pages;
}

} // namespace

// The render thread takes the newest request. In single page view, with
// page 3 drawn ahead of page 2 (and waiting for its document), two Page
// Downs ask for page 4, now shown, and then for page 5 beside it: page 5 is
// drawn before page 4.
TEST_F(CanvasKeyboardTest, PagesAskedForWhileARenderRunsAreDrawnNewestFirst) {
    MainWindow* win = LoadShown(WriteDoc("tessary-newest-first.pdf", std::vector<std::string>(8, "words")));
    ASSERT_NE(nullptr, win);
    // The thumbnails pane asks for its pictures one at a time, each from a
    // timer after the last came back, so the render thread looks idle
    // between two of them: on a busy machine the next one was asked for
    // after the Page Down, taken before page 3 as the newest request, and
    // waited for the held document in its place. The pane is closed the way
    // a user closes it, so that only the view asks for pages here.
    if (win->thumbsVisible) {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleThumbs, 0);
    }
    ASSERT_FALSE(win->thumbsVisible);
    ASSERT_TRUE(ForegroundFrame(win));
    DisplayModel* dm = win->AsFixed();
    // a whole page to a screen: a Page Down shows the next one
    win->ctrl->SetDisplayMode(DisplayMode::SinglePage, false);
    win->ctrl->SetZoomVirtual(kZoomFitPage, nullptr);
    // page 2 drawn ahead at the zoom it is shown at: a frame laid out anew
    // meanwhile (a busy machine's window manager may do so late) changes the
    // zoom, and page 2 would be drawn again before page 3
    auto page2Ahead = [&] { return gRenderCache->Exists(dm, 2, dm->GetRotation(), dm->GetZoomReal(2)); };
    ASSERT_TRUE(PumpUntil([&] { return RenderThreadIdle() && CanvasHasNothingToPaint(win) && page2Ahead(); }))
        << "page 2 was not drawn ahead";
    ASSERT_EQ(1, dm->CurrentPageNo());
    size_t logFrom = LogSize();
    std::vector<int> queued;
    bool held3 = false;
    bool shown4 = false;
    int pageWhileHeld = 0, renderedWhileHeld = 0;
    // page 3 waits for its document as long as the test holds it: on a
    // loaded machine it must not be taken for a render that never ends
    DWORD savedAllowance = gRenderCache->preemptAfterMs;
    gRenderCache->preemptAfterMs = kHoldLimitMs;
    {
        std::atomic<bool> release{false};
        HeldDocument held(AsEngineMupdf(dm->GetEngine()), [&] { return release.load(); });
        TypeEach(std::vector<WORD>(1, VK_NEXT));
        held3 = PumpWithShortcutsUntil([&] { return TileBeingRendered() == 3; });
        pageWhileHeld = dm->CurrentPageNo();
        renderedWhileHeld = TileBeingRendered();
        if (held3) {
            TypeEach(std::vector<WORD>(2, VK_NEXT));
            shown4 = PumpWithShortcutsUntil([&] { return dm->CurrentPageNo() == 4 && CanvasHasNothingToPaint(win); });
            queued = QueuedTilePages();
        }
        release = true;
    }
    gRenderCache->preemptAfterMs = savedAllowance;
    ASSERT_TRUE(held3) << "page 3 was not drawn ahead of page 2; on page " << pageWhileHeld
                       << ", the render thread at page " << renderedWhileHeld << "\n"
                       << LogSince(logFrom);
    ASSERT_TRUE(shown4) << dm->CurrentPageNo();
    // page 5 was asked for last
    EXPECT_EQ((std::vector<int>{4, 5}), queued);
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return RenderThreadIdle() && CanvasHasNothingToPaint(win); }));
    EXPECT_EQ((std::vector<int>{3, 5, 4}), TilesRenderedIn(LogSince(logFrom))) << LogSince(logFrom);
}

namespace {

// n pages of 600 x 300, each filled with a shade of blue
std::string LowPagesPdf(int n) {
    std::string kids;
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    for (int i = 0; i < n; i++) {
        int page = 3 + 2 * i;
        kids += std::to_string(page) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 300] /Contents " +
                          std::to_string(page + 1) + " 0 R >>");
        std::string body = "0 0." + std::to_string(i % 10) + " 1 rg 20 20 560 260 re f\n";
        objects.push_back("<< /Length " + std::to_string(body.size()) + " >>\nstream\n" + body + "endstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>";
    return AssemblePdf(objects);
}

} // namespace

// Wide pages of half a page's height show several to a screen: the pages on
// screen and the one right below them are drawn, and none further down,
// though the next screen would show it.
TEST_F(CanvasKeyboardTest, OnlyThePagesOnScreenAndTheOneBelowAreDrawn) {
    MainWindow* win = LoadShown(WriteRaw("tessary-low-pages.pdf", LowPagesPdf(8)));
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    ASSERT_TRUE(PumpUntil([&] { return RenderThreadIdle() && CanvasHasNothingToPaint(win); }));
    int last = 0;
    for (int p = 1; p <= dm->PageCount(); p++) {
        last = dm->PageVisible(p) ? p : last;
    }
    ASSERT_TRUE(dm->PageVisible(1));
    ASSERT_LT(last + 2, dm->PageCount());
    Rect view = dm->GetViewPort();
    ASSERT_LT(dm->GetPageInfo(last + 2)->pos.y, view.y + 2 * view.dy) << "the next screen shows no page after the one below";
    for (int p = 1; p <= dm->PageCount(); p++) {
        EXPECT_EQ(p <= last + 1, gRenderCache->Exists(dm, p, dm->GetRotation())) << "page " << p << " of " << last
                                                                                  << " on screen";
    }
}
