// Pictures, folders of pictures and comic books in a real frame, as a user
// meets them: how they are laid out, what the context menu copies, what the
// page box and the bookmarks pane name, and what Properties shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../TestFixtures.h"
#include "CanvasInputTestUtil.h"
#include "DocWindowTest.h"
#include "KeyboardInput.h"
#include "DialogTestUtil.h"
#include "UiCommandTestUtil.h"
#include "base/StrUtil.h"
#include "ui/commands/Commands.h"
#include "ui/find/Find.h"
#include "ui/properties/Properties.h"
#include "core/DisplayMode.h"
#include "toolkit/TreeViewCtrl.h"

#include <commctrl.h>

namespace {

class ImageDocumentsTest : public QuietDocWindowTest {
  protected:
    static std::string PropertyValue(PropertiesLayout* pl, const char* label) {
        for (int i = 0; i < pl->LineCount(); i++) {
            if (str::Eq(pl->Label(i), label)) {
                return pl->Value(i);
            }
        }
        return "(none)";
    }

    // the bookmarks pane shown, with its top rows
    static std::vector<std::string> BookmarkRows(MainWindow* win) {
        if (!win->tocVisible) {
            SendMessageW(win->hwndFrame, WM_COMMAND, CmdToggleBookmarks, 0);
        }
        EXPECT_TRUE(PumpUntil([&] { return win->tocVisible && TreeView_GetRoot(win->tocTreeView->hwnd); }));
        return TreeTopRows(win->tocTreeView->hwnd);
    }

    // a click on the row of the bookmarks pane that reads text
    static bool ClickBookmark(MainWindow* win, const std::string& text) {
        HWND tree = win->tocTreeView->hwnd;
        for (HTREEITEM it = TreeView_GetRoot(tree); it; it = TreeView_GetNextSibling(tree, it)) {
            if (TreeItemText(tree, it) != text) {
                continue;
            }
            RECT r{};
            TreeView_GetItemRect(tree, it, &r, TRUE);
            LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            // posted: the tree view waits in a loop of its own for the
            // button to come up, as it does under a real click
            PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, at);
            PostMessageW(tree, WM_LBUTTONUP, 0, at);
            return true;
        }
        return false;
    }
};

bool ClipboardBitmapSize(Size* size) {
    if (!OpenClipboard(nullptr)) {
        return false;
    }
    HBITMAP hbmp = (HBITMAP)GetClipboardData(CF_BITMAP);
    BITMAP info{};
    bool ok = hbmp && GetObjectW(hbmp, sizeof(info), &info);
    CloseClipboard();
    *size = Size(info.bmWidth, info.bmHeight);
    return ok;
}

} // namespace

// A picture opens page by page (not as a strip), its context menu copies
// the picture whole, and Fit Content zooms to what lies inside its frame.
TEST_F(ImageDocumentsTest, APictureIsAPageTheMenuCopiesAndFitContentCrops) {
    MainWindow* win = LoadShown(FixturePath("img/framed.png"));
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    ASSERT_EQ(kindEngineImage, dm->GetEngineKind());
    EXPECT_EQ(DisplayMode::SinglePage, dm->GetDisplayMode());

    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    ContextMenuCatcher catcher;
    catcher.menu.choose = CmdCopyImage;
    RightClick(win, CanvasPointOnPage(win, 1, 100, 50));
    Size copied;
    EXPECT_TRUE(PumpUntil([&] { return ClipboardBitmapSize(&copied); }));
    EXPECT_EQ(Size(200, 100), copied);

    SendMessageW(win->hwndFrame, WM_COMMAND, CmdZoomFitPage, 0);
    float fitPage = dm->GetZoomReal(1);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdZoomFitContent, 0);
    // the black box of 140 x 40 at 30, 30 with a pixel of margin fills the
    // width now: 200 / 142 times the page's fit
    ASSERT_TRUE(PumpUntil([&] { return dm->GetZoomVirtual(false) == kZoomFitContent; }));
    EXPECT_NEAR(fitPage * 200.f / 142.f, dm->GetZoomReal(1), fitPage * 0.02f);
}

// A folder of pictures: its pages carry the file names, which the page box
// shows and takes, and which the bookmarks pane lists in natural order.
TEST_F(ImageDocumentsTest, AFolderNamesItsPagesByTheirFiles) {
    MainWindow* win = LoadShown(FixturePath("imgdir"));
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(3, win->ctrl->PageCount());
    EXPECT_EQ("page1", WindowTextUtf8(win->hwndPageEdit));

    ASSERT_TRUE(ForegroundFrame(win));
    SetFocus(win->hwndPageEdit);
    SendMessageW(win->hwndPageEdit, EM_SETSEL, 0, -1);
    TypeEach({'P', 'A', 'G', 'E', '1', '0', VK_RETURN});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return win->ctrl->CurrentPageNo() == 3; }));
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return WindowTextUtf8(win->hwndPageEdit) == "page10"; }))
        << WindowTextUtf8(win->hwndPageEdit);

    std::vector<std::string> rows = BookmarkRows(win);
    EXPECT_EQ((std::vector<std::string>{"page1", "page2", "page10"}), rows);
    ASSERT_TRUE(ClickBookmark(win, "page2"));
    EXPECT_TRUE(PumpUntil([&] { return win->ctrl->CurrentPageNo() == 2; }));
}

