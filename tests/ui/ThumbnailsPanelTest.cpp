// The thumbnails panel beside the canvas: rendering only what is near the
// visible part of a long document, scrolling, clicks, very tall pages, a
// fresh start for every new document, and painting only what a page change
// changes.
#include <windows.h>

#include <functional>

#include "../ScreenCapture.h"
#include "../TestFixtures.h"
#include "../view/FakeChmHost.h"
#include "DocWindowTest.h"
#include "KeyboardInput.h"
#include "UiCommandTestUtil.h"
#include "base/Dpi.h"
#include "core/GlobalPrefs.h"
#include "core/SettingsFile.h"
#include "view/ViewSettings.h"
#include "ui/menus/CommandIds.h"
#include "ui/thumbnails/ThumbnailsPanel.h"

namespace {

class ThumbnailsPanelTest : public DocWindowTest {
  protected:
    static ThumbsPanelState State(MainWindow* win) {
        ThumbsPanelState s;
        EXPECT_TRUE(GetThumbsPanelState(win, &s));
        return s;
    }

    static int ClientDy(MainWindow* win) {
        RECT rc;
        GetClientRect(win->hwndThumbs, &rc);
        return rc.bottom - rc.top;
    }

    // every thumbnail in the visible part has its bitmap
    static bool VisibleRendered(MainWindow* win) {
        ThumbsPanelState s = State(win);
        int visible = 0;
        for (int page = 1; page <= s.count; page++) {
            Rect r = GetThumbEntryRect(win, page);
            if (r.y + r.dy < s.scrollPos) {
                continue;
            }
            if (r.y >= s.scrollPos + ClientDy(win)) {
                break;
            }
            if (!IsThumbRendered(win, page)) {
                return false;
            }
            visible++;
        }
        return visible > 0;
    }

    static void Scroll(MainWindow* win, int code) {
        SendMessageW(win->hwndThumbs, WM_VSCROLL, MAKEWPARAM(code, 0), 0);
        UpdateWindow(win->hwndThumbs);
    }
};

} // namespace

// A paint of a panel whose list did not change leaves its scroll bar alone
// (each range given draws the bar), for a list shorter than the panel (the
// bar keeps a page cut to the range) as for a longer one.
TEST_F(ThumbnailsPanelTest, APaintOfAnUnchangedListLeavesTheScrollBarAlone) {
    for (int pages : {3, 300}) {
        std::string name = "tessary-thumbs-bar-" + std::to_string(pages) + ".pdf";
        MainWindow* win = LoadShown(WriteDoc(name.c_str(), std::vector<std::string>(pages, "a line")));
        ASSERT_NE(nullptr, win);
        ASSERT_TRUE(PumpUntil([&] { return VisibleRendered(win); }));
        int sets = ThumbsScrollbarSets();
        for (int i = 0; i < 2; i++) {
            InvalidateRect(win->hwndThumbs, nullptr, FALSE);
            UpdateWindow(win->hwndThumbs);
        }
        EXPECT_EQ(sets, ThumbsScrollbarSets()) << pages << " pages";
        SCROLLINFO si = {sizeof(si), SIF_ALL};
        ASSERT_TRUE(GetScrollInfo(win->hwndThumbs, SB_VERT, &si));
        EXPECT_EQ(State(win).contentHeight, si.nMax + 1) << pages << " pages";
        DestroyWindow(win->hwndFrame);
    }
}

