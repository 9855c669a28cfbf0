// Selections on the real canvas: rectangles across pages, text runs, Select
// All, edge auto-scroll, and what copying puts on the clipboard.
#include <windows.h>
#include <objidl.h>

#include <gdiplus.h>

#include <atomic>

#include "CanvasInputTestUtil.h"
#include "DocWindowTest.h"
#include "HeldDocument.h"
#include "KeyboardInput.h"
#include "core/Permissions.h"
#include "engines/EngineCreate.h"
#include "base/Clipboard.h"
#include "base/Dpi.h"
#include "base/StrConv.h"
#include "base/StrUtil.h"
#include "base/WinUtil.h"
#include "view/ViewSettings.h"
#include "ui/canvas/Selection.h"
#include "ui/commands/Commands.h"
#include "ui/menus/CommandIds.h"
#include "ui/notifications/Notifications.h"

namespace {

class SelectionTest : public DocWindowTest {
  protected:
    static void SetUpTestSuite() {
        // the permissions of a program without a policy file
        ResetPoliciesForTests();
        InitializePoliciesFromFile(false, nullptr);
        // the selection is painted with GDI+, as the program starts it
        static ULONG_PTR token = 0;
        if (!token) {
            Gdiplus::GdiplusStartupInput input;
            Gdiplus::GdiplusStartup(&token, &input, nullptr);
        }
    }

    MainWindow* LoadTwoPages() {
        std::string path = WriteDoc("tessary-sel.pdf", {"Alpha beta gamma", "Delta epsilon zeta"});
        MainWindow* win = LoadShown(path);
        if (win) {
            // both pages on screen
            win->ctrl->SetZoomVirtual(25.f, nullptr);
        }
        return win;
    }

    // the screen centre of glyph idx of a page
    static Point GlyphCenter(DisplayModel* dm, int pageNo, int idx) {
        PageBoxes boxes;
        int len = 0;
        dm->textCache->GetTextForPage(pageNo, &len, &boxes);
        Rect r = boxes.At(idx);
        return dm->CvtToScreen(pageNo, PointF(r.x + r.dx / 2.0, r.y + r.dy / 2.0));
    }

    static int GlyphIndex(DisplayModel* dm, int pageNo, const wchar_t* text) {
        const WCHAR* s = dm->textCache->GetTextForPage(pageNo);
        const WCHAR* found = s ? wcsstr(s, text) : nullptr;
        return found ? (int)(found - s) : -1;
    }

    // drags from a to b with the left button, as the canvas gets it
    static void Drag(MainWindow* win, Point a, Point b, WPARAM keys) {
        SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON | keys, CanvasLp(a));
        Point mid((a.x + b.x) / 2, (a.y + b.y) / 2);
        SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON | keys, CanvasLp(mid));
        SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON | keys, CanvasLp(b));
        SendMessageW(win->hwndCanvas, WM_LBUTTONUP, keys, CanvasLp(b));
    }
    // A page with a square annotation, at 100 %, picked by a click while the
    // annotation editor is open; inside is the click's point
    MainWindow* ShowPickedSquare(Point* inside) {
        std::string path = WriteRaw("tessary-sel-annot.pdf",
                                    MakeTextPdf({{"Page 1", "text"}},
                                                "/Annots [<< /Type /Annot /Subtype /Square /Rect [100 300 300 500] "
                                                "/C [1 0 0] >>]"));
        MainWindow* win = LoadShown(path);
        if (!win) {
            return nullptr;
        }
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdZoom100, 0);
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdEditAnnotations, 0);
        WindowTab* tab = win->CurrentTab();
        EXPECT_TRUE(PumpUntil([&] { return tab->editAnnotsWindow != nullptr; }));
        // the editor away from the canvas
        HWND editor = GetForegroundWindow();
        if (editor && editor != win->hwndFrame) {
            SetWindowPos(editor, nullptr, 4000, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        *inside = win->AsFixed()->CvtToScreen(1, PointF(200, 400));
        SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, 0, CanvasLp(*inside));
        LeftClick(win, *inside);
        bool picked = PumpUntil([&] { return tab->selectedAnnotation != nullptr; });
        EXPECT_TRUE(picked);
        return picked ? win : nullptr;
    }

    // Copy Selection, as the menu and Ctrl+C send it
    static void Copy(MainWindow* win) {
        SendMessageW(win->hwndFrame, WM_COMMAND, CmdCopySelection, 0);
    }
};

