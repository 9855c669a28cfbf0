// The toolbar as a user meets it: the icons of the first frame (rendered on
// a thread while start-up makes the frame) are the icons every frame draws,
// a button tells its command and shortcut when the pointer rests on it, and
// the buttons' states follow the page, the find box and the view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../engines/RenderedPixels.h"
#include "DocWindowTest.h"
#include "base/WinUtil.h"
#include "core/GlobalPrefs.h"
#include "core/Permissions.h"
#include "core/SettingsFile.h"
#include "core/SettingsStructs.h"
#include "core/UiFonts.h"
#include "base/StrUtil.h"
#include "ui/commands/CustomCommands.h"
#include "view/ViewSettings.h"
#include "ui/menus/CommandIds.h"
#include "ui/toolbar/Toolbar.h"
#include "ui/chrome/Theme.h"
#include "DialogTestUtil.h"
#include "KeyboardInput.h"

#include <commctrl.h>
#include <uxtheme.h>

namespace {

// the pixels of a toolbar's image list (all icons, as the list keeps them),
// with the icon size; empty when it has none
struct ToolbarImages {
    int iconDx = 0;
    int count = 0;
    std::vector<u32> pixels;
};

ToolbarImages ReadToolbarImages(HWND hwndTb) {
    ToolbarImages res;
    auto list = (HIMAGELIST)SendMessageW(hwndTb, TB_GETIMAGELIST, 0, 0);
    int dy = 0;
    IMAGEINFO info{};
    if (!list || !ImageList_GetIconSize(list, &res.iconDx, &dy) || !ImageList_GetImageInfo(list, 0, &info)) {
        return res;
    }
    res.count = ImageList_GetImageCount(list);
    BITMAP bm{};
    GetObjectW(info.hbmImage, sizeof(bm), &bm);
    res.pixels = PixelsOfHbitmap(info.hbmImage, bm.bmWidth, bm.bmHeight);
    return res;
}

int OpaquePixels(const ToolbarImages& images) {
    int n = 0;
    for (u32 px : images.pixels) {
        n += (px >> 24) == 0xff ? 1 : 0;
    }
    return n;
}

class ToolbarTest : public DocWindowTest {};

} // namespace

// The icons rendered ahead serve the first frame only when they are of its
// size and colours; either way its toolbar shows what a frame that renders
// its own shows.
TEST_F(ToolbarTest, TheFirstFramesIconsAreTheIconsEveryFrameDraws) {
    struct Case {
        const char* what;
        // the toolbar size the settings have once the frame is made (0: as
        // when the icons were started)
        int toolbarSizeAtFrame;
    };
    const Case cases[] = {
        {"settings unchanged", 0},
        {"toolbar size changed meanwhile", 32},
    };
    GlobalPrefs* prefs = ViewSettings();
    int prevSize = prefs->ToolbarSize;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartRenderingToolbarIconsAhead();
        if (c.toolbarSizeAtFrame) {
            prefs->ToolbarSize = c.toolbarSizeAtFrame;
        }
        MainWindow* first = CreateAndShowMainWindow();
        ASSERT_NE(nullptr, first);
        // made with nothing rendered ahead
        MainWindow* later = CreateAndShowMainWindow();
        ASSERT_NE(nullptr, later);
        ToolbarImages a = ReadToolbarImages(first->hwndToolbar);
        ToolbarImages b = ReadToolbarImages(later->hwndToolbar);
        prefs->ToolbarSize = prevSize;
        EXPECT_EQ(kTbBuiltInButtons, a.count);
        if (c.toolbarSizeAtFrame) {
            EXPECT_EQ(c.toolbarSizeAtFrame, a.iconDx);
        }
        EXPECT_EQ(b.iconDx, a.iconDx);
        EXPECT_GT(OpaquePixels(a), 16 * a.iconDx) << "the icons are not drawn";
        EXPECT_TRUE(a.pixels == b.pixels) << "the first frame's icons differ from a later frame's";
        DestroyWindow(later->hwndFrame);
        DestroyWindow(first->hwndFrame);
    }
}