TEST_F(ThumbnailsPanelTest, LongDocumentKeepsBitmapsOnlyNearTheVisiblePart) {
    std::vector<std::string> lines(1000, "a line of text");
    MainWindow* win = LoadShown(WriteDoc("tessary-thumbs-long.pdf", lines));
    ASSERT_NE(nullptr, win);
    ASSERT_NE(nullptr, win->hwndThumbs);
    ASSERT_TRUE(IsWindowVisible(win->hwndThumbs));
    // the panel sits left of the canvas
    RECT thumbs, canvas;
    GetWindowRect(win->hwndThumbs, &thumbs);
    GetWindowRect(win->hwndCanvas, &canvas);
    EXPECT_LE(thumbs.right, canvas.left);

    ASSERT_TRUE(PumpUntil([&] { return VisibleRendered(win); }));
    ThumbsPanelState s = State(win);
    EXPECT_EQ(1000, s.count);
    EXPECT_EQ(1, s.currentPage);
    int clientDy = ClientDy(win);
    int perScreen = s.contentHeight / 1000 > 0 ? clientDy / (s.contentHeight / 1000) + 2 : 1000;
    EXPECT_LE(s.bitmaps, perScreen);

    // far down: the bitmaps at the top go, those shown now come
    for (int i = 0; i < 40; i++) {
        Scroll(win, SB_PAGEDOWN);
    }
    ASSERT_TRUE(PumpUntil([&] { return VisibleRendered(win); }));
    s = State(win);
    EXPECT_GT(s.scrollPos, 10 * clientDy);
    int keep = kThumbsKeepScreens * clientDy;
    EXPECT_GE(s.firstBitmapY, s.scrollPos - keep - clientDy);
    EXPECT_LE(s.lastBitmapY, s.scrollPos + clientDy + keep);
    EXPECT_LE(s.bitmaps, (2 * kThumbsKeepScreens + 1) * perScreen);

    // the bottom; past 32,767 pixels the position still reaches the end
    Scroll(win, SB_BOTTOM);
    s = State(win);
    EXPECT_GT(s.contentHeight, 32767);
    EXPECT_EQ(s.contentHeight - clientDy, s.scrollPos);
    ASSERT_TRUE(PumpUntil([&] { return VisibleRendered(win); }));
    // a thumb drag there: wParam carries only the low 16 bits of the
    // position, the scroll bar's track position all of them (outside a real
    // drag the track position is the current one)
    SendMessageW(win->hwndThumbs, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, (WORD)s.scrollPos), 0);
    EXPECT_EQ(s.scrollPos, State(win).scrollPos);

    // a click on the label of a thumbnail goes to its page
    Rect r = GetThumbEntryRect(win, 995);
    ASSERT_FALSE(r.IsEmpty());
    int y = r.y + r.dy - 5 - State(win).scrollPos;
    SendMessageW(win->hwndThumbs, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.x + 5, y));
    EXPECT_EQ(995, win->ctrl->CurrentPageNo());

    // going to a page in the canvas brings its thumbnail into view
    win->ctrl->GoToPage(3, false);
    UpdateWindow(win->hwndThumbs);
    InvalidateRect(win->hwndThumbs, nullptr, FALSE);
    UpdateWindow(win->hwndThumbs);
    s = State(win);
    EXPECT_EQ(3, s.currentPage);
    Rect r3 = GetThumbEntryRect(win, 3);
    EXPECT_LE(s.scrollPos, r3.y);
    EXPECT_GE(s.scrollPos + clientDy, r3.y + r3.dy - DpiScale(win->hwndThumbs, 30));
}

TEST_F(ThumbnailsPanelTest, VeryTallPageGetsACappedThumbnail) {
    // one US Letter page and one of 1 x 14,400 points (same length of text,
    // so the cross-reference offsets stay right)
    std::string pdf = MakeTextPdf({{"normal page"}, {"tall page"}});
    size_t second = pdf.find("/MediaBox [0 0 612 792]", pdf.find("/MediaBox [0 0 612 792]") + 1);
    ASSERT_NE(std::string::npos, second);
    pdf.replace(second, 23, "/MediaBox [0 0 1 14400]");
    MainWindow* win = LoadShown(WriteRaw("tessary-thumbs-tall.pdf", pdf));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(PumpUntil([&] { return IsThumbRendered(win, 1); }));
    ThumbsPanelState s = State(win);
    // the strip entry and any bitmap stay within the cap
    Rect tall = GetThumbEntryRect(win, 2);
    EXPECT_LE(tall.dy, kMaxThumbAspect * s.thumbWidth + DpiScale(win->hwndThumbs, 40));
    PumpUntil([&] { return IsThumbRendered(win, 2); }, 2000);
    EXPECT_LE(State(win).maxBitmapDy, kMaxThumbAspect * s.thumbWidth + 1);
}