struct ClipboardContent {
    std::string text;
    bool hasBitmap = false;
    int bitmapDx = 0;
    int bitmapDy = 0;
};

ClipboardContent ReadClipboard() {
    ClipboardContent c;
    if (!OpenClipboard(nullptr)) {
        ADD_FAILURE() << "clipboard not opened";
        return c;
    }
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        auto* ws = (const WCHAR*)GlobalLock(h);
        c.text = ToUtf8Temp(ws);
        GlobalUnlock(h);
    }
    if (auto hbmp = (HBITMAP)GetClipboardData(CF_BITMAP)) {
        BITMAP bm = {};
        GetObjectW(hbmp, sizeof(bm), &bm);
        c.hasBitmap = true;
        c.bitmapDx = bm.bmWidth;
        c.bitmapDy = bm.bmHeight;
    }
    CloseClipboard();
    return c;
}

void PutOnClipboard(const char* text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    if (text) {
        CopyTextToClipboard(text);
    }
}

} // namespace

TEST_F(SelectionTest, RectangleAcrossPagesCopiesTheirTextAndAnImage) {
    MainWindow* win = LoadTwoPages();
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    Rect p1 = dm->GetPageInfo(1)->pageOnScreen;
    Rect p2 = dm->GetPageInfo(2)->pageOnScreen;
    ASSERT_GT(p2.y, p1.y);
    // Ctrl forces a rectangle although the drag starts over text
    Point a = GlyphCenter(dm, 1, 0);
    a.x -= 10;
    a.y -= 10;
    Point b(p2.x + p2.dx - 2, p2.y + p2.dy / 4);
    Drag(win, a, b, MK_CONTROL);
    WindowTab* tab = win->CurrentTab();
    ASSERT_NE(nullptr, tab->selectionOnPage);
    ASSERT_EQ(2u, tab->selectionOnPage->len);
    EXPECT_EQ(1, (*tab->selectionOnPage)[0].pageNo);
    EXPECT_EQ(2, (*tab->selectionOnPage)[1].pageNo);
    EXPECT_TRUE(win->showSelection);

    PutOnClipboard("old");
    Copy(win);
    // a copy whose pages' text is not read yet is made once a render lets
    // go of the document
    ClipboardContent c;
    EXPECT_TRUE(PumpUntil([&] {
        c = ReadClipboard();
        return c.text != "old";
    }));
    // the text of each rectangle, the first page's before the second's
    size_t first = c.text.find("Alpha beta gamma");
    size_t second = c.text.find("Page 2");
    EXPECT_NE(std::string::npos, first) << c.text;
    EXPECT_NE(std::string::npos, second) << c.text;
    EXPECT_LT(first, second) << c.text;
    EXPECT_NE(std::string::npos, c.text.find("gamma\r\n")) << c.text;
    EXPECT_TRUE(c.hasBitmap);
    EXPECT_GT(c.bitmapDx, 0);

    // the selection is painted over the pages without trouble
    InvalidateRect(win->hwndCanvas, nullptr, FALSE);
    UpdateWindow(win->hwndCanvas);
    EXPECT_TRUE(win->showSelection);
}

TEST_F(SelectionTest, TextSelectionCopiesTextOnlyAndEmptyDragsClear) {
    MainWindow* win = LoadTwoPages();
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    int from = GlyphIndex(dm, 1, L"beta");
    ASSERT_GE(from, 0);
    Drag(win, GlyphCenter(dm, 1, from), GlyphCenter(dm, 1, from + 9), 0);
    WindowTab* tab = win->CurrentTab();
    ASSERT_NE(nullptr, tab->selectionOnPage);
    EXPECT_EQ(1, (*tab->selectionOnPage)[0].pageNo);

    PutOnClipboard("old");
    Copy(win);
    // text not read yet is copied once a render lets go of the document
    EXPECT_TRUE(PumpUntilDocumentWorkDone(win));
    ClipboardContent c = ReadClipboard();
    EXPECT_NE(std::string::npos, c.text.find("eta gamm")) << c.text;
    EXPECT_EQ(std::string::npos, c.text.find("Page")) << c.text;
    EXPECT_FALSE(c.hasBitmap);

    // a click without a drag, and a rectangle without extent, leave nothing
    Point p = GlyphCenter(dm, 1, from);
    LeftClick(win, p);
    EXPECT_EQ(nullptr, tab->selectionOnPage);
    EXPECT_FALSE(win->showSelection);
    Drag(win, Point(p.x, p.y), Point(p.x, p.y + 40), MK_CONTROL);
    EXPECT_EQ(nullptr, tab->selectionOnPage);
}