// A comic book's pages are its pictures in natural order, listed by their
// names; its ComicInfo.xml and ComicBookInfo comment are its properties.
TEST_F(ImageDocumentsTest, AComicListsItsPagesAndShowsItsInfo) {
    MainWindow* win = LoadShown(FixturePath("comic/comic.cbz"));
    ASSERT_NE(nullptr, win);
    ASSERT_EQ(3, win->ctrl->PageCount());
    EXPECT_EQ((std::vector<std::string>{"9.jpg", "10.jpg", "cover.png"}), BookmarkRows(win));
    ASSERT_TRUE(ClickBookmark(win, "cover.png"));
    EXPECT_TRUE(PumpUntil([&] { return win->ctrl->CurrentPageNo() == 3; }));

    ASSERT_TRUE(ForegroundFrame(win));
    Type({VK_CONTROL, 'D'});
    PropertiesLayout* pl = nullptr;
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return (pl = FindPropertiesWindow(win->hwndFrame)) != nullptr; }));
    EXPECT_EQ("Tom & Jerry", PropertyValue(pl, "Title:"));
    EXPECT_EQ("Ann Writer, Bob Pencil, Cy Colour", PropertyValue(pl, "Author:"));
    EXPECT_EQ("A short story", PropertyValue(pl, "Subject:"));
    EXPECT_EQ("Scanner/1.0", PropertyValue(pl, "Application:"));
    // "3/2010" names no day: no line
    EXPECT_EQ("(none)", PropertyValue(pl, "Created:"));
    EXPECT_NE("(none)", PropertyValue(pl, "Modified:"));
    DestroyWindow(win->hwndFrame);
}

// Pictures the system's decoders read and MuPDF's do not, or not in a form
// that can be drawn, open and show their colour: a CMYK JPEG, a BMP whose
// header gives no resolution.
TEST_F(ImageDocumentsTest, ACmykJpegAndABmpWithoutAResolutionOpenAndShow) {
    struct Case {
        const char* file;
        unsigned rgb;
    } cases[] = {
        {"img/cmyk.jpg", 0xFF0000},
        {"img/noresolution.bmp", 0x0000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        MainWindow* win = LoadShown(FixturePath(c.file));
        ASSERT_NE(nullptr, win);
        EXPECT_EQ(kindEngineImage, win->AsFixed()->GetEngineKind());
        RectF box = win->AsFixed()->GetEngine()->PageMediabox(1);
        Point mid = CanvasPointOnPage(win, 1, box.dx / 2, box.dy / 2);
        unsigned shown = 0;
        auto similar = [&](unsigned a, unsigned b) {
            for (int shift : {0, 8, 16}) {
                if (std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)) > 48) {
                    return false;
                }
            }
            return true;
        };
        EXPECT_TRUE(PumpUntil([&] {
            Capture cap = CaptureClientDrawing(win->hwndCanvas);
            if (mid.x < 0 || mid.y < 0 || mid.x >= cap.dx || mid.y >= cap.dy) {
                return false;
            }
            shown = cap.At(mid.x, mid.y);
            return similar(shown, c.rgb);
        })) << std::hex << "the page's middle shows " << shown << ", the canvas says '" << CanvasNoticeText(win->hwndCanvas) << "'";
        DestroyWindow(win->hwndFrame);
    }
}

// A picture has no text: no find box and no find command, and Select All
// with Copy puts its image on the clipboard without any text.
TEST_F(ImageDocumentsTest, APictureHasNoFindAndCopiesNoText) {
    MainWindow* win = LoadShown(FixturePath("img/framed.png"));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(win->AsFixed()->GetEngine()->IsImageCollection());
    if (win->hwndFindEdit) {
        EXPECT_FALSE(IsWindowVisible(win->hwndFindEdit));
    }
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdFindFirst, 0);
    EXPECT_TRUE(!win->hwndFindEdit || GetFocus() != win->hwndFindEdit);
    EXPECT_FALSE(IsFindRunning(win));

    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdSelectAll, 0);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdCopySelection, 0);
    Size copied;
    EXPECT_TRUE(PumpUntil([&] { return ClipboardBitmapSize(&copied); }));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}