// Resting the pointer on a button shows its tooltip: the command's name and
// its shortcut.
TEST_F(ToolbarTest, AHoveredButtonTellsItsCommandAndShortcut) {
    MainWindow* win = LoadShown(WriteDoc("tessary-toolbar-tip.pdf", {"one", "two"}));
    ASSERT_NE(nullptr, win);
    HWND tb = win->hwndToolbar;
    auto tip = (HWND)SendMessageW(tb, TB_GETTOOLTIPS, 0, 0);
    ASSERT_NE(nullptr, tip);
    RECT r{};
    ASSERT_TRUE(SendMessageW(tb, TB_GETRECT, CmdGoToNextPage, (LPARAM)&r));
    POINT pt = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    POINT screen = pt;
    ClientToScreen(tb, &screen);
    SetForegroundWindow(win->hwndFrame);
    SetCursorPos(screen.x, screen.y);
    // the pointer's move over the button, as the system posts it
    PostMessageW(tb, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tip) != FALSE; })) << "no tooltip came up";
    std::string shown = HwndGetTextTemp(tip);
    EXPECT_EQ("Next Page (N)", shown);
}

namespace {

bool ButtonEnabled(MainWindow* win, int cmdId) {
    return SendMessageW(win->hwndToolbar, TB_ISBUTTONENABLED, cmdId, 0) != 0;
}

bool ButtonHidden(MainWindow* win, int cmdId) {
    return SendMessageW(win->hwndToolbar, TB_ISBUTTONHIDDEN, cmdId, 0) != 0;
}

bool ButtonChecked(MainWindow* win, int cmdId) {
    return SendMessageW(win->hwndToolbar, TB_ISBUTTONCHECKED, cmdId, 0) != 0;
}

// the toolbar messages that read or change buttons, and its paints
struct ToolbarTraffic {
    int buttonMessages = 0;
    int paints = 0;
};

LRESULT CALLBACK CountToolbarTraffic(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    auto* traffic = (ToolbarTraffic*)data;
    switch (msg) {
        case TB_GETBUTTON:
        case TB_GETSTATE:
        case TB_SETSTATE:
        case TB_SETBUTTONINFOW:
        case TB_HIDEBUTTON:
        case TB_ENABLEBUTTON:
            traffic->buttonMessages++;
            break;
        case WM_PAINT:
            traffic->paints++;
            break;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

constexpr UINT_PTR kTrafficSubclassId = 0x7e57;

} // namespace

// What the buttons say follows what the user does: the page keys move
// Previous and Next Page between enabled and disabled, text typed into the
// find box makes Find Next and Previous usable and erasing it takes that
// back, and the fit commands check their buttons.
TEST_F(ToolbarTest, ItsButtonsFollowThePageKeysTheFindBoxAndTheFitCommands) {
    MainWindow* win = LoadShown(WriteDoc("tessary-toolbar-states.pdf", {"one", "two", "three", "four"}));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(ForegroundFrame(win));
    EXPECT_FALSE(ButtonEnabled(win, CmdGoToPrevPage));
    EXPECT_TRUE(ButtonEnabled(win, CmdGoToNextPage));
    EXPECT_FALSE(ButtonEnabled(win, CmdFindNext));

    struct {
        WORD key;
        const char* page;
        bool prev;
        bool next;
    } pageKeys[] = {
        {VK_END, "4", true, false},
        {VK_HOME, "1", false, true},
        {VK_END, "4", true, false},
    };
    for (const auto& c : pageKeys) {
        TypeEach({c.key});
        ASSERT_TRUE(PumpWithShortcutsUntil([&] { return WindowTextUtf8(win->hwndPageEdit) == c.page; }))
            << "page box: " << WindowTextUtf8(win->hwndPageEdit) << ", wanted " << c.page;
        EXPECT_TRUE(PumpWithShortcutsUntil([&] {
            return ButtonEnabled(win, CmdGoToPrevPage) == c.prev && ButtonEnabled(win, CmdGoToNextPage) == c.next;
        })) << "on page " << c.page;
    }

    SetFocus(win->hwndFindEdit);
    TypeEach({'O', 'N', 'E'});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] {
        return WindowTextUtf8(win->hwndFindEdit) == "one" && ButtonEnabled(win, CmdFindNext) &&
               ButtonEnabled(win, CmdFindPrev);
    })) << "find box: '" << WindowTextUtf8(win->hwndFindEdit) << "'";
    TypeEach({VK_BACK, VK_BACK, VK_BACK});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] {
        return WindowTextUtf8(win->hwndFindEdit).empty() && !ButtonEnabled(win, CmdFindNext) &&
               !ButtonEnabled(win, CmdFindPrev);
    })) << "find box: '" << WindowTextUtf8(win->hwndFindEdit) << "'";

    // the fit commands as the View menu sends them
    ASSERT_TRUE(ForegroundFrame(win));
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdZoomFitPageAndSinglePage, 0);
    EXPECT_TRUE(PumpUntil([&] { return ButtonChecked(win, CmdZoomFitPageAndSinglePage); }));
    EXPECT_FALSE(ButtonChecked(win, CmdZoomFitWidthAndContinuous));
    PostMessageW(win->hwndFrame, WM_COMMAND, CmdZoomFitWidthAndContinuous, 0);
    EXPECT_TRUE(PumpUntil([&] {
        return ButtonChecked(win, CmdZoomFitWidthAndContinuous) && !ButtonChecked(win, CmdZoomFitPageAndSinglePage);
    }));
    // a page key after all that still finds the buttons where they are
    TypeEach({VK_HOME});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] {
        return WindowTextUtf8(win->hwndPageEdit) == "1" && !ButtonEnabled(win, CmdGoToPrevPage) &&
               ButtonEnabled(win, CmdGoToNextPage) && !ButtonEnabled(win, CmdFindNext);
    }));
}