TEST_F(SelectionTest, SelectAllAtHugeZoomCopiesACappedImage) {
    MainWindow* win = LoadTwoPages();
    ASSERT_NE(nullptr, win);
    win->ctrl->SetZoomVirtual(6400.f, nullptr);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdSelectAll, 0);
    WindowTab* tab = win->CurrentTab();
    ASSERT_NE(nullptr, tab->selectionOnPage);
    ASSERT_EQ(2u, tab->selectionOnPage->len);
    // whole pages, although the rectangle reaches beyond int's range
    RectF r = (*tab->selectionOnPage)[0].rect;
    EXPECT_NEAR(612.f, r.dx, 1.f);
    EXPECT_NEAR(792.f, r.dy, 1.f);

    PutOnClipboard(nullptr);
    Copy(win);
    // the image is made once the renders of the new zoom let go of the
    // document
    EXPECT_TRUE(PumpUntilDocumentWorkDone(win));
    ClipboardContent c = ReadClipboard();
    EXPECT_NE(std::string::npos, c.text.find("Alpha beta gamma")) << c.text;
    ASSERT_TRUE(c.hasBitmap);
    EXPECT_LE(c.bitmapDx, kMaxCopyImageSide);
    EXPECT_LE(c.bitmapDy, kMaxCopyImageSide);
    EXPECT_LE((i64)c.bitmapDx * c.bitmapDy, kMaxCopyImagePixels);
    // the page's proportions survive the cap
    EXPECT_NEAR(612.0 / 792.0, (double)c.bitmapDx / c.bitmapDy, 0.02);

    // Select All with the focus in an edit box of the frame selects its text
    HWND edit = CreateWindowExW(0, L"Edit", L"some text", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, win->hwndFrame,
                                nullptr, nullptr, nullptr);
    SetFocus(edit);
    if (GetFocus() != edit) {
        GTEST_SKIP() << "the edit box did not take the focus (no window manager activates the frame)";
    }
    ClearSelectionInfo(win, true);
    SelectAll(win, false);
    DWORD selStart = 0, selEnd = 0;
    SendMessageW(edit, EM_GETSEL, (WPARAM)&selStart, (LPARAM)&selEnd);
    EXPECT_EQ(0u, selStart);
    EXPECT_EQ(9u, selEnd);
    EXPECT_EQ(nullptr, tab->selectionOnPage);
}

TEST(CopyImageZoom, KeepsSmallImagesAndCapsLargeOnes) {
    struct Case {
        RectF rect;
        float zoom;
        bool capped;
    };
    Case cases[] = {
        {RectF(0, 0, 612, 792), 1.f, false},
        {RectF(0, 0, 612, 792), 64.f, true},
        {RectF(0, 0, 1, 14400), 10.f, true},
        {RectF(0, 0, 100, 0), 2.f, false},
    };
    for (const Case& c : cases) {
        float z = CopyImageZoom(c.rect, c.zoom);
        double dx = c.rect.dx * z;
        double dy = c.rect.dy * z;
        EXPECT_LE(dx, kMaxCopyImageSide + 1);
        EXPECT_LE(dy, kMaxCopyImageSide + 1);
        EXPECT_LE(dx * dy, (double)kMaxCopyImagePixels * 1.01);
        EXPECT_EQ(c.capped, z < c.zoom) << c.rect.dx << "x" << c.rect.dy << " at " << c.zoom;
    }
}

// A zoom at which the document is a little longer than the canvas: edge
// scrolling has something to do but gets to the end soon (every tick
// repaints, which Wine does slowly).
static void ZoomToAFewScreensLeft(MainWindow* win) {
    DisplayModel* dm = win->AsFixed();
    win->ctrl->SetZoomVirtual(100.f, nullptr);
    float wanted = (float)(dm->GetViewPort().dy + 150) / (float)dm->GetCanvasSize().dy;
    win->ctrl->SetZoomVirtual(100.f * wanted, nullptr);
}