TEST_F(ThumbnailsPanelTest, NewDocumentOrRotationStartsAfresh) {
    std::string path = WriteDoc("tessary-thumbs-reload.pdf", {"one", "two", "three"});
    MainWindow* win = LoadShown(path);
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(PumpUntil([&] { return State(win).bitmaps == 3; }));
    Rect before = GetThumbEntryRect(win, 1);

    // same path and page count, but a new document: nothing old is kept
    ASSERT_TRUE(ReloadDocument(win, false));
    EXPECT_EQ(0, State(win).bitmaps);
    ASSERT_TRUE(PumpUntil([&] { return State(win).bitmaps == 3; }));

    // rotated by 90 degrees the thumbnails are lower than wide
    win->AsFixed()->RotateBy(90);
    InvalidateRect(win->hwndThumbs, nullptr, FALSE);
    UpdateWindow(win->hwndThumbs);
    Rect after = GetThumbEntryRect(win, 1);
    EXPECT_LT(after.dy, before.dy);
    ASSERT_TRUE(PumpUntil([&] { return State(win).bitmaps == 3; }));

    // switched off and on
    ToggleThumbs(win);
    EXPECT_FALSE(IsWindowVisible(win->hwndThumbs));
    ToggleThumbs(win);
    EXPECT_TRUE(IsWindowVisible(win->hwndThumbs));
    EXPECT_EQ(0, State(win).bitmaps);
    ASSERT_TRUE(PumpUntil([&] { return State(win).bitmaps == 3; }));
}

// A frame made wider widens the panel beside its canvas: every thumbnail
// shown is rendered again at the new width.
TEST_F(ThumbnailsPanelTest, WideningThePanelRendersTheThumbnailsAtTheNewWidth) {
    std::vector<std::string> lines(6, "a line of text");
    MainWindow* win = LoadShown(WriteDoc("tessary-thumbs-widen.pdf", lines));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(IsWindowVisible(win->hwndThumbs));
    RECT saved;
    GetWindowRect(win->hwndFrame, &saved);
    // the panel takes a third of a narrow frame, up to its full width
    struct {
        int frameDx;
    } cases[] = {{DpiScale(win->hwndFrame, 420)}, {DpiScale(win->hwndFrame, 720)}};
    int prevWidth = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameDx);
        SetWindowPos(win->hwndFrame, nullptr, 0, 0, c.frameDx, DpiScale(win->hwndFrame, 600),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ThumbsPanelState s;
        EXPECT_TRUE(PumpUntil([&] {
            UpdateWindow(win->hwndThumbs);
            s = State(win);
            return s.thumbWidth > prevWidth && VisibleRendered(win) && s.minBitmapDx == s.thumbWidth &&
                   s.maxBitmapDx == s.thumbWidth;
        })) << "width " << s.thumbWidth << " bitmaps " << s.bitmaps << " from " << s.minBitmapDx << " to "
            << s.maxBitmapDx;
        prevWidth = s.thumbWidth;
    }
    SetWindowPos(win->hwndFrame, nullptr, saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// A document coming into the window (a new tab, or a tab shown again) gets
// its own list in the panel and a scroll bar with its range, from the top or
// with its current page in view; a document without pages to list leaves
// the panel's bar empty.
TEST_F(ThumbnailsPanelTest, EachDocumentShownGetsItsOwnScrollRangeAndPlace) {
    ChmBrowserHostFactory oldFactory = SetChmBrowserHostFactory(MakeFakeHost);
    bool useTabs = gGlobalPrefs->UseTabs;
    gGlobalPrefs->UseTabs = true;
    std::vector<std::string> longLines(1000, "a line of text");
    std::vector<std::string> shortLines(20, "a line of text");
    MainWindow* win = LoadShown(WriteDoc("tessary-thumbs-range-long.pdf", longLines));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(IsWindowVisible(win->hwndThumbs));
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdGoToLastPage, 0);
    ASSERT_EQ(1000, win->ctrl->CurrentPageNo());

    // what the panel shows, and the bar as the user sees it
    auto shows = [&](int count, int page) {
        UpdateWindow(win->hwndThumbs);
        ThumbsPanelState s = State(win);
        SCROLLINFO si = {sizeof(si), SIF_ALL};
        EXPECT_TRUE(GetScrollInfo(win->hwndThumbs, SB_VERT, &si));
        EXPECT_EQ(count, s.count);
        EXPECT_EQ(page, s.currentPage);
        EXPECT_EQ(s.contentHeight, si.nMax + 1);
        EXPECT_EQ((UINT)ClientDy(win), si.nPage);
        EXPECT_EQ(s.scrollPos, si.nPos);
        Rect r = GetThumbEntryRect(win, page);
        if (page == 1) {
            EXPECT_EQ(0, si.nPos);
        } else {
            EXPECT_LE(si.nPos, r.y);
            EXPECT_GE(si.nPos + ClientDy(win), r.y + r.dy - DpiScale(win->hwndThumbs, 30));
        }
    };
    ASSERT_EQ(win, Load(WriteDoc("tessary-thumbs-range-short.pdf", shortLines), win));
    {
        SCOPED_TRACE("a new tab");
        shows(20, 1);
    }
    Scroll(win, SB_BOTTOM);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdPrevTab, 0);
    {
        SCOPED_TRACE("the first tab again, at its last page");
        shows(1000, 1000);
    }
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdGoToFirstPage, 0);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdNextTab, 0);
    SendMessageW(win->hwndFrame, WM_COMMAND, CmdPrevTab, 0);
    {
        SCOPED_TRACE("the first tab again, at its first page");
        shows(1000, 1);
    }

    ASSERT_EQ(win, Load(FixturePath("chm/links.chm"), win));
    ASSERT_NE(nullptr, win->AsChm());
    UpdateWindow(win->hwndThumbs);
    if (IsWindowVisible(win->hwndThumbs)) {
        SCROLLINFO si = {sizeof(si), SIF_ALL};
        GetScrollInfo(win->hwndThumbs, SB_VERT, &si);
        EXPECT_EQ(0, si.nMax) << "the bar keeps another document's range";
    }
    SetChmBrowserHostFactory(oldFactory);
    gGlobalPrefs->UseTabs = useTabs;
}