namespace {

// a click of the real mouse in a window, at a fraction of its width
void ClickIn(HWND hwnd, int percentOfWidth) {
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    ClickAtScreenPoint({rc.left + (rc.right - rc.left) * percentOfWidth / 100, (rc.top + rc.bottom) / 2});
}

// the selection of an edit box as {start, end}
std::pair<DWORD, DWORD> EditSelection(HWND edit) {
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    return {start, end};
}

} // namespace

// The page and find boxes are entered for a new text: a click that gives a
// box the focus, or the focus coming from elsewhere, selects all of its text,
// while a click in a box that has the focus places the caret; Ctrl+Backspace
// deletes the word before the caret.
TEST_F(ToolbarTest, TheBoxesSelectTheirTextWhenEnteredAndCtrlBackspaceDeletesAWord) {
    MainWindow* win = LoadShown(WriteDoc("tessary-toolbar-boxes.pdf", {"one", "two", "three"}));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(ForegroundFrame(win));
    SetWindowTextW(win->hwndFindEdit, L"alpha beta gamma");
    const DWORD findLen = 16;
    for (HWND box : {win->hwndFindEdit, win->hwndPageEdit}) {
        SCOPED_TRACE(box == win->hwndFindEdit ? "find box" : "page box");
        DWORD len = (DWORD)GetWindowTextLengthW(box);
        ASSERT_GT(len, 0u);
        ASSERT_TRUE(ForegroundFrame(win));
        ClickIn(box, 50);
        EXPECT_TRUE(PumpWithShortcutsUntil([&] {
            return GetFocus() == box && EditSelection(box) == std::make_pair(0ul, len);
        })) << "a click that enters the box selects " << EditSelection(box).first << ".." << EditSelection(box).second;
        // away from the first click, which would make a double click
        ClickIn(box, 20);
        EXPECT_TRUE(PumpWithShortcutsUntil([&] {
            auto sel = EditSelection(box);
            return sel.first == sel.second;
        })) << "a click in the focused box places the caret";
        // the focus that comes from the frame, as a key gives it
        ASSERT_TRUE(ForegroundFrame(win));
        SetFocus(box);
        EXPECT_TRUE(PumpWithShortcutsUntil([&] { return EditSelection(box) == std::make_pair(0ul, len); }));
    }
    SetFocus(win->hwndFindEdit);
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return EditSelection(win->hwndFindEdit).second == findLen; }));
    SendMessageW(win->hwndFindEdit, EM_SETSEL, findLen, findLen);
    Type({VK_CONTROL, VK_BACK});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return WindowTextUtf8(win->hwndFindEdit) == "alpha beta "; }))
        << "find box: '" << WindowTextUtf8(win->hwndFindEdit) << "'";
}

