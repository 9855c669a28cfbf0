// In Arabic and in Hebrew every surface of the window reads right to left
// with its glyphs the right way round: a notification, the command palette,
// a context menu, a menu of the menu bar, the favorites pane's heading and
// a dialog. Each is reached as a user reaches it and read back from the
// screen: its layout, and where the style cannot tell, its pixels.
#include <gtest/gtest.h>

#include <vector>

#include "CanvasInputTestUtil.h"
#include "DocWindowTest.h"
#include "RtlTestUtil.h"
#include "UiCommandTestUtil.h"
#include "core/FileHistory.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsFile.h"
#include "base/Dpi.h"
#include "base/StrConv.h"
#include "base/WinUtil.h"
#include "toolkit/LabelWithCloseWnd.h"
#include "ui/commands/CustomCommands.h"
#include "ui/menus/CommandIds.h"
#include "ui/menus/Menus.h"
#include "ui/notifications/Notifications.h"
#include "ui/palette/CommandPalette.h"
#include "ui/panels/Sidebar.h"
#include "ui/services/Language.h"

namespace {

class RightToLeftTest : public DocWindowTest {
  protected:
    bool prevUseTabs = true;

    void SetUp() override {
        EnsureDefaultPolicies();
        gDontSaveSettings = true;
        // tabs in the caption: the menu bar opens from the caption's button
        prevUseTabs = gGlobalPrefs->UseTabs;
        gGlobalPrefs->UseTabs = true;
    }
    void TearDown() override {
        // favorites live in the history, which outlives the windows
        for (int i = 0; i < gFileHistory.Count(); i++) {
            FileState* fs = gFileHistory.Get(i);
            while (fs->Favorites && fs->Favorites->len > 0) {
                DelFavoriteAndUpdate(fs->FilePath, (*fs->Favorites)[0]->PageNo);
            }
        }
        ChangeLanguage("en");
        DocWindowTest::TearDown();
        gGlobalPrefs->UseTabs = prevUseTabs;
        gDontSaveSettings = false;
    }
};

// pixels of area r of the capture for which match(px) holds
template <typename Match>
int CountIn(const Capture& c, Rect r, Match match) {
    int n = 0;
    for (int y = std::max(r.y, 0); y < std::min(r.Bottom(), c.dy); y++) {
        for (int x = std::max(r.x, 0); x < std::min(r.Right(), c.dx); x++) {
            n += match(c.At(x, y)) ? 1 : 0;
        }
    }
    return n;
}

// a pixel that stands out from the background bg
auto InkAgainst(unsigned bg) {
    return [bg](unsigned px) { return std::abs(Brightness(px) - Brightness(bg)) > 40; };
}

// The close button sits left of the text on the screen, with room between
// them: the cross is drawn where the button is, not over the text's end.
void ExpectNotification(MainWindow* win) {
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdTogglePageInfo, 0);
    NotificationWnd* wnd = GetNotificationForGroup(win->hwndCanvas, kNotifGroupPageInfoHelper);
    ASSERT_NE(nullptr, wnd);
    EXPECT_TRUE(HwndIsRtl(wnd->hwnd));
    Rect close = ClientRectInWindowCapture(wnd->hwnd, wnd->rClose);
    Rect text = ClientRectInWindowCapture(wnd->hwnd, wnd->rTxt);
    // as the screen shows it once painted: the text and the cross (a busy
    // machine's screen may show one before the other)
    Capture shot;
    PumpUntil([&] {
        RedrawWindow(wnd->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        shot = CaptureWindow(wnd->hwnd);
        auto ink = InkAgainst(shot.At(1, 1));
        return CountIn(shot, text, ink) > 20 && CountIn(shot, close, ink) > 10;
    });
    auto ink = InkAgainst(shot.At(1, 1));
    EXPECT_LT(close.Right(), text.x);
    EXPECT_GT(CountIn(shot, close, ink), 10) << "no cross where the close button is";
    Rect room(close.Right() + 1, 0, DpiScale(wnd->hwnd, 8), shot.dy);
    EXPECT_EQ(0, CountIn(shot, room, ink)) << "no room between the button and the text";
    EXPECT_GT(CountIn(shot, text, ink), 20) << "no text";
    RemoveNotificationsForGroup(win->hwndCanvas, kNotifGroupPageInfoHelper);
}

// The list's rows read from the right: a command's text at the right edge,
// its shortcut at the left, each as it reads drawn alone; the search box
// reads right to left.
void ExpectPalette(MainWindow* win) {
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdCommandPalette, 0);
    ASSERT_TRUE(PumpUntil([] { return gCommandPaletteWnd && gCommandPaletteWnd->hwndList; }));
    CommandPaletteWnd* p = gCommandPaletteWnd;
    struct Close {
        ~Close() {
            SafeDeleteCommandPaletteWnd();
            PumpUntilQueuedUiTasksRan();
        }
    } close;
    EXPECT_TRUE(HwndIsRtl(p->hwnd));
    EXPECT_TRUE(HwndHasExStyle(p->hwndEdit, WS_EX_RTLREADING));