namespace {

// the panel's client area as the screen shows it
Capture ShownThumbs(HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    MapWindowPoints(hwnd, nullptr, (POINT*)&rc, 2);
    return CaptureScreenRect(rc);
}

// the panel as the screen shows it once painted and put on the screen: Wine
// puts what a window painted on the screen when its thread waits, so two
// reads a wait apart must agree
Capture SettledThumbs(HWND hwnd) {
    Capture last = ShownThumbs(hwnd);
    PumpUntil([&] {
        Capture now = ShownThumbs(hwnd);
        bool same = now.px == last.px && !GetUpdateRect(hwnd, nullptr, FALSE);
        last = std::move(now);
        return same;
    });
    return last;
}

// which of two windows painted, in order, while it lives
class PaintOrder {
  public:
    PaintOrder(HWND first, HWND second) : hwnds{first, second} {
        gOrder = this;
        for (int i = 0; i < 2; i++) {
            prevProcs[i] = (WNDPROC)SetWindowLongPtrW(hwnds[i], GWLP_WNDPROC, (LONG_PTR)Proc);
        }
    }
    ~PaintOrder() {
        for (int i = 0; i < 2; i++) {
            SetWindowLongPtrW(hwnds[i], GWLP_WNDPROC, (LONG_PTR)prevProcs[i]);
        }
        gOrder = nullptr;
    }
    // 0 for the first window, 1 for the second
    std::vector<int> painted;

  private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        int i = hwnd == gOrder->hwnds[0] ? 0 : 1;
        if (msg == WM_PAINT) {
            gOrder->painted.push_back(i);
        }
        return CallWindowProcW(gOrder->prevProcs[i], hwnd, msg, wp, lp);
    }
    static inline PaintOrder* gOrder = nullptr;
    HWND hwnds[2];
    WNDPROC prevProcs[2] = {};
};