// Over the page and find boxes the pointer is an I-beam while a document is
// shown (typing there goes somewhere) and the arrow once it is closed; an
// edit box elsewhere in the program keeps its own cursor.
TEST_F(ToolbarTest, TheBoxesShowAnIBeamOnlyWhileADocumentIsShown) {
    MainWindow* win = LoadShown(WriteDoc("tessary-toolbar-cursor.pdf", {"one", "two"}));
    ASSERT_NE(nullptr, win);
    auto cursorOver = [](HWND hwnd) {
        SetCursor(LoadCursorW(nullptr, IDC_CROSS));
        SendMessageW(hwnd, WM_SETCURSOR, (WPARAM)hwnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return GetCursor();
    };
    HCURSOR ibeam = LoadCursorW(nullptr, IDC_IBEAM);
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    for (bool withDocument : {true, false}) {
        SCOPED_TRACE(withDocument ? "with a document" : "without");
        if (!withDocument) {
            SendMessageW(win->hwndFrame, WM_COMMAND, CmdClose, 0);
            ASSERT_TRUE(PumpUntil([&] { return IsMainWindowValid(win) && !win->IsDocLoaded(); }));
        }
        EXPECT_EQ(withDocument ? ibeam : arrow, cursorOver(win->hwndPageEdit));
        EXPECT_EQ(withDocument ? ibeam : arrow, cursorOver(win->hwndFindEdit));
    }
    // the class cursor of every other edit box stays the I-beam
    HWND other = CreateWindowExW(0, L"Edit", L"", WS_CHILD, 0, 0, 50, 20, win->hwndFrame, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(ibeam, cursorOver(other));
    DestroyWindow(other);
}

// Paging within a document changes no button: the toolbar then gets no
// message about its buttons and is not painted again. Each such message is
// a trip through the system's window layer, and under Wine the refresh
// after every page change read all its buttons and repainted the toolbar.
TEST_F(ToolbarTest, APageChangeThatChangesNoButtonLeavesTheToolbarAlone) {
    std::vector<std::string> pages;
    for (int i = 1; i <= 8; i++) {
        pages.push_back("page " + std::to_string(i));
    }
    MainWindow* win = LoadShown(WriteDoc("tessary-toolbar-quiet.pdf", pages));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(ForegroundFrame(win));
    // off the first page, so that Previous Page is enabled already
    TypeEach({VK_NEXT});
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return WindowTextUtf8(win->hwndPageEdit) != "1"; }));
    ASSERT_TRUE(PumpWithShortcutsUntil([&] {
        return ButtonEnabled(win, CmdGoToPrevPage) && !GetUpdateRect(win->hwndToolbar, nullptr, FALSE);
    }));
    std::string before = WindowTextUtf8(win->hwndPageEdit);

    ToolbarTraffic traffic;
    ASSERT_TRUE(SetWindowSubclass(win->hwndToolbar, CountToolbarTraffic, kTrafficSubclassId, (DWORD_PTR)&traffic));
    TypeEach({VK_NEXT});
    bool moved = PumpWithShortcutsUntil([&] { return WindowTextUtf8(win->hwndPageEdit) != before; });
    // what the page change left to paint is painted
    PumpWithShortcutsUntil([&] {
        return !GetUpdateRect(win->hwndToolbar, nullptr, FALSE) && !GetUpdateRect(win->hwndCanvas, nullptr, FALSE);
    });
    RemoveWindowSubclass(win->hwndToolbar, CountToolbarTraffic, kTrafficSubclassId);
    ASSERT_TRUE(moved) << "Page Down did not leave page " << before;
    ASSERT_NE("8", WindowTextUtf8(win->hwndPageEdit)) << "the last page changes Next Page";
    EXPECT_EQ(0, traffic.buttonMessages);
    EXPECT_EQ(0, traffic.paints);
    EXPECT_TRUE(ButtonEnabled(win, CmdGoToPrevPage));
    EXPECT_TRUE(ButtonEnabled(win, CmdGoToNextPage));
}