// The pointer of a held button out below or above the canvas, where the
// real pointer is too: the canvas's auto-scroll timer reads it from there.
static Point PointerOutside(MainWindow* win, bool below) {
    int x = win->canvasRc.dx / 2;
    POINT top = CanvasToScreen(win, Point(x, 0));
    int screenY = below ? top.y + win->canvasRc.dy + 10 : top.y - 10;
    screenY = std::max(0, std::min(screenY, GetSystemMetrics(SM_CYSCREEN) - 1));
    SetCursorPos(top.x, screenY);
    Point pt = HwndGetCursorPos(win->hwndCanvas);
    SendMessageW(win->hwndCanvas, WM_MOUSEMOVE, MK_LBUTTON, CanvasLp(pt));
    return pt;
}

TEST_F(SelectionTest, EdgeAutoScrollKeepsTheAnchorOnItsGlyph) {
    MainWindow* win = LoadTwoPages();
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    ZoomToAFewScreensLeft(win);
    Point a = GlyphCenter(dm, 1, 0);
    ASSERT_TRUE(PumpUntil([&] { return dm->IsOverText(a); }));
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, CanvasLp(a));
    ASSERT_EQ(MouseAction::SelectingText, win->mouseAction);
    PointF anchorBefore = dm->CvtFromScreen(Point(win->selectionRect.x, win->selectionRect.y), 1);

    // held below the canvas, the document scrolls by itself
    int margin = DpiScale(win->hwndFrame, kSelectionEdgeMargin);
    Point below = PointerOutside(win, true);
    ASSERT_GT(below.y, win->canvasRc.dy - margin);
    int y0 = dm->GetViewPort().y;
    EXPECT_TRUE(PumpUntil([&] { return dm->GetViewPort().y >= y0 + 5 * DpiScale(win->hwndFrame, kSelectionEdgeStep); }));
    PointF anchorAfter = dm->CvtFromScreen(Point(win->selectionRect.x, win->selectionRect.y), 1);
    EXPECT_NEAR(anchorBefore.y, anchorAfter.y, 1.0);
    SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, CanvasLp(below));
    EXPECT_EQ(nullptr, GetCapture());
    ASSERT_TRUE(win->showSelection);
    // the text still starts at the glyph pressed on
    bool textOnly = false;
    char* text = GetSelectedText(win->CurrentTab(), " ", &textOnly);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(0, strncmp(text, "Page 1", 6)) << text;
}

// Held past the document's end, nothing is left to scroll: the timer
// stops instead of repainting the same view for as long as the button is
// held, and starts again toward an edge that can scroll.
TEST_F(SelectionTest, EdgeAutoScrollStopsAtTheDocumentsEnd) {
    MainWindow* win = LoadTwoPages();
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    ZoomToAFewScreensLeft(win);
    auto bottomY = [&] { return dm->GetCanvasSize().dy - dm->GetViewPort().dy; };
    ASSERT_GT(bottomY(), 80);
    // a little above the end, as the scroll bar's arrows get there
    SendMessageW(win->hwndCanvas, WM_VSCROLL, SB_BOTTOM, 0);
    for (int i = 0; i < 4; i++) {
        SendMessageW(win->hwndCanvas, WM_VSCROLL, SB_LINEUP, 0);
    }
    ASSERT_LT(dm->GetViewPort().y, bottomY());
    Point start(win->canvasRc.dx / 2 - 40, win->canvasRc.dy / 2);
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, CanvasLp(start));
    ASSERT_EQ(MouseAction::SelectingRect, win->mouseAction);

    PointerOutside(win, true);
    EXPECT_TRUE(PumpUntil([&] { return dm->GetViewPort().y == bottomY(); }));
    // the tick that reached the end stopped the timer
    EXPECT_FALSE(KillTimer(win->hwndCanvas, kAutoScrollTimerId));

    // toward the top there is document again
    int atEnd = dm->GetViewPort().y;
    Point above = PointerOutside(win, false);
    EXPECT_TRUE(PumpUntil([&] { return dm->GetViewPort().y <= atEnd - 5 * DpiScale(win->hwndFrame, kSelectionEdgeStep); }));
    SendMessageW(win->hwndCanvas, WM_LBUTTONUP, MK_CONTROL, CanvasLp(above));
    EXPECT_EQ(MouseAction::None, win->mouseAction);
    EXPECT_TRUE(win->showSelection);
    EXPECT_FALSE(KillTimer(win->hwndCanvas, kAutoScrollTimerId));
}