    // a row below the selected one whose text and shortcut leave room
    // between them
    int listDx = ClientRect(p->hwndList).dx;
    int row = -1;
    Ink textRef, shortcutRef;
    for (int i = 1; i < (int)p->shown.len && row < 0; i++) {
        const char* sc = p->shown[i]->cmdId ? ShortcutTextTemp(p->shown[i]->cmdId) : nullptr;
        if (str::IsEmpty(sc)) {
            continue;
        }
        UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
        textRef = InkOf(DrawTextPlain(p->font, ToWStrTemp(p->shown[i]->text), listDx, 40, format | DT_RTLREADING),
                        0xffffff);
        shortcutRef = InkOf(DrawTextPlain(p->font, ToWStrTemp(sc), listDx, 40, format), 0xffffff);
        if (textRef.dx + shortcutRef.dx + 80 < listDx) {
            row = i;
        }
    }
    ASSERT_GT(row, 0) << "no command with a shortcut";
    SendMessageW(p->hwndList, LB_SETTOPINDEX, row, 0);
    int room = DpiScale(p->hwndList, 8) + 4;
    Ink left, right;
    // the row as the screen shows it once the list has painted it
    auto readRow = [&] {
        RedrawWindow(p->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        RECT ir{};
        SendMessageW(p->hwndList, LB_GETITEMRECT, row, (LPARAM)&ir);
        Rect r = ClientRectInWindowCapture(p->hwndList, Rect::FromRECT(ir));
        Capture rowShot = CropCapture(CaptureWindow(p->hwndList), r.x, r.y, r.dx, r.dy);
        unsigned bg = rowShot.At(rowShot.dx / 2, 0);
        left = InkOf(CropCapture(rowShot, 0, 0, shortcutRef.dx + room, rowShot.dy), bg);
        // everything right of the shortcut
        int rightDx = rowShot.dx - shortcutRef.dx - 2 * room;
        right = InkOf(CropCapture(rowShot, rowShot.dx - rightDx, 0, rightDx, rowShot.dy), bg);
        return left.dx > 0 && right.dx > 0;
    };
    PumpUntil(readRow, 3000);
    EXPECT_NEAR(shortcutRef.dx, left.dx, 2) << "the shortcut is not at the left";
    EXPECT_LT(InkDifference(left, shortcutRef, false) * 4, shortcutRef.Count()) << "the shortcut reads otherwise";
    EXPECT_NEAR(textRef.dx, right.dx, 2) << "the text is not at the right: " << p->shown[row]->text;
    EXPECT_LT(InkDifference(right, textRef, false), InkDifference(right, textRef, true)) << "the text is mirrored";
}

// Opens a popup menu by open() and reads the menu window's extended style
// while it shows, then closes it. The menu runs a modal loop of its own:
// a thread timer fires inside it.
struct OpenedPopup {
    bool seen = false;
    DWORD exStyle = 0;
};

OpenedPopup ReadPopupMenu(void (*open)(MainWindow*), MainWindow* win) {
    static OpenedPopup popup;
    static int ticks;
    popup = {};
    ticks = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        HWND menu = FindWindowW(L"#32768", nullptr);
        if (menu && IsWindowVisible(menu)) {
            popup.seen = true;
            popup.exStyle = (DWORD)GetWindowLongW(menu, GWL_EXSTYLE);
        }
        // closed once read, and in any case after a while: never a hang
        if (popup.seen || ++ticks > 200) {
            EndMenu();
        }
    });
    open(win);
    // a menu opened by a posted message shows after open() returned
    PumpUntil([] { return popup.seen || ticks > 200; });
    KillTimer(nullptr, timer);
    return popup;
}

void ExpectMirroredPopup(const OpenedPopup& popup) {
    ASSERT_TRUE(popup.seen) << "no menu showed";
    EXPECT_TRUE(popup.exStyle & WS_EX_LAYOUTRTL) << std::hex << popup.exStyle;
}

void ExpectCanvasContextMenu(MainWindow* win) {
    ExpectMirroredPopup(ReadPopupMenu([](MainWindow* w) { RightClick(w, Point(100, 100)); }, win));
}

// the menu bar as the keyboard opens it (Alt, then Down)
void ExpectMenuBarMenu(MainWindow* win) {
    ExpectMirroredPopup(ReadPopupMenu(
        [](MainWindow* w) {
            PostMessageW(w->hwndFrame, WM_KEYDOWN, VK_DOWN, 0);
            SendMessageW(w->hwndFrame, WM_SYSCOMMAND, SC_KEYMENU, 0);
        },
        win));
}