std::string PageBoxText(MainWindow* win) {
    char text[32] = {};
    GetWindowTextA(win->hwndPageEdit, text, (int)sizeof(text));
    return text;
}

} // namespace

// Page Down on the keyboard: the canvas paints the new place first; then the
// panel moves the outline to the new current page by painting only the two
// thumbnails whose outline changed, and when the new one is out of view it
// scrolls the list and paints what came into view, not the whole list. At
// every step the screen shows what a full repaint shows.
TEST_F(ThumbnailsPanelTest, PageDownPaintsOnlyTheThumbnailsThatChange) {
    bool smooth = ViewSettings()->SmoothScroll;
    ViewSettings()->SmoothScroll = false;
    std::vector<std::string> pages;
    for (int i = 1; i <= 30; i++) {
        pages.push_back("page " + std::to_string(i));
    }
    MainWindow* win = LoadShown(WriteDoc("tessary-thumbs-pagedown.pdf", pages));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(IsWindowVisible(win->hwndThumbs));
    ASSERT_TRUE(ForegroundFrame(win));
    HWND hwnd = win->hwndThumbs;
    auto nothingDue = [&] { return !GetUpdateRect(hwnd, nullptr, FALSE); };
    ASSERT_TRUE(PumpUntil([&] { return VisibleRendered(win) && nothingDue(); }));
    RECT client;
    GetClientRect(hwnd, &client);
    int pen = DpiScale(hwnd, 2);
    // a thumbnail with its outline, in client coordinates
    auto outlined = [&](int page, int scrollPos) {
        Rect r = GetThumbEntryRect(win, page);
        int thumbDy = r.dy - DpiScale(hwnd, 20) - DpiScale(hwnd, 10);
        return Rect(r.x - pen, r.y - scrollPos - pen, r.dx + 2 * pen, thumbDy + 2 * pen);
    };

    int scrolls = 0;
    for (int key = 1; key <= 20 && scrolls < 2; key++) {
        SCOPED_TRACE(testing::Message() << "key " << key);
        Capture before = SettledThumbs(hwnd);
        int posBefore = State(win).scrollPos;
        int prevPage = win->ctrl->CurrentPageNo();
        i64 paintedBefore = ThumbsPaintedArea();
        PaintOrder order(win->hwndCanvas, hwnd);
        TypeEach({VK_NEXT});
        int page = 0;
        ASSERT_TRUE(PumpWithShortcutsUntil([&] {
            page = win->ctrl->CurrentPageNo();
            return page != prevPage && PageBoxText(win) == std::to_string(page) && State(win).currentPage == page &&
                   nothingDue();
        })) << "page " << page << ", page box " << PageBoxText(win) << ", thumbnail " << State(win).currentPage;
        i64 painted = ThumbsPaintedArea() - paintedBefore;
        ASSERT_FALSE(order.painted.empty());
        EXPECT_EQ(0, order.painted[0]) << "the panel painted before the page";

        ThumbsPanelState s = State(win);
        SCROLLINFO si = {sizeof(si), SIF_POS | SIF_PAGE};
        ASSERT_TRUE(GetScrollInfo(hwnd, SB_VERT, &si));
        EXPECT_EQ(s.scrollPos, si.nPos);
        Rect now = outlined(page, s.scrollPos);
        EXPECT_GE(now.y + pen, 0) << "the current thumbnail is out of view";
        EXPECT_LE(now.y + now.dy - pen, client.bottom) << "the current thumbnail is out of view";
        if (s.scrollPos == posBefore) {
            Rect prev = outlined(prevPage, s.scrollPos);
            EXPECT_LE(painted, (i64)prev.dx * prev.dy + (i64)now.dx * now.dy) << "painted more than two thumbnails";
            // on the screen only those two changed, and the new one did
            Capture after = SettledThumbs(hwnd);
            bool nowChanged = false;
            for (int y = 0; y < after.dy; y++) {
                for (int x = 0; x < after.dx; x++) {
                    if (after.At(x, y) == before.At(x, y)) {
                        continue;
                    }
                    bool inNow = now.Contains(x, y);
                    nowChanged |= inNow;
                    ASSERT_TRUE(inNow || prev.Contains(x, y)) << "changed at " << x << "," << y;
                }
            }
            EXPECT_TRUE(nowChanged) << "the new current thumbnail is not outlined on the screen";
        } else {
            scrolls++;
            EXPECT_LT(painted, (i64)client.right * client.bottom) << "the whole list was painted";
        }
        // the thumbnails that came into view arrive, then the screen is
        // what a full repaint shows
        ASSERT_TRUE(PumpUntil([&] { return VisibleRendered(win) && nothingDue(); }));
        Capture shown = SettledThumbs(hwnd);
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        Capture full = SettledThumbs(hwnd);
        EXPECT_TRUE(shown.px == full.px) << "the panel on screen differs from a full repaint";
    }
    EXPECT_EQ(2, scrolls) << "the current thumbnail never left the view";
    ViewSettings()->SmoothScroll = smooth;
}