// the menu, toolbar and accelerators reach selection through the commands
TEST_F(SelectionTest, SelectAllAndCopyCommandsReachTheSelection) {
    MainWindow* win = LoadTwoPages();
    ASSERT_NE(nullptr, win);
    PutOnClipboard("old");
    // nothing selected yet: the clipboard is left alone and the user told how
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdCopySelection, 0);
    EXPECT_EQ("old", ReadClipboard().text);
    NotificationWnd* hint = GetNotificationForGroup(win->hwndCanvas, kNotifGroupResponseToAction);
    ASSERT_NE(nullptr, hint);
    EXPECT_STREQ("Select content with Ctrl+left mouse button", HwndGetTextTemp(hint->hwnd));
    EXPECT_EQ(2000, hint->timeoutMs);

    SendMessageW(win->hwndFrame, WM_COMMAND, CmdSelectAll, 0);
    EXPECT_TRUE(win->showSelection);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdCopySelection, 0);
    // the copy waits while the first render holds the document
    ClipboardContent c;
    EXPECT_TRUE(PumpUntil([&] {
        c = ReadClipboard();
        return c.text != "old";
    }));
    EXPECT_NE(std::string::npos, c.text.find("Alpha beta gamma")) << c.text;
    EXPECT_NE(std::string::npos, c.text.find("Delta epsilon zeta")) << c.text;
}

// A tab keeps its selection while another tab is shown: back in it, Ctrl+C
// copies that selection again, and the canvas paints it.
TEST_F(SelectionTest, ASelectionComesBackWithItsTab) {
    MainWindow* win = LoadTwoPages();
    ASSERT_NE(nullptr, win);
    WindowTab* first = win->CurrentTab();
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdSelectAll, 0);
    ASSERT_TRUE(win->showSelection);
    std::string other = WriteDoc("tessary-sel-other.pdf", {"Other words"});
    ASSERT_EQ(win, Load(other, win));
    ASSERT_TRUE(PumpUntil([&] { return win->TabCount() == 2 && win->CurrentTab() != first && win->AsFixed(); }));
    EXPECT_FALSE(win->showSelection) << "the other tab has no selection";

    ASSERT_TRUE(ForegroundFrame(win));
    Type({VK_CONTROL, VK_PRIOR});
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return win->CurrentTab() == first; }));
    EXPECT_TRUE(win->showSelection);
    PutOnClipboard("old");
    Type({VK_CONTROL, 'C'});
    ClipboardContent c;
    EXPECT_TRUE(PumpWithShortcutsUntil([&] {
        c = ReadClipboard();
        return c.text != "old";
    }, 20000)) << "Ctrl+C copied nothing";
    EXPECT_NE(std::string::npos, c.text.find("Alpha beta gamma")) << c.text;
    EXPECT_NE(std::string::npos, c.text.find("Delta epsilon zeta")) << c.text;
}