// true when the face of the font selected into dc has a glyph of its own
// for every character of text
bool FaceHasGlyphs(HDC dc, const WCHAR* text) {
    int n = (int)wcslen(text);
    std::vector<WORD> glyphs(n);
    if (GetGlyphIndicesW(dc, text, n, glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) {
        return false;
    }
    for (WORD g : glyphs) {
        if (g == 0xFFFF) {
            return false;
        }
    }
    return true;
}

// A new font of like's face and size that shows every character of text:
// at like's own weight, else at normal weight (in this prefix the faces
// with Arabic letters have no bold). Made here, not by the program, so that
// the reference drawing does not repeat what the program does.
HFONT FontWithGlyphsFor(HFONT like, const WCHAR* text) {
    LOGFONTW lf{};
    if (!GetObjectW(like, sizeof(lf), &lf)) {
        return nullptr;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = nullptr;
    for (LONG weight : {lf.lfWeight, (LONG)FW_NORMAL}) {
        lf.lfWeight = weight;
        font = CreateFontIndirectW(&lf);
        HGDIOBJ prev = SelectObject(dc, font);
        bool hasGlyphs = FaceHasGlyphs(dc, text);
        SelectObject(dc, prev);
        if (hasGlyphs || weight == FW_NORMAL) {
            break;
        }
        DeleteObject(font);
    }
    DeleteDC(dc);
    return font;
}

// The heading's text reads as drawn into a plain bitmap, not mirrored and
// in glyphs of its script, and the close cross shows where the mouse finds
// the button.
void ExpectFavoritesHeading(MainWindow* win) {
    for (int i = 0; i < 2 && !(win->favLabelWithClose && IsWindowVisible(win->favLabelWithClose->hwnd)); i++) {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdFavoriteToggle, 0);
    }
    ASSERT_NE(nullptr, win->favLabelWithClose);
    LabelWithCloseWnd* label = win->favLabelWithClose;
    ASSERT_TRUE(IsWindowVisible(label->hwnd));
    PumpUntilQueuedUiTasksRan();
    EXPECT_TRUE(HwndIsRtl(label->hwnd));
    // as the screen shows it once painted
    Capture shot;
    PumpUntil([&] {
        RedrawWindow(label->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        shot = CaptureWindow(label->hwnd);
        return CountIn(shot, Rect(0, 0, shot.dx, shot.dy), InkAgainst(shot.At(shot.dx / 2, 0))) > 20;
    });
    unsigned bg = shot.At(shot.dx / 2, 0);

    Rect close = ClientRectInWindowCapture(label->hwnd, label->closeBtnPos);
    int cross = CountIn(shot, close, [](unsigned px) {
        int r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
        return std::abs(r - 160) < 40 && std::abs(g - 160) < 40 && std::abs(b - 160) < 40;
    });
    EXPECT_GT(cross, 5) << "no cross where the button is";

    std::string title = WindowTextUtf8(label->hwnd);
    HFONT font = FontWithGlyphsFor(label->hfont, ToWStrTemp(title.c_str()));
    ASSERT_NE(nullptr, font);
    // the text's part of the heading: all but the button's end
    int buttonDx = DpiScale(label->hwnd, kCloseButtonDx + kCloseButtonGap + 2 * label->padX);
    int textDx = shot.dx - buttonDx;
    Ink drawn = InkOf(DrawTextPlain(font, ToWStrTemp(title.c_str()), textDx, shot.dy,
                                    DT_SINGLELINE | DT_NOPREFIX | DT_RTLREADING),
                      0xffffff);
    Ink screen = InkOf(CropCapture(shot, buttonDx, 0, textDx, shot.dy), bg);
    ASSERT_GT(drawn.dx, 10) << title;
    EXPECT_NEAR(drawn.dx, screen.dx, 2) << "the heading is cut, stretched or in other glyphs: " << title;
    EXPECT_LT(InkDifference(screen, drawn, false), InkDifference(screen, drawn, true)) << "mirrored: " << title;
    DeleteObject(font);
}

// The dialog is mirrored and its label and edit box read right to left.
void ExpectAddFavoriteDialog(MainWindow* win) {
    DWORD dialog = 0, text = 0, edit = 0;
    ModalDialogDriver drive([&](HWND dlg) {
        dialog = (DWORD)GetWindowLongW(dlg, GWL_EXSTYLE);
        text = (DWORD)GetWindowLongW(GetDlgItem(dlg, IDC_FAV_LABEL), GWL_EXSTYLE);
        edit = (DWORD)GetWindowLongW(GetDlgItem(dlg, IDC_FAV_NAME_EDIT), GWL_EXSTYLE);
        PressDialogButton(dlg, IDCANCEL);
    });
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdFavoriteAdd, 0);
    ASSERT_TRUE(drive.Join());
    EXPECT_TRUE(dialog & WS_EX_LAYOUTRTL) << std::hex << dialog;
    EXPECT_TRUE(text & WS_EX_RTLREADING) << std::hex << text;
    EXPECT_TRUE(edit & WS_EX_RTLREADING) << std::hex << edit;
}

} // namespace