// A toolbar is made in the state of the tab its frame shows: a new frame's
// for the home page, and one made again over a document (as every settings
// load makes it) for that document, whose page keys then move its buttons
// as on the toolbar it replaced.
TEST_F(ToolbarTest, IsMadeInTheStateOfTheShownTab) {
    // as a user runs it: opening and printing allowed
    struct AllPermitted {
        int prev = gPolicyRestrictions;
        AllPermitted() { gPolicyRestrictions = Perm::All; }
        ~AllPermitted() { gPolicyRestrictions = prev; }
    } permitted;
    MainWindow* home = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, home);
    EXPECT_TRUE(ButtonEnabled(home, CmdOpenFile));
    EXPECT_FALSE(ButtonEnabled(home, CmdPrint));
    // the find box and its buttons are there, waiting for a document
    for (int cmd : {CmdFindPrev, CmdFindNext, CmdFindToggleMatchCase}) {
        EXPECT_FALSE(ButtonHidden(home, cmd)) << cmd;
        EXPECT_FALSE(ButtonEnabled(home, cmd)) << cmd;
    }
    for (HWND box : {home->hwndFindLabel, home->hwndFindBg, home->hwndFindEdit}) {
        EXPECT_TRUE(IsWindowVisible(box));
    }
    DestroyWindow(home->hwndFrame);

    MainWindow* win = LoadShown(WriteDoc("tessary-toolbar-remade.pdf", {"one", "two", "three"}));
    ASSERT_NE(nullptr, win);
    ReCreateToolbar(win);
    EXPECT_TRUE(ButtonEnabled(win, CmdPrint));
    EXPECT_FALSE(ButtonEnabled(win, CmdGoToPrevPage));
    EXPECT_TRUE(ButtonEnabled(win, CmdGoToNextPage));
    EXPECT_FALSE(ButtonHidden(win, CmdFindNext));
    ASSERT_TRUE(ForegroundFrame(win));
    TypeEach({VK_END});
    EXPECT_TRUE(PumpWithShortcutsUntil(
        [&] { return ButtonEnabled(win, CmdGoToPrevPage) && !ButtonEnabled(win, CmdGoToNextPage); }));
}

namespace {

RECT ButtonScreenRect(HWND hwndTb, int cmdId) {
    RECT r{};
    SendMessageW(hwndTb, TB_GETRECT, cmdId, (LPARAM)&r);
    MapWindowPoints(hwndTb, nullptr, (POINT*)&r, 2);
    return r;
}

// the "Find:" label as the screen shows it: after the zoom buttons, over
// none of them
void ExpectFindLabelBesideZoomButtons(MainWindow* win, const char* when) {
    RECT zoomIn = ButtonScreenRect(win->hwndToolbar, CmdZoomIn);
    RECT label{};
    GetWindowRect(win->hwndFindLabel, &label);
    EXPECT_TRUE(IsWindowVisible(win->hwndFindLabel)) << when;
    EXPECT_GE(label.left, zoomIn.right) << when << ": the label covers the zoom button";
}

} // namespace