// An annotation picked on the canvas (the annotation editor open) shows a
// grey dotted frame 4 pixels outside it, and eight white handles.
TEST_F(SelectionTest, ThePickedAnnotationHasADottedGreyFrameAndEightHandles) {
    Point inside;
    MainWindow* win = ShowPickedSquare(&inside);
    ASSERT_NE(nullptr, win);
    WindowTab* tab = win->CurrentTab();
    DisplayModel* dm = win->AsFixed();
    Rect r = dm->CvtToScreen(1, tab->selectedAnnotation->GetRect());
    r.Inflate(4, 4);

    auto isGrey = [](unsigned px) {
        int red = px >> 16 & 0xff, green = px >> 8 & 0xff, blue = px & 0xff;
        return std::abs(red - green) < 8 && std::abs(green - blue) < 8 && red > 120 && red < 210;
    };
    Capture cap;
    int grey = 0;
    int run = 0;
    EXPECT_TRUE(PumpUntil([&] {
        UpdateWindow(win->hwndCanvas);
        cap = CaptureClientOnScreen(win->hwndCanvas);
        // the top edge between the corner and the middle handle
        grey = 0;
        run = 0;
        for (int x = r.x + 6; x < r.x + r.dx / 2 - 6; x++, run++) {
            grey += isGrey(cap.At(x, r.y)) || isGrey(cap.At(x, r.y + 1)) || isGrey(cap.At(x, r.y - 1));
        }
        return grey * 4 >= run;
    }, 5000)) << grey << " grey pixels of " << run << " along the frame's top edge";
    EXPECT_LT(grey, run) << "dotted, not a solid line";
    int xs[3] = {r.x, r.x + r.dx / 2, r.x + r.dx};
    int ys[3] = {r.y, r.y + r.dy / 2, r.y + r.dy};
    int handles = 0;
    for (int yi = 0; yi < 3; yi++) {
        for (int xi = 0; xi < 3; xi++) {
            if (xi == 1 && yi == 1) {
                continue;
            }
            bool outlined = cap.At(xs[xi] - 3, ys[yi]) == 0 && cap.At(xs[xi], ys[yi] - 3) == 0;
            bool white = (cap.At(xs[xi] - 1, ys[yi] - 1) & 0xffffff) == 0xffffff;
            handles += outlined && white;
        }
    }
    EXPECT_EQ(8, handles);
    ForgetUnsavedAnnotations();
}

// Pressing the button on the picked annotation starts its move: a 50 %
// checkerboard is inverted over it, rows alternating 0xAA and 0x55 from the
// canvas's top-left corner.
TEST_F(SelectionTest, MovingAnAnnotationInvertsACheckerboardOverIt) {
    Point inside;
    MainWindow* win = ShowPickedSquare(&inside);
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(PumpUntil([&] { return RenderThreadIdle(); }));
    UpdateWindow(win->hwndCanvas);
    SendMessageW(win->hwndCanvas, WM_LBUTTONDOWN, MK_LBUTTON, CanvasLp(inside));
    ASSERT_NE(nullptr, win->annotationBeingMoved);
    int inverted = 0;
    int wrongPlace = 0;
    // (Wine puts a drawing on the screen a moment later)
    EXPECT_TRUE(PumpUntil([&] {
        Capture cap = CaptureClientOnScreen(win->hwndCanvas);
        inverted = 0;
        wrongPlace = 0;
        for (int y = inside.y - 10; y < inside.y + 10; y++) {
            for (int x = inside.x - 10; x < inside.x + 10; x++) {
                bool black = (cap.At(x, y) & 0xffffff) == 0;
                bool onBit = (x + y) % 2 == 0; // 0xAA: the row's first pixel is set
                inverted += black;
                wrongPlace += black != onBit;
            }
        }
        return inverted > 0;
    }, 5000));
    EXPECT_EQ(200, inverted);
    EXPECT_EQ(0, wrongPlace);
    SendMessageW(win->hwndCanvas, WM_LBUTTONUP, 0, CanvasLp(inside));
    ForgetUnsavedAnnotations();
}