namespace {

// Pages with a black block in their top-left corner: the ink of a thumbnail
// tells which way up the page was drawn.
std::string MakeMarkedPdf(int pages) {
    std::vector<std::string> contents(pages, "0 g 36 536 220 220 re f\n");
    return MakePdf(contents);
}

// where a thumbnail's ink lies, as the page's top-left corner goes under a
// rotation by 0, 90, 180 or 270 degrees
enum class Corner { TopLeft, TopRight, BottomRight, BottomLeft, Unclear };

const char* CornerName(Corner c) {
    const char* names[] = {"top left", "top right", "bottom right", "bottom left", "unclear"};
    return names[(int)c];
}

Corner CornerOf(int rotation) {
    return (Corner)(((rotation % 360 + 360) % 360) / 90);
}

bool IsInk(unsigned px) {
    return (px & 0xFF) < 0x60 && ((px >> 8) & 0xFF) < 0x60 && ((px >> 16) & 0xFF) < 0x60;
}

// the quarter of r (in c) that holds nearly all the ink
Corner InkCorner(const Capture& c, Rect r) {
    int counts[4] = {};
    for (int y = std::max(0, r.y); y < std::min(c.dy, r.y + r.dy); y++) {
        for (int x = std::max(0, r.x); x < std::min(c.dx, r.x + r.dx); x++) {
            if (!IsInk(c.At(x, y))) {
                continue;
            }
            bool right = x >= r.x + r.dx / 2;
            bool bottom = y >= r.y + r.dy / 2;
            counts[bottom ? (right ? 2 : 3) : (right ? 1 : 0)]++;
        }
    }
    int total = counts[0] + counts[1] + counts[2] + counts[3];
    for (int i = 0; i < 4; i++) {
        if (total > 20 && counts[i] * 10 >= total * 9) {
            return (Corner)i;
        }
    }
    return Corner::Unclear;
}

} // namespace