// The find box follows the buttons before it when they move: a page box
// widened by page labels, or bigger buttons from a settings reload (also
// one made while the toolbar was hidden).
TEST_F(ToolbarTest, FindBoxFollowsTheButtonsWhenTheyMove) {
    std::string labeled = MakeTextPdf({{"a"}, {"b"}, {"c"}});
    std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    labeled.replace(labeled.find(catalog), catalog.size(),
                    "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >>] >> >>");
    MainWindow* win = LoadShown(WriteDoc("tessary-tb-plain.pdf", {"plain"}));
    ASSERT_NE(nullptr, win);
    ExpectFindLabelBesideZoomButtons(win, "a plain document");
    ASSERT_EQ(win, Load(WriteRaw("tessary-tb-labels.pdf", labeled), win));
    ASSERT_TRUE(PumpUntil([&] { return win->ctrl && win->ctrl->HasPageLabels(); }));
    ExpectFindLabelBesideZoomButtons(win, "a document with page labels");
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdPrevTab, 0);
    ASSERT_TRUE(PumpUntil([&] { return win->ctrl && !win->ctrl->HasPageLabels(); }));
    ExpectFindLabelBesideZoomButtons(win, "back to the plain document");

    int prevSize = gGlobalPrefs->ToolbarSize;
    auto reloadWithSize = [&](int size) {
        // what a reload of the settings file hands the windows
        gGlobalPrefs->ToolbarSize = size;
        gSettingsHooks.afterReload(gGlobalPrefs->UiLanguage, gGlobalPrefs->ShowToolbar);
    };
    struct Case {
        const char* what;
        bool hidden;
        int toolbarSize;
        int iconDx;
    };
    Case cases[] = {
        {"bigger buttons from a reload", false, 30, 32},
        {"smaller buttons from a reload while hidden", true, 20, 20},
    };
    for (const Case& c : cases) {
        if (c.hidden) {
            SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleToolbar, 0);
            ASSERT_FALSE(IsWindowVisible(win->hwndReBar));
        }
        reloadWithSize(c.toolbarSize);
        if (c.hidden) {
            SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleToolbar, 0);
        }
        ASSERT_TRUE(IsWindowVisible(win->hwndReBar)) << c.what;
        EXPECT_EQ(c.iconDx, ReadToolbarImages(win->hwndToolbar).iconDx) << c.what;
        RECT zoomIn = ButtonScreenRect(win->hwndToolbar, CmdZoomIn);
        EXPECT_GT(zoomIn.right - zoomIn.left, c.iconDx) << c.what;
        ExpectFindLabelBesideZoomButtons(win, c.what);
    }
    reloadWithSize(prevSize);
}

namespace {

// the rectangles of the built-in buttons, in toolbar order
std::vector<RECT> BuiltInButtonRects(HWND tb) {
    std::vector<RECT> res;
    for (int i = 0; i < kTbBuiltInButtons; i++) {
        RECT r{};
        SendMessageW(tb, TB_GETITEMRECT, i, (LPARAM)&r);
        res.push_back(r);
    }
    return res;
}

// Shortcuts entries with a toolbar text, as the settings file gives them,
// taken out again at the end of the scope
class ToolbarTextShortcuts {
  public:
    explicit ToolbarTextShortcuts(const std::vector<std::pair<const char*, const char*>>& entries) {
        GlobalPrefs* prefs = ViewSettings();
        if (!prefs->Shortcuts) {
            prefs->Shortcuts = new SmallArray<Shortcut*>();
            ownArray = true;
        }
        for (auto& [cmd, text] : entries) {
            auto* sc = new Shortcut{};
            sc->Cmd = str::Dup(cmd);
            sc->ToolbarText = str::Dup(text);
            prefs->Shortcuts->Append(sc);
            added.push_back(sc);
        }
        RebuildCustomCommands(prefs);
    }
    ~ToolbarTextShortcuts() {
        GlobalPrefs* prefs = ViewSettings();
        for (Shortcut* sc : added) {
            prefs->Shortcuts->Remove(sc);
            str::Free(sc->Cmd);
            str::Free(sc->ToolbarText);
            delete sc;
        }
        if (ownArray) {
            delete prefs->Shortcuts;
            prefs->Shortcuts = nullptr;
        }
        RebuildCustomCommands(prefs);
    }