// Select All and Copy in a long manual (thousands of pages, megabytes of
// text) read its pages on a thread of their own: when Ctrl+C has been
// handled nothing is on the clipboard yet, the window goes on answering
// while the copy shows how far it got, and the clipboard then holds the
// whole text, the last page's too, and the image of the first page.
TEST_F(SelectionTest, CopyingALongManualWholeLeavesTheWindowAnswering) {
    constexpr int kPages = 2415;
    std::vector<PdfPageLines> pages;
    for (int p = 1; p <= kPages; p++) {
        PdfPageLines lines{"Manual page " + std::to_string(p) + " begins"};
        for (int l = 1; l <= 30; l++) {
            lines.push_back("The quick brown fox jumps over the lazy dog on line " + std::to_string(l) + " of it");
        }
        pages.push_back(lines);
    }
    MainWindow* win = LoadShown(WriteRaw("tessary-long-manual.pdf", MakeTextPdf(pages)));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(ForegroundFrame(win));
    Type({VK_CONTROL, 'A'});
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return win->showSelection; }));
    WindowTab* tab = win->CurrentTab();
    ASSERT_NE(nullptr, tab->selectionOnPage);
    ASSERT_EQ((size_t)kPages, tab->selectionOnPage->len);

    PutOnClipboard("old");
    Type({VK_CONTROL, 'C'});
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return IsCopyingSelection(win); }));
    // Ctrl+C is handled and the pages are still being read
    EXPECT_EQ("old", ReadClipboard().text);
    NullProbe probe(win->hwndFrame);
    EXPECT_TRUE(probe.Answered()) << "the window does not answer while the copy runs";
    // its progress over the canvas
    std::string progress;
    EXPECT_TRUE(PumpUntil([&] {
        NotificationWnd* notice = GetNotificationForGroup(win->hwndCanvas, kNotifGroupCopyProgress);
        progress = notice ? HwndGetTextTemp(notice->hwnd) : "";
        return str::StartsWith(progress.c_str(), "Copying page ") || !IsCopyingSelection(win);
    }));
    EXPECT_NE(std::string::npos, progress.find(" of 2415...")) << progress;
    ASSERT_TRUE(PumpUntilDocumentWorkDone(win));
    EXPECT_EQ(nullptr, GetNotificationForGroup(win->hwndCanvas, kNotifGroupCopyProgress)) << "the progress stays";
    ClipboardContent c = ReadClipboard();
    size_t first = c.text.find("Manual page 1 begins");
    size_t last = c.text.find("Manual page 2415 begins");
    EXPECT_NE(std::string::npos, first);
    ASSERT_NE(std::string::npos, last) << c.text.size() << " bytes copied";
    EXPECT_LT(first, last);
    EXPECT_NE(std::string::npos, c.text.find("line 30 of it", last));
    EXPECT_GT(c.text.size(), (size_t)kPages * 30 * 55);
    EXPECT_TRUE(c.hasBitmap);
}

// Closing the progress of a copy cancels it: the clipboard keeps what it
// had.
TEST_F(SelectionTest, ClosingTheProgressOfACopyCancelsIt) {
    MainWindow* win = LoadTwoPages();
    ASSERT_NE(nullptr, win);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdSelectAll, 0);
    PutOnClipboard("old");
    std::atomic<bool> letGo{false};
    {
        // the copy waits for the held document, its progress shown
        HeldDocument held(AsEngineMupdf(win->AsFixed()->GetEngine()), [&] { return letGo.load(); });
        Copy(win);
        NotificationWnd* notice = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            notice = GetNotificationForGroup(win->hwndCanvas, kNotifGroupCopyProgress);
            return notice && IsWindowVisible(notice->hwnd);
        }));
        Rect rc = notice->rClose;
        SendMessageW(notice->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rc.x + 2, rc.y + 2));
        SendMessageW(notice->hwnd, WM_LBUTTONUP, 0, MAKELPARAM(rc.x + 2, rc.y + 2));
        EXPECT_TRUE(PumpUntil([&] { return !GetNotificationForGroup(win->hwndCanvas, kNotifGroupCopyProgress); }));
        letGo = true;
    }
    ASSERT_TRUE(PumpUntilDocumentWorkDone(win));
    EXPECT_EQ("old", ReadClipboard().text);
}