// Rotating the document and rotating it back, by menu command, by shortcut,
// by the keypad's keys, quickly one after the other while thumbnails are on
// their way, with the panel hidden meanwhile, and after the document was
// closed rotated and opened again: every thumbnail on the screen shows its
// page the way the canvas does.
TEST_F(ThumbnailsPanelTest, ThumbnailsFollowEveryRotationOnTheScreen) {
    EnsureDefaultPolicies();
    // tabs, per-document state, no settings written; as they were afterwards
    struct Prefs {
        bool useTabs = gGlobalPrefs->UseTabs;
        bool remember = gGlobalPrefs->RememberStatePerDocument;
        Prefs() {
            gGlobalPrefs->UseTabs = true;
            gGlobalPrefs->RememberStatePerDocument = true;
            gDontSaveSettings = true;
        }
        ~Prefs() {
            gGlobalPrefs->UseTabs = useTabs;
            gGlobalPrefs->RememberStatePerDocument = remember;
            gDontSaveSettings = false;
        }
    } prefs;
    // a second document keeps the window when the first one's tab closes
    MainWindow* win = LoadShown(WriteDoc("tessary-thumbs-rotate-other.pdf", {"other"}));
    ASSERT_NE(nullptr, win);
    std::string path = WriteRaw("tessary-thumbs-rotate.pdf", MakeMarkedPdf(4));
    ASSERT_EQ(win, Load(path, win));
    ASSERT_TRUE(ForegroundFrame(win));
    HWND hwnd = win->hwndThumbs;

    // the thumbnails wholly in view show their ink in the corner the
    // rotation puts the page's top-left in; what they show when not
    Corner seen = Corner::Unclear;
    int seenPage = 0;
    auto showsRotation = [&](int rotation) {
        if (!IsWindowVisible(hwnd) || !win->AsFixed() || win->AsFixed()->GetRotation() != rotation) {
            return false;
        }
        Capture c = ShownThumbs(hwnd);
        ThumbsPanelState s = State(win);
        int shown = 0;
        for (int page = 1; page <= s.count; page++) {
            Rect e = GetThumbEntryRect(win, page);
            Rect r(e.x, e.y - s.scrollPos, e.dx, e.dy - DpiScale(hwnd, 20) - DpiScale(hwnd, 10));
            if (r.y < 0 || r.y + r.dy > c.dy) {
                continue;
            }
            seen = InkCorner(c, r);
            seenPage = page;
            if (seen != CornerOf(rotation)) {
                return false;
            }
            shown++;
        }
        return shown > 0;
    };
    // and the panel is done: the next turn finds it with nothing to do
    auto settles = [&](int rotation) -> testing::AssertionResult {
        if (PumpWithShortcutsUntil([&] { return showsRotation(rotation) && !State(win).rendering; })) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "at rotation " << rotation << " page " << seenPage
                                           << "'s thumbnail has its ink " << CornerName(seen);
    };
    auto command = [&](int cmd) { PostMessageW(win->hwndFrame, WM_COMMAND, cmd, 0); };
    ASSERT_TRUE(settles(0));

    struct Way {
        const char* name;
        std::function<void()> turn;
        int rotation;
        std::function<void()> back;
    } ways[] = {
        {"menu", [&] { command(CmdRotateRight); }, 90, [&] { command(CmdRotateLeft); }},
        {"shortcut", [&] { Type({VK_CONTROL, VK_SHIFT, VK_ADD}); }, 90,
         [&] { Type({VK_CONTROL, VK_SHIFT, VK_SUBTRACT}); }},
        {"keypad", [&] { TypeEach({VK_DIVIDE}); }, 270, [&] { TypeEach({VK_MULTIPLY}); }},
        {"quickly, thumbnails on their way",
         [&] {
             for (int cmd : {CmdRotateRight, CmdRotateLeft, CmdRotateRight, CmdRotateRight}) {
                 command(cmd);
             }
         },
         180,
         [&] {
             for (int cmd : {CmdRotateLeft, CmdRotateRight, CmdRotateLeft, CmdRotateLeft}) {
                 command(cmd);
             }
         }},
        {"panel hidden meanwhile",
         [&] {
             command(CmdToggleThumbs);
             command(CmdRotateRight);
             command(CmdToggleThumbs);
         },
         90,
         [&] {
             command(CmdToggleThumbs);
             command(CmdRotateLeft);
             command(CmdToggleThumbs);
         }},
        {"closed rotated and opened again",
         [&] {
             command(CmdRotateRight);
             ASSERT_TRUE(settles(90));
             command(CmdClose);
             ASSERT_TRUE(PumpUntil([&] { return !FindTabByFile(path.c_str()); }));
             ASSERT_EQ(win, Load(path, win));
         },
         90, [&] { command(CmdRotateLeft); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        way.turn();
        EXPECT_TRUE(settles(way.rotation)) << "turned";
        way.back();
        EXPECT_TRUE(settles(0)) << "turned back";
    }
}

// A click on a thumbnail leaves the keyboard with the frame: the canvas
// handles no key, so keys the frame handles itself (numeric-pad multiply
// turns the page) still work right after the click.
TEST_F(ThumbnailsPanelTest, KeysStillReachTheFrameAfterAThumbnailClick) {
    MainWindow* win = LoadShown(WriteDoc("tessary-thumbs-click-keys.pdf", {"one", "two", "three", "four"}));
    ASSERT_NE(nullptr, win);
    ASSERT_TRUE(IsWindowVisible(win->hwndThumbs));
    ASSERT_TRUE(ForegroundFrame(win));
    Rect r = GetThumbEntryRect(win, 3);
    ASSERT_FALSE(r.IsEmpty());
    POINT at = {r.x + r.dx / 2, r.y + r.dy / 2 - State(win).scrollPos};
    ClientToScreen(win->hwndThumbs, &at);
    ClickAtScreenPoint(at);
    ASSERT_TRUE(PumpWithShortcutsUntil([&] { return win->ctrl->CurrentPageNo() == 3; }));
    EXPECT_EQ(0, win->AsFixed()->GetRotation());

    Type({VK_MULTIPLY});
    EXPECT_TRUE(PumpWithShortcutsUntil([&] { return win->AsFixed()->GetRotation() == 90; }))
        << "the key went to " << GetFocus() << ", the frame is " << win->hwndFrame;
    EXPECT_EQ(3, win->ctrl->CurrentPageNo());
}

// Each scroll bar code and the wheel move the list by their own step: a
// line is 60 pixels (at 96 DPI), a page the panel's height; the top and the
// bottom are its ends, and no step goes past them. A click in the gap
// under a thumbnail goes to that thumbnail's page; one in the margin above
// the first does nothing.
TEST_F(ThumbnailsPanelTest, ScrollCodesWheelAndClicksBetweenThumbnails) {
    std::vector<std::string> lines(30, "a page");
    MainWindow* win = LoadShown(WriteDoc("tessary-thumbs-steps.pdf", lines));
    ASSERT_NE(nullptr, win);
    HWND panel = win->hwndThumbs;
    ASSERT_TRUE(IsWindowVisible(panel));
    UpdateWindow(panel);
    int line = DpiScale(panel, 60);
    int page = ClientDy(win);
    int maxPos = State(win).contentHeight - page;
    ASSERT_GT(maxPos, 3 * page);
    auto pos = [&] { return State(win).scrollPos; };
    auto wheel = [&](int delta) {
        POINT at = {5, 5};
        ClientToScreen(panel, &at);
        SendMessageW(panel, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)delta), MAKELPARAM(at.x, at.y));
    };
    struct Step {
        std::function<void()> act;
        int want;
    } steps[] = {
        {[&] { Scroll(win, SB_LINEDOWN); }, line},
        {[&] { Scroll(win, SB_PAGEDOWN); }, line + page},
        {[&] { Scroll(win, SB_LINEUP); }, page},
        {[&] { Scroll(win, SB_PAGEUP); }, 0},
        {[&] { Scroll(win, SB_LINEUP); }, 0},
        {[&] { wheel(-2 * WHEEL_DELTA); }, 2 * line},
        {[&] { wheel(WHEEL_DELTA); }, line},
        {[&] { wheel(5 * WHEEL_DELTA); }, 0},
        {[&] { Scroll(win, SB_BOTTOM); }, maxPos},
        {[&] { Scroll(win, SB_LINEDOWN); }, maxPos},
        {[&] { Scroll(win, SB_PAGEDOWN); }, maxPos},
        {[&] { wheel(-WHEEL_DELTA); }, maxPos},
        {[&] { Scroll(win, SB_TOP); }, 0},
    };
    for (size_t i = 0; i < std::size(steps); i++) {
        steps[i].act();
        EXPECT_EQ(steps[i].want, pos()) << "step " << i;
    }

    Rect second = GetThumbEntryRect(win, 2);
    ASSERT_FALSE(second.IsEmpty());
    // the entry's rectangle holds its thumbnail, its label and the gap below
    int gapY = second.y + second.dy - DpiScale(panel, 10) / 2;
    SendMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(second.x + 5, gapY));
    EXPECT_EQ(2, win->ctrl->CurrentPageNo());
    SendMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(second.x + 5, DpiScale(panel, 8) / 2));
    EXPECT_EQ(2, win->ctrl->CurrentPageNo());
}