  private:
    std::vector<Shortcut*> added;
    bool ownArray = false;
};

} // namespace

// Text buttons the settings add after the built-in ones leave those as
// they are: each keeps its width and place (they spread from about 29 to
// 69 pixels apart, as wide as the longest text), and the text buttons are
// as wide as their own texts.
TEST_F(ToolbarTest, TextButtonsOfTheSettingsLeaveTheBuiltInButtonsAlone) {
    MainWindow* plain = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, plain);
    std::vector<RECT> before = BuiltInButtonRects(plain->hwndToolbar);
    DestroyWindow(plain->hwndFrame);

    ToolbarTextShortcuts shortcuts({{"CmdZoomIn", "Bigger"}, {"CmdGoToNextPage", "On to the next page, please"}});
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    HWND tb = win->hwndToolbar;
    ASSERT_EQ(kTbBuiltInButtons + 3, (int)SendMessageW(tb, TB_BUTTONCOUNT, 0, 0));
    std::vector<RECT> after = BuiltInButtonRects(tb);
    for (int i = 0; i < kTbBuiltInButtons; i++) {
        EXPECT_EQ(before[i].left, after[i].left) << "button " << i;
        EXPECT_EQ(before[i].right - before[i].left, after[i].right - after[i].left) << "button " << i;
    }
    RECT shortText{};
    RECT longText{};
    SendMessageW(tb, TB_GETITEMRECT, kTbBuiltInButtons, (LPARAM)&shortText);
    SendMessageW(tb, TB_GETITEMRECT, kTbBuiltInButtons + 1, (LPARAM)&longText);
    EXPECT_GE(shortText.left, after[kTbBuiltInButtons - 1].right);
    EXPECT_LT(shortText.right - shortText.left, longText.right - longText.left);
}

// The toolbar's text (the boxes' labels, the page number) follows its
// size: a smaller toolbar writes smaller than the UI font, a larger one
// larger, within the room of its icons.
TEST_F(ToolbarTest, ItsTextScalesWithItsSize) {
    GlobalPrefs* prefs = ViewSettings();
    int prevSize = prefs->ToolbarSize;
    auto labelFontHeight = [&](int toolbarSize) {
        prefs->ToolbarSize = toolbarSize;
        MainWindow* win = CreateAndShowMainWindow();
        EXPECT_NE(nullptr, win);
        int height = 0;
        if (win) {
            auto font = (HFONT)SendMessageW(win->hwndPageLabel, WM_GETFONT, 0, 0);
            LOGFONTW lf{};
            GetObjectW(font, sizeof(lf), &lf);
            height = std::abs((int)lf.lfHeight);
            DestroyWindow(win->hwndFrame);
        }
        return height;
    };
    int small = labelFontHeight(18);
    int normal = labelFontHeight(24);
    int large = labelFontHeight(32);
    prefs->ToolbarSize = prevSize;
    int ui = GetUiFontSize();
    EXPECT_EQ(ui, normal);
    EXPECT_EQ(ui * 18 / 24, small);
    EXPECT_GT(large, normal);
}