TEST_F(RightToLeftTest, EverySurfaceReadsRightToLeftInEachRightToLeftLanguage) {
    MainWindow* win = LoadShown(WriteDoc("tessary-rtl-surfaces.pdf", {"one", "two"}));
    ASSERT_NE(nullptr, win);
    // the favorites pane shows once there is a favorite
    AddFavoriteWithLabelAndName(win, 2, "2", "second");
    struct Surface {
        const char* name;
        void (*expect)(MainWindow*);
    } surfaces[] = {
        {"favorites heading", ExpectFavoritesHeading},
        {"notification", ExpectNotification},
        {"command palette", ExpectPalette},
        {"canvas context menu", ExpectCanvasContextMenu},
        {"menu of the menu bar", ExpectMenuBarMenu},
        {"Add Favorite dialog", ExpectAddFavoriteDialog},
    };
    for (const char* lang : {"ar", "he", "fa", "ku"}) {
        SCOPED_TRACE(lang);
        ChooseLanguageInDialog(win, lang);
        for (const Surface& s : surfaces) {
            SCOPED_TRACE(s.name);
            RedrawWindow(win->hwndFrame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            s.expect(win);
        }
    }
}

// A search word is marked under its own glyphs in a row that reads right to
// left: the theme's name, in Latin letters, ends the Hebrew text and so
// stands at the row's left, where its yellow mark must be too.
TEST_F(RightToLeftTest, PaletteMarksASearchWordUnderItsGlyphsInHebrew) {
    // the theme commands, as a settings load makes them
    RebuildCustomCommands(gGlobalPrefs);
    MainWindow* win = LoadShown(WriteDoc("tessary-rtl-marks.pdf", {"one"}));
    ASSERT_NE(nullptr, win);
    ChooseLanguageInDialog(win, "he");
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdCommandPalette, 0);
    ASSERT_TRUE(PumpUntil([] { return gCommandPaletteWnd && gCommandPaletteWnd->hwndList; }));
    CommandPaletteWnd* p = gCommandPaletteWnd;
    SetWindowTextW(p->hwndEdit, L">Dark");
    // a row past the selected first one
    int row = -1;
    for (int i = 1; i < (int)p->shown.len && row < 0; i++) {
        if (str::Find(p->shown[i]->text, "'Dark")) {
            row = i;
        }
    }
    ASSERT_GT(row, 0) << "no theme named Dark";
    auto isYellow = [](unsigned px) { return (px >> 16) > 200 && ((px >> 8) & 0xff) > 200 && (px & 0xff) < 80; };
    auto isInk = [](unsigned px) { return Brightness(px) < 100; };
    Capture rowShot;
    PumpUntil([&] {
        RedrawWindow(p->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        RECT ir{};
        SendMessageW(p->hwndList, LB_GETITEMRECT, row, (LPARAM)&ir);
        Rect r = ClientRectInWindowCapture(p->hwndList, Rect::FromRECT(ir));
        rowShot = CropCapture(CaptureWindow(p->hwndList), r.x, r.y, r.dx, r.dy);
        return CountPixels(rowShot, isYellow) > 0;
    });
    // the columns of the mark and of the text
    int markX0 = rowShot.dx, markX1 = -1, inkX0 = rowShot.dx, inkX1 = -1;
    for (int y = 0; y < rowShot.dy; y++) {
        for (int x = 0; x < rowShot.dx; x++) {
            if (isYellow(rowShot.At(x, y))) {
                markX0 = std::min(markX0, x), markX1 = std::max(markX1, x);
            }
            if (isInk(rowShot.At(x, y))) {
                inkX0 = std::min(inkX0, x), inkX1 = std::max(inkX1, x);
            }
        }
    }
    SafeDeleteCommandPaletteWnd();
    PumpUntilQueuedUiTasksRan();
    ASSERT_GE(markX1, 0) << "no mark";
    ASSERT_GE(inkX1, 0) << "no text";
    EXPECT_GE(markX0, inkX0 - 1);
    EXPECT_LT(markX1, inkX0 + (inkX1 - inkX0) / 2) << "the mark is not under the word at the text's left end";
}