// A text selection is painted over the page in the selection colour of the
// settings, translucent: inside the selected word most pixels are that
// colour laid at 95 of 255 over the white page.
TEST_F(SelectionTest, TextSelectionIsPaintedInTheSelectionColour) {
    std::string path = WriteDoc("tessary-sel-colour.pdf", {"Alpha beta gamma"});
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    char* saved = ViewSettings()->FixedPageUI.SelectionColor;
    struct Case {
        const char* setting;
        COLORREF colour;
    };
    const Case cases[] = {{nullptr, RGB(0xf5, 0xfc, 0x0c)}, {"#ff0000", RGB(0xff, 0, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "default");
        if (c.setting) {
            ViewSettings()->FixedPageUI.SelectionColor = (char*)c.setting;
        }
        int idx = GlyphIndex(dm, 1, L"gamma");
        ASSERT_GE(idx, 0);
        LeftDoubleClick(win, GlyphCenter(dm, 1, idx + 2));
        WindowTab* tab = win->CurrentTab();
        ASSERT_TRUE(tab->selectionOnPage && tab->selectionOnPage->len == 1);
        Rect r = (*tab->selectionOnPage)[0].GetRect(dm);
        ASSERT_GT(r.dx, 6);
        ASSERT_GT(r.dy, 6);
        // inside the selection's outline
        r.Inflate(-2, -2);
        POINT o = CanvasToScreen(win, Point(r.x, r.y));
        auto blend = [](int ch) { return (255 * (255 - 95) + ch * 95) / 255; };
        unsigned expected = (unsigned)(blend(GetRValue(c.colour)) << 16 | blend(GetGValue(c.colour)) << 8 |
                                       blend(GetBValue(c.colour)));
        auto looksSelected = [&](unsigned px) {
            for (int shift : {0, 8, 16}) {
                if (std::abs((int)(px >> shift & 0xff) - (int)(expected >> shift & 0xff)) > 4) {
                    return false;
                }
            }
            return true;
        };
        Capture cap;
        int matching = 0;
        EXPECT_TRUE(PumpUntil([&] {
            UpdateWindow(win->hwndCanvas);
            cap = CaptureScreenRect({o.x, o.y, o.x + r.dx, o.y + r.dy});
            matching = 0;
            for (unsigned px : cap.px) {
                matching += looksSelected(px);
            }
            return !cap.px.empty() && matching * 2 > (int)cap.px.size();
        }, 5000)) << std::hex << "expected " << expected << ", at the centre " << cap.At(r.dx / 2, r.dy / 2) << std::dec
                  << "; " << matching << " of " << cap.px.size() << " pixels";
        LeftClick(win, CanvasPointOnPage(win, 1, 300, 600));
        ASSERT_FALSE(win->showSelection);
    }
    ViewSettings()->FixedPageUI.SelectionColor = saved;
}

// A drag that starts over text selects text, Ctrl+drag a rectangle, and
// Shift with Ctrl a text run again.
TEST_F(SelectionTest, ModifierKeysChooseTextOrRectangle) {
    MainWindow* win = LoadTwoPages();
    ASSERT_NE(nullptr, win);
    DisplayModel* dm = win->AsFixed();
    int from = GlyphIndex(dm, 1, L"beta");
    ASSERT_GE(from, 0);
    struct Case {
        const char* what;
        WPARAM keys;
        bool text;
    };
    const Case cases[] = {{"plain", 0, true}, {"ctrl", MK_CONTROL, false}, {"ctrl+shift", MK_CONTROL | MK_SHIFT, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> vks;
        if (c.keys & MK_CONTROL) {
            vks.push_back(VK_CONTROL);
        }
        if (c.keys & MK_SHIFT) {
            vks.push_back(VK_SHIFT);
        }
        Point a = GlyphCenter(dm, 1, from);
        Point b = GlyphCenter(dm, 1, from + 9);
        b.y += 4;
        {
            HeldKeys held(vks);
            Drag(win, a, b, c.keys);
        }
        WindowTab* tab = win->CurrentTab();
        ASSERT_NE(nullptr, tab->selectionOnPage);
        EXPECT_EQ(c.text, dm->textSelection->result.len > 0);
        if (!c.text) {
            ASSERT_EQ(1u, tab->selectionOnPage->len);
            EXPECT_EQ(1, (*tab->selectionOnPage)[0].pageNo);
        }
    }
}

// Select All takes the pages the layout shows, whole, and only where the
// policies allow copying.
TEST_F(SelectionTest, SelectAllTakesTheShownPagesAndNeedsTheCopyPermission) {
    MainWindow* win = LoadTwoPages();
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(SwitchToDisplayMode(win, DisplayMode::SinglePage, false));
    win->ctrl->GoToPage(2, false);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdSelectAll, 0);
    WindowTab* tab = win->CurrentTab();
    ASSERT_NE(nullptr, tab->selectionOnPage);
    ASSERT_EQ(1u, tab->selectionOnPage->len);
    EXPECT_EQ(2, (*tab->selectionOnPage)[0].pageNo);

    ClearSelectionAndRepaint(win);
    int saved = gPolicyRestrictions;
    gPolicyRestrictions &= ~Perm::CopySelection;
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdSelectAll, 0);
    gPolicyRestrictions = saved;
    EXPECT_EQ(nullptr, tab->selectionOnPage);
    EXPECT_FALSE(win->showSelection);
}