// The rebar holds the toolbar in one band of fixed size, edged where the
// application is themed, at least as wide as sixteen of its buttons.
TEST_F(ToolbarTest, TheRebarHoldsTheToolbarInOneFixedBand) {
    EnsureDefaultPolicies();
    MainWindow* win = CreateAndShowMainWindow();
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(1, (int)SendMessageW(win->hwndReBar, RB_GETBANDCOUNT, 0, 0));
    REBARBANDINFOW band{};
    band.cbSize = sizeof(band);
    band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE;
    ASSERT_TRUE(SendMessageW(win->hwndReBar, RB_GETBANDINFOW, 0, (LPARAM)&band));
    UINT edge = IsAppThemed() ? RBBS_CHILDEDGE : 0;
    EXPECT_EQ(RBBS_FIXEDSIZE | edge, band.fStyle);
    EXPECT_EQ(win->hwndToolbar, band.hwndChild);
    RECT first{};
    ASSERT_TRUE(SendMessageW(win->hwndToolbar, TB_GETITEMRECT, 0, (LPARAM)&first));
    EXPECT_EQ((UINT)(16 * (first.right - first.left)), band.cxMinChild);
    EXPECT_EQ((UINT)(first.top + first.bottom), band.cyMinChild);
}

// With a document, the page and find boxes are white writing areas on the
// first theme's toolbar only: another theme keeps their plain frames, and
// a change of theme restyles them at once.
TEST_F(ToolbarTest, TheBoxesAreWhiteOnlyOnTheFirstThemesToolbar) {
    int prevTheme = CurrentThemeIndex();
    SetTheme(0);
    MainWindow* win = Load(WriteDoc("tessary-toolbar-white-boxes.pdf", {"boxes"}));
    ASSERT_NE(nullptr, win);
    auto bgKind = [&](HWND h) { return GetWindowLongW(h, GWL_STYLE) & SS_TYPEMASK; };
    EXPECT_EQ(SS_WHITERECT, bgKind(win->hwndPageBg));
    EXPECT_EQ(SS_WHITERECT, bgKind(win->hwndFindBg));
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdSelectNextTheme, 0);
    EXPECT_NE(0, CurrentThemeIndex());
    EXPECT_NE(SS_WHITERECT, bgKind(win->hwndPageBg));
    EXPECT_NE(SS_WHITERECT, bgKind(win->hwndFindBg));
    SetTheme(0);
    EXPECT_EQ(SS_WHITERECT, bgKind(win->hwndPageBg));
    SetTheme(prevTheme);
}

// The toolbar's labels are written in the theme's colours whatever the
// system's button colour: on the first theme, its text colour on its
// control background.
TEST_F(ToolbarTest, ItsLabelsTakeTheThemesColoursNotTheSystems) {
    int prevTheme = CurrentThemeIndex();
    SetTheme(0);
    MainWindow* win = Load(WriteDoc("tessary-toolbar-label-colours.pdf", {"labels"}));
    ASSERT_NE(nullptr, win);
    int elem = COLOR_BTNFACE;
    COLORREF prevFace = GetSysColor(COLOR_BTNFACE);
    COLORREF grey = RGB(0x80, 0x90, 0xa0);
    SetSysColors(1, &elem, &grey);
    COLORREF bg = ThemeControlBackgroundColor();
    unsigned bgRgb = (GetRValue(bg) << 16) | (GetGValue(bg) << 8) | GetBValue(bg);
    unsigned greyRgb = 0x8090a0;
    Capture label;
    PumpUntil([&] {
        RedrawWindow(win->hwndPageLabel, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        label = CaptureClientDrawing(win->hwndPageLabel);
        return CountPixels(label, [&](unsigned px) { return px == bgRgb; }) > (int)label.px.size() / 2;
    }, 5000);
    SetSysColors(1, &elem, &prevFace);
    SetTheme(prevTheme);
    ASSERT_FALSE(label.px.empty());
    EXPECT_GT(CountPixels(label, [&](unsigned px) { return px == bgRgb; }), (int)label.px.size() / 2);
    EXPECT_EQ(0, CountPixels(label, [&](unsigned px) { return px == greyRgb; }));
}
